// Weak references to namespaces: the table's layout and growth, the remote protocol's numbers
// and their drop, release, and the table across compaction and cycle collection. The I-beams
// themselves are exercised by tests/apl/weakrefs.aplt.
#include <gtest/gtest.h>

#include <string>

#include "controls/weakrefs.h"
#include "harness.h"
#include "memory/regs.h"
#include "memory/walks/wscheck.h"
#include "names/ns.h"
#include "testheap.h"
#include "wsimage/image.h"

namespace {

struct WeakRefs : ::testing::Test {
    void SetUp() override { harness_begin(); }
    void TearDown() override {
        weak_ref_drop_table();
        harness_end();
    }
};

// The space of a name, held for the scope of the test (the holder's slot follows compaction).
struct WeakrefsSpace : Held {
    explicit WeakrefsSpace(const std::u16string &name) : Held(nullptr) {
        root.value = ws_counted(harness_value(name));
    }
    Word *record() { return ns_space_of(root.value); }
};

Word *weakrefs_table() { return ws_ptr(root_slot(RT_WEAK_TABLE)); }
Word weakrefs_flags(Word i) { return weakrefs_table()[5 + weakrefs_table()[4] + i]; }
Word &weakrefs_third(Word i) { return weakrefs_table()[5 + 2 * weakrefs_table()[4] + i]; }

// The first ten numbers make a table of ten entries; the eleventh grows it to twenty, the
// columns moved entry for entry, the new entries zero, and no count of a space touched.
TEST_F(WeakRefs, LayoutAndGrowth) {
    harness_run({u"a←⎕NS ''", u"b←⎕NS ''"});
    WeakrefsSpace a(u"a"), b(u"b");
    EXPECT_EQ(weak_ref_table(), nullptr);
    for (uint64_t n = 1; n <= 10; n++) EXPECT_EQ(weak_ref_create(n % 2 ? a.slot() : b.slot()), n);
    Word *t = weakrefs_table();
    EXPECT_EQ(t[2] & 0xFFFF, WEAK_REF_TYPE);
    EXPECT_EQ(t[4], 10);
    EXPECT_GE(ws_block_words(t), 3 * 10 + 5);
    EXPECT_EQ(t[5], ws_word(a.record()));
    EXPECT_EQ(t[6], ws_word(b.record()));
    EXPECT_EQ(weakrefs_flags(3), WRF_IN_USE);
    EXPECT_TRUE(a.record()[NS_FLAGS] & NSF_WEAK);
    weakrefs_third(3) = 7;
    weakrefs_table()[5 + 10 + 1] |= WRF_REMOTE;
    EXPECT_EQ(weak_ref_release(5), a.record());
    EXPECT_EQ(weak_ref_create(a.slot()), 5u) << "the first free entry";
    Word count_a = a.record()[1], count_b = b.record()[1];
    EXPECT_EQ(weak_ref_create(b.slot()), 11u);
    Word *grown = weakrefs_table();
    EXPECT_NE(grown, t);
    EXPECT_EQ(grown[2] & 0xFFFF, WEAK_REF_TYPE);
    EXPECT_EQ(grown[4], 20);
    EXPECT_GE(ws_block_words(grown), 3 * 20 + 5);
    EXPECT_EQ(a.record()[1], count_a);
    EXPECT_EQ(b.record()[1], count_b);
    for (uint64_t n = 1; n <= 10; n++)
        EXPECT_EQ(weak_ref_resolve(n), n % 2 ? a.record() : b.record()) << n;
    EXPECT_EQ(weakrefs_flags(1), WRF_IN_USE | WRF_REMOTE);
    EXPECT_EQ(weakrefs_third(3), 7);
    EXPECT_EQ(weak_ref_resolve(11), b.record());
    EXPECT_EQ(weakrefs_flags(10), WRF_IN_USE);
    for (Word i = 11; i < 20; i++) {
        EXPECT_EQ(grown[5 + i], 0) << i;
        EXPECT_EQ(weakrefs_flags(i), 0) << i;
        EXPECT_EQ(weakrefs_third(i), 0) << i;
    }
    ws_check(2);
}

// The errors, with their source and line.
TEST_F(WeakRefs, Errors) {
    harness_run({u"a←⎕NS ''", u"0⊣2450⌶a"});
    struct Case {
        const char16_t *line;
        int32_t source_line;
    } cases[] = {
        {u"2450⌶1", WRL_NOT_A_SPACE}, {u"2450⌶'a'", WRL_NOT_A_SPACE}, {u"2450⌶,a", WRL_NOT_A_SPACE},
        {u"2452⌶11", WRL_RELEASE},    {u"2452⌶¯1", WRL_RELEASE},
        {u"2451⌶0", WRL_RESOLVE},     {u"2451⌶11", WRL_RESOLVE},
    };
    for (const Case &c : cases) {
        HarnessError e = harness_error(c.line);
        EXPECT_EQ(e.number, (uint32_t)EN_DOMAIN) << (int)(&c - cases);
        EXPECT_EQ(e.source, "weak_references");
        EXPECT_EQ(e.line, c.source_line);
    }
    EXPECT_EQ(weak_ref_release(0), nullptr);
}

// The remote protocol's number of a space is one number, with the remote bit; a space that
// only has an I-beam number gets a new one; a slot with no space answers 0.
TEST_F(WeakRefs, RemoteNumbers) {
    harness_run({u"a←⎕NS ''", u"b←⎕NS ''"});
    WeakrefsSpace a(u"a"), b(u"b");
    Word nothing = 0;
    EXPECT_EQ(weak_ref_remote_id(&nothing), 0u);
    EXPECT_EQ(weak_ref_table(), nullptr) << "nothing made";
    EXPECT_EQ(weak_ref_remote_id(a.slot()), 1u);
    EXPECT_EQ(weak_ref_remote_id(a.slot()), 1u);
    EXPECT_EQ(weakrefs_flags(0), WRF_IN_USE | WRF_REMOTE);
    EXPECT_EQ(weak_ref_create(b.slot()), 2u);
    EXPECT_EQ(weak_ref_remote_id(b.slot()), 3u);
    EXPECT_EQ(weakrefs_flags(2), WRF_IN_USE | WRF_REMOTE);
    EXPECT_EQ(weak_ref_resolve(3), b.record());
}

// A release keeps the remote bit, the third column and the space's mark.
TEST_F(WeakRefs, ReleaseKeepsRemoteBitThirdColumnAndMark) {
    harness_run({u"a←⎕NS ''"});
    WeakrefsSpace a(u"a");
    EXPECT_EQ(weak_ref_remote_id(a.slot()), 1u);
    weakrefs_third(0) = 5;
    EXPECT_EQ(weak_ref_release(1), a.record());
    EXPECT_EQ(weak_ref_resolve(1), nullptr);
    EXPECT_EQ(weakrefs_flags(0), WRF_REMOTE);
    EXPECT_EQ(weakrefs_third(0), 5);
    EXPECT_TRUE(a.record()[NS_FLAGS] & NSF_WEAK);
    EXPECT_EQ(weak_ref_release(1), nullptr) << "an empty entry";
}

// The drop empties and frees the remote entries only; a space loses its mark when no entry
// points to it any more.
TEST_F(WeakRefs, DropRemote) {
    harness_run({u"a←⎕NS ''", u"b←⎕NS ''"});
    WeakrefsSpace a(u"a"), b(u"b");
    EXPECT_EQ(weak_ref_create(a.slot()), 1u);
    EXPECT_EQ(weak_ref_remote_id(a.slot()), 2u);
    EXPECT_EQ(weak_ref_remote_id(b.slot()), 3u);
    weak_ref_drop_remote();
    EXPECT_EQ(weak_ref_resolve(1), a.record());
    EXPECT_EQ(weakrefs_flags(0), WRF_IN_USE);
    for (uint64_t n : {2, 3}) {
        EXPECT_EQ(weak_ref_resolve(n), nullptr) << n;
        EXPECT_FALSE(weakrefs_flags(n - 1) & WRF_IN_USE) << n;
    }
    EXPECT_TRUE(a.record()[NS_FLAGS] & NSF_WEAK) << "number 1 still names it";
    EXPECT_FALSE(b.record()[NS_FLAGS] & NSF_WEAK);
    EXPECT_EQ(weak_ref_create(b.slot()), 2u) << "a dropped entry is free";
}

// Compaction moves the space and the table's word with it; the cycle collector empties the
// entries of a space that nothing reaches and frees it.
TEST_F(WeakRefs, CompactionAndCycleCollection) {
    harness_run({u"x←1000⍴0.5", u"a←⎕NS ''", u"l←⎕NS ''", u"0⊣2450⌶a", u"0⊣2450⌶l", u"⎕EX'x'"});
    Word *before = ns_space_of(harness_value(u"a"));
    ws_compact(0, 0);
    Word *after = ns_space_of(harness_value(u"a"));
    EXPECT_NE(after, before) << "the space moved";
    EXPECT_EQ(weak_ref_resolve(1), after);
    // l held by a count that nothing reaches once its name goes.
    Word *l = ns_space_of(harness_value(u"l"));
    l[1]++;
    harness_run({u"⎕EX'l'"});
    ASSERT_NE(weak_ref_resolve(2), nullptr) << "kept by the stray count";
    ws_collect_cycles();
    EXPECT_EQ(weak_ref_resolve(2), nullptr);
    EXPECT_EQ(weak_ref_resolve(1), ns_space_of(harness_value(u"a")));
    ws_check(2);
}

// Dropping the table (I-beam 2454) leaves every count as it was and every mark cleared.
TEST_F(WeakRefs, DropTableKeepsCounts) {
    harness_run({u"a←⎕NS ''", u"0⊣2450⌶a", u"0⊣2450⌶a"});
    WeakrefsSpace a(u"a");
    Word count = a.record()[1];
    harness_run({u"2454⌶0"});
    EXPECT_EQ(weak_ref_table(), nullptr);
    EXPECT_EQ(a.record()[1], count);
    EXPECT_FALSE(a.record()[NS_FLAGS] & NSF_WEAK);
    ws_check(2);
}

// A saved heap whose table names a space passes the loader's validation: the table's slots are
// not references the space's count must cover.
TEST_F(WeakRefs, ImageWithTableValidates) {
    harness_run({u"a←⎕NS ''", u"0⊣2450⌶a", u"0⊣2450⌶a"});
    Word words = ws_heap.end - ws_heap.start;
    EXPECT_EQ(ws_validate_image(ws_heap.start, words, ws_word(ws_heap.start), 0), 1);
}

}  // namespace
