// Layout of the default display: the measuring pass that builds the layout tree and the
// emitting pass that writes the display line by line, both over work frames, never recursive.
#include "core/parseint.h"
#include "display/layout.h"

#include <cstring>

#include "display/dispfn.h"
#include "display/display.h"
#include "err.h"
#include "memory/pockutil.h"

const Word DISP_LINE_LIMIT = 0xFFFFFFFF;             // lines, rows, heights and widths
const Word COLUMN_MAX = (Word)1 << 60;

[[noreturn]] static void limit_error(int32_t detail, int line) {
    err_raise(EN_LIMIT, detail, 0, LAYOUT_SOURCE, line);
}

// The root takes a counted reference to v in place of what it held.
static void set_root(LocalRoot *r, Word v) {
    ws_add_ref(v);
    slot_release(&r->value);
    r->value = v;
}

// Opens the cell accessor on the array in cur.
static void open_cells(DisplayState *ds) {
    acc_open(&ds->cell, &ds->cur.value, 0);
    ds->cell.target_type = ET_CHARAV;  // never ET_POINTER: its item is no root
}

static bool is_numeric_type(int type) { return ElementTypeInfoTable[type].flags & ETF_NUMERIC; }

void disp_end_line_none(DisplayState *, int) {}

// n fill characters with class 0, through put_char in every mode.
static void layout_put_fill(DisplayState *ds, Word n) {
    for (Word k = 0; k < n; k++) ds->put_char(ds, ds->fill, CC_OTHER);
}

// ---- Layout blocks ----

Word *disp_layout_alloc(Word n, int kind) {
    Word *p = ws_alloc_words(DL_RECORDS + 2 * n);
    p[1] = 1;
    p[2] = BK_PAIRS | (Word)kind << 8;
    p[DL_N] = n;
    memset(p + DL_INDEX, 0, (DL_RECORDS - DL_INDEX) * sizeof(Word));
    int64_t width = 0;
    uint32_t format = 0;
    if (kind < ET_COUNT && kind != ET_POINTER) {
        width = 1;
        format = is_numeric_type(kind) ? CF_NUMERIC : 0;
    }
    p[DL_SUMMARY] = format;
    ColumnFormat *c = disp_columns(p);
    for (Word k = 0; k < n; k++) c[k] = ColumnFormat{width, format, 0};
    return p;
}

Word disp_layout_lines(Word *layout) {
    if (disp_layout_kind(layout) == LK_NESTED) layout = ws_ptr(layout[DL_LINES]);
    Word n = layout[DL_LINES];
    if (n > DISP_LINE_LIMIT) limit_error(0, LAYOUT_LINE_HEIGHT);
    return n;
}

Word disp_layout_total_width(Word *layout) {
    if (disp_layout_kind(layout) == LK_NESTED) layout = ws_ptr(layout[DL_WIDTH]);
    return layout[DL_WIDTH];
}

// Remaining lines of a layout, one fewer.
static void take_line(Word *layout) {
    if (disp_layout_kind(layout) == LK_NESTED) layout = ws_ptr(layout[DL_LINES]);
    layout[DL_LINES]--;
}

// ---- Measuring ----

void disp_layout_open(DisplayState *ds) {
    Word *a = ws_ptr(ds->cur.value);
    bool simple = ws_kind(a) == BK_SIMPLE;
    if (simple) pk_squeeze(a);
    open_cells(ds);
    // A nested array without items shows as a simple one: ⍬ and 0⍴⊂⍬ both as one empty line.
    int type = simple ? ws_elem_type(a) : ET_CHAR32;
    simple |= ds->cell.count == 0;
    int r = ds->cell.rank;
    Word cols = r ? ds->cell.shape[r - 1] : 1;
    // Planes of rank 3 are one blank line apart, rank-3 blocks of rank 4 two, and so on; a
    // nested array counts only those separators here.
    Word lines = simple ? 1 : 0, rows = 1;
    for (int i = r - 2, k = 0; i >= 0; i--, k++) {
        Word axis = ds->cell.shape[i], t;
        if (__builtin_mul_overflow(rows, axis, &rows) || rows > DISP_LINE_LIMIT)
            limit_error(LAYOUT_DETAIL_LINES, LAYOUT_LINE_ROWS);
        if (axis == 0) {
            lines = 0;
            continue;
        }
        if (__builtin_mul_overflow(axis, lines + k, &t) || t - k > DISP_LINE_LIMIT)
            limit_error(LAYOUT_DETAIL_LINES, LAYOUT_LINE_ROWS);
        lines = t - k;
    }
    if (cols > COLUMN_MAX) limit_error(LAYOUT_DETAIL_COLUMNS, LAYOUT_LINE_COLUMNS);
    slot_release(&ds->lay.value);
    if (!ds->cell.count) {
        // No items: a blank layout of the width the columns would have at their least, with no
        // record per column, so an empty array of any width costs nothing per column.
        Word w = is_numeric_type(type) ? (cols ? 2 * cols - 1 : 0) : cols;
        if (w > DISP_LINE_LIMIT) limit_error(0, LAYOUT_LINE_WIDTH);
        Word *l = disp_layout_alloc(0, LK_BLANK);
        l[DL_LINES] = lines;
        l[DL_WIDTH] = w;
        l[DL_SUMMARY] = is_numeric_type(type) ? CF_NUMERIC : 0;
        l[2] |= (Word)r << 4;
        ds->lay.value = ws_word(l);
        return;
    }
    if (simple) {
        Word *l = disp_layout_alloc(cols, type);
        l[DL_LINES] = lines;
        l[2] |= (Word)r << 4;
        ds->lay.value = ws_word(l);
        return;
    }
    Word count = ds->cell.count;
    Word *l = disp_layout_alloc(count ? count : 1, LK_NESTED);
    l[2] |= (Word)r << 4;
    ds->lay.value = ws_word(l);
    Word *c = disp_layout_alloc(cols, LK_COLUMNS);
    ws_ptr(ds->lay.value)[DL_WIDTH] = ws_word(c);
    Word *rs = disp_layout_alloc(rows, LK_ROWS);
    rs[DL_LINES] = lines;
    ws_ptr(ds->lay.value)[DL_LINES] = ws_word(rs);
}

void disp_layout_width(DisplayState *ds) {
    Word *l = ws_ptr(ds->lay.value);
    Word n = l[DL_N], w = n;
    if (is_numeric_type(disp_layout_kind(l))) {
        ColumnFormat *c = disp_columns(l);
        w = n ? n - 1 : 0;
        for (Word k = 0; k < n; k++) w += c[k].width;
    }
    if (w > DISP_LINE_LIMIT) limit_error(0, LAYOUT_LINE_WIDTH);
    l[DL_WIDTH] = w;
}

void disp_note_item(DisplayState *ds, ColumnFormat *f, Word item) {
    if (!ws_is_block(item)) err_raise(EN_NONCE, 0, 0, LAYOUT_SOURCE, LAYOUT_LINE_NULL);
    Word *p = ws_ptr(item);
    if (ws_kind(p) != BK_SIMPLE || ws_rank(p) != 0) {
        f->format |= CF_NONSCALAR;
        return;
    }
    int type = ws_elem_type(p);
    if (!is_numeric_type(type)) return;
    // A type measured in two passes makes its exponent decision now, reading the item as the
    // cell routines read cells; nothing here allocates, so the data cannot move meanwhile.
    if (CellMeasureTable[type][1]) {
        uint8_t *saved = ds->cell.data;
        ds->cell.data = reinterpret_cast<uint8_t *>(ws_array_data(p));
        CellMeasureTable[type][0](ds, f, 0);
        ds->cell.data = saved;
    }
    f->format |= CF_NUMERIC;
}

// Notes every item of the nested array in cur in the column set of its layout in lay.
static void note_items(DisplayState *ds) {
    Word *a = ws_ptr(ds->cur.value);
    Word *c = ws_ptr(ws_ptr(ds->lay.value)[DL_WIDTH]);
    ColumnFormat *cf = disp_columns(c);
    Word n = ws_array_count(a), nc = c[DL_N];
    Word *d = ws_array_data(a);
    for (Word k = 0, j = 0; k < n; k++) {
        disp_note_item(ds, &cf[j], d[k]);
        if (++j == nc) j = 0;
    }
}

void disp_nested_width(Word *columns, Word n) {
    ColumnFormat *cf = disp_columns(columns);
    Word total = 0;
    uint32_t prev = 0, seen = 0;
    for (Word j = 0; j < n; j++) {
        uint32_t f = cf[j].format;
        bool num = f & CF_NUMERIC, wide = f & CF_WIDE_NONSCALAR;
        Word add = cf[j].width;
        if (j > 0 && (prev & CF_NUMERIC) && !(prev & CF_NONSCALAR))
            add += 1 + wide;
        else
            add += wide ? 1 : (j > 0 && num);
        if (f & CF_NONSCALAR) add++;
        total += add;
        seen |= f;
        prev = f;
        if (total > DISP_LINE_LIMIT) limit_error(0, LAYOUT_LINE_WIDTH);
    }
    columns[DL_WIDTH] = total;
    columns[DL_SUMMARY] |= seen & CF_NONSCALAR;
}

void disp_nested_finish(DisplayState *ds) {
    Word *l = ws_ptr(ds->lay.value);
    Word *c = ws_ptr(l[DL_WIDTH]), *rs = ws_ptr(l[DL_LINES]);
    Word nc = c[DL_N], nr = rs[DL_N];
    ColumnFormat *cf = disp_columns(c);
    Word total = 0;
    for (Word r = 0; r < nr; r++) {
        Word h = 0;
        for (Word j = 0; j < nc; j++) {
            Word rec = *disp_record(l, r * nc + j);
            Word ih = rec ? disp_layout_lines(ws_ptr(rec)) : 1;
            if (ih > h) h = ih;
        }
        *disp_record(rs, r) = h;
        total += h;
    }
    bool any_line = total > 0;
    total += rs[DL_LINES];
    if (total > DISP_LINE_LIMIT) limit_error(0, LAYOUT_LINE_HEIGHT);
    rs[DL_LINES] = total;
    for (Word k = nr * nc - 1; k >= 0; k--) {
        Word *rec = disp_record(l, k);
        ColumnFormat *f = &cf[k % nc];
        if (*rec) {
            Word w = disp_layout_total_width(ws_ptr(*rec));
            if (w >= f->width) {
                f->width = w;
                f->format |= CF_WIDE_NONSCALAR;
            }
            f->format |= CF_NONSCALAR;
        } else {
            // A scalar item: written with its column's format, on its row's first line.
            ws_add_ref(ws_word(c));
            *rec = ws_word(c);
        }
    }
    disp_nested_width(c, nc);
    if (any_line) return;
    Word width = c[DL_WIDTH], summary = c[DL_SUMMARY], rank_bits = l[2] & 0xF0;
    Word *b = disp_layout_alloc(0, LK_BLANK);
    b[2] |= rank_bits;
    b[DL_LINES] = total;
    b[DL_WIDTH] = width;
    b[DL_SUMMARY] = summary;
    Word old = ds->lay.value;
    ds->lay.value = ws_word(b);
    ws_release(&old);
}

int disp_next_item(DisplayState *ds, const Word *array, Word k, int *cls) {
    Word v = ws_array_data(const_cast<Word *>(array))[k];
    if (!ws_is_block(v)) err_raise(EN_NONCE, 0, 0, LAYOUT_SOURCE, LAYOUT_LINE_NULL);
    set_root(&ds->cur, v);
    Word *p = ws_ptr(v);
    int kind = ws_kind(p);
    *cls = value_colour_class(p);
    if (kind != BK_SIMPLE && kind != BK_NESTED) {
        // Function values, references and dfns show as their display arrays.
        disp_make_displayable(&ds->cur.value, false);
        p = ws_ptr(ds->cur.value);
        kind = ws_kind(p);
    }
    if (kind == BK_SIMPLE) {
        pk_squeeze(p);
        int flags = ElementTypeInfoTable[ws_elem_type(p)].flags;
        if (*cls == CC_OTHER) *cls = flags & ETF_CHAR ? CC_CHARS : flags & ETF_NUMERIC ? CC_NUMBERS : CC_OTHER;
    }
    return kind;
}

// Pushes a work frame for the nested array in cur and its layout, which moves from lay.
static Word *push_work_frame(DisplayState *ds) {
    Word *f = frame_push(DISP_FRAME_SUBTYPE, 5, 2);
    Word a = ds->cur.value;
    ws_add_ref(a);
    f[DW_ARRAY] = a;
    f[DW_LAYOUT] = ds->lay.value;
    ds->lay.value = 0;
    f[DW_COUNT] = ws_array_count(ws_ptr(a));
    ds->work_frames++;
    return f;
}

static void pop_work_frame(DisplayState *ds) {
    frame_pop();
    ds->work_frames--;
}

void disp_measure(DisplayState *ds) {
    set_root(&ds->cur, ds->value.value);
    for (;;) {
        disp_layout_open(ds);
        Word *a = ws_ptr(ds->cur.value);
        if (ws_rank(a) >= 2) ds->rank_two_seen = 1;
        int kind = disp_layout_kind(ws_ptr(ds->lay.value));
        if (kind == LK_BLANK) {
            // An empty array: nothing to measure.
        } else if (kind != LK_NESTED) {
            Word *l = ws_ptr(ds->lay.value);
            // The top-level array alone is written from the cache: nothing else is measured.
            if (ds->work_frames == 0 && disp_layout_kind(l) == ET_DOUBLE)
                disp_digit_cache_open(ds, ds->cell.count);
            disp_measure_cells(ds, disp_layout_kind(l), disp_columns(l), l[DL_N], 0, 0);
            disp_layout_width(ds);
        } else {
            note_items(ds);
            push_work_frame(ds);
        }
        // Hand finished layouts to their parents until an item needs a layout of its own.
        for (;;) {
            if (ds->lay.value) {
                if (ds->work_frames == 0) {
                    ds->top.value = ds->lay.value;
                    ds->lay.value = 0;
                    return;
                }
                Word *f = pi_top_frame();
                *disp_record(ws_ptr(f[DW_LAYOUT]), f[DW_ITEM]++) = ds->lay.value;
                ds->lay.value = 0;
            }
            Word *f = pi_top_frame();
            if (f[DW_ITEM] == f[DW_COUNT]) {
                ds->lay.value = f[DW_LAYOUT];
                f[DW_LAYOUT] = 0;
                pop_work_frame(ds);
                disp_nested_finish(ds);
                continue;
            }
            Word k = f[DW_ITEM];
            int cls;
            disp_next_item(ds, ws_ptr(f[DW_ARRAY]), k, &cls);
            Word *item = ws_ptr(ds->cur.value);
            if (ws_kind(item) != BK_SIMPLE || ws_rank(item) != 0) break;
            // A simple scalar is measured straight into its column.
            open_cells(ds);
            f = pi_top_frame();
            Word *c = ws_ptr(ws_ptr(f[DW_LAYOUT])[DL_WIDTH]);
            item = ws_ptr(ds->cur.value);  // open_cells may have moved it
            disp_measure_cells(ds, ws_elem_type(item), disp_columns(c), c[DL_N], k % c[DL_N], 1);
            f[DW_ITEM]++;
        }
    }
}

// ---- Emitting ----

void disp_row_breaks(Word *layout, const Word *array, Word rows_done) {
    int r = ws_rank(array);
    if (r < 3) return;
    const Word *shape = array + 3;
    Word total = 1;
    for (int i = 0; i < r - 1; i++) total *= shape[i];
    if (rows_done >= total) return;
    Word rows = rows_done, blanks = 0;
    for (int i = r - 2; i >= 0; i--) {
        Word axis = shape[i];
        if (axis == 0 || rows % axis) break;
        blanks++;
        rows /= axis;
    }
    layout[2] += blanks << DL_BLANKS_SHIFT;
}

// A line of n blanks; a whole line of the display (top) is left empty where lines stream.
static void blank_line(DisplayState *ds, Word n, bool top) {
    if (!(top && ds->empty_blank_lines)) ds->put_blanks(ds, n);
}

// One row of cells of the simple layout in lay, whose array is in cur.
static void emit_row(DisplayState *ds, int cls, bool top) {
    Word *x = ws_ptr(ds->lay.value);
    x[DL_LINES]--;
    int kind = disp_layout_kind(x);
    if (kind == LK_BLANK) {
        blank_line(ds, x[DL_WIDTH], top);
        return;
    }
    open_cells(ds);
    CellWriteFn write = CellWriteTable[kind];
    bool numeric = is_numeric_type(kind);
    ColumnFormat *cf = disp_columns(x);
    Word n = x[DL_N], i = x[DL_INDEX];
    for (Word j = 0; j < n; j++) {
        if (numeric && j) ds->put_char(ds, ds->fill, CC_OTHER);
        write(ds, &cf[j], i++, cls);
    }
    x[DL_INDEX] = i;
    if (x[DL_LINES] > 0) disp_row_breaks(x, ws_ptr(ds->cur.value), i / n);
}

// Rows of items of height 0 are passed over; they count towards the blank lines between planes.
static void skip_empty_rows(Word *x, const Word *array) {
    Word *rs = ws_ptr(x[DL_LINES]);
    Word nc = ws_ptr(x[DL_WIDTH])[DL_N];
    while (rs[DL_INDEX] < rs[DL_N] && *disp_record(rs, rs[DL_INDEX]) == 0) {
        x[DL_INDEX] += nc;
        disp_row_breaks(x, array, ++rs[DL_INDEX]);
    }
}

// Starts one line of the layout in lay (array in cur): a blank line due, a row of cells, or a
// work frame for a row of items (answers true then). top: the line is a whole display line.
static bool enter_layout(DisplayState *ds, int cls, bool top) {
    Word *x = ws_ptr(ds->lay.value);
    bool nested = disp_layout_kind(x) == LK_NESTED;
    if (nested) skip_empty_rows(x, ws_ptr(ds->cur.value));
    if ((x[2] >> DL_BLANKS_SHIFT) & 15) {
        x[2] -= (Word)1 << DL_BLANKS_SHIFT;
        take_line(x);
        blank_line(ds, disp_layout_total_width(x), top);
        return false;
    }
    if (!nested) {
        emit_row(ds, cls, top);
        return false;
    }
    Word *rs = ws_ptr(x[DL_LINES]);
    if (rs[DL_INDEX] >= rs[DL_N]) {  // no row left: cannot happen with consistent counts
        take_line(x);
        blank_line(ds, disp_layout_total_width(x), top);
        return false;
    }
    push_work_frame(ds);  // takes lay's reference; the tree keeps its own
    return true;
}

// The blanks before item rec in column j of the column set c.
static void item_prefix(DisplayState *ds, Word *c, Word j, Word rec) {
    ColumnFormat *cf = disp_columns(c);
    uint32_t f = cf[j].format, prev = j ? cf[j - 1].format : 0;
    bool num = f & CF_NUMERIC, wide = f & CF_WIDE_NONSCALAR;
    Word n = 0;
    if (j > 0 && (prev & CF_NUMERIC) && !(prev & CF_NONSCALAR) && (!num || wide)) n++;
    if (wide || (j > 0 && num)) n++;
    // Non-scalars are right-aligned in numeric columns.
    if (rec && rec != ws_word(c) && num) n += cf[j].width - disp_layout_total_width(ws_ptr(rec));
    layout_put_fill(ds, n);
}

// The end of a row of items of the top frame: the row's and the layout's lines, the next row.
static void finish_row(Word *f) {
    Word *x = ws_ptr(f[DW_LAYOUT]);
    Word *rs = ws_ptr(x[DL_LINES]);
    Word r = rs[DL_INDEX];
    rs[DL_LINES]--;
    if (--*disp_record(rs, r)) return;
    x[DL_INDEX] += ws_ptr(x[DL_WIDTH])[DL_N];
    rs[DL_INDEX] = r + 1;
    disp_row_breaks(x, ws_ptr(f[DW_ARRAY]), r + 1);
}

// The scalar item k of the top frame, with its column's format; its record is let go.
static void write_scalar_item(DisplayState *ds, Word k, Word j) {
    int cls;
    disp_next_item(ds, ws_ptr(pi_top_frame()[DW_ARRAY]), k, &cls);
    open_cells(ds);
    Word *x = ws_ptr(pi_top_frame()[DW_LAYOUT]);
    ColumnFormat *f = &disp_columns(ws_ptr(x[DL_WIDTH]))[j];
    CellWriteTable[ws_elem_type(ws_ptr(ds->cur.value))](ds, f, 0, cls);
    ws_release(disp_record(x, k));
}

// One line of the top layout, descending into items through work frames.
static void emit_line(DisplayState *ds, int cls) {
    enum { ENTER, COLUMN, AFTER } state = ENTER;
    Word depth = 0;
    set_root(&ds->cur, ds->value.value);
    set_root(&ds->lay, ds->top.value);
    int icls = cls;
    for (;;) {
        if (state == ENTER) {
            if (enter_layout(ds, icls, depth == 0)) {
                depth++;
                state = COLUMN;
                continue;
            }
            if (!depth) return;
            state = AFTER;
            continue;
        }
        Word *f = pi_top_frame();
        Word *x = ws_ptr(f[DW_LAYOUT]);
        Word *c = ws_ptr(x[DL_WIDTH]);
        Word j = f[DW_COLUMN];
        if (state == AFTER) {
            ColumnFormat *cf = &disp_columns(c)[j];
            Word rec = *disp_record(x, x[DL_INDEX] + j);
            if (rec && rec != ws_word(c) && !(cf->format & CF_NUMERIC))
                layout_put_fill(ds, cf->width - disp_layout_total_width(ws_ptr(rec)));
            if (cf->format & CF_NONSCALAR) layout_put_fill(ds, 1);
            f[DW_COLUMN]++;
            state = COLUMN;
            continue;
        }
        if (j == c[DL_N]) {
            finish_row(f);
            pop_work_frame(ds);
            if (!--depth) return;
            state = AFTER;
            continue;
        }
        Word k = x[DL_INDEX] + j;
        Word rec = *disp_record(x, k);
        item_prefix(ds, c, j, rec);
        state = AFTER;
        if (!rec) {
            layout_put_fill(ds, disp_columns(c)[j].width);
        } else if (rec == ws_word(c)) {
            write_scalar_item(ds, k, j);
        } else if (disp_layout_lines(ws_ptr(rec)) == 0) {
            layout_put_fill(ds, disp_layout_total_width(ws_ptr(rec)));
        } else {
            disp_next_item(ds, ws_ptr(f[DW_ARRAY]), k, &icls);
            set_root(&ds->lay, *disp_record(ws_ptr(pi_top_frame()[DW_LAYOUT]), k));
            state = ENTER;
        }
    }
}

void disp_emit(DisplayState *ds, int cls) {
    Word *t = ws_ptr(ds->top.value);
    if (disp_layout_lines(t) == 0) return;
    if (disp_layout_total_width(t) == 0 && ds->end_line == disp_end_line_none) return;
    for (;;) {
        emit_line(ds, cls);
        int more = disp_layout_lines(ws_ptr(ds->top.value)) > 0;
        ds->end_line(ds, more);
        if (!more) return;
    }
}
