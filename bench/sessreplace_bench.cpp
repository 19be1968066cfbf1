// Replacing a word in every line of the session log against ⎕R over the same lines, in one run:
//
//   SessionReplace/All   RA ("alpha" to "omega") over a full 800 KB log of 79-character lines
//   SessionReplace/QuadR 'alpha'⎕R'omega' over 2000 such lines as a vector of character vectors
//
// Both report lines per second; RA makes each line a changed line (its undo is not timed).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "bench_lines.h"
#include "cmdline.h"
#include "editor/searchstate.h"
#include "harness.h"
#include "memory/pockutil.h"
#include "session/areas.h"
#include "session/input.h"
#include "session/keycmds.h"
#include "session/logring.h"
#include "session/streams.h"

namespace {

const char32_t SESSREPLACE_LINE[] = U"alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu nu xi omicro";

void sessreplace_set_text(const char32_t *s, bool replace) {
    Word *t = pk_vector_from_str32n(s, std::char_traits<char32_t>::length(s));
    if (replace) jwm_set_replace_text(t);
    else jwm_set_search_text(t);
    Word h = ws_word(t);
    ws_release(&h);
}

void BM_SessionReplaceAll(benchmark::State &state) {
    setenv("LOG_SIZE", "800", 1);
    setenv("INPUT_SIZE", "2048", 1);  // room for every line changed
    harness_begin();
    switch_b = 0;
    session_buffers_init(false);
    SessionStreamShown[1] = SessionStreamShown[2] = true;
    Word *rec = session_create(0);
    std::u32string line(SESSREPLACE_LINE);
    line += U'\r';
    for (int i = 0; i < 4000; i++)  // more than the log holds: the oldest lines are trimmed
        for (char32_t c : line) session_put_char(c, false);
    sessreplace_set_text(U"alpha", false);
    sessreplace_set_text(U"omega", true);
    for (auto _ : state) {
        session_run_command(SK_RA);
        state.PauseTiming();
        session_drop_changes(rec);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * srec_int(rec, SR_LINE_COUNT));
    state.counters["lines"] = srec_int(rec, SR_LINE_COUNT);
    slot_release(&root_slot(RT_SESSION_RECORD));
    session_areas_free();
    SessionStreamShown[1] = SessionStreamShown[2] = false;
    switch_b = 1;
    unsetenv("LOG_SIZE");
    unsetenv("INPUT_SIZE");
    harness_end();
}

void BM_SessionReplaceQuadR(benchmark::State &state) {
    bench_session_begin();
    std::u32string l(SESSREPLACE_LINE);
    std::u16string text(l.begin(), l.end());
    HarnessRun first = harness_run({u"V←2000⍴⊂'" + text + u"'"});
    HarnessRun second = harness_run({u"W←'alpha'⎕R'omega'⊢V"});
    if (!first.errors.empty() || !second.errors.empty()) state.SkipWithError("a line raised an error");
    for (auto _ : state) harness_repeat(1);
    state.SetItemsProcessed(state.iterations() * 2000);
    harness_end();
}

}  // namespace

BENCHMARK(BM_SessionReplaceAll)->Name("SessionReplace/All")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SessionReplaceQuadR)->Name("SessionReplace/QuadR")->Unit(benchmark::kMillisecond);
