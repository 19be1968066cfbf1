// The hot-key control (see hotkey.h).
#include "controls/hotkey.h"

#include <string>

#include "app.h"
#include "controls/pictures/resources.h"
#include "gui/create/ctlservices.h"
#include "gui/windows/winutil.h"
#include "host/draw/gdi.h"
#include "host/draw/gdiobj.h"
#include "host/draw/syscolor.h"
#include "host/draw/text.h"
#include "host/window/caret.h"
#include "host/window/classes.h"
#include "host/window/keyboard.h"
#include "host/window/popupmenu.h"
#include "session/keydispatch.h"
#include "session/winhelp.h"

namespace {

const uint32_t HOTKEY_DLGC_WANTALLKEYS = 0x4;

uint32_t hotkey_value(QwHwnd h) { return (uint32_t)qw_get_window_long(h, GWL_USERDATA); }
void hotkey_store(QwHwnd h, uint32_t v) { qw_set_window_long(h, GWL_USERDATA, (int64_t)v); }

// A change made by the user: the parent hears EN_CHANGE.
void hotkey_changed(QwHwnd h, uint32_t v) {
    hotkey_store(h, v);
    QwHwnd parent = (qw_get_window_long(h, GWL_STYLE) & WS_CHILD) ? qw_get_parent(h) : 0;
    if (parent) {
        uint64_t id = (uint64_t)qw_get_window_long(h, GWL_ID) & 0xFFFF;
        qw_send(parent, WM_COMMAND, (uint64_t)EN_CHANGE << 16 | id, (int64_t)h);
    }
    qw_invalidate_rect(h, nullptr, true);
}

void hotkey_paint(QwHwnd h) {
    QwPaint ps;
    QwHdc dc = qw_begin_paint(h, &ps);
    if (!dc) return;
    QwRect r{};
    qw_get_client_rect(h, &r);
    if (ps.erase) {
        QwHwnd parent = qw_get_parent(h);
        QwGdiObj brush = parent ? (QwGdiObj)qw_send(parent, WM_CTLCOLOREDIT, (uint64_t)dc, (int64_t)h) : 0;
        qw_fill_rect(dc, &r, brush ? brush : qw_get_sys_color_brush(COLOR_WINDOW));
    }
    QwGdiObj font = (QwGdiObj)qw_send(h, WM_GETFONT, 0, 0);
    QwGdiObj old = qw_select_object(dc, font ? font : qw_get_stock_object(DEFAULT_GUI_FONT));
    char16_t name[80];
    hotkey_name(hotkey_value(h), name, 80);
    int32_t n = (int32_t)std::char_traits<char16_t>::length(name);
    QwRect t = r;
    t.left += 2;
    qw_draw_text(dc, name, n, &t, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
    if (qw_get_focus() == h) {
        QwSize text{}, x{};
        qw_get_text_extent_point32(dc, name, n, &text);
        qw_get_text_extent_point32(dc, u"X", 1, &x);
        int32_t height = x.cy > 2 ? x.cy - 2 : 1;
        qw_create_caret(h, 1, height);
        qw_set_caret_pos(2 + text.cx + 2, (r.bottom - r.top - height) / 2);
        qw_show_caret(h);
    }
    qw_select_object(dc, old);
    qw_end_paint(h, &ps);
}

}  // namespace

char16_t *hotkey_name(uint32_t value, char16_t *out, size_t size) {
    std::u16string s;
    if (value & HOTKEY_ALT) s += u"Alt+";
    if (value & HOTKEY_CONTROL) s += u"Control+";
    if (value & HOTKEY_SHIFT) s += u"Shift+";
    int32_t vk = (int32_t)(value & 0xFF);
    if (vk == VK_BACK) {
        s += u"Back";
    } else if (vk == VK_SUBTRACT) {
        s += u"Num -";
    } else if (vk) {
        uint32_t scan = (value >> 16) & 0xFF;
        int32_t named = scan ? (int32_t)qw_map_virtual_key(scan, MAPVK_VSC_TO_VK) : vk;
        const char16_t *key = qw_key_name(named ? named : vk);
        if (!key) key = qw_key_name(vk);
        if (key) {
            std::u16string k = key;
            for (size_t i = 1; i < k.size(); i++)
                if (k[i] >= u'A' && k[i] <= u'Z') k[i] = (char16_t)(k[i] + 32);
            s += k;
        }
    }
    if (s.empty()) s = u"(None)";
    size_t n = size ? std::min(s.size(), size - 1) : 0;
    std::copy(s.begin(), s.begin() + (ptrdiff_t)n, out);
    if (size) out[n] = 0;
    return out;
}

int64_t hotkey_wndproc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    switch (msg) {
    case WM_CREATE:
        hotkey_store(h, 0);
        qw_invalidate_rect(h, nullptr, true);
        return 0;
    case WM_ENABLE: qw_invalidate_rect(h, nullptr, true); return 0;
    case WM_SETFOCUS: qw_invalidate_rect(h, nullptr, false); return 0;
    case WM_KILLFOCUS:
        qw_hide_caret(h);
        qw_destroy_caret();
        return 0;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: {
        uint32_t mods = (uint32_t)gui_shift_state();
        int32_t vk = vk_from_ime_key((int32_t)wp, lp);
        uint32_t v = 0;
        if (!(vk == VK_BACK && mods == 0)) {
            bool modifier = vk == VK_SHIFT || vk == VK_CONTROL || vk == VK_MENU;
            v = mods << 8 | ((uint32_t)lp & 0xFF0000) | (modifier ? 0 : (uint32_t)vk & 0xFF);
        }
        hotkey_changed(h, v);
        return 0;
    }
    case WM_CHAR: case WM_SYSCHAR: return 0;
    case HKM_SETHOTKEY: {
        uint32_t old = hotkey_value(h);
        hotkey_store(h, (uint32_t)wp);
        qw_invalidate_rect(h, nullptr, true);
        return old;
    }
    case HKM_GETHOTKEY: return hotkey_value(h);
    case EM_REPLACESEL: hotkey_changed(h, 0); return 0;
    case WM_GETDLGCODE: return HOTKEY_DLGC_WANTALLKEYS;
    case WM_PAINT: hotkey_paint(h); return 0;
    case WM_LBUTTONDOWN: focus_if_same_thread((uint64_t)h); return 0;
    case WM_CONTEXTMENU:
        popup_menu_show(h, u"HotkeyPopup", (int16_t)(lp & 0xFFFF), (int16_t)(lp >> 16 & 0xFFFF));
        return 0;
    case WM_COMMAND:
        // A popup item: its command number is the value it sets.
        if (!lp) {
            hotkey_store(h, (uint32_t)(wp & 0xFFFF));
            qw_invalidate_rect(h, nullptr, true);
        }
        return 0;
    default: return qw_def_window_proc(h, msg, wp, lp);
    }
}

const char16_t *hotkey_register_class() {
    const char16_t *name = instance_class_name(u"QuorvaHotKey");
    if (!qw_class_exists(name)) {
        QwClassInfo info{name, hotkey_wndproc, CS_GLOBALCLASS, 0};
        if (qw_register_class(&info)) ClassUnregisterList.push_back(name);
    }
    return name;
}

QwHwnd hotkey_create(int32_t x, int32_t y, int32_t width, int32_t height, QwHwnd parent, uint64_t id) {
    QwHwnd h = qw_create_window(0, hotkey_register_class(), u"", WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP, x, y,
                                width, height, parent, id, 0);
    if (h) theme_subclass_frame(h);
    return h;
}
