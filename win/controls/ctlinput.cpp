// The input of the frame-and-children controls (see ctlinput.h): ctl_frame_key,
// ctl_frame_mouse, ctl_relay_deferred_mouse, ctl_mouse_to_frame, ctl_is_key_message,
// ctl_is_mouse_message, ctl_x_height, ctl_copy_child_text, ctl_keep_brush, ctl_forget_brush,
// ctl_frame_bind, ctl_frame_unbound, ctl_frame_common, ctl_place.
//
// KeyPress is raised for a typed character (WM_CHAR) and for a key that types none (WM_KEYDOWN
// of a key without a character; WM_SYSKEYDOWN); the key-down of a character key and the key-ups
// go to the child without an event, so that one key gives one KeyPress.
#include "controls/ctlinput.h"

#include <string>
#include <unordered_map>

#include "gui/events/evinput.h"
#include "gui/events/evqueue.h"
#include "gui/guiobj.h"
#include "gui/windows/attach.h"
#include "gui/windows/winprops.h"
#include "host/window/classes.h"
#include "host/controls/ctlface.h"
#include "host/draw/text.h"
#include "host/window/keyboard.h"
#include "host/draw/font.h"
#include "gui/objlife.h"
#include "gui/create/create.h"

int ctl_forwarding_mouse = 0, ctl_placing_children = 0;

namespace {

const int CTL_WPROP_PLACEMENT = 3, CTL_WPROP_CONFIGURING = 42;
const int CTL_EV_MOUSEUP = 2, CTL_EV_MOUSEDBLCLICK = 5;
const int32_t CTL_SHIFT_SHIFT = 1, CTL_SHIFT_CTRL = 2, CTL_SHIFT_ALT = 4;
constexpr uint32_t WM_LBUTTONDBLCLK_ = 0x203, WM_RBUTTONDBLCLK_ = 0x206, WM_MBUTTONDOWN_ = 0x207,
                   WM_MBUTTONUP_ = 0x208, WM_MBUTTONDBLCLK_ = 0x209;

int32_t ctl_shift_of_keys(uint64_t keys) {
    return ((keys & MK_SHIFT) ? CTL_SHIFT_SHIFT : 0) | ((keys & MK_CONTROL) ? CTL_SHIFT_CTRL : 0) |
           (qw_get_key_state(VK_MENU) < 0 ? CTL_SHIFT_ALT : 0);
}
int32_t ctl_shift_now() {
    return (qw_get_key_state(VK_SHIFT) < 0 ? CTL_SHIFT_SHIFT : 0) | (qw_get_key_state(VK_CONTROL) < 0 ? CTL_SHIFT_CTRL : 0) |
           (qw_get_key_state(VK_MENU) < 0 ? CTL_SHIFT_ALT : 0);
}

int ctl_mouse_event(uint32_t msg) {
    switch (msg) {
    case WM_MOUSEMOVE: return EV_MOUSEMOVE;
    case WM_LBUTTONDOWN: case WM_RBUTTONDOWN: case WM_MBUTTONDOWN_: return EV_MOUSEDOWN;
    case WM_LBUTTONUP: case WM_RBUTTONUP: case WM_MBUTTONUP_: return CTL_EV_MOUSEUP;
    case WM_LBUTTONDBLCLK_: case WM_RBUTTONDBLCLK_: case WM_MBUTTONDBLCLK_: return CTL_EV_MOUSEDBLCLICK;
    default: return 0;
    }
}

void ctl_send_deferred(QwHwnd frame, uint32_t msg, uint64_t wp, int64_t lp) {
    if (int32_t deferred = qdq_map_deferred_message((int32_t)msg)) qw_send(frame, (uint32_t)deferred, wp, lp);
}

}  // namespace

bool ctl_is_key_message(uint32_t msg) { return msg >= WM_KEYDOWN && msg <= WM_SYSCHAR; }
bool ctl_is_mouse_message(uint32_t msg) { return msg >= WM_MOUSEMOVE && msg <= WM_MBUTTONDBLCLK_; }

int64_t ctl_frame_key(Word index, QwHwnd frame, uint32_t msg, uint64_t wp, int64_t lp) {
    // A key pressed with Alt held is a system key (qwin's input posts it as a plain key).
    if (msg == WM_KEYDOWN && qw_get_key_state(VK_MENU) < 0) msg = WM_SYSKEYDOWN;
    int32_t ch = 0, vk = 0;
    if (msg == WM_CHAR || msg == WM_SYSCHAR) ch = (int32_t)wp;
    else if (msg == WM_SYSKEYDOWN || (msg == WM_KEYDOWN && !qw_map_virtual_key((uint32_t)wp, MAPVK_VK_TO_CHAR))) vk = (int32_t)wp;
    if ((ch || vk) && qdq_signal_event(EV_KEYPRESS, index, 0, msg, ch, vk, ctl_shift_now())) return 0;
    ctl_send_deferred(frame, msg, wp, lp);
    return 0;
}

int64_t ctl_frame_mouse(Word index, QwHwnd frame, uint32_t msg, uint64_t wp, int64_t lp) {
    int event = ctl_mouse_event(msg);
    int32_t x = (int16_t)(lp & 0xFFFF), y = (int16_t)((lp >> 16) & 0xFFFF);
    if (event && qdq_signal_event(event, index, (int64_t)wp, msg, ctl_shift_of_keys(wp), y, x)) return 0;
    ctl_send_deferred(frame, msg, wp, lp);
    return 0;
}

int ctl_relay_deferred_mouse(QwHwnd frame, uint32_t msg, uint64_t wp, int64_t lp) {
    int32_t plain = qdq_map_deferred_message((int32_t)msg);
    if (!plain) return 0;
    QwPoint p{(int16_t)(lp & 0xFFFF), (int16_t)((lp >> 16) & 0xFFFF)};
    QwHwnd child = 0;
    for (QwHwnd c = qw_get_window(frame, GW_CHILD); c; c = qw_get_window(c, GW_HWNDNEXT)) {
        QwRect r{};
        qw_get_window_rect(c, &r);
        QwPoint at = p;
        qw_client_to_screen(frame, &at);
        if ((qw_get_window_long(c, GWL_STYLE) & WS_VISIBLE) && at.x >= r.left && at.x < r.right && at.y >= r.top && at.y < r.bottom) {
            child = c;
            break;
        }
    }
    if (!child) return 0;
    qw_client_to_screen(frame, &p);
    qw_screen_to_client(child, &p);
    ctl_forwarding_mouse++;
    qw_send(child, (uint32_t)plain, wp, (int64_t)(((uint32_t)(uint16_t)p.y << 16) | (uint16_t)p.x));
    ctl_forwarding_mouse--;
    return 1;
}

int64_t ctl_mouse_to_frame(QwHwnd child, QwHwnd frame, uint32_t msg, uint64_t wp, int64_t lp) {
    QwPoint p{(int16_t)(lp & 0xFFFF), (int16_t)((lp >> 16) & 0xFFFF)};
    qw_client_to_screen(child, &p);
    qw_screen_to_client(frame, &p);
    qw_send(frame, msg, wp, (int64_t)(((uint32_t)(uint16_t)p.y << 16) | (uint16_t)p.x));
    return 0;
}

int32_t ctl_x_height(QwHwnd w) {
    QwHdc dc = qw_get_dc(w);
    if (!dc) return 0;
    ctlface_font(w, dc);
    QwSize size{};
    qw_get_text_extent_point32(dc, u"X", 1, &size);
    qw_release_dc(w, dc);
    return size.cy;
}

void ctl_copy_child_text(QwHwnd frame, QwHwnd edit) {
    if (!frame || !edit) return;
    std::u16string text((size_t)qw_get_window_text_length(edit) + 1, u'\0');
    text.resize((size_t)qw_get_window_text(edit, text.data(), (int)text.size()));
    qw_def_window_proc(frame, WM_SETTEXT, 0, (int64_t)(intptr_t)text.c_str());
}

namespace {
std::unordered_map<QwHwnd, QwGdiObj> ctl_brushes;
}

QwGdiObj ctl_keep_brush(QwHwnd frame, QwGdiObj brush) {
    QwGdiObj &slot = ctl_brushes[frame];
    if (slot && slot != brush) qw_delete_object(slot);
    slot = brush;
    return brush;
}

void ctl_forget_brush(QwHwnd frame) {
    auto it = ctl_brushes.find(frame);
    if (it == ctl_brushes.end()) return;
    qw_delete_object(it->second);
    ctl_brushes.erase(it);
}

Word ctl_frame_bind(QwHwnd h, uint32_t msg, int cls) {
    if (msg == WM_NCCREATE && gui_creating_index > 0 && !gui_window_object(h)) {
        gui_attach_hwnd(h, (int64_t)gui_creating_index);
        uint8_t *r = gui_object_find(gui_creating_index);
        if (r && r[GREC_KIND] == GK_WINDOW && r[GREC_CLASS] == cls) {
            gui_rec_set_u64(r, GREC_HWND, h);
            gui_record_attach(h, gui_rec_u32(r, GREC_ATTACH));
        }
    }
    Word index = gui_window_object(h);
    uint8_t *r = index ? gui_object_find(index) : nullptr;
    return r && r[GREC_KIND] == GK_WINDOW && r[GREC_CLASS] == cls ? index : 0;
}

int64_t ctl_frame_unbound(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    int64_t answer = qw_def_window_proc(h, msg, wp, lp);
    if (msg == WM_NCDESTROY) wprop_remove_window(h);
    return answer;
}

int ctl_frame_common(const CtlFrame &f, uint32_t msg, uint64_t wp, int64_t lp, int64_t *answer) {
    QwHwnd h = f.frame;
    *answer = 0;
    if (ctl_is_key_message(msg)) {
        *answer = ctl_frame_key(f.index, h, msg, wp, lp);
        return 1;
    }
    if (ctl_is_mouse_message(msg)) {
        *answer = ctl_frame_mouse(f.index, h, msg, wp, lp);
        return 1;
    }
    switch (msg) {
    case WM_DESTROY:
        if (f.edit) qw_destroy_window(f.edit);
        if (f.other) qw_destroy_window(f.other);
        return 1;
    case WM_NCDESTROY:
        ctl_forget_brush(h);
        *answer = qw_def_window_proc(h, msg, wp, lp);
        wprop_remove_window(h);
        return 1;
    case WM_MOVE: case WM_SIZE:  // the cached placement goes unless a Configure is under way
        if (!wprop_get(h, CTL_WPROP_CONFIGURING)) wprop_remove(h, CTL_WPROP_PLACEMENT);
        return msg == WM_MOVE;
    case WM_SETFOCUS:
        if (f.edit) qw_set_focus(f.edit);
        return 1;
    case WM_SETTEXT:
        if (f.edit) *answer = qw_send(f.edit, msg, wp, lp);
        ctl_copy_child_text(h, f.edit);
        return 1;
    case WM_GETTEXT: case WM_GETTEXTLENGTH: case WM_GETFONT: case EM_SETCUEBANNER:
        if (f.edit) *answer = qw_send(f.edit, msg, wp, lp);
        return 1;
    default: break;
    }
    if (msg > WM_USER)
        if (int32_t plain = qdq_map_deferred_message((int32_t)msg)) {
            if (ctl_is_mouse_message((uint32_t)plain)) {
                ctl_relay_deferred_mouse(h, msg, wp, lp);
                return 1;
            }
            if (ctl_is_key_message((uint32_t)plain)) {
                if (f.edit) *answer = qw_send(f.edit, msg, wp, lp);
                return 1;
            }
        }
    if (msg >= EM_GETSEL && msg <= EM_POSFROMCHAR + 1) {
        if (f.edit) *answer = qw_send(f.edit, msg, wp, lp);
        return 1;
    }
    return 0;
}

void ctl_place(QwHwnd child, int32_t x, int32_t y, int32_t w, int32_t h) {
    if (child) qw_set_window_pos(child, 0, x, y, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
}
