// The autocomplete pop-up and its owner's side (see acpopup.h).
//
// Plan: every owner gets one record and one pop-up, made on its first attach and gone with the
// owner (or message 9216); the pop-up is hidden and shown, never made again. The owner's
// subclass swallows what it handles and passes everything else on; the list box's subclass and
// the top-level window's subclass only add to what their windows do.
#include "ide/popups/acpopup.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "app.h"
#include "gui/windows/winprops.h"
#include "gui/windows/winutil.h"
#include "host/draw/dc.h"
#include "host/draw/font.h"
#include "host/draw/gdi.h"
#include "host/draw/syscolor.h"
#include "host/window/caret.h"
#include "host/window/classes.h"
#include "host/window/cursor.h"
#include "host/window/dlgnav.h"
#include "host/window/keyboard.h"
#include "ide/ideoptions.h"
#include "session/autocomplete.h"
#include "session/pump.h"
#include "session/winhelp.h"
#include "host/draw/dc.h"

namespace {

QwHwnd acpopup_owner_of(QwHwnd popup) { return (QwHwnd)(uintptr_t)qw_get_window_long(popup, GWL_USERDATA); }

void acpopup_hide(QwHwnd owner) { qw_send(owner, AC_MSG_SHOW, 0, 0); }

std::u16string acpopup_item_text(QwHwnd list, int64_t i) {
    int64_t n = qw_send(list, LB_GETTEXTLEN, (uint64_t)i, 0);
    if (n < 0) return std::u16string(1, 0);  // no text: marked by a lone NUL
    std::u16string t((size_t)n + 1, 0);
    qw_send(list, LB_GETTEXT, (uint64_t)i, (int64_t)(intptr_t)t.data());
    t.resize((size_t)n);
    return t;
}

// A key setting matches when it is set, its key is down (or is the key being handled) and the
// modifiers held are exactly its bits 8-10.
bool acpopup_key_matches(int32_t setting, int32_t key) {
    if (!setting) return false;
    int32_t vk = setting & 0xFF;
    if (vk != key && !(qw_get_key_state(vk) & 0x8000)) return false;
    kbd_read_modifiers();
    return (setting >> 8 & 7) == (KeyModifierFlags & 7);
}

int32_t acpopup_char_width(QwHwnd list) {
    QwHdc dc = qw_get_dc(list);
    if (!dc) return 8;
    QwGdiObj font = (QwGdiObj)qw_send(list, WM_GETFONT, 0, 0);
    QwGdiObj old = font ? qw_select_object(dc, font) : 0;
    QwTextMetric tm{};
    qw_get_text_metrics(dc, &tm);
    if (old) qw_select_object(dc, old);
    qw_release_dc(list, dc);
    return tm.tmAveCharWidth > 0 ? tm.tmAveCharWidth : 8;
}

bool acpopup_hide_child(QwHwnd child, int64_t) {
    if (AcpopupRecord *r = acpopup_record(child); r && r->popup) acpopup_hide(child);
    return true;
}

// The owner's record goes: the pop-up destroyed, the previous procedure back.
QwWndProc acpopup_detach(QwHwnd owner, AcpopupRecord *r) {
    QwWndProc previous = r->previous;
    if (r->popup && qw_is_window(r->popup)) qw_destroy_window(r->popup);
    r->popup = 0;
    qw_set_window_long(owner, GWL_WNDPROC, (int64_t)(intptr_t)previous);
    return previous;
}

// A zero-filled record under key 73 holding the window's previous procedure, proc installed.
AcpopupRecord *acpopup_subclass(QwHwnd window, QwWndProc proc) {
    auto *r = (AcpopupRecord *)calloc(1, sizeof(AcpopupRecord));
    if (!r) return nullptr;
    wprop_set_owned((uint64_t)window, WPROP_ACPOPUP, r);
    r->previous = (QwWndProc)(intptr_t)qw_get_window_long(window, GWL_WNDPROC);
    qw_set_window_long(window, GWL_WNDPROC, (int64_t)(intptr_t)proc);
    return r;
}

}  // namespace

AcpopupRecord *acpopup_record(QwHwnd owner) {
    return owner ? (AcpopupRecord *)(uintptr_t)wprop_get((uint64_t)owner, WPROP_ACPOPUP) : nullptr;
}

QwHwnd acpopup_list(QwHwnd owner) {
    AcpopupRecord *r = acpopup_record(owner);
    return r && r->popup ? wnd_child_with_id(r->popup, ACPOPUP_LIST_ID) : 0;
}

// ---- The pop-up window ----

QwHwnd acpopup_create(QwHwnd owner) {
    const char16_t *name = instance_class_name(u"QuorvaIntellisense");
    if (!qw_class_exists(name)) {
        QwClassInfo info{name, acpopup_window_proc, 0, 0};
        if (qw_register_class(&info)) ClassUnregisterList.push_back(name);
    }
    QwHwnd popup = qw_create_window(0, name, u"", WS_POPUP | WS_CLIPCHILDREN | WS_BORDER, 0, 0, ACPOPUP_WIDTH,
                                    ACPOPUP_HEIGHT, owner, 0, 0);
    if (popup) qw_set_window_long(popup, GWL_USERDATA, (int64_t)(uintptr_t)owner);
    return popup;
}

int64_t acpopup_window_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    switch (msg) {
    case WM_CREATE:
        if (QwHwnd list = qw_create_window(0, u"LISTBOX", u"", WS_CHILD | WS_VISIBLE | WS_VSCROLL | LBS_SORT | LBS_NOTIFY,
                                           0, 0, 0, 0, h, ACPOPUP_LIST_ID, 0))
            wnd_subclass(list, WPROP_ACPOPUP_LIST, acpopup_list_proc);
        break;
    case WM_MOUSEACTIVATE: return MA_NOACTIVATE;
    case WM_SETFONT:
        if (QwHwnd list = wnd_child_with_id(h, ACPOPUP_LIST_ID)) qw_send(list, WM_SETFONT, wp, lp);
        break;
    case WM_CTLCOLORLISTBOX:
        qw_set_bk_color((QwHdc)wp, qw_get_sys_color(COLOR_INFOBK));
        qw_set_bk_mode((QwHdc)wp, TRANSPARENT);
        return (int64_t)(uintptr_t)qw_get_sys_color_brush(COLOR_INFOBK);
    case ACPOPUP_ACCEPT:
        if (QwHwnd owner = acpopup_owner_of(h)) {
            focus_if_same_thread((uint64_t)owner);
            qw_send(owner, ACPOPUP_ACCEPT, 0, 0);
            qw_send(owner, AC_MSG_SHOW, 0, lp);
        }
        break;
    }
    return qw_def_window_proc(h, msg, wp, lp);
}

bool acpopup_attach(QwHwnd owner) {
    if (acpopup_record(owner)) return true;
    if (app_preview || !qw_is_window(owner)) return false;
    AcpopupRecord *r = acpopup_subclass(owner, acpopup_owner_proc);
    if (!r) return false;
    r->popup = acpopup_create(owner);
    // The frame's record holds only its previous procedure.
    QwHwnd top = wnd_top_level(owner);
    if (top && top != owner && !acpopup_record(top)) acpopup_subclass(top, acpopup_frame_proc);
    return true;
}

void acpopup_caret_moved(QwHwnd owner, int visible) {
    AcpopupRecord *r = acpopup_record(owner);
    if (!r || !r->popup || qw_is_window_visible(r->popup) != (visible != 0)) return;
    if (ac_refresh_pending) {
        ac_refresh_pending = 0;
        qw_send(owner, ACPOPUP_PLACE, 1, 0);
    } else {
        acpopup_hide(owner);
    }
}

// ---- The owner's side ----

int32_t acpopup_key_action(int32_t key) {
    const IdeOptions &o = ide_options;
    if (acpopup_key_matches(o.ac_common_key1, key)) return ACPOPUP_DO_COMMON;
    if (acpopup_key_matches(o.ac_complete_key1, key) || acpopup_key_matches(o.ac_complete_key2, key)) return ACPOPUP_DO_ACCEPT;
    if (acpopup_key_matches(o.ac_cancel_key1, key) || acpopup_key_matches(o.ac_cancel_key2, key)) return ACPOPUP_DO_CANCEL;
    return ACPOPUP_NONE;
}

int64_t acpopup_accept(QwHwnd owner) {
    AcpopupRecord *r = acpopup_record(owner);
    QwHwnd list = acpopup_list(owner);
    int64_t i = list ? qw_send(list, LB_GETCURSEL, 0, 0) : -1;
    if (!r || i < 0) return 1;
    std::u16string text = acpopup_item_text(list, i);
    if (text.size() == 1 && text[0] == 0) return 1;
    AcpopupAccepted a{text.c_str(), (int32_t)r->replace, (int32_t)qw_send(list, LB_GETITEMDATA, (uint64_t)i, 0)};
    qw_send(owner, ACPOPUP_ACCEPTED, 0, (int64_t)(intptr_t)&a);
    if (r->popup && qw_is_window_visible(r->popup)) acpopup_hide(owner);
    return 1;
}

int64_t acpopup_common_prefix(QwHwnd owner) {
    AcpopupRecord *r = acpopup_record(owner);
    QwHwnd list = acpopup_list(owner);
    int64_t i = list ? qw_send(list, LB_GETCURSEL, 0, 0) : -1;
    if (!r || i < 0 || i + 1 >= qw_send(list, LB_GETCOUNT, 0, 0)) return 1;
    std::u16string a = acpopup_item_text(list, i), b = acpopup_item_text(list, i + 1);
    size_t k = 0;
    while (k < a.size() && k < b.size() && a[k] == b[k]) k++;
    a.resize(k);
    AcpopupAccepted done{a.c_str(), (int32_t)r->replace, 0};
    qw_send(owner, ACPOPUP_ACCEPTED, 0, (int64_t)(intptr_t)&done);
    return 1;
}

void acpopup_size_list(QwHwnd owner, int32_t rows, int32_t columns) {
    AcpopupRecord *r = acpopup_record(owner);
    QwHwnd list = acpopup_list(owner);
    if (!r || !list) return;
    int32_t count = (int32_t)qw_send(list, LB_GETCOUNT, 0, 0), longest = 0;
    for (int32_t i = 0; i < count; i++) longest = std::max(longest, (int32_t)qw_send(list, LB_GETTEXTLEN, (uint64_t)i, 0));
    int32_t item = (int32_t)qw_send(list, LB_GETITEMHEIGHT, 0, 0);
    int32_t chars = std::min(columns, longest);
    if (chars < 7) chars = std::max(chars, 6);
    int32_t width = chars * acpopup_char_width(list) + 6;
    if (count > rows) width += qw_get_system_metrics(SM_CXVSCROLL);
    int32_t height = rows * item + item / 2;
    int64_t selected = qw_send(list, LB_GETCURSEL, 0, 0);
    qw_set_window_pos(list, 0, 0, 0, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    if (selected >= 0) qw_send(list, LB_SETCURSEL, (uint64_t)selected, 0);
    QwRect pr;
    qw_get_window_rect(r->popup, &pr);
    qw_set_window_pos(r->popup, 0, pr.left, pr.top, width + 2, height + 2, SWP_NOZORDER | SWP_NOACTIVATE);
}

int32_t acpopup_place(QwHwnd owner, QwPoint point, int refill, int64_t parameter) {
    AcpopupRecord *r = acpopup_record(owner);
    if (!r || !r->popup) return 0;
    QwRect now;
    qw_get_window_rect(r->popup, &now);
    qw_client_to_screen(owner, &point);
    QwRect at{point.x + ACPOPUP_CARET_GAP, point.y, point.x + ACPOPUP_CARET_GAP + (now.right - now.left),
              point.y + (now.bottom - now.top)};
    if (!refill && at.left == now.left && at.top == now.top) return 1;
    QwHwnd list = acpopup_list(owner);
    int32_t show = 1;
    if (refill && list) {
        r->replace = 0;
        qw_send(list, LB_RESETCONTENT, 0, 0);
        qw_send(list, WM_SETREDRAW, 0, 0);
        show = qw_send(owner, ACPOPUP_FILL, (uint64_t)r->popup, parameter) != 0;
        if (!(r = acpopup_record(owner)) || !qw_is_window(list)) return 0;
        qw_send(list, WM_SETREDRAW, 1, 0);
        qw_invalidate_rect(list, nullptr, true);
        int32_t count = (int32_t)qw_send(list, LB_GETCOUNT, 0, 0);
        acpopup_size_list(owner, std::min<int32_t>(r->rows, count), r->columns);
        qw_get_window_rect(r->popup, &now);
        at.right = at.left + (now.right - now.left);
        at.bottom = at.top + (now.bottom - now.top);
    }
    if (show) {
        AcpopupPlacing p{show, at};
        qw_send(owner, ACPOPUP_PLACING, (uint64_t)(uintptr_t)&p, (int64_t)(intptr_t)&p.rect);
        show = p.show;
        if (show) {
            qw_set_window_pos(r->popup, 0, p.rect.left, p.rect.top, p.rect.right - p.rect.left, p.rect.bottom - p.rect.top,
                              SWP_NOZORDER | SWP_NOACTIVATE);
            if (list && qw_send(list, LB_GETCURSEL, 0, 0) < 0) qw_send(list, LB_SETCURSEL, 0, 0);
        }
    }
    qw_send(owner, AC_MSG_SHOW, list && qw_send(list, LB_GETCOUNT, 0, 0) > 0, 0);
    return show;
}

int32_t acpopup_place_at_caret(QwHwnd owner, int refill, int64_t parameter) {
    const QwCaret *c = qw_caret();
    QwPoint p{0, 0};
    if (c && c->window == owner) p = QwPoint{c->x, c->y};
    return acpopup_place(owner, p, refill, parameter);
}

int64_t acpopup_owner_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    AcpopupRecord *r = acpopup_record(h);
    if (!r) return qw_def_window_proc(h, msg, wp, lp);
    QwWndProc previous = r->previous;
    QwHwnd popup = r->popup, list = acpopup_list(h);
    bool shown = popup && qw_is_window_visible(popup);
    switch (msg) {
    case WM_DESTROY:
    case ACPOPUP_DESTROY: {
        acpopup_detach(h, r);
        int64_t answer = qw_call_window_proc(previous, h, msg, wp, lp);
        wprop_remove((uint64_t)h, WPROP_ACPOPUP);
        return answer;
    }
    case AC_MSG_ADD: {
        const AcCandidate *item = (const AcCandidate *)(intptr_t)lp;
        if (!list || !item || !item->text) return 0;
        if ((item->flags & AC_ITEM_UNIQUE)) {
            // The list's exact search ignores case: the texts are compared as they stand.
            int64_t n = qw_send(list, LB_GETCOUNT, 0, 0);
            for (int64_t i = 0; i < n; i++)
                if (acpopup_item_text(list, i) == item->text) return 0;
        }
        int64_t at = qw_send(list, LB_ADDSTRING, 0, (int64_t)(intptr_t)item->text);
        if (at < 0) return 0;
        if (item->data) qw_send(list, LB_SETITEMDATA, (uint64_t)at, item->data);
        return 1;
    }
    case AC_MSG_SHOW:
        if (!popup) break;
        if (wp) qw_show_window(popup, SW_SHOWNOACTIVATE);
        else if (shown) qw_show_window(popup, SW_HIDE);
        break;
    case AC_MSG_REPLACE: r->replace = (uint32_t)wp; break;
    case ACPOPUP_ACCEPT: return acpopup_accept(h);
    case ACPOPUP_PLACE:
        acpopup_place_at_caret(h, wp != 0, 0);
        if (!acpopup_record(h)) return 0;
        break;
    case AC_MSG_PRESELECT: {
        int64_t i = list ? qw_send(list, LB_FINDSTRING, (uint64_t)-1, lp) : -1;
        if (i >= 0) qw_send(list, LB_SETCURSEL, (uint64_t)i, 0);
        return i < 0 ? -1 : i;
    }
    case AC_MSG_SIZE:
        r->rows = (uint16_t)(wp >> 16 & 0xFFFF);
        r->columns = (uint16_t)(wp & 0xFFFF);
        break;
    case ACPOPUP_KEY_ACTION:
        if (!shown) return 0;
        return acpopup_key_matches(ide_options.ac_eval_key1, 0) ? ACPOPUP_DO_EVAL : acpopup_key_action();
    case WM_KEYDOWN:
        if (!shown) break;
        if (wp == VK_PRIOR || wp == VK_NEXT || wp == VK_UP || wp == VK_DOWN) {
            if (list) qw_send(list, WM_KEYDOWN, wp, lp);
            return 0;
        }
        switch (acpopup_key_matches(ide_options.ac_eval_key1, (int32_t)wp) ? ACPOPUP_DO_EVAL : acpopup_key_action((int32_t)wp)) {
        case ACPOPUP_DO_ACCEPT: acpopup_accept(h); return 0;
        case ACPOPUP_DO_CANCEL: acpopup_hide(h); return 0;
        case ACPOPUP_DO_COMMON: acpopup_common_prefix(h); return 0;
        case ACPOPUP_DO_EVAL: acpopup_place_at_caret(h, 1, 1); return 0;
        default: break;
        }
        break;
    case WM_KILLFOCUS:
        if ((QwHwnd)wp != popup && (!list || (QwHwnd)wp != list)) acpopup_hide(h);
        break;
    case WM_MOVE:
    case WM_SIZE:
    case WM_SYSKEYDOWN:
    case WM_SYSCOMMAND: acpopup_hide(h); break;
    }
    return qw_call_window_proc(previous, h, msg, wp, lp);
}

int64_t acpopup_list_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    auto previous = (QwWndProc)(uintptr_t)wprop_get((uint64_t)h, WPROP_ACPOPUP_LIST);
    if (!previous) return qw_def_window_proc(h, msg, wp, lp);
    switch (msg) {
    case WM_KEYDOWN:
        if (wp == VK_RETURN) {
            qw_send(qw_get_parent(h), ACPOPUP_ACCEPT, 0, 0);
            return 0;
        }
        break;
    case WM_VSCROLL:
        if ((wp & 0xFFFF) == SB_LINEUP) wp = (wp & ~(uint64_t)0xFFFF) | SB_PAGEUP;
        else if ((wp & 0xFFFF) == SB_LINEDOWN) wp = (wp & ~(uint64_t)0xFFFF) | SB_PAGEDOWN;
        break;
    case WM_LBUTTONUP: {
        int64_t answer = qw_call_window_proc(previous, h, msg, wp, lp);
        if (QwHwnd popup = qw_get_parent(h)) qw_send(popup, ACPOPUP_ACCEPT, 0, 0);
        return answer;
    }
    case WM_DESTROY:
        wnd_unsubclass(h, WPROP_ACPOPUP_LIST);
        return qw_call_window_proc(previous, h, msg, wp, lp);
    }
    return qw_call_window_proc(previous, h, msg, wp, lp);
}

int64_t acpopup_frame_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    AcpopupRecord *r = acpopup_record(h);
    if (!r) return qw_def_window_proc(h, msg, wp, lp);
    QwWndProc previous = r->previous;
    switch (msg) {
    case WM_MOVE:
    case WM_SIZE:
    case WM_SYSCOMMAND: qw_enum_child_windows(h, acpopup_hide_child, 0); break;
    case WM_DESTROY: {
        qw_set_window_long(h, GWL_WNDPROC, (int64_t)(intptr_t)previous);
        int64_t answer = qw_call_window_proc(previous, h, msg, wp, lp);
        wprop_remove((uint64_t)h, WPROP_ACPOPUP);
        return answer;
    }
    }
    return qw_call_window_proc(previous, h, msg, wp, lp);
}
