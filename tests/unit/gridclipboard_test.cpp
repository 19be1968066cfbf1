// A Grid's block transfer on a Grid made through APL: the shape rule of a paste (a table of
// targets and data), the errors of contents that are no GridContents, and that a failed paste
// changes no cell and no mark.
#include <gtest/gtest.h>

#include <string>

#include "gui/create/create.h"
#include "gui/grid/model/clipboard.h"
#include "gui/grid/model/model.h"
#include "gui/create/create.h"
#include "guitest.h"
#include "harness.h"
#include "memory/pockutil.h"
#include "memory/regs.h"

namespace {

struct GridClipboard : ::testing::Test {
    Word grid = 0;
    void SetUp() override {
        guitest_begin();
        guitest_run({u"'F'⎕WC'Form'", u"'F.G'⎕WC'Grid' ('Values' (3 3⍴⍳9))"});
        grid = guitest_index(u"F.G");
    }
    void TearDown() override {
        slot_release(&Rslt());
        guitest_end();
        gui_unregister_classes();
    }
    // Rslt ← the value of an expression.
    void contents(const std::u16string &expression) {
        guitest_run({u"cc←" + expression});
        slot_release(&Rslt());
        Rslt() = ws_counted(harness_value(u"cc"));
    }
    std::string values() { return guitest_run({u"'F.G'⎕WG'Values'", u"'F.G'⎕WG'CellSet'"}); }
};

TEST_F(GridClipboard, TheShapeRuleOfAPaste) {
    struct Case {
        GridBlock target;
        int32_t rows, columns;
        int fits;
    } cases[] = {
        {{0, 0, 2, 2}, 1, 1, 0},  // one value into a block
        {{0, 0, 1, 1}, 2, 2, 0},  // the block's own shape
        {{0, 0, 2, 0}, 3, 1, 0},  // one column onto one row of as many columns
        {{0, 0, 0, 2}, 1, 3, 0},  // one row onto one column of as many rows
        {{0, 0, 2, 1}, 3, 1, 0},  // one column of three onto two rows of three: passes the rule
        {{0, 0, 1, 1}, 3, 3, 5},
        {{0, 2, 0, 3}, 2, 1, 5},  // past the last row
        {{-1, 0, 0, 0}, 1, 1, 5},
    };
    for (const Case &c : cases)
        EXPECT_EQ(grid_paste_fits(c.target, c.rows, c.columns, 3, 3), c.fits)
            << c.target.col0 << " " << c.target.row0 << " " << c.target.col1 << " " << c.target.row1;
}

TEST_F(GridClipboard, ContentsThatAreNoGridContentsAndFailedPastesChangeNothing) {
    std::string before = values();
    struct Case {
        const char16_t *contents;
        int error;
    } cases[] = {
        {u"1 2", 11},                          // not nested
        {u"2 1⍴(1 1⍴1)(1 1⍴1)", 4},            // not a vector
        {u"(1 1⍴1)(1 1⍴1)(1 1⍴1)", 5},         // not two items
        {u"(2 2 2⍴1)(1 1⍴1)", 4},              // data of rank 3
        {u"(3 1⍴7 8 9)(3 1⍴1)", 5},            // one column of three onto two rows of three
        {u"(2 2⍴7)(2 2⍴1)", 5},                // grown from the last row it does not fit
    };
    GridBlock targets[] = {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 2, 1}, {0, 2, 0, 2}};
    int i = 0;
    for (const Case &c : cases) {
        contents(c.contents);
        GridBlock t = targets[i++];
        EXPECT_EQ(grid_paste_block(grid, &t), c.error) << "case " << i;
        EXPECT_EQ(values(), before) << i;
    }
    slot_release(&Rslt());
    GridBlock t{0, 0, 0, 0};
    EXPECT_EQ(grid_paste_block(grid, &t), -1) << "no contents";
    // A failed paste into one cell keeps its grown rectangle.
    contents(u"(2 2⍴7)(2 2⍴1)");
    t = GridBlock{1, 2, 1, 2};
    EXPECT_EQ(grid_paste_block(grid, &t), 5);
    EXPECT_EQ(t.col1, 2);
    EXPECT_EQ(t.row1, 3);
}

TEST_F(GridClipboard, APasteTakesTheMarksAndCopyGivesThemBack) {
    contents(u"(2 2⍴'ab' '' 'cd' 5)(2 2⍴1 0 1 1)");
    GridBlock t{1, 1, 1, 1};
    ASSERT_EQ(grid_paste_block(grid, &t), 0);
    EXPECT_EQ(t.col1, 2);
    EXPECT_EQ(t.row1, 2);
    EXPECT_EQ(grid_cellset_bit(grid, 2, 1), 0);
    EXPECT_EQ(grid_cellset_bit(grid, 1, 1), 1);
    grid_copy_block(grid, GridBlock{1, 1, 2, 2});
    Word *copied = ws_ptr(Rslt());
    ASSERT_EQ(ws_array_count(copied), 2);
    Word *v = ws_ptr(ws_array_data(copied)[0]), *m = ws_ptr(ws_array_data(copied)[1]);
    ASSERT_EQ(ws_rank(v), 2);
    EXPECT_EQ(v[3], 2);
    EXPECT_EQ(v[4], 2);
    const Word counts[4] = {2, 0, 2, 1};  // 'ab' '' 'cd' 5
    for (Word i = 0; i < 4; i++) {
        EXPECT_EQ(ws_array_count(ws_ptr(ws_array_data(v)[i])), counts[i]) << i;
        EXPECT_EQ(pk_item_as_int(m, (int64_t)i, -1), i == 1 ? 0 : 1) << i;
    }
    // A cleared block: empty texts and marks 0, the rest as it was.
    grid_clear_block(grid, GridBlock{0, 0, 0, 1});
    EXPECT_EQ(guitest_run({u"(0=≢¨'F.G'⎕WG'Values')[;1]", u"('F.G'⎕WG'CellSet')[;1]"}), "1 1 0\n0 0 1\n");
}

}  // namespace
