// In-memory dialog templates: the reader of the classic template (a header, then the items,
// each on a 4-byte boundary) and of the extended one (version 1, signature 0xFFFF), and the
// making of a dialog's controls from the items read. Classes given as ordinals are the system
// classes 0x80 "Button" to 0x85 "ComboBox"; a title given as an ordinal is read as empty.
// Positions and sizes are dialog units: a horizontal unit is a quarter of the average
// character width of the default GUI font, a vertical one an eighth of its height (7 and 16
// pixels with the test font).
//
// Holds: the reader of the classic and extended forms (qw_dlg_template_read, with the font), the
// writer of the classic form (qw_dlg_template_build), dialog units in pixels from the default GUI
// font (qw_dlg_base_units: 7 × 16 with the test font), the items made as controls
// (qw_dlg_template_create_items).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/window/user.h"

constexpr uint32_t DS_SETFONT = 0x40;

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
    uint16_t point_size = 0;  // the font (DS_SETFONT)
    std::u16string face;
};

// Reads a template; false for a null pointer or a count of items the reader refuses.
bool qw_dlg_template_read(const void *p, QwDlgTemplate *out);
// The classic template of t (its menu none; its font when DS_SETFONT), on 16-bit words.
std::vector<uint16_t> qw_dlg_template_build(const QwDlgTemplate &t);
// A rectangle of dialog units in pixels.
QwRect qw_dlg_units_to_pixels(int32_t x, int32_t y, int32_t cx, int32_t cy);
// The base units: the default GUI font's average character width and height.
QwPoint qw_dlg_base_units();
// Makes the template's controls as children of dlg with their classes, ids, styles
// and texts; false when one could not be made (those made stay).
bool qw_dlg_template_create_items(QwHwnd dlg, const QwDlgTemplate &t);
