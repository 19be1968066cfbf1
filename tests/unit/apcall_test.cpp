// Auxiliary processors: the task-swap block against the test processor, the checks of a call's
// result, and the life-cycle events that unbind external names.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "apchan.h"
#include "err.h"
#include "harness.h"
#include "host/system/process.h"
#include "host/system/taskswap.h"
#include "memory/regs.h"
#include "memory/util.h"
#include "names/external/extcall.h"
#include "names/symtab.h"
#include "testheap.h"
#include "testpaths.h"

namespace {

// Reads n bytes, through as many turns as it takes.
std::vector<uint8_t> read_n(int64_t w, size_t n) {
    std::vector<uint8_t> b(n);
    size_t got = 0;
    while (got < n) {
        int64_t k = chan_read((int)w, b.data() + got, n - got);
        if (k <= 0) break;
        got += (size_t)k;
    }
    b.resize(got);
    return b;
}

TEST(TaskSwap, LargeWriteArrivesWholeAndAnExactReadFreesTheBlock) {
    std::string program_path(AP_TEST_EXE);
    char *program = program_path.data(), raw[] = "raw";
    char *argv[] = {program, raw, nullptr};
    int64_t w = ap_start(AP_TEST_EXE, argv);
    ASSERT_GT(w, 512);
    EXPECT_TRUE(ap_alive(w));
    int64_t count = -1;
    ASSERT_EQ(chan_read((int)w, &count, 8), 8);  // the function table: none
    EXPECT_EQ(count, 0);
    const int64_t n = 200000;  // three turns and a bit through the 65 536-byte block
    std::vector<uint8_t> out((size_t)n);
    for (size_t i = 0; i < out.size(); i++) out[i] = (uint8_t)(i * 7 + i / 251);
    ASSERT_EQ(chan_write((int)w, &n, 8), 8);
    ASSERT_EQ(chan_write((int)w, out.data(), (size_t)n), n);
    EXPECT_EQ(read_n(w, (size_t)n), out);
    EXPECT_EQ(ts_block->turn, 0);  // the read took exactly what was there
    EXPECT_EQ(ts_block->writer, 0);
    ap_close(w);
    EXPECT_FALSE(ap_alive(w));
}

// The variable goes into the processor's environment only; a value of our own is replaced there.
TEST(TaskSwap, VariableIsTheChildsAlone) {
    ASSERT_EQ(getenv(TS_ENV_NAME), nullptr);
    std::string program_path(AP_TEST_EXE);
    char *program = program_path.data(), raw[] = "raw";
    char *argv[] = {program, raw, nullptr};
    int64_t w = ap_start(AP_TEST_EXE, argv);
    EXPECT_GT(w, 512) << "the processor found the variable";
    EXPECT_EQ(getenv(TS_ENV_NAME), nullptr);
    ap_close(w);
    setenv(TS_ENV_NAME, "old", 1);
    char **env = ts_child_env("new");
    unsetenv(TS_ENV_NAME);
    ASSERT_NE(env, nullptr);
    int found = 0;
    for (char **e = env; *e; e++)
        if (strncmp(*e, TS_ENV_NAME, strlen(TS_ENV_NAME)) == 0) found += std::string(*e) == std::string(TS_ENV_NAME) + "=new" ? 1 : 100;
    EXPECT_EQ(found, 1);
    ts_env_free(env);
}

// Pointers a processor left outside the block: the partner is lost, nothing is read.
TEST(TaskSwap, PointersOutsideTheBlockLoseThePartner) {
    std::string program_path(AP_TEST_EXE);
    char *program = program_path.data(), raw[] = "raw";
    char *argv[] = {program, raw, nullptr};
    int64_t w = ap_start(AP_TEST_EXE, argv);
    ASSERT_GT(w, 512);
    int64_t count = -1;
    ASSERT_EQ(chan_read((int)w, &count, 8), 8);
    uint64_t view = reinterpret_cast<uint64_t>(ts_block);
    struct Case {
        const char *what;
        uint64_t base, read, write;
    };
    const Case cases[] = {
        {"read past the end", view, view + TS_BLOCK_BYTES + 8, view + TS_BLOCK_BYTES + 16},
        {"write below read", view, view + 200, view + 100},
        {"base of another mapping", view + 4096, view + 48, view + 56},
    };
    int started = err_main_started;
    err_main_started = 1;
    for (const Case &c : cases) {
        ts_block->base = c.base;
        ts_block->end = view + TS_BLOCK_BYTES;
        ts_block->read = c.read;
        ts_block->write = c.write;
        ts_block->turn = ts_own_window;
        ts_block->writer = w;
        uint8_t buffer[8];
        EXPECT_EQ(err_guarded([&] { chan_read((int)w, buffer, 8); }), (uint32_t)EN_DOMAIN) << c.what;
    }
    err_main_started = started;
    ts_block->base = view;
    ts_block->end = view + TS_BLOCK_BYTES;
    ts_block->read = ts_block->write = view + TS_HEADER_BYTES;
    ts_block->turn = ts_block->writer = 0;
    ap_close(w);
}

// The program started as a processor: at start-up it takes the turn from the partner that waits
// for it, and wakes the partner once more as it ends.
TEST(TaskSwap, ProgramStartedAsProcessorTakesTheTurn) {
    int block = memfd_create("apcall_test", MFD_CLOEXEC);
    ASSERT_EQ(ftruncate(block, TS_BLOCK_BYTES), 0);
    auto *b = static_cast<TaskSwapBlock *>(mmap(nullptr, TS_BLOCK_BYTES, PROT_READ | PROT_WRITE, MAP_SHARED, block, 0));
    ASSERT_NE(b, MAP_FAILED);
    int64_t own = 512 + (int64_t)getpid() + 1000000;  // a window of its own, beside the tests' one
    uint64_t view = reinterpret_cast<uint64_t>(b);
    *b = TaskSwapBlock{view, view + TS_BLOCK_BYTES, view + TS_HEADER_BYTES, view + TS_HEADER_BYTES, own, 0, {}};
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sv), 0);
    char input[] = "/tmp/apcall_input_XXXXXX";
    int in = mkstemp(input);
    ASSERT_EQ(write(in, ")OFF\n", 5), 5);
    lseek(in, 0, SEEK_SET);
    ProcFds fds = proc_fds_none();
    fds.child[0] = in;
    fds.child[TS_SOCKET_FD] = sv[1];
    fds.child[TS_BLOCK_FD] = block;
    char **env = ts_child_env("test");
    std::string program_path(QUORVA_EXE);
    char *program = program_path.data(), script[] = "-script";
    char *argv[] = {program, script, nullptr};
    pid_t pid;
    ASSERT_EQ(proc_spawn(QUORVA_EXE, argv, fds, &pid, env), 0);
    ts_env_free(env);
    close(sv[1]);
    close(in);
    unlink(input);
    auto next = [&](int64_t r[3]) {
        pollfd p = {sv[0], POLLIN, 0};
        return poll(&p, 1, 20000) == 1 && recv(sv[0], r, 24, 0) == 24;
    };
    int64_t r[3];
    ASSERT_TRUE(next(r));
    EXPECT_EQ(r[0], TS_WAKE);
    EXPECT_EQ(b->turn, 512 + (int64_t)pid) << "the processor took the turn";
    int64_t back[3] = {TS_HANDOVER, own, 0};
    ASSERT_EQ(send(sv[0], back, 24, 0), 24);
    ASSERT_TRUE(next(r)) << "woken once more at its end";
    EXPECT_EQ(r[0], TS_WAKE);
    EXPECT_EQ(r[2], TS_WAKE_ENDING);
    EXPECT_EQ(proc_wait(pid), 0);
    close(sv[0]);
    munmap(b, TS_BLOCK_BYTES);
    close(block);
}

int64_t ap_hook_calls;
int64_t hook_read(int, void *, size_t) { return ++ap_hook_calls, 0; }
int64_t hook_write(int, const void *, size_t n) { return ++ap_hook_calls, (int64_t)n; }

TEST(TaskSwap, DescriptorsAbove512AreChannels) {
    ChanHooks saved = chan_hooks;
    chan_hooks = {hook_read, hook_write, nullptr};
    ap_hook_calls = 0;
    char path[] = "/tmp/apcall_test_XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(dup2(fd, 512), 512);
    EXPECT_EQ(chan_write(512, "ab", 2), 2);  // a C file
    EXPECT_TRUE(fd_is_written(512));
    EXPECT_EQ(ap_hook_calls, 0);
    EXPECT_EQ(chan_write(513, "ab", 2), 2);  // a channel
    EXPECT_EQ(ap_hook_calls, 1);
    fd_close(512);
    close(fd);
    unlink(path);
    chan_hooks = saved;
}

class ApCall : public ::testing::Test {
protected:
    void SetUp() override { harness_begin(); }
    void TearDown() override { harness_end(); }
};

// A result whose size word disagrees with its header is LENGTH ERROR 1092.
TEST_F(ApCall, ResultSizeMustAgree) {
    Word *p = ws_alloc_array(ET_INT32, 1, 4);
    for (int i = 0; i < 4; i++) reinterpret_cast<int32_t *>(ws_array_data(p))[i] = i;
    p[3] = 6;  // the shape claims more items than the block holds
    Rslt() = ws_word(p);
    AplErr e = apl_catch([] { ext_call_finish(); });
    EXPECT_EQ(e.number, EN_LENGTH);
    EXPECT_EQ(e.line, AP_LINE_SIZE);
    ws_ptr(Rslt())[3] = 4;
    slot_release(&Rslt());
}

// Event 8 leaves every record without a process, and with event 6 the names go.
TEST_F(ApCall, LoadedWorkspaceForgetsProcessors) {
    std::string path = std::string(AP_TEST_DIR) + ":" + getenv("PATH");
    setenv("PATH", path.c_str(), 1);
    HarnessRun r = harness_run({u"'ap_test' ⎕CMD 'basic'", u"2 Add 3"});
    ASSERT_TRUE(r.errors.empty());
    EXPECT_EQ(r.output, "5\n");
    Word rec = root_slot(RT_AP_RECORDS);
    ASSERT_GE((uint64_t)rec, SMALL_CODE_LIMIT);
    ApProcess *process = reinterpret_cast<ApProcess *>(ws_ptr(rec)[APR_PROCESS]);
    int64_t window = process->channel->window;
    ap_lifecycle_handler(8);
    for (Word v = root_slot(RT_AP_RECORDS); (uint64_t)v >= SMALL_CODE_LIMIT; v = ws_ptr(v)[APR_NEXT])
        EXPECT_EQ(ws_ptr(v)[APR_PROCESS], 0);
    HarnessError e = harness_error(u"Neg 4");
    EXPECT_EQ(e.number, EN_VALUE);
    ap_close(window);
    delete process->channel;  // a loaded record's process is another session's: never freed
    delete process;
}

// An interrupt that comes while a processor works is raised after the call (INTERRUPT from
// line 831) and the call's result is dropped; the processor stays usable.
ChanReadFn processor_read;
int64_t read_after_interrupt(int d, void *buffer, size_t n) {
    intr_weak = 1;  // as the SIGINT handler sets it
    return processor_read(d, buffer, n);
}

TEST_F(ApCall, InterruptDuringCallIsRaisedAfterIt) {
    std::string path = std::string(AP_TEST_DIR) + ":" + getenv("PATH");
    setenv("PATH", path.c_str(), 1);
    ASSERT_TRUE(harness_run({u"'ap_test' ⎕CMD 'basic'"}).errors.empty());
    ChanHooks saved = chan_hooks;
    processor_read = saved.read;
    chan_hooks.read = read_after_interrupt;
    HarnessError e = harness_error(u"r←2 Add 3");
    chan_hooks = saved;
    signals_reset();
    EXPECT_EQ(e.number, EN_INTERRUPT);
    EXPECT_EQ(e.source, "ap");
    EXPECT_EQ(e.line, AP_LINE_INTERRUPT_AFTER);
    EXPECT_EQ(harness_error(u"r").number, EN_VALUE) << "the result went with the interrupt";
    HarnessRun r = harness_run({u"2 Add 3"});
    EXPECT_TRUE(r.errors.empty());
    EXPECT_EQ(r.output, "5\n");
    ap_lifecycle_handler(1);
}

// Event 6 erases every processor's name, also the values that a suspended function's
// localisation keeps to put back.
TEST_F(ApCall, ClearingTheWorkspaceErasesProcessorNames) {
    std::string path = std::string(AP_TEST_DIR) + ":" + getenv("PATH");
    setenv("PATH", path.c_str(), 1);
    HarnessRun r = harness_run({u"'ap_test' ⎕CMD 'basic'", u"⎕FX 'f;Neg' 'Neg←1' '÷0'", u"f",
                                u"⎕NC 'Add' 'Neg'"});
    ASSERT_EQ(r.errors.size(), 1u);  // f stops at ÷0 with Neg localised
    EXPECT_EQ(r.output, "f\n3.6 2.1\n");
    ap_lifecycle_handler(6);
    r = harness_run({u"⎕NC 'Add' 'Echo' 'Neg'", u"→", u"⎕NC 'Add' 'Echo' 'Neg'"});
    EXPECT_TRUE(r.errors.empty());
    EXPECT_EQ(r.output, "0 0 2.1\n0 0 0\n") << "Neg's saved value went too";
    for (Word v = root_slot(RT_AP_RECORDS); (uint64_t)v >= SMALL_CODE_LIMIT; v = ws_ptr(v)[APR_NEXT])
        EXPECT_EQ(ws_ptr(v)[1], 1) << "only the list holds a record";
    ap_lifecycle_handler(1);
}

}  // namespace
