// ⎕WN: the children of a GUI object, as names or references, optionally of one class. A child
// counts only when its namespace sits directly in the space asked about: one made elsewhere and
// owned only through the GUI links is not listed.
//
// Routines: quad_wn (the class filter through gui_parse_type, the path walk, the nearest GUI
// object, VALUE ERROR without one), wn_count_children, wn_fill_children (names relative to the
// current space, or references).
#include <cstring>

#include "core/parseint.h"
#include "err.h"
#include "gui/guiobj.h"
#include "gui/objhelp.h"
#include "gui/props/objref.h"
#include "gui/wg.h"
#include "memory/pockutil.h"
#include "memory/unicode.h"
#include "memory/regs.h"
#include "names/dot.h"
#include "names/ns.h"

static const char WN_SOURCE[] = "wn";
enum WnLine { WN_L_PATH = 1, WN_L_NO_OBJECT = 2 };

// Whether a child is listed: its class (or OCX class slot) matches the filter, its namespace's
// parent is the space, and it has a name unless references are wanted.
static Word *wn_child_space(Word child, int filter, bool refs, Word *space) {
    uint8_t *r = gui_object_find(child);
    if (!r || (filter >= 0 && r[GREC_CLASS] != filter)) return nullptr;
    Word *b = gui_object_block(child);
    Word *s = ns_space_of(b[GOB_SPACE]);
    if (!s || ns_space_of(s[NS_PARENT]) != space) return nullptr;
    if (!refs && !ws_is_block(s[NS_NAME])) return nullptr;
    return s;
}

size_t wn_count_children(Word index, int filter, bool refs, Word *space) {
    size_t n = 0;
    Word limit = gui_object_vector_length() + 1;
    for (Word c = gui_first_child(index); c && limit--; c = gui_next_sibling(c, 0))
        if (wn_child_space(c, filter, refs, space)) n++;
    return n;
}

void wn_fill_children(Word index, int filter, bool refs, const Word *space_ref) {
    size_t k = 0, n = ws_array_count(ws_ptr(Rslt()));
    Word limit = gui_object_vector_length() + 1;
    for (Word c = gui_first_child(index); c && k < n && limit--; c = gui_next_sibling(c, 0)) {
        Word *s = wn_child_space(c, filter, refs, ns_space_of(*space_ref));
        if (!s) continue;
        Word item = refs ? ws_counted(s[NS_OWN_REF]) : gui_space_name_value(s[NS_OWN_REF], 1, u'#');
        ws_array_data(ws_ptr(Rslt()))[k++] = item;  // found again: the name's making may move it
    }
}

// The space a name stands for: "." the root, else the path walked from the current space.
static Word wn_space_of_name(Word name) {
    Word *a = ws_ptr(name);
    if (ws_array_count(a) == 1 && char_at(a, 0) == u'.') return ws_counted(root_slot(RT_ROOT_SPACE));
    Rarg() = ws_counted(name);
    Word space = 0, parent = 0;
    int status = ns_path_target(&space, &parent);
    slot_release(&Rarg());
    slot_release(&parent);
    if (status != NS_PATH_SPACE) {
        slot_release(&space);
        err_raise(EN_DOMAIN, 0, 0, WN_SOURCE, WN_L_PATH);
    }
    return space;
}

// The nearest GUI object at or above a space, the root space itself standing for the Root;
// VALUE ERROR when there is none below the root.
static Word wn_object_of_space(Word *space) {
    if (space && (space[NS_FLAGS] & NSF_ROOT)) return GUI_ROOT;
    for (int depth = 0; space && depth <= NS_MAX_ANCESTORS + 1; depth++) {
        if (Word i = gui_space_object(space)) return i;
        if (space[NS_FLAGS] & NSF_ROOT) break;
        space = ns_space_of(space[NS_PARENT]);
    }
    err_raise(EN_VALUE, 0, 0, WN_SOURCE, WN_L_NO_OBJECT);
}

void quad_wn() {
    LocalRoot left, right, space;
    roots_link(&left, reg_take(REG_LARG));
    roots_link(&right, reg_take(REG_RARG));
    roots_link(&space);
    int filter = -1;
    if (left.value) {
        Word *a = ws_is_block(left.value) ? ws_ptr(left.value) : nullptr;
        if (!a || ws_kind(a) != BK_SIMPLE || !ws_is_char_type(ws_elem_type(a))) err_raise(EN_DOMAIN, 0, 0, WN_SOURCE, WN_L_PATH);
        int kind = 0;
        filter = gui_parse_type(left.value, &kind, true);
    }
    bool refs = ws_is_block(right.value) && ns_space_of(right.value);
    if (refs) {
        space.value = ws_counted(right.value);
    } else {
        Word *a = ws_is_block(right.value) ? ws_ptr(right.value) : nullptr;
        if (!a || ws_kind(a) != BK_SIMPLE || !ws_is_char_type(ws_elem_type(a))) err_raise(EN_DOMAIN, 0, 0, WN_SOURCE, WN_L_PATH);
        if (ws_rank(a) > 1) err_raise(EN_RANK, 0, 0, WN_SOURCE, WN_L_PATH);
        space.value = wn_space_of_name(right.value);
    }
    Word *s = ns_space_of(space.value);
    Word index = wn_object_of_space(s);
    size_t n = wn_count_children(index, filter, refs, s);
    Word *v = ws_alloc_array(ET_POINTER, 1, (Word)n);
    memset(ws_array_data(v), 0, (n ? n : 1) * sizeof(Word));
    pi_reg_set(REG_RSLT, ws_word(v));
    if (n == 0) ws_array_data(ws_ptr(Rslt()))[0] = ws_word(pk_vector_from_wstr(u""));
    else wn_fill_children(index, filter, refs, &space.value);
    gui_release_arg_roots(&left, &right, &space);
}
