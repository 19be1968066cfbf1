// The ChooseFont method on headless qwin with the test font: point sizes and character heights,
// the font and colour the dialog starts from, the result and what applying it does to a Button,
// a Form's children and a Font object, FontOK and FontCancel, and the object gone meanwhile.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "controls/fontdlg.h"
#include "controls/fonts.h"
#include "err.h"
#include "gui/create/create.h"
#include "gui/events/evmessage.h"
#include "gui/props/colours.h"
#include "guitest.h"
#include "host/draw/dc.h"
#include "host/draw/gdiobj.h"
#include "host/draw/syscolor.h"
#include "host/window/dialogbox.h"
#include "syserr.h"

namespace {

struct FontDlg : ::testing::Test {
    int started = 0;
    void SetUp() override {
        guitest_begin();
        started = err_main_started;
        err_main_started = 1;
    }
    void TearDown() override {
        qwt_dialog_driver = nullptr;
        unsetenv("QUORVA_NOPOPUPS");
        drain();
        slot_release(&qdq_method_result);
        err_main_started = started;
        guitest_end();
        gui_unregister_classes();
    }
    static std::string run(const std::vector<std::u16string> &lines) {
        HarnessRun r = harness_run(lines);
        for (const HarnessError &e : r.errors)
            ADD_FAILURE() << "error " << e.number << " at line " << e.input << " (" << e.source << " " << e.line << ")";
        return r.output;
    }
    static Word idx(const char16_t *name) { return gui_index_of_name(name, std::u16string(name).size()); }
    static void drain() {
        while (Word *r = qdq_next_event(0)) {
            Word w = ws_word(r);
            slot_release(&w);
        }
    }
    // The private Font in an object's FontObj (null for none or a name).
    static Word *private_font(const char16_t *name) {
        Word *fo = gui_fontobj_slot(idx(name));
        if (!fo || !ws_is_block(*fo) || !gui_is_object_block(ws_ptr(*fo))) return nullptr;
        return ws_ptr(*fo);
    }
    static uint64_t private_handle(const char16_t *name) {
        Word *b = private_font(name);
        return b ? font_desc_read(gui_record_of(b)).handle : 0;
    }
    static int32_t tm_height(QwGdiObj font) {
        QwTextMetric tm{};
        font_face_and_metrics(GUI_ROOT, font, &tm, nullptr, 0);
        return tm.tmHeight;
    }
};

TEST_F(FontDlg, PointsBecomeCharacterHeightsAndBack) {
    struct Case {
        int32_t dpi, tenths, height;
    } cases[] = {{96, 120, -16}, {96, 90, -12}, {144, 120, -24}, {96, 105, -14}, {96, 75, -10}, {120, 100, -17}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.dpi) + " dpi, " + std::to_string(c.tenths));
        qwt_set_dpi(c.dpi);
        QwHdc dc = qw_get_dc(0);
        EXPECT_EQ(font_points_to_height(dc, c.tenths), c.height);
        // Back to whole points, truncated.
        EXPECT_EQ(font_height_to_points(dc, -c.height), c.tenths / 10);
        EXPECT_EQ(qw_get_map_mode(dc), MM_TEXT) << "the mapping mode restored";
        qw_release_dc(0, dc);
    }
    qwt_set_dpi(96);
}

// What the dialog showed on opening, read by the scripts below.
int32_t fontdlg_seen_height;
std::u16string fontdlg_seen_size;
QwColor fontdlg_seen_colour;
uint32_t fontdlg_seen_flags;
void fontdlg_read_then(QwHwnd dlg, const char *steps) {
    const FontDialogRecord *d = gui_font_dialog_record();
    ASSERT_NE(d, nullptr);
    fontdlg_seen_height = d->font.lfHeight;
    fontdlg_seen_colour = d->choose.rgbColors;
    fontdlg_seen_flags = d->choose.Flags;
    char16_t text[32] = {};
    qw_get_window_text(qw_get_dlg_item(dlg, CF_ID_SIZE), text, 32);
    fontdlg_seen_size = text;
    EXPECT_GT(qw_choose_font_play(dlg, steps), 0);
}
void fontdlg_read_and_cancel(QwHwnd dlg) { fontdlg_read_then(dlg, "size=30,style=Bold,cancel"); }
void fontdlg_choose_14_bold_italic_red(QwHwnd dlg) {
    fontdlg_read_then(dlg, "face=Quorva Test,size=14,style=Bold Italic,underline,colour=Red,ok");
}

// A font stored with a positive (cell) height opens at the character height: the test font's
// 20-pixel cell is 16 pixels of character, shown by the hook as 12 points.
TEST_F(FontDlg, ACellHeightOpensAtItsCharacterHeight) {
    run({u"'f'⎕WC'Form'", u"'f.b'⎕WC'Button' 'B' ('Font' 'Quorva Test' 20)", u"'f.p'⎕WC'Button' 'P'"});
    qwt_dialog_driver = fontdlg_read_and_cancel;
    EXPECT_EQ(gui_choose_font(idx(u"f.b"), 0, 0, 0, 0, 0), 0);
    EXPECT_EQ(fontdlg_seen_height, -16);
    EXPECT_EQ(fontdlg_seen_size, u"12");
    EXPECT_EQ(fontdlg_seen_flags, CF_ENABLEHOOK | CF_EFFECTS | CF_INITTOLOGFONTSTRUCT | CF_SCREENFONTS);
    EXPECT_EQ(gui_font_dialog_record(), nullptr) << "forgotten once the dialog ended";
    // An object without a font of its own starts from the default GUI font it shows; the flags
    // follow the arguments.
    qwt_dialog_driver = fontdlg_read_and_cancel;
    gui_choose_font(idx(u"f.p"), 0, 0, 1, 1, 0);
    EXPECT_EQ(fontdlg_seen_flags, CF_ENABLEHOOK | CF_EFFECTS | CF_INITTOLOGFONTSTRUCT | CF_SCREENFONTS | CF_TTONLY | CF_FIXEDPITCHONLY);
    EXPECT_EQ(qwt_dialogs_run_dry(), 0u);
}

// Cancel queues FontCancel and changes nothing, even with apply; with pop-ups disabled the
// dialog is not shown and ends the same way.
TEST_F(FontDlg, CancelLeavesTheFontAndQueuesFontCancel) {
    run({u"'f'⎕WC'Form'", u"'f.b'⎕WC'Button' 'B' ('Font' 'Quorva Test' 20) ('Event' 'FontCancel' 1)"});
    Word *before = private_font(u"f.b");
    uint64_t handle = private_handle(u"f.b");
    for (int popups = 1; popups >= 0; popups--) {
        SCOPED_TRACE(popups ? "shown" : "pop-ups disabled");
        if (!popups) setenv("QUORVA_NOPOPUPS", "1", 1);
        qwt_dialog_driver = fontdlg_read_and_cancel;
        testing::internal::CaptureStderr();
        EXPECT_EQ(gui_choose_font(idx(u"f.b"), 0, 1, 0, 0, 0), 0);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), popups ? "" : "Font\n");
        EXPECT_EQ(qwt_dialog_driver != nullptr, !popups) << "shown only with pop-ups";
        qwt_dialog_driver = nullptr;
        EXPECT_EQ(private_font(u"f.b"), before);
        EXPECT_EQ(private_handle(u"f.b"), handle);
        EXPECT_EQ(qdq_method_result, reg_ctx.shared_scalars[2]) << "the shared empty vector";
        Word *r = qdq_next_event(0);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r[GER_EVENT], 242u);
        EXPECT_FALSE(ws_is_block(r[GER_DATA]));
        Word w = ws_word(r);
        slot_release(&w);
    }
}

// Choosing with apply: the Button gets a private Font of the chosen face, size, weight and
// style, its rotation kept; FontOK carries the result and goes to the front of the queue.
TEST_F(FontDlg, ChoosingWithApplyGivesThePrivateFontAndFontOK) {
    run({u"'f'⎕WC'Form'", u"'f.b'⎕WC'Button' 'B' ('Font' 'Quorva Test' 20 0 0 0 400 900) ('Event' 'FontOK' 1)",
         u"'f.c'⎕WC'Button' 'C' ('Event' 'Select' 1)"});
    uint64_t old = private_handle(u"f.b");
    GuiEventArgs other{};
    qdq_post_event(30, idx(u"f.c"), other, 0);  // waiting before the dialog
    qwt_dialog_driver = fontdlg_choose_14_bold_italic_red;
    EXPECT_EQ(gui_choose_font(idx(u"f.b"), 0, 1, 0, 0, 0), 1);
    uint64_t now = private_handle(u"f.b");
    ASSERT_NE(now, 0u);
    EXPECT_NE(now, old);
    QwLogFont lf{};
    ASSERT_EQ(qw_get_object_font((QwGdiObj)now, sizeof lf, &lf), (int32_t)sizeof lf);
    EXPECT_EQ(lf.lfHeight, -19) << "14 points at 96 dots per inch";
    std::string cell = std::to_string(tm_height((QwGdiObj)now));
    EXPECT_EQ(run({u"'f.b'⎕WG'Font'"}), " Quorva Test  " + cell + " 0 1 1 700 900 1\n");
    EXPECT_EQ((uint64_t)qw_send(guitest_hwnd(idx(u"f.b")), WM_GETFONT, 0, 0), now) << "the window shows it";
    Word *r = qdq_next_event(0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r[GER_EVENT], 241u) << "at the front, before the Select waiting";
    EXPECT_EQ(r[GER_DATA], qdq_method_result) << "the result is the event's argument";
    Word w = ws_word(r);
    slot_release(&w);
    r = qdq_next_event(0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r[GER_EVENT], 30u);
    w = ws_word(r);
    slot_release(&w);
}

// On a Form the chosen font passes down to the children without a font of their own; without
// apply nothing changes and no handle is left behind.
TEST_F(FontDlg, AFormsChoicePassesDownAndWithoutApplyNothingChanges) {
    run({u"'f'⎕WC'Form'", u"'f.l'⎕WC'Label' 'L'", u"'f.m'⎕WC'Label' 'M' ('Font' 'Quorva Test' 30)"});
    QwGdiObj label_font = gui_font_handle(idx(u"f.l"));
    size_t live = qwt_live();
    qwt_dialog_driver = fontdlg_choose_14_bold_italic_red;
    EXPECT_EQ(gui_choose_font(idx(u"f"), 0, 0, 0, 0, 0), 1);
    EXPECT_EQ(qwt_live(), live) << "the new handle deleted";
    EXPECT_EQ(gui_font_handle(idx(u"f.l")), label_font);
    EXPECT_EQ(private_font(u"f"), nullptr);
    drain();
    qwt_dialog_driver = fontdlg_choose_14_bold_italic_red;
    EXPECT_EQ(gui_choose_font(idx(u"f"), 0, 1, 0, 0, 0), 1);
    uint64_t form = private_handle(u"f");
    ASSERT_NE(form, 0u);
    EXPECT_EQ((uint64_t)gui_font_handle(idx(u"f.l")), form);
    EXPECT_EQ((uint64_t)qw_send(guitest_hwnd(idx(u"f.l")), WM_GETFONT, 0, 0), form);
    EXPECT_EQ((uint64_t)gui_font_handle(idx(u"f.m")), private_handle(u"f.m")) << "its own font stays";
}

// On a Font object the Font itself changes: description, handle and PName, and its users show
// the new handle; the old one is deleted.
TEST_F(FontDlg, AFontObjectTakesTheChoiceAndTellsItsUsers) {
    run({u"'fn'⎕WC'Font' 'Quorva Test' 20", u"'f'⎕WC'Form'", u"'f.l'⎕WC'Label' 'L' ('FontObj' 'fn')"});
    FontDesc before{};
    ASSERT_TRUE(gui_font_record(idx(u"fn"), &before));
    qwt_dialog_driver = fontdlg_choose_14_bold_italic_red;
    EXPECT_EQ(gui_choose_font(idx(u"fn"), 0, 1, 0, 0, 0), 1);
    EXPECT_EQ(fontdlg_seen_height, -16) << "started from the Font's own handle";
    FontDesc now{};
    ASSERT_TRUE(gui_font_record(idx(u"fn"), &now));
    EXPECT_NE(now.handle, before.handle);
    QwLogFont lf{};
    EXPECT_EQ(qw_get_object_font((QwGdiObj)before.handle, sizeof lf, &lf), 0) << "the old handle deleted";
    EXPECT_EQ(now.size, tm_height((QwGdiObj)now.handle));
    EXPECT_EQ(now.weight, 700);
    EXPECT_EQ(now.style & (FONT_ITALIC | FONT_UNDERLINE), FONT_ITALIC | FONT_UNDERLINE);
    EXPECT_EQ(run({u"'fn'⎕WG'PName' 'Weight' 'Italic'"}), " Quorva Test  700 1\n");
    EXPECT_EQ((uint64_t)gui_font_handle(idx(u"f.l")), now.handle);
    EXPECT_EQ((uint64_t)qw_send(guitest_hwnd(idx(u"f.l")), WM_GETFONT, 0, 0), now.handle);
}

// The colour the dialog starts from: none and the default give black, RGB itself, a system
// colour what the system gives for it.
TEST_F(FontDlg, TheStartingColour) {
    run({u"'f'⎕WC'Form'", u"'f.b'⎕WC'Button' 'B'"});
    struct Case {
        uint32_t spec;
        QwColor colour;
    } cases[] = {
        {COLOR_MODE_NONE | 0x30201000u, 0},
        {COLOR_MODE_DEFAULT, 0},
        {COLOR_MODE_RGB | 10u << 8 | 20u << 16 | 30u << 24, QW_RGB(10, 20, 30)},
        {0xF7, qw_get_sys_color(8)},  // ¯9: system colour 8
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.spec);
        qwt_dialog_driver = fontdlg_read_and_cancel;
        gui_choose_font(idx(u"f.b"), 0, 0, 0, 0, c.spec);
        EXPECT_EQ(fontdlg_seen_colour, c.colour);
    }
}

// From APL: the related Font object to start from, apply, and a colour given; without a
// colour the object's FCol.
TEST_F(FontDlg, TheMethodsArguments) {
    run({u"'fn'⎕WC'Font' 'Quorva Test' 32", u"'f'⎕WC'Form'", u"'f.b'⎕WC'Button' 'B' ('FCol' 0 128 0)"});
    qwt_dialog_driver = fontdlg_read_and_cancel;
    EXPECT_EQ(run({u"⍴2⎕NQ'f.b' 'ChooseFont' 'fn' 0 0 0 0 (0 0 255)"}), "0\n");
    EXPECT_EQ(fontdlg_seen_colour, QW_RGB(0, 0, 255));
    FontDesc fn{};
    ASSERT_TRUE(gui_font_record(idx(u"fn"), &fn));
    QwTextMetric tm{};
    font_face_and_metrics(GUI_ROOT, (QwGdiObj)fn.handle, &tm, nullptr, 0);
    EXPECT_EQ(fontdlg_seen_height, tm.tmInternalLeading - 32) << "the Font's cell height as a character height";
    qwt_dialog_driver = fontdlg_read_and_cancel;
    run({u"r←2⎕NQ'f.b' 'ChooseFont'"});
    EXPECT_EQ(fontdlg_seen_colour, QW_RGB(0, 128, 0));
    qwt_dialog_driver = fontdlg_choose_14_bold_italic_red;
    std::string shown = run({u"r←2⎕NQ'f.b' 'ChooseFont' '' 0 1", u"2⊃r", u"(⊃r)≡'f.b'⎕WG'Font'"});
    EXPECT_EQ(shown, "255 0 0\n1\n");
    // A colour that is none is refused as FCol refuses it, before any dialog.
    qwt_dialog_driver = fontdlg_read_and_cancel;
    EXPECT_EQ(harness_error(u"2⎕NQ'f.b' 'ChooseFont' '' 0 0 0 0 (300 0 0)").number, 11);
    EXPECT_EQ(harness_error(u"2⎕NQ'f.b' 'ChooseFont' '' 0 0 0 0 (1 2)").number, 5);
    EXPECT_NE(qwt_dialog_driver, nullptr) << "not shown";
}

// A callback that deletes the object while the dialog runs: system error 123 once it ends,
// and the dialog's handle is not left behind.
void fontdlg_destroy_then_ok(QwHwnd dlg) {
    gui_destroy_object(gui_index_of_name(u"f.b", 3));
    qw_choose_font_play(dlg, "ok");
}
TEST_F(FontDlg, TheObjectGoneMeanwhile) {
    run({u"'f'⎕WC'Form'", u"'f.b'⎕WC'Button' 'B'"});
    Word b = idx(u"f.b");
    size_t live = qwt_live();
    qwt_dialog_driver = fontdlg_destroy_then_ok;
    static RecoveryPoint point;
    sys_error_hook = [](int code) { err_jump(&point, code); };
    int code = err_try(&point, [&] { gui_choose_font(b, 0, 1, 0, 0, 0); });
    sys_error_hook = nullptr;
    EXPECT_EQ(code, 123);
    EXPECT_LE(qwt_live(), live) << "no font handle of the dialog left";
    EXPECT_EQ(gui_font_dialog_record(), nullptr);
}

}  // namespace
