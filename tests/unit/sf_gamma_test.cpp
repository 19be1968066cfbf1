// Dyadic ⍟ ! ○ and monadic * ⍟ ! on doubles, complex numbers and decimals: values and errors
// on the item loop, the direct loop and the pool alike, the move to the complex kernel (and real
// mode's DOMAIN ERROR), factorial and gamma, the extended binomial and its paths, the circle
// numbers of decimals and the own circle functions.
#include <gtest/gtest.h>

#include <cerrno>
#include <cfenv>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>

#include "core/tokens/tokens.h"
#include "decimal/decimal.h"
#include "kernels/fpx.h"
#include "scalar/sfloop.h"
#include "sftest.h"

namespace {

class SfGamma : public SfModeTest {};

// Every item of a result as text (doubles to 17 digits, complex as re J im).
std::string result_text(Word *z) {
    std::string s;
    int64_t n = ws_array_count(z);
    for (int64_t i = 0; i < n; i++) {
        TestItem x = testheap_item(z, (Word)i);
        char b[100];
        switch (ws_elem_type(z)) {
        case ET_DEC128: s += sftest_dec_text(sf_load<decQuad>(x.b)); break;
        case ET_COMPLEX:
            snprintf(b, sizeof b, "%.17gJ%.17g", sf_load<double>(x.b), sf_load<double>(x.b + 8));
            s += b;
            break;
        default: snprintf(b, sizeof b, "%.17g", sf_load<double>(x.b)); s += b; break;
        }
        s += ' ';
    }
    return s;
}

// The five shapes of one pair: scalars (item loop), 9 items (direct loop), 64 items through
// the pool (minimum size 1), a scalar left and 9 right items, 9 left items and a scalar right.
const int SHAPES = 5;
struct Shaped {
    AplErr err;
    std::string first;  // the first item's text, when there was a result
    bool uniform = true;
};

Shaped apply_in_shape(int code, int shape, int type, TestItem l, TestItem r) {
    int64_t n = shape == 0 ? 0 : shape == 2 ? 64 : 9;
    par_min_parallel = shape == 2 ? 1 : uint64_t(1) << 40;
    Shaped s;
    s.err = apl_catch([&] {
        Word *lv = sftest_fill(type, l, shape == 3 ? 0 : n), *rv = sftest_fill(type, r, shape == 4 ? 0 : n);
        Held z(sftest_apply(code, lv, rv));
        std::string all = result_text(z.array());
        s.first = all.substr(0, all.find(' '));
        for (size_t p = 0; p < all.size(); p = all.find(' ', p) + 1)
            if (all.compare(p, s.first.size() + 1, s.first + " ") != 0) s.uniform = false;
    });
    reg_release_all();
    return s;
}

struct PairCase {
    int code;
    int type;
    TestItem l, r;
    const char *want;  // the text of every item, or null for an error
    uint32_t error;    // the error number
    const char *source;
    int line;
};

// Runs each case in every shape: the same items everywhere, the error of the case (its
// source and line on the item loop), nothing left behind.
void run_pairs(const PairCase *cases, size_t count) {
    for (size_t i = 0; i < count; i++) {
        const PairCase &c = cases[i];
        sftest_set_fr(c.type == ET_DEC128 ? 1287 : 645);
        for (int shape = 0; shape < SHAPES; shape++) {
            SCOPED_TRACE(testing::Message() << "case " << i << " shape " << shape);
            Shaped s = apply_in_shape(c.code, shape, c.type, c.l, c.r);
            if (c.want) {
                EXPECT_FALSE(s.err.raised) << s.err.source << " " << s.err.line;
                EXPECT_EQ(s.first, c.want);
                EXPECT_TRUE(s.uniform);
            } else {
                EXPECT_EQ(s.err.number, c.error);
                if (shape == 0) {
                    EXPECT_EQ(s.err.source, c.source);
                    EXPECT_EQ(s.err.line, c.line);
                }
            }
            EXPECT_EQ(fp_clear_exceptions(), 0);
            // The pool hands a part's leftover flag on as both kinds, for either post-check.
            if (shape != 2) {
                EXPECT_EQ(dec_take_status(), 0);
            }
            dec_status_clear();
            EXPECT_EQ(census_faults(), 0);
        }
    }
}

const int F = ET_DOUBLE, Z = ET_COMPLEX, DQ = ET_DEC128;

TEST_F(SfGamma, LogarithmOnEveryPath) {
    const PairCase cases[] = {
        {TK_LOG, F, ti_double(2), ti_double(8), "3", 0, "", 0},
        {TK_LOG, F, ti_double(5), ti_double(5), "1", 0, "", 0},
        {TK_LOG, F, ti_double(0), ti_double(0), "1", 0, "", 0},
        {TK_LOG, F, ti_double(10), ti_double(1), "0", 0, "", 0},
        {TK_LOG, F, ti_double(1), ti_double(5), nullptr, EN_DOMAIN, "darith", 878},
        {TK_LOG, F, ti_double(2), ti_double(-8), "3J4.5323601418271942", 0, "", 0},
        {TK_LOG, F, ti_double(0), ti_double(2), nullptr, EN_DOMAIN, "z", 212},
        {TK_LOG, Z, ti_complex(0, 0), ti_complex(0, 0), "1J0", 0, "", 0},
        {TK_LOG, Z, ti_complex(1, 1), ti_complex(1, 0), "0J0", 0, "", 0},
        {TK_LOG, Z, ti_complex(1, 0), ti_complex(5, 1), nullptr, EN_DOMAIN, "z", 162},
        {TK_LOG, DQ, ti_dec("2"), ti_dec("8"), "3.000000000000000000000000000000000", 0, "", 0},
        {TK_LOG, DQ, ti_dec("1"), ti_dec("5"), nullptr, EN_DOMAIN, "darith", 896},
        {TK_LOG, DQ, ti_dec("7"), ti_dec("1"), "0", 0, "", 0},
        {TK_LOG, DQ, ti_dec("2"), ti_dec("-8"), "3J4.5323601418271942", 0, "", 0},
    };
    run_pairs(cases, std::size(cases));
}

TEST_F(SfGamma, CircleOnEveryPath) {
    const PairCase cases[] = {
        {TK_CIRCLE, F, ti_double(1), ti_double(0), "0", 0, "", 0},
        {TK_CIRCLE, F, ti_double(2), ti_double(0), "1", 0, "", 0},
        {TK_CIRCLE, F, ti_double(0), ti_double(0.6), "0.80000000000000004", 0, "", 0},
        {TK_CIRCLE, F, ti_double(4), ti_double(0), "1", 0, "", 0},
        {TK_CIRCLE, F, ti_double(10), ti_double(-3), "3", 0, "", 0},
        {TK_CIRCLE, F, ti_double(11), ti_double(5), "0", 0, "", 0},
        {TK_CIRCLE, F, ti_double(12), ti_double(-1), "3.1415926535897931", 0, "", 0},
        {TK_CIRCLE, F, ti_double(-9), ti_double(7), "7", 0, "", 0},
        {TK_CIRCLE, F, ti_double(-4), ti_double(-2), "-1.7320508075688772", 0, "", 0},
        {TK_CIRCLE, F, ti_double(-4), ti_double(-1), "0", 0, "", 0},
        {TK_CIRCLE, F, ti_double(13), ti_double(1), nullptr, EN_DOMAIN, "darith", 578},
        {TK_CIRCLE, F, ti_double(1.5), ti_double(1), nullptr, EN_DOMAIN, "acc", 1},
        // No real value: the complex kernel.
        {TK_CIRCLE, F, ti_double(0), ti_double(2), "0J1.7320508075688772", 0, "", 0},
        {TK_CIRCLE, F, ti_double(5), ti_double(1000), nullptr, EN_DOMAIN, "z", 225},
        {TK_CIRCLE, F, ti_double(-12), ti_double(1), "0.54030230586813977J0.8414709848078965", 0, "", 0},
        {TK_CIRCLE, F, ti_double(-1), ti_double(2), "1.5707963267948966J-1.3169578969248166", 0, "", 0},
        {TK_CIRCLE, Z, ti_complex(2, 0), ti_complex(1, 1), "0.83373002513114902J-0.98889770576286506", 0, "", 0},
        {TK_CIRCLE, Z, ti_complex(-3, 0), ti_complex(0, 1), nullptr, EN_DOMAIN, "z", 212},
        {TK_CIRCLE, Z, ti_complex(1, 1), ti_complex(1, 0), nullptr, EN_DOMAIN, "acc", 1},
        {TK_CIRCLE, Z, ti_complex(13, 0), ti_complex(1, 1), nullptr, EN_DOMAIN, "z", 372},
        {TK_CIRCLE, DQ, ti_dec("10.000000000000001"), ti_dec("-3"), "3", 0, "", 0},
        {TK_CIRCLE, DQ, ti_dec("1.00000000000002"), ti_dec("1"), nullptr, EN_DOMAIN, "darith", 705},
        {TK_CIRCLE, DQ, ti_dec("3000000000"), ti_dec("1"), nullptr, EN_DOMAIN, "darith", 711},
        {TK_CIRCLE, DQ, ti_dec("-13"), ti_dec("1"), nullptr, EN_DOMAIN, "darith", 722},
        {TK_CIRCLE, DQ, ti_dec("0"), ti_dec("0.6"), "0.8", 0, "", 0},
        {TK_CIRCLE, DQ, ti_dec("-4"), ti_dec("-1E25"), "-1E+25", 0, "", 0},
        {TK_CIRCLE, DQ, ti_dec("0"), ti_dec("2"), "0J1.7320508075688772", 0, "", 0},
    };
    run_pairs(cases, std::size(cases));
}

TEST_F(SfGamma, BinomialOnEveryPath) {
    const PairCase cases[] = {
        {TK_BANG, F, ti_double(2), ti_double(5), "10", 0, "", 0},
        {TK_BANG, F, ti_double(-1.5), ti_double(2.5), "-0.0390625", 0, "", 0},
        {TK_BANG, F, ti_double(0.5), ti_double(-1), nullptr, EN_DOMAIN, "factor_template", 464},
        {TK_BANG, F, ti_double(2), ti_double(1e300), nullptr, EN_DOMAIN, "nans", 11},
        {TK_BANG, Z, ti_complex(2, 0), ti_complex(5, 0), "10J0", 0, "", 0},
        {TK_BANG, Z, ti_complex(1, 1), ti_complex(3, 0), "4.4112934924499729J2.205646746224986", 0, "", 0},
        {TK_BANG, DQ, ti_dec("2"), ti_dec("5"), "10.00", 0, "", 0},
        {TK_BANG, DQ, ti_dec("0.5"), ti_dec("-1"), nullptr, EN_DOMAIN, "factor_template", 464},
    };
    run_pairs(cases, std::size(cases));
}

// A double application whose last item has no real value restarts on the complex kernel;
// in real mode it is DOMAIN ERROR 63; so does ○.
TEST_F(SfGamma, TheLastItemMovesTheWholeApplication) {
    for (int pool = 0; pool < 2; pool++) {
        par_min_parallel = pool ? 1 : uint64_t(1) << 40;
        Word *l = sftest_fill(F, ti_double(2), 40), *r = sftest_fill(F, ti_double(8), 40);
        reinterpret_cast<double *>(ws_array_data(r))[39] = -8;
        Held z(sftest_apply(TK_LOG, l, r));
        ASSERT_EQ(ws_elem_type(z.array()), ET_COMPLEX);
        std::string t = result_text(z.array());
        EXPECT_EQ(t.substr(0, 4), "3J0 ");
        EXPECT_EQ(t.substr(t.size() - 21), "3J4.5323601418271942 ");
        EXPECT_EQ(census_faults(), 0);
        real_mode = 1;
        l = sftest_fill(F, ti_double(2), 40), r = sftest_fill(F, ti_double(8), 40);
        reinterpret_cast<double *>(ws_array_data(r))[39] = -8;
        AplErr e = apl_catch([&] { sftest_apply(TK_LOG, l, r); });
        reg_release_all();
        EXPECT_EQ(e.number, EN_DOMAIN);
        if (!pool) {
            EXPECT_EQ(e.line, 63);
        }
        EXPECT_EQ(census_faults(), 0);
        real_mode = 0;
        l = sftest_fill(F, ti_double(1), 40), r = sftest_fill(F, ti_double(0.5), 40);
        reinterpret_cast<double *>(ws_array_data(l))[39] = 0;
        reinterpret_cast<double *>(ws_array_data(r))[39] = 2;
        Held c(sftest_apply(TK_CIRCLE, l, r));
        ASSERT_EQ(ws_elem_type(c.array()), ET_COMPLEX);
        t = result_text(c.array());
        EXPECT_EQ(t.substr(0, 23), "0.47942553860420301J-0 ");
        EXPECT_EQ(t.substr(t.size() - 21), "0J1.7320508075688772 ");
        EXPECT_EQ(census_faults(), 0);
        EXPECT_EQ(errno, 0);
        EXPECT_EQ(fp_clear_exceptions(), 0);
    }
    EXPECT_EQ(apl_catch([] { ws_check(2); }).raised, false);
}

// Monadic * ⍟ !: values, the move to complex, and the errors.
TEST_F(SfGamma, MonadicKernels) {
    struct {
        int code, type;
        TestItem r;
        const char *want;
        const char *source;
        int line;
    } cases[] = {
        {TK_STAR, F, ti_double(1), "2.7182818284590451", "", 0},
        {TK_STAR, F, ti_double(-1000), "0", "", 0},
        {TK_STAR, F, ti_double(709.79), nullptr, "darith", 963},
        {TK_LOG, F, ti_double(-1), "0J3.1415926535897931", "", 0},
        {TK_LOG, F, ti_double(0), nullptr, "z", 212},
        {TK_LOG, DQ, ti_dec("-2"), "0.69314718055994529J3.1415926535897931", "", 0},
        {TK_STAR, DQ, ti_dec("1"), "2.718281828459045235360287471352662", "", 0},
        {TK_BANG, F, ti_double(0.5), "0.88622692545275794", "", 0},
        {TK_BANG, F, ti_double(-1.5), "-3.5449077018110318", "", 0},
        {TK_BANG, F, ti_double(-1), nullptr, "factor_template", 351},
        {TK_BANG, F, ti_double(170.62437695630268), nullptr, "factor_template", 349},
        {TK_BANG, F, ti_double(-170.7), nullptr, "factor_template", 349},
        {TK_BANG, Z, ti_complex(3, 0), "6J0", "", 0},
        {TK_BANG, DQ, ti_dec("2123.6"), nullptr, "factor_template", 349},
    };
    for (auto &c : cases) {
        sftest_set_fr(c.type == DQ ? 1287 : 645);
        for (int n : {0, 9}) {
            SCOPED_TRACE(testing::Message() << c.code << " " << (c.want ? c.want : c.source) << " "
                                            << n);
            std::string got;
            AplErr e = apl_catch([&] {
                Held z(sftest_apply(c.code, nullptr, sftest_fill(c.type, c.r, n)));
                std::string all = result_text(z.array());
                got = all.substr(0, all.find(' '));
            });
            reg_release_all();
            if (c.want) {
                EXPECT_FALSE(e.raised) << e.source << " " << e.line;
                EXPECT_EQ(got, c.want);
            } else {
                EXPECT_EQ(e.number, EN_DOMAIN);
                EXPECT_EQ(e.source, c.source);
                EXPECT_EQ(e.line, c.line);
            }
            EXPECT_EQ(fp_clear_exceptions(), 0);
            EXPECT_EQ(census_faults(), 0);
        }
    }
    real_mode = 1;
    AplErr e = apl_catch([] { sftest_apply(TK_LOG, nullptr, sftest_fill(F, ti_double(-1), 0)); });
    reg_release_all();
    EXPECT_EQ(e.line, 63);
}

template <class Body> int error_line(Body body) {
    AplErr e = apl_catch(body);
    EXPECT_EQ(e.number, EN_DOMAIN);
    fp_clear_exceptions();
    return e.line;
}

TEST_F(SfGamma, FactorialAndGamma) {
    EXPECT_EQ(dbl_factorial(21), 51090942171709440000.0);
    EXPECT_EQ(dbl_factorial(170), 7.257415615307994e306);  // the product in increasing order
    EXPECT_EQ(dbl_factorial(-0.0), 1);
    EXPECT_EQ(dbl_factorial(22), 1124000727777607680000.0);
    EXPECT_NEAR(dbl_factorial(0.5), 0.886226925452758, 1e-15);
    EXPECT_TRUE(std::isfinite(dbl_factorial(170.6)));
    for (double x : {0.3, 1.7, 4.25, -0.5, -3.75, 12.5, 150.2, -150.2})
        EXPECT_NEAR(dbl_factorial(x) / std::tgamma(x + 1), 1, 1e-13) << x;
    double z[2], w[2] = {2, 0};
    z_factorial(z, w);
    EXPECT_EQ(z[0], 2);
    EXPECT_EQ(z[1], 0);
    // 2J1 is computed, not taken from the table: Γ(3+i).
    w[1] = 1;
    z_factorial(z, w);
    EXPECT_NEAR(z[0], 0.962865153023788098, 1e-14);
    EXPECT_NEAR(z[1], 1.339097176053257443, 1e-14);
    // Imaginary part 3: the multiplication formula with n = 6; Γ(1.5+3i) and Γ(¯2.25+3i).
    w[0] = 0.5, w[1] = 3;
    z_factorial(z, w);
    EXPECT_NEAR(z[0] / -0.00987325923556971071, 1, 1e-10);
    EXPECT_NEAR(z[1] / 0.0677696940759227771, 1, 1e-10);
    w[0] = -3.25;
    z_factorial(z, w);
    EXPECT_NEAR(z[0] / 0.000335996360735987439, 1, 1e-10);
    EXPECT_NEAR(z[1] / 0.000733746670712373726, 1, 1e-10);
    decQuad d, x = sftest_dec("36");
    EXPECT_EQ(sftest_dec_text(*dec_factorial(&d, &x)), "3.719933267899012174679994481508352E+41");
    x = sftest_dec("37");
    EXPECT_EQ(sftest_dec_text(*dec_factorial(&d, &x)), "1.376375309122634504631597958158090E+43");
    x = sftest_dec("2123.5");
    EXPECT_TRUE(decQuadIsFinite(dec_factorial(&d, &x)));
    // Each error line.
    EXPECT_EQ(error_line([] { dbl_gamma(-2); }), 314);
    EXPECT_EQ(error_line([] { dbl_gamma(172); }), 315);
    EXPECT_EQ(error_line([] { dbl_factorial(171); }), 349);
    EXPECT_EQ(error_line([] { dbl_factorial(-3); }), 351);
    EXPECT_EQ(error_line([] {
                  feraiseexcept(FE_OVERFLOW);  // a flag left behind is seen
                  dbl_factorial(0.5);
              }),
              363);
    EXPECT_EQ(error_line([] {
                  decQuad r, y = sftest_dec("2123.54995");  // beyond the largest decimal
                  dec_factorial(&r, &y);
              }),
              365);
    EXPECT_EQ(fp_clear_exceptions(), 0);
    dec_status_clear();
}

TEST_F(SfGamma, BinomialCasesAndPaths) {
    struct {
        double a, b, want;
    } cases[] = {
        {2, 5, 10},          // S 0 without the exchange
        {5, 2, 0},           // S 4 after it
        {-1, 0.5, 0},        // S 4 without it
        {-3, -1, 1},         // S 6 without it
        {2, -3, 6},          // S 6 after it
        {3, -2, -4},         // S 6 after it, odd
        {-1, -1, 1},         // S 6, B−A = 0
        {-2, -3, 0},         // S 7 without it
        {-1, -3, 0},         // S 7 after it
        {0.5, -0.5, 0},      // S 4 after it
        {0, 7.5, 1},  {1, 7.5, 7.5}, {3, -0.5, -0.3125}, {-1.5, 2.5, -0.0390625},
        {3, 7, 35},   {3, 8, 56},    {5, 11, 462},       {6, 11, 462}, {4, 9, 126},
    };
    for (auto &c : cases) EXPECT_EQ(dbl_binomial(c.a, c.b), c.want) << c.a << "!" << c.b;
    EXPECT_EQ(error_line([] { dbl_binomial(0.5, -1); }), 464);
    // The odd-n and even-n forms against the exact coefficients.
    EXPECT_EQ(dbl_binomial_small(7, 21), 116280);
    EXPECT_EQ(dbl_binomial_small(8, 21), 203490);
    EXPECT_EQ(dbl_binomial_small(8, 20), 125970);
    EXPECT_EQ(dbl_binomial_small(7, 20), 77520);
    EXPECT_NEAR(dbl_binomial_small(75, 151) / std::exp(std::lgamma(152) - std::lgamma(76) - std::lgamma(77)), 1, 1e-12);
    // 200!300 is 100!300 on the small path; 200!400 the logarithmic one.
    EXPECT_EQ(dbl_binomial(200, 300), dbl_binomial_small(100, 300));
    double ref = std::exp(std::lgamma(401) - 2 * std::lgamma(201));
    EXPECT_NEAR(dbl_binomial(200, 400) / ref, 1, 1e-12);
    EXPECT_NE(dbl_binomial(200, 400), dbl_binomial_small(100, 400));
    // At or below the limit: the reflection, against the C library's lgamma.
    for (double x : {-170.62437695630268, -170.7, -200.5, -1234.25, -3000.9}) {
        int32_t sign;
        double l = dbl_log_factorial(x, &sign);
        int lsign;
        double want = lgamma_r(x + 1, &lsign);
        EXPECT_NEAR(l / want, 1, 1e-9) << x;
        EXPECT_EQ(sign, lsign) << x;
    }
    EXPECT_NEAR(dbl_binomial(-200.5, 3) / 1.14715607443737297e-09, 1, 1e-9);
    EXPECT_EQ(fp_clear_exceptions(), 0);
}

TEST_F(SfGamma, DecimalCircleNumbersAndOwnFunctions) {
    struct {
        const char *x;
        int want;  // ≥ 1000: the error line
    } cases[] = {
        {"1", 1},         {"1.000000000000001", 1}, {"0.99999999999999", 1},
        {"-12.00000000000001", -12}, {"1.00000000000002", 705}, {"0.5", 705},
        {"3000000000", 711}, {"-2147483648", INT32_MIN},
        {"NaN", 705},
    };
    for (auto &c : cases) {
        decQuad x = sftest_dec(c.x);
        if (c.want == 705 || c.want == 711) {
            EXPECT_EQ(error_line([&] { dec_circle_index(&x); }), c.want) << c.x;
        } else {
            EXPECT_EQ(dec_circle_index(&x), c.want) << c.x;
        }
    }
    decQuad m0 = sftest_dec("-0");
    EXPECT_EQ(sftest_dec_text(dec_circle_12(m0)), "0");
    EXPECT_EQ(sftest_dec_text(dec_circle_12(sftest_dec("-1E-30"))), "3.141592653589793238462643383279503");
    EXPECT_EQ(sftest_dec_text(dec_circle_m4(sftest_dec("-1E25"))), "-1E+25");
    EXPECT_EQ(sftest_dec_text(dec_circle_m4(sftest_dec("-2"))), "-1.732050807568877293527446341505872");
    real_mode = 1;
    EXPECT_EQ(sftest_dec_text(dec_circle_m4(sftest_dec("-1E25"))), "1E+25");
    EXPECT_EQ(sftest_dec_text(dec_circle_m4(sftest_dec("-2"))), "1.732050807568877293527446341505872");
    EXPECT_EQ(dbl_circle(-4, -2), std::sqrt(3.0));
    dec_status_clear();
}

}  // namespace
