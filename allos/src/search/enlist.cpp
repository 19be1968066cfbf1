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
//  - Selective enlist ((∊A)←V on a nested A): the target's selected positions are followed
//    into A's value and every leaf below them becomes one path of ravel positions per level (a
//    simple non-scalar leaf one path per item); the paths replace the target's positions.
//  - Indirect leaves (values held for an owner, hashed arrays inside nested arrays) are
//    replaced by their values in the argument first (value_walk_replace), which is then counted
//    again.
#include "search/enlist.h"

#include <cstring>
#include <vector>

#include "core/nested/nested_walk.h"
#include "core/parseint.h"
#include "core/nested/trav.h"
#include "err.h"
#include "memory/acc.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "names/selassi.h"
#include "structural/struct.h"

static const char ENLIST_SOURCE[] = "enlist";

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
    if (c.indirect) {  // indirect leaves become what they stand for; then the count again
        value_walk_replace(value_resolve_visit, &Rarg(), 0, 0, 0);
        c = EnlistCount{};
        dfs_walk(ws_ptr(Rarg()), enlist_count, &c, 0);
    }
    if (c.overflow) err_raise(EN_LIMIT, 0, 0, ENLIST_SOURCE, ENLIST_LINE_COUNT);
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

// Monadic ∊ under ⎕ML 0 or below is type: each simple item 0 or blank, the structure kept.
void prim_enlist() {
    if (quad_ml() <= 0) {
        pi_reg_set(REG_RSLT, make_prototype_of(Rarg()));
        return;
    }
    enlist_value();
}

// ---- Selective enlist ----

// The array reached from v by the ravel positions path[0 … len−1] (nested levels only).
static Word node_at(Word v, const std::vector<int64_t> &path, size_t len) {
    for (size_t k = 0; k < len; k++) v = ws_array_data(ws_ptr(v))[path[k] - 1];
    return v;
}

// Appends the path prefix + rel (+ last, when last > 0) to the path list in *paths, which
// holds *count paths and grows by doubling.
static void emit_path(LocalRoot *paths, int64_t *count, Word prefix, const std::vector<int64_t> &rel,
                      int64_t last) {
    Word plen = prefix ? ws_array_count(ws_ptr(prefix)) : 0;
    Word n = plen + rel.size() + (last > 0);
    Word *p = ws_alloc_array(ET_INT64, 1, n);
    p[3] = n;
    int64_t *d = reinterpret_cast<int64_t *>(ws_array_data(p));
    if (plen) memcpy(d, ws_array_data(ws_ptr(prefix)), (size_t)plen * 8);
    for (size_t k = 0; k < rel.size(); k++) d[plen + k] = rel[k];
    if (last > 0) d[n - 1] = last;
    LocalRoot path;
    roots_link(&path, ws_word(p));
    Word cap = ws_ptr(paths->value)[3];
    if ((Word)*count == cap) {
        Word *g = ws_alloc_array(ET_POINTER, 1, 2 * cap);
        g[3] = 2 * cap;
        Word *old = ws_ptr(paths->value);
        memcpy(ws_array_data(g), ws_array_data(old), (size_t)cap * 8);
        memset(ws_array_data(old), 0, (size_t)cap * 8);  // the references move to the new list
        slot_release(&paths->value);
        paths->value = ws_word(g);
    }
    ws_array_data(ws_ptr(paths->value))[(*count)++] = path.value;
    roots_unlink(&path);
}

void enlist_paths(Word *record) {
    Word *r = ws_ptr(*record);
    LocalRoot value, prefix, paths;
    roots_link(&value, r[SAW_VALUE]);
    ws_add_ref(value.value);
    roots_link(&prefix, r[SAW_PATH]);
    ws_add_ref(prefix.value);
    value_walk_replace(value_resolve_visit, &value.value, 0, 0, 0);  // indirect leaves: their values
    Word *list = ws_alloc_array(ET_POINTER, 1, 16);
    list[3] = 16;
    roots_link(&paths, ws_word(list));
    int64_t count = 0;
    Word positions = ws_array_count(ws_ptr(ws_ptr(*record)[SAW_INDEX]));
    std::vector<int64_t> rel;
    for (Word i = 0; i < positions; i++) {
        rel.assign(1, selassi_position(ws_ptr(ws_ptr(*record)[SAW_INDEX]), i));
        // Depth first below the item at that position, in ravel order.
        for (;;) {
            Word node = node_at(value.value, rel, rel.size());
            bool descend = false;
            if (pi_kind(node) == BK_NESTED) {
                descend = ws_array_count(ws_ptr(node)) > 0;
            } else if (is_simple_array(node) && ws_rank(ws_ptr(node)) > 0) {
                int64_t n = (int64_t)ws_array_count(ws_ptr(node));
                for (int64_t k = 1; k <= n; k++) emit_path(&paths, &count, prefix.value, rel, k);
            } else {
                emit_path(&paths, &count, prefix.value, rel, 0);
            }
            if (descend) {
                rel.push_back(1);
                continue;
            }
            // The next item: the following sibling, else that of a level further up.
            while (rel.size() > 1) {
                Word parent = node_at(value.value, rel, rel.size() - 1);
                if (rel.back() < (int64_t)ws_array_count(ws_ptr(parent))) {
                    rel.back()++;
                    break;
                }
                rel.pop_back();
            }
            if (rel.size() == 1) break;
        }
    }
    Word result;
    if (count == 0) {
        result = reg_ctx.shared_scalars[2];
        ws_add_ref(result);
    } else {
        Word *z = ws_alloc_array(ET_POINTER, 1, (Word)count);
        z[3] = (Word)count;
        memcpy(ws_array_data(z), ws_array_data(ws_ptr(paths.value)), (size_t)count * 8);
        memset(ws_array_data(ws_ptr(paths.value)), 0, (size_t)count * 8);
        result = ws_word(z);
    }
    slot_release(&paths.value);
    slot_release(&prefix.value);
    slot_release(&value.value);
    roots_unlink(&paths);
    roots_unlink(&prefix);
    roots_unlink(&value);
    ws_unshare(record);
    r = ws_ptr(*record);
    slot_release(&r[SAW_INDEX]);
    r = ws_ptr(*record);
    r[SAW_INDEX] = result;
    slot_release(&r[SAW_PATH]);
}
