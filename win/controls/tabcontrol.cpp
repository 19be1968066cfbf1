// The TabControl, its TabButtons and pages, and the tab binding (see tabcontrol.h).
#include "controls/tabcontrol.h"

#include <algorithm>
#include <cstdlib>

#include "controls/pictures/imagelists.h"
#include "controls/textconv.h"
#include "gui/create/create.h"
#include "gui/events/dq.h"
#include "gui/events/evinput.h"
#include "gui/guiobj.h"
#include "gui/objhelp.h"
#include "gui/objlife.h"
#include "gui/props/coords.h"
#include "gui/props/objref.h"
#include "gui/windows/navigate.h"
#include "gui/windows/winprops.h"
#include "host/window/user.h"

namespace {

const int TABCTL_P_TABOBJ = 218, TABCTL_P_TABSIZE = 349;
const int WPROP_TAB_SIZE = 53;  // the control's TabSize (a TabSizeRecord)
const int TABCTL_CAPTION_UNITS = 255;

struct TabSizeRecord {
    double height, width;
};

bool tabctl_is_tab(Word index) {
    int c = index ? gui_object_class(index) : -1;
    return c == GC_TABBUTTON || c == GC_TABBTN;
}

QwHwnd tabctl_window(Word index) { return index ? (QwHwnd)gui_object_hwnd(index) : 0; }

uint32_t tabctl_style(QwHwnd h) { return (uint32_t)qw_get_window_long(h, GWL_STYLE); }

// Whether the object lies inside the ancestor.
bool tabctl_inside(Word object, Word ancestor) {
    for (Word i = object, n = 0; i && n < 100000; i = gui_parent_index(i), n++) {
        if (i == ancestor) return true;
        if (i <= GUI_ROOT) break;
    }
    return false;
}

struct TabctlPageSearch {
    Word tab;
};
int tabctl_page_named(Word index, void *arg) {
    return gui_object_class(index) == GC_SUBFORM && tab_of_page(index) == static_cast<TabctlPageSearch *>(arg)->tab;
}

void tabctl_show(Word index, bool show, bool in_place) {
    uint8_t *r = gui_object_find(index);
    QwHwnd w = tabctl_window(index);
    if (!r || !w) return;
    uint32_t f = gui_rec_flags(r);
    gui_rec_set_u32(r, GREC_FLAGS, show ? f | GF_VISIBLE : f & ~GF_VISIBLE);
    if (!show) qw_show_window(w, SW_HIDE);
    else if (in_place) qw_show_window(w, SW_SHOWNORMAL);
    else qw_set_window_pos(w, 0, 0, 0, 0, 0, SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// The first object inside the page that can take the focus, in child order.
Word tabctl_first_focusable(Word page) {
    for (Word c = gui_first_child(page); c; c = gui_next_sibling(c, 0)) {
        if (tabctl_window(c) && gui_can_focus(c, 0)) return c;
        if (Word inner = tabctl_first_focusable(c)) return inner;
    }
    return 0;
}

// After a new current tab: the focus into its page, unless the control keeps it.
void tabctl_move_focus(QwHwnd h, Word control, Word page) {
    if (!page) return;
    bool never = tabctl_style(h) & TCS_FOCUSNEVER;
    if (qw_get_focus() == h && !never) return;
    QwHwnd pw = tabctl_window(page);
    Word candidate = tabctl_first_focusable(page);
    QwHwnd cw = tabctl_window(candidate);
    bool related = cw && pw && (cw == pw || cw == qw_get_parent(pw) || qw_is_child(pw, cw));
    if (!candidate || !related) {
        if (never) {
            if (!gui_can_focus(page, 0)) return;
            candidate = page;
        } else {
            candidate = control;
        }
    }
    if (gui_can_focus(candidate, 0) && tabctl_window(candidate)) qw_set_focus(tabctl_window(candidate));
}

}  // namespace

// ---- The binding ----

Word tab_of_page(Word page) {
    if (!gui_object_find(page)) return 0;
    Word value = gui_held_value(page, GS_TABOBJ);
    Word tab = value ? gui_index_of_value(value) : 0;
    return tabctl_is_tab(tab) ? tab : 0;
}

Word tab_page_of_button(Word tab) {
    if (!tabctl_is_tab(tab)) return 0;
    TabctlPageSearch s{tab};
    return gui_find_object(tabctl_page_named, &s);
}

Word tab_current_of(Word container) {
    int c = gui_object_find(container) ? gui_object_class(container) : -1;
    if (c == GC_TABCONTROL) return tab_current_button(container);
    if (c == GC_TABBAR) return tab_of_page(container);
    return 0;
}

Word tab_page_holding(Word index) {
    for (Word i = index, n = 0; i > GUI_ROOT && n < 100000; i = gui_parent_index(i), n++) {
        int c = gui_object_class(i);
        if (c == GC_SUBFORM && tab_of_page(i)) return i;
        if (c == GC_FORM) break;
    }
    return 0;
}

int tab_on_current_page(Word index) {
    Word page = tab_page_holding(index);
    if (!page) return 1;
    Word tab = tab_of_page(page);
    return tab_current_of(gui_parent_index(tab)) == tab;
}

// ---- The TabControl ----

Word tab_current_button(Word control) {
    QwHwnd tabs = tabctl_window(control);
    if (!tabs) return 0;
    int64_t at = qw_send(tabs, TCM_GETCURSEL, 0, 0);
    QwTcItem item{TCIF_PARAM, 0, 0, nullptr, 0, 0, 0};
    if (at < 0 || !qw_send(tabs, TCM_GETITEMW, (uint64_t)at, (int64_t)(intptr_t)&item)) return 0;
    return gui_object_find((Word)item.param) ? (Word)item.param : 0;
}

Word tab_sync_tab_obj(Word control) {
    Word button = tab_current_button(control);
    if (button) gui_held_set(control, GS_TABOBJ, gui_object_space_name(button));
    return button;
}

int32_t tab_item_of_button(QwHwnd tabs, Word button) {
    if (!tabs || !button) return -1;
    for (int32_t i = (int32_t)qw_send(tabs, TCM_GETITEMCOUNT, 0, 0) - 1; i >= 0; i--) {
        QwTcItem item{TCIF_PARAM, 0, 0, nullptr, 0, 0, 0};
        if (qw_send(tabs, TCM_GETITEMW, (uint64_t)i, (int64_t)(intptr_t)&item) && (Word)item.param == button) return i;
    }
    return -1;
}

int tab_insert(QwHwnd tabs, Word button, int32_t position) {
    uint8_t *r = gui_object_find(button);
    if (!tabs || !r) return 0;
    gui_rec_set_u32(r, GREC_TAB_NUMBER, (uint32_t)std::max(position, 0));
    if (!(gui_rec_flags(r) & GF_VISIBLE)) return 1;
    char16_t text[TABCTL_CAPTION_UNITS];
    gui_text_to_wide(gui_held_value(button, GS_TEXT), text, TABCTL_CAPTION_UNITS);
    QwTcItem item{TCIF_TEXT | TCIF_IMAGE | TCIF_PARAM, 0, 0, text, 0, gui_first_image_index(button), (int64_t)button};
    int64_t at = qw_send(tabs, TCM_INSERTITEMW, (uint64_t)std::max(position, 0), (int64_t)(intptr_t)&item);
    if (at < 0) return 0;
    gui_rec_set_u32(gui_object_get(button), GREC_TAB_NUMBER, (uint32_t)at);
    tab_layout_pages(gui_window_object(tabs));
    return 1;
}

void tab_delete_button(Word button) {
    QwHwnd tabs = tabctl_window(gui_parent_index(button));
    int32_t item = tab_item_of_button(tabs, button);
    if (item >= 0) qw_send(tabs, TCM_DELETEITEM, (uint64_t)item, 0);
}

void tab_show_button(Word button) {
    uint8_t *r = gui_object_find(button);
    QwHwnd tabs = tabctl_window(gui_parent_index(button));
    if (!r || !tabs) return;
    int32_t item = tab_item_of_button(tabs, button);
    bool visible = gui_rec_flags(r) & GF_VISIBLE;
    if (visible && item < 0) tab_insert(tabs, button, (int32_t)gui_rec_u32(r, GREC_TAB_NUMBER));
    else if (!visible && item >= 0) qw_send(tabs, TCM_DELETEITEM, (uint64_t)item, 0);
}

void tab_set_image(Word button) {
    QwHwnd tabs = tabctl_window(gui_parent_index(button));
    int32_t item = tab_item_of_button(tabs, button);
    if (item < 0) return;
    QwTcItem rec{TCIF_IMAGE, 0, 0, nullptr, 0, gui_first_image_index(button), 0};
    qw_send(tabs, TCM_SETITEMW, (uint64_t)item, (int64_t)(intptr_t)&rec);
    qw_invalidate_rect(tabs, nullptr, true);
}

void tab_control_apply_sizes(Word control) { tab_set_size(control, gui_staging.tab_size[0], gui_staging.tab_size[1]); }

void tab_set_size(Word control, double height, double width) {
    uint8_t *r = gui_object_find(control);
    QwHwnd tabs = tabctl_window(control);
    if (!r || !tabs) return;
    auto *kept = reinterpret_cast<TabSizeRecord *>(wprop_get(tabs, WPROP_TAB_SIZE));
    if (!kept) {
        kept = static_cast<TabSizeRecord *>(calloc(1, sizeof(TabSizeRecord)));
        if (!kept) return;
        wprop_set_owned(tabs, WPROP_TAB_SIZE, kept);
    }
    *kept = TabSizeRecord{height, width};
    uint32_t style = tabctl_style(tabs);
    if (height != -1 && width != -1) {
        int coord = gui_effective_coord(r);
        const float ps[4] = {0, 0, (float)height, (float)width};
        QwRect px{};
        coord_rect_to_pixels(r, &px, ps, nullptr, coord < 0 ? COORD_REAL : coord);
        qw_set_window_long(tabs, GWL_STYLE, (int64_t)(style | TCS_FIXEDWIDTH));
        int64_t size = (int64_t)(uint16_t)qw_rect_width(px) | (int64_t)(uint16_t)qw_rect_height(px) << 16;
        qw_send(tabs, TCM_SETITEMSIZE, 0, size);
    } else {
        qw_set_window_long(tabs, GWL_STYLE, (int64_t)(style & ~TCS_FIXEDWIDTH));
    }
    qw_invalidate_rect(tabs, nullptr, true);
}

void tab_get_size(Word control, double *height, double *width) {
    uint8_t *r = gui_object_find(control);
    QwHwnd tabs = tabctl_window(control);
    auto *kept = tabs ? reinterpret_cast<TabSizeRecord *>(wprop_get(tabs, WPROP_TAB_SIZE)) : nullptr;
    *height = kept ? kept->height : -1, *width = kept ? kept->width : -1;
    QwRect first{};
    if (!r || !tabs || !(tabctl_style(tabs) & TCS_FIXEDWIDTH) || qw_send(tabs, TCM_GETITEMCOUNT, 0, 0) <= 0 ||
        !qw_send(tabs, TCM_GETITEMRECT, 0, (int64_t)(intptr_t)&first))
        return;
    int coord = gui_effective_coord(r);
    float ps[4];
    QwRect px{0, 0, qw_rect_width(first), qw_rect_height(first)};
    pixels_to_coord_rect(r, &px, ps, nullptr, coord < 0 ? COORD_REAL : coord);
    *height = ps[2], *width = ps[3];
    if (kept) *kept = TabSizeRecord{*height, *width};
}

void tab_adjust_rect(QwHwnd tabs, QwRect *r) {
    uint32_t style = tabctl_style(tabs);
    int side = style & TCS_VERTICAL ? (style & TCS_RIGHT ? 3 : 2) : (style & TCS_BOTTOM ? 4 : 1);
    QwRect given = *r;
    qw_send(tabs, TCM_ADJUSTRECT, 0, (int64_t)(intptr_t)r);
    if (side == 1) return;
    int32_t margin = r->top - given.top, count = (int32_t)qw_send(tabs, TCM_GETITEMCOUNT, 0, 0);
    int32_t most = 0;
    for (int32_t i = 0; i < (style & TCS_MULTILINE ? count : std::min(count, 1)); i++) {
        QwRect t{};
        if (!qw_send(tabs, TCM_GETITEMRECT, (uint64_t)i, (int64_t)(intptr_t)&t)) continue;
        most = std::max(most, side == 2 ? t.right - given.left : side == 3 ? given.right - t.left : given.bottom - t.top);
    }
    if (side == 2) r->left = given.left + most + margin;
    else if (side == 3) r->right = given.right - most - margin;
    else r->bottom = given.bottom - most - margin;
}

void tab_layout_pages(Word control) {
    QwHwnd tabs = tabctl_window(control);
    QwRect area{};
    if (!tabs || !qw_get_client_rect(tabs, &area) || area.right <= area.left || area.bottom <= area.top) return;
    tab_adjust_rect(tabs, &area);
    for (Word c = gui_first_child(control); c; c = gui_next_sibling(c, 0)) {
        QwHwnd w = gui_object_class(c) == GC_SUBFORM ? tabctl_window(c) : 0;
        if (w && qw_get_parent(w) == tabs)
            qw_set_window_pos(w, 0, area.left, area.top, qw_rect_width(area), qw_rect_height(area),
                              SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

void tab_show_page(Word control, Word page) {
    if (!tabctl_inside(page, control)) {
        tabctl_show(page, true, false);
        return;
    }
    for (Word c = gui_first_child(control); c; c = gui_next_sibling(c, 0)) {
        int cls = gui_object_class(c);
        if (cls == GC_SUBFORM && c != page) tabctl_show(c, false, true);
        if (cls == GC_TABBUTTON)
            if (Word other = tab_page_of_button(c); other && other != page && tabctl_inside(other, control))
                tabctl_show(other, false, true);
    }
    tabctl_show(page, true, true);
}

void tab_page_created(Word page) {
    Word tab = gui_object_class(page) == GC_SUBFORM ? tab_of_page(page) : 0;
    Word control = tab ? gui_parent_index(tab) : 0;
    if (gui_object_class(control) != GC_TABCONTROL) return;
    tab_layout_pages(control);
    if (tab_current_of(control) == tab) tab_show_page(control, page);
    else if (tabctl_inside(page, control)) tabctl_show(page, false, true);
}

void tab_select(Word container, Word tab) {
    if (gui_object_class(tab) == GC_TABBUTTON && gui_object_class(container) == GC_TABCONTROL) {
        QwHwnd tabs = tabctl_window(container);
        int32_t item = tab_item_of_button(tabs, tab);
        if (item >= 0) qw_send(tabs, TCM_SETCURSEL, (uint64_t)item, 0);
    }
}

int tab_on_notify(Word index, QwNmhdr *hdr, int64_t *answer) {
    if (hdr->code != TCN_SELCHANGE) return 0;
    *answer = 0;
    if (Word button = tab_current_button(index)) qdq_select_event((uint64_t)hdr->from, button);
    tab_layout_pages(index);
    return 1;
}

int64_t tab_control_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    // The binding, the input re-sent after its event and the base procedure are the common ones.
    uint32_t plain = msg;
    if (msg > WM_USER)
        if (int32_t input = qdq_map_deferred_message((int32_t)msg)) plain = (uint32_t)input;
    Word control = gui_window_object(h);
    switch (plain) {
    case TCM_SETCURSEL: {
        int64_t answer = gui_superclass_stand_in_proc(h, msg, wp, lp);
        if (!control) return answer;
        Word button = tab_current_button(control);
        Word page = tab_page_of_button(button);
        if (page) tab_show_page(control, page);
        tab_layout_pages(control);
        tab_sync_tab_obj(control);
        tabctl_move_focus(h, control, page);
        return answer;
    }
    case WM_SIZE: {
        int64_t answer = gui_superclass_stand_in_proc(h, msg, wp, lp);
        if (control) tab_layout_pages(control);
        return answer;
    }
    case WM_COMMAND: return qw_send(qw_get_parent(h), msg, wp, lp);
    default: return gui_superclass_stand_in_proc(h, msg, wp, lp);
    }
}

// ---- Properties ----

namespace {

Word tabctl_get_size(GetterCall &c) {
    if (c.cls != GC_TABCONTROL) return 0;
    double height = -1, width = -1;
    tab_get_size(c.index, &height, &width);
    return gui_pair_double(height, width);
}

int tabctl_apply_size(Word index, uint8_t *r, int) {
    if (r[GREC_CLASS] != GC_TABCONTROL) return 0;
    tab_set_size(index, gui_staging.tab_size[0], gui_staging.tab_size[1]);
    tab_layout_pages(index);
    return 0;
}

// A page bound to another tab: when its old tab was its container's current one, the new tab
// becomes current; a page bound to a tab that is not current is hidden.
int tabctl_apply_tab_obj(Word index, uint8_t *, int) {
    Word old = tab_of_page(index);
    Word container = old ? gui_parent_index(old) : 0;
    bool was_current = old && tab_current_of(container) == old;
    apply_move_held(index, GS_TABOBJ);
    Word now = tab_of_page(index);
    if (was_current && now && now != old) tab_select(gui_parent_index(now), now);
    // Otherwise it is placed and shown as a page made with that tab is: hidden unless current.
    else if (now != old) tab_page_created(index);
    return 0;
}

}  // namespace

void tab_getter_rows(GetterBranch *t) { t[TABCTL_P_TABSIZE] = tabctl_get_size; }

void tab_apply_rows(GuiApplyBranch *t) {
    t[TABCTL_P_TABSIZE] = tabctl_apply_size;
    t[TABCTL_P_TABOBJ] = tabctl_apply_tab_obj;
}
