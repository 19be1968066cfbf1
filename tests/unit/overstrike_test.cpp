// Overstrikes and canonical lines.
#include <gtest/gtest.h>

#include <string>

#include "session/overstrike.h"

namespace {

TEST(Overstrike, PairsAndChars) {
    EXPECT_EQ(overstrike_pair(U'_', U'A'), U'Ⓐ');
    EXPECT_EQ(overstrike_pair(U'_', U'Z'), U'Ⓩ');
    EXPECT_EQ(overstrike_pair(U'A', U'_'), 0u);  // ordered
    EXPECT_EQ(overstrike_pair(U'○', U'*'), U'⍟');
    EXPECT_EQ(overstrike_pair(U'⊥', U'⊤'), U'⌶');
    EXPECT_EQ(overstrike_pair(U'\'', U'.'), U'!');
    EXPECT_EQ(overstrike_pair(U'o', U'x'), 0u);
    EXPECT_EQ(overstrike_pair(0x1F600, U'x'), 0u);
    EXPECT_EQ(overstrike_chars(U'A', U'_'), U'Ⓐ');  // either order
    EXPECT_EQ(overstrike_chars(U'*', U'○'), U'⍟');
    EXPECT_EQ(overstrike_chars(U'x', U'x'), U'x');
    EXPECT_EQ(overstrike_chars(U' ', U'x'), U'x');
    EXPECT_EQ(overstrike_chars(U'x', U' '), U'x');
    EXPECT_EQ(overstrike_chars(U'o', U'x'), 0u);
    // Every entry is found in its own order.
    for (const OverstrikeEntry &e : OverstrikeTable) {
        EXPECT_NE(e.result, 0);
        EXPECT_EQ(overstrike_pair(e.first, e.second), (char32_t)e.result);
    }
}

struct CanonCase {
    const char *what;
    std::u32string in;
    std::u32string out;
};

TEST(CanonLine, Cases) {
    const CanonCase cases[] = {
        {"letter then bar", U"A\b_", U"Ⓐ"},
        {"bar then letter", U"_\bA", U"Ⓐ"},
        {"no pair: the new character", U"o\bx", U"x"},
        {"blank over keeps the old", U"x\b ", U"x"},
        {"TAB at column 2", U"ab\tc", U"ab      c"},
        {"TAB at column 8", U"abcdefgh\tc", U"abcdefgh        c"},
        {"TAB inside the line", U"abcdefghij\b\b\b\b\b\t", U"abcdefghij"},
        {"TAB inside, then a character", U"abcdefghij\b\b\b\b\b\tX", U"abcdefghXj"},
        {"backspace at the start", U"\b\bab", U"ab"},
        {"ESC becomes the stop mark", U"a\x1b" U"b", U"a⌷b"},
        {"CR and LF become CR", U"a\rb\nc", U"a\rb\rc"},
        {"empty", U"", U""},
    };
    for (const CanonCase &c : cases) {
        char32_t out[64] = {};
        size_t n = canon_line(out, c.in.c_str(), CANON_UTF32, 64);
        EXPECT_EQ(std::u32string(out, n), c.out) << c.what;
    }
}

TEST(CanonLine, WidthsAndCapacity) {
    char32_t out[8] = {};
    EXPECT_EQ(canon_line(out, "abcdef", CANON_BYTES, 3), 6u);
    EXPECT_EQ(std::u32string(out, 3), U"abc");
    EXPECT_EQ(out[3], 0u);  // nothing stored past the capacity
    EXPECT_EQ(canon_line(nullptr, "a\tb", CANON_BYTES7, 0), 9u);
    EXPECT_EQ(canon_line(out, u"_\bB", CANON_UTF16, 8), 1u);
    EXPECT_EQ(out[0], U'Ⓑ');
    EXPECT_EQ(canon_line(out, "abc", 5, 8), 0u);  // unknown type: empty
}

}  // namespace
