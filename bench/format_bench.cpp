// Formatting against its baselines, in the same run.
//
//   BoolFast / BoolDisplay     ⍕ of 10^7 Booleans: the kernel, and the default display (mode 0)
//   Int8Fast / Int8Display     ⍕ of 10^6 int8 items in ¯128…127: the same pair
//   FmtF12 / SnprintfF12       'F12.2'⎕FMT of a 10^5×10 double matrix, and snprintf "%12.2f"
//   WidthPrecision2 / Snprintf2  2⍕ of 10^6 doubles, and snprintf "%.2f" with a blank before
//   Vfi / StringToDouble       ⎕VFI of a 10 MB text of 10^6 fields, and double-conversion's
//                              StringToDouble over the same fields
//   DoublesDisplay / DoublesShortest  ⍕ of 10^6 doubles (mode 0, ⎕PP 10), and double-conversion's
//                              shortest digits of the same numbers
//
// Goals: the fast paths win by a wide margin; ⎕FMT and dyadic ⍕ within 2× of snprintf; ⍕ of
// doubles converts each number once (its digits are kept from measuring to writing).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <double-conversion/double-conversion.h>
#include <double-conversion/double-to-string.h>

#include "display/display.h"
#include "engineheap.h"
#include "display/fmt.h"
#include "display/format_fast.h"
#include "sysfns/quadvfi.h"
#include "testheap.h"

namespace {

struct FormatHeap : EngineHeap {
    FormatHeap() : EngineHeap((uint64_t)1 << 31) {}
};

const std::vector<double> &doubles(size_t n) {
    static std::vector<double> v;
    if (v.size() != n) {
        v.resize(n);
        std::mt19937_64 rng(5);
        std::uniform_real_distribution<double> mantissa(1.0, 10.0);
        for (double &d : v) {
            d = mantissa(rng) * std::pow(10.0, (int)(rng() % 7) - 2);
            if (rng() & 1) d = -d;
        }
    }
    return v;
}

Word *double_array(std::vector<Word> shape) {
    Word n = 1;
    for (Word s : shape) n *= s;
    Word *p = ws_alloc_array(ET_DOUBLE, (int)shape.size(), n);
    for (size_t i = 0; i < shape.size(); i++) p[3 + i] = shape[i];
    memcpy(ws_array_data(p), doubles((size_t)n).data(), (size_t)n * sizeof(double));
    return p;
}

Word *format_pattern(int type, Word n) {
    Word *p = ws_alloc_array(type, 1, n);
    p[3] = n;
    uint8_t *d = reinterpret_cast<uint8_t *>(ws_array_data(p));
    size_t bytes = type == ET_BOOL ? (size_t)(n + 7) / 8 : (size_t)n;
    for (size_t j = 0; j < bytes; j++) d[j] = (uint8_t)(j * 37 + 11);
    return p;
}

Word *chars(const std::string &s) {
    Word *p = ws_alloc_array(ET_CHAR8, 1, (Word)s.size());
    p[3] = (Word)s.size();
    memcpy(ws_array_data(p), s.data(), s.size());
    return p;
}

// Runs fn on the arguments (l may be null) once per iteration; the result is dropped.
void run_format(benchmark::State &state, void (*fn)(), Word *l, Word *r, int64_t items) {
    for (auto _ : state) {
        if (l) ws_add_ref(ws_word(l));
        ws_add_ref(ws_word(r));
        Larg() = l ? ws_word(l) : 0;
        Rarg() = ws_word(r);
        fn();
        slot_release(&Larg());
        slot_release(&Rarg());
        slot_release(&Rslt());
    }
    Word hold = ws_word(r);
    ws_release(&hold);
    if (l) {
        hold = ws_word(l);
        ws_release(&hold);
    }
    state.SetItemsProcessed(state.iterations() * items);
}

void display_mode0() { disp_format_matrix(DM_RESULT); }
void bool_fast() { disp_bool_fast(); }
void int8_fast() { disp_int8_fast(ws_array_count(ws_ptr(Rarg()))); }

void BoolFast(benchmark::State &state) {
    FormatHeap heap;
    run_format(state, bool_fast, nullptr, format_pattern(ET_BOOL, 10000000), 10000000);
}
BENCHMARK(BoolFast)->Unit(benchmark::kMillisecond);

void BoolDisplay(benchmark::State &state) {
    FormatHeap heap;
    run_format(state, display_mode0, nullptr, format_pattern(ET_BOOL, 10000000), 10000000);
}
BENCHMARK(BoolDisplay)->Unit(benchmark::kMillisecond);

void Int8Fast(benchmark::State &state) {
    FormatHeap heap;
    run_format(state, int8_fast, nullptr, format_pattern(ET_INT8, 1000000), 1000000);
}
BENCHMARK(Int8Fast)->Unit(benchmark::kMillisecond);

void Int8Display(benchmark::State &state) {
    FormatHeap heap;
    run_format(state, display_mode0, nullptr, format_pattern(ET_INT8, 1000000), 1000000);
}
BENCHMARK(Int8Display)->Unit(benchmark::kMillisecond);

void FmtF12(benchmark::State &state) {
    FormatHeap heap;
    run_format(state, fmt_apply_spec, chars("F12.2"), double_array({100000, 10}), 1000000);
}
BENCHMARK(FmtF12)->Unit(benchmark::kMillisecond);

void SnprintfF12(benchmark::State &state) {
    const std::vector<double> &v = doubles(1000000);
    std::vector<char> out(v.size() * 13 + 1);
    for (auto _ : state) {
        char *p = out.data();
        for (double d : v) p += snprintf(p, 14, "%12.2f", d);
        benchmark::DoNotOptimize(p);
    }
    state.SetItemsProcessed(state.iterations() * (int64_t)v.size());
}
BENCHMARK(SnprintfF12)->Unit(benchmark::kMillisecond);

void WidthPrecision2(benchmark::State &state) {
    FormatHeap heap;
    Word *l = ws_alloc_array(ET_INT8, 0, 1);
    *reinterpret_cast<int8_t *>(ws_array_data(l)) = 2;
    run_format(state, fmt_width_precision, l, double_array({1000000}), 1000000);
}
BENCHMARK(WidthPrecision2)->Unit(benchmark::kMillisecond);

void Snprintf2(benchmark::State &state) {
    const std::vector<double> &v = doubles(1000000);
    std::vector<char> out(v.size() * 16 + 1);
    for (auto _ : state) {
        char *p = out.data();
        for (double d : v) p += snprintf(p, 16, " %.2f", d);
        benchmark::DoNotOptimize(p);
    }
    state.SetItemsProcessed(state.iterations() * (int64_t)v.size());
}
BENCHMARK(Snprintf2)->Unit(benchmark::kMillisecond);

// 10^6 fields of about ten characters, blank-separated.
const std::string &vfi_text() {
    static std::string s = [] {
        std::string out;
        char buf[32];
        for (double d : doubles(1000000)) {
            snprintf(buf, sizeof buf, "%.6g ", d);
            for (char *c = buf; *c; c++) out += *c == '-' ? '\xAF' : *c;
        }
        return out;
    }();
    return s;
}

void Vfi(benchmark::State &state) {
    FormatHeap heap;
    run_format(state, quad_vfi, nullptr, chars(vfi_text()), 1000000);
}
BENCHMARK(Vfi)->Unit(benchmark::kMillisecond);

void StringToDouble(benchmark::State &state) {
    using double_conversion::StringToDoubleConverter;
    StringToDoubleConverter conv(0, 0.0, NAN, nullptr, nullptr);
    const std::string &s = vfi_text();
    std::string ascii = s;
    for (char &c : ascii)
        if (c == '\xAF') c = '-';
    for (auto _ : state) {
        double sum = 0;
        size_t i = 0, n = ascii.size();
        while (i < n) {
            size_t j = ascii.find(' ', i);
            if (j == std::string::npos) j = n;
            int used;
            sum += conv.StringToDouble(ascii.data() + i, (int)(j - i), &used);
            i = j + 1;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * 1000000);
}
BENCHMARK(StringToDouble)->Unit(benchmark::kMillisecond);

void DoublesDisplay(benchmark::State &state) {
    FormatHeap heap;
    run_format(state, display_mode0, nullptr, double_array({1000000}), 1000000);
}
BENCHMARK(DoublesDisplay)->Unit(benchmark::kMillisecond);

void DoublesShortest(benchmark::State &state) {
    using double_conversion::DoubleToStringConverter;
    const std::vector<double> &v = doubles(1000000);
    char buf[18];
    for (auto _ : state) {
        for (double d : v) {
            bool sign;
            int length, point;
            DoubleToStringConverter::DoubleToAscii(d, DoubleToStringConverter::SHORTEST, 0, buf,
                                                   sizeof buf, &sign, &length, &point);
            benchmark::DoNotOptimize(length);
        }
    }
    state.SetItemsProcessed(state.iterations() * (int64_t)v.size());
}
BENCHMARK(DoublesShortest)->Unit(benchmark::kMillisecond);

}  // namespace
