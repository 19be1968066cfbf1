// The text model of edit windows: typing, Enter, deleting, whole lines, undo and redo, cursor
// motions over folded lines, the scroll rule, the window size and the small operations. The
// records are made here (rows with no window unless a case needs one) and the primitives are
// called directly, as the command dispatcher will call them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "editor/cursor.h"
#include "editor/editrec.h"
#include "editor/lines.h"
#include "editor/smallops.h"
#include "editor/undo.h"
#include "editor/views.h"
#include "editor/wintable.h"
#include "err.h"
#include "harness.h"
#include "host/window/dialogs.h"
#include "host/window/msgloop.h"
#include "host/window/qwin_test.h"
#include "host/window/user.h"
#include "ide/ideoptions.h"
#include "memory/walks/wscheck.h"
#include "names/external/term.h"
#include "syserr.h"

typedef std::vector<std::u32string> LineeditText;

// Commands of the key tables, as private-use characters.
enum : char32_t {
    LE_ER = 0xE000,  // Enter, indenting as AutoIndent says
    LE_DB,           // backspace
    LE_DI,           // delete
    LE_OP,           // open a line
    LE_LC, LE_RC, LE_UC, LE_DC,
    LE_HT,           // tab
    LE_BK, LE_FD,    // undo, redo
    LE_DP,           // DP: a blank that erases
    LE_RP,           // replace mode
    LE_IN,           // insert mode
};

struct LineEdit : ::testing::Test {
    EditWindowRef ref;
    virtual uint64_t maxws() { return (uint64_t)64 << 20; }
    void SetUp() override {
        harness_begin(maxws());
        qwt_reset();
        jwm_create_table();
        ide_options = IDE_OPTIONS_INITIAL;
        jwm_state.insert_mode = 1;
        roots_link(&ref.root, ws_word(editrec_new()));
        editrec_set_int(rec(), ER_VIS_ROWS, 20);
        editrec_set_int(rec(), ER_VIS_COLS, 80);
    }
    void TearDown() override {
        slot_release(&root_slot(OPEN_LINE_SLOT));
        slot_release(&root_slot(UNDO_HELD_SLOT));
        slot_release(&root_slot(UNDO_REGISTER_SLOT));
        slot_release(&ref.root.value);
        roots_unlink(&ref.root);
        jwm_release_table();
        qwt_reset();
        harness_end();
    }
    Word *rec() { return editref_record(&ref); }
    void load(const LineeditText &lines) {
        Word *v = ws_alloc_array(ET_POINTER, 1, (Word)lines.size());
        LocalRoot held;
        roots_link(&held, ws_word(v));
        for (size_t i = 0; i < lines.size(); i++) {
            Word *t = ws_alloc_array(ET_CHAR32, 1, (Word)lines[i].size());
            for (size_t k = 0; k < lines[i].size(); k++) ((char32_t *)ws_array_data(t))[k] = lines[i][k];
            ws_array_data(ws_ptr(held.value))[i] = ws_word(t);
        }
        jedit_set_text(&ref, held.value);
        slot_release(&held.value);
        roots_unlink(&held);
    }
    LineeditText text() {
        LineeditText out;
        for (int i = 0; i < editrec_int(rec(), ER_LINE_COUNT); i++) {
            Word *t = jedit_line_text(rec(), i);
            out.emplace_back((const char32_t *)ws_array_data(t), (size_t)ws_array_count(t));
        }
        return out;
    }
    int line() { return editrec_int(rec(), ER_CURSOR_LINE); }
    int col() { return editrec_int(rec(), ER_CURSOR_COL); }
    void at(int l, int c) { jedit_set_cursor(&ref, l, c); }
    void keys(const std::u32string &ks) {
        for (char32_t k : ks) {
            switch (k) {
            case LE_ER: jedit_enter(&ref, ide_options.auto_indent); break;
            case LE_DB: jedit_backspace(&ref); break;
            case LE_DI: jedit_delete_char(&ref); break;
            case LE_OP: jedit_open_line(&ref, 0); break;
            case LE_LC: jedit_cursor_left(&ref); break;
            case LE_RC: jedit_cursor_right(&ref, 1); break;
            case LE_UC: jedit_cursor_up(&ref); break;
            case LE_DC: jedit_cursor_down(&ref, 1); break;
            case LE_HT: jedit_tab(&ref); break;
            case LE_BK: jedit_undo_step(&ref, 1); break;
            case LE_FD: jedit_undo_step(&ref, 0); break;
            case LE_DP: jedit_type_char(&ref, KEY_DP); break;
            case LE_RP: jwm_state.insert_mode = 0; break;
            case LE_IN: jwm_state.insert_mode = 1; break;
            default: jedit_type_char(&ref, (int32_t)k); break;
            }
        }
    }
    void fold(int first, int last, uint32_t depth) {
        for (int l = first; l <= last; l++)
            jedit_set_line_flags(rec(), l, (jedit_line_flags(rec(), l) & ~LINE_FOLD_MASK) | depth);
    }
    // A row in the window table for the record, with a real window when asked.
    QwHwnd give_row(int kind, bool window) {
        QwHwnd h = 0;
        if (window) {
            static const QwClassInfo cls = {u"LineeditWin", qw_def_window_proc, 0, 0};
            qw_register_class(&cls);
            h = qw_create_window(0, u"LineeditWin", u"", WS_OVERLAPPED, 0, 0, 50, 50, 0, 0, 0);
        }
        editrec_set_int(rec(), ER_HWND, (int32_t)h);
        jwm_add_window(kind, 0, 0, 0, 0, 0, h, &ref);
        return h;
    }
};

// The EDIT_STATUS_MESSAGE codes posted to the window since the last call.
static std::vector<int64_t> lineedit_posts(QwHwnd h) {
    std::vector<int64_t> out;
    QwMsg m;
    while (qw_peek(&m, h, EDIT_STATUS_MESSAGE, EDIT_STATUS_MESSAGE, PM_REMOVE)) out.push_back((int64_t)m.wparam);
    return out;
}

TEST_F(LineEdit, KeyTable) {
    struct Case {
        const char *what;
        LineeditText before;
        int line, col;
        std::u32string keys;
        LineeditText after;
        int line_after, col_after;
    };
    const Case cases[] = {
        {"typing beyond the end pads", {U"abc"}, 0, 7, U"x", {U"abc    x"}, 0, 8},
        {"insert in the middle", {U"abc"}, 0, 1, U"XY", {U"aXYbc"}, 0, 3},
        {"replace keeps x under a blank", {U"xyz"}, 0, 0, {LE_RP, U' '}, {U"xyz"}, 0, 1},
        {"DP erases", {U"xyz"}, 0, 0, {LE_RP, LE_DP}, {U" yz"}, 0, 1},
        {"overstrike", {U"A"}, 0, 0, {LE_RP, U'_'}, {U"Ⓐ"}, 0, 1},
        {"the same character again", {U"Ⓐ"}, 0, 0, {LE_RP, U'Ⓐ'}, {U"Ⓐ"}, 0, 1},
        {"no pair: the typed character", {U"A"}, 0, 0, {LE_RP, U'B'}, {U"B"}, 0, 1},
        {"Enter splits with the indent",
         {U"    abc def"}, 0, 8, {LE_ER}, {U"    abc ", U"    def"}, 1, 4},
        {"Enter then BK joins", {U"    abc def"}, 0, 8, {LE_ER, LE_BK}, {U"    abc def"}, 0, 8},
        {"Enter then BK, FD", {U"    abc def"}, 0, 8, {LE_ER, LE_BK, LE_FD},
         {U"    abc ", U"    def"}, 1, 0},
        {"Enter at the end", {U"  ab", U"c"}, 0, 4, {LE_ER}, {U"  ab", U"", U"c"}, 1, 2},
        {"Enter in replace mode moves down", {U"a", U"  b"}, 0, 0, {LE_RP, LE_ER}, {U"a", U"  b"}, 1, 2},
        {"backspace at 0 joins", {U"ab", U"cd"}, 1, 0, {LE_DB}, {U"abcd"}, 0, 2},
        {"backspace at 0 in replace mode", {U"ab", U"cd"}, 1, 0, {LE_RP, LE_DB}, {U"ab", U"cd"}, 1, 0},
        {"backspace in replace mode keeps the length", {U"abcd"}, 0, 2, {LE_RP, LE_DB}, {U"a cd"}, 0, 1},
        {"backspace in insert mode", {U"abcd"}, 0, 2, {LE_DB}, {U"acd"}, 0, 1},
        {"delete", {U"abcd"}, 0, 1, {LE_DI, LE_DI}, {U"ad"}, 0, 1},
        {"OP on an empty line inserts in front", {U"a", U"", U"b"}, 1, 0, {LE_OP, U'x'},
         {U"a", U"x", U"", U"b"}, 1, 1},
        {"OP on a line with text inserts after", {U"a", U"b"}, 0, 1, {LE_OP, U'x'},
         {U"a", U"x", U"b"}, 1, 1},
        {"tab in insert mode", {U"ab"}, 0, 1, {LE_HT}, {U"a   b"}, 0, 4},
        {"tab in replace mode moves", {U"ab"}, 0, 5, {LE_RP, LE_HT}, {U"ab"}, 0, 8},
        {"cursor down appends, up drops", {U"a"}, 0, 0, {LE_DC, LE_UC}, {U"a"}, 0, 0},
        {"typing on the appended line keeps it", {U"a"}, 0, 0, {LE_DC, U'z', LE_UC}, {U"a", U"z"}, 0, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        jwm_state.insert_mode = 1;
        ide_options.tab_stops = 4;
        load(c.before);
        undo_discard_both(&ref);
        at(c.line, c.col);
        keys(c.keys);
        EXPECT_EQ(text(), c.after);
        EXPECT_EQ(line(), c.line_after);
        EXPECT_EQ(col(), c.col_after);
    }
    jwm_state.insert_mode = 1;
    // Without AutoIndent the new line starts at column 0.
    ide_options.auto_indent = 0;
    load({U"    abc def"});
    at(0, 8);
    keys({LE_ER});
    EXPECT_EQ(text(), (LineeditText{U"    abc ", U"def"}));
    EXPECT_EQ(col(), 0);
    EXPECT_EQ(ws_check_guarded(), 0);
}

TEST_F(LineEdit, OpenLineSlotAndWidest) {
    load({U"abc", U"defgh"});
    editrec_set_int(rec(), ER_WIDEST, 5);
    at(0, 7);
    keys(U"x");
    // The slot holds the private copy; the LineRecord keeps the old text until the line closes.
    Word *open = ws_ptr(root_slot(OPEN_LINE_SLOT));
    EXPECT_TRUE(open[2] & OPEN_LINE_FLAG);
    EXPECT_EQ(ws_elem_type(open), ET_CHAR32);
    EXPECT_EQ(ws_array_count(ws_ptr(jedit_line_record(rec(), 0)[LR_TEXT])), 3);
    EXPECT_EQ(editrec_int(rec(), ER_WIDEST), 8);
    EXPECT_EQ(jedit_line_length(rec(), 0), 8);
    ws_compact(0, -1);
    EXPECT_EQ(ws_check_guarded(), 0);
    jedit_close_line(&ref);
    EXPECT_EQ(root_slot(OPEN_LINE_SLOT), 0);
    EXPECT_EQ(editrec_int(rec(), ER_OPEN_LINE), -1);
    EXPECT_EQ(text(), (LineeditText{U"abc    x", U"defgh"}));
    EXPECT_TRUE(ws_ptr(jedit_line_record(rec(), 0)[LR_TEXT])[2] & TF_KEEP_TYPE);
    // Deleting shortens below the widest: measure again.
    at(0, 0);
    keys({LE_DI});
    EXPECT_EQ(editrec_int(rec(), ER_WIDEST), 0);
    jedit_measure_width(&ref);
    EXPECT_EQ(editrec_int(rec(), ER_WIDEST), 7);
    // Another window's text in the slot is never stored into this record's lines.
    jedit_close_line(&ref);
    root_slot(OPEN_LINE_SLOT) = ws_word(ws_alloc_array(ET_CHAR32, 1, 2));
    ws_ptr(root_slot(OPEN_LINE_SLOT))[2] |= OPEN_LINE_FLAG;
    jedit_close_line(&ref);
    EXPECT_NE(root_slot(OPEN_LINE_SLOT), 0);
    EXPECT_EQ(text(), (LineeditText{U"bc    x", U"defgh"}));
}

TEST_F(LineEdit, WholeLinesContextAndLimits) {
    load({U"a", U"b", U"c", U"d"});
    jedit_set_line_flags(rec(), 1, 0x7F000000u);
    // A new line takes the line-context byte of the line before it.
    at(1, 1);
    jedit_open_line(&ref, 1);
    EXPECT_EQ(jedit_line_flags(rec(), 2) >> LINE_CONTEXT_SHIFT, 0x7Fu);
    jedit_close_line(&ref);
    // Cut two lines and insert them elsewhere: counts right, census clean.
    jedit_cut_lines(&ref, 1, 2);
    EXPECT_EQ(editrec_int(rec(), ER_LINE_COUNT), 3);
    EXPECT_EQ(ws_array_count(ws_ptr(root_slot(OPEN_LINE_SLOT))), 2);
    jedit_insert_lines(&ref, 3);
    EXPECT_EQ(text(), (LineeditText{U"a", U"c", U"d", U"b", U""}));
    EXPECT_EQ(root_slot(OPEN_LINE_SLOT), 0);
    EXPECT_EQ(ws_array_count(ws_ptr(rec()[ER_LINES])), 5);
    ws_compact(0, -1);
    EXPECT_EQ(ws_check_guarded(), 0);
    // Deleting every line leaves one empty line; BK brings them back.
    jedit_delete_lines(&ref, 0, 5, 0);
    EXPECT_EQ(text(), (LineeditText{U""}));
    EXPECT_EQ(line(), 0);
    // LIMIT ERROR past 4294967295 lines, nothing changed.
    Word *one = jedit_one_empty_line();
    LocalRoot held;
    roots_link(&held, ws_word(one));
    editrec_set_int(rec(), ER_LINE_COUNT, (int32_t)0xFFFFFFFFu);
    err_main_started = 1;
    EXPECT_EQ(err_guarded([&] { jedit_insert_lines_at(&ref, 0, held.value); }), (uint32_t)EN_LIMIT);
    err_main_started = 0;
    editrec_set_int(rec(), ER_LINE_COUNT, 1);
    EXPECT_EQ(ws_array_count(ws_ptr(rec()[ER_LINES])), 1);
    slot_release(&held.value);
    roots_unlink(&held);
    EXPECT_EQ(ws_check_guarded(), 0);
}

static RecoveryPoint *lineedit_point;
static void lineedit_sys_error_jump(int code) { err_jump(lineedit_point, code); }

TEST_F(LineEdit, NegativeColumnIsSystemError410) {
    load({U"abc"});
    jedit_open_current_line(&ref);
    RecoveryPoint point;
    lineedit_point = &point;
    sys_error_hook = lineedit_sys_error_jump;
    EXPECT_EQ(err_try(&point, [] { line_put_char(U'x', &root_slot(OPEN_LINE_SLOT), -1); }), 410);
    sys_error_hook = nullptr;
    EXPECT_EQ(text(), (LineeditText{U"abc"}));
}

TEST_F(LineEdit, UndoMessagesAndLineText) {
    load({U"abc", U"def"});
    uint64_t boxes = qw_last_box.count;
    qwt_answer(IDOK);
    EXPECT_EQ(jedit_undo_step(&ref, 1), 0);
    EXPECT_EQ(qw_last_box.text, u"There is no more undo history");
    qwt_answer(IDOK);
    EXPECT_EQ(jedit_undo_step(&ref, 0), 0);
    EXPECT_EQ(qw_last_box.text, u"There is no more redo history");
    EXPECT_EQ(qw_last_box.count, boxes + 2);
    EXPECT_EQ(text(), (LineeditText{U"abc", U"def"}));
    // Three characters on one line: one UNDO_LINE_TEXT record.
    at(1, 3);
    keys(U"ghi");
    EXPECT_EQ(undo_chain_length(rec(), UNDO_CHAIN_UNDO), 1);
    EXPECT_EQ(undo_kind(ws_ptr(rec()[ER_UNDO])), UNDO_LINE_TEXT);
    keys({LE_BK});
    EXPECT_EQ(text(), (LineeditText{U"abc", U"def"}));
    EXPECT_EQ(undo_chain_length(rec(), UNDO_CHAIN_REDO), 1);
    keys({LE_FD});
    EXPECT_EQ(text(), (LineeditText{U"abc", U"defghi"}));
    keys({LE_BK});
    // A new change empties the redo chain.
    at(0, 0);
    keys(U"z");
    EXPECT_EQ(undo_chain_length(rec(), UNDO_CHAIN_REDO), 0);
    qwt_answer(IDOK);
    EXPECT_EQ(jedit_undo_step(&ref, 0), 0);
    ws_compact(0, -1);
    EXPECT_EQ(ws_check_guarded(), 0);
}

TEST_F(LineEdit, GroupsAndEveryKindRoundTrips) {
    load({U"one", U"two", U"three"});
    // A group of an Enter, a typed line and a deletion: one BK, one FD.
    EXPECT_EQ(jedit_undo_group_begin(&ref), 1);
    EXPECT_EQ(jedit_undo_group_begin(&ref), 0);  // inside an open group
    at(0, 3);
    keys({LE_ER, U'n', U'e', U'w'});
    jedit_delete_lines(&ref, 3, 1, 0);
    jedit_undo_group_end(&ref);
    EXPECT_EQ(root_slot(UNDO_HELD_SLOT), 0);
    LineeditText changed = {U"one", U"new", U"two"};
    EXPECT_EQ(text(), changed);
    EXPECT_EQ(undo_chain_length(rec(), UNDO_CHAIN_UNDO), 1);
    keys({LE_BK});
    EXPECT_EQ(text(), (LineeditText{U"one", U"two", U"three"}));
    EXPECT_EQ(undo_chain_length(rec(), UNDO_CHAIN_UNDO), 0);
    keys({LE_FD});
    EXPECT_EQ(text(), changed);
    ws_compact(0, -1);
    EXPECT_EQ(ws_check_guarded(), 0);
    // An empty group is pushed, and can be dropped.
    jedit_undo_group_begin(&ref);
    jedit_undo_group_end(&ref);
    EXPECT_EQ(undo_kind(ws_ptr(rec()[ER_UNDO])), UNDO_GROUP);
    undo_drop_newest(&ref);
    EXPECT_EQ(undo_chain_length(rec(), UNDO_CHAIN_UNDO), 1);
    // A command's error path: the open group and both chains go.
    jedit_undo_group_begin(&ref);
    keys(U"q");
    undo_recover(&ref);
    EXPECT_EQ(root_slot(UNDO_HELD_SLOT), 0);
    EXPECT_EQ(rec()[ER_UNDO], 0);
    EXPECT_EQ(jedit_undo_group_begin(&ref), 1);
    jedit_undo_group_end(&ref);
    // Each kind reverses to its inverse on the other chain, and back.
    struct Kind {
        const char *what;
        void (*change)(EditWindowRef *);
        int kind, inverse;
    };
    const Kind kinds[] = {
        {"text", [](EditWindowRef *r) { jedit_type_char(r, U'q'); }, UNDO_LINE_TEXT, UNDO_LINE_TEXT},
        {"inserted", [](EditWindowRef *r) { jedit_open_line(r, 1); }, UNDO_LINES_INSERTED,
         UNDO_LINES_DELETED},
        {"deleted", [](EditWindowRef *r) { jedit_delete_lines(r, 0, 2, 0); }, UNDO_LINES_DELETED,
         UNDO_LINES_INSERTED},
        {"joined", [](EditWindowRef *r) { jedit_set_cursor(r, 1, 0); jedit_backspace(r); },
         UNDO_LINES_JOINED, UNDO_LINE_SPLIT},
        {"split", [](EditWindowRef *r) {
             jedit_set_cursor(r, 0, 1);
             jedit_split_line(r);
             undo_push_split(r, UNDO_CHAIN_UNDO, 0);
         }, UNDO_LINE_SPLIT, UNDO_LINES_JOINED},
    };
    for (const Kind &k : kinds) {
        SCOPED_TRACE(k.what);
        load({U"ab", U"cd", U"ef"});
        undo_discard_both(&ref);
        at(0, 1);
        k.change(&ref);
        jedit_close_line(&ref);
        LineeditText after = text();
        EXPECT_EQ(undo_kind(ws_ptr(rec()[ER_UNDO])), k.kind);
        keys({LE_BK});
        EXPECT_EQ(text(), (LineeditText{U"ab", U"cd", U"ef"}));
        EXPECT_EQ(undo_kind(ws_ptr(rec()[ER_REDO])), k.inverse);
        keys({LE_FD});
        jedit_close_line(&ref);
        EXPECT_EQ(text(), after);
        EXPECT_EQ(undo_kind(ws_ptr(rec()[ER_UNDO])), k.kind);
    }
    // UNDO_CURSOR only moves the cursor.
    load({U"ab", U"cd"});
    undo_discard_both(&ref);
    root_slot(OPEN_LINE_SLOT) = ws_word(ws_alloc_array(ET_CHAR32, 1, 0));
    at(1, 2);
    undo_push_cursor(&ref, 1);
    at(0, 0);
    keys({LE_BK});
    EXPECT_EQ(line(), 1);
    EXPECT_EQ(col(), 2);
    EXPECT_EQ(rec()[ER_REDO], 0);
    EXPECT_EQ(ws_check_guarded(), 0);
}

static int lineedit_fix_result;
static int lineedit_fix(EditWindowRef *ref, int) {
    // A fix reformats: the text shrinks by a line and records changes of its own.
    jedit_delete_lines(ref, 0, 1, 0);
    return lineedit_fix_result;
}
static int lineedit_empty_calls;
static void lineedit_start_empty(EditWindowRef *ref) {
    lineedit_empty_calls++;
    jedit_lines_one_empty(ref);
}

TEST_F(LineEdit, FixKeepsHistoriesAndUndoAll) {
    QwHwnd h = give_row(WINDOW_KIND_EDITOR, true);
    load({U"f", U"a", U"b"});
    at(1, 1);
    keys(U"x");
    at(2, 1);
    keys(U"y");
    keys({LE_BK});
    int (*saved_fix)(EditWindowRef *, int) = jedit_fix_hook;
    jedit_fix_hook = lineedit_fix;
    lineedit_fix_result = 1;
    editrec_set_int(rec(), ER_MODIFIED, 1);
    editrec_set_int(rec(), ER_CHANGED, 1);
    lineedit_posts(h);
    EXPECT_EQ(jedit_fix_and_stay(&ref, 0), 1);
    EXPECT_EQ(editrec_int(rec(), ER_LINE_COUNT), 3);  // padded back to the count before
    EXPECT_EQ(editrec_int(rec(), ER_MODIFIED), 0);
    EXPECT_EQ(editrec_int(rec(), ER_CHANGED), 0);
    std::vector<int64_t> posts = lineedit_posts(h);
    EXPECT_FALSE(posts.empty());
    EXPECT_EQ(posts.back(), 2);
    EXPECT_EQ(line(), 2);
    EXPECT_EQ(undo_chain_length(rec(), UNDO_CHAIN_UNDO), 1);
    EXPECT_EQ(undo_chain_length(rec(), UNDO_CHAIN_REDO), 1);
    // BK after the fix reverses the last change before it.
    keys({LE_BK});
    EXPECT_EQ(jedit_line_length(rec(), 1), 1);
    EXPECT_EQ(line(), 1);
    // A failed fix keeps the flags.
    editrec_set_int(rec(), ER_MODIFIED, 1);
    lineedit_fix_result = 0;
    EXPECT_EQ(jedit_fix_and_stay(&ref, 0), 0);
    EXPECT_EQ(editrec_int(rec(), ER_MODIFIED), 1);
    jedit_fix_hook = saved_fix;
    // UA without an edited object: the message; with a name without a value: a new object's
    // text and no history.
    qwt_answer(IDOK);
    jedit_undo_all(&ref);
    EXPECT_EQ(qw_last_box.text, u"Cannot undo all changes on object.");
    void (*saved_empty)(EditWindowRef *) = jedit_start_empty_hook;
    jedit_start_empty_hook = lineedit_start_empty;
    Word *name = harness_insert_symbol(u"LINEEDITNOVALUE");
    ws_add_ref(ws_word(name));
    rec()[ER_NAME] = ws_word(name);
    jedit_undo_all(&ref);
    jedit_start_empty_hook = saved_empty;
    EXPECT_EQ(lineedit_empty_calls, 1);
    EXPECT_EQ(text(), (LineeditText{U""}));
    EXPECT_EQ(rec()[ER_UNDO], 0);
    EXPECT_EQ(rec()[ER_REDO], 0);
    slot_release(&rec()[ER_NAME]);
    EXPECT_EQ(ws_check_guarded(), 0);
}

TEST_F(LineEdit, ScrollRule) {
    struct Case {
        int a, b, c, d, e, expect;
    };
    const Case cases[] = {
        {0, 30, 20, 100, 0, 21},  // more than a quarter window below: centred
        {0, 22, 20, 100, 0, 3},   // less than a quarter: the target on the last row
        {0, 50, 20, 100, 0, 41}, {0, 95, 20, 100, 0, 80}, {0, 30, 20, 100, 1, 21},
        {50, 45, 20, 100, 0, 45},  // the mirrored rule
        {0, 10, 20, 100, 0, 0},    // visible
        {70, 99, 20, 100, 1, 80},  // never past the count less the rows
    };
    for (const Case &c : cases)
        EXPECT_EQ(scroll_origin_for(c.a, c.b, c.c, c.d, c.e), c.expect)
            << c.a << " " << c.b << " " << c.c << " " << c.d << " " << c.e;
    struct Width {
        int64_t lines;
        int width;
    };
    for (Width w : {Width{1, 4}, Width{9, 4}, Width{10, 4}, Width{11, 5}, Width{57, 5},
                    Width{250, 6}})
        EXPECT_EQ(jedit_number_width(w.lines), w.width) << w.lines;
}

TEST_F(LineEdit, ProvisionalLineAndTracer) {
    load({U"a", U"b"});
    at(1, 0);
    jedit_cursor_down(&ref, 1);
    EXPECT_EQ(text(), (LineeditText{U"a", U"b", U""}));
    EXPECT_EQ(editrec_int(rec(), ER_PROVISIONAL), 1);
    jedit_cursor_up(&ref);
    EXPECT_EQ(text(), (LineeditText{U"a", U"b"}));
    EXPECT_EQ(editrec_int(rec(), ER_MODIFIED), 1);
    EXPECT_EQ(undo_chain_length(rec(), UNDO_CHAIN_UNDO), 0);
    EXPECT_EQ(line(), 1);
    // A tracer appends nothing; nor does a read-only editor.
    give_row(WINDOW_KIND_TRACER, false);
    jedit_cursor_down(&ref, 1);
    EXPECT_EQ(editrec_int(rec(), ER_LINE_COUNT), 2);
    EXPECT_EQ(line(), 1);
    EXPECT_EQ(ws_check_guarded(), 0);
}

TEST_F(LineEdit, FoldedLinesPagingAndUnfolding) {
    LineeditText lines;
    for (int i = 0; i < 40; i++) lines.push_back(std::u32string(1, U'a' + i % 26));
    load(lines);
    editrec_set_int(rec(), ER_VIS_ROWS, 5);
    fold(2, 11, 1);  // lines 2..11 hidden
    // Page down: four visible lines from line 0 are 1, 12, 13, 14.
    jedit_page_down(&ref);
    EXPECT_EQ(editrec_int(rec(), ER_TOP_LINE), 14);
    EXPECT_EQ(line(), 14);
    jedit_page_up(&ref);
    EXPECT_EQ(line(), 0);
    EXPECT_EQ(editrec_int(rec(), ER_TOP_LINE), 0);
    for (int i = 0; i < 3; i++) {
        jedit_cursor_down(&ref, 0);
        EXPECT_EQ(views_fold_depth(rec(), line()), 0);
    }
    EXPECT_EQ(line(), 13);
    // Enter at the end of a line followed by a folded block: the new line after the block.
    at(1, 1);
    keys({LE_ER});
    EXPECT_EQ(line(), 12);
    EXPECT_EQ(jedit_line_length(rec(), 12), 0);
    EXPECT_EQ(views_fold_depth(rec(), 12), 0);
    EXPECT_EQ(views_fold_depth(rec(), 11), 1);
    // Moving onto a folded line and scrolling to it unfolds the run that hides it.
    fold(4, 6, 2);
    at(5, 0);
    jedit_scroll_to_cursor(&ref, 1);
    for (int l = 2; l <= 11; l++) EXPECT_EQ(views_fold_depth(rec(), l), 0) << l;
    EXPECT_EQ(editrec_int(rec(), ER_TOP_LINE), 3);  // centred: 5 - 3 + 1
}

TEST_F(LineEdit, InitialSize) {
    int32_t rows = term_geometry.session_rows, cols = term_geometry.session_cols;
    term_geometry.session_rows = 25;
    term_geometry.session_cols = 90;
    struct Case {
        const char *rows, *cols;
        int fit, want_rows, want_cols;
    };
    const Case cases[] = {
        {"1", "2000", 0, 25, 90},
        {"30", "40", 0, 30, 40},
        {"30", "100", 1, 3, 24},  // fitted: three lines, widest 5 + 3, at least the name + 24
    };
    load({U"a", U"bcdef", U""});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rows);
        setenv("edit_rows", c.rows, 1);
        setenv("edit_cols", c.cols, 1);
        jedit_size_forget();
        jedit_initial_size(&ref, c.fit);
        EXPECT_EQ(editrec_int(rec(), ER_REQ_ROWS), c.want_rows);
        EXPECT_EQ(editrec_int(rec(), ER_REQ_COLS), c.want_cols);
    }
    // Read once per process: a changed setting is not seen again.
    setenv("edit_rows", "7", 1);
    jedit_initial_size(&ref, 0);
    EXPECT_EQ(editrec_int(rec(), ER_REQ_ROWS), 30);
    unsetenv("edit_rows");
    unsetenv("edit_cols");
    jedit_size_forget();
    term_geometry.session_rows = rows;
    term_geometry.session_cols = cols;
}

TEST_F(LineEdit, SetCursorTaggingPostsAndAutoFormat) {
    QwHwnd h = give_row(WINDOW_KIND_EDITOR, true);
    load({U"f", U" a", U" b", U"c", U"d"});
    lineedit_posts(h);
    editrec_set_int(rec(), ER_TAGGING, 1);
    editrec_set_int(rec(), ER_HILITE_START, 2);
    at(4, 0);
    EXPECT_EQ(editrec_int(rec(), ER_HILITE_LEN), 3);
    at(0, 0);
    EXPECT_EQ(editrec_int(rec(), ER_HILITE_LEN), -3);
    editrec_set_int(rec(), ER_TAGGING, 0);
    jedit_search_wrapped = 1;
    at(1, 0);
    EXPECT_EQ(jedit_search_wrapped, 0);
    EXPECT_EQ(lineedit_posts(h), (std::vector<int64_t>{4, 4, 5}));
    // The AutoFormat column rule after HO in a function window.
    editrec_set_int(rec(), ER_KIND_FLAGS, 1);
    ide_options.auto_format = 1;
    editrec_set_int(rec(), ER_START_LINE, 2);
    jedit_goto_start(&ref);
    EXPECT_EQ(line(), 2);
    EXPECT_EQ(col(), 1);
    ide_options.auto_format = 0;
    jedit_goto_start(&ref);
    EXPECT_EQ(col(), 0);
    // The session's record posts nothing.
    lineedit_posts(h);
    jwm_row_values(0)[WR_KIND] = WINDOW_KIND_SESSION;
    at(3, 0);
    EXPECT_TRUE(lineedit_posts(h).empty());
    jwm_row_values(0)[WR_KIND] = WINDOW_KIND_EDITOR;
}

TEST_F(LineEdit, SmallOperations) {
    QwHwnd h = give_row(WINDOW_KIND_EDITOR, true);
    load({U"x←abc.def", U"a+b", U"  lead"});
    lineedit_posts(h);
    jedit_set_modified(&ref, 1, 1);
    jedit_set_modified(&ref, 1, 1);
    EXPECT_EQ(lineedit_posts(h), (std::vector<int64_t>{3}));
    // Word moves.
    struct LineeditWordCase {
        int line, from, left, right;
    };
    const LineeditWordCase words[] = {{0, 9, 2, 10}, {1, 3, 2, 4}, {1, 2, 1, 3}, {2, 2, 0, 6}, {0, 0, 0, 1}};
    for (const LineeditWordCase &w : words) {
        at(w.line, w.from);
        jedit_word_left(&ref);
        EXPECT_EQ(col(), w.left) << w.line << " " << w.from;
        at(w.line, w.from);
        jedit_word_right(&ref);
        EXPECT_EQ(col(), w.right) << w.line << " " << w.from;
    }
    // Folding a node: fold, then unfold; its first line stays visible.
    load({U"∇f", U"a", U"b", U"∇", U"c"});
    OutlineSpan node = {0, 0, 3, 1, 0, 0};
    jedit_outline_toggle(&ref, &node);
    EXPECT_EQ(views_fold_depth(rec(), 0), 0);
    for (int l = 1; l <= 3; l++) EXPECT_EQ(views_fold_depth(rec(), l), 1);
    jedit_outline_toggle(&ref, &node);
    for (int l = 0; l <= 4; l++) EXPECT_EQ(views_fold_depth(rec(), l), 0);
    jedit_outline_jump(&ref, &node);
    EXPECT_EQ(line(), 3);
    EXPECT_EQ(col(), 1);
    // Activation: ⎕ED in progress, a window it did not open; minimised; disabled.
    EXPECT_EQ(editor_can_activate(&ref), 0);
    jwm_state.modal_edits = 1;
    EXPECT_EQ(editor_can_activate(&ref), -1);
    editrec_set_int(rec(), ER_EDITOR_CALLS, 1);
    EXPECT_EQ(editor_can_activate(&ref), 0);
    jwm_state.modal_edits = 0;
    qw_show_window(h, SW_MINIMIZE);
    EXPECT_EQ(editor_can_activate(&ref), -1);
    qw_show_window(h, SW_RESTORE);
    qw_enable_window(h, false);
    EXPECT_EQ(editor_can_activate(&ref), -1);
    qw_enable_window(h, true);
    EXPECT_EQ(editor_can_activate(&ref), 0);
    // The attribute vector goes when no character keeps a bit.
    Word *attrs = ws_alloc_array(ET_INT8, 1, 3);
    int8_t *a = (int8_t *)ws_array_data(attrs);
    a[0] = 4, a[1] = 6, a[2] = 0;
    jedit_line_record(rec(), 1)[LR_ATTRS] = ws_word(attrs);
    EXPECT_EQ(jedit_clear_line_attr(&ref, 1, 4), 1);
    EXPECT_NE(jedit_line_record(rec(), 1)[LR_ATTRS], 0);
    EXPECT_EQ(jedit_clear_line_attr(&ref, 1, 2), 1);
    EXPECT_EQ(jedit_line_record(rec(), 1)[LR_ATTRS], 0);
    EXPECT_EQ(jedit_clear_line_attr(&ref, 1, 2), 0);
    EXPECT_EQ(ws_check_guarded(), 0);
}

// Every allocation shifts the heap: a pointer held across one would be stale. The same edits
// give the same text and a clean census.
TEST_F(LineEdit, EditsUnderTheBlockShift) {
    const std::u32string script = {U'a', LE_ER, U'b', U'c', LE_LC, LE_ER, LE_UC, LE_DB, LE_OP,
                                   U'x', LE_DC, LE_DC, LE_DI, LE_BK, LE_BK, LE_FD};
    LineeditText plain;
    for (int shift = 0; shift < 2; shift++) {
        SCOPED_TRACE(shift);
        load({U"  one", U"two"});
        undo_discard_both(&ref);
        at(0, 5);
        Word start = ws_debug_countdown_start;
        uint64_t compactions = ws_compactions;
        if (shift) {
            ws_debug_flags |= 0x20;
            ws_debug_countdown = ws_debug_countdown_start = 1;
        }
        keys(script);
        ws_debug_flags &= ~0x20u;
        ws_debug_countdown_start = start;
        if (shift) {
            EXPECT_GT(ws_compactions, compactions);
            EXPECT_EQ(text(), plain);
        } else {
            plain = text();
        }
        EXPECT_EQ(ws_check_guarded(), 0);
    }
    EXPECT_EQ(plain, (LineeditText{U"  onea", U" b", U"x", U"  c", U"two"}));
}

TEST_F(LineEdit, MotionsAndSize) {
    load({U"abcdefghij", U"ab", U"", U"abcdefghijklmnopqrstuvwxyz"});
    editrec_set_int(rec(), ER_VIS_COLS, 10);
    struct Case {
        const char *what;
        void (*move)(EditWindowRef *);
        int line, col, line_after, col_after;
    };
    const Case cases[] = {
        {"line end", jedit_line_end, 1, 0, 1, 2},
        {"line start", jedit_line_start, 1, 2, 1, 0},
        {"text end", jedit_text_end, 0, 3, 3, 26},
        {"text start", jedit_text_start, 3, 3, 0, 0},
        {"left stops at 0", jedit_cursor_left, 0, 0, 0, 0},
        {"right stops at the widest", [](EditWindowRef *r) { jedit_cursor_right(r, 0); }, 0, 26, 0, 26},
        {"screen right", jedit_screen_right, 0, 2, 0, 11},
        {"screen left", jedit_screen_left, 0, 5, 0, 0},
        {"up at the top", jedit_cursor_up, 0, 4, 0, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        editrec_set_int(rec(), ER_LEFT_COL, 0);
        at(c.line, c.col);
        c.move(&ref);
        EXPECT_EQ(line(), c.line_after);
        EXPECT_EQ(col(), c.col_after);
    }
    // Screen right moves the origin by view columns - 1, at most widest - view columns.
    editrec_set_int(rec(), ER_LEFT_COL, 12);
    at(0, 0);
    jedit_screen_right(&ref);
    EXPECT_EQ(editrec_int(rec(), ER_LEFT_COL), 16);
    // The cut tail: the characters from the cursor, the line shortened.
    at(0, 4);
    jedit_cut_line_tail(&ref);
    EXPECT_EQ(std::u32string(jedit_cut_tail.chars, (size_t)jedit_cut_tail.count), U"efghij");
    EXPECT_EQ(jedit_line_length(rec(), 0), 4);
    // Resizing steps and the size applied.
    editrec_set_int(rec(), ER_REQ_ROWS, 10);
    editrec_set_int(rec(), ER_REQ_COLS, 40);
    jedit_resize_step(&ref, -1013);
    jedit_resize_step(&ref, -1015);
    EXPECT_EQ(editrec_int(rec(), ER_VIS_ROWS), 11);
    EXPECT_EQ(editrec_int(rec(), ER_VIS_COLS), 39);
    jedit_zoom(&ref);
    EXPECT_EQ(editrec_int(rec(), ER_TOP_LINE), 0);
    EXPECT_EQ(editrec_int(rec(), ER_LEFT_COL), 0);
}

// A small workspace, quick to fill.
struct LineEditSmall : LineEdit {
    uint64_t maxws() override { return (uint64_t)4 << 20; }
};

// A WS FULL in the middle of a split, a join, a deletion or an Enter changes nothing: the
// primitives reserve their words before they change the text.
TEST_F(LineEditSmall, WsFullChangesNothing) {
    const LineeditText before = {U"  the first line of the text", U"second", U"third"};
    struct Op {
        const char *what;
        void (*run)(EditWindowRef *);
    };
    const Op ops[] = {
        {"split", [](EditWindowRef *r) { jedit_split_line(r); }},
        {"join", [](EditWindowRef *r) { jedit_join_lines(r); }},
        {"delete lines", [](EditWindowRef *r) { jedit_delete_lines(r, 0, 2, 0); }},
        {"open a line", [](EditWindowRef *r) { jedit_open_line(r, 1); }},
    };
    err_main_started = 1;
    for (const Op &op : ops) {
        // A hole of a few words is left free: room for the first allocations of the operation
        // but not for all of them.
        for (Word hole = 8; hole <= 48; hole += 8) {
            SCOPED_TRACE(op.what);
            SCOPED_TRACE(hole);
            load(before);
            undo_discard_both(&ref);
            at(0, 9);
            LocalRoot gap, fill;
            roots_link(&gap, ws_word(ws_alloc_words(hole)));
            ws_ptr(gap.value)[1] = 1;
            ws_ptr(gap.value)[2] = BK_PLAIN;  // a record without children
            roots_link(&fill);
            for (Word size = (Word)1 << 16; size >= 2; size /= 4) {
                while (!err_guarded([&] {
                    Word *v = ws_alloc_array(ET_POINTER, 1, size);
                    ws_array_data(v)[0] = fill.value;
                    fill.value = ws_word(v);
                })) {
                }
            }
            slot_release(&gap.value);
            uint32_t e = err_guarded([&] { op.run(&ref); });
            slot_release(&fill.value);
            roots_unlink(&fill);
            roots_unlink(&gap);
            if (e) {
                EXPECT_EQ(e, (uint32_t)EN_WS_FULL);
                EXPECT_EQ(text(), before);
                EXPECT_EQ(rec()[ER_UNDO], 0);
                EXPECT_EQ(root_slot(OPEN_LINE_SLOT), 0);
            }
            EXPECT_EQ(ws_check_guarded(), 0);
        }
    }
    err_main_started = 0;
}
