// The partition kernel against the general way: partitioned enclose along the first axis
// (the kernel) and along the last axis of the transposed argument (the general way) give the
// same pieces for every mask and element type; the lengths by the narrowest type; the trains
// f/¨⊂ and ≢¨⊂ (the kernel's reductions) give what f/ and ≢ give on each enclosed piece.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "census.h"
#include "census_test.h"
#include "core/tokens/tokens.h"
#include "err.h"
#include "harness.h"
#include "memory/bits.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "names/symtab.h"
#include "operators/kernels/partition_kernel.h"
#include "testheap.h"

namespace {

struct PartitionKernel : CensusLines {};

// The next 1 bit by words and by bytes against a plain loop over the bits, from every position
// up to the end, over empty, dense, sparse and word-boundary masks; the bytes form also over a
// count of bytes that is not a whole number of words.
TEST(PartitionScan, NextOneByWordsAndBytesAgreeWithALoop) {
    auto plain = [](const std::vector<uint8_t> &b, int64_t nbytes, int64_t pos) {
        for (int64_t i = pos; i < 8 * nbytes; i++)
            if ((b[(size_t)i / 8] >> (7 - i % 8)) & 1) return i;
        return 8 * nbytes;
    };
    auto with_bits = [](size_t bytes, std::vector<int> ones) {
        std::vector<uint8_t> b(bytes);
        for (int i : ones) b[(size_t)i / 8] |= (uint8_t)(0x80 >> (i % 8));
        return b;
    };
    std::vector<uint8_t> random_sparse(64);
    uint32_t seed = 99;
    for (int i = 0; i < 64 * 8; i++)
        if ((seed = seed * 1103515245u + 12345u) >> 24 < 2) random_sparse[(size_t)i / 8] |= (uint8_t)(0x80 >> (i % 8));
    std::vector<std::vector<uint8_t>> masks = {
        std::vector<uint8_t>(24, 0),                       // empty
        std::vector<uint8_t>(24, 0xB5),                    // dense
        std::vector<uint8_t>(16, 0xFF),                    // all ones
        with_bits(32, {130, 191}),                         // sparse, inside words
        with_bits(24, {0, 63, 64, 127, 128, 191}),         // at word boundaries
        with_bits(32, {255}),                              // the very last bit
        with_bits(40, {7, 8, 200, 319}),                   // at byte boundaries
        random_sparse,
    };
    int compared = 0;
    for (size_t k = 0; k < masks.size(); k++) {
        const std::vector<uint8_t> &b = masks[k];
        int64_t nbytes = (int64_t)b.size(), nwords = nbytes / 8;
        for (int64_t pos = 0; pos <= 8 * nbytes + 1; pos++) {
            int64_t want = plain(b, nbytes, pos < 8 * nbytes ? pos : 8 * nbytes);
            EXPECT_EQ(bitvec_next_one_words(nwords, b.data(), pos), want) << "mask " << k << " at " << pos;
            EXPECT_EQ(bitvec_next_one_bytes(nbytes, b.data(), pos), want) << "mask " << k << " at " << pos;
            int64_t short_bytes = nbytes - 3;
            if (pos <= 8 * short_bytes) {
                EXPECT_EQ(bitvec_next_one_bytes(short_bytes, b.data(), pos), plain(b, short_bytes, pos))
                    << "mask " << k << " at " << pos;
            }
            compared++;
        }
    }
    EXPECT_GT(compared, 2000);
}

TEST_F(PartitionKernel, KernelAndGeneralWayAgree) {
    const char16_t *masks[] = {
        u"1 0 0 0 0 0 0 0 0 0", u"0 0 0 0 0 0 0 0 0 1", u"1 1 1 1 1 1 1 1 1 1",
        u"0 1 0 0 1 1 0 0 0 1", u"1 0 0 1 0 0 0 0 1 0", u"(10⍴0)",
        u"0 0 1 0 0 0 0 1 0 0",
    };
    // Ten items or rows of every element type; 3 Boolean columns cut pieces inside bytes.
    const char16_t *values[] = {
        u"(10⍴1 0 1)",        u"(10 3⍴1 0 1 1)",     u"(10 8⍴1 0 0 1)",
        u"(10⍴¯5 100)",       u"(10 2⍴1000 ¯7)",     u"(10⍴70000 1)",
        u"(10 2⍴0.5 2)",      u"('abcdefghij')",     u"(10 3⍴'xyz⍺')",
        u"(10⍴1J2 3)",        u"(10⍴(1 2)'ab' 3)",   u"(10 2⍴(⊂1 2) 3)",
        u"(10 0⍴0)",
    };
    int compared = 0;
    for (const char16_t *m : masks)
        for (const char16_t *v : values) {
            std::u16string y = u"y←" + std::u16string(v), mk = u"m←" + std::u16string(m);
            HarnessRun r = harness_run({y, mk, u"(m⊂[1]y)≡{2>⍴⍴y:,¨⍵ ⋄ ⍉¨⍵}m⊂[2]{2>⍴⍴⍵:(1,⍴⍵)⍴⍵ ⋄ ⍉⍵}y"});
            std::string text(y.begin(), y.end());
            text += " " + std::string(mk.begin(), mk.end());
            EXPECT_EQ(r.output, "1\n") << text;
            EXPECT_TRUE(r.errors.empty()) << text;
            compared++;
        }
    EXPECT_EQ(compared, 91);
    // An integer mask is squeezed and taken; a scalar one is left to the general way.
    HarnessRun r = harness_run({u"m←1 0 1+0×⍳3", u"≢¨m⊂[1]3 2⍴⍳6", u"≢¨1⊂[1]3 2⍴⍳6"});
    EXPECT_EQ(r.output, "2 1\n1 1 1\n");
}

TEST_F(PartitionKernel, LengthsByTheNarrowestType) {
    struct Case {
        const char16_t *mask;
        int type;
        int64_t first;
    } cases[] = {
        {u"1 0 0 1", ET_INT8, 3},
        {u"1,19999⍴0", ET_INT16, 20000},
        {u"1,(199⍴0),1", ET_INT16, 200},
        {u"1,39999⍴0", ET_INT32, 40000},
        {u"40000⍴1,999⍴0", ET_INT16, 1000},  // 40000 bits, squeezed from int32
    };
    for (const Case &c : cases) {
        harness_run({u"m←" + std::u16string(c.mask), u"y←⍳≢m"});
        Word *m = ws_ptr(harness_symbol(u"m")[SYM_VALUE]), *y = ws_ptr(harness_symbol(u"y")[SYM_VALUE]);
        ws_add_ref(ws_word(m));
        ws_add_ref(ws_word(y));
        Larg() = ws_word(m);
        Rarg() = ws_word(y);
        EXPECT_EQ(op_partition_kernel(OP_PARTITION_LENGTHS), 1);
        Word *r = ws_ptr(Rslt());
        EXPECT_EQ(ws_elem_type(r), c.type) << c.first;
        EXPECT_EQ(pk_item_as_double(r, 0, -1), (double)c.first);
        slot_release(&Larg());
        slot_release(&Rarg());
        slot_release(&Rslt());
    }
    EXPECT_EQ(op_partition_kernel(5), 0);
}

// Every operand of the fused reductions over every mask shape (none, first, last, all ones,
// scattered, sparse) and element type, taken by the kernel or declined, against the same
// reduction of each piece through a dfn.
TEST_F(PartitionKernel, PieceReductionsAgreeWithEachPiece) {
    const char16_t *masks[] = {
        u"(200⍴0)", u"1,199⍴0", u"(199⍴0),1", u"(200⍴1)", u"200⍴1 0 0 1 0 1 1 0 0 0 0",
        u"(200⍴0)≠(⍳200)∊3 150 151",
    };
    const char16_t *values[] = {
        u"200⍴1 0 1 1 0 0 1", u"200⍴¯5 100 3 0", u"200⍴1000 ¯7", u"200⍴70000 1 ¯2",
        u"200⍴0.5 2 ¯1.25", u"200⍴1 ¯1", u"200⍴'ab'", u"200⍴1J2 3", u"200⍴(1 2)3",
        u"200⍴2147483647 2147483647", u"200⍴1E300 ¯1E300",
    };
    const char16_t *fns[] = {u"+", u"×", u"⌈", u"⌊", u"∨", u"∧", u"=", u"≠"};
    int compared = 0;
    for (const char16_t *m : masks)
        for (const char16_t *v : values) {
            std::u16string set[] = {u"m←" + std::u16string(m), u"y←" + std::u16string(v)};
            for (const char16_t *f : fns) {
                std::u16string fast = u"m(" + std::u16string(f) + u"/¨⊂)y",
                               each = u"{" + std::u16string(f) + u"/⍵}¨m⊂y";
                HarnessRun a = harness_run({set[0], set[1], fast}), b = harness_run({set[0], set[1], each});
                std::string text(fast.begin(), fast.end());
                text += " " + std::string(set[0].begin(), set[0].end()) + " " +
                        std::string(set[1].begin(), set[1].end());
                if (!a.errors.empty() || !b.errors.empty()) {
                    ASSERT_EQ(a.errors.size(), 1u) << text;
                    ASSERT_EQ(b.errors.size(), 1u) << text;
                    EXPECT_EQ(a.errors[0].number, b.errors[0].number) << text;
                    continue;
                }
                HarnessRun r = harness_run({set[0], set[1], u"(" + fast + u")≡" + each});
                EXPECT_EQ(r.output, "1\n") << text;
                compared++;
            }
            HarnessRun r = harness_run({set[0], set[1], u"(m(≢¨⊂)y)≡{≢⍵}¨m⊂y"});
            EXPECT_EQ(r.output, "1\n") << std::string(set[1].begin(), set[1].end());
        }
    EXPECT_GT(compared, 300);
}

// Masks long enough to take either scanner: 1 bits far apart (found by words, across word
// boundaries) and close together (by bytes) give the pieces, lengths and sums of the general
// way.
TEST_F(PartitionKernel, SparseAndDenseMasksAgree) {
    const char16_t *masks[] = {
        u"m←1030⍴0 ⋄ m[1 64 65 128 701 1024 1030]←1",  // pieces of 147 on average: words
        u"m←1030⍴0 ⋄ m[2 9 17 300 1029]←1",             // 206: words, none at the start
        u"m←1030⍴1 0 0 0 0 0 1",                        // dense: bytes
        u"m←1030⍴(127⍴0),1",                            // 8 pieces, 128 on average: words
        u"m←1030⍴(110⍴0),1",                            // 9 pieces, 114 on average: bytes
    };
    for (const char16_t *m : masks) {
        HarnessRun r = harness_run({m, u"y←⍳1030", u"(m⊂[1]y)≡,¨m⊂[2]1 1030⍴y", u"(m(≢¨⊂)y)≡{≢,⍵}¨m⊂[2]1 1030⍴y",
                                    u"(m(+/¨⊂)y)≡{+/,⍵}¨m⊂[2]1 1030⍴y", u"(m(⌈/¨⊂)y)≡{⌈/,⍵}¨m⊂[2]1 1030⍴y"});
        std::u16string text(m);
        EXPECT_EQ(r.output, "1\n1\n1\n1\n") << std::string(text.begin(), text.end());
        EXPECT_TRUE(r.errors.empty()) << std::string(text.begin(), text.end());
    }
}

// A mask of rank 2 is RANK ERROR in the kernel itself; an all-zero mask is declined.
TEST_F(PartitionKernel, MaskOfRankTwoAndAllZeros) {
    harness_run({u"m←2 2⍴1 0 0 1", u"z←4⍴0", u"y←⍳4"});
    Word m = harness_symbol(u"m")[SYM_VALUE], z = harness_symbol(u"z")[SYM_VALUE],
         y = harness_symbol(u"y")[SYM_VALUE];
    ws_add_ref(m);
    ws_add_ref(y);
    Larg() = m;
    Rarg() = y;
    AplErr e = apl_catch([] { op_partition_kernel(OP_PARTITION_ENCLOSE); });
    EXPECT_TRUE(e.raised);
    EXPECT_EQ(e.number, EN_RANK);
    EXPECT_EQ(e.source, "op");
    EXPECT_EQ(e.line, PK_LINE_RANK);
    slot_release(&Larg());
    ws_add_ref(z);
    Larg() = z;
    for (int code : {OP_PARTITION_ENCLOSE, OP_PARTITION_LENGTHS, (int)TK_PLUS}) {
        EXPECT_EQ(op_partition_kernel(code), 0) << code;
        EXPECT_EQ(Rslt(), 0u) << code;
        EXPECT_EQ(Larg(), z) << code;
        EXPECT_EQ(Rarg(), y) << code;
    }
    slot_release(&Larg());
    slot_release(&Rarg());
}

// Which reductions the kernel takes, and the type of what it gives.
TEST_F(PartitionKernel, ReductionKernelsByOperandAndType) {
    struct Case {
        const char16_t *y;
        int code;
        int taken;
        int type;  // of the result, before nothing else touches it
    } cases[] = {
        {u"1 0 1 1", TK_PLUS, 1, ET_INT32},   {u"1 0 1 1", TK_AND, 1, ET_BOOL},
        {u"1 0 1 1", TK_NOT_EQUAL, 1, ET_BOOL}, {u"1 2 3 4", TK_PLUS, 1, ET_INT8},
        {u"1000 2 3 ¯4", TK_CEILING, 1, ET_INT16}, {u"1000 2 3 ¯4", TK_FLOOR, 1, ET_INT16},
        {u"0.5 3 3 4", TK_TIMES, 1, ET_DOUBLE}, {u"1 2 3 4", TK_OR, 0, 0},
        {u"1 2 3 4", TK_EQUAL, 0, 0},          {u"'abcd'", TK_CEILING, 0, 0},
        {u"4 2⍴⍳8", TK_PLUS, 0, 0},            {u"1 2 3 4", TK_MINUS, 0, 0},
    };
    for (const Case &c : cases) {
        harness_run({u"m←1 0 1 0", u"y←" + std::u16string(c.y)});
        Word m = harness_symbol(u"m")[SYM_VALUE], y = harness_symbol(u"y")[SYM_VALUE];
        ws_add_ref(m);
        ws_add_ref(y);
        Larg() = m;
        Rarg() = y;
        std::string text(c.y, c.y + std::char_traits<char16_t>::length(c.y));
        EXPECT_EQ(op_partition_kernel(c.code), c.taken) << text << " " << c.code;
        if (c.taken) {
            EXPECT_EQ(ws_elem_type(ws_ptr(Rslt())), c.type) << text << " " << c.code;
            slot_release(&Rslt());
        }
        EXPECT_EQ(Rslt(), 0) << text;
        slot_release(&Larg());
        slot_release(&Rarg());
    }
}

// The kernel's errors through the trains: a mask of another length, and a sum or product that
// leaves the doubles (DOMAIN ERROR, its line by operand, type and the density of the mask);
// nothing is left behind.
TEST_F(PartitionKernel, ErrorsOfTheFusedTrains) {
    struct Case {
        const char16_t *line;
        uint32_t number;
        const char *source;
        int32_t line_no;
    } cases[] = {
        {u"1 0 1(+/¨⊂)1 2", EN_LENGTH, "op", PK_LINE_LENGTH},
        {u"1 0 1(≢¨⊂)1 2", EN_LENGTH, "op", PK_LINE_LENGTH},
        {u"1 0(+/¨⊂)1E308 1E308", EN_DOMAIN, "op_template", PK_LINE_SUM + 6},
        {u"1 0(×/¨⊂)1E200 1E200", EN_DOMAIN, "op_template", PK_LINE_PRODUCT + 6},
        {u"(1,199⍴0)(×/¨⊂)200⍴127", EN_DOMAIN, "op_template", PK_LINE_PRODUCT + 1},
        {u"(200⍴1 0)(×/¨⊂)200⍴1E300 1E10", EN_DOMAIN, "op_template", PK_LINE_PRODUCT + 6},
    };
    for (const Case &c : cases) {
        HarnessRun r = harness_run({c.line});
        std::string text(c.line, c.line + std::char_traits<char16_t>::length(c.line));
        ASSERT_EQ(r.errors.size(), 1u) << text;
        EXPECT_EQ(r.errors[0].number, c.number) << text;
        EXPECT_EQ(r.errors[0].source, c.source) << text;
        EXPECT_EQ(r.errors[0].line, c.line_no) << text;
        EXPECT_EQ(census_faults(), 0) << text;
        ws_check(2);
    }
}

}  // namespace
