// Monadic item loops of signum, ceiling, floor, not, conjugate, π times and the nearest integer:
// the tolerant rounding rules, the complex floor, and the int32 kernels' retry into doubles.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/tokens/tokens.h"
#include "decimal/decimal.h"
#include "sftest.h"

namespace {

Word *apply_monadic(int code, Word *r) { return sftest_apply(code, nullptr, r); }

class SfMonadic : public SfTest {};

TEST_F(SfMonadic, TolerantCeilingAndFloor) {
    struct Case {
        double x, ceil, floor;
    } cases[] = {
        {2.9999999999999996, 3, 3},
        {3.0000000000000004, 3, 3},
        {1.5, 2, 1},
        {2.5, 3, 2},
        {-2.5, -2, -3},
        {0.7, 1, 0},
        {-1e-15, 0, 0},
        {1e-15, 0, 0},
        {-2e-14, 0, -1},
        {2e-14, 1, 0},
        {-3.0000000000000004, -3, -3},
        {1e300, 1e300, 1e300},
        {-0.0, 0, 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(sf_tol_ceil(c.x, 1e-14), c.ceil) << c.x;
        EXPECT_EQ(sf_tol_floor(c.x, 1e-14), c.floor) << c.x;
    }
    struct DecCase {
        const char *x, *ceil, *floor;
    } dec_cases[] = {
        {"2.5", "3", "2"},
        {"-2.5", "-2", "-3"},
        {"1.00000000000000000000000000001", "1", "1"},
        {"0.99999999999999999999999999999", "1", "1"},
        {"1.0000000000000000000000001", "2", "1"},
        {"-1E-40", "0", "0"},
        {"-1E-20", "0", "-1"},
    };
    decQuad t = sftest_dec("1E-28");
    for (const DecCase &c : dec_cases) {
        decQuad x = sftest_dec(c.x), want_c = sftest_dec(c.ceil), want_f = sftest_dec(c.floor), d;
        decQuad got_c = sf_dec_tol_ceil(x, t), got_f = sf_dec_tol_floor(x, t);
        decQuadCompare(&d, &got_c, &want_c, dec_context());
        EXPECT_TRUE(decQuadIsZero(&d)) << c.x << " ceiling";
        decQuadCompare(&d, &got_f, &want_f, dec_context());
        EXPECT_TRUE(decQuadIsZero(&d)) << c.x << " floor";
    }
}

TEST_F(SfMonadic, ComplexFloorAndSignum) {
    struct Case {
        double a, b, re, im;
    } cases[] = {
        {0.7, 0.6, 1, 0},
        {0.4, 0.7, 0, 1},
        {0.6, 0.6, 1, 0},
        {-0.5, -0.5, 0, -1},
        {2, 3, 2, 3},
        {0.5, 0.5, 1, 0},
        {1.9999999999999998, 0, 2, 0},
    };
    for (const Case &c : cases) {
        double z[2];
        z_floor(c.a, c.b, 1e-14, z);
        EXPECT_EQ(z[0], c.re) << c.a << "J" << c.b;
        EXPECT_EQ(z[1], c.im) << c.a << "J" << c.b;
    }
    Held s(apply_monadic(
        TK_TIMES,
        testheap_array(ET_COMPLEX, {3}, {ti_complex(3, 4), ti_complex(0, -2), ti_complex(0, 0)})));
    double p[2];
    memcpy(p, testheap_item(s.array(), 0).b, sizeof p);
    EXPECT_NEAR(p[0], 0.6, 1e-15);
    EXPECT_EQ(p[1], 0.8);
    EXPECT_TRUE(ti_equal(ET_COMPLEX, testheap_item(s.array(), 1), ti_complex(0, -1)));
    EXPECT_TRUE(ti_equal(ET_COMPLEX, testheap_item(s.array(), 2), ti_complex(0, 0)));
}

TEST_F(SfMonadic, RoundingRetriesIntoDoublesAndHonoursZeroTolerance) {
    struct Case {
        int code;
        double ct, x;
        int type;
        double want;
    } cases[] = {
        {TK_CEILING, 1e-14, 1.5, ET_INT32, 2},
        {TK_CEILING, 1e-14, 3e9, ET_DOUBLE, 3e9},
        {TK_FLOOR, 1e-14, -3e9, ET_DOUBLE, -3e9},
        {TK_FLOOR, 1e-14, 2.9999999999999996, ET_INT32, 3},
        {TK_FLOOR, 0, 2.9999999999999996, ET_INT32, 2},
        {TK_CEILING, 0, 3.0000000000000004, ET_INT32, 4},
    };
    for (const Case &c : cases) {
        sftest_set_ct(c.ct);
        Held z(apply_monadic(c.code, testheap_array(ET_DOUBLE, {2}, {ti_double(0.25), ti_double(c.x)})));
        ASSERT_EQ(ws_elem_type(z.array()), c.type) << c.x;
        double got;
        if (c.type == ET_INT32) {
            int32_t v;
            memcpy(&v, testheap_item(z.array(), 1).b, 4);
            got = v;
        } else {
            memcpy(&got, testheap_item(z.array(), 1).b, 8);
        }
        EXPECT_EQ(got, c.want) << c.x;
    }
    // Signum of every real type into int8.
    sftest_set_fr(1287);
    Held d(apply_monadic(TK_TIMES,
                         testheap_array(ET_DEC128, {3}, {ti_dec("-2"), ti_dec("-0"), ti_dec("3.5")})));
    EXPECT_EQ(ws_elem_type(d.array()), ET_INT8);
    const int8_t *v = reinterpret_cast<const int8_t *>(ws_array_data(d.array()));
    EXPECT_EQ(std::vector<int>(v, v + 3), (std::vector<int>{-1, 0, 1}));
}

// The first item of a result as text by its type.
std::string first_text(Word *z) {
    int t = ws_elem_type(z);
    return ti_text(t, testheap_item(z, 0));
}

TEST_F(SfMonadic, ConjugatePiTimesAndNearestInteger) {
    struct Case {
        const char *what;
        int fr, code, type;
        TestItem x;
        int want_type;
        TestItem want;
    } cases[] = {
        {"+1J2", 645, TK_PLUS, ET_COMPLEX, ti_complex(1, 2), ET_COMPLEX, ti_complex(1, -2)},
        {"+1J2 decimal set", 1287, TK_PLUS, ET_COMPLEX, ti_complex(1, 2), ET_COMPLEX,
         ti_complex(1, -2)},
        {"○1", 645, TK_CIRCLE, ET_INT8, ti_int(ET_INT8, 1), ET_DOUBLE, ti_double(3.141592653589793)},
        {"○0J1", 645, TK_CIRCLE, ET_COMPLEX, ti_complex(0, 1), ET_COMPLEX,
         ti_complex(0, 3.141592653589793)},
        {"○1 decimal", 1287, TK_CIRCLE, ET_INT8, ti_int(ET_INT8, 1), ET_DEC128,
         ti_dec("3.141592653589793238462643383279503")},
        {"⌊0.5+2.5", 645, 15, ET_DOUBLE, ti_double(2.5), ET_INT32, ti_int(ET_INT32, 3)},
        {"⌊0.5+¯2.5", 645, 15, ET_DOUBLE, ti_double(-2.5), ET_INT32, ti_int(ET_INT32, -2)},
        {"⌊0.5+2.4999999999999996", 645, 15, ET_DOUBLE, ti_double(2.4999999999999996), ET_INT32,
         ti_int(ET_INT32, 3)},
        {"⌊0.5+3E9", 645, 15, ET_DOUBLE, ti_double(3e9 + 0.25), ET_DOUBLE, ti_double(3e9)},
        {"⌊0.5+¯2.5 decimal", 1287, 15, ET_DEC128, ti_dec("-2.5"), ET_DEC128, ti_dec("-2")},
        {"⌊0.5+2.4 decimal", 1287, 15, ET_DEC128, ti_dec("2.4"), ET_DEC128, ti_dec("2")},
        {"⌊0.5+0.1J0.7", 645, 15, ET_COMPLEX, ti_complex(0.1, 0.7), ET_COMPLEX, ti_complex(0, 1)},
        {"⌊0.5+1.4J0.2", 645, 15, ET_COMPLEX, ti_complex(1.4, 0.2), ET_COMPLEX, ti_complex(2, 0)},
        {"⌊0.5+0.2J0.2", 645, 15, ET_COMPLEX, ti_complex(0.2, 0.2), ET_COMPLEX, ti_complex(0, 0)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        sftest_set_fr(c.fr);
        for (int n : {1, 3}) {  // a scalar through the fast path's row, and a vector
            Word *x = n == 1 ? testheap_array(c.type, {}, {c.x})
                             : testheap_array(c.type, {3}, {c.x, c.x, c.x});
            Held z(apply_monadic(c.code, x));
            ASSERT_EQ(ws_elem_type(z.array()), c.want_type) << first_text(z.array());
            for (int i = 0; i < n; i++)
                EXPECT_TRUE(ti_equal(c.want_type, testheap_item(z.array(), i), c.want))
                    << ti_text(c.want_type, testheap_item(z.array(), i));
        }
    }
    // Conjugate of a real array is the array itself; π times overflowing is the post-check's.
    sftest_set_fr(645);
    Word *d = testheap_array(ET_DOUBLE, {2}, {ti_double(1), ti_double(2)});
    ws_add_ref(ws_word(d));
    Held keep(d);
    Held same(apply_monadic(TK_PLUS, d));
    EXPECT_EQ(same.array(), d);
    AplErr e = apl_catch(
        [] { apply_monadic(TK_CIRCLE, testheap_array(ET_DOUBLE, {}, {ti_double(1e308)})); });
    reg_release_all();
    EXPECT_EQ(e.number, EN_DOMAIN);
    EXPECT_EQ(e.source, "nans");
}

// ~ on Booleans: the item loop below 8 items, whole words from 8 on; every length gives the
// complement, and the bits after the last item stay 0.
TEST_F(SfMonadic, NotOnBooleansAtEveryLength) {
    std::mt19937_64 rng(3);
    for (int64_t n = 1; n <= 200; n += n < 70 ? 1 : 13) {
        Word *x = ws_alloc_array(ET_BOOL, 1, n);
        x[3] = n;
        uint8_t *d = reinterpret_cast<uint8_t *>(ws_array_data(x));
        int64_t bytes = (n + 7) / 8, words = (n + 63) / 64;
        for (int64_t b = 0; b < words * 8; b++) d[b] = (uint8_t)rng();  // tail bits set too
        std::vector<uint8_t> in(d, d + bytes);
        Held z(apply_monadic(TK_TILDE, x));
        ASSERT_EQ(ws_elem_type(z.array()), ET_BOOL) << n;
        ASSERT_EQ(ws_array_count(z.array()), n);
        const uint8_t *r = reinterpret_cast<const uint8_t *>(ws_array_data(z.array()));
        for (int64_t i = 0; i < n; i++)
            ASSERT_EQ(r[i >> 3] >> (7 - (i & 7)) & 1, ~in[(size_t)(i >> 3)] >> (7 - (i & 7)) & 1)
                << "n " << n << " item " << i;
        if (n < 8) continue;  // the item loop's writer owns its last byte
        for (int64_t i = n; i < words * 64; i++)
            ASSERT_EQ(r[i >> 3] >> (7 - (i & 7)) & 1, 0) << "n " << n << " tail bit " << i;
    }
}

}  // namespace
