// A RichEdit's target device and PageWidth, its SelText counted as the control counts (a line
// break one character), and the line arithmetic on its text.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "gui/lists/richedit.h"
#include "guitest.h"
#include "host/controls/richedit.h"
#include "host/draw/dc.h"
#include "host/draw/gdi.h"
#include "host/window/classes.h"
#include "host/window/qwin_test.h"
#include "gui/windows/winprops.h"
#include "host/draw/printdoc.h"
#include "host/system/spooler.h"
#include "host/window/printdlg.h"
#include "statuscapture.h"
#include "testfiles.h"

namespace {

struct RichEditObjects : ::testing::Test {
    void SetUp() override {
        guitest_begin();
        run({u"'F'⎕WC'Form' 'Rich' (10 10) (300 400) ('Coord' 'Pixel')"});
    }
    void TearDown() override { guitest_end(); }
    static std::string run(const std::vector<std::u16string> &lines) { return guitest_run(lines); }
    static QwHwnd window(const char16_t *name) { return guitest_hwnd(guitest_index(name)); }
    static QwCharRange range(QwHwnd w) {
        QwCharRange r{-1, -1};
        qw_send(w, EM_EXGETSEL, 0, (int64_t)(intptr_t)&r);
        return r;
    }
};

TEST_F(RichEditObjects, PageWidthWrapsAtTheTargetDevicesWidth) {
    run({u"'F.R'⎕WC'RichEdit'('Posn' 0 0)('Size' 100 200)('PageWidth' 7200)"});
    QwHwnd w = window(u"F.R");
    QwHdc target = (QwHdc)wprop_get((uint64_t)w, RE_TARGET_DC_KEY);
    ASSERT_NE(target, 0u) << "the window's DC is the target device";
    EXPECT_EQ(qwt_richedit_wrap_width(w), 5 * qw_get_device_caps(target, LOGPIXELSX));
    run({u"'F.R'⎕WS'PageWidth' 0"});
    QwRect client{};
    qw_get_client_rect(w, &client);
    EXPECT_EQ(qwt_richedit_wrap_width(w), client.right - 2);
    EXPECT_EQ((QwHdc)wprop_get((uint64_t)w, RE_TARGET_DC_KEY), target) << "taken once and kept";
    // The control lets it go as it is destroyed.
    size_t dcs = qw_dc_count();
    qw_send(w, WM_DESTROY, 0, 0);
    EXPECT_EQ(wprop_get((uint64_t)w, RE_TARGET_DC_KEY), 0u);
    EXPECT_EQ(qw_dc_count(), dcs - 1);
}

TEST_F(RichEditObjects, SelTextCountsALineBreakAsOneCharacter) {
    run({u"'F.R'⎕WC'RichEdit'('Text'('ab' 'cde'))", u"'F.E'⎕WC'Edit'('Style' 'Multi')('Text'('ab' 'cde'))"});
    struct Case {
        const char16_t *sel;
        int32_t rich[2], edit[2];
    };
    const Case cases[] = {
        {u"((2 1)(2 3))", {3, 5}, {4, 6}},
        {u"((1 3)(2 100))", {2, 6}, {2, 7}},
        {u"((5 1)(1 1))", {0, 3}, {0, 4}},
    };
    for (const Case &c : cases) {
        run({u"'F.R'⎕WS'SelText'" + std::u16string(c.sel), u"'F.E'⎕WS'SelText'" + std::u16string(c.sel)});
        QwCharRange r = range(window(u"F.R"));
        EXPECT_EQ(r.cpMin, c.rich[0]);
        EXPECT_EQ(r.cpMax, c.rich[1]);
        uint32_t lo = 0, hi = 0;
        qw_send(window(u"F.E"), EM_GETSEL, (uint64_t)(uintptr_t)&lo, (int64_t)(intptr_t)&hi);
        EXPECT_EQ((int32_t)lo, c.edit[0]);
        EXPECT_EQ((int32_t)hi, c.edit[1]);
        EXPECT_EQ(harness_shown({u"'F.R'⎕WG'SelText'"}), harness_shown({u"'F.E'⎕WG'SelText'"})) << "read back alike";
    }
}

// Printing into a spool folder of the test's own, the printers as a test sets them.
struct RichEditPrinting : RichEditObjects {
    std::string folder;
    void SetUp() override {
        RichEditObjects::SetUp();
        folder = test_temp_dir("quorva-rich-");
        setenv("SpoolFolder", folder.c_str(), 1);
        unsetenv("Printers");
        unsetenv("DefaultPrinter");
    }
    void TearDown() override {
        unsetenv("SpoolFolder");
        unsetenv("Printers");
        RichEditObjects::TearDown();
    }
    static int count(QwPrintCall call) {
        int n = 0;
        for (const QwPrintEvent &e : qwt_print_calls()) n += e.call == call;
        return n;
    }
    // Lines enough for three pages of the default printer's paper.
    static std::string three_pages() {
        run({u"'F.R'⎕WC'RichEdit'('Text'(150⍴⊂'a line of text'))"});
        return harness_shown({u"2⎕NQ'F.R' 'RTFPrintSetup'"});
    }
};

TEST_F(RichEditPrinting, APageRangePastTheTextPrintsToItsEnd) {
    EXPECT_EQ(three_pages(), " Quorva PDF,Quorva,FILE:   Pages  1 1 3  1 0\n");
    EXPECT_EQ(qwt_print_dialog_seen().record.nFromPage, 1) << "from and to 0 show as 1 to 1";
    EXPECT_EQ(qwt_print_dialog_seen().record.nToPage, 1);
    EXPECT_EQ(qwt_print_dialog_seen().device, u"Quorva PDF");
    EXPECT_EQ(qwt_print_dialog_seen().port, u"FILE:");
    run({u"2⎕NQ'F.R' 'RTFPrint' '' ('Pages' 2 9)"});
    EXPECT_EQ(count(QW_PRINT_START_PAGE), 2) << "pages 2 and 3";
    EXPECT_EQ(count(QW_PRINT_END_PAGE), 2);
    EXPECT_EQ(count(QW_PRINT_END_DOC), 1);
    run({u"2⎕NQ'F.R' 'RTFPrint' ''"});
    EXPECT_EQ(count(QW_PRINT_START_PAGE), 5) << "all three";
    // a Printer object's document stays open
    run({u"'P'⎕WC'Printer'", u"2⎕NQ'F.R' 'RTFPrint' 'P' ('Pages' 1 1)"});
    EXPECT_EQ(count(QW_PRINT_END_DOC), 2);
    EXPECT_EQ(count(QW_PRINT_START_DOC), 3);
}

TEST_F(RichEditPrinting, TheDialogAnswersTheChoiceOrNothingWhenCancelled) {
    three_pages();
    qwt_print_choice("ok,pages=2-3,copies=4,collate=1");
    EXPECT_EQ(harness_shown({u"2⎕NQ'F.R' 'RTFPrintSetup' '' ('Pages' 1 2) 2 0"}),
              " Quorva PDF,Quorva,FILE:   Pages  2 3 3  4 1\n");
    EXPECT_EQ(qwt_print_dialog_seen().record.nFromPage, 1);
    EXPECT_EQ(qwt_print_dialog_seen().record.nToPage, 2);
    ASSERT_GE(qwt_print_dialog_seen().devmode.size(), sizeof(QwDevMode));
    const QwDevMode *dm = reinterpret_cast<const QwDevMode *>(qwt_print_dialog_seen().devmode.data());
    EXPECT_EQ(dm->dmCopies, 2);
    EXPECT_TRUE(dm->dmFields & DM_COLLATE);
    qwt_print_choice("cancel");
    EXPECT_EQ(harness_shown({u"⍴2⎕NQ'F.R' 'RTFPrintSetup'"}), "0\n");
}

TEST_F(RichEditPrinting, PagesAreCountedOnlyWithAPrinter) {
    run({u"'F.E'⎕WC'RichEdit'", u"'F.R'⎕WC'RichEdit'('Text' 'one line')"});
    EXPECT_EQ(re_page_count(guitest_index(u"F.E"), 0), 0) << "an empty control";
    EXPECT_EQ(re_page_count(guitest_index(u"F.R"), 0), 1);
    setenv("Printers", "", 1);
    status_capture_begin();
    EXPECT_EQ(re_page_count(guitest_index(u"F.R"), 0), 0xFFFF);
    EXPECT_NE(status_capture_end().find("No printers installed."), std::string::npos);
    EXPECT_EQ(harness_shown({u"2⎕NQ'F.R' 'RTFPrintSetup'"}), "0\n") << "the method fails";
}

TEST(RichEditText, LineArithmeticCountsBreaksEitherWay) {
    const std::u16string t = u"ab\r\ncd\r\n\r\nef";  // breaks at 2, 5 and 6 counted one character each
    struct Case {
        int flag;
        int64_t p, before;
    };
    const Case before[] = {{0, 0, 0}, {0, 2, 0}, {0, 3, 1}, {0, 6, 2}, {0, 7, 3}, {1, 3, 1}, {1, 4, 1}, {1, 7, 2}, {1, 9, 3}};
    for (const Case &c : before) EXPECT_EQ(re_crs_before(t, c.flag, c.p), c.before) << c.flag << " " << c.p;
    struct After {
        int flag;
        int64_t k, at;
    };
    const After after[] = {{0, 0, 0}, {0, 1, 3}, {0, 2, 6}, {0, 3, 7}, {0, 9, 7}, {1, 1, 4}, {1, 2, 8}, {1, 7, 10}};
    for (const After &c : after) EXPECT_EQ(re_position_after_lines(t, c.flag, c.k), c.at) << c.flag << " " << c.k;
    EXPECT_EQ(re_line_length_at(t, 0), 4);
    EXPECT_EQ(re_line_length_at(t, 5), 4);
    EXPECT_EQ(re_line_length_at(t, 9), 2);
    EXPECT_EQ(re_line_length_at(t, 10), (int64_t)t.size()) << "no later break: the whole count";
}

}  // namespace
