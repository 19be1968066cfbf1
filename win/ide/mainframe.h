// The main window of the development environment, the session form: its procedure routes menu
// commands to ide_command and on to the GUI, lays out the session, keeps its menus and decides
// what a close or the end of the desktop session does.
//
// Routines: session_form_wnd_proc, session_form_size_changed, session_relayout,
// ide_note_top_window, session_form_hide, ide_raise_window, session_form_close.
#pragma once

#include <cstdint>

#include "config.h"
#include "host/window/user.h"

// The main window's style, and the messages and show command qwin has no name for.
const uint32_t IDE_OVERLAPPED_WINDOW = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
const uint32_t IDE_WM_QUERYENDSESSION = 0x0011;
const int32_t IDE_SW_FORCEMINIMIZE = 11;

int64_t session_form_wnd_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp);
// After a size change (not minimised, a client area that is not empty): the session's bars and
// children laid out again.
void session_form_size_changed(QwHwnd h, bool bars);
void session_relayout(QwHwnd h);
// The last activated top-level IDE window (children with a parent are passed over).
void ide_note_top_window(QwHwnd h);
extern QwHwnd ide_top_window;
void session_form_hide();
// The window's top-level window brought to the top without activation (noted when note).
void ide_raise_window(QwHwnd h, bool note);
// The close rules: the decision word asked for and carried out (WM_CLOSE).
void session_form_close(QwHwnd h);
// Whether a frame of a call from a host application is on the state indicator (tests set it).
extern bool (*ide_host_call_active)();
// The default rectangles of new edit and trace forms: WindowRects\EditWindow and TraceWindow,
// read when the form is made (fitted to the screen) and stored when it goes.
extern ConfigRect ide_edit_window_rect, ide_trace_window_rect;
// The end of the desktop session (WM_ENDSESSION): the interpreter is discarded with the process
// kept (EN_SHUTDOWN; tests put a routine that returns).
extern void (*ide_end_session)();
const uint32_t IDE_WM_ENDSESSION = 0x0016;
// Layouts done by session_form_size_changed (tests count them).
extern int session_form_layouts;
