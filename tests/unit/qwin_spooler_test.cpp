// The print spooler: printers from the settings, the default one, device modes, capabilities,
// and printer DCs whose jobs become PDF files in the spool folder (pages counted back from the
// file's page tree).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <vector>

#include "host/draw/gdi.h"
#include "host/draw/printdoc.h"
#include "host/system/spooler.h"
#include "host/window/dialogs.h"
#include "qwtest.h"
#include "testfiles.h"

namespace {

// The spooler's settings through the environment, put back afterwards.
struct SpoolerEnv {
    const char *name;
    bool had;
    std::string old;
};

class QwinSpooler : public ::testing::Test {
protected:
    std::string folder;
    std::vector<SpoolerEnv> saved;

    void set(const char *name, const char *value) {
        const char *o = getenv(name);
        saved.push_back({name, o != nullptr, o ? o : ""});
        if (value) setenv(name, value, 1);
        else unsetenv(name);
    }
    void SetUp() override {
        qwt_reset();
        folder = test_temp_dir("quorva-spool-");
        set("SpoolFolder", folder.c_str());
        set("Printers", nullptr);
        set("DefaultPrinter", nullptr);
    }
    void TearDown() override {
        for (auto i = saved.rbegin(); i != saved.rend(); ++i) {
            if (i->had) setenv(i->name, i->old.c_str(), 1);
            else unsetenv(i->name);
        }
        qwtest_end();
    }

    // The files of the spool folder (hidden ones too), sorted.
    std::vector<std::string> files() const {
        std::vector<std::string> out;
        if (DIR *d = opendir(folder.c_str())) {
            while (dirent *e = readdir(d))
                if (strcmp(e->d_name, ".") && strcmp(e->d_name, "..")) out.push_back(e->d_name);
            closedir(d);
        }
        std::sort(out.begin(), out.end());
        return out;
    }
};

// A PDF's pages as its page tree counts them, -1 when it is no PDF; the page objects are
// counted too and must agree.
int spooler_pdf_pages(const std::string &path) {
    std::string b = read_file(path);
    if (b.compare(0, 5, "%PDF-") != 0 || b.find("%%EOF") == std::string::npos) return -1;
    int pages = 0;
    for (size_t at = b.find("/Type /Page"); at != std::string::npos; at = b.find("/Type /Page", at + 1))
        if (b[at + 11] != 's') pages++;
    size_t tree = b.find("/Type /Pages");
    size_t count = tree == std::string::npos ? std::string::npos : b.find("/Count ", tree);
    if (count == std::string::npos || atoi(b.c_str() + count + 7) != pages) return -1;
    return pages;
}

std::u16string spooler_default() {
    char16_t name[1024];
    uint32_t n = 1024;
    return qw_get_default_printer(name, &n) ? std::u16string(name) : u"(none)";
}

// Without the setting there is one printer on FILE:, the default; the setting gives the list
// (a line without a port on FILE:, a printer named twice kept once) and DefaultPrinter chooses.
TEST_F(QwinSpooler, PrintersComeFromTheSettings) {
    EXPECT_EQ(spooler_default(), u"Quorva PDF");
    std::vector<QwPrinterInfo5> all;
    ASSERT_TRUE(qw_enum_printers(PRINTER_ENUM_LOCAL, &all));
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].port_name, u"FILE:");

    set("Printers", "Office,LPT1:,FILE:\n  Desk  \n\noffice,LPT2:\nLab,USB1:");
    ASSERT_TRUE(qw_enum_printers(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, &all));
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].printer_name, u"Office");
    EXPECT_EQ(all[0].port_name, u"LPT1:,FILE:");
    EXPECT_EQ(all[1].printer_name, u"Desk");
    EXPECT_EQ(all[1].port_name, u"FILE:");
    EXPECT_EQ(spooler_default(), u"Office");
    set("DefaultPrinter", "lab");
    EXPECT_EQ(spooler_default(), u"Lab");
    ASSERT_TRUE(qw_enum_printers(PRINTER_ENUM_DEFAULT, &all));
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].port_name, u"USB1:");
    char16_t small[3];
    uint32_t n = 3;
    EXPECT_FALSE(qw_get_default_printer(small, &n));
    EXPECT_EQ(n, 4u);

    QwPrinterHandle h = 0;
    ASSERT_TRUE(qw_open_printer(u"DESK", &h));
    QwPrinterInfo2 info;
    ASSERT_TRUE(qw_get_printer(h, &info));
    EXPECT_EQ(info.driver_name, u"Quorva");
    EXPECT_EQ(info.port_name, u"FILE:");
    EXPECT_TRUE(qw_close_printer(h));
    EXPECT_FALSE(qw_get_printer(h, &info));
    EXPECT_FALSE(qw_open_printer(u"Nosuch", &h));
    EXPECT_EQ(h, 0u);

    set("Printers", "");  // set, and empty: no printers at all
    EXPECT_EQ(spooler_default(), u"(none)");
    ASSERT_TRUE(qw_enum_printers(PRINTER_ENUM_LOCAL, &all));
    EXPECT_TRUE(all.empty());
}

// The size query, the driver's defaults, the fields an input record sets, and the prompt
// answered as a suppressed pop-up (or as a test scripts it: cancelled leaves the record).
TEST_F(QwinSpooler, DeviceModes) {
    QwPrinterHandle h = 0;
    ASSERT_TRUE(qw_open_printer(u"Quorva PDF", &h));
    int32_t size = qw_document_properties(0, h, u"Quorva PDF", nullptr, nullptr, 0);
    ASSERT_EQ(size, (int32_t)QW_DEVMODE_BYTES);
    std::vector<uint8_t> bytes((size_t)size, 0xEE);
    QwDevMode *dm = reinterpret_cast<QwDevMode *>(bytes.data());
    ASSERT_EQ(qw_document_properties(0, h, u"Quorva PDF", dm, nullptr, DM_OUT_BUFFER), IDOK);
    EXPECT_EQ(dm->dmSize, sizeof(QwDevMode));
    EXPECT_EQ(dm->dmDriverExtra, QW_DEVMODE_EXTRA);
    EXPECT_EQ(std::u16string(dm->dmDeviceName), u"Quorva PDF");
    EXPECT_EQ(dm->dmOrientation, DMORIENT_PORTRAIT);
    EXPECT_EQ(dm->dmPaperSize, DMPAPER_A4);
    EXPECT_EQ(dm->dmCopies, 1);
    EXPECT_EQ(dm->dmPrintQuality, 300);
    EXPECT_TRUE(dm->dmFields & DM_ORIENTATION);
    EXPECT_EQ(memcmp(bytes.data() + sizeof(QwDevMode), "QVPD", 4), 0);

    QwDevMode in{};
    in.dmFields = DM_ORIENTATION | DM_COPIES;
    in.dmOrientation = DMORIENT_LANDSCAPE;
    in.dmCopies = 3;
    in.dmPaperSize = DMPAPER_LEGAL;  // its bit not set: not taken
    ASSERT_EQ(qw_document_properties(0, h, nullptr, dm, &in, DM_IN_BUFFER | DM_OUT_BUFFER), IDOK);
    EXPECT_EQ(dm->dmOrientation, DMORIENT_LANDSCAPE);
    EXPECT_EQ(dm->dmCopies, 3);
    EXPECT_EQ(dm->dmPaperSize, DMPAPER_A4);

    QwDevMode before = *dm;
    EXPECT_EQ(qw_document_properties(0, h, nullptr, dm, dm, DM_IN_BUFFER | DM_IN_PROMPT | DM_OUT_BUFFER), IDOK);
    EXPECT_EQ(memcmp(dm, &before, sizeof before), 0);
    qwt_print_dialog_answer(IDCANCEL);
    in.dmCopies = 9;
    EXPECT_EQ(qw_document_properties(0, h, nullptr, dm, &in, DM_IN_BUFFER | DM_IN_PROMPT | DM_OUT_BUFFER), IDCANCEL);
    EXPECT_EQ(dm->dmCopies, 3);
    qw_close_printer(h);
    EXPECT_LT(qw_document_properties(0, 0, u"Nosuch", nullptr, nullptr, 0), 0);
}

// Papers with their numbers and sizes, bins, resolutions; an unknown device or list fails.
TEST_F(QwinSpooler, Capabilities) {
    const char16_t *p = u"Quorva PDF";
    ASSERT_EQ(qw_device_capabilities(p, u"FILE:", DC_PAPERS, nullptr, nullptr), 3);
    int16_t numbers[3];
    int32_t sizes[6];
    char16_t names[3][QW_PAPER_NAME_CHARS];
    qw_device_capabilities(p, u"FILE:", DC_PAPERS, numbers, nullptr);
    qw_device_capabilities(p, u"FILE:", DC_PAPERSIZE, sizes, nullptr);
    qw_device_capabilities(p, u"FILE:", DC_PAPERNAMES, names, nullptr);
    EXPECT_EQ(std::vector<int16_t>(numbers, numbers + 3), (std::vector<int16_t>{DMPAPER_A4, DMPAPER_LETTER, DMPAPER_LEGAL}));
    EXPECT_EQ(std::vector<int32_t>(sizes, sizes + 6), (std::vector<int32_t>{2100, 2970, 2159, 2794, 2159, 3556}));
    EXPECT_EQ(std::u16string(names[0]), u"A4");
    EXPECT_EQ(std::u16string(names[2]), u"Legal");
    char16_t bins[2][QW_BIN_NAME_CHARS];
    ASSERT_EQ(qw_device_capabilities(p, nullptr, DC_BINNAMES, bins, nullptr), 2);
    EXPECT_EQ(std::u16string(bins[0]), u"Automatic");
    EXPECT_EQ(std::u16string(bins[1]), u"Tray 1");
    int32_t res[4];
    ASSERT_EQ(qw_device_capabilities(p, nullptr, DC_ENUMRESOLUTIONS, res, nullptr), 2);
    EXPECT_EQ(std::vector<int32_t>(res, res + 4), (std::vector<int32_t>{300, 300, 600, 600}));
    EXPECT_EQ(qw_device_capabilities(u"Nosuch", nullptr, DC_PAPERS, nullptr, nullptr), -1);
    EXPECT_EQ(qw_device_capabilities(p, nullptr, 999, nullptr, nullptr), -1);
}

// A printer DC has its paper's page at its resolution, in both orientations; ResetDC changes it
// between pages only; an unknown printer gives no DC.
TEST_F(QwinSpooler, PrinterDcPages) {
    QwHdc dc = qw_create_dc(u"Quorva", u"Quorva PDF", u"FILE:", nullptr);
    ASSERT_NE(dc, 0u);
    struct Row {
        int32_t index, answer;
    };
    const Row a4[] = {{TECHNOLOGY, DT_RASPRINTER}, {HORZSIZE, 210}, {VERTSIZE, 297}, {LOGPIXELSX, 300},
                      {LOGPIXELSY, 300}, {HORZRES, 2480}, {VERTRES, 3508}, {PHYSICALWIDTH, 2480},
                      {PHYSICALHEIGHT, 3508}, {PHYSICALOFFSETX, 0}};
    for (const Row &r : a4) EXPECT_EQ(qw_get_device_caps(dc, r.index), r.answer) << r.index;

    QwDevMode dm{};
    dm.dmFields = DM_ORIENTATION | DM_PAPERSIZE | DM_PRINTQUALITY;
    dm.dmOrientation = DMORIENT_LANDSCAPE;
    dm.dmPaperSize = DMPAPER_LETTER;
    dm.dmPrintQuality = 150;
    ASSERT_EQ(qw_reset_dc(dc, &dm), dc);
    EXPECT_EQ(qw_get_device_caps(dc, HORZSIZE), 279);
    EXPECT_EQ(qw_get_device_caps(dc, VERTSIZE), 215);
    EXPECT_EQ(qw_get_device_caps(dc, HORZRES), 1650);
    EXPECT_EQ(qw_get_device_caps(dc, LOGPIXELSY), 150);
    ASSERT_GT(qw_start_doc(dc, u"reset"), 0);
    ASSERT_GT(qw_start_page(dc), 0);
    EXPECT_EQ(qw_reset_dc(dc, nullptr), 0u);  // not while a page is open
    EXPECT_EQ(qw_get_device_caps(dc, HORZRES), 1650);
    EXPECT_GT(qw_abort_doc(dc), 0);
    EXPECT_TRUE(qw_delete_dc(dc));

    EXPECT_EQ(qw_create_dc(u"Quorva", u"Nosuch", u"FILE:", nullptr), 0u);
    QwHdc memory = qw_create_compatible_dc(0);
    EXPECT_EQ(qw_reset_dc(memory, nullptr), 0u);  // other DCs keep their behaviour
    EXPECT_EQ(qw_get_device_caps(memory, TECHNOLOGY), DT_RASDISPLAY);
    EXPECT_TRUE(qw_delete_dc(memory));
}

// One PDF per job, one page per page, named after the document (made safe, never over another
// file); no pages, an abort or a DC deleted mid-job leave no file and no temporary one; what was
// drawn is on the page.
TEST_F(QwinSpooler, JobsBecomePdfFiles) {
    QwDevMode small{};
    small.dmFields = DM_PRINTQUALITY | DM_YRESOLUTION;
    small.dmPrintQuality = small.dmYResolution = 72;  // small pages keep the test quick
    QwHdc dc = qw_create_dc(nullptr, u"Quorva PDF", nullptr, &small);
    ASSERT_NE(dc, 0u);
    QwRect box{10, 10, 110, 60};
    QwGdiObj red = qw_create_solid_brush(QW_RGB(255, 0, 0));

    ASSERT_GT(qw_start_doc(dc, u"two pages"), 0);
    for (int page = 0; page < 2; page++) {
        ASSERT_GT(qw_start_page(dc), 0);
        qw_fill_rect(dc, &box, red);
        ASSERT_GT(qw_end_page(dc), 0);
    }
    ASSERT_GT(qw_end_doc(dc), 0);
    EXPECT_EQ(files(), std::vector<std::string>{"two pages.pdf"});
    EXPECT_EQ(spooler_pdf_pages(folder + "/two pages.pdf"), 2);
    EXPECT_EQ(qwt_last_spool_file(), folder + "/two pages.pdf");

    // The same name again, an open page ended by EndDoc.
    ASSERT_GT(qw_start_doc(dc, u"two pages"), 0);
    ASSERT_GT(qw_start_page(dc), 0);
    EXPECT_EQ(qwt_dc_pixel(dc, 20, 20), QW_RGB(255, 255, 255));  // a new page is white
    qw_fill_rect(dc, &box, red);
    EXPECT_EQ(qwt_dc_pixel(dc, 20, 20), QW_RGB(255, 0, 0));
    ASSERT_GT(qw_end_doc(dc), 0);
    EXPECT_EQ(spooler_pdf_pages(folder + "/two pages-2.pdf"), 1);

    ASSERT_GT(qw_start_doc(dc, u"empty"), 0);
    ASSERT_GT(qw_end_doc(dc), 0);
    ASSERT_GT(qw_start_doc(dc, u"aborted"), 0);
    ASSERT_GT(qw_start_page(dc), 0);
    ASSERT_GT(qw_end_page(dc), 0);
    ASSERT_GT(qw_abort_doc(dc), 0);
    EXPECT_EQ(qw_end_page(dc), 0);  // nothing is written after the abort
    ASSERT_GT(qw_start_doc(dc, u"dropped"), 0);
    ASSERT_GT(qw_start_page(dc), 0);
    qw_delete_object(red);
    EXPECT_TRUE(qw_delete_dc(dc));
    EXPECT_EQ(files(), (std::vector<std::string>{"two pages-2.pdf", "two pages.pdf"}));

    struct Name {
        const char16_t *doc;
        const char *file;
    };
    const Name names[] = {{u"../up", "_._up.pdf"}, {u"a/b\tc", "a_b_c.pdf"}, {u"", "document.pdf"},
                          {u".hidden", "_hidden.pdf"}, {u"Café ⍴", "Café ⍴.pdf"}};
    for (const Name &n : names) EXPECT_EQ(printdoc_spool_name(n.doc), n.file);
    EXPECT_EQ(printdoc_spool_name(std::u16string(300, u'x').c_str()).size(), 204u);
}

// ResetDC between pages: the next page of the same document has the new paper's size.
TEST_F(QwinSpooler, ResetBetweenPages) {
    QwDevMode dm{};
    dm.dmFields = DM_PRINTQUALITY | DM_ORIENTATION;
    dm.dmPrintQuality = 50;
    dm.dmOrientation = DMORIENT_PORTRAIT;
    QwHdc dc = qw_create_dc(nullptr, u"Quorva PDF", nullptr, &dm);
    ASSERT_GT(qw_start_doc(dc, u"turned"), 0);
    ASSERT_GT(qw_start_page(dc), 0);
    ASSERT_GT(qw_end_page(dc), 0);
    dm.dmOrientation = DMORIENT_LANDSCAPE;
    ASSERT_EQ(qw_reset_dc(dc, &dm), dc);
    ASSERT_GT(qw_start_page(dc), 0);
    EXPECT_EQ(qwt_dc_pixel(dc, qw_get_device_caps(dc, HORZRES) - 1, 0), QW_RGB(255, 255, 255));  // the wide page
    ASSERT_GT(qw_end_doc(dc), 0);
    EXPECT_TRUE(qw_delete_dc(dc));
    std::string pdf = read_file(folder + "/turned.pdf");
    EXPECT_EQ(spooler_pdf_pages(folder + "/turned.pdf"), 2);
    size_t tall = pdf.find("/MediaBox [ 0 0 595.275591 841.889764 ]"), wide = pdf.find("/MediaBox [ 0 0 841.889764 595.275591 ]");
    EXPECT_NE(tall, std::string::npos);
    EXPECT_NE(wide, std::string::npos);
}

// A spool folder that cannot be made: StartDoc fails and nothing is left.
TEST_F(QwinSpooler, NoSpoolFolder) {
    set("SpoolFolder", "/proc/quorva-no-such-folder");
    QwHdc dc = qw_create_dc(nullptr, u"Quorva PDF", nullptr, nullptr);
    ASSERT_NE(dc, 0u);
    EXPECT_LE(qw_start_doc(dc, u"job"), 0);
    EXPECT_EQ(qw_start_page(dc), 0);
    EXPECT_TRUE(qw_delete_dc(dc));
}

}  // namespace
