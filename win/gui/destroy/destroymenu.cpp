// The destroyers of menus: menu bars detached and kept on the deferred-menu list until their
// form goes, popup menus and items removed from their parent menu with their siblings
// renumbered, stand-alone popup menus destroyed.
//
// Routines: the deferred-menu list (gui_defer_menu, destroyed at once without a node;
// gui_free_deferred_menus and gui_free_deferred_menus_except, also from app_teardown), gui_detach_menu_bar, gui_destroy_menu_bar (the
// form asked for a replacement with 2221), gui_destroy_menu, gui_destroy_menu_item and
// gui_destroy_separator (DeleteMenu by position, siblings renumbered, a visible parent's redraw
// bit), gui_menu_position.
#include <cstdlib>

#include "gui/destroy/destroy.h"
#include "gui/menus/menus.h"
#include "gui/objlife.h"

int gui_menubar_removing;

struct DeferredMenu {
    DeferredMenu *next;
    uint64_t menu;
};
static DeferredMenu *destroymenu_deferred;
void *(*gui_deferred_menu_alloc)(size_t bytes) = malloc;

void gui_defer_menu(uint64_t menu) {
    if (!menu) return;
    DeferredMenu *node = static_cast<DeferredMenu *>(gui_deferred_menu_alloc(sizeof(DeferredMenu)));
    if (!node) {
        qw_destroy_menu((QwMenu)menu);
        return;
    }
    node->next = destroymenu_deferred;
    node->menu = menu;
    destroymenu_deferred = node;
}

void gui_free_deferred_menus() { gui_free_deferred_menus_except(0); }

void gui_free_deferred_menus_except(uint64_t keep) {
    DeferredMenu **link = &destroymenu_deferred;
    while (DeferredMenu *node = *link) {
        if (keep && node->menu == keep) {
            link = &node->next;
            continue;
        }
        *link = node->next;
        qw_destroy_menu((QwMenu)node->menu);
        free(node);
    }
}

size_t gui_deferred_menu_count() {
    size_t n = 0;
    for (DeferredMenu *node = destroymenu_deferred; node; node = node->next) n++;
    return n;
}

// ---- Positions ----

static bool destroymenu_is_menu_object(int cls) { return cls == GC_MENU || cls == GC_MENUITEM || cls == GC_SEPARATOR; }

int32_t gui_menu_position(const uint8_t *r) {
    if (!destroymenu_is_menu_object(r[GREC_CLASS])) return 0;
    return (int32_t)gui_rec_u32(r, r[GREC_CLASS] == GC_MENU ? GREC_MENU_POSITION_MENU : GREC_MENU_POSITION_ITEM);
}

void gui_menu_set_position(uint8_t *r, int32_t position) {
    if (!destroymenu_is_menu_object(r[GREC_CLASS])) return;
    gui_rec_set_u32(r, r[GREC_CLASS] == GC_MENU ? GREC_MENU_POSITION_MENU : GREC_MENU_POSITION_ITEM, (uint32_t)position);
}

// A visible parent redraws its menu.
static void destroymenu_parent_redraw(Word index) {
    uint8_t *p = gui_object_find(gui_parent_index(index));
    if (p && (gui_rec_flags(p) & GF_VISIBLE)) gui_rec_set_u32(p, GREC_FLAGS, gui_rec_flags(p) | GF_MENU_REDRAW);
}

static QwMenu destroymenu_parent_menu(uint8_t *r) {
    uint8_t *p = gui_parent_record(r);
    if (!p || (p[GREC_CLASS] != GC_MENUBAR && p[GREC_CLASS] != GC_MENU)) return 0;
    return (QwMenu)gui_rec_u64(p, GREC_OS_HANDLE);
}

// ---- Menu bars ----

void gui_detach_menu_bar(Word index) {
    uint8_t *r = gui_object_find(index);
    uint64_t frame = r ? gui_parent_window(r) : 0;
    uint64_t menu = r ? gui_rec_u64(r, GREC_OS_HANDLE) : 0;
    if (frame && menu && qw_get_menu((QwHwnd)frame) == (QwMenu)menu) qw_set_menu((QwHwnd)frame, 0);
}

void gui_destroy_menu_bar(Word index) {
    uint8_t *r = gui_object_find(index);
    uint64_t menu = r ? gui_rec_u64(r, GREC_OS_HANDLE) : 0;
    if (!menu) return;
    gui_detach_menu_bar(index);
    r = gui_object_find(index);
    uint64_t form = gui_parent_window(r);
    if (form) {
        QwMenu replacement = 0;
        gui_menubar_removing = 1;
        if (qw_send((QwHwnd)form, GUI_MSG_REPLACE_MENUBAR, 0, (int64_t)(uintptr_t)&replacement) == 0)
            qw_set_menu((QwHwnd)form, replacement);
        gui_menubar_removing = 0;
    }
    gui_defer_menu(menu);
    if ((r = gui_object_find(index))) gui_rec_set_u64(r, GREC_OS_HANDLE, 0);
}

// ---- Menus and items ----

void gui_destroy_menu(Word index) {
    uint8_t *r = gui_object_find(index);
    if (!r) return;
    QwMenu menu = (QwMenu)gui_rec_u64(r, GREC_OS_HANDLE);
    gui_rec_set_u64(r, GREC_OS_HANDLE, 0);
    int parent_class = gui_parent_class(r);
    if (parent_class != GC_MENUBAR && parent_class != GC_MENU) {
        if (menu) qw_destroy_menu(menu);
        return;
    }
    menu_renumber(index, gui_menu_position(r), -1);
    r = gui_object_find(index);
    QwMenu parent = destroymenu_parent_menu(r);
    // DeleteMenu takes the submenu with its item; a parent without a menu holds no item, so the
    // submenu goes on its own.
    if (parent) qw_delete_menu(parent, (uint32_t)menu_item_position(r), MF_BYPOSITION);
    else if (menu) qw_destroy_menu(menu);
    destroymenu_parent_redraw(index);
}

void gui_destroy_menu_item(Word index) {
    uint8_t *r = gui_object_find(index);
    QwMenu parent = r ? destroymenu_parent_menu(r) : 0;
    if (!parent) return;
    if (r[GREC_CLASS] == GC_SEPARATOR && r[GREC_STYLE] == GUI_STYLE_VERT) {
        // The break leaves the next item before the separator goes.
        uint32_t f = gui_rec_flags(r);
        gui_rec_set_u32(r, GREC_FLAGS, (f & ~GF_MENU_HIDE_B) | GF_MENU_HIDE_A);
        menu_refresh_next(index);
        r = gui_object_find(index);
        gui_rec_set_u32(r, GREC_FLAGS, gui_rec_flags(r) & ~(GF_MENU_HIDE_A | GF_MENU_HIDE_B));
    }
    qw_delete_menu(parent, (uint32_t)menu_item_position(r), MF_BYPOSITION);
    menu_renumber(index, gui_menu_position(r), -1);
    destroymenu_parent_redraw(index);
}

void gui_destroy_separator(Word index) { gui_destroy_menu_item(index); }
