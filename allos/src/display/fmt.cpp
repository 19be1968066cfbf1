// ⎕FMT: the handler and the two runs of its phrases over the items of R.
//
// Plan: R is one item (a simple array, or a nested one whose items are all simple scalars) or a
// vector of items, set side by side. Each column of an item takes phrases until one data phrase
// has been applied to it (text and positioning phrases on the way act as they come); after the
// last item the tail takes the text and positioning phrases up to the next data phrase, a group
// repeat or the end of the phrases. The measuring run finds the rows and the width; the result
// is then allocated once, blank, and the filling run writes the same fields into it. The runs
// allocate nothing, so the item and result pointers stay put while they run.
#include <cstring>

#include "display/display.h"
#include "display/fmt.h"
#include "err.h"
#include "memory/regs.h"
#include "memory/unicode.h"
#include "names/fsup.h"
#include "sysfns/avu.h"


static bool fmt_is_simple_scalar(Word v) {
    return ws_is_block(v) && ws_kind(ws_ptr(v)) == BK_SIMPLE && ws_rank(ws_ptr(v)) == 0;
}

// A nested array whose items are all simple scalars counts as simple.
static bool is_simple_item(Word *p) {
    if (ws_kind(p) == BK_SIMPLE) return true;
    if (ws_kind(p) != BK_NESTED) return false;
    Word n = ws_array_count(p);
    const Word *d = ws_array_data(p);
    for (Word i = 0; i < n; i++)
        if (!fmt_is_simple_scalar(d[i])) return false;
    return true;
}

// Item idx of p as a character; false for a number.
static bool fmt_read_char(const Word *p, int64_t idx, char32_t *out) {
    Word *a = const_cast<Word *>(p);
    const void *d = ws_array_data(a);
    switch (ws_elem_type(a)) {
    case ET_CHAR8: *out = static_cast<const uint8_t *>(d)[idx]; return true;
    case ET_CHAR16: *out = static_cast<const char16_t *>(d)[idx]; return true;
    case ET_CHAR32: *out = static_cast<const char32_t *>(d)[idx]; return true;
    case ET_CHARAV: *out = avu_code_at(static_cast<const uint8_t *>(d)[idx]); return true;
    case ET_POINTER: return fmt_read_char(ws_ptr(static_cast<const Word *>(d)[idx]), 0, out);
    default: return false;
    }
}

// One run of the phrases over the items of R. Measuring (out null) updates *rows and *width;
// filling writes into out, a rows × width matrix.
struct FmtRunState {
    char32_t *out;
    int64_t rows;
    int64_t width;
    int64_t col;
    int64_t total;
};

static bool is_data_letter(uint32_t c) {
    return c == 'A' || c == 'E' || c == 'F' || c == 'G' || c == 'I';
}

static void advance(FmtRunState *rs, int64_t by) {
    rs->col += by;
    if (rs->col < 0 || rs->col > INT32_MAX) fmt_format_error();
    if (rs->col > rs->total) rs->total = rs->col;
}

// Applies a text or positioning phrase.
static void apply_layout_phrase(FmtRunState *rs) {
    const FmtPhrase &p = FmtCurrent;
    switch (p.letter) {
    case 'T': rs->col = p.width ? p.width - 1 : rs->total; break;
    case 'X': advance(rs, p.width); return;
    default:
        if (rs->out && p.width > 0) {
            const char32_t *t = fmt_text_chars(p.text);
            for (int64_t r = 0; r < rs->rows; r++)
                memcpy(rs->out + r * rs->width + rs->col, t, (size_t)p.width * sizeof(char32_t));
        }
        advance(rs, p.width);
        return;
    }
    if (rs->col > rs->total) rs->total = rs->col;
}

// Applies the current data phrase to column c of the item (rows × cols).
static void apply_data_phrase(FmtRunState *rs, const Word *item, int64_t rows, int64_t cols, int64_t c) {
    const FmtPhrase &p = FmtCurrent;
    if (rs->out) {
        for (int64_t r = 0; r < rows; r++) {
            char32_t *field = rs->out + r * rs->width + rs->col;
            int64_t idx = r * cols + c;
            if (p.letter == 'A') {
                char32_t ch;
                if (!fmt_read_char(item, idx, &ch)) fmt_error(EN_DOMAIN, 0, FMT_LINE_KIND);
                fmt_put_char(ch, field);
                continue;
            }
            FmtNum v;
            if (!fmt_read_number(item, idx, &v)) fmt_error(EN_DOMAIN, 0, FMT_LINE_KIND);
            if (p.letter == 'E') fmt_put_exponent(&v, field);
            else if (p.letter == 'G') fmt_put_pattern(&v, field);
            else fmt_put_fixed(&v, field, p.letter == 'F');
        }
    }
    advance(rs, p.width);
}

static void fmt_run_items(FmtRunState *rs) {
    fmt_run_start();
    rs->col = rs->total = 0;
    Word *r = ws_ptr(Rarg());
    bool one = is_simple_item(r);
    Word n = one ? 1 : ws_array_count(r);
    for (Word i = 0; i < n; i++) {
        Word *item = one ? r : ws_ptr(ws_array_data(r)[i]);
        if (!one && (!ws_is_block(ws_word(item)) || !is_simple_item(item)))
            fmt_error(EN_DOMAIN, 0, FMT_LINE_ITEM);
        int rank = ws_rank(item);
        if (rank > 2) fmt_error(EN_RANK, 0, FMT_LINE_ITEM_RANK);
        int64_t rows = rank == 0 ? 1 : item[3], cols = rank == 2 ? item[4] : 1;
        if (!rs->out && rows > rs->rows) rs->rows = rows;
        for (int64_t c = 0; c < cols; c++)
            for (;;) {
                fmt_next_phrase();
                if (is_data_letter(FmtCurrent.letter)) {
                    apply_data_phrase(rs, item, rows, cols, c);
                    break;
                }
                apply_layout_phrase(rs);
            }
    }
    // The tail: text and positioning phrases up to the next data phrase.
    FmtRun.data_seen = true;
    if (!FmtRun.wrapped)
        for (;;) {
            fmt_next_phrase();
            if (is_data_letter(FmtCurrent.letter)) break;
            apply_layout_phrase(rs);
            if (FmtRun.group_repeated || FmtRun.wrapped) break;
        }
    if (!rs->out) rs->width = rs->total;
    fmt_reset_phrase();
}

static bool is_indirect(Word v) { return ws_is_block(v) && ws_kind(ws_ptr(v)) == BK_INDIRECT; }

// The items of a nested R that are indirect values are replaced by what they stand for, in a
// copy that takes R's place (the argument's own array stays as it is). Resolving may allocate,
// so each item is resolved in a local root and put back after.
static void fmt_resolve_items() {
    Word *r = ws_ptr(Rarg());
    if (ws_kind(r) != BK_NESTED) return;
    Word n = ws_array_count(r), first = 0;
    while (first < n && !is_indirect(ws_array_data(r)[first])) first++;
    if (first == n) return;
    int rank = ws_rank(r);
    Word *c = ws_alloc_array(ET_POINTER, rank, n);
    r = ws_ptr(Rarg());  // the allocation may have moved it
    memcpy(c + 3, r + 3, (size_t)rank * sizeof(Word));
    for (Word i = 0; i < n; i++) {
        Word v = ws_array_data(r)[i];
        ws_add_ref(v);
        ws_array_data(c)[i] = v;
    }
    slot_release(&Rarg());
    Rarg() = ws_word(c);
    LocalRoot item;
    roots_link(&item, 0);
    for (Word i = first; i < n; i++) {
        Word *d = ws_array_data(ws_ptr(Rarg()));
        if (!is_indirect(d[i])) continue;
        item.value = d[i];
        d[i] = 0;
        fsup_resolve(&item.value, 0, 1);
        ws_array_data(ws_ptr(Rarg()))[i] = item.value;
        item.value = 0;
    }
    roots_unlink(&item);
}

void fmt_apply_spec() {
    fmt_resolve_items();
    Word l = Larg();
    if (!ws_is_block(l) || ws_kind(ws_ptr(l)) != BK_SIMPLE) fmt_error(EN_DOMAIN, 0, FMT_LINE_NOT_SIMPLE);
    if (ws_rank(ws_ptr(l)) != 1) fmt_error(EN_RANK, 0, FMT_LINE_NOT_VECTOR);
    if (!(ElementTypeInfoTable[ws_elem_type(ws_ptr(l))].flags & ETF_CHAR))
        fmt_error(EN_DOMAIN, 0, FMT_LINE_NUMERIC_L);
    chars_convert_type(&Larg(), ET_CHAR32, 0);
    Word *lp = ws_ptr(Larg());
    fmt_set_phrases(reinterpret_cast<const char32_t *>(ws_array_data(lp)), ws_array_count(lp));
    Word *r = ws_ptr(Rarg());
    if (!is_simple_item(r) && ws_rank(r) > 1) fmt_error(EN_RANK, 0, FMT_LINE_NESTED_RANK);
    FmtRunState rs = {};
    fmt_run_items(&rs);
    // The result is built in the work register, so that an error leaves no partial result.
    Word *m = pk_alloc_matrix(ET_CHAR32, rs.rows, rs.width);
    char32_t *out = reinterpret_cast<char32_t *>(ws_array_data(m));
    for (Word i = 0; i < rs.rows * rs.width; i++) out[i] = U' ';
    reg_ctx.regs[REG_WORK].value = ws_word(m);
    rs.out = out;
    fmt_run_items(&rs);
    Rslt() = reg_take(REG_WORK);
}

void quad_fmt() {
    if (Larg()) fmt_apply_spec();
    else disp_format_matrix(DM_MATRIX);
    if (ws_is_block(Rslt())) ws_ptr(Rslt())[2] &= ~TF_KEEP_TYPE;
}
