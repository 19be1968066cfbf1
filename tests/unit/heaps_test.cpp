// Heaps: switching and the saved contexts, the heap of an address, blocks of other heaps,
// obtaining the workspace at start-up, growing the top under the size settings, and the
// statistics and compaction services.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "config.h"
#include "core/aplmain.h"
#include "memory/memarea.h"
#include "sysfns/delay.h"
#include "testheap.h"

namespace {

void expect_error_detail(const AplErr &e, uint32_t number, int32_t detail, const char *source, int line) {
    EXPECT_TRUE(e.raised);
    EXPECT_EQ(e.number, number);
    EXPECT_EQ(e.detail, detail);
    EXPECT_EQ(e.source, source);
    EXPECT_EQ(e.line, line);
}

std::vector<Word> context_words() {
    const Word *w = reinterpret_cast<const Word *>(&reg_ctx);
    return std::vector<Word>(w, w + REG_CONTEXT_WORDS);
}

// A recognisable context: every word its own index plus a tag, which nothing dereferences.
void fill_context(Word tag) {
    Word *w = reinterpret_cast<Word *>(&reg_ctx);
    for (int i = 0; i < REG_CONTEXT_WORDS; i++) w[i] = tag + i;
}

// ---- Switching ----

struct Switching : ::testing::Test {
    RegContext saved_ctx;
    void SetUp() override { saved_ctx = reg_ctx; }
    void TearDown() override {
        EXPECT_EQ(ws_current_heap(), HEAP_WS);
        EXPECT_EQ(ws_live_heap(), HEAP_WS);
        reg_ctx = saved_ctx;
        roots_head = roots_base = nullptr;
    }
};

TEST_F(Switching, SessionHeapLeavesTheLiveContext) {
    fill_context(0x1000);
    LocalRoot head, base;
    roots_head = &head;
    roots_base = &base;
    reg_ctx.cache_lo = -128;
    reg_ctx.cache_hi = 127;
    std::vector<Word> before = context_words();
    EXPECT_EQ(ws_select_heap(2), HEAP_WS);
    EXPECT_EQ(ws_current_heap(), 2);
    EXPECT_EQ(ws_live_heap(), HEAP_WS);
    EXPECT_EQ(context_words(), before);
    EXPECT_EQ(roots_head, &head);
    EXPECT_EQ(roots_base, &base);
    EXPECT_GT(reg_ctx.cache_lo, reg_ctx.cache_hi) << "no small-integer cache in heap 2";
    EXPECT_EQ(ws_select_heap(HEAP_WS), 2);
    EXPECT_EQ(context_words(), before);
    EXPECT_EQ(roots_head, &head);
    EXPECT_EQ(roots_base, &base);
    EXPECT_EQ(reg_ctx.cache_lo, -128);
    EXPECT_EQ(reg_ctx.cache_hi, 127);
}

TEST_F(Switching, ContextHeapSwapsOutAndIn) {
    fill_context(0x2000);
    LocalRoot head, base, other;
    roots_head = &head;
    roots_base = &base;
    HeapStateBlock *b5 = HeapTable[HEAP_COPY]->state;
    HeapStateBlock saved5 = *b5;
    for (int i = 0; i < REG_CONTEXT_WORDS; i++) b5->context[i] = 0x5000 + i;
    b5->roots_head = &other;
    b5->roots_base = nullptr;
    std::vector<Word> before = context_words();

    EXPECT_EQ(ws_select_heap(HEAP_COPY), HEAP_WS);
    EXPECT_EQ(ws_live_heap(), HEAP_COPY);
    const Word *w = reinterpret_cast<const Word *>(&reg_ctx);
    for (int i = 0; i < REG_CONTEXT_WORDS; i++) ASSERT_EQ(w[i], 0x5000 + i) << "word " << i;
    EXPECT_EQ(roots_head, &other);
    EXPECT_EQ(roots_base, nullptr);
    HeapStateBlock *b4 = HeapTable[HEAP_WS]->state;
    EXPECT_EQ(std::vector<Word>(b4->context, b4->context + REG_CONTEXT_WORDS), before);
    EXPECT_EQ(b4->roots_head, &head);
    EXPECT_EQ(b4->roots_base, &base);

    EXPECT_EQ(ws_select_heap(HEAP_WS), HEAP_COPY);
    EXPECT_EQ(context_words(), before);
    EXPECT_EQ(roots_head, &head);
    EXPECT_EQ(roots_base, &base);
    for (int i = 0; i < REG_CONTEXT_WORDS; i++) ASSERT_EQ(b5->context[i], 0x5000 + i);
    EXPECT_EQ(b5->roots_head, &other);
    *b5 = saved5;
}

// The GUI registers lie past the context's own words: a heap with a context keeps its own in
// the saved block's spare words, and the session heaps leave them live.
TEST_F(Switching, GuiRegistersSwapWithTheContext) {
    HeapStateBlock *b5 = HeapTable[HEAP_COPY]->state;
    HeapStateBlock saved5 = *b5;
    for (int i = 0; i < REG_GUI_COUNT; i++) {
        reg_ctx.gui_regs[i] = RegSlot{0x7000 + i, 0x7100 + i, nullptr};
        for (int k = 0; k < 3; k++) b5->context[REG_CONTEXT_WORDS + 3 * i + k] = k == 0 ? 0x5500 + i : 0;
    }
    EXPECT_EQ(ws_select_heap(2), HEAP_WS);
    EXPECT_EQ(GuiValueReg(), 0x7000);
    ws_select_heap(HEAP_WS);
    ws_select_heap(HEAP_COPY);
    EXPECT_EQ(GuiValueReg(), 0x5500);
    EXPECT_EQ(GuiPendingReg(), 0x5501);
    EXPECT_EQ(GuiTextReg(), 0x5502);
    GuiTextReg() = 0x5599;
    ws_select_heap(HEAP_WS);
    for (int i = 0; i < REG_GUI_COUNT; i++) {
        EXPECT_EQ(reg_ctx.gui_regs[i].value, 0x7000 + i);
        EXPECT_EQ(reg_ctx.gui_regs[i].pos, 0x7100 + i);
    }
    EXPECT_EQ(b5->context[REG_CONTEXT_WORDS + 6], 0x5599);
    *b5 = saved5;
}

TEST_F(Switching, SyncAndForget) {
    fill_context(0x3000);
    LocalRoot head;
    roots_head = &head;
    ws_sync_heap_state();
    HeapStateBlock *b4 = HeapTable[HEAP_WS]->state;
    EXPECT_EQ(std::vector<Word>(b4->context, b4->context + REG_CONTEXT_WORDS), context_words());
    EXPECT_EQ(b4->roots_head, &head);
    EXPECT_EQ(HeapTable[HEAP_WS]->rover, ws_heap.rover);
    HeapTable[9]->state->roots_head = &head;
    ws_forget_saved_roots();
    for (int h = HEAP_WS; h < HEAP_COUNT; h++) EXPECT_EQ(HeapTable[h]->state->roots_head, nullptr);
    EXPECT_EQ(roots_head, &head) << "the live chain is the trap's own business";
}

TEST(SwitchingErrors, HeapOutsideTheTableIsSystemError86) {
    EXPECT_EXIT(ws_select_heap(16), ::testing::ExitedWithCode(3), "Syserror: 86");
    EXPECT_EXIT(ws_select_heap(-1), ::testing::ExitedWithCode(3), "Syserror: 86");
}

// ---- The heap of an address, and blocks of another heap ----

// Heap 2 made as the session makes it: one free block, then the end marker.
struct TwoHeaps : ::testing::Test {
    HeapState *h2 = HeapTable[2];
    Word *mem2 = nullptr;
    void SetUp() override {
        testheap_init();
        mem2 = static_cast<Word *>(mem_area_create(h2, 4096));
        mem2[0] = 511;
        mem2[511] = 0;
        h2->rover = h2->lowest_free = mem2 + 300;
        h2->end = mem2 + 512;
    }
    void TearDown() override {
        EXPECT_EQ(ws_current_heap(), HEAP_WS);
        mem_area_release(h2);
        testheap_free();
    }
};

TEST_F(TwoHeaps, HeapOf) {
    static Word foreign[4] = {5, 0, 0, 0};
    static Word mapped[4] = {-4, 1, 0x10F | TF_MAPPED, 0};  // a used ET_BOOL scalar
    Word *p = ws_alloc_array(ET_INT32, 1, 3);
    LocalRoot r;
    roots_link(&r, ws_word(p));
    struct { const void *address; int heap; } cases[] = {
        {p, HEAP_WS},      {mem2 + 10, 2},      {&r, HEAP_WS},      {&r.next, HEAP_WS},
        {&reg_ctx.regs[3], HEAP_WS}, {mapped, HEAP_WS}, {foreign, HEAP_NONE},
    };
    for (auto &c : cases) EXPECT_EQ(ws_heap_of(c.address), c.heap) << c.address;
    ws_select_heap(2);
    for (auto &c : cases) EXPECT_EQ(ws_heap_of(c.address), c.heap) << "from heap 2: " << c.address;
    EXPECT_TRUE(ws_same_heap(&reg_ctx.regs[1], mem2 + 5)) << "the context goes with heap 2";
    EXPECT_FALSE(ws_same_heap(&reg_ctx.regs[1], p));
    EXPECT_TRUE(ws_same_heap(p, &r));
    ws_select_heap(HEAP_WS);
    EXPECT_TRUE(ws_same_heap(&reg_ctx.regs[1], p));
    EXPECT_FALSE(ws_same_heap(p, mem2 + 1));

    EXPECT_TRUE(ws_is_root_location(&r));
    EXPECT_TRUE(ws_is_root_location(p));
    EXPECT_TRUE(ws_is_root_location(mem2 + 7));
    EXPECT_TRUE(ws_is_root_location(&reg_ctx.scratch));
    EXPECT_TRUE(ws_is_root_location(HeapTable[HEAP_COPY]->state->context + 40));
    EXPECT_FALSE(ws_is_root_location(HeapTable[HEAP_WS]->state->context + 40)) << "stale: live";
    EXPECT_FALSE(ws_is_root_location(foreign));
    roots_unlink(&r);
}

TEST_F(TwoHeaps, SavedLocalRootChainBelongsToItsHeap) {
    LocalRoot saved;
    saved.next = nullptr;
    HeapStateBlock *b5 = HeapTable[HEAP_COPY]->state;
    LocalRoot *old = b5->roots_head;
    b5->roots_head = &saved;
    EXPECT_EQ(ws_heap_of(&saved), HEAP_COPY);
    EXPECT_TRUE(ws_is_root_location(&saved));
    b5->roots_head = old;
}

TEST_F(TwoHeaps, FreeCoalesceAndGrowInAnotherHeap) {
    // Three used blocks at the start of heap 2, free space after them.
    Word *a = mem2, *b = mem2 + 10, *c = mem2 + 20;
    for (Word *q : {a, b, c}) {
        q[0] = -10;
        q[1] = 1;
        q[2] = TypeWordTable[ET_INT32][1];
        q[3] = 14;
    }
    mem2[30] = 481;
    h2->rover = h2->lowest_free = mem2 + 30;
    Word *live_rover = ws_heap.rover, *live_lowest = ws_heap.lowest_free;

    ws_free_block(b);
    EXPECT_EQ(b[0], 10);
    EXPECT_EQ(h2->lowest_free, b);
    ws_free_block(c);
    h2->rover = c;
    ws_coalesce_free(b);
    EXPECT_EQ(b[0], 501) << "merged up to the end marker, no further";
    EXPECT_EQ(h2->rover, b);
    b[0] = -10;  // used again: grow it in place over what follows
    b[10] = 491;
    h2->rover = h2->lowest_free = b + 10;
    ASSERT_EQ(ws_grow_in_place(b, ET_INT32, 1, 30), 1);
    EXPECT_EQ(b[0], -ws_array_words(ET_INT32, 1, 30));
    EXPECT_EQ(h2->rover, b - b[0]);
    EXPECT_EQ(h2->lowest_free, b - b[0]);
    EXPECT_EQ(ws_heap.rover, live_rover) << "the current heap's cursors stay";
    EXPECT_EQ(ws_heap.lowest_free, live_lowest);
}

// ---- Obtaining the workspace ----

TEST(ObtainWorkspace, SmallerWhenMaxwsCannotBeHad) {
    SKIP_UNDER_ASAN();
    EXPECT_EXIT(
        {
            limit_address_space(address_space_in_use() + 128 * MiB);
            testheap_real_init(256 * MiB);
            HeapState *h = HeapTable[HEAP_WS];
            bool ok = startup_maxws < 256 * MiB && startup_maxws >= 4 * MiB &&
                      h->reserved == mem_round_up(startup_maxws, h->granularity) &&
                      (256 * MiB - startup_maxws) % (4 * MiB) == 0;  // steps of MAXWS/64
            Word *p = ws_alloc_array(ET_INT32, 1, 1000);
            ok = ok && p && ws_in_heap(p);
            _exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0),
        "There is insufficient free contiguous memory to obtain a 256 MB workspace.\n"
        "Quorva APL can obtain a [0-9]+ MB workspace.\n\nContinue\\?");
}

TEST(ObtainWorkspace, NothingObtainableEndsStartUp) {
    SKIP_UNDER_ASAN();
    EXPECT_EXIT(
        {
            limit_address_space(address_space_in_use() + 256 * 1024);
            testheap_real_init(256 * MiB);
            _exit(0);
        },
        ::testing::ExitedWithCode(1),
        "There is insufficient free contiguous memory to obtain a 256 MB workspace.");
}

TEST(ObtainWorkspace, StartMustBeAlignedAndAbove256) {
    EXPECT_EXIT(
        {
            ws_heap.start = reinterpret_cast<Word *>(128);
            ws_reset_heap();
        },
        ::testing::ExitedWithCode(3), "Syserror: 101");
    EXPECT_EXIT(
        {
            ws_heap.start = reinterpret_cast<Word *>(0x100008);
            ws_reset_heap();
        },
        ::testing::ExitedWithCode(3), "Syserror: 102");
}

// ---- The real workspace heap ----

struct RealHeap : ::testing::Test {
    void SetUp() override {
        testheap_real_init(64 * MiB);
        interp_flags[0] = 1;
    }
    void TearDown() override {
        for (int r : {REG_LARG, REG_RARG, REG_RSLT}) {
            reg_ctx.regs[r].acc = nullptr;
            slot_release(&reg_ctx.regs[r].value);
        }
        EXPECT_TRUE(testheap_walk_ok());
        interp_flags[0] = 0;
        testheap_real_free();
    }
    static Word heap_bytes() { return (ws_heap.end - ws_heap.start) * 8; }
};

TEST_F(RealHeap, ResetLeavesAnEmptyHeapWithItsTopCommitted) {
    HeapState *h = HeapTable[HEAP_WS];
    EXPECT_EQ(ws_heap.end, ws_heap.start);
    EXPECT_EQ(ws_heap.start[0], 0);
    EXPECT_EQ(h->start, ws_heap.start);
    EXPECT_EQ((uintptr_t)ws_heap.start % 16, 0u);
    EXPECT_EQ(h->committed, 64 * MiB / 64 + 8) << "the default increment and the end marker";
    EXPECT_EQ(root_slot(85), ws_word(ws_heap.start + 64 * MiB / 512));
    EXPECT_EQ(reg_ctx.size_word, -128);
}

TEST_F(RealHeap, ExtendTop) {
    EXPECT_EQ(ws_extend_top(0, 0), 0);
    Word *old = ws_heap.end;
    EXPECT_EQ(ws_extend_top(10, 0), 10);
    EXPECT_EQ(old[0], 10);
    EXPECT_EQ(ws_heap.end, old + 10);
    EXPECT_EQ(ws_heap.end[0], 0);
    EXPECT_EQ(ws_extend_top(0, -1), (Word)(64 * MiB / 512)) << "MAXWS/512 words while small";
    // More than MAXWS allows: the top stops short of the error path's reserve (MAXWS/32)...
    Word added = ws_extend_top(8 * MiB, 0);
    EXPECT_LT(added, (Word)(8 * MiB));
    EXPECT_EQ(heap_bytes(), (Word)(62 * MiB - 8));
    EXPECT_EQ(ws_extend_top(1, 0), 0);
    // ...and, the reserve open, one word short of MAXWS, never committed past it.
    ws_reserve_open = 1;
    EXPECT_GT(ws_extend_top(8 * MiB, 0), 0);
    EXPECT_EQ(heap_bytes(), (Word)(64 * MiB - 8));
    EXPECT_LE(HeapTable[HEAP_WS]->committed, 64 * MiB);
    EXPECT_EQ(ws_extend_top(1, 0), 0);
    ws_reserve_open = 0;
    EXPECT_EQ(ws_extend_top(INT64_MAX, -1), 0);
    EXPECT_TRUE(testheap_walk_ok());
}

TEST_F(RealHeap, SizeLimitMakesGrowthWsFull) {
    Word *keep = ws_alloc_array(ET_INT32, 1, 100);
    keep[1] = 1;
    root_slot(83) = heap_bytes();
    Word limit = root_slot(83);
    AplErr e = apl_catch([] {
        for (;;) {  // a chain from the scratch root holds them all: nothing frees them
            Word *link = ws_alloc_array(ET_POINTER, 1, 2);
            ws_array_data(link)[0] = reg_ctx.scratch;
            reg_ctx.scratch = ws_word(link);
            Word big = ws_word(ws_alloc_array(ET_INT64, 1, 4000));
            ws_array_data(ws_ptr(reg_ctx.scratch))[1] = big;
        }
    });
    expect_error_detail(e, EN_WS_FULL, 0, "memory2", 478);
    slot_release(&reg_ctx.scratch);
    EXPECT_LE(heap_bytes(), limit);
    EXPECT_LE((uint64_t)(root_slot(85) - ws_word(ws_heap.start)), (uint64_t)limit);
}

TEST_F(RealHeap, MinimumSizeRaisesTheFirstGrowth) {
    root_slot(84) = 8 * MiB;
    ws_alloc_array(ET_INT32, 1, 10);
    EXPECT_GE(heap_bytes(), (Word)(8 * MiB));
    EXPECT_LE(heap_bytes(), (Word)(8 * MiB + 64 * MiB / 64));
}

TEST_F(RealHeap, StatsQuery) {
    Word *a = ws_alloc_array(ET_INT32, 1, 1000);
    Held held(a);
    Rarg() = ws_word(testheap_array(ET_INT32, {9}, {ti_int(ET_INT32, 0), ti_int(ET_INT32, 1),
             ti_int(ET_INT32, 7), ti_int(ET_INT32, 13), ti_int(ET_INT32, 16), ti_int(ET_INT32, 2),
             ti_int(ET_INT32, 10), ti_int(ET_INT32, 12), ti_int(ET_INT32, 15)}));
    ws_stats();
    Word *r = ws_ptr(Rslt());
    ASSERT_EQ(r[2], TypeWordTable[ET_DOUBLE][1]);
    ASSERT_EQ(r[3], 9);
    const double *d = reinterpret_cast<const double *>(r + 4);
    EXPECT_EQ(d[0] + d[1], 64.0 * MiB) << "free and used add up to the size limit";
    EXPECT_GE(d[1], 8.0 * ws_array_words(ET_INT32, 1, 1000));
    EXPECT_EQ(d[2], -1);
    EXPECT_EQ(d[3], heap_bytes());
    EXPECT_EQ(d[4], 64.0 * MiB);
    EXPECT_EQ(d[5], (double)ws_compactions);
    EXPECT_GE(d[6], 3);  // a, the codes, the result
    EXPECT_GE(d[7], 0);
    EXPECT_EQ(d[8], 0);
    EXPECT_EQ(reg_ctx.regs[REG_RARG].acc, nullptr);

    slot_release(&Rslt());
    Rarg() = ws_word(testheap_array(ET_INT32, {}, {ti_int(ET_INT32, 7)}));
    ws_stats();
    r = ws_ptr(Rslt());
    EXPECT_EQ(r[2], TypeWordTable[ET_DOUBLE][0]);
    EXPECT_EQ(*reinterpret_cast<const double *>(r + 3), -1);
}

TEST_F(RealHeap, StatsMatrixIsRankError) {
    Rarg() = ws_word(testheap_array(ET_INT32, {1, 2}));
    expect_error_detail(apl_catch([] { ws_stats(); }), EN_RANK, 0, "memory3", 1045);
}

// Dyadic statistics: the left argument sets what the right names.
TEST_F(RealHeap, StatsSet) {
    ws_alloc_array(ET_INT32, 1, 10)[1] = 1;
    int64_t size = heap_bytes(), maxws = 64 * MiB;
    struct { std::vector<int64_t> left, right; uint32_t error; int line; } cases[] = {
        {{0}, {2}, 0, 0},
        {{0, 0}, {3, 14}, 0, 0},
        {{1}, {2}, EN_DOMAIN, 1059},
        {{1}, {3}, EN_DOMAIN, 1063},
        {{1}, {11}, EN_DOMAIN, 1067},
        {{1}, {6}, EN_DOMAIN, 1073},
        {{1}, {5}, EN_DOMAIN, 1079},
        {{1}, {8}, EN_DOMAIN, 1085},
        {{1}, {14}, EN_DOMAIN, 1091},
        {{0}, {5, 6, 8, 11, 17}, 0, 0},
        {{size}, {15}, 0, 0},
        {{size + 8}, {15}, EN_DOMAIN, 1101},
        {{-1}, {15}, EN_DOMAIN, 1101},
        {{0}, {16}, 0, 0},
        {{maxws}, {16}, 0, 0},
        {{size}, {16}, 0, 0},
        {{size - 8}, {16}, EN_DOMAIN, 1115},
        {{maxws + 8}, {16}, EN_DOMAIN, 1115},
        {{1}, {17}, EN_DOMAIN, 1119},
        {{0}, {7}, EN_DOMAIN, 1125},
        {{0}, {0}, EN_DOMAIN, 1125},
        {{0, 0}, {2, 3, 5}, EN_LENGTH, 1050},
    };
    for (auto &c : cases) {
        Larg() = ws_word(ws_alloc_array(ET_INT64, 1, (Word)c.left.size()));
        memcpy(ws_ptr(Larg()) + 4, c.left.data(), c.left.size() * 8);
        Rarg() = ws_word(ws_alloc_array(ET_INT64, 1, (Word)c.right.size()));
        memcpy(ws_ptr(Rarg()) + 4, c.right.data(), c.right.size() * 8);
        ws_compactions = 5;
        root_slot(83) = root_slot(84) = 0;
        AplErr e = apl_catch([] { ws_stats(); });
        SCOPED_TRACE("left " + std::to_string(c.left[0]) + " right " + std::to_string(c.right[0]));
        if (c.error) {
            expect_error_detail(e, c.error, 0, "memory3", c.line);
            EXPECT_EQ(ws_compactions, 5u) << "nothing is set when a pair is refused";
        } else {
            ASSERT_FALSE(e.raised) << e.number << " " << e.source << " " << e.line;
            Word *res = ws_ptr(Rslt());
            EXPECT_EQ(ws_array_count(res), 0);
            EXPECT_EQ(ws_rank(res), 1);
            EXPECT_TRUE(ElementTypeInfoTable[ws_elem_type(res)].flags & ETF_NUMERIC);
            if (c.right[0] == 2) {
                EXPECT_EQ(ws_compactions, 0u);
            }
            if (c.right[0] == 15) {
                EXPECT_EQ(root_slot(84), size);
            }
            if (c.right[0] == 16) {
                EXPECT_EQ(root_slot(83), c.left[0]);
            }
            if (c.right.size() > 1 && c.right[1] == 14) {
                EXPECT_EQ(root_slot(85), ws_word(ws_heap.end));
            }
        }
        reg_ctx.regs[REG_LARG].acc = reg_ctx.regs[REG_RARG].acc = nullptr;
        for (Word *s : {&Larg(), &Rarg(), &Rslt()}) slot_release(s);
    }
    root_slot(83) = root_slot(84) = 0;
}

TEST_F(RealHeap, StatsSetLeftMatrixIsRankError) {
    Larg() = ws_word(testheap_array(ET_INT32, {1, 1}));
    Rarg() = ws_word(testheap_array(ET_INT32, {1}, {ti_int(ET_INT32, 2)}));
    expect_error_detail(apl_catch([] { ws_stats(); }), EN_RANK, 0, "memory3", 1049);
}

TEST_F(RealHeap, CompactRequest) {
    Rarg() = ws_word(testheap_array(ET_INT32, {2}, {ti_int(ET_INT32, 1), ti_int(ET_INT32, 2)}));
    expect_error_detail(apl_catch([] { ws_compact_request(); }), EN_LENGTH, 273, "memory3", 1218);
    slot_release(&Rarg());
    Rarg() = ws_word(testheap_array(ET_INT32, {}, {ti_int(ET_INT32, -1)}));
    expect_error_detail(apl_catch([] { ws_compact_request(); }), EN_DOMAIN, 273, "memory3", 1222);
    slot_release(&Rarg());

    // 80 000 bytes asked: the top becomes one free block of 10 000 words.
    Rarg() = ws_word(testheap_array(ET_INT32, {1}, {ti_int(ET_INT32, 80000)}));
    uint64_t before = ws_compactions;
    ws_compact_request();
    EXPECT_EQ(ws_compactions, before + 1);
    Word *r = ws_ptr(Rslt());
    ASSERT_EQ(r[2], TypeWordTable[ET_DOUBLE][0]);
    EXPECT_EQ(*reinterpret_cast<const double *>(r + 3), (double)heap_bytes());
    slot_release(&Rslt());
    interp_flags[0] = 0;
    ws_compact_request();
    EXPECT_EQ(Rslt(), 0) << "no result unless one is wanted";
    EXPECT_EQ(ws_heap.lowest_free, ws_heap.end - 10000);
    EXPECT_EQ(ws_heap.lowest_free[0], 10000);
}

// ---- Large blocks: the top grows instead of a compaction ----

// A held int32 vector of n items whose type compaction leaves alone.
Word *held_vector(Word n) {
    Word *p = ws_alloc_array(ET_INT32, 1, n);
    p[2] |= TF_KEEP_TYPE;
    return p;
}

const Word LARGE_ITEMS = 300000;  // 1.2 MB of int32: a large block

// The pattern of r←I1+I2 run again and again, with other work between the runs: each new result
// is made while the old one is held, then the old one goes. From the third run on, each result
// takes the block the one before the last left, though small blocks were made meanwhile, and no
// run compacts the heap.
TEST_F(RealHeap, LargeResultsTakeTheBlockTheirPredecessorLeft) {
    std::vector<Word *> made;
    uint64_t compactions = ws_compactions;
    Word r = ws_word(held_vector(LARGE_ITEMS));
    Word heap_after_two = 0;
    for (int run = 1; run <= 8; run++) {
        Word *z = held_vector(LARGE_ITEMS);
        made.push_back(z);
        ws_release(&r);
        r = ws_word(z);
        for (int i = 0; i < 200; i++) held_vector(40 + i);  // kept: count 1, no holder needed
        if (run == 2) heap_after_two = heap_bytes();
        if (run >= 3) {
            EXPECT_EQ(z, made[run - 3]) << "run " << run;
        }
    }
    EXPECT_EQ(ws_compactions, compactions);
    EXPECT_LE(heap_bytes(), heap_after_two * 3 / 2) << "small blocks grow the top by steps";
    ws_release(&r);
}

// A dense heap (many small blocks) whose holes together could hold a large block: the block takes
// new words at the top, as in any heap, rather than a compaction that walks every small block;
// a small block there compacts as before while the holes hold a fair part of the heap, and grows
// the top once they hold almost nothing (unless the pass released garbage, which serves first).
TEST_F(RealHeap, LargeBlockInADenseHeapGrowsTheTop) {
    Word n = WS_LARGE_BLOCK_WORDS;
    Held room(held_vector(4 * n));  // a heap of 2n words and more, all of it in use
    WrapCensus dense{n, 0, 100000, false, true, false, 0};  // the holes hold n words, none at the top
    Word *end = ws_heap.end;
    EXPECT_TRUE(ws_grow_instead(n, dense));
    EXPECT_GE(ws_heap.end, end + n);
    Word heap = ws_heap.end - ws_heap.start, few = heap / WS_FULL_HEAP_PART - 1;
    struct {
        Word free, garbage;
        bool grows;
    } cases[] = {{heap / 4, 0, false}, {heap / WS_FULL_HEAP_PART, 0, false}, {few, 0, true}, {few, 1, false}};
    for (auto c : cases) {
        WrapCensus small{c.free, 0, 100000, false, true, false, c.garbage};
        end = ws_heap.end;
        heap = ws_heap.end - ws_heap.start;
        EXPECT_EQ(ws_grow_instead(100, small), c.grows) << c.free << " free, garbage " << c.garbage;
        if (c.grows) {
            EXPECT_GE(ws_heap.end, end + heap / 8) << "a step of the heap, not the block alone";
        } else {
            EXPECT_EQ(ws_heap.end, end);
        }
    }
}

// The free words at the top of the heap taken by a held block, so that the next small block
// wraps.
void fill_top() {
    Word *run = nullptr;
    for (Word *p = ws_heap.start; p < ws_heap.end; p += ws_block_words(p)) {
        if (p[0] <= 0) run = nullptr;
        else if (!run) run = p;
    }
    if (!run) return;
    ws_coalesce_free(run);
    ws_heap.rover = run;
    Word n = run[0];
    Word *b = ws_alloc_words(n);
    b[1] = 1;
    b[2] = TypeWordTable[ET_DOUBLE][1];
    b[3] = n - 4;
}

// A pass through a dense heap that found few of its blocks in the holes it walked (here one in
// 32, the rest of the pass walking blocks without holes): the wrap after it grows the top even
// where holes were left since, instead of another pass through the heap. After a pass that
// found its blocks, the holes serve as before.
TEST_F(RealHeap, SmallBlocksAfterAPoorPassGrowTheTop) {
    const Word COUNT = 131072;  // twice the blocks after which a wrapped search is costly
    Held all(ws_alloc_array(ET_POINTER, 1, COUNT));
    for (Word i = 0; i < COUNT; i++) ws_array_data(all.array())[i] = ws_word(held_vector(8));
    auto block = [&](Word i) { return ws_ptr(ws_array_data(all.array())[i]); };
    auto drop = [&](Word i) { slot_release(ws_array_data(all.array()) + i); };
    fill_top();
    held_vector(8);  // a wrap with no hole to find: the pass after it starts here
    fill_top();
    const Word *from = block(0), *to = block(COUNT - 1) + 8;
    ASSERT_EQ(to - from, 8 * COUNT);
    auto in_region = [&](const Word *p) { return p >= from && p < to; };
    for (Word i = 0; i < COUNT / 2; i += 32) drop(i);
    for (Word i = 0; i < COUNT / 64; i++) ASSERT_TRUE(in_region(held_vector(8))) << i;
    for (Word i = 1; i < 32; i += 2) drop(i);
    Word *end = ws_heap.end;
    Word *p = held_vector(8);  // walks the second half to the top, where the pass ends
    EXPECT_GE(p, end) << "the top grew";
    EXPECT_GT(ws_heap.end, end);
    EXPECT_EQ(held_vector(8), p + 8) << "the next small block follows it";
}

// Where the top may not grow (a size limit), a large block that no hole holds compacts as before,
// and WS FULL comes only when the live blocks and the new one pass the limit.
TEST_F(RealHeap, LargeBlocksCompactAtTheLimit) {
    std::vector<std::unique_ptr<Held>> keep;
    Word gaps[4];
    for (Word &g : gaps) {
        keep.push_back(std::make_unique<Held>(held_vector(LARGE_ITEMS)));
        g = ws_word(held_vector(LARGE_ITEMS));
    }
    for (Word &g : gaps) ws_release(&g);  // four holes of 1.2 MB
    root_slot(83) = heap_bytes() + 64 * 1024;
    uint64_t compactions = ws_compactions;
    // Fits only once the holes are taken back.
    keep.push_back(std::make_unique<Held>(held_vector(3 * LARGE_ITEMS)));
    EXPECT_EQ(ws_compactions, compactions + 1);
    EXPECT_LE(heap_bytes(), root_slot(83));
    AplErr e = apl_catch([] { held_vector(2 * LARGE_ITEMS); });
    expect_error_detail(e, EN_WS_FULL, 0, "memory2", 478);
    held_vector(LARGE_ITEMS / 2);  // what is left still serves
    root_slot(83) = 0;
}

// The rule every growth policy keeps: under a size limit WS FULL comes only when the blocks in
// use and the one asked for no longer fit in it (the holes left among them taken back first),
// whatever the blocks' size, whether some of them were dropped on the way (holes among those
// kept), and whether the heap is dense; never while a compaction could still have made the room.
TEST_F(RealHeap, WsFullComesOnlyWhenTheBlocksInUseAndTheRequestPassTheLimit) {
    struct {
        Word items;  // int32 items a block (its words: items / 2 + 4)
        int keep;    // one block in keep is kept, the others go at once
        Word room;   // bytes the limit leaves above the heap as it starts
    } cases[] = {
        {8, 1, 256 * 1024}, {8, 2, 256 * 1024}, {8, 16, 256 * 1024}, {12, 3, 256 * 1024},
        {8, 1, 3 * MiB}, {8, 3, 3 * MiB},  // dense: tens of thousands of blocks
        {6000, 1, 6 * MiB},
        {6000, 4, 6 * MiB}, {2 * LARGE_ITEMS / 3, 1, 6 * MiB}, {2 * LARGE_ITEMS / 3, 2, 6 * MiB},
    };
    for (auto c : cases) {
        testheap_real_free();
        testheap_real_init(64 * MiB);
        Word limit = heap_bytes() + c.room;
        root_slot(83) = limit;
        Word words = c.items / 2 + 4, made = 0, kept_words = 0;
        Word in_use = ws_heap.end - ws_heap.start - testheap_free_words();
        uint64_t compactions = ws_compactions;
        const Word LINK = 6;  // the words of a two-item pointer vector
        AplErr e = apl_catch([&] {
            for (;; made++) {  // kept blocks hang on a chain from the scratch root
                if (made % c.keep) {
                    ws_free_block(held_vector(c.items));
                    continue;
                }
                // The link first, on the chain: the block it will hold is then on the chain
                // before anything else is made (a block held by no root across an allocation
                // may be moved or collected by the compaction that allocation runs).
                Word *link = ws_alloc_array(ET_POINTER, 1, 2);
                ws_array_data(link)[0] = reg_ctx.scratch;
                ws_array_data(link)[1] = 0;
                reg_ctx.scratch = ws_word(link);
                kept_words += LINK;
                Word v = ws_word(held_vector(c.items));
                ws_array_data(ws_ptr(reg_ctx.scratch))[1] = v;
                kept_words += words;
            }
        });
        SCOPED_TRACE(testing::Message() << c.items << " items, one in " << c.keep << " kept, " << made << " made");
        expect_error_detail(e, EN_WS_FULL, 0, "memory2", 478);
        EXPECT_GT(ws_compactions, compactions) << "a compaction decides";
        Word heap = ws_heap.end - ws_heap.start;
        EXPECT_LE(heap * 8, limit);
        Word asked = words > LINK ? words : LINK, free = testheap_free_words();
        EXPECT_LT(free, asked) << "the room asked for was not there";
        EXPECT_LE(heap - free, in_use + kept_words + words) << "every hole was taken back";
        EXPECT_GT(in_use + kept_words + asked, limit / 8 - 1) << "the kept blocks fill the limit";
        // ⎕WA (which compacts) shows the room the kept blocks leave under the limit: less than
        // the block asked for (the last one made, kept or not, may still be there).
        double available = ws_available();
        Word used = ws_heap.lowest_free - ws_heap.start;
        EXPECT_LE(used, in_use + kept_words + words);
        double room = 8.0 * (double)(limit / 8 - used - 1);
        EXPECT_EQ(available, room < 0 ? 0 : room);
        EXPECT_LT(available, 8.0 * (double)asked);
        slot_release(&reg_ctx.scratch);
        root_slot(83) = 0;
    }
}

// A heap whose holes could take a block back in (every other block of a run dropped, the top
// full) is compacted before its top grows for a block no hole holds, few blocks or many (a dense
// heap), and a block a hole holds takes it, the heap as large as before.
TEST_F(RealHeap, HolesThatCanServeAreTakenBackBeforeTheTopGrows) {
    for (Word count : {2000, 40000}) {
        SCOPED_TRACE(testing::Message() << count << " blocks");
        testheap_real_free();
        testheap_real_init(64 * MiB);
        Held all(ws_alloc_array(ET_POINTER, 1, count));
        for (Word i = 0; i < count; i++) ws_array_data(all.array())[i] = ws_word(held_vector(8));
        const Word *from = ws_ptr(ws_array_data(all.array())[0]);
        const Word *to = ws_ptr(ws_array_data(all.array())[count - 1]) + 8;
        for (Word i = 1; i < count; i += 2) slot_release(ws_array_data(all.array()) + i);
        fill_top();
        Word *end = ws_heap.end;
        uint64_t compactions = ws_compactions;
        Word *p = held_vector(8);  // the 8 words a dropped block left
        EXPECT_TRUE(p >= from && p < to);
        EXPECT_EQ(ws_compactions, compactions);
        EXPECT_EQ(ws_heap.end, end);
        Held big(held_vector(24));  // 16 words: no hole holds them, the holes together do
        EXPECT_EQ(ws_compactions, compactions + 1);
        EXPECT_LT(big.array(), end) << "in the room the holes made, not in new words at the top";
        ws_free_block(p);
    }
}

// The free words of the heap from its start up to top.
Word free_words_below(const Word *top) {
    Word n = 0;
    for (Word *p = ws_heap.start; p < top; p += ws_block_words(p))
        if (p[0] > 0) n += p[0];
    return n;
}

// A census that grew the top of a dense heap all in use keeps count of the free words below that
// top while blocks there are freed and taken again, so that the next census, which walks only the
// blocks made since, decides as a walk of the whole heap would: blocks dropped, holes taken by
// the rover one block after another, a freed frame's block taken where the rover is not, a block
// grown in place into the hole after it, an aligned block with its padding, a reservation.
TEST_F(RealHeap, TheCensusCountsTheFreeWordsBelowItsTop) {
    const Word COUNT = 40000;
    Held all(ws_alloc_array(ET_POINTER, 1, COUNT));
    Word *items = ws_array_data(all.array());
    for (Word i = 0; i < COUNT; i++) items = ws_array_data(all.array()), items[i] = ws_word(held_vector(8));
    auto drop = [&](Word i) { slot_release(ws_array_data(all.array()) + i); };
    drop(0);  // a hole at the bottom: the census walks every block after it
    fill_top();
    Word *end = ws_heap.end;
    Held next(held_vector(24));  // no hole holds it, no room at the top: a census, the top grows
    ASSERT_GT(ws_heap.end, end);
    const Word *top = nullptr;
    ws_census_free_below(&top);
    ASSERT_NE(top, nullptr) << "the heap grew on a census";
    auto expect_counted = [&](const char *after) {
        const Word *now = nullptr;
        Word counted = ws_census_free_below(&now);
        ASSERT_NE(now, nullptr) << after;
        EXPECT_EQ(counted, free_words_below(now)) << after;
    };
    auto below = [&](Word i) { return ws_ptr(ws_array_data(all.array())[i]) < top; };
    Word first = 100;  // a run of blocks below the top, dropped three at a time
    ASSERT_TRUE(below(first + 300));
    for (Word i = first; i < first + 300; i += 6) drop(i), drop(i + 1), drop(i + 2);
    expect_counted("blocks dropped");
    fill_top();
    std::vector<std::unique_ptr<Held>> kept;
    kept.push_back(std::make_unique<Held>(held_vector(40)));  // the wrap takes the first run
    ASSERT_TRUE(ws_heap.rover < top);
    for (int i = 0; i < 9; i++) kept.push_back(std::make_unique<Held>(held_vector(8)));
    ASSERT_TRUE(ws_heap.rover < top);
    expect_counted("holes taken one block after another");
    drop(first + 40);
    ws_reuse_freed_next(ws_ptr(ws_array_data(all.array())[first + 39]) + 8);
    kept.push_back(std::make_unique<Held>(held_vector(8)));
    expect_counted("a freed block taken where the rover is not");
    Word *grows = ws_ptr(ws_array_data(all.array())[first + 47]);
    ASSERT_TRUE(ws_grow_in_place(grows, ET_INT32, 1, 16));
    expect_counted("a block grown in place");
    kept.push_back(std::make_unique<Held>(ws_alloc_array(ET_DEC128, 1, 1)));
    expect_counted("an aligned block");
    ws_reserve_next(12);
    kept.push_back(std::make_unique<Held>(held_vector(8)));
    expect_counted("a reservation");
}

// A wrap after a census that grew the top is a census again, from that top, while fewer words
// have been freed below it than it found free: the holes there stay unused and the top grows
// (a dense heap all but full: no compaction); once more have been freed, the search takes them.
TEST_F(RealHeap, TheCensusJudgementHoldsUntilAsManyWordsAreFreedBelowItsTopAsItFound) {
    const Word COUNT = 40000;
    Held all(ws_alloc_array(ET_POINTER, 1, COUNT));
    for (Word i = 0; i < COUNT; i++) ws_array_data(all.array())[i] = ws_word(held_vector(8));
    auto item = [&](Word i) { return ws_ptr(ws_array_data(all.array())[i]); };
    auto drop = [&](Word i) { slot_release(ws_array_data(all.array()) + i); };
    for (Word i = 100; i <= 4000; i += 100) drop(i);  // 40 holes of 8 words
    fill_top();
    uint64_t compactions = ws_compactions;
    Word *end = ws_heap.end;
    Held wide(held_vector(24));  // 16 words: no hole holds them; the census grows the top
    ASSERT_EQ(ws_compactions, compactions);
    ASSERT_GT(ws_heap.end, end);
    const Word *top = nullptr;
    Word found = ws_census_free_below(&top);
    ASSERT_NE(top, nullptr);
    ASSERT_GE(found, 40 * 8);
    const Word *low = item(100 - 1) + 8;  // the lowest hole
    ASSERT_EQ(low[0], 8);

    std::vector<std::unique_ptr<Held>> kept;
    drop(5000), drop(5001);  // 16 words freed: fewer than found
    fill_top();
    end = ws_heap.end;
    kept.push_back(std::make_unique<Held>(held_vector(8)));
    EXPECT_GE(kept.back()->array(), end) << "the hole at the bottom stays unused";
    EXPECT_EQ(ws_compactions, compactions);
    found = ws_census_free_below(&top);

    for (Word i = 6000; i < 6000 + found / 8 + 1; i++) drop(i);  // more than the census found
    fill_top();
    end = ws_heap.end;
    kept.push_back(std::make_unique<Held>(held_vector(8)));
    EXPECT_EQ(kept.back()->array(), low) << "the search takes the lowest hole again";
    EXPECT_EQ(ws_heap.end, end);
    EXPECT_EQ(ws_compactions, compactions);
    ws_available();  // compacts: the census knows what it left below its top
    Word counted = ws_census_free_below(&top);
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(counted, free_words_below(top));
}

// Small blocks pass over a large free block below the top, but a reservation made in one
// serves the small blocks after it from there, as it promises.
TEST_F(RealHeap, ReservationInALargeFreeBlockServesSmallBlocks) {
    Held hole(held_vector(LARGE_ITEMS));
    Held after(held_vector(100));
    Word *hole_at = hole.array();
    slot_release(hole.slot());
    Word *p = held_vector(100);
    EXPECT_FALSE(p >= hole_at && p < after.array()) << "a small block keeps out of the hole";
    ws_heap.rover = hole_at;
    ws_reserve_next(WS_LARGE_BLOCK_WORDS + 1000);  // a large reservation, in the hole
    ASSERT_EQ(ws_heap.rover, hole_at);
    Word *end = ws_heap.end;
    for (int i = 0; i < 100; i++) {
        p = held_vector(100);
        EXPECT_TRUE(p >= hole_at && p < after.array()) << i;
    }
    EXPECT_EQ(ws_heap.end, end);
}

// A large array made and dropped leaves its pages committed across the compactions after it
// (the high-water mark), until four compactions in a row stay far below it; then the pages go
// back, and a reset heap gives everything back.
TEST_F(RealHeap, CompactionKeepsCommittedPagesUpToTheHighWaterMark) {
    HeapState *h = HeapTable[HEAP_WS];
    const Word n = 4 * 1024 * 1024;  // 16 MiB of int32
    Word *a = ws_alloc_array(ET_INT32, 1, n);
    a[3] = n;
    memset(ws_array_data(a), 0, (size_t)n * 4);  // its pages faulted in
    uint64_t high = h->committed;
    ASSERT_GT(high, (uint64_t)(16 * MiB));
    Word v = ws_word(a);
    ws_release(&v);
    ws_compact(0, -1);
    EXPECT_EQ(h->committed, high) << "the first compaction below the mark keeps the pages";
    EXPECT_LT((uint64_t)heap_bytes(), high / 2);
    for (int i = 0; i < 2; i++) ws_compact(0, -1);
    EXPECT_EQ(h->committed, high);
    // The same array again lands on pages still committed: writing it faults no page in.
    a = ws_alloc_array(ET_INT32, 1, n);
    a[3] = n;
    EXPECT_GE(h->committed, high);
    struct rusage before, after;
    getrusage(RUSAGE_SELF, &before);
    memset(ws_array_data(a), 1, (size_t)n * 4);
    getrusage(RUSAGE_SELF, &after);
    EXPECT_LT(after.ru_minflt - before.ru_minflt, 64) << "of 4096 pages";
    v = ws_word(a);
    ws_release(&v);
    // The first compaction still sees the array's top; four more well below the mark give
    // the pages back.
    for (int i = 0; i < 4; i++) ws_compact(0, -1);
    EXPECT_GE(h->committed, high);
    ws_compact(0, -1);
    EXPECT_LT(h->committed, high / 2);
    ws_alloc_array(ET_INT32, 1, n)[3] = n;  // garbage for the reset
    ws_reset_heap();
    EXPECT_EQ(h->committed, 64 * MiB / 64 + 8);
}

}  // namespace
