// Kernels of dyadic ⍟ (logarithm to a base) and of monadic * and ⍟ (exponential and natural
// logarithm) on doubles, complex numbers and decimals.
//
// Plan:
//  - Dyadic ⍟ is a chain the engine walks by retry: the double (or decimal) kernel, then the
//    complex one. Equal arguments give 1 and a right argument 1 gives 0 before anything is
//    computed (so 1⍟1 and 0⍟0 are 1); a base 1 is a DOMAIN ERROR; a base or argument that is not
//    positive has no real logarithm and leaves through darith_complex_or_domain (DOMAIN ERROR
//    in real_mode, else the complex kernel redoes the whole application); otherwise ln R ÷ ln L.
//  - The complex kernel takes the same shortcuts on both parts, then z_log(L) before z_log(R)
//    (so a pair fails on the same line in every loop) and divides by Smith's method.
//  - Item loops read through the accessors; the direct loops run upwards in the three shapes
//    and hand long runs of two stepping arguments to the pool, whose chunk bodies compute the
//    same per pair. Everything per pair keeps its state on the stack, in the thread's
//    floating-point flags or in its decimal context.
//  - Monadic * and ⍟ are item loops only: * refuses arguments above 709.782712893384 (its
//    result would not be finite); ⍟ of an argument that is not positive escalates as above.
//    The complex forms are z_exp and z_log per item; the decimal ones dec_exp and dec_ln.
//
// Routines: darith_log_base_… and sf_log_… (doubles, complex numbers, decimals, with pool chunk
// bodies), dbl_log_base, dec_log_base; monadic darith_exp_… and darith_ln_….
#include <cmath>

#include "decimal/decimal.h"
#include "err.h"
#include "scalar/sf.h"
#include "scalar/sfkern.h"
#include "scalar/sfloop.h"
#include "scalar/sfpool.h"

namespace {

const double EXP_LIMIT = 709.782712893384;  // the largest argument of a finite exponential

// Whether a and b compare equal as decimals (a NaN equals nothing).
bool dec_equal(const decQuad &a, const decQuad &b) {
    decQuad c;
    decQuadCompare(&c, &a, &b, dec_context());
    return decQuadIsZero(&c) && !decQuadIsNaN(&c);
}

CpxItem z_log_base(const CpxItem &l, const CpxItem &r) {
    if (l.d[0] == r.d[0] && l.d[1] == r.d[1]) return CpxItem{{1, 0}};
    if (r.d[0] == 1 && r.d[1] == 0) return CpxItem{{0, 0}};
    double a[2], b[2];
    CpxItem z;
    z_log(l.d[0], l.d[1], a);
    z_log(r.d[0], r.d[1], b);
    z_div(b[0], b[1], a[0], a[1], z.d);
    return z;
}

decQuad dec_log_base_pair(const decQuad &l, const decQuad &r) {
    decQuad z;
    return *dec_log_base(&z, &l, &r);
}

}  // namespace

// The logarithm of b to the base a.
double dbl_log_base(double a, double b) {
    if (a == b) return 1;
    if (b == 1) return 0;
    if (a == 1) err_raise(EN_DOMAIN, 0, 0, "darith", 878);
    if (a <= 0 || b <= 0) darith_complex_or_domain();
    return std::log(b) / std::log(a);
}

// The same for decimals, into out.
decQuad *dec_log_base(decQuad *out, const decQuad *a, const decQuad *b) {
    if (dec_equal(*a, *b)) return &(*out = DEC_ONE);
    if (dec_equal(*b, DEC_ONE)) return decQuadZero(out);
    if (dec_equal(*a, DEC_ONE)) err_raise(EN_DOMAIN, 0, 0, "darith", 896);
    if (!decQuadIsPositive(a) || !decQuadIsPositive(b)) darith_complex_or_domain();
    decQuad la, lb;
    dec_ln(&la, a);
    dec_ln(&lb, b);
    return decQuadDivide(out, &lb, &la, dec_context());
}

// ---- Dyadic ⍟ ----

void darith_log_base_dbl(int64_t n) { sf_pair_items<double, double>(n, dbl_log_base); }
void sf_log_f64_chunk(ParJob *job) { sf_pool_chunk<double, double>(job, dbl_log_base); }
void sf_log_f64_direct() { sf_pool_direct<double, double>(sf_log_f64_chunk, dbl_log_base); }

void darith_log_base_z(int64_t n) { sf_pair_items<CpxItem, CpxItem>(n, z_log_base); }
void sf_log_cpx_chunk(ParJob *job) { sf_pool_chunk<CpxItem, CpxItem>(job, z_log_base); }
void sf_log_cpx_direct() { sf_pool_direct<CpxItem, CpxItem>(sf_log_cpx_chunk, z_log_base); }

void darith_log_base_dec(int64_t n) { sf_pair_items<decQuad, decQuad>(n, dec_log_base_pair); }
void sf_log_dec_chunk(ParJob *job) { sf_pool_chunk<decQuad, decQuad>(job, dec_log_base_pair); }
void sf_log_dec_direct() {
    sf_pool_direct<decQuad, decQuad>(sf_log_dec_chunk, dec_log_base_pair);
}

// ---- Monadic * and ⍟ ----

void darith_exp_dbl(int64_t n) {
    sf_mono_items<double, double>(n, [](double x) {
        if (x > EXP_LIMIT) err_raise(EN_DOMAIN, 0, 0, "darith", 963);
        return std::exp(x);
    });
}

void darith_exp_z(int64_t n) {
    sf_mono_items<CpxItem, CpxItem>(n, [](const CpxItem &x) {
        CpxItem z;
        z_exp(x.d[0], x.d[1], z.d);
        return z;
    });
}

void darith_exp_dec(int64_t n) {
    sf_mono_items<decQuad, decQuad>(n, [](const decQuad &x) {
        decQuad z;
        return *dec_exp(&z, &x);
    });
}

void darith_ln_dbl(int64_t n) {
    sf_mono_items<double, double>(n, [](double x) {
        if (x <= 0) darith_complex_or_domain();
        return std::log(x);
    });
}

void darith_ln_z(int64_t n) {
    sf_mono_items<CpxItem, CpxItem>(n, [](const CpxItem &x) {
        CpxItem z;
        z_log(x.d[0], x.d[1], z.d);
        return z;
    });
}

void darith_ln_dec(int64_t n) {
    sf_mono_items<decQuad, decQuad>(n, [](const decQuad &x) {
        if (!decQuadIsPositive(&x)) darith_complex_or_domain();
        decQuad z;
        return *dec_ln(&z, &x);
    });
}
