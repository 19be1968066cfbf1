// Menus, menu bars and menu items: MenuBar objects are menu bars, Menu objects popup menus put
// into their MenuBar or Menu parent, MenuItem and Separator objects the items of their parent's
// menu, all kept in step with their objects.
//
// Positions: each Menu, MenuItem and Separator of one MenuBar or Menu has a position among its
// siblings, from 1 and without gaps, in the order of the parent's child list; -1 before it was
// first placed. Items of the Windows menu that no object owns are not counted: the bitmap items
// of a maximised MDI child's menu bar (its system menu at 0, its buttons at the end) and the
// window list of an MDI window menu (the trailing items with ids above 0x3FFF and the separator
// before them). Within one menu owner drawing is all or nothing: an item is owner-drawn when it
// has a font, a colour of its own or an EdgeStyle, and then so is every item of its menu.
//
// Routines: gui_create_menu_bar, gui_create_menu, gui_create_menu_item, gui_create_separator,
// menu_renumber, menu_target_position, menu_item_position, menu_sibling_at, menu_item_flags,
// menu_item_flags_in_menu, menu_modify_item, menu_item_changed, menu_tell_tool_control, menu_refresh_children,
// menu_refresh_next, menu_edge_style, menu_image_index, menu_set_item_bitmap,
// menu_draw_item_bitmap, menu_sort_children, menu_move, menu_item_move, menu_posn_given,
// menu_position_value, menuitem_set_radio, mdi_set_frame_menu, mdi_set_menu_message, mdi_update_menu,
// mdi_own_menu_shown, menu_rebuild_bar, menu_bar_show.
#pragma once

#include <cstdint>

#include "host/window/classes.h"
#include "host/window/user.h"
#include "memory/ws.h"

// A MenuItem's record bit that puts it at the right of its MenuBar.
const uint32_t GF_MENU_RIGHT = 0x400;
// Texts: a Menu's at most 127 characters, a MenuItem's 254, a modified item's 511.
const int MENU_TEXT_MENU = 127, MENU_TEXT_ITEM = 254, MENU_TEXT_MODIFIED = 511;
// The identifiers of an MDI window list's items are above this.
const int64_t MENU_WINDOW_LIST_ID = 0x3FFF;
// The system error of two menu children with one position.
const int MENU_SYS_ERROR_POSITIONS = 128;

// The creators (rows 6 to 9 of the class table): 1 on success, else 0. A MenuBar becomes the
// menu bar of its form's window when that has none; a Menu of a MenuBar or Menu is inserted into
// it, one of anything else only gets its popup menu; items go into their parent's menu at their
// position (with refresh, an owner-drawn item makes its siblings owner-drawn too).
// fresh (refresh) is 0 when an object is made again: it keeps its position and its siblings theirs.
int gui_create_menu_bar(Word index, int fresh);
int gui_create_menu(Word index, int fresh);
int gui_create_menu_item(Word index, int refresh);
int gui_create_separator(Word index, int fresh);

// The menu siblings of index make room at position from (delta 1: those at or above it move up)
// or close the gap it leaves (delta -1: those above it move down).
void menu_renumber(Word index, int32_t from, int32_t delta);
// The 1-based position an object goes to: its stored one, first for 0 or 1, last (before the
// items no object owns) when not given or past the end.
int32_t menu_target_position(const uint8_t *record);
// The 0-based position of an object's item in its parent's menu (0 for other classes).
int32_t menu_item_position(const uint8_t *record);
// The menu sibling whose position is the object's plus delta; 0 for none.
Word menu_sibling_at(Word index, int32_t delta);
// The menu flags of an object, with MF_BYPOSITION; and the same with MF_OWNERDRAW when any
// object of its menu is owner-drawn.
uint32_t menu_item_flags(Word index);
uint32_t menu_item_flags_in_menu(Word index);
// ModifyMenuW of the object's item with the flags (MF_BYPOSITION added), its text of at most units
// characters (or its index as data when owner-drawn) and its identifier. False when it has no
// item.
bool menu_modify_item(Word index, uint32_t flags, int units = MENU_TEXT_MODIFIED);
// After a property of a menu object changed: its item modified, its menu bar drawn again.
void menu_item_changed(Word index);
// A ToolControl that shows the item's menu as its buttons refreshes the item's button (its
// text and grayed state).
void menu_tell_tool_control(Word index);
// WM_DRAWITEM of an item's callback bitmap: the image of its ImageIndex from its parent's
// ImageListObj (entry 3 disabled, 2 selected, else 1) at the rectangle's top left.
void menu_draw_item_bitmap(const QwDrawItem *d);
// Where a Menu keeps its ImageListObj (held slot).
const int MENU_IMAGELIST_SLOT = 61;
// Every menu child of a MenuBar or Menu modified with its flags (owner drawing all or none).
void menu_refresh_children(Word menu);
// The Menu or MenuItem after the object modified with its flags (a bar break follows a Vert
// Separator).
void menu_refresh_next(Word index);
// A menu object's own EdgeStyle as its item draws it (Default and Recess draw none): its menu
// bar's or menu's None does not take it away.
int menu_edge_style(Word index);
// A Menu's or MenuItem's ImageIndex (from 0; negative for none), 0 for other classes.
int32_t menu_image_index(Word index);
// The callback bitmap for an item with an image (none without), outside menu bars.
void menu_set_item_bitmap(Word index);
// A MenuBar's or Menu's children in ascending position; system error 128 for two menu children
// with one position.
void menu_sort_children(Word menu);
// Posn changed: the Menu, MenuItem or Separator moved to the new position (32765: not given; its
// own position: nothing), its siblings renumbered and its item inserted again.
void menu_move(Word index, int32_t position);
void menu_item_move(Word index, int32_t position);
// The Posn of a menu object in a MenuBar or Menu given to ⎕WS (the first number; 32765 when not
// given): its place among its siblings.
void menu_posn_given(Word index, float position);
// ⎕WG Posn of a menu object in a MenuBar or Menu: its position; 0 for others.
Word menu_position_value(Word index);
// Checking a Radio MenuItem: the run of Radio MenuItems around it (ended by a Menu, a Separator,
// any other item and the menu's ends) is unchecked and it is checked, with the radio mark.
void menuitem_set_radio(Word index, int checked);
// The frame menu of an MDI frame: the MenuBar's menu, and its first child Menu as the window
// menu (the MDI window list goes there), given to the MDI client (sent: the change is made at once;
// posted: a loop of its own runs until the client has taken it). The menu bars waiting for
// destruction go afterwards.
void mdi_set_frame_menu(Word client, Word menubar, bool send);
// The MDI client's message 2185: WM_MDISETMENU to itself, the frame's menu bar drawn when the menu
// has items, a posted change's wait ended; 0.
const uint32_t MDI_MSG_SET_MENU = 2185;
int64_t mdi_set_menu_message(QwHwnd client, uint64_t menu, int64_t window_menu);
// An MDI child activated with a MenuBar of its own sets that as the frame menu; otherwise (one
// without, or one losing the activation) the other child's MenuBar, else the frame's own.
void mdi_update_menu(Word child, bool activated, Word other);
// For an object with an MDIClient: 0 when the active MDI child has a MenuBar of its own, 1 when
// it has none, dflt without an active child; 0 without an MDIClient.
int mdi_own_menu_shown(Word index, int dflt);
// gui_menu_rebuild: a MenuBar's menu made again from its objects and set on the window.
void menu_rebuild_bar(uint64_t window, Word menubar);
// Visible of a MenuBar: its form's window shows it (1) or has no menu bar (0).
void menu_bar_show(Word menubar, bool shown);
