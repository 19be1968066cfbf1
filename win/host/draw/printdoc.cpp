// Print jobs kept per DC, printer DCs and their PDF documents, and the log (see printdoc.h).
#include "host/draw/printdoc.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>
#include <unordered_map>

#include "host/draw/bitmap.h"
#include "host/draw/dc.h"
#include "host/system/spooler.h"
#include "memory/unicode.h"

namespace {

// A printer DC: its page bitmap and the page it holds.
struct PrinterDc {
    QwGdiObj page;
    QwPrinterPage geometry;
    int32_t width, height;  // pixels
};
std::unordered_map<QwHdc, PrinterDc> printdoc_printers;

struct PrintJob {
    int32_t number;
    bool page_open;
    // A printer DC's document: the PDF surface writing into the temporary file.
    cairo_surface_t *pdf = nullptr;
    FILE *file = nullptr;
    std::string temp_path, final_name;
    int32_t pages = 0;
    bool failed = false;
};
std::unordered_map<QwHdc, PrintJob> printdoc_jobs;
std::vector<QwPrintEvent> printdoc_log;
int32_t printdoc_next_job = 1;
std::string printdoc_last_file;

PrinterDc *printdoc_printer(QwHdc dc) {
    auto i = printdoc_printers.find(dc);
    return i == printdoc_printers.end() ? nullptr : &i->second;
}

// The document given up: its surface and file closed and the temporary file removed.
void printdoc_discard(PrintJob *j) {
    if (j->pdf) cairo_surface_destroy(j->pdf);
    j->pdf = nullptr;
    if (j->file) fclose(j->file);
    j->file = nullptr;
    if (!j->temp_path.empty()) unlink(j->temp_path.c_str());
    j->temp_path.clear();
}

// A live DC answers a mapping mode; a stale one 0. Its job goes when the DC has gone.
PrintJob *printdoc_job(QwHdc dc) {
    auto i = printdoc_jobs.find(dc);
    if (i == printdoc_jobs.end()) return nullptr;
    if (!qw_get_map_mode(dc)) {
        printdoc_discard(&i->second);
        printdoc_jobs.erase(i);
        return nullptr;
    }
    return &i->second;
}

int32_t printdoc_logged(QwHdc dc, QwPrintCall call, int32_t answer) {
    printdoc_log.push_back(QwPrintEvent{dc, call});
    return answer;
}

double printdoc_points(int32_t tenths_mm) { return tenths_mm * 72.0 / 254.0; }

cairo_status_t printdoc_write(void *closure, const unsigned char *data, unsigned int length) {
    return fwrite(data, 1, length, static_cast<FILE *>(closure)) == length ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_WRITE_ERROR;
}

// The page bitmap made white, its drawing records dropped (a new page).
void printdoc_clear_page(const PrinterDc &p) {
    GdiObject *o = gdi_objects.get(p.page);
    if (!o || !o->bitmap) return;
    qw_surface_flush(o->bitmap->surface);
    cairo_t *cr = cairo_create(o->bitmap->surface->image);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    qw_surface_dirty(o->bitmap->surface);
    o->bitmap->draws.clear();
}

// The page bitmap onto a new page of the document, at the page's size in points.
void printdoc_emit_page(PrintJob *j, const PrinterDc &p) {
    GdiObject *o = gdi_objects.get(p.page);
    if (!j->pdf || !o || !o->bitmap) {
        j->failed = true;
        return;
    }
    cairo_pdf_surface_set_size(j->pdf, printdoc_points(p.geometry.width), printdoc_points(p.geometry.length));
    qw_surface_flush(o->bitmap->surface);
    cairo_t *cr = cairo_create(j->pdf);
    cairo_scale(cr, 72.0 / p.geometry.dpi_x, 72.0 / p.geometry.dpi_y);
    cairo_set_source_surface(cr, o->bitmap->surface->image, 0, 0);
    cairo_paint(cr);
    cairo_show_page(cr);
    if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) j->failed = true;
    cairo_destroy(cr);
    j->pages++;
}

// The document's surface opened on a temporary file of the spool folder.
bool printdoc_open_document(PrintJob *j, const PrinterDc &p, const char16_t *name) {
    std::string folder = spooler_folder();
    if (folder.empty()) return false;
    std::string temp = folder + "/.spooling-XXXXXX";
    int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return false;
    j->temp_path = temp;
    j->file = fdopen(fd, "wb");
    if (!j->file) {
        close(fd);
        printdoc_discard(j);
        return false;
    }
    j->pdf = cairo_pdf_surface_create_for_stream(printdoc_write, j->file, printdoc_points(p.geometry.width),
                                                 printdoc_points(p.geometry.length));
    if (cairo_surface_status(j->pdf) != CAIRO_STATUS_SUCCESS) {
        printdoc_discard(j);
        return false;
    }
    j->final_name = folder + "/" + printdoc_spool_name(name);
    return true;
}

// The finished document under its own name, never over another file: "name.pdf", then
// "name-2.pdf" and on. False when it could not be written or moved.
bool printdoc_close_document(PrintJob *j) {
    cairo_surface_finish(j->pdf);
    bool ok = !j->failed && cairo_surface_status(j->pdf) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(j->pdf);
    j->pdf = nullptr;
    ok = fflush(j->file) == 0 && fsync(fileno(j->file)) == 0 && ok;
    ok = fclose(j->file) == 0 && ok;
    j->file = nullptr;
    if (!ok || !j->pages) {
        printdoc_discard(j);
        return ok;
    }
    std::string stem = j->final_name.substr(0, j->final_name.size() - 4);
    for (int n = 1; n < 10000; n++) {
        std::string to = n == 1 ? j->final_name : stem + "-" + std::to_string(n) + ".pdf";
        if (link(j->temp_path.c_str(), to.c_str()) == 0) {
            printdoc_discard(j);
            printdoc_last_file = to;
            return true;
        }
        if (errno != EEXIST) break;
    }
    printdoc_discard(j);
    return false;
}

// The page a device mode describes, in pixels; false when it is too large to hold.
bool printdoc_geometry(const QwDevMode *dm, PrinterDc *p) {
    p->geometry = spooler_page_of(dm);
    p->width = (int32_t)std::lround(p->geometry.width * (double)p->geometry.dpi_x / 254.0);
    p->height = (int32_t)std::lround(p->geometry.length * (double)p->geometry.dpi_y / 254.0);
    return p->width > 0 && p->height > 0 && p->width <= 32767 && p->height <= 32767 &&
           (int64_t)p->width * p->height <= QW_SURFACE_MAX_PIXELS;
}

// The page bitmap, made at the first page (a DC that never prints holds none) and selected.
bool printdoc_page_ready(QwHdc dc, PrinterDc *p) {
    if (!p->page) {
        p->page = qw_create_bitmap(p->width, p->height, 1, 32, nullptr);
        if (!p->page) return false;
        qw_select_object(dc, p->page);
    }
    printdoc_clear_page(*p);
    return true;
}

}  // namespace

std::string printdoc_spool_name(const char16_t *name) {
    std::u16string s;
    for (size_t i = 0; name && name[i]; i++) {
        char16_t c = name[i];
        s += c == u'/' || c < 0x20 || c == 0x7F || (i == 0 && c == u'.') ? u'_' : c;
    }
    std::string out(4 * s.size() + 1, '\0');
    out.resize(utf8_from_utf16(out.data(), out.size(), s.data(), s.size()));
    if (out.size() > 200) {
        size_t n = 200;
        while (n && (out[n] & 0xC0) == 0x80) n--;  // not inside a character
        out.resize(n);
    }
    return (out.empty() ? std::string("document") : out) + ".pdf";
}

int32_t qw_start_doc(QwHdc dc, const char16_t *name) {
    if (!qw_get_map_mode(dc) || printdoc_job(dc)) return 0;
    PrintJob job{};
    job.number = printdoc_next_job;
    if (PrinterDc *p = printdoc_printer(dc); p && !printdoc_open_document(&job, *p, name)) return 0;
    printdoc_next_job++;
    printdoc_jobs[dc] = job;
    return printdoc_logged(dc, QW_PRINT_START_DOC, job.number);
}

int32_t qw_start_page(QwHdc dc) {
    PrintJob *j = printdoc_job(dc);
    if (!j || j->page_open) return 0;
    if (PrinterDc *p = printdoc_printer(dc); p && !printdoc_page_ready(dc, p)) return 0;
    j->page_open = true;
    return printdoc_logged(dc, QW_PRINT_START_PAGE, 1);
}

int32_t qw_end_page(QwHdc dc) {
    PrintJob *j = printdoc_job(dc);
    if (!j || !j->page_open) return 0;
    j->page_open = false;
    if (PrinterDc *p = printdoc_printer(dc)) printdoc_emit_page(j, *p);
    return printdoc_logged(dc, QW_PRINT_END_PAGE, 1);
}

int32_t qw_end_doc(QwHdc dc) {
    PrintJob *j = printdoc_job(dc);
    if (!j) return 0;
    if (j->page_open) qw_end_page(dc);
    bool ok = !j->pdf || printdoc_close_document(j);
    printdoc_jobs.erase(dc);
    return ok ? printdoc_logged(dc, QW_PRINT_END_DOC, 1) : 0;
}

int32_t qw_abort_doc(QwHdc dc) {
    PrintJob *j = printdoc_job(dc);
    if (!j) return 0;
    printdoc_discard(j);
    printdoc_jobs.erase(dc);
    return printdoc_logged(dc, QW_PRINT_ABORT_DOC, 1);
}

QwHdc qw_create_dc(const char16_t *, const char16_t *device, const char16_t *, const QwDevMode *dm) {
    std::vector<QwPrinter> list = spooler_printers();
    PrinterDc p{};
    if (!spooler_find(list, device) || !printdoc_geometry(dm, &p)) return 0;
    QwHdc dc = qw_create_compatible_dc(0);
    if (dc) printdoc_printers[dc] = p;
    return dc;
}

QwHdc qw_reset_dc(QwHdc dc, const QwDevMode *dm) {
    PrinterDc *p = printdoc_printer(dc);
    if (!p) return 0;
    if (PrintJob *j = printdoc_job(dc); j && j->page_open) return 0;
    PrinterDc fresh{};
    if (!printdoc_geometry(dm, &fresh)) return 0;
    if (p->page) {  // the next page is made at the new size
        qw_select_object(dc, gdi_default_bitmap());
        qw_delete_object(p->page);
    }
    *p = fresh;
    return dc;
}

bool printdoc_device_caps(QwHdc dc, int32_t index, int32_t *answer) {
    const PrinterDc *p = printdoc_printer(dc);
    if (!p) return false;
    switch (index) {
    case TECHNOLOGY: *answer = DT_RASPRINTER; return true;
    case HORZSIZE: *answer = p->geometry.width / 10; return true;
    case VERTSIZE: *answer = p->geometry.length / 10; return true;
    case HORZRES: case PHYSICALWIDTH: *answer = p->width; return true;
    case VERTRES: case PHYSICALHEIGHT: *answer = p->height; return true;
    case LOGPIXELSX: *answer = p->geometry.dpi_x; return true;
    case LOGPIXELSY: *answer = p->geometry.dpi_y; return true;
    case PHYSICALOFFSETX: case PHYSICALOFFSETY: *answer = 0; return true;
    default: return false;
    }
}

QwGdiObj printdoc_release(QwHdc dc) {
    auto i = printdoc_printers.find(dc);
    if (i == printdoc_printers.end()) return 0;
    QwGdiObj page = i->second.page;
    printdoc_printers.erase(i);
    if (auto j = printdoc_jobs.find(dc); j != printdoc_jobs.end()) {
        printdoc_discard(&j->second);
        printdoc_jobs.erase(j);
    }
    return page;
}

const std::vector<QwPrintEvent> &qwt_print_calls() { return printdoc_log; }
const std::string &qwt_last_spool_file() { return printdoc_last_file; }

void printdoc_reset() {
    for (auto &j : printdoc_jobs) printdoc_discard(&j.second);
    printdoc_jobs.clear();
    printdoc_printers.clear();
    printdoc_log.clear();
    printdoc_last_file.clear();
    printdoc_next_job = 1;
}
