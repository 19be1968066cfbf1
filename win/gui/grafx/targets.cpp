// Drawing targets, pictures drawn into rectangles and picture fills (see targets.h).
//
// Plan: the DC of a target is chosen by its class first (a Bitmap, a Printer and a Metafile are
// no windows), then by its kind. The picture drawers of controls/pictures (picdraw, metafile)
// do the pixel work; this file only picks the picture's handle, the mode and the brush. The
// pattern brush and its palette are one module-wide selection, never nested.
#include "gui/grafx/targets.h"

#include "controls/pictures/dib.h"
#include "controls/pictures/metafile.h"
#include "controls/pictures/picdraw.h"
#include "controls/pictures/picobjects.h"
#include "gui/grafx/scale.h"
#include "gui/guiobj.h"
#include "gui/objlife.h"
#include "gui/printer.h"
#include "gui/props/scalarprops.h"
#include "gui/shadow.h"
#include "host/draw/bitmap.h"
#include "host/draw/gdi.h"
#include "host/draw/gdiobj.h"
#include "host/draw/palette.h"
#include "host/draw/region.h"
#include "host/window/clipboard.h"

namespace {

// The 1 by 1 bitmap a Bitmap's measuring DC holds, made on the first request.
QwGdiObj grafx_measure_bitmap = 0;

// What grafx_select_pattern selected and what it replaced.
struct GrafxPatternState {
    QwHdc dc;
    QwGdiObj brush, palette, old_palette, old_brush, old_pen;
    QwColor old_text, old_back;
};
GrafxPatternState grafx_pattern{};

const int GRAFX_PATTERN_SIDE = 8;
const uint32_t GRAFX_DIB_RGB_COLORS = 0;

int grafx_class_of(Word index) {
    uint8_t *r = index ? gui_object_find(index) : nullptr;
    return r ? r[GREC_CLASS] : -1;
}

}  // namespace

QwGdiObj grafx_measuring_bitmap() { return grafx_measure_bitmap; }

QwHdc gui_object_dc(Word index) {
    uint8_t *r = index ? gui_object_find(index) : nullptr;
    if (!r) return qw_get_dc(0);
    switch (r[GREC_CLASS]) {
    case GC_BITMAP: {
        QwHdc screen = qw_get_dc(0);
        QwHdc mem = qw_create_compatible_dc(screen);
        if (!grafx_measure_bitmap) grafx_measure_bitmap = qw_create_compatible_bitmap(screen, 1, 1);
        qw_release_dc(0, screen);
        if (mem && grafx_measure_bitmap) qw_select_object(mem, grafx_measure_bitmap);
        return mem;
    }
    case GC_PRINTER:
        if (QwHdc kept = (QwHdc)gui_rec_u64(r, GREC_OS_HANDLE)) return kept;
        return prn_object_dc(index, false);
    case GC_METAFILE: return metafile_begin(index);
    default: break;
    }
    if (r[GREC_KIND] == GK_GRAPHIC) return 0;
    if (r[GREC_KIND] != GK_ROOT && gui_kind_is_window(r[GREC_KIND]))
        if (uint64_t w = gui_rec_u64(r, GREC_HWND)) return qw_get_dc((QwHwnd)w);
    return qw_get_dc(0);
}

void gui_release_object_dc(Word index, QwHdc dc) {
    uint8_t *r = index ? gui_object_find(index) : nullptr;
    int cls = r ? r[GREC_CLASS] : -1;
    if (cls == GC_BITMAP || cls == GC_PRINTER || cls == GC_METAFILE || (r && r[GREC_KIND] == GK_GRAPHIC)) {
        if (cls == GC_BITMAP && dc) qw_delete_dc(dc);
        if (cls == GC_PRINTER && dc && dc != (QwHdc)gui_rec_u64(r, GREC_OS_HANDLE)) qw_delete_dc(dc);
        if (grafx_measure_bitmap) qw_delete_object(grafx_measure_bitmap);
        grafx_measure_bitmap = 0;
        return;
    }
    uint64_t w = r && r[GREC_KIND] != GK_ROOT && gui_kind_is_window(r[GREC_KIND]) ? gui_rec_u64(r, GREC_HWND) : 0;
    if (dc) qw_release_dc((QwHwnd)w, dc);
}

// The nearest ancestor of a Metafile that is no Metafile (the Root at the top); 0 for an object
// that is no Metafile.
static Word grafx_measuring_ancestor(Word index) {
    if (grafx_class_of(index) != GC_METAFILE) return 0;
    Word up = gui_parent_index(index);
    while (up && grafx_class_of(up) == GC_METAFILE) up = gui_parent_index(up);
    return up;
}

QwHdc grafx_resolve_dc(Word index, QwHdc dc) {
    if (grafx_class_of(index) != GC_METAFILE) return dc;
    return gui_object_dc(grafx_measuring_ancestor(index));
}

void grafx_resolve_release(Word index, QwHdc dc) {
    if (grafx_class_of(index) != GC_METAFILE) return;
    gui_release_object_dc(grafx_measuring_ancestor(index), dc);
}

bool grafx_draw_picture(QwHdc dc, const QwRect *rect, Word picture, uint32_t mode, QwGdiObj brush, bool to_printer) {
    int cls = grafx_class_of(picture);
    if (cls == GC_METAFILE) {
        QwGdiObj mf = (QwGdiObj)metafile_finish(picture);
        if (!mf) {
            if (brush && dc) qw_fill_rect(dc, rect, brush);
            return false;
        }
        if (mode & PIC_DRAW_NOTHING) return true;
        if (brush) qw_fill_rect(dc, rect, brush);
        gdi_play_metafile(dc, mf, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
        return true;
    }
    uint64_t image = cls == GC_BITMAP || cls == GC_ICON ? pic_image(picture) : 0;
    if (!image) {
        if (brush && dc) qw_fill_rect(dc, rect, brush);
        return false;
    }
    QwRect box = *rect;
    if (cls == GC_ICON) {
        pic_draw_icon(dc, &box, (QwGdiObj)image, mode, brush);
        return true;
    }
    uint32_t mask = 0;
    if (!gui_get_maskcol(picture, &mask)) mask = 0;
    int drawn = to_printer ? pic_draw_bitmap_print(dc, &box, (QwGlobal)image, mode, mask)
                           : pic_draw_bitmap(dc, &box, (QwGlobal)image, mode, brush, mask);
    if (!drawn && brush && !to_printer) qw_fill_rect(dc, rect, brush);
    return true;
}

void grafx_fill_region_picture(QwGdiObj region, FillItem fill) {
    QwHdc dc = grafx_state.dc;
    QwRect box;
    if (!dc || !region || !fill.is_picture || !qw_get_rgn_box(region, &box)) return;
    int32_t saved = qw_save_dc(dc);
    qw_select_clip_rgn(dc, region);
    grafx_draw_picture(dc, &box, (Word)fill.picture, PIC_TILE, 0, (grafx_state.flags & DRAW_TO_PRINTER) != 0);
    qw_restore_dc(dc, saved);
}

bool grafx_picture_needs_clip(FillItem fill) {
    if (!fill.is_picture) return false;
    if (grafx_class_of((Word)fill.picture) != GC_BITMAP) return true;
    int32_t w = 0, h = 0;
    uint64_t image = pic_image((Word)fill.picture);
    if (!image || !dib_size((QwGlobal)image, &w, &h) || w != GRAFX_PATTERN_SIDE || h != GRAFX_PATTERN_SIDE) return true;
    uint32_t mask = 0;
    return gui_get_maskcol((Word)fill.picture, &mask) && (mask & 0xFF) != 0;
}

QwGdiObj grafx_pattern_brush(QwHdc dc, QwGlobal bits, QwColor *first, QwColor *second, bool make) {
    GrafxPatternState &p = grafx_pattern;
    if (!make) {
        if (p.palette) {
            if (p.dc) qw_select_palette(p.dc, p.old_palette, false);
            qw_delete_object(p.palette);
        }
        if (p.brush) qw_delete_object(p.brush);
        p.palette = p.old_palette = p.brush = 0;
        return 0;
    }
    const uint8_t *d = bits ? static_cast<const uint8_t *>(qw_global_lock(bits)) : nullptr;
    if (!d) return 0;
    if (first && second) {
        uint32_t colours[256];
        int32_t n = dib_get_colors(bits, colours);
        // A table entry 0xRRGGBB as the COLORREF 0xBBGGRR.
        auto colour_ref = [](uint32_t rgb) { return (QwColor)((rgb & 0xFF) << 16 | (rgb & 0xFF00) | (rgb >> 16 & 0xFF)); };
        *first = n > 0 ? colour_ref(colours[0]) : 0;
        *second = n > 1 ? colour_ref(colours[1]) : 0;
    }
    QwHdc screen = dc ? 0 : qw_get_dc(0);
    p.palette = dib_palette(d, qw_global_size(bits));
    p.brush = qw_create_dib_pattern_brush_pt(d, GRAFX_DIB_RGB_COLORS);
    qw_global_unlock(bits);
    if (p.palette && dc) {
        p.old_palette = qw_select_palette(dc, p.palette, false);
        qw_realize_palette(dc);
    }
    if (screen) qw_release_dc(0, screen);
    return p.brush;
}

void grafx_select_pattern(bool make, Word picture) {
    GrafxPatternState &p = grafx_pattern;
    QwHdc dc = grafx_state.dc;
    if (!dc) return;
    if (!make) {
        if (p.dc != dc) return;
        qw_select_object(dc, p.old_brush);
        qw_select_object(dc, p.old_pen);
        qw_set_text_color(dc, p.old_text);
        qw_set_bk_color(dc, p.old_back);
        grafx_pattern_brush(dc, 0, nullptr, nullptr, false);
        p.dc = 0;
        return;
    }
    if (p.dc) return;  // not nested
    uint64_t image = grafx_class_of(picture) == GC_BITMAP ? pic_image(picture) : 0;
    QwColor first = 0, second = 0;
    p.dc = dc;
    QwGdiObj brush = grafx_pattern_brush(dc, (QwGlobal)image, &first, &second, true);
    p.old_text = qw_set_text_color(dc, first);
    p.old_back = qw_set_bk_color(dc, second);
    p.old_brush = qw_select_object(dc, brush ? brush : qw_get_stock_object(NULL_BRUSH));
    p.old_pen = qw_select_object(dc, qw_get_stock_object(NULL_PEN));
}

Word grafx_picture_object(Word index) {
    Word v = gui_held_value(index, GS_PICTURE);
    Word picture = ws_is_block(v) ? gui_value_to_object(index, v) : 0;
    int cls = grafx_class_of(picture);
    return cls == GC_BITMAP || cls == GC_ICON || cls == GC_METAFILE ? picture : 0;
}

QwGdiObj grafx_picture_bitmap(Word index) {
    Word picture = grafx_picture_object(index);
    uint64_t image = grafx_class_of(picture) == GC_BITMAP ? pic_image(picture) : 0;
    QwGdiObj bitmap = 0;
    if (!image || !dib_make_bitmap(0, (QwGlobal)image, &bitmap, nullptr, false)) return 0;
    return bitmap;
}

void grafx_fill_background(Word index, QwHdc dc, QwGdiObj brush, const QwRect *rect) {
    uint8_t *r = gui_object_find(index);
    if (!r) return;
    uint32_t mode = (gui_rec_u32(r, GREC_OPTIONS) & GUI_OPT_PICTURE_MODE) >> GUI_OPT_PICTURE_SHIFT;
    grafx_scale.parent_index = index;
    QwRect client{0, 0, 0, 0};
    if (uint64_t w = gui_kind_is_window(r[GREC_KIND]) ? gui_rec_u64(r, GREC_HWND) : 0) qw_get_client_rect((QwHwnd)w, &client);
    QwRect box = r[GREC_CLASS] == GC_STATUSFIELD || (mode != PIC_SCALE && rect) ? (rect ? *rect : client) : client;
    if (Word picture = grafx_picture_object(index)) {
        if (grafx_class_of(picture) == GC_ICON && (mode == PIC_NORMAL || mode == PIC_CENTRE)) box = client;
        // A picture at the corner or centred leaves part of the rectangle to the brush.
        if (dc && brush && (mode == PIC_NORMAL || mode == PIC_CENTRE)) qw_fill_rect(dc, &box, brush);
        if (dc) grafx_draw_picture(dc, &box, picture, mode | PIC_DRAW_FILL, brush, false);
    } else if (brush && dc) {
        qw_fill_rect(dc, &box, brush);
    }
    grafx_scale.parent_index = 0;
}
