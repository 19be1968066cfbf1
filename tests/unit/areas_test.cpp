// The session's buffer areas: sizes from the settings, the initial free block, the
// function-key and history heap-full rules, and the walk that finds references into the
// workspace.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "childproc.h"
#include "err.h"
#include "harness.h"
#include "memory/memarea.h"
#include "memory/walks/wscheck.h"
#include "session/areas.h"
#include "syserr.h"
#include "testheap.h"
#include "testpaths.h"

struct SessionAreas : ::testing::Test {
    void SetUp() override { harness_begin(); }
    void TearDown() override {
        ws_select_heap(HEAP_WS);
        root_slot(RT_SESSION_RECORD) = 0;
        session_areas_free();
        for (const char *s : {"LOG_SIZE", "HISTORY_SIZE", "PFKEY_SIZE", "INPUT_SIZE"}) unsetenv(s);
        harness_end();
    }
};

TEST_F(SessionAreas, SizesAndInitialBlock) {
    struct Case {
        const char *log;
        uint64_t bytes;
    } cases[] = {{nullptr, 819200}, {"64", 81920}, {"10", 81920}, {"1M", 1048576}, {"2M", 2097152}};
    for (const Case &c : cases) {
        if (c.log) setenv("LOG_SIZE", c.log, 1);
        else unsetenv("LOG_SIZE");
        session_buffers_init(false);
        EXPECT_EQ(session_area_bytes(AREA_LOG), c.bytes) << (c.log ? c.log : "unset");
        for (int a = AREA_PFKEY; a <= AREA_HISTORY; a++) {
            EXPECT_EQ(session_area_bytes(a), 10240u);
            const HeapState *h = HeapTable[a];
            EXPECT_EQ(h->start[0], 10240 / 8 - 1);  // one free block, then the end mark
            EXPECT_EQ(h->start[10240 / 8 - 1], 0);
            EXPECT_EQ(h->rover, h->start);
            EXPECT_EQ(h->full_hook, SessionAreaTable[a].full);
        }
        EXPECT_EQ(ws_current_heap(), HEAP_WS);
        session_areas_free();
        EXPECT_EQ(HeapTable[AREA_LOG]->memory, nullptr);
    }
}

// Fills the current area with blocks of n words until its hook raises.
static void areas_fill(Word n) {
    for (;;) ws_alloc_array(ET_CHAR8, 1, n)[1] = 1;
}

TEST_F(SessionAreas, PfkeyFullIsLimitError) {
    session_buffers_init(false);
    ws_select_heap(AREA_PFKEY);
    AplErr e = apl_catch([] { areas_fill(800); });
    ws_select_heap(HEAP_WS);
    EXPECT_EQ(e.number, (uint32_t)EN_LIMIT);
    EXPECT_EQ(e.detail, 80);
    EXPECT_EQ(e.line, 4606);
    EXPECT_EQ(e.source, "sm.c");
}

// A history entry in area 3: older link, one slot, the text.
static Word *areas_history_entry(Word *older, Word text_words) {
    Word *t = ws_alloc_array(ET_CHAR32, 1, text_words * 2);
    Word *e = ws_alloc_words(6);
    e[1] = 1;
    e[2] = 0x5245;
    e[3] = ws_word(older);
    e[4] = 1;
    e[5] = ws_word(t);
    t[1] = 1;
    return e;
}

TEST_F(SessionAreas, HistoryFullDropsOldestThenLimit) {
    session_buffers_init(false);
    // A stand-in session record in the workspace holds the newest entry in word 7.
    Word *rec = ws_alloc_words(22);
    memset(rec + 1, 0, 21 * 8);
    rec[1] = 1;
    rec[2] = 0x5C05;
    rec[4] = 8;
    root_slot(RT_SESSION_RECORD) = ws_word(rec);
    ws_select_heap(AREA_HISTORY);
    Word *oldest = areas_history_entry(nullptr, 600);
    Word *middle = areas_history_entry(oldest, 600);
    Word *scratch = areas_history_entry(middle, 1);
    rec[SESSION_HISTORY_WORD] = ws_word(scratch);
    ws_free_block(ws_alloc_words(500));  // room only once the oldest has gone
    EXPECT_EQ(ws_ptr(scratch[HISTORY_OLDER]), middle);
    EXPECT_EQ(middle[HISTORY_OLDER], 0);
    AplErr e = apl_catch([] { ws_alloc_words(1250); });
    ws_select_heap(HEAP_WS);
    EXPECT_EQ(scratch[HISTORY_OLDER], 0);
    EXPECT_EQ(e.number, (uint32_t)EN_LIMIT);
    EXPECT_EQ(e.line, 4616);
    EXPECT_EQ(session_area_check(AREA_HISTORY), 2);  // the scratch entry and its text
}

static RecoveryPoint *areas_point;
static void areas_sys_error_jump(int code) { err_jump(areas_point, code); }

TEST_F(SessionAreas, CheckFindsReferenceIntoWorkspace) {
    session_buffers_init(false);
    Word *ws_text = ws_alloc_array(ET_CHAR32, 1, 3);
    ws_select_heap(AREA_HISTORY);
    Word *entry = areas_history_entry(nullptr, 1);
    ws_select_heap(HEAP_WS);
    session_areas_check();  // clean
    Word own = entry[HISTORY_TEXT];
    entry[HISTORY_TEXT] = ws_word(ws_text);
    RecoveryPoint point;
    areas_point = &point;
    sys_error_hook = areas_sys_error_jump;
    EXPECT_EQ(err_try(&point, [] { session_areas_check(); }), 68);
    sys_error_hook = nullptr;
    EXPECT_EQ(ws_check_guarded(), 68);  // the heap check walks the areas first
    EXPECT_EQ(ws_current_heap(), HEAP_WS);
    entry[HISTORY_TEXT] = own;
    ws_free_block(ws_text);
}

// A first log area that cannot be had ends the program after the message: LOG_SIZE=2G under an
// address-space limit of 1 GB. (The sanitizer's shadow memory does not start under such a limit.)
TEST(SessionAreasProcess, ALogTooLargeForTheAddressSpaceEndsTheProgram) {
    SKIP_UNDER_ASAN();
    char home[] = "/tmp/quorva_areas_XXXXXX";
    ASSERT_NE(mkdtemp(home), nullptr);
    std::string h = std::string("HOME=") + home;  // made before the fork: the child only execs
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    pid_t pid = fork();
    if (pid == 0) {
        rlimit limit = {1ull << 30, 1ull << 30};
        setrlimit(RLIMIT_AS, &limit);
        int in = open("/dev/null", O_RDONLY);
        dup2(in, 0);
        dup2(out[1], 1);
        dup2(out[1], 2);
        for (int fd = 3; fd < 64; fd++) close(fd);
        child_signal_defaults();
        const char *argv[] = {QUORVA_EXE, "-script", nullptr};
        const char *envp[] = {"LOG_SIZE=2G", "PATH=/usr/bin:/bin", h.c_str(), nullptr};
        execve(argv[0], const_cast<char **>(argv), const_cast<char **>(envp));
        _exit(127);
    }
    close(out[1]);
    std::string text;
    char buf[1024];
    for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) text.append(buf, (size_t)n);
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    rmdir(home);
    ASSERT_TRUE(WIFEXITED(status)) << text;
    EXPECT_EQ(WEXITSTATUS(status), 1) << text;
    EXPECT_NE(text.find("There is insufficient free contiguous memory to obtain a 2048 MB session log"),
              std::string::npos) << text;
}
