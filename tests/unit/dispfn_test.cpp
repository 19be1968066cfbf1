// Display of values that are not arrays: function nodes of primitives, operators, system
// functions, idioms and bound forms; namespace references with their names, display forms and
// the null object; such values as items of nested arrays.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bytecode/idioms.h"
#include "core/parse.h"
#include "core/tokens/tokens.h"
#include "display/dispfn.h"
#include "display/display.h"
#include "census_test.h"
#include "disptest.h"
#include "harness.h"
#include "memory/pockutil.h"
#include "memory/unicode.h"
#include "memory/util.h"
#include "names/ns.h"
#include "names/symtab.h"
#include "sysfns/sysnames.h"

namespace {

using Rows = std::vector<std::string>;

struct DispFn : ::testing::Test {
    void SetUp() override {
        testheap_real_init(64 << 20);
        ws_init_clear();
        intr_weak = 0;
        base_frame = reg_ctx.frame_list;
    }
    Word base_frame = 0;
    void TearDown() override {
        EXPECT_EQ(reg_ctx.frame_list, base_frame) << "a work frame was left";
        EXPECT_TRUE(testheap_walk_ok());
        testheap_real_free();
    }
};

Word *node(Word left, Word code, Word right) {
    Word *n = make_fn_node(code);
    n[FNN_LEFT] = left;
    n[FNN_RIGHT] = right;
    return n;
}

// A counted reference to the symbol of the name.
Word counted_symbol(const std::u16string &name) {
    Word e = ws_word(harness_insert_symbol(name));
    ws_add_ref(e);
    return e;
}

// The code of a system function's name, and its display.
Word sysfn_code(std::u16string *name) {
    for (int k = 0; k < 128; k++) {
        const char16_t *t = sysname_text(k, SYSNAME_FN);
        if (t && *t) {
            *name = t;
            return 239 - k;
        }
    }
    return 0;
}

TEST_F(DispFn, FunctionNodes) {
    std::u16string sysname;
    Word sys = sysfn_code(&sysname);
    ASSERT_NE(sys, 0);
    std::string sys_text = disptest_utf8(std::u32string(sysname.begin(), sysname.end()));  // "⎕" and the name
    struct Case {
        const char *name;
        Word left, code, right;
        Rows rows;
    };
    const Case cases[] = {
        {"a primitive assigned", TK_PLUS, 0, 0, {"+"}},
        {"a primitive wrapped", 0, TK_PLUS, 0, {"+"}},
        {"reduction", TK_PLUS, TK_SLASH, 0, {"+/"}},
        {"inner product", TK_PLUS, TK_DOT, TK_TIMES, {"+.×"}},
        {"a fork of primitives", TK_MINUS, TK_PLUS, TK_TIMES, {"-+×"}},
        {"an idiom", 256 + 58, 0, 0, {"⌊0.5+"}},
        {"a system function", sys, 0, 0, {sys_text}},
        {"the variant operator", TK_PLUS, 252, 0, {"+⍠"}},
        {"an instance shows as a dot", TK_PLUS, 183, TK_TIMES, {"+.×"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(disptest_format(node(c.left, c.code, c.right), DM_RESULT), c.rows);
    }
}

TEST_F(DispFn, NodesWithValuesAsFields) {
    // A bound search form and the composition it stands for show alike.
    Word *a = disptest_ints({3}, {2, 3, 4});  // one reference for each node below
    ws_add_ref(ws_word(a));
    ws_add_ref(ws_word(a));
    EXPECT_EQ(disptest_format(node(ws_word(a), TK_JOT, TK_IOTA), DM_RESULT), Rows{" 2 3 4 ∘⍳"});
    EXPECT_EQ(disptest_format(node(ws_word(a), 256 + 31, 0), DM_RESULT), Rows{" 2 3 4 ∘⍳"});
    EXPECT_EQ(disptest_format(node(ws_word(a), 256 + 32, 0), DM_RESULT), Rows{"∊∘ 2 3 4 "});
    // A named idiom inside an array: ∇ and the name.
    Word *named = node(256 + 43, 0, counted_symbol(u"sort"));
    EXPECT_EQ(disptest_format(disptest_nested({1}, {named}), DM_RESULT), Rows{" ∇sort "});
}

TEST_F(DispFn, FieldsWithoutADisplayAreNonce) {
    for (Word code : {(Word)317, (Word)511, (Word)13}) {
        Word *n = node(TK_PLUS, code, 0);
        AplErr e = apl_catch([&] { disptest_format(n, DM_RESULT); });
        EXPECT_EQ(e.number, EN_NONCE) << code;
        slot_release(&Rarg());
    }
}

TEST_F(DispFn, NamespaceReferences) {
    Word root = root_slot(RT_ROOT_SPACE);
    ASSERT_NE(ns_space_of(root), nullptr);
    Word *kid = ns_create(harness_insert_symbol(u"kid"));  // named in # and current under it
    Word kid_ref = ns_space_of(ws_word(kid))[NS_OWN_REF];
    ws_add_ref(root);
    EXPECT_EQ(disptest_format(ws_ptr(root), DM_RESULT), Rows{"#"});
    ws_add_ref(kid_ref);
    EXPECT_EQ(disptest_format(ws_ptr(kid_ref), DM_RESULT), Rows{"#.kid"});
    ws_add_ref(kid_ref);
    ws_add_ref(root);
    EXPECT_EQ(disptest_format(disptest_nested({2}, {ws_ptr(root), ws_ptr(kid_ref)}), DM_RESULT),
              Rows{" #  #.kid "});
    // ⎕DF's form stands for the name; the null object has its own text.
    kid[NS_DISPLAY] = ws_word(disptest_chars("[a kid]"));
    ws_add_ref(kid_ref);
    EXPECT_EQ(disptest_format(ws_ptr(kid_ref), DM_RESULT), Rows{"[a kid]"});
    slot_release(&kid[NS_DISPLAY]);
    kid[NS_FLAGS] |= NSF_NULL;
    ws_add_ref(kid_ref);
    EXPECT_EQ(disptest_format(ws_ptr(kid_ref), DM_RESULT), Rows{"[Null]"});
    kid[NS_FLAGS] &= ~NSF_NULL;
    Word hold = ws_word(kid);
    ws_release(&hold);
}

// References shown while the heap moves at every allocation: the space is found again after
// the .NET bridge has looked for its type, which pushes a frame (in a small workspace the old
// place of the space may no longer be mapped).
TEST(DispFnShifted, NamespaceReferencesAcrossAMovingHeap) {
    harness_begin(2 << 20);
    census_expect_same_when_shifted({u"#", u"n←⎕NS '' ⋄ n", u"⍕#", u"a←⎕NS¨2⍴⊂'' ⋄ a", u"n.⎕DF 'shown' ⋄ n (⊂#)"}, 5);
    harness_end();
}

TEST_F(DispFn, OtherRecordsAreDomainErrors) {
    Word *r = frame_new(0x33, 6, 0);
    AplErr e = apl_catch([&] { disptest_format(r, DM_RESULT); });
    EXPECT_EQ(e.number, EN_DOMAIN);
    slot_release(&Rarg());
}

TEST_F(DispFn, SessionShowsFunctionsAsLines) {
    EXPECT_EQ(disptest_session(node(TK_PLUS, TK_DOT, TK_TIMES)), "+.×\n");
}

}  // namespace
