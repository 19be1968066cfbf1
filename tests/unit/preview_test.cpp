// Previews of GUI objects: a Font's 256 codes in 16 rows, an ImageList cut at the bottom and
// never scaled, a Bitmap at its natural size, a Form printed with its children, nothing for no
// object; the preview window linked under key 36 and invalidated with erasing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/pictures/metafile.h"
#include "controls/pictures/preview.h"
#include "gui/grid/model/model.h"
#include "gui/guiobj.h"
#include "gui/windows/winprops.h"
#include "guitest.h"
#include "host/controls/comctl.h"
#include "host/draw/bitmap.h"
#include "host/draw/gdiobj.h"
#include "host/draw/syscolor.h"
#include "host/window/qwin_test.h"
#include "host/window/user.h"

namespace {

struct Preview : ::testing::Test {
    QwHwnd window = 0;
    QwHdc dc = 0;
    void SetUp() override {
        guitest_begin();
        QwClassInfo c{u"PreviewTest", nullptr, 0, COLOR_WINDOW + 1};
        qw_register_class(&c);
        // A preview whose client area is 100 × 80.
        window = qw_create_window(0, u"PreviewTest", u"", WS_POPUP | WS_VISIBLE, 500, 400, 100, 80, 0, 0, 0);
        dc = qw_get_dc(window);
    }
    void TearDown() override {
        qw_release_dc(window, dc);
        qw_destroy_window(window);
        wprop_clear();
        guitest_end();
    }
    // The records preview_paint adds to the preview's display list.
    std::vector<QwDraw> painted(Word index) {
        size_t before = qwt_dc_records(dc).size();
        EXPECT_EQ(preview_paint(index, window, dc), 0);
        const std::vector<QwDraw> &all = qwt_dc_records(dc);
        return std::vector<QwDraw>(all.begin() + (long)before, all.end());
    }
};

TEST_F(Preview, AFontShowsItsCodesInSixteenRows) {
    guitest_run({u"'FNT'⎕WC'Font' 'Courier New' 16"});
    std::vector<QwDraw> text;
    for (const QwDraw &d : painted(guitest_index(u"FNT")))
        if (d.kind == QW_DRAW_TEXT) text.push_back(d);
    ASSERT_EQ(text.size(), 16u);
    // Each row on its own line: 10 and 13 take no room in a line and draw nothing, the rest of
    // the first row stays on it.
    std::u16string first, last;
    for (int c = 0; c < 16; c++) {
        if (c != 10 && c != 13) first += (char16_t)c;
        last += (char16_t)(240 + c);
    }
    EXPECT_EQ(text.front().text, first) << "codes 0-15 the first row";
    EXPECT_EQ(text.back().text, last);
    for (size_t i = 1; i < text.size(); i++) EXPECT_GT(text[i].box.top, text[i - 1].box.top) << "row " << i;
}

TEST_F(Preview, AnImageListIsCutAtTheBottomNotScaled) {
    // The ImageList object's list of images: made here, as its creator makes none yet.
    guitest_run({u"'IL'⎕WC'ImageList'"});
    Word il = guitest_index(u"IL");
    QwImageList list = qw_image_list_create(16, 16, ILC_COLOR32, 40, 0);
    gui_rec_set_u64(gui_object_find(il), GREC_OS_HANDLE, list);
    ASSERT_EQ(gui_object_hwnd(il), list);
    std::vector<uint32_t> red(16 * 16, 0xFFFF0000u);
    for (int i = 0; i < 40; i++) {
        QwGdiObj b = qw_create_bitmap(16, 16, 1, 32, red.data());
        qw_image_list_add(list, b, 0);
        qw_delete_object(b);
    }
    // Five to a row (the room is 100 - 20 wide), rows while they start above 80 - 20.
    std::vector<QwDraw> images;
    for (const QwDraw &d : painted(guitest_index(u"IL")))
        if (d.kind == QW_DRAW_IMAGE) images.push_back(d);
    gui_rec_set_u64(gui_object_find(il), GREC_OS_HANDLE, 0);
    qw_image_list_destroy(list);
    ASSERT_EQ(images.size(), 20u);
    for (const QwDraw &d : images) {
        EXPECT_EQ(d.box.right - d.box.left, 16);
        EXPECT_EQ(d.box.bottom - d.box.top, 16);
    }
    EXPECT_EQ(images[4].box.left, 64);
    EXPECT_EQ(images[5].box.left, 0);
    EXPECT_EQ(images[5].box.top, 16);
    EXPECT_EQ(images.back().box.top, 48);
}

TEST_F(Preview, ABitmapAndAFormAreDrawn) {
    guitest_run({u"'B'⎕WC'Bitmap' ('CBits' (2 3⍴255 65280 16711680 0 16777215 8421504))",
                 u"'F'⎕WC'Form' '' ('Coord' 'Pixel') ('Size' 60 90) ('BCol' 0 255 0)",
                 u"'F.G'⎕WC'SubForm' ('Coord' 'Pixel') ('Posn' 10 20) ('Size' 20 30) ('BCol' 0 0 255)"});
    painted(guitest_index(u"B"));
    EXPECT_EQ(qw_get_pixel(dc, 0, 0), QW_RGB(0, 0, 255));  // CBits 255 is blue
    EXPECT_EQ(qw_get_pixel(dc, 2, 1), QW_RGB(128, 128, 128));
    // The Form printed with its children: the subform's blue where the form has it.
    Word form = guitest_index(u"F");
    std::vector<QwDraw> print = painted(form);
    ASSERT_EQ(print.size(), 1u);
    EXPECT_EQ(print[0].kind, QW_DRAW_IMAGE);
    QwHwnd sub = (QwHwnd)gui_object_hwnd(guitest_index(u"F.G"));
    QwRect lr;
    qw_get_window_rect(sub, &lr);
    QwPoint at{lr.left + 5, lr.top + 5};
    QwRect fr;
    qw_get_window_rect((QwHwnd)gui_object_hwnd(form), &fr);
    EXPECT_EQ(qw_get_pixel(dc, at.x - fr.left, at.y - fr.top), QW_RGB(0, 0, 255));
    EXPECT_EQ(qw_get_pixel(dc, lr.right - fr.left + 3, at.y - fr.top), QW_RGB(0, 255, 0));
    // Nothing for no object, which cannot be previewed; a Form can.
    EXPECT_TRUE(painted(0).empty());
    EXPECT_FALSE(preview_possible(0));
    EXPECT_TRUE(preview_possible(form));

}

TEST_F(Preview, AMetafileIsFinishedAndPlayed) {
    guitest_run({u"'F'⎕WC'Form' ('Coord' 'Pixel') ('Size' 50 50)", u"'F.M'⎕WC'Metafile'"});
    Word m = guitest_index(u"F.M");
    QwHdc rec = metafile_begin(m);
    ASSERT_NE(rec, 0u);
    QwRect r{4, 4, 12, 12};
    QwGdiObj brush = qw_create_solid_brush(QW_RGB(255, 0, 0));
    qw_fill_rect(rec, &r, brush);
    qw_delete_object(brush);
    painted(m);
    EXPECT_EQ(qw_get_pixel(dc, 6, 6), QW_RGB(255, 0, 0)) << "the recording finished and played";
    EXPECT_EQ(qw_get_pixel(dc, 30, 30), QW_RGB(255, 255, 255)) << "the preview's own background";
    EXPECT_NE(metafile_finish(m), 0u);
}

TEST_F(Preview, TheLinkedPreviewIsInvalidatedWithTheObject) {
    guitest_run({u"'F'⎕WC'Form' ('Visible' 0)"});
    Word form = guitest_index(u"F");
    QwHwnd fw = (QwHwnd)gui_object_hwnd(form);
    preview_link(form, window);
    EXPECT_EQ(wprop_get(fw, WPROP_PREVIEW), window);
    qw_validate_rect(window, nullptr);
    QwRect r;
    EXPECT_FALSE(qw_get_update_rect(window, &r));
    preview_invalidate(fw);
    ASSERT_TRUE(qw_get_update_rect(window, &r));
    EXPECT_EQ(r.right - r.left, 100);
    preview_link(form, 0);
    EXPECT_EQ(wprop_get(fw, WPROP_PREVIEW), 0u);
    qw_validate_rect(window, nullptr);
    preview_invalidate(fw);
    EXPECT_FALSE(qw_get_update_rect(window, &r));
}

// A control's preview, and a Label's, follow its painting.
TEST_F(Preview, AControlsPreviewFollowsItsPainting) {
    guitest_run({u"'F'⎕WC'Form' ('Coord' 'Pixel') ('Size' 100 100)", u"'F.B'⎕WC'Button' 'Go' (10 10) (24 60)",
                 u"'F.L'⎕WC'Label' 'Hi' (50 10) (20 60)"});
    for (const char16_t *name : {u"F.B", u"F.L"}) {
        SCOPED_TRACE(std::string(name, name + 3));
        Word o = guitest_index(name);
        QwHwnd ow = (QwHwnd)gui_object_hwnd(o);
        preview_link(o, window);
        qw_validate_rect(window, nullptr);
        qw_invalidate_rect(ow, nullptr, true);
        qw_update_window(ow);
        QwRect r;
        EXPECT_TRUE(qw_get_update_rect(window, &r));
        preview_link(o, 0);
    }
}

// A push Button in its face, a check box as its mark with its caption, a StatusField 10 pixels
// in with its text, a Menu's items one below the other in a raised frame.
TEST_F(Preview, ButtonsFieldsAndMenusAreDrawnAsTheirOwnersDrawThem) {
    guitest_run({u"'F'⎕WC'Form' ('Coord' 'Pixel') ('Size' 200 300)",
                 u"'F.P'⎕WC'Button' 'Push' ('Posn' 10 10) ('Size' 30 60)",
                 u"'F.C'⎕WC'Button' 'Tick' ('Style' 'Check') ('Posn' 50 10) ('Size' 20 80) ('State' 1)",
                 u"'F.SB'⎕WC'StatusBar'", u"'F.SB.S'⎕WC'StatusField' ('Text' 'Ready') ('Size' ⍬ 90)",
                 u"'F.MB'⎕WC'MenuBar'", u"'F.MB.M'⎕WC'Menu' '&File'",
                 u"'F.MB.M.A'⎕WC'MenuItem' '&Open' ('Checked' 1)", u"'F.MB.M.S'⎕WC'Separator'",
                 u"'F.MB.M.B'⎕WC'MenuItem' '&Close'"});
    // The push Button's face and frame.
    EXPECT_FALSE(painted(guitest_index(u"F.P")).empty());
    EXPECT_EQ(qw_get_pixel(dc, 8, 8), qw_get_sys_color(COLOR_BTNFACE));
    EXPECT_EQ(qw_get_pixel(dc, 1, 1), qw_get_sys_color(COLOR_BTNHIGHLIGHT)) << "its raised frame";
    auto texts = [](const std::vector<QwDraw> &all) {
        std::vector<QwDraw> t;
        for (const QwDraw &d : all)
            if (d.kind == QW_DRAW_TEXT) t.push_back(d);
        return t;
    };
    std::vector<QwDraw> tick = texts(painted(guitest_index(u"F.C")));
    ASSERT_FALSE(tick.empty());
    EXPECT_EQ(tick[0].text, u"Tick");
    std::vector<QwDraw> field = texts(painted(guitest_index(u"F.SB.S")));
    ASSERT_EQ(field.size(), 1u);
    EXPECT_EQ(field[0].text, u"Ready");
    EXPECT_GE(field[0].box.left, 10) << "the field's corner 10 pixels in";
    EXPECT_LE(field[0].box.left, 16);

    std::vector<QwDraw> menu = painted(guitest_index(u"F.MB.M"));
    std::vector<QwDraw> items = texts(menu);
    int32_t open_top = -1, close_top = -1;
    for (const QwDraw &d : items) {
        if (d.text.find(u"Open") != std::u16string::npos) open_top = d.box.top;
        if (d.text.find(u"Close") != std::u16string::npos) close_top = d.box.top;
    }
    ASSERT_GE(open_top, 0) << items.size() << " texts";
    EXPECT_GT(close_top, open_top);
    // The frame: shadowed on the right (width less 20) and at the bottom, lit on the left.
    QwColor shadow = qw_get_sys_color(COLOR_BTNSHADOW);
    EXPECT_EQ(qw_get_pixel(dc, 79, open_top + 2), shadow);
    EXPECT_EQ(qw_get_pixel(dc, 0, open_top + 2), qw_get_sys_color(COLOR_BTNHIGHLIGHT));
}

// A Grid's input that lives elsewhere on the form tells the Grid (WM_USER); one of its own
// children does not. Painting the Grid invalidates its linked preview.
TEST_F(Preview, GridInputsNotifyTheirGridAndTheGridItsPreview) {
    guitest_run({u"'F'⎕WC'Form' ('Coord' 'Pixel') ('Size' 200 300)", u"'F.E'⎕WC'Edit' ('Posn' 150 10)",
                 u"'F.G'⎕WC'Grid' ('Values' (2 2⍴⍳4)) ('Posn' 0 0) ('Size' 120 200)",
                 u"'F.G.I'⎕WC'Edit'", u"F.G.Input←'F.E'"});
    Word grid = guitest_index(u"F.G");
    QwHwnd gw = (QwHwnd)gui_object_hwnd(grid);
    QwMsg m;
    while (qw_peek(&m, gw, WM_USER, WM_USER, PM_REMOVE)) {}
    grid_input_notify(guitest_index(u"F.E"));
    ASSERT_TRUE(qw_peek(&m, gw, WM_USER, WM_USER, PM_REMOVE));
    EXPECT_EQ(m.wparam, 0u);
    EXPECT_EQ(m.lparam, 0);
    grid_input_notify(guitest_index(u"F.G.I"));
    EXPECT_FALSE(qw_peek(&m, gw, WM_USER, WM_USER, PM_REMOVE)) << "the Grid's own child";
    // Taking the focus tells the Grid the same way.
    qw_set_focus((QwHwnd)gui_object_hwnd(guitest_index(u"F.E")));
    EXPECT_TRUE(qw_peek(&m, gw, WM_USER, WM_USER, PM_REMOVE)) << "the focus came to the outside input";
    // The Grid's own child paints no frame while the focus stays in its top-level window, nor
    // without the Grid's style bit; with both its frame is filled with its background.
    Word inner = guitest_index(u"F.G.I");
    QwHwnd iw = (QwHwnd)gui_object_hwnd(inner);
    qw_set_window_long(iw, GWL_STYLE, qw_get_window_long(iw, GWL_STYLE) | WS_BORDER);
    qw_set_window_pos(iw, 0, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
    EXPECT_EQ(grid_input_paint_frame(inner), 0);
    EXPECT_EQ(grid_input_paint_frame(guitest_index(u"F.E")), 0) << "not the Grid's child";
    qw_set_focus(window);  // another top-level window
    EXPECT_EQ(grid_input_paint_frame(inner), 0) << "the Grid's style bit is off";
    qw_set_window_long(gw, GWL_STYLE, qw_get_window_long(gw, GWL_STYLE) | 0x2);
    guitest_run({u"F.G.I.BCol←255 0 0"});
    EXPECT_EQ(grid_input_paint_frame(inner), 1);
    QwHdc wdc = qw_get_window_dc(iw);
    EXPECT_EQ(qw_get_pixel(wdc, 0, 0), QW_RGB(255, 0, 0)) << "the frame in the input's BCol";
    qw_release_dc(iw, wdc);

    preview_link(grid, window);
    qw_validate_rect(window, nullptr);
    qw_invalidate_rect(gw, nullptr, true);
    qw_update_window(gw);
    QwRect r;
    EXPECT_TRUE(qw_get_update_rect(window, &r)) << "the preview follows the Grid's painting";
    preview_link(grid, 0);
}

}  // namespace
