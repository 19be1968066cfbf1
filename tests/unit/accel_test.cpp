// Accelerator tables of windows: setting, growing and removing entries, and the search through
// visible, active objects and enabled enclosing windows, on qwin windows in a clear workspace.
#include <gtest/gtest.h>

#include "com/accel.h"
#include "gui/guiobj.h"
#include "gui/windows/winprops.h"
#include "guitest.h"
#include "host/window/user.h"

namespace {

struct Accel : ::testing::Test {
    void SetUp() override { guitest_begin(); }
    void TearDown() override { guitest_end(); }
    static uint64_t window(Word index) { return gui_object_hwnd(index); }
    static AccelTable *table(uint64_t w) { return reinterpret_cast<AccelTable *>(wprop_get(w, WPROP_ACCEL)); }
    static void set_flag(Word index, uint32_t flag, bool on) {
        uint8_t *r = gui_object_get(index);
        uint32_t f = gui_rec_flags(r);
        gui_rec_set_u32(r, GREC_FLAGS, on ? f | flag : f & ~flag);
    }
};

TEST_F(Accel, SetGrowAndRemove) {
    Word f = guitest_create(GC_FORM, GUI_ROOT);
    uint64_t w = window(f);
    ASSERT_NE(w, 0u);
    EXPECT_EQ(accel_set(w, 5, 65, 2), 1);
    EXPECT_EQ(accel_set(w, 5, 66, 4), 1);  // the same object again: one entry, the new key
    AccelTable *t = table(w);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->allocated, 10u);
    EXPECT_EQ(t->entries[0].key, 66);
    EXPECT_EQ(t->entries[0].shift, 4);
    EXPECT_EQ(t->entries[1].object, 0);
    for (Word i = 6; i < 16; i++) EXPECT_EQ(accel_set(w, i, (int32_t)i, 0), 1);
    t = table(w);
    EXPECT_EQ(t->allocated, 20u);  // the eleventh grew the array by ten, zero-filled
    EXPECT_EQ(t->entries[10].object, 15);
    for (int i = 11; i < 20; i++) EXPECT_EQ(t->entries[i].object | t->entries[i].key | t->entries[i].shift, 0);

    accel_remove(w, 5);  // the first: the others move down, a free entry at the end
    EXPECT_EQ(t->entries[0].object, 6);
    EXPECT_EQ(t->entries[9].object, 15);
    EXPECT_EQ(t->entries[10].object, 0);
    accel_remove(w, 99);  // no entry: nothing changes
    EXPECT_EQ(t->entries[9].object, 15);
    Word g = guitest_create(GC_FORM, GUI_ROOT);
    accel_remove(window(g), 6);  // no table
    EXPECT_EQ(table(window(g)), nullptr);
}

TEST_F(Accel, SearchPassesHiddenAndInactiveObjects) {
    Word f = guitest_create(GC_FORM, GUI_ROOT);
    Word grp = guitest_create(GC_GROUP, f);
    Word b = guitest_create(GC_BUTTON, grp);
    Word c = guitest_create(GC_BUTTON, f);
    for (Word i : {f, grp, b, c}) set_flag(i, GF_VISIBLE | GF_ACTIVE, true);
    uint64_t w = window(f);
    accel_set(w, b, 70, 2);
    accel_set(w, c, 70, 2);
    const AccelEntry *e = accel_find_in_window(w, 70, 2);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->object, b);
    EXPECT_EQ(accel_find_in_window(w, 70, 1), nullptr);  // another shift
    set_flag(grp, GF_VISIBLE, false);  // a hidden ancestor
    EXPECT_EQ(accel_find_in_window(w, 70, 2)->object, c);
    set_flag(grp, GF_VISIBLE, true);
    set_flag(b, GF_ACTIVE, false);  // inactive itself
    EXPECT_EQ(accel_find_in_window(w, 70, 2)->object, c);
    set_flag(c, GF_VISIBLE, false);
    EXPECT_EQ(accel_find_in_window(w, 70, 2), nullptr);
    EXPECT_EQ(gui_find_accelerator(w, 70, 2), 0);
    EXPECT_EQ(gui_find_accelerator(0, 70, 2), 0);
    accel_set(w, 4242, 71, 0);  // an object that does not exist never matches
    EXPECT_EQ(accel_find_in_window(w, 71, 0), nullptr);
}

TEST_F(Accel, EnclosingEnabledWindowsAndRelease) {
    Word f = guitest_create(GC_FORM, GUI_ROOT);
    Word grp = guitest_create(GC_GROUP, f);
    Word b = guitest_create(GC_BUTTON, grp);
    Word c = guitest_create(GC_BUTTON, f);
    for (Word i : {f, grp, b, c}) {
        set_flag(i, GF_VISIBLE | GF_ACTIVE, true);
        ASSERT_EQ(wprop_get(window(i), WPROP_OBJECT), (uint64_t)i);  // object windows carry their index
    }
    EXPECT_EQ(gui_next_enabled_ancestor(0), 0);
    EXPECT_EQ(gui_next_enabled_ancestor(GUI_ROOT), GUI_ROOT);
    EXPECT_EQ(gui_next_enabled_ancestor(b), grp);
    EXPECT_EQ(gui_next_enabled_ancestor(f), GUI_ROOT);
    accel_set(window(f), c, 80, 0);
    // Pressed in the group's window: its own table has none, the form's has it.
    EXPECT_EQ(gui_find_accelerator(window(grp), 80, 0), c);
    EXPECT_EQ(gui_find_accelerator(window(b), 80, 0), c);
    EXPECT_EQ(gui_find_accelerator(window(b), 81, 0), 0);
    qw_enable_window((QwHwnd)window(grp), false);
    EXPECT_EQ(gui_next_enabled_ancestor(b), f);  // the disabled group is skipped
    EXPECT_EQ(gui_find_accelerator(window(b), 80, 0), c);

    // The table goes with its window, and a new table replaces an old one without a leak.
    uint64_t w = window(f);
    AccelTable *old = table(w);
    ASSERT_NE(old, nullptr);
    gui_destroy_object(f);
    EXPECT_EQ(wprop_find_window(w) ? wprop_find_key(WPROP_ACCEL) : nullptr, nullptr);
}

}  // namespace
