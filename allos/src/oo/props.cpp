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
//  - Not done here: numbered, keyed and default properties, element references: each is
//    NONCE ERROR.
#include "oo/classes.h"

#include "core/defn.h"
#include "core/parseint.h"
#include "names/fsup.h"
#include "names/symtab.h"
#include "names/trigger.h"
#include "operators/op.h"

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

// The accessor of a simple property for a read (set false) or an assignment, checked: the
// property usable here, the accessor present and public.
static Word oo_prop_accessor(Word property, bool set) {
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
    if (kind && !(kind & PROP_SIMPLE)) err_raise(EN_NONCE, 0, 0, OO_PROPS, OO_LINE_PROPERTY_KIND);
    return fn;
}

// Schedules the accessor fn of the property through the main loop: the registers of the
// statement wait in one-slot frames under a PropFrame, the accessor gets its argument space
// (with NewValue, the value in Rarg, for an assignment) and runs with the level of the class
// that defines it. A read's value goes on as the name's value; an assignment gives back the
// value assigned and goes on as a finished application.
[[noreturn]] static void oo_prop_schedule(Word property, Word fn, bool set, Word space) {
    LocalRoot prop, value;
    roots_link(&prop, ws_counted(property));
    roots_link(&value, set ? ws_counted(Rarg()) : 0);
    ns_push_frame();
    if (space) ns_set_current(space);
    if (set) {
        // The function waiting for the assignment's value is parked too; the value comes back
        // as the result only when one is wanted.
        frame_push_owned(&pi_pending());
        slot_release(&Larg());  // the target: the property is held above
        if (!interp_flags[IFB_RESULT_WANTED]) slot_release(&Rarg());
    }
    frame_push_owned(&Larg());
    frame_push_owned(&Rarg());
    Word *f = frame_push(OO_PROP_FRAME_SUBTYPE, OP_PROP_FRAME_WORDS - 5, 2);
    f[PFR_FIRST] = 0;
    f[PFR_FUNCTION] = set ? 0 : PFUNCTION();
    if (set) slot_release(&PFUNCTION());
    PFUNCTION() = 0;
    f[PFR_FLAGS] = op_flag_bits();
    f[PFR_SET] = set ? 1 : 0;
    f[PFR_ACTION] = set ? LA_APPLIED : OO_ACTION_VALUE;
    f[PFR_TARGET] = OP_REG_RSLT;
    f[PFR_KIND] = PROP_SIMPLE;
    slot_release(&Rslt());
    PFUNCTION() = ws_counted(fn);
    oo_level_of_fn(PFUNCTION());
    if (ws_ptr(PFUNCTION())[2] & FNT_RIGHT) {
        Rarg() = value.value;  // NewValue of the argument space; Larg is empty
        value.value = 0;
        Rarg() = trig_arg_space_named(ws_ptr(ws_ptr(prop.value)[PM_SYMBOL]), u"[PropertyArguments]");
    }
    slot_release(&value.value);
    slot_release(&prop.value);
    roots_unlink(&value);
    roots_unlink(&prop);
    interp_flags[IFB_RESULT_WANTED] = set ? 0 : 1;
    parse_apply_offset = 0;
    ctx_longjmp(&interp_control_point, LA_CALL_DEFINED);
}

[[noreturn]] void oo_property_read(Word property) {
    oo_prop_schedule(property, oo_prop_accessor(property, false), false, 0);
}

[[noreturn]] void oo_property_assign(Word property, Word space);
// The owner row's store: a property symbol assigned as a name.
static void oo_prop_store(Word *property, int) { oo_property_assign(ws_word(property), 0); }
static const bool oo_prop_row_installed = [] {
    FsupOwnerTable[PROPERTY_SUBTYPE].store = oo_prop_store;
    return true;
}();

[[noreturn]] void oo_property_assign(Word property, Word space) {
    (void)oo_prop_row_installed;
    if (space) {  // the checks see the space the set accessor runs in
        ns_push_frame();
        ns_set_current(space);
    }
    Word fn = oo_prop_accessor(property, true);
    if (space) ns_pop_frame();
    oo_prop_schedule(property, fn, true, space);
}

