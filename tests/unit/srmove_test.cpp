// Cursor movement of a screen read: fields located through sub-forms, tab and back-tab with
// their wrap and exits, arrow moves between fields, row-wise fields, entering with behaviours
// 16 and 256, home, limits, the mouse's hit test and a field with no place.
#include <gtest/gtest.h>

#include "err.h"
#include "smread_form.h"

namespace {

struct SrMove : SmReadForm {
    // Three text fields: (1,1) and (1,10) on the first row, (3,1) below; behaviours given.
    void three(int32_t b0, int32_t b1, int32_t b2) {
        smread_assign({{smread_text({U"aaaa"}), {1, 1, 0, 0, 0, (double)b0}},
                       {smread_text({U"bbbb"}), {1, 10, 0, 0, 0, (double)b1}},
                       {smread_text({U"cccc"}), {3, 1, 0, 0, 0, (double)b2}}});
        fields({{0}, {1}, {2}});
    }
};

TEST_F(SrMove, TabAndBackTab) {
    struct Case {
        int32_t b0, b1, b2;
        int start;
        int32_t key;
        int changed;
        int field;
        uint32_t code;
    } cases[] = {
        {0, 0, 0, 0, SRK_TB, 0, 1, 0},
        {0, 0, 0, 2, SRK_TB, 0, 0, 0},   // round to the first
        {0, 64, 0, 0, SRK_TB, 0, 2, 0},  // skipped
        {0, 0, 8, 2, SRK_TB, 0, 2, 8},
        {0, 0, 9, 2, SRK_TB, 0, 2, 9},
        {0, 0, 10, 2, SRK_TB, 1, 2, 10},
        {0, 0, 10, 2, SRK_TB, 0, 2, 8},
        {8, 0, 0, 0, SRK_BT, 0, 0, 8},
        {0, 0, 0, 0, SRK_BT, 0, 2, 0},
        {0, 16, 0, 0, SRK_TB, 0, 1, 16},
    };
    for (const Case &k : cases) {
        three(k.b0, k.b1, k.b2);
        if (k.start) {
            EXPECT_EQ(sc_goto_field(0, k.start, SR_UNSPECIFIED, SR_UNSPECIFIED, 0, 0, 0), 0u);
        }
        sr.changed = k.changed;
        EXPECT_EQ(sc_tab(k.key), k.code) << k.b0 << k.b1 << k.b2 << " from " << k.start;
        EXPECT_EQ(sr.field, k.field) << k.b0 << k.b1 << k.b2 << " from " << k.start;
    }
    // The read's first transition does not exit into a field of behaviour 16.
    three(16, 0, 0);
    EXPECT_EQ(sr.field, 0);
    EXPECT_EQ(sr_beeps, 0u);
}

TEST_F(SrMove, ArrowsBetweenFields) {
    struct Case {
        int32_t b0, b1, b2;
        int col;
        int32_t key;
        bool keyboard;
        int field, row, colafter;  // the cursor relative to the field's origin
        int beeps;
    } cases[] = {
        {0, 0, 0, 3, SRK_RC, true, 1, 0, 0, 0},
        {0, 0, 0, 1, SRK_RC, true, 0, 0, 2, 0},
        {128, 0, 0, 3, SRK_RC, true, 0, 0, 3, 1},
        {128, 0, 0, 3, SRK_RC, false, 1, 0, 0, 0},
        {0, 0, 0, 2, SRK_DC, true, 2, 0, 2, 0},
        {0, 0, 256, 2, SRK_DC, true, 2, 0, 0, 0},
        {0, 0, 0, 0, SRK_LC, true, 0, 0, 0, 1},  // nothing to the left
    };
    for (const Case &k : cases) {
        three(k.b0, k.b1, k.b2);
        sr.col = sr.left + k.col;
        sr.from_keyboard = k.keyboard;
        uint32_t code = 1;
        sc_move_cursor(k.key, true, &code);
        EXPECT_EQ(code, 0u);
        EXPECT_EQ(sr.field, k.field) << k.b0 << " " << k.key << " at " << k.col;
        EXPECT_EQ(sr.row - sr.top, k.row) << k.b0 << " " << k.key << " at " << k.col;
        EXPECT_EQ(sr.col - sr.left, k.colafter) << k.b0 << " " << k.key << " at " << k.col;
        EXPECT_EQ(sr_beeps, (uint64_t)k.beeps) << k.b0 << " " << k.key << " at " << k.col;
        sr_beeps = 0;
    }
}

TEST_F(SrMove, RowWiseFieldsAndLimits) {
    smread_assign({{smread_text({U"abcde", U"fghij", U"klmno"}), {2, 2, 0, 0, 0, 4096 | 8}}});
    fields({{0}});
    uint32_t code = 0;
    EXPECT_EQ(sc_move_cursor(SRK_DC, true, &code), 1);
    EXPECT_EQ(sr.fresh, 1) << "a new row of a row-wise field is entered afresh";
    sc_move_cursor(SRK_DC, true, &code);
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(sc_move_cursor(SRK_DC, true, &code), 0);
    EXPECT_EQ(code, 8u) << "past the last row with behaviour 8";
    struct Case {
        int32_t key;
        int row, col;
    } limits[] = {{SRK_RL, 2, 4}, {SRK_UL, 0, 4}, {SRK_LL, 0, 0}, {SRK_DL, 2, 0}, {SRK_HO, 0, 0}};
    for (const Case &k : limits) {
        EXPECT_EQ(k.key == SRK_HO ? sc_home() : sc_limit_field(k.key), 0u);
        EXPECT_EQ(sr.row - sr.top, k.row) << k.key;
        EXPECT_EQ(sr.col - sr.left, k.col) << k.key;
    }
    // Leaving the row that way: a row-wise field with behaviour 1 ends the read; a numeric item
    // that is no number beeps and stays, with behaviour 4 it ends the read (8 with no row
    // below and behaviour 8).
    smread_assign({{smread_text({U"ab", U"cd"}), {2, 2, 0, 0, 0, 4096 | 1}}});
    fields({{0}});
    EXPECT_FALSE(sr_vertical_check(1, &code));
    EXPECT_EQ(code, 1u);
    EXPECT_TRUE(sr_vertical_check(-1, &code)) << "no row above: nothing to leave";
    struct Vertical {
        double behaviour;
        int dy;
        bool allowed;
        uint32_t code;
        uint64_t beeps;
    } vertical[] = {{0, 1, false, 0, 1}, {4, 1, false, 4, 0}, {4 | 8 | 1, -1, false, 13, 0}, {4 | 8, 1, false, 4, 0}};
    for (const Vertical &v : vertical) {
        smread_assign({{smread_nums({1, 2}), {1, 1, 0, 6, 51, v.behaviour}}});
        fields({{0}});
        sr_beeps = 0;
        Word *t = sm_item_text();
        reinterpret_cast<char32_t *>(ws_array_data(t))[0] = U'x';
        EXPECT_EQ(sr_vertical_check(v.dy, &code), v.allowed) << v.behaviour;
        EXPECT_EQ(code, v.code) << v.behaviour;
        EXPECT_EQ(sr_beeps, v.beeps) << v.behaviour;
    }
    smread_assign({{smread_nums({1, 2}), {1, 1, 0, 6, 51}}});
    fields({{0}});
    EXPECT_TRUE(sr_vertical_check(1, &code)) << "a valid item may be left";
    sr_beeps = 0;

    // A digit-by-digit number refuses the horizontal limits.
    smread_assign({{smread_num(5), {1, 1, 0, 6, 52, 8192}}});
    fields({{0}});
    int32_t col = sr.col;
    sc_limit_field(SRK_LL);
    sc_limit_field(SRK_RL);
    EXPECT_EQ(sr_beeps, 2u);
    EXPECT_EQ(sr.col, col);
}

TEST_F(SrMove, SubFormPathsAndTheMouse) {
    // A text field two sub-form levels down: ⎕SM row 1 at (2,3) five columns wide holds a
    // sub-form with a field at (2,2) holding one with "xy" at (1,4).
    Word *inner = smread_matrix({{smread_text({U"xy"}), {1, 4}}});
    Word *middle = smread_matrix({{inner, {2, 2}}});
    smread_assign({{middle, {2, 3, 0, 5}}, {smread_text({U"zz"}), {5, 1}}});
    fields({{1}, {0, 0, 0}});
    SrLocation loc;
    EXPECT_EQ(sr_locate_field(1, 0, &loc, false), 0);
    EXPECT_EQ(loc.top, 2);
    EXPECT_EQ(loc.left, 6);
    EXPECT_EQ(loc.vis_right, 7);
    sr_locate_field(1, 0, &loc, true);
    EXPECT_EQ(loc.vis_right, 6) << "clipped to the outer window";
    sr_locate_field(1, 1, &loc, false);
    EXPECT_EQ(loc.top, 2) << "one level short: the middle field";
    EXPECT_EQ(loc.left, 3);
    // The mouse: a cell of the inner field, then a cell no field covers.
    EXPECT_TRUE(sc_mouse_locate(2, 6));
    EXPECT_EQ(sr.mouse_field, 1);
    EXPECT_EQ(sr.mouse_row, 1);
    EXPECT_EQ(sr.mouse_col, 1);
    EXPECT_FALSE(sc_mouse_locate(10, 10));
    EXPECT_EQ(sr.mouse_field, 1) << "the target is unchanged";
    EXPECT_EQ(sc_mouse_goto(), 0u);
    EXPECT_EQ(sr.field, 1);
    EXPECT_EQ(sr.row, 2);
    EXPECT_EQ(sr.col, 6);
}

TEST_F(SrMove, SubFormFieldsInTheList) {
    // A sub-form field at (1,2) on the screen with sub-fields at its (0,0), (0,5), (2,0), (2,5):
    // the cursor goes from sub-field origin to sub-field origin.
    Word *sub = smread_matrix({{smread_text({U"a"}), {1, 1}}, {smread_text({U"b"}), {1, 6}},
                               {smread_text({U"c"}), {3, 1}}, {smread_text({U"d"}), {3, 6}}});
    smread_assign({{sub, {2, 3, 4, 10}}, {smread_text({U"zz"}), {8, 1}}});
    fields({{0}, {1}});
    EXPECT_EQ(sr.row, 1);
    EXPECT_EQ(sr.col, 2) << "the sub-field nearest the origin";
    struct Step {
        int32_t key;
        int32_t row, col;
    } steps[] = {{SRK_RC, 1, 7}, {SRK_DC, 3, 7}, {SRK_LC, 3, 2}, {SRK_UC, 1, 2}, {SRK_DL, 3, 2},
                 {SRK_RL, 3, 7}, {SRK_UL, 1, 7}, {SRK_LL, 1, 2}, {SRK_RS, 1, 2}, {SRK_HO, 1, 2}};
    uint32_t code = 0;
    for (const Step &k : steps) {
        if (k.key == SRK_HO) code = sc_home();
        else if (k.key == SRK_DL || k.key == SRK_RL || k.key == SRK_UL || k.key == SRK_LL) code = sc_limit_field(k.key);
        else if (k.key == SRK_RS) code = sc_page_field(k.key);
        else sc_move_cursor(k.key, true, &code);
        EXPECT_EQ(code, 0u) << k.key;
        EXPECT_EQ(sr.row, k.row) << k.key;
        EXPECT_EQ(sr.col, k.col) << k.key;
    }
    EXPECT_EQ(sr_beeps, 1u) << "RS: no sub-field a window's width (10) away";
    // Enter: the nearest sub-field below; none below the last row.
    EXPECT_TRUE(sm_next_line());
    EXPECT_EQ(sr.row, 3);
    EXPECT_EQ(sr.col, 2);
    EXPECT_FALSE(sm_next_line());
    // No typing into the sub-form itself.
    int32_t next;
    EXPECT_EQ(sr_type_char('x', &next), 0);
    EXPECT_EQ(sr_beeps, 2u);
    // The mouse: the nearest visible sub-field to the cell.
    int32_t position, frow, fcol;
    ASSERT_TRUE(sc_hit_test(3, 6, &position, &frow, &fcol));
    EXPECT_EQ(position, 0);
    EXPECT_EQ(frow, 3);
    EXPECT_EQ(fcol, 6);
    // Tab away and back: the sub-field nearest the origin again.
    EXPECT_EQ(sc_tab(SRK_TB), 0u);
    EXPECT_EQ(sr.field, 1);
    EXPECT_EQ(sc_tab(SRK_BT), 0u);
    EXPECT_EQ(sr.field, 0);
    EXPECT_EQ(sr.row, 1);
    EXPECT_EQ(sr.col, 2);
}

// The attribute half of the screen cell at r, c (from 0).
uint64_t srmove_attr(int r, int c) {
    Word *image = ws_ptr(ws_array_data(ws_ptr(sm_screen_state()))[SMS_IMAGE]);
    return reinterpret_cast<SmCell *>(ws_array_data(image))[(Word)r * sm_cols() + c] >> 32 << 32;
}

TEST_F(SrMove, TheCurrentFieldShowsItsActiveLook) {
    // ⎕SM column 9: the active attribute; -1 none.
    smread_assign({{smread_text({U"ab"}), {1, 1, 0, 0, 0, 0, 0, 5}},
                   {smread_text({U"cd", U"ef"}), {3, 1, 0, 0, 0, 4096, 0, 7}},
                   {smread_text({U"gh"}), {6, 1, 0, 0, 0, 0, 0, -1}}});
    fields({{0}, {1}, {2}});
    EXPECT_EQ(srmove_attr(0, 1), sm_attr_bits(5));
    EXPECT_EQ(srmove_attr(2, 0), 0u);
    EXPECT_EQ(sc_tab(SRK_TB), 0u);
    EXPECT_EQ(srmove_attr(0, 1), 0u) << "the field left has its own look again";
    EXPECT_EQ(srmove_attr(2, 1), sm_attr_bits(7));
    EXPECT_EQ(srmove_attr(3, 1), 0u) << "a row-wise field: the cursor's row only";
    uint32_t code;
    sc_move_cursor(SRK_DC, true, &code);
    EXPECT_EQ(srmove_attr(2, 1), 0u);
    EXPECT_EQ(srmove_attr(3, 1), sm_attr_bits(7));
    EXPECT_EQ(sc_tab(SRK_TB), 0u);
    EXPECT_EQ(srmove_attr(5, 0), 0u) << "-1: no active look";
    EXPECT_EQ(srmove_attr(3, 1), 0u);
}

TEST_F(SrMove, AFieldWithNoPlaceIsNonceError) {
    // A sub-form without fields offers the cursor nowhere.
    Word *empty = pk_alloc_matrix(ET_POINTER, 0, 3);
    ws_array_data(empty)[0] = ws_counted(testheap_shared(1));
    smread_assign({{smread_text({U"ab"}), {1, 1}}, {empty, {2, 1, 1, 3}}});
    fields({{0}, {1}});
    AplErr e = apl_catch([] { sc_tab(SRK_TB); });
    EXPECT_EQ(e.number, (uint32_t)EN_NONCE);
}

}  // namespace
