// ⎕DQ's frames, loop and end rules, the single events outside ⎕DQ and the frame queries, on
// qwin-backed objects with the virtual clock. Deletions while ⎕DQ waits come from a qwin
// thread timer whose ticks run scripted steps.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/aplmain.h"
#include "gui/events/dq.h"
#include "gui/events/evmessage.h"
#include "gui/events/evqueue.h"
#include "gui/guiobj.h"
#include "gui/objlife.h"
#include "guitest.h"
#include "harness.h"
#include "host/window/msgloop.h"
#include "host/window/qwin_test.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "names/events.h"
#include "names/ns.h"
#include "session/pump.h"
#include "threads/thread_table.h"

namespace {

const uint32_t EN_INTERRUPT_ERROR = 1003;

// The scripted steps, one per tick of the thread timer.
std::vector<std::function<void()>> dq_steps;
size_t dq_ticks;
uint64_t dq_timer;

void dq_tick(QwHwnd, uint32_t, uint64_t, uint64_t) {
    if (dq_ticks < dq_steps.size()) dq_steps[dq_ticks]();
    if (++dq_ticks >= dq_steps.size()) qw_kill_timer(0, dq_timer);
}

Word dq_object(const char16_t *name) { return gui_index_of_name(name, std::u16string(name).size()); }
std::function<void()> dq_delete(const char16_t *name) {
    return [name] { gui_delete_object(dq_object(name), 1); };
}

int dq_waiting_broadcasts;
void dq_count_waiting(int event) { dq_waiting_broadcasts += event == EVT_WAITING; }

struct Dq : ::testing::Test {
    void SetUp() override {
        guitest_begin();
        dq_steps.clear();
        dq_ticks = 0;
    }
    void TearDown() override {
        intr_weak = 0;
        qdq_default_hook = qdq_default_action;
        qdq_callback_launch_flag = 0;
        if (Word *r = thread_running()) r[TR_FLAGS] &= ~(Word)TF_HOLD_INTERRUPT;
        guitest_end();
    }
    static void script(std::vector<std::function<void()>> steps) {
        dq_steps = std::move(steps);
        dq_ticks = 0;
        dq_timer = qw_set_timer(0, 0, 10, dq_tick);
    }
    static Word *frame_top() { return ws_is_block(reg_ctx.frame_list) ? ws_ptr(reg_ctx.frame_list) : nullptr; }
};

// ---- Arguments and frames ----

TEST_F(Dq, FormOfAnotherThreadIsRefusedAndLeavesNoFrame) {
    harness_run({u"'G'⎕WC'Form'"});
    gui_set_object_thread(dq_object(u"G"), 7);
    Word depth = frame_list_depth();
    HarnessError e = harness_error(u"⎕DQ'G'");
    EXPECT_EQ(e.number, EN_DOMAIN);
    EXPECT_EQ(e.detail, 85);
    EXPECT_EQ(frame_list_depth(), depth);
    EXPECT_EQ(qdq_event_frame(), nullptr);
    gui_set_object_thread(dq_object(u"G"), 0);
}

// ---- End rules, driven by deletions while ⎕DQ waits ----

TEST_F(Dq, AwaitedFormDeletedReturnsEmptyText) {
    harness_run({u"'F'⎕WC'Form'"});
    script({dq_delete(u"F")});
    HarnessRun run = harness_run({u"r←⎕DQ'F'", u"(⍴r),''≡r"});
    EXPECT_TRUE(run.errors.empty());
    EXPECT_EQ(run.output, "0 1\n");
    EXPECT_EQ(qdq_event_frame(), nullptr);
}

TEST_F(Dq, TwoAwaitedFormsEndOnlyWhenBothHaveGone) {
    harness_run({u"'F1'⎕WC'Form'", u"'F2'⎕WC'Form'"});
    size_t ticks_at_first = 0;
    script({dq_delete(u"F1"), [&] { ticks_at_first = dq_ticks; }, dq_delete(u"F2")});
    HarnessRun run = harness_run({u"⍴⎕DQ'F1' 'F2'"});
    EXPECT_TRUE(run.errors.empty());
    EXPECT_EQ(run.output, "0\n");
    EXPECT_EQ(ticks_at_first, 1u) << "the wait went on after the first Form had gone";
    EXPECT_EQ(dq_ticks, 3u);
}

TEST_F(Dq, RootWaitEndsWithTheLastFormUnlessTheRootHasBindings) {
    harness_run({u"'F'⎕WC'Form'"});
    script({dq_delete(u"F")});
    HarnessRun run = harness_run({u"⍴⎕DQ'.'"});
    EXPECT_TRUE(run.errors.empty());
    EXPECT_EQ(run.output, "0\n");

    harness_run({u"'F'⎕WC'Form'"});
    LocalRoot one;
    roots_link(&one, ws_word(pk_int_scalar(1)));
    gui_event_set(GUI_ROOT, EV_TIMER, one.value);
    roots_unlink(&one);
    slot_release(&one.value);
    script({dq_delete(u"F")});
    run = harness_run({u"⍴⎕DQ'.'"});
    ASSERT_EQ(run.errors.size(), 1u) << "the bound Root keeps waiting until nothing can end it";
    EXPECT_EQ(run.errors[0].number, EN_INTERRUPT_ERROR);
    EXPECT_EQ(dq_ticks, 1u);
}

// ---- The loop ----

int64_t dq_probe_state = -1, dq_probe_heap = -1;
int64_t dq_probe_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    if (msg == WM_USER) {
        dq_probe_state = DqWaitState;
        dq_probe_heap = ws_current_heap();
        return 0;
    }
    return qw_def_window_proc(h, msg, wp, lp);
}

TEST_F(Dq, MessagesArePumpedOnHeap4WithTheDispatchStateSet) {
    QwClassInfo c{u"DqProbe", dq_probe_proc, 0, 0};
    qw_register_class(&c);
    QwHwnd probe = qw_create_window(0, u"DqProbe", u"", 0, 0, 0, 0, 0, 0, 0, 0);
    harness_run({u"'F'⎕WC'Form'"});
    uint64_t saves = msg_pump_register_saves;
    int heap = ws_current_heap();
    script({[probe] { qw_post(probe, WM_USER, 0, 0); }, dq_delete(u"F")});
    HarnessRun run = harness_run({u"⍴⎕DQ'F'"});
    EXPECT_TRUE(run.errors.empty());
    EXPECT_EQ(dq_probe_state, DQ_STATE_PUMPING);
    EXPECT_EQ(dq_probe_heap, 4);
    EXPECT_EQ(DqWaitState, 0);
    EXPECT_EQ(ws_current_heap(), heap);
    EXPECT_GT(msg_pump_register_saves, saves);
}

TEST_F(Dq, WeakInterruptEndsTheLoopUnlessTheThreadHoldsItOff) {
    harness_run({u"'F'⎕WC'Form'"});
    script({[] { intr_weak = 1; }, dq_delete(u"F")});
    HarnessRun run = harness_run({u"⎕DQ'F'"});
    ASSERT_EQ(run.errors.size(), 1u);
    EXPECT_EQ(run.errors[0].number, EN_INTERRUPT_ERROR);
    EXPECT_EQ(dq_ticks, 1u);
    EXPECT_EQ(intr_weak, 0);
    harness_run({u"⎕EX'F'", u"'F'⎕WC'Form'"});

    thread_running()[TR_FLAGS] |= TF_HOLD_INTERRUPT;
    script({[] { intr_weak = 1; }, dq_delete(u"F")});
    run = harness_run({u"⍴⎕DQ'F'"});
    EXPECT_TRUE(run.errors.empty());
    EXPECT_EQ(run.output, "0\n");
    EXPECT_EQ(dq_ticks, 2u);
}

TEST_F(Dq, AWaitingPassBroadcastsLifeCycleEvent12) {
    int slot = -1;
    for (int i = 0; i < EVT_HANDLERS && slot < 0; i++)
        if (!EvtHandlerTable[i]) slot = i;
    ASSERT_GE(slot, 0);
    EvtHandlerTable[slot] = dq_count_waiting;
    dq_waiting_broadcasts = 0;
    harness_run({u"'F'⎕WC'Form'"});
    script({dq_delete(u"F")});
    harness_run({u"⎕DQ'F'"});
    EvtHandlerTable[slot] = nullptr;
    EXPECT_GE(dq_waiting_broadcasts, 1);
}

TEST_F(Dq, TimerBoundTo1IsReturnedAfterOneTick) {
    harness_run({u"'T'⎕WC'Timer' ('Interval' 50) ('Event' 'Timer' 1)"});
    uint64_t before = qw_now_ms();
    HarnessRun run = harness_run({u"r←⎕DQ'T'", u"⍴r", u"2⊃r"});
    EXPECT_TRUE(run.errors.empty());
    EXPECT_EQ(run.output, "2\nTimer\n");
    EXPECT_EQ(qw_now_ms() - before, 50u) << "one tick of the virtual clock";
}

// ---- Finishing a frame ----

TEST_F(Dq, FinishRestoresFlagsSpaceAndRemembersOnlyAPlainLiveFocusWindow) {
    QwClassInfo c{u"DqPlain", nullptr, 0, 0};
    qw_register_class(&c);
    QwHwnd plain = qw_create_window(0, u"DqPlain", u"", 0, 0, 0, 0, 0, 0, 0, 0);
    Word form = guitest_create(GC_FORM, GUI_ROOT);
    QwHwnd object_window = (QwHwnd)gui_object_hwnd(form);
    QwHwnd gone = qw_create_window(0, u"DqPlain", u"", 0, 0, 0, 0, 0, 0, 0, 0);
    qw_destroy_window(gone);
    Word depth = frame_list_depth();
    Word space = root_slot(RT_CURRENT_SPACE);
    struct Case {
        QwHwnd focus;
        int restore;
        QwHwnd remembered;
    };
    for (Case k : {Case{plain, 0, plain}, Case{object_window, 0, 0}, Case{gone, 0, 0}, Case{object_window, 1, object_window}}) {
        interp_flags[IFB_RESULT_WANTED] = 1;
        interp_flags[IFB_TRACE] = 1;
        Word *f = dq_push_frame(DQ_SUBTYPE, 0, DQM_DQ);
        dq_focus_word(f) = k.focus;
        interp_flags[IFB_RESULT_WANTED] = interp_flags[IFB_TRACE] = 0;
        gui_enter_object_space(form);
        gui_saved_focus = 0;
        EXPECT_EQ(dq_finish(0, k.restore), DQM_DQ);
        EXPECT_EQ(interp_flags[IFB_RESULT_WANTED], 1);
        EXPECT_EQ(interp_flags[IFB_TRACE], 1);
        EXPECT_EQ(root_slot(RT_CURRENT_SPACE), space);
        EXPECT_EQ(frame_list_depth(), depth);
        EXPECT_EQ(gui_saved_focus, (uint64_t)k.remembered);
    }
    gui_saved_focus = 0;
    EXPECT_EQ(harness_drop_direct_calls(), 0);
}

// ---- Single events ----

std::vector<Word> dq_seen_tags;
Word dq_seen_marker_kind;
Word *dq_seen_event;
int dq_default_probe(Word, int64_t, int, int) {
    dq_seen_event = qdq_current_event();
    dq_seen_tags.clear();
    for (Word v = reg_ctx.frame_list; ws_is_block(v) && dq_seen_tags.size() < 4; v = ws_ptr(v)[3]) {
        Word *f = ws_ptr(v);
        dq_seen_tags.push_back(f[2] & 0xFFFF);
        if ((f[2] & 0xFFFF) == 0x5135) dq_seen_marker_kind = f[6];
    }
    return 1;
}

TEST_F(Dq, PendingEventRefusedWhileALaunchIsPendingOrInsideDQOnlySession) {
    Word form = guitest_create(GC_FORM, GUI_ROOT);
    qdq_post_event(EV_TIMER, form, GuiEventArgs{}, 0);
    qdq_callback_launch_flag = 1;
    EXPECT_EQ(dq_run_pending_event(), 1);
    Word queued = ws_word(qdq_next_event(0));
    EXPECT_TRUE(ws_is_block(queued)) << "the event stays queued";
    slot_release(&queued);
    qdq_callback_launch_flag = 0;
    EXPECT_EQ(dq_run_pending_event(), 0) << "nothing ready";

    qdq_post_event(EV_TIMER, form, GuiEventArgs{}, 0);
    dq_push_frame(DQ_SUBTYPE, 0, DQM_DQ);
    EXPECT_EQ(dq_run_pending_event(), 0) << "a Form's event waits for the ⎕DQ";
    EXPECT_EQ(dq_run_pending_event_nested(), 0);
    dq_pop_frame();
    EXPECT_EQ(harness_drop_direct_calls(), 0);
}

TEST_F(Dq, NestedPendingEventRunsUnderTheMarkerFrame) {
    Word form = guitest_create(GC_FORM, GUI_ROOT);
    qdq_post_event(EV_TIMER, form, GuiEventArgs{}, 0);
    qdq_default_hook = dq_default_probe;
    dq_seen_event = nullptr;
    dq_seen_marker_kind = 0;
    Word depth = frame_list_depth();
    EXPECT_EQ(dq_run_pending_event_nested(), 1);
    ASSERT_NE(dq_seen_event, nullptr);
    ASSERT_EQ(dq_seen_tags.size(), 4u);
    EXPECT_EQ(dq_seen_tags[0], DQ_TAG);
    EXPECT_EQ(dq_seen_tags[1], SPACE_FRAME_TYPE);
    EXPECT_EQ(dq_seen_tags[2], 0x5135u);
    EXPECT_EQ(dq_seen_marker_kind, 24u);
    EXPECT_EQ(frame_list_depth(), depth);
    EXPECT_EQ(qdq_current_event(), nullptr);
    EXPECT_EQ(qdq_callback_launch_flag, 0);
    EXPECT_EQ(harness_drop_direct_calls(), 0);
}

// ---- Queries ----

TEST_F(Dq, InDQStopsAtACallBoundary) {
    EXPECT_EQ(qdq_in_dq(), 0);
    dq_push_frame(DQ_SUBTYPE, 0, DQM_DQ);
    EXPECT_EQ(qdq_in_dq(), 1);
    frame_push_class(16, 3, 8);
    EXPECT_EQ(qdq_in_dq(), 0);
    EXPECT_NE(qdq_event_frame(), nullptr) << "the event frame is found past it";
    frame_pop();
    EXPECT_EQ(qdq_in_dq(), 1);
    dq_pop_frame();
    EXPECT_EQ(harness_drop_direct_calls(), 0);
}

TEST_F(Dq, ClearDqFlagClearsBit5OfEveryDqFrame) {
    interp_flags[IFB_TRACE] = 1;
    Word *a = dq_push_frame(DQ_SUBTYPE, 0, DQM_DQ);
    EXPECT_TRUE(dq_status_word(a) & DQS_FLAG12);
    dq_push_frame(DQ_SUBTYPE, 0, DQM_DQ);
    interp_flags[IFB_TRACE] = 0;
    EXPECT_EQ(qdq_thread_dq_flag(thread_current_tid()), 1);
    qdq_clear_dq_flags();
    EXPECT_EQ(qdq_thread_dq_flag(thread_current_tid()), 0);
    Word *newest = pi_top_frame();
    Word *older = ws_ptr(ws_ptr(newest[3])[3]);
    EXPECT_FALSE(dq_status_word(newest) & DQS_FLAG12);
    EXPECT_FALSE(dq_status_word(older) & DQS_FLAG12);
    dq_pop_frame();
    dq_pop_frame();
    EXPECT_EQ(harness_drop_direct_calls(), 0);
}

TEST_F(Dq, ObjectOfValue) {
    harness_run({u"'F'⎕WC'Form'", u"ns←⎕NS ''"});
    Word form = dq_object(u"F");
    LocalRoot empty;
    roots_link(&empty, ws_word(pk_vector_from_wstr(u"")));
    EXPECT_EQ(qdq_object_of_value(empty.value), (Word)GUI_ROOT) << "outside any GUI space";
    EXPECT_EQ(qdq_object_of_value(0), (Word)GUI_ROOT);
    EXPECT_EQ(qdq_object_of_value(harness_value(u"ns")), 0u) << "a namespace without a GUI link";
    EXPECT_EQ(qdq_object_of_value(harness_value(u"F")), form);
    ns_push_frame();
    gui_enter_object_space(form);
    EXPECT_EQ(qdq_object_of_value(empty.value), form);
    ns_pop_frame();
    roots_unlink(&empty);
    slot_release(&empty.value);
}

}  // namespace
