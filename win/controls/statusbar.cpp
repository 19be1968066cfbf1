// The StatusBar's painting (see statusbar.h): sbar_paint, sbar_paint_fields, sfield_paint,
// sbar_paint_background, sbar_clip_fields, sfield_caption_width, the size grip (sbar_grip_area,
// sbar_on_grip) and the press on it (sbar_press).
#include "controls/statusbar.h"

#include "controls/edges.h"
#include "controls/textconv.h"
#include "controls/themes.h"
#include "gui/create/create.h"
#include "gui/events/evqueue.h"
#include "gui/guiobj.h"
#include "gui/objlife.h"
#include "gui/props/colours.h"
#include "gui/windows/repaint.h"
#include "host/draw/blit.h"
#include "host/draw/dc.h"
#include "host/draw/gdiobj.h"
#include "host/draw/region.h"
#include "host/draw/syscolor.h"
#include "host/draw/text.h"

namespace {

const int SBAR_EV_EXPOSE = 32;
const int SFIELD_CAPTION_SLOT = 3;             // the held item of a StatusField's own Caption
const uint64_t SBAR_SIZE_COMMAND = SC_SIZE + WMSZ_BOTTOMRIGHT;
const int32_t SBAR_GRIP_REACH = 12;
const Word SFIELD_TEXT_MAX = 256;               // 255 characters and the NUL

// The field's rectangle on its bar when it is drawn at all (see statusbar.h), else false.
bool sfield_drawn(Word field, QwRect *rect) {
    uint8_t *r = gui_object_find(field);
    if (!r || r[GREC_CLASS] != GC_STATUSFIELD) return false;
    uint32_t flags = gui_rec_flags(r);
    if (!(flags & GF_VISIBLE) || (flags & SF_HIDDEN_BITS)) return false;
    QwRect box = gui_object_parent_rect(field);
    if (box.right <= box.left || box.bottom <= box.top) return false;
    *rect = box;
    return true;
}

// The field's edge style as drawn on its bar (Recess counts on no window but a Group).
int sfield_edge(Word field) { return gui_edge_style_raw(field); }

// A colour spec's colour when it holds one (an RGB or system colour).
bool sbar_spec_colour(Word index, int fg, QwColor *out) {
    uint8_t *r = gui_object_find(index);
    const uint8_t *spec = r ? gui_color_spec_of(r, fg) : nullptr;
    return spec && gui_color_spec_value(spec, out) == 1;
}

// The held text of a slot into out (empty when none).
void sfield_text(Word field, int slot, char16_t *out) {
    out[0] = 0;
    Word v = gui_held_value(field, slot);
    if (ws_is_block(v)) gui_text_to_wide(v, out, SFIELD_TEXT_MAX);
}

int sbar_field_paint_visit(Word child, void *dc, Word *) {
    sfield_paint(child, *(QwHdc *)dc);
    return 1;
}

int sbar_field_background_visit(Word child, void *dc, Word *) {
    QwRect box;
    if (!sfield_drawn(child, &box)) return 1;
    QwColor c;
    if (!sbar_spec_colour(child, 0, &c)) return 1;  // the bar's background shows through
    QwHdc d = *static_cast<QwHdc *>(dc);
    QwGdiObj brush = qw_create_solid_brush(c);
    qw_fill_rect(d, &box, brush);
    qw_delete_object(brush);
    qw_exclude_clip_rect(d, box.left, box.top, box.right, box.bottom);
    return 1;
}

int sbar_field_clip_visit(Word child, void *arg, Word *) {
    QwRect box;
    if (!sfield_drawn(child, &box)) return 1;
    int32_t grow = gui_edge_border_width(sfield_edge(child));
    QwGdiObj cut = qw_create_rect_rgn(box.left - grow, box.top - grow, box.right + grow, box.bottom + grow);
    QwGdiObj clip = *static_cast<QwGdiObj *>(arg);
    qw_combine_rgn(clip, clip, cut, RGN_DIFF);
    qw_delete_object(cut);
    return 1;
}

}  // namespace

int sfield_paint(Word field, QwHdc dc) {
    QwRect box;
    if (!dc || !sfield_drawn(field, &box)) return 1;
    uint8_t *r = gui_object_find(field);
    char16_t caption[SFIELD_TEXT_MAX], text[SFIELD_TEXT_MAX];
    sfield_text(field, SFIELD_CAPTION_SLOT, caption);
    sfield_text(field, GS_TEXT, text);
    Word bar = gui_parent_index(field);
    QwHwnd bar_window = (QwHwnd)gui_object_hwnd(bar);
    if (gui_rec_flags(r) & GF_BORDER) {
        QwTheme theme = theme_handle(THEME_STATUS, bar_window);
        if (!theme || qw_draw_theme_background(theme, dc, 1, 0, &box, nullptr) != QW_S_OK) {
            int edge = sfield_edge(field);
            if (edge == EDGE_NONE) {
                qw_frame_rect(dc, &box, qw_get_sys_color_brush(COLOR_WINDOWFRAME));
            } else {
                QwGdiObj old_brush = qw_select_object(dc, qw_get_stock_object(NULL_BRUSH));
                gdi_draw_edge(dc, &box, edge, 1, 1, 0);
                if (old_brush) qw_select_object(dc, old_brush);
            }
        }
    }
    QwColor colour;
    if (!sbar_spec_colour(field, 1, &colour) && !sbar_spec_colour(bar, 1, &colour)) colour = gui_default_fcol(field);
    QwColor old_colour = qw_set_text_color(dc, colour);
    QwGdiObj old_font = gui_select_object_font(dc, field);
    QwRect in{box.left + 2, box.top + 2, box.right - 2, box.bottom - 2};
    const uint32_t format = DT_SINGLELINE | DT_VCENTER | DT_LEFT;
    if (caption[0]) {
        QwRect measure = in;
        qw_draw_text(dc, caption, -1, &measure, format | DT_CALCRECT);
        qw_draw_text(dc, caption, -1, &in, format);
        in.left = measure.right;
    }
    if (text[0]) qw_draw_text(dc, text, -1, &in, format);
    if (old_font) qw_select_object(dc, old_font);
    qw_set_text_color(dc, old_colour);
    return 1;
}

int sbar_paint_fields(QwHdc dc, QwHwnd bar) {
    Word index = gui_window_object(bar);
    if (!dc || !index) return 1;
    int32_t mode = qw_set_bk_mode(dc, TRANSPARENT);
    gui_for_each_child(index, sbar_field_paint_visit, &dc);
    qw_set_bk_mode(dc, mode);
    return 1;
}

void sbar_paint_background(Word bar, QwHdc dc, const QwRect *rect) {
    if (!dc || gdi_empty(rect)) return;
    int32_t saved = qw_save_dc(dc);
    qw_intersect_clip_rect(dc, rect->left, rect->top, rect->right, rect->bottom);
    gui_for_each_child(bar, sbar_field_background_visit, &dc);
    QwGdiObj brush = gui_bcol_brush(bar, dc, 1);
    qw_fill_rect(dc, rect, brush ? brush : qw_get_sys_color_brush(COLOR_BTNFACE));
    if (brush) qw_delete_object(brush);
    qw_restore_dc(dc, saved);
}

void sbar_clip_fields(Word bar, QwHdc dc) {
    QwHwnd w = (QwHwnd)gui_object_hwnd(bar);
    QwRect c;
    if (!dc || !w || !qw_get_client_rect(w, &c)) return;
    QwGdiObj clip = qw_create_rect_rgn(c.left, c.top, c.right, c.bottom);
    gui_for_each_child(bar, sbar_field_clip_visit, &clip);
    qw_select_clip_rgn(dc, clip);
    qw_delete_object(clip);
}

int32_t sfield_caption_width(Word field) {
    char16_t caption[SFIELD_TEXT_MAX];
    if (!gui_object_find(field)) return 0;
    sfield_text(field, SFIELD_CAPTION_SLOT, caption);
    if (!caption[0]) return 0;
    QwHdc screen = qw_get_dc(0);
    if (!screen) return 0;
    QwGdiObj old = gui_select_object_font(screen, field);
    QwRect r{0, 0, 32766, 32766};
    qw_draw_text(screen, caption, -1, &r, DT_CALCRECT | DT_SINGLELINE | DT_VCENTER);
    if (old) qw_select_object(screen, old);
    qw_release_dc(0, screen);
    return r.right - r.left;
}

void sbar_paint(Word bar) {
    QwHwnd w = (QwHwnd)gui_object_hwnd(bar);
    if (!w) return;
    QwRect c;
    qw_get_client_rect(w, &c);
    qw_validate_rect(w, nullptr);
    QwHdc dc = qw_get_dc(w);
    if (!dc) return;
    QwHdc mem = qw_create_compatible_dc(dc);
    QwGdiObj bitmap = mem ? qw_create_compatible_bitmap(dc, c.right > 0 ? c.right : 1, c.bottom > 0 ? c.bottom : 1) : 0;
    QwGdiObj old_bitmap = bitmap ? qw_select_object(mem, bitmap) : 0;
    QwHdc target = bitmap ? mem : dc;
    QwTheme theme = theme_handle(THEME_STATUS, w);
    if (!theme || qw_draw_theme_background(theme, target, 0, 0, &c, nullptr) != QW_S_OK)
        qw_send(w, SBAR_MSG_ERASE, (uint64_t)target, (int64_t)(intptr_t)&c);
    sbar_paint_fields(target, w);
    gdi_draw_size_grip(target, bar);
    if (c.right > c.left && c.bottom > c.top)
        qdq_signal_event(SBAR_EV_EXPOSE, bar, 0, c.top, c.left, c.bottom - c.top, c.right - c.left);
    if (bitmap) {
        qw_bit_blt(dc, 0, 0, c.right, c.bottom, mem, 0, 0, SRCCOPY);
        qw_select_object(mem, old_bitmap);
        qw_delete_object(bitmap);
    }
    if (mem) qw_delete_dc(mem);
    qw_release_dc(w, dc);
}

int sbar_grip_area(Word bar, QwRect *rect) {
    Word parent = gui_parent_index(bar);
    uint8_t *p = gui_object_find(parent);
    if (!p || !(gui_rec_flags(p) & GF_SIZEABLE)) return 0;
    QwHwnd parent_window = (QwHwnd)gui_object_hwnd(parent);
    if (parent_window && qw_is_zoomed(parent_window)) return 0;
    if (p[GREC_CLASS] == GC_COOLBAND) return 0;
    QwHwnd w = (QwHwnd)gui_object_hwnd(bar);
    QwRect c;
    if (!w || !qw_get_client_rect(w, &c) || c.bottom - c.top <= 14 || c.right - c.left <= 14) return 0;
    if (rect) *rect = c;
    return 1;
}

int sbar_on_grip(Word bar, int32_t x, int32_t y) {
    QwRect c;
    return sbar_grip_area(bar, &c) && c.right - x < SBAR_GRIP_REACH && c.bottom - y < SBAR_GRIP_REACH;
}

int sbar_press(Word bar, int64_t lp) {
    int32_t x = (int16_t)(lp & 0xFFFF), y = (int16_t)((lp >> 16) & 0xFFFF);
    QwHwnd w = (QwHwnd)gui_object_hwnd(bar);
    if (!w || !sbar_on_grip(bar, x, y)) return 0;
    if (QwHwnd parent = qw_get_parent(w)) qw_send(parent, WM_SYSCOMMAND, SBAR_SIZE_COMMAND, lp);
    return 1;
}
