// Each (¨, code 71): f¨ applies f to corresponding items and collects the results in a nested
// array of the arguments' common shape.
//
// Plan, in the order tried:
//  - A scalar primitive on non-empty arguments is its own each (pervasion): one application
//    through the scalar engine, no frame. Dyadic ~ is without, not not: never this way.
//  - Shortcuts that need no application: ⊣¨ ⊢¨ dyadic (op_each_side); monadic ⍕¨ of a
//    character vector, ⊂¨ and ⊃¨ of a simple array, ⊣¨ and ⊢¨ answer Rarg itself.
//  - f/¨ of a scalar primitive over simple vectors: the reduce-each kernels.
//  - The general loop: a 12-word frame (node, result, right, left; item index, item count,
//    resume state) and one application per item pair, at least one (to the prototypes) when
//    the arguments are empty. A primitive f returns at once and the loop goes on in place;
//    anything else comes back through op_apply (1, 71). op_finish checks the items, makes an
//    empty result's prototype and simplifies.
//  - ≢¨ and ⍕¨ of numbers run their own routines.
//  - A selective-assignment target as right argument ((f¨ sel W)←V): f runs on an item-level
//    target per selected item (resume state 2); each answer becomes its index paths from the
//    variable's top, and the record leaves with those paths as its index, which the store of
//    V walks level by level. No shortcut applies there.
//  - An empty argument of instances has a class-prototype record as its prototype: f is
//    applied to a new instance of that class (instance_prototype, as ⎕NEW without argument);
//    a constructor that runs comes back to the frame in resume state 3, which goes on with
//    the item.
//
// The entry is op_each; also op_each_side.
#include <utility>

#include "operators/op.h"

#include "core/parseint.h"
#include "memory/pockutil.h"
#include "memory/util.h"
#include "memory/ws.h"
#include "display/display.h"
#include "names/selassi.h"
#include "oo/classes.h"
#include "operators/kernels/redkern.h"
#include "structural/struct.h"


// Whether v is a simple or nested array with a zero in its shape.
static bool is_empty_array(Word v) { return pi_is_array(v) && ws_array_count(ws_ptr(v)) == 0; }

// Rslt ← Rarg (the register moved whole).
static void rarg_is_result() { pi_reg_move(REG_RARG, REG_RSLT); }

// A singleton: every axis of length 1; a scalar, and anything that is not an array, counts.
static bool is_singleton(Word v) { return !pi_is_array(v) || ws_array_count(ws_ptr(v)) == 1; }

void op_each_side() {
    Word l = Larg(), r = Rarg();
    bool ls = is_singleton(l), rs = is_singleton(r);
    if (!rs || (ls && pi_rank_of(r) >= pi_rank_of(l))) {
        if (!ls) {
            if (pi_rank_of(l) != pi_rank_of(r)) err_raise(EN_RANK, 0, 0, OP_SOURCE, OPL_EACH_RANK);
            const Word *ps = ws_ptr(l) + 3, *rsh = ws_ptr(r) + 3;
            for (int i = 0; i < pi_rank_of(l); i++)
                if (ps[i] != rsh[i]) err_raise(EN_LENGTH, 0, 0, OP_SOURCE, OPL_EACH_LENGTH);
        }
        rarg_is_result();
        return;
    }
    // Rarg a singleton spread over Larg's shape.
    Word *p = ws_ptr(l);
    int rank = ws_rank(p);
    Word shape[STRUCT_MAX_RANK];
    for (int i = 0; i < rank; i++) shape[i] = p[3 + i];
    reshape_to_shape(rank, shape, ws_array_count(p));
}

// The monadic shortcuts: 1 when Rslt holds the answer.
static bool monadic_shortcut(Word f) {
    Word r = Rarg();
    switch (f) {
    case TK_FORMAT:
        if (pi_kind(r) != BK_SIMPLE || ws_array_count(ws_ptr(r)) == 0) return false;
        if (!(ElementTypeInfoTable[ws_elem_type(ws_ptr(r))].flags & ETF_CHAR)) {
            disp_format_each();  // numbers: their texts one by one, Rarg left as it was
            return true;
        }
        if (ws_rank(ws_ptr(r)) != 1) return false;
        break;
    case TK_TALLY:
        prim_tally_each();
        return true;
    case TK_ENCLOSE: case TK_DISCLOSE:
        if (pi_kind(r) != BK_SIMPLE) return false;
        break;
    case TK_LEFT: case TK_RIGHT: break;
    default: return false;
    }
    rarg_is_result();
    return true;
}

// f applied to the registers, the resume state noted in the top frame.
static void each_apply_f(Word state) {
    Word *f = pi_top_frame();
    f[EW_STATE] = state;
    // Each tolerates applications without a value, and keeps the shy values of those with one.
    interp_flags[IFB_VALUE_WELCOME] = 1;
    op_apply_operand(ws_ptr(f[OPF_NODE])[FNN_LEFT]);
}

// The items in Larg and Rarg that are class-prototype records become instances; a constructor
// that runs comes back through the main loop to this frame (resume state EACH_PROTOTYPE).
static void each_prototypes() {
    if (!oo_is_class_proto(Larg()) && !oo_is_class_proto(Rarg())) return;
    pi_top_frame()[EW_STATE] = EACH_PROTOTYPE;
    instance_prototype(0, REG_LARG, LA_OPERATOR_STEP);
    instance_prototype(0, REG_RARG, LA_OPERATOR_STEP);
}

// Loads the items of the pending application from the frame and applies f to them.
static void each_apply_item() {
    Word *f = pi_top_frame();
    Word i = f[EW_INDEX];
    sf_reg_drop(REG_LARG);
    sf_reg_drop(REG_RARG);
    if (f[OPF_LEFT]) pk_item_scalar(&Larg(), ws_ptr(f[OPF_LEFT]), i);
    f = pi_top_frame();  // making a scalar may move blocks
    pk_item_scalar(&Rarg(), ws_ptr(f[OPF_RIGHT]), i);
    each_prototypes();
    each_apply_f(EACH_APPLYING);
}

// Rslt becomes the item of the application done, the frame goes on to the next and the
// arguments go; answers that index.
static inline __attribute__((always_inline)) Word each_next_index(Word *f) {
    Word i = f[EW_INDEX];
    ws_array_data(ws_ptr(f[OPF_RESULT]))[i] = reg_take(REG_RSLT);
    f[EW_INDEX] = ++i;
    // (sf_reg_drop's work, tested inline: after a dfn's body both are mostly empty)
    for (int r : {REG_LARG, REG_RARG}) {
        reg_ctx.regs[r].acc = nullptr;
        if (reg_ctx.regs[r].value) sf_reg_drop(r);
    }
    return i;
}

int op_each_next_step(Word *f, const Word *right_spare) {
    // The last item's result goes back through the loop, which then finishes.
    if (f[EW_STATE] != EACH_APPLYING || f[EW_INDEX] + 1 >= f[EW_COUNT]) return EACH_NO_NEXT;
    Word i = each_next_index(f);
    // The last item's scalar, held by the dfn's frame alone, takes this item in place (written
    // before anything is allocated, which may move the frame): one block less made and freed.
    // Not while an allocation would look at an interrupt or the allocation countdown.
    bool over = right_spare && !intr_pending && !(ws_debug_flags & 0x20) &&
                pk_item_rewrite(*right_spare, ws_ptr(f[OPF_RIGHT]), i);
    if (!over) return EACH_NEXT_TO_LOAD;
    Rarg() = *right_spare;
    ws_add_ref(Rarg());
    return f[OPF_LEFT] ? EACH_NEXT_TO_LOAD : EACH_NEXT_LOADED;
}

void op_each_load_items(Word *slot) {
    Word i = ws_ptr(*slot)[EW_INDEX];
    if (ws_ptr(*slot)[OPF_LEFT]) pk_item_scalar(&Larg(), ws_ptr(ws_ptr(*slot)[OPF_LEFT]), i);
    if (!Rarg()) pk_item_scalar(&Rarg(), ws_ptr(ws_ptr(*slot)[OPF_RIGHT]), i);
}

bool op_each_per_item_next(Word *slot, const Word *right_spare) {
    int step = op_each_next_step(ws_ptr(*slot), right_spare);
    if (step == EACH_NEXT_TO_LOAD) op_each_load_items(slot);
    return step != EACH_NO_NEXT;
}

bool op_each_per_item_next_int(Word *f, Word fn, int32_t *v) {
    if (pi_tag(f) != OP_TAG_EACH || f[EW_STATE] != EACH_APPLYING || f[OPF_LEFT] || ws_ptr(f[OPF_NODE])[FNN_LEFT] != fn)
        return false;
    Word *a = ws_ptr(f[OPF_RIGHT]);
    if (ws_kind(a) != BK_SIMPLE || ws_rank(a) != 1) return false;
    return op_each_next_int(f, v);
}

bool op_each_next_int(Word *f, int32_t *v) {
    Word *a = ws_ptr(f[OPF_RIGHT]);
    Word i = f[EW_INDEX] + 1;
    if (i >= f[EW_COUNT] || i >= a[3]) return false;
    const void *d = ws_array_data(a);
    switch (ws_elem_type(a)) {
    case ET_INT8: *v = static_cast<const int8_t *>(d)[i]; break;
    case ET_INT16: *v = static_cast<const int16_t *>(d)[i]; break;
    case ET_INT32: *v = static_cast<const int32_t *>(d)[i]; break;
    default: return false;
    }
    each_next_index(f);
    return true;
}

// Stores the application's result as the item; answers 1 when that was the last item.
static bool store_item() { return op_store_item(EW_INDEX, EW_COUNT); }

// Conformability and the frame of the general loop.
static void each_enter_loop() {
    op_wrap_ref(&Rarg());
    acc_open(&sf_right, &Rarg(), 0);
    if (Larg()) {
        if (pi_kind(Larg()) == BK_FOURSLOT) err_raise(EN_DOMAIN, 0, 0, OP_SOURCE, OPL_EACH_LEFT_TARGET);
        op_wrap_ref(&Larg());
        acc_open(&sf_left, &Larg(), 0);
        sf_conform();
    } else {
        sf_result.rank = sf_right.rank;
        sf_result.count = sf_right.count;
        for (int i = 0; i < sf_right.rank; i++) sf_result.shape[i] = sf_right.shape[i];
    }
    // The readers are not used past this point: the registers move into the frame.
    reg_ctx.regs[REG_LARG].acc = reg_ctx.regs[REG_RARG].acc = nullptr;
    Word n = sf_result.count;
    Word *f = op_frame_push(0, TK_EACH, op_frame_body(OP_EACH_WORDS), OP_EACH_SLOTS);
    f[EW_INDEX] = 0;
    f[EW_COUNT] = n ? n : 1;  // an empty result applies f once, to the prototypes
}

// ---- Selective assignment through each ----

// The frame of the target road: the selection's shape against Larg's, the record private.
static void enter_target_road() {
    selassi_note_operator();
    LocalRoot ix;
    roots_link(&ix, ws_ptr(Rarg())[SAW_INDEX]);
    ws_add_ref(ix.value);
    acc_open(&sf_right, &ix.value, 0);
    if (Larg()) {
        if (pi_kind(Larg()) == BK_FOURSLOT) err_raise(EN_DOMAIN, 0, 0, OP_SOURCE, OPL_EACH_LEFT_TARGET);
        op_wrap_ref(&Larg());
        acc_open(&sf_left, &Larg(), 0);
        sf_conform();
        reg_ctx.regs[REG_LARG].acc = nullptr;
    } else {
        sf_result.rank = sf_right.rank;
        sf_result.count = sf_right.count;
        for (int i = 0; i < sf_right.rank; i++) sf_result.shape[i] = sf_right.shape[i];
    }
    ix.acc = nullptr;
    slot_release(&ix.value);
    roots_unlink(&ix);
    Word n = sf_result.count;
    if (n == 0) err_raise(EN_NONCE, 0, 0, OP_SOURCE, OPL_EACH_EMPTY_TARGET);
    Word *f = op_frame_push(0, TK_EACH, op_frame_body(OP_EACH_WORDS), OP_EACH_SLOTS);
    f[EW_INDEX] = 0;
    f[EW_COUNT] = n;
}

// f applied to the item-level target of the selection's item i (a single item serves all).
static void apply_target_item() {
    Word *f = pi_top_frame();
    Word i = f[EW_INDEX];
    sf_reg_drop(REG_LARG);
    sf_reg_drop(REG_RARG);
    if (f[OPF_LEFT]) pk_item_scalar(&Larg(), ws_ptr(f[OPF_LEFT]), i);
    f = pi_top_frame();
    Word *ix = ws_ptr(ws_ptr(f[OPF_RIGHT])[SAW_INDEX]);
    Word *t = selassi_item_target(&f[OPF_RIGHT], ws_array_count(ix) == 1 ? 0 : i);
    pi_reg_set(REG_RARG, ws_word(t));
    each_apply_f(EACH_TARGET);
}

// The answer of f as item i's paths; 1 when that was the last item.
static bool store_target_item() {
    sf_reg_drop(REG_LARG);
    sf_reg_drop(REG_RARG);
    selassi_item_paths(&Rslt());
    return store_item();
}

// Rslt ← the record with the collected paths as its index; the frame goes.
static void finish_target_road() {
    Word *f = pi_top_frame();
    Word rec = f[OPF_RIGHT], paths = f[OPF_RESULT];
    f[OPF_RIGHT] = f[OPF_RESULT] = 0;
    frame_pop();
    Word *r = ws_ptr(rec);  // private since selassi_note_operator
    slot_release(&r[SAW_VALUE]);
    slot_release(&ws_ptr(rec)[SAW_PATH]);
    slot_release(&ws_ptr(rec)[SAW_INDEX]);
    ws_ptr(rec)[SAW_INDEX] = paths;
    pi_reg_set(REG_RSLT, rec);
}

static void target_road(int resume) {
    if (!resume) enter_target_road();
    else if (store_target_item()) return finish_target_road();
    for (;;) {
        apply_target_item();
        if (store_target_item()) break;
    }
    finish_target_road();
}

// The loop has stored its last item: the statement's own welcome (none) comes back.
static void each_finish() {
    interp_flags[IFB_VALUE_WELCOME] = 0;
    op_finish(0);
}

void op_each(int resume) {
    if (resume && pi_top_frame()[EW_STATE] == EACH_TARGET) return target_road(1);
    if (!resume) {
        if (pi_kind(Rarg()) == BK_FOURSLOT) return target_road(0);
        Word f = ws_ptr(PFUNCTION())[FNN_LEFT];
        bool dyadic = Larg() != 0;
        if (f >= TK_PLUS && f <= TK_NOT_EQUAL && !(f == TK_TILDE && dyadic) &&
            !is_empty_array(Larg()) && !is_empty_array(Rarg())) {
            Word node = PFUNCTION();
            PFUNCTION() = f;
            slot_release(&node);
            parse_apply_fn(0);
            op_finish(1);
            return;
        }
        if (dyadic && (f == TK_LEFT || f == TK_RIGHT)) {
            if (f == TK_LEFT) std::swap(reg_ctx.regs[REG_LARG], reg_ctx.regs[REG_RARG]);
            op_each_side();
            op_finish(1);
            return;
        }
        if (!dyadic && monadic_shortcut(f)) {
            op_finish(1);
            return;
        }
        if (!dyadic && pi_is_node(f) && !(ws_ptr(f)[2] & FN_TRAIN) &&
            ws_ptr(f)[FNN_CODE] == TK_SLASH && op_reduce_each(ws_ptr(f)[FNN_LEFT])) {
            op_finish(1);
            return;
        }
        each_enter_loop();
    } else if (pi_top_frame()[EW_STATE] == EACH_PROTOTYPE) {
        each_prototypes();
        each_apply_f(EACH_APPLYING);
        if (store_item()) return each_finish();
    } else if (store_item()) {
        return each_finish();
    }
    for (;;) {
        each_apply_item();
        if (store_item()) break;
    }
    each_finish();
}
