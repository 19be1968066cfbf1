// The GUI objects' windows are qwin windows: the window hooks of the object table filled with
// qwin's calls, the objects' plain window class, the timer service on the hidden main window
// (whose WM_TIMER raises the Timer event)
// and the text operations that set and read window texts until the text module takes them.
#include <string>

#include "gui/events/evqueue.h"
#include "gui/events/forms.h"
#include "gui/objlife.h"
#include "gui/windows/winprops.h"
#include "host/window/msgloop.h"
#include "host/window/user.h"
#include "memory/pockutil.h"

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

// The hidden main window runs the Timer objects' timers: the timer id is the object's index.
static int64_t main_window_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    if (msg == WM_TIMER && gui_object_class((Word)wp) == GC_TIMER) {
        qdq_signal_event(EV_TIMER, (Word)wp);
        return 0;
    }
    return qw_def_window_proc(h, msg, wp, lp);
}

static uint64_t hook_create_hidden_top(const char16_t *class_name) {
    register_class(class_name, main_window_proc);
    return qw_create_window(0, class_name, u"", WS_OVERLAPPED, 0, 0, 0, 0, 0, 0, 0);
}

static void hook_destroy(uint64_t w) { qw_destroy_window((QwHwnd)w); }
static void hook_hide(uint64_t w) { qw_show_window((QwHwnd)w, SW_HIDE); }

void gui_install_window_hooks() {
    register_class(OBJECT_CLASS, object_window_proc);
    gui_window_hooks = GuiWindowHooks{hook_parent, hook_is_child, hook_focus, hook_create_child,
                                      hook_create_hidden_top, hook_destroy, hook_hide};
    wnd_focus_listen();
}

// ---- Timers ----

int timer_set_interval(Word index, int32_t ms) {
    QwHwnd main = (QwHwnd)hidden_parent_window();
    if (ms <= 0) {
        qw_kill_timer(main, index);
        return 1;
    }
    qw_set_timer(main, index, (uint32_t)ms, nullptr);
    return 1;
}

// ---- Text operations ----

static bool push_refused(Word index) {
    uint8_t *r = gui_object_find(index);
    return r && gui_failing_mode == 2 && r[GREC_CLASS] == gui_failing_class;
}

int textproc_dispatch(int operation, Word index) {
    uint8_t *r = gui_object_find(index);
    if (!r) return 0;
    QwHwnd w = gui_kind_is_window(r[GREC_KIND]) ? (QwHwnd)gui_rec_u64(r, GREC_HWND) : 0;
    switch (operation) {
    case 0: {  // the window's text becomes the held text
        if (!w) return 1;
        int n = qw_get_window_text_length(w);
        std::u16string buf((size_t)n + 1, u'\0');
        qw_get_window_text(w, buf.data(), n + 1);
        gui_held_set(index, GS_TEXT, ws_word(pk_vector_from_wstr(buf.c_str())));
        return 1;
    }
    case 1: {  // the held text to the window
        if (push_refused(index)) return 0;
        Word text = gui_held_value(index, GS_TEXT);
        if (!w || !ws_is_block(text)) return 1;
        Word *a = ws_ptr(text);
        Word n = ws_array_count(a);
        std::u32string s((size_t)n, U'\0');
        pk_chars_to_str32(a, s.data(), (int64_t)n);
        std::u16string t;
        for (char32_t c : s) t.push_back((char16_t)c);
        return qw_set_window_text(w, t.c_str()) ? 1 : 0;
    }
    case 3:
    case 5:  // the items and the selection stay held
        return push_refused(index) ? 0 : 1;
    default:
        return 1;
    }
}
