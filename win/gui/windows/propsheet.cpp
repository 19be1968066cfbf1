// PropertySheet and PropertyPage windows (see propsheet.h): the sheet's callback and procedure,
// the pages' dialog procedure, their placing, changed state, wizard buttons, painting and the
// active sheet's keyboard filter.
#include "gui/windows/propsheet.h"

#include <cwctype>

#include "controls/btnpaint.h"
#include "gui/create/create.h"
#include "gui/events/dq.h"
#include "gui/events/evmessage.h"
#include "gui/events/evqueue.h"
#include "gui/glue.h"
#include "gui/guiobj.h"
#include "gui/objlife.h"
#include "gui/props/coords.h"
#include "gui/windows/formproc.h"
#include "gui/windows/notify.h"
#include "gui/windows/repaint.h"
#include "gui/windows/winprops.h"
#include "host/controls/comctl.h"
#include "host/draw/gdi.h"
#include "host/draw/syscolor.h"
#include "host/window/classes.h"
#include "host/window/keyboard.h"
#include "host/window/nonclient.h"

Word psheet_being_made;
QwHwnd ppage_being_made;
QwHwnd psheet_active;

namespace {

const int PSHEET_EV_EXPOSE = 32, PSHEET_EV_CLOSE = 33, PSHEET_EV_PAGEAPPLY = 350, PSHEET_EV_PAGECANCEL = 351,
          PSHEET_EV_PAGEHELP = 352, PSHEET_EV_PAGEBACK = 353, PSHEET_EV_PAGENEXT = 354, PSHEET_EV_PAGEFINISH = 355,
          PSHEET_EV_PAGECHANGED = 356, PSHEET_EV_PAGEACTIVATE = 360, PSHEET_EV_PAGEDEACTIVATE = 361,
          PSHEET_EV_SETWIZARD = 365;
const uint32_t PSHEET_GF_HAS_HELP = 0x800;  // the sheet's HasHelp
const uint32_t PSHEET_WS_EX_CONTEXTHELP = 0x400;
const int32_t PSHEET_RECT_NOT_GIVEN = -2147483647 - 1;

// The procedure sheets had before they were subclassed (the first sheet's).
QwWndProc psheet_old_proc;

int64_t psheet_pass_on(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    return psheet_old_proc ? qw_call_window_proc(psheet_old_proc, h, msg, wp, lp) : qw_def_window_proc(h, msg, wp, lp);
}

bool psheet_is_page(Word index) { return index && gui_object_find(index) && gui_object_class(index) == GC_PROPERTYPAGE; }

uint32_t psheet_flags(Word index) {
    uint8_t *r = gui_object_find(index);
    return r ? gui_rec_flags(r) : 0;
}

void psheet_set_flag(Word index, uint32_t bit, bool on) {
    uint8_t *r = gui_object_find(index);
    if (r) gui_rec_set_u32(r, GREC_FLAGS, on ? gui_rec_flags(r) | bit : gui_rec_flags(r) & ~bit);
}

// A page's neighbours among the PropertyPage children of its sheet.
Word ppage_neighbour(Word page, bool later) {
    for (Word k = later ? gui_next_sibling(page, 0) : gui_prev_sibling(page, 0); k;
         k = later ? gui_next_sibling(k, 0) : gui_prev_sibling(k, 0))
        if (psheet_is_page(k)) return k;
    return 0;
}

// Whether a window is of a class (case ignored, as class names are).
bool psheet_class_is(QwHwnd w, const char16_t *name) {
    char16_t buf[32];
    int n = qw_get_class_name(w, buf, 32);
    for (int i = 0; i < n; i++, name++)
        if (!*name || std::towupper(buf[i]) != std::towupper(*name)) return false;
    return !*name;
}

// Closes the dropped list of every Combo under the window (a press on the sheet's frame).
void psheet_close_dropped(QwHwnd w) {
    for (QwHwnd c = qw_get_window(w, GW_CHILD); c; c = qw_get_window(c, GW_HWNDNEXT)) {
        Word obj = gui_window_object(c);
        bool combo = (obj && gui_object_find(obj) && gui_object_class(obj) == GC_COMBO) || psheet_class_is(c, u"COMBOBOX");
        if (combo && qw_send(c, CB_GETDROPPEDSTATE, 0, 0)) qw_send(c, CB_SHOWDROPDOWN, 0, 0);
        psheet_close_dropped(c);
    }
}

// Set while the program selects a page or makes the sheet: the pages' activation raises no
// events then.
int psheet_selecting;
bool psheet_quiet() { return psheet_selecting || gui_property_sheet_busy; }

// The page's result for the sheet: stored, and the notification handled.
int64_t ppage_result(QwHwnd page, int64_t result) {
    qw_set_window_long(page, DWLP_MSGRESULT, result);
    return 1;
}

// Close raised on the sheet; unless suppressed the sheet is asked to close. Answers whether it
// was suppressed.
bool ppage_close_sheet(Word page) {
    Word sheet = gui_parent_index(page);
    if (qdq_signal_event(PSHEET_EV_CLOSE, sheet)) return true;
    if (QwHwnd s = (QwHwnd)gui_object_hwnd(sheet)) qw_post(s, PSHEET_MSG_CLOSE, 0, 0);
    return false;
}

// The page's notifications from its sheet.
int64_t ppage_notify(Word page, QwHwnd h, const QwNmhdr *nm) {
    Word sheet = gui_parent_index(page);
    switch (nm->code) {
    case PSN_SETACTIVE: {
        if (psheet_is_wizard(h)) ppage_place(h);
        if (!psheet_quiet()) qdq_signal_event(PSHEET_EV_PAGEACTIVATE, page);
        uint8_t *s = gui_object_find(sheet);
        int style = s ? s[GREC_STYLE] : 0;
        if (gui_object_find(page) && (style == PSHEET_STYLE_WIZARD || style == PSHEET_STYLE_WIZARD97))
            psheet_set_wizard_default(page);
        return 0;
    }
    case PSN_KILLACTIVE:
        if (!psheet_quiet()) qdq_signal_event(PSHEET_EV_PAGEDEACTIVATE, page);
        return ppage_result(h, 0);
    case PSN_APPLY: {
        if ((psheet_flags(page) & (uint32_t)GUI_CHANGED_BIT) && !qdq_signal_event(PSHEET_EV_PAGEAPPLY, page)) ppage_set_changed(page, 0);
        if (!gui_object_find(page)) return ppage_result(h, PSNRET_NOERROR);
        bool ok = ((const QwPshNotify *)nm)->lparam != 0;
        if (!ok || ppage_neighbour(page, true)) return ppage_result(h, PSNRET_NOERROR);
        return ppage_result(h, ppage_close_sheet(page) ? PSNRET_INVALID_NOCHANGEPAGE : PSNRET_NOERROR);
    }
    case PSN_RESET:
        ppage_close_sheet(page);
        return ppage_result(h, 2);
    case PSN_HELP: qdq_signal_event(PSHEET_EV_PAGEHELP, page); return 0;
    case PSN_WIZBACK: qdq_signal_event(PSHEET_EV_PAGEBACK, page); return 0;
    case PSN_WIZNEXT: qdq_signal_event(PSHEET_EV_PAGENEXT, page); return 0;
    case PSN_WIZFINISH: qdq_signal_event(PSHEET_EV_PAGEFINISH, page); return ppage_result(h, 1);
    case PSN_QUERYCANCEL:
        // The answer is the page's own (cancel allowed), never an earlier notification's.
        qw_set_window_long(h, DWLP_MSGRESULT, 0);
        qdq_signal_event(PSHEET_EV_PAGECANCEL, page);
        return 1;
    default: {
        int64_t answer = gui_on_notify(page, h, nm->id, const_cast<QwNmhdr *>(nm));
        return answer == NOTIFY_NOT_HANDLED ? 0 : ppage_result(h, answer);
    }
    }
}

// The controls' messages to the page: what a container's procedure does with them.
bool ppage_common(Word page, QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp, int64_t *answer) {
    switch (msg) {
    case WM_COMMAND:
        if (!lp) return false;
        gui_on_command(page, h, wp, (QwHwnd)lp);
        *answer = 1;
        return true;
    case WM_DRAWITEM:
        if (!btn_draw_item((const QwDrawItem *)(intptr_t)lp)) return false;
        *answer = 1;
        return true;
    default: return false;
    }
}

// Alt and a letter on a page: the first control whose caption marks that letter ("&K") takes
// the focus, and a button among them is pressed.
void ppage_mnemonic(QwHwnd page, char16_t key) {
    for (QwHwnd c = qw_get_window(page, GW_CHILD); c; c = qw_get_window(c, GW_HWNDNEXT)) {
        std::u16string text(256, u'\0');
        text.resize((size_t)qw_get_window_text(c, text.data(), (int32_t)text.size()));
        size_t at = text.find(u'&');
        while (at != std::u16string::npos && at + 1 < text.size() && text[at + 1] == u'&') at = text.find(u'&', at + 2);
        if (at == std::u16string::npos || at + 1 >= text.size()) continue;
        if ((char16_t)std::towupper(text[at + 1]) != key) continue;
        if (!qw_is_window_visible(c) || !qw_is_window_enabled(c)) continue;
        qw_set_focus(c);
        Word obj = gui_window_object(c);
        if (obj && gui_object_class(obj) == GC_BUTTON) qdq_select_event(c, obj);
        return;
    }
}

}  // namespace

// ---- The sheet ----

int32_t psheet_init_callback(QwHwnd sheet, uint32_t msg, int64_t) {
    if (msg != PSCB_INITIALIZED || !sheet) return 0;
    Word index = psheet_being_made;
    uint8_t *r = index ? gui_object_find(index) : nullptr;
    if (!r) return 0;
    gui_attach_hwnd(sheet, (int64_t)index);
    gui_rec_set_u64(gui_object_get(index), GREC_HWND, sheet);
    uint32_t ex = (uint32_t)qw_get_window_long(sheet, GWL_EXSTYLE);
    if (!(gui_rec_flags(gui_object_get(index)) & PSHEET_GF_HAS_HELP)) qw_set_window_long(sheet, GWL_EXSTYLE, ex & ~PSHEET_WS_EX_CONTEXTHELP);
    qw_set_window_long(sheet, GWL_STYLE, qw_get_window_long(sheet, GWL_STYLE) | WS_CLIPCHILDREN);
    QwWndProc old = (QwWndProc)qw_set_window_long(sheet, GWL_WNDPROC, (int64_t)psheet_wndproc);
    if (!psheet_old_proc && old != psheet_wndproc) psheet_old_proc = old;
    return 0;
}

bool psheet_is_wizard(QwHwnd window) {
    Word index = window ? gui_window_object(window) : 0;
    if (psheet_is_page(index)) index = gui_parent_index(index);
    uint8_t *r = index ? gui_object_find(index) : nullptr;
    return r && r[GREC_CLASS] == GC_PROPERTYSHEET && r[GREC_STYLE] != PSHEET_STYLE_TABBED;
}

void ppage_place(QwHwnd page) {
    QwHwnd sheet = page ? qw_get_parent(page) : 0;
    if (!sheet) return;
    QwRect area{PSHEET_RECT_NOT_GIVEN, 0, 0, 0};
    if (psheet_is_wizard(page)) {
        QwHwnd divider = 0;
        for (QwHwnd c = qw_get_window(sheet, GW_CHILD); c && !divider; c = qw_get_window(c, GW_HWNDNEXT))
            if ((uint64_t)qw_get_window_long(c, GWL_ID) == PSHEET_DIVIDER_ID) divider = c;
        if (divider) {
            QwRect now = gui_window_rect_in(sheet, page), line = gui_window_rect_in(sheet, divider);
            int32_t m = now.left;
            area = QwRect{m, m, line.right, line.top - m};
        }
    } else if (QwHwnd tab = (QwHwnd)qw_send(sheet, PSM_GETTABCONTROL, 0, 0)) {
        QwRect r;
        qw_get_client_rect(tab, &r);
        qw_send(tab, TCM_ADJUSTRECT, 0, (int64_t)(intptr_t)&r);
        QwPoint a{r.left, r.top}, b{r.right, r.bottom};
        qw_client_to_screen(tab, &a);
        qw_client_to_screen(tab, &b);
        qw_screen_to_client(sheet, &a);
        qw_screen_to_client(sheet, &b);
        area = QwRect{a.x, a.y, b.x, b.y};
    }
    if (area.left == PSHEET_RECT_NOT_GIVEN) return;
    qw_set_window_pos(page, 0, area.left, area.top, qw_rect_width(area), qw_rect_height(area),
                      SWP_NOZORDER | SWP_NOACTIVATE);
}

int32_t psheet_place_pages(QwHwnd sheet) {
    int32_t n = 0;
    for (QwHwnd page; (page = (QwHwnd)qw_send(sheet, PSM_INDEXTOHWND, (uint64_t)n, 0)) != 0; n++) ppage_place(page);
    return n;
}

void psheet_resized(QwHwnd sheet, const QwRect &old_rect, const QwRect &new_rect) {
    int32_t dw = qw_rect_width(new_rect) - qw_rect_width(old_rect), dh = qw_rect_height(new_rect) - qw_rect_height(old_rect);
    if (dw || dh) {
        QwHwnd tab = (QwHwnd)qw_send(sheet, PSM_GETTABCONTROL, 0, 0);
        bool wizard = psheet_is_wizard(sheet);
        for (QwHwnd c = qw_get_window(sheet, GW_CHILD); c; c = qw_get_window(c, GW_HWNDNEXT)) {
            QwRect r = gui_window_rect_in(sheet, c);
            if (c == tab) {
                if (!wizard)
                    qw_set_window_pos(c, 0, r.left, r.top, qw_rect_width(r) + dw, qw_rect_height(r) + dh,
                                      SWP_NOZORDER | SWP_NOACTIVATE);
                continue;
            }
            bool button = psheet_class_is(c, u"BUTTON");
            qw_set_window_pos(c, 0, r.left + (button ? dw : 0), r.top + dh, qw_rect_width(r) + (button ? 0 : dw),
                              qw_rect_height(r), SWP_NOZORDER | SWP_NOACTIVATE);
        }
    }
    psheet_place_pages(sheet);
}

int64_t psheet_wndproc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    Word sheet = gui_window_object(h);
    switch (msg) {
    case WM_DESTROY:
        if (psheet_active == h) psheet_active = 0;
        if (psheet_old_proc) qw_set_window_long(h, GWL_WNDPROC, (int64_t)psheet_old_proc);
        break;
    case WM_ACTIVATE:
        if (wp & 0xFFFF) psheet_active = h;
        else if (psheet_active == h) psheet_active = 0;
        break;
    case WM_PAINT: dlgobj_paint(h); return 0;
    case WM_WINDOWPOSCHANGING: {
        const QwWindowPos *pos = (const QwWindowPos *)(intptr_t)lp;
        if (pos && !(pos->flags & SWP_NOSIZE)) {
            QwRect old;
            qw_get_window_rect(h, &old);
            psheet_resized(h, old, QwRect{old.left, old.top, old.left + pos->cx, old.top + pos->cy});
        }
        break;
    }
    case WM_NCLBUTTONDOWN: psheet_close_dropped(h); break;
    case WM_COMMAND:
        // OK from a menu or an accelerator presses the default Button as Enter would.
        if (!lp && (wp & 0xFFFF) == IDOK && sheet) {
            Word button = gui_form_default_button(sheet);
            QwHwnd w = button ? (QwHwnd)gui_object_hwnd(button) : 0;
            if (w && qw_is_window_enabled(w)) {
                qdq_select_event(w, button);
                return 0;
            }
        }
        break;
    case WM_NOTIFY: {
        // A wizard whose page finished it (the method of PageFinish) closes as a finished one.
        const QwNmhdr *nm = (const QwNmhdr *)(intptr_t)lp;
        bool finishing = nm && nm->code == PSN_WIZFINISH;
        int64_t answer = psheet_pass_on(h, msg, wp, lp);
        if (finishing && qw_is_window(h) && !qw_send(h, PSM_GETCURRENTPAGEHWND, 0, 0) &&
            qw_send(h, PSM_INDEXTOHWND, 0, 0))
            qw_post(h, PSHEET_MSG_CLOSE, 0, 0);
        return answer;
    }
    case PSHEET_MSG_CLOSE:
        if (sheet && gui_object_find(sheet)) gui_object_close(sheet);
        return 0;
    default: break;
    }
    return psheet_pass_on(h, msg, wp, lp);
}

// ---- Pages ----

int64_t ppage_dlgproc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    if (msg == WM_INITDIALOG) {
        ppage_being_made = h;
        return 0;
    }
    Word page = gui_window_object(h);
    if (!psheet_is_page(page)) return 0;
    int64_t answer = 0;
    if (ppage_common(page, h, msg, wp, lp, &answer)) return answer;
    switch (msg) {
    case WM_PAINT: dlgobj_paint(h); return 1;
    case WM_NOTIFY: {
        const QwNmhdr *nm = (const QwNmhdr *)(intptr_t)lp;
        return nm ? ppage_notify(page, h, nm) : 0;
    }
    case WM_HSCROLL:
        if (!(psheet_flags(page) & (uint32_t)GUI_CHANGED_BIT) && !qdq_signal_event(PSHEET_EV_PAGECHANGED, page, 0, 1))
            ppage_set_changed(page, 1);
        return 0;
    case PSM_QUERYSIBLINGS:
        if (lp) ++*(int32_t *)(intptr_t)lp;
        return 0;
    case PSHEET_MSG_ERASE: {
        const QwRect *r = (const QwRect *)(intptr_t)lp;
        if (wp && r) qw_fill_rect((QwHdc)wp, r, qw_get_sys_color_brush(COLOR_BTNFACE));
        return 1;
    }
    case PSHEET_MSG_MNEMONIC: ppage_mnemonic(h, (char16_t)wp); return 1;
    default: return 0;
    }
}

void gui_page_setup(QwHwnd page) { ppage_place(page); }

int ppage_set_changed(Word page, int changed) {
    if (!psheet_is_page(page)) return 1;
    psheet_set_flag(page, (uint32_t)GUI_CHANGED_BIT, changed != 0);
    QwHwnd sheet = (QwHwnd)gui_object_hwnd(gui_parent_index(page)), w = (QwHwnd)gui_object_hwnd(page);
    if (sheet) qw_send(sheet, changed ? PSM_CHANGED : PSM_UNCHANGED, w, 0);
    return 1;
}

Word gui_page_changed(Word index) {
    Word page = gui_property_page_of(index);
    if (!psheet_is_page(page)) return 0;
    if (!(psheet_flags(page) & (uint32_t)GUI_CHANGED_BIT) && !qdq_signal_event(PSHEET_EV_PAGECHANGED, page, 0, 1) && gui_object_find(page))
        ppage_set_changed(page, 1);
    return page;
}

void psheet_set_wizard_default(Word page) {
    Word sheet = gui_parent_index(page);
    bool back = ppage_neighbour(page, false) != 0, next = ppage_neighbour(page, true) != 0;
    if (qdq_signal_event(PSHEET_EV_SETWIZARD, sheet, 0, 0, back, next, !next)) return;
    uint32_t buttons = (back ? PSWIZB_BACK : 0) | (next ? PSWIZB_NEXT : PSWIZB_FINISH);
    if (QwHwnd s = (QwHwnd)gui_object_hwnd(sheet)) qw_send(s, PSM_SETWIZBUTTONS, 0, buttons);
}

int psheet_set_wizard(Word sheet, int32_t buttons, const char16_t *finish_text) {
    QwHwnd s = (QwHwnd)gui_object_hwnd(sheet);
    if (!s) return 1;
    qw_send(s, PSM_SETWIZBUTTONS, 0, buttons);
    if (finish_text && *finish_text) qw_send(s, PSM_SETFINISHTEXTW, 0, (int64_t)(intptr_t)finish_text);
    return 1;
}

Word psheet_current_page(Word sheet) {
    QwHwnd s = (QwHwnd)gui_object_hwnd(sheet);
    QwHwnd w = s ? (QwHwnd)qw_send(s, PSM_GETCURRENTPAGEHWND, 0, 0) : 0;
    Word page = w ? gui_window_object(w) : 0;
    return psheet_is_page(page) ? page : 0;
}

int psheet_select_page(Word page) {
    if (!psheet_is_page(page)) return 1;
    QwHwnd sheet = (QwHwnd)gui_object_hwnd(gui_parent_index(page)), w = (QwHwnd)gui_object_hwnd(page);
    uint64_t handle = w ? wprop_get(w, WPROP_PROPERTY_PAGE) : 0;
    if (!sheet || !handle) return 1;
    psheet_selecting++;
    qw_send(sheet, PSM_SETCURSEL, 0, (int64_t)handle);
    psheet_selecting--;
    return 1;
}

int32_t ppage_position(Word page) {
    Word parent = page ? gui_parent_index(page) : 0;
    int32_t at = 0;
    for (Word k = parent ? gui_first_child(parent) : 0; k; k = gui_next_sibling(k, 0)) {
        if (k == page) return psheet_is_page(k) ? at : -1;
        if (psheet_is_page(k)) at++;
    }
    return -1;
}

void ppage_set_tab_text(Word page, const char16_t *text) {
    int32_t at = ppage_position(page);
    QwHwnd sheet = (QwHwnd)gui_object_hwnd(gui_parent_index(page));
    QwHwnd tab = sheet && at >= 0 ? (QwHwnd)qw_send(sheet, PSM_GETTABCONTROL, 0, 0) : 0;
    if (!tab) return;
    QwTcItem item{TCIF_TEXT, 0, 0, const_cast<char16_t *>(text ? text : u""), 0, -1, 0};
    qw_send(tab, TCM_SETITEMW, (uint64_t)at, (int64_t)(intptr_t)&item);
}

// ---- Keyboard and painting ----

bool psheet_key_filter(const QwMsg *m) {
    if (!m || !psheet_active || !qw_is_window(psheet_active)) return false;
    if (m->hwnd != psheet_active && !qw_is_child(psheet_active, m->hwnd)) return false;
    bool mnemonic = (m->message == WM_SYSKEYDOWN && m->wparam != (uint64_t)VK_MENU && !gui_window_object(m->hwnd)) ||
                    (m->message == WM_SYSCHAR && m->wparam != u' ');
    if (!mnemonic) return false;
    QwHwnd page = (QwHwnd)qw_send(psheet_active, PSM_GETCURRENTPAGEHWND, 0, 0);
    if (!page) return false;
    qw_send(page, PSHEET_MSG_MNEMONIC, (uint64_t)std::towupper((wint_t)m->wparam), 0);
    return true;
}

void dlgobj_paint(QwHwnd window) {
    Word index = gui_window_object(window);
    if (!index || !gui_object_find(index)) {
        QwPaint ps{};
        if (qw_begin_paint(window, &ps)) qw_end_paint(window, &ps);
        return;
    }
    gui_paint_cache_drop(window);
    QwPaint ps{};
    if (!qw_begin_paint(window, &ps)) return;
    QwRect r = ps.paint;
    qw_end_paint(window, &ps);
    if (qw_rect_width(r) > 0 && qw_rect_height(r) > 0)
        qdq_signal_event(PSHEET_EV_EXPOSE, index, 0, r.top, r.left, qw_rect_height(r), qw_rect_width(r));
}
