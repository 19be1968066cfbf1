// The windows inside Combos and ComboExes as parts of their object: mouse input forwarded in
// the object's coordinates, focus changes only between objects, Enter without a beep, the
// read-only caret, the DropEdit edit's field, enter/leave records re-addressed, the edit's
// context menu held back, the keys going with the window; and the dialog message hook.
// Objects are made by ⎕WC; messages come from qwin's test driver or are sent.
#include <gtest/gtest.h>

#include <vector>

#include "guitest.h"
#include "session/layouts.h"
#include "gui/windows/ctlproc.h"
#include "gui/create/create.h"
#include "gui/create/ctlservices.h"
#include "gui/events/evqueue.h"
#include "gui/events/forms.h"
#include "gui/props/coords.h"
#include "gui/props/scalarprops.h"
#include "gui/windows/combochild.h"
#include "gui/windows/formkeys.h"
#include "gui/windows/winprops.h"
#include "host/window/caret.h"
#include "host/window/classes.h"
#include "host/window/input.h"
#include "host/window/popupmenu.h"
#include "host/window/qwin_test.h"
#include "host/window/user.h"
#include "syserr.h"

namespace {

struct ComboSeen {
    uint32_t msg;
    uint64_t wp;
    int64_t lp;
};
std::vector<ComboSeen> combochild_seen;
QwWndProc combochild_old;
QwHwnd combochild_receiver_seen;

// The object window's messages recorded before its procedure runs.
int64_t combochild_recorder(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    if (msg == WM_FOCUS_GAINED || msg == WM_FOCUS_LOST)
        combochild_receiver_seen = (QwHwnd)reinterpret_cast<FocusNotice *>((intptr_t)lp)->receiver;
    if ((msg >= WM_MOUSEMOVE && msg <= WM_MBUTTONDBLCLK) || msg == WM_SETFOCUS || msg == WM_KILLFOCUS ||
        msg == WM_FOCUS_GAINED || msg == WM_FOCUS_LOST)
        combochild_seen.push_back({msg, wp, lp});
    return qw_call_window_proc(combochild_old, h, msg, wp, lp);
}

struct ComboChild : ::testing::Test {
    void SetUp() override {
        guitest_begin();
        combochild_seen.clear();
    }
    void TearDown() override {
        sys_error_test_active(false);
        gui_lock_keys_forget();
        guitest_end();
        gui_unregister_classes();
    }
    static std::string run(const std::vector<std::u16string> &lines) { return guitest_run(lines); }
    static QwHwnd window_of(const char16_t *name) { return guitest_hwnd(guitest_index(name)); }
    static void record(QwHwnd w) {
        combochild_old = (QwWndProc)qw_set_window_long(w, GWL_WNDPROC, (int64_t)(intptr_t)combochild_recorder);
    }
    static std::vector<uint32_t> seen(uint32_t a, uint32_t b = 0) {
        std::vector<uint32_t> out;
        for (const ComboSeen &s : combochild_seen)
            if (s.msg == a || s.msg == b) out.push_back(s.msg);
        return out;
    }
    // A part's top-left in its combo's client coordinates.
    static QwPoint origin_in(QwHwnd part, QwHwnd combo) {
        QwPoint p{0, 0};
        qw_client_to_screen(part, &p);
        qw_screen_to_client(combo, &p);
        return p;
    }
};

// The presses a combo's list hears while the program forwards them (their points).
std::vector<int64_t> combo_list_quiet_presses;
QwWndProc combo_list_old;
int64_t combo_list_spy(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    if (msg == WM_LBUTTONDOWN && gui_quiet_change && gui_mouse_forwarded) combo_list_quiet_presses.push_back(lp);
    return qw_call_window_proc(combo_list_old, h, msg, wp, lp);
}

const std::u16string COMBO_FORM = u"'F'⎕WC'Form' '' (10 10) (200 300) ('Coord' 'Pixel')";

// A click into a Combo's edit, and one on a Simple combo's list, come to the combo's window
// with the point in its client coordinates; the list still takes its click.
TEST_F(ComboChild, ClicksReachTheComboInItsCoordinates) {
    run({COMBO_FORM, u"'F.C'⎕WC'Combo' ('Items' 'one' 'two' 'three') ('Posn' 10 10) ('Size' 24 120) ('Style' 'DropEdit')",
         u"'F.S'⎕WC'Combo' ('Items' 'one' 'two' 'three') ('Posn' 50 150) ('Size' 100 120) ('Style' 'Simple')"});
    for (const char16_t *name : {u"F.C", u"F.S"}) {
        QwHwnd c = window_of(name);
        record(c);
        combochild_seen.clear();
        QwHwnd part = name[2] == u'C' ? combo_edit_control(c) : combo_list_control(c);
        ASSERT_NE(part, 0u);
        QwPoint at = origin_in(part, c);
        ASSERT_TRUE(qwt_click(part, 4, 5));
        qwt_pump();
        ASSERT_EQ(seen(WM_LBUTTONDOWN).size(), 1u) << (char)name[2];
        for (const ComboSeen &s : combochild_seen)
            if (s.msg == WM_LBUTTONDOWN) {
                EXPECT_EQ((int16_t)(s.lp & 0xFFFF), at.x + 4);
                EXPECT_EQ((int16_t)(s.lp >> 16), at.y + 5);
            }
        qw_set_window_long(c, GWL_WNDPROC, (int64_t)(intptr_t)combochild_old);
    }
    EXPECT_EQ(qw_send(combo_list_control(window_of(u"F.S")), LB_GETCURSEL, 0, 0), 0);  // the first item
    // The combo hands the press to its list once, quietly and in the list's own coordinates.
    QwHwnd list = combo_list_control(window_of(u"F.S"));
    combo_list_quiet_presses.clear();
    combo_list_old = (QwWndProc)qw_set_window_long(list, GWL_WNDPROC, (int64_t)(intptr_t)combo_list_spy);
    ASSERT_TRUE(qwt_click(list, 6, 20));
    qwt_pump();
    qw_set_window_long(list, GWL_WNDPROC, (int64_t)(intptr_t)combo_list_old);
    std::vector<int64_t> quiet{(int64_t)(20 << 16 | 6)};
    EXPECT_EQ(combo_list_quiet_presses, quiet);
    EXPECT_EQ(qw_send(list, LB_GETCURSEL, 0, 0), 1);
}

// Tabbing out of a ComboEx's edit tells the ComboEx once; moving between its inner windows
// tells it nothing.
TEST_F(ComboChild, AComboExHearsOnlyFocusBetweenObjects) {
    run({COMBO_FORM, u"'F.X'⎕WC'ComboEx' ('Items' 'one' 'two') ('Posn' 10 10) ('Size' 100 120) ('Style' 'Simple')",
         u"'F.B'⎕WC'Button' 'B' (150 10) (24 80)"});
    QwHwnd x = window_of(u"F.X"), inner = qw_get_window(x, GW_CHILD), edit = combo_edit_control(x);
    ASSERT_NE(edit, 0u);
    record(x);
    qw_set_focus(window_of(u"F.B"));
    combochild_seen.clear();
    qw_set_focus(edit);
    EXPECT_EQ(seen(WM_SETFOCUS, WM_KILLFOCUS), std::vector<uint32_t>{WM_SETFOCUS});
    combochild_seen.clear();
    qw_set_focus(inner);
    qw_set_focus(edit);
    EXPECT_TRUE(seen(WM_SETFOCUS, WM_KILLFOCUS).empty());
    qw_set_focus(window_of(u"F.B"));
    EXPECT_EQ(seen(WM_SETFOCUS, WM_KILLFOCUS), std::vector<uint32_t>{WM_KILLFOCUS});
    qw_set_window_long(x, GWL_WNDPROC, (int64_t)(intptr_t)combochild_old);
}

// Enter in the edit does not beep; a read-only edit hides its caret once it has the focus; a
// DropEdit ComboEx's edit keeps its field; the edit wants every key.
TEST_F(ComboChild, TheEditsOwnWays) {
    run({COMBO_FORM, u"'F.C'⎕WC'Combo' ('Posn' 10 10) ('Size' 24 120) ('Style' 'DropEdit')",
         u"'F.X'⎕WC'ComboEx' ('Posn' 50 10) ('Size' 24 120) ('Style' 'DropEdit')"});
    QwHwnd edit = combo_edit_control(window_of(u"F.C"));
    uint32_t beeps = qwt_beeps();
    EXPECT_EQ(qw_send(edit, WM_CHAR, u'\r', 0), 0);
    EXPECT_EQ(qwt_beeps(), beeps);
    EXPECT_TRUE(qw_send(edit, WM_GETDLGCODE, 0, 0) & DLGC_WANTALLKEYS);

    qw_set_window_long(edit, GWL_STYLE, qw_get_window_long(edit, GWL_STYLE) | ES_READONLY);
    qw_set_focus(edit);
    ASSERT_NE(qw_caret(), nullptr);
    EXPECT_LE(qw_caret()->shown, 0);

    QwHwnd xe = combo_edit_control(window_of(u"F.X"));
    ASSERT_NE(xe, 0u);
    // A ComboEx's edit goes to its field, whatever place it is offered.
    QwRect field{};
    ASSERT_TRUE(comboex_edit_rect(guitest_index(u"F.X"), xe, &field));
    qw_move_window(xe, 0, 0, 300, 90, true);
    QwRect after = gui_window_rect_in(qw_get_parent(xe), xe);
    EXPECT_EQ(after.left, field.left);
    EXPECT_EQ(after.top, field.top);
    EXPECT_EQ(after.right, field.right);
    EXPECT_EQ(after.bottom, field.bottom);
}

// An enter/leave record from the edit is re-addressed to the combo and sent on unless the
// other window is the combo or a sibling; a ContextMenu binding holds the edit's menu back.
TEST_F(ComboChild, EnterLeaveAndContextMenu) {
    run({COMBO_FORM, u"'F.C'⎕WC'Combo' ('Posn' 10 10) ('Size' 24 120) ('Style' 'DropEdit')", u"'F.B'⎕WC'Button' 'B' (150 10) (24 80)"});
    QwHwnd c = window_of(u"F.C"), edit = combo_edit_control(c);
    record(c);
    struct Case {
        QwHwnd other;
        int32_t relation;
        bool sent;
    };
    for (const Case &k : {Case{window_of(u"F.B"), 0, true}, Case{c, 2, false}, Case{window_of(u"F.B"), 5, false}}) {
        combochild_seen.clear();
        combochild_receiver_seen = 0;
        FocusNotice n{edit, k.other, k.relation};
        EXPECT_EQ(qw_send(edit, WM_FOCUS_GAINED, 0, (int64_t)(intptr_t)&n), 0);
        EXPECT_EQ(n.receiver, (uint64_t)c);
        EXPECT_EQ(seen(WM_FOCUS_GAINED).size(), k.sent ? 1u : 0u) << k.relation;
        if (k.sent) {
            EXPECT_EQ(combochild_receiver_seen, c);
        }
    }
    qw_set_window_long(c, GWL_WNDPROC, (int64_t)(intptr_t)combochild_old);

    EXPECT_EQ(qw_send(edit, COMBO_MSG_IS_PART, 0, 0), 1);
    run({u"'F.C'⎕WS'Event' 'ContextMenu' 1"});
    EXPECT_EQ(qw_send(edit, WM_CONTEXTMENU, edit, 0), 1);
}

// While a system error is reported the parts pass everything to their own procedures; a
// destroyed part leaves no key behind.
TEST_F(ComboChild, SystemErrorsAndDestruction) {
    run({COMBO_FORM, u"'F.C'⎕WC'Combo' ('Posn' 10 10) ('Size' 24 120) ('Style' 'DropEdit')"});
    QwHwnd c = window_of(u"F.C"), edit = combo_edit_control(c);
    sys_error_test_active(true);
    EXPECT_EQ(qw_send(edit, COMBO_MSG_IS_PART, 0, 0), 0);
    sys_error_test_active(false);
    ASSERT_NE(wprop_find_window(edit), nullptr);
    run({u"⎕EX'F.C'"});
    EXPECT_EQ(wprop_find_window(edit), nullptr);
}

// The dialog hook: -1 for what it does not take, Select from a bound Button's command, the
// deferred keys turned back into the messages they stand for; nothing while a system error
// is reported.
TEST_F(ComboChild, TheDialogHook) {
    run({COMBO_FORM, u"'F.B'⎕WC'Button' 'B' (10 10) (24 80) ('Event' 'Select' 1)"});
    Word f = guitest_index(u"F");
    QwHwnd fw = window_of(u"F"), b = window_of(u"F.B");
    uint32_t msg = WM_ACTIVATE;
    EXPECT_EQ(gui_dialog_message(f, fw, &msg, 0, 0), -1);
    msg = WM_COMMAND;
    uint64_t id = (uint64_t)qw_get_window_long(b, GWL_ID);
    EXPECT_EQ(gui_dialog_message(f, fw, &msg, id, (int64_t)b), 0);
    EXPECT_TRUE(gui_queue_holds(*gui_running_queue(), guitest_index(u"F.B"), 30));
    struct Case {
        uint32_t deferred, real;
    };
    for (const Case &k : {Case{2144, WM_CHAR}, Case{2146, WM_SYSCHAR}, Case{2148, WM_KEYDOWN}, Case{2160, WM_SYSKEYDOWN}}) {
        msg = k.deferred;
        EXPECT_EQ(gui_dialog_message(f, fw, &msg, 'a', 0), -1);
        EXPECT_EQ(msg, k.real) << k.deferred;
    }
    sys_error_test_active(true);
    msg = 2144;
    EXPECT_EQ(gui_dialog_message(f, fw, &msg, 'a', 0), -1);
    EXPECT_EQ(msg, 2144u);
}

}  // namespace
