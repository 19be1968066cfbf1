// Window utility routines: the small helpers over qwin's windows, menus, clipboard and DCs that
// fix the GUI code's conventions. The parent of a window is its tree parent only when it has
// WS_CHILD (a window without it has none); a child's rectangle is taken in its parent's client
// coordinates, except that the hidden main window's children keep screen coordinates; the
// object of a window is its window key 1; an MDI client is an object of class MDIClient, an
// MDI child a SubForm whose parent is one.
//
// Routines: wnd_top_level, wnd_child_with_id, wnd_snap_to_default_button, wnd_measure (text in a
// window's font), wnd_rect_in_parent, wnd_children_bounds, wnd_adjust_rect (message 2225); placing
// and showing (wnd_move_to_rect, wnd_set_rect, wnd_frame_changed_tree, wnd_show_quiet,
// wnd_show_animated); wnd_edge_margin; style bits (wnd_add_style…); wnd_subclass and wnd_unsubclass
// through the property store; MDI arranging with the arrange marks (mdi_cascade, mdi_tile,
// wnd_arrange_mark, wnd_maximize…); menus (menu_has_id, menu_enable_popup_of, menu_set_item_text,
// wnd_draw_menu_bar: message 2226, menu_bar_refresh); scroll_pos_from_cursor, wheel_scroll;
// gui_shift_state, gui_shift_from_keyflags; wnd_broadcast; path_add_default_ext; rgn_copy;
// comctl_version; dc_points_from_pixels; clip_copy_window_texts; the deferred deletion of GDI
// objects handed out in answers (gdi_delete_later, gdi_delete_pending, gdi_delete_later_count);
// dc_select_brush.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/draw/gdi.h"
#include "host/draw/text.h"
#include "host/window/user.h"
#include "memory/util.h"

// Private messages the common window procedure answers: the window's own additions to an
// adjusted rectangle, and drawing its menu bar itself (nonzero: done).
const uint32_t WM_GUI_ADJUST_RECT = 2225, WM_GUI_DRAW_MENU_BAR = 2226;
const int32_t WND_RECT_UNSET = INT32_MIN;  // a rectangle's left that was never set
// The arrange marks of an MDI client and its children while it cascades or tiles.
const int32_t ARRANGE_CASCADE = 7, ARRANGE_TILE = 8, ARRANGE_NONE = -1;


// ---- Windows and the tree ----

int wnd_is_own(QwHwnd window);             // a live window of this program (all qwin windows)
QwHwnd wnd_top_level(QwHwnd window);       // the first window up the parents without WS_CHILD
int wnd_is_normal(QwHwnd window);          // neither maximized nor minimized
int wnd_has_focus_within(QwHwnd window);   // the focus is the window or below it
int wnd_is_button_class(QwHwnd window);    // its class name is "BUTTON" (any case)
QwHwnd wnd_child_with_id(QwHwnd window, uint64_t id);  // a direct child with that identifier
// With the snap-to-default-button setting on and a top-level window: the mouse cursor to the
// centre of the button the window names as its default (WM_USER, the identifier in the low
// 16 bits). Nothing when it names none.
void wnd_snap_to_default_button(QwHwnd window);
// The window's rectangle in its parent's client coordinates (the parent convention above).
void wnd_rect_in_parent(QwHwnd window, QwRect *out);
int wnd_rect_to_screen(QwHwnd window, QwRect *rect);  // both corners from client; 1
// The union of the direct children's rectangles in the window's client coordinates (from
// 0x8000, 0x8000, 0, 0); 1 when there is a child.
int wnd_children_bounds(QwHwnd window, QwRect *out);
// The rectangle grown by the window's frame for its style (no menu), then by what the window
// itself adds (message 2225).
void wnd_adjust_rect(QwHwnd window, QwRect *rect);

// ---- Text in a window's font ----

// The extent of the window's text in its font (WM_GETFONT): height × 65536 + width.
uint32_t wnd_text_extent(QwHwnd window);
// The extent of n units of s in the window's font (0 0 for a window without a DC).
QwSize wnd_measure(QwHwnd window, const char16_t *s, size_t n);
// A single-line edit's formatting rectangle (EM_SETRECTNP) for one line of its font, measured on
// "X" (h) in a client of height H: left 3 (-1024 with ES_RIGHT, so right-aligned text may run out
// to the left), right the client's right less 3, top max(1 when h < H else -1, and with centre
// (H - h) / 2), bottom top + h.
void edit_set_text_rect(QwHwnd edit, bool centre);
// Where the text from character index to the end begins when it ends at the formatting
// rectangle's right edge plus 3 (a right-aligned line): 0x10000 plus that x in 16 bits.
uint32_t edit_char_x(QwHwnd edit, int32_t index);
// The object's edit window: the width of the text after the selection start plus the x of the
// last character (EM_POSFROMCHAR); -1 for an empty text.
int32_t edit_text_tail_width(Word object);
// A right-aligned (ES_RIGHT) edit object's formatting rectangle, shifted so that the character at
// the selection start stays in the client area: right (its right edge at most the text's width
// plus 3) when it lies left of it, left so that it stands a quarter of the client's width inside
// when it lies at or past the right edge. Applied with EM_SETRECT.
void edit_keep_caret_visible(Word object);

// ---- Placing and showing ----

int wnd_move_to_rect(QwHwnd window, const QwRect *rect, bool repaint);  // 0 for an unset left
int wnd_set_rect(QwHwnd window, const QwRect *rect, uint32_t flags);   // null rect: zeros
void wnd_frame_changed(QwHwnd window);
void wnd_frame_changed_tree(QwHwnd window);  // the window and every descendant
// Shows or hides without redrawing; a hidden window's area is invalidated on its parent
// (erased unless the class is Button, 2; a Combo's, 13, with its list's item height).
void wnd_show_quiet(QwHwnd window, bool show, int class_number);
// Shows or hides with the tool-tip animation when the system has it on, else at once.
void wnd_show_animated(QwHwnd window, int32_t show_command);
// The edge widths of the window's object's EdgeStyle on each side (width × 65537), plus 1 when
// the object's flag bits 0x0C are set; 0 for a window without an object.
uint32_t wnd_edge_margin(QwHwnd window);

// ---- Styles and subclassing ----

// Set or clear style bits (the window long at index); 1 when any of them was set before. A
// null window is neither read nor written.
int wnd_add_style(QwHwnd window, uint32_t bits);
int wnd_remove_style(QwHwnd window, uint32_t bits);
int wnd_clear_long_bits(QwHwnd window, int32_t index, uint32_t bits);
// Keeps the current procedure under key in the property store and installs proc (when given);
// answers the previous procedure. wnd_unsubclass puts the kept one back and answers it.
QwWndProc wnd_subclass(QwHwnd window, int32_t key, QwWndProc proc);
QwWndProc wnd_unsubclass(QwHwnd window, int32_t key);

// ---- MDI ----

// The arrange mark of a window: 7 while its MDI client cascades, 8 while it tiles, else -1.
int32_t wnd_arrange_mark(QwHwnd window);
// Cascade or tile an MDIClient object's children; the message's answer, 0 for another class.
int64_t mdi_cascade(Word client);
int64_t mdi_tile(Word client, uint32_t flags);
void wnd_maximize(Word object);
void wnd_restore(Word object);
void mdi_activate(Word object);
Word mdi_active_child(Word client);
// how 0 restores, 2 maximizes (through the parent), 1 minimizes without activating.
void mdi_show_child(QwHwnd window, int how);

// ---- Menus ----

int menu_has_id(QwMenu menu, uint32_t command);
uint32_t menu_enable_popup_of(QwMenu menu, uint32_t command, bool enable);
int menu_set_item_text(QwMenu menu, uint32_t command, const char16_t *text);
int wnd_draw_menu_bar(QwHwnd window);
// After a menu of object changed on window: the active MDI child has its frame's menu rebuilt
// (menu_frame_rebuild); a ToolControl whose window holds a band (window key 12) has its band and
// buttons re-fitted (menu_band_refit); any other window is redrawn by wnd_draw_menu_bar. A
// null hook leaves that case to wnd_draw_menu_bar too.
void menu_bar_refresh(QwHwnd window, Word object);
extern void (*menu_frame_rebuild)(Word child);
extern void (*menu_band_refit)(QwHwnd window, Word object);
const int32_t WPROP_TOOLCONTROL_BAND = 12;

// ---- Input ----

// The scroll position under the mouse cursor on a bar (SB_HORZ, SB_VERT, or SB_CTL: the
// window is a scroll bar control, vertical by its SBS_VERT style): the cursor's offset along the
// bar less one arrow, over the bar's length less three arrows, scaled to the bar's range and
// clamped to it. A window's own bars run along its client area.
int32_t scroll_pos_from_cursor(QwHwnd window, int32_t bar);
// A wheel word (key states low, delta high): handled (1) only without key states; each whole
// 120 of the accumulated delta scrolls the system's wheel lines up (positive) or down, then
// SB_ENDSCROLL. The remainder carries over to the next call.
int wheel_scroll(QwHwnd window, uint64_t wheel);
extern int32_t wheel_remainder;
int gui_shift_state();                       // 1 Shift, 2 Ctrl, 4 Alt, summed
int gui_shift_from_keyflags(uint32_t flags);  // MK_SHIFT 1, MK_CONTROL 2, Alt down now 4

// ---- Broadcast ----

struct WndBroadcast {
    uint32_t message;
    uint64_t wp;
    int64_t lp;
    int recursive;
};
// The enumeration callback: sends the record's message to a window of this program and, when
// recursive, to all its descendants. Always goes on.
bool wnd_broadcast(QwHwnd window, int64_t record);

// ---- Miscellany ----

// Appends ext when the name's last component (after '/', ':' or '\') has no '.' and the name's
// length plus 5 is below size. Answers 1.
int path_add_default_ext(char16_t *name, const char16_t *ext, size_t size);
QwGdiObj rgn_copy(QwGdiObj region);  // a new region equal to it; 0 for none
// A GDI object handed out in a message's answer (a control's colour brush) is kept until it
// can go: at most 20 wait, a 21st deletes the oldest at once; gdi_delete_pending deletes those
// waiting, newest first.
const int GDI_DELETE_LATER_MAX = 20;
void gdi_delete_later(QwGdiObj object);
void gdi_delete_pending();
int gdi_delete_later_count();
// Selects a brush into a DC with its origin at 0,0; answers the brush selected before.
QwGdiObj dc_select_brush(QwHdc dc, QwGdiObj brush);
// The common-controls version, read once at start-up.
extern int32_t comctl_major, comctl_minor;
void comctl_version();
// A height in device units as points (MM_TWIPS), the DC's mapping mode kept.
int32_t dc_points_from_pixels(int32_t height, QwHdc dc);
// The windows' texts separated by two CR LF pairs on the clipboard as CF_UNICODETEXT; 0 when
// the block cannot be allocated or the clipboard opened.
int clip_copy_window_texts(int count, ...);
