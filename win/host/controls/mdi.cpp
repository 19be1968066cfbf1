// The MDI client ("MDIClient"): makes its child windows on WM_MDICREATE, keeps them in the
// order they were last active (the active one first), maximises and restores them, and on
// WM_MDIDESTROY destroys one and activates the one active before it. A child of
// CW_USEDEFAULT position goes where the cascade stands: the n-th child made by the client at
// (20n, 20n), each coordinate modulo the client area's side; a child of CW_USEDEFAULT size
// gets three quarters of the client area's side. Activation sends WM_MDIACTIVATE to the child
// losing it and to the child gaining it (wParam the one losing, lParam the one gaining).
//
// Holds: the MDI client model (qw_mdi_client_proc): WM_MDICREATE with our cascade for
// CW_USEDEFAULT, activation order, maximise, restore, WM_MDIDESTROY activating the one before.
#include <algorithm>
#include <unordered_map>
#include <vector>

#include "host/controls/comctl.h"

namespace {

struct MdiClientModel {
    uint32_t first_id = 0;
    QwMenu window_menu = 0;
    uint32_t made = 0;          // children made so far (the cascade's step)
    std::vector<QwHwnd> order;  // the active child first
};
std::unordered_map<QwHwnd, MdiClientModel> mdiclient_models;

const int32_t MDICLIENT_CASCADE_STEP = 20;

// Drops the children that are gone or were moved elsewhere.
void mdiclient_prune(QwHwnd h, MdiClientModel &m) {
    m.order.erase(std::remove_if(m.order.begin(), m.order.end(),
                                 [h](QwHwnd c) { return !qw_window(c) || qw_window(c)->parent != h; }),
                  m.order.end());
}

bool mdiclient_has(QwHwnd h, MdiClientModel &m, QwHwnd c) {
    mdiclient_prune(h, m);
    return std::find(m.order.begin(), m.order.end(), c) != m.order.end();
}

void mdiclient_activate(QwHwnd h, MdiClientModel &m, QwHwnd c) {
    QwHwnd old = m.order.empty() ? 0 : m.order.front();
    if (c == old) return;
    m.order.erase(std::find(m.order.begin(), m.order.end(), c));
    m.order.insert(m.order.begin(), c);
    qw_set_window_pos(c, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    if (old && qw_window(old)) qw_send(old, WM_MDIACTIVATE, old, c);
    if (qw_window(c)) qw_send(c, WM_MDIACTIVATE, old, c);
    (void)h;
}

QwHwnd mdiclient_create(QwHwnd h, MdiClientModel &m, QwMdiCreate *cs) {
    if (!cs || !cs->cls) return 0;
    QwRect client;
    qw_get_client_rect(h, &client);
    int32_t cw = qw_rect_width(client), ch = qw_rect_height(client);
    int32_t step = (int32_t)(m.made % 100000) * MDICLIENT_CASCADE_STEP;
    int32_t x = cs->x, y = cs->y, w = cs->cx, ht = cs->cy;
    if (x == CW_USEDEFAULT) x = cw > 0 ? step % cw : 0;
    if (y == CW_USEDEFAULT) y = ch > 0 ? step % ch : 0;
    if (w == CW_USEDEFAULT) w = cw * 3 / 4;
    if (ht == CW_USEDEFAULT) ht = ch * 3 / 4;
    uint32_t style = (cs->style & ~(uint32_t)WS_POPUP) | WS_CHILD | WS_CLIPSIBLINGS | WS_VISIBLE;
    uint64_t id = (uint64_t)m.first_id + m.order.size();
    QwHwnd c = qw_create_window(0, cs->cls, cs->title ? cs->title : u"", style, x, y, w, ht, h, id,
                                (int64_t)(intptr_t)cs);
    if (!c || !qw_window(h)) return c;
    m.made++;
    m.order.push_back(c);
    mdiclient_activate(h, m, c);
    return c;
}

}  // namespace

int64_t qw_mdi_client_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    MdiClientModel *mp = qw_window(h) ? sysclass_model(mdiclient_models, h, msg) : nullptr;
    if (!mp) return qw_def_window_proc(h, msg, wp, lp);
    MdiClientModel &m = *mp;
    QwHwnd c = (QwHwnd)wp;
    switch (msg) {
    case WM_CREATE: {
        const QwClientCreate *cc = (const QwClientCreate *)(intptr_t)lp;
        if (cc) {
            m.first_id = cc->first_child_id;
            m.window_menu = cc->window_menu;
        }
        return 0;
    }
    case WM_MDICREATE: return mdiclient_create(h, m, (QwMdiCreate *)(intptr_t)lp);
    case WM_MDIACTIVATE:
        if (mdiclient_has(h, m, c)) mdiclient_activate(h, m, c);
        return 0;
    case WM_MDIGETACTIVE: {
        mdiclient_prune(h, m);
        QwHwnd active = m.order.empty() ? 0 : m.order.front();
        if (lp) *(bool *)(intptr_t)lp = active && qw_is_zoomed(active);
        return active;
    }
    case WM_MDIMAXIMIZE:
        if (!mdiclient_has(h, m, c)) return 0;
        qw_show_window(c, SW_SHOWMAXIMIZED);
        if (qw_window(h)) mdiclient_activate(h, m, c);
        return 0;
    case WM_MDIRESTORE:
        if (mdiclient_has(h, m, c)) qw_show_window(c, SW_RESTORE);
        return 0;
    case WM_MDINEXT: {
        mdiclient_prune(h, m);
        if (m.order.size() < 2) return 0;
        // lParam 0: the next one behind the active; otherwise the one at the back.
        mdiclient_activate(h, m, lp ? m.order.back() : m.order[1]);
        return 0;
    }
    case WM_MDIDESTROY:
        if (!mdiclient_has(h, m, c)) return 0;
        m.order.erase(std::find(m.order.begin(), m.order.end(), c));
        qw_destroy_window(c);
        if (!qw_window(h)) return 0;
        mdiclient_prune(h, m);
        if (!m.order.empty()) {
            QwHwnd next = m.order.front();
            qw_set_window_pos(next, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
            qw_send(next, WM_MDIACTIVATE, c, next);
        }
        return 0;
    case WM_MDISETMENU: {
        QwMenu old = m.window_menu;
        if (lp) m.window_menu = (QwMenu)lp;
        return old;
    }
    case WM_MDIREFRESHMENU: return 0;
    default: return qw_def_window_proc(h, msg, wp, lp);
    }
}
