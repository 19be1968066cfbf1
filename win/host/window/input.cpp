// qwin's user input (see input.h).
#include "host/window/input.h"

#include <cstdlib>
#include <map>
#include <vector>

#include "host/draw/syscolor.h"
#include "host/window/classes.h"
#include "host/window/cursor.h"
#include "host/window/dlgnav.h"
#include "host/window/keyboard.h"
#include "host/window/monitor.h"
#include "host/window/msgloop.h"
#include "host/window/nonclient.h"
#include "host/window/qwin_test.h"

// A visible floating window below w whose rectangle holds the screen point, the topmost first.
static QwWindow *input_floating_at(QwWindow *w, QwPoint screen) {
    for (QwWindow *k = qw_window(w->first_child); k; k = qw_window(k->next)) {
        if (!(k->style & WS_VISIBLE)) continue;
        QwRect r;
        if (k->floating && qw_get_window_rect(k->self, &r) && screen.x >= r.left && screen.x < r.right &&
            screen.y >= r.top && screen.y < r.bottom)
            return k;
        if (QwWindow *f = input_floating_at(k, screen)) return f;
    }
    return nullptr;
}

QwHwnd qw_input_window_at(QwHwnd top, QwPoint *p) {
    QwWindow *w = qw_window(top);
    if (!w || p->x < 0 || p->y < 0 || p->x >= qw_rect_width(w->rect) || p->y >= qw_rect_height(w->rect)) return 0;
    // A floating window (a dropped list) lies over everything else of the window.
    QwRect at;
    qw_get_window_rect(top, &at);
    if (QwWindow *f = input_floating_at(w, {at.left + p->x, at.top + p->y})) {
        QwRect r;
        qw_get_window_rect(f->self, &r);
        *p = {at.left + p->x - r.left, at.top + p->y - r.top};
        w = f;
    }
    // p in w's window coordinates: a visible child whose rectangle holds it takes it, the
    // topmost first; the client area's inset turns it into the child's own.
    for (;;) {
        QwPoint c = qw_client_origin(w->self);
        QwPoint in = {p->x - c.x, p->y - c.y};
        QwWindow *hit = nullptr;
        QwRect client;
        qw_get_client_rect(w->self, &client);
        if (in.x >= 0 && in.y >= 0 && in.x < client.right && in.y < client.bottom)
            // A see-through group box lets the pointer through to what it groups, as it lets
            // them show (classes.h).
            for (QwWindow *k = qw_window(w->first_child); k && !hit; k = qw_window(k->next))
                if ((k->style & WS_VISIBLE) && in.x >= k->rect.left && in.x < k->rect.right && in.y >= k->rect.top &&
                    in.y < k->rect.bottom && !qw_is_see_through(k->self))
                    hit = k;
        if (!hit) {
            *p = in;
            return w->self;
        }
        *p = {in.x - hit->rect.left, in.y - hit->rect.top};
        w = hit;
    }
}

QwHwnd qw_window_from_point(QwPoint screen) {
    QwWindow *desk = qw_window(qw_desktop());
    for (QwWindow *w = desk ? qw_window(desk->first_child) : nullptr; w; w = qw_window(w->next)) {
        if (!(w->style & WS_VISIBLE)) continue;
        // A layered window that lets the mouse through (an overlay drawn on) is never under it.
        if ((w->ex_style & (WS_EX_LAYERED | WS_EX_TRANSPARENT)) == (WS_EX_LAYERED | WS_EX_TRANSPARENT)) continue;
        QwPoint p = {screen.x - w->rect.left, screen.y - w->rect.top};
        if (QwHwnd h = qw_input_window_at(w->self, &p)) return h;
    }
    return 0;
}

static int64_t input_point(int32_t x, int32_t y) { return (int64_t)(uint16_t)x | (int64_t)(uint16_t)y << 16; }

// The buttons' messages and the virtual keys whose held state they set.
static const struct {
    uint32_t down, double_click, up;
    int32_t vk;
} InputButtonKeys[] = {{WM_LBUTTONDOWN, WM_LBUTTONDBLCLK, WM_LBUTTONUP, VK_LBUTTON},
                       {WM_RBUTTONDOWN, WM_RBUTTONDBLCLK, WM_RBUTTONUP, VK_RBUTTON},
                       {WM_MBUTTONDOWN, WM_MBUTTONDBLCLK, WM_MBUTTONUP, VK_MBUTTON}};

static void input_button_state(uint32_t msg) {
    for (const auto &b : InputButtonKeys)
        if (msg == b.down || msg == b.double_click || msg == b.up) qw_input_key_state(b.vk, msg != b.up);
}

bool qw_input_mouse(QwHwnd h, uint32_t msg, uint64_t keys, int32_t x, int32_t y) {
    if (!qw_is_window(h) || !qw_is_window_enabled(h)) return false;
    QwPoint screen = {x, y};
    qw_client_to_screen(h, &screen);
    qw_set_cursor_pos(screen.x, screen.y);
    // The window under the pointer chooses the cursor, unless one holds the capture and
    // follows the pointer itself.
    if (!qw_get_capture()) qw_cursor_pointer_at(h, msg, screen);
    if (!qw_is_window(h)) return false;
    input_button_state(msg);
    // While a window's own scroll thumb is dragged, the moves and the release are the bar's.
    if (int64_t bar = (msg == WM_MOUSEMOVE || msg == WM_LBUTTONUP) ? qw_nc_thumb_dragged(h) : 0)
        return qw_post(h, msg == WM_MOUSEMOVE ? WM_NCMOUSEMOVE : WM_NCLBUTTONUP, (uint64_t)bar, input_point(screen.x, screen.y));
    // A press on a window's own scroll bar, menu bar or caption button is a non-client one, for
    // the bar or the caption to answer (a docked window's Close acts on the release).
    if ((msg == WM_LBUTTONDOWN || msg == WM_LBUTTONUP) && !qw_get_capture()) {
        int64_t hit = qw_send(h, WM_NCHITTEST, 0, input_point(screen.x, screen.y));
        if (hit == HTVSCROLL || hit == HTHSCROLL || (hit == HTMENU && msg == WM_LBUTTONDOWN) || hit == HTMINBUTTON ||
            hit == HTMAXBUTTON || hit == HTCLOSE)
            return qw_post(h, msg == WM_LBUTTONDOWN ? WM_NCLBUTTONDOWN : WM_NCLBUTTONUP, (uint64_t)hit,
                           input_point(screen.x, screen.y));
    }
    return qw_post(h, msg, keys, input_point(x, y));
}

bool qw_input_wheel(QwHwnd h, int32_t delta, uint64_t keys, int32_t x, int32_t y) {
    if (!qw_is_window(h) || !qw_is_window_enabled(h)) return false;
    return qw_post(h, WM_MOUSEWHEEL, (keys & 0xFFFF) | (uint64_t)(uint16_t)(int16_t)(delta * WHEEL_DELTA) << 16,
                   input_point(x, y));
}

// A key's state after it goes down or up: a key held down repeats its presses, and only the
// first one flips the toggle.
static int16_t input_state_after(int16_t state, bool down) {
    uint16_t s = (uint16_t)state;
    uint16_t toggled = (uint16_t)(down && !(s & 0x8000) ? (s & 1) ^ 1 : s & 1);
    return (int16_t)(toggled | (down ? 0x8000 : 0));
}

bool qw_input_key(QwHwnd h, bool down, int32_t vk, char16_t ch) {
    qw_key_state_set(vk, input_state_after(qw_get_async_key_state(vk), down), true);
    if (!h) h = qw_get_focus();
    bool posted = qw_is_window(h) && qw_is_window_enabled(h) && qw_post(h, down ? WM_KEYDOWN : WM_KEYUP, (uint64_t)vk, 1);
    // Nothing queued to carry the change: the thread's state follows at once.
    if (!posted) qw_key_state_set(vk, input_state_after(qw_get_key_state(vk), down), false);
    if (!posted || !down) return posted;
    return !ch || qw_post(h, WM_CHAR, ch, 1);
}

static uint64_t input_last_down_vk;
bool qw_alt_pressed_alone() { return input_last_down_vk == (uint64_t)VK_MENU; }

void qw_input_key_taken(uint32_t msg, uint64_t vk) {
    bool down = msg == WM_KEYDOWN || msg == WM_SYSKEYDOWN;
    if (down) input_last_down_vk = vk;
    if ((down || msg == WM_KEYUP || msg == WM_SYSKEYUP) && vk < 256)
        qw_key_state_set((int32_t)vk, input_state_after(qw_get_key_state((int32_t)vk), down), false);
}

static uint32_t input_double_click_ms = 500;
uint32_t qw_get_double_click_time() { return input_double_click_ms; }
void qwt_set_double_click_time(uint32_t ms) { input_double_click_ms = ms ? ms : 500; }

void qw_input_key_state(int32_t vk, bool down) {
    qw_key_state_set(vk, input_state_after(qw_get_async_key_state(vk), down), true);
    qw_key_state_set(vk, input_state_after(qw_get_key_state(vk), down), false);
}

namespace {

const uint32_t INPUT_MOUSE_FIRST = WM_MOUSEMOVE, INPUT_MOUSE_LAST = 0x20D;
const int64_t INPUT_DRAG_POLL_MS = 50;

enum InputDragStep { INPUT_DRAG_WAIT, INPUT_DRAG_ON, INPUT_DRAG_YES, INPUT_DRAG_NO };  // WAIT: nothing queued

InputDragStep input_drag_step(QwPoint p) {
    QwMsg m;
    if (qw_peek(&m, 0, WM_KEYDOWN, WM_KEYDOWN, PM_NOREMOVE) && m.wparam == (uint64_t)VK_ESCAPE) {
        qw_peek(&m, 0, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE);
        return INPUT_DRAG_NO;
    }
    if (!qw_peek(&m, 0, INPUT_MOUSE_FIRST, INPUT_MOUSE_LAST, PM_NOREMOVE)) return INPUT_DRAG_WAIT;
    if (m.message == WM_LBUTTONUP || m.message == WM_RBUTTONUP || m.message == WM_MBUTTONUP) return INPUT_DRAG_NO;
    qw_peek(&m, 0, INPUT_MOUSE_FIRST, INPUT_MOUSE_LAST, PM_REMOVE);
    if (m.message != WM_MOUSEMOVE) return INPUT_DRAG_ON;
    QwPoint at = {(int16_t)(m.lparam & 0xFFFF), (int16_t)((m.lparam >> 16) & 0xFFFF)};
    if (!qw_client_to_screen(m.hwnd, &at)) return INPUT_DRAG_ON;
    return std::abs(at.x - p.x) > qw_get_system_metrics(SM_CXDRAG) || std::abs(at.y - p.y) > qw_get_system_metrics(SM_CYDRAG)
               ? INPUT_DRAG_YES
               : INPUT_DRAG_ON;
}

}  // namespace

bool qw_drag_detect(QwHwnd h, QwPoint p) {
    if (!qw_is_window(h) || qw_window_thread(h) != qw_thread_id()) return false;
    QwHwnd before = qw_set_capture(h);
    InputDragStep step;
    while ((step = input_drag_step(p)) == INPUT_DRAG_WAIT || step == INPUT_DRAG_ON) {
        if (step == INPUT_DRAG_ON) continue;
        if (qw_clock_is_virtual()) {
            step = INPUT_DRAG_NO;
            break;
        }
        qw_wait(INPUT_DRAG_POLL_MS);
    }
    if (qw_get_capture() == h) qw_set_capture(qw_is_window(before) ? before : 0);
    return step == INPUT_DRAG_YES;
}

// ---- Touch gestures ----

namespace {

bool gesture_touch = false;                    // the driver's touch screen
uint64_t gesture_next_handle = 0x6E57;         // information handles, never 0
std::map<uint64_t, QwGestureInfo> gesture_open;  // the handles not closed yet
std::map<QwHwnd, std::vector<QwGestureConfig>> gesture_configs;

bool gesture_get_info(uint64_t handle, QwGestureInfo *info) {
    auto it = gesture_open.find(handle);
    if (it == gesture_open.end() || !info || info->cbSize != sizeof(QwGestureInfo)) return false;
    *info = it->second;
    return true;
}
bool gesture_close_handle(uint64_t handle) { return gesture_open.erase(handle) != 0; }
bool gesture_set_config(QwHwnd h, uint32_t, uint32_t count, const QwGestureConfig *configs, uint32_t size) {
    if (!qw_is_window(h) || size != sizeof(QwGestureConfig) || (count && !configs)) return false;
    gesture_configs[h].assign(configs, configs + count);
    return true;
}
const QwGestureApi gesture_api = {gesture_get_info, gesture_close_handle, gesture_set_config};

}  // namespace

const QwGestureApi *qw_gesture_api() { return gesture_touch ? &gesture_api : nullptr; }

int64_t qw_gesture_default(QwHwnd h, uint64_t wp, int64_t lp) {
    QwHwnd parent = (qw_get_window_long(h, GWL_STYLE) & WS_CHILD) ? qw_get_parent(h) : 0;
    if (parent) return qw_send(parent, WM_GESTURE, wp, lp);
    gesture_close_handle((uint64_t)lp);
    return 0;
}

void qwt_touch_present(bool present) { gesture_touch = present; }

int64_t qwt_gesture(QwHwnd h, uint32_t id, uint32_t flags, int32_t screen_x, int32_t screen_y, uint64_t argument) {
    QwGestureInfo g{};
    g.cbSize = sizeof g;
    g.dwFlags = flags;
    g.dwID = id;
    g.hwndTarget = h;
    g.x = (int16_t)screen_x, g.y = (int16_t)screen_y;
    g.ullArguments = argument;
    uint64_t handle = gesture_next_handle++;
    gesture_open[handle] = g;
    return qw_send(h, WM_GESTURE, id, (int64_t)handle);
}

size_t qwt_gesture_handles_open() { return gesture_open.size(); }

std::vector<QwGestureConfig> qwt_gesture_config(QwHwnd h) {
    auto it = gesture_configs.find(h);
    return it == gesture_configs.end() ? std::vector<QwGestureConfig>{} : it->second;
}

void gesture_reset() {
    input_last_down_vk = 0;  // (the input's own state, reset with the gestures')
    gesture_touch = false;
    gesture_next_handle = 0x6E57;
    gesture_open.clear();
    gesture_configs.clear();
}
