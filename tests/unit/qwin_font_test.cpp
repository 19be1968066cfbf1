// qwin's fonts: the test font's numbers, handles made from descriptions, faces, metrics and
// window fonts. Every case ends with no drawing object and no DC alive.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/draw/bitmap.h"
#include "host/draw/dc.h"
#include "host/draw/font.h"
#include "host/draw/gdiobj.h"
#include "host/window/qwin_test.h"
#include "host/draw/text.h"
#include "qwtest.h"

namespace {

QwLogFont qwfont_desc(int32_t height, const char16_t *face = u"Quorva Test") {
    QwLogFont lf{};
    lf.lfHeight = height;
    for (int i = 0; face[i] && i < LF_FACESIZE - 1; i++) lf.lfFaceName[i] = face[i];
    return lf;
}

class QwFont : public ::testing::Test {
protected:
    QwHdc dc = 0;
    void SetUp() override {
        qwt_reset();
        dc = qw_create_compatible_dc(0);
    }
    void TearDown() override {
        EXPECT_TRUE(qw_delete_dc(dc));
        qwt_reset();
        EXPECT_EQ(qwt_live(), 0u);
    }
    // The metrics of a font made from lf, selected in dc and put free again.
    QwTextMetric metrics(const QwLogFont &lf) {
        QwGdiObj f = qw_create_font_indirect(&lf);
        QwGdiObj old = qw_select_object(dc, f);
        QwTextMetric tm{};
        EXPECT_TRUE(qw_get_text_metrics(dc, &tm));
        qw_select_object(dc, old);
        EXPECT_TRUE(qw_delete_object(f));
        return tm;
    }
    int32_t width(const std::u16string &s) {
        QwSize sz{};
        EXPECT_TRUE(qw_get_text_extent_point32(dc, s.data(), (int32_t)s.size(), &sz));
        return sz.cx;
    }
    std::u16string face() {
        char16_t buf[64];
        EXPECT_GT(qw_get_text_face(dc, 64, buf), 0);
        return buf;
    }
};

TEST_F(QwFont, TheTestFontAtItsDesignSize) {
    QwTextMetric tm = metrics(qwfont_desc(0));
    EXPECT_EQ(tm.tmHeight, 16);
    EXPECT_EQ(tm.tmAscent, 13);
    EXPECT_EQ(tm.tmDescent, 3);
    EXPECT_EQ(tm.tmInternalLeading, 3);
    EXPECT_EQ(tm.tmExternalLeading, 0);
    EXPECT_EQ(tm.tmAveCharWidth, 7);
    EXPECT_EQ(tm.tmMaxCharWidth, 11);
    EXPECT_EQ(tm.tmWeight, 400);
    EXPECT_TRUE(tm.tmPitchAndFamily & TMPF_FIXED_PITCH);
    EXPECT_EQ(metrics(qwfont_desc(16)).tmHeight, 16);
    // Advances: the DC's default font is the test font at its design size.
    struct {
        const char16_t *s;
        int32_t w;
    } const cases[] = {{u" ", 4},  {u".", 3}, {u",", 3}, {u":", 3},  {u";", 3},     {u"'", 3},  {u"|", 3},
                       {u"i", 3},  {u"l", 3}, {u"!", 3}, {u"W", 11}, {u"M", 11},    {u"m", 11}, {u"w", 11},
                       {u"a", 7},  {u"0", 7}, {u"&", 7}, {u"\x2375", 7}, {u"12.5", 24}, {u"\U0001F600", 7}};
    for (const auto &c : cases) EXPECT_EQ(width(c.s), c.w) << (int)c.s[0];
    QwSize sz{};
    EXPECT_TRUE(qw_get_text_extent_point32(dc, u"W", 1, &sz));
    EXPECT_EQ(sz.cx, 11);
    EXPECT_EQ(sz.cy, 16);
    char16_t buf[32];
    EXPECT_EQ(qw_get_text_face(dc, 32, buf), 12);
    EXPECT_EQ(std::u16string(buf), u"Quorva Test");
    EXPECT_EQ(qw_get_text_face(dc, 0, nullptr), 12);
    EXPECT_EQ(qw_get_text_face(dc, 5, buf), 5);
    EXPECT_EQ(std::u16string(buf), u"Quor");
}

TEST_F(QwFont, HeightsScaleEveryMetricAndAdvance) {
    struct {
        int32_t lf_height, height, ascent, descent, leading, ave, max;
    } const cases[] = {
        {0, 16, 13, 3, 3, 7, 11},  {20, 20, 16, 4, 4, 9, 14},  {-16, 20, 16, 4, 4, 9, 14},
        {-13, 16, 13, 3, 3, 7, 11}, {32, 32, 26, 6, 6, 14, 22}, {24, 24, 20, 4, 5, 11, 17},
        {8, 8, 7, 1, 2, 4, 6},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.lf_height);
        QwTextMetric tm = metrics(qwfont_desc(c.lf_height));
        EXPECT_EQ(tm.tmHeight, c.height);
        EXPECT_EQ(tm.tmAscent, c.ascent);
        EXPECT_EQ(tm.tmDescent, c.descent);
        EXPECT_EQ(tm.tmInternalLeading, c.leading);
        EXPECT_EQ(tm.tmAveCharWidth, c.ave);
        EXPECT_EQ(tm.tmMaxCharWidth, c.max);
    }
    // At 32 pixels every advance doubles.
    QwLogFont lf = qwfont_desc(32);
    QwGdiObj f = qw_create_font_indirect(&lf);
    qw_select_object(dc, f);
    EXPECT_EQ(width(u"W.a "), 22 + 6 + 14 + 8);
    // The fixed variant: every character the average width, the pitch bit clear.
    lf = qwfont_desc(0);
    lf.lfPitchAndFamily = FIXED_PITCH;
    QwGdiObj fixed = qw_create_font_indirect(&lf);
    EXPECT_EQ(qw_select_object(dc, fixed), f);
    EXPECT_EQ(width(u"W.a "), 28);
    QwTextMetric tm{};
    qw_get_text_metrics(dc, &tm);
    EXPECT_FALSE(tm.tmPitchAndFamily & TMPF_FIXED_PITCH);
    EXPECT_EQ(tm.tmMaxCharWidth, 7);
    qw_select_object(dc, qw_get_stock_object(DEFAULT_GUI_FONT));
    EXPECT_TRUE(qw_delete_object(f));
    EXPECT_TRUE(qw_delete_object(fixed));
}

TEST_F(QwFont, TheDescriptionIsKeptAndTheFaceActuallyUsedAnswered) {
    QwLogFont lf = qwfont_desc(-16, u"No Such Face");
    lf.lfWeight = 700;
    lf.lfItalic = lf.lfUnderline = lf.lfStrikeOut = 1;
    lf.lfCharSet = 2;
    lf.lfEscapement = 900;
    QwGdiObj f = qw_create_font_indirect(&lf);
    QwLogFont back{};
    EXPECT_EQ(qw_get_object(f, sizeof back, &back), (int32_t)sizeof back);
    EXPECT_EQ(memcmp(&back, &lf, sizeof lf), 0);
    EXPECT_EQ(qw_get_object_font(f, 0, nullptr), (int32_t)sizeof back);
    EXPECT_EQ(qw_get_object_font(f, 4, &back), 0);
    qw_select_object(dc, f);
    QwTextMetric tm{};
    EXPECT_TRUE(qw_get_text_metrics(dc, &tm));
    EXPECT_EQ(tm.tmWeight, 700);
    EXPECT_EQ(tm.tmItalic, 1);
    EXPECT_EQ(tm.tmUnderlined, 1);
    EXPECT_EQ(tm.tmStruckOut, 1);
    EXPECT_EQ(tm.tmCharSet, 2);
    EXPECT_EQ(tm.tmHeight, 20);
    EXPECT_EQ(face(), u"Quorva Test");
    // An empty face is the default face too.
    QwLogFont none = qwfont_desc(0, u"");
    QwGdiObj g = qw_create_font_indirect(&none);
    EXPECT_EQ(qw_select_object(dc, g), f);
    EXPECT_EQ(face(), u"Quorva Test");
    // A selected font is not freed; the stock font never is.
    EXPECT_FALSE(qw_delete_object(g));
    EXPECT_FALSE(qw_delete_object(qw_get_stock_object(DEFAULT_GUI_FONT)));
    qw_select_object(dc, f);
    EXPECT_TRUE(qw_delete_object(g));
    qw_select_object(dc, qw_get_stock_object(DEFAULT_GUI_FONT));
    EXPECT_TRUE(qw_delete_object(f));
}

// GetCharABCWidthsW of the test font: the fixed widths of its box glyphs, A + B + C the
// advance, at the design size and scaled.
TEST_F(QwFont, AbcWidthsOfTheTestFont) {
    QwAbc abc[4];
    EXPECT_TRUE(qw_get_char_abc_widths(dc, 'W', 'W', abc));
    EXPECT_EQ((std::vector<int32_t>{abc[0].abcA, (int32_t)abc[0].abcB, abc[0].abcC}), (std::vector<int32_t>{0, 10, 1}));
    struct {
        char16_t c;
        int32_t a, b, cc;
    } const at_design[] = {{u' ', 0, 4, 0}, {u'i', 1, 1, 1}, {u'x', 0, 6, 1}, {u'M', 0, 10, 1}, {u'⍴', 0, 6, 1}};
    for (const auto &e : at_design) {
        ASSERT_TRUE(qw_get_char_abc_widths(dc, e.c, e.c, abc));
        EXPECT_EQ((std::vector<int32_t>{abc[0].abcA, (int32_t)abc[0].abcB, abc[0].abcC}),
                  (std::vector<int32_t>{e.a, e.b, e.cc}))
            << (int)e.c;
        EXPECT_EQ(abc[0].abcA + (int32_t)abc[0].abcB + abc[0].abcC, width(std::u16string(1, e.c)));
    }
    // A range at twice the size: every advance doubles, the rule too.
    QwLogFont lf = qwfont_desc(32);
    QwGdiObj big = qw_create_font_indirect(&lf), old = qw_select_object(dc, big);
    ASSERT_TRUE(qw_get_char_abc_widths(dc, 'h', 'k', abc));
    EXPECT_EQ((std::vector<int32_t>{abc[1].abcA, (int32_t)abc[1].abcB, abc[1].abcC}), (std::vector<int32_t>{2, 2, 2})) << "i";
    EXPECT_EQ((std::vector<int32_t>{abc[3].abcA, (int32_t)abc[3].abcB, abc[3].abcC}), (std::vector<int32_t>{0, 13, 1})) << "k";
    qw_select_object(dc, old);
    EXPECT_TRUE(qw_delete_object(big));
    EXPECT_FALSE(qw_get_char_abc_widths(dc, 'b', 'a', abc));
    EXPECT_FALSE(qw_get_char_abc_widths(dc, 'a', 'a', nullptr));
    EXPECT_FALSE(qw_get_char_abc_widths(0, 'a', 'a', abc));
}

TEST_F(QwFont, NullAndStaleHandlesFailAndLeaveTheDcsFont) {
    EXPECT_EQ(qw_create_font_indirect(nullptr), 0u);
    QwLogFont lf = qwfont_desc(32);
    QwGdiObj f = qw_create_font_indirect(&lf), stale = qw_create_font_indirect(&lf);
    EXPECT_TRUE(qw_delete_object(stale));
    // A fresh DC's font is the stock one.
    EXPECT_EQ(qw_select_object(dc, f), qw_get_stock_object(DEFAULT_GUI_FONT));
    EXPECT_EQ(qw_select_object(dc, 0), 0u);
    EXPECT_EQ(qw_select_object(dc, stale), 0u);
    EXPECT_EQ(qw_get_current_object(dc, OBJ_FONT), f);
    EXPECT_EQ(width(u"a"), 14);
    QwLogFont back;
    EXPECT_EQ(qw_get_object(stale, sizeof back, &back), 0);
    EXPECT_FALSE(qw_delete_object(stale));
    // The stock font's description: the test face at its design size.
    EXPECT_EQ(qw_get_object(qw_get_stock_object(DEFAULT_GUI_FONT), sizeof back, &back), (int32_t)sizeof back);
    EXPECT_EQ(std::u16string(back.lfFaceName), u"Quorva Test");
    EXPECT_EQ(back.lfHeight, 16);
    qw_select_object(dc, qw_get_stock_object(DEFAULT_GUI_FONT));
    EXPECT_TRUE(qw_delete_object(f));
}

struct QwFontSeen {
    std::vector<QwLogFont> faces;
    int32_t answer;
};
int32_t qwfont_collect(const QwLogFont *lf, const QwTextMetric *tm, uint32_t type, int64_t data) {
    QwFontSeen *seen = reinterpret_cast<QwFontSeen *>(data);
    EXPECT_EQ(tm->tmHeight, 16);
    EXPECT_EQ(type, TRUETYPE_FONTTYPE);
    seen->faces.push_back(*lf);
    return seen->answer;
}

TEST_F(QwFont, EnumerationNamesTheTestFaceOnce) {
    QwFontSeen seen{{}, 1};
    EXPECT_EQ(qw_enum_fonts(dc, nullptr, qwfont_collect, (int64_t)&seen), 1);
    ASSERT_EQ(seen.faces.size(), 1u);
    const QwLogFont &lf = seen.faces[0];
    EXPECT_EQ(std::u16string(lf.lfFaceName), u"Quorva Test");
    EXPECT_EQ(lf.lfHeight, 16);
    EXPECT_EQ(lf.lfWeight, 400);
    EXPECT_EQ(lf.lfItalic + lf.lfUnderline + lf.lfEscapement, 0);
    EXPECT_EQ(lf.lfCharSet, 1);
    EXPECT_EQ(lf.lfPitchAndFamily, VARIABLE_PITCH);
    // By name (without case), a face not there, and a callback that stops.
    seen = {{}, 7};
    EXPECT_EQ(qw_enum_fonts(dc, u"quorva TEST", qwfont_collect, (int64_t)&seen), 7);
    EXPECT_EQ(seen.faces.size(), 1u);
    seen = {{}, 1};
    EXPECT_EQ(qw_enum_fonts(dc, u"Nothing Like It", qwfont_collect, (int64_t)&seen), 1);
    EXPECT_EQ(seen.faces.size(), 0u);
    seen = {{}, 0};
    EXPECT_EQ(qw_enum_fonts(dc, nullptr, qwfont_collect, (int64_t)&seen), 0);
    EXPECT_EQ(seen.faces.size(), 1u);
    EXPECT_EQ(qw_enum_fonts(0, nullptr, qwfont_collect, (int64_t)&seen), 0);
}

// The real source answers through the same calls; what it answers depends on the machine, so
// only its soundness is checked.
TEST_F(QwFont, RealFontsAnswerThroughTheSameCalls) {
    font_set_test_source(false);
    QwTextMetric tm{};
    EXPECT_TRUE(qw_get_text_metrics(dc, &tm));
    EXPECT_GT(tm.tmHeight, 0);
    EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent);
    EXPECT_FALSE(face().empty());
    EXPECT_GT(width(u"WW"), width(u"W"));
    QwGdiObj bmp = qw_create_bitmap(40, 30, 1, 32, nullptr);
    QwGdiObj old = qw_select_object(dc, bmp);
    QwRect r{0, 0, 40, 30};
    EXPECT_GT(qw_draw_text(dc, u"Ab", 2, &r, DT_SINGLELINE), 0);
    EXPECT_EQ(qwt_dc_records(dc).back().face, face());
    qw_select_object(dc, old);
    EXPECT_TRUE(qw_delete_object(bmp));
    font_set_test_source(true);
    EXPECT_EQ(face(), u"Quorva Test");
}

int64_t qwfont_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) { return qw_def_window_proc(h, msg, wp, lp); }

TEST(QwFontWindow, WindowsKeepTheFontTheyAreSent) {
    qwtest_begin(u"QwFontWindow", qwfont_proc);
    QwHwnd h = qw_create_window(0, u"QwFontWindow", u"", WS_VISIBLE, 0, 0, 50, 20, 0, 0, 0);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(qw_send(h, WM_GETFONT, 0, 0), 0);
    QwLogFont lf = qwfont_desc(20);
    QwGdiObj f = qw_create_font_indirect(&lf);
    qw_validate_rect(h, nullptr);
    EXPECT_EQ(qw_send(h, WM_SETFONT, f, 0), 0);
    EXPECT_EQ(qw_send(h, WM_GETFONT, 0, 0), (int64_t)f);
    EXPECT_FALSE(qw_get_update_rect(h, nullptr));
    qw_send(h, WM_SETFONT, f, 1);  // and redraw
    EXPECT_TRUE(qw_get_update_rect(h, nullptr));
    qw_send(h, WM_SETFONT, 0, 0);
    EXPECT_EQ(qw_send(h, WM_GETFONT, 0, 0), 0);
    EXPECT_TRUE(qw_delete_object(f));
    qwtest_end();
}

}  // namespace
