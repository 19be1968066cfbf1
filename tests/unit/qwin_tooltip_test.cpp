// qwin's tooltip control: a tool's tip after the initial delay on the virtual clock while the
// pointer rests over it, callback texts, hiding on TTM_POP, a move off the tool, the pointer
// leaving and a click; tools kept, moved, changed and deleted; a throwing text callback.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/controls/comctl.h"
#include "host/window/input.h"
#include "host/window/msgloop.h"
#include "qwtest.h"

namespace {

struct QwtipThrown {};
std::vector<int32_t> qwtip_notices;  // the codes the tool's window was told
int qwtip_asked;
bool qwtip_throw;

int64_t qwtip_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    if (msg == WM_NOTIFY) {
        QwNmhdr *hdr = (QwNmhdr *)(intptr_t)lp;
        qwtip_notices.push_back(hdr->code);
        if (hdr->code == TTN_GETDISPINFOW) {
            qwtip_asked++;
            if (qwtip_throw) throw QwtipThrown{};
            auto *di = (QwNmTtDispInfo *)(intptr_t)lp;
            std::u16string t = u"asked " + std::u16string(1, (char16_t)(u'0' + qwtip_asked)) + u" for " +
                               std::u16string(1, (char16_t)(u'0' + hdr->id));
            std::copy(t.begin(), t.end(), di->buffer);
            di->buffer[t.size()] = 0;
        }
        return 0;
    }
    return qw_def_window_proc(h, msg, wp, lp);
}

struct QwTooltip : ::testing::Test {
    QwHwnd w = 0, tip = 0;
    void SetUp() override {
        qwtest_begin(u"QwTip", qwtip_proc);
        qwtip_notices.clear();
        qwtip_asked = 0;
        qwtip_throw = false;
        w = qw_create_window(0, u"QwTip", u"", WS_POPUP | WS_VISIBLE, 100, 100, 300, 200, 0, 0, 0);
        tip = qw_create_window(WS_EX_TOPMOST, u"tooltips_class32", u"", WS_POPUP, 0, 0, 0, 0, w, 0, 0);
        ASSERT_NE(tip, 0u);
        qwt_pump();
    }
    void TearDown() override { qwtest_end(); }
    QwToolInfo info(uint64_t id, QwRect r, const char16_t *text, uint32_t flags = TTF_SUBCLASS) {
        return QwToolInfo{sizeof(QwToolInfo), flags, w, id, r, 0, text, 0};
    }
    int64_t add(QwToolInfo ti) { return qw_send(tip, TTM_ADDTOOLW, 0, (int64_t)(intptr_t)&ti); }
    // The pointer moves to a client point of w, then ms pass.
    void rest(int32_t x, int32_t y, uint64_t ms) {
        qw_input_mouse(w, WM_MOUSEMOVE, 0, x, y);
        qwt_pump();
        for (uint64_t t = 0; t < ms; t += 50) {
            qw_clock_advance(50);
            qwt_pump();
        }
    }
    std::u16string shown() {
        std::u16string text;
        return qwt_tooltip_shown(tip, &text) ? text : u"(hidden)";
    }
};

TEST_F(QwTooltip, ShowsAfterTheDelayAndHides) {
    EXPECT_EQ(add(info(1, {0, 0, 100, 50}, u"Line numbers")), 1);
    EXPECT_EQ(add(info(2, {100, 0, 200, 50}, LPSTR_TEXTCALLBACKW)), 1);
    EXPECT_EQ(add(info(2, {100, 0, 200, 50}, u"again")), 0) << "the same tool twice";
    QwToolInfo small = info(3, {0, 0, 1, 1}, u"x");
    small.size = 20;
    EXPECT_EQ(qw_send(tip, TTM_ADDTOOLW, 0, (int64_t)(intptr_t)&small), 0);
    EXPECT_EQ(qw_send(tip, TTM_GETTOOLCOUNT, 0, 0), 2);
    // Resting less than the initial delay shows nothing; past it the tip shows its text below
    // the pointer, without taking the activation.
    rest(10, 10, 400);
    EXPECT_EQ(shown(), u"(hidden)");
    rest(12, 10, 550);
    EXPECT_EQ(shown(), u"Line numbers");
    EXPECT_TRUE(qw_is_window_visible(tip));
    EXPECT_EQ(qw_get_active_window(), w);
    QwRect r;
    qw_get_window_rect(tip, &r);
    EXPECT_EQ(r.left, 112);
    EXPECT_EQ(r.top, 130);
    // Over the callback tool the text is asked each time it shows.
    rest(150, 10, 600);
    EXPECT_EQ(shown(), u"asked 1 for 2");
    EXPECT_EQ(qwtip_notices, (std::vector<int32_t>{TTN_SHOW, TTN_POP, TTN_GETDISPINFOW, TTN_SHOW}));
    EXPECT_EQ(qw_send(tip, TTM_POP, 0, 0), 0);
    EXPECT_EQ(shown(), u"(hidden)");
    EXPECT_FALSE(qw_is_window_visible(tip));
    rest(160, 10, 600);
    EXPECT_EQ(shown(), u"asked 2 for 2");
    // A move off every tool, a click, the pointer leaving the window: hidden each time.
    rest(250, 150, 100);
    EXPECT_EQ(shown(), u"(hidden)");
    rest(20, 20, 600);
    qw_input_mouse(w, WM_LBUTTONDOWN, MK_LBUTTON, 20, 20);
    qwt_pump();
    EXPECT_EQ(shown(), u"(hidden)");
    rest(21, 20, 600);
    EXPECT_EQ(shown(), u"Line numbers");
    qw_set_cursor_pos(5, 5);  // off the window: no message reaches it
    qw_clock_advance(150);
    qwt_pump();
    EXPECT_EQ(shown(), u"(hidden)");
    // The autopop delay ends a tip that was left alone.
    rest(22, 20, 600);
    EXPECT_EQ(shown(), u"Line numbers");
    rest(22, 20, 5000);
    EXPECT_EQ(shown(), u"(hidden)");
    // Inactive: nothing shows.
    qw_send(tip, TTM_ACTIVATE, 0, 0);
    rest(30, 20, 600);
    EXPECT_EQ(shown(), u"(hidden)");
}

TEST_F(QwTooltip, ToolsMoveChangeAndGo) {
    QwWndProc own = (QwWndProc)(intptr_t)qw_get_window_long(w, GWL_WNDPROC);
    add(info(1, {0, 0, 100, 50}, u"One"));
    add(info(2, {100, 0, 200, 50}, u"Two"));
    EXPECT_NE((QwWndProc)(intptr_t)qw_get_window_long(w, GWL_WNDPROC), own) << "subclassed for the tools";
    QwToolInfo moved = info(1, {0, 100, 100, 150}, nullptr);
    qw_send(tip, TTM_NEWTOOLRECTW, 0, (int64_t)(intptr_t)&moved);
    rest(10, 10, 600);
    EXPECT_EQ(shown(), u"(hidden)") << "the tool has moved away";
    rest(10, 110, 600);
    EXPECT_EQ(shown(), u"One");
    QwToolInfo text = info(1, {}, u"Uno");
    qw_send(tip, TTM_UPDATETIPTEXTW, 0, (int64_t)(intptr_t)&text);
    EXPECT_EQ(shown(), u"Uno") << "a shown tip takes the new text";
    QwToolInfo seen{sizeof(QwToolInfo), 0, 0, 0, {}, 0, nullptr, 0};
    EXPECT_EQ(qw_send(tip, TTM_ENUMTOOLSW, 1, (int64_t)(intptr_t)&seen), 1);
    EXPECT_EQ(seen.id, 2u);
    EXPECT_EQ(seen.rect.left, 100);
    EXPECT_EQ(qw_send(tip, TTM_ENUMTOOLSW, 2, (int64_t)(intptr_t)&seen), 0);
    // Deleting the tool under the pointer hides its tip; the last tool takes the subclass away.
    QwToolInfo one = info(1, {}, nullptr), two = info(2, {}, nullptr);
    qw_send(tip, TTM_DELTOOLW, 0, (int64_t)(intptr_t)&one);
    EXPECT_EQ(shown(), u"(hidden)");
    qw_send(tip, TTM_DELTOOLW, 0, (int64_t)(intptr_t)&two);
    EXPECT_EQ(qw_send(tip, TTM_GETTOOLCOUNT, 0, 0), 0);
    EXPECT_EQ((QwWndProc)(intptr_t)qw_get_window_long(w, GWL_WNDPROC), own);
    // Relayed events serve tools without the subclass; the width setting answers the one before.
    add(info(5, {0, 0, 300, 200}, u"Relayed", 0));
    EXPECT_EQ((QwWndProc)(intptr_t)qw_get_window_long(w, GWL_WNDPROC), own);
    QwMsg move{w, WM_MOUSEMOVE, 0, (int64_t)(40 | 40 << 16), 0};
    qw_set_cursor_pos(140, 140);
    qw_send(tip, TTM_RELAYEVENT, 0, (int64_t)(intptr_t)&move);
    for (int i = 0; i < 12; i++) {
        qw_clock_advance(50);
        qwt_pump();
    }
    EXPECT_EQ(shown(), u"Relayed");
    EXPECT_EQ(qw_send(tip, TTM_SETMAXTIPWIDTH, 0, 120), -1);
    EXPECT_EQ(qw_send(tip, TTM_SETMAXTIPWIDTH, 0, 200), 120);
}

TEST_F(QwTooltip, AThrowingCallbackLeavesTheTipHidden) {
    add(info(4, {0, 0, 100, 50}, LPSTR_TEXTCALLBACKW));
    rest(10, 10, 400);
    qwtip_throw = true;
    qw_clock_advance(200);
    EXPECT_THROW(qwt_pump(), QwtipThrown);
    EXPECT_EQ(shown(), u"(hidden)");
    EXPECT_FALSE(qw_is_window_visible(tip));
    qwtip_throw = false;
    rest(12, 10, 600);
    EXPECT_EQ(shown(), u"asked 2 for 4");
    // The control going takes its tools and its subclass of the window with it.
    EXPECT_NE((QwWndProc)(intptr_t)qw_get_window_long(w, GWL_WNDPROC), qwtip_proc);
    qw_destroy_window(tip);
    EXPECT_EQ((QwWndProc)(intptr_t)qw_get_window_long(w, GWL_WNDPROC), qwtip_proc);
    EXPECT_EQ(qw_send(w, WM_MOUSEMOVE, 0, 0), 0);
}

}  // namespace
