// Outer and inner products of the scalar engine (sf_outer_product, sf_inner_product) against
// models computed item by item: every row of an outer product (Boolean rows starting inside a
// byte keep the rows before them), inner products of vectors, matrices and scalars, an empty
// inner axis, and the restarts of an overflowing kernel.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "core/ctxjmp.h"
#include "core/tokens/tokens.h"
#include "operators/op.h"
#include "sftest.h"

namespace {

class SfProducts : public SfTest {};


// One item pair through the engine, as a double.
double scalar_fn(int code, int lt, double l, int rt, double r) {
    auto item = [](int t, double v) {
        return t == ET_DOUBLE ? ti_double(v) : ti_int(t, (int64_t)v);
    };
    Word *z = sftest_apply(code, testheap_array(lt, {}, {item(lt, l)}), testheap_array(rt, {}, {item(rt, r)}));
    Held hz(z);
    return sftest_values(z)[0];
}

// Larg ∘.f Rarg by the engine under a retry point of the test's own; the result, counted.
Word *outer(int code, Word *l, Word *r) {
    Larg() = ws_word(l);
    Rarg() = ws_word(r);
    op_retry_count = 0;
    if (ctx_setjmp(&sf_retry_point)) op_retry_count++;
    acc_open(&sf_left, &Larg(), 0);
    acc_open(&sf_right, &Rarg(), 0);
    EXPECT_TRUE(op_kernel_select(code, sf_left.elem_type, sf_right.elem_type, 1));
    const Word *lp = ws_ptr(Larg()), *rp = ws_ptr(Rarg());
    int lr = ws_rank(lp), rr = ws_rank(rp);
    sf_result.rank = lr + rr;
    for (int i = 0; i < lr; i++) sf_result.shape[i] = lp[3 + i];
    for (int i = 0; i < rr; i++) sf_result.shape[lr + i] = rp[3 + i];
    sf_result.count = ws_array_count(lp) * ws_array_count(rp);
    sf_outer_product(op_kernel_ptr);
    Word z = reg_take(REG_RSLT);
    reg_release_all();
    return ws_ptr(z);
}

std::vector<int64_t> random_typed_items(std::mt19937 &g, int type, int n) {
    std::vector<int64_t> v;
    int64_t span = type == ET_BOOL ? 2 : type == ET_INT8 ? 200 : type == ET_INT16 ? 60000 : 2000000;
    for (int i = 0; i < n; i++) v.push_back((int64_t)(g() % (uint64_t)span) - (type == ET_BOOL ? 0 : span / 2));
    return v;
}

TEST_F(SfProducts, OuterProductRowsAgainstThePairs) {
    std::mt19937 g(11);
    const int types[] = {ET_BOOL, ET_INT8, ET_INT16, ET_INT32, ET_DOUBLE};
    const int codes[] = {TK_PLUS, TK_MINUS, TK_TIMES, TK_CEILING, TK_FLOOR, TK_EQUAL, TK_LESS,
                         TK_GREATER_EQ, TK_NOT_EQUAL, TK_STILE};
    for (int code : codes)
        for (int lt : types)
            for (int rt : types)
                for (auto [nl, nr] : {std::pair{5, 3}, {9, 13}, {1, 70}, {12, 1}, {3, 8}}) {
                    SCOPED_TRACE(testing::Message() << "code " << code << " types " << lt << " "
                                                    << rt << " " << nl << "×" << nr);
                    std::vector<int64_t> li = random_typed_items(g, lt, nl), ri = random_typed_items(g, rt, nr);
                    Word *z = outer(code, testheap_int_array(lt, li, {(Word)nl}),
                                    testheap_int_array(rt, ri, {(Word)nr}));
                    Held hz(z);
                    ASSERT_EQ(ws_rank(z), 2);
                    ASSERT_EQ(z[3], nl);
                    ASSERT_EQ(z[4], nr);
                    std::vector<double> got = sftest_values(z);
                    for (int i = 0; i < nl; i++)
                        for (int j = 0; j < nr; j++)
                            ASSERT_EQ(got[(size_t)(i * nr + j)],
                                      scalar_fn(code, lt, (double)li[(size_t)i], rt, (double)ri[(size_t)j]))
                                << i << " " << j;
                }
}

TEST_F(SfProducts, OuterProductOverflowRestartsWiderAndEmptyIsBoolean) {
    Word *z = outer(TK_TIMES, testheap_int_array(ET_INT32, {100000, 3}),
                    testheap_int_array(ET_INT32, {2, 100000, 7, 1, 1, 1, 1, 1, 1}));
    Held hz(z);
    EXPECT_EQ(ws_elem_type(z), ET_DOUBLE);
    EXPECT_EQ(sftest_values(z)[1], 1e10);
    EXPECT_EQ(sftest_values(z)[10], 300000);
    Word *e = outer(TK_PLUS, testheap_int_array(ET_INT32, {}, {0}), testheap_int_array(ET_INT8, {1, 2}));
    Held he(e);
    EXPECT_EQ(ws_elem_type(e), ET_BOOL);
    EXPECT_EQ(ws_rank(e), 2);
    EXPECT_EQ(ws_array_count(e), 0);
}

// Larg f.g Rarg by the engine's kernels for the element types; the result, counted.
Word *inner(int f, int g, Word *l, Word *r) {
    Larg() = ws_word(l);
    Rarg() = ws_word(r);
    const Word *lp = ws_ptr(Larg()), *rp = ws_ptr(Rarg());
    int lr = ws_rank(lp), rr = ws_rank(rp);
    sf_result.rank = (lr ? lr - 1 : 0) + (rr ? rr - 1 : 0);
    int n = 0;
    Word count = 1;
    for (int i = 0; i + 1 < lr; i++) count *= sf_result.shape[n++] = lp[3 + i];
    for (int i = 1; i < rr; i++) count *= sf_result.shape[n++] = rp[3 + i];
    sf_result.count = count;
    int lt = ws_elem_type(lp), rt = ws_elem_type(rp);
    const ScalarKernel *kernels = sf_tables.dyadic_kernels;
    int wide = ElementTypeInfoTable[lt].order > ElementTypeInfoTable[rt].order ? lt : rt;
    const ScalarKernel *gk = &kernels[sf_tables.dyadic_rows[g].kernel_by_type[wide]];
    const ScalarKernel *fk = &kernels[sf_tables.dyadic_rows[f].kernel_by_type[gk->result_type]];
    sf_inner_product(fk, gk);
    Word z = reg_take(REG_RSLT);
    reg_release_all();
    return ws_ptr(z);
}

// The model: rows of the left (k items) against columns of the right, reduced right to left.
std::vector<double> inner_model(int f, int g, int lt, const std::vector<int64_t> &l, int rt,
                                const std::vector<int64_t> &r, int64_t k, int64_t cols) {
    std::vector<double> out;
    int64_t rows = k ? (int64_t)l.size() / k : 0;
    for (int64_t i = 0; i < rows; i++)
        for (int64_t j = 0; j < cols; j++) {
            double acc = scalar_fn(g, lt, (double)l[(size_t)(i * k + k - 1)], rt, (double)r[(size_t)((k - 1) * cols + j)]);
            for (int64_t t = k - 2; t >= 0; t--) {
                double p = scalar_fn(g, lt, (double)l[(size_t)(i * k + t)], rt, (double)r[(size_t)(t * cols + j)]);
                acc = scalar_fn(f, ET_DOUBLE, p, ET_DOUBLE, acc);
            }
            out.push_back(acc);
        }
    return out;
}

TEST_F(SfProducts, InnerProductsAgainstTheModel) {
    std::mt19937 gen(3);
    struct Case {
        int f, g, lt, rt;
        int64_t rows, k, cols;
        bool left_vector, right_vector;
    };
    const Case cases[] = {
        {TK_PLUS, TK_TIMES, ET_INT8, ET_INT8, 2, 3, 4, false, false},
        {TK_PLUS, TK_TIMES, ET_INT16, ET_INT32, 1, 3, 4, true, false},
        {TK_PLUS, TK_TIMES, ET_INT32, ET_INT8, 4, 5, 1, false, true},
        {TK_CEILING, TK_PLUS, ET_DOUBLE, ET_INT16, 3, 7, 2, false, false},
        {TK_AND, TK_EQUAL, ET_INT8, ET_INT8, 6, 9, 10, false, false},
        {TK_OR, TK_AND, ET_BOOL, ET_BOOL, 5, 70, 9, false, false},
        {TK_NOT_EQUAL, TK_AND, ET_BOOL, ET_BOOL, 3, 13, 11, false, false},
        {TK_PLUS, TK_AND, ET_BOOL, ET_BOOL, 3, 20, 5, false, false},
        {TK_MINUS, TK_DIVIDE, ET_DOUBLE, ET_DOUBLE, 2, 4, 3, false, false},
        {TK_PLUS, TK_TIMES, ET_INT8, ET_INT8, 1, 1, 6, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "f " << c.f << " g " << c.g << " " << c.rows << "×" << c.k << "×" << c.cols);
        std::vector<int64_t> l = random_typed_items(gen, c.lt, (int)(c.rows * c.k));
        std::vector<int64_t> r = random_typed_items(gen, c.rt, (int)(c.k * c.cols));
        if (c.g == TK_DIVIDE)
            for (auto &x : r) x = x ? x : 1;
        std::vector<Word> ls = c.left_vector ? std::vector<Word>{c.k} : std::vector<Word>{c.rows, c.k};
        std::vector<Word> rs = c.right_vector ? std::vector<Word>{c.k} : std::vector<Word>{c.k, c.cols};
        Word *z = inner(c.f, c.g, testheap_int_array(c.lt, l, ls), testheap_int_array(c.rt, r, rs));
        Held hz(z);
        std::vector<double> want = inner_model(c.f, c.g, c.lt, l, c.rt, r, c.k, c.cols);
        std::vector<double> got = sftest_values(z);
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < got.size(); i++) EXPECT_NEAR(got[i], want[i], 1e-9 * (1 + std::fabs(want[i]))) << i;
        EXPECT_EQ(ws_rank(z), (c.left_vector ? 0 : 1) + (c.right_vector ? 0 : 1));
    }
}

TEST_F(SfProducts, InnerProductEdges) {
    // Two empty vectors: f's identity.
    Word *z = inner(TK_TIMES, TK_PLUS, testheap_int_array(ET_INT8, {}, {0}), testheap_int_array(ET_INT8, {}, {0}));
    {
        Held hz(z);
        EXPECT_EQ(ws_rank(z), 0);
        EXPECT_EQ(sftest_values(z), std::vector<double>{1});
    }
    // A vector and a matrix: the matrix's column count.
    z = inner(TK_PLUS, TK_TIMES, testheap_int_array(ET_INT8, {1, 2}), testheap_int_array(ET_INT8, {1, 2, 3, 4, 5, 6}, {2, 3}));
    {
        Held hz(z);
        EXPECT_EQ(ws_rank(z), 1);
        EXPECT_EQ(sftest_values(z), (std::vector<double>{9, 12, 15}));
    }
    // A scalar and a vector, a vector and a scalar.
    z = inner(TK_PLUS, TK_TIMES, testheap_int_array(ET_INT8, {2}, {}), testheap_int_array(ET_INT8, {1, 2, 3}));
    {
        Held hz(z);
        EXPECT_EQ(sftest_values(z), std::vector<double>{12});
    }
    z = inner(TK_PLUS, TK_TIMES, testheap_int_array(ET_INT8, {1, 2, 3}), testheap_int_array(ET_INT8, {2}, {}));
    {
        Held hz(z);
        EXPECT_EQ(sftest_values(z), std::vector<double>{12});
    }
    // g overflows int32 (products), then f (their sums): both restart wider.
    z = inner(TK_PLUS, TK_TIMES, testheap_int_array(ET_INT32, {100000, 100000, 3, 4}, {2, 2}),
              testheap_int_array(ET_INT32, {100000, 1, 100000, 1}, {2, 2}));
    {
        Held hz(z);
        EXPECT_EQ(sftest_values(z), (std::vector<double>{2e10, 200000, 700000, 7}));
    }
    z = inner(TK_PLUS, TK_PLUS, testheap_int_array(ET_INT32, {2000000000, 2000000000, 1, 1}, {2, 2}),
              testheap_int_array(ET_INT32, {1, 0, 1, 0}, {2, 2}));
    {
        Held hz(z);
        EXPECT_EQ(sftest_values(z), (std::vector<double>{4000000002.0, 4000000000.0, 4, 2}));
    }
    ws_check(2);
}

}  // namespace
