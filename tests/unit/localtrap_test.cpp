// Local error traps: an APL error inside the trapped call comes back as its number, with the
// heap, the local-root chain, err_hook and the current trap as they were when it was armed.
#include <gtest/gtest.h>

#include "decimal/localtrap.h"
#include "harness.h"
#include "memory/memarea.h"
#include "testheap.h"

namespace {

struct LocalTraps : ::testing::Test {
    void SetUp() override {
        harness_begin();
        err_main_started = 1;
    }
    void TearDown() override {
        err_main_started = 0;
        EXPECT_EQ(local_trap_current, nullptr);
        harness_end();
    }
};

void outer_hook(uint32_t) {}

// Two values held by local roots above the mark, in another heap than the armed one.
int hold_values_and_fail() {
    ws_select_heap(HEAP_WS);
    LocalRoot a, b;
    roots_link(&a, ws_word(testheap_int_array(ET_INT32, {1, 2, 3})));
    roots_link(&b, ws_word(testheap_int_array(ET_INT32, {4, 5})));
    err_raise(EN_DOMAIN, 0, 0, "test", 1);
}

TEST_F(LocalTraps, AnErrorComesBackAsItsNumber) {
    LocalRoot *head = roots_head;
    err_hook = outer_hook;
    ws_select_heap(2);  // armed in heap 2, failing in heap 4
    LocalTrap trap;
    int r = local_trap_run(&trap, hold_values_and_fail);
    EXPECT_EQ(r, (int)EN_DOMAIN);
    EXPECT_EQ(ws_current_heap(), 2);
    ws_select_heap(HEAP_WS);
    EXPECT_EQ(roots_head, head);
    EXPECT_EQ(err_hook, outer_hook);
    err_hook = nullptr;
    ws_check(2);  // the values the popped roots held are gone
}

TEST_F(LocalTraps, ACallThatEndsAnswersItsStatus) {
    LocalRoot *head = roots_head;
    LocalTrap trap;
    EXPECT_EQ(local_trap_run(&trap, [] {
                  EXPECT_EQ(err_hook, zip_trap_exit);
                  return 42;
              }),
              42);
    EXPECT_EQ(roots_head, head);
    EXPECT_EQ(err_hook, nullptr);
    EXPECT_EQ(ws_current_heap(), HEAP_WS);
}

TEST_F(LocalTraps, AnInnerTrapTakesOnlyItsOwnErrors) {
    LocalTrap outer, inner;
    int inner_result = 0;
    int r = local_trap_run(&outer, [&] {
        inner_result = local_trap_run(&inner, hold_values_and_fail);
        EXPECT_EQ(local_trap_current, &outer);
        EXPECT_EQ(err_hook, zip_trap_exit);
        err_raise(EN_LENGTH, 0, 0, "test", 2);  // now the outer trap's
        return 0;
    });
    EXPECT_EQ(inner_result, (int)EN_DOMAIN);
    EXPECT_EQ(r, (int)EN_LENGTH);
    EXPECT_EQ(err_hook, nullptr);
    ws_check(2);
}

}  // namespace
