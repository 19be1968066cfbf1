// qwin's font dialog on its own: where it starts from a LOGFONTW, what OK writes back and what
// Cancel leaves, the hook's place, played choices, and a script that runs dry ending the
// dialog instead of blocking the test.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/draw/font.h"
#include "host/draw/gdi.h"
#include "host/window/classes.h"
#include "host/window/comdlg.h"
#include "host/window/dialogbox.h"
#include "host/window/dialogs.h"
#include "host/window/msgloop.h"
#include "host/window/qwin_test.h"

namespace {

struct QwComdlg : ::testing::Test {
    void SetUp() override { qwt_reset(); }
    void TearDown() override {
        qwt_dialog_driver = nullptr;
        qwt_reset();
    }
    static std::u16string item_text(QwHwnd dlg, int32_t id) {
        char16_t text[64] = {};
        qw_get_window_text(qw_get_dlg_item(dlg, id), text, 64);
        return text;
    }
    static QwLogFont logfont(const char16_t *face, int32_t height) {
        QwLogFont lf{};
        lf.lfHeight = height;
        lf.lfWeight = FW_NORMAL;
        std::u16string f(face);
        memcpy(lf.lfFaceName, f.data(), 2 * f.size());
        return lf;
    }
    static QwChooseFont record(QwLogFont *lf, uint32_t flags) {
        QwChooseFont cf{};
        cf.lStructSize = sizeof cf;
        cf.lpLogFont = lf;
        cf.Flags = flags;
        return cf;
    }
};

// What the dialog shows on opening, read by the script: a face the list lacks starts on the
// default one, the style and size come from the LOGFONTW, no LOGFONTW gives 10 points.
std::u16string comdlg_seen[4];
std::vector<std::u16string> comdlg_drawn;  // the texts drawn in the face list, size box and OK
void comdlg_read_and_cancel(QwHwnd dlg) {
    comdlg_seen[0] = QwComdlg::item_text(dlg, CF_ID_FACE);
    comdlg_seen[1] = QwComdlg::item_text(dlg, CF_ID_STYLE);
    comdlg_seen[2] = QwComdlg::item_text(dlg, CF_ID_SIZE);
    comdlg_seen[3] = QwComdlg::item_text(dlg, CF_ID_COLOR);
    comdlg_drawn.clear();
    for (int32_t id : {CF_ID_FACE, CF_ID_SIZE, (int32_t)IDOK}) {
        QwHwnd item = qw_get_dlg_item(dlg, id);
        if (id == CF_ID_SIZE) item = qw_get_window(item, GW_CHILD);  // a drop-down's edit field
        QwHdc dc = qw_get_dc(item);
        for (const QwDraw &d : qwt_dc_records(dc))
            if (d.kind == QW_DRAW_TEXT) comdlg_drawn.push_back(d.text);
        qw_release_dc(item, dc);
    }
    EXPECT_EQ(qw_choose_font_play(dlg, "cancel"), 1);
}

TEST_F(QwComdlg, StartsFromTheLogfontOrTheDefaults) {
    struct Case {
        const char16_t *face;
        int32_t height, weight;
        uint8_t italic;
        uint32_t flags;
        QwColor colour;
        const char16_t *style, *size, *colour_name;
    } cases[] = {
        {u"No Such Face", -16, FW_BOLD, 1, CF_INITTOLOGFONTSTRUCT | CF_EFFECTS, QW_RGB(255, 0, 0), u"Bold Italic", u"12", u"Red"},
        {u"Quorva Test", -12, FW_NORMAL, 0, CF_INITTOLOGFONTSTRUCT | CF_EFFECTS, QW_RGB(1, 2, 3), u"Regular", u"9", u"Custom"},
        {u"Quorva Test", -24, FW_BOLD, 1, CF_EFFECTS, 0, u"Regular", u"10", u"Black"},  // not from the LOGFONTW
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::u16string(c.face).size());
        QwLogFont lf = logfont(c.face, c.height);
        lf.lfWeight = c.weight;
        lf.lfItalic = c.italic;
        QwChooseFont cf = record(&lf, c.flags);
        cf.rgbColors = c.colour;
        qwt_dialog_driver = comdlg_read_and_cancel;
        EXPECT_FALSE(qw_choose_font(&cf));
        EXPECT_EQ(comdlg_seen[0], u"Quorva Test") << "the default face: the only one of the test fonts";
        EXPECT_EQ(comdlg_seen[1], c.style);
        EXPECT_EQ(comdlg_seen[2], c.size);
        EXPECT_EQ(comdlg_seen[3], c.colour_name);
        EXPECT_EQ(comdlg_drawn, (std::vector<std::u16string>{u"Quorva Test", c.size, u"OK"})) << "what is shown";
    }
    EXPECT_EQ(qwt_dialogs_run_dry(), 0u);
    EXPECT_EQ(qw_choose_font_active(), nullptr);
}

void comdlg_choose(QwHwnd dlg) {
    EXPECT_NE(qw_choose_font_active(), nullptr) << "the record is known while the dialog runs";
    EXPECT_EQ(qw_choose_font_play(dlg, "face=Quorva Test,size=9,style=Bold,underline,colour=Red,ok"), 6);
}
void comdlg_cancel(QwHwnd dlg) {
    EXPECT_EQ(qw_choose_font_play(dlg, "size=30,style=Italic,strikeout,colour=Blue,cancel"), 5);
}

// OK writes the choice into the LOGFONTW and the record; Cancel leaves both as they were.
TEST_F(QwComdlg, OkWritesTheChoiceCancelLeavesTheRecord) {
    QwLogFont lf = logfont(u"Quorva Test", -16);
    lf.lfEscapement = 900;
    QwChooseFont cf = record(&lf, CF_INITTOLOGFONTSTRUCT | CF_EFFECTS);
    qwt_dialog_driver = comdlg_cancel;
    QwLogFont before = lf;
    EXPECT_FALSE(qw_choose_font(&cf));
    EXPECT_EQ(memcmp(&before, &lf, sizeof lf), 0);
    EXPECT_EQ(cf.rgbColors, 0u);
    EXPECT_EQ(cf.iPointSize, 0);

    qwt_dialog_driver = comdlg_choose;
    EXPECT_TRUE(qw_choose_font(&cf));
    EXPECT_EQ(cf.iPointSize, 90);
    EXPECT_EQ(lf.lfHeight, -12) << "9 points at 96 dots per inch";
    EXPECT_EQ(lf.lfWeight, FW_BOLD);
    EXPECT_EQ(lf.lfItalic, 0);
    EXPECT_EQ(lf.lfUnderline, 1);
    EXPECT_EQ(lf.lfStrikeOut, 0);
    EXPECT_EQ(lf.lfEscapement, 900) << "what the dialog does not choose is kept";
    EXPECT_EQ(cf.rgbColors, QW_RGB(255, 0, 0));
    EXPECT_EQ(std::u16string(lf.lfFaceName), u"Quorva Test");
    EXPECT_EQ(qw_choose_font_active(), nullptr);
    EXPECT_EQ(qwt_live(), 0u) << "the dialog and its controls are gone";
}

// A script that never presses a button, or presses OK on a size that is no number, leaves the
// dialog open: it ends as Cancel and is counted, and the test goes on.
void comdlg_nothing(QwHwnd) {}
void comdlg_bad_size(QwHwnd dlg) { EXPECT_EQ(qw_choose_font_play(dlg, "size=abc,ok"), 2); }
void comdlg_unknown(QwHwnd dlg) {
    EXPECT_EQ(qw_choose_font_play(dlg, "size=14,face=No Such Face,ok"), -2) << "the second step names nothing";
    EXPECT_EQ(qw_choose_font_play(dlg, "press=ok"), -1);
}
TEST_F(QwComdlg, AScriptThatRunsDryEndsAsCancel) {
    void (*scripts[])(QwHwnd) = {comdlg_nothing, comdlg_bad_size, comdlg_unknown};
    size_t n = 0;
    for (auto script : scripts) {
        QwLogFont lf = logfont(u"Quorva Test", -16);
        QwLogFont before = lf;
        QwChooseFont cf = record(&lf, CF_INITTOLOGFONTSTRUCT | CF_EFFECTS);
        qwt_dialog_driver = script;
        EXPECT_FALSE(qw_choose_font(&cf));
        EXPECT_EQ(qwt_dialogs_run_dry(), ++n);
        EXPECT_EQ(memcmp(&before, &lf, sizeof lf), 0);
    }
}

// The hook sees WM_INITDIALOG once the controls are filled, with the record, and every message
// before the dialog; answering nonzero keeps the dialog's own handling from running.
int comdlg_hook_inits;
int64_t comdlg_hook(QwHwnd dlg, uint32_t msg, uint64_t wp, int64_t lp) {
    if (msg == WM_INITDIALOG) {
        comdlg_hook_inits++;
        EXPECT_EQ(lp, (int64_t)qw_choose_font_active());
        EXPECT_EQ(qw_send(qw_get_dlg_item(dlg, CF_ID_FACE), CB_GETCOUNT, 0, 0), 1);
        EXPECT_EQ(QwComdlg::item_text(dlg, CF_ID_SIZE), u"12");
        return 0;
    }
    if (msg == WM_COMMAND && (wp & 0xFFFF) == IDOK) return 1;  // OK refused
    return 0;
}
void comdlg_press_ok(QwHwnd dlg) { qw_choose_font_play(dlg, "ok"); }
TEST_F(QwComdlg, TheHookSeesMessagesFirst) {
    QwLogFont lf = logfont(u"Quorva Test", -16);
    QwChooseFont cf = record(&lf, CF_INITTOLOGFONTSTRUCT | CF_ENABLEHOOK);
    cf.lpfnHook = comdlg_hook;
    qwt_dialog_driver = comdlg_press_ok;
    EXPECT_FALSE(qw_choose_font(&cf)) << "the hook held OK back, so the dialog ran dry";
    EXPECT_EQ(comdlg_hook_inits, 1);
    EXPECT_EQ(qwt_dialogs_run_dry(), 1u);
    // Without CF_ENABLEHOOK the hook is not called.
    cf.Flags = CF_INITTOLOGFONTSTRUCT;
    qwt_dialog_driver = comdlg_press_ok;
    EXPECT_TRUE(qw_choose_font(&cf));
    EXPECT_EQ(comdlg_hook_inits, 1);
}

// A record of the wrong size or without a LOGFONTW is refused; with nobody to ask (no driver,
// no presenter) the dialog answers as Cancel.
TEST_F(QwComdlg, RefusedRecordsAndNobodyToAsk) {
    QwLogFont lf = logfont(u"Quorva Test", -16);
    QwChooseFont cf = record(&lf, CF_INITTOLOGFONTSTRUCT);
    cf.lStructSize = 12;
    qwt_dialog_driver = comdlg_press_ok;
    EXPECT_FALSE(qw_choose_font(&cf));
    cf = record(nullptr, 0);
    EXPECT_FALSE(qw_choose_font(&cf));
    EXPECT_FALSE(qw_choose_font(nullptr));
    qwt_dialog_driver = nullptr;
    cf = record(&lf, CF_INITTOLOGFONTSTRUCT);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(qw_choose_font(&cf));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Font\n");
    EXPECT_EQ(qwt_live(), 0u);
}

}  // namespace
