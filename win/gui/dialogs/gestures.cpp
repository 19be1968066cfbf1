// Touch gestures of GUI windows (see gestures.h).
#include "gui/dialogs/gestures.h"

#include "gui/create/create.h"
#include "gui/events/evsync.h"
#include "gui/guiobj.h"
#include "gui/objlife.h"
#include "host/window/user.h"

namespace {

bool gesture_looked = false;
const QwGestureApi *gesture_functions = nullptr;

// The window that shows object index: its own, else its nearest ancestor's.
QwHwnd gesture_window_of(Word index) {
    for (Word i = index; i && gui_object_find(i); i = gui_parent_index(i))
        if (QwHwnd h = (QwHwnd)gui_object_hwnd(i)) return h;
    return 0;
}

bool gesture_info(const QwGestureApi *api, int64_t handle, QwGestureInfo *g) {
    *g = QwGestureInfo{};
    g->cbSize = sizeof(QwGestureInfo);
    return api && api->get_info((uint64_t)handle, g);
}

// The innermost object below window (its own included) under the client point that binds the
// event; the window's own object when none does.
Word gesture_target(Word i, QwHwnd window, QwPoint at, int event) {
    QwHwnd deepest = window;
    for (;;) {
        QwHwnd child = qw_child_window_from_point_ex(deepest, at, CWP_SKIPINVISIBLE);
        if (!child || child == deepest) break;
        qw_client_to_screen(deepest, &at);
        qw_screen_to_client(child, &at);
        deepest = child;
    }
    for (QwHwnd h = deepest; h; h = h == window ? 0 : qw_get_parent(h)) {
        Word o = gui_window_object(h);
        if (o && gui_object_find(o) && gui_event_action(o, event) != EA_NONE) return o;
    }
    return i;
}

}  // namespace

const QwGestureApi *gesture_api_load() {
    if (!gesture_looked) {
        gesture_functions = qw_gesture_api();
        gesture_looked = true;
    }
    return gesture_functions;
}

void gesture_api_forget() {
    gesture_looked = false;
    gesture_functions = nullptr;
}

int gesture_event_of_id(uint64_t id) {
    return id >= GID_ZOOM && id <= GID_PRESSANDTAP ? EV_GESTURE_ZOOM + (int)(id - GID_ZOOM) : 0;
}

int gui_gesture_event(Word i, uint64_t window, uint32_t msg, uint64_t wp, int64_t lp, int64_t *result) {
    const QwGestureApi *api = gesture_api_load();
    if (!api) return 0;
    QwHwnd h = (QwHwnd)window;
    if (msg == WM_GESTURENOTIFY) {
        const QwGestureConfig configs[3] = {
            {GID_ZOOM, GC_ZOOM, 0}, {GID_PAN, GESTURE_PAN_WANT, GESTURE_PAN_BLOCK}, {GID_ROTATE, GC_ROTATE, 0}};
        api->set_config(h, 0, 3, configs, sizeof(QwGestureConfig));
        return 0;
    }
    if (msg != WM_GESTURE) return 0;
    int event = gesture_event_of_id(wp);
    QwGestureInfo g;
    if (!event || !gesture_info(api, lp, &g)) return 0;
    QwPoint at{g.x, g.y};
    qw_screen_to_client(h, &at);
    Word target = gesture_target(i, h, at, event);
    if (qdq_call_event_now(event, target, lp) != 0) return 0;
    api->close_handle((uint64_t)lp);
    *result = 0;
    return 1;
}

int gesture_read_info(Word index, int64_t handle, QdqGesture *out) {
    QwGestureInfo g;
    if (!gesture_info(gesture_api_load(), handle, &g)) return 0;
    QwPoint at{g.x, g.y};
    if (QwHwnd h = gesture_window_of(index)) qw_screen_to_client(h, &at);
    *out = QdqGesture{g.dwFlags, at.x, at.y, g.ullArguments};
    return 1;
}
