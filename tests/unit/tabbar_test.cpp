// The drawn tabs: the outlines' six points for each Align with the chamfered corners at the free
// end, and the TabBar's selection by clicks on overlapping tabs and by stepping.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/tabbar.h"
#include "controls/tabcontrol.h"
#include "gui/create/create.h"
#include "guitest.h"
#include "host/draw/gdi.h"
#include "host/draw/shapes.h"
#include "host/draw/syscolor.h"
#include "host/window/classes.h"
#include "host/window/qwin_test.h"

TEST(TabOutline, SixChamferedPointsForEachAlign) {
    const struct {
        int align;
        QwPoint p[6];
    } cases[] = {
        {TAB_ALIGN_TOP, {{10, 19}, {10, 48}, {12, 50}, {57, 50}, {59, 48}, {59, 19}}},
        {TAB_ALIGN_LEFT, {{9, 20}, {57, 20}, {59, 22}, {59, 48}, {57, 50}, {8, 50}}},
        {TAB_ALIGN_BOTTOM, {{10, 50}, {10, 22}, {12, 20}, {57, 20}, {59, 22}, {59, 50}}},
        {TAB_ALIGN_RIGHT, {{60, 20}, {12, 20}, {10, 22}, {10, 48}, {12, 50}, {60, 50}}},
        {0, {{60, 20}, {12, 20}, {10, 22}, {10, 48}, {12, 50}, {60, 50}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.align);
        QwPoint out[6];
        tab_outline(out, 10, 20, 60, 50, 0, c.align);
        for (int i = 0; i < 6; i++) {
            EXPECT_EQ(out[i].x, c.p[i].x) << i;
            EXPECT_EQ(out[i].y, c.p[i].y) << i;
        }
    }
    // An inset moves the chamfer points in; the page side stays.
    QwPoint in[6];
    tab_outline(in, 10, 20, 60, 50, 2, TAB_ALIGN_TOP);
    EXPECT_EQ(in[0].y, 19);
    EXPECT_EQ(in[1].y, 46);
    EXPECT_EQ(in[2].x, 14);
    EXPECT_EQ(in[3].x, 55);
}

namespace {

Word tabbar_index(const char16_t *name) { return gui_index_of_name(name, std::char_traits<char16_t>::length(name)); }

}  // namespace

struct TabBarSelection : ::testing::Test {
    void SetUp() override {
        guitest_begin();
        ASSERT_TRUE(harness_run({u"'F'⎕WC'Form'('Coord' 'Pixel')('Size' 300 400)",
                                 u"'F.B'⎕WC'TabBar'('Posn' 0 0)('Size' 30 400)",
                                 u"'F.B.A'⎕WC'TabBtn'('Caption' 'One')('Posn' 0 0)('Size' 24 80)",
                                 u"'F.B.X'⎕WC'TabBtn'('Caption' 'Two')('Posn' 0 70)('Size' 24 80)",
                                 u"'F.B.H'⎕WC'TabBtn'('Caption' 'Hidden')('Posn' 0 140)('Size' 24 80)('Visible' 0)",
                                 u"'F.B.N'⎕WC'TabBtn'('Caption' 'Inactive')('Posn' 0 210)('Size' 24 80)('Active' 0)",
                                 u"'F.B.Z'⎕WC'TabBtn'('Caption' 'Last')('Posn' 0 280)('Size' 24 80)",
                                 u"'F.P'⎕WC'SubForm'('TabObj' 'F.B.A')('Posn' 30 0)('Size' 200 400)",
                                 u"'F.Q'⎕WC'SubForm'('TabObj' 'F.B.X')('Posn' 30 0)('Size' 200 400)"})
                        .errors.empty());
    }
    void TearDown() override {
        guitest_end();
        gui_unregister_classes();
    }
    static QwHwnd bar() { return (QwHwnd)gui_object_hwnd(tabbar_index(u"F.B")); }
    static void click(int32_t x) {
        ASSERT_TRUE(qwt_click(bar(), x, 10));
        qwt_pump();
    }
};

// The current tab covers the neighbour where they overlap: a click there keeps it; a click on the
// neighbour's visible part selects the neighbour, which becomes the TabBar's TabObj and brings
// its page to the top.
TEST_F(TabBarSelection, ClicksOnOverlappingTabs) {
    Word b = tabbar_index(u"F.B"), a = tabbar_index(u"F.B.A"), x = tabbar_index(u"F.B.X");
    EXPECT_EQ(tab_bar_hit(b, QwPoint{75, 10}), x) << "none current: the later one lies on top";
    click(40);
    EXPECT_EQ(tab_current_of(b), a);
    click(75);  // the overlap: A is current and covers X there
    EXPECT_EQ(tab_current_of(b), a);
    click(120);
    EXPECT_EQ(tab_current_of(b), x);
    EXPECT_EQ(qw_get_window((QwHwnd)gui_object_hwnd(tabbar_index(u"F.Q")), GW_HWNDPREV), 0u) << "its page on top";
    EXPECT_EQ(tab_bar_hit(b, QwPoint{75, 10}), x) << "the current one now covers A";
}

// The arrow keys' steps skip hidden and inactive tabs and wrap round.
TEST_F(TabBarSelection, StepsSkipHiddenAndInactiveTabsAndWrap) {
    Word a = tabbar_index(u"F.B.A"), x = tabbar_index(u"F.B.X"), z = tabbar_index(u"F.B.Z");
    EXPECT_EQ(tab_btn_next(a, true), x);
    EXPECT_EQ(tab_btn_next(x, true), z);
    EXPECT_EQ(tab_btn_next(z, true), a);
    EXPECT_EQ(tab_btn_next(a, false), z);
    // A step chooses the next tab; its page comes forward and it becomes current.
    tab_btn_step(z, true);
    qwt_pump();
    EXPECT_EQ(tab_current_of(tabbar_index(u"F.B")), a);
    tab_btn_step(a, true);
    qwt_pump();
    EXPECT_EQ(tab_current_of(tabbar_index(u"F.B")), x);
}

// The TabBar paints its tabs as six-point polygons with their captions, the current one last; on
// a vertical TabBar (Align 2) a caption stands letter under letter.
TEST_F(TabBarSelection, TabsPaintedAsOutlinesWithCaptions) {
    click(40);  // A current
    QwHwnd w = bar();
    // A whole repaint starts the display list afresh.
    qw_invalidate_rect(w, nullptr, true);
    qw_update_window(w);
    const std::vector<QwDraw> &list = qw_display_list(w);
    std::vector<std::u16string> texts;
    int polygons = 0;
    for (size_t i = 0; i < list.size(); i++) {
        if (list[i].kind == QW_DRAW_TEXT) texts.push_back(list[i].text);
        if (list[i].kind == QW_DRAW_SHAPE && list[i].shape == QW_SHAPE_POLYGON && list[i].points.size() == 6) polygons++;
    }
    EXPECT_EQ(polygons, 4) << "the visible tabs";
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_EQ(texts.back(), u"One") << "the current tab last, over its neighbours";
    EXPECT_EQ(texts[0], u"Two");

    ASSERT_TRUE(harness_run({u"'F.V'⎕WC'TabBar'('Posn' 40 0)('Size' 200 30)",
                             u"'F.V.A'⎕WC'TabBtn'('Caption' 'Ab')('Posn' 0 0)('Size' 80 28)('Align' 'Left')"})
                    .errors.empty());
    QwHwnd v = (QwHwnd)gui_object_hwnd(tabbar_index(u"F.V"));
    qw_invalidate_rect(v, nullptr, true);
    qw_update_window(v);
    const std::vector<QwDraw> &vl = qw_display_list(v);
    std::vector<QwDraw> letters;
    for (size_t i = 0; i < vl.size(); i++)
        if (vl[i].kind == QW_DRAW_TEXT) letters.push_back(vl[i]);
    ASSERT_EQ(letters.size(), 2u);
    EXPECT_EQ(letters[0].text, u"A");
    EXPECT_EQ(letters[1].text, u"b");
    EXPECT_GT(letters[1].points[0].y, letters[0].points[0].y) << "the second letter below the first";
}

// The arrow keys on the focused page of the current tab step through the tabs: the next page
// takes the focus, so the keys go on from there; a page whose tab is not current takes none.
TEST_F(TabBarSelection, ArrowKeysOnTheFocusedPageStepTheTabs) {
    Word b = tabbar_index(u"F.B"), a = tabbar_index(u"F.B.A"), x = tabbar_index(u"F.B.X");
    QwHwnd p = (QwHwnd)gui_object_hwnd(tabbar_index(u"F.P")), q = (QwHwnd)gui_object_hwnd(tabbar_index(u"F.Q"));
    click(40);
    ASSERT_EQ(qw_get_focus(), p) << "the page of the chosen tab has the focus";
    ASSERT_TRUE(qwt_key(p, VK_RIGHT, 0));
    qwt_pump();
    EXPECT_EQ(tab_current_of(b), x);
    EXPECT_EQ(qw_get_focus(), q);
    ASSERT_TRUE(qwt_key(q, VK_UP, 0));
    qwt_pump();
    EXPECT_EQ(tab_current_of(b), a) << "up steps back";
    EXPECT_EQ(tab_page_key(tabbar_index(u"F.Q"), VK_RIGHT), 0) << "F.Q's tab is no longer current";
    EXPECT_EQ(tab_page_key(tabbar_index(u"F.P"), VK_HOME), 0) << "not an arrow";
}

// The focus coming to a page from outside brings it forward when its tab is the current one;
// a page whose tab is not current stays where it is.
TEST_F(TabBarSelection, TheFocusBringsTheCurrentPageForward) {
    click(40);
    QwHwnd f = (QwHwnd)gui_object_hwnd(tabbar_index(u"F")), p = (QwHwnd)gui_object_hwnd(tabbar_index(u"F.P")),
           q = (QwHwnd)gui_object_hwnd(tabbar_index(u"F.Q"));
    auto above = [&](QwHwnd a, QwHwnd b) {  // a before b in the z-order of F's children
        for (QwHwnd c = qw_get_window(f, GW_CHILD); c; c = qw_get_window(c, GW_HWNDNEXT)) {
            if (c == a) return true;
            if (c == b) return false;
        }
        return false;
    };
    qw_set_window_pos(p, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    ASSERT_TRUE(above(q, p));
    qw_send(q, WM_SETFOCUS, 0, 0);
    EXPECT_TRUE(above(q, p)) << "F.Q's tab is not the current one";
    qw_send(p, WM_SETFOCUS, 0, 0);
    EXPECT_TRUE(above(p, q));
}

// A tab's caption as it is painted: a disabled caption embossed on a tab with an edge (the
// highlight one pixel down and right, then the grey text) and greyed on a tab without one;
// a turned font turns it; the focus rectangle lies round the caption while the page has the
// focus.
TEST_F(TabBarSelection, DisabledTurnedAndFocusedCaptions) {
    ASSERT_TRUE(harness_run({u"'F.R'⎕WC'SubForm'('TabObj' 'F.B.N')('Posn' 30 0)('Size' 200 400)('EdgeStyle' 'Plinth')",
                             u"'F.B.X'⎕WS'Font' 'Quorva Test' 14 0 0 0 400 900"})
                    .errors.empty());
    click(40);  // A current, its page focused
    QwHwnd w = bar();
    qw_invalidate_rect(w, nullptr, true);
    qw_update_window(w);
    std::vector<QwDraw> inactive, turned, focus;
    for (const QwDraw &d : qw_display_list(w)) {
        if (d.kind == QW_DRAW_TEXT && d.text == u"Inactive") inactive.push_back(d);
        if (d.kind == QW_DRAW_TEXT && d.text == u"Two") turned.push_back(d);
        if (d.kind == QW_DRAW_SHAPE && d.shape == QW_SHAPE_FOCUS) focus.push_back(d);
    }
    ASSERT_EQ(inactive.size(), 2u) << "embossed: two runs";
    EXPECT_EQ(inactive[0].colors[0], qw_get_sys_color(COLOR_BTNHIGHLIGHT));
    EXPECT_EQ(inactive[1].colors[0], qw_get_sys_color(COLOR_GRAYTEXT));
    EXPECT_EQ(inactive[0].points[0].x, inactive[1].points[0].x + 1);
    EXPECT_EQ(inactive[0].points[0].y, inactive[1].points[0].y + 1);
    ASSERT_EQ(turned.size(), 1u);
    EXPECT_EQ(turned[0].escapement, 900);
    EXPECT_GT(turned[0].points[0].y, 12) << "a quarter turn runs up from below the tab's middle";
    ASSERT_EQ(focus.size(), 1u) << "only the focused page's tab";
    EXPECT_GE(focus[0].points[0].x, 0);
    EXPECT_LE(focus[0].points[1].x, 81) << "within tab A";
    // The Hidden tab has no page and lost its Visible: A without an edge greys when inactive.
    ASSERT_TRUE(harness_run({u"'F.B.A'⎕WS'Active' 0"}).errors.empty());
    qw_invalidate_rect(w, nullptr, true);
    qw_update_window(w);
    int grey = 0;
    for (const QwDraw &d : qw_display_list(w))
        if (d.kind == QW_DRAW_TEXT && d.text == u"One" && d.gray) grey++;
    EXPECT_GT(grey, 0) << "greyed without an edge";
}

// Selecting a tab that lies beyond the TabBar's edge scrolls every tab until it is inside:
// one beyond the far edge comes in up to that edge, one beyond the near edge by its own edge.
TEST_F(TabBarSelection, SelectingATabOutOfViewScrollsItIn) {
    ASSERT_TRUE(harness_run({u"'F.B.W'⎕WC'TabBtn'('Caption' 'Far')('Posn' 0 450)('Size' 24 80)",
                             u"'F.W'⎕WC'SubForm'('TabObj' 'F.B.W')('Posn' 30 0)('Size' 200 400)"})
                    .errors.empty());
    Word b = tabbar_index(u"F.B"), far = tabbar_index(u"F.B.W"), a = tabbar_index(u"F.B.A");
    ASSERT_EQ(tab_bar_hit(b, QwPoint{330, 10}), tabbar_index(u"F.B.Z"));
    tab_page_activated(tabbar_index(u"F.W"));
    EXPECT_EQ(tab_current_of(b), far);
    EXPECT_EQ(tab_bar_hit(b, QwPoint{390, 10}), far) << "its outline moved along";
    EXPECT_EQ(tab_bar_hit(b, QwPoint{10, 10}), tabbar_index(u"F.B.X")) << "all moved 130 back: A is out";
    tab_page_activated(tabbar_index(u"F.P"));
    EXPECT_EQ(tab_current_of(b), a);
    EXPECT_EQ(tab_bar_hit(b, QwPoint{10, 10}), a) << "back by its own edge";
}

// ⎕WS of a tab's Posn or Size moves its outline: clicks find it where it now stands.
TEST_F(TabBarSelection, MovedTabIsHitWhereItStands) {
    Word b = tabbar_index(u"F.B"), z = tabbar_index(u"F.B.Z");
    ASSERT_EQ(tab_bar_hit(b, QwPoint{330, 10}), z);
    ASSERT_TRUE(harness_run({u"'F.B.Z'⎕WS('Posn' 0 300)('Size' 24 90)"}).errors.empty());
    EXPECT_EQ(tab_bar_hit(b, QwPoint{290, 10}), 0u) << "no longer at its old place";
    EXPECT_EQ(tab_bar_hit(b, QwPoint{385, 10}), z) << "wider, further on";
    EXPECT_EQ(harness_run({u"'F.B.Z'⎕WG'Posn' 'Size'"}).output, " 0 300  24 90 \n");
}

// The current tab and its page have no border line between them: the page's raised border is
// open under the tab in the page's colour, the tab's far side line shaded on into it; under
// another tab, and once the tab is no longer current, the border runs through.
TEST_F(TabBarSelection, CurrentTabJoinsItsPage) {
    ASSERT_TRUE(harness_run({u"'F.P'⎕WS('EdgeStyle' 'Plinth')('BCol' 0 160 0)",
                             u"'F.Q'⎕WS('EdgeStyle' 'Plinth')('BCol' 0 0 160)"})
                    .errors.empty());
    QwHwnd p = (QwHwnd)gui_object_hwnd(tabbar_index(u"F.P")), q = (QwHwnd)gui_object_hwnd(tabbar_index(u"F.Q"));
    auto top_row = [](QwHwnd w, int32_t x) {
        qw_invalidate_rect(w, nullptr, true);
        qw_update_window(w);
        QwHdc dc = qw_get_window_dc(w);
        QwColor c = qwt_dc_pixel(dc, x, 0);
        qw_release_dc(w, dc);
        return c;
    };
    const QwColor lit = qw_get_sys_color(COLOR_BTNHIGHLIGHT), shade = qw_get_sys_color(COLOR_BTNSHADOW);
    click(40);  // A (0 to 80) current
    EXPECT_EQ(top_row(p, 40), QW_RGB(0, 160, 0)) << "open under the tab";
    EXPECT_EQ(top_row(p, 79), QW_RGB(0, 160, 0));
    EXPECT_EQ(top_row(p, 80), shade) << "the tab's far side line";
    EXPECT_EQ(top_row(p, 200), lit) << "the border beside the tab";
    EXPECT_EQ(top_row(q, 40), lit) << "the other page is closed";
    click(120);  // X (70 to 150) current
    EXPECT_EQ(top_row(p, 40), lit) << "closed again";
    EXPECT_EQ(top_row(q, 100), QW_RGB(0, 0, 160));
    EXPECT_EQ(top_row(q, 70), lit) << "the near side line lit";
    EXPECT_EQ(top_row(q, 150), shade);
}
