// qwin's fonts: the test font's numbers, handles made from descriptions, faces, metrics and
// window fonts. Every case ends with no drawing object and no DC alive.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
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

// ---- Font files added for the process ----

// A copy of an installed DejaVu font whose names in its name table say "Quorva" for "DejaVu",
// so that its family ("Quorva Sans" …) is one no installed font has.
std::string qwfont_renamed_copy(const char *from, const std::string &to) {
    std::string bytes;
    if (FILE *f = fopen(from, "rb")) {
        char buf[65536];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
        fclose(f);
    }
    auto be16 = [&](size_t at) { return size_t((uint8_t)bytes[at] << 8 | (uint8_t)bytes[at + 1]); };
    auto be32 = [&](size_t at) { return be16(at) << 16 | be16(at + 2); };
    if (bytes.size() < 12) return "";
    for (size_t i = 0, tables = be16(4); i < tables && 28 + 16 * i <= bytes.size(); i++) {
        size_t rec = 12 + 16 * i, off = be32(rec + 8), len = be32(rec + 12);
        if (bytes.compare(rec, 4, "name") != 0 || off + len > bytes.size()) continue;
        const std::string from8 = "DejaVu", to8 = "Quorva";
        std::string from16, to16;
        for (size_t k = 0; k < from8.size(); k++) from16 += {'\0', from8[k]}, to16 += {'\0', to8[k]};
        for (const auto &[a, b] : {std::pair{from8, to8}, std::pair{from16, to16}})
            for (size_t at = bytes.find(a, off); at != std::string::npos && at + a.size() <= off + len;
                 at = bytes.find(a, at + 1))
                bytes.replace(at, a.size(), b);
    }
    FILE *f = fopen(to.c_str(), "wb");
    if (!f) return "";
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
    return to;
}

int32_t qwfont_count_face(const QwLogFont *, const QwTextMetric *, uint32_t, int64_t data) {
    ++*reinterpret_cast<int *>(data);
    return 1;
}

class QwFontFiles : public QwFont {
protected:
    std::string dir, sans, mono;
    void SetUp() override {
        QwFont::SetUp();
        char tmpl[] = "/tmp/qwfontfiles_XXXXXX";
        ASSERT_TRUE(mkdtemp(tmpl));
        dir = tmpl;
        sans = qwfont_renamed_copy("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", dir + "/private one.ttf");
        mono = qwfont_renamed_copy("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", dir + "/two.ttf");
        ASSERT_FALSE(sans.empty() || mono.empty()) << "the DejaVu fonts are installed by scripts/bootstrap";
        font_set_test_source(false);
    }
    void TearDown() override {
        for (const std::string &f : {sans, mono, dir + "/not a font.ttf"}) unlink(f.c_str());
        rmdir(dir.c_str());
        QwFont::TearDown();
    }
    static std::u16string wide(const std::string &s) { return std::u16string(s.begin(), s.end()); }
    // How many faces of that name the enumeration lists.
    int listed(const char16_t *name) {
        int n = 0;
        qw_enum_fonts(dc, name, qwfont_count_face, (int64_t)&n);
        return n;
    }
    // The face a font asked for by that name gets.
    std::u16string used(const char16_t *name) {
        QwLogFont lf = qwfont_desc(-16, name);
        QwGdiObj f = qw_create_font_indirect(&lf);
        QwGdiObj old = qw_select_object(dc, f);
        std::u16string got = face();
        qw_select_object(dc, old);
        EXPECT_TRUE(qw_delete_object(f));
        return got;
    }
};

TEST_F(QwFontFiles, APrivateFileIsFoundByItsFaceUntilTakenBack) {
    EXPECT_EQ(listed(u"Quorva Sans"), 0);
    EXPECT_NE(used(u"Quorva Sans"), u"Quorva Sans");
    // A font in use is realised again when the faces change.
    QwLogFont lf = qwfont_desc(-16, u"Quorva Sans");
    QwGdiObj held = qw_create_font_indirect(&lf);
    QwGdiObj old = qw_select_object(dc, held);
    EXPECT_NE(face(), u"Quorva Sans");

    EXPECT_EQ(qw_add_font_resource_ex(wide(sans).c_str(), FR_PRIVATE, nullptr), 1);
    EXPECT_EQ(face(), u"Quorva Sans");
    EXPECT_EQ(listed(u"quorva sans"), 1);
    EXPECT_EQ(used(u"Quorva Sans"), u"Quorva Sans");
    int all = listed(nullptr);
    EXPECT_EQ(qw_add_font_resource_ex(wide(mono).c_str(), FR_PRIVATE, nullptr), 1);
    EXPECT_EQ(listed(nullptr), all + 1);
    EXPECT_EQ(listed(u"Quorva Sans Mono"), 1);

    // Only the same file with the same flags is taken back; the other file stays.
    EXPECT_FALSE(qw_remove_font_resource_ex(wide(dir + "/elsewhere.ttf").c_str(), FR_PRIVATE, nullptr));
    EXPECT_FALSE(qw_remove_font_resource_ex(wide(sans).c_str(), FR_PRIVATE | FR_NOT_ENUM, nullptr));
    // By another name of the same file.
    std::u16string again = wide(dir + "/../" + dir.substr(5) + "/private one.ttf");
    EXPECT_TRUE(qw_remove_font_resource_ex(again.c_str(), FR_PRIVATE, nullptr));
    EXPECT_EQ(listed(u"Quorva Sans"), 0);
    EXPECT_NE(face(), u"Quorva Sans");
    EXPECT_NE(used(u"Quorva Sans"), u"Quorva Sans");
    EXPECT_EQ(listed(u"Quorva Sans Mono"), 1);
    EXPECT_EQ(used(u"Quorva Sans Mono"), u"Quorva Sans Mono");
    EXPECT_FALSE(qw_remove_font_resource_ex(wide(sans).c_str(), FR_PRIVATE, nullptr));
    qw_select_object(dc, old);
    EXPECT_TRUE(qw_delete_object(held));

    // qwin's reset takes back every file.
    EXPECT_TRUE(qw_delete_dc(dc));
    qwt_reset();
    dc = qw_create_compatible_dc(0);
    font_set_test_source(false);
    EXPECT_EQ(listed(u"Quorva Sans Mono"), 0);
    EXPECT_FALSE(qw_remove_font_resource_ex(wide(mono).c_str(), FR_PRIVATE, nullptr));
}

TEST_F(QwFontFiles, NotEnumeratedFilesAreFoundOnlyByName) {
    EXPECT_EQ(qw_add_font_resource_ex(wide(sans).c_str(), FR_PRIVATE | FR_NOT_ENUM, nullptr), 1);
    EXPECT_EQ(listed(u"Quorva Sans"), 0);
    EXPECT_EQ(used(u"Quorva Sans"), u"Quorva Sans");
    EXPECT_FALSE(qw_remove_font_resource_ex(wide(sans).c_str(), FR_PRIVATE, nullptr));
    EXPECT_TRUE(qw_remove_font_resource_ex(wide(sans).c_str(), FR_PRIVATE | FR_NOT_ENUM, nullptr));
    EXPECT_NE(used(u"Quorva Sans"), u"Quorva Sans");
}

TEST_F(QwFontFiles, WhatIsNoFontAddsNothing) {
    std::string junk = dir + "/not a font.ttf";
    FILE *f = fopen(junk.c_str(), "wb");
    ASSERT_TRUE(f);
    fputs("this is no font\n", f);
    fclose(f);
    int all = listed(nullptr);
    int reserved = 0;
    struct {
        std::u16string name;
        uint32_t fl;
        void *reserved;
    } const cases[] = {
        {wide(dir + "/missing.ttf"), FR_PRIVATE, nullptr},
        {wide(junk), FR_PRIVATE, nullptr},
        {wide(dir), FR_PRIVATE, nullptr},
        {u"", FR_PRIVATE, nullptr},
        {wide(sans), FR_PRIVATE | 0x1, nullptr},
        {wide(sans), 0x40, nullptr},
        {wide(sans), FR_PRIVATE, &reserved},
    };
    for (const auto &c : cases) {
        std::string shown(c.name.begin(), c.name.end());
        EXPECT_EQ(qw_add_font_resource_ex(c.name.c_str(), c.fl, c.reserved), 0) << shown << " " << c.fl;
        EXPECT_FALSE(qw_remove_font_resource_ex(c.name.c_str(), c.fl, c.reserved)) << shown;
    }
    EXPECT_EQ(qw_add_font_resource_ex(nullptr, FR_PRIVATE, nullptr), 0);
    EXPECT_FALSE(qw_remove_font_resource_ex(nullptr, FR_PRIVATE, nullptr));
    EXPECT_EQ(listed(nullptr), all);
    EXPECT_EQ(listed(u"Quorva Sans"), 0);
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
