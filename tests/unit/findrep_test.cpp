// Search next, previous and replace in edit windows, through the keys of the command dispatcher.
#include "editcmd_fixture.h"

#include "editor/cursor.h"
#include "editor/findrep.h"
#include "editor/search.h"
#include "editor/searchstate.h"
#include "host/window/dialogs.h"
#include "memory/util.h"
#include "session/selection.h"

struct FindRep : EditCmd {
    int32_t saved_box = search_wrap_box;
    void TearDown() override {
        search_wrap_box = saved_box;
        jedit_replace_all_probe = nullptr;
        intr_weak = 0;
        EditCmd::TearDown();
    }
    // Search text, replace text (null: none given) and flags (case-sensitive always).
    void search(const char32_t *text, const char32_t *replace, int32_t flags = 0) {
        jwm_set_search_flags(flags | 1, ~(flags | 1));
        jwm_set_search_str32(text, 0);
        if (replace) jwm_set_replace_str32(replace);
        ASSERT_NE(jwm_search_pattern(), nullptr);
    }
    std::u16string box_after(int id, int code) {
        uint64_t before = qw_last_box.count;
        key(id, code);
        return qw_last_box.count == before ? u"" : qw_last_box.text;
    }
};

TEST_F(FindRep, NoMatchLeavesTheCursor) {
    int id = open_lines({U"abc", U"def"});
    search(U"zz", nullptr);
    cursor(id, 1, 1);
    EXPECT_EQ(box_after(id, EC_NX), u" No Match ");
    EXPECT_EQ(box_after(id, EC_PV), u" No Match");
    EXPECT_EQ(field(id, ER_CURSOR_LINE), 1);
    EXPECT_EQ(field(id, ER_CURSOR_COL), 1);
    EXPECT_EQ(search_busy, 0);
}

TEST_F(FindRep, NextPreviousAndWrap) {
    int id = open_lines({U"ab x", U"x", U"cab"});
    search(U"ab", nullptr, SEARCH_FLAG_WRAP);
    cursor(id, 0, 0);
    EXPECT_EQ(box_after(id, EC_NX), u"");
    EXPECT_EQ(field(id, ER_CURSOR_COL), 0);
    TextSelection *s = sel_get(hwnd(id));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->end_col, 2);
    // Still selected: the next match, not the same one.
    EXPECT_EQ(box_after(id, EC_NX), u"");
    EXPECT_EQ(field(id, ER_CURSOR_LINE), 2);
    EXPECT_EQ(field(id, ER_CURSOR_COL), 1);
    search_wrap_box = 1;
    EXPECT_EQ(box_after(id, EC_NX), u" Search wrapping");
    EXPECT_EQ(field(id, ER_CURSOR_LINE), 0);
    // PV from the top wraps to the bottom.
    EXPECT_EQ(box_after(id, EC_PV), u" Search wrapping");
    EXPECT_EQ(field(id, ER_CURSOR_LINE), 2);
    // Without the message box the flag waits for the next cursor post (code 5).
    search_wrap_box = 0;
    EXPECT_EQ(box_after(id, EC_NX), u"");
    EXPECT_EQ(field(id, ER_CURSOR_LINE), 0);
    EXPECT_EQ(jedit_search_wrapped, 1);
    key(id, EC_RC);
    EXPECT_EQ(jedit_search_wrapped, 0);
    // Without wrap the search stops at the end.
    search(U"ab", nullptr);
    cursor(id, 2, 1);
    sel_clear(hwnd(id), false, false);
    key(id, EC_NX);
    EXPECT_EQ(box_after(id, EC_NX), u" No Match ");
    EXPECT_EQ(field(id, ER_CURSOR_LINE), 2);
}

TEST_F(FindRep, FoldedLinesNeedTheirFlag) {
    int id = open_lines({U"a", U"b", U"c"});
    jedit_set_line_flags(rec(id), 1, 1);
    search(U"b", nullptr);
    cursor(id, 0, 0);
    EXPECT_EQ(box_after(id, EC_NX), u" No Match ");
    search(U"b", nullptr, SEARCH_FLAG_FOLDED);
    EXPECT_EQ(box_after(id, EC_NX), u"");
    EXPECT_EQ(field(id, ER_CURSOR_LINE), 1);
}

TEST_F(FindRep, InterruptStopsQuietly) {
    int id = open_lines({U"a", U"b", U"c"});
    search(U"c", nullptr);
    cursor(id, 0, 0);
    intr_weak = 1;
    EXPECT_EQ(box_after(id, EC_NX), u"");
    EXPECT_EQ(field(id, ER_CURSOR_LINE), 0);
    EXPECT_EQ(intr_weak, 0);
}

TEST_F(FindRep, ReplaceHere) {
    int id = open_lines({U"xabcx"});
    search(U"abc", U"ABCDE");
    cursor(id, 0, 0);
    key(id, EC_RT);
    EXPECT_EQ(text(id), EcText({U"xabcx"}));
    cursor(id, 0, 1);
    key(id, EC_RT);
    EXPECT_EQ(text(id), EcText({U"xABCDEx"}));
    search(U"BCD", U"");
    cursor(id, 0, 2);
    key(id, EC_RT);
    EXPECT_EQ(text(id), EcText({U"xAEx"}));
}

TEST_F(FindRep, ReplaceAllIsOneUndoStep) {
    int id = open_lines({U"a a", U"b", U"aa"});
    search(U"a", U"aa");
    cursor(id, 1, 1);
    key(id, EC_RA);
    EXPECT_EQ(text(id), EcText({U"aa aa", U"b", U"aaaa"}));
    EXPECT_EQ(field(id, ER_CURSOR_LINE), 1);
    EXPECT_EQ(field(id, ER_CURSOR_COL), 1);
    key(id, EC_BK);
    EXPECT_EQ(text(id), EcText({U"a a", U"b", U"aa"}));
}

TEST_F(FindRep, ReplaceAllAnchoredAndEmptyMatches) {
    int id = open_lines({U"aa", U"ba", U"a"});
    search(U"^a", U"X", 4);
    key(id, EC_RA);
    EXPECT_EQ(text(id), EcText({U"Xa", U"ba", U"X"}));
    // A pattern that may match the empty string: only its non-empty matches are replaced, and
    // RA ends.
    int e = open_lines({U"axxbx", U"ab"});
    search(U"x*", U"-", 4);
    key(e, EC_RA);
    EXPECT_EQ(text(e), EcText({U"a-b-", U"ab"}));
}

TEST_F(FindRep, ReplaceAllErrorUndoesEverything) {
    int id = open_lines({U"a", U"a", U"a"});
    search(U"a", U"b");
    jedit_replace_all_probe = [](int count) {
        if (count == 2) err_raise(EN_WS_FULL, 0, 0, "test", 1);
    };
    EXPECT_EQ(box_after(id, EC_RA), u"WS FULL");
    EXPECT_EQ(text(id), EcText({U"a", U"a", U"a"}));
    jedit_replace_all_probe = [](int count) {
        if (count == 1) err_raise(EN_DOMAIN, 0, 0, "test", 1);
    };
    EXPECT_EQ(box_after(id, EC_RA), u"Unknown Error");
    EXPECT_EQ(text(id), EcText({U"a", U"a", U"a"}));
}
