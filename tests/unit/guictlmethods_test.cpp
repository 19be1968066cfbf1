// The control methods' rows: their parameters (defaults, ⎕IO, the record's fields), checks and
// results, through the operation table with test entries standing in for the controls to come;
// the notification filter; and the rows that talk to qwin's controls themselves (ListView
// column sizes and positions, ProgressStep, the MDI arranging, the Splitter, the sheet's
// messages).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/create/create.h"
#include "gui/events/ctlmethods.h"
#include "gui/events/evmessage.h"
#include "guitest.h"
#include "host/controls/comctl.h"
#include "host/window/classes.h"
#include "memory/pockutil.h"

namespace {

Word gcm_index(const char16_t *name) { return gui_index_of_name(name, std::char_traits<char16_t>::length(name)); }
QwHwnd gcm_hwnd(const char16_t *name) { return (QwHwnd)gui_object_hwnd(gcm_index(name)); }

// A line for a failure's report (APL symbols as '?').
std::string gcm_ascii(const char16_t *s) {
    std::string out;
    for (; *s; s++) out += *s < 0x80 ? (char)*s : '?';
    return out;
}

// What the test entries heard: one line of text per call.
std::vector<std::string> gcm_heard;
std::string gcm_text(Word v) {
    if (!ws_is_block(v)) return "null";
    Word *a = ws_ptr(v);
    if (ws_kind(a) == BK_NESTED) return "nested" + std::to_string(ws_array_count(a));
    if (ws_is_char_type(ws_elem_type(a))) return "text";
    std::string s;
    for (Word i = 0; i < ws_array_count(a); i++) s += (i ? " " : "") + std::to_string(pk_item_as_int(a, (int64_t)i, 0));
    return s.empty() ? "empty" : s;
}
template <class... T>
void gcm_note(const char *name, T... values) {
    std::string s = name;
    ((s += " " + std::to_string(values)), ...);
    gcm_heard.push_back(s);
}

int32_t gcm_parent_of = -1;  // what the tree's parent entry answers (-1: no parent)
int gcm_lock_answer = 1;
int gcm_filter_seen = -1;

CtlOperations gcm_entries() {
    CtlOperations o = CtlOperationTable;
    o.grid_values_shape = [](Word, int32_t *rows, int32_t *columns) {
        *rows = 4, *columns = 3;
        return 1;
    };
    o.grid_change_cells = [](Word, int32_t row, int32_t column, Word value, int32_t mode) {
        gcm_heard.push_back("change " + std::to_string(row) + " " + std::to_string(column) + " " + gcm_text(value) + " " +
                            std::to_string(mode));
        return 1;
    };
    o.grid_move_cell = [](Word, int32_t row, int32_t column, int32_t scroll, int32_t option, int32_t edit, int from_apl) {
        gcm_note("move", row, column, scroll, option, edit, from_apl);
        return 1;
    };
    o.grid_insert = [](Word, int columns, int32_t position, Word titles, int32_t count, int32_t option, Word levels, int32_t option7) {
        gcm_heard.push_back("insert " + std::to_string(columns) + " " + std::to_string(position) + " " + gcm_text(titles) + " " +
                            std::to_string(count) + " " + std::to_string(option) + " " + gcm_text(levels) + " " +
                            std::to_string(option7));
        return 7;
    };
    o.grid_set_sizes = [](Word, int columns, int32_t first, int32_t count, int32_t size, int32_t flag) {
        gcm_note("sizes", columns, first, count, size, flag);
        return 5;
    };
    o.grid_clipboard = [](Word, int64_t event, Word range, Word data) {
        gcm_heard.push_back("clip " + std::to_string(event) + " " + gcm_text(range) + " " + gcm_text(data));
        return 1;
    };
    o.grid_cell_from_point = [](Word, double y, double x, double *row, double *column) {
        *row = y / 10, *column = x < 0 ? -1 : x / 10;
        return 1;
    };
    o.grid_cell_range_rect = [](Word, int32_t row, int32_t column, double rect[4]) {
        if (row > 3) return 0;
        rect[0] = row * 10, rect[1] = column * 20, rect[2] = 10, rect[3] = 20;
        return 1;
    };
    o.grid_comment = [](Word, int64_t event, int32_t row, int32_t column, int) {
        gcm_note("comment", (int)event, row, column);
        return 1;
    };
    o.grid_lock = [](Word, int columns, Word lines, int32_t flag) {
        gcm_heard.push_back("lock " + std::to_string(columns) + " " + gcm_text(lines) + " " + std::to_string(flag));
        return gcm_lock_answer;
    };
    o.view_item_handle = [](Word, int32_t item) -> uint64_t { return item >= 0 && item < 10 ? 1000 + (uint64_t)item : 0; };
    o.tree_parent_item = [](Word, int32_t item) { return item < 10 ? gcm_parent_of : -2; };
    o.tree_add_items = [](Word, int children, int32_t at, Word items, Word, Word images, Word) {
        gcm_heard.push_back("add " + std::to_string(children) + " " + std::to_string(at) + " " + gcm_text(items) + " " +
                            gcm_text(images));
        return at < -1 ? -1 : at + 1;
    };
    o.anim_method = [](Word, int64_t event, const int32_t numbers[3]) {
        gcm_note("anim", (int)event, numbers[0], numbers[1], numbers[2]);
        return 1;
    };
    o.prn_method = [](Word, int64_t event) {
        gcm_note("printer", (int)event);
        return 1;
    };
    return o;
}

// The tree view's procedure under the test: the filter seen while the row's message arrives; a
// message of its own number raises an APL error.
QwWndProc gcm_tree_base = nullptr;
int64_t gcm_tree_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    if (msg == TVM_EXPAND || msg == TV_FIRST + 65 || msg == LVM_SETCOLUMNWIDTH) gcm_filter_seen = qdq_notify_filter;
    if (msg == TVM_EXPAND && wp == TVE_COLLAPSE) err_raise(EN_DOMAIN, 0, 0, "test", 1);
    return qw_call_window_proc(gcm_tree_base, h, msg, wp, lp);
}

// Messages a window heard (a subclass's record).
std::vector<std::pair<uint32_t, uint64_t>> gcm_sent;
QwWndProc gcm_record_base = nullptr;
int64_t gcm_record_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    if (msg >= WM_USER || msg == WM_MDITILE || msg == WM_MDICASCADE || msg == 0x228) gcm_sent.push_back({msg, wp});
    return qw_call_window_proc(gcm_record_base, h, msg, wp, lp);
}

}  // namespace

struct GuiCtlMethods : ::testing::Test {
    CtlOperations saved{};
    void SetUp() override {
        guitest_begin();
        saved = CtlOperationTable;
        CtlOperationTable = gcm_entries();
        gcm_heard.clear();
        gcm_sent.clear();
        gcm_parent_of = -1;
        gcm_lock_answer = 1;
        gcm_filter_seen = -1;
        ASSERT_TRUE(harness_run({u"'F'⎕WC'Form'('Coord' 'Pixel')('Posn' 0 0)('Size' 300 400)", u"'F.G'⎕WC'Grid'",
                                 u"'F.T'⎕WC'TreeView'", u"'F.L'⎕WC'ListView'('View' 'Report')", u"'F.N'⎕WC'Animation'",
                                 u"'PR'⎕WC'Printer'"})
                        .errors.empty());
    }
    void TearDown() override {
        CtlOperationTable = saved;
        guitest_end();
        gui_unregister_classes();
    }
};

// One table of rows: the line, what the entry heard, what the call showed (its result or
// status).
TEST_F(GuiCtlMethods, ParametersAndResults) {
    const struct {
        const char16_t *line;
        const char *heard, *shown;
    } cases[] = {
        // Defaults and ⎕IO: parameter k is item k + 2; indices less ⎕IO.
        {u"2⎕NQ'F.G' 'CellChange' 2 3 (1 2)", "change 1 2 1 2 1", "1\n"},
        {u"2⎕NQ'F.G' 'CellMove' 1 1", "move 0 0 3 0 0 1", "1\n"},
        {u"2⎕NQ'F.G' 'CellMove' 3 4 0 1 9", "move 2 3 0 9 1 1", "1\n"},
        {u"⎕IO←0 ⋄ 2⎕NQ'F.G' 'CellMove' 3 4 2", "move 3 4 3 0 0 1", "1\n"},
        // AddCol of size 10 in Pixel coordinates: 10 pixels, the new columns from position + 1.
        {u"2⎕NQ'F.G' 'AddCol' 2 '' 10 2", "insert 1 1 text 2 0 null 0|sizes 1 2 2 10 1", "7\n"},
        {u"2⎕NQ'F.G' 'AddRow'", "insert 0 -2 null 1 0 null 0", "7\n"},
        {u"2⎕NQ'F.G' 'AddRow' 1 'T' ¯2 1 4 (1 2) 6", "insert 0 0 text 1 4 1 2 6|sizes 0 1 1 -2 1", "7\n"},
        {u"2⎕NQ'F.G' 'SetColSize' 2 ¯3", "sizes 1 1 1 -3 1", "5\n"},
        // GridCopy with no range: the whole Values (the entry's null); copied data must be a
        // nested vector of at least two items.
        {u"2⎕NQ'F.G' 'GridCopy'", "clip 191 null null", "1\n"},
        {u"2⎕NQ'F.G' 'GridCut' (1 1 2 2) 0 ('aa' 'bb')", "clip 190 1 1 2 2 nested2", "1\n"},
        {u"2⎕NQ'F.G' 'GridCut' (1 1 2 2) 0 (⊂'a')", "", "error 11\n"},
        {u"2⎕NQ'F.G' 'GridCut' (1 1 2 2) 0 (1 2)", "", "error 11\n"},
        // CellFromPoint: floats plus ⎕IO unless negative; GetCellRect of no cell: status ¯1.
        {u"2⎕NQ'F.G' 'CellFromPoint' 25 ¯4", "", "3.5 ¯1\n"},
        {u"2⎕NQ'F.G' 'GetCellRect' 2 1", "", " 10 0  10 20 \n"},
        {u"2⎕NQ'F.G' 'GetCellRect' 9 1", "", "¯1\n"},
        // Comment rows: a row outside the Values and titles is a DOMAIN ERROR; ¯1 a title, ¯2 all
        // (DelComment, HideComment only).
        {u"2⎕NQ'F.G' 'AddComment' 4 3 'x'", "comment 220 3 2", "1\n"},
        {u"2⎕NQ'F.G' 'AddComment' 5 1 'x'", "", "error 11\n"},
        {u"2⎕NQ'F.G' 'AddComment' ¯1 1 'x'", "comment 220 -1 0", "1\n"},
        {u"2⎕NQ'F.G' 'DelComment'", "comment 221 -2 -2", "1\n"},
        {u"2⎕NQ'F.G' 'AddComment'", "", "error 11\n"},
        {u"2⎕NQ'F.G' 'LockRows' (1 2)", "lock 0 1 2 1", "1\n"},
        // TreeView: the parent of a top-level item is ⎕IO - 1; of an invalid item ¯1; AddItems
        // answers the first new item plus ⎕IO; image indices of rank 2 are a RANK ERROR; the
        // handle of an invalid item is 0.
        {u"2⎕NQ'F.T' 'GetParentItem' 1", "", "0\n"},
        {u"⎕IO←0 ⋄ 2⎕NQ'F.T' 'GetParentItem' 1", "", "¯1\n"},
        {u"2⎕NQ'F.T' 'GetParentItem' 0", "", "¯1\n"},
        {u"2⎕NQ'F.T' 'GetParentItem' 20", "", "¯1\n"},
        {u"2⎕NQ'F.T' 'AddItems' 2 ('aa' 'bb') (0 0) (1 2)", "add 0 1 nested2 1 2", "3\n"},
        {u"2⎕NQ'F.T' 'AddItems' 2 ('aa' 'bb') (0 0) (2 2⍴1)", "", "error 4\n"},
        {u"2⎕NQ'F.T' 'GetItemHandle' 3", "", "1002\n"},
        {u"2⎕NQ'F.T' 'GetItemHandle' 0", "", "0\n"},
        {u"2⎕NQ'F.T' 'ShowItem' 0", "", "¯1\n"},
        // Animation: the source's checks before the clip opens.
        {u"2⎕NQ'F.N' 'AnimOpen' ''", "", "error 11\n"},
        {u"2⎕NQ'F.N' 'AnimOpen' (2 3⍴'abc')", "", "error 4\n"},
        {u"2⎕NQ'F.N' 'AnimOpen' 'a' 'b' 'c'", "", "error 11\n"},
        {u"2⎕NQ'F.N' 'AnimOpen' 'clip.avi'", "anim 290 0 0 0", "1\n"},
        {u"2⎕NQ'F.N' 'AnimPlay' ⍬ 2", "anim 292 1 2 -1", "1\n"},
        // The Printer's methods go to its operation; a row on another class does nothing.
        {u"2⎕NQ'PR' 'NewPage'", "printer 102", "1\n"},
        {u"2⎕NQ'PR' 'Abort'", "printer 103", "1\n"},
    };
    for (const auto &c : cases) {
        gcm_heard.clear();
        std::string shown = harness_shown({c.line, u"⎕IO←1"});
        std::string heard;
        for (const std::string &h : gcm_heard) heard += (heard.empty() ? "" : "|") + h;
        EXPECT_EQ(heard, c.heard) << gcm_ascii(c.line);
        EXPECT_EQ(shown, c.shown) << gcm_ascii(c.line);
    }
}

// Events from Windows: the rows read Param1…Param4 and Related of the record (indices from 0
// already; CellMove's scroll flag and option in the halves of Param3, GridDropSel's kind and
// mode in those of Related).
TEST_F(GuiCtlMethods, FromWindows) {
    CtlOperationTable.grid_drop_selection = [](Word, const int32_t source[2], const int32_t size[2], const int32_t target[2],
                                               int32_t kind, int32_t mode, Word data) {
        gcm_note("drop", source[0], size[0], target[0], target[1], kind, mode, (int)(data != 0));
        return 4;
    };
    Word grid = gcm_index(u"F.G");
    auto run = [&](int64_t event, std::initializer_list<int64_t> params, int64_t related) {
        guitest_current_native((int)event, params, related);
        int status = qdq_default_action(grid, event, 1, 0);
        guitest_current_event_end();
        return status;
    };
    gcm_heard.clear();
    EXPECT_EQ(run(151, {2, 3, 0 | 5 << 16, 1}, 0), 1);
    EXPECT_EQ(run(152, {4}, 0), 7);
    EXPECT_EQ(run(195, {1, 2}, 2 | 1 << 16), 4);
    EXPECT_EQ(run(195, {1, 2}, 7), 1) << "another kind: nothing";
    EXPECT_EQ(gcm_heard, (std::vector<std::string>{"move 2 3 0 5 1 0", "insert 0 4 null 1 0 null 0", "drop 0 0 1 2 2 1 0"}));
}

// A row whose entry is empty answers 0 and holds no result; LockRows failing is a DOMAIN ERROR.
TEST_F(GuiCtlMethods, EmptyEntriesAndFailures) {
    CtlOperationTable.grid_undo = nullptr;
    EXPECT_EQ(harness_shown({u"2⎕NQ'F.G' 'Undo'"}), "0\n");
    EXPECT_EQ(qdq_method_result, 0u);
    CtlOperationTable.tree_parent_item = nullptr;
    EXPECT_EQ(harness_shown({u"2⎕NQ'F.T' 'GetParentItem' 1"}), "0\n");
    EXPECT_EQ(qdq_method_result, 0u);
    gcm_lock_answer = 0;
    HarnessError e = harness_error(u"2⎕NQ'F.G' 'LockColumns' 1");
    EXPECT_EQ(e.number, 11u);
    EXPECT_EQ(e.source, "qdq.c");
    EXPECT_EQ(gcm_heard, (std::vector<std::string>{"lock 1 1 1"})) << "done before the error";
}

// The filter is 1 while label editing and column sizes are sent, 2 while expanding, and 0 again
// afterwards, also when the control's answer is an error.
TEST_F(GuiCtlMethods, NotificationFilter) {
    QwHwnd tree = gcm_hwnd(u"F.T");
    gcm_tree_base = (QwWndProc)qw_set_window_long(tree, GWL_WNDPROC, (int64_t)gcm_tree_proc);
    EXPECT_EQ(harness_shown({u"2⎕NQ'F.T' 'Expanding' 2"}), "1\n");
    EXPECT_EQ(gcm_filter_seen, 2);
    EXPECT_EQ(qdq_notify_filter, 0);
    gcm_filter_seen = -1;
    harness_shown({u"2⎕NQ'F.T' 'BeginEditLabel' 2"});
    EXPECT_EQ(gcm_filter_seen, 1);
    EXPECT_EQ(qdq_notify_filter, 0);
    gcm_filter_seen = -1;
    EXPECT_EQ(harness_shown({u"2⎕NQ'F.T' 'Retracting' 2"}), "error 11\n");
    EXPECT_EQ(gcm_filter_seen, 2);
    EXPECT_EQ(qdq_notify_filter, 0) << "put back by the error";
}

// ListView SetColSize: ¯1 is 100 pixels, ¯2 and ¯3 the control's automatic sizes; a column
// below ¯3 (as the default ¯4 is) does nothing. GetItemPosition without an item answers ⍬.
TEST_F(GuiCtlMethods, ListViewColumnsAndPositions) {
    QwHwnd view = gcm_hwnd(u"F.L");
    char16_t title[] = u"A";
    QwLvColumn col{LVCF_TEXT | LVCF_WIDTH, 0, 60, title, 0, 0};
    ASSERT_EQ(qw_send(view, LVM_INSERTCOLUMNW, 0, (int64_t)(intptr_t)&col), 0);
    const struct {
        const char16_t *line;
        int64_t width;
    } cases[] = {{u"2⎕NQ'F.L' 'SetColSize' 1 ¯1", 100}, {u"2⎕NQ'F.L' 'SetColSize' 1 ¯2", -1},
                 {u"2⎕NQ'F.L' 'SetColSize' 1 ¯3", -2}, {u"2⎕NQ'F.L' 'SetColSize' 1 40", 40},
                 {u"2⎕NQ'F.L' 'SetColSize' ¯5 70", 40}};
    for (const auto &c : cases) {
        EXPECT_EQ(harness_shown({c.line}), "1\n");
        int64_t width = qw_send(view, LVM_GETCOLUMNWIDTH, 0, 0);
        // The automatic sizes are the control's own: the width it gives that request.
        if (c.width < 0) qw_send(view, LVM_SETCOLUMNWIDTH, 0, c.width);
        EXPECT_EQ(width, qw_send(view, LVM_GETCOLUMNWIDTH, 0, 0)) << c.width;
        if (c.width >= 0) {
            EXPECT_EQ(width, c.width);
        }
    }
    EXPECT_EQ(harness_shown({u"⍬≡2⎕NQ'F.L' 'GetItemPosition' 1"}), "1\n");
}

// Rows that talk to qwin's controls: ProgressStep sends PBM_SETPOS with the value plus the step;
// MDITile 1 sends WM_MDITILE 1 to the client, MDIArrange on an MDIClient WM_MDIICONARRANGE; the
// Splitter moves to Splitting's rectangle; CancelToClose and SetFinishText reach the sheet.
TEST_F(GuiCtlMethods, RowsOfQwinControls) {
    ASSERT_TRUE(harness_run({u"'F.P'⎕WC'ProgressBar'('Limits' 0 100)('Thumb' 10)('Step' 5)"}).errors.empty());
    EXPECT_EQ(harness_shown({u"2⎕NQ'F.P' 'ProgressStep'", u"'F.P'⎕WG'Thumb'"}), "1\n15\n");
    bool sent = false;
    for (const QwShellMsg &m : qwt_shell_messages(gcm_hwnd(u"F.P")))
        if (m.msg == 1026 && m.wp == 15) sent = true;
    EXPECT_TRUE(sent);

    ASSERT_TRUE(harness_run({u"'F.M'⎕WC'MDIClient'", u"'F.M.A'⎕WC'SubForm'"}).errors.empty());
    QwHwnd client = gcm_hwnd(u"F.M");
    gcm_record_base = (QwWndProc)qw_set_window_long(client, GWL_WNDPROC, (int64_t)gcm_record_proc);
    EXPECT_EQ(harness_shown({u"2⎕NQ'F.M' 'MDITile' 1", u"2⎕NQ'F.M' 'MDIArrange'"}), "1\n1\n");
    EXPECT_EQ(gcm_sent, (std::vector<std::pair<uint32_t, uint64_t>>{{WM_MDITILE, 1}, {0x228, 0}}));

    ASSERT_TRUE(harness_run({u"'F.A'⎕WC'Edit'('Posn' 0 0)('Size' 100 100)", u"'F.B'⎕WC'Edit'('Posn' 0 110)('Size' 100 100)",
                             u"'F.S'⎕WC'Splitter'('SplitObj1' 'F.A')('SplitObj2' 'F.B')('Style' 'Vert')",
                             u"r←2⎕NQ'F.S' 'Splitting' 0 150 100 3"})
                    .errors.empty());
    QwHwnd bar = gcm_hwnd(u"F.S");
    ASSERT_NE(bar, 0u);
    QwRect r{};
    qw_get_window_rect(bar, &r);
    QwPoint at{r.left, r.top};
    qw_screen_to_client(qw_get_parent(bar), &at);
    EXPECT_EQ(at.x, 150);
    // EndSplit moves it too; a callback's veto leaves it where it is (the move is a default action).
    auto bar_x = [&] {
        qw_get_window_rect(bar, &r);
        QwPoint p{r.left, r.top};
        qw_screen_to_client(qw_get_parent(bar), &p);
        return p.x;
    };
    ASSERT_TRUE(harness_run({u"r←2⎕NQ'F.S' 'EndSplit' 0 60 100 3"}).errors.empty());
    EXPECT_EQ(bar_x(), 60);
    ASSERT_TRUE(harness_run({u"veto←{0}", u"'F.S'⎕WS'Event' 'Splitting' 'veto'", u"r←1⎕NQ'F.S' 'Splitting' 0 90 100 3"})
                    .errors.empty());
    EXPECT_EQ(bar_x(), 60);

    ASSERT_TRUE(harness_run({u"'S'⎕WC'PropertySheet'"}).errors.empty());
    QwHwnd sheet = gcm_hwnd(u"S");
    ASSERT_NE(sheet, 0u);
    gcm_sent.clear();
    gcm_record_base = (QwWndProc)qw_set_window_long(sheet, GWL_WNDPROC, (int64_t)gcm_record_proc);
    EXPECT_EQ(harness_shown({u"2⎕NQ'S' 'CancelToClose'", u"2⎕NQ'S' 'SetFinishText' 'Done'"}), "1\n1\n");
    EXPECT_EQ(gcm_sent, (std::vector<std::pair<uint32_t, uint64_t>>{{1131, 0}, {1145, 0}}));
}
