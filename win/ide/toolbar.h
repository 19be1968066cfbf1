// The tool bar of edit and trace forms: its buttons from one table (IdeToolButtonTable), chosen
// for the window's kind and object, with the search box over nine blank buttons; its commands;
// the search box's keys and frame; and the sizing-border hit test of popup forms.
//
// Routines: IdeToolButtonTable, ide_toolbar_create, toolbar_fill, toolbar_command,
// toolbar_key_for_button, toolbar_tooltip, toolbar_sync_search_options, toolbar_search_state,
// search_combo_key, frame_hit_test, ide_toolbar_install, ide_toolbar_remove.
#pragma once

#include <cstdint>

#include "host/window/user.h"

struct IdeToolButton {
    int64_t id;
    uint8_t style;  // 0 button, 1 separator, 2 check button
    const char16_t *tooltip;
    bool (*shown)(uint64_t window);
    int32_t image;  // in the trace strip; -1 none
    int32_t code;   // the keyboard command, 0 none
};
const int IDE_TOOL_BUTTONS = 36;
extern const IdeToolButton IdeToolButtonTable[IDE_TOOL_BUTTONS];

const int32_t IDE_TOOLBAR_ID = 5, IDE_SEARCH_COMBO_ID = 312, IDE_THREAD_COMBO_ID = 310;
// The search flags of the window table the buttons set.
const int32_t IDE_SEARCH_CASE = 1, IDE_SEARCH_WORD = 2, IDE_SEARCH_REGEX = 4, IDE_SEARCH_HIDDEN = 128;

// The tool bar (id 5) of the form for its text window, filled; 0 when tool bars are off for edit
// and trace forms (ToolBarsOnEdit) or it could not be made.
QwHwnd ide_toolbar_create(QwHwnd form, uint64_t window);
// Deletes the buttons and adds those whose row holds for the window, with the combos; answers
// the tool bar's height plus 6.
int32_t toolbar_fill(QwHwnd form, uint64_t window);
// A command of the tool bar (control id, notification); 1 when handled.
int toolbar_command(uint64_t window, int32_t id, int32_t notification);
// The keyboard command of the first row with the id; 0 when none.
int32_t toolbar_key_for_button(int64_t id);
// The tooltip of a button for the window: the first row with its id whose predicate holds.
const char16_t *toolbar_tooltip(uint64_t window, int64_t id);
// The check buttons 323, 324, 325 and 319 from the search flags, 317 from the line numbers.
void toolbar_sync_search_options(uint64_t window, QwHwnd bar);
// The search box's state (matches found; -1 nothing searched): 0 draws its red frame.
void toolbar_search_state(QwHwnd form, int32_t count);
// WM_KEYDOWN in the search box's edit: the key bound to EP closes the form; Enter runs NX
// (Shift: PV) on the form's text window. True when the key was taken.
bool search_combo_key(QwHwnd form, uint64_t window, uint32_t vk, bool shift);
// The sizing hit-test code (HTLEFT…) of a screen point on a popup window's frame; 0 elsewhere.
int32_t frame_hit_test(QwHwnd popup, int64_t point);
// The editor's search-box hooks point here; removed, they are as they were.
void ide_toolbar_install();
void ide_toolbar_remove();
