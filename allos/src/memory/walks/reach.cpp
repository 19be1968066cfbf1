// The reachability walk (mem_walk_reachable): breadth first, level by level, with the queue
// kept in the visited blocks themselves.
//
// How the queue is kept:
//  - A level is a chain through word 1 of its blocks, in the order their slots were met; the
//    last block of a level links back to the first block of the level before (the root,
//    alone on level 0, links to null). Following the links from the first block of the
//    deepest level therefore visits every queued block, deepest level first, ending at the
//    root.
//  - The count that word 1 held is parked in the slot that first reached the block: doubled,
//    with bits 0 and 63 set. Walking a level's blocks in chain order meets those tagged slots
//    in the order of the next level's chain, so a cursor that runs one level behind finds the
//    block of each tagged slot.
//  - Going back over the chain (propagating the target bit, then restoring) the cursor must
//    arrive at the root exactly; anything else means the queue was damaged (system error 280).
#include "memory/walks/reach.h"

#include "err.h"

// The state of the level-by-level walk.
struct LevelWalk {
    ReachVisitFn visit;
    void *ctx;
    Word *current;     // the block whose slots are being walked
    Word *next_first;  // the level being built
    Word *next_last;
    bool propagate;    // a target bit must be passed back up
};

static void level_slot(Word *slot, void *c) {
    LevelWalk *w = static_cast<LevelWalk *>(c);
    Word v = *slot;
    if ((uint64_t)v < SMALL_CODE_LIMIT) return;
    if (v & 2) {  // marked by a visit routine: not followed this time
        *slot = v & ~(Word)2;
        return;
    }
    Word *p = ws_ptr(v);
    if (reach_visited(p)) {
        if (!(p[0] & REACH_BIT62) && (w->current[0] & REACH_BIT62)) {
            w->current[0] &= ~REACH_BIT62;
            w->propagate = true;
        }
        return;
    }
    if (!w->visit(p, w->ctx)) return;
    *slot = (p[1] << 1) | 1 | REACH_BIT63;
    p[1] = 0;
    p[0] &= ~REACH_BIT63;
    if (!(p[0] & REACH_BIT62)) w->propagate = true;
    if (w->next_last) w->next_last[1] = ws_word(p);
    else w->next_first = p;
    w->next_last = p;
}

// The state of a pass back over the queue.
struct BackWalk {
    Word *cursor;   // the next block of the level below the one being walked
    Word *current;
    Word mark;      // restoring: what the size words get back
    bool restore;
    bool changed;   // propagating: a block lost its target bit
};

static void back_slot(Word *slot, void *c) {
    BackWalk *w = static_cast<BackWalk *>(c);
    Word v = *slot;
    if ((uint64_t)v < SMALL_CODE_LIMIT) return;
    Word *child;
    if (v & 1) {
        child = w->cursor;
        if (!child) sys_error(280);
        w->cursor = ws_ptr(child[1]);
        if (w->restore) {
            child[1] = (Word)(((uint64_t)v & ~(uint64_t)REACH_BIT63) >> 1);
            *slot = ws_word(child);
            child[0] |= w->mark;
            return;
        }
    } else {
        if (w->restore) return;
        child = ws_ptr(v);
        if (!reach_visited(child)) return;
    }
    if (!(child[0] & REACH_BIT62) && (w->current[0] & REACH_BIT62)) {
        w->current[0] &= ~REACH_BIT62;
        w->changed = true;
    }
}

// Walks the queue from start along the links, the cursor beginning at deepest.
static void back_pass(BackWalk *w, Word *start, Word *deepest, Word *root) {
    w->cursor = deepest;
    for (Word *b = start; b;) {
        Word next = b[1];
        w->current = b;
        Word holder = ws_word(b);
        KindWalkers[ws_kind(b)](back_slot, &holder, 0, w);
        b = ws_ptr(next);
    }
    if (w->cursor != root) sys_error(280);
}

Word mem_walk_reachable(Word *root, ReachVisitFn visit, void *ctx, int flags) {
    Word mark = REACH_BIT63 | ((flags & REACH_RESTORE_62) ? REACH_BIT62 : 0);
    if (!visit(root, ctx)) return mark;
    Word saved = root[1];
    root[1] = 0;
    root[0] &= ~REACH_BIT63;
    LevelWalk w = {visit, ctx, nullptr, nullptr, nullptr, !(root[0] & REACH_BIT62)};
    Word *above = nullptr, *level = root;
    for (;;) {
        w.next_first = w.next_last = nullptr;
        for (Word *b = level; b != above; b = ws_ptr(b[1])) {
            w.current = b;
            Word holder = ws_word(b);
            KindWalkers[ws_kind(b)](level_slot, &holder, 0, &w);
        }
        if (!w.next_first) break;
        w.next_last[1] = ws_word(level);
        above = level;
        level = w.next_first;
    }
    // level: the first block of the deepest level; above: of the level before it.
    BackWalk back = {nullptr, nullptr, mark, false, w.propagate};
    while (back.changed) {
        back.changed = false;
        back_pass(&back, level, level, root);
    }
    // The deepest level holds no tagged slot: restoring starts one level up.
    back.restore = true;
    back_pass(&back, above, level, root);
    root[0] |= mark;
    root[1] = saved;
    return mark;
}
