// Pasting into the session on a terminal: 100 000 characters of APL lines pasted (bracketed)
// into the terminal's line editor, against the same lines given to the plain console reader on
// a terminal (TERM=dumb: the terminal's own line input), in turns so that both see the same
// load. Each run starts the program on a pseudo-terminal of its own, waits for its first
// prompt, and times from the first byte written until the last line's result has come back.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "childproc.h"

namespace {

const int PASTE_CHARS = 100000;

// The pasted lines (CR ends each, as a terminal sends them) and the line whose result ends it.
const std::string &paste_text() {
    static std::string text = [] {
        std::string t = "x←0\r";
        int chars = 4;
        while (chars < PASTE_CHARS) {
            t += "x←x+1\r";
            chars += 6;
        }
        return t + "'pasted',⍕x\r";
    }();
    return text;
}

double paste_ms_since(const timespec &from) {
    timespec to;
    clock_gettime(CLOCK_MONOTONIC, &to);
    return (double)(to.tv_sec - from.tv_sec) * 1e3 + (double)(to.tv_nsec - from.tv_nsec) / 1e6;
}

// Reads what the program writes until text has come (or 60 s went by); writes out meanwhile.
bool paste_exchange(int master, const std::string &out, const std::string &text) {
    std::string seen;
    size_t written = 0;
    timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    while (seen.find(text) == std::string::npos) {
        if (paste_ms_since(start) > 60000) return false;
        struct pollfd p = {master, (short)(POLLIN | (written < out.size() ? POLLOUT : 0)), 0};
        if (poll(&p, 1, 1000) <= 0) continue;
        if (p.revents & POLLIN) {
            char buffer[65536];
            ssize_t n = read(master, buffer, sizeof buffer);
            if (n > 0) seen.append(buffer, (size_t)n);
            // Only the end matters: a marker cut by a read is found again.
            if (seen.size() > 4096) seen.erase(0, seen.size() - 256);
        }
        if ((p.revents & POLLOUT) && written < out.size()) {
            ssize_t n = write(master, out.data() + written, std::min<size_t>(out.size() - written, 4096));
            if (n > 0) written += (size_t)n;
        }
    }
    return true;
}

// One run: the program on a new terminal with TERM; answers the milliseconds of the paste, -1
// when it failed.
double paste_run(const char *term, bool bracketed) {
    int master;
    struct winsize w = {24, 80, 0, 0};
    pid_t pid = forkpty(&master, nullptr, nullptr, &w);
    if (pid < 0) return -1;
    if (pid == 0) {
        child_signal_defaults();
        setenv("TERM", term, 1);
        setenv("QUORVA_PRESENTER", "none", 1);
        execl(QUORVA_EXE, QUORVA_EXE, (char *)nullptr);
        _exit(127);
    }
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    double ms = -1;
    // The first prompt (the line editor has switched its modes once the paste mode is on).
    if (paste_exchange(master, "", bracketed ? "\x1b[?2004h" : "      ")) {
        std::string out = bracketed ? "\x1b[200~" + paste_text() + "\x1b[201~" : paste_text();
        timespec start;
        clock_gettime(CLOCK_MONOTONIC, &start);
        if (paste_exchange(master, out, "pasted" + std::to_string((PASTE_CHARS - 4 + 5) / 6))) ms = paste_ms_since(start);
    }
    kill(pid, SIGKILL);
    int status;
    waitpid(pid, &status, 0);
    close(master);
    return ms;
}

double paste_median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

void BM_TerminalPasteAgainstConsole(benchmark::State &state) {
    std::vector<double> line_editor, console;
    for (auto _ : state) {
        double a = paste_run("xterm", true), b = paste_run("dumb", false);
        if (a < 0 || b < 0) {
            state.SkipWithError("a run did not finish");
            break;
        }
        line_editor.push_back(a);
        console.push_back(b);
    }
    double a = paste_median(line_editor), b = paste_median(console);
    state.counters["line_editor_ms"] = a;
    state.counters["console_ms"] = b;
    state.counters["ratio"] = b > 0 ? a / b : 0;
}
BENCHMARK(BM_TerminalPasteAgainstConsole)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
