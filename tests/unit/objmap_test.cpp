// The object-identity map: registering, the three trees, lookups, replacing counterparts and
// emptying the map, with every count checked against the slots that hold it.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "census.h"
#include "core/si.h"
#include "harness.h"
#include "memory/regs.h"
#include "names/objmap.h"
#include "testheap.h"

namespace {

struct ObjMap : ::testing::Test {
    void SetUp() override { harness_begin(); }
    void TearDown() override {
        objmap_clear();
        slot_release(&reg_ctx.scratch);
        EXPECT_EQ(census_faults(), 0);
        harness_end();
    }
};

// Items of a nested vector that holds the test's objects, so that they stay put and counted.
Word *holder_items() { return ws_array_data(ws_ptr(reg_ctx.scratch)); }

void make_objects(Word n) {
    reg_ctx.scratch = ws_word(ws_alloc_array(ET_POINTER, 1, n));
    for (Word i = 0; i < n; i++) holder_items()[i] = ws_word(testheap_int_array(ET_INT32, {i, i}));
}

// Height of a subtree; fails the test where the order, the balance bits or the AVL rule break.
int check_tree(Word v, int base, uint64_t lo, uint64_t hi) {
    if (!v) return 0;
    Word *e = ws_ptr(v);
    uint64_t k = (uint64_t)e[base + 2];
    EXPECT_TRUE(k >= lo && k <= hi) << "order of key " << k;
    int l = check_tree(e[base], base, lo, k - 1);
    int r = check_tree(e[base + 1], base, k + 1, hi);
    Word b = e[base + 3];
    EXPECT_TRUE(r - l >= -1 && r - l <= 1) << "AVL rule at key " << k;
    EXPECT_EQ(b, r - l == -1 ? 3 : r - l) << "balance bits at key " << k;
    return 1 + std::max(l, r);
}

void check_trees() {
    Word *m = objmap_get();
    for (int base : {OBJ_BY_OBJECT, OBJ_BY_COUNTERPART, OBJ_BY_ORDER}) check_tree(m[base], base, 0, UINT64_MAX);
}

// Replaces the object in the slot by a fresh array: a copying builder.
void copy_builder(Word *slot) {
    Word *copy = testheap_int_array(ET_INT32, {7});
    slot_release(slot);
    *slot = ws_word(copy);
}

TEST_F(ObjMap, RegisterTwiceThenDistances) {
    make_objects(3);
    Word s = holder_items()[0];
    ws_add_ref(s);
    EXPECT_EQ(objmap_register(nullptr, &s), -1);
    EXPECT_EQ(s, holder_items()[0]) << "a builder that does nothing: its own counterpart";
    EXPECT_EQ(objmap_register(nullptr, &s), 0);
    Word t = holder_items()[1];
    ws_add_ref(t);
    EXPECT_EQ(objmap_register(nullptr, &t), -1);
    EXPECT_EQ(objmap_register(nullptr, &s), 1);
    EXPECT_EQ(objmap_entry_back(0), objmap_find_object(holder_items()[1]));
    EXPECT_EQ(objmap_entry_back(1), objmap_find_object(holder_items()[0]));
    EXPECT_EQ(objmap_entry_by_order(0), objmap_find_object(holder_items()[0]));
    const Word absent[] = {-1, 2, 100};
    for (Word d : absent) {
        EXPECT_EQ(objmap_entry_back(d), nullptr) << d;
        EXPECT_EQ(objmap_entry_by_order(d), nullptr) << d;
    }
    EXPECT_EQ(objmap_find_object(holder_items()[2]), nullptr);
    slot_release(&s);
    slot_release(&t);
    EXPECT_EQ(census_faults(), 0);
}

TEST_F(ObjMap, CopyingBuilderGivesTheSameCopyEveryTime) {
    make_objects(1);
    Word s = holder_items()[0];
    ws_add_ref(s);
    EXPECT_EQ(objmap_register(copy_builder, &s), -1);
    Word copy = s;
    EXPECT_NE(copy, holder_items()[0]);
    EXPECT_EQ(objmap_has_counterpart(copy), 1);
    EXPECT_EQ(objmap_has_counterpart(holder_items()[0]), 0);
    slot_release(&s);
    s = holder_items()[0];
    ws_add_ref(s);
    EXPECT_EQ(objmap_register(copy_builder, &s), 0);
    EXPECT_EQ(s, copy);
    slot_release(&s);
    EXPECT_EQ(census_faults(), 0);
}

// Ascending addresses are the worst order for an unbalanced tree; replacing counterparts
// removes and reinserts entries all over the counterpart tree.
TEST_F(ObjMap, TreesStayBalancedThroughInsertAndReplace) {
    const Word n = 300;
    make_objects(n);
    std::vector<Word> objs(holder_items(), holder_items() + n);
    std::sort(objs.begin(), objs.end());
    for (Word v : objs) {
        ws_add_ref(v);
        EXPECT_EQ(objmap_register(nullptr, &v), -1);
        slot_release(&v);
    }
    check_trees();
    EXPECT_EQ(objmap_get()[OBJ_ORDER], n);
    // Give every third entry a new counterpart; the old one is no counterpart any more.
    reg_ctx.regs[REG_WORK].value = ws_word(ws_alloc_array(ET_POINTER, 1, n));
    for (Word i = 0; i < n; i += 3) {
        Word fresh = ws_word(testheap_int_array(ET_INT32, {i}));
        ws_array_data(ws_ptr(reg_ctx.regs[REG_WORK].value))[i] = fresh;
        Word old = objs[(size_t)i];
        Word *e = objmap_set(old, fresh);
        ASSERT_NE(e, nullptr) << i;
        EXPECT_EQ(e[OBJ_OBJECT], old);
        EXPECT_EQ(objmap_has_counterpart(old), 0) << i;
        EXPECT_EQ(objmap_has_counterpart(fresh), 1) << i;
    }
    check_trees();
    EXPECT_EQ(census_faults(), 0);
    slot_release(&reg_ctx.regs[REG_WORK].value);
}

TEST_F(ObjMap, SetOfANonCounterpartChangesNothing) {
    make_objects(2);
    Word s = holder_items()[0];
    ws_add_ref(s);
    objmap_register(nullptr, &s);
    slot_release(&s);
    Word count = ws_ptr(holder_items()[1])[1];
    EXPECT_EQ(objmap_set(holder_items()[1], holder_items()[0]), nullptr);
    EXPECT_EQ(ws_ptr(holder_items()[1])[1], count);
    EXPECT_EQ(objmap_find_in_counterparts(ws_ptr(objmap_get()[OBJ_BY_COUNTERPART]), holder_items()[0]),
              objmap_entry_by_order(0));
}

void count_calls(Word *record, Word user) {
    std::vector<Word> *seen = reinterpret_cast<std::vector<Word> *>(user);
    seen->push_back(ws_word(record));
}

TEST_F(ObjMap, ForEachVisitsTheMapThenEntriesNewestFirst) {
    std::vector<Word> seen;
    objmap_for_each(count_calls, (Word)&seen);
    EXPECT_TRUE(seen.empty()) << "no map, no calls";
    Word *m = objmap_get();
    objmap_for_each(count_calls, (Word)&seen);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], ws_word(m));
    make_objects(3);
    for (int i = 0; i < 3; i++) {
        Word v = holder_items()[i];
        ws_add_ref(v);
        objmap_register(nullptr, &v);
        slot_release(&v);
    }
    seen.clear();
    objmap_for_each(count_calls, (Word)&seen);
    ASSERT_EQ(seen.size(), 4u);
    for (int d = 0; d < 3; d++) EXPECT_EQ(seen[1 + d], ws_word(objmap_entry_back(d)));
}

// Emptying the map, directly or by abandoning a transfer, gives back every count it held.
TEST_F(ObjMap, ClearAndAbandonLeaveTheWorkspaceSound) {
    for (int abandon = 0; abandon < 2; abandon++) {
        make_objects(20);
        for (int i = 0; i < 40; i++) {
            Word v = holder_items()[i % 20];
            ws_add_ref(v);
            objmap_register(i % 2 ? copy_builder : nullptr, &v);
            slot_release(&v);
        }
        if (abandon) {
            AplErr e = apl_catch([] { xfer_abandon(); });
            EXPECT_TRUE(e.raised);
        } else {
            objmap_clear();
        }
        EXPECT_EQ(root_slot(RT_OBJECT_MAP), 0);
        for (int i = 0; i < 20; i++) EXPECT_EQ(ws_ptr(holder_items()[i])[1], 1) << i;
        slot_release(&reg_ctx.scratch);
        EXPECT_EQ(census_faults(), 0);
        ws_check(2);
    }
}

}  // namespace
