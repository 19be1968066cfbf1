// The namespace system functions ⎕NS, ⎕CS, ⎕DF and ⎕EXPORT, and the niladic ⎕NULL and ⎕THIS.
//
// Plan: every handler works on the registers (Rarg, Larg, Rslt). Paths are walked in a
// SpaceFrame, so that an error anywhere leaves the space that was current; the cut-back pops it.
#include "names/nsfns.h"

#include <cstring>
#include <vector>
#include <string>

#include "char_macros.h"
#include "core/defn.h"
#include "core/dfn/dfn.h"
#include "core/cutback.h"
#include "core/parseint.h"
#include "core/si.h"
#include "gui/guiobj.h"
#include "gui/rebuild.h"
#include "memory/intern.h"
#include "memory/pockutil.h"
#include "memory/walks/reach.h"
#include "memory/util.h"
#include "names/dot.h"
#include "names/iass.h"
#include "names/symtab.h"
#include "scalar/sf.h"
#include "sysfns/sysvar.h"
#include "sysfns/errtext.h"

static const char *const NSFNS_SRC = "space";

enum NsFnLine {
    NSFN_LINE_NO_VALUE = 301,   // VALUE ERROR: a listed name without a value
    NSFN_LINE_PATH = 302,       // DOMAIN ERROR: a path through a name that is no space
    NSFN_LINE_SPACE = 303,      // DOMAIN ERROR: the null object, the root or the session space
    NSFN_LINE_CLASSES = 304,    // DOMAIN ERROR: a member whose class does not fit its target
    NSFN_LINE_CS_NAMES = 305,   // DOMAIN ERROR: ⎕CS with names outside a defined function
    NSFN_LINE_CS_PATH = 306,    // VALUE ERROR: ⎕CS to a path that leads to no space
    NSFN_LINE_CS_DFN = 307,     // NONCE ERROR: ⎕CS within a dfn
    NSFN_LINE_DF_LEFT = 308,    // NONCE ERROR: ⎕DF with a left argument
    NSFN_LINE_DF_FORM = 309,    // DOMAIN ERROR: a display form that is no character array
    NSFN_LINE_EXPORT_RANK = 310,    // RANK ERROR
    NSFN_LINE_EXPORT_LENGTH = 311,  // LENGTH ERROR
    NSFN_LINE_EXPORT_BOOL = 312,    // DOMAIN ERROR: a flag that is not 0 or 1
    NSFN_LINE_LISTED_GUI = 313,     // NONCE ERROR: a listed space that is a GUI object
    NSFN_LINE_BOTH_GUI = 314,       // NONCE ERROR: a copy's GUI object for a space that has one
    NSFN_LINE_GUI_OWNER = 315,      // DOMAIN ERROR: a GUI object that cannot live where it goes
};

static bool result_wanted() { return interp_flags[IFB_RESULT_WANTED] != 0; }

// The null object: constant 8 of the interned constants.
Word ns_null_object() {
    Word list = root_slot(INTERN_CONST_SLOT);
    if (!pi_is_block(list) || ((ws_ptr(list)[2] >> 4) & 0xFFF) <= 8) return 0;
    Word node = ws_ptr(list)[3 + 8];
    return pi_is_block(node) ? ws_ptr(node)[INTERN_ARRAY] : 0;
}

static void nsfns_set_result(Word v) {
    ws_add_ref(v);
    pi_reg_set(REG_RSLT, v);
}

// Classes a member of class source may bring into a name of class target (bits by class).
static bool classes_fit(int target, int source) {
    static const uint16_t allowed[16] = {
        0xFFFF, 0, 0x0204, 0x0098, 0x0098, 0, 0, 0x0098, 0x0204, 0x0204, 0x0204, 0, 0, 0,
        0x4000, 0x0204,
    };
    return (allowed[target] >> source) & 1;
}

void ns_copy_member(Word *entry, int mode) {
    Word v = entry[SYM_VALUE];
    if (!v) err_raise(EN_VALUE, 0, 0, NSFNS_SRC, NSFN_LINE_NO_VALUE);
    LocalRoot held;
    ws_add_ref(ws_word(entry));
    roots_link(&held, ws_word(entry));
    Word *t = sym_lookup_own_name(sym_insert, entry);
    entry = ws_ptr(held.value);
    if (t != entry) {
        int src = sym_class(entry);
        if (!classes_fit(sym_class(t), src)) err_raise(EN_DOMAIN, 0, 0, NSFNS_SRC, NSFN_LINE_CLASSES);
        Word nv = entry[SYM_VALUE];
        if (mode == 0 && is_ns_ref(nv) && !(ns_space_of(nv)[NS_FLAGS] & (NSF_SPECIAL | NSF_NULL | NSF_ROOT | NSF_TOP))) {
            // A listed space arrives as a copy of its own.
            LocalRoot copy;
            roots_link(&copy, ns_clone(nv, 0, nullptr, NS_CLONE_GUI));
            t = sym_lookup_own_name(sym_insert, ws_ptr(held.value));
            Word was = t[SYM_VALUE];
            t[SYM_VALUE] = copy.value;
            sym_set_class(t, src);
            roots_unlink(&copy);
            slot_release(&was);
            ns_bind_name(copy.value, t, 0);
            slot_release(&held.value);
            roots_unlink(&held);
            return;
        }
        ws_add_ref(nv);
        Word old = t[SYM_VALUE];
        t[SYM_VALUE] = nv;
        sym_set_class(t, src == NC_LABEL ? NC_VARIABLE : src);
        slot_release(&old);
    }
    slot_release(&held.value);
    roots_unlink(&held);
}

// ⎕NS's check of each listed name.
static void ns_cs_callback(Word *entry) {
    if (sym_class(entry) == NC_UNDEFINED) err_raise(EN_VALUE, 0, 0, NSFNS_SRC, NSFN_LINE_NO_VALUE);
    if (entry[SYM_VALUE] && is_ns_ref(entry[SYM_VALUE]) && gui_space_object(ns_space_of(entry[SYM_VALUE])))
        err_raise(EN_NONCE, 0, 0, NSFNS_SRC, NSFN_LINE_LISTED_GUI);
}

// Walks the first count components of the split path in Rarg from the current space, making
// every missing space (a name of class 0 or 2 becomes a new space named by it).
static void walk_creating(int count) {
    for (int i = 1; i <= count; i++) {
        Word c = ns_resolve_component(i);
        if (c <= 0) {
            if (!ns_enter_component(c)) err_raise(EN_DOMAIN, 0, 0, NSFNS_SRC, NSFN_LINE_PATH);
            continue;
        }
        Word *e = ws_ptr(c);
        int cls = sym_class(e);
        if (cls == NC_UNDEFINED || cls == NC_VARIABLE) {
            Word rec = ws_word(ns_create(e));
            ns_set_current(rec);
            slot_release(&rec);
        } else if (!ns_enter_component(c)) {
            err_raise(EN_DOMAIN, 0, 0, NSFNS_SRC, NSFN_LINE_PATH);
        }
    }
}

// ---- Cloning a space ----

// A detached copy of a space: the space and the spaces inside it are copied with their tables,
// and so are the nested arrays that lead to such a space, at any depth; simple arrays,
// functions (copied when written, as ⎕EXPORT does) and spaces outside are shared. The memo
// pairs each space met with its copy, so that a space met twice is copied once and references
// between the spaces inside lead to the copies. Before anything is copied, the space must be
// self-contained (ns_load_mark); a space that cannot be copied (interface, instance, ⎕SE, #)
// stops the copy. Whatever fails, the frames the copy pushed are gone before the error is
// signalled again.
const char *const CLONE_SRC = "qsys";
enum CloneLine {
    CLONE_LINE_REFUSED = 1135,        // an interface, instance, ⎕SE or # would be copied
    CLONE_LINE_NOT_CONTAINED = 2990,  // a foreign indirect value is reachable
    CLONE_LINE_RESIGNAL = 3028,       // any error of the copy, after the cleanup
};
enum CloneDetail {
    CLONE_INTERFACE = 54, CLONE_INSTANCE = 55, CLONE_SESSION = 56, CLONE_ROOT = 57,
    CLONE_NOT_CONTAINED = 430,
};

struct CloneMemo {
    LocalRoot root;    // the space being copied: spaces inside it are copied too
    LocalRoot *pairs;  // ET_POINTER vector: source NsRecord, copy's NsRef, ...
    Word *used;
    Word scope;        // a share's scope: spaces inside it are copied too (or 0)
    bool gui;          // the spaces' GUI objects are copied with them
};

// A counted ET_POINTER vector of n empty items.
static Word pointer_vector(Word n) {
    Word *v = ws_alloc_array(ET_POINTER, 1, n);
    for (Word i = 0; i < n; i++) ws_array_data(v)[i] = 0;
    return ws_word(v);
}

// Makes room for two more items after the first used ones of the ET_POINTER vector in root.
static void pairs_reserve(LocalRoot *root, Word used) {
    Word cap = ws_array_count(ws_ptr(root->value));
    if (used + 2 <= cap) return;
    Word bigger = pointer_vector(2 * cap);
    Word *old = ws_array_data(ws_ptr(root->value));
    Word *to = ws_array_data(ws_ptr(bigger));
    for (Word i = 0; i < used; i++) {
        to[i] = old[i];  // the references move
        old[i] = 0;
    }
    slot_release(&root->value);
    root->value = bigger;
}

static Word pairs_find(Word pairs, Word used, const Word *space) {
    Word *d = ws_array_data(ws_ptr(pairs));
    for (Word i = 0; i < used; i += 2)
        if (ws_ptr(d[i]) == space) return d[i + 1];
    return 0;
}

static Word memo_find(CloneMemo *m, const Word *space) { return pairs_find(m->pairs->value, *m->used, space); }

static void memo_add(CloneMemo *m, Word space, Word copy) {
    pairs_reserve(m->pairs, *m->used);
    Word *d = ws_array_data(ws_ptr(m->pairs->value));
    ws_add_ref(space);
    ws_add_ref(copy);
    d[(*m->used)++] = space;
    d[(*m->used)++] = copy;
}

// Drops the pairs after the first used ones.
static void pairs_cut(LocalRoot *pairs, Word *used, Word keep) {
    if (!pairs->value) return;
    while (*used > keep) slot_release(&ws_array_data(ws_ptr(pairs->value))[--*used]);
}

static Word clone_space(Word space, CloneMemo *m, Word target);

static bool nsfns_same_name(Word *a, Word *b) {
    return sym_name_wide(a) && sym_name_wide(b) &&
           str16_cmp(static_cast<const char16_t *>(sym_name(a)), static_cast<const char16_t *>(sym_name(b))) == 0;
}

static bool nsfns_is_nested(Word v) { return pi_is_block(v) && ws_kind(ws_ptr(v)) == BK_NESTED; }

// The copy of a value that is no nested array, counted: a space inside the one being copied is
// cloned (once, through the memo), anything else shared. The caller holds v; nothing is
// allocated before clone_space holds the space.
static Word clone_item(Word v, CloneMemo *m) {
    Word *space = pi_is_block(v) && is_ns_ref(v) ? ns_space_of(v) : nullptr;
    if (space && m->scope) {
        // The scope's root space and its ⎕NULL stand for the current heap's own.
        Word own = 0;
        if (space == ns_space_of(m->scope)) own = ns_space_of(root_slot(RT_ROOT_SPACE))[NS_OWN_REF];
        else if ((space[NS_FLAGS] & NSF_NULL) && ns_null_object()) own = ns_null_object();
        if (own) {
            ws_add_ref(own);
            return own;
        }
    }
    if (space) {
        if (Word c = memo_find(m, space)) {
            ws_add_ref(c);
            return c;
        }
        bool inside = ns_is_within(ws_word(space), m->root.value) || (m->scope && ns_is_within(ws_word(space), m->scope));
        if (inside && !(space[NS_FLAGS] & (NSF_SPECIAL | NSF_NULL | NSF_ROOT | NSF_TOP)))
            return clone_space(ws_word(space), m, 0);
    }
    ws_add_ref(v);
    return v;
}

// The copy of one value (a counted reference left in out, which holds v meanwhile). Nested
// arrays are walked with a stack of their own, not by recursion, so that no depth of nesting
// runs out of machine stack: each level holds its source and a fresh copy in the stack vector
// (source, copy, ...) and its next item and whether an item changed in levels; a finished
// level hands its copy up when an item changed, else its source, so that arrays leading to no
// space inside stay shared. Items are read again from their level after every allocation.
static void clone_value(Word v, CloneMemo *m, LocalRoot *out) {
    if (!nsfns_is_nested(v)) {
        out->value = clone_item(v, m);
        return;
    }
    ws_add_ref(v);
    out->value = v;
    struct Level {
        Word next;
        bool changed;
    };
    std::vector<Level> levels;
    LocalRoot stack;
    roots_link(&stack, pointer_vector(16));
    bool enter = true;  // the array to enter: out's value, then the top level's next item
    for (;;) {
        Word *d;
        Word top;
        if (enter) {
            Word used = 2 * (Word)levels.size();
            pairs_reserve(&stack, used);
            d = ws_array_data(ws_ptr(stack.value));
            Word item = levels.empty() ? out->value : ws_array_data(ws_ptr(d[used - 2]))[levels.back().next];
            ws_add_ref(item);
            d[used] = item;
            Word *copy = ws_alloc_array(ET_POINTER, ws_rank(ws_ptr(item)), ws_array_count(ws_ptr(item)));
            d = ws_array_data(ws_ptr(stack.value));  // the allocation may have moved both
            Word *src = ws_ptr(d[used]);
            for (int r = 0; r < ws_rank(src); r++) copy[3 + r] = src[3 + r];
            for (Word i = 0; i < ws_array_count(src); i++) ws_array_data(copy)[i] = 0;
            d[used + 1] = ws_word(copy);
            levels.push_back({0, false});
            enter = false;
        }
        d = ws_array_data(ws_ptr(stack.value));
        top = 2 * ((Word)levels.size() - 1);
        Word *src = ws_ptr(d[top]);
        Word result;
        if (levels.back().next < ws_array_count(src)) {
            Word item = ws_array_data(src)[levels.back().next];
            if (nsfns_is_nested(item)) {
                enter = true;
                continue;
            }
            result = clone_item(item, m);
        } else {
            // The level is done: its copy or its source goes up, the other is dropped.
            Word source = d[top], copy = d[top + 1];
            d[top] = d[top + 1] = 0;
            if (levels.back().changed) {
                result = copy;
                slot_release(&source);
            } else {
                result = source;
                slot_release(&copy);
            }
            levels.pop_back();
            if (levels.empty()) {
                slot_release(&out->value);
                out->value = result;
                break;
            }
        }
        // result (counted) is the copy of the next item of the level now on top.
        d = ws_array_data(ws_ptr(stack.value));
        top = 2 * ((Word)levels.size() - 1);
        Level &up = levels.back();
        up.changed |= result != ws_array_data(ws_ptr(d[top]))[up.next];
        ws_array_data(ws_ptr(d[top + 1]))[up.next++] = result;  // the reference moves
    }
    slot_release(&stack.value);
    roots_unlink(&stack);
}

// Refuses to copy a space that only exists once: an interface, an instance, ⎕SE or #.
static void clone_refuse(const Word *rec) {
    Word f = rec[NS_FLAGS];
    if (f & NSF_INTERFACE) err_raise(EN_NONCE, CLONE_INTERFACE, 0, CLONE_SRC, CLONE_LINE_REFUSED);
    if (f & NSF_INSTANCE) err_raise(EN_NONCE, CLONE_INSTANCE, 0, CLONE_SRC, CLONE_LINE_REFUSED);
    if (rec == ns_session_space())
        err_raise(EN_DOMAIN, CLONE_SESSION, 0, CLONE_SRC, CLONE_LINE_REFUSED);
    if (f & NSF_ROOT) err_raise(EN_DOMAIN, CLONE_ROOT, 0, CLONE_SRC, CLONE_LINE_REFUSED);
}

// ---- A cloned space's GUI object ----

// Whether a block is one of the containers a GUI object's words hold its values in (arrays and
// the framework's own records), which the copy must own: the setters change some in place.
static bool clone_owns_kind(const Word *b) {
    switch (ws_kind(b)) {
    case BK_SIMPLE: case BK_NESTED: case BK_RAW: case BK_PLAIN: case BK_FOURSLOT: case BK_PAIRS: case BK_TAGGED:
        return true;
    case BK_RECORD: return frame_class(b) == 5;
    default: return false;
    }
}

struct CloneSlots {
    Word *block;
    std::vector<Word> offsets;
};

static void clone_note_slot(Word *slot, void *ctx) {
    auto *s = static_cast<CloneSlots *>(ctx);
    if (ws_is_block(*slot)) s->offsets.push_back(slot - s->block);
}

// The GUI object of a cloned space's copy, for the GUI object block g of a source space (0 when
// that space was not copied).
static Word clone_gui_copy_of(const Word *g, CloneMemo *m) {
    Word *space = ns_space_of(g[GOB_SPACE]);
    Word c = space ? memo_find(m, space) : 0;
    Word *copy = c ? ns_space_of(c) : nullptr;
    return copy && ws_is_block(copy[NS_GUI]) && gui_is_object_block(ws_ptr(copy[NS_GUI])) ? copy[NS_GUI] : 0;
}

// Word offset of the block held by holder becomes the copy's own: a space inside the one being
// copied becomes its copy, another GUI object the copy of it (or nothing), a container a private
// copy whose words are made private in turn (to a depth that values never reach); functions,
// symbols and other records stay shared.
static void clone_private_word(LocalRoot *holder, Word offset, CloneMemo *m, int depth) {
    Word v = ws_ptr(holder->value)[offset];
    if (!ws_is_block(v)) return;
    Word *b = ws_ptr(v);
    Word made;
    if (ns_space_of(v)) {
        made = clone_item(v, m);
    } else if (gui_is_object_block(b)) {
        made = ws_counted(clone_gui_copy_of(b, m));
    } else if (clone_owns_kind(b) && depth < 32) {
        LocalRoot copy;
        roots_link(&copy, ws_counted(v));
        ws_unshare(&copy.value);  // held twice: always a new block
        CloneSlots slots{ws_ptr(copy.value), {}};
        if (ws_kind(slots.block) != BK_SIMPLE && ws_kind(slots.block) != BK_RAW)
            ws_block_slots(slots.block, clone_note_slot, &slots);
        for (Word o : slots.offsets) clone_private_word(&copy, o, m, depth + 1);
        roots_unlink(&copy);
        made = copy.value;
    } else {
        return;
    }
    Word old = ws_ptr(holder->value)[offset];
    ws_ptr(holder->value)[offset] = made;
    slot_release(&old);
}

// Stores the counted reference target (or nothing) in a link word of a GUI object block.
static void clone_gui_link(Word *word, Word target) {
    if (ws_is_block(target)) ws_ptr(target)[1]++;
    Word old = *word;
    *word = ws_is_block(target) ? target : 0;
    slot_release(&old);
}

// The GUI objects of the spaces copied from pair first on, once every space is copied (a space
// that a GUI value reaches is then the copy that its name made, under the right parent): first
// each object block copied with its record, its links and values empty, its namespace word naming
// the copy; then each one's values made the copy's own (a GUI object a value names is its copy
// by now) and the copies of its children chained under it in the source's order. Their windows
// are not carried: clone_adopt_gui makes them.
static void clone_gui_objects(CloneMemo *m, Word first) {
    for (Word from = first, to; from < (to = *m->used); from = to) {
        for (Word i = from; i < to; i += 2) {
            Word *src = ws_ptr(ws_array_data(ws_ptr(m->pairs->value))[i]);
            if (!gui_copies_with_space(src)) continue;
            Word *g = ws_ptr(src[NS_GUI]);
            Word n = ws_block_words(g);
            Word *c = ws_alloc_words(n);
            src = ws_ptr(ws_array_data(ws_ptr(m->pairs->value))[i]);
            g = ws_ptr(src[NS_GUI]);
            memcpy(c + 1, g + 1, (size_t)(n - 1) * 8);
            c[1] = 1;
            c[GOB_NEXT] = 0;
            for (Word w = 0; w < g[GOB_SLOTS]; w++) c[GOB_PREV + w] = 0;
            Word *copy = ns_space_of(ws_array_data(ws_ptr(m->pairs->value))[i + 1]);
            c[GOB_SPACE] = ws_counted(copy[NS_OWN_REF]);
            Word old = copy[NS_GUI];
            copy[NS_GUI] = ws_word(c);  // the reference moves
            slot_release(&old);
        }
        for (Word i = from; i < to; i += 2) {
            LocalRoot src, copy;
            roots_link(&src, ws_counted(ws_array_data(ws_ptr(m->pairs->value))[i]));
            if (!gui_copies_with_space(ws_ptr(src.value))) {
                slot_release(&src.value);
                roots_unlink(&src);
                continue;
            }
            roots_link(&copy, ws_counted(ns_space_of(ws_array_data(ws_ptr(m->pairs->value))[i + 1])[NS_GUI]));
            for (Word w = 0; w < ws_ptr(copy.value)[GOB_SLOTS]; w++) {
                Word word = GOB_PREV + w;
                if (word == GOB_PREV || word == GOB_PARENT || word == GOB_FIRST_CHILD || word == GOB_SPACE) continue;
                ws_ptr(copy.value)[word] = ws_counted(ws_ptr(ws_ptr(src.value)[NS_GUI])[word]);
                clone_private_word(&copy, word, m, 0);
            }
            Word prev = 0;
            for (Word ch = ws_ptr(ws_ptr(src.value)[NS_GUI])[GOB_FIRST_CHILD]; ws_is_block(ch); ch = ws_ptr(ch)[GOB_NEXT]) {
                Word cc = clone_gui_copy_of(ws_ptr(ch), m);
                if (!cc || ws_is_block(ws_ptr(cc)[GOB_PARENT])) continue;  // a child whose space stayed behind
                clone_gui_link(&ws_ptr(cc)[GOB_PARENT], copy.value);
                clone_gui_link(&ws_ptr(cc)[GOB_PREV], prev);
                clone_gui_link(prev ? &ws_ptr(prev)[GOB_NEXT] : &ws_ptr(copy.value)[GOB_FIRST_CHILD], cc);
                prev = cc;
            }
            slot_release(&copy.value);
            roots_unlink(&copy);
            slot_release(&src.value);
            roots_unlink(&src);
        }
    }
}

// The GUI trees of the copies made from pair first on registered and their windows made, each
// under the GUI object of the space around its copy.
static void clone_adopt_gui(CloneMemo *m, Word first) {
    for (Word i = first; i < *m->used; i += 2) {
        Word *copy = ns_space_of(ws_array_data(ws_ptr(m->pairs->value))[i + 1]);
        if (!copy || !ws_is_block(copy[NS_GUI]) || !gui_is_object_block(ws_ptr(copy[NS_GUI]))) continue;
        Word *b = ws_ptr(copy[NS_GUI]);
        if (ws_is_block(b[GOB_PARENT]) || gui_block_index(b)) continue;
        LocalRoot top;
        roots_link(&top, ws_word(ws_alloc_array(ET_POINTER, 1, 1)));
        copy = ns_space_of(ws_array_data(ws_ptr(m->pairs->value))[i + 1]);
        ws_array_data(ws_ptr(top.value))[0] = ws_counted(copy[NS_GUI]);
        ns_push_frame();
        ns_set_current(copy[NS_PARENT]);
        gui_adopt_copied(top.value);
        ns_pop_frame();
        slot_release(&top.value);
        roots_unlink(&top);
    }
}

// Clones a space inside the one being copied as a child of the current space, or into the
// space target (its members then must fit the names there); answers the copy's NsRef, counted.
// Neither argument is used after the first allocation.
static Word clone_space(Word space, CloneMemo *m, Word target) {
    clone_refuse(ns_space_of(space));
    if (m->gui && target && gui_copies_with_space(ns_space_of(space)) && gui_space_object(ns_space_of(target)))
        err_raise(EN_NONCE, 0, 0, NSFNS_SRC, NSFN_LINE_BOTH_GUI);
    LocalRoot src, rec, list;
    roots_link(&src, ws_word(ns_space_of(space)));
    ws_add_ref(src.value);
    roots_link(&rec, target ? ws_word(ns_space_of(target)) : 0);
    if (target) ws_add_ref(rec.value);
    else rec.value = ws_word(ns_create(nullptr));
    Word *r = ws_ptr(rec.value), *s = ws_ptr(src.value);
    Word old = r[NS_SYSVARS];
    r[NS_SYSVARS] = s[NS_SYSVARS];
    ws_add_ref(r[NS_SYSVARS]);
    slot_release(&old);
    if (!target) {
        r[NS_DISPLAY] = s[NS_DISPLAY];
        ws_add_ref(r[NS_DISPLAY]);
        r[NS_FLAGS] = s[NS_FLAGS] & ~(NSF_SPECIAL | NSF_WEAK | NSF_QUEUED);
    }
    memo_add(m, src.value, r[NS_OWN_REF]);
    // The members, gathered in the source space, then made one by one in the copy.
    ns_push_frame();
    ns_set_current(src.value);
    // A vector rather than a name list, whose count field would stop at 4095 names.
    roots_link(&list, pointer_vector(sym_count()));
    Word k = 0, count = sym_count();
    for (Word *e = sym_next(nullptr); e && k < count; e = sym_next(e)) {
        if (sym_class(e) == NC_UNDEFINED || !e[SYM_VALUE]) continue;
        ws_add_ref(ws_word(e));
        ws_array_data(ws_ptr(list.value))[k++] = ws_word(e);
    }
    ns_set_current(rec.value);
    for (Word i = 0; i < k; i++) {
        LocalRoot value;
        roots_link(&value, 0);
        clone_value(ws_ptr(ws_array_data(ws_ptr(list.value))[i])[SYM_VALUE], m, &value);
        Word *t = sym_lookup_own_name(sym_insert, ws_ptr(ws_array_data(ws_ptr(list.value))[i]));
        Word *e = ws_ptr(ws_array_data(ws_ptr(list.value))[i]);
        if (target && t[SYM_VALUE] && !classes_fit(sym_class(t), sym_class(e)))
            err_raise(EN_DOMAIN, 0, 0, NSFNS_SRC, NSFN_LINE_CLASSES);
        Word prev = t[SYM_VALUE];
        t[SYM_VALUE] = value.value;
        sym_set_class(t, sym_class(e));
        roots_unlink(&value);
        slot_release(&prev);
        // A space copied here under the name that names it is named by that name again.
        Word *naming = ns_naming_symbol(e[SYM_VALUE]);
        if (t[SYM_VALUE] != e[SYM_VALUE] && is_ns_ref(t[SYM_VALUE]) && naming && nsfns_same_name(naming, e))
            ns_bind_name(t[SYM_VALUE], t, 0);
    }
    ns_pop_frame();
    slot_release(&list.value);
    roots_unlink(&list);
    Word result = ws_ptr(rec.value)[NS_OWN_REF];
    ws_add_ref(result);
    slot_release(&rec.value);
    roots_unlink(&rec);
    slot_release(&src.value);
    roots_unlink(&src);
    return result;
}

Word ns_clone(Word space, Word target, NsCloneShare *share, int flags) {
    // Everything the copy keeps is held by local roots before the first allocation.
    CloneMemo m;
    LocalRoot into, mark, pairs, copy;
    Word used = 0;
    roots_link(&m.root, space);
    ws_add_ref(space);
    roots_link(&into, target);
    ws_add_ref(target);
    roots_link(&mark, reg_ctx.frame_list);  // the frames above it are the copy's own
    ws_add_ref(mark.value);
    roots_link(&pairs, 0);
    m.pairs = share ? &share->pairs : &pairs;
    m.used = share ? &share->used : &used;
    m.scope = share ? share->scope : 0;
    m.gui = (flags & NS_CLONE_GUI) != 0;
    Word kept = *m.used;
    roots_link(&copy, 0);
    uint32_t en = err_guarded([&] {
        NsLoadMark foreign{};
        mem_walk_reachable(ns_space_of(m.root.value), ns_load_mark, &foreign, REACH_RESTORE_62);
        if (foreign.found)
            err_raise(EN_DOMAIN, CLONE_NOT_CONTAINED, 0, CLONE_SRC, CLONE_LINE_NOT_CONTAINED);
        if (!m.pairs->value) m.pairs->value = pointer_vector(8);
        if (Word c = memo_find(&m, ns_space_of(m.root.value)); c && !into.value) {
            ws_add_ref(c);
            copy.value = c;
            return;
        }
        if (m.gui) {
            Word *home = into.value ? ns_space_of(into.value) : ns_current();
            if (gui_space_tree_fits(gui_index_of_space(home), m.root.value, 0) == 0)
                err_raise(EN_DOMAIN, 0, 0, NSFNS_SRC, NSFN_LINE_GUI_OWNER);
        }
        copy.value = clone_space(m.root.value, &m, into.value);
        if (m.gui && !share) {
            clone_gui_objects(&m, kept);
            clone_adopt_gui(&m, kept);
        }
    });
    if (en) {
        ErrRecord e = err_last_record();
        std::u16string message = dmx_last_message();
        if (mark.value) si_cut_back_to(ws_ptr(mark.value));
        pairs_cut(m.pairs, m.used, kept);
        err_raise_message(en, e.detail, e.os, CLONE_SRC, CLONE_LINE_RESIGNAL, message.c_str());
    }
    Word result = copy.value;
    roots_unlink(&copy);
    slot_release(&pairs.value);
    roots_unlink(&pairs);
    slot_release(&mark.value);
    roots_unlink(&mark);
    slot_release(&into.value);
    roots_unlink(&into);
    slot_release(&m.root.value);
    roots_unlink(&m.root);
    return result;
}

void ns_clone_share_open(NsCloneShare *share, Word scope) {
    roots_link(&share->pairs, 0);
    share->used = 0;
    share->scope = scope;
}

void ns_clone_share_close(NsCloneShare *share) {
    Word here = ns_current()[NS_OWN_REF];
    for (Word i = 0; i < share->used; i += 2) {
        Word *d = ws_array_data(ws_ptr(share->pairs.value));
        Word *source = ws_ptr(d[i]), *copy = ns_space_of(d[i + 1]);
        Word *parent = ns_space_of(source[NS_PARENT]);
        Word want = parent ? pairs_find(share->pairs.value, share->used, parent) : 0;
        if (!want) want = here;
        if (copy[NS_PARENT] == want) continue;
        ws_add_ref(want);
        Word old = copy[NS_PARENT];
        copy[NS_PARENT] = want;
        slot_release(&old);
    }
    pairs_cut(&share->pairs, &share->used, 0);
    slot_release(&share->pairs.value);
    roots_unlink(&share->pairs);
}

// Makes ⎕NS's target current: the path in the left argument (consumed from its slot), every
// missing space made on the way, or else a new unnamed space.
static void enter_target(Word *left) {
    if (*left) {
        Rarg() = *left;
        *left = 0;
        walk_creating(split_dotted_name());
        slot_release(&Rarg());
        return;
    }
    Word rec = ws_word(ns_create(nullptr));
    ns_set_current(rec);
    slot_release(&rec);
}

// Dyadic ⎕NS of a space (source): the space the path in left (consumed from its slot) leads to
// receives the members of a copy; when the path's last name is missing (or no space), the
// spaces before it are made and the copy itself is named by it. The target is left current.
// The source is read from its root (*source) after the path's allocations, which can move it.
static void copy_to_path(Word *left, const Word *source) {
    LocalRoot text, copy;
    roots_link(&text, *left);
    *left = 0;
    ws_add_ref(text.value);
    Rarg() = text.value;
    Word space, parent;
    int status = ns_path_target(&space, &parent);
    slot_release(&Rarg());
    slot_release(&parent);
    roots_link(&copy, 0);
    if (status == NS_PATH_SPACE) {
        ns_set_current(space);
        slot_release(&space);
        copy.value = ns_clone(*source, root_slot(RT_CURRENT_SPACE), nullptr, NS_CLONE_GUI);
    } else {
        Rarg() = text.value;
        text.value = 0;
        int n = split_dotted_name();
        if (n == 0) err_raise(EN_DOMAIN, 0, 0, NSFNS_SRC, NSFN_LINE_PATH);
        walk_creating(n - 1);
        copy.value = ns_clone(*source, 0, nullptr, NS_CLONE_GUI);
        Word last = ws_array_data(ws_ptr(Rarg()))[n - 1];
        ws_add_ref(last);
        pi_reg_set(REG_LARG, last);
        slot_release(&Rarg());
        ws_add_ref(copy.value);
        Rarg() = copy.value;
        ns_name_rarg();
        slot_release(&Larg());
        slot_release(&Rarg());
        ns_set_current(copy.value);
    }
    slot_release(&copy.value);
    roots_unlink(&copy);
    slot_release(&text.value);
    roots_unlink(&text);
}

void quad_ns() {
    LocalRoot left;
    roots_link(&left, reg_take(REG_LARG));
    bool had_left = left.value != 0;
    // The space's flags are read before the frame's allocation, which can move it.
    Word *space = ns_space_of(Rarg());
    Word flags = space ? space[NS_FLAGS] : 0;
    ns_push_frame();
    if (space) {
        if (flags & (NSF_NULL | NSF_ROOT | NSF_TOP | NSF_SPECIAL))
            err_raise(EN_DOMAIN, 0, 0, NSFNS_SRC, NSFN_LINE_SPACE);
        LocalRoot source;
        roots_link(&source, reg_take(REG_RARG));
        if (had_left) {
            copy_to_path(&left.value, &source.value);
        } else {
            LocalRoot copy;
            roots_link(&copy, ns_clone(source.value, 0, nullptr, NS_CLONE_GUI));
            ns_set_current(copy.value);
            slot_release(&copy.value);
            roots_unlink(&copy);
        }
        slot_release(&source.value);
        roots_unlink(&source);
    } else {
        ns_name_list(ns_cs_callback);
        LocalRoot names;
        roots_link(&names, reg_take(REG_RARG));
        enter_target(&left.value);
        Word n = (ws_ptr(names.value)[2] >> 4) & 0xFFF;
        for (Word i = 0; i < n; i++) ns_copy_member(ws_ptr(ws_ptr(names.value)[3 + i]), 0);
        slot_release(&names.value);
        roots_unlink(&names);
    }
    if (!had_left) nsfns_set_result(root_slot(RT_CURRENT_SPACE));  // a reference, wanted or not
    else pi_reg_set(REG_RSLT, ws_word(ns_current_name()));  // shown at the end of a line too
    ns_pop_frame();
    slot_release(&left.value);
    roots_unlink(&left);
}

// ---- ⎕CS ----

// The running function a ⎕CS moves (the first below, unless ⍎ comes first), or null.
static Word *cs_function(Word *from) {
    for (Word *f = from; f; f = ws_ptr(f[3])) {
        if (frame_class(f) != FC_FN) continue;
        if (frame_subtype(f) == FNF_SUSPENDED || frame_subtype(f) == FNF_RUNNING) return f;
        if (frame_subtype(f) == FNF_EXECUTE) return nullptr;
    }
    return nullptr;
}

Word *ns_find_fn_frame(Word *from) {
    for (Word *f = from; f; f = ws_ptr(f[3])) {
        if (frame_class(f) != FC_FN) continue;
        if (frame_subtype(f) == FNF_EXECUTE) err_raise(EN_DOMAIN, 0, 0, NSFNS_SRC, NSFN_LINE_CS_NAMES);
        if (frame_subtype(f) == FNF_SUSPENDED || frame_subtype(f) == FNF_RUNNING) return f;
    }
    return nullptr;
}

// Below a function's localisation and context frames, a SpaceFrame that gives back the space
// the function was called in when it returns (unless such a frame is there already).
static void keep_caller_space(Word *from) {
    if (!cs_function(from)) return;
    LocalRoot s;
    roots_link(&s, ws_word(frame_new(SPACE_FRAME_SUBTYPE, 2, 2)));
    // The allocation may have moved the frames: they are found again.
    Word *fn = cs_function(ws_ptr(pi_top_frame()[3]));
    Word *p = fn;
    while (ws_ptr(p[3]) && frame_class(ws_ptr(p[3])) == FC_LOCALS) p = ws_ptr(p[3]);
    if (ws_ptr(p[3]) && frame_class(ws_ptr(p[3])) == FC_CONTEXT) p = ws_ptr(p[3]);
    Word *next = ws_ptr(p[3]);
    if (next && (pi_tag(next) == SPACE_FRAME_TYPE ||
                 (frame_class(next) == FC_SERVICE &&
                  (frame_subtype(next) == 0x46 || frame_subtype(next) == 0x06 ||
                   frame_subtype(next) == 0x09 || frame_subtype(next) == 0x23)))) {
        slot_release(&s.value);
        roots_unlink(&s);
        return;
    }
    Word *sf = ws_ptr(s.value);
    sf[SPACE_FRAME_SPACE] = fn[FN_FRAME_SPACE];
    sf[SPACE_FRAME_INSTANCE] = fn[FN_FRAME_INSTANCE];
    ws_add_ref(sf[SPACE_FRAME_SPACE]);
    ws_add_ref(sf[SPACE_FRAME_INSTANCE]);
    sf[3] = p[3];  // the link's reference moves into the new frame
    p[3] = s.value;
    roots_unlink(&s);
}

// ---- Moving a function's local names ----

// Localisation frames of the aliases of a dyadic ⎕CS: they stay with the space they were made
// in, the other localisation frames under the function move with it.
const int LOCALS_ALIAS_SUBTYPE = 1;
const int CS_MAX_LOCAL_FRAMES = 256;

// The localisation frames of the function running below the top (the chain right under its
// frame, alias frames left out), newest first, into frames; answers their number. The pointers
// hold until the next allocation.
static int local_frames(Word **frames) {
    Word *fn = cs_function(pi_top_frame());
    int k = 0;
    for (Word *p = fn ? ws_ptr(fn[3]) : nullptr; p && frame_class(p) == FC_LOCALS; p = ws_ptr(p[3]))
        if (frame_subtype(p) != LOCALS_ALIAS_SUBTYPE && k < CS_MAX_LOCAL_FRAMES) frames[k++] = p;
    return k;
}

// The number of triples of frame (found again: the frames move with every allocation).
static Word triples_in(int frame) {
    Word *frames[CS_MAX_LOCAL_FRAMES];
    local_frames(frames);
    return frames[frame][4];
}

static Word *triple_at(int frame, Word i) {
    Word *frames[CS_MAX_LOCAL_FRAMES];
    local_frames(frames);
    return frames[frame] + LOCALS_FIRST_TRIPLE + 3 * i;
}

static int triple_sysvar(const Word *t) { return (t[LOCT_STATE] & LOCS_CLASS) == NC_SYSTEM; }
static int entry_sysvar_code(const Word *e) { return (int)((e[2] & SYMF_SYSCODE) >> 4); }

// A name localised twice is carried once: of the triples of one symbol only the one popped last
// (it keeps the value from outside the function) stays; the others are emptied, which popping
// skips.
static void drop_duplicate_locals() {
    Word *frames[CS_MAX_LOCAL_FRAMES];
    int k = local_frames(frames);
    for (int pass = 0; pass < 2; pass++) {
        for (int j = k - 1; j >= 0; j--) {
            for (Word i = 0; i < frames[j][4]; i++) {
                Word *t = frames[j] + LOCALS_FIRST_TRIPLE + 3 * i;
                if (!t[LOCT_SYMBOL] || triple_sysvar(t)) continue;
                Word *s = ws_ptr(t[LOCT_SYMBOL]);
                if (pass == 1) {
                    s[2] &= ~SYMF_MARK;
                } else if (!(s[2] & SYMF_MARK)) {
                    s[2] |= SYMF_MARK;
                } else {
                    // Releases free blocks but never move them: the frames stay where they are.
                    slot_release(&t[LOCT_VALUE]);
                    slot_release(&t[LOCT_SYMBOL]);
                    t[LOCT_STATE] = 0;
                }
            }
        }
    }
}

static bool nsfns_listed(Word names, const Word *entry) {
    if (!names) return false;
    Word *v = ws_ptr(names);
    for (Word i = 0, n = (v[2] >> 4) & 0xFFF; i < n; i++)
        if (ws_ptr(v[3 + i]) == entry) return true;
    return false;
}

// The state word a triple keeps for a symbol's flags.
static Word saved_state(Word flags) {
    return ((flags & SYMF_CLASS) >> 12) | ((flags & SYMF_EDIT) >> 12) |
           ((flags & SYMF_SHADOWED) ? LOCS_SHADOWED : 0) | ((flags & SYMF_ATTR30) ? LOCS_ATTR30 : 0);
}

// One local name moves to the entry of its name in the current space: that entry takes the
// local value, the old symbol gets back its outer value, and the triple keeps the entry's
// previous value, so that the return restores both spaces.
static void move_local_name(int frame, Word i) {
    Word *t = triple_at(frame, i);
    Word *e = sym_lookup_own_name(sym_insert, ws_ptr(t[LOCT_SYMBOL]));
    t = triple_at(frame, i);
    Word *s = ws_ptr(t[LOCT_SYMBOL]);
    if (e == s) return;
    Word local = s[SYM_VALUE];
    s[SYM_VALUE] = t[LOCT_VALUE];
    t[LOCT_VALUE] = e[SYM_VALUE];
    e[SYM_VALUE] = local;
    Word sf = s[2], ef = e[2], st = t[LOCT_STATE];
    const Word carried = SYMF_CLASS | SYMF_EDIT | SYMF_SHADOWED;
    e[2] = (ef & ~carried) | (sf & carried);
    s[2] = (sf & ~(carried | SYMF_ATTR30)) | (st & LOCS_CLASS) << 12 | (st & LOCS_WINDOW) << 12 |
           ((st & LOCS_SHADOWED) ? SYMF_SHADOWED : 0) | ((st & LOCS_ATTR30) ? SYMF_ATTR30 : 0);
    t[LOCT_STATE] = saved_state(ef);
    ws_add_ref(ws_word(e));
    t[LOCT_SYMBOL] = ws_word(e);
    Word old = ws_word(s);
    slot_release(&old);
}

// A localised system variable of space scope moves from the old space's cell (held in old) to
// the current space's in the same three-way exchange.
static void move_local_sysvar(int frame, Word i, Word old_space) {
    int code = entry_sysvar_code(ws_ptr(triple_at(frame, i)[LOCT_SYMBOL]));
    if (sysvar_scope(code) != SVS_SPACE || code == SVN_DMX) return;
    LocalRoot now, local;
    roots_link(&now, root_slot(RT_CURRENT_SPACE));
    ws_add_ref(now.value);
    ns_set_current(old_space);
    ns_sysvars_unshare();
    Word *cell = sysvar_cell(code);
    roots_link(&local, *cell);
    Word *t = triple_at(frame, i);
    *cell = t[LOCT_VALUE];
    t[LOCT_VALUE] = 0;
    ns_set_current(now.value);
    ns_sysvars_unshare();
    cell = sysvar_cell(code);
    t = triple_at(frame, i);
    t[LOCT_VALUE] = *cell;
    *cell = local.value;
    roots_unlink(&local);
    if (code == SVN_FR) sf_select_float_rep(quad_fr());
    slot_release(&now.value);
    roots_unlink(&now);
}

void ns_cs_move_locals(Word names) {
    // The names are held counted (the caller's root holds them too).
    LocalRoot held, old_space, instance;
    roots_link(&held, ws_counted(names));
    keep_caller_space(pi_top_frame());
    drop_duplicate_locals();
    Word *fn = cs_function(pi_top_frame());
    roots_link(&old_space, fn[FN_FRAME_SPACE]);
    ws_add_ref(old_space.value);
    roots_link(&instance, root_slot(RT_THIS_LEVEL));
    ws_add_ref(instance.value);
    Word *frames[CS_MAX_LOCAL_FRAMES];
    int k = local_frames(frames);
    for (int j = 0; j < k; j++) {
        Word n = triples_in(j);
        for (Word i = 0; i < n; i++) {
            Word *t = triple_at(j, i);
            if (!t[LOCT_SYMBOL] || nsfns_listed(held.value, ws_ptr(t[LOCT_SYMBOL]))) continue;
            if (triple_sysvar(t)) move_local_sysvar(j, i, old_space.value);
            else move_local_name(j, i);
        }
    }
    ns_set_current_instance(root_slot(RT_CURRENT_SPACE), instance.value);
    ns_save_into_frame(cs_function(pi_top_frame()));
    slot_release(&instance.value);
    roots_unlink(&instance);
    slot_release(&old_space.value);
    roots_unlink(&old_space);
    slot_release(&held.value);
    roots_unlink(&held);
}

// An earlier dyadic ⎕CS's alias frame under the function's frame is popped (its names get their
// values back), so that a second ⎕CS in the same call replaces its aliases.
static void pop_alias_frame() {
    Word *fn = cs_function(pi_top_frame());
    Word *p = fn ? ws_ptr(fn[3]) : nullptr;
    if (!p || frame_class(p) != FC_LOCALS || frame_subtype(p) != LOCALS_ALIAS_SUBTYPE) return;
    // Lifted to the top, where the pop takes it: the links move with their counts.
    fn[3] = p[3];
    p[3] = reg_ctx.frame_list;
    reg_ctx.frame_list = ws_word(p);
    si_pop_locals();
}

// The names of a dyadic ⎕CS (a name vector of entries of the old space) keep naming the old
// space's objects: each entry of the same name in the new space becomes, until the function
// returns, an alias of the old one, in a localisation frame put under the function's frame.
void ns_cs_keep_names(Word names) {
    // The names are held counted (the caller's root holds them too) and read from the root.
    LocalRoot held, fresh, rarg;
    roots_link(&held, ws_counted(names));
    pop_alias_frame();
    // The same names in the new space, found before aliases are followed.
    roots_link(&fresh, ws_counted(held.value));
    ws_unshare(&fresh.value);
    roots_link(&rarg, reg_take(REG_RARG));
    Rarg() = fresh.value;
    name_vector_rebind(0);
    fresh.value = reg_take(REG_RARG);
    Rarg() = rarg.value;
    roots_unlink(&rarg);
    Word n = (ws_ptr(held.value)[2] >> 4) & 0xFFF;
    Word *p = frame_push_class(LOCALS_FIRST_TRIPLE + 3 * n, FC_LOCALS, LOCALS_ALIAS_SUBTYPE);
    p[4] = n;
    si_locals_filled = 0;
    for (Word i = 0; i < n; i++) {
        Word old = ws_ptr(held.value)[3 + i];
        Word *raw = ws_ptr(ws_ptr(fresh.value)[3 + i]);
        if (raw == ws_ptr(old) || sym_follow_alias(raw) == ws_ptr(old)) continue;
        ws_add_ref(old);
        si_localise_symbol(raw, old, NC_ALIAS);
    }
    slot_release(&fresh.value);
    roots_unlink(&fresh);
    slot_release(&held.value);
    roots_unlink(&held);
    if (si_locals_filled == 0) {
        frame_pop();
        return;
    }
    // Under the function's frame, so that its return pops it with its other local names.
    p = pi_top_frame();
    Word *fn = cs_function(ws_ptr(p[3]));
    reg_ctx.frame_list = p[3];
    p[3] = fn[3];
    fn[3] = ws_word(p);
}

// The frames below a change of space learn it: SpaceFrames keep the new space when popped, and
// the function that runs moves with its local names. check only looks for a dfn on the way.
static void cs_in_functions(Word *from, bool check, Word names) {
    for (Word *f = from; f; f = ws_ptr(f[3])) {
        if (pi_tag(f) == SPACE_FRAME_TYPE) {
            if (!check) ns_save_into_frame(f);
        } else if (pi_is_dfn_frame(f)) {
            err_raise(EN_NONCE, 0, 0, NSFNS_SRC, NSFN_LINE_CS_DFN);
        } else if (frame_class(f) == FC_FN && (frame_subtype(f) == FNF_SUSPENDED ||
                                               frame_subtype(f) == FNF_RUNNING)) {
            if (!check) ns_cs_move_locals(names);
            return;
        } else if (frame_class(f) == FC_FN && frame_subtype(f) == FNF_EXECUTE) {
            return;
        }
    }
}

void quad_cs() {
    LocalRoot old_name, names;
    roots_link(&old_name, result_wanted() ? ws_word(ns_current_name()) : 0);
    roots_link(&names, 0);
    if (Larg()) {
        if (!ns_find_fn_frame(pi_top_frame())) err_raise(EN_DOMAIN, 0, 0, NSFNS_SRC, NSFN_LINE_CS_NAMES);
        LocalRoot target;
        roots_link(&target, reg_take(REG_RARG));
        Rarg() = reg_take(REG_LARG);
        ns_name_list(nullptr);
        names.value = reg_take(REG_RARG);
        roots_unlink(&target);
        Rarg() = target.value;
    }
    Word before = root_slot(RT_CURRENT_SPACE);
    // The space's flags are read before the frame's allocation, which can move it.
    Word *space = ns_space_of(Rarg());
    Word flags = space ? space[NS_FLAGS] : 0;
    ns_push_frame();
    if (space) {
        if (flags & (NSF_SPECIAL | NSF_NULL)) err_raise(EN_DOMAIN, 0, 0, NSFNS_SRC, NSFN_LINE_SPACE);
        ns_set_current(Rarg());
    } else {
        int n = split_dotted_name();
        if (ns_walk_components(n) != n) err_raise(EN_VALUE, 0, 0, NSFNS_SRC, NSFN_LINE_CS_PATH);
    }
    if (root_slot(RT_CURRENT_SPACE) == before) {
        ns_pop_frame();
    } else {
        // The new space stays: the frames below learn it (checked first, so that a refusal
        // leaves every frame as it was), and the frame keeps it when popped.
        Word *below = ws_ptr(pi_top_frame()[3]);
        cs_in_functions(below, true, 0);
        cs_in_functions(below, false, names.value);
        if (names.value) ns_cs_keep_names(names.value);
        ns_save_into_frame(pi_top_frame());
        ns_pop_frame();
    }
    slot_release(&names.value);
    roots_unlink(&names);
    if (old_name.value) pi_reg_set(REG_RSLT, old_name.value);
    roots_unlink(&old_name);
}

// ---- ⎕DF ----

void quad_df() {
    if (Larg()) err_raise(EN_NONCE, 0, 0, NSFNS_SRC, NSFN_LINE_DF_LEFT);
    Word *cur = ns_current();
    Word form = Rarg();
    Word null = ns_null_object();
    bool clear = form == null || (pi_is_block(form) && ns_space_of(form) && ns_space_of(form) == ns_space_of(null));
    if (!clear) {
        Word *a = pi_is_block(form) ? ws_ptr(form) : nullptr;
        if (!a || ws_kind(a) != BK_SIMPLE || !(ElementTypeInfoTable[ws_elem_type(a)].flags & ETF_CHAR))
            err_raise(EN_DOMAIN, 0, 0, NSFNS_SRC, NSFN_LINE_DF_FORM);
    }
    if (result_wanted()) nsfns_set_result(pi_is_block(cur[NS_DISPLAY]) ? cur[NS_DISPLAY] : null);
    cur = ns_current();
    Word old = cur[NS_DISPLAY];
    Word v = clear ? 0 : form;
    ws_add_ref(v);
    cur[NS_DISPLAY] = v;
    slot_release(&old);
}

// ---- ⎕EXPORT ----

// The export bits of a function value, and where they are kept: a defined function's in its
// type word, a dfn's in its flags word, an idiom that stands for a dfn ({⍵}) in its node's
// type word, stored inverted there so that the node as it is made is exported as a dfn is.
struct ExportPlace {
    Word *word;
    int shift;
    Word flip;  // 1 where the low bit is stored inverted
};

// An operator as it was named (o←{⍺⍺ ⍵}) is a node around it: its bits are the operator's.
static Word export_holder(Word v) {
    if (pi_kind(v) != BK_FNNODE) return v;
    Word op = fn_node_bare_operator(ws_ptr(v));
    return pi_is_block(op) ? op : v;
}

static bool export_place(Word v, ExportPlace *at) {
    if (!pi_is_block(v)) return false;
    v = export_holder(v);
    Word *p = ws_ptr(v);
    if (ws_kind(p) == BK_FNBODY) {
        *at = {p + 2, FNT_EXPORT_SHIFT, 0};
        return true;
    }
    if (ws_kind(p) == BK_RECORD && pi_tag(p) == DFN_TYPE) {
        *at = {p + DFN_FLAGS, DFNF_EXPORT_SHIFT, 0};
        return true;
    }
    if (fn_is_dfn_idiom(v)) {
        *at = {p + 2, FN_IDIOM_EXPORT_SHIFT, 1};
        return true;
    }
    return false;
}

static int export_read(const ExportPlace &at) { return (int)(((*at.word >> at.shift) & 3) ^ at.flip); }

int ns_export_bits(Word v) {
    ExportPlace at;
    return export_place(v, &at) ? export_read(at) : 1;
}

void ns_export_mark(Word v, int bits) {
    ExportPlace at;
    if (!export_place(v, &at)) return;
    *at.word = (*at.word & ~((Word)3 << at.shift)) | (((Word)bits & 3) ^ at.flip) << at.shift;
}

void quad_export() {
    LocalRoot left;
    roots_link(&left, reg_take(REG_LARG));
    ns_name_list(nullptr);
    Word *names = ws_ptr(Rarg());
    Word n = (names[2] >> 4) & 0xFFF;
    if (left.value) {
        Word *a = ws_ptr(left.value);
        if (ws_kind(a) != BK_SIMPLE && ws_kind(a) != BK_NESTED)
            err_raise(EN_DOMAIN, 0, 0, NSFNS_SRC, NSFN_LINE_EXPORT_BOOL);
        if (ws_rank(a) > 1) err_raise(EN_RANK, 0, 0, NSFNS_SRC, NSFN_LINE_EXPORT_RANK);
        Word m = ws_array_count(a);
        if (m != 1 && m != n) err_raise(EN_LENGTH, 0, 0, NSFNS_SRC, NSFN_LINE_EXPORT_LENGTH);
        for (Word i = 0; i < m; i++) {
            int32_t b = pk_item_as_int(a, i, -1);
            if (b != 0 && b != 1) err_raise(EN_DOMAIN, 0, 0, NSFNS_SRC, NSFN_LINE_EXPORT_BOOL);
        }
        for (Word i = 0; i < n; i++) {
            ExportPlace at;
            if (!export_place(ws_ptr(ws_ptr(Rarg())[3 + i])[SYM_VALUE], &at)) continue;
            // A function shared with other names (a copied space's) is marked in a copy.
            LocalRoot entry;
            roots_link(&entry, ws_counted(ws_ptr(Rarg())[3 + i]));
            sym_unshare_value(&entry.value);
            Word node = ws_ptr(entry.value)[SYM_VALUE];
            if (export_holder(node) != node && ws_ptr(export_holder(node))[1] > 1) {
                LocalRoot op;
                roots_link(&op, ws_counted(export_holder(node)));
                ws_unshare(&op.value);
                Word *nd = ws_ptr(ws_ptr(entry.value)[SYM_VALUE]);
                slot_release(&nd[FNN_CODE]);
                nd[FNN_CODE] = op.value;
                roots_unlink(&op);
            }
            slot_release(&entry.value);
            roots_unlink(&entry);
            a = ws_ptr(left.value);
            ns_export_mark(ws_ptr(ws_ptr(Rarg())[3 + i])[SYM_VALUE], (int)pk_item_as_int(a, m == 1 ? 0 : i, 0));
        }
    }
    if (!left.value || result_wanted()) {
        LocalRoot r;
        roots_link(&r, ws_word(ws_alloc_array(ET_INT8, 1, n)));
        names = ws_ptr(Rarg());
        int8_t *d = reinterpret_cast<int8_t *>(ws_array_data(ws_ptr(r.value)));
        for (Word i = 0; i < n; i++) {
            ExportPlace at;
            d[i] = export_place(ws_ptr(names[3 + i])[SYM_VALUE], &at) ? (int8_t)export_read(at) : 0;
        }
        roots_unlink(&r);
        pi_reg_set(REG_RSLT, r.value);
    }
    slot_release(&left.value);
    roots_unlink(&left);
}

// ---- Niladic ----

int ns_niladic_value(int code) {
    if (code == NSFN_CODE_NULL) {
        nsfns_set_result(ns_null_object());
        return 1;
    }
    if (code == NSFN_CODE_THIS) {
        // The current space: an instance is current itself, whatever its this level.
        nsfns_set_result(root_slot(RT_CURRENT_SPACE));
        return 1;
    }
    return 0;
}

// ---- :With ----

void ns_cs_with(Word target) {
    // Larg, Rarg and Rslt are kept aside: a :With may end while a function's result waits.
    LocalRoot saved[3];
    for (int i = 0; i < 3; i++) roots_link(&saved[i], reg_take(REG_LARG + i));
    ws_add_ref(target);
    Rarg() = target;
    uint8_t wanted = interp_flags[IFB_RESULT_WANTED];
    interp_flags[IFB_RESULT_WANTED] = 0;
    quad_cs();
    interp_flags[IFB_RESULT_WANTED] = wanted;
    for (int i = 2; i >= 0; i--) {
        pi_reg_set(REG_LARG + i, saved[i].value);
        roots_unlink(&saved[i]);
    }
}
