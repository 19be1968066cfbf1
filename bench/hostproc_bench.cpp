// Host commands and auxiliary processors against the bare operating-system and block round
// trips they are built on, in the same run.
//
//   Shell/True100       ⎕SH 'true' 100 times
//   Spawn/True100       posix_spawn of /bin/true and waitpid, 100 times
//   Shell/Seq           ⎕SH 'seq 1000000': a million lines back as character vectors
//   Getline/Seq         popen of the same command and a getline loop over its pipe
//   Ap/Echo10k          10^4 calls of the test processor's Echo with a 1000-item int32 vector
//   Block/Echo10k       10^4 raw round trips of the same number of bytes through the block
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "apchan.h"
#include "harness.h"
#include "host/system/taskswap.h"
#include "names/external/extcall.h"
#include "testheap.h"

extern char **environ;

namespace {

const int HOSTPROC_CALLS = 10000;
const size_t ECHO_BYTES = 4000 + 48;  // a 1000-item int32 vector in the transfer format, about

void with_processor_path() {
    std::string path = std::string(AP_TEST_DIR) + ":" + getenv("PATH");
    setenv("PATH", path.c_str(), 1);
}

void ShellTrue(benchmark::State &state) {
    harness_begin();
    harness_run({u"Z←⎕SH 'true'"});
    for (auto _ : state) harness_repeat(100);
    harness_end();
}

void SpawnTrue(benchmark::State &state) {
    char program[] = "/bin/true";
    char *argv[] = {program, nullptr};
    for (auto _ : state)
        for (int i = 0; i < 100; i++) {
            pid_t pid;
            if (posix_spawn(&pid, program, nullptr, nullptr, argv, environ) != 0) state.SkipWithError("spawn");
            int status;
            waitpid(pid, &status, 0);
        }
}

void ShellSeq(benchmark::State &state) {
    harness_begin();
    harness_run({u"Z←⎕SH 'seq 1000000'"});
    for (auto _ : state) harness_repeat(1);
    harness_end();
}

void GetlineSeq(benchmark::State &state) {
    for (auto _ : state) {
        FILE *f = popen("seq 1000000", "r");
        char *line = nullptr;
        size_t cap = 0;
        int64_t lines = 0;
        while (getline(&line, &cap, f) > 0) lines++;
        free(line);
        pclose(f);
        benchmark::DoNotOptimize(lines);
    }
}

void ApEcho(benchmark::State &state) {
    with_processor_path();
    harness_begin();
    harness_run({u"'ap_test' ⎕CMD 'basic'", u"V←100000+⍳1000"});
    harness_run({u"Z←Echo V"});
    for (auto _ : state) harness_repeat(HOSTPROC_CALLS);
    ap_lifecycle_handler(1);
    harness_end();
}

void BlockEcho(benchmark::State &state) {
    char program[] = AP_TEST_EXE, raw[] = "raw";
    char *argv[] = {program, raw, nullptr};
    int64_t w = ap_start(AP_TEST_EXE, argv);
    int64_t count = -1;
    chan_read((int)w, &count, 8);  // the empty function table
    std::vector<uint8_t> out(ECHO_BYTES, 7), in(ECHO_BYTES);
    const int64_t n = (int64_t)ECHO_BYTES;
    for (auto _ : state)
        for (int i = 0; i < HOSTPROC_CALLS; i++) {
            chan_write((int)w, &n, 8);
            chan_write((int)w, out.data(), ECHO_BYTES);
            size_t got = 0;
            while (got < ECHO_BYTES) {
                int64_t k = chan_read((int)w, in.data() + got, ECHO_BYTES - got);
                if (k <= 0) break;
                got += (size_t)k;
            }
        }
    ap_close(w);
}

BENCHMARK(ShellTrue)->Name("Shell/True100")->Unit(benchmark::kMillisecond);
BENCHMARK(SpawnTrue)->Name("Spawn/True100")->Unit(benchmark::kMillisecond);
BENCHMARK(ShellSeq)->Name("Shell/Seq")->Unit(benchmark::kMillisecond);
BENCHMARK(GetlineSeq)->Name("Getline/Seq")->Unit(benchmark::kMillisecond);
BENCHMARK(ApEcho)->Name("Ap/Echo10k")->Unit(benchmark::kMillisecond);
BENCHMARK(BlockEcho)->Name("Block/Echo10k")->Unit(benchmark::kMillisecond);

}  // namespace
