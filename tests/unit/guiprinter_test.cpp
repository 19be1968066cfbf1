// The Printer object over the spooler: its device mode from the staged settings, the values ⎕WG
// reports, its job on its DC (drawn on directly until the graphical objects draw on printers)
// becoming a PDF file, and the printer services.
#include <gtest/gtest.h>

#include <cstdlib>
#include <dirent.h>
#include <string>
#include <vector>

#include "gui/printer.h"
#include "gui/props/coords.h"
#include "guitest.h"
#include "host/draw/dc.h"
#include "host/draw/printdoc.h"
#include "configsandbox.h"
#include "host/window/comdlg.h"
#include "host/window/dialogs.h"
#include "host/window/qwin_test.h"
#include "ide/printfont.h"
#include "statuscapture.h"
#include "testfiles.h"

namespace {

Word gpr_index(const char16_t *name) { return gui_index_of_name(name, std::char_traits<char16_t>::length(name)); }
QwHdc gpr_dc(const char16_t *name) { return (QwHdc)gui_object_hwnd(gpr_index(name)); }

// The pages of a PDF as its page tree counts them, -1 for no finished PDF.
int gpr_pages(const std::string &path) {
    std::string b = read_file(path);
    if (b.compare(0, 5, "%PDF-") != 0 || b.find("%%EOF") == std::string::npos) return -1;
    size_t tree = b.find("/Type /Pages");
    size_t count = tree == std::string::npos ? std::string::npos : b.find("/Count ", tree);
    return count == std::string::npos ? -1 : atoi(b.c_str() + count + 7);
}

struct GuiPrinter : ::testing::Test {
    std::string folder;
    std::vector<std::pair<const char *, std::string>> saved;

    void env(const char *name, const char *value) {
        const char *o = getenv(name);
        saved.push_back({name, o ? o : std::string("\x01")});
        if (value) setenv(name, value, 1);
        else unsetenv(name);
    }
    void SetUp() override {
        guitest_begin();
        printer_services_reset();
        folder = test_temp_dir("quorva-prn-");
        env("SpoolFolder", folder.c_str());
        env("Printers", nullptr);
        env("DefaultPrinter", nullptr);
    }
    void TearDown() override {
        qwt_dialog_driver = nullptr;
        harness_run({u"⎕EX¨'P' 'Q' 'R' 'F'"});
        for (auto i = saved.rbegin(); i != saved.rend(); ++i) {
            if (i->second == "\x01") unsetenv(i->first);
            else setenv(i->first, i->second.c_str(), 1);
        }
        printer_services_reset();
        guitest_end();
    }
    std::vector<std::string> files() const {
        std::vector<std::string> out;
        if (DIR *d = opendir(folder.c_str())) {
            while (dirent *e = readdir(d))
                if (e->d_name[0] != '.') out.push_back(e->d_name);
            closedir(d);
        }
        return out;
    }
    // Something drawn on the printer's DC inside its job.
    static void draw(const char16_t *name) {
        Word p = gpr_index(name);
        ASSERT_TRUE(prn_start_job(p));
        QwRect box{10, 10, 200, 100};
        QwGdiObj brush = qw_create_solid_brush(QW_RGB(0, 0, 255));
        qw_fill_rect(gpr_dc(name), &box, brush);
        qw_delete_object(brush);
    }
    // The kept device mode of a Printer.
    static QwDevMode devmode(const char16_t *name) {
        std::vector<uint8_t> b = prn_devmode(gpr_index(name));
        QwDevMode dm{};
        if (b.size() >= sizeof dm) memcpy(&dm, b.data(), sizeof dm);
        return dm;
    }
};

// What ⎕WS stages reaches the device mode and reads back through ⎕WG, in one table.
TEST_F(GuiPrinter, SettingsAndValues) {
    ASSERT_TRUE(harness_run({u"'P'⎕WC'Printer'"}).errors.empty());
    struct Row {
        const char16_t *line;
        const char *shown;
    };
    const Row rows[] = {
        {u"'P'⎕WG'Orientation' 'Copies' 'Collate' 'ColorMode' 'Duplex'", " Portrait  1 0 1  Simplex \n"},
        {u"'P'⎕WG'PaperSize'", "A4\n"},
        {u"'P'⎕WS'Resolution' 'high' ⋄ 'P'⎕WG'Resolution'", "High\n"},
        {u"'P'⎕WS'Resolution' (600 600) ⋄ 'P'⎕WG'Resolution'", "600 600\n"},
        {u"'P'⎕WS'Resolution' (600 0)", "error 11\n"},
        {u"'P'⎕WS'Resolution' (40000 40000) ⋄ 'P'⎕WG'Resolution'", "32767 32767\n"},  // the record's 16 bits
        {u"'P'⎕WS'Resolution' (600 600)", ""},
        {u"'P'⎕WS'PaperSize' (2970 2100) ⋄ 'P'⎕WG'PaperSize'", "2970 2100\n"},
        {u"'P'⎕WS'PaperSize' 'a4' ⋄ 'P'⎕WG'PaperSize'", "A4\n"},
        {u"'P'⎕WS'PaperSize' (2000 1000)", "error 11\n"},
        {u"'P'⎕WS'PaperSize' 'A5'", "error 11\n"},
        {u"'P'⎕WS'PaperSource' 'tray 1' ⋄ 'P'⎕WG'PaperSource'", "Tray 1\n"},
        {u"'P'⎕WS'PaperSource' 'Tray 9'", "error 11\n"},
        {u"'P'⎕WS'Copies' 2 ⋄ 'P'⎕WS'Collate' 1 ⋄ 'P'⎕WG'Copies' 'Collate'", "2 1\n"},
        {u"'P'⎕WS'ColorMode' 0 ⋄ 'P'⎕WS'Duplex' 'Vertical' ⋄ 'P'⎕WG'ColorMode' 'Duplex'", "0  Vertical \n"},
        {u"'P'⎕WS'PrintRange' ('Pages' 2 5) ⋄ 'P'⎕WG'PrintRange'", " Pages  2 5\n"},
        {u"'P'⎕WS'PrintRange' ('Pages' 2 5 9) ⋄ 'P'⎕WG'PrintRange'", " Pages  2 5 9\n"},
        {u"'P'⎕WS'PrintRange' 'Selection' ⋄ 'P'⎕WG'PrintRange'", "Selection\n"},
        {u"⍴'P'⎕WG'PaperSizes'", "3\n"},
        {u"2⊃'P'⎕WG'PaperSizes'", " Letter  2794 2159 \n"},
        {u"'P'⎕WG'PaperSources'", " Automatic  Tray 1 \n"},
        {u"'P'⎕WG'Resolutions'", " 300 300  600 600 \n"},
    };
    for (const Row &r : rows) {
        std::string ascii;
        for (const char16_t *c = r.line; *c; c++) ascii += *c < 0x80 ? (char)*c : '?';
        EXPECT_EQ(harness_shown({r.line}), r.shown) << ascii;
    }
    QwDevMode dm = devmode(u"P");
    EXPECT_EQ(dm.dmPrintQuality, 600);
    EXPECT_EQ(dm.dmCopies, 2);
    EXPECT_EQ(dm.dmDefaultSource, DMBIN_UPPER);
    EXPECT_EQ(dm.dmPaperSize, DMPAPER_A4);
    EXPECT_EQ(qw_get_device_caps(gpr_dc(u"P"), LOGPIXELSX), 600);  // the DC made again with it

    ASSERT_TRUE(harness_run({u"'P'⎕WS'Orientation' 'Landscape'"}).errors.empty());
    EXPECT_EQ(devmode(u"P").dmOrientation, DMORIENT_LANDSCAPE);
    EXPECT_EQ(qw_get_device_caps(gpr_dc(u"P"), HORZSIZE), 297);
    EXPECT_EQ(harness_shown({u"'P'⎕WG'Orientation'"}), "Landscape\n");
}

// At creation: the staged settings go into the first device mode; without Orientation the
// driver's stays; an unknown paper leaves no DC (and nothing to draw on); an unusable PName is
// reported and leaves no device mode.
TEST_F(GuiPrinter, Creation) {
    ASSERT_TRUE(harness_run({u"'P'⎕WC'Printer'('Orientation' 'Landscape')('Copies' 3)('Resolution' 'Draft')('Collate' 0)"})
                    .errors.empty());
    QwDevMode dm = devmode(u"P");
    EXPECT_EQ(dm.dmOrientation, DMORIENT_LANDSCAPE);
    EXPECT_EQ(dm.dmCopies, 3);
    EXPECT_EQ(dm.dmPrintQuality, DMRES_DRAFT);
    EXPECT_TRUE(dm.dmFields & DM_COLLATE);
    ASSERT_TRUE(harness_run({u"'Q'⎕WC'Printer'('Copies' 2)"}).errors.empty());
    EXPECT_EQ(devmode(u"Q").dmOrientation, DMORIENT_PORTRAIT);  // the driver's own

    ASSERT_TRUE(harness_run({u"'R'⎕WC'Printer'('PaperSize' 'A5')"}).errors.empty());
    EXPECT_EQ(gpr_dc(u"R"), 0u);
    EXPECT_FALSE(prn_start_job(gpr_index(u"R")));
    EXPECT_EQ(harness_shown({u"'R'⎕WG'PaperSize'"}), "\n");

    status_capture_begin();
    ASSERT_TRUE(harness_run({u"⎕EX'R'", u"'R'⎕WC'Printer'('PName' 'Nosuch')"}).errors.empty());
    EXPECT_NE(status_capture_end().find("Invalid PName value: Nosuch"), std::string::npos);
    EXPECT_EQ(gpr_dc(u"R"), 0u);
    EXPECT_EQ(harness_shown({u"'R'⎕WG'Copies'"}), "\n");
    EXPECT_EQ(harness_shown({u"'R'⎕WS'PName' 'Quorva PDF,FILE:' ⋄ 'R'⎕WG'Copies'"}), "1\n");  // named now
    EXPECT_NE(gpr_dc(u"R"), 0u);
    std::u16string line = u"⎕EX'R' ⋄ 'R'⎕WC'Printer'('PName' (400⍴'x'))";
    status_capture_begin();
    ASSERT_TRUE(harness_run({line}).errors.empty());
    std::string shown = status_capture_end();
    EXPECT_EQ(shown.find(std::string(314, 'x')), shown.find("Invalid PName value: ") + 21);
    EXPECT_EQ(shown.find(std::string(315, 'x')), std::string::npos);  // 335 characters in all

    ASSERT_TRUE(harness_run({u"⎕EX'R' ⋄ 'R'⎕WC'Printer'('PName' 'Quorva PDF,FILE:')"}).errors.empty());
    EXPECT_NE(gpr_dc(u"R"), 0u);
    EXPECT_EQ(harness_shown({u"'R'⎕WG'PName'"}), "Quorva PDF,FILE:\n");
}

// Print, NewPage and Abort on the job; before any drawing nothing is written; ⎕EX ends an
// open job with a complete file.
TEST_F(GuiPrinter, JobsAndMethods) {
    ASSERT_TRUE(harness_run({u"'P'⎕WC'Printer'('Resolution' (72 72))", u"2⎕NQ'P' 'NewPage'", u"2⎕NQ'P' 'Print'"}).errors.empty());
    EXPECT_TRUE(files().empty());
    draw(u"P");
    ASSERT_TRUE(harness_run({u"2⎕NQ'P' 'Print'"}).errors.empty());
    ASSERT_EQ(files(), std::vector<std::string>{"P.pdf"});
    EXPECT_EQ(gpr_pages(folder + "/P.pdf"), 1);

    draw(u"P");
    ASSERT_TRUE(harness_run({u"2⎕NQ'P' 'NewPage'"}).errors.empty());
    draw(u"P");  // the job is still open: the second page
    ASSERT_TRUE(harness_run({u"2⎕NQ'P' 'Print'"}).errors.empty());
    EXPECT_EQ(gpr_pages(folder + "/P-2.pdf"), 2);

    draw(u"P");
    ASSERT_TRUE(harness_run({u"2⎕NQ'P' 'Abort'", u"2⎕NQ'P' 'Print'"}).errors.empty());
    EXPECT_EQ(files().size(), 2u);

    draw(u"P");
    ASSERT_TRUE(harness_run({u"⎕EX'P'"}).errors.empty());
    EXPECT_EQ(gpr_pages(folder + "/P-3.pdf"), 1);

    // Setup: accepted, the DC is made again; cancelled, it stays.
    ASSERT_TRUE(harness_run({u"'Q'⎕WC'Printer'"}).errors.empty());
    QwHdc before = gpr_dc(u"Q");
    qwt_print_dialog_answer(IDCANCEL);
    ASSERT_TRUE(harness_run({u"2⎕NQ'Q' 'Setup'"}).errors.empty());
    EXPECT_EQ(gpr_dc(u"Q"), before);
    ASSERT_TRUE(harness_run({u"2⎕NQ'Q' 'Setup'"}).errors.empty());
    EXPECT_NE(gpr_dc(u"Q"), 0u);
    EXPECT_NE(gpr_dc(u"Q"), before);
}

// PrintList: the default first, each printer once per port, duplicates gone; none at all gives a
// one-item vector holding an empty vector.
TEST_F(GuiPrinter, PrintList) {
    env("Printers", "Office,LPT1:,FILE:\nDesk,USB1:\nOffice,LPT1:");
    env("DefaultPrinter", "Desk");
    EXPECT_EQ(harness_shown({u"'.'⎕WG'PrintList'"}), " Desk,USB1:  Office,LPT1:  Office,FILE: \n");
    env("Printers", "");
    EXPECT_EQ(harness_shown({u"(⍴r)(⍴⊃r←'.'⎕WG'PrintList')"}), " 1  0 \n");
}

// The services: the default printer's DC, names and page width (cached; seven inches without a
// printer), whether an object is shown on the screen, and the kept device modes.
TEST_F(GuiPrinter, Services) {
    QwHdc dc = printer_dc_create();
    ASSERT_NE(dc, 0u);
    EXPECT_EQ(qw_get_device_caps(dc, TECHNOLOGY), DT_RASPRINTER);
    qw_delete_dc(dc);
    std::u16string name, driver, port;
    ASSERT_TRUE(printer_default_name(&name, &driver, &port));
    EXPECT_EQ(name, u"Quorva PDF");
    EXPECT_EQ(printer_port_name(u"Quorva PDF", &driver, &port), 1);
    EXPECT_EQ(driver, u"Quorva");
    EXPECT_EQ(port, u"FILE:");
    EXPECT_EQ(printer_port_name(u"Nosuch", &driver, &port), 0);
    EXPECT_EQ(prn_page_width_twips(false), (int32_t)(210 * 1440 / 25.4));
    gui_props_reset_defaults(GC_RICHEDIT, GuiClassTable[GC_RICHEDIT].kind);
    EXPECT_EQ(gui_staging.page_width, (int32_t)(210 * 1440 / 25.4));  // a RichEdit's default PageWidth
    env("Printers", "");
    EXPECT_EQ(prn_page_width_twips(false), (int32_t)(210 * 1440 / 25.4));  // kept
    EXPECT_EQ(prn_page_width_twips(true), 10080);
    EXPECT_EQ(printer_dc_create(), 0u);
    EXPECT_EQ(prn_dc_from_spec(u""), 0u);
    env("Printers", nullptr);
    QwHdc spec = prn_dc_from_spec(u"Quorva PDF,Quorva,FILE:");
    EXPECT_NE(spec, 0u);
    qw_delete_dc(spec);

    ASSERT_TRUE(harness_run({u"'P'⎕WC'Printer'", u"'P.T'⎕WC'Text' 'x' (0 0)", u"'F'⎕WC'Form'", u"'F.T'⎕WC'Text' 'x' (0 0)"})
                    .errors.empty());
    EXPECT_FALSE(prn_object_on_screen(gpr_index(u"P.T")));
    EXPECT_TRUE(prn_object_on_screen(gpr_index(u"F.T")));
    EXPECT_TRUE(prn_object_in_printer(gpr_index(u"P.T")));
    EXPECT_FALSE(prn_object_in_printer(gpr_index(u"F.T")));

    const QwDevMode *kept = printer_properties(u"Quorva PDF", 0, 0);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->dmCopies, 1);
    const_cast<QwDevMode *>(kept)->dmCopies = 4;  // as the user would change it in the dialog
    const QwDevMode *again = printer_properties(u"Quorva PDF", 0, 0);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->dmCopies, 4);  // the same printer starts from what it kept
    again = printer_properties(u"quorva pdf", 0, 0);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->dmCopies, 1);  // another name: a fresh record
    EXPECT_EQ(printer_properties(u"Nosuch", 0, 0), nullptr);
    EXPECT_EQ(prn_setup_settings(u"Quorva PDF", 0, 0), IDOK);
}

// The printer-font chooser starts from the print font (its default without the setting) and
// stores the choice; a cancelled dialog stores nothing.
void gpr_choose_14(QwHwnd dlg) { EXPECT_GT(qw_choose_font_play(dlg, "face=Quorva Test,size=14,ok"), 0); }
void gpr_cancel(QwHwnd dlg) { EXPECT_GT(qw_choose_font_play(dlg, "size=30,cancel"), 0); }

TEST_F(GuiPrinter, PrintFontChooser) {
    ConfigSandbox box;
    ASSERT_TRUE(config_sandbox_begin(&box, "printfont", nullptr));
    QwLogFont lf;
    EXPECT_EQ(print_font_load(&lf), 12);
    EXPECT_EQ(std::u16string(lf.lfFaceName), u"APL385 Unicode");
    EXPECT_EQ(lf.lfHeight, -20);
    EXPECT_EQ(lf.lfWeight, 300);
    qwt_dialog_driver = gpr_choose_14;
    EXPECT_EQ(prn_choose_font(0), 1);
    EXPECT_EQ(print_font_load(&lf), 14);
    EXPECT_EQ(std::u16string(lf.lfFaceName), u"Quorva Test");
    EXPECT_EQ(std::u16string(print_font_text()), u"Quorva Test ,  14");
    qwt_dialog_driver = gpr_cancel;
    EXPECT_EQ(prn_choose_font(0), 0);
    EXPECT_EQ(print_font_load(&lf), 14);
    qwt_dialog_driver = nullptr;
    config_sandbox_end(&box);
}

}  // namespace
