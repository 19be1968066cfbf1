// Menu bars on tool bars (see bars.h): buttons built from a menu, the subclass that makes a tool
// bar behave as a menu bar, the tracking of a button's menu with a keyboard hook, keyboard cues
// and mnemonics, and the walks that offer Alt keys to every ToolControl of an object's tree.
//
// Routines: menubar_fill_from_menu, menubar_item_changed, menubar_create_toolbar, menubar_wndproc, menubar_track_popup,
// menubar_keyboard_hook, menubar_next_menu_button, menubar_switch_to, menubar_show_prefixes,
// menubar_find_mnemonic, menubar_mnemonic, menubar_mnemonic_step, menubar_prefix_step.
#include <string>
#include <vector>

#include "controls/bars/bars.h"
#include "gui/windows/winprops.h"
#include "gui/windows/winutil.h"
#include "host/draw/gdiobj.h"
#include "host/draw/syscolor.h"
#include "host/window/classes.h"
#include "host/window/dlgnav.h"
#include "host/window/input.h"
#include "host/window/keyboard.h"
#include "host/window/msgloop.h"
#include "host/window/popupmenu.h"
#include "host/window/cursor.h"

namespace {

// Keys of the property store on a menu-bar tool bar: its previous procedure (a tool bar working
// as a menu bar has one), the window that had the focus before the keyboard took it.
const int32_t WPROP_MENUBAR_PROC = 12, WPROP_MENUBAR_FOCUS = 54;
const uint32_t MENUBAR_SUBMENU_COMMAND = 0x80000000u;

// At most one menu is tracked at a time, on the interpreter's thread.
struct MenubarTracking {
    int32_t button = -1;  // the position whose menu is open
    QwMenu popup = 0, root = 0;
    QwHwnd bar = 0;
    uint64_t hook = 0;
    bool keyboard_moved = false, first_idle = false;
    QwPoint last{};
};
MenubarTracking menubar_state;

bool menubar_cues_always() {
    int32_t cues = 0;
    return qw_system_parameters_info(SPI_GETKEYBOARDCUES, 0, &cues, 0) && cues;
}

bool menubar_button(QwHwnd bar, int32_t position, QwTbButton *b) {
    return position >= 0 && qw_send(bar, TB_GETBUTTON, (uint64_t)position, (int64_t)(intptr_t)b);
}

void menubar_release_all(QwHwnd bar) {
    int32_t n = (int32_t)qw_send(bar, TB_BUTTONCOUNT, 0, 0);
    for (int32_t i = 0; i < n; i++) {
        QwTbButton b{};
        if (menubar_button(bar, i, &b) && (b.state & TBSTATE_PRESSED))
            qw_send(bar, TB_PRESSBUTTON, (uint64_t)(uint32_t)b.command, 0);
    }
}

// The focus back to the window the keyboard took it from.
void menubar_give_focus_back(QwHwnd bar) {
    QwHwnd before = (QwHwnd)wprop_remove(bar, WPROP_MENUBAR_FOCUS);
    if (before && qw_is_window(before)) qw_set_focus(before);
}

// The menu that holds popup as a submenu, searched depth-first from the last item; 0 when none.
QwMenu menubar_parent_menu(QwMenu within, QwMenu popup) {
    for (int i = qw_get_menu_item_count(within); i-- > 0;) {
        QwMenu sub = qw_get_sub_menu(within, i);
        if (!sub) continue;
        if (sub == popup) return within;
        if (QwMenu found = menubar_parent_menu(sub, popup)) return found;
    }
    return 0;
}

void menubar_step_out() {
    if (QwMenu parent = menubar_parent_menu(menubar_state.root, menubar_state.popup)) menubar_state.popup = parent;
}

bool menubar_highlights_submenu(QwMenu m) {
    for (int i = 0, n = qw_get_menu_item_count(m); i < n; i++) {
        uint32_t state = qw_get_menu_state(m, (uint32_t)i, MF_BYPOSITION);
        if ((state & (MF_HILITE | MF_POPUP)) == (MF_HILITE | MF_POPUP)) return true;
    }
    return false;
}

int32_t menubar_hit(QwHwnd bar, QwPoint screen) {
    qw_screen_to_client(bar, &screen);
    return (int32_t)qw_send(bar, TB_HITTEST, 0, (int64_t)(intptr_t)&screen);
}

void menubar_enter_idle(QwHwnd bar, QwHwnd menu_window) {
    QwPoint cursor{};
    qw_get_cursor_pos(&cursor);
    int32_t over = menubar_hit(bar, cursor);
    if (!menubar_state.first_idle) {
        if (over < 0) qw_send(menu_window, WM_KEYDOWN, VK_DOWN, 0);
        menubar_state.first_idle = true;
        menubar_state.last = cursor;
        return;
    }
    bool moved = cursor.x != menubar_state.last.x || cursor.y != menubar_state.last.y;
    if (!menubar_state.keyboard_moved && moved && qw_window_from_point(cursor) == bar && over >= 0 &&
        over != menubar_state.button)
        menubar_switch_to(bar, over);
}

// The button's text, upper-cased, into text; false when it has none.
bool menubar_button_text(QwHwnd bar, int32_t position, std::u16string &text) {
    char16_t buf[256] = {};
    QwTbButtonInfo info{};
    info.cb_size = sizeof info;
    info.mask = TBIF_TEXT | TBIF_BYINDEX;
    info.text = buf;
    info.text_max = 256;
    if (qw_send(bar, TB_GETBUTTONINFOW, (uint64_t)position, (int64_t)(intptr_t)&info) < 0 || !buf[0]) return false;
    text = buf;
    qw_char_upper_buff(text.data(), (uint32_t)text.size());
    return true;
}

}  // namespace

QwHwnd menubar_fill_from_menu(QwMenu menu, QwHwnd bar, QwHwnd subclass) {
    if (!bar || !menu) return 0;
    int n = qw_get_menu_item_count(menu);
    if (n < 0) return 0;
    // The texts' room: a separator's "sep", at least one unit otherwise, each with its terminator.
    size_t room = 1;
    for (int i = 0; i < n; i++) {
        QwMenuItemInfo info{};
        info.cb_size = sizeof info;
        info.mask = MIIM_TYPE;
        if (!qw_get_menu_item_info(menu, (uint32_t)i, true, &info) || (info.type & MFT_BITMAP)) continue;
        room += (info.type & MFT_SEPARATOR ? 3 : std::max<size_t>(info.cch, 1)) + 1;
    }
    std::u16string texts(room, u'\0');
    std::vector<QwTbButton> buttons;
    size_t at = 0;
    for (int i = 0; i < n; i++) {
        QwMenuItemInfo info{};
        info.cb_size = sizeof info;
        info.mask = MIIM_STATE | MIIM_ID | MIIM_SUBMENU | MIIM_TYPE;
        info.type_data = &texts[at];
        info.cch = (uint32_t)(room - at);
        if (!qw_get_menu_item_info(menu, (uint32_t)i, true, &info) || (info.type & MFT_BITMAP)) continue;
        const char16_t *fixed = info.type & MFT_SEPARATOR ? u"sep" : info.cch == 0 ? u" " : nullptr;
        size_t len = fixed ? std::char_traits<char16_t>::length(fixed) : info.cch;
        if (fixed) std::char_traits<char16_t>::copy(&texts[at], fixed, len);
        texts[at + len] = 0;
        at += len + 1;
        QwTbButton b{};
        b.bitmap = I_IMAGENONE;
        b.command = info.sub_menu ? (int32_t)(MENUBAR_SUBMENU_COMMAND + (uint32_t)n + (uint32_t)i) : (int32_t)info.id;
        b.state = info.state & MFS_GRAYED ? 0 : (uint8_t)TBSTATE_ENABLED;
        b.style = (uint8_t)(BTNS_AUTOSIZE | (info.type & MFT_SEPARATOR ? BTNS_SEP : 0));
        b.data = info.sub_menu;
        b.string = (int64_t)buttons.size();
        buttons.push_back(b);
    }
    if (!buttons.empty()) {
        int64_t first = qw_send(bar, TB_ADDSTRINGW, 0, (int64_t)(intptr_t)texts.c_str());
        for (QwTbButton &b : buttons) b.string += first;
    }
    qw_send(bar, WM_SETREDRAW, 0, 0);
    qw_send(bar, WM_SETFONT, qw_get_stock_object(DEFAULT_GUI_FONT), 0);
    if (subclass && !wprop_get(subclass, WPROP_MENUBAR_PROC)) wnd_subclass(subclass, WPROP_MENUBAR_PROC, menubar_wndproc);
    qw_send(bar, TB_SETBITMAPSIZE, 0, 0);
    while (qw_send(bar, TB_BUTTONCOUNT, 0, 0) > 0 && qw_send(bar, TB_DELETEBUTTON, 0, 0)) {}
    if (!menubar_cues_always()) qw_send(bar, TB_SETDRAWTEXTFLAGS, DT_HIDEPREFIX, DT_HIDEPREFIX);
    qw_send(bar, TB_ADDBUTTONSW, buttons.size(), (int64_t)(intptr_t)buttons.data());
    Word object = (Word)wprop_get(bar, WPROP_OBJECT);
    uint8_t *r = object ? gui_object_find(object) : nullptr;
    if (!r || !(gui_rec_u32(r, GREC_OPTIONS) & TC_STYLE_NO_REDRAW)) qw_send(bar, WM_SETREDRAW, 1, 0);
    qw_invalidate_rect(bar, nullptr, true);
    return bar;
}

int menubar_item_changed(QwHwnd bar, QwMenu menu, uint32_t command) {
    int64_t position = bar && menu ? qw_send(bar, TB_COMMANDTOINDEX, command, 0) : -1;
    uint32_t state = position >= 0 ? qw_get_menu_state(menu, command, MF_BYCOMMAND) : 0xFFFFFFFFu;
    if (state == 0xFFFFFFFFu) return 0;
    char16_t text[256] = {};
    qw_get_menu_string(menu, command, text, 256, MF_BYCOMMAND);
    QwTbButtonInfo info{};
    info.cb_size = sizeof info;
    info.mask = TBIF_TEXT | TBIF_BYINDEX;
    info.text = text[0] ? text : const_cast<char16_t *>(u" ");
    qw_send(bar, TB_SETBUTTONINFOW, (uint64_t)position, (int64_t)(intptr_t)&info);
    qw_send(bar, TB_ENABLEBUTTON, command, state & MF_GRAYED ? 0 : 1);
    qw_invalidate_rect(bar, nullptr, true);
    return 1;
}

QwHwnd menubar_create_toolbar(QwMenu menu, QwHwnd parent) {
    const uint64_t id = (uint64_t)(int64_t)MENUBAR_TOOLBAR_ID;
    for (QwHwnd c = qw_get_window(parent, GW_CHILD); c; c = qw_get_window(c, GW_HWNDNEXT))
        if (qw_get_window_long(c, GWL_ID) == MENUBAR_TOOLBAR_ID) {
            qw_destroy_window(c);
            break;
        }
    QwHwnd bar = qw_create_window(0, u"ToolbarWindow32", u"",
                                  WS_CHILD | WS_VISIBLE | TBSTYLE_LIST | TBSTYLE_FLAT | TBSTYLE_WRAPABLE |
                                      CCS_NODIVIDER | CCS_NORESIZE,
                                  0, 0, 0, 0, parent, id, 0);
    if (!bar) return 0;
    qw_send(bar, TB_BUTTONSTRUCTSIZE, sizeof(QwTbButton), 0);
    menubar_fill_from_menu(menu, bar, bar);
    return bar;
}

int32_t menubar_next_menu_button(QwHwnd bar, int32_t from, int32_t step) {
    int32_t n = (int32_t)qw_send(bar, TB_BUTTONCOUNT, 0, 0);
    if (n <= 0 || (step != 1 && step != -1)) return -1;
    int32_t start = from >= 0 && from < n ? from : (step > 0 ? -1 : n), tries = from >= 0 && from < n ? n - 1 : n;
    for (int32_t k = 1; k <= tries; k++) {
        int32_t pos = ((start + step * k) % n + n) % n;
        QwTbButton b{};
        if (menubar_button(bar, pos, &b) && (b.state & TBSTATE_ENABLED) && !(b.state & TBSTATE_HIDDEN) && b.data &&
            qw_get_menu_item_count((QwMenu)b.data) > 0)
            return pos;
    }
    return -1;
}

void menubar_switch_to(QwHwnd bar, int32_t position) {
    qw_send(bar, WM_CANCELMODE, 0, 0);
    menubar_release_all(bar);
    qw_send(bar, TB_SETHOTITEM, (uint64_t)-1, 0);
    qw_post(bar, MENUBAR_MSG_TRACK, (uint64_t)(int64_t)position, 0);
}

int menubar_track_popup(QwHwnd bar, int32_t position, QwMenu menu) {
    QwTbButton b{};
    if (!menu || !menubar_button(bar, position, &b) ||
        !qw_send(bar, TB_ISBUTTONENABLED, (uint64_t)(uint32_t)b.command, 0))
        return 0;
    menubar_state.button = position;
    QwRect r{};
    qw_send(bar, TB_GETITEMRECT, (uint64_t)position, (int64_t)(intptr_t)&r);
    QwPoint below{r.left, r.bottom};
    qw_client_to_screen(bar, &below);
    qw_send(bar, TB_PRESSBUTTON, (uint64_t)(uint32_t)b.command, 1);
    bool installed = false;
    if (!menubar_state.hook) {
        menubar_state.hook = qw_set_windows_hook_ex(WH_KEYBOARD, menubar_keyboard_hook, qw_thread_id());
        installed = menubar_state.hook != 0;
    }
    menubar_state.bar = bar;
    menubar_state.first_idle = false;
    qw_send(bar, TB_SETHOTITEM, (uint64_t)-1, 0);
    menubar_state.root = menu;
    qw_track_popup_menu(menu, TPM_LEFTBUTTON, below.x, below.y, bar);
    if (installed) {
        qw_unhook_windows_hook_ex(menubar_state.hook);
        menubar_state.hook = 0;
    }
    if (qw_is_window(bar)) qw_send(bar, TB_PRESSBUTTON, (uint64_t)(uint32_t)b.command, 0);
    menubar_state.button = -1;
    if (qw_is_window(bar)) menubar_show_prefixes(bar, false);
    return 1;
}

int64_t menubar_keyboard_hook(int32_t code, uint64_t wp, int64_t lp) {
    uint64_t hook = menubar_state.hook;
    if (code != HC_ACTION || (lp & (int64_t)0x80000000)) return qw_call_next_hook_ex(hook, code, wp, lp);
    int32_t direction = 0;
    switch (wp) {
    case VK_ESCAPE: menubar_step_out(); break;
    case VK_LEFT: {
        QwHwnd top = qw_menu_window_top();
        if (top && qw_get_owner(top)) menubar_step_out();
        else direction = -1;
        break;
    }
    case VK_RIGHT:
        if (menubar_state.popup && !menubar_highlights_submenu(menubar_state.popup)) direction = 1;
        break;
    default: break;
    }
    if (!direction || !qw_is_window(menubar_state.bar)) return qw_call_next_hook_ex(hook, code, wp, lp);
    QwHwnd bar = menubar_state.bar;
    int32_t next = menubar_next_menu_button(bar, menubar_state.button, direction);
    qw_send(bar, WM_CANCELMODE, 0, 0);
    menubar_release_all(bar);
    qw_post(bar, MENUBAR_MSG_TRACK, (uint64_t)(int64_t)next, 0);
    menubar_state.keyboard_moved = true;
    return 1;
}

void menubar_show_prefixes(QwHwnd bar, bool show) {
    if (menubar_cues_always()) return;
    qw_send(bar, TB_SETDRAWTEXTFLAGS, DT_HIDEPREFIX, show ? 0 : DT_HIDEPREFIX);
}

int32_t menubar_find_mnemonic(QwHwnd bar, char16_t ch) {
    qw_char_upper_buff(&ch, 1);
    for (int32_t i = (int32_t)qw_send(bar, TB_BUTTONCOUNT, 0, 0); i-- > 0;) {
        QwTbButton b{};
        std::u16string text;
        if (!menubar_button(bar, i, &b) || !(b.state & TBSTATE_ENABLED) || (b.state & TBSTATE_HIDDEN) ||
            !menubar_button_text(bar, i, text))
            continue;
        for (size_t k = 0; k + 1 < text.size(); k++) {
            if (text[k] != u'&') continue;
            if (text[k + 1] == ch) return i;
            k++;  // "&&" stands for the ampersand itself
        }
    }
    return -1;
}

int menubar_mnemonic(QwHwnd bar, char16_t ch) {
    if (!wprop_get(bar, WPROP_MENUBAR_PROC)) return 0;
    if (ch) {
        int32_t at = menubar_find_mnemonic(bar, ch);
        if (at < 0) return 0;
        menubar_state.keyboard_moved = false;
        qw_post(bar, MENUBAR_MSG_TRACK, (uint64_t)at, 0);
        return 1;
    }
    // Alt alone: into keyboard mode, or out of it.
    if (qw_send(bar, TB_GETHOTITEM, 0, 0) >= 0) {
        qw_send(bar, TB_SETHOTITEM, (uint64_t)-1, 0);
        menubar_give_focus_back(bar);
        return 1;
    }
    qw_send(bar, TB_SETHOTITEM, (uint64_t)(int64_t)menubar_next_menu_button(bar, -1, 1), 0);
    QwHwnd before = qw_get_focus();
    if (before && before != bar) {
        qw_set_focus(bar);
        wprop_set(bar, WPROP_MENUBAR_FOCUS, before);
    }
    return 0;
}

int64_t menubar_wndproc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    auto previous = (QwWndProc)(uintptr_t)wprop_get(h, WPROP_MENUBAR_PROC);
    if (!previous) return qw_def_window_proc(h, msg, wp, lp);
    switch (msg) {
    case WM_DESTROY:
        wnd_unsubclass(h, WPROP_MENUBAR_PROC);
        wprop_remove(h, WPROP_MENUBAR_FOCUS);
        if (menubar_state.bar == h) menubar_state.bar = 0;
        break;
    case WM_KILLFOCUS: menubar_show_prefixes(h, false); break;
    case WM_KEYDOWN: {
        int32_t hot = (int32_t)qw_send(h, TB_GETHOTITEM, 0, 0);
        switch (wp) {
        case VK_RETURN: case VK_DOWN:
            if (hot >= 0) menubar_switch_to(h, hot);
            return 0;
        case VK_ESCAPE:
            qw_send(h, TB_SETHOTITEM, (uint64_t)-1, 0);
            menubar_give_focus_back(h);
            return 0;
        case VK_LEFT: case VK_RIGHT:
            qw_send(h, TB_SETHOTITEM, (uint64_t)(int64_t)menubar_next_menu_button(h, hot, wp == VK_RIGHT ? 1 : -1), 0);
            return 0;
        default:
            if (wp >= 'A' && wp <= 'Z' && !qw_menu_window_top()) {
                menubar_mnemonic(h, (char16_t)wp);
                return 0;
            }
        }
        break;
    }
    case WM_INITMENUPOPUP:
        menubar_state.popup = (QwMenu)wp;
        qw_send(qw_get_parent(h), msg, wp, lp);
        break;
    case WM_MENUCHAR: return qw_send(qw_get_parent(h), msg, wp, lp);
    case WM_ENTERIDLE:
        if (wp == MSGF_MENU) menubar_enter_idle(h, (QwHwnd)lp);
        break;
    case WM_MENUSELECT:
        // The click that closed the menu must not open it again.
        if (!lp && (wp >> 16 & 0xFFFF) == 0xFFFF) {
            QwMsg m{};
            while (qw_peek(&m, h, WM_LBUTTONDOWN, WM_LBUTTONDOWN, PM_REMOVE)) {}
        }
        break;
    case WM_LBUTTONDOWN: {
        int64_t answer = qw_call_window_proc(previous, h, msg, wp, lp);
        menubar_state.keyboard_moved = false;
        QwPoint p{(int16_t)(lp & 0xFFFF), (int16_t)(lp >> 16 & 0xFFFF)};
        int32_t at = (int32_t)qw_send(h, TB_HITTEST, 0, (int64_t)(intptr_t)&p);
        if (at >= 0) qw_send(h, MENUBAR_MSG_TRACK, (uint64_t)at, 0);
        return answer;
    }
    case TB_ADDBUTTONSW:
        if (wp == 0) return 1;
        break;
    case MENUBAR_MSG_TRACK: {
        QwTbButton b{};
        int32_t position = (int32_t)(int64_t)wp;
        return menubar_button(h, position, &b) ? menubar_track_popup(h, position, (QwMenu)b.data) : 0;
    }
    case MENUBAR_MSG_FONT: qw_send(h, WM_SETFONT, (uint64_t)lp, 0); break;
    default: break;
    }
    return qw_call_window_proc(previous, h, msg, wp, lp);
}

int menubar_mnemonic_step(Word index, char16_t ch) {
    for (Word c = gui_first_child(index); c; c = gui_next_sibling(c, 0)) {
        uint8_t *r = gui_object_find(c);
        if (!r) continue;
        QwHwnd w = r[GREC_CLASS] == GC_TOOLCONTROL && r[GREC_KIND] == GK_WINDOW ? (QwHwnd)gui_object_hwnd(c) : 0;
        if ((w && menubar_mnemonic(w, ch)) || menubar_mnemonic_step(c, ch)) return 1;
    }
    return 0;
}

void menubar_prefix_step(Word index, bool show) {
    for (Word c = gui_first_child(index); c; c = gui_next_sibling(c, 0)) {
        uint8_t *r = gui_object_find(c);
        if (!r) continue;
        if (r[GREC_CLASS] == GC_TOOLCONTROL && r[GREC_KIND] == GK_WINDOW && gui_object_hwnd(c))
            menubar_show_prefixes((QwHwnd)gui_object_hwnd(c), show);
        menubar_prefix_step(c, show);
    }
}
