// The command handler of editor windows: one keyboard command or typed character carried out
// on the window, a common tail that keeps the window consistent, and the end of editing (fix,
// close, quit, or back to a tracer).
//
// Routines: jedit_command (read-only routing to the tracer's handler, EditCommandTable, the common
// tail with the debug consistency check jedit_check_consistency, the end actions: the GUI's pending
// updates run when the last window a ⎕ED call waited for closes; recovery from any error inside a
// command: "WS FULL" or "Unknown Error", histories discarded); jedit_close (back to a tracer over a
// trace window); jedit_close_for_editor_call; jedit_report_error; jedit_trap_message; the saved
// positions EP returns to (jedit_push_position, jedit_pop_position); jedit_line_at (the editor's
// and tracer's line_at); JeditLaterOps (the later editor parts' operations, beeping stand-ins).
#pragma once

#include <cstdint>

#include "editor/editrec.h"

// The four internal codes that resize the window by one row or column.
const int32_t KEY_RESIZE_FIRST = -1015, KEY_RESIZE_LAST = -1012;

// 0 the window stays, 2 ED opened the name under the cursor, else jedit_close's result.
int jedit_command(EditWindowRef *ref, int code, Word *out);
// Ends the edit: 1 when it was the last window an editor system-function call waited for.
int jedit_close(EditWindowRef *ref);
// "WS FULL" for error 1, "Unknown Error" otherwise; the text area repainted.
// For reason 2, a window an editor system-function call opened is closed with its name released.
void jedit_close_for_editor_call(EditWindowRef *ref, int reason);
void jedit_report_error(EditWindowRef *ref, uint32_t en);
void jedit_trap_message();
// The text of line i (the open line's private copy when it is open), uncounted; 0 beyond the
// line count but for line 0 (the window manager's line_at).
Word jedit_line_at(EditWindowRef *ref, int line);
// EP's return to the newest saved position: 1 when there was one.
int jedit_pop_position(EditWindowRef *ref);
// Pushes the cursor's position on the saved-position stack.
void jedit_push_position(EditWindowRef *ref);
// System error 84 for an open line beyond the text, 83 for a line count that is not the
// line vector's length.
void jedit_check_consistency(EditWindowRef *ref);

// The operations of later parts of the editor that the dispatcher calls; each stand-in beeps
// (the tail's refreshes do nothing) until its owner installs the real one.
struct JeditLaterOps {
    int (*copy_selection)(EditWindowRef *ref);           // 1 when something was copied
    void (*delete_selection)(EditWindowRef *ref);
    void (*paste)(EditWindowRef *ref, int mode);
    void (*reformat)(EditWindowRef *ref);
    void (*tag)(EditWindowRef *ref);
    void (*delete_block)(EditWindowRef *ref);
    void (*move_block)(EditWindowRef *ref, int drag);
    void (*find_next)(EditWindowRef *ref, int backwards);
    void (*replace_here)(EditWindowRef *ref);
    void (*replace_all)(EditWindowRef *ref);
    int (*edit_name_at_cursor)(EditWindowRef *ref);      // non-zero: a window opened
    void (*toggle_stop)(EditWindowRef *ref);
    void (*clear_all_marks)(EditWindowRef *ref);
    void (*toggle_localisation)(EditWindowRef *ref);
    void (*comment_lines)(EditWindowRef *ref, int add);
    void (*goto_line)(EditWindowRef *ref);
    void (*edit_type)(EditWindowRef *ref);
    void (*outline_toggle)(EditWindowRef *ref);
    void (*outline_match)(EditWindowRef *ref);
    void (*align_comments)(EditWindowRef *ref);
    void (*select_all)(EditWindowRef *ref);
    void (*open_file)(EditWindowRef *ref);
    void (*save_file)(EditWindowRef *ref, int as);
    void (*objprops_show)(EditWindowRef *ref);
    void (*compile_check)(EditWindowRef *ref);
    void (*recolour)(EditWindowRef *ref);
    void (*refresh_outline_pane)(EditWindowRef *ref);
};
extern JeditLaterOps jedit_later;
extern const JeditLaterOps JEDIT_LATER_STANDINS;
