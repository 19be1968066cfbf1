// The keyboard-shortcut page of the configuration dialog: the configurable commands of the
// keyboard table listed with their keys (item 500: code, description, shortcut), the selected
// command (501), the hot-key control in which the user presses a new key (502), the commands
// that already have that key (503) and whether to ask before a key is replaced (504). Keys
// changed here go straight into the table's configured keys; the dialog's confirmation stores
// them with kbd_save_bindings.
//
// Routines: config_use_hotkey_control (an item replaced by the hot-key control), kbd_dlg_init,
// kbd_dlg_fill_list, kbd_dlg_current_row, kbd_dlg_select_row, kbd_dlg_apply_key,
// kbd_dlg_show_conflicts, the page's and the list's subclass procedures.
#pragma once

#include <cstdint>

#include "host/window/user.h"
#include "session/keytable.h"

constexpr int32_t KBD_DLG_LIST = 500, KBD_DLG_COMMAND = 501, KBD_DLG_HOTKEY = 502,
                  KBD_DLG_CONFLICTS = 503, KBD_DLG_CONFIRM = 504;
// The settings name under which the list's columns are kept.
inline constexpr char16_t KBD_DLG_COLUMNS_NAME[] = u"KeyboardShortcuts";

// Replaces the dialog's item by the hot-key control (its rectangle, item number and font);
// answers the control, 0 when the dialog has no such item.
QwHwnd config_use_hotkey_control(QwHwnd dialog, int32_t item);

// The page was made: the hot-key control put in, the list filled, the page and the list
// subclassed, the check box set from KeyboardShortcuts\ConfirmOverwrite (checked when unset).
void kbd_dlg_init(QwHwnd page);
// The three columns (their saved order and widths restored) and a row a listed command.
void kbd_dlg_fill_list(QwHwnd page);
// The table row named by item 501 (its text up to the first ':'), or null.
KeyCommand *kbd_dlg_current_row(QwHwnd page);
// Loads the list item's command into items 501 and 502.
void kbd_dlg_select_row(QwHwnd page, int32_t item);
// Stores the hot-key control's key as the current command's key, asking first when item 504
// is checked and the key is new; false when the user said No (nothing changed).
bool kbd_dlg_apply_key(QwHwnd page);
// Item 503: "<nothing>", or the last other command in table order with the control's key,
// followed by " (and others)" when there were more.
void kbd_dlg_show_conflicts(QwHwnd page);
