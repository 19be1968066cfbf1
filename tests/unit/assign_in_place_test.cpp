// name,←Y in place: the array grows in its own block when nothing else holds it, a shared
// value is copied first, and WS FULL leaves the variable as it was.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bytecode/assign_in_place.h"
#include "census.h"
#include "census_test.h"
#include "harness.h"
#include "memory/regs.h"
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

// The copy's allocation compacts the heap and moves the block that holds the array (a symbol
// in the interpreter, a one-item nested array here): the append must follow it.
TEST(AppendInPlaceHolder, HolderMovedByTheCopysCompaction) {
    testheap_real_init();
    Word *hole = ws_alloc_array(ET_INT32, 1, 8);  // freed below the holder after the compaction
    hole[3] = 8;
    reg_ctx.scratch = ws_word(hole);  // held through the compaction, which frees what nothing holds
    LocalRoot h, v;
    Word *holder = ws_alloc_array(ET_POINTER, 0, 1);
    roots_link(&h, ws_word(holder));
    Word *a = ws_alloc_array(ET_INT32, 1, 3);
    a[3] = 3;
    for (int i = 0; i < 3; i++) reinterpret_cast<int32_t *>(ws_array_data(a))[i] = i + 1;
    ws_array_data(holder)[0] = ws_word(a);
    ws_add_ref(ws_word(a));
    roots_link(&v, ws_word(a));  // a second holder: the append must copy
    Word *y = ws_alloc_array(ET_INT32, 0, 1);
    *reinterpret_cast<int32_t *>(ws_array_data(y)) = 4;
    Rarg() = ws_word(y);
    ws_compact(0, 1);  // no room left at the top: the copy's allocation compacts again
    Word moved = reg_ctx.scratch;
    reg_ctx.scratch = 0;
    ws_release(&moved);
    int word = (int)(ws_array_data(ws_ptr(h.value)) - ws_ptr(h.value));
    Word before = h.value;
    idiom_append_in_place(&h.value, word, ET_INT32, 1, 3, 1, 1);
    EXPECT_NE(h.value, before) << "the holder moved into the hole";
    Word *z = ws_ptr(ws_array_data(ws_ptr(h.value))[0]);
    ASSERT_EQ(z[3], 4);
    const int32_t *d = reinterpret_cast<const int32_t *>(ws_array_data(z));
    EXPECT_EQ(std::vector<int32_t>(d, d + 4), (std::vector<int32_t>{1, 2, 3, 4}));
    EXPECT_EQ(ws_ptr(v.value)[3], 3) << "the other holder keeps the old array";
    EXPECT_TRUE(testheap_walk_ok());
    slot_release(&Rarg());
    slot_release(&v.value);
    slot_release(&h.value);
    roots_unlink(&v);
    roots_unlink(&h);
    testheap_real_free();
}

struct AppendInPlaceLines : CensusLines {};

// A hashed array shared with another name is copied before it grows in place: the copy is made
// in a root and stored back through the name's entry, which its allocation may move (made in
// the entry's slot, it went where the entry lay before: a crash).
TEST_F(AppendInPlaceLines, SharedHashedArrayAcrossAMovingHeap) {
    uint64_t moves;
    HarnessRun r = harness_run_shifted({u"H←1500⌶10×⍳5", u"K←H", u"H,←60 70", u"(H⍳70 30)(K⍳70 30)"}, &moves);
    EXPECT_TRUE(r.errors.empty()) << r.errors.size();
    EXPECT_EQ(r.output, " 7 3  6 3 \n");
    EXPECT_GT(moves, 5u);
    EXPECT_EQ(ws_check_guarded(), 0);
}

}  // namespace
