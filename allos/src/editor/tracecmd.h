// The command handler of trace windows (the tracer kind's command operation) and the switch
// from tracing to editing.
//
// Routines: jedit_on_key (step, BK/FD, HO, RM/MA, QT/EP/AB with the 0x8E/0x8F/0xBF rules, ED),
// tracer_leave, trace_start_edit and its four refusals, jedit_class_editor_of,
// jedit_window_edits_class, jedit_cursor_on_blank, jedit_drop_selection (TC/ER, HO, BK/FD, the
// reload and the highlight's end drop a selection); trace_resume, trace_resume_all and
// trace_return_to_main (replaceable).
#pragma once

#include <cstdint>

#include "editor/editrec.h"

// The keyboard command codes a tracer acts on.
enum TraceKeyCode : int {
    TK_QT = -3, TK_ER = -4, TK_EP = -7, TK_UC = -8, TK_DC = -9, TK_RC = -10, TK_LC = -11,
    TK_US = -12, TK_DS = -13, TK_RS = -14, TK_LS = -15, TK_UL = -16, TK_DL = -17, TK_RL = -18,
    TK_LL = -19, TK_HO = -20, TK_CT = -21, TK_CP = -32, TK_FD = -34, TK_BK = -35, TK_ZM = -36,
    TK_NX = -39, TK_PV = -40, TK_ED = -43, TK_TC = -44, TK_NB = -45, TK_NS = -46, TK_LN = -52,
    TK_LW = -68, TK_RW = -69, TK_BH = -82, TK_BP = -83, TK_AB = -84, TK_RM = -87, TK_CB = -88,
    TK_MA = -109, TK_SA = -112,
};

// 0 handled (the window stays), 1 control goes back to the interpreter (*out set to 0), 2 ED
// opened an edit window.
int jedit_on_key(EditWindowRef *ref, int code, Word *out);
// The tracer kind's leave operation: the gutter is repainted when the frame is not suspended.
void tracer_leave(EditWindowRef *ref);
// ED on the traced function: 1 when the window became an editor; 0 when refused (a message
// shown) or not possible. raise brings the form forward.
int trace_start_edit(EditWindowRef *ref, int raise);
// The id of an editor showing the class or namespace script the function is defined in, or 0.
int jedit_class_editor_of(Word fn);
// The window id when the window edits a script whose space holds the entry (nested spaces
// too), else 0.
int jedit_window_edits_class(int id, Word *entry);
// The cursor is past the line's end, or on a blank that starts the line or follows a blank.
bool jedit_cursor_on_blank(EditWindowRef *ref);

// The editor kind's end of a pending mode: reason 1 drops the search highlight, 2 deletes the
// marked block and marks the window modified, 3 puts the highlighted lines back as private copies.
void editor_end_mode(EditWindowRef *ref, int reason);
// The highlighted lines (else the cursor line) taken out and put back as private copies; the
// value in Larg then goes to the open-line slot.
void jedit_delete_highlighted(EditWindowRef *ref);

// Resuming: the traced thread goes on (raise brings its form forward); every suspended thread
// goes on. Replaceable for tests, which have no main loop to go back to.
extern void (*trace_resume)(int raise);
extern void (*trace_resume_all)();
// Back to the interpreter's main loop after a quit (err_resume_main with -1); replaceable for
// tests.
extern void (*trace_return_to_main)();
// A non-empty text selection of the window dropped (its rows repainted).
void jedit_drop_selection(EditWindowRef *ref);
