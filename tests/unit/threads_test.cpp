// The thread table: the records of a clear workspace, pointer rotation, the time-slice point
// with one thread, activation order, and the rebuild before a save.
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "census.h"
#include "display/dmx.h"
#include "err.h"
#include "memory/intern.h"
#include "memory/regs.h"
#include "scalar/sf.h"
#include "testheap.h"
#include "threads/thread_life.h"
#include "threads/thread_sysfns.h"
#include "threads/thread_table.h"

namespace {

uint64_t fake_now;
uint64_t fake_clock() { return fake_now; }

struct Threads : ::testing::Test {
    void SetUp() override {
        testheap_real_init(64 << 20);
        sf_tables_init();
        ws_make_clear();
        thread_clock = fake_clock;
    }
    void TearDown() override {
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

}  // namespace
