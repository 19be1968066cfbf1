// The screen manager's records and composition: the cell and entry layouts, the position-order
// flag, numeric fields (punctuation, decimals, rounding, overflow), date fields over a format
// file, overlapping, scrolled and clipped fields, attributes, exceptions as DOMAIN ERROR, and
// the screen saved and given back by localisations of ⎕SM.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "census.h"
#include "census_test.h"
#include "core/parseint.h"
#include "core/si.h"
#include "err.h"
#include "files/trans.h"
#include "memory/pockutil.h"
#include "names/functions/locals.h"
#include "scalar/sf.h"
#include "sm/sm.h"
#include "sysfns/sysvar.h"
#include "testheap.h"

namespace {

Word *sm_compose_text(const std::u32string &s) { return pk_vector_from_str32n(s.data(), s.size()); }
Word *sm_compose_num(double x) {
    return x == (int32_t)x ? testheap_int_scalar((int32_t)x) : testheap_array(ET_DOUBLE, {}, {ti_double(x)});
}
Word *sm_compose_nums(std::vector<double> xs) {
    Word *v = ws_alloc_array(ET_DOUBLE, 1, (Word)xs.size());
    for (size_t i = 0; i < xs.size(); i++) reinterpret_cast<double *>(ws_array_data(v))[i] = xs[i];
    return v;
}

// A row of ⎕SM: the contents, then the numbers of columns 2 onwards.
struct SmComposeRow {
    Word *contents;
    std::vector<double> cols;
    Word *attrs = nullptr;  // column 8 when given
};

// The form of the rows as a nested matrix (columns: the longest row's; the scroll columns 10
// and 11 default to 1, the others to 0). The rows' arrays are consumed.
Word *sm_compose_form(const std::vector<SmComposeRow> &rows) {
    size_t cols = 3;
    for (const SmComposeRow &r : rows) cols = std::max(cols, r.cols.size() + 1 + (r.attrs ? 1 : 0));
    LocalRoot m;
    roots_link(&m, ws_word(pk_alloc_matrix(ET_POINTER, (Word)rows.size(), (Word)cols)));
    for (size_t i = 0; i < rows.size() * cols; i++) ws_array_data(ws_ptr(m.value))[i] = 0;
    for (size_t r = 0; r < rows.size(); r++) {
        for (size_t c = 0; c < cols; c++) {
            Word *v;
            if (c == 0) v = rows[r].contents;
            else if (c == 7 && rows[r].attrs) v = rows[r].attrs;
            else v = sm_compose_num(c - 1 < rows[r].cols.size() ? rows[r].cols[c - 1] : c == 9 || c == 10);
            ws_array_data(ws_ptr(m.value))[r * cols + c] = ws_word(v);
        }
    }
    roots_unlink(&m);
    return ws_ptr(m.value);
}

// Assigns ⎕SM (the form consumed); answers the error.
AplErr sm_compose_assign(Word *form) {
    Rarg() = ws_word(form);
    AplErr e = apl_catch([] { sysvar_make_value(SVN_SM); });
    slot_release(&Rarg());
    slot_release(&testheap_work());
    return e;
}

const SmCell *sm_compose_image() {
    Word s = sm_screen_state();
    return s ? reinterpret_cast<const SmCell *>(ws_array_data(ws_ptr(ws_array_data(ws_ptr(s))[SMS_IMAGE]))) : nullptr;
}

// n characters of the image from row r, column c (from 0).
std::u32string sm_compose_chars(int r, int c, int n) {
    std::u32string s;
    const SmCell *img = sm_compose_image();
    for (int k = 0; k < n; k++) s += (char32_t)(img[r * sm_cols() + c + k] & 0xFFFFFFFF);
    return s;
}

struct SmCompose : ::testing::Test {
    std::string dir;
    void SetUp() override {
        testheap_real_init(64 << 20);
        sf_tables_init();
        ws_make_clear();
        char t[] = "/tmp/smcomposeXXXXXX";
        dir = mkdtemp(t);
        std::string path = dir + "/sm.DFT";
        FILE *f = fopen(path.c_str(), "w");
        fputs("+ dates\nD: Sunday Monday Tuesday Wednesday Thursday Friday Saturday\n"
              "M: January February March April May June July August September October November December\n"
              "F0=Zero: DD/MM/YYYY\nF1: DAY* D* MON*\n", f);
        fclose(f);
        fmt_load(path.c_str());
    }
    void TearDown() override {
        fmt_release();
        fmt_status = FMT_ACCESS_ERROR;
        std::string path = dir + "/sm.DFT";
        unlink(path.c_str());
        rmdir(dir.c_str());
        reg_release_all();
        EXPECT_EQ(census_faults(), 0);
        testheap_real_free();
    }
};

TEST_F(SmCompose, CellsEntriesAndThePositionOrder) {
    SmCell c = 'A' | sm_attr_bits(0x030201);
    EXPECT_EQ(c & 0xFFFFFFFF, (SmCell)'A');
    EXPECT_EQ((c >> 32) & 0xFF, 1u) << "byte 0 in bits 32-39";
    EXPECT_EQ((c >> 40) & 0xFF, 3u) << "byte 2 in bits 40-47";
    EXPECT_EQ((c >> 48) & 0xFF, 2u) << "byte 1 in bits 48-55";
    EXPECT_EQ(c >> 56, 0u);
    EXPECT_EQ(sizeof(SmFieldEntry), 48u);
    struct Case {
        std::vector<std::vector<double>> positions;
        bool ordered;
    } cases[] = {
        {{{1, 1}, {1, 5}, {1, 5}, {3, 1}}, true},
        {{{3, 1}, {1, 1}}, false},
        {{{1, 5}, {1, 1}}, false},
        {{}, true},
    };
    for (const Case &k : cases) {
        std::vector<SmComposeRow> rows;
        for (const auto &p : k.positions) rows.push_back({sm_compose_text(U"ab"), p});
        Word *form = rows.empty() ? pk_alloc_matrix(ET_POINTER, 0, 3) : sm_compose_form(rows);
        if (rows.empty()) ws_array_data(form)[0] = ws_counted(testheap_shared(1));
        Held f(form);
        Word t = sm_validate(f.slot(), nullptr, nullptr, true, 0);
        EXPECT_EQ(sm_table_ordered(ws_ptr(t)), k.ordered) << k.positions.size();
        EXPECT_EQ(sm_table_fields(ws_ptr(t)), (int)k.positions.size());
        slot_release(&t);
    }
}

TEST_F(SmCompose, NumericFields) {
    struct Case {
        std::vector<double> items;
        int type, width;
        std::vector<std::u32string> rows;
    } cases[] = {
        {{12345678}, 5, 7, {U"*******"}},
        {{98765.4}, 62, 10, {U" 98,765.40"}},
        {{98765.4}, 82, 10, {U" 98.765,40"}},
        {{98765.4}, 52, 10, {U"  98765.40"}},
        {{1234567.5}, 61, 0, {U"1,234,567.5"}},
        {{-12}, 5, 0, {U"-12"}},
        {{2.675, -0.125, -0.001}, 52, 0, {U" 2.68", U"-0.13", U" 0.00"}},  // half away from zero
        {{1.25, 3.5}, 5, 3, {U"1.3", U"3.5"}},  // the decimals of every item reduced
        {{1.25, 100}, 5, 0, {U"  1.25", U"100.00"}},
        {{12345.5}, 58, 0, {U"**************"}},  // more digits than ⎕PP
    };
    for (const Case &k : cases) {
        Word *contents = k.items.size() == 1 ? sm_compose_num(k.items[0]) : sm_compose_nums(k.items);
        ASSERT_FALSE(sm_compose_assign(sm_compose_form({{contents, {2, 3, 0, (double)k.width, (double)k.type}}})).raised)
            << k.type;
        for (size_t r = 0; r < k.rows.size(); r++) {
            int n = (int)k.rows[r].size();
            EXPECT_EQ(sm_compose_chars(1 + (int)r, 2, n), k.rows[r]) << k.type << " row " << r;
            EXPECT_EQ(sm_compose_chars(1 + (int)r, 2 + n, 1), U" ") << "nothing past the window";
        }
    }
    AplErr e = sm_compose_assign(sm_compose_form({{sm_compose_num(1.5), {1, 1, 0, 3, 52, SM_DIGIT_ENTRY}}}));
    EXPECT_EQ(e.number, (uint32_t)SM_EN_SIZE) << "the point and two decimals fill the window";
    EXPECT_FALSE(sm_compose_assign(sm_compose_form({{sm_compose_num(1.5), {1, 1, 0, 4, 52, SM_DIGIT_ENTRY}}})).raised);
}

TEST_F(SmCompose, DateFields) {
    struct Case {
        double day;
        int type, width;
        std::u32string shown;
    } cases[] = {
        {45351, 90, 0, U"01/03/2024"},
        {1, 90, 0, U"01/01/1900"},
        {2958464, 90, 0, U"31/12/9999"},
        {1, 91, 0, U"Monday 1 January"},
        {45351, 91, 0, U"Friday 1 March"},
        {0, 90, 0, U"Zero"},
        {0, 91, 0, U"DAY* D* MON*"},
        {45351, 90, 5, U"*****"},
    };
    for (const Case &k : cases) {
        ASSERT_FALSE(sm_compose_assign(sm_compose_form({{sm_compose_num(k.day), {1, 1, 0, (double)k.width, (double)k.type}}})).raised)
            << k.day;
        EXPECT_EQ(sm_compose_chars(0, 0, (int)k.shown.size()), k.shown) << k.day;
    }
    EXPECT_EQ(sm_compose_assign(sm_compose_form({{sm_compose_num(2958465), {1, 1, 0, 0, 90}}})).number,
              (uint32_t)SM_EN_TYPE_MISMATCH);
    EXPECT_EQ(sm_compose_assign(sm_compose_form({{sm_compose_num(1), {1, 1, 0, 0, 92}}})).number,
              (uint32_t)SM_EN_UNRECOGNISED) << "no picture for the type";
    fmt_release();
    fmt_status = FMT_ACCESS_ERROR;
    EXPECT_EQ(sm_compose_assign(sm_compose_form({{sm_compose_num(1), {1, 1, 0, 0, 90}}})).number, 70u);
}

TEST_F(SmCompose, OverlapsScrollsClipsAndAttributes) {
    Word *tall = pk_alloc_matrix(ET_CHAR32, 4, 3);
    std::u32string rows = U"r1.r2.r3.r4.";
    for (int i = 0; i < 12; i++) reinterpret_cast<char32_t *>(ws_array_data(tall))[i] = rows[i];
    Word *attrs = testheap_int_array(ET_INT32, {0x0101, 0x0202, 0x030003}, {3});
    ASSERT_FALSE(sm_compose_assign(sm_compose_form({
        {sm_compose_text(U"aaaaaa"), {1, 1}},
        {sm_compose_text(U"BB"), {1, 3}},                         // later: drawn over the first
        {tall, {3, 1, 2, 0, 0, 0, 0, 0, 3}},                      // scrolled to its third row
        {sm_compose_text(U"longer"), {6, 1, 1, 3}},               // cut at its window
        {sm_compose_text(U"x\ty"), {6, 5}},
        {sm_compose_text(U"qrs"), {8, 1, 0, 0, 0, 0}, attrs},     // one attribute a character
    })).raised);
    EXPECT_EQ(sm_compose_chars(0, 0, 7), U"aaBBaa ");
    EXPECT_EQ(sm_compose_chars(2, 0, 4), U"r3. ");
    EXPECT_EQ(sm_compose_chars(3, 0, 4), U"r4. ");
    EXPECT_EQ(sm_compose_chars(4, 0, 1), U" ") << "the window has two rows";
    EXPECT_EQ(sm_compose_chars(5, 0, 8), U"lon x y ") << "cut text leaves its neighbour alone; a tab shows blank";
    const SmCell *img = sm_compose_image();
    int cols = sm_cols();
    EXPECT_EQ(img[7 * cols + 0], 'q' | sm_attr_bits(0x0101));
    EXPECT_EQ(img[7 * cols + 1], 'r' | sm_attr_bits(0x0202));
    EXPECT_EQ(img[7 * cols + 2], 's' | sm_attr_bits(0x030003));
    EXPECT_EQ(img[0], (SmCell)'a');
}

TEST_F(SmCompose, SubFormsAndExceptions) {
    Word *sub = sm_compose_form({{sm_compose_text(U"in"), {1, 2}}, {sm_compose_num(7), {2, 1}}});
    ASSERT_FALSE(sm_compose_assign(sm_compose_form({{sub, {3, 4}}})).raised);
    EXPECT_EQ(sm_compose_chars(2, 3, 3), U" in");
    EXPECT_EQ(sm_compose_chars(3, 3, 2), U"7 ");
    Word t = ws_array_data(ws_ptr(sm_screen_state()))[SMS_TABLE];
    EXPECT_EQ(sm_table_subforms(ws_ptr(t)), 1);
    EXPECT_EQ(sm_table_entry(ws_ptr(t), 0)->bottom, 3) << "the sub-form's extent: two rows";
    EXPECT_EQ(sm_table_entry(ws_ptr(t), 0)->right, 5) << "and three columns";
    // A decimal beyond the doubles overflows while the form is built.
    Word *huge = testheap_array(ET_DEC128, {}, {ti_dec("1E400")});
    Word old = *sysvar_cell(SVN_SM);
    EXPECT_EQ(sm_compose_assign(sm_compose_form({{huge, {1, 1}}})).number, (uint32_t)EN_DOMAIN);
    EXPECT_EQ(*sysvar_cell(SVN_SM), old) << "the old form stays";
    // Sub-forms nest 64 levels deep, not more.
    for (int levels : {64, 65}) {
        Word *deep = sm_compose_form({{sm_compose_text(U"z"), {1, 1}}});
        for (int i = 0; i < levels; i++) deep = sm_compose_form({{deep, {1, 1}}});
        EXPECT_EQ(sm_compose_assign(deep).number, levels == 64 ? 0u : (uint32_t)EN_LIMIT) << levels;
    }
}

// Localises ⎕SM in a new frame, as a function's header does.
void sm_compose_localise() {
    Word *f = frame_push_class(LOCALS_FIRST_TRIPLE + 3, FC_LOCALS, 0);
    f[4] = 1;
    si_locals_filled = 0;
    locals_sysvar(SVN_SM);
}

TEST_F(SmCompose, LocalisationSavesAndGivesBackTheScreen) {
    ASSERT_FALSE(sm_compose_assign(sm_compose_form({{sm_compose_text(U"outer"), {1, 1}}})).raised);
    Word outer_form = *sysvar_cell(SVN_SM), outer_state = sm_screen_state();
    sm_compose_localise();
    EXPECT_EQ(*sysvar_cell(SVN_SM), outer_form) << "a localised ⎕SM starts with its value";
    EXPECT_EQ(sm_saved_screen_find(), outer_state);
    ASSERT_FALSE(sm_compose_assign(sm_compose_form({{sm_compose_text(U"mid"), {2, 1}}})).raised);
    EXPECT_EQ(sm_compose_chars(0, 0, 5), U"outer") << "drawn over the saved screen";
    EXPECT_EQ(sm_compose_chars(1, 0, 3), U"mid");
    Word mid_state = sm_screen_state();
    sm_compose_localise();
    EXPECT_EQ(sm_saved_screen_find(), mid_state) << "the innermost saved screen";
    ASSERT_FALSE(sm_compose_assign(sm_compose_form({{sm_compose_text(U"in"), {3, 1}}})).raised);
    Word in_form = *sysvar_cell(SVN_SM), in_state = sm_screen_state();
    si_swap_locals(0);
    EXPECT_EQ(*sysvar_cell(SVN_SM), outer_form) << "a thread switched out leaves the global form";
    EXPECT_EQ(sm_screen_state(), outer_state);
    si_swap_locals(1);
    EXPECT_EQ(*sysvar_cell(SVN_SM), in_form) << "and finds its own when switched in";
    EXPECT_EQ(sm_screen_state(), in_state);
    si_pop_locals();
    EXPECT_EQ(sm_screen_state(), mid_state);
    EXPECT_EQ(sm_compose_chars(2, 0, 2), U"  ");
    si_pop_locals();
    EXPECT_EQ(*sysvar_cell(SVN_SM), outer_form);
    EXPECT_EQ(sm_screen_state(), outer_state);
    EXPECT_EQ(sm_saved_screen_find(), 0) << "no localisation left";
    sm_si_reset();
    EXPECT_EQ(sm_screen_state(), 0) << "a reset drops the screen";
    EXPECT_EQ(*sysvar_cell(SVN_SM), outer_form);
}

struct SmLines : CensusLines {};

// The screen state holds the image and the table through counted roots while it is made: the
// caller's roots held them already, one reference in two roots (system error 4).
TEST_F(SmLines, StateAcrossAMovingHeap) {
    census_expect_same_when_shifted({u"⎕SM←2 3⍴'ab' 2 1 'cd' 4 1", u"⍴⎕SM", u"⎕SM←0 3⍴0", u"⍴⎕SM"});
}

}  // namespace
