// The power operator ⍣ (code 72): f⍣n applies f n times, f⍣g applies f until (new) g (old) is 1.
//
// Plan:
//  - A count of 0 is the argument itself and a count of 1 one plain application: no frame.
//  - Any other count runs in a 12-word power frame (tag 0x5485): the node, the value, an unused
//    slot and the saved left argument are its counted slots; the state, the applications still
//    to come and the caller's flag byte 0 its plain words. A negative count applies the
//    inverse: ¯1 hands over to inv_apply at once, any other count puts an inverse node (f⍣¯1
//    marked with the valence) in place of f and repeats it.
//  - A function right operand runs in an 11-word frame of the same layout without the count:
//    f on the previous value x, then g between the new value y and x, until g answers 1.
//  - Each application goes through parse_apply_fn: a primitive returns and the loop goes on in
//    place, anything else comes back through op_apply (1, 72), which enters the same loop.
//    Between applications nothing lives in C++ locals; the frame is read again each time.
//  - With dfn operands on a simple numeric scalar, the rounds first run typed (dfn_typed_power)
//    as far as they are served: a new call, and the fixpoint form again after each round the
//    interpreter made, goes on from the value they leave.
//
// The entry is op_power: a count in a 12-word power frame (a negative one applying the inverse node
// f⍣¯1), a function right operand in an 11-word frame, each application through parse_apply_fn and
// resumed after the main loop.
#include "operators/op.h"

#include <cstring>

#include "core/dfn/dfn_typed.h"
#include "core/parseint.h"
#include "memory/util.h"

// Words of the power frame.
enum PowerWord {
    PWW_NODE = OPF_NODE,  // f⍣n or f⍣g — counted
    PWW_Y = 6,            // the latest value — counted
    PWW_X = 7,            // the previous value — counted
    PWW_LEFT = 8,         // the saved left argument — counted
    PWW_STATE = 9,        // PS_COUNTING, PS_AFTER_F, PS_AFTER_G
    PWW_COUNT = 10,       // the counting form: applications still to come
};
const int POWER_SLOTS = 4, POWER_COUNT_WORDS = 12, POWER_FIX_WORDS = 11;
enum PowerState { PS_COUNTING = 1, PS_AFTER_F = 2, PS_AFTER_G = 3 };
// The caller's flag byte 0: the last word of either form.
static Word &power_flag(Word *f) { return f[f[PWW_STATE] == PS_COUNTING ? 11 : 10]; }

enum PowerLine {
    PWL_RANK = 3515,       // RANK ERROR: an array count that is not a scalar
    PWL_NO_RESULT = 3468,  // VALUE ERROR: f or g left no result that was needed
    PWL_LENGTH = 3602,     // LENGTH ERROR: g's result has not exactly one item
    PWL_INTERRUPT = 3614,  // INTERRUPT between two rounds of the fixpoint form
};

// PFUNCTION ← the operand in word w of the frame's node; Larg ← the saved left argument.
static void load_application(int w) {
    Word *f = pi_top_frame();
    Word fn = ws_ptr(f[PWW_NODE])[w];
    ws_add_ref(fn);
    slot_release(&PFUNCTION());
    PFUNCTION() = fn;
    Word left = pi_top_frame()[PWW_LEFT];
    if (left) ws_add_ref(left);
    pi_reg_set(REG_LARG, left);
}

[[noreturn]] static void no_result() { err_raise(EN_VALUE, 0, 0, OP_SOURCE, PWL_NO_RESULT); }

// ---- The count ----

// From the state in the top frame, with the value in Rslt: the remaining applications.
static void power_count_run(bool after) {
    for (;;) {
        if (after) {
            if (interp_flags[IFB_RESULT_WANTED] && !Rslt()) no_result();
            sf_reg_drop(REG_LARG);
            sf_reg_drop(REG_RARG);
        }
        after = true;
        Word *f = pi_top_frame();
        Word left = f[PWW_COUNT]--;
        if (left == 0) {
            interp_flags[IFB_RESULT_WANTED] = (uint8_t)power_flag(f);
            frame_pop();
            return;
        }
        interp_flags[IFB_RESULT_WANTED] = left > 1 ? 1 : (uint8_t)power_flag(f);
        pi_reg_move(REG_RSLT, REG_RARG);
        load_application(FNN_LEFT);
        parse_apply_fn(0);
    }
}

// The count n of the node in PFUNCTION; RANK ERROR unless a scalar, DOMAIN ERROR unless an
// integer (the converting reader's).
static int32_t power_count(Word n) {
    // The root counts for the operand: an error releases it, and the node keeps its own.
    LocalRoot held;
    roots_link(&held, ws_counted(n));
    Accessor acc;
    acc_open_as(&acc, &held.value, ET_INT32);
    if (acc.rank != 0) err_raise(EN_RANK, 0, 0, OP_SOURCE, PWL_RANK);
    acc_next(&acc);
    int32_t v;
    memcpy(&v, acc.item, sizeof v);
    slot_release(&held.value);
    roots_unlink(&held);
    return v;
}

// The rounds of a new call (the node in PFUNCTION, the value in Rarg) run typed while they
// can: true when they finished it (Rslt its result, the call's registers released), else Rarg
// holds the value to go on from (*count: the applications left).
static bool power_typed(Word node, Word left, int64_t *count) {
    Word out = 0;
    int end = dfn_typed_power(node, left, Rarg(), count, &out);
    if (end == TYPED_POWER_NONE) return false;
    Word old = reg_take(REG_RARG);
    slot_release(&old);
    if (end == TYPED_POWER_MORE) {
        pi_reg_set(REG_RARG, out);
        return false;
    }
    pi_reg_set(REG_RSLT, out);
    sf_reg_drop(REG_LARG);
    slot_release(&PFUNCTION());
    return true;
}

// f⍣n: a new call.
static void power_count_start(Word n_value) {
    if (n_value == reg_ctx.shared_scalars[0]) {
        sf_reg_drop(REG_LARG);
        slot_release(&PFUNCTION());
        pi_reg_move(REG_RARG, REG_RSLT);
        return;
    }
    if (n_value == reg_ctx.shared_scalars[1]) {
        op_apply_operand(ws_ptr(PFUNCTION())[FNN_LEFT]);
        return;
    }
    int32_t n = power_count(n_value);
    int valence = Larg() ? INV_DYADIC : INV_MONADIC;
    if (n == -1) {
        ws_unshare(&PFUNCTION());
        inv_set_kind(ws_ptr(PFUNCTION()), valence);
        inv_apply(0, valence);
        return;
    }
    if (n < 0) {
        // The inverse node f⍣¯1 of the valence takes f's place in a private copy of the node.
        ws_unshare(&PFUNCTION());
        Word inv = inv_fn_node(ws_ptr(PFUNCTION())[FNN_LEFT], TK_POWER, 0);
        inv_set_kind(ws_ptr(inv), valence);
        Word *node = ws_ptr(PFUNCTION());
        slot_release(&node[FNN_LEFT]);
        ws_ptr(PFUNCTION())[FNN_LEFT] = inv;
    }
    if (n > 0) {
        int64_t left = n;
        if (power_typed(PFUNCTION(), Larg(), &left)) return;
        n = (int32_t)left;
    }
    Word *f = frame_push(TK_POWER, op_frame_body(POWER_COUNT_WORDS), POWER_SLOTS);
    f[PWW_NODE] = PFUNCTION();
    PFUNCTION() = 0;
    f[PWW_LEFT] = reg_take(REG_LARG);
    f[PWW_STATE] = PS_COUNTING;
    f[PWW_COUNT] = n < 0 ? -(Word)n : n;
    power_flag(f) = interp_flags[IFB_RESULT_WANTED];
    pi_reg_move(REG_RARG, REG_RSLT);
    power_count_run(false);
}

// ---- The fixpoint ----

// Applies f to the previous value x.
static void fixpoint_apply_f() {
    Word *f = pi_top_frame();
    f[PWW_STATE] = PS_AFTER_F;
    Word x = f[PWW_X];
    ws_add_ref(x);
    pi_reg_set(REG_RARG, x);
    load_application(FNN_LEFT);
    parse_apply_fn(0);
}

// From the state in the top frame, after the application it names (Rslt its result).
static void fixpoint_run() {
    for (;;) {
        Word *f = pi_top_frame();
        if (!Rslt()) no_result();
        sf_reg_drop(REG_LARG);
        sf_reg_drop(REG_RARG);
        if (f[PWW_STATE] == PS_AFTER_F) {
            // y ← f's result; then y g x.
            slot_release(&f[PWW_Y]);
            pi_top_frame()[PWW_Y] = reg_take(REG_RSLT);
            f = pi_top_frame();
            f[PWW_STATE] = PS_AFTER_G;
            Word fn = ws_ptr(f[PWW_NODE])[FNN_RIGHT], y = f[PWW_Y], x = f[PWW_X];
            ws_add_ref(fn);
            ws_add_ref(y);
            ws_add_ref(x);
            slot_release(&PFUNCTION());
            PFUNCTION() = fn;
            pi_reg_set(REG_LARG, y);
            pi_reg_set(REG_RARG, x);
            parse_apply_fn(0);
            continue;
        }
        Accessor acc;
        acc_open_as(&acc, &Rslt(), ET_BOOL);
        if (acc.count != 1) err_raise(EN_LENGTH, 0, 0, OP_SOURCE, PWL_LENGTH);
        acc_next(&acc);
        int done = acc.item[0];
        sf_reg_drop(REG_RSLT);
        f = pi_top_frame();
        if (done) {
            Rslt() = f[PWW_Y];
            f[PWW_Y] = 0;
            interp_flags[IFB_RESULT_WANTED] = (uint8_t)power_flag(f);
            frame_pop();
            return;
        }
        if (intr_check && intr_pending) {
            intr_pending = 0;
            err_raise(EN_INTERRUPT, 0, 0, OP_SOURCE, PWL_INTERRUPT);
        }
        slot_release(&f[PWW_X]);
        f = pi_top_frame();
        f[PWW_X] = f[PWW_Y];
        f[PWW_Y] = 0;
        // The next rounds typed again (an interpreted round did the line step's due work).
        Word out = 0;
        int64_t fixpoint = -1;
        int end = dfn_typed_power(f[PWW_NODE], f[PWW_LEFT], f[PWW_X], &fixpoint, &out);
        if (end != TYPED_POWER_NONE) {
            slot_release(&pi_top_frame()[PWW_X]);
            f = pi_top_frame();
            if (end == TYPED_POWER_DONE) {
                Rslt() = out;
                interp_flags[IFB_RESULT_WANTED] = (uint8_t)power_flag(f);
                frame_pop();
                return;
            }
            f[PWW_X] = out;
        }
        fixpoint_apply_f();
    }
}

static void fixpoint_start() {
    int64_t fixpoint = -1;
    if (power_typed(PFUNCTION(), Larg(), &fixpoint)) return;
    Word *f = frame_push(TK_POWER, op_frame_body(POWER_FIX_WORDS), POWER_SLOTS);
    f[PWW_NODE] = PFUNCTION();
    PFUNCTION() = 0;
    f[PWW_LEFT] = reg_take(REG_LARG);
    f[PWW_X] = reg_take(REG_RARG);
    f[PWW_STATE] = PS_AFTER_F;
    power_flag(f) = interp_flags[IFB_RESULT_WANTED];
    interp_flags[IFB_RESULT_WANTED] = 1;
    fixpoint_apply_f();
    fixpoint_run();
}

void op_power(int resume) {
    if (resume) {
        if (pi_top_frame()[PWW_STATE] == PS_COUNTING) power_count_run(true);
        else fixpoint_run();
        return;
    }
    Word n = ws_ptr(PFUNCTION())[FNN_RIGHT];
    if (operand_is_array(n, 0)) power_count_start(n);
    else fixpoint_start();
}
