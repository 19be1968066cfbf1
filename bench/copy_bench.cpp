// Copying from saved workspaces and keeping the session across a clear, each with its baseline
// in the same run:
//
//   CopyManySmall      ⎕CY of a workspace of 10^5 small variables (three-item integer vectors)
//   CopyBigInt32       ⎕CY of a workspace holding one 500 MB int32 array
//   CopyNames          ⎕CY of a workspace of 2×10^4 and of 8×10^4 scalar variables (the names
//                      arrive in order: the time should grow near-linearly, at most 3× for 4×),
//                      and of one, the fixed part of a copy
//   ReadAndCopyBytes   read of the same file plus memcpy of its bytes (argument: which file)
//   ClearKeepSession   ws_clear with 10 MB in ⎕SE: preserve, clear, restore
//   TwoMemcpy10MB      two memcpy of 10 MB
//
// Files go to a folder under /tmp made for the run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench_lines.h"
#include "sysfns/sysvar.h"
#include "wsimage/image.h"

namespace {

std::string copy_dir() {
    static std::string dir = bench_temp_dir("copy_bench");
    return dir;
}

const char *const WORKSPACES[5] = {"many", "big", "names20k", "names80k", "names1"};

std::string ws_path(int which) { return copy_dir() + "/" + WORKSPACES[which]; }

// Runs lines; false (and the benchmark skipped, the error on standard error) when one raised.
bool run_lines(benchmark::State &state, std::vector<std::u16string> lines) {
    HarnessRun r = harness_run(lines);
    if (r.errors.empty()) return true;
    const HarnessError &e = r.errors.front();
    fprintf(stderr, "error %u detail %d at %s %d, line %zu\n", e.number, e.detail, e.source.c_str(), e.line, e.input);
    state.SkipWithError("a line raised an error");
    return false;
}

// The two workspaces, saved once per process.
bool saved(benchmark::State &state, int which) {
    static bool done[5];
    if (done[which]) return true;
    bench_big_session();
    const char16_t *const MAKE[5] = {u"⍎¨{'v',(⍕⍵),'←',⍕⍵+⍳3}¨⍳100000", u"big←(125×2*20)⍴100000 200000",
                                     u"⍎¨'n',¨(⍕¨⍳20000),¨⊂'←1'", u"⍎¨'n',¨(⍕¨⍳80000),¨⊂'←1'", u"n1←1"};
    std::u16string make = MAKE[which];
    bool ok = run_lines(state, {make, u"r←⎕SAVE '" + ascii_u16(ws_path(which)) + u"'"});
    harness_end();
    return done[which] = ok;
}

void copy_all(benchmark::State &state, int which) {
    if (!saved(state, which)) return;
    bench_big_session();
    std::u16string line = u"⎕CY '" + ascii_u16(ws_path(which)) + u"'";
    for (auto _ : state) {
        if (!run_lines(state, {line})) break;
        state.PauseTiming();
        ws_clear(0, 0);
        state.ResumeTiming();
    }
    harness_end();
}
void CopyManySmall(benchmark::State &state) { copy_all(state, 0); }
void CopyBigInt32(benchmark::State &state) { copy_all(state, 1); }
BENCHMARK(CopyManySmall)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(CopyBigInt32)->Unit(benchmark::kMillisecond)->Iterations(3);
void CopyNames(benchmark::State &state) {
    copy_all(state, state.range(0) == 1 ? 4 : state.range(0) == 20000 ? 2 : 3);
}
BENCHMARK(CopyNames)->Arg(1)->Arg(20000)->Arg(80000)->Unit(benchmark::kMillisecond)->Iterations(5);

void ReadAndCopyBytes(benchmark::State &state) {
    int which = (int)state.range(0);
    if (!saved(state, which)) return;
    std::string path = ws_path(which) + ".qws";
    int fd = open(path.c_str(), O_RDONLY);
    off_t n = fd < 0 ? -1 : lseek(fd, 0, SEEK_END);
    if (n <= 0) {
        state.SkipWithError("no saved file");
        if (fd >= 0) close(fd);
        return;
    }
    std::vector<char> buffer((size_t)n), copy((size_t)n);
    for (auto _ : state) {
        for (off_t at = 0; at < n;) {
            ssize_t k = pread(fd, buffer.data() + at, (size_t)(n - at), at);
            if (k <= 0) break;
            at += k;
        }
        memcpy(copy.data(), buffer.data(), (size_t)n);
        benchmark::DoNotOptimize(copy.data());
    }
    close(fd);
}
BENCHMARK(ReadAndCopyBytes)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

void ClearKeepSession(benchmark::State &state) {
    bench_big_session();
    sysvar_make_value(SVN_SE);  // the bench session has no session space of its own
    if (!run_lines(state, {u"⎕SE.data←(10×2*20)⍴⎕A", u"⎕SE.more←{⍵⍴⍵}¨1000⍴⍳5"})) return;
    for (auto _ : state) ws_clear(0, 0);
    if (!run_lines(state, {u"⍬⍴⍴⎕SE.data"})) state.SkipWithError("⎕SE lost");
    harness_end();
}
BENCHMARK(ClearKeepSession)->Unit(benchmark::kMillisecond);

void TwoMemcpy10MB(benchmark::State &state) {
    std::vector<char> a(10 << 20, 'a'), b(10 << 20), c(10 << 20);
    for (auto _ : state) {
        memcpy(b.data(), a.data(), a.size());
        memcpy(c.data(), b.data(), b.size());
        benchmark::DoNotOptimize(c.data());
    }
}
BENCHMARK(TwoMemcpy10MB)->Unit(benchmark::kMillisecond);

}  // namespace
