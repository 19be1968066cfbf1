// ⎕DQ's frames, loop and end rules, the single events outside ⎕DQ and the frame queries, on
// qwin-backed objects with the virtual clock. Deletions while ⎕DQ waits come from a qwin
// thread timer whose ticks run scripted steps.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/aplmain.h"
#include "core/dfn/dfn.h"
#include "editor/editrec.h"
#include "editor/wintable.h"
#include "gui/events/dq.h"
#include "gui/events/evmessage.h"
#include "gui/events/evqueue.h"
#include "gui/guiobj.h"
#include "gui/objlife.h"
#include "guitest.h"
#include "harness.h"
#include "host/window/msgloop.h"
#include "host/window/qwin_test.h"
#include "host/draw/syscolor.h"
#include "names/extvalue.h"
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

TEST_F(Dq, ADeletedObjectLeavesTheSlotsOfDqAndScreenReadFramesEmpty) {
    harness_run({u"'F'⎕WC'Form'"});
    Word form = dq_object(u"F");
    Word block = ws_word(gui_object_block(form));
    Word depth = frame_list_depth();
    Word *read = dq_push_frame(DQ_SR_SUBTYPE, 1, DQM_SCREEN_READ);
    read[DQF_AWAITED] = ws_counted(block);
    Word *dq = dq_push_frame(DQ_SUBTYPE, 2, DQM_DQ);
    dq[DQF_AWAITED + 1] = ws_counted(block);
    gui_delete_object(form, 1);
    EXPECT_EQ(read[DQF_AWAITED], 0u);
    EXPECT_EQ(dq[DQF_AWAITED + 1], 0u);
    EXPECT_EQ(dq_should_end(dq), 1);
    dq_pop_frame();
    dq_pop_frame();
    EXPECT_EQ(frame_list_depth(), depth);
    EXPECT_EQ(harness_drop_direct_calls(), 0);
}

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

// After a single event the focused IDE window gets its focus again (its caret is rebuilt);
// any other focused window is left alone.
int dq_ide_focus_calls;
int64_t dq_ide_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    dq_ide_focus_calls += msg == WM_SETFOCUS;
    return qw_def_window_proc(h, msg, wp, lp);
}

TEST_F(Dq, RefocusSendsTheFocusAgainOnlyToAnIdeWindow) {
    QwClassInfo c{u"DqIde", dq_ide_proc, 0, 0};
    qw_register_class(&c);
    QwHwnd ide = qw_create_window(0, u"DqIde", u"", 0, 0, 0, 0, 0, 0, 0, 0);
    QwHwnd other = qw_create_window(0, u"DqIde", u"", 0, 0, 0, 0, 0, 0, 0, 0);
    jwm_refocus();  // no window table: nothing
    jwm_create_table();
    EditWindowRef session;
    roots_link(&session.root, ws_word(editrec_new()));
    jwm_add_window(WINDOW_KIND_SESSION, 0, 0, 0, 0, 0, (int64_t)ide, &session);
    qw_set_focus(ide);
    dq_ide_focus_calls = 0;
    jwm_refocus();
    EXPECT_EQ(dq_ide_focus_calls, 1);
    qw_set_focus(other);
    dq_ide_focus_calls = 0;
    jwm_refocus();
    EXPECT_EQ(dq_ide_focus_calls, 0);
    slot_release(&session.root.value);
    roots_unlink(&session.root);
    jwm_release_table();
}

TEST_F(Dq, NestedPendingEventRunsItsCallbackAndComesBack) {
    harness_run({u"'F'⎕WC'Form' ('Event' 'MouseDown' 'cb')", u"n←0", u"cb←{n+←1 ⋄ 1}"});
    qdq_post_event(EV_MOUSEDOWN, dq_object(u"F"), GuiEventArgs{}, 0);
    Word depth = frame_list_depth();
    EXPECT_EQ(dq_run_pending_event_nested(), 1);
    EXPECT_EQ(frame_list_depth(), depth);
    EXPECT_EQ(qdq_current_event(), nullptr);
    EXPECT_EQ(qdq_callback_launch_flag, 0);
    EXPECT_EQ(dq_run_pending_event_nested(), 0) << "nothing more is ready";
    EXPECT_EQ(harness_run({u"n"}).output, "1\n");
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
    // A running dfn (a callback's) is no boundary; a suspended one is.
    Word *dfn = frame_push(DFN_FRAME_SUBTYPE, DFN_WORDS - 5, DFN_COUNT_WORD);
    EXPECT_EQ(qdq_in_dq(), 1);
    dfn[DFN_FLAGS] |= DFNF_SUSPENDED;
    EXPECT_EQ(qdq_in_dq(), 0);
    frame_pop();
    dq_pop_frame();
    EXPECT_EQ(harness_drop_direct_calls(), 0);
}

TEST_F(Dq, ADqFrameOverAScreenReadFrameIsSeenPastItsSpaceFrame) {
    EXPECT_EQ(qdq_dq_over_screen_read(), 0);
    dq_push_frame(DQ_SR_SUBTYPE, 1, DQM_SCREEN_READ);
    EXPECT_EQ(qdq_dq_over_screen_read(), 0) << "no ⎕DQ frame yet";
    dq_push_frame(DQ_SUBTYPE, 0, DQM_DQ);
    EXPECT_EQ(qdq_dq_over_screen_read(), 1);
    EXPECT_EQ(qdq_waiting_for_input(), 1);
    dq_push_frame(DQ_SUBTYPE, 0, DQM_DQ);
    EXPECT_EQ(qdq_dq_over_screen_read(), 0) << "a nested ⎕DQ is over the older ⎕DQ";
    dq_pop_frame();
    dq_pop_frame();
    dq_pop_frame();
    EXPECT_EQ(harness_drop_direct_calls(), 0);
}

// The screen manager's window as a child of a Form: the resize key is left out only while a
// screen read waits in ⎕DQ, the Form binds Configure and is in the dequeue scope.
TEST_F(Dq, ScreenManagerResizeSignalsUnlessConfigureTellsAPL) {
    harness_run({u"'F'⎕WC'Form'"});
    Word form = dq_object(u"F");
    QwClassInfo c{u"DqScreen", nullptr, 0, 0};
    qw_register_class(&c);
    QwHwnd screen = qw_create_window(0, u"DqScreen", u"", WS_CHILD, 0, 0, 10, 10, guitest_hwnd(form), 0, 0);
    dq_sm_window = (uint64_t)screen;
    EXPECT_EQ(dq_sm_resize_signals(), 1) << "no screen read";
    auto read_then_dq = [form] {
        dq_push_frame(DQ_SR_SUBTYPE, 1, DQM_SCREEN_READ);
        Word *f = dq_push_frame(DQ_SUBTYPE, 1, DQM_DQ);
        f[DQF_AWAITED] = ws_counted(ws_word(gui_object_block(form)));
        gui_dq_modality(1, 0);
    };
    auto pop_both = [] {
        dq_pop_frame();
        dq_pop_frame();
    };
    read_then_dq();
    EXPECT_EQ(dq_sm_form_in_scope(), 1);
    EXPECT_EQ(dq_sm_resize_signals(), 1) << "the Form does not bind Configure";
    pop_both();
    harness_run({u"'F'⎕WS'Event' 'Configure' 'cb'"});
    read_then_dq();
    EXPECT_EQ(dq_sm_resize_signals(), 0);
    dq_sm_window = 0;
    EXPECT_EQ(dq_sm_form_in_scope(), 0);
    EXPECT_EQ(dq_sm_resize_signals(), 1);
    pop_both();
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

TEST_F(Dq, ClearDqFlagReachesTheFramesOfAWaitingThread) {
    harness_run({u"t←{_←'G'⎕WC'Form' ⋄ r←⎕DQ'G' ⋄ ⍴r}&0", u"_←⎕DL 0"});
    uint32_t number = (uint32_t)pk_item_as_double(ws_ptr(harness_value(u"t")), 0, 0);
    Word *t = thread_by_number(number);
    ASSERT_NE(t, nullptr);
    Word *waiting = nullptr;
    for (Word v = t[TR_FRAMES]; ws_is_block(v) && !waiting; v = ws_ptr(v)[3])
        if ((ws_ptr(v)[2] & 0xFFFF) == DQ_TAG) waiting = ws_ptr(v);
    ASSERT_NE(waiting, nullptr) << "the thread waits in ⎕DQ";
    dq_status_word(waiting) |= DQS_FLAG12;
    EXPECT_EQ(qdq_thread_dq_flag(number), 1);
    qdq_clear_dq_flags();
    EXPECT_EQ(qdq_thread_dq_flag(number), 0);
    HarnessRun run = harness_run({u"⎕EX'G'", u"⎕TSYNC t"});
    EXPECT_EQ(run.output, "0\n");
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

    // A reference to nothing, directly and through a space indirection, names the Root; one
    // through two levels to the Form's space names the Form.
    LocalRoot ref, indirect;
    roots_link(&ref, ws_word(frame_new(NS_REF_SUBTYPE, 0, 0)));
    EXPECT_EQ(qdq_object_of_value(ref.value), (Word)GUI_ROOT);
    roots_link(&indirect, ws_word(indirect_alloc(4, INDIRECT_SPACE)));
    ws_ptr(ref.value)[NSREF_TARGET] = indirect.value;  // borrowed: taken back before the release
    EXPECT_EQ(qdq_object_of_value(ref.value), (Word)GUI_ROOT);
    Word *space = ns_space_of(gui_object_block(form)[GOB_SPACE]);
    ASSERT_NE(space, nullptr);
    ws_ptr(indirect.value)[3] = ws_word(space);
    EXPECT_EQ(qdq_object_of_value(ref.value), form);
    ws_ptr(indirect.value)[3] = 0;
    ws_ptr(ref.value)[NSREF_TARGET] = 0;
    roots_unlink(&indirect);
    roots_unlink(&ref);
    slot_release(&indirect.value);
    slot_release(&ref.value);
}

// ---- A callback's view and other threads ----

Word dq_event_in_callback, dq_event_object_in_callback;
int dq_in_dq_in_callback = -1;

TEST_F(Dq, CurrentEventInsideACallbackAndNoneAfterTheFramePops) {
    harness_run({u"'F'⎕WC'Form' ('Event' 'MouseDown' 'cb')", u"cb←{_←⎕DL 0.05 ⋄ _←⎕EX'F' ⋄ 0}"});
    Word form = dq_object(u"F");
    dq_event_in_callback = dq_event_object_in_callback = 0;
    dq_in_dq_in_callback = -1;
    // The step runs while the callback waits in ⎕DL.
    script({[] {
        Word *e = qdq_current_event();
        dq_event_in_callback = e ? e[GER_EVENT] : 0;
        dq_event_object_in_callback = e ? e[GER_INDEX] : 0;
        dq_in_dq_in_callback = qdq_in_dq();
    }});
    qdq_post_event(EV_MOUSEDOWN, form, GuiEventArgs{}, 0);
    HarnessRun run = harness_run({u"⍴⎕DQ'F'"});
    EXPECT_TRUE(run.errors.empty());
    EXPECT_EQ(run.output, "0\n");
    EXPECT_EQ(dq_event_in_callback, (Word)EV_MOUSEDOWN);
    EXPECT_EQ(dq_event_object_in_callback, form);
    EXPECT_EQ(dq_in_dq_in_callback, 1);
    EXPECT_EQ(qdq_current_event(), nullptr);
    EXPECT_EQ(qdq_event_frame(), nullptr);
}

TEST_F(Dq, APostFromAnotherAplThreadWakesTheWaitWithinOnePass) {
    harness_run({u"'F'⎕WC'Form' ('Event' 'Close' 1)"});
    uint64_t passes = dq_loop_passes;
    HarnessRun run = harness_run({u"t←{⎕NQ'F' 'Close'}&0", u"r←⎕DQ'F'", u"r"});
    EXPECT_TRUE(run.errors.empty());
    EXPECT_EQ(run.output, " F  Close \n");
    // The first pass finds nothing and waits; the post wakes it; the second takes the event.
    EXPECT_EQ(dq_loop_passes - passes, 2u);
}

// ---- Bringing the awaited Form forward ----

QwWndProc dq_form_proc;
uint64_t dq_default_id;
int64_t dq_default_answer_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    if (msg == WM_USER) return (int64_t)(0x534B0000 | dq_default_id);
    return qw_call_window_proc(dq_form_proc, h, msg, wp, lp);
}

TEST_F(Dq, TheCursorSnapsToTheDefaultButtonOnlyWithTheSettingOn) {
    harness_run({u"'F'⎕WC'Form' ('Posn' 10 10) ('Size' 50 50)", u"'F.B'⎕WC'Button'"});
    Word form = dq_object(u"F"), button = dq_object(u"F.B");
    QwHwnd w = guitest_hwnd(form);
    dq_default_id = (uint64_t)qw_get_window_long(guitest_hwnd(button), GWL_ID);
    dq_form_proc = (QwWndProc)qw_set_window_long(w, GWL_WNDPROC, (int64_t)dq_default_answer_proc);
    QwRect r;
    ASSERT_TRUE(qw_get_window_rect(guitest_hwnd(button), &r));
    QwPoint centre{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    for (int on : {0, 1}) {
        qwt_set_system_parameter(SPI_GETSNAPTODEFBUTTON, on);
        qw_set_cursor_pos(-5, -5);
        script({[] { intr_weak = 1; }});
        harness_run({u"⎕DQ'F'"});
        intr_weak = 0;
        QwPoint at{};
        qw_get_cursor_pos(&at);
        EXPECT_EQ(at.x, on ? centre.x : -5) << "setting " << on;
        EXPECT_EQ(at.y, on ? centre.y : -5) << "setting " << on;
    }
    qw_set_window_long(w, GWL_WNDPROC, (int64_t)dq_form_proc);
}

}  // namespace
