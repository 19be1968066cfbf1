// Source links: the slots of functions, dfns and classes, SourceRef records, setting, sharing
// (into running and suspended dfn frames), the upgrade after a load and the editor's line
// attributes. Every test ends with the census and the workspace check.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "census.h"
#include "core/defn.h"
#include "core/parseint.h"
#include "core/dfn/dfn.h"
#include "harness.h"
#include "memory/regs.h"
#include "memory/walks/wscheck.h"
#include "names/ns.h"
#include "names/symtab.h"
#include "structural/srclink.h"
#include "testheap.h"
#include "threads/thread_life.h"
#include "threads/thread_table.h"

namespace {

struct SrcLink : ::testing::Test {
    void SetUp() override {
        harness_begin();
        HarnessRun r = harness_run({u"0⍴⎕FX 'r←g x' 'r←x'", u"0⍴⎕FX 'r←h x' 'r←x+1'",
                                    u"d←{⍵+1}", u"e←{⍵×2}", u"c←'abc'", u"n←⎕NS ''",
                                    u"k←⎕NS ''"});
        EXPECT_TRUE(r.errors.empty());
    }
    void TearDown() override {
        reg_release_all();
        EXPECT_EQ(census_faults(), 0);
        EXPECT_EQ(ws_check_guarded(), 0);
        harness_end();
    }
    static Word value(const char16_t *name) { return harness_symbol(name)[SYM_VALUE]; }
    // A holder slot (a local root) with one more reference to the symbol of name.
    static Word symbol(const char16_t *name) {
        Word e = ws_word(harness_symbol(name));
        ws_add_ref(e);
        return e;
    }
    static Word *script(const std::u32string &text) {
        return testheap_int_array(ET_CHAR8, std::vector<int64_t>(text.begin(), text.end()));
    }
    // Gives the space of name a class record: a nested vector of three items, all 0.
    static void give_class_record(const char16_t *name) {
        Word *rec = ws_alloc_array(ET_POINTER, 1, 3);
        for (int i = 0; i < 3; i++) ws_array_data(rec)[i] = 0;
        ns_space_of(value(name))[NS_CLASS] = ws_word(rec);
    }
};

TEST_F(SrcLink, SlotsAndNewRecords) {
    EXPECT_FALSE(src_has_link(0));
    EXPECT_FALSE(src_has_link(value(u"c")));
    EXPECT_EQ(src_slot(value(u"n")), nullptr) << "a space without a class record";
    EXPECT_FALSE(src_has_link(value(u"n")));
    EXPECT_EQ(src_slot(value(u"g")), &ws_ptr(value(u"g"))[FNH_CACHE]);
    EXPECT_FALSE(src_has_link(value(u"g")));
    EXPECT_EQ(src_slot(value(u"d")), &ws_ptr(value(u"d"))[DFN_SOURCE]);
    give_class_record(u"k");
    EXPECT_EQ(src_slot(value(u"k")), ws_array_data(ws_ptr(ns_space_of(value(u"k"))[NS_CLASS])) + 2);

    EXPECT_EQ(src_ref_new(0, 1, 2), nullptr);
    Held s(script(U"lines"));
    Held r(src_ref_new(s.root.value, 0xFFFFFFFFu, 7));
    Word *p = r.array();
    EXPECT_EQ(ws_block_words(p), 8);
    EXPECT_EQ(p[1], 1);
    EXPECT_EQ(p[2] & 0xFFFF, 0x5575);
    EXPECT_EQ(p[4], 1);
    EXPECT_EQ(p[5], s.root.value);
    EXPECT_EQ(p[6], (Word)0xFFFFFFFFu) << "unsigned 32 bits in a 64-bit word";
    EXPECT_EQ(p[7], 7);
    EXPECT_EQ(s.array()[1], 2) << "the record holds one reference to the script";
}

// A link set through a symbol holder, on a defined function, a dfn and a class; set again, it
// replaces the old one, which goes; a null script clears it.
TEST_F(SrcLink, SetReplacesAndReleases) {
    give_class_record(u"k");
    Held a(script(U"first")), b(script(U"second"));
    for (const char16_t *name : {u"g", u"d", u"k"}) {
        Held holder(ws_ptr(symbol(name)));
        src_link_set(holder.slot(), a.root.value, 3, 4);
        ASSERT_TRUE(src_has_link(value(name)));
        Word *ref = ws_ptr(*src_slot(value(name)));
        EXPECT_EQ(ref[2] & 0xFFFF, SOURCE_REF_TYPE);
        EXPECT_EQ(ref[SRC_SCRIPT], a.root.value);
        EXPECT_EQ(ref[SRC_FIRST], 3);
        EXPECT_EQ(ref[SRC_COUNT], 4);
        EXPECT_EQ(a.array()[1], 2);
        src_link_set(holder.slot(), b.root.value, 5, 6);
        EXPECT_EQ(a.array()[1], 1) << "the old record went, and its reference to the script";
        EXPECT_EQ(b.array()[1], 2);
        EXPECT_EQ(ws_ptr(*src_slot(value(name)))[SRC_FIRST], 5);
        src_link_set(holder.slot(), 0, 0, 0);
        EXPECT_FALSE(src_has_link(value(name)));
        EXPECT_EQ(b.array()[1], 1);
    }
    // The object itself as the holder.
    Held fn(ws_ptr(value(u"h")));
    ws_add_ref(fn.root.value);
    src_link_set(fn.slot(), a.root.value, 1, 1);
    EXPECT_TRUE(src_has_link(value(u"h")));
    src_drop_link(value(u"h"));
    EXPECT_FALSE(src_has_link(value(u"h")));
    // Objects without a slot: the new record is released at once.
    for (const char16_t *name : {u"c", u"n"}) {
        Held holder(ws_ptr(symbol(name)));
        src_link_set(holder.slot(), a.root.value, 1, 1);
        EXPECT_EQ(a.array()[1], 1);
    }
    // src_drop_link leaves a class alone.
    Held holder(ws_ptr(symbol(u"k")));
    src_link_set(holder.slot(), a.root.value, 1, 1);
    src_drop_link(value(u"k"));
    EXPECT_TRUE(src_has_link(value(u"k")));
}

// A dfn frame forged with the code of dfn (its word 5), not linked anywhere.
Word *dfn_frame_of(Word dfn) {
    Word *f = ws_alloc_words(DFN_WORDS);
    memset(f + 3, 0, (DFN_WORDS - 3) * 8);
    f[1] = 1;
    f[2] = DFN_TYPE;
    f[4] = DFN_COUNT_WORD;
    f[DFN_LINE] = ws_ptr(dfn)[DFN_LINE];
    ws_add_ref(f[DFN_LINE]);
    return f;
}

// Sharing a function's link with a dfn reaches the dfn's frames in the running list and in a
// suspended thread's list, and no other dfn's frames.
TEST_F(SrcLink, ShareReachesRunningAndSuspendedFrames) {
    Held s(script(U"text"));
    {
        Held holder(ws_ptr(symbol(u"g")));
        src_link_set(holder.slot(), s.root.value, 2, 3);
    }
    // Frames of d: one running, one in thread 1's saved list behind a frame of e.
    Word *running = dfn_frame_of(value(u"d"));
    running[3] = reg_ctx.frame_list;
    reg_ctx.frame_list = ws_word(running);
    Word *t = frame_new(0x49, TR_WORDS - 5, TR_COUNTED);
    t[TR_NUMBER] = 1;
    t[TR_WAIT] = WC_SESSION;
    thread_insert_record(t);
    Word *other = dfn_frame_of(value(u"e"));
    Word *suspended = dfn_frame_of(value(u"d"));
    other[3] = ws_word(suspended);
    thread_entry(1)[TR_FRAMES] = ws_word(other);

    src_link_share(value(u"g"), value(u"d"));
    Word link = *src_slot(value(u"g"));
    EXPECT_EQ(*src_slot(value(u"d")), link);
    EXPECT_EQ(running[DFN_SOURCE], link);
    EXPECT_EQ(suspended[DFN_SOURCE], link);
    EXPECT_EQ(other[DFN_SOURCE], 0) << "a frame of another dfn";
    EXPECT_EQ(ws_ptr(link)[1], 4);

    // From an object without a link nothing happens.
    src_link_share(value(u"h"), value(u"d"));
    src_link_share(value(u"c"), value(u"d"));
    EXPECT_EQ(*src_slot(value(u"d")), link);
    EXPECT_EQ(ws_ptr(link)[1], 4);

    // Sharing again replaces each link by itself: no count changes.
    src_link_share(value(u"g"), value(u"d"));
    EXPECT_EQ(ws_ptr(link)[1], 4);

    // Shared from a function to a function: no frames are looked at.
    src_link_share(value(u"g"), value(u"h"));
    EXPECT_EQ(ws_ptr(link)[1], 5);
    frame_pop();
    Word saved = thread_entry(1)[TR_FRAMES];
    thread_entry(1)[TR_FRAMES] = 0;
    ws_ptr(saved)[3] = 0;
    ws_release(&saved);
    Word second = ws_word(suspended);
    ws_release(&second);
    EXPECT_EQ(ws_ptr(link)[1], 3);
}

TEST_F(SrcLink, UpgradeAfterLoad) {
    // A class whose slot holds its lines, a marked function and a marked dfn.
    give_class_record(u"k");
    Word *lines = ws_alloc_array(ET_POINTER, 1, 2);
    ws_array_data(lines)[0] = ws_word(script(U"line one"));
    ws_array_data(lines)[1] = ws_word(script(U"line two"));
    *src_slot(value(u"k")) = ws_word(lines);
    ws_ptr(value(u"g"))[2] |= FNT_SOURCE_MARK;
    ws_ptr(value(u"d"))[DFN_FLAGS] |= DFNF_SOURCE_MARK;
    // The SourceRef's allocation shifts the heap.
    Word start = ws_debug_countdown_start;
    uint64_t compactions = ws_compactions;
    ws_debug_flags |= 0x20;
    ws_debug_countdown = ws_debug_countdown_start = 1;
    src_upgrade_after_load();
    ws_debug_flags &= ~0x20u;
    ws_debug_countdown_start = start;
    EXPECT_GT(ws_compactions, compactions) << "the heap shifted during the walk";

    Word link = *src_slot(value(u"k"));
    ASSERT_EQ(pi_kind(link), BK_RECORD);
    Word *ref = ws_ptr(link);
    EXPECT_EQ(ref[2] & 0xFFFF, SOURCE_REF_TYPE);
    EXPECT_EQ(ref[SRC_FIRST], 0);
    EXPECT_EQ(ref[SRC_COUNT], 0);
    Word *held_lines = ws_ptr(ref[SRC_SCRIPT]);
    EXPECT_EQ(ws_kind(held_lines), BK_NESTED);
    EXPECT_EQ(held_lines[1], 1) << "the lines now belong to the record alone";
    EXPECT_EQ(held_lines[3], 2);
    // No enclosing script: no link, and no mark.
    EXPECT_FALSE(src_has_link(value(u"g")));
    EXPECT_FALSE(src_has_link(value(u"d")));
    EXPECT_EQ(ws_ptr(value(u"g"))[2] & FNT_SOURCE_MARK, 0);
    EXPECT_EQ(ws_ptr(value(u"d"))[DFN_FLAGS] & DFNF_SOURCE_MARK, 0);
    // A second run finds nothing more to do.
    src_upgrade_after_load();
    EXPECT_EQ(*src_slot(value(u"k")), link);
}

TEST_F(SrcLink, LineAttributesOfTheEditorsRecord) {
    auto record = [](Word n) {
        Word *r = ws_alloc_array(ET_POINTER, 1, n);
        for (Word i = 0; i < n; i++) r[4 + i] = 0;
        return r;
    };
    Held full(record(5));
    ws_array_data(full.array())[3] = ws_word(script(U"old"));
    Held value_held(testheap_int_array(ET_INT8, {1, 0, 2}));
    Word v = value_held.root.value;
    ws_add_ref(v);
    src_store_line_attrs(full.root.value, v);
    EXPECT_EQ(ws_array_data(full.array())[3], v);
    EXPECT_EQ(ws_ptr(v)[1], 2);
    // Too short a record, and none: the value is given up, nothing else changes.
    Held shorter(record(3));
    ws_add_ref(v);
    src_store_line_attrs(shorter.root.value, v);
    EXPECT_EQ(ws_ptr(v)[1], 2);
    ws_add_ref(v);
    src_store_line_attrs(0, v);
    EXPECT_EQ(ws_ptr(v)[1], 2);
    for (Word i = 0; i < 3; i++) EXPECT_EQ(ws_array_data(shorter.array())[i], 0);
}

}  // namespace
