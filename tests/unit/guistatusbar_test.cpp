// StatusBar painting from APL on headless qwin: the fields' own colours over the bar's, their
// frames, captions and texts, the size grip and the press that sizes the form, Expose, and
// nothing left selected or undeleted after a paint.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/statusbar.h"
#include "gui/create/create.h"
#include "gui/events/evqueue.h"
#include "gui/grafx/scale.h"
#include "gui/windows/winprops.h"
#include "guitest.h"
#include "host/draw/shapes.h"
#include "host/draw/syscolor.h"
#include "host/draw/text.h"
#include "host/window/qwin_test.h"

namespace {

const QwColor SB_RED = QW_RGB(255, 0, 0), SB_GREEN = QW_RGB(0, 160, 0);

class GuiStatusBar : public ::testing::Test {
protected:
    void SetUp() override {
        guitest_begin();
        guitest_run({u"'F'⎕WC'Form' 'Bar' (10 10) (200 300) ('Coord' 'Pixel')"});
        qwt_pump();
    }
    void TearDown() override {
        guitest_end();
        gui_unregister_classes();
    }
    static QwHwnd window(const char16_t *name) { return guitest_hwnd(guitest_index(name)); }
    // A pixel of the bar's client area as its surface holds it.
    static QwColor bar_pixel(int32_t x, int32_t y) {
        QwHwnd b = window(u"F.SB");
        QwPoint o = qw_client_origin(b);
        return qw_surface_pixel(qw_window(b)->surface, o.x + x, o.y + y);
    }
    // The bar painted again now; the records it added to its display list.
    static std::vector<QwDraw> repaint() {
        QwHwnd b = window(u"F.SB");
        size_t from = qw_display_list(b).size();
        qw_invalidate_rect(b, nullptr, true);
        qw_update_window(b);
        const std::vector<QwDraw> &all = qw_display_list(b);
        return std::vector<QwDraw>(all.begin() + (ptrdiff_t)std::min(from, all.size()), all.end());
    }
};

// A field with BCol red fills red, the rest of the bar keeps its own colour; a field without BCol
// shows the bar's; an invisible field is neither painted nor cut out of the bar's background.
TEST_F(GuiStatusBar, FieldsHaveTheirOwnBackground) {
    guitest_run({u"'F.SB'⎕WC'StatusBar' ('Posn' 170 0) ('Size' 24 300) ('BCol' 0 160 0)",
         u"'F.SB.R'⎕WC'StatusField' ('Posn' 2 2) ('Size' 16 60) ('BCol' 255 0 0) ('Border' 0)",
         u"'F.SB.P'⎕WC'StatusField' ('Posn' 2 70) ('Size' 16 60) ('Border' 0)",
         u"'F.SB.H'⎕WC'StatusField' ('Posn' 2 140) ('Size' 16 60) ('BCol' 255 0 0) ('Visible' 0) ('Border' 0)"});
    qwt_pump();
    repaint();
    EXPECT_EQ(bar_pixel(30, 10), SB_RED);
    EXPECT_EQ(bar_pixel(100, 10), SB_GREEN) << "no BCol: the bar's background";
    EXPECT_EQ(bar_pixel(170, 10), SB_GREEN) << "an invisible field is not painted";
    EXPECT_EQ(bar_pixel(250, 10), SB_GREEN);
    EXPECT_EQ(bar_pixel(1, 10), SB_GREEN);
}

// Border 0: no frame; with a border, Recess a sunken edge, None a one-pixel frame in the window
// frame colour; the caption, then the text after it, single-line from the left, 2 pixels in.
TEST_F(GuiStatusBar, FieldFramesCaptionsAndTexts) {
    guitest_run({u"'F.SB'⎕WC'StatusBar' ('Posn' 170 0) ('Size' 24 300)",
         u"'F.SB.A'⎕WC'StatusField' ('Posn' 2 2) ('Size' 16 80) ('Border' 0) ('Caption' 'Cap') ('Text' 'txt')",
         u"'F.SB.B'⎕WC'StatusField' ('Posn' 2 90) ('Size' 16 80) ('Border' 1) ('EdgeStyle' 'Recess')",
         u"'F.SB.C'⎕WC'StatusField' ('Posn' 2 180) ('Size' 16 80) ('Border' 1) ('EdgeStyle' 'None')"});
    qwt_pump();
    std::vector<QwDraw> r = repaint();
    const QwColor dark = qw_get_sys_color(COLOR_BTNSHADOW), lit = qw_get_sys_color(COLOR_BTNHIGHLIGHT),
                  frame = qw_get_sys_color(COLOR_WINDOWFRAME), face = qw_get_sys_color(COLOR_BTNFACE);
    EXPECT_EQ(bar_pixel(2, 10), face) << "Border 0: no frame";
    EXPECT_EQ(bar_pixel(90, 10), dark) << "Recess: shadow left";
    EXPECT_EQ(bar_pixel(120, 2), dark) << "Recess: shadow top";
    EXPECT_EQ(bar_pixel(169, 10), lit) << "Recess: lit right";
    EXPECT_EQ(bar_pixel(180, 10), frame) << "None: a frame rectangle";
    EXPECT_EQ(bar_pixel(259, 10), frame);
    (void)r;
    // The caption from 2 pixels in, the text right after it (three test-font characters of 7
    // pixels each), on the bar's surface in the text colour.
    const QwColor ink = qw_get_sys_color(COLOR_BTNTEXT);
    auto inked = [&](int32_t from, int32_t to) {
        int n = 0;
        for (int32_t x = from; x < to; x++)
            for (int32_t y = 2; y < 18; y++) n += bar_pixel(x, y) == ink;
        return n;
    };
    EXPECT_EQ(inked(0, 4), 0);
    EXPECT_GT(inked(4, 25), 0) << "the caption";
    EXPECT_GT(inked(25, 46), 0) << "the text after it";
    EXPECT_EQ(inked(46, 82), 0);
    EXPECT_EQ(sfield_caption_width(guitest_index(u"F.SB.A")), 21) << "three test-font characters";
    EXPECT_EQ(sfield_caption_width(guitest_index(u"F.SB.B")), 0);
}

// The grip: a sizeable form's bar of more than 14 pixels each way; the last 11 columns and rows
// are on it; a press there sends SC_SIZE from the bottom-right to the form.
int64_t sb_commands_seen, sb_command_lp;
QwWndProc sb_form_proc;
int64_t sb_record_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    if (msg == WM_SYSCOMMAND) {
        sb_commands_seen = (int64_t)wp;
        sb_command_lp = lp;
    }
    return qw_call_window_proc(sb_form_proc, h, msg, wp, lp);
}

TEST_F(GuiStatusBar, TheSizeGripAndItsPress) {
    guitest_run({u"'F.SB'⎕WC'StatusBar' ('Posn' 170 0) ('Size' 24 300)"});
    qwt_pump();
    Word bar = guitest_index(u"F.SB");
    QwHwnd b = window(u"F.SB");
    QwRect wr, c;
    qw_get_window_rect(b, &wr);
    qw_get_client_rect(b, &c);
    int32_t extra_w = qw_rect_width(wr) - c.right, extra_h = qw_rect_height(wr) - c.bottom;
    qw_set_window_pos(b, 0, 0, 0, 300 + extra_w, 20 + extra_h, SWP_NOZORDER | SWP_NOMOVE);
    qw_get_client_rect(b, &c);
    ASSERT_EQ(c.right, 300);
    ASSERT_EQ(c.bottom, 20);
    QwRect area{};
    EXPECT_EQ(sbar_grip_area(bar, &area), 1);
    EXPECT_EQ(area.right, 300);
    EXPECT_EQ(sbar_on_grip(bar, 289, 9), 1);
    EXPECT_EQ(sbar_on_grip(bar, 288, 9), 0);
    EXPECT_EQ(sbar_on_grip(bar, 289, 8), 0);
    EXPECT_EQ(sbar_on_grip(bar, 305, 25), 1) << "no lower bound";
    // The press: on the grip the form hears SC_SIZE + WMSZ_BOTTOMRIGHT with the press's lParam.
    QwHwnd f = window(u"F");
    sb_form_proc = (QwWndProc)qw_set_window_long(f, GWL_WNDPROC, (int64_t)(intptr_t)sb_record_proc);
    sb_commands_seen = 0;
    int64_t lp = 295 | (15 << 16);
    qw_send(b, WM_LBUTTONDOWN, 1, lp);
    EXPECT_EQ(sb_commands_seen, 61448);
    EXPECT_EQ(sb_command_lp, lp);
    // The system's loop then sizes the form from its bottom-right corner.
    QwHwnd sized = 0;
    ASSERT_TRUE(qwt_sizing(&sized, nullptr, nullptr));
    EXPECT_EQ(sized, f);
    QwRect before, after;
    qw_get_window_rect(f, &before);
    ASSERT_TRUE(qwt_size_drag(30, 20));
    qw_get_window_rect(f, &after);
    EXPECT_EQ(after.left, before.left);
    EXPECT_EQ(after.top, before.top);
    EXPECT_EQ(qw_rect_width(after), qw_rect_width(before) + 30);
    EXPECT_EQ(qw_rect_height(after), qw_rect_height(before) + 20);
    sb_commands_seen = 0;
    qw_send(b, WM_LBUTTONDOWN, 1, 100 | (10 << 16));
    EXPECT_EQ(sb_commands_seen, 0) << "elsewhere on the bar";
    EXPECT_FALSE(qwt_sizing(nullptr, nullptr, nullptr));
    // A bar 14 high has no grip; nor has one on a form that cannot be sized or is maximised.
    qw_set_window_pos(b, 0, 0, 0, 300 + extra_w, 14 + extra_h, SWP_NOZORDER | SWP_NOMOVE);
    EXPECT_EQ(sbar_grip_area(bar, &area), 0);
    qw_send(b, WM_LBUTTONDOWN, 1, 295 | (10 << 16));
    EXPECT_EQ(sb_commands_seen, 0);
    qw_set_window_pos(b, 0, 0, 0, 15 + extra_w, 15 + extra_h, SWP_NOZORDER | SWP_NOMOVE);
    EXPECT_EQ(sbar_grip_area(bar, nullptr), 1) << "15 by 15 has one";
    qw_show_window(f, SW_SHOWMAXIMIZED);
    EXPECT_EQ(sbar_grip_area(bar, nullptr), 0);
    qw_set_window_long(f, GWL_WNDPROC, (int64_t)(intptr_t)sb_form_proc);
}

// Painting raises Expose for a client area that is not empty, and leaves no drawing object
// behind.
TEST_F(GuiStatusBar, PaintingRaisesExposeAndLeavesNothingBehind) {
    guitest_run({u"'F.SB'⎕WC'StatusBar' ('Posn' 170 0) ('Size' 24 300) ('Event' 'Expose' 1)",
         u"'F.SB.A'⎕WC'StatusField' ('Posn' 2 2) ('Size' 16 80) ('Caption' 'x') ('BCol' 255 0 0)"});
    qwt_pump();
    Word bar = guitest_index(u"F.SB");
    size_t live = qw_gdi_live_objects(), dcs = qw_dc_count();
    repaint();
    EXPECT_EQ(qw_gdi_live_objects(), live);
    EXPECT_EQ(qw_dc_count(), dcs);
    EXPECT_TRUE(gui_queue_holds(*gui_running_queue(), bar, 32));
}

// Drawing on a bar that holds a drawn object stays off its visible fields (grown by their edge);
// a bar holding only a picture object keeps its whole client area.
TEST_F(GuiStatusBar, DrawnObjectsAreKeptOffTheFields) {
    const QwColor blue = QW_RGB(0, 0, 255);
    struct Case {
        const char16_t *child;
        QwColor in_field;
    } cases[] = {{u"'F.SB.L'⎕WC'Poly' ('Points' (2 2⍴0 0 10 10))", SB_RED}, {u"'F.SB.L'⎕WC'Bitmap'", blue}};
    for (const Case &c : cases) {
        guitest_run({u"'F.SB'⎕WC'StatusBar' ('Posn' 170 0) ('Size' 24 300) ('BCol' 0 160 0)",
                     u"'F.SB.R'⎕WC'StatusField' ('Posn' 2 2) ('Size' 16 60) ('BCol' 255 0 0) ('Border' 0)", c.child});
        qwt_pump();
        repaint();
        QwHwnd b = window(u"F.SB");
        QwHdc dc = qw_get_dc(b);
        grafx_set_scale(guitest_index(u"F.SB"), dc);
        QwRect all;
        qw_get_client_rect(b, &all);
        QwGdiObj brush = qw_create_solid_brush(blue);
        qw_fill_rect(dc, &all, brush);
        qw_delete_object(brush);
        qw_release_dc(b, dc);
        EXPECT_EQ(bar_pixel(30, 10), c.in_field) << (c.in_field == SB_RED ? "a field" : "a picture child");
        EXPECT_EQ(bar_pixel(150, 10), blue) << "the bar outside its fields";
        guitest_run({u"⎕EX'F.SB'"});
    }
}

}  // namespace
