// Automatic sizes of a Grid's lines. See autosize.h.
#include "gui/grid/window/autosize.h"

#include <algorithm>

#include "controls/fonts.h"
#include "controls/textconv.h"
#include "gui/grid/model/model.h"
#include "gui/grid/paint/cells.h"
#include "gui/grid/paint/format.h"
#include "gui/grid/paint/sortglyph.h"
#include "gui/grid/paint/titles.h"
#include "gui/grid/paint/titlewalk.h"
#include "gui/grid/window/resize.h"
#include "gui/grid/window/scrollbars.h"
#include "gui/guiobj.h"
#include "host/draw/bitmap.h"
#include "host/draw/syscolor.h"
#include "host/draw/text.h"
#include "memory/regs.h"

static constexpr int32_t AUTOSIZE_TEXT_UNITS = 1024;
static constexpr int AUTOSIZE_PUSH = 0, AUTOSIZE_DROP = 8;
static constexpr int32_t AUTOSIZE_CHECK_EXTRA = 21, AUTOSIZE_PAD = 10;

static char16_t autosize_text[AUTOSIZE_TEXT_UNITS + 1];

// The text an input shows: an Edit's, a Combo's, a DateTimePicker's or a ComboEx's window text,
// a Label's Caption; -1 for the other classes.
static int32_t autosize_input_text(Word input) {
    uint8_t *r = gui_object_find(input);
    if (!r) return -1;
    int cls = r[GREC_CLASS];
    if (cls == GC_EDIT || cls == GC_COMBO || cls == GC_DATETIMEPICKER || cls == GC_COMBOEX) {
        QwHwnd w = (QwHwnd)gui_object_hwnd(input);
        return w ? qw_get_window_text(w, autosize_text, AUTOSIZE_TEXT_UNITS) : 0;
    }
    if (cls == GC_LABEL) {
        const char16_t *c = gui_caption_wide(input);
        int32_t n = 0;
        while (c && c[n] && n < AUTOSIZE_TEXT_UNITS) autosize_text[n] = c[n], n++;
        return n;
    }
    return -1;
}

// A Button input's caption (its window's text, else its Caption).
static int32_t autosize_button_caption(Word input) {
    if (QwHwnd w = (QwHwnd)gui_object_hwnd(input)) return qw_get_window_text(w, autosize_text, AUTOSIZE_TEXT_UNITS - 1);
    const char16_t *c = gui_caption_wide(input);
    int32_t n = 0;
    while (c && c[n] && n < AUTOSIZE_TEXT_UNITS - 1) autosize_text[n] = c[n], n++;
    return n;
}

uint32_t grid_measure_cell(Word grid, QwHdc dc, int32_t col, int32_t row, int32_t *parts) {
    if (parts) parts[0] = parts[1] = parts[2] = 0;
    QwGdiObj old_font = grid_select_cell_font(dc, grid, grid_cell_type(grid, col, row));
    int32_t cc = 0, cr = 0, flags = 0, n = -1;
    grid_current_cell(grid, &cc, &cr);
    Word input = grid_cell_input_object(grid, col, row);
    const char16_t *text = autosize_text;
    if (input && cc == col && cr == row) n = autosize_input_text(input);
    if (n < 0) {
        n = 0;
        text = grid_format_cell(grid, col, row, 0, &flags, &n);
    }
    int32_t extra = 0;
    if (uint8_t *r = input ? gui_object_find(input) : nullptr) {
        int cls = r[GREC_CLASS];
        if (cls == GC_BUTTON && r[GREC_STYLE] != AUTOSIZE_PUSH) {
            n = autosize_button_caption(input);
            text = autosize_text;
            extra = AUTOSIZE_CHECK_EXTRA;
        } else if (cls == GC_COMBO || cls == GC_DATETIMEPICKER || cls == GC_COMBOEX) {
            extra = qw_get_system_metrics(SM_CXVSCROLL) + (r[GREC_STYLE] == AUTOSIZE_DROP ? 0 : AUTOSIZE_PAD);
        }
    }
    int32_t width = extra, height = 0;
    if (text && n > 0) {
        QwRect rect{0, 0, 32767, 32767};
        qw_draw_text(dc, text, n, &rect, DT_CALCRECT);
        width = rect.right - rect.left + AUTOSIZE_PAD + extra;
        height = rect.bottom - rect.top + ((flags & 1) ? AUTOSIZE_PAD : 0);
        int32_t ch = grid_align_char(grid);
        if (parts && ch) {
            int32_t split = grid_align_split(text, n, (char16_t)ch);
            QwSize s{0, 0};
            qw_get_text_extent_point32(dc, text, split, &s);
            parts[0] = s.cx;
            s = QwSize{0, 0};
            if (split + 1 < n) qw_get_text_extent_point32(dc, text + split + 1, n - split - 1, &s);
            parts[1] = split < n ? s.cx : 0;
            char16_t c = (char16_t)ch;
            s = QwSize{0, 0};
            qw_get_text_extent_point32(dc, &c, 1, &s);
            parts[2] = s.cx;
        }
    }
    if (old_font) qw_select_object(dc, old_font);
    return ((uint32_t)(height & 0xFFFF) << 16) | (uint32_t)(width & 0xFFFF);
}

uint32_t grid_measure_title(Word grid, QwHdc dc, int32_t col, int32_t row) {
    int is_col = row == -1;
    int32_t line = is_col ? col : row;
    QwGdiObj old_font = 0;
    if (QwGdiObj f = gui_font_handle(grid)) old_font = qw_select_object(dc, f);
    int32_t items = grid_title_depth_count(grid, is_col), h = 0, w = 0;
    bool found = false;
    int32_t start = grid_title_group_start(grid, is_col, line);
    for (int32_t t = start < 0 ? 0 : start;; t++) {
        if (t > start && (!items || t >= items || grid_title_depth(grid, is_col, t) == 0)) break;
        int32_t first = grid_title_first_cell(grid, is_col, t);
        if (first > line) break;
        if (first != line) continue;
        found = true;
        int32_t n = grid_title_text_or_default(grid, is_col, t);
        QwRect r{0, 0, 32767, 32767};
        qw_draw_text(dc, grid_title_buffer, n, &r, DT_CALCRECT);
        int32_t tw = r.right - r.left, th = r.bottom - r.top;
        QwColor key;
        if (is_col)
            if (QwGdiObj glyph = grid_sort_glyph(grid, line, &key)) {
                QwBitmap bm{};
                if (qw_get_object(glyph, sizeof bm, &bm)) tw += bm.bmWidth + AUTOSIZE_PAD;
            }
        h = std::max(h, th), w = std::max(w, tw);
        if (!items) break;
    }
    if (old_font) qw_select_object(dc, old_font);
    if (!found) return 0;
    return ((uint32_t)((h + 2) & 0xFFFF) << 16) | (uint32_t)((w + AUTOSIZE_PAD) & 0xFFFF);
}

// The size the line's contents ask for.
static int32_t autosize_measure(Word grid, QwHdc dc, int32_t index, int dimension, int titles) {
    int32_t rows = 0, cols = 0;
    grid_values_count(grid, &rows, &cols);
    if (index < 0) {
        GridTitleMeasure m{dc, 0, 1, 0};
        int is_col = dimension == 0;  // TitleHeight from the column titles, TitleWidth from the row titles
        grid_title_walk(grid, is_col, grid_title_measure_one, &m, 1);
        return grid_title_measure_result(&m);
    }
    if (dimension == 0) {
        int32_t size = -1;
        if (titles) {
            int32_t m = (int32_t)grid_measure_title(grid, dc, -1, index);
            size = m < -65536 ? -1 : (int32_t)(((uint32_t)m >> 16) & 0xFFFF);
        }
        for (int32_t c = 0; c < cols; c++) size = std::max(size, (int32_t)(grid_measure_cell(grid, dc, c, index, nullptr) >> 16));
        return std::max(size, grid_row_height_default(grid));
    }
    int32_t w0 = -1;
    if (titles) {
        w0 = (int16_t)(grid_measure_title(grid, dc, index, -1) & 0xFFFF);
        if (w0 < -1) w0 = -1;
    }
    int32_t size = -1, before = 0, after = 0, ch = 0;
    bool align = grid_align_char(grid) != 0;
    for (int32_t r = 0; r < rows; r++) {
        int32_t parts[3];
        uint32_t m = grid_measure_cell(grid, dc, index, r, align ? parts : nullptr);
        if (!align) {
            size = std::max(size, (int32_t)(m & 0xFFFF));
            continue;
        }
        before = std::max(before, parts[0]);
        after = std::max(after, parts[1]);
        if (parts[2]) ch = parts[2];
    }
    if (align && rows > 0) size = before + ch + after + AUTOSIZE_PAD;
    return std::max(size, w0);
}

int32_t grid_autosize(Word grid, int32_t index, int dimension, int titles, int user) {
    QwHwnd w = grid_window(grid);
    if (!w) return -1;
    reg_save(1, 10);
    grid_default_row_height(grid);
    QwHdc dc = qw_get_dc(w);
    int32_t rows = 0, cols = 0;
    grid_values_count(grid, &rows, &cols);
    int32_t count = dimension ? cols : rows;
    if (index >= count) index = count - 1;
    QwGdiObj old_font = 0;
    if (QwGdiObj f = gui_font_handle(grid)) old_font = qw_select_object(dc, f);
    int32_t size = autosize_measure(grid, dc, index, dimension, titles);
    if (old_font) qw_select_object(dc, old_font);
    qw_release_dc(w, dc);
    if (size >= 0) {
        GridResizeDrag d{};
        d.dimension = dimension;
        d.grid = grid;
        d.index = index;
        grid_resize_finish(d, size, user);
    }
    reg_restore(1, 10);
    grid_update_scrollbars(grid);
    return size;
}
