// Compaction: slides every used block of the current heap down over the free space, rewrites
// every pointer to a moved block and leaves one free block at the top.
//
// Plan. The compactor uses no memory of its own (a sliding compactor with threaded pointers):
//  - The moving region starts at the first free block that is not exactly the alignment pad of
//    the block after it; nothing below it moves. Counts in the region are doubled, freeing bit 0
//    of every count word to tag the head of a thread list: the count word of a block that will
//    move holds the chain of slots that point to it, the doubled count at the chain's end.
//  - RootTable slot 82 counts the pointers into the region still to be found (the counts plus
//    the uncounted pointers of ws_pinned_pointer_count); scans of blocks that do not move, and of
//    moving blocks in the forward pass, stop once it reaches zero.
//  - Roots (with the slots of the areas of externalised arrays that refer into the heap) and
//    slots below their target are threaded first; a forward pass plans the padding of
//    aligned arrays (type-word bits 17-18) and reverses the size chain; a backward pass gives
//    each block its new address: its own slots are threaded (a self-reference included), then
//    its chain is unthreaded, every slot inside the region receiving the new address tagged so
//    that it is not threaded again. The slide then moves each block, halves its count and clears
//    the tags of its slots.
//  - Positions and accessor pointers of registers and local roots are made relative to their
//    values for the duration. Interrupts are held off: nothing may run between the threading and
//    the slide.
//  - The top reached since the last compaction goes to ws_note_top_peak, which keeps the pages
//    under the recent high-water mark committed when the new top is set.
//
// Holds ws_compact (the threaded sliding above), the pre-compaction tidy, root positions made
// relative, the block and slot walks (ws_walk_blocks, ws_walk_all_slots, ws_block_slots),
// ws_block_pad and ws_pinned_pointer_count.
#include <cstring>

#include "core/standins.h"
#include "err.h"
#include "memory/memarea.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/util.h"
#include "memory/ws.h"
#include "memory/walks/wscheck.h"
#include "wsimage/xarr.h"

uint64_t ws_compactions;
int ws_compacted;

static Word *mv_start, *mv_end;  // the moving region [mv_start, mv_end)
// The blocks below the new top and the free words among them (alignment pads), for the
// allocator's census.
static Word kept_blocks, kept_pads;

static inline Word &pointers_to_find() { return reg_ctx.root_table[82]; }

// A block pointer into the moving region; a tagged (odd) word never is one.
static inline bool in_moving(Word v) {
    return (v & 7) == 0 && (uintptr_t)v >= (uintptr_t)mv_start && (uintptr_t)v < (uintptr_t)mv_end;
}

// The passes walk the heap block by block, each step waiting for the size word it reads; asking
// for the memory a few KB ahead (behind, going down) keeps that wait short.
static inline void prefetch_ahead(const Word *p) {
    __builtin_prefetch(p + 256);
    __builtin_prefetch(p + 512);
}

static inline void prefetch_behind(const Word *p) {
    __builtin_prefetch(p - 256);
    __builtin_prefetch(p - 512);
}

// A block whose type word is still 0 (just allocated) has no slots yet.
void ws_block_slots(Word *p, SlotFn fn, void *ctx) {
    int k = ws_kind(p);
    if (k == BK_REGCTX) return;
    Word holder = ws_word(p);
    KindWalkers[k](fn, &holder, 0, ctx);
}

static void walk_context(SlotFn fn, void *ctx) {
    Word holder = ws_word(reinterpret_cast<Word *>(&reg_ctx));
    KindWalkers[BK_REGCTX](fn, &holder, 0, ctx);
}

// ---- Walks ----

void ws_walk_blocks(BlockFn fn) {
    for (Word *p = ws_heap.start; p && p < ws_heap.end; p += ws_block_words(p))
        if (p[0] < 0) p = fn(p);
}

Word *ws_walk_blocks_until(BlockUntilFn fn, void *data) {
    for (Word *p = ws_heap.start; p && p < ws_heap.end; p += ws_block_words(p)) {
        if (p[0] >= 0) continue;
        Word *q = fn(p, data);
        if (!q) return p;
        p = q;
    }
    return nullptr;
}

void ws_walk_all_slots(SlotFn fn, void *ctx) {
    walk_context(fn, ctx);
    for (Word *p = ws_heap.start; p && p < ws_heap.end; p += ws_block_words(p))
        if (p[0] < 0) ws_block_slots(p, fn, ctx);
}

Word ws_block_pad(const Word *block, const Word *address) {
    if (ws_kind(block) != BK_SIMPLE) return 0;
    uint64_t a = ElementTypeInfoTable[ws_elem_type(block)].align;
    if (a < 2) return 0;
    uint64_t w = (uintptr_t)address / 8;
    return (Word)((a - 1) & (0 - w - (uint64_t)ws_rank(block) - 3));
}

// ---- Roots ----

static Word accessor_item(const Accessor *acc) {
    Word v;
    memcpy(&v, acc->item, sizeof v);
    return v;
}

static bool pinned(Word v, const Word *start) {
    return (uintptr_t)v >= (uintptr_t)start && (uintptr_t)v <= (uintptr_t)ws_heap.end;
}

static bool pinned_item(const Accessor *acc, const Word *start) {
    return acc && acc->target_type == ET_POINTER && pinned(accessor_item(acc), start);
}

// The local roots counted are those the register-context walker visits.
Word ws_pinned_pointer_count(const Word *start) {
    Word n = 0;
    for (int i = 0; i < REG_ALL; i++) n += pinned_item(reg_slot(i).acc, start);
    for (const LocalRoot *r = roots_head; r; r = r->next)
        if ((uint64_t)r->value >= SMALL_CODE_LIMIT) n += pinned_item(r->acc, start);
    Word weak = root_slot(64);
    if ((uint64_t)weak >= SMALL_CODE_LIMIT) {
        const Word *w = ws_ptr(weak);
        for (Word i = 0; i < w[4]; i++) n += pinned(w[5 + i], start);
    }
    return n;
}

static void shift_root(Word value, Word *pos, Accessor *acc, uint64_t delta) {
    if ((uint64_t)value < SMALL_CODE_LIMIT) return;
    *pos = (Word)((uint64_t)*pos + delta);
    if (!acc) return;
    acc->cursor = reinterpret_cast<uint8_t *>((uintptr_t)acc->cursor + delta);
    acc->data = reinterpret_cast<uint8_t *>((uintptr_t)acc->data + delta);
}

static void shift_roots(bool relative) {
    for (int i = 0; i < REG_ALL; i++) {
        RegSlot &r = reg_slot(i);
        shift_root(r.value, &r.pos, r.acc, relative ? 0 - (uint64_t)r.value : (uint64_t)r.value);
    }
    for (LocalRoot *r = roots_head; r; r = r->next)
        shift_root(r->value, &r->pos, r->acc,
                   relative ? 0 - (uint64_t)r->value : (uint64_t)r->value);
}

void roots_make_relative() { shift_roots(true); }
void roots_make_absolute() { shift_roots(false); }

// ---- The pre-compaction tidy ----

static void hold(Word v) {
    if ((uint64_t)v < SMALL_CODE_LIMIT) return;
    Word *p = ws_ptr(v);
    if (ws_in_heap(p) && ws_kind(p) == BK_SIMPLE) p[2] |= TF_HELD;
}

static void hold_item(const Accessor *acc) {
    if (acc && acc->target_type == ET_POINTER) hold(accessor_item(acc));
}

// Arrays that registers, local roots and index-list frames hold are neither freed nor squeezed:
// an accessor may be open on them.
static void hold_roots() {
    for (int i = 0; i < REG_ALL; i++) {
        hold(reg_slot(i).value);
        hold_item(reg_slot(i).acc);
    }
    hold(reg_ctx.scratch);
    hold(root_slot(30));
    for (const LocalRoot *r = roots_head; r; r = r->next) {
        hold(r->value);
        hold_item(r->acc);
    }
    for (Word f = reg_ctx.frame_list; (uint64_t)f >= SMALL_CODE_LIMIT; f = ws_ptr(f)[3]) {
        Word *p = ws_ptr(f);
        if (!ws_in_heap(p)) break;
        if (ws_kind(p) == BK_RECORD && frame_class(p) == 7) hold(p[4]);
    }
}

void ws_compact_tidy() {
    if (ws_current_heap() == HEAP_WS) hold_roots();
    for (Word *p = ws_heap.start; p && p < ws_heap.end; p += ws_block_words(p)) {
        prefetch_ahead(p);
        if (p[0] >= 0) continue;
        int k = ws_kind(p);
        if (k == BK_SIMPLE) {
            if (p[2] & TF_HELD) p[2] &= ~TF_HELD;
            else if (p[1] == 0) ws_free_block(p);
            else if (!(p[2] & (TF_KEEP_TYPE | TF_SQUEEZED))) pk_squeeze(p);
        } else if (k == BK_INDIRECT && ((p[2] >> 4) & 0xFFF) == 0) {
            if (!reg_holds(ws_word(p))) slot_release(&p[3]);
        }
    }
}

// ---- Threading ----

// Roots, and slots below their target, join the target's chain now; slots above it are
// threaded by the backward pass, which reaches them before their target.
static void thread_slot(Word *slot, void *) {
    Word v = *slot;
    if (!in_moving(v)) return;
    pointers_to_find()--;
    Word *t = ws_ptr(v);
    if (slot < t || slot < ws_heap.start || slot > ws_heap.end) {
        *slot = t[1];
        t[1] = ws_word(slot) | 1;
    }
}

static void thread_back(Word *slot, void *) {
    Word v = *slot;
    if (!in_moving(v)) return;
    Word *t = ws_ptr(v);
    *slot = t[1];
    t[1] = ws_word(slot) | 1;
}

static void untag_slot(Word *slot, void *) {
    Word v = *slot;
    if ((uint64_t)v >= SMALL_CODE_LIMIT && (v & 1)) *slot = v & ~(Word)1;
}

// The start of the moving region: the first free block that is not exactly the padding the
// next block needs.
static Word *first_hole() {
    Word *p = ws_heap.start, *end = ws_heap.end;
    while (p < end) {
        prefetch_ahead(p);
        Word s = p[0];
        if (s < 0) {
            p -= s;
            kept_blocks++;
            continue;
        }
        if (s == 0) sys_error(5);  // a heap that does not tile up to its end marker
        Word *next = p + s;
        if (next >= end || next[0] >= 0 || s != ws_block_pad(next, p)) break;
        p = next;
        kept_blocks++;
        kept_pads += s;
    }
    return p;
}

// Merges free neighbours in the region, doubles the counts and answers their sum.
static Word double_counts() {
    Word total = 0;
    for (Word *p = mv_start; p < mv_end;) {
        prefetch_ahead(p);
        Word s = p[0];
        if (s == 0) sys_error(5);
        if (s > 0) {
            for (Word *q = p + s; q < mv_end && q[0] > 0; q = p + s) s += q[0];
            p[0] = s;
            p += s;
        } else {
            total += p[1];
            p[1] = (Word)((uint64_t)p[1] << 1);
            p -= s;
        }
    }
    return total;
}

// The forward pass: threads forward pointers, plans the padding, and leaves in each size word
// the size word of the block before it (the end marker takes the last block's). Answers the
// displacement: free words less planned padding.
static Word forward_pass() {
    Word disp = 0, before = 0;
    for (Word *p = mv_start; p < mv_end;) {
        prefetch_ahead(p);
        Word s = p[0];
        Word n = s < 0 ? -s : s;
        if (s < 0) {
            if (pointers_to_find() != 0) ws_block_slots(p, thread_slot, nullptr);
            Word pad = 0;
            if (ws_kind(p) == BK_SIMPLE) {
                uint64_t a = ElementTypeInfoTable[ws_elem_type(p)].align;
                if (a >= 2) {
                    uint64_t w = (uintptr_t)p / 8;
                    pad = (Word)((a - 1) & ((uint64_t)disp - (uint64_t)ws_rank(p) - w - 3));
                    if (pad > disp) pad = 0;  // would move it up: a misaligned array stays put
                }
            }
            p[2] = (p[2] & ~TF_PAD_MASK) | pad << 17;
            disp -= pad;
        } else {
            disp += s;
        }
        p[0] = before;
        before = s;
        p += n;
    }
    mv_end[0] = before;
    return disp;
}

// The backward pass: from the end down, restoring the size words; each used block's slots
// pointing into the region are threaded, then its chain receives its new address.
static void backward_pass(Word disp) {
    Word *cur = mv_end;
    Word s = cur[0];
    cur[0] = 0;
    while (s != 0) {
        Word *q = cur - (s < 0 ? -s : s);
        prefetch_behind(q);
        Word before = q[0];
        q[0] = s;
        if (s < 0) {
            Word nw = ws_word(q - disp);
            ws_block_slots(q, thread_back, nullptr);
            while (q[1] & 1) {
                Word *slot = ws_ptr(q[1] & ~(Word)1);
                q[1] = *slot;
                *slot = nw | (slot >= mv_start && slot < mv_end);
            }
            disp += (q[2] & TF_PAD_MASK) >> 17;
        } else {
            disp -= s;
        }
        cur = q;
        s = before;
    }
}

// The slide: moves each used block down behind its planned padding, halves its count and
// clears the tags of its slots. Answers the first word after the last block.
static Word *slide() {
    Word *out = mv_start;
    for (Word *p = mv_start; p < mv_end;) {
        prefetch_ahead(p);
        Word s = p[0];
        if (s > 0) {
            p += s;
            continue;
        }
        Word n = -s;
        Word pad = (p[2] & TF_PAD_MASK) >> 17;
        p[2] &= ~TF_PAD_MASK;
        p[1] = (Word)((uint64_t)p[1] >> 1);
        if (pad) {
            out[0] = pad;
            out += pad;
            kept_blocks++;
            kept_pads += pad;
        }
        if (out != p) memmove(out, p, (size_t)n * 8);
        ws_block_slots(out, untag_slot, nullptr);
        p += n;
        out += n;
        kept_blocks++;
    }
    return out;
}

static Word *compact_heap() {
    ws_reuse_forget();
    kept_blocks = kept_pads = 0;
    mv_start = first_hole();
    mv_end = ws_heap.end;
    ws_heap.lowest_free = mv_start;
    if (mv_start == mv_end) return mv_end;
    pointers_to_find() = double_counts() + ws_pinned_pointer_count(mv_start);
    walk_context(thread_slot, nullptr);
    // The areas of externalised arrays refer to the workspace heap's null object: threaded
    // like roots.
    if (ws_current_heap() == HEAP_WS) xarr_for_each_outward_slot(thread_slot, nullptr);
    for (Word *p = ws_heap.start; p < mv_start && pointers_to_find() != 0; p += ws_block_words(p)) {
        prefetch_ahead(p);
        if (p[0] < 0) ws_block_slots(p, thread_slot, nullptr);
    }
    backward_pass(forward_pass());
    return slide();
}

static void interrupts_restore(sig_atomic_t pending, sig_atomic_t check) {
    if (pending) intr_pending = pending;  // one that came meanwhile stays
    intr_check = check;
}

void ws_compact(Word request, Word hint) {
    if (!ws_heap.start) {  // a heap without memory: nothing to move, no room to make
        if (request >= 1) err_raise(EN_WS_FULL, 0, 0, "memory2", 478);
        return;
    }
    sig_atomic_t check = intr_check, pending = intr_pending_take();
    intr_check = 0;
    ws_compactions++;
    ws_compacted = 1;
    ws_compact_tidy();
    gui_run_deferred();
    slot_release(&root_slot(60));  // the model-function cache is rebuilt on demand
    ws_collect_cycles();  // rings of blocks that reference counting cannot free
    roots_make_relative();
    Word *old_end = ws_heap.end;
    Word *out = compact_heap();
    roots_make_absolute();

    // The top starts again at the last block; growing it turns the old free top into one free
    // block of the size wanted. A heap of fixed memory (not a reservation) keeps its end.
    Word old_free = old_end - out;
    ws_heap.rover = ws_heap.lowest_free = out;
    ws_census_compacted(out, kept_pads, kept_blocks);
    const HeapState *rec = HeapTable[ws_current_heap()];
    if (rec->kind != AREA_VIRTUAL || !rec->reservation) {
        if (old_free) out[0] = old_free;
        interrupts_restore(pending, check);
        if (request > old_free) err_raise(EN_WS_FULL, 0, 0, "memory2", 478);
        return;
    }
    ws_note_top_peak(old_end);
    ws_heap.end = out;
    out[0] = 0;
    if (request < 1) {
        ws_extend_top(0, hint);
    } else if (ws_extend_top(request > old_free ? request : old_free, hint) < request) {
        interrupts_restore(pending, check);
        err_raise(EN_WS_FULL, 0, 0, "memory2", 478);
    }
    interrupts_restore(pending, check);
    if ((ws_debug_flags & 0x20) && !ws_debug_checks_held) ws_check(1);
}
