// qwin's context menus (see popupmenu.h).
#include "host/window/popupmenu.h"

#include <algorithm>
#include <deque>
#include <vector>

#include "host/controls/ctlface.h"
#include "host/draw/dc.h"
#include "host/draw/gdi.h"
#include "host/draw/syscolor.h"
#include "host/draw/text.h"
#include "host/window/classes.h"
#include "host/window/dlgnav.h"
#include "host/window/input.h"
#include "host/window/msgloop.h"
#include "host/window/nonclient.h"
#include "host/window/qwin_test.h"

int64_t (*qwt_menu_driver)(QwMenu m, QwHwnd owner);

namespace {

struct PopupFrame {
    QwMenu menu;
    QwHwnd window;
    int32_t hilite;  // the highlighted position, -1 none
    std::vector<int32_t> tops;  // each item's top in the window, and the bottom of the last
};
struct PopupTracking {
    bool active, ended;
    QwHwnd owner;
    QwPoint at;  // where the tracked menu opens (screen)
    int64_t chosen;
    std::vector<PopupFrame> frames;  // the tracked menu first
    bool from_bar;  // dropped from a menu bar: Left and Right may leave it for a neighbour
    int bar_step;   // how a bar's menu ended: QW_BAR_* below
};
PopupTracking popup_state;
std::deque<QwtMenuStep> popup_steps;

const int32_t POPUP_MIN_WIDTH = 20, POPUP_SEPARATOR_HEIGHT = 9, POPUP_TEXT_INDENT = 16;

void popup_end(int64_t chosen) {
    popup_state.ended = true;
    popup_state.chosen = chosen;
}

// The open menu laid out in its window, one row an item, and painted: owner-drawn items are
// measured (WM_MEASUREITEM) and drawn (WM_DRAWITEM) by the owner, the others show their text.
void popup_paint(PopupFrame &f) {
    int32_t n = std::max(qw_get_menu_item_count(f.menu), 0), width = POPUP_MIN_WIDTH, height = 0;
    std::vector<int32_t> tops((size_t)n + 1, 0);
    QwHdc dc = qw_get_dc(f.window);
    for (int32_t pos = 0; pos < n; pos++) {
        uint32_t state = qw_get_menu_state(f.menu, (uint32_t)pos, MF_BYPOSITION);
        int32_t w = 0, h = qw_get_system_metrics(SM_CYMENU);
        if (state & MF_OWNERDRAW) {
            QwMeasureItem mi{ODT_MENU, 0, qw_menu_item_owner_id(f.menu, pos), 0, 0, qw_get_menu_item_data(f.menu, pos)};
            qw_send(popup_state.owner, WM_MEASUREITEM, 0, (int64_t)(intptr_t)&mi);
            w = (int32_t)mi.item_width, h = (int32_t)mi.item_height;
        } else if (state & MF_SEPARATOR) {
            h = POPUP_SEPARATOR_HEIGHT;
        } else {
            char16_t text[256];
            int k = qw_get_menu_string(f.menu, (uint32_t)pos, text, 256, MF_BYPOSITION);
            w = (int32_t)(qw_get_tabbed_text_extent(dc, text, k, 0, nullptr) & 0xFFFF) + 2 * POPUP_TEXT_INDENT;
        }
        width = std::max(width, w);
        tops[(size_t)pos + 1] = tops[(size_t)pos] + h;
    }
    height = tops[(size_t)n];
    f.tops = tops;
    qw_release_dc(f.window, dc);
    qw_set_window_pos(f.window, 0, 0, 0, width, std::max(height, 1), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    dc = qw_get_dc(f.window);
    for (int32_t pos = 0; pos < n; pos++) {
        uint32_t state = qw_get_menu_state(f.menu, (uint32_t)pos, MF_BYPOSITION);
        QwRect r{0, tops[(size_t)pos], width, tops[(size_t)pos + 1]};
        if (state & MF_OWNERDRAW) {
            uint32_t ods = (state & MF_HILITE ? ODS_SELECTED : 0) | (state & MF_GRAYED ? ODS_GRAYED : 0) |
                           (state & (MF_GRAYED | MF_DISABLED) ? ODS_DISABLED : 0) | (state & MF_CHECKED ? ODS_CHECKED : 0);
            QwDrawItem d{ODT_MENU, 0, qw_menu_item_owner_id(f.menu, pos), ODA_DRAWENTIRE, ods, (QwHwnd)f.menu, dc, r,
                         qw_get_menu_item_data(f.menu, pos)};
            qw_send(popup_state.owner, WM_DRAWITEM, 0, (int64_t)(intptr_t)&d);
            continue;
        }
        qw_fill_rect(dc, &r, qw_get_sys_color_brush(state & MF_HILITE ? COLOR_HIGHLIGHT : COLOR_MENU));
        if (state & MF_SEPARATOR) continue;
        char16_t text[256];
        int k = qw_get_menu_string(f.menu, (uint32_t)pos, text, 256, MF_BYPOSITION);
        qw_set_bk_mode(dc, TRANSPARENT);
        qw_set_text_color(dc, qw_get_sys_color(state & MF_HILITE ? COLOR_HIGHLIGHTTEXT : state & MF_GRAYED ? COLOR_GRAYTEXT : COLOR_MENUTEXT));
        QwRect t{r.left + POPUP_TEXT_INDENT, r.top, r.right, r.bottom};
        qw_draw_text(dc, text, k, &t, DT_SINGLELINE | DT_VCENTER | DT_EXPANDTABS);
        if (state & MF_CHECKED)  // the mark in the indent before the text
            ctlface_check_mark(dc, r.left + (POPUP_TEXT_INDENT - 7) / 2, r.top + (r.bottom - r.top - 7) / 2,
                               qw_get_text_color(dc));
        if (state & MFS_DEFAULT) {  // the default item in bold: its text struck again a pixel on
            t.left++;
            qw_draw_text(dc, text, k, &t, DT_SINGLELINE | DT_VCENTER | DT_EXPANDTABS);
        }
    }
    qw_release_dc(f.window, dc);
}

void popup_select(PopupFrame &f, int32_t pos) {
    if (f.hilite >= 0) qw_hilite_menu_item(f.menu, (uint32_t)f.hilite, false);
    f.hilite = pos;
    if (pos < 0) return;
    qw_hilite_menu_item(f.menu, (uint32_t)pos, true);
    uint32_t state = qw_get_menu_state(f.menu, (uint32_t)pos, MF_BYPOSITION);
    int64_t id = qw_get_menu_item_id(f.menu, pos);
    uint64_t item = state & MF_POPUP ? (uint64_t)pos : (uint64_t)(id & 0xFFFF);
    qw_send(popup_state.owner, WM_MENUSELECT, item | (uint64_t)(state & 0xFFFF) << 16, f.menu);
    if (qw_is_window(f.window)) popup_paint(f);
}

void popup_open(QwMenu m, int32_t pos_in_parent) {
    QwHwnd parent = popup_state.frames.empty() ? 0 : popup_state.frames.back().window;
    // The tracked menu at its point; a submenu right of its item in the menu above.
    QwPoint at = popup_state.at;
    if (parent) {
        const PopupFrame &above = popup_state.frames.back();
        QwRect r;
        qw_get_window_rect(parent, &r);
        at = {r.right, r.top + ((size_t)pos_in_parent < above.tops.size() ? above.tops[(size_t)pos_in_parent] : 0)};
    }
    QwHwnd w = qw_create_window(0, u"#32768", u"", WS_POPUP, at.x, at.y, 0, 0, parent, 0, 0);
    popup_state.frames.push_back({m, w, -1, {}});
    qw_send(popup_state.owner, WM_INITMENUPOPUP, m, pos_in_parent & 0xFFFF);
    if (!popup_state.frames.empty() && qw_is_window(popup_state.frames.back().window)) popup_paint(popup_state.frames.back());
    // On a display the user sees it; the tests' menus stay hidden.
    if (qw_menus_shown && !popup_state.frames.empty() && qw_is_window(w))
        qw_set_window_pos(w, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
}

void popup_close_top() {
    PopupFrame f = popup_state.frames.back();
    popup_state.frames.pop_back();
    if (f.hilite >= 0) qw_hilite_menu_item(f.menu, (uint32_t)f.hilite, false);
    if (qw_is_window(f.window)) qw_destroy_window(f.window);
}

bool popup_selectable(QwMenu m, int32_t pos) {
    uint32_t state = qw_get_menu_state(m, (uint32_t)pos, MF_BYPOSITION);
    return state != QW_MENU_FAIL && !(state & MF_SEPARATOR);
}

void popup_step(PopupFrame &f, int32_t step) {
    int32_t n = qw_get_menu_item_count(f.menu);
    for (int32_t k = 1; k <= n; k++) {
        int32_t pos = ((f.hilite < 0 ? (step > 0 ? -1 : n) : f.hilite) + step * k % n + 2 * n) % n;
        if (popup_selectable(f.menu, pos)) return popup_select(f, pos);
    }
}

// Opens the highlighted item's submenu with its first item highlighted; false when it has none.
bool popup_open_highlighted() {
    PopupFrame &f = popup_state.frames.back();
    QwMenu sub = f.hilite >= 0 ? qw_get_sub_menu(f.menu, f.hilite) : 0;
    if (!sub) return false;
    popup_open(sub, f.hilite);
    if (!popup_state.ended && !popup_state.frames.empty()) popup_step(popup_state.frames.back(), 1);
    return true;
}

// A bar's menu ends to let the bar go on: to a neighbour, or back to the bar itself.
void popup_end_for_bar(int how) {
    popup_state.bar_step = how;
    popup_end(0);
}

// The highlighted item carried out: its submenu opened, or an enabled command chosen.
void popup_choose_highlighted(PopupFrame &f) {
    if (f.hilite < 0 || popup_open_highlighted()) return;
    uint32_t state = qw_get_menu_state(f.menu, (uint32_t)f.hilite, MF_BYPOSITION);
    if (!(state & (MF_GRAYED | MF_DISABLED))) popup_end(qw_get_menu_item_id(f.menu, f.hilite));
}

// A letter or digit typed in a menu: the item whose text marks it is carried out; with none the
// owner is asked (WM_MENUCHAR), which may name an item to carry out or close the menus.
void popup_mnemonic(PopupFrame &f, char16_t c) {
    int32_t pos = qw_menu_marked_item(f.menu, c);
    if (pos < 0) {
        int64_t answer = qw_send(popup_state.owner, WM_MENUCHAR, (uint64_t)c | (uint64_t)MF_POPUP << 16, (int64_t)f.menu);
        if (popup_state.ended || popup_state.frames.empty()) return;
        if ((answer >> 16 & 0xFFFF) == MNC_CLOSE) return popup_end(0);
        if ((answer >> 16 & 0xFFFF) != MNC_EXECUTE) return;
        pos = (int32_t)(answer & 0xFFFF);
        if (!popup_selectable(f.menu, pos)) return;
    }
    popup_select(f, pos);
    popup_choose_highlighted(f);
}

void popup_key(int32_t vk) {
    if (popup_state.frames.empty()) return;
    PopupFrame &f = popup_state.frames.back();
    bool dropped = popup_state.frames.size() == 1;  // the tracked menu itself, no submenu open
    switch (vk) {
    case VK_DOWN: popup_step(f, 1); break;
    case VK_UP: popup_step(f, -1); break;
    case VK_RIGHT:
        if (!popup_open_highlighted() && popup_state.from_bar) popup_end_for_bar(QW_BAR_NEXT);
        break;
    case VK_LEFT:
        if (!dropped) popup_close_top();
        else if (popup_state.from_bar) popup_end_for_bar(QW_BAR_PREVIOUS);
        break;
    case VK_ESCAPE:
        if (!dropped) popup_close_top();
        else if (popup_state.from_bar) popup_end_for_bar(QW_BAR_BACK);
        else popup_end(0);
        break;
    case VK_RETURN: popup_choose_highlighted(f); break;
    default:
        if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9')) popup_mnemonic(f, (char16_t)vk);
        break;
    }
}

void popup_run_step(const QwtMenuStep &s) {
    switch (s.kind) {
    case QWT_MENU_KEY:
        if (qw_keyboard_hook_call((uint64_t)s.x, 1) || popup_state.ended || popup_state.frames.empty()) return;
        qw_send(popup_state.frames.back().window, WM_KEYDOWN, (uint64_t)s.x, 1);
        return;
    case QWT_MENU_MOVE: qw_set_cursor_pos(s.x, s.y); return;
    case QWT_MENU_CLICK: {
        qw_set_cursor_pos(s.x, s.y);
        popup_end(0);
        QwPoint p{s.x, s.y};
        QwHwnd under = qw_window_from_point(p);
        if (!under || !qw_screen_to_client(under, &p)) return;
        int64_t at = (int64_t)(uint16_t)p.x | (int64_t)(uint16_t)p.y << 16;
        qw_post(under, WM_LBUTTONDOWN, MK_LBUTTON, at);
        qw_post(under, WM_LBUTTONUP, 0, at);
        return;
    }
    default: return;
    }
}

// The frame and item under a screen point: false when it is over no open menu.
bool popup_item_at(QwPoint screen, size_t *frame, int32_t *pos) {
    for (size_t k = popup_state.frames.size(); k-- > 0;) {
        const PopupFrame &f = popup_state.frames[k];
        QwRect r;
        if (!qw_get_window_rect(f.window, &r) || screen.x < r.left || screen.x >= r.right || screen.y < r.top ||
            screen.y >= r.bottom)
            continue;
        *frame = k;
        *pos = -1;
        int32_t y = screen.y - r.top;
        for (size_t i = 0; i + 1 < f.tops.size(); i++)
            if (y >= f.tops[i] && y < f.tops[i + 1]) *pos = (int32_t)i;
        return true;
    }
    return false;
}

// The pointer over the menus: the item under it highlighted (its submenu opened), a click on an
// item chooses it, a click anywhere else ends the menu.
void popup_mouse(uint32_t msg) {
    QwPoint p;
    qw_get_cursor_pos(&p);
    size_t k;
    int32_t pos;
    if (!popup_item_at(p, &k, &pos)) {
        if (msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN) popup_end(0);
        return;
    }
    while (popup_state.frames.size() > k + 1) popup_close_top();
    PopupFrame &f = popup_state.frames.back();
    if (pos < 0 || !popup_selectable(f.menu, pos)) return;
    if (f.hilite != pos) {
        popup_select(f, pos);
        if (qw_get_sub_menu(f.menu, pos)) popup_open(qw_get_sub_menu(f.menu, pos), pos);
    }
    if (msg == WM_LBUTTONUP && !qw_get_sub_menu(popup_state.frames[k].menu, pos)) popup_key(VK_RETURN);
}

// The user's round: the next message of the thread, keys and the pointer to the menus, the
// rest (paints, timers) to their windows.
void popup_user_round() {
    QwMsg m;
    if (!qw_peek(&m, 0, 0, 0, PM_REMOVE)) {
        if (qw_wait(-1) == QW_WAIT_NEVER) popup_end(0);
        return;
    }
    switch (m.message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: popup_key((int32_t)m.wparam); return;
    case WM_KEYUP: case WM_SYSKEYUP: case WM_CHAR: case WM_SYSCHAR: return;
    case WM_MOUSEMOVE: case WM_LBUTTONDOWN: case WM_LBUTTONUP: case WM_RBUTTONDOWN:
        popup_mouse(m.message);
        return;
    case WM_NCLBUTTONDOWN: case WM_NCRBUTTONDOWN: popup_end(0); return;
    default: qw_dispatch(&m); return;
    }
}

}  // namespace

bool qw_menus_shown;

uint32_t qw_menu_item_owner_id(QwMenu m, int32_t pos) {
    QwMenu sub = qw_get_sub_menu(m, pos);
    return sub ? (uint32_t)sub : (uint32_t)qw_get_menu_item_id(m, pos);
}

int32_t qw_menu_marked_item(QwMenu m, char16_t c) {
    char16_t upper = c >= u'a' && c <= u'z' ? (char16_t)(c - u'a' + u'A') : c;
    for (int32_t pos = 0, n = qw_get_menu_item_count(m); pos < n; pos++) {
        char16_t text[256];
        int len = qw_get_menu_string(m, (uint32_t)pos, text, 256, MF_BYPOSITION);
        for (int i = 0; i + 1 < len; i++) {
            if (text[i] != u'&') continue;
            char16_t k = text[i + 1];
            if (k == u'&') {  // "&&" shows one "&"
                i++;
                continue;
            }
            if ((k >= u'a' && k <= u'z' ? (char16_t)(k - u'a' + u'A') : k) == upper && popup_selectable(m, pos)) return pos;
            break;
        }
    }
    return -1;
}

static int64_t popup_track(QwMenu m, uint32_t flags, int32_t x, int32_t y, QwHwnd owner, bool from_bar, bool keyboard,
                           int *how) {
    if (how) *how = QW_BAR_DONE;
    if (!qw_is_window(owner) || qw_get_menu_item_count(m) < 0 || popup_state.active) return 0;
    popup_state = PopupTracking{true, false, owner, {x, y}, 0, {}, from_bar, QW_BAR_DONE};
    popup_open(m, 0);
    if (keyboard && !popup_state.ended && !popup_state.frames.empty()) popup_step(popup_state.frames.back(), 1);
    QwHwnd root = popup_state.frames.empty() ? 0 : popup_state.frames[0].window;
    if (root) qw_set_capture(root);
    // Each round takes one step of the script, so the loop ends with it.
    while (!popup_state.ended && qw_is_window(owner) && !popup_state.frames.empty()) {
        qw_send(owner, WM_ENTERIDLE, MSGF_MENU, (int64_t)popup_state.frames.back().window);
        if (popup_state.ended || !qw_is_window(owner)) break;
        if (popup_steps.empty() && qw_menus_shown && !qwt_menu_driver) {
            popup_user_round();
            continue;
        }
        if (popup_steps.empty()) {
            popup_end(qwt_menu_driver ? qwt_menu_driver(m, owner) : 0);
            break;
        }
        QwtMenuStep s = popup_steps.front();
        popup_steps.pop_front();
        popup_run_step(s);
    }
    if (root && qw_get_capture() == root) qw_release_capture();
    while (!popup_state.frames.empty()) popup_close_top();
    int64_t chosen = popup_state.chosen;
    if (how) *how = popup_state.bar_step;
    popup_state = PopupTracking{};
    if (!qw_is_window(owner)) return 0;
    qw_send(owner, WM_MENUSELECT, (uint64_t)0xFFFF << 16, 0);
    // Only an enabled item of the menu (or of its submenus) can be chosen.
    uint32_t state = chosen > 0 ? qw_get_menu_state(m, (uint32_t)chosen, MF_BYCOMMAND) : QW_MENU_FAIL;
    if (state == QW_MENU_FAIL || (state & (MF_GRAYED | MF_DISABLED | MF_POPUP))) chosen = 0;
    if (flags & TPM_RETURNCMD) return chosen;
    if (chosen && qw_is_window(owner)) qw_post(owner, WM_COMMAND, (uint64_t)chosen, 0);
    return chosen != 0;
}

int64_t qw_track_popup_menu(QwMenu m, uint32_t flags, int32_t x, int32_t y, QwHwnd owner) {
    return popup_track(m, flags, x, y, owner, false, false, nullptr);
}

int64_t qw_track_bar_menu(QwMenu m, int32_t x, int32_t y, QwHwnd owner, bool keyboard, int *how) {
    return popup_track(m, TPM_LEFTALIGN | TPM_RETURNCMD, x, y, owner, true, keyboard, how);
}

int64_t qw_menu_window_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    // Shown, the window is erased and painted again: its items with it (they were painted only
    // when it opened and when the selection moved, so a menu shown on a display came up empty).
    if (msg == WM_PAINT) {
        QwPaint ps;
        qw_begin_paint(h, &ps);
        qw_end_paint(h, &ps);
        for (PopupFrame &f : popup_state.frames)
            if (f.window == h) {
                popup_paint(f);
                break;
            }
        return 0;
    }
    if (msg == WM_KEYDOWN && popup_state.active) {
        for (const PopupFrame &f : popup_state.frames)
            if (f.window == h) {
                popup_key((int32_t)wp);
                return 0;
            }
    }
    return qw_def_window_proc(h, msg, wp, lp);
}

QwHwnd qw_menu_window_top() {
    return popup_state.active && !popup_state.frames.empty() ? popup_state.frames.back().window : 0;
}

void qw_end_menu_of(QwHwnd h) {
    if (!popup_state.active || popup_state.ended) return;
    bool ours = h == popup_state.owner;
    for (const PopupFrame &f : popup_state.frames) ours = ours || f.window == h;
    if (ours) popup_end(0);
}

void qwt_menu_step(QwtMenuStepKind kind, int32_t x, int32_t y) { popup_steps.push_back({kind, x, y}); }

size_t qwt_menu_steps_left() { return popup_steps.size(); }

void popupmenu_reset() {
    popup_steps.clear();
    popup_state = PopupTracking{};
}
