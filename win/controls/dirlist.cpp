// The directory-list control (see dirlist.h).
#include "controls/dirlist.h"

#include <string>

#include "app.h"
#include "config.h"
#include "host/window/classes.h"
#include "host/window/dialogs.h"
#include "host/window/msgloop.h"
#include "session/winhelp.h"
#include "host/draw/font.h"
#include "gui/create/create.h"

namespace {

const uint32_t DIRLIST_COPY_SELECTION = 200;
const uint32_t DIRLIST_DLGC_WANTALLKEYS = 0x4, DIRLIST_EX_CONTROLPARENT = 0x10000;
const uint32_t DIRLIST_BIF_VALIDATE = 0x20, DIRLIST_BIF_EDITBOX = 0x10, DIRLIST_BIF_STATUSTEXT = 0x4;
QwWndProc dirlist_edit_proc = nullptr;

QwHwnd dirlist_child(QwHwnd h, int32_t id) {
    for (QwHwnd c = qw_get_window(h, GW_CHILD); c; c = qw_get_window(c, GW_HWNDNEXT))
        if (qw_get_window_long(c, GWL_ID) == id) return c;
    return 0;
}
std::u16string dirlist_text_of(QwHwnd w) {
    int n = qw_get_window_text_length(w);
    std::u16string s((size_t)n + 1, u'\0');
    qw_get_window_text(w, s.data(), n + 1);
    s.resize((size_t)n);
    return s;
}
std::u16string dirlist_entry(QwHwnd list, int64_t i) {
    int64_t n = qw_send(list, LB_GETTEXTLEN, (uint64_t)i, 0);
    if (n < 0) return u"";
    std::u16string s((size_t)n + 1, u'\0');
    qw_send(list, LB_GETTEXT, (uint64_t)i, (int64_t)(uintptr_t)s.data());
    s.resize((size_t)n);
    return s;
}

void dirlist_refresh(QwHwnd h) {
    QwHwnd list = dirlist_child(h, DIRLIST_LIST);
    bool on = qw_is_window_enabled(h);
    int64_t sel = qw_send(list, LB_GETCURSEL, 0, 0), count = qw_send(list, LB_GETCOUNT, 0, 0);
    bool text = qw_get_window_text_length(dirlist_child(h, DIRLIST_EDIT)) > 0;
    qw_enable_window(dirlist_child(h, DIRLIST_ADD), on && text);
    qw_enable_window(dirlist_child(h, DIRLIST_REMOVE), on && sel >= 0);
    qw_enable_window(dirlist_child(h, DIRLIST_UP), on && sel > 0);
    qw_enable_window(dirlist_child(h, DIRLIST_DOWN), on && sel >= 0 && sel < count - 1);
    for (int32_t id : {DIRLIST_BROWSE, DIRLIST_EDIT, DIRLIST_LIST}) qw_enable_window(dirlist_child(h, id), on);
}

void dirlist_changed(QwHwnd h) {
    QwHwnd parent = qw_get_parent(h);
    uint64_t id = (uint64_t)qw_get_window_long(h, GWL_ID) & 0xFFFF;
    if (parent) qw_send(parent, WM_COMMAND, (uint64_t)DIRLIST_CHANGED << 16 | id, (int64_t)h);
}

void dirlist_add(QwHwnd h) {
    QwHwnd edit = dirlist_child(h, DIRLIST_EDIT), list = dirlist_child(h, DIRLIST_LIST);
    std::u16string t = dirlist_text_of(edit);
    if (t.empty()) return;
    int64_t at = qw_send(list, LB_FINDSTRINGEXACT, (uint64_t)-1, (int64_t)(uintptr_t)t.c_str());
    if (at >= 0 && dirlist_entry(list, at) == t) {
        qw_send(list, LB_SETCURSEL, (uint64_t)at, 0);
    } else {
        qw_send(list, LB_INSERTSTRING, 0, (int64_t)(uintptr_t)t.c_str());
        qw_send(list, LB_SETCURSEL, 0, 0);
    }
    qw_set_window_text(edit, u"");
}

void dirlist_move(QwHwnd list, int64_t by) {
    int64_t sel = qw_send(list, LB_GETCURSEL, 0, 0), to = sel + by;
    if (sel < 0 || to < 0 || to >= qw_send(list, LB_GETCOUNT, 0, 0)) return;
    std::u16string t = dirlist_entry(list, sel);
    qw_send(list, LB_DELETESTRING, (uint64_t)sel, 0);
    qw_send(list, LB_INSERTSTRING, (uint64_t)to, (int64_t)(uintptr_t)t.c_str());
    qw_send(list, LB_SETCURSEL, (uint64_t)to, 0);
}

void dirlist_browse(QwHwnd h) {
    QwHwnd edit = dirlist_child(h, DIRLIST_EDIT);
    std::u16string start = dirlist_text_of(edit).substr(0, 259);
    if (start.empty())
        if (const char16_t *home = config_value(u"QUORVA")) start = home;
    QwBrowseInfo bi{h, start.c_str(), u"Select Directory",
                    BIF_NEWDIALOGSTYLE | DIRLIST_BIF_VALIDATE | DIRLIST_BIF_EDITBOX | DIRLIST_BIF_STATUSTEXT};
    char16_t path[260] = u"";
    if (qw_browse_for_folder(&bi, path)) qw_set_window_text(edit, path);
}

void dirlist_command(QwHwnd h, uint32_t id, uint32_t code) {
    QwHwnd list = dirlist_child(h, DIRLIST_LIST);
    switch (id) {
    case DIRLIST_BROWSE: dirlist_browse(h); break;
    case DIRLIST_ADD: dirlist_add(h), dirlist_changed(h); break;
    case DIRLIST_REMOVE: {
        int64_t sel = qw_send(list, LB_GETCURSEL, 0, 0);
        if (sel < 0) break;
        qw_send(list, LB_DELETESTRING, (uint64_t)sel, 0);
        int64_t count = qw_send(list, LB_GETCOUNT, 0, 0);
        if (count) qw_send(list, LB_SETCURSEL, (uint64_t)(sel < count ? sel : count - 1), 0);
        dirlist_changed(h);
        break;
    }
    case DIRLIST_UP: dirlist_move(list, -1), dirlist_changed(h); break;
    case DIRLIST_DOWN: dirlist_move(list, 1), dirlist_changed(h); break;
    case DIRLIST_LIST:
        if (code == LBN_SELCHANGE) qw_post(h, WM_COMMAND, DIRLIST_COPY_SELECTION, 0);
        break;
    case DIRLIST_COPY_SELECTION: {
        int64_t sel = qw_send(list, LB_GETCURSEL, 0, 0);
        if (sel >= 0) qw_set_window_text(dirlist_child(h, DIRLIST_EDIT), dirlist_entry(list, sel).c_str());
        break;
    }
    default: break;
    }
    dirlist_refresh(h);
}

// The edit: Enter adds, Up and Down move the list's selection, its text is selected on focus.
int64_t dirlist_edit_wndproc(QwHwnd e, uint32_t msg, uint64_t wp, int64_t lp) {
    bool plain = qw_get_key_state(VK_SHIFT) >= 0 && qw_get_key_state(VK_CONTROL) >= 0 && qw_get_key_state(VK_MENU) >= 0;
    QwHwnd h = qw_get_parent(e);
    if (msg == WM_GETDLGCODE && plain && wp == VK_RETURN) return DIRLIST_DLGC_WANTALLKEYS;
    if (msg == WM_KEYDOWN && plain && wp == VK_RETURN) {
        dirlist_command(h, DIRLIST_ADD, 0);
        return 0;
    }
    if (msg == WM_KEYDOWN && plain && (wp == VK_UP || wp == VK_DOWN)) {
        QwHwnd list = dirlist_child(h, DIRLIST_LIST);
        int64_t sel = qw_send(list, LB_GETCURSEL, 0, 0), count = qw_send(list, LB_GETCOUNT, 0, 0);
        int64_t to = sel < 0 ? 0 : sel + (wp == VK_UP ? -1 : 1);
        if (to >= 0 && to < count) {
            qw_send(list, LB_SETCURSEL, (uint64_t)to, 0);
            dirlist_command(h, DIRLIST_LIST, LBN_SELCHANGE);
        }
        return 0;
    }
    int64_t r = qw_call_window_proc(dirlist_edit_proc, e, msg, wp, lp);
    if (msg == WM_SETFOCUS) qw_send(e, EM_SETSEL, 0, -1);
    return r;
}

void dirlist_make_children(QwHwnd h) {
    struct Child {
        int32_t id;
        const char16_t *cls, *text;
        uint32_t style, ex;
    } children[] = {
        {DIRLIST_BROWSE, u"BUTTON", u"&Browse", BS_PUSHBUTTON | WS_TABSTOP, 0},
        {DIRLIST_ADD, u"BUTTON", u"&Add", BS_PUSHBUTTON | WS_TABSTOP, 0},
        {DIRLIST_REMOVE, u"BUTTON", u"&Remove", BS_PUSHBUTTON | WS_TABSTOP, 0},
        {DIRLIST_UP, u"BUTTON", u"Move &Up", BS_PUSHBUTTON | WS_TABSTOP, 0},
        {DIRLIST_DOWN, u"BUTTON", u"Move &Down", BS_PUSHBUTTON | WS_TABSTOP, 0},
        {DIRLIST_EDIT, u"EDIT", u"", ES_AUTOHSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE},
        {DIRLIST_LIST, u"LISTBOX", u"", LBS_NOTIFY | WS_VSCROLL | WS_HSCROLL | WS_TABSTOP,
         config_value_int(u"XPLookAndFeel", 1) ? WS_EX_STATICEDGE : WS_EX_CLIENTEDGE},
    };
    QwHwnd parent = qw_get_parent(h);
    int64_t font = parent ? qw_send(parent, WM_GETFONT, 0, 0) : 0;
    for (const Child &c : children) {
        QwHwnd w = qw_create_window(c.ex, c.cls, c.text, WS_CHILD | WS_VISIBLE | c.style, 0, 0, 10, 10, h, (uint64_t)c.id, 0);
        if (font) qw_send(w, WM_SETFONT, (uint64_t)font, 0);
        if (c.id == DIRLIST_EDIT)
            dirlist_edit_proc = (QwWndProc)qw_set_window_long(w, GWL_WNDPROC, (int64_t)dirlist_edit_wndproc);
    }
}

void dirlist_layout(QwHwnd h, int32_t width, int32_t height) {
    const int32_t row = DIRLIST_ROW, button = DIRLIST_BUTTON, gap = DIRLIST_GAP;
    int32_t left_w = width - gap - button, bx = width - button;
    struct Place {
        int32_t id, x, y, w, h;
    } places[] = {
        {DIRLIST_EDIT, 0, 0, left_w, row},
        {DIRLIST_LIST, 0, gap + row, left_w, height - row - gap},
        {DIRLIST_BROWSE, bx, 0, button, row},
        {DIRLIST_ADD, bx, row + gap, button, row},
        {DIRLIST_REMOVE, bx, (row + gap) * 2, button, row},
        {DIRLIST_UP, bx, (row + gap) * 3, button, row},
        {DIRLIST_DOWN, bx, (row + gap) * 4, button, row},
    };
    QwHdwp d = qw_begin_defer_window_pos(7);
    for (const Place &p : places)
        d = qw_defer_window_pos(d, dirlist_child(h, p.id), 0, p.x, p.y, p.w, p.h, SWP_NOZORDER | SWP_NOACTIVATE);
    qw_end_defer_window_pos(d);
}

}  // namespace

int64_t dirlist_wndproc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    switch (msg) {
    case WM_CREATE:
        dirlist_make_children(h);
        dirlist_refresh(h);
        return 0;
    case WM_SIZE: dirlist_layout(h, (int32_t)(lp & 0xFFFF), (int32_t)(lp >> 16 & 0xFFFF)); return 0;
    case WM_SETTEXT: {
        QwHwnd list = dirlist_child(h, DIRLIST_LIST);
        std::u16string piece;
        for (const char16_t *p = lp ? (const char16_t *)lp : u"";; p++) {
            if (*p == u'\r' || *p == u'\n' || !*p) {
                if (!piece.empty()) qw_send(list, LB_ADDSTRING, 0, (int64_t)(uintptr_t)piece.c_str());
                piece.clear();
                if (!*p) break;
            } else {
                piece.push_back(*p);
            }
        }
        dirlist_refresh(h);
        return 1;
    }
    case WM_GETTEXTLENGTH:
    case WM_GETTEXT: {
        QwHwnd list = dirlist_child(h, DIRLIST_LIST);
        std::u16string all;
        int64_t n = qw_send(list, LB_GETCOUNT, 0, 0), total = 0;
        for (int64_t i = 0; i < n; i++) {
            std::u16string e = dirlist_entry(list, i);
            total += (int64_t)e.size() + 2;
            if (i) all += u"\r\n";
            all += e;
        }
        if (msg == WM_GETTEXT && wp) {
            char16_t *out = (char16_t *)lp;
            size_t k = std::min(all.size(), (size_t)wp - 1);
            std::copy(all.begin(), all.begin() + (ptrdiff_t)k, out);
            out[k] = 0;
        }
        return total;
    }
    case WM_COMMAND: dirlist_command(h, (uint32_t)(wp & 0xFFFF), (uint32_t)(wp >> 16)); return 0;
    case WM_ENABLE: dirlist_refresh(h); return 0;
    default: return qw_def_window_proc(h, msg, wp, lp);
    }
}

QwHwnd dirlist_create(QwHwnd parent, uint64_t id, uint32_t style, int32_t x, int32_t y, int32_t width, int32_t height) {
    const char16_t *name = instance_class_name(u"QuorvaDirectoryList");
    if (!qw_class_exists(name)) {
        QwClassInfo info{name, dirlist_wndproc, CS_GLOBALCLASS, 0};
        if (qw_register_class(&info)) ClassUnregisterList.push_back(name);
    }
    return qw_create_window(DIRLIST_EX_CONTROLPARENT, name, u"", style, x, y, width, height, parent, id, 0);
}
