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
