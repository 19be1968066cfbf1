// The session log's ring of lines: adding, finding the shorter way round, inserting and
// deleting with the changed-line indices, the scroll clamp and the widest line shown.
#include <gtest/gtest.h>

#include <cstring>

#include "harness.h"
#include "memory/memarea.h"
#include "memory/walks/wscheck.h"
#include "session/areas.h"
#include "session/logring.h"

struct SessionLog : ::testing::Test {
    Word *rec = nullptr;
    // The session's size as a new session has it: a window session an earlier test of the
    // program made may have been resized.
    int32_t saved_rows = session_rows, saved_cols = session_cols;
    void SetUp() override {
        session_rows = 25, session_cols = 80;
        harness_begin();
        session_buffers_init(false);
        rec = session_record_new();
        root_slot(RT_SESSION_RECORD) = ws_word(rec);
    }
    void TearDown() override {
        while (srec_int(rec, SR_LINE_COUNT)) session_log_delete_line(rec, 0);
        root_slot(RT_SESSION_RECORD) = 0;
        ws_free_block(rec);
        session_areas_free();
        harness_end();
        session_rows = saved_rows, session_cols = saved_cols;
    }
    // Adds n lines, the text of each its own number (as that many blanks), oldest first.
    void add(int n) {
        for (int i = 0; i < n; i++) {
            Word *line = session_log_add_line(rec, -1);
            int prev = ws_select_heap(AREA_LOG);
            Word *t = ws_alloc_array(ET_CHAR32, 1, srec_int(rec, SR_LINE_COUNT));
            t[1] = 1;
            ws_select_heap(prev);
            line[LL_TEXT] = ws_word(t);
        }
    }
    // The text length of line n, which names the line.
    Word name(int64_t n) { return ws_array_count(ws_ptr(session_line_at(rec, n)[LL_TEXT])); }
};

TEST_F(SessionLog, FirstLineAndFinding) {
    EXPECT_EQ(srec_int(rec, SR_SCROLL), -25);
    Word *first = session_log_add_line(rec, -1);
    EXPECT_EQ(ws_ptr(first[LL_OLDER]), first);
    EXPECT_EQ(ws_ptr(first[LL_NEWER]), first);
    EXPECT_EQ(ws_ptr(rec[SR_NEWEST]), first);
    EXPECT_EQ(srec_int(rec, SR_SCROLL), -24);
    session_log_delete_line(rec, 0);
    EXPECT_EQ(rec[SR_NEWEST], 0);
    add(7);  // line n has text length 7 - n
    for (int64_t n = 0; n < 7; n++) EXPECT_EQ(name(n), 7 - n) << n;
    EXPECT_EQ(session_line_at(rec, 7), nullptr);
    EXPECT_EQ(session_line_at(rec, -1), nullptr);
    EXPECT_EQ(session_line_at(rec, 6), ws_ptr(ws_ptr(rec[SR_NEWEST])[LL_NEWER]));  // one step
    EXPECT_EQ(session_area_check(AREA_LOG), 14);  // 7 lines and their texts
}

TEST_F(SessionLog, InsertAndDeleteFollowChangedLines) {
    add(5);
    // Two changed-line records (in area 2), indices 3 and 1, highest first.
    int prev = ws_select_heap(AREA_INPUT);
    Word *c3 = ws_alloc_words(11), *c1 = ws_alloc_words(11);
    ws_select_heap(prev);
    for (Word *c : {c3, c1}) memset(c + 1, 0, 10 * 8);
    c3[CHG_INDEX] = 3, c1[CHG_INDEX] = 1;
    c3[CHG_NEXT] = ws_word(c1);
    rec[SR_CHANGED] = ws_word(c3);
    session_log_add_line(rec, 2);  // just older than line 2
    EXPECT_EQ(srec_int(rec, SR_LINE_COUNT), 6);
    EXPECT_EQ(c3[CHG_INDEX], 4);
    EXPECT_EQ(c1[CHG_INDEX], 1);
    EXPECT_EQ(session_line_at(rec, 3)[LL_TEXT], 0);  // the new, empty line
    EXPECT_EQ(name(2), 3);
    EXPECT_EQ(name(4), 2);
    session_log_delete_line(rec, 3);
    EXPECT_EQ(c3[CHG_INDEX], 3);
    EXPECT_EQ(name(3), 2);
    Word *line1 = session_line_at(rec, 1);
    session_log_delete_line(rec, 0);  // the newest-line slot moves to line 1
    EXPECT_EQ(ws_ptr(rec[SR_NEWEST]), line1);
    EXPECT_EQ(c1[CHG_INDEX], 0);
    EXPECT_EQ(srec_int(rec, SR_LINE_COUNT), 4);
    for (int64_t n = 0; n < 4; n++) EXPECT_EQ(name(n), 4 - n) << n;
    rec[SR_CHANGED] = 0;
    prev = ws_select_heap(AREA_INPUT);
    ws_free_block(c3);
    ws_free_block(c1);
    ws_select_heap(prev);
    EXPECT_EQ(ws_check_guarded(), 0);
}

TEST_F(SessionLog, ScrollClampAndWidestLine) {
    add(40);
    EXPECT_EQ(srec_int(rec, SR_SCROLL), 0);  // filled from the top, then stays
    struct Case {
        int32_t ask, want;
    } cases[] = {{-100, -24}, {-24, -24}, {3, 3}, {15, 15}, {16, 15}, {1000, 15}};
    for (const Case &c : cases) {
        srec_set(rec, SR_REDRAW, 0);
        int32_t before = srec_int(rec, SR_SCROLL);
        session_set_scroll(rec, c.ask);
        EXPECT_EQ(srec_int(rec, SR_SCROLL), c.want) << c.ask;
        EXPECT_EQ(srec_int(rec, SR_REDRAW), before != c.want) << c.ask;
    }
    // Line 29 gets the longest text. Scrolled to 3, lines 3..27 are shown; two extra rows
    // reach line 29.
    Word *l29 = session_line_at(rec, 29);
    int prev = ws_select_heap(AREA_LOG);
    Word *t = ws_alloc_array(ET_CHAR32, 1, 100);
    t[1] = 1;
    Word old = l29[LL_TEXT];
    ws_release(&old);
    ws_select_heap(prev);
    l29[LL_TEXT] = ws_word(t);
    session_set_scroll(rec, 3);
    EXPECT_EQ(session_widest_line(rec, 0), 40 - 3);
    EXPECT_EQ(session_widest_line(rec, 1), 40 - 3);
    EXPECT_EQ(session_widest_line(rec, 2), 100);
    session_set_scroll(rec, -10);  // lines 0..14 shown
    EXPECT_EQ(session_widest_line(rec, 0), 40);
    EXPECT_EQ(session_widest_line(rec, 2), 40);
}
