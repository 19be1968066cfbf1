// Dyadic ⍳ (index-of, also on the major cells of a left argument of rank 2 or more) and dyadic ∊
// (membership): the handlers, their callbacks to the set engine, the narrowing of int64 index
// results, and the membership test of :CaseList.
//
// Plan: a Boolean left argument of ⍳ (right argument of ∊) searched for one of the shared
// Boolean scalars is answered by a bit search. Everything else is prepared (set-up.cpp) and
// handed to set_engine, whose strategies report each finding through index_probe_slot /
// member_probe_slot and the miss callbacks, which write one result item per probe item in
// order. Index results take the narrowest of int8, int16, int32 and double that holds
// ⎕IO + ≢X; when a tolerant comparison may be needed they are built as int64 (the width of the
// float kernels) and narrowed afterwards. Index-of on major cells offers the work to the cell
// kernels of searching (which decline until they land), then views both arguments as matrices
// of cells and runs set_cell_index_of on their rows.
//
// Routines: prim_index_of (on major cells through set_cell_index_of and ideval_index_of_cells),
// prim_member, their callbacks (index_write…), set_index_narrow, set_member_of_list for :CaseList,
// set_kept_float_table.
#include <cstring>

#include "core/aplmain.h"
#include "core/parseint.h"
#include "core/standins.h"
#include "memory/bits.h"
#include "memory/pockutil.h"
#include "memory/util.h"
#include "search/ix.h"
#include "sets/sets.h"

// ---- Callbacks ----

// Items (or rows) of the table argument: the not-found index.
static int64_t table_length() { return set_cell_mode ? TableAcc.shape[0] : TableAcc.count; }

void index_write(int64_t i) {
    int64_t v = set_index_origin + i;
    switch (ResultAcc.target_type) {
    case ET_INT32: {
        int32_t w = (int32_t)v;
        memcpy(ResultAcc.item, &w, 4);
        break;
    }
    case ET_DOUBLE: {
        double d = (double)v;
        memcpy(ResultAcc.item, &d, 8);
        break;
    }
    default: memcpy(ResultAcc.item, &v, 8);
    }
    acc_next(&ResultAcc);
}

static int32_t index_probe_slot() {
    int64_t s = *set_cur_slot;
    if (set_cell_bytes) {
        if (s == -1) {
            index_write(table_length());
            return 1;
        }
        if (s == -2) return 0;
        const uint8_t *x = reinterpret_cast<const uint8_t *>(ws_array_data(ws_ptr(Larg())));
        const uint8_t *y = reinterpret_cast<const uint8_t *>(ws_array_data(ws_ptr(Rarg())));
        if (memcmp(x + s * set_cell_bytes, y + *set_cur_index * set_cell_bytes, (size_t)set_cell_bytes))
            return 0;
        index_write(s);
        return 1;
    }
    switch (set_slot_test()) {
    case -1: index_write(table_length()); return 1;
    case 0: return 0;
    default: index_write(s); return 1;
    }
}

static void index_miss() { index_write(table_length()); }

static void member_write(int bit) {
    ResultAcc.item[0] = (uint8_t)bit;
    acc_next(&ResultAcc);
}

static int32_t member_probe_slot() {
    int32_t r = set_slot_test();
    if (r == 0) return 0;
    member_write(r == 1);
    return 1;
}

static void member_miss() { member_write(0); }

// The accessors leave the registers when the handler ends.
static void index_of_accessors_close() {
    for (int r : {REG_LARG, REG_RARG, REG_RSLT}) reg_ctx.regs[r].acc = nullptr;
}

// ---- Narrowing ----

static void set_elem_type(Word *p, int type) { p[2] = (p[2] & ~(Word)0xF00) | (Word)type << 8; }

void set_index_narrow() {
    Word *z = ws_ptr(Rslt());
    int64_t n = ws_array_count(z);
    int64_t *d = reinterpret_cast<int64_t *>(ws_array_data(z));
    uint64_t u = 0;
    for (int64_t i = 0; i < n; i++) u |= (uint64_t)d[i];
    if (u <= INT32_MAX) {
        // Each write lands at or before the item it comes from.
        int32_t *o = reinterpret_cast<int32_t *>(d);
        for (int64_t i = 0; i < n; i++) o[i] = (int32_t)d[i];
        set_elem_type(z, ET_INT32);
        ws_trim_array(z);
    } else if (u < (uint64_t)1 << 53) {
        double *o = reinterpret_cast<double *>(d);
        for (int64_t i = 0; i < n; i++) o[i] = (double)d[i];
        set_elem_type(z, ET_DOUBLE);
    } else {
        err_raise(EN_LIMIT, 0, 0, SET_SOURCE, SET_LINE_NARROW);
    }
}

// ---- Index-of ----

// The result types of index-of from m = ⎕IO + the not-found position.
static void index_result_types(int64_t m) {
    int type = m <= 127 ? ET_INT8 : m <= 32767 ? ET_INT16 : m <= INT32_MAX ? ET_INT32 : ET_DOUBLE;
    ResultAcc.elem_type = type;
    ResultAcc.target_type = type == ET_DOUBLE ? ET_DOUBLE : ET_INT32;
}

static bool is_shared_bool(Word v) {
    return v == reg_ctx.shared_scalars[0] || v == reg_ctx.shared_scalars[1];
}

bool set_kept_float_table() {
    Word f = PFUNCTION();
    if ((uint64_t)f < SMALL_CODE_LIMIT || ws_kind(ws_ptr(f)) != BK_FNNODE) return false;
    Word *node = ws_ptr(f);
    return ((node[2] >> 24) & 15) == 5 && ((node[2] >> 8) & 0xFF) == SET_STRAT_FLOAT;
}

static void index_of_vector() {
    set_cell_mode = 0;
    set_index_origin = quad_io();
    Word *x = ws_ptr(Larg());
    if (ws_elem_type(x) == ET_BOOL && is_shared_bool(Rarg())) {
        int bit = Rarg() == reg_ctx.shared_scalars[1];
        int64_t p = bitvec_find_first(x[3], reinterpret_cast<const uint8_t *>(ws_array_data(x)), bit, 0);
        int64_t v = set_index_origin + p;
        Word *r;
        if (v <= INT32_MAX) {
            r = pk_int_scalar((int32_t)v);
        } else {
            r = pk_float_scalar((double)v);
            r[2] |= TF_SQUEEZED;
        }
        Rslt() = ws_word(r);
        return;
    }
    set_prepare_pair();
    bool wide = set_need_tolerance || set_kept_float_table();
    if (wide) ResultAcc.elem_type = ResultAcc.target_type = ET_INT64;
    else index_result_types(set_index_origin + TableAcc.count);
    set_index_result_init();
    set_engine(set_insert_slot, index_probe_slot, index_miss, 0, SETOP_INDEX_OF);
    if (wide && ws_elem_type(ws_ptr(Rslt())) == ET_INT64) set_index_narrow();
}

void set_cell_index_of() {
    set_index_origin = quad_io();
    set_cell_mode = 1;
    set_prepare_pair();
    set_cell_items = TableAcc.shape[1];
    index_result_types(set_index_origin + TableAcc.shape[0]);
    set_index_result_init();
    set_cell_mode = set_cell_items != 1;
    set_cell_bytes = 0;
    int c = set_cmp_type;
    if (set_cell_mode && set_other_type == c) {
        if ((ElementTypeInfoTable[c].flags & ETF_CHAR) || c == ET_INT8 || c == ET_INT16 || c == ET_INT32)
            set_cell_bytes = set_cell_items * ElementTypeInfoTable[c].size;
        else if (c == ET_BOOL && set_cell_items % 8 == 0)
            set_cell_bytes = set_cell_items / 8;
    }
    set_engine(set_insert_slot, index_probe_slot, index_miss, 0, SETOP_CELL_INDEX_OF);
}

// The array in the register replaced by a copy with the given shape (same items in order).
static void reshape_register(int reg, int rank, const Word *shape) {
    Word *a = ws_ptr(reg_ctx.regs[reg].value);
    int type = ws_elem_type(a);
    Word n = pk_shape_product(rank, shape);
    Word *z = ws_alloc_array(type, rank, n);
    a = ws_ptr(reg_ctx.regs[reg].value);
    for (int k = 0; k < rank; k++) z[3 + k] = shape[k];
    Word from = ws_block_words(a) - 3 - ws_rank(a), to = ws_block_words(z) - 3 - rank;
    memcpy(ws_array_data(z), ws_array_data(a), (size_t)(from < to ? from : to) * 8);
    if (ws_kind(z) == BK_NESTED) ws_add_child_refs(z);
    reg_ctx.regs[reg].acc = nullptr;
    slot_release(&reg_ctx.regs[reg].value);
    reg_ctx.regs[reg].value = ws_word(z);
}

void ideval_index_of_cells() {
    Word *x = ws_ptr(Larg()), *y = ws_ptr(Rarg());
    int rx = ws_rank(x), ry = ws_rank(y), lead = ry - rx + 1;
    Word lead_shape[16], rows = x[3], cells = pk_shape_product(rx - 1, x + 4);
    for (int k = 0; k < lead; k++) lead_shape[k] = y[3 + k];
    Word probes = pk_shape_product(lead, lead_shape);
    if (cells == 0) {
        // Every cell is empty: each matches the first row of X, if there is one.
        int64_t v = quad_io() + (rows ? 0 : rows);
        index_result_types(quad_io() + rows);
        int type = ResultAcc.elem_type;
        Word *z = ws_alloc_array(type, lead, probes);
        for (int k = 0; k < lead; k++) z[3 + k] = lead_shape[k];
        void *d = ws_array_data(z);
        for (Word i = 0; i < probes; i++) {
            switch (type) {
            case ET_INT8: static_cast<int8_t *>(d)[i] = (int8_t)v; break;
            case ET_INT16: static_cast<int16_t *>(d)[i] = (int16_t)v; break;
            case ET_INT32: static_cast<int32_t *>(d)[i] = (int32_t)v; break;
            default: static_cast<double *>(d)[i] = (double)v; break;
            }
        }
        Rslt() = ws_word(z);
        return;
    }
    Word shape[2] = {rows, cells};
    reshape_register(REG_LARG, 2, shape);
    shape[0] = probes;
    reshape_register(REG_RARG, 2, shape);
    set_cell_index_of();
    reg_ctx.regs[REG_RSLT].acc = nullptr;
    LocalRoot flat;
    roots_link(&flat, Rslt());
    Rslt() = 0;
    Word *f = ws_ptr(flat.value);
    int type = ws_elem_type(f);
    Word *z = ws_alloc_array(type, lead, probes);
    f = ws_ptr(flat.value);
    for (int k = 0; k < lead; k++) z[3 + k] = lead_shape[k];
    memcpy(ws_array_data(z), ws_array_data(f), (size_t)(probes * ElementTypeInfoTable[type].size));
    Rslt() = ws_word(z);
    slot_release(&flat.value);
    roots_unlink(&flat);
}

// Index-of with X of rank 2 or more: checks, then the cell kernels, then the matrix view.
static void index_of_cells() {
    Word *x = ws_ptr(Larg()), *y = ws_ptr(Rarg());
    int rx = ws_rank(x), ry = ws_rank(y);
    if (rx > ry + 1) err_raise(EN_RANK, 0, 0, SET_SOURCE, SET_LINE_IOTA_RANK);
    for (int k = 1; k < rx; k++)
        if (x[3 + k] != y[3 + k + ry - rx]) err_raise(EN_LENGTH, 0, 0, SET_SOURCE, SET_LINE_IOTA_LENGTH);
    int type = ws_elem_type(x);
    Word c = pk_shape_product(rx - 1, x + 4);
    Word b = type == ET_BOOL ? (c % 8 == 0 ? c / 8 : 0) : c * ElementTypeInfoTable[type].size;
    if (b == 4 && ix_index_of_cells4()) return;
    if (b >= 3 && ix_index_of_cells()) return;
    if (ix_rows_index_of(0)) return;
    // The evaluator's models read the rank of X from the model-rank byte.
    if (interp_flags[IFB_MODEL_RANK] < rx) interp_flags[IFB_MODEL_RANK] = (uint8_t)rx;
    ideval_index_of_cells();
    interp_flags[IFB_MODEL_RANK] = 0;
}

void prim_index_of() {
    SetHashedRoots roots;
    set_hashed_begin(SETFN_INDEX_OF, &Larg(), &roots);
    if (!pi_is_array(Larg()) || !pi_is_array(Rarg()))
        err_raise(EN_DOMAIN, 0, 0, SET_SOURCE, SET_LINE_IOTA_DOMAIN);
    int rx = ws_rank(ws_ptr(Larg()));
    if (rx == 0) err_raise(EN_RANK, 0, 0, SET_SOURCE, SET_LINE_IOTA_SCALAR);
    if (rx == 1) index_of_vector();
    else index_of_cells();
    index_of_accessors_close();
    set_hashed_end(&roots);
}

// ---- Membership ----

void prim_member() {
    if (pi_kind(Rarg()) == BK_FOURSLOT) err_raise(EN_SYNTAX, 0, 0, SET_SOURCE, SET_LINE_MEMBER_TARGET);
    SetHashedRoots roots;
    set_hashed_begin(SETFN_MEMBER, &Rarg(), &roots);
    if (!pi_is_array(Larg()) || !pi_is_array(Rarg()))
        err_raise(EN_DOMAIN, 0, 0, SET_SOURCE, SET_LINE_MEMBER_DOMAIN);
    Word *y = ws_ptr(Rarg());
    if (ws_elem_type(y) == ET_BOOL && is_shared_bool(Larg())) {
        int64_t n = ws_array_count(y);
        int bit = Larg() == reg_ctx.shared_scalars[1];
        bool found = n > 0 && bitvec_find_first(n, reinterpret_cast<const uint8_t *>(ws_array_data(y)), bit, 0) < n;
        Rslt() = ws_word(acc_bool_scalar(found));
    } else if (set_direct_eligible(Larg(), Rarg())) {
        set_direct_member();
    } else {
        std::swap(reg_ctx.regs[REG_LARG], reg_ctx.regs[REG_RARG]);
        set_cell_mode = 0;
        set_prepare_pair();
        ResultAcc.elem_type = ResultAcc.target_type = ET_BOOL;
        set_index_result_init();
        set_engine(set_insert_slot, member_probe_slot, member_miss, 1, SETOP_MEMBER);
    }
    index_of_accessors_close();
    set_hashed_end(&roots);
}

// (⊂v)∊list through the registers, which are saved around the call.
int set_member_of_list(Word v, Word list) {
    // Both are held in roots while the registers' save frame and the enclosure are made: either
    // allocation may move them.
    LocalRoot item, items;
    roots_link(&item, ws_counted(v));
    roots_link(&items, ws_counted(list));
    reg_save(REG_LARG, 3);
    Word left = item.value;
    if (!pi_is_array(left) || ws_kind(ws_ptr(left)) != BK_SIMPLE || ws_rank(ws_ptr(left)) != 0) {
        Word *e = ws_alloc_array(ET_POINTER, 0, 1);
        ws_array_data(e)[0] = item.value;  // the root's reference moves into the enclosure
        left = ws_word(e);
    }
    item.value = 0;
    reg_ctx.regs[REG_LARG] = RegSlot{left, 0, nullptr};
    reg_ctx.regs[REG_RARG] = RegSlot{items.value, 0, nullptr};
    items.value = 0;
    roots_unlink(&items);
    roots_unlink(&item);
    reg_ctx.regs[REG_RSLT] = RegSlot{0, 0, nullptr};
    prim_member();
    int hit = ws_array_data(ws_ptr(Rslt()))[0] != 0;
    reg_restore(REG_LARG, 3);
    return hit;
}
