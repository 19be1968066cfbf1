// Menus, menu bars and menu items kept in step with their objects (menus.h).
#include "gui/menus/menus.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "controls/bars/bars.h"
#include "controls/fonts.h"
#include "controls/textconv.h"
#include "err.h"
#include "gui/create/create.h"
#include "gui/destroy/destroy.h"
#include "gui/geometry/layout.h"
#include "gui/menus/menudraw.h"
#include "gui/menus/popup.h"
#include "gui/objhelp.h"
#include "gui/objrefs.h"
#include "host/controls/comctl.h"
#include "gui/guiobj.h"
#include "gui/objlife.h"
#include "gui/props/colours.h"
#include "gui/windows/repaint.h"
#include "gui/windows/winutil.h"
#include "host/window/msgloop.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/util.h"

namespace {

const int MENU_ALIGN_RIGHT = 3;  // Align Right, as the setter stages it

bool menu_is_object(int cls) { return cls == GC_MENU || cls == GC_MENUITEM || cls == GC_SEPARATOR; }
bool menu_is_holder(const uint8_t *p) { return p && (p[GREC_CLASS] == GC_MENUBAR || p[GREC_CLASS] == GC_MENU); }
uint8_t *menu_parent(const uint8_t *r) { return r ? gui_parent_record(const_cast<uint8_t *>(r)) : nullptr; }
QwMenu menu_handle(const uint8_t *r) { return r ? (QwMenu)gui_rec_u64(r, GREC_OS_HANDLE) : 0; }
QwMenu menu_parent_menu(const uint8_t *r) {
    uint8_t *p = menu_parent(r);
    return menu_is_holder(p) ? menu_handle(p) : 0;
}
bool menu_hidden(const uint8_t *r) { return gui_rec_flags(r) & (GF_MENU_HIDE_A | GF_MENU_HIDE_B); }
bool menu_is_vert_separator(const uint8_t *r) { return r && r[GREC_CLASS] == GC_SEPARATOR && r[GREC_STYLE] == GUI_STYLE_VERT; }

// A MenuBar's item 0 is a maximised MDI child's system menu.
bool menu_bar_has_system_item(QwMenu m) {
    uint32_t s = qw_get_menu_state(m, 0, MF_BYPOSITION);
    return s != QW_MENU_FAIL && (s & MF_BITMAP);
}

// Whether the object itself would be drawn by its owner: a font, a colour or an EdgeStyle.
bool menu_own_drawing(Word index) {
    uint8_t *r = gui_object_find(index);
    if (!r) return false;
    if (gui_font_ref_of(index)) return true;
    for (int fg = 0; fg < 2; fg++)
        if (gui_color_spec_of(r, fg)[0] != COLOR_MODE_DEFAULT) return true;
    return menu_edge_style(index) != EDGE_NONE || menu_item_bitmap(index, 0);
}

// The text of a menu object's item: its Caption, at most units characters.
std::u16string menu_text(Word index, int units) {
    std::u16string s((size_t)units + 1, u'\0');
    s.resize((size_t)gui_text_to_wide(gui_held_value(index, GS_TEXT), s.data(), units + 1));
    return s;
}

// The identifier of an object's item: a Menu's popup, else its index.
uint64_t menu_item_id(Word index) {
    uint8_t *r = gui_object_find(index);
    return r && r[GREC_CLASS] == GC_MENU ? gui_rec_u64(r, GREC_OS_HANDLE) : (uint64_t)index;
}

// Draws the menu bar of the window a MenuBar shows on.
void menu_draw_bar_of(uint8_t *r) {
    while (r && r[GREC_CLASS] != GC_MENUBAR) r = menu_parent(r);
    if (!r) return;
    QwHwnd w = (QwHwnd)gui_parent_window(r);
    if (w && qw_get_menu(w) == menu_handle(r)) qw_draw_menu_bar(w);
}

struct MenuSibling {
    Word self;
    int32_t position;
    Word found;
};
int menu_sibling_step(Word child, void *arg, Word *) {
    MenuSibling *s = static_cast<MenuSibling *>(arg);
    uint8_t *r = gui_object_find(child);
    if (!r || child == s->self || !menu_is_object(r[GREC_CLASS]) || menu_hidden(r)) return 1;
    if (gui_menu_position(r) != s->position) return 1;
    s->found = child;
    return 0;
}

int menu_sibling_drawn(Word child, void *arg, Word *) {
    uint8_t *r = gui_object_find(child);
    if (!r || !menu_is_object(r[GREC_CLASS]) || !(menu_item_flags(child) & MF_OWNERDRAW)) return 1;
    *static_cast<bool *>(arg) = true;
    return 0;
}

// Inserts the object's item at its menu position; false when the menu refused it.
bool menu_insert_item(Word index, uint32_t flags, const std::u16string &text) {
    uint8_t *r = gui_object_find(index);
    QwMenu parent = menu_parent_menu(r);
    if (!parent) return false;
    bool drawn = flags & MF_OWNERDRAW;
    return qw_insert_menu(parent, (uint32_t)menu_item_position(r), flags | MF_BYPOSITION, menu_item_id(index),
                          drawn ? nullptr : text.c_str(), drawn ? (uint64_t)index : 0);
}

// Places a new object into its parent's menu: its position, its siblings moved up, its item.
int menu_place(Word index, int refresh, int fresh) {
    uint8_t *r = gui_object_find(index);
    if (!r || !menu_parent_menu(r)) return 1;
    int32_t stored = gui_menu_position(r);
    int32_t position = menu_target_position(r);
    if (stored != -1 && fresh) menu_renumber(index, position, 1);
    gui_menu_set_position(gui_object_find(index), position);
    uint32_t flags = menu_item_flags_in_menu(index);
    r = gui_object_find(index);
    int cls = r[GREC_CLASS];
    std::u16string text = menu_text(index, cls == GC_MENU ? MENU_TEXT_MENU : MENU_TEXT_ITEM);
    if (menu_is_vert_separator(r)) flags = MF_SEPARATOR | MF_BYPOSITION | MF_OWNERDRAW;
    if (!menu_insert_item(index, flags, text)) {
        // No gap is left: the siblings go back down.
        if (stored != -1 && fresh) menu_renumber(index, position, -1);
        if ((r = gui_object_find(index))) gui_menu_set_position(r, stored);
        return 0;
    }
    if (cls != GC_SEPARATOR) menu_set_item_bitmap(index);
    if (cls == GC_MENUITEM && refresh && (flags & MF_OWNERDRAW)) menu_refresh_children(gui_parent_index(index));
    if (cls == GC_SEPARATOR) menu_refresh_next(index);
    menu_draw_bar_of(gui_object_find(index));
    return 1;
}

// What a new object was given: its position (Posn, else -1) and its alignment.
void menu_take_given_position(Word index, int fresh) {
    uint8_t *r = gui_object_find(index);
    if (!r || !fresh) return;
    float p = gui_staging.posn[0];
    gui_menu_set_position(r, p < (float)GUI_NOT_GIVEN ? (int32_t)p : -1);
    if (gui_staging.align == MENU_ALIGN_RIGHT && r[GREC_CLASS] != GC_SEPARATOR)
        gui_rec_set_u32(r, GREC_FLAGS, gui_rec_flags(r) | GF_MENU_RIGHT);
    // The colours given go where a menu record keeps them.
    memcpy(gui_color_spec_of(r, 1), &gui_staging.fcol, 4);
    memcpy(gui_color_spec_of(r, 0), &gui_staging.bcol, 4);
}

}  // namespace

int menu_edge_style(Word index) {
    uint8_t *r = gui_object_find(index);
    int edge = r ? (int)((gui_rec_flags(r) & GF_EDGE) >> GF_EDGE_SHIFT) : EDGE_NONE;
    return edge == EDGE_DEFAULT || edge == EDGE_RECESS || edge >= EDGE_CLIENT ? EDGE_NONE : edge;
}

// ---- Creators ----

int gui_create_menu_bar(Word index, int) {
    QwMenu m = qw_create_menu();
    uint8_t *r = gui_object_find(index);
    if (!m || !r) return 0;
    gui_rec_set_u64(r, GREC_OS_HANDLE, m);
    QwHwnd w = (QwHwnd)gui_parent_window(r);
    if (w && !qw_get_menu(w) && (gui_rec_flags(r) & GF_VISIBLE)) {
        qw_set_menu(w, m);
        qw_draw_menu_bar(w);
    }
    return 1;
}

int gui_create_menu(Word index, int fresh) {
    QwMenu m = qw_create_menu();
    uint8_t *r = gui_object_find(index);
    if (!m || !r) return 0;
    gui_rec_set_u64(r, GREC_OS_HANDLE, m);
    if (!menu_parent_menu(r)) return 1;  // a popup menu (it keeps its position itself)
    menu_take_given_position(index, fresh);
    if (menu_place(index, 0, fresh)) return 1;
    if ((r = gui_object_find(index))) gui_rec_set_u64(r, GREC_OS_HANDLE, 0);
    qw_destroy_menu(m);
    return 0;
}

int gui_create_menu_item(Word index, int refresh) {
    menu_take_given_position(index, refresh);
    return menu_place(index, refresh, refresh);
}

int gui_create_separator(Word index, int fresh) {
    menu_take_given_position(index, fresh);
    return menu_place(index, 0, fresh);
}

// ---- Positions ----

namespace {
struct MenuRenumber {
    Word moving;
    int32_t from, delta;
};
int menu_renumber_one(Word child, void *arg, Word *) {
    const MenuRenumber *n = static_cast<const MenuRenumber *>(arg);
    uint8_t *r = gui_object_find(child);
    if (!r || child == n->moving || !menu_is_object(r[GREC_CLASS])) return 1;
    int32_t p = gui_menu_position(r);
    if (n->delta > 0 ? p >= n->from : p > n->from) gui_menu_set_position(r, p + n->delta);
    return 1;
}
}  // namespace

void menu_renumber(Word index, int32_t from, int32_t delta) {
    MenuRenumber n{index, from, delta};
    gui_for_each_child(gui_parent_index(index), menu_renumber_one, &n);
}


int32_t menu_target_position(const uint8_t *r) {
    int32_t a = gui_menu_position(r);
    uint8_t *p = menu_parent(r);
    QwMenu m = menu_is_holder(p) ? menu_handle(p) : 0;
    int32_t b = m ? std::max(qw_get_menu_item_count(m), 0) : 0;
    if (p && p[GREC_CLASS] == GC_MENUBAR) {
        while (b > 0 && (qw_get_menu_state(m, (uint32_t)b - 1, MF_BYPOSITION) & MF_BITMAP)) b--;
        if (b > 0 && menu_bar_has_system_item(m)) b--;
    } else if (m) {
        int32_t k = 0;
        for (int32_t i = b - 1; i >= 0 && qw_get_menu_item_id(m, i) > MENU_WINDOW_LIST_ID; i--) k++;
        if (k > 0) b = std::max(b - k - 1, 0);
    }
    if (a < 0 || a > b) return b + 1;
    return a < 2 ? 1 : a;
}

int32_t menu_item_position(const uint8_t *r) {
    if (!r || !menu_is_object(r[GREC_CLASS])) return 0;
    int32_t at = gui_menu_position(r) - 1;
    uint8_t *p = menu_parent(r);
    if (p && p[GREC_CLASS] == GC_MENUBAR && menu_bar_has_system_item(menu_handle(p))) at++;
    return at;
}

Word menu_sibling_at(Word index, int32_t delta) {
    uint8_t *r = gui_object_find(index);
    if (!r || !menu_is_object(r[GREC_CLASS])) return 0;
    MenuSibling s{index, gui_menu_position(r) + delta, 0};
    gui_for_each_child(gui_parent_index(index), menu_sibling_step, &s);
    return s.found;
}

// ---- Flags and items ----

uint32_t menu_item_flags(Word index) {
    uint8_t *r = gui_object_find(index);
    if (!r) return MF_BYPOSITION;
    uint8_t *p = menu_parent(r);
    bool in_bar = p && p[GREC_CLASS] == GC_MENUBAR;
    uint32_t f = MF_BYPOSITION, own = gui_rec_flags(r);
    int cls = r[GREC_CLASS];
    if (!(own & GF_ACTIVE)) f |= MF_GRAYED;
    if (in_bar && (own & GF_MENU_RIGHT)) f |= MF_RIGHTJUSTIFY;
    if (cls == GC_MENUITEM && (own & GF_CHECKED)) f |= MF_CHECKED;
    if (cls == GC_MENU) f |= MF_POPUP;
    if (cls == GC_SEPARATOR) f |= MF_SEPARATOR | MF_OWNERDRAW | MF_GRAYED;
    else if (!in_bar) f |= MF_OWNERDRAW;
    if (menu_is_vert_separator(gui_object_find(menu_sibling_at(index, -1)))) f |= MF_MENUBARBREAK;
    if (!menu_own_drawing(index)) f &= ~(uint32_t)MF_OWNERDRAW;
    return f;
}

uint32_t menu_item_flags_in_menu(Word index) {
    uint32_t f = menu_item_flags(index);
    uint8_t *p = menu_parent(gui_object_find(index));
    if (f & MF_OWNERDRAW || !p || p[GREC_CLASS] == GC_MENUBAR) return f;
    bool drawn = false;
    gui_for_each_child(gui_parent_index(index), menu_sibling_drawn, &drawn);
    return drawn ? f | MF_OWNERDRAW : f;
}

bool menu_modify_item(Word index, uint32_t flags, int units) {
    uint8_t *r = gui_object_find(index);
    QwMenu parent = menu_parent_menu(r);
    if (!parent || !menu_is_object(r[GREC_CLASS])) return false;
    bool drawn = flags & MF_OWNERDRAW;
    std::u16string text = menu_text(index, units);
    r = gui_object_find(index);
    if (menu_is_vert_separator(r)) flags = MF_SEPARATOR | MF_OWNERDRAW, drawn = true;
    bool ok = qw_modify_menu(parent, (uint32_t)menu_item_position(r), flags | MF_BYPOSITION, menu_item_id(index),
                             drawn ? nullptr : text.c_str(), drawn ? (uint64_t)index : 0);
    if (ok && r[GREC_CLASS] != GC_SEPARATOR) menu_set_item_bitmap(index);
    return ok;
}

void menu_item_changed(Word index) {
    uint8_t *r = gui_object_find(index);
    if (!r || !menu_is_object(r[GREC_CLASS]) || !menu_parent_menu(r)) return;
    // One item's drawing may change its whole menu's.
    if (r[GREC_CLASS] != GC_MENU || menu_parent(r)[GREC_CLASS] == GC_MENU) menu_refresh_children(gui_parent_index(index));
    else menu_modify_item(index, menu_item_flags_in_menu(index));
    menu_draw_bar_of(gui_object_find(index));
    menu_tell_tool_control(index);
}

void menu_tell_tool_control(Word index) {
    for (Word a = gui_parent_index(index); a && a != (Word)GUI_ROOT; a = gui_parent_index(a)) {
        if (gui_object_class(a) != GC_TOOLCONTROL) continue;
        uint8_t *p = gui_object_find(gui_parent_index(index));
        if (QwHwnd w = (QwHwnd)gui_object_hwnd(a); w && p) menubar_item_changed(w, menu_handle(p), (uint32_t)index);
        return;
    }
}

namespace {
int menu_refresh_one(Word child, void *arg, Word *) {
    uint8_t *r = gui_object_find(child);
    if (r && menu_is_object(r[GREC_CLASS])) menu_modify_item(child, menu_item_flags(child) | *static_cast<uint32_t *>(arg));
    return 1;
}
}  // namespace

void menu_refresh_children(Word menu) {
    uint8_t *p = gui_object_find(menu);
    if (!menu_is_holder(p)) return;
    bool drawn = false;
    if (p[GREC_CLASS] == GC_MENU) gui_for_each_child(menu, menu_sibling_drawn, &drawn);
    uint32_t extra = drawn ? MF_OWNERDRAW : 0;
    gui_for_each_child(menu, menu_refresh_one, &extra);
}

void menu_refresh_next(Word index) {
    Word next = menu_sibling_at(index, 1);
    uint8_t *n = gui_object_find(next);
    if (n && (n[GREC_CLASS] == GC_MENU || n[GREC_CLASS] == GC_MENUITEM)) menu_modify_item(next, menu_item_flags_in_menu(next));
}

int32_t menu_image_index(Word index) {
    uint8_t *r = gui_object_find(index);
    if (!r || (r[GREC_CLASS] != GC_MENU && r[GREC_CLASS] != GC_MENUITEM)) return 0;
    Word v = gui_held_value(index, GS_IMAGEINDEX);
    if (!ws_is_block(v) || ws_array_count(ws_ptr(v)) == 0) return -1;
    return pk_item_as_int(ws_ptr(v), 0, -1) - quad_io();
}

void menu_set_item_bitmap(Word index) {
    uint8_t *r = gui_object_find(index);
    uint8_t *p = menu_parent(r);
    if (!r || !menu_is_holder(p) || p[GREC_CLASS] == GC_MENUBAR) return;
    QwMenuItemInfo info{};
    info.cb_size = sizeof info;
    info.mask = MIIM_BITMAP;
    info.item_bitmap = menu_image_index(index) >= 0 ? HBMMENU_CALLBACK : 0;
    qw_set_menu_item_info(menu_handle(p), (uint32_t)menu_item_position(r), true, &info);
}

void menu_draw_item_bitmap(const QwDrawItem *d) {
    // The MenuItem of that index in the menu drawn, else the Menu whose popup is the identifier.
    QwMenu drawn = (QwMenu)d->item;
    Word i = d->item_id;
    uint8_t *r = gui_object_find(i);
    if (!r || r[GREC_CLASS] != GC_MENUITEM || menu_parent_menu(r) != drawn) {
        i = menu_object_of_handle((QwMenu)d->item_id);
        if (!i || menu_parent_menu(gui_object_find(i)) != drawn) return;
    }
    Word parent = gui_parent_index(i);
    Word entry = (d->state & ODS_DISABLED) ? 2 : (d->state & ODS_SELECTED) ? 1 : 0;
    Word list = gui_imagelist_ref(parent, gui_held_value(parent, MENU_IMAGELIST_SLOT), entry);
    if (!list) return;
    qw_image_list_draw((QwImageList)gui_rec_u64(gui_object_get(list), GREC_OS_HANDLE), menu_image_index(i), d->dc,
                       d->rect.left, d->rect.top, ILD_NORMAL);
}

// ---- Order and moves ----

void menu_sort_children(Word menu) {
    if (!menu_is_holder(gui_object_find(menu))) return;
    std::vector<Word> children, menus;
    for (Word c = gui_first_child(menu); c; c = gui_next_sibling(c, 0)) {
        children.push_back(c);
        if (menu_is_object(gui_object_class(c))) menus.push_back(c);
    }
    auto at = [](Word c) { return gui_menu_position(gui_object_find(c)); };
    std::stable_sort(menus.begin(), menus.end(), [&](Word a, Word b) { return at(a) < at(b); });
    for (size_t k = 1; k < menus.size(); k++)
        if (at(menus[k]) == at(menus[k - 1])) sys_error(MENU_SYS_ERROR_POSITIONS);
    // The menu children take the sorted order in their own places; the others stay where they are.
    size_t next = 0;
    for (Word &c : children)
        if (menu_is_object(gui_object_class(c))) c = menus[next++];
    for (size_t k = 0; k < children.size(); k++) gui_link_child_at(children[k], GUI_APPEND);
}

namespace {

// What both moves share: the item out by position, the siblings renumbered around the new
// position, the child list sorted, and the new position; answers it (0: no move).
int32_t menu_shift(Word index, int32_t position, bool remove_only) {
    uint8_t *r = gui_object_find(index);
    QwMenu parent = menu_parent_menu(r);
    int32_t old = gui_menu_position(r);
    if (!parent || position == GUI_NOT_GIVEN || position == old) return 0;
    if (remove_only) qw_remove_menu(parent, (uint32_t)menu_item_position(r), MF_BYPOSITION);
    else qw_delete_menu(parent, (uint32_t)menu_item_position(r), MF_BYPOSITION);
    menu_renumber(index, old, -1);
    r = gui_object_find(index);
    gui_menu_set_position(r, position);
    int32_t to = menu_target_position(r);
    // The menu less the object has one item fewer than positions it may take.
    gui_menu_set_position(r, to);
    menu_renumber(index, to, 1);
    menu_sort_children(gui_parent_index(index));
    return to;
}

}  // namespace

void menu_move(Word index, int32_t position) {
    uint8_t *r = gui_object_find(index);
    if (!r || r[GREC_CLASS] != GC_MENU) return;
    if (!menu_shift(index, position, true)) return;
    uint32_t flags = menu_item_flags_in_menu(index) | MF_POPUP;
    menu_insert_item(index, flags, menu_text(index, MENU_TEXT_MODIFIED));
    menu_set_item_bitmap(index);
    menu_draw_bar_of(gui_object_find(index));
}

void menu_item_move(Word index, int32_t position) {
    uint8_t *r = gui_object_find(index);
    if (!r || (r[GREC_CLASS] != GC_MENUITEM && r[GREC_CLASS] != GC_SEPARATOR)) return;
    bool separator = r[GREC_CLASS] == GC_SEPARATOR;
    Word after = 0;
    if (separator) {
        // Hidden from its siblings, it leaves the item after it without its break.
        gui_rec_set_u32(r, GREC_FLAGS, gui_rec_flags(r) | GF_MENU_HIDE_A | GF_MENU_HIDE_B);
        menu_refresh_next(index);
        r = gui_object_find(index);
        gui_rec_set_u32(r, GREC_FLAGS, gui_rec_flags(r) & ~(GF_MENU_HIDE_A | GF_MENU_HIDE_B));
    } else {
        after = menu_sibling_at(index, 1);
    }
    if (!menu_shift(index, position, false)) return;
    menu_insert_item(index, menu_is_vert_separator(gui_object_find(index)) ? MF_SEPARATOR | MF_OWNERDRAW : menu_item_flags_in_menu(index),
                     menu_text(index, MENU_TEXT_MODIFIED));
    if (!separator) menu_set_item_bitmap(index);
    if (separator) menu_refresh_next(index);
    else if (after && gui_object_find(after)) menu_modify_item(after, menu_item_flags_in_menu(after));
    menu_draw_bar_of(gui_object_find(index));
}

void menu_posn_given(Word index, float position) {
    uint8_t *r = gui_object_find(index);
    if (!r || !menu_parent_menu(r) || !(position < (float)GUI_NOT_GIVEN)) return;
    if (r[GREC_CLASS] == GC_MENU) menu_move(index, (int32_t)position);
    else menu_item_move(index, (int32_t)position);
}

Word menu_position_value(Word index) {
    uint8_t *r = gui_object_find(index);
    if (!r || !menu_is_object(r[GREC_CLASS]) || !menu_parent_menu(r)) return 0;
    return ws_word(pk_int_scalar(gui_menu_position(r)));
}

// ---- Radio items ----

void menuitem_set_radio(Word index, int checked) {
    uint8_t *r = gui_object_find(index);
    if (!checked || !r || r[GREC_CLASS] != GC_MENUITEM || r[GREC_STYLE] != GUI_STYLE_RADIO) return;
    auto radio = [](Word w) {
        uint8_t *x = gui_object_find(w);
        return x && x[GREC_CLASS] == GC_MENUITEM && x[GREC_STYLE] == GUI_STYLE_RADIO;
    };
    Word first = index, last = index;
    for (Word w; (w = menu_sibling_at(first, -1)) && radio(w);) first = w;
    for (Word w; (w = menu_sibling_at(last, 1)) && radio(w);) last = w;
    int32_t from = gui_menu_position(gui_object_find(first)), to = gui_menu_position(gui_object_find(last));
    for (Word w = first;; w = menu_sibling_at(w, 1)) {
        if (w != index) {
            uint8_t *x = gui_object_find(w);
            gui_rec_set_u32(x, GREC_FLAGS, gui_rec_flags(x) & ~GF_CHECKED);
        }
        if (w == last) break;
    }
    QwMenu parent = menu_parent_menu(gui_object_find(index));
    if (!parent) return;
    uint8_t *x = gui_object_find(first);
    uint32_t lo = (uint32_t)menu_item_position(x);
    uint32_t hi = lo + (uint32_t)(to - from);
    qw_check_menu_radio_item(parent, lo, hi, (uint32_t)menu_item_position(gui_object_find(index)), MF_BYPOSITION);
}

// ---- The menu bar of a form ----

void menu_rebuild_bar(uint64_t window, Word menubar) {
    uint8_t *b = gui_object_find(menubar);
    if (!b || b[GREC_CLASS] != GC_MENUBAR || !window) return;
    QwMenu m = menu_handle(b);
    if (m && (gui_rec_flags(b) & GF_VISIBLE) && qw_get_menu((QwHwnd)window) != m) qw_set_menu((QwHwnd)window, m);
    qw_draw_menu_bar((QwHwnd)window);
}

void menu_bar_show(Word menubar, bool shown) {
    uint8_t *b = gui_object_find(menubar);
    if (!b || b[GREC_CLASS] != GC_MENUBAR) return;
    QwHwnd w = (QwHwnd)gui_parent_window(b);
    QwMenu m = menu_handle(b);
    if (!w || !m) return;
    if (shown && qw_get_menu(w) != m) qw_set_menu(w, m);
    else if (!shown && qw_get_menu(w) == m) qw_set_menu(w, 0);
    else return;
    qw_draw_menu_bar(w);
    gui_layout_client(gui_parent_index(menubar));
}

// ---- The frame menu of an MDI frame ----

namespace {

// The object's MenuBar (its first MenuBar child); 0 for none.
Word menu_bar_of(Word index) {
    for (Word c = gui_first_child(index); c; c = gui_next_sibling(c, 0))
        if (gui_object_class(c) == GC_MENUBAR) return c;
    return 0;
}

Word menu_mdi_client_of(Word index) {
    for (Word c = gui_first_child(index); c; c = gui_next_sibling(c, 0))
        if (gui_object_class(c) == GC_MDICLIENT) return c;
    return 0;
}

}  // namespace

namespace {
// Set while a posted frame-menu change waits for the MDI client to take it.
bool menu_wait_mark = false;
}  // namespace

void mdi_set_frame_menu(Word client, Word menubar, bool send) {
    uint8_t *b = gui_object_find(menubar);
    QwHwnd cw = (QwHwnd)gui_object_hwnd(client);
    if (!b || b[GREC_CLASS] != GC_MENUBAR || !cw) return;
    Word first = gui_first_child(menubar);
    uint8_t *f = gui_object_find(first);
    QwMenu window_menu = f && f[GREC_CLASS] == GC_MENU ? menu_handle(f) : 0;
    QwMenu bar = menu_handle(b);
    QwMsg m{};
    while (qw_peek(&m, cw, MDI_MSG_SET_MENU, MDI_MSG_SET_MENU, PM_REMOVE)) {}
    if (send) {
        qw_send(cw, MDI_MSG_SET_MENU, bar, (int64_t)window_menu);
        qw_send(cw, WM_MDIREFRESHMENU, 0, 0);
    } else if (qw_post(cw, MDI_MSG_SET_MENU, bar, (int64_t)window_menu)) {
        qw_post(cw, WM_MDIREFRESHMENU, 0, 0);
        // The client takes it in a loop of our own; what the handlers run leaves our registers be.
        menu_wait_mark = true;
        reg_save(1, 10);
        while (menu_wait_mark && qw_is_window(cw)) {
            int got = qw_get(&m, 0, 0, 0);
            if (got <= 0) {
                if (got == 0) qw_post_quit((int32_t)m.wparam);  // the outer loop ends as asked
                break;
            }
            qw_dispatch(&m);
        }
        reg_restore(1, 10);
        menu_wait_mark = false;
    }
    // Menu bars detached while the frame still showed one of them can go now; the frame's own stays.
    QwHwnd frame = qw_get_parent(cw);
    gui_free_deferred_menus_except(frame ? (uint64_t)qw_get_menu(frame) : 0);
}

int64_t mdi_set_menu_message(QwHwnd client, uint64_t menu, int64_t window_menu) {
    qw_send(client, WM_MDISETMENU, menu, window_menu);
    QwHwnd frame = qw_get_parent(client);
    if (frame && menu && qw_get_menu_item_count((QwMenu)menu) > 0) wnd_draw_menu_bar(frame);
    menu_wait_mark = false;
    return 0;
}

void mdi_update_menu(Word child, bool activated, Word other) {
    Word client = gui_parent_index(child);
    if (gui_object_class(client) != GC_MDICLIENT) return;
    Word frame = gui_parent_index(client);
    Word bar = activated ? menu_bar_of(child) : 0;
    if (!bar && other && gui_object_find(other)) bar = menu_bar_of(other);
    if (!bar) bar = menu_bar_of(frame);
    if (bar) mdi_set_frame_menu(client, bar, true);
}

int mdi_own_menu_shown(Word index, int dflt) {
    Word client = menu_mdi_client_of(index);
    QwHwnd cw = client ? (QwHwnd)gui_object_hwnd(client) : 0;
    if (!cw) return 0;
    QwHwnd active = (QwHwnd)qw_send(cw, WM_MDIGETACTIVE, 0, 0);
    Word child = active ? gui_window_object(active) : 0;
    if (!child) return dflt;
    return menu_bar_of(child) ? 0 : 1;
}
