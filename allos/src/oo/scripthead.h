// The editor's script services of the object layer: the two lines that start a new script, and
// the labels of the editor's fix menu items, which say whether each fixes the whole script or
// only its functions.
#pragma once

#include <cstdint>

#include "host/window/user.h"
#include "memory/ws.h"

// Editor fix menu items.
enum ScriptFixItem : uint32_t {
    FIX_ITEM_FIX = 16387, FIX_ITEM_FIX_SCRIPT = 16535, FIX_ITEM_EXIT_FIX = 16394, FIX_ITEM_EXIT_FIX_SCRIPT = 16534,
};
// Editor object kinds of a namespace, class or interface script.
const int32_t SCRIPT_OBJECT_KINDS = 0x700;

// ":Class <name>" and ":EndClass" for kind 512, ":Interface …" for 1024, else ":Namespace …":
// a nested vector of two char32 lines (count 1).
Word *script_head_text(Word *symbol, int32_t kind);
// The label of a fix item for an object of the kind (a script when it has a bit of 0x700) under
// the window's fix-whole-script preference; null for another item.
const char16_t *script_fix_item_label(uint32_t item, int32_t object_kind, bool whole_script);
// Each of the four fix items the menu holds takes its label.
void script_fix_menu_labels(QwMenu menu, int32_t object_kind, bool whole_script);
