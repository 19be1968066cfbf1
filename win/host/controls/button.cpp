// The BUTTON and STATIC classes. A button keeps its check state in the window record's check
// field and its pushed state while the user holds the mouse button on it; a click (press and
// release inside) works the auto styles and sends BN_CLICKED. Owner-drawn buttons ask their
// parent to draw them with WM_DRAWITEM. A static control keeps its text and style and paints
// its text.
#include "host/window/classes.h"

#include <unordered_map>

#include "host/draw/gdi.h"
#include "host/draw/text.h"

namespace {

struct ButtonState {
    bool pushed, tracking;
};
std::unordered_map<QwHwnd, ButtonState> button_states;

uint32_t button_type(QwHwnd h) { return (uint32_t)qw_get_window_long(h, GWL_STYLE) & BS_TYPEMASK; }

// Unchecks the other auto radio buttons of h's group (siblings between WS_GROUP marks).
void button_uncheck_group(QwHwnd h) {
    QwHwnd first = h;
    while (!((uint32_t)qw_get_window_long(first, GWL_STYLE) & WS_GROUP)) {
        QwHwnd prev = qw_get_window(first, GW_HWNDPREV);
        if (!prev) break;
        first = prev;
    }
    for (QwHwnd s = first; s; s = qw_get_window(s, GW_HWNDNEXT)) {
        if (s != first && ((uint32_t)qw_get_window_long(s, GWL_STYLE) & WS_GROUP)) break;
        if (s != h && button_type(s) == BS_AUTORADIOBUTTON) qw_send(s, BM_SETCHECK, BST_UNCHECKED, 0);
    }
}

void button_click(QwHwnd h) {
    QwWindow *w = qw_window(h);
    if (!w) return;
    switch (button_type(h)) {
    case BS_AUTOCHECKBOX: qw_send(h, BM_SETCHECK, w->check ? BST_UNCHECKED : BST_CHECKED, 0); break;
    case BS_AUTO3STATE: qw_send(h, BM_SETCHECK, (uint64_t)(w->check + 1) % 3, 0); break;
    case BS_AUTORADIOBUTTON:
        qw_send(h, BM_SETCHECK, BST_CHECKED, 0);
        button_uncheck_group(h);
        break;
    default: break;
    }
    sysclass_notify(h, BN_CLICKED);
}

void button_paint(QwHwnd h) {
    QwWindow *w = qw_window(h);
    if (button_type(h) != BS_OWNERDRAW) {
        uint32_t t = button_type(h);
        bool box = t >= BS_CHECKBOX && t != BS_GROUPBOX && t != BS_OWNERDRAW;
        uint32_t format = w->style & BS_MULTILINE ? DT_WORDBREAK : DT_SINGLELINE | DT_VCENTER;
        sysclass_paint(h, w->text, box && w->check != 0, format | (box ? 0 : DT_CENTER));
        return;
    }
    QwPaint ps;
    QwHdc dc = qw_begin_paint(h, &ps);
    if (!dc) return;
    QwDrawItem d{ODT_BUTTON, (uint32_t)w->id, 0, ODA_DRAWENTIRE, 0, h, dc, {0, 0, 0, 0}, 0};
    qw_get_client_rect(h, &d.rect);
    if (button_states[h].pushed) d.state |= ODS_SELECTED;
    if (!qw_is_window_enabled(h)) d.state |= ODS_DISABLED;
    if (qw_get_focus() == h) d.state |= ODS_FOCUS;
    if (w->check) d.state |= ODS_CHECKED;
    if (QwHwnd parent = qw_get_parent(h)) qw_send(parent, WM_DRAWITEM, w->id, (int64_t)(intptr_t)&d);
    qw_end_paint(h, &ps);
}

bool button_inside(QwHwnd h, int64_t lp) {
    int32_t x = (int16_t)(lp & 0xFFFF), y = (int16_t)(lp >> 16 & 0xFFFF);
    QwRect r;
    return qw_get_client_rect(h, &r) && x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

}  // namespace

int64_t qw_button_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    QwWindow *w = qw_window(h);
    if (!w) return 0;
    switch (msg) {
    case WM_NCDESTROY: button_states.erase(h); break;
    case BM_GETCHECK: return w->check;
    case BM_SETCHECK: {
        uint32_t t = button_type(h);
        int32_t c = (int32_t)(wp & 3);
        if (c == BST_INDETERMINATE && t != BS_3STATE && t != BS_AUTO3STATE) c = BST_CHECKED;
        if (c != w->check) qw_invalidate_rect(h, nullptr, true);
        w->check = c;
        return 0;
    }
    case BM_GETSTATE:
        return w->check | (button_states[h].pushed ? BST_PUSHED : 0) | (qw_get_focus() == h ? BST_FOCUS : 0);
    case BM_SETSTATE:
        button_states[h].pushed = wp != 0;
        qw_invalidate_rect(h, nullptr, true);
        return 0;
    case BM_CLICK: button_click(h); return 0;
    case WM_LBUTTONDOWN:
        button_states[h] = {true, true};
        qw_set_capture(h);
        qw_invalidate_rect(h, nullptr, true);
        return 0;
    case WM_LBUTTONUP: {
        ButtonState &s = button_states[h];
        if (!s.tracking) return 0;
        s = {false, false};
        if (qw_get_capture() == h) qw_release_capture();
        qw_invalidate_rect(h, nullptr, true);
        if (button_inside(h, lp)) button_click(h);
        return 0;
    }
    case WM_SETTEXT: qw_invalidate_rect(h, nullptr, true); break;
    case WM_PAINT: button_paint(h); return 0;
    default: break;
    }
    return qw_def_window_proc(h, msg, wp, lp);
}

int64_t qw_static_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    QwWindow *w = qw_window(h);
    if (!w) return 0;
    if (msg == WM_PAINT) {
        uint32_t align = w->style & SS_TYPEMASK;
        sysclass_paint(h, w->text, false, DT_WORDBREAK | (align == SS_CENTER ? DT_CENTER : align == SS_RIGHT ? DT_RIGHT : 0));
        return 0;
    }
    if (msg == WM_SETTEXT) qw_invalidate_rect(h, nullptr, true);
    return qw_def_window_proc(h, msg, wp, lp);
}
