// ⎕NA calls against the same C library calls made from a plain loop, in the same run.
//
//   Na/Abs1e6        10^6 calls of abs through ⎕NA (I4 in, I4 out)
//   Loop/Abs1e6      10^6 calls of abs through a function pointer
//   Na/Strlen1e6     10^6 calls of strlen <0C on a 1 KB text
//   Loop/Strlen1e6   the same from the loop
//   Na/Array1e6      10^6 calls with a <I4[1000] argument (the test library's first_byte)
//   Loop/Array1e6    the same from the loop
//   Na/Out1e6        one call of memset filling a >I4[1000000] output
//   Loop/Out1e6      one memset of the same 4 MB
//   Na/Python/Strlen1e4  10^4 calls of strlen <0C on a 16-character text from a :For loop of a
//                    defined function, against the same 10^4 calls through python3's ctypes
//                    (argtypes c_char_p, restype c_size_t) from a for loop, in the same run;
//                    counters apl_ms, python3_ms, ratio
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <string>
#include <vector>

#include "bench_python.h"
#include "harness.h"

namespace {

const int NA_BENCH_CALLS = 1000000;

std::u16string na_bench_lib() {
    std::string s = NATEST_SO;
    return std::u16string(s.begin(), s.end());
}

void NaAbs(benchmark::State &state) {
    harness_begin();
    harness_run({u"⎕NA 'I4 libc.so.6|abs I4'", u"Z←abs ¯5"});
    for (auto _ : state) harness_repeat(NA_BENCH_CALLS);
    harness_end();
}

void LoopAbs(benchmark::State &state) {
    int (*volatile f)(int) = abs;
    for (auto _ : state)
        for (int i = 0; i < NA_BENCH_CALLS; i++) benchmark::DoNotOptimize(f(-5));
}

void NaStrlen(benchmark::State &state) {
    harness_begin();
    harness_run({u"⎕NA 'P libc.so.6|strlen <0C'", u"T←1024⍴'abcdefgh'", u"Z←strlen T"});
    for (auto _ : state) harness_repeat(NA_BENCH_CALLS);
    harness_end();
}

void LoopStrlen(benchmark::State &state) {
    std::vector<char> text(1025, 'a');
    text[1024] = 0;
    size_t (*volatile f)(const char *) = strlen;
    for (auto _ : state)
        for (int i = 0; i < NA_BENCH_CALLS; i++) benchmark::DoNotOptimize(f(text.data()));
}

void NaArray(benchmark::State &state) {
    harness_begin();
    harness_run({u"'fb' ⎕NA 'I4 " + na_bench_lib() + u"|first_byte <I4[1000]'", u"V←⍳1000",
                 u"Z←fb V"});
    for (auto _ : state) harness_repeat(NA_BENCH_CALLS);
    harness_end();
}

void LoopArray(benchmark::State &state) {
    void *h = dlopen(NATEST_SO, RTLD_NOW | RTLD_LOCAL);
    auto f = reinterpret_cast<int32_t (*)(const uint8_t *)>(dlsym(h, "first_byte"));
    std::vector<int32_t> v(1000, 1);
    for (auto _ : state)
        for (int i = 0; i < NA_BENCH_CALLS; i++) benchmark::DoNotOptimize(f(reinterpret_cast<uint8_t *>(v.data())));
    dlclose(h);
}

void NaOut(benchmark::State &state) {
    harness_begin();
    harness_run({u"'ms' ⎕NA 'P libc.so.6|memset >I4[1000000] I4 P'", u"Z←ms 0 7 4000000"});
    for (auto _ : state) harness_repeat(1);
    harness_end();
}

void LoopOut(benchmark::State &state) {
    std::vector<int32_t> v(1000000);
    for (auto _ : state) {
        memset(v.data(), 7, v.size() * 4);
        benchmark::DoNotOptimize(v.data());
    }
}

const char PY_STRLEN_PROGRAM[] = R"(import ctypes, time
libc = ctypes.CDLL("libc.so.6")
strlen = libc.strlen
strlen.argtypes = [ctypes.c_char_p]
strlen.restype = ctypes.c_size_t
t = b"abcdefghijklmnop"
for k in range(7):
    s = time.perf_counter()
    for i in range(10000): z = strlen(t)
    print((time.perf_counter() - s) * 1e3)
)";

void NaPythonStrlen(benchmark::State &state) {
    std::vector<double> apl;
    harness_begin();
    harness_run({u"⎕NA 'P libc.so.6|strlen <0C'", u"T←'abcdefghijklmnop'",
                 u"⎕FX 'L n;i' ':For i :In ⍳n' 'z←strlen T' ':EndFor'", u"L 100"});
    for (auto _ : state) {
        double t = bench_now_ms();
        harness_run({u"L 10000"});
        apl.push_back(bench_now_ms() - t);
    }
    harness_end();
    std::vector<double> python = bench_python_run(PY_STRLEN_PROGRAM);
    if (python.empty()) state.SkipWithError("python3 did not run");
    double a = bench_median(apl), p = bench_median(python);
    state.counters["apl_ms"] = a;
    state.counters["python3_ms"] = p;
    state.counters["ratio"] = p > 0 ? a / p : 0;
}

}  // namespace

BENCHMARK(NaPythonStrlen)->Name("Na/Python/Strlen1e4")->Iterations(7)->Unit(benchmark::kMillisecond);
BENCHMARK(NaAbs)->Name("Na/Abs1e6")->Unit(benchmark::kMillisecond);
BENCHMARK(LoopAbs)->Name("Loop/Abs1e6")->Unit(benchmark::kMillisecond);
BENCHMARK(NaStrlen)->Name("Na/Strlen1e6")->Unit(benchmark::kMillisecond);
BENCHMARK(LoopStrlen)->Name("Loop/Strlen1e6")->Unit(benchmark::kMillisecond);
BENCHMARK(NaArray)->Name("Na/Array1e6")->Unit(benchmark::kMillisecond);
BENCHMARK(LoopArray)->Name("Loop/Array1e6")->Unit(benchmark::kMillisecond);
BENCHMARK(NaOut)->Name("Na/Out1e6")->Unit(benchmark::kMillisecond);
BENCHMARK(LoopOut)->Name("Loop/Out1e6")->Unit(benchmark::kMillisecond);
