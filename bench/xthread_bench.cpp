// Calls from an external thread into APL: 10^4 state-1 calls of {⍵} from a second thread, each
// a post, a service pass that runs the call (the record is bound to APL thread 0, so the call
// runs directly), the thread's answer and the pop; against 10^4 round trips of a plain
// condition-variable ping-pong between the same two threads. And 10^6 alloc_array/release pairs
// of a 10-item int32 vector through the plug-in services' memory table (the guard a saved
// context each) against the same pairs of ws_alloc_array and ws_release called directly.
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "harness.h"
#include "dotnet/bridge.h"
#include "host/system/sync.h"
#include "memory/pockutil.h"
#include "names/ns.h"
#include "names/symtab.h"
#include "threads/xthread.h"
#include "err.h"

namespace {

const int XTHREAD_CALLS = 10000;

BridgeFn bench_table[128];
Word to_apl(const BridgeFn *, void *, uint64_t value, int) { return ws_word(pk_int_scalar((int32_t)value)); }

void BM_ExternalCalls(benchmark::State &state) {
    harness_begin();
    harness_run({u"ns←⎕NS ''", u"ns.f←{⍵}"});
    Word *table = frame_new(0x30, 1, 1);
    table[5] = ws_word(ns_space_of(harness_symbol(u"ns")[SYM_VALUE]));
    root_slot(RT_WEAK_TABLE) = ws_word(table);
    bench_table[BRIDGE_TO_APL] = bridge_fn(to_apl);
    bridge_test_install(bench_table);
    XThreadReq t{};
    t.name = u"f";
    t.by_ref = 1;
    t.index = 1;
    XThreadReq *r = xthread_post(1, XS_BIND_MAIN, &t, nullptr);
    xthread_set_state(r, XS_ATTACHED);
    int64_t requests = xthread_request_sem();
    while (hub_sem_take(requests)) {}
    for (auto _ : state) {
        std::thread caller([r] {
            for (int i = 0; i < XTHREAD_CALLS; i++) {
                r->net_args = (uint64_t)i;
                xthread_post(1, XS_CALL, r, nullptr);
                hub_sem_wait(r->own_sem, 5000);  // state 75
                xthread_set_state(r, XS_ATTACHED);
                hub_sem_release(r->reply_sem);
            }
        });
        for (int i = 0; i < XTHREAD_CALLS; i++) {
            hub_sem_wait(requests, 5000);
            xthread_service();
        }
        caller.join();
    }
    xthread_free(r, 0);
    bridge_test_install(nullptr);
    ws_ptr(root_slot(RT_WEAK_TABLE))[5] = 0;  // it names the space without counting it
    slot_release(&root_slot(RT_WEAK_TABLE));
    harness_end();
}
BENCHMARK(BM_ExternalCalls)->Unit(benchmark::kMillisecond);

void BM_ConditionPingPong(benchmark::State &state) {
    std::mutex m;
    std::condition_variable cv;
    int turn = 0;
    for (auto _ : state) {
        std::thread other([&] {
            for (int i = 0; i < XTHREAD_CALLS; i++) {
                std::unique_lock<std::mutex> g(m);
                cv.wait(g, [&] { return turn == 1; });
                turn = 0;
                cv.notify_all();
            }
        });
        for (int i = 0; i < XTHREAD_CALLS; i++) {
            std::unique_lock<std::mutex> g(m);
            turn = 1;
            cv.notify_all();
            cv.wait(g, [&] { return turn == 0; });
        }
        other.join();
    }
}
BENCHMARK(BM_ConditionPingPong)->Unit(benchmark::kMillisecond);

const int SERVICE_PAIRS = 1000000;

void BM_ServiceAllocRelease(benchmark::State &state) {
    harness_begin();
    err_main_started = 1;
    const ServiceObject *m = xthread_service_block()->objects[SB_MEMORY];
    auto alloc = reinterpret_cast<Word *(*)(const ServiceObject *, int32_t, int32_t, int64_t)>(m->table[SB_ALLOC_ARRAY]);
    auto release = reinterpret_cast<void (*)(const ServiceObject *, Word *)>(m->table[SB_RELEASE]);
    for (auto _ : state)
        for (int i = 0; i < SERVICE_PAIRS; i++) {
            Word v = ws_word(alloc(m, ET_INT32, 1, 10));
            release(m, &v);
        }
    err_main_started = 0;
    harness_end();
}
BENCHMARK(BM_ServiceAllocRelease)->Unit(benchmark::kMillisecond);

void BM_DirectAllocRelease(benchmark::State &state) {
    harness_begin();
    for (auto _ : state)
        for (int i = 0; i < SERVICE_PAIRS; i++) {
            Word v = ws_word(ws_alloc_array(ET_INT32, 1, 10));
            ws_release(&v);
        }
    harness_end();
}
BENCHMARK(BM_DirectAllocRelease)->Unit(benchmark::kMillisecond);

}  // namespace
