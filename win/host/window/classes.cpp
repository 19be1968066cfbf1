// The system class table and the recording shell. A system class is registered into the
// class registry the first time its name is looked up (and again after the test driver's
// reset removed it), with CS_GLOBALCLASS in its style; a later model replaces its row's
// procedure in place.
#include "host/window/classes.h"

#include <unordered_map>

#include "host/controls/comctl.h"
#include "host/controls/richedit.h"
#include "host/controls/toolbar.h"
#include "host/draw/gdi.h"
#include "host/draw/syscolor.h"
#include "host/draw/text.h"
#include "host/window/input.h"
#include "host/window/msgloop.h"
#include "host/window/popupmenu.h"

namespace {

struct SysclassRow {
    const char16_t *name;
    QwWndProc proc;
    uint32_t style;
    uint32_t background;  // a system colour index + 1, 0 for none
};

const SysclassRow SysclassTable[] = {
    {u"Button", qw_button_proc, CS_DBLCLKS | CS_PARENTDC, COLOR_BTNFACE + 1},
    {u"Edit", qw_edit_proc, CS_DBLCLKS | CS_PARENTDC, COLOR_WINDOW + 1},
    {u"Static", qw_static_proc, CS_DBLCLKS | CS_PARENTDC, COLOR_BTNFACE + 1},
    {u"ListBox", qw_listbox_proc, CS_DBLCLKS | CS_PARENTDC, COLOR_WINDOW + 1},
    {u"ComboLBox", qw_listbox_proc, CS_DBLCLKS, COLOR_WINDOW + 1},
    {u"ComboBox", qw_combobox_proc, CS_DBLCLKS | CS_PARENTDC, COLOR_WINDOW + 1},
    {u"ScrollBar", qw_scrollbar_proc, CS_DBLCLKS | CS_PARENTDC, COLOR_BTNFACE + 1},
    {u"MDIClient", qw_mdi_client_proc, 0, COLOR_APPWORKSPACE + 1},
    {u"RichEdit20W", qw_richedit_proc, CS_DBLCLKS, COLOR_WINDOW + 1},
    {u"ComboBoxEx32", qw_comboex_proc, CS_DBLCLKS, COLOR_WINDOW + 1},
    {u"msctls_trackbar32", qw_trackbar_proc, 0, COLOR_BTNFACE + 1},
    {u"msctls_progress32", qw_shell_proc, 0, COLOR_BTNFACE + 1},
    {u"msctls_updown32", qw_updown_proc, 0, COLOR_BTNFACE + 1},
    {u"msctls_hotkey32", qw_shell_proc, 0, COLOR_WINDOW + 1},
    {u"SysTreeView32", qw_treeview_proc, CS_DBLCLKS, COLOR_WINDOW + 1},
    {u"SysListView32", qw_listview_proc, CS_DBLCLKS, COLOR_WINDOW + 1},
    {u"SysTabControl32", qw_tabctl_proc, CS_DBLCLKS, COLOR_BTNFACE + 1},
    {u"msctls_statusbar32", qw_statusbar_proc, 0, COLOR_BTNFACE + 1},
    {u"ReBarWindow32", qw_rebar_proc, CS_DBLCLKS, COLOR_BTNFACE + 1},
    {u"ToolbarWindow32", qw_toolbar_proc, CS_DBLCLKS, COLOR_BTNFACE + 1},
    {u"SysMonthCal32", qw_monthcal_proc, 0, COLOR_WINDOW + 1},
    {u"SysDateTimePick32", qw_datetime_proc, 0, COLOR_WINDOW + 1},
    {u"SysAnimate32", qw_animate_proc, 0, COLOR_BTNFACE + 1},
    {u"tooltips_class32", qw_tooltip_proc, 0, COLOR_INFOBK + 1},
    {u"#32768", qw_menu_window_proc, CS_SAVEBITS, COLOR_MENU + 1},
};

std::unordered_map<QwHwnd, std::vector<QwShellMsg>> sysclass_shell_log;
std::vector<std::u16string> sysclass_withheld;  // system classes a test made unknown

}  // namespace

void qwt_sysclass_withhold(const char16_t *name) {
    sysclass_withheld.emplace_back(name);
    qw_unregister_class(name);
}

bool sysclass_register(const char16_t *name) {
    if (!name) return false;
    for (const std::u16string &w : sysclass_withheld)
        if (qw_names_equal(w, name)) return false;
    for (const SysclassRow &r : SysclassTable)
        if (qw_names_equal(r.name, name)) {
            QwClassInfo c{r.name, r.proc, r.style | CS_GLOBALCLASS, r.background};
            return qw_register_class(&c) != 0;
        }
    return false;
}

int64_t qw_shell_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    if (msg == WM_NCDESTROY) {
        sysclass_shell_log.erase(h);
        return 0;
    }
    sysclass_shell_log[h].push_back({msg, wp, lp});
    // The window's text is kept as any window keeps it.
    if (msg == WM_SETTEXT || msg == WM_GETTEXT || msg == WM_GETTEXTLENGTH) return qw_def_window_proc(h, msg, wp, lp);
    return msg == WM_NCCREATE ? 1 : 0;
}

std::vector<QwShellMsg> qwt_shell_messages(QwHwnd h) {
    auto it = sysclass_shell_log.find(h);
    return it == sysclass_shell_log.end() ? std::vector<QwShellMsg>{} : it->second;
}

int64_t sysclass_notify(QwHwnd h, uint32_t code) {
    QwHwnd parent = qw_get_parent(h);
    if (!parent) return 0;
    return qw_send(parent, WM_COMMAND, qw_make_wparam((uint64_t)qw_get_window_long(h, GWL_ID), code), h);
}

void sysclass_reset() {
    sysclass_withheld.clear();
    qwt_edit_room(0);
    qwt_listbox_capacity(0);
    comctl_reset();
}

void comctl_reset() {
    imagelist_reset();
    propsheet_reset();
    toolbar_reset();
    rebar_reset();
    qwt_treeview_capacity(0);
    qwt_listview_capacity(0);
}

int64_t comctl_notify(QwHwnd h, QwNmhdr *hdr, int32_t code) {
    QwHwnd parent = qw_get_parent(h);
    if (!parent) return 0;
    hdr->from = h;
    hdr->id = (uint64_t)qw_get_window_long(h, GWL_ID);
    hdr->code = code;
    return qw_send(parent, WM_NOTIFY, hdr->id, (int64_t)(intptr_t)hdr);
}

bool comctl_drag_begins(QwHwnd h, uint32_t msg, int64_t lp) {
    if (msg != WM_LBUTTONDOWN && msg != WM_RBUTTONDOWN) return false;
    // A press nobody follows (a message sent by the program, no button held and nothing queued
    // after it) is no drag: waiting for one would wait for ever.
    QwMsg next;
    bool held = qw_get_key_state(msg == WM_LBUTTONDOWN ? VK_LBUTTON : VK_RBUTTON) & 0x8000;
    if (!held && !qw_peek(&next, 0, WM_MOUSEMOVE, WM_MBUTTONDBLCLK, PM_NOREMOVE)) return false;
    QwPoint p{(int16_t)(lp & 0xFFFF), (int16_t)((lp >> 16) & 0xFFFF)};
    return qw_client_to_screen(h, &p) && qw_drag_detect(h, p);
}

// ---- Label editing ----

namespace {

std::unordered_map<QwHwnd, QwWndProc> label_edit_previous;  // each label edit's own procedure

int64_t comctl_label_edit_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    auto at = label_edit_previous.find(h);
    QwWndProc previous = at == label_edit_previous.end() ? qw_edit_proc : at->second;
    switch (msg) {
    case WM_KEYDOWN:
        if (wp == VK_RETURN || wp == VK_ESCAPE) {
            qw_post(qw_get_parent(h), QW_LABEL_EDIT_END, wp == VK_RETURN, (int64_t)(uint64_t)h);
            return 0;
        }
        break;
    case WM_CHAR:
        if (wp == u'\r' || wp == 27) return 0;
        break;
    case WM_KILLFOCUS:
        qw_post(qw_get_parent(h), QW_LABEL_EDIT_END, 1, (int64_t)(uint64_t)h);
        break;
    case WM_NCDESTROY:
        label_edit_previous.erase(h);
        break;
    default: break;
    }
    return qw_call_window_proc(previous, h, msg, wp, lp);
}

}  // namespace

QwHwnd comctl_label_edit_begin(QwHwnd control, QwRect r, const char16_t *text) {
    QwHwnd e = qw_create_window(0, u"Edit", text ? text : u"", WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, r.left,
                                r.top, r.right - r.left, r.bottom - r.top, control, 1, 0);
    if (!e) return 0;
    if (int64_t font = qw_send(control, WM_GETFONT, 0, 0)) qw_send(e, WM_SETFONT, (uint64_t)font, 0);
    label_edit_previous[e] = (QwWndProc)qw_set_window_long(e, GWL_WNDPROC, (int64_t)comctl_label_edit_proc);
    qw_send(e, EM_SETSEL, 0, -1);
    qw_set_focus(e);
    return e;
}

std::u16string comctl_label_edit_take(QwHwnd control, QwHwnd edit) {
    std::u16string text;
    if (!qw_is_window(edit)) return text;
    text.resize((size_t)qw_get_window_text_length(edit) + 1);
    text.resize((size_t)qw_get_window_text(edit, text.data(), (int32_t)text.size()));
    if (qw_get_focus() == edit && qw_is_window(control)) qw_set_focus(control);
    qw_destroy_window(edit);
    return text;
}

int32_t comctl_copy_text(const char16_t *text, char16_t *buf, int32_t size) {
    if (!buf || size <= 0) return 0;
    int32_t n = 0;
    if (text && text != LPSTR_TEXTCALLBACKW)
        for (; n < size - 1 && text[n]; n++) buf[n] = text[n];
    buf[n] = 0;
    return n;
}

QwHdc sysclass_paint_box(QwHwnd h, QwPaint *ps, QwRect *client, QwHdc print) {
    QwHdc dc = print ? print : qw_begin_paint(h, ps);
    if (!dc) return 0;
    qw_get_client_rect(h, client);
    qw_frame_rect(dc, client, qw_get_sys_color_brush(COLOR_WINDOWFRAME));
    return dc;
}

