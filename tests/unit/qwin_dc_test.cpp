// qwin's device contexts: the save stack and the state it keeps, window and memory DCs,
// mapping modes and device capabilities. Every case ends with no drawing object and no DC
// alive.
#include <gtest/gtest.h>

#include <vector>

#include "host/draw/bitmap.h"
#include "host/draw/dc.h"
#include "host/window/qwin_test.h"
#include "host/draw/syscolor.h"
#include "qwtest.h"

namespace {

const QwColor QWDC_RED = QW_RGB(255, 0, 0);

int64_t qwdc_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) { return qw_def_window_proc(h, msg, wp, lp); }

class QwDc : public ::testing::Test {
protected:
    void SetUp() override {
        qwtest_begin(u"QwDcTest", qwdc_proc);
    }
    void TearDown() override {
        qwtest_end();
    }
};

// Everything SaveDC keeps, set to values that differ for each k.
struct QwdcState {
    QwGdiObj bitmap, brush, pen, font;
    QwColor text, bk;
    int32_t bk_mode, rop2, stretch, map;
    uint32_t align;
    QwRect clip;
    QwPoint worg, wext, vorg, vext;
    bool operator==(const QwdcState &o) const {
        return bitmap == o.bitmap && brush == o.brush && pen == o.pen && font == o.font && text == o.text && bk == o.bk &&
               bk_mode == o.bk_mode && rop2 == o.rop2 && stretch == o.stretch && map == o.map && align == o.align &&
               clip.left == o.clip.left && clip.top == o.clip.top && clip.right == o.clip.right &&
               clip.bottom == o.clip.bottom && worg.x == o.worg.x && worg.y == o.worg.y && wext.x == o.wext.x &&
               wext.y == o.wext.y && vorg.x == o.vorg.x && vorg.y == o.vorg.y && vext.x == o.vext.x && vext.y == o.vext.y;
    }
};

QwdcState qwdc_read(QwHdc dc) {
    QwdcState s{};
    s.bitmap = qw_get_current_object(dc, OBJ_BITMAP);
    s.brush = qw_get_current_object(dc, OBJ_BRUSH);
    s.pen = qw_get_current_object(dc, OBJ_PEN);
    s.font = qw_get_current_object(dc, OBJ_FONT);
    s.text = qw_get_text_color(dc);
    s.bk = qw_get_bk_color(dc);
    s.bk_mode = qw_get_bk_mode(dc);
    s.rop2 = qw_get_rop2(dc);
    s.stretch = qw_get_stretch_blt_mode(dc);
    s.map = qw_get_map_mode(dc);
    s.align = qw_get_text_align(dc);
    qw_get_window_org_ex(dc, &s.worg);
    qw_get_window_ext_ex(dc, &s.wext);
    qw_get_viewport_org_ex(dc, &s.vorg);
    qw_get_viewport_ext_ex(dc, &s.vext);
    qw_get_clip_box(dc, &s.clip);
    return s;
}

void qwdc_set(QwHdc dc, int32_t k, QwGdiObj bitmap, QwGdiObj brush, QwGdiObj pen, QwGdiObj rgn) {
    ASSERT_NE(qw_select_object(dc, bitmap), 0u);
    qw_select_object(dc, brush);
    qw_select_object(dc, pen);
    qw_dc_select_font(dc, 900 + (QwGdiObj)k);
    qw_set_text_color(dc, QW_RGB(k, 1, 2));
    qw_set_bk_color(dc, QW_RGB(3, k, 4));
    qw_set_bk_mode(dc, k % 2 ? TRANSPARENT : OPAQUE);
    qw_set_rop2(dc, 1 + k);
    qw_set_stretch_blt_mode(dc, 1 + k % 4);
    qw_set_text_align(dc, 8u * (uint32_t)k);
    ASSERT_EQ(qw_select_clip_rgn(dc, rgn), SIMPLEREGION);
    qw_set_map_mode(dc, MM_ANISOTROPIC);
    qw_set_window_ext_ex(dc, 10 + k, 20 + k, nullptr);
    qw_set_viewport_ext_ex(dc, 30 + k, 40 + k, nullptr);
    qw_set_window_org_ex(dc, k, 2 * k, nullptr);
    qw_set_viewport_org_ex(dc, 3 * k, 4 * k, nullptr);
}

TEST_F(QwDc, SaveStackBringsEveryPartOfTheStateBack) {
    QwHdc dc = qw_create_compatible_dc(0);
    ASSERT_NE(dc, 0u);
    QwGdiObj stock = qw_get_current_object(dc, OBJ_BITMAP);
    std::vector<QwGdiObj> bitmaps, brushes, pens, rgns;
    for (int32_t k = 0; k < 4; k++) {
        bitmaps.push_back(qw_create_bitmap(8, 8, 1, 32, nullptr));
        brushes.push_back(qw_create_solid_brush(QW_RGB(k, 0, 0)));
        pens.push_back(qw_create_pen(PS_SOLID, 1, QW_RGB(0, k, 0)));
        rgns.push_back(qw_create_rect_rgn(k, k, 4 + k, 5));
    }
    std::vector<QwdcState> states;
    for (int32_t k = 0; k < 4; k++) {
        qwdc_set(dc, k, bitmaps[(size_t)k], brushes[(size_t)k], pens[(size_t)k], rgns[(size_t)k]);
        states.push_back(qwdc_read(dc));
        if (k < 3) {
            EXPECT_EQ(qw_save_dc(dc), k + 1);
        }
    }
    EXPECT_FALSE(states[0] == states[1]);
    EXPECT_TRUE(qw_restore_dc(dc, -1));
    EXPECT_TRUE(qwdc_read(dc) == states[2]);
    // Bitmap 3 left the DC; bitmap 2 is in it again.
    EXPECT_TRUE(qw_delete_object(bitmaps[3]));
    EXPECT_FALSE(qw_delete_object(bitmaps[2]));
    EXPECT_TRUE(qw_restore_dc(dc, 2));
    EXPECT_TRUE(qwdc_read(dc) == states[1]);
    EXPECT_FALSE(qw_restore_dc(dc, 2));
    EXPECT_FALSE(qw_restore_dc(dc, 0));
    EXPECT_FALSE(qw_restore_dc(dc, -2));
    EXPECT_TRUE(qw_restore_dc(dc, 1));
    EXPECT_TRUE(qwdc_read(dc) == states[0]);
    EXPECT_FALSE(qw_restore_dc(dc, -1));
    EXPECT_EQ(qwt_dc_unbalanced(), 0u);
    // A bitmap deleted while only a saved level named it gives way to the stock one.
    EXPECT_EQ(qw_save_dc(dc), 1);
    qw_select_object(dc, bitmaps[1]);
    EXPECT_TRUE(qw_delete_object(bitmaps[0]));
    EXPECT_TRUE(qw_restore_dc(dc, 1));
    EXPECT_EQ(qw_get_current_object(dc, OBJ_BITMAP), stock);
    EXPECT_TRUE(qw_delete_dc(dc));
    for (size_t k = 1; k < 3; k++) EXPECT_TRUE(qw_delete_object(bitmaps[k]));
    for (size_t k = 0; k < 4; k++) {
        EXPECT_TRUE(qw_delete_object(brushes[k]));
        EXPECT_TRUE(qw_delete_object(pens[k]));
        EXPECT_TRUE(qw_delete_object(rgns[k]));
    }
}

TEST_F(QwDc, UnbalancedSaveStacksAreCounted) {
    QwHwnd h = qw_create_window(0, u"QwDcTest", u"", 0, 0, 0, 20, 20, 0, 0, 0);
    QwHdc dc = qw_get_dc(h);
    qw_save_dc(dc);
    EXPECT_TRUE(qw_release_dc(h, dc));
    QwHdc m = qw_create_compatible_dc(0);
    EXPECT_FALSE(qw_release_dc(h, m));  // a memory DC is deleted, not released
    qw_save_dc(m);
    qw_save_dc(m);
    EXPECT_TRUE(qw_delete_dc(m));
    qw_invalidate_rect(h, nullptr, false);
    QwPaint ps;
    QwHdc p = qw_begin_paint(h, &ps);
    qw_save_dc(p);
    qw_restore_dc(p, -1);
    EXPECT_TRUE(qw_end_paint(h, &ps));
    EXPECT_EQ(qwt_dc_unbalanced(), 2u);
    EXPECT_FALSE(qw_delete_dc(m));
}

TEST_F(QwDc, WindowDcsDrawIntoTheWindowAndMemoryDcsIntoTheirBitmap) {
    // A bordered window: the client area starts at (1, 1) of the surface.
    QwHwnd h = qw_create_window(0, u"QwDcTest", u"", WS_BORDER, 0, 0, 10, 10, 0, 0, 0);
    QwGdiObj red = qw_create_solid_brush(QWDC_RED);
    struct Case {
        const char *name;
        QwHdc dc;
        int32_t at;  // the surface coordinate of logical (0, 0)
    };
    QwPaint ps;
    qw_invalidate_rect(h, nullptr, false);
    std::vector<Case> cases = {{"GetDC", qw_get_dc(h), 1},
                               {"GetWindowDC", qw_get_window_dc(h), 0},
                               {"GetDCEx", qw_get_dc_ex(h, 0, DCX_CACHE | DCX_CLIPSIBLINGS | DCX_CLIPCHILDREN), 1},
                               {"GetDCEx window", qw_get_dc_ex(h, 0, DCX_WINDOW | DCX_CACHE), 0},
                               {"BeginPaint", qw_begin_paint(h, &ps), 1}};
    QwRect r{0, 0, 1, 1};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        size_t before = qw_display_list(h).size();
        ASSERT_TRUE(qw_fill_rect(c.dc, &r, red));
        ASSERT_EQ(qw_display_list(h).size(), before + 1);
        EXPECT_EQ(qw_display_list(h).back().box.left, c.at);
        EXPECT_EQ(&qwt_dc_records(c.dc), &qw_display_list(h));
        EXPECT_EQ(qw_get_pixel(c.dc, 0, 0), QWDC_RED);
        EXPECT_EQ(qw_window_from_dc(c.dc), h);
    }
    for (size_t i = 0; i + 1 < cases.size(); i++) EXPECT_TRUE(qw_release_dc(h, cases[i].dc));
    EXPECT_TRUE(qw_end_paint(h, &ps));
    // A memory DC starts with the 1 by 1 monochrome bitmap.
    QwHdc m = qw_create_compatible_dc(0);
    QwBitmap bm;
    ASSERT_EQ(qw_get_object(qw_get_current_object(m, OBJ_BITMAP), sizeof bm, &bm), (int32_t)sizeof bm);
    EXPECT_EQ(bm.bmWidth, 1);
    EXPECT_EQ(bm.bmHeight, 1);
    EXPECT_EQ(bm.bmBitsPixel, 1);
    EXPECT_EQ(qw_get_pixel(m, 0, 0), QW_RGB(0, 0, 0));
    EXPECT_EQ(qw_window_from_dc(m), 0u);
    QwGdiObj b = qw_create_bitmap(3, 3, 1, 32, nullptr);
    qw_select_object(m, b);
    QwRect r2{1, 1, 2, 2};
    ASSERT_TRUE(qw_fill_rect(m, &r2, red));
    EXPECT_EQ(qwt_dc_pixel(m, 1, 1), QWDC_RED);
    EXPECT_EQ(qwt_dc_pixel(m, 0, 0), QW_RGB(0, 0, 0));
    ASSERT_EQ(qwt_dc_records(m).size(), 1u);
    EXPECT_EQ(qwt_dc_records(m)[0].box.left, 1);
    // A DC of a destroyed window answers failures.
    QwHdc dead = qw_get_dc(h);
    qw_destroy_window(h);
    EXPECT_FALSE(qw_fill_rect(dead, &r, red));
    EXPECT_EQ(qw_get_pixel(dead, 0, 0), CLR_INVALID);
    EXPECT_EQ(qw_save_dc(dead), 0);
    EXPECT_EQ(qw_get_device_caps(dead, HORZRES), 0);
    EXPECT_TRUE(qw_delete_dc(m));
    EXPECT_TRUE(qw_delete_object(b));
    EXPECT_TRUE(qw_delete_object(red));
}

TEST_F(QwDc, MappingModes) {
    QwHdc dc = qw_create_compatible_dc(0);
    struct Case {
        const char *name;
        int32_t mode, dpi;
        QwPoint wext, vext, worg, vorg;  // extents set only when nonzero
        QwPoint lp, dp;
        bool exact;  // device to logical gives lp back
    };
    const Case cases[] = {
        {"text", MM_TEXT, 96, {}, {}, {0, 0}, {0, 0}, {10, -4}, {10, -4}, true},
        {"anisotropic", MM_ANISOTROPIC, 96, {100, 100}, {200, 50}, {0, 0}, {0, 0}, {10, 10}, {20, 5}, true},
        {"anisotropic with origin", MM_ANISOTROPIC, 96, {100, 100}, {200, 50}, {0, 0}, {7, 3}, {10, 10}, {27, 8}, true},
        {"window origin", MM_TEXT, 96, {}, {}, {10, 20}, {0, 0}, {10, 20}, {0, 0}, true},
        {"himetric", MM_HIMETRIC, 96, {}, {}, {0, 0}, {0, 0}, {2540, 2540}, {96, -96}, true},
        {"himetric at 144", MM_HIMETRIC, 144, {}, {}, {0, 0}, {0, 0}, {2540, 2540}, {144, -144}, true},
        {"twips", MM_TWIPS, 96, {}, {}, {0, 0}, {0, 0}, {1440, -2880}, {96, 192}, true},
        {"loenglish", MM_LOENGLISH, 96, {}, {}, {0, 0}, {0, 0}, {100, 50}, {96, -48}, true},
        {"halves round away from zero", MM_ANISOTROPIC, 96, {2, 2}, {1, 1}, {0, 0}, {0, 0}, {-3, 3}, {-2, 2}, false},
        {"isotropic takes the smaller scale", MM_ISOTROPIC, 96, {100, 100}, {200, 50}, {0, 0}, {0, 0}, {10, 10}, {5, 5}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        qwt_set_dpi(c.dpi);
        ASSERT_NE(qw_set_map_mode(dc, MM_TEXT), 0);
        qw_set_window_org_ex(dc, 0, 0, nullptr);
        qw_set_viewport_org_ex(dc, c.vorg.x, c.vorg.y, nullptr);
        qw_set_map_mode(dc, c.mode);
        if (c.wext.x) {
            ASSERT_TRUE(qw_set_window_ext_ex(dc, c.wext.x, c.wext.y, nullptr));
        }
        if (c.vext.x) {
            ASSERT_TRUE(qw_set_viewport_ext_ex(dc, c.vext.x, c.vext.y, nullptr));
        }
        QwPoint old{-1, -1};
        ASSERT_TRUE(qw_offset_window_org_ex(dc, c.worg.x, c.worg.y, &old));
        EXPECT_EQ(old.x, 0);
        EXPECT_EQ(old.y, 0);
        QwPoint p = c.lp;
        ASSERT_TRUE(qw_lp_to_dp(dc, &p, 1));
        EXPECT_EQ(p.x, c.dp.x);
        EXPECT_EQ(p.y, c.dp.y);
        ASSERT_TRUE(qw_dp_to_lp(dc, &p, 1));
        if (c.exact) {
            EXPECT_EQ(p.x, c.lp.x);
            EXPECT_EQ(p.y, c.lp.y);
        }
    }
    qwt_set_dpi(96);
    // Device to logical rounds half away from zero too: at 2 device units a logical one,
    // device 1 is logical 0.5.
    qw_set_map_mode(dc, MM_ANISOTROPIC);
    qw_set_window_org_ex(dc, 0, 0, nullptr);
    qw_set_viewport_org_ex(dc, 0, 0, nullptr);
    qw_set_window_ext_ex(dc, 1, 1, nullptr);
    qw_set_viewport_ext_ex(dc, 2, 2, nullptr);
    QwPoint q[2] = {{1, -1}, {3, -5}};
    qw_dp_to_lp(dc, q, 2);
    EXPECT_EQ(q[0].x, 1);
    EXPECT_EQ(q[0].y, -1);
    EXPECT_EQ(q[1].x, 2);
    EXPECT_EQ(q[1].y, -3);
    // Extents are fixed outside the scaled modes, and a zero one fails.
    qw_set_map_mode(dc, MM_TWIPS);
    QwPoint e;
    EXPECT_TRUE(qw_set_window_ext_ex(dc, 5, 5, nullptr));
    qw_get_window_ext_ex(dc, &e);
    EXPECT_EQ(e.x, 1440);
    EXPECT_FALSE(qw_set_window_ext_ex(dc, 0, 5, nullptr));
    EXPECT_EQ(qw_set_map_mode(dc, 9), 0);
    EXPECT_TRUE(qw_delete_dc(dc));
}

TEST_F(QwDc, OffsetWindowOriginMovesDrawing) {
    QwHdc dc = qw_create_compatible_dc(0);
    QwGdiObj b = qw_create_bitmap(4, 4, 1, 32, nullptr), red = qw_create_solid_brush(QWDC_RED);
    qw_select_object(dc, b);
    QwPoint old;
    ASSERT_TRUE(qw_offset_window_org_ex(dc, 10, 20, &old));
    ASSERT_TRUE(qw_offset_window_org_ex(dc, 0, 0, &old));
    EXPECT_EQ(old.x, 10);
    EXPECT_EQ(old.y, 20);
    QwRect r{10, 20, 11, 21};
    ASSERT_TRUE(qw_fill_rect(dc, &r, red));
    EXPECT_EQ(qwt_dc_pixel(dc, 0, 0), QWDC_RED);
    EXPECT_EQ(qwt_dc_pixel(dc, 1, 0), QW_RGB(0, 0, 0));
    EXPECT_EQ(qwt_dc_records(dc)[0].box.left, 0);
    EXPECT_EQ(qw_get_pixel(dc, 10, 20), QWDC_RED);
    QwRect clip;
    EXPECT_EQ(qw_get_clip_box(dc, &clip), SIMPLEREGION);
    EXPECT_EQ(clip.left, 10);
    EXPECT_EQ(clip.bottom, 24);
    EXPECT_TRUE(qw_delete_dc(dc));
    EXPECT_TRUE(qw_delete_object(b));
    EXPECT_TRUE(qw_delete_object(red));
}

TEST_F(QwDc, DeviceCapabilities) {
    QwHdc screen = qw_get_dc(0), mem = qw_create_compatible_dc(screen);
    ASSERT_NE(screen, 0u);
    ASSERT_NE(mem, 0u);
    const int32_t expected[][2] = {{HORZRES, 1920}, {VERTRES, 1080}, {LOGPIXELSX, 96}, {LOGPIXELSY, 96},
                                   {BITSPIXEL, 32}, {PLANES, 1},     {ASPECTX, 36},    {ASPECTY, 36},
                                   {HORZSIZE, 508}, {VERTSIZE, 286}, {NUMCOLORS, -1},  {SIZEPALETTE, 0},
                                   {TECHNOLOGY, DT_RASDISPLAY},      {12345, 0}};
    for (QwHdc dc : {screen, mem})
        for (const auto &e : expected) EXPECT_EQ(qw_get_device_caps(dc, e[0]), e[1]) << e[0];
    int32_t caps = qw_get_device_caps(mem, RASTERCAPS);
    EXPECT_EQ(caps & RC_PALETTE, 0);
    EXPECT_NE(caps & RC_BITBLT, 0);
    EXPECT_NE(caps & RC_STRETCHBLT, 0);
    qwt_set_dpi(144);
    EXPECT_EQ(qw_get_device_caps(screen, LOGPIXELSX), 144);
    EXPECT_EQ(qw_get_device_caps(mem, LOGPIXELSY), 144);
    // Nothing draws on the screen.
    QwGdiObj red = qw_create_solid_brush(QWDC_RED);
    QwRect r{0, 0, 1, 1};
    EXPECT_FALSE(qw_fill_rect(screen, &r, red));
    EXPECT_EQ(qw_get_pixel(screen, 0, 0), CLR_INVALID);
    EXPECT_TRUE(qw_delete_object(red));
    EXPECT_TRUE(qw_delete_dc(mem));
    EXPECT_TRUE(qw_release_dc(0, screen));
    EXPECT_EQ(qw_get_device_caps(screen, HORZRES), 0);
    EXPECT_EQ(qw_create_compatible_dc(screen), 0u);
}

}  // namespace
