// qwin's tool bar and rebar models: the tool bar's buttons, fixed layout, hit tests, clicks,
// check groups, drop-downs and hot item; the rebar's bands, rows, children, records of both
// sizes, and the test driver's band drag; WM_PARENTNOTIFY of child windows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/controls/toolbar.h"
#include "host/window/keyboard.h"
#include "host/window/qwin_test.h"
#include "host/window/user.h"
#include "qwtest.h"

namespace {

struct QwbHeard {
    uint32_t msg;
    int32_t code;  // the notice code of WM_NOTIFY, the low word of WM_COMMAND's wParam
    int64_t a, b;  // TBN_DROPDOWN: the item; TBN_HOTITEMCHANGE: old and new ids; RBN_: band, id
};
std::vector<QwbHeard> qwb_heard;
int64_t qwb_refuse;  // the answer to TBN_HOTITEMCHANGE and RBN_BEGINDRAG

int64_t qwb_parent_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    if (msg == WM_COMMAND) {
        qwb_heard.push_back({msg, (int32_t)(wp & 0xFFFF), (int64_t)(wp >> 16 & 0xFFFF), lp});
        return 0;
    }
    if (msg == WM_PARENTNOTIFY) {
        qwb_heard.push_back({msg, (int32_t)(wp & 0xFFFF), (int64_t)(wp >> 16 & 0xFFFF), lp});
        return 0;
    }
    if (msg != WM_NOTIFY) return qw_def_window_proc(h, msg, wp, lp);
    QwNmhdr *hdr = (QwNmhdr *)(intptr_t)lp;
    switch (hdr->code) {
    case TBN_DROPDOWN: qwb_heard.push_back({msg, hdr->code, ((QwNmToolbar *)hdr)->item, 0}); return 0;
    case TBN_HOTITEMCHANGE: {
        QwNmTbHotItem *nm = (QwNmTbHotItem *)hdr;
        qwb_heard.push_back({msg, hdr->code, nm->old_id, nm->new_id});
        return qwb_refuse;
    }
    case RBN_BEGINDRAG: case RBN_ENDDRAG: {
        QwNmRebar *nm = (QwNmRebar *)hdr;
        qwb_heard.push_back({msg, hdr->code, nm->band, nm->id});
        return hdr->code == RBN_BEGINDRAG ? qwb_refuse : 0;
    }
    default: qwb_heard.push_back({msg, hdr->code, 0, 0}); return 0;
    }
}

int64_t qwb_lp(const void *p) { return (int64_t)(intptr_t)p; }

QwTbButton qwb_button(int32_t command, uint8_t style = BTNS_BUTTON, int64_t string = -1) {
    return QwTbButton{-1, command, (uint8_t)TBSTATE_ENABLED, style, {0}, (uint64_t)command, string};
}

bool qwb_same(const QwRect &r, int32_t l, int32_t t, int32_t rr, int32_t b) {
    return r.left == l && r.top == t && r.right == rr && r.bottom == b;
}

class QwBars : public ::testing::Test {
protected:
    QwHwnd parent = 0;
    void SetUp() override {
        qwb_heard.clear();
        qwb_refuse = 0;
        qwtest_begin(u"QwbParent", qwb_parent_proc);
        parent = qw_create_window(0, u"QwbParent", u"p", WS_VISIBLE, 0, 0, 500, 400, 0, 0, 0);
        ASSERT_NE(parent, 0u);
    }
    void TearDown() override { qwtest_end(); }
    QwHwnd make(const char16_t *cls, uint32_t style, int32_t w = 300, int32_t h = 30, QwHwnd in = 0) {
        return qw_create_window(0, cls, u"", WS_CHILD | WS_VISIBLE | style, 0, 0, w, h, in ? in : parent, 7, 0);
    }
    QwRect item(QwHwnd bar, int32_t i) {
        QwRect r{-1, -1, -1, -1};
        qw_send(bar, TB_GETITEMRECT, (uint64_t)i, qwb_lp(&r));
        return r;
    }
    size_t heard(uint32_t msg, int32_t code) {
        size_t n = 0;
        for (const QwbHeard &x : qwb_heard) n += x.msg == msg && x.code == code;
        return n;
    }
};

// ---- Tool bar ----

TEST_F(QwBars, ToolbarLaysButtonsOutInOnePassOfFixedSizes) {
    QwHwnd bar = make(u"ToolbarWindow32", CCS_NODIVIDER);
    QwTbButton b[4] = {qwb_button(10), qwb_button(11), qwb_button(0, BTNS_SEP), qwb_button(12)};
    ASSERT_EQ(qw_send(bar, TB_ADDBUTTONSW, 4, qwb_lp(b)), 1);
    EXPECT_EQ(qw_send(bar, TB_BUTTONCOUNT, 0, 0), 4);
    // 23 by 22 buttons from (0, 2); a separator 8 wide.
    EXPECT_TRUE(qwb_same(item(bar, 0), 0, 2, 23, 24));
    EXPECT_TRUE(qwb_same(item(bar, 1), 23, 2, 46, 24));
    EXPECT_TRUE(qwb_same(item(bar, 2), 46, 2, 54, 24));
    EXPECT_TRUE(qwb_same(item(bar, 3), 54, 2, 77, 24));
    QwRect r{};
    EXPECT_EQ(qw_send(bar, TB_GETRECT, 12, qwb_lp(&r)), 1);
    EXPECT_TRUE(qwb_same(r, 54, 2, 77, 24));
    // Hit tests: a button's position, a separator's -(position) - 1, nothing -1.
    QwPoint on{30, 10}, sep{50, 10}, off{200, 10};
    EXPECT_EQ(qw_send(bar, TB_HITTEST, 0, qwb_lp(&on)), 1);
    EXPECT_EQ(qw_send(bar, TB_HITTEST, 0, qwb_lp(&sep)), -3);
    EXPECT_EQ(qw_send(bar, TB_HITTEST, 0, qwb_lp(&off)), -1);
    // A hidden button takes no room and has no rectangle.
    EXPECT_EQ(qw_send(bar, TB_HIDEBUTTON, 11, 1), 1);
    EXPECT_EQ(qw_send(bar, TB_GETITEMRECT, 1, qwb_lp(&r)), 0);
    EXPECT_TRUE(qwb_same(item(bar, 3), 31, 2, 54, 24));
    // A button given a width keeps it; a larger bitmap size makes larger buttons.
    QwTbButtonInfo info{sizeof info, TBIF_SIZE, 0, 0, 0, 0, 40, 0, nullptr, 0, 0};
    EXPECT_EQ(qw_send(bar, TB_SETBUTTONINFOW, 10, qwb_lp(&info)), 1);
    EXPECT_TRUE(qwb_same(item(bar, 0), 0, 2, 40, 24));
    qw_send(bar, TB_SETBITMAPSIZE, 0, 24 | 20 << 16);
    EXPECT_TRUE(qwb_same(item(bar, 3), 48, 2, 79, 28));
}

TEST_F(QwBars, ToolbarCaptionsWidenButtonsBelowOrBesideTheImage) {
    QwHwnd bar = make(u"ToolbarWindow32", 0);
    EXPECT_EQ(qw_send(bar, TB_ADDSTRINGW, 0, qwb_lp(u"A very long caption\0B\0")), 0);
    EXPECT_EQ(qw_send(bar, TB_ADDSTRINGW, 0, qwb_lp(u"C\0")), 2);
    char16_t buf[32] = {0};
    EXPECT_EQ(qw_send(bar, TB_GETSTRINGW, 1 << 16 | 32, qwb_lp(buf)), 1);
    EXPECT_EQ(std::u16string(buf), u"B");
    EXPECT_EQ(qw_send(bar, TB_GETSTRINGW, 9 << 16 | 32, qwb_lp(buf)), -1);
    QwTbButton b[2] = {qwb_button(1, BTNS_BUTTON, 0), qwb_button(2, BTNS_BUTTON, 1)};
    qw_send(bar, TB_ADDBUTTONSW, 2, qwb_lp(b));
    QwRect long_one = item(bar, 0), short_one = item(bar, 1);
    EXPECT_GT(qw_rect_width(long_one), 23);
    EXPECT_EQ(qw_rect_width(short_one), 23);
    EXPECT_GT(qw_rect_height(long_one), 22);  // the caption's line below the image
    int32_t below = qw_rect_height(long_one);
    qw_send(bar, TB_SETSTYLE, 0, (int64_t)(qw_get_window_long(bar, GWL_STYLE) | TBSTYLE_LIST));
    EXPECT_LT(qw_rect_height(item(bar, 0)), below);  // beside it
    // An own text given with TBIF_TEXT stands for the pool's string.
    char16_t own[] = u"x";
    QwTbButtonInfo info{sizeof info, TBIF_TEXT, 0, 0, 0, 0, 0, 0, own, 0, 0};
    qw_send(bar, TB_SETBUTTONINFOW, 1, qwb_lp(&info));
    char16_t read[32] = {0};
    QwTbButtonInfo get{sizeof get, TBIF_TEXT | TBIF_COMMAND, 0, 0, 0, 0, 0, 0, read, 32, 0};
    EXPECT_EQ(qw_send(bar, TB_GETBUTTONINFOW, 0, qwb_lp(&get) ), -1);  // no command 0
    get.mask |= TBIF_BYINDEX;
    EXPECT_EQ(qw_send(bar, TB_GETBUTTONINFOW, 0, qwb_lp(&get)), 0);
    EXPECT_EQ(std::u16string(read), u"x");
    EXPECT_EQ(get.command, 1);
}

TEST_F(QwBars, ToolbarButtonsAreInsertedReadRenumberedAndDeleted) {
    QwHwnd bar = make(u"ToolbarWindow32", 0);
    QwTbButton b[2] = {qwb_button(1), qwb_button(3)};
    qw_send(bar, TB_ADDBUTTONSW, 2, qwb_lp(b));
    QwTbButton mid = qwb_button(2, BTNS_CHECK);
    mid.data = 77;
    ASSERT_EQ(qw_send(bar, TB_INSERTBUTTONW, 1, qwb_lp(&mid)), 1);
    EXPECT_EQ(qw_send(bar, TB_COMMANDTOINDEX, 2, 0), 1);
    EXPECT_EQ(qw_send(bar, TB_COMMANDTOINDEX, 3, 0), 2);
    EXPECT_EQ(qw_send(bar, TB_COMMANDTOINDEX, 9, 0), -1);
    QwTbButton got{};
    ASSERT_EQ(qw_send(bar, TB_GETBUTTON, 1, qwb_lp(&got)), 1);
    EXPECT_EQ(got.command, 2);
    EXPECT_EQ(got.style, BTNS_CHECK);
    EXPECT_EQ(got.data, 77u);
    EXPECT_EQ(qw_send(bar, TB_GETBUTTON, 5, qwb_lp(&got)), 0);
    EXPECT_EQ(qw_send(bar, TB_SETCMDID, 1, 20), 1);
    QwTbButtonInfo info{sizeof info, TBIF_STATE | TBIF_STYLE | TBIF_IMAGE | TBIF_LPARAM, 0, 0, 0, 0, 0, 0, nullptr, 0, 0};
    EXPECT_EQ(qw_send(bar, TB_GETBUTTONINFOW, 20, qwb_lp(&info)), 1);
    EXPECT_EQ(info.state, TBSTATE_ENABLED);
    EXPECT_EQ(info.image, -1);
    EXPECT_EQ(info.param, 77u);
    EXPECT_EQ(qw_send(bar, TB_DELETEBUTTON, 1, 0), 1);
    EXPECT_EQ(qw_send(bar, TB_DELETEBUTTON, 5, 0), 0);
    EXPECT_EQ(qw_send(bar, TB_COMMANDTOINDEX, 3, 0), 1);
    EXPECT_TRUE(qwb_same(item(bar, 1), 23, 2, 46, 24));  // the gap closed
    // State messages by command.
    EXPECT_EQ(qw_send(bar, TB_CHECKBUTTON, 3, 1), 1);
    EXPECT_EQ(qw_send(bar, TB_ISBUTTONCHECKED, 3, 0), 1);
    EXPECT_EQ(qw_send(bar, TB_PRESSBUTTON, 3, 1), 1);
    EXPECT_EQ(qw_send(bar, TB_GETSTATE, 3, 0), TBSTATE_ENABLED | TBSTATE_CHECKED | TBSTATE_PRESSED);
    EXPECT_EQ(qw_send(bar, TB_PRESSBUTTON, 9, 1), 0);
}

TEST_F(QwBars, ToolbarClicksTellTheParentAndCheckTheirGroups) {
    QwHwnd bar = make(u"ToolbarWindow32", 0);
    QwTbButton b[5] = {qwb_button(1), qwb_button(2, BTNS_CHECKGROUP), qwb_button(3, BTNS_CHECKGROUP),
                       qwb_button(4, BTNS_DROPDOWN), qwb_button(5, BTNS_CHECK)};
    b[2].state |= TBSTATE_CHECKED;
    qw_send(bar, TB_ADDBUTTONSW, 5, qwb_lp(b));
    auto centre = [&](int32_t i) {
        QwRect r = item(bar, i);
        return QwPoint{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    };
    QwPoint p = centre(0);
    ASSERT_TRUE(qwt_click(bar, p.x, p.y));
    qwt_pump();
    ASSERT_EQ(heard(WM_COMMAND, 1), 1u);
    EXPECT_EQ(qwb_heard.back().b, (int64_t)bar);
    // A check-group button clicked is checked and its neighbour of the group cleared.
    p = centre(1);
    qwt_click(bar, p.x, p.y);
    qwt_pump();
    EXPECT_EQ(qw_send(bar, TB_ISBUTTONCHECKED, 2, 0), 1);
    EXPECT_EQ(qw_send(bar, TB_ISBUTTONCHECKED, 3, 0), 0);
    // A check button toggles.
    p = centre(4);
    qwt_click(bar, p.x, p.y);
    qwt_pump();
    EXPECT_EQ(qw_send(bar, TB_ISBUTTONCHECKED, 5, 0), 1);
    // Without drop-down arrows a drop-down button only drops.
    p = centre(3);
    qwt_click(bar, p.x, p.y);
    qwt_pump();
    EXPECT_EQ(heard(WM_NOTIFY, TBN_DROPDOWN), 1u);
    EXPECT_EQ(heard(WM_COMMAND, 4), 0u);
    // With them, the button's face clicks and its arrow (14 more pixels) drops.
    qw_send(bar, TB_SETEXTENDEDSTYLE, 0, TBSTYLE_EX_DRAWDDARROWS);
    QwRect r = item(bar, 3);
    EXPECT_EQ(qw_rect_width(r), 23 + QW_TB_ARROW_WIDTH);
    qwt_click(bar, r.left + 3, r.top + 3);
    qwt_click(bar, r.right - 3, r.top + 3);
    qwt_pump();
    EXPECT_EQ(heard(WM_COMMAND, 4), 1u);
    EXPECT_EQ(heard(WM_NOTIFY, TBN_DROPDOWN), 2u);
    // A disabled button does nothing.
    qw_send(bar, TB_ENABLEBUTTON, 1, 0);
    p = centre(0);
    qwt_click(bar, p.x, p.y);
    qwt_pump();
    EXPECT_EQ(heard(WM_COMMAND, 1), 1u);
}

TEST_F(QwBars, ToolbarHotItemMovesByKeysAndMayBeRefused) {
    QwHwnd bar = make(u"ToolbarWindow32", TBSTYLE_FLAT);
    QwTbButton b[4] = {qwb_button(1), qwb_button(0, BTNS_SEP), qwb_button(2), qwb_button(3)};
    b[3].state = 0;  // disabled: skipped
    qw_send(bar, TB_ADDBUTTONSW, 4, qwb_lp(b));
    EXPECT_EQ(qw_send(bar, TB_GETHOTITEM, 0, 0), -1);
    EXPECT_EQ(qw_send(bar, TB_SETHOTITEM, 0, 0), -1);
    ASSERT_EQ(heard(WM_NOTIFY, TBN_HOTITEMCHANGE), 1u);
    EXPECT_EQ(qwb_heard.back().a, 0);
    EXPECT_EQ(qwb_heard.back().b, 1);
    qw_send(bar, WM_KEYDOWN, VK_RIGHT, 0);
    EXPECT_EQ(qw_send(bar, TB_GETHOTITEM, 0, 0), 2);
    qw_send(bar, WM_KEYDOWN, VK_RIGHT, 0);  // wraps past the disabled one
    EXPECT_EQ(qw_send(bar, TB_GETHOTITEM, 0, 0), 0);
    qw_send(bar, WM_KEYDOWN, VK_LEFT, 0);
    EXPECT_EQ(qw_send(bar, TB_GETHOTITEM, 0, 0), 2);
    qw_send(bar, WM_KEYDOWN, VK_RETURN, 0);
    EXPECT_EQ(heard(WM_COMMAND, 2), 1u);
    qw_send(bar, WM_KEYDOWN, VK_SPACE, 0);
    EXPECT_EQ(heard(WM_COMMAND, 2), 2u);
    qwb_refuse = 1;
    qw_send(bar, TB_SETHOTITEM, 0, 0);
    EXPECT_EQ(qw_send(bar, TB_GETHOTITEM, 0, 0), 2);
    // The pointer over a flat bar makes a button hot.
    qwb_refuse = 0;
    qw_send(bar, WM_MOUSEMOVE, 0, 5 | 5 << 16);
    EXPECT_EQ(qw_send(bar, TB_GETHOTITEM, 0, 0), 0);
    // Deleting the hot button leaves none hot.
    qw_send(bar, TB_DELETEBUTTON, 0, 0);
    EXPECT_EQ(qw_send(bar, TB_GETHOTITEM, 0, 0), -1);
}

TEST_F(QwBars, ToolbarPaintsItsCaptions) {
    QwHwnd bar = make(u"ToolbarWindow32", TBSTYLE_LIST);
    qw_send(bar, TB_ADDSTRINGW, 0, qwb_lp(u"&Open\0"));
    QwTbButton b = qwb_button(1, BTNS_BUTTON, 0);
    qw_send(bar, TB_ADDBUTTONSW, 1, qwb_lp(&b));
    qw_send(bar, TB_SETDRAWTEXTFLAGS, DT_HIDEPREFIX, DT_HIDEPREFIX);
    qw_invalidate_rect(bar, nullptr, true);
    qw_update_window(bar);
    std::vector<std::u16string> texts;
    for (const QwDraw &d : qw_display_list(bar))
        if (d.kind == QW_DRAW_TEXT) texts.push_back(d.text);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0], u"Open");
}

// ---- Rebar ----

QwRebarBandInfo qwb_band(QwHwnd child, int32_t id, int32_t cy, uint32_t style = 0, const char16_t *text = nullptr) {
    QwRebarBandInfo b{};
    b.cb_size = QW_RB_BAND_V6;
    b.mask = RBBIM_STYLE | RBBIM_CHILD | RBBIM_CHILDSIZE | RBBIM_ID | (text ? RBBIM_TEXT : 0);
    b.style = style;
    b.child = child;
    b.cx_min_child = 20;
    b.cy_min_child = cy;
    b.id = id;
    b.text = (char16_t *)text;
    return b;
}

TEST_F(QwBars, RebarBandsMakeRowsAndHoldTheirChildren) {
    QwHwnd bar = make(u"ReBarWindow32", 0, 400, 10);
    QwHwnd one = make(u"STATIC", 0, 50, 50, bar), two = make(u"STATIC", 0, 50, 50, bar);
    QwRebarBandInfo b = qwb_band(one, 101, 24);
    ASSERT_EQ(qw_send(bar, RB_INSERTBANDW, (uint64_t)-1, qwb_lp(&b)), 1);
    EXPECT_EQ(heard(WM_NOTIFY, RBN_HEIGHTCHANGE), 1u);
    EXPECT_EQ(qw_send(bar, RB_GETBARHEIGHT, 0, 0), 24 + 2 * QW_RB_BORDER);
    QwRect wr{};
    qw_get_window_rect(bar, &wr);
    EXPECT_EQ(qw_rect_height(wr), 28);
    // The child sits after the gripper, inside the band's border.
    QwRect cr{};
    qw_get_window_rect(one, &cr);
    QwPoint tl{cr.left, cr.top};
    qw_screen_to_client(bar, &tl);
    EXPECT_EQ(tl.x, QW_RB_BORDER + QW_RB_GRIPPER);
    EXPECT_EQ(tl.y, QW_RB_BORDER);
    EXPECT_EQ(qw_rect_height(cr), 24);
    // A second band on a row of its own.
    QwRebarBandInfo c = qwb_band(two, 102, 30, RBBS_BREAK, u"Two");
    qw_send(bar, RB_INSERTBANDW, (uint64_t)-1, qwb_lp(&c));
    EXPECT_EQ(qw_send(bar, RB_GETROWCOUNT, 0, 0), 2);
    EXPECT_EQ(qw_send(bar, RB_GETBARHEIGHT, 0, 0), 28 + 34);
    QwRect r{};
    ASSERT_EQ(qw_send(bar, RB_GETRECT, 1, qwb_lp(&r)), 1);
    EXPECT_TRUE(qwb_same(r, 0, 28, 400, 62));
    EXPECT_EQ(qw_send(bar, RB_IDTOINDEX, 102, 0), 1);
    // Hit tests: the gripper, the caption, the child's part.
    QwRbHitTestInfo ht{{4, 40}, 0, 0};
    EXPECT_EQ(qw_send(bar, RB_HITTEST, 0, qwb_lp(&ht)), 1);
    EXPECT_EQ(ht.flags, RBHT_GRABBER);
    ht.pt = {QW_RB_BORDER + QW_RB_GRIPPER + 2, 40};
    qw_send(bar, RB_HITTEST, 0, qwb_lp(&ht));
    EXPECT_EQ(ht.flags, RBHT_CAPTION);
    ht.pt = {350, 40};
    qw_send(bar, RB_HITTEST, 0, qwb_lp(&ht));
    EXPECT_EQ(ht.flags, RBHT_CLIENT);
    ht.pt = {350, 90};
    EXPECT_EQ(qw_send(bar, RB_HITTEST, 0, qwb_lp(&ht)), -1);
    // A hidden band takes no room and hides its child.
    EXPECT_EQ(qw_send(bar, RB_SHOWBAND, 0, 0), 1);
    EXPECT_FALSE(qw_is_window_visible(one));
    EXPECT_EQ(qw_send(bar, RB_GETBARHEIGHT, 0, 0), 34);
    qw_send(bar, RB_SHOWBAND, 0, 1);
    EXPECT_TRUE(qw_is_window_visible(one));
    // Moving a band.
    EXPECT_EQ(qw_send(bar, RB_MOVEBAND, 1, 0), 1);
    EXPECT_EQ(qw_send(bar, RB_IDTOINDEX, 102, 0), 0);
    EXPECT_EQ(qw_send(bar, RB_MOVEBAND, 1, 5), 0);
}

TEST_F(QwBars, RebarRecordsOfBothSizesAreReadAndWritten) {
    QwHwnd bar = make(u"ReBarWindow32", 0, 400, 10);
    for (uint32_t size : {QW_RB_BAND_V6, QW_RB_BAND_V5}) {
        QwRebarBandInfo b = qwb_band(0, 5, 10, 0, u"Caption");
        b.cb_size = size;
        b.mask |= RBBIM_COLORS | RBBIM_SIZE | RBBIM_LPARAM;
        b.fore = 0x123456;
        b.back = 0x654321;
        b.cx = 150;
        b.param = 99;
        ASSERT_EQ(qw_send(bar, RB_INSERTBANDW, 0, qwb_lp(&b)), 1);
        char16_t text[16] = {0};
        QwRebarBandInfo got{};
        got.cb_size = size;
        got.mask = RBBIM_STYLE | RBBIM_COLORS | RBBIM_TEXT | RBBIM_CHILDSIZE | RBBIM_SIZE | RBBIM_ID | RBBIM_LPARAM;
        got.text = text;
        got.text_max = 16;
        ASSERT_EQ(qw_send(bar, RB_GETBANDINFOW, 0, qwb_lp(&got)), 1);
        EXPECT_EQ(std::u16string(text), u"Caption");
        EXPECT_EQ(got.fore, 0x123456u);
        EXPECT_EQ(got.back, 0x654321u);
        EXPECT_EQ(got.cy_min_child, 10);
        EXPECT_GE(got.cx, 150);
        EXPECT_EQ(got.id, 5);
        EXPECT_EQ(got.param, 99);
        // Only what the mask names changes.
        QwRebarBandInfo set{};
        set.cb_size = size;
        set.mask = RBBIM_CHILDSIZE;
        set.cy_min_child = 40;
        ASSERT_EQ(qw_send(bar, RB_SETBANDINFOW, 0, qwb_lp(&set)), 1);
        qw_send(bar, RB_GETBANDINFOW, 0, qwb_lp(&got));
        EXPECT_EQ(got.cy_min_child, 40);
        EXPECT_EQ(got.id, 5);
        qw_send(bar, RB_DELETEBAND, 0, 0);
    }
    QwRebarBandInfo odd = qwb_band(0, 5, 10);
    odd.cb_size = 100;
    EXPECT_EQ(qw_send(bar, RB_INSERTBANDW, 0, qwb_lp(&odd)), 0);
    EXPECT_EQ(qw_send(bar, RB_GETBANDCOUNT, 0, 0), 0);
    QwRebarInfo info{sizeof(QwRebarInfo), RBIM_IMAGELIST, 0, 0};
    EXPECT_EQ(qw_send(bar, RB_SETBARINFO, 0, qwb_lp(&info)), 1);
    info.cb_size = 8;
    EXPECT_EQ(qw_send(bar, RB_SETBARINFO, 0, qwb_lp(&info)), 0);
}

TEST_F(QwBars, RebarDragOfABandTellsItsParent) {
    QwHwnd bar = make(u"ReBarWindow32", 0, 400, 10);
    for (int32_t id : {1, 2, 3}) {
        QwRebarBandInfo b = qwb_band(0, id, 20);
        qw_send(bar, RB_INSERTBANDW, (uint64_t)-1, qwb_lp(&b));
    }
    qwb_heard.clear();
    ASSERT_TRUE(qwt_rebar_drag(bar, 0, 2, true));
    ASSERT_GE(qwb_heard.size(), 3u);
    EXPECT_EQ(qwb_heard[0].code, RBN_BEGINDRAG);
    EXPECT_EQ(qwb_heard[0].b, 1);
    EXPECT_EQ(heard(WM_NOTIFY, RBN_ENDDRAG), 1u);
    EXPECT_EQ(qwb_heard.back().code, RBN_LAYOUTCHANGED);
    EXPECT_EQ(heard(WM_NOTIFY, RBN_HEIGHTCHANGE), 1u);  // the dragged band made a second row
    EXPECT_EQ(qw_send(bar, RB_IDTOINDEX, 1, 0), 2);
    EXPECT_EQ(qw_send(bar, RB_GETROWCOUNT, 0, 0), 2);
    // A refused drag moves nothing.
    qwb_refuse = 1;
    qwb_heard.clear();
    EXPECT_FALSE(qwt_rebar_drag(bar, 2, 0, false));
    EXPECT_EQ(qw_send(bar, RB_IDTOINDEX, 1, 0), 2);
    EXPECT_EQ(heard(WM_NOTIFY, RBN_ENDDRAG), 0u);
    EXPECT_FALSE(qwt_rebar_drag(bar, 7, 0, false));
}

// ---- WM_PARENTNOTIFY ----

TEST_F(QwBars, ParentsHearTheirChildrenMadeAndDestroyed) {
    QwHwnd box = make(u"STATIC", 0, 100, 100);
    qwb_heard.clear();
    QwHwnd inner = qw_create_window(0, u"STATIC", u"", WS_CHILD, 0, 0, 10, 10, box, 33, 0);
    ASSERT_NE(inner, 0u);
    // The static does not answer it; the top window hears it through the chain.
    ASSERT_EQ(heard(WM_PARENTNOTIFY, WM_CREATE), 1u);
    EXPECT_EQ(qwb_heard.back().a, 33);
    EXPECT_EQ(qwb_heard.back().b, (int64_t)inner);
    qw_destroy_window(inner);
    EXPECT_EQ(heard(WM_PARENTNOTIFY, WM_DESTROY), 1u);
    qwb_heard.clear();
    QwHwnd quiet = qw_create_window(WS_EX_NOPARENTNOTIFY, u"STATIC", u"", WS_CHILD, 0, 0, 10, 10, parent, 34, 0);
    qw_destroy_window(quiet);
    EXPECT_EQ(heard(WM_PARENTNOTIFY, WM_CREATE) + heard(WM_PARENTNOTIFY, WM_DESTROY), 0u);
    // A parent being destroyed hears nothing of its children's end.
    qw_create_window(0, u"STATIC", u"", WS_CHILD, 0, 0, 10, 10, box, 35, 0);
    qwb_heard.clear();
    qw_destroy_window(box);
    EXPECT_EQ(heard(WM_PARENTNOTIFY, WM_DESTROY), 1u);  // box's own end only
    EXPECT_EQ(qwb_heard.back().a, 7);
}

}  // namespace
