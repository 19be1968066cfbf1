// The decimal elementary routines beyond the library's: hypotenuse, scaled exponential, the
// ln(1+t) series, the CORDIC engine in 37-digit fixed point, and the circular and hyperbolic
// functions, with their errno contract and their use from several threads at once.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <thread>
#include <vector>

#include "decimal/circular.h"
#include "decimal/cordic.h"
#include "decimal/decimal.h"
#include "decimal/elementary.h"
#include "sftest.h"

namespace {

// Whether a and b are equal as numbers (5.00 = 5).
bool equal(const decQuad &a, const decQuad &b) {
    decContext c;
    decContextDefault(&c, DEC_INIT_DECIMAL128);
    decQuad d;
    decQuadCompare(&d, &a, &b, &c);
    return decQuadIsZero(&d);
}

// Whether got lies within `units` units of the 34th digit of want.
bool near(const decQuad &got, const decQuad &want, int units = 1) {
    decContext c;
    decContextDefault(&c, DEC_INIT_DECIMAL128);
    if (!decQuadIsFinite(&got)) return false;
    if (decQuadIsZero(&want)) return decQuadIsZero(&got);
    decQuad d, e, ulp;
    decQuadSubtract(&d, &got, &want, &c);
    decQuadAbs(&d, &d, &c);
    decQuadLogB(&e, &want, &c);
    decQuadFromInt32(&ulp, units);
    decQuadFromInt32(&e, decQuadToInt32(&e, &c, DEC_ROUND_DOWN) - 33);
    decQuadScaleB(&ulp, &ulp, &e, &c);
    decQuadCompare(&e, &d, &ulp, &c);
    return !decQuadIsPositive(&e);
}

typedef decQuad *(*DecFn)(decQuad *, const decQuad *);

// f(x) with errno cleared first; errno and the error flags it left come back too.
struct Call {
    decQuad value;
    int error;
    int32_t status;
};
Call call(DecFn f, const char *x) {
    decQuad v = sftest_dec(x), r;
    dec_status_clear();
    errno = 0;
    f(&r, &v);
    Call c{r, errno, dec_take_status()};
    errno = 0;
    return c;
}

bool is_nan_pattern(const decQuad &x) {
    return x.hi == DEC_NAN_PATTERN.hi && x.lo == DEC_NAN_PATTERN.lo;
}

TEST(DecHypot, Values) {
    struct { const char *a, *b, *want; } cases[] = {
        {"3", "4", "5"},
        {"4", "3", "5"},
        {"0", "0", "0"},
        {"0", "7.5", "7.5"},
        {"2", "3", "3.605551275463989293119221267470496"},
        {"1E6000", "1E6000", "1.414213562373095048801688724209698E+6000"},  // no overflow
        {"1E-6000", "1E-6000", "1.414213562373095048801688724209698E-6000"},
    };
    for (auto &c : cases) {
        decQuad a = sftest_dec(c.a), b = sftest_dec(c.b), r;
        dec_status_clear();
        errno = 0;
        dec_hypot(&r, &a, &b);
        EXPECT_TRUE(equal(r, sftest_dec(c.want))) << c.a << " " << c.b << " gave " << sftest_dec_text(r);
        EXPECT_EQ(dec_take_status(), 0) << c.a << " " << c.b;
        EXPECT_EQ(errno, 0);
    }
}

TEST(DecConstants, DigitsMakeTheSameBitsAsTheText) {
    struct { bool negative; int32_t exponent; const char *digits, *text; } cases[] = {
        {false, -33, "3141592653589793238462643383279503", "3.141592653589793238462643383279503"},
        {true, -67, "1158028306006248941790250554076922", "-1.158028306006248941790250554076922E-34"},
        {false, -34, "8414709848078965066525023216302990", "0.8414709848078965066525023216302990"},
        {false, 6111, "9999999999999999999999999999999999", "9.999999999999999999999999999999999E+6144"},
        {false, -27, "2302585092994045684017991454", "2.302585092994045684017991454"},
        {false, 0, "0", "0"},
        {true, 3, "12", "-1.2E+4"},
    };
    for (auto &c : cases) {
        decQuad a = decq_make_digits(c.negative, c.exponent, c.digits), b = sftest_dec(c.text);
        EXPECT_EQ(a.hi, b.hi) << c.text;
        EXPECT_EQ(a.lo, b.lo) << c.text;
    }
}

TEST(DecScaledExp, AgreesWithTheProductAndReachesBeyondIt) {
    const char *xs[] = {"0", "1", "-1", "0.5", "2.302585092994045684017991454684364", "-7.25",
                        "100.5", "-250", "1000", "14000", "-14000"};
    const char *ys[] = {"1", "0.5", "-3", "1E-100", "7.77"};
    for (const char *x : xs)
        for (const char *y : ys) {
            decQuad xv = sftest_dec(x), yv = sftest_dec(y), e, want, got;
            dec_exp(&e, &xv);
            decQuadMultiply(&want, &yv, &e, dec_context());
            if (!decQuadIsFinite(&want)) continue;
            dec_status_clear();
            dec_scaled_exp(&got, &xv, &yv);
            EXPECT_TRUE(near(got, want, 2)) << x << " " << y << ": " << sftest_dec_text(got) << " " << sftest_dec_text(want);
            EXPECT_EQ(dec_take_status(), 0) << x << " " << y;
        }
    // e^14200 alone overflows; scaled by 1E¯1000 the product is about 9.586E5166.
    decQuad x = sftest_dec("14200"), y = sftest_dec("1E-1000"), r;
    dec_status_clear();
    dec_exp(&r, &x);
    EXPECT_FALSE(decQuadIsFinite(&r));
    EXPECT_EQ(dec_take_status() & DECQ_OVERFLOW, DECQ_OVERFLOW);
    dec_scaled_exp(&r, &x, &y);
    EXPECT_EQ(dec_take_status(), 0);
    EXPECT_TRUE(near(r, sftest_dec("9.586123640803659116750418969273038E+5166"), 2)) << sftest_dec_text(r);
    // Beyond the range: an infinity with overflow, or 0.
    for (const char *big : {"15000", "1E100", "Infinity"}) {
        decQuad b = sftest_dec(big), half = sftest_dec("0.5");
        dec_scaled_exp(&r, &b, &half);
        EXPECT_TRUE(decQuadIsInfinite(&r)) << big;
        EXPECT_EQ(dec_take_status(), (int32_t)DECQ_OVERFLOW) << big;
        decQuadMinus(&b, &b, dec_context());
        dec_scaled_exp(&r, &b, &half);
        EXPECT_TRUE(decQuadIsZero(&r)) << big;
        dec_status_clear();
    }
}

TEST(DecLn1pSeries, SmallArguments) {
    struct { const char *t, *want; } cases[] = {
        {"0", "0"},
        {"0.01", "0.009950330853168082848215357544260742"},
        {"-0.01", "-0.01005033585350144118354885755854771"},
        {"1E-30", "9.999999999999999999999999999995000E-31"},
        {"0.02", "0.01980262729617971302602906688510039"},
    };
    for (auto &c : cases)
        EXPECT_TRUE(near(call(dec_ln1p_series, c.t).value, sftest_dec(c.want))) << c.t;
}

// ---- Fixed point and the CORDIC engine ----

// hi × 10^19 + lo.
Fixed37 fx(int64_t hi, uint64_t lo) { return (Fixed37)hi * (Fixed37)10000000000000000000ull + lo; }

TEST(Cordic, TablesAndShifts) {
    EXPECT_EQ(CordicAngleTable[0], fx(549306144334054845, 6976226184612628523ull));  // atanh ½
    EXPECT_EQ(CordicAngleTable[120], 4);  // 2^¯121 is 3.76 units of 10^¯37
    EXPECT_EQ(CordicAngleTable[121], 2);
    EXPECT_EQ(CordicAngleTable[122], 1);
    // The angles of the 128 iterations (1, 4, 13, 40, 121 twice) add up to the rotation's reach.
    Fixed37 reach = 0;
    for (int i = 1, repeat = 1; i <= CORDIC_ANGLES; i++) {
        reach += CordicAngleTable[i - 1];
        if (i == repeat) reach += CordicAngleTable[i - 1], repeat = 3 * repeat + 1;
    }
    EXPECT_EQ(reach, fx(1667479159860558649, 3082501752443553039ull));
    // Arithmetic shifts: the sign fills both halves, also from 64 on.
    Fixed37 minus = -fx(1, 5ull);
    EXPECT_EQ(fixed_shr(minus, 0), minus);
    EXPECT_EQ(fixed_shr(-(Fixed37)8, 2), -2);
    EXPECT_EQ(fixed_shr(-(Fixed37)7, 1), -4);  // toward −∞
    EXPECT_EQ(fixed_shr(minus, 64), -1);
    EXPECT_EQ(fixed_shr(minus, 100), -1);
    EXPECT_EQ(fixed_shr(minus, 127), -1);
    EXPECT_EQ(fixed_shr(minus, 200), -1);
    EXPECT_EQ(fixed_shr(-((Fixed37)1 << 100), 64), -((Fixed37)1 << 36));
    EXPECT_EQ(fixed_shr((Fixed37)1 << 100, 64), (Fixed37)1 << 36);
    EXPECT_EQ(fixed_shr(fx(1, 5ull), 100), 0);
}

TEST(Cordic, FixedPointConversions) {
    // Every digit comes back, rounding only where the 37 digits exceed 34.
    for (const char *x : {"-1.234567890123456789012345678901234", "0", "1", "-16.5", "13.99",
                          "0.5493061443340548456976226184612629", "1E-37", "-2E-37"}) {
        decQuad v = sftest_dec(x), back;
        fixed_to_dec(&back, dec_to_fixed(&v));
        EXPECT_TRUE(equal(back, v)) << x << " came back as " << sftest_dec_text(back);
    }
    decQuad v = sftest_dec("-1.234567890123456789012345678901234"), back;
    fixed_to_dec(&back, dec_to_fixed(&v));
    EXPECT_EQ(sftest_dec_text(back), "-1.234567890123456789012345678901234");
    // x × 10^37 truncated toward zero.
    struct { const char *x; Fixed37 want; } cases[] = {
        {"1", FIXED37_ONE},
        {"-1", -FIXED37_ONE},
        {"9E-38", 0},
        {"-9.99E-38", 0},
        {"1.9E-37", 1},
        {"-1.9E-37", -1},
        {"0.5", FIXED37_ONE / 2},
        {"1E1", 10 * FIXED37_ONE},
        {"1.000000000000000000000000000000001E-2", FIXED37_ONE / 100 + 100},
    };
    for (auto &c : cases) {
        decQuad x = sftest_dec(c.x);
        EXPECT_TRUE(dec_to_fixed(&x) == c.want) << c.x;
    }
    // 38 digits round half-even to 34.
    decQuad r;
    fixed_to_dec(&r, fx(1234567890123456789, 123456789012345678ull));
    EXPECT_EQ(sftest_dec_text(r), "1.234567890123456789012345678901235");
    fixed_to_dec(&r, fx(1000000000000000000, 25ull));
    EXPECT_EQ(sftest_dec_text(r), "1.000000000000000000000000000000000");
}

TEST(Cordic, RotationGivesCoshAndSinh) {
    struct { const char *z, *cosh, *sinh; } cases[] = {
        {"0.5", "1.127625965206380785226225161402672", "0.5210953054937473616224256264114916"},
        {"-0.5", "1.127625965206380785226225161402672", "-0.5210953054937473616224256264114916"},
        {"0", "1", "0"},
        {"1.15", "1.737414839534410422730450290218159", "1.420778070155357204520250337788633"},
    };
    for (auto &c : cases) {
        decQuad z = sftest_dec(c.z), ch, sh;
        CordicRegisters r = {0, 0, dec_to_fixed(&z)};
        cordic_rotate(&r);
        fixed_to_dec(&ch, r.x);
        fixed_to_dec(&sh, r.y);
        EXPECT_TRUE(near(ch, sftest_dec(c.cosh))) << c.z << " cosh " << sftest_dec_text(ch);
        if (decQuadIsZero(&z)) EXPECT_TRUE(r.y > -100 && r.y < 100) << c.z;
        else EXPECT_TRUE(near(sh, sftest_dec(c.sinh))) << c.z << " sinh " << sftest_dec_text(sh);
    }
    // Vectoring: atanh(y ÷ x) joins z.
    CordicRegisters v = {FIXED37_ONE * 2, FIXED37_ONE, FIXED37_ONE};  // 1 + atanh ½
    cordic_vector(&v);
    decQuad z;
    fixed_to_dec(&z, v.z);
    EXPECT_TRUE(near(z, sftest_dec("1.549306144334054845697622618461263"))) << sftest_dec_text(z);
}

// ---- Circular and hyperbolic functions ----

const char *const PI_TEXT = "3.141592653589793238462643383279503";
const char *const HALF_PI = "1.570796326794896619231321691639751";

TEST(DecCircular, EdgeCases) {
    struct { const char *name; DecFn f; const char *x, *want; int units; } cases[] = {
        {"sin 0", dec_sin, "0", "0", 0},
        {"sin π/2", dec_sin, HALF_PI, "1", 0},
        {"sin ¯π/2", dec_sin, "-1.570796326794896619231321691639751", "-1", 0},
        {"cos π", dec_cos, PI_TEXT, "-1", 0},
        {"cos 0", dec_cos, "0", "1", 0},
        {"tan π/4", dec_tan, "0.7853981633974483096156608458198757", "1", 1},
        {"asin 1", dec_asin, "1", HALF_PI, 0},
        {"asin ¯1", dec_asin, "-1", "-1.570796326794896619231321691639751", 0},
        {"asin 0", dec_asin, "0", "0", 0},
        {"acos ¯1", dec_acos, "-1", PI_TEXT, 1},
        {"acos 1", dec_acos, "1", "0", 0},
        {"acos 0", dec_acos, "0", HALF_PI, 0},
        {"atan 1", dec_atan, "1", "0.7853981633974483096156608458198757", 1},
        {"atan 1E100", dec_atan, "1E100", HALF_PI, 0},
        {"atan ¯1E100", dec_atan, "-1E100", "-1.570796326794896619231321691639751", 0},
        {"atan ¯0.2", dec_atan, "-0.2", "-0.1973955598498807583700497651947903", 1},
        {"sinh 0.01", dec_sinh, "0.01", "0.01000016666750000198412973986141174", 1},
        {"sinh ¯200", dec_sinh, "-200", "-3.612986884062874629088738521094653E+86", 1},
        {"cosh 0", dec_cosh, "0", "1", 0},
        {"tanh 100", dec_tanh, "100", "1", 0},
        {"tanh 100.5", dec_tanh, "100.5", "1", 0},
        {"tanh ¯1000", dec_tanh, "-1000", "-1", 0},
        {"tanh 0.01", dec_tanh, "0.01", "0.009999666679999460339328919708839498", 1},
        {"asinh 1E¯21", dec_asinh, "1E-21", "1E-21", 0},
        {"asinh ¯1E¯21", dec_asinh, "-1E-21", "-1E-21", 0},
        {"asinh 1E30", dec_asinh, "1E30", "69.77069997038131582995697576198910", 1},
        {"asinh 0.005", dec_asinh, "0.005", "0.004999979166901038179002791023826038", 1},
        {"acosh 1", dec_acosh, "1", "0", 0},
        {"acosh 1E25", dec_acosh, "1E25", "58.25777450541108740986701848856728", 1},
        {"atanh 0", dec_atanh, "0", "0", 0},
        {"atanh 0.005", dec_atanh, "0.005", "0.005000041667291677827597970708855627", 1},
        {"atanh ¯0.999999", dec_atanh, "-0.999999", "-7.254328619262047206741757083636344", 1},
    };
    for (auto &c : cases) {
        Call r = call(c.f, c.x);
        EXPECT_TRUE(c.units ? near(r.value, sftest_dec(c.want), c.units) : equal(r.value, sftest_dec(c.want)))
            << c.name << " gave " << sftest_dec_text(r.value);
        EXPECT_EQ(r.error, 0) << c.name;
        EXPECT_EQ(r.status, 0) << c.name;
    }
}

// The reference values to within one unit of the 34th digit.
TEST(DecCircular, ReferenceValues) {
    struct { const char *name; DecFn f; const char *x, *want; } cases[] = {
        {"sin 1", dec_sin, "1", "0.8414709848078965066525023216302990"},
        {"cos 1", dec_cos, "1", "0.5403023058681397174009366074429766"},
        {"atan 0.5", dec_atan, "0.5", "0.4636476090008061162142562314612144"},
        {"asin 0.5", dec_asin, "0.5", "0.5235987755982988730771072305465838"},
        {"sinh 0.5", dec_sinh, "0.5", "0.5210953054937473616224256264114916"},
        {"tanh 0.5", dec_tanh, "0.5", "0.4621171572600097585023184836436725"},
        {"cosh 2", dec_cosh, "2", "3.762195691083631459562213477773746"},
        {"asinh ¯1", dec_asinh, "-1", "-0.8813735870195430252326093249797923"},
        {"acosh 2", dec_acosh, "2", "1.316957896924816708625046347307968"},
        {"atanh 0.5", dec_atanh, "0.5", "0.5493061443340548456976226184612629"},
        {"sin ¯1", dec_sin, "-1", "-0.8414709848078965066525023216302990"},
        {"cos 10", dec_cos, "10", "-0.8390715290764524522588639478240648"},
        {"sin 100", dec_sin, "100", "-0.5063656411097587936565576104597854"},
        {"sin 3", dec_sin, "3", "0.1411200080598672221007448028081103"},
        {"cos ¯2.5", dec_cos, "-2.5", "-0.8011436155469337148335027904673517"},
        {"tan 1", dec_tan, "1", "1.557407724654902230506974807458360"},
        {"acos 0.5", dec_acos, "0.5", "1.047197551196597746154214461093168"},
        {"acos 0.99", dec_acos, "0.99", "0.1415394733244272187457893569750270"},
        {"acos ¯0.9", dec_acos, "-0.9", "2.690565841793530805917998747485151"},
        {"asin 0.9", dec_asin, "0.9", "1.119769514998634186686677055845400"},
        {"atan ¯3", dec_atan, "-3", "-1.249045772398254425829917077281090"},
        {"sinh 3", dec_sinh, "3", "10.01787492740990189897459361946583"},
        {"cosh ¯0.5", dec_cosh, "-0.5", "1.127625965206380785226225161402672"},
        {"tanh ¯2", dec_tanh, "-2", "-0.9640275800758168839464137241009232"},
        {"asinh 0.5", dec_asinh, "0.5", "0.4812118250596034474977589134243684"},
        {"asinh 10", dec_asinh, "10", "2.998222950297969738846595537596453"},
        {"acosh 1.5", dec_acosh, "1.5", "0.9624236501192068949955178268487368"},
        {"atanh ¯0.3", dec_atanh, "-0.3", "-0.3095196042031117154740673490610694"},
        {"atanh 0.9", dec_atanh, "0.9", "1.472219489583220230004513715943927"},
    };
    for (auto &c : cases) {
        Call r = call(c.f, c.x);
        EXPECT_TRUE(near(r.value, sftest_dec(c.want))) << c.name << " gave " << sftest_dec_text(r.value);
        EXPECT_EQ(r.error, 0) << c.name;
        EXPECT_EQ(r.status, 0) << c.name;
    }
}

// Outside the real domain: errno and the NaN pattern, no status; inside it errno stays 0.
TEST(DecCircular, ErrnoContract) {
    struct { const char *name; DecFn f; const char *x; int error; } cases[] = {
        {"asin 2", dec_asin, "2", ERANGE},
        {"asin 1.0000000001", dec_asin, "1.0000000001", ERANGE},
        {"asin ¯1.5", dec_asin, "-1.5", ERANGE},
        {"acos ¯1.5", dec_acos, "-1.5", ERANGE},
        {"acos 1.0000000001", dec_acos, "1.0000000001", ERANGE},
        {"atanh 1", dec_atanh, "1", ERANGE},
        {"atanh ¯1", dec_atanh, "-1", ERANGE},
        {"atanh 7", dec_atanh, "7", ERANGE},
        {"asin series 1.5", dec_asin_series, "1.5", ERANGE},
    };
    for (auto &c : cases) {
        Call r = call(c.f, c.x);
        EXPECT_EQ(r.error, c.error) << c.name;
        EXPECT_TRUE(is_nan_pattern(r.value)) << c.name << " gave " << sftest_dec_text(r.value);
        EXPECT_EQ(r.status, 0) << c.name;
    }
    for (const char *x : {"0.5", "0", "-0.99999", "1E-40"}) {
        Call r = call(dec_acosh, x);
        EXPECT_EQ(r.error, EDOM) << "acosh " << x;
        EXPECT_EQ(r.status, 0) << "acosh " << x;
    }
    DecFn all[] = {dec_sin, dec_cos, dec_tan, dec_asin, dec_acos, dec_atan,
                   dec_sinh, dec_cosh, dec_tanh, dec_asinh, dec_acosh, dec_atanh};
    const char *inside[] = {"0.001", "0.3", "0.75", "1"};
    for (DecFn f : all)
        for (const char *x : inside) {
            if (f == dec_atanh && x[0] == '1') continue;
            if (f == dec_acosh) x = x[0] == '1' ? "1" : "1.75";
            Call r = call(f, x);
            EXPECT_EQ(r.error, 0) << x;
            EXPECT_EQ(r.status, 0) << x;
            EXPECT_TRUE(decQuadIsFinite(&r.value)) << x;
        }
}

// Huge arguments have lost their digits to the reduction, but the value stays a sine.
TEST(DecCircular, HugeArgumentsNeverFail) {
    for (const char *x : {"1E100", "-9.999999999999999999999999999999999E6144", "123456789012345678"})
        for (DecFn f : {dec_sin, dec_cos}) {
            Call r = call(f, x);
            decQuad a, one = sftest_dec("1");
            decQuadAbs(&a, &r.value, dec_context());
            decQuadSubtract(&a, &a, &one, dec_context());
            EXPECT_TRUE(decQuadIsFinite(&r.value)) << x;
            EXPECT_FALSE(decQuadIsPositive(&a)) << x << " gave " << sftest_dec_text(r.value);
            EXPECT_EQ(r.error, 0) << x;
            EXPECT_EQ(r.status, 0) << x;
        }
    // Within 10^6 periods the two-part π/2 keeps every digit.
    EXPECT_TRUE(near(call(dec_sin, "1000000").value, sftest_dec("-0.3499935021712929521176524867807715")));
}

TEST(DecCircular, OverflowIsAnInfinityWithTheFlag) {
    for (DecFn f : {dec_sinh, dec_cosh}) {
        Call r = call(f, "20000");
        EXPECT_TRUE(decQuadIsInfinite(&r.value));
        EXPECT_EQ(r.status, (int32_t)DECQ_OVERFLOW);
        EXPECT_EQ(r.error, 0);
    }
    Call r = call(dec_sinh, "-20000");
    EXPECT_TRUE(decQuadIsInfinite(&r.value) && decQuadIsSigned(&r.value));
    r = call(dec_sinh, "14000");  // e^14000 overflows, half of it does not
    EXPECT_TRUE(decQuadIsFinite(&r.value));
    EXPECT_EQ(r.status, 0);
}

// Threads share nothing: each gets the answers of one thread alone.
TEST(DecCircular, WorkerThreadsAgreeWithOneThread) {
    const char *xs[] = {"0.02", "0.5", "-0.75", "0.999", "-0.3", "0.0123", "0.9", "-0.05"};
    std::vector<decQuad> want;
    for (const char *x : xs) {
        want.push_back(call(dec_sinh, x).value);
        want.push_back(call(dec_atanh, x).value);
    }
    std::vector<int> wrong(6, 0);
    std::vector<std::thread> pool;
    for (int t = 0; t < 6; t++)
        pool.emplace_back([&, t] {
            for (int round = 0; round < 200; round++)
                for (size_t i = 0; i < sizeof xs / sizeof *xs; i++) {
                    decQuad x = sftest_dec(xs[i]), s, a;
                    dec_sinh(&s, &x);
                    dec_atanh(&a, &x);
                    if (!sftest_same_bits(s, want[2 * i]) || !sftest_same_bits(a, want[2 * i + 1])) wrong[t]++;
                }
        });
    for (auto &t : pool) t.join();
    for (int t = 0; t < 6; t++) EXPECT_EQ(wrong[t], 0) << "thread " << t;
}

}  // namespace
