// Double-to-digits and number cells, each against double-conversion's shortest digits.
//
//   FpDtoaFast                   10^7 × fp_dtoa_fast over doubles of its range (2^-6 to 2^53)
//   DoubleConversionFastRange    10^7 × double-conversion's shortest digits of the same doubles
//   NumCellDoubles               10^6 random doubles measured (both passes) and written as
//                                display cells at ⎕PP 10 into a character buffer
//   DoubleConversionCellDoubles  10^6 × double-conversion's shortest digits of the same doubles
//
// The fast path must beat double-conversion; the cells (rounding to ⎕PP, the text, the column
// widths and the writing) should cost at most as much again as the digits alone.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include <double-conversion/double-to-string.h>

#include "decimal/dtoa.h"
#include "display/numcell.h"
#include "testheap.h"

namespace {

const int FAST_OPS = 10000000;
const int POOL = 1 << 20;  // a power of two: the index wraps with a mask
const int CELLS = 1000000;

// Doubles with random bits and an exponent inside the fast path's range.
const std::vector<double> &fast_range_pool() {
    static std::vector<double> pool = [] {
        std::vector<double> v(POOL);
        std::mt19937_64 rng(7);
        for (double &d : v) {
            uint64_t bits = (1023 - 6 + rng() % 59) << 52 | (rng() & ((1ull << 52) - 1));
            std::memcpy(&d, &bits, 8);
        }
        return v;
    }();
    return pool;
}

// Random doubles as a display meets them: magnitudes 1E¯3 to 1E6, either sign.
const std::vector<double> &cell_values() {
    static std::vector<double> values = [] {
        std::vector<double> v(CELLS);
        std::mt19937_64 rng(8);
        std::uniform_real_distribution<double> mantissa(1.0, 10.0);
        for (double &d : v) {
            d = mantissa(rng) * std::pow(10.0, (int)(rng() % 10) - 3);
            if (rng() & 1) d = -d;
        }
        return v;
    }();
    return values;
}

void shortest(double v, char *buf, int *length, int *point) {
    using double_conversion::DoubleToStringConverter;
    bool sign;
    DoubleToStringConverter::DoubleToAscii(v, DoubleToStringConverter::SHORTEST, 0, buf, 18,
                                           &sign, length, point);
}

void FpDtoaFast(benchmark::State &state) {
    const std::vector<double> &pool = fast_range_pool();
    for (auto _ : state) {
        for (int i = 0; i < FAST_OPS; i++) {
            int count, decpt;
            benchmark::DoNotOptimize(fp_dtoa_fast(pool[i & (POOL - 1)], &count, &decpt));
            benchmark::DoNotOptimize(count);
        }
    }
    state.SetItemsProcessed(state.iterations() * FAST_OPS);
}
BENCHMARK(FpDtoaFast)->Unit(benchmark::kMillisecond);

// double-conversion's shortest digits of ops doubles, cycling through the values.
void double_conversion_shortest(benchmark::State &state, const std::vector<double> *values,
                                int ops) {
    char buf[18];
    size_t n = values->size();
    for (auto _ : state) {
        size_t k = 0;
        for (int i = 0; i < ops; i++) {
            int length, point;
            shortest((*values)[k], buf, &length, &point);
            benchmark::DoNotOptimize(length);
            if (++k == n) k = 0;
        }
    }
    state.SetItemsProcessed(state.iterations() * ops);
}
BENCHMARK_CAPTURE(double_conversion_shortest, DoubleConversionFastRange, &fast_range_pool(),
                  FAST_OPS)
    ->Unit(benchmark::kMillisecond);

// The cells' characters go to a buffer, as the result-array mode appends them.
struct CellSink {
    std::vector<char32_t> out;
    size_t n;
};

void sink_char(DisplayState *ds, char32_t c, int) {
    CellSink *s = static_cast<CellSink *>(ds->sink);
    s->out[s->n++] = c;
}

void NumCellDoubles(benchmark::State &state) {
    const std::vector<double> &values = cell_values();
    testheap_init((size_t)CELLS * 8 + (1 << 20));
    Word *array = ws_alloc_array(ET_DOUBLE, 1, CELLS);
    array[3] = CELLS;
    std::memcpy(ws_array_data(array), values.data(), (size_t)CELLS * 8);
    LocalRoot root;
    roots_link(&root, ws_word(array));
    DisplayState ds = {};
    CellSink sink;
    sink.out.resize((size_t)CELLS * 24);
    ds.put_char = sink_char;
    ds.fill = U' ';
    ds.point = U'.';
    ds.minus = U'¯';
    ds.pp = 10;
    ds.sink = &sink;
    acc_open(&ds.cell, &root.value, 0);
    std::vector<ColumnFormat> cols(CELLS);
    for (auto _ : state) {
        for (ColumnFormat &c : cols) c = {1, CF_NUMERIC, 0};
        sink.n = 0;
        disp_measure_cells(&ds, ET_DOUBLE, cols.data(), CELLS, 0, 0);
        for (int64_t i = 0; i < CELLS; i++) {
            if (i) ds.put_char(&ds, ds.fill, CC_OTHER);
            CellWriteTable[ET_DOUBLE](&ds, &cols[i], i, CC_NUMBERS);
        }
        benchmark::DoNotOptimize(sink.n);
    }
    state.SetItemsProcessed(state.iterations() * CELLS);
    slot_release(&root.value);
    roots_unlink(&root);
    testheap_free();
}
BENCHMARK(NumCellDoubles)->Unit(benchmark::kMillisecond);

BENCHMARK_CAPTURE(double_conversion_shortest, DoubleConversionCellDoubles, &cell_values(),
                  CELLS)
    ->Unit(benchmark::kMillisecond);

}  // namespace
