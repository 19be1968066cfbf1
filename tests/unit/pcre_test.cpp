// ⎕R and ⎕S internals: the compile cache (size, order, keys), the buffers freed after an error,
// nothing held in the C heap while a transformation function runs, the resume check of the
// frame's format tag and the library's match limit.
#include <gtest/gtest.h>

#include <string>

#include "census.h"
#include "census_test.h"
#include "core/parseint.h"
#include "harness.h"
#include "interchange/pcre_call.h"
#include "operators/op.h"

namespace {

struct Pcre : ::testing::Test {
    void SetUp() override {
        harness_begin();
        rx_cache_clear();
    }
    void TearDown() override {
        rx_cache_clear();
        rx_match_limit = 0;
        EXPECT_EQ(rbuf_live_count(), 0);
        EXPECT_EQ(census_faults(), 0);
        harness_end();
    }
};

std::string entry_text(int i) {
    const RegexCacheEntry *e = rx_cache_entry(i);
    return e ? std::string(reinterpret_cast<const char *>(e->text), (size_t)e->length) : "";
}

// Plain words take the literal fast path, which compiles nothing: the regex path is asked for.
void regex_search(const std::u16string &pattern, const std::u16string &options = u"") {
    HarnessRun run = harness_run({u"r←('" + pattern + u"' ⎕S 0" + options + u" ⍠ 'Optimise' 0) 'xyz'"});
    EXPECT_TRUE(run.errors.empty()) << std::string(pattern.begin(), pattern.end());
}

TEST_F(Pcre, CacheHoldsSixteenMostRecentFirst) {
    for (char16_t c = u'a'; c < u'a' + 17; c++) regex_search(std::u16string(1, c));
    ASSERT_EQ(rx_cache_count(), REGEX_CACHE_SIZE);
    EXPECT_EQ(entry_text(0), "q");   // the newest
    EXPECT_EQ(entry_text(15), "b");  // 'a' has gone
    for (int i = 0; i < REGEX_CACHE_SIZE; i++) EXPECT_NE(entry_text(i), "a");
    // A hit moves the entry to the front and keeps the others in order.
    regex_search(u"f");
    EXPECT_EQ(entry_text(0), "f");
    EXPECT_EQ(entry_text(1), "q");
    EXPECT_EQ(entry_text(15), "b");
    EXPECT_EQ(rx_cache_count(), REGEX_CACHE_SIZE);
}

TEST_F(Pcre, OptionsArePartOfTheKey) {
    regex_search(u"abc");
    regex_search(u"abc", u" ⍠ 'IC' 1");
    ASSERT_EQ(rx_cache_count(), 2);
    EXPECT_EQ(entry_text(0), "abc");
    EXPECT_EQ(entry_text(1), "abc");
    EXPECT_NE(rx_cache_entry(0)->options, rx_cache_entry(1)->options);
    EXPECT_TRUE(rx_cache_entry(0)->options & PCRE2_CASELESS);
    // Both are found again, not compiled again.
    const RegexCacheEntry *caseless = rx_cache_entry(0);
    regex_search(u"abc");
    EXPECT_EQ(rx_cache_count(), 2);
    EXPECT_EQ(rx_cache_entry(1), caseless);
    // Each pattern of a call has its own entry, compiled once however often it is used.
    HarnessRun run = harness_run({u"((,'x')(,'y')(,'x') ⎕S 3 ⍠ 'Optimise' 0) 'xyx'"});
    EXPECT_TRUE(run.errors.empty());
    EXPECT_EQ(run.output, "0 1 0\n");
    EXPECT_EQ(rx_cache_count(), 4);
}

TEST_F(Pcre, ErrorsFreeEveryBuffer) {
    // Errors raised with buffers alive: at a match (block, line, output), in a transformation
    // string, in a pattern, and in the input.
    const char16_t *lines[] = {
        u"('(a)|(b)' ⎕R '\\2') 'xxab' 'cd'",
        u"('b' ⎕R 'x\\x{0}') 'abc'",
        u"('a' 'b(' ⎕R 'x') 'abc'",
        u"('a' ⎕R 'b') 'abc' 1",
        u"('a' ⎕R 'b') 'abc' (⎕UCS 97 55296)",
    };
    for (const char16_t *line : lines) {
        HarnessError e = harness_error(line);
        EXPECT_NE(e.number, 0u);
        EXPECT_EQ(rbuf_live_count(), 0) << std::string(line, line + 4);
    }
    // And a call after them runs as usual.
    HarnessRun run = harness_run({u"('a' ⎕R 'b') 'abc'"});
    EXPECT_EQ(run.output, "bbc\n");
}

// Every pattern starts with a callout that polls the interrupt flag, so that a pattern
// backtracking at every start position (`(?:a|b)*\d` over many a's: the library's match limit
// counts afresh at each start) ends at an interrupt; options that must lead stay in front, and
// a pattern's own errors are reported at their own offsets.
TEST_F(Pcre, EveryStartPollsTheInterrupt) {
    HarnessRun run = harness_run({u"('(*UTF)(*CRLF)b+' ⎕S 0 1 ⍠ 'Optimise' 0) 'abbc'", u"('(?<=a)b' ⎕S 0 ⍠ 'Optimise' 0) 'abab'"});
    EXPECT_TRUE(run.errors.empty());
    EXPECT_EQ(run.output, " 1 2 \n1 3\n");
    for (int i = 0; i < 2; i++) {
        int callouts = 0;
        pcre2_callout_enumerate(rx_cache_entry(i)->code, [](pcre2_callout_enumerate_block *, void *n) {
            ++*static_cast<int *>(n);
            return 0;
        }, &callouts);
        EXPECT_EQ(callouts, 1) << entry_text(i);
    }
    HarnessError e = harness_error(u"('ab(' ⎕S 0 ⍠ 'Optimise' 0) 'abc'");
    EXPECT_EQ(e.number, (uint32_t)EN_DOMAIN);
}

// A function operand's match space is made under a moving heap: each value's count moves from
// its root to the name's definition before the name is made (held by both, one count had two
// holders: system error 4), and the space is held while its frame is made.
TEST_F(Pcre, FunctionOperandAcrossAMovingHeap) {
    census_expect_same_when_shifted({u"('b'⎕R{⍵.Match,'!'})'abcb'", u"('(a)(b)'⎕S{⍵.Offsets})'xabyab'"});
}

TEST_F(Pcre, NothingOfACallStaysInTheHeapWhileItsFunctionRuns) {
    // An error in the function leaves the call suspended below it: no buffer alive, and the
    // call holds no reference to its cache entry (the cache's own is the only one).
    const char16_t *lines[] = {
        u"('a' ⎕R {÷0}) 'abc'",
        u"('a' ⎕S {÷0}) 'xa' 'ya'",
        u"('a' ⎕R {('(' ⎕R 'x') ⍵⍎'Match'}) 'aaa'",
        u"('a' ⎕R {('b' ⎕R {÷0}) 'b'}) 'abc'",
    };
    for (const char16_t *line : lines) {
        HarnessError e = harness_error(line);
        EXPECT_NE(e.number, 0u);
        EXPECT_EQ(rbuf_live_count(), 0);
        for (int i = 0; i < rx_cache_count(); i++) EXPECT_EQ(rx_cache_entry(i)->refs, 1);
        HarnessRun run = harness_run({u")RESET"});
        EXPECT_EQ(rbuf_live_count(), 0);
    }
    HarnessRun run = harness_run({u"('a' ⎕R {⌽⍵⍎'Match'}) 'abc'"});
    EXPECT_EQ(run.output, "abc\n");
    for (int i = 0; i < rx_cache_count(); i++) EXPECT_EQ(rx_cache_entry(i)->refs, 1);
}

// The engine resumed on a frame whose format tag is not the engine's.
void resume_with_bad_tag(int) {
    pi_top_frame()[RXF_TAG] = 25;
    rx_run(1);
}

TEST_F(Pcre, ResumeChecksTheFormatTag) {
    auto saved = sr_operator_run;
    sr_operator_run = resume_with_bad_tag;
    HarnessError e = harness_error(u"('a' ⎕R 'b') 'abc'");
    sr_operator_run = saved;
    EXPECT_EQ(e.number, (uint32_t)EN_DOMAIN);
    EXPECT_EQ(e.detail, RXD_RESUME);
    EXPECT_EQ(rbuf_live_count(), 0);
}

TEST_F(Pcre, MatchLimitIsAnInternalError) {
    rx_match_limit = 1000;
    HarnessError e = harness_error(u"('(a+)+$' ⎕S 0) 'aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab'");
    EXPECT_EQ(e.number, (uint32_t)EN_DOMAIN);
    EXPECT_EQ(e.detail, RXD_INTERNAL);
    HarnessRun run = harness_run({u"⎕DMX.Message"});
    EXPECT_EQ(run.output.rfind("Internal error", 0), 0u) << run.output;
    // Without the limit the same search ends with no match.
    rx_match_limit = 0;
    run = harness_run({u"⍴('(a+)+$' ⎕S 0) 'aaaaaaaaaaaaaaab'"});
    EXPECT_TRUE(run.errors.empty());
    EXPECT_EQ(run.output, "0\n");
}

struct PcreLines : CensusLines {};

// The match information goes into its space through roots of its own: each value passes out of
// the caller's root first (one reference in two roots: system error 4), and the space is held
// while the frame is pushed (the variables went into a moved block: VALUE ERROR in the function).
TEST_F(PcreLines, TransformationFunctionAcrossAMovingHeap) {
    census_expect_same_when_shifted({u"⎕FX 'r←rev w' 'r←⌽w.Match'", u"('\\w+' ⎕R rev) 'ab cd'",
                                     u"('\\d' ⎕R {⍵⍎'Match'}) 'a1b2'", u"((,'a')(,'b') ⎕S {⍵⍎'PatternNum'}) 'abba'"});
}

}  // namespace
