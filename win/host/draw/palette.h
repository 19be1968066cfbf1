// qwin's logical palettes: objects of the drawing objects' table holding their entries. The
// screen is true colour, so a palette only keeps colours: selecting and realising one changes
// no pixel (realising answers the entries it has), and DCs map nothing through it.
#pragma once

#include <cstdint>

#include "host/draw/gdi.h"

struct QwPaletteEntry {
    uint8_t peRed, peGreen, peBlue, peFlags;
};
// A palette of version 0x300 with count entries (at most 256); 0 for another version or count.
QwGdiObj qw_create_palette(uint16_t version, uint16_t count, const QwPaletteEntry *entries);
// The entries from start: copied out (or, with entries null, the count answered); set; the
// palette made count entries long (new ones black). 0 or false for anything that is no palette.
uint32_t qw_get_palette_entries(QwGdiObj palette, uint32_t start, uint32_t count, QwPaletteEntry *entries);
uint32_t qw_set_palette_entries(QwGdiObj palette, uint32_t start, uint32_t count, const QwPaletteEntry *entries);
bool qw_resize_palette(QwGdiObj palette, uint32_t count);
// A 256-colour palette device instead of the true-colour screen: qw_get_device_caps answers
// RC_PALETTE in RASTERCAPS, 256 for SIZEPALETTE, 20 for NUMCOLORS and 8 for BITSPIXEL. Tests
// switch it on; qwt_reset switches it off. Pixels stay true colour.
extern bool qwt_palette_device;

// The DC's palette (0 puts none back): answers the one it replaces (0 when none was selected,
// for a stale DC or a handle that is no palette); realising answers the entries of the
// selected one.
QwGdiObj qw_select_palette(QwHdc dc, QwGdiObj palette, bool background);
uint32_t qw_realize_palette(QwHdc dc);
