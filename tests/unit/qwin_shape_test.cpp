// qwin's shape primitives, paths and the further pens and brushes on a memory DC: the pixels
// they paint and the records they leave.
// Every case ends with no drawing object and no DC alive.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/draw/bitmap.h"
#include "host/draw/blit.h"
#include "host/draw/gdiobj.h"
#include "host/window/qwin_test.h"
#include "host/draw/region.h"
#include "host/draw/shapes.h"
#include "host/draw/syscolor.h"
#include "qwtest.h"

namespace {

const QwColor QWSHP_RED = QW_RGB(255, 0, 0), QWSHP_WHITE = QW_RGB(255, 255, 255), QWSHP_BLACK = 0,
              QWSHP_BLUE = QW_RGB(0, 0, 255);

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

typedef bool (*QwshpArcCall)(QwHdc, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t);

TEST_F(QwShape, PieAndChordRegionsFromAPathHoldExactlyThePixelsTheyPaint) {
    QwGdiObj red = qw_create_solid_brush(QWSHP_RED);
    qw_select_object(dc, red);
    qw_select_object(dc, qw_get_stock_object(NULL_PEN));
    struct Case {
        QwshpArcCall call;
        int32_t l, t, r, b, x1, y1, x2, y2;
    } cases[] = {{qw_pie, 2, 3, 37, 31, 40, 10, 0, 0},  {qw_pie, 0, 0, 40, 40, 20, 0, 40, 20},
                 {qw_chord, 4, 1, 39, 36, 39, 30, 2, 2}, {qw_chord, 0, 5, 33, 38, 10, 40, 10, 40}};
    for (const Case &c : cases) {
        clear();
        ASSERT_TRUE(c.call(dc, c.l, c.t, c.r, c.b, c.x1, c.y1, c.x2, c.y2));
        EXPECT_TRUE(qw_begin_path(dc));
        EXPECT_TRUE(c.call(dc, c.l, c.t, c.r, c.b, c.x1, c.y1, c.x2, c.y2));
        EXPECT_EQ(qw_path_to_region(dc), 0u);  // the bracket is still open
        EXPECT_TRUE(qw_end_path(dc));
        QwGdiObj rgn = qw_path_to_region(dc);
        ASSERT_NE(rgn, 0u);
        for (int32_t y = 0; y < 40; ++y)
            for (int32_t x = 0; x < 40; ++x)
                ASSERT_EQ(qwt_dc_pixel(dc, x, y) == QWSHP_RED, qw_pt_in_region(rgn, x, y)) << c.x1 << ":" << x << "," << y;
        EXPECT_EQ(qw_path_to_region(dc), 0u);  // the path is gone
        EXPECT_TRUE(qw_delete_object(rgn));
    }
    // Drawing in a bracket draws nothing; a pie without width adds nothing, so no region.
    clear();
    EXPECT_TRUE(qw_begin_path(dc));
    EXPECT_FALSE(qw_pie(dc, 5, 5, 5, 30, 0, 0, 9, 9));
    EXPECT_TRUE(qw_rectangle(dc, 1, 1, 9, 9));
    EXPECT_TRUE(qw_abort_path(dc));
    EXPECT_EQ(picture(40, 40, QWSHP_RED).find('#'), std::string::npos);
    EXPECT_TRUE(qw_begin_path(dc));
    EXPECT_FALSE(qw_pie(dc, 5, 5, 30, 5, 0, 0, 9, 9));
    EXPECT_TRUE(qw_end_path(dc));
    EXPECT_FALSE(qw_end_path(dc));
    EXPECT_EQ(qw_path_to_region(dc), 0u);
    // The screen's DC takes paths too: lines carried on by LineTo make one figure.
    QwHdc screen = qw_get_dc(0);
    EXPECT_TRUE(qw_begin_path(screen));
    qw_move_to_ex(screen, 0, 0, nullptr);
    qw_line_to(screen, 10, 0);
    qw_line_to(screen, 10, 10);
    qw_line_to(screen, 0, 10);
    EXPECT_TRUE(qw_end_path(screen));
    QwGdiObj square = qw_path_to_region(screen), want = qw_create_rect_rgn(0, 0, 10, 10);
    EXPECT_TRUE(qw_equal_rgn(square, want));
    // A path too large for the mask answers null and makes nothing.
    EXPECT_TRUE(qw_begin_path(screen));
    qw_ellipse(screen, 0, 0, 30000, 30000);
    EXPECT_TRUE(qw_end_path(screen));
    EXPECT_EQ(qw_path_to_region(screen), 0u);
    EXPECT_EQ(qw_gdi_live_objects(), 4u);  // red, the canvas's bitmap, square, want
    EXPECT_TRUE(qw_release_dc(0, screen));
    EXPECT_TRUE(qw_delete_object(square));
    EXPECT_TRUE(qw_delete_object(want));
    qw_select_object(dc, qw_get_stock_object(WHITE_BRUSH));
    EXPECT_TRUE(qw_delete_object(red));
}

TEST_F(QwShape, ArcsChordsAndPiesRunCounterClockwise) {
    QwGdiObj red = qw_create_solid_brush(QWSHP_RED);
    qw_select_object(dc, red);
    qw_select_object(dc, qw_get_stock_object(NULL_PEN));
    // From the right radial to the top one: the top-right quarter; the other way: the rest.
    qw_pie(dc, 0, 0, 40, 40, 40, 20, 20, 0);
    EXPECT_EQ(qwt_dc_pixel(dc, 30, 10), QWSHP_RED);
    EXPECT_EQ(qwt_dc_pixel(dc, 10, 10), QWSHP_WHITE);
    EXPECT_EQ(qwt_dc_pixel(dc, 30, 30), QWSHP_WHITE);
    clear();
    qw_pie(dc, 0, 0, 40, 40, 20, 0, 40, 20);
    EXPECT_EQ(qwt_dc_pixel(dc, 30, 10), QWSHP_WHITE);
    EXPECT_EQ(qwt_dc_pixel(dc, 10, 10), QWSHP_RED);
    EXPECT_EQ(qwt_dc_pixel(dc, 30, 30), QWSHP_RED);
    // Equal radials: the whole ellipse, for pies and chords alike.
    QwGdiObj ellipse = qw_create_elliptic_rgn(3, 2, 37, 30);
    for (QwshpArcCall call : {qw_pie, qw_chord}) {
        clear();
        EXPECT_TRUE(call(dc, 3, 2, 37, 30, 0, 5, 0, 5));
        for (int32_t y = 0; y < 40; ++y)
            for (int32_t x = 0; x < 40; ++x)
                ASSERT_EQ(qwt_dc_pixel(dc, x, y) == QWSHP_RED, qw_pt_in_region(ellipse, x, y)) << x << "," << y;
    }
    // An arc: the ellipse's outline in the top-right quarter only, never filled, in its box.
    clear();
    qw_select_object(dc, qw_get_stock_object(BLACK_PEN));
    EXPECT_TRUE(qw_arc(dc, 0, 0, 40, 40, 40, 20, 20, 0));
    for (int32_t y = 0; y < 40; ++y)
        for (int32_t x = 0; x < 40; ++x) {
            QwColor p = qwt_dc_pixel(dc, x, y);
            if (x < 19 || y > 21) {
                ASSERT_EQ(p, QWSHP_WHITE) << x << "," << y;
            }
        }
    EXPECT_EQ(qwt_dc_pixel(dc, 39, 19), 0u);
    EXPECT_EQ(qwt_dc_pixel(dc, 20, 0), 0u);
    EXPECT_EQ(qwt_dc_pixel(dc, 30, 10), QWSHP_WHITE);
    const QwDraw &rec = qwt_dc_records(dc).back();
    EXPECT_EQ(rec.shape, QW_SHAPE_ARC);
    ASSERT_EQ(rec.points.size(), 4u);
    EXPECT_EQ(rec.points[2].x, 40);
    EXPECT_EQ(rec.points[3].y, 0);
    // A pie's outline with a pen 3 wide lies inside the pie's own pixels.
    clear();
    QwGdiObj wide = qw_create_pen(PS_SOLID, 3, QWSHP_BLUE);
    qw_select_object(dc, wide);
    qw_pie(dc, 0, 0, 40, 40, 20, 40, 40, 20);
    QwGdiObj pie = 0;
    qw_begin_path(dc);
    qw_pie(dc, 0, 0, 40, 40, 20, 40, 40, 20);
    qw_end_path(dc);
    pie = qw_path_to_region(dc);
    int32_t pen = 0, brush = 0;
    for (int32_t y = 0; y < 40; ++y)
        for (int32_t x = 0; x < 40; ++x) {
            QwColor p = qwt_dc_pixel(dc, x, y);
            ASSERT_EQ(p != QWSHP_WHITE, qw_pt_in_region(pie, x, y)) << x << "," << y;
            pen += p == QWSHP_BLUE;
            brush += p == QWSHP_RED;
        }
    EXPECT_EQ(qwt_dc_pixel(dc, 21, 21), QWSHP_BLUE);  // the centre lies on both radials
    EXPECT_EQ(qwt_dc_pixel(dc, 30, 30), QWSHP_RED);
    EXPECT_GT(pen, 100);
    EXPECT_GT(brush, 100);
    EXPECT_FALSE(qw_chord(dc, 0, 0, 0, 10, 1, 1, 2, 2));
    qw_select_object(dc, qw_get_stock_object(BLACK_PEN));
    qw_select_object(dc, qw_get_stock_object(WHITE_BRUSH));
    for (QwGdiObj o : {red, wide, pie, ellipse}) EXPECT_TRUE(qw_delete_object(o));
}

TEST_F(QwShape, GeometricAndAlternatePens) {
    QwLogBrush lb{BS_SOLID, QWSHP_RED, 0};
    QwGdiObj dotted = qw_ext_create_pen(PS_GEOMETRIC | PS_DOT, 3, &lb, 0, nullptr);
    ASSERT_NE(dotted, 0u);
    qw_select_object(dc, dotted);
    qw_set_bk_mode(dc, TRANSPARENT);
    qw_move_to_ex(dc, 2, 10, nullptr);
    qw_line_to(dc, 38, 10);
    const QwDraw &rec = qwt_dc_records(dc).back();
    EXPECT_TRUE(rec.pen_geometric);
    EXPECT_EQ(rec.pen_width, 3);
    EXPECT_EQ(rec.pen_style, PS_DOT);
    // Three rows wide, dots of 3·3 pixels on and off repeating every 18, each grown by its
    // round ends.
    EXPECT_EQ(picture(40, 13, QWSHP_RED).substr(41 * 8, 41 * 5),
              "........................................\n"
              ".############......############......###\n"
              ".############......############......###\n"
              ".############......############......###\n"
              "........................................\n");
    // OPAQUE fills the gaps in the background colour.
    clear();
    qw_set_bk_mode(dc, OPAQUE);
    qw_set_bk_color(dc, QWSHP_BLUE);
    qw_move_to_ex(dc, 2, 10, nullptr);
    qw_line_to(dc, 38, 10);
    EXPECT_EQ(qwt_dc_pixel(dc, 14, 10), QWSHP_BLUE);
    EXPECT_EQ(qwt_dc_pixel(dc, 4, 10), QWSHP_RED);
    // A cosmetic PS_ALTERNATE pen sets every other pixel.
    clear();
    qw_set_bk_mode(dc, TRANSPARENT);
    QwGdiObj alternate = qw_ext_create_pen(PS_COSMETIC | PS_ALTERNATE, 1, &lb, 0, nullptr);
    ASSERT_NE(alternate, 0u);
    qw_select_object(dc, alternate);
    QwPoint corner[3] = {{0, 0}, {5, 0}, {5, 4}};
    qw_polyline(dc, corner, 3);
    EXPECT_EQ(picture(7, 5, QWSHP_RED), "#.#.#..\n.....#.\n.......\n.....#.\n.......\n");
    EXPECT_EQ(qwt_dc_records(dc).back().pen_style, int32_t(PS_ALTERNATE));
    // A rectangle's outline in it is dotted too, round from the top-left corner.
    clear();
    qw_select_object(dc, qw_get_stock_object(NULL_BRUSH));
    qw_rectangle(dc, 0, 0, 6, 4);
    EXPECT_EQ(picture(7, 5, QWSHP_RED), "#.#.#..\n.....#.\n#......\n.#.#.#.\n.......\n");
    qw_select_object(dc, qw_get_stock_object(WHITE_BRUSH));
    // What ExtCreatePen refuses.
    QwLogBrush hatched{BS_HATCHED, QWSHP_RED, HS_CROSS};
    struct Bad {
        uint32_t style, width;
        const QwLogBrush *lb;
    } bad[] = {{PS_COSMETIC | PS_SOLID, 3, &lb},         {PS_GEOMETRIC | PS_ALTERNATE, 3, &lb},
               {PS_GEOMETRIC | PS_SOLID, 3, &hatched},   {PS_GEOMETRIC | PS_SOLID, 3, nullptr},
               {PS_GEOMETRIC | PS_USERSTYLE, 3, &lb},    {PS_COSMETIC | PS_ENDCAP_FLAT, 1, &lb},
               {PS_GEOMETRIC | 0x300, 3, &lb},           {0x20000, 1, &lb}};
    for (const Bad &b : bad) EXPECT_EQ(qw_ext_create_pen(b.style, b.width, b.lb, 0, nullptr), 0u) << b.style;
    qw_select_object(dc, qw_get_stock_object(BLACK_PEN));
    EXPECT_TRUE(qw_delete_object(dotted));
    EXPECT_TRUE(qw_delete_object(alternate));
}

TEST_F(QwShape, HatchAndDibPatternBrushesTileFromTheBrushOrigin) {
    qw_select_object(dc, qw_get_stock_object(NULL_PEN));
    // The pixels of each hatch in one 8 by 8 tile, and the pattern repeating every 8 pixels.
    int32_t lit[6] = {8, 8, 8, 8, 15, 16};
    for (int32_t h = HS_HORIZONTAL; h <= HS_DIAGCROSS; ++h)
        for (int32_t mode : {OPAQUE, TRANSPARENT}) {
            clear();
            QwGdiObj b = qw_create_hatch_brush(h, QWSHP_RED);
            qw_select_object(dc, b);
            qw_set_bk_mode(dc, mode);
            qw_set_bk_color(dc, QWSHP_BLUE);
            qw_rectangle(dc, 0, 0, 16, 16);
            int32_t n = 0;
            for (int32_t y = 0; y < 16; ++y)
                for (int32_t x = 0; x < 16; ++x) {
                    QwColor p = qwt_dc_pixel(dc, x, y);
                    ASSERT_EQ(p, qwt_dc_pixel(dc, x % 8, y % 8)) << h << ":" << x << "," << y;
                    ASSERT_TRUE(p == QWSHP_RED || p == (mode == OPAQUE ? QWSHP_BLUE : QWSHP_WHITE)) << h;
                    n += x < 8 && y < 8 && p == QWSHP_RED;
                }
            EXPECT_EQ(n, lit[h]) << h;
            const QwDraw &rec = qwt_dc_records(dc).back();
            EXPECT_EQ(rec.brush_style, BS_HATCHED);
            EXPECT_EQ(rec.hatch, h);
            EXPECT_EQ(rec.colors[1], QWSHP_RED);
            qw_select_object(dc, qw_get_stock_object(WHITE_BRUSH));
            EXPECT_TRUE(qw_delete_object(b));
        }
    EXPECT_EQ(qw_create_hatch_brush(6, 0), 0u);
    clear();
    QwGdiObj cross = qw_create_hatch_brush(HS_CROSS, 0);
    qw_select_object(dc, cross);
    qw_rectangle(dc, 0, 0, 9, 9);
    EXPECT_EQ(picture(9, 9, 0), ".......#.\n.......#.\n.......#.\n.......#.\n.......#.\n.......#.\n.......#.\n"
                                "#########\n.......#.\n");
    // FillRect and FrameRect paint the pattern too.
    clear();
    QwRect nine{0, 0, 9, 9};
    EXPECT_TRUE(qw_fill_rect(dc, &nine, cross));
    EXPECT_EQ(picture(9, 9, 0), ".......#.\n.......#.\n.......#.\n.......#.\n.......#.\n.......#.\n.......#.\n"
                                "#########\n.......#.\n");
    EXPECT_EQ(qwt_dc_records(dc).back().kind, QW_DRAW_FILL);
    EXPECT_EQ(qwt_dc_records(dc).back().hatch, HS_CROSS);
    clear();
    EXPECT_TRUE(qw_frame_rect(dc, &nine, cross));
    EXPECT_EQ(picture(9, 9, 0), ".......#.\n.........\n.........\n.........\n.........\n.........\n.........\n"
                                "#.......#\n.......#.\n");
    // PatBlt paints the pattern, not one colour: PATCOPY as FillRect does, PATINVERT inverting
    // only the hatch's pixels (its gaps, TRANSPARENT, left alone).
    clear();
    qw_set_bk_mode(dc, TRANSPARENT);
    EXPECT_TRUE(qw_pat_blt(dc, 0, 0, 9, 9, PATCOPY));
    EXPECT_EQ(picture(9, 9, 0), ".......#.\n.......#.\n.......#.\n.......#.\n.......#.\n.......#.\n.......#.\n"
                                "#########\n.......#.\n");
    QwGdiObj white_cross = qw_create_hatch_brush(HS_CROSS, QWSHP_WHITE);
    qw_select_object(dc, white_cross);
    EXPECT_TRUE(qw_pat_blt(dc, 0, 0, 9, 9, BLACKNESS));
    EXPECT_TRUE(qw_pat_blt(dc, 0, 0, 9, 9, PATINVERT));
    EXPECT_EQ(picture(9, 9, 0), "#######.#\n#######.#\n#######.#\n#######.#\n#######.#\n#######.#\n#######.#\n"
                                ".........\n#######.#\n");
    qw_select_object(dc, cross);
    EXPECT_TRUE(qw_delete_object(white_cross));
    // The brush origin moves the pattern: tile pixel (7, 7) now lands on (2, 1).
    clear();
    QwPoint old;
    EXPECT_TRUE(qw_set_brush_org_ex(dc, 3, 2, &old));
    EXPECT_EQ(old.x, 0);
    qw_rectangle(dc, 0, 0, 9, 9);
    EXPECT_EQ(picture(9, 9, 0), "..#......\n#########\n..#......\n..#......\n..#......\n..#......\n..#......\n"
                                "..#......\n..#......\n");
    qw_select_object(dc, qw_get_stock_object(WHITE_BRUSH));
    EXPECT_TRUE(qw_delete_object(cross));
    EXPECT_TRUE(qw_set_brush_org_ex(dc, 0, 0, nullptr));
    // A 24-bit DIB pattern of 8 by 8 distinct colours tiles; so does a 1-bit one in the text
    // (0 bits) and background (1 bits) colours.
    std::vector<uint8_t> dib(sizeof(QwBitmapInfoHeader) + 8 * 24);
    QwBitmapInfoHeader bh{sizeof bh, 8, -8, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    std::memcpy(dib.data(), &bh, sizeof bh);
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 8; ++x) {
            uint8_t *p = dib.data() + sizeof bh + y * 24 + x * 3;
            p[0] = uint8_t(x * 30);  // blue
            p[1] = uint8_t(y * 30);  // green
            p[2] = 7;
        }
    QwGdiObj colour = qw_create_dib_pattern_brush_pt(dib.data(), DIB_RGB_COLORS);
    ASSERT_NE(colour, 0u);
    qw_select_object(dc, colour);
    qw_set_brush_org_ex(dc, 1, 0, nullptr);
    qw_rectangle(dc, 0, 0, 20, 20);
    for (int32_t y = 0; y < 20; ++y)
        for (int32_t x = 0; x < 20; ++x)
            ASSERT_EQ(qwt_dc_pixel(dc, x, y), QW_RGB(7, y % 8 * 30, (x + 7) % 8 * 30)) << x << "," << y;
    std::vector<uint8_t> mono(sizeof(QwBitmapInfoHeader) + 8 + 8 * 4);
    QwBitmapInfoHeader mh{sizeof mh, 8, 8, 1, 1, BI_RGB, 0, 0, 0, 0, 0};
    std::memcpy(mono.data(), &mh, sizeof mh);
    mono[sizeof mh + 4] = 0xFF;  // colour 1 white, ignored: the DC's colours stand for the bits
    mono[sizeof mh + 5] = 0xFF;
    mono[sizeof mh + 6] = 0xFF;
    mono[sizeof mh + 8 + 7 * 4] = 0x80;  // bottom-up: the top row's first pixel is a 1 bit
    QwGdiObj bits = qw_create_dib_pattern_brush_pt(mono.data(), DIB_RGB_COLORS);
    ASSERT_NE(bits, 0u);
    qw_select_object(dc, bits);
    qw_set_brush_org_ex(dc, 0, 0, nullptr);
    qw_set_text_color(dc, QWSHP_RED);
    qw_set_bk_color(dc, QWSHP_BLUE);
    qw_rectangle(dc, 0, 0, 16, 16);
    EXPECT_EQ(qwt_dc_pixel(dc, 8, 8), QWSHP_BLUE);
    EXPECT_EQ(qwt_dc_pixel(dc, 9, 8), QWSHP_RED);
    EXPECT_EQ(qwt_dc_pixel(dc, 8, 9), QWSHP_RED);
    bh.biBitCount = 16;
    std::memcpy(dib.data(), &bh, sizeof bh);
    EXPECT_EQ(qw_create_dib_pattern_brush_pt(dib.data(), DIB_RGB_COLORS), 0u);
    EXPECT_EQ(qw_create_dib_pattern_brush_pt(mono.data(), 1), 0u);
    qw_select_object(dc, qw_get_stock_object(WHITE_BRUSH));
    EXPECT_TRUE(qw_delete_object(colour));
    EXPECT_TRUE(qw_delete_object(bits));
    // Stock objects and system-colour brushes outlive DeleteObject; SelectObject answers what
    // it replaced.
    QwGdiObj font = qw_get_stock_object(DEFAULT_GUI_FONT), face = qw_get_sys_color_brush(COLOR_BTNFACE);
    EXPECT_NE(font, 0u);
    EXPECT_FALSE(qw_delete_object(font));
    EXPECT_FALSE(qw_delete_object(face));
    EXPECT_EQ(qw_get_stock_object(DEFAULT_GUI_FONT), font);
    EXPECT_EQ(qw_select_object(dc, face), qw_get_stock_object(WHITE_BRUSH));
    EXPECT_EQ(qw_select_object(dc, qw_get_stock_object(WHITE_BRUSH)), face);
}

TEST_F(QwShape, FloodFillsAndFocusRectangles) {
    qw_select_object(dc, qw_get_stock_object(NULL_BRUSH));
    qw_rectangle(dc, 0, 0, 8, 6);
    qw_rectangle(dc, 20, 20, 30, 30);
    QwGdiObj red = qw_create_solid_brush(QWSHP_RED);
    qw_select_object(dc, red);
    // The white area joined to the seed, not the one behind the border.
    EXPECT_TRUE(qw_ext_flood_fill(dc, 3, 3, QWSHP_WHITE, FLOODFILLSURFACE));
    EXPECT_EQ(picture(9, 7, 0), "########.\n#??????#.\n#??????#.\n#??????#.\n#??????#.\n########.\n.........\n");
    EXPECT_EQ(qwt_dc_pixel(dc, 1, 1), QWSHP_RED);
    EXPECT_EQ(qwt_dc_pixel(dc, 25, 25), QWSHP_WHITE);
    const QwDraw &rec = qwt_dc_records(dc).back();
    EXPECT_EQ(rec.shape, QW_SHAPE_FLOOD);
    EXPECT_EQ(rec.colors[0], QWSHP_WHITE);
    EXPECT_EQ(rec.edge, FLOODFILLSURFACE);
    // Up to a border colour: everything outside both rectangles.
    QwGdiObj blue = qw_create_solid_brush(QWSHP_BLUE);
    qw_select_object(dc, blue);
    EXPECT_TRUE(qw_flood_fill(dc, 15, 15, 0));
    EXPECT_EQ(qwt_dc_pixel(dc, 39, 39), QWSHP_BLUE);
    EXPECT_EQ(qwt_dc_pixel(dc, 8, 0), QWSHP_BLUE);
    EXPECT_EQ(qwt_dc_pixel(dc, 1, 1), QWSHP_RED);
    EXPECT_EQ(qwt_dc_pixel(dc, 25, 25), QWSHP_WHITE);
    // Seeds that do not qualify, or lie outside the clip.
    EXPECT_FALSE(qw_ext_flood_fill(dc, 25, 25, QWSHP_RED, FLOODFILLSURFACE));
    EXPECT_FALSE(qw_flood_fill(dc, 0, 0, 0));
    EXPECT_FALSE(qw_ext_flood_fill(dc, 25, 25, QWSHP_WHITE, 2));
    qw_intersect_clip_rect(dc, 0, 0, 22, 22);
    EXPECT_FALSE(qw_ext_flood_fill(dc, 25, 25, QWSHP_WHITE, FLOODFILLSURFACE));
    // Within the clip only.
    EXPECT_TRUE(qw_ext_flood_fill(dc, 21, 21, QWSHP_WHITE, FLOODFILLSURFACE));
    EXPECT_EQ(qwt_dc_pixel(dc, 21, 21), QWSHP_BLUE);
    qw_ext_select_clip_rgn(dc, 0, RGN_COPY);
    EXPECT_EQ(qwt_dc_pixel(dc, 22, 22), QWSHP_WHITE);
    // A focus rectangle inverts every other pixel of its frame; twice restores.
    clear();
    QwRect r{2, 1, 9, 6};
    std::string blank = picture(40, 40, 0);
    EXPECT_TRUE(qw_draw_focus_rect(dc, &r));
    EXPECT_EQ(picture(10, 7, 0), "..........\n...#.#.#..\n..#.....#.\n..........\n..#.....#.\n...#.#.#..\n..........\n");
    EXPECT_EQ(qwt_dc_records(dc).back().shape, QW_SHAPE_FOCUS);
    EXPECT_TRUE(qw_draw_focus_rect(dc, &r));
    EXPECT_EQ(picture(40, 40, 0), blank);
    EXPECT_FALSE(qw_draw_focus_rect(dc, nullptr));
    qw_select_object(dc, qw_get_stock_object(WHITE_BRUSH));
    EXPECT_TRUE(qw_delete_object(red));
    EXPECT_TRUE(qw_delete_object(blue));
}

// A checker of 8 by 8: the docking outline's pattern, bits in the text and background colours.
QwGdiObj qwshp_checker_brush() {
    std::vector<uint8_t> mono(sizeof(QwBitmapInfoHeader) + 8 + 8 * 4);
    QwBitmapInfoHeader mh{sizeof mh, 8, 8, 1, 1, BI_RGB, 0, 0, 0, 0, 0};
    std::memcpy(mono.data(), &mh, sizeof mh);
    for (int y = 0; y < 8; y++) mono[sizeof mh + 8 + y * 4] = y % 2 ? 0xAA : 0x55;
    return qw_create_dib_pattern_brush_pt(mono.data(), DIB_RGB_COLORS);
}

std::vector<QwColor> qwshp_pixels(QwHdc dc) {
    std::vector<QwColor> out;
    for (int32_t y = 0; y < 40; ++y)
        for (int32_t x = 0; x < 40; ++x) out.push_back(qwt_dc_pixel(dc, x, y));
    return out;
}

// FrameRgn of a rectangle with a pattern brush and R2_XORPEN sets the pixels of the four strips
// along its edges (w across, h down) to the pattern XOR white, and a second frame takes them
// away again; a region of two rectangles is framed along its outline only.
TEST_F(QwShape, FrameRgnIsTheFourStripsOfTheOutline) {
    QwGdiObj brush = qwshp_checker_brush();
    ASSERT_NE(brush, 0u);
    qw_set_text_color(dc, QWSHP_RED);
    qw_set_bk_color(dc, QWSHP_BLUE);
    QwRect r{3, 5, 31, 27};
    const int32_t w = 3, h = 2;
    // The strips' pixels: the checker's blue (x + y even) or red, XOR white.
    std::vector<QwColor> strips;
    for (int32_t y = 0; y < 40; ++y)
        for (int32_t x = 0; x < 40; ++x) {
            bool in = x >= r.left && x < r.right && y >= r.top && y < r.bottom;
            bool inner = x >= r.left + w && x < r.right - w && y >= r.top + h && y < r.bottom - h;
            strips.push_back(!in || inner ? QWSHP_WHITE : (x + y) % 2 == 0 ? QW_RGB(255, 255, 0) : QW_RGB(0, 255, 255));
        }
    QwGdiObj rgn = qw_create_rect_rgn(r.left, r.top, r.right, r.bottom);
    qw_set_rop2(dc, R2_XORPEN);
    EXPECT_TRUE(qw_frame_rgn(dc, rgn, brush, w, h));
    std::vector<QwColor> framed = qwshp_pixels(dc);
    for (size_t i = 0; i < framed.size(); i++)
        EXPECT_EQ(framed[i], strips[i]) << "at " << i % 40 << "," << i / 40;
    EXPECT_NE(qwt_dc_pixel(dc, 3, 5), QWSHP_WHITE);
    EXPECT_EQ(qwt_dc_pixel(dc, 6, 7), QWSHP_WHITE) << "inside the frame";
    EXPECT_EQ(qwt_dc_records(dc).back().shape, QW_SHAPE_FRAME_RGN);
    EXPECT_TRUE(qw_frame_rgn(dc, rgn, brush, w, h));
    EXPECT_EQ(picture(40, 40, QWSHP_RED).find('#'), std::string::npos) << "the second frame undoes the first";
    EXPECT_EQ(picture(40, 40, QWSHP_RED).find('?'), std::string::npos);
    // An L of two rectangles with a solid brush: its outline, one pixel wide.
    qw_set_rop2(dc, R2_COPYPEN);
    QwGdiObj red = qw_create_solid_brush(QWSHP_RED);
    QwGdiObj ell = qw_create_rect_rgn(0, 0, 4, 2), foot = qw_create_rect_rgn(0, 2, 6, 5);
    qw_combine_rgn(ell, ell, foot, RGN_OR);
    EXPECT_TRUE(qw_frame_rgn(dc, ell, red, 1, 1));
    EXPECT_EQ(picture(7, 6, QWSHP_RED), "####...\n#..#...\n#...##.\n#....#.\n######.\n.......\n");
    // Refusals: a stale region or brush, a width below 1.
    EXPECT_FALSE(qw_frame_rgn(dc, 12345, red, 1, 1));
    EXPECT_FALSE(qw_frame_rgn(dc, ell, rgn, 1, 1));
    EXPECT_FALSE(qw_frame_rgn(dc, ell, red, 0, 1));
    for (QwGdiObj o : {brush, rgn, red, ell, foot}) EXPECT_TRUE(qw_delete_object(o));
}


// Closed shapes outline in the pen's style along their path: a dashed pen leaves gaps where a
// solid one paints (the background's colour in OPAQUE mode); a geometric dashed pen's dashes
// are its width across.
TEST_F(QwShape, ClosedShapeOutlinesFollowThePensStyle) {
    auto red_pixels = [&] {
        std::vector<QwPoint> out;
        for (int32_t y = 0; y < 40; ++y)
            for (int32_t x = 0; x < 40; ++x)
                if (qwt_dc_pixel(dc, x, y) == QWSHP_RED) out.push_back({x, y});
        return out;
    };
    const QwPoint hexagon[6] = {{10, 2}, {30, 2}, {38, 20}, {30, 38}, {10, 38}, {2, 20}};
    auto shape = [&](int k) {
        if (k == 0) qw_polygon(dc, hexagon, 6);
        if (k == 1) qw_ellipse(dc, 2, 2, 38, 38);
        if (k == 2) qw_pie(dc, 2, 2, 38, 38, 38, 2, 2, 38);
    };
    QwLogBrush lb{BS_SOLID, QWSHP_RED, 0};
    QwGdiObj solid = qw_create_pen(PS_SOLID, 1, QWSHP_RED), dashed = qw_create_pen(PS_DASH, 1, QWSHP_RED),
             thick = qw_ext_create_pen(PS_GEOMETRIC | PS_DASH, 3, &lb, 0, nullptr);
    ASSERT_NE(thick, 0u);
    qw_select_object(dc, qw_get_stock_object(NULL_BRUSH));
    qw_set_bk_color(dc, QWSHP_BLUE);
    for (int k = 0; k < 3; ++k) {
        clear();
        qw_select_object(dc, solid);
        shape(k);
        std::vector<QwPoint> whole = red_pixels();
        clear();
        qw_select_object(dc, dashed);
        qw_set_bk_mode(dc, TRANSPARENT);
        shape(k);
        std::vector<QwPoint> dashes = red_pixels();
        EXPECT_GT(dashes.size(), whole.size() / 2) << k;
        EXPECT_LT(dashes.size(), whole.size() * 9 / 10) << k;  // 18 on, 6 off
        for (const QwPoint &p : dashes) {
            bool in = false;
            for (const QwPoint &q : whole) in = in || (q.x == p.x && q.y == p.y);
            ASSERT_TRUE(in) << k << ": " << p.x << "," << p.y;
        }
        // OPAQUE: the gaps in the background colour, the outline whole.
        clear();
        qw_set_bk_mode(dc, OPAQUE);
        shape(k);
        size_t blue = 0;
        for (const QwPoint &q : whole) blue += qwt_dc_pixel(dc, q.x, q.y) == QWSHP_BLUE;
        EXPECT_EQ(blue + red_pixels().size(), whole.size()) << k;
        // The geometric pen of width 3: somewhere across its outline a dash is 3 pixels wide.
        clear();
        qw_set_bk_mode(dc, TRANSPARENT);
        qw_select_object(dc, thick);
        shape(k);
        std::vector<QwPoint> wide = red_pixels();
        EXPECT_GT(wide.size(), dashes.size()) << k;
        int widest = 0;
        for (int32_t y = 0; y < 40; ++y) {
            int run = 0;
            for (int32_t x = 0; x < 40; ++x) {
                run = qwt_dc_pixel(dc, x, y) == QWSHP_RED ? run + 1 : 0;
                widest = std::max(widest, run);
            }
        }
        EXPECT_GE(widest, 3) << k;
    }
    // A solid pen's outline is unchanged: the whole ring, no gap.
    clear();
    qw_select_object(dc, solid);
    qw_ellipse(dc, 2, 2, 38, 38);
    EXPECT_EQ(qwt_dc_pixel(dc, 2, 20), QWSHP_RED);
    EXPECT_EQ(qwt_dc_pixel(dc, 37, 20), QWSHP_RED);
    EXPECT_EQ(qwt_dc_pixel(dc, 20, 2), QWSHP_RED);
    EXPECT_EQ(qwt_dc_pixel(dc, 20, 37), QWSHP_RED);
    qw_select_object(dc, qw_get_stock_object(BLACK_PEN));
    qw_select_object(dc, qw_get_stock_object(WHITE_BRUSH));
    EXPECT_TRUE(qw_delete_object(solid));
    EXPECT_TRUE(qw_delete_object(dashed));
    EXPECT_TRUE(qw_delete_object(thick));
}

}  // namespace
