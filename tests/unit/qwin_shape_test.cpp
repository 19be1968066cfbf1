// qwin's shape primitives on a memory DC: the pixels they paint and the records they leave.
// Every case ends with no drawing object and no DC alive.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/bitmap.h"
#include "host/blit.h"
#include "host/gdiobj.h"
#include "host/qwin_test.h"
#include "host/region.h"
#include "host/shapes.h"
#include "qwtest.h"

namespace {

const QwColor QWSHP_RED = QW_RGB(255, 0, 0), QWSHP_WHITE = QW_RGB(255, 255, 255), QWSHP_BLACK = 0;

class QwShape : public ::testing::Test {
protected:
    QwtestCanvas canvas{};
    QwHdc dc = 0;
    void SetUp() override {
        canvas = qwtest_canvas(40, 40);
        dc = canvas.dc;
    }
    void TearDown() override { qwtest_canvas_end(canvas); }
    void clear() {
        QwRect all{0, 0, 40, 40};
        QwGdiObj white = qw_get_stock_object(WHITE_BRUSH);
        qw_fill_rect(dc, &all, white);
    }
    // Rows 0 … h − 1 of columns 0 … w − 1: '#' the colour c, '.' white, '?' anything else.
    std::string picture(int32_t w, int32_t h, QwColor c) {
        std::string s;
        for (int32_t y = 0; y < h; ++y) {
            for (int32_t x = 0; x < w; ++x) {
                QwColor p = qwt_dc_pixel(dc, x, y);
                s += p == c ? '#' : p == QWSHP_WHITE ? '.' : '?';
            }
            s += '\n';
        }
        return s;
    }
};

TEST_F(QwShape, LinesLeaveOutTheirEndPointAndStylesFollowTheirPatterns) {
    EXPECT_TRUE(qw_move_to_ex(dc, 0, 0, nullptr));
    EXPECT_TRUE(qw_line_to(dc, 5, 0));
    EXPECT_EQ(picture(7, 1, QWSHP_BLACK), "#####..\n");
    QwPoint pos;
    EXPECT_TRUE(qw_get_current_position_ex(dc, &pos));
    EXPECT_EQ(pos.x, 5);
    const QwDraw &rec = qwt_dc_records(dc).back();
    EXPECT_EQ(rec.kind, QW_DRAW_SHAPE);
    EXPECT_EQ(rec.shape, QW_SHAPE_LINE);
    ASSERT_EQ(rec.points.size(), 2u);
    EXPECT_EQ(rec.points[1].x, 5);
    EXPECT_EQ(rec.rop2, R2_COPYPEN);
    EXPECT_EQ(rec.bk_mode, OPAQUE);
    clear();
    QwPoint three[3] = {{0, 1}, {3, 1}, {3, 4}};
    EXPECT_TRUE(qw_polyline(dc, three, 3));
    EXPECT_EQ(picture(5, 5, QWSHP_BLACK), ".....\n####.\n...#.\n...#.\n.....\n");
    EXPECT_FALSE(qw_polyline(dc, three, 1));
    // Dashes over 30 pixels, red on a blue background: OPAQUE fills the gaps, TRANSPARENT not.
    struct Case {
        int32_t style;
        const char *pattern;  // '#' pen, 'o' the gap
    } cases[] = {{PS_SOLID, "##############################"},
                 {PS_DASH, "##################oooooo######"},
                 {PS_DOT, "###ooo###ooo###ooo###ooo###ooo"},
                 {PS_DASHDOT, "#########oooooo###oooooo######"},
                 {PS_DASHDOTDOT, "#########ooo###ooo###ooo######"}};
    qw_set_bk_color(dc, QW_RGB(0, 0, 255));
    for (const Case &c : cases)
        for (int32_t mode : {OPAQUE, TRANSPARENT}) {
            clear();
            QwGdiObj pen = qw_create_pen(c.style, 0, QWSHP_RED);
            qw_select_object(dc, pen);
            qw_set_bk_mode(dc, mode);
            qw_move_to_ex(dc, 0, 10, nullptr);
            qw_line_to(dc, 30, 10);
            std::string got;
            for (int32_t x = 0; x < 30; ++x) {
                QwColor p = qwt_dc_pixel(dc, x, 10);
                got += p == QWSHP_RED ? '#' : p == QW_RGB(0, 0, 255) ? 'o' : p == QWSHP_WHITE ? '.' : '?';
            }
            std::string want = c.pattern;
            if (mode == TRANSPARENT)
                for (char &ch : want) ch = ch == 'o' ? '.' : ch;
            EXPECT_EQ(got, want) << c.style << " " << mode;
            EXPECT_EQ(qw_select_object(dc, qw_get_stock_object(BLACK_PEN)), pen);
            EXPECT_TRUE(qw_delete_object(pen));
        }
    EXPECT_EQ(qw_create_pen(9, 1, 0), 0u);
}

TEST_F(QwShape, ClosedShapesStayInsideTheirBox) {
    QwGdiObj red = qw_create_solid_brush(QWSHP_RED);
    qw_select_object(dc, red);
    EXPECT_TRUE(qw_rectangle(dc, 0, 0, 4, 3));
    EXPECT_EQ(picture(5, 4, QWSHP_BLACK), "####.\n#??#.\n####.\n.....\n");
    EXPECT_EQ(qwt_dc_pixel(dc, 1, 1), QWSHP_RED);
    clear();
    qw_select_object(dc, qw_get_stock_object(NULL_BRUSH));
    qw_rectangle(dc, 0, 0, 4, 3);
    EXPECT_EQ(picture(5, 4, QWSHP_BLACK), "####.\n#..#.\n####.\n.....\n");
    // A pen 4 wide stays inside the box.
    clear();
    QwGdiObj wide = qw_create_pen(PS_INSIDEFRAME, 4, QWSHP_BLACK);
    qw_select_object(dc, wide);
    qw_rectangle(dc, 2, 2, 14, 14);
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 16; ++x) {
            bool box = x >= 2 && y >= 2 && x < 14 && y < 14, hole = x >= 6 && y >= 6 && x < 10 && y < 10;
            ASSERT_EQ(qwt_dc_pixel(dc, x, y), box && !hole ? QWSHP_BLACK : QWSHP_WHITE) << x << "," << y;
        }
    qw_select_object(dc, qw_get_stock_object(BLACK_PEN));
    for (int32_t k = 0; k < 2; ++k) {
        clear();
        qw_select_object(dc, red);
        if (k == 0) {
            qw_ellipse(dc, 3, 4, 24, 15);
        } else {
            qw_round_rect(dc, 3, 4, 24, 15, 8, 6);
        }
        for (int32_t y = 0; y < 40; ++y)
            for (int32_t x = 0; x < 40; ++x)
                if (x < 3 || y < 4 || x >= 24 || y >= 15) {
                    ASSERT_EQ(qwt_dc_pixel(dc, x, y), QWSHP_WHITE) << k << ":" << x << "," << y;
                }
        EXPECT_EQ(qwt_dc_pixel(dc, 13, 9), QWSHP_RED) << k;
        EXPECT_EQ(qwt_dc_pixel(dc, 3, 4), QWSHP_WHITE) << k;
    }
    qw_select_object(dc, qw_get_stock_object(WHITE_BRUSH));
    EXPECT_TRUE(qw_delete_object(red));
    EXPECT_TRUE(qw_delete_object(wide));
    // Stock objects outlive DeleteObject.
    for (int32_t i : {WHITE_BRUSH, BLACK_BRUSH, NULL_BRUSH, WHITE_PEN, BLACK_PEN, NULL_PEN}) {
        EXPECT_FALSE(qw_delete_object(qw_get_stock_object(i))) << i;
        EXPECT_NE(qw_get_stock_object(i), 0u);
    }
    EXPECT_EQ(qw_get_stock_object(3), 0u);
}

TEST_F(QwShape, PolygonsFillInTheirModeAsTheirRegionsHold) {
    QwPoint star[5] = {{20, 0}, {32, 38}, {0, 14}, {40, 14}, {8, 38}};
    qw_select_object(dc, qw_get_stock_object(BLACK_BRUSH));
    qw_select_object(dc, qw_get_stock_object(NULL_PEN));
    for (int32_t mode : {ALTERNATE, WINDING}) {
        clear();
        qw_set_poly_fill_mode(dc, mode);
        EXPECT_TRUE(qw_polygon(dc, star, 5));
        QwGdiObj rgn = qw_create_polygon_rgn(star, 5, mode);
        for (int32_t y = 0; y < 40; ++y)
            for (int32_t x = 0; x < 40; ++x)
                ASSERT_EQ(qwt_dc_pixel(dc, x, y) == QWSHP_BLACK, qw_pt_in_region(rgn, x, y)) << mode << ":" << x << "," << y;
        EXPECT_TRUE(qw_delete_object(rgn));
    }
    EXPECT_EQ(qw_set_poly_fill_mode(dc, 7), 0);
    EXPECT_FALSE(qw_polygon(dc, star, 1));
}

TEST_F(QwShape, Rop2ModesAndInversionsThatUndoThemselves) {
    // Each mode over a row of white and a row of black, with a red pen.
    QwGdiObj red = qw_create_pen(PS_SOLID, 1, QWSHP_RED);
    qw_select_object(dc, red);
    for (int32_t mode = R2_BLACK; mode <= R2_WHITE; ++mode) {
        clear();
        QwRect low{0, 1, 40, 2};
        qw_fill_rect(dc, &low, qw_get_stock_object(BLACK_BRUSH));
        qw_set_rop2(dc, mode);
        for (int32_t y = 0; y < 2; ++y) {
            qw_move_to_ex(dc, 0, y, nullptr);
            qw_line_to(dc, 2, y);
        }
        uint8_t table = qw_rop2_table(mode);
        for (int32_t y = 0; y < 2; ++y) {
            uint32_t d = y ? qw_color_word(QWSHP_BLACK) : qw_color_word(QWSHP_WHITE);
            EXPECT_EQ(qwt_dc_pixel(dc, 0, y), qw_word_color(qw_rop_eval(table, qw_color_word(QWSHP_RED), 0, d)))
                << mode << " row " << y;
        }
        EXPECT_EQ(qwt_dc_records(dc).back().rop2, mode);
    }
    // R2_NOT and R2_XORPEN lines, and InvertRect, drawn twice restore every pixel.
    QwPoint pts[3] = {{1, 1}, {30, 7}, {4, 33}};
    QwRect part{0, 0, 20, 20};
    qw_set_rop2(dc, R2_COPYPEN);
    for (int32_t k = 0; k < 3; ++k) {
        clear();
        qw_fill_rect(dc, &part, qw_get_stock_object(BLACK_BRUSH));
        std::string before = picture(40, 40, QWSHP_BLACK);
        qw_set_rop2(dc, k == 0 ? R2_NOT : R2_XORPEN);
        QwRect r{5, 5, 25, 25};
        for (int32_t twice = 0; twice < 2; ++twice) {
            if (k < 2) {
                qw_polyline(dc, pts, 3);
            } else {
                qw_invert_rect(dc, &r);
            }
            if (twice == 0) {
                EXPECT_NE(picture(40, 40, QWSHP_BLACK), before) << k;
            }
        }
        EXPECT_EQ(picture(40, 40, QWSHP_BLACK), before) << k;
    }
    qw_set_rop2(dc, R2_COPYPEN);
    EXPECT_EQ(qw_set_pixel(dc, 3, 3, QWSHP_RED), QWSHP_RED);
    EXPECT_EQ(qwt_dc_pixel(dc, 3, 3), QWSHP_RED);
    EXPECT_EQ(qw_set_pixel(dc, 50, 3, QWSHP_RED), CLR_INVALID);
    qw_select_object(dc, qw_get_stock_object(BLACK_PEN));
    EXPECT_TRUE(qw_delete_object(red));
}

TEST_F(QwShape, DrawingOutsideTheClipLeavesPixelsAndRecordsTheClipBox) {
    qw_intersect_clip_rect(dc, 0, 0, 3, 40);
    qw_move_to_ex(dc, 0, 0, nullptr);
    qw_line_to(dc, 6, 0);
    EXPECT_EQ(picture(7, 1, QWSHP_BLACK), "###....\n");
    const QwDraw &rec = qwt_dc_records(dc).back();
    EXPECT_EQ(rec.clip.right, 3);
    EXPECT_EQ(rec.clip.bottom, 40);
}

}  // namespace
