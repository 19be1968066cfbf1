// The detokeniser: spacing re-created from the tokens, stored blank runs, constants in code
// form and their shortening, control-structure indentation across lines, labels, and the
// position it answers for a token (where the error caret goes).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/tokens/scan.h"
#include "core/tokens/tokens.h"
#include "display/channel.h"
#include "display/detok.h"
#include "ide/ideoptions.h"
#include "memory/unicode.h"
#include "memory/util.h"
#include "names/functions/locals.h"
#include "testheap.h"

namespace {

struct Detok : ::testing::Test {
    LocalRoot out;
    void SetUp() override {
        testheap_real_init(64 << 20);
        ws_init_clear();
        ide_options = IDE_OPTIONS_INITIAL;
        roots_link(&out, 0);
    }
    void TearDown() override {
        slot_release(&out.value);
        roots_unlink(&out);
        slot_release(&reg_ctx.regs[REG_LINE].value);
        slot_release(&reg_ctx.local_names);
        ide_options = IDE_OPTIONS_INITIAL;
        EXPECT_TRUE(testheap_walk_ok());
        testheap_real_free();
    }
    // Tokenises s into the current-line register with a fresh name list.
    void scan(const std::u32string &s) {
        slot_release(&reg_ctx.regs[REG_LINE].value);
        slot_release(&reg_ctx.local_names);
        reg_ctx.local_names = ws_word(locals_new(LOCALS_FIRST_ROOM));
        Word *v = ws_alloc_array(ET_CHAR32, 1, (Word)s.size());
        memcpy(ws_array_data(v), s.data(), s.size() * 4);
        Rarg() = ws_word(v);
        ASSERT_EQ(scan_line(nullptr, nullptr), SCAN_OK);
        locals_pop_shadows();
        slot_release(&Rarg());
    }
    // The text of the current line as the detokeniser writes it; *pos gets its answer.
    std::u32string list(Word target = 0, int64_t *pos = nullptr, int *level = nullptr) {
        detok_listing.line_slot = &reg_ctx.regs[REG_LINE].value;
        detok_listing.names_slot = &reg_ctx.local_names;
        detok_listing.last = tok_byte_count(ws_ptr(reg_ctx.regs[REG_LINE].value)) - 1;
        detok_listing.spans = nullptr;
        outbuf_open(&out.value);
        int64_t p = detok_line_out(target, outbuf_reserve, level, 0, 0);
        outbuf_close();
        if (pos) *pos = p;
        Word *a = ws_ptr(out.value);
        return std::u32string(reinterpret_cast<const char32_t *>(ws_array_data(a)),
                              (size_t)ws_array_count(a));
    }
    // Token-byte index of the first byte equal to code.
    Word index_of(uint8_t code) {
        Word *l = ws_ptr(reg_ctx.regs[REG_LINE].value);
        for (Word i = 1; i < tok_byte_count(l); i++)
            if (tok_bytes(l)[i] == code) return i;
        return 0;
    }
};

TEST_F(Detok, SpacingComesFromTheTokens) {
    struct {
        const char32_t *src, *listed;
    } cases[] = {
        {U"R←A+ B", U"R←A+B"},
        {U"R  ←  A  +  B", U"R←A+B"},
        {U"X←1 2 3", U"X←1 2 3"},
        {U"X←'it''s'", U"X←'it''s'"},
        {U"a b 1 'c' d 'e'", U"a b 1 'c'd'e'"},
        {U"X←1   ⍝ note", U"X←1   ⍝ note"},     // the stored blank run stays
        {U"a×b ⋄ c", U"a×b ⋄ c"},
        {U"y←⎕IO+#.a.b", U"y←⎕IO+#.a.b"},
        {U"{⍺⍺ ⍵}", U"{⍺⍺ ⍵}"},
        {U"+.×/1.5 ¯2", U"+.×/1.5 ¯2"},
        {U"1E¯7 0.000001 1E40 1J¯2 1E400", U"1E¯7 0.000001 1E40 1J¯2 1E400"},
    };
    for (auto &c : cases) {
        scan(c.src);
        EXPECT_TRUE(list() == c.listed) << (&c - cases);
    }
}

TEST_F(Detok, ControlStructuresIndentAcrossLines) {
    const char32_t *lines[] = {U":If x", U"y←1", U":Else", U"L1:y←2", U":EndIf", U"z"};
    const char32_t *four[] = {U":If x", U"    y←1", U":Else", U"L1: y←2", U":EndIf", U"z"};
    const char32_t *two[] = {U":If x", U"  y←1", U":Else", U"L1:y←2", U":EndIf", U"z"};
    for (int pass = 0; pass < 2; pass++) {
        if (pass) ide_options.tab_stops = 2;
        int level = 0;
        for (int k = 0; k < 6; k++) {
            scan(lines[k]);
            EXPECT_TRUE(list(0, nullptr, &level) == (pass ? two : four)[k]) << pass << " " << k;
        }
        EXPECT_EQ(level, 0);
    }
}

TEST_F(Detok, LongConstantsShortenByTheSetting) {
    struct {
        int32_t magnitude;  // as the options record holds it
        const char32_t *src, *listed;
    } cases[] = {
        {34, U"1E20", U"100000000000000000000"},
        {10, U"1E20", U"1E20"},
        {10, U"¯123000000000", U"¯1.23E11"},
        {10, U"12345678901", U"12345678901"},   // no zeros to save
        {10, U"10000000000.5", U"10000000000.5"},
        {-1, U"1E17 1E16", U"1E17 10000000000000000"},
    };
    for (auto &c : cases) {
        ide_options.code_e_magnitude = c.magnitude;
        scan(c.src);
        EXPECT_TRUE(list() == c.listed) << (&c - cases);
    }
}

TEST_F(Detok, PositionOfATargetToken) {
    int64_t pos = -1;
    scan(U"1 2+1 2 3");
    EXPECT_TRUE(list(index_of(TK_PLUS), &pos) == U"1 2+1 2 3");
    EXPECT_EQ(pos, 3);
    scan(U"a b");
    list(index_of(TOKEN_FIRST_NAME + 1), &pos);
    EXPECT_EQ(pos, 2);  // after the blank before it
    list(0, &pos);
    EXPECT_EQ(pos, 0);  // no target: before the line
    list(1000, &pos);
    EXPECT_EQ(pos, 3);  // no token there: after the line
    scan(U"x");
    list(index_of(TOKEN_FIRST_NAME), &pos);
    EXPECT_EQ(pos, 0);
}

}  // namespace
