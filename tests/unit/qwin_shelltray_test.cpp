// qwin's notification area: items per (window, id), the fields each flag takes, the texts cut
// at their field, modify and delete of an unknown item refused, and the driver's callback.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "host/system/shelltray.h"
#include "qwtest.h"

namespace {

struct Heard {
    uint32_t msg;
    uint64_t wp;
    int64_t lp;
};
std::vector<Heard> qst_heard;

int64_t qst_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    if (msg >= WM_USER) qst_heard.push_back({msg, wp, lp});
    return qw_def_window_proc(h, msg, wp, lp);
}

class QwinShellTray : public ::testing::Test {
protected:
    QwHwnd w = 0;
    void SetUp() override {
        qwtest_begin(u"QstWindow", qst_proc);
        qst_heard.clear();
        w = qw_create_window(0, u"QstWindow", u"", 0, 0, 0, 0, 0, 0, 0, 0);
        ASSERT_NE(w, 0u);
    }
    void TearDown() override { qwtest_end(); }
    QwNotifyIconData data(uint32_t id, uint32_t flags) {
        QwNotifyIconData d;
        memset(&d, 0, sizeof d);
        d.cbSize = sizeof d;
        d.hWnd = w;
        d.uID = id;
        d.uFlags = flags;
        return d;
    }
};

TEST_F(QwinShellTray, ItemsAreKeptPerWindowAndId) {
    QwNotifyIconData d = data(7, NIF_MESSAGE | NIF_TIP | NIF_ICON);
    d.uCallbackMessage = 2229;
    d.hIcon = 42;
    std::u16string tip = u"tip";
    tip.copy(d.szTip, tip.size());
    EXPECT_TRUE(qw_shell_notify_icon(NIM_ADD, &d));
    EXPECT_FALSE(qw_shell_notify_icon(NIM_ADD, &d)) << "an item is added once";
    const QwTrayItem *item = qwt_tray_item(w, 7);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->callback, 2229u);
    EXPECT_EQ(item->icon, 42u);
    EXPECT_EQ(item->tip, u"tip");
    EXPECT_EQ(qwt_tray_item(w, 8), nullptr);

    // A modify takes only the fields its flags name.
    QwNotifyIconData m = data(7, NIF_TIP);
    EXPECT_TRUE(qw_shell_notify_icon(NIM_MODIFY, &m));
    EXPECT_EQ(item->tip, u"");
    EXPECT_EQ(item->icon, 42u);
    QwNotifyIconData unknown = data(8, NIF_TIP);
    EXPECT_FALSE(qw_shell_notify_icon(NIM_MODIFY, &unknown));
    EXPECT_FALSE(qw_shell_notify_icon(NIM_DELETE, &unknown));
    EXPECT_EQ(qwt_tray_count(), 1u);
    EXPECT_TRUE(qw_shell_notify_icon(NIM_DELETE, &d));
    EXPECT_EQ(qwt_tray_count(), 0u);
    QwNotifyIconData dead = data(1, NIF_MESSAGE);
    dead.hWnd = w + 1000;
    EXPECT_FALSE(qw_shell_notify_icon(NIM_ADD, &dead)) << "no item for a window that is not live";
}

TEST_F(QwinShellTray, BalloonTextsStopAtTheirFieldAndTheUserIcon) {
    QwNotifyIconData d = data(1, NIF_MESSAGE);
    ASSERT_TRUE(qw_shell_notify_icon(NIM_ADD, &d));
    QwNotifyIconData b = data(1, NIF_INFO);
    // Fields filled to their last unit with no terminating zero read as one unit less.
    for (char16_t &c : b.szInfo) c = u'i';
    for (char16_t &c : b.szInfoTitle) c = u't';
    b.dwInfoFlags = NIIF_USER | NIIF_NOSOUND;
    b.hBalloonIcon = 9;
    ASSERT_TRUE(qw_shell_notify_icon(NIM_MODIFY, &b));
    const QwTrayItem *item = qwt_tray_item(w, 1);
    EXPECT_EQ(item->info.size(), 255u);
    EXPECT_EQ(item->info_title.size(), 63u);
    EXPECT_EQ(item->info_flags, NIIF_USER | NIIF_NOSOUND);
    EXPECT_EQ(item->balloon_icon, 9u);
    b.dwInfoFlags = NIIF_WARNING;
    ASSERT_TRUE(qw_shell_notify_icon(NIM_MODIFY, &b));
    EXPECT_EQ(item->balloon_icon, 0u) << "a standard icon shows no icon of the program's";
    EXPECT_EQ(item->balloons, 2u);
}

TEST_F(QwinShellTray, TheDriverSendsTheCallbackMessage) {
    QwNotifyIconData quiet = data(3, NIF_TIP);
    ASSERT_TRUE(qw_shell_notify_icon(NIM_ADD, &quiet));
    EXPECT_FALSE(qwt_tray_notify(w, 3, WM_LBUTTONDOWN)) << "an item without a callback message hears nothing";
    QwNotifyIconData d = data(4, NIF_MESSAGE);
    d.uCallbackMessage = 2229;
    ASSERT_TRUE(qw_shell_notify_icon(NIM_ADD, &d));
    EXPECT_TRUE(qwt_tray_notify(w, 4, WM_LBUTTONDOWN));
    EXPECT_TRUE(qwt_tray_notify(w, 4, NIN_BALLOONSHOW));
    EXPECT_FALSE(qwt_tray_notify(w, 5, WM_LBUTTONDOWN));
    ASSERT_EQ(qst_heard.size(), 2u);
    EXPECT_EQ(qst_heard[0].msg, 2229u);
    EXPECT_EQ(qst_heard[0].wp, 4u);
    EXPECT_EQ(qst_heard[0].lp, (int64_t)WM_LBUTTONDOWN);
    EXPECT_EQ(qst_heard[1].lp, (int64_t)NIN_BALLOONSHOW);
}

}  // namespace
