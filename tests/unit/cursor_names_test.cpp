// Names under the cursor: the token a caret stands on, its bracketed line reference, and the
// system-command context of autocomplete.
#include <gtest/gtest.h>

#include <string>

#include "editor/names.h"

namespace {

// A text for a failure message (characters beyond ASCII as "?").
std::string names_shown(const std::u32string &text) {
    std::string out;
    for (char32_t c : text) out += c < 128 ? static_cast<char>(c) : '?';
    return out;
}

struct FoundToken {
    Word start = -1;
    Word length = 0;
};

Word names_record(void *user, const char32_t *, Word start, Word length) {
    auto *found = static_cast<FoundToken *>(user);
    found->start = start;
    found->length = length;
    return 1;
}

// The token under column in text ("" when none) and its line reference.
std::u32string token_at(const std::u32string &text, Word column, Word *line,
                        NameScanFn scanner = scan_name_token) {
    FoundToken found;
    Word r = name_scan_at(text.data(), static_cast<Word>(text.size()), column, scanner,
                          names_record, &found, line);
    if (r == 0) return U"";
    return text.substr(static_cast<size_t>(found.start), static_cast<size_t>(found.length));
}

TEST(CursorNames, TokenUnderTheCaret) {
    struct Case {
        std::u32string text;
        Word column;
        std::u32string token;
        Word line;
    } cases[] = {
        {U"A.B.C[3]", 2, U"A.B.C", 3},      // caret on B: the whole dotted name
        {U"A.B.C[3]", 0, U"A.B.C", 3},
        {U"x←⎕SE.x+1", 3, U"⎕SE.x", 0},     // ⎕SE.x is one token
        {U"x←⎕se.x+1", 6, U"⎕se.x", 0},
        {U"f[1 2]", 0, U"f", 0},            // a digit after a blank: no reference
        {U"f[ 12 ]", 0, U"f", 12},
        {U"ab cd", 2, U"", 0},              // the blank between two names
        {U"ab cd", 3, U"cd", 0},
        {U"ab cd", 1, U"ab", 0},
        {U"ab cd", 5, U"", 0},              // after the last character
        {U"ab cd", 6, U"", 0},              // beyond the text
        {U"ab cd", -1, U"", 0},
        {U"⎕IO+1", 1, U"⎕IO", 0},
        {U"⍺⍺ x", 1, U"⍺⍺", 0},
        {U"1+#.ns.v[7]", 4, U"#.ns.v", 7},
        {U"12abc", 3, U"abc", 0},
        {U"", 0, U"", 0},
    };
    for (const Case &c : cases) {
        Word line = -1;
        std::u32string got = token_at(c.text, c.column, &line);
        EXPECT_EQ(got, c.token) << "column " << c.column;
        EXPECT_EQ(line, c.line) << "column " << c.column;
    }
    Word line = -1;
    EXPECT_EQ(token_at(U"A.B.C[3]", 2, &line, scan_simple_name), U"B");
    EXPECT_EQ(line, 0);
    EXPECT_EQ(token_at(U"A.B.C[3]", 4, &line, scan_simple_name), U"C");
    EXPECT_EQ(line, 3);
}

TEST(CursorNames, NameTokensAndLineReferences) {
    struct Case {
        std::u32string text;
        Word length;
    } tokens[] = {
        {U"⎕SE.a.b c", 7}, {U"⎕SE", 0}, {U"⎕SE.", 0}, {U"#.x", 3}, {U"##.x[2]", 4},
        {U"#", 0},         {U"a.", 0},  {U"a.b.", 0}, {U"a1.b2", 5}, {U"1a", 0},
    };
    for (const Case &c : tokens)
        EXPECT_EQ(scan_name_token(c.text.data(), static_cast<Word>(c.text.size())), c.length)
            << names_shown(c.text);

    std::u32string digits31(31, U'9'), digits32(32, U'1');
    std::u32string zeros = U"[" + std::u32string(29, U'0') + U"12]";
    struct Ref {
        std::u32string text;
        Word line;
    } refs[] = {
        {U"[3]", 3},   {U"[  42  ]", 42}, {U"[1 2]", 0}, {U"[]", 0},  {U"[ ]", 0},
        {U"[3", 0},    {U"[x]", 0},       {U"3]", 0},    {zeros, 12}, {U"[" + digits32 + U"]", 0},
        {U"[" + digits31 + U"]", 0},  // fits 31 digits but not a 63-bit integer
    };
    for (const Ref &r : refs)
        EXPECT_EQ(line_ref_number(r.text.data(), 0, static_cast<Word>(r.text.size())), r.line)
            << names_shown(r.text);
    std::u32string t = U"f[5]";
    EXPECT_EQ(line_ref_number(t.data(), 1, 4), 5);
    EXPECT_EQ(line_ref_number(t.data(), 4, 4), 0);
}

TEST(CursorNames, SystemCommandContext) {
    struct Case {
        std::u32string text;
        int32_t flags;
        int32_t result;
        std::u32string argument;  // what the text pointer is moved to ("" when unmoved)
    } cases[] = {
        {U"", 0, 0, U""},
        {U")LOAD myws", 0, 6, U"myws"},
        {U")load \"my ws", 0, 6, U"my ws"},
        {U")XLOAD  ", 0, 6, U""},
        {U")LIB /tmp", 0, 4, U"/tmp"},
        {U")ED \\", 0, 0x2006, U""},
        {U")ed  \\/home/f.apln", 0, 0x2006, U"/home/f.apln"},
        {U")ED /home/f.apln", 0, 0x2006, U"/home/f.apln"},
        {U")ED foo", 0, 1, U""},
        {U")LOAD", 0, 1, U""},
        {U")LOADX a", 0, 1, U""},
        {U")VARS a", 0x100, 65, U""},
        {U"]box on", 0, 4096, U""},
        {U":If x", 0, 129, U""},
        {U":If x", 0x110, 1, U""},
        {U":If x", 0x10, 1, U""},
        {U")LOAD x", 0x410, 1, U""},
        {U"x←1", 0, 1, U""},
    };
    for (const Case &c : cases) {
        const char32_t *p = c.text.data();
        Word n = static_cast<Word>(c.text.size());
        int32_t r = ac_syscmd_context(&p, &n, c.flags);
        std::string shown = names_shown(c.text);
        EXPECT_EQ(r, c.result) << shown;
        bool moved = p != c.text.data();
        std::u32string arg = moved ? std::u32string(p, static_cast<size_t>(n)) : U"";
        EXPECT_EQ(arg, c.argument) << shown;
        EXPECT_EQ(p + n, c.text.data() + c.text.size()) << shown;
    }
}

TEST(CursorNames, CaretJustAfterAName) {
    struct Case {
        std::u32string text;
        Word column;
        Word start, count;  // count 0: none
    } cases[] = {
        {U"y←ns.f 3", 3, 2, 4}, {U"y←ns.f 3", 6, 2, 4}, {U"y←ns.f 3", 7, 0, 0},
        {U"inc", 3, 0, 3},      {U"inc", 4, 0, 0},      {U"a  b", 1, 0, 1}, {U"a  b", 2, 0, 0},
        {U"a  b", 3, 3, 1},     {U"", 0, 0, 0},
    };
    for (const Case &c : cases) {
        Word start = -1, count = 0;
        bool found = name_token_at_caret(c.text.data(), static_cast<Word>(c.text.size()), c.column,
                                         &start, &count);
        EXPECT_EQ(found, c.count > 0) << names_shown(c.text) << " at " << c.column;
        if (found && c.count > 0) {
            EXPECT_EQ(start, c.start) << names_shown(c.text) << " at " << c.column;
            EXPECT_EQ(count, c.count) << names_shown(c.text) << " at " << c.column;
        }
    }
}

TEST(CursorNames, QuotedStringUnderTheCaret) {
    std::u32string t = U"x←'a''b' ⍝ 'c'";
    struct Case {
        Word column;
        std::u32string inside;  // "" for none
    } cases[] = {{0, U""}, {2, U"a'b"}, {4, U"a'b"}, {7, U"a'b"}, {8, U""}, {12, U""}};
    for (const Case &c : cases) {
        Word start = 0, count = 0;
        std::u32string got;
        if (name_quoted_at(t.data(), static_cast<Word>(t.size()), c.column, &start, &count)) {
            got.resize(static_cast<size_t>(count));
            got.resize(static_cast<size_t>(name_unquote(t.data() + start, count, got.data())));
        }
        EXPECT_EQ(got, c.inside) << "column " << c.column;
    }
    std::u32string open = U"'ab";
    Word start = 0, count = 0;
    ASSERT_TRUE(name_quoted_at(open.data(), 3, 3, &start, &count));
    EXPECT_EQ(start, 1);
    EXPECT_EQ(count, 2);
}

}  // namespace
