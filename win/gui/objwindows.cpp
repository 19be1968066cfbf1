// The GUI objects' windows are qwin windows: the window hooks of the object table filled with
// qwin's calls, the objects' plain window class, the timer service on the hidden main window
// (the Root's window, rootproc.cpp, whose WM_TIMER raises the Timer event).
//
// Routines: gui_install_window_hooks, the class "QuorvaObject", timer_object_set on the hidden
// main window and its timer routine timer_object_tick.
#include <string>

#include "controls/calendar.h"
#include "controls/fontdlg.h"
#include "gui/events/ctlmethods.h"
#include "gui/events/evmessage.h"
#include "gui/events/evqueue.h"
#include "gui/events/forms.h"
#include "gui/objlife.h"
#include "gui/objservices.h"
#include "gui/windows/focus.h"
#include "gui/windows/rootproc.h"
#include "gui/windows/winprops.h"
#include "host/window/msgloop.h"
#include "host/window/user.h"
#include "memory/pockutil.h"
#include "syserr.h"

static const char16_t OBJECT_CLASS[] = u"QuorvaObject";

static uint64_t hook_parent(uint64_t w) { return qw_get_parent((QwHwnd)w); }
static int hook_is_child(uint64_t w) {
    return (qw_get_window_long((QwHwnd)w, GWL_STYLE) & WS_CHILD) ? 1 : 0;
}
static uint64_t hook_focus() { return qw_get_focus(); }

static void register_class(const char16_t *name, QwWndProc proc = nullptr) {
    if (qw_class_exists(name)) return;
    QwClassInfo info{name, proc, 0, 0};
    qw_register_class(&info);
}

// An object's window carries its object index (the creation parameter) from its first message
// and leaves the property store with its last.
static int64_t object_window_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    if (msg == WM_NCCREATE && lp > 0) gui_attach_hwnd(h, lp);
    if (msg == WM_NCDESTROY) wprop_remove_window(h);
    return qw_def_window_proc(h, msg, wp, lp);
}

static uint64_t hook_create_child(uint64_t parent, Word index) {
    register_class(OBJECT_CLASS, object_window_proc);
    uint8_t *r = gui_object_find(index);
    uint32_t style = WS_CHILD | WS_CLIPSIBLINGS;
    if (r && (gui_rec_flags(r) & GF_VISIBLE)) style |= WS_VISIBLE;
    if (r && !(gui_rec_flags(r) & GF_ACTIVE)) style |= WS_DISABLED;
    QwHwnd w = qw_create_window(0, OBJECT_CLASS, u"", style, 0, 0, 0, 0, (QwHwnd)parent, index, index);
    return w;
}

static uint64_t hook_create_hidden_top(const char16_t *class_name) {
    register_class(class_name, root_wndproc);
    return qw_create_window(0, class_name, u"", WS_OVERLAPPED, 0, 0, 0, 0, 0, 0, 0);
}

static void hook_destroy(uint64_t w) { qw_destroy_window((QwHwnd)w); }
static void hook_hide(uint64_t w) { qw_show_window((QwHwnd)w, SW_HIDE); }
static Word hook_day_states(Word index, int64_t first, int64_t last) {
    return cal_day_state_list((QwHwnd)gui_object_hwnd(index), (int32_t)first, (int32_t)last);
}

void gui_install_window_hooks() {
    register_class(OBJECT_CLASS, object_window_proc);
    gui_window_hooks = GuiWindowHooks{hook_parent, hook_is_child, hook_focus, hook_create_child,
                                      hook_create_hidden_top, hook_destroy, hook_hide};
    wnd_focus_listen();
    // What the event layer asks of the controls: a Calendar's bold days for its GetDayStates
    // message, the controls' own default actions and methods.
    qdq_message_hooks.day_states = hook_day_states;
    qdq_more_defaults = qdq_control_method;
    qdq_choose_font_hook = gui_choose_font_method;
    qdq_change_fire_hook = gui_change_fire_pending;  // a pending Change, validated
}

// ---- Timers ----

int timer_object_set(Word index, double interval) {
    QwHwnd main = (QwHwnd)hidden_parent_window();
    // Whole milliseconds; a value that is no number runs at the shortest period.
    uint32_t ms = interval > 0 && interval < 4294967296.0 ? (uint32_t)interval : 0;
    if (uint8_t *r = gui_object_find(index); r && r[GREC_CLASS] == GC_TIMER) gui_rec_set_u32(r, GREC_TIMER_INTERVAL, ms);
    if (interval == 0) {
        qw_kill_timer(main, index);
        return 1;
    }
    return qw_set_timer(main, index, ms, timer_object_tick) ? 1 : 0;
}

void timer_object_tick(QwHwnd, uint32_t, uint64_t id, uint64_t) {
    if (sys_error_active() || !id || id > (uint64_t)gui_object_vector_length()) return;
    Word index = (Word)id;
    uint8_t *r = gui_object_find(index);
    if (!r || !(gui_rec_flags(r) & GF_ACTIVE)) return;
    // The viewer sees every tick; an inactive object's action is none, so nothing is queued.
    qdq_signal_event(EV_TIMER, index);
}

