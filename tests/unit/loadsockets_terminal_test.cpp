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
    void TearDown() override { vtscreen_end(&v, &pid); }
    std::string screen() { return vtscreen_screen(&v, ROWS, COLS); }
    bool until(const std::string &text) { return vtscreen_until(&v, ROWS, COLS, text); }
    void start() {
        ASSERT_TRUE(vtscreen_open(&v, ROWS, COLS));
        pid = vtscreen_spawn(&v, QUORVA_EXE, dir);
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
