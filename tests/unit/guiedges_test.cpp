// Classic 3-D drawing on qwin memory DCs (the test font): EdgeStyle borders, caption gaps, check
// glyphs and owner-drawn check boxes, captions and greyed text, tab outlines, button strips,
// size grips, the 3-D frame, combo frame regions, and the shared pens and bitmaps re-made when
// the system colours change. Read from the display records and, where the layout is fixed, the
// pixels.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/edges.h"
#include "controls/statusbar.h"
#include "gui/create/create.h"
#include "gui/create/ctlservices.h"
#include "gui/props/colours.h"
#include "gui/props/coords.h"
#include "gui/windows/repaint.h"
#include "gui/windows/winprops.h"
#include "guitest.h"
#include "host/draw/blit.h"
#include "host/draw/region.h"
#include "host/draw/shapes.h"
#include "host/draw/syscolor.h"
#include "host/draw/sysbitmaps.h"
#include "host/draw/text.h"
#include "host/window/classes.h"
#include "qwtest.h"

namespace {

const QwColor GE_BLUE = QW_RGB(0, 0, 200), GE_RED = QW_RGB(200, 0, 0);

QwColor ge_sys(int32_t i) { return qw_get_sys_color(i); }

// A line record as the test reads it: its pen's colour and its points.
struct GeLine {
    QwColor colour;
    std::vector<QwPoint> points;
};

// The bounding box of a line's points.
QwRect ge_box(const GeLine &l) {
    QwRect b{l.points[0].x, l.points[0].y, l.points[0].x, l.points[0].y};
    for (const QwPoint &p : l.points) {
        b.left = std::min(b.left, p.x);
        b.top = std::min(b.top, p.y);
        b.right = std::max(b.right, p.x);
        b.bottom = std::max(b.bottom, p.y);
    }
    return b;
}

bool ge_same(const QwRect &a, const QwRect &b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

class GuiEdges : public ::testing::Test {
protected:
    QwtestCanvas canvas{};
    QwHdc dc = 0;
    size_t mark = 0;
    void SetUp() override {
        canvas = qwtest_canvas(120, 80);
        dc = canvas.dc;
        clear();
    }
    void TearDown() override { qwtest_canvas_end(canvas); }
    // The canvas blue again (the highlight is white), the records read from here on.
    void clear() {
        QwRect all{0, 0, 120, 80};
        QwGdiObj b = qw_create_solid_brush(GE_BLUE);
        qw_fill_rect(dc, &all, b);
        qw_delete_object(b);
        mark = qwt_dc_records(dc).size();
    }
    std::vector<QwDraw> records() {
        const std::vector<QwDraw> &all = qwt_dc_records(dc);
        return std::vector<QwDraw>(all.begin() + (ptrdiff_t)mark, all.end());
    }
    std::vector<GeLine> lines() {
        std::vector<GeLine> out;
        for (const QwDraw &d : records())
            if (d.kind == QW_DRAW_SHAPE && d.shape == QW_SHAPE_LINE) out.push_back({d.colors[0], d.points});
        return out;
    }
    std::vector<QwDraw> of(QwDrawKind kind) {
        std::vector<QwDraw> out;
        for (const QwDraw &d : records())
            if (d.kind == kind) out.push_back(d);
        return out;
    }
    QwColor px(int32_t x, int32_t y) { return qwt_dc_pixel(dc, x, y); }
};

// Groove of width 2 inward: a shadow outline, then a highlight one a pixel lower and further
// right; Ridge the other way round. The caller's pen is selected again afterwards.
TEST_F(GuiEdges, GrooveAndRidgeAreTwoOutlinesAPixelApart) {
    QwGdiObj mine = qw_create_pen(PS_SOLID, 1, GE_RED), before = qw_select_object(dc, mine);
    for (int style : {(int)EDGE_GROOVE, (int)EDGE_RIDGE}) {
        clear();
        QwRect r{0, 0, 20, 10};
        gdi_draw_edge(dc, &r, style, 2, 1, 0);
        std::vector<GeLine> l = lines();
        ASSERT_EQ(l.size(), 2u) << style;
        QwColor first = style == EDGE_GROOVE ? ge_sys(COLOR_BTNSHADOW) : ge_sys(COLOR_BTNHIGHLIGHT);
        QwColor second = style == EDGE_GROOVE ? ge_sys(COLOR_BTNHIGHLIGHT) : ge_sys(COLOR_BTNSHADOW);
        EXPECT_EQ(l[0].colour, first);
        EXPECT_TRUE(ge_same(ge_box(l[0]), QwRect{0, 0, 18, 8}));
        EXPECT_EQ(l[1].colour, second);
        EXPECT_TRUE(ge_same(ge_box(l[1]), QwRect{1, 1, 19, 9}));
        EXPECT_EQ(l[0].points.front().x, l[0].points.back().x) << "a closed outline";
        // The band fills the rectangle, nothing outside it.
        EXPECT_EQ(px(0, 5), first);
        EXPECT_EQ(px(1, 5), second);
        EXPECT_EQ(px(18, 5), first);
        EXPECT_EQ(px(19, 5), second);
        EXPECT_EQ(px(20, 5), GE_BLUE);
        EXPECT_EQ(px(5, 10), GE_BLUE);
        EXPECT_EQ(qw_get_current_object(dc, OBJ_PEN), mine);
    }
    // Outward: the two pixels just outside the rectangle.
    clear();
    QwRect r{10, 10, 30, 20};
    gdi_draw_edge(dc, &r, EDGE_GROOVE, 2, -1, 0);
    EXPECT_EQ(px(8, 15), ge_sys(COLOR_BTNSHADOW));
    EXPECT_EQ(px(9, 15), ge_sys(COLOR_BTNHIGHLIGHT));
    EXPECT_EQ(px(10, 15), GE_BLUE);
    EXPECT_EQ(px(30, 15), ge_sys(COLOR_BTNSHADOW));
    EXPECT_EQ(px(31, 15), ge_sys(COLOR_BTNHIGHLIGHT));
    EXPECT_EQ(px(29, 15), GE_BLUE);
    qw_select_object(dc, before);
    qw_delete_object(mine);
}

// Plinth lit top-left and shadowed bottom-right; Recess and Shadow the reverse; a width of 3
// draws three nested passes.
TEST_F(GuiEdges, RaisedAndSunkenEdgesAndTheirPasses) {
    const QwColor lit = ge_sys(COLOR_BTNHIGHLIGHT), dark = ge_sys(COLOR_BTNSHADOW);
    struct Case {
        int style, width;
        QwColor top_left, bottom_right;
    } cases[] = {{EDGE_PLINTH, 1, lit, dark}, {EDGE_RECESS, 1, dark, lit}, {EDGE_SHADOW, 1, dark, lit},
                 {EDGE_PLINTH, 3, lit, dark}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.style * 10 + c.width);
        clear();
        QwRect r{0, 0, 10, 10};
        gdi_draw_edge(dc, &r, c.style, c.width, 1, 0);
        EXPECT_EQ(lines().size(), 2u * (size_t)c.width);
        for (int k = 0; k < c.width; k++) {
            EXPECT_EQ(px(k, 5), c.top_left);
            EXPECT_EQ(px(5, k), c.top_left);
            EXPECT_EQ(px(9 - k, 5), c.bottom_right);
            EXPECT_EQ(px(5, 9 - k), c.bottom_right);
        }
        EXPECT_EQ(px(9, 0), c.bottom_right) << "the top-right corner is the bottom-right's";
        EXPECT_EQ(px(c.width, 5), GE_BLUE);
        EXPECT_EQ(px(10, 5), GE_BLUE);
    }
    // Outward, a one-pixel ring round the rectangle.
    clear();
    QwRect r{10, 10, 20, 20};
    gdi_draw_edge(dc, &r, EDGE_RECESS, 1, -1, 0);
    EXPECT_EQ(px(9, 15), dark);
    EXPECT_EQ(px(15, 9), dark);
    EXPECT_EQ(px(20, 15), lit);
    EXPECT_EQ(px(15, 20), lit);
    EXPECT_EQ(px(10, 10), GE_BLUE);
    EXPECT_EQ(px(19, 19), GE_BLUE);
}

// A caption 30 wide and 14 high: the top line through its middle, open from left + 8 to
// left + 42 for the frame; a Plinth breaks between left + 10 and left + 40.
TEST_F(GuiEdges, ACaptionLeavesAGapInTheTopEdge) {
    const uint32_t caption = 30 | 14u << 16;
    QwRect r{10, 10, 100, 60};
    QwGdiObj pen = qw_create_pen(PS_SOLID, 1, GE_RED), old = qw_select_object(dc, pen);
    gdi_draw_frame_gap(dc, &r, 0, 0, caption);
    std::vector<GeLine> l = lines();
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0].points.front().x, 18);
    EXPECT_EQ(l[0].points.front().y, 17);
    EXPECT_EQ(l[0].points.back().x, 52);
    EXPECT_EQ(l[0].points.back().y, 17);
    EXPECT_EQ(px(18, 17), GE_RED);
    for (int32_t x = 19; x <= 52; x++) EXPECT_EQ(px(x, 17), GE_BLUE) << x;
    EXPECT_EQ(px(53, 17), GE_RED);
    EXPECT_EQ(px(10, 12), GE_BLUE) << "nothing above the top line";
    EXPECT_EQ(px(10, 30), GE_RED);
    // A gap of its own: from its start − 2 to its end + 2, never past the right edge.
    clear();
    gdi_draw_frame_gap(dc, &r, 40, 99, caption);
    l = lines();
    EXPECT_EQ(l[0].points.front().x, 38);
    EXPECT_EQ(l[0].points.back().x, 100);
    qw_select_object(dc, old);
    qw_delete_object(pen);

    clear();
    gdi_draw_edge(dc, &r, EDGE_PLINTH, 1, 1, caption);
    const QwColor lit = ge_sys(COLOR_BTNHIGHLIGHT);
    EXPECT_EQ(px(19, 17), lit);
    for (int32_t x = 20; x < 50; x++) EXPECT_EQ(px(x, 17), GE_BLUE) << x;
    EXPECT_EQ(px(50, 17), lit);
    EXPECT_EQ(px(98, 17), lit);
    EXPECT_EQ(px(99, 17), ge_sys(COLOR_BTNSHADOW)) << "the right side rises to the caption's middle";
    EXPECT_EQ(px(99, 16), GE_BLUE);
    // A Groove's gap runs from left + 10 over the caption's width.
    clear();
    gdi_draw_edge(dc, &r, EDGE_GROOVE, 2, 1, caption);
    l = lines();
    ASSERT_EQ(l.size(), 2u);
    EXPECT_EQ(l[0].points.front().x, 18);
    EXPECT_EQ(l[0].points.back().x, 52);
}

// Style 8, the sunken client edge: outward a Recess one step out with the frame-pen and face-pen
// ring between it and the rectangle; inward the same two rings inside the rectangle. None,
// Default and Dialog draw nothing; the widths are the one table's.
TEST_F(GuiEdges, TheClientEdgeAndTheStylesThatDrawNothing) {
    QwRect r{10, 10, 40, 30};
    struct Case {
        int direction;
        QwRect recess;       // the Recess's top-left line
        QwPoint frame[3];    // the ring's lit corner in the frame pen
        QwPoint face[3];     // and its other corner in the face pen
    } cases[] = {
        {-1, {8, 8, 42, 31}, {{9, 30}, {9, 9}, {40, 9}}, {{40, 9}, {40, 30}, {9, 30}}},
        {1, {10, 10, 39, 29}, {{11, 28}, {11, 11}, {38, 11}}, {{38, 11}, {38, 28}, {11, 28}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.direction);
        clear();
        gdi_draw_edge(dc, &r, EDGE_CLIENT, 2, c.direction, 0);
        std::vector<GeLine> l = lines();
        ASSERT_EQ(l.size(), 4u);
        EXPECT_EQ(l[0].colour, ge_sys(COLOR_BTNSHADOW));
        EXPECT_TRUE(ge_same(ge_box(l[0]), c.recess));
        EXPECT_EQ(l[1].colour, ge_sys(COLOR_BTNHIGHLIGHT));
        EXPECT_EQ(l[2].colour, ge_sys(COLOR_WINDOWFRAME));
        EXPECT_EQ(l[3].colour, ge_sys(COLOR_BTNFACE));
        for (int i = 0; i < 3; i++) {
            EXPECT_EQ(l[2].points[i].x, c.frame[i].x) << i;
            EXPECT_EQ(l[2].points[i].y, c.frame[i].y) << i;
            EXPECT_EQ(l[3].points[i].x, c.face[i].x) << i;
            EXPECT_EQ(l[3].points[i].y, c.face[i].y) << i;
        }
        // Two rings, on the rectangle's side of its edges as the direction says.
        int32_t out = c.direction < 0 ? 1 : 0;
        EXPECT_EQ(px(10 - 2 * out, 20), ge_sys(COLOR_BTNSHADOW));
        EXPECT_EQ(px(11 - 2 * out, 20), ge_sys(COLOR_WINDOWFRAME));
        EXPECT_EQ(px(38 + 2 * out, 20), ge_sys(COLOR_BTNFACE));
        EXPECT_EQ(px(39 + 2 * out, 20), ge_sys(COLOR_BTNHIGHLIGHT));
        EXPECT_EQ(px(c.direction < 0 ? 10 : 12, 20), GE_BLUE);
        EXPECT_EQ(px(c.direction < 0 ? 42 : 40, 20), GE_BLUE);
    }
    for (int style : {(int)EDGE_NONE, (int)EDGE_DEFAULT, (int)EDGE_DIALOG, 9, -1}) {
        clear();
        gdi_draw_edge(dc, &r, style, 2, 1, 0);
        gdi_draw_edge_nobrush(dc, &r, style, -1, 0);
        EXPECT_TRUE(records().empty()) << style;
    }
    const int widths[EDGE_STYLES] = {0, 1, 1, 2, 2, 1, 0, 0, 2};
    for (int s = 0; s < EDGE_STYLES; s++) {
        EXPECT_EQ(EdgeWidthTable[s], widths[s]) << s;
        EXPECT_EQ(gui_edge_border_width(s), widths[s]) << s;
    }
    // A null DC or a rectangle turned inside out draws nothing.
    QwRect inside_out{40, 30, 10, 10};
    clear();
    gdi_draw_edge(dc, &inside_out, EDGE_PLINTH, 1, 1, 0);
    gdi_draw_edge(0, &r, EDGE_PLINTH, 1, 1, 0);
    gdi_draw_frame_gap(dc, &inside_out, 0, 0, 0);
    EXPECT_TRUE(records().empty());
}

// Captions of check boxes and radio buttons: "&" takes no room, the alignments place the text,
// it is centred vertically.
TEST_F(GuiEdges, CaptionLayoutByAlignment) {
    struct Case {
        const char16_t *text;
        int alignment;
        int32_t left, right;
    } cases[] = {
        {u"&Yes", 3, 28, 49},    // after the glyph, "Yes" 21 wide
        {u"&Wil", 0, 28, 45},    // "Wil": 11 + 3 + 3
        {u"&Yes", 2, 11, 32},    // at left + 1
        {u"&Yes", 5, 40, 61},    // text and glyph centred: (10 + 110 − 21 − 18) ÷ 2
        {u"&Yes", 6, 40, 61},
        {u"", 5, 53, 53},        // a glyph alone: (10 + 110 − 13) ÷ 2
        {u"a&&b", 3, 28, 49},    // "a&b"
    };
    for (const Case &c : cases) {
        QwRect r{10, 10, 110, 40};
        gdi_layout_caption_rect(dc, c.text, &r, c.alignment);
        EXPECT_EQ(r.left, c.left) << c.alignment;
        EXPECT_EQ(r.right, c.right) << c.alignment;
        int32_t h = c.text[0] ? 16 : 0;
        EXPECT_EQ(r.top, (10 + 40 - h) / 2);
        EXPECT_EQ(r.bottom, r.top + h);
    }
}

// The check glyph: column and row of the bitmap, placed by alignment, centred vertically; the
// answer is the glyph's width.
TEST_F(GuiEdges, CheckGlyphsComeFromTheirCellOfTheBitmap) {
    struct Case {
        int row, alignment, checked;
        bool read_only, pushed, disabled;
        int32_t x, column;
    } cases[] = {
        {0, 3, 0, false, false, false, 10, 0},  {0, 3, 1, false, false, false, 10, 1},
        {1, 2, 1, true, false, false, 96, 3},   {1, 0, 0, false, true, false, 10, 2},
        {0, 5, 0, false, false, true, 40, 2},
    };
    for (const Case &c : cases) {
        clear();
        QwRect r{10, 10, 110, 40};
        EXPECT_EQ(gdi_draw_check_glyph(dc, &r, c.row, c.alignment, c.checked, c.read_only, c.pushed, c.disabled,
                                       u"&Yes"),
                  13);
        std::vector<QwDraw> blit = of(QW_DRAW_IMAGE);
        ASSERT_EQ(blit.size(), 1u);
        EXPECT_EQ(blit[0].box.left, c.x) << c.alignment;
        EXPECT_EQ(blit[0].box.top, (10 + 40 - 13) / 2);
        EXPECT_EQ(blit[0].box.right - blit[0].box.left, 13);
        EXPECT_EQ(blit[0].from.left, c.column * 13);
        EXPECT_EQ(blit[0].from.top, c.row * 13);
        EXPECT_EQ(blit[0].source, BitmapSlots[GDI_SLOT_CHECKBOXES].bitmap);
    }
    // The checked box shows its mark; a bitmap found nowhere blits nothing and answers 0.
    EXPECT_EQ(px(40 + 6, 18 + 6), ge_sys(COLOR_BTNFACE)) << "the greyed glyph's inside";
    clear();
    QwRect r{10, 10, 110, 40};
    qw_delete_object(BitmapSlots[GDI_SLOT_CHECKBOXES].bitmap);
    BitmapSlots[GDI_SLOT_CHECKBOXES].bitmap = 0;
    EXPECT_EQ(gdi_draw_check_glyph(dc, &r, 0, 3, 1, false, false, false, u"x"), 0);
    EXPECT_TRUE(of(QW_DRAW_IMAGE).empty());
    gdi_load_bitmaps();
}

// Captions: nothing for an empty text; disabled text embossed; the focus frame erased with the
// face pen, then drawn when asked.
TEST_F(GuiEdges, CaptionsAndTheirFocusFrame) {
    QwRect r{10, 10, 110, 40};
    gdi_draw_caption(dc, u"", &r, 3, true);
    gdi_draw_caption(dc, nullptr, &r, 3, true);
    EXPECT_TRUE(records().empty());
    qw_set_text_color(dc, GE_RED);
    gdi_draw_caption(dc, u"&Yes", &r, 3, true);
    std::vector<QwDraw> t = of(QW_DRAW_TEXT);
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].text, u"Yes");
    EXPECT_EQ(t[0].colors[0], GE_RED);
    EXPECT_EQ(t[0].bk_mode, TRANSPARENT);
    EXPECT_EQ(t[0].box.left, 28);
    clear();
    gdi_draw_caption(dc, u"&Yes", &r, 3, false);
    t = of(QW_DRAW_TEXT);
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0].colors[0], ge_sys(COLOR_BTNHIGHLIGHT));
    EXPECT_EQ(t[0].box.left, t[1].box.left + 1);
    EXPECT_EQ(t[0].box.top, t[1].box.top + 1);
    EXPECT_EQ(t[1].colors[0], ge_sys(COLOR_GRAYTEXT));
    EXPECT_EQ(qw_get_text_color(dc), ge_sys(COLOR_GRAYTEXT)) << "left as last set";

    clear();
    gdi_draw_caption_focus(dc, u"&Yes", &r, 3, false);
    std::vector<QwDraw> s = of(QW_DRAW_SHAPE);
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].shape, QW_SHAPE_RECT);
    EXPECT_EQ(s[0].colors[0], ge_sys(COLOR_BTNFACE));
    EXPECT_EQ(s[0].brush_style, BS_NULL);
    EXPECT_EQ(s[0].points[0].x, 27);
    EXPECT_EQ(s[0].points[1].x, 50);
    clear();
    gdi_draw_caption_focus(dc, u"&Yes", &r, 3, true);
    s = of(QW_DRAW_SHAPE);
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[1].shape, QW_SHAPE_FOCUS);
    EXPECT_EQ(s[1].points[0].x, 27);
    // Kept inside the rectangle, and left of at least 0.
    clear();
    QwRect tight{-10, 17, 100, 33};
    gdi_draw_caption_focus(dc, u"Yes", &tight, 2, true);
    s = of(QW_DRAW_SHAPE);
    EXPECT_EQ(s[0].points[0].x, 0);
    EXPECT_EQ(s[0].points[1].x, 13);
    EXPECT_EQ(s[0].points[0].y, 17);
    EXPECT_EQ(s[0].points[1].y, 33);
}

// GrayStringW with a brush of the text colour; the size given is the rectangle's right and
// bottom, so text drawn unclipped in (0, 0, width, height) reaches that far.
TEST_F(GuiEdges, GreyedTextThroughGrayString) {
    qw_set_text_color(dc, GE_RED);
    QwRect r{30, 0, 40, 20};
    gdi_gray_string(dc, u"WWWWWWWW", -1, &r, DT_NOCLIP | DT_SINGLELINE);
    std::vector<QwDraw> t = of(QW_DRAW_TEXT);
    ASSERT_FALSE(t.empty());
    EXPECT_TRUE(t[0].gray);
    int past_width = 0, past_right = 0;
    for (int32_t y = 0; y < 20; y++)
        for (int32_t x = 0; x < 120; x++)
            if (px(x, y) == GE_RED) {
                past_width += x >= 40 + 4;
                past_right += x >= 30 + 40;
            }
    EXPECT_GT(past_width, 0) << "drawn beyond the rectangle's width";
    EXPECT_EQ(past_right, 0) << "not beyond its right";
    clear();
    QwRect inside_out{40, 0, 30, 20};
    gdi_gray_string(dc, u"W", -1, &inside_out, 0);
    EXPECT_TRUE(records().empty());
}

// Tab outlines of tab_outline's points: raised lights the side's first run and shadows the
// second, sunken the reverse, flat fills and frames; a selected raised tab is outlined in the
// frame colour first and drawn one pixel inside; other looks draw nothing.
TEST_F(GuiEdges, TabShapesLightTheirRunsBySide) {
    QwGdiObj brush = qw_create_solid_brush(GE_RED);
    QwPoint pts[6];
    tab_outline(pts, 10, 10, 60, 40, 0, 1);
    const QwColor lit = ge_sys(COLOR_BTNHIGHLIGHT), dark = ge_sys(COLOR_BTNSHADOW);
    for (int look : {1, 2}) {
        clear();
        gdi_draw_tab_shape(dc, 10, 10, 60, 40, look, false, brush, 1);
        std::vector<QwDraw> s = of(QW_DRAW_SHAPE);
        ASSERT_EQ(s.size(), 3u) << look;
        EXPECT_EQ(s[0].shape, QW_SHAPE_POLYGON);
        EXPECT_EQ(s[0].colors[0], ge_sys(COLOR_WINDOWFRAME));
        EXPECT_EQ(s[0].colors[1], GE_RED);
        EXPECT_EQ(s[1].colors[0], look == 1 ? lit : dark);
        ASSERT_EQ(s[1].points.size(), 3u);
        EXPECT_EQ(s[1].points[0].x, pts[0].x);
        EXPECT_EQ(s[1].points[2].y, pts[2].y);
        EXPECT_EQ(s[2].colors[0], look == 1 ? dark : lit);
        ASSERT_EQ(s[2].points.size(), 4u);
        EXPECT_EQ(s[2].points[3].x, pts[5].x);
    }
    clear();
    QwGdiObj pen = qw_create_pen(PS_SOLID, 1, GE_RED), old = qw_select_object(dc, pen);
    gdi_draw_tab_shape(dc, 10, 10, 60, 40, 0, false, brush, 1);
    std::vector<QwDraw> s = of(QW_DRAW_SHAPE);
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[0].shape, QW_SHAPE_POLYGON);
    EXPECT_EQ(s[0].colors[0], ge_sys(COLOR_WINDOWFRAME));
    EXPECT_EQ(s[1].colors[0], GE_RED) << "the outline again in the caller's pen";
    clear();
    gdi_draw_tab_shape(dc, 10, 10, 60, 40, 1, true, brush, 1);
    s = of(QW_DRAW_SHAPE);
    ASSERT_EQ(s.size(), 4u);
    EXPECT_EQ(s[0].colors[0], ge_sys(COLOR_WINDOWFRAME));
    EXPECT_EQ(s[0].points[0].x, pts[0].x);
    EXPECT_EQ(s[1].points[0].x, pts[0].x + 1) << "one pixel inside";
    for (int look : {3, 5, -1}) {
        clear();
        gdi_draw_tab_shape(dc, 10, 10, 60, 40, look, false, brush, 1);
        EXPECT_TRUE(records().empty()) << look;
    }
    EXPECT_EQ(qw_get_current_object(dc, OBJ_PEN), pen);
    qw_select_object(dc, old);
    qw_delete_object(pen);
    qw_delete_object(brush);
}

// A 43-pixel strip: four cells of 10, each outlined, lit top-left, shadowed bottom-right, the
// first set's pictures centred in them; vertical strips take the vertical pictures.
TEST_F(GuiEdges, ButtonStripsMakeFourEqualCells) {
    QwRect r{10, 10, 53, 26};
    gdi_draw_button_strip(dc, &r, true, 0, EDGE_NONE);
    std::vector<GeLine> l = lines();
    ASSERT_EQ(l.size(), 12u);
    std::vector<QwDraw> blits = of(QW_DRAW_IMAGE);
    ASSERT_EQ(blits.size(), 4u);
    for (int i = 0; i < 4; i++) {
        int32_t left = 10 + 10 * i;
        EXPECT_TRUE(ge_same(ge_box(l[3 * i]), QwRect{left, 10, left + 9, 25})) << i;
        EXPECT_EQ(l[3 * i + 1].colour, ge_sys(COLOR_BTNHIGHLIGHT));
        EXPECT_EQ(l[3 * i + 2].colour, ge_sys(COLOR_BTNSHADOW));
        EXPECT_EQ(blits[i].source, BitmapSlots[GDI_SLOT_STRIPS + i].bitmap);
        EXPECT_EQ(blits[i].box.left, left) << "a 16-pixel picture cut to the cell";
        EXPECT_EQ(blits[i].box.right, left + 10);
        EXPECT_EQ(blits[i].from.left, 3);
    }
    // Cells as large as the pictures: centred whole; the second set; vertical; with an edge.
    clear();
    QwRect tall{10, 5, 30, 70};
    gdi_draw_button_strip(dc, &tall, false, 1, EDGE_PLINTH);
    blits = of(QW_DRAW_IMAGE);
    ASSERT_EQ(blits.size(), 4u);
    EXPECT_EQ(blits[1].source, BitmapSlots[GDI_SLOT_STRIPS + 8 + 4 + 1].bitmap);
    EXPECT_EQ(blits[1].box.left, 12);
    EXPECT_EQ(blits[1].box.top, 5 + 16);
    EXPECT_EQ(blits[1].from.left, 0);
    EXPECT_EQ(px(9, 30), ge_sys(COLOR_BTNHIGHLIGHT)) << "the Plinth outside the strip";
}


// The frame size by style; the 3-D frame of a window with a border, a thick frame, a vertical
// scroll bar and a caption: the border, the face band as wide as the frame, the raised edge, the
// scroll bar's line and the caption's Recess; nothing for an iconic window or one without a frame.
TEST_F(GuiEdges, TheThreeDFrameOfAWindow) {
    const int32_t fx = qw_get_system_metrics(SM_CXFRAME), fy = qw_get_system_metrics(SM_CYFRAME);
    const int32_t dx = qw_get_system_metrics(SM_CXDLGFRAME), dy = qw_get_system_metrics(SM_CYDLGFRAME);
    EXPECT_EQ(gdi_frame_size(WS_THICKFRAME, WS_EX_DLGMODALFRAME), fx + 65536 * fy);
    EXPECT_EQ(gdi_frame_size(0, WS_EX_DLGMODALFRAME), dx + 1 + 65536 * (dy + 1));
    EXPECT_EQ(gdi_frame_size(WS_BORDER | WS_CAPTION, 0), 0);
    const uint32_t style = WS_VISIBLE | WS_BORDER | WS_THICKFRAME | WS_VSCROLL | WS_CAPTION;
    QwHwnd w = qw_create_window(0, u"STATIC", u"", style, 10, 10, 100, 80, 0, 0, 0);
    ASSERT_NE(w, 0u);
    qwt_pump();
    const QwColor lit = ge_sys(COLOR_BTNHIGHLIGHT), dark = ge_sys(COLOR_BTNSHADOW), frame = ge_sys(COLOR_WINDOWFRAME);
    size_t from = qw_display_list(w).size();
    gdi_draw_3d_frame(w);
    std::vector<QwDraw> all(qw_display_list(w).begin() + (ptrdiff_t)from, qw_display_list(w).end());
    std::vector<GeLine> l;
    int bands = 0;
    for (const QwDraw &d : all) {
        if (d.kind == QW_DRAW_SHAPE && d.shape == QW_SHAPE_LINE) l.push_back({d.colors[0], d.points});
        if (d.kind == QW_DRAW_SHAPE && d.shape == QW_SHAPE_RECT) {
            bands++;
            EXPECT_EQ(d.pen_width, fx);
            EXPECT_EQ(d.colors[0], ge_sys(COLOR_BTNFACE));
        }
    }
    EXPECT_EQ(bands, 1);
    ASSERT_EQ(l.size(), 7u);
    EXPECT_EQ(l[0].colour, dark) << "the border, top-left";
    EXPECT_TRUE(ge_same(ge_box(l[0]), QwRect{0, 0, 100, 79}));
    EXPECT_EQ(l[1].colour, frame) << "the border, bottom-right";
    EXPECT_EQ(l[2].colour, lit) << "raised, one inside the border";
    EXPECT_TRUE(ge_same(ge_box(l[2]), QwRect{1, 1, 99, 78}));
    EXPECT_EQ(l[3].colour, dark);
    EXPECT_EQ(l[4].colour, frame) << "the scroll bar's line";
    EXPECT_EQ(l[4].points[0].x, 99 - fx);
    EXPECT_EQ(l[4].points[1].x, 99 - fx);
    EXPECT_EQ(l[5].colour, dark) << "the caption's Recess";
    EXPECT_EQ(l[6].colour, lit);
    QwRect bar = ge_box(l[5]);
    EXPECT_EQ(bar.left, 1 + fx - 1);
    EXPECT_EQ(bar.top, 1 + fy - 1);
    EXPECT_EQ(ge_box(l[6]).bottom, 1 + fy + qw_get_system_metrics(SM_CYCAPTION) - 2);
    // Iconic, or without a frame: nothing.
    qw_show_window(w, SW_MINIMIZE);
    from = qw_display_list(w).size();
    gdi_draw_3d_frame(w);
    EXPECT_EQ(qw_display_list(w).size(), from);
    qw_destroy_window(w);
    w = qw_create_window(0, u"STATIC", u"", WS_VISIBLE | WS_BORDER | WS_CAPTION, 10, 10, 100, 80, 0, 0, 0);
    from = qw_display_list(w).size();
    gdi_draw_3d_frame(w);
    EXPECT_EQ(qw_display_list(w).size(), from);
    gdi_draw_3d_frame(0);
    qw_destroy_window(w);
    EXPECT_EQ(qw_dc_count(), 1u) << "the window DC released";
}

// The shared bitmaps: every slot loaded; after the face colour changes and the shared objects
// are made again, the strips and the glyphs' background show the new colour, and the old
// objects are gone.
TEST_F(GuiEdges, BitmapsAndPensFollowTheSystemColours) {
    gdi_load_bitmaps();
    for (int i = 0; i < GDI_BITMAP_SLOTS; i++) EXPECT_NE(BitmapSlots[i].bitmap, 0u) << "slot " << i;
    EXPECT_NE(gdi_combo_arrow.bitmap, 0u);
    EXPECT_EQ(gdi_combo_arrow.size.bmWidth, 16);
    const GdiSharedPens &pens = gdi_pens();
    size_t process = qw_gdi_process_objects(), live = qw_gdi_live_objects();
    const QwColor old_face = ge_sys(COLOR_BTNFACE), new_face = QW_RGB(10, 120, 30);
    auto pixel_of = [](QwGdiObj bitmap, int32_t x, int32_t y) {
        QwHdc mem = qw_create_compatible_dc(0);
        QwGdiObj old = qw_select_object(mem, bitmap);
        QwColor c = qw_get_pixel(mem, x, y);
        qw_select_object(mem, old);
        qw_delete_dc(mem);
        return c;
    };
    QwGdiObj strip = BitmapSlots[GDI_SLOT_STRIPS].bitmap, glyphs = BitmapSlots[GDI_SLOT_CHECKBOXES].bitmap;
    EXPECT_EQ(pixel_of(strip, 8, 1), old_face);
    EXPECT_EQ(pixel_of(glyphs, 0, 16), old_face) << "the white round the radio glyphs flooded";
    EXPECT_EQ(pixel_of(glyphs, 51, 16), old_face);
    EXPECT_EQ(qw_object_color(pens.face), old_face);
    ASSERT_TRUE(qwt_set_sys_color(COLOR_BTNFACE, new_face));
    // What the Root window does on WM_SYSCOLORCHANGE.
    gdi_delete_pens();
    gdi_create_pens();
    gdi_reload_dib_bitmaps();
    EXPECT_EQ(qw_object_color(gdi_pens().face), new_face);
    EXPECT_EQ(qw_object_color(gdi_pens().face_brush), new_face);
    EXPECT_EQ(qw_object_color(strip), CLR_INVALID) << "the old strip is gone";
    strip = BitmapSlots[GDI_SLOT_STRIPS].bitmap;
    glyphs = BitmapSlots[GDI_SLOT_CHECKBOXES].bitmap;
    EXPECT_EQ(pixel_of(strip, 8, 1), new_face);
    EXPECT_EQ(pixel_of(glyphs, 0, 16), new_face);
    EXPECT_EQ(pixel_of(glyphs, 51, 16), new_face);
    EXPECT_EQ(pixel_of(glyphs, 6, 6), QW_RGB(255, 255, 255)) << "inside a check box stays white";
    EXPECT_EQ(qw_gdi_process_objects(), process) << "as many shared objects as before";
    EXPECT_EQ(qw_gdi_live_objects(), live);
    // Strips drawn now show the new face.
    clear();
    QwRect r{0, 0, 43, 16};
    gdi_draw_button_strip(dc, &r, true, 0, EDGE_NONE);
    EXPECT_EQ(pixel_of(strip, 5, 12), new_face);
    EXPECT_EQ(px(2, 12), new_face) << "the picture's face, centred in the 10-pixel cell";
    gdi_delete_pens();
}

// ---- With GUI objects: child edges on their parents, owner-drawn check boxes, grips ----

class GuiEdgeObjects : public ::testing::Test {
protected:
    QwHdc dc = 0;
    QwGdiObj bitmap = 0, old = 0;
    size_t mark = 0;
    void SetUp() override {
        guitest_begin();
        run({u"'F'⎕WC'Form' 'Edges' (10 10) (200 300) ('Coord' 'Pixel')"});
        qwt_pump();
        dc = qw_create_compatible_dc(0);
        bitmap = qw_create_bitmap(120, 60, 1, 32, nullptr);
        old = qw_select_object(dc, bitmap);
    }
    void TearDown() override {
        qw_select_object(dc, old);
        qw_delete_object(bitmap);
        qw_delete_dc(dc);
        guitest_end();
        gui_unregister_classes();
    }
    static void run(const std::vector<std::u16string> &lines) {
        HarnessRun r = harness_run(lines);
        for (const HarnessError &e : r.errors) ADD_FAILURE() << "error " << e.number << " at line " << e.input;
    }
    static Word object(const char16_t *name) { return gui_index_of_name(name, std::u16string(name).size()); }
    static QwHwnd window(const char16_t *name) { return guitest_hwnd(object(name)); }
    void clear() { mark = qwt_dc_records(dc).size(); }
    std::vector<QwDraw> records() {
        const std::vector<QwDraw> &all = qwt_dc_records(dc);
        return std::vector<QwDraw>(all.begin() + (ptrdiff_t)mark, all.end());
    }
    // The form's line records from a mark on, in its client coordinates.
    static std::vector<GeLine> form_lines(size_t from) {
        QwHwnd f = window(u"F");
        QwPoint o = qw_client_origin(f);
        std::vector<GeLine> out;
        const std::vector<QwDraw> &all = qw_display_list(f);
        for (size_t i = from; i < all.size(); i++)
            if (all[i].kind == QW_DRAW_SHAPE && all[i].shape == QW_SHAPE_LINE) {
                GeLine l{all[i].colors[0], all[i].points};
                for (QwPoint &p : l.points) p = QwPoint{p.x - o.x, p.y - o.y};
                out.push_back(l);
            }
        return out;
    }
    static QwColor form_pixel(int32_t x, int32_t y) {
        QwHwnd f = window(u"F");
        QwPoint o = qw_client_origin(f);
        return qw_surface_pixel(qw_window(f)->surface, o.x + x, o.y + y);
    }
};

// On the parent's DC around the child's window: Recess and Plinth a one-pixel ring just
// outside it, the other styles the edge drawn outward.
TEST_F(GuiEdgeObjects, AChildsEdgeIsDrawnOnItsParentJustOutsideIt) {
    run({u"'F.L'⎕WC'Label' 'x' (10 20) (20 100)"});
    QwHwnd f = window(u"F"), l = window(u"F.L");
    const QwColor lit = ge_sys(COLOR_BTNHIGHLIGHT), dark = ge_sys(COLOR_BTNSHADOW);
    for (int style : {(int)EDGE_RECESS, (int)EDGE_PLINTH}) {
        size_t from = qw_display_list(f).size();
        gui_draw_child_edge(f, l, style);
        std::vector<GeLine> lines = form_lines(from);
        ASSERT_EQ(lines.size(), 2u) << style;
        QwColor first = style == EDGE_RECESS ? dark : lit, second = style == EDGE_RECESS ? lit : dark;
        EXPECT_EQ(lines[0].colour, first);
        EXPECT_TRUE(ge_same(ge_box(lines[0]), QwRect{19, 9, 120, 30}));
        EXPECT_EQ(lines[1].colour, second);
        EXPECT_TRUE(ge_same(ge_box(lines[1]), QwRect{19, 8, 120, 30}));
        EXPECT_EQ(form_pixel(19, 20), first);
        EXPECT_EQ(form_pixel(60, 9), first);
        EXPECT_EQ(form_pixel(120, 20), second);
        EXPECT_EQ(form_pixel(60, 30), second);
        EXPECT_EQ(form_pixel(119, 9), first) << "the top reaches the last column over the child";
        EXPECT_EQ(form_pixel(120, 9), second) << "the right side closes the corner";
    }
    EXPECT_EQ(qw_dc_count(), 1u) << "only the test's own DC is left";
    size_t from = qw_display_list(f).size();
    gui_draw_child_edge(f, l, EDGE_GROOVE);
    EXPECT_EQ(form_lines(from).size(), 2u);
    EXPECT_EQ(form_pixel(18, 20), dark);
    EXPECT_EQ(form_pixel(19, 20), lit);
    EXPECT_EQ(form_pixel(120, 20), dark);
    EXPECT_EQ(form_pixel(121, 20), lit);
    from = qw_display_list(f).size();
    gui_draw_child_edge(f, l, EDGE_NONE);
    gui_draw_child_edge(f, l, EDGE_DEFAULT);
    gui_draw_child_edge(0, l, EDGE_RECESS);
    EXPECT_TRUE(form_lines(from).empty());
}

// From APL: a form paints its children's EdgeStyle borders round them, and again after ⎕WS
// changes the style (the old band erased).
TEST_F(GuiEdgeObjects, FormsPaintTheirChildrensEdges) {
    run({u"'F.P'⎕WC'Label' 'p' (10 20) (20 100) ('EdgeStyle' 'Plinth')",
         u"'F.G'⎕WC'Label' 'g' (60 20) (20 100) ('EdgeStyle' 'Groove')",
         u"'F.N'⎕WC'Label' 'n' (110 20) (20 100)"});
    qwt_pump();
    const QwColor lit = ge_sys(COLOR_BTNHIGHLIGHT), dark = ge_sys(COLOR_BTNSHADOW), face = ge_sys(COLOR_BTNFACE);
    struct Probe {
        int32_t x, y;
        QwColor c;
    };
    const Probe plinth[] = {{19, 20, lit}, {60, 9, lit}, {120, 20, dark}, {60, 30, dark}, {18, 20, face}};
    const Probe groove[] = {{18, 70, dark}, {19, 70, lit}, {120, 70, dark}, {121, 70, lit}, {60, 58, dark},
                            {60, 59, lit}, {17, 70, face}};
    const Probe none[] = {{19, 120, face}, {120, 120, face}, {60, 109, face}};
    for (const Probe &p : plinth) EXPECT_EQ(form_pixel(p.x, p.y), p.c) << "Plinth at " << p.x << "," << p.y;
    for (const Probe &p : groove) EXPECT_EQ(form_pixel(p.x, p.y), p.c) << "Groove at " << p.x << "," << p.y;
    for (const Probe &p : none) EXPECT_EQ(form_pixel(p.x, p.y), p.c) << "no edge at " << p.x << "," << p.y;
    run({u"'F.G'⎕WS'EdgeStyle' 'Plinth'"});
    qwt_pump();
    EXPECT_EQ(form_pixel(18, 70), face) << "the groove's outer ring erased";
    EXPECT_EQ(form_pixel(19, 70), lit);
    EXPECT_EQ(form_pixel(120, 70), dark);
    EXPECT_EQ(form_pixel(121, 70), face);
}

// Clearing a child's edge: the parent invalidates the child grown by the edge's width, with
// erase and key 47 marked; a Recess window other than a Group shows its edge itself, and
// Default draws none.
TEST_F(GuiEdgeObjects, ClearingAnEdgeRepaintsItsBandOnTheParent) {
    run({u"'F.G'⎕WC'Group' 'G' (10 150) (50 100) ('EdgeStyle' 'Groove')",
         u"'F.B'⎕WC'Button' 'B' (80 10) (24 80) ('EdgeStyle' 'Recess')",
         u"'F.D'⎕WC'Label' 'D' (120 10) (20 80) ('EdgeStyle' 'Default')",
         u"'F.P'⎕WC'Label' 'P' (150 10) (20 80) ('EdgeStyle' 'Plinth')"});
    qwt_pump();
    QwHwnd f = window(u"F");
    struct Case {
        const char16_t *name;
        bool invalidates;
        QwRect box;
    } cases[] = {{u"F.G", true, {148, 8, 252, 62}},
                 {u"F.B", false, {}},
                 {u"F.D", false, {}},
                 {u"F.P", true, {9, 149, 91, 171}}};
    for (const Case &c : cases) {
        SCOPED_TRACE((char)c.name[2]);
        qw_validate_rect(f, nullptr);
        wprop_remove((uint64_t)f, WPROP_PAINT_CACHE);
        qw_window(f)->erase = false;
        gui_clear_child_edge(object(c.name));
        QwRect r{};
        ASSERT_EQ(qw_get_update_rect(f, &r), c.invalidates);
        EXPECT_EQ(wprop_get((uint64_t)f, WPROP_PAINT_CACHE) != 0, c.invalidates);
        if (!c.invalidates) continue;
        EXPECT_TRUE(ge_same(r, c.box));
        EXPECT_TRUE(qw_window(f)->erase);
    }
    // The mark is no record: dropping the cache leaves it alone.
    gui_paint_cache_drop((uint64_t)f);
    EXPECT_EQ(wprop_get((uint64_t)f, WPROP_PAINT_CACHE), GUI_PAINT_CACHE_MARK);
    gui_clear_child_edge(object(u"F"));  // a top-level window has no parent to paint on
    gui_clear_child_edge(0);
}

// The owner-drawn check box: the fill, the caption, the glyph and the focus frame for the whole
// item; the glyph alone for a selection; the Align, Style and ReadOnly of the object; inside a
// Grid the drawing is 4 pixels in from both sides.
TEST_F(GuiEdgeObjects, OwnerDrawnCheckBoxes) {
    run({u"'F.C'⎕WC'Button' '&Yes' (10 10) (30 120) ('Style' 'Check') ('Align' 'Left')",
         u"'F.R'⎕WC'Button' 'No' (50 10) (30 120) ('Style' 'Radio') ('ReadOnly' 1)"});
    QwHwnd c = window(u"F.C"), radio = window(u"F.R");
    qw_send(c, BM_SETCHECK, 1, 0);
    QwGdiObj brush = qw_create_solid_brush(GE_RED);
    clear();
    gdi_draw_check_button(dc, c, ODA_DRAWENTIRE, ODS_FOCUS, brush);
    std::vector<QwDraw> r = records();
    ASSERT_GE(r.size(), 5u);
    EXPECT_EQ(r[0].kind, QW_DRAW_FILL);
    EXPECT_EQ(r[0].colors[0], GE_RED);
    EXPECT_TRUE(ge_same(r[0].box, QwRect{0, 0, 120, 30}));
    EXPECT_EQ(r[1].kind, QW_DRAW_TEXT);
    EXPECT_EQ(r[1].text, u"Yes");
    EXPECT_EQ(r[1].box.left, 1) << "Align Left: the text at the left";
    EXPECT_EQ(r[2].kind, QW_DRAW_IMAGE);
    EXPECT_EQ(r[2].box.left, 120 - 13 - 1) << "the glyph at the right";
    EXPECT_EQ(r[2].from.left, 13) << "checked";
    EXPECT_EQ(r[2].from.top, 0) << "a check box";
    EXPECT_EQ(r.back().kind, QW_DRAW_SHAPE);
    EXPECT_EQ(r.back().shape, QW_SHAPE_FOCUS);
    EXPECT_EQ(qw_get_bk_color(dc), GE_RED);
    // Disabled: embossed text and the grey glyph.
    clear();
    gdi_draw_check_button(dc, c, ODA_DRAWENTIRE, ODS_DISABLED, brush);
    int texts = 0;
    QwDraw glyph{};
    for (const QwDraw &d : records()) {
        texts += d.kind == QW_DRAW_TEXT;
        if (d.kind == QW_DRAW_IMAGE) glyph = d;
        EXPECT_FALSE(d.kind == QW_DRAW_SHAPE && d.shape == QW_SHAPE_FOCUS);
    }
    EXPECT_EQ(texts, 2);
    EXPECT_EQ(glyph.from.left, 3 * 13);
    // A selection: the glyph alone, pushed; the focus alone.
    clear();
    gdi_draw_check_button(dc, c, ODA_SELECT, ODS_SELECTED, brush);
    r = records();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].kind, QW_DRAW_IMAGE);
    EXPECT_EQ(r[0].from.left, 3 * 13);
    clear();
    gdi_draw_check_button(dc, c, ODA_FOCUS, ODS_FOCUS, brush);
    for (const QwDraw &d : records()) EXPECT_NE(d.kind, QW_DRAW_IMAGE);
    // A read-only radio, glyph on the left; the face brush by default.
    clear();
    gdi_draw_check_button(dc, radio, ODA_DRAWENTIRE, 0, 0);
    r = records();
    EXPECT_EQ(r[0].colors[0], ge_sys(COLOR_BTNFACE));
    for (const QwDraw &d : r)
        if (d.kind == QW_DRAW_IMAGE) {
            EXPECT_EQ(d.box.left, 0);
            EXPECT_EQ(d.from.left, 2 * 13) << "unchecked, read only";
            EXPECT_EQ(d.from.top, 13) << "a radio";
        }
    // A window without an object: BS_LEFTTEXT puts the glyph at the right.
    QwHwnd plain = qw_create_window(0, u"BUTTON", u"Plain", WS_CHILD | BS_AUTOCHECKBOX | BS_LEFTTEXT, 0, 100, 60, 20,
                                    window(u"F"), 0, 0);
    clear();
    gdi_draw_check_button(dc, plain, ODA_SELECT, 0, brush);
    ASSERT_EQ(records().size(), 1u);
    EXPECT_EQ(records()[0].box.left, 60 - 13 - 1);
    qw_destroy_window(plain);
    qw_delete_object(brush);
}

// Inside a Grid a check box is drawn 4 pixels in from both sides.
TEST_F(GuiEdgeObjects, InsideAGridTheCheckBoxIsInset) {
    run({u"'F.G'⎕WC'Grid' ('Posn' 10 10) ('Size' 150 250)",
         u"'F.G.C'⎕WC'Button' 'x' ('Style' 'Check') ('Align' 'Left') ('Posn' 0 0) ('Size' 20 80)"});
    QwHwnd c = window(u"F.G.C");
    ASSERT_NE(c, 0u);
    clear();
    gdi_draw_check_button(dc, c, ODA_DRAWENTIRE, 0, 0);
    std::vector<QwDraw> r = records();
    ASSERT_FALSE(r.empty());
    QwRect client;
    qw_get_client_rect(c, &client);
    EXPECT_EQ(r[0].box.left, 4);
    EXPECT_EQ(r[0].box.right, client.right - 4);
    for (const QwDraw &d : r) {
        if (d.kind == QW_DRAW_IMAGE) {
            EXPECT_EQ(d.box.left, client.right - 4 - 13 - 1);
        }
    }
}

// The grip's diagonals from the area's bottom-right corner by distance; none without an area.
TEST_F(GuiEdgeObjects, TheSizeGripOfABar) {
    run({u"'F.S'⎕WC'Label' '' ('Posn' 100 0) ('Size' 30 60)"});
    Word form = object(u"F"), bar = object(u"F.S");
    gui_rec_set_u32(guitest_rec(form), GREC_FLAGS, gui_rec_flags(guitest_rec(form)) | GF_SIZEABLE);
    QwRect area;
    ASSERT_EQ(sbar_grip_area(bar, &area), 1);
    clear();
    gdi_draw_size_grip(dc, bar);
    std::vector<GeLine> l;
    for (const QwDraw &d : records())
        if (d.kind == QW_DRAW_SHAPE && d.shape == QW_SHAPE_LINE) l.push_back({d.colors[0], d.points});
    ASSERT_EQ(l.size(), 13u);
    const QwColor lit = ge_sys(COLOR_BTNHIGHLIGHT), dark = ge_sys(COLOR_BTNSHADOW), face = ge_sys(COLOR_BTNFACE);
    const int d[13] = {12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0};
    const QwColor c[13] = {lit, dark, dark, face, lit, dark, dark, face, lit, dark, dark, face, face};
    for (int i = 0; i < 13; i++) {
        EXPECT_EQ(l[i].colour, c[i]) << d[i];
        EXPECT_EQ(l[i].points[0].x, area.right - d[i]);
        EXPECT_EQ(l[i].points[0].y, area.bottom);
        EXPECT_EQ(l[i].points[1].x, area.right);
        EXPECT_EQ(l[i].points[1].y, area.bottom - d[i]);
    }
    // The background is the bar's BCol.
    run({u"'F.S'⎕WS'BCol' 200 0 0"});
    clear();
    gdi_draw_size_grip(dc, bar);
    size_t seen = 0;
    for (const QwDraw &x : records()) {
        if (x.kind == QW_DRAW_SHAPE && x.shape == QW_SHAPE_LINE && seen++ == 3) {
            EXPECT_EQ(x.colors[0], GE_RED);
        }
    }
    EXPECT_EQ(seen, 13u);
    // A bar 14 pixels high, or a form that cannot be resized, has no grip.
    for (int step = 0; step < 2; step++) {
        if (step == 0) qw_set_window_pos(window(u"F.S"), 0, 0, 0, 60, 14, SWP_NOZORDER | SWP_NOMOVE);
        else gui_rec_set_u32(guitest_rec(form), GREC_FLAGS, gui_rec_flags(guitest_rec(form)) & ~GF_SIZEABLE);
        clear();
        gdi_draw_size_grip(dc, bar);
        EXPECT_TRUE(records().empty()) << step;
    }
}

// A combo's own frame: none for a drop-down list, down to the list's bottom for a simple one,
// the combo less its edit and list for a drop-down edit.
TEST_F(GuiEdgeObjects, TheFrameRegionOfACombo) {
    run({u"'F.D'⎕WC'Combo' ('Style' 'Drop') ('Posn' 10 10) ('Size' 100 120)",
         u"'F.S'⎕WC'Combo' ('Style' 'Simple') ('Posn' 10 150) ('Size' 100 120)",
         u"'F.E'⎕WC'Combo' ('Style' 'DropEdit') ('Posn' 130 10) ('Size' 100 120)"});
    QwHwnd f = window(u"F");
    EXPECT_EQ(combo_frame_region(window(u"F.D")), 0u);
    QwHwnd simple = window(u"F.S");
    QwGdiObj rgn = combo_frame_region(simple);
    ASSERT_NE(rgn, 0u);
    QwRect box, c = gui_window_rect_in(f, simple);
    ASSERT_TRUE(qw_get_rgn_box(rgn, &box));
    EXPECT_EQ(box.left, c.left);
    EXPECT_EQ(box.top, c.top);
    EXPECT_EQ(box.right, c.right);
    QwHwnd list = combo_list_control(simple);
    EXPECT_EQ(box.bottom, list ? gui_window_rect_in(f, list).bottom : c.bottom);
    qw_delete_object(rgn);
    QwHwnd edit_combo = window(u"F.E");
    rgn = combo_frame_region(edit_combo);
    ASSERT_NE(rgn, 0u);
    c = gui_window_rect_in(f, edit_combo);
    QwHwnd edit = combo_edit_control(edit_combo);
    ASSERT_NE(edit, 0u);
    QwRect e = gui_window_rect_in(f, edit);
    EXPECT_TRUE(qw_pt_in_region(rgn, c.left, c.top)) << "the frame's corner";
    EXPECT_FALSE(qw_pt_in_region(rgn, (e.left + e.right) / 2, (e.top + e.bottom) / 2)) << "the edit cut out";
    EXPECT_TRUE(qw_pt_in_region(rgn, c.right - 1, c.bottom - 1));
    qw_delete_object(rgn);
}

}  // namespace
