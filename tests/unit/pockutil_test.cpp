// Array helpers: sizes, scalars, character vectors, item readers, common types, simplify,
// nested copies, and squeezing with its probes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "config.h"
#include "decimal/decimal.h"
#include "heaptest.h"
#include "memory/acc.h"
#include "memory/pockutil.h"
#include "names/symtab.h"
#include "testheap.h"

namespace {

class PkTest : public HeapTest {};

// --- Squeeze ---------------------------------------------------------------------------------

// An item's value as a double: integers and characters by value, the real part of a complex,
// a decimal through its text.
double double_at(Word *a, Word i) {
    int type = ws_elem_type(a);
    TestItem x = testheap_item(a, i);
    if (type == ET_DOUBLE || type == ET_COMPLEX) {
        double d;
        memcpy(&d, x.b, 8);
        return d;
    }
    return std::stod(ti_text(type, x));
}

struct SqueezeCase {
    const char *what;
    int type;
    std::vector<TestItem> items;
    bool vector;  // else a scalar
    int expect;   // the type afterwards
};

// Test arrays: a vector (or scalar) of the items.
Word *items_array(int type, const std::vector<TestItem> &items, bool vector = true) {
    Word *p = vector ? testheap_array(type, {(Word)items.size()}) : testheap_array(type, {});
    uint8_t *d = reinterpret_cast<uint8_t *>(ws_array_data(p));
    for (size_t k = 0; k < items.size(); k++) {
        if (type == ET_BOOL) d[k >> 3] |= (uint8_t)(items[k].b[0] << (7 - (k & 7)));
        else memcpy(d + k * ti_size(type), items[k].b, (size_t)ti_size(type));
    }
    return p;
}

std::vector<TestItem> decs(std::initializer_list<const char *> vs) {
    std::vector<TestItem> r;
    for (const char *v : vs) r.push_back(ti_dec(v));
    return r;
}

// The bits from the last item to the end of the data's last word are zero.
bool tail_is_clear(Word *a) {
    int type = ws_elem_type(a);
    Word n = ws_array_count(a);
    int64_t bits = n << ElementTypeInfoTable[type].log2_bits;
    int64_t words = ws_array_words(type, ws_rank(a), n) - 3 - ws_rank(a);
    const uint8_t *d = reinterpret_cast<const uint8_t *>(ws_array_data(a));
    for (int64_t b = bits; b < words * 64; b++)
        if (d[b >> 3] & (0x80 >> (b & 7))) return false;
    return true;
}

// Squeezes and checks the type, the values, the flag, the block's size and its cleared tail.
void check_squeeze(const char *what, int type, const std::vector<TestItem> &items, bool vector,
                   int expect) {
    SCOPED_TRACE(what);
    Held a(items_array(type, items, vector));
    std::vector<double> before;
    for (size_t k = 0; k < items.size(); k++) before.push_back(double_at(a.array(), (Word)k));
    EXPECT_EQ(pk_squeeze(a.array()), expect != type ? 1 : 0);
    Word *p = a.array();
    EXPECT_EQ(ws_elem_type(p), expect);
    EXPECT_TRUE(p[2] & TF_SQUEEZED);
    EXPECT_EQ(ws_array_count(p), (Word)(vector ? items.size() : 1));
    for (size_t k = 0; k < items.size(); k++) {
        double v = double_at(p, (Word)k);
        if (std::isnan(before[k])) EXPECT_TRUE(std::isnan(v)) << k;
        else EXPECT_EQ(v, before[k]) << "item " << k;
    }
    EXPECT_EQ(-p[0], ws_array_words(expect, ws_rank(p), ws_array_count(p)))
        << "the block keeps only the words the new type needs";
    EXPECT_TRUE(tail_is_clear(p));
    EXPECT_TRUE(testheap_walk_ok());
}

TEST_F(PkTest, SqueezeChoosesTheMostCompactType) {
    const double nan = std::nan("");
    const SqueezeCase cases[] = {
        {"double 1 0 1", ET_DOUBLE, ti_doubles({1, 0, 1}), true, ET_BOOL},
        {"one-item double 1", ET_DOUBLE, ti_doubles({1}), true, ET_INT8},
        {"double scalar 0", ET_DOUBLE, ti_doubles({0}), false, ET_INT8},
        {"double scalar -0", ET_DOUBLE, ti_doubles({-0.0}), false, ET_INT8},
        {"double scalar -128", ET_DOUBLE, ti_doubles({-128}), false, ET_INT8},
        {"double scalar 128", ET_DOUBLE, ti_doubles({128}), false, ET_INT16},
        {"one-item double -32769", ET_DOUBLE, ti_doubles({-32769}), true, ET_INT32},
        {"double scalar 2^31", ET_DOUBLE, ti_doubles({2147483648.0}), false, ET_DOUBLE},
        {"double scalar -2^31", ET_DOUBLE, ti_doubles({-2147483648.0}), false, ET_INT32},
        {"double scalar NaN", ET_DOUBLE, ti_doubles({nan}), false, ET_DOUBLE},
        {"double scalar 0.5", ET_DOUBLE, ti_doubles({0.5}), false, ET_DOUBLE},
        {"double empty vector", ET_DOUBLE, {}, true, ET_INT8},
        {"double -0 1", ET_DOUBLE, ti_doubles({-0.0, 1}), true, ET_BOOL},
        {"double 1.5", ET_DOUBLE, ti_doubles({1.5}), true, ET_DOUBLE},
        {"double NaN", ET_DOUBLE, ti_doubles({nan}), true, ET_DOUBLE},
        {"double 1 NaN", ET_DOUBLE, ti_doubles({1, nan}), true, ET_DOUBLE},
        {"double infinity", ET_DOUBLE, ti_doubles({1, INFINITY}), true, ET_DOUBLE},
        {"double -128 127", ET_DOUBLE, ti_doubles({-128, 127}), true, ET_INT8},
        {"double -129", ET_DOUBLE, ti_doubles({0, -129}), true, ET_INT16},
        {"double 40000", ET_DOUBLE, ti_doubles({2, 40000}), true, ET_INT32},
        {"double int32 limits", ET_DOUBLE, ti_doubles({-2147483648.0, 2147483647.0}), true, ET_INT32},
        {"double 2^31", ET_DOUBLE, ti_doubles({2147483648.0}), true, ET_DOUBLE},
        {"double 2^63", ET_DOUBLE, ti_doubles({0x1p63, 1}), true, ET_DOUBLE},
        {"int8 0 1", ET_INT8, ti_ints(ET_INT8, {0, 1, 1}), true, ET_BOOL},
        {"one-item int8 1", ET_INT8, ti_ints(ET_INT8, {1}), true, ET_INT8},
        {"int8 -1", ET_INT8, ti_ints(ET_INT8, {1, -1}), true, ET_INT8},
        {"int16 1 0", ET_INT16, ti_ints(ET_INT16, {1, 0}), true, ET_BOOL},
        {"int16 -128 127", ET_INT16, ti_ints(ET_INT16, {-128, 127}), true, ET_INT8},
        {"int16 128", ET_INT16, ti_ints(ET_INT16, {128}), true, ET_INT16},
        {"int32 0 1", ET_INT32, ti_ints(ET_INT32, {0, 1}), true, ET_BOOL},
        {"int32 -32768 32767", ET_INT32, ti_ints(ET_INT32, {-32768, 32767}), true, ET_INT16},
        {"int32 -129", ET_INT32, ti_ints(ET_INT32, {-129}), true, ET_INT16},
        {"int32 65536", ET_INT32, ti_ints(ET_INT32, {65536}), true, ET_INT32},
        {"char16 below 256", ET_CHAR16, ti_ints(ET_CHAR16, {65, 255}), true, ET_CHAR8},
        {"char16 256", ET_CHAR16, ti_ints(ET_CHAR16, {65, 256}), true, ET_CHAR16},
        {"char32 largest 300", ET_CHAR32, ti_ints(ET_CHAR32, {65, 300, 66}), true, ET_CHAR16},
        {"char32 below 256", ET_CHAR32, ti_ints(ET_CHAR32, {0, 255}), true, ET_CHAR8},
        {"char32 0xFFFF", ET_CHAR32, ti_ints(ET_CHAR32, {0xFFFF}), true, ET_CHAR16},
        {"char32 0x10000", ET_CHAR32, ti_ints(ET_CHAR32, {0x10000}), true, ET_CHAR32},
        {"empty char32", ET_CHAR32, {}, true, ET_CHAR8},
        {"complex real 1 0", ET_COMPLEX, {ti_complex(1, 0), ti_complex(0, 0)}, true, ET_BOOL},
        {"complex real 2.5", ET_COMPLEX, {ti_complex(2.5, 0), ti_complex(-3, 0)}, true, ET_DOUBLE},
        {"complex real 300", ET_COMPLEX, {ti_complex(300, 0)}, true, ET_INT16},
        {"complex -0 imaginary", ET_COMPLEX, {ti_complex(7, -0.0)}, false, ET_INT8},
        {"complex tiny imaginary", ET_COMPLEX, {ti_complex(1, 1e-300)}, true, ET_COMPLEX},
        {"complex NaN imaginary", ET_COMPLEX, {ti_complex(1, nan)}, true, ET_COMPLEX},
        {"decimal 1 0", ET_DEC128, decs({"1", "0", "1.000"}), true, ET_BOOL},
        {"decimal 1E2", ET_DEC128, decs({"1E2", "-5"}), true, ET_INT8},
        {"decimal -0", ET_DEC128, decs({"-0"}), false, ET_INT8},
        {"decimal 40000", ET_DEC128, decs({"40000", "1"}), true, ET_INT32},
        {"decimal 1.5", ET_DEC128, decs({"1", "1.5"}), true, ET_DEC128},
        {"decimal 3E9", ET_DEC128, decs({"3E9"}), true, ET_DEC128},
        {"decimal NaN", ET_DEC128, decs({"NaN"}), true, ET_DEC128},
        {"Boolean", ET_BOOL, ti_ints(ET_BOOL, {1, 0}), true, ET_BOOL},
        {"int64 small", ET_INT64, ti_ints(ET_INT64, {0, 1, 2}), true, ET_INT64},
        {"char8", ET_CHAR8, ti_ints(ET_CHAR8, {65}), true, ET_CHAR8},
    };
    for (const SqueezeCase &c : cases) {
        if (c.type == ET_DEC128 && std::string(c.what) == "decimal NaN") {
            // A NaN has no value to compare: type only.
            Held a(items_array(c.type, c.items));
            EXPECT_EQ(pk_squeeze(a.array()), 0);
            EXPECT_EQ(ws_elem_type(a.array()), ET_DEC128);
            continue;
        }
        check_squeeze(c.what, c.type, c.items, c.vector, c.expect);
    }
}

TEST_F(PkTest, SqueezeLeavesKeptSqueezedAndNonSimpleArraysAlone) {
    Held keep(items_array(ET_DOUBLE, ti_doubles({1, 0})));
    keep.array()[2] |= TF_KEEP_TYPE;
    EXPECT_EQ(pk_squeeze(keep.array()), 0);
    EXPECT_EQ(ws_elem_type(keep.array()), ET_DOUBLE);
    EXPECT_FALSE(keep.array()[2] & TF_SQUEEZED) << "a kept type is not marked";

    Held done(items_array(ET_DOUBLE, ti_doubles({1, 0})));
    done.array()[2] |= TF_SQUEEZED;
    EXPECT_EQ(pk_squeeze(done.array()), 0);
    EXPECT_EQ(ws_elem_type(done.array()), ET_DOUBLE) << "the flag says it was probed already";

    Held mapped(items_array(ET_INT32, ti_ints(ET_INT32, {1, 0})));
    mapped.array()[2] |= TF_MAPPED;
    EXPECT_EQ(pk_squeeze(mapped.array()), 0);
    EXPECT_EQ(ws_elem_type(mapped.array()), ET_INT32) << "a mapped view is never rewritten";
    mapped.array()[2] &= ~TF_MAPPED;

    Held nested(testheap_array(ET_POINTER, {1}, {ti_ptr(0)}));
    EXPECT_EQ(pk_squeeze(nested.array()), 0);
    EXPECT_EQ(pk_squeeze(nullptr), 0);

    Held wide(items_array(ET_INT64, ti_ints(ET_INT64, {1, 0})));
    EXPECT_EQ(pk_squeeze(wide.array()), 0);
    EXPECT_EQ(ws_elem_type(wide.array()), ET_INT64);
    EXPECT_TRUE(wide.array()[2] & TF_SQUEEZED) << "probed once, also when nothing changes";
}

TEST_F(PkTest, SqueezeFreesTheTailOfTheBlock) {
    std::vector<TestItem> items;
    for (int k = 0; k < 100; k++) items.push_back(ti_double(k % 2));
    Held a(items_array(ET_DOUBLE, items, true));
    Word before = -a.array()[0];
    Word free_before = testheap_free_words();
    EXPECT_EQ(pk_squeeze(a.array()), 1);
    Word *p = a.array();
    Word after = -p[0];
    EXPECT_EQ(after, ws_array_words(ET_BOOL, 1, 100));
    EXPECT_GT(p[after], 0) << "the tail is a free block";
    EXPECT_EQ(p[after], before - after);
    EXPECT_EQ(testheap_free_words(), free_before + before - after);
    EXPECT_TRUE(testheap_walk_ok());
}

TEST_F(PkTest, SqueezeKeepsTheDecimalStatus) {
    decContext *set = dec_context();
    dec_status_clear();
    Held a(items_array(ET_DEC128, decs({"1", "NaN", "1E+6000", "-2.5"})));
    EXPECT_EQ(pk_squeeze(a.array()), 0);
    EXPECT_EQ(set->status, 0u);
}

// Items of a ladder rung chosen at random, the widest rung planted at a random place: the type
// is the widest rung an item needs, whatever the length (runs, words and tails all met).
int rung_of(int type, double v) {
    if (type == ET_CHAR16 || type == ET_CHAR32)
        return v < 256 ? ET_CHAR8 : v <= 0xFFFF ? ET_CHAR16 : ET_CHAR32;
    if (v == 0 || v == 1) return ET_BOOL;
    if (v != std::trunc(v) || !(v >= INT32_MIN && v <= INT32_MAX)) return ET_DOUBLE;
    return v >= -128 && v <= 127 ? ET_INT8 : v >= -32768 && v <= 32767 ? ET_INT16 : ET_INT32;
}

TEST_F(PkTest, SqueezeAgreesWithAnItemByItemLadder) {
    std::mt19937_64 rng(42);
    const int types[] = {ET_INT8, ET_INT16, ET_INT32, ET_DOUBLE, ET_CHAR16, ET_CHAR32, ET_COMPLEX};
    const double samples[] = {0, 1, -1, 2, 127, -128, 128, -129, 32767, -32768, 32768, 65535,
                              65536, 2147483647.0, -2147483648.0, 2.5, 300, 255, 256};
    const int64_t lengths[] = {2, 3, 7, 8, 9, 15, 16, 17, 31, 32, 33, 63, 64, 65, 100, 513, 4099};
    for (int type : types) {
        for (int64_t n : lengths) {
            for (int trial = 0; trial < 4; trial++) {
                std::vector<TestItem> items;
                int expect = type == ET_CHAR16 || type == ET_CHAR32 ? ET_CHAR8 : ET_BOOL;
                // Rungs in ladder order (characters and numbers never meet).
                auto rank = [](int t) {
                    return t == ET_DOUBLE ? 5 : t == ET_CHAR8 ? 0 : t == ET_CHAR16 ? 1
                         : t == ET_CHAR32 ? 2 : t;
                };
                // Mostly small values, a few wider ones at random places.
                for (int64_t k = 0; k < n; k++) {
                    double v = (rng() % 8 == 0) ? samples[rng() % 19] : (double)(rng() % 2);
                    bool fits = true;
                    switch (type) {
                    case ET_INT8: fits = v >= -128 && v <= 127 && v == std::trunc(v); break;
                    case ET_INT16: fits = v >= -32768 && v <= 32767 && v == std::trunc(v); break;
                    case ET_INT32: fits = v == std::trunc(v); break;
                    case ET_CHAR16: fits = v >= 0 && v <= 65535 && v == std::trunc(v); break;
                    case ET_CHAR32: fits = v >= 0 && v == std::trunc(v); break;
                    default: break;
                    }
                    if (!fits) v = (double)(rng() % 2);
                    int r = rung_of(type, v);
                    if (rank(r) > rank(expect)) expect = r;
                    items.push_back(type == ET_DOUBLE ? ti_double(v)
                                    : type == ET_COMPLEX ? ti_complex(v, 0)
                                                         : ti_int(type, (int64_t)v));
                }
                if (type == ET_COMPLEX && trial == 3) {
                    items[rng() % n] = ti_complex(1, 0.5);
                    expect = ET_COMPLEX;
                }
                std::string what = "type " + std::to_string(type) + " n " + std::to_string(n);
                check_squeeze(what.c_str(), type, items, true, expect);
            }
        }
    }
}

// --- Sizes -----------------------------------------------------------------------------------

TEST_F(PkTest, MulCheckedRaisesOnUnsignedOverflow) {
    EXPECT_EQ(mul_checked(0, UINT64_MAX), 0u);
    EXPECT_EQ(mul_checked(1ull << 32, (1ull << 32) - 1), UINT64_MAX - (1ull << 32) + 1);
    EXPECT_EQ(mul_checked(3, 1ull << 62), 3ull << 62) << "beyond INT64_MAX is still unsigned";
    AplErr e = apl_catch([] { mul_checked(1ull << 32, 1ull << 32); });
    EXPECT_TRUE(e.raised);
    EXPECT_EQ(e.number, EN_LIMIT);
    EXPECT_EQ(e.source, "pockutil");
    EXPECT_EQ(e.line, 330);
}

TEST_F(PkTest, ShapeProduct) {
    const Word big = (Word)1 << 40;
    const struct {
        std::vector<Word> shape;
        Word product;  // -1: LIMIT ERROR
    } cases[] = {
        {{}, 1},
        {{7}, 7},
        {{2, 3, 4}, 24},
        {{big, big, 0}, 0},  // the overflow does not count when a later length is 0
        {{0, big, big}, 0},
        {{big, big}, -1},
        {{big, 0, big, big}, 0},
        {{(Word)1 << 62, 2}, -1},  // counts are Words
        {{(Word)1 << 62, 1}, (Word)1 << 62},
    };
    for (const auto &c : cases) {
        Word got = -2;
        AplErr e = apl_catch([&] { got = pk_shape_product((int)c.shape.size(), c.shape.data()); });
        if (c.product >= 0) {
            EXPECT_FALSE(e.raised);
            EXPECT_EQ(got, c.product);
        } else {
            EXPECT_TRUE(e.raised);
            EXPECT_EQ(e.number, EN_LIMIT);
            EXPECT_EQ(e.source, "pockutil");
            EXPECT_EQ(e.line, 380);
        }
    }
    Held m(testheap_array(ET_INT8, {2, 0, 5}));
    EXPECT_EQ(pk_item_count(m.array()), 0);
    Held s(testheap_array(ET_INT8, {}));
    EXPECT_EQ(pk_item_count(s.array()), 1);
}

// --- Scalars ---------------------------------------------------------------------------------

// A scalar's type, value (as text) and flag, then its reference given back.
void expect_scalar(Word *p, int type, const std::string &value, bool squeezed) {
    ASSERT_NE(p, nullptr);
    Held h(p);
    EXPECT_EQ(ws_kind(p), BK_SIMPLE);
    EXPECT_EQ(ws_rank(p), 0);
    EXPECT_EQ(ws_elem_type(p), type);
    EXPECT_EQ(ti_text(type, testheap_item(p, 0)), value);
    EXPECT_EQ((p[2] & TF_SQUEEZED) != 0, squeezed);
}

TEST_F(PkTest, IntScalarsComeFromTheCacheOrAreNarrowest) {
    for (int v : {127, -128, 0, 1, 5}) {
        Word item = testheap_cached(v);
        Word count = ws_ptr(item)[1];
        Word *p = pk_int_scalar(v);
        EXPECT_EQ(ws_word(p), item) << v;
        EXPECT_EQ(p[1], count + 1) << v;
        p[1]--;
    }
    const struct {
        int32_t v;
        int type;
    } fresh[] = {{128, ET_INT16}, {-129, ET_INT16}, {32767, ET_INT16}, {-32768, ET_INT16},
                 {40000, ET_INT32}, {-32769, ET_INT32}, {INT32_MIN, ET_INT32}};
    for (const auto &c : fresh) {
        Word *p = pk_int_scalar(c.v);
        EXPECT_EQ(p[1], 1);
        expect_scalar(p, c.type, std::to_string(c.v), true);
    }
}

TEST_F(PkTest, IntScalarsWithoutACacheUseTheSharedBooleans) {
    slot_release(&reg_ctx.smallint_cache);
    reg_ctx.cache_lo = 0;
    reg_ctx.cache_hi = -1;
    for (int v : {0, 1}) {
        Word shared = reg_ctx.shared_scalars[v];
        Word count = ws_ptr(shared)[1];
        Word *p = pk_int_scalar(v);
        EXPECT_EQ(ws_word(p), shared);
        EXPECT_EQ(p[1], count + 1);
        p[1]--;
    }
    expect_scalar(pk_int_scalar(127), ET_INT8, "127", true);
    expect_scalar(pk_int_scalar(-128), ET_INT8, "-128", true);
}

TEST_F(PkTest, WideIntegerScalars) {
    const int64_t big = (int64_t)1 << 40;
    expect_scalar(pk_int64_scalar(big), ET_INT64, std::to_string(big), true);
    expect_scalar(pk_int64_scalar(INT32_MIN), ET_INT32, std::to_string(INT32_MIN), true);
    expect_scalar(pk_int64_double_scalar(big), ET_DOUBLE, "1099511627776", true);
    expect_scalar(pk_int64_double_scalar(-big), ET_DOUBLE, "-1099511627776", true);
    expect_scalar(pk_int64_double_scalar(40000), ET_INT32, "40000", true);
    expect_scalar(pk_int64_double_scalar((int64_t)INT32_MAX + 1), ET_DOUBLE, "2147483648", true);
    expect_scalar(pk_uint64_scalar(2147483647u), ET_INT32, "2147483647", true);
    expect_scalar(pk_uint64_scalar(2147483648u), ET_DOUBLE, "2147483648", true);
    expect_scalar(pk_uint64_scalar(UINT64_MAX), ET_DOUBLE, "1.8446744073709552e+19", true);
    Word *p = pk_uint64_scalar(3);
    EXPECT_EQ(ws_word(p), testheap_cached(3));
    p[1]--;
    expect_scalar(pk_float_scalar(1.0), ET_DOUBLE, "1", false);
}

TEST_F(PkTest, NumberScalarsAreSqueezed) {
    auto tagged = [](int type, const TestItem &x) {
        PkTaggedNumber t{};
        t.type = type;
        memcpy(t.value, x.b, 16);
        return t;
    };
    const struct {
        PkTaggedNumber t;
        int type;
        const char *value;
    } cases[] = {
        {tagged(ET_DOUBLE, ti_double(2.5)), ET_DOUBLE, "2.5"},
        {tagged(ET_DOUBLE, ti_double(300)), ET_INT16, "300"},
        {tagged(ET_COMPLEX, ti_complex(1, 2)), ET_COMPLEX, "1J2"},
        {tagged(ET_COMPLEX, ti_complex(-4, 0)), ET_INT8, "-4"},
        {tagged(ET_DEC128, ti_dec("1.25")), ET_DEC128, "1.25"},
        {tagged(ET_DEC128, ti_dec("7")), ET_INT8, "7"},
    };
    for (const auto &c : cases) expect_scalar(pk_number_scalar(&c.t), c.type, c.value, true);
    for (int bad : {(int)ET_INT32, (int)ET_INT64, (int)ET_CHAR8, (int)ET_POINTER, 99}) {
        PkTaggedNumber t = tagged(bad, ti_int(ET_INT32, 1));
        AplErr e = apl_catch([&] { pk_number_scalar(&t); });
        EXPECT_EQ(e.number, EN_DOMAIN) << bad;
        EXPECT_EQ(e.source, "pockutil");
        EXPECT_EQ(e.line, 785);
    }
    expect_scalar(pk_dec_scalar_u64(UINT64_MAX), ET_DEC128, "18446744073709551615", true);
    expect_scalar(pk_dec_scalar_u64(200), ET_INT16, "200", true);
}

// --- Character vectors -----------------------------------------------------------------------

// The items of a simple character vector as code points.
std::u32string chars_of(Word *a) {
    std::u32string r;
    for (Word i = 0; i < ws_array_count(a); i++)
        r += (char32_t)std::stoul(ti_text(ws_elem_type(a), testheap_item(a, i)));
    return r;
}

TEST_F(PkTest, VectorsFromCStrings) {
    const struct {
        Word *v;
        int type;
        std::u32string text;
    } cases[] = {
        {pk_vector_from_str8("abc"), ET_CHAR8, U"abc"},
        {pk_vector_from_str8("\xE9t\xE9"), ET_CHAR8, U"\u00E9t\u00E9"},
        {pk_vector_from_wstr(u"\u2373x"), ET_CHAR16, U"\u2373x"},
        {pk_wstr_vector(u"abcdefghi"), ET_CHAR16, U"abcdefghi"},
        {pk_vector_from_wstr_fwd(u"q"), ET_CHAR16, U"q"},
        {pk_vector_from_str32(U"\U0001F600z"), ET_CHAR32, U"\U0001F600z"},
    };
    for (const auto &c : cases) {
        Held h(c.v);
        EXPECT_EQ(ws_elem_type(c.v), c.type);
        EXPECT_EQ(ws_rank(c.v), 1);
        EXPECT_EQ(chars_of(c.v), c.text);
        EXPECT_TRUE(tail_is_clear(c.v));
    }
    Word empty = root_slot(9);
    Word count = ws_ptr(empty)[1];
    Word *got[] = {pk_vector_from_str8(""), pk_vector_from_str8(nullptr), pk_vector_from_wstr(u""),
                   pk_vector_from_wstr(nullptr), pk_vector_from_str32(U"")};
    for (Word *p : got) EXPECT_EQ(ws_word(p), empty);
    EXPECT_EQ(ws_ptr(empty)[1], count + 5);
    ws_ptr(empty)[1] -= 5;
    EXPECT_EQ(pk_str16_len_fwd(u"abcd"), 4u);
    EXPECT_EQ(pk_str16_len_fwd(u""), 0u);
}

TEST_F(PkTest, CharsToStr32) {
    Held c8(pk_vector_from_str8("hello"));
    Held c16(pk_vector_from_wstr(u"\u2373\u2374"));
    Held c32(pk_vector_from_str32(U"\U0001F600"));
    Held m(testheap_array(ET_CHAR8, {2, 2}, {ti_int(ET_CHAR8, 'a'), ti_int(ET_CHAR8, 'b'),
                                              ti_int(ET_CHAR8, 'c'), ti_int(ET_CHAR8, 'd')}));
    Held num(testheap_array(ET_INT32, {2}, {ti_int(ET_INT32, 65), ti_int(ET_INT32, 66)}));
    const struct {
        Word *a;
        int64_t max;
        std::u32string text;
    } cases[] = {
        {c8.array(), 10, U"hello"}, {c8.array(), 3, U"hel"},  {c8.array(), 0, U""},
        {c8.array(), -1, U""},      {c16.array(), 9, U"\u2373\u2374"},
        {c32.array(), 9, U"\U0001F600"}, {m.array(), 9, U"abcd"},
        {num.array(), 9, U""},       {nullptr, 9, U""},
    };
    for (const auto &c : cases) {
        char32_t buf[16];
        for (char32_t &x : buf) x = U'#';
        int64_t n = pk_chars_to_str32(c.a, buf, c.max);
        EXPECT_EQ(n, (int64_t)c.text.size());
        EXPECT_EQ(std::u32string(buf), c.text);
    }
}

// A symbol entry as the symbol table lays it out: the name after the owner word when flag bit
// 31 is set, 16-bit when bit 27 is. Its count keeps a release from reaching the table's rules.
Word *fake_symbol(const std::u16string &name, bool wide, bool owned) {
    Word at = owned ? 7 : 6;
    Word words = at + (Word)((name.size() + 1) * (wide ? 2 : 1) + 7) / 8;
    Word *e = ws_alloc_words(words);
    memset(e + 1, 0, (size_t)(words - 1) * 8);
    e[1] = 3;
    e[2] = BK_SYMBOL | (Word)NC_VARIABLE << 12 | (wide ? SYMF_WIDE : 0) | (owned ? SYMF_OWNED : 0);
    uint8_t *d = reinterpret_cast<uint8_t *>(e + at);
    for (size_t i = 0; i < name.size(); i++) {
        if (wide) memcpy(d + 2 * i, &name[i], 2);
        else d[i] = (uint8_t)name[i];
    }
    return e;
}

TEST_F(PkTest, NamesOfSymbolsAndBlocks) {
    const struct {
        std::u16string name;
        bool wide, owned;
    } cases[] = {{u"abc", false, false}, {u"\u2206x", true, true}, {u"longer_name_16", true, false},
                 {u"n", false, true}};
    for (const auto &c : cases) {
        Word *e = fake_symbol(c.name, c.wide, c.owned);
        Held sym(e);
        e[1] = 3;  // Held took over one reference; keep the entry above the release rules
        Held v(pk_symbol_name_vector(e));
        EXPECT_EQ(ws_elem_type(v.array()), ET_CHAR16);
        std::u32string want(c.name.begin(), c.name.end());
        EXPECT_EQ(chars_of(v.array()), want);
        EXPECT_EQ(ws_ptr(*sym.slot())[1], 3) << "the hold is given back";
        EXPECT_EQ(pk_chars_equal_name(v.array(), e), 1);
        Held c32(pk_vector_from_str32(want.c_str()));
        EXPECT_EQ(pk_chars_equal_name(c32.array(), e), 1) << "widths need not match";
        std::u32string longer = want + U"z", other = want;
        other[0] = U'Q';
        Held l(pk_vector_from_str32(longer.c_str()));
        Held o(pk_vector_from_str32(other.c_str()));
        EXPECT_EQ(pk_chars_equal_name(l.array(), e), 0);
        EXPECT_EQ(pk_chars_equal_name(o.array(), e), 0);
        ws_ptr(*sym.slot())[1] = 1;
    }
    Word *e = fake_symbol(u"ab", false, false);
    Held sym(e);
    Held num(testheap_array(ET_INT8, {2}, {ti_int(ET_INT8, 'a'), ti_int(ET_INT8, 'b')}));
    EXPECT_EQ(pk_chars_equal_name(num.array(), e), 0) << "numbers are no name";
    EXPECT_EQ(pk_chars_equal_name(nullptr, e), 0);

    // A block's 16-bit name from word 5.
    Word *b = ws_alloc_words(8);
    b[1] = 1;
    b[2] = BK_PLAIN;
    memset(b + 3, 0, 5 * 8);
    memcpy(b + 5, u"Space", 10);
    Held blk(b);
    Held v(pk_block_name_vector(b));
    EXPECT_EQ(chars_of(v.array()), U"Space");
    EXPECT_EQ(ws_ptr(*blk.slot())[1], 1);
}

TEST_F(PkTest, ConfigLocations) {
    const char *saved[] = {getenv("INIFILE"), getenv("XDG_DOCUMENTS_DIR")};
    std::string keep[2] = {saved[0] ? saved[0] : "", saved[1] ? saved[1] : ""};
    setenv("INIFILE", "hkey_local_machine\\Software\\Test Store", 1);
    setenv("XDG_DOCUMENTS_DIR", "/tmp/docs", 1);
    config_store_reset();
    Rslt() = ws_word(pk_int_scalar(300));  // whatever Rslt held is released
    pk_config_locations();
    Word *r = ws_ptr(Rslt());
    ASSERT_EQ(ws_kind(r), BK_NESTED);
    ASSERT_EQ(ws_array_count(r), 2);
    Word *where = ws_ptr(ws_array_data(r)[0]), *folder = ws_ptr(ws_array_data(r)[1]);
    EXPECT_EQ(ws_elem_type(where), ET_CHAR16);
    EXPECT_EQ(chars_of(where), U"HKEY_LOCAL_MACHINE\\SOFTWARE\\TEST STORE");
    EXPECT_EQ(ws_elem_type(folder), ET_CHAR16);
    EXPECT_EQ(chars_of(folder), U"/tmp/docs/Quorva APL-64 16.0 Unicode Files");
    slot_release(&Rslt());
    for (int i = 0; i < 2; i++) {
        const char *name = i ? "XDG_DOCUMENTS_DIR" : "INIFILE";
        if (saved[i]) setenv(name, keep[i].c_str(), 1);
        else unsetenv(name);
    }
    config_store_reset();
}

// --- Item readers ----------------------------------------------------------------------------

TEST_F(PkTest, ItemAsInt) {
    Held b(items_array(ET_BOOL, ti_ints(ET_BOOL, {0, 0, 1, 0, 0, 0, 0, 0, 0, 0})));
    Held i8(testheap_array(ET_INT8, {2}, {ti_int(ET_INT8, 1), ti_int(ET_INT8, -5)}));
    Held i16(testheap_array(ET_INT16, {2}, {ti_int(ET_INT16, 1), ti_int(ET_INT16, -300)}));
    Held i32(testheap_array(ET_INT32, {2}, {ti_int(ET_INT32, 1), ti_int(ET_INT32, 70000)}));
    Held wide(items_array(ET_INT64, ti_ints(ET_INT64, {1, (1ll << 32) + 7})));
    Held f(testheap_array(ET_DOUBLE, {4}, {ti_double(-2.7), ti_double(2.7), ti_double(std::nan("")),
                                          ti_double(1e30)}));
    Held dec(testheap_array(ET_DEC128, {2}, {ti_dec("-3.9"), ti_dec("1E20")}));
    Held one(testheap_array(ET_INT16, {1, 1}, {ti_int(ET_INT16, 42)}));
    Held chars(pk_vector_from_str8("ab"));
    Held cpx(testheap_array(ET_COMPLEX, {2}, {ti_complex(1, 0), ti_complex(2, 0)}));
    Held nested(testheap_array(ET_POINTER, {2}, {ti_ptr(0), ti_ptr(0)}));
    const struct {
        Word *a;
        int64_t i;
        int32_t want;
    } cases[] = {
        {b.array(), 2, 1},       {b.array(), 1, 0},    {i8.array(), 1, -5},
        {i16.array(), 1, -300},  {i32.array(), 1, 70000}, {wide.array(), 1, 7},
        {f.array(), 0, -2},      {f.array(), 1, 2},    {f.array(), 2, 0},
        {dec.array(), 0, -3},    {dec.array(), 1, 0},  {one.array(), 5, 42},
        {i8.array(), 2, -99},    {i8.array(), -1, -99}, {chars.array(), 0, -99},
        {cpx.array(), 0, -99},   {nested.array(), 0, -99}, {nullptr, 0, -99},
    };
    decContext *set = dec_context();
    dec_status_clear();
    for (size_t k = 0; k < sizeof cases / sizeof cases[0]; k++)
        EXPECT_EQ(pk_item_as_int(cases[k].a, cases[k].i, -99), cases[k].want) << "case " << k;
    EXPECT_EQ(set->status, 0u) << "reading a decimal leaves no flag";

    EXPECT_EQ(pk_item_as_double(f.array(), 1, -1), 2.7);
    EXPECT_EQ(pk_item_as_double(i32.array(), 1, -1), 70000);
    EXPECT_EQ(pk_item_as_double(b.array(), 2, -1), 1);
    EXPECT_EQ(pk_item_as_double(i8.array(), 2, -1), -1);
    EXPECT_EQ(pk_item_as_double(wide.array(), 0, -1), -1) << "types 1 to 5 only";
    EXPECT_EQ(pk_item_as_double(dec.array(), 0, -1), -1);
    EXPECT_EQ(pk_item_as_double(chars.array(), 0, -1), -1);
    EXPECT_EQ(pk_item_as_double(nullptr, 0, -1), -1);
}

TEST_F(PkTest, ScalarToInt) {
    Held five(testheap_array(ET_INT8, {}, {ti_int(ET_INT8, 5)}));
    Held three(testheap_array(ET_DOUBLE, {1, 1}, {ti_double(3.0)}));
    Held dec(testheap_array(ET_DEC128, {1}, {ti_dec("-12")}));
    EXPECT_EQ(pk_scalar_to_int(five.array(), 42), 5);
    EXPECT_EQ(pk_scalar_to_int(three.array(), 42), 3);
    EXPECT_EQ(pk_scalar_to_int(dec.array(), 42), -12);
    EXPECT_EQ(five.array()[1], 1) << "the hold is given back";

    Held half(testheap_array(ET_DOUBLE, {}, {ti_double(2.5)}));
    Held huge(testheap_array(ET_DOUBLE, {}, {ti_double(3e9)}));
    Held pair(testheap_array(ET_INT8, {2}, {ti_int(ET_INT8, 1), ti_int(ET_INT8, 2)}));
    Held empty(testheap_array(ET_INT8, {0}));
    Held chars(pk_vector_from_str8("a"));
    Held nested(testheap_array(ET_POINTER, {1}, {ti_ptr(0)}));
    const struct {
        Word *a;
        const char *source;
        int line;
    } bad[] = {
        {half.array(), "acc", ACC_LINE_ITEM}, {huge.array(), "acc", ACC_LINE_ITEM},
        {pair.array(), "pock_opt", 3478},      {empty.array(), "pock_opt", 3478},
        {chars.array(), "pock_opt", 3476},     {nested.array(), "pock_opt", 3476},
        {nullptr, "pock_opt", 3476},
    };
    for (const auto &c : bad) {
        AplErr e = apl_catch([&] { pk_scalar_to_int(c.a, 41); });
        EXPECT_EQ(e.number, EN_DOMAIN);
        EXPECT_EQ(e.source, c.source);
        EXPECT_EQ(e.line, c.line);
        if (std::string(c.source) == "pock_opt") {
            EXPECT_EQ(e.detail, 41);
        }
    }
    EXPECT_EQ(half.array()[1], 1) << "an error gives the hold back too";
}

// --- Types and structure ---------------------------------------------------------------------

TEST_F(PkTest, CommonType) {
    auto m = [](std::initializer_list<int> ts) {
        uint32_t r = 0;
        for (int t : ts) r |= pk_type_bit(t);
        return r;
    };
    const struct {
        uint32_t mask;
        int want;
    } cases[] = {
        {0, ET_CHARAV},
        {m({ET_BOOL}), ET_BOOL},
        {m({ET_BOOL, ET_INT8, ET_INT32}), ET_INT32},
        {m({ET_INT64, ET_INT32}), ET_INT64},
        {m({ET_INT64, ET_DOUBLE}), ET_DOUBLE},
        {m({ET_DOUBLE, ET_DEC128}), ET_DEC128},
        {m({ET_INT64, ET_DEC128}), ET_DEC128},
        {m({ET_INT32, ET_COMPLEX}), ET_COMPLEX},
        {m({ET_DEC128, ET_COMPLEX, ET_INT64}), ET_COMPLEX},
        {m({ET_CHAR8, ET_CHAR32}), ET_CHAR32},
        {m({ET_CHARAV, ET_CHAR8}), ET_CHAR8},
        {m({ET_CHARAV}), ET_CHARAV},
        {m({ET_CHAR8, ET_INT8}), ET_POINTER},
        {m({ET_CHARAV, ET_BOOL}), ET_POINTER},
        {m({ET_POINTER, ET_BOOL}), ET_POINTER},
        {m({ET_RATIONAL}), ET_RATIONAL},
        {m({ET_RATIONAL, ET_INT8}), ET_POINTER},
    };
    for (const auto &c : cases) EXPECT_EQ(pk_common_type(c.mask), c.want) << std::hex << c.mask;
}

// A nested vector (or array of the shape) of the given items, each counted by the array.
Word *nested_of(std::initializer_list<Word *> items, std::initializer_list<Word> shape = {}) {
    std::vector<TestItem> ptrs;
    for (Word *p : items) ptrs.push_back(ti_ptr(ws_word(p)));
    Word n = (Word)items.size();
    Word *a = testheap_array(ET_POINTER, shape.size() ? shape : std::initializer_list<Word>{n});
    Word *d = ws_array_data(a);
    for (Word i = 0; i < n; i++) memcpy(&d[i], ptrs[(size_t)i].b, 8);
    return a;
}

// Short names for the scalars of the tables below.
Word *ch(int type, char32_t c) { return acc_make_scalar(type, &c); }
Word *n(int32_t v) { return pk_int_scalar(v); }
Word *i64(int64_t v) { return pk_int64_scalar(v); }
Word *cpx(double re, double im) { return acc_make_scalar(ET_COMPLEX, ti_complex(re, im).b); }

TEST_F(PkTest, SimplifyMakesASimpleArrayOfScalars) {
    {
        Held a(nested_of({pk_int_scalar(1), pk_float_scalar(2.5)}));
        EXPECT_EQ(pk_simplify(a.slot()), pk_type_bit(ET_BOOL) | pk_type_bit(ET_DOUBLE));
        EXPECT_EQ(ws_kind(a.array()), BK_SIMPLE);
        EXPECT_EQ(ws_elem_type(a.array()), ET_DOUBLE);
        EXPECT_EQ(double_at(a.array(), 0), 1);
        EXPECT_EQ(double_at(a.array(), 1), 2.5);
        EXPECT_FALSE(a.array()[2] & TF_SQUEEZED) << "2.5 was not marked squeezed";
    }
    const struct {
        const char *what;
        Word *a;
        int type;  // -1: stays nested
        bool squeezed;
    } cases[] = {
        {"1 and 'a'", nested_of({n(1), ch(ET_CHAR8, 'a')}), -1, false},
        {"shared 0 1", nested_of({n(0), n(1)}), ET_BOOL, true},
        {"one shared 1", nested_of({n(1)}), ET_INT8, false},
        {"int8 and int16", nested_of({n(5), n(300)}), ET_INT16, true},
        {"int64 and double", nested_of({i64(1ll << 40), pk_float_scalar(0.5)}), ET_DOUBLE, false},
        {"int64 and int8", nested_of({i64(1ll << 40), n(3)}), ET_INT64, true},
        {"double and decimal", nested_of({pk_float_scalar(0.5), pk_dec_scalar_u64(UINT64_MAX)}),
         ET_DEC128, false},
        {"complex and int8", nested_of({n(2), cpx(1, 1)}), ET_COMPLEX, false},
        {"complex and int64", nested_of({i64(1ll << 40), cpx(1, 1)}), -1, false},
        {"char8 and char16", nested_of({ch(ET_CHAR8, 'a'), ch(ET_CHAR16, 0x2373)}), ET_CHAR16,
         false},
        {"classic and char8", nested_of({ch(ET_CHARAV, 3), ch(ET_CHAR8, 'a')}), -1, false},
        {"a vector item", nested_of({n(1), pk_vector_from_str8("ab")}), -1, false},
        {"empty", nested_of({}), -1, false},
        // Never marked as ET_INT8, squeezed items or not.
        {"matrix", nested_of({n(1), n(2), n(3), n(4)}, {2, 2}), ET_INT8, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Held a(c.a);
        std::vector<Word> shape(c.a + 3, c.a + 3 + ws_rank(c.a));
        std::vector<double> values;
        Word n = ws_array_count(c.a);
        for (Word i = 0; i < n; i++) {
            Word *s = ws_ptr(ws_array_data(c.a)[i]);
            values.push_back(ws_rank(s) == 0 ? double_at(s, 0) : -1);
        }
        pk_simplify(a.slot());
        Word *r = a.array();
        if (c.type < 0) {
            EXPECT_EQ(r, c.a);
            EXPECT_EQ(ws_kind(r), BK_NESTED);
            continue;
        }
        EXPECT_EQ(ws_kind(r), BK_SIMPLE);
        EXPECT_EQ(ws_elem_type(r), c.type);
        EXPECT_EQ(std::vector<Word>(r + 3, r + 3 + ws_rank(r)), shape);
        EXPECT_EQ((r[2] & TF_SQUEEZED) != 0, c.squeezed);
        EXPECT_TRUE(tail_is_clear(r));
        if (c.type != ET_DEC128) {
            for (Word i = 0; i < n; i++) EXPECT_EQ(double_at(r, i), values[(size_t)i]) << i;
        }
    }
}

TEST_F(PkTest, SimplifyGivesBackTheItemsReferences) {
    Word item = testheap_cached(7);
    Word count = ws_ptr(item)[1];
    {
        Held a(nested_of({pk_int_scalar(7), pk_int_scalar(7), pk_float_scalar(0.5)}));
        EXPECT_EQ(ws_ptr(item)[1], count + 2);
        Word free_before = testheap_free_words();
        pk_simplify(a.slot());
        EXPECT_EQ(ws_ptr(item)[1], count);
        EXPECT_GT(testheap_free_words(), free_before - ws_array_words(ET_DOUBLE, 1, 3))
            << "the nested array and the new double scalar are freed";
    }
}

TEST_F(PkTest, SimplifyTakesAnEnclosedScalarOrSpaceOut) {
    // An enclosed simple scalar becomes the scalar.
    Word *s = pk_float_scalar(2.5);
    Held a(testheap_array(ET_POINTER, {}, {ti_ptr(ws_word(s))}));
    EXPECT_EQ(pk_simplify(a.slot()), pk_type_bit(ET_DOUBLE));
    EXPECT_EQ(a.array(), s);
    EXPECT_EQ(s[1], 1) << "the enclosure's reference passed to the slot";

    // An enclosed vector stays enclosed; the answer is its kind.
    Word *v = pk_vector_from_str8("ab");
    Held b(testheap_array(ET_POINTER, {}, {ti_ptr(ws_word(v))}));
    Word *enclosure = b.array();
    EXPECT_EQ(pk_simplify(b.slot()), (uint32_t)BK_SIMPLE);
    EXPECT_EQ(b.array(), enclosure);

    // Namespace references and namespaces whose flag bit 0 is clear come out; others stay.
    auto record = [](int subtype, Word flags) {
        Word *p = ws_alloc_words(14);
        p[1] = 1;
        p[2] = BK_RECORD | (Word)subtype << 4 | (Word)5 << 12;
        memset(p + 3, 0, 11 * 8);
        p[13] = flags;
        return p;
    };
    const struct {
        Word *x;
        bool out;
    } spaces[] = {{record(0x0F, 0), true}, {record(0x8D, 0), true}, {record(0x8D, 1), false},
                  {record(0x14, 0), false}};
    for (const auto &c : spaces) {
        Held e(testheap_array(ET_POINTER, {}, {ti_ptr(ws_word(c.x))}));
        Word *before = e.array();
        EXPECT_EQ(pk_simplify(e.slot()), (uint32_t)BK_RECORD);
        EXPECT_EQ(e.array(), c.out ? c.x : before);
    }
    // Simple arrays, small codes and other blocks are left as they are.
    Held simple(pk_vector_from_str8("xy"));
    EXPECT_EQ(pk_simplify(simple.slot()), pk_type_bit(ET_CHAR8));
    Word code = 77;
    EXPECT_EQ(pk_simplify(&code), 77u);
    EXPECT_EQ(code, 77);
}

TEST_F(PkTest, AllSimpleScalars) {
    Held simple(pk_vector_from_str8("xy"));
    Held scalars(nested_of({pk_int_scalar(1), ch(ET_CHAR8, 'a')}));
    Held deeper(nested_of({pk_int_scalar(1), pk_vector_from_str8("ab")}));
    Held empty(nested_of({}));
    EXPECT_EQ(pk_all_simple_scalars(simple.array()), 1);
    EXPECT_EQ(pk_all_simple_scalars(scalars.array()), 1);
    EXPECT_EQ(pk_all_simple_scalars(deeper.array()), 0);
    EXPECT_EQ(pk_all_simple_scalars(empty.array()), 1);
    EXPECT_EQ(pk_all_simple_scalars(nullptr), 0);
}

TEST_F(PkTest, MakeNested) {
    {
        Held a(items_array(ET_INT8, ti_ints(ET_INT8, {1, 7, -3})));
        Word count = ws_ptr(testheap_cached(7))[1];
        pk_make_nested(a.slot());
        Word *r = a.array();
        EXPECT_EQ(ws_kind(r), BK_NESTED);
        EXPECT_EQ(r[3], 3);
        Word *d = ws_array_data(r);
        EXPECT_EQ(d[1], testheap_cached(7));
        EXPECT_EQ(ws_ptr(testheap_cached(7))[1], count + 1);
        EXPECT_EQ(double_at(ws_ptr(d[2]), 0), -3);
        EXPECT_EQ(a.root.acc, nullptr);
    }
    {
        Held m(testheap_array(ET_CHAR16, {2, 2}, {ti_int(ET_CHAR16, 'a'), ti_int(ET_CHAR16, 0x2373),
                                                  ti_int(ET_CHAR16, 'c'), ti_int(ET_CHAR16, 'd')}));
        pk_make_nested(m.slot());
        Word *r = m.array();
        EXPECT_EQ(ws_rank(r), 2);
        EXPECT_EQ(r[3], 2);
        EXPECT_EQ(r[4], 2);
        Word *s = ws_ptr(ws_array_data(r)[1]);
        EXPECT_EQ(ws_rank(s), 0);
        EXPECT_EQ(double_at(s, 0), 0x2373);
    }
    {
        Word zero = reg_ctx.shared_scalars[0];
        Word count = ws_ptr(zero)[1];
        Held e(testheap_array(ET_DOUBLE, {0}));
        pk_make_nested(e.slot());
        EXPECT_EQ(ws_kind(e.array()), BK_NESTED);
        EXPECT_EQ(ws_array_count(e.array()), 0);
        EXPECT_EQ(ws_array_data(e.array())[0], zero) << "the prototype";
        EXPECT_EQ(ws_ptr(zero)[1], count + 1);
    }
    {
        Held e(testheap_array(ET_CHAR8, {0}));
        pk_make_nested(e.slot());
        EXPECT_EQ(ws_array_data(e.array())[0], acc_blank_scalar());
    }
    {
        Held n(nested_of({pk_int_scalar(1)}));
        Word *before = n.array();
        pk_make_nested(n.slot());
        EXPECT_EQ(n.array(), before) << "already nested";
    }
}

TEST_F(PkTest, BlocksEqual) {
    Held a(pk_vector_from_str8("abcdefghij"));
    Held b(pk_vector_from_str8("abcdefghij"));
    Held c(pk_vector_from_str8("abcdefghiJ"));
    Held d(pk_vector_from_str8("abc"));
    Held e(pk_vector_from_wstr(u"abcdefghij"));
    b.array()[1] = 5;
    EXPECT_EQ(ws_blocks_equal(a.array(), a.array()), 1);
    EXPECT_EQ(ws_blocks_equal(a.array(), b.array()), 1) << "counts are not compared";
    EXPECT_EQ(ws_blocks_equal(a.array(), c.array()), 0);
    EXPECT_EQ(ws_blocks_equal(a.array(), d.array()), 0);
    EXPECT_EQ(ws_blocks_equal(a.array(), e.array()), 0);
    b.array()[1] = 1;
}

}  // namespace

// Every run length and every place of a NaN or an infinity, in runs of four, across the end of a
// run of 1024 and in the tail; complex numbers count their two halves.
TEST(PkFinite, EveryPlaceOfANonNumberIsFound) {
    const double bad[] = {std::nan(""), HUGE_VAL, -HUGE_VAL};
    for (Word n : {0, 1, 3, 4, 5, 8, 9, 1023, 1024, 1025, 2051}) {
        std::vector<double> d((size_t)n + 1, 1.5);
        EXPECT_TRUE(pk_items_finite(d.data(), ET_DOUBLE, n)) << n;
        for (Word at : {(Word)0, n / 2, n - 4, n - 1}) {
            if (at < 0 || at >= n) continue;
            for (double b : bad) {
                std::vector<double> e = d;
                e[(size_t)at] = b;
                EXPECT_FALSE(pk_items_finite(e.data(), ET_DOUBLE, n)) << n << " at " << at;
            }
        }
        // Past the end: not looked at.
        d[(size_t)n] = std::nan("");
        EXPECT_TRUE(pk_items_finite(d.data(), ET_DOUBLE, n)) << n;
    }
    // Finite numbers whose low 32-bit word is all ones: only the exponent's word counts.
    std::vector<double> low(9);
    for (double &x : low) {
        uint64_t bits = 0x3FF00000FFFFFFFFull;
        memcpy(&x, &bits, 8);
    }
    EXPECT_TRUE(pk_items_finite(low.data(), ET_DOUBLE, 9));
    std::vector<double> z(10, 0.5);
    z[9] = HUGE_VAL;  // the imaginary half of the fifth complex number
    EXPECT_FALSE(pk_items_finite(z.data(), ET_COMPLEX, 5));
    EXPECT_TRUE(pk_items_finite(z.data(), ET_COMPLEX, 4));
    EXPECT_TRUE(pk_items_finite(z.data(), ET_INT32, 5));
}
