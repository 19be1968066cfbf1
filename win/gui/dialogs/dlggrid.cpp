// A Grid inside a window that is no GUI object (see dlggrid.h).
#include "gui/dialogs/dlggrid.h"

#include <string>

#include "core/parseint.h"
#include "err.h"
#include "gui/create/create.h"
#include "gui/guiobj.h"
#include "gui/objlife.h"
#include "gui/vocab.h"
#include "gui/wc.h"
#include "gui/windows/winprops.h"
#include "gui/ws.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "names/ns.h"

namespace {

// The Grid window's property: the index of its hidden Form.
const int32_t WPROP_DIALOG_GRID_FORM = 2301;

// A nested vector built item by item in a root (every allocation may move what came before).
// No destructor: an error unwinding past the root releases it; done unlinks it and answers the
// vector, counted.
struct DlgGridList {
    LocalRoot root;
    Word at = 0;
    explicit DlgGridList(Word n) { roots_link(&root, ws_word(ws_alloc_array(ET_POINTER, 1, n))); }
    void put(Word *item) { ws_array_data(ws_ptr(root.value))[at++] = ws_word(item); }
    void text(const char16_t *s) { put(pk_vector_from_wstr(s)); }
    void counted(Word item) { ws_array_data(ws_ptr(root.value))[at++] = ws_counted(item); }
    Word *done() {
        roots_unlink(&root);
        return ws_ptr(root.value);
    }
};

Word *dlggrid_pair(const char16_t *name, const char16_t *text) {
    DlgGridList l(2);
    l.text(name);
    l.text(text);
    return l.done();
}

// ⎕WC with this left argument (a name) and right argument (counted; taken), in the current
// space.
void dlggrid_wc(const char16_t *name, Word right) {
    pi_reg_set(REG_RARG, right);
    pi_reg_set(REG_LARG, ws_word(pk_vector_from_wstr(name)));
    quad_wc();
    slot_release(&Rslt());
}

// Makes the object name (a leaf) of the class with the properties (a nested vector of pairs,
// uncounted; 0 none) in the space of the GUI object parent; its index (0: none made). Pixel
// coordinates always. The current space is the caller's to restore.
Word dlggrid_make(Word parent, const char16_t *name, const char16_t *cls, Word props, const char16_t *style = nullptr) {
    gui_enter_object_space(parent);
    Word n = props ? ws_array_count(ws_ptr(props)) : 0;
    DlgGridList g(n + (style ? 3 : 2));
    g.text(cls);
    g.put(dlggrid_pair(u"Coord", u"Pixel"));
    if (style) g.put(dlggrid_pair(u"Style", style));
    // props is held by the caller's root, read again after each allocation.
    for (Word i = 0; i < n; i++) g.counted(ws_array_data(ws_ptr(props))[i]);
    dlggrid_wc(name, ws_word(g.done()));
    gui_enter_object_space(parent);
    std::u16string leaf(name);
    return gui_index_of_name(leaf.c_str(), leaf.size());
}

}  // namespace

Word gui_dialog_grid_child(Word grid, const char16_t *name, const char16_t *cls, Word props, const char16_t *style) {
    if (!gui_dialog_grid_of_window((QwHwnd)gui_object_hwnd(grid))) return 0;
    Word index = 0;
    LocalRoot list;
    roots_link(&list, props ? ws_counted(props) : 0);
    SpaceSave save;
    ns_save_space(&save);
    uint32_t en = err_guarded([&] { index = dlggrid_make(grid, name, cls, list.value, style); });
    ns_restore_saved(&save);
    slot_release(&list.value);
    roots_unlink(&list);
    slot_release(&Larg());
    slot_release(&Rarg());
    return en ? 0 : index;
}

Word gui_dialog_grid_create(QwHwnd host, Word props, int32_t x, int32_t y, int32_t w, int32_t h) {
    // No GUI objects without their table (a session that made none has one from start-up).
    if (!host || !qw_is_window(host) || !gui_object_vector()) return 0;
    Word form = 0, grid = 0;
    LocalRoot list, space;
    roots_link(&list, props ? ws_counted(props) : 0);
    roots_link(&space, 0);
    SpaceSave save;
    ns_save_space(&save);
    uint32_t en = err_guarded([&] {
        // The unnamed space under the root holds the Form by name while it is made; the Form,
        // a child of the Root, lives on without it.
        ns_set_current(root_slot(RT_ROOT_SPACE));
        space.value = ws_word(ns_create(nullptr));
        ns_set_current(space.value);
        DlgGridList f(3);
        f.text(u"Form");
        DlgGridList v(2);
        v.text(u"Visible");
        v.put(pk_int_scalar(0));
        f.put(v.done());
        f.put(dlggrid_pair(u"Coord", u"Pixel"));
        dlggrid_wc(u"F", ws_word(f.done()));
        form = gui_index_of_name(u"F", 1);
        if (!form) return;
        grid = dlggrid_make(form, u"G", u"Grid", list.value);
    });
    ns_restore_saved(&save);
    slot_release(&space.value);
    slot_release(&list.value);
    roots_unlink(&space);
    roots_unlink(&list);
    slot_release(&Larg());
    slot_release(&Rarg());
    QwHwnd window = grid && !en ? (QwHwnd)gui_object_hwnd(grid) : 0;
    if (!window) {
        if (form && gui_object_find(form)) err_guarded([&] { gui_destroy_object(form); });
        return 0;
    }
    // Nothing in the workspace names the Form: it is held while the Grid lives.
    gui_object_hold(form);
    wprop_set(window, WPROP_DIALOG_GRID_FORM, (uint64_t)form);
    qw_set_parent(window, host);
    qw_move_window(window, x, y, w, h, true);
    qw_show_window(window, SW_SHOW);
    return grid;
}

Word gui_dialog_grid_of_window(QwHwnd window) {
    if (!window || !wprop_get(window, WPROP_DIALOG_GRID_FORM)) return 0;
    Word grid = gui_window_object(window);
    return grid && gui_object_held(gui_parent_index(grid)) ? grid : 0;
}

void gui_dialog_grid_destroy(Word grid) {
    if (!grid || !gui_object_find(grid) || gui_object_class(grid) != GC_GRID) return;
    Word form = gui_parent_index(grid);
    if (!form || !gui_object_held(form)) return;
    QwHwnd window = (QwHwnd)gui_object_hwnd(grid);
    if (window && qw_is_window(window)) {
        wprop_remove(window, WPROP_DIALOG_GRID_FORM);
        // Back under its Form, so that it goes with it as any child does.
        if (QwHwnd parent = (QwHwnd)gui_object_hwnd(form)) qw_set_parent(window, parent);
    }
    gui_object_release(form);
    err_guarded([&] { gui_destroy_object(form); });
}

int gui_dialog_grid_set(Word object, const char16_t *property, Word value) {
    if (!object || !gui_object_find(object)) return 0;
    int number = gui_prop_number(property, gui_object_class(object), -1, false);
    if (number < 0) return 0;
    pi_reg_set(REG_RARG, ws_counted(value));
    uint32_t en = err_guarded([&] { gui_set_one_property(object, number); });
    slot_release(&Rarg());
    return en ? 0 : 1;
}
