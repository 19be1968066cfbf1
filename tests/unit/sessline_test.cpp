// Session input line editing on a text in slot 32 and an input state in slot 33 made here.
#include <cstring>

#include "editcmd_fixture.h"

#include "editor/editstatus.h"
#include "editor/search.h"
#include "editor/sessline.h"
#include "host/window/qwin_test.h"
#include "ide/colours.h"
#include "session/logring.h"

struct SessLine : EditCmd {
    void SetUp() override {
        EditCmd::SetUp();
        set_line(U"", 0);
        Word *st = ws_alloc_array(ET_INT32, 1, LINE_EDIT_ITEMS);
        for (int i = 0; i < LINE_EDIT_ITEMS; i++) ((int32_t *)ws_array_data(st))[i] = 0;
        slot_release(&root_slot(RT_OPEN_STATE));
        root_slot(RT_OPEN_STATE) = ws_word(st);
        state()[LES_ZERO] = 0;
        state()[LES_LAST_COL] = 79;
        state()[LES_PLAIN_CODE] = COLOUR_PLAIN;
        state()[LES_CHANGED_CODE] = COLOUR_CHANGED;
    }
    void TearDown() override {
        slot_release(&root_slot(RT_OPEN_STATE));
        session_no_indent = false;
        jwm_state.prompt = 0;
        EditCmd::TearDown();
    }
    static int32_t *state() { return les_items(ws_ptr(root_slot(RT_OPEN_STATE))); }
    static void set_line(const std::u32string &s, int cursor) {
        Word *t = ws_alloc_array(ET_CHAR32, 1, (Word)s.size());
        for (size_t i = 0; i < s.size(); i++) ((char32_t *)ws_array_data(t))[i] = s[i];
        t[2] |= OPEN_LINE_FLAG;
        slot_release(&root_slot(RT_OPEN_TEXT));
        root_slot(RT_OPEN_TEXT) = ws_word(t);
        if (root_slot(RT_OPEN_STATE)) state()[LES_CURSOR] = cursor;
    }
    static std::u32string line() {
        Word *t = ws_ptr(root_slot(RT_OPEN_TEXT));
        return std::u32string((const char32_t *)ws_array_data(t), (size_t)ws_array_count(t));
    }
    int cmd(int code) { return session_line_command(&session, code, 0); }
};

TEST_F(SessLine, CursorMovesStayInBounds) {
    struct Case { std::u32string text; int cursor, code, want; bool no_indent; };
    const Case cases[] = {
        {U"abc", 0, -11, 0, false},          // LC at 0
        {U"abc", 2048, -10, 2048, false},    // RC at 2048
        {U"abc", 1, -10, 2, false},
        {U"      ", 3, -47, 6, false},       // ST on blanks: the prompt's column
        {U"      ", 3, -47, 0, true},        // ... or 0 without indentation
        {U"   ab", 0, -19, 3, false},
        {U"abc  ", 0, -48, 5, false},        // EN
        {U"abc.def", 7, -68, 0, false},      // LW: the dot is a name character
        {U"a+b", 3, -68, 2, false},
        {U"ab cd", 0, -69, 2, false},
    };
    for (const Case &c : cases) {
        session_no_indent = c.no_indent;
        set_line(c.text, c.cursor);
        EXPECT_EQ(cmd(c.code), c.want) << (int)c.code;
        EXPECT_EQ(state()[LES_CURSOR], c.want);
    }
}

TEST_F(SessLine, DeletingInBothModes) {
    set_line(U"abcd", 2);
    jwm_state.insert_mode = 0;
    EXPECT_EQ(cmd(-27), 1);
    EXPECT_EQ(line(), U"a cd");
    jwm_state.insert_mode = 1;
    set_line(U"abcd", 2);
    EXPECT_EQ(cmd(-27), 1);
    EXPECT_EQ(line(), U"acd");
    for (int mode : {0, 1}) {
        jwm_state.insert_mode = mode;
        set_line(U"abcd", 3);
        EXPECT_EQ(cmd(-108), 0);
        EXPECT_EQ(line(), U"");
    }
}

TEST_F(SessLine, TheLineNeverPasses2048) {
    set_line(std::u32string(2048, U'x'), 2047);
    uint32_t beeps = qwt_beeps();
    EXPECT_EQ(cmd('y'), 2047);
    EXPECT_EQ(qwt_beeps(), beeps + 1);
    EXPECT_EQ(line().size(), 2048u);
    // CT cuts at most 256 characters; PT puts them back.
    set_line(U"abcdef", 2);
    cmd(-21);
    EXPECT_EQ(line(), U"ab");
    cmd(-22);
    EXPECT_EQ(line(), U"abcdef");
    EXPECT_EQ(state()[LES_CURSOR], 2);
    set_line(std::u32string(300, U'z'), 0);
    cmd(-21);
    EXPECT_EQ(line(), U"");
    cmd(-22);
    EXPECT_EQ(line(), std::u32string(256, U'z'));
}

TEST_F(SessLine, ScreenScrolls) {
    set_line(U"short", 2);
    cmd(-14);
    EXPECT_EQ(state()[LES_OFFSET], 0);
    set_line(std::u32string(300, U'q'), 200);
    state()[LES_OFFSET] = 150;
    cmd(-15);
    EXPECT_EQ(state()[LES_OFFSET], 150 - 80 + 1);
    EXPECT_EQ(state()[LES_CURSOR], 200 - 80 + 1);
}

TEST_F(SessLine, ReplaceAtTheCursor) {
    jwm_set_search_flags(1, ~1);
    jwm_set_search_str32(U"cd", 0);
    jwm_set_replace_str32(U"XYZ");
    set_line(U"abcdcd", 0);
    EXPECT_EQ(session_line_replace(&session), 1);  // the match starts two columns on
    EXPECT_EQ(line(), U"abcdcd");
    state()[LES_CURSOR] = 2;
    EXPECT_EQ(session_line_replace(&session), 0);
    EXPECT_EQ(line(), U"abXYZcd");
    set_line(std::u32string(2047, U'c') + U"d", 2046);
    EXPECT_EQ(session_line_replace(&session), 1);  // would pass 2048 characters
}

TEST_F(SessLine, VisibleRowClasses) {
    set_line(U"abc", 0);
    state()[LES_UNCHANGED] = 1;
    int32_t offset = -1;
    // the row takes the session colour set's colours, not the main set's
    ColourSet main = colours_main, sess = colours_session;
    const uint8_t green[3] = {0, 200, 0}, white[3] = {255, 255, 255}, red[3] = {255, 0, 0};
    std::memcpy(colours_session.foreground[COLOUR_PLAIN], green, 3);
    std::memcpy(colours_session.background[COLOUR_PLAIN], white, 3);
    std::memcpy(colours_main.foreground[COLOUR_PLAIN], red, 3);
    const SessionVisibleRow *row = session_line_visible(1, 4, &offset);
    EXPECT_EQ(std::memcmp(row->foreground, green, 3), 0);
    EXPECT_EQ(std::memcmp(row->background, white, 3), 0);
    colours_main = main;
    colours_session = sess;
    EXPECT_EQ(offset, 0);
    EXPECT_EQ(std::u32string(row->chars, (size_t)row->count), U"bc  ");
    EXPECT_EQ(session_line_class(), COLOUR_PLAIN);
    cmd('x');
    EXPECT_EQ(session_line_class(), COLOUR_CHANGED);
    jwm_state.prompt = 2;
    EXPECT_EQ(session_line_class(), 255);
}
