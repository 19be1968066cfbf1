// A Grid's selected blocks through the clipboard messages of its window: side-by-side and
// stacked blocks copied as one, a single cell refused with GridCopyError, cutting, deleting and
// pasting over the selection.
#include <gtest/gtest.h>

#include <string>

#include "gui/create/create.h"
#include "gui/grid/model/clipboard.h"
#include "gui/grid/window/hittest.h"
#include "gui/grid/model/model.h"
#include "gui/grid/model/undo.h"
#include "gui/grid/window/selection.h"
#include "gui/objlife.h"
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
    // GridSelect's normalising: side by side sorted by column, a block selected twice kept once.
    select(4, 1, 4, 2, 0);
    select(1, 1, 2, 2, 1);
    select(4, 1, 4, 2, 1);
    grid_raise_grid_select(grid);
    int32_t width, height;
    EXPECT_EQ(grid_selection_kind(grid_cell_rect_array(grid), &width, &height), 1);
    EXPECT_EQ(width, 3);
    EXPECT_EQ(qw_send(w, WM_COPY, 0, 0), 1);
    EXPECT_EQ(clipboard(), " 8  9 11\n14 15 17\n");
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

namespace {

// Counts the WM_COMMAND codes 64 a window's procedure is sent.
int changed_notices = 0;
QwWndProc changed_next = nullptr;
int64_t changed_recorder(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    if (msg == WM_COMMAND && ((wp >> 16) & 0xFFFF) == 64) changed_notices++;
    return qw_call_window_proc(changed_next, h, msg, wp, lp);
}

TEST_F(GridSelClip, DeleteEmptiesCellsByTheirInputsRulesAndUndoes) {
    guitest_run({u"'F.G'⎕WS'Values' (3 3⍴⍳9)", u"'F.G'⎕WS'CellTypes' (3 3⍴1 2 3)",
                 u"'F.G.V'⎕WC'Edit' '' ('FieldType' 'Numeric') ('ValidIfEmpty' 1)",
                 u"'F.G.K'⎕WC'Edit' '' ('FieldType' 'Numeric') ('ValidIfEmpty' 0)",
                 u"'F.G'⎕WS'Input' ('F.G.V' 'F.G.K' '')"});
    QwHwnd fw = qw_get_parent(w);
    changed_notices = 0;
    changed_next = (QwWndProc)qw_set_window_long(fw, GWL_WNDPROC, (int64_t)changed_recorder);
    select(0, 0, 2, 1, 0);
    EXPECT_EQ(grid_cut_or_delete_message(grid, 0), 1);
    qw_set_window_long(fw, GWL_WNDPROC, (int64_t)changed_next);
    EXPECT_EQ(guitest_run({u"⎕←2 3↑'F.G'⎕WG'Values'", u"⎕←2 3↑'F.G'⎕WG'CellSet'"}),
              "0 2   \n0 5   \n0 0 0\n0 0 0\n")
        << "ValidIfEmpty 1: 0; ValidIfEmpty 0: kept; no input: ''";
    EXPECT_EQ(changed_notices, 1) << "the parent is told";
    EXPECT_EQ(grid_undo_count(grid), 1) << "one record for the block";
    EXPECT_EQ(guitest_run({u"2⎕NQ'F.G' 'Undo' 1", u"⎕←'F.G'⎕WG'Values'", u"⎕←'F.G'⎕WG'CellSet'"}),
              "1\n1 2 3\n4 5 6\n7 8 9\n1 1 1\n1 1 1\n1 1 1\n");
    TextSelection *h = grid_cell_rect_array(grid);
    EXPECT_EQ(h->end_col - h->start_col, 2) << "the restored block is selected";
}

TEST_F(GridSelClip, TheEventsCarryTheSelectionAndTheirCallbacksDecide) {
    guitest_run({u"'F.G'⎕WS'Event' ('GridCopy' 1) ('GridCut' 1) ('GridDelete' 1)"});
    select(0, 0, 0, 1, 0);
    guitest_run({u"'F.G'⎕WS'Event' 'GridCopy' 0"});
    qw_send(w, WM_COPY, 0, 0);
    std::string before = clipboard();
    guitest_run({u"'F.G'⎕WS'Event' 'GridCopy' 1"});
    select(1, 1, 2, 2, 0);
    EXPECT_EQ(qw_send(w, WM_COPY, 0, 0), 1);
    EXPECT_EQ(guitest_run({u"m←⎕DQ'F'", u"⎕←m[2]", u"⎕←m[3 4]", u"v k←⊃m[5]", u"⎕←v", u"⎕←k"}),
              " GridCopy \n 2 2  3 3 \n 8  9\n14 15\n1 1\n1 1\n")
        << "the selection from ⎕IO, then the values and marks";
    EXPECT_EQ(clipboard(), before) << "the callback's default has not run yet";
    qw_send(w, WM_CUT, 0, 0);
    EXPECT_EQ(guitest_run({u"m←⎕DQ'F'", u"⎕←m[2]"}), " GridCut \n");
    EXPECT_EQ(guitest_run({u"⎕←'F.G'⎕WG'CellSet'"}).substr(0, 12), "1 1 1 1 1 1\n") << "held back";
}

TEST_F(GridSelClip, CopyTakesTheInputsTypedTextAndLeavesSelectedTextToIt) {
    guitest_run({u"'F.G.E'⎕WC'Edit' ''", u"'F.G'⎕WS'Input' 'F.G.E'", u"'F.G'⎕WS'CurCell' 2 2"});
    QwHwnd e = guitest_hwnd(guitest_index(u"F.G.E"));
    qw_set_window_text(e, u"typed");
    select(1, 1, 2, 1, 0);
    EXPECT_EQ(qw_send(w, WM_COPY, 0, 0), 1);
    EXPECT_EQ(clipboard(), " typed  9\n") << "the current cell's uncommitted text";
    select(1, 1, 1, 1, 0);
    uint32_t beeps = qwt_beeps();
    qw_send(e, EM_SETSEL, 1, 3);
    EXPECT_EQ(qw_send(w, WM_COPY, 0, 0), 0);
    EXPECT_EQ(qwt_beeps(), beeps) << "text selected in the input: the input copies";
    qw_send(e, EM_SETSEL, 2, 2);
    qw_send(w, WM_COPY, 0, 0);
    EXPECT_EQ(qwt_beeps(), beeps + 1);
}

TEST_F(GridSelClip, ADroppedBlockMovesOrWithCtrlCopiesAndUndoes) {
    GridBlock source{0, 0, 1, 1}, target{3, 2, 3, 2};
    auto drop = [&](GridBlock *to, int shift) {
        grid_copy_block(grid, source, 1);
        int result = grid_drop_block(grid, source, to, shift);
        slot_release(&Rslt());
        return result;
    };
    EXPECT_EQ(drop(&target, 0), 0);
    EXPECT_EQ(target.col1, 4) << "the single cell grew to the block";
    EXPECT_EQ(guitest_run({u"⎕←0=≢¨2 2↑'F.G'⎕WG'Values'", u"⎕←2 2↑2 3↓'F.G'⎕WG'Values'"}), "1 1\n1 1\n1 2\n7 8\n")
        << "the source emptied, the target pasted";
    EXPECT_EQ(grid_undo_count(grid), 1) << "one record of both old blocks";
    guitest_run({u"2⎕NQ'F.G' 'Undo' 1"});
    EXPECT_EQ(guitest_run({u"⎕←'F.G'⎕WG'Values'"}), " 1  2  3  4  5  6\n 7  8  9 10 11 12\n13 14 15 16 17 18\n19 20 21 22 23 24\n")
        << "both places restored";
    GridBlock copy_to{4, 0, 4, 0};
    EXPECT_EQ(drop(&copy_to, 2), 0);
    EXPECT_EQ(guitest_run({u"⎕←2 6↑'F.G'⎕WG'Values'"}), "1 2 3  4 1 2\n7 8 9 10 7 8\n") << "Ctrl copies";
}

}  // namespace

namespace {

// A workspace too small for the pasted cells: the paste's protected step turns the WS FULL into
// GridPasteError 1 (a beep, unbound) with Values, CellSet and the state indicator as they were;
// in a workspace large enough the same paste is done.
TEST(GridPasteGuard, AFullWorkspaceIsAGridPasteErrorWithNothingChanged) {
    for (uint64_t maxws : {4u << 20, 64u << 20}) {
        grid_install_routes();
        harness_begin(maxws);
        guitest_objects_begin();
        guitest_run({u"'F'⎕WC'Form'", u"'F.G'⎕WC'Grid' ('Values' (300 300⍴1 2))", u"d←300 300⍴0.5 1.5"});
        Word depth = frame_list_depth();
        uint32_t beeps = qwt_beeps();
        bool full = maxws < (8u << 20);
        EXPECT_EQ(guitest_run({u"⎕←2⎕NQ'F.G' 'GridPaste' d ⍬ ((1 1)(1 1)) 0 0"}), full ? "0\n" : "1\n");
        EXPECT_EQ(qwt_beeps(), beeps + (full ? 1 : 0));
        EXPECT_EQ(frame_list_depth(), depth);
        EXPECT_EQ(root_slot(32), 0u);
        EXPECT_EQ(guitest_run({u"⎕←(+/,1=v),(+/,0.5=v←'F.G'⎕WG'Values'),+/,~'F.G'⎕WG'CellSet'"}),
                  full ? "45000 0 0\n" : "0 45000 0\n");
        guitest_objects_end();
        harness_end();
        gui_unregister_classes();
    }
}

}  // namespace
