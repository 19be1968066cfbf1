// The decimal layer: DPD packing, the decQuad adapter and its status bits, the per-thread
// context, and the conversions to and from integers, doubles and digit strings.
#include <gtest/gtest.h>
#include <pthread.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "decimal/decimal.h"
#include "sftest.h"
#include "testheap.h"

namespace {

// A fresh decimal128 context, apart from the thread's own.
decContext fresh_context(enum rounding round = DEC_ROUND_HALF_EVEN) {
    decContext c;
    decContextDefault(&c, DEC_INIT_DECIMAL128);
    c.round = round;
    return c;
}

decQuad dq(const char *s) {
    decContext c = fresh_context();
    decQuad r;
    decQuadFromString(&r, s, &c);
    return r;
}

std::string str(const decQuad &x) {
    char b[DECQUAD_String];
    return decQuadToString(&x, b);
}

// Runs f on a new thread with a 256 KB stack and waits for it.
template <class F> void run_on_thread(F &f) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 256 * 1024);
    pthread_t t;
    auto body = [](void *p) -> void * {
        (*static_cast<F *>(p))();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&t, &attr, body, &f), 0);
    pthread_join(t, nullptr);
    pthread_attr_destroy(&attr);
}

// The declet at position i (0 lowest) of q.
unsigned declet_at(const decQuad &q, int i) {
    if (i < 6) return (unsigned)(q.lo >> (10 * i)) & 0x3FF;
    if (i == 6) return (unsigned)((q.lo >> 60) | (q.hi << 4)) & 0x3FF;
    return (unsigned)(q.hi >> (10 * i - 64)) & 0x3FF;
}

// q with declet i replaced by x.
decQuad with_declet(decQuad q, int i, uint64_t x) {
    if (i < 6) {
        q.lo = (q.lo & ~(0x3FFull << (10 * i))) | x << (10 * i);
    } else if (i == 6) {
        q.lo = (q.lo & ~(0xFull << 60)) | x << 60;
        q.hi = (q.hi & ~0x3Full) | x >> 4;
    } else {
        q.hi = (q.hi & ~(0x3FFull << (10 * i - 64))) | x << (10 * i - 64);
    }
    return q;
}

// A canonical declet is any one but the 24 of the form ab11c111d with ab other than 00.
bool canonical_declet(unsigned x) { return (x & 0x6E) != 0x6E || (x & 0x300) == 0; }

// Every declet of q is canonical, and so are the unused fields of an infinity or a NaN.
bool canonical(const decQuad &q) {
    for (int i = 0; i < 11; i++)
        if (!canonical_declet(declet_at(q, i))) return false;
    if (decQuadIsInfinite(&q)) return q.lo == 0 && (q.hi & 0x03FFFFFFFFFFFFFF) == 0;
    if (decQuadIsNaN(&q)) return (q.hi & 0x01FFC00000000000) == 0;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Packing

TEST(DecPack, KnownPatterns) {
    struct { uint64_t hi, lo; const char *text; } cases[] = {
        {0x2208000000000000, 1, "1"},
        {0x2207C00000000000, 1, "0.1"},
        {0x2208000000000000, 0, "0"},
        {0xA208000000000000, 0, "-0"},
        {0x2608134B9C1E28E5, 0x6F3C127177823534, "1234567890123456789012345678901234"},
        {0x77FFCFF3FCFF3FCF, 0xF3FCFF3FCFF3FCFF, "9.999999999999999999999999999999999E+6144"},
        {0x0000000000000000, 1, "1E-6176"},  // the smallest subnormal
        {0x7800000000000000, 0, "Infinity"},
        {0xF800000000000000, 0, "-Infinity"},
        {0x7C00000000000000, 0, "NaN"},
        {0xFC00000000000000, 0, "-NaN"},
        {0x7E00000000000000, 0, "sNaN"},
        {0x7C00000000000000, 0xA3, "NaN123"},  // payload 123
    };
    for (auto &c : cases) {
        decContext ctx = fresh_context();
        decQuad q;
        decQuadFromString(&q, c.text, &ctx);
        EXPECT_EQ(q.hi, c.hi) << c.text;
        EXPECT_EQ(q.lo, c.lo) << c.text;
        EXPECT_EQ(ctx.status, 0u) << c.text;
        EXPECT_EQ(str(decQuad{c.lo, c.hi}), c.text);
    }
}

TEST(DecPack, LowWordFirstInMemory) {
    decQuad one = dq("1");
    unsigned char b[16];
    std::memcpy(b, &one, 16);
    EXPECT_EQ(b[0], 0x01);
    EXPECT_EQ(b[8], 0x00);
    EXPECT_EQ(b[15], 0x22);
    EXPECT_EQ(b[14], 0x08);
}

TEST(DecPack, DecletExamples) {
    struct { unsigned value, declet; } cases[] = {
        {5, 0x005}, {9, 0x009}, {55, 0x055}, {79, 0x079}, {80, 0x00A},
        {99, 0x05F}, {555, 0x2D5}, {999, 0x0FF}, {0, 0x000},
    };
    for (auto &c : cases) EXPECT_EQ(DpdEncodeTable[c.value], c.declet) << c.value;
}

// Every one of the 1024 declets, in the low word, across the words and at the top: unpack
// gives its value, pack gives the canonical declet back; 24 are not canonical.
TEST(DecPack, AllDecletsAtEveryKindOfPosition) {
    for (int pos : {0, 5, 6, 7, 10}) {
        int values_seen[1000] = {};
        int noncanonical = 0;
        for (unsigned x = 0; x < 1024; x++) {
            decQuad q = with_declet(dq("0"), pos, x);
            decNumber n;
            decq_unpack(&q, &n);
            unsigned v = n.lsu[pos];
            ASSERT_LT(v, 1000u);
            for (int i = 0; i < 12; i++) {
                if (i == pos) continue;
                EXPECT_EQ(n.lsu[i], 0) << "declet " << x << " leaked into unit " << i;
            }
            decQuad back;
            decq_pack(&back, &n);
            unsigned y = declet_at(back, pos);
            if (canonical_declet(x)) {
                EXPECT_EQ(y, x) << "declet " << x;
                values_seen[v]++;
            } else {
                noncanonical++;
                EXPECT_EQ(y, x & 0xFF) << "declet " << x;  // the ignored bits cleared
            }
            EXPECT_TRUE(canonical(back));
        }
        EXPECT_EQ(noncanonical, 24);
        for (int v = 0; v < 1000; v++) EXPECT_EQ(values_seen[v], 1) << "value " << v;
    }
}

// Builds a decNumber from its parts; coefficient digits come most significant first.
decNumber make_number(uint8_t bits, int32_t exponent, const std::string &digits) {
    decNumber n;
    std::memset(&n, 0, sizeof n);
    n.bits = bits;
    n.exponent = exponent;
    size_t start = digits.find_first_not_of('0');
    std::string sig = start == std::string::npos ? "0" : digits.substr(start);
    n.digits = (int32_t)sig.size();
    for (size_t i = 0; i < sig.size(); i++) {
        size_t from_low = sig.size() - 1 - i;
        static const uint16_t scale[3] = {1, 10, 100};
        uint16_t &unit = n.lsu[from_low / 3];
        unit = (uint16_t)(unit + (sig[i] - '0') * scale[from_low % 3]);
    }
    return n;
}

void expect_same_number(const decNumber &a, const decNumber &b, const std::string &what) {
    EXPECT_EQ(a.bits, b.bits) << what;
    EXPECT_EQ(a.digits, b.digits) << what;
    EXPECT_EQ(a.exponent, b.exponent) << what;
    for (int i = 0; i < (a.digits + 2) / 3; i++)
        EXPECT_EQ(a.lsu[i], b.lsu[i]) << what << " unit " << i;
}

TEST(DecPack, UnpackOfPackIsTheIdentity) {
    std::mt19937_64 rng(20240611);
    auto digits = [&](int count) {
        std::string s;
        s += (char)('1' + rng() % 9);
        while ((int)s.size() < count) s += (char)('0' + rng() % 10);
        return s;
    };
    auto pick = [&](int lo, int hi) { return lo + (int)(rng() % (uint64_t)(hi - lo + 1)); };
    std::vector<decNumber> cases;
    for (int i = 0; i < 20000; i++) {  // 1 to 34 digits over the whole exponent range
        uint8_t sign = (rng() & 1) ? DECNEG : 0;
        cases.push_back(make_number(sign, pick(-6176, 6111), digits(pick(1, 34))));
    }
    for (int e : {-6176, -6175, 0, 6110, 6111}) {
        cases.push_back(make_number(0, e, std::string(34, '9')));
        cases.push_back(make_number(DECNEG, e, "8" + std::string(33, '0')));
        cases.push_back(make_number(0, e, "1"));
    }
    for (int i = 0; i < 2000; i++) {  // zeros with any exponent, subnormals
        uint8_t sign = (rng() & 1) ? DECNEG : 0;
        cases.push_back(make_number(sign, pick(-6176, 6111), "0"));
        cases.push_back(make_number(sign, pick(-6176, -6144), digits(pick(1, 33))));
    }
    cases.push_back(make_number(DECINF, 0, "0"));
    cases.push_back(make_number(DECINF | DECNEG, 0, "0"));
    for (int i = 0; i < 2000; i++) {  // NaNs with payloads of up to 33 digits
        uint8_t kind = (rng() & 1) ? DECNAN : DECSNAN;
        uint8_t sign = (rng() & 1) ? DECNEG : 0;
        cases.push_back(make_number(kind | sign, 0, i % 10 == 0 ? "0" : digits(pick(1, 33))));
    }
    for (const decNumber &n : cases) {
        decQuad q, again;
        decNumber m;
        decq_pack(&q, &n);
        decq_unpack(&q, &m);
        char text[64];
        decNumberToString(&n, text);
        expect_same_number(n, m, text);
        decq_pack(&again, &m);
        EXPECT_TRUE(sftest_same_bits(q, again)) << text;
        EXPECT_TRUE(canonical(q)) << text;
        if (::testing::Test::HasFailure()) break;
    }
}

// Arbitrary bit patterns: unpack accepts all of them, pack makes them canonical, and the value
// survives.
TEST(DecPack, AnyBitPatternUnpacksAndPacksCanonically) {
    std::mt19937_64 rng(7);
    for (int i = 0; i < 20000; i++) {
        decQuad raw = {rng(), rng()};
        if (i % 4 == 1) raw.hi |= DECQ_SPECIAL_MASK;  // infinities and NaNs with junk in them
        if (i % 4 == 2) raw = with_declet(raw, (int)(rng() % 11), 0x36E | (rng() & 0x91));
        decNumber n, m;
        decq_unpack(&raw, &n);
        decQuad q;
        decq_pack(&q, &n);
        decq_unpack(&q, &m);
        char text[64];
        decNumberToString(&n, text);
        expect_same_number(n, m, text);
        EXPECT_TRUE(canonical(q)) << text;
        EXPECT_EQ(str(raw), str(q));
        if (::testing::Test::HasFailure()) break;
    }
}

// The ordering of numbers agrees with the library's compare: arbitrary bit patterns
// (non-canonical declets among them) and pairs whose exponents lie close together, where the
// coefficients must be aligned; plus zeros of any exponent, infinities, and 34-digit
// coefficients whose alignment would pass 34 digits.
int library_order(const decQuad &a, const decQuad &b) {
    decNumber x, y, z;
    decq_unpack(&a, &x);
    decq_unpack(&b, &y);
    decContext c = fresh_context();
    decNumberCompare(&z, &x, &y, &c);
    return decNumberIsZero(&z) ? 0 : decNumberIsNegative(&z) ? -1 : 1;
}

TEST(DecPack, OrderAgreesWithTheLibrary) {
    const char *table[] = {"0", "-0", "0E+6111", "-0E-6176", "1", "1.000", "-1", "10", "1E+1", "9.99",
                           "Infinity", "-Infinity", "9999999999999999999999999999999999",
                           "9999999999999999999999999999999999E+1", "1E+34", "1E+33", "1E-6176",
                           "9.999999999999999999999999999999999E+6144", "123456789012345678901234567890123.4",
                           "123456789012345678901234567890123.5", "-1E+6144", "0.5", "0.50000000000000000000000000000000001"};
    for (const char *l : table)
        for (const char *r : table) {
            decQuad a = dq(l), b = dq(r);
            EXPECT_EQ(decq_order(&a, &b), library_order(a, b)) << l << " vs " << r;
        }
    std::mt19937_64 rng(11);
    for (int i = 0; i < 20000; i++) {
        decQuad a = {rng(), rng()}, b = {rng(), rng()};
        if (i % 2) {
            // b: a's exponent moved by up to 40 either way, a coefficient of few or many digits.
            int ea = (int)(rng() % 12000) - 6000, shift = (int)(rng() % 81) - 40;
            uint64_t ca = rng() >> (rng() % 64), cb = i % 4 == 1 ? ca * 10 : rng() >> (rng() % 64);
            a = decq_make(rng() & 1, ea, ca);
            b = decq_make(rng() & 1, ea + shift, cb);
            if (i % 8 == 3) b.hi = (b.hi & ~DECQ_SIGN_BIT) | (a.hi & DECQ_SIGN_BIT);
        }
        if (decQuadIsNaN(&a) || decQuadIsNaN(&b)) continue;
        ASSERT_EQ(decq_order(&a, &b), library_order(a, b)) << str(a) << " vs " << str(b);
    }
}

TEST(DecPack, MakeBuildsExactConstants) {
    struct { decQuad q; const char *text; } cases[] = {
        {decq_make(false, 0, 4294967296), "4294967296"},
        {decq_make(true, -1, 21474836485), "-2147483648.5"},
        {decq_make(false, 0, UINT64_MAX), "18446744073709551615"},
        {decq_make(true, 0, 0), "-0"},
        {decq_make(false, -6176, 1), "1E-6176"},
        {decq_make(false, 6111, 1), "1E+6111"},
    };
    for (auto &c : cases) {
        EXPECT_EQ(str(c.q), c.text);
        EXPECT_TRUE(sftest_same_bits(c.q, dq(c.text))) << c.text;
    }
}

// ---------------------------------------------------------------------------------------------
// The adapter

typedef decQuad *(*BinaryOp)(decQuad *, const decQuad *, const decQuad *, decContext *);

TEST(DecQuad, BinaryOperations) {
    const char *MAX = "9.999999999999999999999999999999999E+6144";
    struct {
        const char *name;
        BinaryOp op;
        const char *a, *b, *result;
        uint32_t status;
    } cases[] = {
        {"add", decQuadAdd, "1", "2", "3", 0},
        {"add", decQuadAdd, "1", "1E-34", "1.000000000000000000000000000000000", 0x01},
        {"add", decQuadAdd, MAX, "1E+6111", "Infinity", 0x09},
        {"add", decQuadAdd, "-0", "-0", "-0", 0},
        {"subtract", decQuadSubtract, "1", "1", "0", 0},
        {"subtract", decQuadSubtract, "Infinity", "Infinity", "NaN", 0x10},
        {"multiply", decQuadMultiply, "1E+6144", "10", "Infinity", 0x09},
        {"multiply", decQuadMultiply, "1E-6176", "0.1", "0E-6176", 0x05},  // underflow
        {"multiply", decQuadMultiply, "1E-6170", "1E-5", "1E-6175", 0},  // exact subnormal
        {"multiply", decQuadMultiply, "2", "-0", "-0", 0},
        {"divide", decQuadDivide, "1", "3", "0.3333333333333333333333333333333333", 0x01},
        {"divide", decQuadDivide, "1", "0", "Infinity", 0x02},
        {"divide", decQuadDivide, "-1", "0", "-Infinity", 0x02},
        {"divide", decQuadDivide, "0", "0", "NaN", 0x10},
        {"divide", decQuadDivide, "NaN", "1", "NaN", 0},
        {"divide", decQuadDivide, "sNaN", "1", "NaN", 0x10},
        {"remainder", decQuadRemainder, "10", "3", "1", 0},
        {"remainder", decQuadRemainder, "-10", "3", "-1", 0},
        {"remainder", decQuadRemainder, "1E+40", "3", "NaN", 0x10},  // quotient too long
        {"remainder", decQuadRemainder, "1", "0", "NaN", 0x10},
        {"max", decQuadMax, "NaN", "1", "1", 0},
        {"max", decQuadMax, "2", "-3", "2", 0},
        {"min", decQuadMin, "-0", "0", "-0", 0},
        {"min", decQuadMin, "2", "-3", "-3", 0},
        {"compare", decQuadCompare, "1", "2", "-1", 0},
        {"compare", decQuadCompare, "2", "2.00", "0", 0},
        {"compare", decQuadCompare, "-Infinity", "-1E+6144", "-1", 0},
        {"compare", decQuadCompare, "NaN", "1", "NaN", 0},
        {"compare", decQuadCompare, "sNaN", "1", "NaN", 0x10},
        {"scaleb", decQuadScaleB, "1", "3", "1E+3", 0},
        {"scaleb", decQuadScaleB, "1", "-6176", "1E-6176", 0},
        {"scaleb", decQuadScaleB, "1", "12357", "NaN", 0x10},
        {"scaleb", decQuadScaleB, "1", "2.5", "NaN", 0x10},
    };
    for (auto &c : cases) {
        decContext ctx = fresh_context();
        decQuad a = dq(c.a), b = dq(c.b), r;
        EXPECT_EQ(c.op(&r, &a, &b, &ctx), &r);
        EXPECT_EQ(str(r), c.result) << c.name << " " << c.a << " " << c.b;
        EXPECT_EQ(ctx.status, c.status) << c.name << " " << c.a << " " << c.b;
    }
}

TEST(DecQuad, ResultMayBeAnOperand) {
    decContext ctx = fresh_context();
    decQuad a = dq("7"), b = dq("5");
    decQuadSubtract(&a, &a, &b, &ctx);
    decQuadMultiply(&b, &a, &b, &ctx);
    EXPECT_EQ(str(a), "2");
    EXPECT_EQ(str(b), "10");
}

TEST(DecQuad, UsesTheCallersRoundingAndKeepsItsFlags) {
    decContext down = fresh_context(DEC_ROUND_DOWN), even = fresh_context();
    decQuad two = dq("2"), three = dq("3"), r;
    EXPECT_EQ(str(*decQuadDivide(&r, &two, &three, &down)), "0.6666666666666666666666666666666666");
    EXPECT_EQ(str(*decQuadDivide(&r, &two, &three, &even)), "0.6666666666666666666666666666666667");
    decQuad zero = dq("0");
    decQuadDivide(&r, &two, &zero, &down);  // ORed in, never cleared
    EXPECT_EQ(down.status, 0x03u);
    decContext floor = fresh_context(DEC_ROUND_FLOOR);
    EXPECT_EQ(str(*decQuadMinus(&r, &zero, &floor)), "0") << "-0 gives +0 in any rounding";
}

TEST(DecQuad, UnaryOperations) {
    typedef decQuad *(*UnaryOp)(decQuad *, const decQuad *, decContext *);
    struct { const char *name; UnaryOp op; const char *a, *result; uint32_t status; } cases[] = {
        {"minus", decQuadMinus, "0", "0", 0},
        {"minus", decQuadMinus, "-0", "0", 0},
        {"minus", decQuadMinus, "3", "-3", 0},
        {"minus", decQuadMinus, "-Infinity", "Infinity", 0},
        {"abs", decQuadAbs, "-3", "3", 0},
        {"abs", decQuadAbs, "-0", "0", 0},
        {"logb", decQuadLogB, "0", "-Infinity", 0x02},
        {"logb", decQuadLogB, "250", "2", 0},
        {"logb", decQuadLogB, "1E-6176", "-6176", 0},
        {"logb", decQuadLogB, "-Infinity", "Infinity", 0},
        {"integral exact", decQuadToIntegralExact, "2.5", "2", 0x01},
        {"integral exact", decQuadToIntegralExact, "3.0", "3", 0},
        {"integral exact", decQuadToIntegralExact, "1E+5", "1E+5", 0},
    };
    for (auto &c : cases) {
        decContext ctx = fresh_context();
        decQuad a = dq(c.a), r;
        c.op(&r, &a, &ctx);
        EXPECT_EQ(str(r), c.result) << c.name << " " << c.a;
        EXPECT_EQ(ctx.status, c.status) << c.name << " " << c.a;
    }
}

TEST(DecQuad, ToIntegralValueRoundsAsToldAndIsNeverInexact) {
    struct { const char *a; enum rounding round; const char *result; } cases[] = {
        {"2.5", DEC_ROUND_HALF_EVEN, "2"},  {"3.5", DEC_ROUND_HALF_EVEN, "4"},
        {"2.5", DEC_ROUND_HALF_UP, "3"},    {"-2.5", DEC_ROUND_FLOOR, "-3"},
        {"-2.5", DEC_ROUND_CEILING, "-2"},  {"2.7", DEC_ROUND_DOWN, "2"},
        {"-0.5", DEC_ROUND_DOWN, "-0"},     {"1E+5", DEC_ROUND_DOWN, "1E+5"},
        {"Infinity", DEC_ROUND_DOWN, "Infinity"},
    };
    for (auto &c : cases) {
        decContext ctx = fresh_context(DEC_ROUND_CEILING);  // the argument wins over the context
        decQuad a = dq(c.a), r;
        decQuadToIntegralValue(&r, &a, &ctx, c.round);
        EXPECT_EQ(str(r), c.result) << c.a << " mode " << c.round;
        EXPECT_EQ(ctx.status, 0u) << c.a;
    }
}

TEST(DecQuad, ToInt32RoundsFirstAtAnyExponent) {
    struct { const char *a; enum rounding round; int32_t value; uint32_t status; } cases[] = {
        {"3.0", DEC_ROUND_HALF_EVEN, 3, 0},
        {"5E+1", DEC_ROUND_HALF_EVEN, 50, 0},
        {"0E+50", DEC_ROUND_HALF_EVEN, 0, 0},
        {"1E-40", DEC_ROUND_HALF_EVEN, 0, 0},  // rounded away, not inexact
        {"2.5", DEC_ROUND_HALF_EVEN, 2, 0},
        {"2.5", DEC_ROUND_HALF_UP, 3, 0},
        {"-2.5", DEC_ROUND_DOWN, -2, 0},
        {"-0", DEC_ROUND_HALF_EVEN, 0, 0},
        {"2147483647", DEC_ROUND_HALF_EVEN, INT32_MAX, 0},
        {"-2147483648", DEC_ROUND_HALF_EVEN, INT32_MIN, 0},
        {"2147483647.6", DEC_ROUND_DOWN, INT32_MAX, 0},
        {"2147483647.6", DEC_ROUND_HALF_EVEN, 0, 0x10},
        {"2147483648", DEC_ROUND_HALF_EVEN, 0, 0x10},
        {"-2147483649", DEC_ROUND_HALF_EVEN, 0, 0x10},
        {"1E+40", DEC_ROUND_HALF_EVEN, 0, 0x10},
        {"NaN", DEC_ROUND_HALF_EVEN, 0, 0x10},
        {"Infinity", DEC_ROUND_HALF_EVEN, 0, 0x10},
    };
    for (auto &c : cases) {
        decContext ctx = fresh_context();
        decQuad a = dq(c.a);
        EXPECT_EQ(decQuadToInt32(&a, &ctx, c.round), c.value) << c.a << " mode " << c.round;
        EXPECT_EQ(ctx.status, c.status) << c.a << " mode " << c.round;
    }
}

TEST(DecQuad, ToUInt32) {
    struct { const char *a; enum rounding round; uint32_t value; uint32_t status; } cases[] = {
        {"4294967295", DEC_ROUND_HALF_EVEN, UINT32_MAX, 0},
        {"7.9", DEC_ROUND_DOWN, 7, 0},
        {"-0.4", DEC_ROUND_HALF_EVEN, 0, 0},
        {"4.294967296E+9", DEC_ROUND_HALF_EVEN, 0, 0x10},
        {"-1", DEC_ROUND_HALF_EVEN, 0, 0x10},
        {"-Infinity", DEC_ROUND_HALF_EVEN, 0, 0x10},
    };
    for (auto &c : cases) {
        decContext ctx = fresh_context();
        decQuad a = dq(c.a);
        EXPECT_EQ(decQuadToUInt32(&a, &ctx, c.round), c.value) << c.a;
        EXPECT_EQ(ctx.status, c.status) << c.a;
    }
}

TEST(DecQuad, FromIntegers) {
    decQuad r;
    EXPECT_EQ(str(*decQuadFromInt32(&r, INT32_MIN)), "-2147483648");
    EXPECT_EQ(str(*decQuadFromInt32(&r, INT32_MAX)), "2147483647");
    EXPECT_EQ(str(*decQuadFromInt32(&r, 0)), "0");
    EXPECT_FALSE(decQuadIsSigned(&r));
    EXPECT_EQ(str(*decQuadFromUInt32(&r, UINT32_MAX)), "4294967295");
    EXPECT_TRUE(sftest_same_bits(*decQuadFromInt32(&r, -7), dq("-7")));
}

TEST(DecQuad, FromString) {
    struct { const char *text, *result; uint32_t status; } cases[] = {
        {"abc", "NaN", 0x10},
        {"", "NaN", 0x10},
        {" 1", "NaN", 0x10},
        {"1E+6144", "1.000000000000000000000000000000000E+6144", 0},  // clamped, not flagged
        {"1E+6145", "Infinity", 0x09},
        {"1E-7000", "0E-6176", 0x05},
        {"12345678901234567890123456789012345", "1.234567890123456789012345678901234E+34", 0x01},
        {"12345678901234567890123456789012355", "1.234567890123456789012345678901236E+34", 0x01},
        {"-0.000", "-0.000", 0},
        {"NaN12", "NaN12", 0},
    };
    for (auto &c : cases) {
        decContext ctx = fresh_context();
        decQuad r;
        decQuadFromString(&r, c.text, &ctx);
        EXPECT_EQ(str(r), c.result) << "'" << c.text << "'";
        EXPECT_EQ(ctx.status, c.status) << "'" << c.text << "'";
    }
}

// The longest texts fit DECQUAD_String.
TEST(DecQuad, ToStringFitsItsBuffer) {
    for (const char *t : {"-1.234567890123456789012345678901234E-6143",
                          "-0.000001234567890123456789012345678901234",
                          "-sNaN123456789012345678901234567890123"}) {
        char b[DECQUAD_String + 8];
        std::memset(b, 'x', sizeof b);
        decQuad q = dq(t);
        decQuadToString(&q, b);
        EXPECT_EQ(std::string(b), t);
        EXPECT_LT(std::strlen(b), (size_t)DECQUAD_String);
    }
}

TEST(DecQuad, ToBCDGivesAll34Digits) {
    struct { const char *a; const char *digits; int32_t exp; bool negative; } cases[] = {
        {"1234", "1234", 0, false},
        {"-1.5", "15", -1, true},
        {"-0", "0", 0, true},
        {"9.999999999999999999999999999999999E+6144", "9999999999999999999999999999999999", 6111,
         false},
        {"Infinity", "0", DECFLOAT_Inf, false},
        {"-NaN123", "123", DECFLOAT_qNaN, true},
        {"sNaN", "0", DECFLOAT_sNaN, false},
    };
    for (auto &c : cases) {
        decQuad a = dq(c.a);
        uint8_t bcd[DECQUAD_Pmax];
        int32_t exp;
        int32_t sign = decQuadToBCD(&a, &exp, bcd);
        std::string got;
        for (uint8_t d : bcd) got += (char)('0' + d);
        std::string want = std::string(DECQUAD_Pmax - std::strlen(c.digits), '0') + c.digits;
        EXPECT_EQ(got, want) << c.a;
        EXPECT_EQ(exp, c.exp) << c.a;
        EXPECT_EQ(sign, c.negative ? (int32_t)DECFLOAT_Sign : 0) << c.a;
    }
}

TEST(DecQuad, Tests) {
    // NaN, finite, infinite, zero, signed, negative, positive
    struct { const char *a; uint32_t t[7]; } cases[] = {
        {"1", {0, 1, 0, 0, 0, 0, 1}},
        {"-1", {0, 1, 0, 0, 1, 1, 0}},
        {"0", {0, 1, 0, 1, 0, 0, 0}},
        {"-0", {0, 1, 0, 1, 1, 0, 0}},
        {"0E+6111", {0, 1, 0, 1, 0, 0, 0}},
        {"-0E-6176", {0, 1, 0, 1, 1, 0, 0}},
        {"1E-6176", {0, 1, 0, 0, 0, 0, 1}},
        {"8000000000000000000000000000000000", {0, 1, 0, 0, 0, 0, 1}},  // leading 8, declets 0
        {"-1000000000000000000000000000000000", {0, 1, 0, 0, 1, 1, 0}},  // leading 1, declets 0
        {"9.999999999999999999999999999999999E+6144", {0, 1, 0, 0, 0, 0, 1}},
        {"Infinity", {0, 0, 1, 0, 0, 0, 1}},
        {"-Infinity", {0, 0, 1, 0, 1, 1, 0}},
        {"NaN", {1, 0, 0, 0, 0, 0, 0}},
        {"-NaN", {1, 0, 0, 0, 1, 0, 0}},
        {"sNaN", {1, 0, 0, 0, 0, 0, 0}},
    };
    for (auto &c : cases) {
        decQuad a = dq(c.a);
        uint32_t got[7] = {decQuadIsNaN(&a),    decQuadIsFinite(&a),   decQuadIsInfinite(&a),
                           decQuadIsZero(&a),   decQuadIsSigned(&a),   decQuadIsNegative(&a),
                           decQuadIsPositive(&a)};
        for (int i = 0; i < 7; i++) EXPECT_EQ(got[i], c.t[i]) << c.a << " test " << i;
    }
}

TEST(DecQuad, CopySignAndZero) {
    decQuad r, three = dq("3"), mzero = dq("-0"), one = dq("1"), nan = dq("NaN");
    EXPECT_EQ(str(*decQuadCopySign(&r, &three, &mzero)), "-3");
    EXPECT_EQ(str(*decQuadCopySign(&r, &r, &one)), "3");
    EXPECT_EQ(str(*decQuadCopySign(&r, &nan, &mzero)), "-NaN");
    decQuadZero(&r);
    EXPECT_EQ(r.hi, 0x2208000000000000u);
    EXPECT_EQ(r.lo, 0u);
}

// ---------------------------------------------------------------------------------------------
// The thread's context and status

TEST(DecStatus, NewThreadGetsAFreshContext) {
    decContext seen{};
    decContext *mine = nullptr, *again = nullptr;
    auto body = [&] {
        mine = dec_context();
        seen = *mine;
        again = dec_context();
    };
    dec_context()->status = DECQ_INVALID;  // this thread's status must not carry over
    run_on_thread(body);
    dec_status_clear();
    EXPECT_EQ(seen.status, 0u);
    EXPECT_EQ(seen.round, DEC_ROUND_HALF_EVEN);
    EXPECT_EQ(seen.digits, 34);
    EXPECT_EQ(seen.emax, 6144);
    EXPECT_EQ(seen.emin, -6143);
    EXPECT_EQ(seen.traps, 0u);
    EXPECT_EQ(seen.clamp, 1);
    EXPECT_EQ(mine, again);
    EXPECT_NE(mine, dec_context());
}

// An operation in the thread's context, then what dec_take_status answers.
struct StatusCase {
    const char *name;
    BinaryOp op;
    const char *a, *b;
    uint32_t status;  // the whole status word after the operation
    int32_t taken;
};

TEST(DecStatus, TakeAnswersTheErrorFlagsAndClearsOnlyThem) {
    StatusCase cases[] = {
        {"1÷0", decQuadDivide, "1", "0", 0x02, 0x02},
        {"1÷3", decQuadDivide, "1", "3", 0x01, 0},
        {"0÷0", decQuadDivide, "0", "0", 0x10, 0x10},
        {"overflow", decQuadMultiply, "1E+6000", "1E+6000", 0x09, 0x08},
        {"underflow", decQuadMultiply, "1E-6176", "0.1", 0x05, 0},
    };
    for (auto &c : cases) {
        dec_status_clear();
        decContext *ctx = dec_context();
        decQuad a = dq(c.a), b = dq(c.b), r;
        c.op(&r, &a, &b, ctx);
        EXPECT_EQ(ctx->status, c.status) << c.name;
        EXPECT_EQ(dec_take_status(), c.taken) << c.name;
        EXPECT_EQ(dec_take_status(), 0) << c.name << ", second take";
        EXPECT_EQ(ctx->status, c.status & ~DECQ_ERRORS) << c.name << ", left behind";
    }
    dec_status_clear();
}

TEST(DecStatus, ClearClearsEverything) {
    dec_context()->status = 0x1F;
    dec_status_clear();
    EXPECT_EQ(dec_context()->status, 0u);
}

TEST(DecStatus, OtherThreadsFlagsStayThere) {
    dec_status_clear();
    int32_t taken_there = -1;
    auto body = [&] {
        decQuad one = dq("1"), zero = dq("0"), r;
        decQuadDivide(&r, &one, &zero, dec_context());
        taken_there = dec_take_status();
    };
    run_on_thread(body);
    EXPECT_EQ(taken_there, 0x02);
    EXPECT_EQ(dec_context()->status, 0u);
    EXPECT_EQ(dec_take_status(), 0);
}

// ---------------------------------------------------------------------------------------------
// Conversions

struct DecConvert : ::testing::Test {
    void SetUp() override { dec_status_clear(); }
    void TearDown() override { dec_status_clear(); }
};

TEST_F(DecConvert, DecToInt64) {
    struct { const char *a; int64_t value; int32_t taken; } cases[] = {
        {"-2147483648", INT32_MIN, 0},  // the 32-bit path
        {"2147483647", INT32_MAX, 0},
        {"2147483648", 2147483648, 0},  // the split path from here on
        {"-2147483649", -2147483649, 0},
        {"-9223372036854775808", INT64_MIN, 0},
        {"9223372036854775807", INT64_MAX, 0},
        {"4294967296", 4294967296, 0},
        {"-4294967296.9", -4294967296, 0},
        {"3.99", 3, 0},
        {"-3.99", -3, 0},
        {"-0", 0, 0},
        {"1E+18", 1000000000000000000, 0},
        {"18446744073709551615", -1, 0},  // above 2^63: the unsigned bit pattern
        {"18446744073709551616", 0, 0x10},
        {"NaN", 0, 0x10},
        {"-Infinity", 0, 0x10},
    };
    for (auto &c : cases) {
        decQuad a = dq(c.a);
        int64_t v = dec_to_int64(&a);
        if (!c.taken) {
            EXPECT_EQ(v, c.value) << c.a;  // otherwise the value carries no meaning
        }
        EXPECT_EQ(dec_take_status(), c.taken) << c.a;
    }
}

TEST_F(DecConvert, DecToUint64) {
    struct { const char *a; uint64_t value; int32_t taken; } cases[] = {
        {"18446744073709551615", UINT64_MAX, 0},
        {"12345678901234567890.9", 12345678901234567890u, 0},
        {"4294967295", 4294967295u, 0},
        {"4294967296", 4294967296u, 0},
        {"-0.5", 0, 0},
        {"-0", 0, 0},
        {"0.99", 0, 0},
        {"-1", 0, 0x10},
        {"18446744073709551616", 0, 0x10},
        {"NaN", 0, 0x10},
    };
    for (auto &c : cases) {
        decQuad a = dq(c.a);
        uint64_t v = dec_to_uint64(&a);
        EXPECT_EQ(v, c.value) << c.a;
        EXPECT_EQ(dec_take_status(), c.taken) << c.a;
    }
}

TEST_F(DecConvert, DecFromInt64AndUint64) {
    struct { int64_t v; const char *text; } signed_cases[] = {
        {-5, "-5"}, {0, "0"}, {INT64_MAX, "9223372036854775807"},
        {INT64_MIN, "-9223372036854775808"}, {-4294967296, "-4294967296"},
        {4294967295, "4294967295"}, {4294967296, "4294967296"},
    };
    for (auto &c : signed_cases) {
        decQuad r;
        EXPECT_EQ(str(*dec_from_int64(&r, c.v)), c.text);
    }
    struct { uint64_t v; const char *text; } unsigned_cases[] = {
        {UINT64_MAX, "18446744073709551615"}, {4294967296u, "4294967296"}, {0, "0"},
    };
    for (auto &c : unsigned_cases) {
        decQuad r;
        EXPECT_EQ(str(*dec_from_uint64(&r, c.v)), c.text);
    }
    EXPECT_EQ(dec_context()->status, 0u) << "every step is exact";
}

TEST_F(DecConvert, Int64RoundTrips) {
    std::mt19937_64 rng(99);
    for (int i = 0; i < 5000; i++) {
        uint64_t u = rng() >> (rng() % 64);
        int64_t v = (int64_t)(i & 1 ? 0 - u : u);
        decQuad a, b;
        EXPECT_EQ(dec_to_int64(dec_from_int64(&a, v)), v);
        EXPECT_EQ(dec_to_uint64(dec_from_uint64(&b, u)), u);
    }
    EXPECT_EQ(dec_take_status(), 0);
}

TEST_F(DecConvert, DecGetInt32) {
    struct { const char *a; bool ok; int32_t value; } cases[] = {
        {"2147483647", true, INT32_MAX},  {"2147483648", false, 0},
        {"-2147483648", true, INT32_MIN}, {"-2147483649", false, 0},
        {"3.5", false, 0},                {"3.00", true, 3},
        {"5E+1", true, 50},               {"-0", true, 0},
        {"1E+10", false, 0},              {"NaN", false, 0},
        {"Infinity", false, 0},           {"-Infinity", false, 0},
    };
    for (auto &c : cases) {
        decQuad a = dq(c.a);
        int32_t v = 12345;
        EXPECT_EQ(dec_get_int32(&a, &v), c.ok) << c.a;
        EXPECT_EQ(v, c.ok ? c.value : 12345) << c.a;
    }
    EXPECT_EQ(dec_take_status(), 0);
}

TEST_F(DecConvert, DecToDigits) {
    struct { const char *a; int ndig, nfrac; const char *digits; int decpt, negative; } cases[] = {
        {"0.00999", 3, 2, "100", -1, 0},  // nothing kept, then rounded up to 0.01
        {"9.995", 3, 10000, "100", 2, 0},  // 10.0
        {"9.995", 4, 2, "1000", 2, 0},  // 10.00
        {"0", 5, 2, "00000", 1, 0},
        {"-0", 3, 2, "000", 1, 1},
        {"0E-20", 3, 10000, "000", 1, 0},
        {"0.004", 3, 2, "000", 1, 0},  // rounds to nothing
        {"0.005", 3, 2, "100", -1, 0},  // half-up
        {"0.0009", 3, 2, "000", 1, 0},  // below the last place
        {"123.456", 5, 10000, "12346", 3, 0},
        {"123.456", 10, 1, "1235000000", 3, 0},
        {"-2.5", 1, 0, "3", 1, 1},
        {"9.99", 2, 10000, "10", 2, 0},  // the carry adds no digit beyond ndig
        {"99.5", 2, 0, "10", 3, 0},
        {"1E+5", 3, 0, "100", 6, 0},
        {"1234567890123456789012345678901234", 40, 10000,
         "1234567890123456789012345678901234000000", 34, 0},  // every digit stays
        {"1.234567890123456789012345678901234E-6143", 3, 10000, "123", -6142, 0},
    };
    for (auto &c : cases) {
        decQuad a = dq(c.a);
        char buf[64];
        std::memset(buf, 'x', sizeof buf);
        int decpt = 99, negative = 99;
        EXPECT_EQ(dec_to_digits(&a, c.ndig, c.nfrac, &decpt, &negative, buf), buf);
        EXPECT_EQ(std::string(buf), c.digits) << c.a << " " << c.ndig << " " << c.nfrac;
        EXPECT_EQ(decpt, c.decpt) << c.a << " " << c.ndig << " " << c.nfrac;
        EXPECT_EQ(negative, c.negative) << c.a;
    }
}

TEST_F(DecConvert, DecFromDouble) {
    struct { double d; const char *text; } cases[] = {
        {0.1, "0.1"},
        {1e23, "1E+23"},
        {5e-324, "5E-324"},
        {-0.0, "0"},
        {123.0, "123"},
        {-1.5, "-1.5"},
        {0.30000000000000004, "0.30000000000000004"},
        {1.2345678901234567e20, "1.2345678901234567E+20"},  // not 123456789012345667584
        {1.7976931348623157e308, "1.7976931348623157E+308"},
        {2.2250738585072014e-308, "2.2250738585072014E-308"},
    };
    for (auto &c : cases) {
        decQuad r;
        EXPECT_EQ(str(*dec_from_double(&r, c.d)), c.text) << c.d;
    }
    EXPECT_EQ(dec_context()->status, 0u) << "the conversion is exact";
}

// Any finite double comes back from the decimal's text unchanged.
TEST_F(DecConvert, DecFromDoubleRoundTrips) {
    std::mt19937_64 rng(3);
    for (int i = 0; i < 20000; i++) {
        uint64_t bits = rng();
        double d;
        std::memcpy(&d, &bits, 8);
        if (!std::isfinite(d) || d == 0) continue;
        decQuad r;
        std::string text = str(*dec_from_double(&r, d));
        EXPECT_EQ(std::strtod(text.c_str(), nullptr), d) << text;
        uint8_t bcd[DECQUAD_Pmax];
        int32_t exp;
        decQuadToBCD(&r, &exp, bcd);
        int leading = 0;
        while (bcd[leading] == 0) leading++;
        EXPECT_GE(leading, DECQUAD_Pmax - 17) << text;
    }
}

TEST_F(DecConvert, DecFromWstring) {
    struct { const char16_t *s; const char *text; int32_t taken; } cases[] = {
        {u"12.5", "12.5", 0},
        {u"-1E+3", "-1E+3", 0},
        {u"", "NaN", 0x10},
        {u"1\u01002", "NaN", 0x10},  // a unit above 0xFF
        {u"\u00AF1", "NaN", 0x10},  // the APL high minus is not a sign here
    };
    for (auto &c : cases) {
        decQuad r;
        EXPECT_EQ(str(*dec_from_wstring(&r, c.s)), c.text);
        EXPECT_EQ(dec_take_status(), c.taken) << c.text;
    }
}

// A long text whose byte copy cannot be had is out of memory (ENOMEM), not an overflow.
TEST_F(DecConvert, DecFromWstringOutOfMemory) {
    if (SANITIZED) GTEST_SKIP() << "the sanitizer's shadow memory defeats an address-space limit";
    EXPECT_EXIT(
        {
            std::u16string text((size_t)64 << 20, u'1');
            limit_address_space(address_space_in_use() + ((uint64_t)16 << 20));
            decQuad r;
            errno = 0;
            dec_from_wstring(&r, text.c_str());
            std::exit(errno == ENOMEM && decQuadIsNaN(&r) ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
