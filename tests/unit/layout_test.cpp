// Display layout: columns, planes, nested items and their separators, numbers in columns,
// empty arrays, deep nesting without recursion, the layout tree across a compaction, and the
// errors of the measuring pass.
#include <gtest/gtest.h>

#include <cstring>

#include <functional>
#include <string>
#include <vector>

#include "decimal/decimal.h"
#include "display/display.h"
#include "display/layout.h"
#include "disptest.h"
#include "memory/pockutil.h"

namespace {

class Layout : public DisplayFixture {};

using Rows = std::vector<std::string>;

struct LayoutCase {
    const char *name;
    std::function<Word *()> make;
    int mode;
    Rows rows;
    std::vector<Word> shape;
};

Word *iota_ints(std::vector<Word> shape) {
    Word n = 1;
    for (Word s : shape) n *= s;
    Word *p = ws_alloc_array(ET_INT32, (int)shape.size(), n);
    for (size_t i = 0; i < shape.size(); i++) p[3 + i] = shape[i];
    for (Word i = 0; i < n; i++) reinterpret_cast<int32_t *>(ws_array_data(p))[i] = (int32_t)i + 1;
    return p;
}

Word *complex_column(std::initializer_list<double> parts) {
    Word n = (Word)parts.size() / 2;
    Word *p = testheap_array(ET_COMPLEX, {n, 1}, {});
    double *d = reinterpret_cast<double *>(ws_array_data(p));
    for (double x : parts) *d++ = x;
    return p;
}

TEST_F(Layout, Arrays) {
    const LayoutCase cases[] = {
        {"matrix: columns right-aligned", [] { return disptest_ints({2, 3}, {1, 22, 333, 4, 5, 6}); },
         DM_MATRIX, {"1 22 333", "4  5   6"}, {2, 8}},
        {"character vector", [] { return disptest_chars("abc"); }, DM_RESULT, {"abc"}, {3}},
        {"character matrix", [] { return testheap_array(ET_CHAR8, {3, 2}, {ti_int(ET_CHAR8, 'a'),
                                  ti_int(ET_CHAR8, 'b'), ti_int(ET_CHAR8, 'c'), ti_int(ET_CHAR8, 'd'),
                                  ti_int(ET_CHAR8, 'e'), ti_int(ET_CHAR8, 'f')}); },
         DM_MATRIX, {"ab", "cd", "ef"}, {3, 2}},
        {"boolean matrix", [] { return testheap_array(ET_BOOL, {2, 3}, {ti_int(ET_BOOL, 1),
                                  ti_int(ET_BOOL, 0), ti_int(ET_BOOL, 1), ti_int(ET_BOOL, 0),
                                  ti_int(ET_BOOL, 1), ti_int(ET_BOOL, 1)}); },
         DM_MATRIX, {"1 0 1", "0 1 1"}, {2, 5}},
        {"scalar: a vector", [] { return disptest_ints({}, {42}); }, DM_RESULT, {"42"}, {2}},
        {"rank 3 keeps its rank, no blank planes", [] { return iota_ints({2, 3, 4}); }, DM_RESULT,
         {" 1  2  3  4", " 5  6  7  8", " 9 10 11 12", "13 14 15 16", "17 18 19 20", "21 22 23 24"},
         {2, 3, 11}},
        {"rank 3 as a matrix: one blank line between planes", [] { return iota_ints({2, 2, 3}); },
         DM_MATRIX, {" 1  2  3", " 4  5  6", "        ", " 7  8  9", "10 11 12"}, {5, 8}},
        {"rank 4: two blank lines between blocks", [] { return iota_ints({2, 2, 1, 1}); },
         DM_MATRIX, {"1", " ", "2", " ", " ", "3", " ", "4"}, {8, 1}},
        {"nested characters", [] { return disptest_nested({2}, {disptest_chars("abc"),
                                                                disptest_chars("de")}); },
         DM_RESULT, {" abc  de "}, {9}},
        {"nested item between scalars", [] { return disptest_nested({3}, {disptest_ints({}, {1}),
                                               disptest_ints({2}, {2, 3}), disptest_ints({}, {4})}); },
         DM_RESULT, {"1  2 3  4"}, {9}},
        {"nested scalars keep the rank", [] { return disptest_nested({3}, {disptest_ints({}, {1}),
                                               testheap_array(ET_CHAR8, {}, {ti_int(ET_CHAR8, 'a')}), disptest_ints({}, {22})}); },
         DM_RESULT, {"1 a 22"}, {6}},
        {"items top-aligned", [] { return disptest_nested({2}, {disptest_ints({2, 2}, {1, 2, 3, 4}),
                                                                disptest_ints({}, {5})}); },
         DM_MATRIX, {" 1 2  5", " 3 4   "}, {2, 7}},
        {"a matrix item makes mode 0 a matrix",
         [] { return disptest_nested({2}, {disptest_ints({2, 1}, {1, 2}), disptest_chars("xy")}); },
         DM_RESULT, {" 1  xy ", " 2     "}, {2, 7}},
        {"a non-scalar in a numeric column is right-aligned",
         [] { return disptest_nested({2, 1}, {disptest_ints({}, {12345}), disptest_ints({2}, {1, 2})}); },
         DM_MATRIX, {"12345 ", "  1 2 "}, {2, 6}},
        {"empty numeric vector", [] { return testheap_array(ET_INT8, {0}); }, DM_MATRIX, {""}, {1, 0}},
        {"0 by 3 matrix", [] { return testheap_array(ET_INT8, {0, 3}); }, DM_MATRIX, {}, {0, 5}},
        {"vector of two empty vectors", [] { return disptest_nested({2}, {testheap_array(ET_INT8, {0}),
                                                                      testheap_array(ET_CHAR8, {0})}); },
         DM_RESULT, {"    "}, {4}},
        {"vector of 0-row items", [] { return disptest_nested({2}, {testheap_array(ET_INT8, {0, 3}),
                                                                  testheap_array(ET_INT8, {0, 2})}); },
         DM_MATRIX, {}, {0, 12}},
    };
    for (const LayoutCase &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Word> shape;
        EXPECT_EQ(disptest_format(c.make(), c.mode, &shape), c.rows);
        if (!c.shape.empty()) {
            EXPECT_EQ(shape, c.shape);
        }
    }
}

TEST_F(Layout, NumberColumns) {
    disptest_set_pp(10);
    decQuad big;
    decQuadFromString(&big, "1234567890123456789012345678901234", dec_context());
    struct NumCase {
        const char *name;
        std::function<Word *()> make;
        Rows rows;
    };
    const NumCase cases[] = {
        {"points line up", [] { return disptest_doubles({3, 1}, {1.5, 2, 3.25}); },
         {"1.5 ", "2   ", "3.25"}},
        {"exponent column: one fraction digit each", [] { return disptest_doubles({2, 1}, {1e10, 2.5e10}); },
         {"1.0E10", "2.5E10"}},
        {"more integer digits than ⎕PP", [] { return disptest_doubles({}, {1.23456789e10}); },
         {"1.23456789E10"}},
        {"1E¯6 is fixed", [] { return disptest_doubles({}, {0.000001}); }, {"0.000001"}},
        {"below 1E¯6", [] { return disptest_doubles({}, {0.0000001}); }, {"1E¯7"}},
        {"negative zero", [] { return disptest_doubles({}, {-0.0}); }, {"0"}},
        {"negative half", [] { return disptest_doubles({}, {-0.5}); }, {"¯0.5"}},
        {"complex: imaginary integers zero-padded", [] { return complex_column({1, 2, 1, 10}); },
         {"1J2 ", "1J10"}},
        {"complex: real fractions zero-padded", [] { return complex_column({1.5, 1, 2.25, 1}); },
         {"1.50J1", "2.25J1"}},
        {"double integers display as integers", [] { return disptest_doubles({3}, {1, 20, 300}); },
         {"1 20 300"}},
        {"doubles in a nested array share their column", [] {
             return disptest_nested({2, 1}, {disptest_doubles({}, {1e10}), disptest_doubles({}, {2.5})}); },
         {"1.0E10", "2.5E0 "}},
    };
    for (const NumCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(disptest_format(c.make(), DM_MATRIX), c.rows);
    }
    // A 34-digit decimal shows all its digits only with ⎕PP 34.
    auto decimal = [&] {
        Word *p = testheap_array(ET_DEC128, {}, {});
        *reinterpret_cast<decQuad *>(ws_array_data(p)) = big;
        return p;
    };
    EXPECT_EQ(disptest_format(decimal(), DM_RESULT), Rows{"1.23456789E33"});
    disptest_set_pp(34);
    EXPECT_EQ(disptest_format(decimal(), DM_RESULT), Rows{"1234567890123456789012345678901234"});
}

// ⊂⊂...⊂5, 1000 deep: each level adds a blank on either side; no machine recursion.
TEST_F(Layout, DeepNestingIsIterative) {
    Word *v = disptest_ints({}, {5});
    const int depth = 1000;
    for (int i = 0; i < depth; i++) v = disptest_nested({}, {v});
    std::vector<Word> shape;
    Rows rows = disptest_format(v, DM_RESULT, &shape);
    std::string expect = std::string(depth - 1, ' ') + "5" + std::string(depth - 1, ' ');
    EXPECT_EQ(rows, Rows{expect});
    EXPECT_EQ(shape, std::vector<Word>{2 * depth - 1});
}

// A nested layout measured, compacted, then written: the column and row sets move with it.
TEST(LayoutCompaction, LayoutTreeSurvivesCompaction) {
    testheap_real_init();
    Rows before, after;
    for (int compact = 0; compact < 2; compact++) {
        Word *junk = ws_alloc_array(ET_INT32, 1, 5000);  // freed below: room to slide into
        Word *v = disptest_nested({2, 2}, {disptest_chars("abc"), disptest_ints({2}, {1, 22}),
                                           disptest_ints({}, {7}), disptest_ints({2, 1}, {3, 4})});
        Word hold = ws_word(junk);
        ws_release(&hold);
        DisplayState ds = {};
        ds.fill = U' ';
        ds.point = U'.';
        ds.minus = U'¯';
        ds.pp = 10;
        ds.pw = 80;
        ds.put_blanks = disp_put_blanks;
        ds.end_line = disp_end_line_none;
        LocalRoot *roots[] = {&ds.value, &ds.cur, &ds.lay, &ds.top, &ds.result, &ds.classes};
        for (LocalRoot *r : roots) roots_link(r);
        ds.value.value = ws_word(v);
        disp_measure(&ds);
        if (compact) {
            Word top = ds.top.value;
            ws_compact(0, -1);
            ws_check(1);
            EXPECT_NE(ds.top.value, top) << "the layout did not move";
        }
        disp_matrix_start(&ds, 1);
        disp_emit(&ds, 0);
        (compact ? after : before) = disptest_rows(ws_ptr(ds.result.value));
        for (int i = 5; i >= 0; i--) {
            slot_release(&roots[i]->value);
            roots_unlink(roots[i]);
        }
    }
    EXPECT_EQ(after, before);
    EXPECT_EQ(before, (Rows{" abc  1 22 ", "   7  3    ", "      4    "}));
    testheap_real_free();
}

TEST_F(Layout, Errors) {
    struct ErrCase {
        const char *name;
        std::function<Word *()> make;
        uint32_t number;
        int32_t detail;
    };
    const ErrCase cases[] = {
        {"null item", [] { Word *p = testheap_array(ET_POINTER, {2}, {});
                           ws_array_data(p)[0] = ws_word(disptest_ints({}, {1}));
                           return p; }, EN_NONCE, 0},
        {"an item with no display", [] { Word *r = ws_alloc_words(6);
                                         r[1] = 1; r[2] = BK_PLAIN;
                                         return disptest_nested({1}, {r}); }, EN_NONCE, 0},
        {"rational cells", [] { Word *p = testheap_array(ET_RATIONAL, {2}, {});
                                memset(ws_array_data(p), 0, 2 * ElementTypeInfoTable[ET_RATIONAL].size);
                                return p; }, EN_NONCE, 0},
        {"rows beyond 2^32 - 1", [] { Word *p = ws_alloc_array(ET_INT8, 3, 0);
                                      p[3] = (Word)1 << 31; p[4] = 4; p[5] = 0;
                                      return p; }, EN_LIMIT, LAYOUT_DETAIL_LINES},
        {"columns beyond 2^60", [] { Word *p = ws_alloc_array(ET_INT8, 2, 0);
                                     p[3] = 0; p[4] = (Word)1 << 61;
                                     return p; }, EN_LIMIT, LAYOUT_DETAIL_COLUMNS},
    };
    for (const ErrCase &c : cases) {
        SCOPED_TRACE(c.name);
        Word frames = reg_ctx.frame_list;
        Rarg() = ws_word(c.make());
        AplErr e = apl_catch([] { disp_format_matrix(DM_RESULT); });
        EXPECT_TRUE(e.raised);
        EXPECT_EQ(e.number, c.number);
        EXPECT_EQ(e.detail, c.detail);
        EXPECT_EQ(Rslt(), 0) << "a partial result was left";
        // The error trap cuts the frame list back; here the test does.
        while (reg_ctx.frame_list != frames) frame_pop();
        slot_release(&Rarg());
    }
    Rarg() = 0;
    AplErr e = apl_catch([] { disp_format_matrix(DM_RESULT); });
    EXPECT_EQ(e.number, EN_NONCE);
}

}  // namespace
