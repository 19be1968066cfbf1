// Ending GUI objects: destroying an object with its subtree, closing and re-creating the
// operating-system side of a live object, releasing table entries whose windows have gone,
// deleting on request and closing the objects of an APL thread.
//
// Routines: gui_destroy_object (MDI children first), gui_object_teardown, gui_destroy_os_side,
// gui_close_os_side, gui_delete_object, gui_recreate_object, gui_release_object,
// gui_release_subtree, gui_close_thread_objects.
#include <string>

#include "controls/fonts.h"
#include "controls/tips.h"
#include "err.h"
#include "gui/dialogs/docking.h"
#include "gui/events/deferred.h"
#include "gui/events/dq.h"
#include "gui/create/create.h"
#include "gui/objlife.h"
#include "gui/objservices.h"
#include "names/ns.h"
#include "names/symtab.h"
#include "sysfns/nameclass.h"
#include "threads/thread_table.h"
#include "sysfns/errtext.h"

int gui_recreating;

static void hide_object(Word index) {
    uint8_t *r = gui_object_find(index);
    gui_rec_set_u32(r, GREC_FLAGS, gui_rec_flags(r) & ~GF_VISIBLE);
    uint64_t w = gui_kind_is_window(r[GREC_KIND]) ? gui_rec_u64(r, GREC_HWND) : 0;
    if (w && gui_window_hooks.hide) gui_window_hooks.hide(w);
}

// Expunges the name that holds the object's namespace in the space around it, when the name
// still holds that namespace.
void gui_expunge_space_name(Word index) {
    char16_t name[256];
    size_t n = gui_object_name(index, name, 256);
    Word *b = gui_object_block(index);
    Word *space = b ? ns_space_of(b[GOB_SPACE]) : nullptr;
    if (!n || !space || !ns_space_of(space[NS_PARENT])) return;
    ns_push_frame();
    ns_set_current(space[NS_PARENT]);
    Word *e = sym_lookup(name, n, ET_CHAR16, sym_probe, 0);
    b = gui_object_block(index);
    if (e && sym_class(e) == NC_NAMESPACE && ns_space_of(e[SYM_VALUE]) == ns_space_of(b[GOB_SPACE]))
        name_expunge(e);
    ns_pop_frame();
}

// The entry of an object goes: its queued events, its links, the binding with its namespace
// (with unname, the namespace's name expunged too) and its table slot.
static void objdestroy_drop_entry(Word index, int unname) {
    Word *b = gui_object_block(index);
    if (!b) return;
    dock_release_alternates(index);  // the classes it stood in when docked go with it
    gui_release_font_ref(index);  // a private Font's handle goes with it: no window shows it now
    b = gui_object_block(index);
    LocalRoot hold;
    b[1]++;
    roots_link(&hold, ws_word(b));
    gui_drop_object_events(index);
    qdq_forget_object_in_frames(index);
    if (gui_object_class(index) == GC_TIMER) timer_object_set(index, 0);  // its ticks stop with it
    gui_deferred_forget(index);
    gui_unlink_object(index);
    b = ws_ptr(hold.value);
    Word *space = ns_space_of(b[GOB_SPACE]);
    if (space && space[NS_GUI] == ws_word(b)) slot_release(&space[NS_GUI]);
    if (space && unname) {
        name_expunge_keeps_gui = 1;
        gui_expunge_space_name(index);
        name_expunge_keeps_gui = 0;
    }
    slot_release(&ws_ptr(hold.value)[GOB_SPACE]);
    gui_object_clear_slot(index);
    if (gui_building_index == index) gui_building_index = 0;
    roots_unlink(&hold);
    slot_release(&hold.value);
}

// ---- Destroying ----

void gui_destroy_os_side(Word index) {
    uint8_t *r = gui_object_find(index);
    if (!r) return;
    // A tip shown for the object goes with it.
    if (tip_owner_window && gui_object_hwnd(index) == tip_owner_window) gui_hide_shown_tip();
    gui_class_destroy(index);
    if (pending_change_index == index) pending_change_index = 0;
}

// Children depth first, each through the teardown, then the object.
static int teardown_child(Word child, void *, Word *) {
    gui_for_each_child(child, teardown_child, nullptr);
    gui_object_teardown(child);
    return 1;
}

static void teardown_subtree(Word index) {
    gui_for_each_child(index, teardown_child, nullptr);
    gui_object_teardown(index);
}

void gui_object_teardown(Word index) {
    uint8_t *r = gui_object_find(index);
    if (!r || index == GUI_ROOT) return;
    if (r[GREC_CLASS] == GC_BUTTON) {
        // The form forgets the button rather than keep a dead one.
        Word form = gui_enclosing_form(index);
        if (gui_form_default_button(form) == index) gui_form_set_button(form, 0, 0);
        if (gui_form_cancel_button(form) == index) gui_form_set_button(form, 1, 0);
    }
    gui_destroy_os_side(index);
    // Its key leaves the table of the container's window (a container's own table went with it).
    if (gui_object_find(index) && gui_class_has_property(GP_ACCELERATOR, gui_object_class(index)))
        if (uint8_t *container = gui_container_data(index); container && gui_rec_index(container) != index)
            gui_set_accelerator(index, 0, 0);
    objdestroy_drop_entry(index, 0);  // (the destroyer may have taken it already)
}

static int find_class_child(Word child, void *cls) {
    return gui_object_class(child) == *(int *)cls ? (int)child : 0;
}

void gui_destroy_object(Word index) {
    if (!gui_object_find(index) || index == GUI_ROOT) return;
    int cls = gui_object_class(index);
    if (cls == GC_FORM) {
        hide_object(index);
        int mdi = GC_MDICLIENT;
        Word client = gui_find_child(index, [](Word c, void *a) -> Word { return (Word)find_class_child(c, a); }, &mdi);
        if (client) teardown_subtree(client);
    } else if (cls == GC_PROPERTYSHEET || cls == GC_PROPERTYPAGE) {
        hide_object(index);
    }
    teardown_subtree(index);
}

int gui_close_os_side(Word index) {
    uint8_t *r = gui_object_find(index);
    if (!r) return 1;
    int cls = r[GREC_CLASS];
    if (cls == GC_OLESERVER || (cls == GC_ACTIVEXCONTROL && gui_kind_is_window(r[GREC_KIND]))) return 1;
    gui_destroy_os_side(index);
    if (gui_object_find(index)) gui_clear_record_handles(index);
    return 1;
}

void gui_delete_object(Word index, int by_name) {
    Word *b = gui_object_block(index);
    if (!b || index == GUI_ROOT) return;
    if (by_name) gui_expunge_space_name(index);
    // The name's value was only one holder of the space: the object ends here.
    gui_destroy_object(index);
}

// ---- Re-creating ----

static const int32_t *recreate_notify;
static void (*recreate_notify_fn)(Word);

static int recreate_child(Word child, void *, Word *) {
    gui_recreate_object(child, recreate_notify, recreate_notify_fn);
    return 1;
}

Word gui_recreate_object(Word index, const int32_t *notify, void (*notify_fn)(Word)) {
    if (!gui_object_find(index)) return 0;
    Word saved_building = gui_building_index;
    int saved_recreating = gui_recreating;
    gui_building_index = index;
    gui_recreating = 1;
    gui_object_extra_ensure(index);
    Word *thread = thread_running();
    gui_set_object_thread(index, thread ? (int32_t)thread[TR_NUMBER] : 0);
    Word result = 0;
    uint32_t en = err_guarded([&] { result = gui_realize_object(index, 0, notify ? notify[0] : 0); });
    if (en) {
        ErrRecord e = err_last_record();
        std::u16string message = dmx_last_message();
        gui_delete_object(gui_building_index, 1);
        gui_building_index = saved_building;
        gui_recreating = saved_recreating;
        err_raise_message(en, e.detail, e.os, e.source, e.line, message.c_str());
    }
    if (result) {
        const int32_t *n = recreate_notify;
        void (*f)(Word) = recreate_notify_fn;
        recreate_notify = notify;
        recreate_notify_fn = notify_fn;
        gui_for_each_child(index, recreate_child, nullptr);
        recreate_notify = n;
        recreate_notify_fn = f;
    } else {
        if (notify_fn) notify_fn(index);
        gui_destroy_object(index);
        result = (Word)-2;
    }
    gui_building_index = saved_building;
    gui_recreating = saved_recreating;
    return result;
}

// ---- Releasing ----

void gui_release_object(Word index, int unname) {
    if (index == GUI_ROOT) return;
    objdestroy_drop_entry(index, unname);
    if (pending_change_index == index) pending_change_index = 0;
}

static void release_tree(Word *block) {
    Word index = gui_block_index(block);
    if (!index) return;
    while (Word child = gui_first_child(index)) release_tree(gui_object_block(child));
    gui_release_object(index, 1);
}

void gui_release_subtree(Word *block) {
    if (block) release_tree(block);
}

// ---- A thread's objects ----

static int close_top(Word child, void *thread, Word *) {
    uint8_t *r = gui_object_find(child);
    if (!r || r[GREC_CLASS] == GC_SESSION) return 1;
    if (gui_object_thread(child) != *(int32_t *)thread) return 1;
    Word *b = gui_object_block(child);
    if (!ns_space_of(b[GOB_SPACE])) return 1;  // only named objects: the walk is over names
    int cls = r[GREC_CLASS];
    if ((cls == GC_OLESERVER || cls == GC_ACTIVEXCONTROL) && gui_object_hwnd(child)) return 1;
    gui_delete_object(child, (gui_rec_flags(r) & 0x80000000u) ? 0 : 1);
    return 1;
}

void gui_close_thread_objects() {
    Word *t = thread_running();
    int32_t thread = t ? (int32_t)t[TR_NUMBER] : 0;
    uint8_t *root = gui_object_find(GUI_ROOT);
    if (root) root[GREC_COORD] = 0;
    gui_for_each_child(GUI_ROOT, close_top, &thread);
    if (thread == 0) gui_root_init(hidden_parent_window());
}
