// Index-of on inverted tables.
//
// Plan: the arguments are checked in full before anything is allocated (each error of the
// table, in its order). Then one ET_INT8 work buffer in Rwork holds the SearchTable (4-byte
// slots, 8-byte from 2³²−1 rows; empty slots all ones; L row indices) followed by one
// ItixColumn per column and argument, and the result is allocated; the columns' data addresses
// are taken only then. A column pair of one element type (not Boolean) hashes and compares its
// compared bytes (the narrower row) in place; other pairs go item by item at the pair's common
// type, the narrower type widened (Booleans read as the byte 0 or 1). A wider matrix column
// counts only when its extra items are blanks (characters) or zeros (numbers), as if the
// columns had been mixed. Tables whose columns are all 8/16/32-bit integer vectors, and
// searches over a negative zero (which the byte comparisons would tell from zero), go to the
// APL model instead.
//
// Settled here: a Boolean matrix column pairs only with a Boolean matrix of its width (a
// multiple of 8), which then reads as bytes; any other pairing of a Boolean matrix, and a 64-bit
// integer column against another numeric type, is NONCE ERROR. A classic character column
// against 8-bit characters meets them at 16 bits, since its codes are ⎕AVU positions whose
// characters may lie above 255. The multiply hash of a widened item restarts its byte positions
// at every item on both sides, so that equal rows of different types hash alike.
#include "search/itix.h"

#include <cstring>

#include "core/parseint.h"
#include "err.h"
#include "memory/regs.h"
#include "memory/unicode.h"
#include "memory/util.h"
#include "names/functions/rundfn.h"
#include "search/ix.h"
#include "search/search_hash.h"
#include "structural/struct.h"

static const char ITIX_SOURCE[] = "itix";

// One column of one argument: nine words, as the work buffer holds them.
struct ItixColumn {
    const uint8_t *data;   // the column's data
    uint64_t width;        // items per row (bytes for a Boolean matrix pair)
    uint64_t wide;         // the larger of both arguments' widths
    uint64_t narrow;       // the smaller
    uint64_t row_bytes;    // width × item size
    uint64_t cmp_bytes;    // the smaller row length: the bytes compared
    uint64_t words;        // cmp_bytes / 4
    uint64_t loose;        // cmp_bytes % 4
    uint8_t type;          // the column's own element type (ET_INT8 for a Boolean matrix pair)
    uint8_t common;        // the pair's common type
    uint8_t same;          // both columns of one element type, not Boolean
    uint8_t pad[5];
};
static_assert(sizeof(ItixColumn) == 72, "nine words");

const int ITIX_COLUMN_BYTES = 2 * (int)sizeof(ItixColumn);  // 144 per column

// ---- Items ----

uint64_t itix_widen_item(int target, int source, const uint8_t *p) {
    uint64_t v = 0;
    switch (target) {
    case ET_INT16: case ET_INT32: case ET_DOUBLE: {
        int64_t x;
        if (source == ET_BOOL) x = *p ? 1 : 0;
        else if (source == ET_INT8) x = (int8_t)*p;
        else if (source == ET_INT16) {
            int16_t s;
            memcpy(&s, p, 2);
            x = s;
        } else if (source == ET_INT32 && target == ET_DOUBLE) {
            int32_t s;
            memcpy(&s, p, 4);
            x = s;
        } else {
            break;
        }
        if (target == ET_DOUBLE) {
            double d = (double)x;
            memcpy(&v, &d, 8);
        } else if (target == ET_INT32) {
            int32_t s = (int32_t)x;
            memcpy(&v, &s, 4);
        } else {
            int16_t s = (int16_t)x;
            memcpy(&v, &s, 2);
        }
        return v;
    }
    case ET_CHAR8: case ET_CHAR16: case ET_CHAR32:
        if (source == ET_CHARAV) return AvuTable[*p];
        if (source == ET_CHAR8) return *p;
        if (source == ET_CHAR16) {
            uint16_t s;
            memcpy(&s, p, 2);
            return s;
        }
        break;
    default:
        break;
    }
    return *p ? 1 : 0;
}

// ---- Checks ----

// A column's width in items (1 for a vector).
static uint64_t column_width(const Word *c) { return ws_rank(c) == 2 ? (uint64_t)c[4] : 1; }

// The common type of a pair of element types (Boolean counting as int8).
static int common_type(int a, int b) {
    if (a == ET_BOOL) a = ET_INT8;
    if (b == ET_BOOL) b = ET_INT8;
    int c = a > b ? a : b;
    if (c == ET_CHAR8 && (a == ET_CHARAV || b == ET_CHARAV)) c = ET_CHAR16;
    return c;
}

// What the checks learn of the search.
struct ItixPlan {
    int64_t k;
    uint64_t n, count;  // L's rows, R's rows
    bool same_array, model, same, lwider, rwider, negative_zero;
};

[[noreturn]] static void itix_fail(uint32_t en, int32_t line) { err_raise(en, 0, 0, ITIX_SOURCE, line); }

static Word column_word(Word v, int64_t c) { return ws_array_data(ws_ptr(v))[c]; }

static bool small_int_vector(const Word *c) {
    int t = ws_elem_type(c);
    return ws_rank(c) == 1 && (t == ET_INT8 || t == ET_INT16 || t == ET_INT32);
}

// Checks column c of both arguments, and notes what it means for the plan.
static void check_column(ItixPlan *p, int64_t c) {
    Word lv = column_word(Larg(), c), rv = column_word(Rarg(), c);
    if (!pi_is_block(lv) || (ws_kind(ws_ptr(lv)) != BK_SIMPLE && ws_kind(ws_ptr(lv)) != BK_NESTED))
        itix_fail(EN_DOMAIN, ITIX_LINE_LEFT_NESTED);
    if (!pi_is_block(rv) || (ws_kind(ws_ptr(rv)) != BK_SIMPLE && ws_kind(ws_ptr(rv)) != BK_NESTED))
        itix_fail(EN_DOMAIN, ITIX_LINE_RIGHT_NESTED);
    Word *l = ws_ptr(lv), *r = ws_ptr(rv);
    int rl = ws_rank(l), rr = ws_rank(r);
    if (rl < 1 || rl > 2 || rl != rr) itix_fail(EN_RANK, ITIX_LINE_COLUMN_RANK);
    if ((uint64_t)l[3] != p->n) itix_fail(EN_LENGTH, ITIX_LINE_LEFT_ROWS);
    if ((uint64_t)r[3] != p->count) itix_fail(EN_LENGTH, ITIX_LINE_RIGHT_ROWS);
    if (ws_kind(l) != BK_SIMPLE) itix_fail(EN_DOMAIN, ITIX_LINE_LEFT_NESTED);
    if (ws_kind(r) != BK_SIMPLE) itix_fail(EN_DOMAIN, ITIX_LINE_RIGHT_NESTED);
    int tl = ws_elem_type(l), tr = ws_elem_type(r);
    if (ws_is_char_type(tl) != ws_is_char_type(tr)) itix_fail(EN_DOMAIN, ITIX_LINE_KINDS);
    for (int t : {tl, tr})
        if (t == ET_COMPLEX || t == ET_DEC128 || t == ET_RATIONAL) itix_fail(EN_DOMAIN, ITIX_LINE_COMPLEX);
    uint64_t wl = column_width(l), wr = column_width(r);
    if (rl == 2 && tl == ET_BOOL && wl % 8) itix_fail(EN_NONCE, ITIX_LINE_LEFT_BITS);
    if (rr == 2 && tr == ET_BOOL && wr % 8) itix_fail(EN_NONCE, ITIX_LINE_RIGHT_BITS);
    // A Boolean matrix only against one of its width; 64-bit integers only against themselves.
    if (rl == 2 && (tl == ET_BOOL || tr == ET_BOOL) && (tl != tr || wl != wr))
        itix_fail(EN_NONCE, tl == ET_BOOL ? ITIX_LINE_LEFT_BITS : ITIX_LINE_RIGHT_BITS);
    if ((tl == ET_INT64) != (tr == ET_INT64)) itix_fail(EN_NONCE, tl == ET_INT64 ? ITIX_LINE_LEFT_BITS : ITIX_LINE_RIGHT_BITS);
    if (!small_int_vector(l) || !small_int_vector(r)) p->model = false;
    bool bool_pair = rl == 2 && tl == ET_BOOL;
    if (!(tl == tr && (tl != ET_BOOL || bool_pair))) p->same = false;
    if (wl > wr) p->lwider = true;
    if (wr > wl) p->rwider = true;
    if ((tl == ET_DOUBLE && ix_has_negative_zero(l)) || (tr == ET_DOUBLE && ix_has_negative_zero(r)))
        p->negative_zero = true;
}

static void check_arguments(ItixPlan *p) {
    if (!pi_is_block(Larg())) itix_fail(EN_SYNTAX, ITIX_LINE_NO_LEFT);
    if (pi_kind(Larg()) != BK_NESTED || pi_kind(Rarg()) != BK_NESTED) itix_fail(EN_DOMAIN, ITIX_LINE_NOT_NESTED);
    Word *l = ws_ptr(Larg()), *r = ws_ptr(Rarg());
    if (ws_rank(l) != 1 || ws_rank(r) != 1) itix_fail(EN_RANK, ITIX_LINE_NOT_VECTOR);
    if (l[3] == 0 || l[3] != r[3]) itix_fail(EN_LENGTH, ITIX_LINE_COLUMNS);
    p->k = (int64_t)l[3];
    p->same_array = l == r;
    p->n = p->count = 0;
    Word first[2] = {column_word(Larg(), 0), column_word(Rarg(), 0)};
    uint64_t *rows[2] = {&p->n, &p->count};
    for (int a = 0; a < 2; a++) {
        if (!pi_is_array(first[a])) continue;  // the column checks reject it
        Word *c = ws_ptr(first[a]);
        if (ws_rank(c) == 0) itix_fail(EN_RANK, a == 0 ? ITIX_LINE_LEFT_SCALAR : ITIX_LINE_RIGHT_SCALAR);
        *rows[a] = (uint64_t)c[3];
    }
    p->model = p->same = true;
    p->lwider = p->rwider = p->negative_zero = false;
    for (int64_t c = 0; c < p->k; c++) check_column(p, c);
}

// ---- Descriptors ----

// Fills the descriptors of column c of both arguments (lc: L's, rc: R's).
static void fill_column(ItixColumn *lc, ItixColumn *rc, int64_t c) {
    Word *a[2] = {ws_ptr(column_word(Larg(), c)), ws_ptr(column_word(Rarg(), c))};
    ItixColumn *d[2] = {lc, rc};
    int tl = ws_elem_type(a[0]), tr = ws_elem_type(a[1]);
    bool bool_pair = ws_rank(a[0]) == 2 && tl == ET_BOOL;
    for (int s = 0; s < 2; s++) {
        ItixColumn &x = *d[s];
        memset(&x, 0, sizeof x);
        x.data = reinterpret_cast<const uint8_t *>(ws_array_data(a[s]));
        int t = ws_elem_type(a[s]);
        x.width = column_width(a[s]);
        if (bool_pair) {
            x.width /= 8;
            t = ET_INT8;
        }
        x.type = (uint8_t)t;
        x.row_bytes = t == ET_BOOL ? x.width : x.width * ElementTypeInfoTable[t].size;
        x.common = (uint8_t)(bool_pair ? ET_INT8 : common_type(tl, tr));
        x.same = tl == tr && (tl != ET_BOOL || bool_pair);
    }
    for (int s = 0; s < 2; s++) {
        ItixColumn &x = *d[s];
        x.wide = lc->width > rc->width ? lc->width : rc->width;
        x.narrow = lc->width < rc->width ? lc->width : rc->width;
        x.cmp_bytes = lc->row_bytes < rc->row_bytes ? lc->row_bytes : rc->row_bytes;
        x.words = x.cmp_bytes / 4;
        x.loose = x.cmp_bytes % 4;
    }
}

// ---- Rows ----

// Item e of row i of a column, at the column pair's common type.
static inline uint64_t common_item(const ItixColumn &x, uint64_t i, uint64_t e) {
    if (x.type == ET_BOOL) {
        uint64_t b = i * x.width + e;
        uint8_t bit = (uint8_t)((x.data[b >> 3] >> (7 - (b & 7))) & 1);
        return itix_widen_item(x.common, ET_INT8, &bit);
    }
    int size = ElementTypeInfoTable[x.type].size;
    const uint8_t *p = x.data + i * x.row_bytes + e * size;
    if (x.type == x.common) {
        uint64_t v = 0;
        memcpy(&v, p, (size_t)size);
        return v;
    }
    return itix_widen_item(x.common, x.type, p);
}

// The hash of row i through the descriptors of one argument. same: every column pair of one
// type (bytes hashed in place); mul: the multiply form, whose same-type columns each add their
// run to the running value.
static uint32_t row_hash(const ItixColumn *cols, int64_t k, uint64_t i, const RunHash *rh, bool same) {
    uint32_t h = SEARCH_HASH_SEED;
    for (int64_t c = 0; c < k; c++) {
        const ItixColumn &x = cols[c];
        if (x.same) {
            const uint8_t *p = x.data + i * x.row_bytes;
            if (rh->crc) h = rh->bytes(h, p, x.cmp_bytes);
            else if (same) h = h + rh->bytes(h, p, x.cmp_bytes);
            else h = rh->bytes(h, p, x.cmp_bytes);
            continue;
        }
        int size = ElementTypeInfoTable[x.common].size;
        for (uint64_t e = 0; e < x.narrow; e++) {
            uint64_t v = common_item(x, i, e);
            h = rh->bytes(h, reinterpret_cast<const uint8_t *>(&v), (uint64_t)size);
        }
    }
    return h;
}

static bool itix_rows_equal(const ItixColumn *a, uint64_t i, const ItixColumn *b, uint64_t j, int64_t k) {
    for (int64_t c = 0; c < k; c++) {
        const ItixColumn &x = a[c], &y = b[c];
        if (x.same) {
            if (memcmp(x.data + i * x.row_bytes, y.data + j * y.row_bytes, x.cmp_bytes)) return false;
            continue;
        }
        for (uint64_t e = 0; e < x.narrow; e++)
            if (common_item(x, i, e) != common_item(y, j, e)) return false;
    }
    return true;
}

// Whether row i's items beyond the narrower width are blanks (characters) or zeros.
static bool itix_pad_is_blank(const ItixColumn *cols, int64_t k, uint64_t i) {
    for (int64_t c = 0; c < k; c++) {
        const ItixColumn &x = cols[c];
        if (x.width <= x.narrow) continue;
        int t = x.type, size = ElementTypeInfoTable[t].size;
        const uint8_t *p = x.data + i * x.row_bytes;
        uint64_t blank = !ws_is_char_type(t) ? 0 : t == ET_CHARAV ? (uint64_t)avu_position_of(32) : 32;
        for (uint64_t e = x.narrow; e < x.width; e++) {
            uint64_t v = 0;
            memcpy(&v, p + e * size, (size_t)size);
            if (v != blank) return false;
        }
    }
    return true;
}

// ---- The search ----

struct ItixSearch {
    ItixPlan plan;
    const RunHash *rh;
    uint64_t slots;
    int32_t io;
};

template <typename SLOT, typename RESULT>
static void search_rows(const ItixSearch &s, uint8_t *buffer, RESULT *z) {
    const ItixPlan &p = s.plan;
    SLOT *t = reinterpret_cast<SLOT *>(buffer);
    const ItixColumn *lc = reinterpret_cast<const ItixColumn *>(buffer + s.slots * sizeof(SLOT));
    const ItixColumn *rc = lc + p.k;
    const SLOT empty = (SLOT)-1;
    uint64_t mask = s.slots - 1;
    auto probe = [&](const ItixColumn *cols, uint64_t i) {
        uint64_t e = row_hash(cols, p.k, i, s.rh, p.same) & mask;
        while (t[e] != empty && !itix_rows_equal(lc, (uint64_t)t[e], cols, i, p.k)) e = (e + 1) & mask;
        return e;
    };
    if (p.same_array) {
        for (uint64_t i = 0; i < p.n; i++) {
            uint64_t e = probe(lc, i);
            if (t[e] == empty) t[e] = (SLOT)i;
            z[i] = (RESULT)((uint64_t)t[e] + s.io);
        }
        return;
    }
    for (uint64_t i = 0; i < p.n; i++) {
        if (p.lwider && !itix_pad_is_blank(lc, p.k, i)) continue;
        uint64_t e = probe(lc, i);
        if (t[e] == empty) t[e] = (SLOT)i;
    }
    RESULT missing = (RESULT)(p.n + (uint64_t)s.io);
    for (uint64_t i = 0; i < p.count; i++) {
        if (p.rwider && !itix_pad_is_blank(rc, p.k, i)) {
            z[i] = missing;
            continue;
        }
        uint64_t e = probe(rc, i);
        z[i] = t[e] == empty ? missing : (RESULT)((uint64_t)t[e] + s.io);
    }
}

static const char *const ItixModels[2][2] = {
    {"{(↑[⎕io-0.5]⍺)⍳ ↑[⎕io-0.5]⍵}", "{⍳⍨↑[⎕io-0.5]⍵}"},
    {"{(⊃[⎕io-0.5]⍺)⍳ ⊃[⎕io-0.5]⍵}", "{⍳⍨⊃[⎕io-0.5]⍵}"},
};

static Word &itix_work() { return reg_ctx.regs[REG_WORK].value; }

static uint8_t *work_bytes() { return reinterpret_cast<uint8_t *>(ws_array_data(ws_ptr(itix_work()))); }

// A new vector of n items in Rslt.
static Word *itix_result_vector(int type, uint64_t n) {
    Word *z = ws_alloc_array(type, 1, (Word)n);
    z[3] = (Word)n;
    slot_release(&Rslt());
    Rslt() = ws_word(z);
    return z;
}

void itix_index_of(int operation, int hash) {
    ItixSearch s;
    ItixPlan &p = s.plan;
    s.io = quad_io();
    check_arguments(&p);
    if (operation == 2 && p.n >= UINT32_MAX) itix_fail(EN_NONCE, ITIX_LINE_HASHES);
    if (operation == 0 && (p.model || p.negative_zero)) {
        slot_release(&itix_work());
        slot_release(&Rslt());
        run_dfn_text(RUN_DFN_APPLY, ItixModels[quad_ml() >= 2][p.same_array]);
    }
    bool crc_bit = search_has_crc();
    s.rh = search_run_hash(hash == 2);
    s.slots = search_table_size(p.n);
    bool wide_slots = p.n >= UINT32_MAX;
    uint64_t table_bytes = s.slots * (wide_slots ? 8 : 4);
    Word *b = ws_alloc_array(ET_INT8, 1, (Word)(table_bytes + ITIX_COLUMN_BYTES * (uint64_t)p.k));
    b[3] = (Word)(table_bytes + ITIX_COLUMN_BYTES * (uint64_t)p.k);
    slot_release(&itix_work());
    itix_work() = ws_word(b);
    bool double_result = p.n + (uint64_t)s.io > (uint64_t)INT32_MAX;
    Word *z = itix_result_vector(operation == 2 ? ET_INT32 : double_result ? ET_DOUBLE : ET_INT32,
                            operation == 2 ? p.n : p.count);
    uint8_t *buffer = work_bytes();
    memset(buffer, 0xFF, table_bytes);
    ItixColumn *lc = reinterpret_cast<ItixColumn *>(buffer + table_bytes), *rc = lc + p.k;
    for (int64_t c = 0; c < p.k; c++) fill_column(lc + c, rc + c, c);
    void *zd = reinterpret_cast<void *>(ws_array_data(z));
    if (operation == 0 || operation == 1) {
        if (wide_slots) {
            if (double_result) search_rows<uint64_t, double>(s, buffer, static_cast<double *>(zd));
            else search_rows<uint64_t, int32_t>(s, buffer, static_cast<int32_t *>(zd));
        } else {
            if (double_result) search_rows<uint32_t, double>(s, buffer, static_cast<double *>(zd));
            else search_rows<uint32_t, int32_t>(s, buffer, static_cast<int32_t *>(zd));
        }
    }
    if (operation == 1) {
        bool narrow = p.n <= (uint64_t)INT32_MAX;
        Word *t = itix_result_vector(narrow ? ET_INT32 : ET_DOUBLE, s.slots);
        const uint8_t *slots = work_bytes();
        for (uint64_t i = 0; i < s.slots; i++) {
            uint64_t v;
            if (wide_slots) {
                memcpy(&v, slots + 8 * i, 8);
            } else {
                uint32_t w;
                memcpy(&w, slots + 4 * i, 4);
                v = w;
            }
            if (narrow) reinterpret_cast<int32_t *>(ws_array_data(t))[i] = (int32_t)(uint32_t)v;
            else reinterpret_cast<double *>(ws_array_data(t))[i] = (double)v;
        }
    } else if (operation == 2) {
        int32_t *h = static_cast<int32_t *>(zd);
        for (uint64_t i = 0; i < p.n; i++) h[i] = (int32_t)row_hash(lc, p.k, i, s.rh, p.same);
    } else if (operation == 3) {
        int32_t kind = hash == 2 || !crc_bit ? 2 : hash;
        int32_t v[7] = {crc_bit, 1, 0, kind, p.same, p.lwider, p.rwider};
        Word *t = itix_result_vector(ET_INT32, 7);
        memcpy(ws_array_data(t), v, sizeof v);
    }
    slot_release(&itix_work());
}
