// qwin's dialog boxes made from in-memory templates (dlgtemplate.h): a "#32770" window (or the
// template's class) holding the template's controls, whose messages go to the dialog
// procedure first (an answer of 0 leaves them to the default handling: WM_CLOSE becomes the
// command IDCANCEL). A modal box disables its owner and runs its own loop, where the dialog's
// keys navigate (dlgnav.h), until EndDialog; when nothing can ever come (the virtual clock
// with nothing pending and no user) the box gets WM_CLOSE, and one that stays open then ends
// with IDCANCEL. Tests play the user through qwt_dialog_driver (qwin_test.h).
//
// Holds: qw_create_dialog_indirect (modeless), qw_dialog_box_indirect (modal: the owner disabled,
// its own loop with the dialog keys, WM_CLOSE then IDCANCEL when nothing can ever come, the test
// driver qwt_dialog_driver), the dialog procedure first and WM_CLOSE as IDCANCEL after it, the
// modal loop it shares with modal property sheets (qw_modal_loop), qw_end_dialog,
// qw_get_dlg_item, qw_set_dlg_item_text, qw_check_dlg_button, qw_is_dlg_button_checked.
#pragma once

#include <cstdint>

#include "host/window/dlgtemplate.h"
#include "host/window/user.h"

// A modeless dialog: made, sent WM_INITDIALOG (lParam param) and shown when its template
// says WS_VISIBLE. 0 when the template cannot be read or the window not made.
QwHwnd qw_create_dialog_indirect(const void *tmpl, QwHwnd owner, QwWndProc proc, int64_t param);
// A modal dialog: its result, -1 when it could not be made.
int64_t qw_dialog_box_indirect(const void *tmpl, QwHwnd owner, QwWndProc proc, int64_t param);
// The loop of a modal window (a dialog box, a modal property sheet): messages, offered to the
// dialog keys of dlg first, while running(dlg); when nothing can ever come nothing_comes(dlg)
// ends it, on WM_QUIT quit(dlg). Answers WM_QUIT's code for the caller to post again after its
// own end, else -1.
int32_t qw_modal_loop(QwHwnd dlg, bool (*running)(QwHwnd), void (*nothing_comes)(QwHwnd), void (*quit)(QwHwnd));
// A modal window of the program's own with a loop of its own (a pop-up) has shown itself: the
// test's driver, when one waits (qwt_dialog_driver), is handed it, as a dialog box is.
void qw_modal_shown(QwHwnd window);
// Ends a modal dialog with result (its loop returns it); a modeless one is hidden.
bool qw_end_dialog(QwHwnd dlg, int64_t result);
// Whether a dialog procedure's window is a dialog made here.
bool qw_is_dialog(QwHwnd dlg);

QwHwnd qw_get_dlg_item(QwHwnd dlg, int32_t id);
bool qw_set_dlg_item_text(QwHwnd dlg, int32_t id, const char16_t *text);
// Sets a button's check state (BST_…); false when there is no such item.
bool qw_check_dlg_button(QwHwnd dlg, int32_t id, uint32_t check);
uint32_t qw_is_dlg_button_checked(QwHwnd dlg, int32_t id);
