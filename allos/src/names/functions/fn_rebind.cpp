// Rebinding at fix time: a function's name list made to name the current space's entries
// (fn_rebind_names), and references to a replaced definition redirected to its successor
// (fn_rebind_refs).
//
// Plan: fn_rebind_names works on a private copy of the function and of its name list, each
// symbol replaced by the entry of the same name in the current space (created when absent).
// fn_rebind_refs first walks the FrameList of the APL thread (the one thread there is), then,
// while the old definition is still held more than once, the used blocks of the heap: function
// nodes and symbols that hold the old definition take the new one. The function word of a
// defined-function frame is not touched here: suspended calls were rewired with their
// localisation before (fn_replace.cpp), and running calls finish with the body they started.
// Nothing here allocates, so no block moves under the walks.
#include "core/defn.h"
#include "core/dfn/dfn.h"
#include "core/parseint.h"
#include "names/dot.h"
#include "names/symtab.h"

void fn_rebind_names(Word *slot) {
    int word;
    if (pi_kind(*slot) == BK_FNBODY) word = FNH_NAMES;
    else if (pi_kind(*slot) == BK_RECORD && pi_tag(ws_ptr(*slot)) == DFN_TYPE) word = DFN_NAMES;
    else return;
    ws_unshare(slot);
    if (!pi_is_block(ws_ptr(*slot)[word])) return;
    LocalRoot names;
    roots_link(&names, ws_ptr(*slot)[word]);
    ws_ptr(*slot)[word] = 0;
    ws_unshare(&names.value);
    name_vector_rebind(1, &names.value);  // the line constants (6-word nodes) stay
    ws_ptr(*slot)[word] = names.value;
    roots_unlink(&names);
}

// ---- Redirecting references ----

// The rebinding context of one fn_rebind_refs.
static Word rebind_new, rebind_old;

// A slot holding the old definition takes the new one (counted). A fix keeps the old one in
// its frame throughout, so there its count only drops and nothing is freed under the walk.
static void redirect(Word *slot, void *skip) {
    if (*slot != rebind_old || slot == skip) return;
    ws_add_ref(rebind_new);
    *slot = rebind_new;
    Word held = rebind_old;
    if (ws_ptr(held)[1] > 1) ws_ptr(held)[1]--;
    else slot_release(&held);
}

static Word *redirect_block(Word *p) {
    int k = ws_kind(p);
    if (k == BK_FNNODE) {
        ws_block_slots(p, redirect, nullptr);
    } else if (k == BK_SYMBOL && ws_block_words(p) > 6 && sym_class(p) != NC_VARIABLE) {
        redirect(&p[SYM_VALUE], nullptr);
    }
    return p;
}

void fn_rebind_refs(Word nw, Word old) {
    if (nw == old) return;
    rebind_new = nw;
    rebind_old = old;
    redirect(&root_slot(RT_PENDING_FN), nullptr);
    for (Word *f = pi_top_frame(); f; f = ws_ptr(f[3])) {
        if (pi_is_dfn_frame(f)) continue;  // a dfn frame runs a dfn, never a defined function
        bool fn = frame_class(f) == FC_FN;
        ws_block_slots(f, redirect, fn ? &f[FNW_FUNCTION] : nullptr);
    }
    if (ws_ptr(old)[1] > 1) ws_walk_blocks(redirect_block);
    rebind_new = rebind_old = 0;
}
