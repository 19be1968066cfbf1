// Class records and reference objects of older layouts, built by hand in a harness heap, come
// to the current layout; blocks of the current layout pass through; class-prototype records in
// a value become prototype instances.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include "census.h"
#include "editor/classupgrade.h"
#include "harness.h"
#include "memory/regs.h"
#include "names/extvalue.h"
#include "names/ns.h"
#include "names/symtab.h"
#include "oo/classes.h"
#include "wsimage/image.h"
#include "wsimage/upgrade.h"

namespace {

struct ClassUpgrade : ::testing::Test {
    void SetUp() override { harness_begin(); }
    void TearDown() override {
        EXPECT_EQ(harness_drop_direct_calls(), 0);
        harness_end();
    }
};

// A simple integer vector of one item, held once by its caller.
Word small_array(int64_t v) {
    Word *a = ws_alloc_array(ET_INT64, 1, 1);
    ws_array_data(a)[0] = v;
    a[1] = 1;
    return ws_word(a);
}

// An old class record of n slots in Larg, which holds it once: word 3 the vector 99, slot i
// the vector i+1 (each held by the record only), the plain word 0x5151 after the slots.
void old_class_record(Word n) {
    Word *r = ws_alloc_words(6 + n);
    r[1] = 1;
    r[2] = CLASS_RECORD_TYPE;
    std::fill(r + 3, r + 6 + n, 0);
    r[4] = n;
    r[5 + n] = 0x5151;
    Larg() = ws_word(r);
    Word a = small_array(99);
    ws_ptr(Larg())[3] = a;
    for (Word i = 0; i < n; i++) {
        a = small_array((int64_t)i + 1);
        ws_ptr(Larg())[5 + i] = a;
    }
}

int64_t item_of(Word v) { return ws_is_block(v) ? (int64_t)ws_array_data(ws_ptr(v))[0] : -1; }

// A pointer list of one item naming v (counted), in the scratch register.
void hold_in_list(Word v) {
    Word *list = ws_alloc_words(4);
    list[1] = 1;
    list[2] = BK_PTRLIST | (Word)1 << 4;
    list[3] = ws_counted(v);
    slot_release(&reg_ctx.scratch);
    reg_ctx.scratch = ws_word(list);
}

void drop_holders() {
    slot_release(&Larg());
    slot_release(&reg_ctx.scratch);
}

// A record of five slots held by a register and a list becomes a 14-word record of eight with
// its slots, word 3 and plain word moved; both holders then name it, with the old count; words
// 10-12 stay empty.
TEST_F(ClassUpgrade, FiveSlotRecordIsMadeAgain) {
    EXPECT_EQ(ws_upgrade_class_records(), 0u) << "the clear workspace's spaces are current";
    old_class_record(5);
    hold_in_list(Larg());
    Word *old = ws_ptr(Larg());
    EXPECT_EQ(ws_upgrade_class_records(), 1u);
    Word *fresh = ws_ptr(Larg());
    ASSERT_NE(fresh, old);
    EXPECT_EQ(ws_block_words(fresh), NS_RECORD_WORDS);
    EXPECT_EQ(fresh[1], 2);
    EXPECT_EQ(fresh[2] & 0xFFFF, CLASS_RECORD_TYPE);
    EXPECT_EQ(item_of(fresh[3]), 99);
    EXPECT_EQ(fresh[4], NS_RECORD_SLOTS);
    for (Word i = 0; i < 5; i++) EXPECT_EQ(item_of(fresh[5 + i]), (int64_t)i + 1) << i;
    for (int w : {NS_CLASS, NS_DISPLAY, NS_QUEUE}) EXPECT_EQ(fresh[w], 0) << w;
    EXPECT_EQ(fresh[NS_FLAGS], 0x5151);
    EXPECT_EQ(ws_ptr(reg_ctx.scratch)[3], Larg());
    EXPECT_EQ(ws_upgrade_class_records(), 0u) << "the new record is of the current layout";
    ws_check(2);
    drop_holders();
    ws_check(2);
}

// A record of seven slots: the references that land in words 10 and 11 are gathered into an
// 11-item vector in word 10; the plain word after them goes to word 13.
TEST_F(ClassUpgrade, ReferencesInWordsTenToTwelveAreGathered) {
    old_class_record(7);
    EXPECT_EQ(ws_upgrade_class_records(), 1u);
    Word *fresh = ws_ptr(Larg());
    EXPECT_EQ(fresh[1], 1);
    for (Word i = 0; i < 5; i++) EXPECT_EQ(item_of(fresh[5 + i]), (int64_t)i + 1) << i;
    ASSERT_TRUE(ws_is_block(fresh[NS_CLASS]));
    Word *v = ws_ptr(fresh[NS_CLASS]);
    EXPECT_EQ(ws_kind(v), BK_NESTED);
    ASSERT_EQ(ws_array_count(v), (Word)OO_INFO_ITEMS);
    EXPECT_EQ(v[1], 1);
    EXPECT_EQ(item_of(ws_array_data(v)[0]), 6);
    EXPECT_EQ(item_of(ws_array_data(v)[1]), 7);
    for (int i = 2; i < OO_INFO_ITEMS; i++) EXPECT_EQ(ws_array_data(v)[i], 0) << i;
    EXPECT_EQ(fresh[NS_DISPLAY], 0);
    EXPECT_EQ(fresh[NS_QUEUE], 0);
    EXPECT_EQ(fresh[NS_FLAGS], 0x5151);
    ws_check(2);
    drop_holders();
    ws_check(2);
}

// A reference object (kind 10, subtype 0x0B, 8 words) in Larg: word 3 the vector 3, word 5 the
// vector 5 when with5.
void reference_object(bool with5) {
    Word *r = indirect_alloc(REF_OBJECT_WORDS, REF_OBJECT_SUBTYPE);
    Larg() = ws_word(r);
    Word a = small_array(3);
    ws_ptr(Larg())[3] = a;
    if (with5) {
        a = small_array(5);
        ws_ptr(Larg())[5] = a;
    }
    ws_ptr(Larg())[7] = 0x77;
}

// Word 5 of a reference object takes a counted copy of word 3, its old value released; one
// without word 5, and blocks of other kinds, stay as they were.
TEST_F(ClassUpgrade, ReferenceTargetTakesWordThree) {
    reference_object(true);
    Word five = ws_ptr(Larg())[5];
    ws_add_ref(five);
    Rarg() = five;  // watches the old word 5's count
    EXPECT_TRUE(ws_upgrade_reference_target(&Larg()));
    Word *r = ws_ptr(Larg());
    EXPECT_EQ(r[5], r[3]);
    EXPECT_EQ(ws_ptr(r[3])[1], 2);
    EXPECT_EQ(ws_ptr(Rarg())[1], 1);
    EXPECT_EQ(r[7], 0x77);
    slot_release(&Rarg());
    slot_release(&Larg());
    reference_object(false);
    EXPECT_FALSE(ws_upgrade_reference_target(&Larg()));
    EXPECT_EQ(ws_ptr(Larg())[5], 0);
    Word other = small_array(1);
    EXPECT_FALSE(ws_upgrade_reference_target(&other));
    slot_release(&other);
    slot_release(&Larg());
    reference_object(true);
    EXPECT_EQ(ws_upgrade_reference_targets(), 1u);
    EXPECT_EQ(ws_upgrade_reference_targets(), 0u) << "word 5 already is word 3";
    ws_check(2);
    slot_release(&Larg());
}

// A reference object of 8 words held by a register and by the name ro becomes one of 9 whose
// word 8 links ro's symbol entry; both holders then name it. One of 9 words stays.
TEST_F(ClassUpgrade, ReferenceObjectGetsTheLinkToItsSymbol) {
    harness_run({u"ro←0"});
    reference_object(true);
    Word *sym = harness_symbol(u"ro");
    LocalRoot before;
    roots_link(&before, sym[SYM_VALUE]);
    sym[SYM_VALUE] = ws_counted(Larg());
    Word *old = ws_ptr(Larg());
    EXPECT_EQ(ws_upgrade_reference_objects(), 1u);
    Word *r = ws_ptr(Larg());
    ASSERT_NE(r, old);
    EXPECT_EQ(ws_block_words(r), (Word)REF_OBJECT_LINKED_WORDS);
    EXPECT_EQ(r[1], 2);
    EXPECT_EQ(item_of(r[3]), 3);
    EXPECT_EQ(item_of(r[5]), 5);
    EXPECT_EQ(r[7], 0x77);
    sym = harness_symbol(u"ro");
    EXPECT_EQ(r[REF_OBJECT_SYMBOL], ws_word(sym));
    EXPECT_EQ(sym[SYM_VALUE], Larg());
    EXPECT_EQ(ws_upgrade_reference_objects(), 0u);
    ws_check(2);
    Word v = sym[SYM_VALUE];
    sym[SYM_VALUE] = before.value;
    roots_unlink(&before);
    slot_release(&v);
    slot_release(&Larg());
    ws_check(2);
}

// The ladder runs the steps from the image's version on: an image entering at 0x0B07 has its
// reference objects made again and their word 5 set, but not its class records; one entering
// at 0x0B05 has all three.
TEST_F(ClassUpgrade, LadderRunsTheStepsByEntryVersion) {
    UpgradeOwnerFn owners[UPG_OWNER_STEPS];
    std::copy(std::begin(UpgradeOwnerTable), std::end(UpgradeOwnerTable), owners);
    std::fill(std::begin(UpgradeOwnerTable), std::end(UpgradeOwnerTable), nullptr);
    for (int version : {0x0B07, 0x0B05}) {
        old_class_record(5);
        hold_in_list(Larg());
        slot_release(&Larg());
        reference_object(true);
        ws_post_load_upgrade(version, WS_MODE_INTO_HEAP);
        Word *r = ws_ptr(Larg());
        EXPECT_EQ(ws_block_words(r), (Word)REF_OBJECT_LINKED_WORDS) << std::hex << version;
        EXPECT_EQ(r[5], r[3]) << std::hex << version;
        Word *c = ws_ptr(ws_ptr(reg_ctx.scratch)[3]);
        EXPECT_EQ(ws_block_words(c), version == 0x0B05 ? NS_RECORD_WORDS : 11) << std::hex << version;
        drop_holders();
    }
    EXPECT_EQ(ws_upgrade_runs_step(0x0B07, 0x0B05), 0);
    EXPECT_EQ(ws_upgrade_runs_step(0x0B07, 0x0D01), 1);
    std::copy(std::begin(owners), std::end(owners), UpgradeOwnerTable);
}

// Class-prototype records of class C become C's prototype instance: both items of a nested
// value in Rslt get the same instance, and a bare record in a register is replaced itself.
TEST_F(ClassUpgrade, PrototypeRecordsBecomeInstances) {
    harness_run({u"r←⎕FIX ':Class C' ':Field Public v←5' ':EndClass'", u"i←⎕NEW C"});
    Word cls = ws_word(ns_space_of(harness_value(u"C")));
    Word *z = ws_alloc_array(ET_POINTER, 1, 2);
    ws_array_data(z)[0] = ws_array_data(z)[1] = 0;
    Rslt() = ws_word(z);
    for (int k = 0; k < 2; k++) {
        Word rec = ws_counted(harness_value(u"i"));
        ASSERT_TRUE(oo_class_proto_ref(&rec));
        ws_array_data(ws_ptr(Rslt()))[k] = rec;
    }
    value_instances_to_prototypes(REG_RSLT, 0);
    Word a = ws_array_data(ws_ptr(Rslt()))[0], b = ws_array_data(ws_ptr(Rslt()))[1];
    EXPECT_FALSE(oo_is_class_proto(a));
    EXPECT_EQ(a, b);
    ASSERT_NE(oo_class_of(a), nullptr);
    EXPECT_EQ(ws_word(oo_class_of(a)), cls);
    EXPECT_NE(ns_space_of(a), ns_space_of(harness_value(u"i")));
    slot_release(&Rslt());

    Larg() = ws_counted(harness_value(u"i"));
    ASSERT_TRUE(oo_class_proto_ref(&Larg()));
    value_instances_to_prototypes(REG_LARG, 0);
    EXPECT_FALSE(oo_is_class_proto(Larg()));
    ASSERT_NE(oo_class_of(Larg()), nullptr);
    EXPECT_EQ(ws_word(oo_class_of(Larg())), cls);
    slot_release(&Larg());
}

}  // namespace
