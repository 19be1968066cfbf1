// Operator frames and what surrounds an operand's application: entering and leaving the
// OperatorFrame, the empty result's prototype, the calls of a parked operand, the service
// frames of native callers, the operand tests, the choice of the scalar engine's kernel for a
// scalar-primitive operand, and the tolerant comparisons of doubles.
//
// Routines: op_frame_push, op_finish, op_empty_proto; operand calls (op_call_operand,
// op_resume_runnow, op_resume_jump); op_wrap_ref, operand_is_array, operand_is_defined_fn; the
// kernel choice op_kernel_select (op_kernel, op_retry_count); the per-item applications of dfn
// operands by frame (PerItemTable, op_per_item_operand, op_per_item_next); tol_less_equal.
#include <cmath>
#include <cstring>

#include "dotnet/nethost.h"
#include "operators/op.h"

#include "core/parseint.h"
#include "memory/pockutil.h"
#include "names/ns.h"
#include "names/runnow.h"
#include "structural/struct.h"

ScalarKernel op_kernel;
const ScalarKernel *op_kernel_ptr;
int op_retry_count;

// ---- Frames ----

Word *op_frame_push(int scalar, int code, Word n, Word c) {
    if (scalar) {
        sf_result.elem_type = sf_result.target_type = op_kernel.result_type;
        acc_new_result(&sf_result, &Rslt());
        if (Larg()) {
            acc_open(&sf_left, &Larg(), 0);
            acc_set_target(&sf_left, &Larg(), op_kernel.operand_type, 0);
        }
        acc_open(&sf_right, &Rarg(), 0);
        acc_set_target(&sf_right, &Rarg(), op_kernel.operand_type, 0);
        return nullptr;
    }
    sf_result.elem_type = sf_result.target_type = ET_POINTER;
    acc_new_result(&sf_result, &Rslt());
    Word *f = frame_push(code, n, c);  // Rslt holds the result meanwhile
    f[OPF_NODE] = PFUNCTION();
    PFUNCTION() = 0;
    f[OPF_RESULT] = reg_take(REG_RSLT);
    f[OPF_RIGHT] = reg_take(REG_RARG);
    if (c >= 4) f[OPF_LEFT] = reg_take(REG_LARG);
    return f;
}

void op_empty_proto() {
    // The value f produced for the prototypes waits in the prototype slot; reshaping a scalar
    // holding it to the empty shape gives the empty array of its prototype (simple when that
    // prototype is a simple scalar).
    frame_push_owned(&Rarg());
    Word *e = ws_ptr(Rslt());
    int rank = ws_rank(e);
    Word shape[STRUCT_MAX_RANK];
    memcpy(shape, e + 3, (size_t)rank * 8);
    Word *s = ws_alloc_array(ET_POINTER, 0, 1);
    e = ws_ptr(Rslt());  // the allocation may have moved it
    ws_array_data(s)[0] = ws_array_data(e)[0];  // the value moves into the scalar
    ws_array_data(e)[0] = 0;
    Rarg() = ws_word(s);
    sf_reg_drop(REG_RSLT);
    reshape_to_shape(rank, shape, 0);
    sf_reg_drop(REG_RARG);
    frame_pop_value(&Rarg());
}

void op_finish(int scalar) {
    if (scalar) {
        sf_reg_drop(REG_LARG);
        slot_release(&PFUNCTION());
        sf_reg_drop(REG_RARG);
        return;
    }
    Word *f = pi_top_frame();
    sf_reg_drop(REG_RSLT);
    Rslt() = f[OPF_RESULT];
    f[OPF_RESULT] = 0;
    frame_pop();
    Word *r = ws_ptr(Rslt());
    Word n = ws_array_count(r);
    const Word *items = ws_array_data(r);
    int seen = 0;  // 1 an item with a value, 2 one without
    for (Word i = 0; i < (n ? n : 1) && seen != 3; i++) seen |= items[i] ? 1 : 2;
    if (seen == 1) {
        if (n == 0) op_empty_proto();
        pk_simplify(&Rslt());
        return;
    }
    if (seen == 3 && interp_flags[IFB_RESULT_WANTED])
        err_raise(EN_VALUE, 0, 0, OP_SOURCE, OPL_MIXED_RESULTS);
    sf_reg_drop(REG_RSLT);
}

// ---- Operand calls ----

void op_apply_operand(Word fn) {
    ws_add_ref(fn);
    slot_release(&PFUNCTION());
    PFUNCTION() = fn;
    parse_apply_fn(0);
}

bool op_store_item(int index_word, int count_word) {
    sf_reg_drop(REG_LARG);
    sf_reg_drop(REG_RARG);
    Word *f = pi_top_frame();
    Word i = f[index_word];
    ws_array_data(ws_ptr(f[OPF_RESULT]))[i] = reg_take(REG_RSLT);
    f[index_word] = ++i;
    return i >= f[count_word];
}

void op_call_operand() {
    Word *top = pi_top_frame();
    slot_release(&top[OPF_NODE]);
    top[OPF_NODE] = PFUNCTION();
    Word f = ws_ptr(top[OPF_NODE])[FNN_LEFT];
    ws_add_ref(f);
    PFUNCTION() = f;
    if (!pi_is_block(f)) ctx_longjmp(&interp_control_point, LA_APPLY_ANY);
    if (pi_is_node(f)) ctx_longjmp(&interp_control_point, LA_DERIVED);
    parse_call_defined();  // dfns, defined and external functions
}

void op_resume_runnow(int resume) {
    if (!resume) parse_apply_fn(Larg() ? 0 : 1);
    ctx_longjmp(reinterpret_cast<CtxJmpBuf *>(pi_top_frame()[6]), -1);
}

void op_resume_jump(int resume, int caller) {
    if (!resume) op_call_operand();
    Word *f = pi_top_frame();
    slot_release(&f[OPF_NODE]);
    switch (caller) {
    case CALLER_COM: case CALLER_GUI: case CALLER_NATIVE:
        // The caller's run armed its kind's return point before it entered the main loop.
        ctx_longjmp(run_now_return_point((uint32_t)caller), -1);
    case CALLER_BRIDGE: net_abandon_run();
    default:
        return;
    }
}

// ---- Per-item applications ----

struct PerItemRow {
    Word tag;                          // the frame's type word (low 16 bits)
    Word (*operand)(const Word *f);    // the operand it applies now, or 0
    bool (*next)(Word *slot, const Word *right_spare);  // the next application loaded, or false
};
static constexpr PerItemRow PerItemTable[] = {
    {OP_TAG_EACH, op_each_per_item_operand, op_each_per_item_next},
    {0x5405, op_reduce_per_item_operand, op_reduce_per_item_next},  // f/ reduce
    {0x5415, op_reduce_per_item_operand, op_reduce_per_item_next},  // f⌿ reduce
    {0x5425, op_scan_per_item_operand, op_scan_per_item_next},      // f\ scan
    {0x5435, op_scan_per_item_operand, op_scan_per_item_next},      // f⍀ scan
};

static const PerItemRow *per_item_row(const Word *f) {
    if (!f) return nullptr;
    for (const PerItemRow &row : PerItemTable)
        if (pi_tag(f) == row.tag) return &row;
    return nullptr;
}


Word op_per_item_operand(const Word *f) {
    const PerItemRow *row = per_item_row(f);
    if (!row) return 0;
    // f⍨ runs f on the arranged arguments: f is what the frame applies per item.
    Word fn = row->operand(f);
    while (op_is_commute(fn)) fn = ws_ptr(fn)[FNN_LEFT];
    return fn;
}

// op_per_item_next through the table (out of line: each's test below saves no registers).
[[gnu::noinline]] static bool per_item_next_by_row(Word *slot, const Word *right_spare) {
    const PerItemRow *row = per_item_row(ws_ptr(*slot));
    if (!row) return false;
    Word fn = row->operand(ws_ptr(*slot));  // the operator's state word may change below
    // f⍨ swaps the arguments: the dfn's ⍵ was the operator's left item.
    if (right_spare && op_is_commute(fn)) right_spare = nullptr;
    if (!row->next(slot, right_spare)) return false;
    for (; op_is_commute(fn); fn = ws_ptr(fn)[FNN_LEFT]) op_commute_arguments();
    return true;
}

bool op_per_item_next(Word *slot, const Word *right_spare) {
    // Each, the commonest row, without the table's indirect calls.
    if (op_is_plain_each(ws_ptr(*slot))) return op_each_per_item_next(slot, right_spare);
    return per_item_next_by_row(slot, right_spare);
}

// ---- Operand tests ----

void op_wrap_ref(Word *slot) {
    if (!is_ns_ref(*slot)) return;
    Word *s = ws_alloc_array(ET_POINTER, 0, 1);
    ws_array_data(s)[0] = *slot;  // read after the allocation; the slot's reference moves
    *slot = ws_word(s);
}

// Missing operands are SYNTAX ERROR for both tests.
static void need_operand(Word operand) {
    if (!operand) err_raise(EN_SYNTAX, 0, 0, OP_SOURCE, OPL_NO_OPERAND);
}

static bool frames_is_dfn(const Word *p) { return (p[2] & 0xFFFF) == OP_TAG_DFN; }

int operand_is_array(Word operand, int strict) {
    need_operand(operand);
    while (pi_is_node(operand) && ws_ptr(operand)[FNN_CODE] == 69) operand = ws_ptr(operand)[FNN_LEFT];
    if (!pi_is_block(operand)) return 0;
    Word *p = ws_ptr(operand);
    switch (ws_kind(p)) {
    case BK_FNBODY:
        return (p[2] & 0x1800) || (strict && !(p[2] & 0x40));
    case BK_RECORD: return !frames_is_dfn(p);
    case BK_CODE: case BK_FNNODE: return 0;
    default: return 1;
    }
}

int operand_is_defined_fn(Word operand, int) {
    need_operand(operand);
    // Wrappers: a plain node, a function bound to a space or an instance, a dfn closure.
    while (pi_is_node(operand)) {
        Word code = ws_ptr(operand)[FNN_CODE];
        if (code != 0 && code != 69 && code != 183 && code != 108) return 0;
        operand = ws_ptr(operand)[FNN_LEFT];
    }
    if (!pi_is_block(operand)) return 0;
    Word *p = ws_ptr(operand);
    return ws_kind(p) == BK_FNBODY || (ws_kind(p) == BK_RECORD && frames_is_dfn(p));
}

// ---- Kernel choice ----

int op_kernel_select(int code, int left_type, int right_type, int short_axis) {
    if (op_retry_count && Rslt()) sf_reg_drop(REG_RSLT);
    op_kernel.item_loop = nullptr;
    if (left_type == ET_POINTER || right_type == ET_POINTER || code < 0 || code > 24) return 0;
    const ScalarFnRow *row = &sf_tables.dyadic_rows[code];
    if (!row->kernel_base) return 0;
    const ScalarKernel *kernels = sf_tables.dyadic_kernels;
    int base = (int)row->kernel_base, index = -1;
    if (row->type_check) {
        int answer = row->type_check(code, left_type, right_type);
        if (answer == SF_HANDLED) return 0;
        if (answer >= 2) index = sf_kernel_by_answer(row, answer);
    }
    if (index < 0) {
        int wider = ElementTypeInfoTable[left_type].order > ElementTypeInfoTable[right_type].order
                        ? left_type
                        : right_type;
        int b = row->kernel_by_type[wider];
        index = b;
        // A reduction accumulates: the row's marked kernel above the type's own, if any.
        for (int i = base; !short_axis && i > b; i--) {
            if (kernels[i].fill_mark == 2) {
                index = i;
                break;
            }
        }
    }
    // Each overflow retry moves to the next wider kernel that keeps its own type.
    for (int r = 0; r < op_retry_count && index < base; r++) {
        index++;
        while (index < base && kernels[index].result_type != kernels[index].operand_type) index++;
    }
    op_kernel_ptr = &kernels[index];
    op_kernel = *op_kernel_ptr;
    if (op_kernel.post_check) sf_clear_exceptions();
    return op_kernel.direct_loop != nullptr;
}

// ---- Tolerant comparisons ----

// Past the exact test an infinite or undefined difference never matches: the tolerance times
// an infinite magnitude would otherwise order an infinity with any finite number.
int tol_less_equal(double a, double b, double ct) {
    if (a <= b) return 1;
    double d = a - b;
    return std::isfinite(d) && ct * std::fmax(a, -b) >= d;
}
