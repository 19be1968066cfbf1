// The key operator: operand recognition from the dfn's tokens, the stored model texts, group
// numbering (exact and tolerant), and the fast paths against each other and against plain
// expectations through session lines.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "census.h"
#include "core/parseint.h"
#include "core/tokens/tokens.h"
#include "harness.h"
#include "memory/pockutil.h"
#include "memory/walks/wscheck.h"
#include "memory/acc.h"
#include "names/functions/rundfn.h"
#include "names/symtab.h"
#include "operators/key/key.h"
#include "operators/key/key_internal.h"
#include "sysfns/sysvar.h"
#include "testheap.h"

namespace {

struct Key : ::testing::Test {
    void SetUp() override { harness_begin(); }
    void TearDown() override {
        EXPECT_EQ(harness_drop_direct_calls(), 0);
        harness_end();
    }
    static std::string shown(const std::vector<std::u16string> &lines) {
        HarnessRun r = harness_run(lines);
        for (const HarnessError &e : r.errors)
            ADD_FAILURE() << "error " << e.number << " " << e.source << " " << e.line;
        return r.output;
    }
    // The operand assigned to f by the line, as the recogniser reads it.
    static KeyOperand recognised(const std::u16string &line) {
        HarnessRun r = harness_run({line});
        EXPECT_TRUE(r.errors.empty());
        Word *s = harness_symbol(u"f");
        EXPECT_NE(s, nullptr);
        return key_recognise(s[SYM_VALUE]);
    }
    // key_group_ids on the value of x placed in Larg: the ids and the count.
    static std::vector<int64_t> group_ids(uint64_t *count) {
        Word x = harness_symbol(u"x")[SYM_VALUE];
        ws_add_ref(x);
        Larg() = x;
        *count = key_group_ids();
        std::vector<int64_t> ids;
        Word *z = ws_ptr(Rslt());
        for (Word i = 0; i < ws_array_count(z); i++) ids.push_back(key_id_at(z, i));
        return ids;
    }
};

// UTF-8 of a line (the characters of APL are all in the basic plane).
std::string utf8_of(const std::u16string &s) {
    std::string out;
    for (char16_t c : s) {
        if (c < 0x80) {
            out += (char)c;
        } else if (c < 0x800) {
            out += (char)(0xC0 | c >> 6);
            out += (char)(0x80 | (c & 0x3F));
        } else {
            out += (char)(0xE0 | c >> 12);
            out += (char)(0x80 | ((c >> 6) & 0x3F));
            out += (char)(0x80 | (c & 0x3F));
        }
    }
    return out;
}

TEST_F(Key, RecogniserReadsOneStatementForms) {
    struct {
        std::u16string line;
        int selector, fn, form;
    } cases[] = {
        {u"f←{≢⍵}", TK_TALLY, 0, KEY_PLAIN},
        {u"f←{≢ ⍵}", TK_TALLY, 0, KEY_PLAIN},
        {u"f←{⍺,≢⍵}", TK_TALLY, 0, KEY_CATENATED},
        {u"f←{⍺(≢⍵)}", TK_TALLY, 0, KEY_PAIRED},
        {u"f←{⊂⍵}", TK_ENCLOSE, 0, KEY_PLAIN},
        {u"f←{+/⍵}", TK_SLASH, TK_PLUS, KEY_PLAIN},
        {u"f←{+⌿⍵}", TK_SLASH_BAR, TK_PLUS, KEY_PLAIN},
        {u"f←{⍺,⌈⌿⍵}", TK_SLASH_BAR, TK_CEILING, KEY_CATENATED},
        {u"f←{⍺(⌊/⍵)}", TK_SLASH, TK_FLOOR, KEY_PAIRED},
        {u"f←{≢∪⍵}", TK_UNION, TK_TALLY, KEY_PLAIN},
        {u"f←{⍺,≢∪⍵}", TK_UNION, TK_TALLY, KEY_CATENATED},
        {u"f←⊢∘≢", TK_TALLY, 0, KEY_PLAIN},
        {u"f←⊢∘(+/)", TK_SLASH, TK_PLUS, KEY_PLAIN},
        {u"f←⊢∘⊂", TK_ENCLOSE, 0, KEY_PLAIN},
        // Not recognised: two statements, a guard, names, other shapes, ⊂ with ⍺.
        {u"f←{x←⍵ ⋄ ≢x}", 0, 0, KEY_PLAIN},
        {u"f←{⍵:≢⍵ ⋄ 0}", 0, 0, KEY_PLAIN},
        {u"f←{≢⍺}", 0, 0, KEY_PLAIN},
        {u"f←{⍺,⊂⍵}", 0, 0, KEY_PLAIN},
        {u"f←{1+≢⍵}", 0, 0, KEY_PLAIN},
        {u"f←{⍺}", 0, 0, KEY_PLAIN},
        {u"f←{⍵,≢⍵}", 0, 0, KEY_PLAIN},
    };
    for (auto &c : cases) {
        KeyOperand op = recognised(c.line);
        EXPECT_EQ(op.selector, c.selector) << utf8_of(c.line);
        if (c.selector) {
            EXPECT_EQ(op.fn, c.fn) << utf8_of(c.line);
            EXPECT_EQ(op.form, c.form) << utf8_of(c.line);
        }
    }
    // Of the primitives only ⊣ selects a fast path (≢⌸ applies ≢ to ⍺ and ⍵); ⊢∘⊣ none.
    EXPECT_EQ(key_recognise(TK_LEFT).selector, TK_LEFT);
    EXPECT_EQ(key_recognise(TK_TALLY).selector, 0);
    EXPECT_EQ(key_recognise(TK_ENCLOSE).selector, 0);
    EXPECT_EQ(key_recognise(KEY_IDIOM_ALPHA_OMEGA).selector, (int)KEY_IDIOM_ALPHA_OMEGA);
    EXPECT_EQ(recognised(u"f←⊢∘⊣").selector, 0);
}

TEST_F(Key, ModelTextsAreStoredAsWritten) {
    EXPECT_STREQ(KEY_GENERAL_M, "{  ⍺⍺{⍺ ⍺⍺ ⍵}{↑ (⊂[1↓⍳⍴⍴⍵](i=⍳≢⍵)⌿⍵) ⍺⍺¨ (2≠/¯1,i[j])⊂         j←⍋i⊣⎕dr i←⍳⍨⍵        }⍵}");
    EXPECT_STREQ(KEY_GENERAL_M_ML, "{  ⍺⍺{⍺ ⍺⍺ ⍵}{↑ (⊂[1↓⍳⍴⍴⍵](i=⍳≢⍵)⌿⍵) ⍺⍺¨ (2≠/¯1,i[j])⊂         j←⍋i⊣⎕dr i←⍳⍨⍵ ⊣ ⎕ml←1}⍵}");
    EXPECT_STREQ(KEY_GENERAL_D, "{⍺ ⍺⍺{⍺ ⍺⍺ ⍵}{↑ (⊂[1↓⍳⍴⍴⍺](i=⍳≢⍺)⌿⍺) ⍺⍺¨ (2≠/¯1,i[j])⊂[⎕io]⍵⌷⍨⊂j←⍋i⊣⎕dr i←⍳⍨⍺        }⍵}");
    EXPECT_STREQ(KEY_GENERAL_D_ML, "{⍺ ⍺⍺{⍺ ⍺⍺ ⍵}{↑ (⊂[1↓⍳⍴⍴⍺](i=⍳≢⍺)⌿⍺) ⍺⍺¨ (2≠/¯1,i[j])⊂[⎕io]⍵⌷⍨⊂j←⍋i⊣⎕dr i←⍳⍨⍺ ⊣ ⎕ml←1}⍵}");
    EXPECT_STREQ(KEY_ENCLOSE_D, "{(2≠/¯1,i[j])⊂[⎕io]⍵⌷⍨⊂j←⍋i⊣⎕dr i←⍳⍨⍺        }");
    EXPECT_STREQ(KEY_ENCLOSE_D_ML, "{(2≠/¯1,i[j])⊂[⎕io]⍵⌷⍨⊂j←⍋i⊣⎕dr i←⍳⍨⍺ ⊣ ⎕ml←1}");
    EXPECT_STREQ(KEY_PAIRS_M, "{(∪⍵),⍪ {⊂⍵}⌸⍵}");
    EXPECT_STREQ(KEY_PAIRS_CELLS_D, "{(⊂[1↓⍳⍴⍴⍺]⍺⌿⍨(⍳≢⍺)=⍺⍳⍺),⍪⍺{⊂⍵}⌸⍵}");
    EXPECT_STREQ(KEY_COUNT_CAT_CELLS, "{( ⍺⌿⍨(⍳≢⍺)=⍺⍳⍺),⍪⍺{≢⍵}⌸⍵}");
}

TEST_F(Key, GroupIdsInOrderOfFirstAppearance) {
    struct {
        std::u16string setup;
        std::vector<int64_t> ids;
        uint64_t count;
    } cases[] = {
        {u"x←'babca'", {0, 1, 0, 2, 1}, 3},
        {u"x←'b' 'a' 'b' 'c' 'a'", {0, 1, 0, 2, 1}, 3},
        {u"x←0⍴0", {}, 0},
        // The walk compares with the group's first key, not from neighbour to neighbour.
        {u"⎕CT←1E¯10 ⋄ x←1 1.00000000006 1.00000000012", {0, 0, 1}, 2},
        {u"⎕CT←1E¯10 ⋄ x←1 1.0000000000001 3", {0, 0, 1}, 2},
        {u"⎕CT←0 ⋄ x←1 1.0000000000001 3", {0, 1, 2}, 3},
        {u"⎕CT←1E¯10 ⋄ x←3 1⍴1 1.0000000000001 3", {0, 0, 1}, 2},
        {u"⎕CT←1E¯10 ⋄ x←3 2⍴1.5 2 1.5 2 3 4", {0, 0, 1}, 2},
        {u"⎕CT←1E¯14 ⋄ x←2 3 2 1 3", {0, 1, 0, 2, 1}, 3},
    };
    for (auto &c : cases) {
        harness_run({c.setup});
        uint64_t count;
        std::vector<int64_t> ids = group_ids(&count);
        EXPECT_EQ(ids, c.ids) << utf8_of(c.setup);
        EXPECT_EQ(count, c.count) << utf8_of(c.setup);
        if (c.count == 0) {
            EXPECT_EQ(Rslt(), reg_ctx.shared_scalars[2]);
        }
        EXPECT_EQ(harness_drop_direct_calls(), 0);
    }
    // ⎕IO does not change the ids.
    for (const char16_t *io : {u"⎕IO←0 ⋄ x←'babca'", u"⎕IO←1 ⋄ x←'babca'"}) {
        harness_run({io});
        uint64_t count;
        EXPECT_EQ(group_ids(&count), (std::vector<int64_t>{0, 1, 0, 2, 1}));
        EXPECT_EQ(harness_drop_direct_calls(), 0);
    }
}

TEST_F(Key, NanToleranceCountsAsNonzero) {
    // APL cannot assign a NaN to ⎕CT; the cell is set directly. A NaN tolerance takes the
    // tolerant walk, under which nothing equals a NaN-scaled difference but equal keys.
    harness_run({u"x←1 1.0000000000001 1"});
    Word *cell = sysvar_cell(SVN_CT);
    slot_release(cell);
    *cell = ws_word(pk_float_scalar(std::nan("")));
    EXPECT_TRUE(key_tolerant(ET_DOUBLE));
    uint64_t count;
    EXPECT_EQ(group_ids(&count), (std::vector<int64_t>{0, 1, 0}));
    EXPECT_EQ(harness_drop_direct_calls(), 0);
}

// The distinct-count kernels against a plain count, on every pair of narrow widths: the hash
// kernel on all of them, the bit matrix on its own.
TEST_F(Key, DistinctKernelsOnEveryNarrowWidthPair) {
    const char16_t *const of_width[] = {u"?300⍴5", u"250+?300⍴5", u"1E5+?300⍴5"};
    const char16_t *const values_of_width[] = {u"?300⍴7", u"250+?300⍴7", u"1E5+?300⍴7"};
    const int widths[] = {1, 2, 4};
    for (int a = 0; a < 3; a++) {
        for (int b = 0; b < 3; b++) {
            harness_run({u"x←" + std::u16string(of_width[a]), u"y←" + std::u16string(values_of_width[b])});
            Word *x = ws_ptr(harness_symbol(u"x")[SYM_VALUE]), *y = ws_ptr(harness_symbol(u"y")[SYM_VALUE]);
            ASSERT_EQ(key_cell_width(x), (Word)widths[a]);
            ASSERT_EQ(key_cell_width(y), (Word)widths[b]);
            // The expected counts, groups in order of first appearance.
            std::vector<int64_t> order;
            std::vector<std::vector<int64_t>> seen;
            for (Word i = 0; i < 300; i++) {
                int64_t k = pk_item_as_int(x, i, 0), v = pk_item_as_int(y, i, 0);
                size_t g = 0;
                while (g < order.size() && order[g] != k) g++;
                if (g == order.size()) order.push_back(k), seen.emplace_back();
                bool found = false;
                for (int64_t w : seen[g]) found = found || w == v;
                if (!found) seen[g].push_back(v);
            }
            int d = widths[a], f = widths[b];
            for (int kernel = 0; kernel < 2; kernel++) {
                if (kernel == 1 && !(d <= 2 && f <= 2 && d + f <= 3)) continue;
                for (int form : {KEY_PLAIN, KEY_CATENATED}) {
                    Larg() = harness_symbol(u"x")[SYM_VALUE];
                    Rarg() = harness_symbol(u"y")[SYM_VALUE];
                    ws_add_ref(Larg());
                    ws_add_ref(Rarg());
                    EXPECT_EQ(kernel ? key_count_distinct_bitmap(form, d, f) : key_count_distinct_hash(form, d, f), 1);
                    Word *z = ws_ptr(Rslt());
                    ASSERT_EQ(ws_array_count(z), (Word)(order.size() * (form == KEY_PLAIN ? 1 : 2)));
                    for (size_t g = 0; g < order.size(); g++) {
                        if (form == KEY_PLAIN) {
                            EXPECT_EQ(pk_item_as_int(z, (int64_t)g, -1), (int64_t)seen[g].size()) << d << f << kernel;
                        } else {
                            EXPECT_EQ(pk_item_as_int(z, 2 * (int64_t)g, -1), order[g]) << d << f << kernel;
                            EXPECT_EQ(pk_item_as_int(z, 2 * (int64_t)g + 1, -1), (int64_t)seen[g].size());
                        }
                    }
                    EXPECT_EQ(harness_drop_direct_calls(), 0);
                }
            }
        }
    }
}

// Edge cases of the fast paths: what they answer directly, and where they decline.
TEST_F(Key, FastPathEdges) {
    // A key matrix without columns: one group of every key.
    EXPECT_EQ(shown({u"(5 0⍴0){≢⍵}⌸⍳5"}), "5\n");
    // {⊂⍵}⌸ on a matrix of doubles declines to the general model.
    harness_run({u"x←3 2⍴1.5 2 1.5 2 3 4"});
    Rarg() = harness_symbol(u"x")[SYM_VALUE];
    ws_add_ref(Rarg());
    EXPECT_EQ(key_index_groups(), 0);
    EXPECT_EQ(harness_drop_direct_calls(), 0);
    // Boolean values of 5 columns decline; of 8 they reduce.
    for (const char16_t *y : {u"y←3 5⍴1 0 1", u"y←3 8⍴1 0 1"}) {
        harness_run({u"x←'aba'", y});
        Larg() = harness_symbol(u"x")[SYM_VALUE];
        Rarg() = harness_symbol(u"y")[SYM_VALUE];
        ws_add_ref(Larg());
        ws_add_ref(Rarg());
        EXPECT_EQ(key_reduce_groups(KEY_PLAIN, TK_OR), y[4] == u'8' ? 1 : 0) << utf8_of(y);
        EXPECT_EQ(harness_drop_direct_calls(), 0);
    }
    // Values without items decline: the general model answers.
    harness_run({u"x←'aba' ⋄ y←3 0⍴0"});
    Larg() = harness_symbol(u"x")[SYM_VALUE];
    Rarg() = harness_symbol(u"y")[SYM_VALUE];
    ws_add_ref(Larg());
    ws_add_ref(Rarg());
    EXPECT_EQ(key_reduce_groups(KEY_PLAIN, TK_PLUS), 0);
    EXPECT_EQ(harness_drop_direct_calls(), 0);
}

// Every fast path against the general model (key_force_model), over key types, value types and
// operand forms, empty keys and values without items included: the two must agree on the value
// (≡) or raise the same error.
struct KeyDifferential : Key {
    void TearDown() override {
        key_force_model = 0;
        Key::TearDown();
    }
    int cases = 0;
    std::u16string keys_text, values_text;  // what k and v hold, for the messages
    // Runs the call both ways; a mismatch names the call.
    void compare(const std::u16string &call) {
        cases++;
        key_force_model = 0;
        HarnessRun fast = harness_run({u"fast←" + call});
        key_force_model = 1;
        HarnessRun model = harness_run({u"model←" + call});
        key_force_model = 0;
        auto error_of = [](const HarnessRun &r) {
            return r.errors.empty() ? std::string("none")
                                    : std::to_string(r.errors[0].number) + " " + r.errors[0].source + " " +
                                          std::to_string(r.errors[0].line);
        };
        std::string fe = error_of(fast), me = error_of(model);
        if (fast.errors.empty() != model.errors.empty() ||
            (!fast.errors.empty() && fast.errors[0].number != model.errors[0].number)) {
            ADD_FAILURE() << "MISMATCH " << utf8_of(call) << " k←" << utf8_of(keys_text) << " v←" << utf8_of(values_text) << " | fast error: " << fe << " | model error: " << me;
            return;
        }
        if (!fast.errors.empty()) return;
        HarnessRun same = harness_run({u"(fast≡model),(⍴⍴fast)≡⍴⍴model"});
        if (same.output != "1 1\n") ADD_FAILURE() << "MISMATCH " << utf8_of(call) << " k←" << utf8_of(keys_text) << " v←" << utf8_of(values_text) << " | values differ";
    }
};

TEST_F(KeyDifferential, FastPathsAgreeWithTheGeneralModel) {
    // Seven major cells each; the matrices repeat rows of a smaller one.
    const char16_t *const keys[] = {
        u"1 0 1 1 0 0 1",
        u"(3 8⍴1 0 1 1 0 0 1 0 0 1)[1 2 1 3 2 1 3;]",
        u"(3 16⍴1 0 1 1 0 0 1 0 0 1 1)[1 2 1 3 2 1 3;]",
        u"¯5 100 ¯5 7 100 ¯5 7",
        u"¯300 1000 ¯300 7 1000 ¯300 7",
        u"'abacbac'",
        u"'⍺⍵⍺⍳⍵⍺⍳'",
        u"100000 ¯200000 100000 7 ¯200000 100000 7",
        u"1.5 ¯2.5 1.5 7 ¯2.5 1.5 7",
        u"1 1.00000000000001 1 2 1.00000000000001 3 2",
        u"1J2 3J¯1 1J2 7 3J¯1 1J2 7",
        u"dec",
        u"'ab' (1 2) 'ab' 3 (1 2) 'ab' 3",
        u"(3 3⍴'abcxyzabd')[1 2 1 3 2 1 3;]",
        u"(3 2⍴1.5 2 3 4 5 6)[1 2 1 3 2 1 3;]",
        u"(3 2⍴1 2 300 4 5 6)[1 2 1 3 2 1 3;]",
        u"7 0⍴0",
    };
    const char16_t *const values[] = {
        u"3 ¯1 4 1 ¯5 9 2",
        u"300 ¯1000 4 1 5 9 2",
        u"1E6 ¯1 4 1E6 5 9 2",
        u"1.5 2 ¯3.25 1.5 0.5 9 2",
        u"1 0 1 1 0 1 0",
        u"'abcdefa'",
        u"'⍺⍵⍺⍳⍵⍺⍳'",
        u"1J1 2 1J1 3 2 1J1 0",
        u"7 2⍴⍳14",
        u"7 3⍴1.5 2 ¯3 4.25",
        u"7 8⍴1 0 0 1 1",
        u"7 5⍴1 0 0 1",
        u"(1 2) 'a' (1 2) 3 'a' 4 (1 2)",
        u"7 0⍴0",
    };
    const char16_t *const operands[] = {
        u"{≢⍵}", u"{⍺,≢⍵}", u"{⍺(≢⍵)}", u"{⊂⍵}", u"⊢∘≢", u"⊢∘⊂", u"⊣", u"{⍺}", u"{⍺⍵}",
        u"{+⌿⍵}", u"{⍺,+⌿⍵}", u"{⍺(+⌿⍵)}", u"{+/⍵}", u"{⍺,+/⍵}", u"{⌈⌿⍵}", u"{⌊/⍵}",
        u"{⍺,⌈/⍵}", u"{⍺(⌊⌿⍵)}", u"{∨⌿⍵}", u"{∧/⍵}", u"{=⌿⍵}", u"{≠/⍵}", u"⊢∘(+/)",
        u"⊢∘(⌈⌿)", u"{≢∪⍵}", u"{⍺,≢∪⍵}", u"{⍺(≢∪⍵)}",
    };
    harness_run({u"⎕FR←1287", u"dec←1.5 ¯2.5 1.5 7 ¯2.5 1.5 7", u"⎕FR←645"});
    EXPECT_EQ(shown({u"⎕DR dec"}), "1287\n");
    for (const char16_t *k : keys) {
        harness_run({u"k←" + std::u16string(k), u"k0←(0,1↓⍴k)⍴k"});
        keys_text = k;
        for (const char16_t *f : operands) {
            compare(std::u16string(f) + u"⌸k");
            compare(std::u16string(f) + u"⌸k0");
            for (const char16_t *v : values) {
                harness_run({u"v←" + std::u16string(v), u"v0←(0,1↓⍴v)⍴v"});
                values_text = v;
                compare(u"k" + std::u16string(f) + u"⌸v");
                compare(u"k0" + std::u16string(f) + u"⌸v0");
            }
        }
    }
    // Index origin 0 and migration level 3 change the index groups and the models' texts.
    for (const char16_t *setting : {u"⎕IO←0", u"⎕ML←3"}) {
        harness_run({setting});
        for (const char16_t *k : keys) {
            harness_run({u"k←" + std::u16string(k), u"v←7 2⍴⍳14"});
            keys_text = k;
            values_text = u"7 2⍴⍳14";
            for (const char16_t *f : {u"{⊂⍵}", u"{⍺⍵}", u"{⍺,≢⍵}", u"{⍺,+⌿⍵}"}) {
                compare(std::u16string(f) + u"⌸k");
                compare(u"k" + std::u16string(f) + u"⌸v");
            }
        }
        harness_run({u"⎕IO←1 ⋄ ⎕ML←1"});
    }
    EXPECT_EQ(harness_drop_direct_calls(), 0);
}

}  // namespace
