// Scroll events of containers and their Scroll and TrackBar children (see scrollev.h).
#include "gui/events/scrollev.h"

#include "gui/create/create.h"
#include "gui/events/dq.h"
#include "gui/events/evqueue.h"
#include "gui/events/evsync.h"
#include "gui/guiobj.h"
#include "gui/objlife.h"
#include "gui/props/scalarprops.h"

namespace {

// What a scroll request moves between: the limits, the current position, the line and page.
struct ScrollRecord {
    int32_t maximum, position, line, page, minimum;
};

bool scroll_is_bar_object(int cls) { return cls == GC_SCROLL || cls == GC_TRACKBAR; }

// A Scroll's limits are its bar's; a TrackBar's its range; a window's those of its own bar in
// that direction (line 1, page its page).
ScrollRecord scroll_record(uint8_t *r, bool vertical) {
    Word index = (Word)gui_rec_index(r);
    ScrollRecord s{0, 0, 1, 1, 0};
    QwHwnd w = (QwHwnd)gui_object_hwnd(index);
    QwScrollInfo si{SIF_ALL, 0, 0, 0, 0, 0};
    int cls = r[GREC_CLASS];
    if (scroll_is_bar_object(cls)) {
        s.minimum = gui_range_item(index, RI_MIN);
        s.maximum = gui_range_item(index, RI_MAX);
        if (cls == GC_SCROLL && w && qw_get_scroll_info(w, SB_CTL, &si)) s.minimum = si.min, s.maximum = si.max;
        s.position = gui_get_scalar_property(r, SP_THUMB);
        s.line = gui_range_item(index, RI_STEP_LINE);
        s.page = gui_range_item(index, RI_STEP_PAGE);
        return s;
    }
    if (w && qw_get_scroll_info(w, vertical ? SB_VERT : SB_HORZ, &si)) {
        s.minimum = si.min;
        s.maximum = si.max;
        s.position = si.pos;
        s.page = si.page > 0 ? (int32_t)si.page : 1;
    }
    return s;
}

int32_t scroll_clamp(const ScrollRecord &s, int64_t p) {
    return (int32_t)(p < s.minimum ? s.minimum : p > s.maximum ? s.maximum : p);
}

// The scroll code of a request; false for requests that carry none (the end of a scroll).
bool scroll_code_of(uint32_t request, int64_t *code) {
    switch (request) {
    case SB_LINEUP: *code = -1; return true;
    case SB_LINEDOWN: *code = 1; return true;
    case SB_PAGEUP: *code = -2; return true;
    case SB_PAGEDOWN: *code = 2; return true;
    case SB_THUMBPOSITION: *code = 0; return true;
    case SB_TOP: *code = -3; return true;
    case SB_BOTTOM: *code = 3; return true;
    default: return false;
    }
}

// The same event of the object with the same first parameter, being handled or waiting.
bool thumb_drag_pending(Word i, int event, int32_t position) {
    auto same = [&](const Word *e) {
        return e && e[GER_INDEX] == i && e[GER_EVENT] == (Word)event && (int64_t)e[GER_PARAMS] == position;
    };
    if (same(qdq_current_event())) return true;
    Word *q = gui_running_queue();
    for (Word link = q ? *q : 0; ws_is_block(link);) {
        Word *e = ws_ptr(link);
        if (same(e) && (e[GER_FLAGS] & EVF_LIVE)) return true;
        link = e[GER_NEXT];
    }
    return false;
}

}  // namespace

int32_t gui_scroll_target(uint8_t *record, bool vertical, uint32_t request, int32_t position) {
    if (!record) return 0;
    ScrollRecord s = scroll_record(record, vertical);
    if (record[GREC_CLASS] == GC_TRACKBAR) return s.position;
    switch (request) {
    case SB_LINEUP: return scroll_clamp(s, (int64_t)s.position - s.line);
    case SB_LINEDOWN: return scroll_clamp(s, (int64_t)s.position + s.line);
    case SB_PAGEUP: return scroll_clamp(s, (int64_t)s.position - s.page);
    case SB_PAGEDOWN: return scroll_clamp(s, (int64_t)s.position + s.page);
    case SB_THUMBPOSITION: return scroll_clamp(s, position);
    case SB_TOP: return s.minimum;
    case SB_BOTTOM: return s.maximum;
    default: return 0;
    }
}

void gui_scroll_set(QwHwnd window, int64_t code, int32_t position, bool vertical) {
    Word index = window ? gui_find_window_object((uint64_t)window) : 0;
    uint8_t *r = index ? gui_object_find(index) : nullptr;
    if (!r) return;
    ScrollRecord s = scroll_record(r, vertical);
    int64_t to = s.position;
    switch (code) {
    case 0: to = position; break;
    case 1: case -1: to = (int64_t)s.position + code * s.line; break;
    case 2: case -2: to = (int64_t)s.position + code / 2 * s.page; break;
    case 3: to = s.maximum; break;
    case -3: to = s.minimum; break;
    default: break;
    }
    int32_t at = scroll_clamp(s, to);
    if (scroll_is_bar_object(r[GREC_CLASS])) {
        gui_apply_property(r, at, SP_THUMB);
        if (r[GREC_CLASS] == GC_TRACKBAR) gui_range_store(index, RI_THUMB, at);
        return;
    }
    qw_set_scroll_pos(window, vertical ? SB_VERT : SB_HORZ, at, true);
    // A frame keeps its positions (horizontal then vertical) for a window made again.
    if (int32_t *state = gui_frame_scroll_state(index)) state[vertical ? 4 : 1] = at;
}

void gui_thumb_drag(Word i, int event, int32_t position) {
    int cls = gui_object_class(i);
    if (cls == GC_FORM || cls == GC_SCROLL || cls == GC_SUBFORM) {
        qdq_call_event_now(event, i, position);
        return;
    }
    if (cls == GC_TRACKBAR && !thumb_drag_pending(i, event, position)) qdq_signal_event(event, i, 0, position);
}

int gui_on_scroll(Word i, uint32_t message, uint64_t wparam, QwHwnd bar) {
    if (gui_object_class(i) == GC_MDICLIENT) return 0;  // its own procedure scrolls its children
    Word obj = bar ? gui_find_window_object((uint64_t)bar) : i;
    uint8_t *r = obj ? gui_object_find(obj) : nullptr;
    if (!r) return 0;
    int cls = r[GREC_CLASS];
    if (cls == GC_UPDOWN) return 1;
    bool vertical = message == WM_VSCROLL;
    int event = scroll_is_bar_object(cls) ? EV_SCROLL_BAR : vertical ? EV_VSCROLL : EV_HSCROLL;
    int drag = scroll_is_bar_object(cls) ? EV_THUMBDRAG : vertical ? EV_VTHUMBDRAG : EV_HTHUMBDRAG;
    uint32_t request = (uint32_t)(wparam & 0xFFFF);
    int32_t track = (int32_t)((wparam >> 16) & 0xFFFF);
    if (request == SB_THUMBTRACK) {
        gui_thumb_drag(obj, drag, track);
        return 1;
    }
    int64_t code = 0;
    if (!scroll_code_of(request, &code)) return 1;
    int64_t position = gui_scroll_target(r, vertical, request, track);
    int owner = gui_object_class(i);
    if (owner != GC_TOOLBAR && owner != GC_STATUSBAR && owner != GC_TABBAR) {
        bool callback = gui_event_action(obj, event) == EA_CALLBACK;
        int32_t offered = qdq_scroll_event_now(obj, event, &code, &position);
        // Bound other than to a callback run now (⎕DQ returning it, say): the event is queued
        // with its code and position, and its default action moves the bar. A callback that
        // refused has had its say.
        if (offered == 0 && !callback) qdq_signal_event(event, obj, 0, code, position);
        if (offered != 1) return 1;
    }
    if (!(r = gui_object_find(obj))) return 1;
    if (cls == GC_TRACKBAR) gui_range_store(obj, RI_THUMB, (int32_t)position);
    else gui_scroll_set((QwHwnd)gui_object_hwnd(obj), code, (int32_t)position, vertical);
    return 1;
}
