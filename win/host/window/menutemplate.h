// Menu templates: a menu and its popups as one block of bytes (LoadMenuIndirectW's standard
// layout), so that menus can be kept as resources. The block is a header of two 16-bit words
// (version 0, then the bytes between the header and the first item), then the items in order,
// each a 16-bit flags word (MF_GRAYED, MF_CHECKED, MF_POPUP; MF_END on the last item of its
// level), a 16-bit command id unless MF_POPUP, and its text in UTF-16 ending in a 0 unit; a
// popup's items follow it. An item with flags 0, id 0 and no text is a separator. All words are
// little-endian.
//
// Routines: qw_load_menu_indirect, qw_menu_template.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "host/window/user.h"

constexpr uint16_t MF_END = 0x80;

// One item for qw_menu_template: depth 0 for the menu's own items, 1 for a popup's, and so on;
// an item of depth d + 1 belongs to the popup before it of depth d.
struct QwMenuTemplateItem {
    int depth;
    uint16_t flags;  // MF_POPUP, MF_GRAYED, MF_CHECKED (MF_END is worked out)
    uint16_t id;
    const char16_t *text;  // null or empty with flags 0 and id 0: a separator
};

// The menu the template describes (the caller destroys it); 0 when the block ends before an item
// or a level does, or the version is not 0 (nothing is left made).
QwMenu qw_load_menu_indirect(const uint8_t *bytes, size_t size);
// The template of count items; empty when their depths do not nest.
std::string qw_menu_template(const QwMenuTemplateItem *items, size_t count);
