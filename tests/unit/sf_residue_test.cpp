// Dyadic | ∨ ∧ on numbers: the floored, tolerant residue and the GCD and LCM on every type
// through the item loop, the direct loop and the pool, the single-modulus shapes of the
// integer residue loops (copy, zeros, parity bits, mask), and the shared routines.
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstring>

#include "core/tokens/tokens.h"
#include "kernels/fpx.h"
#include "sftest.h"

namespace {


class SfResidue : public SfTest {};

struct ResCase {
    const char *what;
    int code, fr, lt, rt;
    TestItem l, r;
    int type;  // of the result; 0 for DOMAIN ERROR
    TestItem want;
};

// One case as scalars (item loop), 9 items each side (direct loop), 64 with the pool at 1, and
// a single modulus against 9 items (the direct loop's single-left shape).
void check(const ResCase &c) {
    sftest_set_fr(c.fr);
    for (int shape = 0; shape < 4; shape++) {
        int64_t n = shape == 0 ? 0 : shape == 2 ? 64 : 9;
        SCOPED_TRACE(testing::Message() << c.what << " shape " << shape);
        par_min_parallel = shape == 2 ? 1 : uint64_t(1) << 40;
        AplErr e = apl_catch([&] {
            Held z(sftest_apply(c.code, sftest_fill(c.lt, c.l, shape == 3 ? 0 : n), sftest_fill(c.rt, c.r, n)));
            ASSERT_TRUE(c.type) << "a result where an error was due";
            EXPECT_EQ(ws_elem_type(z.array()), c.type);
            for (int64_t i = 0; i < (n ? n : 1); i++)
                EXPECT_TRUE(ti_equal(c.type, testheap_item(z.array(), (Word)i), c.want))
                    << ti_text(c.type, testheap_item(z.array(), (Word)i)) << " wanted "
                    << ti_text(c.type, c.want);
        });
        reg_release_all();
        if (c.type)
            EXPECT_FALSE(e.raised) << e.source << " " << e.line;
        else
            EXPECT_EQ(e.number, EN_DOMAIN);
    }
    fp_clear_exceptions();
}

TEST_F(SfResidue, FlooredAndTolerantOnEveryPathAndType) {
    const int B = ET_BOOL, I8 = ET_INT8, I16 = ET_INT16, I = ET_INT32, F = ET_DOUBLE,
              Z = ET_COMPLEX, D = ET_DEC128;
    const ResCase cases[] = {
        {"0|1 bool", TK_STILE, 645, B, B, ti_int(B, 0), ti_int(B, 1), B, ti_int(B, 1)},
        {"1|1 bool", TK_STILE, 645, B, B, ti_int(B, 1), ti_int(B, 1), B, ti_int(B, 0)},
        {"3|7", TK_STILE, 645, I8, I8, ti_int(I8, 3), ti_int(I8, 7), I8, ti_int(I8, 1)},
        {"3|¯7", TK_STILE, 645, I8, I8, ti_int(I8, 3), ti_int(I8, -7), I8, ti_int(I8, 2)},
        {"¯3|7", TK_STILE, 645, I8, I8, ti_int(I8, -3), ti_int(I8, 7), I8, ti_int(I8, -2)},
        {"¯3|¯7", TK_STILE, 645, I8, I8, ti_int(I8, -3), ti_int(I8, -7), I8, ti_int(I8, -1)},
        {"¯1|¯128", TK_STILE, 645, I8, I8, ti_int(I8, -1), ti_int(I8, -128), I8, ti_int(I8, 0)},
        {"8|¯3", TK_STILE, 645, I16, I16, ti_int(I16, 8), ti_int(I16, -3), I16, ti_int(I16, 5)},
        {"¯8|3", TK_STILE, 645, I16, I16, ti_int(I16, -8), ti_int(I16, 3), I16, ti_int(I16, -5)},
        {"0|5", TK_STILE, 645, I, I, ti_int(I, 0), ti_int(I, 5), I, ti_int(I, 5)},
        {"1|¯5", TK_STILE, 645, I, I, ti_int(I, 1), ti_int(I, -5), I, ti_int(I, 0)},
        {"¯1|min", TK_STILE, 645, I, I, ti_int(I, -1), ti_int(I, INT32_MIN), I, ti_int(I, 0)},
        {"7|min", TK_STILE, 645, I, I, ti_int(I, 7), ti_int(I, INT32_MIN), I, ti_int(I, 5)},
        {"16|¯1", TK_STILE, 645, I, I, ti_int(I, 16), ti_int(I, -1), I, ti_int(I, 15)},
        {"0.1|0.3", TK_STILE, 645, F, F, ti_double(0.1), ti_double(0.3), F, ti_double(0)},
        {"1|2.5", TK_STILE, 645, I, F, ti_int(I, 1), ti_double(2.5), F, ti_double(0.5)},
        {"¯1|2.5", TK_STILE, 645, I, F, ti_int(I, -1), ti_double(2.5), F, ti_double(-0.5)},
        {"1E¯300|1E300", TK_STILE, 645, F, F, ti_double(1e-300), ti_double(1e300), F, ti_double(0)},
        {"0|2.5", TK_STILE, 645, I, F, ti_int(I, 0), ti_double(2.5), F, ti_double(2.5)},
        {"2.5|0", TK_STILE, 645, F, I, ti_double(2.5), ti_int(I, 0), F, ti_double(0)},
        {"1|2.9999999999999996", TK_STILE, 645, I, F, ti_int(I, 1), ti_double(2.9999999999999996), F,
         ti_double(0)},
        {"1|∞ is 0", TK_STILE, 645, I, F, ti_int(I, 1), ti_double(INFINITY), F, ti_double(0)},
        {"dec 3|¯7", TK_STILE, 1287, D, D, ti_dec("3"), ti_dec("-7"), D, ti_dec("2")},
        {"dec 0|2.5", TK_STILE, 1287, D, D, ti_dec("0"), ti_dec("2.5"), D, ti_dec("2.5")},
        {"dec 7|0", TK_STILE, 1287, D, D, ti_dec("7"), ti_dec("0"), D, ti_dec("0")},
        {"dec 0.1|0.3", TK_STILE, 1287, D, D, ti_dec("0.1"), ti_dec("0.3"), D, ti_dec("0")},
        {"dec ¯1|2.5", TK_STILE, 1287, D, D, ti_dec("-1"), ti_dec("2.5"), D, ti_dec("-0.5")},
        {"dec 1E¯6000|1E6000", TK_STILE, 1287, D, D, ti_dec("1E-6000"), ti_dec("1E6000"), D, ti_dec("0")},
        {"dec 1E100|1E¯6100", TK_STILE, 1287, D, D, ti_dec("1E100"), ti_dec("1E-6100"), D, ti_dec("1E-6100")},
        {"dec ¯1E100|1E¯6100", TK_STILE, 1287, D, D, ti_dec("-1E100"), ti_dec("1E-6100"), D, ti_dec("0")},
        {"dec 3|1E¯6000", TK_STILE, 1287, D, D, ti_dec("3"), ti_dec("1E-6000"), D, ti_dec("0")},
        {"0J0|3J4", TK_STILE, 645, Z, Z, ti_complex(0, 0), ti_complex(3, 4), Z, ti_complex(3, 4)},
        {"(1J1)|2", TK_STILE, 645, Z, Z, ti_complex(1, 1), ti_complex(2, 0), Z, ti_complex(0, 0)},
        {"(1J1)|3J1", TK_STILE, 645, Z, Z, ti_complex(1, 1), ti_complex(3, 1), Z, ti_complex(0, 0)},
        {"2|3J1", TK_STILE, 645, Z, Z, ti_complex(2, 0), ti_complex(3, 1), Z, ti_complex(-1, 1)},
        {"(1J1)|2 dec set", TK_STILE, 1287, Z, Z, ti_complex(1, 1), ti_complex(2, 0), Z, ti_complex(0, 0)},
    };
    for (const ResCase &c : cases) check(c);
}

TEST_F(SfResidue, GcdAndLcmOnEveryPathAndType) {
    const int B = ET_BOOL, I8 = ET_INT8, I = ET_INT32, F = ET_DOUBLE, Z = ET_COMPLEX,
              D = ET_DEC128;
    const int G = TK_OR, L = TK_AND;
    const ResCase cases[] = {
        {"1∨0 bool", G, 645, B, B, ti_int(B, 1), ti_int(B, 0), B, ti_int(B, 1)},
        {"1∧0 bool", L, 645, B, B, ti_int(B, 1), ti_int(B, 0), B, ti_int(B, 0)},
        {"12∨18", G, 645, I8, I8, ti_int(I8, 12), ti_int(I8, 18), I, ti_int(I, 6)},
        {"¯12∨18", G, 645, I, I, ti_int(I, -12), ti_int(I, 18), I, ti_int(I, 6)},
        {"0∨¯5", G, 645, I, I, ti_int(I, 0), ti_int(I, -5), I, ti_int(I, 5)},
        {"7∨0", G, 645, I, I, ti_int(I, 7), ti_int(I, 0), I, ti_int(I, 7)},
        {"min∨min", G, 645, I, I, ti_int(I, INT32_MIN), ti_int(I, INT32_MIN), F,
         ti_double(2147483648.0)},
        {"min∨min dec", G, 1287, I, I, ti_int(I, INT32_MIN), ti_int(I, INT32_MIN), D,
         ti_dec("2147483648")},
        {"min∨6", G, 645, I, I, ti_int(I, INT32_MIN), ti_int(I, 6), I, ti_int(I, 2)},
        {"4∧6", L, 645, I, I, ti_int(I, 4), ti_int(I, 6), I, ti_int(I, 12)},
        {"¯4∧6", L, 645, I, I, ti_int(I, -4), ti_int(I, 6), I, ti_int(I, -12)},
        {"0∧5", L, 645, I, I, ti_int(I, 0), ti_int(I, 5), I, ti_int(I, 0)},
        {"65536∧65537", L, 645, I, I, ti_int(I, 65536), ti_int(I, 65537), F,
         ti_double(4295032832.0)},
        {"65536∧65537 dec set", L, 1287, I, I, ti_int(I, 65536), ti_int(I, 65537), F,
         ti_double(4295032832.0)},
        {"0.5∨0.75", G, 645, F, F, ti_double(0.5), ti_double(0.75), F, ti_double(0.25)},
        {"0.5∧0.75", L, 645, F, F, ti_double(0.5), ti_double(0.75), F, ti_double(1.5)},
        {"1.5∨2.5", G, 645, F, F, ti_double(1.5), ti_double(2.5), F, ti_double(0.5)},
        {"0∧0.5", L, 645, I, F, ti_int(I, 0), ti_double(0.5), F, ti_double(0)},
        {"1E300∧10000000001", L, 645, F, F, ti_double(1e300), ti_double(10000000001.0), 0, {}},
        {"∞∨1", G, 645, F, F, ti_double(INFINITY), ti_double(1), 0, {}},
        {"dec 0.5∨0.75", G, 1287, D, D, ti_dec("0.5"), ti_dec("0.75"), D, ti_dec("0.25")},
        {"dec 0.5∧0.75", L, 1287, D, D, ti_dec("0.5"), ti_dec("0.75"), D, ti_dec("1.5")},
        {"dec ¯1.2∨1.8", G, 1287, D, D, ti_dec("-1.2"), ti_dec("1.8"), D, ti_dec("0.6")},
        {"dec 0∧0.5", L, 1287, D, D, ti_dec("0"), ti_dec("0.5"), D, ti_dec("0")},
        {"2∨1J1", G, 645, Z, Z, ti_complex(2, 0), ti_complex(1, 1), Z, ti_complex(1, 1)},
        {"(3J4)∨1J2", G, 645, Z, Z, ti_complex(3, 4), ti_complex(1, 2), Z, ti_complex(1, 0)},
        {"¯3J¯4∨0", G, 645, Z, Z, ti_complex(-3, -4), ti_complex(0, 0), Z, ti_complex(3, 4)},
        {"0J5∨0", G, 1287, Z, Z, ti_complex(0, 5), ti_complex(0, 0), Z, ti_complex(5, 0)},
        {"(0.5J0.5)∨0.25", G, 645, Z, Z, ti_complex(0.5, 0.5), ti_complex(0.25, 0), Z,
         ti_complex(0.25, 0)},
        {"1E300J1∨1", G, 645, Z, Z, ti_complex(1e300, 1), ti_complex(1, 0), 0, {}},
    };
    for (const ResCase &c : cases) check(c);
}

TEST_F(SfResidue, ZeroToleranceGivesTheFloatingRemainder) {
    sftest_set_ct(0);
    Held z(sftest_apply(TK_STILE, sftest_fill(ET_DOUBLE, ti_double(0.1), 0),
                        sftest_fill(ET_DOUBLE, ti_double(0.3), 9)));
    double x;
    memcpy(&x, testheap_item(z.array(), 8).b, sizeof x);
    EXPECT_NEAR(x, 0.1, 1e-15);
    EXPECT_NE(x, 0.1);
}

// 2|v packs the low bits (Boolean at every length: the item loop of a short or scalar right
// argument too); 4| masks; 0| copies; 1| zeros.
TEST_F(SfResidue, SingleModulusShapesOfTheIntegerDirectLoops) {
    const int types[] = {ET_INT8, ET_INT16, ET_INT32};
    const int64_t right[] = {-7, -2, -1, 0, 1, 2, 3, 100, 101, -101, 6, 7, 9};
    for (int64_t len : {13, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0}) {
        const int64_t n = len ? len : 1;
        for (int rt : types) {
            for (int c : {2, 4, 0, 1, -1, 5, -4}) {
                SCOPED_TRACE(testing::Message() << c << "| type " << rt << " length " << len);
                Word *r = len ? testheap_array(rt, {(Word)n}) : testheap_array(rt, {});
                for (int64_t i = 0; i < n; i++)
                    memcpy(reinterpret_cast<uint8_t *>(ws_array_data(r)) + i * ti_size(rt),
                           ti_int(rt, right[i]).b, ti_size(rt));
                Held z(sftest_apply(TK_STILE, sftest_fill(ET_INT8, ti_int(ET_INT8, c), 0), r));
                int zt = ws_elem_type(z.array());
                EXPECT_EQ(zt, c == 2 ? (int)ET_BOOL : rt);
                for (int64_t i = 0; i < n; i++) {
                    int64_t want = c == 0 ? right[i] : c == 1 || c == -1 ? 0 : right[i] % c;
                    if (want != 0 && (want < 0) != (c < 0)) want += c;
                    EXPECT_TRUE(ti_equal(zt, testheap_item(z.array(), (Word)i), ti_int(zt, want)))
                        << i << ": " << ti_text(zt, testheap_item(z.array(), (Word)i));
                }
                if (c == 2 && n == 13) {  // the last partial byte holds nothing beyond the 13 bits
                    EXPECT_EQ(reinterpret_cast<uint8_t *>(ws_array_data(z.array()))[1] & 7, 0);
                }
            }
        }
    }
}

TEST_F(SfResidue, SharedRoutines) {
    EXPECT_EQ(dbl_residue(3, -7, 1e-14), 2);
    EXPECT_EQ(dbl_residue(0, -7.5, 1e-14), -7.5);
    EXPECT_EQ(dbl_residue(1e-300, 1e300, 1e-14), 0);
    EXPECT_EQ(fp_clear_exceptions() & 0x0D, 0);  // the overflow left no flag behind
    TestItem l = ti_dec("-3"), r = ti_dec("7"), t = ti_dec("1E-28"), z{};
    decQuad a, b, c, x;
    memcpy(&a, l.b, sizeof a);
    memcpy(&b, r.b, sizeof b);
    memcpy(&c, t.b, sizeof c);
    dec_residue(&x, &a, &b, &c);
    memcpy(z.b, &x, sizeof x);
    EXPECT_TRUE(ti_equal(ET_DEC128, z, ti_dec("-2"))) << ti_text(ET_DEC128, z);
    const double d[2] = {1, 1}, n[2] = {3, 1};
    double zz[2];
    z_residue(d, n, 1e-14, zz);
    EXPECT_EQ(zz[0], 0);
    EXPECT_EQ(zz[1], 0);
    // Complex numbers the engine would squeeze to real ones: the routines themselves.
    const double zero[2] = {0, 0}, m2[2] = {-2, 0}, p3[2] = {3, 0};
    z_gcd(zero, zero, 1e-14, zz);
    EXPECT_TRUE(zz[0] == 0 && zz[1] == 0);
    z_lcm(zero, zero, 1e-14, zz);
    EXPECT_TRUE(zz[0] == 0 && zz[1] == 0);
    z_lcm(m2, p3, 1e-14, zz);
    EXPECT_TRUE(zz[0] == -6 && zz[1] == 0) << zz[0] << " " << zz[1];
    double rn, rd;
    dbl_rational_approx(-0.75, 1e-14, &rn, &rd);
    EXPECT_TRUE(rn == -3 && rd == 4) << rn << "/" << rd;
    EXPECT_EQ(dbl_gcd_euclid(-12, 18), 6);
    // The search keeps flags raised before it (an earlier item's overflow) for the post-check.
    feraiseexcept(FE_OVERFLOW);
    dbl_rational_approx(0.5, 1e-14, &rn, &rd);
    EXPECT_NE(fp_clear_exceptions() & 0x08, 0);
}

}  // namespace
