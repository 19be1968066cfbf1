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
//  - Not done here: numbered, keyed and default properties, property assignment, element
//    references: each is NONCE ERROR.
#include "oo/classes.h"

#include "core/defn.h"
#include "core/parseint.h"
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

[[noreturn]] void oo_property_read(Word property) {
    Word *p = ws_ptr(property);
    Word *cur = ns_current();
    if ((p[PM_FLAGS] & MF_INSTANCE) && !(cur[NS_FLAGS] & NSF_INSTANCE))
        err_raise(EN_VALUE, 0, 0, OO_PROPS, OO_LINE_PROPERTY_PLACE);
    Word get = p[PM_GET];
    if (!ws_is_block(get)) err_raise(EN_SYNTAX, 0, 0, OO_PROPS, OO_LINE_NO_ACCESSOR);
    if (!(oo_fn_member_flags(get) & MF_PUBLIC))
        err_raise(EN_VALUE, OO_MSG_ACCESS, 0, OO_PROPS, OO_LINE_PRIVATE_ACCESSOR,
                  u"Cannot access a private property accessor");
    Word kind = prop_kind_flags(property);
    if (kind && !(kind & PROP_SIMPLE)) err_raise(EN_NONCE, 0, 0, OO_PROPS, OO_LINE_PROPERTY_KIND);

    // The accessor is called in the current space; the registers of the statement wait.
    LocalRoot prop;
    roots_link(&prop, ws_counted(property));
    ns_push_frame();
    frame_push_owned(&Larg());
    frame_push_owned(&Rarg());
    Word *f = frame_push(OO_PROP_FRAME_SUBTYPE, OP_PROP_FRAME_WORDS - 5, 2);
    f[PFR_FIRST] = 0;
    f[PFR_FUNCTION] = PFUNCTION();
    PFUNCTION() = 0;
    f[PFR_FLAGS] = op_flag_bits();
    f[PFR_SET] = 0;
    f[PFR_ACTION] = OO_ACTION_VALUE;
    f[PFR_TARGET] = OP_REG_RSLT;
    f[PFR_KIND] = PROP_SIMPLE;
    slot_release(&Rslt());
    Word *pr = ws_ptr(prop.value);
    PFUNCTION() = ws_counted(pr[PM_GET]);
    oo_level_of_fn(PFUNCTION());
    if (ws_ptr(PFUNCTION())[2] & FNT_RIGHT)
        Rarg() = trig_arg_space_named(ws_ptr(ws_ptr(prop.value)[PM_SYMBOL]), u"[PropertyArguments]");
    slot_release(&prop.value);
    roots_unlink(&prop);
    interp_flags[IFB_RESULT_WANTED] = 1;
    parse_apply_offset = 0;
    ctx_longjmp(&interp_control_point, LA_CALL_DEFINED);
}
