// Painting text rows in fixed cells (see textpaint.h).
#include "ide/textpaint.h"

#include <algorithm>
#include <cstring>

#include "config.h"
#include "editor/editrec.h"
#include "editor/gutter.h"
#include "editor/render.h"
#include "editor/views.h"
#include "editor/wintable.h"
#include "host/draw/blit.h"
#include "host/draw/dc.h"
#include "host/draw/gdiobj.h"
#include "host/draw/shapes.h"
#include "host/draw/syscolor.h"
#include "host/draw/text.h"
#include "ide/classes.h"
#include "ide/colours.h"
#include "ide/idefonts.h"
#include "memory/charclass.h"
#include "session/selection.h"
#include "session/streams.h"
#include "session/winhelp.h"

int32_t text_pend_dim = -1, text_susp_dim = -1;

namespace {

// The cell advances handed to the text calls, refilled when the cell width changes.
int32_t advances[TEXT_ADVANCE_CELLS];
int32_t advances_width = -1;

const int32_t *cell_advances(int32_t cell_width) {
    if (advances_width != cell_width) {
        for (int32_t &a : advances) a = cell_width;
        advances_width = cell_width;
    }
    return advances;
}

QwColor colour_of(const uint8_t *rgb) { return QW_RGB(rgb[0], rgb[1], rgb[2]); }

QwColor dimmed(const uint8_t *rgb, uint32_t flags) { return text_dim_colour(rgb[0], rgb[1], rgb[2], flags); }

uint8_t style_at(const TextRowImage *img, int32_t i) { return img->styles ? img->styles[i] : 0; }

// The background of a cell: its class's colour (class 150's when marked).
const uint8_t *bg_of(const TextRowImage *img, int32_t i) {
    uint8_t cls = style_at(img, i) & TEXT_STYLE_MARKED ? TEXT_CLASS_MARKED : img->bg_classes[i];
    return img->bg_table[cls];
}

const uint8_t *fg_of(const TextRowImage *img, int32_t i) {
    uint8_t cls = style_at(img, i) & TEXT_STYLE_MARKED ? TEXT_CLASS_MARKED : img->fg_classes[i];
    return img->fg_table[cls];
}

bool same_rgb(const uint8_t *a, const uint8_t *b) { return a[0] == b[0] && a[1] == b[1] && a[2] == b[2]; }

// Draws the collected units (one cell each but for a pair's second unit) in one call.
void flush_units(QwHdc dc, int32_t x, int32_t y, int32_t cells, const char16_t *units, const int32_t *dx, int32_t n,
                 int32_t cell_width, uint32_t options) {
    if (n == 0) return;
    QwRect r{x, y, x + cells * cell_width, y + text_cell_metrics.line_height};
    qw_ext_text_out(dc, x, y, options | ETO_CLIPPED, &r, units, n, dx);
}

}  // namespace

// ---- Character classes and dimming ----

uint32_t text_char_class(char32_t c, char32_t next, char16_t out[2]) {
    uint32_t bits = 0;
    out[1] = 0;
    if (c > 0xFFFF && c <= 0x10FFFF) {
        out[0] = (char16_t)(0xD800 + ((c - 0x10000) >> 10));
        out[1] = (char16_t)(0xDC00 + ((c - 0x10000) & 0x3FF));
        bits = TEXT_CH_PAIR | TEXT_CH_ONE_POINT;
    } else if (c >= 0xD800 && c <= 0xDBFF && next >= 0xDC00 && next <= 0xDFFF) {
        out[0] = (char16_t)c;
        out[1] = (char16_t)next;
        bits = TEXT_CH_PAIR;
    } else if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) {
        out[0] = 0xFFFD;
        return TEXT_CH_UNPAIRED;
    } else {
        out[0] = (char16_t)c;
    }
    uint32_t point = bits & TEXT_CH_PAIR ? (bits & TEXT_CH_ONE_POINT ? (uint32_t)c : 0x10000u + (((uint32_t)c - 0xD800) << 10) + ((uint32_t)next - 0xDC00)) : (uint32_t)c;
    if (char_is_blank_control(point)) bits |= TEXT_CH_BLANK;
    if (char_is_right_to_left(point)) bits |= TEXT_CH_RTL;
    if (char_is_nonspacing(point)) bits |= TEXT_CH_NONSPACING;
    return bits;
}

QwColor text_dim_colour(uint8_t red, uint8_t green, uint8_t blue, uint32_t flags) {
    if (text_pend_dim < 0) text_pend_dim = config_value_int(u"Editor\\PendDim", 192);
    if (text_susp_dim < 0) text_susp_dim = config_value_int(u"Editor\\SuspDim", 224);
    int32_t f = flags & ROW_PENDENT ? text_pend_dim : flags & ROW_SUSPENDED ? text_susp_dim : 256;
    uint32_t r = (uint32_t)(red * f) >> 8 & 0xFF, g = (uint32_t)(green * f) >> 8 & 0xFF, b = (uint32_t)(blue * f) >> 8 & 0xFF;
    return r | g << 8 | b << 16;
}

// ---- Runs ----

int32_t text_out_run(QwHdc dc, int32_t x, int32_t y, const char32_t *chars, int32_t first, int32_t count,
                     int32_t cell_width, uint32_t options) {
    const int32_t *adv = cell_advances(cell_width);
    char16_t units[TEXT_ADVANCE_CELLS + 1];
    int32_t dx[TEXT_ADVANCE_CELLS + 1];
    int32_t n = 0, start = 0;  // collected units; the cell they start at
    for (int32_t i = 0; i < count; i++) {
        char16_t u[2];
        char32_t next = i + 1 < count ? chars[first + i + 1] : 0;
        uint32_t cls = text_char_class(chars[first + i], next, u);
        if (cls == 0 && n < TEXT_ADVANCE_CELLS) {
            units[n] = u[0];
            dx[n++] = adv[0];
            continue;
        }
        flush_units(dc, x + start * cell_width, y, i - start, units, dx, n, cell_width, options);
        n = 0;
        start = i;
        if (cls == 0) {  // a piece full: the character opens the next
            units[n] = u[0];
            dx[n++] = adv[0];
            continue;
        }
        // A marked character in a cell of its own.
        char16_t own[2] = {u[0], u[1]};
        int32_t own_dx[2] = {cell_width, 0}, own_n = 1;
        if (cls & TEXT_CH_PAIR) own_n = 2;
        else if (cls & (TEXT_CH_NONSPACING | TEXT_CH_BLANK)) own[0] = u' ';
        flush_units(dc, x + i * cell_width, y, 1, own, own_dx, own_n, cell_width, options);
        if ((cls & TEXT_CH_PAIR) && !(cls & TEXT_CH_ONE_POINT)) i++;  // the low half's cell stays blank
        start = i + 1;
    }
    flush_units(dc, x + start * cell_width, y, count - start, units, dx, n, cell_width, options);
    return count;
}

int text_paint_bg_runs(QwHdc dc, const TextRowImage *img, int32_t x, int32_t y, int32_t cells, uint32_t flags) {
    if (!img->bg_classes) {
        qw_set_bk_color(dc, dimmed(img->background, flags));
        return 2;
    }
    int32_t cw = text_cell_metrics.cell_width, rh = text_cell_metrics.line_height;
    int32_t start = 0;
    for (int32_t i = 1; i <= cells; i++) {
        if (i < cells && same_rgb(bg_of(img, i), bg_of(img, start)) && style_at(img, i) == style_at(img, start)) continue;
        if (start == 0 && i == cells) {
            qw_set_bk_color(dc, dimmed(bg_of(img, 0), flags));
            return 2;
        }
        QwGdiObj brush = qw_create_solid_brush(dimmed(bg_of(img, start), flags));
        QwRect r{x + start * cw, y, x + i * cw, y + rh};
        qw_fill_rect(dc, &r, brush);
        qw_delete_object(brush);
        start = i;
    }
    return 0;
}

void text_paint_fg_runs(QwHdc dc, const TextRowImage *img, int32_t x, int32_t y, int32_t first, int32_t count,
                        int32_t cell_width, int32_t row_height, int run_flags, uint32_t flags) {
    if (count <= 0) return;
    bool selected = run_flags & TEXT_RUN_SELECTED;
    uint32_t options = run_flags & TEXT_RUN_OPAQUE && !selected ? ETO_OPAQUE : 0;
    if (!img->fg_classes) {
        if (!(run_flags & TEXT_RUN_KEEP_FONT)) qw_select_object(dc, ide_apl_font_style(0));
        qw_set_text_color(dc, selected ? qw_get_sys_color(COLOR_HIGHLIGHTTEXT) : dimmed(img->foreground, flags));
        text_out_run(dc, x + first * cell_width, y, img->chars, first, count, cell_width, options);
        return;
    }
    int32_t start = first, end = first + count;
    for (int32_t i = first + 1; i <= end; i++) {
        if (i < end && same_rgb(fg_of(img, i), fg_of(img, start)) && style_at(img, i) == style_at(img, start) &&
            (img->fg_classes[i] == TEXT_CLASS_UNDERLINED) == (img->fg_classes[start] == TEXT_CLASS_UNDERLINED))
            continue;
        uint8_t style = style_at(img, start);
        if (!(run_flags & TEXT_RUN_KEEP_FONT))
            qw_select_object(dc, ide_apl_font_style(2 * !!(style & TEXT_STYLE_BOLD) + !!(style & TEXT_STYLE_ITALIC)));
        qw_set_text_color(dc, selected ? qw_get_sys_color(COLOR_HIGHLIGHTTEXT) : dimmed(fg_of(img, start), flags));
        int32_t left = x + start * cell_width;
        text_out_run(dc, left, y, img->chars, start, i - start, cell_width, options);
        if (img->fg_classes[start] == TEXT_CLASS_UNDERLINED) {
            // Inverted along the cells' bottom pixel row.
            QwGdiObj pen = qw_create_pen(PS_SOLID, 1, QW_RGB(0, 0, 0));
            QwGdiObj old = qw_select_object(dc, pen);
            int32_t mode = qw_set_rop2(dc, R2_NOT);
            qw_move_to_ex(dc, left, y + row_height - 1, nullptr);
            qw_line_to(dc, x + i * cell_width, y + row_height - 1);
            qw_set_rop2(dc, mode);
            qw_select_object(dc, old);
            qw_delete_object(pen);
        }
        start = i;
    }
}

void text_paint_segment(QwHdc dc, const TextRowImage *img, int32_t x, int32_t y, int32_t sel_start, int32_t sel_end,
                        int32_t cells, uint32_t flags) {
    int32_t cw = text_cell_metrics.cell_width, rh = text_cell_metrics.line_height;
    int saved = qw_save_dc(dc);
    int run_flags = text_paint_bg_runs(dc, img, x, y, cells, flags);
    sel_start = std::clamp(sel_start, 0, cells);
    sel_end = std::clamp(sel_end, sel_start, cells);
    text_paint_fg_runs(dc, img, x, y, 0, sel_start, cw, rh, run_flags, flags);
    if (sel_end > sel_start) {
        QwRect r{x + sel_start * cw, y, x + sel_end * cw, y + rh};
        qw_fill_rect(dc, &r, qw_get_sys_color_brush(COLOR_HIGHLIGHT));
        qw_set_bk_mode(dc, TRANSPARENT);
        text_paint_fg_runs(dc, img, x, y, sel_start, sel_end - sel_start, cw, rh, TEXT_RUN_SELECTED, flags);
    }
    text_paint_fg_runs(dc, img, x, y, sel_end, cells - sel_end, cw, rh, run_flags, flags);
    qw_restore_dc(dc, saved);
}

// ---- Rows ----

namespace {

// The selected span of a buffer line in buffer columns (start == end: nothing).
void selected_span(const TextSelection *s, int line, int64_t length, int32_t *from, int32_t *to) {
    *from = *to = 0;
    if (!s) return;
    int first = std::min(s->start_line, s->end_line), last = std::max(s->start_line, s->end_line);
    if (line < first || line > last) return;
    bool forward = s->start_line < s->end_line || (s->start_line == s->end_line && s->start_col <= s->end_col);
    int32_t sc = forward ? s->start_col : s->end_col, ec = forward ? s->end_col : s->start_col;
    if (s->block) {
        *from = std::min(s->start_col, s->end_col);
        *to = std::max(s->start_col, s->end_col) + 1;
    } else if (line == first) {
        *from = sc;
        *to = first == last ? ec : (int32_t)length;
    } else if (line == last) {
        *to = ec;
    } else {
        *to = (int32_t)length;
    }
    *from = (int32_t)std::clamp<int64_t>(*from, 0, length);
    *to = (int32_t)std::clamp<int64_t>(*to, 0, length);
}

void paint_box(QwHdc dc, const TextRowImage *img, QwHwnd window, int32_t y, int32_t gutter_px) {
    int32_t cw = text_cell_metrics.cell_width, rh = text_cell_metrics.line_height;
    QwRect client{0, 0, 0, 0};
    qw_get_client_rect(window, &client);
    uint32_t f = img->flags;
    if ((f & (ROW_BOX | ROW_BOX_DOTTED)) && img->bg_classes) {
        QwLogBrush lb = {(uint32_t)BS_SOLID, colour_of(img->background), 0};
        QwGdiObj pen = qw_ext_create_pen(PS_COSMETIC | (f & ROW_BOX_DOTTED ? PS_ALTERNATE : PS_SOLID), 1, &lb, 0, nullptr);
        QwGdiObj old_pen = qw_select_object(dc, pen), old_brush = qw_select_object(dc, qw_get_stock_object(NULL_BRUSH));
        int32_t left = gutter_px - (f & ROW_BOX_LEFT ? 2 : 0);
        qw_rectangle(dc, left, y, client.right + 2, y + rh);
        qw_select_object(dc, old_brush);
        qw_select_object(dc, old_pen);
        qw_delete_object(pen);
    } else if (f & ROW_CLASS_BOX) {
        QwGdiObj pen = qw_create_pen(PS_SOLID, 1, colour_of(img->fg_table ? img->fg_table[TEXT_CLASS_BOX] : img->foreground));
        QwGdiObj old_pen = qw_select_object(dc, pen), old_brush = qw_select_object(dc, qw_get_stock_object(NULL_BRUSH));
        int32_t right = gutter_px + img->box_width * cw + 1;
        qw_rectangle(dc, gutter_px, y, right, y + rh);
        if (f & ROW_DOUBLE_BOX) qw_rectangle(dc, gutter_px + 1, y + 1, right - 1, y + rh - 1);
        qw_select_object(dc, old_brush);
        qw_select_object(dc, old_pen);
        qw_delete_object(pen);
    }
}

}  // namespace

void text_paint_rows(const QwPaint *ps, QwHwnd window, TextRowFn row_fn) {
    QwHdc dc = ps->hdc;
    int32_t cw = text_cell_metrics.cell_width, rh = text_cell_metrics.line_height;
    if (cw <= 0 || rh <= 0) return;
    qw_set_bk_mode(dc, TRANSPARENT);
    int32_t first_row = ps->paint.top / rh, first_col = ps->paint.left / cw;
    int32_t rows = (ps->paint.bottom + rh - 1) / rh - first_row, cols = (ps->paint.right + cw - 1) / cw - first_col;
    if (window && window == session_text_window()) {
        QwRect client{0, 0, 0, 0};
        qw_get_client_rect(window, &client);
        if ((first_col + cols) * cw > client.right && cols > 0) cols--;
        if ((first_row + rows) * rh > client.bottom && rows > 0) rows--;
    }
    if (cols <= 0 || rows <= 0) return;
    int32_t hwnd = (int32_t)window;
    bool in_table = jwm_table() && jwm_index_of_hwnd(hwnd) >= 0;
    int view_first = 0, top = 0, last = 0;
    if (in_table) jwm_view_origin(hwnd, 0, &view_first, &top, &last);
    int32_t gutter = in_table ? jwm_gutter_of_hwnd(window) : 0;
    // Only the gutter left of the text shifts its columns.
    int index = in_table ? jwm_index_of_hwnd(hwnd) : -1;
    if (index > 0) view_first = editrec_int(ws_ptr(jwm_record_word(index)), ER_LEFT_COL) - gutter;
    TextSelection *sel = in_table ? sel_get(window) : nullptr;
    if (sel && sel->start_col == sel->end_col && sel->start_line == sel->end_line) sel = nullptr;
    for (int32_t row = first_row; row < first_row + rows; row++) {
        const TextRowImage *img = row_fn(window, row, first_col, cols);
        if (!img || !img->chars) continue;
        int32_t from = 0, to = 0;
        if (sel) {
            int line = jwm_row_to_line(hwnd, row);
            selected_span(sel, line, jwm_line_length(hwnd, line), &from, &to);
            // Buffer columns to painted cells.
            from = std::clamp(from - view_first - first_col, 0, cols);
            to = std::clamp(to - view_first - first_col, 0, cols);
        }
        int32_t y = row * rh;
        text_paint_segment(dc, img, first_col * cw, y, from, to, cols, img->flags);
        paint_box(dc, img, window, y, gutter * cw);
        if (img->gutter) jedit_paint_gutter_row(window, dc, row, img->gutter);
    }
}

// ---- The row routines ----

namespace {

TextRowImage row_image;
uint8_t row_bg[ROW_TEXT_MAX], row_styles[ROW_TEXT_MAX];

// The image started on the characters in a colour set; the default colours those of a class.
TextRowImage &image_begin(const char32_t *chars, const ColourSet &set, uint8_t cls, const uint8_t *box) {
    TextRowImage &img = row_image;
    img = TextRowImage{};
    img.chars = chars;
    img.fg_table = set.foreground;
    img.bg_table = set.background;
    memcpy(img.foreground, set.foreground[cls], 3);
    memcpy(img.background, box, 3);
    img.styles = row_styles;
    return img;
}

}  // namespace

const TextRowImage *text_row_image_editor(QwHwnd window, int32_t row, int32_t first_column, int32_t count) {
    int32_t hwnd = (int32_t)window;
    if (!jwm_table() || jwm_index_of_hwnd(hwnd) <= 0) return nullptr;
    count = std::min(count, (int32_t)ROW_TEXT_MAX);
    const RowPaintInfo *info = jwm_row_paint_info(hwnd, row, first_column, count);
    uint8_t row_class = jedit_render_block.row_class;
    int32_t gutter = jwm_gutter_of_hwnd(window);
    // The row box in the row class's text colour.
    TextRowImage &img = image_begin(info->text, colours_main, row_class, colours_main.foreground[row_class]);
    img.flags = info->flags;
    // The gutter's cells keep their columns' classes, the text takes the row's.
    const uint8_t *classes = info->classes ? info->classes : first_column < RENDER_CELLS ? jedit_render_block.classes + first_column : nullptr;
    for (int32_t i = 0; i < count; i++) {
        uint8_t cls = classes && first_column + i < RENDER_CELLS ? classes[i] : row_class;
        row_bg[i] = first_column + i < gutter ? cls : row_class;
        uint8_t fg = info->classes ? cls : row_class;
        row_styles[i] = colours_main.style[fg] & (TEXT_STYLE_BOLD | TEXT_STYLE_ITALIC);
    }
    img.fg_classes = info->classes;
    img.bg_classes = row_bg;
    img.box_width = std::max(0, editrec_int(ws_ptr(jwm_record_word(jwm_index_of_hwnd(hwnd))), ER_VIS_COLS) - gutter);
    img.gutter = info;
    return &img;
}

const TextRowImage *text_row_image_session(QwHwnd, int32_t row, int32_t first_column, int32_t count) {
    SessionRowRender *r = session_row_render(row, first_column, std::min(count, (int32_t)ROW_RENDER_MAX));
    if (!r) return nullptr;
    uint8_t code = (uint8_t)r->row_code;
    TextRowImage &img = image_begin(r->chars, colours_session, code, colours_session.background[code]);
    img.fg_classes = r->codes;
    for (int32_t i = 0; i < r->count && i < ROW_TEXT_MAX; i++)
        row_styles[i] = colours_session.style[r->codes[i]] & (TEXT_STYLE_BOLD | TEXT_STYLE_ITALIC);
    return &img;
}
