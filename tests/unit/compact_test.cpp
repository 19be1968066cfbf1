// Compaction: what moves and what stays, alignment of decimal data, roots and interior
// pointers across a move, the pre-compaction tidy, the walks, a seeded property test against a
// model of every root's value, and the workspace check.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "memory/memarea.h"
#include "memory/pockutil.h"
#include "memory/util.h"
#include "testheap.h"

namespace {

struct Compact : ::testing::Test {
    void SetUp() override { testheap_real_init(64 * MiB); }
    void TearDown() override {
        for (RegSlot &r : reg_ctx.regs) {
            r.acc = nullptr;
            slot_release(&r.value);
        }
        EXPECT_TRUE(testheap_walk_ok());
        testheap_real_free();
    }
};

std::vector<Word *> used_block_list() {
    std::vector<Word *> out;
    for (Word *p = ws_heap.start; p < ws_heap.end; p += ws_block_words(p))
        if (p[0] < 0) out.push_back(p);
    return out;
}

std::vector<Word *> free_block_list() {
    std::vector<Word *> out;
    for (Word *p = ws_heap.start; p < ws_heap.end; p += ws_block_words(p))
        if (p[0] > 0) out.push_back(p);
    return out;
}

// After a compaction the only free blocks are alignment pads and the block at the top.
bool only_pads_and_top_free() {
    for (Word *p : free_block_list()) {
        Word *next = p + p[0];
        if (next == ws_heap.end) continue;
        if (next[0] >= 0 || p[0] != ws_block_pad(next, p)) return false;
    }
    return true;
}

// A raw block of n words (kind 14), count 1, held by nothing: freed by hand to make a hole.
Word *raw_block(Word n) {
    Word *p = ws_alloc_words(n);
    p[1] = 1;
    p[2] = BK_RAW;
    return p;
}

Word *int32_vector(std::initializer_list<int> values) {
    std::vector<TestItem> items;
    for (int v : values) items.push_back(ti_int(ET_INT32, v));
    Word *p = ws_alloc_array(ET_INT32, 1, (Word)items.size());
    uint8_t *d = reinterpret_cast<uint8_t *>(ws_array_data(p));
    for (size_t i = 0; i < items.size(); i++) memcpy(d + 4 * i, items[i].b, 4);
    return p;
}

// The workspace check in a child process, so that a fault shows as a failed expectation.
void expect_check_passes() {
    EXPECT_EXIT(
        {
            ws_check(2);
            _exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(Compact, HeapWithoutHolesMovesNothing) {
    Held a(int32_vector({1, 2, 3}));
    Held b(ws_alloc_array(ET_POINTER, 1, 2));
    Held c(ws_alloc_array(ET_DOUBLE, 1, 6));
    std::vector<Word *> before = used_block_list();
    std::vector<Word> words;
    for (Word *p : before) words.insert(words.end(), p, p + 3);
    Word *top = free_block_list().back();
    ws_compact(0, -1);
    EXPECT_EQ(used_block_list(), before);
    std::vector<Word> after;
    for (Word *p : before) after.insert(after.end(), p, p + 3);
    EXPECT_EQ(after, words);
    EXPECT_EQ(free_block_list(), std::vector<Word *>{top});
}

// Once compacted, a heap of aligned and plain arrays compacts again without a move: the pads
// in front of decimal arrays are not holes.
TEST_F(Compact, PadsAreNotHoles) {
    std::vector<Held *> held;
    for (int i = 0; i < 12; i++) {
        int type = i % 3 == 0 ? ET_DEC128 : i % 3 == 1 ? ET_INT8 : ET_POINTER;
        int rank = i % 2;
        held.push_back(new Held(ws_alloc_array(type, rank, rank ? 1 + i % 4 : 1)));
        if (i % 4 == 1) ws_free_block(raw_block(3 + i % 2));  // holes
    }
    ws_compact(0, -1);
    EXPECT_TRUE(only_pads_and_top_free());
    std::vector<Word *> before = used_block_list();
    ws_compact(0, -1);
    EXPECT_EQ(used_block_list(), before);
    for (size_t i = held.size(); i-- > 0;) delete held[i];  // local roots unlink newest first
}

TEST_F(Compact, MovedDecimalDataIsAligned) {
    for (Word hole : {3, 4, 5, 6}) {
        SCOPED_TRACE("hole " + std::to_string(hole));
        Word *h = raw_block(hole);
        Word *d = ws_alloc_array(ET_DEC128, 1, 3);
        for (int i = 0; i < 6; i++) ws_array_data(d)[i] = 0x1111 * (i + 1);
        Held dec(d);
        Held after(int32_vector({7, 8}));
        ws_free_block(h);
        ws_compact(0, -1);
        Word *moved = dec.array();
        EXPECT_LT(moved, d);
        EXPECT_EQ((uintptr_t)ws_array_data(moved) % 16, 0u);
        for (int i = 0; i < 6; i++) EXPECT_EQ(ws_array_data(moved)[i], 0x1111 * (i + 1));
        for (Word *p : free_block_list()) {
            if (p + p[0] == moved) {
                EXPECT_EQ(p[0], 1) << "only a one-word pad may precede it";
            }
        }
        EXPECT_EQ(moved[2] & TF_PAD_MASK, 0);
        EXPECT_TRUE(only_pads_and_top_free());
        const int32_t *kept = reinterpret_cast<const int32_t *>(ws_array_data(after.array()));
        EXPECT_EQ(kept[0], 7);
        EXPECT_EQ(kept[1], 8);
    }
}

TEST_F(Compact, RegisterPositionAndAccessorFollowTheMove) {
    Word *hole = raw_block(7);
    Rarg() = ws_word(int32_vector({0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    Word *old = ws_ptr(Rarg());
    reg_ctx.regs[REG_RARG].pos = ws_word(old + 6);
    Accessor acc;
    acc_open_as(&acc, &Rarg(), ET_INT32);
    for (int i = 0; i < 3; i++) acc_next(&acc);
    ptrdiff_t cursor = acc.cursor - reinterpret_cast<uint8_t *>(old);
    ws_free_block(hole);
    ws_compact(0, -1);
    Word *moved = ws_ptr(Rarg());
    ASSERT_NE(moved, old);
    EXPECT_EQ(reg_ctx.regs[REG_RARG].pos, ws_word(moved + 6));
    EXPECT_EQ(acc.data, reinterpret_cast<uint8_t *>(ws_array_data(moved)));
    EXPECT_EQ(acc.cursor - reinterpret_cast<uint8_t *>(moved), cursor);
    acc_next(&acc);
    int32_t v;
    memcpy(&v, acc.item, 4);
    EXPECT_EQ(v, 3);
    reg_ctx.regs[REG_RARG].acc = nullptr;
}

// Registers saved in a frame come back with their positions and accessors fitting the moved
// values.
TEST_F(Compact, SavedRegistersFollowTheMove) {
    Word *hole = raw_block(7);
    Larg() = ws_word(int32_vector({100000, 100001, 100002, 100003}));  // nothing to squeeze
    Word *old = ws_ptr(Larg());
    reg_ctx.regs[REG_LARG].pos = ws_word(old + 5);
    Accessor acc;
    acc_open_as(&acc, &Larg(), ET_INT32);
    acc_next(&acc);
    ptrdiff_t cursor = acc.cursor - reinterpret_cast<uint8_t *>(old);
    reg_save(REG_LARG, 3);
    ws_free_block(hole);
    ws_compact(0, -1);
    reg_restore(REG_LARG, 3);
    Word *moved = ws_ptr(Larg());
    ASSERT_NE(moved, old);
    EXPECT_EQ(reg_ctx.regs[REG_LARG].acc, &acc);
    EXPECT_EQ(reg_ctx.regs[REG_LARG].pos, ws_word(moved + 5));
    EXPECT_EQ(acc.data, reinterpret_cast<uint8_t *>(ws_array_data(moved)));
    EXPECT_EQ(acc.cursor - reinterpret_cast<uint8_t *>(moved), cursor);
    acc_next(&acc);
    int32_t v;
    memcpy(&v, acc.item, 4);
    EXPECT_EQ(v, 100001);
    reg_ctx.regs[REG_LARG].acc = nullptr;
}

// The GUI registers are roots like the others: their values survive compaction with their
// positions fitting the moved blocks, also while saved in a frame.
TEST_F(Compact, GuiRegistersFollowTheMove) {
    for (int reg : {REG_GUI_VALUE, REG_GUI_PENDING, REG_GUI_TEXT}) {
        Word *hole = raw_block(7);
        RegSlot &r = reg_slot(reg);
        r.value = ws_word(int32_vector({100000 + reg, 2, 3, 4}));
        Word *old = ws_ptr(r.value);
        r.pos = ws_word(old + 4);
        ws_free_block(hole);
        ws_compact(0, -1);
        Word *moved = ws_ptr(r.value);
        ASSERT_NE(moved, old) << reg;
        EXPECT_EQ(r.pos, ws_word(moved + 4)) << reg;
        EXPECT_EQ(reinterpret_cast<int32_t *>(ws_array_data(moved))[0], 100000 + reg);
    }
    slot_release(&GuiTextReg());
    Word *hole = raw_block(7);
    GuiTextReg() = ws_word(int32_vector({100000 + REG_GUI_TEXT, 2, 3, 4}));
    Word *text = ws_ptr(GuiTextReg());
    reg_slot(REG_GUI_TEXT).pos = ws_word(text + 4);
    reg_save(REG_GUI_VALUE, 3);
    EXPECT_EQ(GuiTextReg(), 0);
    ws_free_block(hole);
    ws_compact(0, -1);
    reg_restore(REG_GUI_VALUE, 3);
    ASSERT_NE(ws_ptr(GuiTextReg()), text);
    EXPECT_EQ(reg_slot(REG_GUI_TEXT).pos, ws_word(ws_ptr(GuiTextReg()) + 4));
    EXPECT_EQ(reinterpret_cast<int32_t *>(ws_array_data(ws_ptr(GuiTextReg())))[0], 100000 + REG_GUI_TEXT);
    ws_check(2);
    reg_clear_range(REG_GUI_VALUE, REG_GUI_TEXT);
}

// An accessor's current item holds its block uncounted: the tidy spares it, compaction moves it
// and fixes the item.
TEST_F(Compact, PointerHeldOnlyByAnAccessorItem) {
    Held list(int32_vector({1, 2}));
    Word *hole = raw_block(5);
    Word *x = int32_vector({42});
    x[1] = 0;
    Accessor acc;
    acc_open(&acc, list.slot(), 0);
    acc.target_type = ET_POINTER;
    Word xv = ws_word(x);
    memcpy(acc.item, &xv, 8);
    ws_free_block(hole);
    ws_compact(0, -1);
    Word moved;
    memcpy(&moved, acc.item, 8);
    ASSERT_NE(moved, xv);
    Word *m = ws_ptr(moved);
    EXPECT_LT(m[0], 0);
    EXPECT_EQ(m[1], 0);
    EXPECT_EQ(m[2] & TF_HELD, 0);
    EXPECT_EQ(*reinterpret_cast<int32_t *>(ws_array_data(m)), 42);
    list.root.acc = nullptr;
}

TEST_F(Compact, DefaultIncrementLeavesOneTopBlock) {
    Held a(int32_vector({1}));
    Word *hole = raw_block(100);
    Held b(ws_alloc_array(ET_INT64, 1, 1000));
    ws_free_block(hole);
    Word increment = 64 * MiB / 512;
    ASSERT_LT(free_block_list().back()[0], increment);
    ws_compact(0, -1);
    std::vector<Word *> f = free_block_list();
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f[0][0], increment);
    EXPECT_EQ(f[0] + increment, ws_heap.end);
    EXPECT_EQ(ws_heap.lowest_free, f[0]);
    EXPECT_EQ(ws_heap.rover, f[0]);
}

// A block pointing at itself and a cycle through two moving blocks.
TEST_F(Compact, SelfReferenceAndCycle) {
    Word *hole = raw_block(9);
    Word *self = ws_alloc_words(5);
    self[1] = 2;  // the root and itself
    self[2] = BK_PTRLIST | 2 << 4;
    self[3] = ws_word(self);
    self[4] = 0;
    Held s(self);
    Word *a = ws_alloc_array(ET_POINTER, 1, 1);
    Word *b = ws_alloc_array(ET_POINTER, 1, 1);
    a[4] = ws_word(b);
    b[4] = ws_word(a);
    b[1] = 1;
    a[1] = 2;  // b and the root
    Held ha(a);
    ws_free_block(hole);
    ws_compact(0, -1);
    Word *ns = s.array(), *na = ha.array();
    ASSERT_NE(ns, self);
    EXPECT_EQ(ns[3], ws_word(ns));
    EXPECT_EQ(ns[1], 2);
    Word *nb = ws_ptr(na[4]);
    EXPECT_EQ(nb[4], ws_word(na));
    EXPECT_EQ(na[1], 2);
    EXPECT_EQ(nb[1], 1);
    expect_check_passes();
    b = nb;
    b[4] = 0;  // break the cycle so that the roots free everything
    na[1]--;
    s.array()[3] = 0;
    s.array()[1]--;
}

TEST_F(Compact, InterruptsHeldOffAndKept) {
    Held a(int32_vector({1, 2}));
    raw_block(4)[1] = 0;
    intr_pending = 1;
    intr_check = 1;
    AplErr e = apl_catch([] { ws_compact(0, -1); });
    EXPECT_FALSE(e.raised);
    EXPECT_EQ(intr_pending, 1);
    EXPECT_EQ(intr_check, 1);
    intr_pending = 0;
    intr_check = 0;
}

TEST_F(Compact, RequestBeyondTheLimitIsWsFull) {
    Held a(int32_vector({1, 2}));
    AplErr e = apl_catch([] { ws_compact(64 * MiB / 8, -1); });
    EXPECT_TRUE(e.raised);
    EXPECT_EQ(e.number, (uint32_t)EN_WS_FULL);
    EXPECT_EQ(e.source, "memory2");
    EXPECT_EQ(e.line, 478);
    EXPECT_LE(HeapTable[HEAP_WS]->committed, 64 * MiB);
}

// A heap of fixed memory (the tests' own) keeps its end: the holes join the free top.
TEST(CompactFixed, HeapKeepsItsEnd) {
    testheap_init();
    Word *end = ws_heap.end;
    Word *a = int32_vector({1, 2, 3});
    Word *hole = raw_block(50);
    Word *b = int32_vector({4, 5});
    LocalRoot ra, rb;
    roots_link(&ra, ws_word(a));
    roots_link(&rb, ws_word(b));
    ws_free_block(hole);
    Word free_before = testheap_free_words();
    ws_compact(0, -1);
    EXPECT_EQ(ws_heap.end, end);
    EXPECT_EQ(testheap_free_words(), free_before);
    EXPECT_EQ(free_block_list().size(), 1u);
    EXPECT_EQ(ws_ptr(rb.value), a + ws_block_words(a));
    AplErr e = apl_catch([] { ws_compact(1 << 20, -1); });
    EXPECT_EQ(e.number, (uint32_t)EN_WS_FULL);
    EXPECT_EQ(ws_heap.end, end);
    slot_release(&rb.value);
    slot_release(&ra.value);
    roots_unlink(&rb);
    roots_unlink(&ra);
    EXPECT_TRUE(testheap_walk_ok());
    testheap_free();
}

// ---- The pre-compaction tidy ----

Word *kind10_subtype0(Word value) {
    Word *p = ws_alloc_words(6);
    p[1] = 1;
    p[2] = BK_INDIRECT;
    p[3] = value;
    p[4] = p[5] = 0;
    return p;
}

TEST_F(Compact, TidyFreesSqueezesAndSparesHeldArrays) {
    Word *garbage = int32_vector({1, 2, 3});
    garbage[1] = 0;
    Rarg() = ws_word(int32_vector({0, 1, 1}));
    ws_ptr(Rarg())[1] = 0;  // uncounted, but a register holds it
    Held rooted(int32_vector({0, 1, 0, 1}));
    Held kept(int32_vector({1, 0}));
    kept.array()[2] |= TF_KEEP_TYPE;
    Word *nested = ws_alloc_array(ET_POINTER, 1, 1);
    ws_array_data(nested)[0] = ws_word(int32_vector({1, 1, 0}));
    root_slot(1) = ws_word(nested);
    root_slot(2) = ws_word(kind10_subtype0(ws_word(int32_vector({5}))));
    Rslt() = ws_word(kind10_subtype0(ws_word(int32_vector({6}))));

    ws_compact_tidy();
    EXPECT_GT(garbage[0], 0) << "count 0 and held by nothing: freed";
    Word *r = ws_ptr(Rarg());
    EXPECT_LT(r[0], 0);
    EXPECT_EQ(ws_elem_type(r), ET_INT32) << "held by a register: never squeezed";
    EXPECT_EQ(ws_elem_type(rooted.array()), ET_INT32) << "held by a local root: never squeezed";
    EXPECT_EQ(ws_elem_type(kept.array()), ET_INT32);
    Word *item = ws_ptr(ws_array_data(ws_ptr(root_slot(1)))[0]);
    EXPECT_EQ(ws_elem_type(item), ET_BOOL);
    EXPECT_TRUE(item[2] & TF_SQUEEZED);
    for (Word *p : used_block_list()) {
        if (ws_kind(p) == BK_SIMPLE) {
            EXPECT_EQ(p[2] & TF_HELD, 0);
        }
    }
    EXPECT_EQ(ws_ptr(root_slot(2))[3], 0) << "its value is released";
    EXPECT_NE(ws_ptr(Rslt())[3], 0) << "a register holds it: its value stays";
    r[1] = 1;
    slot_release(&root_slot(1));
    slot_release(&root_slot(2));
}

// ---- Walks ----

TEST_F(Compact, BlockPad) {
    Word *dec0 = ws_alloc_array(ET_DEC128, 0, 1);
    Word *dec1 = ws_alloc_array(ET_DEC128, 1, 1);
    Word *i32 = ws_alloc_array(ET_INT32, 0, 1);
    Word *even = ws_heap.start + (((uintptr_t)ws_heap.start / 8) & 1);
    struct { Word *block, *address; Word pad; } cases[] = {
        {dec0, even, 1}, {dec0, even + 1, 0}, {dec1, even, 0}, {dec1, even + 1, 1},
        {i32, even, 0}, {i32, even + 1, 0},
    };
    for (auto &c : cases) EXPECT_EQ(ws_block_pad(c.block, c.address), c.pad);
    for (Word *p : {dec0, dec1, i32}) ws_free_block(p);
}

Word *count_block(Word *p, void *data) {
    ++*static_cast<int *>(data);
    return *static_cast<int *>(data) == 2 ? nullptr : p;
}

Word *free_if_raw(Word *p) {
    if (ws_kind(p) == BK_RAW) ws_free_block(p);
    return p;
}

void count_slot_of(Word *slot, void *data) {
    auto *c = static_cast<std::pair<Word, int> *>(data);
    if (*slot == c->first) c->second++;
}

TEST_F(Compact, WalksAndPinnedPointers) {
    Held a(int32_vector({1}));
    raw_block(4);
    raw_block(4);
    Held list(ws_alloc_array(ET_POINTER, 1, 2));
    ws_array_data(list.array())[0] = ws_word(a.array());
    ws_array_data(list.array())[1] = ws_word(a.array());
    a.array()[1] += 2;
    Rarg() = ws_word(a.array());
    a.array()[1]++;
    int n = 0;
    Word *stop = ws_walk_blocks_until(count_block, &n);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(stop, used_block_list()[1]);
    ws_walk_blocks(free_if_raw);
    for (Word *p : used_block_list()) EXPECT_NE(ws_kind(p), BK_RAW);
    std::pair<Word, int> c{ws_word(a.array()), 0};
    ws_walk_all_slots(count_slot_of, &c);
    EXPECT_EQ(c.second, 4) << "the register, the local root and two items";

    EXPECT_EQ(ws_pinned_pointer_count(ws_heap.start), 0);
    Accessor acc;
    acc_open(&acc, list.slot(), 0);
    acc.target_type = ET_POINTER;
    Word item = ws_word(a.array());
    memcpy(acc.item, &item, 8);
    Word *weak = ws_alloc_words(7);
    weak[1] = 1;
    weak[2] = 0x5005;
    weak[3] = 0;
    weak[4] = 2;
    weak[5] = ws_word(a.array());
    weak[6] = 0;
    root_slot(64) = ws_word(weak);
    EXPECT_EQ(ws_pinned_pointer_count(ws_heap.start), 2);
    EXPECT_EQ(ws_pinned_pointer_count(a.array() + 1), 0) << "only pointers at or above start";
    root_slot(64) = 0;
    weak[5] = 0;
    ws_free_block(weak);
    list.root.acc = nullptr;
}

// ---- A seeded property test ----

// The text of a value, deep: block kind, type word, shape and data; counts when asked.
void describe(Word v, bool counts, std::string &out) {
    if ((uint64_t)v < SMALL_CODE_LIMIT) {
        out += "c" + std::to_string(v) + ";";
        return;
    }
    Word *p = ws_ptr(v);
    out += "k" + std::to_string(ws_kind(p)) + "t" + std::to_string(p[2] & ~TF_PAD_MASK);
    if (counts) out += "n" + std::to_string(p[1]);
    out += "[";
    switch (ws_kind(p)) {
    case BK_SIMPLE: {
        Word n = ws_array_words(ws_elem_type(p), ws_rank(p), ws_array_count(p));
        out.append(reinterpret_cast<const char *>(p + 3), (size_t)(n - 3) * 8);
        break;
    }
    case BK_NESTED: {
        for (int i = 0; i < ws_rank(p); i++) out += std::to_string(p[3 + i]) + ",";
        Word n = ws_array_count(p);
        for (Word i = 0; i < (n ? n : 1); i++) describe(ws_array_data(p)[i], counts, out);
        break;
    }
    case BK_RECORD:
        for (Word i = 0; i < p[4]; i++) describe(p[5 + i], counts, out);
        break;
    default:
        break;
    }
    out += "]";
}

std::string describe(Word v, bool counts) {
    std::string s;
    describe(v, counts, s);
    return s;
}

struct PropertyModel {
    std::mt19937_64 rng;
    std::vector<Word *> slots;           // every root slot the test fills
    std::vector<std::string> expected;   // each slot's value, without counts
    LocalRoot locals[8];

    explicit PropertyModel(uint64_t seed) : rng(seed) {
        for (LocalRoot &r : locals) {
            roots_link(&r);
            slots.push_back(&r.value);
        }
        for (int r = REG_LARG; r < REG_COUNT; r++) slots.push_back(&reg_ctx.regs[r].value);
        for (int s : {1, 3, 4, 5, 6, 10, 11, 12, 16, 19, 22, 33, 37, 40})
            slots.push_back(&root_slot(s));
        slots.push_back(&reg_ctx.scratch);
        expected.assign(slots.size(), describe(0, false));
    }
    ~PropertyModel() {
        for (Word *s : slots) slot_release(s);
        while (reg_ctx.frame_list) frame_pop();
        for (int i = 7; i >= 0; i--) roots_unlink(&locals[i]);
    }

    uint64_t pick(uint64_t n) { return rng() % n; }

    // A new simple array of a random type and shape, its data random, its type fixed so that
    // the tidy leaves it as it is.
    Word *simple() {
        static const int types[] = {ET_BOOL, ET_INT8, ET_INT16, ET_INT32, ET_INT64,
                                    ET_DOUBLE, ET_CHAR8, ET_CHAR32, ET_DEC128, ET_COMPLEX};
        int type = types[pick(10)];
        int rank = (int)pick(3);
        Word shape[2] = {(Word)pick(pick(10) ? 9 : 3000), (Word)pick(5)};  // now and then a big one
        Word count = rank == 0 ? 1 : rank == 1 ? shape[0] : shape[0] * shape[1];
        Word *p = ws_alloc_array(type, rank, count);
        for (int i = 0; i < rank; i++) p[3 + i] = shape[i];
        Word n = ws_array_words(type, rank, count);
        for (Word i = 3 + rank; i < n; i++) p[i] = (Word)rng();
        p[2] |= TF_KEEP_TYPE;
        return p;
    }

    // A value made of new arrays and of values the roots already hold (shared, counted).
    Word make(int depth) {
        uint64_t what = depth > 2 ? 0 : pick(10);
        if (what < 5) return ws_word(simple());
        Word n = (Word)pick(5);
        LocalRoot held;
        if (what < 8) {
            roots_link(&held, ws_word(ws_alloc_array(ET_POINTER, 1, n)));
            for (Word i = 0; i < (n ? n : 1); i++) {
                Word item;
                if (pick(3)) {
                    item = make(depth + 1);
                } else {  // shared with a root
                    item = *slots[pick(slots.size())];
                    ws_add_ref(item);
                }
                ws_array_data(ws_ptr(held.value))[i] = item;
            }
        } else {
            roots_link(&held, ws_word(frame_new(FRAME_VALUE, n, n)));
            for (Word i = 0; i < n; i++) {
                Word item = make(depth + 1);
                ws_ptr(held.value)[5 + i] = item;
            }
        }
        roots_unlink(&held);
        return held.value;
    }

    void step() {
        size_t s = pick(slots.size());
        if (pick(4) == 0) {
            slot_release(slots[s]);
            expected[s] = describe(0, false);
            return;
        }
        Word v = make(0);
        slot_release(slots[s]);
        *slots[s] = v;
        expected[s] = describe(v, false);
        if (pick(8) == 0) {  // a value frame on the frame list shares it
            frame_push_value(slots[s]);
        }
    }

    std::vector<std::string> snapshot(bool counts) {
        std::vector<std::string> out;
        for (Word *s : slots) out.push_back(describe(*s, counts));
        return out;
    }
};

bool decimals_aligned() {
    for (Word *p : used_block_list())
        if (ws_kind(p) == BK_SIMPLE && ws_elem_type(p) == ET_DEC128 &&
            (uintptr_t)ws_array_data(p) % 16 != 0)
            return false;
    return true;
}

TEST(CompactProperty, RootsKeepTheirValues) {
    const int ROUNDS = 8;
    for (uint64_t seed : {1u, 2u, 3u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        testheap_real_init(MiB);  // small: the heap-full hook compacts along the way too
        uint64_t first = ws_compactions;
        {
            PropertyModel m(seed);
            for (int round = 0; round < ROUNDS; round++) {
                for (int i = 0; i < 250; i++) m.step();
                EXPECT_EQ(m.snapshot(false), m.expected) << "after the compactions of the hook";
                std::vector<std::string> before = m.snapshot(true);
                uint64_t compactions = ws_compactions;
                ws_compact(0, -1);
                EXPECT_EQ(ws_compactions, compactions + 1);
                EXPECT_EQ(m.snapshot(true), before) << "round " << round;
                EXPECT_TRUE(only_pads_and_top_free());
                EXPECT_TRUE(decimals_aligned());
                EXPECT_TRUE(testheap_walk_ok());
                if (round % 2 == 1) expect_check_passes();
            }
        }
        EXPECT_GE(ws_compactions - first, ROUNDS + 5u) << "the hook compacted as the heap grew";
        ws_compact(0, -1);
        EXPECT_EQ(used_block_list().size(), 0u) << "every block went with its roots";
        testheap_real_free();
    }
}

// ---- The workspace check ----

struct Check : Compact {
    Held *a = nullptr, *list = nullptr;
    void SetUp() override {
        Compact::SetUp();
        a = new Held(int32_vector({1, 2, 3}));
        list = new Held(ws_alloc_array(ET_POINTER, 1, 2));
        ws_array_data(list->array())[0] = ws_word(a->array());
        a->array()[1]++;
    }
    void TearDown() override {
        delete list;
        delete a;
        Compact::TearDown();
    }
};

TEST_F(Check, SoundHeapPasses) { expect_check_passes(); }

TEST_F(Check, FaultsAreSystemErrors) {
    struct { const char *what; void (*spoil)(Check *); const char *report; } cases[] = {
        {"a count too high", [](Check *t) { t->a->array()[1]++; }, "Syserror: 4"},
        {"a count too low", [](Check *t) { t->a->array()[1]--; }, "Syserror: 4"},
        {"a held flag left", [](Check *t) { t->a->array()[2] |= TF_HELD; }, "Syserror: 1"},
        {"a slot to a free block",
         [](Check *t) {
             Word *f = raw_block(4);
             ws_free_block(f);
             ws_array_data(t->list->array())[1] = ws_word(f);
         },
         "Syserror: 63"},
        {"a size word past the end",
         [](Check *) {
             Word *top = free_block_list().back();
             top[0] += 2;
         },
         "Syserror: 5"},
        {"an accessor without a value",
         [](Check *) {
             static Accessor acc;
             reg_ctx.regs[REG_WORK].acc = &acc;
         },
         "Syserror: 65"},
        {"a namespace reference to something else",
         [](Check *t) {
             Word *r = ws_alloc_words(5);
             r[1] = 1;
             r[2] = 0x50F5;
             r[3] = ws_word(t->a->array());
             r[4] = 0;
             t->a->array()[1]++;
             root_slot(3) = ws_word(r);
         },
         "Syserror: 95"},
    };
    // A thread another test of the process left running would make a forked child's leak check
    // fail: each case runs in a fresh run of the program instead.
    std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EXIT(
            {
                c.spoil(this);
                ws_check(2);
                _exit(0);
            },
            ::testing::ExitedWithCode(3), c.report);
    }
    GTEST_FLAG_SET(death_test_style, style);
}

}  // namespace
