// Grid cell text: formatting a cell's value, the text buffers, AlignChar widths and drawing cell
// text. See format.h.
#include "gui/grid/paint/format.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "controls/fonts.h"
#include "controls/gridinputs.h"
#include "controls/textconv.h"
#include "core/parseint.h"
#include "display/display.h"
#include "display/locale.h"
#include "err.h"
#include "gui/grid/paint/cells.h"
#include "gui/grid/model/model.h"
#include "gui/objlife.h"
#include "gui/props/fieldvalue.h"
#include "gui/props/proprules.h"
#include "gui/shadow.h"
#include "gui/windows/winprops.h"
#include "host/draw/text.h"
#include "memory/acc.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "names/ns.h"
#include "structural/struct.h"

static char16_t grid_text[GRID_TEXT_UNITS];
static char16_t *grid_big_text = nullptr;
static size_t grid_big_bytes = 0;
bool grid_text_buffer_refuse = false;
int64_t grid_align_measures = 0;

char16_t *grid_text_buffer(size_t bytes) {
    if (bytes == 0) {
        free(grid_big_text);
        grid_big_text = nullptr;
        grid_big_bytes = 0;
        return nullptr;
    }
    if (bytes <= grid_big_bytes) return grid_big_text;
    if (grid_text_buffer_refuse) return nullptr;
    void *grown = realloc(grid_big_text, bytes);
    if (!grown) return nullptr;
    grid_big_text = static_cast<char16_t *>(grown);
    grid_big_bytes = bytes;
    return grid_big_text;
}

// Runs body with registers 1-10 saved, under a guard: the error number (0 when none); what an
// error left on the frame stack above the saved registers goes.
template <class Body> static uint32_t grid_guarded(Body body) {
    Word depth = frame_list_depth();
    reg_save(1, 10);
    uint32_t en = err_guarded(body);
    while (frame_list_depth() > depth + 1) frame_pop();
    reg_restore(1, 10);
    return en;
}

void grid_mix_value() {
    Word v = GridScratchReg();
    if (!ws_is_block(v) || ns_space_of(v) || ws_kind(ws_ptr(v)) != BK_NESTED) return;
    Word mixed = 0;
    grid_guarded([&] {
        Rarg() = ws_counted(GridScratchReg());
        prim_mix(0);
        mixed = reg_take(REG_RSLT);
    });
    if (!mixed) return;
    slot_release(&GridScratchReg());
    GridScratchReg() = mixed;
}

// The field type of a cell's input object and its Decimals: an Edit's, Label's or Spinner's
// FieldType, 10 for a DateTimePicker, else 0.
static int32_t grid_input_field_type(Word input, int32_t *decimals) {
    *decimals = -1;
    if (!input || !gui_object_find(input)) return 0;
    int cls = gui_object_class(input);
    if (cls == GC_DATETIMEPICKER) return 10;
    if (cls != GC_EDIT && cls != GC_LABEL && cls != GC_SPINNER) return 0;
    int32_t type = gui_field_type(input);
    *decimals = (int32_t)gui_rec_u32(gui_object_find(input), GREC_DECIMALS);
    return type == GUI_FIELD_NONE ? 0 : type;
}

static bool grid_is_numeric(const Word *a) {
    return ws_kind(a) == BK_SIMPLE && (ElementTypeInfoTable[ws_elem_type(a)].flags & ETF_NUMERIC);
}
static bool grid_is_chars(const Word *a) { return ws_kind(a) == BK_SIMPLE && ws_is_char_type(ws_elem_type(a)); }

// The text of out as the result: the length answered.
struct GridText {
    char16_t *units;
    int32_t length;
};

// The default display of the value in GridScratchReg, rows joined by CR LF; high minus as
// hyphen-minus for numbers. The display goes to the growable buffer when it needs more than the
// fixed one (cut to the fixed one when that cannot grow).
static GridText grid_default_display(int32_t *flags) {
    GridText t{grid_text, 0};
    Word shown = 0;
    grid_guarded([&] {
        Rarg() = ws_counted(GridScratchReg());
        disp_format_matrix(DM_MATRIX);
        shown = reg_take(REG_RSLT);
    });
    if (!ws_is_block(shown)) return t;
    LocalRoot root;
    roots_link(&root, shown);
    Word *m = ws_ptr(shown);
    Word rows = ws_rank(m) == 2 ? m[3] : 1, need = ws_array_count(m) + 2 * rows + 1;
    if ((size_t)need > GRID_TEXT_UNITS)
        if (char16_t *big = grid_text_buffer((size_t)need * sizeof(char16_t))) t.units = big;
    Word room = t.units == grid_text ? (Word)GRID_TEXT_UNITS : need;
    t.length = (int32_t)gui_text_to_wide(shown, t.units, room);
    if (rows > 1) *flags |= GRID_FMT_MULTILINE;
    roots_unlink(&root);
    slot_release(&root.value);
    if (*flags & GRID_FMT_NUMERIC)
        for (int32_t i = 0; i < t.length; i++)
            if (t.units[i] == u'¯') t.units[i] = u'-';
    return t;
}

// The first number of a simple numeric array as a field value: a complex number with no
// imaginary part made real.
static NumRecord grid_number_of(Word *a) {
    NumRecord n{};
    int type = ws_elem_type(a);
    if (type == ET_COMPLEX) {
        const double *z = reinterpret_cast<const double *>(ws_array_data(a));
        n.type = z[1] == 0 ? ET_DOUBLE : ET_COMPLEX;
        n.value[0] = z[0];
        n.value[1] = z[1];
    } else if (type == ET_DEC128) {
        n.type = ET_DEC128;
        memcpy(&n.dec, ws_array_data(a), sizeof n.dec);
    } else {
        n.type = ET_DOUBLE;
        n.value[0] = pk_item_as_double(a, 0, 0);
    }
    return n;
}

static GridText grid_copy_text(const char16_t *s, size_t n) {
    if (n >= GRID_TEXT_UNITS) n = GRID_TEXT_UNITS - 1;
    memcpy(grid_text, s, n * sizeof(char16_t));
    grid_text[n] = 0;
    return GridText{grid_text, (int32_t)n};
}

// The text of a typed field value (field types 1-5, 7 and 9-10 other than dates).
static GridText grid_typed_text(Word grid, Word input, int32_t col, int32_t row, int raw, int32_t decimals,
                                int32_t *flags) {
    GridText none{grid_text, 0};
    Word *a = ws_ptr(GridScratchReg());
    if (ws_array_count(a) == 0 || !grid_is_numeric(a)) return none;
    NumRecord number = grid_number_of(a);
    if (number.type == ET_COMPLEX) *flags |= GRID_FMT_COMPLEX;
    Word format = grid_cell_format_string(grid, input, col, row);
    if (format && !raw) {
        FieldValue v{number, decimals, 1, 0, format, 0};
        char16_t out[GUI_FMT_BUFFER];
        if (!gui_fmt_value(&v, out)) return none;
        return grid_copy_text(out, std::char_traits<char16_t>::length(out));
    }
    std::u16string text;
    if (input && number.type == ET_DOUBLE && gui_field_format_number(input, number.value[0], &text))
        return grid_copy_text(text.data(), text.size());
    size_t n = num_value_text(ws_word(a), grid_text, GRID_TEXT_UNITS, decimals < 0 ? disp_read_pp() : decimals);
    return GridText{grid_text, (int32_t)n};
}

const char16_t *grid_format_cell(Word grid, int32_t col, int32_t row, int raw, int32_t *flags, int32_t *length) {
    grid_text[0] = 0;
    *flags = 0;
    *length = 0;
    slot_release(&GridScratchReg());
    Word *values = grid_values(grid);
    if (!values || col < 0 || row < 0 || row >= values[3] || col >= values[4]) return grid_text;
    if (!grid_cellset_bit(grid, col, row)) return grid_text;
    int64_t at = (int64_t)row * values[4] + col;
    if (ws_kind(values) == BK_NESTED) GridScratchReg() = ws_counted(ws_array_data(values)[at]);
    else pk_item_scalar(&GridScratchReg(), values, at);
    Word input = grid_cell_input_object(grid, col, row);
    int32_t decimals;
    int32_t type = grid_input_field_type(input, &decimals);

    Word v = GridScratchReg();
    bool reference = !ws_is_block(v) || ns_space_of(v);
    if (!reference && grid_is_numeric(ws_ptr(v))) *flags |= GRID_FMT_NUMERIC;
    if (!reference && ws_kind(ws_ptr(v)) == BK_NESTED) grid_mix_value();
    v = GridScratchReg();
    Word *a = reference ? nullptr : ws_ptr(v);
    if (a) {
        int rank = ws_rank(a);
        bool wide = rank >= 2 || (rank == 1 && a[3] > 1) || grid_is_chars(a);
        if (wide && type != 0 && type != 6 && type != 10) type = 0;
        if (grid_is_numeric(a) && grid_cell_format_string(grid, input, col, row)) type = 1;
    }
    if (type > 10) sys_error(125);

    GridText t{grid_text, 0};
    if (type == 0 || type == 6 || type == 8 || !a) {
        if (a && grid_is_chars(a) && ws_rank(a) <= 1) {
            t.length = (int32_t)gui_text_to_wide(v, grid_text, GRID_TEXT_UNITS);
        } else if (a && grid_is_numeric(a) && ws_array_count(a) == 1) {
            t.length = (int32_t)num_value_text(v, grid_text, GRID_TEXT_UNITS, disp_read_pp());
        } else {
            t = grid_default_display(flags);
        }
    } else if (type == 10) {
        int32_t idn = 0, time = 0;
        if (!grid_cell_show_input(grid, col, row) && cal_parse_date_time(v, &idn, &time) == 0) {
            int32_t n = cell_date_time_text(input, idn, time);
            t = grid_copy_text(cell_date_time_buffer, (size_t)(n > 0 ? n : 0));
        }
    } else {
        t = grid_typed_text(grid, input, col, row, raw, decimals, flags);
    }
    *length = t.length;
    return t.units;
}

int32_t grid_align_split(const char16_t *text, int32_t length, char16_t ch) {
    for (int32_t i = 0; i < length; i++)
        if (text[i] == ch) return i;
    int32_t i = length;
    while (i > 1 && !(text[i - 1] >= u'0' && text[i - 1] <= u'9')) i--;
    return i;
}

// ---- AlignChar widths ----

// The column widths cached on the Grid's window: the count, then one width per column.
static int32_t *grid_align_cache(Word grid, int32_t columns) {
    uint64_t w = gui_object_hwnd(grid);
    if (!w) return nullptr;
    int32_t *cache = reinterpret_cast<int32_t *>(wprop_get(w, GRID_WPROP_ALIGN_WIDTHS));
    if (cache && cache[0] == columns) return cache;
    cache = static_cast<int32_t *>(malloc(sizeof(int32_t) * (size_t)(columns + 1)));
    if (!cache) return nullptr;
    cache[0] = columns;
    for (int32_t i = 1; i <= columns; i++) cache[i] = -1;
    wprop_set_owned(w, GRID_WPROP_ALIGN_WIDTHS, cache);
    return cache;
}

void grid_align_width_reset(Word grid, int32_t col) {
    int32_t rows, columns;
    grid_values_count(grid, &rows, &columns);
    if (int32_t *cache = grid_align_cache(grid, columns); cache && col >= 0 && col < columns) cache[1 + col] = -1;
}

static int32_t grid_text_width(QwHdc dc, const char16_t *s, int32_t n) {
    QwSize size{0, 0};
    if (n > 0) qw_get_text_extent_point32(dc, s, n, &size);
    return size.cx;
}

// Measures a column: the widest part before the split and after the AlignChar, over every row.
static void grid_align_measure(Word grid, int32_t col, int32_t rows, char16_t ch, int32_t *before, int32_t *after) {
    grid_align_measures++;
    *before = *after = 0;
    QwHdc dc = font_object_dc(0);
    QwGdiObj old = 0;
    int32_t font_type = -1;  // the cell type whose font is selected
    for (int32_t row = 0; row < rows; row++) {
        int32_t flags, n;
        const char16_t *text = grid_format_cell(grid, col, row, 0, &flags, &n);
        if (int32_t type = grid_cell_type(grid, col, row); type != font_type) {
            QwGdiObj replaced = grid_select_cell_font(dc, grid, type);
            if (font_type < 0) old = replaced;
            font_type = type;
        }
        int32_t split = grid_align_split(text, n, ch);
        int32_t b = grid_text_width(dc, text, split);
        if (b > *before) *before = b;
        if (split < n && text[split] == ch) {
            int32_t a = grid_text_width(dc, text + split + 1, n - split - 1);
            if (a > *after) *after = a;
        }
    }
    if (old) qw_select_object(dc, old);
    slot_release(&GridScratchReg());
    font_release_dc(0, dc);
}

int32_t grid_align_width(Word grid, int32_t col, int left_part) {
    char16_t ch = (char16_t)grid_align_char(grid);
    if (!ch) return -1;
    int32_t rows, columns;
    grid_values_count(grid, &rows, &columns);
    if (rows == 0 || col < 0 || col >= columns) return -1;
    int32_t *cache = grid_align_cache(grid, columns);
    if (cache && cache[1 + col] >= 0) return cache[1 + col];
    int32_t before, after;
    grid_align_measure(grid, col, rows, ch, &before, &after);
    int32_t w = left_part ? before : after;
    // The cache may have moved while the texts were formatted: found again.
    if ((cache = grid_align_cache(grid, columns))) cache[1 + col] = w;
    return w;
}

// ---- Drawing ----

void grid_draw_cell_text(Word grid, QwHdc dc, const QwRect *rect, const char16_t *text, int32_t length,
                         uint32_t format, int numeric, int32_t align_width, int align_left) {
    QwRect r = *rect;
    if (r.bottom - r.top >= grid_row_height_default(grid) && (r.bottom - r.top) % 2) r.top++, r.bottom++;
    if (format & DT_RIGHT) r.right = r.right - 5 < r.left ? r.left : r.right - 5;
    std::u16string shown(text, (size_t)length);
    int32_t fill = grid_overflow_char(grid);
    if (grid_text_width(dc, shown.data(), length) > r.right - r.left) {
        if (numeric && fill) {
            char16_t point = locale_read_separators().decimal;
            for (char16_t &c : shown)
                if (c != point) c = (char16_t)fill;
            format &= ~(uint32_t)(DT_RIGHT | DT_CENTER);
        } else if (!numeric) {
            format = (format & ~(uint32_t)(DT_RIGHT | DT_CENTER)) | DT_END_ELLIPSIS;
        }
    }
    char16_t ch = (char16_t)grid_align_char(grid);
    if (align_width >= 0 && ch) {
        int32_t split = grid_align_split(shown.data(), length, ch);
        if (align_left) {
            r.left += align_width - grid_text_width(dc, shown.data(), split);
        } else if (split < length && shown[(size_t)split] == ch) {
            r.right += grid_text_width(dc, shown.data() + split + 1, length - split - 1) - align_width;
        } else {
            r.right -= align_width + grid_text_width(dc, &ch, 1);
        }
    }
    if (r.right > 32764 && !(format & (DT_RIGHT | DT_CENTER))) {
        r.right = 32764;
        format |= DT_END_ELLIPSIS;
    }
    qw_draw_text(dc, shown.data(), length, &r, format);
}
