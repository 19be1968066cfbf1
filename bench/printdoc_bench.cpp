// A print job through a printer DC of the spooler (A4 at 300 dots per inch: each page a bitmap
// drawn on, then put onto a page of the PDF file) against cairo drawing the same rectangles
// straight onto a PDF surface, in the same run: QUORVA_BENCH_PAGES pages (100 unless set) of
// 1,000 filled rectangles each, written to a temporary spool folder.
//
//   Spooler/Job   qw_create_dc, qw_start_doc, per page qw_start_page, qw_fill_rect ×1000,
//                 qw_end_page, then qw_end_doc
//   Cairo/Pdf     cairo_pdf_surface_create, per page cairo_rectangle and cairo_fill ×1000 and
//                 cairo_show_page, then cairo_surface_finish
#include <benchmark/benchmark.h>

#include <cairo-pdf.h>
#include <cairo.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "host/draw/dc.h"
#include "host/draw/gdi.h"
#include "host/draw/printdoc.h"
#include "host/window/qwin_test.h"

namespace {

const int PRINTBENCH_RECTS = 1000;
const int32_t PRINTBENCH_WIDTH = 2480, PRINTBENCH_HEIGHT = 3508;  // A4 at 300 dpi

int printbench_pages() {
    const char *v = getenv("QUORVA_BENCH_PAGES");
    int n = v ? atoi(v) : 0;
    return n > 0 ? n : 100;
}

// The same rectangles every run: corners from a fixed sequence, within the page.
QwRect printbench_rect(int i) {
    uint32_t x = (uint32_t)i * 2654435761u;
    int32_t left = (int32_t)(x % (PRINTBENCH_WIDTH - 200)), top = (int32_t)((x >> 12) % (PRINTBENCH_HEIGHT - 200));
    return QwRect{left, top, left + 20 + (int32_t)(x % 180), top + 20 + (int32_t)((x >> 20) % 180)};
}

struct PrintbenchFolder {
    std::string path;
    PrintbenchFolder() {
        std::string t = "/tmp/quorva-printbench-XXXXXX";
        path = mkdtemp(t.data()) ? t : "/tmp";
        setenv("SpoolFolder", path.c_str(), 1);
    }
    ~PrintbenchFolder() {
        std::error_code ec;
        if (path != "/tmp") std::filesystem::remove_all(path, ec);
    }
};

void BM_SpoolerJob(benchmark::State &state) {
    qwt_reset();
    PrintbenchFolder folder;
    int pages = printbench_pages();
    QwGdiObj brush = qw_create_solid_brush(QW_RGB(30, 60, 200));
    for (auto _ : state) {
        QwHdc dc = qw_create_dc(nullptr, u"Quorva PDF", nullptr, nullptr);
        qw_start_doc(dc, u"bench");
        for (int p = 0; p < pages; p++) {
            qw_start_page(dc);
            for (int i = 0; i < PRINTBENCH_RECTS; i++) {
                QwRect r = printbench_rect(p * PRINTBENCH_RECTS + i);
                qw_fill_rect(dc, &r, brush);
            }
            qw_end_page(dc);
        }
        qw_end_doc(dc);
        qw_delete_dc(dc);
        state.PauseTiming();
        unlink(qwt_last_spool_file().c_str());
        state.ResumeTiming();
    }
    qw_delete_object(brush);
    state.SetItemsProcessed(state.iterations() * pages);
    qwt_reset();
}

void BM_CairoPdf(benchmark::State &state) {
    PrintbenchFolder folder;
    int pages = printbench_pages();
    std::string file = folder.path + "/cairo.pdf";
    for (auto _ : state) {
        cairo_surface_t *pdf = cairo_pdf_surface_create(file.c_str(), 595.28, 841.89);
        cairo_t *cr = cairo_create(pdf);
        cairo_scale(cr, 72.0 / 300, 72.0 / 300);
        cairo_set_source_rgb(cr, 30 / 255.0, 60 / 255.0, 200 / 255.0);
        for (int p = 0; p < pages; p++) {
            for (int i = 0; i < PRINTBENCH_RECTS; i++) {
                QwRect r = printbench_rect(p * PRINTBENCH_RECTS + i);
                cairo_rectangle(cr, r.left, r.top, r.right - r.left, r.bottom - r.top);
                cairo_fill(cr);
            }
            cairo_show_page(cr);
        }
        cairo_destroy(cr);
        cairo_surface_finish(pdf);
        cairo_surface_destroy(pdf);
        state.PauseTiming();
        unlink(file.c_str());
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * pages);
}

}  // namespace

BENCHMARK(BM_SpoolerJob)->Name("Spooler/Job")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_CairoPdf)->Name("Cairo/Pdf")->Unit(benchmark::kMillisecond)->Iterations(1);
