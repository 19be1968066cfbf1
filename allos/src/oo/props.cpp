// Properties: the property member record, its kind bits, and the read of a simple property
// through its get accessor, which runs as APL through the main loop under a PropFrame.
//
// Plan:
//  - A simple property read (by member lookup, or by name inside the class) pushes a space frame,
//    parks Rarg, Larg and the pending value in one-slot frames, and pushes a PropFrame (subtype
//    0x94, the layout operators/op.h declares) that records the function register, the flag
//    bytes, the resume action 9 and the target register Rslt. The accessor is called with
//    action 3; when it returns the dispatcher's handler (op_prop_frame_return) puts the
//    registers back and the value goes on as the name's value.
//  - An accessor that takes a right argument gets a "[PropertyArguments]" space with Name.
//  - An assignment runs the set accessor the same way, its argument space holding NewValue
//    too; the value assigned comes back as the assignment's result (resume action 8). A dotted
//    target comes bound to its space (a code-69 node) and the accessor runs in that space.
//  - A numbered or keyed property named where a bracket index follows becomes a binding
//    (a code-148 node: the property and the space it runs in), which the bracket takes as its
//    array (prop_bracket). A keyed read then runs the get accessor with Indexers (one item per
//    index position, ⎕NULL where elided, simplified when every item is a simple scalar) and
//    IndexersSpecified; its PropFrame carries the property's kind, so that the dispatcher's
//    handler ends the bracket with the accessor's result. An indexed assignment leaves a
//    PropertyElementRef (property, index, instance) as the bracket's result; the ← stores
//    through it by the set accessor, with NewValue and the reference's index. A numbered
//    property indexed stands for the elements the bracket selects: its shape function runs,
//    then its get or set accessor once per selected element, as when it is taken whole. A simple
//    property read indexed is indexed as its value; assigned indexed or selectively, its
//    value is read first, the items are stored into it and the set accessor gets the whole
//    new value (prop_select_read, prop_assign_whole; the selection's record is selassi's).
//  - An instance indexed directly goes through its class's default property: the first
//    numbered or keyed property flagged Default found from the this level (or the first class
//    level) down the class levels, interface levels skipped. No default property: the
//    ordinary indexing goes on (and fails as it would).
//  - A numbered property read or assigned whole runs its shape function, then its get or set
//    accessor once per element, under a ShapeFrame (0x9C) above the PropFrame.
//  - Not done here: a keyed property read or assigned without index: NONCE ERROR.
//
// Routines: oo_property_new, oo_is_property, prop_kind_flags; oo_property_read and
// oo_property_assign (a simple property through its accessors under a PropFrame 0x94, with its
// "[PropertyArguments]" space); numbered, keyed and default properties indexed by a bracket
// (prop_name_binding, prop_bracket, the default property's search, Indexers and IndexersSpecified,
// the keyed shape check); the PropertyElementRef an indexed assignment stores through (owner row
// 0x0E); a numbered property read or assigned whole (its shape function, then an accessor per
// element under the ShapeFrame 0x9C, prop_shape_frame); the modified-assignment services prop_get,
// prop_call_set, is_property_ref; a simple property assigned indexed or selectively
// (prop_select_read reads it first, prop_assign_whole gives the whole new value to its set
// accessor); prop_fix_refs, the upgrade ladder's property step.
#include "oo/classes.h"

#include <cstring>

#include "core/defn.h"
#include "core/parseint.h"
#include "com/enumerate.h"
#include "core/si.h"
#include "memory/acc.h"
#include "memory/pockutil.h"
#include "memory/util.h"
#include "names/fsup.h"
#include "names/selassi.h"
#include "names/nsfns.h"
#include "names/symtab.h"
#include "names/trigger.h"
#include "operators/modassign.h"
#include "operators/op.h"
#include "structural/struct.h"
#include "wsimage/upgrade.h"

static const char OO_PROPS[] = "oo_props";
static const uint32_t OO_EN_INTERNAL = 99;
static const int32_t OO_MSG_PASS = 107;  // the message table's "%ls" row of internal errors
static const int OO_PROP_FRAME_SUBTYPE = 0x94;
static const int OO_ACTION_VALUE = 9;  // the value goes on as a name's value would

Word *oo_property_new(Word flags) {
    Word *p = ws_alloc_words(PROPERTY_WORDS);
    p[1] = 1;
    p[2] = BK_INDIRECT | (Word)PROPERTY_SUBTYPE << 4 | (Word)1 << 16;
    for (int i = 3; i < PROPERTY_WORDS; i++) p[i] = 0;
    p[PM_FLAGS] = flags;
    return p;
}

bool oo_is_property(Word v) {
    return ws_is_block(v) && ws_kind(ws_ptr(v)) == BK_INDIRECT &&
           ((ws_ptr(v)[2] >> 4) & 0xFFF) == PROPERTY_SUBTYPE;
}

Word prop_kind_flags(Word member) {
    if (!oo_is_property(member))
        err_raise(OO_EN_INTERNAL, OO_MSG_PASS, 0, OO_PROPS, OO_LINE_PROPERTY_TYPE, u"Expected a property type");
    return ws_ptr(member)[PM_FLAGS] & PROP_KIND_MASK;
}

// The accessor of a property for a read (set false) or an assignment, checked: the property
// usable here, the accessor present and public. A numbered or keyed property needs an index
// (indexed) and an accessor that takes one.
static Word oo_prop_accessor(Word property, bool set, bool indexed) {
    Word *p = ws_ptr(property);
    Word *cur = ns_current();
    if ((p[PM_FLAGS] & MF_INSTANCE) && !(cur[NS_FLAGS] & NSF_INSTANCE))
        err_raise(EN_VALUE, 0, 0, OO_PROPS, OO_LINE_PROPERTY_PLACE);
    Word fn = p[set ? PM_SET : PM_GET];
    if (!ws_is_block(fn)) err_raise(EN_SYNTAX, 0, 0, OO_PROPS, OO_LINE_NO_ACCESSOR);
    if (!(oo_fn_member_flags(fn) & MF_PUBLIC))
        err_raise(EN_VALUE, OO_MSG_ACCESS, 0, OO_PROPS, OO_LINE_PRIVATE_ACCESSOR,
                  u"Cannot access a private property accessor");
    Word kind = prop_kind_flags(property);
    bool simple = !kind || (kind & PROP_SIMPLE);
    if (!simple && !indexed) err_raise(EN_NONCE, 0, 0, OO_PROPS, OO_LINE_PROPERTY_KIND);
    if (indexed && (ws_kind(ws_ptr(fn)) != BK_FNBODY || !(ws_ptr(fn)[2] & FNT_RIGHT)))
        err_raise(EN_SYNTAX, 0, 0, OO_PROPS, OO_LINE_NO_ACCESSOR);
    return fn;
}

// Defines a variable of the argument space (held in slot) from value (counted, consumed).
static void oo_prop_arg(Word *slot, const char16_t *name, Word value) {
    LocalRoot v;
    roots_link(&v, value);
    ns_push_frame();
    ns_set_current(*slot);
    value = v.value;  // its count moves into the variable, which holds it while the name goes in
    v.value = 0;
    roots_unlink(&v);
    util_define_variable(name, value, value_name_class(value));
    ns_pop_frame();
}

// Opens an access of a property: a space frame (space current when given), the registers
// of the statement parked in one-slot frames and a PropFrame recording where the value goes.
// A read's value goes on as the name's value, or with kind (the frame's kind word) not simple
// as the value of the bracket below; an assignment gives back the value assigned and goes on
// as a finished application.
static void oo_prop_open(bool set, Word space, Word kind) {
    LocalRoot held;  // the frame's allocation may move the space
    roots_link(&held, ws_counted(space));
    ns_push_frame();
    if (held.value) ns_set_current(held.value);
    slot_release(&held.value);
    roots_unlink(&held);
    if (set) {
        // The function waiting for the assignment's value is parked too; the value comes back
        // as the result only when one is wanted.
        frame_push_owned(&pi_pending());
        slot_release(&Larg());  // the target: the property is held by the caller
        if (!interp_flags[IFB_RESULT_WANTED]) slot_release(&Rarg());
    }
    frame_push_owned(&Larg());
    frame_push_owned(&Rarg());
    Word *f = frame_push(OO_PROP_FRAME_SUBTYPE, OP_PROP_FRAME_WORDS - 5, 2);
    f[PFR_FIRST] = 0;
    f[PFR_FUNCTION] = set ? 0 : PFUNCTION();
    if (set) slot_release(&PFUNCTION());
    PFUNCTION() = 0;
    f[PFR_FLAGS] = op_flag_bits() | (kind != PROP_SIMPLE && parse_index_on_value ? OP_FLAG_INDEX_ON_VALUE : 0);
    f[PFR_SET] = set ? 1 : 0;
    f[PFR_ACTION] = set ? LA_APPLIED : OO_ACTION_VALUE;
    f[PFR_TARGET] = OP_REG_RSLT;
    f[PFR_KIND] = kind;
    slot_release(&Rslt());
}

// Calls the function in word which of the property (its get or set accessor, or its shape
// function) through the main loop, with the level of the class that defines it. One that takes
// a right argument gets a "[PropertyArguments]" space with Name, and NewValue, Indexers and
// IndexersSpecified when given (the property and these counted; the counts move in). A get or
// shape function's result is wanted.
[[noreturn]] static void oo_prop_run(Word property, int which, Word value, Word indexers, Word specified) {
    LocalRoot prop, v, ix, spec;
    roots_link(&prop, property);
    roots_link(&v, value);
    roots_link(&ix, indexers);
    roots_link(&spec, specified);
    slot_release(&Larg());
    slot_release(&Rarg());
    slot_release(&Rslt());
    slot_release(&PFUNCTION());
    PFUNCTION() = ws_counted(ws_ptr(prop.value)[which]);
    oo_level_of_fn(PFUNCTION());
    if (ws_ptr(PFUNCTION())[2] & FNT_RIGHT) {
        Rarg() = v.value;  // NewValue of the argument space; Larg is empty
        v.value = 0;
        Rarg() = trig_arg_space_named(ws_ptr(ws_ptr(prop.value)[PM_SYMBOL]), u"[PropertyArguments]");
        // Each count moves into its variable, which alone roots it from then on.
        if (Word x = ix.value) {
            ix.value = 0;
            oo_prop_arg(&Rarg(), u"Indexers", x);
        }
        if (Word x = spec.value) {
            spec.value = 0;
            oo_prop_arg(&Rarg(), u"IndexersSpecified", x);
        }
    }
    for (LocalRoot *r : {&spec, &ix, &v, &prop}) {
        slot_release(&r->value);
        roots_unlink(r);
    }
    interp_flags[IFB_RESULT_WANTED] = which == PM_SET ? 0 : 1;
    parse_apply_offset = 0;
    ctx_longjmp(&interp_control_point, LA_CALL_DEFINED);
}

// Schedules the get (set false) or set accessor of the property through the main loop under a
// PropFrame (see oo_prop_open); an assignment's NewValue is value (counted by the caller, its
// count moves in), its result Rarg. The indexer pair, when given, is counted by the caller and
// its counts move in.
[[noreturn]] static void oo_prop_schedule_value(Word property, bool set, Word space, Word value, Word indexers,
                                                Word specified, Word kind) {
    LocalRoot prop, nv, ix, spec;
    roots_link(&nv, value);
    roots_link(&prop, ws_counted(property));
    roots_link(&ix, indexers);
    roots_link(&spec, specified);
    oo_prop_open(set, space, kind);
    Word p = prop.value, v = nv.value, x = ix.value, b = spec.value;
    roots_unlink(&spec);
    roots_unlink(&ix);
    roots_unlink(&prop);
    roots_unlink(&nv);
    oo_prop_run(p, set ? PM_SET : PM_GET, v, x, b);
}

// The same with Rarg as the NewValue of an assignment.
[[noreturn]] static void oo_prop_schedule(Word property, bool set, Word space, Word indexers, Word specified,
                                          Word kind) {
    oo_prop_schedule_value(property, set, space, set ? ws_counted(Rarg()) : 0, indexers, specified, kind);
}

[[noreturn]] static void prop_numbered_whole(Word property, Word space, bool set, Word select = 0,
                                             Word kind = PROP_SIMPLE);

// A property's get or set accessor run in space (0: the current one), which the checks see
// too; a numbered property taken whole runs its shape function first.
[[noreturn]] static void oo_property_call(Word property, Word space, bool set) {
    LocalRoot p, s;  // the frame's allocation may move them; the caller holds them too
    roots_link(&p, ws_counted(property));
    roots_link(&s, ws_counted(space));
    if (space) {
        ns_push_frame();
        ns_set_current(s.value);
    }
    bool numbered = (prop_kind_flags(p.value) & PROP_NUMBERED) != 0;
    oo_prop_accessor(p.value, set, numbered);
    if (numbered && !ws_is_block(ws_ptr(p.value)[PM_SHAPE]))
        err_raise(EN_SYNTAX, 0, 0, OO_PROPS, OO_LINE_NO_ACCESSOR);
    if (space) ns_pop_frame();
    property = p.value;
    space = s.value;
    slot_release(&s.value);
    slot_release(&p.value);
    roots_unlink(&s);
    roots_unlink(&p);
    if (numbered) prop_numbered_whole(property, space, set);
    oo_prop_schedule(property, set, space, 0, 0, PROP_SIMPLE);
}

[[noreturn]] void oo_property_read(Word property, Word space) { oo_property_call(property, space, false); }

[[noreturn]] void oo_property_assign(Word property, Word space);
// The owner row's store: a property symbol assigned as a name.
static void oo_prop_store(Word *property, int) { oo_property_assign(ws_word(property), 0); }
static const bool oo_prop_row_installed = [] {
    FsupOwnerTable[PROPERTY_SUBTYPE].store = oo_prop_store;
    return true;
}();

[[noreturn]] void oo_property_assign(Word property, Word space) {
    (void)oo_prop_row_installed;
    oo_property_call(property, space, true);
}

static Word prop_space(Word property);

// The accessors of an assignment of the whole value checked with space current: the set one,
// and the get one too when the value is read first.
static void prop_whole_check(Word property, Word space, bool read) {
    LocalRoot p, s;  // the frame's allocation may move them
    roots_link(&p, ws_counted(property));
    roots_link(&s, ws_counted(space));
    ns_push_frame();
    if (s.value) ns_set_current(s.value);
    oo_prop_accessor(p.value, true, false);
    if (read) oo_prop_accessor(p.value, false, false);
    ns_pop_frame();
    slot_release(&s.value);
    slot_release(&p.value);
    roots_unlink(&s);
    roots_unlink(&p);
}

[[noreturn]] void prop_select_read(Word property, Word space, int how) {
    LocalRoot prop, sp;
    roots_link(&prop, ws_counted(property));
    roots_link(&sp, ws_counted(space ? space : prop_space(property)));
    prop_whole_check(prop.value, sp.value, true);
    selassi_property_frame_push(prop.value, sp.value, how);
    for (LocalRoot *r : {&sp, &prop}) {
        slot_release(&r->value);  // the frame counts them now
        roots_unlink(r);
    }
    Word *f = pi_top_frame();
    oo_property_read(f[5], f[6]);
}

[[noreturn]] void prop_assign_whole(Word property, Word space, Word value) {
    LocalRoot v, prop, sp;
    roots_link(&v, value);
    roots_link(&prop, ws_counted(property));
    roots_link(&sp, ws_counted(space));
    prop_whole_check(prop.value, sp.value, false);
    Word p = prop.value, s = sp.value, x = v.value;
    // The caller's target still holds the property and the space.
    slot_release(&sp.value);
    slot_release(&prop.value);
    roots_unlink(&sp);
    roots_unlink(&prop);
    roots_unlink(&v);
    oo_prop_schedule_value(p, true, s, x, 0, 0, PROP_SIMPLE);
}

[[noreturn]] void prop_call_indexed(Word binding, int) {
    // Larg holds the binding, and through it the property and the space, until the
    // accessor's frames have counted them.
    const Word *b = ws_ptr(binding);
    oo_property_assign(b[FNN_LEFT], b[FNN_RIGHT]);
}


// ---- Numbered, keyed and default properties ----

// The indexer pair of the pending bracket into ix and spec: Indexers, one item per position
// (⎕NULL where elided), simplified when every item is a simple scalar; IndexersSpecified, 1
// where an index was given.
static void prop_indexers(LocalRoot *ix, LocalRoot *spec) {
    int n = 1;
    for (Word *f = pi_top_frame(); f && frame_class(f) == FC_INDEX; f = ws_ptr(f[3])) n++;
    spec->value = ws_word(ws_alloc_array(ET_BOOL, 1, (Word)n));
    ws_array_data(ws_ptr(spec->value))[0] = 0;
    ix->value = ws_word(ws_alloc_array(ET_POINTER, 1, (Word)n));
    for (int k = 0; k < n; k++) ws_array_data(ws_ptr(ix->value))[k] = 0;
    for (int k = 0; k < n; k++) {
        Word v = bracket_index_value(k);
        if (v) reinterpret_cast<uint8_t *>(ws_array_data(ws_ptr(spec->value)))[k >> 3] |= (uint8_t)(0x80 >> (k & 7));
        ws_array_data(ws_ptr(ix->value))[k] = ws_counted(v ? v : ns_null_object());
    }
    pk_simplify(&ix->value);
}

// The shape an index item contributes to a keyed assignment: its rank and lengths into len.
static int prop_index_axes(Word indexers, Word i, Word *len, int room) {
    Word *p = ws_ptr(indexers);
    if (ws_kind(p) != BK_NESTED) return 0;  // every index a simple scalar
    Word item = ws_array_data(p)[i];
    if (!pi_is_array(item)) return 0;
    int r = ws_rank(ws_ptr(item));
    if (r > room) err_raise(EN_RANK, 0, 0, OO_PROPS, OO_LINE_KEYED_RANK);
    for (int a = 0; a < r; a++) len[a] = ws_ptr(item)[3 + a];
    return r;
}

// A keyed assignment's value against its indexers: the axes of each specified index (its
// whole shape) and one free axis for each elided one (one when there are none) must be the
// value's axes. A namespace reference, a scalar or a value of one item is not checked.
static void prop_keyed_shape_check(Word indexers, Word specified, Word value) {
    if (!pi_is_array(value) || is_ns_ref(value)) return;
    Word *v = ws_ptr(value);
    if (ws_rank(v) == 0 || ws_array_count(v) == 1) return;
    const int MAX_AXES = 15;
    Word len[MAX_AXES + 1];
    bool fixed[MAX_AXES + 1];
    int axes = 0;
    Word n = pi_is_array(indexers) ? ws_array_count(ws_ptr(indexers)) : 0;
    for (Word i = 0; i < n; i++) {
        bool given = ws_is_block(specified) &&
                     (reinterpret_cast<uint8_t *>(ws_array_data(ws_ptr(specified)))[i >> 3] & (0x80 >> (i & 7)));
        if (axes >= MAX_AXES) err_raise(EN_RANK, 0, 0, OO_PROPS, OO_LINE_KEYED_RANK);
        if (!given) {
            fixed[axes++] = false;
            continue;
        }
        int r = prop_index_axes(indexers, i, len + axes, MAX_AXES - axes);
        for (int a = 0; a < r; a++) fixed[axes++] = true;
    }
    if (n == 0) fixed[axes++] = false;
    if (axes != ws_rank(v)) err_raise(EN_RANK, 0, 0, OO_PROPS, OO_LINE_KEYED_RANK);
    for (int a = 0; a < axes; a++)
        if (fixed[a] && len[a] != v[3 + a]) err_raise(EN_LENGTH, 0, 0, OO_PROPS, OO_LINE_KEYED_LENGTH);
}

// The accessor of the property for the access, checked with space current.
static Word prop_accessor_in(Word property, Word space, bool set) {
    LocalRoot p, s;  // the frame's allocation may move them
    roots_link(&p, ws_counted(property));
    roots_link(&s, ws_counted(space));
    ns_push_frame();
    ns_set_current(s.value);
    Word fn = oo_prop_accessor(p.value, set, true);
    ns_pop_frame();
    slot_release(&s.value);
    slot_release(&p.value);
    roots_unlink(&s);
    roots_unlink(&p);
    return fn;
}

[[noreturn]] static void prop_target_call(Word *slot, bool set);

// The owner row's store of a PropertyElementRef: the set accessor with NewValue (Rarg), the
// reference's index and the instance current.
static void prop_ref_store(Word *, int) { prop_target_call(&Larg(), true); }
static const bool prop_ref_row_installed = [] {
    FsupOwnerTable[PROP_REF_SUBTYPE].store = prop_ref_store;
    return true;
}();

// The default property of the instance for a read or an assignment: from the this level (when
// the instance is current) or its first class level down the class levels, interface levels
// skipped, the first numbered or keyed property flagged Default; 0 when none.
static Word prop_find_default(Word *instance) {
    (void)prop_ref_row_installed;
    Word t = root_slot(RT_THIS_LEVEL);
    Word *start = ns_current() == instance && ws_is_block(t) ? oo_find_level(t) : nullptr;
    Word l = start ? ws_word(start) : oo_info_item(ws_word(instance), CI_LEVELS);
    for (; ws_is_block(l); l = ws_ptr(l)[CL_NEXT]) {
        Word *ns = ns_space_of(ws_ptr(l)[CL_OBJECT]);
        Word table = ws_ptr(l)[CL_TABLE];
        if (!ns || (ns[NS_FLAGS] & NSF_INTERFACE) || !ws_is_block(table)) continue;
        for (Word *e = symtab_next(ws_ptr(table), nullptr); e; e = symtab_next(ws_ptr(table), e)) {
            Word v = e[SYM_VALUE];
            if (sym_class(e) == NC_PROPERTY && oo_is_property(v) && (ws_ptr(v)[PM_FLAGS] & PROP_DEFAULT) &&
                (prop_kind_flags(v) & (PROP_KEYED | PROP_NUMBERED)))
                return v;
        }
    }
    return 0;
}

// The space a property's accessors run in, named from the current space: a Shared property's
// declaring class, else the current space.
static Word prop_space(Word property) {
    Word *p = ws_ptr(property);
    Word *owner = (p[PM_FLAGS] & MF_SHARED) && ws_is_block(p[PM_SYMBOL]) ? sym_owner_space(ws_ptr(p[PM_SYMBOL])) : nullptr;
    return oo_ref_of(ws_word(owner ? owner : ns_current()));
}

bool prop_name_binding(Word property) {
    if (!(prop_kind_flags(property) & (PROP_KEYED | PROP_NUMBERED)) || !dot_bracket_pending()) return false;
    pi_reg_set(REG_RSLT, ws_word(oo_node(PROP_BINDING_CODE, property, prop_space(property))));
    return true;
}

// The property a symbol's cell holds, or 0.
static Word prop_of_symbol(Word s) {
    if (pi_kind(s) != BK_SYMBOL || sym_class(ws_ptr(s)) != NC_PROPERTY) return 0;
    Word v = ws_ptr(s)[SYM_VALUE];
    return oo_is_property(v) ? v : 0;
}

bool prop_bracket() {
    Word l = Larg(), property = 0, space = 0;
    bool set = false;
    if (pi_is_node(l) && (ws_ptr(l)[FNN_CODE] == PROP_BINDING_CODE ||
                          (ws_ptr(l)[FNN_CODE] == 69 && (oo_is_property(ws_ptr(l)[FNN_LEFT]) ||
                                                         prop_of_symbol(ws_ptr(l)[FNN_LEFT]))))) {
        // A property named in a dotted name: bound to its space.
        property = ws_ptr(l)[FNN_LEFT];
        if (Word p = prop_of_symbol(property)) property = p;
        space = ws_ptr(l)[FNN_RIGHT];
        set = ws_ptr(l)[FNN_CODE] != PROP_BINDING_CODE;
        // A simple property is read whole and indexed as its value.
        if (!set && !(prop_kind_flags(property) & (PROP_KEYED | PROP_NUMBERED))) return false;
    } else if (prop_of_symbol(l)) {
        // A property named in the class's own code, or a member of the instance current
        // (o.(P[2]←7)), as a target.
        property = prop_of_symbol(l);
        space = prop_space(property);
        set = true;
    } else {
        // An instance, or as a target a name whose value is one: its default property.
        Word v = l;
        if (pi_kind(l) == BK_SYMBOL) {
            int c = sym_class(ws_ptr(l));
            if (c != NC_NAMESPACE && c != NC_NAMESPACE_MARKED) return false;
            v = ns_deref(ws_ptr(l)[SYM_VALUE]);
            set = true;
        }
        if (!is_ns_ref(v)) return false;
        Word *ns = ns_space_of(v);
        if (!ns) return false;
        // An OLE object is indexed through its default member.
        if (!(ns[NS_FLAGS] & NSF_INSTANCE)) return ole_default_bracket(v, set);
        property = prop_find_default(ns);
        if (!property) return false;
        space = oo_ref_of(ws_word(ns));
    }
    // A simple property assigned indexed: its value is read, the bracket selects from it and
    // the whole new value goes to the set accessor.
    if (set && !(prop_kind_flags(property) & (PROP_KEYED | PROP_NUMBERED)))
        prop_select_read(property, space, SELASSI_READ_BRACKET);
    LocalRoot prop, sp, ix, spec;
    roots_link(&prop, ws_counted(property));
    roots_link(&sp, ws_counted(space));
    roots_link(&ix);
    roots_link(&spec);
    prop_accessor_in(prop.value, sp.value, set);
    prop_indexers(&ix, &spec);
    if (set) {
        // The ← stores through an element reference: its set accessor runs then.
        Word *r = ws_alloc_words(PROP_REF_WORDS);
        r[1] = 1;
        r[2] = BK_INDIRECT | (Word)PROP_REF_SUBTYPE << 4 | (Word)1 << 16;
        r[3] = 0;
        r[PER_PROPERTY] = prop.value;  // the roots' counts move into the reference
        r[PER_INDEX] = ix.value;
        r[PER_INSTANCE] = sp.value;
        r[PER_SPECIFIED] = spec.value;
        roots_unlink(&spec);
        roots_unlink(&ix);
        roots_unlink(&sp);
        roots_unlink(&prop);
        pi_reg_set(REG_RSLT, ws_word(r));
        return true;
    }
    Word kind = prop_kind_flags(prop.value) & (PROP_KEYED | PROP_NUMBERED);
    if (kind & PROP_NUMBERED) {
        // The elements selected, one get accessor call each.
        Word *pair = ws_alloc_array(ET_POINTER, 1, 2);
        ws_array_data(pair)[0] = ix.value;  // the roots' counts move into the pair
        ws_array_data(pair)[1] = spec.value;
        ix.value = spec.value = 0;
        Word select = ws_word(pair);
        property = prop.value;
        space = sp.value;
        slot_release(&sp.value);  // Larg holds them still
        slot_release(&prop.value);
        roots_unlink(&spec);
        roots_unlink(&ix);
        roots_unlink(&sp);
        roots_unlink(&prop);
        prop_numbered_whole(property, space, false, select, PROP_NUMBERED);
    }
    // Larg holds the property and its space until the schedule has counted them; the indexer
    // pair's counts move into the schedule.
    Word x = ix.value, b = spec.value;
    property = prop.value;  // where they are now: the checks above may have moved them
    space = sp.value;
    slot_release(&sp.value);
    slot_release(&prop.value);
    roots_unlink(&spec);
    roots_unlink(&ix);
    roots_unlink(&sp);
    roots_unlink(&prop);
    oo_prop_schedule(property, false, space, x, b, kind);
}

// ---- A numbered property taken whole ----
//
// Read or assigned without index, a numbered property stands for one element reference per
// item of ⍳S, S the value of its shape function: its get accessor runs once per element, in
// ravel order, with Indexers the element's index (a scalar for a one-axis shape), and the
// values make an array of shape S; an assignment gives each element its item of the value (a
// scalar to every one) through the set accessor. A shape function without result, or with an
// empty one, stands for a single element whose index is that value's first item (its
// prototype); its value is the whole value read or assigned.
//
// Indexed, it stands for the elements its bracket selects: the array of their indices (the
// bracket's shape) takes the shape's place once the shape function has given it, and the
// values read make an array of the bracket's shape.
//
// The ShapeFrame (subtype 0x9C) lies above the PropFrame of the access (oo_prop_open), so the
// end of the access is a property read's or assignment's: counted slots the property, the
// shape (or the selected elements' indices), the values read so far (a read) or the value
// assigned, and the single element's index (while the shape function of an indexed access
// runs, the bracket's indexer pair); then the step (0 while the shape function runs, else the
// ravel position + 1 of the element whose accessor runs), the set flag (SHF_SET_ASSIGN, with
// SHF_SET_SELECT for an indexed access) and the element count.
enum ShapeFrameWord {
    SHF_PROPERTY = 5, SHF_SHAPE = 6, SHF_VALUES = 7, SHF_SINGLE = 8, SHF_STEP = 9, SHF_SET = 10, SHF_COUNT = 11,
};
static const int PROP_SHAPE_FRAME_SUBTYPE = 0x9C;
static const Word PROP_SHAPE_FRAME_WORDS = 7, PROP_SHAPE_FRAME_SLOTS = 4;
static const int PROP_MAX_AXES = 15;
static const Word SHF_SET_ASSIGN = 1, SHF_SET_SELECT = 2;

// select: the bracket's indexer pair (Indexers, IndexersSpecified; counted, its count moves
// in), or 0 for the property taken whole. kind is the PropFrame's: not simple for a read that
// ends a bracket with its values.
[[noreturn]] static void prop_numbered_whole(Word property, Word space, bool set, Word select, Word kind) {
    LocalRoot prop, value, sel;
    roots_link(&sel, select);
    roots_link(&prop, ws_counted(property));
    roots_link(&value, set ? ws_counted(Rarg()) : 0);
    if (!ws_is_block(ws_ptr(prop.value)[PM_SHAPE])) err_raise(EN_SYNTAX, 0, 0, OO_PROPS, OO_LINE_NO_ACCESSOR);
    oo_prop_open(set, space, kind);
    Word *f = frame_push(PROP_SHAPE_FRAME_SUBTYPE, PROP_SHAPE_FRAME_WORDS, PROP_SHAPE_FRAME_SLOTS);
    f[SHF_PROPERTY] = ws_counted(prop.value);
    f[SHF_VALUES] = value.value;  // the roots' counts move into the frame
    f[SHF_SINGLE] = sel.value;
    f[SHF_SET] = (set ? SHF_SET_ASSIGN : 0) | (select ? SHF_SET_SELECT : 0);
    roots_unlink(&value);
    Word p = prop.value;
    roots_unlink(&prop);
    roots_unlink(&sel);
    oo_prop_run(p, PM_SHAPE, 0, 0, 0);
}

// The axes of the shape S (a scalar counts as one), checked: a simple numeric array of rank 0
// or 1 whose items are non-negative integers. The element count into count.
static int prop_shape_axes(Word s, Word *count) {
    Word *a = ws_ptr(s);
    int t = ws_elem_type(a);
    if (ws_kind(a) != BK_SIMPLE || !(t == ET_BOOL || t == ET_INT8 || t == ET_INT16 || t == ET_INT32 || t == ET_DOUBLE ||
                                     t == ET_INT64))
        err_raise(EN_DOMAIN, 0, 0, OO_PROPS, OO_LINE_SHAPE_VALUE);
    if (ws_rank(a) > 1) err_raise(EN_RANK, 0, 0, OO_PROPS, OO_LINE_SHAPE_VALUE);
    Word n = ws_array_count(a);
    if (n > PROP_MAX_AXES) err_raise(EN_LIMIT, 0, 0, OO_PROPS, OO_LINE_SHAPE_VALUE);
    *count = 1;
    for (Word i = 0; i < n; i++) {
        double x = pk_item_as_double(a, i, -1);
        if (x < 0 || x != (double)(int32_t)x) err_raise(EN_DOMAIN, 0, 0, OO_PROPS, OO_LINE_SHAPE_VALUE);
        if (x != 0 && *count > INT32_MAX / (Word)x) err_raise(EN_LIMIT, 0, 0, OO_PROPS, OO_LINE_SHAPE_VALUE);
        *count *= (Word)x;
    }
    return (int)n;
}

// A value assigned whole against the shape S of n axes: a scalar or a namespace reference goes
// to every element; otherwise its rank must be n and its lengths S's.
static void prop_whole_value_check(Word value, Word s, int n) {
    if (!pi_is_array(value) || is_ns_ref(value) || ws_rank(ws_ptr(value)) == 0) return;
    Word *v = ws_ptr(value);
    if (ws_rank(v) != n) err_raise(EN_RANK, 0, 0, OO_PROPS, OO_LINE_WHOLE_RANK);
    for (int a = 0; a < n; a++)
        if (v[3 + a] != (Word)pk_item_as_int(ws_ptr(s), a, 0))
            err_raise(EN_LENGTH, 0, 0, OO_PROPS, OO_LINE_WHOLE_LENGTH);
}

// The shape function has returned (its value in Rslt): the shape, or the single element, in
// the frame; the count of elements answered.
static Word prop_select_taken(Word *f);

static Word prop_shape_taken(Word *f) {
    Word s = Rslt();
    Rslt() = 0;
    f[SHF_SHAPE] = s;
    if (f[SHF_SET] & SHF_SET_SELECT) return prop_select_taken(f);
    Word count = 1;
    if (!s || (pi_is_array(s) && ws_array_count(ws_ptr(s)) == 0)) {
        LocalRoot ix;
        roots_link(&ix);
        if (s) pk_item_scalar(&ix.value, ws_ptr(s), 0);
        else ix.value = ws_word(pk_int_scalar(0));
        f = pi_top_frame();
        f[SHF_SINGLE] = ix.value;  // the root's count moves into the frame
        roots_unlink(&ix);
        return 1;
    }
    int axes = prop_shape_axes(s, &count);
    if (f[SHF_SET] & SHF_SET_ASSIGN) {
        prop_whole_value_check(f[SHF_VALUES], s, axes);
        return count;
    }
    // The values read go into an array of shape S; none to read: an empty numeric one.
    Word *r = ws_alloc_array(count ? ET_POINTER : ET_BOOL, axes ? axes : 1, count);
    f = pi_top_frame();
    s = f[SHF_SHAPE];
    for (int a = 0; a < axes; a++) r[3 + a] = pk_item_as_int(ws_ptr(s), a, 0);
    if (!axes) r[3] = count;
    f[SHF_VALUES] = ws_word(r);
    return count;
}

// Position k's index array of an indexed access's indexer pair (in the frame): its item of
// Indexers (a simple Indexers holds scalars), read afresh since allocations move it. Its
// count and rank when wanted.
static Word prop_select_position(Word *f, Word k, Word *count = nullptr, int *rank = nullptr) {
    Word *ix = ws_ptr(ws_array_data(ws_ptr(f[SHF_SINGLE]))[0]);
    Word v = ws_kind(ix) == BK_NESTED ? ws_array_data(ix)[k] : 0;
    if (count) *count = v ? ws_array_count(ws_ptr(v)) : 1;
    if (rank) *rank = v ? ws_rank(ws_ptr(v)) : 0;
    return v;
}

// Item j of position k's index (digit j of the element), checked against the axis length.
static int64_t prop_select_index(Word *f, Word k, Word j, int64_t len, int io) {
    Word *pair = ws_ptr(f[SHF_SINGLE]);
    Word *spec = ws_ptr(ws_array_data(pair)[1]);
    if (!(reinterpret_cast<const uint8_t *>(ws_array_data(spec))[k >> 3] & (0x80 >> (k & 7)))) return io + (int64_t)j;
    Word v = prop_select_position(f, k);
    Word *a = v ? ws_ptr(v) : ws_ptr(ws_array_data(pair)[0]);
    int t = ws_elem_type(a);
    if (ws_kind(a) != BK_SIMPLE || (ElementTypeInfoTable[t].flags & ETF_CHAR) || t == ET_COMPLEX)
        err_raise(EN_DOMAIN, 0, 0, OO_PROPS, OO_LINE_SELECT_INDEX);
    double x = pk_item_as_double(a, v ? (int64_t)j : (int64_t)k, -1);
    if (x != (double)(int64_t)x) err_raise(EN_DOMAIN, 0, 0, OO_PROPS, OO_LINE_SELECT_INDEX);
    if (x < io || x >= io + (double)len) err_raise(EN_INDEX, 0, 0, OO_PROPS, OO_LINE_SELECT_INDEX);
    return (int64_t)x;
}

// The shape function of an indexed access has returned (its shape in the frame): the indices
// of the elements the bracket selects take the shape's place, in an array of the shape the
// bracket gives (each position's index shape in turn, the whole axis where elided), an item
// per element: its index in ⎕IO, a scalar for one axis, else a vector. A read's values go
// into an array of that shape, an assignment's value is checked against it. Answers the
// count of elements.
static Word prop_select_taken(Word *f) {
    Word s = f[SHF_SHAPE];
    Word count = 1;
    if (!s || !pi_is_array(s)) err_raise(EN_RANK, 0, 0, OO_PROPS, OO_LINE_SELECT_RANK);
    int axes = prop_shape_axes(s, &count);
    Word m = ws_array_count(ws_ptr(ws_array_data(ws_ptr(f[SHF_SINGLE]))[1]));
    if (axes == 0 || (Word)axes != m) err_raise(EN_RANK, 0, 0, OO_PROPS, OO_LINE_SELECT_RANK);
    int io = quad_io();
    int64_t lens[PROP_MAX_AXES];
    Word counts[PROP_MAX_AXES], dims[PROP_MAX_AXES];
    Word total = 1;
    int rank = 0;
    for (Word k = 0; k < m; k++) {
        lens[k] = pk_item_as_int(ws_ptr(f[SHF_SHAPE]), (int64_t)k, 0);
        const uint8_t *spec = reinterpret_cast<const uint8_t *>(ws_array_data(ws_ptr(ws_array_data(ws_ptr(f[SHF_SINGLE]))[1])));
        bool given = spec[k >> 3] & (0x80 >> (k & 7));
        int r = 1;
        if (given) {
            Word v = prop_select_position(f, k, &counts[k], &r);
            if (r + rank > PROP_MAX_AXES) err_raise(EN_RANK, 0, 0, OO_PROPS, OO_LINE_SELECT_RANK);
            for (int a = 0; a < r; a++) dims[rank + a] = ws_ptr(v)[3 + a];
            for (Word j = 0; j < counts[k]; j++) prop_select_index(f, k, j, lens[k], io);
        } else {
            if (rank + 1 > PROP_MAX_AXES) err_raise(EN_RANK, 0, 0, OO_PROPS, OO_LINE_SELECT_RANK);
            counts[k] = (Word)lens[k];
            dims[rank] = counts[k];
        }
        rank += given ? r : 1;
        total *= counts[k];
    }
    // The element indices, in the bracket's ravel order (the last position fastest).
    LocalRoot sel;
    roots_link(&sel, ws_word(ws_alloc_array(m == 1 || !total ? ET_INT32 : ET_POINTER, rank ? rank : 0, total)));
    for (int a = 0; a < rank; a++) ws_ptr(sel.value)[3 + a] = dims[a];
    if (m > 1 && total) for (Word e = 0; e < total; e++) ws_array_data(ws_ptr(sel.value))[e] = 0;
    for (Word e = 0; e < total; e++) {
        Word digits[PROP_MAX_AXES];
        Word rest = e;
        for (Word k = m; k-- > 0;) {
            digits[k] = rest % counts[k];
            rest /= counts[k];
        }
        f = pi_top_frame();
        if (m == 1) {
            reinterpret_cast<int32_t *>(ws_array_data(ws_ptr(sel.value)))[e] =
                (int32_t)prop_select_index(f, 0, digits[0], lens[0], io);
            continue;
        }
        Word *v = ws_alloc_array(ET_INT32, 1, m);
        f = pi_top_frame();
        for (Word k = 0; k < m; k++)
            reinterpret_cast<int32_t *>(ws_array_data(v))[k] = (int32_t)prop_select_index(f, k, digits[k], lens[k], io);
        ws_array_data(ws_ptr(sel.value))[e] = ws_word(v);
    }
    f = pi_top_frame();
    slot_release(&f[SHF_SINGLE]);
    slot_release(&f[SHF_SHAPE]);
    f[SHF_SHAPE] = sel.value;  // the root's count moves into the frame
    roots_unlink(&sel);
    Word *sa = ws_ptr(f[SHF_SHAPE]);
    if (f[SHF_SET] & SHF_SET_ASSIGN) {
        // A scalar or a namespace goes to every element; any other value has the bracket's shape.
        Word v = f[SHF_VALUES];
        if (pi_is_array(v) && !is_ns_ref(v) && ws_rank(ws_ptr(v)) != 0) {
            if (ws_rank(ws_ptr(v)) != ws_rank(sa)) err_raise(EN_RANK, 0, 0, OO_PROPS, OO_LINE_WHOLE_RANK);
            for (int a = 0; a < ws_rank(sa); a++)
                if (ws_ptr(v)[3 + a] != sa[3 + a]) err_raise(EN_LENGTH, 0, 0, OO_PROPS, OO_LINE_WHOLE_LENGTH);
        }
        return total;
    }
    Word *r = ws_alloc_array(total ? ET_POINTER : ET_BOOL, rank, total);
    f = pi_top_frame();
    sa = ws_ptr(f[SHF_SHAPE]);
    for (int a = 0; a < rank; a++) r[3 + a] = sa[3 + a];
    if (total) for (Word e = 0; e < total; e++) ws_array_data(r)[e] = 0;
    f[SHF_VALUES] = ws_word(r);
    return total;
}

// The index of element k (ravel order) of the shape in the frame, in ⎕IO: a scalar for one
// axis, else a vector; counted.
static Word prop_element_index(Word *f, Word k) {
    if (f[SHF_SET] & SHF_SET_SELECT) {
        LocalRoot ix;
        roots_link(&ix);
        pk_item_scalar(&ix.value, ws_ptr(f[SHF_SHAPE]), (int64_t)k);
        roots_unlink(&ix);
        return ix.value;
    }
    if (ws_is_block(f[SHF_SINGLE])) return ws_counted(f[SHF_SINGLE]);
    Word *s = ws_ptr(f[SHF_SHAPE]);
    int n = (int)ws_array_count(s);
    int io = quad_io();
    if (n <= 1) return ws_word(pk_int64_scalar((int64_t)k + io));
    int32_t ix[PROP_MAX_AXES];
    for (int a = n - 1; a >= 0; a--) {
        int32_t len = pk_item_as_int(s, a, 1);
        ix[a] = (int32_t)(k % len) + io;
        k /= len;
    }
    Word *v = ws_alloc_array(ET_INT32, 1, (Word)n);
    for (int a = 0; a < n; a++) reinterpret_cast<int32_t *>(ws_array_data(v))[a] = ix[a];
    return ws_word(v);
}

void prop_shape_frame(int resume, uint64_t) {
    if (!resume) err_raise(EN_SYNTAX, 0, 0, OO_PROPS, OO_LINE_NO_ACCESSOR);
    Word *f = pi_top_frame();
    Word step = f[SHF_STEP];
    bool set = (f[SHF_SET] & SHF_SET_ASSIGN) != 0;
    if (step == 0) {
        // The count goes into the frame read again: taking the shape can move it.
        Word count = prop_shape_taken(f);
        f = pi_top_frame();
        f[SHF_COUNT] = count;
    } else if (set) {
        slot_release(&Rslt());
    } else {
        // The get accessor's value is the element's.
        if (!Rslt()) err_raise(EN_VALUE, 0, 0, OO_PROPS, OO_LINE_NO_VALUE);
        if (ws_is_block(f[SHF_SINGLE])) {
            slot_release(&f[SHF_VALUES]);
            f[SHF_VALUES] = Rslt();
        } else {
            ws_array_data(ws_ptr(f[SHF_VALUES]))[step - 1] = Rslt();
        }
        Rslt() = 0;
    }
    if (step < f[SHF_COUNT]) {
        f[SHF_STEP] = step + 1;
        LocalRoot ix, nv;
        roots_link(&ix, prop_element_index(f, step));
        roots_link(&nv);
        f = pi_top_frame();
        Word v = f[SHF_VALUES];
        if (set && (ws_is_block(f[SHF_SINGLE]) || !pi_is_array(v) || is_ns_ref(v) || ws_rank(ws_ptr(v)) == 0))
            nv.value = ws_counted(v);
        else if (set)
            pk_item_scalar(&nv.value, ws_ptr(v), (int64_t)step);
        f = pi_top_frame();
        Word p = ws_counted(f[SHF_PROPERTY]), x = ix.value, n = nv.value;
        roots_unlink(&nv);
        roots_unlink(&ix);
        oo_prop_run(p, set ? PM_SET : PM_GET, n, x, 0);
    }
    // Every element done: the access ends as a property's read or assignment. The values are
    // held in a root (the frame's count moves into it): simplifying them can move them.
    LocalRoot v;
    roots_link(&v, f[SHF_VALUES]);
    f[SHF_VALUES] = 0;
    frame_pop();
    if (set) {
        slot_release(&v.value);
    } else {
        if (pi_kind(v.value) == BK_NESTED) pk_simplify(&v.value);
        pi_reg_set(REG_RSLT, v.value);
    }
    roots_unlink(&v);
    op_prop_frame_return();
}

// ---- Modified assignment through a property ----

int is_property_ref(Word v) {
    if (pi_kind(v) == BK_NESTED && ws_array_count(ws_ptr(v))) v = ws_array_data(ws_ptr(v))[0];
    return pi_kind(v) == BK_INDIRECT && ((ws_ptr(v)[2] >> 4) & 0xFFF) == PROP_REF_SUBTYPE;
}

// The property behind a modified assignment's target, the space its accessors run in (0: the
// current one) and, for an element reference, the reference; internal error 99 for a target
// that stands for no property.
static Word prop_target(Word t, Word *space, Word **ref) {
    *space = 0;
    *ref = nullptr;
    if (pi_is_node(t) && ws_ptr(t)[FNN_CODE] == 69) {
        *space = ws_ptr(t)[FNN_RIGHT];
        t = ws_ptr(t)[FNN_LEFT];
    }
    if (pi_kind(t) == BK_SYMBOL) t = ws_ptr(t)[SYM_VALUE];
    if (is_property_ref(t) && pi_kind(t) == BK_INDIRECT) {
        *ref = ws_ptr(t);
        *space = (*ref)[PER_INSTANCE];
        return (*ref)[PER_PROPERTY];
    }
    prop_kind_flags(t);  // a property, or internal error 99
    return t;
}

// Runs the accessor of the property target in slot: the get (set false) or, with Rarg, the set.
[[noreturn]] static void prop_target_call(Word *slot, bool set) {
    LocalRoot t;
    roots_link(&t, ws_counted(*slot));  // the slot lies in a frame, which may move
    Word space;
    Word *ref;
    Word property = prop_target(t.value, &space, &ref);
    if (!ref) {
        slot_release(&t.value);  // the frame still holds the target
        roots_unlink(&t);
        if (set) oo_property_assign(property, space);
        oo_property_read(property, space);
    }
    // An indexed simple property is read whole: a modified assignment of its items is not
    // done here.
    Word kind = prop_kind_flags(property);
    if (!set && (!kind || (kind & PROP_SIMPLE))) err_raise(EN_NONCE, 0, 0, OO_PROPS, OO_LINE_PROPERTY_KIND);
    prop_accessor_in(property, space, set);
    property = prop_target(t.value, &space, &ref);
    if (set && (prop_kind_flags(property) & PROP_KEYED))
        prop_keyed_shape_check(ref[PER_INDEX], ref[PER_SPECIFIED], Rarg());
    property = prop_target(t.value, &space, &ref);
    if (prop_kind_flags(property) & PROP_NUMBERED) {
        // The elements the bracket selected, one accessor call each.
        Word *pair = ws_alloc_array(ET_POINTER, 1, 2);
        property = prop_target(t.value, &space, &ref);
        ws_array_data(pair)[0] = ws_counted(ref[PER_INDEX]);
        ws_array_data(pair)[1] = ws_counted(ref[PER_SPECIFIED]);
        // The reference held below (the frame's slot) keeps the property and the instance;
        // nothing allocates before the pair is counted again.
        slot_release(&t.value);
        roots_unlink(&t);
        prop_numbered_whole(property, space, set, ws_word(pair));
    }
    Word ix = ws_counted(ref[PER_INDEX]), spec = ws_counted(ref[PER_SPECIFIED]);
    slot_release(&t.value);
    roots_unlink(&t);
    oo_prop_schedule(property, set, space, ix, spec, PROP_SIMPLE);
}

void prop_get(Word *slot, int) { prop_target_call(slot, false); }

void prop_call_set(Word *slot, int) { prop_target_call(slot, true); }

// ---- Load-time repair ----

// A property member of the older layout: fewer than 13 words (no coerce, changed, validate or
// init accessor).
static bool prop_is_old_record(const Word *p) {
    return ws_kind(p) == BK_INDIRECT && ((p[2] >> 4) & 0xFFF) == PROPERTY_SUBTYPE && ws_block_words(p) < PROPERTY_WORDS;
}

// The upgrade ladder's property step.
static const bool prop_upgrade_installed = [] {
    UpgradeOwnerTable[UPG_PROPERTIES] = [](int) { prop_fix_refs(); };
    return true;
}();

void prop_fix_refs() {
    (void)prop_upgrade_installed;
    for (;;) {
        Word *old = ws_walk_blocks_until([](Word *p, void *) { return prop_is_old_record(p) ? nullptr : p; }, nullptr);
        if (!old) return;
        Word *fresh = ws_remake_block(&old, PROPERTY_WORDS);
        // The new member takes the old one's count and accessors, and its place in every slot;
        // the old block keeps nothing a walker would follow.
        Word n = ws_block_words(old);
        memcpy(fresh + 1, old + 1, (size_t)(n - 1) * 8);
        memset(fresh + n, 0, (size_t)(PROPERTY_WORDS - n) * 8);
        fresh[2] = BK_INDIRECT | (Word)PROPERTY_SUBTYPE << 4 | (Word)1 << 16;
        old[2] = BK_RECORD;
        memset(old + 3, 0, (size_t)(n - 3) * 8);
        ws_redirect_slots(ws_word(old), ws_word(fresh));
        ws_free_block(old);
    }
}

