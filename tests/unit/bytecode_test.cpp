// The bytecode word format and the function-code map.
#include <gtest/gtest.h>

#include "bytecode/bc.h"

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
