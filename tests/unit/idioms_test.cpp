// The idiom table, its trie and the marks the scanner writes with it: every pattern reached
// through the trie, the phrases that nest or break, and the I-beam list of patterns.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bytecode/idioms.h"
#include "core/tokens/scan.h"
#include "core/tokens/tokens.h"
#include "memory/unicode.h"
#include "memory/util.h"
#include "names/functions/locals.h"
#include "testheap.h"

namespace {

typedef std::vector<int> Bytes;

struct Idioms : ::testing::Test {
    IdiomTrie saved = idiom_trie;
    void SetUp() override {
        testheap_real_init(64 << 20);
        ws_init_clear();
        intr_check = 0;
        intr_pending = 0;
        idiom_trie_build();
    }
    void TearDown() override {
        idiom_trie = saved;  // the scanner's other tests expect the trie they set up
        locals_pop_shadows();
        EXPECT_TRUE(testheap_walk_ok());
        testheap_real_free();
    }
    // The token bytes of s scanned with a fresh name list.
    Bytes scan(const std::u32string &s) {
        slot_release(&reg_ctx.local_names);
        reg_ctx.local_names = ws_word(locals_new(LOCALS_FIRST_ROOM));
        slot_release(&Rarg());
        Word *v = ws_alloc_array(ET_CHAR32, 1, (Word)s.size());
        memcpy(ws_array_data(v), s.data(), s.size() * 4);
        Rarg() = ws_word(v);
        EXPECT_EQ(scan_line(nullptr, nullptr), SCAN_OK);
        Word *l = ws_ptr(reg_ctx.regs[REG_LINE].value);
        const uint8_t *t = tok_bytes(l);
        return Bytes(t, t + tok_byte_count(l));
    }
};

// The node reached by walking the glyphs of p from the root, or -1.
int trie_walk(const char16_t *p) {
    int node = 0;
    for (; *p && node >= 0; p++) {
        const IdiomNode &n = idiom_trie.nodes[node];
        int next = -1;
        for (int k = n.first_child; k < n.first_child + n.child_count; k++)
            if (idiom_trie.nodes[k].glyph == *p) next = k;
        node = next;
    }
    return node;
}

TEST_F(Idioms, TrieHoldsEveryPatternOnce) {
    EXPECT_EQ(idiom_trie.count, 1 + 156);  // the root and the 51 patterns' nodes
    int patterns = 0;
    for (int i = 0; i < IDIOM_COUNT; i++) {
        const char16_t *p = IdiomTable[i].pattern;
        if (!p[0]) continue;
        patterns++;
        int node = trie_walk(p);
        ASSERT_GT(node, 0) << i;
        EXPECT_EQ(idiom_trie.nodes[node].idiom, i);
    }
    EXPECT_EQ(patterns, 51);
    // Children of a node lie together and have distinct glyphs.
    for (int k = 0; k < idiom_trie.count; k++) {
        const IdiomNode &n = idiom_trie.nodes[k];
        for (int a = 0; a < n.child_count; a++)
            for (int b = a + 1; b < n.child_count; b++)
                EXPECT_NE(idiom_trie.nodes[n.first_child + a].glyph,
                          idiom_trie.nodes[n.first_child + b].glyph);
    }
    // Building again gives the same trie.
    idiom_trie_build();
    EXPECT_EQ(idiom_trie.count, 157);
}

TEST_F(Idioms, EntryOutsideTheTableIsNonce) {
    EXPECT_EQ(std::u16string(idiom_entry(58)->pattern), u"⌊Á+");
    EXPECT_EQ(idiom_entry(43)->kind, IDIOM_DFN);
    for (int i : {-1, 61, 255}) {
        AplErr e = apl_catch([&] { idiom_entry(i); });
        EXPECT_EQ(e.number, EN_NONCE) << i;
    }
}

struct MarkCase {
    const char32_t *source;
    Bytes bytes;
};

// Names are 112 and up, ⍴ 32, ⊃ 51, ⌽ 42, , 33, ⌊ 7, + 2, ∧ 16, \ 66, = 21, a constant [i][87];
// a mark is [span][idiom][27] behind the phrase's last token.
const MarkCase MARK_CASES[] = {
    // The third ⍴ breaks the phrase and begins a new one, which the name then ends.
    {U"⍴⍴⍴X", {103, 32, 32, 2, 0, 27, 32, 112}},
    // ⊃⌽ and ⊃⌽, both: the outer mark spans the inner one.
    {U"⊃⌽,X", {103, 51, 42, 2, 11, 27, 33, 6, 13, 27, 112}},
    // 0.5 steps as Á.
    {U"X⌊0.5+Y", {103, 112, 7, 1, 87, 2, 4, 58, 27, 114}},
    {U"X⌊0.50001+Y", {103, 112, 7, 1, 87, 2, 114}},
    // The empty character constant breaks ∧\' '=.
    {U"^\\''=X", {103, 16, 66, 0, 87, 21, 113}},
    // A name inside a phrase breaks it.
    {U"⍴X⍴", {103, 32, 112, 32}},
};

TEST_F(Idioms, ScannerMarksPhrases) {
    for (const MarkCase &c : MARK_CASES) {
        EXPECT_EQ(scan(c.source), c.bytes) << std::u32string(c.source).size();
        locals_pop_shadows();
    }
}

// The recogniser fed as the scanner feeds it: a token's glyphs in turn, ^ as ∧.
TEST_F(Idioms, RecogniserStepsEveryGlyphOfAToken) {
    IdiomCursor c;
    idiom_reset(&c);
    idiom_feed(&c, U'^', 1);
    idiom_feed(&c, U'\\', 2);
    idiom_feed_text(&c, U"' '", 3, 3);
    EXPECT_EQ(idiom_number(&c), -1);
    idiom_feed(&c, U'=', 5);
    EXPECT_EQ(idiom_number(&c), 28);
    EXPECT_EQ(c.start, 1);
    idiom_feed_text(&c, U"⍺⍺", 2, 6);  // breaks the phrase; ⍺ begins none
    EXPECT_EQ(idiom_number(&c), -1);
    EXPECT_EQ(c.start, -1);
}

// ^ steps as ∧, the one-blank constant as its three glyphs. Disabled until the scanner stops
// resetting the recogniser before it feeds a ' ' or '' constant.
TEST_F(Idioms, ScannerMarksPhraseWithOneBlankConstant) {
    EXPECT_EQ(scan(U"^\\' '=X"), (Bytes{103, 16, 66, 0, 87, 21, 5, 28, 27, 113}));
}

TEST_F(Idioms, ListHasEveryPatternWithHalfSpelledOut) {
    idiom_list();
    Word *r = ws_ptr(Rslt());
    ASSERT_EQ(ws_kind(r), BK_NESTED);
    ASSERT_EQ(ws_array_count(r), 51);
    auto item = [&](Word k) {
        Word *a = ws_ptr(ws_array_data(r)[k]);
        std::u32string s;
        for (Word i = 0; i < ws_array_count(a); i++) s += (char32_t)char_at(a, i);
        return s;
    };
    EXPECT_EQ(item(0), U"⍴⍴");
    EXPECT_EQ(item(48), U"⌊0.5+");  // slot 58: ten empty slots lie before it
    EXPECT_EQ(item(50), U"↓⍨←");
    slot_release(&Rslt());
}

}  // namespace
