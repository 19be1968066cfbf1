// N-wise reduction N f/[k] X (reduce's dyadic form): the APL models, the identity of a zero
// window and the general take-drop-apply loop; the kernels of the window 2 (pairwise) and of
// sliding ⌈ and ⌊ are nwise_kernels.cpp.
//
// Plan:
//  - Reduce hands over every call with a left argument (after the pairwise kernels for the
//    cached scalar 2 have declined) and every resumption of a frame that is not its own.
//  - A simple X with a window other than 0 tries, by operand and position of the axis, the
//    scan models of + (on the types whose prefix sums stay exact in a double), = and ≠ (on
//    Booleans), and along the last axis the window kernel of ⌈ and ⌊. Not taken: the models of
//    catenate and the transposing model of the window kernel along another axis, whose texts
//    grade a Boolean vector (grade does not take Booleans yet); the general loop gives the
//    same values.
//  - The general loop never iterates over windows: the accumulator starts as the cells that
//    end every window (m of them along the axis), and each of |N| − 1 steps drops one cell of
//    X at that end, takes the next m cells and applies f (or f¨ when f is not a scalar
//    primitive) between them and the accumulator. Its state lives in a 15-word frame (five
//    counted slots); a primitive returns at once, anything else resumes through reduce. A
//    frame of the older layout of the same loop (seven counted slots, the axis and window as
//    vectors by axis) is turned into this one when it is resumed.
#include <cstring>

#include "core/parseint.h"
#include "memory/pockutil.h"
#include "names/functions/rundfn.h"
#include "operators/nwise.h"
#include "operators/kernels/redkern.h"
#include "structural/struct.h"

// Words of the n-wise frame.
enum NwiseWord {
    NWW_NODE = 5,   // the node of N f/ — counted
    NWW_ACC = 6,    // the accumulator between applications — counted
    NWW_X = 7,      // X, one cell shorter after each step — counted
    NWW_UNUSED = 8, // counted, always 0
    NWW_STEP = 9,   // f¨ when f is not a scalar primitive, else 0 — counted
    NWW_AXIS = 10,
    NWW_END = 11,   // −1: cells from the end of the axis (N > 0); 0: from the front
    NWW_M = 12,     // the windows along the axis
    NWW_LEFT = 13,  // steps to come, |N| at the start
    NWW_FLAG = 14,  // the caller's flag byte 0
};
const int NWISE_WORDS = 15, NWISE_SLOTS = 5;
// The older layout of the same loop: seven counted slots (words 5-11) and the steps to come.
enum NwiseOldWord {
    NWO_WINDOWS = 9,  // by axis: the window, its magnitude at the axis — counted
    NWO_AXES = 10,    // by axis: 0, but for the axis: negative for cells from the end — counted
    NWO_STEP = 11,    // as NWW_STEP — counted
    NWO_LEFT = 12,    // as NWW_LEFT
};
const int NWISE_OLD_SLOTS = 7;

[[noreturn]] static void nwise_error(uint32_t number, int line) { err_raise(number, 0, 0, OP_SOURCE, line); }

// Whether f is a scalar primitive with kernels.
static bool scalar_primitive(Word f) {
    return !pi_is_block(f) && f >= 1 && f < SF_DYADIC_ROWS && sf_tables.dyadic_rows[f].kernel_base != 0;
}

// ---- Models ----

static const char PLUS_FIRST[] = "{((⍺-1)↓   t)-(-⍺)↓   0⍪t←+⍀ ⍵}";
static const char PLUS_INTERIOR[] = "{((⍺-1)↓⍤(-⍺⍺)⊢t)-(-⍺)↓⍤(-⍺⍺)⊢0,[⍺⍺]t←+\\[⍺⍺]⍵⊣⎕io←0}";
static const char PLUS_LAST[] = "{((⍺-1)↓⍤1⊢t)-(-⍺)↓⍤1⊢0,t←+\\⍵}";
static const char EQUAL_FIRST[] = "{((⍺-1)↓   t)=(-⍺)↓   1⍪t←=⍀ ⍵}";
static const char EQUAL_INTERIOR[] = "{((⍺-1)↓⍤(-⍺⍺)⊢t)=(-⍺)↓⍤(-⍺⍺)⊢1,[⍺⍺]t←=\\[⍺⍺]⍵⊣⎕io←0}";
static const char EQUAL_LAST[] = "{((⍺-1)↓⍤1⊢t)=(-⍺)↓⍤1⊢1,t←=\\⍵}";
static const char NOT_EQUAL_FIRST[] = "{((⍺-1)↓   t)≠(-⍺)↓   0⍪t←≠⍀ ⍵}";
static const char NOT_EQUAL_INTERIOR[] = "{((⍺-1)↓⍤(-⍺⍺)⊢t)≠(-⍺)↓⍤(-⍺⍺)⊢0,[⍺⍺]t←≠\\[⍺⍺]⍵⊣⎕io←0}";
static const char NOT_EQUAL_LAST[] = "{((⍺-1)↓⍤1⊢t)≠(-⍺)↓⍤1⊢0,t←≠\\⍵}";
enum Position { POS_FIRST = 0, POS_INTERIOR = 1, POS_LAST = 2 };
struct NwiseModels {
    const char *by_position[3];
};
static const NwiseModels PlusModels = {{PLUS_FIRST, PLUS_INTERIOR, PLUS_LAST}};
static const NwiseModels EqualModels = {{EQUAL_FIRST, EQUAL_INTERIOR, EQUAL_LAST}};
static const NwiseModels NotEqualModels = {{NOT_EQUAL_FIRST, NOT_EQUAL_INTERIOR, NOT_EQUAL_LAST}};

// Whether + keeps every prefix sum of L items of type t exact in a double.
static bool plus_model_fits(int t, Word length) {
    if (op_alt_model_switch || t == ET_BOOL || t == ET_INT8) return true;
    if (t == ET_INT16) return (double)length <= 274877000000.0;
    return t == ET_INT32 && length <= 4194304;
}

// The model for f on X (element type t) at the position, or null.
static const char *pick_model(Word f, int t, Position pos, Word length) {
    switch (f) {
    case TK_PLUS: return plus_model_fits(t, length) ? PlusModels.by_position[pos] : nullptr;
    case TK_EQUAL: return t == ET_BOOL ? EqualModels.by_position[pos] : nullptr;
    case TK_NOT_EQUAL: return t == ET_BOOL ? NotEqualModels.by_position[pos] : nullptr;
    default: return nullptr;
    }
}

// Runs the model with ⍺⍺ the axis (a private copy of the node holds it). Does not return.
[[noreturn]] static void run_model(const char *text, int axis) {
    ws_unshare(&PFUNCTION());
    Word a = ws_word(pk_int_scalar(axis));
    Word *node = ws_ptr(PFUNCTION());
    slot_release(&node[FNN_LEFT]);
    ws_ptr(PFUNCTION())[FNN_LEFT] = a;
    run_dfn_text(RUN_DFN_APPLY, text);
}

// ---- The general loop ----

// Rslt ← the cells of the array in Rarg (consumed) cut to `length` along the frame's axis at its
// end: taken (mode 0) or dropped (mode 1).
static void nwise_cut(int mode, Word length) {
    Word *f = pi_top_frame();
    int axis = (int)f[NWW_AXIS];
    uint32_t neg = f[NWW_END] ? 1u << axis : 0;
    uint64_t lengths[STRUCT_MAX_RANK];
    Word *x = ws_ptr(Rarg());
    for (int i = 0; i < ws_rank(x); i++) lengths[i] = (uint64_t)x[3 + i];
    lengths[axis] = (uint64_t)length;
    int flag = takedrop_core(mode, 1u << axis, lengths, neg, 0);
    sf_reg_drop(REG_RARG);  // a cut that reshapes leaves its argument there
    empty_proto_fixup(flag, 0);
}

static void nwise_run() {
    for (;;) {
        Word *f = pi_top_frame();
        if (f[NWW_LEFT]-- == 1) {
            interp_flags[IFB_RESULT_WANTED] = (uint8_t)f[NWW_FLAG];
            frame_pop();
            return;
        }
        f[NWW_ACC] = reg_take(REG_RSLT);
        Rarg() = f[NWW_X];
        f[NWW_X] = 0;
        nwise_cut(1, 1);
        f = pi_top_frame();
        f[NWW_X] = reg_take(REG_RSLT);
        Rarg() = f[NWW_X];
        ws_add_ref(Rarg());
        nwise_cut(0, f[NWW_M]);
        pi_reg_move(REG_RSLT, REG_LARG);
        f = pi_top_frame();
        Rarg() = f[NWW_ACC];
        f[NWW_ACC] = 0;
        Word fn = f[NWW_STEP] ? f[NWW_STEP] : ws_ptr(f[NWW_NODE])[FNN_LEFT];
        ws_add_ref(fn);
        slot_release(&PFUNCTION());
        PFUNCTION() = fn;
        interp_flags[IFB_RESULT_WANTED] = f[NWW_LEFT] > 1 ? 1 : (uint8_t)f[NWW_FLAG];
        parse_apply_fn(0);
    }
}

// A frame of the older layout on top becomes an n-wise frame two words longer; the loop then
// goes on from it. The axis is the index of the first item of word 10 that is not 0.
static void nwise_convert() {
    Word *f = pi_top_frame();
    Word *axes = ws_ptr(f[NWO_AXES]);
    Word n = ws_array_count(axes), axis = 0;
    while (axis + 1 < n && pk_item_as_double(axes, axis, 0) == 0) axis++;
    Word end = pk_item_as_double(axes, axis, 0) < 0 ? -1 : 0;
    double window = pk_item_as_double(ws_ptr(f[NWO_WINDOWS]), axis, 0);
    slot_release(&f[NWO_WINDOWS]);
    slot_release(&pi_top_frame()[NWO_AXES]);
    // Off the list while it grows (held by a root, which an error releases).
    LocalRoot held;
    roots_link(&held, reg_ctx.frame_list);
    f = ws_ptr(held.value);
    reg_ctx.frame_list = f[3];
    f[3] = 0;
    if (ws_block_words(f) < NWISE_WORDS) ws_resize_block(&held.value, NWISE_WORDS - ws_block_words(f));
    f = ws_ptr(held.value);
    f[3] = reg_ctx.frame_list;
    reg_ctx.frame_list = held.value;
    held.value = 0;
    roots_unlink(&held);
    Word step = f[NWO_STEP], left = f[NWO_LEFT];
    f[NWO_STEP] = 0;
    f[OPF_COUNT] = NWISE_SLOTS;
    f[NWW_STEP] = step;
    f[NWW_LEFT] = left;
    f[NWW_AXIS] = axis;
    f[NWW_END] = end;
    f[NWW_M] = (Word)(window < 0 ? -window : window);
    f[NWW_FLAG] = 1;
}

// ---- The entry ----

void op_nwise_reduce(int resume, int code, unsigned axis) {
    if (resume) {
        sf_reg_drop(REG_LARG);
        sf_reg_drop(REG_RARG);
        if (pi_top_frame()[OPF_COUNT] == NWISE_OLD_SLOTS) nwise_convert();
        nwise_run();
        return;
    }
    Word f = ws_ptr(PFUNCTION())[FNN_LEFT];
    bool scalar = scalar_primitive(f);
    Accessor acc;
    acc_open_as(&acc, &Larg(), ACC_SIGNED64);
    if (acc.count != 1) nwise_error(EN_LENGTH, NWL_LEFT_LENGTH);
    acc_next(&acc);
    int64_t n;
    memcpy(&n, acc.item, sizeof n);
    int64_t w = n < 0 ? -n : n;
    Word *x = pi_is_block(Rarg()) ? ws_ptr(Rarg()) : nullptr;
    if (x && ws_kind(x) == BK_SIMPLE && n != 0 && w <= 2147483647) {
        int rank = ws_rank(x);
        if ((int)axis >= rank) nwise_error(EN_RANK, NWL_MODEL_RANK);
        Word length = x[3 + axis];
        if (length + 1 < w) nwise_error(EN_LENGTH, NWL_MODEL_LENGTH);
        // The models see the window as a positive scalar (N may be a one-item array).
        if (n < 0 || ws_rank(ws_ptr(Larg())) != 0) pi_reg_set(REG_LARG, ws_word(pk_int_scalar((int32_t)w)));
        x = ws_ptr(Rarg());
        int t = ws_elem_type(x);
        if ((f == TK_CEILING || f == TK_FLOOR) && t != ET_BOOL && (int)axis == rank - 1) {
            op_window_minmax((uint64_t)w, (int)f, axis);
            sf_reg_drop(REG_LARG);
            slot_release(&PFUNCTION());
            sf_reg_drop(REG_RARG);
            return;
        }
        Position pos = axis == 0 || rank == 1 ? POS_FIRST : (int)axis == rank - 1 ? POS_LAST : POS_INTERIOR;
        const char *model = pi_is_block(f) ? nullptr : pick_model(f, t, pos, length);
        if (model) run_model(model, (int)axis);
    }
    sf_reg_drop(REG_LARG);
    if (is_ns_ref(Rarg()) || !pi_is_array(Rarg())) nwise_error(EN_RANK, NWL_NAMESPACE);
    x = ws_ptr(Rarg());
    int rank = ws_rank(x);
    if (rank == 0 || (int)axis >= rank) nwise_error(EN_RANK, NWL_RANK);
    Word shape[STRUCT_MAX_RANK];
    memcpy(shape, x + 3, (size_t)rank * 8);
    Word length = shape[axis];
    if (n == 0) {
        if (length == INT64_MAX) nwise_error(EN_LIMIT, NWL_ZERO_LIMIT);
        shape[axis] = length + 1;
        Word count = 1;
        bool empty = false;
        for (int i = 0; i < rank; i++) empty = empty || shape[i] == 0;
        for (int i = 0; i < rank && !empty; i++)
            if (__builtin_mul_overflow(count, shape[i], &count))
                err_raise(EN_LIMIT, 0, 0, "pockutil", NWL_COUNT_LIMIT);
        op_reduce_identity(f, rank, shape, empty ? 0 : count);
        return;
    }
    if (length < w - 1) nwise_error(EN_LENGTH, NWL_LENGTH);
    Word *fr = frame_push(code, op_frame_body(NWISE_WORDS), NWISE_SLOTS);
    fr[NWW_NODE] = PFUNCTION();
    PFUNCTION() = 0;
    fr[NWW_AXIS] = axis;
    fr[NWW_END] = n > 0 ? -1 : 0;
    fr[NWW_M] = length - w + 1;
    if (!scalar) {
        Word *each = make_fn_node(TK_EACH);
        Word fn = ws_ptr(pi_top_frame()[NWW_NODE])[FNN_LEFT];
        ws_add_ref(fn);
        each[FNN_LEFT] = fn;
        pi_top_frame()[NWW_STEP] = ws_word(each);
    }
    fr = pi_top_frame();
    fr[NWW_X] = Rarg();
    ws_add_ref(Rarg());
    nwise_cut(0, fr[NWW_M]);
    fr = pi_top_frame();
    fr[NWW_FLAG] = interp_flags[IFB_RESULT_WANTED];
    fr[NWW_LEFT] = w;
    nwise_run();
}
