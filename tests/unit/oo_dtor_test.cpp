// Destructors: the queue rule, the destructor chain of derived classes, the end of a chain
// queueing what the instance held, cycles found by the collector, runs at a statement's end
// and before a clear, and errors inside a destructor. Classes come from the test fixture.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "core/aplmain.h"
#include "core/parseint.h"
#include "app.h"
#include "app.h"
#include "harness.h"
#include "memory/walks/wscheck.h"
#include "names/ns.h"
#include "oo/classes.h"
#include "oo_fixture.h"

namespace {

struct OoDtor : ::testing::Test {
    void SetUp() override { harness_begin(); }
    void TearDown() override { harness_end(); }
};

const Word OO_DTOR_FLAGS = MF_PUBLIC | MF_INSTANCE | MF_DESTRUCTOR;

// B and C (derived from B), each with a destructor that appends its class's name to #.log;
// N (derived from B) has none; H has none either.
void oo_dtor_classes() {
    harness_run({u"log←⍬"});
    oo_test_class(u"B");
    oo_test_fn(u"B", u"bend", u"'bend' '#.log,←⊂''B'''", OO_DTOR_FLAGS);
    oo_test_class(u"C", u"B");
    oo_test_fn(u"C", u"cend", u"'cend' '#.log,←⊂''C'''", OO_DTOR_FLAGS);
    oo_test_class(u"N", u"B");
    oo_test_class(u"H");
    oo_test_field(u"H", u"held", MF_PUBLIC | MF_INSTANCE);
}

std::string oo_dtor_log() {
    std::string s = harness_run({u"∊log"}).output;
    if (!s.empty()) s.pop_back();
    return s;
}

// The derived class's destructor runs first, then the base's; a class without one runs its
// base's; each runs once, at the end of the statement that dropped the instance.
TEST_F(OoDtor, ChainOrder) {
    oo_dtor_classes();
    const struct {
        const char16_t *make;
        const char *log;
    } cases[] = {{u"i←⎕NEW C", "CB"}, {u"i←⎕NEW N", "B"}, {u"i←⎕NEW B", "B"}, {u"i←⎕NEW H", ""}};
    for (const auto &c : cases) {
        harness_run({u"log←⍬", c.make});
        HarnessRun r = harness_run({u"x←(≢log),⎕EX 'i'", u"x"});
        EXPECT_TRUE(r.errors.empty());
        EXPECT_EQ(r.output, "0 1\n") << "nothing runs inside the statement";
        EXPECT_EQ(oo_dtor_log(), c.log) << c.log;
        harness_run({u"i←0"});
        EXPECT_EQ(oo_dtor_log(), c.log) << "never twice";
    }
    EXPECT_EQ(root_slot(RT_DESTRUCTOR_QUEUE), 0);
    EXPECT_EQ(root_slot(RT_THIS_LEVEL), 0);
    EXPECT_EQ(ws_check_guarded(), 0);
}

// An instance whose construction failed never reaches its destructor.
TEST_F(OoDtor, FailedConstruction) {
    oo_dtor_classes();
    oo_test_fn(u"C", u"make", u"'make x' 'x'", MF_PUBLIC | MF_INSTANCE | MF_CONSTRUCTOR);
    EXPECT_EQ(harness_error(u"⎕NEW C").number, (uint32_t)EN_LENGTH);
    harness_run({u"→", u"1"});
    EXPECT_EQ(oo_dtor_log(), "");
    EXPECT_EQ(ws_check_guarded(), 0);
}

// Instances held only by a dying instance without destructor are queued when its chain ends:
// one made inside it (a child of it) and one made outside and stored in its field.
TEST_F(OoDtor, HeldInstances) {
    oo_dtor_classes();
    oo_test_fn(u"H", u"keep", u"'keep' 'held←⎕NEW #.C'");
    harness_run({u"h←⎕NEW H", u"h.keep", u"⎕EX 'h'", u"1"});
    EXPECT_EQ(oo_dtor_log(), "CB");
    harness_run({u"log←⍬", u"h←⎕NEW H", u"h.held←⎕NEW B", u"⎕EX 'h'", u"1"});
    EXPECT_EQ(oo_dtor_log(), "B");
    // Held from outside as well: nothing runs until the last reference goes.
    harness_run({u"log←⍬", u"h←⎕NEW H", u"h.held←⎕NEW B", u"k←h.held", u"⎕EX 'h'", u"1"});
    EXPECT_EQ(oo_dtor_log(), "");
    harness_run({u"⎕EX 'k'", u"1"});
    EXPECT_EQ(oo_dtor_log(), "B");
    EXPECT_EQ(ws_check_guarded(), 0);
}

// Two instances that refer to each other are left to the collector: both destructors run once,
// at the next statement's end, not inside the collection.
TEST_F(OoDtor, CycleCollected) {
    oo_dtor_classes();
    harness_run({u"i←⎕NEW C", u"j←⎕NEW B", u"i.o←j ⋄ j.o←i", u"⎕EX 2 1⍴'ij'"});
    EXPECT_EQ(oo_dtor_log(), "");
    ws_collect_cycles();
    EXPECT_NE(root_slot(RT_DESTRUCTOR_QUEUE), 0);
    EXPECT_EQ(ws_array_count(ws_ptr(harness_value(u"log"))), 0) << "queued, not run by the collection";
    harness_run({u"1"});
    std::string log = oo_dtor_log();
    std::sort(log.begin(), log.end());
    EXPECT_EQ(log, "BBC");
    ws_collect_cycles();
    harness_run({u"1"});
    EXPECT_EQ(oo_dtor_log().size(), 3u) << "never twice";
    EXPECT_EQ(ws_check_guarded(), 0);
}

// An error in a destructor suspends it as any error does; once it is cleared the rest of the
// queue runs.
TEST_F(OoDtor, ErrorInDestructor) {
    oo_dtor_classes();
    oo_test_class(u"E");
    oo_test_fn(u"E", u"eend", u"'eend' '#.log,←⊂''E''' '÷0'", OO_DTOR_FLAGS);
    harness_run({u"e←⎕NEW E", u"c←⎕NEW C"});
    HarnessRun r = harness_run({u"⎕EX 2 1⍴'ce'"});
    ASSERT_EQ(r.errors.size(), 1u);
    EXPECT_EQ(r.errors[0].number, (uint32_t)EN_DOMAIN);
    harness_run({u"→"});
    harness_run({u"1"});
    std::string log = oo_dtor_log();
    EXPECT_NE(log.find('E'), std::string::npos);
    EXPECT_NE(log.find("CB"), std::string::npos) << log;
    EXPECT_EQ(root_slot(RT_DESTRUCTOR_QUEUE), 0);
    EXPECT_EQ(ws_check_guarded(), 0);
}

// The queue rule has one home: has-destructor, not queued, not a class. The release rule, the
// collector and the discard all go through it; a queued instance is never queued again.
TEST_F(OoDtor, QueueRule) {
    oo_dtor_classes();
    harness_run({u"p←⎕NS ''", u"q←⎕NS ''"});
    Word *p = oo_test_space(u"p");
    p[NS_FLAGS] |= NSF_DESTRUCTOR | NSF_CLASS;
    EXPECT_FALSE(oo_queue_destructor(p));
    p[NS_FLAGS] &= ~NSF_CLASS;
    p[NS_FLAGS] |= NSF_QUEUED;
    EXPECT_FALSE(oo_queue_destructor(p));
    p[NS_FLAGS] &= ~NSF_QUEUED;
    Word count = p[1];
    EXPECT_TRUE(oo_queue_destructor(p));
    EXPECT_EQ(p[1], count + 1);
    EXPECT_EQ(ns_space_of(root_slot(RT_DESTRUCTOR_QUEUE)), p);
    EXPECT_FALSE(oo_queue_destructor(p));
    harness_run({u"1"});  // the queue runs: p has no class, so no destructor
    EXPECT_EQ(root_slot(RT_DESTRUCTOR_QUEUE), 0);
    // The release rule: q flagged by hand is queued when dropped.
    oo_test_space(u"q")[NS_FLAGS] |= NSF_DESTRUCTOR;
    harness_run({u"⎕EX 'q'", u"1"});
    EXPECT_EQ(root_slot(RT_DESTRUCTOR_QUEUE), 0);
    EXPECT_EQ(ws_check_guarded(), 0);
}

// Before the workspace goes ()CLEAR, )LOAD, exit) every live instance's destructor runs, at
// once; an error inside one comes back and the others still run.
TEST_F(OoDtor, DiscardRunsDestructors) {
    oo_dtor_classes();
    oo_test_class(u"S");
    oo_test_fn(u"S", u"send", u"'send' '⎕←''bye'''", OO_DTOR_FLAGS);
    oo_test_class(u"F");
    oo_test_fn(u"F", u"fend", u"'fend' '#.log,←⊂''F''' '÷0'", OO_DTOR_FLAGS);
    HarnessRun r = harness_run({u"s←⎕NEW S", u"t←⎕NEW S", u"f←⎕NEW F", u"c←⎕NEW C", u"j←⎕NEW H"});
    ASSERT_TRUE(r.errors.empty());
    harness_capture_channel();
    ws_before_discard();
    harness_release_channel();
    std::u32string text = harness_channel_text;
    size_t first = text.find(U"bye");
    EXPECT_NE(first, std::u32string::npos);
    EXPECT_NE(text.find(U"bye", first + 1), std::u32string::npos);
    std::string log = oo_dtor_log();
    std::sort(log.begin(), log.end());
    EXPECT_EQ(log, "BCF");
    EXPECT_EQ(root_slot(RT_DESTRUCTOR_QUEUE), 0);
    EXPECT_NE(oo_test_space(u"s")[NS_FLAGS] & NSF_QUEUED, 0u) << "never queued again";
    EXPECT_EQ(oo_test_space(u"j")[NS_FLAGS] & NSF_QUEUED, 0u);
    harness_run({u"⎕EX 2 1⍴'st'", u"1"});
    EXPECT_EQ(root_slot(RT_DESTRUCTOR_QUEUE), 0);
}

}  // namespace
