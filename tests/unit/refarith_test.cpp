// Scalar functions, match and grade on .NET objects against a fake bridge table: spaces bound
// to stand-in bridge objects go to slots 60, 61 and 55; plain references are declined.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "census.h"
#include "core/tokens/tokens.h"
#include "harness.h"
#include "dotnet/bridge.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/walks/wscheck.h"
#include "names/symtab.h"
#include "structural/refarith.h"
#include "sysfns/errtext.h"
#include "testheap.h"

namespace {

// What the fake bridge saw and how it answers.
struct FakeCall {
    uint64_t xref = 0, yref = 0;
    Word first = 0, second = 0;  // the pair's items
    int code = -1;
    int descending = -1;
    std::vector<uint64_t> sorted;
};
FakeCall seen;
enum FakeMode { GIVE_VALUE, GIVE_NOTHING, GIVE_ERROR };
FakeMode mode;
int64_t truth;         // the comparison's answer, and the value of every other function
int sort_answer;

void give_int(Word *slot, int64_t v) {
    Word *z = testheap_int_array(ET_INT8, {v}, {-1});
    Word old = *slot;
    *slot = ws_word(z);
    slot_release(&old);
}

int fake_dyadic(const BridgeFn *, void *, Word *pair, uint64_t xref, uint64_t yref, Word *result, int code) {
    seen.xref = xref;
    seen.yref = yref;
    seen.first = ws_array_data(ws_ptr(*pair))[0];
    seen.second = ws_array_data(ws_ptr(*pair))[1];
    seen.code = code;
    if (mode == GIVE_ERROR) return EN_DOMAIN;
    if (mode == GIVE_VALUE) give_int(result, truth);
    return 0;
}

int fake_monadic(const BridgeFn *, void *, Word *argument, uint64_t ref, int code) {
    seen.xref = ref;
    seen.code = code;
    if (mode == GIVE_ERROR) return EN_DOMAIN;
    give_int(argument, truth);
    return 0;
}

// Orders by handle, descending when asked.
int fake_sort(const BridgeFn *, void *, uint64_t *refs, int64_t count, int descending) {
    seen.sorted.assign(refs, refs + count);
    seen.descending = descending;
    std::vector<uint64_t> idx(count);
    for (int64_t i = 0; i < count; i++) idx[i] = i;
    std::stable_sort(idx.begin(), idx.end(), [&](uint64_t a, uint64_t b) {
        return descending ? refs[a] > refs[b] : refs[a] < refs[b];
    });
    for (int64_t i = 0; i < count; i++) refs[i] = idx[i];
    return sort_answer;
}

BridgeFn fake_table[64];

struct RefArith : ::testing::Test {
    void SetUp() override {
        harness_begin();
        HarnessRun r = harness_run({u"n←⎕NS ''", u"m←⎕NS ''", u"x←⎕NS ''", u"y←⎕NS ''"});
        EXPECT_TRUE(r.errors.empty());
        fake_table[BRIDGE_DYADIC] = bridge_fn(fake_dyadic);
        fake_table[BRIDGE_MONADIC] = bridge_fn(fake_monadic);
        fake_table[BRIDGE_SORT] = bridge_fn(fake_sort);
        bridge_test_install(fake_table);
        bridge_test_bind(value(u"x"), 202);
        bridge_test_bind(value(u"y"), 101);
        seen = FakeCall();
        mode = GIVE_VALUE;
        truth = 1;
        sort_answer = 0;
    }
    void TearDown() override {
        bridge_test_install(nullptr);
        reg_release_all();
        EXPECT_EQ(census_faults(), 0);
        EXPECT_EQ(ws_check_guarded(), 0);
        harness_end();
    }
    static Word value(const char16_t *name) { return harness_symbol(name)[SYM_VALUE]; }
    // Larg and Rarg hold the values of the names (counted).
    static void args(const char16_t *left, const char16_t *right) {
        reg_release_all();
        Larg() = value(left);
        Rarg() = value(right);
        ws_add_ref(Larg());
        ws_add_ref(Rarg());
    }
    static std::string shown(const std::vector<std::u16string> &lines) {
        HarnessRun r = harness_run(lines);
        EXPECT_TRUE(r.errors.empty());
        return r.output;
    }
};

TEST_F(RefArith, PlainReferencesAreDeclined) {
    EXPECT_EQ(ns_net_object_ref(value(u"n")), 0u);
    EXPECT_EQ(ns_net_object_ref(value(u"x")), 202u);
    for (int code : {TK_PLUS, TK_EQUAL}) {
        args(u"n", u"m");
        EXPECT_EQ(refarith_dyadic(code), 0);
        EXPECT_EQ(Rslt(), 0);
    }
    Held a(ws_ptr(value(u"n"))), b(ws_ptr(value(u"m")));
    ws_add_ref(a.root.value);
    ws_add_ref(b.root.value);
    EXPECT_EQ(refarith_equal(a.slot(), b.slot()), 0);
    EXPECT_EQ(seen.code, -1) << "the bridge was never called";
    args(u"n", u"n");
    AplErr e = apl_catch([] { refarith_monadic(TK_MINUS); });
    EXPECT_TRUE(e.raised);
    EXPECT_EQ(e.number, (uint32_t)EN_DOMAIN);
    EXPECT_EQ(e.source, "refarith");
}

TEST_F(RefArith, MaximumAndMinimumKeepOneArgumentItself) {
    for (int code : {TK_CEILING, TK_FLOOR}) {
        for (int64_t t : {1, 0}) {
            truth = t;
            args(u"x", u"y");
            ASSERT_EQ(refarith_dyadic(code), 1);
            EXPECT_EQ(Rslt(), t ? Larg() : Rarg());
            EXPECT_EQ(seen.code, code);
            EXPECT_EQ(seen.xref, 202u);
            EXPECT_EQ(seen.yref, 101u);
            EXPECT_EQ(seen.first, Larg());
            EXPECT_EQ(seen.second, Rarg());
        }
    }
    // One side a .NET object is enough; the other's reference is 0.
    truth = 1;
    args(u"x", u"n");
    ASSERT_EQ(refarith_dyadic(TK_PLUS), 1);
    EXPECT_EQ(seen.yref, 0u);
    EXPECT_EQ(pk_item_as_int(ws_ptr(Rslt()), 0, -1), 1);
}

TEST_F(RefArith, ResiduePassesTheDividendFirst) {
    args(u"x", u"y");
    ASSERT_EQ(refarith_dyadic(TK_STILE), 1);
    EXPECT_EQ(seen.xref, 101u);
    EXPECT_EQ(seen.yref, 202u);
    EXPECT_EQ(seen.first, Rarg());
    EXPECT_EQ(seen.second, Larg());
}

TEST_F(RefArith, BridgeFailures) {
    EXPECT_EQ(std::u16string(dmx_message_format(REFARITH_DETAIL_NO_FUNCTION)),
              u"The .NET framework does not provide a function for this operation");
    mode = GIVE_NOTHING;
    args(u"x", u"y");
    AplErr e = apl_catch([] { refarith_dyadic(TK_TIMES); });
    EXPECT_EQ(e.number, (uint32_t)EN_DOMAIN);
    EXPECT_EQ(e.detail, REFARITH_DETAIL_NO_FUNCTION);
    mode = GIVE_ERROR;
    args(u"x", u"y");
    e = apl_catch([] { refarith_dyadic(TK_TIMES); });
    EXPECT_EQ(e.number, (uint32_t)EN_DOMAIN);
    EXPECT_EQ(e.detail, 0);
    EXPECT_EQ(e.line, REFARITH_LINE_BRIDGE);
    // The monadic entry: the bridge's value replaces the argument.
    mode = GIVE_VALUE;
    truth = 7;
    args(u"x", u"x");
    refarith_monadic(TK_MINUS);
    EXPECT_EQ(seen.xref, 202u);
    EXPECT_EQ(seen.code, TK_MINUS);
    EXPECT_EQ(pk_item_as_int(ws_ptr(Rslt()), 0, -1), 7);
    mode = GIVE_ERROR;
    args(u"x", u"x");
    e = apl_catch([] { refarith_monadic(TK_MINUS); });
    EXPECT_EQ(e.number, (uint32_t)EN_DOMAIN);
    EXPECT_EQ(e.line, REFARITH_LINE_BRIDGE);
    // No table at all: no function for the operation.
    bridge_test_install(nullptr);
    mode = GIVE_VALUE;
    args(u"x", u"y");
    e = apl_catch([] { refarith_dyadic(TK_PLUS); });
    EXPECT_EQ(e.detail, REFARITH_DETAIL_NO_FUNCTION);
    bridge_test_install(fake_table);
}

// Through the evaluator: scalar functions, match and grade reach the bridge.
TEST_F(RefArith, TheEvaluatorHandsObjectsOver) {
    truth = 7;
    EXPECT_EQ(shown({u"x+y"}), "7\n");
    EXPECT_EQ(seen.code, TK_PLUS);
    truth = 1;
    EXPECT_EQ(shown({u"x≡y", u"x=y", u"n≡m", u"n=m"}), "1\n1\n0\n0\n");
    truth = 0;
    EXPECT_EQ(shown({u"x≡y", u"(x y)≡y x", u"x≡x"}), "0\n0\n1\n");
    EXPECT_EQ(shown({u"⍋x y x", u"⍒x y x"}), "2 1 3\n1 3 2\n");
    EXPECT_EQ(seen.descending, 1);
    EXPECT_EQ(seen.sorted, (std::vector<uint64_t>{202, 101, 202}));
    EXPECT_EQ(shown({u"(x y)[⍋x y]≡y x"}), "1\n");
}

TEST_F(RefArith, GradeErrors) {
    struct {
        const char16_t *line;
        uint32_t number;
    } cases[] = {
        {u"⍋2 1⍴x y", EN_RANK},
        {u"⍋x 1", EN_DOMAIN},
        {u"⍋1 x", EN_DOMAIN},
        {u"⍋x n", EN_DOMAIN},
    };
    for (auto &c : cases) EXPECT_EQ(harness_error(c.line).number, c.number);
    sort_answer = EN_LIMIT;
    EXPECT_EQ(harness_error(u"⍋x y").number, (uint32_t)EN_LIMIT);
    bridge_test_install(nullptr);
    EXPECT_EQ(harness_error(u"⍋x y").number, (uint32_t)EN_DOMAIN) << "no bridge to sort";
    bridge_test_install(fake_table);
}

// The reference array lives outside the workspace: when it cannot be had the grade is LIMIT
// ERROR "Out of memory" with the system's error.
TEST_F(RefArith, GradeWithoutMemoryForTheReferences) {
    if (SANITIZED) GTEST_SKIP() << "the sanitizer's shadow memory defeats an address-space limit";
    // Large enough that malloc must ask the system for new address space.
    // In a fresh process: after earlier tests malloc may hold enough free space already.
    std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    shown({u"v←2000000⍴x y"});
    EXPECT_EXIT(
        {
            // Room for everything but the 16 MB of references: a stack that grows or a signal
            // frame while the grade runs must not be what fails.
            limit_address_space(address_space_in_use() + 4 * 1024 * 1024);
            HarnessError e = harness_error(u"⍋v");
            std::exit(e.number == EN_LIMIT && e.detail == 3 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, style);
}

}  // namespace
