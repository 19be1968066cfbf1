// Token codes and tokenised lines: the glyph table against the documented glyphs, the header
// layout, and the header and operand accessors on a real line block.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/tokens/tokens.h"
#include "testheap.h"

namespace {

// --- Glyph table -----------------------------------------------------------------------------

// Runs of consecutive codes and the glyphs documented for them.
struct GlyphRun {
    int first;
    const char16_t *glyphs;
};
const GlyphRun GLYPH_RUNS[] = {
    {0, u"01+-×÷⌈⌊*⍟|!○"},
    {14, u"~∨∧⍱⍲<≤=≥>≠ "},
    {28, u".@≡≢⍴,⍪⍳↑↓?⍒⍋⍉⌽⊖∊⊥⊤⍎⍕⌹⊂⊃∪∩⍷⌷∘→←⎕⍞⎕⎕⎕/⌿\\⍀.⎕À¨⍣&⍨⌶"},
    {77, u"##⊆"},
    {82, u"⊣⊢⍠⍤"},
    {89, u"⌸"},
    {91, u"⌺⍸@ "},
    {96, u"()[];⍝⋄:"},
    {106, u":⍬{}∇:"},
};
const int NO_GLYPH[] = {13, 26, 27, 76, 80, 81, 86, 87, 88, 90, 95, 104, 105};

TEST(TokensGlyphs, EveryCodeHasItsDocumentedGlyphOrNone) {
    int seen[TOKEN_CODES] = {};
    for (const GlyphRun &run : GLYPH_RUNS) {
        std::u16string g(run.glyphs);
        for (size_t i = 0; i < g.size(); i++) {
            int code = run.first + (int)i;
            ASSERT_LT(code, TOKEN_CODES);
            EXPECT_EQ(TokenGlyphTable[code], g[i]) << "code " << code;
            seen[code]++;
        }
    }
    for (int code : NO_GLYPH) {
        EXPECT_EQ(TokenGlyphTable[code], 0) << "code " << code;
        seen[code]++;
    }
    for (int code = 0; code < TOKEN_CODES; code++)  // the cases cover every entry exactly once
        EXPECT_EQ(seen[code], 1) << "code " << code;
}

TEST(TokensGlyphs, NamedCodesAndNameBytes) {
    const struct {
        unsigned code;
        char16_t glyph;
    } cases[] = {
        {TK_STILE, u'|'},     {TK_NOT_EQUAL, u'≠'},   {TK_SQUAD, u'⌷'},       {TK_QUAD, u'⎕'},
        {TK_SYS_OP, u'⎕'},    {TK_DOT, u'.'},         {TK_NS_DOT, u'.'},      {TK_DOTTED_END, u'@'},
        {TK_AT, u'@'},        {TK_LAMP, u'⍝'},        {TK_DIAMOND, u'⋄'},     {TK_LINE_START, u':'},
        {TK_LABEL_COLON, u':'}, {TK_CONTROL, u':'},   {TK_BLANKS, u' '},      {TK_SELF, 0},
        {TK_ESCAPE, 0},       {TOKEN_FIRST_NAME, 0},  {255, 0},               {1000, 0},
    };
    for (const auto &c : cases) EXPECT_EQ(tok_glyph(c.code), c.glyph) << "code " << c.code;
}

// --- Line header -----------------------------------------------------------------------------

TEST(TokensHeader, LayoutAndOffsets) {
    EXPECT_EQ(TOKEN_HEADER_BYTES, (int)sizeof(TokenLineHeader));
    EXPECT_EQ(TOKEN_LINE_START_OFFSET, 48);
    EXPECT_EQ(TOKEN_FIRST_NAME + TOKEN_SHORT_NAMES - 1, 255);
    // The bytes as a little-endian reader sees them.
    TokenLineHeader h;
    memset(&h, 0, sizeof h);
    h.label = -1;
    h.last_control = 0x1234;
    h.leading_blanks = 7;
    h.brace_depth = 0x01020304;
    h.pending_cond = 1;
    h.class_script = 1;
    h.carried[0] = 0xAA;
    h.carried[1] = 0xBB;
    const uint8_t expect[16] = {0xFF, 0xFF, 0x34, 0x12, 7, 0, 0, 0,
                                0x04, 0x03, 0x02, 0x01, 1, 1, 0xAA, 0xBB};
    EXPECT_EQ(memcmp(&h, expect, 16), 0);
    EXPECT_EQ(tok_continuation(&h), 0xBBAA010101020304ull);
}

TEST(TokensHeader, InitKeepsTheCallersContinuationWord) {
    TokenLineHeader h;
    memset(&h, 0x5A, sizeof h);
    tok_header_init(&h, 0xBBAA010000000002ull);  // depth 2, a class script, carried bytes
    EXPECT_EQ(h.label, -1);
    EXPECT_EQ(h.last_control, 0);
    EXPECT_EQ(h.leading_blanks, 0);
    EXPECT_EQ(h.brace_depth, 2u);
    EXPECT_EQ(h.pending_cond, 0);
    EXPECT_EQ(h.class_script, 1);
    EXPECT_EQ(h.carried[0], 0xAA);
    EXPECT_EQ(h.carried[1], 0xBB);
}

// --- A line block ----------------------------------------------------------------------------

class TokensLine : public ::testing::Test {
protected:
    void SetUp() override { testheap_init(1 << 20); }
    void TearDown() override {
        EXPECT_TRUE(testheap_walk_ok());
        testheap_free();
    }
};

// "{⍵}⋄x" as a line would hold it: header, 103, control records for the braces, and a 102.
TEST_F(TokensLine, AccessorsReachHeaderTokensAndBlockOffsets) {
    const uint8_t body[] = {
        TK_LINE_START,
        0, 0, 0, CTL_LBRACE, TK_CONTROL,     // code byte at block offset 48 + 4 = 52
        1, TK_SELF,
        0, 0, 52, CTL_RBRACE_DFN, TK_CONTROL,  // code byte at 48 + 11 = 59
        12, 0, TK_DIAMOND,                   // statement of twelve bytes, low byte first
        TOKEN_FIRST_NAME + 3,
        1, 0, TK_DIAMOND,
    };
    const Word n = sizeof body;
    Word slot = reinterpret_cast<Word>(testheap_array(ET_CHAR8, {TOKEN_HEADER_BYTES + n}));
    Word *line = ws_ptr(slot);
    TokenLineHeader *h = tok_header(line);
    tok_header_init(h, 0);
    h->last_control = 59;
    memcpy(tok_bytes(line), body, n);

    EXPECT_EQ(tok_byte_count(line), n);
    EXPECT_EQ(reinterpret_cast<uint8_t *>(tok_bytes(line)) - reinterpret_cast<uint8_t *>(line),
              TOKEN_LINE_START_OFFSET);
    EXPECT_EQ(*tok_at_offset(line, TOKEN_LINE_START_OFFSET), TK_LINE_START);

    // Follow the control-record chain from the header, right to left.
    int codes[4], count = 0;
    for (unsigned at = h->last_control; at != 0 && count < 4;) {
        uint8_t *code = tok_at_offset(line, at);
        EXPECT_EQ(code[1], TK_CONTROL);
        EXPECT_EQ(code[-3], 0);
        codes[count++] = *code;
        at = tok_u16_hilo(code - 2);
    }
    ASSERT_EQ(count, 2);
    EXPECT_EQ(codes[0], CTL_RBRACE_DFN);
    EXPECT_EQ(codes[1], CTL_LBRACE);

    // Step back over the statements from the last byte to the 103.
    const uint8_t *p = tok_bytes(line) + n - 1;
    int statements = 0;
    while (*p == TK_DIAMOND) {
        p -= 3 + tok_u16_lohi(p - 2);  // skip the 102 record, then the statement
        statements++;
        ASSERT_GE(p, tok_bytes(line));
    }
    EXPECT_EQ(statements, 2);
    EXPECT_EQ(*p, TK_LINE_START);
    ws_release(&slot);
}

TEST(TokensOperands, SixteenBitOperandsInBothOrders) {
    const uint8_t b[] = {0x01, 0x90};
    EXPECT_EQ(tok_u16_hilo(b), 0x0190u);  // name-list index 400 after the escape
    EXPECT_EQ(tok_u16_lohi(b), 0x9001u);
    const uint8_t top[] = {0xFF, 0xFF};
    EXPECT_EQ(tok_u16_hilo(top), 65535u);
    EXPECT_EQ(tok_u16_lohi(top), 65535u);
}

}  // namespace
