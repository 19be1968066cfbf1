// The terminal session loads a workspace that holds TCPSockets: the sockets that cannot be
// rebuilt are reported on the terminal, the listener comes back on its port and the session
// reads the next line; SIGTERM then ends the session while it waits in ⎕DQ. The program runs
// on a pseudo-terminal read back through libvterm.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "childproc.h"
#include "disptest.h"
#include "testfiles.h"
#include "testpaths.h"
#include "vtscreen.h"

namespace {

const int ROWS = 24, COLS = 100;

struct LoadSocketsTerminal : ::testing::Test {
    VtScreen v;
    pid_t pid = -1;
    std::string dir;

    void SetUp() override { dir = test_temp_dir("loadsockets_"); }
    void TearDown() override {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        vtscreen_close(&v);
    }
    // The whole screen, row by row, blanks at the ends dropped.
    std::string screen() {
        vtscreen_pump(&v);
        std::string all;
        for (int r = 0; r < ROWS; r++) {
            std::u32string row = vtscreen_text(&v, r, 0, COLS);
            while (!row.empty() && row.back() == U' ') row.pop_back();
            all += disptest_utf8(row) + "\n";
        }
        return all;
    }
    // Reads the terminal until the screen holds text; false when the program never writes it
    // (a guard against a hang, not a margin the test waits out).
    bool until(const std::string &text) {
        for (int i = 0; i < 3000; i++) {
            if (screen().find(text) != std::string::npos) return true;
            usleep(10000);
        }
        return false;
    }
    void start() {
        ASSERT_TRUE(vtscreen_open(&v, ROWS, COLS));
        pid = fork();
        if (pid == 0) {
            setsid();
            ioctl(v.slave, TIOCSCTTY, 0);
            for (int fd = 0; fd < 3; fd++) dup2(v.slave, fd);
            close(v.master);
            child_signal_defaults();
            if (chdir(dir.c_str()) != 0) _exit(126);
            setenv("TERM", "xterm", 1);
            execl(QUORVA_EXE, QUORVA_EXE, (char *)nullptr);
            _exit(127);
        }
        close(v.slave);
        v.slave = -1;
    }
};

TEST_F(LoadSocketsTerminal, LoadReportsAndGoesOnThenSigtermEndsTheWait) {
    // The workspace: a listener that keeps listening (its first connection went to L), that
    // connection and the client at its other end.
    write_file(dir + "/make.apl",
               "∇acc m\n'L2'⎕WC'TCPSocket'('SocketNumber'(3⊃m))\n∇\n"
               "'L'⎕WC'TCPSocket'('LocalAddr' '127.0.0.1')('LocalPort' 0)('Event' 'TCPAccept' 'acc')\n"
               "p←L.LocalPort\n"
               "'C'⎕WC'TCPSocket'('RemoteAddr' '127.0.0.1')('RemotePort' p)('Event' 'TCPConnect' 1)\n"
               "z←⎕DQ'C'\n"
               "r←⎕SAVE 'sockets'\n");
    std::string make = "cd '" + dir + "' && '" + QUORVA_EXE + "' -script < make.apl > make.out 2>&1";
    ASSERT_EQ(system(make.c_str()), 0) << read_file(dir + "/make.out");
    start();
    vtscreen_type(&v, ")LOAD sockets\r");
    ASSERT_TRUE(until("sockets saved")) << screen();
    std::string s = screen();
    EXPECT_NE(s.find("#.C (TCPSocket). Could not rebuild object"), std::string::npos) << s;
    EXPECT_NE(s.find("#.L (TCPSocket). Could not rebuild object"), std::string::npos) << s;
    vtscreen_type(&v, "L2.CurrentState\r");
    ASSERT_TRUE(until("Listening")) << screen();
    // A wait that only SIGTERM can end.
    vtscreen_type(&v, "'F'⎕WC'Form' ⋄ ⎕DQ'F'\r");
    ASSERT_TRUE(until("⎕DQ'F'")) << screen();
    ASSERT_TRUE(task_in_epoll_wait(std::to_string(pid).c_str()));
    kill(pid, SIGTERM);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    pid = -1;
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 2);
}

}  // namespace
