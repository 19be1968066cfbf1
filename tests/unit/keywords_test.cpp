// The control-structure keyword table: row order and attributes, lookups, display texts,
// name lengths, and the two sort orders.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "char_macros.h"
#include "core/tokens/keywords.h"
#include "testtext.h"

namespace {

bool is_placeholder(const KeywordRow &r) { return text16(r.key) == KW_PLACEHOLDER_KEY; }

// The codes in row order, as the editor and the autocompletion list rely on.
const uint8_t ROW_CODES[KW_ROWS] = {
    0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 42, 13, 14, 15, 16, 18, 38, 39, 40, 41, 66, 67,
    19, 17, 21, 22, 23, 25, 26, 24, 36, 37,
    43, 44, 45, 48, 49, 60, 50, 51, 64, 65, 52, 53, 54, 55, 56, 57,
    61, 47, 62, 63, 27, 30, 31, 32, 28, 34, 29, 33, 35};

TEST(KeywordTable, RowsStandInTheirOrderWithUniqueCodes) {
    std::set<int> seen;
    for (int i = 0; i < KW_ROWS; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(KeywordTable[i].attr.code, ROW_CODES[i]);
        EXPECT_TRUE(seen.insert(KeywordTable[i].attr.code).second);
    }
    // Codes without a row.
    for (int c : {20, 46, 58, 59}) {
        EXPECT_EQ(seen.count(c), 0u) << c;
    }
    for (int c = 0; c < 68; c++) {
        if (c != 20 && c != 46 && c != 58 && c != 59) {
            EXPECT_EQ(seen.count(c), 1u) << c;
        }
    }
}

TEST(KeywordTable, RowFieldsAreWellFormed) {
    for (int i = 0; i < KW_ROWS; i++) {
        const KeywordRow &r = KeywordTable[i];
        SCOPED_TRACE(i);
        ASSERT_NE(r.key, nullptr);
        ASSERT_NE(r.display, nullptr);
        ASSERT_NE(r.help, nullptr);
        EXPECT_EQ(r.attr.zero, 0);
        EXPECT_EQ(r.attr.flags & ~3, 0);
        EXPECT_TRUE(r.attr.role == KW_OPENS || r.attr.role == KW_CONTINUES);
        // The braces, the guards and ⍺← take no blank of their own; a dfn's ⋄ one on each side.
        bool dfn = r.attr.code == 27 || (r.attr.code >= 30 && r.attr.code <= 32) || r.attr.code == 28 ||
                   r.attr.code == 33 || r.attr.code == 34;
        EXPECT_EQ(r.attr.layout[0], 1);
        EXPECT_EQ(r.attr.layout[1], dfn ? 4 : 31);
        EXPECT_EQ(r.attr.layout[2], dfn ? 8 : 31);
        // A typed key is upper case, and its display text is a colon and the key in mixed case.
        if (!is_placeholder(r) && r.key[0] && r.key[0] != u':' && r.display[0]) {
            EXPECT_EQ(r.display[0], u':');
            EXPECT_EQ(str16_casecmp(r.display + 1, r.key), 0);
            for (const char16_t *p = r.key; *p; p++) {
                EXPECT_TRUE(*p >= u'A' && *p <= u'Z');
            }
        }
    }
}

TEST(KeywordTable, FlagsAsTheScannerReadsThem) {
    struct Case { const char16_t *key; uint8_t flags; };
    const Case cases[] = {
        {u"IF", 1}, {u"ELSE", 3}, {u"IN", 0}, {u"INEACH", 0}, {u"REPEAT", 3}, {u"ENDSECTION", 1},
        {u"GOTO", 1}, {u"RETURN", 3}, {u"PRAGMA", 1}, {u"END", 3}, {u"USING", 1}};
    for (const Case &c : cases) {
        KwLookup rec{c.key, 0, nullptr, {}, nullptr};
        ASSERT_TRUE(kw_lookup(&rec)) << (int)c.key[0];
        EXPECT_EQ(rec.attr.flags, c.flags) << (int)rec.code;
    }
}

TEST(KeywordTable, LookupByKeyFindsEveryTypedRow) {
    for (int i = 0; i < KW_ROWS; i++) {
        const KeywordRow &r = KeywordTable[i];
        if (is_placeholder(r)) continue;
        SCOPED_TRACE(i);
        // A copy, so that the match is by content and the given pointer is kept.
        std::u16string name = r.key;
        KwLookup rec{name.c_str(), 255, nullptr, {}, nullptr};
        ASSERT_TRUE(kw_lookup(&rec));
        EXPECT_EQ(rec.name, name.c_str());
        EXPECT_EQ(rec.code, r.attr.code);
        EXPECT_EQ(rec.display, r.display);
        EXPECT_EQ(rec.help, r.help);
        EXPECT_EQ(std::memcmp(&rec.attr, &r.attr, sizeof rec.attr), 0);
    }
}

TEST(KeywordTable, LookupByKeyIsExactAndNeverReachesInternalRows) {
    const char16_t *misses[] = {u"If", u"if", u"ENDIFX", u"ENDI", u"dodgy", u"DODGY", u"::",
                                u"Dodgy", u"IF ", u"ZZZZ", u"A"};
    for (const char16_t *m : misses) {
        KwLookup rec{m, 0, nullptr, {}, nullptr};
        EXPECT_FALSE(kw_lookup(&rec)) << (int)m[0];
    }
    // The guard colon and "::" have real keys of their own.
    KwLookup guard{u"", 0, nullptr, {}, nullptr};
    ASSERT_TRUE(kw_lookup(&guard));
    EXPECT_EQ(guard.code, 28);
    KwLookup dcolon{u":", 0, nullptr, {}, nullptr};
    ASSERT_TRUE(kw_lookup(&dcolon));
    EXPECT_EQ(dcolon.code, 34);
}

TEST(KeywordTable, LookupByCode) {
    for (int i = 0; i < KW_ROWS; i++) {
        KwLookup rec{nullptr, KeywordTable[i].attr.code, nullptr, {}, nullptr};
        ASSERT_TRUE(kw_lookup(&rec)) << i;
        EXPECT_EQ(rec.name, nullptr);
        EXPECT_EQ(rec.display, KeywordTable[i].display);
        EXPECT_EQ(rec.attr.code, KeywordTable[i].attr.code);
    }
    for (int c : {20, 46, 58, 59, 68, 200, 255}) {
        KwLookup rec{nullptr, (uint8_t)c, nullptr, {}, nullptr};
        EXPECT_FALSE(kw_lookup(&rec)) << c;
    }
}

TEST(KeywordTable, DisplayTexts) {
    struct Case { int code; const char16_t *text; };
    const Case cases[] = {
        {0, u":If"}, {42, u":InEach"}, {67, u":EndDisposable"}, {17, u""}, {21, u":OrIf"},
        {22, u":AndIf"}, {61, u"∇"}, {27, u"{"}, {30, u"}"}, {32, u"}"}, {29, u"⋄"},
        {33, u"⍺←"}, {35, u""}, {28, u":"}, {34, u"::"}, {47, u""},
        {20, u""}, {46, u""}, {58, u""}, {68, u""}, {-1, u""}, {1000, u""}};
    for (const Case &c : cases) {
        EXPECT_EQ(text16(kw_display_text(c.code)), text16(c.text)) << c.code;
    }
}

TEST(KeywordTable, NameLengths) {
    struct Case { int code; int len; };
    const Case cases[] = {
        {0, 3}, {12, 3}, {67, 14}, {19, 4}, {47, 7}, {28, 1}, {34, 2},
        {17, 1}, {21, 1}, {27, 1}, {35, 1}, {61, 1},
        {20, 0}, {46, 0}, {58, 0}, {59, 0}, {68, 0}, {-5, 0}, {300, 0}};
    for (const Case &c : cases) {
        EXPECT_EQ(kw_name_length(c.code), c.len) << c.code;
    }
}

TEST(KeywordTable, SortOrdersAreSortedPermutations) {
    const KeywordOrder &o = kw_sort_index();
    EXPECT_EQ(&o, &kw_sort_index());   // built once
    std::set<int> keys(o.by_key, o.by_key + KW_ROWS), codes(o.by_code, o.by_code + KW_ROWS);
    EXPECT_EQ(keys.size(), (size_t)KW_ROWS);
    EXPECT_EQ(codes.size(), (size_t)KW_ROWS);
    EXPECT_LT(*keys.rbegin(), KW_ROWS);
    EXPECT_LT(*codes.rbegin(), KW_ROWS);
    for (int i = 1; i < KW_ROWS; i++) {
        EXPECT_LE(str16_cmp(KeywordTable[o.by_key[i - 1]].key, KeywordTable[o.by_key[i]].key), 0) << i;
        EXPECT_LT(KeywordTable[o.by_code[i - 1]].attr.code, KeywordTable[o.by_code[i]].attr.code) << i;
    }
    // Code-unit order: the empty key first, then ":" before the letters.
    EXPECT_EQ(KeywordTable[o.by_key[0]].attr.code, 28);
    EXPECT_EQ(KeywordTable[o.by_key[1]].attr.code, 34);
}

}  // namespace
