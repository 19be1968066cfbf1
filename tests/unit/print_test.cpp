// Printing jobs on the spooler's printer, the print dialog answered with OK: the page layout by
// font, resolution and margins; wrapping with and without leads; line numbers; the session log;
// object lists with kind lines and objects kept together; opening objects by name; headers and
// footers that take the whole page; Cancel, the progress text and the counting pass; refusals,
// errors and workspace full; colours.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app.h"
#include "config.h"
#include "configsandbox.h"
#include "controls/pictures/resources.h"
#include "editor/colour.h"
#include "editor/editkind.h"
#include "editor/printname.h"
#include "editor/wintable.h"
#include "err.h"
#include "gui/printer.h"
#include "host/controls/comctl.h"
#include "host/draw/dc.h"
#include "host/draw/gdi.h"
#include "host/draw/printdoc.h"
#include "host/system/resource.h"
#include "host/system/spooler.h"
#include "host/window/classes.h"
#include "host/window/dialogbox.h"
#include "host/window/dialogs.h"
#include "host/window/qwin_test.h"
#include "ide/colours.h"
#include "ide/configdlg.h"
#include "ide/print.h"
#include "ide/printfont.h"
#include "ideharness.h"
#include "names/ns.h"
#include "sysfns/syscmds/syscoms.h"
#include "session/areas.h"
#include "session/logring.h"
#include "session/pump.h"
#include "session/selection.h"
#include "statuscapture.h"
#include "testpaths.h"

namespace {

struct PrintedRun {
    int32_t x, y;
    std::u16string text;
    QwColor colour, back;
    int32_t font_height;
    int32_t inked;  // pixels of the page in the run's box that have its text colour
};
typedef std::vector<PrintedRun> Page;

// Each page's text runs (the page's list starts empty at each page).
std::vector<Page> prt_pages;
bool prt_ink;  // count the inked pixels of each run
void prt_page(QwHdc dc, int32_t) {
    const std::vector<QwDraw> &list = qw_dc_display_list(dc);
    Page page;
    for (size_t i = 0; i < list.size(); i++)
        if (list[i].kind == QW_DRAW_TEXT) {
            const QwDraw &d = list[i];
            int32_t inked = 0;
            for (int32_t y = d.box.top; prt_ink && y < d.box.bottom; y++)
                for (int32_t x = d.box.left; x < d.box.right; x++) inked += qwt_dc_pixel(dc, x, y) == d.colors[0];
            page.push_back({d.points[0].x, d.points[0].y, d.text, d.colors[0], d.colors[1], d.font_height, inked});
        }
    prt_pages.push_back(page);
}

// The pages of a PDF as its page tree counts them.
int prt_pdf_pages(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    std::string b = ss.str();
    int pages = 0;
    for (size_t at = b.find("/Type /Page"); at != std::string::npos; at = b.find("/Type /Page", at + 1))
        if (b[at + 11] != 's') pages++;
    return b.empty() ? -1 : pages;
}

// The text runs of a page on line y (the lines' tops), in order of x, joined.
std::u16string prt_line(const Page &p, int32_t y) {
    std::vector<const PrintedRun *> runs;
    for (const PrintedRun &r : p)
        if (r.y == y) runs.push_back(&r);
    std::sort(runs.begin(), runs.end(), [](const PrintedRun *a, const PrintedRun *b) { return a->x < b->x; });
    std::u16string s;
    for (const PrintedRun *r : runs) s += r->text;
    while (!s.empty() && s.back() == u' ') s.pop_back();
    return s;
}

// The lines of a page (their tops), and the cells of line y.
int32_t prt_lines(const Page &p) {
    std::vector<int32_t> ys;
    for (const PrintedRun &r : p) ys.push_back(r.y);
    std::sort(ys.begin(), ys.end());
    return (int32_t)(std::unique(ys.begin(), ys.end()) - ys.begin());
}
int32_t prt_cells(const Page &p, int32_t y) {
    int32_t n = 0;
    for (const PrintedRun &r : p)
        if (r.y == y) n += (int32_t)r.text.size();
    return n;
}

int32_t (*prt_pump_step)(int);
int32_t prt_pump(int quiet) { return prt_pump_step ? prt_pump_step(quiet) : msg_pump_pending(quiet); }

struct Print : ::testing::Test {
    ConfigSandbox sandbox;
    std::string spool;
    uint32_t flags = 0;
    int runtime = 0;
    int32_t dpi = 72;
    void SetUp() override {
        ideharness_begin();
        ASSERT_TRUE(config_sandbox_begin(&sandbox, "print", nullptr));
        spool = sandbox.root + "/spool";
        setenv("SpoolFolder", spool.c_str(), 1);
        ASSERT_EQ(resource_open(TEST_QUORVA_EXE), RES_BOUND);
        flags = app_bound_flags, runtime = app_runtime;
        app_bound_flags = 0, app_runtime = 0;
        print_page_hook = prt_page;
        print_pump_hook = prt_pump;
        prt_pump_step = nullptr;
        prt_pages.clear();
        config_write_string(u"Printing\\PrinterField", u"Quorva PDF");
        resolution(72);  // small pages keep the tests quick
    }
    void TearDown() override {
        print_page_hook = nullptr;
        print_pump_hook = msg_pump_pending;
        qwt_dialog_driver = nullptr;
        printer_services_reset();
        app_bound_flags = flags, app_runtime = runtime;
        resource_open("/proc/self/exe");
        unsetenv("SpoolFolder");
        config_sandbox_end(&sandbox);
        ideharness_end();
    }
    // The printer's page at the resolution (kept with the printer as its properties were last
    // set).
    void resolution(int16_t dots) {
        QwDevMode *dm = const_cast<QwDevMode *>(printer_properties(u"Quorva PDF", 0, 0));
        ASSERT_TRUE(dm);
        dm->dmFields |= DM_PRINTQUALITY | DM_YRESOLUTION;
        dm->dmPrintQuality = dm->dmYResolution = dots;
        dpi = dots;
    }
    static void ok(QwHwnd sheet) { qwt_press_sheet_button(sheet, IDOK); }
    // An editor window on the name: its row.
    int editor(const std::u16string &name) {
        ideharness_run({u"⎕ED '" + name + u"'"});
        return jwm_state.count > 1 ? 1 : -1;  // the newest window is row 1
    }
    QwHwnd hwnd_of(int row) { return (QwHwnd)jwm_row_values(row)[WR_HWND]; }
    void print_window(int row, int32_t mode = PRINT_MODE_WINDOW) {
        qwt_dialog_driver = ok;
        print_current_window(hwnd_of(row), mode);
    }
    void print_list(const std::u16string &names) {
        qwt_dialog_driver = ok;
        std::u16string list = names;
        for (char16_t &c : list)
            if (c == u',') c = 0;
        list += u'\0';
        list += u'\0';
        print_object_list(0, list.data());
    }
    // Test-font metrics of the print font at this resolution.
    QwTextMetric metrics(int32_t points = 12) {
        QwLogFont lf{};
        lf.lfHeight = -qw_mul_div(points, dpi, 72);
        QwHdc screen = qw_get_dc(0);
        QwGdiObj f = qw_create_font_indirect(&lf);
        QwGdiObj old = qw_select_object(screen, f);
        QwTextMetric tm{};
        qw_get_text_metrics(screen, &tm);
        qw_select_object(screen, old);
        qw_delete_object(f);
        qw_release_dc(0, screen);
        return tm;
    }
    QwDevMode page_mode() {
        QwDevMode dm{};
        dm.dmFields = DM_PRINTQUALITY | DM_YRESOLUTION;
        dm.dmPrintQuality = dm.dmYResolution = (int16_t)dpi;
        return dm;
    }
    int32_t caps(int32_t index) {
        QwDevMode dm = page_mode();
        QwHdc dc = qw_create_dc(nullptr, u"Quorva PDF", nullptr, &dm);
        int32_t v = qw_get_device_caps(dc, index);
        qw_delete_dc(dc);
        return v;
    }
};

// ---- Layout ----

TEST_F(Print, PageLayoutFollowsTheFontResolutionAndMargins) {
    resolution(600);
    ideharness_run({u"v←200 3⍴'abc'"});
    int row = editor(u"v");
    // One page is enough (an A4 page at 600 dpi takes about a second): the job is cancelled
    // after it.
    prt_pump_step = [](int quiet) {
        if (prt_pages.size() == 1 && print_job.progress) qw_send(print_job.progress, WM_COMMAND, (uint64_t)IDCANCEL, 0);
        return msg_pump_pending(quiet);
    };
    print_window(row);
    prt_pump_step = nullptr;
    QwTextMetric tm = metrics();
    int32_t lines_per_page = caps(VERTRES) / tm.tmHeight;
    ASSERT_EQ(prt_pages.size(), 1u);
    EXPECT_EQ(prt_lines(prt_pages[0]), lines_per_page) << "12 points at 600 dpi";
    EXPECT_EQ(prt_cells(prt_pages[0], 0), caps(HORZRES) / tm.tmAveCharWidth) << "the line padded to the width";
    EXPECT_EQ(prt_line(prt_pages[0], (lines_per_page - 1) * tm.tmHeight), u"abc");
    // A stored font record of 96 bytes is used.
    QwLogFont lf{};
    std::u16string_view(u"Quorva Test").copy(lf.lfFaceName, LF_FACESIZE - 1);
    ASSERT_TRUE(print_font_save(&lf, 8));
    prt_pages.clear();
    resolution(72);
    print_window(row);
    ASSERT_FALSE(prt_pages.empty());
    EXPECT_EQ(prt_lines(prt_pages[0]), caps(VERTRES) / metrics(8).tmHeight);
    // Margins of 2.54 cm are margins of 1 inch.
    auto with_margins = [&](const char16_t *value, const char16_t *cm) {
        config_write_string(u"Printing\\UseMargins", u"1");
        config_write_string(u"Printing\\MarginCM", cm);
        for (const char16_t *m : {u"Printing\\MarginLeft", u"Printing\\MarginRight", u"Printing\\MarginTop",
                                  u"Printing\\MarginBottom"})
            config_write_string(m, value);
        prt_pages.clear();
        print_window(row);
        return prt_pages;
    };
    std::vector<Page> cm = with_margins(u"2.54", u"1"), inch = with_margins(u"1", u"0");
    ASSERT_FALSE(inch.empty());
    EXPECT_EQ(cm.size(), inch.size());
    int32_t left = 1 << 30, top = 1 << 30;
    for (const PrintedRun &r : inch[0]) left = std::min(left, r.x), top = std::min(top, r.y);
    EXPECT_EQ(left, 72) << "the viewport starts at the margins";
    EXPECT_EQ(top, 72);
    EXPECT_EQ(prt_lines(inch[0]), (caps(VERTRES) - 144) / metrics(8).tmHeight);
    EXPECT_EQ(prt_lines(cm[0]), prt_lines(inch[0]));
    EXPECT_EQ(prt_cells(inch[0], 72), (caps(HORZRES) - 144) / metrics(8).tmAveCharWidth);
}

// Where a long line breaks, by the characters in the second half of the segment and by colour
// classes.
TEST_F(Print, LongLinesBreakAtBlanksBracketsDiamondsAndClassRuns) {
    struct Case {
        const char32_t *text;
        std::vector<uint8_t> raw;  // empty: none
        int32_t width, next;
    } cases[] = {
        {U"abcdefghij", {}, 10, 10},             // exactly the width
        {U"abcdef ghijk", {}, 11, 7},            // after the last blank
        {U"abcdefghij k", {}, 10, 10},           // a blank just past the width begins the next
        {U"abcdefg(hijk", {}, 11, 7},            // before "("
        {U"abcdefg⋄hijk", {}, 11, 7},            // before "⋄"
        {U"ab cdefghijkl", {}, 11, 11},          // the blank is in the first half: cut
        {U"abcdefghijkl", {}, 11, 11},           // nothing: cut at the width
        {U"abcdefgh+ijkl", {1, 1, 1, 1, 1, 1, 1, 1, 19, 1, 1, 1, 1}, 11, 9},  // after a glyph
        {U"abcdef+++ijkl", {1, 1, 1, 1, 1, 1, 19, 19, 19, 1, 1, 1, 1}, 8, 6},  // before a run
        {U"a+++++++++ijkl", {1, 19, 19, 19, 19, 19, 19, 19, 19, 19, 1, 1, 1, 1}, 8, 8},  // run to half: cut
    };
    for (const Case &c : cases) {
        int32_t n = (int32_t)std::char_traits<char32_t>::length(c.text);
        int32_t next = n > c.width ? print_find_break(0, c.text, n, c.raw.empty() ? nullptr : c.raw.data(), c.width, false)
                                   : n;
        EXPECT_EQ(next, c.next) << std::string(c.text, c.text + n).size() << " width " << c.width;
    }
    const char32_t header[] = U"r←f x;abc;def";
    EXPECT_EQ(print_find_break(0, header, 13, nullptr, 11, true), 10) << "a header's local names break at ';'";
    EXPECT_EQ(print_find_break(0, header, 13, nullptr, 11, false), 11);
}

TEST_F(Print, ContinuationsTakeTheirLead) {
    ideharness_run({u"⎕FX 'r←f' 'r←''aaaa bbbb cccc dddd eeee ffff'''"});
    roots_link(&print_job.window.root);
    print_job.object = jwm_print_open(u"f", 1);
    ASSERT_TRUE(print_job.object && print_job.object->window_id);
    jwm_bind_record(&print_job.window, jwm_row_of_id(print_job.object->window_id));
    auto segments = [&](int32_t width) {
        std::vector<std::u16string> out;
        int32_t c = 0;
        do {
            const LinePaintRecord *r = print_next_segment(1, &c, width, nullptr, PRINT_MODE_LIST, 0);
            if (!r) {
                out.push_back(u"(none)");
                break;
            }
            out.push_back(std::u16string(r->text, r->text + r->length));
        } while (c);
        return out;
    };
    std::vector<std::u16string> plain = segments(200);
    ASSERT_EQ(plain.size(), 1u) << "a short line is one segment";
    // A blank just past the width begins the next segment.
    EXPECT_EQ(segments(12), (std::vector<std::u16string>{u"r←'aaaa bbbb", u" cccc dddd ", u"eeee ffff'"}));
    config_write_string(u"Printing\\WrapWithSpaces", u"1");
    config_write_string(u"Printing\\WrapLeadSpaces", u"4");
    EXPECT_EQ(segments(12), (std::vector<std::u16string>{u"r←'aaaa bbbb", u"     cccc ", u"    dddd ", u"    eeee ",
                                                         u"    ffff'"}));
    config_write_string(u"Printing\\WrapLeadSpaces", u"40");
    EXPECT_EQ(segments(12)[1], u"       cccc ") << "half the width";
    config_write_string(u"Printing\\WrapWithText", u"1");
    config_write_string(u"Printing\\WrapLeadText", u"..........");
    EXPECT_EQ(segments(12)[1], u"...... cccc ") << "at most half the width of the text";
    // Nothing left for the line after its lead: reported, no segment.
    config_write_string(u"Printing\\WrapWithText", u"0");
    config_write_string(u"Printing\\WrapLeadSpaces", u"1");
    status_capture_begin();
    EXPECT_EQ(segments(1).back(), u"(none)");
    EXPECT_NE(status_capture_end().find("Unable to print using the current print settings."), std::string::npos);
    slot_release(&print_job.window.root.value);
    roots_unlink(&print_job.window.root);
    jwm_print_close(print_job.object);
    print_job.object = nullptr;
}

TEST_F(Print, LineNumbersBracketsAndTheSelection) {
    ideharness_run({u"⎕FX 'r←f' 'r←1' 'r←2'", u"v←10000 3⍴'xyz'", u"⎕IO←1"});
    config_write_string(u"Printing\\LineNumsFns", u"1");
    config_write_string(u"Printing\\LineNumsVars", u"1");
    QwTextMetric tm = metrics();
    int row = editor(u"f");
    print_window(row);
    ASSERT_EQ(prt_pages.size(), 1u);
    EXPECT_EQ(prt_line(prt_pages[0], 0), u"[0]   r←f");
    EXPECT_EQ(prt_line(prt_pages[0], 2 * tm.tmHeight), u"[2]   r←2");
    // The last lines of the matrix through a selection: [10000 loses its closing bracket; the
    // text starts 6 cells in.
    config_write_string(u"Printing\\PrintSelText", u"1");
    int vrow = editor(u"v");
    TextSelection *sel = sel_new();
    sel->start_line = 9998, sel->start_col = 1, sel->end_line = 9999, sel->end_col = 2, sel->block = 1;
    sel_set_property(hwnd_of(vrow), sel);
    prt_pages.clear();
    print_window(vrow);
    ASSERT_EQ(prt_pages.size(), 1u);
    EXPECT_EQ(prt_line(prt_pages[0], 0), u"[9999]y");
    EXPECT_EQ(prt_line(prt_pages[0], tm.tmHeight), u"[10000y");
    bool six_in = false;
    for (const PrintedRun &r : prt_pages[0]) six_in |= r.text == u"y" && r.x == 6 * tm.tmAveCharWidth;
    EXPECT_TRUE(six_in);
}

TEST_F(Print, TheSessionLogOldestFirst) {
    Word *rec = session_record();
    ASSERT_TRUE(rec);
    auto text_of = [](const char32_t *s) {
        size_t n = std::char_traits<char32_t>::length(s);
        int prev = ws_select_heap(AREA_LOG);
        Word *t = ws_alloc_array(ET_CHAR32, 1, (Word)n);
        t[1] = 1;
        memcpy(ws_array_data(t), s, n * sizeof(char32_t));
        ws_select_heap(prev);
        return ws_word(t);
    };
    // Lines before this run (older than its first line) and after it.
    int64_t first = srec_int(rec, SR_LINE_COUNT) - 1;
    session_log_add_line(rec, first)[LL_TEXT] = text_of(U"before");
    session_log_add_line(rec, -1)[LL_TEXT] = text_of(U"after one");
    session_log_add_line(rec, -1)[LL_TEXT] = text_of(U"after two");
    int32_t count = srec_int(rec, SR_LINE_COUNT);
    QwTextMetric tm = metrics();
    // The session's window (headless sessions have none).
    QwClassInfo c{u"PrtSession", nullptr, 0, 0};
    qw_register_class(&c);
    jwm_row_values(0)[WR_HWND] = (int32_t)qw_create_window(0, u"PrtSession", u"", WS_POPUP, 0, 0, 100, 100, 0, 0, 0);
    print_window(0, PRINT_MODE_SESSION);
    ASSERT_EQ(prt_pages.size(), 1u);
    EXPECT_EQ(prt_line(prt_pages[0], 0), u"before");
    EXPECT_EQ(prt_line(prt_pages[0], (count - 2) * tm.tmHeight), u"after one");
    EXPECT_EQ(prt_line(prt_pages[0], (count - 1) * tm.tmHeight), u"after two");
    config_write_string(u"Printing\\PrintThisLog", u"1");
    prt_pages.clear();
    print_window(0, PRINT_MODE_SESSION);
    ASSERT_EQ(prt_pages.size(), 1u);
    EXPECT_EQ(prt_line(prt_pages[0], (count - 2) * tm.tmHeight), u"after two") << "from the session's first line";
    EXPECT_NE(prt_line(prt_pages[0], 0), u"before");
}

// ---- Objects by name ----

TEST_F(Print, ObjectsOpenedByNameInTheirSpace) {
    ideharness_run({u"ns←⎕NS ''", u"ns.⎕FX 'r←f' 'r←1'"});
    PrintObject *o = jwm_print_open(u"#.ns.f", 6);
    ASSERT_TRUE(o);
    EXPECT_EQ(o->window_requested, 1);
    ASSERT_NE(o->window_id, 0);
    int row = jwm_row_of_id(o->window_id);
    ASSERT_GE(row, 1);
    char16_t space[64];
    ns_current_name_buf(space, 64, 0);
    EXPECT_EQ(std::u16string(space), u"#") << "the current space comes back";
    Word *rec = ws_ptr(jwm_record_word(row));
    EXPECT_EQ(editrec_int(rec, ER_KIND_FLAGS), EK_FUNCTION);
    size_t windows = ideharness_ids().size();
    jwm_print_close(o);
    EXPECT_EQ(ideharness_ids().size(), windows - 1);
    EXPECT_EQ(jwm_print_open(u"1abc", 4), nullptr);
    EXPECT_EQ(jwm_print_open(u"a b", 3), nullptr);
}

TEST_F(Print, ObjectListsPrintKindLinesAndKeepObjectsTogether) {
    ideharness_run({u"ns←⎕NS ''", u"⎕FX 'r←f' 'r←1'", u"⎕FX (⊂'r←g'),51⍴⊂'r←2'"});
    QwTextMetric tm = metrics();
    config_write_string(u"Printing\\DoSepFn", u"1");
    config_write_string(u"Printing\\SepFnText", u"-- {OBJNAME} --");
    print_list(u"#.ns,#.f,#.g");
    ASSERT_EQ(prt_pages.size(), 2u);
    const Page &p = prt_pages[0];
    EXPECT_EQ(prt_line(p, 0), u"  (Namespace)");
    EXPECT_EQ(prt_line(p, tm.tmHeight), u"-- f --");
    EXPECT_EQ(prt_line(p, 2 * tm.tmHeight), u"r←f");
    EXPECT_EQ(prt_line(p, 4 * tm.tmHeight), u"") << "g does not fit below f: the next page";
    EXPECT_EQ(prt_line(prt_pages[1], 0), u"-- g --");
    EXPECT_EQ(prt_line(prt_pages[1], tm.tmHeight), u"r←g");
    std::string file = qwt_last_spool_file();
    EXPECT_EQ(prt_pdf_pages(file), 2);
    // The namespace's functions.
    EXPECT_EQ(print_space_has_functions(), 1);
    prt_pages.clear();
    qwt_dialog_driver = ok;
    print_space_functions(0);
    ASSERT_FALSE(prt_pages.empty());
    EXPECT_EQ(prt_line(prt_pages[0], 0), u"-- f --");
    EXPECT_EQ(prt_line(prt_pages[0], 3 * tm.tmHeight), u"-- g --") << "no namespace: its functions only";
}

// ---- Jobs ----

TEST_F(Print, HeaderAndFooterTakingThePageEndTheJob) {
    ideharness_run({u"⎕FX 'r←f' 'r←1'"});
    QwTextMetric tm = metrics();
    int32_t lines = caps(VERTRES) / tm.tmHeight;
    std::u16string breaks;
    for (int32_t i = 0; i < lines / 2; i++) breaks += u"{CR}";
    config_write_string(u"Printing\\DoHeader", u"1");
    config_write_string(u"Printing\\DoFooter", u"1");
    config_write_string(u"Printing\\HeaderText", (u"Head" + breaks).c_str());
    config_write_string(u"Printing\\FooterText", (breaks + u"Page {CP} of {TP}").c_str());
    print_window(editor(u"f"));
    ASSERT_EQ(prt_pages.size(), 1u);
    EXPECT_EQ(prt_line(prt_pages[0], 0), u"Head");
    EXPECT_EQ(prt_line(prt_pages[0], (lines - 1) * tm.tmHeight), u"Page 1 of 1");
    for (const PrintedRun &r : prt_pages[0]) EXPECT_EQ(r.text.find(u"r←f"), std::u16string::npos) << "no body";
    // A page too narrow for the line number: reported, the object stops.
    config_write_string(u"Printing\\DoHeader", u"0");
    config_write_string(u"Printing\\DoFooter", u"0");
    config_write_string(u"Printing\\LineNumsFns", u"1");
    config_write_string(u"Printing\\UseMargins", u"1");
    double right = (caps(HORZRES) - 6 * tm.tmAveCharWidth - 3) / 72.0;
    config_write_string(u"Printing\\MarginRight", std::u16string(u"0").c_str());
    std::string r = std::to_string(right);
    config_write_string(u"Printing\\MarginRight", std::u16string(r.begin(), r.end()).c_str());
    status_capture_begin();
    prt_pages.clear();
    print_window(editor(u"f"));
    EXPECT_NE(status_capture_end().find("Unable to print using the current print settings."), std::string::npos);
}

TEST_F(Print, CancelAfterThePageTwoAndTheProgressText) {
    ideharness_run({u"v←200 3⍴'abc'"});
    int row = editor(u"v");
    static std::u16string progress;
    static int pumps;
    pumps = 0;
    prt_pump_step = [](int quiet) {
        if (print_job.progress && print_job.pass == PRINT_PASS_PRINT) {
            char16_t text[256] = {};
            qw_get_window_text(qw_get_dlg_item(print_job.progress, 1), text, 256);
            if (progress.empty()) progress = text;
            if (prt_pages.size() == 2)
                qw_send(print_job.progress, WM_COMMAND, (uint64_t)IDCANCEL, 0);
        }
        pumps++;
        return msg_pump_pending(quiet);
    };
    size_t calls = qwt_print_calls().size();
    print_window(row);
    EXPECT_EQ(prt_pages.size(), 2u);
    EXPECT_EQ(prt_pdf_pages(qwt_last_spool_file()), 2);
    EXPECT_EQ(progress, u"Printing v\nPage 1 of 4\n");
    // One document, of two pages: the counting pass started none.
    std::vector<QwPrintCall> seen;
    for (size_t i = calls; i < qwt_print_calls().size(); i++) seen.push_back(qwt_print_calls()[i].call);
    EXPECT_EQ(seen, (std::vector<QwPrintCall>{QW_PRINT_START_DOC, QW_PRINT_START_PAGE, QW_PRINT_END_PAGE,
                                              QW_PRINT_START_PAGE, QW_PRINT_END_PAGE, QW_PRINT_END_DOC}));
    EXPECT_EQ(print_job.progress, 0u);
}

TEST_F(Print, RefusalsAndErrorsEndInBoxes) {
    ideharness_run({u"⎕FX 'r←f' 'r←1'", u"v←0 3⍴''"});
    int row = editor(u"f");
    uint64_t boxes = qw_last_box.count;
    print_job.printing = 1;
    print_current_window(hwnd_of(row), PRINT_MODE_WINDOW);
    print_job.printing = 0;
    EXPECT_EQ(qw_last_box.text, u"Quorva APL is already printing");
    // An editor on an empty variable has no lines.
    int vrow = editor(u"v");
    Word *vrec = ws_ptr(jwm_record_word(vrow));
    editrec_set_int(vrec, ER_LINE_COUNT, 0);  // as a window without lines
    print_window(vrow);
    editrec_set_int(vrec, ER_LINE_COUNT, 1);
    EXPECT_EQ(qw_last_box.text, u"Cannot print object.");
    EXPECT_EQ(qw_last_box.caption, u"Printer Error");
    // A workspace full while the job runs: its box, the windows enabled again.
    prt_pump_step = [](int) -> int32_t { err_raise(1, 0, 0, "print test", 1); };
    int started = err_main_started;
    err_main_started = 1;  // errors of direct calls reach the guards
    print_window(row);
    err_main_started = started;
    EXPECT_EQ(qw_last_box.caption, u"Quorva APL Printing Error");
    EXPECT_EQ(qw_last_box.text,
              u"There is not enough free workspace to complete this operation.\nPlease free some workspace and retry");
    EXPECT_TRUE(qw_is_window_enabled(hwnd_of(row)));
    EXPECT_EQ(print_job.printing, 0);
    EXPECT_GT(qw_last_box.count, boxes + 2);
    prt_pump_step = nullptr;
    // No name under the session's cursor.
    print_object_at_cursor(hwnd_of(0));
    EXPECT_EQ(qw_last_box.text, u"Cursor does not select an object");
}

TEST_F(Print, ColoursOnlyWithInColour) {
    ideharness_run({u"⎕FX 'r←f x' 'r←x+1 ⍝ note'"});
    int row = editor(u"f");
    prt_ink = true;
    print_window(row);
    ASSERT_EQ(prt_pages.size(), 1u);
    int32_t inked = 0;
    for (const PrintedRun &r : prt_pages[0]) {
        EXPECT_EQ(r.colour, QW_RGB(0, 0, 0));
        EXPECT_EQ(r.back, QW_RGB(255, 255, 255));
        inked += r.inked;
    }
    EXPECT_GT(inked, 100) << "black glyphs on the page";
    config_write_string(u"Printing\\InColour", u"1");
    colours_printing.foreground[COLOUR_CLASS_COMMENT][0] = 200;
    colours_printing.foreground[COLOUR_CLASS_COMMENT][1] = 0;
    colours_printing.foreground[COLOUR_CLASS_COMMENT][2] = 0;
    prt_pages.clear();
    print_window(row);
    ASSERT_EQ(prt_pages.size(), 1u);
    // The comment's glyphs are on the page in the print scheme's comment colour.
    bool comment = false;
    for (const PrintedRun &r : prt_pages[0])
        comment |= r.text.find(u"note") != std::u16string::npos && r.colour == QW_RGB(200, 0, 0) && r.inked > 20;
    EXPECT_TRUE(comment) << "the comment in the print scheme's comment colour";
    prt_ink = false;
}

}  // namespace
