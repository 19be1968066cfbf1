// qwin's notification area: Shell_NotifyIconW over an in-process table of items, one per
// (window, id). Nothing is shown anywhere (there is no notification area on Linux, and the X
// presenter shows no icon); the table keeps what the program set: the icon, the tip, the
// callback message and the balloon (title, text, flags and icon). The test driver plays the
// shell: it sends an item's callback message to its window with a mouse message or a balloon
// notice (NIN_BALLOON…) as lParam and the item's id as wParam, as the shell does.
//
// Holds: QwNotifyIconData and the NIM_/NIF_/NIIF_/NIN_ numbers, qw_shell_notify_icon, what
// tests read of an item (qwt_tray_item, qwt_tray_count), the driver's qwt_tray_notify, and the
// reset (shelltray_reset).
#pragma once

#include <cstdint>
#include <string>

#include "host/draw/gdi.h"
#include "host/window/user.h"

constexpr uint32_t NIM_ADD = 0, NIM_MODIFY = 1, NIM_DELETE = 2;
constexpr uint32_t NIF_MESSAGE = 0x1, NIF_ICON = 0x2, NIF_TIP = 0x4, NIF_STATE = 0x8, NIF_INFO = 0x10;
// The balloon's standard icons (the low four bits), NIIF_USER for hBalloonIcon.
constexpr uint32_t NIIF_NONE = 0, NIIF_INFO = 1, NIIF_WARNING = 2, NIIF_ERROR = 3, NIIF_USER = 4,
    NIIF_NOSOUND = 0x10, NIIF_LARGE_ICON = 0x20;
// What the shell reports of a balloon, as the callback's lParam.
constexpr uint32_t NIN_BALLOONSHOW = 0x402, NIN_BALLOONHIDE = 0x403, NIN_BALLOONTIMEOUT = 0x404,
    NIN_BALLOONUSERCLICK = 0x405;
// The field sizes in UTF-16 units, each with its terminating zero.
constexpr int QW_TRAY_TIP_UNITS = 128, QW_TRAY_INFO_UNITS = 256, QW_TRAY_TITLE_UNITS = 64;

struct QwNotifyIconData {
    uint32_t cbSize;
    QwHwnd hWnd;
    uint32_t uID, uFlags, uCallbackMessage;
    QwGdiObj hIcon;
    char16_t szTip[QW_TRAY_TIP_UNITS];
    uint32_t dwState, dwStateMask;
    char16_t szInfo[QW_TRAY_INFO_UNITS];
    uint32_t uVersion;
    char16_t szInfoTitle[QW_TRAY_TITLE_UNITS];
    uint32_t dwInfoFlags;
    uint8_t guidItem[16];
    QwGdiObj hBalloonIcon;
};

// NIM_ADD (false when the item exists or the window is not live), NIM_MODIFY (false for an
// unknown item), NIM_DELETE (false for an unknown item): the fields uFlags names are taken,
// the texts up to their terminating zero within their field.
bool qw_shell_notify_icon(uint32_t message, const QwNotifyIconData *data);

// ---- Test driver ----

// What the table holds of an item.
struct QwTrayItem {
    uint32_t callback = 0;
    QwGdiObj icon = 0;
    std::u16string tip, info, info_title;
    uint32_t info_flags = 0;
    QwGdiObj balloon_icon = 0;
    uint32_t balloons = 0;  // NIF_INFO modifies seen
};
// The item of (window, id), or null.
const QwTrayItem *qwt_tray_item(QwHwnd h, uint32_t id);
// The items alive.
size_t qwt_tray_count();
// The shell's callback for the item: its callback message sent to its window with wParam the
// id and lParam the notice (a mouse message or NIN_BALLOON…). False for an unknown item or one
// without NIF_MESSAGE; otherwise the window's answer is dropped, as the shell drops it.
bool qwt_tray_notify(QwHwnd h, uint32_t id, uint32_t notice);
// The table emptied (the test driver's reset).
void shelltray_reset();
