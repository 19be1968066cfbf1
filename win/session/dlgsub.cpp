// The common dialog subclass: the saved rectangle and on-top state, the caption template, the
// pump's active dialog, and the check marks of the items bound to the dialog's command.
#include "session/dlgsub.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "app.h"
#include "config.h"
#include "editor/status.h"
#include "gui/events/forms.h"
#include "gui/guiobj.h"
#include "gui/windows/winprops.h"
#include "host/draw/syscolor.h"
#include "host/window/cursor.h"
#include "host/window/monitor.h"
#include "host/window/nonclient.h"
#include "memory/memarea.h"
#include "memory/ws.h"
#include "ide/dockcaption.h"
#include "session/actions.h"
#include "session/layouts.h"
#include "session/pump.h"
#include "session/winhelp.h"

namespace {

const int DLG_TITLE_MAX = 1024;
const uint32_t DLG_MSG_CAPTION_FONT = 5137, DLG_MSG_DOCK_ACTIVE = 5128, DLG_MSG_CAPTION_LAYOUT = 2192;

void dlg_key(const DialogAttachRecord *r, const char16_t *tail, char16_t *out, size_t capacity) {
    size_t n = 0;
    for (size_t i = 0; r->name[i] && n + 1 < capacity; i++) out[n++] = r->name[i];
    for (size_t i = 0; tail[i] && n + 1 < capacity; i++) out[n++] = tail[i];
    out[n] = 0;
}

bool dlg_is_child(QwHwnd h) { return parent_if_child(h) != 0; }

// The saved rectangle fitted to the screen: the text's length, 0 when there is none.
size_t dlg_load_rect(const DialogAttachRecord *r, ConfigRect *rect) {
    if (!r->name[0]) return 0;
    size_t n = config_load_window_rect(r->name, rect);
    if (n) fit_rect_to_monitor(rect);
    return n;
}

void dlg_restore_rect(QwHwnd h, const DialogAttachRecord *r) {
    QwRect now;
    qw_get_window_rect(h, &now);
    ConfigRect saved{now.left, now.top, now.right, now.bottom};
    if (!r->name[0] || !config_load_window_rect(r->name, &saved)) return;
    if (r->flags & DLG_RECT_POS_ONLY)
        saved = ConfigRect{saved.left, saved.top, saved.left + now.right - now.left, saved.top + now.bottom - now.top};
    fit_rect_to_monitor(&saved);
    qw_move_window(h, saved.left, saved.top, saved.right - saved.left, saved.bottom - saved.top, false);
}

void dlg_place_topmost(QwHwnd h, bool on) {
    qw_set_window_pos(h, on ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void dlg_ontop_init(QwHwnd h, DialogAttachRecord *r) {
    char16_t key[48];
    dlg_key(r, u"OnTop", key, 48);
    bool on = r->name[0] && config_value_int(key, 0) != 0;
    if (!r->system_menu) r->system_menu = qw_create_menu();
    qw_append_menu(r->system_menu, on ? MF_CHECKED : MF_UNCHECKED, SC_ALWAYS_ON_TOP, u"Always on &Top");
    dlg_place_topmost(h, on);
}

void dlg_ontop_toggle(QwHwnd h, DialogAttachRecord *r) {
    bool on = !(qw_get_menu_state(r->system_menu, SC_ALWAYS_ON_TOP, MF_BYCOMMAND) & MF_CHECKED);
    dlg_place_topmost(h, on);
    qw_check_menu_item(r->system_menu, SC_ALWAYS_ON_TOP, on ? MF_CHECKED : MF_UNCHECKED);
    if (!r->name[0]) return;
    char16_t key[48];
    dlg_key(r, u"OnTop", key, 48);
    config_write_int(key, on ? 1 : 0);
}

// WM_SETTEXT: the title through the dialog's caption template.
int64_t dlg_set_text(QwHwnd h, DialogAttachRecord *r, const char16_t *text) {
    char16_t title[DLG_TITLE_MAX];
    if (!(r->flags & DLG_RAW_TITLE) && !dlg_is_child(h)) {
        const char16_t *tmpl = caption_setting(r->name, u"{TITLE}");
        caption_expand(tmpl, text ? text : u"", title, DLG_TITLE_MAX);
    } else {
        size_t n = 0;
        for (; text && text[n] && n < 511; n++) title[n] = text[n];
        title[n] = 0;
    }
    char16_t now[DLG_TITLE_MAX];
    qw_get_window_text(h, now, DLG_TITLE_MAX);
    if (std::u16string(now) == title) return 0;
    int64_t a = qw_call_window_proc(r->prev_proc, h, WM_SETTEXT, 0, (int64_t)(intptr_t)title);
    qw_set_window_pos(h, 0, 0, 0, 0, 0, SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    return a;
}

void dlg_init(QwHwnd h, DialogAttachRecord *r) {
    if (!(r->flags & (DLG_NO_RECT | DLG_TRANSLATES))) dlg_restore_rect(h, r);
    if (!(r->flags & DLG_NO_ONTOP)) dlg_ontop_init(h, r);
    if (!(r->flags & DLG_NO_CHECK) && r->command) sync_checked_state(r->command, 1);
    if (!(r->flags & DLG_RAW_TITLE)) {
        char16_t text[DLG_TITLE_MAX];
        qw_get_window_text(h, text, DLG_TITLE_MAX);
        dlg_set_text(h, r, text);
    }
}

void dlg_save_rect(QwHwnd h, const DialogAttachRecord *r) {
    if ((r->flags & DLG_NO_RECT) || !r->name[0] || qw_is_iconic(h) || qw_is_zoomed(h) || dlg_is_child(h)) return;
    if (!config_store_exists()) return;
    QwRect w;
    qw_get_window_rect(h, &w);
    ConfigRect c{w.left, w.top, w.right, w.bottom};
    config_save_window_rect(&c, r->name);
}

void dlg_activate(QwHwnd h, const DialogAttachRecord *r, bool on) {
    dlg_active_window = dlg_translating_window = 0;
    if (!on) return;
    if (r->flags & DLG_TRANSLATES) dlg_translating_window = h;
    else dlg_active_window = h;
}

// Message 2192: the caption's layout rectangle, for the docking frames' caption drawing.
void dlg_caption_layout(QwHwnd h, QwRect *out) {
    const uint32_t MAXIMIZE_BOX = 0x10000, MINIMIZE_BOX = 0x20000, EX_CONTEXT_HELP = 0x400;
    uint32_t style = (uint32_t)qw_get_window_long(h, GWL_STYLE);
    uint32_t ex = (uint32_t)qw_get_window_long(h, GWL_EXSTYLE);
    bool sizing = style & WS_THICKFRAME, border = style & WS_BORDER;
    int32_t cx_size = qw_get_system_metrics(SM_CXSIZE), dlg_frame = qw_get_system_metrics(SM_CXDLGFRAME) + 1;
    int32_t frame_x = qw_get_system_metrics(SM_CXFRAME) + 1, frame_y = qw_get_system_metrics(SM_CYFRAME);
    QwRect w;
    qw_get_window_rect(h, &w);
    out->left = (style & WS_SYSMENU ? cx_size + 2 : 0) + (sizing ? frame_x : border ? dlg_frame : 0);
    out->top = sizing ? frame_y : border ? dlg_frame : 0;
    int32_t right = w.right - w.left - (border ? dlg_frame : 0) - (sizing ? frame_y : 0);
    for (bool box : {(ex & EX_CONTEXT_HELP) != 0, (style & MAXIMIZE_BOX) != 0, (style & MINIMIZE_BOX) != 0,
                     (style & WS_SYSMENU) != 0})
        if (box) right -= cx_size;
    out->right = right;
    out->bottom = qw_get_system_metrics(SM_CYCAPTION) + out->top - 2;
}

// WM_NCACTIVATE: while the workspace heap is current and GUI objects exist, every window of the
// thread and each of its descendants hears of the activation change (2208).
struct ActivationNote {
    uint64_t wp;
    int64_t lp;
};

bool dlg_note_activation_one(QwHwnd w, int64_t arg) {
    const ActivationNote *n = (const ActivationNote *)(intptr_t)arg;
    qw_send(w, DLG_MSG_ACTIVATION, n->wp, n->lp);
    return true;
}

bool dlg_note_activation_tree(QwHwnd w, int64_t arg) {
    dlg_note_activation_one(w, arg);
    if (qw_is_window(w)) qw_enum_child_windows(w, dlg_note_activation_one, arg);
    return true;
}

void dlg_note_activation(uint64_t wp, int64_t lp) {
    if (ws_current_heap() != HEAP_WS || !gui_object_find_checked(1)) return;
    ActivationNote n{wp, lp};
    qw_enum_thread_windows(0, dlg_note_activation_tree, (int64_t)(intptr_t)&n);
}

int64_t dlg_pass(QwHwnd h, const DialogAttachRecord *r, uint32_t msg, uint64_t wp, int64_t lp) {
    return r->prev_proc ? qw_call_window_proc(r->prev_proc, h, msg, wp, lp) : 0;
}

// A window whose record went with the property store (emptied under it) is no longer
// subclassed: its class's procedure is put back and answers.
int64_t dlg_unsubclassed(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    char16_t name[256];
    QwClassInfo info{};
    if (qw_get_class_name(h, name, 256) && qw_get_class_info(name, &info) && info.proc && info.proc != dlg_subclass_proc) {
        qw_set_window_long(h, GWL_WNDPROC, (int64_t)(intptr_t)info.proc);
        return qw_call_window_proc(info.proc, h, msg, wp, lp);
    }
    return qw_def_window_proc(h, msg, wp, lp);
}

}  // namespace

void (*sync_checked_state)(int32_t command, int32_t checked) = session_set_command_checked;

bool fit_rect_into_work_area(QwPoint at, ConfigRect *r, QwRect *work) {
    QwMonitorInfo mi{sizeof(QwMonitorInfo), {}, {}, 0};
    if (!qw_get_monitor_info(qw_monitor_from_point(at, MONITOR_DEFAULTTONEAREST), &mi)) return false;
    const QwRect &wa = mi.rcWork;
    int32_t w = r->right - r->left, h = r->bottom - r->top;
    int32_t x = r->left, y = r->top;
    if (x + w > wa.right) x = wa.right - w;
    if (y + h > wa.bottom) y = wa.bottom - h;
    if (x < wa.left) x = wa.left;
    if (y < wa.top) y = wa.top;
    *r = ConfigRect{x, y, x + w, y + h};
    if (work) *work = wa;
    return true;
}

void fit_rect_to_monitor(QwPoint at, ConfigRect *r, int32_t gap) {
    QwRect wa;
    if (!fit_rect_into_work_area(at, r, &wa)) return;
    int32_t w = r->right - r->left, h = r->bottom - r->top;
    int32_t x = r->left, y = r->top;
    // Moved left of the point: above it when it fits there, else below by the gap, but only
    // where the work area holds it (a point off the work area keeps the shifted place).
    if (x < at.x) {
        if (wa.top < at.y - h && at.y <= wa.bottom) y = at.y - h;
        else if (at.y + gap >= wa.top && at.y + gap + h <= wa.bottom) y = at.y + gap;
    }
    *r = ConfigRect{x, y, x + w, y + h};
}

void fit_rect_to_monitor(ConfigRect *r) { fit_rect_into_work_area(QwPoint{r->left, r->top}, r, nullptr); }

DialogAttachRecord *dlg_record(QwHwnd dialog) {
    return (DialogAttachRecord *)(uintptr_t)wprop_get(dialog, WPROP_DIALOG_ATTACH);
}

void dlg_attach(QwHwnd dialog, const char16_t *name, uint32_t flags, int32_t command) {
    if (app_embedded || !qw_is_window(dialog) || dlg_record(dialog)) return;
    DialogAttachRecord *r = (DialogAttachRecord *)calloc(1, sizeof(DialogAttachRecord));
    if (!r) return;
    for (size_t i = 0; name && name[i] && i < 31; i++) r->name[i] = name[i];
    r->flags = flags;
    r->command = command;
    // Owned by the property: a window that goes without its WM_DESTROY leaves nothing behind.
    wprop_set(dialog, WPROP_DIALOG_ATTACH, (uint64_t)(uintptr_t)r, [](uint64_t v) { free((void *)(uintptr_t)v); });
    r->prev_proc = (QwWndProc)(intptr_t)qw_set_window_long(dialog, GWL_WNDPROC, (int64_t)(intptr_t)dlg_subclass_proc);
    qw_send(dialog, WM_INITDIALOG, 0, 0);
}

int64_t dlg_subclass_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    DialogAttachRecord *r = dlg_record(h);
    if (!r) return dlg_unsubclassed(h, msg, wp, lp);
    switch (msg) {
    case WM_INITDIALOG:
        dlg_init(h, r);
        return 0;
    case WM_SETTEXT:
        return dlg_set_text(h, r, (const char16_t *)(intptr_t)lp);
    case WM_SYSCOMMAND_MSG:
        if (wp == SC_ALWAYS_ON_TOP && !(r->flags & DLG_NO_ONTOP)) dlg_ontop_toggle(h, r);
        break;
    case WM_ACTIVATE:
        if (!(r->flags & DLG_NO_ACTIVE)) dlg_activate(h, r, (wp & 0xFFFF) != 0);
        break;
    case DLG_MSG_DOCK_ACTIVE:
        if (!(r->flags & DLG_NO_ACTIVE)) {
            QwHwnd named = lp ? *(const QwHwnd *)(intptr_t)lp : 0;
            bool inside = named == h || (named && qw_is_child(h, named));
            dlg_active_window = wp || inside ? h : 0;
        }
        break;
    case DLG_MSG_CAPTION_LAYOUT:
        if (lp) dlg_caption_layout(h, (QwRect *)(intptr_t)lp);
        return 0;
    case DLG_MSG_CAPTION_FONT:
        // The docking frames' caption font: vertical or horizontal, active (bold) or not.
        return r->flags & DLG_NO_CAPTION_FONT ? 0 : (int64_t)dock_caption_font(wp & 1, lp != 0);
    case DLG_MSG_DESTROY:
        // The IDE's main window is hidden by its own procedure, never destroyed by the request.
        if (h == sm_main_window) break;
        qw_destroy_window(h);
        return 0;
    case DLG_MSG_ENABLE:
        qw_enable_window(h, true);
        return 0;
    case WM_DLG_LOAD_RECT: {
        ConfigRect c{};
        size_t n = dlg_load_rect(r, &c);
        if (n && lp) *(QwRect *)(intptr_t)lp = QwRect{c.left, c.top, c.right, c.bottom};
        return (int64_t)n;
    }
    case WM_DLG_SAVE_RECT:
        dlg_save_rect(h, r);
        break;
    case WM_INPUTLANGCHANGE:
        kbd_layout_refresh();
        break;
    case WM_NCACTIVATE:
        dlg_note_activation(wp, lp);
        break;
    case WM_DESTROY: {
        qw_send(h, WM_DLG_SAVE_RECT, 0, 0);
        if (!(r->flags & DLG_NO_CHECK) && r->command) sync_checked_state(r->command, 0);
        QwWndProc prev = r->prev_proc;
        QwMenu system_menu = r->system_menu;
        qw_set_window_long(h, GWL_WNDPROC, (int64_t)(intptr_t)prev);
        wprop_remove(h, WPROP_DIALOG_ATTACH);  // frees the record
        if (system_menu) qw_destroy_menu(system_menu);
        return prev ? qw_call_window_proc(prev, h, msg, wp, lp) : 0;
    }
    default:
        break;
    }
    return dlg_pass(h, r, msg, wp, lp);
}

int32_t sheet_hit_test(QwHwnd window, QwPoint p) {
    QwRect r{};
    if (!qw_get_window_rect(window, &r) || p.x < r.left || p.x >= r.right || p.y < r.top || p.y >= r.bottom) return 0;
    int32_t f = qw_get_system_metrics(SM_CXFRAME);
    if (f <= 0) f = 4;
    const int32_t corner = 20;
    bool left = p.x < r.left + f, right = p.x >= r.right - f, top = p.y < r.top + f, bottom = p.y >= r.bottom - f;
    if (!left && !right && !top && !bottom) return 0;
    bool near_left = p.x < r.left + corner, near_right = p.x >= r.right - corner;
    bool near_top = p.y < r.top + corner, near_bottom = p.y >= r.bottom - corner;
    if ((top && near_left) || (left && near_top)) return HTTOPLEFT;
    if ((top && near_right) || (right && near_top)) return HTTOPRIGHT;
    if ((bottom && near_left) || (left && near_bottom)) return HTBOTTOMLEFT;
    if ((bottom && near_right) || (right && near_bottom)) return HTBOTTOMRIGHT;
    return left ? HTLEFT : right ? HTRIGHT : top ? HTTOP : HTBOTTOM;
}
