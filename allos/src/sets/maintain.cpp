// Hashed-array maintenance: the table kept with a hashed array follows the in-place changes of
// its array (items appended by name,←Y and name⍪←Y, trailing cells dropped by name↓⍨←¯k).
//
// Plan: the idiom puts the array in Larg and the kept table in SetTableSlot, calls one routine,
// and stores what SetTableSlot holds afterwards back into the wrapper (nothing when the routine
// released the table; the next search builds a new one). A hash table takes the new items into
// their free slots while the size rule still gives its length; a range table grows (moving its
// slots up for values below its minimum) while the values span less than twice the length.
// Removing items clears exactly the slots that hold their indices: a repeat of an earlier item
// has no slot of its own. Nothing here raises: a table that cannot be kept is released.
//
// Routines: set_hash_append, set_range_append, set_hash_remove, set_range_remove,
// set_hashed_changed (for the idioms of bytecode/assign_in_place.cpp); otherwise the table is
// released.
#include <cstring>

#include "err.h"
#include "memory/regs.h"
#include "search/hashedarray.h"
#include "sets/sets.h"

static void table_release() {
    reg_ctx.regs[SET_TABLE_REG].acc = nullptr;
    slot_release(&reg_ctx.regs[SET_TABLE_REG].value);
}

// ---- Hash tables ----

// Items or rows of Larg, the set-up of a build over them, and Larg lent to Rarg for the item
// comparisons (Rarg's value waits in the local root).
static int64_t hash_setup(LocalRoot *saved) {
    Word *a = ws_ptr(Larg());
    int type = ws_elem_type(a), rank = ws_rank(a);
    set_cell_bytes = set_cell_words = 0;
    set_range_active = 0;
    // Rows of one item compare (and were hashed) as items, as in the search on major cells.
    set_cell_mode = rank == 2 && a[4] != 1;
    set_cell_items = set_cell_mode ? (int64_t)a[4] : 1;
    int64_t count = rank == 0 ? 1 : (int64_t)a[3];
    set_cmp_type = set_other_type = type;
    set_tolerance_prepare(type);
    set_need_tolerance = 0;
    acc_open(&TableAcc, &Larg(), 0);
    acc_set_target(&TableAcc, &Larg(), type, 0);
    set_item_equal_fn = ItemEqualTable[type];
    set_item_hash_fn = ItemHashTable[type];
    set_equal_fn = set_cell_mode ? equal_cell : set_item_equal_fn;
    set_slot_test = slot_test_hash;
    roots_link(saved, Rarg());
    Rarg() = Larg();
    ws_add_ref(Rarg());
    acc_open(&ProbeAcc, &Rarg(), 0);
    acc_set_target(&ProbeAcc, &Rarg(), type, 0);
    return count;
}

static void hash_restore(LocalRoot *saved) {
    for (int r : {REG_LARG, REG_RARG}) reg_ctx.regs[r].acc = nullptr;
    slot_release(&Rarg());
    Rarg() = saved->value;
    saved->value = 0;
    roots_unlink(saved);
    set_cell_mode = 0;
}

// The hash of item or row c into set_hash; false when it needs a tolerance.
static bool hash_item(int64_t c) {
    set_table_index = c;
    set_cur_index = &set_table_index;
    set_seek_item(&TableAcc, c);
    set_hash = 0;
    if (set_cell_mode) hash_cell(&TableAcc);
    else set_item_hash_fn(TableAcc.item);
    return !set_need_tolerance;
}

static int table_bits() {
    return __builtin_ctzll((uint64_t)ws_ptr(reg_ctx.regs[SET_TABLE_REG].value)[3]);
}

void set_hash_append(int64_t a) {
    Word *p = ws_ptr(Larg());
    uint64_t h = ws_rank(p) == 0 ? 1 : (uint64_t)p[3];
    int k = table_bits();
    if (set_hash_bits(h) != k) {
        table_release();
        return;
    }
    LocalRoot saved;
    int64_t count = hash_setup(&saved);
    bool kept = true;
    for (int64_t c = a / set_cell_items; c < count && kept; c++) {
        kept = hash_item(c);
        if (kept) set_hash_probe(k, set_insert_slot);
    }
    hash_restore(&saved);
    if (!kept) table_release();
}

// Marks the slot of the item being removed deleted; stops at an empty slot (a repeat has none).
static int32_t remove_slot() {
    int64_t s = *set_cur_slot;
    if (s == -1) return 1;
    if (s != set_table_index) return 0;
    *set_cur_slot = -2;
    return 1;
}

void set_hash_remove(int64_t a) {
    int k = table_bits();
    LocalRoot saved;
    int64_t count = hash_setup(&saved);
    bool kept = true;
    for (int64_t c = a / set_cell_items; c < count && kept; c++) {
        kept = hash_item(c);
        if (kept) set_hash_probe(k, remove_slot);
    }
    hash_restore(&saved);
    if (!kept) table_release();
}

// ---- Range tables ----

// Item i of a simple array of a type that range tables are kept for, as an integer.
static int64_t range_item(const Word *p, int64_t i) {
    const void *d = ws_array_data(const_cast<Word *>(p));
    switch (ws_elem_type(p)) {
    case ET_BOOL: return (static_cast<const uint8_t *>(d)[i >> 3] >> (7 - (i & 7))) & 1;
    case ET_INT8: return static_cast<const int8_t *>(d)[i];
    case ET_INT16: return static_cast<const int16_t *>(d)[i];
    case ET_INT32: return static_cast<const int32_t *>(d)[i];
    case ET_CHAR16: return static_cast<const uint16_t *>(d)[i];
    case ET_CHAR32: return static_cast<const uint32_t *>(d)[i];
    default: return static_cast<const uint8_t *>(d)[i];  // classic characters, char8
    }
}

static bool range_kept_type(int t) {
    return t == ET_BOOL || t == ET_INT8 || t == ET_INT16 || t == ET_INT32 || t == ET_CHARAV || t == ET_CHAR8 ||
           t == ET_CHAR16 || t == ET_CHAR32;
}

void set_range_append(int64_t a) {
    Word *p = ws_ptr(Larg());
    int type = ws_elem_type(p);
    int64_t h = ws_rank(p) == 0 ? 1 : (int64_t)p[3], m2 = 0, S2 = 0;
    if (ws_rank(p) > 1 || !range_kept_type(type) || a > h) {
        table_release();
        return;
    }
    // The new items' range: a Boolean or 1-byte type has its fixed range, others are scanned.
    const uint8_t *d = reinterpret_cast<const uint8_t *>(ws_array_data(p));
    const uint8_t *from = type == ET_BOOL ? d : d + a * (int64_t)ElementTypeInfoTable[type].size;
    if (h > a && !set_range_limits(h - a, from, &m2, &S2, 2 * h, type)) {
        table_release();
        return;
    }
    Word *t = ws_ptr(reg_ctx.regs[SET_TABLE_REG].value);
    int64_t m = ((int64_t *)ws_array_data(t))[0], S = (int64_t)t[3] - 1;
    int64_t M = h > a && m2 < m ? m2 : m;
    int64_t top = h > a && m2 + S2 > m + S ? m2 + S2 : m + S, S3 = top - M;
    if (S3 != S) {
        if (S3 >= 2 * h) {
            table_release();
            return;
        }
        ws_resize_block(&reg_ctx.regs[SET_TABLE_REG].value, S3 - S);
        t = ws_ptr(reg_ctx.regs[SET_TABLE_REG].value);
        t[3] = (Word)S3 + 1;
        int64_t *slots = reinterpret_cast<int64_t *>(ws_array_data(t)) + 1;
        int64_t D = m - M;
        if (D) memmove(slots + D, slots, (size_t)S * 8);
        for (int64_t i = 0; i < D; i++) slots[i] = -1;
        for (int64_t i = D + S; i < S3; i++) slots[i] = -1;
        slots[-1] = M;
    }
    p = ws_ptr(Larg());
    int64_t *slots = reinterpret_cast<int64_t *>(ws_array_data(ws_ptr(reg_ctx.regs[SET_TABLE_REG].value))) + 1;
    for (int64_t i = a; i < h; i++) {
        int64_t s = range_item(p, i) - M;
        if (slots[s] == -1) slots[s] = i;
    }
}

void set_range_remove(int64_t a) {
    Word *p = ws_ptr(Larg());
    if (ws_rank(p) > 1 || !range_kept_type(ws_elem_type(p))) {
        table_release();
        return;
    }
    int64_t h = ws_rank(p) == 0 ? 1 : (int64_t)p[3];
    Word *t = ws_ptr(reg_ctx.regs[SET_TABLE_REG].value);
    int64_t *d = reinterpret_cast<int64_t *>(ws_array_data(t));
    int64_t m = d[0], S = (int64_t)t[3] - 1;
    for (int64_t i = a; i < h; i++) {
        int64_t s = range_item(p, i) - m;
        if (s >= 0 && s < S && d[1 + s] == i) d[1 + s] = -1;
    }
}

// ---- Hashed arrays ----

void set_hashed_changed(Word *wrapper, int64_t a, bool append) {
    Word *w = ws_ptr(*wrapper);
    if (!w[HA_TABLE]) return;
    int kind = (int)w[HA_TABLE_KIND];
    LocalRoot held;
    roots_link(&held, Larg());
    reg_ctx.regs[REG_LARG] = RegSlot{w[HA_ARRAY], 0, nullptr};
    ws_add_ref(Larg());
    reg_ctx.regs[SET_TABLE_REG] = RegSlot{w[HA_TABLE], 0, nullptr};  // the wrapper's reference moves
    w[HA_TABLE] = 0;
    // A table shared with another copy of the wrapper changes only in this one.
    ws_unshare(&reg_ctx.regs[SET_TABLE_REG].value);
    if (kind == SET_STRAT_HASH) append ? set_hash_append(a) : set_hash_remove(a);
    else if (kind == SET_STRAT_RANGE) append ? set_range_append(a) : set_range_remove(a);
    else table_release();
    w = ws_ptr(*wrapper);
    w[HA_TABLE] = reg_ctx.regs[SET_TABLE_REG].value;
    reg_ctx.regs[SET_TABLE_REG] = RegSlot{0, 0, nullptr};
    if (!w[HA_TABLE]) w[HA_TABLE_KIND] = 0;
    reg_ctx.regs[REG_LARG].acc = nullptr;
    slot_release(&Larg());
    Larg() = held.value;
    held.value = 0;
    roots_unlink(&held);
}
