// KindWalkers: which words of each block kind are pointer slots, in what order, and when the
// (>= 512) slots are skipped.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "testheap.h"

namespace {

class WalkersTest : public ::testing::Test {
protected:
    void SetUp() override { testheap_init(); }
    void TearDown() override {
        EXPECT_TRUE(testheap_walk_ok());
        testheap_free();
    }
};

void record_slot(Word *slot, void *ctx) { static_cast<std::vector<Word *> *>(ctx)->push_back(slot); }

std::vector<Word *> walk_slots(Word *p, int all) {
    std::vector<Word *> seen;
    Word holder = ws_word(p);
    KindWalkers[ws_kind(p)](record_slot, &holder, all, &seen);
    return seen;
}

std::vector<Word> offsets(const std::vector<Word *> &slots, const Word *p) {
    std::vector<Word> out;
    for (Word *s : slots) out.push_back(s - p);
    return out;
}

// One expected slot: its word offset and whether it is visited only when it holds >= 512.
struct Slot {
    int word;
    bool cond;
};

// "3 4 6? 7": word offsets in visiting order, '?' marking the (>= 512) slots.
std::vector<Slot> parse_slots(const char *text) {
    std::vector<Slot> out;
    std::istringstream in(text);
    std::string tok;
    while (in >> tok) {
        bool cond = tok.back() == '?';
        if (cond) tok.pop_back();
        out.push_back({std::stoi(tok), cond});
    }
    return out;
}

struct WalkCase {
    std::string name;
    Word type;                                 // the whole type word
    Word size;                                 // block words
    std::vector<std::pair<int, Word>> words;  // body words that steer the walker
    const char *expect;
};

WalkCase row(std::string name, Word type, Word size, std::vector<std::pair<int, Word>> words,
             const char *expect) {
    return WalkCase{std::move(name), type, size, std::move(words), expect};
}

std::vector<WalkCase> walk_cases() {
    std::vector<WalkCase> t = {
        row("symbol", 0x01, 8, {}, "3 4 5"),
        row("symbol, bit 31: tree node", 0x80000001, 8, {}, "3 4 5 6"),
        row("symbol, bit 30 is not bit 31", 0x40000001, 8, {}, "3 4 5"),

        row("ptrlist, count 0", 0x002, 4, {}, ""),
        row("ptrlist, count 3", 0x032, 8, {}, "3 4 5"),
        row("ptrlist, count in bits 4-15 only", 0x10022, 8, {}, "3 4"),
        row("ptrlist, count 0x101", 0x1012, 0x101 + 3, {}, nullptr),

        row("fnbody", 0x03, 12, {}, "3 4 5 6 8 9 10 11"),
        row("fourslot", 0x04, 7, {}, "3 4 5 6"),

        row("record class 0", 0x0005, 8, {}, "3"),
        row("record class 1", 0x1005, 8, {}, "3"),
        row("record class 2", 0x2005, 8, {}, "3 4 5 6? 7"),
        row("record class 3", 0x3005, 24, {}, "3 9 7 6 4 12 11?"),
        row("record class 3, bits 28-31", 0x10003005, 24, {}, "3 9 7 6 4 12 11? 23"),
        row("record class 3, bit 31", 0x80003005, 24, {}, "3 9 7 6 4 12 11? 23"),
        row("record class 3 sub 5", 0x3055, 24, {}, "3 9 7 6 4 12 11? 18"),
        row("record class 3 sub 6", 0x3065, 24, {}, "3 9 7 6 4 12 11? 18"),
        row("record class 3 sub 7", 0x3075, 24, {}, "3 9 7 6 4 12 11?"),
        row("record class 3 sub 8", 0x3085, 24, {}, "3 9 7 6 4 12 11? 19 18"),
        row("record class 3 sub 9", 0x3095, 24, {}, "3 9 7 6 4 12 11? 19 18"),
        row("record class 3 sub 0x15", 0x3155, 24, {}, "3 9 7 6 4 12 11?"),
        row("record class 3 sub 9, bits 28-31", 0x20003095, 24, {}, "3 9 7 6 4 12 11? 23 19 18"),
        row("record class 4, no entries", 0x4005, 6, {{4, 0}}, "3"),
        row("record class 4, three entries", 0x4005, 14, {{4, 3}}, "3 11 12 8 9 5 6"),
        row("record class 5 (frame), no slots", 0x5005, 5, {{4, 0}}, "3"),
        row("record class 5 (frame)", 0x5235, 8, {{4, 3}}, "3 7? 6? 5?"),
        row("record class 6", 0x6005, 8, {{4, 2}}, "3"),
        row("record class 7", 0x7005, 8, {}, "3 4"),
        row("record class 8", 0x8005, 14, {}, "3 4 5 6 8 9 10 12 13"),
        row("record class 9", 0x9005, 9, {{4, 4}}, "3 8? 7? 6? 5?"),
        row("record class 10", 0xA005, 8, {{4, 2}}, "3"),
        row("record class 15", 0xF005, 8, {{4, 2}}, "3"),

        row("code class 0", 0x000006, 10, {}, "3 4"),
        row("code class 1", 0x100006, 10, {{8, 3}}, "3 4 5 6"),
        row("code class 1, table", 0x1100006, 12, {{8, 3}}, "3 4 5 6 11 10 9"),
        row("code class 1, empty table", 0x1100006, 9, {{8, 0}}, "3 4 5 6"),
        row("code class 1, bits 24-27 = 2: a callback record and its bound function", 0x2100006, 12, {{8, 3}}, "3 4 5 6 9"),
        row("code class 2", 0x200006, 8, {}, "3 4 5 6"),
        row("code class 2, bits 24-27 = 1", 0x1200006, 12, {{8, 3}}, "3 4 5 6"),
        row("code class 3", 0x300006, 8, {}, "3 4 5"),
        row("code class 4", 0x400006, 8, {}, "3 4 5 6"),
        row("code class 5", 0x500006, 8, {}, "3 4 5"),
        row("code class 6", 0x600006, 8, {}, "3 4"),
        row("code class 15", 0xF00006, 8, {}, "3 4"),

        row("extobj sub 0", 0x08, 6, {}, "3 4"),
        row("extobj sub 1", 0x18, 6, {}, "3 4"),
        row("extobj sub 2", 0x28, 6, {}, "3 4 5"),
        row("extobj sub 3", 0x38, 6, {}, "3"),
        row("extobj sub 4", 0x48, 6, {}, ""),
        row("extobj sub 15", 0xF8, 6, {}, ""),
        row("extobj sub in bits 4-7 only", 0x128, 6, {}, "3 4 5"),

        row("fnnode", 0x09, 6, {}, "3? 4? 5?"),

        row("plain", 0x0B, 8, {}, ""),
        row("raw", 0x0E, 8, {}, ""),
        row("simple", 0x10F, 8, {}, ""),

        row("pairs, not pointer pairs", 0x70C, 12, {{3, 3}}, ""),
        row("pairs, bits 8-15 = 0x16", 0x160C, 12, {{3, 3}}, ""),
        row("pairs, nested layout of no items", 0x60C, 9, {{3, 0}}, "6 5"),
        row("pairs, nested layout of 2 items", 0x60C, 13, {{3, 2}}, "11 9 6 5"),
        row("pairs, rank in bits 4-7", 0x63C, 15, {{3, 3}}, "13 11 9 6 5"),

        // Tagged tables: tags 6 and 0x16 both read as pointers (low 4 bits).
        row("tagged class 0", 0x20000D, 21,
            {{3, 0x70003}, {6, 6}, {11, 0x16}, {16, 5}}, "12 7"),
        row("tagged class 0, stops at the pointer count", 0x1000D, 26,
            {{3, 4}, {6, 6}, {11, 6}, {16, 1}, {21, 6}}, "22"),
        row("tagged class 0, no pointers", 0x0000D, 21, {{3, 3}, {6, 6}, {11, 6}, {16, 6}}, ""),
        row("tagged class 0, count above the pointers", 0x30000D, 21,
            {{3, 3}, {6, 6}, {11, 2}, {16, 6}}, "17 7"),
        row("tagged class 1", 0x2100D, 25, {{3, 3}, {7, 6}, {13, 6}, {19, 6}}, "20 14"),
        row("tagged class 2", 0x3200D, 25, {{3, 3}, {7, 6}, {13, 6}, {19, 6}}, "20 14 8"),
        row("tagged class 3", 0x2300D, 22, {{3, 3}, {7, 6}, {12, 1}, {17, 6}}, "18 8"),
        row("tagged class 4", 0x1400D, 25, {{3, 3}, {7, 6}, {13, 0}, {19, 0}}, "8"),
        row("tagged class 5", 0x2500D, 25, {{3, 3}, {7, 6}, {13, 6}, {19, 6}}, ""),
        row("tagged class 15", 0x2F00D, 25, {{3, 3}, {7, 6}, {13, 6}, {19, 6}}, ""),
    };

    // Kind 10 by subtype (bits 4-15).
    struct Group {
        std::vector<int> subs;
        const char *expect;
    };
    const Group indirect[] = {
        {{2, 9, 10, 15, 19, 23}, "3 4 5 6"},
        {{11}, "3 4 5 6 8"},  // a reference object of 9 words or more: word 8 its symbol
        {{14}, "3 4 5 6 7"},
        {{4, 5, 6, 7, 8, 18}, "3 5 4"},
        {{12}, "3 5 4 6 8"},
        {{13}, "3 4 5"},
        {{16, 20, 27, 28}, "3 4"},
        {{17}, "3 8 4 5 6"},
        {{22}, "3 5"},
        {{24}, "3 6 7 9 10"},
        {{25}, "3 4 7"},
        {{26}, "3 8 9 10 11"},  // word 12 holds the parent source's id
        {{29}, "3 6 7"},
        {{0, 1, 3, 21, 30, 31, 0x102, 0xFFF}, "3"},
    };
    for (const Group &g : indirect)
        for (int sub : g.subs)
            t.push_back(row("indirect sub " + std::to_string(sub), 0x0A | (Word)sub << 4, 14, {},
                            g.expect));
    t.push_back(row("indirect sub 11, the older 8 words", 0xBA, 8, {}, "3 4 5 6"));
    t.push_back(row("indirect sub 12, bits 16-23", 0x1000CA, 14, {}, "3 5 4 6 8 9 10 11 12"));
    t.push_back(row("indirect sub 12, bit 23", 0x8000CA, 14, {}, "3 5 4 6 8 9 10 11 12"));
    t.push_back(row("indirect sub 12, bit 24 only", 0x10000CA, 14, {}, "3 5 4 6 8"));
    return t;
}

std::string expect_text(const WalkCase &c) {
    if (c.expect) return c.expect;
    // The long pointer list: words 3 .. 3 + 0x100.
    std::string s;
    for (int w = 3; w < 3 + 0x101; w++) s += std::to_string(w) + " ";
    return s;
}

std::vector<Word> slot_words(const std::vector<Slot> &slots, bool with_cond) {
    std::vector<Word> out;
    for (const Slot &s : slots)
        if (with_cond || !s.cond) out.push_back(s.word);
    return out;
}

// Every kind but 0 and 7, every class the walkers tell apart: the order of the visited slots,
// with the (>= 512) slots holding 512, holding 511, and holding 511 under the all flag.
TEST_F(WalkersTest, SlotOrderByKindAndClass) {
    for (const WalkCase &c : walk_cases()) {
        SCOPED_TRACE(c.name);
        std::string text = expect_text(c);
        std::vector<Slot> slots = parse_slots(text.c_str());
        Word *p = ws_alloc_words(c.size);
        p[1] = 1;
        p[2] = c.type;
        memset(p + 3, 0, (size_t)(c.size - 3) * 8);
        for (auto [w, v] : c.words) p[w] = v;
        for (const Slot &s : slots) ASSERT_LT(s.word, c.size) << "bad case";

        for (const Slot &s : slots)
            if (s.cond) p[s.word] = SMALL_CODE_LIMIT;
        EXPECT_EQ(offsets(walk_slots(p, 0), p), slot_words(slots, true)) << "conditional slots hold 512";

        for (const Slot &s : slots)
            if (s.cond) p[s.word] = SMALL_CODE_LIMIT - 1;
        EXPECT_EQ(offsets(walk_slots(p, 0), p), slot_words(slots, false)) << "conditional slots hold 511";
        EXPECT_EQ(offsets(walk_slots(p, 1), p), slot_words(slots, true)) << "all slots asked for";

        // A walker only reads.
        Word check = p[2];
        walk_slots(p, 1);
        EXPECT_EQ(p[2], check);
        ws_free_block(p);
    }
}

// A (>= 512) slot is tested as an unsigned word: a negative value is not a small code.
TEST_F(WalkersTest, ConditionalSlotTestIsUnsigned) {
    Word *p = ws_alloc_words(6);
    p[1] = 1;
    p[2] = BK_FNNODE;
    p[3] = -1;
    p[4] = 0;
    p[5] = 1;
    EXPECT_EQ(offsets(walk_slots(p, 0), p), (std::vector<Word>{3}));
    ws_free_block(p);
}

// Nested arrays: every item slot, or the prototype slot of an empty array.
TEST_F(WalkersTest, NestedArrayItemsOrPrototype) {
    struct Case {
        int rank;
        std::vector<Word> shape;
        std::vector<Word> expect;
    };
    const Case cases[] = {
        {0, {}, {3}},
        {1, {4}, {4, 5, 6, 7}},
        {1, {0}, {4}},
        {2, {2, 3}, {5, 6, 7, 8, 9, 10}},
        {2, {3, 0}, {5}},
        {2, {0, 3}, {5}},
        {3, {1, 2, 1}, {6, 7}},
    };
    for (const Case &c : cases) {
        Word count = 1;
        for (Word s : c.shape) count *= s;
        SCOPED_TRACE("rank " + std::to_string(c.rank) + " count " + std::to_string(count));
        Word *p = ws_alloc_array(ET_POINTER, c.rank, count);
        ASSERT_EQ(ws_kind(p), BK_NESTED);
        for (int i = 0; i < c.rank; i++) p[3 + i] = c.shape[i];
        // Items are visited whatever they hold.
        EXPECT_EQ(offsets(walk_slots(p, 0), p), c.expect);
        EXPECT_EQ(offsets(walk_slots(p, 1), p), c.expect);
        Word holder = ws_word(p);
        ws_release(&holder);  // all items 0: frees the block alone
        EXPECT_GT(p[0], 0);
    }
}

// The register context: expected slot addresses, built from the layout in regs.h.
struct RegCtxFixture {
    Accessor acc_ptr[3];
    Accessor acc_other;
    LocalRoot roots[3];
};

std::vector<Word *> regctx_expect(int all, bool small_conditionals) {
    RegContext &c = reg_ctx;
    std::vector<Word *> e;
    for (int r = REG_COUNT - 1; r >= 0; r--) {
        e.push_back(&c.regs[r].value);
        Accessor *a = c.regs[r].acc;
        if (a && a->target_type == ET_POINTER) e.push_back(reinterpret_cast<Word *>(a->item));
    }
    e.push_back(&c.scratch);
    e.push_back(&c.root_table[30]);
    for (LocalRoot *r = roots_head; r; r = r->next) {
        if (!all && (uint64_t)r->value < SMALL_CODE_LIMIT) continue;
        e.push_back(&r->value);
        if (r->acc && r->acc->target_type == ET_POINTER)
            e.push_back(reinterpret_cast<Word *>(r->acc->item));
    }
    e.push_back(&c.local_names);
    e.push_back(&c.frame_list);
    for (Word &s : c.shared_scalars) e.push_back(&s);
    e.push_back(&c.spare_root);
    e.push_back(&c.smallint_cache);
    if (all || !small_conditionals) {
        e.push_back(&c.pfunction);
        e.push_back(&c.root_table[0]);
    }
    std::vector<int> rt;
    for (int i = 1; i <= 12; i++) rt.push_back(i);
    for (int i : {15, 14, 13}) rt.push_back(i);
    for (int i = 23; i >= 16; i--) rt.push_back(i);
    for (int i : {25, 24, 26, 27, 28, 29, 31, 32, 33, 34}) rt.push_back(i);
    for (int i = 37; i <= 50; i++) rt.push_back(i);
    for (int i = 52; i <= 80; i++) rt.push_back(i);
    for (int i : rt) e.push_back(&c.root_table[i]);
    for (RegSlot &r : c.gui_regs) {
        e.push_back(&r.value);
        if (r.acc && r.acc->target_type == ET_POINTER) e.push_back(reinterpret_cast<Word *>(r.acc->item));
    }
    return e;
}

TEST_F(WalkersTest, RegisterContextOrder) {
    static RegCtxFixture f;
    for (Accessor &a : f.acc_ptr) a.target_type = ET_POINTER;
    f.acc_other.target_type = ET_INT32;
    // Accessors on registers 0, 3 (pointer), 5 (not pointer), 10 (pointer).
    reg_ctx.regs[0].acc = &f.acc_ptr[0];
    reg_ctx.regs[3].acc = &f.acc_ptr[1];
    reg_ctx.regs[5].acc = &f.acc_other;
    reg_ctx.regs[10].acc = &f.acc_ptr[2];
    reg_slot(REG_GUI_PENDING).acc = &f.acc_ptr[1];  // the GUI registers come last
    // Local roots, newest first: a pointer with a pointer accessor, a small code with a
    // pointer accessor, a pointer with a non-pointer accessor.
    roots_link(&f.roots[2], 0x10000);
    f.roots[2].acc = &f.acc_other;
    roots_link(&f.roots[1], 7);
    f.roots[1].acc = &f.acc_ptr[0];
    roots_link(&f.roots[0], 0x20000);
    f.roots[0].acc = &f.acc_ptr[1];

    Word holder = ws_word(reinterpret_cast<Word *>(&reg_ctx));
    struct Case {
        int all;
        Word cond_value;
    };
    for (Case c : {Case{0, 0}, Case{0, SMALL_CODE_LIMIT - 1}, Case{0, SMALL_CODE_LIMIT},
                   Case{1, 0}, Case{1, SMALL_CODE_LIMIT}}) {
        SCOPED_TRACE("all " + std::to_string(c.all) + " value " + std::to_string(c.cond_value));
        reg_ctx.pfunction = c.cond_value;
        reg_ctx.root_table[0] = c.cond_value;
        std::vector<Word *> seen;
        KindWalkers[BK_REGCTX](record_slot, &holder, c.all, &seen);
        std::vector<Word *> expect = regctx_expect(c.all, c.cond_value < SMALL_CODE_LIMIT);
        EXPECT_EQ(seen, expect);
        // Spot checks independent of the expectation builder.
        ASSERT_GE(seen.size(), 3u);
        EXPECT_EQ(seen[0], &reg_ctx.regs[10].value);
        EXPECT_EQ(seen[1], acc_item_slot(&f.acc_ptr[2]));
        EXPECT_EQ(seen.back(), &GridScratchReg());
        EXPECT_EQ(seen[seen.size() - 2], &GuiTextReg());
        EXPECT_EQ(seen[seen.size() - 4], &GuiPendingReg());
        EXPECT_EQ(seen[seen.size() - 6], &reg_ctx.root_table[80]);
    }
    // Slots 35, 36 and 51 of the root table and the reserved words are never walked.
    std::vector<Word *> seen;
    KindWalkers[BK_REGCTX](record_slot, &holder, 1, &seen);
    for (Word *never : {&reg_ctx.root_table[35], &reg_ctx.root_table[36], &reg_ctx.root_table[51],
                        &reg_ctx.root_table[81], &reg_ctx.reserved41, &reg_ctx.option_bits,
                        &reg_ctx.regs[4].pos, reinterpret_cast<Word *>(&reg_ctx.regs[4].acc)})
        EXPECT_EQ(std::count(seen.begin(), seen.end(), never), 0);
    // Only the one local root that holds a small code drops out when all is not set.
    std::vector<Word *> some;
    KindWalkers[BK_REGCTX](record_slot, &holder, 0, &some);
    EXPECT_EQ(std::count(some.begin(), some.end(), &f.roots[1].value), 0);
    EXPECT_EQ(std::count(some.begin(), some.end(), &f.roots[0].value), 1);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), &f.roots[1].value), 1);
    roots_head = nullptr;
    reg_ctx_clear();
}

TEST_F(WalkersTest, RegisterContextWalkerRejectsOtherBlocks) {
    Word *p = ws_alloc_words(8);
    p[1] = 1;
    p[2] = BK_REGCTX;
    Word holder = ws_word(p);
    std::vector<Word *> seen;
    EXPECT_EXIT(KindWalkers[BK_REGCTX](record_slot, &holder, 0, &seen),
                ::testing::ExitedWithCode(3), "Syserror: 212");
    ws_free_block(p);
}

}  // namespace
