// Text objects among the drawn graphical objects (see text.h).
//
// Plan: the pass selects the object's font (gui_font_handle: its FontObj's, else its parent's)
// into the drawing DC, or into the screen's DC while measuring, and puts back the font, text
// colour, background and alignment it found when the object is done. Texts are measured on the
// DC they are drawn on; each is placed by its alignment, drawn, and its rectangle added. The
// characters of a piece of a simple array (character i of a vector, row i of a matrix) are read
// straight from the array into UTF-16; a whole item goes through the text conversion, which
// joins the rows of a matrix with CR LF.
#include "gui/grafx/text.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "controls/fonts.h"
#include "controls/textconv.h"
#include "err.h"
#include "gui/grafx/model.h"
#include "gui/grafx/pens.h"
#include "gui/grafx/pixcache.h"
#include "gui/grafx/targets.h"
#include "gui/guiobj.h"
#include "host/draw/bitmap.h"
#include "host/draw/blit.h"
#include "host/draw/dc.h"
#include "host/draw/gdiobj.h"
#include "host/draw/region.h"
#include "host/draw/syscolor.h"
#include "host/draw/text.h"
#include "memory/unicode.h"
#include "names/ns.h"

enum GrafxTextLine { GRAFX_L_TEXT_KIND = 51, GRAFX_L_TEXT_RANK = 52, GRAFX_L_TEXT_LENGTH = 53 };
const int32_t GRAFX_TEXT_HALIGN_DEFAULT = 0, GRAFX_TEXT_VALIGN_DEFAULT = 4;
const uint32_t GRAFX_INVERT_WHERE_BLACK = 0x990066;  // the target inverted where the source is black

[[noreturn]] static void grafx_text_fail(uint32_t number, int line) { grafx_raise(number, line); }

static bool grafx_is_chars(const Word *a) { return ws_kind(a) == BK_SIMPLE && ws_is_char_type(ws_elem_type(a)); }

void grafx_text_check(Word text, int32_t points) {
    if (!ws_is_block(text) || is_ns_ref(text)) grafx_text_fail(EN_DOMAIN, GRAFX_L_TEXT_KIND);
    const Word *a = ws_ptr(text);
    Word n = ws_array_count(a);
    if (ws_kind(a) == BK_NESTED) {
        if (ws_rank(a) > 1) grafx_text_fail(EN_RANK, GRAFX_L_TEXT_RANK);
        if (ws_rank(a) == 1 && n != (Word)points) grafx_text_fail(EN_LENGTH, GRAFX_L_TEXT_LENGTH);
        for (Word i = 0; i < n; i++) {
            Word item = ws_array_data(const_cast<Word *>(a))[i];
            if (!ws_is_block(item) || is_ns_ref(item) || !grafx_is_chars(ws_ptr(item))) grafx_text_fail(EN_DOMAIN, GRAFX_L_TEXT_KIND);
            if (ws_rank(ws_ptr(item)) > 2) grafx_text_fail(EN_RANK, GRAFX_L_TEXT_RANK);
        }
        return;
    }
    if (!grafx_is_chars(a)) grafx_text_fail(EN_DOMAIN, GRAFX_L_TEXT_KIND);
    if (ws_rank(a) > 2) grafx_text_fail(EN_RANK, GRAFX_L_TEXT_RANK);
    if (points <= 1 || ws_rank(a) == 0) return;
    Word per_point = ws_rank(a) == 1 ? n : a[3];
    if (per_point != (Word)points) grafx_text_fail(EN_LENGTH, GRAFX_L_TEXT_LENGTH);
}

QwRect grafx_rotated_box(int64_t w, int64_t h, double a) {
    if (a == 0) return QwRect{0, 0, grafx_sat(w), grafx_sat(h)};
    double c = std::cos(a), n = std::sin(a);
    const double xs[4] = {0, w * c, h * n, w * c + h * n}, ys[4] = {0, -w * n, h * c, h * c - w * n};
    double left = 0, top = 0, right = 0, bottom = 0;
    for (int k = 0; k < 4; k++) {
        left = std::min(left, xs[k]), right = std::max(right, xs[k]);
        top = std::min(top, ys[k]), bottom = std::max(bottom, ys[k]);
    }
    return QwRect{grafx_sat((int64_t)left), grafx_sat((int64_t)top), grafx_sat((int64_t)right), grafx_sat((int64_t)bottom)};
}

void grafx_text_align(int32_t *x, int32_t *y, int64_t w, int64_t h, int32_t halign, int32_t valign, double a,
                      const QwTextMetric &tm) {
    if (a != 0) {
        double c = std::cos(a), n = std::sin(a), fx = *x, fy = *y;
        if (halign == 1) fx -= w * c / 2, fy += w * n / 2;
        if (halign == 2) fx -= w * c, fy += w * n;
        double lift = valign == 0 ? (double)(h - tm.tmDescent) : valign == 1 ? h / 2.0 : valign == 2 ? (double)tm.tmInternalLeading
                    : valign == 3 ? (double)h : 0.0;
        fy -= lift * c, fx -= lift * n;
        *x = grafx_sat((int64_t)fx), *y = grafx_sat((int64_t)fy);
        return;
    }
    if (halign == 1) *x = grafx_sat(*x - w / 2);
    if (halign == 2) *x = grafx_sat(*x - w);
    if (valign == 0) *y = grafx_sat(*y + tm.tmDescent - h);
    if (valign == 1) *y = grafx_sat(*y - h / 2);
    if (valign == 2) *y = grafx_sat(*y - tm.tmInternalLeading);
    if (valign == 3) *y = grafx_sat(*y - h);
}

namespace {

// The font and DC state of one Text pass: the font selected into the drawing DC (or into the
// screen's DC while measuring), everything it changed put back at the end.
struct GrafxTextDc {
    QwHdc dc = 0;       // what texts are measured and drawn on
    bool screen = false;
    Word metafile = 0;  // a Metafile parent, measured on its nearest ancestor that is none
    QwHdc measuring = 0;
    QwGdiObj old_font = 0, old_measuring_font = 0;
    QwColor old_text = 0, old_bk = 0;
    int32_t old_bk_mode = 0;
    uint32_t old_align = 0;
    GrafxTextDc() {
        GraphicsDrawState &s = grafx_state;
        dc = s.dc;
        Word parent = gui_parent_index(s.object);
        if (gui_object_class(parent) == GRAFX_METAFILE) metafile = parent;
        if (metafile) measuring = grafx_resolve_dc(metafile, 0);
        if (!dc && measuring) dc = measuring;
        if (!dc) dc = qw_get_dc(0), screen = true;
        if (!(s.flags & DRAW_FONT_GIVEN)) s.font = gui_font_handle(s.object);
        s.text_angle = 0;
        QwLogFont lf{};
        if (s.font && qw_get_object_font(s.font, sizeof lf, &lf) && lf.lfEscapement)
            s.text_angle = lf.lfEscapement / 3600.0 * 2 * M_PI;
        if (!dc) return;
        if (s.font) old_font = qw_select_object(dc, s.font);
        QwHdc metrics = measuring ? measuring : dc;
        if (s.font && metrics != dc) old_measuring_font = qw_select_object(metrics, s.font);
        s.text_metrics = QwTextMetric{};
        qw_get_text_metrics(metrics, &s.text_metrics);
        old_text = qw_get_text_color(dc), old_bk = qw_get_bk_color(dc), old_bk_mode = qw_get_bk_mode(dc);
        old_align = qw_set_text_align(dc, TA_LEFT | TA_TOP);
        if (s.flags & DRAW_TO_METAFILE) {
            // A recording DC measures nothing: sizes come from the font's metrics.
            s.char_size[0] = (int16_t)s.text_metrics.tmMaxCharWidth, s.char_size[1] = (int16_t)s.text_metrics.tmHeight;
        } else {
            QwSize w{0, 0};
            qw_get_text_extent_point32(metrics, u"W", 1, &w);
            s.char_size[0] = (int16_t)w.cx, s.char_size[1] = (int16_t)w.cy;
        }
    }
    ~GrafxTextDc() {
        if (old_measuring_font) qw_select_object(measuring, old_measuring_font);
        if (dc) {
            qw_set_text_align(dc, old_align);
            qw_set_text_color(dc, old_text), qw_set_bk_color(dc, old_bk), qw_set_bk_mode(dc, old_bk_mode);
            if (old_font) qw_select_object(dc, old_font);
            if (screen) qw_release_dc(0, dc);
        }
        if (measuring) grafx_resolve_release(metafile, measuring);
    }
    // The size of a one-line text: from the metrics on a Metafile, else measured.
    QwSize extent(const std::u16string &text) const {
        GraphicsDrawState &s = grafx_state;
        QwSize size{0, s.text_metrics.tmHeight};
        if (s.flags & DRAW_TO_METAFILE) return QwSize{(int32_t)s.char_size[0] * (int32_t)text.size(), s.char_size[1]};
        QwHdc on = measuring && !s.dc ? measuring : dc;
        if (on && !text.empty()) qw_get_text_extent_point32(on, text.data(), (int32_t)text.size(), &size);
        return size;
    }
    // Where a text aligned at (x, y) is drawn: on a Metafile the recording keeps the alignment
    // (SetTextAlign) and only the middle and internal-leading lifts move the point; elsewhere the
    // aligned top-left corner (ax, ay).
    QwPoint anchor(int32_t x, int32_t y, int32_t ax, int32_t ay) const {
        GraphicsDrawState &s = grafx_state;
        if (!(s.flags & DRAW_TO_METAFILE) || !s.dc) return QwPoint{ax, ay};
        uint32_t align = s.halign == 1 ? TA_CENTER : s.halign == 2 ? TA_RIGHT : TA_LEFT;
        if (s.valign == 0) align |= TA_BASELINE;
        if (s.valign == 1) y -= s.text_metrics.tmHeight / 2;
        if (s.valign == 2) y -= s.text_metrics.tmInternalLeading;
        if (s.valign == 3) align |= TA_BOTTOM;
        qw_set_text_align(dc, align);
        return QwPoint{x, y};
    }
    GrafxTextDc(const GrafxTextDc &) = delete;
    GrafxTextDc &operator=(const GrafxTextDc &) = delete;
};

// HAlign, VAlign and the colours of item i.
void grafx_text_item_style(const GrafxTextDc &t, int32_t i) {
    GraphicsDrawState &s = grafx_state;
    s.halign = (int32_t)grafx_item_real(grafx_value(GRAFX_S_HALIGN), i, GRAFX_TEXT_HALIGN_DEFAULT);
    s.valign = (int32_t)grafx_item_real(grafx_value(GRAFX_S_VALIGN), i, GRAFX_TEXT_VALIGN_DEFAULT);
    if (s.flags & DRAW_DRAGGING) return;
    uint32_t fcol = grafx_item_color(grafx_value(GRAFX_S_FCOL), i), bcol = grafx_item_color(grafx_value(GRAFX_S_BCOL), i);
    if (!s.dc) return;
    qw_set_text_color(t.dc, s.flags & DRAW_ACTIVE ? grafx_color_ref(fcol) : qw_get_sys_color(COLOR_GRAYTEXT));
    int8_t mode = (int8_t)(bcol & 0xFF);
    bool given = mode == 1 || mode < 0;  // an RGB or a system colour
    if (given) qw_set_bk_color(t.dc, grafx_color_ref(bcol));
    qw_set_bk_mode(t.dc, given ? OPAQUE : TRANSPARENT);
}

// The rectangle of a text at its point, added to the bounds and, collecting, to the region; one
// pixel wider and higher when not Active.
void grafx_text_rect_add(QwRect r) {
    GraphicsDrawState &s = grafx_state;
    if (!(s.flags & DRAW_ACTIVE)) r.right++, r.bottom++;
    if ((s.flags & DRAW_COLLECT_REGION) && s.region) {
        QwGdiObj g = qw_create_rect_rgn_indirect(&r);
        if (g) qw_combine_rgn(s.region, s.region, g, RGN_OR), qw_delete_object(g);
    }
    QwRect &b = s.bounds;
    b = QwRect{std::min(b.left, r.left), std::min(b.top, r.top), std::max(b.right, r.right), std::max(b.bottom, r.bottom)};
}

// The lines of text drawn at (x, y) into a white monochrome bitmap of the rectangle's size and
// blitted so that the target is inverted where the text is (the drag image).
void grafx_text_mask(const GrafxTextDc &t, const QwRect &r, const QwRect &box, const std::u16string &text, bool lines) {
    int32_t w = r.right - r.left, h = r.bottom - r.top;
    if (w <= 0 || h <= 0) return;
    QwHdc mem = qw_create_compatible_dc(t.dc);
    QwGdiObj bitmap = qw_create_bitmap(w, h, 1, 1, nullptr);
    QwGdiObj old_bitmap = qw_select_object(mem, bitmap);
    QwRect all{0, 0, w, h};
    qw_fill_rect(mem, &all, qw_get_stock_object(WHITE_BRUSH));
    QwGdiObj old_font = grafx_state.font ? qw_select_object(mem, grafx_state.font) : 0;
    qw_set_bk_mode(mem, TRANSPARENT);
    qw_set_text_color(mem, 0);
    if (lines) {
        QwRect room{-box.left, -box.top, 32767, 32767};
        qw_draw_text(mem, text.data(), (int32_t)text.size(), &room, DT_NOPREFIX | DT_NOCLIP);
    } else {
        qw_text_out(mem, -box.left, -box.top, text.data(), (int32_t)text.size());
    }
    qw_bit_blt(t.dc, r.left, r.top, w, h, mem, 0, 0, GRAFX_INVERT_WHERE_BLACK);
    if (old_font) qw_select_object(mem, old_font);
    qw_select_object(mem, old_bitmap);
    qw_delete_object(bitmap);
    qw_delete_dc(mem);
}

// One line at its point.
void grafx_text_line(const GrafxTextDc &t, int32_t x, int32_t y, const std::u16string &text) {
    GraphicsDrawState &s = grafx_state;
    QwSize size = t.extent(text);
    QwRect box = grafx_rotated_box(size.cx, size.cy, s.text_angle);
    int32_t given_x = x, given_y = y;
    grafx_text_align(&x, &y, size.cx, size.cy, s.halign, s.valign, s.text_angle, s.text_metrics);
    QwRect r{grafx_sat((int64_t)x + box.left), grafx_sat((int64_t)y + box.top), grafx_sat((int64_t)x + box.right),
             grafx_sat((int64_t)y + box.bottom)};
    if (s.dc && !(s.flags & DRAW_DRAGGING)) {
        QwPoint at = t.anchor(given_x, given_y, x, y);
        x = at.x, y = at.y;
    }
    if (s.dc && (s.flags & DRAW_DRAGGING)) {
        grafx_text_mask(t, r, box, text, false);
    } else if (s.dc) {
        if (!(s.flags & DRAW_ACTIVE)) {
            QwColor grey = qw_get_text_color(t.dc);
            qw_set_text_color(t.dc, qw_get_sys_color(COLOR_BTNHIGHLIGHT));
            qw_text_out(t.dc, x + 1, y + 1, text.data(), (int32_t)text.size());
            qw_set_text_color(t.dc, grey);
        }
        qw_text_out(t.dc, x, y, text.data(), (int32_t)text.size());
    }
    grafx_text_rect_add(r);
}

// Several lines (CR LF apart) from their point: each a font height further along the text's
// turned vertical; unrotated ones above the parent's top skipped, the first below its bottom
// ending them.
void grafx_text_lines(const GrafxTextDc &t, int32_t x, int32_t y, const std::u16string &text) {
    GraphicsDrawState &s = grafx_state;
    double a = s.text_angle, height = s.char_size[1];
    double dx = a == 0 ? 0 : std::sin(a) * height, dy = a == 0 ? height : std::cos(a) * height;
    QwRect calc{0, 0, 32767, 32767};
    if (s.flags & DRAW_TO_METAFILE) {
        // From the metrics: the longest line in characters by the number of lines.
        int64_t lines = 1, longest = 0, run = 0;
        for (size_t k = 0; k < text.size(); k++) {
            if (text[k] == u'\r') {
                lines++, run = 0;
                if (k + 1 < text.size() && text[k + 1] == u'\n') k++;
            } else {
                longest = std::max(longest, ++run);
            }
        }
        calc = QwRect{0, 0, grafx_sat(longest * s.char_size[0]), grafx_sat(lines * s.char_size[1])};
    } else if (QwHdc on = t.measuring && !s.dc ? t.measuring : t.dc) {
        qw_draw_text(on, text.data(), (int32_t)text.size(), &calc, DT_CALCRECT | DT_NOPREFIX);
    }
    int64_t w = calc.right - calc.left, h = calc.bottom - calc.top;
    QwRect box = grafx_rotated_box(w, h, a);
    grafx_text_align(&x, &y, w, h, s.halign, s.valign, a, s.text_metrics);
    QwRect r{grafx_sat((int64_t)x + box.left), grafx_sat((int64_t)y + box.top), grafx_sat((int64_t)x + box.right),
             grafx_sat((int64_t)y + box.bottom)};
    if (s.dc && (s.flags & DRAW_DRAGGING)) {
        grafx_text_mask(t, r, box, text, true);
    } else if (s.dc) {
        double top = a == 0 ? -dy : -2147483648.0, bottom = a == 0 ? grafx_scale.extent_y : 2147483647.0;
        double lx = x, ly = y;
        size_t from = 0;
        while (from <= text.size() && (double)(int64_t)ly < bottom) {
            size_t to = text.find(u"\r\n", from);
            size_t end = to == std::u16string::npos ? text.size() : to;
            const char16_t *line = text.data() + from;
            int32_t n = (int32_t)(end - from);
            if (!(s.flags & DRAW_ACTIVE)) {
                QwColor grey = qw_get_text_color(t.dc);
                qw_set_text_color(t.dc, qw_get_sys_color(COLOR_BTNHIGHLIGHT));
                qw_ext_text_out(t.dc, grafx_round(lx) + 1, grafx_round(ly) + 1, 0, nullptr, line, n, nullptr);
                qw_set_text_color(t.dc, grey);
            }
            if (ly >= top) qw_ext_text_out(t.dc, grafx_round(lx), grafx_round(ly), 0, nullptr, line, n, nullptr);
            lx += dx, ly += dy;
            if (to == std::u16string::npos) break;
            from = to + 2;
        }
    }
    grafx_text_rect_add(r);
}

// A whole character array in UTF-16 (a matrix's rows joined by CR LF), and whether it has
// several lines.
std::u16string grafx_text_of(Word item, bool *lines) {
    std::u16string text((size_t)gui_text_length(item, nullptr, nullptr) + 1, u'\0');
    text.resize((size_t)gui_text_to_wide(item, text.data(), (Word)text.size()));
    *lines = ws_rank(ws_ptr(item)) == 2;
    return text;
}

// n characters from character first of a simple character array.
std::u16string grafx_text_piece(Word value, Word first, Word n) {
    const Word *a = ws_ptr(value);
    int type = ws_elem_type(a);
    size_t width = type == ET_CHAR16 ? 2 : type == ET_CHAR32 ? 4 : 1;
    std::u16string out((size_t)(type == ET_CHAR32 ? 2 * n : n), u'\0');
    const uint8_t *chars = reinterpret_cast<const uint8_t *>(ws_array_data(const_cast<Word *>(a))) + first * width;
    out.resize((size_t)utf16_from_chars(out.data(), (Word)out.size(), chars, n, type == ET_CHARAV ? ET_CHAR8 : type, 1));
    return out;
}

// One item: a whole array of its own (a line, or lines for a matrix).
void grafx_text_item(const GrafxTextDc &t, const QwPoint &p, Word item, int32_t i) {
    bool lines = false;
    std::u16string text = grafx_text_of(item, &lines);
    grafx_text_item_style(t, i);
    if (lines) grafx_text_lines(t, p.x, p.y, text);
    else grafx_text_line(t, p.x, p.y, text);
}

}  // namespace

void grafx_text_setup() {
    GraphicsDrawState &s = grafx_state;
    std::vector<QwPoint> points;
    if (Word v = grafx_value(GRAFX_S_POINTS); ws_is_block(v)) {
        PixelPairs got = grafx_points_to_pixels(v, 0, GRAFX_CACHE_POINTS, 0);
        const QwPoint *p = static_cast<const QwPoint *>(got.pairs);
        points.assign(p, p + got.count);
    }
    s.item_count = (int32_t)points.size();
    grafx_text_check(grafx_value(GRAFX_S_TEXT), s.item_count);
    GrafxTextDc t;
    for (int32_t i = 0; i < s.item_count; i++) {
        Word text = grafx_value(GRAFX_S_TEXT);  // read again: drawing may move it
        const Word *a = ws_ptr(text);
        if (ws_kind(a) == BK_NESTED) {
            grafx_text_item(t, points[(size_t)i], ws_array_data(const_cast<Word *>(a))[ws_rank(a) == 0 ? 0 : i], i);
        } else if (ws_rank(a) == 2 && s.item_count == 1) {
            grafx_text_item(t, points[(size_t)i], text, i);
        } else {
            Word n = ws_array_count(a), per = ws_rank(a) == 2 ? a[4] : 1;
            bool whole = ws_rank(a) == 0 || (ws_rank(a) == 1 && s.item_count == 1);
            std::u16string piece = whole ? grafx_text_piece(text, 0, n) : grafx_text_piece(text, (Word)i * per, per);
            grafx_text_item_style(t, i);
            grafx_text_line(t, points[(size_t)i].x, points[(size_t)i].y, piece);
        }
    }
}
