// Character strings at three widths: compare, copy and convert, search, trim, the dispatch
// tables and the array-level entries. Most cases run through the tables for all 25 pairs of
// width codes, so every member of a family meets every case its operands can hold.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "char_macros.h"
#include "testheap.h"

using namespace std::literals;

namespace {

// A string held at every width at once, each copy NUL-terminated; at(code) answers the copy a
// width code selects. Code points are cut to each width, so cases ask fits(code) first.
struct Text {
    std::vector<uint8_t> w8;
    std::vector<char16_t> w16;
    std::vector<char32_t> w32;
    char32_t high = 0;

    Text(std::u32string_view s) {
        for (char32_t c : s) {
            w8.push_back((uint8_t)c);
            w16.push_back((char16_t)c);
            w32.push_back(c);
            if (c > high) high = c;
        }
        w8.push_back(0);
        w16.push_back(0);
        w32.push_back(0);
    }
    size_t size() const { return w32.size() - 1; }
    const void *at(int code) const {
        if (code < 2) return w8.data();
        return code == 3 ? (const void *)w32.data() : (const void *)w16.data();
    }
    bool fits(int code) const {
        return high <= (code < 2 ? 0xFFu : code == 3 ? 0x10FFFFu : 0xFFFFu);
    }
};

size_t code_bytes(int code) { return code < 2 ? 1 : code == 3 ? 4 : 2; }

// The code point at index i of a buffer of width code.
char32_t item(const void *p, int code, size_t i) {
    if (code < 2) return static_cast<const uint8_t *>(p)[i];
    if (code == 3) return static_cast<const char32_t *>(p)[i];
    return static_cast<const char16_t *>(p)[i];
}

// Names a case and its pair of width codes (or element types) in failure messages.
std::string where(long k, int i, int j) {
    return "case " + std::to_string(k) + " at " + std::to_string(i) + "," + std::to_string(j);
}

void expect_domain(const AplErr &e, int line) {
    EXPECT_TRUE(e.raised);
    EXPECT_EQ(e.number, EN_DOMAIN);
    EXPECT_EQ(e.source, "char_macros");
    EXPECT_EQ(e.line, line);
}

TEST(StringCompare, TerminatedAllWidths) {
    struct { std::u32string_view a, b; int cmp, casecmp; } cases[] = {
        {U"abc", U"abd", -1, -1},
        {U"ab", U"abc", -1, -1},
        {U"abc", U"ab", 1, 1},
        {U"abc", U"abc", 0, 0},
        {U"", U"", 0, 0},
        {U"", U"a", -1, -1},
        {U"Name", U"NAME", 1, 0},
        {U"a", U"B", 1, -1},             // ignoring case orders the folded codes
        {U"[", U"a", -1, 1},             // '[' lies between 'Z' and 'a'
        {U"`", U"@", 1, 1},              // just outside a-z: not folded
        {U"{", U"[", 1, 1},
        {U"\u00e9", U"a", 1, 1},         // unsigned at 8 bits
        {U"\u00e9", U"\u00c9", 1, 1},    // only a-z fold
        {U"\u8000", U"\u8000", 0, 0},
        {U"\u8000", U"A", 1, 1},
        {U"\U0001F600", U"\uF600", 1, 1},  // whole code points, not their low 16 bits
    };
    for (auto &c : cases) {
        Text a(c.a), b(c.b);
        for (int i = 0; i < 5; i++)
            for (int j = 0; j < 5; j++) {
                if (!a.fits(i) || !b.fits(j)) continue;
                SCOPED_TRACE(where(&c - cases, i, j));
                EXPECT_EQ(StrCmpTable[i][j](a.at(i), b.at(j)), c.cmp);
                EXPECT_EQ(StrCaseCmpTable[i][j](a.at(i), b.at(j)), c.casecmp);
            }
    }
}

TEST(StringCompare, CountedAllWidths) {
    struct { std::u32string_view a, b; size_t n; int cmp, casecmp; } cases[] = {
        {U"abX", U"abY", 2, 0, 0},
        {U"abX", U"abY", 3, -1, -1},
        {U"a\0b"sv, U"a\0c"sv, 3, -1, -1},  // NUL is an ordinary character in a run
        {U"", U"", 0, 0, 0},
        {U"Name", U"NAME", 4, 1, 0},
        {U"z", U"A", 1, 1, 1},
        {U"\u00e9", U"\u00c9", 1, 1, 1},
        {U"\u8000", U"\u8000", 1, 0, 0},
        {U"\U0001F600", U"\uF600", 1, 1, 1},
    };
    for (auto &c : cases) {
        Text a(c.a), b(c.b);
        for (int i = 0; i < 5; i++)
            for (int j = 0; j < 5; j++) {
                if (!a.fits(i) || !b.fits(j)) continue;
                SCOPED_TRACE(where(&c - cases, i, j));
                EXPECT_EQ(CharsCmpTable[i][j](a.at(i), b.at(j), c.n), c.cmp);
                EXPECT_EQ(CharsCaseCmpTable[i][j](a.at(i), b.at(j), c.n), c.casecmp);
            }
    }
}

TEST(StringCompare, CountedAgainstTerminatedAllWidths) {
    struct {
        std::u32string_view run;
        size_t n;
        std::u32string_view s;
        int cmp, casecmp;
    } cases[] = {
        {U"ab", 2, U"ab", 0, 0},
        {U"ab", 2, U"abc", -1, -1},
        {U"ab", 2, U"a", 1, 1},
        {U"abc", 2, U"ab", 0, 0},   // n ends the run
        {U"", 0, U"", 0, 0},
        {U"", 0, U"a", -1, -1},
        {U"a", 1, U"", 1, 1},
        {U"ab", 2, U"AB", 1, 0},
        {U"ab", 2, U"ABC", 1, -1},
        {U"a", 1, U"B", 1, -1},
        {U"a\0"sv, 2, U"a", 0, 0},  // a NUL left in the run meets the string's end
        {U"\U0001F600", 1, U"\uF600", 1, 1},
    };
    for (auto &c : cases) {
        Text a(c.run), b(c.s);
        for (int i = 0; i < 5; i++)
            for (int j = 0; j < 5; j++) {
                if (!a.fits(i) || !b.fits(j)) continue;
                SCOPED_TRACE(where(&c - cases, i, j));
                EXPECT_EQ(CharsStrCmpTable[i][j](a.at(i), b.at(j), c.n), c.cmp);
                EXPECT_EQ(CharsStrCaseCmpTable[i][j](a.at(i), b.at(j), c.n), c.casecmp);
            }
    }
}

TEST(StringCopy, ConvertsAllWidths) {
    std::u32string_view texts[] = {
        U"", U"Hello, \u00e9!", U"\u8000x\uFFFF", U"a\U0001F600\U0010FFFF"};
    for (auto &t : texts) {
        Text src(t);
        size_t n = src.size();
        for (int d = 0; d < 5; d++)
            for (int s = 0; s < 5; s++) {
                if (!src.fits(d) || !src.fits(s)) continue;
                SCOPED_TRACE(where(&t - texts, d, s));
                size_t used = (n + 1) * code_bytes(d);
                std::vector<char32_t> buf(n + 2);  // room at every width, aligned for all
                memset(buf.data(), 0xAB, buf.size() * 4);
                EXPECT_EQ(CharsCopyTable[d][s](buf.data(), src.at(s), n), n);
                EXPECT_EQ(memcmp(buf.data(), src.at(d), n * code_bytes(d)), 0);
                EXPECT_EQ(reinterpret_cast<uint8_t *>(buf.data())[n * code_bytes(d)], 0xAB);

                memset(buf.data(), 0xAB, buf.size() * 4);
                EXPECT_EQ(StrCopyTable[d][s](buf.data(), src.at(s)), n);
                EXPECT_EQ(memcmp(buf.data(), src.at(d), used), 0);  // with its NUL
                EXPECT_EQ(reinterpret_cast<uint8_t *>(buf.data())[used], 0xAB);
            }
    }
}

// A narrowing store checks every character; the values at the edge of each width fit.
TEST(StringCopy, NarrowingChecksEveryCharacter) {
    typedef size_t (*Bounded)(void *, const void *, size_t);
    Bounded to8from16 = [](void *d, const void *s, size_t n) {
        return str16_to_8_ncopy((uint8_t *)d, (const char16_t *)s, n);
    };
    Bounded to8from32 = [](void *d, const void *s, size_t n) {
        return str32_to_8_ncopy((uint8_t *)d, (const char32_t *)s, n);
    };
    Bounded to16from32 = [](void *d, const void *s, size_t n) {
        return str32_to_16_ncopy((char16_t *)d, (const char32_t *)s, n);
    };
    struct { char32_t c; int dst, src; Bounded bounded; bool fits; } cases[] = {
        {0xE9, 1, 2, to8from16, true},
        {0xFF, 1, 3, to8from32, true},
        {0x100, 1, 2, to8from16, false},
        {0x100, 1, 3, to8from32, false},
        {0xFFFF, 2, 3, to16from32, true},
        {0x10000, 2, 3, to16from32, false},
        {0x1F600, 2, 3, to16from32, false},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(where(&c - cases, c.dst, c.src));
        // the character between others, and last after a long run of ones that fit
        std::u32string s = U"ab";
        s += c.c;
        s += U"cd";
        std::u32string tail(40, U'x');
        tail += c.c;
        for (const std::u32string &t : {s, tail}) {
            Text src(t);
            std::vector<char32_t> buf(t.size() + 1);
            void *d = buf.data();
            size_t n = t.size();
            AplErr counted = apl_catch([&] { CharsCopyTable[c.dst][c.src](d, src.at(c.src), n); });
            AplErr terminated = apl_catch([&] { StrCopyTable[c.dst][c.src](d, src.at(c.src)); });
            AplErr bounded = apl_catch([&] { c.bounded(d, src.at(c.src), n); });
            if (c.fits) {
                EXPECT_FALSE(counted.raised || terminated.raised || bounded.raised);
                EXPECT_EQ(item(d, c.dst, n - 1), t.back());
            } else {
                expect_domain(counted, 214);
                expect_domain(terminated, 268);
                expect_domain(bounded, 300);
            }
        }
    }
}

TEST(StringCopy, NarrowingLooksOnlyAtWhatItCopies) {
    char16_t d[4] = {};
    EXPECT_EQ(chars32_to_16(d, U"a\U0001F600", 1), 1u);
    EXPECT_EQ(str32_to_16_ncopy(d, U"ab\U0001F600", 2), 2u);
    EXPECT_EQ(d[1], u'b');
}

TEST(StringCopy, BoundedWritesNulOnlyWhenShort) {
    struct { std::u32string_view src; size_t n, copied; bool nul; } cases[] = {
        {U"abc", 5, 3, true},
        {U"abc", 4, 3, true},
        {U"abc", 3, 3, false},
        {U"abc", 2, 2, false},
        {U"abc", 0, 0, false},
        {U"", 2, 0, true},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "n " << c.n << " source length " << c.src.size());
        Text src(c.src);
        char16_t d16[8];
        char32_t d32[8];
        for (int i = 0; i < 8; i++) d16[i] = d32[i] = U'#';
        EXPECT_EQ(str16_ncopy(d16, src.w16.data(), c.n), c.copied);
        EXPECT_EQ(str32_to_16_ncopy(d16, src.w32.data(), c.n), c.copied);
        EXPECT_EQ(str16_to_32_ncopy(d32, src.w16.data(), c.n), c.copied);
        for (size_t i = 0; i < c.copied; i++) {
            EXPECT_EQ(d16[i], src.w16[i]);
            EXPECT_EQ(d32[i], src.w32[i]);
        }
        char32_t after = c.nul ? 0 : U'#';
        EXPECT_EQ(d16[c.copied], after);
        EXPECT_EQ(d32[c.copied], after);
        EXPECT_EQ(d16[c.copied + 1], u'#');
    }
}

TEST(StringCopy, Append) {
    char16_t d16[8] = u"ab";
    EXPECT_EQ(str16_cat(d16, u"cd"), 4u);
    EXPECT_EQ(std::u16string_view(d16), u"abcd");
    EXPECT_EQ(str16_cat(d16, u""), 4u);

    char16_t e16[8] = {};
    EXPECT_EQ(str16_cat32(e16, U"\U0001F600b"), 2u);  // low 16 bits, unchecked
    EXPECT_EQ(std::u16string_view(e16), u"\uF600b");

    char32_t d32[8] = U"\U0001F600";
    EXPECT_EQ(str32_cat16(d32, u"x\u8000"), 3u);
    EXPECT_EQ(std::u32string_view(d32), U"\U0001F600x\u8000");
}

TEST(StringSearch, Length) {
    EXPECT_EQ(str8_len((const uint8_t *)""), 0u);
    EXPECT_EQ(str8_len((const uint8_t *)"\xe9\x80x"), 3u);
    EXPECT_EQ(str16_len(u"\u8000bc"), 3u);
    EXPECT_EQ(str32_len(U"\U0001F600"), 1u);
}

TEST(StringSearch, FirstAndLastInTerminated) {
    const char16_t *s16 = u"abcabc";
    EXPECT_EQ(str16_chr(s16, 'b'), s16 + 1);
    EXPECT_EQ(str16_rchr(s16, 'b'), s16 + 4);
    EXPECT_EQ(str16_chr(s16, 'x'), nullptr);
    EXPECT_EQ(str16_rchr(s16, 'x'), nullptr);
    EXPECT_EQ(str16_chr(s16, 0), s16 + 6);  // the NUL belongs to the string
    EXPECT_EQ(str16_rchr(s16, 0), s16 + 6);
    EXPECT_EQ(str16_chr(u"\uF600", 0x1F600), nullptr);

    const char32_t *s32 = U"\uF600\U0001F600a\U0001F600";
    EXPECT_EQ(str32_chr(s32, 0x1F600), s32 + 1);
    EXPECT_EQ(str32_rchr(s32, 0x1F600), s32 + 3);
    EXPECT_EQ(str32_rchr(s32, 0xF600), s32);
    EXPECT_EQ(str32_chr(s32, 0), s32 + 4);
}

TEST(StringSearch, FirstAndLastInCounted) {
    Text t(U"abcab");
    for (int code = 0; code < 5; code++) {
        SCOPED_TRACE(testing::Message() << "code " << code);
        const char *base = static_cast<const char *>(t.at(code));
        size_t w = code_bytes(code);
        EXPECT_EQ(CharsChrTable[code][0](t.at(code), 'b', 5), base + w);
        EXPECT_EQ(CharsChrTable[code][0](t.at(code), 'b', 1), nullptr);  // beyond n
        EXPECT_EQ(CharsChrTable[code][0](t.at(code), 'x', 5), nullptr);
        EXPECT_EQ(CharsChrTable[code][0](t.at(code), 0x161, 5), nullptr);  // not cut to 'a'
        EXPECT_EQ(CharsChrTable[code][0](t.at(code), 'a', 0), nullptr);
    }
    EXPECT_EQ(chars8_rchr(t.w8.data(), 'a', 5), t.w8.data() + 3);
    EXPECT_EQ(chars8_rchr(t.w8.data(), 'a', 3), t.w8.data());
    EXPECT_EQ(chars16_rchr(t.w16.data(), 'c', 5), t.w16.data() + 2);
    EXPECT_EQ(chars16_rchr(t.w16.data(), 'c', 2), nullptr);
    EXPECT_EQ(chars32_rchr(t.w32.data(), 'b', 5), t.w32.data() + 4);
    EXPECT_EQ(chars32_rchr(t.w32.data(), 'a', 0), nullptr);
}

TEST(StringSearch, Substring) {
    struct { std::u16string_view hay, needle; int at; } cases[] = {
        {u"hello", u"ll", 2},
        {u"hello", u"", 0},
        {u"", u"", -1},  // an empty haystack holds nothing, not even the empty needle
        {u"", u"a", -1},
        {u"abc", u"abcd", -1},
        {u"aab", u"ab", 1},  // a partial match that fails starts again one further on
        {u"abab", u"bab", 1},
        {u"abc", u"c", 2},
        {u"abc", u"x", -1},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << &c - cases);
        std::u16string hay(c.hay), needle(c.needle);
        const char16_t *r = str16_str(hay.c_str(), needle.c_str());
        EXPECT_EQ(r ? (int)(r - hay.c_str()) : -1, c.at);
        std::u32string hay32(hay.begin(), hay.end());
        const char32_t *r32 = str32_16_str(hay32.c_str(), needle.c_str());
        EXPECT_EQ(r32 ? (int)(r32 - hay32.c_str()) : -1, c.at);
    }
    const char32_t *wide = U"a\U0001F600\uF600b";
    EXPECT_EQ(str32_16_str(wide, u"\uF600b"), wide + 2);
    EXPECT_EQ(str32_16_str(U"\U0001F600", u"\uF600"), nullptr);
}

TEST(StringSearch, TrimBlanks) {
    struct { std::u32string_view s; size_t start, n; } cases[] = {
        {U"  ab  ", 2, 2},
        {U"   ", 3, 0},
        {U"", 0, 0},
        {U"ab", 0, 2},
        {U" a b ", 1, 3},
        {U"\tab\u00a0", 0, 4},  // only U+0020 is a blank
    };
    for (auto &c : cases) {
        Text t(c.s);
        for (int code = 0; code < 5; code++) {
            SCOPED_TRACE(testing::Message() << "case " << &c - cases << " code " << code);
            const void *p = t.at(code);
            size_t n = t.size();
            const void *end = TrimBlanksTable[code][0](&p, &n);
            const char *base = static_cast<const char *>(t.at(code));
            size_t w = code_bytes(code);
            EXPECT_EQ(p, base + c.start * w);
            EXPECT_EQ(n, c.n);
            EXPECT_EQ(end, base + (c.start + c.n) * w);
        }
    }
}

// Every entry is set; codes 0 and 1 (8-bit) and 2 and 4 (16-bit) select the same members; the
// tables chosen by the first width alone have one member per row.
template <class F> void check_table(const F t[5][5], bool first_only, const char *name) {
    SCOPED_TRACE(name);
    for (int i = 0; i < 5; i++)
        for (int j = 0; j < 5; j++) EXPECT_NE(t[i][j], nullptr);
    for (int j = 0; j < 5; j++) {
        EXPECT_EQ(t[0][j], t[1][j]);
        EXPECT_EQ(t[2][j], t[4][j]);
    }
    for (int i = 0; i < 5; i++) {
        EXPECT_EQ(t[i][0], t[i][1]);
        EXPECT_EQ(t[i][2], t[i][4]);
        bool same_row = t[i][0] == t[i][2] && t[i][0] == t[i][3];
        bool distinct_row = t[i][0] != t[i][2] && t[i][0] != t[i][3] && t[i][2] != t[i][3];
        EXPECT_TRUE(first_only ? same_row : distinct_row) << "row " << i;
    }
    bool distinct_column = t[0][0] != t[2][0] && t[0][0] != t[3][0] && t[2][0] != t[3][0];
    EXPECT_TRUE(distinct_column);
}

TEST(StringTables, EntriesAndAliases) {
    check_table(StrCmpTable, false, "StrCmpTable");
    check_table(StrCaseCmpTable, false, "StrCaseCmpTable");
    check_table(CharsCmpTable, false, "CharsCmpTable");
    check_table(CharsCaseCmpTable, false, "CharsCaseCmpTable");
    check_table(CharsStrCmpTable, false, "CharsStrCmpTable");
    check_table(CharsStrCaseCmpTable, false, "CharsStrCaseCmpTable");
    check_table(CharsCopyTable, false, "CharsCopyTable");
    check_table(StrCopyTable, false, "StrCopyTable");
    check_table(CharsChrTable, true, "CharsChrTable");
    check_table(TrimBlanksTable, true, "TrimBlanksTable");
    EXPECT_EQ(str_width_code(ET_CHARAV), 0);
    EXPECT_EQ(str_width_code(ET_CHAR8), 1);
    EXPECT_EQ(str_width_code(ET_CHAR16), 2);
    EXPECT_EQ(str_width_code(ET_CHAR32), 3);
    EXPECT_EQ(str_width_code(STR_WIDE_TYPE), 4);
}

struct StringArrays : ::testing::Test {
    void SetUp() override { testheap_init(); }
    void TearDown() override { testheap_free(); }

    // A character array of the given type and rank holding s, filled without the routines
    // under test.
    static Word *array(int type, std::u32string_view s, int rank = 1) {
        Word *a = ws_alloc_array(type, rank, (Word)s.size());
        if (rank == 2) {
            a[3] = 2;
            a[4] = (Word)s.size() / 2;
        }
        int code = str_width_code(type);
        memcpy(ws_array_data(a), Text(s).at(code), s.size() * code_bytes(code));
        return a;
    }
};

const int CHAR_TYPES[] = {ET_CHARAV, ET_CHAR8, ET_CHAR16, ET_CHAR32};
const int STRING_TYPES[] = {ET_CHAR8, ET_CHAR16, ET_CHAR32, STR_WIDE_TYPE};

TEST_F(StringArrays, CompareWithString) {
    struct { std::u32string_view s; int cmp, casecmp; } cases[] = {
        {U"Name", 0, 0},
        {U"NAME", 1, 0},
        {U"Names", -1, -1},
        {U"Nam", 1, 1},
        {U"", 1, 1},
    };
    for (int type : CHAR_TYPES) {
        Word *a = array(type, U"Name");
        for (auto &c : cases) {
            Text s(c.s);
            for (int width : STRING_TYPES) {
                SCOPED_TRACE(where(&c - cases, type, width));
                EXPECT_EQ(pk_chars_cmp_str(a, s.at(str_width_code(width)), width), c.cmp);
                EXPECT_EQ(pk_chars_casecmp_str(a, s.at(str_width_code(width)), width), c.casecmp);
            }
        }
    }
    // the items are found after the shape, whatever the rank
    Word *scalar = array(ET_CHAR16, U"\u8000", 0);
    EXPECT_EQ(pk_chars_cmp_str(scalar, u"\u8000", ET_CHAR16), 0);
    Word *matrix = array(ET_CHAR32, U"ab\U0001F600d", 2);
    EXPECT_EQ(pk_chars_cmp_str(matrix, U"ab\U0001F600d", ET_CHAR32), 0);
    EXPECT_EQ(pk_chars_cmp_str(matrix, u"ab\uF600d", STR_WIDE_TYPE), 1);
}

TEST_F(StringArrays, NotCharactersIsMinusOne) {
    Word *ints = ws_alloc_array(ET_INT32, 1, 3);
    Word *nested = ws_alloc_array(ET_POINTER, 1, 0);
    for (const Word *a : {(const Word *)ints, (const Word *)nested, (const Word *)ws_ptr(5)}) {
        EXPECT_EQ(pk_chars_cmp_str(a, "", ET_CHAR8), -1);
        EXPECT_EQ(pk_chars_casecmp_str(a, "", ET_CHAR8), -1);
        EXPECT_EQ(pk_chars_prefix3_casecmp(a, u""), -1);
    }
}

TEST_F(StringArrays, PrefixOfThree) {
    struct { std::u32string_view items; std::u16string_view s; int expect; } cases[] = {
        {U"NAME", u"nam", 0},
        {U"NAMES", u"namxyz", 0},  // only three compared
        {U"NAME", u"nab", 1},
        {U"NA", u"nax", 0},        // two items: two characters
        {U"AB", u"AC", -1},
        {U"", u"x", 0},
        {U"NAME", u"na", 1},       // a shorter s ends at its NUL, never read past
        {U"N", u"", 1},
    };
    for (int type : CHAR_TYPES)
        for (auto &c : cases) {
            SCOPED_TRACE(testing::Message() << "type " << type << " case " << &c - cases);
            std::u16string s(c.s);
            EXPECT_EQ(pk_chars_prefix3_casecmp(array(type, c.items), s.c_str()), c.expect);
        }
}

TEST_F(StringArrays, CopyByElementType) {
    const int types[] = {ET_CHARAV, ET_CHAR8, ET_CHAR16, ET_CHAR32, STR_WIDE_TYPE};
    Text t(U"Hi \u00e9");
    for (int dt : types)
        for (int st : types) {
            SCOPED_TRACE(testing::Message() << "types " << dt << "," << st);
            int dc = str_width_code(dt), sc = str_width_code(st);
            char32_t buf[8];
            EXPECT_EQ(str_copy_any(buf, dt, t.at(sc), st), 4u);
            EXPECT_EQ(StrCmpTable[dc][dc](buf, t.at(dc)), 0);
            memset(buf, 0, sizeof buf);
            EXPECT_EQ(chars_copy_any(buf, dt, t.at(sc), st, 4), 4u);
            EXPECT_EQ(StrCmpTable[dc][dc](buf, t.at(dc)), 0);
        }
    Text wide(U"x\u0100");
    char32_t buf[4];
    expect_domain(apl_catch([&] { str_copy_any(buf, ET_CHAR8, wide.at(3), ET_CHAR32); }), 268);
    expect_domain(apl_catch([&] { chars_copy_any(buf, ET_CHAR8, wide.at(2), STR_WIDE_TYPE, 2); }),
                  214);
}

}  // namespace
