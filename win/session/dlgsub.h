// The common dialog subclass (rectangle and on-top state kept in the settings, caption
// templates, the pump's active dialog, check marks on the items that open the dialog), the
// formatted message routine and the conversions between message-box codes and the option,
// icon and button codes of the remote IDE's dialog messages.
//
// Routines: DialogAttachRecord under window key 13, dlg_attach, dlg_subclass_proc (the saved
// rectangle fitted to the screen, "Always on &Top" with the OnTop setting, caption templates, the
// pump's active dialog, check marks through sync_checked_state, the layout checked again on
// WM_INPUTLANGCHANGE), fit_rect_to_monitor, sheet_hit_test.
#pragma once

#include <cstdint>

#include "host/window/user.h"
#include "session/winhelp.h"

// The record of a subclassed dialog, under window property 13 (freed with the entry).
struct DialogAttachRecord {
    char16_t name[32];  // the settings name; empty for none
    uint32_t flags;     // DLG_
    QwWndProc prev_proc;
    int32_t command;    // the built-in command whose items show a check mark; 0 none
    QwMenu system_menu; // the dialog's system menu (qwin keeps none of its own)
};
const int32_t WPROP_DIALOG_ATTACH = 13;
enum DialogAttachFlags : uint32_t {
    DLG_NO_ONTOP = 0x001, DLG_NO_RECT = 0x002, DLG_RECT_POS_ONLY = 0x004, DLG_NO_CAPTION_FONT = 0x008,
    DLG_NO_COLOR = 0x010, DLG_NO_CHECK = 0x020, DLG_NO_ACTIVE = 0x040, DLG_TRANSLATES = 0x080,
    DLG_PAGE_ACTIVE = 0x100, DLG_RAW_TITLE = 0x200,
};
const uint32_t SC_ALWAYS_ON_TOP = 0xF400;
const uint32_t WM_SYSCOMMAND_MSG = 0x112;
const uint32_t WM_DLG_LOAD_RECT = 0x3400, WM_DLG_SAVE_RECT = 0x3401;
const uint32_t DLG_MSG_DESTROY = 2210, DLG_MSG_ENABLE = 2249;
// A subclassed window's activation change (wParam and lParam of its WM_NCACTIVATE), sent to every
// window of its thread while GUI objects exist.
const uint32_t DLG_MSG_ACTIVATION = 2208;

// Subclasses the dialog (nothing embedded or when it has a record already) and sends it
// WM_INITDIALOG so that the subclass restores its rectangle, on-top state and title.
void dlg_attach(QwHwnd dialog, const char16_t *name, uint32_t flags, int32_t command);
int64_t dlg_subclass_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp);
// The dialog's record, null when it is not subclassed.
DialogAttachRecord *dlg_record(QwHwnd dialog);
// Sets the checked state of every object whose Select is bound to the command
// (session_set_command_checked; tests may put another).
extern void (*sync_checked_state)(int32_t command, int32_t checked);

// Keeps a rectangle (its size kept) on the work area of the monitor nearest the point: shifted
// left, up, right, down as far as it sticks out; when that leaves it left of the point, it goes
// above the point when it fits there, else below it by the gap (where the work area holds it).
struct ConfigRect;
void fit_rect_to_monitor(QwPoint at, ConfigRect *r, int32_t gap);
// Only the shifts (the rectangle's size kept), on the monitor nearest the point; work receives
// the work area (may be null). False when the monitor cannot be had.
bool fit_rect_into_work_area(QwPoint at, ConfigRect *r, QwRect *work);
// A saved rectangle put back on the screen: the shifts on the monitor nearest its top-left.
void fit_rect_to_monitor(ConfigRect *r);
// A property sheet's resize grip: the border hit code (HTLEFT 10 to HTBOTTOMRIGHT 17) of a screen
// point within the frame width of an edge, a corner's within 20 pixels of it; 0 elsewhere.
int32_t sheet_hit_test(QwHwnd window, QwPoint p);

// A formatted report: message_box_report under the name its callers use.
constexpr auto msg_box_fmt = message_box_report;
// Reports a UTF-32 text as it stands (a "%" shown), cut at its first NUL or after limit.
void msg_box_utf32(const char32_t *text, int64_t limit);

// The conversions; the first and third raise INTERNAL ERROR (99) for a code out of range.
uint32_t mb_type_from_option(int32_t option);
int32_t mb_option_from_type(uint32_t type);
uint32_t mb_icon_from_style(int32_t icon);
int32_t msgbox_result_index(int32_t result);
int32_t mb_result_event(int32_t result, uint32_t type);
int32_t mb_index_event(int32_t index, uint32_t type);
