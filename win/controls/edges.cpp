// Classic 3-D drawing (see edges.h): the shared pens, brushes and bitmap slots
// (gdi_create_pens, gdi_delete_pens, gdi_pens, gdi_load_bitmaps, gdi_reload_dib_bitmaps,
// gdi_reload_dib_slot, gdi_slot_bitmap, gdi_load_combo_arrow), text (gdi_gray_string,
// gdi_layout_caption_rect, gdi_draw_caption, gdi_draw_caption_focus), buttons
// (gdi_draw_check_glyph, gdi_draw_check_button, gdi_draw_button_face), edges and frames
// (gdi_draw_edge, gdi_draw_edge_nobrush, gdi_draw_frame_gap, gui_draw_child_edge,
// gui_clear_child_edge, gdi_draw_3d_line, gdi_draw_tab_shape, gdi_draw_button_strip,
// gdi_frame_size, gdi_client_frame_region, gdi_draw_3d_frame, combo_frame_region,
// gdi_draw_size_grip), gui_select_object_font and gdi_empty.
//
// Every line is a polyline of the pen in force (one display record each), so a line from a to b
// sets a and leaves b out; the edges below are laid out by that rule. Widths of the styles come
// from the one table of border widths (EdgeWidthTable, repaint.h).
#include "controls/edges.h"

#include <algorithm>
#include <string>
#include <vector>

#include "controls/fonts.h"
#include "controls/pictures/dib.h"
#include "controls/pictures/resources.h"
#include "controls/statusbar.h"
#include "gui/create/create.h"
#include "gui/create/ctlservices.h"
#include "gui/guiobj.h"
#include "gui/props/colours.h"
#include "gui/props/coords.h"
#include "gui/windows/repaint.h"
#include "host/controls/ctlface.h"
#include "host/draw/blit.h"
#include "host/draw/dc.h"
#include "host/draw/font.h"
#include "host/draw/gdiobj.h"
#include "host/draw/region.h"
#include "host/draw/shapes.h"
#include "host/draw/syscolor.h"
#include "host/draw/sysbitmaps.h"
#include "host/draw/text.h"
#include "host/window/classes.h"
#include "host/window/clipboard.h"

// ---- Resources ----

namespace {

GdiSharedPens gdi_shared;
const int32_t GDI_WHITE = -1;  // the white pen is RGB white, not a system colour
const struct {
    QwGdiObj GdiSharedPens::*field;
    int32_t colour;
    bool pen;
} GdiPenTable[] = {
    {&GdiSharedPens::highlight, COLOR_BTNHIGHLIGHT, true},
    {&GdiSharedPens::shadow, COLOR_BTNSHADOW, true},
    {&GdiSharedPens::frame, COLOR_WINDOWFRAME, true},
    {&GdiSharedPens::face, COLOR_BTNFACE, true},
    {&GdiSharedPens::white, GDI_WHITE, true},
    {&GdiSharedPens::text, COLOR_BTNTEXT, true},
    {&GdiSharedPens::face_brush, COLOR_BTNFACE, false},
    {&GdiSharedPens::highlight_brush, COLOR_BTNHIGHLIGHT, false},
    {&GdiSharedPens::selection_brush, COLOR_HIGHLIGHT, false},
};

bool gdi_bitmaps_loaded;

QwGdiObj gdi_keep(QwGdiObj h) {
    if (h) qw_mark_process_object(h);
    return h;
}

void gdi_slot_free(int slot) {
    if (BitmapSlots[slot].bitmap) qw_delete_object(BitmapSlots[slot].bitmap);
    BitmapSlots[slot].bitmap = 0;
}

// A slot's picture by its kind: the program's own (no resource library here), or the system's.
QwGdiObj gdi_slot_picture(int slot) {
    const BitmapSlot &s = BitmapSlots[slot];
    switch (s.kind) {
    case 1: case 3: return qw_load_bitmap(QW_MODULE_PROGRAM, s.resource);
    case 2: return qw_load_bitmap(QW_MODULE_SYSTEM, s.resource);
    default: return 0;
    }
}

// Whether the slots hold what gdi_load_bitmaps made (qwin's reset frees every bitmap).
bool gdi_bitmaps_alive() {
    QwGdiObj glyphs = BitmapSlots[GDI_SLOT_CHECKBOXES].bitmap;
    QwBitmap bm;
    return gdi_bitmaps_loaded && (!glyphs || qw_get_object(glyphs, sizeof bm, &bm));
}

}  // namespace

bool gdi_empty(const QwRect *r) { return !r || r->right < r->left || r->bottom < r->top; }

BitmapSlot BitmapSlots[GDI_BITMAP_SLOTS] = {
    {0, 1, 3},    {0, 2, 3},    {0, 3, 3},    {0, 4, 3},    {0, 5, 3},    {0, 6, 3},    {0, 7, 3},
    {0, 8, 3},    {0, 1009, 1}, {0, 1010, 1}, {0, 1014, 1}, {0, 1013, 1}, {0, 1008, 1}, {0, 1011, 1},
    {0, 1015, 1}, {0, 1012, 1}, {0, 1001, 1}, {0, 1002, 1}, {0, 1006, 1}, {0, 1005, 1}, {0, 1000, 1},
    {0, 1003, 1}, {0, 1007, 1}, {0, 1004, 1}, {0, OBM_CHECKBOXES, 2}, {0, 1016, 3},
};
GdiComboArrow gdi_combo_arrow;

void gdi_create_pens() {
    gdi_delete_pens();
    for (const auto &row : GdiPenTable) {
        QwColor c = row.colour == GDI_WHITE ? QW_RGB(255, 255, 255) : qw_get_sys_color(row.colour);
        gdi_shared.*row.field = gdi_keep(row.pen ? qw_create_pen(PS_SOLID, 1, c) : qw_create_solid_brush(c));
    }
}

void gdi_delete_pens() {
    for (const auto &row : GdiPenTable) {
        if (gdi_shared.*row.field) qw_delete_object(gdi_shared.*row.field);
        gdi_shared.*row.field = 0;
    }
}

const GdiSharedPens &gdi_pens() {
    if (!gdi_shared.highlight || qw_object_color(gdi_shared.highlight) == CLR_INVALID) gdi_create_pens();
    return gdi_shared;
}

QwGdiObj gdi_slot_bitmap(int slot) {
    if (slot < 0 || slot >= GDI_BITMAP_SLOTS) return 0;
    if (!gdi_bitmaps_alive()) gdi_load_bitmaps();
    return BitmapSlots[slot].bitmap;
}

void gdi_load_bitmaps() {
    for (int i = 0; i < GDI_BITMAP_SLOTS; i++) {
        gdi_slot_free(i);
        BitmapSlots[i].bitmap = gdi_keep(gdi_slot_picture(i));
    }
    gdi_bitmaps_loaded = true;
    gdi_reload_dib_bitmaps();
    gdi_load_combo_arrow();
}

void gdi_reload_dib_bitmaps() {
    // The program's pictures are drawn in the system colours in force when they are made, which
    // is what mapping their fixed colours to the current ones gives.
    for (int i = GDI_SLOT_STRIPS; i < GDI_SLOT_STRIPS_END; i++) {
        gdi_slot_free(i);
        BitmapSlots[i].bitmap = gdi_keep(gdi_slot_picture(i));
    }
    gdi_slot_free(GDI_SLOT_CHECKBOXES);
    QwGdiObj glyphs = gdi_keep(qw_load_bitmap(QW_MODULE_SYSTEM, OBM_CHECKBOXES));
    BitmapSlots[GDI_SLOT_CHECKBOXES].bitmap = glyphs;
    QwBitmap bm;
    QwHdc mem = glyphs && qw_get_object(glyphs, sizeof bm, &bm) ? qw_create_compatible_dc(0) : 0;
    if (!mem) return;
    // The white around the glyphs becomes the face colour.
    QwGdiObj old_bitmap = qw_select_object(mem, glyphs), old_brush = qw_select_object(mem, gdi_pens().face_brush);
    const QwColor white = QW_RGB(255, 255, 255);
    qw_ext_flood_fill(mem, 0, 16, white, FLOODFILLSURFACE);
    qw_ext_flood_fill(mem, bm.bmWidth - 1, 16, white, FLOODFILLSURFACE);
    qw_select_object(mem, old_brush);
    qw_select_object(mem, old_bitmap);
    qw_delete_dc(mem);
}

void gdi_reload_dib_slot(int slot, const char16_t *name) {
    if (slot < 0 || slot >= GDI_BITMAP_SLOTS || !name) return;
    gdi_slot_free(slot);
    QwGdiObj bitmap = 0;
    for (int module : {RES_PROGRAM, RES_LIBRARY}) {
        if (QwGlobal dib = res_load_image(module, name, 1, false)) {
            bitmap = dib_colour_bitmap(dib);
            qw_global_free(dib);
            break;
        }
    }
    if (!bitmap && name[0] == u'#') {
        uint32_t id = 0;
        for (const char16_t *p = name + 1; *p >= u'0' && *p <= u'9'; p++) id = id * 10 + (uint32_t)(*p - u'0');
        bitmap = qw_load_bitmap(QW_MODULE_PROGRAM, id);
    }
    BitmapSlots[slot].bitmap = gdi_keep(bitmap);
}

void gdi_load_combo_arrow() {
    if (gdi_combo_arrow.bitmap) qw_delete_object(gdi_combo_arrow.bitmap);
    gdi_combo_arrow = GdiComboArrow{};
    gdi_combo_arrow.bitmap = gdi_keep(qw_load_bitmap(QW_MODULE_SYSTEM, OBM_COMBO));
    if (gdi_combo_arrow.bitmap) qw_get_object(gdi_combo_arrow.bitmap, sizeof(QwBitmap), &gdi_combo_arrow.size);
}

// ---- Drawing helpers ----

namespace {

// A pen or brush selected for the length of a block; the DC's own put back.
struct GdiSelect {
    QwHdc dc;
    QwGdiObj old;
    GdiSelect(QwHdc d, QwGdiObj h) : dc(d), old(qw_select_object(d, h)) {}
    ~GdiSelect() {
        if (old) qw_select_object(dc, old);
    }
};

void gdi_line(QwHdc dc, std::initializer_list<QwPoint> pts) {
    std::vector<QwPoint> v(pts);
    qw_polyline(dc, v.data(), (int32_t)v.size());
}

QwRect gdi_step(QwRect r, int d) { return QwRect{r.left + d, r.top + d, r.right - d, r.bottom - d}; }

bool gdi_has_area(const QwRect &r) { return r.right > r.left && r.bottom > r.top; }

// Blits w by h of a bitmap from (sx, sy) to (x, y).
void gdi_blit_bitmap(QwHdc dc, QwGdiObj bitmap, int32_t x, int32_t y, int32_t w, int32_t h, int32_t sx, int32_t sy) {
    if (!bitmap || w <= 0 || h <= 0) return;
    QwHdc mem = qw_create_compatible_dc(dc);
    if (!mem) return;
    QwGdiObj old = qw_select_object(mem, bitmap);
    qw_bit_blt(dc, x, y, w, h, mem, sx, sy, SRCCOPY);
    qw_select_object(mem, old);
    qw_delete_dc(mem);
}

int32_t gdi_text_length(const char16_t *text) { return text ? (int32_t)std::char_traits<char16_t>::length(text) : 0; }

// The text as DrawTextW shows it: "&&" one "&", a lone "&" taking no room.
std::u16string gdi_shown_text(const char16_t *text) {
    std::u16string out;
    for (const char16_t *p = text; p && *p; p++) {
        if (*p == u'&') {
            if (!p[1]) break;
            p++;
        }
        out.push_back(*p);
    }
    return out;
}

}  // namespace

// ---- Text ----

namespace {

struct GdiGrayText {
    const char16_t *text;
    int32_t count;
    QwRect box;
    uint32_t format;
};

bool gdi_gray_output(QwHdc dc, int64_t data, int32_t) {
    const GdiGrayText *g = reinterpret_cast<const GdiGrayText *>(data);
    QwRect r = g->box;
    qw_draw_text(dc, g->text, g->count, &r, g->format);
    return true;
}

}  // namespace

void gdi_gray_string(QwHdc dc, const char16_t *text, int32_t count, const QwRect *rect, uint32_t format) {
    if (!dc || !text || gdi_empty(rect)) return;
    GdiGrayText g{text, count, QwRect{0, 0, rect->right - rect->left, rect->bottom - rect->top}, format};
    QwGdiObj brush = qw_create_solid_brush(qw_get_text_color(dc));
    qw_gray_string(dc, brush, gdi_gray_output, (int64_t)(intptr_t)&g, count, rect->left, rect->top, rect->right,
                   rect->bottom);
    qw_delete_object(brush);
}

void gdi_layout_caption_rect(QwHdc dc, const char16_t *text, QwRect *rect, int alignment) {
    if (!rect) return;
    QwSize size{0, 0};
    std::u16string shown = gdi_shown_text(text);
    bool has_text = gdi_text_length(text) > 0;
    if (has_text) qw_get_text_extent_point32(dc, shown.data(), (int32_t)shown.size(), &size);
    if (alignment == 2) rect->left += 1;
    else if (alignment == 5 || alignment == 6)
        rect->left = has_text ? (rect->left + rect->right - size.cx - 18) / 2 : (rect->left + rect->right - 13) / 2;
    else rect->left += 18;
    rect->right = rect->left + size.cx;
    rect->top = (rect->top + rect->bottom - size.cy) / 2;
    rect->bottom = rect->top + size.cy;
}

void gdi_draw_caption(QwHdc dc, const char16_t *text, const QwRect *rect, int alignment, bool enabled) {
    if (!dc || !gdi_text_length(text) || gdi_empty(rect)) return;
    QwRect laid = *rect;
    gdi_layout_caption_rect(dc, text, &laid, alignment);
    QwRect span{laid.left, rect->top, laid.right, rect->bottom};
    ctlface_text(dc, text, span, DT_SINGLELINE | DT_VCENTER | DT_NOCLIP, enabled);
    if (!enabled) qw_set_text_color(dc, qw_get_sys_color(COLOR_GRAYTEXT));
}

void gdi_draw_caption_focus(QwHdc dc, const char16_t *text, const QwRect *rect, int alignment, bool focus) {
    if (!dc || gdi_empty(rect)) return;
    QwRect r = *rect;
    gdi_layout_caption_rect(dc, text, &r, alignment);
    r = QwRect{std::max(std::max(r.left - 1, rect->left), 0), std::max(r.top - 1, rect->top),
               std::min(r.right + 1, rect->right), std::min(r.bottom + 1, rect->bottom)};
    {
        GdiSelect pen(dc, gdi_pens().face), brush(dc, qw_get_stock_object(NULL_BRUSH));
        qw_rectangle(dc, r.left, r.top, r.right, r.bottom);
    }
    if (focus) qw_draw_focus_rect(dc, &r);
}

// ---- Buttons ----

int32_t gdi_draw_check_glyph(QwHdc dc, const QwRect *rect, int row, int alignment, int checked, bool read_only,
                             bool pushed, bool disabled, const char16_t *text) {
    QwGdiObj glyphs = gdi_slot_bitmap(GDI_SLOT_CHECKBOXES);
    QwBitmap bm;
    if (!dc || gdi_empty(rect) || !glyphs || !qw_get_object(glyphs, sizeof bm, &bm)) return 0;
    int32_t w = bm.bmWidth / 4, h = bm.bmHeight / 3;
    int column = (checked ? 1 : 0) + (read_only || pushed || disabled ? 2 : 0);
    int32_t x = rect->left;
    if (alignment == 2) {
        x = rect->right - w - 1;
    } else if (alignment == 5 || alignment == 6) {
        QwRect laid = *rect;
        gdi_layout_caption_rect(dc, text, &laid, alignment);
        x = laid.left;
    }
    gdi_blit_bitmap(dc, glyphs, x, (rect->top + rect->bottom - h) / 2, w, h, column * w, row * h);
    return w;
}

void gdi_draw_check_button(QwHdc dc, QwHwnd window, uint32_t action, uint32_t state, QwGdiObj brush) {
    if (!dc || !window) return;
    Word index = gui_window_object(window);
    uint8_t *r = index ? gui_object_find(index) : nullptr;
    uint32_t style = (uint32_t)qw_get_window_long(window, GWL_STYLE);
    uint32_t type = style & BS_TYPEMASK;
    int alignment = r ? r[GREC_ALIGN] : style & BS_LEFTTEXT ? 2 : 3;
    int row = r ? r[GREC_STYLE] == GUI_STYLE_RADIO : type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
    bool read_only = r && (gui_rec_u32(r, GREC_OPTIONS) & 1);
    int checked = qw_send(window, BM_GETCHECK, 0, 0) ? 1 : 0;
    char16_t text[1024] = {0};
    qw_get_window_text(window, text, 1024);
    QwRect rc;
    qw_get_client_rect(window, &rc);
    if (r && gui_object_class(gui_parent_index(index)) == GC_GRID) rc = QwRect{rc.left + 4, rc.top, rc.right - 4, rc.bottom};
    if (!brush) brush = gdi_pens().face_brush;
    qw_set_bk_color(dc, qw_object_color(brush));
    // The caption in the object's font; a window without an object in its own.
    QwGdiObj own = index ? 0 : (QwGdiObj)qw_send(window, WM_GETFONT, 0, 0);
    QwGdiObj old_font = own ? qw_select_object(dc, own) : gui_select_object_font(dc, index);
    bool disabled = state & ODS_DISABLED;
    if (action & ODA_DRAWENTIRE) {
        qw_fill_rect(dc, &rc, brush);
        gdi_draw_caption(dc, text, &rc, alignment, !disabled);
        gdi_draw_check_glyph(dc, &rc, row, alignment, checked, read_only, state & ODS_SELECTED, disabled, text);
        if (text[0]) gdi_draw_caption_focus(dc, text, &rc, alignment, state & ODS_FOCUS);
    } else if (action & ODA_SELECT) {
        gdi_draw_check_glyph(dc, &rc, row, alignment, checked, read_only, state & ODS_SELECTED, disabled, text);
    } else if (action & ODA_FOCUS) {
        if (text[0]) gdi_draw_caption_focus(dc, text, &rc, alignment, state & ODS_FOCUS);
    }
    if (old_font) qw_select_object(dc, old_font);
}

void gdi_draw_button_face(QwHdc dc, const QwRect *rect, int row, int checked, bool enabled, bool read_only,
                          const char16_t *text, int alignment, int edge_style, const GdiButtonImage *image) {
    if (!dc || gdi_empty(rect)) return;
    QwRect r = *rect;
    bool pictured = image && image->list;
    if (edge_style) {
        const GdiSharedPens &p = gdi_pens();
        qw_fill_rect(dc, &r, pictured && checked ? p.highlight_brush : p.face_brush);
        gdi_draw_edge_nobrush(dc, &r, edge_style, 1, 0);
        int32_t w = gui_edge_border_width(edge_style);
        r.top += w;
        r.bottom -= w;
    }
    if (pictured) {
        // The image stands where the glyph would.
        int32_t iw = 0, ih = 0;
        qw_image_list_get_icon_size(image->list, &iw, &ih);
        int32_t x = alignment == 2 ? r.right - iw - 1 : r.left;
        qw_image_list_draw(image->list, image->index, dc, x, (r.top + r.bottom - ih) / 2, 0);
        gdi_draw_caption(dc, text, &r, alignment, enabled);
        return;
    }
    r.left += 4;
    r.right -= 4;
    gdi_draw_caption(dc, text, &r, alignment, enabled);
    gdi_draw_check_glyph(dc, &r, row, alignment, checked, read_only, false, !enabled, text);
}

// ---- Edges and frames ----

void gdi_draw_frame_gap(QwHdc dc, const QwRect *rect, int32_t gap_start, int32_t gap_end, uint32_t caption) {
    if (!dc || gdi_empty(rect)) return;
    int32_t width = (int32_t)(caption & 0xFFFF), height = (int32_t)(caption >> 16);
    if (gap_start == gap_end) {
        gap_start = rect->left + 10;
        gap_end = gap_start + width;
    }
    int32_t top = rect->top + height / 2;
    bool gap = gap_end > gap_start;
    int32_t from = gap ? gap_start - 2 : std::min(gap_start, rect->right);
    int32_t to = gap ? std::min(rect->right, gap_end + 2) : from;
    gdi_line(dc, {{from, top}, {rect->left, top}, {rect->left, rect->bottom}, {rect->right, rect->bottom},
                  {rect->right, top}, {to, top}});
}

namespace {

// Groove and Ridge: doubled etched outlines.
void gdi_edge_etched(QwHdc dc, QwRect r, int style, int width, int direction, uint32_t caption) {
    const GdiSharedPens &p = gdi_pens();
    width = std::max(width, 2);
    int32_t gap_start = 0, gap_end = 0;
    if (caption) {
        gap_start = r.left + 10;
        gap_end = gap_start + (int32_t)(caption & 0xFFFF);
    }
    if (direction == 1) {
        r.right -= width;
        r.bottom -= width;
    } else {
        r.left -= width;
        r.top -= width;
    }
    QwGdiObj pens[2] = {style == EDGE_GROOVE ? p.shadow : p.highlight, style == EDGE_GROOVE ? p.highlight : p.shadow};
    for (QwGdiObj pen : pens) {
        GdiSelect use(dc, pen);
        for (int i = 0; i < width / 2; i++) {
            gdi_draw_frame_gap(dc, &r, gap_start, gap_end, caption);
            r = QwRect{r.left + 1, r.top + 1, r.right + 1, r.bottom + 1};
        }
    }
}

// Plinth, Recess and Shadow: a raised or sunken edge, width passes of each corner.
void gdi_edge_raised(QwHdc dc, const QwRect &given, int style, int width, int direction, uint32_t caption) {
    const GdiSharedPens &p = gdi_pens();
    int32_t caption_width = (int32_t)(caption & 0xFFFF), half = (int32_t)(caption >> 16) / 2;
    QwGdiObj top_left = style == EDGE_PLINTH ? p.highlight : p.shadow;
    QwGdiObj bottom_right = style == EDGE_PLINTH ? p.shadow : p.highlight;
    int32_t gap_from = given.left + 10;
    int32_t gap_to = std::max(std::min(given.left + 10 + caption_width, given.right), gap_from);
    QwRect r = given;
    if (direction == -1) {
        r.left--;
        r.top--;
        r.right++;
    } else {
        r.right--;
        r.bottom--;
    }
    {
        GdiSelect use(dc, top_left);
        for (int k = 0; k < width && gdi_has_area(r); k++, r = gdi_step(r, direction)) {
            int32_t top = r.top + half;
            if (!caption) {
                gdi_line(dc, {{r.left, r.bottom}, {r.left, r.top}, {r.right, r.top}});
                continue;
            }
            gdi_line(dc, {{r.left, r.bottom}, {r.left, top}, {gap_from, top}});
            if (gap_to < r.right) gdi_line(dc, {{gap_to, top}, {r.right, top}});
        }
    }
    QwRect s = given;
    if (direction == 1) {
        s.right--;
        s.bottom--;
    }
    s.top = s.top - 1 + half;
    GdiSelect use(dc, bottom_right);
    for (int k = 0; k < width && gdi_has_area(s); k++, s = gdi_step(s, direction))
        gdi_line(dc, {{s.left, s.bottom}, {s.right, s.bottom}, {s.right, s.top}});
}

}  // namespace

void gdi_draw_edge(QwHdc dc, const QwRect *rect, int style, int width, int direction, uint32_t caption) {
    if (!dc || gdi_empty(rect) || width <= 0) return;
    direction = direction < 0 ? -1 : 1;
    switch (style) {
    case EDGE_GROOVE: case EDGE_RIDGE: gdi_edge_etched(dc, *rect, style, width, direction, caption); break;
    case EDGE_PLINTH: case EDGE_RECESS: case EDGE_SHADOW:
        gdi_edge_raised(dc, *rect, style, width, direction, caption);
        break;
    case EDGE_CLIENT: {
        // A Recess round the outer of the two rectangles, the frame-pen and face-pen ring round
        // the inner: outward the Recess one step out, inward the ring one step in.
        QwRect stepped = gdi_step(*rect, direction);
        QwRect recess = direction < 0 ? stepped : *rect;
        gdi_draw_edge(dc, &recess, EDGE_RECESS, 1, direction, 0);
        int32_t left = stepped.left, top = stepped.top, bottom = stepped.bottom - 1, right = stepped.right - 1;
        const GdiSharedPens &p = gdi_pens();
        GdiSelect frame(dc, p.frame);
        gdi_line(dc, {{left, bottom}, {left, top}, {right, top}});
        qw_select_object(dc, p.face);
        gdi_line(dc, {{right, top}, {right, bottom}, {left, bottom}});
        break;
    }
    default: break;  // None, Default and Dialog draw nothing
    }
}

void gdi_draw_edge_nobrush(QwHdc dc, const QwRect *rect, int style, int direction, uint32_t caption) {
    if (!dc) return;
    GdiSelect brush(dc, qw_get_stock_object(NULL_BRUSH));
    gdi_draw_edge(dc, rect, style, gui_edge_border_width(style), direction, caption);
}

void gui_draw_child_edge(QwHwnd parent, QwHwnd child, int style) {
    if (!parent || !child) return;
    QwHwnd root = (QwHwnd)gui_object_hwnd(GUI_ROOT);
    QwRect r = gui_window_rect_in(parent == root ? 0 : parent, child);
    QwHdc dc = qw_get_dc_ex(parent, 0, DCX_CLIPSIBLINGS | DCX_CLIPCHILDREN | DCX_CACHE);
    if (!dc) return;
    if (style == EDGE_PLINTH || style == EDGE_RECESS) {
        const GdiSharedPens &p = gdi_pens();
        r.left--;
        r.top--;
        GdiSelect first(dc, style == EDGE_PLINTH ? p.highlight : p.shadow);
        gdi_line(dc, {{r.left, r.bottom}, {r.left, r.top}, {r.right, r.top}});
        qw_select_object(dc, style == EDGE_PLINTH ? p.shadow : p.highlight);
        gdi_line(dc, {{r.left, r.bottom}, {r.right, r.bottom}, {r.right, r.top - 1}});
    } else {
        gdi_draw_edge_nobrush(dc, &r, style, -1, 0);
    }
    qw_release_dc(parent, dc);
}

void gui_clear_child_edge(Word index) {
    uint8_t *r = gui_object_find(index);
    QwHwnd w = r && gui_kind_is_window(r[GREC_KIND]) ? (QwHwnd)gui_rec_u64(r, GREC_HWND) : 0;
    if (!w || !(qw_get_window_long(w, GWL_STYLE) & WS_CHILD)) return;
    QwHwnd parent = qw_get_parent(w);
    if (!parent) return;
    // A window other than a Group shows Recess through its own style; Default draws nothing.
    int32_t grow = gui_edge_border_width(gui_edge_style(index));
    if (!gui_edge_style(index)) return;
    QwHwnd root = (QwHwnd)gui_object_hwnd(GUI_ROOT);
    QwRect box = gui_window_rect_in(parent == root ? 0 : parent, w);
    box = QwRect{box.left - grow, box.top - grow, box.right + grow, box.bottom + grow};
    gui_paint_cache_mark(parent);
    qw_invalidate_rect(parent, &box, true);
}

void gdi_draw_3d_line(QwHdc dc, QwPoint from, QwPoint to) {
    if (!dc) return;
    const GdiSharedPens &p = gdi_pens();
    GdiSelect shadow(dc, p.shadow);
    gdi_line(dc, {from, to});
    int32_t dx = from.y == to.y ? 0 : 1, dy = from.y == to.y ? 1 : 0;
    qw_select_object(dc, p.highlight);
    gdi_line(dc, {{from.x + dx, from.y + dy}, {to.x + dx, to.y + dy}});
}

namespace {

// The two runs of a tab's outline by side: first point and count of each.
const struct {
    uint8_t first, count, second, second_count;
} TabRunTable[6] = {{0, 4, 3, 3}, {0, 3, 2, 4}, {0, 2, 1, 5}, {0, 4, 3, 3}, {0, 4, 3, 3}, {0, 6, 0, 0}};

}  // namespace

void gdi_draw_tab_shape(QwHdc dc, int32_t left, int32_t top, int32_t right, int32_t bottom, int look, bool selected,
                        QwGdiObj brush, int side) {
    if (!dc || side < 0 || side > 5) return;
    const GdiSharedPens &p = gdi_pens();
    QwPoint pts[6];
    tab_outline(pts, left, top, right, bottom, 0, side);
    if (look == 0 || look == 6) {
        QwGdiObj callers = qw_get_current_object(dc, OBJ_PEN);
        {
            GdiSelect fill(dc, brush), frame(dc, p.frame);
            qw_polygon(dc, pts, 6);
        }
        GdiSelect again(dc, callers);
        qw_polyline(dc, pts, 6);
        return;
    }
    if (look != 1 && look != 2) return;
    GdiSelect frame(dc, p.frame), fill(dc, brush);
    if (selected) {
        qw_polyline(dc, pts, 6);
        tab_outline(pts, left + 1, top + 1, right - 1, bottom - 1, 0, side);
    }
    qw_polygon(dc, pts, 6);
    const auto &runs = TabRunTable[side];
    qw_select_object(dc, look == 1 ? p.highlight : p.shadow);
    qw_polyline(dc, pts + runs.first, runs.count);
    if (runs.second_count) {
        qw_select_object(dc, look == 1 ? p.shadow : p.highlight);
        qw_polyline(dc, pts + runs.second, runs.second_count);
    }
}

void gdi_draw_button_strip(QwHdc dc, const QwRect *rect, bool horizontal, int set, int edge_style) {
    if (!dc || gdi_empty(rect)) return;
    const GdiSharedPens &p = gdi_pens();
    gdi_draw_edge_nobrush(dc, rect, edge_style, -1, 0);
    int32_t length = horizontal ? rect->right - rect->left : rect->bottom - rect->top;
    int32_t cell = (length + 3) / 4 - 1;
    int first = (horizontal ? GDI_SLOT_STRIPS : GDI_SLOT_STRIPS + 8) + (set ? 4 : 0);
    for (int i = 0; i < 4; i++) {
        QwRect c = horizontal ? QwRect{rect->left + i * cell, rect->top, rect->left + (i + 1) * cell, rect->bottom}
                              : QwRect{rect->left, rect->top + i * cell, rect->right, rect->top + (i + 1) * cell};
        int32_t r = c.right - 1, b = c.bottom - 1;
        gdi_line(dc, {{c.left, c.top}, {r, c.top}, {r, b}, {c.left, b}, {c.left, c.top}});
        {
            GdiSelect lit(dc, p.highlight);
            gdi_line(dc, {{c.left + 1, b - 1}, {c.left + 1, c.top + 1}, {r - 1, c.top + 1}});
            qw_select_object(dc, p.shadow);
            gdi_line(dc, {{c.left + 1, b - 1}, {r - 1, b - 1}, {r - 1, c.top}});
        }
        // The cell's picture centred, cut to the cell when it is larger.
        QwGdiObj bitmap = gdi_slot_bitmap(first + i);
        QwBitmap bm;
        if (!bitmap || !qw_get_object(bitmap, sizeof bm, &bm)) continue;
        int32_t cw = c.right - c.left, ch = c.bottom - c.top;
        int32_t w = std::min(bm.bmWidth, cw), h = std::min(bm.bmHeight, ch);
        gdi_blit_bitmap(dc, bitmap, c.left + (cw - w) / 2, c.top + (ch - h) / 2, w, h, (bm.bmWidth - w) / 2,
                        (bm.bmHeight - h) / 2);
    }
}

int32_t gdi_frame_size(uint32_t style, uint32_t ex_style) {
    if (style & WS_THICKFRAME) return qw_get_system_metrics(SM_CXFRAME) + 65536 * qw_get_system_metrics(SM_CYFRAME);
    if (ex_style & WS_EX_DLGMODALFRAME)
        return qw_get_system_metrics(SM_CXDLGFRAME) + 1 + 65536 * (qw_get_system_metrics(SM_CYDLGFRAME) + 1);
    return 0;
}

QwGdiObj gdi_client_frame_region(QwHwnd window) {
    QwRect r;
    if (!qw_get_window_rect(window, &r)) return 0;
    int32_t size = gdi_frame_size((uint32_t)qw_get_window_long(window, GWL_STYLE),
                                  (uint32_t)qw_get_window_long(window, GWL_EXSTYLE));
    int32_t x = size & 0xFFFF, y = size >> 16;
    return qw_create_rect_rgn(r.left + x, r.top + y, r.right - x, r.bottom - y);
}

void gdi_draw_3d_frame(QwHwnd window) {
    if (!window || qw_is_iconic(window)) return;
    uint32_t style = (uint32_t)qw_get_window_long(window, GWL_STYLE);
    uint32_t ex_style = (uint32_t)qw_get_window_long(window, GWL_EXSTYLE);
    int32_t size = gdi_frame_size(style, ex_style), f = size & 0xFFFF;
    if (!f || f != size >> 16) return;
    QwRect wr;
    qw_get_window_rect(window, &wr);
    QwHdc dc = qw_get_window_dc(window);
    if (!dc) return;
    const GdiSharedPens &p = gdi_pens();
    QwRect r{0, 0, wr.right - wr.left, wr.bottom - wr.top};
    {
        GdiSelect pen(dc, p.shadow), brush(dc, qw_get_stock_object(NULL_BRUSH));
        if (style & WS_BORDER) {
            gdi_line(dc, {{r.left, r.bottom - 1}, {r.left, r.top}, {r.right, r.top}});
            qw_select_object(dc, p.frame);
            gdi_line(dc, {{r.left, r.bottom - 1}, {r.right - 1, r.bottom - 1}, {r.right - 1, r.top - 1}});
            r = gdi_step(r, 1);
        }
        // The band in the face colour, as wide as the frame.
        QwGdiObj band = qw_create_pen(PS_INSIDEFRAME, f, qw_get_sys_color(COLOR_BTNFACE));
        qw_select_object(dc, band);
        qw_rectangle(dc, r.left, r.top, r.right, r.bottom);
        // Raised: lit top and left, shadowed bottom and right.
        qw_select_object(dc, p.highlight);
        gdi_line(dc, {{r.left, r.bottom - 1}, {r.left, r.top}, {r.right, r.top}});
        qw_select_object(dc, p.shadow);
        gdi_line(dc, {{r.left, r.bottom - 1}, {r.right - 1, r.bottom - 1}, {r.right - 1, r.top - 1}});
        QwGdiObj line = qw_create_pen(PS_SOLID, 0, qw_get_sys_color(COLOR_WINDOWFRAME));
        qw_select_object(dc, line);
        if (style & WS_VSCROLL) gdi_line(dc, {{r.right - f, r.top + f}, {r.right - f, r.bottom - f}});
        if (style & WS_HSCROLL) gdi_line(dc, {{r.left + f, r.bottom - f}, {r.right - f, r.bottom - f}});
        qw_select_object(dc, p.shadow);
        qw_delete_object(band);
        qw_delete_object(line);
    }
    if ((style & WS_CAPTION) == WS_CAPTION && !qw_get_menu(window)) {
        int32_t left = r.left + f + (ex_style & WS_EX_DLGMODALFRAME ? 1 : 0), top = r.top + f;
        QwRect bar{left, top, r.right - f, top + qw_get_system_metrics(SM_CYCAPTION) - 2};
        gdi_draw_edge_nobrush(dc, &bar, EDGE_RECESS, -1, 0);
    }
    qw_release_dc(window, dc);
}

QwGdiObj combo_frame_region(QwHwnd window) {
    uint32_t type = (uint32_t)qw_get_window_long(window, GWL_STYLE) & CBS_TYPEMASK;
    QwHwnd parent = qw_get_parent(window);
    if (!window || type == CBS_DROPDOWNLIST) return 0;
    QwRect c = gui_window_rect_in(parent, window);
    QwHwnd edit = combo_edit_control(window), list = combo_list_control(window);
    if (type == CBS_SIMPLE) {
        int32_t bottom = list ? gui_window_rect_in(parent, list).bottom : c.bottom;
        return qw_create_rect_rgn(c.left, c.top, c.right, bottom);
    }
    QwGdiObj region = qw_create_rect_rgn(c.left, c.top, c.right, c.bottom);
    for (QwHwnd part : {edit, list}) {
        if (!part) continue;
        QwRect pr = gui_window_rect_in(parent, part);
        QwGdiObj cut = qw_create_rect_rgn(pr.left, pr.top, pr.right, pr.bottom);
        qw_combine_rgn(region, region, cut, RGN_DIFF);
        qw_delete_object(cut);
    }
    return region;
}

namespace {

// The grip's diagonals by distance from the corner: 0 highlight, 1 shadow, 2 background.
const uint8_t GripLineTable[13][2] = {{12, 0}, {11, 1}, {10, 1}, {9, 2}, {8, 0}, {7, 1}, {6, 1},
                                      {5, 2},  {4, 0},  {3, 1},  {2, 1}, {1, 2}, {0, 2}};

// The background of an object's grip: its BCol, the face colour by default, black for none.
QwColor gdi_grip_background(Word index) {
    uint8_t *r = gui_object_find(index);
    const uint8_t *spec = r ? gui_color_spec_of(r, 0) : nullptr;
    QwColor c = 0;
    int mode = spec ? gui_color_spec_value(spec, &c) : COLOR_MODE_DEFAULT;
    if (mode == 1) return c;
    return mode == COLOR_MODE_NONE ? QW_RGB(0, 0, 0) : qw_get_sys_color(COLOR_BTNFACE);
}

}  // namespace

void gdi_draw_size_grip(QwHdc dc, Word index) {
    QwRect area;
    if (!dc || !sbar_grip_area(index, &area)) return;
    const GdiSharedPens &p = gdi_pens();
    QwGdiObj background = qw_create_pen(PS_SOLID, 1, gdi_grip_background(index));
    QwGdiObj pens[3] = {p.highlight, p.shadow, background};
    int32_t x = area.right, y = area.bottom;
    {
        GdiSelect keep(dc, p.highlight);
        for (const auto &line : GripLineTable) {
            qw_select_object(dc, pens[line[1]]);
            gdi_line(dc, {{x - line[0], y}, {x, y - line[0]}});
        }
    }
    qw_delete_object(background);
}

QwGdiObj gui_select_object_font(QwHdc dc, Word index) {
    QwGdiObj font = index ? gui_font_handle(index) : 0;
    return qw_select_object(dc, font ? font : qw_get_stock_object(DEFAULT_GUI_FONT));
}
