// Walks of nested arrays in constant extra space, and depth (see nested_walk.h).
//
// Depth runs the mark walk with a routine that combines the items' depths of each array and
// keeps the array's own depth in the upper half of its reference-count word, where its parents
// read it (a shared sub-array is visited once and read by each parent). An array whose count
// does not fit in 32 bits, or whose depth or an item's depth cannot be kept that way, sets
// type-word bit 15 instead; then a second round keeps those depths in a side table (an int64
// vector of pairs: the saved count word and the depth), whose entry number stands in the count
// word meanwhile. A last phase-1 walk puts every count word back.
#include "core/nested/nested_walk.h"

#include "core/parseint.h"
#include "core/nested/trav.h"
#include "err.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/util.h"
#include "names/ns.h"
#include "structural/struct.h"

namespace {

const Word WALK_MARK = 0x4000;      // type-word bit 14 of a nested array: visited in phase 0
const Word DEPTH_IN_TABLE = 0x8000; // type-word bit 15: the depth is in the side table
const Word LOW32 = 0xFFFFFFFF;

bool is_nested(Word v) { return (uint64_t)v >= SMALL_CODE_LIMIT && ws_kind(ws_ptr(v)) == BK_NESTED; }

// Whether an item is a nested array the walk of this phase enters.
bool due(Word v, int phase) {
    return is_nested(v) && ((ws_ptr(v)[2] & WALK_MARK) != 0) == (phase != 0);
}

Word item_count(const Word *p) {
    Word n = ws_array_count(p);
    return n ? n : 1;  // an empty array's prototype
}

}  // namespace

void nested_mark_walk(Word *root, NestedVisitFn routine, void *ctx, int phase) {
    Word *back = nullptr;  // the reversed slot or single-item parent's type word; null at the root
    Word *r = root;
    Word *scan = nullptr;
    for (;;) {
        // Enter r.
        if (phase == 0) r[2] |= WALK_MARK;
        else r[2] &= ~WALK_MARK;
        Word *items = ws_array_data(r);
        Word n = item_count(r);
        if (n == 1) {
            if (due(items[0], phase)) {
                Word child = items[0];
                items[0] = ws_word(back);
                back = &r[2];
                r = ws_ptr(child);
                continue;
            }
        } else {
            for (int i = 0; i < ws_rank(r); i++) r[3 + i] = r[3 + i] << 2 | 1;
            scan = items + n - 1;
            goto scan_items;
        }
    finish:
        routine(r, ctx);
        if (!back) return;
        if ((*back & 3) == 3) {  // the only item of the parent whose type word this is
            Word *parent = back - 2;
            Word *slot = ws_array_data(parent);
            back = ws_ptr(*slot);
            *slot = ws_word(r);
            r = parent;
            goto finish;
        }
        {
            Word *slot = back;
            back = ws_ptr(*slot);
            *slot = ws_word(r);
            scan = slot - 1;
        }
    scan_items:
        while ((*scan & 3) == 0) {
            if (due(*scan, phase)) break;
            scan--;
        }
        if ((*scan & 3) == 0) {  // a nested item to enter: reverse its slot
            Word child = *scan;
            *scan = ws_word(back);
            back = scan;
            r = ws_ptr(child);
            continue;
        }
        while ((*scan & 3) == 1) scan--;  // over the tagged shape words to the type word
        r = scan - 2;
        for (int i = 0; i < ws_rank(r); i++) r[3 + i] >>= 2;
        goto finish;
    }
}

namespace {

const Word END_TAG = 3;  // on the last item slot of a block being walked by dfs_walk
const int32_t DFS_LINE_INTERRUPT = 256;

// Whether a word is an item slot (a pointer, null or a reversed slot) rather than a tagged
// shape word or the type word.
bool item_word(Word w) { return (w & 3) == 0; }

// The start of a block whose items dfs_walk is walking, from one of its item slots (the slot
// itself may carry the end tag): the words before it are items back to the tagged shape words,
// which are untagged on the way, and the type word. The end tag is cleared.
Word *dfs_block_restore(Word *slot) {
    Word *w = slot - 1;
    while (item_word(*w)) w--;
    while ((*w & 3) == 1) *w-- >>= 2;
    Word *b = w - 2;
    Word *items = ws_array_data(b);
    items[item_count(b) - 1] &= ~END_TAG;
    return b;
}

// Enters b: its shape words tagged and its last item slot marked; answers its first item slot,
// or null for an empty array whose prototype is not wanted (b is left as it was).
Word *dfs_enter(Word *b, int prototypes) {
    Word n = ws_array_count(b);
    if (n == 0 && !prototypes) return nullptr;
    for (int i = 0; i < ws_rank(b); i++) b[3 + i] = b[3 + i] << 2 | 1;
    Word *items = ws_array_data(b);
    items[(n ? n : 1) - 1] |= END_TAG;
    return items;
}

}  // namespace

Word *dfs_walk(Word *root, DfsVisitFn routine, void *user, int prototypes) {
    Word *back = nullptr;  // the reversed slot of the parent, null at the root
    Word *slot = dfs_enter(root, prototypes);
    bool stopped = false, interrupted = false;
    while (slot) {
        if (!stopped && intr_pending) stopped = interrupted = true;
        if (stopped) {
            // Climb back: restore this block, then the slot that leads to it.
            Word *b = dfs_block_restore(slot);
            if (!back) break;
            slot = back;
            back = ws_ptr(*slot & ~END_TAG);
            *slot = ws_word(b) | (*slot & END_TAG);
            continue;
        }
        Word item = *slot & ~END_TAG;
        if (is_nested(item)) {
            Word *child = dfs_enter(ws_ptr(item), prototypes);
            if (child) {
                *slot = ws_word(back) | (*slot & END_TAG);
                back = slot;
                slot = child;
                continue;
            }
        } else if (routine(item, user) & 0xFF) {
            stopped = true;
            continue;
        }
        // To the next slot; after a block's end slot, back to its parent's next slot.
        while (*slot & END_TAG) {
            Word *b = dfs_block_restore(slot);
            if (!back) {
                slot = nullptr;
                break;
            }
            slot = back;
            back = ws_ptr(*slot & ~END_TAG);
            *slot = ws_word(b) | (*slot & END_TAG);
        }
        if (slot) slot++;
    }
    if (interrupted && intr_check) {
        intr_check = 0;  // raising clears the check flag, not the request
        err_raise(EN_INTERRUPT, 0, 0, "dfs", DFS_LINE_INTERRUPT);
    }
    return root;
}

namespace {

struct DepthWalk {
    Word *table;      // the side table's pairs, or null in the first round
    Word used;        // side-table entries given out
    Word wanted;      // arrays that need an entry
    bool resolve;     // an item is an indirect value that stands for another value
};

// The depth of a block that is not a nested array.
int64_t plain_depth(Word v) {
    if ((uint64_t)v < SMALL_CODE_LIMIT) return 0;
    Word *p = ws_ptr(v);
    switch (ws_kind(p)) {
    case BK_SIMPLE:
        return ws_rank(p) ? 1 : 0;
    case BK_RECORD:
        if (frame_class(p) != 5) return 1;
        if (frame_subtype(p) == NS_REF_SUBTYPE) return 0;
        if (frame_subtype(p) == NS_RECORD_SUBTYPE) return (p[NS_FLAGS] & 1) ? 1 : 0;
        return 1;
    case BK_INDIRECT:
        return ((p[2] >> 4) & 0xFFF) == 0x10 ? 0 : 1;
    default:
        return 1;
    }
}

void depth_visit(Word *p, void *ctx) {
    DepthWalk *w = static_cast<DepthWalk *>(ctx);
    Word *items = ws_array_data(p);
    Word n = item_count(p);
    int64_t first = 0, most = 0;
    bool uneven = false, item_in_table = false;
    for (Word i = 0; i < n; i++) {
        int64_t d;
        if (is_nested(items[i])) {
            const Word *q = ws_ptr(items[i]);
            if (q[2] & DEPTH_IN_TABLE) {
                item_in_table = true;
                d = w->table ? w->table[2 * q[1] + 1] : 0;  // the first round only counts
            } else {
                d = (int32_t)(q[1] >> 32);
            }
        } else {
            d = plain_depth(items[i]);
            const Word *q = (uint64_t)items[i] >= SMALL_CODE_LIMIT ? ws_ptr(items[i]) : nullptr;
            if (q && ws_kind(q) == BK_INDIRECT && ((q[2] >> 4) & 0xFFF) != 0x10) w->resolve = true;
        }
        int64_t mag = d < 0 ? -d : d;
        if (i == 0) first = d;
        if (d != first || d < 0) uneven = true;
        if (mag > most) most = mag;
    }
    int64_t depth = uneven ? -(most + 1) : most + 1;
    // Both rounds decide alike, so the second gives out exactly the entries the first counted.
    if (item_in_table || ((uint64_t)p[1] >> 32) != 0 || depth != (int32_t)depth) {
        p[2] |= DEPTH_IN_TABLE;
        if (!w->table) {
            w->wanted++;
            return;
        }
        Word e = w->used++;
        w->table[2 * e] = p[1];
        w->table[2 * e + 1] = depth;
        p[1] = e;
        return;
    }
    p[1] = (p[1] & LOW32) | (Word)((uint64_t)(uint32_t)(int32_t)depth << 32);
}

// Phase 1: count words back (from the table for the arrays of bit 15 once it exists).
void depth_restore(Word *p, void *ctx) {
    const DepthWalk *w = static_cast<const DepthWalk *>(ctx);
    if (p[2] & DEPTH_IN_TABLE) {
        if (w->table) p[1] = w->table[2 * p[1]];
        p[2] &= ~DEPTH_IN_TABLE;
    } else {
        p[1] &= LOW32;
    }
}

}  // namespace

int64_t nested_depth() {
    DepthWalk w{nullptr, 0, 0, false};
    int64_t d;
    for (;;) {
        Word v = Rarg();
        if (!is_nested(v)) return plain_depth(v);
        w = DepthWalk{nullptr, 0, 0, false};
        nested_mark_walk(ws_ptr(v), depth_visit, &w, 0);
        d = (int32_t)(ws_ptr(v)[1] >> 32);
        nested_mark_walk(ws_ptr(v), depth_restore, &w, 1);
        if (!w.resolve) break;
        // Indirect items become what they stand for; then the depth is taken again.
        value_walk_replace(value_resolve_visit, &Rarg(), 0, 0, 0);
    }
    if (!w.wanted) return d;
    // Every word is back: allocating the table may compact or raise WS FULL.
    LocalRoot table;
    roots_link(&table, ws_word(ws_alloc_array(ET_INT64, 1, 2 * w.wanted)));
    Word *root = ws_ptr(Rarg());
    w.table = ws_array_data(ws_ptr(table.value));
    nested_mark_walk(root, depth_visit, &w, 0);
    d = w.table[2 * root[1] + 1];  // the root's entry is the last
    nested_mark_walk(root, depth_restore, &w, 1);
    roots_unlink(&table);
    slot_release(&table.value);
    return d;
}

void prim_depth() {
    int64_t d = nested_depth();
    if (d < 0 && quad_ml() > 1) d = -d;
    pi_reg_set(REG_RSLT, ws_word(pk_int64_double_scalar(d)));
}

int depth_guarded(Word value, int64_t *out) {
    LocalRoot saved;
    roots_link(&saved, Rarg());
    saved.pos = reg_ctx.regs[REG_RARG].pos;
    saved.acc = reg_ctx.regs[REG_RARG].acc;
    ws_add_ref(value);
    reg_ctx.regs[REG_RARG] = RegSlot{value, 0, nullptr};
    int heap = ws_current_heap();
    int64_t d = 0;
    bool marked = false;
    uint32_t en = err_guarded([&] {  // pushing the mark may fail too: nothing escapes
        marked = frame_push_mark();
        d = nested_depth();
        if (d < 0 && quad_ml() > 1) d = -d;
    });
    if (en) ws_select_heap(heap);
    if (marked) frame_pop_mark();
    slot_release(&Rarg());
    reg_ctx.regs[REG_RARG] = RegSlot{saved.value, saved.pos, saved.acc};
    roots_unlink(&saved);
    if (en) return 0;
    *out = d;
    return 1;
}
