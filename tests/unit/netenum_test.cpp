// :For … :In over a .NET collection through a fake bridge table: the enumerator asked of the
// object (slot 57), each item fetched as the loop steps (slot 58) and the enumerator released
// when the loop ends however it ends; objects that give no enumerator stay one item; the items
// left of an enumerator taken as one vector (slot 59).
#include <gtest/gtest.h>

#include <vector>

#include "com/enumerate.h"
#include "dotnet/bridge.h"
#include "dotnet/netobjects.h"
#include "harness.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/walks/wscheck.h"
#include "netfake.h"

namespace {

BridgeFn enum_table[BRIDGE_SLOTS];
FakeRef enum_object, enum_enumerator;

// The collection the fake enumerates, where its enumerator stands, and what the slots saw.
struct EnumState {
    std::vector<int32_t> items;
    size_t at;
    int fail_at;  // the item whose fetch answers DOMAIN ERROR, -1 for none
    bool enumerable;
    int opened, released, fetched;
} st;

uint64_t fake_enumerator(const BridgeFn *, void *, uint64_t object) {
    EXPECT_EQ(object, ref_of(enum_object));
    if (!st.enumerable) return 0;
    st.opened++;
    st.at = 0;
    return ref_of(enum_enumerator);
}

int fake_next(const BridgeFn *, void *, uint64_t e, Word *slot) {
    EXPECT_EQ(e, ref_of(enum_enumerator));
    EXPECT_EQ(*slot, 0);
    if ((int)st.at == st.fail_at) return EN_DOMAIN;
    if (st.at >= st.items.size()) return 0;
    st.fetched++;
    *slot = ws_word(pk_int_scalar(st.items[st.at++]));
    return 0;
}

int fake_rest(const BridgeFn *, void *, uint64_t e, Word *slot) {
    EXPECT_EQ(e, ref_of(enum_enumerator));
    Word n = (Word)(st.items.size() - st.at);
    Word *v = ws_alloc_array(ET_POINTER, 1, n);
    for (Word k = 0; k < n; k++) ws_array_data(v)[k] = ws_word(pk_int_scalar(st.items[st.at + k]));
    *slot = ws_word(v);
    st.at = st.items.size();
    return 0;
}

void fake_release_counted(const BridgeFn *, void *, uint64_t ref) {
    if (ref == ref_of(enum_enumerator)) st.released++;
}

struct NetEnum : ::testing::Test {
    void SetUp() override {
        harness_begin();
        st = {{10, 20, 30}, 0, -1, true, 0, 0, 0};
        for (FakeRef *r : {&enum_object, &enum_enumerator}) *r = {1, 1, 0, enum_table, 0};
        enum_table[0] = bridge_fn(fake_release);  // usable
        enum_table[BRIDGE_RELEASE] = bridge_fn(fake_release_counted);
        enum_table[BRIDGE_ENUMERATOR] = bridge_fn(fake_enumerator);
        enum_table[BRIDGE_NEXT_ITEM] = bridge_fn(fake_next);
        enum_table[BRIDGE_ENUMERATE] = bridge_fn(fake_rest);
        bridge_test_install(enum_table);
        harness_run({u"o←⎕NS ''", u"p←⎕NS ''",
                     u"⎕FX 'r←walk x;i' 'r←⍬' ':For i :In x' 'r,←i' ':EndFor'",
                     u"⎕FX 'r←cut x;i' 'r←⍬' ':For i :In x' ':If i=20' ':Continue' ':EndIf' "
                     u"':If i=30' ':Leave' ':EndIf' 'r,←i' ':EndFor' 'r,←99'",
                     u"⎕FX 'r←nest x;i;j' 'r←⍬' ':For i :In x' ':For j :In x' 'r,←i+j' ':EndFor' "
                     u"':EndFor'"});
        bridge_test_bind(harness_value(u"o"), ref_of(enum_object));
    }
    void TearDown() override {
        bridge_test_bind(harness_value(u"o"), 0);
        bridge_test_install(nullptr);
        harness_end();
    }
};

// Each item is fetched as the loop reaches it; the enumerator goes when the loop ends, by its
// end, :Leave or an error; :Continue steps on.
TEST_F(NetEnum, ALoopStepsTheCollectionsEnumerator) {
    EXPECT_EQ(harness_shown({u"walk o"}), "10 20 30\n");
    EXPECT_EQ(st.opened, 1);
    EXPECT_EQ(st.released, 1);
    EXPECT_EQ(harness_shown({u"cut o"}), "10 99\n");
    EXPECT_EQ(st.fetched, 6);  // :Leave at the third item fetches no more
    EXPECT_EQ(st.released, 2);
    // Each loop has an enumerator of its own (the fake's one cursor restarts for each, and the
    // inner loop takes every item).
    st.items = {1, 2};
    EXPECT_EQ(harness_shown({u"nest o"}), "2 3\n");
    EXPECT_EQ(st.released, 4);
    st.items = {};
    EXPECT_EQ(harness_shown({u"⍴walk o"}), "0\n");
    EXPECT_EQ(st.released, 5);
    // An error from the bridge is raised in the loop.
    st.items = {1, 2, 3};
    st.fail_at = 1;
    EXPECT_EQ(harness_shown({u"walk o"}), "error 11\n");
    EXPECT_EQ(harness_shown({u"→"}), "");
    EXPECT_EQ(st.released, 6);
    EXPECT_EQ(ws_check_guarded(), 0);
    // Caught by a trap around the call.
    EXPECT_EQ(harness_shown({u"{0::⎕EN ⋄ walk ⍵}o"}), "11\n");
    EXPECT_EQ(st.released, 7);
    EXPECT_EQ(ws_check_guarded(), 0);
}

// A space without a .NET object, or an object the bridge gives no enumerator over, is the
// loop's one item, as any space is.
TEST_F(NetEnum, ObjectsWithoutAnEnumeratorAreOneItem) {
    EXPECT_EQ(harness_shown({u"(walk p)≡,p"}), "1\n");
    EXPECT_EQ(st.opened, 0);
    st.enumerable = false;
    EXPECT_EQ(harness_shown({u"(walk o)≡,o"}), "1\n");
    EXPECT_EQ(st.released, 0);
    Word v = 1;
    EXPECT_EQ(ole_enum_open(&v), 0);
    EXPECT_EQ(v, 1);
}

// The items an enumerator has left as one vector, simplified; not with a left argument.
TEST_F(NetEnum, TheItemsLeftAsOneVector) {
    LocalRoot slot;
    roots_link(&slot, ws_counted(harness_value(u"o")));
    ASSERT_EQ(ole_enum_open(&slot.value), 1);
    LocalRoot item;
    roots_link(&item, 0);
    EXPECT_EQ(ole_enum_next(&item.value, slot.value, 0, 0), 1);
    EXPECT_EQ(pk_item_as_int(ws_ptr(item.value), 0, -1), 10);
    ole_enum_expand(&slot.value);
    Word *v = ws_ptr(slot.value);
    EXPECT_EQ(ws_kind(v), BK_SIMPLE);
    ASSERT_EQ(ws_array_count(v), 2);
    EXPECT_EQ(pk_item_as_int(v, 1, -1), 30);
    EXPECT_EQ(st.released, 1);  // the enumerator went with the value it was
    // A value that is no enumerator has no next item.
    EXPECT_EQ(ole_enum_next(&item.value, slot.value, 0, 0), 0);
    roots_unlink(&item);
    slot_release(&item.value);
    roots_unlink(&slot);
    slot_release(&slot.value);
    EXPECT_EQ(harness_drop_direct_calls(), 0);
}

// The loop's items and its enumerator under a heap moved at every allocation.
TEST_F(NetEnum, ALoopAcrossAMovingHeap) {
    st.items = {1, 2, 3, 4};
    uint64_t moves = 0;
    HarnessRun r = harness_run_shifted({u"walk o", u"nest o"}, &moves);
    // The fake's one cursor: the inner loop takes every item, so the outer one ends after its
    // first.
    EXPECT_EQ(r.output, "1 2 3 4\n2 3 4 5\n");
    EXPECT_TRUE(r.errors.empty());
    EXPECT_GT(moves, 0u);
    EXPECT_EQ(st.released, 3);
    EXPECT_EQ(ws_check_guarded(), 0);
}

}  // namespace
