// qwin's dialog keyboard navigation (IsDialogMessage): Tab and Shift+Tab move the focus over the
// dialog's visible, enabled WS_TABSTOP children; Enter sends the default push button's command
// (IDOK when there is none) and Escape IDCANCEL to the dialog as WM_COMMAND. Every other
// message for the dialog or its descendants is dispatched here.
//
// Holds: dialog keyboard navigation (qw_is_dialog_message): Tab and Shift+Tab over WS_TABSTOP
// children, Enter the default push button's command (IDOK when none), Escape IDCANCEL.
#pragma once

#include "host/window/msgloop.h"

constexpr uint32_t BS_DEFPUSHBUTTON = 0x1;
constexpr int32_t VK_TAB = 9, VK_RETURN = 13, VK_ESCAPE = 27;

// True when the message was for the dialog or inside it (and so handled here).
bool qw_is_dialog_message(QwHwnd dialog, const QwMsg *m);
