// I-beam 8417: eigenvalues and eigenvectors of a square matrix in complex arithmetic, by the
// shifted QR algorithm on the complex QR factorisation matalg_qr_givens.
//
// Plan:
//  - The argument is copied into the eigenvalue item as a full n×n complex matrix; the
//    eigenvector matrix and two n² work vectors complete the four areas the work needs, and
//    nothing is allocated while it runs. The item is cut down to the n eigenvalues at the end.
//  - The matrix is first permuted symmetrically by the difference of its row and column sums
//    (largest first, equal keys in row order), then brought to Hessenberg form by elimination
//    with pivoting; the transformations are accumulated.
//  - QR steps come in batches of six; the three areas of matrix, scratch and accumulated
//    transformation change roles at every step, so each is back in its place after a batch.
//    The shift is the eigenvalue of the trailing 2×2 block nearest its last entry, now and then
//    one from the bottom determinants, and after every ninth step without progress a small
//    real exceptional shift. After each batch the subdiagonal is examined from the bottom;
//    the iteration ends when all of it is negligible (flag 1) or after 20n batches (flag 0).
//  - The eigenvectors of the final triangular matrix are found by back substitution (a
//    repeated eigenvalue takes the vector of the earlier one), carried back by the accumulated
//    transformation, and scaled to unit length with their largest entry real and positive.
//    Imaginary parts within 1E¯14 of the magnitude become exactly 0.
//
// Routines: darith_eigen, darith_eigen_qr (ordering, Hessenberg form, batches of shifted QR steps,
// eigenvectors by back substitution), the test hook darith_eigen_batch_hook.
#include <cmath>
#include <cstring>

#include "decimal/matalg.h"
#include "kernels/fpx.h"
#include "matalg_template.h"
#include "memory/acc.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/util.h"
#include "scalar/sf.h"

uint32_t darith_eigen_batch_hook = 0;

namespace {

typedef MatZ EIGEN_Z;
typedef MatCpx C;

const char EIGEN_SOURCE[] = "darith";
const double NEGLIGIBLE = 1e-14;

// The largest of the parts' magnitudes.
double mx(const EIGEN_Z &z) { return std::fmax(std::fabs(z.re), std::fabs(z.im)); }

// An ordering key: row sum minus column sum, and the row.
struct EigenKey {
    double norm;
    double index;
};

// Z = X × Y, all n×n.
void eigen_product(EIGEN_Z *out, const EIGEN_Z *X, const EIGEN_Z *Y, int64_t n) {
    for (int64_t i = 0; i < n; i++) {
        for (int64_t j = 0; j < n; j++) {
            EIGEN_Z sum{0, 0};
            for (int64_t k = 0; k < n; k++) sum = C::add(sum, C::mul(X[i * n + k], Y[k * n + j]));
            out[i * n + j] = sum;
        }
    }
}

void shift_diagonal(EIGEN_Z *M, int64_t n, const EIGEN_Z &sigma) {
    for (int64_t i = 0; i < n; i++) M[i * n + i] = C::add(M[i * n + i], sigma);
}

// Of the two candidates, the one nearer to d: the second unless it lies strictly farther.
EIGEN_Z nearer(const EIGEN_Z &first, const EIGEN_Z &second, const EIGEN_Z &d) {
    return C::rless(C::mag(C::sub(first, d)), C::mag(C::sub(second, d))) ? first : second;
}

// The shift of a step (w steps since N last changed, r batches done).
EIGEN_Z choose_shift(const EIGEN_Z *A, int64_t n, int64_t N, int64_t w, int64_t r, double mean) {
    if (w % 10 == 9) {
        double f = 0.5 * (double)((r % 11) - 5) + (double)((w % 7) - 3);
        return EIGEN_Z{mean * f * (double)(w / 10 + 1) * std::ldexp(1.0, -40), 0};
    }
    EIGEN_Z half{0.5, 0};
    if (w % 60 < 20) {
        int64_t k = n - N - 2;
        EIGEN_Z a = A[k * n + k], b = A[k * n + k + 1], c = A[(k + 1) * n + k], d = A[(k + 1) * n + k + 1];
        EIGEN_Z amd = C::sub(a, d);
        EIGEN_Z s = C::tsqrt(C::add(C::mul(EIGEN_Z{0.25, 0}, C::mul(amd, amd)), C::mul(b, c)));
        EIGEN_Z mid = C::mul(C::add(a, d), half);
        return nearer(C::add(mid, s), C::sub(mid, s), d);
    }
    if (w % 60 < 40 && n - N >= 4) {
        auto at = [&](int64_t i, int64_t j) { return A[i * n + j]; };
        EIGEN_Z d1 = C::sub(C::mul(at(n - 2, n - 2), at(n - 1, n - 1)), C::mul(at(n - 2, n - 1), at(n - 1, n - 2)));
        EIGEN_Z d2 = C::sub(C::mul(at(n - 3, n - 3), at(n - 2, n - 2)), C::mul(at(n - 3, n - 2), at(n - 2, n - 3)));
        EIGEN_Z S = C::add(d1, d2), T = C::mul(EIGEN_Z{1.5, 0}, S);
        EIGEN_Z s = C::tsqrt(C::sub(C::mul(T, T), C::mul(EIGEN_Z{4, 0}, C::mul(S, S))));
        EIGEN_Z c1 = C::mul(C::add(T, s), half), c2 = C::mul(C::sub(T, s), half), last = at(n - 1, n - 1);
        if (w % 80 < 40) return nearer(c1, c2, last);
        return C::rless(C::mag(C::sub(c2, last)), C::mag(C::sub(c1, last))) ? c1 : c2;
    }
    return EIGEN_Z{0, 0};
}

// Sets the negligible subdiagonal entries at the bottom to 0; answers how many there are.
int64_t negligible_tail(EIGEN_Z *A, int64_t n) {
    int64_t N = 0;
    for (int64_t k = n - 2; k >= 0; k--) {
        EIGEN_Z &e = A[(k + 1) * n + k];
        double d = C::mag(A[(k + 1) * n + k + 1]);
        if (C::mag(e) + d - d != 0) break;
        e = EIGEN_Z{0, 0};
        N++;
    }
    return N;
}

// Step 1: the symmetric permutation by row sum minus column sum; the accumulator P starts as
// its permutation matrix. Answers the mean magnitude of the entries.
double order_rows(EIGEN_Z *A, EIGEN_Z *scratch, EIGEN_Z *P, EIGEN_Z *keys_area, int64_t n) {
    EigenKey *keys = reinterpret_cast<EigenKey *>(keys_area);
    double total = 0;
    for (int64_t i = 0; i < n; i++) {
        double r = 0, c = 0;
        for (int64_t j = 0; j < n; j++) {
            r += C::mag(A[i * n + j]);
            c += C::mag(A[j * n + i]);
        }
        keys[i] = EigenKey{r - c, (double)i};
        total += r;
    }
    matalg_sort_norms<MatDbl>(keys, n);
    for (int64_t k = 0; k < n; k++)
        for (int64_t h = 0; h < n; h++)
            scratch[k * n + h] = A[(int64_t)keys[k].index * n + (int64_t)keys[h].index];
    memcpy(A, scratch, sizeof(EIGEN_Z) * (size_t)(n * n));
    for (int64_t i = 0; i < n * n; i++) P[i] = EIGEN_Z{0, 0};
    for (int64_t j = 0; j < n; j++) P[(int64_t)keys[j].index * n + j] = EIGEN_Z{1, 0};
    return total / (double)(n * n);
}

void swap_columns(EIGEN_Z *M, int64_t n, int64_t a, int64_t b) {
    for (int64_t i = 0; i < n; i++) std::swap(M[i * n + a], M[i * n + b]);
}

// Step 2: Hessenberg form by elimination with pivoting, accumulated in P.
void hessenberg(EIGEN_Z *A, EIGEN_Z *P, int64_t n) {
    for (int64_t c = 0; c + 2 <= n; c++) {
        matalg_poll(EIGEN_SOURCE, 1345);
        int64_t u = c + 1, p = u;
        for (int64_t i = u + 1; i < n; i++)
            if (mx(A[i * n + c]) > mx(A[p * n + c])) p = i;
        if (p != u) {
            for (int64_t j = c; j < n; j++) std::swap(A[p * n + j], A[u * n + j]);
            swap_columns(A, n, p, u);
            swap_columns(P, n, p, u);
        }
        if (mx(A[u * n + c]) == 0) continue;
        EIGEN_Z x = A[u * n + c];
        for (int64_t i = u + 1; i < n; i++) {
            matalg_poll(EIGEN_SOURCE, 1376);
            if (mx(A[i * n + c]) == 0) continue;
            EIGEN_Z y = C::div(A[i * n + c], x);
            A[i * n + c] = y;
            for (int64_t j = u; j < n; j++) A[i * n + j] = C::sub(A[i * n + j], C::mul(y, A[u * n + j]));
            for (int64_t j = 0; j < n; j++) {
                A[j * n + u] = C::add(A[j * n + u], C::mul(y, A[j * n + i]));
                P[j * n + u] = C::add(P[j * n + u], C::mul(y, P[j * n + i]));
            }
        }
    }
    for (int64_t i = 2; i < n; i++)
        for (int64_t j = 0; j < i - 1; j++) A[i * n + j] = EIGEN_Z{0, 0};
}

// Step 4: the eigenvectors of the triangular T into X, then V = P × X, normalised.
void eigenvectors(const EIGEN_Z *T, EIGEN_Z *X, const EIGEN_Z *P, EIGEN_Z *V, int64_t n) {
    for (int64_t i = 0; i < n; i++) C::mag(T[i * n + i]);
    for (int64_t i = 0; i < n; i++) {
        matalg_poll(EIGEN_SOURCE, 1565);
        for (int64_t j = 0; j < n; j++) X[j * n + i] = EIGEN_Z{j == i ? 1.0 : 0.0, 0};
        double tii = C::mag(T[i * n + i]);
        for (int64_t k = i - 1; k >= 0; k--) {
            EIGEN_Z D{0, 0};
            for (int64_t j = k + 1; j <= i; j++) D = C::add(D, C::mul(T[k * n + j], X[j * n + i]));
            EIGEN_Z delta = C::sub(T[i * n + i], T[k * n + k]);
            if (C::mag(delta) <= NEGLIGIBLE * tii) {
                if (C::mag(D) < NEGLIGIBLE) {
                    X[k * n + i] = EIGEN_Z{1, 0};
                    continue;
                }
                for (int64_t j = 0; j <= i; j++) X[j * n + i] = X[j * n + k];
                break;
            }
            X[k * n + i] = C::div(D, delta);
        }
    }
    for (int64_t i = 0; i < n; i++) {
        matalg_poll(EIGEN_SOURCE, 1597);
        for (int64_t j = 0; j < n; j++) {
            EIGEN_Z sum{0, 0};
            for (int64_t k = 0; k < n; k++) sum = C::add(sum, C::mul(P[i * n + k], X[k * n + j]));
            V[i * n + j] = sum;
        }
    }
    for (int64_t j = 0; j < n; j++) {
        matalg_poll(EIGEN_SOURCE, 1611);
        double rho = 0, most = -1;
        EIGEN_Z m{0, 0};
        for (int64_t i = 0; i < n; i++) {
            double a = C::mag(V[i * n + j]);
            rho = std::hypot(rho, a);
            if (a > most) most = a, m = V[i * n + j];
        }
        if (rho == 0) continue;
        EIGEN_Z scale = C::mul(EIGEN_Z{rho, 0}, C::divr(m, C::mag(m)));
        for (int64_t i = 0; i < n; i++) {
            EIGEN_Z &v = V[i * n + j];
            v = C::div(v, scale);
            if (z_tolerant_equal(1, 0, 1, v.im, NEGLIGIBLE)) v.im = 0;
        }
    }
}

}  // namespace

// W (count×n) = Q R by plane reflections: Q (count×count) unitary, W overwritten with R.
void matalg_qr_givens(MatZ *Q, MatZ *W, int64_t count, int64_t n) {
    matalg_identity<C>(Q, count);
    for (int64_t i = 0; i < n; i++) {
        for (int64_t j = i + 1; j < count; j++) {
            EIGEN_Z b = W[j * n + i];
            if (C::zero(b)) continue;
            MatPlane<C> p = matalg_plane<C>(W[i * n + i], b);
            W[i * n + i] = C::add(C::mul(C::conj(p.c), W[i * n + i]), C::mul(C::conj(p.s), b));
            W[j * n + i] = EIGEN_Z{0, 0};
            matalg_apply<C>(W + i * n + i + 1, W + j * n + i + 1, n - i - 1, 1, p, true);
            matalg_match<C>(Q + i, Q + j, count, count, p, true);
        }
    }
}

bool darith_eigen_qr(MatZ *V, MatZ *A, MatZ *W1, MatZ *W2, int64_t n) {
    if (n == 0) return true;
    double mean = order_rows(A, W1, W2, V, n);
    EIGEN_Z *M = A, *S = W1, *P = W2;
    hessenberg(M, P, n);
    bool converged = true;
    if (n >= 2) {
        converged = false;
        int64_t N = 0, prev = 0, w = -1, limit = darith_eigen_batch_hook ? darith_eigen_batch_hook : 20 * n;
        for (int64_t r = 0; r < limit;) {
            for (int step = 0; step < 6; step++) {
                matalg_poll(EIGEN_SOURCE, 1407);
                w = N == prev ? w + 1 : 0;
                prev = N;
                EIGEN_Z sigma = choose_shift(M, n, N, w, r, mean);
                shift_diagonal(M, n, C::neg(sigma));
                matalg_qr_givens(V, M, n, n);
                eigen_product(S, M, V, n);
                shift_diagonal(S, n, sigma);
                eigen_product(M, P, V, n);
                EIGEN_Z *t = M;
                M = S;
                S = P;
                P = t;
            }
            N = negligible_tail(M, n);
            if (N == n - 1) {
                converged = true;
                break;
            }
            r++;
        }
    }
    eigenvectors(M, S, P, V, n);
    for (int64_t k = 0; k < n; k++) {
        EIGEN_Z l = M[k * n + k];
        if (z_tolerant_equal(l.re, l.im, l.re, 0, NEGLIGIBLE)) l.im = 0;
        M[k] = l;
    }
    return converged;
}

void darith_eigen() {
    fp_clear_exceptions();
    Accessor ra;
    acc_open(&ra, &Rarg(), 0);
    int64_t n = 1;
    if (ra.rank == 1) {
        if (ra.shape[0] == 0) {
            sf_reg_drop(REG_RARG);
            Rslt() = ws_word(ws_alloc_array(ET_POINTER, 1, 2));
            Word *e = ws_alloc_array(ET_COMPLEX, 1, 0);
            ws_array_data(ws_ptr(Rslt()))[0] = ws_word(e);
            Word *v = pk_alloc_matrix(ET_COMPLEX, 0, 0);
            ws_array_data(ws_ptr(Rslt()))[1] = ws_word(v);
            return;
        }
        if (ra.shape[0] != 1) err_raise(EN_DOMAIN, 0, 0, EIGEN_SOURCE, 1662);
    } else if (ra.rank == 2) {
        if (ra.shape[0] != ra.shape[1]) err_raise(EN_DOMAIN, 0, 0, EIGEN_SOURCE, 1659);
        n = ra.shape[0];
    } else if (ra.rank != 0) {
        err_raise(EN_RANK, 0, 0, EIGEN_SOURCE, 1657);
    }
    int64_t nn = (int64_t)mul_checked((uint64_t)n, (uint64_t)n);
    acc_set_target(&ra, &Rarg(), ET_COMPLEX, 0);
    // The four areas keep their type until the work is done: a compaction caused by a later
    // allocation squeezes every simple array no root holds, and these are items of vectors.
    LocalRoot copy;
    roots_link(&copy);
    Word *c = ws_alloc_array(ET_COMPLEX, 1, nn);
    c[2] |= TF_KEEP_TYPE;
    copy.value = ws_word(c);
    EIGEN_Z *out = reinterpret_cast<EIGEN_Z *>(ws_array_data(c));
    for (int64_t i = 0; i < nn; i++) {
        acc_next(&ra);
        memcpy(&out[i], ra.item, sizeof(EIGEN_Z));
    }
    sf_reg_drop(REG_RARG);
    Rslt() = ws_word(ws_alloc_array(ET_POINTER, 1, 3));
    ws_array_data(ws_ptr(Rslt()))[0] = copy.value;
    copy.value = 0;
    roots_unlink(&copy);
    Word *v = pk_alloc_matrix(ET_COMPLEX, n, n);
    v[2] |= TF_KEEP_TYPE;
    ws_array_data(ws_ptr(Rslt()))[1] = ws_word(v);
    reg_ctx.regs[REG_WORK].value = ws_word(ws_alloc_array(ET_POINTER, 1, 2));
    for (int i = 0; i < 2; i++) {
        Word *w = ws_alloc_array(ET_COMPLEX, 1, nn);
        w[2] |= TF_KEEP_TYPE;
        ws_array_data(ws_ptr(reg_ctx.regs[REG_WORK].value))[i] = ws_word(w);
    }
    Word *z = ws_ptr(Rslt()), *work = ws_ptr(reg_ctx.regs[REG_WORK].value);
    auto data = [](Word *items, int i) {
        return reinterpret_cast<EIGEN_Z *>(ws_array_data(ws_ptr(ws_array_data(items)[i])));
    };
    bool converged = darith_eigen_qr(data(z, 1), data(z, 0), data(work, 0), data(work, 1), n);
    Word *flag = acc_bool_scalar(converged);
    z = ws_ptr(Rslt());
    ws_array_data(z)[2] = ws_word(flag);
    for (int i = 0; i < 2; i++) ws_ptr(ws_array_data(z)[i])[2] &= ~TF_KEEP_TYPE;
    vector_truncate(ws_ptr(ws_array_data(z)[0]), n);
    sf_reg_drop(REG_WORK);
    sf_post_fp_domain();
}
