// Dyadic ÷ and reciprocal: the chain of kernels (exact int32, plain, zero rules), the zero
// rules of ⎕DIV on every path and type, and the pool.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/tokens/tokens.h"
#include "kernels/fpx.h"
#include "sftest.h"
#include "sysfns/sysvar.h"

namespace {

void set_div(int div) {
    Word *cell = sysvar_cell(SVN_DIV);
    slot_release(cell);
    *cell = ws_word(acc_bool_scalar(div));
}


Word *apply(int code, Word *l, Word *r) { return sftest_apply(code, l, r); }

class SfDivide : public SfTest {
protected:
    void SetUp() override {
        SfTest::SetUp();
        set_div(0);
    }
};

struct DivCase {
    const char *what;
    int fr, div, lt, rt;  // rt 0: monadic ÷ of the left item
    TestItem l, r;
    int type;       // of the result; 0 for an error
    TestItem want;  // the result item, or {detail, line of the item loop} for an error
};

TestItem err(int detail, int line) {
    TestItem t;
    t.b[0] = (uint8_t)detail;
    memcpy(t.b + 4, &line, sizeof line);
    return t;
}

// One case as a scalar (item loop), over 9 items (direct loop) and 64 with the pool at 1.
void check_div(const DivCase &c) {
    sftest_set_fr(c.fr);
    set_div(c.div);
    for (int64_t n : {0, 9, 64}) {
        SCOPED_TRACE(testing::Message() << c.what << " n " << n);
        par_min_parallel = n == 64 ? 1 : uint64_t(1) << 40;
        AplErr e = apl_catch([&] {
            Held z(c.rt ? apply(TK_DIVIDE, sftest_fill(c.lt, c.l, n), sftest_fill(c.rt, c.r, n))
                        : apply(TK_DIVIDE, nullptr, sftest_fill(c.lt, c.l, n)));
            ASSERT_TRUE(c.type) << "a result where an error was due";
            EXPECT_EQ(ws_elem_type(z.array()), c.type);
            for (int64_t i = 0; i < (n ? n : 1); i++)
                EXPECT_TRUE(ti_equal(c.type, testheap_item(z.array(), (Word)i), c.want))
                    << ti_text(c.type, testheap_item(z.array(), (Word)i)) << " wanted "
                    << ti_text(c.type, c.want);
        });
        reg_release_all();
        if (c.type) {
            EXPECT_FALSE(e.raised) << e.source << " " << e.line;
            continue;
        }
        EXPECT_EQ(e.number, EN_DOMAIN);
        // The pool raises a part's error again under its own line, keeping the detail.
        EXPECT_EQ(e.detail, c.want.b[0]) << e.source << " " << e.line;
        int line;
        memcpy(&line, c.want.b + 4, sizeof line);
        if (n == 0) {
            EXPECT_EQ(e.line, line);
        }
    }
    fp_clear_exceptions();
}

TEST_F(SfDivide, ZeroRulesOnEveryPathAndType) {
    const int I = ET_INT32, F = ET_DOUBLE, Z = ET_COMPLEX, D = ET_DEC128;
    const DivCase cases[] = {
        {"6÷3", 645, 0, I, I, ti_int(I, 6), ti_int(I, 3), I, ti_int(I, 2)},
        {"7÷2", 645, 0, I, I, ti_int(I, 7), ti_int(I, 2), F, ti_double(3.5)},
        {"7÷2 dec", 1287, 0, I, I, ti_int(I, 7), ti_int(I, 2), D, ti_dec("3.5")},
        {"min÷¯1", 645, 0, I, I, ti_int(I, INT32_MIN), ti_int(I, -1), F, ti_double(2147483648.0)},
        {"0÷0", 645, 0, I, I, ti_int(I, 0), ti_int(I, 0), I, ti_int(I, 1)},
        {"5÷0", 645, 0, I, I, ti_int(I, 5), ti_int(I, 0), 0, err(1, 652)},
        {"5÷0 div", 645, 1, I, I, ti_int(I, 5), ti_int(I, 0), I, ti_int(I, 0)},
        {"2.5÷0", 645, 0, F, I, ti_double(2.5), ti_int(I, 0), 0, err(1, 3584)},
        {"1E-20÷0", 645, 0, F, I, ti_double(1e-20), ti_int(I, 0), F, ti_double(1)},
        {"1E300÷1E-10", 645, 1, F, F, ti_double(1e300), ti_double(1e-10), 0, err(0, 3576)},
        // A quotient that overflows a divisor that is not 0: "Value out of range", not a
        // division by zero.
        {"1E300÷1E-300", 645, 0, F, F, ti_double(1e300), ti_double(1e-300), 0, err(94, 3584)},
        {"1E300÷1E-300 div", 645, 1, F, F, ti_double(1e300), ti_double(1e-300), F, ti_double(0)},
        {"dec 1E-20÷0", 1287, 0, D, I, ti_dec("1E-20"), ti_int(I, 0), D, ti_dec("1")},
        {"dec 5÷0", 1287, 0, D, I, ti_dec("5"), ti_int(I, 0), 0, err(1, 2502)},
        {"dec 5÷0 div", 1287, 1, D, I, ti_dec("5"), ti_int(I, 0), D, ti_dec("0")},
        {"dec 0÷0", 1287, 0, D, D, ti_dec("0"), ti_dec("0"), D, ti_dec("1")},
        {"(3J4)÷1J2", 645, 0, Z, Z, ti_complex(3, 4), ti_complex(1, 2), Z, ti_complex(2.2, -0.4)},
        {"(1J1)÷0J0", 645, 0, Z, Z, ti_complex(1, 1), ti_complex(0, 0), 0, err(1, 162)},
        {"(1J1)÷0J0 div", 645, 1, Z, Z, ti_complex(1, 1), ti_complex(0, 0), Z, ti_complex(0, 0)},
        {"0J0÷0J0", 645, 0, Z, Z, ti_complex(0, 0), ti_complex(0, 0), Z, ti_complex(1, 0)},
        {"÷4", 645, 0, I, 0, ti_int(I, 4), {}, F, ti_double(0.25)},
        {"÷0", 645, 0, I, 0, ti_int(I, 0), {}, 0, err(1, 3584)},
        {"÷0 div", 645, 1, I, 0, ti_int(I, 0), {}, F, ti_double(0)},
        {"÷1E-320", 645, 0, F, 0, ti_double(1e-320), {}, 0, err(94, 3584)},
        {"dec ÷0", 1287, 0, D, 0, ti_dec("0"), {}, 0, err(1, 3604)},
        {"dec ÷3",
         1287,
         0,
         D,
         0,
         ti_dec("3"),
         {},
         D,
         ti_dec("0.3333333333333333333333333333333333")},
        {"÷0J0", 645, 0, Z, 0, ti_complex(0, 0), {}, 0, err(1, 85)},
        {"÷0J1", 645, 0, Z, 0, ti_complex(0, 1), {}, Z, ti_complex(0, -1)},
    };
    for (const DivCase &c : cases) check_div(c);
}

// Counts the runs of each ÷ kernel of the double set.
int runs[4];
ScalarKernel saved[4];
template <int K>
void counted_direct() {
    runs[K]++;
    saved[K].direct_loop();
}
template <int K>
void counted_items(int64_t n) {
    runs[K]++;
    saved[K].item_loop(n);
}

TEST_F(SfDivide, Int32RunsAtMostThreeTimes) {
    ScalarKernel *k = sf_tables.dyadic_kernels + sf_tables.dyadic_rows[TK_DIVIDE].kernel_base - 3;
    memcpy(saved, k, sizeof saved);
    SfDirectLoop d[4] = {counted_direct<0>, counted_direct<1>, counted_direct<2>,
                         counted_direct<3>};
    SfItemLoop it[4] = {counted_items<0>, counted_items<1>, counted_items<2>, counted_items<3>};
    for (int i = 0; i < 4; i++) {
        k[i].direct_loop = d[i];
        k[i].item_loop = it[i];
    }
    struct Case {
        std::vector<int> l, r;
        int div;
        std::vector<int> want_runs;
    } cases[] = {
        {{6, 9, 12, 15, 18, 21, 24, 27, 30}, {3}, 0, {1, 0, 0, 0}},  // exact
        {{6, 9, 12, 15, 18, 21, 24, 27, 31}, {3}, 0, {1, 1, 0, 0}},  // one inexact: two passes
        {{6, 9, 12, 15, 18, 21, 24, 27, 31},
         {3, 2, 1, 1, 1, 1, 1, 1, 0},
         1,
         {1, 1, 1, 0}},  // and a zero
        {{7}, {2}, 0, {1, 1, 0, 0}},
    };
    for (const Case &c : cases) {
        set_div(c.div);
        memset(runs, 0, sizeof runs);
        auto vec = [](const std::vector<int> &v) {
            if (v.size() == 1) return testheap_array(ET_INT32, {}, {ti_int(ET_INT32, v[0])});
            Word *a = testheap_array(ET_INT32, {(Word)v.size()});
            memcpy(ws_array_data(a), v.data(), v.size() * 4);
            return a;
        };
        Held z(apply(TK_DIVIDE, vec(c.l), vec(c.r)));
        EXPECT_EQ(std::vector<int>(runs, runs + 4), c.want_runs);
    }
    memcpy(k, saved, sizeof saved);
}

TEST_F(SfDivide, AZeroDivisorInAnyPoolPartMovesTheWholeApplication) {
    set_div(1);
    const int64_t n = 4000;
    for (int64_t at : {int64_t(0), n / 2, n - 1}) {
        for (uint64_t min : {uint64_t(1), uint64_t(1) << 40}) {
            par_min_parallel = min;
            Word *l = testheap_array(ET_DOUBLE, {(Word)n});
            Word *r = testheap_array(ET_DOUBLE, {(Word)n});
            double *ld = reinterpret_cast<double *>(ws_array_data(l)),
                   *rd = reinterpret_cast<double *>(ws_array_data(r));
            for (int64_t i = 0; i < n; i++) ld[i] = (double)i + 0.5, rd[i] = i == at ? 0 : 2;
            Held z(apply(TK_DIVIDE, l, r));
            const double *zd = reinterpret_cast<const double *>(ws_array_data(z.array()));
            for (int64_t i = 0; i < n; i++)
                ASSERT_EQ(zd[i], i == at ? 0 : ((double)i + 0.5) / 2) << at << " " << i;
            EXPECT_EQ(fp_clear_exceptions(), 0);
        }
    }
}

}  // namespace
