// Number cells: number text from digits, the exponent decisions, and every cell type measured
// into its column and written to the column's width, one cell at a time.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "decimal/decimal.h"
#include "display/numcell.h"
#include "memory/unicode.h"
#include "testheap.h"

namespace {

std::string cells_utf8(const std::u32string &s) {
    std::string out;
    for (char32_t c : s) {
        if (c < 0x80) {
            out += (char)c;
        } else if (c < 0x800) {
            out += (char)(0xC0 | (c >> 6));
            out += (char)(0x80 | (c & 0x3F));
        } else {
            out += (char)(0xE0 | (c >> 12));
            out += (char)(0x80 | ((c >> 6) & 0x3F));
            out += (char)(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::string cells_utf8(const char16_t *s, int n) {
    std::u32string t;
    for (int k = 0; k < n; k++) t += (char32_t)s[k];
    return cells_utf8(t);
}

// What a display wrote: the characters and their classes.
struct CapturedCells {
    std::u32string text;
    std::vector<int> classes;
};

void capture_char(DisplayState *ds, char32_t c, int cls) {
    CapturedCells *cap = static_cast<CapturedCells *>(ds->sink);
    cap->text += c;
    cap->classes.push_back(cls);
}

void init_state(DisplayState *ds, CapturedCells *cap, int pp) {
    ds->put_char = capture_char;
    ds->fill = U' ';
    ds->point = U'.';
    ds->minus = U'¯';
    ds->pp = pp;
    ds->sink = cap;
}

class NumCell : public ::testing::Test {
protected:
    void SetUp() override {
        testheap_init(1 << 20);
        dec_status_clear();
    }
    void TearDown() override {
        EXPECT_EQ(roots_head, nullptr);
        EXPECT_TRUE(testheap_walk_ok());
        testheap_free();
    }
};

// The cells of a simple array of rank 0-2, measured into its columns and written one by one:
// the text of every cell, and the columns' widths.
struct Cells {
    std::vector<std::string> text;
    std::vector<ColumnFormat> cols;
    std::string rows;  // the rows joined by '/', one blank between numeric columns
};

Cells format_cells(Word *array, int pp) {
    Held held(array);
    DisplayState ds = {};
    CapturedCells cap;
    init_state(&ds, &cap, pp);
    acc_open(&ds.cell, held.slot(), 0);
    int type = ds.cell.elem_type;
    int64_t ncols = ds.cell.rank ? ds.cell.shape[ds.cell.rank - 1] : 1;
    bool numeric = ElementTypeInfoTable[type].flags & ETF_NUMERIC;
    Cells out;
    out.cols.assign(ncols, ColumnFormat{1, numeric ? CF_NUMERIC : 0, 0});
    disp_measure_cells(&ds, type, out.cols.data(), ncols, 0, 0);
    for (int64_t i = 0; i < ds.cell.count; i++) {
        int64_t j = i % ncols;
        if (j == 0 && i) out.rows += "/";
        if (j && numeric) out.rows += " ";
        cap.text.clear();
        CellWriteTable[type](&ds, &out.cols[j], i, CC_NUMBERS);
        EXPECT_EQ((int64_t)cap.text.size(), out.cols[j].width) << "cell " << i;
        out.text.push_back(cells_utf8(cap.text));
        out.rows += out.text.back();
    }
    return out;
}

Word *column_of(int type, const std::vector<TestItem> &items) {
    Word *p = testheap_array(type, {(Word)items.size(), 1});
    uint8_t *d = reinterpret_cast<uint8_t *>(ws_array_data(p));
    for (size_t k = 0; k < items.size(); k++)
        std::memcpy(d + k * ti_size(type), items[k].b, ti_size(type));
    return p;
}

TEST(NumCellText, DigitsToText) {
    struct {
        const char *digits;
        int point, negative, p, force_exp, min_frac;
        const char *text;
        int int_width, frac_width, exp_width;
    } cases[] = {
        {"123", 1, 0, 10, 0, 0, "1.23", 1, 3, 0},
        {"123", 3, 1, 10, 0, 0, "¯123", 4, 0, 0},
        {"12", 5, 0, 10, 0, 0, "12000", 5, 0, 0},
        {"12", 5, 0, 10, 0, 3, "12000.000", 5, 4, 0},
        {"125", 2, 0, 10, 0, 3, "12.500", 2, 4, 0},
        {"125", 2, 0, 10, 0, 1, "12.5", 2, 2, 0},  // enough digits already
        {"5", -5, 1, 10, 0, 0, "¯0.000005", 2, 7, 0},
        {"1", -6, 0, 10, 0, 0, "1E¯7", 1, 0, 3},
        {"1", 11, 0, 10, 0, 0, "1E10", 1, 0, 3},
        {"1", 10, 0, 10, 0, 0, "1000000000", 10, 0, 0},
        {"25", 11, 1, 10, 0, 0, "¯2.5E10", 2, 2, 3},
        {"1", 11, 0, 10, 0, 2, "1.00E10", 1, 3, 3},
        {"3", 1, 0, 10, 1, 0, "3E0", 1, 0, 2},
        {"0", 1, 0, 10, 0, 0, "0", 1, 0, 0},
        {"0", 1, 0, 10, 1, 1, "0.0E0", 1, 2, 2},
        {"", 0, 0, 10, 0, 0, "0", 1, 0, 0},  // no digits read as 0
        {"1234567890123456789012345678901234", 34, 0, 34, 0, 0,
         "1234567890123456789012345678901234", 34, 0, 0},
        {"1234567890123456789012345678901234", 34, 0, 50, 0, 0,  // precision counts as 34
         "1234567890123456789012345678901234", 34, 0, 0},
        {"1", 36, 0, 50, 0, 0, "1E35", 1, 0, 3},
        {"1", 1, 0, 10, 0, 99, "1.", 1, 64, 0},  // min_frac counts as 63: checked by length
    };
    for (auto &c : cases) {
        NumText t;
        const char16_t *s = num_digits_to_text(c.digits, (int)strlen(c.digits), c.point,
                                               c.negative, c.p, c.force_exp, c.min_frac, &t,
                                               u'.', u'¯');
        std::string text = cells_utf8(s, t.length);
        if (c.min_frac == 99) {
            EXPECT_EQ(t.length, 65);
            EXPECT_EQ(text.substr(0, 2), c.text);
        } else {
            EXPECT_EQ(text, c.text) << c.digits << " " << c.point;
        }
        EXPECT_EQ(s[t.length], 0);
        EXPECT_EQ(t.int_width, c.int_width) << c.text;
        EXPECT_EQ(t.frac_width, c.frac_width) << c.text;
        EXPECT_EQ(t.exp_width, c.exp_width) << c.text;
        EXPECT_EQ(t.int_width + t.frac_width + t.exp_width, t.length) << c.text;
    }
}

TEST(NumCellText, IntToText) {
    struct { int32_t v; const char *text; } cases[] = {
        {0, "0"}, {7, "7"}, {-12, "¯12"}, {2147483647, "2147483647"},
        {INT32_MIN, "¯2147483648"},
    };
    for (auto &c : cases) {
        char16_t buf[16];
        int n = num_int_to_text(buf, c.v, u'¯');
        EXPECT_EQ(cells_utf8(buf, n), c.text);
        EXPECT_EQ(buf[n], 0);
    }
}

TEST(NumCellText, PpDigits) {
    struct { double x; int p; const char *digits; int32_t last; } cases[] = {
        {3.14159, 5, "31415", 4}, {1.0, 4, "1000", 0}, {0.0, 3, "000", 0},
        {2.5, 3, "250", 1},  {9.999999999999999, 3, "999", 2}, {0.1, 2, "01", 1},
    };
    for (auto &c : cases) {
        int32_t last = -1;
        const char32_t *d = disp_pp_digits(c.x, c.p, &last);
        EXPECT_EQ(cells_utf8(std::u32string(d)), c.digits) << c.x;
        EXPECT_EQ(last, c.last) << c.x;
    }
}

TEST_F(NumCell, ExponentDecisions) {
    struct { double x; int p; bool exp; } reals[] = {
        {0, 10, false},        {1e-6, 10, false},   {9.9e-7, 10, true},  {-1e-7, 10, true},
        {9999999999.0, 10, false}, {1e10, 10, true}, {-1e10, 10, true},
        {1e17, 34, true},      {9e16, 34, false},   {5, 1, false},       {10, 1, true},
    };
    for (auto &c : reals) EXPECT_EQ(disp_real_needs_exp(c.x, c.p), c.exp) << c.x << " " << c.p;
    struct { const char *v; int p; bool exp; } decs[] = {
        {"0", 10, false},  {"0.000001", 10, false}, {"0.0000009", 10, true},
        {"1E10", 10, true}, {"9999999999", 10, false}, {"-1E10", 10, true},
        {"1E33", 34, false}, {"1E34", 34, true},      {"NaN", 10, false},
    };
    for (auto &c : decs) {
        TestItem v = ti_dec(c.v);
        EXPECT_EQ(disp_dec_needs_exp(reinterpret_cast<const decQuad *>(v.b), c.p), c.exp) << c.v;
    }
    EXPECT_EQ(dec_take_status(), 0) << "the decision leaves no decimal flag behind";
}

TEST_F(NumCell, DoubleColumns) {
    struct {
        const char *what;
        std::vector<TestItem> items;
        int pp;
        std::vector<std::string> cells;
    } cases[] = {
        {"points aligned", ti_doubles({1.5, 2, 3.25}), 10, {"1.5 ", "2   ", "3.25"}},
        {"one fraction digit for all mantissas", ti_doubles({1e10, 2.5e10}), 10,
         {"1.0E10", "2.5E10"}},
        {"11 integer digits", ti_doubles({1.23456789e10}), 10, {"1.23456789E10"}},
        {"10 integer digits", ti_doubles({1234567891.0}), 10, {"1234567891"}},
        {"the smallest fixed", ti_doubles({0.000001}), 10, {"0.000001"}},
        {"below it", ti_doubles({0.0000001}), 10, {"1E¯7"}},
        {"negative zero", ti_doubles({-0.0}), 10, {"0"}},
        {"negative fraction", ti_doubles({-0.5}), 10, {"¯0.5"}},
        {"integral int32", ti_doubles({123456789}), 10, {"123456789"}},
        {"beyond int32", ti_doubles({4294967296.0}), 10, {"4294967296"}},
        {"rounded to ⎕PP", ti_doubles({1.0 / 3, 2.0 / 3}), 5, {"0.33333", "0.66667"}},
        {"rounding that carries", ti_doubles({9.9999999999}), 5, {"10"}},
        {"rounding beyond ⎕PP", ti_doubles({9999999999.7}), 10, {"1E10"}},
        {"mixed column in exponent form", ti_doubles({12345, 1e-7}), 10,
         {"1.2345E4 ", "1.0000E¯7"}},
        {"negative zero in an exponent column", ti_doubles({-0.0, 1e20}), 10, {"0E0 ", "1E20"}},
        {"signs line up", ti_doubles({-1.5, 22.25, -333}), 10, {"  ¯1.5 ", "  22.25", "¯333   "}},
        {"⎕PP 17", ti_doubles({0.1 + 0.2}), 17, {"0.30000000000000004"}},
        {"⎕PP 34 keeps the shortest", ti_doubles({0.1}), 34, {"0.1"}},
    };
    for (auto &c : cases) {
        Cells got = format_cells(column_of(ET_DOUBLE, c.items), c.pp);
        EXPECT_EQ(got.text, c.cells) << c.what;
    }
}

TEST_F(NumCell, IntegerMatrices) {
    Word *m = testheap_array(ET_INT16, {2, 3}, {ti_int(ET_INT16, 1), ti_int(ET_INT16, 22),
                                                ti_int(ET_INT16, 333), ti_int(ET_INT16, 4),
                                                ti_int(ET_INT16, 5), ti_int(ET_INT16, 6)});
    EXPECT_EQ(format_cells(m, 10).rows, "1 22 333/4  5   6");

    Word *b = testheap_array(ET_BOOL, {2, 3});
    *(uint8_t *)ws_array_data(b) = 0xA4;  // 101 001
    EXPECT_EQ(format_cells(b, 10).rows, "1 0 1/0 0 1");

    Word *i32 = testheap_array(ET_INT32, {3}, {ti_int(ET_INT32, INT32_MIN), ti_int(ET_INT32, -5),
                                                ti_int(ET_INT32, 0)});
    EXPECT_EQ(format_cells(i32, 10).rows, "¯2147483648 ¯5 0");

    Word *i8 = testheap_array(ET_INT8, {}, {ti_int(ET_INT8, -128)});
    Cells s = format_cells(i8, 10);
    EXPECT_EQ(s.rows, "¯128");
}

TEST_F(NumCell, ComplexColumns) {
    struct {
        const char *what;
        std::vector<TestItem> items;
        std::vector<std::string> cells;
    } cases[] = {
        {"imaginary integers left-aligned", {ti_complex(1, 2), ti_complex(1, 10)}, {"1J2 ", "1J10"}},
        {"a sign in another row is no zero", {ti_complex(0.5, 1), ti_complex(1, -2)}, {"0.5J1 ", "1.0J¯2"}},
        {"real fractions zero-padded", {ti_complex(1.5, 1), ti_complex(2.25, 1)},
         {"1.50J1", "2.25J1"}},
        {"negative parts", {ti_complex(-1, -2), ti_complex(3, 40)}, {"¯1J¯2", " 3J40"}},
        {"a real among complex numbers", {ti_complex(7, 0), ti_complex(1, 2)}, {"7  ", "1J2"}},
        {"real fraction with a real number", {ti_complex(0.5, 0), ti_complex(1, 2)},
         {"0.5  ", "1.0J2"}},
        {"exponent real parts", {ti_complex(1e10, 2), ti_complex(3, 4)}, {"1E10J2", "3E00J4"}},
        {"imaginary fraction", {ti_complex(1, 0.5), ti_complex(1, 2)}, {"1J0.5", "1J2  "}},
    };
    for (auto &c : cases) {
        Cells got = format_cells(column_of(ET_COMPLEX, c.items), 10);
        EXPECT_EQ(got.text, c.cells) << c.what;
    }
}

TEST_F(NumCell, DecimalColumns) {
    const char *d34 = "0.1234567890123456789012345678901234";
    struct {
        const char *what;
        std::vector<const char *> items;
        int pp;
        std::vector<std::string> cells;
    } cases[] = {
        {"34 digits at ⎕PP 34", {d34}, 34, {"0.1234567890123456789012345678901234"}},
        {"34 digits at ⎕PP 33", {d34}, 33, {"0.123456789012345678901234567890123"}},
        {"34 digits at ⎕PP 10", {d34}, 10, {"0.123456789"}},
        {"34 integer digits at ⎕PP 34", {"1234567890123456789012345678901234"}, 34,
         {"1234567890123456789012345678901234"}},
        {"34 integer digits at ⎕PP 33", {"1234567890123456789012345678901234"}, 33,
         {"1.23456789012345678901234567890123E33"}},
        {"integers and fractions", {"5", "-2.50", "0.125"}, 10, {" 5    ", "¯2.5  ", " 0.125"}},
        {"negative zero", {"-0"}, 10, {"0"}},
        {"exponent column", {"1E-7", "-1.5"}, 10, {" 1.0E¯7", "¯1.5E0 "}},
        {"huge exponent", {"1E+6000"}, 10, {"1E6000"}},
    };
    for (auto &c : cases) {
        std::vector<TestItem> items;
        for (const char *v : c.items) items.push_back(ti_dec(v));
        Cells got = format_cells(column_of(ET_DEC128, items), c.pp);
        EXPECT_EQ(got.text, c.cells) << c.what;
    }
    EXPECT_EQ(dec_take_status(), 0);
}

TEST_F(NumCell, CharacterCells) {
    Word *v = testheap_array(ET_CHAR32, {3}, {ti_int(ET_CHAR32, 'a'), ti_int(ET_CHAR32, U'⍴'),
                                              ti_int(ET_CHAR32, ' ')});
    Cells got = format_cells(v, 10);
    EXPECT_EQ(got.rows, "a⍴ ");

    // In a column of a nested array: right-aligned when the column holds numbers.
    Held held(testheap_array(ET_CHAR16, {}, {ti_int(ET_CHAR16, 'x')}));
    DisplayState ds = {};
    CapturedCells cap;
    init_state(&ds, &cap, 10);
    acc_open(&ds.cell, held.slot(), 0);
    ColumnFormat numeric = {3, CF_NUMERIC, 0}, text = {3, 0, 0};
    CellWriteTable[ET_CHAR16](&ds, &numeric, 0, CC_NUMBERS);
    CellWriteTable[ET_CHAR16](&ds, &text, 0, CC_NUMBERS);
    EXPECT_EQ(cells_utf8(cap.text), "  xx  ");
    EXPECT_EQ(cap.classes, (std::vector<int>{0, 0, 4, 4, 0, 0}));

    Word *av = testheap_array(ET_CHARAV, {2}, {ti_int(ET_CHARAV, 1), ti_int(ET_CHARAV, 2)});
    std::u32string want = {AvuTable[1], AvuTable[2]};
    EXPECT_EQ(format_cells(av, 10).rows, cells_utf8(want));
}

// Digits carry the class asked for (integers always 5), padding class 0.
TEST_F(NumCell, Classes) {
    Held held(column_of(ET_DOUBLE, ti_doubles({1.5, 2})));
    DisplayState ds = {};
    CapturedCells cap;
    init_state(&ds, &cap, 10);
    acc_open(&ds.cell, held.slot(), 0);
    ColumnFormat col = {1, CF_NUMERIC, 0};
    disp_measure_cells(&ds, ET_DOUBLE, &col, 1, 0, 0);
    CellWriteTable[ET_DOUBLE](&ds, &col, 0, 19);
    CellWriteTable[ET_DOUBLE](&ds, &col, 1, 19);
    EXPECT_EQ(cells_utf8(cap.text), "1.52  ");
    EXPECT_EQ(cap.classes, (std::vector<int>{19, 19, 19, 5, 0, 0}));
}

// A scalar item of a nested array: its column made the decision; only the widths pass runs.
TEST_F(NumCell, SingleCell) {
    Held held(testheap_array(ET_DOUBLE, {}, {ti_double(12.5)}));
    DisplayState ds = {};
    CapturedCells cap;
    init_state(&ds, &cap, 10);
    acc_open(&ds.cell, held.slot(), 0);
    ColumnFormat cols[2] = {{0, 0, 0}, {0, 0, 0}};
    disp_measure_cells(&ds, ET_DOUBLE, cols, 2, 1, 1);
    EXPECT_EQ(cols[0].width, 0);
    EXPECT_EQ(cols[1].width, 4);
    EXPECT_EQ(cf_int(&cols[1]), 2);
    EXPECT_EQ(cf_frac(&cols[1]), 2);
    EXPECT_EQ(cols[1].format & (CF_REAL | CF_NUMERIC), CF_REAL | CF_NUMERIC);
}

// int64 cells take the integer writer at their full width.
TEST_F(NumCell, Int64Cells) {
    Cells c = format_cells(testheap_array(ET_INT64, {2, 2},
                                          {ti_int(ET_INT64, INT64_MIN), ti_int(ET_INT64, 5),
                                           ti_int(ET_INT64, 12), ti_int(ET_INT64, INT64_MAX)}),
                           10);
    EXPECT_EQ(c.rows, "¯9223372036854775808                   5/"
                      "                  12 9223372036854775807");
}

TEST_F(NumCell, TypesWithoutCells) {
    Word *rational = testheap_array(ET_RATIONAL, {1}, {});
    memset(ws_array_data(rational), 0, ElementTypeInfoTable[ET_RATIONAL].size);
    Held held(rational);
    DisplayState ds = {};
    CapturedCells cap;
    init_state(&ds, &cap, 10);
    acc_open(&ds.cell, held.slot(), 0);
    ColumnFormat col = {1, CF_NUMERIC, 0};
    for (int type : {ET_RATIONAL}) {
        AplErr e = apl_catch([&] { CellMeasureTable[type][0](&ds, &col, 0); });
        EXPECT_EQ(e.number, EN_NONCE) << type;
        EXPECT_EQ(e.source, NUMCELL_SOURCE);
    }
    for (int type : {ET_RATIONAL, ET_POINTER}) {
        AplErr e = apl_catch([&] { CellWriteTable[type](&ds, &col, 0, CC_NUMBERS); });
        EXPECT_EQ(e.number, EN_NONCE) << type;
    }
    EXPECT_TRUE(cap.text.empty());
}

}  // namespace
