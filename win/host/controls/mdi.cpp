// The MDI client ("MDIClient") and the default frame and child procedures.
//
// Routines: qw_mdi_client_proc, qw_def_frame_proc, qw_def_mdi_child_proc.
//
// The client makes its child windows on WM_MDICREATE, keeps them in the order they were last
// active (the active one first) and in the order they were made (their ids: the client's first
// child id + place, numbered again when one goes), maximises and restores them, and on
// WM_MDIDESTROY destroys one and activates the one active before it. A child of CW_USEDEFAULT
// position goes where the creation cascade stands: with n children in the client already at
// (20n, 20n), each coordinate modulo the client area's side (so the one made in an emptied client
// is at its top-left again); a child of CW_USEDEFAULT size gets
// three quarters of the client area's side. Activation sends WM_MDIACTIVATE to the child
// losing it and to the child gaining it (wParam the one losing, lParam the one gaining).
//
// One maximised state per client: while the active child is maximised, a child made or
// activated comes up maximised and the one before is restored; when a maximised child is
// destroyed, the next active one is maximised.
//
// Arranging (the children that are visible and not minimised; with MDITILE_SKIPDISABLED the
// enabled ones), inside the client area less the rows of icons at its bottom:
// - WM_MDICASCADE: each child three quarters of the area's width and height, the least
//   recently active at (0, 0) and each next one 20 pixels right and down, the active one last
//   and on top; the steps start again at (0, 0) when the next one would reach past the area.
// - WM_MDITILE: k groups, k the count for up to 3 children, else the rounded-up square root;
//   the children go into the groups in activation order (the active one first), the last
//   n mod k groups taking one more. MDITILE_VERTICAL: the groups are columns side by side,
//   MDITILE_HORIZONTAL rows one above the other; group j spans [j·side/k, (j+1)·side/k) and
//   its children share its other side alike.
// - WM_MDIICONARRANGE: the minimised children, in the order made, as 160 by 28 icons from the
//   left of the client's bottom edge, a new row above when a row is full.
//
// The window list (WM_MDISETMENU's window menu): a separator and an item per child, "&1 " and
// its title up to the ninth, with the child's id, the active one checked; put back whenever
// children come, go, are activated or change title, and taken out of a window menu replaced.
//
// Holds: the MDI client model (qw_mdi_client_proc): WM_MDICREATE with our cascade for
// CW_USEDEFAULT, activation order, one maximised state, WM_MDIDESTROY activating the one before,
// cascade, tiles, icon rows, the window list of WM_MDISETMENU; qw_def_frame_proc,
// qw_def_mdi_child_proc.
#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/controls/comctl.h"

namespace {

struct MdiClientModel {
    uint32_t first_id = 0;
    QwMenu frame_menu = 0, window_menu = 0;
    std::vector<QwHwnd> order;     // the active child first
    std::vector<QwHwnd> made_order;  // the order made: the ids
    QwMenu listed_in = 0;          // the popup that holds the window list
    int listed = 0;                // the items the list appended there
    uint32_t bars = 0;             // WS_VSCROLL, WS_HSCROLL: the bars it was made with, shown when needed
};
std::unordered_map<QwHwnd, MdiClientModel> mdiclient_models;

const int32_t MDICLIENT_CASCADE_STEP = 20;
const int MDICLIENT_LISTED_MAX = 9;

// Drops the children that are gone or were moved elsewhere.
void mdiclient_prune(QwHwnd h, MdiClientModel &m) {
    auto gone = [h](QwHwnd c) { return !qw_window(c) || qw_window(c)->parent != h; };
    m.order.erase(std::remove_if(m.order.begin(), m.order.end(), gone), m.order.end());
    m.made_order.erase(std::remove_if(m.made_order.begin(), m.made_order.end(), gone), m.made_order.end());
}

bool mdiclient_has(QwHwnd h, MdiClientModel &m, QwHwnd c) {
    mdiclient_prune(h, m);
    return std::find(m.order.begin(), m.order.end(), c) != m.order.end();
}

QwHwnd mdiclient_active(QwHwnd h, MdiClientModel &m) {
    mdiclient_prune(h, m);
    return m.order.empty() ? 0 : m.order.front();
}

// The window list: the old items out, the current ones in.
void mdiclient_list(QwHwnd h, MdiClientModel &m) {
    mdiclient_prune(h, m);
    if (m.listed_in && m.listed && qw_get_menu_item_count(m.listed_in) >= m.listed)
        for (int i = 0; i < m.listed; i++)
            qw_delete_menu(m.listed_in, (uint32_t)(qw_get_menu_item_count(m.listed_in) - 1), MF_BYPOSITION);
    m.listed_in = 0;
    m.listed = 0;
    if (!m.window_menu || m.made_order.empty() || qw_get_menu_item_count(m.window_menu) < 0) return;
    QwHwnd active = m.order.front();
    m.listed_in = m.window_menu;
    if (qw_append_menu(m.window_menu, MF_SEPARATOR, 0, nullptr)) m.listed++;
    for (size_t i = 0; i < m.made_order.size() && i < (size_t)MDICLIENT_LISTED_MAX; i++) {
        char16_t title[256];
        qw_get_window_text(m.made_order[i], title, 256);
        std::u16string item = u"&" + std::u16string(1, (char16_t)(u'1' + i)) + u" " + title;
        uint32_t flags = MF_STRING | (m.made_order[i] == active ? MF_CHECKED : 0);
        if (qw_append_menu(m.window_menu, flags, m.first_id + i, item.c_str())) m.listed++;
    }
    qw_draw_menu_bar(qw_get_parent(h));
}

// The ids follow the order made.
void mdiclient_number(MdiClientModel &m) {
    for (size_t i = 0; i < m.made_order.size(); i++)
        qw_set_window_long(m.made_order[i], GWL_ID, (int64_t)(m.first_id + i));
}

void mdiclient_activate(QwHwnd h, MdiClientModel &m, QwHwnd c) {
    QwHwnd old = m.order.empty() ? 0 : m.order.front();
    if (c == old) return;
    m.order.erase(std::find(m.order.begin(), m.order.end(), c));
    m.order.insert(m.order.begin(), c);
    bool maximised = old && qw_is_zoomed(old);
    qw_set_window_pos(c, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    if (maximised) {
        qw_show_window(old, SW_RESTORE);
        if (qw_window(c) && !qw_is_zoomed(c)) qw_show_window(c, SW_SHOWMAXIMIZED);
    }
    if (old && qw_window(old)) qw_send(old, WM_MDIACTIVATE, old, c);
    if (qw_window(c)) qw_send(c, WM_MDIACTIVATE, old, c);
    if (qw_window(h)) mdiclient_list(h, m);
}

bool mdiclient_arranged(QwHwnd c, bool skip_disabled);

// The bars it was made with are shown only while a child lies beyond the client area on their
// side (an empty client, or one whose children all fit, shows none).
void mdiclient_bars(QwHwnd h, MdiClientModel &m) {
    if (!m.bars || !qw_window(h)) return;
    mdiclient_prune(h, m);
    QwRect client, all{0, 0, 0, 0};
    qw_get_client_rect(h, &client);
    for (QwHwnd c : m.made_order) {
        if (!mdiclient_arranged(c, false) || qw_is_zoomed(c)) continue;
        QwRect r = qw_window(c)->rect;
        all = {std::min(all.left, r.left), std::min(all.top, r.top), std::max(all.right, r.right), std::max(all.bottom, r.bottom)};
    }
    uint32_t style = (uint32_t)qw_get_window_long(h, GWL_STYLE), want = style & ~m.bars;
    if ((m.bars & WS_VSCROLL) && (all.top < 0 || all.bottom > client.bottom)) want |= WS_VSCROLL;
    if ((m.bars & WS_HSCROLL) && (all.left < 0 || all.right > client.right)) want |= WS_HSCROLL;
    if (want == style) return;
    qw_set_window_long(h, GWL_STYLE, (int64_t)want);
    qw_set_window_pos(h, 0, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

QwHwnd mdiclient_create(QwHwnd h, MdiClientModel &m, QwMdiCreate *cs) {
    if (!cs || !cs->cls) return 0;
    mdiclient_prune(h, m);
    QwRect client;
    qw_get_client_rect(h, &client);
    int32_t cw = qw_rect_width(client), ch = qw_rect_height(client);
    int32_t step = (int32_t)(m.made_order.size() % 100000) * MDICLIENT_CASCADE_STEP;
    int32_t x = cs->x, y = cs->y, w = cs->cx, ht = cs->cy;
    if (x == CW_USEDEFAULT) x = cw > 0 ? step % cw : 0;
    if (y == CW_USEDEFAULT) y = ch > 0 ? step % ch : 0;
    if (w == CW_USEDEFAULT) w = cw * 3 / 4;
    if (ht == CW_USEDEFAULT) ht = ch * 3 / 4;
    uint32_t style = (cs->style & ~(uint32_t)WS_POPUP) | WS_CHILD | WS_CLIPSIBLINGS | WS_VISIBLE;
    uint64_t id = (uint64_t)m.first_id + m.made_order.size();
    QwHwnd c = qw_create_window(0, cs->cls, cs->title ? cs->title : u"", style, x, y, w, ht, h, id,
                                (int64_t)(intptr_t)cs);
    if (!c || !qw_window(h)) return c;
    m.order.push_back(c);
    m.made_order.push_back(c);
    // The first child is the active one already: the activation leaves the list alone.
    if (m.order.size() == 1) mdiclient_list(h, m);
    mdiclient_activate(h, m, c);
    mdiclient_bars(h, m);
    return c;
}

bool mdiclient_arranged(QwHwnd c, bool skip_disabled) {
    QwWindow *w = qw_window(c);
    return w && (w->style & WS_VISIBLE) && !(w->style & WS_MINIMIZE) && (!skip_disabled || !(w->style & WS_DISABLED));
}

// Lines the minimised children up along the bottom; answers the height their rows take.
int32_t mdiclient_icons(QwHwnd h, MdiClientModel &m) {
    mdiclient_prune(h, m);
    return qw_arrange_icons(h, m.made_order);
}

// The children to arrange, active first, each restored when maximised; the area they share.
std::vector<QwHwnd> mdiclient_arrange_begin(QwHwnd h, MdiClientModel &m, bool skip_disabled, QwRect *area) {
    std::vector<QwHwnd> kids;
    mdiclient_prune(h, m);
    for (QwHwnd c : m.order)
        if (mdiclient_arranged(c, skip_disabled)) kids.push_back(c);
    for (QwHwnd c : kids)
        if (qw_is_zoomed(c)) qw_show_window(c, SW_RESTORE);
    int32_t icons = mdiclient_icons(h, m);
    qw_get_client_rect(h, area);
    area->bottom = std::max(area->top, area->bottom - icons);
    return kids;
}

int64_t mdiclient_cascade(QwHwnd h, MdiClientModel &m, uint64_t flags) {
    QwRect area;
    std::vector<QwHwnd> kids = mdiclient_arrange_begin(h, m, flags & MDITILE_SKIPDISABLED, &area);
    int32_t w = qw_rect_width(area) * 3 / 4, ht = qw_rect_height(area) * 3 / 4;
    int32_t room = std::min(qw_rect_width(area) - w, qw_rect_height(area) - ht);
    int32_t places = std::max(1, room / MDICLIENT_CASCADE_STEP + 1);
    int32_t k = 0;
    for (auto c = kids.rbegin(); c != kids.rend(); ++c, ++k) {
        int32_t at = (k % places) * MDICLIENT_CASCADE_STEP;
        qw_set_window_pos(*c, HWND_TOP, area.left + at, area.top + at, w, ht, SWP_NOACTIVATE);
    }
    return !kids.empty();
}

int64_t mdiclient_tile(QwHwnd h, MdiClientModel &m, uint64_t flags) {
    QwRect area;
    std::vector<QwHwnd> kids = mdiclient_arrange_begin(h, m, flags & MDITILE_SKIPDISABLED, &area);
    int32_t n = (int32_t)kids.size();
    if (!n) return 0;
    int32_t k = n <= 3 ? n : (int32_t)std::ceil(std::sqrt((double)n));
    bool columns = !(flags & MDITILE_HORIZONTAL);
    int32_t major = columns ? qw_rect_width(area) : qw_rect_height(area);
    int32_t minor = columns ? qw_rect_height(area) : qw_rect_width(area);
    int32_t next = 0;
    for (int32_t j = 0; j < k; j++) {
        int32_t in_group = n / k + (j >= k - n % k ? 1 : 0);
        int32_t a0 = j * major / k, a1 = (j + 1) * major / k;
        for (int32_t i = 0; i < in_group; i++, next++) {
            int32_t b0 = i * minor / in_group, b1 = (i + 1) * minor / in_group;
            QwRect r = columns ? QwRect{a0, b0, a1, b1} : QwRect{b0, a0, b1, a1};
            qw_set_window_pos(kids[(size_t)next], 0, area.left + r.left, area.top + r.top, qw_rect_width(r),
                              qw_rect_height(r), SWP_NOZORDER | SWP_NOACTIVATE);
        }
    }
    return 1;
}

void mdiclient_maximise(QwHwnd h, MdiClientModel &m, QwHwnd c) {
    for (QwHwnd other : m.order)
        if (other != c && qw_is_zoomed(other)) qw_show_window(other, SW_RESTORE);
    if (!qw_window(c)) return;
    qw_show_window(c, SW_SHOWMAXIMIZED);
    if (qw_window(h) && mdiclient_has(h, m, c)) mdiclient_activate(h, m, c);
}

void mdiclient_destroy(QwHwnd h, MdiClientModel &m, QwHwnd c) {
    bool maximised = qw_is_zoomed(c);
    m.order.erase(std::find(m.order.begin(), m.order.end(), c));
    qw_destroy_window(c);
    if (!qw_window(h)) return;
    mdiclient_prune(h, m);
    mdiclient_number(m);
    if (!m.order.empty()) {
        QwHwnd next = m.order.front();
        qw_set_window_pos(next, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        if (maximised && !qw_is_zoomed(next)) qw_show_window(next, SW_SHOWMAXIMIZED);
        if (qw_window(next)) qw_send(next, WM_MDIACTIVATE, c, next);
    }
    if (qw_window(h)) mdiclient_list(h, m);
    mdiclient_bars(h, m);
}

MdiClientModel *mdiclient_of(QwHwnd client) {
    auto it = mdiclient_models.find(client);
    return it != mdiclient_models.end() && qw_window(client) ? &it->second : nullptr;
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
        m.bars = (uint32_t)qw_get_window_long(h, GWL_STYLE) & (WS_VSCROLL | WS_HSCROLL);
        mdiclient_bars(h, m);
        return 0;
    }
    case WM_MDICREATE: return mdiclient_create(h, m, (QwMdiCreate *)(intptr_t)lp);
    case WM_MDIACTIVATE:
        if (mdiclient_has(h, m, c)) mdiclient_activate(h, m, c);
        return 0;
    case WM_MDIGETACTIVE: {
        QwHwnd active = mdiclient_active(h, m);
        if (lp) *(bool *)(intptr_t)lp = active && qw_is_zoomed(active);
        return active;
    }
    case WM_MDIMAXIMIZE:
        if (mdiclient_has(h, m, c)) mdiclient_maximise(h, m, c);
        mdiclient_bars(h, m);
        return 0;
    case WM_MDIRESTORE:
        if (mdiclient_has(h, m, c)) qw_show_window(c, SW_RESTORE);
        mdiclient_bars(h, m);
        return 0;
    case WM_MDINEXT: {
        mdiclient_prune(h, m);
        if (m.order.size() < 2) return 0;
        // lParam 0: the next one behind the active; otherwise the one at the back.
        mdiclient_activate(h, m, lp ? m.order.back() : m.order[1]);
        return 0;
    }
    case WM_MDIDESTROY:
        if (mdiclient_has(h, m, c)) mdiclient_destroy(h, m, c);
        return 0;
    case WM_MDICASCADE: {
        int64_t arranged = mdiclient_cascade(h, m, wp);
        mdiclient_bars(h, m);
        return arranged;
    }
    case WM_MDITILE: {
        int64_t arranged = mdiclient_tile(h, m, wp);
        mdiclient_bars(h, m);
        return arranged;
    }
    case WM_MDIICONARRANGE: mdiclient_icons(h, m); return 0;
    case WM_MDISETMENU: {
        QwMenu old = m.frame_menu;
        QwHwnd frame = qw_get_parent(h);
        if (wp) {
            m.frame_menu = (QwMenu)wp;
            if (frame && qw_get_menu(frame) != m.frame_menu) qw_set_menu(frame, m.frame_menu);
        }
        if (lp && (QwMenu)lp != m.window_menu) {
            m.window_menu = (QwMenu)lp;
        }
        mdiclient_list(h, m);
        return old;
    }
    case WM_MDIREFRESHMENU:
        mdiclient_list(h, m);
        return m.frame_menu;
    case WM_SIZE: {
        // A maximised child keeps filling the client; the icons keep to its bottom.
        int64_t answer = qw_def_window_proc(h, msg, wp, lp);
        QwHwnd active = mdiclient_active(h, m);
        if (active && qw_is_zoomed(active)) {
            QwRect r;
            qw_get_client_rect(h, &r);
            qw_set_window_pos(active, 0, 0, 0, r.right, r.bottom, SWP_NOZORDER | SWP_NOACTIVATE);
        }
        mdiclient_icons(h, m);
        mdiclient_bars(h, m);
        return answer;
    }
    default: return qw_def_window_proc(h, msg, wp, lp);
    }
}

int64_t qw_def_frame_proc(QwHwnd h, QwHwnd client, uint32_t msg, uint64_t wp, int64_t lp) {
    MdiClientModel *m = mdiclient_of(client);
    if (!m || !qw_is_window(h)) return qw_def_window_proc(h, msg, wp, lp);
    switch (msg) {
    case WM_COMMAND: {
        uint32_t id = (uint32_t)(wp & 0xFFFF);
        mdiclient_prune(client, *m);
        if (id >= m->first_id && id - m->first_id < m->made_order.size()) {
            QwHwnd c = m->made_order[id - m->first_id];
            if (qw_is_iconic(c)) qw_show_window(c, SW_RESTORE);
            qw_send(client, WM_MDIACTIVATE, c, 0);
            return 0;
        }
        return qw_def_window_proc(h, msg, wp, lp);
    }
    case WM_SIZE:
        qw_move_window(client, 0, 0, (int32_t)(lp & 0xFFFF), (int32_t)((lp >> 16) & 0xFFFF), true);
        return 0;
    case WM_SETFOCUS:
        if (qw_window_thread(client) == qw_thread_id()) qw_set_focus(client);
        return 0;
    default: return qw_def_window_proc(h, msg, wp, lp);
    }
}

int64_t qw_def_mdi_child_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    QwHwnd client = qw_get_parent(h);
    MdiClientModel *m = mdiclient_of(client);
    if (!m || !mdiclient_has(client, *m, h)) return qw_def_window_proc(h, msg, wp, lp);
    switch (msg) {
    case WM_SYSCOMMAND:
        switch (wp & 0xFFF0) {
        case SC_MINIMIZE:
            qw_show_window(h, SW_SHOWMINNOACTIVE);
            if (qw_window(client)) qw_send(client, WM_MDIICONARRANGE, 0, 0);
            return 0;
        case SC_MAXIMIZE: qw_send(client, WM_MDIMAXIMIZE, h, 0); return 0;
        case SC_RESTORE:
            qw_send(client, WM_MDIRESTORE, h, 0);
            if (qw_window(client)) qw_send(client, WM_MDIICONARRANGE, 0, 0);
            return 0;
        case SC_CLOSE: qw_send(h, WM_CLOSE, 0, 0); return 0;
        case SC_NEXTWINDOW: qw_send(client, WM_MDINEXT, h, 0); return 0;
        default: return qw_def_window_proc(h, msg, wp, lp);
        }
    case WM_CLOSE: qw_send(client, WM_MDIDESTROY, h, 0); return 0;
    case WM_SETTEXT: {
        int64_t answer = qw_def_window_proc(h, msg, wp, lp);
        if (qw_window(client)) mdiclient_list(client, *m);
        return answer;
    }
    default: return qw_def_window_proc(h, msg, wp, lp);
    }
}
