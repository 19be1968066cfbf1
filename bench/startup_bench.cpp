// The program run as a child, each against its baseline in the same run: start-up (quorva
// -script with empty input against a C++ program that does nothing); scalar and recursive code
// (a doubly recursive dfn, a :For and a :While loop of 10^6 steps) against the same programs
// in Debian's python3; 10^5 comment lines in script mode
// against a plain getline loop over the same file; and the console's reading and writing: 10^5
// lines read and run one by one against the same statements run by one ⍎, and ⍳1e6 displayed
// to /dev/null against ⎕NPUT of its text to a file (not to /dev/null: ⎕NPUT replaces its
// target by renaming a new file over it).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Runs the program with input from the file; answers its exit code. The child's processor time
// (user and system, ms) goes to *cpu_ms when given.
int spawn(const char *program, const char *arg, const char *input, double *cpu_ms = nullptr) {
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
    rusage use{};
    wait4(pid, &status, 0, &use);
    if (cpu_ms)
        *cpu_ms = (double)(use.ru_utime.tv_sec + use.ru_stime.tv_sec) * 1e3 +
                  (double)(use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e3;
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
    // The same programs under compiler mode 7: tradfns compile when fixed, dfns when made.
    {"fib25_bc", "_←400⌶7\nf←{⍵<2:⍵ ⋄ (∇⍵-1)+∇⍵-2}\nr←f 25\n",
     "def f(n): return n if n < 2 else f(n-1) + f(n-2)\nr = f(25)\n"},
    {"for1e6_bc",
     "_←400⌶7\n⎕FX 'r←loop n;i;s' 's←0' ':For i :In ⍳n' 's←s+i' ':EndFor' 'r←s'\nr←loop 1000000\n",
     "def loop(n):\n    s = 0\n    for i in range(1, n + 1): s += i\n    return s\nr = loop(1000000)\n"},
    {"while1e6_bc",
     "_←400⌶7\n⎕FX 'r←wloop n;i' 'i←0' ':While i<n' 'i←i+1' ':EndWhile' 'r←i'\nr←wloop 1000000\n",
     "def wloop(n):\n    i = 0\n    while i < n: i += 1\n    return i\nr = wloop(1000000)\n"},
};

// The text written once to a file under /tmp; answers its path.
std::string overhead_file(const char *name, const char *suffix, const char *text) {
    std::string path = std::string("/tmp/quorva_bench_") + name + suffix;
    std::ofstream(path) << text;
    return path;
}

// A program run: its path, its one argument and the file read as its input.
struct StartupRun {
    const char *program, *arg, *input;
};

// Runs a and b in turns, once each an iteration, so that both see the same load; the whole
// runs' milliseconds go to ta and tb, their processor milliseconds to ca and cb when given.
void startup_runs_in_turns(benchmark::State &state, StartupRun a, StartupRun b,
                           std::vector<double> &ta, std::vector<double> &tb,
                           std::vector<double> *ca = nullptr, std::vector<double> *cb = nullptr) {
    for (auto _ : state) {
        timespec t;
        double cpu = 0;
        clock_gettime(CLOCK_MONOTONIC, &t);
        if (spawn(a.program, a.arg, a.input, &cpu) != 0) state.SkipWithError("exit code");
        ta.push_back(startup_ms_since(t));
        if (ca) ca->push_back(cpu);
        clock_gettime(CLOCK_MONOTONIC, &t);
        if (spawn(b.program, b.arg, b.input, &cpu) != 0) state.SkipWithError("baseline exit code");
        tb.push_back(startup_ms_since(t));
        if (cb) cb->push_back(cpu);
    }
}

// quorva -script with empty input against a C++ program that does nothing, run in turns so that
// both see the same load; the counters are the medians of each and their difference, of wall
// time and of processor time (the latter steadier on a loaded machine).
void BM_StartupEmptyScript(benchmark::State &state) {
    std::vector<double> quorva, nothing, quorva_cpu, nothing_cpu;
    startup_runs_in_turns(state, {QUORVA_EXE, "-script", "/dev/null"},
                          {STARTUP_NOTHING_EXE, nullptr, "/dev/null"}, quorva, nothing, &quorva_cpu,
                          &nothing_cpu);
    state.counters["quorva_ms"] = startup_median(quorva);
    state.counters["baseline_ms"] = startup_median(nothing);
    state.counters["extra_ms"] = startup_median(quorva) - startup_median(nothing);
    state.counters["quorva_cpu_ms"] = startup_median(quorva_cpu);
    state.counters["baseline_cpu_ms"] = startup_median(nothing_cpu);
}
BENCHMARK(BM_StartupEmptyScript)->Iterations(100)->UseRealTime()->Unit(benchmark::kMillisecond);

// Each case's program in quorva and in python3, in turns, whole runs (start-up included);
// the counters are the medians, of wall time and of processor time (the latter steadier on a
// loaded machine).
void BM_OverheadAgainstPython(benchmark::State &state) {
    const OverheadCase &c = OVERHEAD_CASES[state.range(0)];
    state.SetLabel(c.name);
    std::string apl = overhead_file(c.name, ".apl", c.apl), py = overhead_file(c.name, ".py", c.python);
    std::vector<double> quorva, python, quorva_cpu, python_cpu;
    startup_runs_in_turns(state, {QUORVA_EXE, "-script", apl.c_str()},
                          {"/usr/bin/python3", py.c_str(), "/dev/null"}, quorva, python, &quorva_cpu,
                          &python_cpu);
    state.counters["quorva_ms"] = startup_median(quorva);
    state.counters["python3_ms"] = startup_median(python);
    state.counters["quorva_cpu_ms"] = startup_median(quorva_cpu);
    state.counters["python3_cpu_ms"] = startup_median(python_cpu);
}
BENCHMARK(BM_OverheadAgainstPython)->DenseRange(0, 5)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);

// ---- The console's line reader and writer ----

struct ConsoleCase {
    const char *name;
    std::string apl, baseline;
    double bytes;  // text written, for the bytes per second of a writing case (0: a reading case)
};

const std::vector<ConsoleCase> &console_cases() {
    static std::vector<ConsoleCase> cases = [] {
        std::string lines = "x←0\n";
        for (int i = 0; i < 100000; i++) lines += "x←x+1\n";
        double iota_bytes = 0;  // the digits of 1 to 10^6 and the blanks between them
        for (int i = 1; i <= 1000000; i++) iota_bytes += (double)std::to_string(i).size() + 1;
        return std::vector<ConsoleCase>{
            {"lines1e5", lines, "x←0 ⋄ ⍎⊃,/100000⍴⊂'x←x+1 ⋄ '\n", 0},
            {"iota1e6", "⍳1000000\n", "(⊂⍕⍳1000000)⎕NPUT'/tmp/quorva_bench_iota.txt' 1\n", iota_bytes},
        };
    }();
    return cases;
}

// Each case's script and its baseline in turns, whole runs; the counters are the medians and,
// for output, the bytes per second of each.
void BM_ConsoleAgainstBaseline(benchmark::State &state) {
    const ConsoleCase &c = console_cases()[(size_t)state.range(0)];
    state.SetLabel(c.name);
    std::string apl = overhead_file(c.name, ".apl", c.apl.c_str());
    std::string base = overhead_file(c.name, "_base.apl", c.baseline.c_str());
    std::vector<double> quorva, baseline;
    startup_runs_in_turns(state, {QUORVA_EXE, "-script", apl.c_str()},
                          {QUORVA_EXE, "-script", base.c_str()}, quorva, baseline);
    double ms = startup_median(quorva), base_ms = startup_median(baseline);
    state.counters["quorva_ms"] = ms;
    state.counters["baseline_ms"] = base_ms;
    if (c.bytes > 0) {
        state.counters["bytes_per_s"] = c.bytes / (ms / 1e3);
        state.counters["baseline_bytes_per_s"] = c.bytes / (base_ms / 1e3);
    } else {
        state.counters["us_per_line"] = (ms - base_ms) * 1e3 / 100000;
    }
}
BENCHMARK(BM_ConsoleAgainstBaseline)->DenseRange(0, 1)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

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
