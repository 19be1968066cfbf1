// Enlist: monadic ∊ under ⎕ML above 0, the simple vector of every simple item of an array in
// ravel order, however deeply nested.
//
// Plan:
//  - A simple argument is ravelled.
//  - A nested argument is walked twice with dfs_walk (depth first, items in order, prototypes of
//    empty arrays skipped, no allocation, interruptible): the first walk counts the items and
//    the element types of the leaves (a one-item int8 leaf of 0 or 1 counts as Boolean; a leaf
//    that is not a simple array counts one pointer item), the second enters every leaf that
//    contributes into a work vector. The result type is pk_common_type of the types met.
//  - The result is then filled from the work vector, which keeps the leaves reachable while
//    scalars are made for a nested result: simple items are read converted to the result type
//    through an accessor; a pointer result takes each item as a scalar, other leaves as they are.
//  - No item at all: the innermost first item (through the prototypes) decides: a simple one
//    gives an empty character or numeric vector, anything else an empty nested vector with
//    that item as its prototype.
//  - Indirect leaves (values held for an owner, hashed arrays inside nested arrays) are not
//    resolved here yet: NONCE ERROR. Selective enlist ((∊A)←V) is not built yet: NONCE ERROR.
#include "search/enlist.h"

#include <cstring>

#include "core/nested_walk.h"
#include "core/parseint.h"
#include "err.h"
#include "memory/acc.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "structural/struct.h"

static const char SOURCE[] = "enlist";

// The counting walk's summary.
struct EnlistCount {
    uint64_t items;
    uint64_t leaves;
    uint32_t mask;
    bool indirect;
    bool overflow;
};

static bool is_simple_array(Word v) { return pi_is_block(v) && ws_kind(ws_ptr(v)) == BK_SIMPLE; }

static uint64_t enlist_count(Word item, void *user) {
    EnlistCount *c = static_cast<EnlistCount *>(user);
    uint64_t n = 1;
    if (is_simple_array(item)) {
        Word *a = ws_ptr(item);
        n = ws_array_count(a);
        if (n == 0) return 0;
        int t = ws_elem_type(a);
        if (n == 1 && t == ET_INT8 && (uint8_t)*reinterpret_cast<int8_t *>(ws_array_data(a)) <= 1) t = ET_BOOL;
        c->mask |= pk_type_bit(t);
    } else {
        if (pi_kind(item) == BK_INDIRECT) c->indirect = true;
        c->mask |= pk_type_bit(ET_POINTER);
    }
    if (c->items + n < c->items) c->overflow = true;
    c->items += n;
    c->leaves++;
    return 0;
}

// The second walk: each contributing leaf into the work vector, counted.
struct EnlistLeaves {
    Word *data;
    uint64_t next;
};

static uint64_t enlist_append(Word item, void *user) {
    if (is_simple_array(item) && ws_array_count(ws_ptr(item)) == 0) return 0;
    EnlistLeaves *l = static_cast<EnlistLeaves *>(user);
    ws_add_ref(item);
    l->data[l->next++] = item;
    return 0;
}

// No item: the empty vector that the innermost first item calls for.
static void enlist_empty() {
    Word v = Rarg();
    while (pi_kind(v) == BK_NESTED) v = ws_array_data(ws_ptr(v))[0];
    if (is_simple_array(v)) {
        if (ElementTypeInfoTable[ws_elem_type(ws_ptr(v))].flags & ETF_CHAR) {
            Word *z = ws_alloc_array(ET_CHAR8, 1, 0);
            z[3] = 0;
            Rslt() = ws_word(z);
        } else {
            Rslt() = reg_ctx.shared_scalars[2];
            ws_add_ref(Rslt());
        }
        return;
    }
    Word *z = ws_alloc_array(ET_POINTER, 1, 0);
    z[3] = 0;
    v = Rarg();
    while (pi_kind(v) == BK_NESTED) v = ws_array_data(ws_ptr(v))[0];
    ws_add_ref(v);
    ws_array_data(z)[0] = v;
    Rslt() = ws_word(z);
}

void enlist_value() {
    if (!pi_is_block(Rarg()) || ws_kind(ws_ptr(Rarg())) != BK_NESTED) {
        prim_ravel();
        return;
    }
    EnlistCount c{};
    dfs_walk(ws_ptr(Rarg()), enlist_count, &c, 0);
    if (c.overflow) err_raise(EN_LIMIT, 0, 0, SOURCE, ENLIST_LINE_COUNT);
    if (c.indirect) err_raise(EN_NONCE, 0, 0, SOURCE, ENLIST_LINE_INDIRECT);
    if (c.items == 0) {
        enlist_empty();
        return;
    }
    int type = pk_common_type(c.mask);
    // The leaves, kept in the work register while the result is built.
    Word *w = ws_alloc_array(ET_POINTER, 1, (Word)c.leaves);
    w[3] = (Word)c.leaves;
    slot_release(&reg_ctx.regs[REG_WORK].value);
    reg_ctx.regs[REG_WORK].value = ws_word(w);
    EnlistLeaves l{ws_array_data(w), 0};
    dfs_walk(ws_ptr(Rarg()), enlist_append, &l, 0);
    Word *z = ws_alloc_array(type, 1, (Word)c.items);
    z[3] = (Word)c.items;
    if (type != ET_POINTER)  // Boolean results are written bit by bit: no stray bits in the tail
        memset(ws_array_data(z), 0, (size_t)((ws_array_words(type, 1, (Word)c.items) - 4) * 8));
    slot_release(&Rslt());
    Rslt() = ws_word(z);
    int64_t k = 0;
    LocalRoot leaf, scalar;
    roots_link(&leaf);
    roots_link(&scalar);
    Accessor src;
    for (uint64_t j = 0; j < c.leaves; j++) {
        leaf.value = ws_array_data(ws_ptr(reg_ctx.regs[REG_WORK].value))[j];
        ws_add_ref(leaf.value);
        if (!is_simple_array(leaf.value)) {
            ws_add_ref(leaf.value);
            ws_array_data(ws_ptr(Rslt()))[k++] = leaf.value;
        } else if (type == ET_POINTER) {
            int64_t n = (int64_t)ws_array_count(ws_ptr(leaf.value));
            for (int64_t i = 0; i < n; i++) {
                pk_item_scalar(&scalar.value, ws_ptr(leaf.value), i);
                ws_array_data(ws_ptr(Rslt()))[k++] = scalar.value;
                scalar.value = 0;
            }
        } else {
            acc_open(&src, &leaf.value, 0);
            acc_set_target(&src, &leaf.value, type, 0);
            int64_t n = src.count;
            size_t size = ElementTypeInfoTable[type].size;
            uint8_t *d = reinterpret_cast<uint8_t *>(ws_array_data(ws_ptr(Rslt())));
            for (int64_t i = 0; i < n; i++, k++) {
                acc_next(&src);
                if (type == ET_BOOL) {
                    if (src.item[0]) d[k >> 3] |= (uint8_t)(0x80 >> (k & 7));
                    else d[k >> 3] &= (uint8_t)~(0x80 >> (k & 7));
                } else {
                    memcpy(d + k * size, src.item, size);
                }
            }
            leaf.acc = nullptr;
        }
        slot_release(&leaf.value);
    }
    roots_unlink(&scalar);
    roots_unlink(&leaf);
    slot_release(&reg_ctx.regs[REG_WORK].value);
}

void prim_enlist() {
    if (quad_ml() <= 0) err_raise(EN_NONCE, 0, 0, SOURCE, ENLIST_LINE_ML0);
    if (pi_kind(Rarg()) == BK_FOURSLOT) err_raise(EN_NONCE, 0, 0, SOURCE, ENLIST_LINE_SELECTIVE);
    enlist_value();
}
