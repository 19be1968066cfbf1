// qwin's MDI: the client's cascade, tiles and icon rows at their documented rectangles, one
// maximised state per client, the window list of WM_MDISETMENU, and the default frame and
// child procedures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/controls/comctl.h"
#include "host/window/qwin_test.h"
#include "qwtest.h"

namespace {

QwHwnd qwmdi_client;  // the frame's client, for the frame's procedure

int64_t qwmdi_frame_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    return qw_def_frame_proc(h, qwmdi_client, msg, wp, lp);
}
int64_t qwmdi_child_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    return qw_def_mdi_child_proc(h, msg, wp, lp);
}

typedef std::vector<int32_t> Box;
Box qwmdi_box(QwHwnd c) {
    QwRect r = qw_window(c)->rect;
    return {r.left, r.top, r.right, r.bottom};
}

struct QwMdi : ::testing::Test {
    QwHwnd frame = 0;
    void SetUp() override {
        qwtest_begin(u"QwMdiFrame", qwmdi_frame_proc);
        QwClassInfo c{u"QwMdiChild", qwmdi_child_proc, 0, 0};
        ASSERT_NE(qw_register_class(&c), 0u);
        // A frame whose client area is 400 by 300 (no caption, no border).
        frame = qw_create_window(0, u"QwMdiFrame", u"", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, 0, 0, 0);
        QwClientCreate ccs{0, 0x6000};
        qwmdi_client = qw_create_window(0, u"MDIClient", u"", WS_CHILD | WS_VISIBLE, 0, 0, 400, 300, frame, 0x8000,
                                        (int64_t)(intptr_t)&ccs);
        ASSERT_NE(qwmdi_client, 0u);
    }
    void TearDown() override {
        qwmdi_client = 0;
        qwtest_end();
    }
    QwHwnd child(const char16_t *title, uint32_t style = 0) {
        QwMdiCreate cs{u"QwMdiChild", title, 0, 5, 5, 50, 50, style, 0};
        return (QwHwnd)qw_send(qwmdi_client, WM_MDICREATE, 0, (int64_t)(intptr_t)&cs);
    }
    QwHwnd active() { return (QwHwnd)qw_send(qwmdi_client, WM_MDIGETACTIVE, 0, 0); }
};

TEST_F(QwMdi, CascadeTilesAndIconsAtTheirRectangles) {
    QwHwnd a = child(u"A"), b = child(u"B"), c = child(u"C");
    // Cascade: the least recently active first, each 300 by 225; the active one on top.
    EXPECT_EQ(qw_send(qwmdi_client, WM_MDICASCADE, 0, 0), 1);
    EXPECT_EQ(qwmdi_box(a), (Box{0, 0, 300, 225}));
    EXPECT_EQ(qwmdi_box(b), (Box{20, 20, 320, 245}));
    EXPECT_EQ(qwmdi_box(c), (Box{40, 40, 340, 265}));
    EXPECT_EQ(qw_get_window(qwmdi_client, GW_CHILD), c);
    // Tiles: three columns side by side, the active one first; three rows one above the other.
    EXPECT_EQ(qw_send(qwmdi_client, WM_MDITILE, MDITILE_VERTICAL, 0), 1);
    EXPECT_EQ(qwmdi_box(c), (Box{0, 0, 133, 300}));
    EXPECT_EQ(qwmdi_box(b), (Box{133, 0, 266, 300}));
    EXPECT_EQ(qwmdi_box(a), (Box{266, 0, 400, 300}));
    EXPECT_EQ(qw_send(qwmdi_client, WM_MDITILE, MDITILE_HORIZONTAL, 0), 1);
    EXPECT_EQ(qwmdi_box(c), (Box{0, 0, 400, 100}));
    EXPECT_EQ(qwmdi_box(a), (Box{0, 200, 400, 300}));
    // Five: three rows, the last two holding two each.
    QwHwnd d = child(u"D"), e = child(u"E");
    qw_send(qwmdi_client, WM_MDITILE, MDITILE_HORIZONTAL, 0);
    EXPECT_EQ(qwmdi_box(e), (Box{0, 0, 400, 100}));
    EXPECT_EQ(qwmdi_box(d), (Box{0, 100, 200, 200}));
    EXPECT_EQ(qwmdi_box(c), (Box{200, 100, 400, 200}));
    EXPECT_EQ(qwmdi_box(b), (Box{0, 200, 200, 300}));
    EXPECT_EQ(qwmdi_box(a), (Box{200, 200, 400, 300}));
    qw_send(qwmdi_client, WM_MDITILE, MDITILE_VERTICAL, 0);
    EXPECT_EQ(qwmdi_box(e), (Box{0, 0, 133, 300}));
    EXPECT_EQ(qwmdi_box(d), (Box{133, 0, 266, 150}));
    EXPECT_EQ(qwmdi_box(a), (Box{266, 150, 400, 300}));
    // Minimised children line up at the bottom in the order made and leave the rest the space
    // above their row; a disabled one is skipped when asked.
    qw_send(b, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    qw_send(a, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    EXPECT_EQ(qwmdi_box(a), (Box{0, 272, 160, 300}));
    EXPECT_EQ(qwmdi_box(b), (Box{160, 272, 320, 300}));
    qw_enable_window(d, false);
    qw_send(qwmdi_client, WM_MDITILE, MDITILE_HORIZONTAL | MDITILE_SKIPDISABLED, 0);
    EXPECT_EQ(qwmdi_box(e), (Box{0, 0, 400, 136}));
    EXPECT_EQ(qwmdi_box(c), (Box{0, 136, 400, 272}));
    // A restored icon leaves the row; the others close up on the next arrangement.
    qw_send(a, WM_SYSCOMMAND, SC_RESTORE, 0);
    EXPECT_FALSE(qw_is_iconic(a));
    EXPECT_EQ(qwmdi_box(b), (Box{0, 272, 160, 300}));
    // Nothing to arrange: 0.
    for (QwHwnd k : {a, b, c, d, e}) qw_send(qwmdi_client, WM_MDIDESTROY, k, 0);
    EXPECT_EQ(qw_send(qwmdi_client, WM_MDICASCADE, 0, 0), 0);
    EXPECT_EQ(qw_send(qwmdi_client, WM_MDITILE, 0, 0), 0);
}

TEST_F(QwMdi, OneMaximisedStatePerClient) {
    QwHwnd a = child(u"A");
    qw_send(a, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    EXPECT_TRUE(qw_is_zoomed(a));
    // Made while the active one is maximised: comes up maximised, the other restored.
    QwHwnd b = child(u"B");
    EXPECT_TRUE(qw_is_zoomed(b));
    EXPECT_FALSE(qw_is_zoomed(a));
    EXPECT_EQ(qwmdi_box(a), (Box{5, 5, 55, 55}));
    EXPECT_EQ(qwmdi_box(b), (Box{0, 0, 400, 300}));
    // Activating another carries the state over.
    qw_send(qwmdi_client, WM_MDIACTIVATE, a, 0);
    EXPECT_TRUE(qw_is_zoomed(a));
    EXPECT_FALSE(qw_is_zoomed(b));
    // The maximised one follows the client's size; closing it maximises the next.
    qw_move_window(qwmdi_client, 0, 0, 300, 200, true);
    EXPECT_EQ(qwmdi_box(a), (Box{0, 0, 300, 200}));
    qw_send(a, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_FALSE(qw_is_window(a));
    EXPECT_EQ(active(), b);
    EXPECT_TRUE(qw_is_zoomed(b));
    qw_send(b, WM_SYSCOMMAND, SC_RESTORE, 0);
    EXPECT_FALSE(qw_is_zoomed(b));
    EXPECT_EQ(qwmdi_box(b), (Box{5, 5, 55, 55}));
    // Not maximised: a new child comes up as asked.
    QwHwnd c = child(u"C");
    EXPECT_FALSE(qw_is_zoomed(c));
}

std::vector<std::u16string> qwmdi_items(QwMenu m) {
    std::vector<std::u16string> out;
    for (int i = 0; i < qw_get_menu_item_count(m); i++) {
        char16_t text[64];
        int n = qw_get_menu_string(m, (uint32_t)i, text, 64, MF_BYPOSITION);
        int64_t id = qw_get_menu_item_id(m, i);
        bool checked = qw_get_menu_state(m, (uint32_t)i, MF_BYPOSITION) & MF_CHECKED;
        out.push_back(std::u16string(text, (size_t)n) + (id >= 0x6000 && id < 0x6010 ? u"=" + std::u16string(1, (char16_t)(u'0' + (id - 0x6000))) : u"") +
                      (checked ? u"*" : u""));
    }
    return out;
}

TEST_F(QwMdi, WindowListAndTheDefaultProcedures) {
    QwMenu bar = qw_create_menu(), file = qw_create_menu(), window = qw_create_menu(), other = qw_create_menu();
    qw_append_menu(file, MF_STRING, 1, u"&Open");
    qw_append_menu(window, MF_STRING, 16584, u"&Cascade");
    qw_append_menu(bar, MF_POPUP, file, u"&File");
    qw_append_menu(bar, MF_POPUP, window, u"&Window");
    QwHwnd a = child(u"One"), b = child(u"Two");
    EXPECT_EQ(qw_send(qwmdi_client, WM_MDISETMENU, bar, window), 0);
    EXPECT_EQ(qw_get_menu(frame), bar);
    typedef std::vector<std::u16string> Items;
    // A separator (no id, no text) and one item per child, the active one checked.
    EXPECT_EQ(qwmdi_items(window), (Items{u"&Cascade", u"", u"&1 One=0", u"&2 Two=1*"}));
    EXPECT_EQ(qw_get_window_long(b, GWL_ID), 0x6001);
    // The frame's procedure activates the child of a chosen id; a title change and a closed
    // child put the list back, the ids numbered again.
    qw_send(frame, WM_COMMAND, 0x6000, 0);
    EXPECT_EQ(active(), a);
    qw_set_window_text(b, u"Second");
    EXPECT_EQ(qwmdi_items(window), (Items{u"&Cascade", u"", u"&1 One=0*", u"&2 Second=1"}));
    QwHwnd c = child(u"Three");
    qw_send(a, WM_CLOSE, 0, 0);
    EXPECT_FALSE(qw_is_window(a));
    EXPECT_EQ(qw_get_window_long(c, GWL_ID), 0x6001);
    EXPECT_EQ(qwmdi_items(window), (Items{u"&Cascade", u"", u"&1 Second=0", u"&2 Three=1*"}));
    // A minimised child chosen from the list comes back restored.
    qw_send(b, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    qw_send(frame, WM_COMMAND, 0x6000, 0);
    EXPECT_EQ(active(), b);
    EXPECT_FALSE(qw_is_iconic(b));
    // Another window menu takes the list; the old one gets its own items back.
    EXPECT_EQ(qw_send(qwmdi_client, WM_MDISETMENU, 0, other), bar);
    EXPECT_EQ(qwmdi_items(window), (Items{u"&Cascade"}));
    EXPECT_EQ(qwmdi_items(other), (Items{u"", u"&1 Second=0*", u"&2 Three=1"}));
    // WM_SIZE of the frame sizes the client to fill it; other commands pass by.
    qw_send(frame, WM_SIZE, 0, (int64_t)(250 | 180 << 16));
    QwRect r;
    qw_get_client_rect(qwmdi_client, &r);
    EXPECT_EQ((Box{r.right, r.bottom}), (Box{250, 180}));
    EXPECT_EQ(qw_send(frame, WM_COMMAND, 0x6005, 0), 0);
    EXPECT_EQ(active(), b);
    // Not an MDI client or child: the default procedures answer.
    EXPECT_EQ(qw_def_frame_proc(frame, frame, WM_COMMAND, 0x6001, 0), 0);
    EXPECT_EQ(active(), b);
    EXPECT_EQ(qw_def_mdi_child_proc(frame, WM_SYSCOMMAND, SC_MAXIMIZE, 0), 0);
    EXPECT_TRUE(qw_is_zoomed(frame)) << "as the default procedure maximises any window";
    qw_destroy_menu(other);
}

}  // namespace
