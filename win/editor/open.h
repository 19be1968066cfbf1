// Opening edit and trace windows on a name, finding an editor that already shows it, keeping
// one trace window under SingleTrace, and the caption of editor and trace windows.
//
// Routines: jedit_open_window (DOMAIN ERROR 485 without the development session jedit_ide_mode; the
// open editor of the name activated first, jedit_activate_open_editor, a tracer on the top function
// switched to editing, never one tied to a frame below the top; a new name as a function, as lines
// when a localisation holds it, or an empty object; the first full colouring pass at opening: a
// script's outline built, its sections folded, its blocks compile-checked when the column shows,
// the marks loaded after it; the search matches shown; "Can't Edit" for a locked function; the row
// closed and the same error signalled again when opening fails; LIMIT ERROR when no form is made);
// jedit_open_like; captions (jedit_caption_text, jedit_update_caption: the header's name, the
// namespace's display name, the thread suffix below 245 characters, set only when changed);
// jedit_store_caret; QuorvaWarpMouse; the caret placed at once when opening on a line other than 0.
//
// SingleTrace over defined functions and named dfns alike: jedit_find_reusable_trace,
// jedit_retarget_window (the new function coloured, with its marks; a method of the script shown
// only moves the block), jedit_trace_frame_popped (the caller's line shown as executing),
// jedit_innermost_traced_frame. The hooks: jedit_form_opener (trace_form_open), jedit_remote_send,
// jedit_gui_text, jedit_bind_external.
#pragma once

#include <cstdint>

#include "editor/editrec.h"
#include "host/window/user.h"

// Open flags.
enum EditOpenFlag : uint32_t {
    EOF_HIDDEN_REUSE = 0x8,    // a reused trace window is not shown
    EOF_QUIET = 0x40,          // system functions and the remote IDE: no search, no box
    EOF_READ_ONLY = 0x4000,
    EOF_FIX_MODE1 = 0x8000,
    EOF_FIX_MODE2 = 0x10000,
    EOF_NO_SCRIPT = 0x20000,
    EOF_LOCK_AFTER = 0x100000,  // after opening: read-only flag 1 and fix mode 2
};

// The development session: 0 none (opening is DOMAIN ERROR), 1 the GUI, 2 a terminal.
extern int32_t jedit_ide_mode;
// The ⎕ED call in progress (non-zero while one waits); windows copy it when they open.
extern int32_t jedit_ed_in_progress;

// The form opener: the row's window (the text window of a trace form, trace_form_open), or 0
// when none could be made; cascaded from reference. Tests put their own.
extern QwHwnd (*jedit_form_opener)(int width, int height, const char16_t *caption, Word data,
                                   QwHwnd reference, uint32_t flags, Word value, int row);
// The window the next form opens inside (the explorer's preview), 0 for the usual place.
extern QwHwnd jedit_open_parent;
// What the remote IDE is sent ("OpenWindow", "GotoWindow"...): remote_editor_notice.
extern void (*jedit_remote_send)(const char *message, int id, int thread);
// The text of the current GUI object, which a quiet opening shows its message in; null until
// the GUI editor events come.
extern void (*jedit_gui_text)(const char16_t *text);
// Binds a name to a member of a GUI, COM or .NET object (sym_bind_external); true when bound.
extern bool (*jedit_bind_external)(Word *entry);
// The current APL thread's number (the caption's suffix).
extern uint32_t (*jedit_current_thread)();

// The name is in Rarg (consumed). Answers the window id, 0 when nothing was opened.
int jedit_open_window(int kind, int line, int32_t object_kind, int32_t *out, Word data,
                      uint32_t flags, Word value);
// Opening with the flags of window source (or, for -1, of the innermost editor-options frame).
int jedit_open_like(int kind, int line, int32_t object_kind, int source);

// The session's edit routine's opener (jedit_open_name): the entry in Rarg opened in an editor
// of the type (0: the object's own kind) with the options of window, at the line; answers the
// window's id (0 for a source file's path, which opens elsewhere). Without the development
// environment the opener's DOMAIN ERROR.
int jedit_open_for_name(int mode, int type, int window, int line);

// The editor that shows the entry (or the script it lies in), activated; its id or 0.
int jedit_activate_open_editor(Word *entry);
void jedit_update_caption(int id);
// The caption text of the record (without setting it), into buf of size characters.
int jedit_caption_text(EditWindowRef *ref, char16_t *buf, int size);
void jedit_store_caret(EditWindowRef *ref);

// SingleTrace: the trace window of a frame below frame, taken over; its id or 0.
int jedit_find_reusable_trace(Word frame);
int jedit_retarget_window(int id, int show);
void jedit_trace_frame_popped(int id);
Word *jedit_innermost_traced_frame();
