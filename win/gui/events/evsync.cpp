// Synchronous callbacks and the session events (see evsync.h).
#include "gui/events/evsync.h"

#include <string>

#include "core/aplmain.h"
#include "core/parse.h"
#include "core/parseint.h"
#include "core/si.h"
#include "editor/editrec.h"
#include "editor/fix.h"
#include "err.h"
#include "gui/events/dq.h"
#include "gui/events/evmessage.h"
#include "gui/events/evqueue.h"
#include "gui/events/forms.h"
#include "gui/events/nq.h"
#include "gui/guiobj.h"
#include "gui/objlife.h"
#include "gui/props/coords.h"
#include "gui/windows/winprops.h"
#include "host/draw/syscolor.h"
#include "host/window/msgloop.h"
#include "ide/idewindows.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "names/ns.h"
#include "oo/script.h"
#include "names/runnow.h"
#include "remote/session.h"
#include "session/sessionctl.h"
#include "threads/thread_life.h"
#include "threads/thread_table.h"

Word qdq_tracking_object;
int qdq_ws_loaded_flag;

namespace {

constexpr char EVS_SOURCE[] = "qdq.c";
constexpr int CBF_LEFT = 8, CBF_RIGHT = 4, CBF_RESULT = 0x20;
constexpr int EV_GETTIPTEXT = 325;
constexpr int32_t WPROP_CONFIGURING = 42;
// Configure codes.
constexpr int32_t CFG_RAN = 0, CFG_GONE = -2, CFG_REFUSED = -3, CFG_NOT_NOW = -1;

// One level of the trap depth test: its own guard (hook and recovery point); the error of the
// level below, or the DOMAIN ERROR at the bottom, is signalled again until the top.
uint32_t evs_trap_level(int32_t depth) {
    return err_guarded([depth] {
        if (depth <= 0) err_raise(EN_DOMAIN, 0, 0, EVS_SOURCE, __LINE__);
        uint32_t below = evs_trap_level(depth - 1);
        err_raise(below ? below : EN_DOMAIN, 0, 0, EVS_SOURCE, __LINE__);
    });
}

// Whether the frames allow APL to run now. Inside ⎕DQ only: from the newest frame, a
// defined-function frame other than a call boundary or a dfn frame refuses, a ⎕DQ or ⎕SR frame
// allows, and so does the end of the list. Otherwise only a nested single-event run refuses.
bool evs_stack_allows(int only_in_dq) {
    for (Word v = reg_ctx.frame_list; ws_is_block(v); v = ws_ptr(v)[3]) {
        const Word *f = ws_ptr(v);
        if (ws_kind(f) != BK_RECORD) continue;
        int cls = frame_class(f), sub = frame_subtype(f);
        if (only_in_dq) {
            if (cls == FC_FN && sub != 8) return false;
            if (cls == FC_SERVICE && sub == 20) return false;
            if (cls == FC_SERVICE && (sub == DQ_SUBTYPE || sub == DQ_SR_SUBTYPE)) return true;
        } else if (is_callback_frame(f) && f[6] == CALLER_GUI) {
            return false;
        }
    }
    return true;
}

// The mode-2 frame of the run: it awaits copies of the awaited objects of the ⎕DQ it runs
// inside, else the Root.
Word *evs_push_frame() {
    Word *outer = qdq_dq_frame_before_boundary();
    Word n = outer ? dq_awaited_count(outer) : 1;
    Word *f = dq_push_frame(DQ_SUBTYPE, n ? n : 1, DQM_SINGLE);
    outer = qdq_dq_frame_in(f[3]);
    for (Word i = 0; i < n; i++) {
        Word v = outer ? outer[DQF_AWAITED + i] : ws_word(gui_object_block(GUI_ROOT));
        f[DQF_AWAITED + i] = ws_counted(v);
    }
    if (!n) f[DQF_AWAITED] = ws_counted(ws_word(gui_object_block(GUI_ROOT)));
    return f;
}

// The run itself, under the caller's guard: the binding, the record as the frame's current
// event, the arguments and the call. Answers run_now_call's number. The event's data is read
// from the caller's root in *data when the record is made: the frames pushed first can move it.
uint32_t evs_run(int event, Word index, const GuiEventArgs &args, const Word *data) {
    evs_push_frame();
    if (gui_event_load(index, event, 1) != EA_CALLBACK) {
        slot_release(&reg_ctx.regs[REG_WORK].value);
        slot_release(&Larg());
        return (uint32_t)CFG_NOT_NOW;
    }
    int flags = qdq_resolve_callback(index);
    LocalRoot fn;
    roots_link(&fn, PFUNCTION());
    PFUNCTION() = 0;
    GuiEventArgs posted = args;
    posted.data = *data;
    qdq_post_event(event, index, posted, 1);
    Word *record = qdq_next_event(0);
    if (record) {
        Word *slot = qdq_current_event_slot();
        slot_release(slot);
        *qdq_current_event_slot() = ws_word(record);  // the caller's reference passes to the slot
    }
    if (flags & CBF_RIGHT) {
        qdq_build_message(index);
        Word *r = qdq_current_event();
        pi_reg_set(REG_RARG, r ? ws_counted(r[GER_MESSAGE]) : 0);
    }
    if (!(flags & CBF_LEFT)) slot_release(&Larg());
    roots_unlink(&fn);
    slot_release(&Rslt());
    Rslt() = fn.value;
    int no_suspend = run_now_no_suspend;
    run_now_no_suspend = 1;
    uint32_t en = run_now_call(run_now_return_point(CALLER_GUI), CALLER_GUI, 0, nullptr,
                               (flags & CBF_RESULT) ? 1 : 0);
    run_now_no_suspend = no_suspend;
    return en;
}

// The caller's result register parked while a synchronous call runs and its result is read.
struct EvsParked {
    LocalRoot park;
    EvsParked() { roots_link(&park, reg_take(REG_RSLT)); }
    ~EvsParked() {
        slot_release(&Rslt());
        roots_unlink(&park);
        Rslt() = park.value;
    }
};

bool evs_full_window_drag() {
    int32_t on = 0;
    return qw_system_parameters_info(SPI_GETDRAGFULLWINDOWS, 0, &on, 0) && on;
}

// Whether the object is the one being moved or sized, or lies inside it.
bool evs_inside_tracked(Word index) {
    if (!qdq_tracking_object) return false;
    for (Word i = index, n = gui_object_vector_length() + 1; i && n; n--) {
        if (i == qdq_tracking_object) return true;
        Word p = gui_parent_index(i);
        if (p == i) break;
        i = p;
    }
    return false;
}

// The Configure callback's result: -3, 0 (with a new rectangle from a six-item message), or 11.
int32_t evs_configure_verdict(Word index, QwRect *rect) {
    Word v = Rslt();
    if (!ws_is_block(v)) return CFG_RAN;
    Word *a = ws_ptr(v);
    if (ws_kind(a) == BK_SIMPLE && !ws_is_char_type(ws_elem_type(a)))
        return ws_array_count(a) && pk_item_as_double(a, 0, 1) == 0 ? CFG_REFUSED : CFG_RAN;
    if (ws_kind(a) != BK_NESTED) return EN_DOMAIN;
    if (ws_array_count(a) != 6) return CFG_RAN;
    float ps[4];
    for (int i = 0; i < 4; i++) {
        Word item = ws_array_data(a)[2 + i];
        Word *p = ws_is_block(item) ? ws_ptr(item) : nullptr;
        if (!p || ws_kind(p) != BK_SIMPLE || ws_is_char_type(ws_elem_type(p)) || ws_array_count(p) != 1)
            err_raise(EN_DOMAIN, 0, 0, EVS_SOURCE, __LINE__);
        ps[i] = (float)pk_item_as_double(p, 0, 0);
    }
    uint8_t *r = gui_object_find(index);
    int coord = gui_effective_coord(r);
    coord_rect_to_pixels(r, rect, ps, gui_parent_record(r), coord < 0 ? COORD_PROP : coord);
    return CFG_RAN;
}

}  // namespace

int32_t qdq_callback_int_result() {
    Word v = Rslt();
    if (!ws_is_block(v)) return 1;
    const Word *a = ws_ptr(v);
    int t = ws_elem_type(a);
    if (ws_array_count(a) != 1 || t < ET_BOOL || t > ET_DOUBLE) return 1;
    return pk_item_as_int(a, 0, 1);
}

int32_t qdq_trap_depth_test(int32_t depth) {
    // Before the main loop runs every error ends start-up: there are no hooks to exercise.
    if (err_main_started) evs_trap_level(depth);
    return -1;
}

int32_t qdq_run_callback_now(int event, Word index, int64_t value, const int64_t param[4], Word data,
                             int only_in_dq) {
    uint32_t owner = (uint32_t)gui_object_thread(index);
    uint32_t previous = thread_activate(owner);
    Word *running = thread_running();
    Word wait = running ? running[TR_WAIT] : 0;
    GuiEventArgs args{value, {param[0], param[1], param[2], param[3]}, data};
    qdq_spy_event(event, index, args);
    LocalRoot held;
    roots_link(&held, ws_counted(data));
    int32_t answer = CFG_NOT_NOW;
    int heap = ws_current_heap();  // an error's report selects heap 4
    if (evs_stack_allows(only_in_dq)) {
        GuiStagingFrame staging;
        gui_staging_save(&staging);
        LocalRoot saved_fn;
        roots_link(&saved_fn, PFUNCTION());
        PFUNCTION() = 0;
        reg_save(REG_LARG, 2);
        reg_save(REG_WORK, REG_COUNT - REG_WORK);
        frame_push_mark();
        Word depth = frame_list_depth();
        uint32_t ran = 0;
        uint32_t en = err_guarded([&] { ran = evs_run(event, index, args, &held.value); });
        answer = en ? (int32_t)en : (int32_t)ran;
        if (frame_list_depth() == depth + 2 && qdq_event_frame() == pi_top_frame()) dq_pop_frame();
        frame_pop_mark();
        slot_release(&PFUNCTION());
        roots_unlink(&saved_fn);
        PFUNCTION() = saved_fn.value;
        reg_restore(REG_WORK, REG_COUNT - REG_WORK);
        reg_restore(REG_LARG, 2);
        gui_staging_restore(&staging);
        ws_select_heap(heap);
        gui_flush_pending_updates(0);
    }
    slot_release(&held.value);
    roots_unlink(&held);
    running = thread_running();
    if (running) running[TR_WAIT] = wait;
    if (previous != 0xFFFFFFFFu && previous != owner) thread_activate(previous);
    if (answer >= 0 && (ws_debug_flags & 2)) ws_check(2);
    return answer;
}

int32_t qdq_call_event_now(int event, Word index, int64_t p1, int64_t p2, int64_t p3, int64_t p4) {
    if (gui_event_action(index, event) != EA_CALLBACK) {
        qdq_spy_event(event, index, GuiEventArgs{0, {p1, p2, p3, p4}, 0});
        return 1;
    }
    EvsParked parked;
    const int64_t p[4] = {p1, p2, p3, p4};
    if (qdq_run_callback_now(event, index, 0, p, 0, 0)) return 1;
    return qdq_callback_int_result();
}

int32_t qdq_tip_text_event(Word index, int64_t item, int64_t value, char16_t *text, int32_t length) {
    int action = gui_event_action(index, EV_GETTIPTEXT);
    if (action == EA_NONE || action == EA_STAGED_IGNORE || action == EA_IGNORE) return 1;
    if (action != EA_CALLBACK) return 0;
    EvsParked parked;
    LocalRoot tip;
    roots_link(&tip, ws_word(pk_vector_from_wstr(text ? text : u"")));
    const int64_t p[4] = {item, value, 0, 0};
    int32_t ran = qdq_run_callback_now(EV_GETTIPTEXT, index, 0, p, tip.value, 0);
    roots_unlink(&tip);
    slot_release(&tip.value);
    if (ran) return 0;
    Word v = Rslt();
    Word *a = ws_is_block(v) ? ws_ptr(v) : nullptr;
    if (a && ws_kind(a) == BK_NESTED && ws_array_count(a) >= 5) {
        Word t = ws_array_data(a)[4];
        Word *s = ws_is_block(t) ? ws_ptr(t) : nullptr;
        if (s && ws_kind(s) == BK_SIMPLE && ws_is_char_type(ws_elem_type(s))) {
            if (text && length > 0) {
                char32_t wide[1024];
                int64_t n = pk_chars_to_str32(s, wide, length - 1 < 1024 ? length - 1 : 1023);
                for (int64_t i = 0; i < n; i++) text[i] = wide[i] < 0x10000 ? (char16_t)wide[i] : u'?';
                text[n] = 0;
            }
            return 1;
        }
    }
    if (a && ws_kind(a) == BK_SIMPLE && !ws_is_char_type(ws_elem_type(a)) && ws_array_count(a) == 1 &&
        pk_item_as_double(a, 0, 1) == 0)
        return 1;
    return 0;
}

int32_t qdq_scroll_event_now(Word index, int event, int64_t *code, int64_t *position) {
    int action = gui_event_action(index, event);
    if (action == EA_NONE || action == EA_STAGED_IGNORE || action == EA_IGNORE) return 1;
    if (action != EA_CALLBACK) return 0;
    EvsParked parked;
    const int64_t p[4] = {*code, *position, (int64_t)qw_now_ms(), 0};
    int32_t ran = qdq_run_callback_now(event, index, 0, p, 0, 1);
    if (ran < 0) return -1;
    if (ran) return 1;
    Word v = Rslt();
    Word *a = ws_is_block(v) ? ws_ptr(v) : nullptr;
    if (!a || ws_kind(a) != BK_NESTED) return qdq_callback_int_result();
    if (ws_array_count(a) >= 4) {
        Word *c = ws_is_block(ws_array_data(a)[2]) ? ws_ptr(ws_array_data(a)[2]) : nullptr;
        Word *q = ws_is_block(ws_array_data(a)[3]) ? ws_ptr(ws_array_data(a)[3]) : nullptr;
        if (c && ws_kind(c) == BK_SIMPLE && ws_array_count(c) == 1 && !ws_is_char_type(ws_elem_type(c)))
            *code = pk_item_as_int(c, 0, *code);
        if (q && ws_kind(q) == BK_SIMPLE && ws_array_count(q) == 1 && !ws_is_char_type(ws_elem_type(q)))
            *position = pk_item_as_int(q, 0, *position);
    }
    return 1;
}

int32_t qdq_configure_event(Word index, int64_t flags, QwRect *rect) {
    // An OLEServer or ActiveXControl asks too while its control site is in place-active state;
    // no control site runs here, so only full-window dragging of the moved window counts.
    int64_t h = rect->bottom - rect->top, w = rect->right - rect->left;
    if (gui_event_action(index, EV_CONFIGURE) == EA_CALLBACK && evs_full_window_drag() && evs_inside_tracked(index)) {
        QwHwnd window = (QwHwnd)gui_object_hwnd(index);
        uint64_t marker = window ? wprop_remove(window, WPROP_CONFIGURING) : 0;
        EvsParked parked;
        const int64_t p[4] = {rect->top, rect->left, h, w};
        int32_t code = qdq_run_callback_now(EV_CONFIGURE, index, flags, p, 0, 1);
        if (code == 0) {
            if (!gui_object_find(index)) {
                code = CFG_GONE;
            } else {
                int32_t verdict = 0;
                int heap = ws_current_heap();
                uint32_t en = err_guarded([&] { verdict = evs_configure_verdict(index, rect); });
                ws_select_heap(heap);
                code = en ? (int32_t)en : verdict;
            }
        }
        if (marker && gui_object_find(index)) wprop_set(window, WPROP_CONFIGURING, marker);
        if (code != CFG_NOT_NOW) return code;
    }
    return qdq_signal_event(EV_CONFIGURE, index, flags, rect->top, rect->left, h, w);
}

int qdq_sync_allowed() {
    if (!qdq_callback_launch_flag && !(ws_is_block(reg_ctx.frame_list) && si_input_kind(pi_top_frame()) == 1))
        return 1;
    for (Word v = reg_ctx.frame_list; ws_is_block(v); v = ws_ptr(v)[3]) {
        const Word *f = ws_ptr(v);
        if (ws_kind(f) == BK_RECORD && frame_class(f) == FC_SERVICE && frame_subtype(f) == FRAME_REGSAVE) continue;
        return (f[2] & 0xFFFF) == DQ_TAG ? 1 : 0;
    }
    return 0;
}

int qdq_configure_may_track(Word index, int whole_subtree) {
    if (!evs_full_window_drag() || qdq_sync_allowed()) return 1;
    if (whole_subtree) return qdq_subtree_unhandled(index, EV_CONFIGURE);
    if (qdq_object_inactive(index)) return 1;
    return gui_event_action(index, EV_CONFIGURE) == EA_NONE ? 1 : 0;
}

// ---- Session callbacks ----
//
// Each pushes a record frame holding what the main loop was doing (the result register, the
// interrupted action, flag bytes) and a ⎕DQ frame of its mode whose current event is the
// session event; the callback is launched like any other, and when it returns into that frame
// the frame's continuation (qdq_session_finish) puts everything back and resumes the action.

namespace {

constexpr int EV_WS_LOADED = 525, EV_SESSION_PRINT = 526;
constexpr int WSL_SUBTYPE = 0xB9, SPR_SUBTYPE = 0xBE;  // tags 0x5B95 and 0x5BE5
constexpr int SSF_RESULT = 5, SSF_ACTION = 6, SSF_FLAGS = 7;
constexpr int IFB_FIVE = 5, IFB_TWELVE = 12;

// The current GUI object's binding of the event when it is a callback (100 or 104), else 0.
// The current GUI object; the root space holds no object reference of its own but stands for
// the Root.
Word evs_current_object() {
    Word index = gui_current_object_index();
    if (!index && ns_current() == ns_space_of(root_slot(RT_ROOT_SPACE)) && gui_object_find(GUI_ROOT)) index = GUI_ROOT;
    return index;
}

int evs_session_binding(int event, Word *index) {
    *index = evs_current_object();
    if (!*index) return 0;
    int action = gui_event_action(*index, event);
    return action == EA_CALLBACK || action == EA_ASYNC ? action : 0;
}

Word *evs_push_session_frame(int subtype, int action, Word flags) {
    Word *s = frame_push(subtype, 3, 1);
    s[SSF_RESULT] = reg_take(REG_RSLT);
    s[SSF_ACTION] = (Word)action;
    s[SSF_FLAGS] = flags;
    return s;
}

// The mode's frame with the event's record current, the callback loaded and launched; the
// left argument, when given (counted), replaces the binding's.
[[noreturn]] void evs_launch_session(Word index, int event, int mode, int action, Word left) {
    LocalRoot held;
    roots_link(&held, left);
    dq_push_frame(DQ_SUBTYPE, 0, mode);
    slot_release(&Rarg());
    Word *r = nq_make_record(index, nullptr, event);
    if (event == EV_SESSION_PRINT) r[GER_FLAGS] |= EVF_SOLO;
    *qdq_current_event_slot() = ws_word(r);  // the caller's reference passes to the slot
    gui_event_load(index, event, 1);
    roots_unlink(&held);
    if (held.value) pi_reg_set(REG_LARG, held.value);
    qdq_launch_callback(index, action == EA_ASYNC);
}

// Pops the mode's frame and the record frame below it: the flags and the result register as
// they were; answers the interrupted action.
int evs_pop_session_frames(int subtype, Word *flags) {
    dq_pop_frame();
    Word *s = pi_top_frame();
    if (!s || ws_kind(s) != BK_RECORD || frame_subtype(s) != subtype) sys_error(162);
    *flags = s[SSF_FLAGS];
    int action = (int)s[SSF_ACTION];
    reg_release_args();
    slot_release(&Rslt());
    Rslt() = s[SSF_RESULT];
    s[SSF_RESULT] = 0;
    frame_pop();
    return action;
}

// The value the session would show: Rarg, or a derived function's left operand.
Word evs_print_value() {
    Word v = Rarg();
    if (ws_is_block(v) && ws_kind(ws_ptr(v)) == BK_FNNODE && ws_is_block(ws_ptr(v)[FNN_LEFT]))
        v = ws_ptr(v)[FNN_LEFT];
    return ws_counted(v);
}

}  // namespace

void qdq_workspace_loaded(int action) {
    if (!action) {
        Word flags = 0;
        int resume = evs_pop_session_frames(WSL_SUBTYPE, &flags);
        interp_flags[IFB_TWELVE] = (uint8_t)(flags >> 8);
        interp_flags[IFB_FIVE] = (uint8_t)flags;
        Word *top = pi_top_frame();
        if (top && pi_tag(top) == THREAD_TAG) thread_end_current(0);
        ctx_longjmp(&interp_control_point, resume);
    }
    if (!qdq_ws_loaded_flag) return;
    qdq_ws_loaded_flag = 0;
    Word index = 0;
    int binding = evs_session_binding(EV_WS_LOADED, &index);
    if (!binding) return;
    evs_push_session_frame(WSL_SUBTYPE, action, (Word)interp_flags[IFB_FIVE] | (Word)interp_flags[IFB_TWELVE] << 8);
    interp_flags[IFB_FIVE] = interp_flags[IFB_TWELVE] = 0;
    evs_launch_session(index, EV_WS_LOADED, DQM_WS_LOADED, binding, 0);
}

void qdq_session_print(int action) {
    if (!action) {
        Word flags = 0;
        int resume = evs_pop_session_frames(SPR_SUBTYPE, &flags);
        interp_flags[IFB_TWELVE] = (uint8_t)flags;
        if (resume == LA_RUN_LINE) {
            slot_release(&Rslt());
            slot_release(&Rarg());
            err_resume_main((uint32_t)-1);
        }
        ctx_longjmp(&interp_control_point, resume);
    }
    Word index = 0;
    int binding = evs_session_binding(EV_SESSION_PRINT, &index);
    if (!binding) return;
    // The value shown is held while the frame is made: its allocation can move it.
    LocalRoot value;
    roots_link(&value, evs_print_value());
    evs_push_session_frame(SPR_SUBTYPE, action, interp_flags[IFB_TWELVE]);
    interp_flags[IFB_TWELVE] = 0;
    roots_unlink(&value);
    evs_launch_session(index, EV_SESSION_PRINT, DQM_SESSION_PRINT, binding, value.value);
}

void qdq_session_finish(int mode) {
    if (mode == DQM_WS_LOADED) qdq_workspace_loaded(0);
    if (mode == DQM_SESSION_PRINT) qdq_session_print(0);
}

int qdq_workspace_loaded_running() {
    Word *running = thread_running();
    if (running && running[TR_NUMBER] != 0) return 0;
    for (Word v = reg_ctx.frame_list; ws_is_block(v); v = ws_ptr(v)[3]) {
        Word *f = ws_ptr(v);
        if (ws_kind(f) == BK_RECORD && frame_class(f) == FC_SERVICE && frame_subtype(f) == DQ_SUBTYPE &&
            dq_frame_mode(f) == DQM_WS_LOADED)
            return 1;
    }
    return 0;
}

// ---- Editor events ----

namespace {

constexpr int GC_SESSION_EDITOR = 86, GC_SCRIPT_COMPILER = 87, EV_SCRIPT_ERROR = 830;

struct EvsChildSearch {
    int cls;
    Word found;
};

int evs_match_child(Word child, void *arg, Word *) {
    auto *search = static_cast<EvsChildSearch *>(arg);
    uint8_t *r = gui_object_find(child);
    if (!r || r[GREC_CLASS] != search->cls) return 1;
    search->found = child;
    return 0;
}

// The editor's entry: the answer says whether the event was accepted.
bool evs_editor_event(EditWindowRef *ref, int32_t event, Word args) {
    LocalRoot items;
    roots_link(&items, ws_counted(args));
    Word *rec = ref ? editref_record(ref) : nullptr;
    uint64_t window = rec ? rec[ER_HWND] : 0;
    // The window is busy while the callback runs: its keys wait.
    int32_t busy = rec ? editrec_int(rec, ER_BUSY) : 0;
    if (rec) editrec_set_int(rec, ER_BUSY, 1);
    Word given = items.value;
    int32_t answer = qdq_session_editor_event(event, &items.value, window);
    if (ref) editrec_set_int(editref_record(ref), ER_BUSY, busy);
    // The callback gave the text to use: it becomes the right argument the editor goes on with.
    if (items.value != given) pi_reg_set(REG_RARG, ws_counted(items.value));
    roots_unlink(&items);
    slot_release(&items.value);
    return answer != 0;
}

// The editor's events go through the GUI from the start.
[[maybe_unused]] const bool evs_editor_hooked = (qdq_editor_event_now = evs_editor_event, true);

}  // namespace

Word qdq_child_of_class(Word parent, int cls) {
    EvsChildSearch search{cls, 0};
    gui_for_each_child(parent, evs_match_child, &search);
    return search.found;
}

int32_t qdq_session_editor_event(int32_t event, Word *args, uint64_t window) {
    Word owner = evs_current_object();
    Word editor = owner ? qdq_child_of_class(owner, GC_SESSION_EDITOR) : 0;
    if (!editor || gui_event_action(editor, event) == EA_NONE) return 1;
    ErrHook hook = err_hook;
    err_hook = nullptr;
    if (window) qw_enable_window((QwHwnd)window, false);
    EvsParked parked;
    const int64_t p[4] = {0, 0, 0, 0};
    int32_t ran = qdq_run_callback_now(event, editor, 0, p, *args, 0);
    if (window) {
        qw_enable_window((QwHwnd)window, true);
        ide_show_window((uint32_t)window);
    }
    int32_t answer = 1;
    Word v = ran ? 0 : Rslt();
    Word *a = ws_is_block(v) ? ws_ptr(v) : nullptr;
    if (a && ws_kind(a) == BK_NESTED && ws_array_count(a) > 2) {
        Word text = ws_counted(ws_array_data(a)[2]);
        slot_release(args);
        *args = text;
    } else if (!ran) {
        answer = qdq_callback_int_result();
    }
    // The session reads its next line again: a remote IDE may type.
    if (session_can_accept_input(0, 0)) remote_set_prompt_type(1);
    threads_focus_thread(7);
    err_hook = hook;
    return answer;
}

void qdq_script_error_event(const char16_t *text, size_t length) {
    // While a script is fixed the current space is the one being built, which is no object:
    // the Root's compiler hears of it then.
    Word owner = evs_current_object();
    if (!owner && gui_object_find(GUI_ROOT)) owner = GUI_ROOT;
    Word compiler = owner ? qdq_child_of_class(owner, GC_SCRIPT_COMPILER) : 0;
    if (!compiler || gui_event_action(compiler, EV_SCRIPT_ERROR) != EA_CALLBACK) return;
    EvsParked parked;
    LocalRoot data;
    roots_link(&data, oo_script_error_info(text, length));
    ns_push_frame();
    gui_enter_object_space(compiler);
    const int64_t p[4] = {0, 0, 0, 0};
    qdq_run_callback_now(EV_SCRIPT_ERROR, compiler, 0, p, data.value, 0);
    ns_pop_frame();
    roots_unlink(&data);
    slot_release(&data.value);
}
