// ⎕R and ⎕S over a document of 100 MB (Mode D) and over 10⁶ lines (Mode L), with 1, 4 and 16
// patterns: replace every match by 'dog', and search for the offsets of every match, on the
// regex path (Optimise 0) and, for the document, on the literal fast path; a transformation
// function {⍵⍎'Match'} on 10⁶ matches against the string '&' (the cost of a call per match). The
// baseline calls pcre2_match in a plain loop over the same UTF-8 bytes with the same patterns
// (compiled and JIT-compiled once), keeping each pattern's next match until it is overtaken
// and taking the leftmost, as the operators do; it builds the replaced text, or the offsets.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include "bench_lines.h"

namespace {

const int64_t DOCUMENT_BYTES = 100 << 20, DOCUMENT_LINES = 1000000;
const char *const Words[16] = {"cat", "mat", "sat", "hat", "rat", "bat", "fat", "pat",
                               "vat", "oat", "eat", "tat", "wat", "zat", "jat", "kat"};
const char LINE[] = "the cat sat on the mat with a hat";

// The first n words as quoted patterns: one is a simple vector, more a vector of vectors.
std::u16string pattern_list(int n) {
    std::u16string s = u"(";
    for (int i = 0; i < n; i++) {
        s += i ? u" '" : u"'";
        for (const char *c = Words[i]; *c; c++) s += (char16_t)*c;
        s += u"'";
    }
    return s + u")";
}

std::vector<std::u16string> document_setup() {
    return {u"D←104857600⍴'" + std::u16string(LINE, LINE + sizeof LINE - 1) + u"',⎕UCS 10"};
}
std::vector<std::u16string> lines_setup() {
    return {u"L←1000000⍴⊂'" + std::u16string(LINE, LINE + sizeof LINE - 1) + u"'"};
}

void BM_ReplaceDocument(benchmark::State &state) {
    int n = (int)state.range(0);
    bench_run_value(state, document_setup(),
                    u"(" + pattern_list(n) + u" ⎕R 'dog' ⍠ 'Mode' 'D' ⍠ 'Optimise' 0) D", DOCUMENT_BYTES);
}
void BM_ReplaceDocumentFast(benchmark::State &state) {
    int n = (int)state.range(0);
    bench_run_value(state, document_setup(),
                    u"(" + pattern_list(n) + u" ⎕R 'dog' ⍠ 'Mode' 'D') D", DOCUMENT_BYTES);
}
void BM_SearchDocument(benchmark::State &state) {
    int n = (int)state.range(0);
    bench_run_value(state, document_setup(), u"(" + pattern_list(n) + u" ⎕S 0 ⍠ 'Mode' 'D' ⍠ 'Optimise' 0) D",
                    DOCUMENT_BYTES);
}
void BM_SearchDocumentFast(benchmark::State &state) {
    int n = (int)state.range(0);
    bench_run_value(state, document_setup(), u"(" + pattern_list(n) + u" ⎕S 0 ⍠ 'Mode' 'D') D",
                    DOCUMENT_BYTES);
}
// 10⁶ matches: one on each of the 10⁶ lines.
void BM_ReplaceFunction(benchmark::State &state) {
    bench_run_value(state, lines_setup(), u"('cat' ⎕R {⍵⍎'Match'}) L", DOCUMENT_LINES);
}
void BM_ReplaceString(benchmark::State &state) {
    bench_run_value(state, lines_setup(), u"('cat' ⎕R '&') L", DOCUMENT_LINES);
}
void BM_ReplaceLines(benchmark::State &state) {
    int n = (int)state.range(0);
    bench_run_value(state, lines_setup(), u"(" + pattern_list(n) + u" ⎕R 'dog') L", DOCUMENT_LINES);
}
void BM_SearchLines(benchmark::State &state) {
    int n = (int)state.range(0);
    bench_run_value(state, lines_setup(), u"(" + pattern_list(n) + u" ⎕S 0) L", DOCUMENT_LINES);
}
BENCHMARK(BM_ReplaceDocument)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchDocument)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReplaceDocumentFast)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchDocumentFast)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReplaceFunction)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReplaceString)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReplaceLines)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchLines)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond);

// ---- The baseline ----

struct Patterns {
    std::vector<pcre2_code *> code;
    std::vector<pcre2_match_data *> match;
    explicit Patterns(int n) {
        for (int i = 0; i < n; i++) {
            int error;
            PCRE2_SIZE offset;
            pcre2_code *c = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(Words[i]), PCRE2_ZERO_TERMINATED,
                                          PCRE2_UTF, &error, &offset, nullptr);
            pcre2_jit_compile(c, PCRE2_JIT_COMPLETE);
            code.push_back(c);
            match.push_back(pcre2_match_data_create(64, nullptr));
        }
    }
    ~Patterns() {
        for (auto c : code) pcre2_code_free(c);
        for (auto m : match) pcre2_match_data_free(m);
    }
};

// Every match of the block, leftmost first: out gets the replaced text (replace) or offsets.
void loop_block(Patterns &p, const char *text, size_t len, bool replace, std::string &out,
                std::vector<int32_t> &offsets) {
    size_t n = p.code.size();
    std::vector<int64_t> start(n, -1), end(n, 0);
    size_t pos = 0, copy = 0;
    const PCRE2_SPTR s = reinterpret_cast<PCRE2_SPTR>(text);
    for (;;) {
        int chosen = -1;
        for (size_t b = 0; b < n; b++) {
            if (end[b] != -1 && start[b] < (int64_t)pos) {
                int rc = pcre2_match(p.code[b], s, len, pos, PCRE2_NO_UTF_CHECK, p.match[b], nullptr);
                PCRE2_SIZE *ov = pcre2_get_ovector_pointer(p.match[b]);
                start[b] = rc > 0 ? (int64_t)ov[0] : -1;
                end[b] = rc > 0 ? (int64_t)ov[1] : -1;
            }
            if (start[b] != -1 && (chosen == -1 || start[b] < start[chosen])) chosen = (int)b;
        }
        if (chosen == -1) break;
        if (replace) {
            out.append(text + copy, (size_t)start[chosen] - copy);
            out += "dog";
        } else {
            offsets.push_back((int32_t)start[chosen]);
        }
        pos = copy = (size_t)end[chosen];
    }
    if (replace) out.append(text + copy, len - copy);
}

void loop_document(benchmark::State &state, bool replace) {
    Patterns p((int)state.range(0));
    std::string doc;
    while ((int64_t)doc.size() < DOCUMENT_BYTES) doc += std::string(LINE) + "\n";
    doc.resize((size_t)DOCUMENT_BYTES);
    for (auto _ : state) {
        std::string out;
        std::vector<int32_t> offsets;
        loop_block(p, doc.data(), doc.size(), replace, out, offsets);
        benchmark::DoNotOptimize(out.data());
        benchmark::DoNotOptimize(offsets.data());
    }
    bench_per_item(state, DOCUMENT_BYTES);
}
void loop_lines(benchmark::State &state, bool replace) {
    Patterns p((int)state.range(0));
    std::vector<std::string> lines((size_t)DOCUMENT_LINES, LINE);
    for (auto _ : state) {
        std::vector<std::string> out;
        std::vector<int32_t> offsets;
        out.reserve(lines.size());
        for (const std::string &l : lines) {
            std::string o;
            loop_block(p, l.data(), l.size(), replace, o, offsets);
            if (replace) out.push_back(std::move(o));
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::DoNotOptimize(offsets.data());
    }
    bench_per_item(state, DOCUMENT_LINES);
}
void BM_LoopReplaceDocument(benchmark::State &state) { loop_document(state, true); }
void BM_LoopSearchDocument(benchmark::State &state) { loop_document(state, false); }
void BM_LoopReplaceLines(benchmark::State &state) { loop_lines(state, true); }
void BM_LoopSearchLines(benchmark::State &state) { loop_lines(state, false); }
BENCHMARK(BM_LoopReplaceDocument)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoopSearchDocument)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoopReplaceLines)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoopSearchLines)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond);

}  // namespace
