// The program run as a child, each against its baseline in the same run: start-up (quorva
// -script with empty input against a C++ program that does nothing); scalar and recursive code
// (a doubly recursive dfn, a :For and a :While loop of 10^6 steps) against the same programs
// in Debian's python3; and 10^5 comment lines in script mode
// against a plain getline loop over the same file.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Runs the program with input from the file; answers its exit code.
int spawn(const char *program, const char *arg, const char *input) {
    pid_t pid = fork();
    if (pid == 0) {
        int in = open(input, O_RDONLY);
        int null = open("/dev/null", O_WRONLY);
        dup2(in, 0);
        dup2(null, 1);
        dup2(null, 2);
        execl(program, program, arg, (char *)nullptr);
        _exit(127);
    }
    int status;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

const char *comment_file() {
    static std::string path = [] {
        std::string p = "/tmp/quorva_bench_comments.apl";
        std::ofstream f(p);
        for (int i = 0; i < 100000; i++) f << "\xe2\x8d\x9d c\n";  // ⍝ c
        return p;
    }();
    return path.c_str();
}

double startup_ms_since(const timespec &from) {
    timespec to;
    clock_gettime(CLOCK_MONOTONIC, &to);
    return (double)(to.tv_sec - from.tv_sec) * 1e3 + (double)(to.tv_nsec - from.tv_nsec) / 1e6;
}

double startup_median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// quorva -script with empty input against a C++ program that does nothing, run in turns so that
// both see the same load; the counters are the medians of each and their difference.
void BM_StartupEmptyScript(benchmark::State &state) {
    std::vector<double> quorva, nothing;
    for (auto _ : state) {
        timespec t;
        clock_gettime(CLOCK_MONOTONIC, &t);
        if (spawn(QUORVA_EXE, "-script", "/dev/null") != 0) state.SkipWithError("exit code");
        quorva.push_back(startup_ms_since(t));
        clock_gettime(CLOCK_MONOTONIC, &t);
        if (spawn(STARTUP_NOTHING_EXE, nullptr, "/dev/null") != 0) state.SkipWithError("exit code");
        nothing.push_back(startup_ms_since(t));
    }
    state.counters["quorva_ms"] = startup_median(quorva);
    state.counters["baseline_ms"] = startup_median(nothing);
    state.counters["extra_ms"] = startup_median(quorva) - startup_median(nothing);
}
BENCHMARK(BM_StartupEmptyScript)->Iterations(100)->UseRealTime()->Unit(benchmark::kMillisecond);

// ---- Interpreter overhead against python3 ----

struct OverheadCase {
    const char *name, *apl, *python;
};

const OverheadCase OVERHEAD_CASES[] = {
    {"fib25", "f←{⍵<2:⍵ ⋄ (∇⍵-1)+∇⍵-2}\nr←f 25\n",
     "def f(n): return n if n < 2 else f(n-1) + f(n-2)\nr = f(25)\n"},
    {"for1e6",
     "⎕FX 'r←loop n;i;s' 's←0' ':For i :In ⍳n' 's←s+i' ':EndFor' 'r←s'\nr←loop 1000000\n",
     "def loop(n):\n    s = 0\n    for i in range(1, n + 1): s += i\n    return s\nr = loop(1000000)\n"},
    {"while1e6", "⎕FX 'r←wloop n;i' 'i←0' ':While i<n' 'i←i+1' ':EndWhile' 'r←i'\nr←wloop 1000000\n",
     "def wloop(n):\n    i = 0\n    while i < n: i += 1\n    return i\nr = wloop(1000000)\n"},
};

// The text written once to a file under /tmp; answers its path.
std::string overhead_file(const char *name, const char *suffix, const char *text) {
    std::string path = std::string("/tmp/quorva_bench_") + name + suffix;
    std::ofstream(path) << text;
    return path;
}

// Each case's program in quorva and in python3, in turns, whole runs (start-up included);
// the counters are the medians.
void BM_OverheadAgainstPython(benchmark::State &state) {
    const OverheadCase &c = OVERHEAD_CASES[state.range(0)];
    state.SetLabel(c.name);
    std::string apl = overhead_file(c.name, ".apl", c.apl), py = overhead_file(c.name, ".py", c.python);
    std::vector<double> quorva, python;
    for (auto _ : state) {
        timespec t;
        clock_gettime(CLOCK_MONOTONIC, &t);
        if (spawn(QUORVA_EXE, "-script", apl.c_str()) != 0) state.SkipWithError("quorva exit code");
        quorva.push_back(startup_ms_since(t));
        clock_gettime(CLOCK_MONOTONIC, &t);
        if (spawn("/usr/bin/python3", py.c_str(), "/dev/null") != 0) state.SkipWithError("python3 exit code");
        python.push_back(startup_ms_since(t));
    }
    state.counters["quorva_ms"] = startup_median(quorva);
    state.counters["python3_ms"] = startup_median(python);
}
BENCHMARK(BM_OverheadAgainstPython)->DenseRange(0, 2)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_ScriptCommentLines(benchmark::State &state) {
    const char *file = comment_file();
    for (auto _ : state)
        if (spawn(QUORVA_EXE, "-script", file) != 0) state.SkipWithError("exit code");
    state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_ScriptCommentLines)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_ScriptBaselineGetline(benchmark::State &state) {
    const char *file = comment_file();
    for (auto _ : state) {
        std::ifstream f(file);
        std::string line;
        size_t n = 0;
        while (std::getline(f, line)) n += line.size();
        benchmark::DoNotOptimize(n);
    }
    state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_ScriptBaselineGetline)->Unit(benchmark::kMillisecond);

}  // namespace
