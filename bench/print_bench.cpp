// Printing's counting pass against its baseline in the same run:
//
//   PrintCountingPass   the counting pass of a 10⁵-line function window on the spooler's printer
//                       (pages laid out, lines cut into segments, nothing drawn)
//   LineCopyPlain       the baseline: the same lines copied into a 4096-character buffer each
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "editor/editrec.h"
#include "editor/lines.h"
#include "editor/open.h"
#include "editor/wintable.h"
#include "editsession.h"
#include "harness.h"
#include "host/draw/dc.h"
#include "host/draw/printdoc.h"
#include "host/system/spooler.h"
#include "ide/print.h"
#include "memory/pockutil.h"

namespace {

struct PrintBench {
    EditWindowRef session;
    QwHdc dc = 0;
    int32_t lines = 0;
    PrintBench() {
        editsession_begin(&session, (uint64_t)1 << 30);
        harness_run({u"⎕FX'r←f' 'a←1'", u"L←(⊂'r←f'),99999⍴'a←b+c×d ⍝ the sum' 'bb←(2×a)⌈3 4 5'"});
        slot_release(&Rarg());
        Rarg() = ws_word(pk_vector_from_wstr(u"f"));
        int id = jedit_open_window(WINDOW_KIND_EDITOR, 0, 0, nullptr, 0, 0, 0);
        print_job = PrintJobState{};
        roots_link(&print_job.window.root);
        jwm_bind_record(&print_job.window, jwm_row_of_id(id));
        LocalRoot texts;
        roots_link(&texts, ws_counted(harness_value(u"L")));
        jedit_set_text(&print_job.window, texts.value);
        slot_release(&texts.value);
        roots_unlink(&texts);
        lines = editrec_int(editref_record(&print_job.window), ER_LINE_COUNT);
        QwDevMode small{};
        small.dmFields = DM_PRINTQUALITY | DM_YRESOLUTION;
        small.dmPrintQuality = small.dmYResolution = 72;
        dc = qw_create_dc(nullptr, u"Quorva PDF", nullptr, &small);
        print_job.mode = PRINT_MODE_WINDOW;
        print_job.pass = PRINT_PASS_COUNT;
    }
    ~PrintBench() {
        qw_delete_dc(dc);
        slot_release(&print_job.window.root.value);
        roots_unlink(&print_job.window.root);
        print_job = PrintJobState{};
        editsession_end(&session);
    }
};

void BM_PrintCountingPass(benchmark::State &state) {
    PrintBench b;
    if (b.lines != 100000 || !b.dc) state.SkipWithError("no text or no printer");
    int32_t pages = 0;
    for (auto _ : state) {
        pages = print_window_pages(b.dc, 0, b.lines, 0, 0, PRINT_MODE_WINDOW, nullptr);
        benchmark::DoNotOptimize(pages);
    }
    state.counters["pages"] = pages;
    state.SetItemsProcessed(state.iterations() * b.lines);
}
BENCHMARK(BM_PrintCountingPass)->Unit(benchmark::kMillisecond);

void BM_LineCopyPlain(benchmark::State &state) {
    PrintBench b;
    static char32_t buffer[4096];
    for (auto _ : state) {
        for (int32_t i = 0; i < b.lines; i++) {
            Word *t = jedit_line_text(editref_record(&print_job.window), i);
            Word n = ws_array_count(t);
            for (int32_t k = 0; k < 4096; k++) buffer[k] = U' ';
            const char32_t *c = (const char32_t *)ws_array_data(t);
            for (Word k = 0; k < n && k < 4096; k++) buffer[k] = c[k];
            benchmark::DoNotOptimize(buffer);
        }
    }
    state.SetItemsProcessed(state.iterations() * b.lines);
}
BENCHMARK(BM_LineCopyPlain)->Unit(benchmark::kMillisecond);

}  // namespace
