// Listings: defined functions built by hand in the token-block format (header, numbered lines,
// control-structure indentation, labels), a dfn and a named idiom; the listing text, its
// display in the session and as a matrix; line numbers; corrupt bodies.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/defn.h"
#include "core/parse.h"
#include "core/tokens/scan.h"
#include "core/tokens/tokens.h"
#include "display/channel.h"
#include "display/detok.h"
#include "display/display.h"
#include "display/listing.h"
#include "disptest.h"
#include "memory/unicode.h"
#include "memory/util.h"
#include "names/functions/locals.h"
#include "names/ns.h"
#include "names/symtab.h"

namespace {

using Rows = std::vector<std::string>;

struct Listing : ::testing::Test {
    void SetUp() override {
        testheap_real_init(64 << 20);
        ws_init_clear();
        intr_weak = 0;
        base_frame = reg_ctx.frame_list;
        slot_release(&reg_ctx.local_names);
        reg_ctx.local_names = ws_word(locals_new(LOCALS_FIRST_ROOM));
    }
    Word base_frame = 0;
    void TearDown() override {
        slot_release(&Rarg());
        slot_release(&Rslt());
        slot_release(&reg_ctx.regs[REG_LINE].value);
        EXPECT_EQ(reg_ctx.frame_list, base_frame) << "a work frame was left";
        EXPECT_TRUE(testheap_walk_ok());
        testheap_real_free();
    }
    // Scans s with the name list shared by the function's lines; answers its token bytes and
    // label (-1 for none).
    std::vector<uint8_t> scan(const std::u32string &s, int *label = nullptr) {
        Word *v = ws_alloc_array(ET_CHAR32, 1, (Word)s.size());
        memcpy(ws_array_data(v), s.data(), s.size() * 4);
        slot_release(&Rarg());
        Rarg() = ws_word(v);
        EXPECT_EQ(scan_line(nullptr, nullptr), SCAN_OK);
        locals_pop_shadows();
        slot_release(&Rarg());
        Word *l = ws_ptr(reg_ctx.regs[REG_LINE].value);
        if (label) *label = tok_header(l)->label;
        return std::vector<uint8_t>(tok_bytes(l), tok_bytes(l) + tok_byte_count(l));
    }
    // A defined function of the lines: a token block (line count in type bits 4-15, from byte
    // 24 an entry per line with the end offset in bits 16-31 and the label token in bits
    // 4-15) in a 12-word header block with the name list.
    Word *function(const std::vector<std::u32string> &lines) {
        std::vector<std::vector<uint8_t>> tokens;
        std::vector<int> labels;
        size_t bytes = 24 + 4 * lines.size();
        for (const auto &s : lines) {
            int label;
            tokens.push_back(scan(s, &label));
            labels.push_back(label);
            bytes += tokens.back().size();
        }
        Word words = (Word)((bytes + 7) / 8);
        Word *body = ws_alloc_words(words);
        body[1] = 1;
        body[2] = BK_RAW | (Word)lines.size() << 4;
        uint8_t *b = reinterpret_cast<uint8_t *>(body);
        memset(b + 24, 0, (size_t)words * 8 - 24);
        size_t at = 24 + 4 * lines.size();
        for (size_t i = 0; i < lines.size(); i++) {
            memcpy(b + at, tokens[i].data(), tokens[i].size());
            at += tokens[i].size();
            uint32_t entry = (uint32_t)(at - 1) << 16;
            if (i > 0 && labels[i] >= 0) entry |= (uint32_t)(labels[i] + 112) << 4;
            // Line 0's field names the function: here the header is the name alone.
            if (i == 0 && tokens[0].size() == 2) entry |= (uint32_t)tokens[0][1] << 4;
            memcpy(b + 24 + 4 * i, &entry, 4);
        }
        Word *f = ws_alloc_words(12);
        f[1] = 1;
        f[2] = BK_FNBODY;
        memset(f + 3, 0, 9 * sizeof(Word));
        f[3] = reg_ctx.local_names;
        ws_add_ref(f[3]);
        f[4] = ws_word(body);
        return f;
    }
    // The listing text of the value (whose reference moves into Rarg), 13 written as "|".
    std::string text(Word *value) {
        Rarg() = ws_word(value);
        fn_listing_text();
        Word *r = ws_ptr(Rslt());
        std::u32string s;
        for (Word i = 0; i < ws_array_count(r); i++) {
            char32_t c = (char32_t)char_at(r, i);
            s += c == 13 ? U'|' : c;
        }
        slot_release(&Rslt());
        slot_release(&Rarg());
        return disptest_utf8(s);
    }
};

TEST_F(Listing, DefinedFunction) {
    Word *f = function({U"R←f X", U"R←X+ 1", U":If X", U"R←'a'", U":Else", U"R←3", U":EndIf",
                        U"L1:R←4"});
    EXPECT_EQ(text(f),
              "     ∇ R←f X|"
              "[1]    R←X+1|"
              "[2]    :If X|"
              "[3]        R←'a'|"
              "[4]    :Else|"
              "[5]        R←3|"
              "[6]    :EndIf|"
              "[7]   L1:R←4|"
              "     ∇");
}

TEST_F(Listing, ModesOfTheDisplay) {
    Word *f = function({U"f", U"1", U"2"});
    ws_add_ref(ws_word(f));
    EXPECT_EQ(disptest_session(f), "     ∇ f\n[1]    1\n[2]    2\n     ∇\n");
    ws_add_ref(ws_word(f));
    EXPECT_EQ(disptest_format(f, DM_MATRIX),
              (Rows{"     ∇ f", "[1]    1", "[2]    2", "     ∇  "}));
    // A label stands at the margin in the session as in the text.
    EXPECT_EQ(disptest_session(function({U"f", U"L1:1"})), "     ∇ f\n[1]   L1:1\n     ∇\n");
    // Mode 0: one vector with its line ends.
    EXPECT_EQ(disptest_format(f, DM_RESULT).size(), 1u);
}

// Inside an array a defined function shows as ∇ and its name, never listed.
TEST_F(Listing, DefinedOperandShowsItsName) {
    Word *f = function({U"f", U"1"});
    Word *n = make_fn_node(TK_SLASH);
    n[FNN_LEFT] = ws_word(f);
    EXPECT_EQ(disptest_format(n, DM_RESULT), Rows{" ∇f /"});
}

TEST_F(Listing, LineNumbersPastNine) {
    std::vector<std::u32string> lines = {U"f"};
    for (int i = 1; i <= 10; i++) lines.push_back(U"⍳" + std::u32string(1, U'0' + (char32_t)(i % 10)));
    std::string t = text(function(lines));
    EXPECT_NE(t.find("|[9]    ⍳9|[10]   ⍳0|"), std::string::npos) << t;
    EXPECT_EQ(std::u32string(disp_line_number_text(0)), U"0");
    EXPECT_EQ(std::u32string(disp_line_number_text(1234567)), U"1234567");
}

TEST_F(Listing, NamedIdiom) {
    Word *n = make_fn_node(0);
    n[FNN_LEFT] = 256 + 58;
    Word e = ws_word(sym_lookup(u"half", 4, ET_CHAR16, sym_insert, 0));
    ws_add_ref(e);
    n[FNN_RIGHT] = e;
    EXPECT_EQ(text(n), "     ∇ half←⌊0.5+|     ∇");
}

TEST_F(Listing, Dfn) {
    // A dfn record over the scanned line: the closing brace links to the opening one, and the
    // body start is the record the opening brace links to.
    std::vector<uint8_t> t = scan(U"{⍵+1}");
    Word open = 0, close = 0;
    for (size_t i = 4; i < t.size(); i++) {
        if (t[i] != TK_CONTROL) continue;
        if (t[i - 1] == CTL_LBRACE) open = (Word)i - 1 + TOKEN_LINE_START_OFFSET;
        if (t[i - 1] == CTL_RBRACE_DFN) close = (Word)i - 1 + TOKEN_LINE_START_OFFSET;
    }
    ASSERT_TRUE(open && close);
    Word *line = ws_ptr(reg_ctx.regs[REG_LINE].value);
    uint8_t *c = reinterpret_cast<uint8_t *>(line) + close;
    c[-2] = (uint8_t)(open >> 8);
    c[-1] = (uint8_t)open;
    Word *d = ws_alloc_words(30);
    d[1] = 1;
    d[2] = 0x5145;
    memset(d + 3, 0, 27 * sizeof(Word));
    d[4] = 15;
    d[5] = reg_ctx.regs[REG_LINE].value;
    ws_add_ref(d[5]);
    d[7] = reg_ctx.local_names;
    ws_add_ref(d[7]);
    d[20] = close;
    EXPECT_EQ(text(d), "     ∇ {⍵+1}|     ∇");
}

TEST_F(Listing, ValuesWithoutListingAreNonce) {
    AplErr e = apl_catch([&] { text(disptest_ints({2}, {1, 2})); });
    EXPECT_EQ(e.number, EN_NONCE);
    slot_release(&Rarg());
}

TEST_F(Listing, CorruptBodyIsSystemError) {
    Word *f = function({U"f", U"1"});
    uint8_t *b = reinterpret_cast<uint8_t *>(ws_ptr(f[4]));
    b[24 + 8] = 0;  // line 0 no longer starts with its start byte
    EXPECT_EXIT(text(f), ::testing::ExitedWithCode(3), "466");
    slot_release(&f[4]);
    f[4] = ws_word(disptest_ints({2}, {1, 2}));
    EXPECT_EXIT(text(f), ::testing::ExitedWithCode(3), "466");
    Word hold = ws_word(f);
    ws_release(&hold);
}

// The cursor of line i: the last token byte of the line in a body; a token line has line 0 only.
TEST_F(Listing, LineCursor) {
    Word *f = function({U"R←f X", U"R←X+1", U"R←R×2"});
    LocalRoot held;
    roots_link(&held, ws_word(f));
    detok_listing = DetokListing{&f[4], &f[3], 0, nullptr};
    Word *body = ws_ptr(f[4]);
    for (Word i = 0; i < 3; i++) {
        Word start = fn_line_cursor(i);
        EXPECT_EQ(detok_listing.last, fn_line_end(body, i)) << i;
        EXPECT_EQ(fn_body_bytes(body)[start], TK_LINE_START) << i;
    }
    scan(U"1+2");
    detok_listing = DetokListing{&reg_ctx.regs[REG_LINE].value, &reg_ctx.local_names, 0, nullptr};
    EXPECT_EQ(fn_line_cursor(0), 0);
    EXPECT_EQ(detok_listing.last, tok_byte_count(ws_ptr(reg_ctx.regs[REG_LINE].value)) - 1);
    EXPECT_EXIT(fn_line_cursor(1), ::testing::ExitedWithCode(3), "465");
    Word ints = ws_word(disptest_ints({2}, {1, 2}));
    detok_listing = DetokListing{&ints, &reg_ctx.local_names, 0, nullptr};
    EXPECT_EXIT(fn_line_cursor(0), ::testing::ExitedWithCode(3), "466");
    slot_release(&ints);
    slot_release(&held.value);
    roots_unlink(&held);
}

}  // namespace
