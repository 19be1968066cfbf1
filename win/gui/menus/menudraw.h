// Owner-drawn menu items and the menu messages of forms: an item painted with its font, colours,
// EdgeStyle, check mark and accelerator text; DropDown of a Menu as it opens, the Hint of the item
// under the cursor, keyboard moves over separators, the focus given back when a menu closes.
//
// Routines: menu_draw_item, menu_draw_check, menu_item_bitmap, menu_item_picture, menu_arrow_size, menu_accel_width,
// draw_grayed_text, menu_message, menu_skip_separator, menu_dropdown_event, menu_object_of_handle,
// menu_item_for_command.
#pragma once

#include <cstdint>
#include <string>

#include "host/draw/gdi.h"
#include "host/window/classes.h"
#include "memory/ws.h"

const int MENU_EV_DROPDOWN = 45;
// WM_MENUSELECT's flags when the menu closed.
const uint32_t MENU_CLOSED = 0xFFFF;

// Paints an owner-drawn menu item (item data: its object index) in the record's DC and rectangle.
void menu_draw_item(const QwDrawItem *d);
// The check mark of a checked item: a Radio item's dot of diameter max(2, (w + 2) / 3) for the
// check width w, else the system's check mark.
void menu_draw_check(const QwDrawItem *d);
// The Bitmap object an item shows in state 0 (normal), 1 (selected) or 2 (grayed): that element
// (from 0) of its Picture list, a single Picture serving state 0; 0 when it names no Bitmap.
Word menu_item_bitmap(Word index, int state);
// The bitmap handle (a packed DIB in global memory) of the item's Bitmap for state 0; 0 for none.
uint64_t menu_item_picture(Word index);
// The submenu arrow's width (low 16 bits) and height (high 16 bits).
uint32_t menu_arrow_size();
// The width of the accelerator column of an item's menu: the widest text after a tab among its
// siblings, in the DC's font.
int32_t menu_accel_width(QwHdc dc, Word index);
// A text drawn grayed (GrayStringW over DrawTextW with the format) in rect.
void draw_grayed_text(QwHdc dc, const std::u16string &text, const QwRect &rect, uint32_t format);
// The caption an item shows: its Caption, with a tab and the key text of the command bound to
// its action when there is one.
std::u16string menu_item_caption(Word index);
// WM_INITMENUPOPUP, WM_MENUSELECT and WM_ENTERIDLE of the window of object i.
void menu_message(Word i, QwHwnd window, uint32_t message, uint64_t wp, int64_t lp);
// After a separator was highlighted from the keyboard: the highlight moves on over it (a Down or
// Up posted to the menu loop's window), except onto the menu's first or last item.
void menu_skip_separator(Word item);
// DropDown on the Menu object of the popup, at once, when the window is bound.
void menu_dropdown_event(QwHwnd window, QwMenu menu);
// The Menu object whose popup menu is this one; 0 for none.
Word menu_object_of_handle(QwMenu menu);
// Within the Menu object of the menu, the MenuItem bound to the command (its index): with the
// command in the session actions, the action's keyboard command must be key; without, key must
// be 0. 0 when none.
int32_t menu_item_for_command(uint64_t window, QwMenu menu, int32_t command, int32_t key);
// The menu loop's window (from WM_ENTERIDLE) and the item highlighted last (-1 after a skip).
extern QwHwnd menu_loop_window;
extern Word menu_previous_item;
