// Process tests: the quorva program run as a child with argv, environment and input; both
// streams and the exit code are checked. Lines cannot run until the evaluator arrives, so
// these cover what needs no evaluation: start-up, the command line, redirections, bound
// copies, system commands, end of input and the console.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "childproc.h"
#include "testfiles.h"
#include "testpaths.h"

namespace {

struct RunResult {
    int code = -1;
    std::string out, err;
};

struct RunSpec {
    std::vector<std::string> args;   // after the program name
    std::vector<std::string> env;    // NAME=value, beside PATH and HOME
    std::string input;
    bool join = false;               // standard error on the standard output pipe
    bool close_std = false;          // descriptors 0-2 closed
    std::string program = QUORVA_EXE;
    int signal_count = 1;            // deliveries of the signal, each after the one before
    bool signal_when_waiting = false;  // the signal only once the main thread sleeps in a wait
};

std::string temp_dir() {
    static std::string dir = test_temp_dir("quorva_test_");
    return dir;
}

// Whether signo, sent to process pid, has not yet been taken by any of its threads. Two sends of
// one signal before the first is taken are one delivery.
static bool signal_pending(pid_t pid, int signo) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/status");
    const unsigned long long bit = 1ull << (signo - 1);
    for (std::string line; std::getline(f, line);)
        if ((line.rfind("SigPnd:", 0) == 0 || line.rfind("ShdPnd:", 0) == 0) &&
            (std::stoull(line.substr(7), nullptr, 16) & bit))
            return true;
    return false;
}

// Whether the main thread of process pid sleeps (state S in its stat line), as it does in a
// wait and nowhere else between two lines of a script.
static bool main_thread_sleeping(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(f, line);
    size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'S';
}

// Reads both pipes until both end; the input is written first (small inputs fit the pipe).
// With a marker, signo goes to the child once the marker has appeared on either stream. A
// watchdog kills the child after watchdog seconds (the code is then 128 + SIGKILL).
RunResult run(const RunSpec &spec, const std::string &marker = "", int signo = 0,
              int watchdog = 20) {
    int in[2], out[2], err[2];
    EXPECT_EQ(pipe(in), 0);
    EXPECT_EQ(pipe(out), 0);
    EXPECT_EQ(pipe(err), 0);
    std::vector<std::string> envs = spec.env;
    envs.push_back("PATH=/usr/bin:/bin");
    envs.push_back("HOME=" + temp_dir());
    // A sanitizer build runs the child with the tests' own sanitizer settings (suppressions),
    // quiet about the suppressions it used so that its error stream stays the program's.
    for (const char *name : {"ASAN_OPTIONS", "UBSAN_OPTIONS"})
        if (const char *v = getenv(name)) envs.push_back(std::string(name) + "=" + v);
    if (const char *v = getenv("LSAN_OPTIONS"))
        envs.push_back(std::string("LSAN_OPTIONS=") + v + ":print_suppressions=0");
    pid_t pid = fork();
    if (pid == 0) {
        if (spec.close_std) {
            close(0);
            close(1);
            close(2);
        } else {
            dup2(in[0], 0);
            dup2(out[1], 1);
            dup2(spec.join ? out[1] : err[1], 2);
        }
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]})
            if (fd > 2) close(fd);
        child_signal_defaults();
        std::vector<char *> argv{const_cast<char *>(spec.program.c_str())};
        for (const auto &a : spec.args) argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        std::vector<char *> envp;
        for (const auto &e : envs) envp.push_back(const_cast<char *>(e.c_str()));
        envp.push_back(nullptr);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    close(err[1]);
    child_pipe_write(in[1], spec.input.data(), spec.input.size());
    // With a signal to send the input stays open until then: the child waits for more.
    if (!signo) close(in[1]);
    RunResult r;
    struct pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    int open_count = 2;
    bool sent = false;
    time_t deadline = time(nullptr) + watchdog;
    while (open_count) {
        int left = (int)(deadline - time(nullptr));
        if (left <= 0 || poll(fds, 2, left * 1000) <= 0) {
            kill(pid, SIGKILL);
            break;
        }
        for (int i = 0; i < 2; i++) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
            char buf[4096];
            ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n <= 0) {
                close(fds[i].fd);
                fds[i].fd = -1;
                open_count--;
            } else {
                (i ? r.err : r.out).append(buf, (size_t)n);
            }
        }
        if (signo && !sent && (r.out + r.err).find(marker) != std::string::npos) {
            while (spec.signal_when_waiting && !main_thread_sleeping(pid) && time(nullptr) < deadline) usleep(1000);
            for (int k = 0; k < spec.signal_count; k++) {
                while (k && signal_pending(pid, signo) && time(nullptr) < deadline) usleep(1000);
                kill(pid, signo);
            }
            sent = true;
            close(in[1]);
        }
    }
    if (signo && !sent) close(in[1]);
    for (int i = 0; i < 2; i++)
        if (fds[i].fd >= 0) close(fds[i].fd);
    int status;
    waitpid(pid, &status, 0);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return r;
}

const std::string PROMPT = "      ";
const std::string FAIL = "Quorva APL could not initialise because ";

// ---- Events while a script waits ----

// A script that waits for its next line runs the GUI's ready events meanwhile: a Timer's
// callback writes three times, with no ⎕DQ, before the input ends.
TEST(QuorvaProcess, ScriptModeRunsEventsWhileItWaitsForItsNextLine) {
    RunSpec spec{{"-script"}, {"QUORVA_CLOCK=virtual", "QUORVA_PRESENTER=none"},
                 "'F'⎕WC'Form' ⋄ n←0\n"
                 "tick←{n+←1 ⋄ ⎕←'tick ',⍕n ⋄ n=3:'F.T'⎕WS'Active' 0 ⋄ 0}\n"
                 "'F.T'⎕WC'Timer' ('Interval' 100) ('Event' 'Timer' 'tick')\n"};
    RunResult r = run(spec, "tick 3", SIGCONT);  // the input ends once the third has come
    EXPECT_EQ(r.out, "tick 1\ntick 2\ntick 3\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.code, 0);
}

// ---- End of input and )OFF ----

TEST(QuorvaProcess, ScriptModeEndsQuietly) {
    struct Case {
        std::string input;
        std::string err;
    } cases[] = {
        {"", ""},
        {")OFF\n", ""},
        {")off\n)FOO\n", ""},           // nothing runs after )OFF, whatever its case
        {"   )OFF   \n", ""},
        {")FOO\n", "Incorrect command\n"},
        {")OFFX\n", "Incorrect command\n"},
        {"\n   \n\t\n", ""},              // empty lines and blanks are skipped
        {")FOO\r\n)FOO\r)OFF", "Incorrect command\nIncorrect command\n"},  // CR LF, CR, no end
    };
    for (const Case &c : cases) {
        RunResult r = run({{"-script"}, {}, c.input});
        EXPECT_EQ(r.code, 0) << c.input;
        EXPECT_EQ(r.out, "") << c.input;
        EXPECT_EQ(r.err, c.err) << c.input;
    }
}

TEST(QuorvaProcess, EndOfInputWithoutScriptIsExitCode2) {
    RunResult r = run({{}, {}, ")FOO\n"});
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, PROMPT + "Incorrect command\n" + PROMPT + "EOF INTERRUPT\n");
    r = run({{}, {}, ")OFF\n"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.err, PROMPT);
}

// The exit codes of ⎕OFF and )OFF; bad codes are errors and the session goes on.
TEST(QuorvaProcess, ExitCodes) {
    struct Case {
        std::string input;
        int code;
        std::string out;
    } cases[] = {
        {"3 ⎕OFF\n", 3, ""},
        {")OFF\n", 0, ""},
        {"x←7\nx ⎕OFF\n", 7, ""},
        {"(2+3)⎕OFF\n", 5, ""},
        {"⎕OFF\n", 0, ""},
        {"256 ⎕OFF\n¯1 ⎕OFF\n1 2 ⎕OFF\n'a'⎕OFF\n4 ⎕OFF\n", 4, ""},
        {"1+2\n", 0, "3\n"},  // end of input
    };
    for (const Case &c : cases) {
        RunResult r = run({{"-script"}, {}, c.input});
        EXPECT_EQ(r.code, c.code) << c.input;
        EXPECT_EQ(r.out, c.out) << c.input;
    }
    RunResult r = run({{"-script"}, {}, "256 ⎕OFF\n1 2 ⎕OFF\n"});
    EXPECT_NE(r.err.find("DOMAIN ERROR"), std::string::npos);
    EXPECT_NE(r.err.find("LENGTH ERROR"), std::string::npos);
}

// Runs a script with a folder of its own under the temporary folder as the current directory;
// the lines of standard output come back in lines.
static RunResult run_in_folder(const std::string &name, const std::string &input,
                               std::vector<std::string> &lines) {
    std::string dir = temp_dir() + "/" + name;
    mkdir(dir.c_str(), 0700);
    std::string cwd(4096, '\0');
    EXPECT_NE(getcwd(cwd.data(), cwd.size()), nullptr);
    EXPECT_EQ(chdir(dir.c_str()), 0);
    RunResult r = run({{"-script"}, {}, input});
    EXPECT_EQ(chdir(cwd.c_str()), 0);
    for (size_t i = 0; i < r.out.size();) {
        size_t e = r.out.find('\n', i);
        if (e == std::string::npos) e = r.out.size();
        lines.push_back(r.out.substr(i, e - i));
        i = e + 1;
    }
    return r;
}

// )SAVE, )CLEAR and )LOAD in a folder of their own: the id and time written, the refusals.
TEST(QuorvaProcess, SaveAndLoadCommands) {
    std::string input =
        "v←42\n"
        ")SAVE x\n"
        ")CLEAR\n"
        "⎕NC 'v'\n"
        ")LOAD x\n"
        "v\n"
        ")WSID y\n"
        ")SAVE\n"
        ")WSID x\n"
        ")SAVE y\n"
        ")SAVE y -force\n"
        ")LOAD nosuch\n"
        "v\n"
        "⎕LX←'''⎕LX ran'''\n"
        ")SAVE z\n"
        ")XLOAD z\n"
        ")LOAD z\n"
        "⎕CS ⎕SE\n"
        ")SAVE w\n"            // refused in the session namespace
        ")SAVE w -andse\n";    // -andse passes over that guard
    std::vector<std::string> lines;
    RunResult r = run_in_folder("wscmds", input, lines);
    EXPECT_EQ(r.code, 0);
    auto starts = [](const std::string &s, const std::string &p) { return s.rfind(p, 0) == 0; };
    ASSERT_EQ(lines.size(), 18u) << r.out << r.err;
    EXPECT_TRUE(starts(lines[0], "x saved ")) << lines[0];
    EXPECT_EQ(lines[1], "clear ws");
    EXPECT_EQ(lines[2], "0");
    EXPECT_TRUE(starts(lines[3], "x saved ")) << lines[3];
    EXPECT_EQ(lines[4], "42");
    EXPECT_EQ(lines[5], "was x");
    EXPECT_TRUE(starts(lines[6], "y saved ")) << lines[6];
    EXPECT_EQ(lines[7], "was y");
    EXPECT_EQ(lines[8], "Not saved, this ws is x. Use -force to overwrite");
    EXPECT_TRUE(starts(lines[9], "y saved ")) << lines[9];
    EXPECT_EQ(lines[10], "ws not found");
    EXPECT_EQ(lines[11], "42");
    EXPECT_TRUE(starts(lines[12], "z saved ")) << lines[12];
    EXPECT_TRUE(starts(lines[13], "z saved ")) << lines[13];  // )XLOAD: ⎕LX does not run
    EXPECT_TRUE(starts(lines[14], "z saved ")) << lines[14];
    EXPECT_EQ(lines[15], "⎕LX ran");
    EXPECT_EQ(lines[16], "Cannot perform operation from within session namespace.");
    EXPECT_TRUE(starts(lines[17], "w saved ")) << lines[17];
}

// With the clear-on-save option (I-beam 2400) a save first clears every stop, trace and monitor
// setting and says how many of each it cleared.
TEST(QuorvaProcess, ClearOnSaveClearsLineFlags) {
    std::string input =
        "⎕FX 'r←f' 'r←1' 'r←2' 'r←3'\n"
        "⎕FX 'r←g' 'r←1'\n"
        "1 2 ⎕STOP 'f'\n"
        "1 ⎕TRACE 'f'\n"
        "0 ⎕MONITOR 'g'\n"
        "g\n"
        "2400⌶1\n"
        ")SAVE c\n"
        "⍴⎕STOP 'f'\n"
        "⍴⎕TRACE 'f'\n"
        "⍴⎕MONITOR 'g'\n"
        "2400⌶0\n"
        "1 ⎕STOP 'f'\n"
        ")SAVE c\n"
        "⎕STOP 'f'\n";
    std::vector<std::string> lines;
    RunResult r = run_in_folder("clearonsave", input, lines);
    EXPECT_EQ(r.code, 0);
    ASSERT_EQ(lines.size(), 14u) << r.out << r.err;
    const char *expected[] = {"f", "g", "1", "0", "1 Trace bits cleared.", "2 Stop bits cleared.",
                              "1 Monitor bits cleared."};
    for (int i = 0; i < 7; i++) EXPECT_EQ(lines[i], expected[i]);
    EXPECT_EQ(lines[7].rfind("c saved ", 0), 0u) << lines[7];
    EXPECT_EQ(lines[8], "0");
    EXPECT_EQ(lines[9], "0");
    EXPECT_EQ(lines[10], "0 5");
    EXPECT_EQ(lines[11], "1");
    EXPECT_EQ(lines[12].rfind("c saved ", 0), 0u) << lines[12];
    EXPECT_EQ(lines[13], "1");  // the option off, a new stop stays
}

// )CONTINUE saves the workspace as CONTINUE with the continue mark and ends the session. A
// workspace carrying the mark loads without running its latent expression, and the mark does
// not travel on into a workspace saved from it. ⎕LOAD runs the latent expression of a plain one.
TEST(QuorvaProcess, ContinueSavesAMarkedWorkspace) {
    std::vector<std::string> lines;
    RunResult r = run_in_folder("continue", "⎕LX←'''lx ran'''\nx←42\n)CONTINUE\n'not reached'\n", lines);
    EXPECT_EQ(r.code, 0);
    ASSERT_EQ(lines.size(), 1u) << r.out << r.err;
    EXPECT_EQ(lines[0].rfind("CONTINUE saved ", 0), 0u) << lines[0];

    lines.clear();
    r = run_in_folder("continue",
                      ")LOAD CONTINUE\nx\n⎕WSID\n)SAVE y\n)LOAD y\n"
                      "⎕LOAD 'CONTINUE'\n'after'\n⎕LOAD 'y'\n",
                      lines);
    EXPECT_EQ(r.code, 0);
    ASSERT_EQ(lines.size(), 8u) << r.out << r.err;
    EXPECT_EQ(lines[0].rfind("CONTINUE saved ", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1], "42");
    EXPECT_EQ(lines[2], "CONTINUE");
    EXPECT_EQ(lines[3].rfind("y saved ", 0), 0u) << lines[3];
    EXPECT_EQ(lines[4].rfind("y saved ", 0), 0u) << lines[4];
    EXPECT_EQ(lines[5], "lx ran");
    EXPECT_EQ(lines[6], "after");  // ⎕LOAD of the marked workspace: no latent expression
    EXPECT_EQ(lines[7], "lx ran");
}

// A failed continue save leaves the session going; a second )CONTINUE then ends it without
// trying to save again, and the file in the way is left as it was.
TEST(QuorvaProcess, SecondContinueAfterAFailedSaveExits) {
    std::string dir = temp_dir() + "/continue_fail";
    mkdir(dir.c_str(), 0700);
    std::string in_the_way = dir + "/CONTINUE.qws";
    FILE *f = fopen(in_the_way.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fputs("not a workspace\n", f);
    fclose(f);
    std::vector<std::string> lines;
    RunResult r = run_in_folder("continue_fail", ")CONTINUE\n'still here'\n)CONTINUE\n'not reached'\n", lines);
    EXPECT_EQ(r.code, 0);
    ASSERT_EQ(lines.size(), 2u) << r.out << r.err;
    EXPECT_EQ(lines[0], "Can't save over non-workspace.");
    EXPECT_EQ(lines[1], "still here");
    f = fopen(in_the_way.c_str(), "r");
    ASSERT_NE(f, nullptr);
    char text[64] = {};
    EXPECT_NE(fgets(text, sizeof text, f), nullptr);
    fclose(f);
    EXPECT_STREQ(text, "not a workspace\n");
}

// Results go to standard output, prompts to standard error: a pipe on each here.
TEST(QuorvaProcess, LinesRunAndShowTheirResults) {
    RunResult r = run({{"-script"}, {}, "2×3\n"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "6\n");
    EXPECT_EQ(r.err, "");
    r = run({{}, {}, "2×3\n"});
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.out, "6\n");
    EXPECT_EQ(r.err, PROMPT + PROMPT + "EOF INTERRUPT\n");
}

// An error report: the message, the statement rebuilt from its tokens (no prompt field in
// script mode) and the caret under the failing token; the script goes on.
TEST(QuorvaProcess, ErrorsShowTheLineAndACaret) {
    RunResult r = run({{"-script", "2>&1"}, {}, "1 2+1 2 3\nx\n1 2+y\n"});
    EXPECT_EQ(r.code, 0);
    std::vector<std::string> want = {"LENGTH ERROR", "1 2+1 2 3", "   ∧", "VALUE ERROR", "x",
                                     "∧", "VALUE ERROR", "1 2+y", "    ∧"};
    std::vector<std::string> got;
    for (size_t at = 0, nl; (nl = r.out.find('\n', at)) != std::string::npos; at = nl + 1)
        got.push_back(r.out.substr(at, nl - at));
    EXPECT_EQ(got, want);
}

// With the input turnaround set, its bytes reach descriptor 1 after the output of each line and
// before the next line is read (end of input included); clearing it stops them.
TEST(QuorvaProcess, InputTurnaroundPrecedesEveryRead) {
    RunResult r = run({{"-script"}, {}, "8835\u23361 62 10\n1+1\n2+2\n8835\u2336\u00af1\n3+3\n"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "\u00af1\n>\n2\n>\n4\n>\n1 62 10\n6\n");
    EXPECT_EQ(r.err, "");
    // ⍞ waits for input too.
    r = run({{"-script"}, {}, "8835\u23361 33\nx\u2190\u235e\nabc\nx\n"});
    EXPECT_EQ(r.out, "\u00af1\n!!!abc\n!");
}

// No service control manager exists: installing or removing a service reports the failure
// and ends with exit code 9; running as a service goes on as a plain program.
TEST(QuorvaProcess, ServiceSwitches) {
    RunResult r = run({{"-script", "APL_ServiceInstall=svc"}, {}, "1+1\n"});
    EXPECT_EQ(r.code, 9);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "Service svc installation failed: (OpenSCManager failed, error code = 38)\n");
    r = run({{"-script"}, {"APL_ServiceUninstall=old"}, "1+1\n"});
    EXPECT_EQ(r.code, 9);
    EXPECT_EQ(r.err, "Service old removal failed: (OpenSCManager failed, error code = 38)\n");
    r = run({{"-script", "APL_ServiceRun=svc"}, {}, "1+1\n"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "2\n");
}

TEST(QuorvaProcess, OverlongLineIsRefusedAndTheNextRuns) {
    std::string input = std::string(2049, 'a') + "\n)FOO\n" + std::string(2048, 'b') + "\n)FOO\n";
    RunResult r = run({{"-script"}, {}, input});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.err, "INPUT INTERRUPT\nIncorrect command\nVALUE ERROR\n" + std::string(2048, 'b') +
                         "\n∧\nIncorrect command\n");
    // Tabs count to the next multiple of 8: 256 tabs are 2048 columns, one more character
    // is too many.
    r = run({{"-script"}, {}, std::string(256, '\t') + "x\n)OFF\n"});
    EXPECT_EQ(r.err, "INPUT INTERRUPT\n");
    // Invalid UTF-8 reads as U+FFFD, which the line then meets as bad tokens.
    r = run({{"-script"}, {}, "\xff\xfe\n)FOO\n"});
    EXPECT_EQ(r.err, "SYNTAX ERROR\n\uFFFD\uFFFD\n ∧\nIncorrect command\n");
}

TEST(QuorvaProcess, QuietSwitchEndsScriptAtFirstError) {
    RunResult r = run({{"-script", "+q"}, {}, std::string(3000, 'a') + "\n)FOO\n"});
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err, "INPUT INTERRUPT\n");
}

TEST(QuorvaProcess, LineEditorRefusalsEndAQuietScript) {
    // A definition the ∇ editor refuses, or a line it refuses, writes its message; a quiet
    // script ends there with exit code 2, and no function is bound.
    RunResult r = run({{"-script", "+q"}, {}, "v←5\n∇w\n[0]v\n∇\n1+1\n"});
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.out, "defn error\n");
    r = run({{"-script", "+q"}, {}, "∇r←f\nr←'x\n1+1\n"});
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.out, "open quote error\n");
    // Without +q the script goes on, and the editor with it.
    r = run({{"-script"}, {}, "v←5\n∇w\n[0]v\n∇\n[0]w∇\n⎕NC 'w'\n"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "defn error\n3\n");
}

TEST(QuorvaProcess, ConsoleReaderLines) {
    // CR LF ends one line: ⍞ gets "abc", the next line is the next statement.
    RunResult r = run({{"-script"}, {}, "x←⍞\r\nabc\r\n⍴x\r\n"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "3\n");
    // An open quote is answered and the next line runs; with +q it ends the run after the
    // message.
    r = run({{"-script"}, {}, "x←'open\n1+1\n"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "open quote error\n2\n");
    r = run({{"-script", "+q"}, {}, "x←'open\n1+1\n"});
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.out, "open quote error\n");
    // ⍞ output stays at the start of the line the reader continues; the next prompt
    // starts on a new line.
    RunSpec spec{{}, {}, "{⍞←'Name: ' ⋄ ⍴⍞}0\nBob\n⍞←'ab'\n"};
    spec.join = true;
    r = run(spec);
    EXPECT_EQ(r.out, "      Name: 9\n      ab\n      EOF INTERRUPT\n");
}

// A user command whose rewritten call would be too long (its quotes doubled) is refused with
// INPUT INTERRUPT and the next line runs; one that fits reaches ⎕SE.Wexa whole.
TEST(QuorvaProcess, UserCommandTooLong) {
    std::string input = "⎕SE.Wexa←{≢⍵}\n]" + std::string(1100, '\'') + "\n⎕EN\n]" +
                        std::string(2030, 'a') + "\n";
    RunResult r = run({{"-script"}, {}, input});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "1004\n2030\n");
    EXPECT_EQ(r.err, "INPUT INTERRUPT\n");
}

TEST(QuorvaProcess, ListingsEndWithoutBlanks) {
    RunResult r = run({{"-script"}, {}, "⎕FX 'r←f' 'r←1'\n⎕FX 'r←g' 'r←1'\n)FNS\n"});
    EXPECT_EQ(r.out, "f\ng\nf       g\n");
    // A line wider than ⎕PW goes on six blanks in, broken between tokens.
    r = run({{"-script"}, {}, "⎕PW←45\n{⍵+1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20}\n"});
    EXPECT_EQ(r.out, "     ∇ {⍵+1 2 3 4 5 6 7 8 9 10 11 12 13 14 15\n      16 17 18 19 20}\n     ∇\n");
}

TEST(QuorvaProcess, SessionFileIsLoadedAtStart) {
    std::string dir = temp_dir(), file = dir + "/session_wexa.qse";
    RunResult r = run({{"-script"}, {}, "⎕SE.Wexa←{⌽⍵}\n)SAVE -onlyse " + file + "\n"});
    ASSERT_EQ(r.code, 0);
    r = run({{"-script"}, {"SESSION_FILE=" + file}, "]tool arg\n"});
    EXPECT_EQ(r.out, "gra loot\n");
    EXPECT_EQ(r.err, "");
    // Unset or missing: nothing is loaded, nothing reported.
    for (const std::string &env : {std::string("SESSION_FILE="), "SESSION_FILE=" + dir + "/no_such.qse"}) {
        r = run({{"-script"}, {env}, "]tool arg\n"});
        EXPECT_EQ(r.out, "") << env;
        EXPECT_EQ(r.err, "VALUE ERROR\n") << env;
    }
}

// ---- Start-up failures ----

TEST(QuorvaProcess, StartupFailures) {
    const std::string C = "the environment variable APL_FCREATE_PROPS_C contains an illegal value";
    const std::string J = "the environment variable APL_FCREATE_PROPS_J contains an illegal value";
    const std::string FLOCK = "the values in the environment variable APL_FLOCK_YIELD and/or "
                              "APL_FLOCK_PAUSE contain an illegal value";
    struct Case {
        std::vector<std::string> args, env;
        std::string reason;
    } cases[] = {
        {{"-script", "MAXWS=1X"}, {}, "of a bad startup value for MAXWS"},
        {{"-script"}, {"MAXWS=1X"}, "of a bad startup value for MAXWS"},
        {{"-script"}, {"APL_FCREATE_PROPS_C=2"}, C},
        {{"-script"}, {"APL_FCREATE_PROPS_C=1x"}, C},
        {{"-script"}, {"APL_FCREATE_PROPS_C=3", "APL_FCREATE_PROPS_J=-1"}, C + " and " + J},
        {{"-script"},
         {"APL_FCREATE_PROPS_C=3", "APL_FCREATE_PROPS_J=4", "APL_FLOCK_PAUSE=x"},
         C + ", " + J + " and " + FLOCK},
        {{"-script"},
         {"APL_FCREATE_PROPS_C=0", "APL_FCREATE_PROPS_J=2"},
         "the value in the environment variable APL_FCREATE_PROPS_J requires that "
         "APL_FCREATE_PROPS_C be set to 1"},
        {{"-script", "APL_FLOCK_YIELD=3"}, {}, FLOCK},
    };
    for (const Case &c : cases) {
        RunResult r = run({c.args, c.env, ")OFF\n"});
        EXPECT_EQ(r.code, 1) << c.reason;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, FAIL + c.reason + ".\n");
    }
    // Good values pass: C=0 with J 0 or 1, C=1 with any J, and the other options in range.
    for (const char *ok : {"APL_FCREATE_PROPS_J=1", "APL_FLOCK_PAUSE=2147483647",
                           "APL_FLOCK_YIELD=2", "QUORVA_5977=7"}) {
        RunResult r = run({{"-script", "APL_FCREATE_PROPS_C=0"}, {ok}, ")OFF\n"});
        EXPECT_EQ(r.code, 0) << ok;
        EXPECT_EQ(r.err, "") << ok;
    }
}

// ---- The command line ----

TEST(QuorvaProcess, MalformedCommandLineExitsBeforeAnyPrompt) {
    for (std::vector<std::string> args : std::vector<std::vector<std::string>>{
             {">"}, {"-script", "2>"}, {"\"abc"}, {"A=\"b"}, {"2>&x"}, {"0<>x"}}) {
        RunResult r = run({args, {}, ")OFF\n"});
        EXPECT_EQ(r.code, 1) << args.back();
        EXPECT_EQ(r.err.find(PROMPT), std::string::npos) << args.back();
    }
}

TEST(QuorvaProcess, Redirections) {
    std::string file = temp_dir() + "/errors.txt";
    unlink(file.c_str());
    RunResult r = run({{"-script", "2>", file}, {}, ")FOO\n"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(read_file(file), "Incorrect command\n");
    r = run({{"-script", "2>>" + file}, {}, ")BAR\n"});
    EXPECT_EQ(read_file(file), "Incorrect command\nIncorrect command\n");
    r = run({{"-script", "2>" + file}, {}, ")BAR\n"});
    EXPECT_EQ(read_file(file), "Incorrect command\n");
    struct stat st;
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    r = run({{"-script", "2>&1"}, {}, ")FOO\n"});
    EXPECT_EQ(r.out, "Incorrect command\n");
    EXPECT_EQ(r.err, "");

    std::string input = temp_dir() + "/input.txt";
    write_file(input, ")FOO\n)OFF\n");
    r = run({{"-script", "<" + input}, {}, ")BAR\n)BAR\n"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.err, "Incorrect command\n");

    r = run({{"-script", "<", temp_dir() + "/missing"}, {}, ""});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "Quorva APL redirection failure: " + temp_dir() + "/missing\n");

    r = run({{"-script", "2>NUL"}, {}, ")FOO\n"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.err, "");
}

TEST(QuorvaProcess, ClosedStandardDescriptors) {
    RunResult r = run({{"-script"}, {}, "", false, true});
    EXPECT_EQ(r.code, 0);
}

TEST(QuorvaProcess, NamedWorkspaceIsNotFound) {
    std::string ws = temp_dir() + "/myws";
    write_file(ws, "not a workspace");
    RunResult r = run({{"-script", "MAXWS=64M", ws}, {}, ")OFF\n"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.err, "ws not found\n");
}

// The workspace named at start-up is loaded by )LOAD's own handler: its "saved" line, "ws not
// found", a damaged file named, ⎕WSID and ⎕LX as after )LOAD. The console session shows the
// messages as the session does; script mode writes them to standard error, and refuses a word
// that names no workspace file and no readable file as the script it would be.
TEST(QuorvaProcess, StartupLoadsThroughTheLoadCommand) {
    std::string dir = temp_dir() + "/startup";
    mkdir(dir.c_str(), 0700);
    RunResult made = run({{"-script"}, {}, "x←42 ⋄ ⎕LX←'⎕←''lx ran'''\n)SAVE " + dir + "/good\n"});
    ASSERT_EQ(made.out.rfind(dir + "/good saved ", 0), 0u) << made.out << made.err;
    std::string good = read_file(dir + "/good.qws");
    ASSERT_GT(good.size(), 300u);
    write_file(dir + "/damaged.qws", good.substr(0, 300));
    write_file(dir + "/plain", "a file that is no workspace");
    const std::string saved = dir + "/good saved ", prompts(12, ' ');
    struct Case {
        std::vector<std::string> args;
        std::string input;
        std::string out, err;  // what each stream shows after the saved line's time, when it has one
        bool with_saved_line;  // on standard error in script mode, else on standard output
        int code;
    } cases[] = {
        {{"-script", dir + "/good"}, "⎕WSID ⋄ x\n", "lx ran\n" + dir + "/good\n42\n", "", true, 0},
        {{"-script", dir + "/damaged"}, "⎕WSID\n", "CLEAR WS\n", dir + "/damaged.qws is not a ws.\n", false, 0},
        {{"-script", dir + "/plain"}, "⎕WSID\n", "CLEAR WS\n", "ws not found\n", false, 0},
        {{"-script", dir + "/missing"}, "⎕WSID\n", "", "quorva: -script " + dir + "/missing: No such file or directory\n",
         false, 1},
        // The console's prompts go to standard error.
        {{dir + "/good"}, "⎕WSID\n)OFF\n", "lx ran\n" + dir + "/good\n", prompts, true, 0},
        {{dir + "/damaged"}, "⎕WSID\n)OFF\n", dir + "/damaged.qws is not a ws.\nCLEAR WS\n", prompts, false, 0},
        {{dir + "/missing"}, "⎕WSID\n)OFF\n", "ws not found\nCLEAR WS\n", prompts, false, 0},
    };
    for (const Case &c : cases) {
        RunResult r = run({c.args, {}, c.input});
        const std::string &what = c.args.back();
        EXPECT_EQ(r.code, c.code) << what << "\n" << r.err;
        bool script = c.args.size() > 1;
        std::string out = r.out, err = r.err;
        if (c.with_saved_line) {
            // The saved line: the name, " saved " and the file's time.
            std::string &shown = script ? err : out;
            EXPECT_EQ(shown.rfind(saved, 0), 0u) << what << "\n" << shown;
            shown = shown.substr(shown.find('\n') + 1);
        }
        EXPECT_EQ(out, c.out) << what;
        EXPECT_EQ(err, c.err) << what;
    }
}

// A file after -script that cannot be read is refused at once: no wait on a FIFO.
TEST(QuorvaProcess, ScriptFileThatCannotBeRead) {
    std::string fifo = temp_dir() + "/fifo";
    unlink(fifo.c_str());
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::string path, reason;
    } cases[] = {
        {"/no/such/file", "No such file or directory"},
        {temp_dir(), "is a directory"},
        {fifo, "not a regular file"},
    };
    for (const Case &c : cases) {
        RunResult r = run({{"-script", c.path}, {}, "1+1\n"}, "", 0, 10);
        EXPECT_EQ(r.code, 1) << c.path;
        EXPECT_EQ(r.out, "") << c.path;
        EXPECT_EQ(r.err, "quorva: -script " + c.path + ": " + c.reason + "\n") << c.path;
    }
}

// ---- Runaway recursion, signals and raw input ----

// Each runaway ends with one WS FULL; the session goes on (⎕STACK answers, lines run), and the
// heap checks clean (-DS checks it at every compaction; 2002⌶ compacts once more at the end).
TEST(QuorvaProcess, RunawayRecursionEndsWithOneWsFull) {
    const char *lines[] = {
        "{1+∇⍵}1",
        "1{⍺⌊∇⍵}1",
        "{⍵,∇⍵}1",
        "f←{⍎'f ⍵'} ⋄ f 1",
    };
    for (const char *line : lines) {
        std::string input = std::string(line) + "\n⍴⎕STACK\n1+1\n0<2002⌶0\n";
        RunResult r = run({{"-script", "MAXWS=16M", "-DS"}, {}, input}, "", 0, 30);
        EXPECT_EQ(r.code, 0) << line;
        EXPECT_EQ(r.out, "1 2\n2\n1\n") << line;
        size_t first = r.err.find("WS FULL");
        EXPECT_NE(first, std::string::npos) << line;
        EXPECT_EQ(r.err.find("WS FULL", first + 1), std::string::npos) << line << r.err;
    }
}

// A defined function that calls itself stays suspended at WS FULL; the session still runs
// small lines and reads the state indicator, and clearing it gives the memory back.
TEST(QuorvaProcess, RunawayDefinedFunctionLeavesALiveSession) {
    std::string input =
        "⎕FX 'f' 'f'\nf\n1+1\n1000<≢⎕LC\n(≢⎕LC)≡≢⎕SI\n(≢⎕LC)≡≢⎕XSI\n(≢⎕LC)≡≢⎕NSI\n"
        "∧/(1↑⎕SI)≡¨⊂,'f'\n→\n⍴⎕SI\n2+2\n0<2002⌶0\n";
    RunResult r = run({{"-script", "MAXWS=16M", "-DS"}, {}, input}, "", 0, 30);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "f\n2\n1\n1\n1\n1\n1\n0\n4\n1\n");
    size_t first = r.err.find("WS FULL");
    EXPECT_NE(first, std::string::npos);
    EXPECT_EQ(r.err.find("WS FULL", first + 1), std::string::npos) << r.err;
}

// One SIGINT is a weak interrupt: it stops the recursion at the next dfn call as error 1002,
// whose message is empty and whose line has no caret. A second SIGINT while the first is
// pending is a strong interrupt: the running primitive stops with INTERRUPT (1003).
TEST(QuorvaProcess, InterruptDuringRecursion) {
    std::string input = "⎕←'go' ⋄ {1+∇⍵}1\n⎕EN\n⍴⎕SI\n1+1\n0<2002⌶0\n";
    RunResult r = run({{"-script"}, {}, input}, "go", SIGINT, 30);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "go\n1002\n0\n2\n1\n");
    EXPECT_EQ(r.err, "\n⎕←'go' ⋄ {1+∇ ⍵}1\n");

    RunSpec strong{{"-script"}, {}, "⎕←'go' ⋄ ≢,⌿⍳1E6\n⎕EN\n⍴⎕SI\n1+1\n0<2002⌶0\n"};
    strong.signal_count = 2;
    r = run(strong, "go", SIGINT, 30);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "go\n1003\n0\n2\n1\n");
    EXPECT_EQ(r.err.rfind("INTERRUPT\n⎕←'go' ⋄ ≢,⌿⍳1000000\n", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("∧"), std::string::npos) << r.err;
}

// One SIGINT stops an endless loop (a :While, :For loops inside a :Repeat, a :While of fused
// groups) at its next round with error 1002, interpreted and compiled alike, and the session
// goes on. The interpreted function is suspended in the loop; an error in compiled code is
// reported at the call, whose frame is cut back.
TEST(QuorvaProcess, InterruptStopsALoopCompiledOrNot) {
    for (const std::string fix : {"⎕FX 'loop' ':While 1' ':EndWhile'\n",
                                  "⎕FX 'loop;i' ':Repeat' ':For i :In ⍳9' ':EndFor' ':EndRepeat'\n",
                                  "⎕FX 'loop;i' 'i←0' ':While i≥0' 'i←i+1' ':EndWhile'\n",
                                  "⎕FX 'loop;i;s' ':Repeat' 's←0' ':For i :In ⍳99999' 's←s+i' ':EndFor' ':EndRepeat'\n"}) {
        const std::string rest = "⎕←'go' ⋄ loop\n⎕EN\n⍴⎕SI\n1+1\n";
        RunResult r = run({{"-script"}, {}, fix + rest}, "go", SIGINT, 30);
        EXPECT_EQ(r.code, 0) << fix;
        EXPECT_EQ(r.out, "loop\ngo\n1002\n1\n2\n") << fix;
        EXPECT_EQ(r.err.rfind("\nloop[", 0), 0u) << r.err;
        r = run({{"-script"}, {}, fix + "⍴2(400⌶)'loop'\n1(400⌶)'loop'\n" + rest}, "go", SIGINT,
                30);
        EXPECT_EQ(r.code, 0) << fix;
        EXPECT_EQ(r.out, "loop\n0 4\n1\ngo\n1002\n0\n2\n") << fix;
        EXPECT_EQ(r.err, "\n⎕←'go' ⋄ loop\n") << fix;
    }
}

// An interrupt ends ⎕DL's wait early: the delay gives the seconds that passed and the line
// goes on. The signal comes once the delay waits (a signal taken before would stop the line at
// the ⋄ instead), and the delay is an hour: only the interrupt can end it before the run's own
// time-out, however slowly a loaded machine gets to it.
TEST(QuorvaProcess, InterruptEndsDelay) {
    RunSpec spec{{"-script"}, {}, "⎕←'go' ⋄ ⎕←3600>⎕DL 3600\n"};
    spec.signal_when_waiting = true;
    RunResult r = run(spec, "go", SIGINT, 30);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "go\n1\n");
}

TEST(QuorvaProcess, TerminateEndsWithExitCode2) {
    // In a running loop of a defined function.
    std::string input = "⎕FX 'loop' ':While 1' ':EndWhile'\n⎕←'go' ⋄ loop\n";
    RunResult r = run({{"-script"}, {}, input}, "go", SIGTERM, 20);
    EXPECT_EQ(r.code, 2);
    // In the input wait.
    r = run({{"-script"}, {}, "⎕←'go'\n"}, "go", SIGTERM, 20);
    EXPECT_EQ(r.code, 2);
}

// A NUL byte is a character of the line; an invalid UTF-8 sequence reads as U+FFFD.
TEST(QuorvaProcess, RawBytesInInput) {
    std::string input = std::string("x←'a") + '\0' + "b'\n≢x\n⎕UCS x\n⎕UCS '\xED\xA0\x80'\n";
    RunResult r = run({{"-script"}, {}, input});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "3\n97 0 98\n65533\n");
    EXPECT_EQ(r.err, "");
}

TEST(QuorvaProcess, ExecutableScript) {
    std::string script = temp_dir() + "/script.apl";
    write_file(script, std::string("#!") + QUORVA_EXE + " -script\n2×3\n)FOO\n)OFF\n)BAR\n");
    chmod(script.c_str(), 0755);
    RunSpec spec{{}, {}, ""};
    spec.program = script;
    RunResult r = run(spec);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "6\n");
    EXPECT_EQ(r.err, "Incorrect command\n");
}

TEST(QuorvaProcess, YyWindow) {
    RunResult r = run({{"-script"}, {"YY_WINDOW=-50,49"}, ")OFF\n"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.err, "");
    r = run({{"-script"}, {"YY_WINDOW=1950,2100"}, ")FOO\n"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.err, "Invalid YY_WINDOW entry\nIncorrect command\n");
}

// ---- Bound copies ----

std::string bound_copy(const std::vector<std::string> &options) {
    static int n;
    std::string copy = temp_dir() + "/bound" + std::to_string(n++);
    std::string cmd = std::string(BINDCOPY_EXE) + " " + QUORVA_EXE + " " + copy;
    for (const auto &o : options) cmd += " '" + o + "'";
    EXPECT_EQ(system(cmd.c_str()), 0) << cmd;
    return copy;
}

TEST(QuorvaProcess, BoundCopies) {
    RunSpec spec{{"-script"}, {}, ")OFF\n"};
    spec.program = bound_copy({});
    RunResult r = run(spec);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.err, "");

    // The bound command line replaces the process's.
    spec.program = bound_copy({"--cmdline", "-script MAXWS=1X"});
    spec.args = {};
    r = run(spec);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, FAIL + "of a bad startup value for MAXWS.\n");

    spec.program = bound_copy({"--cmdline", "-script", "--flags", "0x40000"});
    spec.input = ")FOO\n";
    r = run(spec);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.err, "Incorrect command\n");

    // An id given twice.
    spec.program = bound_copy({"--raw", "7", "a", "--raw", "7", "b"});
    spec.args = {"-script"};
    r = run(spec);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, FAIL + "the bound workspace is damaged.\n");

    // A workspace image the reader refuses ends the start, not a clear workspace that runs
    // nothing and ends with success.
    spec.program = bound_copy({"--raw", "2", "image"});
    spec.args = {"-script"};
    spec.input = "x\n1+2\n";
    r = run(spec);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, FAIL + "the bound workspace is damaged.\n");
}

// Damaged trailers: the count and table offset are rewritten in a good copy.
TEST(QuorvaProcess, DamagedTrailers) {
    // The program is large (the sanitizer tree's is over 100 MB): each damage is written into
    // the bound copy in place, with the rest of the file left as bound.
    std::string path = bound_copy({"--raw", "9", "data"});
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    size_t size = (size_t)st.st_size;
    std::string good_trailer(16, '\0');
    {
        int fd = open(path.c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(pread(fd, good_trailer.data(), 16, (off_t)(size - 16)), 16);
        close(fd);
    }
    auto patch = [&](size_t at, const std::string &bytes) {
        int fd = open(path.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(pwrite(fd, bytes.data(), bytes.size(), (off_t)at), (ssize_t)bytes.size());
        close(fd);
    };
    auto with = [&](uint64_t count, uint64_t offset) {
        std::string trailer(16, '\0');
        for (int i = 0; i < 8; i++) {
            trailer[i] = (char)(count >> (8 * i));
            trailer[8 + i] = (char)(offset >> (8 * i));
        }
        patch(size - 16, trailer);
    };
    uint64_t table = size - 24 - 24;
    struct Case {
        uint64_t count, offset;
    } cases[] = {{65, table}, {1, table + 1}, {2, table}, {1, UINT64_MAX}};
    RunSpec spec{{"-script"}, {}, ")OFF\n"};
    spec.program = path;
    for (const Case &c : cases) {
        with(c.count, c.offset);
        RunResult r = run(spec);
        EXPECT_EQ(r.code, 1) << c.count << " " << c.offset;
        EXPECT_EQ(r.err, FAIL + "the bound workspace is damaged.\n");
    }
    // An entry reaching into the table, under the good trailer.
    patch(size - 16, good_trailer);
    patch(table + 16, std::string(1, (char)0xff));
    EXPECT_EQ(run(spec).code, 1);
}

// A crash signal while the program waits for input: system error 999 and exit code 3.
TEST(QuorvaProcess, CrashSignalIsASystemError) {
    for (int signo : {SIGSEGV, SIGBUS, SIGILL, SIGFPE}) {
        int in[2], err[2];
        ASSERT_EQ(pipe(in), 0);
        ASSERT_EQ(pipe(err), 0);
        pid_t pid = fork();
        if (pid == 0) {
            dup2(in[0], 0);
            dup2(err[1], 2);
            close(in[1]);
            close(err[0]);
            child_signal_defaults();
            execl(QUORVA_EXE, QUORVA_EXE, (char *)nullptr);
            _exit(127);
        }
        close(in[0]);
        close(err[1]);
        std::string seen;
        char buf[256];
        while (seen.find(PROMPT) == std::string::npos) {
            ssize_t n = read(err[0], buf, sizeof buf);
            if (n <= 0) break;
            seen.append(buf, (size_t)n);
        }
        kill(pid, signo);
        ssize_t n;
        while ((n = read(err[0], buf, sizeof buf)) > 0) seen.append(buf, (size_t)n);
        int status;
        waitpid(pid, &status, 0);
        close(in[1]);
        close(err[0]);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << signo;
        EXPECT_EQ(seen.rfind(PROMPT + "Syserror: 999 code: ", 0), 0u) << seen;
        EXPECT_EQ(seen.substr(seen.size() - 28), "\n  Aplcore was not created.\n") << seen;
    }
}

// ---- The console ----

// Reads from the pty master until text has arrived or the child ends.
bool pty_wait_for(int master, std::string &seen, const std::string &text) {
    while (seen.find(text) == std::string::npos) {
        struct pollfd p = {master, POLLIN, 0};
        if (poll(&p, 1, 10000) <= 0) return false;
        char buf[256];
        ssize_t n = read(master, buf, sizeof buf);
        if (n <= 0) return false;
        seen.append(buf, (size_t)n);
    }
    return true;
}

// At a terminal the session's line editor reads with line input and echo off and puts the
// modes back after each line; at the end the modes found at start come back.
TEST(QuorvaProcess, PromptOnPtyAndModesRestored) {
    int master;
    struct termios during;
    pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // Echo off and line input on, so that the program has something of each to put back.
        struct termios t;
        tcgetattr(0, &t);
        t.c_lflag &= ~(tcflag_t)ECHO;
        t.c_lflag |= ICANON;
        tcsetattr(0, TCSANOW, &t);
        setenv("TERM", "xterm", 1);
        child_signal_defaults();
        execl(QUORVA_EXE, QUORVA_EXE, (char *)nullptr);
        _exit(127);
    }
    std::string seen;
    ASSERT_TRUE(pty_wait_for(master, seen, PROMPT));
    EXPECT_EQ(seen.rfind(PROMPT, 0), 0u) << seen;
    ASSERT_TRUE(pty_wait_for(master, seen, "\x1b[?2004h")) << "bracketed paste on while reading";
    ASSERT_EQ(tcgetattr(master, &during), 0);
    EXPECT_FALSE(during.c_lflag & ECHO);
    EXPECT_FALSE(during.c_lflag & ICANON);
    EXPECT_TRUE(during.c_lflag & ISIG) << "the interrupt key still interrupts";
    ASSERT_EQ(write(master, ")FOO\n", 5), 5);
    EXPECT_TRUE(pty_wait_for(master, seen, "Incorrect command"));
    ASSERT_EQ(write(master, ")OFF\n", 5), 5);
    int status;
    // The child's modes are read back through the master before it goes away.
    waitpid(pid, &status, 0);
    struct termios after;
    ASSERT_EQ(tcgetattr(master, &after), 0);
    EXPECT_FALSE(after.c_lflag & ECHO);
    EXPECT_TRUE(after.c_lflag & ICANON);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    close(master);
}

typedef std::vector<std::pair<std::string, std::string>> PtySteps;

// The program on a new pseudo-terminal with the extra settings: at its first prompt each text is
// typed and the text that should follow it waited for; then )OFF. Answers the exit code (-1 when
// the program did not start or exit); seen gets what the terminal showed.
int pty_session(const std::vector<std::string> &env, const PtySteps &steps, std::string &seen) {
    int master;
    pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid < 0) return -1;
    if (pid == 0) {
        setenv("TERM", "xterm", 1);  // the session's line editor on a terminal it knows
        for (const std::string &e : env) putenv(const_cast<char *>(e.c_str()));
        child_signal_defaults();
        execl(QUORVA_EXE, QUORVA_EXE, (char *)nullptr);
        _exit(127);
    }
    EXPECT_TRUE(pty_wait_for(master, seen, PROMPT)) << seen;
    for (const auto &[typed, expect] : steps) {
        EXPECT_EQ(write(master, typed.data(), typed.size()), (ssize_t)typed.size());
        EXPECT_TRUE(pty_wait_for(master, seen, expect)) << seen;
    }
    EXPECT_EQ(write(master, ")OFF\n", 5), 5);
    int status;
    waitpid(pid, &status, 0);
    close(master);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// ⍞ at a terminal waits no longer than ⎕RTL (seconds of the virtual clock here); at immediate
// execution no limit is armed, or the virtual clock would end the wait for the next line at once.
TEST(QuorvaProcess, ResponseTimeLimitOfQuoteQuad) {
    std::string seen;
    EXPECT_EQ(pty_session({"QUORVA_CLOCK=virtual"},
                          {{"{⎕RTL←3 ⋄ ⍞}0\n", "TIMEOUT\r\n"},
                           {"⎕EN ⋄ ⎕RTL←1\n", "1006\r\n" + PROMPT},
                           {"2+2\n", "4\r\n" + PROMPT}},
                          seen),
              0);
    EXPECT_EQ(seen.find("TIMEOUT"), seen.rfind("TIMEOUT")) << seen;
}

// Ctrl-C while ⍞ waits is the quit key: a new line, INPUT INTERRUPT, the next prompt. The
// interrupted text is gone: the next line runs alone. (At the immediate-execution prompt it only
// clears the line: termsession_test.cpp.)
TEST(QuorvaProcess, QuitKeyWhileReading) {
    std::string seen;
    EXPECT_EQ(pty_session({},
                          {{"{⍞}0\n", "\x1b[?2004h"}, {"1+", "1+"}, {"\x03", "INPUT INTERRUPT\r\n" + PROMPT},
                           {"⎕EN\n", "1004\r\n" + PROMPT}},
                          seen),
              0);
    EXPECT_EQ(seen.find("DOMAIN"), std::string::npos) << seen;
}

// At a terminal results and prompts share one stream: what was written stands before each
// wait (the ⍞ prompt before its line is typed), and its text is part of the line read.
TEST(QuorvaProcess, OutputStandsBeforeEachWait) {
    std::string seen;
    EXPECT_EQ(pty_session({},
                          {{"{⍞←'Name: ' ⋄ ⍴⍞}0\n", "Name: "}, {"Bob\n", "9\r\n" + PROMPT},
                           {"⍳3\n", "1 2 3\r\n" + PROMPT}},
                          seen),
              0);
}

// )SH alone: an interactive shell without the descriptors 3 to 9, then the prompt again.
TEST(QuorvaProcess, InteractiveShellOnPty) {
    int master;
    pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        setenv("TERM", "xterm", 1);
        child_signal_defaults();
        execl(QUORVA_EXE, QUORVA_EXE, (char *)nullptr);
        _exit(127);
    }
    std::string seen;
    ASSERT_TRUE(pty_wait_for(master, seen, PROMPT));
    const char shell[] = ")SH\n";
    ASSERT_EQ(write(master, shell, sizeof shell - 1), (ssize_t)sizeof shell - 1);
    // The shell's descriptors as ls (a child of its own) sees them, one a line.
    const char list[] = "ls -1 /proc/$$/fd; echo END\n";
    ASSERT_EQ(write(master, list, sizeof list - 1), (ssize_t)sizeof list - 1);
    seen.clear();
    ASSERT_TRUE(pty_wait_for(master, seen, "\nEND")) << seen;
    for (char fd = '3'; fd <= '9'; fd++)
        EXPECT_EQ(seen.find(std::string("\n") + fd + "\r"), std::string::npos) << seen;
    ASSERT_EQ(write(master, "exit\n", 5), 5);
    ASSERT_EQ(write(master, ")SH echo back\n", 14), 14);
    EXPECT_TRUE(pty_wait_for(master, seen, "back\r\n"));
    ASSERT_EQ(write(master, ")OFF\n", 5), 5);
    int status;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    close(master);
}

}  // namespace
