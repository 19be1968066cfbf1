// Property and indexing continuations: after the main loop has run a property's get or set
// function, or an indexer's function, the frame the object layer left on top brings the
// interrupted work back.
//
// Plan:
//  - 154 (op_prop_call_return): a get or set called by prop_call_get / prop_call_set. Below
//    its frame wait the parked registers, newest first: the pending value, Rarg, Larg, the
//    former Rslt; below them the SpaceFrame of the property's space.
//  - 157 (op_default_index_return): indexing through a class's default property.
//  - 163 (op_index_return): indexing that had to call a function; it re-enters index_continue.
//  - 148 (op_prop_frame_return): the PropFrame around a property routine's get or set.
//  Each handler ends with a jump to the main loop (the frame's action code) or in
//  index_continue: none returns. The parked frames are one-slot frames (frame_push_owned).
//  The handlers follow the layouts declared in op.h. A 148 read that ends a bracket (a
//  numbered or keyed property indexed) gives the bracket's value (bracket_result_continue).
//
// Routines: op_prop_frame_return (code 148), op_prop_call_return (154), op_default_index_return
// (157), op_index_return (163); the service pointers prop_check_value and op_index_continue;
// op_flag_bits.
#include "operators/op.h"

#include "core/parseint.h"
#include "names/dot.h"
#include "names/ns.h"
#include "structural/struct.h"

static void check_value_standin(int) { err_raise(EN_NONCE, 0, 0, OP_SOURCE, OPL_NONCE); }
void (*prop_check_value)(int flag) = check_value_standin;
void (*op_index_continue)(int mode) = index_continue;

Word op_flag_bits() {
    Word bits = 0;
    for (int i = 0; i < OP_SAVED_FLAG_BYTES; i++)
        if (interp_flags[i]) bits |= (Word)1 << i;
    return bits;
}

void op_flag_bits_restore(Word bits) {
    for (int i = 0; i < OP_SAVED_FLAG_BYTES; i++) interp_flags[i] = (uint8_t)((bits >> i) & 1);
}

// The register a frame names by its word in the register file (6 Larg, 9 Rarg, 12 Rslt).
static int reg_of(Word number) {
    switch (number) {
    case OP_REG_LARG: return REG_LARG;
    case OP_REG_RARG: return REG_RARG;
    default: return REG_RSLT;
    }
}

// The value of the one-slot frame on top, the frame freed; into a register (released first).
static void unpark_reg(int r) {
    Word v;
    frame_pop_value(&v);
    pi_reg_set(r, v);
}
static void unpark_pending() {
    Word v;
    frame_pop_value(&v);
    slot_release(&pi_pending());
    pi_pending() = v;
}

// The value of the one-slot frame just below the top frame, that frame freed; the top frame
// stays on the list (an error meanwhile unwinds it with the rest).
static Word take_parked_below() {
    Word *top = pi_top_frame();
    Word *p = ws_ptr(top[3]);
    top[3] = p[3];
    Word v = p[5];
    p[5] = 0;
    ws_free_block(p);
    return v;
}

// An operator frame: class 5 but a dfn frame or a parked value.
static bool is_operator_frame(const Word *f) {
    return f && ws_kind(f) == BK_RECORD && frame_class(f) == FC_SERVICE &&
           pi_tag(f) != OP_TAG_DFN && pi_tag(f) != OP_TAG_ONE_SLOT;
}

// Resumes the operator frame on top in place, when there is one; the handler may not return.
static void resume_operator_frame() {
    Word *f = pi_top_frame();
    if (!is_operator_frame(f)) return;
    int code = frame_subtype(f);
    OpDispatchTable[code](1, (uint64_t)code);
}

static void pop_index_frames() {
    while (pi_top_frame() && frame_class(pi_top_frame()) == FC_INDEX) frame_pop();
}

// A dotted name's frame on top takes the pending function and the position reached, and
// its statement goes on (action 49).
[[noreturn]] static void continue_dotted() {
    dot_frame_note_return(pi_top_frame());
    ctx_longjmp(&interp_control_point, OP_ACTION_STATEMENT);
}

[[noreturn]] static void continuations_jump(Word action) { ctx_longjmp(&interp_control_point, (int)action); }

// Moves the pending value's owner: the frame's function into PFUNCTION.
static void take_function(Word *f, int word) {
    slot_release(&PFUNCTION());
    PFUNCTION() = f[word];
    f[word] = 0;
}

// ---- 154 ----

void op_prop_call_return() {
    Word *f = pi_top_frame();
    Word action = f[PCR_ACTION], target = f[PCR_TARGET], set = f[PCR_SET];
    Word bits = f[PCR_FLAGS], prop_flags = f[PCR_PROP_FLAGS];
    // The registers as they were when the property was reached.
    Word v = take_parked_below();
    slot_release(&pi_pending());
    pi_pending() = v;
    pi_reg_set(REG_RARG, take_parked_below());
    pi_reg_set(REG_LARG, take_parked_below());
    if (set) {
        pi_reg_set(REG_LARG, 0);
        pi_reg_move(REG_RARG, REG_RSLT);  // the assigned value is the result
    } else {
        Word r = Rslt();
        if (!r) err_raise(EN_VALUE, 0, 0, OP_SOURCE, OPL_PROP_NO_RESULT);
        if (pi_is_array(r) && ws_rank(ws_ptr(r)) > 0)
            err_raise(EN_RANK, 0, 0, OP_SOURCE, OPL_PROP_RANK);
        frame_push_owned(&Rarg());
        pi_reg_move(REG_RSLT, REG_RARG);
        if (prop_flags & 1) make_prototype();
        else prim_first();
        sf_reg_drop(REG_RARG);
        unpark_reg(REG_RARG);
        if (target != OP_REG_RSLT) pi_reg_move(REG_RSLT, reg_of(target));
    }
    f = pi_top_frame();
    take_function(f, PCR_NODE);
    op_flag_bits_restore(bits);
    frame_pop();
    if (Rslt()) {
        Word former;
        frame_pop_discard(&former);
    } else {
        unpark_reg(REG_RSLT);
    }
    ns_pop_frame();
    continuations_jump(action);
}

// ---- 157 ----

void op_default_index_return() {
    Word *f = pi_top_frame();
    Word target = f[DIR_TARGET], action = f[DIR_ACTION];
    if (target != OP_REG_RSLT) pi_reg_move(REG_RSLT, reg_of(target));
    take_function(f, DIR_FUNCTION);
    frame_pop();
    ns_pop_frame();
    unpark_reg(REG_RARG);
    if (pi_top_frame() && pi_tag(pi_top_frame()) == SPACE_FRAME_TYPE) ns_pop_frame();
    resume_operator_frame();
    if (action == OP_ACTION_ASSIGN) {
        pi_reg_move(REG_LARG, REG_RSLT);
        pi_reg_set(REG_RARG, 0);
        pop_index_frames();
        slot_release(&PFUNCTION());  // the ContextFrame gives back its own
        si_pop_context();
        if (pi_top_frame() && pi_tag(pi_top_frame()) == OP_TAG_DOT) continue_dotted();
        pi_reg_move(REG_RSLT, REG_LARG);
        parse_set_target_flag();
    }
    continuations_jump(action);
}

// ---- 163 ----

void op_index_return() {
    Word *f = pi_top_frame();
    int mode = (int)f[IXR_MODE];
    if (mode != 2) {
        slot_release(&pi_pending());
        pi_pending() = f[IXR_PENDING];
        f[IXR_PENDING] = 0;
        pi_reg_move(REG_RSLT, REG_LARG);  // the function's result is the index
    }
    frame_pop();
    sf_reg_drop(REG_RARG);
    unpark_reg(REG_RARG);
    ns_pop_frame();
    pop_index_frames();
    op_index_continue(mode);
    // A replaced continuation that comes back has nothing left to do here.
    continuations_jump(LA_APPLIED);
}

// ---- 148 ----

void op_prop_frame_return() {
    Word *f = pi_top_frame();
    Word bits = f[PFR_FLAGS], set = f[PFR_SET], action = f[PFR_ACTION];
    Word target = f[PFR_TARGET], kind = f[PFR_KIND];
    op_flag_bits_restore(bits);
    if (f[PFR_FIRST]) {
        if (set) {
            sf_reg_drop(REG_RSLT);
            if (interp_flags[IFB_RESULT_WANTED]) {
                f = pi_top_frame();
                ws_add_ref(f[PFR_FIRST]);
                pi_reg_set(REG_RSLT, f[PFR_FIRST]);
            }
        } else {
            prop_check_value(0);
        }
    }
    take_function(pi_top_frame(), PFR_FUNCTION);
    frame_pop();
    // The parked registers, newest first; the target register was not parked. An assignment
    // made by name (a set whose target is Rslt) parked the pending function too.
    bool pending_parked = target != OP_REG_RSLT || set;
    if (target != OP_REG_RARG) unpark_reg(REG_RARG);
    if (target != OP_REG_LARG) unpark_reg(REG_LARG);
    if (pending_parked) unpark_pending();
    ns_pop_frame();
    pop_index_frames();
    Word *top = pi_top_frame();
    bool context = top && (top[2] & 0xFFFF) == OP_TAG_INDEX_CONTEXT && kind != OP_PROP_SIMPLE;
    if (context) {
        pi_reg_set(REG_LARG, 0);
        pi_reg_set(REG_RARG, 0);
        slot_release(&PFUNCTION());
        si_pop_context();
        if (pi_top_frame() && pi_tag(pi_top_frame()) == SPACE_FRAME_TYPE) ns_pop_frame();
        parse_set_target_flag();
        top = pi_top_frame();
        if (!is_operator_frame(top)) {
            // The property's value is the bracket's.
            slot_release(&pi_pending());
            parse_index_on_value = (bits & OP_FLAG_INDEX_ON_VALUE) ? 1 : 0;
            bracket_result_continue();
        }
        if (pi_tag(top) == OP_TAG_DOT) dot_frame_note_return(top);
    }
    if (set) pi_reg_move(REG_RARG, REG_RSLT);
    if (action != OP_ACTION_NO_RESUME) resume_operator_frame();
    if (target != OP_REG_RSLT) {
        pi_reg_move(REG_RSLT, reg_of(target));
        Word v = pi_pending();
        pi_pending() = 0;
        pi_reg_set(REG_RSLT, v);
    } else if (!pending_parked) {
        slot_release(&pi_pending());
    }
    if (action == 0) sf_reg_drop(REG_RSLT);
    continuations_jump(action);
}
