// External-thread request records against a mock bridge thread: a std::thread of the test posts
// through xthread_post and answers the way the bridge would, while the interpreter runs on the
// test's main thread. The two hand over through the record's state word and the wake hub only,
// and every wait has a watchdog of a few seconds that fails the test instead of hanging.
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <functional>
#include <mutex>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "core/aplmain.h"
#include "core/parseint.h"
#include "census.h"
#include "controls/weakrefs.h"
#include "harness.h"
#include "dotnet/bridge.h"
#include "dotnet/complus.h"
#include "dotnet/netobjects.h"
#include "gui/guiobj.h"
#include "com/vconv.h"
#include "com/comobject.h"
#include "host/com/com.h"
#include "host/system/sync.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/util.h"
#include "names/events.h"
#include "names/ns.h"
#include "names/symtab.h"
#include "oo/classes.h"
#include "operators/op.h"
#include "sysfns/loadguard.h"
#include "sysfns/syscmds/syscoms_internal.h"
#include "syserr.h"
#include "testheap.h"
#include "threads/thread_table.h"
#include "threads/xthread.h"
#include "embed.h"
#include "gui/dialogs/metaview.h"
#include "memory/walks/wscheck.h"
#include "status.h"

namespace {

const uint64_t WATCHDOG_MS = 5000;

// The fake bridge table: .NET values are integers; an APL value goes over as its first item.
BridgeFn bridge_table[128];
std::atomic<int> releases;

Word fake_to_apl(const BridgeFn *, void *, uint64_t value, int) {
    return ws_word(pk_int_scalar((int32_t)value));
}
uint64_t fake_to_net(const BridgeFn *, void *, Word *slot, uint64_t, uint64_t) {
    return pi_is_block(*slot) ? (uint64_t)pk_item_as_int(ws_ptr(*slot), 0, -1) : 0;
}
uint64_t fake_exception(const BridgeFn *, void *, int32_t number, const char16_t *text, const char16_t *,
                        const char16_t *) {
    return 1000 + (uint64_t)number + (text && text[0] ? 0 : 500);  // a message was given
}
int fake_release(const BridgeFn *, void *, uint64_t) {
    releases++;
    return 0;
}
int fake_new_thread(const BridgeFn *, void *, XThreadReq *record) {
    __atomic_store_n(&record->thread_bridge, (uint64_t)(uintptr_t)bridge_table, __ATOMIC_RELEASE);
    return 0;
}

// The bridge's threads of attached records, as the offload tests make them: each runs the
// script on its record, after taking the record's os thread and storing its bridge table.
std::function<void(XThreadReq *)> bridge_script;
std::vector<std::thread> bridge_threads;
std::mutex bridge_threads_lock;
int spawning_new_thread(const BridgeFn *, void *, XThreadReq *record) {
    std::lock_guard<std::mutex> g(bridge_threads_lock);
    bridge_threads.emplace_back([record, script = bridge_script] {
        record->os_thread = xthread_self();
        __atomic_store_n(&record->thread_bridge, (uint64_t)(uintptr_t)bridge_table, __ATOMIC_RELEASE);
        script(record);
    });
    return 0;
}
void join_bridge_threads() {
    std::lock_guard<std::mutex> g(bridge_threads_lock);
    for (std::thread &t : bridge_threads) t.join();
    bridge_threads.clear();
}

struct XThread : ::testing::Test {
    void SetUp() override {
        harness_begin();
        bridge_table[BRIDGE_TO_APL] = bridge_fn(fake_to_apl);
        bridge_table[BRIDGE_FROM_APL] = bridge_fn(fake_to_net);
        bridge_table[BRIDGE_MAKE_EXCEPTION] = bridge_fn(fake_exception);
        bridge_table[BRIDGE_RELEASE] = bridge_fn(fake_release);
        bridge_table[BRIDGE_NEW_THREAD] = bridge_fn(fake_new_thread);
        bridge_test_install(bridge_table);
        releases = 0;
    }
    void TearDown() override {
        join_bridge_threads();
        while (XThreadReq *r = xthread_list()) xthread_free(r, 0);
        bridge_test_install(nullptr);
        xthread_main_attached = 0;
        xthread_hosted = 0;
        xthread_bridge_unloading = 0;
        while (xthread_request_pending()) {}
        weak_ref_drop_table();
        harness_end();
    }
};

// A space named ns holding the definitions, weakly referenced by number 1 (and by the next
// numbers when asked) in a table of WEAK_REF_GROWTH entries.
void make_target(const std::vector<std::u16string> &lines, Word numbers = 1) {
    harness_run({u"ns←⎕NS ''"});
    harness_run(lines);
    for (Word i = 0; i < numbers; i++) harness_run({u"0⊣2450⌶ns"});
}

// An error raised outside the main loop, caught at a start-up point of the test's own (a direct
// call of an earlier test entered the loop, which leaves the loop's error point marked as used).
template <class Body> AplErr catch_error(Body body) {
    int started = err_main_started;
    err_main_started = 0;
    AplErr e = apl_catch(body);
    err_main_started = started;
    return e;
}

// Waits on the record's own object; false when the watchdog fired.
bool wait_wake(XThreadReq *r) { return hub_sem_wait(r->own_sem, WATCHDOG_MS); }

// Answers the interpreter with state s.
void answer(XThreadReq *r, int32_t s) {
    xthread_set_state(r, s);
    hub_sem_release(r->reply_sem);
}

// Spins (yielding) until the flag is set; false when the watchdog fired.
bool wait_flag(const std::atomic<bool> &flag) {
    for (int i = 0; i < (int)WATCHDOG_MS; i++) {
        if (flag) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return flag;
}

// A call template: the name, weak reference 1, the .NET argument.
XThreadReq call_template(const char16_t *name, uint64_t argument) {
    XThreadReq t{};
    t.name = name;
    t.by_ref = 1;
    t.index = 1;
    t.net_args = argument;
    t.thread_bridge = (uint64_t)(uintptr_t)bridge_table;  // the thread's calls are served by it
    return t;
}

// What the mock saw when the interpreter handed back a call.
struct MockSeen {
    int32_t state = -1, code = 0;
    int64_t value = -1;
    uint64_t exception = 0;
};

// The mock posts a call and waits for it to come back (state 3, 29 or 75), reads it and
// answers with 30; after a call in an APL thread it takes the wake that follows the pop.
struct MockCall {
    std::thread thread;
    std::atomic<bool> posted{false};
    XThreadReq *record = nullptr;
    MockSeen seen;
    void start(XThreadReq tmpl, int32_t answer_state = XS_ATTACHED, XThreadReq *on = nullptr) {
        thread = std::thread([this, tmpl, answer_state, on]() mutable {
            uint64_t me = on ? on->os_thread : xthread_self();
            record = xthread_post(me, XS_CALL, on ? on : &tmpl, nullptr);
            posted = true;
            if (!wait_wake(record)) return;
            seen.state = xthread_state(record);
            seen.code = record->result_code;
            seen.exception = record->exception;
            if (seen.state == XS_CALL_DONE && pi_is_block(record->root_b.value))
                seen.value = pk_item_as_int(ws_ptr(record->root_b.value), 0, -1);
            if (seen.state == XS_DIRECT_DONE) seen.value = (int64_t)record->result;
            if (seen.state == XS_FAILED) return;
            answer(record, answer_state);
            if (seen.state == XS_CALL_DONE) wait_wake(record);  // the wake after the pop
        });
    }
    void join() { thread.join(); }
};

// ---- Calls into APL ----

// A new record gets a new APL thread that parks after the call; the record goes 1 → 2 → 3 with
// f's result in root B and gets its pushed state back; a second call reuses the thread.
TEST_F(XThread, CallRunsInANewParkedThread) {
    make_target({u"ns.f←{⍵+1}"});
    MockCall mock;
    mock.start(call_template(u"f", 41));
    ASSERT_TRUE(wait_flag(mock.posted));
    XThreadReq *r = mock.record;
    EXPECT_EQ(xthread_state(r), XS_CALL);
    EXPECT_EQ(r->apl_thread, -1);
    xthread_service();
    EXPECT_EQ(xthread_state(r), XS_CALL_RUNNING);
    ASSERT_EQ(r->apl_thread, 1);
    Word *t = thread_by_number(1);
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(t[TR_FLAGS] & TF_PARK);
    EXPECT_EQ(t[TR_WAIT], WC_PENDING);
    HarnessRun run = harness_run({u"2+2"});
    mock.join();
    EXPECT_EQ(run.output, "4\n") << "nothing of the call shows in the session";
    EXPECT_TRUE(run.errors.empty());
    EXPECT_EQ(mock.seen.state, XS_CALL_DONE);
    EXPECT_EQ(mock.seen.value, 42);
    EXPECT_EQ(xthread_state(r), XS_NEW) << "the pushed state is back";
    EXPECT_EQ(r->root_b.value, 0);
    EXPECT_EQ(thread_wait_code(1), WC_PARKED);

    MockCall again;
    again.start(XThreadReq{}, XS_ATTACHED, r);
    ASSERT_TRUE(wait_flag(again.posted));
    r->index = 1;
    r->net_args = 99;
    harness_run({u"0"});
    again.join();
    EXPECT_EQ(again.seen.value, 100);
    EXPECT_EQ(r->apl_thread, 1);
    EXPECT_EQ(thread_count(), 2) << "the parked thread took the second call";
}

// Calls that cannot start: state 29 with the code at 296, the pushed state popped first.
TEST_F(XThread, FailedStarts) {
    make_target({u"ns.v←5", u"ns.f←{⍵}"});
    struct Case {
        const char16_t *name;
        uint64_t index;
        int32_t error;
    } cases[] = {
        {u"v", 1, XE_NO_FUNCTION},      // a variable
        {u"nothing", 1, XE_NO_FUNCTION},
        {u"f", 2, XE_TARGET_GONE},      // the weak entry no longer holds a space
    };
    for (const Case &c : cases) {
        MockCall mock;
        XThreadReq t = call_template(c.name, 0);
        t.index = c.index;
        mock.start(t);
        ASSERT_TRUE(wait_flag(mock.posted));
        xthread_service();
        mock.join();
        EXPECT_EQ(mock.seen.state, XS_FAILED) << (int)c.error;
        EXPECT_EQ(mock.record->error, c.error);
        EXPECT_EQ(thread_count(), 1);
        xthread_free(mock.record, 0);
    }
    // A number beyond the table fails the call and signals DOMAIN ERROR.
    MockCall mock;
    XThreadReq t = call_template(u"f", 0);
    t.index = WEAK_REF_GROWTH + 1;
    mock.start(t);
    ASSERT_TRUE(wait_flag(mock.posted));
    HarnessRun run = harness_run({u"0"});
    mock.join();
    ASSERT_EQ(run.errors.size(), 1u);
    EXPECT_EQ(run.errors[0].number, (uint32_t)EN_DOMAIN);
    EXPECT_EQ(mock.seen.state, XS_FAILED);
    EXPECT_EQ(mock.record->error, XE_TARGET_GONE);
}

// An APL error inside the function: state 3 with its number at 228 and the bridge's exception
// at 160; the session shows nothing, and the thread parks.
TEST_F(XThread, ErrorInTheFunctionGoesBack) {
    make_target({u"ns.f←{⍵÷0}"});
    MockCall mock;
    mock.start(call_template(u"f", 3));
    ASSERT_TRUE(wait_flag(mock.posted));
    HarnessRun run = harness_run({u"1"});
    mock.join();
    EXPECT_EQ(run.output, "1\n");
    EXPECT_TRUE(run.errors.empty());
    EXPECT_EQ(mock.seen.state, XS_CALL_DONE);
    EXPECT_EQ(mock.seen.code, (int32_t)EN_DOMAIN);
    EXPECT_EQ(mock.seen.exception, 1000u + EN_DOMAIN);
    EXPECT_EQ(mock.record->result_code, 0) << "cleared after the answer";
    EXPECT_EQ(mock.record->exception, 0u);
    EXPECT_EQ(thread_wait_code(1), WC_PARKED);
}

// A record bound to APL thread 0 runs the call inside the service pass and ends in state 75
// with the result at 144; an error there comes back at 228.
TEST_F(XThread, DirectCallOnThreadZero) {
    make_target({u"ns.f←{⍵×2}", u"ns.g←{⍵÷0}"});
    struct Case {
        const char16_t *name;
        int64_t result;
        int32_t code;
    } cases[] = {{u"f", 42, 0}, {u"g", 0, (int32_t)EN_DOMAIN}};
    for (const Case &c : cases) {
        XThreadReq t = call_template(c.name, 21);
        XThreadReq *r = xthread_post(4242, XS_BIND_MAIN, &t, nullptr);
        ASSERT_EQ(r->apl_thread, 0);
        xthread_set_state(r, XS_ATTACHED);  // the thread moves 62 on itself
        MockCall mock;
        mock.start(XThreadReq{}, XS_ATTACHED, r);
        ASSERT_TRUE(wait_flag(mock.posted));
        xthread_service();
        mock.join();
        EXPECT_EQ(mock.seen.state, XS_DIRECT_DONE) << (char)c.name[0];
        EXPECT_EQ(mock.seen.value, c.result);
        EXPECT_EQ(r->result_code, c.code);
        EXPECT_EQ(thread_count(), 1);
        xthread_free(r, 0);
    }
    EXPECT_EQ(harness_run({u"3+4"}).output, "7\n") << "the session goes on";
}

// One declared right-argument item: the argument comes enclosed.
TEST_F(XThread, OneDeclaredItemEnclosesTheArgument) {
    make_target({u"ns.f←{≡⍵}"});
    for (auto [signature, depth] : {std::pair<const char16_t *, int64_t>{u"Int32", 1},
                                    {u"Int32,String", 0}, {nullptr, 0}}) {
        MockCall mock;
        XThreadReq t = call_template(u"f", 7);
        t.signature = signature;
        mock.start(t);
        ASSERT_TRUE(wait_flag(mock.posted));
        harness_run({u"0"});
        mock.join();
        EXPECT_EQ(mock.seen.value, depth) << (signature ? "signed" : "none");
        xthread_free(mock.record, 0);
    }
}

// ---- Posting rules ----

TEST_F(XThread, PostingRules) {
    // A call posted while the record runs one (state 2) pushes 2; 2 is back afterwards.
    XThreadReq t{};
    XThreadReq *r = xthread_post(501, XS_RELEASE, &t, nullptr);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(xthread_state(r), XS_NEW);
    xthread_set_state(r, XS_CALL_RUNNING);
    EXPECT_EQ(xthread_post(501, XS_CALL, &t, nullptr), r);
    EXPECT_EQ(xthread_state(r), XS_CALL);
    xthread_pop_state(r);
    EXPECT_EQ(xthread_state(r), XS_CALL_RUNNING);
    // Any other code to a busy record is ignored, but the interpreter is woken.
    while (xthread_request_pending()) {}
    for (int32_t code : {(int32_t)XS_TERMINATE, (int32_t)XS_TEXT, (int32_t)XS_DETACH}) {
        xthread_post(501, code, &t, nullptr);
        EXPECT_EQ(xthread_state(r), XS_CALL_RUNNING) << code;
        EXPECT_TRUE(xthread_request_pending()) << code;
    }
    // 33 while the bridge unloads is answered 34 at once, with the template.
    xthread_bridge_unloading = 1;
    XThreadReq u{};
    EXPECT_EQ(xthread_post(502, XS_UNLOAD, &u, nullptr), &u);
    EXPECT_EQ(xthread_state(&u), XS_UNLOADED);
    EXPECT_EQ(xthread_list(), r) << "nothing queued";
    EXPECT_EQ(r->next, nullptr);
}

// Codes 5, 7, 41 and 69 posted from the interpreter's own thread are carried out at once on the
// template; nothing is queued.
TEST_F(XThread, OwnThreadPostsRunAtOnce) {
    make_target({u"ns.v←17"});
    xthread_register_self(0x55);
    XThreadReq *own = xthread_list();
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->own_thread, 1);
    EXPECT_EQ(own->apl_thread, 0);
    EXPECT_EQ(xthread_state(own), XS_ATTACHED);
    struct Case {
        int32_t code, state;
    } cases[] = {{XS_NEW_INSTANCE, XS_INSTANCE_MADE}, {XS_NEW_TYPE, XS_TYPE_MADE},
                 {XS_SET_BY_NAME, XS_NEW}};
    for (const Case &c : cases) {
        XThreadReq t = call_template(u"v", 0);
        t.thread_bridge = (uint64_t)(uintptr_t)bridge_table;
        EXPECT_EQ(xthread_post(xthread_self(), c.code, &t, nullptr), &t) << c.code;
        EXPECT_EQ(xthread_state(&t), c.state) << c.code;
        if (c.code == XS_SET_BY_NAME) EXPECT_EQ(t.result, 17u) << "the member read";
        else EXPECT_EQ(t.thread_bridge, 0u);
        EXPECT_EQ(xthread_list(), own);
        EXPECT_EQ(own->next, nullptr);
    }
    XThreadReq b{};
    b.context[0] = 0x5A;
    EXPECT_EQ(xthread_post(xthread_self(), XS_BINDING, &b, nullptr), own);
    EXPECT_EQ(xthread_state(own), XS_BINDING_DONE);
    EXPECT_EQ(own->context[0], 0x5A);
    EXPECT_EQ(own->next, nullptr);
    // The service passes by the interpreter's idle record alone.
    xthread_set_state(own, XS_ATTACHED);
    xthread_service();
    EXPECT_EQ(xthread_list(), own);
}

// Request 73 hands weak references over; the next service clears them, and the space keeps its
// mark while another number names it. A number beyond the table is DOMAIN ERROR, and leaves no
// node behind.
TEST_F(XThread, ReleasedWeakReferences) {
    make_target({}, 2);
    Word *table = ws_ptr(root_slot(RT_WEAK_TABLE));
    Word *space = ns_space_of(table[5]);
    ASSERT_EQ(table[6], table[5]);
    uint64_t numbers[] = {1, 0};
    XThreadReq t{};
    t.release_array = numbers;
    t.release_count = 2;
    XThreadReq *r = xthread_post(601, XS_RELEASE, &t, nullptr);
    EXPECT_EQ(r->release_array, nullptr);
    EXPECT_EQ(r->release_count, 0u);
    ASSERT_NE(r->releases, nullptr);
    EXPECT_EQ(table[5], ws_word(space)) << "not before the service";
    xthread_service();
    EXPECT_EQ(table[5], 0);
    EXPECT_EQ(table[6], ws_word(space));
    EXPECT_TRUE(space[NS_FLAGS] & NSF_WEAK);
    EXPECT_EQ(r->releases, nullptr);
    uint64_t beyond[] = {WEAK_REF_GROWTH + 1};
    r->release_array = beyond;
    r->release_count = 1;
    xthread_post(601, XS_RELEASE, r, nullptr);
    EXPECT_EQ(catch_error([] { xthread_service(); }).number, (uint32_t)EN_DOMAIN);
    EXPECT_EQ(r->releases, nullptr);
}

// Waking a record whose object is gone does nothing, unless the diagnostic option (bit 0 of the
// debug flags) is on: system error 600.
TEST_F(XThread, AFailedWakeWithTheDiagnosticOption) {
    XThreadReq *r = xthread_new(0, nullptr, 1);
    int64_t own = r->own_sem;
    int64_t gone = hub_sem_create();
    hub_sem_close(gone);
    r->own_sem = gone;
    xthread_wake(r);
    uint32_t flags = ws_debug_flags;
    ws_debug_flags |= 1;
    static RecoveryPoint point;
    sys_error_hook = [](int code) { err_jump(&point, code); };
    int code = err_try(&point, [&] { xthread_wake(r); });
    sys_error_hook = nullptr;
    ws_debug_flags = flags;
    r->own_sem = own;
    EXPECT_EQ(code, 600);
}

// ---- Commands, life cycle, I-beam 2520, the exited-thread sweep ----

TEST_F(XThread, CommandRefusals) {
    // A call back into APL on the stack refuses )CLEAR with one line.
    Word *f = frame_push(0xBF, 0, 0);
    (void)f;
    harness_capture_channel();
    EXPECT_EQ(sync_check_cmd(")CLEAR", 1), 0x20u);
    harness_release_channel();
    EXPECT_EQ(harness_channel_text, U"Can't )CLEAR when the interpreter has called back into APL code\n");
    // The load guard asks the same question without a word.
    harness_capture_channel();
    EXPECT_EQ(load_guard_check(LG_EXTERNAL_CALLS, nullptr), 524u);
    harness_release_channel();
    EXPECT_EQ(harness_channel_text, U"");
    frame_pop();
    EXPECT_EQ(load_guard_check(LG_EXTERNAL_CALLS, nullptr), 0u);
    EXPECT_EQ(sync_check_cmd(")CLEAR", 1), 0u);
    // Attachments alone refuse only a hosted interpreter.
    XThreadReq t{};
    xthread_post(701, XS_RELEASE, &t, nullptr);
    EXPECT_EQ(sync_check_cmd(")LOAD", 0), 0u);
    xthread_hosted = 1;
    harness_capture_channel();
    EXPECT_EQ(sync_check_cmd(")LOAD", 1), 0x80000000u);
    harness_release_channel();
    EXPECT_EQ(harness_channel_text, U"Can't )LOAD with attachments to external threads.\n");
}

TEST_F(XThread, ClearRefusesWithACallbackOnTheStack) {
    harness_run({u"x←1"});
    frame_push(0xBF, 0, 0);
    harness_capture_channel();
    char32_t none[1] = {0};
    syscmd_clear(none, 0);
    harness_release_channel();
    frame_pop();
    EXPECT_EQ(harness_channel_text, U"Can't )CLEAR when the interpreter has called back into APL code\n");
    Word *x = harness_symbol(u"x");
    ASSERT_NE(x, nullptr) << "the workspace stays";
    EXPECT_NE(x[SYM_VALUE], 0);
}

TEST_F(XThread, LifeCycleAndMainAttachment) {
    xthread_lifecycle(3);  // no record: a fork is allowed
    XThreadReq t{};
    XThreadReq *r = xthread_post(801, XS_RELEASE, &t, nullptr);
    AplErr fork = catch_error([] { xthread_lifecycle(3); });
    EXPECT_EQ(fork.number, (uint32_t)EN_DOMAIN);
    EXPECT_EQ(fork.detail, XD_FORK);
    int64_t old = xthread_reply_sem();
    hub_sem_release(old);
    xthread_lifecycle(4);
    EXPECT_EQ(r->reply_sem, xthread_reply_sem());
    EXPECT_FALSE(hub_sem_take(xthread_reply_sem())) << "a new object";
    xthread_free(r, 0);

    HarnessRun run = harness_run({u"2520⌶1", u"2520⌶1", u"2520⌶0"});
    EXPECT_EQ(run.output, "0\n1\n1\n");
    XThreadReq *own = xthread_find_by_tid(0);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->own_thread, 1) << "the interpreter's own thread again";
    EXPECT_EQ(own->thread_bridge, (uint64_t)(uintptr_t)bridge_table) << "with the attached record's bridge table";
}

// Records no thread will ever answer must not hang the interpreter.
// A library whose thread-starting slot stores no table: the attach gives up after its bound
// (a virtual clock that moves a second at every look) with DOMAIN ERROR instead of waiting for
// ever, and 2520⌶1 changes nothing. A library that serves a record's calls on any thread
// starts no thread for it (slot 71 answers 1): a request to that record, or to the
// interpreter's own record from its own thread, answers -1 at once instead of waiting for an
// answer nothing gives.
int silent_new_thread(const BridgeFn *, void *, XThreadReq *) { return 0; }
int threadless_new_thread(const BridgeFn *, void *, XThreadReq *record) {
    __atomic_store_n(&record->thread_bridge, (uint64_t)(uintptr_t)bridge_table, __ATOMIC_RELEASE);
    return BRIDGE_THREAD_NONE;
}
uint64_t virtual_ms;
uint64_t stepping_clock() { return virtual_ms += 1000; }

TEST_F(XThread, RecordsWithoutAThreadNeverHang) {
    bridge_table[BRIDGE_NEW_THREAD] = bridge_fn(silent_new_thread);
    {
        struct ClockSwap {
            uint64_t (*real)() = thread_clock;
            ClockSwap() { thread_clock = stepping_clock; }
            ~ClockSwap() { thread_clock = real; }
        } clock;
        xthread_register_self((uint64_t)(uintptr_t)bridge_table);
        XThreadReq *own = xthread_find_by_tid(0);
        ASSERT_NE(own, nullptr);
        uint64_t table = own->thread_bridge;
        HarnessRun run = harness_run({u"2520⌶1"});
        ASSERT_EQ(run.errors.size(), 1u) << run.output;
        EXPECT_EQ(run.errors[0].number, (uint32_t)EN_DOMAIN);
        EXPECT_EQ(run.output, "");
        EXPECT_EQ(xthread_main_attached, 0) << "the flag stayed clear";
        EXPECT_EQ(xthread_find_by_tid(0), own);
        EXPECT_EQ(own->own_thread, 1) << "the interpreter's own thread serves thread 0 again";
        EXPECT_EQ(own->thread_bridge, table);
        EXPECT_EQ(xthread_state(own), XS_ATTACHED);
    }

    bridge_table[BRIDGE_NEW_THREAD] = bridge_fn(threadless_new_thread);
    uint64_t op[NET_DISPATCH_WORDS] = {};
    EXPECT_EQ(xthread_post_wait(0, op), -1) << "the interpreter's own record";
    HarnessRun run = harness_run({u"2520⌶1"});
    EXPECT_EQ(run.output, "0\n");
    XThreadReq *r = xthread_find_by_tid(0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->no_thread, 1);
    EXPECT_EQ(xthread_post_wait(0, op), -1) << "the attached record";
    EXPECT_EQ(xthread_state(r), XS_ATTACHED) << "nothing pushed";
    EXPECT_EQ(r->saved, nullptr);
    harness_run({u"⍬⊣2520⌶0"});
}

// A record whose thread has ended is marked 32 and freed by the next service.
TEST_F(XThread, SweepOfExitedThreads) {
    std::atomic<bool> posted{false};
    std::thread mock([&] {
        XThreadReq t{};
        xthread_post(xthread_self(), XS_RELEASE, &t, nullptr);
        posted = true;
    });
    mock.join();
    ASSERT_TRUE(posted);
    XThreadReq t{};
    XThreadReq *alive = xthread_post(901, XS_RELEASE, &t, nullptr);
    EXPECT_EQ(xthread_sweep_exited(), 1);
    ASSERT_NE(alive->next, nullptr);
    EXPECT_EQ(xthread_state(alive->next), XS_ENDED);
    EXPECT_EQ(xthread_state(alive), XS_NEW);
    xthread_service();
    EXPECT_EQ(alive->next, nullptr);
    EXPECT_EQ(xthread_list(), alive);
}

// Termination (43) in a forked child: life-cycle event 1 runs, the record reaches 44, and the
// child blocks until the test kills it.
int termination_pipe = -1;
void termination_handler(int event) {
    if (event == EVT_ENDING) (void)!write(termination_pipe, "E", 1);
}

TEST_F(XThread, TerminationInAForkedChild) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(fds[0]);
        termination_pipe = fds[1];
        EvtHandlerTable[EVT_HANDLERS - 1] = termination_handler;
        std::thread mock([&] {
            XThreadReq t{};
            XThreadReq *r = xthread_post(xthread_self(), XS_TERMINATE, &t, nullptr);
            if (wait_wake(r) && xthread_state(r) == XS_TERMINATED) (void)!write(fds[1], "4", 1);
        });
        mock.detach();
        for (int i = 0; i < 5000 && !xthread_list(); i++) usleep(1000);
        xthread_service();
        _exit(3);  // not reached: the interpreter sleeps once terminated
    }
    close(fds[1]);
    std::string got;
    pollfd p{fds[0], POLLIN, 0};
    while (got.size() < 2 && poll(&p, 1, (int)WATCHDOG_MS) > 0) {
        char c;
        if (read(fds[0], &c, 1) != 1) break;
        got += c;
    }
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    close(fds[0]);
    EXPECT_EQ(got, "E4");
    EXPECT_TRUE(WIFSIGNALED(status)) << "the child was still blocked";
}

// ---- Requests to a thread ----

// The mock's side of a request: waits until the record shows code, runs the answer, and
// releases the reply object.
void serve_once(XThreadReq *r, int32_t code, const std::function<void()> &answer_with,
                std::atomic<bool> *ok) {
    for (;;) {
        if (xthread_state(r) == code) break;
        if (!wait_wake(r)) return;
    }
    answer_with();
    *ok = true;
    hub_sem_release(r->reply_sem);
}

// Each request pushes its code over the record's state, waits for the thread's answer and
// pops; the results come back and the state before the request is there again, also when it
// is an offloaded call's (21).
TEST_F(XThread, RequestsPushTheirCodeAndPopIt) {
    XThreadReq *r = xthread_new(0, nullptr, 1);
    r->apl_thread = 0;
    // The operation record of a COM call: its code, its arguments, zeros after them.
    XOpRecord op;
    memset(&op, 0x5A, sizeof op);
    uint64_t factory[] = {0xC15D, 0x5107, 0x99};
    EXPECT_FALSE(com_op_record(&op, COMOP_CLASS_FACTORY, factory, 3)) << "two arguments";
    EXPECT_FALSE(com_op_record(&op, (ComOpCode)2, factory, 1)) << "no such operation";
    for (const ComOpRow &row : ComOperationTable)
        EXPECT_TRUE(com_op_record(&op, row.code, factory, row.args)) << row.code;
    ASSERT_TRUE(com_op_record(&op, COMOP_CLASS_FACTORY, factory, 2));
    struct Case {
        int32_t code, before, status;
    } cases[] = {{60, XS_ATTACHED, 5}, {XS_POST_WAIT, XS_ATTACHED, 0}, {XS_TEXT, XS_OFFLOAD_CALL, 0},
                 {13, XS_OFFLOAD_CALL, 2}, {XS_STACK_TEXT, XS_ATTACHED, 0}};
    LocalRoot *roots_before = roots_head;
    for (const Case &c : cases) {
        xthread_set_state(r, c.before);
        std::atomic<bool> ok{false};
        bool root_linked = false;
        std::thread mock(serve_once, r, c.code, [&] {
            root_linked = roots_head == &r->root_b;  // the interpreter is blocked meanwhile
            r->result_code = c.status;
            if (c.code == 60) {
                EXPECT_EQ(r->object, 11u);
                EXPECT_EQ(r->operation, 12u);
                EXPECT_EQ(r->name[0], u'P');
                r->result = 77;
                r->count_out = 3;
                xthread_set_state(r, XS_ATTACHED);  // any other code answers 60
            } else if (c.code == XS_POST_WAIT) {
                const XOpRecord *o = static_cast<XOpRecord *>(r->op_record);
                EXPECT_EQ(o->code, 9);
                EXPECT_EQ(o->args[1], 0x5107u);
                EXPECT_EQ(o->args[2], 0u);
                xthread_set_state(r, 46);
            } else {
                xthread_set_state(r, xthread_request_row(c.code)->answer);
            }
        }, &ok);
        int32_t status = -9;
        if (c.code == 60) {
            int32_t count = 0;
            uint64_t result = 0;
            status = xthread_request(0, 11, 12, u"Prop", &count, &result);
            EXPECT_EQ(count, 3);
            EXPECT_EQ(result, 77u);
            EXPECT_EQ(r->result_code, 0) << "cleared";
        } else if (c.code == XS_POST_WAIT) {
            status = xthread_post_wait(0, &op);
        } else {
            status = xthread_ask(r, c.code);
        }
        mock.join();
        EXPECT_TRUE(ok) << c.code;
        EXPECT_EQ(status, c.status) << c.code;
        EXPECT_EQ(xthread_state(r), c.before) << c.code;
        EXPECT_EQ(r->saved, nullptr) << c.code;
        EXPECT_EQ(root_linked, xthread_request_row(c.code)->root == 'B') << c.code;
        EXPECT_EQ(roots_head, roots_before) << "unlinked again";
    }
    // Request 11 wants root B free: system error 801 while it holds a value, nothing pushed.
    static RecoveryPoint point;
    r->root_b.value = ws_word(pk_int_scalar(11));
    sys_error_hook = [](int code) { err_jump(&point, code); };
    int code = err_try(&point, [&] { xthread_ask(r, XS_STACK_TEXT); });
    sys_error_hook = nullptr;
    EXPECT_EQ(code, 801);
    EXPECT_EQ(xthread_state(r), XS_ATTACHED);
    EXPECT_EQ(r->saved, nullptr);
    EXPECT_EQ(roots_head, roots_before);
    slot_release(&r->root_b.value);
    // A request that needs the APL thread's own record answers the failed status without one.
    EXPECT_EQ(xthread_request(5, 0, 0, u"P", nullptr, nullptr), -1);
    EXPECT_EQ(xthread_list(), r) << "nothing attached for it";
}

// ---- Offloaded calls ----

// The bridge glue's stand-in for a .NET method call: the ⎕R operator's engine slot, replaced
// while a test runs, hands every application of a ⎕R-derived function to the thread of its APL
// thread as an offloaded method call (the ⎕R frame plays the call's own frame).
void glue_method_call(int resume) {
    if (resume) return;
    uint8_t block[XCALL_BLOCK_BYTES] = {};
    block[0] = 0xC1;
    sync_offload_call(block, 0);
}

// What the mock does with a method call of a given argument.
struct MethodCase {
    int64_t argument;
    int32_t start_rc;     // the bridge's code when the call starts (request 67)
    int32_t leave_state;  // the state the thread leaves before it sets done (0: none)
    uint64_t exception;   // the exception it leaves
    int32_t error;        // the error number it leaves
    int turn;             // the order in which the calls finish
};
std::vector<MethodCase> method_cases;
std::atomic<int> method_turn, methods_waiting, wait_for_waiting;
std::atomic<bool> release_held;
std::vector<XThreadReq *> method_records;

const MethodCase *method_case(int64_t argument) {
    for (const MethodCase &c : method_cases)
        if (c.argument == argument) return &c;
    return nullptr;
}

bool await_state(XThreadReq *r, int32_t s) {
    for (;;) {
        if (xthread_state(r) == s) return true;
        if (!wait_wake(r)) return false;
    }
}

// Sets the done word and releases the interpreter.
void finish_call(XThreadReq *r, XOffload *o) {
    __atomic_store_n(&o->done, 1, __ATOMIC_RELEASE);
    hub_sem_release(r->reply_sem);
}

bool spin_until(const std::function<bool()> &test) {
    for (int i = 0; i < (int)WATCHDOG_MS; i++) {
        if (test()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return test();
}

// A mock thread counts itself waiting, waits until the expected number wait, then for its
// turn (a turn of -1 waits for release_held); false when the watchdog ran out.
bool wait_for_turn(int turn) {
    methods_waiting++;
    if (!spin_until([] { return methods_waiting >= wait_for_waiting; })) return false;
    if (turn < 0) return spin_until([] { return release_held.load(); });
    return spin_until([turn] { return method_turn == turn; });
}

// The mock thread of a method call: it answers the start, waits for its turn (a turn of -1
// waits for release_held), then leaves the result (100 × the argument) or the case's failure.
void method_script(XThreadReq *r) {
    if (!await_state(r, XS_START_CALL)) return;
    XOffload *o = static_cast<XOffload *>(r->offload);
    int64_t argument = pk_item_as_int(ws_ptr(o->call_root.value), 0, -1);
    const MethodCase *c = method_case(argument);
    EXPECT_NE(c, nullptr) << argument;
    EXPECT_EQ(o->call_block[0], 0xC1) << "the call block is copied";
    if (!c) return;
    o->rc = c->start_rc;
    {
        std::lock_guard<std::mutex> g(bridge_threads_lock);
        method_records.push_back(r);
    }
    answer(r, 68);
    if (c->start_rc < 0) return;
    if (!await_state(r, XS_OFFLOAD_CALL)) return;
    if (!wait_for_turn(c->turn)) return;
    o->call_result = (uint64_t)(argument * 100);
    o->exception = c->exception;
    o->error = c->error;
    if (c->leave_state) xthread_set_state(r, c->leave_state);
    finish_call(r, o);
    // The next call finishes once this one has been taken up (its state back).
    spin_until([r] { return xthread_state(r) != XS_OFFLOAD_CALL; });
    method_turn++;
}

struct Offload : XThread {
    void (*saved_engine)(int) = nullptr;
    void SetUp() override {
        XThread::SetUp();
        bridge_table[BRIDGE_NEW_THREAD] = bridge_fn(spawning_new_thread);
        bridge_script = method_script;
        saved_engine = sr_operator_run;
        sr_operator_run = glue_method_call;
        method_turn = 0;
        methods_waiting = 0;
        wait_for_waiting = 0;
        release_held = false;
        method_records.clear();
        harness_run({u"M←'a'⎕R'b'"});
    }
    void TearDown() override {
        release_held = true;
        sr_operator_run = saved_engine;
        XThread::TearDown();
        bridge_table[BRIDGE_NEW_THREAD] = bridge_fn(fake_new_thread);
    }
};

// Two APL threads with outstanding calls both wait; the second finishes first, and each
// resumes with its own record and its own result; the records get their states back.
TEST_F(Offload, TwoThreadsWaitForTheirOwnCalls) {
    method_cases = {{1, 0, 0, 0, 0, 1}, {2, 0, 0, 0, 0, 0}};
    wait_for_waiting = 2;  // the first to finish waits until both calls are out
    HarnessRun run = harness_run({u"⎕TSYNC {M ⍵}&¨1 2"});
    EXPECT_EQ(run.output, "100 200\n");
    EXPECT_TRUE(run.errors.empty());
    join_bridge_threads();
    EXPECT_EQ(method_turn, 2);
    ASSERT_EQ(method_records.size(), 2u);
    for (XThreadReq *r : method_records) {
        EXPECT_EQ(xthread_state(r), XS_ATTACHED);
        EXPECT_EQ(r->offload, nullptr);
        EXPECT_EQ(r->saved, nullptr);
    }
    EXPECT_EQ(harness_run({u"⎕TNUMS"}).output, "0\n");
}

// What the bridge leaves decides the outcome: a result, none (state 31: the result register
// is left alone), a negative start code, an exception, an error number.
TEST_F(Offload, WhatTheThreadLeavesDecidesTheOutcome) {
    method_cases = {{3, 0, 0, 0, 0, 0},
                    {4, 0, XS_CALL_NO_RESULT, 0, 0, 0},
                    {5, -11, 0, 0, 0, 0},
                    {6, 0, 0, 4242, 0, 0},
                    {7, 0, 0, 0, 3, 0}};
    struct Case {
        const char16_t *line;
        const char *shown;
    } cases[] = {
        {u"⎕TSYNC {0::⎕EN ⋄ x←M ⍵ ⋄ x}&3", "300\n"},
        {u"⎕TSYNC {0::⎕EN ⋄ x←M ⍵ ⋄ x}&4", "6\n"},   // no value
        {u"⎕TSYNC {0::⎕EN ⋄ x←M ⍵ ⋄ x}&5", "11\n"},  // −11: DOMAIN ERROR at once
        {u"⎕TSYNC {0::⎕EN ⋄ x←M ⍵ ⋄ x}&6", "90\n"},  // EXCEPTION
        {u"⎕TSYNC {0::⎕EN ⋄ x←M ⍵ ⋄ x}&7", "3\n"},
    };
    for (const Case &c : cases) {
        HarnessRun run = harness_run({c.line});
        EXPECT_EQ(run.output, c.shown) << c.shown;
        EXPECT_TRUE(run.errors.empty()) << c.shown;
        join_bridge_threads();  // each call's thread ends after its turn
        method_turn = 0;
    }
    EXPECT_EQ(bridge_current_exception, 4242u);
    for (XThreadReq *r : method_records) {
        EXPECT_EQ(xthread_state(r), XS_ATTACHED) << "the state before the call";
        EXPECT_EQ(r->offload, nullptr) << "no record left behind";
    }
}

// An APL thread killed while it waits goes on waiting until the thread is done with the
// record, then ends through ⎕TKILL; the record keeps the state the thread left.
TEST_F(Offload, AThreadKilledWhileItWaits) {
    method_cases = {{8, 0, XS_CALL_NO_RESULT, 0, 0, -1}};
    HarnessRun run = harness_run({u"t←{M ⍵}&8", u"⎕DL 0.01"});
    ASSERT_TRUE(spin_until([] { return methods_waiting.load() == 1; }));
    uint32_t t = (uint32_t)pk_item_as_int(ws_ptr(harness_symbol(u"t")[SYM_VALUE]), 0, -1);
    EXPECT_EQ(thread_wait_code(t), WC_XCALL);
    run = harness_run({u"⎕TKILL t", u"⎕TNUMS"});
    EXPECT_EQ(run.output, "0 1\n") << "the thread still waits";
    release_held = true;
    run = harness_run({u"⎕TSYNC t", u"⎕TNUMS"});
    EXPECT_EQ(run.output, "0\n");
    join_bridge_threads();
    ASSERT_EQ(method_records.size(), 1u);
    EXPECT_EQ(xthread_state(method_records[0]), XS_CALL_NO_RESULT);
    EXPECT_EQ(method_records[0]->offload, nullptr);
}

// The test's idle wait for an interrupted call: once the bridge's thread has the call, the
// operator's weak interrupt arrives at the waiting thread's turn; the turns that thread takes
// after it are counted, and after 100 the call is let finish so that a wait that ignores the
// interrupt still ends.
int turns_after_interrupt;
int32_t interrupt_the_offload_wait() {
    Word *me = thread_running();
    if (me && xthread_offload_wait_code((int)me[TR_WAIT]) && methods_waiting.load() == 1) {
        if (!intr_weak) intr_weak = 1;
        else if (++turns_after_interrupt == 100) release_held = true;
    }
    return -1;
}

// Starts and ends a call on thread 0 that is done at once: the orphaned record of an earlier
// call, done by now, is freed at its start.
void reap_done_orphan() {
    bridge_flags = 1;  // threaded: thread 0 gets a record of its own
    XOffload *next = offload_begin(XO_VALUE);
    EXPECT_EQ(xthread_offload_orphans(), 0);
    __atomic_store_n(&next->done, 1, __ATOMIC_RELEASE);  // never handed over: done at once
    offload_end();
    bridge_flags = 0;
}

// An interrupt while a killed thread waits ends that thread at once; the record stays with the
// bridge's thread until the call is done.
TEST_F(Offload, AnInterruptEndsAKilledThread) {
    method_cases = {{8, 0, XS_CALL_NO_RESULT, 0, 0, -1}};
    harness_run({u"t←{M ⍵}&8", u"⎕DL 0.01"});
    ASSERT_TRUE(spin_until([] { return methods_waiting.load() == 1; }));
    harness_run({u"⎕TKILL t"});
    turns_after_interrupt = 0;
    thread_idle_hook = interrupt_the_offload_wait;
    harness_run({u"⎕TSYNC t"});
    thread_idle_hook = nullptr;
    intr_weak = 0;
    EXPECT_EQ(turns_after_interrupt, 0);
    EXPECT_EQ(harness_run({u"⎕TNUMS"}).output, "0\n");
    EXPECT_EQ(xthread_offload_orphans(), 1);
    release_held = true;
    join_bridge_threads();
    ASSERT_EQ(method_records.size(), 1u);
    EXPECT_EQ(xthread_state(method_records[0]), XS_CALL_NO_RESULT);
    EXPECT_EQ(method_records[0]->offload, nullptr);
    reap_done_orphan();
}

// A call into APL that arrives while its APL thread waits for an offloaded call (the .NET
// method calls back) runs in that thread over the wait; the record is back in state 21 after
// it, and the method's own result comes afterwards.
TEST_F(Offload, ACallBackIntoAplDuringAnOffloadedCall) {
    make_target({u"ns.g←{⍵×3}"});
    method_cases = {{9, 0, 0, 0, 0, 0}};
    static MockSeen nested;
    static int32_t state_after = -1;
    nested = MockSeen{};
    bridge_script = [](XThreadReq *r) {
        if (!await_state(r, XS_START_CALL)) return;
        XOffload *o = static_cast<XOffload *>(r->offload);
        answer(r, 68);
        if (!await_state(r, XS_OFFLOAD_CALL)) return;
        XThreadReq t = call_template(u"g", 14);
        EXPECT_EQ(xthread_post(r->os_thread, XS_CALL, &t, nullptr), r);
        if (!await_state(r, XS_CALL_DONE)) return;
        nested.state = xthread_state(r);
        nested.value = pk_item_as_int(ws_ptr(r->root_b.value), 0, -1);
        answer(r, XS_ATTACHED);
        // The pop after the answer brings the pushed state back (and wakes the thread).
        state_after = await_state(r, XS_OFFLOAD_CALL) ? XS_OFFLOAD_CALL : xthread_state(r);
        o->call_result = 900;
        finish_call(r, o);
    };
    HarnessRun run = harness_run({u"⎕TSYNC {M ⍵}&9"});
    EXPECT_EQ(run.output, "900\n");
    EXPECT_TRUE(run.errors.empty());
    EXPECT_EQ(nested.state, XS_CALL_DONE);
    EXPECT_EQ(nested.value, 42);
    EXPECT_EQ(state_after, XS_OFFLOAD_CALL) << "the pushed state came back";
}

// A property access that does not yield blocks the interpreter until the thread sets the done
// word; what the bridge leaves is signalled as for a call.
TEST_F(Offload, PropertyAccessWithoutYieldBlocks) {
    static std::atomic<bool> returned{false};
    static std::atomic<int> blocked_seen{0};
    static int32_t slot_rc = 0, error = 0;
    static uint64_t exception = 0;
    blocked_seen = 0;
    bridge_table[BRIDGE_PROPERTY] = bridge_fn(+[](const BridgeFn *, void *, void *o) {
        EXPECT_EQ(static_cast<XOffload *>(o)->object, 31u);
        EXPECT_EQ(static_cast<XOffload *>(o)->data, 32u);
        return slot_rc;
    });
    bridge_flags = 1;  // threaded: thread 0 gets a record of its own
    bridge_script = [](XThreadReq *r) {
        for (int calls = 0; calls < 4; calls++) {
            if (!await_state(r, XS_OFFLOAD_GET)) return;
            XOffload *o = static_cast<XOffload *>(r->offload);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            if (!returned) blocked_seen++;
            o->result = 58;
            o->exception = exception;
            o->error = error;
            xthread_set_state(r, XS_ATTACHED);
            finish_call(r, o);
        }
    };
    struct Case {
        int32_t slot_rc, error;
        uint64_t exception;
        uint32_t raised;
    } cases[] = {{0, 0, 0, 0}, {-11, 0, 0, EN_DOMAIN}, {0, 0, 77, EN_EXCEPTION}, {0, 5, 0, 5},
                 {0, 0, 0, 0}};
    for (const Case &c : cases) {
        slot_rc = c.slot_rc;
        error = c.error;
        exception = c.exception;
        returned = false;
        Word slot = 0;
        int32_t status = -1;
        AplErr e = catch_error([&] { status = sync_offload_get(31, 32, 0, &slot, 0, 0, 0, 0); });
        returned = true;
        EXPECT_EQ(e.number, c.raised) << c.raised;
        if (c.raised) {
            // The frame stays for the unwinding, which takes the state back.
            ASSERT_EQ(frame_subtype(pi_top_frame()), XO_GET);
            EXPECT_EQ(pi_top_frame()[5], 0) << "the record went before the signal";
            xthread_offload_cut();
            ns_pop_frame();
            continue;
        }
        EXPECT_EQ(status, 0);
        ASSERT_TRUE(pi_is_block(slot));
        EXPECT_EQ(pk_item_as_int(ws_ptr(slot), 0, -1), 58);
        slot_release(&slot);
    }
    bridge_flags = 0;
    bridge_table[BRIDGE_PROPERTY] = nullptr;
    EXPECT_EQ(blocked_seen, 4) << "the calls that reached the thread returned only after it";
    EXPECT_EQ(bridge_current_exception, 77u);
    XThreadReq *r = xthread_find_by_tid(0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(xthread_state(r), XS_ATTACHED);
    EXPECT_EQ(r->offload, nullptr);
    EXPECT_EQ(harness_drop_direct_calls(), 0);
}

// ---- The other offloaded calls ----

// The bridge glue's stand-in for the other five routines, on the same ⎕R hook. A member
// application of the glue has no frame of its own, so the ⎕R frame goes first (unless a test
// keeps it to stand for a kind-5 frame the call returns into); the argument's first item names
// the call's object. What each routine leaves for its caller becomes the application's result.
struct Route {
    int subtype;
    int32_t state;  // the request record's state while the thread works
    int wait;       // the APL thread's wait code meanwhile
};
const Route RouteTable[] = {
    {XO_GET, XS_OFFLOAD_GET, WC_XGET},       {XO_EVENT, XS_OFFLOAD_EVENT, WC_XEVENT},
    {XO_BASE, XS_OFFLOAD_BASE, WC_XBASE},    {XO_VALUE, XS_OFFLOAD_VALUE, WC_XVALUE},
    {XO_AWAIT, XS_OFFLOAD_AWAIT, WC_XAWAIT},
};
const Route *route;           // the routine the ⎕R-derived function applies
bool glue_keeps_frame;        // the ⎕R frame stays above the call
bool glue_in_constructor;     // a base-constructor call made as the object layer makes it
std::atomic<int> slot_calls;      // calls of the bridge's start slots (68, 28, 67)

int64_t glue_argument() { return pk_item_as_int(ws_ptr(Rarg()), 0, -1); }

void glue_offload(int resume) {
    if (resume) return;  // the ⎕R frame resumed after the call: the result is in Rslt
    int64_t n = glue_argument();
    if (!glue_keeps_frame) {
        interp_flags[IFB_RESULT_WANTED] = (uint8_t)pi_top_frame()[SRW_FLAG];
        frame_pop();
    }
    slot_release(&Larg());
    Word slot = 0;
    switch (route->subtype) {
    case XO_GET: sync_offload_get((uint64_t)n, 62, reg_take(REG_RARG), nullptr, 1, 0, 0, 0); break;
    case XO_EVENT: sync_offload_event((uint64_t)n, 72, reg_take(REG_RARG), 0); break;
    case XO_BASE: {
        uint8_t block[XCALL_BLOCK_BYTES] = {};
        block[0] = 0xBD;
        block[1] = (uint8_t)n;
        if (glue_in_constructor) {
            // A .NET base object is made under the constructor's base frame, in a space frame.
            Word *f = frame_push(OO_BASE_CTOR_SUBTYPE, OO_CTOR_FRAME_WORDS, 1);
            f[CF_FLAGS] = op_flag_bits();
            f[CF_STEP] = 1;
            f[CF_BASE] = 1;
            ns_push_frame();
        }
        sync_offload_op(block, 0);
        break;
    }
    case XO_VALUE:
        slot_release(&Rarg());
        sync_offload_value((uint64_t)n, 82, &slot, 0);
        slot_release(&Rslt());
        Rslt() = slot;
        break;
    case XO_AWAIT: {
        slot_release(&Rarg());
        int64_t *argument = static_cast<int64_t *>(malloc(sizeof(int64_t)));
        *argument = n;
        xthread_await_return(argument, 0);
        break;
    }
    }
    ctx_longjmp(&interp_control_point, LA_APPLIED);
}

// What the mock thread leaves for a call of a given object, and when (as for method calls).
struct RouteCase {
    int64_t object;
    uint64_t exception;
    int32_t error;
    int turn;
};
std::vector<RouteCase> route_cases;
std::vector<int64_t> await_wakes;  // the awaited calls whose thread was woken once more
std::mutex await_wakes_lock;

const RouteCase *route_case(int64_t object) {
    for (const RouteCase &c : route_cases)
        if (c.object == object) return &c;
    return nullptr;
}

// The object a call names, as the thread finds it in the record.
int64_t call_object(const XOffload *o) {
    switch (route->subtype) {
    case XO_BASE: return o->call_block[1];  // the argument's root went with the start slot
    case XO_AWAIT: {
        const int64_t *argument = nullptr;
        memcpy(&argument, o->call_block, sizeof argument);
        return *argument;
    }
    default: return (int64_t)o->object;
    }
}

// The mock thread of the routine under test: it takes the call, waits for its turn, leaves the
// result (100 × the object) or the case's failure and sets the done word. An awaited call's
// thread then expects one more wake.
std::atomic<bool> no_call;  // the call failed before its thread was handed it
void route_script(XThreadReq *r) {
    while (xthread_state(r) != route->state)
        if (no_call || !wait_wake(r)) return;
    while (hub_sem_take(r->own_sem)) {}
    XOffload *o = static_cast<XOffload *>(r->offload);
    int64_t object = call_object(o);
    const RouteCase *c = route_case(object);
    EXPECT_NE(c, nullptr) << object;
    if (!c) return;
    {
        std::lock_guard<std::mutex> g(bridge_threads_lock);
        method_records.push_back(r);
    }
    if (!wait_for_turn(c->turn)) return;
    o->result = (uint64_t)(object * 100);
    o->exception = c->exception;
    o->error = c->error;
    finish_call(r, o);
    spin_until([r] { return xthread_state(r) != route->state; });
    if (route->subtype == XO_AWAIT && hub_sem_take(r->own_sem)) {
        std::lock_guard<std::mutex> g(await_wakes_lock);
        await_wakes.push_back(object);
    }
    method_turn++;
}

// The bridge's start slots: a property access, an event and a base-constructor call answer
// what the test sets; the event's two words are the record's words at 16 and 8.
int32_t start_rc;
int property_slot(const BridgeFn *, void *, void *o) {
    slot_calls++;
    EXPECT_EQ(static_cast<XOffload *>(o)->data, 62u);
    return start_rc;
}
int event_slot(const BridgeFn *, void *, uint64_t object, uint64_t data, LocalRoot *argument,
               void *word16, void *word8) {
    slot_calls++;
    auto *record = reinterpret_cast<uint8_t *>(argument) - offsetof(XOffload, root);
    EXPECT_EQ(word16, record + 16);
    EXPECT_EQ(word8, record + 8);
    EXPECT_EQ(data, 72u);
    EXPECT_EQ(pk_item_as_int(ws_ptr(argument->value), 0, -1), (int32_t)object) << "the argument";
    *static_cast<uint64_t *>(word16) = 0xE16;  // the bridge's own use of the two words
    return start_rc;
}
int base_slot(const BridgeFn *, void *, void *o) {
    slot_calls++;
    EXPECT_EQ(static_cast<XOffload *>(o)->call_block[0], 0xBD);
    EXPECT_NE(static_cast<XOffload *>(o)->call_root.value, 0) << "the right argument";
    return start_rc;
}

struct Routes : Offload {
    void SetUp() override {
        Offload::SetUp();
        bridge_script = route_script;
        sr_operator_run = glue_offload;
        glue_keeps_frame = false;
        glue_in_constructor = false;
        slot_calls = 0;
        start_rc = 0;
        await_wakes.clear();
        no_call = false;
        bridge_table[BRIDGE_PROPERTY] = bridge_fn(property_slot);
        bridge_table[BRIDGE_EVENT] = bridge_fn(event_slot);
        bridge_table[BRIDGE_BASE_CALL] = bridge_fn(base_slot);
        harness_run({u"⎕FX 'r←g x' 'M x' 'r←x'"});
    }
    void TearDown() override {
        release_held = true;
        next_round();
        bridge_table[BRIDGE_PROPERTY] = bridge_table[BRIDGE_EVENT] = bridge_table[BRIDGE_BASE_CALL] = nullptr;
        Offload::TearDown();
        EXPECT_EQ(xthread_offload_orphans(), 0);
    }
    void next_round() {
        no_call = true;
        for (XThreadReq *r = xthread_list(); r; r = r->next)
            if (r->own_sem) hub_sem_release(r->own_sem);
        join_bridge_threads();
        no_call = false;
        method_turn = 0;
        methods_waiting = 0;
        method_records.clear();
    }
};

// The function each routine's test applies M in, and what calls of the objects show: a
// property access and a value fetch give the thread's result; an event and an await give none,
// so g (a tradfn that goes on after M) answers its argument. A
// base-constructor call that succeeds goes on with the constructor chain, which needs the
// object layer's base frame: these tests end it through an error the thread leaves (3), and
// ABaseObjectForAConstructorGoesOnWithTheChain makes the call under that frame.
const char16_t *route_line(int subtype) {
    switch (subtype) {
    case XO_EVENT: case XO_AWAIT: return u"g";
    case XO_BASE: return u"{0::⎕EN ⋄ M ⍵}";
    default: return u"{M ⍵}";
    }
}
int32_t route_error(int subtype) { return subtype == XO_BASE ? 3 : 0; }
std::string route_shown(int subtype, const char *objects) {
    if (subtype == XO_EVENT || subtype == XO_AWAIT) return objects;
    std::string out;
    for (const char *p = objects; *p; p++)
        out += *p == ' ' ? " " : subtype == XO_BASE ? "3" : std::string(1, *p) + "00";
    return out;
}

// Each routine: the APL thread waits with the routine's code while the request record shows
// the routine's state; once the thread sets the done word the APL thread goes on with the
// result, and the record has its state back and no offload record.
TEST_F(Routes, EachWaitsWithItsCodeThenGoesOn) {
    for (const Route &rt : RouteTable) {
        route = &rt;
        route_cases = {{1, 0, route_error(rt.subtype), -1}};
        release_held = false;
        std::u16string line = std::u16string(u"t←") + route_line(rt.subtype) + u"&1";
        harness_run({line, u"⎕DL 0"});
        ASSERT_TRUE(spin_until([] { return methods_waiting.load() == 1; })) << rt.subtype;
        uint32_t t = (uint32_t)pk_item_as_int(ws_ptr(harness_symbol(u"t")[SYM_VALUE]), 0, -1);
        EXPECT_EQ(thread_wait_code(t), rt.wait) << rt.subtype;
        ASSERT_EQ(method_records.size(), 1u);
        XThreadReq *r = method_records[0];
        EXPECT_EQ(xthread_state(r), rt.state) << rt.subtype;
        EXPECT_NE(r->offload, nullptr);
        release_held = true;
        HarnessRun run = harness_run({u"⎕TSYNC t", u"⎕TNUMS"});
        EXPECT_EQ(run.output, route_shown(rt.subtype, "1") + "\n0\n") << rt.subtype;
        EXPECT_TRUE(run.errors.empty()) << rt.subtype;
        next_round();
        EXPECT_EQ(xthread_state(r), XS_ATTACHED) << rt.subtype;
        EXPECT_EQ(r->offload, nullptr);
        EXPECT_EQ(r->saved, nullptr);
    }
    EXPECT_EQ(await_wakes, std::vector<int64_t>{1}) << "the awaited call's thread woken once more";
    EXPECT_EQ(slot_calls, 3) << "slots 68, 28 and 67";
}

// A base object made for a constructor (the call made under its base frame): once the thread
// is done the base frame goes and the constructor goes on after its :Base line, at the
// cursor where the call was made (nothing is run twice).
TEST_F(Routes, ABaseObjectForAConstructorGoesOnWithTheChain) {
    for (const Route &rt : RouteTable)
        if (rt.subtype == XO_BASE) route = &rt;
    route_cases = {{1, 0, 0, 0}};
    glue_in_constructor = true;
    harness_run({u"⎕FX 'r←h x' 'M x' 'r←x+10'"});
    HarnessRun run = harness_run({u"⎕TSYNC h&1"});
    EXPECT_EQ(run.output, "11\n");
    EXPECT_TRUE(run.errors.empty());
    EXPECT_EQ(slot_calls, 1) << "the base object made once";
    for (XThreadReq *r = xthread_list(); r; r = r->next) {
        EXPECT_EQ(xthread_state(r), XS_ATTACHED);
        EXPECT_EQ(r->offload, nullptr);
    }
    next_round();
}

// Two APL threads wait with the same code; the second call finishes first, and each thread
// resumes with its own record from its own top frame.
TEST_F(Routes, TwoThreadsWaitingWithTheSameCode) {
    for (const Route &rt : RouteTable) {
        route = &rt;
        route_cases = {{1, 0, route_error(rt.subtype), 1}, {2, 0, route_error(rt.subtype), 0}};
        wait_for_waiting = 2;
        std::u16string line = std::u16string(u"⎕TSYNC ") + route_line(rt.subtype) + u"&¨1 2";
        HarnessRun run = harness_run({line});
        EXPECT_EQ(run.output, route_shown(rt.subtype, "1 2") + "\n") << rt.subtype;
        EXPECT_TRUE(run.errors.empty()) << rt.subtype;
        join_bridge_threads();
        EXPECT_EQ(method_turn, 2) << rt.subtype;
        for (XThreadReq *r : method_records) EXPECT_EQ(xthread_state(r), XS_ATTACHED) << rt.subtype;
        next_round();
    }
}

// What the bridge leaves decides the outcome: an exception is EXCEPTION (90) and becomes the
// current exception, an error number is that error. A start slot's failure is signalled at
// once, before the thread is handed the call (a negative code of the property or
// base-constructor slot, the event slot's error number). No record stays behind.
TEST_F(Routes, WhatTheBridgeLeavesIsSignalled) {
    struct Case {
        int subtype;
        int32_t start;
        uint64_t exception;
        int32_t error;
        const char *shown;
    } cases[] = {
        {XO_GET, -11, 0, 0, "11"}, {XO_GET, 0, 4201, 0, "90"},   {XO_GET, 0, 0, 3, "3"},
        {XO_EVENT, 11, 0, 0, "11"}, {XO_EVENT, 0, 4202, 0, "90"}, {XO_EVENT, 0, 0, 3, "3"},
        {XO_BASE, -11, 0, 0, "11"}, {XO_BASE, 0, 4203, 0, "90"},  {XO_BASE, 0, 0, 3, "3"},
        {XO_VALUE, 0, 4204, 0, "90"}, {XO_VALUE, 0, 0, 3, "3"},
        {XO_AWAIT, 0, 4205, 0, "90"}, {XO_AWAIT, 0, 0, 3, "3"},
    };
    for (const Case &c : cases) {
        for (const Route &rt : RouteTable)
            if (rt.subtype == c.subtype) route = &rt;
        route_cases = {{1, c.exception, c.error, 0}};
        start_rc = c.start;
        bridge_current_exception = 0;
        HarnessRun run = harness_run({u"⎕TSYNC {0::⎕EN ⋄ M ⍵}&1"});
        EXPECT_EQ(run.output, std::string(c.shown) + "\n") << c.subtype << " " << c.shown;
        EXPECT_TRUE(run.errors.empty());
        EXPECT_EQ(bridge_current_exception, c.exception) << c.subtype;
        EXPECT_EQ(xthread_offload_orphans(), 0) << c.subtype << " " << c.shown;
        for (XThreadReq *r = xthread_list(); r; r = r->next) {
            EXPECT_EQ(xthread_state(r), XS_ATTACHED) << c.subtype << " " << c.shown;
            EXPECT_EQ(r->offload, nullptr);
        }
        next_round();
    }
}

// Without memory for the offload record every routine is LIMIT ERROR "Out of memory", raised
// before anything is handed over: the argument is released, no frame stays, the request
// record keeps its state.
TEST_F(Routes, NoMemoryForTheRecord) {
    void *(*saved)(size_t) = xthread_offload_alloc;
    xthread_offload_alloc = [](size_t) -> void * { return nullptr; };
    no_call = true;
    for (const Route &rt : RouteTable) {
        route = &rt;
        HarnessRun run = harness_run({u"⎕TSYNC {0::(⍕⎕EN),': ',⎕DMX.Message ⋄ M ⍵}&1", u"⎕TNUMS"});
        EXPECT_EQ(run.output, "10: Out of memory\n0\n") << rt.subtype;
        EXPECT_EQ(slot_calls, 0);
        next_round();
        no_call = true;
    }
    xthread_offload_alloc = saved;
    for (XThreadReq *r = xthread_list(); r; r = r->next) {
        EXPECT_EQ(xthread_state(r), XS_ATTACHED);
        EXPECT_EQ(r->offload, nullptr);
    }
}

// Without memory for the request record of a thread that has none yet every routine is LIMIT
// ERROR "Out of memory" too, and what the call was handed goes: the argument of a property
// access or an event (the census counts the heap), an awaited call's argument record (the leak
// checker of the sanitizer build sees it).
TEST_F(Routes, NoMemoryForTheRequestRecord) {
    void *(*saved)(size_t) = xthread_record_alloc;
    xthread_record_alloc = [](size_t) -> void * { return nullptr; };
    no_call = true;
    for (const Route &rt : RouteTable) {
        route = &rt;
        HarnessRun run = harness_run({u"⎕TSYNC {0::(⍕⎕EN),': ',⎕DMX.Message ⋄ M ⍵}&⊂1 2 3", u"⎕TNUMS"});
        EXPECT_EQ(run.output, "10: Out of memory\n0\n") << rt.subtype;
        EXPECT_EQ(census_faults(), 0) << rt.subtype;
    }
    xthread_record_alloc = saved;
    EXPECT_EQ(xthread_list(), nullptr);
    EXPECT_EQ(slot_calls, 0);
}

// An unwinding that cuts the frame of a call the thread still works on takes the record's state
// back but leaves the record to the thread, which writes its answer into it; the record is freed
// once the done word is set, at the start of the next offloaded call. (The cut-back's own step
// for the frame is xthread_offload_cut; here on thread 0 outside the main loop.)
TEST_F(Routes, ARecordCutBackWhileItsThreadWorks) {
    route = &RouteTable[3];  // a value fetch
    ASSERT_EQ(route->subtype, XO_VALUE);
    route_cases = {{1, 0, 0, -1}};
    bridge_flags = 1;  // threaded: thread 0 gets a record of its own
    XOffload *o = offload_begin(XO_VALUE);
    XThreadReq *r = o->request;
    o->object = 1;
    xthread_set_state(r, XS_OFFLOAD_VALUE);
    xthread_wake(r);
    ASSERT_TRUE(spin_until([] { return methods_waiting.load() == 1; }));
    xthread_offload_cut();
    ns_pop_frame();
    EXPECT_EQ(xthread_offload_orphans(), 1);
    EXPECT_EQ(r->offload, nullptr);
    EXPECT_EQ(xthread_state(r), XS_ATTACHED) << "the state before the call";
    release_held = true;  // the thread answers into the orphaned record
    ASSERT_TRUE(spin_until([] { return method_turn.load() == 1; }));
    EXPECT_EQ(xthread_offload_orphans(), 1) << "until the next call starts";
    XOffload *next = offload_begin(XO_VALUE);
    EXPECT_EQ(xthread_offload_orphans(), 0);
    __atomic_store_n(&next->done, 1, __ATOMIC_RELEASE);  // never handed over: done at once
    offload_end();
    EXPECT_EQ(xthread_offload_orphans(), 0);
    EXPECT_EQ(r->offload, nullptr);
    bridge_flags = 0;
}

// An interrupt ends the wait for an offloaded call at the thread's next look, as it ends a wait
// at ⎕TGET or for a future: INTERRUPT (1002), and the trap cuts the frame back. The call goes on
// in the bridge's thread, which keeps the record until it sets the done word; the record (with
// an awaited call's argument record) is freed at the start of the next call.
TEST_F(Routes, AnInterruptEndsTheWait) {
    thread_idle_hook = interrupt_the_offload_wait;
    for (const Route &rt : RouteTable) {
        route = &rt;
        route_cases = {{1, 0, 0, -1}};
        release_held = false;
        turns_after_interrupt = 0;
        HarnessRun run = harness_run({u"⎕TSYNC {1000::⎕EN ⋄ M ⍵}&1"});
        EXPECT_EQ(run.output, "1002\n") << rt.subtype;
        EXPECT_EQ(turns_after_interrupt, 0) << rt.subtype;
        EXPECT_EQ(xthread_offload_orphans(), 1) << rt.subtype;
        for (XThreadReq *r = xthread_list(); r; r = r->next) {
            EXPECT_EQ(xthread_state(r), XS_ATTACHED) << rt.subtype;
            EXPECT_EQ(r->offload, nullptr);
        }
        intr_weak = 0;
        release_held = true;
        next_round();
    }
    thread_idle_hook = nullptr;
    reap_done_orphan();
}

// A yielding property access and an await that end under a kind-5 frame of their caller (the
// ⎕R frame stands for it here) resume that frame with action 51; the access's value goes to it
// in the result register.
TEST_F(Routes, ResumingTheCallersFrame) {
    glue_keeps_frame = true;
    for (const Route &rt : RouteTable) {
        if (rt.subtype != XO_GET && rt.subtype != XO_AWAIT) continue;
        route = &rt;
        route_cases = {{3, 0, route_error(rt.subtype), 0}};
        std::u16string line = std::u16string(u"⎕TSYNC ") + route_line(rt.subtype) + u"&3";
        HarnessRun run = harness_run({line});
        EXPECT_EQ(run.output, route_shown(rt.subtype, "3") + "\n") << rt.subtype;
        EXPECT_TRUE(run.errors.empty()) << rt.subtype;
        next_round();
    }
}

// ---- A class derived from a .NET class, its base object made on the bridge's thread ----

// The bridge stand-in's objects: the constructor set the class keeps and the object its
// thread makes.
NetRef ctor_set{0, 0, 0, bridge_table, 0};
NetRef made_object{0, 0, 0, bridge_table, 0};
std::atomic<int> base_starts;
uint64_t started_member;
int64_t started_argument;

// Slot 67 takes the call: the block is the call record, its root the constructor's argument.
int32_t base_start_rc;
int base_start_slot(const BridgeFn *, void *, void *record) {
    base_starts++;
    if (base_start_rc) return base_start_rc;
    XOffload *o = static_cast<XOffload *>(record);
    NetCallRecord rec;
    memcpy(&rec, o->call_block, sizeof rec);
    started_member = rec.member;
    EXPECT_EQ(rec.size, sizeof(NetCallRecord));
    EXPECT_EQ(rec.object, 0u);
    Word arg = o->call_root.value;
    started_argument = pi_is_block(arg) ? pk_item_as_int(ws_ptr(arg), 0, -1) : -1;
    return 0;
}

// The thread makes the object and leaves its reference in the block's result word.
std::atomic<bool> base_script_stop;  // the call never came (its start failed)
void base_object_script(XThreadReq *r) {
    while (xthread_state(r) != XS_OFFLOAD_BASE)
        if (base_script_stop || !wait_wake(r)) return;
    while (hub_sem_take(r->own_sem)) {}
    XOffload *o = static_cast<XOffload *>(r->offload);
    o->call_result = (uint64_t)(uintptr_t)&made_object;
    finish_call(r, o);
}

// ⎕NEW of a class whose base is a .NET class, with a bridge that makes such objects on its own
// thread: the :Base line hands the construction over, the APL thread waits, and once the
// thread is done the instance stands for the object made and its constructor goes on after
// the :Base line (run once). On APL thread 0 and on another thread alike.
TEST_F(Offload, ANetBaseObjectIsMadeOnTheBridgesThread) {
    bridge_script = base_object_script;
    bridge_table[BRIDGE_BASE_CALL] = bridge_fn(base_start_slot);
    base_starts = 0;
    harness_run({u"⎕FIX ':Class D' ':Field Public y←0' '∇make x' ':Access Public' "
                 u"':Implements Constructor :Base x' 'y+←x+1' '∇' ':EndClass'"});
    Word *d = harness_symbol(u"D");
    ASSERT_TRUE(ns_space_of(d[SYM_VALUE]));
    net_set_class_constructors(d[SYM_VALUE], (uint64_t)(uintptr_t)&ctor_set);
    bridge_flags = BRIDGE_MODE_OWN_THREAD;
    struct Case {
        const char16_t *line;
        const char *shown;
    } cases[] = {{u"i←⎕NEW D 5 ⋄ i.y", "6\n"}, {u"i←⊃⎕TSYNC {⎕NEW D ⍵}&7 ⋄ i.y", "8\n"}};
    int n = 0;
    for (const Case &c : cases) {
        started_argument = started_member = 0;
        HarnessRun run = harness_run({c.line});
        EXPECT_EQ(run.output, c.shown) << n;
        EXPECT_TRUE(run.errors.empty()) << n << " " << (run.errors.empty() ? 0u : run.errors[0].number) << " " << (run.errors.empty() ? "" : run.errors[0].source) << " " << (run.errors.empty() ? 0 : run.errors[0].line);
        EXPECT_EQ(base_starts, ++n);
        EXPECT_EQ(started_member, (uint64_t)(uintptr_t)&ctor_set);
        EXPECT_EQ(started_argument, n == 1 ? 5 : 7);
        EXPECT_EQ(ns_net_ref(harness_symbol(u"i")[SYM_VALUE]), (uint64_t)(uintptr_t)&made_object) << n;
        for (XThreadReq *r = xthread_list(); r; r = r->next) {
            EXPECT_EQ(xthread_state(r), XS_ATTACHED);
            EXPECT_EQ(r->offload, nullptr);
        }
        join_bridge_threads();
    }
    // A call the bridge refuses at its start: its error, the instance not made, nothing left.
    base_start_rc = -(int32_t)EN_DOMAIN;
    HarnessRun run = harness_run({u"{0::⎕EN ⋄ ⎕NEW D ⍵}5", u"⊃⎕TSYNC {0::⎕EN ⋄ ⎕NEW D ⍵}&5"});
    base_start_rc = 0;
    EXPECT_EQ(run.output, "11\n11\n");
    EXPECT_EQ(base_starts, n + 2);
    base_script_stop = true;
    for (XThreadReq *r = xthread_list(); r; r = r->next) {
        EXPECT_EQ(xthread_state(r), XS_ATTACHED);
        EXPECT_EQ(r->offload, nullptr);
        if (r->own_sem) hub_sem_release(r->own_sem);
    }
    join_bridge_threads();
    base_script_stop = false;
    bridge_flags = 0;
    bridge_table[BRIDGE_BASE_CALL] = nullptr;
    EXPECT_EQ(xthread_offload_orphans(), 0);
}

// ---- The service block ----

// The bridge reaches the records through the service block: object 4's one slot posts, the
// interpreter object's slot 19 runs a call directly.
// The bridge's memory entries: an allocation that raises answers null and leaves the
// interpreter as it was; a made array goes back through release.
TEST_F(XThread, ServiceMemoryEntriesGuardErrors) {
    const ServiceObject *m = xthread_service_block()->objects[SB_MEMORY];
    ASSERT_NE(m, nullptr);
    typedef Word *(*AllocArrayFn)(const ServiceObject *, int32_t, int32_t, int64_t);
    typedef void (*ReleaseFn)(const ServiceObject *, Word *);
    typedef int64_t (*CountFn)(const ServiceObject *, Word);
    auto alloc = reinterpret_cast<AllocArrayFn>(m->table[1]);
    err_main_started = 1;  // the errors go to the entry's guard, not to the start-up point
    EXPECT_EQ(alloc(m, 99, 1, 3), nullptr);
    EXPECT_EQ(alloc(m, ET_INT32, 1, -1), nullptr);
    err_main_started = 0;
    Word v = ws_word(alloc(m, ET_INT32, 1, 3));
    ASSERT_NE(v, 0);
    EXPECT_EQ(reinterpret_cast<CountFn>(m->table[8])(m, v), 3);
    EXPECT_EQ(reinterpret_cast<CountFn>(m->table[8])(m, 0), 0);
    // Picking an item answers 0 and the item; a text too long for the workspace answers null
    // (WS FULL stays inside the entry).
    typedef int64_t (*PickFn)(const ServiceObject *, Word *, int32_t, Word *);
    typedef Word (*Chars32Fn)(const ServiceObject *, const char16_t *, int32_t);
    Word item = 0;
    EXPECT_EQ(reinterpret_cast<PickFn>(m->table[9])(m, &v, 2, &item), 0);
    ASSERT_NE(item, 0);
    reinterpret_cast<ReleaseFn>(m->table[7])(m, &item);
    reinterpret_cast<ReleaseFn>(m->table[7])(m, &v);
    EXPECT_EQ(v, 0);
    err_main_started = 1;
    EXPECT_EQ(reinterpret_cast<Chars32Fn>(m->table[14])(m, u"abc", INT32_MAX), 0);
    err_main_started = 0;
    Word t = reinterpret_cast<Chars32Fn>(m->table[14])(m, u"abc", 3);
    ASSERT_NE(t, 0);
    EXPECT_EQ(ws_array_count(ws_ptr(t)), 3);
    reinterpret_cast<ReleaseFn>(m->table[7])(m, &t);
}

TEST_F(XThread, ServiceBlockEntries) {
    make_target({u"ns.f←{⍵+100}"});
    const ServiceBlock *b = xthread_service_block();
    const ServiceObject *posts = b->objects[SB_THREAD_REQUESTS];
    const ServiceObject *interp = b->objects[SB_INTERPRETER];
    ASSERT_NE(posts, nullptr);
    ASSERT_NE(interp, nullptr);
    auto post = reinterpret_cast<ServicePostFn>(posts->table[SB_POST]);
    auto direct = reinterpret_cast<ServiceRunDirectFn>(interp->table[SB_RUN_DIRECT]);
    XThreadReq t = call_template(u"f", 0);
    XThreadReq *out = nullptr;
    XThreadReq *r = post(posts, 4343, XS_BIND_MAIN, &t, &out);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(out, r);
    EXPECT_EQ(r->apl_thread, 0);
    r->net_args = 5;
    xthread_push_state(r, XS_CALL);
    EXPECT_EQ(direct(interp, r), 105u);
    EXPECT_EQ(xthread_state(r), XS_DIRECT_RETURNED);
    // Every entry of every table is set.
    const int sizes[6] = {SB_CORE_ENTRIES, SB_INTERPRETER_ENTRIES, SB_MEMORY_ENTRIES, SB_RESERVED_ENTRIES,
                          SB_THREAD_REQUEST_ENTRIES, SB_METADATA_ENTRIES};
    EXPECT_EQ(std::vector<int>(sizes, sizes + 6), (std::vector<int>{4, 23, 20, 2, 3, 3}));
    for (int k = 0; k < 6; k++) {
        ASSERT_NE(b->objects[k], nullptr) << k;
        for (int i = 0; i < sizes[k]; i++) EXPECT_NE(b->objects[k]->table[i], nullptr) << k << " " << i;
    }
    EXPECT_EQ(b->lock, interp_lock());
}

// ---- The plug-in services ----

// A character vector's text.
std::u16string service_text(Word v) {
    std::u32string t(ws_array_count(ws_ptr(v)), U'\0');
    pk_chars_to_str32(ws_ptr(v), t.data(), (int64_t)t.size());
    return std::u16string(t.begin(), t.end());
}

template <class F> F service_fn(int object, int slot) {
    return reinterpret_cast<F>(xthread_service_block()->objects[object]->table[slot]);
}
const ServiceObject *service_object(int object) { return xthread_service_block()->objects[object]; }

// The block a plug-in asks for: null writes nothing; a block gets the seven words in order; the
// core object's address either way.
TEST_F(XThread, PluginsGetTheServiceBlock) {
    const ServiceObject *core = service_object(SB_CORE);
    EXPECT_EQ(Quorva_GetSQuorva(nullptr), core);
    ServiceBlock block;
    memset(&block, 0xAB, sizeof block);
    EXPECT_EQ(Quorva_GetSQuorva(&block), core);
    static_assert(sizeof(ServiceBlock) == 7 * sizeof(void *));
    for (int k = 0; k < 6; k++) EXPECT_EQ(block.objects[k], xthread_service_block()->objects[k]) << k;
    EXPECT_EQ(block.lock, interp_lock());
    // The core object: the lock again, a reset that does nothing, the C heap's free with the block
    // alone; the reserved entries of the interpreter object.
    EXPECT_EQ(service_fn<InterpLock *(*)(const ServiceObject *)>(SB_CORE, SB_INTERP_LOCK)(core), interp_lock());
    EXPECT_EQ(service_fn<int64_t (*)(const ServiceObject *)>(SB_CORE, SB_RESET_INTERP)(core), 0);
    service_fn<void (*)(void *)>(SB_CORE, SB_FREE_MEM)(malloc(64));
    const ServiceObject *interp = service_object(SB_INTERPRETER);
    typedef int64_t (*NoArgFn)(const ServiceObject *);
    EXPECT_EQ(service_fn<NoArgFn>(SB_INTERPRETER, SB_RESERVED7)(interp), 0);
    EXPECT_EQ(service_fn<NoArgFn>(SB_INTERPRETER, SB_RESERVED16)(interp), 0);
    EXPECT_EQ(service_fn<NoArgFn>(SB_INTERPRETER, SB_RESERVED17)(interp), 1);
    EXPECT_EQ(service_fn<NoArgFn>(SB_INTERPRETER, SB_CHECK_WORKSPACE)(interp), 0);
}

// The guarded entries answer null for an APL error inside (LIMIT ERROR of too small a block, WS
// FULL of too large an array, DOMAIN ERROR of a bad frame) and leave the heap, the local-root
// chain and the error hook as they were; a guard inside a guard gives the outer one back.
TEST_F(XThread, GuardedServiceEntriesAnswerNull) {
    const ServiceObject *m = service_object(SB_MEMORY);
    auto words = service_fn<Word *(*)(const ServiceObject *, int32_t)>(SB_MEMORY, SB_ALLOC_WORDS);
    auto array = service_fn<Word *(*)(const ServiceObject *, int32_t, int32_t, int64_t)>(SB_MEMORY, SB_ALLOC_ARRAY);
    auto frame = service_fn<Word *(*)(const ServiceObject *, int32_t, Word, Word)>(SB_MEMORY, SB_ALLOC_FRAME);
    err_main_started = 1;
    int heap = ws_current_heap();
    LocalRoot *head = roots_head;
    ErrHook hook = err_hook;
    EXPECT_EQ(words(m, 2), nullptr);
    EXPECT_EQ(array(m, ET_INT32, 1, (int64_t)1 << 40), nullptr);
    EXPECT_EQ(frame(m, 0x3A, 2, 3), nullptr);
    EXPECT_EQ(ws_current_heap(), heap);
    EXPECT_EQ(roots_head, head);
    EXPECT_EQ(err_hook, hook);
    // Nested: the inner entry fails inside an outer guard, whose own body then goes on.
    Word *outer = nullptr;
    uint32_t en = err_guarded([&] {
        EXPECT_EQ(words(m, 1), nullptr);
        outer = words(m, 4);
    });
    EXPECT_EQ(en, 0u);
    ASSERT_NE(outer, nullptr);
    ws_free_block(outer);
    EXPECT_EQ(err_hook, hook);
    err_main_started = 0;
    Word *f = frame(m, 0x3A, 4, 3);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(frame_subtype(f), 0x3A);
    EXPECT_EQ(f[4], 3);
    Word fv = ws_word(f);
    slot_release(&fv);
}

// Before any main loop ran (a plug-in or the bridge calling in while the interpreter starts, or
// never entered its loop) and with no start-up point armed, the guarded entries still answer
// null: the error neither ends the process nor unwinds past the entry, and the heap is sound.
TEST_F(XThread, GuardedEntriesGuardBeforeTheMainLoop) {
    const ServiceObject *m = service_object(SB_MEMORY);
    auto words = service_fn<Word *(*)(const ServiceObject *, int32_t)>(SB_MEMORY, SB_ALLOC_WORDS);
    auto array = service_fn<Word *(*)(const ServiceObject *, int32_t, int32_t, int64_t)>(SB_MEMORY, SB_ALLOC_ARRAY);
    auto frame = service_fn<Word *(*)(const ServiceObject *, int32_t, Word, Word)>(SB_MEMORY, SB_ALLOC_FRAME);
    auto chars = service_fn<Word (*)(const ServiceObject *, const char16_t *, int32_t)>(SB_MEMORY, SB_CHARS32);
    int started = err_main_started;
    RecoveryPoint *startup = err_startup_point;
    err_main_started = 0;
    err_startup_point = nullptr;
    int heap = ws_current_heap();
    LocalRoot *head = roots_head;
    ErrHook hook = err_hook;
    EXPECT_EQ(words(m, 2), nullptr);
    EXPECT_EQ(array(m, 99, 1, 3), nullptr);
    EXPECT_EQ(array(m, ET_INT32, 1, (int64_t)1 << 40), nullptr);
    EXPECT_EQ(frame(m, 0x3A, 2, 3), nullptr);
    EXPECT_EQ(chars(m, u"abc", INT32_MAX), 0);
    // A guard inside a guard: the inner entry's error stays inside it.
    Word *outer = nullptr;
    EXPECT_EQ(err_guarded([&] {
        EXPECT_EQ(words(m, 1), nullptr);
        outer = words(m, 4);
    }), 0u);
    ASSERT_NE(outer, nullptr);
    ws_free_block(outer);
    // An APL error of the guard's own body comes back as its number.
    EXPECT_EQ(err_guarded([] { err_raise(EN_DOMAIN, 0, 0, "test", 1); }), (uint32_t)EN_DOMAIN);
    EXPECT_EQ(ws_current_heap(), heap);
    EXPECT_EQ(roots_head, head);
    EXPECT_EQ(err_hook, hook);
    EXPECT_EQ(service_fn<int64_t (*)(const ServiceObject *)>(SB_INTERPRETER, SB_CHECK_WORKSPACE)(service_object(SB_INTERPRETER)), 0);
    Word v = ws_word(array(m, ET_INT32, 1, 3));
    ASSERT_NE(v, 0);
    slot_release(&v);
    err_startup_point = startup;
    err_main_started = started;
}

// An IDispatch no OLE object can be made of: dispatch_to_value lets no error out, leaves the
// slot empty and the object with its caller's reference alone.
TEST_F(XThread, DispatchToValueOfADispatchThatCannotBeWrapped) {
    static const ComFn methods[] = {com_fn(com_stub_notimpl), com_fn(com_addref), com_fn(com_site_release)};
    ComObject *disp = com_object_new("IDISPATCH", methods, 0, 0);
    ASSERT_NE(disp, nullptr);
    com_add_ref(disp);
    VconvHooks saved = vconv_hooks;
    vconv_hooks.wrap_dispatch = [](Word *, ComObject *, const ParamNode *, uint32_t) { return 0; };
    auto to_value = service_fn<int64_t (*)(const ServiceObject *, ComObject *, Word *)>(SB_INTERPRETER, SB_DISPATCH_TO_VALUE);
    err_main_started = 1;
    ErrHook hook = err_hook;
    LocalRoot *head = roots_head;
    Word slot = 0;
    EXPECT_EQ(to_value(service_object(SB_INTERPRETER), disp, &slot), 0);
    EXPECT_EQ(slot, 0);
    EXPECT_EQ(disp->count, 1);
    EXPECT_EQ(err_hook, hook);
    EXPECT_EQ(roots_head, head);
    // A null dispatch is the number 0.
    EXPECT_EQ(to_value(service_object(SB_INTERPRETER), nullptr, &slot), 0);
    ASSERT_TRUE(ws_is_block(slot));
    EXPECT_EQ(pk_item_as_int(ws_ptr(slot), 0, -1), 0);
    slot_release(&slot);
    err_main_started = 0;
    vconv_hooks = saved;
    com_object_free(disp);
}

// net_table_of: the second reference of the space's .NET object through the bridge-object slot
// of the table; nothing is asked for a space without one, nor of a table without the slot.
uint64_t table_of_asked = 0;
uint64_t fake_bridge_object(const BridgeFn *, void *, uint64_t ref) {
    table_of_asked = ref;
    return ref + 1000;
}

TEST_F(XThread, NetTableOfPassesTheSecondReferenceThroughTheTable) {
    static BridgeFn table[64];
    table[BRIDGE_BRIDGE_OBJECT] = bridge_fn(fake_bridge_object);
    bridge_test_install(table);
    harness_run({u"x←⎕NS'' ⋄ plain←⎕NS''"});
    Word x = harness_symbol(u"x")[SYM_VALUE], plain = harness_symbol(u"plain")[SYM_VALUE];
    bridge_test_bind(x, 202);
    auto table_of = service_fn<uint64_t (*)(const ServiceObject *, Word)>(SB_INTERPRETER, SB_NET_TABLE_OF);
    const ServiceObject *o = service_object(SB_INTERPRETER);
    table_of_asked = 0;
    EXPECT_EQ(table_of(o, x), 0u) << "no second reference yet";
    EXPECT_EQ(table_of(o, plain), 0u);
    EXPECT_EQ(table_of_asked, 0u);
    gui_set_net_ref2(gui_index_of_value(x), 303);
    EXPECT_EQ(table_of(o, x), 1303u);
    EXPECT_EQ(table_of_asked, 303u);
    table[BRIDGE_BRIDGE_OBJECT] = nullptr;
    EXPECT_EQ(table_of(o, x), 0u);
    gui_set_net_ref2(gui_index_of_value(x), 0);
    bridge_test_bind(x, 0);
    bridge_test_install(nullptr);
}

// The memory entries on values: counts, the shared constants, int16 truth values, items as
// integers, and the root chain kept sound across a compaction.
TEST_F(XThread, MemoryServiceEntriesOnValues) {
    const ServiceObject *m = service_object(SB_MEMORY);
    auto count = service_fn<int64_t (*)(const ServiceObject *, Word)>(SB_MEMORY, SB_ITEM_COUNT);
    harness_run({u"s←5 ⋄ mat←2 3⍴⍳6 ⋄ n←⎕NS'' ⋄ v←0 1 2 5 ⋄ nest←(1 2)(3 4 5)"});
    struct {
        const char16_t *name;
        int64_t count;
    } cases[] = {{u"s", 1}, {u"mat", 6}, {u"n", 1}, {u"v", 4}, {u"nest", 2}};
    for (auto &c : cases) EXPECT_EQ(count(m, harness_value(c.name)), c.count) << (char)c.name[0];
    EXPECT_EQ(count(m, 0), 0);
    auto known = service_fn<Word (*)(const ServiceObject *, uint32_t)>(SB_MEMORY, SB_WELL_KNOWN);
    EXPECT_EQ(known(m, 15), 0);
    EXPECT_EQ(known(m, 1000), 0);
    for (uint32_t i = 0; i < 15; i++) EXPECT_NE(known(m, i), 0) << i;
    // pick_item of a nested array hands out the item itself, counted once more.
    auto pick = service_fn<int64_t (*)(const ServiceObject *, Word *, int32_t, Word *)>(SB_MEMORY, SB_PICK_ITEM);
    LocalRoot src, out;
    roots_link(&src, ws_counted(harness_value(u"nest")));
    roots_link(&out);
    Word item = ws_array_data(ws_ptr(src.value))[1];
    Word before = ws_ptr(item)[1];
    EXPECT_EQ(pick(m, &src.value, 1, &out.value), 0);
    EXPECT_EQ(out.value, item);
    EXPECT_EQ(ws_ptr(item)[1], before + 1);
    roots_unlink(&out);
    slot_release(&out.value);
    // to_bool16: the shape kept, 1 for each true item.
    auto bool16 = service_fn<int64_t (*)(const ServiceObject *, Word *)>(SB_MEMORY, SB_TO_BOOL16);
    slot_release(&src.value);
    src.value = ws_counted(harness_value(u"v"));
    EXPECT_EQ(bool16(m, &src.value), 1);
    Word *b = ws_ptr(src.value);
    ASSERT_EQ(ws_elem_type(b), ET_INT16);
    ASSERT_EQ(ws_array_count(b), 4);
    const int16_t *bits = reinterpret_cast<const int16_t *>(ws_array_data(b));
    EXPECT_EQ(std::vector<int16_t>(bits, bits + 4), (std::vector<int16_t>{0, 1, 1, 1}));
    roots_unlink(&src);
    slot_release(&src.value);
    auto as_int = service_fn<int64_t (*)(const ServiceObject *, Word, int32_t)>(SB_MEMORY, SB_ITEM_AS_INT);
    EXPECT_EQ(as_int(m, harness_value(u"mat"), 4), 5);
    EXPECT_EQ(as_int(m, harness_value(u"mat"), 6), 0);
    EXPECT_EQ(as_int(m, harness_value(u"nest"), 0), 0);
    EXPECT_EQ(as_int(m, harness_value(u"s"), 3), 5);
    // push_root, a compaction that moves the value, unlink_root and pop_roots.
    auto push = service_fn<int64_t (*)(const ServiceObject *, LocalRoot *)>(SB_MEMORY, SB_PUSH_ROOT);
    auto unlink = service_fn<int64_t (*)(const ServiceObject *, LocalRoot *)>(SB_MEMORY, SB_UNLINK_ROOT);
    auto pop = service_fn<void (*)(const ServiceObject *, LocalRoot *)>(SB_MEMORY, SB_POP_ROOTS);
    LocalRoot *head = roots_head;
    LocalRoot a, c;
    a.value = 77;
    EXPECT_EQ(push(m, &a), 0);
    EXPECT_EQ(a.value, 0);
    EXPECT_EQ(roots_head, &a);
    harness_run({u"⎕EX 's' 'mat'"});
    a.value = ws_word(pk_vector_from_str32(U"kept across"));
    ws_compact(0, 0);
    EXPECT_EQ(service_text(a.value), u"kept across");
    push(m, &c);
    c.value = ws_word(pk_vector_from_str32(U"popped"));
    EXPECT_EQ(unlink(m, &c), 1);
    EXPECT_EQ(roots_head, &a);
    slot_release(&c.value);
    pop(m, &a);
    EXPECT_EQ(roots_head, head);
    EXPECT_EQ(a.value, 0);
}

// The status line of a plug-in: written from the interpreter's thread (its class passing the
// StatusFlags mask); another thread gets its own id back and writes nothing.
TEST_F(XThread, WriteStatusOnlyFromTheInterpretersThread) {
    auto write = service_fn<uint64_t (*)(const ServiceObject *, int32_t, const char16_t *, int32_t)>(SB_CORE,
                                                                                                   SB_WRITE_STATUS);
    static std::vector<std::u16string> heard;
    heard.clear();
    StatusHostOutputFn saved = status_set_host_output(
        [](const char16_t *, const char16_t *text, uint32_t) { heard.push_back(text); });
    EXPECT_EQ(write(service_object(SB_CORE), 2, u"from the plug-in", 1), 0u);
    uint64_t other = 0, answer = 0;
    std::thread t([&] {
        other = xthread_self();
        answer = write(service_object(SB_CORE), 0, u"from a thread", 1);
    });
    t.join();
    EXPECT_EQ(answer, other);
    status_set_host_output(saved);
    EXPECT_EQ(heard, (std::vector<std::u16string>{u"\t", u"\t", u"from the plug-in\r\n"}));
}

// The metadata list: a record pushed first and counted; a child found by name or made
// ("[Unnamed]" for no name); a root's name matched over its own length.
TEST_F(XThread, MetadataServiceEntries) {
    const ServiceObject *md = service_object(SB_METADATA);
    auto has = service_fn<int64_t (*)(const ServiceObject *, const char16_t *)>(SB_METADATA, SB_HAS_METADATA);
    auto add = service_fn<int64_t (*)(const ServiceObject *, Word *)>(SB_METADATA, SB_ADD_METADATA);
    auto child = service_fn<int64_t (*)(const ServiceObject *, Word *, Word *)>(SB_METADATA, SB_METADATA_CHILD);
    EXPECT_EQ(has(md, u"Lib.dll"), 0);
    LocalRoot rec, name;
    Word *node = frame_new(META_SUBTYPE, 3, 3);
    roots_link(&rec, ws_word(node));
    node[5 + META_S_NAME] = ws_word(pk_vector_from_str32(U"Lib"));
    Word old_head = root_slot(RT_META_FILES);
    EXPECT_EQ(add(md, &rec.value), 1);
    EXPECT_EQ(root_slot(RT_META_FILES), rec.value);
    EXPECT_EQ(ws_ptr(rec.value)[3], old_head);
    EXPECT_EQ(ws_ptr(rec.value)[1], 2);
    EXPECT_EQ(has(md, u"Lib.dll"), 1);
    EXPECT_EQ(has(md, u"Li"), 0);
    roots_link(&name);
    EXPECT_EQ(child(md, &rec.value, &name.value), 1);
    Word unnamed = name.value;
    ASSERT_TRUE(ws_is_block(unnamed));
    EXPECT_EQ(service_text(ws_ptr(unnamed)[5 + META_S_NAME]), u"[Unnamed]");
    slot_release(&name.value);
    name.value = 0;
    EXPECT_EQ(child(md, &rec.value, &name.value), 1);
    EXPECT_EQ(name.value, unnamed);  // found again
    slot_release(&name.value);
    name.value = ws_word(pk_vector_from_str32(U"System"));
    EXPECT_EQ(child(md, &rec.value, &name.value), 1);
    EXPECT_NE(name.value, unnamed);
    EXPECT_EQ(ws_ptr(rec.value)[5 + META_S_FIRST], name.value);  // the newest first
    roots_unlink(&name);
    slot_release(&name.value);
    roots_unlink(&rec);
    slot_release(&rec.value);
    root_slot(RT_META_FILES) = old_head;
}

}  // namespace
