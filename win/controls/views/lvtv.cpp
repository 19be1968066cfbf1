// The list and tree views' shared helpers (see lvtv.h): item_mouse_event_of,
// lvtv_hit_item, lvtv_item_mouse_event, calendar_mouse_event, calendar_hit_code,
// lvtv_item_state, lvtv_set_item_state, tv_set_item_image, tv_select_at, the item drag
// (lvtv_begin_drag), the drag tracking of list and tree views (drag_track_proc, drag_track_run).
#include "controls/views/lvtv.h"

#include "controls/calendar.h"
#include "controls/views/treeview.h"
#include "gui/create/create.h"
#include "gui/events/evinput.h"
#include "gui/events/evqueue.h"
#include "gui/guiobj.h"
#include "gui/objlife.h"
#include "err.h"
#include "host/window/cursor.h"
#include "host/window/input.h"
#include "host/window/user.h"
#include "session/pump.h"
#include "memory/pockutil.h"
#include "memory/util.h"
#include "sysfns/errtext.h"

namespace {

const uint32_t LVTV_STATE_MASK = 0xF0FF, LVTV_UNCHECKED_IMAGE = 0x1000, LVTV_CHECKED_IMAGE = 0x2000;
const uint32_t LVTV_DRAGITEMS = 0x40000;  // the record's flag of DragItems
const int LVTV_EV_SETITEMPOSITION = 322;

// The drag under way: the record drag_track_run was given, current for drag_track_proc.
DragTrackRecord *drag_track_current;

QwHwnd lvtv_window(Word index) {
    QwHwnd w = gui_object_find(index) ? (QwHwnd)gui_object_hwnd(index) : 0;
    return w && qw_is_window(w) ? w : 0;
}

// The point of a mouse message's lParam (its low and high 16 bits, unsigned).
QwPoint lvtv_point(int64_t lp) { return QwPoint{(int32_t)(lp & 0xFFFF), (int32_t)((lp >> 16) & 0xFFFF)}; }

// Reads (set false) or writes an item's state bits under mask 0xF0FF: a tree's item by handle
// t, a list's by number; false when the control refuses.
bool lvtv_state_io(QwHwnd w, bool tree, int32_t item, QwTreeItem t, uint32_t *state, bool set) {
    int64_t ok;
    if (tree) {
        QwTvItem rec{};
        rec.mask = TVIF_STATE | TVIF_HANDLE;
        rec.item = t;
        rec.state = set ? *state : 0;
        rec.state_mask = LVTV_STATE_MASK;
        ok = qw_send(w, set ? TVM_SETITEMW : TVM_GETITEMW, 0, (int64_t)(intptr_t)&rec);
        *state = rec.state & LVTV_STATE_MASK;
    } else {
        QwLvItem rec{};
        rec.mask = LVIF_STATE;
        rec.item = item;
        rec.state = set ? *state : 0;
        rec.state_mask = LVTV_STATE_MASK;
        ok = qw_send(w, set ? LVM_SETITEMW : LVM_GETITEMW, 0, (int64_t)(intptr_t)&rec);
        *state = rec.state & LVTV_STATE_MASK;
    }
    return ok != 0;
}

// The item's raw state bits and, for a tree, its handle; false beyond the count or for another
// class.
bool lvtv_raw_state(Word index, int32_t item, uint32_t *state, QwTreeItem *handle) {
    QwHwnd w = lvtv_window(index);
    int cls = gui_object_class(index);
    if (!w || item < 0 || (cls != GC_TREEVIEW && cls != GC_LISTVIEW)) return false;
    bool tree = cls == GC_TREEVIEW;
    if (item >= qw_send(w, tree ? TVM_GETCOUNT : LVM_GETITEMCOUNT, 0, 0)) return false;
    *handle = tree ? tree_item_handle(index, item) : 0;
    return lvtv_state_io(w, tree, item, *handle, state, false);
}

// An integer property held as a vector with entry item replaced by value; nothing when it is
// absent or does not reach the item.
void lvtv_replace_entry(Word index, int slot, int32_t item, int32_t value) {
    Word v = gui_held_value(index, slot);
    if (!ws_is_block(v) || ws_array_count(ws_ptr(v)) <= (Word)item) return;
    LocalRoot old;
    roots_link(&old, ws_counted(v));
    Word n = ws_array_count(ws_ptr(old.value));
    Word *z = ws_alloc_array(ET_INT32, 1, n);
    int32_t *d = reinterpret_cast<int32_t *>(ws_array_data(z));
    for (Word i = 0; i < n; i++) d[i] = pk_item_as_int(ws_ptr(old.value), (int64_t)i, 0);
    d[item] = value;
    roots_unlink(&old);
    slot_release(&old.value);
    gui_held_set(index, slot, ws_word(z));
}

}  // namespace

int item_mouse_event_of(uint32_t message, int32_t *button) {
    if (message < WM_LBUTTONDOWN || message > WM_LBUTTONDOWN + 8) return 0;
    static const int32_t buttons[3] = {1, 2, 4};
    static const int events[3] = {LVTV_EV_ITEMDOWN, LVTV_EV_ITEMUP, LVTV_EV_ITEMDBLCLICK};
    uint32_t k = message - WM_LBUTTONDOWN;
    *button = buttons[k / 3];
    return events[k % 3];
}

int32_t lvtv_hit_item(Word index, QwPoint p, uint32_t *flags) {
    QwHwnd w = lvtv_window(index);
    if (flags) *flags = 0;
    if (!w) return -1;
    if (gui_object_class(index) == GC_LISTVIEW) {
        QwLvHitTestInfo hit{p, 0, -1, 0};
        int32_t item = (int32_t)qw_send(w, LVM_HITTEST, 0, (int64_t)(intptr_t)&hit);
        if (flags) *flags = hit.flags;
        return item;
    }
    if (gui_object_class(index) != GC_TREEVIEW) return -1;
    QwTvHitTestInfo hit{p, 0, 0};
    QwTreeItem t = (QwTreeItem)qw_send(w, TVM_HITTEST, 0, (int64_t)(intptr_t)&hit);
    if (flags) *flags = hit.flags;
    return t ? (int32_t)tree_item_param(index, t) : -1;
}

int lvtv_item_mouse_event(Word index, uint32_t message, int64_t lp) {
    int32_t button = 0;
    int event = item_mouse_event_of(message, &button);
    if (!event) return -1;
    uint32_t flags = 0;
    int32_t item = lvtv_hit_item(index, lvtv_point(lp), &flags);
    if (item < 0) return -1;
    return qdq_signal_event(event, index, 0, item, button, evi_key_shift(), flags);
}

int32_t calendar_hit_code(uint32_t hit) {
    static const uint32_t hits[] = {MCHT_CALENDARBK,  MCHT_CALENDARDATE, MCHT_CALENDARDATENEXT, MCHT_CALENDARDATEPREV,
                                    MCHT_CALENDARDAY, MCHT_CALENDARWEEKNUM, MCHT_TITLEBK,        MCHT_TITLEBTNNEXT,
                                    MCHT_TITLEBTNPREV, MCHT_TITLEMONTH,  MCHT_TITLEYEAR};
    for (int32_t k = 0; k < (int32_t)(sizeof hits / sizeof hits[0]); k++)
        if (hits[k] == hit) return k + 1;
    return 0;
}

int32_t calendar_mouse_event(Word index, uint32_t message, uint64_t, int64_t lp) {
    QwHwnd w = lvtv_window(index);
    int32_t button = 0;
    int kind = item_mouse_event_of(message, &button);
    int event = message == WM_MOUSEMOVE           ? LVTV_EV_CALENDARMOVE
                : kind == LVTV_EV_ITEMDOWN     ? LVTV_EV_CALENDARDOWN
                : kind == LVTV_EV_ITEMUP       ? LVTV_EV_CALENDARUP
                : kind == LVTV_EV_ITEMDBLCLICK ? LVTV_EV_CALENDARDBLCLICK
                                               : 0;
    if (!w || !event) return 0;
    QwMcHitTest t{};
    t.size = sizeof t;
    t.pt = lvtv_point(lp);
    qw_send(w, MCM_HITTEST, 0, (int64_t)(intptr_t)&t);
    int32_t code = calendar_hit_code(t.hit), value = 0;
    if (code == 2 || code == 6) value = cal_idn_from_date(t.st.wYear, t.st.wMonth, t.st.wDay);
    else if (code == 5) value = t.st.wDayOfWeek;
    qdq_signal_event(event, index, 0, value, button, evi_key_shift(), code);
    return value;
}

int32_t lvtv_item_state(Word index, int32_t item) {
    uint32_t raw = 0;
    QwTreeItem t = 0;
    if (!lvtv_raw_state(index, item, &raw, &t)) return -1;
    if (!(raw & TVIS_STATEIMAGEMASK)) return (int32_t)raw;
    return (int32_t)((raw & 0xFFF) | ((raw & TVIS_STATEIMAGEMASK) == LVTV_UNCHECKED_IMAGE ? 0 : LVTV_CHECKED));
}

int32_t lvtv_set_item_state(Word index, int32_t item, int32_t state) {
    uint32_t old = 0;
    QwTreeItem t = 0;
    if (!lvtv_raw_state(index, item, &old, &t)) return -1;
    QwHwnd w = lvtv_window(index);
    uint32_t now = ((uint32_t)state & LVTV_CHECKED ? LVTV_CHECKED_IMAGE : LVTV_UNCHECKED_IMAGE) |
                   ((uint32_t)state & LVTV_STATE_MASK & ~TVIS_STATEIMAGEMASK);
    bool tree = gui_object_class(index) == GC_TREEVIEW;
    if (tree && ((old | now) & TVIS_EXPANDED)) qw_send(w, TVM_EXPAND, now & TVIS_EXPANDED ? TVE_EXPAND : TVE_COLLAPSE, (int64_t)t);
    lvtv_state_io(w, tree, item, t, &now, true);
    return (int32_t)old;
}

int32_t tv_set_item_image(Word index, int32_t item, int32_t image) {
    QwHwnd w = lvtv_window(index);
    QwTreeItem t = w && gui_object_class(index) == GC_TREEVIEW ? tree_item_handle(index, item) : 0;
    if (!t) return -1;
    lvtv_replace_entry(index, GS_IMAGEINDEX, item, image);
    lvtv_replace_entry(index, TREE_S_SELIMAGEINDEX, item, image);
    QwTvItem rec{};
    rec.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_HANDLE;
    rec.item = t;
    rec.image = rec.selected_image = image;
    qw_send(w, TVM_SETITEMW, 0, (int64_t)(intptr_t)&rec);
    return 1;
}

// The tree item on a client point of a tree window (not beside it); 0 for none.
static QwTreeItem tv_item_on(QwHwnd w, QwPoint p) {
    QwTvHitTestInfo hit{p, 0, 0};
    QwTreeItem t = (QwTreeItem)qw_send(w, TVM_HITTEST, 0, (int64_t)(intptr_t)&hit);
    return t && (hit.flags & TVHT_ONITEM) ? t : 0;
}

static void tv_select_item(QwHwnd w, QwTreeItem t) {
    QwTvItem rec{};
    rec.mask = TVIF_STATE | TVIF_HANDLE;
    rec.item = t;
    rec.state = rec.state_mask = TVIS_SELECTED;
    qw_send(w, TVM_SETITEMW, 0, (int64_t)(intptr_t)&rec);
    qw_send(w, TVM_SELECTITEM, TVGN_CARET, (int64_t)t);
}

int tv_select_at(Word index, int64_t lp) {
    QwHwnd w = lvtv_window(index);
    if (!w || gui_object_class(index) != GC_TREEVIEW) return 0;
    QwTreeItem t = tv_item_on(w, lvtv_point(lp));
    if (!t) return 0;
    tv_select_item(w, t);
    return 1;
}

QwTreeItem tv_hit_item_at(QwPoint screen, QwHwnd w) {
    if (!w || !qw_screen_to_client(w, &screen)) return 0;
    return tv_item_on(w, screen);
}

int tv_select_under_cursor(QwHwnd w) {
    QwPoint p{};
    if (!w || !qw_get_cursor_pos(&p) || qw_window_from_point(p) != w) return 0;
    QwTreeItem t = tv_hit_item_at(p, w);
    if (!t) return 0;
    tv_select_item(w, t);
    return 1;
}

namespace {

// The point of a mouse message's lParam in a drag: the pointer may leave the control, so the
// 16-bit halves are signed.
QwPoint drag_track_point(int64_t lp) { return QwPoint{(int16_t)(lp & 0xFFFF), (int16_t)((lp >> 16) & 0xFFFF)}; }

// The cursor of the drag at this moment: the copy cursor with Ctrl held, else the move cursor.
void drag_track_cursor(const DragTrackRecord *d) {
    QwCursor c = qw_get_key_state(VK_CONTROL) < 0 ? d->copy_cursor : d->move_cursor;
    qw_set_cursor(c ? c : qw_load_cursor(IDC_ARROW));
}

}  // namespace

int64_t drag_track_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    DragTrackRecord *d = msg == DRAG_BEGIN ? reinterpret_cast<DragTrackRecord *>(wp) : drag_track_current;
    if (!d) return qw_def_window_proc(h, msg, wp, lp);
    switch (msg) {
    case DRAG_BEGIN:
        drag_track_current = d;
        qw_image_list_begin_drag(d->image, 0, d->hotspot.x, d->hotspot.y);
        qw_image_list_drag_enter(0, d->origin.x, d->origin.y);
        qw_set_capture(h);
        drag_track_cursor(d);
        return 1;
    case WM_MOUSEMOVE: {
        d->origin = drag_track_point(lp);
        qw_client_to_screen(h, &d->origin);
        drag_track_cursor(d);
        if (d->callback) d->callback(d->origin, d->value);
        qw_image_list_drag_move(d->origin.x, d->origin.y);
        return 1;
    }
    case WM_SETCURSOR: drag_track_cursor(d); return 1;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP: {
        if ((msg == WM_RBUTTONUP) != (d->right != 0)) return 1;  // the other button's release
        d->release = drag_track_point(lp);
        qw_image_list_drag_leave(0);
        qw_image_list_end_drag();
        qw_release_capture();
        d->dragging = false;
        return 1;
    }
    case WM_KEYDOWN:
    case WM_KEYUP: {
        int64_t answer = qw_call_window_proc(d->previous, h, msg, wp, lp);
        drag_track_cursor(d);
        return answer;
    }
    default: return qw_call_window_proc(d->previous, h, msg, wp, lp);
    }
}

uint32_t drag_track_run(QwHwnd w, DragTrackRecord *d) {
    if (drag_track_current || !w || !qw_is_window(w)) return (uint32_t)-1;
    d->dragging = true;
    d->previous = (QwWndProc)qw_set_window_long(w, GWL_WNDPROC, (int64_t)drag_track_proc);
    // However the pump ends (an error, the window gone), the procedure and the capture go back.
    uint32_t en = err_guarded([&] {
        qw_send(w, DRAG_BEGIN, (uint64_t)(intptr_t)d, 0);
        while (d->dragging && qw_is_window(w)) msg_pump_once();
    });
    drag_track_current = nullptr;
    if (qw_is_window(w)) qw_set_window_long(w, GWL_WNDPROC, (int64_t)d->previous);
    if (qw_get_capture() == w) qw_release_capture();
    if (d->dragging) qw_image_list_end_drag();
    qw_set_cursor(qw_load_cursor(IDC_ARROW));
    return en;
}

int lvtv_begin_drag(Word index, QwHwnd w, int32_t item, int right) {
    uint8_t *r = gui_object_find(index);
    if (!r || !(gui_rec_flags(r) & LVTV_DRAGITEMS) || !w || !qw_is_window(w) || drag_track_current) return 0;
    bool tree = gui_object_class(index) == GC_TREEVIEW;
    DragTrackRecord d{};
    d.right = right != 0;
    qw_get_cursor_pos(&d.origin);
    QwPoint pointer = d.origin;
    qw_screen_to_client(w, &pointer);
    QwTreeItem handle = 0;
    if (tree) {
        handle = tree_item_handle(index, item);
        d.image = (QwImageList)qw_send(w, TVM_CREATEDRAGIMAGE, 0, (int64_t)handle);
    } else {
        QwPoint corner{0, 0}, at{0, 0};
        d.image = (QwImageList)qw_send(w, LVM_CREATEDRAGIMAGE, (uint64_t)item, (int64_t)(intptr_t)&corner);
        qw_send(w, LVM_GETITEMPOSITION, (uint64_t)item, (int64_t)(intptr_t)&at);
        d.hotspot = {pointer.x - corner.x, pointer.y - corner.y};
        d.offset = {pointer.x - at.x, pointer.y - at.y};
    }
    uint32_t en = drag_track_run(w, &d);
    if (d.image) qw_image_list_destroy(d.image);
    if (en && en != (uint32_t)-1) {
        err_raise_again(en);
    }
    if (d.dragging || !gui_object_find(index)) return 1;
    // The drop point less where in the item the pointer held it.
    QwPoint point{d.release.x - d.offset.x, d.release.y - d.offset.y};
    int32_t button = d.right ? 2 : 1, shift = evi_key_shift();
    if (!tree) {
        if (!qdq_signal_event(LVTV_EV_SETITEMPOSITION, index, button, item, point.y, point.x, shift) && qw_is_window(w))
            qw_send(w, LVM_SETITEMPOSITION32, (uint64_t)item, (int64_t)(intptr_t)&point);
        return 1;
    }
    QwTvHitTestInfo hit{point, 0, 0};
    QwTreeItem target = (QwTreeItem)qw_send(w, TVM_HITTEST, 0, (int64_t)(intptr_t)&hit);
    // The target in ⎕IO, as the dragged item is reported: 0 is no item under ⎕IO 1.
    int64_t number = target ? tree_item_param(index, target) + quad_io() : 0;
    qdq_signal_event(LVTV_EV_SETITEMPOSITION, index, button, item, number, target ? hit.flags : 0, shift);
    return 1;
}

// ---- Walks ----

int tv_walk(QwHwnd w, QwTreeItem parent, TvVisit visit, void *data) {
    int visited = 0;
    QwTreeItem t = (QwTreeItem)qw_send(w, TVM_GETNEXTITEM, parent ? TVGN_CHILD : TVGN_ROOT, (int64_t)parent);
    for (; t && qw_is_window(w); t = (QwTreeItem)qw_send(w, TVM_GETNEXTITEM, TVGN_NEXT, (int64_t)t)) {
        visited++;
        if (visit(w, t, data)) visited += tv_walk(w, t, visit, data);
    }
    return visited;
}

int32_t tv_count_items(QwHwnd w, QwTreeItem parent) {
    return tv_walk(w, parent, [](QwHwnd, QwTreeItem, void *) { return 1; }, nullptr);
}

int64_t lv_for_each_selected(QwHwnd w, LvVisit visit, void *data) {
    for (int64_t i = -1; qw_is_window(w);) {
        i = qw_send(w, LVM_GETNEXTITEM, (uint64_t)i, LVNI_SELECTED);
        if (i < 0) return 0;
        if (int64_t r = visit(w, (int32_t)i, data)) return r;
    }
    return 0;
}
