// Instance prototypes: the prototype of an array that holds namespaces first holds a
// class-prototype record (kind 10, subtype 0x10, 5 words: word 4 the class, counted), since
// making the instance runs APL; the instance is made when an operation needs the fill, as
// ⎕NEW of the class without argument would make it.
//
// Plan: instance_prototype parks the record's register and the registers 1-10 in frames,
// pushes a PrototypeFrame (subtype 0xA9: word 5 the saved function register, 6 the resume
// action, 7 the register that receives the instance) and runs ⎕NEW. A constructor runs
// through the main loop and its return comes back through the frame's row; without one the
// instance is there at once. Either way the registers come back with the instance in the
// recorded one.
//
// The fills that take, expand and mix place are made the same way (oo_fill_instances): the
// frame's register word then says that the instance replaces, in the result, every record of
// its class among the items of non-empty arrays (an empty array keeps its record as its
// prototype); the next class is made until none is left.
//
// Routines: oo_class_proto_ref, oo_is_class_proto; instance_prototype with the PrototypeFrame 0xA9
// (oo_proto_frame_apply); oo_fill_instances (the fills that take, expand and mix place).
#include "core/parseint.h"
#include "core/nested/trav.h"
#include "names/extvalue.h"
#include "names/nsfns.h"
#include "oo/classes.h"

static const char OO_PROTOTYPE[] = "oo_prototype";
const int OO_PROTO_RECORD_SUBTYPE = 0x10, OO_PROTO_RECORD_WORDS = 5, OO_PROTO_CLASS = 4;
const int OO_PROTO_FRAME_SUBTYPE = 0xA9;
enum ProtoFrameWord { PF_FUNCTION = 5, PF_ACTION = 6, PF_REGISTER = 7 };
static const int OO_SAVED_REGS = 10;

bool oo_is_class_proto(Word v) {
    return ws_is_block(v) && ws_kind(ws_ptr(v)) == BK_INDIRECT &&
           ((ws_ptr(v)[2] >> 4) & 0xFFF) == (Word)OO_PROTO_RECORD_SUBTYPE;
}

bool oo_class_proto_ref(Word *slot) {
    Word *ns = ns_space_of(*slot);
    if (!ns || (ns[NS_FLAGS] & NSF_NULL)) return false;
    Word *r = indirect_alloc(OO_PROTO_RECORD_WORDS, OO_PROTO_RECORD_SUBTYPE);
    ns = ns_space_of(*slot);  // read after the allocation
    Word *cls = ns_space_of(oo_info_item(ws_word(ns), CI_CLASS));
    r[OO_PROTO_CLASS] = cls ? ws_counted(cls[NS_OWN_REF]) : 0;
    slot_release(slot);
    *slot = ws_word(r);
    return true;
}

// The register word of a PrototypeFrame whose instance replaces the fills in Rslt.
static const Word OO_PROTO_FILLS = REG_COUNT;

// The walk over the fills in Rslt: finding (no instance yet) notes the first record's class;
// replacing puts the instance for every record of that class.
struct OoFillWalk {
    LocalRoot cls, inst;
    bool found;
};

static Word oo_fill_visit(Word *slot, Word, Word flags, Word context) {
    OoFillWalk *w = reinterpret_cast<OoFillWalk *>(context);
    Word v = *slot;
    if (oo_is_class_proto(v)) {
        Word c = ws_ptr(v)[OO_PROTO_CLASS];
        if (!w->inst.value) {
            if (!w->found) w->cls.value = ws_is_block(c) ? ws_counted(c) : 0;
            w->found = true;
        } else if (ns_space_of(c) == ns_space_of(w->cls.value)) {
            slot_release(slot);
            *slot = ws_counted(w->inst.value);
        }
        return 0;
    }
    return pi_is_array(v) && ws_array_count(ws_ptr(v)) == 0 ? 0 : flags;
}

static void oo_fill_walk(OoFillWalk *w) {
    trav_walk(oo_fill_visit, nullptr, &Rslt(), trav_kind_bit(BK_NESTED), reinterpret_cast<Word>(w));
}

static void oo_fill_walk_end(OoFillWalk *w) {
    for (LocalRoot *r : {&w->inst, &w->cls}) {
        slot_release(&r->value);
        roots_unlink(r);
    }
}

// Replaces the records of class cls among the fills in Rslt by inst.
static void oo_fill_replace(Word inst, Word cls) {
    OoFillWalk w;
    roots_link(&w.cls, ws_counted(cls));
    roots_link(&w.inst, ws_counted(inst));
    w.found = false;
    oo_fill_walk(&w);
    oo_fill_walk_end(&w);
}

static void oo_proto_new(LocalRoot *c, Word reg, int action);

// Puts the instance in Rslt into the recorded register (or in place of the fills), the
// registers and the function back.
static void oo_proto_finish(bool resuming) {
    LocalRoot inst;
    roots_link(&inst, reg_take(REG_RSLT));
    Word *f = pi_top_frame();
    int action = (int)f[PF_ACTION];
    Word reg = f[PF_REGISTER];
    slot_release(&PFUNCTION());
    PFUNCTION() = f[PF_FUNCTION];
    f[PF_FUNCTION] = 0;
    frame_pop();
    reg_restore(REG_LARG, OO_SAVED_REGS);
    if (reg == OO_PROTO_FILLS) {
        Word *cls = oo_class_of(inst.value);
        oo_fill_replace(inst.value, cls ? cls[NS_OWN_REF] : 0);
        slot_release(&inst.value);
        roots_unlink(&inst);
        if (resuming) oo_fill_instances(1, action);
        return;
    }
    slot_release(&reg_ctx.regs[reg].value);
    reg_ctx.regs[reg] = RegSlot{inst.value, 0, nullptr};  // the root's count moves in
    roots_unlink(&inst);
    if (resuming) ctx_longjmp(&interp_control_point, action);
}

void oo_fill_instances(int resuming, int action) {
    for (;;) {
        OoFillWalk w;
        roots_link(&w.cls, 0);
        roots_link(&w.inst, 0);
        w.found = false;
        oo_fill_walk(&w);
        if (!w.found) {
            oo_fill_walk_end(&w);
            if (!resuming) return;
            // The application is finished here: its arguments go as its caller lets them go.
            slot_release(&Larg());
            slot_release(&Rarg());
            slot_release(&PFUNCTION());
            ctx_longjmp(&interp_control_point, action);
        }
        if (!ws_is_block(w.cls.value)) {  // the array held plain namespaces
            oo_fill_walk_end(&w);
            err_raise(EN_NONCE, 0, 0, OO_PROTOTYPE, OO_LINE_PROTO_CLASS);
        }
        if (ns_space_of(w.cls.value)[NS_FLAGS] & NSF_NULL) {
            w.inst.value = ws_counted(ns_null_object());
            oo_fill_walk(&w);
            oo_fill_walk_end(&w);
            continue;
        }
        roots_unlink(&w.inst);
        oo_proto_new(&w.cls, OO_PROTO_FILLS, action);  // the class's count moves on
    }
}

void instance_prototype(int resuming, int reg, int action) {
    if (resuming) return oo_proto_finish(true);
    Word v = reg_ctx.regs[reg].value;
    if (!oo_is_class_proto(v)) return;
    Word cls = ws_ptr(v)[OO_PROTO_CLASS];
    if (!ws_is_block(cls)) err_raise(EN_NONCE, 0, 0, OO_PROTOTYPE, OO_LINE_PROTO_CLASS);
    if (ns_space_of(cls)[NS_FLAGS] & NSF_NULL) {
        pi_reg_set(reg, ws_counted(ns_null_object()));
        return;
    }
    LocalRoot c;
    roots_link(&c, ws_counted(cls));
    slot_release(&reg_ctx.regs[reg].value);
    oo_proto_new(&c, (Word)reg, action);
}

// Runs ⎕NEW of the class in c (its count moves into Rarg, the root is unlinked); the instance
// goes where reg says.
static void oo_proto_new(LocalRoot *c, Word reg, int action) {
    reg_save(REG_LARG, OO_SAVED_REGS);
    Word *f = frame_push(OO_PROTO_FRAME_SUBTYPE, 3, 1);
    f[PF_FUNCTION] = PFUNCTION();
    PFUNCTION() = 0;
    f[PF_ACTION] = (Word)action;
    f[PF_REGISTER] = reg;
    Rarg() = c->value;  // the root's count moves into the register
    roots_unlink(c);
    quad_new();  // a constructor comes back through the frame's row
    slot_release(&Rarg());
    oo_proto_finish(false);
}

void oo_proto_frame_apply(int resume, uint64_t) {
    if (!resume) err_raise(EN_NONCE, 0, 0, OO_PROTOTYPE, OO_LINE_PROTO_CLASS);
    instance_prototype(1, 0, 0);
}
