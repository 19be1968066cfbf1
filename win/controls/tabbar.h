// The TabBar's drawn tabs: a TabBtn is no window but a six-sided outline with chamfered corners
// at its free end, the page on the opposite side; its polygon region (WINDING) stands in its
// record for a window.
//
// Selection: a click picks the current tab when its outline holds the point, else the topmost
// other tab under it; the arrow keys step to the next visible, selectable tab, wrapping; either
// sends WM_COMMAND with the tab's object index to the TabBar, whose Select's default action
// makes the tab current and brings its page (a SubForm whose TabObj names it) to the top.
//
// Routines: tab_outline, tab_btn_caption, tab_btn_draw, tab_bar_paint, tab_btn_selectable, tab_bar_hit, tab_bar_click, tab_btn_next,
// tab_btn_step, tab_btn_activate, tab_page_activated.
#pragma once

#include <cstdint>
#include <string>

#include "host/draw/gdi.h"
#include "host/window/user.h"
#include "memory/ws.h"

// The Align codes of a tab: the page below (1), to the right (2), to the left (3), above (4).
const int TAB_ALIGN_TOP = 1, TAB_ALIGN_LEFT = 2, TAB_ALIGN_RIGHT = 3, TAB_ALIGN_BOTTOM = 4;

// The six points of a tab's outline for its Align from its pixel rectangle (right already one
// larger for Align 1 and 4): the chamfered end at the bottom for 1, the right for 2, the top
// for 4 and the left otherwise; with an inset the chamfer points move in by it.
void tab_outline(QwPoint out[6], int32_t left, int32_t top, int32_t right, int32_t bottom, int inset, int align);

// The tab's Caption (at most 255 characters), else its page's window text.
std::u16string tab_btn_caption(Word tab);
// One tab drawn on the TabBar's DC (nothing for a hidden one): its outline in its page's look
// (EdgeStyle, background; else its own), its caption across it, or letter under letter on a
// vertical TabBar (Align 2 and 3); other tabs never draw over the current one.
void tab_btn_draw(Word tab, QwHdc dc);
// The TabBar's WM_PAINT: every tab, the current one last.
void tab_bar_paint(Word bar);

// The tab is active, its TabBar is active and its page, when it has one, is active.
bool tab_btn_selectable(Word tab);
// The tab a click at a point of the TabBar's client area is for: the current tab when its outline
// holds the point, else the topmost other one whose outline does; 0 over no tab.
Word tab_bar_hit(Word bar, QwPoint p);
// A click: the tab under the point, when selectable, is chosen (WM_COMMAND to the TabBar).
void tab_bar_click(Word bar, QwPoint p);
// From a tab through its TabBar's children, forwards or backwards and wrapping, the next visible,
// selectable TabBtn (or TabButton); 0 when none but the start.
Word tab_btn_next(Word tab, bool forward);
// The arrow keys on a selectable tab: the next one is chosen.
void tab_btn_step(Word tab, bool forward);
// Select's default action on a TabBtn: its page to the top (select) or the bottom, the focus into
// it; then the tab made its TabBar's current one.
void tab_btn_activate(Word tab, int select);
void tab_page_activated(Word page);
