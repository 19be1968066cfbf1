// Object tree walks and window lookups: parents, children and siblings, the enclosing form,
// container and bar host, tab stops, and the object that owns a window (see guiobj.h). Every
// walk takes indices and treats index 0, an index past the table and a free slot as none.
//
// Routines besides the walks: gui_find_window_object, gui_focus_object, gui_current_object_index,
// gui_object_name. The sibling walk serves the radio switch.
#include "gui/guiobj.h"
#include "gui/windows/winprops.h"
#include "names/ns.h"
#include "names/symtab.h"

uint64_t gui_current_window;

// Climbs are bounded by the table: a loop in damaged links cannot hold a walk.
static Word climb_limit() { return gui_object_vector_length() + 1; }

static Word index_of_link(Word w) {
    return ws_is_block(w) ? (Word)gui_rec_index(gui_record_of(ws_ptr(w))) : 0;
}

static int kind_of(Word index) {
    uint8_t *r = gui_object_find(index);
    return r ? r[GREC_KIND] : -1;
}

static bool is_window_of(Word index, int cls) { return kind_of(index) == GK_WINDOW && gui_object_class(index) == cls; }

// ---- Parents, children and siblings ----

Word gui_parent_index(Word index) {
    if (index == GUI_ROOT && gui_object_find(index)) return GUI_ROOT;
    Word *b = gui_object_block(index);
    return b ? index_of_link(b[GOB_PARENT]) : 0;
}

uint8_t *gui_parent_record(uint8_t *record) {
    Word *b = gui_block_of_record(record);
    return b && ws_is_block(b[GOB_PARENT]) ? gui_record_of(ws_ptr(b[GOB_PARENT])) : nullptr;
}

int gui_parent_class(uint8_t *record) {
    uint8_t *p = gui_parent_record(record);
    return p ? p[GREC_CLASS] : -1;
}

int gui_parent_record_kind(uint8_t *record) {
    uint8_t *p = gui_parent_record(record);
    return p ? p[GREC_KIND] : -1;
}

uint64_t gui_parent_window(uint8_t *record) {
    uint8_t *p = gui_parent_record(record);
    return p && gui_kind_is_window(p[GREC_KIND]) ? gui_rec_u64(p, GREC_HWND) : 0;
}

Word gui_first_child(Word index) {
    Word *b = gui_object_block(index);
    return b ? index_of_link(b[GOB_FIRST_CHILD]) : 0;
}

Word gui_last_child(Word index) {
    Word c = gui_first_child(index), last = 0;
    for (Word n = climb_limit(); c && n; n--) {
        last = c;
        c = index_of_link(gui_object_block(c)[GOB_NEXT]);
    }
    return last;
}

static Word adjacent(Word index, int link) {
    Word *b = gui_object_block(index);
    return b ? index_of_link(b[link]) : 0;
}

static bool is_radio(Word index) {
    uint8_t *r = gui_object_find(index);
    return r && r[GREC_KIND] == GK_WINDOW && r[GREC_CLASS] == GC_BUTTON && r[GREC_STYLE] == GUI_STYLE_RADIO;
}

static bool is_radio_or_tool(Word index) { return is_radio(index) || kind_of(index) == GC_TOOLBUTTON; }

// The twins gui_next_sibling and gui_prev_sibling, along one link word.
static Word sibling(Word index, int radio, int link) {
    Word s = adjacent(index, link);
    if (!radio || !s) return s;
    Word n = climb_limit();
    if (is_radio_or_tool(index)) {
        while (s && is_radio_or_tool(s) && n--) s = adjacent(s, link);
        return s;
    }
    if (!is_radio(s)) return s;
    for (Word r = s; r && is_radio(r) && n--; r = adjacent(r, link))
        if (gui_rec_flags(gui_object_find(r)) & GF_STATE) return r;
    return s;
}

Word gui_next_sibling(Word index, int radio) { return sibling(index, radio, GOB_NEXT); }
Word gui_prev_sibling(Word index, int radio) { return sibling(index, radio, GOB_PREV); }

int gui_is_self_or_ancestor(Word a, Word index) {
    for (Word n = climb_limit(); index && n; n--) {
        if (index == a) return 1;
        if (index == GUI_ROOT) return 0;
        index = gui_parent_index(index);
    }
    return 0;
}

int gui_is_inside(Word outer, Word inner) {
    if (outer == GUI_ROOT && gui_object_class(inner) == GC_SESSION && kind_of(inner) == GK_WINDOW) return 1;
    Word *o = gui_object_block(outer);
    Word *b = gui_object_block(inner);
    for (Word n = climb_limit(); b && n; n--) {
        if (b == o) return 1;
        b = ws_is_block(b[GOB_PARENT]) ? ws_ptr(b[GOB_PARENT]) : nullptr;
    }
    return 0;
}

uint8_t *gui_top_level_record(uint8_t *record) {
    Word index = gui_rec_index(record);
    if (index == GUI_ROOT) return nullptr;
    for (Word n = climb_limit(); index && n; n--) {
        Word p = gui_parent_index(index);
        if (p == GUI_ROOT) return gui_object_find(index);
        index = p;
    }
    return nullptr;
}

// ---- Enclosing objects ----

// Climbs from the object itself while stop answers 0; the first index stop accepts, or 0 (the
// Root passed, or stop answering -1 to end the search).
static Word climb(Word index, int (*stop)(Word)) {
    for (Word n = climb_limit(); index && n; n--) {
        int s = stop(index);
        if (s > 0) return index;
        if (s < 0 || index == GUI_ROOT) return 0;
        index = gui_parent_index(index);
    }
    return 0;
}

static bool subform_on_mdi(Word index) {
    return is_window_of(index, GC_SUBFORM) && is_window_of(gui_parent_index(index), GC_MDICLIENT);
}

static int window_stop(Word index) { return kind_of(index) == GK_ROOT || kind_of(index) == GK_WINDOW; }

static int form_stop(Word index) {
    if (kind_of(index) != GK_WINDOW) return 0;
    int c = gui_object_class(index);
    return c == GC_FORM || c == GC_SESSION || c == GC_PROPERTYSHEET || c == GC_ACTIVEXCONTROL ||
           subform_on_mdi(index);
}

static int container_stop(Word index) {
    if (index == GUI_ROOT) return -1;
    if (kind_of(index) != GK_WINDOW) return 0;
    int c = gui_object_class(index);
    // The pages of a TabControl's tabs are named by its controls, which do not exist yet.
    return c == GC_FORM || c == GC_SESSION || c == 56 || c == GC_ACTIVEXCONTROL || subform_on_mdi(index);
}

static int top_form_stop(Word index) {
    return kind_of(index) == GK_WINDOW && (gui_object_class(index) == GC_FORM || gui_object_class(index) == GC_SESSION);
}

static int bar_host_stop(Word index) {
    switch (gui_object_class(index)) {
    case GC_FORM: case GC_TOOLBAR: case GC_STATUSBAR: case GC_TABBAR: case GC_SESSION: case GC_GRID:
    case GC_SUBFORM:
        return 1;
    default: return 0;
    }
}

static int page_stop(Word index) {
    if (index == GUI_ROOT) return -1;
    return is_window_of(index, GC_PROPERTYPAGE);
}

static int menu_stop(Word index) {
    if (index == GUI_ROOT) return -1;
    int k = kind_of(index);
    return k == GC_MENUBAR || k == GC_MENU || k == GC_MENUITEM || k == GC_SEPARATOR;
}

Word gui_window_ancestor(Word index) { return climb(index, window_stop); }

Word gui_enclosing_form(Word index) {
    Word f = climb(index, form_stop);
    return f ? f : GUI_ROOT;
}

uint8_t *gui_container_data(Word index) {
    Word c = climb(index, container_stop);
    return c ? gui_object_find(c) : nullptr;
}

Word gui_top_form_index(Word index) {
    Word f = climb(index, top_form_stop);
    return f ? f : GUI_ROOT;
}

Word gui_bar_host(Word index) { return climb(index, bar_host_stop); }
Word gui_property_page_of(Word index) { return climb(index, page_stop); }
int gui_in_menu(Word index) { return climb(index, menu_stop) ? 1 : 0; }

uint8_t *gui_menubar_ancestor(uint8_t *record) {
    Word index = gui_rec_index(record);
    for (Word n = climb_limit(); index && n; n--) {
        if (kind_of(index) == GC_MENUBAR) return gui_object_find(index);
        if (index == GUI_ROOT) break;
        index = gui_parent_index(index);
    }
    return nullptr;
}

Word gui_mdi_client_above(Word index) {
    Word p = gui_parent_index(index);
    if (p == index) return 0;
    return climb(p, [](Word i) { return gui_object_class(i) == GC_MDICLIENT ? 1 : 0; });
}

// ---- Children with a property ----

static Word first_child_where(Word index, bool (*test)(Word)) {
    Word n = climb_limit();
    for (Word c = gui_first_child(index); c && n--; c = adjacent(c, GOB_NEXT)) {
        if (test(c)) return c;
        if (!gui_object_find(index)) break;  // the parent has gone
    }
    return 0;
}

static bool shown_and_active(Word index) {
    uint32_t f = gui_rec_flags(gui_object_find(index));
    return (f & GF_VISIBLE) && (f & GF_ACTIVE);
}

Word gui_mdi_client_child(Word index) {
    return first_child_where(index, [](Word c) { return gui_object_class(c) == GC_MDICLIENT; });
}

Word gui_toolbar_child(Word index) {
    return first_child_where(index, [](Word c) { return is_window_of(c, GC_TOOLBAR); });
}

Word gui_first_active_window(Word index) {
    if (index == GUI_ROOT)
        return first_child_where(index, [](Word c) {
            uint8_t *r = gui_object_find(c);
            return r[GREC_KIND] == GK_WINDOW && r[GREC_CLASS] != GC_SESSION && shown_and_active(c) &&
                   ((gui_rec_flags(r) & GF_STATE) >> GF_STATE_SHIFT) != 1;
        });
    return first_child_where(index, [](Word c) { return kind_of(c) == GK_WINDOW && shown_and_active(c); });
}

Word gui_visible_menubar(Word index) {
    return first_child_where(index, [](Word c) {
        return kind_of(c) == GC_MENUBAR && (gui_rec_flags(gui_object_find(c)) & GF_VISIBLE);
    });
}

// Depth first through the descendants.
static Word flagged_button(Word index, int mask, Word *budget) {
    for (Word c = gui_first_child(index); c && (*budget)--; c = adjacent(c, GOB_NEXT)) {
        if (is_window_of(c, GC_BUTTON) &&
            (int)((gui_rec_flags(gui_object_find(c)) & GF_DEFAULT) >> 7) & mask)
            return c;
        if (Word d = flagged_button(c, mask, budget)) return d;
    }
    return 0;
}

Word gui_find_flagged_button(Word form, int mask) {
    // A PropertySheet's current page is reported by its control, which does not exist yet:
    // the walk starts at the sheet.
    Word budget = climb_limit();
    return gui_object_find(form) ? flagged_button(form, mask, &budget) : 0;
}

static bool is_tab_stop(Word index) {
    uint8_t *r = gui_object_find(index);
    return r && (gui_rec_flags(r) & GF_TAB_STOP) == GF_TAB_STOP &&
           !(r[GREC_KIND] == GK_WINDOW && r[GREC_CLASS] == GC_SESSION);
}

// The next (previous) tab stop among the siblings, wrapping to the parent's first (last) child.
static Word tab_stop(Word index, int link) {
    if (!gui_object_find(index)) return 0;
    Word n = climb_limit();
    for (Word s = adjacent(index, link); s && n--; s = adjacent(s, link))
        if (is_tab_stop(s)) return s;
    Word p = gui_parent_index(index);
    Word s = link == GOB_NEXT ? gui_first_child(p) : gui_last_child(p);
    for (; s && s != index && n--; s = adjacent(s, link))
        if (is_tab_stop(s)) return s;
    return index;
}

Word gui_next_tab_stop(Word index) { return tab_stop(index, GOB_NEXT); }
Word gui_prev_tab_stop(Word index) { return tab_stop(index, GOB_PREV); }

int gui_is_combo_ex(Word index) { return is_window_of(index, GC_COMBOEX) ? 1 : 0; }

// ---- Windows and objects ----

Word gui_window_object_or(uint64_t window, Word fallback) {
    for (int n = 0; window && n < 1 << 16; n++) {
        if (wprop_find_window(window)) {
            if (Word index = (Word)wprop_get(window, WPROP_OBJECT)) return index;
        }
        bool child = gui_window_hooks.is_child && gui_window_hooks.is_child(window);
        if (!child || !gui_window_hooks.parent) break;
        window = gui_window_hooks.parent(window);
    }
    return fallback;
}

Word gui_find_window_object(uint64_t window) { return gui_window_object_or(window, 0); }

Word gui_focus_object() {
    uint64_t w = gui_window_hooks.focus ? gui_window_hooks.focus() : 0;
    return w ? gui_find_window_object(w) : 0;
}

int gui_parent_is_mdi_client(uint64_t window) {
    if (!window || !gui_window_hooks.is_child || !gui_window_hooks.is_child(window) || !gui_window_hooks.parent)
        return 0;
    uint64_t p = gui_window_hooks.parent(window);
    Word index = p && wprop_find_window(p) ? (Word)wprop_get(p, WPROP_OBJECT) : 0;
    return gui_object_class(index) == GC_MDICLIENT ? 1 : 0;
}

Word gui_current_object_index() {
    if (gui_current_window) {
        Word index = (Word)wprop_get(gui_current_window, WPROP_OBJECT);
        return gui_object_find(index) ? index : 0;
    }
    Word index = gui_space_object(ns_current());
    return gui_object_find(index) ? index : 0;
}

size_t gui_object_name(Word index, char16_t *buffer, size_t capacity) {
    if (capacity) buffer[0] = 0;
    Word *b = gui_object_block(index);
    Word *space = b ? ns_space_of(b[GOB_SPACE]) : nullptr;
    Word *e = space && ws_is_block(space[NS_NAME]) ? ws_ptr(space[NS_NAME]) : nullptr;
    if (!e || !capacity) return 0;
    size_t n = ns_display_name(space[NS_OWN_REF], buffer, capacity);
    return n < capacity ? n : capacity - 1;
}
