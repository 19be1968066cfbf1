// ⌹: matrix inverse (monadic) and matrix divide (dyadic), by the solver of matalg_template.h.
//
// Plan:
//  - Both arguments are viewed as matrices (a vector as one column, a scalar as 1×1): R is d
//    rows by c columns, L f rows by e columns; the monadic L is the identity of order d,
//    never built. f must equal d and c may not exceed d. More rows than columns solve the
//    normal equations Rᴴ·R X = Rᴴ·L (least squares).
//  - The working type W is complex when either argument is, else decimal128 under ⎕FR 1287,
//    else double. The augmented system (c rows, c+e columns) is built inside the result block
//    itself, solved there in place, and the block is then cut down to the c×e solution: one
//    allocation serves as work matrix and result. Temporaries exist only for the normal
//    equations of an argument whose type is not W.
//  - A refused system is DOMAIN ERROR (darith 1149 double, 1137 complex, 1143 decimal); an
//    overflow, division by zero or invalid operation met on the way is DOMAIN ERROR through
//    the scalar engine's status checks (nans 11, or 49 for the decimal status). The flags and
//    the decimal status are left clear on every way out.
//
// Routines: prim_matrix_divide, matalg_build_system (the augmented system built in the result
// block, solved in place, the block cut down to the solution; the normal equations of
// overdetermined systems); matalg_poll_hook, the test hook of the interrupt checks.
#include <cstring>

#include "decimal/matalg.h"
#include "matalg_template.h"
#include "memory/acc.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/util.h"
#include "kernels/fpx.h"
#include "scalar/sf.h"

void (*matalg_poll_hook)(int line) = nullptr;

namespace {

const char MATDIVIDE_SOURCE[] = "darith";

// The argument a must be a simple numeric array of rank 2 at most.
void check_argument(const Word *a, int domain_line, int rank_line) {
    if (ws_kind(a) != BK_SIMPLE || !(ElementTypeInfoTable[ws_elem_type(a)].flags & ETF_NUMERIC))
        err_raise(EN_DOMAIN, 0, 0, MATDIVIDE_SOURCE, domain_line);
    if (ws_rank(a) > 2) err_raise(EN_RANK, 0, 0, MATDIVIDE_SOURCE, rank_line);
}

// Rows and columns of a viewed as a matrix.
void matrix_view(const Word *a, int64_t *rows, int64_t *cols) {
    int rank = ws_rank(a);
    *rows = rank ? a[3] : 1;
    *cols = rank == 2 ? a[4] : 1;
}

// n items read through acc into out.
template <class T> void read_items(Accessor *acc, T *out, int64_t n) {
    for (int64_t i = 0; i < n; i++) {
        acc_next(acc);
        memcpy(&out[i], acc->item, sizeof(T));
    }
}

// The argument open in acc (rows × cols) as items of W: its own data when it already has
// W's type, else a temporary converted into root (LIMIT ERROR pockutil 330 for its size).
template <class A>
void as_working(Accessor *acc, LocalRoot *root, int type, int64_t rows, int64_t cols) {
    if (acc->elem_type == type) return;
    Word *p = pk_alloc_matrix(type, rows, cols);
    root->value = ws_word(p);
    read_items(acc, reinterpret_cast<typename A::T *>(ws_array_data(p)), rows * cols);
}

// The augmented system into S (c rows of c+e items): the arguments' rows when f = c, the normal
// equations when f > c. l is null for the monadic form.
template <class A>
void matalg_build_system(Accessor *ra, Accessor *la, int64_t f, int64_t c, int64_t e) {
    typedef typename A::T T;
    int type = ra->target_type;
    int64_t w = c + e;
    T zero = A::from_int(0), one = A::from_int(1);
    if (f == c) {
        T *S = reinterpret_cast<T *>(ws_array_data(ws_ptr(Rslt())));
        for (int64_t i = 0; i < c; i++) {
            read_items(ra, S + i * w, c);
            if (la) {
                read_items(la, S + i * w + c, e);
            } else {
                for (int64_t j = 0; j < e; j++) S[i * w + c + j] = j == i ? one : zero;
            }
        }
        return;
    }
    LocalRoot rt, lt;
    roots_link(&rt);
    roots_link(&lt);
    as_working<A>(ra, &rt, type, f, c);
    if (la) as_working<A>(la, &lt, type, f, e);
    // Nothing allocates from here on: the addresses stay.
    T *S = reinterpret_cast<T *>(ws_array_data(ws_ptr(Rslt())));
    const T *R = reinterpret_cast<const T *>(rt.value ? ws_array_data(ws_ptr(rt.value))
                                                      : ws_array_data(ws_ptr(Rarg())));
    const T *L = nullptr;
    if (la) {
        L = reinterpret_cast<const T *>(lt.value ? ws_array_data(ws_ptr(lt.value))
                                                 : ws_array_data(ws_ptr(Larg())));
    }
    for (int64_t i = 0; i < c; i++) {
        for (int64_t j = i; j < c; j++) {
            T sum = zero;
            for (int64_t k = 0; k < f; k++)
                sum = A::add(sum, A::mul(A::conj(R[k * c + i]), R[k * c + j]));
            S[i * w + j] = sum;
            if (j != i) S[j * w + i] = A::conj(sum);
        }
        for (int64_t q = 0; q < e; q++) {
            if (!L) {
                S[i * w + c + q] = A::conj(R[q * c + i]);
                continue;
            }
            T sum = zero;
            for (int64_t k = 0; k < f; k++)
                sum = A::add(sum, A::mul(A::conj(R[k * c + i]), L[k * e + q]));
            S[i * w + c + q] = sum;
        }
    }
    slot_release(&lt.value);
    slot_release(&rt.value);
    roots_unlink(&lt);
    roots_unlink(&rt);
}

// Builds and solves the system in W; false when the solver refuses it.
template <class A>
bool build_and_solve(Accessor *ra, Accessor *la, int64_t f, int64_t c, int64_t e) {
    matalg_build_system<A>(ra, la, f, c, e);
    auto *S = reinterpret_cast<typename A::T *>(ws_array_data(ws_ptr(Rslt())));
    auto *s = reinterpret_cast<typename A::R *>(ws_array_data(ws_ptr(reg_ctx.regs[REG_WORK].value)));
    return matalg_solve<A>(S, c, c + e, s);
}

}  // namespace

void prim_matrix_divide() {
    Word *r = ws_ptr(Rarg());
    check_argument(r, 1077, 1083);
    int64_t d, c, f, e;
    matrix_view(r, &d, &c);
    int rank = 0;
    int64_t shape[2];
    if (ws_rank(r) == 2) shape[rank++] = c;
    bool monadic = Larg() == 0;
    int type = ws_elem_type(r);
    if (monadic) {
        f = e = d;
        if (ws_rank(r) != 0) shape[rank++] = d;
    } else {
        Word *l = ws_ptr(Larg());
        check_argument(l, 1095, 1099);
        matrix_view(l, &f, &e);
        if (ws_rank(l) == 2) shape[rank++] = e;
        if (ws_elem_type(l) == ET_COMPLEX) type = ET_COMPLEX;
    }
    if (f != d || c > d) err_raise(EN_LENGTH, 0, 0, MATDIVIDE_SOURCE, 1114);
    int W = type == ET_COMPLEX ? ET_COMPLEX : quad_fr() == 1287 ? ET_DEC128 : ET_DOUBLE;
    int64_t count = (int64_t)mul_checked((uint64_t)c, (uint64_t)(c + e));
    Accessor ra, la;
    acc_open(&ra, &Rarg(), 0);
    acc_set_target(&ra, &Rarg(), W, 0);
    if (!monadic) {
        acc_open(&la, &Larg(), 0);
        acc_set_target(&la, &Larg(), W, 0);
    }
    Word *z = ws_alloc_array(W, rank, count);
    Rslt() = ws_word(z);
    if (rank == 2) {
        z[3] = c;
        z[4] = c + e;  // the augmented width while the system is solved
    } else if (rank == 1) {
        z[3] = shape[0];
    }
    reg_ctx.regs[REG_WORK].value =
        ws_word(ws_alloc_array(W == ET_DEC128 ? ET_DEC128 : ET_DOUBLE, 1, c));
    Accessor *lp = monadic ? nullptr : &la;
    bool solved = W == ET_DOUBLE    ? build_and_solve<MatDbl>(&ra, lp, f, c, e)
                  : W == ET_COMPLEX ? build_and_solve<MatCpx>(&ra, lp, f, c, e)
                                    : build_and_solve<MatDec>(&ra, lp, f, c, e);
    if (!solved) {
        sf_clear_exceptions();
        err_raise(EN_DOMAIN, 0, 0, MATDIVIDE_SOURCE, W == ET_DOUBLE ? 1149 : W == ET_COMPLEX ? 1137 : 1143);
    }
    sf_reg_drop(REG_RARG);
    sf_reg_drop(REG_LARG);
    z = ws_ptr(Rslt());
    if (rank == 2) z[4] = e;
    ws_trim_array(z);
    sf_reg_drop(REG_WORK);
    if (W == ET_DEC128) {
        sf_post_dec_domain();
    } else {
        sf_post_fp_domain();
    }
}
