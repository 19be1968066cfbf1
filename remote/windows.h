// Editor and tracer windows over the link: while an IDE is connected the window manager keeps
// its rows and edit records, and the windows themselves live in the IDE. The engine announces
// them (OpenWindow), reports their changes (UpdateWindow, SetHighlightLine, WindowTypeChanged,
// MakeWindowReadonly, GotoWindow, CloseWindow) and acts on the IDE's window requests.
//
// A window is named on the link by its window id (0 the session, never taken part here).
#pragma once

#include <cstdint>

#include "editor/editrec.h"
#include "memory/ws.h"

// Object-kind flags of function-like records, whose stop marks travel.
const int32_t REMOTE_FUNCTION_KINDS = 0x4701;
// Line attribute bits (the line flags' bits 8-15): the stop, and the marks kept beside it.
const uint32_t REMOTE_ATTR_STOP = 0x40, REMOTE_ATTR_MARKS = 0xE0, REMOTE_ATTR_OTHER = 0xA0;
// The quiet abort after "Object too large to edit".
const uint32_t REMOTE_TOO_LARGE_ABORT = 32777;
const int32_t REMOTE_NAME_UNITS = 287, REMOTE_TNAME_UNITS = 255;

// ---- Senders (nothing while the link is down) ----

// OpenWindow or UpdateWindow for the record of window id, with thread as tid. A record of more
// lines than TAVO_EDITLINELIMIT sends only the notification and signals the quiet abort.
// Answers the id.
int remote_send_window(const Word *rec, int id, const char *message, int32_t thread);
// UpdateWindow for the record's window, tid the thread whose stack holds the window.
void remote_update_window(const Word *rec);
void remote_set_highlight_line(int id, int line);
void remote_window_type_changed(int id, int tracer);
void remote_make_window_readonly(int id, int readonly);
void remote_goto_window(int id);
// FocusThread {tid}: the Threads debugger moved to the running thread.
void remote_focus_thread(int32_t tid);
// SysError {text, stack ""} for the system-error report's line (ASCII).
void remote_sys_error(const char *text);
const int REMOTE_SYSERROR_UNITS = 256;
void remote_notify_close_window(int id);
// The editor's notices by message name (its jedit_remote_send): the id and a number that is
// the thread, or for SetHighlightLine the line.
void remote_editor_notice(const char *message, int id, int number);
// The limit of lines sent, read once (1000000 when unset or empty).
int64_t remote_edit_line_limit();
extern int64_t remote_line_limit;  // -1 until read

// The row of a window id that the IDE may act on: -1 for 0, an unknown id, or a row whose record
// is being closed or fixed (the key loop's busy mark on the window, taken before it fixes or
// closes it and answers ReplySaveChanges).
int remote_window_row(int id);

// ---- Handlers of the command table ----
void remote_get_window_layout(int id, Word *fields);
void remote_close_window(int id, Word *fields);
void remote_set_line_attributes(int id, Word *fields);
void remote_format_code(int id, Word *fields);
void remote_close_all_windows(int id, Word *fields);
// GetValueTip: ValueTip with the tip's lines, nothing when there is no tip.
void remote_get_value_tip(int id, Word *fields);
// SaveChanges (FX, then the stops) and FixAndClose (EP).
void remote_save_or_fix(int id, Word *fields);
