// The text search front end: literal plain searches, the whole-word rule (also at a slice of a
// line), overlapping matches, NOTEMPTY, the buffer size, text UTF-8 cannot carry, the leading ∧
// flag and the messages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "memory/textsearch.h"

namespace {

struct CompiledSearch {
    alignas(8) uint8_t buffer[4096];
    int status;
    CompiledSearch(const std::u32string &p, bool regex = false, bool word = false, bool caseless = false,
                   size_t size = 4096) {
        status = search_compile(p.data(), p.size(), buffer, buffer + size, caseless, regex, word);
    }
    const SearchPattern *pattern() const { return reinterpret_cast<const SearchPattern *>(buffer); }
    // The match as {position, length}, {-1, 0} for none.
    std::pair<long, size_t> in(const std::u32string &text, bool first = true, long slice = -1,
                               size_t slice_length = 0) const {
        size_t length = 0;
        const char32_t *t = slice < 0 ? text.data() : text.data() + slice;
        size_t n = slice < 0 ? text.size() : slice_length;
        const char32_t *m = search_text_utf32(pattern(), t, n, &length, first,
                                              slice < 0 ? nullptr : text.data(), text.size());
        return m ? std::make_pair((long)(m - t), length) : std::make_pair(-1L, (size_t)0);
    }
};

TEST(TextSearch, EdgeCases) {
    struct Case {
        const char *what;
        std::u32string pattern;
        bool regex, word;
        std::u32string text;
        bool first;
        long slice;
        size_t slice_length;
        long at;
        size_t length;
    } cases[] = {
        {"a.b is literal", U"a.b", false, false, U"axb a.b", true, -1, 0, 4, 3},
        {"a.b not a wildcard", U"a.b", false, false, U"axb", true, -1, 0, -1, 0},
        {"as a regex it is", U"a.b", true, false, U"axb", true, -1, 0, 0, 3},
        {"\\E inside a plain pattern", U"x\\Ey", false, false, U"ax\\Ey", true, -1, 0, 1, 4},
        {"whole word: abcd", U"abc", false, true, U"abcd", true, -1, 0, -1, 0},
        {"whole word: _abc", U"abc", false, true, U"_abc", true, -1, 0, -1, 0},
        {"whole word: x abc+1", U"abc", false, true, U"x abc+1", true, -1, 0, 2, 3},
        {"whole word: ⎕abc", U"abc", false, true, U"⎕abc", true, -1, 0, -1, 0},
        {"slice start after a letter", U"abc", false, true, U"zabc", true, 1, 3, -1, 0},
        {"slice start after a blank", U"abc", false, true, U" abc", true, 1, 3, 0, 3},
        {"slice end before a letter", U"abc", false, true, U"abcz", true, 0, 3, -1, 0},
        {"regex across a blank", U"[a-z] [a-z]", true, true, U"a b", true, -1, 0, -1, 0},
        {"overlap: first", U"aa", false, false, U"aaa", true, -1, 0, 0, 2},
        {"overlap: last", U"aa", false, false, U"aaa", false, -1, 0, 1, 2},
        {"empty pattern", U"", false, false, U"abc", true, -1, 0, -1, 0},
        {"empty regex", U"x*", true, false, U"abc", true, -1, 0, -1, 0},
        {"text above U+10FFFF", U"a", false, false, std::u32string(U"a") + (char32_t)0x110000, true, -1, 0, -1, 0},
        {"text with a surrogate", U"a", false, false, std::u32string(U"a") + (char32_t)0xD800, true, -1, 0, -1, 0},
        {"APL text", U"⍳⍴", false, false, U"x←⍳⍴⍵", true, -1, 0, 2, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        CompiledSearch s(c.pattern, c.regex, c.word);
        ASSERT_EQ(s.status, SEARCH_OK);
        auto m = s.in(c.text, c.first, c.slice, c.slice_length);
        EXPECT_EQ(m.first, c.at);
        if (c.at >= 0) {
            EXPECT_EQ(m.second, c.length);
        }
    }
    EXPECT_EQ(CompiledSearch(U"ABC", false, false, true).in(U"xabc").first, 1);  // caseless
}

TEST(TextSearch, StatusesAndMessages) {
    EXPECT_EQ(CompiledSearch(std::u32string(U"a") + (char32_t)0x110000).status, SEARCH_UTF8);
    EXPECT_EQ(CompiledSearch(std::u32string(U"a") + (char32_t)0xDFFF, true).status, SEARCH_UTF8);
    EXPECT_EQ(CompiledSearch(U"abc", false, false, false, 8).status, SEARCH_INTERNAL);
    EXPECT_EQ(std::u16string(search_error_text(SEARCH_INTERNAL)), u"Internal error");
    EXPECT_EQ(CompiledSearch(U"(", true).status, SEARCH_BAD_PATTERN);
    std::u16string m = search_error_text(SEARCH_BAD_PATTERN);
    ASSERT_FALSE(m.empty());
    EXPECT_TRUE(m[0] >= u'A' && m[0] <= u'Z');
    EXPECT_EQ(std::u16string(search_error_text(SEARCH_NO_PATH)), u"Initial path does not exist");
    EXPECT_EQ(std::u16string(search_error_text(42)), u"Unknown error");
    // The leading ∧ of a regular expression.
    CompiledSearch(U"∧abc", true);
    EXPECT_EQ(search_leading_and, 1);
    CompiledSearch(U"∧abc", false);
    EXPECT_EQ(search_leading_and, 0);
    // A compiled pattern is plain bytes: a copy searches the same.
    CompiledSearch s(U"b+", true);
    CompiledSearch copy = s;
    EXPECT_EQ(copy.in(U"abbc").first, 1);
    EXPECT_EQ(copy.in(U"abbc").second, 2u);
}

}  // namespace
