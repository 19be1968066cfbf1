// The workspace check: every heap walkable block by block, every slot a pointer to a sound used
// block, every reference count equal to the slots found plus the uncounted pointers, every
// symbol entry keeping the table's rules (sym_check_entry), only the root space and the session
// space flagged as such, the interned-array tree in order. The first fault is a system error.
//
// The guarded check diverts the next system error back to its caller. The debug block shift
// moves the blocks after the shared empty vector two words up, so that a pointer held without a
// root shows; the countdown runs it with a check once a number of words has been allocated.
// Work that reserves its memory first (ws_reserve_next) holds the countdown off until the
// reserved words are used, since a shift would move the blocks it holds. The allocator runs the
// countdown under debug flag 0x20.
//
// The blocks of the extra memory areas, the mapped-file arrays and the areas of externalised
// arrays (blocks that live outside every heap) are checked and counted with the workspace heap's. Every child of
// the Root GUI object must be registered at its own index (139). Not checked yet: the session's
// census (87) and the process heap (there is no heap validation on Linux: the step passes).
#include <cstring>

#include "err.h"
#include "gui/guiobj.h"
#include "syserr.h"
#include "memory/acc.h"
#include "memory/intern.h"
#include "memory/memarea.h"
#include "memory/regs.h"
#include "memory/ws.h"
#include "memory/walks/wscheck.h"
#include "names/ns.h"
#include "names/symtab.h"
#include "session/areas.h"
#include "wsimage/mapfile.h"
#include "wsimage/xarr.h"
#include "wsimage/xws.h"

static int64_t slot_balance;  // slots found - reference counts - uncounted pointers

// A slot's target must be a used block of at least 3 words, unmarked, of a kind that lives in
// a heap.
static void check_target(Word v) {
    if (v & 7) sys_error(63);
    const Word *p = ws_ptr(v);
    if (p[0] > -3 || (uint64_t)p[1] >> 63 || ws_kind(p) == BK_REGCTX) sys_error(63);
}

static void count_slot(Word *slot, void *) {
    Word v = *slot;
    if ((uint64_t)v < SMALL_CODE_LIMIT) return;
    slot_balance++;
    check_target(v);
}

// A nested array's items (its prototype when empty), as its walker visits them, counted without
// a call per item: most slots of a large workspace are items of nested arrays.
static void count_items(Word *p) {
    Word n = ws_array_count(p);
    if (n == 0) n = 1;
    const Word *d = ws_array_data(p);
    int64_t found = 0;
    for (Word i = 0; i < n; i++) {
        // The header of an item a few ahead is asked for now (the check reads every item's
        // header; a prefetch of a word that is no pointer does no harm).
        if (i + 16 < n) __builtin_prefetch(ws_ptr(d[i + 16]));
        Word v = d[i];
        if ((uint64_t)v < SMALL_CODE_LIMIT) continue;
        found++;
        check_target(v);
    }
    slot_balance += found;
}

static void own_heap_slot(Word *slot, void *) {
    Word v = *slot;
    if ((uint64_t)v >= SMALL_CODE_LIMIT && !ws_in_heap(ws_ptr(v))) sys_error(94);
}

// The small-integer cache holds its items' arrays, but each item's interned node keeps one
// reference for the cache: those references have no slot of their own.
static void count_cache_nodes() {
    Word v = reg_ctx.smallint_cache;
    if ((uint64_t)v < SMALL_CODE_LIMIT || ws_kind(ws_ptr(v)) != BK_NESTED) return;
    Word n = ws_array_count(ws_ptr(v));
    for (Word i = 0; i < n; i++) {
        Word item = ws_array_data(ws_ptr(v))[i];
        if ((uint64_t)item < SMALL_CODE_LIMIT) continue;
        Word *node = array_tree_lookup(INTERN_FIND, ws_ptr(item));
        if (node && intern_deref(node[INTERN_ARRAY]) == item) slot_balance++;
    }
}

static void check_context() {
    for (int i = 0; i < REG_ALL; i++)
        if (reg_slot(i).acc && reg_slot(i).value == 0) sys_error(65);
    Word holder = ws_word(reinterpret_cast<Word *>(&reg_ctx));
    KindWalkers[BK_REGCTX](count_slot, &holder, 0, nullptr);
    count_cache_nodes();
}

static const Word TW_NSREF = 0x50F5, TW_NSRECORD = 0x58D5;

static void check_record(const Word *p, int heap, int flags) {
    if ((p[2] & 0xFFFF) == TW_NSREF) {
        Word t = p[3];
        if ((uint64_t)t >= SMALL_CODE_LIMIT && (ws_ptr(t)[2] & 0xFFFF) != TW_NSRECORD)
            sys_error(95);
        if (t == 0 && (flags & 2) && root_slot(27) == 0) sys_error(164);
    }
    if (heap == HEAP_WS && frame_class(p) == 5 && p[1] == 0) sys_error(38);
    // Only the root space is marked the root, only the session space the top of its tree.
    if (heap == HEAP_WS && (p[2] & 0xFFFF) == TW_NSRECORD) {
        if ((p[NS_FLAGS] & NSF_ROOT) && p != ns_space_of(root_slot(RT_ROOT_SPACE))) sys_error(96);
        if ((p[NS_FLAGS] & NSF_TOP) && p != ns_session_space()) sys_error(96);
    }
    if (heap == 0) {
        if (frame_class(p) != 5) sys_error(215);
        if (frame_subtype(p) != 0x20 && frame_subtype(p) != 0x15) sys_error(216);
    }
}

static void check_used(Word *p, int heap, int flags) {
    int k = ws_kind(p);
    if (k == BK_RECORD) check_record(p, heap, flags);
    if (k == BK_SYMBOL && ws_block_words(p) != 6)
        if (int code = sym_check_entry(p)) sys_error(code);
    if ((k == BK_SIMPLE || k == BK_NESTED) && (flags & 2) && (flags & 0x2c) &&
        ws_array_words(ws_elem_type(p), ws_rank(p), ws_array_count(p)) != -p[0])
        sys_error(77);
    if (k == BK_SIMPLE && (p[2] & TF_HELD)) sys_error(1);
    // A simple array holds no pointers; the other kinds go through their walkers.
    if (k == BK_NESTED) count_items(p);
    else if (k != BK_SIMPLE) ws_block_slots(p, count_slot, nullptr);
    slot_balance -= p[1];
}

static int check_area_flags;  // the flags of the check that walks the extra areas

// The current heap must tile exactly up to its end marker.
static void check_blocks(int heap, int flags) {
    Word *p = ws_heap.start, *end = ws_heap.end;
    while (p < end) {
        Word s = p[0];
        Word n = s < 0 ? -s : s;
        if (s == 0 || n > end - p) sys_error(5);
        if (s < 0) check_used(p, heap, flags);
        p += n;
    }
    if (p != end || end[0] != 0) sys_error(5);
}

static void check_tree() {
    Word holder = root_slot(INTERN_TABLE_SLOT);
    if ((uint64_t)holder < SMALL_CODE_LIMIT) return;
    Word root = ws_ptr(holder)[INTERN_ROOT];
    if ((uint64_t)root >= SMALL_CODE_LIMIT) intern_check_order(ws_ptr(root));
}

// ---- The check ----

static bool has_memory(int h) {
    return h == ws_current_heap() ? ws_heap.start != nullptr : HeapTable[h]->start != nullptr;
}

void ws_check(int flags) {
    int saved = ws_current_heap();
    session_areas_check();  // first: no session area may refer into the workspace (68)
    for (int h = 8; h < HEAP_COUNT && has_memory(h); h++) {
        ws_select_heap(h);
        ws_walk_all_slots(own_heap_slot);
    }
    slot_balance = 0;
    for (int h = HEAP_COUNT - 1; h >= HEAP_WS; h--) {
        if (h == 7 || !has_memory(h)) continue;
        ws_select_heap(h);
        slot_balance -= ws_pinned_pointer_count(ws_heap.start);
        slot_balance += xws_unsettled_counts(h);
        check_context();
        check_blocks(h, flags);
        if (h == HEAP_WS && gui_check_root_children()) sys_error(139);
        if (h == HEAP_WS && (ws_debug_flags & 0x100)) ws_check_space_parents();
    }
    for (int h = 3; h >= 0; h--) {
        if (!has_memory(h)) continue;
        ws_select_heap(h);
        check_blocks(h, flags);
    }
    session_parked_slots(count_slot, nullptr);  // the session's references held while a load runs
    ws_select_heap(HEAP_WS);
    check_area_flags = flags;
    memarea_for_each_block([](Word *p, void *) { check_used(p, HEAP_WS, check_area_flags); }, nullptr);
    map_for_each_block([](Word *p, void *) { check_used(p, HEAP_WS, check_area_flags); }, nullptr);
    xarr_for_each_block([](Word *p, void *) { check_used(p, HEAP_WS, check_area_flags); }, nullptr);
    ws_select_heap(saved);
    if (slot_balance != 0) sys_error(4);
    check_tree();
}

// I-beam 127: fills the body of every free block from the lowest free one up with 0xAA, so that
// a read of freed memory shows. The argument is an empty vector; the answer is 1.
void ws_poison_free() {
    Word v = Rarg();
    if ((uint64_t)v < SMALL_CODE_LIMIT || !(ws_kind(ws_ptr(v)) == BK_SIMPLE || ws_kind(ws_ptr(v)) == BK_NESTED) ||
        ws_rank(ws_ptr(v)) != 1)
        err_raise(EN_RANK, 0, 0, "pockutil", 1513);
    if (ws_array_count(ws_ptr(v)) != 0) err_raise(EN_LENGTH, 0, 0, "pockutil", 1515);
    for (Word *p = ws_heap.lowest_free; p < ws_heap.end && *p; p += ws_block_words(p))
        if (p[0] > 0) memset(p + 1, 0xAA, (size_t)(p[0] - 1) * 8);
    slot_release(&Rslt());
    Rslt() = ws_word(acc_bool_scalar(1));
}

// ---- The guarded check ----

static RecoveryPoint *guarded_point;

static void guarded_hook(int code) { err_jump(guarded_point, code); }

int ws_check_guarded() {
    RecoveryPoint point;
    RecoveryPoint *saved_point = guarded_point;
    SysErrorHook saved_hook = sys_error_hook;
    int heap = ws_current_heap();
    guarded_point = &point;
    sys_error_hook = guarded_hook;
    int code = err_try(&point, [] { ws_check(2); });
    sys_error_hook = saved_hook;
    guarded_point = saved_point;
    if (code) ws_select_heap(heap);
    return code;
}

// ---- The debug block shift ----

static Word *shift_low, *shift_high;  // the old range of the moved blocks

static void shift_slot(Word *slot, void *) {
    Word *v = ws_ptr(*slot);
    if ((uint64_t)*slot >= SMALL_CODE_LIMIT && v >= shift_low && v < shift_high) *slot = ws_word(v + 2);
}

// Where an allocator cursor goes: past the vacated words, a block (or the end of the last free
// one) that moved is two words up; the vacated words start a free block now (joined with the
// free block that moved up, when there was one), so a cursor there stays. Moving it up would
// leave it inside that free block, and the next allocation would lay a block over it that no
// walk of the heap then sees.
static Word *shifted(Word *p) { return p > shift_low && p <= shift_high ? p + 2 : p; }

void ws_debug_shift() {
    Word v = reg_ctx.shared_scalars[2];
    if ((uint64_t)v < SMALL_CODE_LIMIT || !ws_in_heap(ws_ptr(v))) return;
    Word *a = ws_ptr(v) + ws_block_words(ws_ptr(v));
    Word *f = nullptr;
    for (Word *p = a; p < ws_heap.end && p[0]; p += ws_block_words(p))
        if (p[0] >= 2) f = p;
    if (!f || f == a) return;
    Word room = f[0];
    roots_make_relative();
    memmove(a + 2, a, (size_t)(f - a) * 8);
    a[0] = a[2] > 0 ? a[2] + 2 : 2;  // the vacated words join a free block that moved up
    if (room > 2) f[2] = room - 2;
    shift_low = a;
    shift_high = f;
    ws_walk_all_slots(shift_slot);
    if (ws_current_heap() == HEAP_WS) xarr_for_each_outward_slot(shift_slot, nullptr);
    roots_make_absolute();
    ws_heap.rover = shifted(ws_heap.rover);
    ws_reuse_forget();
    if (a < ws_heap.lowest_free) ws_heap.lowest_free = a;
    ws_compactions++;
    ws_compacted = 1;
}

void ws_debug_check_shift() {
    ws_debug_shift();
    ws_compact_tidy();
    ws_check(17);
}

// ---- The allocation countdown ----

Word ws_debug_countdown, ws_debug_countdown_start = 100000;
int ws_debug_checks_held;

// No block of the session's heaps 0-3 may point into the workspace heap, which is about to move.
static void check_session_heaps() {
    Word *lo = ws_heap.start, *hi = ws_heap.end;
    int saved = ws_select_heap(0);
    for (int h = 0; h < 4; h++) {
        if (!has_memory(h)) continue;
        ws_select_heap(h);
        for (Word *p = ws_heap.start; p < ws_heap.end && p[0]; p += ws_block_words(p)) {
            if (p[0] > 0) continue;
            shift_low = lo;
            shift_high = hi;
            ws_block_slots(p, [](Word *slot, void *) {
                Word *t = ws_ptr(*slot);
                if ((uint64_t)*slot >= SMALL_CODE_LIMIT && t >= shift_low && t < shift_high) sys_error(68);
            }, nullptr);
        }
    }
    ws_select_heap(saved);
}

// The local roots are a chain ending in a null: a root unlinked out of turn leaves the chain
// running through a record that is gone, which a later record at the same place closes into a
// loop (every walk of the roots would then run forever). Stopped as the out-of-turn unlink is.
static void check_roots_chain() {
    for (LocalRoot *slow = roots_head, *fast = roots_head; fast && fast->next;) {
        slow = slow->next;
        fast = fast->next->next;
        if (slow == fast) roots_unlinked_out_of_turn();
    }
}

void ws_debug_countdown_step(Word n) {
    static bool running;
    if (running || ws_current_heap() != HEAP_WS) return;
    ws_debug_countdown -= n;
    if (ws_debug_countdown > 0 || ws_debug_checks_held) return;
    ws_debug_countdown = ws_debug_countdown_start;
    if ((uint64_t)reg_ctx.frame_list < SMALL_CODE_LIMIT) return;
    running = true;
    check_roots_chain();
    check_session_heaps();
    ws_debug_check_shift();
    running = false;
}
