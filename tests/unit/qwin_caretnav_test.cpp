// qwin's caret record and its dialog keyboard navigation: one caret per thread, the show count,
// a caret going with its window; Tab and Shift+Tab over the visible, enabled tab stops at any
// depth, Enter and Escape as commands to the dialog, and messages outside the dialog left.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "host/window/caret.h"
#include "host/window/dialogs.h"
#include "host/window/dlgnav.h"
#include "host/window/qwin_test.h"
#include "host/window/user.h"

namespace {

std::vector<uint64_t> qwcn_commands;
int qwcn_keys;
int64_t qwcn_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    if (msg == WM_COMMAND) qwcn_commands.push_back(wp);
    if (msg == WM_KEYDOWN) qwcn_keys++;
    return qw_def_window_proc(h, msg, wp, lp);
}

class QwCaretNav : public ::testing::Test {
protected:
    QwHwnd dlg = 0;
    void SetUp() override {
        qwt_reset();
        qw_dialog_classes_ensure();
        qwcn_commands.clear();
        qwcn_keys = 0;
        QwClassInfo c{u"QwCaretNavDlg", qwcn_proc, 0, 0};
        ASSERT_NE(qw_register_class(&c), 0u);
        dlg = qw_create_window(0, u"QwCaretNavDlg", u"D", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, 0, 0, 0);
    }
    void TearDown() override {
        qwt_set_key_state(16, 0);
        qwt_reset();
    }
    QwHwnd child(QwHwnd parent, const char16_t *cls, uint32_t style, uint64_t id) {
        return qw_create_window(0, cls, u"", WS_CHILD | style, 0, 0, 20, 20, parent, id, 0);
    }
    bool key(QwHwnd to, int32_t vk) {
        QwMsg m{to, WM_KEYDOWN, (uint64_t)vk, 0, 0};
        return qw_is_dialog_message(dlg, &m);
    }
};

TEST_F(QwCaretNav, OneCaretPerThreadWithAShowCount) {
    QwHwnd a = child(dlg, u"Static", WS_VISIBLE, 1);
    QwHwnd b = child(dlg, u"Static", WS_VISIBLE, 2);
    EXPECT_FALSE(qw_set_caret_pos(1, 1)) << "no caret yet";
    EXPECT_FALSE(qw_show_caret(0));
    ASSERT_TRUE(qw_create_caret(a, 8, 2));
    EXPECT_EQ(qw_caret()->shown, 0) << "made hidden";
    EXPECT_TRUE(qw_show_caret(a));
    EXPECT_TRUE(qw_show_caret(0));
    EXPECT_FALSE(qw_show_caret(b)) << "not the caret's window";
    EXPECT_TRUE(qw_hide_caret(a));
    EXPECT_EQ(qw_caret()->shown, 1);
    EXPECT_TRUE(qw_set_caret_pos(16, 30));
    ASSERT_TRUE(qw_create_caret(b, 2, 15));  // replaces the first
    const QwCaret *c = qw_caret();
    EXPECT_EQ(c->window, b);
    EXPECT_EQ(c->width, 2);
    EXPECT_EQ(c->height, 15);
    EXPECT_EQ(c->x, 0);
    EXPECT_EQ(c->shown, 0);
    // Another thread has a caret of its own and cannot make one in this thread's window.
    bool made = true;
    QwHwnd seen = 1;
    std::thread other([&] {
        made = qw_create_caret(a, 1, 1);
        seen = qw_caret()->window;
    });
    other.join();
    EXPECT_FALSE(made);
    EXPECT_EQ(seen, 0u);
    EXPECT_EQ(qw_caret()->window, b);
    qw_destroy_window(b);  // the caret goes with its window
    EXPECT_EQ(qw_caret()->window, 0u);
    EXPECT_FALSE(qw_destroy_caret());
}

TEST_F(QwCaretNav, TabVisitsTheEnabledVisibleStopsInOrder) {
    QwHwnd a = child(dlg, u"Edit", WS_VISIBLE | WS_TABSTOP, 1);
    child(dlg, u"Edit", WS_TABSTOP, 2);  // hidden
    QwHwnd group = child(dlg, u"Static", WS_VISIBLE, 3);
    QwHwnd inner = child(group, u"Edit", WS_VISIBLE | WS_TABSTOP, 4);
    QwHwnd off = child(dlg, u"Edit", WS_VISIBLE | WS_TABSTOP, 5);
    qw_enable_window(off, false);
    QwHwnd last = child(dlg, u"Button", WS_VISIBLE | WS_TABSTOP, 6);
    qw_set_focus(a);
    EXPECT_TRUE(key(a, VK_TAB));
    EXPECT_EQ(qw_get_focus(), inner);
    EXPECT_TRUE(key(inner, VK_TAB));
    EXPECT_EQ(qw_get_focus(), last);
    EXPECT_TRUE(key(last, VK_TAB));
    EXPECT_EQ(qw_get_focus(), a) << "round again";
    qwt_set_key_state(16, (int16_t)0x8000);
    EXPECT_TRUE(key(a, VK_TAB));
    EXPECT_EQ(qw_get_focus(), last) << "Shift+Tab goes back";
    qwt_set_key_state(16, 0);
    EXPECT_EQ(qwcn_keys, 0) << "navigation keys are not dispatched";
}

TEST_F(QwCaretNav, EnterAndEscapeBecomeCommands) {
    QwHwnd e = child(dlg, u"Edit", WS_VISIBLE | WS_TABSTOP, 1);
    EXPECT_TRUE(key(e, VK_RETURN));
    EXPECT_TRUE(key(e, VK_ESCAPE));
    child(dlg, u"Button", WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 42);
    EXPECT_TRUE(key(e, VK_RETURN));
    EXPECT_EQ(qwcn_commands, (std::vector<uint64_t>{IDOK, IDCANCEL, 42}));
    // Other keys inside are dispatched here; messages outside the dialog are left alone.
    EXPECT_TRUE(key(dlg, 65));
    EXPECT_EQ(qwcn_keys, 1);
    QwHwnd outside = qw_create_window(0, u"QwCaretNavDlg", u"O", WS_POPUP, 0, 0, 9, 9, 0, 0, 0);
    QwMsg m{outside, WM_KEYDOWN, (uint64_t)VK_TAB, 0, 0};
    EXPECT_FALSE(qw_is_dialog_message(dlg, &m));
    EXPECT_EQ(qwcn_keys, 1);
}

}  // namespace
