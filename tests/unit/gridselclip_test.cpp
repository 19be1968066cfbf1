// A Grid's selected blocks through the clipboard messages of its window: side-by-side and
// stacked blocks copied as one, a single cell refused with GridCopyError, cutting, deleting and
// pasting over the selection.
#include <gtest/gtest.h>

#include <string>

#include "gui/create/create.h"
#include "gui/grid/model/clipboard.h"
#include "gui/grid/window/hittest.h"
#include "gui/grid/model/model.h"
#include "gui/grid/window/selection.h"
#include "guitest.h"
#include "harness.h"
#include "host/window/clipboard.h"
#include "host/window/qwin_test.h"
#include "host/window/user.h"
#include "memory/regs.h"

namespace {

struct GridSelClip : ::testing::Test {
    Word grid = 0;
    QwHwnd w = 0;
    void SetUp() override {
        grid_install_routes();
        guitest_begin();
        guitest_run({u"'F'⎕WC'Form'", u"'F.C'⎕WC'Clipboard'",
                     u"'F.G'⎕WC'Grid' ('Values' (4 6⍴⍳24)) ('CellSelect' 'Multi')"});
        grid = guitest_index(u"F.G");
        w = guitest_hwnd(grid);
        ASSERT_TRUE(w);
    }
    void TearDown() override {
        qwt_set_key_state(VK_CONTROL, 0);
        guitest_end();
        gui_unregister_classes();
    }
    // A block from (col0, row0) to (col1, row1), added to the selection when add.
    void select(int32_t col0, int32_t row0, int32_t col1, int32_t row1, int add) {
        grid_set_selection_anchor(grid, col0, row0, add);
        grid_extend_selection(grid, col1, row1, 3);
    }
    std::string clipboard() { return guitest_run({u"'F.C'⎕WG'Array'"}); }
};

TEST_F(GridSelClip, BlocksSideBySideOrStackedCopyAsOne) {
    select(1, 1, 2, 2, 0);  // B2:C3
    select(4, 1, 4, 2, 1);  // E2:E3
    EXPECT_EQ(qw_send(w, WM_COPY, 0, 0), 1);
    EXPECT_EQ(clipboard(), " 8  9 11\n14 15 17\n") << "the first block's two columns, then the second's";
    select(0, 0, 1, 0, 0);
    select(0, 3, 1, 3, 1);
    EXPECT_EQ(qw_send(w, WM_COPY, 0, 0), 1);
    EXPECT_EQ(clipboard(), " 1  2\n19 20\n") << "stacked on the same columns";
    select(0, 0, 1, 0, 0);
    select(3, 2, 4, 3, 1);
    EXPECT_EQ(qw_send(w, WM_COPY, 0, 0), 0) << "different rows and columns copy nothing";
}

TEST_F(GridSelClip, ASingleCellCopyIsGridCopyError) {
    select(1, 1, 1, 1, 0);
    uint32_t beeps = qwt_beeps();
    EXPECT_EQ(qw_send(w, WM_COPY, 0, 0), 0);
    EXPECT_EQ(qwt_beeps(), beeps + 1) << "unbound: a beep";
    guitest_run({u"'F.G'⎕WS'Event' 'GridCopyError' 1"});
    qw_send(w, WM_COPY, 0, 0);
    EXPECT_EQ(guitest_run({u"m←⎕DQ'F'", u"m[2 6]"}), " GridCopyError  5\n") << "the error number, item 6";
}

TEST_F(GridSelClip, CutDeleteAndPasteOverTheSelection) {
    select(0, 0, 1, 1, 0);
    EXPECT_EQ(qw_send(w, WM_CUT, 0, 0), 1);
    EXPECT_EQ(clipboard(), "1 2\n7 8\n");
    EXPECT_EQ(guitest_run({u"2 2↑'F.G'⎕WG'CellSet'"}), "0 0\n0 0\n") << "the cut cells are empty";
    select(4, 2, 5, 3, 0);
    EXPECT_EQ(qw_send(w, WM_PASTE, 0, 0), 1);
    EXPECT_EQ(guitest_run({u"2 2↑2 4↓'F.G'⎕WG'Values'"}), "1 2\n7 8\n");
    select(0, 0, 1, 1, 0);
    select(3, 2, 4, 3, 1);
    uint32_t beeps = qwt_beeps();
    std::string before = guitest_run({u"'F.G'⎕WG'Values'"});
    qw_send(w, WM_PASTE, 0, 0);
    EXPECT_EQ(qwt_beeps(), beeps + 1) << "several blocks: GridPasteError 5, unbound";
    EXPECT_EQ(guitest_run({u"'F.G'⎕WG'Values'"}), before);
}

}
