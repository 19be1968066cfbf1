// The workspace explorer's "CONFIRM" dialog, asked before an existing object is replaced: its
// record, its procedure and its layout (kept in the resource library).
//
// Routines: explorer_confirm_proc (WM_INITDIALOG: the common dialog behaviour, the dialog font,
// the caption and items 100, 102 and 104 formatted with their one argument, the three icons; a
// command with notification code 0 ends it with its id), confirm_dialog_layout,
// confirm_dialog_template; ConfirmDialogData.
#pragma once

#include <cstdint>
#include <vector>

#include "host/draw/gdi.h"
#include "host/window/dlgtemplate.h"
#include "host/window/user.h"

// The CONFIRM dialog's answers.
enum ConfirmAnswer : int32_t {
    CONFIRM_REPLACE = 1, CONFIRM_STOP = 2, CONFIRM_REPLACE_ALL = 3, CONFIRM_SKIP = 7,
};
// Controls of CONFIRM: texts 100-104 (100, 102 and 104 format strings with one "%ls"), icons
// 201-203.
enum ConfirmItem : int32_t {
    CONFIRM_TEXT_NAME = 100, CONFIRM_TEXT_1 = 101, CONFIRM_TEXT_TARGET = 102, CONFIRM_TEXT_3 = 103,
    CONFIRM_TEXT_SOURCE = 104, CONFIRM_ICON_APL = 201, CONFIRM_ICON_TARGET = 202,
    CONFIRM_ICON_SOURCE = 203,
};

// The CONFIRM dialog's record (the dialog parameter).
struct ConfirmDialogData {
    char16_t caption_arg[256];
    char16_t target_name[256];
    char16_t target_summary[256];
    char16_t source_summary[256];
    QwGdiObj apl_icon;
    QwGdiObj target_icon;
    QwGdiObj source_icon;
};
int64_t explorer_confirm_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp);
// The dialog's layout: the resource library's "CONFIRM" is made from it.
QwDlgTemplate confirm_dialog_layout();
// The template bytes of that layout (built once), where no library holds "CONFIRM".
const std::vector<uint16_t> &confirm_dialog_template();

