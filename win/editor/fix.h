// Fixing the text of an edit window back into the workspace: a function defined from its
// lines, a script fixed whole, an array assigned from the lines; the GUI object of the editor
// may refuse before (Fix, 820) and after (AfterFix, 822).
//
// Routines: jedit_fix (nothing for read-only or unchanged texts, whose lines are not even gathered;
// "Cannot fix object without a name", "Can't Fix"; functions through aplfun_fix in the window's
// namespace, arrays assigned with the window id lifted, scripts through oo_fix_run with the 0x10
// rule of Editor\InitFullScriptSusp for a window a frame carries, else …Normal; EP under a waiting
// ⎕ED saves the registers and counts jedit_ed_finished); jedit_strip_trailing (one undo group);
// jedit_name_from_text; the names of first lines (line_first_name, line_header_name,
// line_script_name); jedit_lines_vector; jedit_event_args; jedit_window_frame; the stand-ins
// qdq_editor_event_now (Fix and AfterFix accepted) and jedit_save_source.
#pragma once

#include <cstdint>

#include "editor/editrec.h"

// Key codes that fix.
const int32_t KEY_EP = -7, KEY_AB = -84, KEY_QT = -3, KEY_FX = -51, KEY_S1 = -103, KEY_S2 = -104;
// The GUI events of the editor object.
const int32_t EDIT_EVENT_FIX = 820, EDIT_EVENT_FORMAT = 821, EDIT_EVENT_AFTER_FIX = 822;

// true when the object was fixed or needed no fix.
bool jedit_fix(EditWindowRef *ref, int code);
// Trailing empty lines and trailing blanks dropped through the undoable line operations, as one
// undo group.
void jedit_strip_trailing(EditWindowRef *ref);
// The name the text defines in Rslt (a char32 vector); false when it has none.
bool jedit_name_from_text(EditWindowRef *ref);
// The first name token of a text (leading blanks and ∇ skipped): its start, and its length in
// *length (0 when there is none).
int64_t line_first_name(const char32_t *text, int64_t n, int64_t *length);
// The name a defined function's header or a named dfn defines (leading blanks and ∇ skipped),
// at most 255 characters; the name after the keyword of a script's first line.
int64_t line_header_name(const char32_t *text, int64_t n, int64_t *length);
int64_t line_script_name(const char32_t *text, int64_t n, int64_t *length);
// A new nested vector of the lines' texts (shared texts copied when copy is set) in *out.
void jedit_lines_vector(EditWindowRef *ref, Word *out, int copy);
// The four-item argument of the editor's GUI events in *out: {value or '', namespace, the
// entry's name, the name found in the text or ''}.
void jedit_event_args(EditWindowRef *ref, Word value, Word *out);
// The state-indicator frame that carries the window's id (any thread), or null.
Word *jedit_window_frame(EditWindowRef *ref);

// Raises the editor event on the window's GUI object: true when it was accepted. Accepts while
// the editor has no GUI object (until the GUI's synchronous editor events come).
extern bool (*qdq_editor_event_now)(EditWindowRef *ref, int32_t event, Word args);
// Saves a linked source file before a fix: the save's flags (0x20000 nothing further,
// 0x8000 refused, 0x10000 fix as a character vector, 0x200 changed). Null until the source
// file services come: a window with a linked file then saves nothing.
extern uint32_t (*jedit_save_source)(EditWindowRef *ref, int code);

// The ⎕ED call's count of finished edits (EP under a waiting ⎕ED adds one).
extern int32_t jedit_ed_finished;
