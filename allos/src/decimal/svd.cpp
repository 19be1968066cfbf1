// I-beam 8415: the singular value decomposition U Σ V of a scalar, vector or matrix, with the
// flag that says whether the sweeps converged.
//
// Plan:
//  - The argument is viewed as m×n (a vector as one column). Working type: complex for a
//    complex argument, else decimal128 under ⎕FR 1287, else double. The result is built first
//    (U, Σ as a converted copy of the argument with its own shape, V), and matalg_svd then
//    works in place on the three matrices inside it.
//  - A matrix without rows or without columns is only sorted: U and V are identities (or
//    permutations of them) and the flag is 1; the sweeps never run on it.
//  - Floating-point flags raised on the way are DOMAIN ERROR (nans 11); for decimal work the
//    decimal status is checked too (nans 49), so an overflow never comes back as values.
//
// Routines: darith_svd (U Σ V and the converged flag over matalg_svd), MatDec::rhypot (the decimal
// hypotenuse of its records), the test hook matalg_svd_limit_hook.
#include <cstring>

#include "decimal/elementary.h"
#include "decimal/matalg.h"
#include "kernels/fpx.h"
#include "matalg_template.h"
#include "memory/acc.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/util.h"
#include "scalar/sf.h"

uint32_t matalg_svd_limit_hook = 0;

// hypot of two magnitudes without overflow of the squares; a NaN goes through.
decQuad MatDec::rhypot(const decQuad &a, const decQuad &b) {
    decQuad x = mag(a), y = mag(b);
    if (decQuadIsNaN(&x) || decQuadIsNaN(&y)) return radd(x, y);
    decQuad r;
    return *dec_hypot(&r, &x, &y);
}

namespace {

template <class A> bool run_svd(Word *nested, int64_t m, int64_t n, Word *records) {
    typedef typename A::T T;
    Word *items = ws_array_data(nested);
    T *U = reinterpret_cast<T *>(ws_array_data(ws_ptr(items[0])));
    T *M = reinterpret_cast<T *>(ws_array_data(ws_ptr(items[1])));
    T *V = reinterpret_cast<T *>(ws_array_data(ws_ptr(items[2])));
    auto *rec = reinterpret_cast<NormRecord<typename A::R> *>(ws_array_data(records));
    return matalg_svd<A>(U, M, V, m, n, rec);
}

}  // namespace

void darith_svd() {
    Accessor ra;
    acc_open(&ra, &Rarg(), 0);
    if (ra.rank > 2) err_raise(EN_RANK, 0, 0, "darith", 1175);
    int64_t m = ra.rank ? ra.shape[0] : 1, n = ra.rank == 2 ? ra.shape[1] : 1;
    int W = ra.elem_type == ET_COMPLEX ? ET_COMPLEX : quad_fr() == 1287 ? ET_DEC128 : ET_DOUBLE;
    if (W == ET_DEC128) {
        dec_take_status();
    } else {
        fp_clear_exceptions();
    }
    int64_t record = W == ET_DEC128 ? (int64_t)sizeof(NormRecord<decQuad>)
                                    : (int64_t)sizeof(NormRecord<double>);
    int64_t count = (int64_t)mul_checked((uint64_t)m, (uint64_t)n);
    acc_set_target(&ra, &Rarg(), W, 0);
    LocalRoot copy;
    roots_link(&copy);
    Word *c = ws_alloc_array(W, ra.rank, count);
    copy.value = ws_word(c);
    for (int i = 0; i < ra.rank; i++) c[3 + i] = ra.shape[i];
    uint8_t *out = reinterpret_cast<uint8_t *>(ws_array_data(c));
    int64_t size = ElementTypeInfoTable[W].size;
    for (int64_t i = 0; i < count; i++, out += size) {
        acc_next(&ra);
        memcpy(out, ra.item, (size_t)size);
    }
    c[2] |= TF_SQUEEZED;
    Rslt() = ws_word(ws_alloc_array(ET_POINTER, 1, 4));
    ws_array_data(ws_ptr(Rslt()))[1] = copy.value;
    copy.value = 0;
    roots_unlink(&copy);
    Word *u = pk_alloc_matrix(W, m, m);
    u[2] |= TF_SQUEEZED;
    ws_array_data(ws_ptr(Rslt()))[0] = ws_word(u);
    Word *v = pk_alloc_matrix(W, n, n);
    v[2] |= TF_SQUEEZED;
    ws_array_data(ws_ptr(Rslt()))[2] = ws_word(v);
    reg_ctx.regs[REG_WORK].value =
        ws_word(ws_alloc_array(ET_INT8, 1, record * (m > n ? m : n)));
    sf_reg_drop(REG_RARG);
    Word *z = ws_ptr(Rslt()), *rec = ws_ptr(reg_ctx.regs[REG_WORK].value);
    bool converged = W == ET_DOUBLE    ? run_svd<MatDbl>(z, m, n, rec)
                     : W == ET_COMPLEX ? run_svd<MatCpx>(z, m, n, rec)
                                       : run_svd<MatDec>(z, m, n, rec);
    Word *flag = acc_bool_scalar(converged);
    z = ws_ptr(Rslt());
    ws_array_data(z)[3] = ws_word(flag);
    sf_reg_drop(REG_WORK);
    for (int i = 0; i < 3; i++) ws_ptr(ws_array_data(z)[i])[2] &= ~TF_SQUEEZED;
    sf_post_fp_domain();
    if (W == ET_DEC128) sf_post_dec_domain();
}
