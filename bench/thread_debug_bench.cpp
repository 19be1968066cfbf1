// The ready loop's question on every line, session_input_wanted: 10^6 calls with one thread and
// with 16 (none of the others at the session, so that the walk goes over all of them), against
// 10^6 calls of an empty function through the same kind of pointer.
#include <benchmark/benchmark.h>

#include "bench_heap.h"
#include "memory/regs.h"
#include "threads/thread_debug.h"
#include "threads/thread_life.h"
#include "threads/thread_table.h"

namespace {

const int DEBUG_CALLS = 1000000;

// Threads 1..n-1 behind thread 0, each waiting in a delay with only its marker for frames.
void add_threads(int n) {
    for (int k = 1; k < n; k++) {
        Word *t = frame_new(0x49, TR_WORDS - 5, TR_COUNTED);
        t[TR_NUMBER] = (Word)k;
        t[TR_WAIT] = WC_DELAY;
        t[TR_FRAMES] = ws_word(frame_new(0x49, 1, 1));
        thread_insert_record(t);
    }
    if (n > 1) thread_running()[TR_WAIT] = WC_DEFINED;
}

bool empty_question(int, uint32_t) { return true; }

// range 0: the threads; range 1: session_input_wanted (1) or the empty function (0).
void BM_SessionInputWanted(benchmark::State &state) {
    BenchHeap heap(645);
    thread_table_init();
    add_threads((int)state.range(0));
    bool (*volatile ask)(int, uint32_t) = state.range(1) ? session_input_wanted : empty_question;
    for (auto _ : state) {
        int wanted = 0;
        for (int i = 0; i < DEBUG_CALLS; i++) wanted += ask(0, 0);
        benchmark::DoNotOptimize(wanted);
    }
}
BENCHMARK(BM_SessionInputWanted)->Args({1, 0})->Args({1, 1})->Args({16, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace
