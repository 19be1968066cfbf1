// The drawn tabs' outlines: six points for each Align, the chamfered corners at the free end,
// and the region a TabBtn keeps of them.
#include <gtest/gtest.h>

#include "controls/tabbar.h"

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
