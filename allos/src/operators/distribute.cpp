// Distribution over an array of namespace references (code 81) and arrays of functions (codes
// 82-84).
//
// Plan:
//  - op_distribute runs the rest of a dotted expression once per item of the array in Rslt
//    through parse_continue_statement (a service of the dotted-name evaluator, which pushes
//    the code-81 node; the continuation runs in the main loop and its end resumes this frame
//    with the result code in DFW_CODE), and collects the outcomes in its 16-word frame: values
//    become a nested array of the array's shape (op_finish), functions an array of functions
//    in a node of code 82, 83 or 84 left in RootTable slot 0.
//  - op_apply_function_array applies such an array item by item, with scalar extension among
//    the function array and the two arguments (sf_conform), in its 13-word frame; an operand
//    the node holds is grafted into each function first.
//
// Routines: op_distribute (through the service pointer parse_continue_statement, the dot step's
// continuation), op_apply_function_array, op_first_non_derived, op_graft_function,
// op_graft_operand.
#include "operators/op.h"

#include <cstring>

#include "core/parseint.h"
#include "oo/classes.h"
#include "structural/struct.h"

// Outcome kinds by the continuation's result code (0 no value, 1 a value, 2, 4, 5 functions).
static constexpr Word OutcomeKindTable[6] = {DK_NONE, DK_VALUE, DK_FN1, 0, DK_FN2, DK_FN3};
// The node code and type-word bits for an array of functions of each kind.
struct FnArrayRow {
    Word kind, code, bits;
};
static constexpr FnArrayRow FnArrayTable[] = {
    {DK_FN1, 82, FN_COMPLETE}, {DK_FN2, 83, 0}, {DK_FN3, 84, 0},
};

static bool is_external_object_ref(Word v) {
    if (!pi_is_array(v)) return false;
    Word *a = ws_ptr(v);
    if (ws_rank(a) != 0 || ws_kind(a) != BK_NESTED) return false;
    Word item = ws_array_data(a)[0];
    return pi_kind(item) == BK_INDIRECT && frame_subtype(ws_ptr(item)) == OP_SUBTYPE_EXTERNAL_REF;
}

Word op_first_non_derived(Word node) {
    while (pi_is_node(node) && !(ws_ptr(node)[2] & FN_COMPLETE)) node = ws_ptr(node)[FNN_LEFT];
    ws_add_ref(node);
    return node;
}

// The innermost left-operand slot of the chain of nodes without the complete bit from *slot,
// the nodes made private on the way; stops at a slot that is empty or holds anything else.
static Word *innermost_slot(Word *slot) {
    while (pi_is_node(*slot) && !(ws_ptr(*slot)[2] & FN_COMPLETE)) {
        ws_unshare(slot);
        slot = &ws_ptr(*slot)[FNN_LEFT];
    }
    return slot;
}

void op_graft_function() {
    Word *slot = innermost_slot(&PFUNCTION());
    slot_release(slot);
    *slot = pi_pending();
    pi_pending() = 0;
}

void op_graft_operand(Word *node_slot) {
    if (!pi_top_frame()[FAW_OPERAND]) return;
    // The functions are shared with the array: the chain below the node is made private.
    Word *slot = node_slot;
    for (int depth = 0; pi_is_node(*slot); depth++) {
        slot = fn_chain_unshare(node_slot, depth);
        Word *left = &ws_ptr(*slot)[FNN_LEFT];
        if (!*left) break;
        if (!pi_is_node(*left)) return;  // no empty slot below
        slot = left;
    }
    if (!pi_is_node(*slot)) return;
    Word operand = pi_top_frame()[FAW_OPERAND];  // the frame may have moved
    ws_add_ref(operand);
    ws_ptr(*slot)[FNN_LEFT] = operand;
}

// ---- Distribution ----

// The statement's frame (below the distribution frame) copied to the top, its first slot
// cleared, for the continuation to consume.
static void push_statement_copy() {
    Word below = pi_top_frame()[3];
    if (!below || frame_class(ws_ptr(below)) != FC_SERVICE) return;
    Word words = ws_block_words(ws_ptr(below));
    Word *copy = ws_alloc_words(words);
    Word *b = ws_ptr(pi_top_frame()[3]);  // read again: the allocation may move blocks
    memcpy(copy + 1, b + 1, (size_t)(words - 1) * 8);
    copy[1] = 1;
    for (Word k = 1; k < b[4]; k++)
        if (pi_is_block(copy[5 + k])) ws_add_ref(copy[5 + k]);
    if (b[4]) copy[5] = 0;
    copy[3] = reg_ctx.frame_list;
    reg_ctx.frame_list = ws_word(copy);
}

// Item i of the distributed array into Rslt and the operand into PFUNCTION.
static void prepare_item(Word i) {
    Word *f = pi_top_frame();
    f[DFW_PHASE] = 0;
    sf_reg_drop(REG_RSLT);
    pk_item_scalar(&Rslt(), ws_ptr(f[DFW_ARRAY]), (int64_t)i);
    f = pi_top_frame();
    Word right = ws_ptr(f[DFW_NODE])[FNN_RIGHT];
    slot_release(&PFUNCTION());
    PFUNCTION() = op_first_non_derived(right);
    // The prototype of an empty array of instances is made first; a constructor that runs
    // comes back to this frame, which goes on with the item.
    if (oo_is_class_proto(Rslt())) instance_prototype(0, REG_RSLT, LA_OPERATOR_STEP);
}

static void distribute_next_item() { pi_top_frame()[DFW_INDEX]++; }

// Stores the outcome of item i by the continuation's result code.
static void distribute_collect(Word code) {
    Word *f = pi_top_frame();
    if (f[DFW_PHASE] < 2) {
        f[DFW_PHASE] = 2;
        if (Rslt() && parse_deferred_flag) val_resolve_deferred(&Rslt(), 1, 0, 0);
    }
    slot_release(&PFUNCTION());
    Word kind = code < 6 ? OutcomeKindTable[code] : 0;
    if (!kind) return distribute_next_item();
    if (kind == DK_FN3 && !Rarg()) pi_reg_move(REG_LARG, REG_RARG);
    f = pi_top_frame();
    Word *out = &ws_array_data(ws_ptr(f[DFW_OUTCOMES]))[f[DFW_INDEX]];
    if (kind & (DK_FN1 | DK_FN2 | DK_FN3)) {
        slot_release(out);
        *out = pi_pending();
        pi_pending() = 0;
    } else if (kind == DK_VALUE && Rslt()) {
        slot_release(out);
        *out = reg_take(REG_RSLT);
    } else {
        kind = DK_NONE;
    }
    f[DFW_KINDS] |= kind;
    distribute_next_item();
}

// After the last item: the outcome by the kinds seen.
static int finish_distribution() {
    Word *f = pi_top_frame();
    Word kinds = f[DFW_KINDS];
    bool external = f[DFW_EXTERNAL] != 0;
    int action = external ? OP_ACTION_EXTERNAL_DIST : OP_ACTION_DIST;
    slot_release(&PFUNCTION());
    Word right = ws_ptr(f[DFW_NODE])[FNN_RIGHT];
    ws_add_ref(right);
    PFUNCTION() = right;
    if (kinds == DK_NONE) {
        frame_pop();
        return action;
    }
    if (kinds == DK_VALUE) {
        op_finish(0);
        return action;
    }
    for (const FnArrayRow &row : FnArrayTable) {
        if (kinds != row.kind) continue;
        if (row.kind == DK_FN3 && external) err_raise(EN_NONCE, 0, 0, OP_SOURCE, OPL_DIST_EXTERNAL);
        Word *node = make_fn_node(row.code);
        f = pi_top_frame();
        node[2] |= row.bits;
        node[FNN_RIGHT] = f[DFW_OUTCOMES];
        f[DFW_OUTCOMES] = 0;
        slot_release(&pi_pending());
        pi_pending() = ws_word(node);
        if (row.kind == DK_FN3) op_graft_function();
        frame_pop();
        return action;
    }
    err_raise(EN_SYNTAX, 0, 0, OP_SOURCE, OPL_DIST_MIXED);
}

int op_distribute(int resume) {
    Word code = 0;
    if (!resume) {
        Word *f = frame_push(81, OP_DIST_WORDS - 5, OP_DIST_SLOTS);
        f[DFW_EXTERNAL] = is_external_object_ref(Rslt());
        f[DFW_NODE] = PFUNCTION();
        PFUNCTION() = 0;
        f[DFW_ARRAY] = reg_take(REG_RSLT);
        Word *a = ws_ptr(f[DFW_ARRAY]);
        int rank = pi_is_array(f[DFW_ARRAY]) ? ws_rank(a) : 0;
        Word n = pi_is_array(f[DFW_ARRAY]) ? ws_array_count(a) : 1;
        Word *out = ws_alloc_array(ET_POINTER, rank, n ? n : 1);
        f = pi_top_frame();
        a = ws_ptr(f[DFW_ARRAY]);
        for (int k = 0; k < rank; k++) out[3 + k] = a[3 + k];
        f[DFW_OUTCOMES] = ws_word(out);
        f[DFW_COUNT] = n ? n : 1;
        f[DFW_INDEX] = 0;
        prepare_item(0);
    } else {
        Word *f = pi_top_frame();
        code = f[DFW_CODE];
        if (f[DFW_PHASE] != 0) {
            distribute_collect(code);
            f = pi_top_frame();
            if (f[DFW_INDEX] >= f[DFW_COUNT]) return finish_distribution();
            prepare_item(f[DFW_INDEX]);
        }
    }
    for (;;) {
        Word *f = pi_top_frame();
        f[DFW_PHASE] = 1;
        push_statement_copy();
        code = (Word)parse_continue_statement(2);
        f = pi_top_frame();
        f[DFW_CODE] = code;
        distribute_collect(code);
        f = pi_top_frame();
        if (f[DFW_INDEX] >= f[DFW_COUNT]) return finish_distribution();
        prepare_item(f[DFW_INDEX]);
    }
}

// ---- Arrays of functions ----

// Opens the two slots' arrays and checks that they conform (RANK or LENGTH ERROR); the
// result's shape is left in sf_result.
static void conform(Word *a, Word *b) {
    acc_open(&sf_left, a, 0);
    acc_open(&sf_right, b, 0);
    sf_conform();
}

// Loads item i of the frame's arrays into the registers and applies the function.
static void apply_item(Word i) {
    Word *f = pi_top_frame();
    f[FAW_INDEX] = i;
    if (f[FAW_LEFT]) pk_item_scalar(&Larg(), ws_ptr(f[FAW_LEFT]), (int64_t)i);
    f = pi_top_frame();
    pk_item_scalar(&Rarg(), ws_ptr(f[FAW_RIGHT]), (int64_t)i);
    f = pi_top_frame();
    slot_release(&PFUNCTION());
    pk_item_scalar(&PFUNCTION(), ws_ptr(f[FAW_FUNCTIONS]), (int64_t)i);
    op_graft_operand(&PFUNCTION());
    parse_apply_fn(0);
}

void op_apply_function_array(int resume, uint64_t code) {
    if (!resume) {
        Word *node = ws_ptr(PFUNCTION());
        Word fns = node[FNN_RIGHT];
        ws_add_ref(fns);
        pi_reg_set(REG_WORK, fns);
        op_wrap_ref(&Rarg());
        op_wrap_ref(&Larg());
        // The function array takes the place of the argument with fewer items.
        LocalRoot right, left, functions;
        roots_link(&right, Rarg());
        roots_link(&left, Larg());
        roots_link(&functions, fns);
        for (Word v : {right.value, left.value, fns}) ws_add_ref(v);  // the roots' own
        Word *other = &right.value;
        if (left.value) {
            conform(&left.value, &right.value);
            if (pi_count_of(right.value) < pi_count_of(left.value)) other = &left.value;
        }
        conform(&functions.value, other);
        for (LocalRoot *r : {&functions, &left, &right}) {
            r->acc = nullptr;
            slot_release(&r->value);
        }
        roots_unlink(&functions);
        roots_unlink(&left);
        roots_unlink(&right);
        sf_result.elem_type = sf_result.target_type = ET_POINTER;
        acc_new_result(&sf_result, &Rslt());
        Word *f = frame_push((int)code, OP_FNARRAY_WORDS - 5, OP_FNARRAY_SLOTS);
        f[FAW_FUNCTIONS] = reg_take(REG_WORK);
        f[FAW_RESULT] = reg_take(REG_RSLT);
        f[FAW_RIGHT] = reg_take(REG_RARG);
        f[FAW_LEFT] = reg_take(REG_LARG);
        Word *n = ws_ptr(PFUNCTION());
        f[FAW_OPERAND] = n[FNN_LEFT];
        ws_add_ref(f[FAW_OPERAND]);
        f[FAW_COUNT] = sf_result.count;
        slot_release(&PFUNCTION());
        if (f[FAW_COUNT] == 0) {
            op_finish(0);
            return;
        }
        apply_item(0);
    }
    for (;;) {
        Word *f = pi_top_frame();
        Word i = f[FAW_INDEX];
        ws_array_data(ws_ptr(f[FAW_RESULT]))[i] = reg_take(REG_RSLT);
        sf_reg_drop(REG_LARG);
        sf_reg_drop(REG_RARG);
        if (i + 1 >= f[FAW_COUNT]) break;
        apply_item(i + 1);
    }
    op_finish(0);
}
