// The namespace system functions ⎕NS, ⎕CS, ⎕DF and ⎕EXPORT, and the niladic ⎕NULL and ⎕THIS.
//
// Plan: every handler works on the registers (Rarg, Larg, Rslt). Paths are walked in a
// SpaceFrame, so that an error anywhere leaves the space that was current; the cut-back pops it.
// Not done yet: copies of spaces made by ⎕NS share the members' values (arrays are copied on
// write, so only spaces inside are shared); ⎕CS does not carry a function's local names into
// the new space, and names given to a dyadic ⎕CS raise NONCE ERROR.
#include "nsfns.h"

#include "defn.h"
#include "dfn.h"
#include "dot.h"
#include "intern.h"
#include "parseint.h"
#include "pockutil.h"
#include "symtab.h"

static const char *const SRC = "space";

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
    NSFN_LINE_CS_ALIAS = 313,       // NONCE ERROR: names of a dyadic ⎕CS
};

static bool result_wanted() { return interp_flags[IFB_RESULT_WANTED] != 0; }

// The null object: constant 8 of the interned constants.
static Word null_object() {
    Word list = root_slot(INTERN_CONST_SLOT);
    if (!pi_is_block(list) || ((ws_ptr(list)[2] >> 4) & 0xFFF) <= 8) return 0;
    Word node = ws_ptr(list)[3 + 8];
    return pi_is_block(node) ? ws_ptr(node)[INTERN_ARRAY] : 0;
}

static void set_result(Word v) {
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
    (void)mode;  // members are shared either way until spaces are cloned
    Word v = entry[SYM_VALUE];
    if (!v) err_raise(EN_VALUE, 0, 0, SRC, NSFN_LINE_NO_VALUE);
    LocalRoot held;
    ws_add_ref(ws_word(entry));
    roots_link(&held, ws_word(entry));
    Word *t = sym_lookup_own_name(sym_insert, entry);
    entry = ws_ptr(held.value);
    if (t != entry) {
        int src = sym_class(entry);
        if (!classes_fit(sym_class(t), src)) err_raise(EN_DOMAIN, 0, 0, SRC, NSFN_LINE_CLASSES);
        Word nv = entry[SYM_VALUE];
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
    if (sym_class(entry) == NC_UNDEFINED) err_raise(EN_VALUE, 0, 0, SRC, NSFN_LINE_NO_VALUE);
}

// Walks the dotted path in Rarg from the current space, making every missing space (a name of
// class 0 or 2 becomes a new space named by it).
static void walk_creating() {
    int n = split_dotted_name();
    for (int i = 1; i <= n; i++) {
        Word c = ns_resolve_component(i);
        if (c <= 0) {
            if (!ns_enter_component(c)) err_raise(EN_DOMAIN, 0, 0, SRC, NSFN_LINE_PATH);
            continue;
        }
        Word *e = ws_ptr(c);
        int cls = sym_class(e);
        if (cls == NC_UNDEFINED || cls == NC_VARIABLE) {
            Word rec = ws_word(ns_create(e));
            ns_set_current(rec);
            slot_release(&rec);
        } else if (!ns_enter_component(c)) {
            err_raise(EN_DOMAIN, 0, 0, SRC, NSFN_LINE_PATH);
        }
    }
}

// Copies every member with a class of the space in the slot into the current space.
static void copy_members_of(Word *slot) {
    // The members are gathered first: copying inserts names into the current table only.
    LocalRoot list;
    roots_link(&list, 0);
    SpaceSave save;
    ns_save_space(&save);
    ns_set_current(*slot);
    list.value = ws_word(ns_name_vector_new(sym_count()));
    Word k = 0, count = sym_count();
    for (Word *e = sym_next(nullptr); e && k < count; e = sym_next(e)) {
        if (sym_class(e) == NC_UNDEFINED || !e[SYM_VALUE]) continue;
        ws_add_ref(ws_word(e));
        ws_ptr(list.value)[3 + k++] = ws_word(e);
    }
    ns_restore_saved(&save);
    for (Word i = 0; i < k; i++) ns_copy_member(ws_ptr(ws_ptr(list.value)[3 + i]), 1);
    slot_release(&list.value);
    roots_unlink(&list);
}

// Makes ⎕NS's target current: the path in the left argument (consumed from its slot), every
// missing space made on the way, or else a new unnamed space.
static void enter_target(Word *left) {
    if (*left) {
        Rarg() = *left;
        *left = 0;
        walk_creating();
        slot_release(&Rarg());
        return;
    }
    Word rec = ws_word(ns_create(nullptr));
    ns_set_current(rec);
    slot_release(&rec);
}

void quad_ns() {
    LocalRoot left;
    roots_link(&left, reg_take(REG_LARG));
    bool had_left = left.value != 0;
    Word *space = ns_space_of(Rarg());
    ns_push_frame();
    if (space) {
        Word flags = space[NS_FLAGS];
        if (flags & (NSF_NULL | NSF_ROOT | NSF_TOP | NSF_SPECIAL))
            err_raise(EN_DOMAIN, 0, 0, SRC, NSFN_LINE_SPACE);
        LocalRoot source;
        roots_link(&source, reg_take(REG_RARG));
        enter_target(&left.value);
        copy_members_of(&source.value);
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
    if (!had_left) set_result(root_slot(RT_CURRENT_SPACE));  // a reference, wanted or not
    else pi_reg_set(REG_RSLT, ws_word(ns_current_name()));  // shown at the end of a line too
    ns_pop_frame();
    slot_release(&left.value);
    roots_unlink(&left);
}

// ---- ⎕CS ----

// The defined-function frames below the change learn the new space; a dfn on the way cannot
// move.
// The running function a ⎕CS moves (the first below, unless ⍎ comes first), or null.
static Word *cs_function(Word *from) {
    for (Word *f = from; f; f = ws_ptr(f[3])) {
        if (frame_class(f) != FC_FN) continue;
        if (frame_subtype(f) == FNF_SUSPENDED || frame_subtype(f) == FNF_RUNNING) return f;
        if (frame_subtype(f) == FNF_EXECUTE) return nullptr;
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

static void cs_in_functions(Word *from, bool check) {
    for (Word *f = from; f; f = ws_ptr(f[3])) {
        if (pi_tag(f) == SPACE_FRAME_TYPE) {
            if (!check) ns_save_into_frame(f);
        } else if (pi_is_dfn_frame(f)) {
            err_raise(EN_NONCE, 0, 0, SRC, NSFN_LINE_CS_DFN);
        } else if (frame_class(f) == FC_FN && (frame_subtype(f) == FNF_SUSPENDED ||
                                               frame_subtype(f) == FNF_RUNNING)) {
            if (!check) ns_save_into_frame(f);
            return;
        } else if (frame_class(f) == FC_FN && frame_subtype(f) == FNF_EXECUTE) {
            return;
        }
    }
}

// Whether a running or suspended defined function lies below (a function frame of ⍎ first
// ends the search with DOMAIN ERROR).
static bool in_function() {
    for (Word *f = pi_top_frame(); f; f = ws_ptr(f[3])) {
        if (frame_class(f) != FC_FN) continue;
        if (frame_subtype(f) == FNF_EXECUTE) err_raise(EN_DOMAIN, 0, 0, SRC, NSFN_LINE_CS_NAMES);
        if (frame_subtype(f) == FNF_SUSPENDED || frame_subtype(f) == FNF_RUNNING) return true;
    }
    return false;
}

void quad_cs() {
    if (Larg()) {
        if (!in_function()) err_raise(EN_DOMAIN, 0, 0, SRC, NSFN_LINE_CS_NAMES);
        err_raise(EN_NONCE, 0, 0, SRC, NSFN_LINE_CS_ALIAS);
    }
    LocalRoot old_name;
    roots_link(&old_name, result_wanted() ? ws_word(ns_current_name()) : 0);
    Word before = root_slot(RT_CURRENT_SPACE);
    Word *space = ns_space_of(Rarg());
    ns_push_frame();
    if (space) {
        if (space[NS_FLAGS] & (NSF_SPECIAL | NSF_NULL)) err_raise(EN_DOMAIN, 0, 0, SRC, NSFN_LINE_SPACE);
        ns_set_current(Rarg());
    } else {
        int n = split_dotted_name();
        for (int i = 1; i <= n; i++)
            if (!ns_enter_component(ns_resolve_component(i)))
                err_raise(EN_VALUE, 0, 0, SRC, NSFN_LINE_CS_PATH);
    }
    if (root_slot(RT_CURRENT_SPACE) == before) {
        ns_pop_frame();
    } else {
        // The new space stays: the frames below learn it (checked first, so that a refusal
        // leaves every frame as it was), and the frame keeps it when popped.
        Word *below = ws_ptr(pi_top_frame()[3]);
        cs_in_functions(below, true);
        keep_caller_space(below);
        below = ws_ptr(pi_top_frame()[3]);
        cs_in_functions(below, false);
        ns_save_into_frame(pi_top_frame());
        ns_pop_frame();
    }
    if (old_name.value) pi_reg_set(REG_RSLT, old_name.value);
    roots_unlink(&old_name);
}

// ---- ⎕DF ----

void quad_df() {
    if (Larg()) err_raise(EN_NONCE, 0, 0, SRC, NSFN_LINE_DF_LEFT);
    Word *cur = ns_current();
    Word form = Rarg();
    Word null = null_object();
    bool clear = form == null || (pi_is_block(form) && ns_space_of(form) && ns_space_of(form) == ns_space_of(null));
    if (!clear) {
        Word *a = pi_is_block(form) ? ws_ptr(form) : nullptr;
        if (!a || ws_kind(a) != BK_SIMPLE || !(ElementTypeInfoTable[ws_elem_type(a)].flags & ETF_CHAR))
            err_raise(EN_DOMAIN, 0, 0, SRC, NSFN_LINE_DF_FORM);
    }
    if (result_wanted()) set_result(pi_is_block(cur[NS_DISPLAY]) ? cur[NS_DISPLAY] : null);
    cur = ns_current();
    Word old = cur[NS_DISPLAY];
    Word v = clear ? 0 : form;
    ws_add_ref(v);
    cur[NS_DISPLAY] = v;
    slot_release(&old);
}

// ---- ⎕EXPORT ----

// The export bits of a function value, and where they are kept.
static Word *export_word(Word v, int *shift) {
    if (!pi_is_block(v)) return nullptr;
    Word *p = ws_ptr(v);
    if (ws_kind(p) == BK_FNBODY) {
        *shift = FNT_EXPORT_SHIFT;
        return p + 2;
    }
    if (pi_tag(p) == DFN_TYPE) {
        *shift = 18;
        return p + DFN_FLAGS;
    }
    return nullptr;
}

int ns_export_bits(Word v) {
    int shift;
    Word *w = export_word(v, &shift);
    return w ? (int)((*w >> shift) & 3) : 1;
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
            err_raise(EN_DOMAIN, 0, 0, SRC, NSFN_LINE_EXPORT_BOOL);
        if (ws_rank(a) > 1) err_raise(EN_RANK, 0, 0, SRC, NSFN_LINE_EXPORT_RANK);
        Word m = ws_array_count(a);
        if (m != 1 && m != n) err_raise(EN_LENGTH, 0, 0, SRC, NSFN_LINE_EXPORT_LENGTH);
        for (Word i = 0; i < m; i++) {
            int32_t b = pk_item_as_int(a, i, -1);
            if (b != 0 && b != 1) err_raise(EN_DOMAIN, 0, 0, SRC, NSFN_LINE_EXPORT_BOOL);
        }
        for (Word i = 0; i < n; i++) {
            int shift;
            Word *w = export_word(ws_ptr(names[3 + i])[SYM_VALUE], &shift);
            if (!w) continue;
            Word b = pk_item_as_int(a, m == 1 ? 0 : i, 0);
            *w = (*w & ~((Word)3 << shift)) | b << shift;
        }
    }
    if (!left.value || result_wanted()) {
        LocalRoot r;
        roots_link(&r, ws_word(ws_alloc_array(ET_INT8, 1, n)));
        names = ws_ptr(Rarg());
        int8_t *d = reinterpret_cast<int8_t *>(ws_array_data(ws_ptr(r.value)));
        for (Word i = 0; i < n; i++) {
            int shift;
            Word *w = export_word(ws_ptr(names[3 + i])[SYM_VALUE], &shift);
            d[i] = w ? (int8_t)((*w >> shift) & 3) : 0;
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
        set_result(null_object());
        return 1;
    }
    if (code == NSFN_CODE_THIS) {
        Word inst = root_slot(RT_INSTANCE);
        set_result(pi_is_block(inst) ? inst : root_slot(RT_CURRENT_SPACE));
        return 1;
    }
    return 0;
}
