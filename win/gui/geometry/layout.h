// Containers when they change size: their children laid out under one deferred positioning,
// the State bits of minimised and maximised windows and their restoring, the frame a container
// takes from its window, the trimmed system menu, Group captions, Combo edges and the grip
// strips of docked bars (layout.cpp).
#pragma once

#include <cstdint>

#include "host/draw/gdi.h"
#include "host/window/user.h"
#include "memory/ws.h"

// AutoConf (flag word bits 19 and 20): a child follows its parent's size changes; a container
// lays its children out itself.
const uint32_t GF_AUTOCONF_FOLLOW = 0x80000, GF_AUTOCONF_LAYOUT = 0x100000;
// Window keys: a layout of the window in progress; the client rectangle before the change
// (left, right, top, bottom; all 0: none). Key 48, the positioning reason + 1, is
// WPROP_PENDING_SHOW (gui/props/scalarprops.h).
const int WPROP_LAYOUT_BUSY = 42, WPROP_OLD_CLIENT_LEFT = 59, WPROP_OLD_CLIENT_RIGHT = 60,
          WPROP_OLD_CLIENT_TOP = 61, WPROP_OLD_CLIENT_BOTTOM = 62;
// WM_SIZE's size types.
// Positioning reasons a move carries into Configure.
const int GUI_REASON_ZOOMED = 2, GUI_REASON_FROM_MINIMISED = 4, GUI_REASON_FROM_MAXIMISED = 5;

// The user-sizing mark: an object index of 2 or more while the user sizes that object, 1 while
// the program restores a window, 0 otherwise.
extern Word gui_user_sizing;

// Lays the children of index out for its new client rectangle: with AutoConf bit 20 under one
// deferred positioning (followers by their Attach codes, drawn objects rescaled or shifted,
// Splitters at their percentages), without it every child only refreshes its stored geometry.
// An empty rectangle lays out nothing. Answers whether the object still exists (a callback may
// destroy it while its children move).
int gui_layout_children(Word index, const QwRect *client);
// gui_layout_children for the window's current client rectangle (nothing for an object
// without a window).
int gui_layout_client(Word index);
// WM_SIZE of a container: the State bits, then the layout; answers whether it still exists.
int gui_container_on_size(Word index, uint32_t size_type);
// A minimised or maximised window back to its normal state, Configure raised with the reason.
void gui_restore_window(Word index);
// Keeps a window's current client rectangle as the size before a change (keys 59-62), unless
// one is kept already; gui_layout_children drops it.
void gui_keep_client_rect(QwHwnd window);
// Records the object's rectangle under the same keys: a Form's, Static's, Group's, Session's
// or SubForm's client rectangle, any other window's rectangle in its parent's client area; an
// empty one is not recorded.
void gui_store_rect(Word index);

// Brings the stored Posn and Size of a window object up to date from its window (its Coord),
// for a window that has been placed; answers 1.
int gui_after_resize(Word index, const QwRect *rect);
// The State bits of a window object's record (0 normal, 1 minimised, 2 maximised).
void layout_set_state(uint8_t *record, uint32_t state);
// A window object's Posn and Size as its window shows them (ps: y, x, height, width in its
// Coord); false for no window or one not placed yet (ps untouched).
bool gui_window_posn_size(uint8_t *record, float ps[4]);
// The rectangle a following child gets for its parent's new client rectangle: a Prop child's
// Posn and Size, another's window where it is, with the Attach codes applied.
void attach_relayout_rect(Word child, const QwRect *client, QwRect *out);

// Reduces rect by the frame of a container: the strip a sizeable Session bar gives up, the
// EdgeStyle, a bordered SubForm's line, and for the client area (client set) a scrolled bar's
// arrows.
void gui_frame_insets(Word index, QwRect *rect, bool client);
// Removes what the object cannot do from its window's system menu.
void gui_trim_system_menu(QwHwnd window, Word index);
// The child that draws its parent window's menu line: its first top-aligned bar (0: none).
Word gui_menu_line_object(Word parent);

// The caption strip of a Group (the height of "X" in its font) invalidated, and its top edge
// on the parent.
void group_invalidate_caption(Word index, QwHwnd window);
// The EdgeStyle of a Combo or ComboEx drawn on its parent: round the combo and its list for a
// ComboEx or a Simple Combo, round the window for the others.
void combo_draw_edge(Word index);
// The frame of EdgeStyle Dialog on a window: its frame's band in the face colour with a raised
// edge outside, over what the default painting drew there.
void dialog_frame_paint(QwHwnd window);
// The 3-D strip of a docked bar in the system pens.
void bar_draw_grip(QwHdc dc, const QwRect *rect);
// Whether a Group draws with visual styles (the theme data of "BUTTON" opens).
bool group_is_themed(Word index);
// A dropped combo among the window's children closed and opened again, so that its list follows
// the moved window.
void combo_redrop(QwHwnd window);
// The container's answer to the splitting callbacks (3031 the area less the docked bars, 3037
// StartSplit, 3043 the Splitter's new position with Splitting or EndSplit, 3050 the cursor,
// 3053): -1 when the caller goes on as without it.
int64_t dock_callback(Word index, uint32_t msg, uint64_t wp, int64_t lp);

// Whether the object is, or lies inside, the one the user is sizing or moving.
bool gui_inside_user_sizing(Word index);
// Whether the object's window is the active child of its MDI client.
bool mdi_is_active_child(Word index);
