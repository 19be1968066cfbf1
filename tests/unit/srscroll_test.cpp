// Scrolling during a screen read: the cursor moved out of a field's window scrolls it and
// ⎕SM columns 10 and 11 follow; scroll groups move together; a cell no window can show is
// FIELD POSITION ERROR; covering fields stay intact through the owner map.
#include <gtest/gtest.h>

#include "err.h"
#include "sm/srscroll.h"
#include "smread_form.h"

namespace {

struct SrScroll : SmReadForm {};

std::vector<std::u32string> srscroll_rows(int n, int width) {
    std::vector<std::u32string> rows;
    for (int i = 0; i < n; i++) rows.push_back(std::u32string((size_t)width, (char32_t)(U'a' + i)));
    return rows;
}

TEST_F(SrScroll, VerticalScrollAndGroups) {
    // Three 3-row windows over 10 rows: the first two in vertical group 1, the third in none.
    smread_assign({{smread_text(srscroll_rows(10, 4)), {1, 1, 3, 4, 0, 0, 0, 0, 1, 1, 1, 0}},
                   {smread_text(srscroll_rows(10, 4)), {1, 10, 3, 4, 0, 0, 0, 0, 1, 1, 1, 0}},
                   {smread_text(srscroll_rows(10, 4)), {1, 20, 3, 4, 0, 0, 0, 0, 1, 1, 0, 0}}});
    fields({{0}, {1}, {2}});
    uint32_t code = 0;
    sc_move_cursor(SRK_DC, true, &code);
    sc_move_cursor(SRK_DC, true, &code);
    EXPECT_EQ(smread_number(0, 9), 1) << "still visible";
    sc_move_cursor(SRK_DC, true, &code);
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(sr.row - sr.top, 3);
    EXPECT_EQ(sr.row, 2) << "the cursor on the last visible row";
    EXPECT_EQ(smread_number(0, 9), 2);
    EXPECT_EQ(smread_number(1, 9), 2) << "the same group scrolls by the same amount";
    EXPECT_EQ(smread_number(2, 9), 1) << "group 0 does not";
    EXPECT_EQ(smread_shown(0, 0), U'b');
    EXPECT_EQ(smread_shown(0, 9), U'b');
    EXPECT_EQ(smread_shown(0, 19), U'a');
    // A page down: the visible height, not past the last row.
    EXPECT_EQ(sc_page_field(SRK_DS), 0u);
    EXPECT_EQ(sr.row - sr.top, 6);
    EXPECT_EQ(smread_number(0, 9), 5);
    sc_limit_field(SRK_DL);
    EXPECT_EQ(smread_number(1, 9), 8);
    EXPECT_EQ(smread_shown(2, 9), U'j');
}

TEST_F(SrScroll, HorizontalGroups) {
    std::u32string text = U"abcdefghijklmnopqrst";
    smread_assign({{smread_text({text}), {1, 1, 1, 5, 0, 0, 0, 0, 1, 1, 0, 2}},
                   {smread_text({text}), {3, 1, 1, 5, 0, 0, 0, 0, 1, 1, 0, 2}}});
    fields({{0}, {1}});
    uint32_t code = 0;
    for (int k = 0; k < 5; k++) sc_move_cursor(SRK_RC, true, &code);
    EXPECT_EQ(sr.col - sr.left, 5);
    EXPECT_EQ(smread_number(0, 10), 2);
    EXPECT_EQ(smread_number(1, 10), 2);
    EXPECT_EQ(smread_shown(2, 0), U'b');
    EXPECT_EQ(sc_page_field(SRK_RS), 0u);
    EXPECT_EQ(sr.col - sr.left, 10);
    EXPECT_EQ(smread_number(0, 10), 7);
}

TEST_F(SrScroll, NestedWindowsAndFieldPositionError) {
    // The second sub-field lies beyond its sub-form's two-column window: the sub-form scrolls.
    Word *sub = smread_matrix({{smread_text({U"x"}), {1, 1}}, {smread_text({U"yy"}), {1, 5}}});
    smread_assign({{sub, {1, 1, 1, 2}}, {smread_text(srscroll_rows(10, 2)), {3, 1, 3, 2}}});
    fields({{0, 0}, {0, 1}, {1}});
    EXPECT_EQ(sc_tab(SRK_TB), 0u);
    EXPECT_EQ(sr.row, 0);
    EXPECT_EQ(sr.col, 1);
    EXPECT_EQ(smread_shown(0, 1), U'y');
    // A row past the contents: the window goes to the last row and still cannot show it.
    int32_t row = 2 + 12, col = 0;
    AplErr e = apl_catch([&] { se_make_visible(2, &row, &col, 1, 0); });
    EXPECT_EQ(e.number, (uint32_t)SM_EN_POSITION);
}

TEST_F(SrScroll, CoveringFieldsStayIntact) {
    smread_assign({{smread_text({U"AAAAAA"}), {1, 1}}, {smread_text({U"BB"}), {1, 3}}});
    fields({{0}, {1}});
    uint64_t builds = sm_owner.builds;
    sr.col = sr.left + 1;
    sm_type_over('x');
    sm_type_over('y');
    EXPECT_EQ(smread_chars(smread_contents(0)), U"AxyAAA");
    EXPECT_EQ(smread_shown(0, 1), U'x');
    EXPECT_EQ(smread_shown(0, 2), U'B') << "the later field keeps its cell";
    EXPECT_EQ(sm_owner.builds, builds) << "the same field and mode: no rebuild";
    EXPECT_EQ(sc_tab(SRK_TB), 0u);
    EXPECT_EQ(sm_owner.builds, builds + 1);
}

}  // namespace
