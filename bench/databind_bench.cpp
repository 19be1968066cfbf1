// Data binding against plain APL, in the same run, through a fake bridge whose conversions
// make or take one integer: 10^4 appends of one item by .NET (DB_ADD_ITEM, each catenating to
// the bound value) against 10^4 v,←x of the interpreter; 10^4 item reads (DB_GET_ITEM, each
// item converted) against 10^4 direct v[i] reads.
#include <benchmark/benchmark.h>

#include <string>

#include "bench_lines.h"
#include "dotnet/bridge.h"
#include "dotnet/databind.h"
#include "harness.h"
#include "memory/pockutil.h"
#include "threads/thread_table.h"

namespace {

const int64_t DATABIND_ITEMS = 10000;

BridgeFn dbench_table[BRIDGE_SLOTS];
struct DbenchRef {
    uint64_t word0;
    int32_t domain, unused;
    const BridgeFn *table;
    uint32_t flags;
};
DbenchRef dbench_object, dbench_value;
DataBindingMessage dbench_made;
int64_t dbench_sum;

int dbench_create(const BridgeFn *, void *, DataBindingMessage *m) {
    m->answer = (uint64_t)(uintptr_t)&dbench_object;
    dbench_made = *m;
    return 0;
}
int dbench_notify(const BridgeFn *, void *, uint64_t, ChangeNotice *) { return 0; }
uint64_t dbench_further(const BridgeFn *, void *, uint64_t ref) { return ref; }
void dbench_release(const BridgeFn *, void *, uint64_t) {}
Word dbench_to_apl(const BridgeFn *, void *, uint64_t, int) { return ws_word(pk_new_int_scalar(7)); }
uint64_t dbench_from_apl(const BridgeFn *, void *, Word *slot, uint64_t, uint64_t) {
    dbench_sum += pk_item_as_int(ws_ptr(*slot), 0, 0);
    return (uint64_t)(uintptr_t)&dbench_value;
}

// A clear workspace with v bound as a list source of n items through the fake bridge.
void dbench_begin(int64_t n) {
    harness_begin();
    dbench_object = dbench_value = {1, 1, 0, dbench_table, 0};
    dbench_table[0] = bridge_fn(dbench_release);
    dbench_table[BRIDGE_RELEASE] = bridge_fn(dbench_release);
    dbench_table[BRIDGE_DB_CREATE] = bridge_fn(dbench_create);
    dbench_table[BRIDGE_DB_NOTIFY] = bridge_fn(dbench_notify);
    dbench_table[BRIDGE_FURTHER_REF] = bridge_fn(dbench_further);
    dbench_table[BRIDGE_TO_APL] = bridge_fn(dbench_to_apl);
    dbench_table[BRIDGE_FROM_APL] = bridge_fn(dbench_from_apl);
    bridge_test_install(dbench_table);
    std::string count = std::to_string(n);
    harness_run({u"v←⍳" + std::u16string(count.begin(), count.end()), u"o←2015⌶'v'"});
}

void dbench_end() {
    harness_run({u"2014⌶0"});
    bridge_test_install(nullptr);
    harness_end();
}

DataBindingMessage dbench_message(int op, int32_t index) {
    DataBindingMessage m = {};
    m.size = sizeof m;
    m.number = dbench_made.number;
    m.id = dbench_made.id;
    m.op = op;
    m.index = index;
    m.value = (uint64_t)(uintptr_t)&dbench_value;
    return m;
}

void BM_DatabindAppends(benchmark::State &state) {
    dbench_begin(1);
    int32_t t = (int32_t)thread_current_tid();
    for (auto _ : state) {
        harness_run({u"v←,1"});
        for (int64_t i = 0; i < DATABIND_ITEMS; i++) {
            DataBindingMessage m = dbench_message(DB_ADD_ITEM, -1);
            benchmark::DoNotOptimize(databind_service(t, &m));
        }
    }
    bench_per_call(state, DATABIND_ITEMS);
    dbench_end();
}
BENCHMARK(BM_DatabindAppends)->Unit(benchmark::kMillisecond);

void BM_AplAppends(benchmark::State &state) {
    harness_begin();
    harness_run({u"f←{v,←⍵}", u"x←10000⍴7"});
    for (auto _ : state) harness_run({u"v←,1", u"r←f¨x"});
    bench_per_call(state, DATABIND_ITEMS);
    harness_end();
}
BENCHMARK(BM_AplAppends)->Unit(benchmark::kMillisecond);

void BM_DatabindReads(benchmark::State &state) {
    dbench_begin(DATABIND_ITEMS);
    int32_t t = (int32_t)thread_current_tid();
    for (auto _ : state) {
        for (int64_t i = 0; i < DATABIND_ITEMS; i++) {
            DataBindingMessage m = dbench_message(DB_GET_ITEM, (int32_t)i);
            benchmark::DoNotOptimize(databind_service(t, &m));
        }
    }
    bench_per_call(state, DATABIND_ITEMS);
    dbench_end();
}
BENCHMARK(BM_DatabindReads)->Unit(benchmark::kMillisecond);

void BM_AplReads(benchmark::State &state) {
    harness_begin();
    harness_run({u"v←⍳10000", u"f←{v[⍵]}", u"x←⍳10000"});
    for (auto _ : state) harness_run({u"r←f¨x"});
    bench_per_call(state, DATABIND_ITEMS);
    harness_end();
}
BENCHMARK(BM_AplReads)->Unit(benchmark::kMillisecond);

}  // namespace
