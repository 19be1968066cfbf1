// The script formatter: nesting levels, outdented statements, comments, functions in their
// canonical form and functions that do not fix.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/parseint.h"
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

// The text of an APL expression fixing the lines: ⎕FIX 'a' 'b' … with quotes doubled.
std::u16string fix_expression(const std::vector<std::u32string> &lines) {
    std::u32string e = U"⎕FIX";
    for (const std::u32string &l : lines) {
        e += U" '";
        for (char32_t c : l) e += c == U'\'' ? std::u32string(U"''") : std::u32string(1, c);
        e += U"'";
    }
    std::u16string out;
    for (char32_t c : e) out += (char16_t)c;  // the scripts here hold no characters above 0xFFFF
    return out;
}

// Every script the formatter lays out fixes again, and to the same behaviour: property blocks
// with their statements and accessors indented, numbered properties, nested classes,
// functions with control structures, dfns over several lines, sections.
TEST_F(ScriptFormat, WhatItLaysOutFixesAgain) {
    const struct {
        std::vector<std::u32string> script;
        const char16_t *check;  // an expression run after the fix
        const char *shown;
    } cases[] = {
        {{U":Class Fa", U":Field Public x←5", U":Property P", U":Access Public", U"∇r←get", U"r←x", U"∇",
          U"∇set a", U"x←a.NewValue", U"∇", U":EndProperty", U":EndClass"},
         u"o←⎕NEW Fa ⋄ o.P←7 ⋄ o.P", "7\n"},
        {{U":Class Fb", U":Field v←10 20 30", U":Property Numbered Item", U":Access Public", U"∇r←shape",
          U"r←⍴v", U"∇", U"∇r←get a", U"r←v[a.Indexers]", U"∇", U":EndProperty", U":EndClass"},
         u"(⎕NEW Fb).Item[2 3]", "20 30\n"},
        {{U":Class Fc", U":Class In", U":Field Public Shared k←3", U":EndClass", U"∇r←f x", U":Access Public Shared",
          U":If x>0", U"r←In.k", U":Else", U"r←0", U":EndIf", U"∇", U":EndClass"},
         u"Fc.f 1", "3\n"},
        {{U":Namespace Fd", U":Section one", U"g←{", U"⍺←1", U"⍵≡0:⍺", U"⍺+⍵", U"}", U":EndSection",
          U"h←{⍵×2}", U":EndNamespace"},
         u"(Fd.g 0)(Fd.g 2)(Fd.h 4)", "1 3 8\n"},
    };
    for (const auto &c : cases) {
        std::vector<std::u32string> formatted = format(c.script);
        ASSERT_EQ(formatted.size(), c.script.size());
        const std::vector<std::u32string> *both[] = {&c.script, &formatted};
        for (const std::vector<std::u32string> *lines : both) {
            HarnessRun r = harness_run({fix_expression(*lines), c.check});
            EXPECT_TRUE(r.errors.empty()) << (lines == &formatted ? "formatted " : "as given ") << c.shown;
            EXPECT_EQ(r.output, c.shown);
        }
    }
}

TEST_F(ScriptFormat, CommentShift) {
    EXPECT_EQ(line_shift_comment(U"    ⍝ note"), U" ⍝ note   ");
    EXPECT_EQ(line_shift_comment(U" ⍝ note"), U" ⍝ note");
    EXPECT_EQ(line_shift_comment(U"  r←1 ⍝ x"), U"  r←1 ⍝ x");
    EXPECT_TRUE(line_is_comment(U"\t ⍝"));
    EXPECT_FALSE(line_is_comment(U"a ⍝"));
}

}  // namespace
