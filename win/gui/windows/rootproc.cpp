// The Root's hidden window: its procedure by message, the menu font, the off-screen place and
// the MDI children's pending show states.
#include "com/ocx/ocxsite.h"
#include "gui/windows/rootproc.h"
#include "gui/objlife.h"
#include "gui/menus/menudraw.h"
#include "gui/menus/popup.h"

#include <atomic>
#include <cstring>

#include "controls/themes.h"
#include "controls/tips.h"
#include "gui/create/create.h"
#include "gui/events/evqueue.h"
#include "gui/geometry/layout.h"
#include "gui/geometry/rects.h"
#include "gui/geometry/relayout.h"
#include "gui/guiobj.h"
#include "gui/printer.h"
#include "gui/props/fieldtypes.h"
#include "gui/props/scalarprops.h"
#include "gui/windows/auxwin.h"
#include "gui/windows/focus.h"
#include "gui/windows/repaint.h"
#include "gui/windows/winprops.h"
#include "gui/windows/winutil.h"
#include "host/draw/font.h"
#include "host/draw/syscolor.h"
#include "host/window/msgloop.h"
#include "host/window/popupmenu.h"
#include "session/pump.h"
#include "session/winhelp.h"
#include "syserr.h"

// The Root's menu messages are a form's (its tracked popups among them).
RootMenuHooks root_menu_hooks = {[](QwHwnd root, uint32_t msg, uint64_t wp, int64_t lp) { menu_message(GUI_ROOT, root, msg, wp, lp); },
                                 nullptr, nullptr};
Word gui_tracked_popup;

namespace {

// Events raised on the Root.
const int EV_SELECT = 30, EV_CLIPCHANGE = 120, EV_EXITAPP = 132, EV_WININICHANGE = 133,
          EV_SYSCOLORCHANGE = 134, EV_DISPLAYCHANGE = 137, EV_ACTIVATEAPP = 139;
// Wakes the GUI thread's hidden window.
const uint32_t ROOT_MSG_WAKE = WM_USER + 256;
const uint64_t MENU_CLOSED_FLAGS = 0xFFFF;
const uint64_t MSGF_MENU = 2;

std::atomic<QwHwnd> root_hwnd{0};  // read by the clipboard viewer's thread
bool root_moving;  // set while root_move_off_screen moves it
QwGdiObj root_menu_font;
QwLogFont root_menu_logfont;

bool root_has_objects() { return gui_object_vector() != nullptr; }

// Every thread of this edition is offered the end of the tracked popup through its owner.
void root_end_tracked_popup() {
    if (!gui_tracked_popup) return;
    Word menu = gui_tracked_popup;
    gui_tracked_popup = 0;
    if (root_menu_hooks.end_popup) root_menu_hooks.end_popup(menu);
}

// Each object's window repainted in the new colours.
int root_repaint_object(Word index, void *) {
    uint8_t *r = gui_object_find(index);
    if (r && gui_kind_is_window(r[GREC_KIND]) && index != GUI_ROOT)
        if (QwHwnd w = (QwHwnd)gui_object_hwnd(index)) invalidate_window(w, nullptr, true);
    return 1;
}

int root_clip_changed(Word index, void *) {
    if (gui_object_class(index) == GC_CLIPBOARD) qdq_signal_event(EV_CLIPCHANGE, index);
    return 1;
}

// ---- The messages ----

struct RootCall {
    QwHwnd h;
    uint32_t msg;
    uint64_t wp;
    int64_t lp;
};
// Each answers 1 with the message's answer in *answer when it took the message.
typedef bool (*RootHandler)(const RootCall &c, int64_t *answer);

bool root_timer(const RootCall &c, int64_t *answer) {
    if (gui_object_class((Word)c.wp) != GC_TIMER) return false;
    timer_object_tick(c.h, c.msg, c.wp, 0);  // a Timer's tick sent without its routine
    *answer = 0;
    return true;
}

bool root_create(const RootCall &c, int64_t *) {
    field_locale_load();
    root_hwnd = c.h;
    gui_attach_hwnd(c.h, GUI_ROOT);
    menu_font_refresh();
    return false;
}

bool root_destroy(const RootCall &c, int64_t *) {
    gdi_delete_pending();
    if (QwHwnd viewer = clipboard_viewer_window) {
        qw_post(viewer, CLIP_VIEWER_MSG_LEAVE, 0, 0);
        clip_viewer_join();
    }
    if (root_menu_font) qw_delete_object(root_menu_font);
    root_menu_font = 0;
    wprop_remove(c.h, WPROP_OBJECT);
    if (root_hwnd == c.h) root_hwnd = 0;
    return false;
}

bool root_close(const RootCall &, int64_t *answer) {
    qdq_signal_event(EV_EXITAPP, GUI_ROOT);
    *answer = 0;
    return true;
}

bool root_sys_color_change(const RootCall &, int64_t *answer) {
    qdq_signal_event(EV_SYSCOLORCHANGE, GUI_ROOT);
    if (root_has_objects()) gui_for_each_object(root_repaint_object, nullptr);
    *answer = 0;
    return true;
}

bool root_win_ini_change(const RootCall &, int64_t *answer) {
    field_locale_load();
    menu_font_refresh();
    prn_page_width_twips(true);
    qdq_signal_event(EV_WININICHANGE, GUI_ROOT);
    *answer = 0;
    return true;
}

bool root_activate_app(const RootCall &c, int64_t *answer) {
    *answer = 0;
    if (!root_has_objects()) return true;
    if (c.wp) {
        kbd_read_modifiers();
        gui_hover_leave_stale();
    }
    qdq_signal_event(EV_ACTIVATEAPP, GUI_ROOT, 0, c.wp ? 1 : 0);
    if (!c.wp) {
        gui_hide_shown_tip();
        qw_post(c.h, ROOT_MSG_WAKE, 0, 0);
    }
    return true;
}

// The focus given to the root goes on: to its first enabled, visible window child that is not
// minimised and not the Session; without GUI objects, to the next shown, enabled window below
// the root unless that is the window losing the focus.
bool root_set_focus(const RootCall &c, int64_t *answer) {
    *answer = 0;
    if (root_has_objects())
        for (Word i = gui_first_child(GUI_ROOT); i; i = gui_next_sibling(i, 0)) {
            uint8_t *r = gui_object_find(i);
            uint32_t flags = r ? gui_rec_flags(r) : 0;
            if (!r || r[GREC_KIND] != GK_WINDOW || r[GREC_CLASS] == GC_SESSION || !(flags & GF_ACTIVE) ||
                !(flags & GF_VISIBLE) || ((flags & GF_STATE) >> GF_STATE_SHIFT) == 1)
                continue;
            if (QwHwnd w = (QwHwnd)gui_object_hwnd(i)) {
                qw_set_focus(w);
                return true;
            }
        }
    QwHwnd next = qw_get_window(c.h, GW_HWNDNEXT);
    while (next && !(qw_is_window_visible(next) && !qw_is_iconic(next) && qw_is_window_enabled(next)))
        next = qw_get_window(next, GW_HWNDNEXT);
    if (next && next != (QwHwnd)c.wp && next != c.h) qw_set_focus(next);
    return true;
}

bool root_pos_changing(const RootCall &c, int64_t *) {
    if (!root_moving && c.lp) reinterpret_cast<QwWindowPos *>(c.lp)->flags |= SWP_NOMOVE;
    return false;
}

bool root_display_change(const RootCall &c, int64_t *answer) {
    int64_t width = c.lp & 0xFFFF, height = (c.lp >> 16) & 0xFFFF;
    qdq_signal_event(EV_DISPLAYCHANGE, GUI_ROOT, 0, height, width, (int64_t)c.wp);
    root_move_off_screen();
    *answer = 0;
    return true;
}

bool root_command(const RootCall &c, int64_t *answer) {
    Word id = (Word)(c.wp & 0xFFFF);
    if (id && gui_object_find(id)) qdq_queue_if_handled(EV_SELECT, id, GuiEventArgs{});
    if (c.lp == 0) root_end_tracked_popup();
    *answer = 0;
    return true;
}

bool root_menu_popup(const RootCall &c, int64_t *) {
    int64_t lp = c.lp;
    if (c.msg == WM_ENTERIDLE && c.wp == MSGF_MENU && !lp) lp = (int64_t)qw_get_focus();
    if (root_menu_hooks.menu_popup) root_menu_hooks.menu_popup(c.h, c.msg, c.wp, lp);
    return false;
}

bool root_menu_select(const RootCall &c, int64_t *answer) {
    if (((c.wp >> 16) & 0xFFFF) == MENU_CLOSED_FLAGS && !c.lp) root_end_tracked_popup();
    return root_menu_popup(c, answer);
}

bool root_menu_char(const RootCall &c, int64_t *answer) {
    if (!root_menu_hooks.menu_char) return false;
    *answer = root_menu_hooks.menu_char(c.h, c.wp, c.lp);
    return true;
}

// Owner-drawn items of the popups the Root owns.
bool root_measure_item(const RootCall &c, int64_t *answer) {
    auto *mi = reinterpret_cast<QwMeasureItem *>(c.lp);
    if (!mi || mi->ctl_type != ODT_MENU) return false;
    *answer = gui_measure_item(c.h, mi);
    return true;
}
bool root_draw_item(const RootCall &c, int64_t *answer) {
    *answer = gui_draw_item(reinterpret_cast<const QwDrawItem *>(c.lp));
    return *answer != 0;
}

bool root_delete_pending(const RootCall &, int64_t *answer) {
    gdi_delete_pending();
    *answer = 0;
    return true;
}

// The theme handles are closed; each opens again, in the new theme, at its next use.
bool root_theme_changed(const RootCall &, int64_t *answer) {
    theme_close_all();
    *answer = 0;
    return true;
}

bool root_clip_change(const RootCall &c, int64_t *answer) {
    if (root_has_objects()) gui_for_each_object(root_clip_changed, nullptr);
    qw_post(c.h, ROOT_MSG_WAKE, 0, 0);
    *answer = 0;
    return true;
}

struct RootMessageRow {
    uint32_t msg;
    RootHandler handler;
};
// An ambient-property call of a hosted control made on another thread, performed here.
bool root_ambient_call(const RootCall &c, int64_t *answer) {
    *answer = ocx_ambient_from_thread(reinterpret_cast<const OcxAmbientCall *>(c.lp));
    return true;
}

const RootMessageRow RootMessageTable[] = {
    {WM_CREATE, root_create},
    {WM_DESTROY, root_destroy},
    {WM_CLOSE, root_close},
    {WM_SETFOCUS, root_set_focus},
    {WM_TIMER, root_timer},
    {WM_SYSCOLORCHANGE, root_sys_color_change},
    {WM_WININICHANGE, root_win_ini_change},
    {WM_ACTIVATEAPP, root_activate_app},
    {WM_WINDOWPOSCHANGING, root_pos_changing},
    {WM_DISPLAYCHANGE, root_display_change},
    {WM_COMMAND, root_command},
    {WM_MENUSELECT, root_menu_select},
    {WM_INITMENUPOPUP, root_menu_popup},
    {WM_ENTERIDLE, root_menu_popup},
    {WM_MENUCHAR, root_menu_char},
    {WM_MEASUREITEM, root_measure_item},
    {WM_DRAWITEM, root_draw_item},
    {WM_THEMECHANGED, root_theme_changed},
    {ROOT_MSG_DELETE_PENDING, root_delete_pending},
    {ROOT_MSG_CLIP_CHANGED, root_clip_change},
    {OCX_MSG_AMBIENT, root_ambient_call},
};

bool logfont_equal(const QwLogFont &a, const QwLogFont &b) { return memcmp(&a, &b, sizeof a) == 0; }

bool root_send_menu_font(QwHwnd h, int64_t font) {
    qw_send(h, ROOT_MSG_MENU_FONT, (uint64_t)font, 0);
    return true;
}

}  // namespace

int64_t root_wndproc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    if (sys_error_active() && msg != WM_DESTROY) return qw_def_window_proc(h, msg, wp, lp);
    const RootCall c{h, msg, wp, lp};
    for (const RootMessageRow &row : RootMessageTable)
        if (row.msg == msg) {
            int64_t answer = 0;
            if (row.handler(c, &answer)) return answer;
            break;
        }
    return qw_def_window_proc(h, msg, wp, lp);
}

QwHwnd root_window() { return root_hwnd.load(); }

void root_move_off_screen() {
    if (!root_hwnd) return;
    int32_t x = -qw_get_system_metrics(SM_CXSCREEN) - ROOT_OFF_SCREEN_MARGIN;
    int32_t y = -qw_get_system_metrics(SM_CYSCREEN) - ROOT_OFF_SCREEN_MARGIN;
    root_moving = true;
    qw_set_window_pos(root_hwnd, 0, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    root_moving = false;
}

QwGdiObj menu_font_refresh() {
    QwNonClientMetrics m{};
    m.cbSize = sizeof m;
    if (!qw_system_parameters_info(SPI_GETNONCLIENTMETRICS, sizeof m, &m, 0)) return root_menu_font;
    if (root_menu_font && !logfont_equal(root_menu_logfont, m.lfMenuFont)) {
        qw_delete_object(root_menu_font);
        root_menu_font = 0;
    }
    if (!root_menu_font) {
        root_menu_logfont = m.lfMenuFont;
        root_menu_font = qw_create_font_indirect(&root_menu_logfont);
        qw_enum_thread_windows(0, root_send_menu_font, (int64_t)root_menu_font);
    }
    return root_menu_font;
}

QwGdiObj menu_font() { return root_menu_font; }

int32_t mdi_set_show_state(QwHwnd window, int32_t state) {
    uint64_t before = wprop_get(window, WPROP_PENDING_SHOW);
    wprop_set(window, WPROP_PENDING_SHOW, (uint64_t)(int64_t)(state + 1));
    return (int32_t)before - 1;
}

// A drawn part's area on its parent, a StatusField's widened by its edge, invalidated with erasing.
static void configure_part_repaint(Word index, int kind) {
    if (kind == GK_STATUSFIELD) gui_repaint_edge(index);
    else gui_repaint_window(index, false, true);
}

void *gui_configure_default(Word index, const QwRect *rect, void *context) {
    uint8_t *r = gui_object_find(index);
    if (!r || !rect) return context;
    int kind = r[GREC_KIND], cls = r[GREC_CLASS];
    if (kind == GK_OCXCONTROL || kind == GK_NETCONTROL) {
        gui_resize_object(index, rect, true);
        return context;
    }
    if (kind == GK_STATUSFIELD || kind == GK_TABBTN) {
        configure_part_repaint(index, kind);
        if (!(r = gui_object_find(index))) return context;
        gui_part_set_rect(r, *rect);
        configure_part_repaint(index, kind);
        if (kind == GK_TABBTN) gui_layout_client(gui_parent_index(index));
        return context;
    }
    QwHwnd w = kind != GK_GRAPHIC ? (QwHwnd)gui_object_hwnd(index) : 0;
    if (w && (cls == GC_FORM || cls == GC_SM || cls == GC_TOOLCONTROL)) {
        QwRect to = *rect;
        if (cls == GC_FORM) window_rect_adjust(r, &to, -1);  // the Form's Posn and Size are its client's
        gui_place_window(index, &to, cls != GC_FORM);
        if (cls != GC_FORM) qw_update_window(w);
        return context;
    }
    // A window that was moved to another parent meanwhile is left where it is.
    if (w && (qw_get_window_long(w, GWL_STYLE) & WS_CHILD) && qw_get_parent(w) != (QwHwnd)gui_parent_window(r))
        return context;
    gui_resize_object(index, rect, true);
    return context;
}

void mdi_record_show_states(QwHwnd child, QwHwnd previous) {
    int32_t state = 0;
    if (previous && qw_is_zoomed(previous)) {
        mdi_set_show_state(previous, 5);
        state = qw_is_iconic(child) ? 9 : qw_is_zoomed(child) ? -1 : 2;
    } else if (previous && !qw_is_iconic(previous)) {
        mdi_set_show_state(previous, 0);
        state = qw_is_iconic(child) ? 4 : qw_is_zoomed(child) ? 5 : 0;
    }
    mdi_set_show_state(child, state);
}
