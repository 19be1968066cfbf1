// Text row painting of the IDE's text windows (see textpaint.h).
#include "ide/textpaint.h"

#include <algorithm>
#include <cstring>

#include "config.h"
#include "editor/colour.h"
#include "editor/gutter.h"
#include "editor/status.h"
#include "editor/wintable.h"
#include "host/draw/blit.h"
#include "host/draw/dc.h"
#include "host/draw/gdiobj.h"
#include "host/draw/shapes.h"
#include "host/draw/syscolor.h"
#include "host/draw/text.h"
#include "ide/colours.h"
#include "ide/idefonts.h"
#include "session/logring.h"
#include "session/selection.h"
#include "session/streams.h"
#include "session/winhelp.h"

namespace {

const int SESSION_CLASS_FIRST = 232;
const int CLASS_MARKED = 150, CLASS_BOX = 130, CLASS_UNDERLINED = 148;

int32_t dim_pending = -1, dim_suspended = -1;

// The advance of every cell: refilled when the width changes.
int32_t advances[TEXT_ROW_CELLS * 2];
int32_t advances_width;

void advances_fill(int32_t width) {
    if (advances_width == width) return;
    for (int32_t &a : advances) a = width;
    advances_width = width;
}

QwColor rgb_of(const uint8_t c[3]) { return QW_RGB(c[0], c[1], c[2]); }

uint8_t style_at(const TextRowImage *im, int32_t i) { return im->styles ? im->styles[i] : 0; }

// A cell's background colour.
const uint8_t *bg_at(const TextRowImage *im, int32_t i) {
    return style_at(im, i) & TRS_MARKED ? im->bg_table[CLASS_MARKED] : im->bg_table[im->bg_classes[i]];
}

QwColor dimmed(const uint8_t c[3], uint32_t flags) { return text_dim_colour(c[0], c[1], c[2], flags); }

}  // namespace

QwColor text_dim_colour(uint8_t red, uint8_t green, uint8_t blue, uint32_t flags) {
    if (dim_pending < 0) {
        dim_pending = config_value_int(u"Editor\\PendDim", 192);
        dim_suspended = config_value_int(u"Editor\\SuspDim", 224);
    }
    int32_t f = flags & TRF_PENDING ? dim_pending : flags & TRF_SUSPENDED ? dim_suspended : 256;
    auto dim = [f](uint8_t c) { return f == 256 ? (uint32_t)c : ((uint32_t)c * (uint32_t)f >> 8) & 0xFF; };
    return dim(red) | dim(green) << 8 | dim(blue) << 16;
}

int text_char_class(char32_t c, char32_t next, char16_t out[2]) {
    int bits = 0;
    if (c > 0xFFFF) {
        out[0] = (char16_t)(0xD800 + ((c - 0x10000) >> 10));
        out[1] = (char16_t)(0xDC00 + ((c - 0x10000) & 0x3FF));
        return 8 | 4;
    }
    out[0] = (char16_t)c;
    out[1] = 0;
    if (c >= 0xD800 && c <= 0xDBFF) {
        if (next >= 0xDC00 && next <= 0xDFFF) bits |= 4;
        else bits |= 2;
        out[1] = (char16_t)next;
        return bits;
    }
    if (c < 0x20 || (c >= 0x7F && c < 0xA0)) bits |= 0x10;                  // a blank control character
    if ((c >= 0x0300 && c <= 0x036F) || (c >= 0x20D0 && c <= 0x20FF)) bits |= 2;  // combining marks
    if ((c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF)) bits |= 1;
    return bits;
}

int32_t text_out_run(QwHdc dc, int32_t x, int32_t y, const char32_t *chars, int32_t first, int32_t count,
                     int32_t cell_width, uint32_t options) {
    QwTextMetric tm{};
    qw_get_text_metrics(dc, &tm);
    int32_t height = text_cell_metrics.line_height > 0 ? text_cell_metrics.line_height : tm.tmHeight;
    advances_fill(cell_width);
    char16_t units[TEXT_ROW_CELLS * 2];
    // Plain characters go out together; a marked one on its own in its cell.
    int32_t at = 0;
    while (at < count) {
        int32_t n = 0, start = at;
        while (at < count && n < TEXT_ROW_CELLS) {
            char16_t two[2];
            int bits = text_char_class(chars[first + at], at + 1 < count ? chars[first + at + 1] : 0, two);
            if (bits) break;
            units[n++] = two[0];
            at++;
        }
        if (n) {
            QwRect r{x + start * cell_width, y, x + at * cell_width, y + height};
            qw_ext_text_out(dc, r.left, y, options | ETO_CLIPPED, &r, units, n, advances);
        }
        if (at >= count || n == TEXT_ROW_CELLS) continue;
        char16_t two[2];
        char32_t c = chars[first + at];
        int bits = text_char_class(c, at + 1 < count ? chars[first + at + 1] : 0, two);
        int32_t units_out = 1;
        int32_t pair_advances[2] = {cell_width, 0};
        if (bits & 4) units_out = 2;
        else if (bits & (2 | 0x10)) two[0] = u' ';
        QwRect r{x + at * cell_width, y, x + (at + 1) * cell_width, y + height};
        qw_ext_text_out(dc, r.left, y, options | ETO_CLIPPED, &r, two, units_out, pair_advances);
        // A pair made of two code points takes the second as well.
        at += (bits & 4) && !(bits & 8) ? 2 : 1;
    }
    return count;
}

int text_paint_bg_runs(QwHdc dc, const TextRowImage *im, int32_t x, int32_t y, int32_t cells, uint32_t flags) {
    if (!im->bg_classes) {
        qw_set_bk_color(dc, dimmed(im->bg, flags));
        return 2;
    }
    int32_t cw = text_cell_metrics.cell_width, h = text_cell_metrics.line_height;
    int32_t start = 0;
    for (int32_t i = 1; i <= cells; i++) {
        if (i < cells && memcmp(bg_at(im, i), bg_at(im, start), 3) == 0 && style_at(im, i) == style_at(im, start)) continue;
        if (start == 0 && i == cells) {
            qw_set_bk_color(dc, dimmed(bg_at(im, 0), flags));
            return 2;
        }
        QwGdiObj brush = qw_create_solid_brush(dimmed(bg_at(im, start), flags));
        QwRect r{x + start * cw, y, x + i * cw, y + h};
        qw_fill_rect(dc, &r, brush);
        qw_delete_object(brush);
        start = i;
    }
    return 0;
}

void text_paint_fg_runs(QwHdc dc, const TextRowImage *im, int32_t x, int32_t y, int32_t first, int32_t cells,
                        int32_t cell_width, int32_t row_height, int run_flags, uint32_t flags) {
    if (cells <= 0) return;
    uint32_t options = run_flags & TRR_OPAQUE ? ETO_OPAQUE : 0;
    bool selected = run_flags & TRR_SELECTED;
    if (!im->fg_classes) {
        if (!(run_flags & TRR_KEEP_FONT)) qw_select_object(dc, ide_apl_font_style(0));
        qw_set_text_color(dc, selected ? qw_get_sys_color(COLOR_HIGHLIGHTTEXT) : dimmed(im->fg, flags));
        text_out_run(dc, x + first * cell_width, y, im->chars, first, cells, cell_width, options);
        return;
    }
    int32_t start = first, end = first + cells;
    for (int32_t i = first + 1; i <= end; i++) {
        if (i < end && im->fg_classes[i] == im->fg_classes[start] && style_at(im, i) == style_at(im, start)) continue;
        uint8_t style = style_at(im, start);
        qw_select_object(dc, ide_apl_font_style(2 * ((style & TRS_BOLD) != 0) + ((style & TRS_ITALIC) != 0)));
        int cls = im->fg_classes[start];
        QwColor colour = selected           ? qw_get_sys_color(COLOR_HIGHLIGHTTEXT)
                         : style & TRS_MARKED ? dimmed(im->fg_table[CLASS_MARKED], flags)
                                              : dimmed(im->fg_table[cls], flags);
        qw_set_text_color(dc, colour);
        text_out_run(dc, x + start * cell_width, y, im->chars, start, i - start, cell_width, options);
        if (cls == CLASS_UNDERLINED) {
            QwGdiObj pen = qw_create_pen(0, 1, 0);
            QwGdiObj old = qw_select_object(dc, pen);
            int32_t mode = qw_set_rop2(dc, R2_NOT);
            qw_move_to_ex(dc, x + start * cell_width, y + row_height - 1, nullptr);
            qw_line_to(dc, x + i * cell_width, y + row_height - 1);
            qw_set_rop2(dc, mode);
            qw_select_object(dc, old);
            qw_delete_object(pen);
        }
        start = i;
    }
}

void text_paint_segment(QwHdc dc, const TextRowImage *im, int32_t x, int32_t y, int32_t sel_start, int32_t sel_end,
                        int32_t cells, uint32_t flags) {
    int32_t cw = text_cell_metrics.cell_width, h = text_cell_metrics.line_height;
    int saved = qw_save_dc(dc);
    int run = text_paint_bg_runs(dc, im, x, y, cells, flags);
    sel_start = std::clamp(sel_start, 0, cells);
    sel_end = std::clamp(sel_end, sel_start, cells);
    text_paint_fg_runs(dc, im, x, y, 0, sel_start, cw, h, run, flags);
    if (sel_end > sel_start) {
        QwRect r{x + sel_start * cw, y, x + sel_end * cw, y + h};
        qw_fill_rect(dc, &r, qw_get_sys_color_brush(COLOR_HIGHLIGHT));
        qw_set_bk_mode(dc, TRANSPARENT);
        text_paint_fg_runs(dc, im, x, y, sel_start, sel_end - sel_start, cw, h, TRR_SELECTED, flags);
    }
    text_paint_fg_runs(dc, im, x, y, sel_end, cells - sel_end, cw, h, run, flags);
    qw_restore_dc(dc, saved);
}

namespace {

// The selected cells of a line, in painted cells.
void selected_span(const TextSelection *s, int32_t line, int32_t length, int32_t shift, int32_t cells, int32_t *from,
                   int32_t *to) {
    *from = *to = 0;
    if (!s || sel_empty(s) || line < s->start_line || line > s->end_line || line < 0) return;
    int32_t a, b;
    if (line == s->start_line) {
        a = s->start_col;
        b = s->block || line == s->end_line ? s->end_col : length;
    } else if (line == s->end_line) {
        a = s->block ? s->start_col : 0;
        b = s->end_col;
    } else {
        a = s->block ? s->start_col : 0;
        b = s->block ? s->end_col : length;
    }
    a = std::clamp(a, 0, length) - shift;
    b = std::clamp(b, 0, length) - shift;
    *from = std::clamp(a, 0, cells);
    *to = std::clamp(b, *from, cells);
}

void draw_boxes(QwHdc dc, const TextRowImage *im, QwHwnd window, int32_t y, int32_t gutter_px) {
    int32_t h = text_cell_metrics.line_height, cw = text_cell_metrics.cell_width;
    QwRect client;
    qw_get_client_rect(window, &client);
    uint32_t f = im->flags;
    QwGdiObj null_brush = qw_get_stock_object(NULL_BRUSH);
    if ((f & (TRF_ROW_BOX | TRF_DOTTED_BOX)) && im->bg_classes) {
        QwGdiObj pen = qw_create_pen(f & TRF_DOTTED_BOX ? (int32_t)PS_ALTERNATE : 0, 1, rgb_of(im->bg));
        QwGdiObj old_pen = qw_select_object(dc, pen), old_brush = qw_select_object(dc, null_brush);
        int32_t left = gutter_px - (f & TRF_BOX_LEFT ? 2 : 0);
        qw_rectangle(dc, left, y, client.right + 2, y + h);
        qw_select_object(dc, old_brush);
        qw_select_object(dc, old_pen);
        qw_delete_object(pen);
    } else if (f & TRF_CLASS_BOX) {
        QwGdiObj pen = qw_create_pen(0, 1, rgb_of(im->fg_table[CLASS_BOX]));
        QwGdiObj old_pen = qw_select_object(dc, pen), old_brush = qw_select_object(dc, null_brush);
        int32_t right = gutter_px + im->box_width * cw + 1;
        qw_rectangle(dc, gutter_px, y, right, y + h);
        if (f & TRF_DOUBLE_BOX) qw_rectangle(dc, gutter_px + 1, y + 1, right - 1, y + h - 1);
        qw_select_object(dc, old_brush);
        qw_select_object(dc, old_pen);
        qw_delete_object(pen);
    }
}

}  // namespace

void text_paint_rows(const QwPaint *ps, QwHwnd window, TextRowFn rows, bool session) {
    QwHdc dc = ps->hdc;
    int32_t cw = text_cell_metrics.cell_width, h = text_cell_metrics.line_height;
    if (cw <= 0 || h <= 0) return;
    qw_set_bk_mode(dc, TRANSPARENT);
    QwRect p = ps->paint;
    int32_t first_row = p.top / h, first_col = p.left / cw;
    int32_t row_count = (p.bottom + h - 1) / h - first_row, col_count = (p.right + cw - 1) / cw - first_col;
    if (session) {
        QwRect c;
        qw_get_client_rect(window, &c);
        if (first_col + col_count > c.right / cw) col_count = std::max(0, c.right / cw - first_col);
        if (first_row + row_count > c.bottom / h) row_count = std::max(0, c.bottom / h - first_row);
    }
    col_count = std::min(col_count, TEXT_ROW_CELLS);  // a row image holds no more
    int32_t gutter = session ? 0 : jwm_gutter_of_hwnd(window);
    SelWindowMetrics m;
    sel_metrics(window, &m);
    const TextSelection *s = sel_get(window);
    QwGdiObj old_font = qw_select_object(dc, ide_apl_font_style(0));
    for (int32_t r = 0; r < row_count && col_count > 0; r++) {
        int32_t row = first_row + r;
        TextRowImage *im = rows(window, row, first_col, col_count);
        if (!im) break;
        int32_t y = row * h, x = first_col * cw;
        int32_t line = session ? m.top_line + row : im->line;
        // Buffer columns to painted cells: the view's first column, and the gutter when the
        // painted part starts inside it.
        int32_t shift = m.first_column + first_col - (first_col < gutter ? gutter - first_col : 0);
        int32_t from, to;
        selected_span(s, line, line >= 0 ? INT32_MAX / 2 : 0, shift, col_count, &from, &to);
        text_paint_segment(dc, im, x, y, from, to, col_count, im->flags);
        draw_boxes(dc, im, window, y, gutter * cw);
    }
    qw_select_object(dc, old_font);
}

// ---- Row routines ----

namespace {

TextRowImage row_image;

// The session's own codes (its lines, the input line, the variables' kinds) are classes of the
// session's colours; the others are syntax codes.
uint8_t session_colour_class(uint8_t code) { return code >= SESSION_CLASS_FIRST ? code : ColourClassTable[code]; }
uint8_t row_fg[TEXT_ROW_CELLS], row_bg[TEXT_ROW_CELLS];
char32_t row_chars[TEXT_ROW_CELLS];

}  // namespace

TextRowImage *text_session_row(QwHwnd, int32_t row, int32_t first_column, int32_t count) {
    newcol_init();
    SessionRowRender *r = session_row_render(row, first_column, std::min(count, TEXT_ROW_CELLS));
    if (!r) return nullptr;
    TextRowImage &im = row_image;
    im = TextRowImage{};
    for (int32_t i = 0; i < r->count; i++) {
        row_chars[i] = r->chars[i];
        row_fg[i] = row_bg[i] = session_colour_class(r->codes[i]);
    }
    im.chars = row_chars;
    im.fg_classes = row_fg;
    im.bg_classes = colours_single_background ? nullptr : row_bg;
    uint8_t plain = COLOUR_PLAIN;
    memcpy(im.fg, colours_session.foreground[plain], 3);
    memcpy(im.bg, colours_session.background[plain], 3);
    im.fg_table = colours_session.foreground;
    im.bg_table = colours_session.background;
    im.line = -1;
    return &im;
}

TextRowImage *text_window_row(QwHwnd window, int32_t row, int32_t first_column, int32_t count) {
    if (!jwm_table() || jwm_index_of_hwnd((int32_t)window) <= 0) return nullptr;
    newcol_init();
    count = std::min(count, TEXT_ROW_CELLS);
    RowPaintInfo *p = jwm_row_paint_info((int32_t)window, row, first_column, count);
    TextRowImage &im = row_image;
    im = TextRowImage{};
    for (int32_t i = 0; i < count; i++) {
        row_chars[i] = p->text[i];
        row_fg[i] = row_bg[i] = p->classes ? p->classes[i] : ColourClassTable[COLOUR_PLAIN];
    }
    im.chars = row_chars;
    im.fg_classes = row_fg;
    im.bg_classes = colours_single_background ? nullptr : row_bg;
    uint8_t plain = ColourClassTable[COLOUR_PLAIN];
    memcpy(im.fg, colours_main.foreground[plain], 3);
    memcpy(im.bg, colours_main.background[plain], 3);
    im.fg_table = colours_main.foreground;
    im.bg_table = colours_main.background;
    im.line = p->line;
    if (p->flags & RPI_EXEC_LINE) im.flags |= TRF_SUSPENDED;
    return &im;
}
