// A Combo and a ComboEx are several windows of which only the outer one is bound to the
// object. The procedures here make the others parts of it: the edit's and the list's mouse
// input goes to the object's window in its client coordinates, focus changes reach the object
// only when the focus comes from or goes to another object, an enter/leave record is
// re-addressed to the object's window, and the deferred key messages come back to the parts as
// the Windows messages they stand for. Each part's own procedure (window key 4 edit, 5 list, 6
// a ComboEx's inner combo) handles the rest; while a system error is being reported every
// message goes straight to it.
//
// gui_dialog_message is the GUI's turn at the messages of dialogs and of the controls that host
// GUI children: owner drawing, help, commands, colours, hover, mouse and the deferred keys.
//
// Until the control procedure's mouse handling and the focus events exist, the inner combo's
// mouse family goes to its own procedure only, its focus changes are sent to the ComboEx's
// window, and the hook's owner drawing, help, colours and mouse answer -1.
//
// Routines: combo_edit_wndproc, combo_list_wndproc, comboex_inner_wndproc, comboex_forward,
// gui_dialog_message.
#include "gui/windows/combochild.h"
#include "gui/windows/formkeys.h"

#include "gui/create/create.h"
#include "gui/create/ctlservices.h"
#include "gui/events/evinput.h"
#include "gui/events/forms.h"
#include "gui/guiobj.h"
#include "gui/objlife.h"
#include "gui/props/coords.h"
#include "gui/props/scalarprops.h"
#include "gui/windows/formproc.h"
#include "gui/windows/winprops.h"
#include "host/window/caret.h"
#include "host/window/classes.h"
#include "host/window/input.h"
#include "host/window/popupmenu.h"
#include "session/layouts.h"
#include "gui/windows/ctlproc.h"
#include "syserr.h"

namespace {

const int COMBO_STYLE_DROPEDIT = 7, COMBO_STYLE_SIMPLE = 9;
const int EV_CONTEXTMENU = 410;
const uint32_t WM_MOUSEFIRST = 0x200, WM_MOUSEWHEEL_MSG = 0x20A, WM_MOUSELAST_EXTRA = 0x20E;
const uint32_t DEFERRED_KEYS[] = {2144, 2146, 2148, 2160};
// The list a mouse message is being forwarded from, and whether the combo handed it back.
QwHwnd combo_list_forwarding;
bool combo_list_came_back;

bool combo_is_mouse(uint32_t msg, bool extra) {
    if (msg >= WM_MOUSEFIRST && msg <= WM_MBUTTONDBLCLK) return true;
    return extra && msg > WM_MOUSEWHEEL_MSG && msg <= WM_MOUSELAST_EXTRA;
}

bool combo_is_deferred_key(uint32_t msg) {
    for (uint32_t k : DEFERRED_KEYS)
        if (msg == k) return true;
    return false;
}

// The part's own procedure, or 0 without one.
int64_t combo_own(QwHwnd h, int key, uint32_t msg, uint64_t wp, int64_t lp) {
    QwWndProc own = (QwWndProc)wprop_get(h, key);
    return own ? qw_call_window_proc(own, h, msg, wp, lp) : 0;
}

// WM_NCDESTROY: the own procedure first (it needs its key), then every key of the window.
int64_t combo_destroyed(QwHwnd h, int key, uint64_t wp, int64_t lp) {
    int64_t answer = combo_own(h, key, WM_NCDESTROY, wp, lp);
    wprop_remove_window(h);
    return answer;
}

// The object a part belongs to, 0 when it has gone.
Word combo_live_object(QwHwnd window) {
    Word index = gui_window_object(window);
    return index && gui_object_find(index) ? index : 0;
}

// A mouse message in the object window's client coordinates, sent there.
int64_t combo_send_mouse(QwHwnd from, QwHwnd to, uint32_t msg, uint64_t wp, int64_t lp) {
    QwPoint p{(int16_t)(lp & 0xFFFF), (int16_t)((lp >> 16) & 0xFFFF)};
    qw_client_to_screen(from, &p);
    qw_screen_to_client(to, &p);
    return qw_send(to, msg, wp, (int64_t)((uint32_t)(uint16_t)p.x | (uint32_t)(uint16_t)p.y << 16));
}

// An enter/leave record re-addressed to the object's window and sent on, unless the other
// window is the object's own or a sibling of the part.
int64_t combo_readdress(QwHwnd object_window, uint32_t msg, uint64_t wp, int64_t lp) {
    FocusNotice *n = reinterpret_cast<FocusNotice *>((intptr_t)lp);
    if (!n) return 0;
    n->receiver = object_window;
    if (n->other != object_window && n->relation != 5) qw_send(object_window, msg, wp, lp);
    return 0;
}

// The Windows message a deferred key message stands for, 0 for none.
uint32_t combo_key_message(uint32_t msg) {
    return combo_is_deferred_key(msg) ? (uint32_t)qdq_map_deferred_message((int32_t)msg) : 0;
}

}  // namespace

int comboex_forward(Word index, uint32_t msg, uint64_t wp, int64_t lp) {
    if (gui_object_class(index) != GC_COMBOEX) return 0;
    QwHwnd w = (QwHwnd)gui_object_hwnd(index);
    QwHwnd inner = w ? qw_get_window(w, GW_CHILD) : 0;
    if (inner) qw_send(inner, msg, wp, lp);
    return 1;
}

// ---- The edit ----

int64_t combo_edit_wndproc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    const int key = WPROP_COMBO_EDIT_PROC;
    if (sys_error_active()) return msg == WM_NCDESTROY ? combo_destroyed(h, key, wp, lp) : combo_own(h, key, msg, wp, lp);
    QwHwnd parent = qw_get_parent(h);
    Word index = combo_live_object(parent);
    if (!index) index = combo_live_object(qw_get_parent(parent));  // a ComboEx's edit: the inner combo is unbound
    if (!index) return msg == WM_NCDESTROY ? combo_destroyed(h, key, wp, lp) : combo_own(h, key, msg, wp, lp);
    QwHwnd ow = (QwHwnd)gui_object_hwnd(index);
    uint8_t *r = gui_object_find(index);
    bool ex = r[GREC_CLASS] == GC_COMBOEX;
    if (combo_is_mouse(msg, true) && !gui_quiet_change) {
        int64_t taken = combo_send_mouse(h, ow, msg, wp, lp);
        if (taken && gui_parent_class(r) == GC_GRID) return 0;  // the Grid took it
        return combo_own(h, key, msg, wp, lp);
    }
    int64_t result = 0;
    if (kbd_filter_key_message(index, msg, wp, lp, &result)) return result;
    switch (msg) {
    case WM_SETFOCUS:
    case WM_KILLFOCUS: {
        QwHwnd other = (QwHwnd)wp;
        if (ex) {
            if (msg == WM_SETFOCUS || r[GREC_STYLE] == COMBO_STYLE_SIMPLE) comboex_forward(index, msg, wp, lp);
        } else if (other != ow && other != qw_get_parent(ow)) {
            qw_send(ow, msg, wp, lp);
        }
        int64_t answer = combo_own(h, key, msg, wp, lp);
        if (msg == WM_SETFOCUS && (qw_get_window_long(h, GWL_STYLE) & ES_READONLY)) qw_hide_caret(h);
        return answer;
    }
    case WM_WINDOWPOSCHANGING:
        if (ex && r[GREC_STYLE] == COMBO_STYLE_DROPEDIT && lp) {
            // The edit goes to the ComboEx's edit field, whatever place it is offered.
            QwWindowPos *pos = reinterpret_cast<QwWindowPos *>((intptr_t)lp);
            QwRect field{};
            if (!comboex_edit_rect(index, h, &field)) field = gui_window_rect_in(qw_get_parent(h), h);
            pos->x = field.left, pos->y = field.top, pos->cx = qw_rect_width(field), pos->cy = qw_rect_height(field);
            pos->flags &= ~(uint32_t)(SWP_NOMOVE | SWP_NOSIZE);
        }
        break;
    case WM_CONTEXTMENU:
        if (gui_event_action(index, EV_CONTEXTMENU) != EA_NONE) return 1;
        break;
    case COMBO_MSG_IS_PART: return 1;
    case WM_NCDESTROY: return combo_destroyed(h, key, wp, lp);
    case WM_GETDLGCODE: return combo_own(h, key, msg, wp, lp) | DLGC_WANTALLKEYS;
    case WM_CHAR:
        if (wp == u'\r') return 0;  // no beep
        break;
    case WM_FOCUS_GAINED:
    case WM_FOCUS_LOST: return combo_readdress(ow, msg, wp, lp);
    default:
        if (uint32_t real = combo_key_message(msg)) return combo_own(h, key, real, wp, lp);
        break;
    }
    return combo_own(h, key, msg, wp, lp);
}

// ---- The list ----

int64_t combo_list_wndproc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    const int key = WPROP_COMBO_LIST_PROC;
    QwHwnd combo = qw_get_parent(h);
    Word index = combo_live_object(combo);
    // A message the combo forwarded here is the list's own.
    if (gui_mouse_forwarded && combo_list_forwarding == h) combo_list_came_back = true;
    if (index && combo_is_mouse(msg, false) && !gui_quiet_change && gui_parent_class(gui_object_find(index)) != GC_GRID) {
        // The combo hands the press back to the list while it holds the pointer: the list's own.
        if (combo_list_forwarding == h) {
            combo_list_came_back = true;
            return combo_own(h, key, msg, wp, lp);
        }
        QwHwnd saved = combo_list_forwarding;
        bool saved_back = combo_list_came_back;
        combo_list_forwarding = h, combo_list_came_back = false;
        combo_send_mouse(h, combo, msg, wp, lp);
        bool back = combo_list_came_back;
        combo_list_forwarding = saved, combo_list_came_back = saved_back;
        // Until the combo's own procedure forwards every click back, the list takes what did not
        // come back to it.
        if (!back && qw_is_window(h)) combo_own(h, key, msg, wp, lp);
        return 0;
    }
    if (!index || sys_error_active())
        return msg == WM_NCDESTROY ? combo_destroyed(h, key, wp, lp) : combo_own(h, key, msg, wp, lp);
    int64_t result = 0;
    if (kbd_filter_key_message(index, msg, wp, lp, &result)) return result;
    switch (msg) {
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        if ((QwHwnd)wp != combo) qw_send(combo, msg, wp, lp);
        break;
    case WM_NCDESTROY: return combo_destroyed(h, key, wp, lp);
    case 2144: return combo_own(h, key, WM_CHAR, wp, lp);
    case 2146: return combo_own(h, key, WM_SYSCHAR, wp, lp);
    case WM_FOCUS_GAINED:
    case WM_FOCUS_LOST: return combo_readdress(combo, msg, wp, lp);
    default: break;
    }
    return combo_own(h, key, msg, wp, lp);
}

// ---- A ComboEx's inner combo ----

int64_t comboex_inner_wndproc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    const int key = WPROP_COMBO_INNER_PROC;
    QwHwnd outer = qw_get_parent(h);
    Word index = combo_live_object(outer);
    if (!index || sys_error_active())
        return msg == WM_NCDESTROY ? combo_destroyed(h, key, wp, lp) : combo_own(h, key, msg, wp, lp);
    switch (msg) {
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        // Only a focus that comes from or goes to another object is the ComboEx's.
        if (gui_find_window_object(wp) != index) qw_send(outer, msg, wp, lp);
        break;
    case WM_KEYDOWN:
    case WM_KEYUP:
        if (wp == VK_TAB) {
            qw_send(outer, msg, wp, lp);
            return 0;
        }
        break;
    case WM_CTLCOLORDLG: return 0;
    case WM_FOCUS_GAINED:
    case WM_FOCUS_LOST: return combo_readdress(outer, msg, wp, lp);
    case WM_NCDESTROY: return combo_destroyed(h, key, wp, lp);
    default: break;
    }
    return combo_own(h, key, msg, wp, lp);
}

// ---- The dialog hook ----

int64_t gui_dialog_message(Word index, QwHwnd h, uint32_t *msg, uint64_t wp, int64_t lp) {
    if (sys_error_active()) return -1;
    if (index && gui_object_find(index)) {
        int64_t result = 0;
        if (kbd_filter_key_message(index, *msg, wp, lp, &result)) return result;
    }
    switch (*msg) {
    case WM_COMMAND: {
        Word g = index ? index : gui_window_object(h);
        if (!g) return -1;
        return gui_on_command(g, h, wp, (QwHwnd)lp) ? 0 : -1;
    }
    case WM_CTLCOLORDLG: return 0;
    default:
        if (uint32_t real = combo_key_message(*msg)) *msg = real;
        return -1;
    }
}
