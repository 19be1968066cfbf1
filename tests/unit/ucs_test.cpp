// ⎕UCS: monadic code points and characters, the UTF-8 and UTF-16 encodings both ways, the
// encoding name, the errors (no partial result), and round trips over every sequence length.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "census.h"
#include "scalar/sf.h"
#include "sysfns/avu.h"
#include "testheap.h"

namespace {

Word *chars(const std::u32string &s, int type = ET_CHAR32) {
    return testheap_int_array(type, std::vector<int64_t>(s.begin(), s.end()));
}

struct Outcome {
    AplErr error;
    int type = -1;
    std::vector<Word> shape;
    std::vector<int64_t> items;
};

// [L] ⎕UCS R with the arrays consumed; the result's type, shape and items.
Outcome ucs(Word *l, Word *r) {
    Larg() = l ? ws_word(l) : 0;
    Rarg() = ws_word(r);
    Outcome o;
    o.error = apl_catch([] { quad_ucs(); });
    if (!o.error.raised) {
        EXPECT_EQ(Larg(), 0) << "L is released";
        Word *p = ws_ptr(Rslt());
        o.type = ws_elem_type(p);
        o.shape.assign(p + 3, p + 3 + ws_rank(p));
        for (Word i = 0; i < ws_array_count(p); i++) {
            TestItem t = testheap_item(p, i);
            int64_t v = 0;
            memcpy(&v, t.b, (size_t)ti_size(o.type));
            if (o.type == ET_INT16) v = (int16_t)v;
            if (o.type == ET_INT32) v = (int32_t)v;
            o.items.push_back(v);
        }
    } else {
        EXPECT_EQ(Rslt(), 0) << "no partial result";
    }
    reg_release_all();
    return o;
}

Word *utf8() { return chars(U"UTF-8", ET_CHAR8); }
Word *utf16() { return chars(U"UTF-16", ET_CHAR8); }

struct Ucs : ::testing::Test {
    void SetUp() override {
        testheap_real_init(64 << 20);
        sf_tables_init();
        ws_make_clear();
    }
    void TearDown() override {
        reg_release_all();
        EXPECT_EQ(census_faults(), 0);
        testheap_real_free();
    }
};

TEST_F(Ucs, Conversions) {
    struct Case {
        const char *what;
        Word *(*l)();
        Word *(*r)();
        int type;
        std::vector<Word> shape;
        std::vector<int64_t> items;
    } cases[] = {
        {"UCS 'A'", nullptr, [] { return testheap_int_array(ET_CHAR8, {'A'}, TESTHEAP_SCALAR); }, ET_INT32, {}, {65}},
        {"UCS 65", nullptr, [] { return testheap_int_array(ET_INT8, {65}, TESTHEAP_SCALAR); }, ET_CHAR32, {}, {65}},
        {"UCS 2 2", nullptr, [] { return testheap_int_array(ET_INT8, {65, 66, 67, 68}, {2, 2}); }, ET_CHAR32,
         {2, 2}, {65, 66, 67, 68}},
        {"UCS 1114111", nullptr, [] { return testheap_int_array(ET_INT32, {1114111}, TESTHEAP_SCALAR); }, ET_CHAR32, {},
         {1114111}},
        {"UCS 65.0", nullptr, [] { return testheap_int_array(ET_DOUBLE, {65, 0x237A}); }, ET_CHAR32, {2},
         {65, 0x237A}},
        {"UCS ''", nullptr, [] { return chars(U"", ET_CHAR8); }, ET_INT32, {0}, {}},
        {"UCS char16", nullptr, [] { return chars(U"⍺b", ET_CHAR16); }, ET_INT32, {2},
         {0x237A, 'b'}},
        {"UTF-32 'ab'", [] { return chars(U"UTF-32", ET_CHAR16); },
         [] { return chars(U"ab", ET_CHAR8); }, ET_INT32, {2}, {97, 98}},
        {"UTF-8 '€'", utf8, [] { return chars(U"€"); }, ET_INT16, {3}, {226, 130, 172}},
        {"UTF-8 '€' scalar", utf8, [] { return testheap_int_array(ET_CHAR16, {0x20AC}, TESTHEAP_SCALAR); }, ET_INT16,
         {3}, {226, 130, 172}},
        {"UTF-8 back", utf8, [] { return testheap_int_array(ET_INT16, {226, 130, 172}); }, ET_CHAR32, {1},
         {0x20AC}},
        {"UTF-8 doubles", utf8, [] { return testheap_int_array(ET_DOUBLE, {226, 130, 172, 65}); }, ET_CHAR32,
         {2}, {0x20AC, 65}},
        {"UTF-8 é char8", utf8, [] { return chars(U"é", ET_CHAR8); }, ET_INT16, {2},
         {195, 169}},
        {"UTF-8 1-4 bytes", utf8, [] { return chars(U"a\u00e9\u20ac\U0001F600"); }, ET_INT16,
         {10}, {97, 195, 169, 226, 130, 172, 240, 159, 152, 128}},
        {"UTF-8 U+10FFFF", utf8, [] { return testheap_int_array(ET_INT16, {0xF4, 0x8F, 0xBF, 0xBF}); },
         ET_CHAR32, {1}, {0x10FFFF}},
        {"UTF-8 surrogate", utf8, [] { return testheap_int_array(ET_INT16, {0xED, 0xA0, 0x80}); }, ET_CHAR32,
         {1}, {0xD800}},
        {"UTF-8 ''", utf8, [] { return chars(U"", ET_CHAR8); }, ET_INT16, {0}, {}},
        {"UTF-8 ⍬", utf8, [] { return testheap_int_array(ET_INT8, {}); }, ET_CHAR32, {0}, {}},
        {"UTF-16 pair", utf16, [] { return testheap_int_array(ET_INT32, {55357, 56832}); }, ET_CHAR32, {1},
         {0x1F600}},
        {"UTF-16 lone low", utf16, [] { return testheap_int_array(ET_INT32, {56832}); }, ET_CHAR32, {1},
         {0xDE00}},
        {"UTF-16 above FFFF", utf16, [] { return testheap_int_array(ET_INT32, {0x10000, 65}); }, ET_CHAR32,
         {2}, {0x10000, 65}},
        {"UTF-16 encode", utf16, [] { return chars(U"a\U0001F600"); }, ET_INT32, {3},
         {97, 55357, 56832}},
    };
    for (const Case &c : cases) {
        Outcome o = ucs(c.l ? c.l() : nullptr, c.r());
        ASSERT_FALSE(o.error.raised) << c.what << ": error " << o.error.number;
        EXPECT_EQ(o.type, c.type) << c.what;
        EXPECT_EQ(o.shape, c.shape) << c.what;
        EXPECT_EQ(o.items, c.items) << c.what;
    }
}

TEST_F(Ucs, Errors) {
    struct Case {
        const char *what;
        Word *(*l)();
        Word *(*r)();
        uint32_t error;
        int32_t detail;
    } cases[] = {
        {"UCS ¯1", nullptr, [] { return testheap_int_array(ET_INT8, {-1}, TESTHEAP_SCALAR); }, EN_DOMAIN, 0},
        {"UCS 1114112", nullptr, [] { return testheap_int_array(ET_INT32, {1114112}, TESTHEAP_SCALAR); }, EN_DOMAIN, 0},
        {"UCS 1.5", nullptr, [] { return testheap_array(ET_DOUBLE, {}, {ti_double(1.5)}); },
         EN_DOMAIN, 0},
        {"UCS nested", nullptr,
         [] {
             Word *v = ws_alloc_array(ET_POINTER, 1, 1);
             ws_array_data(v)[0] = ws_word(testheap_int_array(ET_INT8, {65}));
             return v;
         },
         EN_DOMAIN, 0},
        {"UTF-8 226 130", utf8, [] { return testheap_int_array(ET_INT16, {226, 130}); }, EN_DOMAIN, 68},
        {"UTF-8 192 128", utf8, [] { return testheap_int_array(ET_INT16, {192, 128}); }, EN_DOMAIN, 68},
        {"UTF-8 lone continuation", utf8, [] { return testheap_int_array(ET_INT16, {0x80}); }, EN_DOMAIN, 68},
        {"UTF-8 bad continuation", utf8, [] { return testheap_int_array(ET_INT16, {226, 65, 172}); }, EN_DOMAIN,
         68},
        {"UTF-8 above U+10FFFF", utf8, [] { return testheap_int_array(ET_INT16, {0xF4, 0x90, 0x80, 0x80}); },
         EN_DOMAIN, 68},
        {"UTF-8 five bytes", utf8, [] { return testheap_int_array(ET_INT16, {0xF8, 0x88, 0x80, 0x80, 0x80}); },
         EN_DOMAIN, 68},
        {"UTF-8 FF", utf8, [] { return testheap_int_array(ET_INT16, {0xFF}); }, EN_DOMAIN, 68},
        {"UTF-8 256", utf8, [] { return testheap_int_array(ET_INT16, {256}); }, EN_DOMAIN, 0},
        {"UTF-8 ¯1", utf8, [] { return testheap_int_array(ET_INT16, {-1}); }, EN_DOMAIN, 0},
        {"UTF-8 2 2", utf8, [] { return testheap_int_array(ET_CHAR8, {'a', 'b', 'a', 'b'}, {2, 2}); }, EN_RANK,
         0},
        {"UTF-8 encode above U+10FFFF", utf8, [] { return testheap_int_array(ET_CHAR32, {0x110000}); },
         EN_DOMAIN, 0},
        {"UTF-16 55357", utf16, [] { return testheap_int_array(ET_INT32, {55357}); }, EN_DOMAIN, 0},
        {"UTF-16 high high", utf16, [] { return testheap_int_array(ET_INT32, {55357, 55357}); }, EN_DOMAIN, 0},
        {"UTF-16 ¯1", utf16, [] { return testheap_int_array(ET_INT32, {-1}); }, EN_DOMAIN, 0},
        {"UTF-16 above U+10FFFF", utf16, [] { return testheap_int_array(ET_INT32, {0x110000}); }, EN_DOMAIN, 0},
        {"utf-8", [] { return chars(U"utf-8", ET_CHAR8); }, [] { return chars(U"a"); }, EN_DOMAIN,
         0},
        {"UTF-8 and more", [] { return chars(U"UTF-88", ET_CHAR8); }, [] { return chars(U"a"); },
         EN_DOMAIN, 0},
        {"UTF-", [] { return chars(U"UTF-", ET_CHAR8); }, [] { return chars(U"a"); }, EN_DOMAIN,
         0},
        {"numeric name", [] { return testheap_int_array(ET_INT8, {8}); }, [] { return chars(U"a"); }, EN_DOMAIN,
         0},
    };
    for (const Case &c : cases) {
        Outcome o = ucs(c.l ? c.l() : nullptr, c.r());
        EXPECT_EQ(o.error.number, c.error) << c.what;
        EXPECT_EQ(o.error.detail, c.detail) << c.what;
    }
}

// Every sequence length, both encodings, there and back.
TEST_F(Ucs, RoundTrips) {
    std::mt19937 gen(7);
    const uint32_t bounds[4][2] = {{0, 0x7F}, {0x80, 0x7FF}, {0x800, 0xFFFF}, {0x10000, 0x10FFFF}};
    std::vector<int64_t> text;
    for (int i = 0; i < 4000; i++) {
        const uint32_t *b = bounds[gen() % 4];
        uint32_t c = b[0] + gen() % (b[1] - b[0] + 1);
        if (c >= 0xD800 && c <= 0xDFFF) c -= 0x1000;  // a lone surrogate has no UTF-16 form
        text.push_back(c);
    }
    for (Word *(*enc)() : {utf8, utf16}) {
        Outcome there = ucs(enc(), testheap_int_array(ET_CHAR32, text));
        ASSERT_FALSE(there.error.raised);
        Outcome back = ucs(enc(), testheap_int_array(there.type, there.items));
        ASSERT_FALSE(back.error.raised);
        EXPECT_EQ(back.items, text);
    }
}

}  // namespace
