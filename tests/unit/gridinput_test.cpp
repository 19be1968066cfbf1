// A Grid's input objects: which object edits a cell, loading a cell into it, placing and parking
// its window, the commit of typed text into Values with CellChange and CellError, and the in-cell
// edit window of an input that lives elsewhere on the form.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/create/create.h"
#include "gui/events/evqueue.h"
#include "gui/grid/input/commit.h"
#include "gui/grid/input/inputprops.h"
#include "gui/grid/input/inputs.h"
#include "gui/grid/model/model.h"
#include "gui/grid/model/structure.h"
#include "gui/grid/model/undo.h"
#include "gui/grid/window/move.h"
#include "gui/grid/window/selection.h"
#include "gui/grid/window/wndproc.h"
#include "gui/objlife.h"
#include "gui/windows/winprops.h"
#include "gui/windows/winutil.h"
#include "guitest.h"
#include "testheap.h"
#include "host/controls/comctl.h"
#include "host/window/classes.h"
#include "host/window/qwin_test.h"
#include "err.h"
#include "memory/pockutil.h"
#include "memory/regs.h"

namespace {

struct GridInput : ::testing::Test {
    Word grid = 0;
    void SetUp() override {
        guitest_begin();
        grid_route_reset();
        guitest_run({u"'F'⎕WC'Form' ('Coord' 'Pixel') ('Posn' 0 0) ('Size' 300 400)"});
    }
    void TearDown() override {
        guitest_end();
        gui_unregister_classes();
    }
    void make(const std::u16string &props) {
        grid = guitest_make_grid(props);
        ASSERT_NE(grid, 0);
    }
    // The Grid with an Edit child 'F.G.E' as its Input (more properties of the Edit given).
    Word make_with_edit(const std::u16string &grid_props, const std::u16string &edit_props = u"") {
        make(grid_props);
        guitest_run({u"'F.G.E'⎕WC'Edit' '' " + edit_props, u"'F.G'⎕WS'Input' 'F.G.E'"});
        return guitest_index(u"F.G.E");
    }
    void move_to(int32_t col, int32_t row) {
        grid_store_current_cell(grid, col, row);
        grid_place_input(grid, 0, 0, 1);
    }
    // Typing replaces the input's text: everything selected, then the keys.
    void type(Word input, const std::u16string &text) {
        QwHwnd w = guitest_hwnd(input);
        qw_send(w, EM_SETSEL, 0, -1);
        if (text.empty()) qwt_key(w, 0x2E, 0);  // Delete
        for (char16_t c : text) qwt_key(w, c >= u'a' && c <= u'z' ? c - 32 : c, c);
        qwt_pump();
    }
    std::string cell(int32_t col, int32_t row) {
        return guitest_run({u"⎕←⊃('F.G'⎕WG'Values')[" + std::u16string(1, (char16_t)(u'1' + row)) + u";" +
                            std::u16string(1, (char16_t)(u'1' + col)) + u"]"});
    }
    std::u16string text_of(QwHwnd w) {
        char16_t buffer[2100];
        int n = qw_get_window_text(w, buffer, 2100);
        return std::u16string(buffer, (size_t)(n > 0 ? n : 0));
    }
    bool queued(int event) { return gui_queue_holds(*gui_running_queue(), grid, event); }
};

TEST_F(GridInput, InputChoosesByClassAndCellType) {
    make(u"('Values' (2 2⍴0)) ('CellTypes' (2 2⍴1 4 1 1))");
    guitest_run({u"'F.L'⎕WC'List'", u"'F.G.A'⎕WC'Edit'", u"'F.G.B'⎕WC'Edit'"});
    Word a = guitest_index(u"F.G.A"), b = guitest_index(u"F.G.B");
    guitest_run({u"'F.G'⎕WS'Input' 'F.L'"});
    EXPECT_EQ(grid_cell_input_object(grid, 0, 0), 0) << "a List is no input";
    guitest_run({u"'F.G'⎕WS'Input' ('F.G.A' 'F.G.B')"});
    EXPECT_EQ(grid_cell_input_object(grid, 0, 0), a) << "type 1: the first";
    EXPECT_EQ(grid_cell_input_object(grid, 1, 0), a) << "type 4 is past the end: item 0";
    EXPECT_EQ(grid_cell_input_object(grid, 5, 0), 0) << "outside Values";
    guitest_run({u"'F.G'⎕WS'Input' (" + std::u16string(1, (char16_t)(u'0' + a)) + u" " +
                 std::u16string(1, (char16_t)(u'0' + b)) + u")"});
    EXPECT_EQ(grid_cell_input_object(grid, 0, 0), a) << "indices stand as they are";
    EXPECT_EQ(grid_cell_input_object(grid, 1, 0), 0) << "an index vector gives a type past its end none";
    QwHwnd gw = guitest_hwnd(grid);
    EXPECT_EQ(wprop_get((uint64_t)gw, GRID_WPROP_EDIT_WINDOW), 0u) << "children only: no in-cell edit window";
}

TEST_F(GridInput, LoadingCutsMultiLineTextAndSelectsComboItems) {
    Word e = make_with_edit(u"('Values' (2 1⍴(2 3⍴'abcdef') 'one'))");
    move_to(0, 0);
    QwHwnd gw = guitest_hwnd(grid), ew = guitest_hwnd(e);
    EXPECT_EQ(text_of(ew), u"abc") << "the first line only";
    EXPECT_NE(wprop_get((uint64_t)gw, GRID_WPROP_MULTILINE_CUT), 0u);
    move_to(0, 1);
    EXPECT_EQ(text_of(ew), u"one");
    EXPECT_EQ(wprop_get((uint64_t)gw, GRID_WPROP_MULTILINE_CUT), 0u);
    EXPECT_EQ(gui_rec_flags(guitest_rec(e)) & GRID_INPUT_MODIFIED, 0u);
    EXPECT_EQ(wprop_get((uint64_t)ew, GRID_WPROP_TEXT_CHANGED), 0u) << "loading is no change";

    guitest_run({u"'F.G.C'⎕WC'Combo' ('apple' 'apricot' 'pear') '' ('Style' 'Drop')",
                 u"'F.G'⎕WS'Input' 'F.G.C'"});
    QwHwnd cw = guitest_hwnd(guitest_index(u"F.G.C"));
    struct Case {
        const char16_t *value;
        int64_t selected;
    } cases[] = {{u"pear", 2}, {u"ap", 0}, {u"kiwi", -1}};
    for (const Case &c : cases) {
        guitest_run({u"'F.G'⎕WS'Values' (2 1⍴⊂'" + std::u16string(c.value) + u"')"});
        move_to(0, 0);
        EXPECT_EQ(qw_send(cw, CB_GETCURSEL, 0, 0), c.selected);
    }
}

TEST_F(GridInput, TypedTextCommitsAsANumberOrAsTyped) {
    Word e = make_with_edit(u"('Values' (2 2⍴0))");
    move_to(0, 0);
    type(e, u"305");
    EXPECT_NE(wprop_get(gui_object_hwnd(e), GRID_WPROP_TEXT_CHANGED), 0u) << "typing marks the input";
    EXPECT_EQ(grid_commit_input(grid, 1, 0, grid), 1);
    EXPECT_EQ(cell(0, 0), "305\n");
    EXPECT_EQ(wprop_get(gui_object_hwnd(e), GRID_WPROP_TEXT_CHANGED), 0u) << "cleared by the commit";
    EXPECT_EQ(grid_undo_count(grid), 1);
    for (const char16_t *typed : {u"7 8", u"abc"}) {
        move_to(1, 0);
        type(e, typed);
        EXPECT_EQ(grid_commit_input(grid, 0, 0, grid), 1);
        EXPECT_EQ(guitest_run({u"⎕←⎕DR⊃('F.G'⎕WG'Values')[1;2]"}), "80\n") << "the text as typed";
    }
    // Untouched: nothing stored, no CellChange.
    guitest_run({u"'F.G'⎕WS'Event' 'CellChange' 1"});
    move_to(1, 1);
    EXPECT_EQ(grid_commit_input(grid, 0, 0, grid), 1);
    EXPECT_FALSE(queued(150));
    type(e, u"9");
    EXPECT_EQ(grid_commit_input(grid, 0, 0, grid), 1);
    EXPECT_TRUE(queued(150)) << "a bound CellChange holds the store back";
    EXPECT_EQ(cell(1, 1), "0\n");
}

TEST_F(GridInput, BadOrEmptyValuesRefuseTheMove) {
    Word e = make_with_edit(u"('Values' (2 2⍴0))", u"('FieldType' 'Numeric')");
    move_to(0, 0);
    uint32_t beeps = qwt_beeps();
    type(e, u"x");  // the field's key filter refuses the letter: the text is set instead
    qw_set_window_text(guitest_hwnd(e), u"x");
    grid_input_changed(e, 1);
    EXPECT_EQ(grid_commit_input(grid, 1, 0, grid), 0);
    EXPECT_EQ(qwt_beeps(), beeps + 1) << "unbound CellError beeps";
    EXPECT_EQ(cell(0, 0), "0\n");
    type(e, u"");
    EXPECT_EQ(grid_commit_input(grid, 1, 0, grid), 0) << "empty without ValidIfEmpty";
    EXPECT_EQ(grid_cellset_bit(grid, 0, 0), 0);

    guitest_run({u"'F.G.D'⎕WC'Edit' '' ('FieldType' 'Date') ('ValidIfEmpty' 1)", u"'F.G'⎕WS'Input' 'F.G.D'"});
    Word d = guitest_index(u"F.G.D");
    guitest_run({u"'F.G'⎕WS'Values' (2 2⍴0)"});
    move_to(1, 1);
    type(d, u"");
    EXPECT_EQ(grid_commit_input(grid, 0, 0, grid), 1);
    EXPECT_EQ(guitest_run({u"⎕←⍴⊃('F.G'⎕WG'Values')[2;2]", u"⎕←0=⊃0⍴⊃('F.G'⎕WG'Values')[2;2]"}), "0\n1\n")
        << "the empty numeric vector";
    EXPECT_EQ(grid_cellset_bit(grid, 1, 1), 0);
}

TEST_F(GridInput, AMoveHidesTheInputItLeavesAndPassesTheFocusOn) {
    make(u"('Values' (2 2⍴0)) ('CellTypes' (2 2⍴1 2 1 1))");
    guitest_run({u"'F.G.A'⎕WC'Edit'", u"'F.G.B'⎕WC'Edit'", u"'F.G'⎕WS'Input' ('F.G.A' 'F.G.B')"});
    QwHwnd a = guitest_hwnd(guitest_index(u"F.G.A")), b = guitest_hwnd(guitest_index(u"F.G.B"));
    ASSERT_EQ(grid_set_current_cell(grid, 0, 0, 0, 0, 0, 1, 0), 1);
    EXPECT_TRUE(qw_is_window_visible(a));
    EXPECT_EQ(qw_get_focus(), a);
    ASSERT_EQ(grid_set_current_cell(grid, 1, 0, 0, 0, 0, -1, 0), 1);
    EXPECT_FALSE(qw_is_window_visible(a)) << "the input of the cell left";
    EXPECT_TRUE(qw_is_window_visible(b));
    EXPECT_EQ(qw_get_focus(), b) << "the focus the old input had";
    guitest_run({u"'F.X'⎕WC'Edit' '' (250 0)"});
    QwHwnd x = guitest_hwnd(guitest_index(u"F.X"));
    qw_set_focus(x);
    ASSERT_EQ(grid_set_current_cell(grid, 0, 1, 0, 0, 0, -1, 0), 1);
    EXPECT_FALSE(qw_is_window_visible(b));
    EXPECT_TRUE(qw_is_window_visible(a));
    EXPECT_EQ(qw_get_focus(), x) << "the focus stays where it was";
}

TEST_F(GridInput, ALineChangeAtTheCurrentCellReloadsItsInput) {
    Word e = make_with_edit(u"('Values' (3 1⍴'a' 'b' 'c'))");
    QwHwnd ew = guitest_hwnd(e);
    move_to(0, 1);
    ASSERT_EQ(text_of(ew), u"b");
    ASSERT_EQ(grid_change_lines(grid, 0, 0, 0, -1, 0, 0, -1, 1), 1);  // the row above goes
    EXPECT_EQ(text_of(ew), u"c") << "the current indices name the next row now";
    ASSERT_EQ(grid_change_lines(grid, 0, 1, 1, -1, 0, 0, -1, 1), 1);  // a row in at the current one
    EXPECT_EQ(text_of(ew), u"") << "the new row's empty text";
    ASSERT_EQ(grid_change_lines(grid, 0, 2, 1, -1, 0, 0, -1, 1), 1);  // one below: left alone
    EXPECT_EQ(text_of(ew), u"");
}

TEST_F(GridInput, NewValuesHideTheInputOfACellThatMovedAndSpareTextBeingTyped) {
    make(u"('Values' (2 2⍴'abcd')) ('CellTypes' (2 2⍴1 1 1 2))");
    guitest_run({u"'F.G.A'⎕WC'Edit'", u"'F.G.B'⎕WC'Edit'", u"'F.G'⎕WS'Input' ('F.G.A' 'F.G.B')"});
    Word a = guitest_index(u"F.G.A"), b = guitest_index(u"F.G.B");
    QwHwnd aw = guitest_hwnd(a), bw = guitest_hwnd(b);
    ASSERT_EQ(grid_set_current_cell(grid, 1, 1, 0, 0, 0, 0, 0), 1);
    ASSERT_TRUE(qw_is_window_visible(bw));
    ASSERT_EQ(text_of(bw), u"d");
    guitest_run({u"'F.G'⎕WS'Values' (1 1⍴'p')"});
    int32_t col, row;
    grid_current_cell(grid, &col, &row);
    EXPECT_EQ(col, 0);
    EXPECT_EQ(row, 0);
    EXPECT_FALSE(qw_is_window_visible(bw)) << "the input of the cell that is gone";
    EXPECT_TRUE(qw_is_window_visible(aw));
    EXPECT_EQ(text_of(aw), u"p") << "the new current cell entered";

    qw_set_focus(aw);
    type(a, u"typed");
    guitest_run({u"'F.G'⎕WS'Values' (1 1⍴'w')"});
    EXPECT_EQ(text_of(aw), u"typed") << "the focused edit keeps what is being typed";
    guitest_run({u"'F.X'⎕WC'Edit' '' (250 0)"});
    qw_set_focus(guitest_hwnd(guitest_index(u"F.X")));
    guitest_run({u"'F.G'⎕WS'Values' (1 1⍴'k')"});
    EXPECT_EQ(text_of(aw), u"k") << "without the focus it is reloaded";
}

TEST_F(GridInput, ScrolledOutOfViewTheInputIsParked) {
    Word e = make_with_edit(u"('Values' (40 3⍴0)) ('CellHeights' 20)");
    move_to(1, 1);
    QwHwnd ew = guitest_hwnd(e);
    QwRect r;
    wnd_rect_in_parent(ew, &r);
    EXPECT_GT(r.left, 0);
    EXPECT_GT(r.bottom - r.top, 0);
    int32_t width = r.right - r.left;
    GridRouteTable.scroll_to(grid, 0, 20, 0, 1, 0, 1);
    wnd_rect_in_parent(ew, &r);
    EXPECT_EQ(r.left, -width);
    EXPECT_EQ(r.bottom - r.top, 0);
    GridRouteTable.scroll_to(grid, 0, 0, 0, 1, 0, 1);
    wnd_rect_in_parent(ew, &r);
    EXPECT_GT(r.left, 0);
    EXPECT_GT(r.bottom - r.top, 0) << "shown again";
}

TEST_F(GridInput, AnInputElsewhereIsMirroredInTheCellEditWindow) {
    make(u"('Values' (2 2⍴'ab' 'cd' 'ef' 'gh'))");
    guitest_run({u"'F.R'⎕WC'Edit' '' (250 0) ('Justify' 'Right')", u"'F.L'⎕WC'Edit' '' (250 100)",
                 u"'F.G'⎕WS'Input' 'F.R'"});
    move_to(0, 0);
    QwHwnd gw = guitest_hwnd(grid);
    auto edit = [&] { return (QwHwnd)wprop_get((uint64_t)gw, GRID_WPROP_EDIT_WINDOW); };
    ASSERT_NE(edit(), (QwHwnd)0);
    EXPECT_EQ(guitest_class_of(edit()).substr(0, 14), u"QuorvaGridEdit");
    EXPECT_TRUE(qw_get_window_long(edit(), GWL_STYLE) & ES_RIGHT);
    EXPECT_EQ(text_of(edit()), u"ab");
    QwHwnd right = edit();
    guitest_run({u"'F.G'⎕WS'Input' 'F.L'"});
    move_to(1, 0);
    EXPECT_NE(edit(), right) << "made again, left-aligned";
    EXPECT_FALSE(qw_get_window_long(edit(), GWL_STYLE) & ES_RIGHT);
    EXPECT_EQ(text_of(edit()), u"cd");
    // The input's text copied into it, at most 1023 characters.
    QwHwnd lw = guitest_hwnd(guitest_index(u"F.L"));
    qw_set_window_text(lw, std::u16string(2000, u'x').c_str());
    grid_copy_input_text(grid, 1);
    EXPECT_EQ(text_of(edit()).size(), 1023u);
}

TEST_F(GridInput, ShownButtonsFormattedEditsAndLabels) {
    make(u"('Values' (2 2⍴0)) ('ShowInput' 1)");
    guitest_run({u"'F.G.B'⎕WC'Button' '' ('Style' 'Check')", u"'F.G'⎕WS'Input' 'F.G.B'"});
    int cls = -1;
    EXPECT_EQ(grid_cell_input_class(grid, 1, 1, &cls), guitest_index(u"F.G.B"));
    EXPECT_EQ(cls, GC_BUTTON) << "drawn in every cell";
    // What the painter is told: the state from the value, the caption, a BtnPix item by the state.
    guitest_run({u"'F.G.B'⎕WS'Caption' 'Yes'"});
    GridInputInfo info;
    LocalRoot one;
    roots_link(&one, ws_word(pk_int_scalar(1)));
    EXPECT_EQ(grid_cell_input_info(grid, 0, 0, &info, one.value), GC_BUTTON);
    EXPECT_EQ(info.state, 1);
    EXPECT_EQ(std::u16string(info.caption_text), u"Yes");
    EXPECT_EQ(info.picture, 0u) << "no picture";
    guitest_run({u"'R'⎕WC'Bitmap' ('Bits' (20 20⍴0)) ('CMap' (2 3⍴255 0 0 0 0 0))",
                 u"'K'⎕WC'Bitmap' ('Bits' (20 20⍴0)) ('CMap' (2 3⍴0 255 0 0 0 0))",
                 u"'F.G.P'⎕WC'Button' '' ('BtnPix' ('#.R' '#.K' '#.R'))", u"'F.G'⎕WS'Input' 'F.G.P'"});
    grid_cell_input_info(grid, 0, 0, &info, one.value);
    EXPECT_EQ(info.picture, guitest_index(u"K")) << "the second for a pushed cell";
    EXPECT_TRUE(info.from_btnpix);
    EXPECT_EQ(std::u16string(info.caption_text), u"") << "a Push button's caption is the cell's text";
    grid_cell_input_info(grid, 0, 0, &info, 0);
    EXPECT_EQ(info.picture, guitest_index(u"R"));
    roots_unlink(&one);
    slot_release(&one.value);
    guitest_run({u"'F.G'⎕WS'Input' 'F.G.B'"});
    guitest_run({u"'F.G'⎕WS'ShowInput' 0"});
    grid_cell_input_class(grid, 1, 1, &cls);
    EXPECT_EQ(cls, 0) << "drawn as text";
    // An Edit shows a FormatString's text: nothing is committed from it until it is switched.
    Word e = guitest_index(u"F.G.E");
    guitest_run({u"'F.G.E'⎕WC'Edit' '' ('FormatString' 'F8.2')", u"'F.G'⎕WS'Input' 'F.G.E'"});
    e = guitest_index(u"F.G.E");
    EXPECT_EQ(grid_input_formatted_mark(e), 1);
    move_to(0, 0);
    EXPECT_EQ(text_of(guitest_hwnd(e)), u"0.00");
    qw_set_window_text(guitest_hwnd(e), u"12");
    grid_input_changed(e, 1);
    EXPECT_EQ(grid_commit_input(grid, 1, 0, grid), 1);
    EXPECT_EQ(cell(0, 0), "0\n") << "nothing committed from the display text";
    EXPECT_EQ(wprop_get(gui_object_hwnd(e), GRID_WPROP_TEXT_CHANGED), 0u) << "the mark is cleared all the same";
    // The switch to the editable text keeps a whole selection whole.
    qw_send(guitest_hwnd(e), EM_SETSEL, 0, -1);
    grid_input_to_edit_form(grid);
    EXPECT_EQ(grid_input_formatted_mark(e), 0);
    EXPECT_EQ(text_of(guitest_hwnd(e)), u"0");
    uint32_t sel = (uint32_t)qw_send(guitest_hwnd(e), EM_GETSEL, 0, 0);
    EXPECT_EQ(sel, 1u << 16) << "0 to the new end";
    // A Label never takes the focus: the Grid keeps it.
    guitest_run({u"'F.G.L'⎕WC'Label' ''", u"'F.G'⎕WS'Input' 'F.G.L'"});
    qw_set_focus(guitest_hwnd(grid));
    grid_place_input(grid, 0, 1, 1);
    EXPECT_EQ(qw_get_focus(), guitest_hwnd(grid));
}

TEST_F(GridInput, ComboInputsAreTallerAndOpenOnTheClick) {
    make(u"('Values' (2 2⍴⊂'a')) ('CellHeights' 30)");
    guitest_run({u"'F.G.C'⎕WC'Combo' ('a' 'b' 'c') '' ('Style' 'Drop')", u"'F.G'⎕WS'Input' 'F.G.C'"});
    QwHwnd cw = guitest_hwnd(guitest_index(u"F.G.C"));
    move_to(0, 0);
    QwRect r, cell;
    wnd_rect_in_parent(cw, &r);
    ASSERT_TRUE(grid_input_rect(grid, 0, 0, &cell));
    EXPECT_EQ(r.left, cell.left);  // qwin's combo keeps its own height: its field's
    EXPECT_EQ(qw_send(cw, CB_GETITEMHEIGHT, (uint64_t)-1, 0), cell.bottom - cell.top - 6);
    grid_forward_click(grid);
    EXPECT_NE(qw_send(cw, CB_GETDROPPEDSTATE, 0, 0), 0) << "the list opens at once";
    qw_send(cw, CB_SHOWDROPDOWN, 0, 0);
    guitest_run({u"'F.G.B'⎕WC'Button' 'Go'", u"'F.G'⎕WS'Input' 'F.G.B'"});
    QwHwnd bw = guitest_hwnd(guitest_index(u"F.G.B"));
    move_to(1, 1);
    grid_forward_click(grid);
    EXPECT_TRUE(qw_send(bw, BM_GETSTATE, 0, 0) & BST_PUSHED) << "the button is pressed";
}

TEST_F(GridInput, TheCellEditWindowCopiesHandsOnAndForwards) {
    make(u"('Values' (2 2⍴1 0 1 0)) ('Event' 'CellUp' 1)");
    guitest_run({u"'F.K'⎕WC'Button' '' (250 0) ('Style' 'Check')", u"'F.P'⎕WC'Button' 'Push' (250 100)",
                 u"'F.G'⎕WS'Input' 'F.K'"});
    move_to(0, 0);
    QwHwnd gw = guitest_hwnd(grid), edit = (QwHwnd)wprop_get((uint64_t)gw, GRID_WPROP_EDIT_WINDOW);
    ASSERT_NE(edit, (QwHwnd)0);
    QwHwnd kw = guitest_hwnd(guitest_index(u"F.K"));
    for (int checked : {1, 0}) {
        qw_send(kw, BM_SETCHECK, (uint64_t)checked, 0);
        grid_copy_input_text(grid, 1);
        EXPECT_EQ(text_of(edit), checked ? u"1" : u"0");
    }
    qwt_click(edit, 3, 3);
    qwt_pump();
    EXPECT_EQ(qw_get_focus(), kw) << "the real input takes the focus";
    EXPECT_TRUE(queued(162)) << "CellUp on the Grid";
    guitest_run({u"'F.G'⎕WS'Input' 'F.P'"});
    qw_set_window_text(edit, u"kept");
    grid_copy_input_text(grid, 1);
    EXPECT_EQ(text_of(edit), u"kept") << "a Push button leaves the text";
    // One line of "X" height centred in the formatting rectangle.
    QwRect client, format;
    qw_get_client_rect(edit, &client);
    qw_send(edit, EM_GETRECT, 0, (int64_t)&format);
    EXPECT_EQ(format.left, 3);
    EXPECT_EQ(format.right, client.right - 3);
    EXPECT_LE(format.top + (format.bottom - format.top) / 2 - client.bottom / 2, 1);
}

// Records the WM_NOTIFY codes a window's procedure is sent.
std::vector<int32_t> notified;
QwWndProc notify_next = nullptr;
int64_t notify_recorder(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    if (msg == WM_NOTIFY && lp) notified.push_back(reinterpret_cast<QwNmhdr *>(lp)->code);
    return qw_call_window_proc(notify_next, h, msg, wp, lp);
}

TEST_F(GridInput, APickersChangeMarksItAndReachesTheParent) {
    make(u"('Values' (2 2⍴0))");
    guitest_run({u"'F.G.D'⎕WC'DateTimePicker'", u"'F.G'⎕WS'Input' 'F.G.D'"});
    Word d = guitest_index(u"F.G.D");
    QwHwnd fw = guitest_hwnd(guitest_index(u"F"));
    notified.clear();
    notify_next = (QwWndProc)qw_set_window_long(fw, GWL_WNDPROC, (int64_t)notify_recorder);
    QwNmhdr hdr{guitest_hwnd(d), (uint64_t)d, DTN_DATETIMECHANGE};
    grid_notify(grid, (int64_t)&hdr);
    qw_set_window_long(fw, GWL_WNDPROC, (int64_t)notify_next);
    EXPECT_TRUE(gui_rec_flags(guitest_rec(d)) & GRID_INPUT_MODIFIED);
    EXPECT_NE(wprop_get(gui_object_hwnd(d), GRID_WPROP_TEXT_CHANGED), 0u);
    ASSERT_EQ(notified.size(), 1u);
    EXPECT_EQ(notified[0], DTN_DATETIMECHANGE);
}

// A hosted control played by an Edit whose record says OCXControl: the table's entries record
// what the Grid asks of it and answer as a control holding a value would.
struct HostedCalls {
    std::vector<std::string> heard;
    Word held = 0;  // the control's value (counted)
} hosted;

TEST_F(GridInput, AHostedControlIsMovedInPlaceGivenAndAskedItsValue) {
    Word e = make_with_edit(u"('Values' (2 2⍴1 2 3 4))");
    gui_object_get(e)[GREC_CLASS] = GC_OCXCONTROL;
    GridHostedOps saved = GridHostedTable;
    hosted.heard.clear();
    GridHostedTable.ocx_ambient_changed = [](int32_t id) {
        hosted.heard.push_back("ambient " + std::to_string(id) + " " + std::to_string(grid_hosted_moving));
    };
    GridHostedTable.ocx_set_object_rects = [](Word, const QwRect *r) {
        hosted.heard.push_back("rects " + std::to_string(r->right - r->left));
    };
    GridHostedTable.ocx_set_value = [](Word, Word v) {
        slot_release(&hosted.held);
        hosted.held = ws_counted(v);
        hosted.heard.push_back("set");
    };
    GridHostedTable.ocx_get_value = [](Word) { return ws_counted(hosted.held); };
    QwRect before;
    wnd_rect_in_parent(guitest_hwnd(e), &before);
    move_to(1, 0);
    QwRect place;
    ASSERT_TRUE(grid_input_rect(grid, 0, 0, &place));
    EXPECT_EQ(hosted.heard, (std::vector<std::string>{"ambient -709 1", "rects " + std::to_string(place.right - place.left),
                                                      "ambient -709 1", "set"}));
    QwRect after;
    wnd_rect_in_parent(guitest_hwnd(e), &after);
    EXPECT_EQ(after.left, before.left) << "not moved as a window";
    EXPECT_EQ(grid_hosted_moving, 0);
    EXPECT_EQ(pk_item_as_int(ws_ptr(hosted.held), 0, 0), 2) << "the cell's value";
    // The commit asks the control for its value, changed or not.
    slot_release(&hosted.held);
    hosted.held = ws_word(pk_int_scalar(42));
    EXPECT_EQ(grid_commit_input(grid, 0, 0, grid), 1);
    EXPECT_EQ(cell(1, 0), "42\n");
    slot_release(&hosted.held);
    GridHostedTable = saved;
    gui_object_get(e)[GREC_CLASS] = GC_EDIT;
}

// An integer array of a shape from a list (counted).
Word ints(std::vector<Word> shape, std::vector<int32_t> items) {
    Word *a = ws_alloc_array(ET_INT32, (int)shape.size(), items.size());
    for (size_t i = 0; i < shape.size(); i++) a[3 + i] = shape[i];
    for (size_t i = 0; i < items.size(); i++) reinterpret_cast<int32_t *>(ws_array_data(a))[i] = items[i];
    return ws_word(a);
}

TEST_F(GridInput, SelectionValuesBecomeBlocksOrErrors) {
    make(u"('Values' (4 3⍴0))");
    LocalRoot s, e;
    roots_link(&s, ints({2}, {2, 1}));
    roots_link(&e, ints({2}, {3, 2}));
    TextSelection *chain = grid_selection_from_value(grid, s.value, e.value);
    ASSERT_NE(chain, nullptr);
    EXPECT_EQ(chain->start_line, 1);
    EXPECT_EQ(chain->end_line, 2);
    EXPECT_EQ(chain->start_col, 0);
    EXPECT_EQ(chain->end_col, 1);
    EXPECT_EQ(chain->next, nullptr);
    grid_set_selection(grid, chain);
    EXPECT_TRUE(grid_cell_selected(grid, 1, 2));
    EXPECT_FALSE(grid_cell_selected(grid, 2, 2));
    struct Case {
        std::vector<Word> ss, es;
        std::vector<int32_t> si, ei;
        bool start_given;
        uint32_t error;
    } cases[] = {
        {{2, 2}, {4}, {1, 1, 2, 2}, {2, 2, 3, 3}, true, EN_RANK},
        {{3}, {3}, {1, 1, 1}, {2, 2, 2}, true, EN_LENGTH},
        {{2}, {2}, {1, 1}, {2, 2}, false, EN_DOMAIN},
    };
    for (const Case &c : cases) {
        slot_release(&s.value);
        slot_release(&e.value);
        s.value = ints(c.ss, c.si);
        e.value = ints(c.es, c.ei);
        AplErr en = apl_catch([&] { grid_selection_from_value(grid, c.start_given ? s.value : 0, e.value); });
        EXPECT_TRUE(en.raised);
        EXPECT_EQ(en.number, c.error);
    }
    // Without rows every block clamps to nothing: the records made are freed.
    guitest_run({u"'F.G'⎕WS'Values' (0 3⍴0)"});
    slot_release(&s.value);
    slot_release(&e.value);
    s.value = ints({2, 2}, {1, 1, 1, 1});
    e.value = ints({2, 2}, {2, 2, 2, 2});
    AplErr empty = apl_catch([&] { grid_selection_from_value(grid, s.value, e.value); });
    EXPECT_EQ(empty.number, (uint32_t)EN_DOMAIN);
    roots_unlink(&e);
    roots_unlink(&s);
    slot_release(&s.value);
    slot_release(&e.value);
}

}  // namespace
