// Matrix algebra over one working type: the in-place linear solver behind ⌹ and the singular
// value decomposition behind I-beam 8415. One instance per working type (double, complex,
// decimal128), each named by an arithmetic record (MatDbl, MatCpx, MatDec) that supplies the
// item type T, the real type R of magnitudes and scales, their operations and the type's
// constants. Instantiated by decimal/matdivide.cpp, decimal/svd.cpp and decimal/eigen.cpp only.
//
// Plan:
//  - matalg_tri_solve: a lower-triangular coefficient matrix (diagonal ones included, and the
//    1×1 systems of scalars and vectors) by forward substitution, without pivoting; it declines
//    anything else, and refuses a zero diagonal or one whose magnitudes spread beyond 1/ε100.
//  - matalg_solve: Gaussian elimination with scaled partial pivoting. Row scales are 2-norms of
//    the coefficient rows, or, when the largest entry would overflow their squares, the square
//    roots of those norms ("rooted"). A column is refused when its best scaled candidate is 0
//    or below 1e¯14 of the largest scaled entry already eliminated in it; the whole system when
//    its pivot magnitudes spread beyond 1/ε100. Then back substitution, and the solution is
//    moved to the start of the augmented matrix.
//  - Interrupts are tested once per row or column of each outer loop, never per item.
//  - The decomposition sorts rows and columns by norm (stably), reduces the matrix to upper
//    bidiagonal form by plane reflections, then alternates sweeps of column and row rotations
//    until the superdiagonal is negligible, splitting finished blocks off, with a closed form
//    for a last 2×2 block. Every transform of A is matched on U or V, so that U +.× A +.× Vᴴ
//    keeps the argument's value.
//
// Routines: matalg_solve, matalg_tri_solve, matalg_svd (with its sweeps, the 2×2 closed form, the
// plane transforms and the norm sort).
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

#include "decimal/decimal.h"
#include "err.h"
#include "memory/util.h"
#include "scalar/sf.h"

// A complex item as the arrays hold it.
struct MatZ {
    double re, im;
};

// Test hook: called with the line of every interrupt check before it looks (null in use).
extern void (*matalg_poll_hook)(int line);

// INTERRUPT at the given line when one is pending.
inline void matalg_poll(const char *source, int line) {
    if (matalg_poll_hook) matalg_poll_hook(line);
    if (intr_pending && intr_check) {
        intr_check = 0;
        err_raise(EN_INTERRUPT, 0, 0, source, line);
    }
}

const char MATALG_SOURCE[] = "matalg_template";

// The real operations of the double and complex instances.
struct MatRealDbl {
    typedef double R;
    static R radd(R a, R b) { return a + b; }
    static R rsub(R a, R b) { return a - b; }
    static R rmul(R a, R b) { return a * b; }
    static R rdiv(R a, R b) { return a / b; }
    static R rsqrt(R a) { return std::sqrt(a); }
    static R rhypot(R a, R b) { return std::hypot(a, b); }
    static R rneg(R a) { return -a; }
    static bool rless(R a, R b) { return a < b; }
    static bool rzero(R a) { return a == 0; }
    static R rnum(double x) { return x; }
    static R rcount(uint64_t n) { return (double)n; }
    static R rmax() { return 1.7976931348623157e308; }
    static R rphi() { return 5.562684646268003e-309; }  // 2^−1024
    static R reps100() { return 2.220446049250313e-14; }
    static R rlimit() { return 1e-14; }
};

struct MatDbl : MatRealDbl {
    typedef double T;
    static T add(T a, T b) { return a + b; }
    static T sub(T a, T b) { return a - b; }
    static T mul(T a, T b) { return a * b; }
    static T div(T a, T b) { return a / b; }
    static T divr(T a, R b) { return a / b; }
    static T conj(T a) { return a; }
    static T neg(T a) { return -a; }
    static T real(R a) { return a; }
    static T from_int(int32_t k) { return k; }
    static bool zero(T a) { return a == 0; }
    static bool negative(T a) { return a < 0; }
    static R mag(T a) { return std::fabs(a); }
    static T tsqrt(T a) { return std::sqrt(a); }
    static void clamp_negligible(T *d) {
        if (*d < 0 && -*d < 1e-14) *d = 0;
    }
    static void real_block(T *, T *, T *, int64_t, int64_t, int64_t) {}
};

struct MatCpx : MatRealDbl {
    typedef MatZ T;
    static T add(T a, T b) { return T{a.re + b.re, a.im + b.im}; }
    static T sub(T a, T b) { return T{a.re - b.re, a.im - b.im}; }
    static T mul(T a, T b) { return T{a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re}; }
    static T div(T a, T b) {
        double z[2];
        z_div(a.re, a.im, b.re, b.im, z);
        return T{z[0], z[1]};
    }
    static T divr(T a, R b) { return div(a, T{b, 0}); }
    static T conj(T a) { return T{a.re, -a.im}; }
    static T neg(T a) { return T{-a.re, -a.im}; }
    static T real(R a) { return T{a, 0}; }
    static T from_int(int32_t k) { return T{(double)k, 0}; }
    static bool zero(T a) { return a.re == 0 && a.im == 0; }
    static bool negative(T a) { return a.re < 0; }
    static R mag(T a) {
        double m = std::hypot(a.re, a.im);
        if (std::isinf(m)) err_raise(EN_DOMAIN, 0, 0, "z", 182);
        return m;
    }
    static T tsqrt(T a) {
        static const double HALF[2] = {0.5, 0};
        double z[2];
        z_power(&a.re, HALF, z);
        return T{z[0], z[1]};
    }
    static void clamp_negligible(T *) {}
    // Makes the 2×2 block at k−1, k real by unit phases: row k−1 (its superdiagonal entry),
    // column k−1 (the diagonal entry), row k (the last diagonal entry), each matched on U or V.
    // The closed form's transforms are then real, so U and V stay unitary.
    static void real_block(T *U, T *M, T *V, int64_t m, int64_t n, int64_t k) {
        auto phase = [](T x) { return zero(x) ? T{1, 0} : divr(conj(x), mag(x)); };
        auto scale_row = [&](int64_t r, T p) {
            for (int64_t j = 0; j < n; j++) M[r * n + j] = mul(M[r * n + j], p);
            for (int64_t i = 0; i < m; i++) U[i * m + r] = mul(U[i * m + r], conj(p));
        };
        scale_row(k - 1, phase(M[(k - 1) * n + k]));
        T p = phase(M[(k - 1) * n + k - 1]);
        for (int64_t i = 0; i < m; i++) M[i * n + k - 1] = mul(M[i * n + k - 1], p);
        for (int64_t i = 0; i < n; i++) V[i * n + k - 1] = mul(V[i * n + k - 1], p);
        scale_row(k, phase(M[k * n + k]));
        M[(k - 1) * n + k].im = M[(k - 1) * n + k - 1].im = M[k * n + k].im = 0;
    }
};

// a f b in the thread's decimal context, by value.
template <decQuad *(*F)(decQuad *, const decQuad *, const decQuad *, decContext *)>
inline decQuad matalg_dec_op(const decQuad &a, const decQuad &b) {
    decQuad z;
    return *F(&z, &a, &b, dec_context());
}

struct MatDec {
    typedef decQuad T;
    typedef decQuad R;
    static T add(const T &a, const T &b) { return matalg_dec_op<decQuadAdd>(a, b); }
    static T sub(const T &a, const T &b) { return matalg_dec_op<decQuadSubtract>(a, b); }
    static T mul(const T &a, const T &b) { return matalg_dec_op<decQuadMultiply>(a, b); }
    static T div(const T &a, const T &b) { return matalg_dec_op<decQuadDivide>(a, b); }
    static T divr(const T &a, const R &b) { return div(a, b); }
    static T conj(const T &a) { return a; }
    static T neg(const T &a) {
        T z;
        return *decQuadMinus(&z, &a, dec_context());
    }
    static T real(const R &a) { return a; }
    static T from_int(int32_t k) {
        T z;
        return *decQuadFromInt32(&z, k);
    }
    static bool zero(const T &a) { return !decQuadIsNaN(&a) && decQuadIsZero(&a); }
    static bool negative(const T &a) { return decQuadIsNegative(&a); }
    static R mag(const T &a) {
        T z;
        return *decQuadAbs(&z, &a, dec_context());
    }
    static T tsqrt(const T &a) {
        T z;
        return *dec_sqrt(&z, &a);
    }
    static void clamp_negligible(T *d) {
        if (negative(*d) && rless(neg(*d), decq_make(false, -14, 1))) decQuadZero(d);
    }
    static void real_block(T *, T *, T *, int64_t, int64_t, int64_t) {}
    static R radd(const R &a, const R &b) { return add(a, b); }
    static R rsub(const R &a, const R &b) { return sub(a, b); }
    static R rmul(const R &a, const R &b) { return mul(a, b); }
    static R rdiv(const R &a, const R &b) { return div(a, b); }
    static R rsqrt(const R &a) { return tsqrt(a); }
    static R rhypot(const R &a, const R &b);
    static R rneg(const R &a) { return neg(a); }
    static bool rless(const R &a, const R &b) {
        R c;
        decQuadCompare(&c, &a, &b, dec_context());
        return decQuadIsNegative(&c);
    }
    static bool rzero(const R &a) { return zero(a); }
    static R rnum(double x) {
        R z;
        return *dec_from_double(&z, x);
    }
    static R rcount(uint64_t n) {
        // high 32 bits × 2^32 + low 32 bits, each exact
        R hi, lo, base;
        decQuadFromUInt32(&hi, (uint32_t)(n >> 32));
        decQuadFromUInt32(&lo, (uint32_t)n);
        base = rmul(from_int(65536), from_int(65536));
        return radd(rmul(hi, base), lo);
    }
    static R rmax() {
        R z;
        return *decQuadFromString(&z, "9.999999999999999999999999999999999E+6144", dec_context());
    }
    static R rphi() { return div(from_int(1), rmax()); }
    static R reps100() { return decq_make(false, -31, 1); }
    static R rlimit() { return decq_make(false, -14, 1); }
};

// ---- The linear solver ----

// S: n rows by w columns (w ≥ n), row-major: coefficients then right-hand sides.
template <class A>
bool matalg_tri_solve(typename A::T *S, int64_t n, int64_t w) {
    typedef typename A::T T;
    typedef typename A::R R;
    if (n == 0) return true;
    for (int64_t i = 0; i + 1 < n; i++) {
        matalg_poll(MATALG_SOURCE, 55);
        for (int64_t j = i + 1; j < n; j++)
            if (!A::zero(S[i * w + j])) return false;
    }
    R small = A::rmax(), large = A::rnum(0);
    for (int64_t i = 0; i < n; i++) {
        T *row = S + i * w;
        T e = row[i];
        if (A::zero(e)) return false;
        for (int64_t j = 0; j < i; j++) row[j] = A::div(row[j], e);
        for (int64_t j = n; j < w; j++) row[j] = A::div(row[j], e);
        R a = A::mag(e);
        if (A::rless(a, small)) small = a;
        if (A::rless(large, a)) large = a;
    }
    if (A::rless(small, A::rmul(large, A::reps100()))) return false;
    for (int64_t j = 0; j < n; j++) {
        matalg_poll(MATALG_SOURCE, 89);
        if (j == n - 1) continue;
        for (int64_t q = n; q < w; q++) {
            T g = S[j * w + q];
            if (A::zero(g)) continue;
            for (int64_t k = j + 1; k < n; k++)
                S[k * w + q] = A::sub(S[k * w + q], A::mul(S[k * w + j], g));
        }
    }
    for (int64_t i = 0; i < n; i++) memmove(S + i * (w - n), S + i * w + n, sizeof(T) * (w - n));
    return true;
}

template <class A>
bool matalg_solve(typename A::T *S, int64_t n, int64_t w, typename A::R *s) {
    typedef typename A::T T;
    typedef typename A::R R;
    if (matalg_tri_solve<A>(S, n, w)) return true;
    // Row scales: first the largest magnitude of each row into s.
    R zero = A::rnum(0), most = zero;
    for (int64_t i = 0; i < n; i++) {
        matalg_poll(MATALG_SOURCE, 173);
        R m = zero;
        for (int64_t j = 0; j < n; j++) {
            R a = A::mag(S[i * w + j]);
            if (A::rless(m, a)) m = a;
        }
        if (A::rzero(m)) m = A::rneg(A::rmax());
        s[i] = m;
        if (A::rless(most, m)) most = m;
    }
    bool rooted = !A::rless(most, A::rdiv(A::rsqrt(A::rmax()), A::rcount((uint64_t)n)));
    R floor = rooted ? A::rsqrt(A::rphi()) : A::rphi();
    for (int64_t i = 0; i < n; i++) {
        R sum = zero, m = s[i];
        for (int64_t j = 0; j < n; j++) {
            R a = A::mag(S[i * w + j]);
            if (rooted) a = A::rdiv(a, m);
            sum = A::radd(sum, A::rmul(a, a));
        }
        R v = rooted ? A::rmul(A::rsqrt(A::rsqrt(sum)), A::rsqrt(m)) : A::rsqrt(sum);
        s[i] = A::rless(v, floor) ? floor : v;
    }
    auto ratio = [&](int64_t k, int64_t j) {
        R r = A::rdiv(A::mag(S[k * w + j]), s[k]);
        return rooted ? A::rdiv(r, s[k]) : r;
    };
    R small = A::rmax(), large = zero, one = A::rnum(1);
    for (int64_t j = 0; j < n && j < w; j++) {
        matalg_poll(MATALG_SOURCE, 216);
        R best = zero, o = zero;
        int64_t p = j;
        for (int64_t k = j; k < n; k++) {
            R r = ratio(k, j);
            if (A::rless(best, r)) best = r, p = k;
        }
        for (int64_t l = 0; l < j; l++) {
            R r = ratio(l, j);
            if (A::rless(o, r)) o = r;
        }
        if (A::rzero(best)) return false;
        if (!A::rzero(o) && A::rless(A::rdiv(best, o), A::rlimit())) return false;
        T *rj = S + j * w;
        if (p != j) {
            T *rp = S + p * w;
            for (int64_t c = j; c < w; c++) std::swap(rj[c], rp[c]);
            std::swap(s[p], s[j]);
        }
        R t = A::mag(rj[j]);
        if (A::rless(large, t)) large = t;
        if (A::rless(t, small)) small = t;
        R q = A::rdiv(s[j], rooted ? A::rsqrt(t) : t);
        s[j] = A::rless(q, one) ? one : q;
        T pivot = rj[j];
        for (int64_t c = j; c < w; c++) rj[c] = A::div(rj[c], pivot);
        for (int64_t k = j + 1; k < n; k++) {
            T *rk = S + k * w;
            T f = rk[j];
            if (A::zero(f)) continue;
            for (int64_t c = j + 1; c < w; c++) rk[c] = A::sub(rk[c], A::mul(f, rj[c]));
        }
    }
    if (A::rless(small, A::rmul(large, A::reps100()))) return false;
    for (int64_t r = n - 1; r >= 0; r--) {
        matalg_poll(MATALG_SOURCE, 328);
        for (int64_t q = n; q < w; q++) {
            T g = S[r * w + q];
            if (A::zero(g)) continue;
            for (int64_t i = r - 1; i >= 0; i--)
                S[i * w + q] = A::sub(S[i * w + q], A::mul(S[i * w + r], g));
        }
    }
    for (int64_t i = 0; i < n; i++) memmove(S + i * (w - n), S + i * w + n, sizeof(T) * (w - n));
    return true;
}

// ---- The singular value decomposition ----

// One row's or column's norm for the sort; position and at follow the rows as they move (by
// original index and by place).
template <class R> struct NormRecord {
    R norm;
    int64_t index;     // the row or column of the argument this record sorts
    int64_t position;  // where the row or column of this record's number now is
    int64_t at;        // the original number of the row or column now at this record's place
};

// Larger norms first; equal norms, and a NaN on either side, compare equal.
template <class A> int matalg_norm_desc(const typename A::R &a, const typename A::R &b) {
    if (A::rless(a, b)) return 1;
    if (A::rless(b, a)) return -1;
    return 0;
}

// Records (anything with a norm of A's real type) sorted by matalg_norm_desc, equal keys in
// their order (an insertion sort: stable, in place, and safe with the NaNs that compare equal
// to everything).
template <class A, class Rec> void matalg_sort_norms(Rec *rec, int64_t n) {
    for (int64_t i = 1; i < n; i++) {
        Rec x = rec[i];
        int64_t j = i;
        while (j > 0 && matalg_norm_desc<A>(x.norm, rec[j - 1].norm) < 0) {
            rec[j] = rec[j - 1];
            j--;
        }
        rec[j] = x;
    }
}

// A plane transform built from (a, b): c = a ÷ ρ, s = b ÷ ρ with ρ = hypot(|a|, |b|).
template <class A> struct MatPlane {
    typename A::T c, s, rho;
};

template <class A> MatPlane<A> matalg_plane(const typename A::T &a, const typename A::T &b) {
    typename A::R rho = A::rhypot(A::mag(a), A::mag(b));
    return MatPlane<A>{A::divr(a, rho), A::divr(b, rho), A::real(rho)};
}

// (x, y) ← (k11·x + k12·y, k21·x + k22·y) over n pairs, stride apart.
template <class A>
void matalg_pairs(typename A::T *x, typename A::T *y, int64_t n, int64_t stride,
                  const typename A::T &k11, const typename A::T &k12, const typename A::T &k21,
                  const typename A::T &k22) {
    for (int64_t i = 0; i < n; i++, x += stride, y += stride) {
        typename A::T u = *x, v = *y;
        *x = A::add(A::mul(k11, u), A::mul(k12, v));
        *y = A::add(A::mul(k21, u), A::mul(k22, v));
    }
}

// The transform itself (G, or F when reflect) on a pair of rows or columns of A or V:
// (c̄·p + s̄·q, ∓s·p ± c·q).
template <class A>
void matalg_apply(typename A::T *x, typename A::T *y, int64_t n, int64_t stride,
                  const MatPlane<A> &p, bool reflect) {
    typename A::T c = reflect ? A::neg(p.c) : p.c, s = reflect ? p.s : A::neg(p.s);
    matalg_pairs<A>(x, y, n, stride, A::conj(p.c), A::conj(p.s), s, c);
}

// Its match on two columns of U: (c·x + s·y, ∓s̄·x ± c̄·y).
template <class A>
void matalg_match(typename A::T *x, typename A::T *y, int64_t n, int64_t stride,
                  const MatPlane<A> &p, bool reflect) {
    typename A::T c = A::conj(p.c), s = A::conj(p.s);
    if (reflect) c = A::neg(c);
    else s = A::neg(s);
    matalg_pairs<A>(x, y, n, stride, p.c, p.s, s, c);
}

// The identity of order n into M.
template <class A> void matalg_identity(typename A::T *M, int64_t n) {
    for (int64_t i = 0; i < n; i++)
        for (int64_t j = 0; j < n; j++) M[i * n + j] = A::from_int(i == j);
}

// Sorts k lines (rows: stride 1 within a line of len items, lines n apart; columns the other
// way) by their norms, largest first; each exchange of lines i and j exchanges columns i and
// j of X (order k).
template <class A>
void matalg_sort_lines(typename A::T *M, int64_t k, int64_t len, int64_t line_step,
                       int64_t item_step, typename A::T *X, NormRecord<typename A::R> *rec) {
    for (int64_t i = 0; i < k; i++) {
        typename A::R norm = A::rnum(0);
        for (int64_t j = 0; j < len; j++)
            norm = A::rhypot(norm, A::mag(M[i * line_step + j * item_step]));
        rec[i].norm = norm;
        rec[i].index = i;
    }
    matalg_sort_norms<A>(rec, k);
    for (int64_t i = 0; i < k; i++) rec[i].position = rec[i].at = i;
    for (int64_t p = 0; p < k; p++) {
        int64_t from = rec[p].index, j = rec[from].position;
        if (j == p) continue;
        for (int64_t t = 0; t < len; t++)
            std::swap(M[p * line_step + t * item_step], M[j * line_step + t * item_step]);
        for (int64_t r = 0; r < k; r++) std::swap(X[r * k + p], X[r * k + j]);
        int64_t moved = rec[p].at;
        rec[p].at = from;
        rec[j].at = moved;
        rec[from].position = p;
        rec[moved].position = j;
    }
}

// The closed form of the 2×2 block at rows and columns k−1, k.
template <class A>
void matalg_svd_2x2(typename A::T *U, typename A::T *M, typename A::T *V, int64_t m, int64_t n,
                    int64_t k) {
    typedef typename A::T T;
    if (A::zero(M[(k - 1) * n + k])) return;
    A::real_block(U, M, V, m, n, k);
    T f = M[(k - 1) * n + k - 1], g = M[(k - 1) * n + k], h = M[k * n + k];
    T one = A::from_int(1), half = A::real(A::rnum(0.5)), four = A::from_int(4);
    T hg = A::add(h, g), hfg = A::sub(A::sub(h, f), g);
    T P = A::sub(A::neg(A::mul(hg, hfg)), A::mul(A::sub(hg, f), f));
    T Q = A::sub(A::add(A::mul(hg, h), A::mul(hfg, g)), A::mul(A::sub(f, g), f));
    T D = A::add(A::mul(Q, Q), A::mul(A::mul(A::mul(four, h), g), P));
    A::clamp_negligible(&D);
    T r = A::tsqrt(D);
    T tau = A::mul(A::div(A::sub(r, Q), P), half);
    T ups = A::div(A::neg(A::mul(tau, f)), A::sub(A::mul(tau, hfg), h));
    T tau1 = A::sub(one, tau), ups1 = A::sub(one, ups);
    typename A::R rho1 = A::rhypot(A::mag(tau), A::mag(tau1));
    typename A::R rho2 = A::rhypot(A::mag(ups), A::mag(ups1));
    T w = A::divr(tau, rho1), a = A::divr(tau1, rho1);
    T u = A::divr(ups, rho2), v = A::divr(ups1, rho2);
    M[(k - 1) * n + k - 1] = A::add(A::mul(A::add(A::mul(w, g), A::mul(a, h)), v),
                                     A::mul(A::mul(w, f), u));
    M[(k - 1) * n + k] = A::from_int(0);
    M[k * n + k] = A::add(A::mul(A::sub(A::mul(a, g), A::mul(w, h)), A::neg(u)),
                          A::mul(A::mul(a, f), v));
    matalg_pairs<A>(U + k - 1, U + k, m, m, w, a, a, A::neg(w));
    matalg_pairs<A>(V + k - 1, V + k, n, n, u, v, v, A::neg(u));
}

// Whether e is negligible beside the diagonal entries a and d: (|d| + |e|) − |d| = 0 and
// (|e| + |a|) − |a| = 0.
template <class A>
bool matalg_negligible(const typename A::T &e, const typename A::T &a, const typename A::T &d) {
    typename A::R me = A::mag(e), ma = A::mag(a), md = A::mag(d);
    return A::rzero(A::rsub(A::radd(md, me), md)) && A::rzero(A::rsub(A::radd(me, ma), ma));
}

// d, made non-negative (its real part for complex); *flip says whether it was negated.
template <class A> typename A::T matalg_unflip(typename A::T d, bool *flip) {
    *flip = A::negative(d);
    return *flip ? A::neg(d) : d;
}

// Sweeps of column and row rotations over the bidiagonal block, rows t … kr, columns t … kc.
template <class A>
bool matalg_svd_sweep(typename A::T *U, typename A::T *M, typename A::T *V, int64_t kr,
                      int64_t kc, int64_t m, int64_t n, uint32_t limit) {
    typedef typename A::T T;
    if (limit == 0) return false;
    int64_t t = 0;
    uint32_t pairs = 0;
    bool ok = true, flip = false;
    for (;;) {
        if (kr - t == 1 && kr == kc) {
            matalg_svd_2x2<A>(U, M, V, m, n, kr);
            return ok;
        }
        if (kc <= t) return ok;
        bool bulge = false;
        for (int64_t i = t; i < kc; i++) {
            matalg_poll(MATALG_SOURCE, 835);
            T &a = M[i * n + i], &b = M[i * n + i + 1];
            if (A::zero(b)) continue;
            MatPlane<A> p = matalg_plane<A>(a, b);
            a = p.rho;
            b = A::from_int(0);
            if (i < kr) {
                T &x = M[(i + 1) * n + i], &y = M[(i + 1) * n + i + 1];
                x = A::add(A::mul(A::conj(p.c), x), A::mul(A::conj(p.s), y));  // the bulge
                if (!A::zero(x)) bulge = true;
                y = matalg_unflip<A>(A::mul(p.c, y), &flip);
            } else {
                kc--;
            }
            matalg_apply<A>(V + i, V + i + 1, n, n, p, flip);
        }
        if (!bulge || kr <= t) return ok;
        bool clean = true;
        for (int64_t i = t; i < kr; i++) {
            matalg_poll(MATALG_SOURCE, 892);
            T &a = M[i * n + i], &b = M[(i + 1) * n + i];
            if (A::zero(b)) continue;
            MatPlane<A> p = matalg_plane<A>(a, b);
            a = p.rho;
            b = A::from_int(0);
            if (kc <= i) {
                kr--;
                matalg_match<A>(U + i, U + i + 1, m, m, p, true);
                continue;
            }
            T &x = M[i * n + i + 1], &y = M[(i + 1) * n + i + 1];
            x = A::add(A::mul(A::conj(p.c), x), A::mul(A::conj(p.s), y));
            y = matalg_unflip<A>(A::mul(p.c, y), &flip);
            matalg_match<A>(U + i, U + i + 1, m, m, p, flip);
            if (!matalg_negligible<A>(x, a, y)) {
                clean = false;
                continue;
            }
            x = A::from_int(0);
            if (i == t) {
                t++;
            } else {
                if (!matalg_svd_sweep<A>(U, M, V, i, i, m, n, limit - pairs)) ok = false;
                t = i + 1;
            }
        }
        if (clean) return ok;
        if (++pairs == limit) return false;
    }
}

// A sweep-pair limit set by tests (0: the rule's (min(m, n) + 10) × 30).
extern uint32_t matalg_svd_limit_hook;

// U (m×m), A (m×n, into Σ) and V (n×n); rec has room for max(m, n) records. True when the
// sweeps converged. min(m, n) must not be 0 for the sweeps; such a matrix is only sorted.
template <class A>
bool matalg_svd(typename A::T *U, typename A::T *M, typename A::T *V, int64_t m, int64_t n,
                NormRecord<typename A::R> *rec) {
    matalg_identity<A>(U, m);
    matalg_identity<A>(V, n);
    matalg_sort_lines<A>(M, m, n, n, 1, U, rec);
    matalg_sort_lines<A>(M, n, m, 1, n, V, rec);
    int64_t k = m < n ? m : n;
    if (k == 0) return true;
    for (int64_t o = 0; o < k; o++) {
        for (int64_t r = o + 1; r < m; r++) {
            matalg_poll(MATALG_SOURCE, 1104);
            if (A::zero(M[r * n + o])) continue;
            MatPlane<A> p = matalg_plane<A>(M[o * n + o], M[r * n + o]);
            M[o * n + o] = p.rho;
            M[r * n + o] = A::from_int(0);
            matalg_apply<A>(M + o * n + o + 1, M + r * n + o + 1, n - o - 1, 1, p, true);
            matalg_match<A>(U + o, U + r, m, m, p, true);
        }
        for (int64_t c = o + 2; c < n; c++) {
            matalg_poll(MATALG_SOURCE, 1145);
            if (A::zero(M[o * n + c])) continue;
            MatPlane<A> p = matalg_plane<A>(M[o * n + o + 1], M[o * n + c]);
            M[o * n + o + 1] = p.rho;
            M[o * n + c] = A::from_int(0);
            matalg_apply<A>(M + (o + 1) * n + o + 1, M + (o + 1) * n + c, m - o - 1, n, p, true);
            matalg_apply<A>(V + o + 1, V + c, n, n, p, true);
        }
    }
    uint32_t limit = matalg_svd_limit_hook ? matalg_svd_limit_hook : (uint32_t)((k + 10) * 30);
    return matalg_svd_sweep<A>(U, M, V, m - 1 < n ? m - 1 : n, m < n - 1 ? m : n - 1, m, n,
                               limit);
}
