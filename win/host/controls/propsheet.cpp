// Property sheets, modeless and modal: a "#32770" window holding a tab control and the buttons of
// its kind (OK, Cancel, Apply and Help; a wizard's Back, Next, Finish, Cancel and Help, its
// tab control hidden, a divider line above its buttons), and a page window per page under the
// tab control's display area. A page is made from its in-memory dialog template
// (dlgtemplate.h): a child "#32770" window with the template's controls, whose messages go to
// the page's dialog procedure first (an answer of 0 leaves them to the default procedure); it
// gets WM_INITDIALOG with its PROPSHEETPAGEW record. Page handles are numbers above 512 never
// used again; the sheet owns the pages added to it (removing a page or destroying the sheet
// frees them), a page never added is freed with qw_destroy_property_sheet_page.
//
// The buttons act on the pages through their notifications (comctl.h says which): the answer of
// a page is what its dialog procedure left in DWLP_MSGRESULT when it answered nonzero, else 0.
// Apply starts disabled and follows the pages marked changed; a wizard's Finish starts hidden
// and shows in place of Next when PSM_SETWIZBUTTONS asks for it. A sheet whose OK, Cancel or
// Finish was granted has no current page; the caller destroys it. A modal sheet disables its
// owner and runs its own loop until OK, Cancel or Finish is granted (the test driver of modal
// dialogs, qwt_dialog_driver, is handed the sheet first; when nothing can ever come, Cancel is
// pressed), then destroys itself and answers 1 for OK or Finish, 0 for Cancel.
//
// Holds: modeless and modal property sheets (qw_property_sheet, qw_property_sheet_proc): a "#32770" sheet
// with its tab control and buttons, pages from in-memory templates (qw_create_property_sheet_page,
// qw_destroy_property_sheet_page, qw_property_page_flags) with their dialog procedures,
// PSM_ADDPAGE, PSM_REMOVEPAGE, PSM_SETCURSEL, PSM_QUERYSIBLINGS, PSM_GETTABCONTROL,
// PSM_GETCURRENTPAGEHWND, PSM_INDEXTOHWND, PSM_CHANGED, PSM_UNCHANGED, PSM_SETWIZBUTTONS, PSM_PRESSBUTTON,
// PSM_SETFINISHTEXTW, PSM_CANCELTOCLOSE; the buttons' actions (propsheet_command) and the test
// driver's press (qwt_press_sheet_button).
#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/controls/comctl.h"
#include "host/draw/syscolor.h"
#include "host/window/dialogbox.h"
#include "host/window/dlgtemplate.h"
#include "host/window/msgloop.h"
#include "host/window/qwin_test.h"

namespace {

struct PropPageRecord {
    QwPropSheetPage psp;  // its title points into title
    std::u16string title;
    QwDlgTemplate tmpl;
    QwHwnd sheet, window;  // 0 until added
};
struct PropSheetModel {
    uint32_t flags = 0;
    QwHwnd tab = 0;
    std::vector<QwPropPage> pages;
    std::vector<QwHwnd> changed;  // the page windows marked changed (PSM_CHANGED)
    int32_t current = -1;
    bool ended = false;     // OK, Cancel or Finish granted: no current page
    bool accepted = false;  // the end was OK or Finish
    QwImageList icons = 0;  // the tabs' icons (PSP_USEHICON), made with the first
};
std::unordered_map<QwPropPage, PropPageRecord> propsheet_pages;
std::unordered_map<QwHwnd, QwPropPage> propsheet_page_windows;
std::unordered_map<QwHwnd, PropSheetModel> propsheet_models;
QwPropPage propsheet_next_page = 513;

const int32_t PROPSHEET_MARGIN = 7, PROPSHEET_BUTTON_W = 75, PROPSHEET_BUTTON_H = 23,
    PROPSHEET_MIN_W = 240, PROPSHEET_MIN_H = 120;

PropPageRecord *propsheet_page(QwPropPage p) {
    auto it = propsheet_pages.find(p);
    return it == propsheet_pages.end() ? nullptr : &it->second;
}

// The page window's procedure: the page's dialog procedure first.
int64_t propsheet_page_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    auto it = propsheet_page_windows.find(h);
    PropPageRecord *r = it == propsheet_page_windows.end() ? nullptr : propsheet_page(it->second);
    if (msg == WM_NCDESTROY && it != propsheet_page_windows.end()) {
        if (r) r->window = 0;
        propsheet_page_windows.erase(it);
        r = nullptr;
    }
    if (r && r->psp.dlg_proc) {
        int64_t answer = r->psp.dlg_proc(h, msg, wp, lp);
        if (answer || msg == WM_INITDIALOG) return answer;
    }
    return qw_def_window_proc(h, msg, wp, lp);
}

// The area pages take in the sheet's client coordinates.
QwRect propsheet_page_area(QwHwnd sheet, const PropSheetModel &m) {
    QwRect r;
    qw_get_window_rect(m.tab, &r);
    QwPoint a{r.left, r.top}, b{r.right, r.bottom};
    qw_screen_to_client(sheet, &a);
    qw_screen_to_client(sheet, &b);
    r = QwRect{a.x, a.y, b.x, b.y};
    if (!(m.flags & (PSH_WIZARD | PSH_WIZARD97))) qw_send(m.tab, TCM_ADJUSTRECT, 0, (int64_t)(intptr_t)&r);
    return r;
}

const char16_t *propsheet_title(const PropPageRecord &p) {
    return (p.psp.flags & PSP_USETITLE) && p.psp.title ? p.psp.title : p.tmpl.title.c_str();
}

bool propsheet_add(QwHwnd sheet, PropSheetModel &m, QwPropPage page) {
    PropPageRecord *p = propsheet_page(page);
    if (!p || p->sheet) return false;
    QwRect area = propsheet_page_area(sheet, m);
    uint32_t style = (p->tmpl.style & ~(uint32_t)(WS_POPUP | WS_CAPTION | WS_VISIBLE | WS_THICKFRAME)) | WS_CHILD;
    QwHwnd w = qw_create_window(p->tmpl.ex_style, u"#32770", u"", style, area.left, area.top, qw_rect_width(area),
                                qw_rect_height(area), sheet, 0, 0);
    if (!w) return false;
    p->sheet = sheet;
    p->window = w;
    propsheet_page_windows[w] = page;
    qw_set_window_long(w, GWL_WNDPROC, (int64_t)(intptr_t)propsheet_page_proc);
    qw_dlg_template_create_items(w, p->tmpl);
    qw_set_window_pos(w, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);  // above the tab control
    m.pages.push_back(page);
    QwTcItem tab{TCIF_TEXT, 0, 0, const_cast<char16_t *>(propsheet_title(*p)), 0, -1, 0};
    if ((p->psp.flags & PSP_USEHICON) && p->psp.icon) {
        // The page's icon goes into the tabs' image list, made with the first one.
        if (!m.icons && (m.icons = qw_image_list_create(qw_get_system_metrics(SM_CXSMICON), qw_get_system_metrics(SM_CYSMICON),
                                                        ILC_COLOR32 | ILC_MASK, 4, 4)))
            qw_send(m.tab, TCM_SETIMAGELIST, 0, m.icons);
        int32_t image = m.icons ? qw_image_list_replace_icon(m.icons, -1, p->psp.icon) : -1;
        if (image >= 0) tab.mask |= TCIF_IMAGE, tab.image = image;
    }
    qw_send(m.tab, TCM_INSERTITEMW, m.pages.size() - 1, (int64_t)(intptr_t)&tab);
    if ((p = propsheet_page(page)) && qw_window(w)) qw_send(w, WM_INITDIALOG, 0, (int64_t)(intptr_t)&p->psp);
    return true;
}

PropSheetModel *propsheet_model(QwHwnd sheet) {
    auto it = propsheet_models.find(sheet);
    return it == propsheet_models.end() ? nullptr : &it->second;
}

QwHwnd propsheet_page_window(const PropSheetModel &m, int32_t i) {
    if (i < 0 || i >= (int32_t)m.pages.size()) return 0;
    PropPageRecord *r = propsheet_page(m.pages[(size_t)i]);
    return r ? r->window : 0;
}

// A notification to a page: its dialog procedure's result when it answered nonzero, else 0.
int64_t propsheet_notify(QwHwnd sheet, QwHwnd page, int32_t code, int64_t lparam) {
    if (!page || !qw_is_window(page)) return 0;
    QwPshNotify n{{sheet, 0, code}, lparam};
    if (!qw_send(page, WM_NOTIFY, 0, (int64_t)(intptr_t)&n) || !qw_is_window(page)) return 0;
    return qw_get_window_long(page, DWLP_MSGRESULT);
}

// Shows page i; with ask, the current page may refuse to be left (PSN_KILLACTIVE) and the new
// one is told (PSN_SETACTIVE). The model is looked up again after every call out: a page's
// procedure may destroy the sheet.
bool propsheet_select(QwHwnd sheet, int32_t i, bool ask = true) {
    PropSheetModel *m = propsheet_model(sheet);
    if (!m || i < 0 || i >= (int32_t)m->pages.size()) return false;
    if (m->current == i) return true;
    QwHwnd old = m->current != i ? propsheet_page_window(*m, m->current) : 0;
    if (ask && old && propsheet_notify(sheet, old, PSN_KILLACTIVE, 0)) {
        if ((m = propsheet_model(sheet))) qw_send(m->tab, TCM_SETCURSEL, (uint64_t)m->current, 0);
        return false;
    }
    if (!(m = propsheet_model(sheet)) || i >= (int32_t)m->pages.size()) return false;
    if (old) qw_show_window(old, SW_HIDE);
    m->current = i;
    m->ended = false;
    qw_send(m->tab, TCM_SETCURSEL, (uint64_t)i, 0);
    QwHwnd now = propsheet_page_window(*m, i);
    if (now) qw_show_window(now, SW_SHOWNA);
    if (ask && now && now != old) propsheet_notify(sheet, now, PSN_SETACTIVE, 0);
    return true;
}

// The page at index wp, or the page lp when it is not 0; -1 for none.
int32_t propsheet_index(const PropSheetModel &m, uint64_t wp, int64_t lp) {
    if (lp) {
        auto it = std::find(m.pages.begin(), m.pages.end(), (QwPropPage)lp);
        return it == m.pages.end() ? -1 : (int32_t)(it - m.pages.begin());
    }
    return (int64_t)wp < (int64_t)m.pages.size() ? (int32_t)wp : -1;
}

QwHwnd propsheet_button(QwHwnd sheet, uint64_t id) {
    for (QwHwnd c = qw_get_window(sheet, GW_CHILD); c; c = qw_get_window(c, GW_HWNDNEXT))
        if ((uint64_t)qw_get_window_long(c, GWL_ID) == id) return c;
    return 0;
}

// Apply is enabled while a page is marked changed.
void propsheet_mark(QwHwnd sheet, QwHwnd page, bool changed) {
    PropSheetModel *m = propsheet_model(sheet);
    if (!m) return;
    auto at = std::find(m->changed.begin(), m->changed.end(), page);
    if (changed && at == m->changed.end() && page) m->changed.push_back(page);
    if (!changed && at != m->changed.end()) m->changed.erase(at);
    if (QwHwnd apply = propsheet_button(sheet, ID_APPLY_NOW)) qw_enable_window(apply, !m->changed.empty());
}

void propsheet_remove(QwHwnd sheet, PropSheetModel &m, int32_t i) {
    QwPropPage page = m.pages[(size_t)i];
    m.pages.erase(m.pages.begin() + i);
    qw_send(m.tab, TCM_DELETEITEM, (uint64_t)i, 0);
    if (PropPageRecord *p = propsheet_page(page)) {
        if (p->window) {
            propsheet_mark(sheet, p->window, false);
            qw_destroy_window(p->window);
        }
        propsheet_pages.erase(page);
    }
    if (m.current == i) {
        m.current = -1;
        propsheet_select(sheet, std::min(i, (int32_t)m.pages.size() - 1), false);
    } else if (m.current > i) {
        m.current--;
    }
}

// The wizard's buttons as PSM_SETWIZBUTTONS asks: Back enabled with PSWIZB_BACK; Finish shown
// in place of Next with PSWIZB_FINISH or PSWIZB_DISABLEDFINISH (disabled with the latter), Next
// shown otherwise and enabled with PSWIZB_NEXT.
void propsheet_wizard_buttons(QwHwnd sheet, uint32_t b) {
    QwHwnd back = propsheet_button(sheet, ID_PSBACK), next = propsheet_button(sheet, ID_PSNEXT),
           finish = propsheet_button(sheet, ID_PSFINISH);
    bool finishing = b & (PSWIZB_FINISH | PSWIZB_DISABLEDFINISH);
    if (back) qw_enable_window(back, b & PSWIZB_BACK);
    if (next) {
        qw_show_window(next, finishing ? SW_HIDE : SW_SHOWNA);
        qw_enable_window(next, b & PSWIZB_NEXT);
    }
    if (finish) {
        qw_show_window(finish, finishing ? SW_SHOWNA : SW_HIDE);
        qw_enable_window(finish, !(b & PSWIZB_DISABLEDFINISH));
    }
}

// The sheet ended (accepted: by OK or Finish): no current page, its page hidden.
void propsheet_end(QwHwnd sheet, bool accepted) {
    PropSheetModel *m = propsheet_model(sheet);
    if (!m) return;
    if (QwHwnd w = propsheet_page_window(*m, m->current)) qw_show_window(w, SW_HIDE);
    m->current = -1;
    m->ended = true;
    m->accepted = accepted;
}

// A notification to every page (their answers are not used).
void propsheet_tell_all(QwHwnd sheet, int32_t code) {
    PropSheetModel *m = propsheet_model(sheet);
    if (!m) return;
    std::vector<QwPropPage> pages = m->pages;  // a page may change the list while told
    for (QwPropPage p : pages)
        if (PropPageRecord *r = propsheet_page(p)) propsheet_notify(sheet, r->window, code, 0);
}

// OK (ok) or Apply: the current page may refuse to be left, then every page applies; a page
// answering PSNRET_INVALID_NOCHANGEPAGE is shown and stops it, PSNRET_INVALID stops it.
void propsheet_apply(QwHwnd sheet, bool ok) {
    PropSheetModel *m = propsheet_model(sheet);
    if (!m || m->current < 0) return;
    if (propsheet_notify(sheet, propsheet_page_window(*m, m->current), PSN_KILLACTIVE, 0)) return;
    std::vector<QwPropPage> pages = m->pages;  // a page may change the list while asked
    for (QwPropPage p : pages) {
        PropPageRecord *r = propsheet_page(p);
        QwHwnd w = r ? r->window : 0;
        int64_t answer = propsheet_notify(sheet, w, PSN_APPLY, ok ? 1 : 0);
        if (!(m = propsheet_model(sheet))) return;
        if (answer == PSNRET_INVALID_NOCHANGEPAGE) {
            auto at = std::find(m->pages.begin(), m->pages.end(), p);
            if (at != m->pages.end()) propsheet_select(sheet, (int32_t)(at - m->pages.begin()), false);
            return;
        }
        if (answer == PSNRET_INVALID) return;
    }
    if (ok) {
        propsheet_end(sheet, true);
    } else {
        m->changed.clear();
        propsheet_mark(sheet, 0, false);
    }
}

// The buttons' commands; asked: the current page is asked first (a press), else the command
// came from a page's own notification and only the move or the end is made.
void propsheet_command(QwHwnd sheet, uint64_t id, bool asked = true) {
    PropSheetModel *m = propsheet_model(sheet);
    if (!m || m->current < 0) return;
    QwHwnd page = propsheet_page_window(*m, m->current);
    switch (id) {
    case IDOK: propsheet_apply(sheet, true); return;
    case ID_APPLY_NOW: propsheet_apply(sheet, false); return;
    case IDCANCEL:
        if (propsheet_notify(sheet, page, PSN_QUERYCANCEL, 0)) return;
        propsheet_tell_all(sheet, PSN_RESET);
        propsheet_end(sheet, false);
        return;
    case IDHELP: propsheet_notify(sheet, page, PSN_HELP, 0); return;
    case ID_PSBACK: case ID_PSNEXT: {
        bool back = id == ID_PSBACK;
        int32_t from = m->current;
        if (asked && propsheet_notify(sheet, page, back ? PSN_WIZBACK : PSN_WIZNEXT, 0) == -1) return;
        if ((m = propsheet_model(sheet)) && m->current == from) propsheet_select(sheet, from + (back ? -1 : 1));
        return;
    }
    case ID_PSFINISH:
        if (asked && propsheet_notify(sheet, page, PSN_WIZFINISH, 0)) return;
        propsheet_end(sheet, true);
        return;
    default: return;
    }
}

void propsheet_buttons(QwHwnd sheet, uint32_t flags, int32_t w, int32_t y) {
    struct Button {
        uint64_t id;
        const char16_t *text;
        bool shown;
    };
    bool wizard = flags & (PSH_WIZARD | PSH_WIZARD97);
    const Button all[] = {
        {IDOK, u"OK", !wizard},
        {ID_PSBACK, u"< &Back", wizard},
        {ID_PSNEXT, u"&Next >", wizard},
        {ID_PSFINISH, u"Finish", wizard},
        {IDCANCEL, u"Cancel", true},
        {ID_APPLY_NOW, u"&Apply", !wizard && !(flags & PSH_NOAPPLYNOW)},
        {IDHELP, u"Help", (flags & PSH_HASHELP) != 0},
    };
    // A wizard's Finish takes Next's place, hidden until asked for.
    int32_t n = 0;
    for (const Button &b : all) n += b.shown && !(wizard && b.id == ID_PSFINISH);
    int32_t x = w - PROPSHEET_MARGIN - n * (PROPSHEET_BUTTON_W + PROPSHEET_MARGIN) + PROPSHEET_MARGIN;
    for (const Button &b : all) {
        if (!b.shown) continue;
        bool finish = wizard && b.id == ID_PSFINISH;
        if (finish) x -= PROPSHEET_BUTTON_W + PROPSHEET_MARGIN;
        uint32_t style = WS_CHILD | WS_TABSTOP | (finish ? 0 : WS_VISIBLE) | (b.id == ID_APPLY_NOW ? WS_DISABLED : 0);
        qw_create_window(0, u"Button", b.text, style, x, y, PROPSHEET_BUTTON_W, PROPSHEET_BUTTON_H, sheet, b.id, 0);
        x += PROPSHEET_BUTTON_W + PROPSHEET_MARGIN;
    }
    if (wizard)
        qw_create_window(0, u"Static", u"", WS_CHILD | WS_VISIBLE | SS_ETCHEDHORZ, 0, y - PROPSHEET_MARGIN - 2, w, 2,
                         sheet, QW_PS_DIVIDER_ID, 0);
}

}  // namespace

QwPropPage qw_create_property_sheet_page(const QwPropSheetPage *psp) {
    if (!psp || !(psp->flags & PSP_DLGINDIRECT) || !psp->resource) return 0;
    PropPageRecord r{*psp, psp->title ? psp->title : u"", {}, 0, 0};
    if (!qw_dlg_template_read(psp->resource, &r.tmpl)) return 0;
    QwPropPage page = propsheet_next_page++;
    PropPageRecord &kept = propsheet_pages.emplace(page, std::move(r)).first->second;
    kept.psp.title = psp->title ? kept.title.c_str() : nullptr;
    return page;
}

bool qw_destroy_property_sheet_page(QwPropPage page) {
    PropPageRecord *p = propsheet_page(page);
    if (!p || p->sheet) return false;
    propsheet_pages.erase(page);
    return true;
}

size_t qw_property_page_count() { return propsheet_pages.size(); }

uint32_t qw_property_page_flags(QwPropPage page) {
    const PropPageRecord *r = propsheet_page(page);
    return r ? r->psp.flags : 0;
}

namespace {

// The sheet made and shown; -1 when it could not be.
int64_t propsheet_make(const QwPropSheetHeader *psh) {
    if (!psh || psh->pages == 0) return -1;
    if ((psh->flags & PSH_PROPSHEETPAGE) ? !psh->ppsp : !psh->phpage) return -1;
    // The pages first: a page that cannot be made fails the sheet before any window exists.
    std::vector<QwPropPage> pages;
    bool made_here = psh->flags & PSH_PROPSHEETPAGE;
    for (uint32_t k = 0; k < psh->pages; k++) {
        QwPropPage p = made_here ? qw_create_property_sheet_page(&psh->ppsp[k]) : psh->phpage[k];
        PropPageRecord *r = propsheet_page(p);
        if (!r || r->sheet || std::find(pages.begin(), pages.end(), p) != pages.end()) {
            if (made_here)
                for (QwPropPage q : pages) qw_destroy_property_sheet_page(q);
            if (made_here && r && !r->sheet) qw_destroy_property_sheet_page(p);
            return -1;
        }
        pages.push_back(p);
    }
    if ((psh->flags & PSH_USECALLBACK) && psh->callback) psh->callback(0, PSCB_PRECREATE, 0);
    // As large as the largest page.
    int32_t pw = PROPSHEET_MIN_W, ph = PROPSHEET_MIN_H;
    for (QwPropPage p : pages) {
        const QwDlgTemplate &t = propsheet_page(p)->tmpl;
        QwRect r = qw_dlg_units_to_pixels(0, 0, t.cx, t.cy);
        pw = std::max(pw, r.right);
        ph = std::max(ph, r.bottom);
    }
    int32_t tab_h = QW_TAB_HEIGHT + 4, w = pw + 2 * PROPSHEET_MARGIN + 4, cy = ph + tab_h + PROPSHEET_MARGIN;
    int32_t h = cy + 2 * PROPSHEET_MARGIN + PROPSHEET_BUTTON_H;
    qw_dialog_classes_ensure();
    // w by h is the client area; the window is its frame around it.
    QwRect frame{0, 0, w, h};
    const uint32_t sheet_style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    qw_adjust_window_rect_ex(&frame, sheet_style, false, 0);
    QwHwnd sheet = qw_create_window(0, u"#32770", psh->caption ? psh->caption : u"", sheet_style, 0, 0,
                                    qw_rect_width(frame), qw_rect_height(frame), psh->parent, 0, 0);
    if (!sheet) {
        if (made_here)
            for (QwPropPage q : pages) qw_destroy_property_sheet_page(q);
        return -1;
    }
    qw_set_window_long(sheet, GWL_WNDPROC, (int64_t)(intptr_t)qw_property_sheet_proc);
    if ((psh->flags & PSH_USEHICON) && psh->icon) {
        qw_send(sheet, WM_SETICON, ICON_SMALL, (int64_t)psh->icon);
        qw_send(sheet, WM_SETICON, ICON_BIG, (int64_t)psh->icon);
    }
    PropSheetModel &m = propsheet_models[sheet];
    m.flags = psh->flags;
    bool wizard = psh->flags & (PSH_WIZARD | PSH_WIZARD97);
    QwRect client;
    qw_get_client_rect(sheet, &client);
    m.tab = qw_create_window(0, u"SysTabControl32", u"", WS_CHILD | WS_CLIPSIBLINGS | (wizard ? 0 : WS_VISIBLE),
                             PROPSHEET_MARGIN, PROPSHEET_MARGIN, client.right - 2 * PROPSHEET_MARGIN, cy, sheet,
                             QW_PS_TAB_ID, 0);
    propsheet_buttons(sheet, psh->flags, client.right, client.bottom - PROPSHEET_MARGIN - PROPSHEET_BUTTON_H);
    for (QwPropPage p : pages) {
        if (!qw_window(sheet)) return -1;
        PropSheetModel &mm = propsheet_models[sheet];
        if (!propsheet_add(sheet, mm, p)) {
            qw_destroy_window(sheet);
            if (made_here)
                for (QwPropPage q : pages) qw_destroy_property_sheet_page(q);
            return -1;
        }
    }
    if (!qw_window(sheet)) return -1;
    propsheet_select(sheet, (int32_t)std::min(psh->start_page, psh->pages - 1));
    if (!qw_window(sheet)) return -1;
    qw_show_window(sheet, SW_SHOW);
    if ((psh->flags & PSH_USECALLBACK) && psh->callback) psh->callback(sheet, PSCB_INITIALIZED, 0);
    return qw_window(sheet) ? (int64_t)sheet : -1;
}

bool propsheet_running(QwHwnd sheet) {
    PropSheetModel *m = propsheet_model(sheet);
    return m && !m->ended;
}

// A modal sheet's loop: until the sheet ends; 1 when it ended accepted.
int64_t propsheet_modal(QwHwnd sheet, QwHwnd owner) {
    bool owner_was_enabled = owner && qw_is_window_enabled(owner);
    if (owner_was_enabled) qw_enable_window(owner, false);
    if (void (*driver)(QwHwnd) = qwt_dialog_driver) {
        qwt_dialog_driver = nullptr;
        if (propsheet_running(sheet)) driver(sheet);
    }
    int32_t quit = qw_modal_loop(
        sheet, propsheet_running,
        [](QwHwnd s) {
            // Nothing can ever come: the user cancels.
            propsheet_command(s, IDCANCEL);
            if (propsheet_running(s)) propsheet_end(s, false);
        },
        [](QwHwnd s) { propsheet_end(s, false); });
    PropSheetModel *m = propsheet_model(sheet);
    int64_t result = m && m->accepted ? 1 : 0;
    if (owner_was_enabled && qw_is_window(owner)) qw_enable_window(owner, true);
    if (qw_is_window(sheet)) qw_destroy_window(sheet);
    if (quit >= 0) qw_post_quit(quit);  // the loop outside sees it too
    return result;
}

}  // namespace

int64_t qw_property_sheet(const QwPropSheetHeader *psh) {
    int64_t sheet = propsheet_make(psh);
    if (sheet < 0 || (psh->flags & PSH_MODELESS)) return sheet;
    QwHwnd owner = qw_is_window(psh->parent) ? psh->parent : 0;
    return propsheet_modal((QwHwnd)sheet, owner);
}

int64_t qw_property_sheet_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    auto it = propsheet_models.find(h);
    if (it == propsheet_models.end()) return qw_def_window_proc(h, msg, wp, lp);
    PropSheetModel &m = it->second;
    switch (msg) {
    case PSM_ADDPAGE: return propsheet_add(h, m, (QwPropPage)lp);
    case PSM_REMOVEPAGE: {
        int32_t i = propsheet_index(m, wp, lp);
        if (i < 0) return 0;
        propsheet_remove(h, m, i);
        return 1;
    }
    case PSM_SETCURSEL: {
        int32_t i = propsheet_index(m, wp, lp);
        if (i < 0) return 0;
        return propsheet_select(h, i);
    }
    case PSM_QUERYSIBLINGS: {
        std::vector<QwPropPage> pages = m.pages;  // a page may remove pages while asked
        for (QwPropPage p : pages) {
            PropPageRecord *r = propsheet_page(p);
            int64_t answer = r && r->window ? qw_send(r->window, PSM_QUERYSIBLINGS, wp, lp) : 0;
            if (answer) return answer;
        }
        return 0;
    }
    case PSM_GETTABCONTROL: return m.tab;
    case PSM_GETCURRENTPAGEHWND: return propsheet_page_window(m, m.current);
    case PSM_INDEXTOHWND: return propsheet_page_window(m, (int32_t)wp);
    case PSM_CHANGED: case PSM_UNCHANGED: propsheet_mark(h, (QwHwnd)wp, msg == PSM_CHANGED); return 0;
    case PSM_SETWIZBUTTONS: propsheet_wizard_buttons(h, (uint32_t)lp); return 0;
    case PSM_PRESSBUTTON: {
        static const uint64_t ids[] = {ID_PSBACK, ID_PSNEXT, ID_PSFINISH, IDOK, ID_APPLY_NOW, IDCANCEL};
        if (wp >= sizeof ids / sizeof ids[0]) return 0;
        QwHwnd button = propsheet_button(h, ids[wp]);
        if (button && qw_is_window_visible(button) && qw_is_window_enabled(button)) propsheet_command(h, ids[wp]);
        return 0;
    }
    case PSM_SETFINISHTEXTW: {
        // The text goes on Finish, which shows in place of Next, enabled.
        QwHwnd finish = propsheet_button(h, ID_PSFINISH);
        const char16_t *text = (const char16_t *)(intptr_t)lp;
        if (!finish || !text) return 0;
        qw_set_window_text(finish, text);
        propsheet_wizard_buttons(h, PSWIZB_FINISH | (qw_is_window_enabled(propsheet_button(h, ID_PSBACK)) ? PSWIZB_BACK : 0));
        return 0;
    }
    case PSM_CANCELTOCLOSE: {
        // Changes can no longer be undone: OK becomes Close and Cancel is disabled.
        if (QwHwnd ok = propsheet_button(h, IDOK)) qw_set_window_text(ok, u"Close");
        if (QwHwnd cancel = propsheet_button(h, IDCANCEL)) qw_enable_window(cancel, false);
        return 0;
    }
    case WM_COMMAND:
        // A button of the sheet's own clicked, or Enter and Escape in the sheet (no control sends those).
        if (((wp >> 16) & 0xFFFF) == BN_CLICKED && (lp ? qw_get_parent((QwHwnd)lp) == h : (wp & 0xFFFF) == IDOK || (wp & 0xFFFF) == IDCANCEL))
            propsheet_command(h, wp & 0xFFFF);
        return 0;
    case WM_NOTIFY: {
        const QwNmhdr *nm = (const QwNmhdr *)(intptr_t)lp;
        if (!nm) return 0;
        if (nm->from == m.tab && nm->code == TCN_SELCHANGING) {
            QwHwnd page = propsheet_page_window(m, m.current);
            return page && propsheet_notify(h, page, PSN_KILLACTIVE, 0) ? 1 : 0;
        }
        if (nm->from == m.tab && nm->code == TCN_SELCHANGE) {
            // The old page agreed at TCN_SELCHANGING.
            int32_t i = (int32_t)qw_send(m.tab, TCM_GETCURSEL, 0, 0);
            QwHwnd old = propsheet_page_window(m, m.current);
            if (i == m.current) return 0;
            if (old) qw_show_window(old, SW_HIDE);
            m.current = -1;
            propsheet_select(h, i, false);
            PropSheetModel *now = propsheet_model(h);
            if (now) propsheet_notify(h, propsheet_page_window(*now, i), PSN_SETACTIVE, 0);
            return 0;
        }
        bool from_page = nm->from && qw_get_parent(nm->from) == h && propsheet_page_windows.count(nm->from);
        if (from_page && (nm->code == PSN_WIZBACK || nm->code == PSN_WIZNEXT || nm->code == PSN_WIZFINISH))
            propsheet_command(h, nm->code == PSN_WIZBACK ? ID_PSBACK : nm->code == PSN_WIZNEXT ? ID_PSNEXT : ID_PSFINISH,
                              false);
        return 0;
    }
    case WM_NCDESTROY:
        // The page windows went with the sheet's children; their records go with the sheet.
        for (QwPropPage p : m.pages) propsheet_pages.erase(p);
        if (m.icons) qw_image_list_destroy(m.icons);
        propsheet_models.erase(it);
        return qw_def_window_proc(h, msg, wp, lp);
    default: return qw_def_window_proc(h, msg, wp, lp);
    }
}

bool qwt_press_sheet_button(QwHwnd sheet, uint64_t id) {
    QwHwnd b = propsheet_model(sheet) ? propsheet_button(sheet, id) : 0;
    if (!b || !qw_is_window_visible(b) || !qw_is_window_enabled(b)) return false;
    qw_send(sheet, WM_COMMAND, (uint64_t)id | ((uint64_t)BN_CLICKED << 16), (int64_t)b);
    return true;
}

void propsheet_reset() {
    propsheet_pages.clear();
    propsheet_page_windows.clear();
    propsheet_models.clear();
}
