// The workspace heap: sizes, allocation, release, growth, trimming and copy-on-write.
#include <gtest/gtest.h>
#include <pthread.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "memory/regs.h"
#include "memory/util.h"
#include "testheap.h"

namespace {

struct Heap : ::testing::Test {
    void SetUp() override { testheap_init(); }
    void TearDown() override {
        EXPECT_TRUE(testheap_walk_ok());
        testheap_free();
    }
};

void expect_error(const AplErr &e, uint32_t number, const char *source, int line) {
    EXPECT_TRUE(e.raised);
    EXPECT_EQ(e.number, number);
    EXPECT_EQ(e.source, source);
    EXPECT_EQ(e.line, line);
}

TEST(ArrayWords, Sizes) {
    struct { int type, rank; Word count, words; } cases[] = {
        {ET_BOOL, 1, 65, 6},      // two data words
        {ET_BOOL, 1, 64, 5},
        {ET_BOOL, 0, 1, 4},
        {ET_DEC128, 0, 1, 5},     // two words per item
        {ET_POINTER, 1, 0, 5},    // header, shape, prototype
        {ET_INT32, 1, 0, 4},      // empty simple vector
        {ET_CHAR8, 2, 9, 7},
        {ET_INT32, 1, 3, 6},
        {ET_COMPLEX, 1, 2, 8},
    };
    for (auto &c : cases)
        EXPECT_EQ(ws_array_words(c.type, c.rank, c.count), c.words)
            << "type " << c.type << " rank " << c.rank << " count " << c.count;
}

TEST(ArrayWords, Overflow) {
    expect_error(apl_catch([] { ws_array_words(ET_DEC128, 1, INT64_MAX / 2 + 1); }), EN_LIMIT, "memory3", 158);
    expect_error(apl_catch([] { ws_array_words(ET_DEC128, 1, -1); }), EN_LIMIT, "memory3", 158);
    expect_error(apl_catch([] { ws_array_words(ET_DOUBLE, 1, INT64_MAX - 2); }), EN_LIMIT, "memory3", 166);
    expect_error(apl_catch([] { ws_array_words(ET_INT8, 1, INT64_MIN); }), EN_LIMIT, "memory3", 166);
}

TEST_F(Heap, AllocWordsLimits) {
    expect_error(apl_catch([] { ws_alloc_words(2); }), EN_LIMIT, "memory1", 1351);
    Word *p = ws_alloc_words(3);
    EXPECT_EQ(p[0], -3);
    EXPECT_EQ(p[2], 0);
}

TEST_F(Heap, NewArrays) {
    struct { int type, rank; Word count, type_word; } cases[] = {
        {ET_INT32, 1, 5, 0x41F},
        {ET_POINTER, 1, 4, 0x617},
        {ET_DOUBLE, 2, 6, 0x52F},
        {ET_DEC128, 0, 1, 0xC0F},
    };
    for (auto &c : cases) {
        ws_alloc_words(3 + (c.type & 1));  // vary the alignment of what follows
        Word *p = ws_alloc_array(c.type, c.rank, c.count);
        Word n = ws_array_words(c.type, c.rank, c.count);
        EXPECT_EQ(p[0], -n);
        EXPECT_EQ(p[1], 1);
        EXPECT_EQ(p[2], c.type_word);
        if (c.rank) {
            EXPECT_EQ(p[3], c.count);
        }
        EXPECT_EQ(p[n - 1], 0);
        if (c.type == ET_POINTER) {
            for (Word i = 0; i < c.count; i++) EXPECT_EQ(ws_array_data(p)[i], 0);
        }
        if (c.type == ET_DEC128) {
            EXPECT_EQ(reinterpret_cast<uintptr_t>(ws_array_data(p)) % 16, 0u);
        }
    }
    Word *m = pk_alloc_matrix(ET_INT8, 3, 7);
    EXPECT_EQ(m[3], 3);
    EXPECT_EQ(m[4], 7);
    EXPECT_EQ(m[0], -ws_array_words(ET_INT8, 2, 21));
    expect_error(apl_catch([] { pk_alloc_matrix(ET_INT8, INT64_MAX / 2, 3); }), EN_LIMIT, "pockutil", 330);
}

TEST_F(Heap, DecimalAlignmentLeavesTilingIntact) {
    for (int i = 0; i < 20; i++) {
        ws_alloc_words(3 + i % 2);
        Word *p = ws_alloc_array(ET_DEC128, i % 3, 2);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(ws_array_data(p)) % 16, 0u);
        ASSERT_TRUE(testheap_walk_ok());
    }
}

TEST_F(Heap, WsFullWhenNothingFits) {
    expect_error(apl_catch([] { ws_alloc_array(ET_DOUBLE, 1, 1 << 20); }), EN_WS_FULL, "memory2", 478);
}

TEST_F(Heap, ReleaseSimpleArray) {
    Word *a = ws_alloc_array(ET_INT32, 1, 10);
    Word *b = ws_alloc_array(ET_INT32, 1, 10);
    Word *c = ws_alloc_array(ET_INT32, 1, 10);
    ws_heap.lowest_free = ws_heap.rover;  // nothing free below the three blocks
    Word nb = -b[0];
    Word slot = ws_word(b);
    b[1] = 2;
    ws_release(&slot);
    EXPECT_EQ(slot, 0);
    EXPECT_EQ(b[1], 1);
    EXPECT_EQ(b[0], -nb);

    slot = ws_word(b);
    Word data0 = b[4];
    ws_release(&slot);
    EXPECT_EQ(b[0], nb);            // free now, nothing else touched
    EXPECT_EQ(b[4], data0);
    EXPECT_EQ(ws_heap.lowest_free, b);

    slot = ws_word(a);
    ws_release(&slot);
    EXPECT_EQ(ws_heap.lowest_free, a);

    // A scan from the start merges a and b into one free block and takes the request there.
    ws_heap.rover = ws_heap.start;
    Word na = a[0];
    Word *d = ws_alloc_words(na + nb);
    EXPECT_EQ(d, a);
    EXPECT_EQ(d[0], -(na + nb));
    EXPECT_EQ(d + na + nb, c);
}

TEST_F(Heap, RandomRunKeepsTiling) {
    std::mt19937_64 rng(20261213);
    std::vector<Word> live;
    auto pick = [&] { return (size_t)(rng() % live.size()); };
    for (int step = 0; step < 20000; step++) {
        int op = (int)(rng() % 8);
        if (live.empty() || op < 3) {
            int type = (int)(rng() % ET_COUNT);
            if (type == ET_POINTER || type == ET_RATIONAL) type = ET_INT16;
            Word *p = ws_alloc_array(type, 1, (Word)(rng() % 200));
            live.push_back(ws_word(p));
        } else if (op < 5) {
            size_t i = pick();
            ws_release(&live[i]);
            live.erase(live.begin() + (long)i);
        } else if (op == 5) {
            size_t i = pick();
            ws_resize_block(&live[i], (Word)(rng() % 20));
        } else if (op == 6) {
            size_t i = pick();
            Word *p = ws_ptr(live[i]);
            if (ws_kind(p) == BK_SIMPLE && p[3] > 0) {
                p[3] = p[3] / 2;
                ws_trim_array(p);
            }
        } else {
            size_t i = pick();
            Word *p = ws_ptr(live[i]);
            ws_grow_in_place(p, ws_elem_type(p), 1, p[3] + (Word)(rng() % 30));
        }
        ASSERT_TRUE(testheap_walk_ok()) << "step " << step;
        if (live.size() > 400) {
            for (Word &v : live) ws_release(&v);
            live.clear();
        }
    }
    for (Word &v : live) ws_release(&v);
}

// Builds a nested scalar chain of the given depth in slot; the innermost item is a simple scalar.
void build_chain(Word *slot, int depth) {
    *slot = ws_word(ws_alloc_array(ET_INT32, 0, 1));
    for (int i = 0; i < depth; i++) {
        Word *outer = ws_alloc_array(ET_POINTER, 0, 1);
        ws_array_data(outer)[0] = *slot;
        *slot = ws_word(outer);
    }
}

void *release_on_thread(void *arg) {
    ws_release(static_cast<Word *>(arg));
    return nullptr;
}

TEST(DeepRelease, NestedDepth100000OnSmallStack) {
    testheap_init(16 << 20);
    Word top = 0;
    build_chain(&top, 100000);
    Word free_before = testheap_free_words();

    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 256 * 1024);
    pthread_t t;
    ASSERT_EQ(pthread_create(&t, &attr, release_on_thread, &top), 0);
    pthread_join(t, nullptr);
    pthread_attr_destroy(&attr);

    EXPECT_EQ(top, 0);
    EXPECT_EQ(testheap_free_words(), free_before + 100000 * 4 + 4);
    EXPECT_TRUE(testheap_walk_ok());
    testheap_free();
}

TEST_F(Heap, ReleaseSharedChildKeepsIt) {
    Word child = ws_word(ws_alloc_array(ET_INT32, 1, 3));
    Word outer = ws_word(ws_alloc_array(ET_POINTER, 1, 2));
    ws_array_data(ws_ptr(outer))[0] = child;
    ws_array_data(ws_ptr(outer))[1] = child;
    ws_ptr(child)[1] = 3;  // two items and our own
    ws_release(&outer);
    EXPECT_EQ(ws_ptr(child)[1], 1);
    EXPECT_LT(ws_ptr(child)[0], 0);
    ws_release(&child);
}

TEST_F(Heap, ResizeSharedCopies) {
    Word a = ws_word(ws_alloc_array(ET_INT32, 1, 4));
    int32_t *d = reinterpret_cast<int32_t *>(ws_array_data(ws_ptr(a)));
    for (int i = 0; i < 4; i++) d[i] = 10 + i;
    ws_alloc_words(3);  // no room after a
    Word other = a;
    ws_ptr(a)[1] = 2;
    Word *old = ws_ptr(a);
    Word *first_new = ws_resize_block(&a, 3);
    EXPECT_NE(ws_ptr(a), old);
    EXPECT_EQ(old[1], 1);
    EXPECT_EQ(old[0], -ws_array_words(ET_INT32, 1, 4));
    EXPECT_EQ(ws_ptr(a)[1], 1);
    EXPECT_EQ(ws_ptr(a)[0], old[0] - 3);
    EXPECT_EQ(memcmp(ws_ptr(a) + 2, old + 2, (size_t)(-old[0] - 2) * 8), 0);
    for (int i = 0; i < 3; i++) EXPECT_EQ(first_new[i], 0);
    ws_release(&other);
    ws_release(&a);
}

TEST_F(Heap, ResizeGrowsInPlace) {
    Word a = ws_word(ws_alloc_array(ET_INT32, 1, 4));
    Word *p = ws_ptr(a);
    Word n = -p[0];
    memset(p + n + 1, 0x55, 40);  // stale data in the free space
    Word *first_new = ws_resize_block(&a, 5);
    EXPECT_EQ(ws_ptr(a), p);
    EXPECT_EQ(first_new, p + n);
    EXPECT_EQ(p[0], -(n + 5));
    for (int i = 0; i < 5; i++) EXPECT_EQ(first_new[i], 0);
    EXPECT_EQ(ws_heap.rover, p + n + 5);
    expect_error(apl_catch([&] { ws_resize_block(&a, -1); }), EN_LIMIT, "memory1", 1784);
    ws_release(&a);
}

TEST_F(Heap, ResizeMovesRegisterAccessor) {
    Word *p = ws_alloc_array(ET_INT32, 1, 4);
    ws_alloc_words(3);
    RegSlot &r = reg_ctx.regs[REG_RARG];
    r.value = ws_word(p);
    p[1] = 2;  // someone else holds it too
    Accessor acc{};
    acc.data = reinterpret_cast<uint8_t *>(ws_array_data(p));
    acc.cursor = acc.data + 8;
    r.acc = &acc;
    ws_resize_block(&r.value, 2);
    Word *q = ws_ptr(r.value);
    EXPECT_NE(q, p);
    EXPECT_EQ(r.acc, &acc);
    EXPECT_EQ(acc.data, reinterpret_cast<uint8_t *>(ws_array_data(q)));
    EXPECT_EQ(acc.cursor, acc.data + 8);
    r.acc = nullptr;
    Word other = ws_word(p);
    ws_release(&other);
    ws_release(&r.value);
}

TEST_F(Heap, ExtendVector) {
    Word v = ws_word(ws_alloc_array(ET_BOOL, 1, 60));
    pk_extend_vector(&v, 3);  // still one data word
    EXPECT_EQ(ws_ptr(v)[3], 63);
    EXPECT_EQ(ws_ptr(v)[0], -5);
    pk_extend_vector(&v, 10);
    EXPECT_EQ(ws_ptr(v)[3], 73);
    EXPECT_EQ(ws_ptr(v)[0], -6);
    ws_release(&v);
}

TEST_F(Heap, GrowInPlace) {
    Word *a = ws_alloc_array(ET_POINTER, 1, 2);
    Word *b = ws_alloc_array(ET_INT32, 1, 8);
    Word *c = ws_alloc_array(ET_INT32, 1, 1);
    Word nb = -b[0];
    Word sb = ws_word(b);
    ws_release(&sb);
    // Exactly the freed block: the array in a may take it all.
    Word n = -a[0];
    Word count = 2 + nb;
    memset(b + 1, 0x77, (size_t)(nb - 1) * 8);  // stale data behind the size word
    ASSERT_EQ(ws_array_words(ET_POINTER, 1, count), n + nb);
    EXPECT_EQ(ws_grow_in_place(a, ET_POINTER, 1, count), 1);
    EXPECT_EQ(a[0], -(n + nb));
    EXPECT_EQ(a + n + nb, c);
    for (Word i = 0; i < nb; i++) EXPECT_EQ(a[n + i], 0);  // pointer data zeroed
    // No free block after it now, and a shared block never grows.
    EXPECT_EQ(ws_grow_in_place(a, ET_POINTER, 1, count + 1), 0);
    EXPECT_EQ(ws_grow_in_place(a, ET_POINTER, 1, 1), 1);  // already big enough
    c[1] = 2;
    EXPECT_EQ(ws_grow_in_place(c, ET_INT32, 1, 100), 0);
    c[1] = 1;
    Word sa = ws_word(a), sc = ws_word(c);
    ws_release(&sa);
    ws_release(&sc);
}

TEST_F(Heap, TrimFreesTail) {
    Word *a = ws_alloc_array(ET_INT64, 1, 10);
    Word *b = ws_alloc_array(ET_INT64, 1, 1);
    a[3] = 4;
    ws_trim_array(a);
    EXPECT_EQ(a[0], -ws_array_words(ET_INT64, 1, 4));
    Word *tail = a + 8;
    EXPECT_EQ(tail[0], 6);
    EXPECT_EQ(tail + 6, b);
    ws_trim_array(a);  // already exact: nothing changes
    EXPECT_EQ(a[0], -8);
    Word sa = ws_word(a), sb = ws_word(b);
    ws_release(&sa);
    ws_release(&sb);
}

TEST_F(Heap, Unshare) {
    Word a = ws_word(ws_alloc_array(ET_INT32, 1, 3));
    Word *p = ws_ptr(a);
    ws_unshare(&a);  // count 1: nothing
    EXPECT_EQ(ws_ptr(a), p);

    Word child = ws_word(ws_alloc_array(ET_INT8, 1, 2));
    Word n = ws_word(ws_alloc_array(ET_POINTER, 1, 2));
    ws_array_data(ws_ptr(n))[0] = child;
    ws_array_data(ws_ptr(n))[1] = 7;  // a small code is no child
    Word other = n;
    ws_ptr(n)[1] = 2;
    ws_unshare(&n);
    EXPECT_NE(n, other);
    EXPECT_EQ(ws_ptr(n)[1], 1);
    EXPECT_EQ(ws_ptr(other)[1], 1);
    EXPECT_EQ(ws_ptr(child)[1], 2);
    EXPECT_EQ(ws_array_data(ws_ptr(n))[0], child);
    EXPECT_EQ(ws_array_data(ws_ptr(n))[1], 7);
    ws_release(&other);
    EXPECT_EQ(ws_ptr(child)[1], 1);
    ws_release(&n);

    // A mapped array at count 1 is copied into the heap without the flag.
    ws_ptr(a)[2] |= TF_MAPPED;
    int32_t *d = reinterpret_cast<int32_t *>(ws_array_data(ws_ptr(a)));
    d[0] = 42;
    Word *mapped = ws_ptr(a);
    ws_unshare(&a);
    EXPECT_NE(ws_ptr(a), mapped);
    EXPECT_EQ(ws_ptr(a)[2] & TF_MAPPED, 0);
    EXPECT_EQ(reinterpret_cast<int32_t *>(ws_array_data(ws_ptr(a)))[0], 42);
    EXPECT_GT(mapped[0], 0);  // the old block is free
    ws_release(&a);
}

TEST_F(Heap, UnshareKeepsDecimalAlignment) {
    Word a = ws_word(ws_alloc_array(ET_DEC128, 1, 2));
    ws_ptr(a)[1] = 2;
    Word other = a;
    ws_alloc_words(3);
    ws_unshare(&a);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(ws_array_data(ws_ptr(a))) % 16, 0u);
    ws_release(&other);
    ws_release(&a);
}

TEST_F(Heap, InterruptAtAllocation) {
    intr_pending = 1;
    intr_check = 1;
    expect_error(apl_catch([] { ws_alloc_words(5); }), EN_INTERRUPT, "memory1", 1376);
    EXPECT_EQ(intr_check, 0);
    EXPECT_EQ(intr_pending, 1);
    EXPECT_FALSE(apl_catch([] { ws_alloc_words(5); }).raised);  // the check flag is off now
    intr_pending = 0;
}

TEST_F(Heap, GarbageReclaimedUnlessRegisterHolds) {
    Word *a = ws_alloc_array(ET_INT32, 1, 4);
    Word *b = ws_alloc_array(ET_INT32, 1, 4);
    Word *c = ws_alloc_array(ET_INT32, 1, 4);
    a[1] = b[1] = 0;
    reg_ctx.regs[REG_RSLT].value = ws_word(b);
    ws_heap.rover = ws_heap.start;
    ws_alloc_words(1000);
    EXPECT_GT(a[0], 0);  // reclaimed
    EXPECT_LT(b[0], 0);  // held by a register
    EXPECT_LT(c[0], 0);
    reg_ctx.regs[REG_RSLT].value = 0;
    Word sc = ws_word(c);
    ws_release(&sc);
}

TEST_F(Heap, GarbageSparedByScratchAndRootSlot30) {
    Word *a = ws_alloc_array(ET_INT32, 1, 4);
    Word *b = ws_alloc_array(ET_INT32, 1, 4);
    a[1] = b[1] = 0;
    reg_ctx.scratch = ws_word(a);
    reg_ctx.root_table[30] = ws_word(b);
    ws_heap.rover = ws_heap.start;
    ws_alloc_words(1000);
    EXPECT_LT(a[0], 0);
    EXPECT_LT(b[0], 0);
    reg_ctx.scratch = reg_ctx.root_table[30] = 0;
}

TEST_F(Heap, FreeBlockOutsideEveryHeapIsSystemError74) {
    static Word stray[4] = {-4, 1, 0x40F, 0};
    EXPECT_EXIT(ws_free_block(stray), ::testing::ExitedWithCode(3), "Syserror: 74");
}

TEST(ProcessMemory, FailureRaisesLimitError) {
    AplErr e = apl_catch([] { pm_alloc(SIZE_MAX, "qfile1", 77); });
    expect_error(e, EN_LIMIT, "qfile1", 77);
    EXPECT_EQ(e.detail, 3);
    EXPECT_EQ(e.os, ((uint64_t)ENOMEM << 32) | 1);

    void *block = pm_alloc(64, "x", 1);
    e = apl_catch([&] { pm_realloc(block, SIZE_MAX, "qfile2", 9); });
    expect_error(e, EN_LIMIT, "qfile2", 9);
    EXPECT_EQ(e.detail, 3);

    EXPECT_EQ(pm_alloc_zeroed(SIZE_MAX), nullptr);
}

}  // namespace

namespace {

// An error out of a release routine abandons the cascade; later releases still free.
TEST_F(Heap, ErrorInsideReleaseCascadeLeavesReleaseWorking) {
    GuardCloseFn saved = ResGuardCloseTable[0];
    ResGuardCloseTable[0] = [](Word, Word, Word *, Word *) { err_raise(EN_DOMAIN, 0, 0, "test", 1); };
    Word outer = ws_word(ws_alloc_array(ET_POINTER, 1, 2));
    Word *guard = res_guard_new(0);
    guard[1]--;  // only the array and the partner hold it now
    ws_array_data(ws_ptr(outer))[0] = ws_word(guard);
    guard[1]++;
    Word *item = ws_alloc_array(ET_INT32, 0, 1);
    ws_array_data(ws_ptr(outer))[1] = ws_word(item);
    // The guard's holder count: the array's reference and the partner's.
    ASSERT_EQ(guard[1], 2);
    Word *o = ws_ptr(outer);
    EXPECT_EQ(apl_catch([&] { ws_release(&outer); }).number, (uint32_t)EN_DOMAIN);
    ResGuardCloseTable[0] = saved;
    EXPECT_FALSE(ws_release_running());

    Word again = ws_word(ws_alloc_array(ET_POINTER, 1, 1));
    Word *inner = ws_alloc_array(ET_INT32, 1, 2);
    ws_array_data(ws_ptr(again))[0] = ws_word(inner);
    Word *a = ws_ptr(again);
    ws_release(&again);
    EXPECT_GT(a[0], 0);
    EXPECT_GT(inner[0], 0);

    // What the abandoned cascade left is garbage the allocator's scan reclaims.
    ws_heap.rover = ws_heap.start;
    ws_alloc_words(1000);
    EXPECT_GT(o[0], 0);
    EXPECT_GT(item[0], 0);
}

}  // namespace

namespace {

// A value frame holding: a simple array others hold too, one only it holds, a nested array
// whose item only it holds, another frame others hold, and a small code.
struct FrameTree {
    Word frame, shared, other;
};

FrameTree frame_tree() {
    FrameTree t;
    Word *f = frame_new(FRAME_VALUE, 6, 6);
    t.frame = ws_word(f);
    Word *shared = ws_alloc_array(ET_INT32, 1, 5);
    shared[1] = 2;
    t.shared = ws_word(shared);
    Word *own = ws_alloc_array(ET_DOUBLE, 0, 1);
    Word *nested = ws_alloc_array(ET_POINTER, 1, 1);
    ws_array_data(nested)[0] = ws_word(ws_alloc_array(ET_INT8, 1, 40));
    Word *other = frame_new(FRAME_VALUE, 1, 1);
    other[1] = 2;
    t.other = ws_word(other);
    f = ws_ptr(t.frame);
    f[5] = t.shared;
    f[6] = ws_word(own);
    f[7] = ws_word(nested);
    f[8] = t.other;
    f[9] = 7;  // a small code, not a block
    return t;
}

// ws_release_record frees a frame it holds the last reference of as the cascade does: the
// same blocks freed, the same counts left; with another holder only the count drops.
TEST_F(Heap, ReleaseRecordAsTheCascade) {
    Word free0 = testheap_free_words();
    FrameTree a = frame_tree();
    Word used = free0 - testheap_free_words();
    ws_release_record(&a.frame);
    EXPECT_EQ(a.frame, 0);
    EXPECT_FALSE(ws_release_running());
    EXPECT_EQ(ws_ptr(a.shared)[1], 1);
    EXPECT_EQ(ws_ptr(a.other)[1], 1);
    Word freed = testheap_free_words() - (free0 - used);

    FrameTree b = frame_tree();
    Word before = testheap_free_words();
    ws_release(&b.frame);
    EXPECT_EQ(testheap_free_words() - before, freed);
    EXPECT_EQ(ws_ptr(b.shared)[1], 1);
    EXPECT_EQ(ws_ptr(b.other)[1], 1);

    FrameTree c = frame_tree();
    ws_ptr(c.frame)[1] = 2;
    Word held = c.frame;
    before = testheap_free_words();
    ws_release_record(&c.frame);
    EXPECT_EQ(c.frame, 0);
    EXPECT_EQ(ws_ptr(held)[1], 1);
    EXPECT_EQ(testheap_free_words(), before);
    ws_release_record(&held);
    for (Word v : {a.shared, a.other, b.shared, b.other, c.shared, c.other}) ws_release(&v);
}

}  // namespace
