// The keyboard interface of GUI forms: forms behave like dialog boxes. Tab and the arrow keys
// move the focus (radio buttons are clicked on the way in arrow order), Enter presses the
// form's default button and Escape its cancel button (WM_COMMAND IDOK / IDCANCEL to the form),
// Alt with a letter activates the control or tab whose caption marks it with "&" (message 2128
// to the nearest container, 2129 to the object found), Ctrl+Tab turns tabs, wizard pages and
// MDI children, the edit-like controls take the clipboard keys, Alt with other keys are the
// system keys, and WM_MENUCHAR executes the item of a popup menu whose caption marks the
// character. The GUI key handler asks gui_key_navigate before it sends a key to a control, and
// so does the site of a hosted control for a key the control passed back (ocx_form_keyboard).
//
// Routines: gui_key_navigate, gui_types_letters, char_upper, gui_mnemonic_matches, gui_find_mnemonic,
// gui_tab_mnemonic, gui_mnemonic_key, gui_default_button, gui_cancel_button, gui_copy_key,
// gui_cut_key, gui_paste_key, gui_delete_key, gui_system_key, gui_mdi_next, gui_form_next,
// gui_focus_next, dropdown_close, combo_fit_dropped_width, comboex_edit_rect, gui_menu_char.
#pragma once

#include <cstdint>

#include "host/window/user.h"
#include "memory/ws.h"

const uint32_t FORMKEY_MSG_MNEMONIC = 2128;  // to a container: Alt+letter (wParam the key, lParam the object)
const int32_t FORMKEY_SHIFT = 1, FORMKEY_CTRL = 2, FORMKEY_ALT = 4;
const int64_t FORMKEY_MNC_CLOSE = 0x10000, FORMKEY_MNC_EXECUTE = 0x20000;
const uint32_t FORMKEY_SC_KEYMENU = SC_KEYMENU, FORMKEY_SC_PREVWINDOW = 0xF050;

// The Grid's turn at a key of its input control (Tab, Enter, Space, arrows, Delete): 1 when it
// used the key; null until the Grid's keyboard navigation takes keys, so they stay the control's.
extern int (*gui_grid_key_hook)(Word grid, Word control, uint32_t vk, int32_t mods);

// A key-down (virtual key, modifier bits 1 Shift, 2 Ctrl, 4 Alt) of object i that no callback
// and no control consumed: 1 when the form's keyboard interface used it.
int gui_key_navigate(Word i, uint32_t vk, int32_t mods);
// Whether the object's class types letters itself (a letter without Alt is the control's).
bool gui_types_letters(Word i);
// The character upper-cased as mnemonics are compared.
char16_t char_upper(char16_t c);
// The object (or, for a ToolControl, its button) whose caption marks the upper-case character
// after its first "&", else 0.
Word gui_mnemonic_matches(Word i, char16_t upper);
// The focused object when it matches, else the first match after it in the form's order.
Word gui_find_mnemonic(Word form, char16_t c);
// The tab of the TabControl or TabBar the object lies in whose caption marks the character,
// chosen: 0 when one was, 1 otherwise.
int gui_tab_mnemonic(Word i, char16_t upper);
// The mnemonic of the container's objects activated (2129 to its window): 1 when used.
int gui_mnemonic_key(Word form, char16_t c, Word i);
// The object's Default (Cancel) Button, else its top form's; 0 when none.
Word gui_default_button(Word i);
Word gui_cancel_button(Word i);
// The clipboard keys of an edit-like control: copy answers whether it copied.
int gui_copy_key(Word i);
void gui_cut_key(Word i);
void gui_paste_key(Word i);
// Delete in an edit-like control: the selection, or the character after the caret, removed.
void gui_delete_key(Word i);
// Alt with a key that is no letter or digit: 1 when used.
int gui_system_key(Word i, int32_t mods, uint32_t vk);
// The next (previous) MDI child of an MDIClient activated.
void gui_mdi_next(Word i, int backward);
// The focus to the next (previous) top-level form that can take it; 1.
int gui_form_next(Word form, int backward);
// The focus to the next (previous) object in tab or arrow order; in arrow order a Radio Button
// reached is clicked. 1 when the focus moved.
int gui_focus_next(Word i, int backward, int tab_order);
// The list of a Combo or ComboEx closed when it is dropped down: 1 when it was.
int dropdown_close(Word i);
// Whichever list is dropped down closed: 1 when one was.
int dropdown_close();
// The dropped width of a Combo or ComboEx fitted to its client width (every child of another
// object fitted in turn), then 2232 posted to it; nothing while a fit runs or a list is dropped
// down. Answers 1.
int combo_fit_dropped_width(Word i, void *context);
// Where a ComboEx's edit field goes, in the edit's parent's client coordinates: within the
// ComboEx's window, right of the selected item's indent and of the image, clear of the drop-down
// button, 3 pixels in from top and bottom. false when it is no ComboEx or the edit has no parent.
bool comboex_edit_rect(Word i, QwHwnd edit, QwRect *out);
// WM_MENUCHAR: MNC_EXECUTE with the position of the popup's item that marks the character;
// MNC_CLOSE when a ToolControl's button took it or the object has an MDIClient; else 0.
int64_t gui_menu_char(Word i, char16_t c, uint32_t flags, QwMenu menu);
