// The TabBar's drawn tabs: a TabBtn is no window but a six-sided outline with chamfered corners
// at its free end, the page on the opposite side; its polygon region (WINDING) stands in its
// record for a window.
//
// Selection: a click picks the current tab when its outline holds the point, else the topmost
// other tab under it; the arrow keys on the current tab's page (which has the focus after a
// selection) step to the next visible, selectable tab, wrapping; either sends WM_COMMAND with
// the tab's object index to the TabBar, whose Select's default action makes the tab current,
// brings its page (a SubForm whose TabObj names it) to the top and scrolls the TabBar until the
// tab lies inside it.
//
// A page with a border (its EdgeStyle) draws it on its own window; under the current tab the
// border is left open in the page's colour and the tab's side lines run on into it (the joint).
//
// Routines: tab_outline, tab_btn_apply, tab_btn_caption, tab_btn_draw, tab_bar_paint, tab_btn_selectable,
// tab_bar_hit, tab_bar_click, tab_btn_next, tab_btn_step, tab_btn_activate, tab_page_activated,
// tab_scroll_into_view, tab_page_key, tab_page_draw_joint, tab_page_paint_edge,
// tab_page_joint_redraw.
#pragma once

#include <cstdint>
#include <string>

#include "host/draw/gdi.h"
#include "host/window/user.h"
#include "memory/ws.h"

// The Align codes of a tab, by the side its page lies on: above (1), to the left (2), to the
// right (3), below (4).
const int TAB_ALIGN_TOP = 1, TAB_ALIGN_LEFT = 2, TAB_ALIGN_RIGHT = 3, TAB_ALIGN_BOTTOM = 4;

// The six points of a tab's outline for its Align from its pixel rectangle (right already one
// larger for Align 1 and 4): the chamfered end at the bottom for 1, the right for 2, the top
// for 4 and the left otherwise; with an inset the chamfer points move in by it.
void tab_outline(QwPoint out[6], int32_t left, int32_t top, int32_t right, int32_t bottom, int inset, int align);

// After a change of a TabBtn's Posn or Size: its pixel rectangle measured again, its outline's
// region made again, the TabBar repainted where it stood and where it stands.
void tab_btn_apply(Word tab);
// The tab's Caption (at most 255 characters), else its page's window text.
std::u16string tab_btn_caption(Word tab);
// One tab drawn on the TabBar's DC (nothing for a hidden one): its outline in its page's look
// (EdgeStyle, background; else its own), its caption (in the tab's font, else the page's) across
// it, turned by the font's escapement, or letter under letter on a vertical TabBar (Align 2 and
// 3); a disabled caption embossed on a tab with an edge, else greyed; a focus rectangle round the
// caption while the focus is on the page, inside it or on its parent. Other tabs never draw
// over the current one.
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
// Scrolls a TabBar by whole pixels so that a child (a TabBtn or a window) lies inside its client
// area: a child beyond the near edge comes in by that edge, one sticking out at the far edge
// comes in as far as it can without losing its near edge; every child moves along and the
// bar's scroll positions follow.
void tab_scroll_into_view(Word container, Word child);
// A key on a page that has the focus: the arrow keys step from its tab, when that is the
// current one of its TabBar (left and up backwards, right and down forwards). 1 when taken.
int tab_page_key(Word page, uint64_t key);

// The joint on the page window's DC (only for the current tab of the page's TabBar): the strip
// of the page's border under the tab, as deep as the page's and the TabBar's borders, filled in
// the page's background, the tab's side lines carried into it, then taken out of the DC's clip.
void tab_page_draw_joint(QwHdc dc, Word page);
// A tab page's border in its EdgeStyle on its window, open at the joint; nothing for a page
// without a border or a page of no TabBtn.
void tab_page_paint_edge(Word page);
// A page of a tab (i) whose tab is its container's current one is brought to the top and shown
// (nothing for another object). tab_refresh_page: a page's joint painted again, as the page
// becomes active or inactive (the joint looks the same either way: the flag is not read).
void tab_show_current_page(Word i);
void tab_refresh_page(Word i, int inactive);
// The page of a tab painted again (its joint opened or closed).
void tab_page_joint_redraw(Word tab);
