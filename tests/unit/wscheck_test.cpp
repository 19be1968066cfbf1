// Services of the workspace check: poisoning free memory, and the cycle collector.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "census.h"
#include "census_test.h"
#include "err.h"
#include "syserr.h"
#include "harness.h"
#include "memory/memarea.h"
#include "memory/regs.h"
#include "names/ns.h"
#include "names/symtab.h"
#include "memory/walks/wscheck.h"
#include "testheap.h"

namespace {

struct WsCheck : ::testing::Test {
    void SetUp() override { testheap_init(1 << 20); }
    void TearDown() override {
        slot_release(&Rarg());
        slot_release(&Rslt());
        testheap_free();
    }
};

TEST_F(WsCheck, PoisonFillsEveryFreeBlockBody) {
    Word *keep[6];
    for (int i = 0; i < 6; i++) keep[i] = testheap_int_array(ET_INT32, {i, i, i});
    for (int i = 0; i < 6; i += 2) ws_free_block(keep[i]);  // holes between used blocks
    Rarg() = ws_word(testheap_int_array(ET_INT32, {}));
    ws_poison_free();
    Word *r = ws_ptr(Rslt());
    EXPECT_EQ(ws_elem_type(r), ET_BOOL);
    EXPECT_EQ(ws_rank(r), 0);
    int free_blocks = 0;
    for (Word *p = ws_heap.start; p < ws_heap.end; p += ws_block_words(p)) {
        if (p[0] <= 0) continue;
        free_blocks++;
        const unsigned char *b = reinterpret_cast<const unsigned char *>(p + 1);
        for (size_t i = 0; i < (size_t)(p[0] - 1) * 8; i++) ASSERT_EQ(b[i], 0xAA) << free_blocks;
    }
    EXPECT_GE(free_blocks, 3);
    EXPECT_TRUE(testheap_walk_ok());
    for (int i = 1; i < 6; i += 2) EXPECT_EQ(testheap_item(keep[i], 2).b[0], i) << "used blocks untouched";
}

struct Cycles : CensusLines {};

bool any_marked() {
    for (Word *p = ws_heap.start; p < ws_heap.end; p += ws_block_words(p))
        if (p[0] < 0 && p[1] < 0) return true;
    return false;
}

// The record of the space a name refers to.
Word *space_of(const char16_t *name) {
    Word *ref = ws_ptr(harness_symbol(name)[SYM_VALUE]);
    return ws_ptr(ref[NSREF_TARGET]);
}

const std::vector<std::u16string> RING = {u"a←⎕NS ''", u"b←⎕NS ''", u"a.p←b", u"b.q←a", u"a.v←⍳100"};

// Two spaces that refer to each other: the mark finds them, leaves no mark behind, and the
// next compaction frees them and everything they hold.
TEST_F(Cycles, RingOfTwoSpacesGoesAtTheNextCompaction) {
    harness_run(RING);
    harness_run({u"a←b←0"});
    Word before = testheap_used_blocks();
    Word n = cycles_mark();
    EXPECT_GT(n, 0);
    cycles_clear_marks();
    EXPECT_FALSE(any_marked());
    EXPECT_EQ(cycles_mark(), n) << "the same answer again";
    cycles_clear_marks();
    uint64_t collections = ws_cycle_collections;
    ws_compact(0, 0);
    EXPECT_EQ(ws_cycle_collections, collections + 1);
    EXPECT_EQ(testheap_used_blocks(), before - n);
    EXPECT_EQ(cycles_mark(), 0);
    EXPECT_FALSE(any_marked());
    ws_check(2);
    ws_compact(0, 0);
    EXPECT_EQ(ws_cycle_collections, collections + 1) << "nothing to collect is no collection";
}

// An instance with a destructor in a ring is queued once and survives with what it reaches.
TEST_F(Cycles, InstanceWithDestructorIsQueuedOnceAndSurvives) {
    harness_run(RING);
    Word *a = space_of(u"a");
    a[NS_FLAGS] |= NSF_DESTRUCTOR;
    harness_run({u"a←b←0"});
    Word queue = root_slot(RT_DESTRUCTOR_QUEUE);
    if (queue == 0) {  // the release check left it: the collector must queue it
        ws_compact(0, 0);
        queue = root_slot(RT_DESTRUCTOR_QUEUE);
    }
    ASSERT_NE(queue, 0);
    Word *q = ws_ptr(queue);
    EXPECT_EQ(q[2] & 0xFFFF, 0x58D5);
    EXPECT_TRUE(q[NS_FLAGS] & NSF_QUEUED);
    EXPECT_EQ(q[12], 0) << "queued once";
    Word used = testheap_used_blocks();
    ws_compact(0, 0);
    EXPECT_EQ(testheap_used_blocks(), used) << "the queue reaches the ring now";
    EXPECT_EQ(ws_ptr(root_slot(RT_DESTRUCTOR_QUEUE))[12], 0);
    // Taking it off the queue (as running its destructor would) lets the ring go.
    q = ws_ptr(root_slot(RT_DESTRUCTOR_QUEUE));
    q[NS_FLAGS] &= ~NSF_DESTRUCTOR;
    Word held = root_slot(RT_DESTRUCTOR_QUEUE);
    root_slot(RT_DESTRUCTOR_QUEUE) = 0;
    ws_ptr(held)[1]--;
    ws_compact(0, 0);
    EXPECT_LT(testheap_used_blocks(), used);
    ws_check(2);
}

// A weak reference to a block nothing reaches reads as empty; one to a reached block stays.
TEST_F(Cycles, WeakReferenceToUnreachedBlockIsCleared) {
    Word *weak = frame_new(0, 2, 2);
    root_slot(RT_WEAK_TABLE) = ws_word(weak);
    Word *lost = ws_alloc_array(ET_INT32, 1, 5);  // counted, but nothing holds it
    weak = ws_ptr(root_slot(RT_WEAK_TABLE));
    weak[5] = ws_word(lost);
    reg_ctx.scratch = ws_word(ws_alloc_array(ET_INT32, 1, 5));
    weak = ws_ptr(root_slot(RT_WEAK_TABLE));
    weak[6] = reg_ctx.scratch;
    EXPECT_EQ(cycles_mark(), 1);
    EXPECT_EQ(weak[5], 0);
    EXPECT_EQ(weak[6], reg_ctx.scratch);
    cycles_clear_marks();
    ws_compact(0, 0);
    weak = ws_ptr(root_slot(RT_WEAK_TABLE));
    EXPECT_EQ(weak[6], reg_ctx.scratch);
    weak[6] = 0;
    slot_release(&reg_ctx.scratch);
    slot_release(&root_slot(RT_WEAK_TABLE));
}

// The guarded check answers the code of the fault instead of ending the program.
TEST_F(Cycles, GuardedCheckAnswersFaultCodes) {
    harness_run({u"v←(⍳10)(2 3⍴⍳6)", u"s←⍳5"});
    EXPECT_EQ(ws_check_guarded(), 0);
    Word *v = ws_ptr(harness_symbol(u"v")[SYM_VALUE]);
    Word *item = ws_ptr(ws_array_data(v)[0]);
    Word count = item[1];
    item[1] = 2 * count;  // doubling one count
    EXPECT_EQ(ws_check_guarded(), 4);
    item[1] = count;
    Word size = item[0];
    item[0] = -size;  // a slot into a free block
    EXPECT_EQ(ws_check_guarded(), 63);
    item[0] = size;
    Word *s = ws_ptr(harness_symbol(u"s")[SYM_VALUE]);
    s[2] |= TF_HELD;  // a held simple array outside the tidy
    EXPECT_EQ(ws_check_guarded(), 1);
    s[2] &= ~TF_HELD;
    EXPECT_EQ(ws_check_guarded(), 0);
    EXPECT_EQ(ws_current_heap(), 4);
}

// An empty nested array's prototype is a slot counted like an item.
TEST_F(Cycles, EmptyNestedArrayPrototypeIsCounted) {
    harness_run({u"e←0⍴⊂⍳3"});
    Word *e = ws_ptr(harness_symbol(u"e")[SYM_VALUE]);
    ASSERT_EQ(ws_kind(e), BK_NESTED);
    ASSERT_EQ(ws_array_count(e), 0);
    ASSERT_GE((uint64_t)ws_array_data(e)[0], SMALL_CODE_LIMIT);
    EXPECT_EQ(ws_check_guarded(), 0);
    Word *proto = ws_ptr(ws_array_data(e)[0]);
    proto[1]++;
    EXPECT_EQ(ws_check_guarded(), 4);
    proto[1]--;
    Word size = proto[0];
    proto[0] = -size;  // the prototype in a free block
    EXPECT_EQ(ws_check_guarded(), 63);
    proto[0] = size;
    EXPECT_EQ(ws_check_guarded(), 0);
}

// A block in an extra memory area is checked and counted with the workspace: a nested vector
// there holding a heap array, itself held by a register, balances; a doubled count does not.
TEST_F(Cycles, ExtraAreaBlocksAreCounted) {
    Word words = ws_array_words(ET_POINTER, 1, 1);
    Word *area = mem_area_block(AREA_ALLOC, words);
    ASSERT_NE(area, nullptr);
    area[1] = 1;
    area[2] = BK_NESTED | (Word)ET_POINTER << 8 | 1 << 4;
    area[3] = 1;
    area[4] = ws_word(testheap_int_array(ET_INT32, {1, 2, 3}));
    ASSERT_EQ(ws_kind(area), BK_NESTED);
    ASSERT_EQ(ws_elem_type(area), ET_POINTER);
    reg_ctx.scratch = ws_word(area);
    EXPECT_EQ(ws_check_guarded(), 0);
    area[1] = 2;
    EXPECT_EQ(ws_check_guarded(), 4);
    area[1] = 1;
    slot_release(&reg_ctx.scratch);  // frees the area and the item
    EXPECT_EQ(ws_check_guarded(), 0);
}

// The rules of symbol entries and space flags: each damage by hand gives its own code, and
// the check passes again once it is undone.
TEST_F(Cycles, SymbolAndSpaceRulesFireOnDamage) {
    harness_run({u"a←⍳3", u"b←⍳4", u"c←⍳5", u"f←{⍵}", u"n←⎕NS ''"});
    ASSERT_EQ(ws_check_guarded(), 0);
    Word *a = harness_symbol(u"a"), *b = harness_symbol(u"b"), *f = harness_symbol(u"f");
    Word *space = ns_space_of(harness_symbol(u"n")[SYM_VALUE]);
    Word *array = ws_ptr(a[SYM_VALUE]);
    struct Damage {
        Word *word;
        Word value;
        int code;
        const char *what;
    };
    const Damage cases[] = {
        {&a[2], (a[2] & ~SYMF_CLASS) | (Word)5 << 12, 64, "a class this system never gives"},
        {&a[2], (a[2] & ~SYMF_CLASS) | (Word)NC_FUNCTION << 12, 64, "a function holding an array"},
        {&f[2], f[2] & ~SYMF_CLASS, 64, "an undefined name with a value"},
        {&f[SYM_VALUE], 0, 64, "a function without a value"},
        {&b[SYM_RIGHT], ws_word(array), 160, "a link to an array"},
        {&b[SYM_RIGHT], 0, 160, "no right link outside a root"},
        {static_cast<Word *>(sym_name(b)), (Word)'z', 161, "b renamed z in place"},
        {&a[1], 0, 165, "a count below the tree links"},
        {&space[NS_FLAGS], space[NS_FLAGS] | NSF_ROOT, 96, "a second root space"},
        {&space[NS_FLAGS], space[NS_FLAGS] | NSF_TOP, 96, "a second session space"},
    };
    for (const Damage &d : cases) {
        Word kept = *d.word;
        *d.word = d.value;
        EXPECT_EQ(ws_check_guarded(), d.code) << d.what;
        *d.word = kept;
        EXPECT_EQ(ws_check_guarded(), 0) << "undone: " << d.what;
    }
}

// Runs a check and answers the system error it raised (0 when none).
RecoveryPoint *check_point;
template <class Body> int check_code(Body body) {
    RecoveryPoint point;
    check_point = &point;
    sys_error_hook = [](int code) { err_jump(check_point, code); };
    int code = err_try(&point, body);
    sys_error_hook = nullptr;
    ws_select_heap(HEAP_WS);
    return code;
}

// A reference to something that is not a space is given collections to go away and is system
// error 95 when it stays; a space whose parent's reference was emptied under it is 97, which
// every check adds under debug flag 0x100.
TEST_F(Cycles, NamespaceReferenceWalk) {
    harness_run({u"n←⎕NS ''", u"k←n.⎕NS ''", u"a←⍳3"});  // k's parent is n
    EXPECT_EQ(check_code([] { ws_check_refs(0); }), 0);
    Word *ref = ws_ptr(harness_symbol(u"n")[SYM_VALUE]);
    ASSERT_EQ(ref[2] & 0xFFFF, 0x50F5);
    // A stray reference held by Rarg: a copy of n's reference aimed at an array.
    Word words = ws_block_words(ref);
    Word *stray = ws_alloc_words(words);
    ref = ws_ptr(harness_symbol(u"n")[SYM_VALUE]);
    memcpy(stray + 1, ref + 1, (size_t)(words - 1) * 8);
    stray[1] = 1;
    ws_add_child_refs(stray);
    ws_ptr(stray[NSREF_TARGET])[1]--;
    stray[NSREF_TARGET] = harness_symbol(u"a")[SYM_VALUE];
    ws_add_ref(stray[NSREF_TARGET]);
    Rarg() = ws_word(stray);
    EXPECT_EQ(check_code([] { ws_check_refs(0); }), 95);
    stray = ws_ptr(Rarg());
    stray[2] = (stray[2] & ~(Word)0xFF0);  // a plain record now, released as one
    slot_release(&Rarg());
    ASSERT_EQ(ws_check_guarded(), 0);

    Word type = ref[2];
    ref[2] = type & ~(Word)0xFF0;  // n's reference emptied: k's parent is gone
    EXPECT_EQ(check_code([] { ws_check_refs(0); }), 97);
    EXPECT_EQ(check_code([] { ws_check(2); }), 0) << "only under debug flag 0x100";
    ws_debug_flags |= 0x100;
    EXPECT_EQ(check_code([] { ws_check(2); }), 97);
    ws_debug_flags &= ~0x100u;
    ref[2] = type;
    EXPECT_EQ(check_code([] { ws_check_refs(0); }), 0);
    EXPECT_EQ(ws_check_guarded(), 0);
}

// Kind, type, shape and data of every block a value reaches, without addresses.
std::vector<Word> image(Word v) {
    std::vector<Word> out;
    std::vector<Word> stack{v};
    while (!stack.empty()) {
        Word w = stack.back();
        stack.pop_back();
        if ((uint64_t)w < SMALL_CODE_LIMIT) {
            out.push_back(w);
            continue;
        }
        Word *p = ws_ptr(w);
        out.push_back(p[2] & 0xFFF);
        if (ws_kind(p) == BK_SIMPLE) {
            out.insert(out.end(), p + 3, p + ws_block_words(p));
        } else if (ws_kind(p) == BK_NESTED) {
            out.insert(out.end(), p + 3, p + 3 + ws_rank(p));
            for (Word i = ws_array_count(p); i-- > 0;) stack.push_back(ws_array_data(p)[i]);
        }
    }
    return out;
}

// The shift moves blocks under every pointer; the check passes and every value reads the same.
TEST_F(Cycles, DebugShiftKeepsEveryValue) {
    harness_run({u"a←⍳100", u"b←'text' (⍳3) (2 2⍴⍳4)", u"c←a b"});
    const char16_t *names[] = {u"a", u"b", u"c"};
    std::vector<std::vector<Word>> before;
    for (const char16_t *n : names) before.push_back(image(harness_symbol(n)[SYM_VALUE]));
    uint64_t compactions = ws_compactions;
    Word *moved = ws_ptr(harness_symbol(u"a")[SYM_VALUE]);
    ws_debug_check_shift();
    EXPECT_EQ(ws_compactions, compactions + 1);
    EXPECT_NE(ws_ptr(harness_symbol(u"a")[SYM_VALUE]), moved) << "the blocks moved";
    for (size_t i = 0; i < 3; i++) EXPECT_EQ(image(harness_symbol(names[i])[SYM_VALUE]), before[i]) << i;
    ws_check(2);
    HarnessRun r = harness_run({u"+/a", u"⍴c"});
    EXPECT_EQ(r.output, "5050\n2\n");
}

// The countdown runs out after the set number of words and shifts and checks.
TEST_F(Cycles, AllocationCountdownShifts) {
    harness_run({u"a←⍳100"});
    bool pushed = (uint64_t)reg_ctx.frame_list < SMALL_CODE_LIMIT;
    if (pushed) frame_push_mark();
    uint64_t compactions = ws_compactions;
    ws_debug_countdown = 20;
    ws_debug_countdown_step(8);
    EXPECT_EQ(ws_compactions, compactions) << "not yet";
    ws_debug_countdown_step(40);
    EXPECT_EQ(ws_compactions, compactions + 1);
    EXPECT_EQ(ws_debug_countdown, ws_debug_countdown_start);
    if (pushed) frame_pop_mark();
}

// Block starts of the current heap, walked from its start.
std::vector<Word *> block_starts() {
    std::vector<Word *> out;
    for (Word *p = ws_heap.start; p < ws_heap.end; p += ws_block_words(p)) out.push_back(p);
    return out;
}

bool is_block_start(Word *q) {
    std::vector<Word *> b = block_starts();
    return std::find(b.begin(), b.end(), q) != b.end() || q == ws_heap.end;
}

// A cursor on the vacated words stays on them: they start a free block (grown by the words
// that moved up), and a cursor moved up would sit inside it, so that the next allocation laid a
// block over it that no walk sees.
TEST_F(Cycles, DebugShiftKeepsCursorsOnBlockStarts) {
    harness_run({u"a←⍳100", u"b←'text' (⍳3)"});
    ws_debug_shift();  // the vacated two words are a free block after the shared empty vector
    Word *e = ws_ptr(reg_ctx.shared_scalars[2]);
    Word *vacated = e + ws_block_words(e);
    ASSERT_GT(vacated[0], 0);
    ws_heap.rover = ws_heap.lowest_free = vacated;
    ws_debug_shift();
    EXPECT_EQ(ws_heap.rover, vacated);
    EXPECT_EQ(ws_heap.lowest_free, vacated);
    EXPECT_TRUE(is_block_start(ws_heap.rover));
    HarnessRun r = harness_run({u"c←a,a", u"+/c", u"d←b b"});
    EXPECT_EQ(r.output, "10100\n");
    EXPECT_EQ(ws_check_guarded(), 0);
}

// With debug flag 0x20 the allocator counts down and shifts every few words: dfn calls,
// interned constants, namespaces and symbol tables keep every value and the check passes at
// each shift.
TEST_F(Cycles, AllocatorCountdownShiftsUnderWork) {
    harness_run({u"a←⍳100"});
    Word start = ws_debug_countdown_start;
    uint64_t compactions = ws_compactions;
    ws_debug_flags |= 0x20;
    ws_debug_countdown = ws_debug_countdown_start = 7;
    HarnessRun r = harness_run({u"f←{⍵=0:0 ⋄ ⍵+∇ ⍵-1}", u"f 200", u"x←1.5 2.5 3.25 17 123456",
                                u"n←⎕NS ''", u"n.p←x ⋄ n.q←'abc' ⋄ n.r←n.p×2", u"+/n.r",
                                u"g←{(⊂⍵),⍵}¨⍳50", u"⍴g"});
    ws_debug_flags &= ~0x20u;
    ws_debug_countdown_start = start;
    EXPECT_EQ(r.output, "20100\n246960.5\n50\n");
    EXPECT_GT(ws_compactions, compactions + 100) << "the countdown shifted";
    EXPECT_EQ(ws_check_guarded(), 0);
}

// A reservation holds the countdown off until its words are used: the allocations it was made
// for move nothing.
TEST_F(Cycles, ReservationHoldsTheCountdownOff) {
    harness_run({u"a←⍳100"});
    bool pushed = (uint64_t)reg_ctx.frame_list < SMALL_CODE_LIMIT;
    if (pushed) frame_push_mark();
    ws_debug_flags |= 0x20;
    ws_debug_countdown = 50;  // 10 left after the reservation's own allocation
    ws_reserve_next(40);
    Word *rover = ws_heap.rover;
    uint64_t compactions = ws_compactions;
    Word *p = ws_alloc_words(30);
    Word *q = ws_alloc_words(10);
    EXPECT_EQ(p, rover);
    EXPECT_EQ(q, rover + 30);
    EXPECT_EQ(ws_compactions, compactions) << "no shift inside the reservation";
    ws_free_block(q);
    ws_free_block(p);
    ws_alloc_words(3);
    EXPECT_EQ(ws_compactions, compactions + 1) << "the countdown runs again after it";
    ws_debug_flags &= ~0x20u;
    if (pushed) frame_pop_mark();
}

}  // namespace
