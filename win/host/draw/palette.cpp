// qwin's logical palettes (see palette.h): qw_create_palette, qw_get_palette_entries,
// qw_set_palette_entries, qw_resize_palette, qw_select_palette, qw_realize_palette.
#include "host/draw/palette.h"

#include <cstring>

bool qwt_palette_device;

namespace {

GdiObject *palette_record(QwGdiObj h) {
    GdiObject *o = gdi_objects.get(h);
    return o && o->kind == GDI_PALETTE ? o : nullptr;
}

}  // namespace

QwGdiObj qw_create_palette(uint16_t version, uint16_t count, const QwPaletteEntry *entries) {
    if (version != 0x300 || count > 256 || (count && !entries)) return 0;
    QwGdiObj h;
    GdiObject *o = gdi_new_object(GDI_PALETTE, &h);
    if (!o) return 0;
    o->palette.resize(count);
    if (count) memcpy(o->palette.data(), entries, (size_t)count * 4);
    return h;
}

uint32_t qw_get_palette_entries(QwGdiObj palette, uint32_t start, uint32_t count, QwPaletteEntry *entries) {
    GdiObject *o = palette_record(palette);
    if (!o) return 0;
    uint32_t n = (uint32_t)o->palette.size();
    if (!entries) return n;
    if (start >= n) return 0;
    if (count > n - start) count = n - start;
    memcpy(entries, &o->palette[start], (size_t)count * 4);
    return count;
}

uint32_t qw_set_palette_entries(QwGdiObj palette, uint32_t start, uint32_t count, const QwPaletteEntry *entries) {
    GdiObject *o = palette_record(palette);
    if (!o || !entries || start >= o->palette.size()) return 0;
    if (count > o->palette.size() - start) count = (uint32_t)o->palette.size() - start;
    memcpy(&o->palette[start], entries, (size_t)count * 4);
    return count;
}

bool qw_resize_palette(QwGdiObj palette, uint32_t count) {
    GdiObject *o = palette_record(palette);
    if (!o || count == 0 || count > 256) return false;
    o->palette.resize(count, 0);
    return true;
}

QwGdiObj qw_select_palette(QwHdc dc, QwGdiObj palette, bool) {
    GdiDc *d = gdi_dcs.get(dc);
    if (!d || (palette && !palette_record(palette))) return 0;
    QwGdiObj old = d->state.palette;
    d->state.palette = palette;
    return old;
}

uint32_t qw_realize_palette(QwHdc dc) {
    GdiDc *d = gdi_dcs.get(dc);
    GdiObject *o = d ? palette_record(d->state.palette) : nullptr;
    return o ? (uint32_t)o->palette.size() : 0;
}
