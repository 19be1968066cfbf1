// The bytecode word format and the function-code map; the compilation driver's tidying after
// an APL error out of a compilation.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bytecode/bc.h"
#include "census.h"
#include "harness.h"

TEST(BytecodeWord, OperandWordsRoundTrip) {
    for (uint32_t op : {(uint32_t)BC_LOAD, (uint32_t)BC_STORE, (uint32_t)BC_ARGUMENT})
        for (uint32_t reg = 0; reg < 8; reg++)
            for (uint32_t kind = 0; kind < 16; kind++)
                for (uint32_t index : {0u, 1u, 4095u, BC_OPERAND_INDEX_MAX}) {
                    uint32_t w = bc_word_operand(op, reg, kind & 1, kind, index);
                    EXPECT_EQ(bc_op(w), op);
                    EXPECT_EQ(bc_reg(w), reg);
                    EXPECT_EQ(bc_copy(w), kind & 1);
                    EXPECT_EQ(bc_kind(w), kind);
                    EXPECT_EQ(bc_index(w), index);
                }
}

TEST(BytecodeWord, FieldWords) {
    for (uint32_t op = 0; op < 30; op++) {
        uint32_t w = bc_word(op, 0xABCDEF);
        EXPECT_EQ(bc_op(w), op);
        EXPECT_EQ(bc_field(w), 0xABCDEFu);
    }
    uint32_t v = bc_word_velt(4095, 4095);
    EXPECT_EQ(bc_op(v), (uint32_t)BC_VELT);
    EXPECT_EQ(bc_field(v) & 0xFFF, 4095u);
    EXPECT_EQ(bc_field(v) >> 12, 4095u);
    EXPECT_EQ(BC_VERSION, 18);
}

TEST(BytecodeWord, FunctionCodes) {
    EXPECT_EQ(bc_function_code(2), 2u);            // +
    EXPECT_EQ(bc_function_code(98), 98u);          // bracket indexing
    EXPECT_EQ(bc_function_code(111), 111u);
    for (int special : {77, 78, 88, 90, 107, 110}) EXPECT_EQ(bc_function_code(special), 0u);
    EXPECT_EQ(bc_function_code(150), 0u);          // a name-list entry is an operand
    EXPECT_EQ(bc_function_code(256), 256u);        // idioms as they are
    EXPECT_EQ(bc_function_code(316), 316u);
    EXPECT_EQ(bc_function_code(BC_SMALL_SYSFN + 0x20), (uint32_t)(607 - BC_SMALL_SYSFN - 0x20));
    EXPECT_EQ(bc_function_code(BC_SMALL_SYSFN + 0x20), 239u - 0x20);
    EXPECT_EQ(bc_function_code(BC_SMALL_SYSOP + 3), 243u);  // 240 + the code byte
    EXPECT_TRUE(bc_sysfn_supported(24));
    EXPECT_TRUE(bc_sysfn_supported(127));
    EXPECT_FALSE(bc_sysfn_supported(35));
    EXPECT_FALSE(bc_sysfn_supported(128));
}

namespace {

struct BytecodeDriver : ::testing::Test {
    void SetUp() override { harness_begin(); }
    void TearDown() override {
        EXPECT_EQ(census_faults(), 0);
        harness_end();
    }
};

// WS FULL while a compilation makes its code array goes to the session's error point, past the
// driver's own tidying: the error trap frees the arena and clears the busy flag, so the next
// compilation runs. The workspace is filled (each step takes half of what lies above the room
// wanted) to leave a table of room sizes, some below the code array of a 2000-line function
// (about 40 KB) and some above it; on the way, lines that find no room fail with WS FULL too.
TEST_F(BytecodeDriver, WsFullOutOfACompilationLeavesNothingBusy) {
    HarnessRun made = harness_run({u"⎕FX (⊂'r←f'),(⊂'r←0'),2000⍴⊂'r←r+1'", u"f"});
    ASSERT_TRUE(made.errors.empty());
    ASSERT_EQ(made.output, "f\n2000\n");
    int full = 0, compiled = 0;
    for (int room : {4000, 8000, 16000, 32000, 64000, 128000}) {
        std::string digits = std::to_string(room);
        std::vector<std::u16string> lines{u"X←⍬"};
        for (int step = 0; step < 24; step++) {
            lines.push_back(u"n←⌊0⌈(⎕WA-" + std::u16string(digits.begin(), digits.end()) + u")÷16");
            lines.push_back(u"X,←⊂n⍴0.5");
        }
        HarnessRun fill = harness_run(lines);
        for (const HarnessError &e : fill.errors) EXPECT_EQ(e.number, (uint32_t)EN_WS_FULL) << room;
        HarnessRun r = harness_run({u"⍴2(400⌶)'f'", u"1(400⌶)'f'"});
        for (const HarnessError &e : r.errors) {
            EXPECT_EQ(e.number, (uint32_t)EN_WS_FULL) << room;
            full++;
        }
        EXPECT_FALSE(bc_busy) << room;
        EXPECT_EQ(bc_arena_blocks(), 0) << room;
        if (r.errors.empty()) {
            EXPECT_EQ(r.output, "0 4\n1\n") << room;
            compiled++;
        }
        harness_run({u"X←0", u"3(400⌶)'f'"});
    }
    EXPECT_GT(full, 0);
    EXPECT_GT(compiled, 0);
    // With the room back, the function compiles and runs compiled.
    HarnessRun r = harness_run({u"X←0", u"⍴2(400⌶)'f'", u"1(400⌶)'f'", u"f"});
    EXPECT_TRUE(r.errors.empty());
    EXPECT_EQ(r.output, "0 4\n1\n2000\n");
}

}  // namespace
