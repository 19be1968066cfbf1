// Remote protocol messages against plain C++ doing the same text work, in one run.
//
//   Remote/Build         10^5 messages of five plain fields (int, number, string, ints, wide)
//                        by the direct writer (no workspace)
//   Snprintf/Build       snprintf of the same texts into one buffer
//   Remote/Parse         remote_parse of 10^5 Execute messages
//   JsonRead/Parse       json_read of the same text alone: the wrapper's cost is the difference
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "harness.h"
#include "interchange/json.h"
#include "memory/regs.h"
#include "names/nsfns.h"
#include "remote/messages.h"

namespace {

const int REMOTE_BENCH_MESSAGES = 100000;
const char REMOTE_BENCH_EXECUTE[] = "[\"Execute\",{\"text\":\"1+2\\n\",\"trace\":0}]";

void remote_bench_build(benchmark::State &state) {
    const int32_t ints[] = {3, 1, 4, 1, 5};
    const char16_t wide[] = u"⍳10";
    int64_t bytes = 0;
    for (auto _ : state) {
        for (int i = 0; i < REMOTE_BENCH_MESSAGES; i++) {
            FieldRecord a{}, b{}, c{}, d{}, e{};
            a.name = "win";
            a.type = FIELD_INT;
            a.value.i = i;
            b.name = "x";
            b.type = FIELD_NUMBER;
            b.value.d = i * 0.25;
            c.name = "name";
            c.type = FIELD_STRING;
            c.value.s = "Session";
            d.name = "ints";
            d.type = FIELD_INTS;
            d.value.count = 5;
            d.data = ints;
            e.name = "text";
            e.type = FIELD_WIDE;
            e.value.count = 3;
            e.data = wide;
            int status = 0;
            int64_t length = 0;
            char *text = remote_build_message("Test", &status, &length, &a, &b, &c, &d, &e, nullptr);
            bytes += length;
            benchmark::DoNotOptimize(text);
            free(text);
        }
    }
    state.SetBytesProcessed(bytes);
}

void remote_bench_snprintf(benchmark::State &state) {
    static char out[256];
    int64_t bytes = 0;
    for (auto _ : state) {
        for (int i = 0; i < REMOTE_BENCH_MESSAGES; i++) {
            int n = snprintf(out, sizeof out,
                             "[\"Test\",{\"win\":%d,\"x\":%.16g,\"name\":\"%s\",\"ints\":[%d,%d,%d,%d,%d],"
                             "\"text\":\"%s\"}]",
                             i, i * 0.25, "Session", 3, 1, 4, 1, 5, "\xE2\x8D\xB3" "10");
            bytes += n;
            benchmark::DoNotOptimize(out);
        }
    }
    state.SetBytesProcessed(bytes);
}

void remote_bench_parse(benchmark::State &state) {
    harness_begin((uint64_t)1 << 28);
    LocalRoot fields;
    roots_link(&fields);
    for (auto _ : state) {
        for (int i = 0; i < REMOTE_BENCH_MESSAGES; i++) {
            int status = 0;
            const char *name = remote_parse(REMOTE_BENCH_EXECUTE, sizeof REMOTE_BENCH_EXECUTE - 1,
                                            &fields.value, &status);
            benchmark::DoNotOptimize(name);
        }
    }
    roots_unlink(&fields);
    slot_release(&fields.value);
    harness_end();
}

struct RemoteBenchSource {
    const char *text;
    size_t next;
};

size_t remote_bench_fill(void *context, char32_t *out, size_t room) {
    RemoteBenchSource *s = static_cast<RemoteBenchSource *>(context);
    size_t n = 0;
    while (n < room && s->text[s->next]) out[n++] = (unsigned char)s->text[s->next++];
    return n;
}

void remote_bench_json_read(benchmark::State &state) {
    harness_begin((uint64_t)1 << 28);
    LocalRoot value;
    roots_link(&value);
    for (auto _ : state) {
        for (int i = 0; i < REMOTE_BENCH_MESSAGES; i++) {
            RemoteBenchSource s{REMOTE_BENCH_EXECUTE, 0};
            json_read(JF_NAMESPACES, &value.value, ns_null_object(), 0, remote_bench_fill, &s);
        }
    }
    roots_unlink(&value);
    slot_release(&value.value);
    harness_end();
}

}  // namespace

BENCHMARK(remote_bench_build)->Name("Remote/Build")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(remote_bench_snprintf)->Name("Snprintf/Build")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(remote_bench_parse)->Name("Remote/Parse")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(remote_bench_json_read)->Name("JsonRead/Parse")->Iterations(1)->Unit(benchmark::kMillisecond);
