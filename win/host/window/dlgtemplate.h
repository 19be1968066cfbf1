// In-memory dialog templates: the reader of the classic template (a header, then the items,
// each on a 4-byte boundary) and of the extended one (version 1, signature 0xFFFF), and the
// making of a dialog's controls from the items read. Classes given as ordinals are the system
// classes 0x80 "Button" to 0x85 "ComboBox"; a title given as an ordinal is read as empty.
// Positions and sizes are dialog units: a horizontal unit is QW_DLG_UNIT_X / 4 pixels, a
// vertical one QW_DLG_UNIT_Y / 8.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/window/user.h"

constexpr uint32_t DS_SETFONT = 0x40;
constexpr int32_t QW_DLG_UNIT_X = 6, QW_DLG_UNIT_Y = 13;

struct QwDlgItem {
    uint32_t style, ex_style;
    int32_t x, y, cx, cy;
    uint32_t id;
    std::u16string cls, text;
};
struct QwDlgTemplate {
    uint32_t style, ex_style;
    int32_t x, y, cx, cy;
    std::u16string cls, title;
    std::vector<QwDlgItem> items;
};

// Reads a template; false for a null pointer or a count of items the reader refuses.
bool qw_dlg_template_read(const void *p, QwDlgTemplate *out);
// A rectangle of dialog units in pixels.
QwRect qw_dlg_units_to_pixels(int32_t x, int32_t y, int32_t cx, int32_t cy);
// Makes the template's controls as children of dlg with their classes, ids, styles
// and texts; false when one could not be made (those made stay).
bool qw_dlg_template_create_items(QwHwnd dlg, const QwDlgTemplate &t);
