// qwin's cursors: the shapes by id and by name, the thread's current cursor, the parts of a
// window a point falls in, and the cursor chosen where the pointer moves (the window under it
// first offering the choice to its parent).
#include <gtest/gtest.h>

#include <vector>

#include "host/window/cursor.h"
#include "host/draw/gdihandles.h"
#include "host/window/input.h"
#include "host/window/nonclient.h"
#include "host/draw/syscolor.h"
#include "qwtest.h"

namespace {

// What the parent heard, and whether it takes the choice of cursor itself.
std::vector<int64_t> cursor_parent_heard;
bool cursor_parent_decides;

int64_t cursor_parent_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    if (msg == WM_SETCURSOR) {
        cursor_parent_heard.push_back(lp);
        if (cursor_parent_decides) {
            qw_set_cursor(qw_load_cursor(IDC_HAND));
            return 1;
        }
    }
    return qw_def_window_proc(h, msg, wp, lp);
}

struct QwinCursor : ::testing::Test {
    void SetUp() override {
        qwtest_begin(u"CursorParent", cursor_parent_proc);
        cursor_parent_heard.clear();
        cursor_parent_decides = false;
    }
    void TearDown() override { qwtest_end(); }
    static int64_t at(int32_t x, int32_t y) { return (int64_t)(uint16_t)x | (int64_t)(uint16_t)y << 16; }
};

TEST_F(QwinCursor, ShapesByIdAndByNameAndTheThreadsCurrentOne) {
    QwCursor arrow = qw_load_cursor(IDC_ARROW), beam = qw_load_cursor(IDC_IBEAM);
    ASSERT_TRUE(arrow && beam);
    EXPECT_EQ(qw_load_cursor(IDC_IBEAM), beam);
    EXPECT_EQ(qw_load_cursor(12345), 0u);
    EXPECT_EQ(std::u16string(qw_cursor_name(beam)), u"IBeam");
    EXPECT_EQ(qw_cursor_id(qw_load_cursor(IDC_SIZEWE)), IDC_SIZEWE);
    // The program's own, by name: one handle a name, still usable after it is destroyed.
    QwCursor move = qw_load_cursor_named(u"SelMove");
    ASSERT_NE(move, 0u);
    EXPECT_EQ(qw_load_cursor_named(u"SelMove"), move);
    EXPECT_NE(qw_load_cursor_named(u"SelCopy"), move);
    EXPECT_EQ(qw_cursor_id(move), 0u);
    EXPECT_EQ(qw_load_cursor_named(u""), 0u);
    EXPECT_TRUE(qw_destroy_cursor(move));
    EXPECT_EQ(std::u16string(qw_cursor_name(move)), u"SelMove");

    EXPECT_EQ(qw_get_cursor(), arrow);
    EXPECT_EQ(qw_set_cursor(move), arrow);
    EXPECT_EQ(qw_set_cursor(0), move);  // none: no cursor shown
    EXPECT_EQ(qw_get_cursor(), 0u);
    qw_set_cursor(beam);
    EXPECT_EQ(qw_set_cursor(400), beam);  // a shape never loaded is refused
    EXPECT_EQ(qw_get_cursor(), beam);
}

// WM_NCHITTEST by the default procedure: a sizeable captioned window with a menu and both
// scroll bars, point by point (screen coordinates; the window at 100, 50).
TEST_F(QwinCursor, TheDefaultHitTestNamesThePartUnderAPoint) {
    QwMenu menu = qw_create_menu();
    QwHwnd w = qw_create_window(0, u"CursorParent", u"w", WS_CAPTION | WS_THICKFRAME | WS_VSCROLL | WS_HSCROLL, 100, 50,
                                300, 200, 0, menu, 0);
    ASSERT_TRUE(w);
    int32_t f = qw_get_system_metrics(SM_CXFRAME), cap = qw_get_system_metrics(SM_CYCAPTION),
            bar = qw_get_system_metrics(SM_CXVSCROLL);
    QwPoint c = qw_client_origin(w);
    const struct {
        int32_t x, y;
        int64_t part;
    } cases[] = {
        {99, 60, HTNOWHERE},
        {100 + c.x, 50 + c.y, HTCLIENT},
        {100 + 150, 50 + f, HTCAPTION},
        {100 + 150, 50 + f + cap, HTMENU},
        {100, 50, HTTOPLEFT},
        {399, 50, HTTOPRIGHT},
        {100, 249, HTBOTTOMLEFT},
        {399, 249, HTBOTTOMRIGHT},
        {100, 150, HTLEFT},
        {399, 150, HTRIGHT},
        {250, 50, HTTOP},
        {250, 249, HTBOTTOM},
        {399 - f - bar / 2, 150, HTVSCROLL},
        {250, 249 - f - bar / 2, HTHSCROLL},
    };
    for (const auto &k : cases) EXPECT_EQ(qw_send(w, WM_NCHITTEST, 0, at(k.x, k.y)), k.part) << k.x << "," << k.y;
    // A thin border is a border, not a sizing edge.
    QwHwnd thin = qw_create_window(0, u"CursorParent", u"t", WS_BORDER, 0, 0, 50, 50, 0, 0, 0);
    EXPECT_EQ(qw_send(thin, WM_NCHITTEST, 0, at(0, 20)), HTBORDER);
    EXPECT_EQ(qw_send(thin, WM_NCHITTEST, 0, at(20, 20)), HTCLIENT);
    // The caption's boxes (close, maximise, minimise from the right, each two pixels wider than
    // the bar is high less four); a button let go over the box it went down on acts.
    QwHwnd boxed = qw_create_window(0, u"CursorParent", u"b", WS_CAPTION | WS_SYSMENU | WS_MAXIMIZEBOX | WS_MINIMIZEBOX | WS_THICKFRAME,
                                    100, 50, 300, 200, 0, 0, 0);
    int32_t box = cap - 2, y = 50 + f + cap / 2, right = 400 - f - 2;
    const struct {
        int32_t x;
        int64_t part;
    } boxes[] = {{right - box / 2, HTCLOSE}, {right - box - 2 - box / 2, HTMAXBUTTON}, {right - 2 * box - 2 - box / 2, HTMINBUTTON},
                 {right - 3 * box - 6, HTCAPTION}};
    for (const auto &k : boxes) EXPECT_EQ(qw_send(boxed, WM_NCHITTEST, 0, at(k.x, y)), k.part) << k.x;
    qw_send(boxed, WM_NCLBUTTONDOWN, HTMAXBUTTON, at(boxes[1].x, y));
    qw_send(boxed, WM_NCLBUTTONUP, HTCLOSE, at(boxes[0].x, y));
    EXPECT_TRUE(qw_is_window(boxed) && !qw_is_zoomed(boxed)) << "let go elsewhere: nothing";
    qw_send(boxed, WM_NCLBUTTONDOWN, HTMAXBUTTON, at(boxes[1].x, y));
    qw_send(boxed, WM_NCLBUTTONUP, HTMAXBUTTON, at(boxes[1].x, y));
    EXPECT_TRUE(qw_is_zoomed(boxed));
    qw_send(boxed, WM_NCLBUTTONDOWN, HTMAXBUTTON, at(boxes[1].x, y));
    qw_send(boxed, WM_NCLBUTTONUP, HTMAXBUTTON, at(boxes[1].x, y));
    EXPECT_FALSE(qw_is_zoomed(boxed)) << "restored";
    qw_send(boxed, WM_NCLBUTTONDOWN, HTCLOSE, at(boxes[0].x, y));
    qw_send(boxed, WM_NCLBUTTONUP, HTCLOSE, at(boxes[0].x, y));
    EXPECT_FALSE(qw_is_window(boxed)) << "closed";
}

// The pointer moving over an edit gives the I-beam, over the form the arrow, over a sizing
// edge its arrows; the parent hears each choice first and may take it; none while a window
// holds the capture; WM_CANCELMODE ends a capture.
TEST_F(QwinCursor, WhereThePointerMovesTheWindowUnderItChoosesTheCursor) {
    QwHwnd form = qw_create_window(0, u"CursorParent", u"f", WS_VISIBLE | WS_CAPTION | WS_THICKFRAME, 0, 0, 300, 200, 0, 0, 0);
    QwHwnd edit = qw_create_window(0, u"EDIT", u"", WS_CHILD | WS_VISIBLE, 10, 10, 100, 24, form, 1, 0);
    ASSERT_TRUE(form && edit);
    qw_input_mouse(edit, WM_MOUSEMOVE, 0, 5, 5);
    EXPECT_EQ(qw_get_cursor(), qw_load_cursor(IDC_IBEAM));
    ASSERT_EQ(cursor_parent_heard.size(), 1u);
    EXPECT_EQ(cursor_parent_heard[0], HTCLIENT | (int64_t)WM_MOUSEMOVE << 16);
    qw_input_mouse(form, WM_LBUTTONDOWN, MK_LBUTTON, 200, 150);
    EXPECT_EQ(qw_get_cursor(), qw_load_cursor(IDC_ARROW));
    EXPECT_EQ(cursor_parent_heard.back(), HTCLIENT | (int64_t)WM_LBUTTONDOWN << 16);
    QwPoint edge = {-qw_client_origin(form).x, 100};  // the left sizing edge, in client coordinates
    qw_input_mouse(form, WM_MOUSEMOVE, 0, edge.x, edge.y);
    EXPECT_EQ(qw_get_cursor(), qw_load_cursor(IDC_SIZEWE));

    cursor_parent_decides = true;
    qw_input_mouse(edit, WM_MOUSEMOVE, 0, 5, 5);
    EXPECT_EQ(qw_get_cursor(), qw_load_cursor(IDC_HAND));

    size_t heard = cursor_parent_heard.size();
    qw_set_capture(form);
    qw_input_mouse(form, WM_MOUSEMOVE, 0, 5, 5);
    EXPECT_EQ(cursor_parent_heard.size(), heard);
    qw_send(edit, WM_CANCELMODE, 0, 0);  // not the capture's holder: nothing
    EXPECT_EQ(qw_get_capture(), form);
    qw_send(form, WM_CANCELMODE, 0, 0);
    EXPECT_EQ(qw_get_capture(), 0u);
    qwt_pump();
}

}  // namespace
