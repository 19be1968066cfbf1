// Scalar loops as a user writes them, each run by the interpreter (quorva -script) interpreted
// and compiled (400⌶7: tradfns compile when fixed, dfns when made), against the same program in
// Debian's python3, all in the same run; every program times its own work (210⌶ in APL,
// time.perf_counter in python3) and prints the milliseconds, so start-up is left out.
//
//   Scalar/<case>   counters apl_ms, compiled_ms, python3_ms, ratio (apl_ms / python3_ms) and
//                   compiled_ratio (compiled_ms / python3_ms); medians of the iterations
//   Scalar/Global   a dfn that updates a global name against the same dfn without (fib 25):
//                   counters global_ms, plain_ms, ratio
//   Scalar/Power    the Collatz chains as a ⍣ loop with a dfn step and a dfn test against the
//                   :While tradfn: counters power_ms, while_ms, ratio (power_ms / while_ms)
//
// Cases: the Collatz chains of 1..10^5 as a tradfn with :While and :If (python3: a while loop)
// and as a tail-recursive dfn (python3: the same recursion, at most 350 deep); a tail-recursive
// dfn loop of 10^6 steps (python3 has no tail calls: the same loop as a while loop); 10^5 calls
// of {(⍕⍵),'x'} by each (python3: a function called from a list comprehension).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench_lines.h"
#include "bench_python.h"

namespace {

struct ScalarCase {
    const char *name, *apl, *python;
};

const ScalarCase SCALAR_CASES[] = {
    {"CollatzTradfn",
     "⎕FX 'r←C n;s' 's←0' ':While n≠1' ':If 0=2|n' 'n←n÷2' ':Else' 'n←1+3×n' ':EndIf' 's←s+1' ':EndWhile' 'r←s'\n"
     "⎕FX 'r←CA n;i' 'r←0' ':For i :In ⍳n' 'r←r+C i' ':EndFor'\n"
     "t←210⌶0 ⋄ r←CA 100000 ⋄ 1E¯6×(210⌶0)-t\n",
     "def C(n):\n    s = 0\n    while n != 1:\n        if n % 2 == 0: n = n // 2\n        else: n = 1 + 3 * n\n"
     "        s += 1\n    return s\n"
     "t = time.perf_counter(); r = sum(C(i) for i in range(1, 100001)); print((time.perf_counter() - t) * 1e3)\n"},
    {"CollatzDfn",
     "D←{⍵=1:⍺ ⋄ 0=2|⍵:(⍺+1)∇⍵÷2 ⋄ (⍺+1)∇1+3×⍵}\n"
     "⎕FX 'r←DA n;i' 'r←0' ':For i :In ⍳n' 'r←r+0 D i' ':EndFor'\n"
     "t←210⌶0 ⋄ r←DA 100000 ⋄ 1E¯6×(210⌶0)-t\n",
     "def D(a, n):\n    if n == 1: return a\n    if n % 2 == 0: return D(a + 1, n // 2)\n    return D(a + 1, 1 + 3 * n)\n"
     "t = time.perf_counter(); r = sum(D(0, i) for i in range(1, 100001)); print((time.perf_counter() - t) * 1e3)\n"},
    {"TailLoop1e6",
     "L←{⍵=0:⍺ ⋄ (⍺+1)∇⍵-1}\nt←210⌶0 ⋄ r←0 L 1000000 ⋄ 1E¯6×(210⌶0)-t\n",
     "def L(a, n):\n    while n != 0: a, n = a + 1, n - 1\n    return a\n"
     "t = time.perf_counter(); r = L(0, 1000000); print((time.perf_counter() - t) * 1e3)\n"},
    {"FormatCatenate1e5",
     "S←{(⍕⍵),'x'}\nt←210⌶0 ⋄ r←S¨⍳100000 ⋄ 1E¯6×(210⌶0)-t\n",
     "def S(w): return str(w) + 'x'\n"
     "t = time.perf_counter(); r = [S(i) for i in range(1, 100001)]; print((time.perf_counter() - t) * 1e3)\n"},
};

// Runs the APL program (a file under /tmp) by quorva -script; answers the last number it
// printed (-1 when it did not run).
double scalar_apl_ms(const std::string &program) {
    std::string path = "/tmp/quorva_bench_scalar_XXXXXX";
    int fd = mkstemp(path.data());
    if (fd < 0) return -1;
    bool written = write(fd, program.data(), program.size()) == (ssize_t)program.size();
    close(fd);
    double ms = -1;
    if (written) {
        std::string command = std::string(QUORVA_EXE) + " -script < " + path;
        if (FILE *f = popen(command.c_str(), "r")) {
            char line[256];
            while (fgets(line, sizeof line, f)) ms = strtod(line, nullptr);
            if (pclose(f) != 0) ms = -1;
        }
    }
    unlink(path.c_str());
    return ms;
}

void BM_Scalar(benchmark::State &state) {
    const ScalarCase &c = SCALAR_CASES[state.range(0)];
    state.SetLabel(c.name);
    std::vector<double> apl, compiled, python;
    std::string py = std::string("import sys, time\nsys.setrecursionlimit(10000)\n") + c.python;
    for (auto _ : state) {
        apl.push_back(scalar_apl_ms(c.apl));
        compiled.push_back(scalar_apl_ms(std::string("_←400⌶7\n") + c.apl));
        std::vector<double> p = bench_python_run(py);
        if (p.empty() || apl.back() < 0 || compiled.back() < 0) state.SkipWithError("a program did not run");
        else python.push_back(p.back());
    }
    double a = bench_median(apl), b = bench_median(compiled), p = bench_median(python);
    state.counters["apl_ms"] = a;
    state.counters["compiled_ms"] = b;
    state.counters["python3_ms"] = p;
    state.counters["ratio"] = p > 0 ? a / p : 0;
    state.counters["compiled_ratio"] = p > 0 ? b / p : 0;
}
BENCHMARK(BM_Scalar)->Name("Scalar")->DenseRange(0, 3)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

// fib 25 as a dfn that also counts its calls in a global name, against the same dfn without.
void BM_ScalarGlobal(benchmark::State &state) {
    std::vector<double> global, plain;
    for (auto _ : state) {
        global.push_back(scalar_apl_ms("c←0 ⋄ f←{c+←1 ⋄ ⍵<2:⍵ ⋄ (∇⍵-1)+∇⍵-2}\nt←210⌶0 ⋄ r←f 25 ⋄ 1E¯6×(210⌶0)-t\n"));
        plain.push_back(scalar_apl_ms("f←{⍵<2:⍵ ⋄ (∇⍵-1)+∇⍵-2}\nt←210⌶0 ⋄ r←f 25 ⋄ 1E¯6×(210⌶0)-t\n"));
    }
    double g = bench_median(global), p = bench_median(plain);
    state.counters["global_ms"] = g;
    state.counters["plain_ms"] = p;
    state.counters["ratio"] = p > 0 ? g / p : 0;
}
BENCHMARK(BM_ScalarGlobal)->Name("Scalar/Global")->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);

// The Collatz chains of 2..10^5 as a ⍣ loop (a dfn step counting in a global name, a dfn test)
// against the same chains as the :While tradfn of Scalar/CollatzTradfn: the same 10 753 840
// steps, each program driven by a :For loop of one line.
void BM_ScalarPower(benchmark::State &state) {
    std::vector<double> power, loop;
    for (auto _ : state) {
        power.push_back(scalar_apl_ms(
            "c←0 ⋄ G←{c+←1 ⋄ 0=2|⍵:⍵÷2 ⋄ 1+3×⍵} ⋄ T←{⍺=1}\n"
            "⎕FX 'r←PA n;i;x' ':For i :In 1↓⍳n' 'x←G⍣T i' ':EndFor' 'r←c'\n"
            "t←210⌶0 ⋄ r←PA 100000 ⋄ 1E¯6×(210⌶0)-t\n"));
        loop.push_back(scalar_apl_ms(
            "⎕FX 'r←C n;s' 's←0' ':While n≠1' ':If 0=2|n' 'n←n÷2' ':Else' 'n←1+3×n' ':EndIf' 's←s+1' ':EndWhile' 'r←s'\n"
            "⎕FX 'r←CA n;i' 'r←0' ':For i :In 1↓⍳n' 'r←r+C i' ':EndFor'\n"
            "t←210⌶0 ⋄ r←CA 100000 ⋄ 1E¯6×(210⌶0)-t\n"));
        if (power.back() < 0 || loop.back() < 0) state.SkipWithError("a program did not run");
    }
    double p = bench_median(power), w = bench_median(loop);
    state.counters["power_ms"] = p;
    state.counters["while_ms"] = w;
    state.counters["ratio"] = w > 0 ? p / w : 0;
}
BENCHMARK(BM_ScalarPower)->Name("Scalar/Power")->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
