// The keyboard queue and the pump's drain against the plain work beside them, in the same
// run: (a) 10⁶ kbd_queue_push + kbd_queue_take(0) pairs against a std::deque<int> push and pop;
// (b) 10⁵ posted messages drained by msg_pump_pending against qwin's own post and peek loop.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <deque>

#include "harness.h"
#include "host/window/msgloop.h"
#include "host/window/qwin_test.h"
#include "session/pump.h"

namespace {

const int SESSPUMP_BENCH_KEYS = 1000000, SESSPUMP_BENCH_MSGS = 100000;

void BM_KeyQueuePushTake(benchmark::State &state) {
    KeyQueue.head = KeyQueue.count = 0;
    for (auto _ : state) {
        int64_t sum = 0;
        for (int i = 0; i < SESSPUMP_BENCH_KEYS; i++) {
            kbd_queue_push(i + 1);
            sum += kbd_queue_take(0);
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_KeyQueuePushTake)->Unit(benchmark::kMillisecond);

void BM_KeyQueueBaselineDeque(benchmark::State &state) {
    std::deque<int> q;
    for (auto _ : state) {
        int64_t sum = 0;
        for (int i = 0; i < SESSPUMP_BENCH_KEYS; i++) {
            q.push_back(i + 1);
            benchmark::DoNotOptimize(q);
            sum += q.front();
            q.pop_front();
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_KeyQueueBaselineDeque)->Unit(benchmark::kMillisecond);

int64_t sesspump_bench_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    return msg == WM_USER ? 0 : qw_def_window_proc(h, msg, wp, lp);
}

QwHwnd sesspump_bench_window() {
    QwClassInfo c{u"SessPumpBench", sesspump_bench_proc, 0, 0};
    qw_register_class(&c);
    return qw_create_window(0, u"SessPumpBench", u"", 0, 0, 0, 10, 10, 0, 0, 0);
}

void BM_PumpPendingDrain(benchmark::State &state) {
    harness_begin();
    qwt_reset();
    QwHwnd w = sesspump_bench_window();
    for (auto _ : state) {
        for (int i = 0; i < SESSPUMP_BENCH_MSGS; i++) qw_post(w, WM_USER, 0, 0);
        msg_pump_pending(1);
    }
    qwt_reset();
    harness_end();
}
BENCHMARK(BM_PumpPendingDrain)->Unit(benchmark::kMillisecond);

void BM_PumpBaselinePostPeek(benchmark::State &state) {
    qwt_reset();
    QwHwnd w = sesspump_bench_window();
    for (auto _ : state) {
        for (int i = 0; i < SESSPUMP_BENCH_MSGS; i++) qw_post(w, WM_USER, 0, 0);
        QwMsg m;
        while (qw_peek(&m, 0, 0, 0, PM_REMOVE)) qw_dispatch(&m);
    }
    qwt_reset();
}
BENCHMARK(BM_PumpBaselinePostPeek)->Unit(benchmark::kMillisecond);

}  // namespace
