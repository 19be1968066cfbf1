// Dyadic * on doubles and decimals: the integer-exponent kernels and their caches, the general
// kernels, the real power of a negative base, the retry into complex numbers, and the errors of
// each, through item loop, direct loop and pool; the decimal elementary functions; real mode and
// I-beam 2050.
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "core/aplmain.h"
#include "core/tokens/tokens.h"
#include "decimal/decimal.h"
#include "kernels/fpx.h"
#include "scalar/sfloop.h"
#include "sftest.h"
#include "sysfns/ibeam/ibeam.h"

namespace {

class SfPower : public SfModeTest {};

// Item i of a result as text: integers and decimals as their digits, doubles to 17 digits,
// complex numbers as re J im.
std::string item_text(Word *z, int64_t i) {
    TestItem x = testheap_item(z, (Word)i);
    char b[80];
    switch (ws_elem_type(z)) {
    case ET_DEC128: return sftest_dec_text(sf_load<decQuad>(x.b));
    case ET_DOUBLE: snprintf(b, sizeof b, "%.17g", sf_load<double>(x.b)); return b;
    case ET_COMPLEX:
        snprintf(b, sizeof b, "%.17gJ%.17g", sf_load<double>(x.b), sf_load<double>(x.b + 8));
        return b;
    case ET_BOOL: return std::to_string(x.b[0]);
    case ET_INT8: return std::to_string((int8_t)x.b[0]);
    case ET_INT16: return std::to_string(sf_load<int16_t>(x.b));
    default: return std::to_string(sf_load<int32_t>(x.b));
    }
}


// Item i of a numeric result (squeezed or not) as a double.
double item_value(Word *z, int64_t i) {
    TestItem x = testheap_item(z, (Word)i);
    double v;
    switch (ws_elem_type(z)) {
    case ET_DOUBLE: memcpy(&v, x.b, sizeof v); return v;
    case ET_BOOL: return x.b[0];
    case ET_INT8: return (int8_t)x.b[0];
    case ET_INT16: return sf_load<int16_t>(x.b);
    default: return sf_load<int32_t>(x.b);
    }
}

// L*R in one of four shapes: scalars (item loop), 9 items (direct loop), 64 items with the pool
// at 1, a scalar base against 9 items; check sees the result and the item count.
const int POWER_SHAPES = 4;
AplErr power_in_shape(int shape, int lt, TestItem l, int rt, TestItem r,
                      const std::function<void(Word *, int64_t)> &check) {
    int64_t n = shape == 0 ? 0 : shape == 2 ? 64 : 9;
    par_min_parallel = shape == 2 ? 1 : uint64_t(1) << 40;
    AplErr e = apl_catch([&] {
        Held z(sftest_apply(TK_STAR, sftest_fill(lt, l, shape == 3 ? 0 : n), sftest_fill(rt, r, n)));
        check(z.array(), n ? n : 1);
    });
    reg_release_all();
    return e;
}

struct PowCase {
    const char *what;
    int lt, rt;
    TestItem l, r;
    double want;  // NAN: DOMAIN ERROR
};

TEST_F(SfPower, ValuesAndErrorsOnEveryPath) {
    const int I = ET_INT32, F = ET_DOUBLE;
    const PowCase cases[] = {
        {"2*10", I, I, ti_int(I, 2), ti_int(I, 10), 1024},
        {"2*17", I, I, ti_int(I, 2), ti_int(I, 17), 131072},
        {"2*¯1", I, I, ti_int(I, 2), ti_int(I, -1), 0.5},
        {"2*0", F, I, ti_double(2.5), ti_int(I, 0), 1},
        {"2*0.5", I, F, ti_int(I, 2), ti_double(0.5), std::sqrt(2.0)},
        {"2.5*¯20", F, I, ti_double(2.5), ti_int(I, -20), std::pow(2.5, -20)},
        {"2*¯1074", I, I, ti_int(I, 2), ti_int(I, -1074), std::ldexp(1.0, -1074)},
        {"10*400", I, I, ti_int(I, 10), ti_int(I, 400), NAN},
        {"1E30*16", F, I, ti_double(1e30), ti_int(I, 16), NAN},
        {"0*¯1", I, I, ti_int(I, 0), ti_int(I, -1), NAN},
        {"10*400.5", I, F, ti_int(I, 10), ti_double(400.5), NAN},
        {"¯2*3", I, I, ti_int(I, -2), ti_int(I, 3), -8},
        {"¯2*¯20", I, I, ti_int(I, -2), ti_int(I, -20), std::ldexp(1.0, -20)},
    };
    for (const PowCase &c : cases) {
        for (int shape = 0; shape < POWER_SHAPES; shape++) {
            SCOPED_TRACE(testing::Message() << c.what << " shape " << shape);
            AplErr e = power_in_shape(shape, c.lt, c.l, c.rt, c.r, [&](Word *z, int64_t n) {
                ASSERT_FALSE(std::isnan(c.want)) << "a result where an error was due";
                for (int64_t i = 0; i < n; i++) EXPECT_EQ(item_value(z, i), c.want) << i;
            });
            if (std::isnan(c.want))
                EXPECT_EQ(e.number, EN_DOMAIN);
            else
                EXPECT_FALSE(e.raised) << e.source << " " << e.line;
            EXPECT_EQ(fp_clear_exceptions(), 0);
        }
    }
}

// The direct loop works from the last item down: 3*20 fresh, 3*21 from it, 3*19 fresh.
TEST_F(SfPower, TheCacheFollowsTheLastItemsDown) {
    const int64_t exps[9] = {1, 2, 3, 4, 5, 6, 19, 21, 20};
    Word *r = testheap_array(ET_INT32, {9});
    for (int i = 0; i < 9; i++) {
        int32_t v = (int32_t)exps[i];
        memcpy(reinterpret_cast<uint8_t *>(ws_array_data(r)) + 4 * i, &v, 4);
    }
    Held z(sftest_apply(TK_STAR, sftest_fill(ET_INT32, ti_int(ET_INT32, 3), 9), r));
    EXPECT_EQ(dbl_power_cache.exponent, 19);
    EXPECT_EQ(dbl_power_cache.base, 3);
    EXPECT_EQ(dbl_power_cache.result, 1162261467.0);
    // One above the cached exponent multiplies the cached result (a marked one shows it).
    dbl_power_cache = DblPowerCache{20, 3, 7};
    EXPECT_EQ(dbl_pow_int(3, 21), 21);
    EXPECT_EQ(dbl_power_cache.exponent, 21);
    dbl_power_cache = DblPowerCache{20, 3, 6};
    EXPECT_EQ(dbl_pow_int(3, 19), 2);
    EXPECT_EQ(dbl_pow_int(3, 19), 2);  // the same exponent: the cached result
    // A result at or below 1E¯307 is not cached.
    dbl_power_cache = DblPowerCache{1, 0, 0};
    EXPECT_EQ(dbl_pow_int(2, -1074), std::ldexp(1.0, -1074));
    EXPECT_EQ(dbl_power_cache.exponent, 1);
    // The pre-check resets the cache before every application.
    dbl_power_cache = DblPowerCache{20, 3, 6};
    Held y(sftest_apply(TK_STAR, sftest_fill(ET_INT32, ti_int(ET_INT32, 3), 0),
                        sftest_fill(ET_INT32, ti_int(ET_INT32, 20), 9)));
    EXPECT_EQ(dbl_power_cache.result, 3486784401.0);
}

TEST_F(SfPower, RealModeTakesTheRealRootOfANegativeBase) {
    real_mode = 1;
    EXPECT_EQ(dbl_pow_neg_base(-8, 1.0 / 3), -2);
    EXPECT_DOUBLE_EQ(dbl_pow_neg_base(-8, 2.0 / 3), 4);
    EXPECT_EQ(dbl_pow_neg_base(-2, 0), 1);
    struct {
        double a, b;
        int line;
    } errs[] = {{-8, 0.5, 114}, {-2, 1e-12, 93}, {-2, 1 / 7.0000001, 114}};
    for (auto &c : errs) {
        AplErr e = apl_catch([&] { dbl_pow_neg_base(c.a, c.b); });
        EXPECT_EQ(e.number, EN_DOMAIN) << c.b;
        EXPECT_EQ(e.line, c.line) << c.b;
    }
    Held z(sftest_apply(TK_STAR, sftest_fill(ET_INT32, ti_int(ET_INT32, -8), 9),
                        sftest_fill(ET_DOUBLE, ti_double(1.0 / 3), 9)));
    EXPECT_EQ(item_value(z.array(), 8), -2);
}

struct DecPowCase {
    const char *what;
    int lt, rt;
    TestItem l, r;
    const char *want;  // the text of every item, or null for DOMAIN ERROR
    int line;          // of the error, 0 when not checked
};

TEST_F(SfPower, DecimalValuesAndErrorsOnEveryPath) {
    const int I = ET_INT32, D = ET_DEC128, F = ET_DOUBLE;
    const DecPowCase cases[] = {
        {"2*10", I, I, ti_int(I, 2), ti_int(I, 10), "1024", 0},
        {"2*17", I, I, ti_int(I, 2), ti_int(I, 17), "131072", 0},
        {"2*¯1", I, I, ti_int(I, 2), ti_int(I, -1), "0.5", 0},
        {"10*400", I, I, ti_int(I, 10), ti_int(I, 400), "1.000000000000000000000000000000000E+400", 0},
        {"¯2*3", I, I, ti_int(I, -2), ti_int(I, 3), "-8", 0},
        {"2*0.5", I, D, ti_int(I, 2), ti_dec("0.5"), "1.414213562373095048801688724209698", 0},
        {"2*1.5 from the general kernel", D, D, ti_dec("2"), ti_dec("1.5"),
         "2.828427124746190097603377448419396", 0},
        {"4*¯2.0", D, D, ti_dec("4"), ti_dec("-2.0"), "0.0625", 0},
        {"0*¯1", I, I, ti_int(I, 0), ti_int(I, -1), nullptr, 0},
        {"0*¯1 general", D, D, ti_dec("0"), ti_dec("-1"), nullptr, 49},
        {"0*¯0.5", I, D, ti_int(I, 0), ti_dec("-0.5"), nullptr, 329},
        {"1E6000*1E6144", D, D, ti_dec("1E6000"), ti_dec("1E6144"), nullptr, 336},
        {"1E6000*¯1E6144", D, D, ti_dec("1E6000"), ti_dec("-1E6144"), "0", 0},
        {"2*2147483648", I, D, ti_int(I, 2), ti_dec("2147483648"), nullptr, 336},
        {"¯8*÷3 in complex numbers", I, F, ti_int(I, -8), ti_double(1.0 / 3),
         "1J1.732050807568877", 0},
    };
    sftest_set_fr(1287);
    for (const DecPowCase &c : cases) {
        for (int shape = 0; shape < POWER_SHAPES; shape++) {
            SCOPED_TRACE(testing::Message() << c.what << " shape " << shape);
            AplErr e = power_in_shape(shape, c.lt, c.l, c.rt, c.r, [&](Word *z, int64_t n) {
                ASSERT_TRUE(c.want) << "a result where an error was due";
                for (int64_t i = 0; i < n; i++) EXPECT_EQ(item_text(z, i), c.want) << i;
            });
            if (c.want) {
                EXPECT_FALSE(e.raised) << e.source << " " << e.line;
            } else {
                EXPECT_EQ(e.number, EN_DOMAIN);
                if (c.line && shape != 2) {
                    EXPECT_EQ(e.line, c.line) << e.source;
                }
            }
            EXPECT_EQ(dec_take_status(), 0) << "no status bit stays behind";
        }
    }
}

// Decimal integer exponents from the last item down: 3*20 fresh, 3*21 from it, 3*19 fresh.
TEST_F(SfPower, TheDecimalCacheFollowsTheLastItemsDown) {
    sftest_set_fr(1287);
    Word *r = testheap_int_array(ET_INT32, {1, 2, 3, 4, 5, 6, 19, 21, 20});
    Held z(sftest_apply(TK_STAR, sftest_fill(ET_INT32, ti_int(ET_INT32, 3), 9), r));
    EXPECT_EQ(item_text(z.array(), 7), "10460353203");
    EXPECT_EQ(dec_power_cache.exponent, 19);
    EXPECT_EQ(sftest_dec_text(dec_power_cache.result), "1162261467");
    // One above and one below the cached exponent use the (marked) cached result.
    dec_power_cache = DecPowerCache{20, sftest_dec("3"), sftest_dec("7")};
    EXPECT_EQ(sftest_dec_text(dec_pow_int(sftest_dec("3"), sftest_dec("21"))), "21");
    dec_power_cache = DecPowerCache{20, sftest_dec("3"), sftest_dec("6")};
    EXPECT_EQ(sftest_dec_text(dec_pow_int(sftest_dec("3"), sftest_dec("19"))), "2");
    EXPECT_EQ(sftest_dec_text(dec_pow_int(sftest_dec("3"), sftest_dec("19"))), "2");  // the same exponent
    // A negative exponent whose positive power overflows goes through dec_pow.
    EXPECT_EQ(sftest_dec_text(dec_pow_int(sftest_dec("10"), sftest_dec("-6150"))), "1E-6150");
    // A non-finite result is an error, not cached.
    AplErr e = apl_catch([] { dec_pow_int(sftest_dec("10"), sftest_dec("7000")); });
    EXPECT_EQ(e.line, 473);
    dec_status_clear();
    // Either pre-check resets both caches.
    for (int fr : {645, 1287}) {
        sftest_set_fr(fr);
        dec_power_cache = DecPowerCache{20, sftest_dec("3"), sftest_dec("6")};
        dbl_power_cache = DblPowerCache{20, 3, 6};
        Held y(sftest_apply(TK_STAR, sftest_fill(ET_DOUBLE, ti_double(2.5), 0),
                            sftest_fill(ET_DOUBLE, ti_double(0.5), 0)));
        EXPECT_EQ(dec_power_cache.exponent, 1) << fr;
        EXPECT_EQ(dbl_power_cache.exponent, 1) << fr;
    }
}

TEST_F(SfPower, DecimalElementaryFunctions) {
    struct Case {
        const char *what;
        decQuad *(*fn)(decQuad *, const decQuad *);
        const char *x, *want;
        int32_t status;  // of the call, DECQ_ERRORS bits
    } cases[] = {
        {"exp 0", dec_exp, "0", "1", 0},
        {"exp 1", dec_exp, "1", "2.718281828459045235360287471352662", 0},
        {"exp 0.001 (series side)", dec_exp, "0.001", "1.001000500166708341668055753993058", 0},
        {"exp ¯0.0009", dec_exp, "-0.0009", "0.9991004048785273325799880176104966", 0},
        {"exp 15000", dec_exp, "15000", "Infinity", DECQ_OVERFLOW},
        {"exp 15000.1", dec_exp, "15000.1", "Infinity", DECQ_DIVISION_BY_ZERO},
        {"exp ¯15000", dec_exp, "-15000", "0", 0},
        {"exp ¯∞", dec_exp, "-Infinity", "-Infinity", 0},
        {"ln 1", dec_ln, "1", "0", 0},
        {"ln 10", dec_ln, "10", "2.302585092994045684017991454684364", 0},
        {"ln 0.5", dec_ln, "0.5", "-0.6931471805599453094172321214581766", 0},
        {"sqrt 2", dec_sqrt, "2", "1.414213562373095048801688724209698", 0},
        {"sqrt 1E¯6000", dec_sqrt, "1E-6000", "1E-3000", 0},
        {"sqrt 0", dec_sqrt, "0", "0", 0},
    };
    for (const Case &c : cases) {
        decQuad x = sftest_dec(c.x), z, want = sftest_dec(c.want), d;
        dec_status_clear();
        c.fn(&z, &x);
        EXPECT_EQ(dec_take_status(), c.status) << c.what;
        if (decQuadIsFinite(&want)) {
            decQuadCompare(&d, &z, &want, dec_context());
            EXPECT_TRUE(decQuadIsZero(&d)) << c.what << " gave " << sftest_dec_text(z);
        } else {
            EXPECT_EQ(sftest_dec_text(z), c.want) << c.what;
        }
    }
    // No value: errno and the NaN pattern, no status.
    for (const char *x : {"0", "-1"}) {
        decQuad v = sftest_dec(x), z;
        errno = 0;
        dec_ln(&z, &v);
        EXPECT_EQ(errno, ERANGE) << x;
        EXPECT_EQ(z.hi, 0x7E00000000000000u);
        EXPECT_EQ(z.lo, 0u);
        EXPECT_EQ(dec_take_status(), 0);
    }
    // The power through logarithms at its edges.
    struct PowCase {
        const char *x, *y, *want;
        int32_t status;
    } pows[] = {{"0", "-2", "Infinity", DECQ_DIVISION_BY_ZERO}, {"0", "2", "0", 0},
                {"7", "0", "1", 0}, {"2", "0.5", "1.414213562373095048801688724209698", 0}};
    for (const PowCase &c : pows) {
        decQuad x = sftest_dec(c.x), y = sftest_dec(c.y), z;
        dec_pow_via_logs(&z, &x, &y);
        EXPECT_EQ(sftest_dec_text(z), c.want) << c.x << "*" << c.y;
        EXPECT_EQ(dec_take_status(), c.status) << c.x << "*" << c.y;
    }
}

TEST_F(SfPower, RealModeAndItsIbeam) {
    // The setting at start-up.
    setenv("APL_COMPLEX_AS_V12", "1", 1);
    sf_tables_init();
    EXPECT_EQ(real_mode, 1);
    unsetenv("APL_COMPLEX_AS_V12");
    sf_tables_init();
    EXPECT_EQ(real_mode, 0);
    // I-beam 2050: the old flag when a result is wanted, LENGTH ERROR for other than one item.
    ASSERT_NE(ibeam_row(2050), nullptr);
    EXPECT_EQ(ibeam_row(2050)->service, darith_real_mode_ibeam);
    uint8_t saved = interp_flags[IFB_RESULT_WANTED];
    interp_flags[IFB_RESULT_WANTED] = 1;
    Rarg() = ws_word(testheap_int_array(ET_BOOL, {1}, {-1}));
    darith_real_mode_ibeam();
    EXPECT_EQ(real_mode, 1);
    ASSERT_NE(Rslt(), 0);
    EXPECT_EQ(item_text(ws_ptr(Rslt()), 0), "0");
    reg_release_all();
    Rarg() = ws_word(testheap_int_array(ET_BOOL, {1, 0}));
    AplErr e = apl_catch([] { darith_real_mode_ibeam(); });
    EXPECT_EQ(e.number, EN_LENGTH);
    EXPECT_EQ(e.source, "darith");
    EXPECT_EQ(e.line, 50);
    reg_release_all();
    Rarg() = ws_word(testheap_int_array(ET_INT8, {2}, {-1}));
    EXPECT_EQ(apl_catch([] { darith_real_mode_ibeam(); }).number, EN_DOMAIN);
    reg_release_all();
    interp_flags[IFB_RESULT_WANTED] = 0;
    Rarg() = ws_word(testheap_int_array(ET_INT8, {1}, {-1}));
    darith_real_mode_ibeam();
    EXPECT_EQ(Rslt(), 0) << "no result unless one is wanted";
    reg_release_all();
    interp_flags[IFB_RESULT_WANTED] = saved;
    EXPECT_EQ(real_mode, 1);
    // Real results of negative bases in both sets; the complex kernel is not reached.
    for (int fr : {645, 1287}) {
        sftest_set_fr(fr);
        std::string third = "0." + std::string(34, '3');  // ÷3 in the set's own type
        Word *r = fr == 645 ? sftest_fill(ET_DOUBLE, ti_double(1.0 / 3), 9)
                            : sftest_fill(ET_DEC128, ti_dec(third.c_str()), 9);
        Held z(sftest_apply(TK_STAR, sftest_fill(ET_INT32, ti_int(ET_INT32, -8), 9), r));
        EXPECT_EQ(item_text(z.array(), 8), "-2") << fr;  // the post-check squeezes it
        AplErr h = apl_catch([] {
            sftest_apply(TK_STAR, sftest_fill(ET_INT32, ti_int(ET_INT32, -8), 0),
                         sftest_fill(ET_DOUBLE, ti_double(0.5), 0));
        });
        reg_release_all();
        EXPECT_EQ(h.number, EN_DOMAIN) << fr;
        EXPECT_EQ(h.line, fr == 645 ? 114 : 277) << fr;
        AplErr g = apl_catch([] { darith_complex_or_domain(); });
        EXPECT_EQ(g.line, 63);
    }
    dec_status_clear();
}

}  // namespace
