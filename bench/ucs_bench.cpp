// ⎕UCS and classic translation. Each encoding is timed through quad_ucs on about 10 MB of
// mixed 1- to 4-byte text (code points drawn evenly from the four UTF-8 lengths) and against a
// plain C++ loop over the same data in the same run (the baseline; the goal is within 2×):
//
//   Ucs/utf8_encode, Ucs/utf8_decode, Ucs/utf16_encode, Ucs/utf16_decode
//   Plain/utf8_encode, Plain/utf8_decode, Plain/utf16_encode, Plain/utf16_decode
//
// Translate/classic: 10^6 short translations, each a push of the ⎕AVU table (1,288 bytes),
// ten characters through avu_to_classic and a pop. Items processed are characters.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "scalar/sf.h"
#include "sysfns/avu.h"
#include "testheap.h"

namespace {

const int64_t CHARS = 10 << 20 >> 2;  // about 10 MB of 32-bit characters

struct UcsHeap {
    UcsHeap() {
        testheap_real_init((uint64_t)1 << 30);
        sf_tables_init();
        ws_make_clear();
    }
    ~UcsHeap() {
        reg_release_all();
        testheap_real_free();
    }
};

std::vector<char32_t> mixed_widths_text() {
    std::mt19937 gen(11);
    const uint32_t bounds[4][2] = {{0x20, 0x7E}, {0x80, 0x7FF}, {0x800, 0xD7FF}, {0x10000, 0x10FFFF}};
    std::vector<char32_t> t((size_t)CHARS);
    for (char32_t &c : t) {
        const uint32_t *b = bounds[gen() % 4];
        c = b[0] + gen() % (b[1] - b[0] + 1);
    }
    return t;
}

Word *vector_of(int type, const void *data, int64_t n) {
    Word *a = ws_alloc_array(type, 1, n);
    memcpy(ws_array_data(a), data, (size_t)n * ElementTypeInfoTable[type].size);
    return a;
}

Word *name(const char *s) {
    std::vector<char32_t> t(s, s + strlen(s));
    return vector_of(ET_CHAR32, t.data(), (int64_t)t.size());
}

// L ⎕UCS R; answers the result (held by the caller).
Word *run_ucs(const char *encoding, Word *r) {
    Larg() = ws_word(name(encoding));
    ws_add_ref(ws_word(r));
    Rarg() = ws_word(r);
    quad_ucs();
    slot_release(&Rarg());
    Word v = Rslt();
    Rslt() = 0;
    return ws_ptr(v);
}

// ---- The plain loops ----

size_t plain_utf8_encode(const char32_t *s, size_t n, int16_t *out) {
    size_t k = 0;
    for (size_t i = 0; i < n; i++) {
        uint32_t c = s[i];
        if (c < 0x80) {
            out[k++] = (int16_t)c;
        } else if (c < 0x800) {
            out[k++] = (int16_t)(0xC0 | c >> 6);
            out[k++] = (int16_t)(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out[k++] = (int16_t)(0xE0 | c >> 12);
            out[k++] = (int16_t)(0x80 | (c >> 6 & 0x3F));
            out[k++] = (int16_t)(0x80 | (c & 0x3F));
        } else {
            out[k++] = (int16_t)(0xF0 | c >> 18);
            out[k++] = (int16_t)(0x80 | (c >> 12 & 0x3F));
            out[k++] = (int16_t)(0x80 | (c >> 6 & 0x3F));
            out[k++] = (int16_t)(0x80 | (c & 0x3F));
        }
    }
    return k;
}

size_t plain_utf8_decode(const int16_t *s, size_t n, char32_t *out) {
    size_t k = 0;
    for (size_t i = 0; i < n;) {
        uint32_t b = (uint16_t)s[i];
        int len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        uint32_t c = len == 1 ? b : b & (0x7F >> len);
        for (int j = 1; j < len; j++) c = c << 6 | ((uint16_t)s[i + j] & 0x3F);
        out[k++] = c;
        i += len;
    }
    return k;
}

size_t plain_utf16_encode(const char32_t *s, size_t n, int32_t *out) {
    size_t k = 0;
    for (size_t i = 0; i < n; i++) {
        uint32_t c = s[i];
        if (c < 0x10000) {
            out[k++] = (int32_t)c;
        } else {
            out[k++] = (int32_t)(0xD800 + ((c - 0x10000) >> 10));
            out[k++] = (int32_t)(0xDC00 + (c & 0x3FF));
        }
    }
    return k;
}

size_t plain_utf16_decode(const int32_t *s, size_t n, char32_t *out) {
    size_t k = 0;
    for (size_t i = 0; i < n; i++) {
        uint32_t u = (uint32_t)s[i];
        if (u >= 0xD800 && u <= 0xDBFF) u = 0x10000 + ((u - 0xD800) << 10) + ((uint32_t)s[++i] - 0xDC00);
        out[k++] = u;
    }
    return k;
}

// ---- Benchmarks ----

void BM_UcsEncode(benchmark::State &state, const char *encoding) {
    UcsHeap heap;
    std::vector<char32_t> t = mixed_widths_text();
    Held text(vector_of(ET_CHAR32, t.data(), CHARS));
    for (auto _ : state) {
        Held r(run_ucs(encoding, text.array()));
        benchmark::DoNotOptimize(r.array());
    }
    state.SetItemsProcessed(state.iterations() * CHARS);
}

void BM_UcsDecode(benchmark::State &state, const char *encoding) {
    UcsHeap heap;
    std::vector<char32_t> t = mixed_widths_text();
    Held text(vector_of(ET_CHAR32, t.data(), CHARS));
    Held units(run_ucs(encoding, text.array()));
    for (auto _ : state) {
        Held r(run_ucs(encoding, units.array()));
        benchmark::DoNotOptimize(r.array());
    }
    state.SetItemsProcessed(state.iterations() * CHARS);
}

void BM_PlainUtf8Encode(benchmark::State &state) {
    std::vector<char32_t> t = mixed_widths_text();
    std::vector<int16_t> out(t.size() * 4);
    for (auto _ : state) benchmark::DoNotOptimize(plain_utf8_encode(t.data(), t.size(), out.data()));
    state.SetItemsProcessed(state.iterations() * CHARS);
}

void BM_PlainUtf8Decode(benchmark::State &state) {
    std::vector<char32_t> t = mixed_widths_text();
    std::vector<int16_t> bytes(t.size() * 4);
    bytes.resize(plain_utf8_encode(t.data(), t.size(), bytes.data()));
    std::vector<char32_t> out(bytes.size());
    for (auto _ : state) benchmark::DoNotOptimize(plain_utf8_decode(bytes.data(), bytes.size(), out.data()));
    state.SetItemsProcessed(state.iterations() * CHARS);
}

void BM_PlainUtf16Encode(benchmark::State &state) {
    std::vector<char32_t> t = mixed_widths_text();
    std::vector<int32_t> out(t.size() * 2);
    for (auto _ : state) benchmark::DoNotOptimize(plain_utf16_encode(t.data(), t.size(), out.data()));
    state.SetItemsProcessed(state.iterations() * CHARS);
}

void BM_PlainUtf16Decode(benchmark::State &state) {
    std::vector<char32_t> t = mixed_widths_text();
    std::vector<int32_t> units(t.size() * 2);
    units.resize(plain_utf16_encode(t.data(), t.size(), units.data()));
    std::vector<char32_t> out(units.size());
    for (auto _ : state) benchmark::DoNotOptimize(plain_utf16_decode(units.data(), units.size(), out.data()));
    state.SetItemsProcessed(state.iterations() * CHARS);
}

void BM_TranslateClassic(benchmark::State &state) {
    UcsHeap heap;
    const uint32_t text[10] = {0x237A, 'A', 'z', 0x2375, '0', 0x2395, ' ', 0x2190, 0xC0, '9'};
    int64_t sum = 0;
    for (auto _ : state) {
        for (int k = 0; k < 1000000; k++) {
            AvuStackEntry *e = avu_stack(AVU_PUSH);
            for (uint32_t c : text) sum += avu_to_classic(e, c);
            avu_stack(AVU_POP);
        }
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * 10000000);
}

}  // namespace

BENCHMARK_CAPTURE(BM_UcsEncode, utf8_encode, "UTF-8")->Name("Ucs/utf8_encode")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainUtf8Encode)->Name("Plain/utf8_encode")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_UcsDecode, utf8_decode, "UTF-8")->Name("Ucs/utf8_decode")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainUtf8Decode)->Name("Plain/utf8_decode")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_UcsEncode, utf16_encode, "UTF-16")->Name("Ucs/utf16_encode")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainUtf16Encode)->Name("Plain/utf16_encode")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_UcsDecode, utf16_decode, "UTF-16")->Name("Ucs/utf16_decode")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainUtf16Decode)->Name("Plain/utf16_decode")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TranslateClassic)->Name("Translate/classic")->Unit(benchmark::kMillisecond);
