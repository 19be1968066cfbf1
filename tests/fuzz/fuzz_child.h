// The sweeps of random programs: the generator's random numbers, the options every sweep takes,
// and the run of one batch of programs through the interpreter in script mode.
//
// A batch is one child process fed the text of many programs; each program ends with a line
// that shows its sentinel. The child must show every sentinel within the time-out of one
// program, counted from the sentinel before: a program that hangs is killed and named. The
// child runs in a fresh folder of its own (a crash report lands there, not in the tree).
#pragma once

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "childproc.h"

// splitmix64: the same programs from the same seed on every machine.
struct FuzzRandom {
    uint64_t state;
    uint64_t next() {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    int below(int n) { return (int)(next() % (uint64_t)n); }
    bool chance(int percent) { return below(100) < percent; }
    template <size_t N> const char *pick(const char *const (&table)[N]) { return table[below((int)N)]; }
};

// The options of a sweep: --seed S (the first program's seed), --count N (programs), --batch B
// (programs to one process), --timeout MS (for one program), --exe PATH, --keep (show every
// batch's text and output), -- followed by the interpreter's own arguments. QUORVA_FUZZ_COUNT
// overrides the count for long runs by hand.
struct FuzzOptions {
    uint64_t seed = 1;
    int count = 10;
    int batch = 10;
    int timeout_ms = 10000;
    bool keep = false;
    int sigint_after_ms = -1;  // when not negative: a SIGINT this long after the program starts
    std::string exe;
    std::vector<std::string> args;
};

inline bool fuzz_parse_options(int argc, char **argv, FuzzOptions *o) {
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        bool more = i + 1 < argc;
        if (a == "--seed" && more) o->seed = strtoull(argv[++i], nullptr, 10);
        else if (a == "--count" && more) o->count = atoi(argv[++i]);
        else if (a == "--batch" && more) o->batch = atoi(argv[++i]);
        else if (a == "--timeout" && more) o->timeout_ms = atoi(argv[++i]);
        else if (a == "--exe" && more) o->exe = argv[++i];
        else if (a == "--keep") o->keep = true;
        else if (a == "--") {
            for (i++; i < argc; i++) o->args.push_back(argv[i]);
        } else {
            fprintf(stderr, "unknown option %s\n", a.c_str());
            return false;
        }
    }
    if (const char *c = getenv("QUORVA_FUZZ_COUNT")) o->count = atoi(c);
    // The child runs in a folder of its own: the program's path must hold from there.
    if (char *full = realpath(o->exe.c_str(), nullptr)) {
        o->exe = full;
        free(full);
    }
    if (o->batch < 1) o->batch = 1;
    return !o->exe.empty() && o->count >= 0;
}

// Text as an APL character vector: quoted, its quotes doubled.
inline std::string fuzz_quote(const std::string &s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("''") : std::string(1, c);
    return q + "'";
}

// The sentinel line of program k, as the child shows it.
inline std::string fuzz_sentinel(long k) { return "FUZZ-END " + std::to_string(k); }

// What one batch came to.
struct FuzzRun {
    std::string output;   // standard output and standard error joined
    int status = 0;       // the wait status
    bool timed_out = false;
    long last_sentinel = -1;  // the last program whose sentinel showed
};

static uint64_t fuzz_now_ms() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (uint64_t)ts.tv_sec * 1000 + (uint64_t)ts.tv_nsec / 1000000;
}

// The number of the newest sentinel in out at or after from (-1 when none).
static long fuzz_newest_sentinel(const std::string &out, size_t from, long seen) {
    const std::string tag = "FUZZ-END ";
    for (size_t at = out.find(tag, from); at != std::string::npos; at = out.find(tag, at + 1))
        seen = strtol(out.c_str() + at + tag.size(), nullptr, 10);
    return seen;
}

// Runs the interpreter over text: programs first..first+n-1, each of which must show its
// sentinel within timeout_ms of the one before.
inline FuzzRun fuzz_run_batch(const FuzzOptions &o, const std::string &text, long first) {
    FuzzRun run;
    run.last_sentinel = first - 1;
    char folder[] = "/tmp/quorva-fuzz-XXXXXX";
    if (!mkdtemp(folder)) {
        run.status = -1;
        return run;
    }
    int in[2], out[2];
    if (pipe(in) || pipe(out)) {
        run.status = -1;
        return run;
    }
    std::vector<std::string> words = {o.exe};
    words.insert(words.end(), o.args.begin(), o.args.end());
    words.push_back("-script");
    std::vector<char *> argv;
    for (std::string &w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    // A pipe that the start of the program closes: the moment the SIGINT is counted from.
    int started[2] = {-1, -1};
    if (o.sigint_after_ms >= 0 && pipe2(started, O_CLOEXEC)) {
        run.status = -1;
        return run;
    }
    pid_t pid = fork();
    if (pid == 0) {
        child_signal_defaults();
        if (started[0] >= 0) close(started[0]);
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(out[1], 2);
        close(in[0]); close(in[1]); close(out[0]); close(out[1]);
        if (chdir(folder) != 0) _exit(126);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    if (started[0] >= 0) {
        close(started[1]);
        char c;
        while (read(started[0], &c, 1) < 0 && errno == EINTR) {
        }
        close(started[0]);
        usleep((useconds_t)o.sigint_after_ms * 1000);
        kill(pid, SIGINT);
    }
    fcntl(in[1], F_SETFL, O_NONBLOCK);
    size_t written = 0;
    if (text.empty()) {
        close(in[1]);
        in[1] = -1;
    }
    uint64_t deadline = fuzz_now_ms() + (uint64_t)o.timeout_ms;
    for (;;) {
        pollfd fds[2] = {{out[0], POLLIN, 0}, {in[1], POLLOUT, 0}};
        uint64_t now = fuzz_now_ms();
        if (now >= deadline) {
            run.timed_out = true;
            break;
        }
        int r = poll(fds, in[1] >= 0 ? 2 : 1, (int)(deadline - now));
        if (r < 0 && errno == EINTR) continue;
        if (in[1] >= 0 && (fds[1].revents & (POLLOUT | POLLERR | POLLHUP))) {
            ssize_t w = child_pipe_write(in[1], text.data() + written, text.size() - written);
            if (w > 0) written += (size_t)w;
            if (w < 0 || written == text.size()) {
                close(in[1]);
                in[1] = -1;
            }
        }
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            char buf[4096];
            ssize_t got = read(out[0], buf, sizeof buf);
            if (got <= 0) break;
            size_t from = run.output.size() > 20 ? run.output.size() - 20 : 0;
            run.output.append(buf, (size_t)got);
            long s = fuzz_newest_sentinel(run.output, from, run.last_sentinel);
            if (s != run.last_sentinel) {
                run.last_sentinel = s;
                deadline = fuzz_now_ms() + (uint64_t)o.timeout_ms;
            }
        }
    }
    if (run.timed_out) kill(pid, SIGKILL);
    if (in[1] >= 0) close(in[1]);
    close(out[0]);
    waitpid(pid, &run.status, 0);
    std::string rm = std::string("rm -rf ") + folder;
    if (system(rm.c_str()) != 0) fprintf(stderr, "could not remove %s\n", folder);
    return run;
}

// Why a batch failed, or empty: a time-out, an end other than exit code 0, a system error, a
// sanitizer's report, or a missing sentinel.
inline std::string fuzz_batch_fault(const FuzzRun &run, long last) {
    if (run.timed_out) return "no answer within the time-out (program " + std::to_string(run.last_sentinel + 1) + " hangs)";
    if (WIFSIGNALED(run.status)) return "ended by signal " + std::to_string(WTERMSIG(run.status));
    if (!WIFEXITED(run.status) || WEXITSTATUS(run.status) != 0)
        return "exit code " + std::to_string(WEXITSTATUS(run.status));
    static const char *const bad[] = {"Syserror", "System error", "AddressSanitizer", "runtime error:",
                                      "LeakSanitizer", "aplcore"};
    for (const char *b : bad)
        if (run.output.find(b) != std::string::npos) return std::string("the output shows \"") + b + "\"";
    if (run.last_sentinel != last)
        return "program " + std::to_string(run.last_sentinel + 1) + " never showed its sentinel";
    return "";
}

// The output of program k alone: from the sentinel before it to its own.
inline std::string fuzz_program_output(const std::string &out, long k, long first) {
    size_t from = 0;
    if (k > first) {
        std::string s = fuzz_sentinel(k - 1) + "\n";
        size_t at = out.find(s);
        if (at == std::string::npos) return "";
        from = at + s.size();
    }
    size_t to = out.find(fuzz_sentinel(k) + "\n", from);
    return out.substr(from, to == std::string::npos ? std::string::npos : to - from);
}

// Takes the flag out of the arguments (so the common options never see it): whether it was there.
inline bool fuzz_take_flag(int *argc, char **argv, const char *flag) {
    for (int i = 1; i < *argc; i++)
        if (std::string(argv[i]) == flag) {
            for (int j = i; j + 1 < *argc; j++) argv[j] = argv[j + 1];
            (*argc)--;
            return true;
        }
    return false;
}

// Runs the sweep's programs in batches: program k made by program(seed + k, k). A batch fails as
// fuzz_batch_fault says, or when a program's output lacks the line marker (its own end check),
// named by what; a failing batch (or every batch with --keep) is shown with its output. Answers
// the number of failing batches.
inline int fuzz_run_programs(const FuzzOptions &o, std::string (*program)(uint64_t, long), const char *marker,
                             const char *what) {
    int failed = 0;
    for (long first = 0; first < o.count; first += o.batch) {
        long last = std::min<long>(first + o.batch, o.count) - 1;
        std::string text;
        for (long k = first; k <= last; k++) text += program(o.seed + (uint64_t)k, k);
        FuzzRun run = fuzz_run_batch(o, text, first);
        std::string fault = fuzz_batch_fault(run, last);
        for (long k = first; fault.empty() && k <= last; k++)
            if (fuzz_program_output(run.output, k, first).find(marker) == std::string::npos)
                fault = std::string(what) + " after program " + std::to_string(k);
        if (o.keep || !fault.empty()) {
            printf("---- programs %ld to %ld (seeds from %llu)\n%s---- output\n%s", first, last,
                   (unsigned long long)(o.seed + (uint64_t)first), text.c_str(), run.output.c_str());
        }
        if (!fault.empty()) {
            printf("FAULT: %s\n", fault.c_str());
            failed++;
        }
    }
    return failed;
}
