// Class queries and casting: monadic ⎕CLASS, dyadic ⎕CLASS (cast views and their members),
// ⎕INSTANCES. Classes come from the test fixture.
#include <gtest/gtest.h>

#include <string>

#include "core/aplmain.h"
#include "harness.h"
#include "memory/walks/wscheck.h"
#include "names/ns.h"
#include "oo/classes.h"
#include "oo_fixture.h"

namespace {

struct OoCast : ::testing::Test {
    void SetUp() override { harness_begin(); }
    void TearDown() override { harness_end(); }
};

// I and J interfaces; B implements J; C (base B) implements I; D (base C); K unrelated.
void oo_cast_classes() {
    oo_test_class(u"I", u"", {}, NSF_INTERFACE);
    oo_test_fn(u"I", u"ifn", u"'r←ifn' 'r←''I'''");
    oo_test_class(u"J", u"", {}, NSF_INTERFACE);
    oo_test_class(u"B", u"", {u"J"});
    oo_test_fn(u"B", u"who", u"'r←who' 'r←''B'''");
    oo_test_fn(u"B", u"bonly", u"'r←bonly' 'r←''b'''");
    oo_test_class(u"C", u"B", {u"I"});
    oo_test_fn(u"C", u"who", u"'r←who' 'r←''C'''");
    oo_test_fn(u"C", u"conly", u"'r←conly' 'r←''c'''");
    oo_test_class(u"D", u"C");
    oo_test_class(u"K");
}

struct OoCastCase {
    const char16_t *line;
    const char *shown;  // the output, or the error
};
void oo_cast_run(const std::vector<OoCastCase> &cases) {
    for (const OoCastCase &c : cases) {
        HarnessRun r = harness_run({c.line});
        std::string got = r.output;
        if (!r.errors.empty()) {
            got = "error " + std::to_string(r.errors[0].number) + "\n";
            harness_run({u"→"});
        }
        EXPECT_EQ(got, c.shown) << std::string(c.line, c.line + std::char_traits<char16_t>::length(c.line)).size();
    }
}

// ⎕CLASS gives the chain with each class's interfaces, for an instance and its class alike.
TEST_F(OoCast, ClassChain) {
    oo_cast_classes();
    harness_run({u"i←⎕NEW C", u"p←⎕NS ''"});
    oo_cast_run({
        {u"⍴⎕CLASS i", "2\n"},
        {u"(⎕CLASS i)≡(C I)(,B J)", "1\n"},
        {u"(⎕CLASS i)≡⎕CLASS C", "1\n"},
        {u"(⎕CLASS ⎕NEW D)≡(,D)(C I)(,B J)", "1\n"},
        {u"⎕CLASS p", "error 16\n"},
        {u"⎕CLASS 1 2", "error 11\n"},
    });
    EXPECT_EQ(ws_check_guarded(), 0);
}

// A cast to the own class is the instance; to a base or an interface a view that shows only
// that level's members (a base's and its bases'); casting the view back gives the instance.
TEST_F(OoCast, Casting) {
    oo_cast_classes();
    harness_run({u"i←⎕NEW C"});
    oo_cast_run({
        {u"i≡C ⎕CLASS i", "1\n"},
        {u"b←B ⎕CLASS i ⋄ b.who", "B\n"},
        {u"b.bonly", "b\n"},
        {u"b.conly", "error 6\n"},
        {u"v←I ⎕CLASS i ⋄ v.ifn", "I\n"},
        {u"v.who", "error 6\n"},
        {u"i≡C ⎕CLASS v", "1\n"},
        {u"(J ⎕CLASS b).⎕NC ⊂'who'", "0\n"},
        {u"K ⎕CLASS i", "error 11\n"},
        {u"i ⎕CLASS i", "error 11\n"},
        {u"C ⎕CLASS C", "error 11\n"},
        {u"1 ⎕CLASS i", "error 11\n"},
        {u"(⎕NS '') ⎕CLASS i", "error 11\n"},
        {u"C ⎕CLASS 1", "error 11\n"},
    });
    harness_run({u"⎕EX 2 1⍴'bv'"});
    EXPECT_EQ(ws_check_guarded(), 0);
}

// ⎕INSTANCES lists the live instances of a class and its derived classes, or of the classes
// implementing an interface, in the order made; a queued instance is left out.
TEST_F(OoCast, Instances) {
    oo_cast_classes();
    harness_run({u"b←⎕NEW B", u"c←⎕NEW C", u"d←⎕NEW D", u"v←B ⎕CLASS c"});
    oo_cast_run({
        {u"(⎕INSTANCES B)≡b c d", "1\n"},
        {u"(⎕INSTANCES C)≡c d", "1\n"},
        {u"(⎕INSTANCES I)≡c d", "1\n"},
        {u"(⎕INSTANCES J)≡b c d", "1\n"},
        {u"⍴⎕INSTANCES K", "0\n"},
        {u"⎕INSTANCES 3", "error 11\n"},
    });
    oo_test_space(u"c")[NS_FLAGS] |= NSF_QUEUED;
    oo_cast_run({{u"(⎕INSTANCES B)≡b d", "1\n"}});
    oo_test_space(u"c")[NS_FLAGS] &= ~NSF_QUEUED;
    EXPECT_EQ(ws_check_guarded(), 0);
}

}  // namespace
