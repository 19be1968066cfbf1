// ⎕DQ: the dequeue frame, the message loop and the rules that end its wait, the single events
// processed outside ⎕DQ, the main-loop entries that continue a frame, and event processing for
// the actions that need no callback.
//
// Plan: the loop keeps nothing on the machine stack that matters between passes; everything it
// needs is in the innermost dequeue frame and the running thread's queue. So a thread switch
// may resume another thread's ⎕DQ in the same loop, and a callback may leave the loop for the
// main loop and come back through dq_continue (action 18) without losing anything.
//
// Waiting: with nothing ready the thread gives way (thread_tick with 18); when it comes back
// and there is still nothing to do, it sleeps in qwin's one wait, which posted messages, due
// timers, watched descriptors and thread wakes end. A wait that nothing could ever end (qwin
// answers "never" on the virtual clock) must not hang a script: it counts as an interrupt.
#include "gui/events/dq.h"
#include "gui/events/evsync.h"

#include <utility>

#include "core/aplmain.h"
#include "core/parseint.h"
#include "char_macros.h"
#include "core/si.h"
#include "editor/wintable.h"
#include "err.h"
#include "gui/events/evqueue.h"
#include "gui/events/forms.h"
#include "dotnet/guiprops.h"
#include "gui/guiobj.h"
#include "gui/objlife.h"
#include "gui/props/objref.h"
#include "gui/vocab.h"
#include "gui/windows/winprops.h"
#include "gui/windows/winutil.h"
#include "host/window/msgloop.h"
#include "host/window/user.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "names/events.h"
#include "names/ns.h"
#include "names/runnow.h"
#include "partners/tcp.h"
#include "remote/link.h"
#include "gui/events/evmessage.h"
#include "gui/events/nq.h"
#include "remote/session.h"
#include "session/pump.h"
#include "session/sessionctl.h"
#include "session/winhelp.h"
#include "threads/thread_life.h"
#include "threads/thread_table.h"

static const char *const DQ_SOURCE = "quad_dq";
enum DqLine { DQL_RANK = 1, DQL_NOT_NESTED, DQL_NO_OBJECT, DQL_CLASS, DQL_THREAD };
const int32_t DQ_DETAIL_THREAD = 85;

int (*qdq_default_hook)(Word, int64_t, int, int) = qdq_default_action;
void (*dq_screen_read_continue_hook)();
void (*dq_session_callback_hook)(int) = qdq_session_finish;
int qdq_callback_launch_flag;

// Set when qwin's wait answered that nothing could ever end it.
static int dq_never_ends;

// ---- The frame ----

Word dq_awaited_count(const Word *frame) {
    return frame[4] > (Word)DQF_SLOTS_OWN ? frame[4] - DQF_SLOTS_OWN : 0;
}
Word &dq_focus_word(Word *frame) { return frame[DQF_AWAITED + dq_awaited_count(frame)]; }
Word &dq_status_word(Word *frame) { return frame[DQF_AWAITED + dq_awaited_count(frame) + 1]; }
int dq_frame_mode(Word *frame) { return (int)((dq_status_word(frame) & DQS_MODE_MASK) >> DQS_MODE_SHIFT); }

Word *dq_push_frame(int subtype, Word awaited, int mode) {
    ns_push_frame();
    Word *f = frame_push(subtype, awaited + DQF_SLOTS_OWN + 2, awaited + DQF_SLOTS_OWN);
    Word space = root_slot(RT_CURRENT_SPACE);
    ws_add_ref(space);
    f[DQF_SAVED_SPACE] = space;
    dq_status_word(f) = (interp_flags[IFB_RESULT_WANTED] ? DQS_RESULT : 0) |
                        ((Word)mode << DQS_MODE_SHIFT & DQS_MODE_MASK) |
                        (interp_flags[IFB_TRACE] ? DQS_FLAG12 : 0);
    return f;
}

void dq_pop_frame() {
    Word *f = pi_top_frame();
    Word status = dq_status_word(f);
    ns_set_current(f[DQF_SAVED_SPACE]);
    interp_flags[IFB_RESULT_WANTED] = status & DQS_RESULT ? 1 : 0;
    interp_flags[IFB_TRACE] = status & DQS_FLAG12 ? 1 : 0;
    frame_pop();
    Word *below = pi_top_frame();
    if (below && pi_tag(below) == SPACE_FRAME_TYPE) ns_pop_frame();
}

int32_t qdq_set_error_mode(int32_t value) {
    int32_t previous = DqWaitState;
    DqWaitState = value;
    return previous;
}

// ---- Awaited objects ----

// The classes ⎕DQ accepts, by name (the class numbers are the vocabulary's).
static const char16_t *const DqAcceptedClassNames[] = {
    u"Root", u"Form", u"Menu", u"MsgBox", u"FileBox", u"Clipboard", u"Locator", u"Timer",
    u"Session", u"PropertySheet", u"TCPSocket", u"SysTrayItem", u"BrowseBox", u"SessionStatus",
    u"SessionEditor", u"SessionScriptCompiler", u"HTMLRenderer",
};

static bool dq_class_accepted(int cls) {
    static bool accepted[GUI_CLASSES];
    static bool made;
    if (!made) {
        for (const char16_t *name : DqAcceptedClassNames) {
            int c = gui_class_number_of(name, str16_len(name));
            if (c >= 0 && c < GUI_CLASSES) accepted[c] = true;
        }
        accepted[GC_ROOT] = true;
        made = true;
    }
    return cls >= 0 && cls < GUI_CLASSES && accepted[cls];
}

// The object an awaited slot holds while it lives, else 0.
static Word dq_slot_object(Word slot) { return ws_is_block(slot) ? gui_block_index(ws_ptr(slot)) : 0; }

void qdq_forget_object_in_frames(Word index) {
    Word *block = gui_object_block(index);
    if (!block) return;
    Word target = ws_word(block);
    Word *running = thread_running();
    Word n = running ? thread_count() : 0;
    for (Word i = 0;; i++) {
        Word chain = reg_ctx.frame_list;
        if (i > 0) {
            while (i <= n && (!thread_entry(i - 1) || thread_entry(i - 1) == running)) i++;
            if (i > n) return;
            chain = thread_entry(i - 1)[TR_FRAMES];
        }
        for (Word v = chain; ws_is_block(v); v = ws_ptr(v)[3]) {
            Word *f = ws_ptr(v);
            if (frame_class(f) != FC_SERVICE || (frame_subtype(f) != DQ_SUBTYPE && frame_subtype(f) != DQ_SR_SUBTYPE))
                continue;
            for (Word k = 0, m = dq_awaited_count(f); k < m; k++)
                if (f[DQF_AWAITED + k] == target) slot_release(&f[DQF_AWAITED + k]);
        }
    }
}

// ---- Setting up ----

static bool dq_is_name(const Word *a) {
    return ws_kind(a) == BK_SIMPLE && ws_is_char_type(ws_elem_type(a)) && ws_rank(a) <= 1;
}

// The argument (held in a root: *arg) as a vector of awaited items (counted), or 0 when it is
// empty.
static Word dq_argument_items(const Word *arg) {
    Word v = *arg;
    Word *a = ws_is_block(v) ? ws_ptr(v) : nullptr;
    bool space = a && ns_space_of(v);
    if (a && !space && ws_rank(a) > 1) err_raise(EN_RANK, 0, 0, DQ_SOURCE, DQL_RANK);
    if (space || (a && dq_is_name(a))) {
        Word *e = ws_alloc_array(ET_POINTER, 1, 1);
        ws_array_data(e)[0] = ws_counted(*arg);  // read from its root: the allocation can move it
        return ws_word(e);
    }
    if (!a || ws_kind(a) != BK_NESTED) err_raise(EN_DOMAIN, 0, 0, DQ_SOURCE, DQL_NOT_NESTED);
    return ws_array_count(a) ? ws_counted(v) : 0;
}

static Word dq_resolve_item(Word item) {
    Word index = gui_index_of_value(item);
    uint8_t *r = index ? gui_object_find(index) : nullptr;
    if (!r) err_raise(EN_DOMAIN, 0, 0, DQ_SOURCE, DQL_NO_OBJECT);
    if (!dq_class_accepted(index == GUI_ROOT ? (int)GC_ROOT : (int)r[GREC_CLASS]))
        err_raise(EN_DOMAIN, 0, 0, DQ_SOURCE, DQL_CLASS);
    if (index != GUI_ROOT && gui_object_thread(index) != (int32_t)thread_current_tid())
        err_raise(EN_DOMAIN, DQ_DETAIL_THREAD, 0, DQ_SOURCE, DQL_THREAD);
    return index;
}

// The first awaited object made ready for the user: enabled, activated or given the focus.
static void dq_bring_forward(Word *frame) {
    Word index = 0;
    for (Word k = 0, m = dq_awaited_count(frame); k < m && !index; k++) index = dq_slot_object(frame[DQF_AWAITED + k]);
    if (index == GUI_ROOT) index = gui_first_active_window(GUI_ROOT);
    uint8_t *r = index ? gui_object_find(index) : nullptr;
    if (!r) return;
    gui_set_enabled(r, gui_rec_flags(r) & GF_ACTIVE);
    if (!gui_kind_is_window(r[GREC_KIND])) return;
    QwHwnd w = (QwHwnd)gui_rec_u64(r, GREC_HWND);
    if (!w) return;
    if (r[GREC_CLASS] == GC_PROPERTYSHEET || (r[GREC_CLASS] == GC_FORM && qw_is_iconic(w))) {
        qw_set_active_window(w);
        return;
    }
    if (!wnd_has_focus_within(w)) qw_set_focus(w);
    wnd_snap_to_default_button(w);
}

int dq_setup(int mode) {
    LocalRoot arg, items;
    roots_link(&arg, reg_take(REG_RARG));
    roots_link(&items, dq_argument_items(&arg.value));
    if (!items.value) {
        roots_unlink(&items);
        roots_unlink(&arg);
        slot_release(&arg.value);
        return 0;
    }
    Word n = ws_array_count(ws_ptr(items.value));
    dq_push_frame(DQ_SUBTYPE, n, mode);
    for (Word k = 0; k < n; k++) {
        Word index = dq_resolve_item(ws_array_data(ws_ptr(items.value))[k]);
        pi_top_frame()[DQF_AWAITED + k] = ws_counted(ws_word(gui_object_block(index)));
    }
    roots_unlink(&items);
    roots_unlink(&arg);
    slot_release(&items.value);
    slot_release(&arg.value);
    dq_focus_word(pi_top_frame()) = qw_get_focus();
    gui_saved_focus = 0;
    gui_saved_focus_thread = (int32_t)thread_current_tid();
    gui_flush_pending_updates(0);
    // Every qwin window belongs to this program: the branch for another program's active
    // window never runs.
    if (mode != DQM_SCREEN_READ) dq_bring_forward(pi_top_frame());
    gui_dq_modality(1, mode == DQM_SCREEN_READ);
    return 1;
}

// The form a screen read waits on: the object itself or its nearest ancestor that is a Form,
// Session, PropertySheet, ActiveXControl or SubForm in an MDIClient; 0 when none is.
static Word dq_enclosing_form(Word index) {
    while (index && index != GUI_ROOT) {
        int cls = gui_object_class(index);
        if (cls == GC_FORM || cls == GC_SESSION || cls == GC_PROPERTYSHEET || cls == GC_ACTIVEXCONTROL ||
            (cls == GC_SUBFORM && gui_parent_is_mdi_client(gui_object_hwnd(index))))
            return index;
        index = gui_parent_index(index);
    }
    return 0;
}

void dq_setup_screen_read() {
    Word index = dq_enclosing_form(gui_current_object_index());
    Word *f = dq_push_frame(DQ_SR_SUBTYPE, 1, DQM_SCREEN_READ);
    if (index) f[DQF_AWAITED] = ws_counted(ws_word(gui_object_block(index)));
    dq_focus_word(f) = qw_get_focus();
    gui_dq_modality(1, 1);
}

uint64_t dq_sm_window;

// The object whose window is the parent of the screen manager's window, 0 when none.
static Word dq_sm_parent_object() {
    QwHwnd parent = dq_sm_window ? parent_if_child((QwHwnd)dq_sm_window) : 0;
    return parent ? (Word)wprop_get(parent, WPROP_OBJECT) : 0;
}

int dq_sm_form_in_scope() {
    uint8_t *r = gui_object_find(dq_enclosing_form(dq_sm_parent_object()));
    return r && (gui_rec_flags(r) & GF_REACHABLE) ? 1 : 0;
}

int dq_sm_resize_signals() {
    Word parent = dq_sm_parent_object();
    bool told_by_configure = qdq_dq_over_screen_read() && parent && gui_event_action(parent, EV_CONFIGURE) &&
                             dq_sm_form_in_scope();
    return told_by_configure ? 0 : 1;
}

// ---- Ending ----

Word dq_forms_of_thread() {
    Word n = 0, tid = thread_current_tid();
    for (Word c = gui_first_child(GUI_ROOT), guard = gui_object_vector_length() + 1; c && guard; guard--) {
        int cls = gui_object_class(c);
        if ((cls == GC_FORM || cls == GC_PROPERTYSHEET) && (Word)gui_object_thread(c) == tid) n++;
        c = gui_next_sibling(c, 0);
    }
    return n;
}

// Whether an awaited slot keeps the wait going.
static bool dq_slot_keeps_waiting(Word slot) {
    if (!ws_is_block(slot)) return false;
    Word *block = ws_ptr(slot);
    Word index = gui_block_index(block);
    if (index == GUI_ROOT) return ws_is_block(block[GOB_BINDINGS]) || dq_forms_of_thread() > 0;
    uint8_t *r = index ? gui_object_find(index) : nullptr;
    return r && block[1] > 1 && (gui_rec_flags(r) & (GF_ACTIVE | GF_VISIBLE));
}

int dq_should_end(Word *frame) {
    if (!frame) return 1;
    for (Word k = 0, m = dq_awaited_count(frame); k < m; k++)
        if (dq_slot_keeps_waiting(frame[DQF_AWAITED + k])) return 0;
    return 1;
}

int dq_event_result() {
    Word *f = qdq_event_frame();
    if (!f || !ws_is_block(f[DQF_CURRENT])) return 0;
    Word message = ws_ptr(f[DQF_CURRENT])[GER_MESSAGE];
    if (ws_is_block(message)) pi_reg_set(REG_RSLT, ws_counted(message));
    qdq_clear_current_event();
    return 1;
}

int dq_finish(int want_result, int restore_focus) {
    Word *f = pi_top_frame();
    int mode = dq_frame_mode(f);
    if (want_result && (dq_status_word(f) & DQS_RESULT)) {
        if (!dq_event_result() || !Rslt()) pi_reg_set(REG_RSLT, ws_word(pk_vector_from_wstr(u"")));
    } else if (dq_event_result()) {
        slot_release(&Rslt());
    }
    QwHwnd focus = (QwHwnd)dq_focus_word(pi_top_frame());
    dq_pop_frame();
    gui_frame_modality(gui_dq_frame());
    if (restore_focus || (focus && qw_is_window(focus) && !wprop_get(focus, WPROP_OBJECT))) {
        gui_saved_focus = focus;
        gui_saved_focus_thread = (int32_t)thread_current_tid();
    }
    return mode;
}

// An interrupt that ended the loop is signalled once ⎕DQ has returned.
static void dq_raise_interrupt_if_pending() {
    bool never = dq_never_ends;
    dq_never_ends = 0;
    if (!never && !intr_pending && !thread_interrupt_pending()) return;
    intr_weak = 0;
    intr_pending = 0;
    thread_raise_interrupt();
}

// ---- The loop ----

bool dq_queue_has_ready(Word queue) {
    for (Word v = queue; ws_is_block(v); v = ws_ptr(v)[GER_NEXT]) {
        Word flags = ws_ptr(v)[GER_FLAGS];
        if ((flags & (EVF_LIVE | EVF_READY)) == (EVF_LIVE | EVF_READY)) return true;
    }
    return false;
}

static bool dq_running_queue_ready() {
    Word *q = gui_running_queue();
    return q && dq_queue_has_ready(*q);
}

static bool dq_interrupted() {
    if (dq_never_ends) return true;
    Word *r = thread_running();
    if (r && (r[TR_FLAGS] & TF_HOLD_INTERRUPT)) return false;
    return intr_weak || intr_pending;
}

// Nothing is ready: the thread gives way, then sleeps until something may have come.
static void dq_wait_for_work() {
    // A switch point leaves the function register free: a thread resumed by its action comes
    // back through dq_continue, and one resumed in place finds ⎕DQ's own code gone, which the
    // main loop's shift stage would release anyway.
    if (thread_count() > 1) slot_release(&PFUNCTION());
    thread_tick(WC_EVENTS);
    if (qdq_current_event() || dq_running_queue_ready() || dq_interrupted() || qw_input_pending() ||
        dq_should_end(qdq_event_frame()))
        return;
    // With Idle bound on the Root there is always an event to come: look, never wait.
    if (qdq_action_queues(gui_event_action(GUI_ROOT, EV_IDLE))) {
        qw_wait(0);
        return;
    }
    if (qw_wait(-1) == QW_WAIT_NEVER) dq_never_ends = 1;
}

uint64_t dq_loop_passes;

void dq_message_loop(int check_first) {
    for (;;) {
        dq_loop_passes++;
        if (check_first) {
            if (qdq_current_event()) return;
            msg_pump_pending(1);
            if (dq_should_end(qdq_event_frame())) return;
        }
        // The remote link's engine-state requests; a message it hands over comes as a window
        // message and was run by the pump.
        remote_drain_queue();
        if (session_can_accept_input(0, 0)) remote_set_prompt_type(1);
        if (dq_interrupted()) return;
        if (!dq_running_queue_ready()) evt_broadcast(EVT_WAITING);
        qdq_process_events(0, 1);
        if (!qdq_current_event() && !dq_running_queue_ready()) dq_wait_for_work();
        check_first = 1;
    }
}

void dq_run(int mode) {
    if (!dq_setup(mode)) {
        gui_flush_pending_updates(1);
        if (interp_flags[IFB_RESULT_WANTED]) pi_reg_set(REG_RSLT, ws_word(ws_alloc_array(ET_BOOL, 1, 0)));
        return;
    }
    dq_message_loop(0);
    dq_finish(1, 1);
    dq_raise_interrupt_if_pending();
}

void quad_dq() { dq_run(DQM_DQ); }

// ---- Continuing after a callback ----

void dq_continue() {
    Word *f = qdq_event_frame();
    if (!f) return;
    switch (int mode = dq_frame_mode(f)) {
    case DQM_DQ: case DQM_WAIT_FN: case DQM_WAIT_NQ:
        dq_message_loop(1);
        mode = dq_finish(1, 1);
        if (mode == DQM_WAIT_NQ) nq_enqueue(1, DQM_WAIT_NQ);
        dq_raise_interrupt_if_pending();
        if (mode == DQM_WAIT_FN) gui_method_wait_ended();
        return;
    case DQM_SCREEN_READ:
        if (dq_screen_read_continue_hook) dq_screen_read_continue_hook();
        return;
    case DQM_SINGLE: {
        dq_pop_frame();
        reg_release_args();
        Word *top = pi_top_frame();
        if (top && pi_tag(top) == THREAD_TAG) thread_end_current(0);
        err_resume_main((uint32_t)-1);
    }
    case DQM_WS_LOADED: case DQM_SESSION_PRINT:
        if (dq_session_callback_hook) dq_session_callback_hook(mode);
        return;
    default: return;
    }
}

void dq_frame_return(int resume, uint64_t) {
    if (!resume) qdq_apply_callback_node();
    slot_release(&pi_top_frame()[DQF_VALUE]);
    qdq_callback_returned();
}

void nq_frame_return(int resume, uint64_t) {
    if (!resume) err_raise(EN_NONCE, 0, 0, DQ_SOURCE, 0);
    slot_release(&pi_top_frame()[DQF_VALUE]);
    nq_enqueue(1, dq_frame_mode(pi_top_frame()));
}

void qdq_frame_cut(Word *frame) {
    if (frame[4] < 2 || !ws_is_block(frame[DQF_CURRENT])) return;
    Word *record = ws_ptr(frame[DQF_CURRENT]);
    if ((int)record[GER_EVENT] != TE_ACCEPT || (record[GER_FLAGS] & EVF_APLMSG)) return;
    if (Word index = qdq_record_object(record); index && tcp_rec(index)) tcp_default_action(index, TE_ACCEPT);
}

// ---- Single events outside ⎕DQ ----

static bool dq_frame_on_stack() {
    for (Word v = reg_ctx.frame_list; ws_is_block(v); v = ws_ptr(v)[3])
        if ((ws_ptr(v)[2] & 0xFFFF) == DQ_TAG) return true;
    return false;
}

// The mode-2 frame with the record as its current event.
static void dq_push_single(Word *record) {
    LocalRoot hold;
    roots_link(&hold, ws_word(record));
    Word *f = dq_push_frame(DQ_SUBTYPE, 1, DQM_SINGLE);
    f[DQF_AWAITED] = ws_counted(ws_word(gui_object_block(GUI_ROOT)));
    dq_focus_word(f) = qw_get_focus();
    roots_unlink(&hold);
    f[DQF_CURRENT] = hold.value;
    interp_flags[IFB_TRACE] = 0;
}

static bool dq_single_refused() {
    return qdq_callback_launch_flag || si_input_kind(pi_top_frame()) == 1;
}

int dq_run_pending_event() {
    if (dq_single_refused()) return 1;
    Word *record = qdq_next_event(dq_frame_on_stack() ? 1 : 0);
    if (!record) return 0;
    jwm_save_current();
    int32_t state = qdq_set_error_mode(0);
    dq_push_single(record);
    qdq_process_events(0, 0);
    reg_release_args();
    dq_pop_frame();
    jwm_refocus();
    qdq_set_error_mode(state);
    return 1;
}

// The nested run's entry: a mark, the marker the synchronous callbacks know, the mode-2 frame,
// then a main loop of its own that processes the event (action 54).
static void dq_nested_entry(Word record, Word) {
    frame_push_mark();
    Word *marker = frame_push(CALLBACK_FRAME_SUBTYPE, 2, 1);
    marker[6] = CALLER_GUI;
    dq_push_single(ws_ptr(record));
    interp_main_loop(0, LA_DQ_EVENT);
    __builtin_unreachable();
}

int dq_run_pending_event_nested() {
    if (dq_single_refused()) return 1;
    if (dq_frame_on_stack()) return 0;
    Word *record = qdq_next_event(0);
    if (!record) return 0;
    jwm_save_current();
    int32_t state = qdq_set_error_mode(0);
    static CtxJmpBuf back;
    run_with_return_point(dq_nested_entry, &back, ws_word(record), 0, nullptr, 0);
    frame_pop_mark();
    qdq_callback_launch_flag = 0;
    jwm_refocus();
    qdq_set_error_mode(state);
    return 1;
}

int dq_run_idle_events() {
    int ran = 0;
    // The queued events, then at most one Idle (made when nothing is queued): the wait that
    // called comes round again for the next.
    while (!dq_single_refused()) {
        bool queued = dq_running_queue_ready();
        if (!dq_run_pending_event_nested()) break;
        ran++;
        if (!queued) break;
    }
    return ran;
}

// ---- The scheduler's questions ----

int dq_thread_waits_done(uint32_t number) {
    Word *running = thread_running();
    Word chain = reg_ctx.frame_list;
    if (running && (uint32_t)running[TR_NUMBER] != number) {
        Word *t = thread_by_number(number);
        if (!t) return 0;
        chain = t[TR_FRAMES];
    }
    if (!ws_is_block(chain) || (ws_ptr(chain)[2] & 0xFFFF) != DQ_TAG) return 0;
    return dq_should_end(ws_ptr(chain));
}

void dq_note_wait_never() { dq_never_ends = 1; }

int dq_thread_can_go(uint32_t number) {
    if (dq_never_ends || dq_thread_waits_done(number)) return 1;
    Word *running = thread_running();
    if (running && (uint32_t)running[TR_NUMBER] == number) return dq_running_queue_ready();
    Word *t = thread_by_number(number);
    return t && dq_queue_has_ready(t[TR_EVENTS]);
}
