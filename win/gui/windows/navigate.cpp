// Keyboard navigation between objects (see navigate.h).
#include "gui/windows/navigate.h"

#include "controls/bars/bars.h"
#include "controls/tabcontrol.h"
#include "gui/guiobj.h"
#include "gui/windows/winprops.h"
#include "host/controls/comctl.h"
#include "host/window/user.h"


static uint32_t navigate_flags(Word i) { return gui_rec_flags(gui_object_find(i)); }
static bool navigate_window_of(Word i, int cls) {
    uint8_t *r = gui_object_find(i);
    return r && r[GREC_KIND] == GK_WINDOW && r[GREC_CLASS] == cls;
}
static int navigate_class(Word i) {
    uint8_t *r = gui_object_find(i);
    return r && r[GREC_KIND] == GK_WINDOW ? r[GREC_CLASS] : -1;
}
static int navigate_state(Word i) { return (int)((navigate_flags(i) & GF_STATE) >> GF_STATE_SHIFT); }
static bool navigate_active(Word i) { return navigate_flags(i) & GF_ACTIVE; }
static Word navigate_budget() { return 2 * gui_object_vector_length() + 4; }

static Word navigate_adjacent(Word i, int backward) { return backward ? gui_prev_sibling(i, 0) : gui_next_sibling(i, 0); }
static Word navigate_first(Word parent, int backward) { return backward ? gui_last_child(parent) : gui_first_child(parent); }

static bool navigate_mdi_child(Word i) {
    return navigate_window_of(i, GC_SUBFORM) && navigate_window_of(gui_parent_index(i), GC_MDICLIENT);
}
// A Form, PropertyPage or MDI-child SubForm: the walk goes round inside it.
static bool navigate_round(Word i) {
    return navigate_window_of(i, GC_FORM) || navigate_window_of(i, GC_PROPERTYPAGE) || navigate_mdi_child(i);
}

// ---- Tab pages and focus ----

Word gui_tab_page_of(Word index) { return tab_page_holding(index); }

int gui_tab_page_current(Word index) { return tab_on_current_page(index); }

int gui_button_in_bar(Word index) {
    if (navigate_class(index) != GC_BUTTON) return 0;
    for (Word n = navigate_budget(), i = gui_parent_index(index); i > GUI_ROOT && n; n--, i = gui_parent_index(i)) {
        switch (navigate_class(i)) {
        case GC_TOOLBAR: case GC_STATUSBAR: return 1;
        case GC_FORM: case GC_TABBAR: case GC_SESSION: return 0;
        default: break;  // SubForms and the rest are passed over
        }
    }
    return 0;
}

int gui_can_focus(Word index, int scroll_bars) {
    switch (navigate_class(index)) {
    case -1: case GC_STATIC: case GC_LABEL: case GC_GROUP: case GC_TOOLBAR: case GC_STATUSBAR: case GC_TABBAR:
    case GC_COOLBAR:
        return 0;
    case GC_SCROLL:
        if (!scroll_bars) return 0;
        break;
    case GC_TABCONTROL:
        if (qw_get_window_long((QwHwnd)gui_object_hwnd(index), GWL_STYLE) & TCS_FOCUSNEVER) return 0;
        break;
    case GC_BUTTON:
        if (gui_button_in_bar(index)) return 0;
        break;
    default: break;
    }
    if (!navigate_active(index)) return 0;
    for (Word n = navigate_budget(), i = index; i > GUI_ROOT && n; n--, i = gui_parent_index(i)) {
        if (!(navigate_flags(i) & GF_VISIBLE)) return 0;
        if (navigate_window_of(i, GC_FORM)) break;
    }
    return 1;
}

// ---- The walks ----

Word gui_blocking_ancestor(Word index, int page) {
    Word top = 0, i = index;
    if (page) {
        Word p = gui_tab_page_of(index);
        if (p && !(navigate_flags(p) & GF_VISIBLE)) top = i = p;
    }
    for (Word n = navigate_budget(); i > GUI_ROOT && n; n--, i = gui_parent_index(i)) {
        uint8_t *r = gui_object_find(i);
        if (!r) break;
        if (gui_kind_is_window(r[GREC_KIND])) {
            int c = r[GREC_CLASS];
            bool frame = c == GC_FORM || c == GC_SUBFORM || c == GC_PROPERTYPAGE;
            if (!navigate_active(i) || (frame && navigate_state(i) == 1)) top = i;
        }
        if (navigate_window_of(i, GC_FORM)) break;
    }
    return top;
}

static bool navigate_eligible(Word i) {
    if (!navigate_active(i)) return false;
    int c = navigate_class(i);
    if (c == GC_FORM || c == GC_PROPERTYPAGE || c == GC_MDICLIENT || navigate_mdi_child(i)) return false;
    return gui_tab_page_current(i);
}

static bool navigate_is_radio(Word i) {
    return navigate_window_of(i, GC_BUTTON) && gui_object_find(i)[GREC_STYLE] == GUI_STYLE_RADIO;
}

Word gui_tab_order_step(Word index, int radio, int backward, Word start) {
    Word found = 0;
    for (Word n = navigate_budget(), s = index; s && n && !found; n--, s = navigate_adjacent(s, backward)) {
        if (s == start) return start;
        if (navigate_eligible(s)) found = s;
    }
    if (!radio || !found || !navigate_is_radio(found)) return found;
    // The checked button of the group moved onto; the first reached when none is.
    for (Word n = navigate_budget(), s = found; s && n && navigate_is_radio(s); n--, s = navigate_adjacent(s, backward))
        if (navigate_state(s)) return s;
    return found;
}

Word gui_can_tab_to(Word c, intptr_t mode) {
    switch (navigate_class(c)) {
    case GC_FORM: case GC_GROUP: case GC_MDICLIENT: case GC_COOLBAR: case GC_COOLBAND: return 0;
    case GC_SUBFORM: return 0;  // pages are kept by tab controls, never by another parent here
    case GC_TOOLCONTROL: return navigate_flags(c) & GF_NO_TAB ? 0 : c;
    case GC_TABCONTROL:
        if (!mode) return 0;
        break;
    default: break;
    }
    return gui_can_focus(c, 1) && !gui_blocking_ancestor(c, (int)mode) ? c : 0;
}

Word gui_arrow_next(Word index, int backward) {
    Word start = index, current = index;
    for (Word n = navigate_budget(); n; n--) {
        Word s = navigate_adjacent(current, backward);
        Word c = s ? gui_tab_order_step(s, 0, backward, start) : 0;
        if (!c) c = gui_tab_order_step(navigate_first(gui_parent_index(current), backward), 0, backward, start);
        if (!c || c == start || c == current) return 0;
        switch (navigate_class(c)) {
        case GC_FORM: case GC_GROUP: case GC_MDICLIENT: case GC_SUBFORM: case GC_COOLBAR: case GC_TABCONTROL:
        case GC_COOLBAND:
            current = c;
            continue;
        case GC_TOOLCONTROL:
            if (!(navigate_flags(c) & GF_NO_TAB)) return c;
            current = c;
            continue;
        default: break;
        }
        if (gui_can_focus(c, 1) && !gui_blocking_ancestor(c, 0)) return c;
        current = c;
    }
    return 0;
}

// The next object after current in the tab order: into its children, else its next sibling,
// else up. stop: the walk has ended (0 answered).
static Word navigate_next(Word current, int backward, int radio, Word start, bool tabbing, bool *stop) {
    if (gui_first_child(current) && navigate_class(current) != GC_MDICLIENT)
        if (Word c = gui_tab_order_step(navigate_first(current, backward), radio, backward, start)) return c;
    if (Word s = navigate_adjacent(current, backward))
        if (Word c = gui_tab_order_step(s, radio, backward, start)) return c;
    for (Word n = navigate_budget(), p = gui_parent_index(current); p > GUI_ROOT && n; n--, p = gui_parent_index(p)) {
        uint8_t *r = gui_object_find(p);
        if (!r) break;
        if (navigate_window_of(p, GC_SESSION) || (navigate_window_of(p, GC_ACTIVEXCONTROL) && gui_server_running(r)))
            break;
        if (tabbing && navigate_window_of(p, GC_PROPERTYPAGE) && gui_property_sheet_exit(p, backward)) break;
        if (navigate_round(p)) return gui_tab_order_step(navigate_first(p, backward), radio, backward, start);
        if (Word s = navigate_adjacent(p, backward))
            if (Word c = gui_tab_order_step(s, radio, backward, start)) return c;
    }
    *stop = true;
    return 0;
}

Word gui_walk_tab_order(Word index, int backward, GuiTabTest test, intptr_t argument) {
    bool tabbing = test == gui_can_tab_to;
    int radio = tabbing ? 1 : 0;
    Word start = gui_blocking_ancestor(index, 1);
    if (!start) start = index;
    Word current = start;
    if (navigate_round(start)) {
        current = gui_tab_order_step(navigate_first(start, backward), radio, backward, start);
        if (!current) return 0;
        if (Word a = test(current, argument)) return a;
    }
    for (Word n = navigate_budget(); n; n--) {
        bool stop = false;
        Word next = navigate_next(current, backward, radio, start, tabbing, &stop);
        if (stop || !next || next == start || next == current) return 0;
        if (Word a = test(next, argument)) return a;
        current = next;
    }
    return 0;
}

int gui_property_sheet_exit(Word index, int backward) {
    if (!navigate_window_of(index, GC_PROPERTYPAGE)) return 0;
    QwHwnd page = (QwHwnd)gui_object_hwnd(index);
    QwHwnd target = 0;
    if (backward) {
        QwHwnd sheet = (QwHwnd)gui_object_hwnd(gui_parent_index(index));
        target = sheet ? (QwHwnd)qw_send(sheet, PSM_GETTABCONTROL, 0, 0) : 0;
    } else {
        for (QwHwnd w = page ? qw_get_window(page, GW_HWNDNEXT) : 0; w && !target; w = qw_get_window(w, GW_HWNDNEXT))
            if (!(wprop_find_window(w) && wprop_get(w, WPROP_OBJECT)) && qw_is_window_visible(w) && qw_is_window_enabled(w))
                target = w;
    }
    if (!target) return 0;
    qw_set_focus(target);
    return 1;
}

Word gui_navigate(Word index, int backward, int mode) {
    // From a ToolControl whose hot button is a ToolButton, the walk starts at that ToolButton.
    uint8_t *r = gui_object_find(index);
    if (r && r[GREC_CLASS] == GC_TOOLCONTROL && gui_object_hwnd(index)) {
        auto bar = (QwHwnd)gui_object_hwnd(index);
        Word hot = gui_object_index_at_button(bar, (int32_t)qw_send(bar, TB_GETHOTITEM, 0, 0));
        if (hot && gui_object_class(hot) == GC_TOOLBUTTON) index = hot;
    }
    return mode ? gui_walk_tab_order(index, backward, gui_can_tab_to, mode) : gui_arrow_next(index, backward);
}
