// Selection, highlight, paste and block moves in edit windows, through the command keys; the
// clipboard is qwin's store.
#include "editcmd_fixture.h"

#include <cstring>

#include "editor/paste.h"
#include "editor/search.h"
#include "editor/select.h"
#include "editor/undo.h"
#include "host/window/clipboard.h"
#include "gui/glue.h"
#include "partners/clippartner.h"
#include "partners/exchange.h"
#include "session/keycmds.h"
#include "session/selection.h"

struct Select : EditCmd {
    void SetUp() override {
        EditCmd::SetUp();
        clip_empty();
    }
    static void clip_empty() {
        qw_open_clipboard(0);
        qw_empty_clipboard();
        qw_close_clipboard();
    }
    static void clip_text8(const char *s) {
        qw_open_clipboard(0);
        qw_empty_clipboard();
        size_t n = strlen(s) + 1;
        QwGlobal g = qw_global_alloc(GMEM_MOVEABLE, n);
        memcpy(qw_global_lock(g), s, n);
        qw_global_unlock(g);
        qw_set_clipboard_data(CF_TEXT, g);
        qw_close_clipboard();
    }
    int undo_count(int id) { return undo_chain_length(rec(id), UNDO_CHAIN_UNDO); }
    void select(int id, int l0, int c0, int l1, int c1, int block = 0) { sel_set(hwnd(id), l0, c0, l1, c1, block, false); }
    // Start line, start column, end line, end column.
    struct Range { int l0, c0, l1, c1; };
    // The range selected and captured as a drag, dropped at (line, col) by MV or DD.
    void drag(int id, Range r, int line, int col, int code) {
        select(id, r.l0, r.c0, r.l1, r.c1);
        ASSERT_EQ(sel_get_text((int32_t)(uintptr_t)hwnd(id)), 1);
        cursor(id, line, col);
        key(id, code);
    }
    void expect_selection(int id, Range r) {
        TextSelection *s = sel_get(hwnd(id));
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->start_line, r.l0);
        EXPECT_EQ(s->start_col, r.c0);
        EXPECT_EQ(s->end_line, r.l1);
        EXPECT_EQ(s->end_col, r.c1);
    }
};

TEST_F(Select, PasteWithNothingLeavesNoUndoRecord) {
    int id = open_lines({U"mn"});
    int before = undo_count(id);
    key(id, EC_PT);
    EXPECT_EQ(text(id), EcText({U"mn"}));
    EXPECT_EQ(undo_count(id), before);
}

TEST_F(Select, StreamPasteIsOneUndoStep) {
    int id = open_lines({U"mn"});
    session_clip_put({U"p", U"q"}, 0);
    cursor(id, 0, 1);
    key(id, EC_PT);
    EXPECT_EQ(text(id), EcText({U"mp", U"qn"}));
    EXPECT_EQ(field(id, ER_CURSOR_LINE), 1);
    EXPECT_EQ(field(id, ER_CURSOR_COL), 1);
    EXPECT_EQ(jwm_state.insert_mode, 1);
    key(id, EC_BK);
    EXPECT_EQ(text(id), EcText({U"mn"}));
    // Three lines, the middle one whole.
    session_clip_put({U"a", U"b", U"c"}, 0);
    int x = open_lines({U"xy"});
    cursor(x, 0, 1);
    key(x, EC_PT);
    EXPECT_EQ(text(x), EcText({U"xa", U"b", U"cy"}));
}

TEST_F(Select, PasteForcesInsertModeAndPutsItBack) {
    int id = open_lines({U"abc"});
    jwm_state.insert_mode = 0;
    session_clip_put({U"x y"}, 0);
    cursor(id, 0, 1);
    key(id, EC_PT);
    EXPECT_EQ(text(id), EcText({U"ax ybc"}));
    EXPECT_EQ(jwm_state.insert_mode, 0);
}

TEST_F(Select, RectangularPasteAndReplaceMode) {
    int id = open_lines({U"0123456789", U"ab"});
    EditWindowRef ref;
    hold(id, &ref);
    cursor(id, 0, 5);
    LocalRoot t;
    roots_link(&t, texts32({U"X Y", U"Z", U"W"}));
    jedit_paste_lines(&ref, t.value, 1);
    EXPECT_EQ(text(id), EcText({U"01234X Y56789", U"ab   Z", U"     W"}));
    // Replace mode (the outline pane's insertion): the blanks overwrite too.
    jwm_state.insert_mode = 0;
    slot_release(&t.value);
    t.value = texts32({U"Q Q"});
    cursor(id, 0, 0);
    jedit_paste_lines(&ref, t.value, 1);
    EXPECT_EQ(text(id)[0], U"Q Q34X Y56789");
    slot_release(&t.value);
    roots_unlink(&t);
    drop(&ref);
}

TEST_F(Select, PasteFormats) {
    int id = open_lines({U""});
    clip_text8("abc\xe9");
    key(id, EC_PU);  // CF_TEXT alone: the Unicode text the clipboard makes of it
    EXPECT_EQ(text(id), EcText({U"abcé"}));
    int a = open_lines({U""});
    key(a, EC_PA);
    EXPECT_EQ(text(a), EcText({U"abcé"}));
    // The interpreter's own format pastes the value's display, a row a line.
    run({u"m←2 3⍴1 2 3 4 5 6"});
    ASSERT_TRUE(exchange_formats_register());
    slot_release(&root_slot(RT_CLIP_OFFER));
    root_slot(RT_CLIP_OFFER) = ws_counted(harness_value(u"m"));
    clip_offer_value();
    ASSERT_TRUE(clip_has_own_format());
    int w = open_lines({U""});
    key(w, EC_PT);
    EXPECT_EQ(text(w), EcText({U"1 2 3", U"4 5 6"}));
}

TEST_F(Select, TagAndDeleteBlock) {
    int id = open_lines({U"a", U"b", U"c", U"d", U"e"});
    cursor(id, 1, 0);
    keys(id, {EC_TG, EC_DC, EC_DC, EC_TG, EC_DK});
    EXPECT_EQ(text(id), EcText({U"a", U"e"}));
    // A third TG clears the highlight: DK then deletes the cursor line only.
    int t = open_lines({U"a", U"b", U"c", U"d", U"e"});
    cursor(t, 1, 0);
    keys(t, {EC_TG, EC_DC, EC_TG, EC_TG});
    EXPECT_EQ(field(t, ER_HILITE_LEN), 0);
    key(t, EC_DK);
    EXPECT_EQ(text(t), EcText({U"a", U"b", U"d", U"e"}));
    // Upwards.
    cursor(t, 3, 0);
    keys(t, {EC_TG, EC_UC, EC_UC, EC_DK});
    EXPECT_EQ(text(t), EcText({U"a"}));
}

TEST_F(Select, DeleteBlockKeepsTheSelectionInStep) {
    int id = open_lines({U"a", U"b", U"c", U"d"});
    select(id, 1, 0, 3, 1);
    cursor(id, 0, 0);
    key(id, EC_DK);
    EXPECT_EQ(text(id), EcText({U"b", U"c", U"d"}));
    expect_selection(id, {0, 0, 2, 1});
}

TEST_F(Select, TypingDeletesTheSelection) {
    int id = open_lines({U"abcdef", U"ghij"});
    select(id, 0, 2, 1, 1);
    EXPECT_TRUE(sel_exists(hwnd(id)));
    key(id, EC_DB + 0);  // DB is not a deletion of the selection: it only backspaces
    select(id, 0, 2, 1, 1);
    EditWindowRef ref;
    hold(id, &ref);
    EXPECT_EQ(jedit_delete_selection(&ref), 1);
    EXPECT_EQ(jedit_delete_selection(&ref), 0);
    drop(&ref);
    EXPECT_EQ(text(id)[0].substr(0, 2), U"ab");
    // A block of columns 1 to 2 of both lines.
    int b = open_lines({U"abcd", U"efgh"});
    select(b, 0, 1, 1, 2, 1);
    hold(b, &ref);
    jedit_delete_selection(&ref);
    drop(&ref);
    EXPECT_EQ(text(b), EcText({U"ad", U"eh"}));
    key(b, EC_BK);
    EXPECT_EQ(text(b), EcText({U"abcd", U"efgh"}));
}

TEST_F(Select, MoveAndCopyBlocks) {
    int id = open_lines({U"a", U"bb", U"cc", U"dd"});
    drag(id, {1, 0, 2, 0}, 3, 1, EC_MV);  // "bb" and the line end, further down
    EXPECT_EQ(text(id), EcText({U"a", U"cc", U"dbb", U"d"}));
    expect_selection(id, {2, 1, 3, 0});
    key(id, EC_BK);
    EXPECT_EQ(text(id), EcText({U"a", U"bb", U"cc", U"dd"}));
    // DD copies and leaves the source; on one line a move right of the source lands at the
    // same visible place.
    int c = open_lines({U"abcdef"});
    drag(c, {0, 1, 0, 3}, 0, 5, EC_DD);
    EXPECT_EQ(text(c), EcText({U"abcdebcf"}));
    drag(c, {0, 1, 0, 3}, 0, 5, EC_MV);
    EXPECT_EQ(text(c), EcText({U"adebcbcf"}));
}

TEST_F(Select, SelectAllUsesTheStoredWidth) {
    int id = open_lines({U"abc", U"abcdefgh"});
    editrec_set_int(rec(id), ER_WIDEST, 5);
    key(id, EC_SA);
    expect_selection(id, {0, 0, 1, 5});
    EXPECT_EQ(sel_get(hwnd(id))->block, 0);
}

// A double click's word: the dotted name at the cursor column becomes a shown stream selection.
TEST_F(Select, SelectingTheNameAtTheCursor) {
    int id = open_lines({U"ab cd.ef+gh", U"12"});
    cursor(id, 0, 4);
    EditWindowRef ref;
    hold(id, &ref);
    WindowKindOps[WINDOW_KIND_EDITOR].select_word(&ref);
    TextSelection *s = sel_get(hwnd(id));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->start_line, 0);
    EXPECT_EQ(s->start_col, 3);
    EXPECT_EQ(s->end_col, 8);
    EXPECT_EQ(s->block, 0);
    // Another name of the line; a line without a name.
    EXPECT_EQ(jedit_select_name_at(&ref, 10), 1);
    EXPECT_EQ(sel_get(hwnd(id))->start_col, 9);
    cursor(id, 1, 1);
    EXPECT_EQ(jedit_select_name_at(&ref, 1), 0);
    drop(&ref);
}
