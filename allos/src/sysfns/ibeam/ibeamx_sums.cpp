// Fixed-order floating-point sums (I-beams 9024-9026): reference results whose rounding does
// not depend on the order a vectorised primitive would choose.
//
// Plan: one double accumulator, the items added one at a time in the chosen direction, the
// loops unrolled by four but never split into partial sums. The processor's invalid,
// divide-by-zero and overflow flags are cleared before a loop and tested after it; any of them
// set is a DOMAIN ERROR (the flags are cleared again, the result already made is released by
// the register clean-up of the error trap).
#include <cfenv>

#include "err.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "sysfns/ibeam/ibeamx.h"

static const int FP_TROUBLE = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW;

static void fp_check() {
    if (fetestexcept(FP_TROUBLE)) {
        feclearexcept(FE_ALL_EXCEPT);
        ibx_error(EN_DOMAIN, IBXL_FP);
    }
}

// The double vector in v: RANK ERROR when not a vector, DOMAIN ERROR when not doubles.
static Word *double_vector(Word v) {
    Word *a = ibx_arg(v);
    if (!a || ws_kind(a) != BK_SIMPLE) ibx_error(EN_DOMAIN, IBXL_RIGHT);
    if (ws_rank(a) != 1) ibx_error(EN_RANK, IBXL_RIGHT);
    if (ws_elem_type(a) != ET_DOUBLE) ibx_error(EN_DOMAIN, IBXL_RIGHT);
    return a;
}

static const double *doubles(Word *a) { return reinterpret_cast<const double *>(ws_array_data(a)); }

void ibx_sum_doubles(int32_t) {
    int backwards = ibx_shared_selector(Larg(), IBXL_LEFT);
    Word *a = double_vector(Rarg());
    Word n = ws_array_count(a);
    const double *x = doubles(a);
    double s = 0;
    feclearexcept(FE_ALL_EXCEPT);
    Word i = 0;
    if (!backwards) {
        for (; i + 4 <= n; i += 4) s = s + x[i] + x[i + 1] + x[i + 2] + x[i + 3];
        for (; i < n; i++) s += x[i];
    } else {
        Word j = n;
        for (; j >= 4; j -= 4) s = s + x[j - 1] + x[j - 2] + x[j - 3] + x[j - 4];
        for (; j > 0; j--) s += x[j - 1];
    }
    fp_check();
    ibx_result(pk_float_scalar(s));
}

void ibx_running_sum_doubles(int32_t) {
    int backwards = ibx_shared_selector(Larg(), IBXL_LEFT);
    Word n = ws_array_count(double_vector(Rarg()));
    Word *r = ws_alloc_array(ET_DOUBLE, 1, n);
    ibx_result(r);
    const double *x = doubles(ws_ptr(Rarg()));
    double *d = reinterpret_cast<double *>(ws_array_data(r));
    double s = 0;
    feclearexcept(FE_ALL_EXCEPT);
    if (!backwards) {
        for (Word i = 0; i < n; i++) d[i] = s += x[i];
    } else {
        for (Word i = n; i > 0; i--) d[i - 1] = s += x[i - 1];
    }
    fp_check();
}

void ibx_matrix_product_doubles(int32_t) {
    Word *l = ibx_arg(Larg());
    if (!l) ibx_error(EN_SYNTAX, IBXL_NO_LEFT);
    Word *r = ibx_arg(Rarg());
    if (ws_kind(l) != BK_SIMPLE || ws_kind(r) != BK_SIMPLE) ibx_error(EN_DOMAIN, IBXL_LEFT);
    if (ws_rank(l) != 2 || ws_rank(r) != 2) ibx_error(EN_RANK, IBXL_RIGHT);
    if (ws_elem_type(l) != ET_DOUBLE || ws_elem_type(r) != ET_DOUBLE) ibx_error(EN_DOMAIN, IBXL_RIGHT);
    Word rows = l[3], inner = l[4], cols = r[4];
    if (inner != r[3]) ibx_error(EN_LENGTH, IBXL_LENGTH);
    Word shape[2] = {rows, cols};
    Word *z = ibx_alloc_shaped(ET_DOUBLE, 2, shape);
    ibx_result(z);
    const double *a = doubles(ws_ptr(Larg())), *b = doubles(ws_ptr(Rarg()));
    double *d = reinterpret_cast<double *>(ws_array_data(z));
    feclearexcept(FE_ALL_EXCEPT);
    for (Word i = 0; i < rows; i++) {
        const double *row = a + i * inner;
        for (Word k = 0; k < cols; k++) {
            double s = 0;
            Word t = 0;
            for (; t + 4 <= inner; t += 4)
                s = s + row[t] * b[t * cols + k] + row[t + 1] * b[(t + 1) * cols + k] +
                    row[t + 2] * b[(t + 2) * cols + k] + row[t + 3] * b[(t + 3) * cols + k];
            for (; t < inner; t++) s += row[t] * b[t * cols + k];
            d[i * cols + k] = s;
        }
    }
    fp_check();
}
