// name,←Y in place: the array grows in its own block when nothing else holds it, a shared
// value is copied first, and WS FULL leaves the variable as it was.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "census.h"
#include "harness.h"
#include "names/symtab.h"
#include "testheap.h"

namespace {

struct AppendInPlace : ::testing::Test {
    void SetUp() override { harness_begin(); }
    void TearDown() override {
        EXPECT_EQ(census_faults(), 0);
        harness_end();
    }
    static Word *value_of(const char16_t *name) { return ws_ptr(harness_symbol(name)[SYM_VALUE]); }
};

TEST_F(AppendInPlace, UnsharedArrayKeepsItsBlock) {
    HarnessRun r = harness_run({u"V←⍳10", u"V,←11"});  // the first append moves it next to room
    ASSERT_TRUE(r.errors.empty());
    Word *block = value_of(u"V");
    for (int i = 0; i < 50; i++) {
        r = harness_run({u"V,←12 13"});
        ASSERT_TRUE(r.errors.empty());
        ASSERT_EQ(value_of(u"V"), block) << "append " << i;
    }
    EXPECT_EQ(harness_run({u"⍴V", u"¯3↑V"}).output, "111\n13 12 13\n");
}

TEST_F(AppendInPlace, SharedValueIsCopiedFirst) {
    HarnessRun r = harness_run({u"V←1 2 3", u"W←V", u"V,←4", u"V", u"W", u"V,←W", u"V"});
    EXPECT_TRUE(r.errors.empty());
    EXPECT_EQ(r.output, "1 2 3 4\n1 2 3\n1 2 3 4 1 2 3\n");
}

TEST_F(AppendInPlace, WsFullLeavesTheVariableAsItWas) {
    // 40 MB of int8 shared with W: the append must copy it, and the copy does not fit.
    HarnessRun r = harness_run({u"V←40000000⍴1 2 3", u"W←V"});
    ASSERT_TRUE(r.errors.empty());
    HarnessError e = harness_error(u"V,←4");
    EXPECT_EQ(e.number, (uint32_t)EN_WS_FULL);
    EXPECT_EQ(harness_run({u"⍴V", u"V≡W", u"¯2↑V"}).output, "40000000\n1\n3 1\n");
}

}  // namespace
