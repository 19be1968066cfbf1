// The monadic scalar engine and the item loops of conjugate, negate, magnitude and π times.
//
// Plan:
//  - One pass applies the function to Rarg: the row's pre-check first (an argument that is its
//    own result), then a simple array through the kernel of its type (under the retry point
//    when the kernel has retry) and its item loop; a nested array pushes a monadic pervasion
//    frame (shared with the dyadic engine) and the loop runs one pass per item; anything else
//    goes to the reference arithmetic. A kernel with a direct loop (not, on Booleans) runs it
//    over the argument's own data when the argument is already of its operand type.
//  - The result of a monadic function on a nested array stays nested (no simplification).
//  - Negate and magnitude: integer kernels overflow only at the smallest value of their type,
//    which retries into the next wider kernel; the floating kernels flip or clear the sign bit.
//  - Conjugate flips the sign of the imaginary part; π times multiplies by the double π (both
//    parts of a complex item) or the 34-digit decimal π; overflow is the post-check's to judge.
//
// The engine is sf_monadic.
#include <cmath>
#include <cstring>

#include "dotnet/bridge.h"
#include "decimal/decimal.h"
#include "err.h"
#include "scalar/sf.h"
#include "scalar/sfkern.h"
#include "structural/refarith.h"

static int mon_kernel_index;  // survives the retry jump
static LocalRoot *mon_retry_roots;

// The kernel's direct loop over Rarg's own data into a new Rslt, when it has one and Rarg is
// a simple array of 8 items or more already of its operand type; false otherwise.
static bool run_direct(const ScalarKernel *kern) {
    int64_t n = sf_right.count;
    if (!kern->direct_loop || n < 8 || sf_right.elem_type != kern->operand_type) return false;
    acc_new_result(&sf_result, &Rslt());
    sf_loop.left = sf_loop.right = SfArgState{};
    sf_loop.right.steps = 1;
    sf_loop.right.data = ws_array_data(ws_ptr(Rarg()));  // read after the allocation
    sf_loop.count = n;
    sf_loop.result_start = sf_loop.left_start = 0;
    kern->direct_loop();
    return true;
}

// Runs the kernel for a simple argument in Rarg (opened) into Rslt.
static void run_monadic(const ScalarFnRow *row, int answer) {
    int k = answer >= 2 ? sf_kernel_by_answer(row, answer) : row->kernel_by_type[sf_right.elem_type];
    mon_kernel_index = k;
    if (sf_tables.monadic_kernels[k].retry) {
        mon_retry_roots = roots_head;
        if (ctx_setjmp(&sf_retry_point)) {
            roots_head = mon_retry_roots;  // records the jump skipped are gone
            mon_kernel_index++;
        }
    }
    const ScalarKernel *kern = &sf_tables.monadic_kernels[mon_kernel_index];
    sf_result.elem_type = sf_result.target_type = kern->result_type;
    if (run_direct(kern)) return;
    // Pointer kernels answer constants and read no items.
    if (kern->operand_type != ET_POINTER)
        acc_set_target(&sf_right, &Rarg(), kern->operand_type, row->domain_detail);
    acc_new_result(&sf_result, &Rslt());
    if (kern->post_check) sf_clear_exceptions();
    kern->item_loop(sf_result.count);
    if (kern->post_check) kern->post_check();
}

// One pass on Rarg: true when it must pervade, false when the result is in Rslt.
static bool monadic_pass(int code) {
    const ScalarFnRow *row = &sf_tables.monadic_rows[code];
    int answer = row->pre_check ? row->pre_check(code) : SF_BY_TYPE;
    if (answer == SF_HANDLED) return false;
    Word v = Rarg();
    int kind = (uint64_t)v < SMALL_CODE_LIMIT ? -1 : ws_kind(ws_ptr(v));
    if (kind == BK_SIMPLE || kind == BK_NESTED) {
        acc_open(&sf_right, &Rarg(), row->domain_detail);
        sf_result.rank = sf_right.rank;
        sf_result.count = sf_right.count;
        memcpy(sf_result.shape, sf_right.shape, sizeof(int64_t) * (size_t)sf_right.rank);
        if (kind == BK_NESTED) return true;
        run_monadic(row, answer);
        return false;
    }
    if (ns_net_object_ref(v)) {
        refarith_monadic(code);
        return false;
    }
    err_raise(EN_DOMAIN, 0, 0, "arith", 156);
}

// The passes of one monadic application, one per item while pervading.
void sf_monadic() {
    int depth = 0;
    int code = (int)PFUNCTION();
    for (;;) {
        if (monadic_pass(code)) {
            depth++;
            code = sf_push_pervasion(code, 2);
            continue;
        }
        while (depth > 0 && !sf_pervasion_step(&code)) depth--;
        if (depth == 0) return;
    }
}

// ---- Negate and magnitude ----

// The right accessor's next item.
template <class T> static inline T monadic_next_item() {
    acc_next(&sf_right);
    T v;
    memcpy(&v, sf_right.item, sizeof v);
    return v;
}

// An item at the result's cursor.
template <class T> static inline void put_item(const T &z) {
    memcpy(sf_result.cursor, &z, sizeof z);
    sf_result.cursor += sizeof z;
}

// −R or |R| of an integer type; the smallest value has no counterpart in the type.
template <class T, bool MAG> static void int_loop(int64_t n) {
    for (int64_t i = 0; i < n; i++) {
        T v = monadic_next_item<T>();
        if (v == std::numeric_limits<T>::min()) sf_overflow_retry();
        put_item<T>(MAG && v >= 0 ? v : (T)-v);
    }
}

// The sign bit of a double flipped (negate) or cleared (magnitude).
template <bool MAG> static void f64_loop(int64_t n) {
    for (int64_t i = 0; i < n; i++) {
        uint64_t b = monadic_next_item<uint64_t>();
        put_item<uint64_t>(MAG ? b & ~(1ull << 63) : b ^ 1ull << 63);
    }
}

void sf_mon_neg_i8(int64_t n) { int_loop<int8_t, false>(n); }
void sf_mon_neg_i16(int64_t n) { int_loop<int16_t, false>(n); }
void sf_mon_neg_i32(int64_t n) { int_loop<int32_t, false>(n); }
void sf_mon_neg_f64(int64_t n) { f64_loop<false>(n); }
void sf_mon_mag_i8(int64_t n) { int_loop<int8_t, true>(n); }
void sf_mon_mag_i16(int64_t n) { int_loop<int16_t, true>(n); }
void sf_mon_mag_i32(int64_t n) { int_loop<int32_t, true>(n); }
void sf_mon_mag_f64(int64_t n) { f64_loop<true>(n); }

// A decimal operation of one argument over every item, in the thread's context.
template <decQuad *(*F)(decQuad *, const decQuad *, decContext *)> static void dec_loop(int64_t n) {
    for (int64_t i = 0; i < n; i++) {
        decQuad x = monadic_next_item<decQuad>(), z;
        put_item(*F(&z, &x, dec_context()));
    }
}

void sf_mon_neg_dec(int64_t n) { dec_loop<decQuadMinus>(n); }
void sf_mon_mag_dec(int64_t n) { dec_loop<decQuadAbs>(n); }

// Negated complex items.
void sf_mon_neg_cpx(int64_t n) {
    for (int64_t i = 0; i < n; i++) {
        double v[2];
        acc_next(&sf_right);
        memcpy(v, sf_right.item, sizeof v);
        double z[2] = {-v[0], -v[1]};
        put_item(z);
    }
}

// Magnitudes of complex items; an infinite one is a DOMAIN ERROR.
void sf_mon_mag_cpx(int64_t n) {
    for (int64_t i = 0; i < n; i++) {
        double v[2];
        acc_next(&sf_right);
        memcpy(v, sf_right.item, sizeof v);
        double m = std::hypot(v[0], v[1]);
        if (std::isinf(m)) err_raise(EN_DOMAIN, 0, 0, "z", 182);
        put_item(m);
    }
}

// ---- Conjugate and π times ----

// Conjugates of complex items.
void sf_mon_conj_cpx(int64_t n) {
    for (int64_t i = 0; i < n; i++) {
        double v[2];
        acc_next(&sf_right);
        memcpy(v, sf_right.item, sizeof v);
        double z[2] = {v[0], -v[1]};
        put_item(z);
    }
}

const double PI_DOUBLE = 3.141592653589793;

void sf_mon_pi_f64(int64_t n) {
    for (int64_t i = 0; i < n; i++) put_item(monadic_next_item<double>() * PI_DOUBLE);
}

void sf_mon_pi_cpx(int64_t n) {
    for (int64_t i = 0; i < n; i++) {
        double v[2];
        acc_next(&sf_right);
        memcpy(v, sf_right.item, sizeof v);
        double z[2] = {v[0] * PI_DOUBLE, v[1] * PI_DOUBLE};
        put_item(z);
    }
}

void sf_mon_pi_dec(int64_t n) {
    for (int64_t i = 0; i < n; i++) {
        decQuad x = monadic_next_item<decQuad>(), z;
        put_item(*decQuadMultiply(&z, &x, &dec_pi(), dec_context()));
    }
}
