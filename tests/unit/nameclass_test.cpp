// Name classes and the clocks: the subclass of each kind of value, ⎕SHADOW over a moving heap,
// the special names, the local time of ⎕TS, the choice and calibration of time sources, and the
// free-space figure of ⎕WA.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "bytecode/idioms.h"
#include "census_test.h"
#include "testheap.h"
#include "memory/regs.h"
#include "memory/walks/wscheck.h"
#include "names/ns.h"
#include "names/symtab.h"
#include "sysfns/delay.h"
#include "sysfns/nameclass.h"

namespace {

struct NameClass : CensusLines {};

TEST_F(NameClass, ValueSubclassRows) {
    harness_run({u"v←1 2 3", u"⎕FX 'r←f x' 'r←x'", u"⎕FX 'r←(g op) x' 'r←g x'", u"d←{⍵}",
                 u"dop←{⍺⍺ ⍵}", u"h←+/", u"n←⎕NS ''"});
    struct {
        const char *what;
        Word value;
        int cls10, subclass;
    } cases[] = {
        {"variable", harness_value(u"v"), 20, 21},
        {"defined function", harness_value(u"f"), 30, 31},
        {"dfn", harness_value(u"d"), 30, 32},
        {"primitive code", 37, 30, 33},
        {"derived function", harness_value(u"h"), 30, 33},
        {"defined operator", harness_value(u"op"), 40, 41},
        {"dop", harness_value(u"dop"), 40, 42},
        {"operator code", 37, 40, 43},
        {"namespace", harness_value(u"n"), 90, 91},
        {"system name", 0, 150, 150},
        {"method", 0, 70, 36},
    };
    for (auto &c : cases) EXPECT_EQ(value_subclass(c.value, c.cls10, 0, 0), c.subclass) << c.what;
    EXPECT_EQ(value_subclass(0, 70, NSC_INTEGER, 0), 0) << "a method in the integer form";
    // The same names through their entries.
    EXPECT_EQ(name_subclass(harness_symbol(u"op"), NSC_INTEGER), 41);
    EXPECT_EQ(name_subclass(harness_symbol(u"n"), 0), 91);
}

TEST_F(NameClass, ClassSpaceAndIndirectValue) {
    harness_run({u"n←⎕NS ''"});
    Word *ns = ns_space_of(harness_value(u"n"));
    Word saved = ns[NS_FLAGS];
    ns[NS_FLAGS] |= NSF_CLASS;
    EXPECT_EQ(value_subclass(harness_value(u"n"), 90, 0, 0), 94);
    ns[NS_FLAGS] = saved;
    // An indirect value of subtype 4, in a C buffer: only its type word is read.
    Word ind[5] = {-5, 1, BK_INDIRECT | 4 << 4, 0, 0};
    EXPECT_EQ(value_subclass(ws_word(ind), 20, 0, 0), 26);
    EXPECT_EQ(value_subclass(ws_word(ind), 80, 0, 0), 26);
    EXPECT_EQ(value_subclass(ws_word(ind), 80, NSC_INTEGER, 0), 0);
}

TEST_F(NameClass, IdiomCodes) {
    for (int i = 0; i < IDIOM_COUNT; i++)
        EXPECT_EQ(value_subclass(256 + i, 30, 0, 0), idiom_entry(i)->kind) << i;
    EXPECT_EQ(apl_catch([] { value_subclass(317, 30, 0, 0); }).number, (uint32_t)EN_NONCE);
    EXPECT_EQ(apl_catch([] { value_subclass(511, 30, 0, 0); }).number, (uint32_t)EN_NONCE);
}

// ⎕SHADOW tokenises its names with a fresh name list while the running line's list waits in a
// root: with the heap shifted and checked at every allocation, the waiting list must be held
// once only (a second holder without a count is a reference-count fault, system error 4).
TEST_F(NameClass, ShadowTokenisesAcrossAMovingHeap) {
    harness_run({u"v←'gv' ⋄ w←'gw'", u"⎕FX 'r←f' '⎕SHADOW ''v w''' 'v←1 ⋄ w←2' 'r←v+w'"});
    uint64_t moves;
    HarnessRun r =
        harness_run_shifted({u"f", u"{⎕SHADOW 2 1⍴'vw' ⋄ v←⍵ ⋄ v}3", u"⎕SHADOW 'v 1'", u"v w"}, &moves);
    ASSERT_EQ(r.errors.size(), 1u);
    EXPECT_EQ(r.errors[0].number, (uint32_t)EN_DOMAIN);
    EXPECT_EQ(r.output, "3\n3\n gv  gw \n");
    EXPECT_GT(moves, 20u) << "the heap moved while the names were tokenised";
    EXPECT_EQ(ws_check_guarded(), 0);
}

// The nested form of ⎕NC makes its result with the argument's rank read before the result's
// allocation, which can move the argument (the rank read after it came from whatever lay there,
// and the shape written past the result's block broke the heap: system error 5).
TEST_F(NameClass, NestedClassesAcrossAMovingHeap) {
    harness_run({u"dd←{⍺⍺ ⍵⍵ ⍵} ⋄ x←1 ⋄ f←{⍵}"});
    census_expect_same_when_shifted(
        {u"⎕NC 'dd' 'x'", u"⎕NC ⊂'f'", u"⎕NC 2 2⍴'dd' 'x' 'f' 'nope'", u"⍴⎕NC 1 1 3⍴'x' 'f' 'dd'", u"⎕NC 0⍴⊂'x'"},
        10);
}

// The two-item ⎕DR marks exact conversions in a mask made before the values: the values'
// allocation moves it, and the bits went to its old place (the mask shown wrong, or a broken
// display).
TEST_F(NameClass, CheckedConversionAcrossAMovingHeap) {
    census_expect_same_when_shifted({u"(0 83) ⎕DR 200 5", u"(0 80) ⎕DR 65 ¯1", u"(0 323) ⎕DR 1.5 2 3E10"}, 5);
}

TEST(SpecialNames, TenTexts) {
    const char16_t *texts[] = {u"⍺", u"⍵", u"∇", u"#", u".", u"⍺⍺", u"⍵⍵", u"∇∇", u"##", u".."};
    for (int i = 0; i < 10; i++) {
        std::u16string t = texts[i];
        EXPECT_EQ(special_name_index(t.data(), (Word)t.size(), ET_CHAR16), i + 1) << i;
        EXPECT_EQ(special_name_length(t.data(), ET_CHAR16, (Word)t.size()), (int)t.size()) << i;
    }
    for (const char16_t *t : {u"⍺⍵", u"a", u"⍺⍺⍺", u"", u"#."}) {
        std::u16string s = t;
        EXPECT_EQ(special_name_index(s.data(), (Word)s.size(), ET_CHAR16), 0);
    }
    EXPECT_EQ(SpecialNameTokens[2], 1) << "⍵ is dfn symbol 1";
    EXPECT_EQ(SpecialNameTokens[4], -1) << "# has no dfn value";
}

TEST(Clocks, LocalTimeUnderUtc) {
    const char *old = getenv("TZ");
    std::string saved = old ? old : "";
    setenv("TZ", "UTC", 1);
    tzset();
    tm t{};
    t.tm_year = 2026 - 1900;
    t.tm_mon = 11;
    t.tm_mday = 11;
    t.tm_hour = 20;
    t.tm_min = 31;
    t.tm_sec = 5;
    timespec ts{timegm(&t), 250000000};
    int32_t out[7];
    local_time_fields(ts, out);
    const int32_t want[7] = {2026, 12, 11, 20, 31, 5, 250};
    for (int i = 0; i < 7; i++) EXPECT_EQ(out[i], want[i]) << i;
    if (old) setenv("TZ", saved.c_str(), 1);
    else unsetenv("TZ");
    tzset();
}

TEST(Clocks, TimeSourceChoice) {
    EXPECT_EQ(time_source_select(PROF_MODE_CPU), 7);
    EXPECT_EQ(time_source_select(PROF_MODE_ELAPSED), 6);
    EXPECT_EQ(time_source_select(TIME_SOURCE_CONSTANT), 8);
    for (int row = 2; row <= 5; row++) {
        EXPECT_FALSE(TimeSourceTable[row].available()) << row;
        EXPECT_EQ(time_source_select(row), TIME_SOURCE_NONE) << row;
    }
    EXPECT_EQ(time_source_select(PROF_MODE_COVERAGE), TIME_SOURCE_NONE);
    double overhead = -1, resolution = -1;
    EXPECT_EQ(time_source_calibrate(TIME_SOURCE_CONSTANT, 20, &overhead, &resolution), 0);
    EXPECT_EQ(overhead, -1) << "a constant reading has no positive difference";
    EXPECT_EQ(time_source_calibrate(6, 20, &overhead, &resolution), 1);
    EXPECT_GT(overhead, 0);
}

TEST(Clocks, FreeSpaceNeverNegative) {
    EXPECT_EQ(ws_available_of(1 << 20, 1 << 19), 8.0 * ((1 << 17) - (1 << 16) - 1));
    EXPECT_EQ(ws_available_of(1 << 20, 1 << 20), 0);
    EXPECT_EQ(ws_available_of(1 << 20, 2 << 20), 0);
}

TEST(Clocks, CountFromFirstCall) {
    double c = cpu_ms(), e = elapsed_ms();
    EXPECT_GE(c, 0);
    EXPECT_GE(e, 0);
    EXPECT_GE(elapsed_ms(), e);
}

}  // namespace
