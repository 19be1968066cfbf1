// Deferred object callbacks: the queue in process memory, its runs (skipped calls for freed
// slots, calls queued by a routine, an APL error keeping the rest, nested runs, the registers
// kept), a failed growth calling at once, and erasing a namespace that holds a Form.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "err.h"
#include "gui/events/deferred.h"
#include "gui/guiobj.h"
#include "guitest.h"
#include "memory/regs.h"
#include "memory/util.h"
#include "sysfns/nameclass.h"
#include "testheap.h"

namespace {

std::vector<Word> guideferred_seen;
int guideferred_nested = -1;

void guideferred_note(Word index, int32_t argument) { guideferred_seen.push_back(index * 100 + (Word)argument); }
void guideferred_destroy(Word index, int32_t argument) {
    guideferred_note(index, argument);
    gui_destroy_object(index);
}
void guideferred_fail(Word index, int32_t argument) {
    guideferred_note(index, argument);
    err_raise(EN_DOMAIN, 0, 0, "guideferred", __LINE__);
}
void guideferred_queue_more(Word index, int32_t argument) {
    guideferred_note(index, argument);
    guideferred_nested = gui_run_deferred();
    if (argument < 3) gui_defer_call(gui_object_block(index), guideferred_queue_more, argument + 1);
}
void *guideferred_no_memory(void *, size_t) { return nullptr; }

struct GuiDeferred : ::testing::Test {
    void SetUp() override {
        guitest_begin();
        guideferred_seen.clear();
        guideferred_nested = -1;
    }
    void TearDown() override {
        gui_deferred_alloc = [](void *old, size_t bytes) { return std::realloc(old, bytes); };
        gui_run_deferred();
        guitest_end();
    }
    static void defer(Word index, GuiDeferredRoutine r, int32_t argument) {
        gui_defer_call(gui_object_block(index), r, argument);
    }
};

TEST_F(GuiDeferred, RunsSkipFreedSlotsAndTakeNewCalls) {
    Word f = guitest_create(GC_FORM, GUI_ROOT), g = guitest_create(GC_FORM, GUI_ROOT);
    EXPECT_EQ(gui_run_deferred(), 0) << "an empty queue";
    defer(f, guideferred_destroy, 1);
    defer(f, guideferred_destroy, 2);  // skipped: the first call freed the slot
    defer(g, guideferred_queue_more, 1);
    gui_defer_call(nullptr, guideferred_note, 9);  // no block: nothing queued
    EXPECT_EQ(gui_deferred_pending(), 3);
    EXPECT_TRUE(gui_object_find(f)) << "nothing runs before the queue does";
    EXPECT_EQ(gui_run_deferred(), 1);
    EXPECT_FALSE(gui_object_find(f));
    // The routine's own calls ran in the same run; its nested runs came back at once.
    const std::vector<Word> want = {f * 100 + 1, g * 100 + 1, g * 100 + 2, g * 100 + 3};
    EXPECT_EQ(guideferred_seen, want);
    EXPECT_EQ(guideferred_nested, 0);
    EXPECT_EQ(gui_deferred_pending(), 0);
}

TEST_F(GuiDeferred, AnErrorKeepsTheRestAndTheRegisters) {
    Word f = guitest_create(GC_FORM, GUI_ROOT);
    Held marker(testheap_int_scalar(42));
    Rarg() = marker.root.value;
    ws_add_ref(Rarg());
    Word before = Rarg();
    defer(f, guideferred_note, 1);
    defer(f, guideferred_fail, 2);
    defer(f, guideferred_note, 3);
    int heap = ws_current_heap();
    err_main_started = 1;  // as inside the main loop: the error comes back to the run
    gui_run_deferred();
    err_main_started = 0;
    EXPECT_EQ(ws_current_heap(), heap) << "the heap selection kept";
    EXPECT_EQ(Rarg(), before) << "register 2 restored";
    const std::vector<Word> first = {f * 100 + 1, f * 100 + 2};
    EXPECT_EQ(guideferred_seen, first);
    EXPECT_EQ(gui_deferred_pending(), 1) << "the entry after the error waits";
    gui_run_deferred();
    EXPECT_EQ(guideferred_seen.back(), f * 100 + 3);
    EXPECT_EQ(gui_deferred_pending(), 0);
    slot_release(&Rarg());
}

TEST_F(GuiDeferred, AFailedGrowthRunsTheQueueThenTheCall) {
    Word f = guitest_create(GC_FORM, GUI_ROOT);
    for (int32_t i = 1; i <= GUI_DEFER_GROWTH; i++) defer(f, guideferred_note, i);
    gui_deferred_alloc = guideferred_no_memory;
    defer(f, guideferred_note, 50);
    ASSERT_EQ(guideferred_seen.size(), (size_t)GUI_DEFER_GROWTH + 1);
    EXPECT_EQ(guideferred_seen.front(), f * 100 + 1);
    EXPECT_EQ(guideferred_seen.back(), f * 100 + 50) << "the call itself comes last";
    EXPECT_EQ(gui_deferred_pending(), 0);
}

TEST_F(GuiDeferred, ErasingASpaceDefersTheDestructionOfItsForm) {
    gui_props_reset_defaults(GC_FORM, GuiClassTable[GC_FORM].kind);
    std::u16string(u"guideferred_f").copy(gui_staging.name, 255);
    Word f = gui_create_object(1);
    ASSERT_TRUE(f);
    Word *e = harness_symbol(u"guideferred_f");
    ASSERT_TRUE(e);
    name_expunge(e);
    EXPECT_TRUE(gui_object_find(f)) << "still found until the queue runs";
    EXPECT_EQ(gui_deferred_pending(), 1);
    gui_run_deferred();
    EXPECT_FALSE(gui_object_find(f));
}

}  // namespace
