// GUI objects and namespaces: the two-way binding (the space's GUI-object word, word 9, and
// the object's bound-namespace word), objects made with their spaces, the conversions between
// spaces, names, references and object indices, the owner threads, and the walks over the
// objects inside a space (see guiobj.h).
//
// Routines: gui_bind_space_object, gui_object_bind_name, gui_object_create_child,
// gui_space_unbind_object and gui_detach_space; gui_copies_with_space; the lookups (gui_index_of_space, gui_index_of_ref,
// gui_index_of_symbol, gui_index_of_name, gui_index_of_value); owner threads
// (gui_for_each_thread_object, gui_move_thread_objects); gui_space_tree_fits,
// gui_apply_to_space_objects.
#include "char_macros.h"
#include "core/standins.h"
#include "err.h"
#include "gui/guiobj.h"
#include "memory/regs.h"
#include "memory/unicode.h"
#include "names/dot.h"
#include "names/ns.h"
#include "names/symtab.h"
#include "threads/thread_table.h"

static const char *const GUI_SPACE_SOURCE = "pock_opt";
static const int GUI_LINE_NAME_CLASS = 1;  // SYNTAX ERROR: the left name is no namespace
static const int GUI_TREE_DEPTH_MAX = 256;

// ---- Binding ----

void gui_bind_space_object(Word *space, Word *block) {
    block[1]++;
    Word old = space[NS_GUI];
    space[NS_GUI] = ws_word(block);
    slot_release(&old);
    Word ref = space[NS_OWN_REF];
    ws_add_ref(ref);
    old = block[GOB_SPACE];
    block[GOB_SPACE] = ref;
    slot_release(&old);
}

// The space a symbol's value stands for (an NsRef, or the instance of an indirection), or null.
static Word *symbol_space(Word *e) {
    int c = sym_class(e);
    if (c != NC_NAMESPACE && c != NC_PROPERTY) return nullptr;
    return ns_space_of(e[SYM_VALUE]);
}

Word gui_object_bind_name(const char16_t *name, Word) {
    size_t n = name ? str16_len(name) : 0;
    if (n) {
        Word *e = sym_lookup(name, n, ET_CHAR16, sym_insert, 0);
        Word *space = symbol_space(e);
        if (!space || ws_is_block(space[NS_GUI])) {
            // Whatever the name held goes; a new space takes the name (class 9).
            if (space) gui_space_unbind_object(space);
            e = sym_lookup(name, n, ET_CHAR16, sym_insert, 0);
            sym_set_class(e, NC_UNDEFINED);
            slot_release(&e[SYM_VALUE]);
            Word *made = ns_create(e);
            Word held = ws_word(made);
            slot_release(&held);  // the name holds it
            e = sym_lookup(name, n, ET_CHAR16, sym_probe, 0);
            space = symbol_space(e);
        }
        gui_bind_space_object(space, ws_ptr(reg_ctx.regs[REG_WORK].value));
    }
    Word index = gui_object_register(&reg_ctx.regs[REG_WORK].value);
    gui_rec_set_u32(gui_record_of(ws_ptr(reg_ctx.regs[REG_WORK].value)), GREC_INDEX, (uint32_t)index);
    return index;
}

Word gui_object_create_child(int kind, int cls, Word parent) {
    Word index = gui_object_create(nullptr, kind, cls, parent ? parent : (Word)-1);
    SpaceSave save;
    ns_save_space(&save);
    if (parent) gui_enter_object_space(parent);
    Word *space = ns_create(nullptr);
    LocalRoot hold;
    roots_link(&hold, ws_word(space));
    gui_bind_space_object(space, gui_object_block(index));
    roots_unlink(&hold);
    ns_restore_saved(&save);
    // The object's bound-namespace word holds the space now, through its own reference.
    slot_release(&hold.value);
    return index;
}

void gui_space_unbind_object(Word *space) {
    Word g = space[NS_GUI];
    if (!ws_is_block(g)) return;
    Word *b = ws_ptr(g);
    if (gui_is_object_block(b) && ns_space_of(b[GOB_SPACE]) == space) {
        Word index = gui_block_index(b);
        if (index) gui_destroy_object(index);
    }
    slot_release(&space[NS_GUI]);
}

// ---- Lookups ----

void gui_enter_object_space(Word index) {
    Word *b = gui_object_block(index);
    ns_set_current(b ? b[GOB_SPACE] : 0);
}

Word gui_space_object(Word *space) {
    if (!space || ws_block_words(space) < NS_RECORD_WORDS || !ws_is_block(space[NS_GUI])) return 0;
    Word *b = ws_ptr(space[NS_GUI]);
    if (!gui_is_object_block(b)) return 0;
    return (Word)gui_rec_index(gui_record_of(b));
}

bool gui_copies_with_space(const Word *space) {
    if (!ws_is_block(space[NS_GUI]) || !gui_is_object_block(ws_ptr(space[NS_GUI]))) return false;
    return !(space[NS_FLAGS] & NSF_CLASS) || gui_record_of(ws_ptr(space[NS_GUI]))[GREC_KIND] == GC_NETTYPE;
}

Word gui_index_of_space(Word *space) {
    for (int depth = 0; space && depth <= NS_MAX_ANCESTORS + 1; depth++) {
        if ((space[2] & 0xFFFF) != NS_RECORD_TYPE) break;
        if (Word i = gui_space_object(space)) return i;
        space = ns_space_of(space[NS_PARENT]);
    }
    return GUI_ROOT;
}

Word gui_current_space_object() { return gui_index_of_space(ns_current()); }

Word gui_index_of_ref(Word value) {
    if (!ws_is_block(value)) return GUI_ROOT;
    Word *space = ns_space_of(value);
    if (!space) return GUI_ROOT;
    return gui_space_object(space);
}

Word gui_index_of_symbol(Word *e) {
    if (!e) return 0;
    int c = sym_class(e);
    if (c != NC_NAMESPACE && c != NC_UNDEFINED) return 0;
    Word *space = ns_space_of(e[SYM_VALUE]);
    return space ? gui_space_object(space) : 0;
}

Word gui_index_of_name(const char16_t *name, size_t length) {
    if (length == 3 && is_quad_se(name, ET_CHAR16)) return gui_space_object(ns_session_space());
    Word *e = sym_resolve_text16(name, (Word)length);
    if (!e) return 0;
    Word *space = ns_space_of(e[SYM_VALUE]);
    return space ? gui_space_object(space) : 0;
}

Word gui_index_of_value_name(Word array) {
    LocalRoot hold;
    ws_add_ref(array);
    roots_link(&hold, array);
    Word *e = sym_resolve_array(&hold.value, nullptr, nullptr, 0);
    Word *space = e ? ns_space_of(e[SYM_VALUE]) : nullptr;
    Word index = space ? gui_space_object(space) : 0;
    roots_unlink(&hold);
    slot_release(&hold.value);
    return index;
}

Word gui_index_of_value(Word value) {
    if (!ws_is_block(value)) return 0;
    if (ns_space_of(value)) return gui_index_of_ref(value);
    Word *a = ws_ptr(value);
    if (ws_kind(a) != BK_SIMPLE || !ws_is_char_type(ws_elem_type(a)) || ws_rank(a) > 1) return 0;
    if (ws_array_count(a) == 1) {
        uint32_t c = char_at(a, 0);
        if (c == u'.' || c == u'#') return GUI_ROOT;
    }
    // ⎕SE alone names the session object (its system name holds no space of its own).
    if (ws_array_count(a) == 3 && is_quad_se(ws_array_data(a), ws_elem_type(a))) return gui_space_object(ns_session_space());
    return gui_index_of_value_name(value);
}

void gui_left_default_current() {
    if (!Larg()) Larg() = ws_word(ns_current_name());
}

// ---- Owner threads ----

struct ThreadWalk {
    int32_t thread;
    GuiObjectFn fn;
    void *arg;
};

static bool is_thread_object(Word index) {
    uint8_t *r = gui_object_find(index);
    int kind = r[GREC_KIND], cls = r[GREC_CLASS];
    if (kind == GK_WINDOW) return cls == GC_FORM || cls == GC_PROPERTYSHEET;
    switch (kind) {
    case GC_MENU: case GC_MSGBOX: case GC_FILEBOX: case GC_CLIPBOARD: case GC_LOCATOR:
    case GC_TIMER: case GC_BROWSEBOX:
        return gui_parent_index(index) == GUI_ROOT;
    default: return false;
    }
}

static int thread_object_step(Word index, void *arg) {
    ThreadWalk *w = static_cast<ThreadWalk *>(arg);
    if (index < 2 || gui_object_thread(index) != w->thread || !is_thread_object(index)) return 1;
    return w->fn(index, w->arg);
}

void gui_for_each_thread_object(GuiObjectFn fn, void *arg) {
    ThreadWalk w{(int32_t)thread_current_tid(), fn, arg};
    gui_for_each_object(thread_object_step, &w);
}

Word gui_move_thread_objects(int32_t from, int32_t to) {
    Word moved = 0;
    for (Word i = 1; i <= gui_object_vector_length(); i++)
        if (gui_object_block(i) && gui_object_thread(i) == from) {
            gui_set_object_thread(i, to);
            moved++;
        }
    return moved;
}

// ---- Trees of spaces ----

int gui_space_tree_fits(Word a, Word value, int depth) {
    Word *space = ns_space_of(value);
    if (!space) return -1;
    if (depth > GUI_TREE_DEPTH_MAX) return 1;
    if (ws_is_block(space[NS_GUI]) && gui_is_object_block(ws_ptr(space[NS_GUI]))) {
        uint8_t *r = gui_record_of(ws_ptr(space[NS_GUI]));
        if (r[GREC_KIND] == GK_WINDOW && r[GREC_CLASS] == GC_SESSION) return 0;
        return gui_child_allowed(a, r[GREC_KIND], r[GREC_CLASS]) ? 1 : 0;
    }
    // Every namespace name of the space, in table order; the first answer that is not -1.
    Word *root = ws_is_block(space[NS_TABLE]) ? ws_ptr(space[NS_TABLE]) : nullptr;
    for (Word *e = root ? symtab_next(root, nullptr) : nullptr; e; e = symtab_next(root, e)) {
        if (sym_class(e) != NC_NAMESPACE) continue;
        int answer = gui_space_tree_fits(a, e[SYM_VALUE], depth + 1);
        if (answer != -1) return answer;
    }
    return -1;
}

Word gui_refresh_object_text(Word) { return 0; }  // no text caches exist without the controls

static int refresh_step(Word index, void *) {
    if (index >= 2) gui_refresh_object_text(index);
    return 1;
}

void gui_refresh_all_text() { gui_for_each_object(refresh_step, nullptr); }

// Runs the action on an object inside the current space and on its children.
static int apply_inside(Word index, void *, Word *) {
    Word *b = gui_object_block(index);
    Word *space = b ? ns_space_of(b[GOB_SPACE]) : nullptr;
    if (!space || !ns_is_within(ws_word(space), ws_word(ns_current()))) return 1;
    gui_refresh_object_text(index);
    gui_for_each_child(index, apply_inside, nullptr);
    return 1;
}

static int apply_top(Word index, void *) {
    Word *b = gui_object_block(index);
    Word *space = b ? ns_space_of(b[GOB_SPACE]) : nullptr;
    if (space && ns_is_within(ws_word(space), ws_word(ns_current()))) gui_refresh_object_text(index);
    return 1;
}

void gui_apply_to_space_objects(Word *space) {
    SpaceSave save;
    ns_save_space(&save);
    ns_set_current(space[NS_OWN_REF]);
    if (Word a = gui_space_object(space)) apply_inside(a, nullptr, nullptr);
    else gui_for_each_object(apply_top, nullptr);
    ns_restore_saved(&save);
}

void gui_name_check_left() {
    Word *e = sym_resolve_array(&Larg(), nullptr, nullptr, 0);
    if (e && sym_class(e) != NC_UNDEFINED && sym_class(e) != NC_NAMESPACE)
        err_raise(EN_SYNTAX, 0, 0, GUI_SPACE_SOURCE, GUI_LINE_NAME_CLASS);
}

// ---- The namespace code's calls ----

void gui_detach_space(Word *space) {
    if (ws_block_words(space) >= NS_RECORD_WORDS) gui_space_unbind_object(space);
}
