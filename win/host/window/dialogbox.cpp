// qwin's dialog boxes (see dialogbox.h).
#include "host/window/dialogbox.h"

#include <algorithm>
#include <unordered_map>

#include "host/draw/syscolor.h"
#include "host/window/classes.h"
#include "host/window/dialogs.h"
#include "host/window/dlgnav.h"
#include "host/window/msgloop.h"
#include "host/window/qwin_test.h"

namespace {

struct DialogBoxState {
    QwWndProc proc;
    bool modal, ended;
    int64_t result;
};
std::unordered_map<QwHwnd, DialogBoxState> dialogbox_states;

DialogBoxState *dialogbox_state(QwHwnd h) {
    auto it = dialogbox_states.find(h);
    return it == dialogbox_states.end() ? nullptr : &it->second;
}

// The dialog's window procedure: the dialog procedure first.
int64_t dialogbox_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    DialogBoxState *s = dialogbox_state(h);
    if (msg == WM_NCDESTROY && s) {
        dialogbox_states.erase(h);
        s = nullptr;
    }
    if (s && s->proc) {
        int64_t answer = s->proc(h, msg, wp, lp);
        if (answer || msg == WM_INITDIALOG) return answer;
        if (!(s = dialogbox_state(h))) return 0;  // the procedure destroyed it
    }
    if (msg == WM_CLOSE && s) {
        qw_send(h, WM_COMMAND, IDCANCEL, 0);
        return 0;
    }
    return qw_def_window_proc(h, msg, wp, lp);
}

QwHwnd dialogbox_first_tabstop(QwHwnd dlg) {
    for (QwHwnd c = qw_get_window(dlg, GW_CHILD); c; c = qw_get_window(c, GW_HWNDNEXT))
        if (((uint32_t)qw_get_window_long(c, GWL_STYLE) & WS_TABSTOP) && qw_is_window_enabled(c)) return c;
    return 0;
}

// The dialog made hidden with its controls and sent WM_INITDIALOG; 0 when it cannot be made.
QwHwnd dialogbox_make(const void *tmpl, QwHwnd owner, QwWndProc proc, int64_t param, bool modal) {
    QwDlgTemplate t;
    if (!qw_dlg_template_read(tmpl, &t)) return 0;
    qw_dialog_classes_ensure();
    QwRect r = qw_dlg_units_to_pixels(t.x, t.y, t.cx, t.cy);
    if (qw_is_window(owner)) {
        QwPoint at{0, 0};
        qw_client_to_screen(owner, &at);
        r = QwRect{r.left + at.x, r.top + at.y, r.right + at.x, r.bottom + at.y};
    } else {
        owner = 0;
    }
    uint32_t style = t.style & ~(uint32_t)(WS_VISIBLE | WS_CHILD);
    QwHwnd h = qw_create_window(t.ex_style, t.cls.empty() ? u"#32770" : t.cls.c_str(), t.title.c_str(),
                                style | WS_POPUP, r.left, r.top, qw_rect_width(r), qw_rect_height(r), owner, 0, 0);
    if (!h) return 0;
    // The template gives the client area; the frame goes round it. A dialog of its own on the
    // screen is moved onto it whole where it fits (its caption above the screen's top could not
    // be taken to move it).
    if (QwWindow *w = qw_window(h)) {
        QwRect nc = qw_nc_insets(w);
        QwRect at{r.left - nc.left, r.top - nc.top, r.right + nc.right, r.bottom + nc.bottom};
        if (!(t.style & WS_CHILD)) {
            int32_t width = qw_rect_width(at), height = qw_rect_height(at);
            int32_t left = std::max(0, std::min(at.left, qw_get_system_metrics(SM_CXSCREEN) - width));
            int32_t top = std::max(0, std::min(at.top, qw_get_system_metrics(SM_CYSCREEN) - height));
            at = {left, top, left + width, top + height};
        }
        qw_move_window(h, at.left, at.top, qw_rect_width(at), qw_rect_height(at), false);
    }
    dialogbox_states[h] = DialogBoxState{proc, modal, false, 0};
    qw_set_window_long(h, GWL_WNDPROC, (int64_t)(intptr_t)dialogbox_proc);
    if (!qw_dlg_template_create_items(h, t)) {
        qw_destroy_window(h);
        return 0;
    }
    QwHwnd first = dialogbox_first_tabstop(h);
    if (qw_send(h, WM_INITDIALOG, first, param) && first && qw_is_window(first)) qw_set_focus(first);
    return qw_is_window(h) ? h : 0;
}

bool dialogbox_ended(QwHwnd dlg) {
    DialogBoxState *s = dialogbox_state(dlg);
    return !s || s->ended;
}

}  // namespace

void (*qwt_dialog_driver)(QwHwnd dlg);

void qw_modal_shown(QwHwnd window) {
    if (void (*driver)(QwHwnd) = qwt_dialog_driver) {
        qwt_dialog_driver = nullptr;
        driver(window);
    }
}

bool qw_is_dialog(QwHwnd dlg) { return dialogbox_state(dlg) != nullptr; }

QwHwnd qw_create_dialog_indirect(const void *tmpl, QwHwnd owner, QwWndProc proc, int64_t param) {
    QwDlgTemplate t;
    if (!qw_dlg_template_read(tmpl, &t)) return 0;
    QwHwnd h = dialogbox_make(tmpl, owner, proc, param, false);
    if (h && (t.style & WS_VISIBLE)) qw_show_window(h, SW_SHOWNORMAL);
    return h;
}

int64_t qw_dialog_box_indirect(const void *tmpl, QwHwnd owner, QwWndProc proc, int64_t param) {
    if (!qw_is_window(owner)) owner = 0;
    QwHwnd dlg = dialogbox_make(tmpl, owner, proc, param, true);
    if (!dlg) return -1;
    bool owner_was_enabled = owner && qw_is_window_enabled(owner);
    if (owner_was_enabled) qw_enable_window(owner, false);
    if (!dialogbox_ended(dlg)) qw_show_window(dlg, SW_SHOWNORMAL);
    if (dialogbox_ended(dlg)) qwt_dialog_driver = nullptr;
    else qw_modal_shown(dlg);
    int32_t quit = qw_modal_loop(
        dlg, [](QwHwnd d) { return !dialogbox_ended(d); },
        [](QwHwnd d) {
            // Nothing can ever come: the user closes the box.
            qw_send(d, WM_CLOSE, 0, 0);
            if (!dialogbox_ended(d)) qw_end_dialog(d, IDCANCEL);
        },
        [](QwHwnd d) { qw_end_dialog(d, IDCANCEL); });
    DialogBoxState *s = dialogbox_state(dlg);
    int64_t result = s ? s->result : IDCANCEL;
    if (owner_was_enabled && qw_is_window(owner)) qw_enable_window(owner, true);
    if (qw_is_window(dlg)) qw_destroy_window(dlg);
    if (quit >= 0) qw_post_quit(quit);  // the loop outside sees it too
    return result;
}

int32_t qw_modal_loop(QwHwnd dlg, bool (*running)(QwHwnd), void (*nothing_comes)(QwHwnd), void (*quit)(QwHwnd)) {
    while (running(dlg)) {
        QwMsg m;
        int got = qw_peek(&m, 0, 0, 0, PM_REMOVE) ? 1 : qw_get(&m, 0, 0, 0);
        if (got < 0) {
            nothing_comes(dlg);
            return -1;
        }
        if (got == 0 || m.message == WM_QUIT) {
            quit(dlg);
            return (int32_t)m.wparam;
        }
        if (!qw_is_dialog_message(dlg, &m)) qw_dispatch(&m);
    }
    return -1;
}

bool qw_end_dialog(QwHwnd dlg, int64_t result) {
    DialogBoxState *s = dialogbox_state(dlg);
    if (!s) return false;
    s->result = result;
    if (s->modal) s->ended = true;
    else qw_show_window(dlg, SW_HIDE);
    return true;
}

QwHwnd qw_get_dlg_item(QwHwnd dlg, int32_t id) {
    for (QwHwnd c = qw_get_window(dlg, GW_CHILD); c; c = qw_get_window(c, GW_HWNDNEXT))
        if ((int32_t)qw_get_window_long(c, GWL_ID) == id) return c;
    return 0;
}

bool qw_set_dlg_item_text(QwHwnd dlg, int32_t id, const char16_t *text) {
    QwHwnd c = qw_get_dlg_item(dlg, id);
    return c && qw_set_window_text(c, text ? text : u"");
}

bool qw_check_dlg_button(QwHwnd dlg, int32_t id, uint32_t check) {
    QwHwnd c = qw_get_dlg_item(dlg, id);
    if (!c) return false;
    qw_send(c, BM_SETCHECK, check, 0);
    return true;
}

uint32_t qw_is_dlg_button_checked(QwHwnd dlg, int32_t id) {
    QwHwnd c = qw_get_dlg_item(dlg, id);
    return c ? (uint32_t)qw_send(c, BM_GETCHECK, 0, 0) : 0;
}
