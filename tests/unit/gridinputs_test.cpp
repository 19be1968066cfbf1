// Grid cells drawn as their input controls, read from the drawing records of a memory DC: Button
// cells classic and themed, a DefPush input left alone, a Spinner with Align Left, the spin arrow
// glyph's rows, the combo's hand-drawn drop button, and the TrackBar and DateTimePicker that lend
// their windows and get their own value, position and size back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/btnpaint.h"
#include "controls/gridinputs.h"
#include "controls/themes.h"
#include "gui/create/create.h"
#include "guitest.h"
#include "qwtest.h"
#include "host/controls/comctl.h"
#include "host/draw/dc.h"
#include "host/draw/syscolor.h"
#include "host/draw/text.h"
#include "host/draw/theme.h"

namespace {

struct GridInputs : ::testing::Test {
    QwHdc dc = 0;
    QwGdiObj bitmap = 0, old = 0;
    void SetUp() override {
        guitest_begin();
        guitest_run({u"'F'⎕WC'Form' ('Coord' 'Pixel') ('Posn' 0 0) ('Size' 300 400)",
                     u"'F.G'⎕WC'Grid' ('Values' (3 3⍴0)) ('Posn' 0 0) ('Size' 200 300)"});
        dc = qw_create_compatible_dc(0);
        bitmap = qw_create_bitmap(200, 100, 1, 32, nullptr);
        old = qw_select_object(dc, bitmap);
        QwRect all{0, 0, 200, 100};
        qw_fill_rect(dc, &all, qw_get_stock_object(WHITE_BRUSH));
        theme_visual_styles = 0;
    }
    void TearDown() override {
        theme_close_all();
        theme_visual_styles = -1;
        qwt_theme_recording(false);
        qw_select_object(dc, old);
        qw_delete_object(bitmap);
        qw_delete_dc(dc);
        guitest_end();
        gui_unregister_classes();
    }
    // What a routine drew: the records added after mark.
    std::vector<QwDraw> since(size_t mark) {
        const std::vector<QwDraw> &all = qwt_dc_records(dc);
        return std::vector<QwDraw>(all.begin() + (ptrdiff_t)mark, all.end());
    }
    static std::vector<QwDraw> of_kind(const std::vector<QwDraw> &r, QwDrawKind kind) { return qwtest_of_kind(r, kind); }
    std::vector<QwDraw> button(Word input, int style, int32_t checked) {
        size_t mark = qwt_dc_records(dc).size();
        GridCellDraw d{input, 0, false, checked, style, true, false, false, 0, u"yes"};
        QwRect cell{10, 10, 90, 30};
        cell_draw_button(dc, &cell, &d);
        return since(mark);
    }
};

TEST_F(GridInputs, CheckButtonCellsShowTheirValueClassicAndThemed) {
    guitest_run({u"'F.G.B'⎕WC'Button' ('Style' 'Check')"});
    Word b = guitest_index(u"F.G.B");
    // Classic: the check-box glyph is a column of the check bitmap, another one when checked.
    std::vector<QwDraw> on = of_kind(button(b, BTN_CHECK, 1), QW_DRAW_IMAGE);
    std::vector<QwDraw> off = of_kind(button(b, BTN_CHECK, 0), QW_DRAW_IMAGE);
    ASSERT_EQ(on.size(), 1u);
    ASSERT_EQ(off.size(), 1u);
    EXPECT_NE(on[0].from.left, off[0].from.left);
    EXPECT_EQ(on[0].box.top, off[0].box.top);
    // Themed (the recording theme): the check-box part, checked 5 or unchecked 1.
    qwt_theme_recording(true);
    theme_visual_styles = -1;
    std::vector<QwDraw> t_on = of_kind(button(b, BTN_CHECK, 1), QW_DRAW_THEME);
    std::vector<QwDraw> t_off = of_kind(button(b, BTN_CHECK, 0), QW_DRAW_THEME);
    ASSERT_FALSE(t_on.empty());
    ASSERT_FALSE(t_off.empty());
    EXPECT_EQ(t_on[0].edge, (uint32_t)BP_CHECKBOX);
    EXPECT_EQ(t_on[0].flags, 5u);
    EXPECT_EQ(t_off[0].flags, 1u);
    // A DefPush input (style 4) leaves the cell unpainted.
    EXPECT_TRUE(button(b, 4, 1).empty());
}

TEST_F(GridInputs, PushButtonCellsClassic) {
    guitest_run({u"'F.G.B'⎕WC'Button'"});
    std::vector<QwDraw> r = button(guitest_index(u"F.G.B"), BTN_PUSH, 0);
    std::vector<QwDraw> text = of_kind(r, QW_DRAW_TEXT);
    ASSERT_EQ(text.size(), 1u);
    EXPECT_EQ(text[0].text, u"yes");
    EXPECT_EQ(text[0].flags & (DT_SINGLELINE | DT_VCENTER | DT_CENTER), DT_SINGLELINE | DT_VCENTER | DT_CENTER);
    bool faced = false;
    for (const QwDraw &d : of_kind(r, QW_DRAW_FILL))
        if (d.box.left == 11 && d.box.top == 11 && d.box.right == 89 && d.box.bottom == 29) faced = true;
    EXPECT_TRUE(faced) << "the face inside the one-pixel frame";
}

TEST_F(GridInputs, ASpinnerWithAlignLeftHasItsArrowsAtTheLeft) {
    guitest_run({u"'F.G.S'⎕WC'Spinner'"});
    Word s = guitest_index(u"F.G.S");
    int32_t cx = qw_get_system_metrics(SM_CXVSCROLL);
    QwRect cell{20, 10, 120, 30};
    for (int left : {0, 1}) {
        guitest_rec(s)[GREC_ALIGN] = left ? 2 : 0;
        size_t mark = qwt_dc_records(dc).size();
        int32_t text_left = cell_draw_spinner(guitest_hwnd(s), dc, &cell, s, u"42", false);
        std::vector<QwDraw> r = since(mark);
        std::vector<QwDraw> fills = of_kind(r, QW_DRAW_FILL);
        ASSERT_FALSE(fills.empty());
        EXPECT_EQ(fills[0].box.left, left ? cell.left : cell.right - cx);
        EXPECT_EQ(fills[0].box.top, cell.top + 1);
        std::vector<QwDraw> text = of_kind(r, QW_DRAW_TEXT);
        ASSERT_EQ(text.size(), 1u);
        EXPECT_EQ(text_left, left ? cell.left + cx + 2 : cell.left + 2);
        EXPECT_EQ(text[0].flags & DT_RIGHT, left ? 0u : (uint32_t)DT_RIGHT);
    }
}

TEST_F(GridInputs, TheSpinArrowGlyphRows) {
    QwColor ink = qw_get_sys_color(COLOR_BTNTEXT);
    auto row = [&](int32_t y) {
        std::string s;
        for (int32_t x = 0; x < 12; x++) s += qwt_dc_pixel(dc, x, y) == ink ? '#' : '.';
        return s;
    };
    // 12 × 12 from (0, 0): centre (6, 6); up: a point at y 4, three at 5, five at 6.
    QwRect up{0, 0, 12, 12};
    cell_draw_spin_arrow(dc, &up, true);
    EXPECT_EQ(row(4), ".....#......");
    EXPECT_EQ(row(5), "....###.....");
    EXPECT_EQ(row(6), "...#####....");
    EXPECT_EQ(row(7), "............");
    // 12 wide, 7 high from y 20: no five-pixel row; the centre row 23 less 1 (odd height) is 22.
    QwRect down{0, 20, 12, 27};
    cell_draw_spin_arrow(dc, &down, false);
    EXPECT_EQ(row(22), "............");
    EXPECT_EQ(row(23), "....###.....");
    EXPECT_EQ(row(24), ".....#......");
}

TEST_F(GridInputs, AComboCellsDropButtonByHand) {
    guitest_run({u"'F.G.C'⎕WC'Combo' ('Items' 'a' 'b')"});
    Word c = guitest_index(u"F.G.C");
    size_t mark = qwt_dc_records(dc).size();
    GridCellDraw d{c, 0, false, 0, 0, true, false, false, 0, u"item"};
    QwRect cell{10, 40, 110, 60};
    cell_draw_combo(dc, &cell, &d);
    std::vector<QwDraw> r = since(mark);
    int32_t cx = qw_get_system_metrics(SM_CXVSCROLL);
    // The face inside the two rings of the box (cell less 2 top, 3 right and bottom).
    bool face = false;
    for (const QwDraw &f : of_kind(r, QW_DRAW_FILL))
        if (f.box.left == cell.right - cx + 2 && f.box.top == cell.top + 4 && f.box.right == cell.right - 5 &&
            f.box.bottom == cell.bottom - 5)
            face = true;
    EXPECT_TRUE(face);
    std::vector<QwDraw> text = of_kind(r, QW_DRAW_TEXT);
    ASSERT_EQ(text.size(), 1u);
    EXPECT_EQ(text[0].text, u"item");
}

TEST_F(GridInputs, ATrackBarAndAPickerLendTheirWindowsAndGetThemBack) {
    guitest_run({u"'F.G.T'⎕WC'TrackBar' ('Posn' 0 0) ('Size' 30 100) ('Limits' 0 100) ('Thumb' 10)",
                 u"'F.G.P'⎕WC'DateTimePicker' ('Posn' 40 0) ('Size' 24 160) ('DateTime' (36526 9 5 0))"});
    Word t = guitest_index(u"F.G.T"), p = guitest_index(u"F.G.P");
    QwHwnd tw = guitest_hwnd(t), pw = guitest_hwnd(p);
    ASSERT_TRUE(tw && pw);
    QwRect t_before, p_before;
    qw_get_window_rect(tw, &t_before);
    qw_get_window_rect(pw, &p_before);
    int64_t position = qw_send(tw, WM_USER, 0, 0);
    std::string value = guitest_run({u"'F.G.P'⎕WG'DateTime'"});
    std::u16string shown = qwt_datetime_text(pw);

    size_t mark = qwt_dc_records(dc).size();
    QwRect cell{20, 20, 100, 40};
    cell_draw_trackbar(dc, &cell, t, 70);
    EXPECT_FALSE(since(mark).empty()) << "printed into the cell";
    mark = qwt_dc_records(dc).size();
    EXPECT_EQ(cell_draw_date_time(p, dc, &cell, 40000, 0), 1);
    std::u16string drawn;
    for (const QwDraw &d : of_kind(since(mark), QW_DRAW_TEXT)) drawn += d.text;
    EXPECT_FALSE(drawn.empty());
    EXPECT_NE(drawn, shown) << "the cell's date, not the picker's own";
    int32_t n = cell_date_time_text(p, 40000, 0);
    EXPECT_EQ(std::u16string(cell_date_time_buffer, (size_t)n), drawn);

    QwRect t_after, p_after;
    qw_get_window_rect(tw, &t_after);
    qw_get_window_rect(pw, &p_after);
    EXPECT_EQ(qw_send(tw, WM_USER, 0, 0), position);
    EXPECT_EQ(qw_rect_width(t_after), qw_rect_width(t_before));
    EXPECT_EQ(qw_rect_height(t_after), qw_rect_height(t_before));
    EXPECT_EQ(t_after.left, t_before.left);
    EXPECT_EQ(qw_rect_width(p_after), qw_rect_width(p_before));
    EXPECT_EQ(qwt_datetime_text(pw), shown);
    EXPECT_EQ(guitest_run({u"'F.G.P'⎕WG'DateTime'"}), value);
    QwPoint viewport;
    qw_get_viewport_org_ex(dc, &viewport);
    EXPECT_EQ(viewport.x, 0);
    EXPECT_EQ(viewport.y, 0);
}

}  // namespace
