// Owner-drawn Buttons made by ⎕WC on headless qwin: the caption's format by Justify and line
// feeds, the embossed caption of a disabled Button, a Toggle's checked face and offset, the
// default frame, direct and double-buffered drawing, the themed push button, and the form's
// WM_DRAWITEM reaching the painter.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/btnpaint.h"
#include "controls/pictures/metafile.h"
#include "controls/themes.h"
#include "gui/create/create.h"
#include "gui/props/coords.h"
#include "guitest.h"
#include "qwtest.h"
#include "host/draw/blit.h"
#include "host/draw/dc.h"
#include "host/draw/gdiobj.h"
#include "host/draw/shapes.h"
#include "host/draw/syscolor.h"
#include "host/draw/text.h"
#include "host/draw/theme.h"
#include "host/window/qwin_test.h"

namespace {

class GuiBtnPaint : public ::testing::Test {
protected:
    QwHdc dc = 0;
    QwGdiObj bitmap = 0, old = 0;
    size_t mark = 0;
    void SetUp() override {
        guitest_begin();
        guitest_run({u"'F'⎕WC'Form' 'Buttons' (10 10) (200 300) ('Coord' 'Pixel')"});
        qwt_pump();
        dc = qw_create_compatible_dc(0);
        bitmap = qw_create_bitmap(120, 60, 1, 32, nullptr);
        old = qw_select_object(dc, bitmap);
        theme_visual_styles = -1;
    }
    void TearDown() override {
        theme_close_all();
        theme_visual_styles = -1;
        qw_select_object(dc, old);
        qw_delete_object(bitmap);
        qw_delete_dc(dc);
        guitest_end();
        gui_unregister_classes();
    }
    static QwHwnd window(const char16_t *name) { return guitest_hwnd(guitest_index(name)); }
    // btn_paint of the object into the test's DC; the records it left.
    std::vector<QwDraw> paint(const char16_t *name) {
        mark = qwt_dc_records(dc).size();
        EXPECT_EQ(btn_paint(dc, 1, guitest_index(name), false), 1);
        const std::vector<QwDraw> &all = qwt_dc_records(dc);
        return std::vector<QwDraw>(all.begin() + (ptrdiff_t)mark, all.end());
    }
    static std::vector<QwDraw> of_kind(const std::vector<QwDraw> &r, QwDrawKind kind) { return qwtest_of_kind(r, kind); }
};

// Justify Left without a line feed: one line, vertically centred, from the left; with a line
// feed the caption wraps.
TEST_F(GuiBtnPaint, TheCaptionsFormat) {
    guitest_run({u"'F.A'⎕WC'Button' 'Go' (10 10) (30 30) ('Justify' 'Left')",
         u"'F.B'⎕WC'Button' ('Caption' ('a',(⎕UCS 10),'b')) (10 50) (30 30)"});
    struct Case {
        const char16_t *name;
        uint32_t on, off;
    } const cases[] = {{u"F.A", DT_SINGLELINE | DT_VCENTER | DT_LEFT, DT_CENTER},
                       {u"F.B", DT_WORDBREAK | DT_CENTER, DT_SINGLELINE}};
    for (const Case &c : cases) {
        std::vector<QwDraw> t = of_kind(paint(c.name), QW_DRAW_TEXT);
        ASSERT_EQ(t.size(), std::u16string(c.name) == u"F.A" ? 1u : 2u) << "a Button of 30 by 30 is drawn straight into the DC";
        EXPECT_EQ(t[0].flags & c.on, c.on);
        EXPECT_EQ(t[0].flags & c.off, 0u);
    }
}

// Disabled: the caption in the highlight colour one pixel right and down, then in grey text.
TEST_F(GuiBtnPaint, ADisabledButtonsCaptionIsEmbossed) {
    guitest_run({u"'F.A'⎕WC'Button' 'Go' (10 10) (30 30) ('Active' 0)"});
    std::vector<QwDraw> t = of_kind(paint(u"F.A"), QW_DRAW_TEXT);
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0].colors[0], qw_get_sys_color(COLOR_BTNHIGHLIGHT));
    EXPECT_EQ(t[1].colors[0], qw_get_sys_color(COLOR_GRAYTEXT));
    EXPECT_EQ(t[0].box.left, t[1].box.left + 1);
    EXPECT_EQ(t[0].box.top, t[1].box.top + 1);
}

// A Toggle with State 1: the face in the highlight brush, the caption 2 right and 3 down; the
// default Button: a frame-coloured rectangle all round first.
TEST_F(GuiBtnPaint, ToggleAndDefaultFaces) {
    guitest_run({u"'F.T'⎕WC'Button' 'Go' (10 10) (30 30) ('Style' 'Toggle') ('State' 1) ('Justify' 'Left')",
         u"'F.U'⎕WC'Button' 'Go' (10 50) (30 30) ('Style' 'Toggle') ('Justify' 'Left')",
         u"'F.D'⎕WC'Button' 'Go' (10 90) (30 30) ('Default' 1)"});
    std::vector<QwDraw> down = paint(u"F.T"), up = paint(u"F.U");
    std::vector<QwDraw> fills = of_kind(down, QW_DRAW_FILL);
    ASSERT_FALSE(fills.empty());
    EXPECT_EQ(fills.back().colors[0], qw_get_sys_color(COLOR_BTNHIGHLIGHT)) << "the checked face";
    EXPECT_EQ(of_kind(up, QW_DRAW_FILL).back().colors[0], qw_get_sys_color(COLOR_BTNFACE));
    std::vector<QwDraw> td = of_kind(down, QW_DRAW_TEXT), tu = of_kind(up, QW_DRAW_TEXT);
    ASSERT_EQ(td.size(), 1u);
    ASSERT_EQ(tu.size(), 1u);
    EXPECT_EQ(td[0].box.left - tu[0].box.left, 2) << "pushed: 2 right";
    EXPECT_GT(td[0].box.top, tu[0].box.top) << "and down (the face's top 3 lower, the text centred in it)";
    std::vector<QwDraw> d = paint(u"F.D");
    ASSERT_FALSE(d.empty());
    ASSERT_EQ(d[0].kind, QW_DRAW_SHAPE);
    EXPECT_EQ(d[0].colors[0], qw_get_sys_color(COLOR_WINDOWFRAME)) << "the default frame";
    ASSERT_EQ(d[0].points.size(), 5u);
    EXPECT_EQ(d[0].points[0].x, 0);
    EXPECT_EQ(d[0].points[2].x, 29);
    EXPECT_EQ(d[0].points[2].y, 29);
}

// A Button of more than 32 pixels is drawn in a memory bitmap copied with SRCCOPY; nothing is
// left behind by either way of drawing.
TEST_F(GuiBtnPaint, LargeButtonsAreDoubleBuffered) {
    guitest_run({u"'F.L'⎕WC'Button' 'Go' (10 10) (40 80)", u"'F.S'⎕WC'Button' 'Go' (60 10) (32 32)"});
    size_t live = qw_gdi_live_objects(), dcs = qw_dc_count();
    std::vector<QwDraw> large = paint(u"F.L");
    ASSERT_EQ(large.size(), 1u);
    EXPECT_EQ(large[0].kind, QW_DRAW_IMAGE);
    EXPECT_EQ(large[0].rop, SRCCOPY);
    EXPECT_EQ(large[0].box.right, 80);
    EXPECT_FALSE(of_kind(paint(u"F.S"), QW_DRAW_TEXT).empty()) << "32 by 32: straight into the DC";
    EXPECT_EQ(qw_gdi_live_objects(), live);
    EXPECT_EQ(qw_dc_count(), dcs);
}

// With visual styles on (the recording theme): the push part in state hot 2, pressed 3 or
// normal 1, and the caption drawn once, by the theme's routine.
TEST_F(GuiBtnPaint, ThemedPushButtons) {
    qwt_theme_recording(true);
    theme_visual_styles = -1;
    guitest_run({u"'F.A'⎕WC'Button' 'Go' (10 10) (30 30)", u"'F.T'⎕WC'Button' 'Go' (10 50) (30 30) ('Style' 'Toggle') ('State' 1)"});
    for (const char16_t *name : {u"F.A", u"F.T"}) {
        std::vector<QwDraw> r = paint(name);
        std::vector<QwDraw> t = of_kind(r, QW_DRAW_THEME);
        ASSERT_FALSE(t.empty());
        EXPECT_EQ(t[0].edge, (uint32_t)BP_PUSHBUTTON);
        EXPECT_EQ(t[0].flags, std::u16string(name) == u"F.A" ? 1u : 3u) << "normal, or pressed";
        EXPECT_EQ(of_kind(r, QW_DRAW_TEXT).size(), 1u) << "no second caption";
    }
}

// From APL: an owner-drawn Button (a Push Button with an FCol) is painted through its form's
// WM_DRAWITEM: its surface shows the red caption on the face.
TEST_F(GuiBtnPaint, TheFormsDrawItemPaintsTheButton) {
    guitest_run({u"'F.B'⎕WC'Button' 'WWW' (10 10) (40 80) ('FCol' 255 0 0)"});
    qwt_pump();
    QwHwnd b = window(u"F.B");
    qw_invalidate_rect(b, nullptr, true);
    qw_update_window(b);
    QwPoint o = qw_client_origin(b);
    int red = 0, face = 0;
    for (int32_t y = 0; y < 40; y++)
        for (int32_t x = 0; x < 80; x++) {
            QwColor c = qw_surface_pixel(qw_window(b)->surface, o.x + x, o.y + y);
            red += c == QW_RGB(255, 0, 0);
            face += c == qw_get_sys_color(COLOR_BTNFACE);
        }
    EXPECT_GT(red, 0) << "the caption in the FCol";
    EXPECT_GT(face, 1000) << "the face";
    EXPECT_EQ(qw_surface_pixel(qw_window(b)->surface, o.x + 79, o.y + 39), qw_get_sys_color(COLOR_WINDOWFRAME))
        << "the frame's bottom-right";
}

// From APL: a Group paints its classic frame, a Groove from half the caption's height with a gap
// for the caption, and the caption at left − 2 + 10; EdgeStyle None with a Border gives the etched
// frame; with visual styles on the classic frame is not drawn.
TEST_F(GuiBtnPaint, GroupFramesAndCaptions) {
    guitest_run({u"'F.G'⎕WC'Group' 'Grp' (10 10) (80 120)", u"'F.N'⎕WC'Group' 'Grp' (10 150) (80 120) ('EdgeStyle' 'None')"});
    qwt_pump();
    const QwColor dark = qw_get_sys_color(COLOR_BTNSHADOW), lit = qw_get_sys_color(COLOR_BTNHIGHLIGHT);
    for (const char16_t *name : {u"F.G", u"F.N"}) {
        QwHwnd g = window(name);
        ASSERT_NE(g, 0u);
        mark = qwt_dc_records(dc).size();
        group_draw_frame(guitest_index(name), dc, 0);
        std::vector<QwDraw> r(qwt_dc_records(dc).begin() + (ptrdiff_t)mark, qwt_dc_records(dc).end());
        std::vector<QwDraw> t = of_kind(r, QW_DRAW_TEXT);
        ASSERT_EQ(t.size(), 1u) << "the caption";
        EXPECT_EQ(t[0].text, u"Grp");
        EXPECT_EQ(t[0].box.left, 8);
        int shadow = 0, light = 0;
        for (const QwDraw &d : of_kind(r, QW_DRAW_SHAPE)) {
            shadow += d.colors[0] == dark;
            light += d.colors[0] == lit;
        }
        EXPECT_GE(shadow, 1) << "an etched frame";
        EXPECT_GE(light, 1);
        // The top line through the caption's middle (the Groove a further 2 down), open over the
        // caption.
        int32_t top = (t[0].box.bottom - t[0].box.top) / 2 + (std::u16string(name) == u"F.G" ? 2 : 0);
        EXPECT_EQ(qwt_dc_pixel(dc, 3, top), dark) << "the top line";
        EXPECT_NE(qwt_dc_pixel(dc, 15, top), dark) << "the gap";
        EXPECT_EQ(qwt_dc_pixel(dc, 60, top), dark) << "after the gap";
    }
    // The Group's own WM_PAINT takes this path: its surface shows the frame.
    QwHwnd g = window(u"F.G");
    qw_invalidate_rect(g, nullptr, true);
    qw_update_window(g);
    QwPoint o = qw_client_origin(g);
    int dark_in_column = 0;
    for (int32_t y = 0; y < 40; y++) dark_in_column += qw_surface_pixel(qw_window(g)->surface, o.x + 3, o.y + y) == dark;
    EXPECT_GE(dark_in_column, 1) << "the Groove's top line";
    // Visual styles on: no classic frame.
    qwt_theme_recording(true);
    theme_visual_styles = -1;
    mark = qwt_dc_records(dc).size();
    group_draw_frame(guitest_index(u"F.G"), dc, 0);
    EXPECT_EQ(qwt_dc_records(dc).size(), mark);
    EXPECT_FALSE(group_paint(guitest_index(u"F.G")));
}

// A ToolBar paints its Buttons in its erase, in one memory bitmap: the bar's surface shows the
// Button's face, the Button is left validated, and nothing is left behind.
TEST_F(GuiBtnPaint, AToolBarPaintsItsButtonsInOnePass) {
    guitest_run({u"'F.TB'⎕WC'ToolBar' ('Posn' 0 0) ('Size' 40 300)", u"'F.TB.B'⎕WC'Button' 'Go' (4 10) (30 40)"});
    qwt_pump();
    QwHwnd bar = window(u"F.TB"), b = window(u"F.TB.B");
    ASSERT_TRUE(bar && b);
    size_t live = qw_gdi_live_objects();
    QwHdc bar_dc = qw_get_dc(bar);
    mark = qwt_dc_records(bar_dc).size();
    qw_invalidate_rect(b, nullptr, true);
    EXPECT_EQ(toolbar_erase_with_buttons(bar_dc, guitest_index(u"F.TB")), 1);
    const std::vector<QwDraw> &all = qwt_dc_records(bar_dc);
    std::vector<QwDraw> r(all.begin() + (ptrdiff_t)mark, all.end());
    ASSERT_EQ(r.size(), 1u) << "one copy of the memory bitmap";
    EXPECT_EQ(r[0].kind, QW_DRAW_IMAGE);
    QwRect update;
    EXPECT_FALSE(qw_get_update_rect(b, &update)) << "the Button validated";
    EXPECT_EQ(btn_toolbar_marker, 0);
    qw_release_dc(bar, bar_dc);
    QwPoint o = qw_client_origin(bar);
    QwRect at = gui_window_rect_in(bar, b);
    EXPECT_EQ(qw_surface_pixel(qw_window(bar)->surface, o.x + at.right - 2, o.y + at.bottom - 2),
              qw_get_sys_color(COLOR_BTNSHADOW))
        << "the Button's flat frame on the bar";
    EXPECT_EQ(qw_gdi_live_objects(), live);
}

// BtnPix: the drawing state's Bitmap at the top-left (the third for a disabled Button); a state
// with no item fills the face with the BCol and answers 0.
TEST_F(GuiBtnPaint, BtnPixBitmapsByState) {
    guitest_run({u"'R'⎕WC'Bitmap' ('Bits' (20 20⍴0)) ('CMap' (2 3⍴255 0 0 0 0 0))",
                 u"'G'⎕WC'Bitmap' ('Bits' (20 20⍴0)) ('CMap' (2 3⍴0 255 0 0 0 0))",
                 u"'BL'⎕WC'Bitmap' ('Bits' (20 20⍴0)) ('CMap' (2 3⍴0 0 255 0 0 0))",
                 u"'F.B'⎕WC'Button' '' (10 10) (20 20) ('BtnPix' ('R' 'G' 'BL')) ('BCol' 10 20 30)"});
    Word b = guitest_index(u"F.B");
    struct Case {
        int state, answer;
        QwColor colour;
    } const cases[] = {{1, 1, QW_RGB(255, 0, 0)}, {2, 1, QW_RGB(0, 255, 0)}, {3, 1, QW_RGB(0, 0, 255)},
                       {4, 0, QW_RGB(10, 20, 30)}};
    for (const Case &c : cases) {
        EXPECT_EQ(btn_paint(dc, c.state, b, false), c.answer) << c.state;
        EXPECT_EQ(qwt_dc_pixel(dc, 5, 5), c.colour) << c.state;
    }
}

// A centred picture starts where the face's size puts it: a 5 × 5 picture at (3, 3) of a 9 × 9
// face at (0, 0), at (1, 1) of an 8 × 8 one, at (2, 2) of an 8 × 8 face at (1, 1); a 7 × 7 one in a
// 5 × 5 face is cut to the face. Normal mode puts it at the face's top left.
TEST_F(GuiBtnPaint, CentredPicturesStartWhereTheFacePutsThem) {
    guitest_run({u"'R'⎕WC'Bitmap' ('Bits' (5 5⍴0)) ('CMap' (2 3⍴255 0 0 0 0 0))",
                 u"'B'⎕WC'Bitmap' ('Bits' (7 7⍴0)) ('CMap' (2 3⍴0 0 255 0 0 0))"});
    const QwColor red = QW_RGB(255, 0, 0), blue = QW_RGB(0, 0, 255), white = QW_RGB(255, 255, 255);
    struct Case {
        const char16_t *bitmap;
        QwRect face;
        int mode;
        QwRect shown;  // where the picture's colour is seen
        QwColor colour;
    } const cases[] = {
        {u"R", {0, 0, 9, 9}, 3, {3, 3, 8, 8}, red},   {u"R", {0, 0, 8, 8}, 3, {1, 1, 6, 6}, red},
        {u"R", {1, 1, 9, 9}, 3, {2, 2, 7, 7}, red},   {u"R", {2, 3, 20, 20}, 0, {2, 3, 7, 8}, red},
        {u"B", {0, 0, 5, 5}, 3, {0, 0, 5, 5}, blue},
    };
    size_t live = qw_gdi_live_objects();
    for (const Case &c : cases) {
        QwRect all{0, 0, 30, 30};
        qw_fill_rect(dc, &all, qw_get_stock_object(WHITE_BRUSH));
        EXPECT_EQ(btn_draw_picture(dc, guitest_index(c.bitmap), &c.face, c.mode, false), 1);
        const QwRect &s = c.shown;
        EXPECT_EQ(qwt_dc_pixel(dc, s.left, s.top), c.colour) << s.left << "," << s.top;
        EXPECT_EQ(qwt_dc_pixel(dc, s.right - 1, s.bottom - 1), c.colour) << s.left << "," << s.top;
        EXPECT_EQ(qwt_dc_pixel(dc, s.right, s.bottom), white) << s.left << "," << s.top;
        if (s.left > 0) {
            EXPECT_EQ(qwt_dc_pixel(dc, s.left - 1, s.top - 1), white) << s.left << "," << s.top;
        }
    }
    EXPECT_EQ(qw_gdi_live_objects(), live);
    // A missing picture draws nothing; one of another class counts as drawn.
    EXPECT_EQ(btn_draw_picture(dc, 0, &cases[0].face, 3, false), 0);
    EXPECT_EQ(btn_draw_picture(dc, guitest_index(u"F"), &cases[0].face, 3, false), 1);
}

// From APL: the Picture of an owner-drawn Button is drawn by the form's WM_DRAWITEM centred in
// the face (the 21 × 21 face of a 25 × 25 Button at (2, 2): the picture at (11, 11)); given with
// mode 0 it is drawn at the face's top left.
TEST_F(GuiBtnPaint, AButtonsPictureIsDrawnInItsMode) {
    guitest_run({u"'BM'⎕WC'Bitmap' ('Bits' (5 5⍴0)) ('CMap' (2 3⍴255 0 0 0 0 0))",
                 u"'F.B'⎕WC'Button' '' (10 10) (25 25) ('Picture' 'BM')",
                 u"'F.N'⎕WC'Button' '' (10 50) (25 25) ('Picture' 'BM' 0)"});
    qwt_pump();
    for (const char16_t *name : {u"F.B", u"F.N"}) {
        QwHwnd b = window(name);
        qw_invalidate_rect(b, nullptr, true);
        qw_update_window(b);
        QwPoint o = qw_client_origin(b);
        std::vector<QwDraw> images = of_kind(qw_display_list(b), QW_DRAW_IMAGE);
        ASSERT_FALSE(images.empty()) << "a picture record";
        int32_t at = std::u16string(name) == u"F.B" ? 11 : 2;
        EXPECT_EQ(images.back().box.left - o.x, at);
        EXPECT_EQ(images.back().box.top - o.y, at);
        EXPECT_EQ(qw_rect_width(images.back().box), 5);
    }
    guitest_run({u"'F.N'⎕WS'Picture' ('BM' 3)"});
    QwHwnd n = window(u"F.N");
    qw_update_window(n);
    EXPECT_EQ(of_kind(qw_display_list(n), QW_DRAW_IMAGE).back().box.left - qw_client_origin(n).x, 11) << "the new mode";
}

// A Metafile picture has its recording closed and is played over the face at the face's size:
// the recording's top-left quarter fills the face's top-left quarter; nothing is left behind.
TEST_F(GuiBtnPaint, AMetafilePictureIsPlayedAtTheFacesSize) {
    guitest_run({u"'M'⎕WC'Metafile'", u"'E'⎕WC'Metafile'"});
    Word m = guitest_index(u"M");
    QwHdc rec = metafile_begin(m);
    ASSERT_NE(rec, 0u);
    QwBitmap bm{};  // the recording's own size
    ASSERT_EQ(qw_get_object(qw_get_current_object(rec, OBJ_BITMAP), sizeof bm, &bm), (int32_t)sizeof bm);
    ASSERT_GT(bm.bmWidth, 1);
    QwRect quarter{0, 0, bm.bmWidth / 2, bm.bmHeight / 2};
    QwGdiObj red = qw_create_solid_brush(QW_RGB(255, 0, 0));
    qw_fill_rect(rec, &quarter, red);
    qw_delete_object(red);
    size_t live = qw_gdi_live_objects();
    QwRect all{0, 0, 40, 40}, face{4, 6, 24, 26};
    qw_fill_rect(dc, &all, qw_get_stock_object(WHITE_BRUSH));
    EXPECT_EQ(btn_draw_picture(dc, m, &face, 3, false), 1);
    EXPECT_EQ(qwt_dc_pixel(dc, 4, 6), QW_RGB(255, 0, 0));
    EXPECT_EQ(qwt_dc_pixel(dc, 13, 15), QW_RGB(255, 0, 0));
    EXPECT_EQ(qwt_dc_pixel(dc, 15, 17), QW_RGB(255, 255, 255)) << "the quarter, scaled";
    EXPECT_EQ(qwt_dc_pixel(dc, 3, 5), QW_RGB(255, 255, 255));
    EXPECT_EQ(qw_get_map_mode(dc), MM_TEXT) << "the DC's mapping put back";
    EXPECT_EQ(qw_gdi_live_objects(), live);
    EXPECT_EQ(btn_draw_picture(dc, guitest_index(u"E"), &face, 3, false), 0) << "nothing recorded";
}

}  // namespace

