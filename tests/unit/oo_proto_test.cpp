// Instance prototypes: the fill of an array of instances is a new instance made by its class's
// niladic constructor, when the fill is used; ⎕NULL for a class with flag 0x100; NONCE ERROR
// for plain namespaces; distribution's prototype item. Classes come from the test fixture.
#include <gtest/gtest.h>

#include <string>

#include "core/aplmain.h"
#include "core/parseint.h"
#include "harness.h"
#include "memory/walks/wscheck.h"
#include "names/ns.h"
#include "oo/classes.h"
#include "oo_fixture.h"
#include "operators/op.h"
#include "testheap.h"

namespace {

struct OoProto : ::testing::Test {
    void SetUp() override { harness_begin(); }
    void TearDown() override { harness_end(); }
};

// C counts its niladic constructor's runs in #.made; A has only a constructor with an
// argument; P has none.
void oo_proto_classes() {
    const Word ctor = MF_PUBLIC | MF_INSTANCE | MF_CONSTRUCTOR;
    harness_run({u"made←0"});
    oo_test_class(u"C");
    oo_test_fn(u"C", u"make", u"'make' '#.made+←1' 'v←7'", ctor);
    oo_test_field(u"C", u"v", MF_PUBLIC | MF_INSTANCE);
    oo_test_class(u"A");
    oo_test_fn(u"A", u"make", u"'make x' 'x'", ctor);
    oo_test_class(u"P");
}

TEST_F(OoProto, FillOfInstances) {
    oo_proto_classes();
    harness_run({u"a←⎕NEW¨C C", u"made←0", u"pa←⎕NEW P", u"na←⎕NEW A 1"});
    struct Case {
        const char16_t *line;
        const char *shown;
        uint32_t error;
    } const cases[] = {
        {u"e←0⍴a ⋄ made", "0\n", 0},               // the fill waits until it is used
        {u"f←⊃e ⋄ made,f.v,(⎕CLASS f)≡,⊂,C", "1 7 1\n", 0},
        {u"f≡⊃e", "0\n", 0},                        // each use makes a new instance
        {u"g←⊃0⍴pa ⋄ (⎕CLASS g)≡,⊂,P", "1\n", 0},  // default construction
        {u"⊃0⍴na", "", EN_LENGTH},                  // no niladic constructor
        {u"⊃0⍴⊂⎕NS ''", "", EN_NONCE},              // a plain namespace has no prototype
        {u"⍴0⍴a", "0\n", 0},
        {u"(0⍴a)≡0⍴⎕NEW C ⋄ made", "1\n3\n", 0},  // prototypes of one class match
        {u"(0⍴a)≡0⍴⊂pa", "0\n", 0},
    };
    for (const Case &c : cases) {
        HarnessRun r = harness_run({c.line});
        EXPECT_EQ(r.output, c.shown) << c.shown;
        if (c.error) {
            ASSERT_EQ(r.errors.size(), 1u) << c.shown;
            EXPECT_EQ(r.errors[0].number, c.error);
            harness_run({u"→"});
        } else {
            EXPECT_TRUE(r.errors.empty()) << (r.errors.empty() ? 0 : r.errors[0].number);
        }
    }
    // A class with flag 0x100 gives ⎕NULL.
    oo_test_space(u"C")[NS_FLAGS] |= NSF_NULL;
    EXPECT_EQ(harness_run({u"(⊃0⍴a)≡⎕NULL"}).output, "1\n");
    oo_test_space(u"C")[NS_FLAGS] &= ~NSF_NULL;
    EXPECT_EQ(ws_check_guarded(), 0);
}

// The record made for an instance names its class; instance_prototype called directly (no
// constructor to run) leaves the instance in the register.
TEST_F(OoProto, RecordAndDirectCall) {
    oo_proto_classes();
    harness_run({u"p←⎕NEW P"});
    pi_reg_set(REG_RSLT, ws_counted(harness_value(u"p")));
    ASSERT_TRUE(oo_class_proto_ref(&Rslt()));
    ASSERT_TRUE(oo_is_class_proto(Rslt()));
    EXPECT_EQ(ns_space_of(ws_ptr(Rslt())[4]), oo_test_space(u"P"));
    instance_prototype(0, REG_RSLT, LA_APPLIED);
    Word *made = ns_space_of(Rslt());
    ASSERT_NE(made, nullptr);
    EXPECT_NE(made, oo_test_space(u"p"));
    EXPECT_EQ(oo_class_of(Rslt()), oo_test_space(u"P"));
    EXPECT_EQ(harness_drop_direct_calls(), 0);
}

// Distribution over an empty array of instances: the prototype item becomes an instance
// before the statement continues with it.
int oo_proto_seen;
int oo_proto_continue(int) {
    oo_proto_seen = ns_space_of(Rslt()) && oo_class_of(Rslt()) == oo_test_space(u"P") ? 1 : -1;
    return 0;
}

TEST_F(OoProto, DistributionItem) {
    oo_proto_classes();
    harness_run({u"e←0⍴⎕NEW¨P P"});
    int (*saved)(int) = parse_continue_statement;
    parse_continue_statement = oo_proto_continue;
    oo_proto_seen = 0;
    pi_reg_set(REG_RSLT, ws_counted(harness_value(u"e")));
    slot_release(&PFUNCTION());
    PFUNCTION() = ws_word(make_fn_node(81));
    apl_catch([] { op_distribute(0); });
    parse_continue_statement = saved;
    EXPECT_EQ(oo_proto_seen, 1);
    EXPECT_EQ(harness_drop_direct_calls(), 0);
}

}  // namespace
