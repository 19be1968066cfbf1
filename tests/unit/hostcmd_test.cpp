// Host commands: the command-processor launcher, the table of piped commands, file locks and
// flushes, and the errors of ⎕SH.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "apchan.h"
#include "err.h"
#include "harness.h"
#include "names/external/hostcmd.h"
#include "threads/cmdlaunch.h"

namespace {

// The whole output of a stream, then its command's exit code.
std::string read_output(FILE *f, int *code) {
    std::string s;
    int c;
    while ((c = fgetc(f)) != EOF) s.push_back((char)c);
    int fd = fileno(f);
    fclose(f);
    *code = pipe_command_wait(fd);
    return s;
}

struct CmdEnv {
    ~CmdEnv() {
        unsetenv("cmd_prefix");
        unsetenv("cmd_postfix");
    }
};

TEST(CmdLaunch, PrefixAndPostfix) {
    CmdEnv restore;
    int code;
    FILE *f = cmd_open_pipe(U"printf '%s' 'a b'; exit 4");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(read_output(f, &code), "a b");
    EXPECT_EQ(code, 4);
    setenv("cmd_prefix", "echo ", 1);
    setenv("cmd_postfix", " X", 1);
    f = cmd_open_pipe(U"a");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(read_output(f, &code), "a X\n");
    EXPECT_EQ(code, 0);
}

TEST(CmdLaunch, LineLimit) {
    std::u32string cmd = U"echo " + std::u32string(CMD_LINE_MAX - 5, U'x');
    int code;
    FILE *f = cmd_open_pipe(cmd.c_str());
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(read_output(f, &code).size(), (size_t)CMD_LINE_MAX - 5 + 1);
    cmd.push_back(U'x');
    errno = 0;
    EXPECT_EQ(cmd_open_pipe(cmd.c_str()), nullptr);
    EXPECT_EQ(errno, E2BIG);
    {
        CmdEnv restore;
        setenv("cmd_prefix", std::string(CMD_LINE_MAX + 1, 'p').c_str(), 1);
        EXPECT_EQ(cmd_open_pipe(U"x"), nullptr);
    }
}

// Ten commands run at once; the eleventh finds no slot. The children inherit none of our
// descriptors beyond 0-2.
TEST(PipeTable, TenAtOnce) {
    FILE *open[PIPE_SLOTS];
    for (int i = 0; i < PIPE_SLOTS; i++) {
        open[i] = cmd_open_pipe(U"ls /proc/self/fd | wc -l; sleep 0.2");
        ASSERT_NE(open[i], nullptr) << i;
    }
    errno = 0;
    EXPECT_EQ(cmd_open_pipe(U"true"), nullptr);
    EXPECT_EQ(errno, EMFILE);
    for (FILE *f : open) {
        int code;
        // ls's own listing: 0, 1, 2 and the directory it reads.
        EXPECT_EQ(read_output(f, &code), "4\n");
        EXPECT_EQ(code, 0);
    }
    EXPECT_EQ(pipe_command_wait(12345), -1);
    for (const PipeSlot &s : PipeSlots) EXPECT_EQ(s.pid, 0);
    // No zombie is left behind.
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
}

TEST(RunProgram, States) {
    EXPECT_GT(run_program_with_state("true", u"MAXIMIZED"), 0);
    EXPECT_GT(run_program_with_state("true", u""), 0);
    EXPECT_EQ(run_program_with_state("true", u"Maximized"), 0);  // exact case
    EXPECT_EQ(run_program_with_state("true", u"SIDEWAYS"), 0);
}

// A child holds a range; our own open-file description asks for it.
TEST(FileLock, Codes) {
    char name[] = "/tmp/i51_lockXXXXXX";
    int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "0123456789", 10), 10);
    int ready[2], done[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(done), 0);
    pid_t child = fork();
    if (child == 0) {
        int d = open(name, O_RDWR);
        int held = fd_lock(d, 2, 0, 5);
        char c = (char)held;
        (void)!write(ready[1], &c, 1);
        (void)!read(done[0], &c, 1);
        _exit(0);
    }
    char c;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    EXPECT_EQ(c, 0);                     // the child holds 0-4 exclusively
    EXPECT_EQ(fd_lock(fd, 1, 2, 2), 33);  // at once, not waiting
    EXPECT_EQ(fd_lock(fd, 4, 0, 1), 33);
    EXPECT_EQ(fd_lock(fd, 2, 5, 5), 0);   // the rest is free
    EXPECT_EQ(fd_lock(fd, 0, 5, 5), 0);
    EXPECT_EQ(fd_lock(fd, 7, 0, 1), 278);
    EXPECT_EQ(fd_lock(-1, 1, 0, 1), 256 + EBADF);
    ASSERT_EQ(write(done[1], &c, 1), 1);
    waitpid(child, nullptr, 0);
    // Shared on shared.
    int other = open(name, O_RDWR);
    EXPECT_EQ(fd_lock(fd, 3, 0, 10), 0);
    EXPECT_EQ(fd_lock(other, 1, 0, 10), 0);
    EXPECT_EQ(fd_lock(other, 2, 0, 10), 33);
    EXPECT_EQ(fd_lock(fd, 0, 0, 10), 0);
    close(other);
    for (int d : {ready[0], ready[1], done[0], done[1]}) close(d);
    close(fd);
    unlink(name);
}

TEST(FileFlush, ClearsMarks) {
    FILE *f = tmpfile();
    int fd = fileno(f);
    fd_mark_written(fd);
    EXPECT_TRUE(fd_is_written(fd));
    EXPECT_EQ(fd_written_any, 1);
    fd_flush_all();
    EXPECT_FALSE(fd_is_written(fd));
    EXPECT_EQ(fd_written_any, 0);
    fclose(f);
}

class HostCommand : public ::testing::Test {
protected:
    void SetUp() override { harness_begin(); }
    void TearDown() override { harness_end(); }
};

TEST_F(HostCommand, Errors) {
    // A command line too long for the launcher cannot start.
    std::u16string line = u"⎕SH 'echo " + std::u16string(CMD_LINE_MAX, u'x') + u"'";
    HarnessError e = harness_error(line);
    EXPECT_EQ(e.number, EN_DOMAIN);
    EXPECT_EQ(e.detail, 63);
    EXPECT_EQ(e.source, "shell");
    EXPECT_EQ(e.line, 83);
    EXPECT_EQ(err_last_record().os, (uint64_t)E2BIG << 32 | 1);
    struct Case {
        const char16_t *line;
        uint32_t number;
        int32_t at;
    } cases[] = {
        {u"⎕CMD 2 2⍴⊂'ab'", EN_RANK, 291},
        {u"⎕CMD 'ab' 'cd' 'ef'", EN_LENGTH, 299},
        {u"⎕CMD 'true' 'bb'", 0, 0},
        {u"⎕CMD 'a' (1 1⍴'b')", EN_RANK, 311},
        {u"⎕CMD 'a' (32⍴'b')", EN_LENGTH, 318},
        {u"⎕CMD (1 1⍴'a') ''", EN_RANK, 334},
        {u"⎕CMD (8192⍴'a') ''", EN_LENGTH, 339},
    };
    for (const Case &c : cases) {
        HarnessError r = harness_error(c.line);
        EXPECT_EQ(r.number, c.number);
        if (c.number) {
            EXPECT_EQ(r.source, "shell");
            EXPECT_EQ(r.line, c.at);
        }
    }
}

// Ten running piped commands leave none for ⎕SH.
TEST_F(HostCommand, FullTable) {
    FILE *open[PIPE_SLOTS];
    for (FILE *&f : open) ASSERT_NE(f = cmd_open_pipe(U"true"), nullptr);
    HarnessError e = harness_error(u"⎕SH 'true'");
    EXPECT_EQ(e.number, EN_DOMAIN);
    EXPECT_EQ(e.detail, 63);
    EXPECT_EQ(err_last_record().os, (uint64_t)EMFILE << 32 | 1);
    for (FILE *f : open) {
        int code;
        read_output(f, &code);
    }
    HarnessRun r = harness_run({u"⍴⎕SH 'echo a; echo b'"});
    EXPECT_EQ(r.output, "2\n");
}

}  // namespace
