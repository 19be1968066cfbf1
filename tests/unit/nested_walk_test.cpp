// The pointer-reversal walk of nested arrays and depth: every borrowed word restored, shared
// sub-arrays visited once per phase, the side table for counts beyond 32 bits, nesting far
// deeper than a small machine stack, and the guarded depth that lets no error escape.
#include <gtest/gtest.h>

#include <pthread.h>

#include <vector>

#include "core/nested/nested_walk.h"
#include "memory/regs.h"
#include "memory/util.h"
#include "testheap.h"

namespace {

struct NestedWalk : ::testing::Test {
    void SetUp() override { testheap_init(1 << 20); }
    void TearDown() override {
        reg_ctx.regs[REG_RARG] = RegSlot{0, 0, nullptr};
        testheap_free();
    }
};

// A nested array of the items, each counted once more for the new array.
Word *nest(std::initializer_list<Word *> items, std::initializer_list<Word> shape) {
    std::vector<TestItem> ti;
    for (Word *p : items) {
        p[1]++;
        ti.push_back(ti_ptr(ws_word(p)));
    }
    Word *a = testheap_array(ET_POINTER, shape, {});
    Word *d = ws_array_data(a);
    for (size_t i = 0; i < ti.size(); i++) d[i] = ws_word(items.begin()[i]);
    return a;
}

Word *int32_vec(std::vector<int64_t> v) { return testheap_int_array(ET_INT32, v); }
Word *int32_scalar(int64_t v) { return testheap_int_array(ET_INT32, {v}, {-1}); }

// Every word of every block, to compare before and after a walk.
std::vector<Word> heap_words() { return std::vector<Word>(ws_heap.start, ws_heap.end); }

int64_t depth_of(Word *v) {
    reg_ctx.regs[REG_RARG] = RegSlot{ws_word(v), 0, nullptr};
    int64_t d = nested_depth();
    reg_ctx.regs[REG_RARG] = RegSlot{0, 0, nullptr};
    return d;
}

void count_visit(Word *p, void *ctx) { static_cast<std::vector<Word> *>(ctx)->push_back(ws_word(p)); }

TEST_F(NestedWalk, SharedArrayVisitedOncePerPhaseAndWordsRestored) {
    Word *a = nest({int32_vec({1, 2}), int32_scalar(3)}, {2});
    Word *b = nest({a, int32_vec({4}), a}, {3});
    Word *root = nest({b, a}, {1, 2});
    std::vector<Word> before = heap_words();
    for (int phase = 0; phase < 2; phase++) {
        std::vector<Word> seen;
        nested_mark_walk(root, count_visit, &seen, phase);
        ASSERT_EQ(seen.size(), 3u) << phase;
        EXPECT_EQ(seen[0], ws_word(a)) << "post-order, last item first";
        EXPECT_EQ(seen[1], ws_word(b));
        EXPECT_EQ(seen[2], ws_word(root));
    }
    EXPECT_EQ(heap_words(), before);
    EXPECT_EQ(depth_of(root), -4);
    EXPECT_EQ(heap_words(), before);
}

std::vector<Word> block_words(const Word *p) { return std::vector<Word>(p, p + ws_block_words(p)); }

// Counts of 2^32 and more keep their depth in the side table; every count comes back whole.
TEST_F(NestedWalk, LargeCountsTakeTheSideTable) {
    Word *inner = nest({int32_vec({1, 2}), int32_vec({3})}, {2});
    Word *mid = nest({inner, inner}, {2});
    Word *single = nest({inner}, {});
    Word *root = nest({mid, single, int32_vec({5})}, {3});
    Word *const blocks[] = {inner, mid, single, root};
    for (Word *big : blocks) {
        Word saved = big[1];
        big[1] = saved + ((Word)1 << 32);
        std::vector<std::vector<Word>> before;
        for (Word *p : blocks) before.push_back(block_words(p));
        EXPECT_EQ(depth_of(root), -4);
        for (size_t i = 0; i < 4; i++) EXPECT_EQ(block_words(blocks[i]), before[i]) << i;
        big[1] = saved;
    }
}

// dfs_walk's routine: collects the first int32 item of every simple value; stops at stop.
struct DfsSeen {
    std::vector<int32_t> items;
    int32_t stop = -1;
};

uint64_t dfs_collect(Word item, void *user) {
    DfsSeen *s = static_cast<DfsSeen *>(user);
    int32_t v = reinterpret_cast<int32_t *>(ws_array_data(ws_ptr(item)))[0];
    s->items.push_back(v);
    return v == s->stop ? 0x100 | 1 : 0x100;  // only the low byte stops
}

TEST_F(NestedWalk, DfsVisitsInOrderAndRestores) {
    Word *shared = nest({int32_scalar(2), int32_scalar(3)}, {2});
    Word *root = nest({int32_scalar(1), shared, nest({nest({int32_scalar(4)}, {})}, {1, 1}), shared, int32_scalar(5)}, {5});
    std::vector<Word> before = heap_words();
    DfsSeen s;
    EXPECT_EQ(dfs_walk(root, dfs_collect, &s, 1), root);
    EXPECT_EQ(s.items, (std::vector<int32_t>{1, 2, 3, 4, 2, 3, 5}));
    EXPECT_EQ(heap_words(), before);
    for (int32_t stop : {1, 3, 4, 5}) {
        DfsSeen t;
        t.stop = stop;
        dfs_walk(root, dfs_collect, &t, 1);
        EXPECT_EQ(t.items.back(), stop);
        EXPECT_EQ(heap_words(), before) << stop;
    }
    // An empty nested vector: its prototype is an item only when asked for.
    Word *empty = nest({int32_scalar(9)}, {0});
    before = heap_words();
    DfsSeen none, proto;
    dfs_walk(empty, dfs_collect, &none, 0);
    dfs_walk(empty, dfs_collect, &proto, 1);
    EXPECT_TRUE(none.items.empty());
    EXPECT_EQ(proto.items, (std::vector<int32_t>{9}));
    EXPECT_EQ(heap_words(), before);
}

// A pending interrupt stops the walk; INTERRUPT comes after every word is back.
TEST_F(NestedWalk, DfsInterruptAfterRestoring) {
    Word *root = nest({nest({int32_scalar(1), nest({int32_scalar(2), int32_scalar(3)}, {2})}, {2}), int32_scalar(4)}, {2});
    std::vector<Word> before = heap_words();
    intr_pending = 1;
    intr_check = 1;
    DfsSeen s;
    AplErr e = apl_catch([&] { dfs_walk(root, dfs_collect, &s, 1); });
    intr_pending = 0;
    intr_check = 0;
    EXPECT_EQ(e.number, (uint32_t)EN_INTERRUPT);
    EXPECT_EQ(e.source, "dfs");
    EXPECT_EQ(e.line, 256);
    EXPECT_TRUE(s.items.empty());
    EXPECT_EQ(heap_words(), before);
}

struct DeepRun {
    Word *root;
    int64_t depth;
    size_t items;
};

void *deep_depth(void *arg) {
    DeepRun *run = static_cast<DeepRun *>(arg);
    run->depth = depth_of(run->root);
    DfsSeen s;
    dfs_walk(run->root, dfs_collect, &s, 1);
    run->items = s.items.size();
    return nullptr;
}

// A million levels, alternately one-item and two-item arrays, on a 64 KB stack.
TEST_F(NestedWalk, MillionLevelsOnASmallStack) {
    const int64_t levels = 1000000;
    testheap_free();
    testheap_init(64 << 20);
    Word *three = int32_scalar(3);
    Word *v = int32_vec({1, 2});
    for (int64_t i = 0; i < levels; i++) {
        Word *next = i % 2 ? nest({v}, {}) : nest({v, three}, {2});
        v[1]--;  // the new array holds the only reference
        v = next;
    }
    DeepRun run{v, 0, 0};
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 64 * 1024);
    pthread_t t;
    ASSERT_EQ(pthread_create(&t, &attr, deep_depth, &run), 0);
    pthread_join(t, nullptr);
    pthread_attr_destroy(&attr);
    EXPECT_EQ(run.depth, -(levels + 1));
    EXPECT_EQ(run.items, (size_t)(levels / 2 + 1));
    Word *p = v;
    for (int64_t i = 0; i < 10; i++) {
        EXPECT_EQ(p[1], 1) << i;
        EXPECT_EQ(p[2] & 0xC000, 0) << i;
        p = ws_ptr(ws_array_data(p)[0]);
    }
}

// WS FULL from the side table: the guard answers 0, the value is as it was.
TEST_F(NestedWalk, GuardedDepthLetsNoErrorEscape) {
    Word *root = nest({nest({int32_vec({1})}, {}), nest({int32_vec({2}), int32_vec({3})}, {2})}, {2});
    int64_t d = 0;
    ASSERT_EQ(depth_guarded(ws_word(root), &d), 1);
    EXPECT_EQ(d, 3);
    EXPECT_EQ(root[1], 1);
    // Fill the heap, then ask for a side table.
    for (Word n = 4096; n >= 3; n /= 2) {
        for (;;) {
            Word *p = nullptr;
            AplErr e = apl_catch([&] { p = ws_alloc_words(n); });
            if (e.raised) break;
            p[1] = 1;
            p[2] = BK_RAW;
        }
    }
    root[1] += (Word)1 << 32;
    std::vector<Word> before = heap_words();
    reg_ctx.regs[REG_RARG] = RegSlot{ws_word(root), 0, nullptr};
    AplErr e = apl_catch([] { nested_depth(); });
    reg_ctx.regs[REG_RARG] = RegSlot{0, 0, nullptr};
    EXPECT_TRUE(e.raised);
    EXPECT_EQ(e.number, (uint32_t)EN_WS_FULL);
    EXPECT_EQ(heap_words(), before);
    d = -99;
    err_main_started = 1;  // the guard catches what the main loop would otherwise get
    EXPECT_EQ(depth_guarded(ws_word(root), &d), 0);
    err_main_started = 0;
    EXPECT_EQ(d, -99);
    EXPECT_EQ(heap_words(), before);
    EXPECT_EQ(reg_ctx.regs[REG_RARG].value, 0);
}

}  // namespace
