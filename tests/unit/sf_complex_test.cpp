// Complex numbers in the scalar engine: logarithm, exponential and power with their exact
// paths and errors, Smith's division, the kernels of * and of the fused X*○Y (row 13) through
// item loop, direct loop and pool, *○R, and the demotion of complex arrays with zero imaginary
// parts before = and ≠.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "core/tokens/tokens.h"
#include "decimal/decimal.h"
#include "kernels/fpx.h"
#include "scalar/sfloop.h"
#include "sftest.h"

namespace {

class SfComplex : public SfTest {
protected:
    void TearDown() override {
        fp_clear_exceptions();
        dec_status_clear();
        SfTest::TearDown();
    }
};

const double PI = 3.141592653589793, E = 2.718281828459045;

// A complex item of an array (any numeric type read as complex).
std::vector<double> cpx_item(Word *z, int64_t i) {
    TestItem x = testheap_item(z, (Word)i);
    switch (ws_elem_type(z)) {
    case ET_COMPLEX: return {sf_load<double>(x.b), sf_load<double>(x.b + 8)};
    case ET_DOUBLE: return {sf_load<double>(x.b), 0};
    case ET_BOOL: return {(double)x.b[0], 0};
    case ET_INT8: return {(double)(int8_t)x.b[0], 0};
    case ET_INT16: return {(double)sf_load<int16_t>(x.b), 0};
    default: return {(double)sf_load<int32_t>(x.b), 0};
    }
}

// The error a body raised: number and line (0 0 when none).
std::vector<int> error_of(std::function<void()> body) {
    AplErr e = apl_catch(body);
    fp_clear_exceptions();
    return {(int)e.number, e.line};
}

TEST_F(SfComplex, PowerLogarithmAndExponential) {
    struct Case {
        const char *what;
        double b[2], w[2];
        double re, im;  // exact unless near
        bool near;
        int line;       // DOMAIN ERROR of source z
    } cases[] = {
        {"0*0", {0, 0}, {0, 0}, 1, 0, false, 0},
        {"0*¯2", {0, 0}, {-2, 0}, 0, 0, false, 252},
        {"0*¯2J1", {0, 0}, {-2, 1}, 0, 0, false, 0},
        {"0*0J1", {0, 0}, {0, 1}, 0, 0, false, 0},
        {"0*2J1", {0, 0}, {2, 1}, 0, 0, false, 0},
        {"¯4*0.5", {-4, 0}, {0.5, 0}, 0, 2, false, 0},
        {"¯4*¯0.5", {-4, 0}, {-0.5, 0}, 0, -0.5, false, 0},
        {"¯4*1.5", {-4, 0}, {1.5, 0}, 0, -8, false, 0},
        {"0J1*2", {0, 1}, {2, 0}, -1, 0, false, 0},
        {"1J1*¯1", {1, 1}, {-1, 0}, 0.5, -0.5, false, 0},
        {"¯8*÷3", {-8, 0}, {1.0 / 3, 0}, 1, 1.7320508075688772, true, 0},
        {"1E200J1E200*2", {1e200, 1e200}, {2, 0}, 0, 0, false, 273},
        {"2*1030.5", {2, 0}, {1030.5, 0}, 0, 0, false, 225},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        double z[2] = {NAN, NAN};
        std::vector<int> e = error_of([&] { z_power(c.b, c.w, z); });
        if (c.line) {
            EXPECT_EQ(e, (std::vector<int>{EN_DOMAIN, c.line}));
            continue;
        }
        ASSERT_EQ(e[0], 0);
        if (c.near) {
            EXPECT_NEAR(z[0], c.re, 1e-15);
            EXPECT_NEAR(z[1], c.im, 1e-15);
        } else {
            EXPECT_EQ(z[0], c.re);
            EXPECT_EQ(z[1], c.im);
        }
    }
    double z[2];
    z_log(-1, 0, z);
    EXPECT_EQ(z[0], 0);
    EXPECT_EQ(z[1], PI);
    z_log(1.5e308, 1.5e308, z);  // hypot of the unscaled parts would overflow
    EXPECT_EQ(z[0], 709.9482473405542);
    EXPECT_EQ(z[1], PI / 4);
    z_exp(-800, 5, z);
    EXPECT_EQ(z[0], 0);
    EXPECT_EQ(z[1], 0);
    EXPECT_EQ(error_of([&] { z_log(0, 0, z); }), (std::vector<int>{EN_DOMAIN, 212}));
    EXPECT_EQ(error_of([&] { z_exp(1, 1e17, z); }), (std::vector<int>{EN_DOMAIN, 223}));
    EXPECT_EQ(error_of([&] { z_exp(710, 0, z); }), (std::vector<int>{EN_DOMAIN, 225}));
    // The real part would be finite; the imaginary one is judged on its own.
    EXPECT_EQ(error_of([&] { z_exp(710, 1.5707963267948966, z); }),
              (std::vector<int>{EN_DOMAIN, 226}));
    z_exp(710, PI / 4, z);  // beyond e^709.78, both parts through the logarithms of cos and sin
    EXPECT_EQ(z[0], std::exp(710 + std::log(std::cos(PI / 4))));
    EXPECT_EQ(z[1], std::exp(710 + std::log(std::sin(PI / 4))));
    EXPECT_TRUE(std::isfinite(z[0]) && std::isfinite(z[1]));
    EXPECT_EQ(fp_clear_exceptions(), 0);
}

TEST_F(SfComplex, SmithDivisionAndItsZeroRule) {
    double z[2];
    z_div(3, 4, 1, 2, z);
    EXPECT_EQ(z[0], 2.2);
    EXPECT_NEAR(z[1], -0.4, 1e-16);
    z_div(0, 0, 0, 0, z);
    EXPECT_EQ((std::vector<double>{z[0], z[1]}), (std::vector<double>{1, 0}));
    z_div_or_zero(1, 1, 0, 0, 1, z);
    EXPECT_EQ((std::vector<double>{z[0], z[1]}), (std::vector<double>{0, 0}));
    AplErr e = apl_catch([&] { z_div(1, 1, 0, 0, z); });
    EXPECT_EQ(e.number, EN_DOMAIN);
    EXPECT_EQ(e.detail, 1) << "Divide by zero";
    EXPECT_EQ(e.source, "z");
    EXPECT_EQ(e.line, 162);
}

// One application of code (dyadic, or monadic when l is null) as a scalar, over 9 items and over
// 64 with the pool at 1: every item equal to want, or the DOMAIN ERROR of the line.
void check_everywhere(int code, int lt, TestItem l, bool dyadic, int rt, TestItem r,
                      std::vector<double> want, int line = 0) {
    for (int64_t n : {0, 9, 64}) {
        SCOPED_TRACE(testing::Message() << "n " << n);
        par_min_parallel = n == 64 ? 1 : uint64_t(1) << 40;
        AplErr e = apl_catch([&] {
            Held z(sftest_apply(code, dyadic ? sftest_fill(lt, l, n) : nullptr,
                                sftest_fill(rt, r, n)));
            ASSERT_EQ(line, 0) << "a result where an error was due";
            for (int64_t i = 0; i < (n ? n : 1); i++) EXPECT_EQ(cpx_item(z.array(), i), want) << i;
        });
        reg_release_all();
        if (line) {
            EXPECT_EQ(e.number, EN_DOMAIN);
        } else {
            EXPECT_FALSE(e.raised) << e.source << " " << e.line;
        }
        EXPECT_EQ(fp_clear_exceptions(), 0);
    }
}

TEST_F(SfComplex, PowerKernelsOnEveryPath) {
    const int Z = ET_COMPLEX, F = ET_DOUBLE, I = ET_INT32;
    for (int fr : {645, 1287}) {
        SCOPED_TRACE(fr);
        sftest_set_fr(fr);
        check_everywhere(TK_STAR, Z, ti_complex(-4, 0), true, Z, ti_complex(0.5, 0), {0, 2});
        check_everywhere(TK_STAR, Z, ti_complex(0, 1), true, I, ti_int(I, 2), {-1, 0});
        check_everywhere(TK_STAR, Z, ti_complex(1, 1), true, I, ti_int(I, -1), {0.5, -0.5});
        check_everywhere(TK_STAR, Z, ti_complex(0, 0), true, I, ti_int(I, -2), {}, 252);
        // A real ¯4*0.5 leaves the real kernels for the complex one.
        check_everywhere(TK_STAR, I, ti_int(I, -4), true, F, ti_double(0.5), {0, 2});
    }
}

TEST_F(SfComplex, FusedPowerOfPiTimes) {
    const int Z = ET_COMPLEX, F = ET_DOUBLE;
    const int ROW = 13;  // X*○Y and *○Y
    struct Case {
        double r[2];
        double re, im;
    } units[] = {{{0, 1}, -1, 0},    {{0, 0.5}, 0, 1},   {{0, -0.5}, 0, -1},
                 {{0, 2}, 1, 0},     {{0, -1.5}, 0, 1},  {{0, -1}, -1, 0},
                 {{0, 0}, 1, 0}};
    for (const Case &c : units) {
        SCOPED_TRACE(testing::Message() << "0J" << c.r[1]);
        std::vector<double> want{c.re, c.im};
        check_everywhere(ROW, F, ti_double(E), true, Z, ti_complex(c.r[0], c.r[1]), want);
        check_everywhere(ROW, 0, {}, false, Z, ti_complex(c.r[0], c.r[1]), want);
    }
    // Another base, or a real part: computed; a real result is squeezed to a double.
    Held a(sftest_apply(ROW, sftest_fill(F, ti_double(2), 0), sftest_fill(F, ti_double(1), 0)));
    EXPECT_EQ(ws_elem_type(a.array()), ET_DOUBLE);
    EXPECT_NEAR(cpx_item(a.array(), 0)[0], 8.824977827076288, 1e-14);
    Held b(sftest_apply(ROW, nullptr, sftest_fill(F, ti_double(1), 0)));
    EXPECT_NEAR(cpx_item(b.array(), 0)[0], 23.140692632779267, 1e-13);
    // The decimal set: X*○Y and *○Y on decimals to 34 digits.
    sftest_set_fr(1287);
    Held c(sftest_apply(ROW, sftest_fill(ET_DEC128, ti_dec("2"), 0),
                        sftest_fill(ET_DEC128, ti_dec("1"), 0)));
    ASSERT_EQ(ws_elem_type(c.array()), ET_DEC128);
    EXPECT_TRUE(ti_equal(ET_DEC128, testheap_item(c.array(), 0),
                         ti_dec("8.824977827076287623856429604208002")));
    Held d(sftest_apply(ROW, nullptr, sftest_fill(ET_DEC128, ti_dec("1"), 0)));
    EXPECT_TRUE(ti_equal(ET_DEC128, testheap_item(d.array(), 0),
                         ti_dec("23.14069263277926900572908636794855")))
        << ti_text(ET_DEC128, testheap_item(d.array(), 0));
}

TEST_F(SfComplex, EqualityDemotesZeroImaginaryParts) {
    // In place, the values kept; not when a part is not 0 or is a NaN.
    Held a(testheap_array(ET_COMPLEX, {3}, {ti_complex(1, 0), ti_complex(-2.5, -0.0),
                                            ti_complex(0, 0)}));
    EXPECT_EQ(sf_complex_to_real(a.array()), 1);
    ASSERT_EQ(ws_elem_type(a.array()), ET_DOUBLE);
    EXPECT_EQ(cpx_item(a.array(), 1), (std::vector<double>{-2.5, 0}));
    Held b(testheap_array(ET_COMPLEX, {2}, {ti_complex(1, 0), ti_complex(1, NAN)}));
    EXPECT_EQ(sf_complex_to_real(b.array()), 0);
    EXPECT_EQ(ws_elem_type(b.array()), ET_COMPLEX);
    EXPECT_EQ(sf_complex_to_real(a.array()), 0) << "a double array";
    // X=X on such an array: demoted, then the same-array rule answers without a kernel.
    Word *x = testheap_array(ET_COMPLEX, {9});
    for (int i = 0; i < 9; i++) {
        double v[2] = {(double)i, 0};
        memcpy(reinterpret_cast<uint8_t *>(ws_array_data(x)) + 16 * i, v, 16);
    }
    ws_add_ref(ws_word(x));
    ws_add_ref(ws_word(x));  // one for each register, one for the test
    Held keep(x);
    Held z(sftest_apply(TK_EQUAL, x, x));
    EXPECT_EQ(ws_elem_type(x), ET_DOUBLE);
    EXPECT_EQ(ws_elem_type(z.array()), ET_BOOL);
    for (int i = 0; i < 9; i++) EXPECT_EQ(cpx_item(z.array(), i)[0], 1);
    // Tolerant equality of complex numbers still runs the complex kernel.
    Held t(sftest_apply(TK_EQUAL, sftest_fill(ET_COMPLEX, ti_complex(1, 1), 0),
                        sftest_fill(ET_COMPLEX, ti_complex(1, 1.000000000000001), 0)));
    EXPECT_EQ(cpx_item(t.array(), 0)[0], 1);
}

}  // namespace

namespace {

typedef void (*ZFn)(const double z[2], double out[2]);

// The circle routines on single numbers: exact values, the asymptotic forms, the two arcsine
// candidates, the errors; z_direction without overflow.
TEST_F(SfComplex, CircleRoutinesAndDirection) {
    const double S = 94906265.62425156;  // √(2^53)
    struct Case {
        const char *what;
        ZFn fn;
        double z[2];
        double re, im;
        int line;  // DOMAIN ERROR of source z
    } cases[] = {
        {"arcsin 2", z_arcsin, {2, 0}, 1.5707963267948966, -1.3169578969248166, 0},
        {"arcsin ¯2", z_arcsin, {-2, 0}, -1.5707963267948966, 1.3169578969248166, 0},
        {"arcsin 0.5", z_arcsin, {0.5, 0}, 0.5235987755982989, 0, 0},
        {"0○1E9", z_circle_0, {1e9, 0}, 0, 1e9, 0},
        {"0○¯1E9", z_circle_0, {-1e9, 0}, 0, 1e9, 0},
        {"0○0J¯1E9", z_circle_0, {0, -1e9}, 1e9, 0, 0},
        {"8○1E9", z_circle_8, {1e9, 0}, 0, 1e9, 0},
        {"4○¯1E9", z_circle_4, {-1e9, 0}, 1e9, 0, 0},
        {"4○0J¯1E9", z_circle_4, {0, -1e9}, 0, 1e9, 0},
        {"4○1E9J1", z_circle_4, {1e9, 1}, 1e9, 1, 0},
        {"0○3", z_circle_0, {3, 0}, 0, 2.8284271247461903, 0},
        {"4○0J2", z_circle_4, {0, 2}, 0, 1.7320508075688772, 0},
        {"¯4○¯1", z_circle_m4, {-1, 0}, 0, 0, 0},
        {"¯4○0.5", z_circle_m4, {0.5, 0}, 0, 0.8660254037844386, 0},
        {"¯3○0J1", z_arctan, {0, 1}, 0, 0, 212},
        {"¯3○0J¯1", z_arctan, {0, -1}, 0, 0, 212},
        {"¯7○1", z_artanh, {1, 0}, 0, 0, 212},
        {"¯7○¯1", z_artanh, {-1, 0}, 0, 0, 212},
        {"5○1000", z_sinh, {1000, 0}, 0, 0, 225},
        {"1○0J1E17", z_sin, {0, 1e17}, 0, 0, 225},
        {"3○1E17", z_tan, {1e17, 0}, 0, 0, 223},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        double z[2] = {NAN, NAN};
        std::vector<int> e = error_of([&] { c.fn(c.z, z); });
        if (c.line) {
            EXPECT_EQ(e, (std::vector<int>{EN_DOMAIN, c.line}));
            continue;
        }
        ASSERT_EQ(e[0], 0);
        EXPECT_EQ(z[0], c.re);
        EXPECT_EQ(z[1], c.im);
    }
    // Just inside the limit the squares are formed; the asymptotic form agrees there.
    double in[2] = {S, 0}, z[2];
    z_circle_4(in, z);
    EXPECT_NEAR(z[0], S, 1e-6);
    // Every function against the identities it must meet at a generic point.
    double w[2] = {0.3, -0.7}, s[2], c[2], t[2], q[2];
    z_sin(w, s);
    z_cos(w, c);
    z_tan(w, t);
    z_div(s[0], s[1], c[0], c[1], q);
    EXPECT_NEAR(t[0], q[0], 1e-15);
    EXPECT_NEAR(t[1], q[1], 1e-15);
    z_arcsin(s, q);
    EXPECT_NEAR(q[0], w[0], 1e-15);
    EXPECT_NEAR(q[1], w[1], 1e-15);
    z_arctan(t, q);
    EXPECT_NEAR(q[0], w[0], 1e-15);
    EXPECT_NEAR(q[1], w[1], 1e-15);
    z_tanh(w, t);
    z_artanh(t, q);
    EXPECT_NEAR(q[0], w[0], 1e-15);
    EXPECT_NEAR(q[1], w[1], 1e-15);
    // The circle number: a negligible imaginary part, near integers; the range.
    double l[2], r[2] = {3, 4};
    struct Number {
        double l[2];
        double re;
        uint32_t error;
        const char *source;
    } numbers[] = {
        {{1e-15, 0}, 0 /* 0○3J4 below */, 0, ""},
        {{10, 0}, 5, 0, ""},
        {{9, 1e-15}, 3, 0, ""},
        {{11, 0}, 4, 0, ""},
        {{1, 1e-10}, 0, EN_DOMAIN, "acc"},
        {{1, 1}, 0, EN_DOMAIN, "acc"},
        {{2.5, 0}, 0, EN_DOMAIN, "acc"},
        {{13, 0}, 0, EN_DOMAIN, "z"},
        {{-13, 0}, 0, EN_DOMAIN, "z"},
    };
    for (const Number &n : numbers) {
        SCOPED_TRACE(n.l[0]);
        l[0] = n.l[0];
        l[1] = n.l[1];
        AplErr e = apl_catch([&] { z_circle(l, r, z); });
        EXPECT_EQ(e.number, n.error);
        if (n.error) {
            EXPECT_EQ(e.source, n.source);
            if (std::string(n.source) == "z") {
                EXPECT_EQ(e.line, 372);
            }
        } else if (n.l[0] != 1e-15) {
            EXPECT_EQ(z[0], n.re);
            EXPECT_EQ(z[1], 0);
        }
    }
    l[0] = 1e-15, l[1] = 0;
    z_circle(l, r, z);
    z_circle_0(r, q);
    EXPECT_EQ((std::vector<double>{z[0], z[1]}), (std::vector<double>{q[0], q[1]}));
    l[0] = 12, r[0] = -1, r[1] = 0;
    z_circle(l, r, z);
    EXPECT_EQ(z[0], PI);
    // Direction: no magnitude is formed, so huge parts give the unit number.
    z_direction(3e300, 4e300, z);
    EXPECT_EQ(z[0], 0.6000000000000001);
    EXPECT_EQ(z[1], 0.8);
    z_direction(0, 0, z);
    EXPECT_EQ((std::vector<double>{z[0], z[1]}), (std::vector<double>{0, 0}));
    z_direction(-2, 0, z);
    EXPECT_EQ((std::vector<double>{z[0], z[1]}), (std::vector<double>{-1, 0}));
    EXPECT_EQ(fp_clear_exceptions(), 0);
}

}  // namespace
