// Four-byte-cell search kernels: index-of, membership and unique when every cell of the array
// searched (A) is one 32-bit key.
//
// Plan:
//  - ix_choose_table measures A's cells (4 bytes, or 32 Boolean bits), scans A's keys for their
//    range (minmax_scan) and picks a direct table over the range when it needs no more memory
//    than a SearchTable of A's cell count: for index-of one 32-bit entry per value, for
//    membership and unique one bit per value. When A's range alone is narrow enough, B's keys
//    (read as 32-bit cells of A's type, or as the int8/int16 items that widen to int32) widen
//    the range and the test is made again, so every probe falls inside the table.
//  - Otherwise a SearchTable (search_hash.h) keyed by (k × 0xA92D9B4F): index-of stores A cell
//    indices (marker: A's count); membership and unique store the keys themselves with a marker
//    that no key takes (−2³¹ or 2³¹−1), or indices when both extremes occur.
//  - Index results are ET_INT32 while A's count + ⎕IO is at most 2³¹−1. Beyond, the chooser
//    always takes a direct table (whatever its range), whose entries are 32-bit read unsigned
//    up to 2³²−1 and 64-bit above; those results are doubles, squeezed afterwards.
//  - Result and table are allocated before any data pointer is taken (allocation may compact).
#include "search/ix.h"

#include <cstring>

#include "core/parseint.h"
#include "err.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/util.h"
#include "search/minmax.h"
#include "search/search_hash.h"

static const char IX_CELLS4_SOURCE_TEMPLATE[] = "ix_template";

// ---- Cells and keys ----

// A's cell length in bytes (0 when Boolean cells are not whole bytes).
static int64_t cell_bytes(Word *a) {
    int r = ws_rank(a);
    Word c = r > 1 ? pk_shape_product(r - 1, a + 4) : 1;
    int t = ws_elem_type(a);
    if (t == ET_BOOL) return c % 8 ? 0 : (int64_t)(c / 8);
    return (int64_t)c * ElementTypeInfoTable[t].size;
}

static int64_t cell_count(Word *a) { return ws_rank(a) == 0 ? 1 : (int64_t)a[3]; }

// B's probe cells: its first rank(B)−rank(A)+1 axes (all of A's when B is A).
static int64_t ix_cells4_probe_count(Word *a, Word *b) {
    if (a == b) return cell_count(a);
    int lead = ws_rank(b) - (ws_rank(a) > 0 ? ws_rank(a) : 1) + 1;
    return lead <= 0 ? 1 : (int64_t)pk_shape_product(lead, b + 3);
}

// The width of B's keys: 4 when they are A's 4-byte cells, else B's item size (int8, int16).
static int probe_width(Word *a, Word *b) {
    return ws_elem_type(a) == ws_elem_type(b) ? 4 : (int)ElementTypeInfoTable[ws_elem_type(b)].size;
}

static inline int32_t key_at(const uint8_t *d, int width, int64_t i) { return ix_read_int(d, width, i); }

static const uint8_t *ix_cells4_bytes_of(Word v) { return reinterpret_cast<const uint8_t *>(ws_array_data(ws_ptr(v))); }

// An array of n items in REG_WORK or Rslt with the given type, rank and leading shape.
static Word *alloc_into(int reg, int type, int rank, const Word *shape, Word n) {
    Word *z = ws_alloc_array(type, rank, n);
    for (int k = 0; k < rank; k++) z[3 + k] = shape[k];
    slot_release(&reg_ctx.regs[reg].value);
    reg_ctx.regs[reg].value = ws_word(z);
    return z;
}

// The result of B's leading axes in Rslt.
static void alloc_result(int type, Word *a, Word *b, int64_t n) {
    Word shape[15];
    int rank = 0;
    if (a != b) {
        rank = ws_rank(b) - (ws_rank(a) > 0 ? ws_rank(a) : 1) + 1;
        if (rank < 0) rank = 0;
        for (int k = 0; k < rank; k++) shape[k] = b[3 + k];
    } else {
        rank = 1;
        shape[0] = (Word)n;
    }
    alloc_into(REG_RSLT, type, rank, shape, (Word)n);
}

static void alloc_work(int type, Word n) {
    Word shape[1] = {n};
    alloc_into(REG_WORK, type, 1, shape, n);
}

static void release_work() { slot_release(&reg_ctx.regs[REG_WORK].value); }

// ---- The chooser ----

static bool direct_fits(int mode, uint64_t size, uint64_t range) {
    if (size == UINT64_MAX) return true;  // more keys than 32-bit indices: always direct
    return mode == 1 ? size >= range : 4 * size >= (range + 7) / 8;
}

IxEntryLimits ix_entry_limits = {(uint64_t)INT32_MAX, (uint64_t)UINT32_MAX};

int32_t ix_choose_table(int mode, Word *a, Word *b, uint64_t *size, int32_t *min, int32_t *max) {
    if (ws_kind(a) != BK_SIMPLE || ws_kind(b) != BK_SIMPLE) return IX_NOT_APPLICABLE;
    if (cell_bytes(a) != 4) return IX_NOT_APPLICABLE;
    int ta = ws_elem_type(a), tb = ws_elem_type(b);
    if (ta != tb && !(ws_rank(a) <= 1 && ta == ET_INT32 && (tb == ET_INT8 || tb == ET_INT16)))
        return IX_NOT_APPLICABLE;
    int64_t n = cell_count(a);
    if (n == 0) return IX_NOT_APPLICABLE;  // the general method answers ⎕IO or 0 throughout
    int io = quad_io();
    bool unbounded = (uint64_t)n + (uint64_t)io > ix_entry_limits.signed32;
    *size = unbounded ? UINT64_MAX : search_table_size((uint64_t)n);
    int32_t lo, hi;
    minmax_scan(ET_INT32, n, ws_array_data(a), &lo, &hi);
    *min = lo, *max = hi;
    if (direct_fits(mode, *size, (uint64_t)((int64_t)hi - lo + 1))) {
        if (a == b) return IX_DIRECT;
        int64_t m = ix_cells4_probe_count(a, b);
        if (m == 0) return IX_DIRECT;
        int w = probe_width(a, b);
        int32_t blo, bhi;
        if (w == 4) {
            minmax_scan(ET_INT32, m, ws_array_data(b), &blo, &bhi);
        } else if (w == 2) {
            int16_t l, h;
            minmax_scan(ET_INT16, m, ws_array_data(b), &l, &h);
            blo = l, bhi = h;
        } else {
            int8_t l, h;
            minmax_scan(ET_INT8, m, ws_array_data(b), &l, &h);
            blo = l, bhi = h;
        }
        int32_t wlo = blo < lo ? blo : lo, whi = bhi > hi ? bhi : hi;
        if (direct_fits(mode, *size, (uint64_t)((int64_t)whi - wlo + 1))) {
            *min = wlo, *max = whi;
            return IX_DIRECT;
        }
    }
    if (lo > INT32_MIN) return IX_MARK_LOW;
    if (hi < INT32_MAX) return IX_MARK_HIGH;
    return IX_INDICES;
}

// ---- Probing ----

// The slot where k's probe ends in a table of indices into the keys of a (marker: n).
static inline uint64_t probe_index(const int32_t *slots, uint64_t mask, int32_t k, const uint8_t *a,
                                   int32_t n) {
    uint64_t s = key_hash32(k) & mask;
    while (slots[s] != n && key_at(a, 4, slots[s]) != k) s = (s + 1) & mask;
    return s;
}

// The slot where k's probe ends in a table of keys (marker: mark).
static inline uint64_t probe_value(const int32_t *slots, uint64_t mask, int32_t k, int32_t mark) {
    uint64_t s = key_hash32(k) & mask;
    while (slots[s] != mark && slots[s] != k) s = (s + 1) & mask;
    return s;
}

// ---- Index-of ----

// The direct table's entries: ⎕IO + the index of the first cell with each key (A's count +
// ⎕IO where none has it); ENTRY int32_t, uint32_t (in an ET_INT32 table, read unsigned) or
// int64_t, RESULT int32_t or double.
template <typename ENTRY, typename RESULT>
static void index_direct(Word *a, Word *b, int32_t min, int32_t max) {
    if (!pi_is_block(Larg())) err_raise(EN_SYNTAX, 0, 0, IX_CELLS4_SOURCE_TEMPLATE, IX_LINE_NO_LEFT);
    bool same = a == b;
    int64_t n = cell_count(a), m = ix_cells4_probe_count(a, b);
    int w = probe_width(a, b);
    int32_t io = quad_io();
    alloc_result(sizeof(RESULT) == 8 ? ET_DOUBLE : ET_INT32, a, b, m);
    alloc_work(sizeof(ENTRY) == 8 ? ET_INT64 : ET_INT32, (Word)((int64_t)max - min + 1));
    ENTRY *t = reinterpret_cast<ENTRY *>(ws_array_data(ws_ptr(reg_ctx.regs[REG_WORK].value)));
    RESULT *z = reinterpret_cast<RESULT *>(ws_array_data(ws_ptr(Rslt())));
    const uint8_t *ad = ix_cells4_bytes_of(Larg()), *bd = ix_cells4_bytes_of(Rarg());
    if (!same)
        for (int64_t i = 0; i <= (int64_t)max - min; i++) t[i] = (ENTRY)(n + io);
    for (int64_t j = n - 1; j >= 0; j--) t[(int64_t)key_at(ad, 4, j) - min] = (ENTRY)(j + io);
    for (int64_t i = 0; i < m; i++) z[i] = (RESULT)t[(int64_t)key_at(bd, w, i) - min];
    release_work();
    if (sizeof(RESULT) == 8) pk_squeeze(ws_ptr(Rslt()));
}

void ix_index_direct_i32(int32_t min, int32_t max) {
    index_direct<int32_t, int32_t>(ws_ptr(Larg()), ws_ptr(Rarg()), min, max);
}
void ix_index_direct_u32(int32_t min, int32_t max) {
    index_direct<uint32_t, double>(ws_ptr(Larg()), ws_ptr(Rarg()), min, max);
}
void ix_index_direct_u64(int32_t min, int32_t max) {
    index_direct<int64_t, double>(ws_ptr(Larg()), ws_ptr(Rarg()), min, max);
}

static void index_hash(Word *a, Word *b, uint64_t size) {
    bool same = a == b;
    int64_t n = cell_count(a), m = ix_cells4_probe_count(a, b);
    int w = probe_width(a, b);
    int32_t io = quad_io();
    alloc_result(ET_INT32, a, b, m);
    alloc_work(ET_INT32, (Word)size);
    int32_t *t = reinterpret_cast<int32_t *>(ws_array_data(ws_ptr(reg_ctx.regs[REG_WORK].value)));
    int32_t *z = reinterpret_cast<int32_t *>(ws_array_data(ws_ptr(Rslt())));
    const uint8_t *ad = ix_cells4_bytes_of(Larg()), *bd = ix_cells4_bytes_of(Rarg());
    uint64_t mask = size - 1;
    int32_t mark = (int32_t)n;
    for (uint64_t s = 0; s < size; s++) t[s] = mark;
    for (int64_t j = 0; j < n; j++) {
        uint64_t s = probe_index(t, mask, key_at(ad, 4, j), ad, mark);
        if (t[s] == mark) t[s] = (int32_t)j;
        if (same) z[j] = t[s] + io;
    }
    if (!same)
        for (int64_t i = 0; i < m; i++) z[i] = t[probe_index(t, mask, key_at(bd, w, i), ad, mark)] + io;
    release_work();
}

int ix_index_of_cells4() {
    if (!pi_is_block(Larg()) || !pi_is_block(Rarg())) return 0;
    Word *a = ws_ptr(Larg()), *b = ws_ptr(Rarg());
    uint64_t size;
    int32_t min, max;
    int32_t code = ix_choose_table(1, a, b, &size, &min, &max);
    if (code == IX_NOT_APPLICABLE) return 0;
    if (code != IX_DIRECT) {
        index_hash(a, b, size);
        return 1;
    }
    uint64_t last = (uint64_t)cell_count(a) + (uint64_t)quad_io();
    if (last <= ix_entry_limits.signed32) ix_index_direct_i32(min, max);
    else if (last <= ix_entry_limits.unsigned32) ix_index_direct_u32(min, max);
    else ix_index_direct_u64(min, max);
    return 1;
}

// ---- Bit tables ----

// The bit table over [min, max]: key k is bit 7 − (k mod 8) of byte ⌊k/8⌋ − ⌊min/8⌋.
static Word bit_table_bits(int32_t min, int32_t max) {
    return (Word)(8 * (((int64_t)max - min) / 8) + 16);
}
static inline int64_t bit_byte(int32_t k, int32_t min) { return (int64_t)(k >> 3) - (min >> 3); }
static inline uint8_t bit_mask(int32_t k) { return (uint8_t)(0x80 >> (k & 7)); }

// ---- Membership ----

// The keys of a entered in a search table (values, or indices for IX_INDICES).
static void enter_keys(int32_t *t, uint64_t size, const uint8_t *ad, int64_t n, int32_t code) {
    uint64_t mask = size - 1;
    int32_t mark = code == IX_INDICES ? (int32_t)n : code;
    for (uint64_t s = 0; s < size; s++) t[s] = mark;
    for (int64_t j = 0; j < n; j++) {
        int32_t k = key_at(ad, 4, j);
        if (code == IX_INDICES) {
            uint64_t s = probe_index(t, mask, k, ad, mark);
            if (t[s] == mark) t[s] = (int32_t)j;
        } else {
            t[probe_value(t, mask, k, mark)] = k;
        }
    }
}

int ix_member_cells4() {
    if (!pi_is_block(Larg()) || !pi_is_block(Rarg())) return 0;
    Word *a = ws_ptr(Rarg()), *b = ws_ptr(Larg());
    uint64_t size;
    int32_t min, max;
    int32_t code = ix_choose_table(0, a, b, &size, &min, &max);
    if (code == IX_NOT_APPLICABLE) return 0;
    int64_t n = cell_count(a), m = ix_cells4_probe_count(a, b);
    int w = probe_width(a, b);
    bool direct = code == IX_DIRECT;
    alloc_result(ET_BOOL, a, b, m);
    if (direct) alloc_work(ET_BOOL, bit_table_bits(min, max));
    else alloc_work(ET_INT32, (Word)size);
    uint8_t *t = reinterpret_cast<uint8_t *>(ws_array_data(ws_ptr(reg_ctx.regs[REG_WORK].value)));
    uint8_t *z = reinterpret_cast<uint8_t *>(ws_array_data(ws_ptr(Rslt())));
    const uint8_t *ad = ix_cells4_bytes_of(Rarg()), *bd = ix_cells4_bytes_of(Larg());
    memset(z, 0, (size_t)((m + 7) / 8));
    if (direct) {
        memset(t, 0, (size_t)(bit_table_bits(min, max) / 8));
        for (int64_t j = 0; j < n; j++) {
            int32_t k = key_at(ad, 4, j);
            t[bit_byte(k, min)] |= bit_mask(k);
        }
        for (int64_t i = 0; i < m; i++) {
            int32_t k = key_at(bd, w, i);
            if (t[bit_byte(k, min)] & bit_mask(k)) z[i >> 3] |= (uint8_t)(0x80 >> (i & 7));
        }
    } else {
        int32_t *s = reinterpret_cast<int32_t *>(t);
        enter_keys(s, size, ad, n, code);
        uint64_t mask = size - 1;
        int32_t mark = code == IX_INDICES ? (int32_t)n : code;
        for (int64_t i = 0; i < m; i++) {
            int32_t k = key_at(bd, w, i);
            uint64_t e = code == IX_INDICES ? probe_index(s, mask, k, ad, mark) : probe_value(s, mask, k, mark);
            if (s[e] != mark) z[i >> 3] |= (uint8_t)(0x80 >> (i & 7));
        }
    }
    release_work();
    return 1;
}

// ---- Unique ----

// The result cut back to the count kept.
static void unique_finish(int64_t kept) {
    Word *z = ws_ptr(Rslt());
    if (kept < (int64_t)z[3]) {
        z[3] = (Word)kept;
        ws_trim_array(z);
    }
}

void ix_unique_bits(int32_t min, int32_t max) {
    Word *a = ws_ptr(Rarg());
    int64_t n = cell_count(a);
    alloc_result(ET_INT32, a, a, n);
    alloc_work(ET_BOOL, bit_table_bits(min, max));
    uint8_t *t = reinterpret_cast<uint8_t *>(ws_array_data(ws_ptr(reg_ctx.regs[REG_WORK].value)));
    int32_t *z = reinterpret_cast<int32_t *>(ws_array_data(ws_ptr(Rslt())));
    const uint8_t *ad = ix_cells4_bytes_of(Rarg());
    memset(t, 0xFF, (size_t)(bit_table_bits(min, max) / 8));
    int64_t kept = 0;
    for (int64_t j = 0; j < n; j++) {
        int32_t k = key_at(ad, 4, j);
        uint8_t &byte = t[bit_byte(k, min)];
        if (byte & bit_mask(k)) {
            byte &= (uint8_t)~bit_mask(k);
            z[kept++] = k;
        }
    }
    release_work();
    unique_finish(kept);
}

void ix_unique_hash(uint64_t size, int32_t code) {
    Word *a = ws_ptr(Rarg());
    int64_t n = cell_count(a);
    alloc_result(ET_INT32, a, a, n);
    alloc_work(ET_INT32, (Word)size);
    int32_t *t = reinterpret_cast<int32_t *>(ws_array_data(ws_ptr(reg_ctx.regs[REG_WORK].value)));
    int32_t *z = reinterpret_cast<int32_t *>(ws_array_data(ws_ptr(Rslt())));
    const uint8_t *ad = ix_cells4_bytes_of(Rarg());
    uint64_t mask = size - 1;
    int32_t mark = code == IX_INDICES ? (int32_t)n : code;
    for (uint64_t s = 0; s < size; s++) t[s] = mark;
    int64_t kept = 0;
    for (int64_t j = 0; j < n; j++) {
        int32_t k = key_at(ad, 4, j);
        uint64_t s = code == IX_INDICES ? probe_index(t, mask, k, ad, mark) : probe_value(t, mask, k, mark);
        if (t[s] == mark) {
            t[s] = code == IX_INDICES ? (int32_t)j : k;
            z[kept++] = k;
        }
    }
    release_work();
    unique_finish(kept);
}

// ---- I-beam 9174 ----

void ix_unique_table() {
    if (!pi_is_block(Larg()) || !pi_is_block(Rarg())) return;
    Word *a = ws_ptr(Rarg()), *b = ws_ptr(Larg());
    uint64_t size;
    int32_t min, max;
    int32_t code = ix_choose_table(0, a, b, &size, &min, &max);
    if (code == IX_NOT_APPLICABLE || size == UINT64_MAX) return;
    bool same = a == b;
    int64_t n = cell_count(a);
    if (code == IX_DIRECT) {
        Word bits = bit_table_bits(min, max);
        alloc_work(ET_BOOL, bits);
        uint8_t *t = reinterpret_cast<uint8_t *>(ws_array_data(ws_ptr(reg_ctx.regs[REG_WORK].value)));
        memset(t, 0xFF, (size_t)(bits / 8));
        const uint8_t *bd = ix_cells4_bytes_of(Larg());
        if (same)
            for (int64_t j = 0; j < n; j++) {
                int32_t k = key_at(bd, 4, j);
                t[bit_byte(k, min)] &= (uint8_t)~bit_mask(k);
            }
    } else {
        alloc_work(ET_INT32, (Word)size);
        int32_t *t = reinterpret_cast<int32_t *>(ws_array_data(ws_ptr(reg_ctx.regs[REG_WORK].value)));
        enter_keys(t, size, ix_cells4_bytes_of(Larg()), same ? n : 0, code);
        if (!same && code == IX_INDICES)
            for (uint64_t s = 0; s < size; s++) t[s] = (int32_t)n;
    }
    slot_release(&Rslt());
    Rslt() = reg_ctx.regs[REG_WORK].value;
    reg_ctx.regs[REG_WORK].value = 0;
}
