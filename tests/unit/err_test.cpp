// The road of an error: recording, the start-up jump, the main loop's catch and finish, hooks,
// guards and the exit codes.
#include <gtest/gtest.h>

#include <algorithm>

#include <string>

#include "app.h"
#include "names/events.h"
#include "sysfns/errtext.h"
#include "testheap.h"

namespace {

// Plays the main loop: arms its error point, marks it started, and undoes all that after.
struct MainLoop : ::testing::Test {
    RecoveryPoint point;
    void SetUp() override {
        testheap_init();
        err_main_point = &point;
        err_main_started = 1;
        err_number = 0;
        err_hook = err_host_hook = nullptr;
    }
    void TearDown() override {
        err_main_started = 0;
        err_main_point = nullptr;
        err_hook = err_host_hook = nullptr;
        testheap_free();
    }
    // Raises under the loop's point and answers the value its catch saw.
    template <class Body> int run(Body body) { return err_try(&point, body); }
    // The loop's second half: finish the trap, which jumps back with 52.
    int finish() { return err_try(&point, [] { err_trap_finish(); }); }
};

TEST(ErrRaise, RecordsAndCutsLongSourceNames) {
    std::string longname(100, 'x');
    AplErr e = apl_catch([&] { err_raise(EN_DOMAIN, 77, 0x500000001ull, longname.c_str(), 4321); });
    EXPECT_TRUE(e.raised);
    EXPECT_EQ(e.number, EN_DOMAIN);
    EXPECT_EQ(e.detail, 77);
    EXPECT_EQ(e.os, 0x500000001ull);
    EXPECT_EQ(e.source, std::string(63, 'x'));
    EXPECT_EQ(e.line, 4321);
}

TEST(ErrRaise, BeforeTheMainLoopOnlyTheStartupJump) {
    ErrHook hook = [](uint32_t) { ADD_FAILURE() << "hook called before the main loop"; };
    err_hook = hook;
    err_number = 99;
    RecoveryPoint start;
    err_startup_point = &start;
    int v = err_try(&start, [] { err_raise(EN_SYNTAX, 0, 0, "scan", 1); });
    err_startup_point = nullptr;
    EXPECT_EQ(v, 1);
    EXPECT_EQ(err_number, 99u);
    EXPECT_EQ(err_hook, hook);
    err_hook = nullptr;
}

TEST(ErrRaise, RaiseIf) {
    EXPECT_FALSE(apl_catch([] { err_raise_if(0); }).raised);
    AplErr e = apl_catch([] { err_raise_if(EN_LENGTH); });
    EXPECT_EQ(e.number, EN_LENGTH);
    EXPECT_EQ(e.source, "aplmain");
    EXPECT_EQ(e.line, 1316);
}

TEST_F(MainLoop, RecordedNumbers) {
    struct { uint32_t raised; uint64_t recorded; } cases[] = {
        {EN_DOMAIN, EN_DOMAIN},
        {EN_FILE_TIED_REMOTELY, EN_FILE_TIED},
        {EN_FILE_ACCESS_CONVERTING, EN_FILE_ACCESS},
        {EN_FILE_SYSTEM_NO_SPACE, EN_FILE_SYSTEM_NO_SPACE},
        {EN_INTERRUPT, EN_INTERRUPT},
        {EN_CUTBACK, 4242},  // leaves ⎕EN alone
    };
    for (auto &c : cases) {
        err_number = 4242;
        EXPECT_EQ(run([&] { err_raise(c.raised, 0, 0, "test", 1); }), 1);
        EXPECT_EQ(err_number, 4242u) << "recorded before the loop finished the trap";
        EXPECT_EQ(finish(), 52);
        EXPECT_EQ(err_number, c.recorded) << c.raised;
    }
}

TEST_F(MainLoop, LocalRootReleasedBeforeTheThrow) {
    Word *a = ws_alloc_array(ET_INT32, 1, 3);
    Word *b = ws_alloc_array(ET_INT32, 1, 3);
    b[1] = 2;
    int v = run([&] {
        LocalRoot ra, rb;
        roots_link(&ra, ws_word(a));
        roots_link(&rb, ws_word(b));
        err_raise(EN_DOMAIN, 0, 0, "test", 1);
    });
    EXPECT_EQ(v, 1);
    EXPECT_EQ(roots_head, nullptr);
    EXPECT_GT(a[0], 0);  // freed
    EXPECT_EQ(b[1], 1);  // one reference dropped
    finish();
}

TEST_F(MainLoop, FinishReleasesRegistersAndCallsHostHookOnce) {
    static int calls;
    static uint32_t seen;
    calls = 0;
    err_host_hook = [](uint32_t en) {
        calls++;
        seen = en;
    };
    Word *a = ws_alloc_array(ET_INT32, 1, 3);
    Rarg() = ws_word(a);
    run([] { err_raise(EN_INDEX, 0, 0, "test", 1); });
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(finish(), 52);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(seen, (uint32_t)EN_INDEX);
    EXPECT_EQ(err_host_hook, nullptr);
    EXPECT_EQ(Rarg(), 0);
    EXPECT_GT(a[0], 0);
    run([] { err_raise(EN_INDEX, 0, 0, "test", 1); });
    finish();
    EXPECT_EQ(calls, 1);
}

TEST_F(MainLoop, GuardGetsItsOwnErrorsBack) {
    static int outer_calls;
    outer_calls = 0;
    ErrHook outer = [](uint32_t) { outer_calls++; };
    err_hook = outer;
    uint32_t en = err_guarded([] { err_raise(EN_RANK, 0, 0, "test", 1); });
    EXPECT_EQ(en, (uint32_t)EN_RANK);
    EXPECT_EQ(err_hook, outer);  // restored after an error
    EXPECT_EQ(err_guarded([] {}), 0u);
    EXPECT_EQ(err_hook, outer);  // and after none
    EXPECT_EQ(outer_calls, 0);

    // Nested guards: the inner one takes the error, the outer goes on.
    err_hook = nullptr;
    uint32_t inner = 0;
    uint32_t outer_en = err_guarded([&] {
        inner = err_guarded([] { err_raise(EN_LENGTH, 0, 0, "test", 2); });
        err_raise(EN_VALUE, 0, 0, "test", 3);
    });
    EXPECT_EQ(inner, (uint32_t)EN_LENGTH);
    EXPECT_EQ(outer_en, (uint32_t)EN_VALUE);
    EXPECT_EQ(err_hook, nullptr);
}

TEST_F(MainLoop, HookIsOneShot) {
    static int calls;
    calls = 0;
    err_hook = [](uint32_t) { calls++; };  // returns: the error goes on to the loop
    EXPECT_EQ(run([] { err_raise(EN_DOMAIN, 0, 0, "test", 1); }), 1);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(err_hook, nullptr);
    finish();
}

TEST_F(MainLoop, WorkerThreadErrorsStayOnTheWorker) {
    RecoveryPoint worker;
    err_worker_thread = true;
    err_thread_point = &worker;
    err_number = 7;
    int v = err_try(&worker, [] { err_raise(EN_DOMAIN, 1, 0, "arith", 12); });
    err_worker_thread = false;
    err_thread_point = nullptr;
    EXPECT_EQ(v, 1);
    EXPECT_EQ(err_last.number, (uint32_t)EN_DOMAIN);
    EXPECT_EQ(err_number, 7u);
}

TEST_F(MainLoop, ShutdownJumpsBackWithMinusOne) {
    RecoveryPoint down;
    err_shutdown_point = &down;
    int v = err_try(&down, [] { err_raise(EN_SHUTDOWN, 0, 0, "test", 1); });
    err_shutdown_point = nullptr;
    EXPECT_EQ(v, -1);
    EXPECT_EQ(err_hook, nullptr);
}

TEST_F(MainLoop, ExitCodes) {
    EXPECT_EXIT(
        {
            app_exit_code = 7;
            err_raise(EN_EXIT, 0, 0, "host", 378);
        },
        ::testing::ExitedWithCode(7), "");
    EXPECT_EXIT(
        {
            app_exit_code = 7;
            err_input_ended = 1;
            err_raise(EN_EXIT, 0, 0, "host", 378);
        },
        ::testing::ExitedWithCode(2), "");
    EXPECT_EXIT(err_raise(EN_EXIT_FAILED_IO, 0, 0, "test", 1), ::testing::ExitedWithCode(2), "");
}

TEST_F(MainLoop, ErrorDuringExitIsSystemError350) {
    EXPECT_EXIT(
        {
            EvtHandlerTable[3] = [](int) { err_raise(EN_DOMAIN, 0, 0, "test", 1); };
            err_raise(EN_EXIT, 0, 0, "host", 378);
        },
        ::testing::ExitedWithCode(3), "Syserror: 350");
}

TEST_F(MainLoop, BroadcastRunsEveryHandlerThenRaisesTheFirstError) {
    static std::string order;
    order.clear();
    EvtHandler saved[EVT_HANDLERS];
    std::copy(EvtHandlerTable, EvtHandlerTable + EVT_HANDLERS, saved);
    for (auto &h : EvtHandlerTable) h = nullptr;  // only the test's handlers
    EvtHandlerTable[0] = [](int) { order += 'a'; };
    EvtHandlerTable[1] = [](int) {
        order += 'b';
        err_raise(EN_LENGTH, 0, 0, "test", 1);
    };
    EvtHandlerTable[2] = [](int) {
        order += 'c';
        err_raise(EN_RANK, 0, 0, "test", 2);
    };
    uint32_t en = err_guarded([] { evt_broadcast(EVT_READY); });
    EXPECT_EQ(order, "abc");
    EXPECT_EQ(en, (uint32_t)EN_LENGTH);
    order.clear();
    err_guarded([] { evt_broadcast(EVT_ENDING); });
    EXPECT_EQ(order, "cba");
    std::copy(saved, saved + EVT_HANDLERS, EvtHandlerTable);
}

// The first handler's error comes back with the message its inserts made, though a later
// handler's error formatted another message meanwhile.
TEST_F(MainLoop, BroadcastKeepsTheFirstErrorsInserts) {
    static uint32_t row = 0;
    for (uint32_t i = 1; i < 565 && !row; i++)
        if (std::u16string(dmx_message_format(i)) == u"%ls is not a function") row = i;
    ASSERT_NE(row, 0u);
    EvtHandler saved[EVT_HANDLERS];
    std::copy(EvtHandlerTable, EvtHandlerTable + EVT_HANDLERS, saved);
    for (auto &h : EvtHandlerTable) h = nullptr;
    EvtHandlerTable[0] = [](int) { err_raise(EN_VALUE, (int32_t)row, 0, "test", 1, u"foo"); };
    EvtHandlerTable[1] = [](int) { err_raise(EN_RANK, (int32_t)row, 0, "test", 2, u"bar"); };
    ErrInsertFormatter formatter = err_insert_formatter;
    uint32_t en = err_guarded([] { evt_broadcast(EVT_READY); });
    std::copy(saved, saved + EVT_HANDLERS, EvtHandlerTable);
    EXPECT_EQ(en, (uint32_t)EN_VALUE);
    EXPECT_EQ(std::u16string(dmx_last_message()), u"foo is not a function");
    EXPECT_EQ(err_insert_formatter, formatter);
}

}  // namespace
