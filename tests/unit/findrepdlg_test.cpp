// The Find and Find / Replace dialogs: opened by the window manager's SC and RP, their texts,
// options and histories, the buttons enabled by the current window, and the commands they run
// on it.
#include "editcmd_fixture.h"

#include "app.h"
#include "controls/editsub.h"
#include "editor/findrep.h"
#include "editor/findrepdlg.h"
#include "editor/keyloop.h"
#include "editor/search.h"
#include "editor/searchstate.h"
#include "editor/wintable.h"
#include "gui/create/ctlservices.h"
#include "gui/objhelp.h"
#include "gui/windows/winprops.h"
#include "host/draw/syscolor.h"
#include "host/draw/font.h"
#include "ide/idefonts.h"
#include "ide/idewindows.h"
#include "host/window/classes.h"
#include "host/window/dialogbox.h"
#include "host/window/dialogs.h"
#include "host/window/qwin_test.h"
#include "session/selection.h"

struct FindRepDlg : EditCmd {
    void SetUp() override {
        EditCmd::SetUp();
        findrep_install();
        search_history.clear();
        replace_history.clear();
        jwm_set_search_flags(0, FRF_ALL);
    }
    void TearDown() override {
        findrep_close();
        jwm_find_dialog_hook = nullptr;
        jwm_find_buttons_hook = nullptr;
        qwt_set_key_state(VK_SHIFT, 0);
        EditCmd::TearDown();
    }
    QwHwnd dlg() { return findrep_dialog(); }
    QwHwnd item(int32_t id) { return qw_get_dlg_item(dlg(), id); }
    void type(int32_t combo, const std::u16string &text) { qw_set_window_text(item(combo), text.c_str()); }
    void press(int32_t id, uint32_t note = 0) { qw_send(dlg(), WM_COMMAND, (uint64_t)note << 16 | (uint32_t)id, 0); }
    void tick(int32_t id, bool on) {
        qw_check_dlg_button(dlg(), id, on ? BST_CHECKED : BST_UNCHECKED);
        press(id);
    }
    bool enabled(int32_t id) { return qw_is_window_enabled(item(id)); }
    void make_current(int id) { jwm_state.current = jwm_row_of_id(id); }
    // An editor on lines, current, its cursor at the start, and the dialog opened in mode.
    int open_dialog_on(const EcText &lines, int mode) {
        int id = open_lines(lines);
        make_current(id);
        cursor(id, 0, 0);
        findrep_open(0, mode);
        return id;
    }
};

// SC and RP open the dialogs; the same mode again keeps the dialog, the other closes it first;
// the dialog shows the last texts and options.
TEST_F(FindRepDlg, OpeningAndSwitching) {
    jwm_set_search_str32(U"abc", 0);
    jwm_set_replace_str32(U"xyz\U0001F600");
    jwm_set_search_flags(FRF_CASE | FRF_UP, 0);
    ASSERT_NE(jwm_find_dialog_hook, nullptr);
    jwm_find_dialog_hook(0);
    QwHwnd find = dlg();
    ASSERT_NE(find, 0u);
    EXPECT_EQ(findrep_mode(), FINDREP_FIND);
    EXPECT_EQ(item(FR_REPLACE_COMBO), 0u);
    EXPECT_EQ(findrep_control_text(item(FR_SEARCH_COMBO)), U"abc");
    EXPECT_EQ(qw_is_dlg_button_checked(find, FR_CASE), (uint32_t)BST_CHECKED);
    EXPECT_EQ(qw_is_dlg_button_checked(find, FR_UP), (uint32_t)BST_CHECKED);
    EXPECT_EQ(qw_is_dlg_button_checked(find, FR_DOWN), (uint32_t)BST_UNCHECKED);
    EXPECT_FALSE(qw_is_window_visible(item(FR_SYMBOL)));
    jwm_find_dialog_hook(0);
    EXPECT_EQ(dlg(), find);
    // The Replace switch closes Find and opens Replace with the replace text (past U+FFFF).
    press(FR_TO_REPLACE);
    EXPECT_FALSE(qw_is_window(find));
    ASSERT_NE(dlg(), 0u);
    EXPECT_EQ(findrep_mode(), FINDREP_REPLACE);
    EXPECT_EQ(findrep_control_text(item(FR_REPLACE_COMBO)), U"xyz\U0001F600");
    // AutoMove is remembered from the last closed dialog.
    tick(FR_AUTOMOVE, true);
    press(FR_CLOSE);
    EXPECT_EQ(dlg(), 0u);
    jwm_find_dialog_hook(1);
    EXPECT_EQ(qw_is_dlg_button_checked(dlg(), FR_AUTOMOVE), (uint32_t)BST_CHECKED);
    qw_send(dlg(), WM_CLOSE, 0, 0);
    EXPECT_EQ(dlg(), 0u);
}

// The buttons follow the current window: the session, a tracer-like read-only editor, an
// editor with something to undo.
TEST_F(FindRepDlg, ButtonsFollowTheCurrentWindow) {
    int id = open_lines({U"abc", U"abd"});
    jwm_state.current = 0;
    EXPECT_EQ(findrep_button_mask(), 0x13F);
    make_current(id);
    EXPECT_EQ(findrep_button_mask(), (0xC7 | 0x138) & ~0xC0);  // nothing to undo or redo yet
    findrep_open(0, FINDREP_REPLACE);
    EXPECT_TRUE(enabled(FR_REPLACE));
    EXPECT_TRUE(enabled(FR_REPLACE_COMBO));
    EXPECT_FALSE(enabled(FR_UNDO));
    // Read-only: the replace controls go.
    editrec_set_int(rec(id), ER_READ_ONLY, 1);
    findrep_update_buttons();
    EXPECT_FALSE(enabled(FR_REPLACE));
    EXPECT_FALSE(enabled(FR_REPLACE_ALL));
    EXPECT_FALSE(enabled(FR_REPLACE_COMBO));
    EXPECT_TRUE(enabled(FR_FIND_NEXT));
    EXPECT_TRUE(enabled(FR_SEARCH_COMBO));
    editrec_set_int(rec(id), ER_READ_ONLY, 0);
    // A tracer: Find Next and the search text only.
    jwm_set_kind(jwm_row_of_id(id), WINDOW_KIND_TRACER);
    EXPECT_EQ(findrep_button_mask(), 0x7);
    jwm_set_kind(jwm_row_of_id(id), WINDOW_KIND_EDITOR);
    jwm_state.current = -1;
    EXPECT_EQ(findrep_button_mask(), 0);
}

// Find Next runs NX on the current window (PV with Up, the other way with Shift held); the
// texts go into the history once each, newest first, with their options.
TEST_F(FindRepDlg, FindNextAndTheHistory) {
    int id = open_dialog_on({U"xx", U"ab", U"cab", U"AB"}, FINDREP_FIND);
    type(FR_SEARCH_COMBO, u"ab");
    tick(FR_CASE, true);
    EXPECT_EQ(jwm_search_flags() & FRF_CASE, FRF_CASE);
    press(FR_FIND_NEXT);
    EXPECT_EQ(field(id, ER_CURSOR_LINE), 1);
    press(IDOK);  // Enter
    EXPECT_EQ(field(id, ER_CURSOR_LINE), 2);
    EXPECT_EQ(field(id, ER_CURSOR_COL), 1);
    ASSERT_EQ(search_history.size(), 1u);
    EXPECT_EQ(search_history[0].text, U"ab");
    EXPECT_EQ(search_history[0].flags & FRF_CASE, FRF_CASE);
    // Up: back to line 1; Up with Shift held: forwards again.
    tick(FR_UP, true);
    press(FR_FIND_NEXT);
    EXPECT_EQ(field(id, ER_CURSOR_LINE), 1);
    qwt_set_key_state(VK_SHIFT, (int16_t)0x8000);
    press(FR_FIND_NEXT);
    EXPECT_EQ(field(id, ER_CURSOR_LINE), 2);
    qwt_set_key_state(VK_SHIFT, 0);
    // A second text goes on top; choosing the first again brings its options back.
    tick(FR_CASE, false);
    type(FR_SEARCH_COMBO, u"xx");
    press(FR_FIND_NEXT);
    ASSERT_EQ(search_history.size(), 2u);
    EXPECT_EQ(search_history[0].text, U"xx");
    QwHwnd combo = item(FR_SEARCH_COMBO);
    EXPECT_EQ(qw_send(combo, CB_GETCOUNT, 0, 0), 2);
    EXPECT_EQ(qw_send(combo, CB_GETITEMDATA, 1, 0) & FRF_CASE, FRF_CASE);
    qw_send(combo, CB_SETCURSEL, 1, 0);
    press(FR_SEARCH_COMBO, CBN_SELCHANGE);
    EXPECT_EQ(jwm_search_flags() & FRF_CASE, FRF_CASE);
    EXPECT_EQ(qw_is_dlg_button_checked(dlg(), FR_CASE), (uint32_t)BST_CHECKED);
    // The same text again: one entry, moved to the top.
    type(FR_SEARCH_COMBO, u"ab");
    press(FR_FIND_NEXT);
    ASSERT_EQ(search_history.size(), 2u);
    EXPECT_EQ(search_history[0].text, U"ab");
    // Typing hands the text over without recording it; an empty text is never recorded.
    type(FR_SEARCH_COMBO, u"cab");
    press(FR_SEARCH_COMBO, CBN_EDITCHANGE);
    const char32_t *now = nullptr;
    Word n = jwm_get_search_text(&now);
    EXPECT_EQ(std::u32string(now, (size_t)n), U"cab");
    EXPECT_EQ(search_history.size(), 2u);
    search_history_add(0, U"");
    EXPECT_EQ(search_history.size(), 2u);
}

// A refused pattern is reported and runs nothing.
TEST_F(FindRepDlg, ARefusedPatternRunsNothing) {
    int id = open_dialog_on({U"a(b", U"(x"}, FINDREP_FIND);
    tick(FR_REGEX, true);
    type(FR_SEARCH_COMBO, u"(");
    uint64_t boxes = qw_last_box.count;
    press(FR_FIND_NEXT);
    EXPECT_EQ(qw_last_box.count, boxes + 1);
    EXPECT_EQ(qw_last_box.caption, u"Search Error");
    EXPECT_EQ(field(id, ER_CURSOR_LINE), 0);
    EXPECT_EQ(field(id, ER_CURSOR_COL), 0);
    EXPECT_TRUE(search_history.empty());
}

// Replace, Replace All and Undo run RT, RA and BK on the editor; the replace text is recorded.
TEST_F(FindRepDlg, ReplaceReplaceAllAndUndo) {
    int id = open_dialog_on({U"ab ab", U"xab"}, FINDREP_REPLACE);
    tick(FR_CASE, true);
    type(FR_SEARCH_COMBO, u"ab");
    type(FR_REPLACE_COMBO, u"Q");
    press(FR_REPLACE);
    EXPECT_EQ(text(id)[0], U"Q ab");
    ASSERT_EQ(replace_history.size(), 1u);
    EXPECT_EQ(replace_history[0].text, U"Q");
    press(FR_REPLACE_ALL);
    EXPECT_EQ(text(id), (EcText{U"Q Q", U"xQ"}));
    EXPECT_TRUE(enabled(FR_UNDO));
    press(FR_UNDO);
    EXPECT_EQ(text(id), (EcText{U"Q ab", U"xab"}));
}

// AutoMove: a dialog that covers the match found moves off it (below it here); without AutoMove
// it stays.
TEST_F(FindRepDlg, AutoMoveLeavesTheMatchInView) {
    int id = open_dialog_on({U"xx", U"ab", U"cab", U"ab"}, FINDREP_FIND);
    qw_move_window(dlg(), 0, 0, 300, 100, false);
    tick(FR_AUTOMOVE, false);
    QwRect before, after;
    qw_get_window_rect(dlg(), &before);
    type(FR_SEARCH_COMBO, u"ab");
    press(FR_FIND_NEXT);
    ASSERT_EQ(field(id, ER_CURSOR_LINE), 1);
    qw_get_window_rect(dlg(), &after);
    EXPECT_EQ(after.top, before.top);
    EXPECT_EQ(after.left, before.left);
    tick(FR_AUTOMOVE, true);
    press(FR_FIND_NEXT);
    ASSERT_EQ(field(id, ER_CURSOR_LINE), 2);
    qw_get_window_rect(dlg(), &after);
    // The match's row ends 3 rows of 16 pixels below the text's top; the dialog starts there.
    QwPoint text_top = {0, 0};
    qw_client_to_screen(hwnd(id), &text_top);
    SelWindowMetrics m;
    sel_metrics(hwnd(id), &m);
    EXPECT_EQ(after.top, text_top.y + (2 - m.top_line + 1) * m.line_height);
    EXPECT_EQ(after.bottom - after.top, before.bottom - before.top);
    EXPECT_EQ(after.right - after.left, before.right - before.left);
}

// In the edit-only program the dialog is placed by its owner; in the preview it is always Find.
TEST_F(FindRepDlg, PlacedByItsOwnerInTheEditOnlyProgram) {
    int id = open_lines({U"ab"});
    QwHwnd form = qw_get_ancestor_root(hwnd(id));
    qw_move_window(form, 20, 30, 600, 500, false);
    QwRect o;
    qw_get_window_rect(form, &o);
    findrep_open(form, FINDREP_FIND);
    QwRect d;
    qw_get_window_rect(dlg(), &d);
    EXPECT_FALSE(d.left == o.left + 100 && d.top == o.top + 300);
    findrep_close();
    app_edit_only = 1;
    findrep_open(form, FINDREP_REPLACE);
    qw_get_window_rect(dlg(), &d);
    EXPECT_EQ(d.left, o.left + 100);
    EXPECT_EQ(d.top, o.top + 300);
    findrep_close();
    app_edit_only = 0;
    app_preview = 1;
    findrep_open(hwnd(id), FINDREP_REPLACE);
    EXPECT_EQ(findrep_mode(), FINDREP_FIND);
    findrep_close();
    app_preview = 0;
}

// The dialog is never placed behind an editor or a tracer (it goes on top instead); behind any
// other window it goes where it is asked.
TEST_F(FindRepDlg, StaysAboveEditorsAndTracers) {
    int id = open_lines({U"ab"});
    QwHwnd form = qw_get_ancestor_root(hwnd(id));
    QwHwnd other = qw_create_window(0, u"Static", u"", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10, 0, 0, 0);
    ASSERT_TRUE(other);
    findrep_open(0, FINDREP_FIND);
    ASSERT_NE(dlg(), 0u);
    ASSERT_EQ(qw_get_ancestor_root(dlg()), dlg());
    const uint32_t keep = SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE;
    // Above the other window when the dialog is asked to go first, or under it when asked so.
    auto above = [](QwHwnd a, QwHwnd b) {
        for (QwHwnd w = qw_get_window(a, GW_HWNDFIRST); w; w = qw_get_window(w, GW_HWNDNEXT)) {
            if (w == a) return true;
            if (w == b) return false;
        }
        return false;
    };
    for (int kind : {WINDOW_KIND_EDITOR, WINDOW_KIND_TRACER}) {
        SCOPED_TRACE(kind);
        jwm_set_kind(jwm_row_of_id(id), kind);
        qw_set_window_pos(form, HWND_TOP, 0, 0, 0, 0, keep);
        EXPECT_TRUE(qw_set_window_pos(dlg(), form, 0, 0, 0, 0, keep));
        EXPECT_TRUE(above(dlg(), form));
        // Only topmost windows (the text window's tooltip) may come before it.
        for (QwHwnd w = qw_get_window(dlg(), GW_HWNDPREV); w; w = qw_get_window(w, GW_HWNDPREV))
            EXPECT_TRUE(qw_get_window_long(w, GWL_EXSTYLE) & WS_EX_TOPMOST);
        // The text window itself counts too.
        qw_set_window_pos(form, HWND_TOP, 0, 0, 0, 0, keep);
        qw_set_window_pos(dlg(), hwnd(id), 0, 0, 0, 0, keep);
        EXPECT_TRUE(above(dlg(), form));
    }
    jwm_set_kind(jwm_row_of_id(id), WINDOW_KIND_EDITOR);
    qw_set_window_pos(other, HWND_TOP, 0, 0, 0, 0, keep);
    qw_set_window_pos(dlg(), other, 0, 0, 0, 0, keep);
    EXPECT_EQ(qw_get_window(other, GW_HWNDNEXT), dlg());
    qw_destroy_window(other);
}

// The dialog is one of the environment's own: it stays enabled while a waiting ⎕ED disables
// the thread's windows, and while a GUI modal dialog does.
TEST_F(FindRepDlg, StaysEnabledWhileTheEnvironmentWaits) {
    QwHwnd other = qw_create_window(0, u"Static", u"", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10, 0, 0, 0);
    findrep_open(0, FINDREP_REPLACE);
    EXPECT_EQ(qw_send(dlg(), IDE_MSG_OWN_DIALOG, 0, 0), 1);
    ide_enable_all_windows(0);
    EXPECT_TRUE(qw_is_window_enabled(dlg()));
    EXPECT_FALSE(qw_is_window_enabled(other));
    ide_enable_all_windows(1);
    EXPECT_TRUE(qw_is_window_enabled(other));
    gui_modal_disable_all(false);
    EXPECT_TRUE(qw_is_window_enabled(dlg()));
    gui_modal_disable_all(true);
    qw_destroy_window(other);
}

// A font change gives the two text fields the interface font; their edit fields have the themed
// frame.
TEST_F(FindRepDlg, TextFieldsTakeTheInterfaceFontAndTheThemedFrame) {
    qw_set_themed(true);
    findrep_open(0, FINDREP_REPLACE);
    qw_set_themed(false);
    ASSERT_NE(combo_edit_control(item(FR_SEARCH_COMBO)), 0u);
    EXPECT_NE(wprop_get(combo_edit_control(item(FR_SEARCH_COMBO)), THEME_PROP_CLEAR), 0u);
    EXPECT_NE(wprop_get(combo_edit_control(item(FR_REPLACE_COMBO)), THEME_PROP_CLEAR), 0u);
    QwLogFont lf{};
    lf.lfHeight = 20;
    QwGdiObj apl = qw_create_font_indirect(&lf), ui = qw_create_font_indirect(&lf);
    qw_send(dlg(), IDE_FONT_CHANGED, (uint64_t)apl, (int64_t)ui);
    EXPECT_EQ((QwGdiObj)qw_send(item(FR_SEARCH_COMBO), WM_GETFONT, 0, 0), ui);
    EXPECT_EQ((QwGdiObj)qw_send(item(FR_REPLACE_COMBO), WM_GETFONT, 0, 0), ui);
    EXPECT_EQ((QwGdiObj)qw_send(dlg(), WM_GETFONT, 0, 0), ui);
    findrep_close();
    qw_delete_object(apl);
    qw_delete_object(ui);
}

// At opening both text fields take the IDE font and their edit fields take APL keys.
TEST_F(FindRepDlg, TextFieldsAreAplEditFieldsInTheIdeFont) {
    findrep_open(0, FINDREP_REPLACE);
    for (int32_t id : {FR_SEARCH_COMBO, FR_REPLACE_COMBO}) {
        SCOPED_TRACE(id);
        EXPECT_EQ((QwGdiObj)qw_send(item(id), WM_GETFONT, 0, 0), ide_font());
        QwHwnd edit = combo_edit_control(item(id));
        ASSERT_NE(edit, 0u);
        EXPECT_EQ((QwWndProc)(intptr_t)qw_get_window_long(edit, GWL_WNDPROC), edit_subclass_proc);
        EXPECT_EQ((QwGdiObj)qw_send(edit, WM_GETFONT, 0, 0), ide_font());
    }
    findrep_close();
}
