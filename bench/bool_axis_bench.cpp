// Reductions and scans of Boolean data and reductions along each axis, through the interpreter,
// against plain C++ loops over the same data in the same run (Engine/<case> and Loop/<case>):
//
//   +/ bits         +/ of 10^8 bits (a POPCNT loop)
//   ∧/ early, late  ∧/ over 100 rows of 10^4 bits whose one 0 is item 5 or item 9996
//   ∨/ early, late  the same for ∨/ with one 1
//   ≠/ rows of 13   ≠/ over 10^6 rows of 13 bits (a bit-by-bit loop)
//   +⌿ ∨⌿ matrix    a 10^4 × 10^3 Boolean matrix along its first axis
//   ≠\ +\ bits      scans of 10^8 bits (≠\) and 10^7 bits (+\, whose int32 result of 10^8
//                   items would not fit the benchmark heap beside its argument)
//   ∧\ rows of 8    ∧\ over 10^6 rows of 8 bits
//   +/ +⌿ int32, double  a 10^3 × 10^3 matrix along each axis
//   ⌈/ int16, double     ⌈/ of 10^7 items (std::max_element)
// Boolean arguments are made by 0≠ (a reshape of 0s and 1s gives int8 items). Items processed
// are the argument's items.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bench_lines.h"
#include "harness.h"
#include "memory/ws.h"
#include "names/symtab.h"
#include "testheap.h"

namespace {

struct Case {
    const char *label;
    const char16_t *setup, *expr;
    int64_t items;
};
const Case CASES[] = {
    {"+/ bits", u"X←0≠100000000⍴1 0 0 1 1 0 1", u"Y←+/X", 100000000},
    {"∧/ early", u"X←0≠100 10000⍴(4⍴1),0,9995⍴1", u"Y←∧/X", 1000000},
    {"∧/ late", u"X←0≠100 10000⍴(9995⍴1),0,4⍴1", u"Y←∧/X", 1000000},
    {"∨/ early", u"X←0≠100 10000⍴(4⍴0),1,9995⍴0", u"Y←∨/X", 1000000},
    {"∨/ late", u"X←0≠100 10000⍴(9995⍴0),1,4⍴0", u"Y←∨/X", 1000000},
    {"≠/ rows of 13", u"X←0≠1000000 13⍴1 0 1 1 0 0 1 0 1 1 1 0 0 1 0 1 1", u"Y←≠/X", 13000000},
    {"+⌿ matrix", u"X←0≠10000 1000⍴1 0 0 1 1 0 1", u"Y←+⌿X", 10000000},
    {"∨⌿ matrix", u"X←0≠10000 1000⍴(9999⍴0),1", u"Y←∨⌿X", 10000000},
    {"≠\\ bits", u"X←0≠100000000⍴1 0 0 1 1 0 1", u"Y←≠\\X", 100000000},
    {"+\\ bits", u"X←0≠10000000⍴1 0 0 1 1 0 1", u"Y←+\\X", 10000000},
    {"∧\\ rows of 8", u"X←0≠1000000 8⍴1 1 0 1 1 1 1 0 1", u"Y←∧\\X", 8000000},
    {"+/ int32", u"X←1000 1000⍴¯100000+⍳200000", u"Y←+/X", 1000000},
    {"+⌿ int32", u"X←1000 1000⍴¯100000+⍳200000", u"Y←+⌿X", 1000000},
    {"+/ double", u"X←1000 1000⍴0.5+⍳77", u"Y←+/X", 1000000},
    {"+⌿ double", u"X←1000 1000⍴0.5+⍳77", u"Y←+⌿X", 1000000},
    {"⌈/ int16", u"X←10000000⍴¯5000+⍳10000", u"Y←⌈/X", 10000000},
    {"⌈/ double", u"X←10000000⍴0.5+⍳100", u"Y←⌈/X", 10000000},
};
const int CASE_COUNT = sizeof CASES / sizeof CASES[0];

// The harness's workspace grown for 10^8 bits and their scans.
void begin_with(const std::u16string &setup) {
    bench_session_begin();
    harness_run({setup});
}

void engine(benchmark::State &state) {
    const Case &c = CASES[state.range(0)];
    state.SetLabel(c.label);
    begin_with(c.setup);
    harness_run({c.expr});
    for (auto _ : state) harness_repeat(1);
    harness_end();
    state.SetItemsProcessed(state.iterations() * c.items);
}
BENCHMARK(engine)->Name("Engine")->DenseRange(0, CASE_COUNT - 1)->Unit(benchmark::kMicrosecond);

// Item i of packed bits.
inline int bit(const uint8_t *b, int64_t i) { return b[i >> 3] >> (7 - (i & 7)) & 1; }

__attribute__((target("popcnt"))) uint64_t popcount_words(const uint64_t *w, int64_t n) {
    uint64_t c = 0;
    for (int64_t i = 0; i < n; i++) c += (uint64_t)__builtin_popcountll(w[i]);
    return c;
}

// The plain loop of each case over X's data; its result is kept in sink.
template <class T> const T *data_of(Word *x) { return reinterpret_cast<const T *>(ws_array_data(x)); }

void loop_case(int which, Word *x, std::vector<double> &sink) {
    const uint8_t *b = data_of<uint8_t>(x);
    int64_t n = ws_array_count(x);
    int64_t rows = ws_rank(x) == 2 ? x[3] : 1, cols = ws_rank(x) == 2 ? x[4] : n;
    // Result items: a scan's n, a first-axis reduction's columns, a last-axis one's rows.
    bool by_column = which >= 5 && which <= 7 ? true : which == 12 || which == 14;
    sink.assign((size_t)(which == 9 ? n : by_column ? cols : rows), 0);
    switch (which) {
    case 0: sink[0] = (double)popcount_words(data_of<uint64_t>(x), n / 64); break;
    case 1: case 2: case 3: case 4: {
        int stop = which <= 2 ? 0 : 1;
        for (int64_t r = 0; r < rows; r++) {
            int64_t i = 0;
            while (i < cols && bit(b, r * cols + i) != stop) i++;
            sink[(size_t)r] = i < cols;
        }
        break;
    }
    case 5:
        for (int64_t r = 0; r < rows; r++) {
            int v = 0;
            for (int64_t i = 0; i < cols; i++) v ^= bit(b, r * cols + i);
            sink[(size_t)(r % cols)] += v;  // folded, to keep the sink small
        }
        break;
    case 6: case 7:
        for (int64_t r = 0; r < rows; r++)
            for (int64_t c = 0; c < cols; c++) {
                int v = bit(b, r * cols + c);
                if (which == 6) sink[(size_t)c] += v;
                else if (v) sink[(size_t)c] = 1;
            }
        break;
    case 8: {
        std::vector<uint8_t> out((size_t)(n + 7) / 8);
        int v = 0;
        for (int64_t i = 0; i < n; i++) {
            v ^= bit(b, i);
            out[(size_t)(i >> 3)] = (uint8_t)(out[(size_t)(i >> 3)] | v << (7 - (i & 7)));
        }
        sink[0] = out.back();
        break;
    }
    case 9: {
        int32_t acc = 0;
        for (int64_t i = 0; i < n; i++) sink[(size_t)i] = acc += bit(b, i);
        break;
    }
    case 10: {
        std::vector<uint8_t> out((size_t)n);
        for (int64_t r = 0; r < rows; r++) {
            int v = 1;
            for (int64_t i = 0; i < cols; i++) out[(size_t)(r * cols + i)] = (uint8_t)(v &= bit(b, r * cols + i));
        }
        sink[0] = out.back();
        break;
    }
    case 11: case 12: {
        const int32_t *d = data_of<int32_t>(x);
        for (int64_t r = 0; r < rows; r++)
            for (int64_t c = 0; c < cols; c++) sink[(size_t)(which == 11 ? r : c)] += d[r * cols + c];
        break;
    }
    case 13: case 14: {
        const double *d = data_of<double>(x);
        for (int64_t r = 0; r < rows; r++)
            for (int64_t c = 0; c < cols; c++) sink[(size_t)(which == 13 ? r : c)] += d[r * cols + c];
        break;
    }
    case 15: sink[0] = *std::max_element(data_of<int16_t>(x), data_of<int16_t>(x) + n); break;
    default: sink[0] = *std::max_element(data_of<double>(x), data_of<double>(x) + n); break;
    }
}

void loop(benchmark::State &state) {
    const Case &c = CASES[state.range(0)];
    state.SetLabel(c.label);
    begin_with(c.setup);
    std::vector<double> sink;
    for (auto _ : state) {
        loop_case((int)state.range(0), ws_ptr(harness_symbol(u"X")[SYM_VALUE]), sink);
        benchmark::DoNotOptimize(sink.data());
    }
    harness_end();
    state.SetItemsProcessed(state.iterations() * c.items);
}
BENCHMARK(loop)->Name("Loop")->DenseRange(0, CASE_COUNT - 1)->Unit(benchmark::kMicrosecond);

}  // namespace
