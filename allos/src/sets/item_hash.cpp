// Item hashing and equality of the general strategies: the per-type routines that add one item
// into the running hash set_hash, the equalities of the current items of TableAcc and ProbeAcc,
// their forms for major cells, the fold of a hash into a slot number and the slot routines
// through which the strategies meet the entries' callbacks.
//
// Plan: equal values hash alike across element types, so that nested items of different types
// that match meet in one chain. Every integer value v (Boolean, int8 to int64, an integral double
// or decimal) adds v sign-extended to 64 bits when −2³¹ ≤ v < 2³¹; a wider int64 adds what its
// double adds when that double is exact, else its two 32-bit halves. Other doubles add the sum
// of their two halves and, under a non-zero tolerance, raise set_need_tolerance: such an item
// can only be found by a tolerant comparison, which the hash strategy leaves to a linear scan.
// Inside a nested item, under a non-zero tolerance, a double adds the integer of the grid cell it
// lies in instead (hash_grid_double), so that nested items holding fractions are hashed too;
// only numbers near a cell's edge still need the linear scan.
// Characters add their code point zero-extended (a classic character inside a nested item its
// ⎕AVU code point, as match compares them). A nested item is walked without machine recursion
// over an explicit stack outside the workspace; hashing allocates nothing in the workspace.
//
// Routines: ItemHashTable, hash_double_value, hash_nested (over an explicit stack), hash_cell,
// HashMultipliers; ItemEqualTable, equal_cell; set_hash_fold; the slot routines slot_test_hash,
// slot_test_absent, set_insert_slot, set_seek_item.
#include <cfenv>
#include <cmath>
#include <cstring>

#include "core/parseint.h"
#include "err.h"
#include "memory/convert.h"
#include "memory/pockutil.h"
#include "memory/unicode.h"
#include "operators/op.h"
#include "scalar/sf.h"
#include "search/match.h"
#include "sets/sets.h"

int64_t set_cell_words;
SetSlotFn set_item_equal_fn, set_equal_fn, set_slot_test;
SetHashFn set_item_hash_fn;
int64_t *set_cur_slot;
int64_t set_table_index, set_probe_index;
int64_t *set_cur_index;
uint64_t set_hash;
int64_t set_free_slot;
int32_t set_range_active;
CtxJmpBuf set_recovery;

const uint32_t HashMultipliers[32] = {
    0x1,        0xA9FFB9E3, 0x57533DA3, 0x942560ED, 0xEACBBFBD, 0xCC9BD0D1, 0x431AA465, 0xD584DFFD,
    0x2BC0C0EB, 0x770BDE4B, 0xBEB04255, 0xFF638287, 0x04D7E81B, 0x2832BD11, 0xA64D515F, 0x86FC892D,
    0x5AA6A5F3, 0x269A6BEF, 0xB6EE76C3, 0xD2844823, 0x5EE8F107, 0x3B146D47, 0xEDA92581, 0x5943441D,
    0x8889EF4B, 0xEC162629, 0x3F458B39, 0x805E03C1, 0x44251B8B, 0x1A1D3CF9, 0xB39CA6BF, 0x65797B35,
};

// ---- Item hashes ----

static void add_signed(int64_t v) { set_hash += (uint64_t)v; }
static void add_unsigned(uint64_t v) { set_hash += v; }

// The sum of the two 32-bit halves of a double's pattern, modulo 2^32.
static uint32_t double_halves(double x) {
    uint64_t b;
    memcpy(&b, &x, 8);
    return (uint32_t)((b >> 32) + (b & 0xFFFFFFFF));
}

void hash_double_value(double x) {
    if (x >= -2147483648.0 && x <= 2147483647.0 && x == (double)(int32_t)x) add_signed((int32_t)x);
    else add_unsigned(double_halves(x));
    if (!set_exact) set_need_tolerance = 1;
}

static void hash_int_value(int64_t v) {
    if (v >= INT32_MIN && v <= INT32_MAX) {
        add_signed(v);
        return;
    }
    double d = (double)v;
    if (d > -9223372036854775808.0 && d < 9223372036854775808.0 && (int64_t)d == v) {
        add_unsigned(double_halves(d));  // as hash_double_value adds, without the tolerance flag
        return;
    }
    add_signed((int32_t)(uint32_t)v);
    add_signed((int32_t)(uint32_t)((uint64_t)v >> 32));
}

// An item of type T, added sign-extended when T is signed, zero-extended when not.
template <typename T> static void hash_fixed(const void *p) {
    T v;
    memcpy(&v, p, sizeof v);
    set_hash += (uint64_t)(int64_t)v;
}
static const SetHashFn hash_byte = hash_fixed<uint8_t>, hash_byte_signed = hash_fixed<int8_t>,
                       hash_int16 = hash_fixed<int16_t>, hash_char16 = hash_fixed<uint16_t>,
                       hash_int32 = hash_fixed<int32_t>, hash_word32 = hash_fixed<uint32_t>;
static void hash_int64(const void *p) {
    int64_t v;
    memcpy(&v, p, 8);
    hash_int_value(v);
}
static void hash_double(const void *p) {
    double x;
    memcpy(&x, p, 8);
    hash_double_value(x);
}
static void hash_complex(const void *p) {
    double z[2];
    memcpy(z, p, 16);
    hash_double_value(z[0]);
    if (z[1] != 0) add_unsigned(double_halves(z[1]));
}
static void hash_decimal(const void *p) {
    decQuad x;
    memcpy(&x, p, sizeof x);
    double d = decQuadIsNaN(&x) ? NAN : dec_to_double_unchecked(&x);
    if (std::isfinite(d)) {
        hash_double_value(d);
        return;
    }
    feclearexcept(FE_OVERFLOW | FE_INVALID);  // the conversion's flags, not the caller's
    uint32_t w[4];
    memcpy(w, &x, sizeof w);
    add_unsigned((uint32_t)(w[0] + w[1] + w[2] + w[3]));
    if (!set_exact) set_need_tolerance = 1;
}

const SetHashFn ItemHashTable[ET_COUNT] = {
    hash_byte, hash_byte_signed, hash_byte_signed, hash_int16, hash_int32, hash_double,
    hash_nested, hash_byte, hash_char16, hash_word32, hash_complex, nullptr, hash_decimal,
    hash_int64,
};

// ---- Nested items ----

// The explicit stack of the nested walk: blocks still to visit, outside the workspace.
static Word *walk_stack;
static size_t walk_capacity;

static void walk_push(size_t *top, Word v) {
    if (*top == walk_capacity) {
        size_t n = walk_capacity ? 2 * walk_capacity : 64;
        Word *old = walk_stack;
        walk_stack = nullptr;
        walk_capacity = 0;
        walk_stack = static_cast<Word *>(pm_realloc(old, n * sizeof(Word), SET_SOURCE, __LINE__));
        walk_capacity = n;
    }
    walk_stack[(*top)++] = v;
}

// Under a non-zero tolerance a number inside a nested item adds the integer n of the grid cell
// [n − GRID_OFFSET, n + 1 − GRID_OFFSET) it lies in. Two tolerantly equal numbers differ by less
// than twice the tolerance times either magnitude, so a number farther than that (and a few units
// of rounding) from the cell's edges shares its cell with every number it equals; an integer,
// always the middle of its cell, adds itself as its exact hash does. A number near an edge, or
// too large for the grid, can only be found by a tolerant comparison: it raises
// set_need_tolerance. The edges sit at fractions 0.68…, away from halves, quarters and tenths.
static const double GRID_OFFSET = 0.318309886183790671;  // 1/π
static void hash_grid_double(double x) {
    double a = std::fabs(x);
    if (a < 0x1p51) {
        double y = x + GRID_OFFSET, n = std::floor(y), f = y - n;
        double margin = 2 * set_ct * a + 0x1p-50 * (a + 1);
        if (f > margin && 1 - f > margin) {
            hash_int_value((int64_t)n);
            return;
        }
    }
    add_unsigned(double_halves(x));
    set_need_tolerance = 1;
}

// One item of a simple array in its own type; a classic character as its code point.
static void hash_leaf_item(int type, const uint8_t *data, int64_t i) {
    switch (type) {
    case ET_BOOL: add_signed((data[i >> 3] >> (7 - (i & 7))) & 1); return;
    case ET_CHARAV: add_unsigned(AvuTable[data[i]]); return;
    case ET_DOUBLE:
    case ET_COMPLEX:
        if (!set_exact) {
            double z[2] = {0, 0};
            memcpy(z, data + i * ElementTypeInfoTable[type].size, type == ET_DOUBLE ? 8 : 16);
            hash_grid_double(z[0]);
            if (z[1] != 0) set_need_tolerance = 1;  // complex equality is a distance in the plane
            return;
        }
        [[fallthrough]];
    default: ItemHashTable[type](data + i * ElementTypeInfoTable[type].size);
    }
}

static void hash_simple_array(Word *a) {
    if (ElementTypeInfoTable[ws_elem_type(a)].flags & ETF_NONINTEGER) pk_squeeze(a);
    int type = ws_elem_type(a), rank = ws_rank(a);
    add_unsigned((uint64_t)rank);
    for (int k = rank - 1; k >= 0; k--) add_unsigned((uint64_t)a[3 + k]);
    int64_t n = ws_array_count(a);
    const uint8_t *data = reinterpret_cast<const uint8_t *>(ws_array_data(a));
    for (int64_t i = 0; i < n; i++) {
        hash_leaf_item(type, data, i);
        set_hash *= HashMultipliers[(n - 1 - i) & 31];
    }
}

// The item is held by a local root while it is walked; every simple array inside it is hashed
// in depth-first order. An indirect value inside cannot be resolved here: NONCE ERROR.
void hash_nested(const void *item) {
    Word v;
    memcpy(&v, item, sizeof v);
    LocalRoot hold;
    roots_link(&hold, v);
    ws_add_ref(v);
    size_t top = 0;
    walk_push(&top, v);
    while (top) {
        Word w = walk_stack[--top];
        if ((uint64_t)w < SMALL_CODE_LIMIT) continue;
        Word *p = ws_ptr(w);
        switch (ws_kind(p)) {
        case BK_SIMPLE: hash_simple_array(p); break;
        case BK_NESTED: {
            Word n = ws_array_count(p);
            Word *d = ws_array_data(p);
            for (Word i = n; i > 0; i--) walk_push(&top, d[i - 1]);
            break;
        }
        case BK_INDIRECT: err_raise(EN_NONCE, 0, 0, SET_SOURCE, SET_LINE_INDIRECT);
        default: break;  // namespaces and functions: found by match alone
        }
    }
    ws_ptr(v)[1]--;  // the walk allocated nothing: the item is still held by its owner
    roots_unlink(&hold);
}

// ---- Cells ----

// The first item of the cell each accessor stands at.
static int64_t table_cell_item, probe_cell_item;

static int64_t *cell_item_of(Accessor *acc) {
    return acc == &TableAcc ? &table_cell_item : &probe_cell_item;
}

void set_seek_item(Accessor *acc, int64_t i) {
    int64_t at = set_cell_mode ? i * set_cell_items : i;
    *cell_item_of(acc) = at;
    set_acc_seek(acc, at);
}

void hash_cell(Accessor *acc) {
    int64_t n = set_cell_items;
    set_hash += (uint64_t)(n + 1);
    if (set_cell_words > 0) {
        int64_t w = set_cell_words;
        const uint32_t *words = reinterpret_cast<const uint32_t *>(acc->data) + *set_cur_index * w;
        for (int64_t k = w - 1; k >= 0; k--)
            set_hash = (set_hash + words[k]) * HashMultipliers[k & 31];
        return;
    }
    int64_t first = *cell_item_of(acc);
    for (int64_t i = 0; i < n; i++) {
        if (i) acc_next(acc);
        set_item_hash_fn(acc->item);
        set_hash *= HashMultipliers[(n - 1 - i) & 31];
    }
    set_acc_seek(acc, first);
}

int32_t equal_cell() {
    int64_t t = table_cell_item, p = probe_cell_item, n = set_cell_items;
    int32_t equal = 1;
    for (int64_t i = 0; i < n && equal; i++) {
        if (i) {
            acc_next(&TableAcc);
            acc_next(&ProbeAcc);
        }
        equal = set_item_equal_fn();
    }
    set_acc_seek(&TableAcc, t);
    set_acc_seek(&ProbeAcc, p);
    return equal;
}

// ---- Folding ----

uint64_t set_hash_fold(int b) {
    uint64_t h = set_hash, r = 0;
    for (int i = 0; i < 64; i++) {
        r = (r << 1) | (h & 1);
        h >>= 1;
    }
    return r >> ((64 - b) & 63);
}

// ---- Item equalities ----

static const uint8_t *table_item() { return TableAcc.item; }
static const uint8_t *probe_item() { return ProbeAcc.item; }

static int32_t equal_byte() { return table_item()[0] == probe_item()[0]; }
static int32_t equal_int16() { return memcmp(table_item(), probe_item(), 2) == 0; }
static int32_t equal_word32() { return memcmp(table_item(), probe_item(), 4) == 0; }
static int32_t equal_int64() { return memcmp(table_item(), probe_item(), 8) == 0; }
static int32_t equal_double() {
    double a, b;
    memcpy(&a, table_item(), 8);
    memcpy(&b, probe_item(), 8);
    return set_exact ? a == b : dbl_tolerant_eq(a, b, set_ct);
}
static int32_t equal_complex() {
    double a[2], b[2];
    memcpy(a, table_item(), 16);
    memcpy(b, probe_item(), 16);
    if (set_exact) return a[0] == b[0] && a[1] == b[1];
    return z_tolerant_equal(a[0], a[1], b[0], b[1], set_ct);
}
static int32_t equal_decimal() {
    decQuad a, b;
    memcpy(&a, table_item(), sizeof a);
    memcpy(&b, probe_item(), sizeof b);
    return dec_tolerant_eq(&a, &b, &set_ct_dec);
}
// A scalar an accessor made for a simple item is uncounted: match's own count and release would
// free it under the accessor, so both items are held counted while they are compared.
static int32_t equal_nested() {
    LocalRoot a, b;
    roots_link(&a, *acc_item_slot(&TableAcc));
    roots_link(&b, *acc_item_slot(&ProbeAcc));
    ws_add_ref(a.value);
    ws_add_ref(b.value);
    int32_t r = arrays_match(a.value, b.value);
    for (LocalRoot *h : {&b, &a}) {
        if (pi_is_block(h->value)) ws_ptr(h->value)[1]--;
        roots_unlink(h);
    }
    return r;
}

const SetSlotFn ItemEqualTable[ET_COUNT] = {
    equal_byte, equal_byte, equal_byte, equal_int16, equal_word32, equal_double, equal_nested,
    equal_byte, equal_int16, equal_word32, equal_complex, nullptr, equal_decimal, equal_int64,
};

// ---- Slot routines ----

const int64_t SLOT_EMPTY = -1, SLOT_DELETED = -2;

int32_t slot_test_hash() {
    int64_t s = *set_cur_slot;
    if (s == SLOT_EMPTY) return -1;
    if (s == SLOT_DELETED) return 0;
    if (set_range_active) return 1;
    set_seek_item(&TableAcc, s);
    return set_equal_fn();
}

int32_t slot_test_absent() { return -1; }

int32_t set_insert_slot() {
    int64_t s = *set_cur_slot;
    if (s == SLOT_EMPTY) {
        if (set_free_slot >= 0) set_table_data()[set_free_slot] = *set_cur_index;
        else *set_cur_slot = *set_cur_index;
        return 1;
    }
    if (s == SLOT_DELETED) {
        if (set_free_slot < 0) set_free_slot = set_cur_slot - set_table_data();
        return 0;
    }
    if (set_range_active) return 1;
    if (set_cell_bytes > 0) {
        const uint8_t *d = reinterpret_cast<const uint8_t *>(ws_array_data(ws_ptr(Larg())));
        return memcmp(d + s * set_cell_bytes, d + *set_cur_index * set_cell_bytes,
                      (size_t)set_cell_bytes) == 0;
    }
    set_seek_item(&ProbeAcc, s);
    return set_equal_fn();
}
