// Deferred input messages, pending input for mouse tracking, and the drop events (see
// evinput.h).
#include "gui/events/evinput.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "controls/views/lvtv.h"
#include "err.h"
#include "gui/events/dq.h"
#include "gui/events/evmessage.h"
#include "gui/events/evqueue.h"
#include "gui/events/evreaders.h"
#include "gui/guiobj.h"
#include "gui/props/coords.h"
#include "host/controls/comctl.h"
#include "host/window/user.h"
#include "memory/pockutil.h"
#include "memory/regs.h"

namespace {

// Input message and private number; the last three rows only map back.
const int32_t EviDeferredTable[][2] = {
    {256, 2148}, {257, 2150}, {258, 2144}, {260, 2160}, {261, 2199}, {262, 2146}, {512, 2137},
    {513, 2138}, {514, 2141}, {515, 2172}, {516, 2139}, {517, 2142}, {518, 2173}, {519, 2140},
    {520, 2143}, {521, 2174}, {522, 2228}, {256, 2254}, {258, 2255}, {257, 2256},
};
const int EVI_MAPS_FORWARD = 17;

// Shift state bits of event records and messages.
const int32_t EVI_SHIFT = 1, EVI_CTRL = 2, EVI_ALT = 4;
const int EV_MOUSEUP = 2;

// Item k of a record's message as an integer: a simple number, or the code of a single
// character; dflt otherwise.
int32_t evi_message_int(const Word *record, Word k, int32_t dflt) {
    if (!ws_is_block(record[GER_MESSAGE])) return dflt;
    Word *m = ws_ptr(record[GER_MESSAGE]);
    if (ws_elem_type(m) != ET_POINTER || k >= ws_array_count(m)) return dflt;
    Word v = ws_array_data(m)[k];
    if (!ws_is_block(v) || ws_array_count(ws_ptr(v)) != 1) return dflt;
    int t = ws_elem_type(ws_ptr(v));
    if (ws_is_char_type(t)) {
        char32_t c[2];
        return pk_chars_to_str32(ws_ptr(v), c, 1) == 1 ? (int32_t)c[0] : dflt;
    }
    if ((t >= ET_BOOL && t <= ET_DOUBLE) || t == ET_INT64) return pk_item_as_int(ws_ptr(v), 0, dflt);
    return dflt;
}


// The item of a list or tree view under a client point of the object's window; -1 for none or
// another class.
int32_t evi_item_at(Word index, QwPoint p) { return lvtv_hit_item(index, p, nullptr); }

// A nested vector of the names (each a NUL-terminated string), raised as the event's data.
int evi_raise_with_names(int event, Word index, int32_t item, int32_t shift, const std::vector<std::u16string> &names) {
    size_t n = names.size();
    LocalRoot list;
    roots_link(&list, ws_word(ws_alloc_array(ET_POINTER, 1, n)));
    memset(ws_array_data(ws_ptr(list.value)), 0, n * sizeof(Word));
    for (size_t i = 0; i < n; i++) {
        Word name = ws_word(pk_vector_from_wstr(names[i].c_str()));
        ws_array_data(ws_ptr(list.value))[i] = name;
    }
    int answer = qdq_signal_event(event, index, 0, item, shift, 0, 0, list.value);
    roots_unlink(&list);
    slot_release(&list.value);
    return answer;
}

}  // namespace

bool evi_passed_over_key(int32_t vk) {
    return (vk >= 16 && vk <= 18) || vk == 20 || (vk >= 37 && vk <= 40) || vk == 144 || vk == 145;
}

int32_t qdq_map_deferred_message(int32_t message) {
    int rows = (int)(sizeof EviDeferredTable / sizeof EviDeferredTable[0]);
    for (int i = 0; i < rows; i++) {
        if (i < EVI_MAPS_FORWARD && EviDeferredTable[i][0] == message) return EviDeferredTable[i][1];
        if (EviDeferredTable[i][1] == message) return EviDeferredTable[i][0];
    }
    errno = message;
    return 0;
}

int32_t evi_key_shift() {
    return (qw_get_key_state(VK_SHIFT) < 0 ? EVI_SHIFT : 0) | (qw_get_key_state(VK_CONTROL) < 0 ? EVI_CTRL : 0) |
           (qw_get_key_state(VK_MENU) < 0 ? EVI_ALT : 0);
}

void evd_to_pixels(Word index, double y, double x, int32_t *py, int32_t *px) {
    *py = *px = 0;
    uint8_t *r = gui_object_find(index);
    if (!r) return;
    int coord = gui_effective_coord(r);
    float ps[4] = {0, 0, (float)y, (float)x};
    QwRect out;
    coord_rect_to_pixels(r, &out, ps, gui_parent_record(r), coord < 0 ? COORD_PROP : coord);
    *py = qw_rect_height(out), *px = qw_rect_width(out);
}

uint32_t qdq_input_message_for_event(Word index, int64_t event, int from_message, uint64_t *wp, int64_t *lp) {
    int32_t shift, y, x;
    uint32_t msg = 0;
    if (from_message) {
        int32_t button = qdq_msg_int(4, 0, 0);
        shift = qdq_msg_int(5, 0, 0);
        int row = button == 1 ? 0 : button == 2 ? 1 : button == 4 ? 2 : -1;
        if (event == EV_MOUSEMOVE) msg = WM_GUI_MOUSE_MOVE;  // never mapped back
        else if (row >= 0) msg = (uint32_t)(event == EV_MOUSEDOWN ? 2138 : event == EV_MOUSEUP ? 2141 : 2172) + row;
        evd_to_pixels(index, qdq_msg_double(2, 0), qdq_msg_double(3, 0), &y, &x);
    } else {
        Word *r = qdq_current_event();
        if (!r) return 0;
        shift = (int32_t)r[GER_PARAMS + 1];
        y = (int32_t)r[GER_PARAMS + 2], x = (int32_t)r[GER_PARAMS + 3];
        msg = (uint32_t)qdq_map_deferred_message((int32_t)r[GER_PARAMS]);
    }
    if (shift & EVI_ALT) return 0;
    *wp = (shift & EVI_SHIFT ? MK_SHIFT : 0) | (shift & EVI_CTRL ? MK_CONTROL : 0);
    *lp = (int64_t)(((uint32_t)(uint16_t)y << 16) | (uint16_t)x);
    return msg;
}

int32_t qdq_take_pending_input() {
    Word *head = gui_running_queue();
    if (!head) return 0;
    for (Word e = *head; ws_is_block(e); e = ws_ptr(e)[GER_NEXT]) {
        Word *r = ws_ptr(e);
        if (!(r[GER_FLAGS] & EVF_LIVE)) continue;
        int64_t event = (int64_t)r[GER_EVENT];
        int32_t answer = 0;
        if (event == EV_MOUSEUP) {
            if (r[GER_FLAGS] & EVF_APLMSG) {
                int32_t button = evi_message_int(r, 4, 0);
                answer = button == 1 ? 513 : button == 2 ? 516 : button == 4 ? 519 : 0;
            } else {
                answer = (int32_t)r[GER_PARAMS];
            }
        } else if (event == EV_KEYPRESS) {
            if (r[GER_FLAGS] & EVF_APLMSG) r[GER_PARAMS] = (Word)(int64_t)evi_message_int(r, 2, 0);
            int32_t key = (int32_t)r[GER_PARAMS];
            if (!evi_passed_over_key(key)) answer = key;
        }
        if (answer) {
            r[GER_FLAGS] &= ~EVF_LIVE;
            return answer;
        }
    }
    return 0;
}

int32_t qdq_drop_files(Word index, QwHdrop drop) {
    uint32_t n = qw_drag_query_file(drop, 0xFFFFFFFFu, nullptr, 0);
    std::vector<std::u16string> names(n);
    for (uint32_t i = 0; i < n; i++) {  // each name whole, however long: its length first
        uint32_t length = qw_drag_query_file(drop, i, nullptr, 0);
        names[i].assign(length + 1, u'\0');
        names[i].resize(qw_drag_query_file(drop, i, names[i].data(), length + 1));
    }
    QwPoint p{0, 0};
    qw_drag_query_point(drop, &p);
    int32_t shift = evi_key_shift();
    if (!gui_object_find_checked(index)) sys_error(123);
    evi_raise_with_names(EV_DROPFILES, index, evi_item_at(index, p), shift, names);
    return (int32_t)n;
}

int qdq_drop_objects(Word index, const uint8_t *block, size_t size) {
    if (!block || size < 20) return 0;
    uint32_t offset;
    QwPoint p;
    memcpy(&offset, block, 4);
    memcpy(&p.x, block + 12, 4);
    memcpy(&p.y, block + 16, 4);
    // The names lie inside the block and end with an empty one before its end; anything else
    // raises nothing.
    std::vector<std::u16string> names;
    std::u16string name;
    for (size_t at = offset;; at++) {
        if (at >= size / 2) return 0;
        char16_t c;
        memcpy(&c, block + 2 * at, 2);
        if (c) {
            name.push_back(c);
        } else if (name.empty()) {
            break;
        } else {
            names.push_back(name);
            name.clear();
        }
    }
    if (!gui_object_find_checked(index)) sys_error(123);
    if (QwHwnd w = (QwHwnd)gui_object_hwnd(index)) qw_screen_to_client(w, &p);
    return evi_raise_with_names(EV_DROPOBJECTS, index, evi_item_at(index, p), evi_key_shift(), names);
}
