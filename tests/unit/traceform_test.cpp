// The IDE's fonts and character cell, the helpers that show IDE windows, and the trace forms:
// their creation, placement, layout, window procedures and closing, on qwin with its test font
// (a fixed-pitch cell of 7 by 16 pixels at the APL font's height).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "config.h"
#include "configsandbox.h"
#include "gui/windows/winprops.h"
#include "host/draw/dc.h"
#include "host/draw/font.h"
#include "host/window/qwin_test.h"
#include "host/window/user.h"
#include "ide/idefonts.h"
#include "ide/idewindows.h"
#include "ide/traceform.h"
#include "session/winhelp.h"
#include "ideharness.h"

namespace {

std::u16string face_of(QwGdiObj font) {
    QwLogFont lf{};
    qw_get_object_font(font, sizeof lf, &lf);
    return lf.lfFaceName;
}
QwLogFont logfont_of(QwGdiObj font) {
    QwLogFont lf{};
    qw_get_object_font(font, sizeof lf, &lf);
    return lf;
}

struct IdeFonts : ::testing::Test {
    TextCellMetrics kept = text_cell_metrics;
    void SetUp() override { qwt_reset(); }
    void TearDown() override {
        unsetenv("apl_font");
        unsetenv("LoadFontFrom");
        ide_fonts_at_exit();
        text_cell_metrics = kept;
        qwt_reset();
    }
};

// The cell from the APL font (tmHeight + tmExternalLeading by the widest printable character);
// the family made from its description; the UI fonts in its face; the caption font.
TEST_F(IdeFonts, TheCellTheFamilyAndTheCaptionFont) {
    text_cell_metrics = TextCellMetrics{1, 1};
    ide_fonts_init(1);
    EXPECT_EQ(text_cell_metrics.line_height, 16);
    EXPECT_EQ(text_cell_metrics.cell_width, 7);
    const struct {
        int slot, italic, weight;
    } family[] = {{0, 0, FW_NORMAL}, {1, 1, FW_NORMAL}, {2, 0, FW_BOLD}, {3, 1, FW_BOLD}};
    for (const auto &f : family) {
        QwLogFont lf = logfont_of(ide_apl_font_style(f.slot));
        EXPECT_EQ(lf.lfItalic, f.italic) << f.slot;
        EXPECT_EQ(lf.lfWeight, f.weight) << f.slot;
        EXPECT_EQ(lf.lfHeight, IDE_APL_FONT_HEIGHT) << f.slot;
        EXPECT_EQ(std::u16string(lf.lfFaceName), IDE_APL_FACE_DEFAULT) << f.slot;
    }
    const struct {
        int which, escapement, weight;
    } ui[] = {{0, 0, FW_NORMAL}, {1, 900, FW_NORMAL}, {2, 0, FW_BOLD}, {3, 900, FW_BOLD}};
    for (const auto &u : ui) {
        QwLogFont lf = logfont_of(ide_ui_font(u.which));
        EXPECT_EQ(lf.lfEscapement, u.escapement) << u.which;
        EXPECT_EQ(lf.lfWeight, u.weight) << u.which;
        EXPECT_EQ(std::u16string(lf.lfFaceName), IDE_APL_FACE_DEFAULT) << u.which;
    }
    EXPECT_EQ(ide_ui_metrics.tmHeight + ide_ui_metrics.tmExternalLeading > 0, true);
    QwLogFont caption = logfont_of(ide_caption_font());
    EXPECT_EQ(std::u16string(caption.lfFaceName), u"Segoe UI");
    EXPECT_EQ(caption.lfHeight, -IDE_CAPTION_HEIGHT);
    // A new APL font replaces the family: the face follows it everywhere.
    setenv("apl_font", "Quorva Test", 1);
    QwGdiObj old_bold = ide_apl_font_style(2);
    ide_fonts_init(1);
    EXPECT_NE(ide_apl_font_style(2), old_bold);
    for (int slot = 0; slot < 4; slot++) EXPECT_EQ(face_of(ide_apl_font_style(slot)), u"Quorva Test");
    EXPECT_EQ(face_of(ide_font()), u"Quorva Test");
}

// apl_font absent gives the default face, set to the empty text an empty face (the system's
// choice); a LoadFontFrom path that is no font file adds nothing.
TEST_F(IdeFonts, TheFaceSettingAndAFontFileThatIsNone) {
    EXPECT_EQ(face_of(ide_font_create_apl(16)), IDE_APL_FACE_DEFAULT);
    ConfigSandbox sandbox;
    ASSERT_TRUE(config_sandbox_begin(&sandbox, "idefonts", nullptr));
    config_store_reset();
    ASSERT_TRUE(config_write_string(u"apl_font", u""));
    EXPECT_EQ(face_of(ide_font_create_apl(16)), u"");
    config_store_reset();
    config_sandbox_end(&sandbox);
    setenv("LoadFontFrom", "/nonexistent/none.ttf", 1);
    ide_fonts_at_exit();
    ide_fonts_init(1);
    EXPECT_EQ(std::u16string(ide_private_font_file()), u"");
    EXPECT_EQ(face_of(ide_apl_font()), IDE_APL_FACE_DEFAULT);
    EXPECT_EQ(text_cell_metrics.cell_width, 7);
}

// The widest printable character sets the cell, not one outside 32-127 and 160-255.
TEST_F(IdeFonts, TheWidestPrintableCharacter) {
    QwLogFont lf{};
    lf.lfHeight = 16;  // proportional: W M m w are 11 wide, the widest
    QwGdiObj f = qw_create_font_indirect(&lf);
    QwHdc dc = qw_get_dc(0);
    QwGdiObj old = qw_select_object(dc, f);
    QwTextMetric tm{};
    qw_get_text_metrics(dc, &tm);
    EXPECT_EQ(ide_font_max_char_width(dc, &tm), 11);
    EXPECT_EQ(tm.tmMaxCharWidth, 11);
    qw_select_object(dc, old);
    qw_release_dc(0, dc);
    qw_delete_object(f);
}

struct ShowHelpers : ::testing::Test {
    void SetUp() override { qwt_reset(); }
    void TearDown() override { qwt_reset(); }
};

// Shown for a while: a visible normal form is left alone and shown normally afterwards; a
// minimised one shown without activation and minimised again.
TEST_F(ShowHelpers, AFormShownTemporarily) {
    QwHwnd form = qw_create_window(0, trace_form_class(), u"", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 200, 200, 0, 0, -1);
    ASSERT_TRUE(form);
    ide_show_form_temporarily(form, 1);
    EXPECT_EQ(wprop_get((uint64_t)form, WPROP_SHOW_STATE), 0u);
    ide_show_form_temporarily(form, 0);
    EXPECT_TRUE(qw_is_window_visible(form));
    EXPECT_FALSE(qw_is_iconic(form));
    qw_show_window(form, SW_MINIMIZE);
    ide_show_form_temporarily(form, 1);
    EXPECT_EQ(wprop_get((uint64_t)form, WPROP_SHOW_STATE), (uint64_t)IDE_SHOWN_MINIMISED);
    EXPECT_FALSE(qw_is_iconic(form));
    EXPECT_EQ(trace_last_active, form);
    ide_show_form_temporarily(form, 0);
    EXPECT_TRUE(qw_is_iconic(form));
    qw_show_window(form, SW_HIDE);
    ide_show_form_temporarily(form, 1);
    EXPECT_TRUE(qw_is_window_visible(form));
    ide_show_form_temporarily(form, 0);
    EXPECT_FALSE(qw_is_window_visible(form));
    qw_destroy_window(form);
}

}  // namespace
