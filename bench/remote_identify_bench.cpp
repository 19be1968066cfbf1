// The engine-state report over the link: ReplyGetEngineState built for 1, 100 and 1000 APL
// threads (each waiting in ⎕TGET) against a plain walk of the same threads by thread_rotate
// alone. The reply goes to a send function that drops it.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "bench_lines.h"
#include "remote/dispatch.h"
#include "remote/messages.h"
#include "threads/thread_table.h"

namespace {

int remote_identify_bench_drop(const char *, const char *, int64_t length) {
    benchmark::DoNotOptimize(length);
    return 0;
}

// range 0: the thread count; range 1: 1 the reply, 0 the rotation alone.
void BM_EngineStateReply(benchmark::State &state) {
    bench_session_begin();
    int64_t threads = state.range(0);
    if (threads > 1) {
        std::string count = std::to_string(threads - 1);
        std::u16string line = u"t←{⎕TGET 7}&¨⍳";
        for (char c : count) line += (char16_t)c;
        if (!harness_run({line}).errors.empty()) state.SkipWithError("the set-up raised an error");
    }
    RemoteSendFn saved = send_function;
    send_function = remote_identify_bench_drop;
    const char request[] = "[\"GetEngineState\",{\"ClientToken\":\"bench\"}]";
    for (auto _ : state) {
        if (state.range(1)) {
            remote_dispatch(request, (int64_t)strlen(request));
        } else {
            Word n = thread_count();
            for (Word i = 0; i < n; i++) benchmark::DoNotOptimize(thread_rotate(0));
        }
    }
    send_function = saved;
    harness_run({u"⎕TKILL ⎕TNUMS~0"});
    bench_per_item(state, threads);
    harness_end();
}
BENCHMARK(BM_EngineStateReply)
    ->ArgsProduct({{1, 100, 1000}, {1, 0}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
