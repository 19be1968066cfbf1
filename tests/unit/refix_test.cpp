// Re-fixing a function in place from its own source (fn_refix_in_place): the block keeps its
// identity and its line marks, a source that no longer fixes changes nothing, errors come back
// from the fixer's own line, dfns borrow a name for the while, constants keep their
// representation, and the copy walk rebuilds tokens of another form.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "bytecode/bc.h"
#include "census_test.h"
#include "core/defn.h"
#include "core/dfn/dfn.h"
#include "core/parseint.h"
#include "err.h"
#include "harness.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "names/symtab.h"
#include "sysfns/ibeam/ibeam.h"
#include "sysfns/sysvar.h"
#include "testtext.h"

namespace {

std::vector<std::u32string> whole_source;  // when not empty: the source instead

struct Refix : CensusLines {
    void TearDown() override {
        fn_refix_source_hook = nullptr;
        whole_source.clear();
        CensusLines::TearDown();
    }
};

// The hook's edit: line `line` of the source replaced by `text` (appended when past the end).
int edit_line = 0;
std::u32string edit_text;
std::u32string seen_first;

std::u32string line_of(Word lines, Word i) {
    Word *v = ws_ptr(ws_array_data(ws_ptr(lines))[i]);
    const char32_t *c = reinterpret_cast<const char32_t *>(ws_array_data(v));
    return std::u32string(c, c + ws_array_count(v));
}

Word *char32_vector(const std::u32string &t) {
    Word *v = ws_alloc_array(ET_CHAR32, 1, (Word)t.size());
    std::copy(t.begin(), t.end(), reinterpret_cast<char32_t *>(ws_array_data(v)));
    return v;
}

Word *char32_lines(const std::vector<std::u32string> &lines) {
    Word *out = ws_alloc_array(ET_POINTER, 1, (Word)lines.size());
    for (size_t i = 0; i < lines.size(); i++) ws_array_data(out)[i] = 0;
    for (size_t i = 0; i < lines.size(); i++) ws_array_data(out)[i] = ws_word(char32_vector(lines[i]));
    return out;
}

void replace_line(Word *lines) {
    seen_first = line_of(*lines, 0);
    if (!whole_source.empty()) {
        slot_release(lines);
        *lines = ws_word(char32_lines(whole_source));
        return;
    }
    Word n = ws_array_count(ws_ptr(*lines));
    Word m = edit_line < n ? n : edit_line + 1;
    Word *out = ws_alloc_array(ET_POINTER, 1, m);
    for (Word i = 0; i < m; i++) {
        Word item = i == edit_line ? ws_word(char32_vector(edit_text)) : ws_array_data(ws_ptr(*lines))[i];
        if (i != edit_line) ws_add_ref(item);
        ws_array_data(out)[i] = item;
    }
    slot_release(lines);
    *lines = ws_word(out);
}

void edit(int line, const std::u32string &text) {
    whole_source.clear();
    edit_line = line;
    edit_text = text;
    fn_refix_source_hook = replace_line;
}

void raise_in_hook(Word *) { err_raise(EN_DOMAIN, 0, 0, "test", 1); }

// A defined function keeps its block: another name and a derived function see the new body;
// the stop and trace marks stay while the line count stays; compiled code goes first.
TEST_F(Refix, DefinedFunctionKeepsItsBlock) {
    EXPECT_EQ(harness_shown({u"_←⎕FX 'r←f x' 'r←x+1' 'r←r'", u"1 ⎕STOP 'f'", u"2 ⎕TRACE 'f'",
                             u"g←f", u"h←f¨"}),
              "");
    Word *s = harness_symbol(u"f");
    Word fn = s[SYM_VALUE];
    Word old_body = ws_ptr(fn)[FNH_BODY];
    bc_compile_fn(fn, 0, 0, 0, 0);
    edit(1, U"r←x+10");
    fn_refix_in_place(&s[SYM_VALUE]);
    EXPECT_EQ(s[SYM_VALUE], fn);
    EXPECT_EQ(bc_code_of(fn), 0);
    Word *body = ws_ptr(ws_ptr(fn)[FNH_BODY]);
    EXPECT_NE(ws_word(body), old_body);
    EXPECT_EQ(fn_line_entry(body, 1) & LINE_SETTINGS, LINE_STOP);
    EXPECT_EQ(fn_line_entry(body, 2) & LINE_SETTINGS, LINE_TRACE);
    EXPECT_EQ(seen_first, U"r←f x");
    fn_refix_source_hook = nullptr;
    for (Word i = 0; i < 3; i++) fn_set_line_entry(body, i, fn_line_entry(body, i) & ~LINE_SETTINGS);
    EXPECT_EQ(harness_shown({u"g 1", u"h 1 2"}), "11\n11 12\n");
    // One more line: the marks of the old lines do not move to the new ones.
    fn_set_line_entry(body, 1, fn_line_entry(body, 1) | LINE_STOP);
    edit(3, U"r←r");
    fn_refix_in_place(&s[SYM_VALUE]);
    body = ws_ptr(ws_ptr(fn)[FNH_BODY]);
    EXPECT_EQ(fn_line_count(body), 4);
    EXPECT_EQ(fn_line_entry(body, 1) & LINE_SETTINGS, 0u);
}

// Under compiler mode value 1 the re-fixed function is compiled again.
TEST_F(Refix, CompilerModeCompilesAgain) {
    EXPECT_EQ(harness_shown({u"_←⎕FX 'r←f x' 'r←x+1'"}), "");
    Word fn = harness_value(u"f");
    Word option = root_slot(RT_OPTION_WORD);
    root_slot(RT_OPTION_WORD) = option | 1 << 1;
    fn_refix_in_place(&harness_symbol(u"f")[SYM_VALUE]);
    root_slot(RT_OPTION_WORD) = option;
    EXPECT_NE(bc_code_of(fn), 0);
    EXPECT_EQ(harness_shown({u"f 1"}), "2\n");
}

// Tokens of the kept form, and a source that no longer fixes (a header the definer refuses,
// as after a change of the tokeniser), leave the function as it was.
TEST_F(Refix, UnfixableOrKeptLeavesTheFunction) {
    EXPECT_EQ(harness_shown({u"_←⎕FX 'r←f x' 'r←x+1'"}), "");
    Word *s = harness_symbol(u"f");
    Word fn = s[SYM_VALUE], body = ws_ptr(fn)[FNH_BODY];
    edit(0, U"r←1 2");
    fn_refix_in_place(&s[SYM_VALUE]);
    EXPECT_EQ(ws_ptr(s[SYM_VALUE])[FNH_BODY], body);
    edit(1, U"r←x+2");
    ws_ptr(body)[2] |= FNB_FORM_KEPT << FNB_FORM_SHIFT;
    fn_refix_in_place(&s[SYM_VALUE]);
    EXPECT_EQ(ws_ptr(s[SYM_VALUE])[FNH_BODY], body);
    fn_refix_source_hook = nullptr;
    EXPECT_EQ(harness_shown({u"f 1"}), "2\n");
}

// A suspended call keeps the tokens its cursor points into: the function is left alone.
TEST_F(Refix, SuspendedFunctionIsLeftAlone) {
    EXPECT_EQ(harness_shown({u"_←⎕FX 'r←f x' 'r←÷x'", u"f 0"}), "error 11\n");
    Word *s = harness_symbol(u"f");
    Word body = ws_ptr(s[SYM_VALUE])[FNH_BODY];
    edit(1, U"r←x");
    fn_refix_in_place(&s[SYM_VALUE]);
    EXPECT_EQ(ws_ptr(s[SYM_VALUE])[FNH_BODY], body);
    fn_refix_source_hook = nullptr;
    EXPECT_EQ(harness_shown({u"→", u"f 2"}), "0.5\n");
}

// An error inside the fix puts registers 0-10, the frame list and ⎕FR back and comes again
// from the fixer's line.
TEST_F(Refix, ErrorIsSignalledAgain) {
    EXPECT_EQ(harness_shown({u"_←⎕FX 'r←f x' 'r←x+1'"}), "");
    Word *s = harness_symbol(u"f");
    Word marker = ws_word(pk_int_scalar(7));
    reg_ctx.regs[REG_WORK + 3].value = marker;
    Word frames = reg_ctx.frame_list, fr = *sysvar_cell(SVN_FR);
    fn_refix_source_hook = raise_in_hook;
    err_main_started = 1;  // the error takes the road of a running session
    uint32_t en = err_guarded([&] { fn_refix_in_place(&s[SYM_VALUE]); });
    err_main_started = 0;
    EXPECT_EQ(en, (uint32_t)EN_DOMAIN);
    EXPECT_EQ(std::string(err_last.source), "iofun");
    EXPECT_EQ(err_last.line, 1206);
    EXPECT_EQ(reg_ctx.regs[REG_WORK + 3].value, marker);
    EXPECT_EQ(reg_ctx.frame_list, frames);
    EXPECT_EQ(*sysvar_cell(SVN_FR), fr);
    slot_release(&reg_ctx.regs[REG_WORK + 3].value);
    fn_refix_source_hook = nullptr;
    EXPECT_EQ(harness_shown({u"f 1"}), "2\n");
}

// Constants are read again in the representation they were made in, whatever ⎕FR is now.
TEST_F(Refix, ConstantsKeepTheirRepresentation) {
    EXPECT_EQ(harness_shown({u"⎕FR←1287", u"_←⎕FX 'r←d' 'r←0.1'", u"⎕FR←645",
                             u"_←⎕FX 'r←b' 'r←0.1'", u"⎕FR←1287"}),
              "");
    fn_refix_in_place(&harness_symbol(u"b")[SYM_VALUE]);
    EXPECT_EQ(harness_shown({u"⎕FR←645"}), "");
    fn_refix_in_place(&harness_symbol(u"d")[SYM_VALUE]);
    EXPECT_EQ(harness_shown({u"⎕DR d", u"⎕DR b", u"⎕FR"}), "1287\n645\n645\n");
}

// A re-fix that makes a value of another kind is system error 170.
TEST_F(Refix, AnotherKindIsSystemError) {
    EXPECT_EQ(harness_shown({u"_←⎕FX 'r←f x' 'r←x+1'"}), "");
    Word *s = harness_symbol(u"f");
    edit(0, U"");
    whole_source = {U"f←{⍵", U"}"};
    EXPECT_EXIT(fn_refix_in_place(&s[SYM_VALUE]), ::testing::ExitedWithCode(3), "170");
}

// A named dfn keeps its block; one without a name borrows the first name of the table for the
// fix and gives it back; one holding a word in its name slot without the mark is left alone.
TEST_F(Refix, Dfns) {
    EXPECT_EQ(harness_shown({u"_←⎕FX 'f←{' '⍵+1' '}'", u"g←f"}), "");
    Word *s = harness_symbol(u"f");
    Word fn = s[SYM_VALUE];
    ASSERT_EQ(pi_kind(ws_ptr(fn)[DFN_LINE]), BK_RAW);
    Word line = ws_ptr(fn)[DFN_LINE];
    edit(1, U"⍵+2");
    fn_refix_in_place(&s[SYM_VALUE]);
    EXPECT_EQ(s[SYM_VALUE], fn);
    EXPECT_NE(ws_ptr(fn)[DFN_LINE], line);
    EXPECT_EQ(seen_first, U"f←{");
    fn_refix_source_hook = nullptr;
    EXPECT_EQ(harness_shown({u"f 1", u"g 1"}), "3\n2\n");  // g was named by a copy of its own

    s = harness_symbol(u"f");
    fn = s[SYM_VALUE];
    Word *d = ws_ptr(fn);
    Word name = d[DFN_NAME];
    d[DFN_NAME] = 0;
    d[DFN_FLAGS] &= ~DFNF_NAMED;
    edit(1, U"⍵+3");
    fn_refix_in_place(&s[SYM_VALUE]);
    d = ws_ptr(fn);
    EXPECT_EQ(d[DFN_NAME], 0);
    EXPECT_EQ(d[DFN_FLAGS] & DFNF_NAMED, 0);
    EXPECT_NE(seen_first.find(U"←{"), std::u32string::npos);
    EXPECT_NE(seen_first[0], U'#');  // a name a header can hold
    fn_refix_source_hook = nullptr;
    EXPECT_EQ(harness_shown({u"f 1"}), "4\n");

    d[DFN_NAME] = name;  // the name without its mark: an owner the re-fix leaves alone
    line = d[DFN_LINE];
    edit(1, U"⍵+4");
    fn_refix_in_place(&s[SYM_VALUE]);
    EXPECT_EQ(ws_ptr(fn)[DFN_LINE], line);
    ws_ptr(fn)[DFN_FLAGS] |= DFNF_NAMED;
}

// Copying a function whose tokens are of another form rebuilds them in the receiving space.
TEST_F(Refix, CopyRebuildsOtherForms) {
    sysvar_make_value(SVN_SE);
    char t[] = "/tmp/refix_test_XXXXXX";
    std::string dir = mkdtemp(t);
    std::u16string file = ascii_u16("'" + dir + "/w'");
    EXPECT_EQ(harness_shown({u"a←5", u"_←⎕FX 'r←f x' 'r←x+a'"}), "");
    Word body = ws_ptr(harness_value(u"f"))[FNH_BODY];
    ws_ptr(body)[2] |= (Word)1 << FNB_FORM_SHIFT;
    EXPECT_FALSE(fn_tokens_current(harness_value(u"f")));
    EXPECT_EQ(harness_shown({u"r←⎕SAVE " + file, u"_←⎕EX 'f'", u"a←10", u"'f' ⎕CY " + file, u"f 1"}),
              "11\n");
    Word copied = harness_value(u"f");
    ASSERT_EQ(pi_kind(copied), BK_FNBODY);
    EXPECT_NE(ws_ptr(copied)[FNH_BODY], body);
    EXPECT_TRUE(fn_tokens_current(copied));
    // A derived function copied alone: its defined operand is rebuilt too.
    EXPECT_EQ(harness_shown({u"h←f¨", u"body←1", u"r←⎕SAVE " + file}), "");
    body = ws_ptr(ws_ptr(harness_value(u"h"))[FNN_LEFT])[FNH_BODY];
    ws_ptr(body)[2] |= (Word)1 << FNB_FORM_SHIFT;
    EXPECT_EQ(harness_shown({u"r←⎕SAVE " + file, u"_←⎕EX 'h' 'f'", u"'h' ⎕CY " + file, u"h 1 2"}), "11 12\n");
    copied = harness_value(u"h");
    ASSERT_EQ(pi_kind(copied), BK_FNNODE);
    EXPECT_TRUE(fn_tokens_current(ws_ptr(copied)[FNN_LEFT]));
    EXPECT_NE(ws_ptr(ws_ptr(copied)[FNN_LEFT])[FNH_BODY], body);
    std::string cmd = "rm -rf '" + dir + "'";
    EXPECT_EQ(system(cmd.c_str()), 0);
}

}  // namespace
