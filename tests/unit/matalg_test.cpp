// Matrix algebra: the linear solver in its three arithmetics (fast path, pivoting, refusals),
// ⌹ through its handler (result shapes and types, the normal equations, the block cut down,
// interrupts), the singular value decomposition, the complex QR factorisation and the eigen
// decomposition.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

#include "census_test.h"
#include "core/tokens/tokens.h"
#include "decimal/matalg.h"
#include "matalg_template.h"
#include "memory/util.h"
#include "sftest.h"

namespace {

class Matalg : public SfTest {
protected:
    void TearDown() override {
        matalg_svd_limit_hook = 0;
        darith_eigen_batch_hook = 0;
        matalg_poll_hook = nullptr;
        intr_pending = 0;
        intr_check = 0;
        fp_clear_exceptions();
        dec_status_clear();
        SfTest::TearDown();
    }
};

typedef std::complex<double> cd;

// ---- The solver on raw systems ----

std::vector<double> solve_dbl(std::vector<double> S, int64_t n, int64_t w, bool *ok,
                              bool *fast = nullptr) {
    std::vector<double> s(n);
    std::vector<double> T = S;
    if (fast) *fast = matalg_tri_solve<MatDbl>(T.data(), n, w);
    *ok = matalg_solve<MatDbl>(S.data(), n, w, s.data());
    S.resize(n * (w - n));
    return S;
}

TEST_F(Matalg, SolverFastPathPivotingAndRefusals) {
    bool ok, fast;
    // Diagonal and lower-triangular systems take the fast path.
    EXPECT_EQ(solve_dbl({2, 0, 0, 1, 0, 4, 0, 1, 0, 0, 8, 1}, 3, 4, &ok, &fast),
              (std::vector<double>{0.5, 0.25, 0.125}));
    EXPECT_TRUE(ok && fast);
    EXPECT_EQ(solve_dbl({2, 0, 2, 1, 4, 9}, 2, 3, &ok, &fast), (std::vector<double>{1, 2}));
    EXPECT_TRUE(ok && fast);
    // A zero on the diagonal falls through and is refused there.
    solve_dbl({0, 0, 1, 0, 1, 1, 0, 1}, 2, 4, &ok, &fast);
    EXPECT_FALSE(fast);
    EXPECT_FALSE(ok);
    // Singular at the second column; nearly singular by the pivot-ratio limit; a zero row.
    solve_dbl({1, 2, 1, 0, 2, 4, 0, 1}, 2, 4, &ok, &fast);
    EXPECT_FALSE(fast || ok);
    solve_dbl({1, 1, 1, 0, 1, 1.0000000000000002, 0, 1}, 2, 4, &ok);
    EXPECT_FALSE(ok);
    solve_dbl({1, 2, 1, 0, 0, 1}, 2, 3, &ok);
    EXPECT_FALSE(ok);
    // The same system one step away from the limit is solved.
    std::vector<double> x = solve_dbl({1, 1, 1, 1, 1.000000000001, 2}, 2, 3, &ok);
    EXPECT_TRUE(ok);
    // Equal scaled ratios in the first column.
    x = solve_dbl({1, 1, 3, 2, -2, 0}, 2, 3, &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(x, (std::vector<double>{1.5, 1.5}));
    // No right-hand side: nothing to solve, accepted.
    EXPECT_TRUE(solve_dbl({1, 2, 3, 4}, 2, 2, &ok).empty());
    EXPECT_TRUE(ok);
    // Rooted scales: entries whose squares overflow.
    x = solve_dbl({1e300, 2e300, 3e300, 3e300, 4e300, 7e300}, 2, 3, &ok);
    ASSERT_TRUE(ok);
    EXPECT_NEAR(x[0], 1, 1e-14);
    EXPECT_NEAR(x[1], 1, 1e-14);
    EXPECT_EQ(fp_clear_exceptions(), 0);
}

// A well-conditioned 6×6 system with the solution 1 … 6 (times 1J1 for complex).
TEST_F(Matalg, TheThreeInstancesSolveTheSameSystem) {
    const int n = 6;
    double A[n][n];
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++) A[i][j] = i == j ? 10 : 1.0 / (i + 2 * j + 1);
    std::vector<double> S, s(n);
    std::vector<MatZ> Z;
    std::vector<decQuad> D, ds(n);
    for (int i = 0; i < n; i++) {
        double b = 0;
        for (int j = 0; j < n; j++) b += A[i][j] * (j + 1);
        for (int j = 0; j < n; j++) S.push_back(A[i][j]), Z.push_back(MatZ{A[i][j], 0});
        S.push_back(b);
        Z.push_back(MatZ{b, b});
    }
    // The decimal system exactly: 10 on the diagonal, 1 ÷ (i + 2j + 1) elsewhere.
    decQuad one = MatDec::from_int(1);
    std::vector<decQuad> Ad;
    for (int i = 0; i < n; i++) {
        decQuad b = MatDec::from_int(0);
        for (int j = 0; j < n; j++) {
            decQuad a = i == j ? MatDec::from_int(10) : MatDec::div(one, MatDec::from_int(i + 2 * j + 1));
            D.push_back(a);
            b = MatDec::add(b, MatDec::mul(a, MatDec::from_int(j + 1)));
        }
        D.push_back(b);
    }
    ASSERT_TRUE(matalg_solve<MatDbl>(S.data(), n, n + 1, s.data()));
    ASSERT_TRUE(matalg_solve<MatCpx>(Z.data(), n, n + 1, s.data()));
    ASSERT_TRUE(matalg_solve<MatDec>(D.data(), n, n + 1, ds.data()));
    for (int i = 0; i < n; i++) {
        EXPECT_NEAR(S[i], i + 1, 1e-14);
        EXPECT_NEAR(Z[i].re, i + 1, 1e-14);
        EXPECT_NEAR(Z[i].im, i + 1, 1e-14);
        decQuad err = MatDec::mag(MatDec::sub(D[i], MatDec::from_int(i + 1)));
        EXPECT_TRUE(MatDec::rless(err, sftest_dec("1E-31"))) << sftest_dec_text(D[i]);
    }
    EXPECT_EQ(dec_take_status() & ~DECQ_INEXACT, 0);
}

// ---- ⌹ through its handler ----

// L ⌹ R (monadic when l is null), the result counted.
Word *domino(Word *l, Word *r) {
    Larg() = l ? ws_word(l) : 0;
    Rarg() = ws_word(r);
    prim_matrix_divide();
    Word v = reg_take(REG_RSLT);
    reg_release_all();
    return ws_ptr(v);
}

// An int32 array; an empty shape makes a scalar.
Word *int32_array(std::vector<int64_t> items, std::vector<Word> shape) {
    return testheap_int_array(ET_INT32, items, shape.empty() ? std::vector<Word>{(Word)-1} : shape);
}

TEST_F(Matalg, DominoShapesTypesAndTheBlockCutDown) {
    struct Case {
        std::vector<Word> l, r, z;  // shapes and ranks; l rank −1 for the monadic form
        int lrank, rrank;
    } cases[] = {
        {{}, {}, {}, -1, 0},          {{}, {3}, {3}, -1, 1},       {{}, {3, 2}, {2, 3}, -1, 2},
        {{3}, {3}, {}, 1, 1},        {{3, 4}, {3}, {4}, 2, 1},
        {{3}, {3, 2}, {2}, 1, 2},     {{3, 4}, {3, 2}, {2, 4}, 2, 2}, {{}, {}, {}, 0, 0},
        {{1}, {}, {}, 1, 0},          {{1, 2}, {}, {2}, 2, 0},
    };
    std::mt19937 gen(5);
    std::uniform_int_distribution<int> d(-9, 9);
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.lrank << " " << c.rrank);
        auto make = [&](const std::vector<Word> &shape, int rank) {
            Word count = 1;
            for (Word x : shape) count *= x;
            if (rank == 0) count = 1;
            std::vector<int64_t> items;
            for (Word i = 0; i < count; i++) items.push_back(d(gen) + (i == 0 ? 20 : 0));
            return int32_array(items, std::vector<Word>(shape.begin(), shape.begin() + rank));
        };
        Word *r = make(c.r.empty() ? std::vector<Word>{1} : c.r, c.rrank);
        Word *l = c.lrank < 0 ? nullptr : make(c.l.empty() ? std::vector<Word>{1} : c.l, c.lrank);
        Held z(domino(l, r));
        EXPECT_EQ(testheap_shape(z.array()), c.z);
        EXPECT_EQ(ws_elem_type(z.array()), ET_DOUBLE);
        EXPECT_EQ(ws_block_words(z.array()),
                  ws_array_words(ET_DOUBLE, ws_rank(z.array()), ws_array_count(z.array())));
        EXPECT_TRUE(testheap_walk_ok());
    }
    // A complex argument keeps the result complex although every imaginary part is 0.
    Held z(domino(nullptr, testheap_array(ET_COMPLEX, {2, 2}, {ti_complex(2, 0), ti_complex(0, 0),
                                                             ti_complex(0, 0), ti_complex(4, 0)})));
    EXPECT_EQ(ws_elem_type(z.array()), ET_COMPLEX);
    EXPECT_EQ(sftest_values(z.array()).size(), 4u);
    // Decimal under ⎕FR 1287, double again for a complex argument there.
    sftest_set_fr(1287);
    Held q(domino(nullptr, int32_array({3}, {})));
    EXPECT_EQ(ws_elem_type(q.array()), ET_DEC128);
    EXPECT_EQ(ti_text(ET_DEC128, testheap_item(q.array(), 0)), "0.3333333333333333333333333333333333");
    sftest_set_fr(645);
}

// The overdetermined case converts R into a temporary and solves the normal equations: the
// same result as the square system Rᵀ·R X = Rᵀ·L given directly.
TEST_F(Matalg, LeastSquaresMatchesItsNormalEquations) {
    Held z(domino(int32_array({1, 2, 3, 4}, {4}), int32_array({1, 1, 1, 2, 1, 3, 1, 4}, {4, 2})));
    Held n(domino(int32_array({10, 30}, {2}), int32_array({4, 10, 10, 30}, {2, 2})));
    EXPECT_EQ(sftest_values(z.array()), sftest_values(n.array()));
    // With a double R (no temporary) and a Boolean L (a temporary for L only).
    Held b(domino(testheap_int_array(ET_BOOL, {1, 0, 1}, {3}),
                  testheap_array(ET_DOUBLE, {3, 1}, {ti_double(1), ti_double(1), ti_double(1)})));
    EXPECT_EQ(sftest_values(b.array()), (std::vector<double>{2.0 / 3}));
    EXPECT_EQ(census_faults(), 0);
}

TEST_F(Matalg, DominoErrorsLeaveNothingBehind) {
    struct Case {
        Word *l, *r;
        uint32_t number;
        const char *source;
        int line;
    } cases[] = {
        {nullptr, int32_array({1, 2, 2, 4}, {2, 2}), EN_DOMAIN, "darith", 1149},
        {nullptr, testheap_array(ET_COMPLEX, {}, {ti_complex(0, 0)}), EN_DOMAIN, "darith", 1137},
        {nullptr, int32_array({1, 2, 3, 4, 5, 6}, {2, 3}), EN_LENGTH, "darith", 1114},
        {nullptr, int32_array({1, 1, 1, 1, 1, 1, 1, 1}, {2, 2, 2}), EN_RANK, "darith", 1083},
        {int32_array({1, 1, 1, 1, 1, 1, 1, 1}, {2, 2, 2}), int32_array({1}, {}), EN_RANK, "darith", 1099},
        {testheap_array(ET_CHAR8, {2}, {ti_int(ET_CHAR8, 'a'), ti_int(ET_CHAR8, 'b')}), int32_array({1, 2}, {2}),
         EN_DOMAIN, "darith", 1095},
        {nullptr, testheap_array(ET_CHAR8, {1}, {ti_int(ET_CHAR8, 'a')}), EN_DOMAIN, "darith", 1077},
        {int32_array({1, 2}, {2}), int32_array({1, 1, 1}, {3, 1}), EN_LENGTH, "darith", 1114},
        // Rᵀ·R overflows: refused by the solver.
        {nullptr, testheap_array(ET_DOUBLE, {2}, {ti_double(1e300), ti_double(1e300)}), EN_DOMAIN, "darith", 1149},
        // An overflow on the way that the solver accepts: the status check.
        {nullptr, testheap_array(ET_DOUBLE, {}, {ti_double(1e-310)}), EN_DOMAIN, "nans", 11},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        AplErr e = apl_catch([&] { domino(c.l, c.r); });
        reg_release_all();
        EXPECT_EQ(e.number, c.number);
        EXPECT_EQ(e.source, c.source);
        EXPECT_EQ(e.line, c.line);
        EXPECT_EQ(fp_clear_exceptions(), 0);
    }
    EXPECT_EQ(census_faults(), 0);
    sftest_set_fr(1287);
    AplErr e = apl_catch([&] { domino(nullptr, int32_array({1, 2, 2, 4}, {2, 2})); });
    reg_release_all();
    EXPECT_EQ(e.line, 1143);
    EXPECT_EQ(dec_take_status(), 0);
    sftest_set_fr(645);
}

// An interrupt at the tests of the fast path and of the general path (the allocator takes
// one that is pending when ⌹ starts, so the solver is called on its own here).
TEST_F(Matalg, InterruptsAtTheSolversTests) {
    struct Case {
        std::vector<double> S;
        int64_t n;
        int line;
    } cases[] = {
        {{2, 0, 1, 0, 2, 1}, 2, 55},  // a triangular test per row
        {{8, 1}, 1, 89},              // 1×1: straight to the substitution
        {{0, 1}, 1, 173},             // declined by the fast path: the row scales
    };
    for (Case &c : cases) {
        std::vector<double> s((size_t)c.n);
        intr_pending = 1;
        intr_check = 1;
        AplErr e = apl_catch([&] { matalg_solve<MatDbl>(c.S.data(), c.n, c.n + 1, s.data()); });
        intr_pending = 0;
        intr_check = 0;
        EXPECT_EQ(e.number, EN_INTERRUPT);
        EXPECT_EQ(e.source, "matalg_template");
        EXPECT_EQ(e.line, c.line);
    }
}

// ---- The singular value decomposition ----

// U Σ Vᴴ of the result against the argument, and UᴴU, VᴴV against identities, in double.
struct SvdCheck {
    double reconstruct = 0, unitary = 0;
    bool converged = false;
};

cd complex_item(Word *a, int64_t i) {
    TestItem x = testheap_item(a, (Word)i);
    double v[2] = {0, 0};
    if (ws_elem_type(a) == ET_COMPLEX) memcpy(v, x.b, 16);
    else if (ws_elem_type(a) == ET_DEC128) v[0] = std::stod(ti_text(ET_DEC128, x));
    else memcpy(v, x.b, 8);
    return cd(v[0], v[1]);
}

double unitary_error(Word *u, int64_t n) {
    double e = 0;
    for (int64_t i = 0; i < n; i++)
        for (int64_t j = 0; j < n; j++) {
            cd s = 0;
            for (int64_t k = 0; k < n; k++) s += std::conj(complex_item(u, k * n + i)) * complex_item(u, k * n + j);
            e = std::max(e, std::abs(s - cd(i == j)));
        }
    return e;
}

SvdCheck svd_check(Word *arg, int64_t m, int64_t n) {
    std::vector<cd> a(m * n);
    for (int64_t i = 0; i < m * n; i++) a[i] = complex_item(arg, i);
    Rarg() = ws_word(arg);
    darith_svd();
    Held z(ws_ptr(reg_take(REG_RSLT)));
    reg_release_all();
    Word *items = ws_array_data(z.array());
    Word *U = ws_ptr(items[0]), *S = ws_ptr(items[1]), *V = ws_ptr(items[2]);
    SvdCheck c;
    c.converged = ws_array_data(ws_ptr(items[3]))[0] != 0;
    for (int64_t i = 0; i < m; i++)
        for (int64_t j = 0; j < n; j++) {
            cd s = 0;
            for (int64_t k = 0; k < m; k++)
                for (int64_t h = 0; h < n; h++)
                    s += complex_item(U, i * m + k) * complex_item(S, k * n + h) * std::conj(complex_item(V, j * n + h));
            c.reconstruct = std::max(c.reconstruct, std::abs(s - a[i * n + j]));
        }
    c.unitary = std::max(unitary_error(U, m), unitary_error(V, n));
    return c;
}

Word *random_matrix(int type, int64_t m, int64_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> d(-1, 1);
    Word *a = testheap_array(type, {(Word)m, (Word)n});
    for (int64_t i = 0; i < m * n; i++) {
        TestItem x = type == ET_COMPLEX ? ti_complex(d(gen), d(gen))
                     : type == ET_DEC128 ? ti_dec(std::to_string(d(gen)).c_str())
                                         : ti_double(d(gen));
        memcpy(reinterpret_cast<uint8_t *>(ws_array_data(a)) + i * ti_size(type), x.b, ti_size(type));
    }
    return a;
}

TEST_F(Matalg, SvdReproducesRandomMatrices) {
    for (int type : {ET_DOUBLE, ET_COMPLEX, ET_DEC128}) {
        if (type == ET_DEC128) sftest_set_fr(1287);
        for (auto [m, n] : {std::pair<int, int>{20, 15}, {15, 20}, {2, 2}, {7, 7}}) {
            SCOPED_TRACE(testing::Message() << type << " " << m << "×" << n);
            SvdCheck c = svd_check(random_matrix(type, m, n, (unsigned)(m * 31 + n + type)), m, n);
            // Sweeps without shifts converge linearly: 34 decimal digits need more than the
            // limit allows for large decimal matrices, whose flag may then be 0.
            if (type != ET_DEC128 || m < 10) {
                EXPECT_TRUE(c.converged);
            }
            EXPECT_LT(c.reconstruct, 1e-12);
            EXPECT_LT(c.unitary, 1e-12);
        }
        sftest_set_fr(645);
    }
    EXPECT_EQ(census_faults(), 0);
}

TEST_F(Matalg, SvdOfVectorsEmptiesAndTheSweepLimit) {
    // A vector: k×k U, its 2-norm first in Σ, a 1×1 V.
    Rarg() = ws_word(int32_array({3, 0, 4}, {3}));
    darith_svd();
    Held z(ws_ptr(reg_take(REG_RSLT)));
    Word *items = ws_array_data(z.array());
    EXPECT_EQ(testheap_shape(ws_ptr(items[0])), (std::vector<Word>{3, 3}));
    EXPECT_EQ(sftest_values(ws_ptr(items[1])), (std::vector<double>{5, 0, 0}));
    EXPECT_EQ(testheap_shape(ws_ptr(items[2])), (std::vector<Word>{1, 1}));
    // 0×3: a 0×0 U, the empty Σ, a 3×3 permutation V, flag 1; 3×0: U 3×3, V 0×0.
    for (auto [m, n] : {std::pair<Word, Word>{0, 3}, {3, 0}}) {
        Rarg() = ws_word(testheap_array(ET_DOUBLE, {m, n}));
        darith_svd();
        Held e(ws_ptr(reg_take(REG_RSLT)));
        Word *it = ws_array_data(e.array());
        EXPECT_EQ(testheap_shape(ws_ptr(it[0])), (std::vector<Word>{m, m}));
        EXPECT_EQ(testheap_shape(ws_ptr(it[1])), (std::vector<Word>{m, n}));
        EXPECT_EQ(testheap_shape(ws_ptr(it[2])), (std::vector<Word>{n, n}));
        EXPECT_EQ(unitary_error(ws_ptr(it[m ? 0 : 2]), m ? m : n), 0);
        EXPECT_EQ(sftest_values(ws_ptr(it[3])), (std::vector<double>{1}));
    }
    // A limit forced down to one sweep pair: the current matrices and flag 0.
    matalg_svd_limit_hook = 1;
    SvdCheck c = svd_check(random_matrix(ET_DOUBLE, 8, 8, 3), 8, 8);
    EXPECT_FALSE(c.converged);
    EXPECT_LT(c.reconstruct, 1e-12);
    matalg_svd_limit_hook = 0;
    AplErr e = apl_catch([] {
        Rarg() = ws_word(int32_array({1, 1, 1, 1, 1, 1, 1, 1}, {2, 2, 2}));
        darith_svd();
    });
    reg_release_all();
    EXPECT_EQ(e.number, EN_RANK);
    EXPECT_EQ(e.line, 1175);
    EXPECT_EQ(census_faults(), 0);
}

// ---- Complex QR and the eigen decomposition ----

TEST_F(Matalg, ComplexQrFactorisation) {
    std::vector<MatZ> Q(4), W{{1, 1}, {2, 0}, {0, 0}, {3, -1}};
    std::vector<MatZ> upper = W;
    matalg_qr_givens(Q.data(), W.data(), 2, 2);
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(W[i].re, upper[i].re);
        EXPECT_EQ(W[i].im, upper[i].im);
        EXPECT_EQ(Q[i].re, i == 0 || i == 3 ? 1 : 0);
        EXPECT_EQ(Q[i].im, 0);
    }
    W = {{0, 0}, {0, 0}, {1, 0}, {0, 0}};
    matalg_qr_givens(Q.data(), W.data(), 2, 2);
    std::vector<double> w, q;
    for (int i = 0; i < 4; i++) w.push_back(W[i].re), q.push_back(Q[i].re);
    EXPECT_EQ(w, (std::vector<double>{1, 0, 0, 0}));
    EXPECT_EQ(q, (std::vector<double>{0, 1, 1, 0}));
    // A zero column completes; Q R gives W back.
    std::vector<MatZ> Z3{{0, 0}, {1, 2}, {3, 0}, {0, 0}, {4, 1}, {0, 1}, {0, 0}, {2, 2}, {1, 0}};
    std::vector<MatZ> R = Z3, Q3(9);
    matalg_qr_givens(Q3.data(), R.data(), 3, 3);
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) {
            cd s = 0;
            for (int k = 0; k < 3; k++) s += cd(Q3[i * 3 + k].re, Q3[i * 3 + k].im) * cd(R[k * 3 + j].re, R[k * 3 + j].im);
            EXPECT_LT(std::abs(s - cd(Z3[i * 3 + j].re, Z3[i * 3 + j].im)), 1e-14);
            if (j < i) {
                EXPECT_EQ(std::abs(cd(R[i * 3 + j].re, R[i * 3 + j].im)), 0);
            }
        }
}

// A V against V diag λ, with the converged flag.
bool eigen_check(Word *arg, int64_t n, double *error) {
    std::vector<cd> a(n * n);
    for (int64_t i = 0; i < n * n; i++) a[i] = complex_item(arg, i);
    Rarg() = ws_word(arg);
    darith_eigen();
    Held z(ws_ptr(reg_take(REG_RSLT)));
    reg_release_all();
    Word *items = ws_array_data(z.array());
    Word *L = ws_ptr(items[0]), *V = ws_ptr(items[1]);
    EXPECT_EQ(ws_array_count(L), n);
    EXPECT_EQ(ws_block_words(L), ws_array_words(ET_COMPLEX, 1, n));
    *error = 0;
    for (int64_t i = 0; i < n; i++)
        for (int64_t j = 0; j < n; j++) {
            cd s = 0;
            for (int64_t k = 0; k < n; k++) s += a[i * n + k] * complex_item(V, k * n + j);
            *error = std::max(*error, std::abs(s - complex_item(V, i * n + j) * complex_item(L, j)));
        }
    return ws_array_data(ws_ptr(items[2]))[0] != 0;
}

TEST_F(Matalg, EigenDecomposition) {
    double error;
    for (int type : {ET_DOUBLE, ET_COMPLEX}) {
        SCOPED_TRACE(type);
        EXPECT_TRUE(eigen_check(random_matrix(type, 10, 10, 7 + type), 10, &error));
        EXPECT_LT(error, 1e-12);
    }
    // A symmetric matrix: real eigenvalues, exactly real.
    Rarg() = ws_word(int32_array({2, 1, 1, 2}, {2, 2}));
    darith_eigen();
    Held z(ws_ptr(reg_take(REG_RSLT)));
    Word *L = ws_ptr(ws_array_data(z.array())[0]);
    for (int i = 0; i < 2; i++) EXPECT_EQ(complex_item(L, i).imag(), 0);
    // 0×0: three items; a batch limit forced down: flag 0 with the current values.
    Rarg() = ws_word(testheap_array(ET_DOUBLE, {0, 0}));
    darith_eigen();
    Held e(ws_ptr(reg_take(REG_RSLT)));
    EXPECT_EQ(ws_array_count(e.array()), 3);
    darith_eigen_batch_hook = 1;
    EXPECT_FALSE(eigen_check(random_matrix(ET_DOUBLE, 10, 10, 9), 10, &error));
    darith_eigen_batch_hook = 0;
    EXPECT_EQ(census_faults(), 0);
}

// Eigen under a heap shifted at every allocation: the copy of the argument, the vector matrix
// and the work areas are items of vectors, which a compaction squeezed while they were being
// filled (complex data then overran blocks narrowed to integers: a broken heap, a hang).
struct EigenLines : CensusLines {};
TEST_F(EigenLines, AreasKeepTheirTypeAcrossAMovingHeap) {
    census_expect_same_when_shifted({u"8417⌶5", u"x←8417⌶2 2⍴1 2 0 3 ⋄ x", u"⍴¨8417⌶2 2⍴2 1 1 2", u"⍳3"});
}

// ---- Interrupts in the general solver, the SVD and eigen ----

// A system the fast path declines: rows (0 1 | 2) and (1 0 | 3).
void solve_general() {
    double S[] = {0, 1, 2, 1, 0, 3}, s[2];
    matalg_solve<MatDbl>(S, 2, 3, s);
}

void svd_of_random() {
    Rarg() = ws_word(random_matrix(ET_DOUBLE, 8, 8, 3));
    darith_svd();
}

void eigen_of_random() {
    Rarg() = ws_word(random_matrix(ET_DOUBLE, 10, 10, 9));
    darith_eigen();
}

// The interrupt checks the computations pass later: the hook makes the interrupt pending at
// the first check of the line under test, which then raises it.
int interrupt_line = 0;
void arm_interrupt(int line) {
    if (line != interrupt_line) return;
    interrupt_line = 0;
    intr_pending = 1;
    intr_check = 1;
}

TEST_F(Matalg, InterruptsInTheGeneralSolverTheSvdAndEigen) {
    matalg_poll_hook = arm_interrupt;
    struct Case {
        int line;
        const char *source;
        void (*run)();
    } cases[] = {
        {216, "matalg_template", solve_general},
        {328, "matalg_template", solve_general},
        {835, "matalg_template", svd_of_random},
        {892, "matalg_template", svd_of_random},
        {1104, "matalg_template", svd_of_random},
        {1145, "matalg_template", svd_of_random},
        {1345, "darith", eigen_of_random},
        {1376, "darith", eigen_of_random},
        {1407, "darith", eigen_of_random},
        {1565, "darith", eigen_of_random},
        {1597, "darith", eigen_of_random},
        {1611, "darith", eigen_of_random},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        interrupt_line = c.line;
        AplErr e = apl_catch(c.run);
        reg_release_all();
        intr_pending = 0;
        intr_check = 0;
        EXPECT_EQ(e.number, EN_INTERRUPT);
        EXPECT_EQ(e.source, c.source);
        EXPECT_EQ(e.line, c.line);
        EXPECT_EQ(fp_clear_exceptions(), 0);
    }
    EXPECT_EQ(census_faults(), 0);
}

}  // namespace
