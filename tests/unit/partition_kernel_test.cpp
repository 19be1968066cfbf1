// The partition kernel against the general way: partitioned enclose along the first axis
// (the kernel) and along the last axis of the transposed argument (the general way) give the
// same pieces for every mask and element type; the lengths by the narrowest type.
#include <gtest/gtest.h>

#include <string>

#include "census.h"
#include "harness.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "names/symtab.h"
#include "operators/partition_kernel.h"
#include "testheap.h"

namespace {

struct PartitionKernel : ::testing::Test {
    void SetUp() override { harness_begin(); }
    void TearDown() override {
        EXPECT_EQ(census_faults(), 0);
        harness_end();
    }
};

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

}  // namespace
