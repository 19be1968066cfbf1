// What a screen read lets into a field and the checks before the cursor leaves it: numeric
// digit limits and the "_" marks, date pictures, names, leap years and the two-digit year
// window, the commit back into ⎕SM, the input filter and auto-tab.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "err.h"
#include "files/trans.h"
#include "smread_form.h"
#include "startup.h"

namespace {

struct SrInput : SmReadForm {
    std::string dir;
    YyWindow saved_window{};
    void SetUp() override {
        SmReadForm::SetUp();
        char t[] = "/tmp/srinputXXXXXX";
        dir = mkdtemp(t);
        FILE *f = fopen((dir + "/sr.DFT").c_str(), "w");
        fputs("+ dates\nD: Sunday Monday Tuesday Wednesday Thursday Friday Saturday\n"
              "M: January February March April May June July August September October November December\n"
              "F0: DD/MM/YYYY\nF1: DAY DD MON YY\nF2: D* MON* YYYY\n",
              f);
        fclose(f);
        fmt_load((dir + "/sr.DFT").c_str());
        saved_window = yy_window;
        yy_window = YyWindow{1, 1950, 2049, 68};
    }
    void TearDown() override {
        yy_window = saved_window;
        fmt_release();
        fmt_status = FMT_ACCESS_ERROR;
        unlink((dir + "/sr.DFT").c_str());
        rmdir(dir.c_str());
        SmReadForm::TearDown();
    }
    // The cursor's item as a text of the window's width holding s, blank-filled.
    void set_text(const std::u32string &s) {
        Word *t = sm_item_text();
        ASSERT_NE(t, nullptr);
        char32_t *d = reinterpret_cast<char32_t *>(ws_array_data(t));
        for (Word k = 0; k < ws_array_count(t); k++) d[k] = k < (Word)s.size() ? s[(size_t)k] : U' ';
    }
    std::u32string text() { return smread_chars(sm_item_text()); }
    // Item 0 of row's contents as a number (nested after an edit); -1 when it is none.
    double item0(int row) {
        Word *c = smread_contents(row);
        double x = -1;
        if (ws_kind(c) == BK_SIMPLE) sm_num_at(c, 0, &x);
        else sm_num_at(ws_ptr(ws_array_data(c)[0]), 0, &x);
        return x;
    }
};

TEST_F(SrInput, NumericDigitLimitsAndMarks) {
    struct Case {
        int type;
        std::u32string typed;
        bool valid;
        double value;               // committed when valid
        std::u32string marked;      // the text afterwards when invalid
    } cases[] = {
        {52, U"12345678.5", true, 12345678.5, U""},   // 8 integer digits: 8 <= 10 - 2
        {52, U"123456789", false, 0, U"123456789.0_"},  // 9: the point, "0", then "_"
        {52, U"123456789.12", false, 0, U"123456789.1_"},
        {52, U"1234567890", false, 0, U"1234567890._"},
        {5, U"12345678901", false, 0, U"1234567890_ "},
        {5, U"1234567.891", true, 1234567.891, U""},
        {52, U"\u00AF12.5", true, -12.5, U""},   // the high minus is the minus sign
        {52, U"12x", false, 0, U"12x"},
        {62, U"1,234.5", true, 1234.5, U""},     // class 6 groups with ","
    };
    for (const Case &c : cases) {
        smread_assign({{smread_nums({0}), {1, 1, 0, 12, (double)c.type}}});
        select(0);
        set_text(c.typed);
        EXPECT_EQ(sr_field_valid(true), c.valid) << c.type << " " << c.typed.size();
        if (c.valid) {
            EXPECT_DOUBLE_EQ(item0(0), c.value) << c.type;
        } else {
            std::u32string t = text(), want = c.marked + std::u32string(12 - c.marked.size(), U' ');
            EXPECT_EQ(t, want) << c.type << " " << c.typed.size();
        }
    }
    // Not started: every text counts as valid; digit entry (8192) is always valid.
    smread_assign({{smread_nums({0}), {1, 1, 0, 12, 52}}});
    select(0);
    set_text(U"12x");
    sr.started = 0;
    EXPECT_TRUE(sr_field_valid(true));
    sr.started = 1;
    EXPECT_FALSE(sr_field_valid(false));
}

TEST_F(SrInput, DatePicturesAndChecks) {
    struct Case {
        int type;
        std::u32string typed;
        bool valid;
        double day;
    } cases[] = {
        {90, U"29/02/2024", true, 45350},
        {90, U"01/03/2024", true, 45351},
        {90, U"01/01/1900", true, 1},
        {90, U"29/02/2000", true, 36584},
        {90, U"01/03/2000", true, 36585},
        {90, U"29/02/2100", false, 0},
        {90, U"29/02/1900", false, 0},
        {90, U"31/04/2024", false, 0},
        {90, U"31/12/1899", false, 0},
        {90, U"00/01/2024", false, 0},
        {90, U"01/13/2024", false, 0},
        {90, U"1/03/2024", false, 0},      // a fixed picture takes two digits
        {90, U"01-03-2024", false, 0},
        {90, U"01/03/2024x", false, 0},
        {91, U"Thu 29 FEB 24", true, 45350},
        {91, U"Fri 29 Feb 24", false, 0},  // 29 February 2024 was a Thursday
        {91, U"Thu 29 Fex 24", false, 0},
        {92, U"1 march 2024", true, 45351},
        {92, U"9 Mar 2024", true, 45359},
        {92, U"31 September 2024", false, 0},
    };
    for (const Case &c : cases) {
        smread_assign({{smread_num(45000), {1, 1, 0, 20, (double)c.type}}});
        select(0);
        set_text(c.typed);
        EXPECT_EQ(sr_field_valid(true), c.valid) << c.type << " " << c.typed.size();
        if (c.valid) {
            EXPECT_DOUBLE_EQ(item0(0), c.day) << c.typed.size();
            // Whole, as ⎕SM takes day numbers: the form can be assigned again.
            EXPECT_NE(ws_elem_type(ws_ptr(ws_array_data(smread_contents(0))[0])), ET_DOUBLE);
        }
    }
    // The picture: literal cells and fixed or not.
    smread_assign({{smread_num(45350), {1, 1, 0, 20, 90}}, {smread_num(45350), {3, 1, 0, 20, 92}}});
    select(0);
    EXPECT_TRUE(sr_fixed_date());
    EXPECT_EQ(sr.picture[0], 0u);
    EXPECT_EQ(sr.picture[2], U'/');
    EXPECT_EQ(sr.picture[5], U'/');
    EXPECT_EQ(sr.picture[6], 0u);
    select(1);
    EXPECT_FALSE(sr_fixed_date());
    EXPECT_EQ(sr.picture[1], 0u);
    // A two-digit year the window cannot expand is DOMAIN ERROR.
    yy_window = YyWindow{1, 1950, 1999, 68};
    smread_assign({{smread_num(45000), {1, 1, 0, 20, 91}}});
    select(0);
    set_text(U"Thu 29 Feb 24");
    AplErr e = apl_catch([] { sr_field_valid(true); });
    EXPECT_TRUE(e.raised);
    EXPECT_EQ(e.number, (uint32_t)EN_DOMAIN);
}

TEST_F(SrInput, StepsAcrossAFixedPicture) {
    smread_assign({{smread_num(45350), {1, 1, 0, 10, 90}}});
    fields({{0}});
    set_text(U"29 02 2024");
    sr.col = sr.left + 1;
    uint32_t code = 9;
    EXPECT_EQ(sc_move_cursor(SRK_RC, true, &code), 1);
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(sr.col, sr.left + 3) << "the literal cell is passed over";
    EXPECT_EQ(text(), U"29/02 2024") << "and written into the text";
    sr.col = sr.left + 6;
    EXPECT_EQ(sc_move_cursor(SRK_LC, true, &code), 1);
    EXPECT_EQ(sr.col, sr.left + 4);
    EXPECT_EQ(text(), U"29/02/2024");
    EXPECT_TRUE(sr_field_valid(true));
    EXPECT_DOUBLE_EQ(item0(0), 45350);
}

TEST_F(SrInput, TypedCharactersAndAutoTab) {
    smread_assign({{smread_text({U"ab"}), {1, 1, 0, 0, 0, 16384}}, {smread_nums({0}), {3, 1, 0, 6, 51}},
                   {smread_num(45350), {5, 1, 0, 12, 91}}, {smread_nums({0}), {7, 1, 0, 6, 52, 8192 | 16384}}});
    select(0);
    int32_t next = 0;
    EXPECT_EQ(sr_type_char('x', &next), 1);
    EXPECT_EQ(next, SRK_NONE);
    EXPECT_EQ(sr_type_char('y', &next), 1);
    EXPECT_EQ(next, SRK_TB) << "the cursor could not advance past the field's end";
    EXPECT_EQ(smread_chars(smread_contents(0)), U"xy");
    // A numeric field refuses a letter, a date field takes it.
    select(1);
    EXPECT_EQ(sr_type_char('q', &next), 0);
    EXPECT_EQ(sr_beeps, 1u);
    EXPECT_EQ(sr_type_char('7', &next), 1);
    select(2);
    EXPECT_EQ(sr_type_char('F', &next), 1);
    EXPECT_EQ(sr_beeps, 1u);
    // Digit entry goes to the number; the key that fills the field gives TB.
    select(3);
    for (int32_t k : {'1', '.', '2'}) EXPECT_EQ(sr_type_char(k, &next), 1);
    EXPECT_EQ(next, SRK_NONE);
    EXPECT_EQ(sr_type_char('5', &next), 1);
    EXPECT_EQ(next, SRK_TB);
    sm_number_edit_end();
    EXPECT_DOUBLE_EQ(smread_number(3), 1.25);
}

}  // namespace
