// The bar family over qwin's tool bar and rebar (host/controls/toolbar.h): the CoolBar and
// ToolControl window procedures and layout (coolbar.cpp), CoolBands (coolband.cpp), ToolButtons
// (toolbutton.cpp), menu bars shown as tool-bar buttons (tbmenubar.cpp).
//
// Every button of a ToolControl's tool bar has an object index as its command: a ToolButton's
// own, or the index of a child control whose room (a placeholder button: image 999, no text,
// no state, its width the child's) the bar keeps for it. A CoolBand's band id is its object
// index; a CoolBand has no window of its own, its record's window field holds the CoolBar's.
#pragma once

#include <cstdint>

#include "gui/guiobj.h"
#include "host/controls/toolbar.h"
#include "host/window/user.h"

struct QwNmhdr;

// Record flag bits of a ToolControl: ButtonsAcceptFocus, ShowCaptions; the style word's bit that
// keeps redrawing off.
const uint32_t TC_FLAG_ACCEPT_FOCUS = 0x200, TC_FLAG_SHOW_CAPTIONS = 0x400, TC_STYLE_NO_REDRAW = 0x2000;
// A child control's placeholder image.
const int32_t TC_PLACEHOLDER_IMAGE = 999;
// Private messages: a ToolButton's keyboard click (wParam its index), dock registration, the
// docking protocol's answers, a colour change of a CoolBar or CoolBand.
const uint32_t TC_MSG_KEY_CLICK = 2129, BAR_MSG_DOCK_REGISTER = 2243, BAR_MSG_LAYS_OUT = 2227,
               BAR_MSG_TAKE_BAR = 5172, BAR_MSG_DRAG_AT = 5170, BAR_MSG_WINDOW_RECT = 5174,
               BAR_MSG_CLEAR_DOCK = 5189, CB_MSG_COLOURS = 2166;

// ---- CoolBar and ToolControl (coolbar.cpp) ----

int64_t tc_wndproc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp);
int64_t cb_wndproc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp);
// Lays a tool bar out and sizes it to its visible buttons (its height, or its width when
// vertical), then places it among the aligned bars or refits its band.
void tb_fit_to_buttons(QwHwnd bar);
// 1 when the window is the child of a CoolBar's band, whose child sizes are refitted; 0 when
// not, or while a refit runs.
int cb_fit_band_to_child(QwHwnd w);
int32_t cb_band_index_of_child(QwHwnd w);
void bar_place_aligned(QwHwnd bar, QwRect rect);
void bar_relayout_siblings(QwHwnd bar);
// Whether objects of the class are bars aligned along their parent's edges (ToolBar, StatusBar,
// TabBar, CoolBar, ToolControl).
bool bar_is_aligned_class(int cls);
bool tc_is_tool_control_window(QwHwnd w);
int64_t tc_add_child_placeholder(QwHwnd bar, Word child, const QwRect &rect);
void tc_center_children(QwHwnd bar);
void tc_child_moved(QwHwnd child, const QwRect &rect);
void tc_renumber_child(Word new_index, Word old_index);
void tc_apply_image_lists(Word index);
void cb_apply_image_list(Word index);
void tc_set_show_captions(Word index, bool on);
int32_t gdi_text_width(QwHwnd w, const char16_t *text);
// The window's rectangle in its parent's client coordinates.
QwRect bar_rect_in_parent(QwHwnd w);
// WM_NOTIFY of a ToolControl (TBN_DROPDOWN) and of a CoolBar (RBN_ codes), by the form's table.
int tc_on_notify(Word index, QwNmhdr *hdr, int64_t *answer);
int cb_on_notify(Word index, QwNmhdr *hdr, int64_t *answer);

// ---- CoolBand (coolband.cpp) ----

int cband_insert(Word index, int32_t position);
int32_t cband_index_of(QwHwnd bar, Word index);
Word cband_object_at(QwHwnd bar, int32_t band);
void cband_set_colors(Word index);
void cband_set_image(Word index);
void cband_set_caption(Word index);
void cband_renumber(Word old_index, Word new_index);
bool cband_band_rect(Word index, QwRect *out);
int64_t cband_show(Word index, bool show);
int cband_move(Word index, int32_t position);
void cband_attach_child(Word band, QwHwnd child);
void cband_child_created(Word index);
void cband_sync_from_band(Word index);
int cband_reorder_children(Word bar);
// A child of a CoolBar being made again: a CoolBand's band inserted at the end; answers 1.
int coolbar_band_setup(QwHwnd bar, Word child);
// The size of the band records sent: 128 with version 6 of the common controls, else 112.
uint32_t cband_info_size();

// ---- ToolButton (toolbutton.cpp) ----

int gui_create_tool_button(Word index, int fresh);
void gui_destroy_tool_button(Word index);
int tb_rebuild_button(Word index, int refit);
void tb_set_image_index(Word index);
void tb_set_visible(Word index);
uint32_t tb_button_style(Word index);
int tb_is_checked(Word index);
int tb_set_checked(Word index, int on);
int tb_can_focus(Word index);
int tb_focus_button(Word index);
void tb_keyboard_click(QwHwnd bar, Word index);
int tb_drop_popup(QwHwnd bar, Word index);
Word gui_object_index_at_button(QwHwnd bar, int32_t position);
void tb_press_at(QwHwnd bar, int32_t position, bool down);
void tb_renumber(QwHwnd bar, Word old_index, Word new_index);
// The tool bar a ToolButton's button is on (its parent ToolControl's window), 0 when none.
QwHwnd tb_bar_of(Word index);
// Where a ToolButton's button is among the bar's buttons (TB_COMMANDTOINDEX), -1 when none.
int32_t tb_position(QwHwnd bar, Word index);

// ---- Menu bars on tool bars (tbmenubar.cpp) ----

// Private messages of a menu-bar tool bar: track the menu of the button at position wParam; a
// new font (lParam). The id of the tool bar a tool window makes for its menu.
const uint32_t MENUBAR_MSG_TRACK = 1224, MENUBAR_MSG_FONT = 2213;
const int32_t MENUBAR_TOOLBAR_ID = -2;
// (Re)builds the bar's buttons from the menu's items (one per item that is not a bitmap: its
// command, or 0x80000000 + item count + position for a submenu, enabled unless grayed, its
// submenu as data, its text in the bar's pool: "sep" for a separator, one blank for none) and
// subclasses the window given (once) so that the bar works as a menu bar. The bar; 0 for a null
// bar or menu.
QwHwnd menubar_fill_from_menu(QwMenu menu, QwHwnd bar, QwHwnd subclass);
// An item of the menu changed (its text, its grayed state): the button of that command follows.
// 1 when the bar has such a button.
int menubar_item_changed(QwHwnd bar, QwMenu menu, uint32_t command);
// A flat list tool bar with id -2 in parent (the one before destroyed), filled from the menu.
QwHwnd menubar_create_toolbar(QwMenu menu, QwHwnd parent);
int64_t menubar_wndproc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp);
// Drops the menu below the button at position, pressed, with the keyboard hook installed while
// it is tracked (unless one is); 1 when tracked, 0 for a null menu or a disabled button.
int menubar_track_popup(QwHwnd bar, int32_t position, QwMenu menu);
int64_t menubar_keyboard_hook(int32_t code, uint64_t wp, int64_t lp);
// The next position from from (-1: none) by step (+1 or -1), cycling, whose button is enabled,
// shown and has a submenu with items; -1 when none.
int32_t menubar_next_menu_button(QwHwnd bar, int32_t from, int32_t step);
// Closes the open menu, releases every button, clears the hot item and posts the track message.
void menubar_switch_to(QwHwnd bar, int32_t position);
// Shows or hides the mnemonic prefixes, unless the system always shows keyboard cues.
void menubar_show_prefixes(QwHwnd bar, bool show);
// The last enabled, shown button whose text has ch after an ampersand (compared upper-cased);
// -1 when none.
int32_t menubar_find_mnemonic(QwHwnd bar, char16_t ch);
// Alt with a letter opens that button's menu; Alt alone (ch 0) enters keyboard mode (the first
// menu button hot, the focus taken) or leaves it. 1 when a button was found or the mode ended.
int menubar_mnemonic(QwHwnd bar, char16_t ch);
// The walks of an object's tree, depth-first: the key offered to every ToolControl until one
// takes it (1); the prefixes shown or hidden on every ToolControl.
int menubar_mnemonic_step(Word index, char16_t ch);
void menubar_prefix_step(Word index, bool show);
