// Syntax colouring, each against its baseline in the same run (items are lines):
//
//   SyntaxColourScript      newcol_colour_lines at level 4 over a class script of 10⁴ lines
//                           (functions of 10 lines): scan, header locals, brackets, keyword
//                           matching, the outline, codes stored
//   SyntaxBareScan          the baseline: tok_for_each alone over the same lines
//   SyntaxRefreshOneLine    a level-1 refresh after a change inside one line of that script (must
//                           touch that line alone)
//   SyntaxIbeam200          I-beam 200 on 10⁴ lines of 60 characters
//   SyntaxIbeamLines        the baseline: the same lines made into the argument (⍴ of each)
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench_lines.h"
#include "editor/colour.h"
#include "editor/editkind.h"
#include "editor/lexer.h"
#include "editor/lines.h"
#include "editsession.h"
#include "err.h"
#include "harness.h"
#include "memory/pockutil.h"

namespace {

const int SYNTAX_SCRIPT_LINES = 10000;

std::vector<std::u32string> syntax_script() {
    std::vector<std::u32string> lines = {U":Class Big"};
    for (int f = 0; lines.size() + 10 < SYNTAX_SCRIPT_LINES; f++) {
        std::u32string n = U"f" + std::u32string(1, U'a' + f % 26) + std::u32string(1, U'a' + f / 26 % 26);
        lines.push_back(U"∇ r←" + n + U" y;a;b");
        lines.push_back(U"  a←y+1 ⍝ one");
        lines.push_back(U"  :If a>2");
        lines.push_back(U"      b←{⍺+⍵}/⍳a");
        lines.push_back(U"  :Else");
        lines.push_back(U"      b←'text' (1 2 3)");
        lines.push_back(U"  :EndIf");
        lines.push_back(U"  r←⎕IO+b[1]×c");
        lines.push_back(U"  →0");
        lines.push_back(U"∇");
    }
    lines.push_back(U":EndClass");
    return lines;
}

struct SyntaxBenchWindow {
    EditWindowRef session, ref;
    std::vector<std::u32string> lines = syntax_script();
    SyntaxBenchWindow() {
        editsession_begin(&session, (uint64_t)1 << 30);
        roots_link(&ref.root, ws_word(editrec_new()));
        LocalRoot v;
        roots_link(&v, ws_word(ws_alloc_array(ET_POINTER, 1, (Word)lines.size())));
        for (size_t i = 0; i < lines.size(); i++)
            ws_array_data(ws_ptr(v.value))[i] = ws_word(pk_vector_from_str32n(lines[i].data(), lines[i].size()));
        jedit_set_text(&ref, v.value);
        slot_release(&v.value);
        roots_unlink(&v);
        editrec_set_int(editref_record(&ref), ER_KIND_FLAGS, EK_CLASS);
        editrec_set_int(editref_record(&ref), ER_COLOURING, 1);
    }
    ~SyntaxBenchWindow() {
        slot_release(&ref.root.value);
        roots_unlink(&ref.root);
        editsession_end(&session);
    }
};

void BM_SyntaxColourScript(benchmark::State &state) {
    SyntaxBenchWindow w;
    for (auto _ : state) newcol_colour_lines(&w.ref, 0, (int)w.lines.size() - 1, 0);
    bench_per_item(state, (int64_t)w.lines.size());
}
BENCHMARK(BM_SyntaxColourScript)->Unit(benchmark::kMillisecond);

LexState syntax_count_token(int, int64_t, const LexState &, const LexState &after) { return after; }

void BM_SyntaxBareScan(benchmark::State &state) {
    std::vector<std::u32string> lines = syntax_script();
    for (auto _ : state) {
        LexState s = lex_state_new(nullptr, 0, nullptr);
        for (const std::u32string &l : lines) s = tok_for_each(lex_state_next_line(s, l.data(), (int64_t)l.size()), syntax_count_token);
        benchmark::DoNotOptimize(s.position);
    }
    bench_per_item(state, (int64_t)lines.size());
}
BENCHMARK(BM_SyntaxBareScan)->Unit(benchmark::kMillisecond);

void BM_SyntaxRefreshOneLine(benchmark::State &state) {
    SyntaxBenchWindow w;
    newcol_colour_lines(&w.ref, 0, (int)w.lines.size() - 1, 0);
    int line = (int)w.lines.size() / 2 + 1;  // "  a←y+1 ⍝ one" of a function in the middle
    for (auto _ : state) {
        Word *rec = editref_record(&w.ref);
        editrec_set_int(rec, ER_CURSOR_LINE, line);
        editrec_set_int(rec, ER_REFRESH, 1);
        newcol_refresh(&w.ref);
    }
    bench_per_item(state, 1);
}
BENCHMARK(BM_SyntaxRefreshOneLine)->Unit(benchmark::kMicrosecond);

const char16_t SYNTAX_IBEAM_LINES[] = u"L←10000⍴⊂'r←{⍺+⍵}/⍳a ⋄ :If x>2 ⋄ b←''text'' (1 2 3) ⍝ a comment here'";

void BM_SyntaxIbeam200(benchmark::State &state) {
    EditWindowRef session;
    editsession_begin(&session, (uint64_t)1 << 30);
    harness_run({SYNTAX_IBEAM_LINES});
    for (auto _ : state) harness_run({u"r←200⌶L"});
    bench_per_item(state, 10000);
    editsession_end(&session);
}
BENCHMARK(BM_SyntaxIbeam200)->Unit(benchmark::kMillisecond);

void BM_SyntaxIbeamLines(benchmark::State &state) {
    EditWindowRef session;
    editsession_begin(&session, (uint64_t)1 << 30);
    harness_run({SYNTAX_IBEAM_LINES});
    for (auto _ : state) harness_run({u"r←⍴¨L"});
    bench_per_item(state, 10000);
    editsession_end(&session);
}
BENCHMARK(BM_SyntaxIbeamLines)->Unit(benchmark::kMillisecond);

}  // namespace
