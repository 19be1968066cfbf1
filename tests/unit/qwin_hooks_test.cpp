// qwin's CBT hooks (creation and destruction notices, the chain, refusals), AnimateWindow, the
// child-window walk and the system parameters.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "host/window/msgloop.h"
#include "host/window/qwin_test.h"
#include "host/draw/syscolor.h"
#include "host/window/msgloop.h"
#include "host/window/user.h"

namespace {

std::vector<std::pair<int32_t, QwHwnd>> qwhooks_notices;
uint64_t qwhooks_first, qwhooks_second;
bool qwhooks_refuse;
std::vector<QwHwnd> qwhooks_destroyed;  // WM_DESTROY order

int64_t qwhooks_first_proc(int32_t code, uint64_t wp, int64_t lp) {
    qwhooks_notices.push_back({code, (QwHwnd)wp});
    return qw_call_next_hook_ex(qwhooks_first, code, wp, lp);
}
int64_t qwhooks_second_proc(int32_t code, uint64_t wp, int64_t lp) {
    if (code == HCBT_CREATEWND && qwhooks_refuse) return 1;
    return qw_call_next_hook_ex(qwhooks_second, code, wp, lp);
}
int64_t qwhooks_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    if (msg == WM_DESTROY) qwhooks_destroyed.push_back(h);
    return qw_def_window_proc(h, msg, wp, lp);
}

QwHwnd qwhooks_window(QwHwnd parent) {
    if (!qw_class_exists(u"QwHooks")) {
        QwClassInfo c{u"QwHooks", qwhooks_proc, 0, 0};
        qw_register_class(&c);
    }
    return qw_create_window(0, u"QwHooks", u"", parent ? WS_CHILD : WS_OVERLAPPED, 0, 0, 10, 10, parent, 0, 0);
}

struct QwHooks : ::testing::Test {
    void SetUp() override {
        qwt_reset();
        qwhooks_notices.clear();
        qwhooks_destroyed.clear();
        qwhooks_refuse = false;
    }
    void TearDown() override { qwt_reset(); }
};

TEST_F(QwHooks, CreationAndDestructionNotices) {
    EXPECT_EQ(qw_set_windows_hook_ex(4, qwhooks_first_proc, 0), 0u) << "only WH_CBT";
    EXPECT_EQ(qw_set_windows_hook_ex(WH_CBT, qwhooks_first_proc, qw_thread_id() + 1), 0u) << "another thread";
    qwhooks_first = qw_set_windows_hook_ex(WH_CBT, qwhooks_first_proc, 0);
    qwhooks_second = qw_set_windows_hook_ex(WH_CBT, qwhooks_second_proc, qw_thread_id());
    ASSERT_NE(qwhooks_first, 0u);
    QwHwnd top = qwhooks_window(0), child = qwhooks_window(top), grandchild = qwhooks_window(child);
    using N = std::vector<std::pair<int32_t, QwHwnd>>;
    EXPECT_EQ(qwhooks_notices, (N{{HCBT_CREATEWND, top}, {HCBT_CREATEWND, child}, {HCBT_CREATEWND, grandchild}}));
    // The latest hook refuses: no window, and the earlier hook is not told.
    qwhooks_refuse = true;
    qwhooks_notices.clear();
    size_t live = qw_window_count();
    EXPECT_EQ(qwhooks_window(top), 0u);
    EXPECT_EQ(qw_window_count(), live);
    EXPECT_TRUE(qwhooks_notices.empty());
    // Destruction: one notice per window, before its children go.
    qw_destroy_window(top);
    EXPECT_EQ(qwhooks_notices, (N{{HCBT_DESTROYWND, top}, {HCBT_DESTROYWND, child}, {HCBT_DESTROYWND, grandchild}}));
    EXPECT_EQ(qwhooks_destroyed, (std::vector<QwHwnd>{grandchild, child, top}));
    // Unhooked: told nothing more.
    EXPECT_TRUE(qw_unhook_windows_hook_ex(qwhooks_first));
    EXPECT_FALSE(qw_unhook_windows_hook_ex(qwhooks_first));
    qwhooks_notices.clear();
    qwhooks_refuse = false;
    qw_destroy_window(qwhooks_window(0));
    EXPECT_TRUE(qwhooks_notices.empty());
}

bool qwhooks_collect(QwHwnd h, int64_t param) {
    reinterpret_cast<std::vector<QwHwnd> *>(param)->push_back(h);
    return true;
}

TEST_F(QwHooks, AnimationChildWalkAndSystemParameters) {
    QwHwnd top = qwhooks_window(0), a = qwhooks_window(top), a1 = qwhooks_window(a), b = qwhooks_window(top);
    EXPECT_TRUE(qw_animate_window(top, 200, AW_BLEND));
    EXPECT_TRUE(qw_is_window_visible(top));
    EXPECT_TRUE(qw_animate_window(top, 200, AW_SLIDE | AW_HIDE));
    EXPECT_FALSE(qw_is_window_visible(top));
    EXPECT_FALSE(qw_animate_window(0, 200, 0));
    std::vector<QwHwnd> seen;
    EXPECT_TRUE(qw_enum_child_windows(top, qwhooks_collect, (int64_t)&seen));
    EXPECT_EQ(seen, (std::vector<QwHwnd>{a, a1, b}));
    // The parameters, and a test's switch that the reset undoes.
    struct {
        uint32_t action;
        int32_t value;
    } defaults[] = {{SPI_GETWHEELSCROLLLINES, 3}, {SPI_GETSNAPTODEFBUTTON, 0}, {SPI_GETTOOLTIPANIMATION, 0},
                    {SPI_GETTOOLTIPFADE, 0},      {SPI_GETDRAGFULLWINDOWS, 1}};
    for (auto &d : defaults) {
        int32_t v = -1;
        EXPECT_TRUE(qw_system_parameters_info(d.action, 0, &v, 0));
        EXPECT_EQ(v, d.value) << d.action;
    }
    int32_t v = 0;
    EXPECT_FALSE(qw_system_parameters_info(0x9999, 0, &v, 0));
    EXPECT_TRUE(qwt_set_system_parameter(SPI_GETTOOLTIPFADE, 1));
    qw_system_parameters_info(SPI_GETTOOLTIPFADE, 0, &v, 0);
    EXPECT_EQ(v, 1);
    qwt_reset();
    qw_system_parameters_info(SPI_GETTOOLTIPFADE, 0, &v, 0);
    EXPECT_EQ(v, 0);
}

// The thread keyboard hook sees key-down and key-up messages as they are taken, newest hook
// first; a nonzero answer drops the message, and a dropped key-down the character it typed
// (queued right after it for the same window). Other messages pass by it.
std::vector<uint64_t> qwhooks_keys;
uint64_t qwhooks_key_hook;
int64_t qwhooks_key_proc(int32_t code, uint64_t wp, int64_t lp) {
    qwhooks_keys.push_back(wp);
    if (code == HC_ACTION && wp == 'X') return 1;
    return qw_call_next_hook_ex(qwhooks_key_hook, code, wp, lp);
}

TEST_F(QwHooks, KeyboardHookKeyStatesAndCursorCount) {
    QwHwnd w = qwhooks_window(0);
    qwhooks_keys.clear();
    qwhooks_key_hook = qw_set_windows_hook_ex(WH_KEYBOARD, qwhooks_key_proc, 0);
    ASSERT_NE(qwhooks_key_hook, 0u);
    EXPECT_EQ(qw_set_windows_hook_ex(3, qwhooks_key_proc, 0), 0u);  // another kind
    QwHwnd other = qwhooks_window(0);
    qw_post(w, WM_KEYDOWN, 'X', 0);
    qw_post(w, WM_CHAR, 'x', 0);
    qw_post(w, WM_KEYUP, 'Y', 0);
    qw_post(w, WM_KEYDOWN, 'X', 0);
    qw_post(other, WM_CHAR, 'o', 0);
    std::vector<std::pair<uint32_t, uint64_t>> taken;
    QwMsg m;
    while (qw_peek(&m, 0, 0, 0, PM_REMOVE)) taken.push_back({m.message, m.wparam});
    EXPECT_EQ(taken, (std::vector<std::pair<uint32_t, uint64_t>>{{WM_KEYUP, 'Y'}, {WM_CHAR, 'o'}}));
    EXPECT_EQ(qwhooks_keys, (std::vector<uint64_t>{'X', 'Y', 'X'}));
    // Looking without taking calls no hook; after the unhook keys pass untold.
    qw_post(w, WM_KEYDOWN, 'X', 0);
    ASSERT_TRUE(qw_peek(&m, 0, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(qwhooks_keys.size(), 3u);
    EXPECT_TRUE(qw_unhook_windows_hook_ex(qwhooks_key_hook));
    ASSERT_TRUE(qw_peek(&m, 0, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.wparam, (uint64_t)'X');
    EXPECT_EQ(qwhooks_keys.size(), 3u);
    // GetKeyboardState and the ShowCursor count.
    qwt_set_key_state(0x10, (int16_t)0x8000);
    qwt_set_key_state(0x14, 1);
    uint8_t keys[256];
    ASSERT_TRUE(qw_get_keyboard_state(keys));
    EXPECT_EQ(keys[0x10], 0x80);
    EXPECT_EQ(keys[0x14], 0x01);
    EXPECT_EQ(keys[0x41], 0x00);
    EXPECT_EQ(qw_show_cursor(false), -1);
    EXPECT_EQ(qw_show_cursor(true), 0);
}

// Focus and activation notices: HCBT_SETFOCUS (new, old) before each focus change and
// HCBT_ACTIVATE (window, the one active until now) before each activation; a nonzero answer
// cancels, and a hook that throws leaves the focus and the chain as they were.
struct QwhooksThrown {};
struct QwhooksNotice {
    int32_t code;
    QwHwnd wp, lp;
    bool operator==(const QwhooksNotice &o) const { return code == o.code && wp == o.wp && lp == o.lp; }
};
std::vector<QwhooksNotice> qwhooks_focus_notices;
uint64_t qwhooks_focus_hook;
int32_t qwhooks_cancel_code;  // the notice the hook refuses (0: none)
bool qwhooks_throw;
int64_t qwhooks_focus_proc(int32_t code, uint64_t wp, int64_t lp) {
    if (code == HCBT_SETFOCUS || code == HCBT_ACTIVATE) {
        QwHwnd other = code == HCBT_SETFOCUS ? (QwHwnd)lp : ((QwCbtActivate *)(intptr_t)lp)->hWndActive;
        qwhooks_focus_notices.push_back({code, (QwHwnd)wp, other});
        if (qwhooks_throw) throw QwhooksThrown{};
        if (code == qwhooks_cancel_code) return 1;
    }
    return qw_call_next_hook_ex(qwhooks_focus_hook, code, wp, lp);
}

TEST_F(QwHooks, FocusAndActivationNotices) {
    QwHwnd a = qwhooks_window(0), a1 = qwhooks_window(a), b = qwhooks_window(0), b1 = qwhooks_window(b);
    qwhooks_focus_notices.clear();
    qwhooks_cancel_code = 0;
    qwhooks_throw = false;
    qwhooks_focus_hook = qw_set_windows_hook_ex(WH_CBT, qwhooks_focus_proc, 0);
    using N = std::vector<QwhooksNotice>;
    // Focus into a, then over to b's child: each activation told before its focus change.
    EXPECT_EQ(qw_set_focus(a1), 0u);
    EXPECT_EQ(qw_set_focus(b1), a1);
    EXPECT_EQ(qwhooks_focus_notices, (N{{HCBT_SETFOCUS, a1, 0}, {HCBT_ACTIVATE, a, 0}, {HCBT_SETFOCUS, b1, a1},
                                        {HCBT_ACTIVATE, b, a}}));
    // A cancelled focus change: nothing moves, the caller gets 0.
    qwhooks_focus_notices.clear();
    qwhooks_cancel_code = HCBT_SETFOCUS;
    EXPECT_EQ(qw_set_focus(b), 0u);
    EXPECT_EQ(qw_get_focus(), b1);
    // A cancelled activation cancels the focus change that needed it too.
    qwhooks_cancel_code = HCBT_ACTIVATE;
    EXPECT_EQ(qw_set_focus(a1), 0u);
    EXPECT_EQ(qw_set_active_window(a), 0u);
    EXPECT_EQ(qw_get_focus(), b1);
    EXPECT_EQ(qw_get_active_window(), b);
    EXPECT_EQ(qwhooks_focus_notices, (N{{HCBT_SETFOCUS, b, b1}, {HCBT_SETFOCUS, a1, b1}, {HCBT_ACTIVATE, a, b},
                                        {HCBT_ACTIVATE, a, b}}));
    // Within the active window only the focus notice comes; a throwing hook changes nothing.
    qwhooks_cancel_code = 0;
    qwhooks_focus_notices.clear();
    EXPECT_EQ(qw_set_focus(b), b1);
    EXPECT_EQ(qwhooks_focus_notices, (N{{HCBT_SETFOCUS, b, b1}}));
    qwhooks_throw = true;
    EXPECT_THROW(qw_set_focus(a1), QwhooksThrown);
    EXPECT_EQ(qw_get_focus(), b);
    EXPECT_EQ(qw_get_active_window(), b);
    qwhooks_throw = false;
    // Unhooked: no more notices, and the focus moves freely.
    EXPECT_TRUE(qw_unhook_windows_hook_ex(qwhooks_focus_hook));
    qwhooks_focus_notices.clear();
    EXPECT_EQ(qw_set_focus(a1), b);
    EXPECT_EQ(qw_get_active_window(), a);
    EXPECT_TRUE(qwhooks_focus_notices.empty());
}

}  // namespace
