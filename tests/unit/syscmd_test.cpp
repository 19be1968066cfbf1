// The command runner: the line it resets after every handler that returns, the open listing
// line, the ⎕WSID cell it resolves first, and the calls it refuses.
#include <gtest/gtest.h>

#include <string>

#include "census.h"
#include "harness.h"
#include "names/fsup.h"
#include "names/silist.h"
#include "sysfns/syscmds/syscoms.h"
#include "sysfns/sysvar.h"
#include "testheap.h"

namespace {

struct SysCmdRun : ::testing::Test {
    void SetUp() override {
        harness_begin();
        harness_capture_channel();
    }
    void TearDown() override {
        syscmd_line_reset();
        harness_release_channel();
        EXPECT_EQ(census_faults(), 0);
        harness_end();
    }
};

// Puts text into the line as the session would; the counters get length and column 3.
void syscmd_test_fill(const std::u32string &text) {
    for (char32_t &c : syscmd_line) c = U'x';
    for (size_t k = 0; k < text.size(); k++) syscmd_line[k] = text[k];
    syscmd_line_length = (int64_t)text.size();
    syscmd_line_column = 3;
}

// Whether the line is in its reset state.
bool syscmd_test_is_reset() {
    for (long k = 0; k < SYSCMD_LINE_CELLS; k++)
        if (syscmd_line[k] != (k == SYSCMD_LINE_MAX ? U'\u2337' : U' ')) return false;
    return syscmd_line_column == 0 && syscmd_line_length == 0;
}

// Every handler that returns leaves the line reset; a pending line from before writes nothing;
// a handler that leaves its listing line open is followed by exactly one line end.
TEST_F(SysCmdRun, ResetsTheLineAfterEveryHandler) {
    harness_run({u"vv←1"});
    struct Case {
        uint32_t row;
        std::u32string output;
    } cases[] = {
        {1, U""},  {4, U""},  {5, U""},  {6, U""},  {10, U""}, {13, U""},
        {22, U""}, {27, U"vv\n"}, {9, U""},
    };
    for (const Case &c : cases) {
        syscmd_test_fill(U")X");
        line_pending = true;
        harness_channel_text.clear();
        EXPECT_EQ(syscmd_dispatch(c.row, 2), 1) << c.row;
        EXPECT_EQ(harness_channel_text, c.output) << c.row;
        EXPECT_FALSE(line_pending) << c.row;
        EXPECT_TRUE(syscmd_test_is_reset()) << c.row;
    }
    // The session's line step runs through the same reset.
    syscmd_run_line(U"  )vars", 7);
    EXPECT_TRUE(syscmd_test_is_reset());
}

// A row outside the table, a position past the line or a line longer than the buffer runs
// nothing and leaves the line as it was.
TEST_F(SysCmdRun, RefusesBadCalls) {
    harness_run({u"vv←1"});
    struct Case {
        uint32_t row, position;
        int64_t length;
    } cases[] = {{32, 0, 5}, {0xFFFFFFFF, 0, 5}, {27, 6, 5}, {27, 0, SYSCMD_LINE_MAX + 1}, {27, 0, -1}};
    for (const Case &c : cases) {
        syscmd_test_fill(U")VARS");
        syscmd_line_length = c.length;
        harness_channel_text.clear();
        EXPECT_EQ(syscmd_dispatch(c.row, c.position), 0) << c.row << " " << c.position;
        EXPECT_EQ(harness_channel_text, U"");
        EXPECT_EQ(syscmd_line[0], U')');
        EXPECT_EQ(syscmd_line[SYSCMD_LINE_MAX], U'x');
        EXPECT_EQ(syscmd_line_length, c.length);
    }
}

// An indirect value in ⎕WSID's cell is replaced by its value before the handler; when it cannot
// be read no handler runs and the line stays as it was.
TEST_F(SysCmdRun, ResolvesTheWorkspaceIdFirst) {
    harness_run({u"vv←1"});
    Word *cell = sysvar_cell(SVN_WSID);
    auto put_indirect = [&](Word value) {
        Word *p = ws_alloc_words(7);
        p[1] = 1;
        p[2] = BK_INDIRECT;  // subtype 0: an external value, here with its cached value
        for (int w = 3; w < 7; w++) p[w] = 0;
        p[3] = value;
        slot_release(cell);
        *cell = ws_word(p);
        return p;
    };

    put_indirect(0);
    syscmd_test_fill(U")VARS");
    harness_channel_text.clear();
    AplErr e = apl_catch([&] { syscmd_dispatch(27, 5); });
    EXPECT_TRUE(e.raised);
    EXPECT_EQ(e.number, (uint32_t)EN_VALUE);
    EXPECT_EQ(harness_channel_text, U"");
    EXPECT_EQ(syscmd_line[0], U')');
    EXPECT_EQ(syscmd_line_length, 5);

    Word *name = testheap_int_array(ET_CHAR32, {'N', 'A', 'M', 'E', 'D'});
    put_indirect(ws_word(name));
    syscmd_test_fill(U")VARS");
    harness_channel_text.clear();
    EXPECT_EQ(syscmd_dispatch(27, 5), 1);
    EXPECT_EQ(harness_channel_text, U"vv\n");
    EXPECT_EQ(*cell, ws_word(name));
    EXPECT_TRUE(syscmd_test_is_reset());
}

}  // namespace
