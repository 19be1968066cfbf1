// qwin's non-client area: the parts a window's style gives it (frame, caption bar, menu bar,
// client edge, scroll bars), painted by the default procedure in the classic look, and what a
// window claims beyond them (WM_NCCALCSIZE, asked when its frame changes), which it paints
// itself (WM_NCPAINT on the window DC). Presses and moves over it arrive as the non-client
// mouse messages (screen coordinates, wParam the hit-test code).
#pragma once

#include "host/window/user.h"

// WM_NCACTIVATE: sent to the window losing (wParam 0) and the one taking (1) the activation
// before their WM_ACTIVATE, when their caption bars change; the default procedure answers 1.
constexpr uint32_t WM_NCCALCSIZE = 0x83, WM_NCPAINT = 0x85, WM_NCACTIVATE = 0x86, WM_NCMOUSEMOVE = 0xA0,
    WM_NCLBUTTONDOWN = 0xA1, WM_NCLBUTTONUP = 0xA2, WM_NCRBUTTONDOWN = 0xA4, WM_NCMBUTTONDOWN = 0xA7;

// Asks the window for its client area again: WM_NCCALCSIZE with lParam a QwRect *, the client
// rectangle the style leaves (window coordinates), which the procedure may shrink; what it
// takes beyond the style's insets is kept with the window (qw_nc_insets adds it). A rectangle
// grown past the style's client area, or turned inside out, counts as nothing taken. Then
// WM_NCPAINT (wParam 1). False for a stale handle. SetWindowPos with SWP_FRAMECHANGED calls it.
bool qw_nc_recalc(QwHwnd h);
// What the window took beyond its style's insets (left, top, right, bottom).
QwRect qw_nc_extra(QwHwnd h);

// The menu bar's rows: its items at the menu font's text widths plus the item padding, wrapping
// where the next item would pass the bar's width (an item alone on its row never wraps); 1 for a
// bar of no width. Kept for the width it was laid out for; DrawMenuBar and SetMenu lay it out
// again.
int32_t qw_nc_menu_rows(const QwWindow *w);

// The parts of a window's non-client area in window coordinates, as the platform lays them out
// (empty rectangles for the parts it has not): the frame's width, the caption bar, the menu
// bar, the client edge's outer rectangle, the vertical and horizontal scroll bars and the
// corner between them.
struct QwNcLayout {
    int32_t frame;
    QwRect caption, menu, edge, vscroll, hscroll, corner;
};
QwNcLayout qw_nc_layout(QwHwnd h);
// What of the caption bar is at the point (window coordinates, inside the bar): HTCLOSE,
// HTMAXBUTTON or HTMINBUTTON over the box the style shows there, else HTCAPTION.
int64_t qw_nc_caption_hit(QwHwnd h, QwPoint at);
// The non-client area needs painting again: the window is sent WM_NCPAINT before its next
// WM_PAINT, which it is given even when nothing of its client area is invalid.
bool qw_nc_invalidate(QwHwnd h);
// The default procedure's WM_NCPAINT: the frame, the caption bar (the active window's colours,
// the small icon at its left when the window has a system menu, the text, the close, minimise and maximise boxes its style asks), the menu bar, the client
// edge and the scroll bars of the window's scroll information; the records drawn there before
// go from the display list.
void qw_nc_paint(QwHwnd h);
// The default procedure's press on a window's scroll bar (WM_NCLBUTTONDOWN with HTVSCROLL or
// HTHSCROLL, the point on the screen): WM_VSCROLL or WM_HSCROLL to the window itself (lParam 0)
// with the request of the part pressed, then SB_ENDSCROLL; the thumb is dragged (below).
void qw_nc_scroll_press(QwHwnd h, int64_t hit, QwPoint screen);
// A press on the thumb drags it: the window holds the capture, each move to a new position is
// WM_VSCROLL or WM_HSCROLL with SB_THUMBTRACK (the default procedure's WM_NCMOUSEMOVE), the
// release SB_THUMBPOSITION there and SB_ENDSCROLL (its WM_NCLBUTTONUP). The hit-test code of
// the bar whose thumb h drags (HTVSCROLL or HTHSCROLL), 0 when it drags none.
int64_t qw_nc_thumb_dragged(QwHwnd h);
void qw_nc_thumb_move(QwHwnd h, QwPoint screen);
void qw_nc_thumb_release(QwHwnd h, QwPoint screen);
// The default procedure's press on a window's menu bar (WM_NCLBUTTONDOWN with HTMENU): the item
// under the point drops its menu below it (WM_INITMENU first; the drop-down tracked as a popup
// menu of the window), and the command chosen comes to the window as WM_COMMAND.
void qw_nc_menu_press(QwHwnd h, QwPoint screen);
// The default procedure's SC_KEYMENU on a window with a menu bar: with a character, the menu of
// the bar's item whose text marks it drops with its first item highlighted (a character no item
// marks goes to the window as WM_MENUCHAR); with 0 (Alt alone, F10) the bar's first item is
// highlighted and the keys move along the bar (Left, Right), drop the item's menu (Down, Up,
// Enter, its letter) or leave (Escape, Alt, F10, a press of a button). In a dropped menu Left and
// Right go on to the neighbour's menu, Escape back to the bar. While a menu is open its bar item
// is highlighted; the command chosen comes to the window as WM_COMMAND.
void qw_nc_menu_key(QwHwnd h, char16_t c);
