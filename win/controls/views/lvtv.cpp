// The list and tree views' shared helpers (see lvtv.h): item_mouse_event_of,
// lvtv_item_at_point, lvtv_item_mouse_event, calendar_mouse_event, calendar_hit_code,
// lvtv_item_state, lvtv_set_item_state, tv_set_item_image, tv_select_at, lvtv_control_proc.
#include "controls/views/lvtv.h"

#include "controls/calendar.h"
#include "controls/views/treeview.h"
#include "gui/create/create.h"
#include "gui/events/evinput.h"
#include "gui/events/evqueue.h"
#include "gui/guiobj.h"
#include "gui/objlife.h"
#include "host/window/user.h"
#include "memory/pockutil.h"
#include "memory/util.h"

namespace {

const uint32_t LVTV_STATE_MASK = 0xF0FF, LVTV_UNCHECKED_IMAGE = 0x1000, LVTV_CHECKED_IMAGE = 0x2000;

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

int32_t lvtv_item_at_point(Word index, QwPoint p, uint32_t *flags) {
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
    int32_t item = lvtv_item_at_point(index, lvtv_point(lp), &flags);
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

int tv_select_at(Word index, int64_t lp) {
    QwHwnd w = lvtv_window(index);
    if (!w || gui_object_class(index) != GC_TREEVIEW) return 0;
    QwTvHitTestInfo hit{lvtv_point(lp), 0, 0};
    QwTreeItem t = (QwTreeItem)qw_send(w, TVM_HITTEST, 0, (int64_t)(intptr_t)&hit);
    if (!t || !(hit.flags & TVHT_ONITEM)) return 0;
    QwTvItem rec{};
    rec.mask = TVIF_STATE | TVIF_HANDLE;
    rec.item = t;
    rec.state = rec.state_mask = TVIS_SELECTED;
    qw_send(w, TVM_SETITEMW, 0, (int64_t)(intptr_t)&rec);
    qw_send(w, TVM_SELECTITEM, TVGN_CARET, (int64_t)t);
    return 1;
}

int64_t lvtv_control_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    if (msg >= WM_MOUSEMOVE && msg <= WM_LBUTTONDOWN + 8)
        if (Word index = gui_window_object(h)) {
            int cls = gui_object_class(index);
            if (cls == GC_CALENDAR) {
                calendar_mouse_event(index, msg, wp, lp);
            } else if (msg != WM_MOUSEMOVE) {
                if (cls == GC_TREEVIEW && msg == WM_LBUTTONDOWN) tv_select_at(index, lp);
                lvtv_item_mouse_event(index, msg, lp);
            }
            if (!qw_is_window(h)) return 0;
        }
    return gui_superclass_stand_in_proc(h, msg, wp, lp);
}
