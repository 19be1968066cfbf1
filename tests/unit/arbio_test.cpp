// The program as a child: ⎕ARBOUT to an inherited descriptor, ⎕ARBIN's ⎕RTL limit on a FIFO
// with no writer sending, scripts in UTF-16 and UTF-32 with their byte-order marks, and the
// waits for input that an interrupt or ⎕RTL ends (⎕ARBIN, the console reader, ⍞ at a terminal).
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "childproc.h"
#include "crash_harness.h"
#include "testfiles.h"
#include "testpaths.h"

namespace {

std::string arbio_dir() {
    static std::string dir = test_temp_dir("arbio_test_");
    return dir;
}

struct ArbioRun {
    int code = -1;
    std::string out;  // standard output and error together
};

// Runs the program in script mode with standard input from the file at input and its output to
// the pipe (or to the file at out_path); extra_fd, when not -1, is the child's descriptor 5. A
// watchdog ends a child that hangs.
ArbioRun arbio_run(const std::string &input, int extra_fd = -1,
                   const std::vector<std::string> &env = {}, const char *out_path = nullptr) {
    int out[2];
    EXPECT_EQ(pipe(out), 0);
    std::vector<std::string> envs = env;
    envs.push_back("PATH=/usr/bin:/bin");
    envs.push_back("HOME=" + arbio_dir());
    pid_t pid = fork();
    if (pid == 0) {
        int in = open(input.c_str(), O_RDONLY);
        dup2(in, 0);
        int o = out_path ? open(out_path, O_WRONLY | O_CREAT | O_TRUNC, 0600) : out[1];
        dup2(o, 1);
        dup2(o, 2);
        if (extra_fd >= 0) dup2(extra_fd, 5);
        for (int fd = 6; fd < 64; fd++) close(fd);
        if (in > 5) close(in);
        if (out[0] > 5) close(out[0]);
        if (out[1] > 5) close(out[1]);
        child_signal_defaults();
        const char *argv[] = {QUORVA_EXE, "-script", nullptr};
        std::vector<char *> envp;
        for (const auto &e : envs) envp.push_back(const_cast<char *>(e.c_str()));
        envp.push_back(nullptr);
        execve(argv[0], const_cast<char **>(argv), envp.data());
        _exit(127);
    }
    close(out[1]);
    ArbioRun r;
    struct pollfd p = {out[0], POLLIN, 0};
    for (;;) {
        if (poll(&p, 1, 20000) <= 0) {
            kill(pid, SIGKILL);
            break;
        }
        char buf[4096];
        ssize_t n = read(out[0], buf, sizeof buf);
        if (n <= 0) break;
        r.out.append(buf, (size_t)n);
    }
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return r;
}

std::string arbio_script(const std::string &name, const std::string &bytes) {
    std::string path = arbio_dir() + "/" + name;
    write_file(path, bytes);
    return path;
}

TEST(ArbioProcess, ArboutToAnInheritedDescriptor) {
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    ArbioRun r = arbio_run(arbio_script("out.apl", "5 ⎕ARBOUT 0 1 ¯1 (200 65)\n"), p[1]);
    close(p[1]);
    char buf[16];
    ssize_t n = read(p[0], buf, sizeof buf);
    close(p[0]);
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(std::string(buf, n > 0 ? (size_t)n : 0), std::string("\x00\x01\xFF\xC8" "A", 5));
}

TEST(ArbioProcess, RtlEndsAReadOnASilentFifo) {
    std::string fifo = arbio_dir() + "/fifo";
    unlink(fifo.c_str());
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string script = arbio_script(
        "rtl.apl", "t←'" + fifo + "' ⎕NTIE 0\nr←{⎕RTL←4 ⋄ (10 t)⎕ARBIN ⍬}0\n⍴r\nr\n");
    // The test holds the FIFO open for both ends, so the child's tie opens at once and its read
    // sees no end of input: only the time-out ends it.
    for (const std::string &sent : {std::string(), std::string("hi")}) {
        int hold = open(fifo.c_str(), O_RDWR);
        ASSERT_GE(hold, 0);
        if (!sent.empty()) {
            ASSERT_EQ(write(hold, sent.data(), sent.size()), (ssize_t)sent.size());
        }
        ArbioRun r = arbio_run(script, -1, {"QUORVA_CLOCK=virtual"});
        close(hold);
        EXPECT_EQ(r.code, 0) << r.out;
        EXPECT_EQ(r.out, sent.empty() ? "0\n\n" : "2\n104 105\n");
    }
}

// Waits until the child sleeps in the message pump's epoll wait.
bool arbio_wait_blocked(pid_t pid) { return task_in_epoll_wait(std::to_string(pid).c_str()); }

// One SIGINT ends a ⎕ARBIN or a ⎕NREAD blocked on a FIFO with INTERRUPT, and then the console
// reader's own wait for the next line of its input pipe with INPUT INTERRUPT; the session goes
// on. (⎕NREAD waits in poll, not in the pump; an interrupt at any moment of its line ends it.)
TEST(ArbioProcess, AnInterruptEndsTheInputWaits) {
    std::string fifo = arbio_dir() + "/ififo";
    unlink(fifo.c_str());
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    int hold = open(fifo.c_str(), O_RDWR);  // both ends open: the read sees no end of input
    ASSERT_GE(hold, 0);
    crash::ScriptChild c;
    ASSERT_TRUE(c.start(QUORVA_EXE, arbio_dir()));
    c.send("t←'" + fifo + "' ⎕NTIE 0");
    const struct {
        const char *line, *error, *number;
        bool pump;
    } waits[] = {
        {"'reading' ⋄ r←(10 t)⎕ARBIN ⍬", "INTERRUPT", "1003", true},
        {"'reading' ⋄ r←⎕NREAD t 80 10", "INTERRUPT", "1003", false},
        {"'reading'", "INPUT INTERRUPT", "1004", true},
    };
    for (const auto &w : waits) {
        c.send(w.line);
        ASSERT_TRUE(c.wait_for("reading"));
        if (w.pump) {
            ASSERT_TRUE(arbio_wait_blocked(c.pid));
        }
        kill(c.pid, SIGINT);
        EXPECT_TRUE(c.wait_for(w.error));
        c.send("⎕EN");
        EXPECT_TRUE(c.wait_for(w.number));
    }
    close(hold);
}

// At a terminal (a pseudo-terminal here) ⍞ waits at most ⎕RTL seconds for its line and then
// raises TIMEOUT; the immediate-execution prompt has no limit, and with ⎕RTL 0 ⍞ waits.
TEST(ArbioProcess, RtlEndsAQuoteQuadReadAtATerminal) {
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    std::string slave = ptsname(master);
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        int in = open(slave.c_str(), O_RDWR | O_NOCTTY);
        dup2(in, 0);
        dup2(out[1], 1);
        dup2(out[1], 2);
        for (int fd = 3; fd < 64; fd++) close(fd);
        child_signal_defaults();
        const char *argv[] = {QUORVA_EXE, "-script", nullptr};
        std::string home = "HOME=" + arbio_dir();
        const char *envp[] = {"PATH=/usr/bin:/bin", "QUORVA_CLOCK=virtual", home.c_str(), nullptr};
        execve(argv[0], const_cast<char **>(argv), const_cast<char **>(envp));
        _exit(127);
    }
    close(out[1]);
    std::string got;
    // Sends a line at the terminal and reads the output until it ends with until.
    auto exchange = [&](const std::string &line, const std::string &until) {
        std::string l = line + "\n";
        EXPECT_EQ(write(master, l.data(), l.size()), (ssize_t)l.size());
        struct pollfd p = {out[0], POLLIN, 0};
        while (got.size() < until.size() || got.compare(got.size() - until.size(), until.size(), until) != 0) {
            if (poll(&p, 1, 10000) <= 0) return false;
            char buf[512];
            ssize_t n = read(out[0], buf, sizeof buf);
            if (n <= 0) return false;
            got.append(buf, (size_t)n);
        }
        return true;
    };
    EXPECT_TRUE(exchange("⎕RTL←4 ⋄ 'set'", "set\n"));
    EXPECT_TRUE(arbio_wait_blocked(pid));  // at the prompt: no time-out
    EXPECT_TRUE(exchange("⍞", "∧\n"));
    EXPECT_TRUE(exchange("⎕EN ⋄ ⎕RTL←0 ⋄ ⍞", ""));
    EXPECT_TRUE(arbio_wait_blocked(pid));
    EXPECT_TRUE(exchange("typed", "typed\n"));
    EXPECT_EQ(got, "set\nTIMEOUT\n⍞\n∧\n1006\ntyped\n");
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    close(out[0]);
    close(master);
}

TEST(ArbioProcess, ScriptsInUtf16AndUtf32) {
    struct Case {
        const char *name;
        std::string bytes;
    };
    const Case cases[] = {
        {"le16.apl", std::string("\xFF\xFE" "2\0+\0" "2\0\r\0\n\0", 12)},
        {"be32.apl", std::string("\0\0\xFE\xFF" "\0\0\0" "2" "\0\0\0+" "\0\0\0" "2" "\0\0\0\r"
                                 "\0\0\0\n", 24)},
        {"be16.apl", std::string("\xFE\xFF\0" "2\0+\0" "2\0\n\0\xAF\0" "3\0\n", 16)},
        {"utf8.apl", "\xEF\xBB\xBF" "2+2\n"},
    };
    const char *expected[] = {"4\n", "4\n", "4\n¯3\n", "4\n"};
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++) {
        ArbioRun r = arbio_run(arbio_script(cases[i].name, cases[i].bytes));
        EXPECT_EQ(r.code, 0) << cases[i].name;
        EXPECT_EQ(r.out, expected[i]) << cases[i].name;
    }
}

TEST(ArbioProcess, RedirectedOutputIsUtf8WithoutAMark) {
    std::string path = arbio_dir() + "/result.txt";
    ArbioRun r = arbio_run(arbio_script("euro.apl", "'€',⎕UCS 65\n"), -1, {}, path.c_str());
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(read_file(path), "\xE2\x82\xAC" "A\n");
}

}  // namespace
