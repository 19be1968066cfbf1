// The script formatter: nesting levels, outdented statements, comments, functions in their
// canonical form and functions that do not fix.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness.h"
#include "ide/ideoptions.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/unicode.h"
#include "oo/scripthead.h"

namespace {

struct ScriptFormat : ::testing::Test {
    void SetUp() override {
        harness_begin();
        saved_step = ide_options.tab_stops;
        ide_options.tab_stops = 4;
    }
    void TearDown() override {
        ide_options.tab_stops = saved_step;
        harness_end();
    }
    int32_t saved_step = 4;
};

std::vector<std::u32string> format(const std::vector<std::u32string> &lines) {
    LocalRoot v;
    roots_link(&v, ws_word(ws_alloc_array(ET_POINTER, 1, (Word)lines.size())));
    for (size_t i = 0; i < lines.size(); i++) ws_array_data(ws_ptr(v.value))[i] = 0;
    for (size_t i = 0; i < lines.size(); i++)
        ws_array_data(ws_ptr(v.value))[i] = ws_word(pk_vector_from_str32(lines[i].c_str()));
    pi_reg_set(REG_RARG, v.value);
    roots_unlink(&v);
    script_format();
    std::vector<std::u32string> out;
    Word *r = ws_ptr(Rslt());
    for (Word i = 0; i < ws_array_count(r); i++) {
        Word *l = ws_ptr(ws_array_data(r)[i]);
        std::u32string s;
        for (Word k = 0; k < ws_array_count(l); k++) s += (char32_t)char_at(l, k);
        out.push_back(s);
    }
    EXPECT_EQ(harness_drop_direct_calls(), 0);
    return out;
}

TEST_F(ScriptFormat, NestingLevelsAndOutdentedStatements) {
    std::vector<std::u32string> got = format({
        U":Class C",
        U":Field Public x←1",
        U"   ⍝ a comment keeps its place",
        U":Property P",
        U":Access Public",
        U"∇r←get",
        U"r←x",
        U"∇",
        U":EndProperty",
        U":Class Inner",
        U":Implements Constructor",
        U"         y←2",
        U"\t:endclass",
        U"",
        U":EndClass",
    });
    std::vector<std::u32string> want = {
        U":Class C",
        U"    :Field Public x←1",
        U"   ⍝ a comment keeps its place",
        U"    :Property P",
        U"    :Access Public",
        U"        ∇r←get",
        U"         r←x",
        U"        ∇",
        U"    :EndProperty",
        U"    :Class Inner",
        U"    :Implements Constructor",
        U"        y←2",
        U"    :endclass",
        U"",
        U":EndClass",
    };
    EXPECT_EQ(got, want);
}

TEST_F(ScriptFormat, FunctionsTakeTheirCanonicalForm) {
    std::vector<std::u32string> got = format({
        U":Namespace N",
        U"∇ r←f x",
        U":If x",
        U"r←1",
        U":Else",
        U"r←0 ⍝ none",
        U":EndIf",
        U"∇",
        U"g←{",
        U"⍵+1",
        U"}",
        U"h←{⍵}",
        U":EndNamespace",
    });
    ASSERT_EQ(got.size(), 13u);
    EXPECT_EQ(got[1], U"    ∇r←f x");
    EXPECT_EQ(got[2], U"     :If x");
    EXPECT_EQ(got[3], U"         r←1");
    EXPECT_EQ(got[4], U"     :Else");
    EXPECT_EQ(got[7], U"    ∇");
    EXPECT_EQ(got[8], U"     g←{");
    EXPECT_EQ(got[11], U"    h←{⍵}");
    EXPECT_EQ(got[12], U":EndNamespace");
}

TEST_F(ScriptFormat, TextThatDoesNotFixStaysAsItIs) {
    // A del function whose header does not parse, one that never closes, and a dfn that never closes.
    std::vector<std::u32string> broken = {U":Class C", U"∇ r←f x y z", U"r←x", U"∇", U"z←{", U"⍵"};
    std::vector<std::u32string> got = format(broken);
    EXPECT_EQ(got[1], U"∇ r←f x y z");
    EXPECT_EQ(got[2], U"r←x");
    EXPECT_EQ(got[3], U"∇");
    EXPECT_EQ(got[4], U"z←{");
    EXPECT_EQ(got[5], U"⍵");
    std::vector<std::u32string> open = {U":Namespace N", U"∇ r←f", U"r←1"};
    EXPECT_EQ(format(open), open);
    EXPECT_TRUE(format({}).empty());
    // A simple vector is no list of lines: given back as it is.
    pi_reg_set(REG_RARG, ws_word(pk_vector_from_str32(U"abc")));
    script_format();
    EXPECT_EQ(ws_array_count(ws_ptr(Rslt())), 3u);
    EXPECT_EQ(harness_drop_direct_calls(), 0);
}

TEST_F(ScriptFormat, CommentShift) {
    EXPECT_EQ(line_shift_comment(U"    ⍝ note"), U" ⍝ note   ");
    EXPECT_EQ(line_shift_comment(U" ⍝ note"), U" ⍝ note");
    EXPECT_EQ(line_shift_comment(U"  r←1 ⍝ x"), U"  r←1 ⍝ x");
    EXPECT_TRUE(line_is_comment(U"\t ⍝"));
    EXPECT_FALSE(line_is_comment(U"a ⍝"));
}

}  // namespace
