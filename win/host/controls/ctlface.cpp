// The classic faces of the standard controls (see ctlface.h).
#include "host/controls/ctlface.h"

#include <algorithm>

#include "host/draw/dc.h"
#include "host/draw/font.h"
#include "host/draw/gdiobj.h"
#include "host/draw/shapes.h"
#include "host/draw/printwindow.h"
#include "host/draw/syscolor.h"
#include "host/draw/text.h"
#include "host/window/caret.h"
#include "host/window/classes.h"

namespace {

QwGdiObj ctlface_sys(int32_t index) { return qw_get_sys_color_brush(index); }

void ctlface_fill(QwHdc dc, const QwRect &r, int32_t index) { qw_fill_rect(dc, &r, ctlface_sys(index)); }

// A shape drawn with a one-pixel pen of one colour and a brush of another.
template <class Draw>
void ctlface_shape(QwHdc dc, QwColor pen_colour, QwColor brush_colour, Draw draw) {
    QwGdiObj pen = qw_create_pen(PS_SOLID, 1, pen_colour), brush = qw_create_solid_brush(brush_colour);
    QwGdiObj old_pen = qw_select_object(dc, pen), old_brush = qw_select_object(dc, brush);
    draw();
    qw_select_object(dc, old_pen ? old_pen : qw_get_stock_object(BLACK_PEN));
    qw_select_object(dc, old_brush ? old_brush : qw_get_stock_object(WHITE_BRUSH));
    qw_delete_object(pen);
    qw_delete_object(brush);
}

}  // namespace

int64_t ctlface_default_colours(uint32_t msg, QwHdc dc) {
    bool field = msg == WM_CTLCOLOREDIT || msg == WM_CTLCOLORLISTBOX;
    int32_t back = field ? COLOR_WINDOW : msg == WM_CTLCOLORSCROLLBAR ? COLOR_SCROLLBAR : COLOR_BTNFACE;
    qw_set_text_color(dc, qw_get_sys_color(COLOR_WINDOWTEXT));
    qw_set_bk_color(dc, qw_get_sys_color(back));
    return ctlface_sys(back);
}

QwGdiObj ctlface_colours(QwHwnd h, QwHdc dc, uint32_t msg) {
    QwHwnd parent = qw_get_window_long(h, GWL_STYLE) & WS_CHILD ? qw_get_parent(h) : 0;
    int64_t brush = parent ? qw_send(parent, msg, dc, h) : 0;
    if (!brush) brush = ctlface_default_colours(msg, dc);
    return (QwGdiObj)brush;
}

void ctlface_font(QwHwnd h, QwHdc dc) {
    if (QwGdiObj f = (QwGdiObj)qw_send(h, WM_GETFONT, 0, 0)) qw_select_object(dc, f);
}

int32_t ctlface_line_height(QwHwnd h) {
    QwHdc dc = qw_get_dc(0);
    ctlface_font(h, dc);
    QwTextMetric tm{};
    qw_get_text_metrics(dc, &tm);
    qw_release_dc(0, dc);
    return tm.tmHeight > 0 ? tm.tmHeight : 16;
}

QwHdc ctlface_begin(QwHwnd h, QwPaint *ps, QwRect *client, uint32_t msg, QwGdiObj *brush, QwHdc print) {
    QwHdc dc = print ? print : qw_begin_paint(h, ps);
    if (!dc) return 0;
    qw_get_client_rect(h, client);
    QwGdiObj back = msg ? ctlface_colours(h, dc, msg) : ctlface_default_colours(WM_CTLCOLORSTATIC, dc);
    ctlface_font(h, dc);
    qw_fill_rect(dc, client, back);
    if (brush) *brush = back;
    return dc;
}

void ctlface_end(QwHwnd h, const QwPaint *ps, QwHdc print) {
    if (!print) qw_end_paint(h, ps);
}

int64_t ctlface_print(QwHwnd h, QwHdc dc, int64_t flags, void (*paint)(QwHwnd, QwHdc, const void *), const void *model) {
    if (!dc || !(flags & PRF_CLIENT)) return 1;
    int32_t saved = qw_save_dc(dc);
    paint(h, dc, model);
    qw_restore_dc(dc, saved);
    return 1;
}

QwRect ctlface_button(QwHdc dc, QwRect r, bool pushed, bool framed) {
    if (framed && r.right - r.left > 2 && r.bottom - r.top > 2) {
        qw_frame_rect(dc, &r, ctlface_sys(COLOR_WINDOWFRAME));
        r = {r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
    }
    qw_draw_edge(dc, &r, pushed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT | BF_MIDDLE | BF_ADJUST);
    if (pushed) r = {r.left + 1, r.top + 1, r.right + 1, r.bottom + 1};
    return r;
}

void ctlface_text(QwHdc dc, const std::u16string &text, QwRect r, uint32_t format, bool enabled) {
    if (text.empty()) return;
    int32_t mode = qw_set_bk_mode(dc, TRANSPARENT);
    if (enabled) {
        qw_draw_text(dc, text.data(), (int32_t)text.size(), &r, format);
    } else {
        QwColor was = qw_set_text_color(dc, qw_get_sys_color(COLOR_BTNHIGHLIGHT));
        QwRect lit{r.left + 1, r.top + 1, r.right + 1, r.bottom + 1};
        qw_draw_text(dc, text.data(), (int32_t)text.size(), &lit, format);
        qw_set_text_color(dc, qw_get_sys_color(COLOR_GRAYTEXT));
        qw_draw_text(dc, text.data(), (int32_t)text.size(), &r, format);
        qw_set_text_color(dc, was);
    }
    qw_set_bk_mode(dc, mode);
}

void ctlface_check_glyph(QwHdc dc, int32_t x, int32_t y, int32_t state, bool radio, bool pushed, bool enabled) {
    int32_t inside = pushed || !enabled ? COLOR_BTNFACE : COLOR_WINDOW;
    QwColor mark = qw_get_sys_color(!enabled || state == 2 ? COLOR_GRAYTEXT : COLOR_WINDOWTEXT);
    if (radio) {
        const int32_t d = CTLFACE_GLYPH - 1;
        ctlface_shape(dc, qw_get_sys_color(COLOR_BTNSHADOW), qw_get_sys_color(inside),
                      [&] { qw_ellipse(dc, x, y, x + d, y + d); });
        if (state)
            ctlface_shape(dc, mark, mark, [&] { qw_ellipse(dc, x + 4, y + 4, x + d - 4, y + d - 4); });
        return;
    }
    QwRect box{x, y, x + CTLFACE_GLYPH, y + CTLFACE_GLYPH};
    qw_draw_edge(dc, &box, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
    ctlface_fill(dc, box, inside);
    if (state) ctlface_check_mark(dc, box.left + 1, box.top + 1, mark);
}

void ctlface_check_mark(QwHdc dc, int32_t x, int32_t y, QwColor colour) {
    // A V three pixels thick over seven columns.
    static const int8_t Top[7] = {2, 3, 4, 3, 2, 1, 0};
    QwGdiObj brush = qw_create_solid_brush(colour);
    for (int c = 0; c < 7; c++) {
        QwRect col{x + c, y + Top[c], x + 1 + c, y + 3 + Top[c]};
        qw_fill_rect(dc, &col, brush);
    }
    qw_delete_object(brush);
}

void ctlface_arrow(QwHdc dc, QwRect r, int direction, bool enabled) {
    int32_t w = r.right - r.left, h = r.bottom - r.top;
    int32_t rows = std::max(1, std::min(w, h) / 4);  // a base 2·rows − 1 long
    QwGdiObj brush = ctlface_sys(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT);
    bool vertical = direction < 2;
    int32_t cx = r.left + w / 2, cy = r.top + h / 2;
    for (int32_t i = 0; i < rows; i++) {
        // Row i from the point: 2i + 1 pixels across.
        int32_t along = direction == 0 || direction == 2 ? i : rows - 1 - i;
        int32_t offset = (vertical ? cy : cx) - rows / 2 + along;
        QwRect line = vertical ? QwRect{cx - i, offset, cx + i + 1, offset + 1}
                               : QwRect{offset, cy - i, offset + 1, cy + i + 1};
        qw_fill_rect(dc, &line, brush);
    }
}

void ctlface_arrow_button(QwHdc dc, QwRect r, int direction, bool pressed, bool enabled) {
    if (r.right - r.left < 1 || r.bottom - r.top < 1) return;
    QwRect face = r;
    qw_draw_edge(dc, &face, pressed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT | BF_MIDDLE | BF_ADJUST);
    if (pressed) face = {face.left + 1, face.top + 1, face.right + 1, face.bottom + 1};
    ctlface_arrow(dc, face, direction, enabled);
}

CtlScrollLayout ctlface_scroll_layout(const QwRect &r, bool vertical, const QwScrollInfo &si) {
    CtlScrollLayout l{};
    l.along = std::max(0, vertical ? r.bottom - r.top : r.right - r.left);
    int32_t thick = std::max(0, vertical ? r.right - r.left : r.bottom - r.top);
    l.arrow = std::min(thick, l.along / 2);
    int64_t range = (int64_t)si.max - si.min + 1, track = std::max(0, l.along - 2 * l.arrow);
    l.enabled = si.max > si.min && (si.page == 0 || (int64_t)si.page < range);
    int64_t length = si.page && range > 0 ? std::max<int64_t>(8, track * si.page / range) : thick;
    if (!l.enabled || length > track) length = 0;
    l.thumb_length = (int32_t)length;
    int64_t span = range - (si.page ? si.page : 1);
    int64_t at = std::clamp<int64_t>((int64_t)si.pos - si.min, 0, span > 0 ? span : 0);
    l.thumb_start = l.arrow + (span > 0 ? (int32_t)((track - length) * at / span) : 0);
    return l;
}

uint32_t ctlface_scroll_part(const CtlScrollLayout &l, int32_t at) {
    if (at < l.arrow) return SB_LINEUP;
    if (at >= l.along - l.arrow) return SB_LINEDOWN;
    if (at < l.thumb_start || !l.thumb_length) return at < l.along / 2 || at < l.thumb_start ? SB_PAGEUP : SB_PAGEDOWN;
    if (at >= l.thumb_start + l.thumb_length) return SB_PAGEDOWN;
    return SB_THUMBPOSITION;
}

bool ctlface_scroll_rows(uint32_t code, int32_t pos, int32_t top, int32_t page, int32_t rows, int32_t *to) {
    switch (code) {
    case SB_LINEUP: *to = top - 1; return true;
    case SB_LINEDOWN: *to = top + 1; return true;
    case SB_PAGEUP: *to = top - page; return true;
    case SB_PAGEDOWN: *to = top + page; return true;
    case SB_THUMBTRACK: case SB_THUMBPOSITION: *to = pos; return true;
    case SB_TOP: *to = 0; return true;
    case SB_BOTTOM: *to = rows; return true;
    default: return false;
    }
}

int32_t ctlface_scroll_track(const CtlScrollLayout &l, const QwScrollInfo &si, int32_t at) {
    int64_t range = (int64_t)si.max - si.min + 1, span = range - (si.page ? si.page : 1);
    int64_t room = l.along - 2 * l.arrow - l.thumb_length;
    if (span <= 0 || room <= 0) return si.min;
    int64_t moved = std::clamp<int64_t>(at - l.arrow - l.thumb_length / 2, 0, room);
    return (int32_t)(si.min + (moved * span + room / 2) / room);
}

void ctlface_scroll_bar(QwHdc dc, const QwRect &r, bool vertical, const QwScrollInfo &si, bool enabled) {
    CtlScrollLayout l = ctlface_scroll_layout(r, vertical, si);
    enabled = enabled && l.enabled;
    auto span = [&](int32_t from, int32_t to) {
        return vertical ? QwRect{r.left, r.top + from, r.right, r.top + to} : QwRect{r.left + from, r.top, r.left + to, r.bottom};
    };
    QwRect track = span(l.arrow, l.along - l.arrow);
    if (track.right > track.left && track.bottom > track.top) ctlface_fill(dc, track, COLOR_SCROLLBAR);
    ctlface_arrow_button(dc, span(0, l.arrow), vertical ? 0 : 2, false, enabled);
    ctlface_arrow_button(dc, span(l.along - l.arrow, l.along), vertical ? 1 : 3, false, enabled);
    if (enabled && l.thumb_length) {
        QwRect thumb = span(l.thumb_start, l.thumb_start + l.thumb_length);
        qw_draw_edge(dc, &thumb, EDGE_RAISED, BF_RECT | BF_MIDDLE);
    }
}

void ctlface_caret(QwHwnd h, QwHdc dc, int32_t x, int32_t top, int32_t bottom) {
    QwRect bar{x, top, x + 1, bottom};
    QwGdiObj brush = qw_create_solid_brush(qw_get_text_color(dc));
    qw_fill_rect(dc, &bar, brush);
    qw_delete_object(brush);
    const QwCaret *c = qw_caret();
    if (c->window != h || c->height != bottom - top) {
        qw_create_caret(h, 1, bottom - top);
        qw_show_caret(h);
    }
    qw_set_caret_pos(x, top);
}
