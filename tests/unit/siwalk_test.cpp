// State-indicator walks, reports and listing: lines run through the harness leave suspended
// functions on the FrameList, which the walks and the listing then read; dfn frames of the
// hidden range are linked on top by hand, as the frames the model runner will push.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "census.h"
#include "census_test.h"
#include "core/defn.h"
#include "core/dfn/dfn.h"
#include "core/parseint.h"
#include "display/channel.h"
#include "display/display.h"
#include "harness.h"
#include "names/ns.h"
#include "names/silist.h"
#include "names/siwalk.h"
#include "names/symtab.h"

namespace {

struct SiWalk : ::testing::Test {
    void SetUp() override {
        harness_begin();
        harness_capture_channel();
    }
    void TearDown() override {
        harness_release_channel();
        harness_run({u"→", u"→", u"→"});  // whatever is still suspended goes
        EXPECT_EQ(census_faults(), 0);
        harness_end();
    }
    // The plain listing of the state indicator as UTF-32 text.
    std::u32string listing() {
        harness_channel_text.clear();
        si_each_frame(si_list_plain, nullptr);
        listing_finish();
        return harness_channel_text;
    }
    // The names ⎕SI (or ⎕XSI) gives now, one per line.
    std::string names(bool full) {
        full ? quad_xsi() : quad_si();
        Word *r = ws_ptr(Rslt());
        std::string out;
        for (Word i = 0; i < ws_array_count(r); i++) {
            Word *v = ws_ptr(ws_array_data(r)[i]);
            const char16_t *c = reinterpret_cast<const char16_t *>(ws_array_data(v));
            for (Word k = 0; k < ws_array_count(v); k++) out += (char)c[k];
            out += ";";
        }
        slot_release(&Rslt());
        return out;
    }
    Word stack_rows() {
        quad_stack();
        Word rows = ws_ptr(Rslt())[3];
        slot_release(&Rslt());
        return rows;
    }
};

// A dfn frame with the flags, linked on top of the FrameList by hand.
Word *push_dfn_frame(Word flags) {
    Word *d = ws_alloc_words(DFN_WORDS);
    memset(d + 3, 0, (DFN_WORDS - 3) * sizeof(Word));
    d[1] = 1;
    d[2] = DFN_TYPE;
    d[DFN_COUNT] = DFN_COUNT_WORD;
    d[DFN_FLAGS] = flags;
    d[DFN_NEXT] = reg_ctx.frame_list;  // takes over the list's reference
    reg_ctx.frame_list = ws_word(d);
    return d;
}
void pop_dfn_frame() {
    Word *d = pi_top_frame();
    Word holder = reg_ctx.frame_list;
    reg_ctx.frame_list = d[DFN_NEXT];
    d[DFN_NEXT] = 0;
    slot_release(&holder);
}

const std::vector<std::u16string> Suspend = {
    u"⎕FX 'f' 'a←1' 'b←2' '÷0'",
    u"f",
};

TEST_F(SiWalk, SuspendedFunctionListsWithItsLineAndMark) {
    harness_run(Suspend);
    EXPECT_EQ(listing(), U"#.f[3]*\n");
    EXPECT_EQ(names(false), "f;");
    EXPECT_EQ(names(true), "#.f;");
    EXPECT_EQ(stack_rows(), 3);  // the "*" row, f, the base
}

TEST_F(SiWalk, FunctionRunningInAnotherSpaceShowsThatSpace) {
    harness_run({u"'ns' ⎕NS ''"});
    harness_run(Suspend);
    // The frame says f was called while ns was current.
    Word *f = pi_top_frame();
    ASSERT_EQ(frame_class(f), FC_FN);
    Word ns = ws_word(ns_space_of(harness_symbol(u"ns")[SYM_VALUE]));
    Word saved = f[FN_FRAME_SPACE];
    ws_add_ref(ns);
    f[FN_FRAME_SPACE] = ns;
    f[2] = (f[2] & ~(Word)0xFF0) | (Word)FNF_RUNNING << 4;
    std::u32string text = listing();
    f = pi_top_frame();
    f[2] = (f[2] & ~(Word)0xFF0) | (Word)FNF_SUSPENDED << 4;
    f[FN_FRAME_SPACE] = saved;
    slot_release(&ns);
    EXPECT_EQ(text, U"[#.ns] #.f[3]\n");
}

TEST_F(SiWalk, PositionTexts) {
    struct Case {
        Word line;
        int suspended;
        const char32_t *text;
    };
    const Case cases[] = {{2, 0, U"{}[2]"}, {12345, 0, U"{}[12345]"}, {0, 1, U"{}[0]*"}};
    for (const Case &c : cases) {
        harness_channel_text.clear();
        si_list_new_line(0);
        si_list_position(nullptr, c.line, c.suspended);
        listing_finish();
        EXPECT_EQ(harness_channel_text, std::u32string(c.text) + U"\n") << c.line;
    }
}

TEST_F(SiWalk, OwnerSpaceInFullNames) {
    harness_run({u"'a' ⎕NS ''", u"a.⎕FX 'r←f' 'r←⎕XSI'", u"⎕FX 'r←g' 'r←a.f'"});
    HarnessRun r = harness_run({u"g"});
    EXPECT_EQ(r.output, " #.a.f  #.g \n");
}

TEST_F(SiWalk, SuspendedTwiceListsBothLevels) {
    harness_run(Suspend);
    harness_run({u"f"});
    EXPECT_EQ(listing(), U"#.f[3]*\n#.f[3]*\n");
    EXPECT_EQ(names(false), "f;f;");
    EXPECT_EQ(stack_rows(), 5);
    si_lines(1);
    EXPECT_EQ(ws_array_count(ws_ptr(Rslt())), 1);  // the limit stops the count
    slot_release(&Rslt());
}

TEST_F(SiWalk, HiddenDfnRangeGivesNoEntries) {
    harness_run(Suspend);
    // Frames: a visible dfn on top, then a model dfn opening a hidden range over another dfn,
    // closed by f, whose frame carries bit 16.
    Word *f = pi_top_frame();
    f[2] |= SI_REOPEN;
    push_dfn_frame(0);
    push_dfn_frame(DFNF_MODEL);
    push_dfn_frame(0);
    EXPECT_EQ(names(false), ";f;");
    EXPECT_EQ(stack_rows(), 4);  // the visible dfn, f's two rows, the base
    EXPECT_EQ(listing(), U"#.{}[0]\n#.f[3]*\n");
    pop_dfn_frame();
    pop_dfn_frame();
    pop_dfn_frame();
    pi_top_frame()[2] &= ~SI_REOPEN;
    // A dfn frame that is not a level (DFNF_DROP) is passed over.
    push_dfn_frame(DFNF_DROP);
    EXPECT_EQ(names(false), "f;");
    pop_dfn_frame();
}

TEST_F(SiWalk, MarkTablesNumberTheirEntriesInOrder) {
    EXPECT_EQ(si_mark_entry(SIM_SERVICE, 0x47), 0);
    EXPECT_EQ(si_mark_entry(SIM_FN, 9), 24);
    EXPECT_EQ(si_mark_entry(SIM_BASE, 0), 28);
    EXPECT_EQ(si_mark_entry(SIM_EXTERNAL, 65), 31);
    EXPECT_EQ(si_mark_entry(SIM_FN, 5), -1);
    EXPECT_EQ(si_mark_entries(), 32);
    EXPECT_EQ(std::u16string(si_mark_text(27)), u"⍎");
}

// The listing writer: tab stops every 8 columns, lines of ⎕PW.
TEST_F(SiWalk, ListingWriterPadsAndWraps) {
    const size_t pw = (size_t)disp_read_pw();
    const char16_t *ab = u"ab";
    listing_put_item(nullptr, ET_CHAR16, 0, LPI_START);
    EXPECT_EQ(listing_put_item(ab, ET_CHAR16, 2, LPI_PAD_AFTER), 8);
    EXPECT_EQ(listing_put_item(ab, ET_CHAR16, 1, LPI_PAD_BEFORE), 17);
    listing_finish();
    EXPECT_EQ(harness_channel_text, U"ab              a\n");
    // An item longer than the room starts an indented line and is cut to the room there.
    harness_channel_text.clear();
    std::u16string longer(pw + 20, u'x');
    listing_put_item(nullptr, ET_CHAR16, 0, LPI_START);
    listing_put_item(u"ab", ET_CHAR16, 2, 0);
    listing_put_item(longer.data(), ET_CHAR16, (int64_t)longer.size(), LPI_INDENT);
    listing_finish();
    std::u32string want = U"ab\n        " + std::u32string(pw - 8, U'x') + U"\n";
    EXPECT_EQ(harness_channel_text, want);
    // Without a limit nothing wraps; a pad that does not fit ends the line instead.
    harness_channel_text.clear();
    listing_put_item(nullptr, ET_CHAR16, 0, LPI_START | LPI_NO_LIMIT);
    listing_put_item(longer.data(), ET_CHAR16, (int64_t)longer.size(), 0);
    listing_finish();
    EXPECT_EQ(harness_channel_text, std::u32string(pw + 20, U'x') + U"\n");
    harness_channel_text.clear();
    std::u16string nearly(pw - 2, u'y');
    listing_put_item(nullptr, ET_CHAR16, 0, LPI_START);
    listing_put_item(nearly.data(), ET_CHAR16, (int64_t)nearly.size(), LPI_PAD_AFTER);
    listing_put_item(ab, ET_CHAR16, 2, 0);
    listing_finish();
    EXPECT_EQ(harness_channel_text, std::u32string(pw - 2, U'y') + U"\nab\n");
}

TEST_F(SiWalk, StateErrors) {
    HarnessError e = harness_error(u"⎕STATE 1");
    EXPECT_EQ(e.number, 11u);
    EXPECT_EQ(e.source, "siwalk");
    EXPECT_EQ(e.line, 912);
    e = harness_error(u"⎕STATE 2 2⍴'ab'");
    EXPECT_EQ(e.number, 4u);
    EXPECT_EQ(e.line, 914);
}

// The reports at the top level, where their results are empty and take the shared empty text as
// prototype, and from inside a defined function and a dfn, across a heap moved at every
// allocation (an empty ⎕SI kept the prototype it read before allocating the result).
TEST_F(SiWalk, ReportsAcrossAMovingHeap) {
    harness_run({u"⎕FX 'r←t' 'r←⎕SI ⎕XSI ⎕NSI ⎕LC'", u"d←{⎕SI ⎕XSI ⎕NSI ⎕LC}", u"⎕FX 'r←u' 'r←d 0'"});
    census_expect_same_when_shifted({u"⎕THIS ⋄ ⍴⎕SI", u"⍴⎕XSI", u"⍴⎕NSI", u"⍴⎕LC", u"t", u"d 0", u"u",
                                     u"{⎕SI ⎕NSI ⎕LC}¨1 2"},
                                    10);
    EXPECT_EQ(harness_run({u"⍴¨⎕SI ⎕XSI ⎕NSI ⎕LC"}).output, " 0  0  0  0 \n");
}

// ⎕STATE fills its Boolean-valued items after allocating the later ones: a compaction in between
// must not squeeze them to bits under the bytes it then writes (the flags read all zero).
TEST_F(SiWalk, StateAcrossAMovingHeap) {
    harness_run({u"⎕FX 'r←h1' 'r←h2'", u"⎕FX 'r←h2;v' 'v←5' 'r←⎕STATE ''v'''", u"v←'old'",
                 u"⎕FX 'r←o1' 'r←o2'", u"⎕FX 'r←o2;o1' 'o1←0' 'r←⎕STATE ''o1'''"});
    census_expect_same_when_shifted({u"h1", u"o1"}, 10);
    EXPECT_EQ(harness_run({u"h1", u"o1"}).output, " 1 0  0 0  2   old  \n 1 0  2 0  3   ∇o1  \n");
}

}  // namespace
