// Index-of on rows of nested matrices: a row is k items, one per column, each a simple scalar or
// vector; rows are hashed and compared from their items in place.
//
// Plan: ix_rows_describe walks L's items (then R's) once and fills one 4-byte descriptor per
// column (the widest element type met, its item size, the items' rank, whether all items have
// one type). A column is eligible when its items have one rank (0 or 1) and one kind (numbers of
// 8/16/32 bits or doubles, or characters of the classic set, 8 or 16 bits); doubles only under
// ⎕CT 0 and never a negative zero (match calls it equal to zero, bytes do not); a classic
// character column takes no other character type (its codes are positions in ⎕AVU, which a
// plain widening would misread). Everything else declines to the set engine.
//  - All columns uniform: each item's data bytes are hashed (CRC32 words and a masked last word,
//    or the multiply hash) into one running value, and items compare by their bytes.
//  - Otherwise every element is hashed at its column's type, widened where its own type is
//    narrower, and items of different types compare element by element by value.
//  - The table is a SearchTable of L row indices (marker: L's row count) in Rwork; the
//    descriptors an ET_INT8 vector in the register after it. Both are allocated before any data
//    pointer is taken, and released before returning.
//
// Routines: ix_rows_index_of, ix_rows_describe with its column descriptors, the row hashes and
// comparisons; ix_rows_table and ix_rows_describe_ibeam (I-beams 9180 to 9186).
#include <cstring>

#include "core/parseint.h"
#include "err.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/util.h"
#include "search/itix.h"
#include "search/ix.h"
#include "search/search_hash.h"

static const char SOURCE_IX[] = "ix", SOURCE_TEMPLATE[] = "ix_template";
const int IX_DESC_REG = REG_WORK + 1;  // the descriptors while a row search runs

// The four bytes of a column's descriptor.
enum RowDescByte { RD_TYPE = 0, RD_SIZE = 1, RD_RANK = 2, RD_UNIFORM = 3, RD_BYTES = 4 };

static bool row_type_admitted(int t) {
    switch (t) {
    case ET_CHARAV: case ET_INT8: case ET_INT16: case ET_INT32: case ET_DOUBLE: case ET_CHAR8: case ET_CHAR16:
        return true;
    default:
        return false;
    }
}


static bool is_nested_matrix(const Word *a) { return ws_kind(a) == BK_NESTED && ws_rank(a) == 2; }

// Item i of a nested array when it is a simple array, else null.
static Word *simple_item(Word *a, int64_t i) {
    Word v = ws_array_data(a)[i];
    if (!pi_is_block(v)) return nullptr;
    Word *p = ws_ptr(v);
    return ws_kind(p) == BK_SIMPLE ? p : nullptr;
}

// One more item of column c; false when it makes the arguments ineligible.
static bool describe_item(uint8_t *d, Word *it, bool *doubles) {
    if (!it) return false;
    int t = ws_elem_type(it), rank = ws_rank(it);
    if (rank != d[RD_RANK] || !row_type_admitted(t) || ws_is_char_type(t) != ws_is_char_type(d[RD_TYPE])) return false;
    if (t == ET_DOUBLE) {
        if (ix_has_negative_zero(it)) return false;
        *doubles = true;
    }
    if (t != d[RD_TYPE]) {
        if (t == ET_CHARAV || d[RD_TYPE] == ET_CHARAV) return false;
        d[RD_UNIFORM] = 0;
        if (t > d[RD_TYPE]) {
            d[RD_TYPE] = (uint8_t)t;
            d[RD_SIZE] = ElementTypeInfoTable[t].size;
        }
    }
    return true;
}

int ix_rows_describe(int64_t k, uint8_t *desc, Word *l, Word *r) {
    if (!is_nested_matrix(l) || !is_nested_matrix(r) || k == 0 || l[3] == 0 || r[3] == 0) return 0;
    bool doubles = false;
    for (int64_t c = 0; c < k; c++) {
        Word *it = simple_item(l, c);
        uint8_t *d = desc + RD_BYTES * c;
        if (!it) return 0;
        int t = ws_elem_type(it), rank = ws_rank(it);
        if (rank > 1 || !row_type_admitted(t)) return 0;
        d[RD_TYPE] = (uint8_t)t;
        d[RD_SIZE] = ElementTypeInfoTable[t].size;
        d[RD_RANK] = (uint8_t)rank;
        d[RD_UNIFORM] = 1;
        if (t == ET_DOUBLE) {
            if (ix_has_negative_zero(it)) return 0;
            doubles = true;
        }
    }
    Word *args[2] = {l, r};
    for (int a = 0; a < (l == r ? 1 : 2); a++) {
        Word *x = args[a];
        int64_t items = (int64_t)x[3] * k;
        for (int64_t i = a == 0 ? k : 0; i < items; i++)
            if (!describe_item(desc + RD_BYTES * (i % k), simple_item(x, i), &doubles)) return 0;
    }
    if (doubles && ix_current_ct() != 0) return 0;
    for (int64_t c = 0; c < k; c++)
        if (!desc[RD_BYTES * c + RD_UNIFORM]) return 1;
    return 2;
}

// ---- Rows ----

// Element e of an item of type own, at its column's type (zero above the column's size).
static inline uint64_t column_value(int column, int own, const uint8_t *data, int64_t e) {
    int size = ElementTypeInfoTable[own].size;
    if (own == column) {
        uint64_t v = 0;
        memcpy(&v, data + e * size, (size_t)size);
        return v;
    }
    return itix_widen_item(column, own, data + e * size);
}

static inline int64_t item_length(const Word *it) { return ws_rank(it) ? (int64_t)it[3] : 1; }
static inline const uint8_t *item_bytes(Word v) {
    return reinterpret_cast<const uint8_t *>(ws_array_data(ws_ptr(v)));
}

// The hash of one row (items: its k item words). conv: element by element at the columns' types.
static uint32_t ix_rows_row_hash(const Word *items, int64_t k, const uint8_t *desc, const RunHash *rh, bool conv) {
    uint32_t h = SEARCH_HASH_SEED;
    for (int64_t c = 0; c < k; c++) {
        const uint8_t *d = desc + RD_BYTES * c;
        Word *it = ws_ptr(items[c]);
        int64_t n = item_length(it);
        const uint8_t *p = item_bytes(items[c]);
        if (!conv) {
            h = rh->masked(h, p, (uint64_t)n * d[RD_SIZE]);
            continue;
        }
        int own = ws_elem_type(it);
        for (int64_t e = 0; e < n; e++) {
            uint64_t v = column_value(d[RD_TYPE], own, p, e);
            h = rh->masked(h, reinterpret_cast<const uint8_t *>(&v), d[RD_SIZE]);
        }
    }
    return h;
}

// Whether two items of different types hold equal elements (numbers by value, characters by
// their code points).
static bool ix_items_equal_mixed(int64_t count, int type_a, const uint8_t *a, int type_b, const uint8_t *b) {
    int wide = type_a > type_b ? type_a : type_b;
    for (int64_t e = 0; e < count; e++)
        if (column_value(wide, type_a, a, e) != column_value(wide, type_b, b, e)) return false;
    return true;
}

static bool rows_equal(const Word *x, const Word *y, int64_t k, bool conv) {
    for (int64_t c = 0; c < k; c++) {
        Word *a = ws_ptr(x[c]), *b = ws_ptr(y[c]);
        int64_t n = item_length(a);
        if (n != item_length(b)) return false;
        int ta = ws_elem_type(a), tb = ws_elem_type(b);
        if (!conv || ta == tb) {
            if (memcmp(item_bytes(x[c]), item_bytes(y[c]), (size_t)(n * ElementTypeInfoTable[ta].size))) return false;
        } else if (!ix_items_equal_mixed(n, ta, item_bytes(x[c]), tb, item_bytes(y[c]))) {
            return false;
        }
    }
    return true;
}

// ---- The search ----

struct RowSearch {
    int64_t k, count, n;  // columns, L's rows, R's rows
    bool same, conv;
    const RunHash *rh;
};

static Word &desc_reg() { return reg_ctx.regs[IX_DESC_REG].value; }

static void release_scratch() {
    slot_release(&desc_reg());
    slot_release(&reg_ctx.regs[REG_WORK].value);
}

// The checks shared by the search and its table: 0 when the search does not apply (nothing
// held), else 1 with the descriptors in their register and rs filled.
static int rows_prepare(RowSearch *rs, int hash) {
    if (!pi_is_block(Larg()) || !pi_is_block(Rarg())) return 0;
    Word *l = ws_ptr(Larg()), *r = ws_ptr(Rarg());
    if (!is_nested_matrix(l) || !is_nested_matrix(r) || l[3] == 0 || r[3] == 0) return 0;
    if ((uint64_t)l[3] + (uint64_t)quad_io() > (uint64_t)INT32_MAX) return 0;
    if (l[4] != r[4]) err_raise(EN_LENGTH, 0, 0, SOURCE_TEMPLATE, IX_LINE_ROWS_COLUMNS);
    rs->k = (int64_t)l[4];
    Word *d = ws_alloc_array(ET_INT8, 1, (Word)(RD_BYTES * rs->k));
    d[3] = (Word)(RD_BYTES * rs->k);
    slot_release(&desc_reg());
    desc_reg() = ws_word(d);
    l = ws_ptr(Larg()), r = ws_ptr(Rarg());
    int verdict = ix_rows_describe(rs->k, reinterpret_cast<uint8_t *>(ws_array_data(d)), l, r);
    if (!verdict) {
        slot_release(&desc_reg());
        return 0;
    }
    rs->count = (int64_t)l[3];
    rs->n = (int64_t)r[3];
    rs->same = l == r;
    rs->conv = verdict == 1;
    rs->rh = search_run_hash(hash == 2);
    return 1;
}

// The table in Rwork, every slot holding the marker (L's row count).
static void rows_table_alloc(const RowSearch &rs) {
    uint64_t size = search_table_size((uint64_t)rs.count);
    Word *t = ws_alloc_array(ET_INT32, 1, (Word)size);
    t[3] = (Word)size;
    slot_release(&reg_ctx.regs[REG_WORK].value);
    reg_ctx.regs[REG_WORK].value = ws_word(t);
    int32_t *s = reinterpret_cast<int32_t *>(ws_array_data(t));
    for (uint64_t i = 0; i < size; i++) s[i] = (int32_t)rs.count;
}

// Probes with row p (its item words) and answers the slot where the probe ends.
static inline uint64_t rows_probe(const RowSearch &rs, const int32_t *t, uint64_t mask, const Word *litems,
                                  const uint8_t *desc, const Word *p) {
    uint64_t s = ix_rows_row_hash(p, rs.k, desc, rs.rh, rs.conv) & mask;
    while (t[s] != (int32_t)rs.count && !rows_equal(litems + t[s] * rs.k, p, rs.k, rs.conv))
        s = (s + 1) & mask;
    return s;
}

// Enters L's rows in order (first occurrence kept); with z, answers each one as well.
static void rows_enter(const RowSearch &rs, int32_t *z, int32_t io) {
    Word *t = ws_ptr(reg_ctx.regs[REG_WORK].value);
    int32_t *slots = reinterpret_cast<int32_t *>(ws_array_data(t));
    uint64_t mask = (uint64_t)t[3] - 1;
    const Word *litems = ws_array_data(ws_ptr(Larg()));
    const uint8_t *desc = reinterpret_cast<const uint8_t *>(ws_array_data(ws_ptr(desc_reg())));
    for (int64_t i = 0; i < rs.count; i++) {
        uint64_t s = rows_probe(rs, slots, mask, litems, desc, litems + i * rs.k);
        if (slots[s] == (int32_t)rs.count) slots[s] = (int32_t)i;
        if (z) z[i] = slots[s] + io;
    }
}

int ix_rows_index_of(int hash) {
    RowSearch rs;
    if (!rows_prepare(&rs, hash)) return 0;
    int32_t io = quad_io();
    rows_table_alloc(rs);
    LocalRoot z;
    roots_link(&z, ws_word(ws_alloc_array(ET_INT32, 1, (Word)rs.n)));
    ws_ptr(z.value)[3] = (Word)rs.n;
    int32_t *zd = reinterpret_cast<int32_t *>(ws_array_data(ws_ptr(z.value)));
    if (rs.same) {
        rows_enter(rs, zd, io);
    } else {
        rows_enter(rs, nullptr, io);
        Word *t = ws_ptr(reg_ctx.regs[REG_WORK].value);
        const int32_t *slots = reinterpret_cast<const int32_t *>(ws_array_data(t));
        uint64_t mask = (uint64_t)t[3] - 1;
        const Word *litems = ws_array_data(ws_ptr(Larg())), *ritems = ws_array_data(ws_ptr(Rarg()));
        const uint8_t *desc = reinterpret_cast<const uint8_t *>(ws_array_data(ws_ptr(desc_reg())));
        for (int64_t i = 0; i < rs.n; i++) zd[i] = slots[rows_probe(rs, slots, mask, litems, desc, ritems + i * rs.k)] + io;
    }
    release_scratch();
    slot_release(&Rslt());
    Rslt() = z.value;
    roots_unlink(&z);
    return 1;
}

void ix_rows_table(int hash) {
    RowSearch rs;
    if (!rows_prepare(&rs, hash)) return;
    rows_table_alloc(rs);
    if (rs.same) rows_enter(rs, nullptr, 0);
    slot_release(&desc_reg());
    slot_release(&Rslt());
    Rslt() = reg_ctx.regs[REG_WORK].value;
    reg_ctx.regs[REG_WORK].value = 0;
}

void ix_rows_describe_ibeam() {
    Word lv = pi_is_block(Larg()) ? Larg() : Rarg();
    if (!pi_is_array(lv) || !pi_is_array(Rarg())) err_raise(EN_RANK, 0, 0, SOURCE_IX, IX_LINE_DESCRIBE_RANK);
    Word *l = ws_ptr(lv), *r = ws_ptr(Rarg());
    if (ws_rank(l) != 2 || ws_rank(r) != 2) err_raise(EN_RANK, 0, 0, SOURCE_IX, IX_LINE_DESCRIBE_RANK);
    if (l[4] != r[4] || l[4] == 0) err_raise(EN_LENGTH, 0, 0, SOURCE_IX, IX_LINE_DESCRIBE_COLUMNS);
    if (l[3] == 0 || r[3] == 0) err_raise(EN_LENGTH, 0, 0, SOURCE_IX, IX_LINE_DESCRIBE_ROWS);
    int64_t k = (int64_t)l[4];
    Word *z = pk_alloc_matrix(ET_INT8, (Word)k, RD_BYTES);
    uint8_t *d = reinterpret_cast<uint8_t *>(ws_array_data(z));
    memset(d, 0, (size_t)(RD_BYTES * k));
    lv = pi_is_block(Larg()) ? Larg() : Rarg();
    ix_rows_describe(k, d, ws_ptr(lv), ws_ptr(Rarg()));
    slot_release(&Rslt());
    Rslt() = ws_word(z);
}
