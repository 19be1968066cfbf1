// The window property store: move-to-front order, release routines (once per value, never on
// 0), removal of nodes with their last entry, the sweep of destroyed windows armed by the CBT
// hook, allocation failure, and the object index that object windows carry from creation.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "err.h"
#include "gui/guiobj.h"
#include "gui/windows/winprops.h"
#include "guitest.h"
#include "host/window/qwin_test.h"
#include "host/window/user.h"
#include "syserr.h"

namespace {

std::vector<uint64_t> winprops_released;  // values released, in order
void winprops_note(uint64_t v) { winprops_released.push_back(v); }
void winprops_note_other(uint64_t v) { winprops_released.push_back(v + 1000); }

std::vector<uint64_t> winprops_order() {
    std::vector<uint64_t> order;
    for (uint32_t i = 0; i < window_props.count; i++) order.push_back(window_props.windows[i]);
    return order;
}

RecoveryPoint winprops_point;
int winprops_errno;
template <typename F> int winprops_sys_error(F f) {
    sys_error_hook = [](int code) {
        winprops_errno = errno;
        err_jump(&winprops_point, code);
    };
    int code = err_try(&winprops_point, f);
    sys_error_hook = nullptr;
    return code;
}
void *winprops_no_memory(size_t) { return nullptr; }

QwHwnd winprops_window() {
    if (!qw_class_exists(u"WinpropsPlain")) {
        QwClassInfo c{u"WinpropsPlain", nullptr, 0, 0};
        qw_register_class(&c);
    }
    return qw_create_window(0, u"WinpropsPlain", u"", WS_OVERLAPPED, 0, 0, 10, 10, 0, 0, 0);
}

struct WinProps : ::testing::Test {
    void SetUp() override {
        qwt_reset();
        wprop_clear();
        winprops_released.clear();
    }
    void TearDown() override {
        wprop_alloc = malloc;
        wprop_clear();
        qwt_reset();
    }
};

TEST_F(WinProps, LookupsMoveFoundWindowsToTheFront) {
    wprop_set(11, 5, 50);
    wprop_set(12, 5, 60);
    EXPECT_EQ(winprops_order(), (std::vector<uint64_t>{12, 11}));
    EXPECT_EQ(wprop_get(99, 5), 0u);  // no node: the order stays
    EXPECT_EQ(winprops_order(), (std::vector<uint64_t>{12, 11}));
    EXPECT_EQ(wprop_get(11, 6), 0u);  // a known window, an absent key: to the front all the same
    EXPECT_EQ(winprops_order(), (std::vector<uint64_t>{11, 12}));
    EXPECT_EQ(wprop_get(12, 5), 60u);
    EXPECT_EQ(winprops_order(), (std::vector<uint64_t>{12, 11}));
    // find_key works on the head; a new entry goes to the front of its window's entries.
    ASSERT_NE(wprop_find_window(11), nullptr);
    EXPECT_EQ(wprop_find_key(6), nullptr);
    WindowPropEntry **link = wprop_find_key(6, 1);
    ASSERT_NE(link, nullptr);
    EXPECT_EQ((*link)->value, 0u);
    EXPECT_EQ(window_props.entries[0]->key, 6);
    EXPECT_EQ(wprop_find_window(98), nullptr);
    EXPECT_EQ(wprop_remove(98, 5), 0u);
    EXPECT_EQ(wprop_remove(11, 77), 0u);
}

TEST_F(WinProps, ReleaseRoutinesRunOncePerNonzeroValue) {
    wprop_set(21, 3, 0, winprops_note);
    EXPECT_EQ(wprop_get(21, 3), 0u);
    wprop_set(21, 3, 0, winprops_note);  // over 0: nothing to release
    EXPECT_TRUE(winprops_released.empty());
    wprop_set(21, 3, 7, winprops_note);
    EXPECT_EQ(wprop_set(21, 3, 8, nullptr), 8u);  // the old 7 goes first, once
    EXPECT_EQ(winprops_released, (std::vector<uint64_t>{7}));
    EXPECT_EQ(wprop_get(21, 3), 8u);
    EXPECT_EQ(wprop_remove(21, 3), 8u);  // stored without a routine: nothing released
    EXPECT_EQ(winprops_released, (std::vector<uint64_t>{7}));
    // An owned block is freed with its entry (the sanitizer tree sees a leak otherwise).
    void *block = malloc(16);
    EXPECT_EQ(wprop_set_owned(21, 4, block), block);
    EXPECT_EQ(wprop_remove(21, 4), (uint64_t)(uintptr_t)block);
}

TEST_F(WinProps, ANodeGoesWithItsLastEntry) {
    wprop_set(31, 1, 5, winprops_note);
    EXPECT_EQ(wprop_remove(31, 1), 5u);
    EXPECT_EQ(winprops_released, (std::vector<uint64_t>{5}));
    EXPECT_EQ(wprop_find_window(31), nullptr);
    wprop_set(32, 1, 1);
    wprop_set(32, 2, 2);
    EXPECT_EQ(wprop_remove(32, 1), 1u);
    EXPECT_NE(wprop_find_window(32), nullptr);
    EXPECT_EQ(wprop_get(32, 2), 2u);
    // Removing a window releases every entry, whatever its routine, in list order.
    wprop_set(33, 1, 1, winprops_note);
    wprop_set(33, 2, 2, winprops_note_other);
    wprop_set(33, 3, 3, nullptr);
    winprops_released.clear();
    wprop_remove_window(33);
    EXPECT_EQ(winprops_released, (std::vector<uint64_t>{1002, 1}));
    EXPECT_EQ(wprop_find_window(33), nullptr);
    wprop_remove_window(33);  // nothing left: nothing happens
}

TEST_F(WinProps, DestroyedWindowsAreSweptWhenTheNextNodeIsMade) {
    QwHwnd a = winprops_window(), b = winprops_window(), c = winprops_window(), d = winprops_window();
    wprop_set(a, 1, 10, winprops_note);
    wprop_set(a, 2, 11, winprops_note_other);
    wprop_set(b, 1, 20, winprops_note);
    wprop_set(c, 1, 30, winprops_note);
    EXPECT_EQ(window_props.stale, 0);
    qw_destroy_window(a);
    EXPECT_EQ(window_props.stale, 1);
    EXPECT_EQ(wprop_get(a, 1), 10u) << "kept until a new node is made";
    EXPECT_TRUE(winprops_released.empty());
    wprop_get(b, 1);
    wprop_set(c, 1, 31, nullptr);  // an existing node makes no sweep
    EXPECT_EQ(winprops_released, (std::vector<uint64_t>{30}));
    winprops_released.clear();
    wprop_set(d, 1, 40);
    EXPECT_EQ(winprops_released, (std::vector<uint64_t>{1011, 10}));
    EXPECT_EQ(winprops_order(), (std::vector<uint64_t>{d, c, b}));
    EXPECT_EQ(window_props.stale, 0);
}

TEST_F(WinProps, AFailedAllocationLinksNothing) {
    wprop_alloc = winprops_no_memory;
    errno = 12;
    EXPECT_EQ(winprops_sys_error([] { wprop_set(40, 1, 2); }), 650);  // no room for a node
    EXPECT_EQ(winprops_errno, 0);
    EXPECT_EQ(window_props.count, 0u);
    EXPECT_EQ(winprops_sys_error([] { wprop_find_window(40, 1); }), 650);
    EXPECT_EQ(window_props.count, 0u);
    wprop_alloc = malloc;
    wprop_set(41, 1, 1);
    wprop_alloc = winprops_no_memory;
    EXPECT_EQ(winprops_sys_error([] { wprop_set(42, 1, 2); }), 650);  // no entry for a new node
    EXPECT_EQ(winprops_order(), (std::vector<uint64_t>{41}));
    EXPECT_EQ(winprops_sys_error([] { wprop_set(41, 2, 2); }), 650);  // a new entry of a known window
    EXPECT_EQ(window_props.entries[0]->next, nullptr);
    wprop_alloc = malloc;
    EXPECT_EQ(wprop_set(41, 1, 3), 3u);  // replacing needs no memory
}

// Object windows carry their object index from their first message and drop it as they go.
struct WinPropsObjects : ::testing::Test {
    void SetUp() override { guitest_begin(); }
    void TearDown() override { guitest_end(); }
};

TEST_F(WinPropsObjects, ObjectWindowsCarryTheirIndex) {
    Word f = guitest_create(GC_FORM, GUI_ROOT);
    Word b = guitest_create(GC_BUTTON, f);
    uint64_t fw = gui_object_hwnd(f), bw = gui_object_hwnd(b);
    ASSERT_NE(bw, 0u);
    EXPECT_EQ(wprop_get(fw, WPROP_OBJECT), (uint64_t)f);
    EXPECT_EQ(gui_find_window_object(bw), b);
    gui_destroy_object(f);
    EXPECT_EQ(wprop_find_window(bw), nullptr);
    EXPECT_EQ(wprop_find_window(fw), nullptr);
}

}  // namespace
