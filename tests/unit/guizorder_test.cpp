// A PropertyPage's children in the z-order: when the page is shown, each child object with a
// window goes to the bottom in sibling order; objects without a window are passed over.
#include <gtest/gtest.h>

#include <vector>

#include "gui/events/forms.h"
#include "guitest.h"

namespace {

struct GuiZorder : ::testing::Test {
    void SetUp() override { guitest_begin(); }
    void TearDown() override { guitest_end(); }
};

// The page window's children from the top of the z-order down.
std::vector<QwHwnd> guizorder_children(QwHwnd page) {
    std::vector<QwHwnd> out;
    for (QwHwnd c = qw_get_window(page, GW_CHILD); c; c = qw_get_window(c, GW_HWNDNEXT)) out.push_back(c);
    return out;
}

TEST_F(GuiZorder, PageChildrenGoToTheBottomInSiblingOrder) {
    Word form = guitest_create(GC_FORM, GUI_ROOT);
    Word sheet = guitest_create(GC_PROPERTYSHEET, form);
    Word page = guitest_create(GC_PROPERTYPAGE, sheet);
    Word a = guitest_create(GC_BUTTON, page);
    Word timer = guitest_create(GC_TIMER, page);
    Word b = guitest_create(GC_BUTTON, page);
    Word c = guitest_create(GC_LABEL, page);  // a window made after b, so above it at first
    QwHwnd pw = guitest_hwnd(page);
    ASSERT_NE(pw, 0u);
    ASSERT_EQ(guitest_hwnd(timer), 0u);
    // Move a and b up first: the step must bring both down, not only the first it meets.
    for (Word w : {b, a})
        qw_set_window_pos(guitest_hwnd(w), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    gui_children_to_bottom(page);
    std::vector<QwHwnd> z = guizorder_children(pw);
    ASSERT_GE(z.size(), 3u);
    // The last of the three window children ends lowest.
    EXPECT_EQ(z[z.size() - 1], guitest_hwnd(c));
    EXPECT_EQ(z[z.size() - 2], guitest_hwnd(b));
    EXPECT_EQ(z[z.size() - 3], guitest_hwnd(a));

    // Showing the page runs the same step.
    qw_set_window_pos(guitest_hwnd(a), HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    gui_show_window(guitest_rec(page), 1, 0);
    z = guizorder_children(pw);
    EXPECT_EQ(z[z.size() - 1], guitest_hwnd(c));
    EXPECT_EQ(z[z.size() - 3], guitest_hwnd(a));
}

TEST_F(GuiZorder, APageWithoutChildrenChangesNothing) {
    Word form = guitest_create(GC_FORM, GUI_ROOT);
    Word sheet = guitest_create(GC_PROPERTYSHEET, form);
    Word p1 = guitest_create(GC_PROPERTYPAGE, sheet);
    Word p2 = guitest_create(GC_PROPERTYPAGE, sheet);
    std::vector<QwHwnd> before = guizorder_children(guitest_hwnd(sheet));
    gui_children_to_bottom(p1);
    gui_children_to_bottom(p2);
    EXPECT_EQ(guizorder_children(guitest_hwnd(sheet)), before);
    EXPECT_TRUE(guizorder_children(guitest_hwnd(p1)).empty());
}

}  // namespace
