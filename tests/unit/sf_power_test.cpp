// Dyadic * on doubles: the integer-exponent kernel and its cache, the general kernel, the
// real power of a negative base, and the errors of each, through item loop, direct loop and
// pool.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "sfloop.h"
#include "sftest.h"
#include "tokens.h"
#include "kernels/fpx.h"

namespace {

class SfPower : public SfTest {
protected:
    void TearDown() override {
        real_mode = 0;
        fp_clear_exceptions();
        SfTest::TearDown();
    }
};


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
        for (int shape = 0; shape < 4; shape++) {
            int64_t n = shape == 0 ? 0 : shape == 2 ? 64 : 9;
            SCOPED_TRACE(testing::Message() << c.what << " shape " << shape);
            par_min_parallel = shape == 2 ? 1 : uint64_t(1) << 40;
            AplErr e = apl_catch([&] {
                Held z(sftest_apply(TK_STAR, sftest_fill(c.lt, c.l, shape == 3 ? 0 : n),
                                    sftest_fill(c.rt, c.r, n)));
                ASSERT_FALSE(std::isnan(c.want)) << "a result where an error was due";
                for (int64_t i = 0; i < (n ? n : 1); i++)
                    EXPECT_EQ(item_value(z.array(), i), c.want) << i;
            });
            reg_release_all();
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

}  // namespace
