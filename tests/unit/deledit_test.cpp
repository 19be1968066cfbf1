// The ∇ line editor: prompts, line numbers and the character line edit, and the editor run
// through the evaluator's harness against a scripted reader that records what stands
// pre-typed in term_line at each read and what is written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cmdline.h"
#include "core/defn.h"
#include "core/parseint.h"
#include "core/tokens/scan.h"
#include "display/display.h"
#include "err.h"
#include "harness.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/util.h"
#include "names/functions/locals.h"
#include "names/symtab.h"
#include "session.h"
#include "session/console.h"
#include "session/deledit.h"

namespace {

std::vector<std::u32string> deledit_script;  // the lines typed, or a marker
size_t deledit_next;
std::vector<std::u32string> deledit_pretyped;  // term_line at each read
std::vector<int64_t> deledit_cursor;           // its cursor at each read
std::vector<int32_t> deledit_widths;           // ⎕PW and ⎕PP at each read
std::u32string deledit_written;
InputLine deledit_input;

const std::u32string DELEDIT_INTERRUPT = U"<interrupt>";
const std::u32string DELEDIT_INTERRUPT_SHOWING = U"<interrupt while showing>";
const std::u32string DELEDIT_WS_FULL = U"<ws full>";

InputLine *deledit_reader() {
    deledit_pretyped.emplace_back(term_line.text, (size_t)term_line.length);
    deledit_cursor.push_back(term_line.cursor);
    deledit_widths.push_back(disp_read_pw());
    deledit_widths.push_back(disp_read_pp());
    if (deledit_next >= deledit_script.size()) {
        // End of input would end the process in script mode: abandon the edit instead.
        ADD_FAILURE() << "the editor read past its script";
        err_raise(EN_EOF_INTERRUPT, 0, 0, "test", 2);
    }
    std::u32string typed = deledit_script[deledit_next++];
    if (typed == DELEDIT_INTERRUPT) {
        // What the console reader does with the quit code.
        term_line_reset();
        input_channel.writer(13);
        err_raise(EN_INPUT_INTERRUPT, 0, 0, "aplio", 322);
    }
    if (typed == DELEDIT_WS_FULL) err_raise(EN_WS_FULL, 0, 0, "test", 1);
    if (typed == DELEDIT_INTERRUPT_SHOWING) {
        intr_weak = 1;
        typed = U"[⎕]";
    }
    for (char32_t c : typed) term_line.text[term_line.cursor++] = c;
    if (term_line.cursor > term_line.length) term_line.length = term_line.cursor;
    deledit_input = {term_line.text, term_line.length};
    return &deledit_input;
}

void deledit_writer(char32_t c) { deledit_written += c == 13 ? U'\n' : c; }

// Installs the scripted channel with the lines to type; the terminal's behaviour (prompts
// written) unless script is set.
struct DelEditChannel {
    InputChannel saved = input_channel;
    int saved_script = script_mode;
    DelEditChannel(std::vector<std::u32string> lines, int script = 0) {
        deledit_script = std::move(lines);
        deledit_next = 0;
        deledit_pretyped.clear();
        deledit_cursor.clear();
        deledit_widths.clear();
        deledit_written.clear();
        input_channel = {deledit_reader, deledit_writer};
        script_mode = script;
        term_line_reset();
    }
    ~DelEditChannel() {
        input_channel = saved;
        script_mode = saved_script;
        term_line_reset();
    }
};

// Line symbols with a value left in the current space.
int deledit_line_symbols() {
    int n = 0;
    for (Word *e = sym_next(nullptr); e; e = sym_next(e)) {
        if (!e[SYM_VALUE]) continue;
        char16_t first = sym_name_wide(e) ? *static_cast<const char16_t *>(sym_name(e))
                                          : *static_cast<const uint8_t *>(sym_name(e));
        n += first >= u'0' && first <= u'9';
    }
    return n;
}

TEST(DelEdit, PromptTexts) {
    struct Case {
        const char *number;
        std::u32string prompt;
    } cases[] = {
        {"0000.0000", U"[0]  "},     {"0012.0000", U"[12] "},         {"0001.5000", U"[1.5]"},
        {"0000.5000", U"[.5] "},     {"0999.0000", U"[999]"},         {"1000.0000", U"[1000]      "},
        {"0001.2500", U"[1.25]      "}, {"0000.0025", U"[.0025]     "},
    };
    for (const Case &c : cases) {
        char32_t out[12];
        int width = del_prompt_text(c.number, out);
        EXPECT_EQ(std::u32string(out, (size_t)width), c.prompt) << c.number;
    }
}

TEST(DelEdit, LineNumbersAdvanceByTheirLastDecimal) {
    struct Case {
        const char *from, *to;
    } cases[] = {
        {"0001.0000", "0002.0000"}, {"0001.5000", "0001.6000"}, {"0001.2500", "0001.2600"},
        {"0009.0000", "0010.0000"}, {"0001.9000", "0002.0000"}, {"0000.0009", "0000.0010"},
        {"9999.0000", "9999.0000"},
    };
    for (const Case &c : cases) {
        char n[DEL_NUMBER_CHARS + 1];
        memcpy(n, c.from, sizeof n);
        del_advance(n);
        EXPECT_STREQ(n, c.to) << c.from;
    }
}

class DelEditor : public ::testing::Test {
protected:
    void SetUp() override {
        harness_begin();
        harness_run({u"⎕FX 'z←dbl y' 'z←y+y'"});
    }
    void TearDown() override {
        EXPECT_EQ(deledit_line_symbols(), 0);
        harness_end();
    }
};

TEST_F(DelEditor, CharacterLineEdit) {
    struct Case {
        std::u32string old;
        int64_t column, width;
        std::vector<std::u32string> edits;
        std::u32string line;    // pre-typed after the edit
        int64_t cursor;
        bool take_now;
        std::u32string written;
    } cases[] = {
        // / deletes, a blank keeps.
        {U"abcd", 1, 80, {U"/ /"}, U"bd", 2, false, U"bd"},
        // A digit opens blanks before the character; the caret goes back to the gap.
        {U"abcd", 1, 80, {U" 2"}, U"a  bcd", 1, false, U"a  bcd\b\b\b\b\b"},
        {U"abcd", 1, 80, {U" B"}, U"a" + std::u32string(10, U' ') + U"bcd", 1, false,
         U"a" + std::u32string(10, U' ') + U"bcd" + std::u32string(13, U'\b')},
        // The caret column: the edit line starts under it.
        {U"abcd", 3, 80, {U"/"}, U"abd", 3, false, U"  abd"},
        // "," inserts, shows the line and edits it again from the insertion point.
        {U"abcd", 1, 80, {U"  ,XY", U""}, U"abXYcd", 6, false, U"abXYcd\n  abXYcd"},
        // "." inserts and takes the line at once when no gap was opened.
        {U"abcd", 1, 80, {U"  .XY"}, U"abXYcd", 6, true, U""},
        {U"abcd", 1, 80, {U" 2.XY"}, U"a  bXYcd", 1, false, U"a  bXYcd" + std::u32string(7, U'\b')},
        // Wider than the limit: nothing pre-typed.
        {U"abcd", 1, 5, {U" 9"}, U"", 0, false, U""},
    };
    for (size_t k = 0; k < sizeof cases / sizeof cases[0]; k++) {
        const Case &c = cases[k];
        DelEditChannel channel(c.edits);
        del_pretyped = del_take_now = false;
        del_line_edit(c.old, c.column, c.width);
        EXPECT_EQ(std::u32string(term_line.text, (size_t)term_line.length), c.line) << k;
        EXPECT_EQ(term_line.cursor, c.cursor) << k;
        EXPECT_EQ(del_take_now, c.take_now) << k;
        EXPECT_EQ(del_pretyped, !c.line.empty()) << k;
        EXPECT_EQ(deledit_written, c.written) << k;
        EXPECT_EQ(deledit_next, c.edits.size()) << k;
        del_pretyped = del_take_now = false;
    }
}

TEST_F(DelEditor, PromptsAndListingAtATerminal) {
    DelEditChannel channel({U"[⎕]∇"});
    HarnessRun r = harness_run({u"⎕PW←300", u"∇dbl", u"⎕PW ⎕PP"});
    // The prompt of the line after the last, in its field of 5.
    ASSERT_EQ(deledit_pretyped.size(), 1u);
    EXPECT_EQ(deledit_pretyped[0], U"[2]  ");
    EXPECT_EQ(deledit_cursor[0], 5);
    EXPECT_EQ(deledit_written, U"[2]  [0]  z←dbl y\n[1]  z←y+y\n");
    // ⎕PW capped at 255 and ⎕PP 34 while the editor runs; both back afterwards.
    EXPECT_EQ(deledit_widths, (std::vector<int32_t>{255, 34}));
    EXPECT_EQ(r.output, "300 10\n");
    EXPECT_TRUE(r.errors.empty());
}

TEST_F(DelEditor, ScriptModePretypesWithoutWriting) {
    DelEditChannel channel({U"[1.25]z←0", U"[3⎕0]", U"", U"[⎕1]", U"[1⎕2]", U"  /", U"∇"}, 1);
    harness_run({u"∇dbl"});
    ASSERT_EQ(deledit_pretyped.size(), 7u);
    EXPECT_EQ(deledit_pretyped[1], U"[1.26]      ");
    // [3⎕0] with no line 3 pre-types the prompt only; the plain line stays at [3].
    EXPECT_EQ(deledit_pretyped[2], U"[3]  ");
    EXPECT_EQ(deledit_pretyped[3], U"[3]  ");
    // [1⎕2]: the caret under column 2 of the line shown, then the edited line pre-typed.
    EXPECT_EQ(deledit_pretyped[5], U" ");
    EXPECT_EQ(deledit_pretyped[6], U"[1] z←y+y");
    EXPECT_EQ(deledit_written, U"[1]  z←y+y\n[1.25]      z←0\n[1]  z←y+y\n");
}

TEST_F(DelEditor, WholeLinePretypedForEditing) {
    DelEditChannel channel({U"[1⎕0]", U"∇"}, 1);
    harness_run({u"∇dbl", u"dbl 4"});
    ASSERT_EQ(deledit_pretyped.size(), 2u);
    EXPECT_EQ(deledit_pretyped[1], U"[1]  z←y+y");
    EXPECT_EQ(deledit_cursor[1], 10);
    EXPECT_EQ(deledit_written, U"");
}

TEST_F(DelEditor, TooManyNamesAtTheCloseKeepsTheEdit) {
    // 30 lines of 140 names each: every line fits a name list of its own, the function not.
    std::vector<std::u32string> lines;
    for (int i = 0; i < 30; i++) {
        std::u32string line = U"z←";
        for (int j = 0; j < 140; j++) {
            std::string name = " n" + std::to_string(i) + "x" + std::to_string(j);
            line.append(name.begin(), name.end());
        }
        lines.push_back(line);
    }
    lines.push_back(U"∇");
    lines.push_back(U"[1∆30]∇");
    DelEditChannel channel(lines, 1);
    HarnessRun r = harness_run({u"∇dbl", u"⍴⎕NR 'dbl'"});
    EXPECT_EQ(deledit_written, U"too many names\n");
    EXPECT_EQ(deledit_next, lines.size());
    // The header and the last line: the workspace's squeeze may have narrowed the stored texts
    // meanwhile, and they still read back whole.
    EXPECT_EQ(r.output, "2\n");
}

TEST_F(DelEditor, RecallStartsALineEdit) {
    DelEditChannel channel({U")", U"/", U"", U"[2∆]∇"});
    harness_run({u"∇dbl"});
    ASSERT_EQ(deledit_pretyped.size(), 4u);
    EXPECT_EQ(deledit_pretyped[1], U"");  // the edit line under column 1
    EXPECT_EQ(deledit_pretyped[2], U" dbl");  // the ∇ statement as the detokeniser writes it
    EXPECT_EQ(deledit_written.substr(0, 11), U"[2]  ∇ dbl\n");
}

TEST_F(DelEditor, InterruptsPromptAgainAtTheSameLine) {
    DelEditChannel channel({U"[5]", DELEDIT_INTERRUPT, DELEDIT_INTERRUPT_SHOWING, U"∇"});
    HarnessRun r = harness_run({u"∇dbl"});
    ASSERT_EQ(deledit_pretyped.size(), 4u);
    EXPECT_EQ(deledit_pretyped[1], U"[5]  ");
    EXPECT_EQ(deledit_pretyped[2], U"[5]  ");
    EXPECT_EQ(deledit_pretyped[3], U"[5]  ");
    // The reader ends its line; a line being shown ends in "...".
    EXPECT_EQ(deledit_written, U"[2]  [5]  \n[5]  ...\n[5]  ");
    EXPECT_EQ(intr_weak, 0);
    EXPECT_TRUE(r.errors.empty());
}

TEST_F(DelEditor, ErrorAbandonsTheEdit) {
    DelEditChannel channel({U"[1]z←0", DELEDIT_WS_FULL});
    HarnessRun r = harness_run({u"∇dbl", u"⎕PW ⎕PP", u"⎕CR 'dbl'"});
    ASSERT_EQ(r.errors.size(), 1u);
    EXPECT_EQ(r.errors[0].number, (uint32_t)EN_WS_FULL);
    // The settings are back, the function is as it was, and no line symbol is left.
    EXPECT_EQ(r.output, "76 10\nz←dbl y\nz←y+y  \n");
    EXPECT_EQ(deledit_line_symbols(), 0);
}

TEST_F(DelEditor, CallersLineAndNamesStay) {
    DelEditChannel channel({U"[⎕]", U"∇"}, 1);
    pi_reg_set(REG_RARG, ws_word(pk_vector_from_str32(U"∇dbl")));
    ASSERT_EQ(host_tokenise_line(), SCAN_OK);
    Word line = reg_ctx.regs[REG_LINE].value, names = reg_ctx.local_names;
    del_open();
    EXPECT_EQ(deledit_next, 2u);
    EXPECT_EQ(reg_ctx.regs[REG_LINE].value, line);
    EXPECT_EQ(reg_ctx.local_names, names);
    slot_release(&reg_ctx.regs[REG_LINE].value);
    locals_release();
    EXPECT_EQ(harness_drop_direct_calls(), 0);
}

TEST_F(DelEditor, ExplodeRefusesWhatItCannotEdit) {
    DelEditChannel channel({});
    pi_reg_set(REG_RARG, ws_word(pk_vector_from_str32(U"abc")));
    EXPECT_FALSE(del_explode());
    EXPECT_EQ(Rarg(), 0u);
    EXPECT_EQ(deledit_written, U"sorry this editor can't cope with this function\n");
    EXPECT_EQ(harness_drop_direct_calls(), 0);
}

}  // namespace
