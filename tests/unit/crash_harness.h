// Crash and process tests of the file layers.
//
// Crash points: the component files call cf_test_hook before and after every write and at
// named steps. crash_at runs a body in a forked child whose hook kills the child at its n-th
// call; crash_points counts the calls of a body that runs to its end. Sweeping n from 1 to the
// count covers every moment a crash can hit, the same way on every run.
//
// Processes: ScriptChild runs the program in script mode with pipes on both ends; the test
// sends lines, reads the lines it prints and kills it after the line it waits for. Reads have
// a 10-second watchdog: a hung child is killed and the read fails.
#pragma once

#include <csignal>
#include <cstring>
#include <functional>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "childproc.h"
#include "files/component/cftie.h"

namespace crash {

inline int kill_at;   // the call that kills the child, 0 never
inline int kill_point;  // the named point that kills the child, 0 never
inline int calls;     // calls so far
inline int (*inject)(int point, int call);  // a test's own choice of errno before a write

inline int hook(int point) {
    ++calls;
    if ((kill_at && calls == kill_at) || (kill_point && point == kill_point)) raise(SIGKILL);
    return inject ? inject(point, calls) : 0;
}

// Runs body in a child that is killed at hook call n (or, with point, the first time the hook
// is called with that point); answers the child's wait status.
inline int crash_at(int n, const std::function<void()> &body, int point = 0) {
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        kill_at = n;
        kill_point = point;
        calls = 0;
        cf_test_hook = hook;
        body();
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}
inline int crash_at_point(int point, const std::function<void()> &body) { return crash_at(0, body, point); }

// The hook calls of body run to its end (in a child, so nothing of it stays here).
inline int crash_points(const std::function<void()> &body) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        kill_at = 0;
        calls = 0;
        cf_test_hook = hook;
        body();
        ssize_t w = write(fds[1], &calls, sizeof calls);
        _exit(w == (ssize_t)sizeof calls ? 0 : 1);
    }
    close(fds[1]);
    int n = -1;
    if (read(fds[0], &n, sizeof n) != (ssize_t)sizeof n) n = -1;
    close(fds[0]);
    int status;
    waitpid(pid, &status, 0);
    return n;
}

// The program in script mode, run in dir.
struct ScriptChild {
    pid_t pid = -1;
    int in = -1, out = -1;
    std::string pending;

    bool start(const std::string &program, const std::string &dir) {
        int to[2], from[2];
        if (pipe(to) != 0 || pipe(from) != 0) return false;
        fflush(nullptr);
        pid = fork();
        if (pid == 0) {
            dup2(to[0], 0);
            dup2(from[1], 1);
            dup2(from[1], 2);
            close(to[1]);
            close(from[0]);
            if (chdir(dir.c_str()) != 0) _exit(127);
            child_signal_defaults();
            execl(program.c_str(), program.c_str(), "-script", (char *)nullptr);
            _exit(127);
        }
        close(to[0]);
        close(from[1]);
        in = to[1];
        out = from[0];
        return pid > 0;
    }
    // Nothing goes to a child the watchdog has killed; one that ended by itself fails the write.
    void send(const std::string &line) {
        if (pid <= 0 || in < 0) return;
        std::string l = line + "\n";
        child_pipe_write(in, l.data(), l.size());
    }
    // Starts the program in dir, has it run line, and waits until it has (it then shows mark).
    bool start_after(const std::string &program, const std::string &dir, const std::string &line,
                     const std::string &mark) {
        if (!start(program, dir)) return false;
        send(line);
        send("'" + mark + "'");
        return wait_for(mark);
    }
    // Reads lines until one equals expected; false after 10 seconds (the child is killed) or
    // at the end of its output.
    bool wait_for(const std::string &expected) {
        for (int waited = 0; waited < 10000;) {
            size_t nl;
            while ((nl = pending.find('\n')) != std::string::npos) {
                std::string line = pending.substr(0, nl);
                pending.erase(0, nl + 1);
                if (line == expected) return true;
            }
            struct pollfd p = {out, POLLIN, 0};
            int r = poll(&p, 1, 100);
            if (r == 0) {
                waited += 100;
                continue;
            }
            char buf[512];
            ssize_t n = read(out, buf, sizeof buf);
            if (n <= 0) return false;
            pending.append(buf, (size_t)n);
        }
        kill_now();
        return false;
    }
    void kill_now() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            pid = -1;
        }
    }
    // Closes its input (script mode ends) and waits for its output to end; the watchdog
    // kills a child that does not end within 10 seconds.
    void finish() {
        if (in >= 0) close(in);
        in = -1;
        for (int waited = 0; out >= 0 && waited < 10000;) {
            struct pollfd p = {out, POLLIN, 0};
            int r = poll(&p, 1, 100);
            if (r == 0) {
                waited += 100;
                continue;
            }
            char buf[512];
            if (read(out, buf, sizeof buf) <= 0) break;
        }
        kill_now();
        if (out >= 0) close(out);
        out = -1;
    }
    ~ScriptChild() { finish(); }
};

}  // namespace crash
