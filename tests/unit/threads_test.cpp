// The thread table: the records of a clear workspace, pointer rotation, the time-slice point
// with one thread, activation order, the swap, the rebuild before a save; the token pool's
// matching and taking, and the one timer of the ⎕TGET deadlines.
#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <vector>

#include "census.h"
#include "census_test.h"
#include "core/aplmain.h"
#include "display/dmx.h"
#include "err.h"
#include "host/system/sync.h"
#include "host/window/msgloop.h"
#include "host/window/qwin_test.h"
#include "host/window/user.h"
#include "interrupt.h"
#include "memory/intern.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/walks/wscheck.h"
#include "scalar/sf.h"
#include "testheap.h"
#include "threads/sync.h"
#include "threads/thread_holds.h"
#include "threads/thread_life.h"
#include "threads/thread_sysfns.h"
#include "threads/thread_table.h"

namespace {

uint64_t fake_now;
uint64_t fake_clock() { return fake_now; }

struct Threads : ::testing::Test {
    uint64_t (*real_clock)() = nullptr;
    void SetUp() override {
        testheap_real_init(64 << 20);
        sf_tables_init();
        ws_make_clear();
        real_clock = thread_clock;
        thread_clock = fake_clock;
        fake_now = 0;
    }
    void TearDown() override {
        thread_clock = real_clock;  // later tests wait on real time
        reg_release_all();
        EXPECT_EQ(census_faults(), 0);
        testheap_real_free();
    }
};

// A parked record of that number behind the running thread, as a spawn inserts one.
void add_record(uint32_t number, int code) {
    Word *t = frame_new(0x49, TR_WORDS - 5, TR_COUNTED);
    t[TR_NUMBER] = number;
    t[TR_WAIT] = code;
    thread_insert_record(t);
}

std::vector<uint32_t> order() {
    std::vector<uint32_t> v;
    for (Word i = 0; i < thread_count(); i++) v.push_back((uint32_t)thread_entry(i)[TR_NUMBER]);
    return v;
}

TEST_F(Threads, AClearWorkspaceHasThreadZeroAtTheSession) {
    ASSERT_EQ(thread_count(), 1);
    Word *t = thread_running();
    EXPECT_EQ(ws_block_words(t), TR_WORDS);
    EXPECT_EQ(t[4], TR_COUNTED);
    EXPECT_EQ(t[2] & 0xFFFF, THREAD_TAG);
    EXPECT_EQ(t[TR_NUMBER], 0);
    EXPECT_EQ(t[TR_WAIT], WC_SESSION);
    EXPECT_EQ(t[TR_FLAGS], TF_SESSION);
    EXPECT_EQ(t[TR_NAME], root_slot(INTERN_EMPTY_CHAR_SLOT));
    Word *table = ws_ptr(root_slot(RT_THREADS));
    EXPECT_EQ(ws_block_words(table), TT_WORDS);
    EXPECT_EQ(table[TT_NEXT], 1);
    EXPECT_EQ(thread_session_tid(), 0);
    EXPECT_EQ(thread_wait_code(0), WC_SESSION);
    EXPECT_EQ(thread_wait_code(7), -1);
}

TEST_F(Threads, ThreadNumbersAreDoubles) {
    quad_tnums();
    Word *v = ws_ptr(Rslt());
    EXPECT_EQ(ws_elem_type(v), ET_DOUBLE);
    EXPECT_EQ(ws_array_count(v), 1);
    EXPECT_EQ(reinterpret_cast<double *>(ws_array_data(v))[0], 0.0);
    quad_tid_result(0x80000000u);
    v = ws_ptr(Rslt());
    EXPECT_EQ(ws_elem_type(v), ET_DOUBLE) << "from 2^31 on a double";
    EXPECT_TRUE(v[2] & TF_SQUEEZED);
}

TEST_F(Threads, PointerRotationByCycles) {
    for (Word n : {1, 2, 6, 7, 12}) {
        for (Word k = 0; k < n; k++) {
            std::vector<Word> a(n);
            std::iota(a.begin(), a.end(), 0);
            ptr_rotate(k, a.data(), n);
            for (Word j = 0; j < n; j++) EXPECT_EQ(a[(j - k + n) % n], j) << n << " " << k;
        }
    }
}

TEST_F(Threads, OneThreadTickStoresTheCodeAndReturns) {
    for (int code : {15, 16, 17, 18, 85}) {
        thread_tick(code);
        EXPECT_EQ(thread_running()[TR_WAIT], code);
    }
    thread_switch(15);  // the same code: a plain return
    EXPECT_EQ(thread_running()[TR_WAIT], 15);
}

TEST_F(Threads, ActivationKeepsTheOthersOrder) {
    add_record(1, WC_SESSION);
    add_record(2, WC_SESSION);
    add_record(3, WC_SESSION);
    EXPECT_EQ(order(), (std::vector<uint32_t>{0, 3, 2, 1}));
    EXPECT_EQ(thread_activate(2), 0u);
    EXPECT_EQ(order(), (std::vector<uint32_t>{2, 3, 1, 0}));
    EXPECT_EQ(thread_activate(9), 0xFFFFFFFFu);
    EXPECT_EQ(thread_activate(0), 2u);
    EXPECT_EQ(order(), (std::vector<uint32_t>{0, 3, 1, 2}));
    EXPECT_EQ(thread_current_tid(), 0u);
}

TEST_F(Threads, TheSwapCarriesThePendingBracketIndex) {
    add_record(1, WC_SESSION);
    Word *index = ws_alloc_array(ET_INT32, 1, 1);
    RegSlot &reg = reg_ctx.regs[REG_PROP_INDEX];
    reg.value = ws_word(index);
    thread_rotate(0);
    EXPECT_EQ(thread_current_tid(), 1u);
    EXPECT_EQ(reg.value, 0) << "thread 1 has no pending index";
    EXPECT_EQ(thread_entry(1)[TR_BRACKET], ws_word(index)) << "saved in thread 0's record";
    thread_rotate(0);
    EXPECT_EQ(thread_current_tid(), 0u);
    EXPECT_EQ(reg.value, ws_word(index));
    EXPECT_EQ(thread_running()[TR_BRACKET], 0);
    EXPECT_EQ(thread_entry(1)[TR_BRACKET], 0);
}

TEST_F(Threads, FlagsAndTheSessionMark) {
    add_record(4, WC_SESSION);
    EXPECT_EQ(thread_set_flags(4, TF_HOLD_INTERRUPT, TF_HOLD_INTERRUPT | TF_CHILD_HOLD), 0);
    EXPECT_TRUE(thread_holds_interrupts(4));
    EXPECT_EQ(thread_set_flags(4, 0, TF_HOLD_INTERRUPT), TF_HOLD_INTERRUPT);
    thread_mark(4);
    EXPECT_EQ(thread_session_tid(), 4);
    EXPECT_FALSE(thread_running()[TR_FLAGS] & TF_SESSION);
    EXPECT_EQ(thread_swap_ext(4, 77), 0);
    EXPECT_EQ(thread_ext_context(4), 77);
}

TEST_F(Threads, RebuildKeepsTheDiagnosticRecord) {
    Word *dmx = dmx_new_record();
    Word *t = thread_running();
    slot_release(&t[TR_DMX]);
    t[TR_DMX] = ws_word(dmx);
    thread_table_rebuild();
    EXPECT_EQ(thread_running()[TR_DMX], ws_word(dmx));
    EXPECT_EQ(thread_running()[TR_WAIT], WC_SESSION);
    // Another record is not kept.
    Word *other = frame_new(0x49, 1, 0);
    t = thread_running();
    slot_release(&t[TR_DMX]);
    t[TR_DMX] = ws_word(other);
    thread_table_rebuild();
    EXPECT_EQ(thread_running()[TR_DMX], 0);
}

Word *token_vector(const std::vector<int32_t> &v) {
    Word *a = ws_alloc_array(ET_INT32, 1, (Word)v.size());
    for (size_t i = 0; i < v.size(); i++) reinterpret_cast<int32_t *>(ws_array_data(a))[i] = v[i];
    return a;
}

std::vector<int32_t> ints_of(Word *a) {
    std::vector<int32_t> v;
    for (Word i = 0; i < ws_array_count(a); i++) v.push_back(pk_item_as_int(a, i, -99));
    return v;
}

// ⎕TPUT of the tokens, each with the value v (its absolute value for 0).
void tput(const std::vector<int32_t> &tokens, int32_t v = 0) {
    Rarg() = ws_word(token_vector(tokens));
    if (v) Larg() = ws_word(pk_int_scalar(v));
    interp_flags[IFB_RESULT_WANTED] = 0;
    quad_tput();
}

std::vector<int32_t> pool() {
    quad_tpool();
    std::vector<int32_t> v = ints_of(ws_ptr(Rslt()));
    slot_release(&Rslt());
    return v;
}

// No value word of the pool carries a mark.
bool unmarked() {
    Word *p = ws_ptr(ws_ptr(root_slot(RT_THREADS))[TT_POOL]);
    Word *values = ws_ptr(ws_array_data(p)[1]);
    for (Word j = 0; j < values[4]; j++)
        if (values[5 + j] & 1) return false;
    return true;
}

struct MatchCase {
    std::vector<int32_t> pool, request;
    bool can;
    std::vector<int32_t> left;  // the pool after the take
};

TEST_F(Threads, PoolExactEntriesAreUsedUpStickyOnesStay) {
    const MatchCase cases[] = {
        {{5}, {5}, true, {}},
        {{5}, {5, 5}, false, {5}},          // an entry satisfies one request that uses it up
        {{-5}, {5, 5}, true, {-5}},         // a sticky token any number of positive ones
        {{-5}, {-5}, true, {}},             // asked for as itself it is used up
        {{5, -5}, {-5}, true, {5}},
        {{3, 4, 3}, {3}, true, {4, 3}},     // the oldest goes first
        {{-2}, {2, -2}, true, {}},
        {{-2}, {-2, 2}, false, {-2}},       // used up first, then nothing left for 2
        {{4, -4}, {4, -4, 4}, true, {}},    // taken in the check's order where oldest-first fails
        {{}, {}, true, {}},
        {{7}, {0}, false, {7}},
        {{1, 2, 3}, {3, 1}, true, {2}},
    };
    for (const MatchCase &c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.pool) + " " + ::testing::PrintToString(c.request));
        thread_table_init();
        if (!c.pool.empty()) tput(c.pool);
        ASSERT_EQ(pool(), c.pool);
        LocalRoot req;
        roots_link(&req, ws_word(token_vector(c.request)));
        EXPECT_EQ(token_pool_can_satisfy(ws_ptr(req.value)), c.can);
        EXPECT_TRUE(unmarked());
        EXPECT_EQ(pool(), c.pool) << "a check takes nothing";
        if (c.can) {
            token_pool_take(ws_ptr(req.value), 1);
            Word *r = ws_ptr(Rslt());
            ASSERT_NE(r, nullptr);
            EXPECT_EQ(ws_array_count(r), (Word)c.request.size());
            for (Word i = 0; i < ws_array_count(r); i++)
                EXPECT_EQ(pk_item_as_int(r, i, -99), std::abs(c.request[i])) << "values are |token|";
            slot_release(&Rslt());
            EXPECT_TRUE(unmarked());
            EXPECT_EQ(pool(), c.left);
        }
        roots_unlink(&req);
        slot_release(&req.value);
    }
}

TEST_F(Threads, PoolTheOldestValueGoesFirstAndTheRestStays) {
    tput({3}, 10);
    tput({3, 0, 4}, 20);  // a zero puts nothing
    EXPECT_EQ(pool(), (std::vector<int32_t>{3, 3, 4}));
    LocalRoot req;
    roots_link(&req, ws_word(token_vector({3, 4})));
    token_pool_take(ws_ptr(req.value), 1);
    EXPECT_EQ(ints_of(ws_ptr(Rslt())), (std::vector<int32_t>{10, 20}));
    slot_release(&Rslt());
    EXPECT_EQ(pool(), (std::vector<int32_t>{3}));
    roots_unlink(&req);
    slot_release(&req.value);
}

// A record of that number behind the running thread with the wait code and ⎕TGET deadline.
void add_waiter(uint32_t number, int code, uint64_t deadline) {
    add_record(number, code);
    thread_by_number(number)[TR_TGET_DEADLINE] = (Word)deadline;
}

TEST_F(Threads, TgetArmsOnlyTheEarliestDeadline) {
    add_waiter(1, WC_TGET, 300);
    add_waiter(2, WC_TGET, 100);
    add_waiter(3, WC_TGET, 0);        // no deadline
    add_waiter(4, WC_DEFINED, 50);    // not waiting in ⎕TGET
    add_waiter(5, WC_TGET, 200);
    tget_arm_timer();
    EXPECT_EQ(tget_timer_thread(), 2);
    EXPECT_EQ(tget_timer_due(), 100u);
    int64_t wake = thread_wake_handle(thread_by_number(2));
    EXPECT_FALSE(tget_timer_fire(99));
    EXPECT_FALSE(hub_sem_take(wake));
    EXPECT_TRUE(tget_timer_fire(100));
    EXPECT_EQ(tget_timer_thread(), -1) << "fired once, then disarmed";
    EXPECT_TRUE(hub_sem_take(wake)) << "the release is kept until taken";
    EXPECT_FALSE(hub_sem_take(wake));
    EXPECT_FALSE(tget_timer_fire(1000));
    // The idle wait returns the thread whose wake object the timer released. Thread 2 timed
    // out meanwhile and waits for another thread now.
    thread_by_number(2)[TR_WAIT] = WC_TSYNC;
    thread_by_number(2)[TR_TGET_DEADLINE] = 0;
    thread_by_number(4)[TR_WAIT] = WC_TSYNC;
    thread_running()[TR_WAIT] = WC_TSYNC;
    thread_running()[TR_FLAGS] = 0;
    fake_now = 250;
    tget_arm_timer();
    EXPECT_EQ(tget_timer_thread(), 5);
    EXPECT_EQ(thread_idle_wait(), 5);
    // A thread that stopped waiting hands the timer on; with no deadline left it is disarmed.
    thread_by_number(5)[TR_WAIT] = WC_DEFINED;  // served
    thread_by_number(3)[TR_TGET_DEADLINE] = 280;
    tget_arm_timer();
    EXPECT_EQ(tget_timer_thread(), 3);
    thread_by_number(3)[TR_WAIT] = WC_DEFINED;  // served before its time
    EXPECT_TRUE(tget_timer_fire(290));
    EXPECT_EQ(tget_timer_thread(), 1);
    EXPECT_EQ(tget_timer_due(), 300u);
    thread_by_number(1)[TR_WAIT] = WC_DEFINED;
    tget_arm_timer();
    EXPECT_EQ(tget_timer_thread(), -1);
    for (Word i = 1; i < thread_count(); i++) thread_release_resources(i);
}

// The idle wait's window messages: the test window's proc counts them and wakes thread 1.
int idle_pumped;
int64_t idle_wait_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    if (msg != WM_USER) return qw_def_window_proc(h, msg, wp, lp);
    idle_pumped++;
    thread_wake(1);
    return 0;
}

// The session thread waiting at the session is answered at once, also when it is not the
// running one and keys are queued for it; with every thread blocked, a posted message ends the
// wait and is dispatched, and the thread it woke is answered; a released request object is
// taken by the same wait.
TEST_F(Threads, TheIdleWaitAnswersTheSessionAndPumpsMessages) {
    add_record(1, WC_TSYNC);
    ASSERT_EQ(thread_running()[TR_WAIT], WC_SESSION);
    EXPECT_EQ(thread_idle_wait(), 0);
    // Keys queued for the session's thread (not the running one): it is answered itself.
    add_record(2, WC_SESSION);
    thread_running()[TR_WAIT] = WC_TSYNC;
    thread_running()[TR_FLAGS] &= ~(Word)TF_SESSION;
    thread_by_number(2)[TR_FLAGS] |= TF_SESSION;
    Word *keys = ws_alloc_array(ET_INT32, 1, 1);
    ws_array_data(keys)[0] = 0;
    keys[1] = 1;
    thread_by_number(2)[TR_EVENTS] = ws_word(keys);
    EXPECT_EQ(thread_idle_wait(), 2);
    slot_release(&thread_by_number(2)[TR_EVENTS]);
    thread_by_number(2)[TR_WAIT] = WC_TSYNC;
    thread_by_number(2)[TR_FLAGS] &= ~(Word)TF_SESSION;

    qwt_reset();
    xsem_create();
    QwClassInfo info{u"IdleWaitTest", idle_wait_proc, 0, 0};
    qw_register_class(&info);
    QwHwnd w = qw_create_window(0, u"IdleWaitTest", u"", WS_POPUP, 0, 0, 0, 0, 0, 0, 0);
    thread_by_number(1)[TR_WAIT] = WC_DELAY;
    thread_wake_handle(thread_by_number(1));
    idle_pumped = 0;
    while (xsem_take_request()) {
    }
    EXPECT_EQ(xsem_signal(), 0);
    ASSERT_TRUE(qw_post(w, WM_USER, 0, 0));
    EXPECT_EQ(thread_idle_wait(), 1);
    EXPECT_EQ(idle_pumped, 1);
    EXPECT_FALSE(xsem_take_request()) << "the wait took the request";
    EXPECT_FALSE(hub_sem_take(thread_wake_handle(thread_by_number(1)))) << "taken by the wait";
    qw_destroy_window(w);
    qwt_reset();
}

TEST_F(Threads, ADelayWaitsOnTheSameTimer) {
    add_waiter(1, WC_TGET, 300);
    add_waiter(2, WC_DELAY, 120);
    add_waiter(3, WC_SESSION, 50);  // a deadline word without a timed wait counts for nothing
    tget_arm_timer();
    EXPECT_EQ(tget_timer_thread(), 2);
    EXPECT_EQ(tget_timer_due(), 120u);
}

}  // namespace

namespace {

// The token texts: comma-separated decimal numbers; none for no array or no waiting thread.
TEST_F(Threads, TokenTextsAndTheRequestOfAWaitingThread) {
    const struct {
        std::vector<int32_t> items;
        const char16_t *text;
    } cases[] = {
        {{}, u""}, {{7}, u"7"}, {{1, -4, 2147483647}, u"1,-4,2147483647"}, {{-2147483647 - 1, 0}, u"-2147483648,0"},
    };
    for (const auto &c : cases) {
        Word *a = ws_alloc_array(ET_INT32, 1, (Word)c.items.size());
        for (size_t i = 0; i < c.items.size(); i++) reinterpret_cast<int32_t *>(ws_array_data(a))[i] = c.items[i];
        char16_t *t = tokens_text(a);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(std::u16string(t), c.text);
        free(t);
        Word v = ws_word(a);
        slot_release(&v);
    }
    EXPECT_EQ(tokens_text(nullptr), nullptr);
    add_record(5, WC_TGET);
    add_record(6, WC_TGET_READY);
    Word *req = ws_alloc_array(ET_INT32, 1, 2);
    reinterpret_cast<int32_t *>(ws_array_data(req))[0] = 3;
    reinterpret_cast<int32_t *>(ws_array_data(req))[1] = -9;
    thread_by_number(5)[TR_TGET] = ws_word(req);
    ws_add_ref(ws_word(req));
    thread_by_number(6)[TR_TGET] = ws_word(req);
    char16_t *t = thread_tget_text(5);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(std::u16string(t), u"3,-9");
    free(t);
    EXPECT_EQ(thread_tget_text(6), nullptr);  // handed over: no longer a request
    EXPECT_EQ(thread_tget_text(9), nullptr);
}

}  // namespace

namespace {

// Held lists and requests of built wait graphs. Thread 0 is the table's own; the others are
// added waiting with code 21.
Word token(const char16_t *text) { return ws_word(pk_vector_from_wstr(text)); }

void set_holds(Word *record, std::vector<const char16_t *> tokens) {
    Word *list = frame_new(0x49, (Word)tokens.size(), (Word)tokens.size());
    for (size_t i = 0; i < tokens.size(); i++) list[5 + i] = token(tokens[i]);
    slot_release(&record[TR_HOLDS]);
    record[TR_HOLDS] = ws_word(list);
}

void set_request(Word *record, std::vector<const char16_t *> tokens) {
    Word *req = ws_alloc_array(ET_POINTER, 1, (Word)tokens.size());
    for (size_t i = 0; i < tokens.size(); i++) ws_array_data(req)[i] = token(tokens[i]);
    slot_release(&record[TR_TGET]);
    record[TR_TGET] = ws_word(req);
}

TEST_F(Threads, TheDeadlockSearchFindsCyclesOfTheWaitGraph) {
    struct Case {
        const char *name;
        std::vector<std::vector<const char16_t *>> holds, asks;  // threads 1-3
        bool cycle;
    };
    const Case cases[] = {
        {"two", {{u"a"}, {u"b"}, {}}, {{u"b"}, {u"a"}, {}}, true},
        {"three", {{u"a"}, {u"b"}, {u"c"}}, {{u"b"}, {u"c"}, {u"a"}}, true},
        {"self", {{u"a", u"x"}, {}, {}}, {{u"x"}, {}, {}}, true},
        {"chain", {{u"a"}, {u"b"}, {u"c"}}, {{u"b"}, {u"c"}, {u"z"}}, false},
        {"shared wait", {{u"a"}, {}, {}}, {{}, {u"a"}, {u"a"}}, false},
    };
    for (uint32_t n = 1; n <= 3; n++) add_record(n, WC_HOLD);
    for (const Case &c : cases) {
        for (uint32_t n = 1; n <= 3; n++) {
            Word *t = thread_by_number(n);
            t[TR_WAIT] = WC_HOLD;
            set_holds(t, c.holds[n - 1]);
            if (!c.asks[n - 1].empty()) set_request(thread_by_number(n), c.asks[n - 1]);
            else slot_release(&thread_by_number(n)[TR_TGET]);
        }
        EXPECT_EQ(hold_has_deadlock(), c.cycle) << c.name;
        // A thread that does not wait (yet) is not part of the graph.
        thread_by_number(1)[TR_WAIT] = WC_DEFINED;
        EXPECT_FALSE(hold_has_deadlock()) << c.name;
    }
}

TEST_F(Threads, HoldTokensCompareByCodePointWhateverTheirWidths) {
    LocalRoot a, b, c;
    roots_link(&a, ws_word(pk_vector_from_wstr(u"tok")));  // 16-bit
    Word *w = ws_alloc_array(ET_CHAR32, 1, 3);
    for (int i = 0; i < 3; i++) reinterpret_cast<uint32_t *>(ws_array_data(w))[i] = U"tok"[i];
    roots_link(&b, ws_word(w));
    Word *n = ws_alloc_array(ET_CHAR8, 1, 4);
    memcpy(ws_array_data(n), "tok ", 4);
    roots_link(&c, ws_word(n));
    EXPECT_TRUE(hold_tokens_equal(ws_ptr(a.value), ws_ptr(b.value)));
    EXPECT_FALSE(hold_tokens_equal(ws_ptr(a.value), ws_ptr(c.value)));  // the blank counts here
    // A request drops trailing blanks and repeats: 'tok ' and 'tok' are one token.
    Word *pair = ws_alloc_array(ET_POINTER, 1, 2);
    ws_array_data(pair)[0] = c.value;
    ws_add_ref(c.value);
    ws_array_data(pair)[1] = b.value;
    ws_add_ref(b.value);
    LocalRoot p;
    roots_link(&p, ws_word(pair));
    Word *req = hold_request(p.value);
    EXPECT_EQ(ws_array_count(req), 1);
    EXPECT_TRUE(hold_tokens_equal(ws_ptr(ws_array_data(req)[0]), ws_ptr(a.value)));
    // Counted once, by the request (the vector the repeat was dropped from let go of it).
    EXPECT_EQ(ws_ptr(ws_array_data(req)[0])[1], 1);
    Word r = ws_word(req);
    slot_release(&r);
    for (LocalRoot *l : {&p, &c, &b, &a}) {
        roots_unlink(l);
        slot_release(&l->value);
    }
}

// A request's tokens are copied from the request read again after each token's allocation,
// which may move it: under a heap shifted at every allocation the copies read bytes from the
// request's old place (a nested request) or the matrix's old rows.
TEST_F(Threads, HoldRequestAcrossAMovingHeap) {
    LocalRoot nested, matrix;
    roots_link(&nested, ws_word(ws_alloc_array(ET_POINTER, 1, 2)));
    for (int i = 0; i < 2; i++) {
        Word *t = pk_vector_from_wstr(i ? u"def  " : u"abc");
        ws_array_data(ws_ptr(nested.value))[i] = ws_word(t);
    }
    roots_link(&matrix, ws_word(pk_alloc_matrix(ET_CHAR8, 2, 3)));
    memcpy(ws_array_data(ws_ptr(matrix.value)), "uv xyz", 6);
    Word start = ws_debug_countdown_start;
    uint64_t compactions = ws_compactions;
    ws_debug_flags |= 0x20;
    ws_debug_countdown = ws_debug_countdown_start = 1;
    LocalRoot a, b;
    roots_link(&a, ws_word(hold_request(nested.value)));
    roots_link(&b, ws_word(hold_request(matrix.value)));
    ws_debug_flags &= ~0x20u;
    ws_debug_countdown_start = start;
    EXPECT_GT(ws_compactions, compactions + 3) << "the heap moved while the tokens were copied";
    const char16_t *want[] = {u"abc", u"def", u"uv", u"xyz"};
    // (no ASSERT: the roots must be unlinked before the test ends)
    bool two = ws_array_count(ws_ptr(a.value)) == 2 && ws_array_count(ws_ptr(b.value)) == 2;
    EXPECT_TRUE(two) << "tokens copied from moved bytes came out equal";
    for (int i = 0; two && i < 4; i++) {
        LocalRoot w;
        roots_link(&w, ws_word(pk_vector_from_wstr(want[i])));
        Word *req = ws_ptr((i < 2 ? a : b).value);
        EXPECT_TRUE(hold_tokens_equal(ws_ptr(ws_array_data(req)[i % 2]), ws_ptr(w.value))) << (char)want[i][0];
        roots_unlink(&w);
        slot_release(&w.value);
    }
    for (LocalRoot *l : {&b, &a, &matrix, &nested}) {
        roots_unlink(l);
        slot_release(&l->value);
    }
    EXPECT_EQ(ws_check_guarded(), 0);
}

// A waiting thread's request and the numbers read for ⎕TREQ and ⎕TKILL keep their int32 type:
// a compaction from an allocation while they were held squeezed them, and their items read as
// int32 gave other numbers (⎕TREQ r,r gave 1284 0 1284 0 for 4 5 4 5).
struct ThreadLines : CensusLines {};
TEST_F(ThreadLines, RequestsKeepTheirTypeAcrossAMovingHeap) {
    census_expect_same_when_shifted({u"r←{⎕TGET 4 5}&0", u"⎕TREQ r,r", u"⎕TKILL r", u"⍴⎕TREQ r"});
}

}  // namespace
