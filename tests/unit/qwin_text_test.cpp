// qwin's text output in the test font on a memory DC: the records each call leaves and the
// pixels it paints. At the design size a character's ink is a box from row 3 to row 12: an
// outline for most characters, a bar in the middle column for the narrow ones. Every case
// ends with no drawing object and no DC alive.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/draw/bitmap.h"
#include "host/draw/dc.h"
#include "host/draw/font.h"
#include "host/draw/gdiobj.h"
#include "host/window/qwin_test.h"
#include "host/draw/region.h"
#include "host/draw/text.h"
#include "qwtest.h"

namespace {

const QwColor QWTXT_WHITE = QW_RGB(255, 255, 255), QWTXT_RED = QW_RGB(255, 0, 0), QWTXT_BLACK = 0;

class QwText : public ::testing::Test {
protected:
    QwtestCanvas canvas{};
    QwHdc dc = 0;
    void SetUp() override {
        canvas = qwtest_canvas(64, 40);
        dc = canvas.dc;
        qw_set_text_color(dc, QWTXT_BLACK);
        qw_set_bk_color(dc, QWTXT_RED);
        qw_set_bk_mode(dc, TRANSPARENT);
    }
    void TearDown() override { qwtest_canvas_end(canvas); }
    // Rows y0 … y0 + h − 1 of columns x0 … x0 + w − 1: '#' black, '.' white, 'r' red, '?' other.
    std::string picture(int32_t x0, int32_t y0, int32_t w, int32_t h) {
        std::string s;
        for (int32_t y = y0; y < y0 + h; ++y) {
            for (int32_t x = x0; x < x0 + w; ++x) {
                QwColor p = qwt_dc_pixel(dc, x, y);
                s += p == QWTXT_BLACK ? '#' : p == QWTXT_WHITE ? '.' : p == QWTXT_RED ? 'r' : '?';
            }
            s += '\n';
        }
        return s;
    }
    // The box of the pixels that are not white.
    QwRect inked() {
        QwRect b{64, 40, 0, 0};
        for (int32_t y = 0; y < 40; ++y)
            for (int32_t x = 0; x < 64; ++x)
                if (qwt_dc_pixel(dc, x, y) != QWTXT_WHITE)
                    b = {std::min(b.left, x), std::min(b.top, y), std::max(b.right, x + 1), std::max(b.bottom, y + 1)};
        return b;
    }
    const QwDraw &last() { return qwt_dc_records(dc).back(); }
    size_t runs() { return qwt_dc_records(dc).size() - 1; }  // less the fixture's fill
    int32_t calc(const char16_t *s, uint32_t format, QwRect *r) { return qw_draw_text(dc, s, -1, r, format | DT_CALCRECT); }
};

bool qwtxt_same(const QwRect &a, const QwRect &b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST_F(QwText, TextOutPaintsTheGlyphBoxesAndFillsTheCellOnlyWhenOpaque) {
    EXPECT_TRUE(qw_text_out(dc, 0, 0, u"a.", 2));
    EXPECT_EQ(picture(0, 2, 10, 12),
              "..........\n"
              "######..#.\n"
              "#....#..#.\n"
              "#....#..#.\n"
              "#....#..#.\n"
              "#....#..#.\n"
              "#....#..#.\n"
              "#....#..#.\n"
              "#....#..#.\n"
              "#....#..#.\n"
              "######..#.\n"
              "..........\n");
    EXPECT_TRUE(qwtxt_same(inked(), {0, 3, 9, 13}));
    qw_set_bk_mode(dc, OPAQUE);
    EXPECT_TRUE(qw_text_out(dc, 20, 2, u"a", 1));
    EXPECT_TRUE(qwtxt_same(inked(), {0, 2, 27, 18}));
    EXPECT_EQ(picture(20, 4, 8, 2), "rrrrrrr.\n######r.\n");
    EXPECT_EQ(last().colors[1], QWTXT_RED);
    EXPECT_EQ(last().bk_mode, OPAQUE);
}

TEST_F(QwText, AlignmentPlacesTheCellAroundThePoint) {
    struct {
        uint32_t align;
        QwRect box;
    } const cases[] = {
        {TA_LEFT | TA_TOP, {20, 20, 34, 36}},  {TA_LEFT | TA_BASELINE, {20, 7, 34, 23}}, {TA_LEFT | TA_BOTTOM, {20, 4, 34, 20}},
        {TA_CENTER | TA_TOP, {13, 20, 27, 36}}, {TA_RIGHT | TA_TOP, {6, 20, 20, 36}},    {TA_RIGHT | TA_BASELINE, {6, 7, 20, 23}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.align);
        qw_set_text_align(dc, c.align);
        EXPECT_TRUE(qw_text_out(dc, 20, 20, u"ab", 2));
        EXPECT_TRUE(qwtxt_same(last().box, c.box));
        EXPECT_EQ(last().points[0].x, 20);
        EXPECT_EQ(last().points[0].y, 20);
        EXPECT_EQ(last().edge, c.align);
    }
    // The ink of the last run: the baseline is tmAscent below the cell's top.
    EXPECT_EQ(qwt_dc_pixel(dc, 6, 7 + 12), QWTXT_BLACK);
    EXPECT_EQ(qwt_dc_pixel(dc, 6, 7 + 13), QWTXT_WHITE);
}

TEST_F(QwText, EscapementTurnsTheRunAQuarterCounterClockwise) {
    QwLogFont lf{};
    lf.lfEscapement = 900;
    QwGdiObj f = qw_create_font_indirect(&lf);
    QwGdiObj was = qw_select_object(dc, f);
    qw_set_bk_mode(dc, OPAQUE);
    EXPECT_TRUE(qw_text_out(dc, 10, 30, u"AB", 2));
    EXPECT_TRUE(qwtxt_same(inked(), {10, 16, 26, 30}));
    int32_t painted = 0;
    for (int32_t y = 0; y < 40; ++y)
        for (int32_t x = 0; x < 64; ++x) painted += qwt_dc_pixel(dc, x, y) != QWTXT_WHITE;
    EXPECT_EQ(painted, 16 * 14);
    // The cell's row v lands on column 10 + v; its column u on row 29 − u.
    EXPECT_EQ(qwt_dc_pixel(dc, 13, 29), QWTXT_BLACK);
    EXPECT_EQ(qwt_dc_pixel(dc, 13, 24), QWTXT_BLACK);
    EXPECT_EQ(qwt_dc_pixel(dc, 13, 23), QWTXT_RED);
    EXPECT_EQ(qwt_dc_pixel(dc, 12, 29), QWTXT_RED);
    EXPECT_EQ(last().escapement, 900);
    EXPECT_TRUE(qwtxt_same(last().box, {10, 16, 26, 30}));
    // A half turn runs leftwards above the point; other angles cover their turned cell.
    struct {
        int32_t escapement;
        QwRect box;
    } const cases[] = {{1800, {26, 4, 40, 20}}, {2700, {34, 20, 50, 34}}, {450, {40, 10, 62, 32}}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.escapement);
        lf.lfEscapement = c.escapement;
        QwGdiObj g = qw_create_font_indirect(&lf);
        qw_select_object(dc, g);
        QwRect all{0, 0, 64, 40};
        qw_fill_rect(dc, &all, qw_get_stock_object(WHITE_BRUSH));
        EXPECT_TRUE(qw_text_out(dc, c.box.left == 34 ? 50 : 40, 20, u"AB", 2));
        EXPECT_TRUE(qwtxt_same(last().box, c.box));
        if (c.escapement != 450) {
            EXPECT_TRUE(qwtxt_same(inked(), c.box));
        }
        qw_select_object(dc, f);
        EXPECT_TRUE(qw_delete_object(g));
    }
    qw_select_object(dc, was);
    EXPECT_TRUE(qw_delete_object(f));
}

TEST_F(QwText, EveryRunRecordsItsFontColoursModeAlignmentPointAndString) {
    QwLogFont lf{};
    lf.lfHeight = 20;
    lf.lfWeight = 700;
    lf.lfItalic = lf.lfUnderline = 1;
    QwGdiObj f = qw_create_font_indirect(&lf);
    QwGdiObj was = qw_select_object(dc, f);
    qw_set_text_color(dc, QW_RGB(0, 0, 255));
    qw_set_text_align(dc, TA_BASELINE);
    EXPECT_TRUE(qw_text_out(dc, 3, 30, u"Hi", 2));
    const QwDraw &d = last();
    EXPECT_EQ(d.kind, QW_DRAW_TEXT);
    EXPECT_EQ(d.text, u"Hi");
    EXPECT_EQ(d.face, u"Quorva Test");
    EXPECT_EQ(d.font_height, 20);
    EXPECT_EQ(d.font_weight, 700);
    EXPECT_TRUE(d.italic);
    EXPECT_TRUE(d.underline);
    EXPECT_EQ(d.escapement, 0);
    EXPECT_EQ(d.colors[0], QW_RGB(0, 0, 255));
    EXPECT_EQ(d.colors[1], CLR_INVALID);
    EXPECT_EQ(d.bk_mode, TRANSPARENT);
    EXPECT_EQ(d.edge, TA_BASELINE);
    EXPECT_EQ(d.points[0].x, 3);
    EXPECT_EQ(d.points[0].y, 30);
    EXPECT_FALSE(d.gray);
    // The underline runs under the whole cell, a row below the baseline (tmAscent 16).
    EXPECT_EQ(qwt_dc_pixel(dc, 3, 31), QW_RGB(0, 0, 255));
    EXPECT_EQ(qwt_dc_pixel(dc, 3 + 12, 31), QW_RGB(0, 0, 255));
    EXPECT_EQ(qwt_dc_pixel(dc, 3 + 13, 31), QWTXT_WHITE);
    qw_select_object(dc, was);
    EXPECT_TRUE(qw_delete_object(f));
}

TEST_F(QwText, ExtTextOutFillsAndClipsToItsRectangleAndHonoursTheDcClip) {
    QwRect r{30, 0, 40, 10};
    EXPECT_TRUE(qw_ext_text_out(dc, 0, 0, ETO_OPAQUE, &r, u"", 0, nullptr));
    EXPECT_TRUE(qwtxt_same(inked(), r));
    EXPECT_TRUE(qwtxt_same(last().from, r));
    QwRect c{0, 20, 3, 36};
    EXPECT_TRUE(qw_ext_text_out(dc, 0, 20, ETO_CLIPPED, &c, u"a", 1, nullptr));
    EXPECT_EQ(picture(0, 23, 7, 1), "###....\n");
    const int32_t dx[] = {10, 10};
    EXPECT_TRUE(qw_ext_text_out(dc, 44, 0, 0, nullptr, u"ab", 2, dx));
    EXPECT_EQ(picture(44, 3, 20, 1), "######....######....\n");
    QwGdiObj rgn = qw_create_rect_rgn(0, 0, 50, 3);
    qw_select_clip_rgn(dc, rgn);
    qw_set_bk_mode(dc, OPAQUE);
    EXPECT_TRUE(qw_text_out(dc, 0, 0, u"ab", 2));
    EXPECT_EQ(picture(0, 2, 2, 2), "rr\n..\n");
    qw_select_clip_rgn(dc, 0);
    EXPECT_TRUE(qw_delete_object(rgn));
    EXPECT_FALSE(qw_text_out(dc, 0, 0, u"a", -1));
    EXPECT_FALSE(qw_text_out(0, 0, 0, u"a", 1));
}

TEST_F(QwText, DrawTextMeasuresLinesAndAnswersTheHeight) {
    struct {
        const char16_t *s;
        uint32_t format;
        int32_t right, bottom, width;
    } const cases[] = {
        {u"ab\r\ncde", 0, 21, 32, 100},         {u"ab\r\ncde", DT_SINGLELINE, 35, 16, 100},
        {u"ab\ncde\rf", 0, 21, 48, 100},        {u"&x", 0, 7, 16, 100},
        {u"&x", DT_NOPREFIX, 14, 16, 100},      {u"a&&b", 0, 21, 16, 100},
        {u"ab cd ef", DT_WORDBREAK, 32, 32, 40}, {u"abcdefgh ij", DT_WORDBREAK, 56, 32, 20},
        {u"a\tb", DT_EXPANDTABS, 63, 16, 100},  {u"", 0, 0, 16, 100},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.s, c.s + std::char_traits<char16_t>::length(c.s)));
        QwRect r{0, 0, c.width, 5};
        EXPECT_EQ(calc(c.s, c.format, &r), c.bottom);
        EXPECT_EQ(r.right, c.right);
        EXPECT_EQ(r.bottom, c.bottom);
    }
    EXPECT_EQ(runs(), 0u);
    // The Grid's measures: a 32767 by 32767 rectangle; text past 32767 units is cut there.
    std::u16string big(40000, u'a');
    QwRect r{0, 0, 32767, 32767};
    EXPECT_EQ(qw_draw_text(dc, big.data(), (int32_t)big.size(), &r, DT_CALCRECT | DT_SINGLELINE), 16);
    EXPECT_EQ(r.right, 32767 * 7);
    QwSize sz;
    EXPECT_TRUE(qw_get_text_extent_point32(dc, big.data(), (int32_t)big.size(), &sz));
    EXPECT_EQ(sz.cx, 32767 * 7);
    EXPECT_TRUE(qw_text_out(dc, -100000, 0, big.data(), (int32_t)big.size()));
    EXPECT_EQ(last().text.size(), 32767u);
    EXPECT_EQ(picture(0, 3, 7, 1), "#.#####\n");
    // A rectangle turned inside out draws nothing.
    QwRect bad{10, 0, 5, 10}, flat{0, 10, 5, 0};
    EXPECT_EQ(qw_draw_text(dc, u"a", 1, &bad, 0), 0);
    EXPECT_EQ(qw_draw_text(dc, u"a", 1, &flat, DT_CALCRECT), 0);
    EXPECT_EQ(runs(), 1u);
}

// An expanded tab is room up to the next stop with no ink in it (a menu item's text and its key
// are parted by one): the font's missing-glyph box is not drawn for it.
TEST_F(QwText, DrawTextLeavesAnExpandedTabBlank) {
    QwRect r{0, 0, 64, 40};
    qw_draw_text(dc, u"a\tb", -1, &r, DT_SINGLELINE | DT_EXPANDTABS);
    std::string blank;
    for (int y = 0; y < 10; y++) blank += std::string(49, '.') + "\n";
    EXPECT_EQ(picture(7, 3, 49, 10), blank);
    QwRect ink = inked();
    EXPECT_EQ(ink.left, 0);
    EXPECT_GT(ink.right, 56) << "b after the stop";
    EXPECT_EQ(last().text, u"a b");
}

TEST_F(QwText, DrawTextPlacesItsLinesInTheRectangle) {
    struct {
        QwRect r;
        uint32_t format;
        int32_t x, y, answer;
    } const cases[] = {
        {{0, 0, 40, 30}, DT_SINGLELINE, 0, 0, 16},
        {{0, 0, 40, 30}, DT_SINGLELINE | DT_CENTER, 13, 0, 16},
        {{0, 0, 40, 30}, DT_SINGLELINE | DT_RIGHT, 26, 0, 16},
        {{0, 0, 40, 30}, DT_SINGLELINE | DT_VCENTER, 0, 7, 23},
        {{0, 0, 40, 30}, DT_SINGLELINE | DT_BOTTOM, 0, 14, 30},
        {{0, 0, 40, 30}, DT_BOTTOM, 0, 0, 16},  // several lines: from the top
        {{5, 5, 14, 15}, DT_SINGLELINE | DT_CENTER | DT_VCENTER, 2, 2, 13},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.format);
        QwRect r = c.r;
        EXPECT_EQ(qw_draw_text(dc, u"ab", 2, &r, c.format), c.answer);
        EXPECT_EQ(last().points[0].x, c.x);
        EXPECT_EQ(last().points[0].y, c.y);
        EXPECT_EQ(last().flags, c.format);
    }
    QwRect r{0, 0, 40, 40};
    EXPECT_EQ(qw_draw_text(dc, u"ab cd ef", -1, &r, DT_WORDBREAK | DT_CENTER), 32);
    const std::vector<QwDraw> &list = qwt_dc_records(dc);
    EXPECT_EQ(list[list.size() - 2].text, u"ab cd");
    EXPECT_EQ(list[list.size() - 2].points[0].x, 4);
    EXPECT_EQ(last().text, u"ef");
    EXPECT_EQ(last().points[0].x, 13);
    EXPECT_EQ(last().points[0].y, 16);
}

TEST_F(QwText, EllipsisPrefixesAndClipping) {
    QwRect r{0, 0, 30, 16};
    qw_draw_text(dc, u"abcdefgh", -1, &r, DT_SINGLELINE | DT_END_ELLIPSIS);
    EXPECT_EQ(last().text, u"abc...");
    qw_draw_text(dc, u"abcd", -1, &r, DT_SINGLELINE | DT_END_ELLIPSIS);
    EXPECT_EQ(last().text, u"abcd");
    qw_draw_text(dc, u"a&&b", -1, &r, 0);
    EXPECT_EQ(last().text, u"a&b");
    // "&x" underlines x a row below the baseline; with DT_NOPREFIX "&" is drawn as it is.
    QwRect below{0, 20, 40, 40};
    qw_draw_text(dc, u"&x", -1, &below, 0);
    EXPECT_EQ(last().text, u"x");
    EXPECT_EQ(picture(0, 34, 8, 1), "#######.\n");
    QwRect right{40, 20, 64, 40};
    qw_draw_text(dc, u"&x", -1, &right, DT_NOPREFIX);
    EXPECT_EQ(last().text, u"&x");
    EXPECT_EQ(picture(40, 34, 8, 1), "........\n");
    // Clipped to the rectangle unless DT_NOCLIP.
    QwRect narrow{0, 0, 5, 16};
    QwRect all{0, 0, 64, 40};
    qw_fill_rect(dc, &all, qw_get_stock_object(WHITE_BRUSH));
    qw_draw_text(dc, u"ab", -1, &narrow, DT_SINGLELINE);
    EXPECT_EQ(picture(0, 3, 14, 1), "#####.........\n");
    qw_draw_text(dc, u"ab", -1, &narrow, DT_SINGLELINE | DT_NOCLIP);
    EXPECT_EQ(picture(0, 3, 14, 1), "######.######.\n");
}

TEST_F(QwText, TabbedExtentsStopEveryEightAverageWidthsUnlessTold) {
    EXPECT_EQ(qw_get_tabbed_text_extent(dc, u"a\tb", 3, 0, nullptr), (16u << 16) | 63u);
    const int32_t one[] = {20}, two[] = {10, 30};
    EXPECT_EQ(qw_get_tabbed_text_extent(dc, u"a\tb", 3, 1, one), (16u << 16) | 27u);
    EXPECT_EQ(qw_get_tabbed_text_extent(dc, u"a\tb\tc", 5, 2, two), (16u << 16) | 37u);
    EXPECT_EQ(qw_get_tabbed_text_extent(dc, u"a\tb\tc\td", 7, 2, two), (16u << 16) | 48u);
    EXPECT_EQ(qw_get_tabbed_text_extent(0, u"a", 1, 0, nullptr), 0u);
}

bool qwtxt_gray_w(QwHdc mem, int64_t data, int32_t) {
    QwRect r{0, 0, 12, 16};
    return data && qw_draw_text(mem, u"W", 1, &r, DT_SINGLELINE) > 0;
}

TEST_F(QwText, GrayStringPaintsEveryOtherInkedPixel) {
    EXPECT_TRUE(qw_gray_string(dc, 0, qwtxt_gray_w, 1, 0, 5, 5, 12, 16));
    // W's outline (rows 3 to 12, columns 0 to 9 and the middle one, 5) from (5, 5): the pixels
    // whose offsets from the corner add up to an even number.
    EXPECT_EQ(picture(5, 8, 11, 3),
              ".#.#.#.#.#.\n"
              "#..........\n"
              ".....#...#.\n");
    const QwDraw &d = last();
    EXPECT_TRUE(d.gray);
    EXPECT_EQ(d.text, u"W");
    EXPECT_EQ(d.points[0].x, 5);
    EXPECT_EQ(d.points[0].y, 5);
    // A brush's colour; no routine: the text itself; a routine answering false paints nothing.
    QwGdiObj red = qw_create_solid_brush(QWTXT_RED);
    const char16_t *text = u"a";
    EXPECT_TRUE(qw_gray_string(dc, red, nullptr, (int64_t)text, 0, 30, 0, 0, 0));
    EXPECT_EQ(picture(30, 3, 7, 1), ".r.r.r.\n");
    EXPECT_EQ(last().text, u"a");
    EXPECT_EQ(last().colors[0], QWTXT_RED);
    size_t n = qwt_dc_records(dc).size();
    EXPECT_FALSE(qw_gray_string(dc, red, qwtxt_gray_w, 0, 0, 40, 20, 12, 16));
    EXPECT_EQ(qwt_dc_records(dc).size(), n);
    EXPECT_FALSE(qw_gray_string(dc, red, qwtxt_gray_w, 1, 0, 40, 20, 0, 16));
    EXPECT_TRUE(qwtxt_same(inked(), {5, 3, 36, 18}));
    EXPECT_TRUE(qw_delete_object(red));
}

}  // namespace
