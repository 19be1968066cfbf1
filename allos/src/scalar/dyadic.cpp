// The dyadic scalar engine: conformability and singleton extension, pervasion into nested
// arrays through frames instead of machine recursion, references, the kernel choice, the
// overflow retry and the post-checks.
//
// Plan:
//  - One pass applies the function to Larg and Rarg. Two simple arrays go to the kernel choice
//    (the row's pre-check, else the kernel of the wider type); a nested argument, or a
//    reference against several items, pushes a pervasion frame and the loop runs one pass per
//    item pair; references otherwise go to the reference arithmetic or, for = and ≠ only, on to
//    the kernel choice.
//  - A pervasion frame is a frame block of the FrameList (value frame, tag 3 = its three
//    pointer slots): link, 3, saved left, saved right, nested result, index, count, saved code.
//    Compaction and error unwinding see it like every frame; the engine always finds it again
//    through the list head, never through a pointer kept across an allocation.
//  - A kernel with retry runs under sf_retry_point; the running kernel's index lives in a
//    global so that it survives the jump, and each resumption moves one kernel further.
//  - Results of at least 8 items go to the direct loops (direct.cpp) when the kernel has one,
//    everything else through the item loop and the accessors; a rank-0 Boolean result is one
//    of the shared scalars.
//
// Routines: sf_dyadic, sf_conform, the pervasion frames (sf_push_pervasion, sf_pervasion_step),
// sf_overflow_retry, the post-checks P1–P9, array_check_finite, sf_load_tolerances.
#include <cmath>
#include <cstring>

#include "core/parseint.h"
#include "structural/refarith.h"
#include "core/tokens/tokens.h"
#include "decimal/decimal.h"
#include "err.h"
#include "kernels/fpx.h"
#include "memory/convert.h"
#include "memory/pockutil.h"
#include "memory/util.h"
#include "names/ns.h"
#include "scalar/parallel.h"
#include "scalar/sf.h"

Accessor sf_left, sf_right, sf_result;
SfLoopState sf_loop;
CtxJmpBuf sf_retry_point;

// The kernel running under the retry point, and the local-root chain head when it was armed.
static int sf_kernel_index;
static LocalRoot *sf_retry_roots;

// Words of a pervasion frame: word 4 its tag (2 monadic, 3 dyadic) is also the number of its
// pointer slots from word 5: the saved left argument (dyadic only), the saved right argument,
// the nested result; then the item index, the item count and the saved function code.
const int PF_LEFT = 5;

// ---- Registers ----

// Releases register i and forgets its accessor.
void sf_reg_drop(int i) {
    reg_ctx.regs[i].acc = nullptr;
    slot_release(&reg_ctx.regs[i].value);
}

// Whether v is a simple or nested array.

// Whether v is a block of the kind.
static bool is_kind(Word v, int kind) {
    return (uint64_t)v >= SMALL_CODE_LIMIT && ws_kind(ws_ptr(v)) == kind;
}

// Opens an argument for a pass: an array through its accessor, anything else (a reference, a
// small code) as a one-item scalar.
static void open_arg(Accessor *a, Word *slot) {
    if (pi_is_array(*slot)) {
        acc_open(a, slot, 0);
        return;
    }
    a->rank = 0;
    a->count = 1;
    a->elem_type = ET_POINTER;
}

// ---- Conformability ----

// The result's rank, count and shape from the two argument accessors.
void sf_conform() {
    const Accessor *l = &sf_left, *r = &sf_right, *src;
    if (l->count == 1 && r->count == 1) {
        src = l->rank > r->rank ? l : r;
    } else if (l->count == 1) {
        src = r;
    } else if (r->count == 1) {
        src = l;
    } else {
        if (l->rank != r->rank) err_raise(EN_RANK, 0, 0, "arith", 84);
        for (int i = 0; i < l->rank; i++)
            if (l->shape[i] != r->shape[i]) err_raise(EN_LENGTH, 0, 0, "arith", 86);
        src = l;
    }
    sf_result.rank = src->rank;
    sf_result.count = src->count;
    memcpy(sf_result.shape, src->shape, sizeof(int64_t) * (size_t)src->rank);
}

// ---- Exceptions, tolerances, post-checks ----

// Clears the floating-point flags 0x0D and the decimal status bits 0x1A.
void sf_clear_exceptions() {
    fp_clear_exceptions();
    dec_take_status();
}

// Item i of the current SysVarBlock, or 0.
static Word sysvar_item(int i) {
    Word b = root_slot(RT_SYSVARS);
    if ((uint64_t)b < SMALL_CODE_LIMIT) return 0;
    Word v = ws_array_data(ws_ptr(b))[i];
    return (uint64_t)v < SMALL_CODE_LIMIT ? 0 : v;
}

// ⎕CT and ⎕DCT of the current space into sf_loop.
void sf_load_tolerances() {
    Word ct = sysvar_item(SVB_CT);
    sf_loop.ct = ct ? pk_item_as_double(ws_ptr(ct), 0, 1e-14) : 1e-14;
    Word dct = sysvar_item(SVB_DCT);
    if (dct && ws_kind(ws_ptr(dct)) == BK_SIMPLE && ws_elem_type(ws_ptr(dct)) == ET_DEC128)
        memcpy(&sf_loop.dct, ws_array_data(ws_ptr(dct)), sizeof sf_loop.dct);
    else
        decQuadFromString(&sf_loop.dct, "1E-28", dec_context());
    // Under ⎕FR 1287 the double kernels compare with ⎕DCT; an infinite one raises the overflow
    // flag for the post-check.
    if (quad_fr() == 1287) sf_loop.ct = dec_to_double_unchecked(&sf_loop.dct);
}

// DOMAIN ERROR at the first infinity or NaN.
void dbl_check_finite(const double *items, int64_t n) {
    for (int64_t i = 0; i < n; i++)
        if (!std::isfinite(items[i])) err_raise(EN_DOMAIN, 0, 0, "arith_su", 4400);
}

// DOMAIN ERROR when the array's items are not all finite.
void array_check_finite(Word *array, int64_t count) {
    void *d = ws_array_data(array);
    switch (ws_elem_type(array)) {
    case ET_DOUBLE: dbl_check_finite(static_cast<double *>(d), count); break;
    case ET_COMPLEX: dbl_check_finite(static_cast<double *>(d), 2 * count); break;
    case ET_DEC128: {
        const decQuad *q = static_cast<const decQuad *>(d);
        for (int64_t i = 0; i < count; i++)
            if (!decQuadIsFinite(&q[i])) err_raise(EN_DOMAIN, 0, 0, "arith_su", 4409);
        break;
    }
    default: break;
    }
}

static void check_result() { array_check_finite(ws_ptr(Rslt()), sf_result.count); }

// P1: a floating-point flag is a DOMAIN ERROR.
void sf_post_fp_domain() {
    if (fp_clear_exceptions()) err_raise(EN_DOMAIN, 0, 0, "nans", 11);
}
// P2: after a flag, the result must be finite.
void sf_post_fp_finite() {
    if (fp_clear_exceptions()) check_result();
}
// P3: a flag selects the next kernel.
void sf_post_fp_retry() {
    if (fp_clear_exceptions()) sf_overflow_retry();
}
// P4: a decimal status bit is a DOMAIN ERROR.
void sf_post_dec_domain() {
    if (dec_take_status()) err_raise(EN_DOMAIN, 0, 0, "nans", 49);
}
// P5: after a status bit, the result must be finite.
void sf_post_dec_finite() {
    if (dec_take_status()) check_result();
}
// P6: the result must be finite.
void sf_post_dec_check() {
    dec_take_status();
    check_result();
}
// P7: a status bit selects the next kernel.
void sf_post_dec_retry() {
    if (dec_take_status()) sf_overflow_retry();
}
// P8: P2, then the result squeezed.
void sf_post_fp_squeeze() {
    if (fp_clear_exceptions()) check_result();
    pk_squeeze(ws_ptr(Rslt()));
}
// P9: P5, then the result squeezed.
void sf_post_dec_squeeze() {
    if (dec_take_status()) check_result();
    pk_squeeze(ws_ptr(Rslt()));
}

// ---- Overflow retry ----

// Drops the partial result and resumes the engine at its retry point.
void sf_overflow_retry() {
    if (par_in_part) {
        sf_clear_exceptions();
        err_raise(EN_PARALLEL, 0, 0, "parallel", 440);
    }
    sf_reg_drop(REG_RSLT);
    ctx_longjmp(&sf_retry_point, 1);
}

// ---- Running a kernel ----

// Runs the kernel on Larg and Rarg into Rslt (steps 7.1 to 7.5).
static void run_kernel(const ScalarKernel *kern) {
    if (kern->uses_ct) sf_load_tolerances();
    int64_t n = sf_result.count;
    // Pointer kernels answer constants and read no items, so their arguments need no target.
    if (n > 0 && kern->operand_type != ET_POINTER) {
        acc_set_target(&sf_left, &Larg(), kern->operand_type, 0);
        acc_set_target(&sf_right, &Rarg(), kern->operand_type, 0);
    }
    // 2|R of integers is Boolean at every length (the item loops write bits too).
    int rtype = sf_parity_result(kern) ? (int)ET_BOOL : kern->result_type;
    sf_result.elem_type = sf_result.target_type = rtype;
    if (sf_result.rank == 0 && rtype == ET_BOOL) {
        sf_result.next.store(acc_next_none, std::memory_order_relaxed);
        memset(sf_result.item, 0, sizeof sf_result.item);
        kern->item_loop(1);
        Rslt() = ws_word(acc_bool_scalar(sf_result.item[0]));
        return;
    }
    // Classic characters have no converters: they take the item loop at every length.
    bool classic = sf_left.elem_type == ET_CHARAV || sf_right.elem_type == ET_CHARAV;
    if (n >= 8 && kern->direct_loop && !classic) {
        sf_direct_apply(kern);
        return;
    }
    acc_new_result(&sf_result, &Rslt());
    if (kern->post_check) sf_clear_exceptions();
    kern->item_loop(n);
    if (kern->post_check) kern->post_check();
}

// Chooses the kernel of a pass on two simple arrays (or references for = ≠) and runs it, under
// the retry point when it has retry.
static void choose_and_run(int code) {
    const ScalarFnRow *row = &sf_tables.dyadic_rows[code];
    int answer = row->pre_check ? row->pre_check(code) : SF_BY_TYPE;
    if (answer == SF_HANDLED) return;
    if (answer >= 2) {
        sf_kernel_index = sf_kernel_by_answer(row, answer);
    } else {
        int lt = sf_left.elem_type, rt = sf_right.elem_type;
        int wider = ElementTypeInfoTable[lt].order > ElementTypeInfoTable[rt].order ? lt : rt;
        sf_kernel_index = row->kernel_by_type[wider];
    }
    if (sf_tables.dyadic_kernels[sf_kernel_index].retry) {
        sf_retry_roots = roots_head;
        if (ctx_setjmp(&sf_retry_point)) {
            roots_head = sf_retry_roots;  // records the jump skipped are gone
            sf_kernel_index++;
        }
    }
    run_kernel(&sf_tables.dyadic_kernels[sf_kernel_index]);
}

// ---- Pervasion ----

// The right-argument slot of a pervasion frame; the result, index, count and saved code follow.
static Word *frame_fields(Word *f) { return f + PF_LEFT + f[4] - 2; }
enum { PFF_RIGHT = 0, PFF_RESULT = 1, PFF_INDEX = 2, PFF_COUNT = 3, PFF_CODE = 4 };

// The code the passes of the frame's items run: the placeholder for an empty result, except
// that conjugate keeps its code.
static int item_code(Word *f) {
    Word *q = frame_fields(f);
    int code = (int)q[PFF_CODE];
    bool empty = ws_array_count(ws_ptr(q[PFF_RESULT])) == 0;
    return empty && !(f[4] == 2 && code == TK_PLUS) ? 0 : code;
}

// Loads the items at the top frame's index into Rarg (and Larg for a dyadic frame).
static void load_items() {
    // Re-read after each item: making a scalar may move the frame.
    if (pi_top_frame()[4] == 3)
        pk_item_scalar(&Larg(), ws_ptr(pi_top_frame()[PF_LEFT]), frame_fields(pi_top_frame())[PFF_INDEX]);
    Word *q = frame_fields(pi_top_frame());
    pk_item_scalar(&Rarg(), ws_ptr(q[PFF_RIGHT]), q[PFF_INDEX]);
}

// Moves the arguments into a new pervasion frame; answers the items' code.
int sf_push_pervasion(int code, int tag) {
    Word *res = ws_alloc_array(ET_POINTER, sf_result.rank, sf_result.count);
    for (int i = 0; i < sf_result.rank; i++) res[3 + i] = sf_result.shape[i];
    Rslt() = ws_word(res);  // a root while the frame is allocated
    Word *f = frame_push(FRAME_VALUE, tag + 3, tag);
    if (tag == 3) f[PF_LEFT] = reg_take(REG_LARG);
    Word *q = frame_fields(f);
    q[PFF_RIGHT] = reg_take(REG_RARG);
    q[PFF_RESULT] = reg_take(REG_RSLT);
    Word n = sf_result.count;
    q[PFF_INDEX] = 0;
    q[PFF_COUNT] = n ? n : 1;
    q[PFF_CODE] = code;
    code = item_code(f);
    load_items();
    return code;
}

// Stores the item result; loads the next items, or ends the frame.
int sf_pervasion_step(int *code) {
    Word *f = pi_top_frame();
    if (f[4] == 3) sf_reg_drop(REG_LARG);
    sf_reg_drop(REG_RARG);
    Word *q = frame_fields(f);
    ws_array_data(ws_ptr(q[PFF_RESULT]))[q[PFF_INDEX]] = reg_take(REG_RSLT);
    if (++q[PFF_INDEX] < q[PFF_COUNT]) {
        *code = item_code(f);
        load_items();
        return 1;
    }
    *code = (int)q[PFF_CODE];
    Rslt() = q[PFF_RESULT];
    q[PFF_RESULT] = 0;
    frame_pop();
    return 0;
}

// One pass on Larg and Rarg: true when it must pervade, false when the result is in Rslt.
static bool dyadic_pass(int code, bool *refs) {
    Word lv = Larg(), rv = Rarg();
    open_arg(&sf_left, &Larg());
    open_arg(&sf_right, &Rarg());
    sf_conform();
    bool ls = is_kind(lv, BK_SIMPLE), rs = is_kind(rv, BK_SIMPLE);
    if (!ls || !rs) {
        bool nested = is_kind(lv, BK_NESTED) || is_kind(rv, BK_NESTED);
        if (nested || (is_ns_ref(rv) && sf_left.count > 1) || (is_ns_ref(lv) && sf_right.count > 1))
            return true;
        *refs = true;
        if (refarith_dyadic(code)) return false;
        if (code != 0 && code != TK_EQUAL && code != TK_NOT_EQUAL)
            err_raise(EN_DOMAIN, 0, 0, "arith", 156);
        // = and ≠: the accessors read references as scalars (or refuse them); a namespace is
        // the pre-check's to answer and stays the one-item pointer open_arg made of it.
        if (!pi_is_array(lv) && !is_ns_ref(lv)) acc_open(&sf_left, &Larg(), 0);
        if (!pi_is_array(rv) && !is_ns_ref(rv)) acc_open(&sf_right, &Rarg(), 0);
    }
    choose_and_run(code);
    return false;
}

// The passes of one dyadic application, one per item pair while pervading.
void sf_dyadic() {
    if ((uint64_t)reg_ctx.regs[SF_REG_AXIS].value >= SMALL_CODE_LIMIT) {
        sf_with_axis(0, nullptr);
        return;
    }
    int depth = 0;
    bool refs = false;
    int code = (int)PFUNCTION();
    for (;;) {
        if (dyadic_pass(code, &refs)) {
            depth++;
            code = sf_push_pervasion(code, 3);
            continue;
        }
        while (depth > 0 && !sf_pervasion_step(&code)) {
            if (code == TK_EQUAL || code == TK_NOT_EQUAL || refs) pk_simplify(&Rslt());
            depth--;
        }
        if (depth == 0) return;
    }
}
