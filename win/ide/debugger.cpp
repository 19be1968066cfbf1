// The Debugger window and the thread in focus (see debugger.h).
#include "ide/debugger.h"

#include "editor/lifecycle.h"
#include "editor/wintable.h"
#include "host/controls/comctl.h"
#include "host/draw/font.h"
#include "host/draw/gdiobj.h"
#include "host/draw/syscolor.h"
#include "host/window/classes.h"
#include "gui/windows/winprops.h"
#include "gui/windows/winutil.h"
#include "host/window/dialogbox.h"
#include "host/window/input.h"
#include "host/window/msgloop.h"
#include "host/window/popupmenu.h"
#include "editor/tsmcolumn.h"
#include "ide/classes.h"
#include "ide/traceform/formopen.h"
#include "controls/pictures/resources.h"
#include "controls/splittree.h"
#include "ide/dblbuffer.h"
#include "ide/menustate.h"
#include "session/actions.h"
#include "ide/dockcaption.h"
#include "ide/dockdrag.h"
#include "ide/dockhost.h"
#include "ide/docknode.h"
#include "ide/idefonts.h"
#include "ide/ideoptions.h"
#include "ide/idewindows.h"
#include "ide/sistack.h"
#include "ide/threadswnd.h"
#include "ide/tokenpool.h"
#include "ide/toolbar.h"
#include "names/events.h"
#include "remote/windows.h"
#include "session/dlgsub.h"
#include "session/winhelp.h"
#include "threads/thread_debug.h"
#include "threads/thread_table.h"

QwHwnd debugger_window = 0;
int32_t debugger_focus = -1;
uint32_t debugger_remote_focus = 0;

namespace {

const char16_t DEBUGGER_CLASS[] = u"QuorvaDebugger", TRACER_CLASS[] = u"QuorvaTracer";
const uint32_t TCS_TOOLTIPS = 0x4000;
const uint32_t DEBUGGER_RESTORE = 5186;
const int32_t TRACER_CAPTION_CHARS = 33;

bool debugger_register(const char16_t *base, QwWndProc proc, uint32_t background, const char16_t **name) {
    *name = instance_class_name(base);
    if (qw_class_exists(*name)) return true;
    QwClassInfo info{*name, proc, 0, background};
    return qw_register_class(&info) != 0;
}

QwRect client_of(QwHwnd h) {
    QwRect c{0, 0, 0, 0};
    qw_get_client_rect(h, &c);
    return c;
}

void fill_client(QwHwnd parent, QwHwnd child) {
    QwRect c = client_of(parent);
    if (child) qw_move_window(child, 0, 0, c.right - c.left, c.bottom - c.top, true);
}

// The tab of a thread: its index, or -1.
int32_t tab_of_thread(QwHwnd tabs, uint32_t number) {
    int32_t n = (int32_t)qw_send(tabs, TCM_GETITEMCOUNT, 0, 0);
    for (int32_t i = 0; i < n; i++) {
        QwTcItem item{};
        item.mask = TCIF_PARAM;
        if (qw_send(tabs, TCM_GETITEMW, (uint64_t)i, (int64_t)(intptr_t)&item) && item.param == (int64_t)number)
            return i;
    }
    return -1;
}

int64_t tab_thread(QwHwnd tabs, int32_t index) {
    QwTcItem item{};
    item.mask = TCIF_PARAM;
    return index >= 0 && qw_send(tabs, TCM_GETITEMW, (uint64_t)index, (int64_t)(intptr_t)&item) ? item.param : -1;
}

// The window's own visible flag (its parents may be hidden).
bool shown(QwHwnd h) { return h && (qw_get_window_long(h, GWL_STYLE) & WS_VISIBLE); }

// Tabs are shown for two threads or more, or for one that is not thread 0.
void tracer_show_tabs(QwHwnd tracer, QwHwnd tabs) {
    int32_t n = (int32_t)qw_send(tabs, TCM_GETITEMCOUNT, 0, 0);
    bool due = n >= 2 || (n == 1 && tab_thread(tabs, 0) != 0);
    if (due != shown(tabs)) {
        qw_show_window(tabs, due ? SW_SHOWNA : SW_HIDE);
        tracer_layout_forms(tracer);
    }
}

void tracer_tab_text(QwHwnd tabs, int32_t index, uint32_t number) {
    char16_t caption[TRACER_CAPTION_CHARS + 8] = {}, old[TRACER_CAPTION_CHARS + 8] = {};
    thread_caption(number, caption, TRACER_CAPTION_CHARS);
    QwTcItem get{};
    get.mask = TCIF_TEXT;
    get.text = old;
    get.text_max = TRACER_CAPTION_CHARS + 8;
    qw_send(tabs, TCM_GETITEMW, (uint64_t)index, (int64_t)(intptr_t)&get);
    if (std::char_traits<char16_t>::compare(old, caption, TRACER_CAPTION_CHARS) == 0) return;
    QwTcItem put{};
    put.mask = TCIF_TEXT;
    put.text = caption;
    qw_send(tabs, TCM_SETITEMW, (uint64_t)index, (int64_t)(intptr_t)&put);
}

void tracer_raise_form(QwHwnd form) {
    if (!form) return;
    qw_set_window_pos(form, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    qw_show_window(form, SW_SHOWNA);
    qw_invalidate_rect(form, nullptr, true);
}

// The tab at index selected: its thread's form raised, the focus moved to it and marked.
void tracer_select_tab(QwHwnd tabs, int32_t index) {
    int64_t t = tab_thread(tabs, index);
    if (t < 0) return;
    qw_send(tabs, TCM_SETCURSEL, (uint64_t)index, 0);
    tracer_raise_form(tracer_thread_form((uint32_t)t));
    thread_focus_switch((int32_t)t);
    thread_mark((uint32_t)t);
}

// A new form in the tracer: its thread's tab (made at its ordered place) selected.
void tracer_form_created(QwHwnd tracer, QwHwnd tabs, QwHwnd form) {
    uint32_t number = tracer_form_thread(form);
    int32_t at = tab_of_thread(tabs, number);
    if (at < 0) {
        int32_t n = (int32_t)qw_send(tabs, TCM_GETITEMCOUNT, 0, 0);
        at = n;
        for (int32_t i = 0; i < n && at == n; i++)
            if (tab_thread(tabs, i) > (int64_t)number) at = i;
        char16_t caption[TRACER_CAPTION_CHARS + 8] = {};
        thread_caption(number, caption, TRACER_CAPTION_CHARS);
        QwTcItem item{};
        item.mask = TCIF_TEXT | TCIF_PARAM;
        item.text = caption;
        item.param = number;
        at = (int32_t)qw_send(tabs, TCM_INSERTITEMW, (uint64_t)at, (int64_t)(intptr_t)&item);
    }
    if (at >= 0) qw_send(tabs, TCM_SETCURSEL, (uint64_t)at, 0);
    tracer_show_tabs(tracer, tabs);
    tracer_layout_forms(tracer);
    qw_set_window_pos(form, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

// A form leaving the tracer: its thread's tab goes when no other form of the thread stays.
void tracer_form_destroyed(QwHwnd tracer, QwHwnd tabs, QwHwnd form) {
    uint32_t number = tracer_form_thread(form);
    for (QwHwnd c = qw_get_window(tracer, GW_CHILD); c; c = qw_get_window(c, GW_HWNDNEXT))
        if (c != form && c != tabs && tracer_form_thread(c) == number) return;
    int32_t at = tab_of_thread(tabs, number);
    if (at < 0) return;
    qw_send(tabs, TCM_DELETEITEM, (uint64_t)at, 0);
    int32_t n = (int32_t)qw_send(tabs, TCM_GETITEMCOUNT, 0, 0);
    if (n > 0) tracer_select_tab(tabs, at < n ? at : n - 1);
    tracer_show_tabs(tracer, tabs);
}

int in_debugger(int32_t hwnd, int) {
    QwHwnd h = (QwHwnd)(uint32_t)hwnd;
    return hwnd > 0 && debugger_window && (h == debugger_window || qw_is_child(debugger_window, h));
}

void debugger_on_create(QwHwnd h) {
    debugger_window = h;
    const char16_t *name;
    QwHwnd tracer = 0;
    if (debugger_register(TRACER_CLASS, tracer_proc, 0, &name)) {
        QwRect c = client_of(h);
        tracer = qw_create_window(0, name, u"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, c.right - c.left,
                                  c.bottom - c.top, h, (uint64_t)DEBUGGER_TRACER_ID, 0);
    }
    dock_host_attach(h, (int32_t)DOCK_ID_DEBUGGER, DEBUGGER_ACCEPTS, tracer, 0, 0);
    dlg_attach(h, u"Debugger", DEBUGGER_DIALOG_OPTIONS, 0);
    window_set_icons(h, DEBUGGER_ICON);
}

// The tab under a point of the tab control's client area, or -1.
int32_t tab_at(QwHwnd tabs, QwPoint p) {
    int32_t n = (int32_t)qw_send(tabs, TCM_GETITEMCOUNT, 0, 0);
    for (int32_t i = 0; i < n; i++) {
        QwRect r{};
        if (qw_send(tabs, TCM_GETITEMRECT, (uint64_t)i, (int64_t)(intptr_t)&r) && p.x >= r.left && p.x < r.right &&
            p.y >= r.top && p.y < r.bottom)
            return i;
    }
    return -1;
}

const int32_t WPROP_TRACER_TAB_PROC = 115;

// A press that drags a tab drags its thread's form out of the tracer, as that form's caption
// would: with the tab's thread running, then the one before it again and the focus thread's
// windows refreshed.
int64_t tracer_tab_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    QwWndProc previous = (QwWndProc)wprop_get((uint64_t)h, WPROP_TRACER_TAB_PROC);
    if (msg == WM_DESTROY) wnd_unsubclass(h, WPROP_TRACER_TAB_PROC);
    if (msg == WM_LBUTTONDOWN) {
        QwPoint at{(int16_t)(lp & 0xFFFF), (int16_t)((lp >> 16) & 0xFFFF)}, screen = at;
        qw_client_to_screen(h, &screen);
        int64_t thread = tab_thread(h, tab_at(h, at));
        if (thread >= 0 && qw_drag_detect(h, screen)) {
            uint32_t back = thread_activate((uint32_t)thread);
            QwHwnd form = tracer_thread_form((uint32_t)thread);
            if (DockNode *node = form ? dock_node_of(form) : nullptr) {
                int32_t token = -1;
                int64_t point = ((int64_t)(uint16_t)screen.y << 16) | (uint16_t)screen.x;
                qw_send(form, DOCK_MSG_DRAG_TOKEN, (uint64_t)(intptr_t)&token, point);
                dock_drag_loop(form, node->dock_id, token);
            }
            if (back != 0xFFFFFFFFu) thread_activate(back);
            threads_focus_thread(255);
        }
    }
    return previous ? qw_call_window_proc(previous, h, msg, wp, lp) : qw_def_window_proc(h, msg, wp, lp);
}

void tracer_on_create(QwHwnd h) {
    QwHwnd tabs = qw_create_window(0, u"SysTabControl32", u"",
                                   WS_CHILD | WS_CLIPSIBLINGS | TCS_FOCUSNEVER | TCS_TOOLTIPS, 0, 0, 0, 0, h,
                                   (uint64_t)TRACER_TABS_ID, 0);
    if (tabs) qw_send(tabs, WM_SETFONT, ide_font_caption_size(1, 0, FW_NORMAL, 0), 0);
    if (tabs) wnd_subclass(tabs, WPROP_TRACER_TAB_PROC, tracer_tab_proc);
    dock_host_attach(h, TRACER_HOST_ID, 0, 0, 0, 0);
    subclass_double_buffer(h);
}

}  // namespace

// ---- The focus thread ----

void thread_focus_set(int32_t number) {
    if ((ide_options.thread_flags & THREADS_FLAG_PAUSE_FOCUS) && debugger_focus >= 0 && debugger_focus != number) {
        if (!thread_is_paused((uint32_t)debugger_focus)) thread_toggle_pause((uint32_t)debugger_focus);
        if (number >= 0 && thread_is_paused((uint32_t)number)) thread_toggle_pause((uint32_t)number);
    }
    debugger_focus = number;
}

int thread_focus_switch(int32_t number) {
    int ok = number >= 0 && thread_by_number((uint32_t)number) != nullptr;
    if (ok) thread_focus_set(number);
    threads_refresh();
    return ok;
}

// ---- The tracer ----

QwHwnd debugger_tracer() { return debugger_window ? qw_get_dlg_item(debugger_window, DEBUGGER_TRACER_ID) : 0; }
QwHwnd debugger_tabs() {
    QwHwnd tracer = debugger_tracer();
    return tracer ? qw_get_dlg_item(tracer, TRACER_TABS_ID) : 0;
}

uint32_t tracer_form_thread(QwHwnd form) { return (uint32_t)qw_get_window_long(form, GWL_USERDATA); }

QwHwnd tracer_thread_form(uint32_t number) {
    QwHwnd tracer = debugger_tracer();
    if (!tracer) return 0;
    // The form of the window of the thread's innermost traced level, else its topmost form.
    int id = thread_trace_window(number);
    int32_t hwnd = id > 0 ? jwm_hwnd_of_id(id) : 0;
    for (QwHwnd w = hwnd > 0 ? (QwHwnd)(uint32_t)hwnd : 0; w; w = qw_get_parent(w))
        if (qw_get_parent(w) == tracer) return w;
    QwHwnd tabs = qw_get_dlg_item(tracer, TRACER_TABS_ID);
    for (QwHwnd c = qw_get_window(tracer, GW_CHILD); c; c = qw_get_window(c, GW_HWNDNEXT))
        if (c != tabs && tracer_form_thread(c) == number) return c;
    return 0;
}

void tracer_layout_forms(QwHwnd tracer) {
    QwHwnd tabs = qw_get_dlg_item(tracer, TRACER_TABS_ID);
    QwRect area = client_of(tracer);
    if (shown(tabs)) qw_send(tabs, TCM_ADJUSTRECT, 0, (int64_t)(intptr_t)&area);
    for (QwHwnd c = qw_get_window(tracer, GW_CHILD); c; c = qw_get_window(c, GW_HWNDNEXT))
        if (c != tabs)
            qw_set_window_pos(c, 0, area.left, area.top, area.right - area.left, area.bottom - area.top,
                              SWP_NOZORDER | SWP_NOACTIVATE);
}

void tracer_raise_window(QwHwnd window) {
    if (!window || !qw_is_window(window)) return;
    QwHwnd tracer = debugger_tracer(), form = window;
    while (form && qw_get_parent(form) != tracer) form = qw_get_parent(form);
    if (!form || !tracer) return;
    qw_set_window_pos(form, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    qw_set_focus(window);
    qw_invalidate_rect(form, nullptr, true);
}

bool tracer_other_tab_selected(QwHwnd window) {
    QwHwnd tracer = debugger_tracer(), tabs = debugger_tabs();
    if (!tracer || !tabs || !window || !qw_is_child(tracer, window)) return false;
    QwHwnd form = window;
    while (form && qw_get_parent(form) != tracer) form = qw_get_parent(form);
    int64_t selected = tab_thread(tabs, (int32_t)qw_send(tabs, TCM_GETCURSEL, 0, 0));
    return form && selected >= 0 && selected != (int64_t)tracer_form_thread(form);
}

int64_t tracer_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    QwHwnd tabs = qw_get_dlg_item(h, TRACER_TABS_ID);
    switch (msg) {
    case WM_CREATE: tracer_on_create(h); return 0;
    case WM_SIZE:
        fill_client(h, tabs);
        tracer_layout_forms(h);
        return 0;
    case WM_SETFOCUS:
        for (QwHwnd c = qw_get_window(h, GW_CHILD); c; c = qw_get_window(c, GW_HWNDNEXT))
            if (c != tabs) {
                qw_set_focus(c);
                break;
            }
        return 0;
    case WM_ERASEBKGND: {
        for (QwHwnd c = qw_get_window(h, GW_CHILD); c; c = qw_get_window(c, GW_HWNDNEXT))
            if (shown(c)) return 1;
        QwRect c = client_of(h);
        qw_fill_rect((QwHdc)wp, &c, qw_get_sys_color_brush(COLOR_APPWORKSPACE));
        return 1;
    }
    case WM_NOTIFY: {
        const QwNmhdr *nm = (const QwNmhdr *)(intptr_t)lp;
        if (nm && nm->code == TCN_SELCHANGE && tabs) {
            int64_t t = tab_thread(tabs, (int32_t)qw_send(tabs, TCM_GETCURSEL, 0, 0));
            if (t >= 0) {
                tracer_raise_form(tracer_thread_form((uint32_t)t));
                thread_focus_switch((int32_t)t);
                thread_mark((uint32_t)t);
                sistack_refresh((uint32_t)t);
            }
        }
        return 0;
    }
    case WM_LBUTTONDOWN: qw_set_focus(h); return 0;
    case WM_PARENTNOTIFY: {
        QwHwnd child = (QwHwnd)lp;
        uint32_t event = (uint32_t)(wp & 0xFFFF);
        if (!tabs || child == tabs || qw_get_parent(child) != h) return 0;
        if (event == WM_CREATE) tracer_form_created(h, tabs, child);
        else if (event == WM_DESTROY) tracer_form_destroyed(h, tabs, child);
        return 0;
    }
    case TRACE_MENU_CHANGED:
        // A form's menu changed: the Debugger offers its own.
        if (debugger_window) qw_send(debugger_window, msg, wp, lp);
        return 0;
    case DOCK_MSG_PROPOSE: {
        // The display area, in screen coordinates when the tracer is a child.
        QwRect *r = (QwRect *)(intptr_t)lp;
        if (!r) return 0;
        *r = client_of(h);
        if (shown(tabs)) qw_send(tabs, TCM_ADJUSTRECT, 0, (int64_t)(intptr_t)r);
        if (qw_get_window_long(h, GWL_STYLE) & WS_CHILD) {
            QwPoint a{r->left, r->top}, b{r->right, r->bottom};
            qw_client_to_screen(h, &a);
            qw_client_to_screen(h, &b);
            *r = QwRect{a.x, a.y, b.x, b.y};
        }
        return 1;
    }
    default: break;
    }
    return qw_def_window_proc(h, msg, wp, lp);
}

// ---- The Debugger ----

QwMenu (*debugger_load_menu)(const char16_t *name) = res_load_menu_anywhere;
QwMenu debugger_menu;

void debugger_offer_menu(QwHwnd h) {
    // Loaded once for the process (again once it is gone).
    if (!debugger_menu || qw_get_menu_item_count(debugger_menu) < 0) debugger_menu = debugger_load_menu(u"DebuggerMenu");
    if (!debugger_menu) return;
    QwHwnd frame = qw_get_parent(h);
    if (!frame || !qw_send(frame, DOCK_MSG_MENU, (uint64_t)debugger_menu, 0)) qw_set_menu(h, debugger_menu);
}

int64_t debugger_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    switch (msg) {
    case WM_CREATE: debugger_on_create(h); return 0;
    case WM_DESTROY: {
        QwHwnd frame = qw_get_parent(h);
        if (!frame || !qw_send(frame, DOCK_MSG_MENU, 0, 0)) qw_set_menu(h, 0);
        if (debugger_window == h) debugger_window = 0;
        break;
    }
    case WM_SIZE: fill_client(h, qw_get_dlg_item(h, DEBUGGER_TRACER_ID)); return 0;
    case WM_ERASEBKGND: return 0;
    case WM_SETFOCUS:
        if (QwHwnd tracer = qw_get_dlg_item(h, DEBUGGER_TRACER_ID)) qw_set_focus(tracer);
        return 0;
    case WM_CLOSE:
        if (!jwm_sweep_edited(in_debugger, 1, 1, 1)) return 0;
        break;
    case WM_COMMAND: {
        uint32_t id = (uint32_t)(wp & 0xFFFF);
        if (id == IDE_CMD_SHOW_SISTACK) debugger_show_sistack();
        else if (id == IDE_CMD_SHOW_THREADS) debugger_show_threads();
        else if (QwHwnd tracer = qw_get_dlg_item(h, DEBUGGER_TRACER_ID)) {
            QwHwnd tabs = qw_get_dlg_item(tracer, TRACER_TABS_ID);
            for (QwHwnd c = qw_get_window(tracer, GW_CHILD); c; c = qw_get_window(c, GW_HWNDNEXT))
                if (c != tabs) return qw_send(c, WM_COMMAND, wp, lp);
        }
        return 0;
    }
    case WM_INITMENUPOPUP:
        debugger_menu_state(0, (QwMenu)wp);
        tsm_check_menu((QwMenu)wp);
        return 0;
    case TRACE_MENU_CHANGED: debugger_offer_menu(h); return 0;
    case DEBUGGER_REFRESH: {
        // Every refresh already queued joins this one.
        int32_t bits = (int32_t)lp;
        QwMsg m;
        while (qw_peek(&m, h, DEBUGGER_REFRESH, DEBUGGER_REFRESH, PM_REMOVE)) bits |= (int32_t)m.lparam;
        threads_focus_thread(bits);
        return 0;
    }
    case DOCK_MSG_TAKE_OVER: {
        QwHwnd old_tracer = qw_get_dlg_item((QwHwnd)wp, DEBUGGER_TRACER_ID);
        QwHwnd new_tracer = qw_get_dlg_item((QwHwnd)lp, DEBUGGER_TRACER_ID);
        if (!old_tracer || !new_tracer) return 1;
        if (QwHwnd tabs = qw_get_dlg_item(new_tracer, TRACER_TABS_ID)) qw_destroy_window(tabs);
        dock_move_children(old_tracer, new_tracer);
        QwRect c = client_of(new_tracer);
        qw_send(new_tracer, WM_SIZE, 0, (int64_t)(c.right - c.left) | (int64_t)(c.bottom - c.top) << 16);
        return 1;
    }
    case DEBUGGER_RESTORE:
        if ((wp & 0xFFF0) == SC_RESTORE) threads_focus_thread(DEBUGGER_REFRESH_ALL);
        break;
    default: break;
    }
    return qw_def_window_proc(h, msg, wp, lp);
}

QwHwnd debugger_create(uint32_t, const DockCreate *c) {
    if (!ide_options.classic_mode) ide_options.single_trace = 1;
    return dock_tool_window_create(DEBUGGER_CLASS, debugger_proc, COLOR_BTNFACE + 1, u"Debugger", c);
}

void debugger_close_if_empty() {
    QwHwnd tracer = debugger_tracer();
    if (!tracer) return;
    QwHwnd tabs = qw_get_dlg_item(tracer, TRACER_TABS_ID);
    for (QwHwnd c = qw_get_window(tracer, GW_CHILD); c; c = qw_get_window(c, GW_HWNDNEXT))
        if (c != tabs) return;
    if (!(qw_get_window_long(debugger_window, GWL_STYLE) & WS_CHILD)) {
        qw_destroy_window(debugger_window);
        return;
    }
    threads_focus_thread(0);
    // Minimised in its dock site: the caption stays, the panes beside it take the room.
    dock_pane_command(debugger_window, SPLIT_PIN_FAR, SPLIT_PIN_NEAR, SC_MINIMIZE);
}

QwHwnd debugger_tracer_container(int show) {
    if (ide_options.classic_mode) return 0;
    if (!debugger_window && show) dock_show(dock_session_form, DOCK_ID_DEBUGGER, nullptr);
    if (!debugger_window) return 0;
    if (qw_get_window_long(debugger_window, GWL_STYLE) & WS_CHILD) qw_send(debugger_window, DOCK_MSG_RESTORE_FOCUS, 0, 0);
    threads_focus_thread(0);
    return debugger_tracer();
}

namespace {
void debugger_show_kind(QwHwnd *window, uint32_t dock_id) {
    if (!*window) dock_show(debugger_window ? debugger_window : dock_session_form, dock_id, nullptr);
    if (*window) qw_set_focus(*window);
}
}  // namespace

void debugger_show_sistack() { debugger_show_kind(&sistack_window, DOCK_ID_SISTACK); }
void debugger_show_threads() { debugger_show_kind(&threads_window, DOCK_ID_THREADS); }
void debugger_show_tpool() { debugger_show_kind(&tpool_window, DOCK_ID_TOKEN_POOL); }

void debugger_menu_state(int32_t gui_menu, QwMenu menu) {
    // Only the menus that hold the thread commands: a real menu by its item, an APL GUI menu by
    // an item bound to the command (its enabled state is the GUI's own: only the checks here).
    if (!menu || !menu_find_item(menu, TC_PAUSE_ON_FOCUS)) return;
    if (!gui_menu)
        for (uint32_t id = TC_PAUSE; id <= TC_HOLD_FLAG; id++) qw_enable_menu_item(menu, id, MF_BYCOMMAND | MF_ENABLED);
    int32_t thread = threads_selected();
    auto check = [&](uint32_t id, bool on) {
        if (gui_menu) session_menu_check(gui_menu, (int32_t)id, on);
        else qw_check_menu_item(menu, id, MF_BYCOMMAND | (on ? MF_CHECKED : MF_UNCHECKED));
    };
    check(TC_AUTO_REFRESH, ide_options.thread_flags & THREADS_FLAG_REFRESH);
    check(TC_PAUSE_ON_FOCUS, ide_options.thread_flags & THREADS_FLAG_PAUSE_FOCUS);
    Word *t = thread >= 0 ? thread_by_number((uint32_t)thread) : nullptr;
    check(TC_HOLD_FLAG, t && (t[TR_FLAGS] & TF_HOLD_INTERRUPT));
    check(IDE_CMD_SHOW_DEBUGGER, debugger_window != 0);
    check(IDE_CMD_SHOW_SISTACK, sistack_window != 0);
    check(IDE_CMD_SHOW_THREADS, threads_window != 0);
    check(IDE_CMD_SHOW_TPOOL, tpool_window != 0);
    // The commands on the chosen thread have no action an APL menu item could be bound to.
    if (thread < 0 && !gui_menu)
        for (uint32_t id : {(uint32_t)TC_PAUSE, (uint32_t)TC_TRACE, (uint32_t)TC_INTERRUPT, (uint32_t)TC_HOLD_FLAG})
            qw_enable_menu_item(menu, id, MF_BYCOMMAND | MF_GRAYED);
}

void debugger_on_event(int event) {
    if (event == EVT_READY) threads_focus_thread(DEBUGGER_REFRESH_ALL);
}

namespace {

// Every IDE window's thread combo: its form thread's levels, the window's own level selected.
void debugger_fill_thread_combos() {
    if (!jwm_table()) return;
    for (int row = 1; row < jwm_state.count; row++) {
        int32_t hwnd = jwm_row_values(row)[WR_HWND];
        QwHwnd bar = 0, form = 0;
        for (QwHwnd w = hwnd > 0 ? (QwHwnd)(uint32_t)hwnd : 0; w && !bar; w = qw_get_parent(w))
            if ((bar = qw_get_dlg_item(w, IDE_TOOLBAR_ID))) form = w;
        QwHwnd box = bar ? qw_get_dlg_item(bar, IDE_THREAD_COMBO_ID) : 0;
        if (!box) continue;
        uint32_t back = thread_activate(tracer_form_thread(form));
        std::vector<std::u16string> lines = sistack_lines();
        int selected = sistack_level_of_window(jwm_row_values(row)[WR_ID]);
        if (back != 0xFFFFFFFFu) thread_activate(back);
        qw_send(box, CB_RESETCONTENT, 0, 0);
        for (std::u16string &l : lines) {
            if (!l.empty() && l[0] == u'#') l.erase(0, std::min<size_t>(2, l.size()));
            qw_send(box, CB_ADDSTRING, 0, (int64_t)(intptr_t)l.c_str());
        }
        qw_send(box, CB_SETCURSEL, (uint64_t)(int64_t)selected, 0);
    }
}

}  // namespace

void debugger_focus_thread(int32_t mask) {
    QwHwnd tabs = debugger_tabs();
    int64_t thread = tabs ? tab_thread(tabs, (int32_t)qw_send(tabs, TCM_GETCURSEL, 0, 0)) : (int64_t)thread_current_tid();
    // The remote IDE hears of the running thread when the focus has moved to another.
    if (ide_remote_connected && ide_remote_connected() && debugger_remote_focus != thread_current_tid()) {
        debugger_remote_focus = thread_current_tid();
        remote_focus_thread((int32_t)debugger_remote_focus);
    }
    if (tabs) {
        tracer_show_tabs(debugger_tracer(), tabs);
        int32_t running = tab_of_thread(tabs, thread_current_tid());
        if (running >= 0 && running != (int32_t)qw_send(tabs, TCM_GETCURSEL, 0, 0)) {
            qw_send(tabs, TCM_SETCURSEL, (uint64_t)running, 0);
            tracer_raise_form(tracer_thread_form(thread_current_tid()));
        }
        int32_t n = (int32_t)qw_send(tabs, TCM_GETITEMCOUNT, 0, 0);
        for (int32_t i = 0; i < n; i++) tracer_tab_text(tabs, i, (uint32_t)tab_thread(tabs, i));
    }
    if ((mask & DEBUGGER_REFRESH_SISTACK) && sistack_window && thread >= 0) sistack_refresh((uint32_t)thread);
    if ((mask & DEBUGGER_REFRESH_THREADS) && threads_window) threads_refresh();
    debugger_fill_thread_combos();
}
