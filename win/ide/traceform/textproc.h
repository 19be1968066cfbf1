// The text window of a trace form (class QuorvaTrace): its keys through the text windows'
// key filter, its mouse routed to the gutter's columns (the text column's clicks select words,
// lines and open the context menu), its scroll bars, tooltip and caret; and what happens when an
// edit or trace window closes: its form destroyed by the way it was made, the focus given back.
// The IDE's general Yes/No questions sit here too.
//
// Routines: trace_text_proc, trace_create_tooltip, trace_text_click, trace_text_right_click,
// trace_text_double_click, ide_close_form, ide_close_form_hook, ide_focus_after_close,
// ide_focus_if_usable, ide_warp_mouse, ide_confirm, ide_confirm_default_no,
// ide_confirm_exit_hosted, ide_wndproc_suspend.
#pragma once

#include <cstdint>

#include "host/window/user.h"

// The window properties of a text window: its tooltip, the window to give the focus back to,
// the records released with it, the child that gets the UI font.
const int32_t WPROP_TOOLTIP = 56, WPROP_FOCUS_BACK = 65, WPROP_TEXT_RECORD_1 = 66, WPROP_TEXT_RECORD_2 = 67,
              WPROP_UI_FONT_CHILD = 73;
// The command id of the first window-list item (row 0, the session).
const uint32_t TRACE_WINDOW_LIST_FIRST = 0x9000;
// Autocomplete's messages to a text window.
const uint32_t AUTOCOMPLETE_SHOW = 9224, AUTOCOMPLETE_PLACE = 9472, AUTOCOMPLETE_FILL = 9474;

// While non-zero every IDE window procedure passes every message to the default procedure.
extern int32_t ide_wndproc_suspend;

int64_t trace_text_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp);
// WM_CLOSE of a text window (or of a bare form): a tracer refused while code runs (the reason
// logged, and shown where boxes may be) and, minimised, closed from the outermost traced window;
// an editor closed at once unless ⎕ED waits; everything else through the key queue (-84).
int64_t trace_window_close(QwHwnd h);
// Non-zero while the form passes a container's scroll message to its text window.
extern int32_t trace_scroll_forwarding;
QwHwnd trace_create_tooltip(QwHwnd text);
// The text column's mouse-down (a third click within the double-click time selects the line)
// and right button (a menu only when the click leaves no new selection).
void trace_text_click(QwHwnd text, QwPoint client);
void trace_text_right_click(QwHwnd text, QwPoint client);
void trace_text_double_click(QwHwnd text, QwPoint client, uint64_t time);

// Destroys a closed window's form (mode 1: the Debugger's stack pane refreshed afterwards);
// ends the program in edit-only mode.
void ide_close_form(int mode, QwHwnd text);
// The window table's closing hook: ide_close_form for the row's window.
void ide_close_form_hook(int kind, int32_t hwnd);
// Tests replace the end of an edit-only program.
extern void (*ide_close_exit)(int code);
QwHwnd ide_focus_after_close(QwHwnd text, QwHwnd form);
QwHwnd ide_focus_if_usable(QwHwnd window);
void ide_warp_mouse(QwHwnd window);
bool ide_confirm(QwHwnd owner, const char16_t *question);
bool ide_confirm_default_no(QwHwnd owner, const char16_t *question);
int32_t ide_confirm_exit_hosted();
