// Text values of GUI properties: lengths and conversions to UTF-16 (buffers cut, never
// overrun), the converted vector, items, numbers, multi-strings back to APL, and the checks of
// Caption, Text, Items, SelItems and SelText with their errors from "textproc".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/textconv.h"
#include "err.h"
#include "gui/guiobj.h"
#include "harness.h"
#include "memory/regs.h"
#include "memory/walks/wscheck.h"
#include "testheap.h"

namespace {

struct TextProc : ::testing::Test {
    void SetUp() override { harness_begin(); }
    void TearDown() override { harness_end(); }
};

// The value of an APL expression, held for the test's scope.
struct TextprocValue : Held {
    explicit TextprocValue(const std::u16string &expression) : Held(nullptr) {
        HarnessRun r = harness_run({u"textprocV←" + expression});
        EXPECT_TRUE(r.errors.empty()) << std::string(expression.begin(), expression.end());
        root.value = ws_counted(harness_value(u"textprocV"));
        harness_run({u"⎕EX'textprocV'"});
    }
    Word value() const { return root.value; }
};

std::u16string textproc_units(const char16_t *s, Word n) { return std::u16string(s, (size_t)n); }

// Lengths: (expression, length, rows, columns).
TEST_F(TextProc, Lengths) {
    struct Case {
        const char16_t *expression;
        Word length, rows, columns;
    } cases[] = {
        {u"''", 0, 0, 0},
        {u"2 3⍴'abcdef'", 9, 2, 3},
        {u"'x',⎕UCS 70000", 5, 1, 2},
        {u"'x'", 2, 1, 1},
        {u"3.5", 0, 0, 0},
        {u"0⍴⊂'ab'", 0, 0, 0},
        {u"'ab' 'cde'", 8, 2, 0},
        {u"2 0 3⍴'a'", 0, 0, 0},  // no characters, whatever the first axis says
    };
    for (const Case &c : cases) {
        TextprocValue v(c.expression);
        Word rows = -1, columns = -1;
        EXPECT_EQ(gui_text_length(v.value(), &rows, &columns), c.length);
        EXPECT_EQ(rows, c.rows);
        EXPECT_EQ(columns, c.columns);
    }
    EXPECT_EQ(gui_text_length(0, nullptr, nullptr), 0);
}

// Conversions with room enough: (expression, units).
TEST_F(TextProc, ToWide) {
    struct Case {
        const char16_t *expression;
        std::u16string units;
    } cases[] = {
        {u"2 3⍴'abcdef'", u"abc\r\ndef"},
        {u"'abc' 'def'", u"abc\r\ndef"},
        {u"3 2⍴'ab  c '", u"ab\r\n  \r\nc "},  // a blank row and trailing blanks kept
        {u"(2 2⍴'abcd') 'e'", u"abcd\r\ne"},   // an item taken whole, in ravel order
        {u"'x',⎕UCS 70000", u"x\xD804\xDD70"},
        {u"''", u""},
        {u"⊂''", u""},
        {u"'a'", u"a"},
        {u"'é',⎕UCS 960", u"é\x03C0"},
    };
    for (const Case &c : cases) {
        TextprocValue v(c.expression);
        char16_t out[64];
        std::fill(out, out + 64, u'?');
        Word n = gui_text_to_wide(v.value(), out, 64);
        EXPECT_EQ(textproc_units(out, n), c.units);
        EXPECT_EQ(out[n], 0);
    }
}

// A buffer too small: cut where it runs out, a NUL last, nothing past the size, and never half a
// CR LF or half a surrogate pair. (size, units written).
TEST_F(TextProc, CutToTheBuffer) {
    TextprocValue m(u"2 3⍴'abcdef'");
    TextprocValue wide(u"'ab',(⎕UCS 70000),'c'");
    struct Case {
        Word value;
        Word size;
        std::u16string units;
    } cases[] = {
        {m.value(), 1, u""},       {m.value(), 3, u"ab"},        {m.value(), 4, u"abc"},
        {m.value(), 5, u"abc"},    {m.value(), 6, u"abc\r\n"},   {m.value(), 7, u"abc\r\nd"},
        {m.value(), 9, u"abc\r\ndef"}, {wide.value(), 4, u"ab"}, {wide.value(), 5, u"ab\xD804\xDD70"},
    };
    for (const Case &c : cases) {
        char16_t out[16];
        std::fill(out, out + 16, u'?');
        Word n = gui_text_to_wide(c.value, out, c.size);
        EXPECT_EQ(textproc_units(out, n), c.units) << c.size;
        EXPECT_EQ(out[n], 0);
        for (Word i = c.size; i < 16; i++) EXPECT_EQ(out[i], u'?') << c.size;
    }
    char16_t untouched = u'?';
    EXPECT_EQ(gui_text_to_wide(m.value(), &untouched, 0), 0);
    EXPECT_EQ(untouched, u'?');
}

// The converted vector: the text and its NUL, flag 0x1000, shortened in place at the bound.
TEST_F(TextProc, WideVector) {
    TextprocValue text(u"'ab' ('cd',⎕UCS 70000)");
    GuiTextReg() = ws_counted(text.value());
    gui_text_to_wide_vector();
    EXPECT_EQ(GuiTextReg(), text.value()) << "the text stays";
    Word *v = ws_ptr(GuiValueReg());
    EXPECT_EQ(ws_elem_type(v), ET_CHAR16);
    EXPECT_EQ(ws_rank(v), 1);
    EXPECT_NE(v[2] & 0x1000, 0);
    EXPECT_EQ(ws_array_count(v), 8 + 1);
    EXPECT_EQ(textproc_units(reinterpret_cast<char16_t *>(ws_array_data(v)), 9),
              std::u16string(u"ab\r\ncd\xD804\xDD70") + u'\0');
    ws_check(2);
    TextprocValue empty(u"''");
    slot_release(&GuiTextReg());
    GuiTextReg() = ws_counted(empty.value());
    gui_text_to_wide_vector();  // the earlier vector is released
    EXPECT_EQ(ws_array_count(ws_ptr(GuiValueReg())), 1);
    EXPECT_EQ(reinterpret_cast<char16_t *>(ws_array_data(ws_ptr(GuiValueReg())))[0], 0);
    ws_check(2);
    // An error clears the GUI registers: they are roots, never left holding a value.
    HarnessRun r = harness_run({u"÷0"});
    EXPECT_FALSE(r.errors.empty());
    EXPECT_EQ(GuiTextReg(), 0);
    EXPECT_EQ(GuiValueReg(), 0);
    ws_check(2);
}

// Cells of a matrix: a simple item as a scalar, a nested one enclosed, numbers at ⎕PP; empty
// outside the shape, for a vector or without a value, and cut to the buffer.
TEST_F(TextProc, Cells) {
    TextprocValue simple(u"2 3⍴1.5 2 3 4 5 6"), nested(u"2 2⍴'ab' 7 'c' (2 2⍴'wxyz')");
    TextprocValue vector(u"1 2 3");
    struct Case { Word matrix, row, column; const char16_t *text; } cases[] = {
        {simple.value(), 0, 0, u"1.5"}, {simple.value(), 1, 2, u"6"}, {simple.value(), 2, 0, u""},
        {simple.value(), 0, 3, u""}, {simple.value(), -1, 0, u""}, {nested.value(), 0, 0, u"ab"},
        {nested.value(), 0, 1, u"7"}, {nested.value(), 1, 0, u"c"}, {nested.value(), 1, 1, u""},
        {vector.value(), 0, 0, u""}, {0, 0, 0, u""},
    };
    for (const Case &c : cases) {
        char16_t out[TEXT_CELL_UNITS];
        EXPECT_EQ(std::u16string(text_cell_wide(c.matrix, c.row, c.column, out, TEXT_CELL_UNITS)), c.text)
            << "case " << (&c - cases);
    }
    char16_t small[3] = {u'?', u'?', u'?'};
    EXPECT_EQ(std::u16string(text_cell_wide(nested.value(), 0, 0, small, 2)), u"a");
    EXPECT_EQ(small[2], u'?');
    ws_check(2);
}

// Items: (expression, count, then item 0, 1 and 2 or "-" when not found).
TEST_F(TextProc, Items) {
    struct Case {
        const char16_t *expression;
        Word count;
        const char16_t *items[3];
    } cases[] = {
        {u"'abc'", 1, {u"abc", u"abc", u"abc"}},
        {u"'a'", 1, {u"a", u"a", u"a"}},
        {u"2 2⍴'abcd'", 2, {u"ab", u"cd", u"-"}},
        {u"'ab' (2 2⍴'cdef') 'g'", 3, {u"ab", u"cd", u"g"}},
        {u"2 2 2⍴'abcdefgh'", 1, {u"-", u"-", u"-"}},
        {u"1 2 3", 1, {u"-", u"-", u"-"}},
    };
    for (const Case &c : cases) {
        TextprocValue v(c.expression);
        EXPECT_EQ(text_item_count(v.value()), c.count);
        for (Word i = 0; i < 3; i++) {
            Word n;
            int type;
            const void *chars = text_item_locate(v.value(), i, &n, &type);
            char16_t out[TEXT_ITEM_UNITS];
            text_item_wide(v.value(), i, out, TEXT_ITEM_UNITS);
            std::u16string want = c.items[i];
            if (want == u"-") {
                EXPECT_EQ(chars, nullptr);
                want.clear();
            }
            EXPECT_EQ(std::u16string(out), want);
        }
    }
    EXPECT_EQ(text_item_count(0), 0);
    TextprocValue long_item(u"⊂300⍴'x'");
    char16_t out[TEXT_ITEM_UNITS];
    EXPECT_EQ(std::u16string(text_item_wide(long_item.value(), 0, out, TEXT_ITEM_UNITS)).size(), 255u);
}

// Simple values: numbers at ⎕PP, short texts, and what is no simple text.
TEST_F(TextProc, SimpleValues) {
    char16_t out[32];
    TextprocValue number(u"3.25");
    EXPECT_EQ(text_simple_to_wide(number.value(), out, 32), 1);
    EXPECT_EQ(std::u16string(out), u"3.25");
    harness_run({u"⎕PP←3"});
    TextprocValue third(u"÷3");
    EXPECT_EQ(text_simple_to_wide(third.value(), out, 32), 1);
    EXPECT_EQ(std::u16string(out), u"0.333");
    EXPECT_EQ(text_simple_to_wide(third.value(), out, 3), 0);
    harness_run({u"⎕PP←10"});
    TextprocValue text(u"'hello'");
    EXPECT_EQ(text_simple_to_wide(text.value(), out, 6), 1);
    EXPECT_EQ(text_simple_to_wide(text.value(), out, 5), 0);
    EXPECT_EQ(std::u16string(out), u"hell");
    TextprocValue matrix(u"2 2⍴'ab'"), nested(u"'a' 'bc'"), numbers(u"1 2");
    for (Word v : {matrix.value(), nested.value(), numbers.value()}) EXPECT_EQ(text_simple_to_wide(v, out, 32), 0);
    TextprocValue lines(u"⎕UCS 97 10 98 10");
    EXPECT_EQ(text_line_count(lines.value()), 1);  // not 16-bit
    Held wide_lines(ws_alloc_array(ET_CHAR16, 1, 5));
    std::u16string abc = u"a\nb\nc";
    std::copy(abc.begin(), abc.end(), reinterpret_cast<char16_t *>(ws_array_data(wide_lines.array())));
    EXPECT_EQ(text_line_count(wide_lines.root.value), 3);
}

// NUL-separated strings back as a nested vector and as a blank-padded matrix.
TEST_F(TextProc, Multistrings) {
    const char16_t strings[] = u"ab\0\0cde\0";
    Held r;
    EXPECT_EQ(wide_multistring_to_apl(strings, 0, r.slot()), 1);  // the empty second string ends it
    const char16_t three[] = u"ab\0x\0cde\0";
    EXPECT_EQ(wide_multistring_to_apl(three, 0, r.slot()), 3);
    EXPECT_EQ(ws_kind(r.array()), BK_NESTED);
    EXPECT_EQ(testheap_text(ws_ptr(ws_array_data(r.array())[2])), U"cde");
    EXPECT_EQ(wide_multistring_to_apl(three, 1, r.slot()), 3);
    Word *m = r.array();
    ASSERT_EQ(ws_rank(m), 2);
    EXPECT_EQ(m[3], 3);
    EXPECT_EQ(m[4], 3);
    EXPECT_EQ(ws_elem_type(m), ET_CHAR16);
    EXPECT_EQ(testheap_text(m), U"ab x  cde");
    ws_check(2);
}

// Check cases: (expression, what to run, error number or 0 for none).
enum TextprocCheck { TC_TEXT1, TC_TEXT2, TC_TEXT2_MAX2, TC_ITEMS_VALUE, TC_SELTEXT, TC_SELTEXT_MULTI, TC_GRID, TC_LIST4 };
struct TextprocCheckCase {
    const char16_t *expression;
    TextprocCheck check;
    uint32_t error;
    int answer;
};

void textproc_run_check(Word v, TextprocCheck check, int *answer) {
    switch (check) {
    case TC_TEXT1: *answer = textproc_check_text(v, 1, -1); break;
    case TC_TEXT2: *answer = textproc_check_text(v, 2, -1); break;
    case TC_TEXT2_MAX2: *answer = textproc_check_text(v, 2, 2); break;
    case TC_ITEMS_VALUE: *answer = (int)textproc_check_items_value(v); break;
    case TC_SELTEXT: textproc_check_seltext(v, 0); break;
    case TC_SELTEXT_MULTI: textproc_check_seltext(v, STYLE_MULTI); break;
    case TC_GRID: textproc_check_selitems(v, 0, GC_GRID, 0); break;
    case TC_LIST4: textproc_check_selitems(v, 0, GC_LIST, 4); break;
    }
}

TEST_F(TextProc, Checks) {
    const TextprocCheckCase cases[] = {
        {u"2 3⍴'abcdef'", TC_TEXT1, EN_RANK, 0},
        {u"2 3⍴'abcdef'", TC_TEXT2, 0, 0},
        {u"'abc'", TC_TEXT1, 0, 1},
        {u"'abc' 'de'", TC_TEXT2, 0, 1},
        {u"'abc' 'de'", TC_TEXT1, EN_DOMAIN, 0},
        {u"2 2⍴'ab' 'cd' 'ef' 'gh'", TC_TEXT2, EN_RANK, 0},
        {u"'ab' 3", TC_TEXT2, EN_DOMAIN, 0},
        {u"'ab' ('cd' 'e')", TC_TEXT2, EN_DOMAIN, 0},
        {u"'ab' 'c' 'de'", TC_TEXT2_MAX2, EN_LENGTH, 0},
        {u"'ab' 'cd'", TC_TEXT2_MAX2, 0, 1},
        {u"1 2 3", TC_TEXT2, EN_DOMAIN, 0},
        {u"'a' (1 2)", TC_ITEMS_VALUE, EN_DOMAIN, 0},
        {u"2 2⍴'ab' 'cd' 'ef' 'gh'", TC_ITEMS_VALUE, EN_RANK, 0},
        {u"3 4⍴'abcdefghijkl'", TC_ITEMS_VALUE, 0, 2},
        {u"'ab' (2 2⍴'cdef')", TC_ITEMS_VALUE, EN_RANK, 0},
        {u"'ab' 'cd' 'e'", TC_ITEMS_VALUE, 0, 3},
        {u"'ab'", TC_SELTEXT, EN_DOMAIN, 0},
        {u"2 2⍴1", TC_SELTEXT, EN_RANK, 0},
        {u"1 2 3", TC_SELTEXT, EN_LENGTH, 0},
        {u"1 3", TC_SELTEXT, 0, 0},
        {u"(1 2)(3 4)", TC_SELTEXT, EN_DOMAIN, 0},
        {u"(1 2)(3 4)", TC_SELTEXT_MULTI, 0, 0},
        {u"(0 0)(2 1)", TC_GRID, 0, 0},
        {u"0 0 2 1", TC_GRID, EN_DOMAIN, 0},
        {u"(0 0)(2 1)(3 3)", TC_GRID, EN_LENGTH, 0},
        {u"(0 0 0)(2 1)", TC_GRID, EN_LENGTH, 0},
        {u"(0 0)(2 'a')", TC_GRID, EN_DOMAIN, 0},
        {u"1 0 1 0", TC_LIST4, 0, 0},
        {u"0 1 1", TC_LIST4, EN_LENGTH, 0},
        {u"0 3 0 0", TC_LIST4, 0, 0},
        {u"3 0 0 0", TC_LIST4, EN_DOMAIN, 0},
        {u"0.5 0 0 0", TC_LIST4, EN_DOMAIN, 0},
        {u"⍬", TC_LIST4, 0, 0},
    };
    for (const TextprocCheckCase &c : cases) {
        TextprocValue v(c.expression);
        int answer = -1;
        AplErr e = apl_catch([&] { textproc_run_check(v.value(), c.check, &answer); });
        EXPECT_EQ(e.raised ? e.number : 0, c.error) << c.check << " case " << (&c - cases);
        if (e.raised) {
            EXPECT_EQ(e.source, std::string(c.check == TC_GRID ? "select" : TEXTPROC_SOURCE)) << "a Grid's from the selection code";
        } else if (c.check <= TC_ITEMS_VALUE) {
            EXPECT_EQ(answer, c.answer) << c.check;
        }
    }
    EXPECT_EQ(textproc_check_text(0, 1, -1), 0);
}

// SelItems against Items given in the same call: their count, not the window's.
TEST_F(TextProc, SelItemsAgainstNewItems) {
    TextprocValue sel(u"1 0 1"), items(u"'a' 'b' 'cd'"), matrix(u"3 2⍴'abcdef'"), vector(u"'abc'");
    EXPECT_FALSE(apl_catch([&] { textproc_check_selitems(sel.value(), items.value(), GC_COMBO, 7); }).raised);
    EXPECT_FALSE(apl_catch([&] { textproc_check_selitems(sel.value(), matrix.value(), GC_DRAGLIST, 0); }).raised);
    AplErr e = apl_catch([&] { textproc_check_selitems(sel.value(), vector.value(), GC_COMBOEX, 3); });
    EXPECT_EQ(e.number, EN_LENGTH);  // a character vector is one item
    EXPECT_FALSE(apl_catch([&] { textproc_check_selitems(sel.value(), 0, GC_EDIT, 0); }).raised);
}

}  // namespace
