// Comment and uncomment lines (AO, DO) and comment alignment (AC) in function windows defined
// by APL lines.
#include "editcmd_fixture.h"

#include "editor/blockcmd.h"
#include "editor/cursor.h"
#include "editor/fix.h"
#include "editor/gutter.h"
#include "host/window/dialogs.h"
#include "memory/walks/wscheck.h"
#include "session/selection.h"

enum : int { BC_AO = -94, BC_DO = -95, BC_AC = -111 };

struct BlockCmd : EditCmd {
    // Fixes the function of the lines (its header first) and opens it.
    int fn(const std::u16string &name, const std::u16string &fx) {
        run({u"⎕FX " + fx});
        return open(name);
    }
    void select(int id, int l0, int c0, int l1, int c1) { sel_set(hwnd(id), l0, c0, l1, c1, 0, false); }
    // Puts the lines into the window's text.
    void set_text(int id, const EcText &lines) {
        EditWindowRef ref;
        hold(id, &ref);
        Word t = texts32(lines);
        jedit_set_text(&ref, t);
        slot_release(&t);
        drop(&ref);
    }
};

TEST_F(BlockCmd, CommentAndUncommentLines) {
    int id = fn(u"f", u"'r←f' 'aaaaaa←1' 'b←2' 'c←3' 'd←4'");
    EcText before = text(id);
    select(id, 1, 4, 3, 2);
    key(id, BC_AO);
    EcText added = before;
    added[1] = U"aaaa⍝aa←1";
    added[2] = U"⍝b←2";
    added[3] = U"⍝c←3";
    EXPECT_EQ(text(id), added);
    key(id, BC_DO);  // the selection is set again over the same lines
    EXPECT_EQ(text(id), before);
    key(id, EC_BK);
    EXPECT_EQ(text(id), added);
    key(id, EC_BK);
    EXPECT_EQ(text(id), before);
    // A selection ending at column 0 leaves its last line alone; DO leaves code alone.
    select(id, 2, 0, 4, 0);
    key(id, BC_AO);
    EXPECT_EQ(text(id)[3], U"⍝c←3");
    EXPECT_EQ(text(id)[4], U"d←4");
    select(id, 1, 0, 3, 3);
    key(id, BC_DO);
    EXPECT_EQ(text(id), before);
}

TEST_F(BlockCmd, AlignComments) {
    int id = fn(u"f", u"'r←f' 'r←1 ⍝ one' 'r←''⍝'',r ⍝ q' 'rrrrrrrrrrrrrrrrrrrrrrr←2   ⍝ long' '  ⍝ alone'");
    EcText before = text(id);
    cursor(id, 0, 20);
    key(id, BC_AC);
    EcText want = before;
    want[1] = U"r←1" + std::u32string(17, U' ') + U"⍝ one";
    want[2] = U"r←'⍝',r" + std::u32string(13, U' ') + U"⍝ q";
    want[3] = U"rrrrrrrrrrrrrrrrrrrrrrr←2 ⍝ long";
    EXPECT_EQ(text(id), want);
    EXPECT_EQ(field(id, ER_CURSOR_LINE), 0);
    EXPECT_EQ(field(id, ER_CURSOR_COL), 20);
    key(id, EC_BK);
    EXPECT_EQ(text(id), before);
    // Comment-only lines: those starting before the first tab stop go to column 0.
    int c = fn(u"g", u"'r←g' '  ⍝ a' '     ⍝ b'");
    select(c, 1, 0, 2, 9);
    cursor(c, 1, 8);
    key(c, BC_AC);
    EXPECT_EQ(text(c)[1], U"⍝ a");
    EXPECT_EQ(text(c)[2], U"        ⍝ b");
}

// TL: the name under the cursor leaves or joins the header's local names.
TEST_F(BlockCmd, ToggleLocalisation) {
    const int TL = -92;
    int id = fn(u"g", u"'z←g w;i;j' 'i←j←w' 'z←k←1' 'z←⎕SE' '⍝ g'");
    auto header = [&] { return text(id)[0]; };
    cursor(id, 1, 2);  // on j
    key(id, TL);
    EXPECT_EQ(header(), U"z←g w;i");
    cursor(id, 2, 3);  // on k
    key(id, TL);
    EXPECT_EQ(header(), U"z←g w;i;k");
    EXPECT_GE(field(id, ER_WIDEST), 9);
    cursor(id, 1, 2);  // j again: back at the end
    key(id, TL);
    EXPECT_EQ(header(), U"z←g w;i;k;j");
    // The function's name, an argument, ⎕SE and line 0 leave the header alone.
    for (auto [line, col] : {std::pair{4, 2}, {1, 5}, {3, 4}, {0, 6}}) {
        cursor(id, line, col);
        key(id, TL);
        EXPECT_EQ(header(), U"z←g w;i;k;j") << line << "," << col;
    }
    // One undo step each.
    key(id, EC_BK);
    EXPECT_EQ(header(), U"z←g w;i;k");
    key(id, EC_BK);
    key(id, EC_BK);
    EXPECT_EQ(header(), U"z←g w;i;j");
}

TEST_F(BlockCmd, LocalisableNames) {
    struct Case {
        std::u32string name;
        int ok;
    } cases[] = {{U"abc", 1}, {U"a.b", 1}, {U"⎕IO", 1}, {U"⎕io", 1}, {U"⎕", 0}, {U"⎕SE", 0}, {U"⎕se.x", 0},
                 {U"⎕NL", 0}, {U"⎕FOO", 0}, {U"", 0}};
    for (const Case &c : cases) EXPECT_EQ(localise_name_ok(c.name.data(), (int64_t)c.name.size()), c.ok) << (int)c.name.size();
}

// RD: the canonical layout of a function as one undo step; a text that does not fix stays.
TEST_F(BlockCmd, Reformat) {
    const int RD = -28;
    int id = fn(u"rf", u"'r←rf x' 'r←x+1' '⍝ c'");
    set_text(id, {U"r←rf   x", U"    r←x   +1  ", U"  ⍝ c"});
    EcText before = text(id);
    jedit_set_line_flags(rec(id), 1, jedit_line_flags(rec(id), 1) | 0x4000);
    cursor(id, 1, 9);  // "+1" after the cursor
    uint64_t boxes = qw_last_box.count;
    key(id, RD);
    EXPECT_EQ(qw_last_box.count, boxes);
    EcText after = text(id);
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(after[0], U"r←rf x");
    EXPECT_EQ(after[1].substr(after[1].find(U'r')), U"r←x+1");
    EXPECT_TRUE(jedit_line_flags(rec(id), 1) & 0x4000);  // the mark kept
    int col = field(id, ER_CURSOR_COL);
    EXPECT_EQ(after[1].substr((size_t)col), U"+1");
    key(id, EC_BK);
    EXPECT_EQ(text(id), before);
    // Not fixing: the message, text and cursor as they were.
    set_text(id, {U"1 2", U"r←1"});
    before = text(id);
    cursor(id, 1, 1);
    key(id, RD);
    EXPECT_EQ(qw_last_box.count, boxes + 1);
    EXPECT_EQ(qw_last_box.text, u"Can't Reformat");
    EXPECT_EQ(text(id), before);
    EXPECT_EQ(field(id, ER_CURSOR_LINE), 1);
    EXPECT_EQ(field(id, ER_CURSOR_COL), 1);
}

// The Format event: while it runs the window is read-only (8); a no keeps the text.
static int32_t bc_seen_read_only = -1;
static int bc_format_window = 0, bc_exit_answer = -1;
TEST_F(BlockCmd, FormatEventCanRefuseTheReformat) {
    int id = fn(u"rg", u"'r←rg' 'r←1'");
    set_text(id, {U"r←rg", U"   r←1"});
    auto saved = qdq_editor_event_now;
    qdq_editor_event_now = [](EditWindowRef *r, int32_t event, Word) {
        bc_seen_read_only = event == EDIT_EVENT_FORMAT ? editrec_int(editref_record(r), ER_READ_ONLY) : -2;
        bc_exit_answer = jwm_run_command(jwm_row_of_id(bc_format_window), -7);  // EP waits
        return false;
    };
    bc_format_window = id;
    key(id, -28);
    EXPECT_EQ(bc_exit_answer, 0);
    EXPECT_GE(jwm_row_of_id(id), 0);
    qdq_editor_event_now = saved;
    EXPECT_EQ(bc_seen_read_only, 8);
    EXPECT_EQ(field(id, ER_READ_ONLY), 0);
    EXPECT_EQ(text(id)[1], U"   r←1");
}

// A Format callback's own text (handed back in Rarg, as the GUI layer does) is what gets laid
// out; a text that is no vector of lines counts as a no.
static const char32_t *bc_format_lines[3];
TEST_F(BlockCmd, FormatCallbackTextIsLaidOutInstead) {
    int id = fn(u"rh", u"'r←rh' 'r←1'");
    set_text(id, {U"r←rh", U"   r←1"});
    auto saved = qdq_editor_event_now;
    qdq_editor_event_now = [](EditWindowRef *, int32_t, Word) {
        slot_release(&Rarg());
        if (bc_format_lines[0]) {
            Word *v = ws_alloc_array(ET_POINTER, 1, 3);
            for (int i = 0; i < 3; i++) ws_array_data(v)[i] = 0;
            Rarg() = ws_word(v);
            for (int i = 0; i < 3; i++) {
                // A one-character line may come as a scalar.
                Word *line;
                if (bc_format_lines[i][1]) {
                    line = pk_vector_from_str32(bc_format_lines[i]);
                } else {
                    line = ws_alloc_array(ET_CHAR32, 0, 1);
                    ((char32_t *)ws_array_data(line))[0] = bc_format_lines[i][0];
                }
                ws_array_data(ws_ptr(Rarg()))[i] = ws_word(line);
            }
        } else {
            Rarg() = ws_word(pk_int_scalar(7));
        }
        return true;
    };
    bc_format_lines[0] = U"r←rh";
    bc_format_lines[1] = U"r←2   +3";
    bc_format_lines[2] = U"⍝";
    key(id, -28);
    EcText after = text(id);
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(after[1].substr(after[1].find(U'r')), U"r←2+3");
    EXPECT_EQ(after[2].substr(after[2].find(U'⍝')), U"⍝");
    key(id, EC_BK);
    EXPECT_EQ(text(id)[1], U"   r←1");
    bc_format_lines[0] = nullptr;
    uint64_t boxes = qw_last_box.count;
    key(id, -28);
    qdq_editor_event_now = saved;
    EXPECT_EQ(qw_last_box.count, boxes);
    EXPECT_EQ(text(id).size(), 2u);
    EXPECT_EQ(text(id)[1], U"   r←1");
    EXPECT_EQ(field(id, ER_READ_ONLY), 0);
}

// RD with the heap moving at every allocation, plainly and with a Format callback's own text:
// the Format event's arguments start with empty items and hold the lines in a root (system
// error 63 before), the new line records take their texts as they are after the record's
// allocation (a text's old place before), and the roots go in the order they came.
static bool bc_shift_callback_text = false;
TEST_F(BlockCmd, ReformatAcrossAMovingHeap) {
    int id = fn(u"rs", u"'r←rs x' 'r←x+1'");
    auto saved = qdq_editor_event_now;
    qdq_editor_event_now = [](EditWindowRef *, int32_t, Word) {
        if (!bc_shift_callback_text) return true;
        slot_release(&Rarg());
        Word *v = ws_alloc_array(ET_POINTER, 1, 2);
        ws_array_data(v)[0] = ws_array_data(v)[1] = 0;
        Rarg() = ws_word(v);
        ws_array_data(ws_ptr(Rarg()))[0] = ws_word(pk_vector_from_str32(U"r←rs x"));
        ws_array_data(ws_ptr(Rarg()))[1] = ws_word(pk_vector_from_str32(U"r←x   ×2"));
        return true;
    };
    for (bool callback : {false, true}) {
        bc_shift_callback_text = callback;
        set_text(id, {U"r←rs   x", U"    r←x   +1  "});
        LocalRoot *head = roots_head;
        Word start = ws_debug_countdown_start;
        uint64_t compactions = ws_compactions;
        ws_debug_flags |= 0x20;
        ws_debug_countdown = ws_debug_countdown_start = 1;
        key(id, -28);
        ws_debug_flags &= ~0x20u;
        ws_debug_countdown_start = start;
        EXPECT_GT(ws_compactions, compactions + 20) << "the heap moved";
        EXPECT_EQ(roots_head, head);
        EcText after = text(id);
        ASSERT_EQ(after.size(), 2u);
        EXPECT_EQ(after[0], U"r←rs x");
        EXPECT_EQ(after[1].substr(after[1].find(U'r')), callback ? U"r←x×2" : U"r←x+1");
        EXPECT_EQ(ws_check_guarded(), 0);
    }
    qdq_editor_event_now = saved;
}

// RD in a class script: the script formatter's layout, one undo step.
TEST_F(BlockCmd, ReformatAScript) {
    run({u"⎕FIX':Class Cr' '∇r←m' 'r←1' '∇' ':EndClass'"});
    int id = open(u"Cr");
    ASSERT_GT(id, 0);
    set_text(id, {U":Class Cr", U"∇r←m", U"     r←1", U"∇", U":EndClass"});
    EcText before = text(id);
    key(id, -28);
    EcText after = text(id);
    ASSERT_EQ(after.size(), 5u);
    EXPECT_NE(after, before);
    EXPECT_EQ(after[0], U":Class Cr");
    EXPECT_EQ(after[4], U":EndClass");
    EXPECT_EQ(after[2].find_first_not_of(U' '), after[1].find_first_not_of(U' ') + 1);  // one step in the function
    key(id, EC_BK);
    EXPECT_EQ(text(id), before);
}
// RD of a JSON window goes through "_←" and takes it off again; a layout that would change the
// text (a blank inside a string) is refused.
TEST_F(BlockCmd, ReformatJson) {
    int id = open_lines({U"{", U"      1", U"}"});
    editrec_set_int(rec(id), ER_COLOURING, 2);
    uint64_t boxes = qw_last_box.count;
    key(id, -28);
    EcText after = text(id);
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(after[0], U"{");
    EXPECT_EQ(after[1].substr(after[1].find(U'1')), U"1");
    EXPECT_LT(after[1].size(), 7u);
    EXPECT_EQ(after[2].substr(after[2].find(U'}')), U"}");
    EXPECT_EQ(qw_last_box.count, boxes);
    int strings = open_lines({U"{", U"\"a\":   1", U"}"});
    editrec_set_int(rec(strings), ER_COLOURING, 2);
    EcText before = text(strings);
    key(strings, -28);
    EXPECT_EQ(text(strings), before);
    EXPECT_EQ(qw_last_box.text, u"Can't Reformat");
}

// AC from another window: the screen column made a text column (the columns right of the text
// take no screen column before it); a negative one does nothing.
TEST_F(BlockCmd, AlignCommentsById) {
    int id = fn(u"ab", u"'r←ab' 'r←1 ⍝ c'");
    int gutter = jwm_gutter_of_hwnd((QwHwnd)(uintptr_t)(uint32_t)jwm_row_values(jwm_row_of_id(id))[WR_HWND]);
    jedit_column_toggle(COL_STRIP, jwm_row_of_id(id), 1);
    ASSERT_GT(jedit_gutter_width(rec(id)), gutter) << "a column right of the text";
    editrec_set_int(rec(id), ER_LEFT_COL, 2);
    jedit_align_comments_by_id(id, gutter - 3);  // text column -1
    EXPECT_EQ(text(id)[1], U"r←1 ⍝ c");
    jedit_align_comments_by_id(id, gutter + 8);  // text column 10
    EXPECT_EQ(text(id)[1], U"r←1       ⍝ c");
}
