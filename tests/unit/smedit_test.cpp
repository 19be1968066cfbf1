// The editing keys of a screen read on a form assigned through ⎕SM: typing in overtype and
// insert mode, the destructive keys, Delete and Insert Item, Cut and Paste, the digit-by-digit
// entry of numbers, Enter inside a field, and contents shared elsewhere left alone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "census.h"
#include "memory/pockutil.h"
#include "scalar/sf.h"
#include "sm/sm.h"
#include "sm/srstate.h"
#include "sysfns/sysvar.h"
#include "testheap.h"
#include "smread_form.h"

namespace {


// Pseudo keys of the tables: the cursor to column k of the field.
const int32_t SMEDIT_AT = -1000;

// Runs the keys on the current field; IN toggles insert mode.
void smedit_keys(const std::vector<int32_t> &keys) {
    for (int32_t k : keys) {
        if (k <= SMEDIT_AT) sr.col = sr.left + (SMEDIT_AT - k);
        else if (k == SRK_IN) sr.insert ^= 1;
        else if (k == SRK_DB) sm_backspace();
        else if (k == SRK_DP) sm_blank_key();
        else if (k == SRK_DI) sm_delete_item();
        else if (k == SRK_II) sm_insert_item();
        else if (k == SRK_CT) sm_cut();
        else if (k == SRK_PT) sm_paste();
        else if (sr.insert) sm_type_insert(k);
        else sm_type_over(k);
    }
}

struct SmEdit : SmReadForm {};

TEST_F(SmEdit, TextKeys) {
    const int32_t AT = SMEDIT_AT;
    struct Case {
        std::vector<std::u32string> text;
        int type, behaviour;
        std::vector<int32_t> keys;
        std::vector<std::u32string> after;
        int col, beeps;
    } cases[] = {
        {{U"○bc  "}, 0, 0, {'|'}, {U"⌽bc  "}, 1, 0},
        {{U"abcde"}, 0, 0, {'x', 'y'}, {U"xycde"}, 2, 0},
        {{U"abcde"}, 3, 0, {'x'}, {U"XBCDE"}, 1, 0},
        {{U"ABCDE"}, 4, 0, {'Q'}, {U"qbcde"}, 1, 0},
        {{U"abcde"}, 0, 0, {0}, {U" bcde"}, 1, 0},
        {{U"abcde"}, 0, 0, {SRK_IN, 'x'}, {U"abcde"}, 0, 1},
        {{U"abcde"}, 0, 32768, {SRK_IN, 'x'}, {U"xabcd"}, 1, 0},
        {{U"abc  "}, 0, 0, {AT - 1, SRK_IN, 'x'}, {U"axbc "}, 2, 0},
        {{U"abcde"}, 0, 65536, {AT - 1, 'x', 'y'}, {U"axy  "}, 3, 0},
        {{U"abc", U"def"}, 0, 65536, {AT - 1, 'x'}, {U"ax ", U"   "}, 2, 0},
        {{U"abc", U"def"}, 0, 65536 | 4096, {AT - 1, 'x'}, {U"ax ", U"def"}, 2, 0},
        {{U"abcde"}, 0, 512, {'x', SRK_DI, SRK_DB, SRK_CT}, {U"abcde"}, 0, 4},
        {{U"abcde"}, 0, 0, {AT - 2, SRK_IN, SRK_DB}, {U"acde "}, 1, 0},
        {{U"abcde"}, 0, 0, {AT - 2, SRK_DB}, {U"a cde"}, 1, 0},
        {{U"abcde"}, 0, 0, {SRK_DB}, {U"abcde"}, 0, 1},
        {{U"abcde"}, 0, 0, {SRK_DP}, {U" bcde"}, 1, 0},
        {{U"abcde"}, 0, 0, {AT - 1, SRK_DI}, {U"acde "}, 1, 0},
        {{U"abc  "}, 0, 0, {AT - 1, SRK_II}, {U"a bc "}, 1, 0},
        {{U"abcde"}, 0, 0, {SRK_II}, {U"abcde"}, 0, 1},
        {{U"abcde"}, 0, 32768, {AT - 3, SRK_II}, {U"abc d"}, 3, 0},
        {{U"abcde"}, 0, 0, {AT - 2, SRK_CT, AT - 0, SRK_PT}, {U"cde  "}, 0, 0},
        {{U"ab cd"}, 0, 0, {AT - 3, SRK_CT, AT - 0, SRK_IN, SRK_PT}, {U"cdab "}, 0, 0},
        {{U"abcde"}, 0, 0, {AT - 4, SRK_CT, AT - 0, SRK_IN, SRK_PT, SRK_PT}, {U"eabcd"}, 0, 1},
    };
    for (const Case &k : cases) {
        std::u32string label(k.text[0]);
        smread_assign({{smread_text(k.text), {2, 3, 0, 0, (double)k.type, (double)k.behaviour}}});
        select(0);
        smedit_keys(k.keys);
        Word *c = smread_contents(0);
        std::u32string all;
        for (const std::u32string &r : k.after) all += r;
        EXPECT_EQ(smread_chars(c), all) << k.keys.size() << " keys, behaviour " << k.behaviour;
        EXPECT_EQ(sr.col - sr.left, k.col) << k.keys.size() << " keys, behaviour " << k.behaviour;
        EXPECT_EQ(sr_beeps, (uint64_t)k.beeps) << k.keys.size() << " keys, behaviour " << k.behaviour;
        sr_beeps = 0;
    }
    // The field is drawn again: the screen shows the typed text.
    Word *image = ws_ptr(ws_array_data(ws_ptr(sm_screen_state()))[SMS_IMAGE]);
    EXPECT_EQ((char32_t)(reinterpret_cast<SmCell *>(ws_array_data(image))[1 * sm_cols() + 2] & 0xFFFFFFFF), U'e');
    // Before the read has started nothing beeps.
    sr.started = 0;
    sm_insert_item();
    EXPECT_EQ(sr_beeps, 0u);
}

TEST_F(SmEdit, CutAndPasteBetweenFieldsAndSharedContents) {
    smread_assign({{smread_text({U"hello"}), {1, 1}}, {smread_text({U"     "}), {3, 1}}});
    // ⎕SM and the first field's contents are held elsewhere too: neither may change.
    Held form(smread_form());
    ws_add_ref(ws_word(form.array()));
    Held old(smread_contents(0));
    ws_add_ref(ws_word(old.array()));
    select(0);
    smedit_keys({SMEDIT_AT - 1, SRK_CT});
    EXPECT_EQ(smread_chars(smread_contents(0)), U"h    ");
    EXPECT_EQ(smread_chars(old.array()), U"hello") << "the shared contents are unchanged";
    EXPECT_EQ(ws_ptr(ws_array_data(form.array())[0]), old.array()) << "the shared form still holds them";
    select(1);
    smedit_keys({SMEDIT_AT - 1, SRK_PT});
    EXPECT_EQ(smread_chars(smread_contents(1)), U" ello");
    EXPECT_EQ(sr_beeps, 0u);
}

TEST_F(SmEdit, DigitByDigitNumbers) {
    const int32_t D = SRK_DB;
    struct Case {
        int type, behaviour, width, pp;
        std::vector<int32_t> keys;
        double value;
        int beeps;
        int32_t last_next;
    } cases[] = {
        {52, 8192, 6, 10, {'1', '2', '.', '3', '4'}, 12.34, 0, SRK_NONE},
        {52, 8192, 6, 10, {'1', '2', '.', '3', '4', '5'}, 12.34, 1, SRK_NONE},
        {52, 8192 | 16384, 6, 10, {'1', '2', '.', '3', '4'}, 12.34, 0, SRK_TB},
        {52, 8192, 6, 10, {'1', '-'}, 1, 1, SRK_NONE},
        {52, 8192, 6, 10, {(int32_t)SR_HIGH_MINUS, '7'}, -7, 0, SRK_NONE},
        {52, 8192, 6, 10, {'1', '.', '.', '5'}, 1.5, 1, SRK_NONE},
        {5, 8192, 20, 3, {'1', '2', '3', '4'}, 123, 1, SRK_NONE},
        {52, 8192, 6, 10, {'1', '2', '3', '4'}, 123, 1, SRK_NONE},  // 1234.00 is too wide
        {52, 8192, 6, 10, {'1', '2', '.', '3', D, D, D}, 1, 0, SRK_NONE},
        {52, 8192, 6, 10, {'1', 'x'}, 1, 1, SRK_NONE},
    };
    for (const Case &k : cases) {
        smread_assign({{smread_num(0), {1, 1, 0, (double)k.width, (double)k.type, (double)k.behaviour}}});
        select(0);
        sr.pp = k.pp;
        int32_t next = 0;
        for (int32_t key : k.keys) sm_type_number(key, &next);
        sm_number_edit_end();
        EXPECT_DOUBLE_EQ(smread_number(0), k.value) << k.keys.size() << " keys, type " << k.type;
        EXPECT_EQ(sr_beeps, (uint64_t)k.beeps) << k.keys.size() << " keys, type " << k.type;
        EXPECT_EQ(next, k.last_next) << k.keys.size() << " keys";
        sr_beeps = 0;
    }
}

TEST_F(SmEdit, DigitFieldsKeepTheirNumbers) {
    // The text keys in a digit-by-digit field act on the number and never make it a text.
    smread_assign({{smread_num(0), {1, 1, 0, 6, 52, 8192}}});
    select(0);
    sm_type_over('4');
    sm_type_insert('2');
    EXPECT_DOUBLE_EQ(smread_number(0), 42);
    EXPECT_EQ(sm_delete_item(), 1);
    EXPECT_DOUBLE_EQ(smread_number(0), 4);
    EXPECT_EQ(sm_insert_item(), 0);
    EXPECT_EQ(sm_cut(), 1);
    EXPECT_TRUE(sm_cut_buffer.has_number);
    EXPECT_DOUBLE_EQ(sm_cut_buffer.number, 4);
    EXPECT_EQ(std::u32string(sm_cut_buffer.chars, (size_t)sm_cut_buffer.count), U"4.00");
    EXPECT_DOUBLE_EQ(smread_number(0), 0);
    EXPECT_EQ(ws_kind(smread_contents(0)), BK_SIMPLE);
    EXPECT_EQ(sr_beeps, 0u);
}

TEST_F(SmEdit, NumericTextsCutAndPaste) {
    // A numeric field without 8192 edits its value as a text of the window's width.
    smread_assign({{smread_num(12.5), {1, 1, 0, 6, 51}}, {smread_num(0), {3, 1, 0, 6, 52, 8192}},
                   {smread_text({U"abc"}), {5, 1}}});
    select(0);
    ASSERT_EQ(smread_chars(sm_item_text()), U"  12.5");
    sr.col = sr.left + 1;
    EXPECT_EQ(sm_type_over((int32_t)SR_HIGH_MINUS), 1);
    EXPECT_EQ(sm_type_over('x'), 0) << "a letter beeps";
    EXPECT_EQ(sm_type_over(','), 0) << "not this class's point";
    EXPECT_EQ(sr_beeps, 2u);
    Word *items = smread_contents(0);
    EXPECT_EQ(ws_kind(items), BK_NESTED);
    EXPECT_EQ(smread_chars(ws_ptr(ws_array_data(items)[0])), U" -12.5");
    // Cut: the text without its outer blanks, and its number.
    sr.col = sr.left;
    EXPECT_EQ(sm_cut(), 1);
    EXPECT_EQ(std::u32string(sm_cut_buffer.chars, (size_t)sm_cut_buffer.count), U"-12.5");
    EXPECT_TRUE(sm_cut_buffer.has_number);
    EXPECT_DOUBLE_EQ(sm_cut_buffer.number, -12.5);
    // Paste into a digit-by-digit field: the number becomes its value.
    select(1);
    EXPECT_EQ(sm_paste(), 1);
    EXPECT_DOUBLE_EQ(smread_number(1), -12.5);
    // A text cut from a character field carries no number: a numeric field refuses it.
    select(2);
    sm_cut();
    EXPECT_FALSE(sm_cut_buffer.has_number);
    select(1);
    EXPECT_EQ(sm_paste(), 0);
    EXPECT_EQ(sr_beeps, 3u);
    EXPECT_DOUBLE_EQ(smread_number(1), -12.5);
}

TEST_F(SmEdit, DatesTakeADayNumber) {
    smread_assign({{smread_num(45000), {1, 1, 0, 8, 5}}});
    select(0);
    sr.col = sr.left;
    sm_cut();
    ASSERT_TRUE(sm_cut_buffer.has_number);
    // A date field is one with a picture; without a format file the paste is checked on the
    // day-number rule alone: a non-negative whole number.
    sr.type = 90;
    EXPECT_EQ(sm_paste(), 1);
    double day = -1;
    sm_num_at(ws_ptr(ws_array_data(smread_contents(0))[0]), 0, &day);
    EXPECT_DOUBLE_EQ(day, 45000) << "the item is the day number again";
}

TEST_F(SmEdit, EnterGoesToTheNextRow) {
    smread_assign({{smread_nums({1, 22, 333}), {2, 1, 0, 5, 5}}});
    select(0);
    EXPECT_TRUE(sm_next_line());
    EXPECT_EQ(sr.row - sr.top, 1);
    EXPECT_EQ(sr.col - sr.left, 3) << "at the value's first digit";
    smread_assign({{smread_text({U"ab", U"cd", U"ef"}), {2, 5}}});
    select(0);
    sr.col = sr.left + 1;
    EXPECT_TRUE(sm_next_line());
    EXPECT_EQ(sr.row - sr.top, 1);
    EXPECT_EQ(sr.col, sr.vis_left);
    EXPECT_TRUE(sm_next_line());
    EXPECT_FALSE(sm_next_line()) << "no row after the last";
    EXPECT_EQ(sr.row - sr.top, 2);
}

}  // namespace
