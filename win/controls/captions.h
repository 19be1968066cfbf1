// Captions and texts of windows, buttons, labels, group boxes, edits, combos, property pages,
// menus, tool buttons, tabs, bands and status fields: the read cells (operation 0, the value
// left in GuiValueReg) and push cells (operation 1, the held Caption or Text given to the
// window) of the textproc handler table for every class whose text is one value.
//
// A push answers 0 only when the window refused the text (an edit reporting EN_ERRSPACE, a tab
// control refusing its item): textproc_set_text then holds and pushes the old text again and
// raises LIMIT ERROR. Texts longer than a cell's buffer are cut at its capacity: 511 units for
// window texts read back, 1023 for buttons, labels and menus, 511 for menu items, 255 for the
// group box's measuring.
#pragma once

#include <cstdint>

#include "host/draw/gdi.h"
#include "host/window/user.h"
#include "memory/ws.h"

const int CAPTION_READ_UNITS = 511;   // a window text read back
const int CAPTION_PUSH_UNITS = 1023;  // a button's, label's or menu's text given to it
const int CAPTION_ITEM_UNITS = 511;   // a menu item's

// The window of an object's record, or 0 (a TabBtn's window field holds its tab's region).
QwHwnd textproc_object_window(const uint8_t *record);

// ---- Read cells (operation 0) ----

// GetWindowTextW, at most 511 units, as a 16-bit vector (Root, Form, Session, SubForm,
// PropertySheet, Group; a Combo). Nothing without a window.
int textproc_get_window_text(Word index);
int textproc_get_button_caption(Word index);
// The held Caption itself, or the shared empty vector (ToolButton, CoolBand, TabButton, Label).
int textproc_get_stored_caption(Word index);
// ComboEx Drop: the selected item's text (empty with none); ComboEx Simple: its edit field in
// shape 3; every other Combo and ComboEx: its window text.
int textproc_get_combo_text(Word index);
// Edit, ButtonEdit, Spinner: the whole text in shape 3 (one character a scalar), or for Style
// Multi as the Text was last given: a nested vector of lines, or a matrix.
int textproc_get_edit_text(Word index);
// RichEdit: its text as an Edit's (the plain text while the rich-edit reader is not built).
int textproc_get_richedit_text(Word index);
// PropertyPage: the text of its tab (TCM_GETITEMW at its rank among the sheet's pages); 0 and
// nothing when the tab control refuses.
int textproc_get_page_caption(Word index);
// Menu: GetMenuStringW from the parent menu by position; empty unless the parent is a menu bar
// or a menu. MenuItem: by command id (the object index). At most 1023 units; nothing when the
// parent has no menu.
int textproc_get_menu_caption(Word index);
int textproc_get_menuitem_caption(Word index);
// SessionStatus: the Status window's pane as a nested vector of lines (empty: an empty list of
// texts). Nothing without the window.
int textproc_get_session_status_text(Word index);

// ---- Push cells (operation 1) ----

// SetWindowTextW of the held text (a ComboEx of Style Simple: into its inner combo); fails only
// when the window reported EN_ERRSPACE meanwhile. The changed mark is cleared.
int textproc_set_window_text(Word index);
// At most 1023 units; BS_MULTILINE set when the caption holds a line feed, cleared otherwise
// (the style written only when it changes). Always succeeds.
int textproc_set_button_caption(Word index);
// The window text follows the caption only in high-accessibility mode (the label paints its
// own caption); the label is redrawn with its background erased.
int textproc_set_label_caption(Word index);
// Blanks covering the old caption first (a group box leaves the end of a longer old caption
// standing), then the new caption.
int textproc_set_group_caption(Word index);
// Edit, ButtonEdit, Spinner and RichEdit: textproc_push_edit_text.
int textproc_set_edit_text(Word index);
int textproc_set_richedit_text(Word index);
// PropertyPage: the caption becomes its tab's text (TCM_SETITEMW); 0 when the tab refuses it.
int textproc_set_page_caption(Word index);
// Menu and MenuItem: the item modified in the parent menu at its position (ModifyMenuW), owner
// drawn when it or a sibling is; a visible parent marked for a menu-bar redraw.
int textproc_set_menu_caption(Word index);
int textproc_set_menuitem_caption(Word index);
// ToolButton: its button rebuilt with the caption (shown when the bar shows captions), the bar
// refitted.
// TabButton: its tab's text (TCM_SETITEMW). CoolBand: its band's text (RB_SETBANDINFOW).
// They answer 1: a bar or tab without the item keeps the held caption.
int textproc_set_toolbutton_caption(Word index);
int textproc_set_tabbutton_caption(Word index);
int textproc_set_band_caption(Word index);
// A Label paints its held Caption itself (WM_PAINT of its window): word-broken from the top
// left, centred or at the right by its style, greyed while disabled.
void textproc_paint_label(QwHwnd h, Word index);
// StatusField, TabBtn: painted by the program, so their rectangle is invalidated with erase.
int textproc_repaint_caption(Word index);

// ---- Shared routines ----

// The whole text of an edit window into GuiValueReg in shape mode (0 nested lines, 1 vector, 2
// matrix, 3 vector with one character a scalar), surrogate pairs joined; rich reads the rich
// edit's plain text.
void textproc_read_edit_text(QwHwnd window, int rich, int mode);
// The held Text to an edit: a Single edit through textproc_set_window_text (success whatever
// happened); any other through SetWindowTextW under the text-refused flag. The changed mark is
// cleared, and the pending change when it names the object.
int textproc_push_edit_text(Word index, int rich);
// The width an owner-drawn menu's accelerator column needs: the largest w/2 + w + width of the
// text after the first TAB of a MenuItem child's caption (w the width of the menu-arrow bitmap
// OBM_MNARROW), less 1; -1 when no item has such a text.
int32_t menu_accel_text_width(QwHdc dc, Word index);
