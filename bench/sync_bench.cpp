// The synchronisation services against what they add to: 10^5 ⎕TPUT/⎕TGET hand-overs between
// two threads (a ping-pong) against two threads switching at every line with no token work;
// a :Hold on one free token 10^6 times against an empty :If block; making and using 10^4
// futures of {⍵} against 10^4 ⎕TSYNC {⍵}&⍵. Each iteration runs one call of a defined function
// that loops; the counters give the time per round.
#include <benchmark/benchmark.h>

#include "bench_lines.h"
#include "futurefn.h"
#include "threads/thread_table.h"

namespace {

const int64_t HANDOVERS = 100000, HOLDS = 1000000, FUTURES = 10000;

// Runs the set-up lines, then the line once per iteration; time per round of rounds. With
// every_line, a thread gives way at every time-slice point (no time slice) while timed;
// prepare, when given, runs after the set-up.
void run_rounds(benchmark::State &state, const std::vector<std::u16string> &setup,
                const std::u16string &line, int64_t rounds, bool every_line = false,
                void (*prepare)() = nullptr) {
    bench_session_begin();
    if (!harness_run(setup).errors.empty()) state.SkipWithError("the set-up raised an error");
    if (prepare) prepare();
    harness_run({u"_←⎕TSYNC {⍵}&0"});  // the time slice is read from the settings by now
    uint64_t slice = thread_timeslice;
    if (every_line) thread_timeslice = 0;
    for (auto _ : state) {
        HarnessRun r = harness_run({line});
        if (!r.errors.empty()) state.SkipWithError("the line raised an error");
    }
    thread_timeslice = slice;
    bench_per_item(state, rounds);
    harness_end();
}

// range 0: 1 hands tokens over, 0 only switches (every line gives way).
void BM_TokenPingPong(benchmark::State &state) {
    if (state.range(0))
        run_rounds(state,
                   {u"⎕FX 'pong n' ':For i :In ⍳n' 'x←⎕TGET 1' 's←⎕TPUT 2' ':EndFor'",
                    u"⎕FX 'r←ping n;t' 't←pong&n' ':For i :In ⍳n' 's←⎕TPUT 1' 'x←⎕TGET 2' ':EndFor' "
                    u"'r←n'"},
                   u"z←ping 100000", HANDOVERS);
    else
        run_rounds(state,
                   {u"⎕FX 'spin n' ':For i :In ⍳n' ':EndFor'",
                    u"⎕FX 'r←both n;t' 't←spin&n' 'spin n' 'r←n'"},
                   u"z←both 100000", HANDOVERS, true);
}
BENCHMARK(BM_TokenPingPong)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3);

// range 0: 1 a :Hold block, 0 an empty :If block.
void BM_HoldFreeToken(benchmark::State &state) {
    std::u16string block = state.range(0) ? u"':Hold ''a''' ':EndHold'" : u"':If 1' ':EndIf'";
    run_rounds(state, {u"⎕FX 'r←loop n' ':For i :In ⍳n' " + block + u" ':EndFor' 'r←n'"},
               u"z←loop 1000000", HOLDS);
}
BENCHMARK(BM_HoldFreeToken)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3);

// range 0: 1 futures of {⍵} used at once, 0 ⎕TSYNC of a thread of {⍵}.
void BM_Futures(benchmark::State &state) {
    run_rounds(state,
               {u"F←{⍵}", u"⎕FX 'r←fut n' 'r←0' ':For i :In ⍳n' 'r+←F i' ':EndFor'",
                u"⎕FX 'r←sync n' 'r←0' ':For i :In ⍳n' 'r+←⎕TSYNC {⍵}&i' ':EndFor'"},
               state.range(0) ? u"z←fut 10000" : u"z←sync 10000", FUTURES, false,
               [] { make_future_fn(u"F"); });
}
BENCHMARK(BM_Futures)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
