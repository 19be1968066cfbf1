// The editor's lexical scanner: lines and the tokens they give (kind, length, code), state carried
// from line to line, and idioms reported along with the scan.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bytecode/idioms.h"
#include "editor/lexer.h"

namespace {

struct LexerTok {
    int kind;
    int64_t length;
    int code;
    int64_t start = 0;
    bool operator==(const LexerTok &o) const {
        return kind == o.kind && length == o.length && code == o.code;
    }
};

std::vector<LexerTok> *lexer_seen;

LexState lexer_collect(int kind, int64_t length, const LexState &before, const LexState &after) {
    lexer_seen->push_back({kind, length, before.code, before.position});
    return after;
}

// The tokens of one line from a fresh state (or from the one given), and the final state.
std::vector<LexerTok> lexer_tokens(const std::u32string &line, LexState *carry = nullptr) {
    std::vector<LexerTok> out;
    lexer_seen = &out;
    LexState s = carry ? lex_state_next_line(*carry, line.data(), (int64_t)line.size())
                       : lex_state_new(line.data(), (int64_t)line.size(), nullptr);
    LexState end = tok_for_each(s, lexer_collect);
    if (carry) *carry = end;
    return out;
}

std::string lexer_show(const std::vector<LexerTok> &v) {
    std::string s;
    for (auto &t : v) s += std::to_string(t.kind) + "/" + std::to_string(t.length) + "/" + std::to_string(t.code) + " ";
    return s;
}

// The trie is built for these tests and put back as it was after each: the interpreter's tests
// that share the process expect it unbuilt.
struct Lexer : ::testing::Test {
    IdiomTrie lexer_saved = idiom_trie;
    void SetUp() override { idiom_trie_build(); }
    void TearDown() override { idiom_trie = lexer_saved; }
};

// Each line and its tokens {kind, length, code}; codes only matter for kinds that set one.
TEST_F(Lexer, LinesGiveTheirTokens) {
    struct { std::u32string line; std::vector<LexerTok> want; } cases[] = {
        {U"b←'don''t'", {{7, 1, 0}, {19, 1, 0}, {4, 8, 0}}},
        {U"'abc", {{2, 4, 0}}},
        {U"1 2 3", {{5, 5, 0}}},
        {U"1 2 a", {{5, 3, 0}, {3, 1, 0}, {7, 1, 0}}},  // trailing blanks are not in the number
        {U"¯1", {{5, 2, 1}}},
        {U"0", {{5, 1, 2}}},
        {U"0.5", {{5, 3, 3}}},
        {U"1", {{5, 1, 4}}},
        {U"2", {{5, 1, 0}}},
        {U".5", {{5, 2, 3}}},
        {U"+.×", {{19, 1, 0}, {19, 1, 0}, {19, 1, 0}}},
        {U"a.", {{7, 1, 0}, {20, 1, 0}}},
        {U"⎕IO", {{14, 3, 2}}},
        {U"⎕io", {{14, 3, 2}}},
        {U"⎕NOSUCH", {{15, 7, 0}}},
        {U"⎕", {{14, 1, 11}}},
        {U"⍞", {{14, 1, 0}}},
        {U"{⍺+⍵}", {{16, 1, 27}, {10, 1, 0}, {19, 1, 0}, {10, 1, 0}, {16, 1, 30}}},
        {U"{⍺⍺ ⍵⍵⍵}", {{16, 1, 27}, {10, 2, 0}, {3, 1, 0}, {11, 3, 0}, {16, 1, 30}}},
        {U"⍺", {{11, 1, 0}}},
        {U"∇", {{16, 1, 61}}},
        {U"∇∇", {{11, 2, 0}}},
        {U"L1: →L1", {{6, 2, 0}, {26, 1, 0}, {3, 1, 0}, {19, 1, 0}, {7, 2, 0}}},
        {U"1⋄2", {{5, 1, 4}, {25, 1, 0}, {5, 1, 0}}},
        {U"(1⋄2)", {{19, 1, 0}, {5, 1, 4}, {20, 1, 0}, {5, 1, 0}, {19, 1, 0}}},
        {U"{(⍵⋄⍵)}", {{16, 1, 27}, {19, 1, 0}, {10, 1, 0}, {25, 1, 0}, {10, 1, 0}, {19, 1, 0}, {16, 1, 30}}},
        {U":If x", {{16, 3, 0}, {3, 1, 0}, {7, 1, 0}}},
        {U":endif", {{16, 6, 5}}},
        {U"2 :If y", {{5, 1, 0}, {3, 1, 0}, {17, 3, 0}, {3, 1, 0}, {7, 1, 0}}},
        {U"x :If y", {{6, 1, 0}, {3, 1, 0}, {26, 1, 0}, {7, 2, 0}, {3, 1, 0}, {7, 1, 0}}},  // a label line  // not at a statement's start
        {U"1 ⋄ :If x", {{5, 1, 4}, {3, 1, 0}, {25, 1, 0}, {3, 1, 0}, {16, 3, 0}, {3, 1, 0}, {7, 1, 0}}},
        {U":Else x", {{17, 5, 0}, {3, 1, 0}, {7, 1, 0}}},  // :Else takes nothing after it
        {U":Else ⍝ c", {{16, 5, 4}, {3, 1, 0}, {1, 3, 0}}},
        {U":Nonsense", {{17, 9, 0}}},
        {U"{⍵:x}", {{16, 1, 27}, {10, 1, 0}, {16, 1, 28}, {7, 1, 0}, {16, 1, 30}}},
        {U"{::}", {{16, 1, 27}, {16, 2, 34}, {16, 1, 30}}},
        {U"#.a ## ###", {{8, 1, 0}, {19, 1, 0}, {7, 1, 0}, {3, 1, 0}, {8, 2, 0}, {3, 1, 0}, {9, 3, 0}}},
        {U"x ⍝ hi", {{7, 1, 0}, {3, 1, 0}, {1, 4, 0}}},
        {U"a\U0001F600", {{7, 1, 0}, {20, 1, 0}}},
        {U"¯", {{19, 1, 0}}},
    };
    for (auto &c : cases) {
        std::vector<LexerTok> got = lexer_tokens(c.line);
        // Codes are compared for the kinds that carry one; the table gives 0 elsewhere.
        for (auto &t : got)
            if (t.kind != 5 && t.kind != 14 && t.kind != 16) t.code = 0;
        EXPECT_EQ(lexer_show(got), lexer_show(c.want)) << "line of " << c.line.size() << " characters";
    }
}

// The keyword codes come from the keyword table: :If's is its own, not a dfn's.
TEST_F(Lexer, KeywordAndSystemNameClasses) {
    auto t = lexer_tokens(U"⎕NL ⎕AI");
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(t[0].kind, LK_SYS_FN);
    EXPECT_EQ(t[2].kind, LK_SYS_NILADIC);
    t = lexer_tokens(U":While 1");
    EXPECT_EQ(t[0].kind, LK_STRUCTURE);
    EXPECT_EQ(t[0].code, 6);
}

TEST_F(Lexer, StateCarriesToTheNextLine) {
    LexState s = lex_state_new(nullptr, 0, nullptr);
    auto first = lexer_tokens(U"f←{", &s);
    EXPECT_EQ(s.brace_depth, 1);
    auto second = lexer_tokens(U"⍵:L1", &s);  // inside the dfn: no label line, a guard
    ASSERT_EQ(second.size(), 3u);
    EXPECT_EQ(second[0].kind, LK_DFN_SELF);
    EXPECT_EQ(second[1].kind, LK_STRUCTURE);
    EXPECT_EQ(second[1].code, LEX_CODE_GUARD);
    auto third = lexer_tokens(U"}", &s);
    EXPECT_EQ(s.brace_depth, 0);
    EXPECT_EQ(lexer_tokens(U"⍵", &s)[0].kind, LK_BAD_SELF);
    // Parentheses carry too; an unmatched closer marks the depth.
    lexer_tokens(U"(1", &s);
    EXPECT_EQ(s.paren_depth, 1);
    EXPECT_EQ(lexer_tokens(U"1⋄2", &s)[1].kind, LK_ILLEGAL);
    lexer_tokens(U"))", &s);
    EXPECT_EQ(s.paren_depth, LEX_UNMATCHED);
    // A keyword on a later line starts its statement whatever ended the line before.
    LexState k = lex_state_new(nullptr, 0, nullptr);
    lexer_tokens(U":If x", &k);
    EXPECT_EQ(lexer_tokens(U":EndIf", &k)[0].kind, LK_STRUCTURE);
}

// An idiom comes out once, after its last token, spanning from its first.
TEST_F(Lexer, IdiomsAreReported) {
    auto t = lexer_tokens(U"x←⍴⍴y");
    std::vector<LexerTok> idioms;
    for (auto &k : t)
        if (k.kind == LK_IDIOM) idioms.push_back(k);
    ASSERT_EQ(idioms.size(), 1u) << lexer_show(t);
    EXPECT_EQ(idioms[0].start, 2);
    EXPECT_EQ(idioms[0].length, 2);
    EXPECT_EQ(idioms[0].code, 0);
    // Blanks between the glyphs keep the match; a name breaks it.
    t = lexer_tokens(U"0 = ⍴ x");
    int n = 0;
    for (auto &k : t)
        if (k.kind == LK_IDIOM) {
            n++;
            EXPECT_EQ(k.start, 0);
            EXPECT_EQ(k.length, 5);
            EXPECT_EQ(k.code, 15);
        }
    EXPECT_EQ(n, 1) << lexer_show(t);
    t = lexer_tokens(U"⍴a⍴");
    for (auto &k : t) EXPECT_NE(k.kind, LK_IDIOM);
    // A dfn idiom.
    t = lexer_tokens(U"{⍵}");
    ASSERT_EQ(t.size(), 4u) << lexer_show(t);
    EXPECT_EQ(t[3].kind, LK_IDIOM);
    EXPECT_EQ(t[3].code, 6);
    EXPECT_EQ(t[3].length, 3);
}

// Headers and named dfns: the flags and the name reported (kind 21 or 22), or 0 and nothing.
TEST_F(Lexer, HeadersReportTheirName) {
    struct { std::u32string line; int flags; std::u32string name; int kind; } cases[] = {
        {U"r←a f b", 0x42D, U"f", 21},
        {U"f", 0x401, U"f", 21},
        {U"{r}←f y", 0x465, U"f", 21},
        {U"r←{a}f b", 0x43D, U"f", 21},
        {U"(r1 r2)←f y", 0x1425, U"f", 21},
        {U"r←(lo op ro) y", 0x5A5, U"op", 21},
        {U"r←(lo op) y", 0x4A5, U"op", 21},
        {U"r←f y;a;b", 0x425, U"f", 21},
        {U"  r ← f  y ⍝ note", 0x425, U"f", 21},
        {U"g←{⍵}", 0x63D, U"g", 22},
        {U"r←(a b y", 0, U"", 0},          // the group is left open
        {U"r←() y", 0, U"", 0},            // an empty group closes nothing
        {U"r←a f b c", 0, U"", 0},         // no such pattern
        {U"2+3", 0, U"", 0},
        {U"a←b←c←d←e←f←g←h", 0, U"", 0},   // fifteen codes
    };
    for (auto &c : cases) {
        std::vector<LexerTok> seen;
        lexer_seen = &seen;
        LexState s = lex_state_new(c.line.data(), (int64_t)c.line.size(), nullptr);
        EXPECT_EQ(tok_match_idiom(s, lexer_collect), c.flags) << (int)c.line.size();
        if (c.kind == 0) {
            EXPECT_TRUE(seen.empty());
            continue;
        }
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].kind, c.kind);
        EXPECT_EQ(c.line.substr((size_t)seen[0].start, (size_t)seen[0].length), c.name);
    }
    // More names than the saved-name store holds.
    std::u32string many = U"r←(";
    for (int i = 0; i < 4100; i++) many += U"a ";
    many += U")y";
    LexState s = lex_state_new(many.data(), (int64_t)many.size(), nullptr);
    std::vector<LexerTok> seen;
    lexer_seen = &seen;
    EXPECT_EQ(tok_match_idiom(s, lexer_collect), 0);
}

}  // namespace
