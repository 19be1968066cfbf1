// The exchange formats against baselines over the same data, in one run.
//
//   XFormats/Text/MeasureBuild   8-bit TAB/CR LF text of 1000×100 numbers read as a matrix
//   XFormats/Text/Csv            the same bytes through ⎕CSV (TAB separator, simple text source)
//   XFormats/XlTable/Write|Read  a 1000×100 double matrix written and read as XlTable records
//   XFormats/Wk3/Write|Read      the same matrix as Wk3 records
//   XFormats/Plain/Copy          the same doubles copied one by one into a byte buffer (what
//                                XlTable's records carry) and back
//   XFormats/Plain/Extended      the same doubles converted to 80-bit floats and back (what Wk3's
//                                number records carry)
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "harness.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/util.h"
#include "partners/exchange.h"
#include "partners/exchtext.h"
#include "partners/sheetfmt.h"

namespace {

const int XFB_ROWS = 1000, XFB_COLUMNS = 100;

std::string xfb_text() {
    std::string text;
    char cell[32];
    for (int r = 0; r < XFB_ROWS; r++)
        for (int c = 0; c < XFB_COLUMNS; c++) {
            snprintf(cell, sizeof cell, "%d.%03d", (r * 31 + c * 977) % 999999, (r + c) % 1000);
            text += cell;
            text += c + 1 < XFB_COLUMNS ? "\t" : "\r\n";
        }
    return text;
}

// measure and build of a row over bytes, the value released each time.
void xfb_read(benchmark::State &state, const ExchangeFormat *f, const std::vector<uint8_t> &bytes) {
    for (auto _ : state) {
        LocalRoot v;
        roots_link(&v);
        MeasureResult m{};
        f->measure(bytes.data(), bytes.size(), &m);
        f->build(bytes.data(), bytes.size(), &m, &v.value);
        roots_unlink(&v);
        slot_release(&v.value);
    }
    state.SetBytesProcessed(state.iterations() * (int64_t)bytes.size());
}

void BM_TextMeasureBuild(benchmark::State &state) {
    harness_begin((uint64_t)1 << 30);
    std::string text = xfb_text();
    xfb_read(state, exchange_format(6), std::vector<uint8_t>(text.begin(), text.end()));
    harness_end();
}

void BM_TextCsv(benchmark::State &state) {
    harness_begin((uint64_t)1 << 30);
    std::string text = xfb_text();
    util_define_variable(u"T", ws_word(pk_vector_from_str8(text.c_str())), 2);
    harness_run({u"Z←(⎕CSV⍠'Separator'(⎕UCS 9))T 'S' 2"});
    for (auto _ : state) harness_repeat(1);
    state.SetBytesProcessed(state.iterations() * (int64_t)text.size());
    harness_end();
}

// The sheet rows: the matrix written (size and render) or read back.
void xfb_sheet(benchmark::State &state, int row, bool write) {
    harness_begin((uint64_t)1 << 30);
    harness_run({u"M←0.5+?1000 100⍴1000"});
    LocalRoot m;
    roots_link(&m, ws_counted(harness_value(u"M")));
    const ExchangeFormat *f = exchange_format(row);
    std::vector<uint8_t> bytes((size_t)f->size(&m.value));
    f->render(&m.value, bytes.data(), bytes.size());
    if (write) {
        for (auto _ : state) {
            std::vector<uint8_t> out((size_t)f->size(&m.value));
            f->render(&m.value, out.data(), out.size());
            benchmark::DoNotOptimize(out.data());
        }
        state.SetBytesProcessed(state.iterations() * (int64_t)bytes.size());
    } else {
        xfb_read(state, f, bytes);
    }
    roots_unlink(&m);
    slot_release(&m.value);
    harness_end();
}
void BM_XlTableWrite(benchmark::State &state) { xfb_sheet(state, 3, true); }
void BM_XlTableRead(benchmark::State &state) { xfb_sheet(state, 3, false); }
void BM_Wk3Write(benchmark::State &state) { xfb_sheet(state, 2, true); }
void BM_Wk3Read(benchmark::State &state) { xfb_sheet(state, 2, false); }

std::vector<double> xfb_doubles() {
    std::vector<double> d((size_t)XFB_ROWS * XFB_COLUMNS);
    for (size_t i = 0; i < d.size(); i++) d[i] = 0.5 + (double)((i * 7919) % 1000);
    return d;
}

void BM_PlainCopy(benchmark::State &state) {
    std::vector<double> d = xfb_doubles(), back(d.size());
    std::vector<uint8_t> bytes(d.size() * 8);
    for (auto _ : state) {
        for (size_t i = 0; i < d.size(); i++) memcpy(&bytes[i * 8], &d[i], 8);
        for (size_t i = 0; i < d.size(); i++) memcpy(&back[i], &bytes[i * 8], 8);
        benchmark::DoNotOptimize(back.data());
    }
    state.SetBytesProcessed(state.iterations() * (int64_t)bytes.size());
}

void BM_PlainExtended(benchmark::State &state) {
    std::vector<double> d = xfb_doubles(), back(d.size());
    std::vector<uint8_t> bytes(d.size() * 10);
    for (auto _ : state) {
        for (size_t i = 0; i < d.size(); i++) wk3_extended_from_double(d[i], &bytes[i * 10]);
        for (size_t i = 0; i < d.size(); i++) back[i] = wk3_extended_to_double(&bytes[i * 10]);
        benchmark::DoNotOptimize(back.data());
    }
    state.SetBytesProcessed(state.iterations() * (int64_t)bytes.size());
}

}  // namespace

BENCHMARK(BM_TextMeasureBuild)->Name("XFormats/Text/MeasureBuild")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextCsv)->Name("XFormats/Text/Csv")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XlTableWrite)->Name("XFormats/XlTable/Write")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XlTableRead)->Name("XFormats/XlTable/Read")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Wk3Write)->Name("XFormats/Wk3/Write")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Wk3Read)->Name("XFormats/Wk3/Read")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainCopy)->Name("XFormats/Plain/Copy")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainExtended)->Name("XFormats/Plain/Extended")->Unit(benchmark::kMillisecond);
