// The operator dispatcher: op_apply with its table of handlers by code, the application of
// defined operators, functions with an axis (code 98) and dfns with an axis (108).
//
// Plan:
//  - One table of 307 rows (codes 0-306) holds a handler per code; a row whose handler is not
//    built yet raises NONCE ERROR until the issue that builds it fills the row. Codes 240-255
//    other than the system operators 249-252 are system errors, any other code below 512 is
//    NONCE ERROR, and from 512 up the code is a defined operator's own block.
//  - A node with the train bit is dispatched as 210 whatever code it stores.
//  - Rows that only resume a frame (R) answer NONCE ERROR when applied, rows that only apply
//    (A) the same when resumed: no frame or node of theirs can be met that way.
//  - After a resumption the dispatcher goes back to the main loop with LA_APPLIED, so that the
//    frame under the finished one gets its own step; an application returns to its caller.
//  - Not done here: the primitive monitor's timing (the evaluator times the applications it
//    makes; a derived function's own run is not a measurement) and compiled dops (defined
//    operators run interpreted).
//
// Routines: op_apply and OpDispatchTable (codes 0–306; row 72 power or inverse by the node's
// inverse kind; NONCE ERROR for rows not built, a system error for 240–255 but 249–252, defined
// operators from 512), op_apply_defined_op, op_axis_fn.
#include "operators/op.h"

#include "bytecode/bc.h"
#include "core/dfn/dfn.h"
#include "core/parseint.h"
#include "gui/events/dq.h"
#include "names/dot.h"
#include "names/iass.h"
#include "names/ns.h"
#include "names/selassi.h"
#include "names/trigger.h"
#include "operators/key/key.h"
#include "operators/modassign.h"
#include "operators/stencil.h"
#include "operators/variant.h"
#include "oo/classes.h"
#include "search/grade.h"
#include "sysfns/ibeam/ibeam.h"
#include "threads/futures.h"
#include "threads/isolates.h"
#include "threads/thread_life.h"
#include "threads/thread_table.h"
#include "threads/xthread.h"

[[noreturn]] static void op_nonce() { err_raise(EN_NONCE, 0, 0, OP_SOURCE, OPL_NONCE); }

// ---- Rows ----

static void row_nonce(int, uint64_t) { op_nonce(); }
static void row_system(int, uint64_t) { sys_error(11); }
static void row_nothing(int, uint64_t) {}

// 0: a wrapper node; its left operand is the function applied.
static void row_wrapper(int, uint64_t) {
    Word node = PFUNCTION();
    if (!pi_is_node(node)) op_nonce();
    Word f = ws_ptr(node)[FNN_LEFT];
    ws_add_ref(f);
    PFUNCTION() = f;
    slot_release(&node);  // PFUNCTION's reference to the node
    parse_apply_fn(0);
}

// 5 and 209: the frame on top has done its work.
static void row_frame_pop(int resume, uint64_t) {
    if (!resume) op_nonce();
    frame_pop();
}

static void row_resume_jump(int resume, uint64_t) {
    op_resume_jump(resume, (int32_t)pi_top_frame()[6]);
}

static void row_compose(int resume, uint64_t) { op_compose(resume); }
// 68: the outer product when the node's left operand is ∘ (on resume the node waits in the
// frame), else the inner product.
static void row_product(int resume, uint64_t) {
    Word node = resume ? pi_top_frame()[OPF_NODE] : PFUNCTION();
    if (ws_ptr(node)[FNN_LEFT] == TK_JOT) op_outer_product(resume);
    else if (resume) op_nonce();  // the inner product leaves no frame of its own
    else op_inner_product();
}

// 72: a node marked with an inverse kind is an inverse, any other the power operator; on
// resumption the node in the top frame tells which (the power frame's node has no kind).
static void row_power(int resume, uint64_t) {
    int kind = inv_kind(ws_ptr(resume ? pi_top_frame()[OPF_NODE] : PFUNCTION()));
    if (kind) inv_apply(resume, kind);
    else op_power(resume);
}

static void row_reduce(int resume, uint64_t code) { op_reduce(resume, (int)code, -1); }
static void row_scan(int resume, uint64_t code) { op_scan(resume, (int)code, -1); }
static void row_each(int resume, uint64_t) { op_each(resume); }
static void row_commute(int resume, uint64_t) { op_commute(resume); }
// 281, 287-291: a dyadic primitive with one argument bound in the node.
static void row_bound(int resume, uint64_t code) {
    if (resume) op_nonce();
    const BoundRow *row = op_bound_row(code);
    op_bound_apply(row->handler, row->side);
}
static void row_axis(int resume, uint64_t) { op_axis_fn(resume); }
static void row_runnow(int resume, uint64_t) { op_resume_runnow(resume); }

// 70: the statement goes on in the main loop.
static void row_statement(int, uint64_t) { ctx_longjmp(&interp_control_point, 49); }

// 75: the I-beam's own dispatcher.
static void row_ibeam(int resume, uint64_t) {
    if (resume) op_nonce();
    ibeam_dispatch();
}

// 108: a dfn with an axis; the axis reaches the dfn through the axis register.
static void row_dfn_axis(int resume, uint64_t) {
    if (resume) op_nonce();
    Word *node = ws_ptr(PFUNCTION());
    Word axis = node[FNN_RIGHT];
    if (axis) {
        ws_add_ref(axis);
        sf_reg_drop(SF_REG_AXIS);
        reg_ctx.regs[SF_REG_AXIS].value = axis;
    }
    Word f = node[FNN_LEFT];
    ws_add_ref(f);
    Word held = PFUNCTION();
    PFUNCTION() = f;
    slot_release(&held);
    dfn_call();
}

// 148, 154, 157, 163: the object layer's frames, resumed only.
template <void (*handler)()> static void row_resume_only(int resume, uint64_t) {
    if (!resume) op_nonce();
    handler();
}

// 155: a trigger function returned to the drain's state frame; the drain goes on.
static void row_trigger(int resume, uint64_t) {
    if (!resume) err_raise(EN_SYNTAX, 0, 0, OP_SOURCE, OPL_TRIGGER_FRAME);
    trig_run(nullptr, 0, 1);
}

// 73: f& spawns a thread; the node the scheduler builds for a thread's start (right operand
// 73 as well) runs the call, and the thread's marker frame on top ends it with its result.
static void row_spawn(int resume, uint64_t) {
    if (resume) {
        if (!thread_is_marker(pi_top_frame())) op_nonce();
        thread_end_current(1);
    }
    if (ws_ptr(PFUNCTION())[FNN_RIGHT] == TK_SPAWN) thread_end_current(0);
    thread_spawn();
}

// 1: the call runs in a thread of its own and its result is a future, at once.
static void row_future(int resume, uint64_t) {
    if (resume) op_nonce();
    thread_spawn_future();
}

// 0xDA and 0xDB: iSyntax returned to its syntax frame; iEvaluate's future was made above the
// evaluation frame.
static void row_isolate_syntax(int resume, uint64_t) {
    if (!resume) err_raise(EN_SYNTAX, 0, 0, OP_SOURCE, OPL_ISOLATE_A);
    iso_syntax(nullptr, 1);
}
static void row_isolate_evaluate(int resume, uint64_t) {
    if (!resume) err_raise(EN_SYNTAX, 0, 0, OP_SOURCE, OPL_ISOLATE_B);
    iso_evaluate(nullptr, 0, 0);
}

// The offloaded calls of an external thread: a nested call into APL has ended above the frame.
static void row_offload(int resume, uint64_t code) {
    if (!resume) op_nonce();
    xthread_offload_resume((int)code);
}

// 138: a space frame.
static void row_space(int resume, uint64_t) {
    if (!resume) op_nonce();
    ns_pop_frame();
}

static constexpr std::array<OpHandler, OP_TABLE_ROWS> dispatch_build_table() {
    std::array<OpHandler, OP_TABLE_ROWS> rows{};
    for (int c = 0; c < OP_TABLE_ROWS; c++)
        rows[c] = c >= 240 && c <= 255 && (c < 249 || c > 252) ? row_system : row_nonce;
    rows[0] = row_wrapper;
    rows[5] = row_frame_pop;
    rows[6] = dq_frame_return;  // a callback returned into its dequeue frame
    rows[9] = nq_frame_return;
    rows[19] = row_resume_jump;
    rows[56] = row_compose;
    rows[58] = [](int resume, uint64_t) { op_modified_assign(resume); };
    rows[68] = row_product;
    rows[69] = op_ns_apply;
    rows[64] = rows[65] = row_reduce;
    rows[66] = rows[67] = row_scan;
    rows[70] = row_statement;
    rows[71] = row_each;
    rows[72] = row_power;
    rows[TK_SPAWN] = row_spawn;
    rows[1] = row_future;
    rows[74] = row_commute;
    rows[75] = row_ibeam;
    rows[81] = [](int resume, uint64_t) {
        ctx_longjmp(&interp_control_point, op_distribute(resume));
    };
    rows[82] = rows[83] = rows[84] = op_apply_function_array;
    rows[85] = [](int resume, uint64_t) { rank_apply(resume); };
    rows[89] = [](int resume, uint64_t) {
        if (resume) op_nonce();  // the key operator leaves no frame of its own
        key_apply();
    };
    rows[91] = [](int resume, uint64_t) {
        if (resume) op_nonce();  // the stencil leaves no frame of its own
        stencil_apply();
    };
    rows[93] = [](int resume, uint64_t) { at_apply(resume); };
    rows[98] = row_axis;
    rows[108] = row_dfn_axis;
    rows[138] = row_space;
    rows[ISO_SYNTAX_SUBTYPE] = row_isolate_syntax;
    rows[ISO_EVAL_SUBTYPE] = row_isolate_evaluate;
    rows[XCALL_FRAME] = [](int resume, uint64_t) { xcall_frame(resume); };
    rows[XDIRECT_FRAME] = [](int resume, uint64_t) { xcall_direct_resume(resume); };
    for (int c : {XO_GET, XO_CALL, XO_EVENT, XO_BASE, XO_VALUE, XO_AWAIT}) rows[c] = row_offload;
    rows[0x93] = oo_constructor_frame;  // the object layer's constructor and base-constructor frames
    rows[0x98] = oo_base_frame;
    rows[0x99] = oo_dtor_frame_apply;  // a destructor run
    rows[0xA9] = oo_proto_frame_apply;  // an instance prototype made
    rows[183] = rows[184] = oo_member_call_apply;  // a method's level records
    rows[0x9C] = prop_shape_frame;  // a numbered property taken whole
    rows[SELASSI_PROPERTY_FRAME] = selassi_property_frame;  // a property read for its selection
    rows[148] = row_resume_only<op_prop_frame_return>;
    rows[0x90] = row_resume_only<assign_ref_frame_return>;  // an assignment through a reference
    rows[0x91] = row_resume_only<assign_strand_frame_return>;  // a strand assignment
    rows[154] = row_resume_only<op_prop_call_return>;
    rows[157] = row_resume_only<op_default_index_return>;
    rows[TRIG_SUBTYPE] = row_trigger;
    rows[163] = row_resume_only<op_index_return>;
    rows[158] = row_nothing;
    rows[191] = row_runnow;
    rows[209] = row_frame_pop;
    rows[BC_FRAME_SUBTYPE] = [](int resume, uint64_t) {
        if (!resume) op_nonce();
        bc_execute(1);  // a callee returned into compiled code
    };
    rows[249] = rows[250] = [](int resume, uint64_t code) {
        op_sysop_search_replace(resume, code, code == 249);
    };
    rows[251] = rows[252] = variant_apply;
    rows[281] = row_bound;
    for (int c = 287; c <= 291; c++) rows[c] = row_bound;
    rows[OP_CODE_TRAIN] = [](int resume, uint64_t) { op_train(resume); };
    rows[OPC_GRADE_UP_TABLE] = [](int resume, uint64_t) {
        if (resume) op_nonce();
        grade_bound_table(1);
    };
    rows[OPC_GRADE_DOWN_TABLE] = [](int resume, uint64_t) {
        if (resume) op_nonce();
        grade_bound_table(-1);
    };
    return rows;
}
constinit const std::array<OpHandler, OP_TABLE_ROWS> OpDispatchTable = dispatch_build_table();

// ---- The dispatcher ----

void op_apply(int resume, uint64_t code) {
    Word pf = PFUNCTION();
    if (!resume && pi_is_node(pf) && (ws_ptr(pf)[2] & FN_TRAIN)) code = OP_CODE_TRAIN;
    if (code < (uint64_t)OP_TABLE_ROWS) OpDispatchTable[code](resume, code);
    else if (code < (uint64_t)SMALL_CODE_LIMIT) op_nonce();
    else op_apply_defined_op();
    if (resume) ctx_longjmp(&interp_control_point, LA_APPLIED);
}

// ---- Defined operators ----

void op_apply_defined_op() {
    Word *op = ws_ptr(ws_ptr(PFUNCTION())[FNN_CODE]);
    if (ws_kind(op) == BK_FNBODY) {
        // A traditional operator: its body finds the operands through this frame, which the
        // main loop pops (code 5) when the body returns.
        Word *f = frame_push(5, 1, 1);
        f[5] = PFUNCTION();
        Word c = ws_ptr(f[5])[FNN_CODE];  // read after the allocation: blocks may have moved
        ws_add_ref(c);
        PFUNCTION() = c;
        parse_call_defined();
    }
    if ((op[2] & 0xFFFF) != OP_TAG_DFN) err_raise(EN_SYNTAX, 0, 0, OP_SOURCE, OPL_DEFOP_KIND);
    bc_compile_operator();
    // A dop, interpreted: its private copy holds the operands. A node operand is marked (the
    // mark a node passed to a defined operator carries is the complete bit). An operator frame
    // that applies this derived function per item keeps the copy for the next item.
    bool per_item = op_per_item_operand(pi_top_frame()) == PFUNCTION();
    LocalRoot left, right;
    Word *node = ws_ptr(PFUNCTION());
    roots_link(&left, node[FNN_LEFT]);
    roots_link(&right, node[FNN_RIGHT]);
    ws_add_ref(left.value);
    ws_add_ref(right.value);
    for (Word v : {left.value, right.value})
        if (pi_is_node(v)) ws_ptr(v)[2] |= FN_COMPLETE;
    Word dop = node[FNN_CODE];
    ws_add_ref(dop);
    Word held = PFUNCTION();
    PFUNCTION() = dop;
    slot_release(&held);
    ws_unshare(&PFUNCTION());
    Word *d = ws_ptr(PFUNCTION());
    slot_release(&d[DFN_LEFT_OPERAND]);
    slot_release(&d[DFN_RIGHT_OPERAND]);
    d[DFN_LEFT_OPERAND] = left.value;  // the roots' references move into the dop
    d[DFN_RIGHT_OPERAND] = right.value;
    roots_unlink(&right);
    roots_unlink(&left);
    // Code compiled for operands of these kinds runs from the main loop's own frame.
    if (bc_runs_compiled(PFUNCTION())) ctx_longjmp(&interp_control_point, LA_BYTECODE);
    dfn_call_operator(per_item);
}

// ---- Functions with an axis ----

// Valence of an axis on a primitive: which uses take one.
enum AxisValence : uint8_t { AXV_NONE = 0, AXV_DYADIC = 1, AXV_MONADIC = 2, AXV_BOTH = 3 };

struct AxisTable {
    uint8_t by_code[OP_TABLE_ROWS + 6];
};

static constexpr AxisTable build_axis_table() {
    AxisTable t{};
    for (int c = 2; c <= 24; c++) t.by_code[c] = c == 13 || c == 14 ? AXV_NONE : AXV_DYADIC;
    for (int c : {34, 55, 79}) t.by_code[c] = AXV_DYADIC;
    for (int c : {33, 36, 37, 42, 43, 50, 64, 65, 66, 67, 266, 304, 308, 309, 310, 311})
        t.by_code[c] = AXV_BOTH;
    t.by_code[51] = AXV_MONADIC;
    return t;
}
static constexpr AxisTable AxisValenceTable = build_axis_table();

// The function a code-69 chain wraps.
static Word look_through_spaces(Word f) {
    while (pi_is_node(f) && ws_ptr(f)[FNN_CODE] == 69) f = ws_ptr(f)[FNN_LEFT];
    return f;
}

void op_axis_fn(int resume) {
    if (resume) {
        frame_pop();
        return;
    }
    if (pi_is_block(reg_ctx.regs[SF_REG_AXIS].value))
        err_raise(EN_SYNTAX, 0, 0, OP_SOURCE, OPL_AXIS_TWICE);
    Word *node = ws_ptr(PFUNCTION());
    Word axis = node[FNN_RIGHT], f = node[FNN_LEFT];
    Word inner = look_through_spaces(f);
    if (pi_is_block(inner)) {
        Word code = pi_is_node(inner) ? ws_ptr(inner)[FNN_CODE] : -1;
        if (code < 64 || code > 67) err_raise(EN_SYNTAX, 0, 0, OP_SOURCE, OPL_AXIS_DERIVED);
    } else {
        uint8_t v = inner < OP_TABLE_ROWS + 6 ? AxisValenceTable.by_code[inner] : (uint8_t)AXV_NONE;
        bool dyadic = Larg() != 0;
        if (v == AXV_NONE) err_raise(EN_SYNTAX, 0, 0, OP_SOURCE, OPL_AXIS_NONE);
        if (dyadic && !(v & AXV_DYADIC)) err_raise(EN_SYNTAX, 0, 0, OP_SOURCE, OPL_AXIS_DYADIC);
        if (!dyadic && !(v & AXV_MONADIC)) err_raise(EN_SYNTAX, 0, 0, OP_SOURCE, OPL_AXIS_MONADIC);
        f = inner;  // a primitive needs no space
    }
    ws_add_ref(axis);
    reg_ctx.regs[SF_REG_AXIS] = RegSlot{axis, 0, nullptr};
    ws_add_ref(f);
    Word held = PFUNCTION();
    PFUNCTION() = f;
    slot_release(&held);
    parse_apply_fn(0);
    // A primitive that takes no axis in this case has not read it: it must not reach the next
    // function applied.
    sf_reg_drop(SF_REG_AXIS);
}
