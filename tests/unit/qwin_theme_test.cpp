// qwin's theme interface (none for users, the recording theme for tests), the bitmaps
// LoadBitmapW finds, system colours changed by a test, and process objects in the leak count.
// Every case ends with qwin reset and nothing alive.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/controls/ctlface.h"
#include "host/draw/bitmap.h"
#include "host/draw/shapes.h"
#include "host/draw/syscolor.h"
#include "host/draw/sysbitmaps.h"
#include "host/draw/text.h"
#include "host/draw/theme.h"
#include "qwtest.h"

namespace {

class QwThemeCalls : public ::testing::Test {
protected:
    QwtestCanvas canvas{};
    QwHdc dc = 0;
    void SetUp() override {
        canvas = qwtest_canvas(60, 40);
        dc = canvas.dc;
    }
    void TearDown() override { qwtest_canvas_end(canvas); }
    std::vector<QwDraw> themed() {
        std::vector<QwDraw> out;
        for (const QwDraw &d : qwt_dc_records(dc))
            if (d.kind == QW_DRAW_THEME) out.push_back(d);
        return out;
    }
};

// Without the test switch there is no theme: no handle, no context, qw_is_themed false, and
// calls on a handle that is not one fail without drawing.
TEST_F(QwThemeCalls, UsersHaveNoTheme) {
    EXPECT_EQ(qw_open_theme_data(0, u"BUTTON"), 0u);
    EXPECT_FALSE(qw_is_themed());
    QwActCtx ctx{ACTCTX_FLAG_HMODULE_VALID | ACTCTX_FLAG_RESOURCE_NAME_VALID, 1, u"MANIFEST"};
    EXPECT_EQ(qw_create_act_ctx(&ctx), QW_INVALID_ACT_CTX);
    EXPECT_EQ(qw_act_ctx_error(), ERROR_RESOURCE_TYPE_NOT_FOUND);
    QwRect r{0, 0, 10, 10};
    size_t before = qwt_dc_records(dc).size();
    EXPECT_EQ(qw_draw_theme_background(12345, dc, 1, 1, &r, nullptr), QW_E_HANDLE);
    EXPECT_NE(qw_draw_theme_parent_background(0, dc, &r), QW_S_OK);
    EXPECT_EQ(qwt_dc_records(dc).size(), before);
    EXPECT_EQ(qw_close_theme_data(12345), QW_E_HANDLE);
}

// The recording theme: one record per call that takes a DC, plain faces for backgrounds, text
// through DrawTextW, our fixed metrics; the reset closes every handle.
TEST_F(QwThemeCalls, TheRecordingThemeRecordsEachCall) {
    qwt_theme_recording(true);
    EXPECT_TRUE(qw_is_themed());
    QwActCtx ctx{ACTCTX_FLAG_HMODULE_VALID | ACTCTX_FLAG_RESOURCE_NAME_VALID, 1, u"MANIFEST"};
    uint64_t context = qw_create_act_ctx(&ctx), cookie = 0;
    ASSERT_NE(context, QW_INVALID_ACT_CTX);
    EXPECT_TRUE(qw_activate_act_ctx(context, &cookie));
    QwTheme button = qw_open_theme_data(0, u"BUTTON;COMBOBOX");
    ASSERT_NE(button, 0u);
    EXPECT_EQ(qw_theme_open_count(), 1u);

    QwRect r{10, 5, 40, 25};
    EXPECT_EQ(qw_draw_theme_background(button, dc, 3, 5, &r, nullptr), QW_S_OK);
    std::vector<QwDraw> rec = themed();
    ASSERT_EQ(rec.size(), 1u);
    EXPECT_EQ(rec[0].text, u"BUTTON");  // the list's first class
    EXPECT_EQ(rec[0].edge, 3u);
    EXPECT_EQ(rec[0].flags, 5u);
    EXPECT_EQ(rec[0].rop, (uint32_t)QW_THEME_BACKGROUND);
    EXPECT_EQ(rec[0].box.left, 10);
    EXPECT_EQ(rec[0].box.bottom, 25);
    EXPECT_EQ(qwt_dc_pixel(dc, 20, 15), qw_get_sys_color(COLOR_BTNFACE)) << "a plain face";
    EXPECT_EQ(qwt_dc_pixel(dc, 10, 15), qw_get_sys_color(COLOR_BTNSHADOW)) << "framed";
    EXPECT_EQ(qwt_dc_pixel(dc, 9, 15), QW_RGB(255, 255, 255));

    QwRect content{};
    EXPECT_EQ(qw_get_theme_background_content_rect(button, dc, 1, 1, &r, &content), QW_S_OK);
    EXPECT_EQ(content.left, 13);
    EXPECT_EQ(content.bottom, 22);
    QwRect extent{};
    EXPECT_EQ(qw_get_theme_text_extent(button, dc, 0, 0, u"abc", -1, DT_SINGLELINE, &r, &extent), QW_S_OK);
    EXPECT_EQ(extent.left, 10);
    EXPECT_EQ(extent.right - extent.left, 21) << "three test-font characters";
    size_t texts = 0;
    EXPECT_EQ(qw_draw_theme_text(button, dc, 2, 6, u"Hi", -1, DT_SINGLELINE, 0, &r), QW_S_OK);
    for (const QwDraw &d : qwt_dc_records(dc)) texts += d.kind == QW_DRAW_TEXT && d.text == u"Hi";
    EXPECT_EQ(texts, 1u);
    rec = themed();
    ASSERT_EQ(rec.size(), 4u);
    EXPECT_EQ(rec[1].rop, (uint32_t)QW_THEME_CONTENT_RECT);
    EXPECT_EQ(rec[2].rop, (uint32_t)QW_THEME_TEXT_EXTENT);
    EXPECT_EQ(rec[3].rop, (uint32_t)QW_THEME_TEXT);

    QwColor c = 0;
    EXPECT_EQ(qw_get_theme_color(button, 1, 1, TMT_EDGEFILLCOLOR, &c), QW_S_OK);
    EXPECT_EQ(c, THEME_EDGE_FILL_COLOR);
    EXPECT_EQ(qw_get_theme_color(button, 1, 1, 3801, &c), QW_E_FAIL) << "no other colour";
    QwLogFont lf{};
    EXPECT_EQ(qw_get_theme_font(button, dc, 1, 1, TMT_FONT, &lf), QW_S_OK);
    EXPECT_NE(lf.lfFaceName[0], 0);

    // A failed open on request, then the next one succeeds.
    qwt_theme_fail_opens(1);
    uint32_t opens = qwt_theme_opens();
    EXPECT_EQ(qw_open_theme_data(0, u"HEADER"), 0u);
    QwTheme header = qw_open_theme_data(0, u"HEADER");
    EXPECT_NE(header, 0u);
    EXPECT_EQ(qwt_theme_opens(), opens + 2);
    EXPECT_EQ(qw_close_theme_data(header), QW_S_OK);
    EXPECT_EQ(qw_draw_theme_background(header, dc, 1, 1, &r, nullptr), QW_E_HANDLE) << "closed";
    qwt_reset();
    EXPECT_EQ(qw_theme_open_count(), 0u);
    EXPECT_FALSE(qw_is_themed());
    EXPECT_EQ(qw_open_theme_data(0, u"BUTTON"), 0u) << "the reset turned the theme off";
    canvas = qwtest_canvas(60, 40);  // the reset took the canvas too
    dc = canvas.dc;
}

// The pictures: their sizes, the ids each module has, drawn in the colours of the moment.
TEST(QwSysBitmaps, PicturesByModuleAndIdInTheColoursOfTheMoment) {
    qwt_reset();
    struct Case {
        uint64_t module;
        uint32_t id;
        int32_t width, height;  // 0: none
    } cases[] = {
        {QW_MODULE_SYSTEM, OBM_CHECKBOXES, 52, 39}, {QW_MODULE_SYSTEM, OBM_COMBO, 16, 16},
        {QW_MODULE_SYSTEM, OBM_MNARROW, 16, 16},    {QW_MODULE_PROGRAM, 1, 13, 13},
        {QW_MODULE_PROGRAM, 8, 7, 7},               {QW_MODULE_PROGRAM, 1000, 16, 16},
        {QW_MODULE_PROGRAM, 1016, 16, 16},          {QW_MODULE_PROGRAM, 9, 0, 0},
        {QW_MODULE_PROGRAM, 1017, 0, 0},            {QW_MODULE_SYSTEM, 1, 0, 0},
        {QW_MODULE_PROGRAM, OBM_CHECKBOXES, 0, 0},  {7, 1, 0, 0},
    };
    for (const Case &c : cases) {
        QwGdiObj b = qw_load_bitmap(c.module, c.id);
        SCOPED_TRACE(c.id);
        if (!c.width) {
            EXPECT_EQ(b, 0u);
            continue;
        }
        QwBitmap bm{};
        ASSERT_TRUE(qw_get_object(b, sizeof bm, &bm));
        EXPECT_EQ(bm.bmWidth, c.width);
        EXPECT_EQ(bm.bmHeight, c.height);
        EXPECT_TRUE(qw_delete_object(b));
    }
    // A strip cell: its arrow on the face colour, the greyed one in the grey text colour; loaded
    // after a colour change it shows the new face.
    QwHdc dc = qw_create_compatible_dc(0);
    auto pixel = [&](uint32_t id, int32_t x, int32_t y) {
        QwGdiObj b = qw_load_bitmap(QW_MODULE_PROGRAM, id);
        QwGdiObj old = qw_select_object(dc, b);
        QwColor c = qw_get_pixel(dc, x, y);
        qw_select_object(dc, old);
        qw_delete_object(b);
        return c;
    };
    EXPECT_EQ(pixel(1001, 0, 0), qw_get_sys_color(COLOR_BTNFACE));
    EXPECT_EQ(pixel(1001, 8, 5), qw_get_sys_color(COLOR_BTNTEXT)) << "the bar of a jump up";
    EXPECT_EQ(pixel(1002, 8, 5), qw_get_sys_color(COLOR_BTNFACE)) << "a step has none";
    EXPECT_EQ(pixel(1000, 8, 5), qw_get_sys_color(COLOR_GRAYTEXT)) << "the greyed jump";
    EXPECT_EQ(pixel(1013, 10, 8), qw_get_sys_color(COLOR_BTNTEXT)) << "a jump right ends in its bar";
    ASSERT_TRUE(qwt_set_sys_color(COLOR_BTNFACE, QW_RGB(10, 20, 30)));
    EXPECT_EQ(pixel(1001, 0, 0), QW_RGB(10, 20, 30));
    qw_delete_dc(dc);
    qwt_reset();
    EXPECT_EQ(qwt_live(), 0u);
}

// The check-box glyphs: check boxes on the first row, radios on the second, their surroundings
// white; a flood fill from each edge of the radio row takes all that white and no lit edge of
// the check boxes above it.
TEST(QwSysBitmaps, CheckBoxGlyphsAndTheWhiteAroundThem) {
    qwt_reset();
    QwGdiObj b = qw_load_bitmap(QW_MODULE_SYSTEM, OBM_CHECKBOXES);
    QwHdc dc = qw_create_compatible_dc(0);
    QwGdiObj old = qw_select_object(dc, b);
    const QwColor white = QW_RGB(255, 255, 255), face = qw_get_sys_color(COLOR_BTNFACE);
    EXPECT_EQ(qw_get_pixel(dc, 6, 6), qw_get_sys_color(COLOR_WINDOW)) << "an unchecked box";
    EXPECT_EQ(qw_get_pixel(dc, 13 + 6, 6), qw_get_sys_color(COLOR_WINDOWTEXT)) << "a checked box";
    EXPECT_EQ(qw_get_pixel(dc, 26 + 6, 6), face) << "a pushed box";
    EXPECT_EQ(qw_get_pixel(dc, 13 + 6, 13 + 6), qw_get_sys_color(COLOR_WINDOWTEXT)) << "a checked radio";
    EXPECT_EQ(qw_get_pixel(dc, 12, 12), white) << "a box's lit corner";
    EXPECT_EQ(qw_get_pixel(dc, 1, 14), white) << "around a radio";
    QwGdiObj brush = qw_create_solid_brush(QW_RGB(1, 2, 3)), old_brush = qw_select_object(dc, brush);
    EXPECT_TRUE(qw_ext_flood_fill(dc, 0, 16, white, FLOODFILLSURFACE));
    EXPECT_TRUE(qw_ext_flood_fill(dc, 51, 16, white, FLOODFILLSURFACE));
    // Every corner round every radio is taken.
    for (int32_t cell = 0; cell < 4; cell++)
        for (QwPoint p : {QwPoint{1, 14}, QwPoint{11, 14}, QwPoint{1, 24}, QwPoint{11, 24}, QwPoint{12, 19}})
            EXPECT_EQ(qw_get_pixel(dc, cell * 13 + p.x, p.y), QW_RGB(1, 2, 3)) << cell << " " << p.x << " " << p.y;
    for (int32_t y = 0; y < 13; y++) EXPECT_EQ(qw_get_pixel(dc, 25, y), white) << "a box's lit right edge";
    EXPECT_EQ(qw_get_pixel(dc, 12, 12), white) << "the lit corner is left alone";
    EXPECT_EQ(qw_get_pixel(dc, 1, 14), QW_RGB(1, 2, 3));
    EXPECT_EQ(qw_get_pixel(dc, 51, 25), QW_RGB(1, 2, 3));
    EXPECT_EQ(qw_get_pixel(dc, 6, 19), qw_get_sys_color(COLOR_WINDOW)) << "inside a radio";
    qw_select_object(dc, old_brush);
    qw_select_object(dc, old);
    qw_delete_object(brush);
    qw_delete_object(b);
    qw_delete_dc(dc);
    qwt_reset();
    EXPECT_EQ(qwt_live(), 0u);
}

// A test changes a system colour: the colour, its stock brush and what is drawn follow; an index
// out of range is refused; qwin's reset puts the classic scheme back.
TEST(QwSysColor, ATestChangesAColourUntilTheReset) {
    qwt_reset();
    const QwColor classic = qw_get_sys_color(COLOR_BTNFACE), mine = QW_RGB(1, 2, 3);
    QwGdiObj brush = qw_get_sys_color_brush(COLOR_BTNFACE);
    EXPECT_TRUE(qwt_set_sys_color(COLOR_BTNFACE, mine));
    EXPECT_EQ(qw_get_sys_color(COLOR_BTNFACE), mine);
    EXPECT_EQ(qw_object_color(brush), mine);
    QwtestCanvas c = qwtest_canvas(4, 4);
    EXPECT_EQ(qw_get_sys_color(COLOR_BTNFACE), classic) << "qwtest_canvas resets qwin";
    qwt_set_sys_color(COLOR_BTNFACE, mine);
    QwRect r{0, 0, 2, 2};
    qw_fill_rect(c.dc, &r, qw_get_sys_color_brush(COLOR_BTNFACE));
    EXPECT_EQ(qwt_dc_pixel(c.dc, 1, 1), mine);
    EXPECT_FALSE(qwt_set_sys_color(-1, mine));
    EXPECT_FALSE(qwt_set_sys_color(QW_SYS_COLORS, mine));
    EXPECT_EQ(qw_get_sys_color(COLOR_BTNSHADOW), QW_RGB(160, 160, 160)) << "the others unchanged";
    qwtest_canvas_end(c);
    EXPECT_EQ(qw_get_sys_color(COLOR_BTNFACE), classic);
    EXPECT_EQ(qw_object_color(qw_get_sys_color_brush(COLOR_BTNFACE)), classic);
}

// Process objects: freed as any other, counted apart from the leak count.
TEST(QwProcessObjects, CountedApartFromTheLeakCount) {
    qwt_reset();
    QwGdiObj pen = qw_create_pen(PS_SOLID, 1, 0);
    EXPECT_EQ(qwt_live(), 1u);
    EXPECT_TRUE(qw_mark_process_object(pen));
    EXPECT_EQ(qwt_live(), 0u);
    EXPECT_EQ(qw_gdi_process_objects(), 1u);
    EXPECT_FALSE(qw_mark_process_object(qw_get_stock_object(BLACK_PEN)));
    EXPECT_TRUE(qw_delete_object(pen));
    EXPECT_EQ(qw_gdi_process_objects(), 0u);
    EXPECT_FALSE(qw_mark_process_object(pen)) << "stale";
    qw_mark_process_object(qw_create_solid_brush(0));
    qwt_reset();
    EXPECT_EQ(qw_gdi_process_objects(), 0u) << "the reset frees them";
}

}  // namespace
