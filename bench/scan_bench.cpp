// The line scanner against the floor of any scanner: one pass mapping the same UTF-32 text
// through a 64 K-entry class table.
//
//   MixedLine       a 10 000-character line of names, numbers, strands, strings, glyphs,
//                   dfns, dotted names and a comment, tokenised 1000 times (host_tokenise_line:
//                   fresh name list, scan, trim, shadows undone)
//   ShortLines      10^5 short lines of a few tokens each, each in its own source vector
//   NumberLiteral   one literal of 10^5 numbers (integers, decimals, negative numbers)
//   *Baseline       the same texts through a 64 K-entry table, summing the class bytes
//
// The workspace (a clear one) is made outside the timed region; items processed are characters.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/tokens/scan.h"
#include "names/functions/locals.h"
#include "testheap.h"

namespace {

const size_t SCAN_HEAP = 256u << 20;

std::u32string mixed_line() {
    static const char32_t *const Pieces[] = {
        U"total←+/price×qty ", U"x.y.z←1 2 3 ", U"'it''s a string' ", U"{⍺+⍵×2}¨⍳10 ",
        U"(a b c)←3.5 ¯2 1E3 ", U"⎕IO←0 ", U"m[i;j]←⌽⍉n ", U"r←∊(⊂'ab'),⊂'cd' ", U"f∘g⍣2⊢v ",
        U"+.× ", U"⍬≡⍴s ⋄ ",
    };
    std::u32string s;
    for (int i = 0; s.size() < 9980; i++) s += Pieces[i % (sizeof Pieces / sizeof Pieces[0])];
    s.resize(9980);
    s += U" ⍝ the end.......";
    s.resize(10000, U'.');
    return s;
}

std::u32string number_literal() {
    std::u32string s;
    for (int i = 0; i < 100000; i++) {
        std::string t = i % 3 == 0 ? std::to_string(i) : i % 3 == 1 ? std::to_string(i) + ".25"
                                                                    : "¯" + std::to_string(i);
        std::u32string u;
        for (size_t k = 0; k < t.size();) {
            unsigned char c = (unsigned char)t[k];
            if (c == 0xC2) {  // ¯ in UTF-8
                u += U'¯';
                k += 2;
            } else {
                u += (char32_t)c;
                k++;
            }
        }
        s += u + U' ';
    }
    return s;
}

std::vector<std::u32string> short_lines() {
    static const char32_t *const Lines[] = {U"r←a+b×2", U"x[1]←'q'", U"→0⍴⍨n<3", U"y←⌽⍳n",
                                            U"z←{⍵÷2}v"};
    std::vector<std::u32string> v;
    for (int i = 0; i < 100000; i++) v.push_back(Lines[i % 5]);
    return v;
}

Word *char32_vector(const std::u32string &s) {
    Word *v = ws_alloc_array(ET_CHAR32, 1, (Word)s.size());
    memcpy(ws_array_data(v), s.data(), s.size() * 4);
    return v;
}

void fresh_workspace() {
    testheap_real_init(SCAN_HEAP);
    ws_init_clear();
}

// Tokenises the text held in the local root; the root keeps its own reference.
void tokenise(LocalRoot *text) {
    ws_add_ref(text->value);
    Rarg() = text->value;
    if (host_tokenise_line() != SCAN_OK) abort();
}

void BM_MixedLine(benchmark::State &state) {
    fresh_workspace();
    LocalRoot text;
    roots_link(&text, ws_word(char32_vector(mixed_line())));
    for (auto _ : state) tokenise(&text);
    state.SetItemsProcessed(state.iterations() * 10000);
    slot_release(&text.value);
    roots_unlink(&text);
    locals_release();
    testheap_real_free();
}
BENCHMARK(BM_MixedLine)->Iterations(1000)->Unit(benchmark::kMicrosecond);

void BM_ShortLines(benchmark::State &state) {
    fresh_workspace();
    std::vector<std::u32string> lines = short_lines();
    size_t chars = 0;
    for (const auto &l : lines) chars += l.size();
    for (auto _ : state) {
        for (const auto &l : lines) {
            Rarg() = ws_word(char32_vector(l));
            if (host_tokenise_line() != SCAN_OK) abort();
        }
    }
    state.SetItemsProcessed(state.iterations() * (int64_t)chars);
    locals_release();
    testheap_real_free();
}
BENCHMARK(BM_ShortLines)->Unit(benchmark::kMillisecond);

void BM_NumberLiteral(benchmark::State &state) {
    fresh_workspace();
    std::u32string s = number_literal();
    LocalRoot text;
    roots_link(&text, ws_word(char32_vector(s)));
    for (auto _ : state) tokenise(&text);
    state.SetItemsProcessed(state.iterations() * (int64_t)s.size());
    slot_release(&text.value);
    roots_unlink(&text);
    locals_release();
    testheap_real_free();
}
BENCHMARK(BM_NumberLiteral)->Unit(benchmark::kMillisecond);

// ---- Baseline: one table lookup per character ----

const uint8_t *class_table() {
    static std::vector<uint8_t> t;
    if (t.empty()) {
        t.resize(0x10000);
        for (uint32_t c = 0; c < 0x10000; c++) t[c] = scan_char_class(c);
    }
    return t.data();
}

uint64_t classify(const uint8_t *table, const std::u32string &s) {
    uint64_t sum = 0;
    for (char32_t c : s) sum += c < 0x10000 ? table[c] : 81;
    return sum;
}

void BM_MixedLineBaseline(benchmark::State &state) {
    const uint8_t *table = class_table();
    std::u32string s = mixed_line();
    for (auto _ : state) benchmark::DoNotOptimize(classify(table, s));
    state.SetItemsProcessed(state.iterations() * (int64_t)s.size());
}
BENCHMARK(BM_MixedLineBaseline)->Iterations(1000)->Unit(benchmark::kMicrosecond);

void BM_ShortLinesBaseline(benchmark::State &state) {
    const uint8_t *table = class_table();
    std::vector<std::u32string> lines = short_lines();
    size_t chars = 0;
    for (const auto &l : lines) chars += l.size();
    for (auto _ : state)
        for (const auto &l : lines) benchmark::DoNotOptimize(classify(table, l));
    state.SetItemsProcessed(state.iterations() * (int64_t)chars);
}
BENCHMARK(BM_ShortLinesBaseline)->Unit(benchmark::kMillisecond);

void BM_NumberLiteralBaseline(benchmark::State &state) {
    const uint8_t *table = class_table();
    std::u32string s = number_literal();
    for (auto _ : state) benchmark::DoNotOptimize(classify(table, s));
    state.SetItemsProcessed(state.iterations() * (int64_t)s.size());
}
BENCHMARK(BM_NumberLiteralBaseline)->Unit(benchmark::kMillisecond);

}  // namespace
