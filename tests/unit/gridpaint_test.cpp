// A Grid's cell texts, backgrounds and gridlines, on a memory DC of the Grid's client size: the
// formatter's texts and flags for a table of cell values, FormatString through ⎕FMT, the
// buffers, OverflowChar and AlignChar in drawn text, the cell walk, the background cases and
// the lines by line type (read from the drawing records and the pixels).
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "controls/fonts.h"
#include "err.h"
#include "gui/create/create.h"
#include "gui/grid/paint/cells.h"
#include "gui/grid/paint/format.h"
#include "gui/grid/paint/lines.h"
#include "gui/grid/model/model.h"
#include "guitest.h"
#include "qwtest.h"
#include "host/draw/dc.h"
#include "host/draw/syscolor.h"
#include "host/draw/text.h"
#include "memory/regs.h"

namespace {

const int32_t W = 300, H = 200;

struct GridPaint : ::testing::Test {
    QwHdc dc = 0;
    QwGdiObj bitmap = 0, old = 0;
    Word grid = 0;
    int started = 0;
    void SetUp() override {
        guitest_begin();
        guitest_run({u"'F'⎕WC'Form' ('Coord' 'Pixel') ('Posn' 0 0) ('Size' 300 400)"});
        dc = qw_create_compatible_dc(0);
        bitmap = qw_create_bitmap(W, H, 1, 32, nullptr);
        old = qw_select_object(dc, bitmap);
        QwRect all{0, 0, W, H};
        qw_fill_rect(dc, &all, qw_get_stock_object(WHITE_BRUSH));
        // As under the main loop: the formatter's guards take the errors.
        started = err_main_started;
        err_main_started = 1;
    }
    void TearDown() override {
        err_main_started = started;
        slot_release(&GridScratchReg());
        grid_text_buffer_refuse = false;
        qw_select_object(dc, old);
        qw_delete_object(bitmap);
        qw_delete_dc(dc);
        guitest_end();
        gui_unregister_classes();
    }
    // A Grid of the DC's size made with these properties.
    void make(const std::u16string &props) {
        guitest_run({u"'F.G'⎕WC'Grid' ('Posn' 0 0) ('Size' 200 300) " + props});
        grid = guitest_index(u"F.G");
        ASSERT_NE(grid, 0);
    }
    std::u16string text(int32_t col, int32_t row, int32_t *flags = nullptr, int raw = 0) {
        int32_t f, n;
        const char16_t *t = grid_format_cell(grid, col, row, raw, &f, &n);
        if (flags) *flags = f;
        return std::u16string(t, (size_t)n);
    }
    std::vector<QwDraw> since(size_t mark) {
        const std::vector<QwDraw> &all = qwt_dc_records(dc);
        return std::vector<QwDraw>(all.begin() + (ptrdiff_t)mark, all.end());
    }
    QwColor pixel(int32_t x, int32_t y) { return qwt_dc_pixel(dc, x, y); }
};

TEST_F(GridPaint, CellValuesBecomeTheirTextsWithTheirFlags) {
    make(u"('Values' (3 3⍴(¯3 4 ¯5) 2.5 'abc' (2 3⍴'abcdef') (1 2)(3 4) 7 'x' ⍬ (⊂'ab' 'cd')))");
    struct Case {
        int32_t col, row;
        std::u16string text;
        int32_t flags;
    } cases[] = {
        {0, 0, u"-3 4 -5", GRID_FMT_NUMERIC},
        {1, 0, u"2.5", GRID_FMT_NUMERIC},
        {2, 0, u"abc", 0},
        {0, 1, u"abc\r\ndef", GRID_FMT_MULTILINE},
        {1, 1, u"1 2", GRID_FMT_NUMERIC},
        {2, 1, u"3 4", GRID_FMT_NUMERIC},
        {0, 2, u"7", GRID_FMT_NUMERIC},
        {1, 2, u"x", 0},
        {2, 2, u"", GRID_FMT_NUMERIC},
        {3, 0, u"", 0},  // outside Values
        {0, 3, u"", 0},
    };
    for (const Case &c : cases) {
        int32_t flags = -1;
        EXPECT_EQ(text(c.col, c.row, &flags), c.text) << c.col << " " << c.row;
        EXPECT_EQ(flags & (GRID_FMT_MULTILINE | GRID_FMT_NUMERIC), c.flags) << c.col << " " << c.row;
    }
    // The value stays in the scratch register for the caller; an empty cell leaves nothing.
    text(2, 0);
    EXPECT_TRUE(ws_is_block(GridScratchReg()));
    text(5, 5);
    EXPECT_EQ(GridScratchReg(), 0);
}

TEST_F(GridPaint, NestedCellsMixOrShowTheirDisplayAndCellSetHidesValues) {
    // A vector of two vectors mixes to a matrix (two rows); one that mix refuses (the items'
    // rank would pass the limit) is shown by its default display and nothing escapes.
    make(u"('Values' (1 3⍴((1 2)(3 4 5)) (((15⍴1)⍴5)(1 2)) 'kept'))");
    int32_t flags;
    EXPECT_EQ(text(0, 0, &flags), u"1 2 0\r\n3 4 5");
    EXPECT_EQ(flags & GRID_FMT_MULTILINE, GRID_FMT_MULTILINE);
    std::u16string refused = text(1, 0, &flags);
    EXPECT_NE(refused.find(u"5"), std::u16string::npos) << "its default display";
    EXPECT_EQ(text(2, 0), u"kept");
    guitest_run({u"'F.G'⎕WS'CellSet' (1 3⍴1 1 0)"});
    EXPECT_EQ(text(2, 0), u"");
    EXPECT_EQ(GridScratchReg(), 0);
}

TEST_F(GridPaint, FormatStringGoesThroughFmtAndRawUsesTheNumber) {
    make(u"('Values' (1 2⍴2.5 'abc')) ('FormatString' 'F8.2')");
    int32_t flags;
    EXPECT_EQ(text(0, 0, &flags), u"2.50");
    EXPECT_EQ(flags & GRID_FMT_NUMERIC, GRID_FMT_NUMERIC);
    EXPECT_EQ(text(0, 0, &flags, 1), u"2.5") << "raw: the number's own text";
    EXPECT_EQ(text(1, 0), u"abc") << "a text cell is no number for ⎕FMT";
    guitest_run({u"'F.G'⎕WS'FormatString' 'Q9'"});
    EXPECT_EQ(text(0, 0), u"") << "a FormatString ⎕FMT refuses, and no error escapes";
    EXPECT_EQ(GridScratchReg() != 0, true) << "the value is still left for the caller";
}

TEST_F(GridPaint, ALongDisplayTakesTheGrowableBufferOrIsCut) {
    make(u"('Values' (1 1⍴⊂⍳1000))");
    int32_t flags, n;
    const char16_t *t = grid_format_cell(grid, 0, 0, 0, &flags, &n);
    EXPECT_GT(n, 2048);
    EXPECT_EQ(std::u16string(t, 6), u"1 2 3 ");
    EXPECT_EQ(t[n - 1], u'0');
    grid_text_buffer(0);
    grid_text_buffer_refuse = true;
    t = grid_format_cell(grid, 0, 0, 0, &flags, &n);
    EXPECT_LE(n, 2048);
    EXPECT_GT(n, 2000);
    EXPECT_EQ(std::u16string(t, 6), u"1 2 3 ");
}

TEST_F(GridPaint, AlignSplitFindsTheCharacterOrThePlaceAfterTheDigits) {
    struct Case {
        std::u16string text;
        int32_t at;
    } cases[] = {{u"1.5", 1}, {u"22.25", 2}, {u"333", 3}, {u"12ab", 2}, {u"5", 1}, {u"", 0}};
    for (const Case &c : cases) EXPECT_EQ(grid_align_split(c.text.data(), (int32_t)c.text.size(), u'.'), c.at) << c.text.size();
}

TEST_F(GridPaint, OverflowCharFillsANumberThatDoesNotFitAndTextGetsAnEllipsis) {
    make(u"('Values' (1 2⍴12345.67 'a long text here')) ('OverflowChar' '*')");
    int32_t flags, n;
    const char16_t *t = grid_format_cell(grid, 0, 0, 0, &flags, &n);
    std::u16string number(t, (size_t)n);
    ASSERT_EQ(number, u"12345.67");
    size_t mark = qwt_dc_records(dc).size();
    QwRect cell{10, 10, 50, 30};
    grid_draw_cell_text(grid, dc, &cell, number.data(), n, DT_RIGHT | DT_SINGLELINE, 1, -1, 0);
    std::vector<QwDraw> r = qwtest_of_kind(since(mark), QW_DRAW_TEXT);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].text, u"*****.**");
    EXPECT_EQ(r[0].flags & DT_RIGHT, 0u) << "drawn left-aligned";
    std::u16string words = u"a long text here";
    mark = qwt_dc_records(dc).size();
    grid_draw_cell_text(grid, dc, &cell, words.data(), (int32_t)words.size(), DT_RIGHT | DT_SINGLELINE, 0, -1, 0);
    r = qwtest_of_kind(since(mark), QW_DRAW_TEXT);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].flags & (DT_RIGHT | DT_END_ELLIPSIS), (uint32_t)DT_END_ELLIPSIS);
}

TEST_F(GridPaint, MarginsOddHeightsAndTheFarRightEdge) {
    make(u"('Values' (1 1⍴'x'))");
    int32_t rh = grid_row_height_default(grid), even = rh % 2 ? rh + 1 : rh;
    std::u16string s = u"x";
    struct Case {
        QwRect rect;
        uint32_t format;
        int32_t top;
        bool ellipsis;
    } cases[] = {
        {{0, 0, 100, even + 1}, DT_RIGHT, 1, false},  // odd and a row high: one pixel down
        {{0, 0, 100, even}, DT_RIGHT, 0, false},
        {{0, 0, 100, 7}, DT_RIGHT, 0, false},  // odd but less than a row
        {{0, 0, 40000, 10}, 0, 0, true},        // clamped at 32764
        {{0, 0, 40000, 10}, DT_RIGHT, 0, false},
    };
    for (const Case &c : cases) {
        size_t mark = qwt_dc_records(dc).size();
        grid_draw_cell_text(grid, dc, &c.rect, s.data(), 1, c.format | DT_SINGLELINE, 0, -1, 0);
        std::vector<QwDraw> r = qwtest_of_kind(since(mark), QW_DRAW_TEXT);
        ASSERT_EQ(r.size(), 1u);
        EXPECT_EQ((r[0].flags & DT_END_ELLIPSIS) != 0, c.ellipsis) << c.rect.bottom;
        EXPECT_EQ(r[0].points[0].y, c.top) << c.rect.bottom;
        if (c.format & DT_RIGHT) {
            EXPECT_LE(r[0].box.right, c.rect.right - 5) << "the right margin";
        }
    }
}

TEST_F(GridPaint, AlignCharLinesUpTheDecimalPointsDownAColumn) {
    make(u"('Values' (3 1⍴1.5 22.25 333)) ('AlignChar' '.')");
    int64_t before = grid_align_measures;
    int32_t width = grid_align_width(grid, 0, 0);
    EXPECT_GT(width, 0);
    EXPECT_EQ(grid_align_width(grid, 0, 0), width);
    EXPECT_EQ(grid_align_measures, before + 1) << "measured once, then cached under key 69";
    grid_align_width_reset(grid, 0);
    grid_align_width(grid, 0, 0);
    EXPECT_EQ(grid_align_measures, before + 2);
    // The x of each point (for 333 the place after its last digit) is the same in the three.
    std::vector<int32_t> points;
    for (int32_t row = 0; row < 3; row++) {
        int32_t flags, n;
        const char16_t *t = grid_format_cell(grid, 0, row, 0, &flags, &n);
        std::u16string s(t, (size_t)n);
        size_t mark = qwt_dc_records(dc).size();
        QwRect cell{0, 20 * row, 120, 20 * row + 20};
        grid_select_cell_font(dc, grid, 0);
        grid_draw_cell_text(grid, dc, &cell, s.data(), n, DT_RIGHT | DT_SINGLELINE, 1, width, 0);
        std::vector<QwDraw> r = qwtest_of_kind(since(mark), QW_DRAW_TEXT);
        ASSERT_EQ(r.size(), 1u);
        int32_t split = grid_align_split(s.data(), n, u'.');
        QwSize size{0, 0};
        qw_get_text_extent_point32(dc, s.data(), split, &size);
        points.push_back(r[0].points[0].x + size.cx);
    }
    EXPECT_EQ(points[0], points[1]);
    EXPECT_EQ(points[1], points[2]);
}

// ---- The cell walk ----

struct Visit {
    int32_t col, row;
    QwRect rect;
};
void grid_note_visit(Word, int32_t col, int32_t row, const QwRect *r, int, int, int32_t, void *user) {
    static_cast<std::vector<Visit> *>(user)->push_back(Visit{col, row, *r});
}

TEST_F(GridPaint, TheWalkVisitsColumnByColumnAndSkipsHiddenRows) {
    make(u"('Values' (4 3⍴0)) ('TitleWidth' 20) ('TitleHeight' 10) ('CellWidths' 100) ('CellHeights' 20 0 20 20)");
    std::vector<Visit> v;
    QwRect all{0, 0, W, H};
    grid_for_each_cell(grid, &all, grid_note_visit, &v);
    std::vector<std::pair<int32_t, int32_t>> cells;
    for (const Visit &x : v) cells.push_back({x.col, x.row});
    std::vector<std::pair<int32_t, int32_t>> want{{0, 0}, {0, 2}, {0, 3}, {1, 0}, {1, 2}, {1, 3}, {2, 0}, {2, 2}, {2, 3}};
    EXPECT_EQ(cells, want) << "row 1 is hidden; column 2 is cut at the right edge (20 + 300 > 300)";
    ASSERT_FALSE(v.empty());
    // (x − 1, top − 1, x + w, top + h) less the one-pixel lines on the right and bottom.
    EXPECT_EQ(v[0].rect.left, 19);
    EXPECT_EQ(v[0].rect.top, 9);
    EXPECT_EQ(v[0].rect.right, 119);
    EXPECT_EQ(v[0].rect.bottom, 29);
    EXPECT_EQ(v[1].rect.top, 29) << "the hidden row adds nothing";
    // With ClipCells 0 the cut column is still visited.
    guitest_run({u"'F.G'⎕WS'ClipCells' 0"});
    v.clear();
    grid_for_each_cell(grid, &all, grid_note_visit, &v);
    EXPECT_EQ(v.size(), 9u);
    // Scrolled: the first visited cell is the new top-left one.
    grid_set_scroll_position(grid, 1, 2);
    v.clear();
    grid_for_each_cell(grid, &all, grid_note_visit, &v);
    ASSERT_FALSE(v.empty());
    EXPECT_EQ(v[0].col, 1);
    EXPECT_EQ(v[0].row, 2);
}

// ---- Backgrounds ----

TEST_F(GridPaint, BackgroundCasesPaintWhatTheTableSays) {
    const QwColor red = QW_RGB(255, 0, 0), green = QW_RGB(0, 255, 0), blue = QW_RGB(0, 0, 255);
    struct Case {
        const char16_t *props;
        QwColor first, second, outside;
    } cases[] = {
        // Not full, two colours, no own colour: the cells each, the rest BCol's first.
        {u"('Values' (2 2⍴0)) ('BCol' (255 0 0)(0 255 0)) ('CellTypes' (2 2⍴1 2))", red, green, red},
        // Not full, two colours, GridBCol: the rest in it.
        {u"('Values' (2 2⍴0)) ('BCol' (255 0 0)(0 255 0)) ('CellTypes' (2 2⍴1 2)) ('GridBCol' 0 0 255)", red, green, blue},
        // Not full, one colour, no own: everything in it.
        {u"('Values' (2 2⍴0)) ('BCol' (⊂255 0 0))", red, red, red},
        // Not full, one colour, a distinct own colour: the cells in BCol, the rest in GridBCol.
        {u"('Values' (2 2⍴0)) ('BCol' (⊂255 0 0)) ('GridBCol' 0 0 255)", red, red, blue},
        // An item that cannot be resolved: the window colour for that type.
        {u"('Values' (2 2⍴0)) ('BCol' (255 0 0) ⍬) ('CellTypes' (2 2⍴1 2))", red, qw_get_sys_color(COLOR_WINDOW), red},
    };
    for (const Case &c : cases) {
        guitest_run({u"⎕EX'F.G'"});
        make(c.props);
        guitest_run({u"'F.G'⎕WS ('TitleWidth' 20) ('TitleHeight' 10) ('CellWidths' 50) ('CellHeights' 20)"});
        QwRect all{0, 0, W, H};
        grid_paint_background(dc, grid, &all);
        EXPECT_EQ(pixel(30, 15), c.first);
        EXPECT_EQ(pixel(80, 15), c.second);
        EXPECT_EQ(pixel(200, 100), c.outside);
        EXPECT_EQ(pixel(30, 100), c.outside) << "below the last row";
    }
}

TEST_F(GridPaint, FullGridsPaintOnlyTheirCells) {
    make(u"('Values' (20 20⍴0)) ('BCol' (255 0 0)(0 255 0)) ('CellTypes' (20 20⍴1 2)) ('GridBCol' 0 0 255)");
    guitest_run({u"'F.G'⎕WS ('TitleWidth' 20) ('TitleHeight' 10) ('CellWidths' 50) ('CellHeights' 20)"});
    QwRect extent;
    EXPECT_TRUE(grid_cells_extent(grid, &extent));
    size_t mark = qwt_dc_records(dc).size();
    QwRect all{0, 0, W, H};
    grid_paint_background(dc, grid, &all);
    for (const QwDraw &d : qwtest_of_kind(since(mark), QW_DRAW_FILL)) EXPECT_NE(d.colors[0], QW_RGB(0, 0, 255));
    EXPECT_EQ(pixel(30, 15), QW_RGB(255, 0, 0));
    EXPECT_EQ(pixel(80, 15), QW_RGB(0, 255, 0));
}

TEST_F(GridPaint, TextColoursAndFontsOfCellTypes) {
    guitest_run({u"'FNT'⎕WC'Font' 'Quorva Test' 30"});
    make(u"('Values' (1 2⍴0)) ('FCol' (0 0 255) ⍬) ('CellTypes' (1 2⍴1 2)) ('CellFonts' ('FNT' 'F'))");
    QwGdiObj old = grid_prepare_cell_text(dc, grid, 0, 0);
    EXPECT_EQ(qw_get_text_color(dc), QW_RGB(0, 0, 255));
    QwGdiObj first = qw_get_current_object(dc, OBJ_FONT);
    qw_select_object(dc, old);
    old = grid_prepare_cell_text(dc, grid, 1, 0);
    EXPECT_EQ(qw_get_text_color(dc), qw_get_sys_color(COLOR_WINDOWTEXT)) << "an item that cannot be resolved";
    EXPECT_EQ(qw_get_current_object(dc, OBJ_FONT), gui_font_handle(grid)) << "a Form is no Font: the Grid's";
    EXPECT_NE(first, qw_get_current_object(dc, OBJ_FONT));
    qw_select_object(dc, old);
}

// ---- Gridlines ----

TEST_F(GridPaint, OnePixelLinesInGridFColWithoutGridLineWidth) {
    make(u"('Values' (3 2⍴0)) ('TitleWidth' 20) ('TitleHeight' 10) ('CellWidths' 50) ('CellHeights' 20) ('GridFCol' 255 0 0)");
    grid_draw_lines(grid, dc);
    const QwColor red = QW_RGB(255, 0, 0), white = QW_RGB(255, 255, 255);
    // The line right of column 0 at 20 − 1 + 50, under row 0 at 10 − 1 + 20.
    EXPECT_EQ(pixel(69, 15), red);
    EXPECT_EQ(pixel(68, 15), white);
    EXPECT_EQ(pixel(70, 15), white);
    EXPECT_EQ(pixel(40, 29), red);
    EXPECT_EQ(pixel(40, 28), white);
    EXPECT_EQ(pixel(40, 30), white);
}

TEST_F(GridPaint, LineTypesGiveWidthsAndOnePenEach) {
    make(u"('Values' (6 4⍴0)) ('TitleWidth' 20) ('TitleHeight' 10) ('CellWidths' 50) ('CellHeights' 20) "
         u"('GridLineWidth' 1 3) ('GridLineFCol' (255 0 0)(0 0 255)) ('RowLineTypes' 1 1 1 2 1 1) ('ColLineTypes' 1 2 1 2)");
    // Row 3 (the fourth) is 2 pixels taller; its line is 3 pixels thick.
    EXPECT_EQ(grid_row_height(grid, 3), 22);
    EXPECT_EQ(grid_row_height(grid, 2), 20);
    size_t mark = qwt_dc_records(dc).size();
    grid_draw_lines(grid, dc);
    std::vector<QwDraw> lines = qwtest_of_kind(since(mark), QW_DRAW_SHAPE);
    ASSERT_FALSE(lines.empty());
    // Pens by colour, in order: red, blue for the columns; red, blue for the rows.
    std::vector<QwColor> runs;
    for (const QwDraw &d : lines)
        if (runs.empty() || runs.back() != d.colors[0]) runs.push_back(d.colors[0]);
    EXPECT_EQ(runs, (std::vector<QwColor>{QW_RGB(255, 0, 0), QW_RGB(0, 0, 255), QW_RGB(255, 0, 0), QW_RGB(0, 0, 255)}));
    // The line under the fourth row: y = 10 − 1 + 3 × 20 + 22 = 91, three pixels 89 … 91.
    const QwColor blue = QW_RGB(0, 0, 255);
    for (int32_t y : {89, 90, 91}) EXPECT_EQ(pixel(40, y), blue) << y;
    EXPECT_NE(pixel(40, 88), blue);
    // Cells keep clear of their lines.
    QwRect insets;
    grid_cell_line_insets(grid, 1, 3, &insets);
    EXPECT_EQ(insets.right, 3);
    EXPECT_EQ(insets.bottom, 3);
    grid_cell_line_insets(grid, 0, 0, &insets);
    EXPECT_EQ(insets.right, 1);
}

TEST_F(GridPaint, WidthZeroDrawsNothingAndABadColourTakesItemZero) {
    make(u"('Values' (2 2⍴0)) ('TitleWidth' 20) ('TitleHeight' 10) ('CellWidths' 50) ('CellHeights' 20) "
         u"('GridLineWidth' 1 0) ('GridLineFCol' (255 0 0) ⍬) ('ColLineTypes' 2 1) ('RowLineTypes' 2)");
    EXPECT_EQ(grid_col_width(grid, 0), 50) << "a width-0 type adds nothing";
    GridLinePen pen;
    EXPECT_EQ(grid_line_pen(grid, 0, 1, &pen), 1);
    EXPECT_EQ(pen.width, 0);
    EXPECT_EQ(pen.colour, QW_RGB(255, 0, 0)) << "item 1 cannot be resolved: item 0";
    EXPECT_EQ(grid_line_pen(grid, 0, 0, nullptr), 1) << "a single RowLineTypes serves every row";
    grid_draw_lines(grid, dc);
    EXPECT_EQ(pixel(69, 15), QW_RGB(255, 255, 255)) << "no line right of column 0";
    EXPECT_EQ(pixel(119, 15), QW_RGB(255, 0, 0)) << "column 1's line, type 1";
    // GridLineStyle is kept and read back; lines stay solid.
    EXPECT_EQ(guitest_run({u"'F.G'⎕WS'GridLineStyle' 2 3", u"'F.G'⎕WG'GridLineStyle'"}), "2 3\n");
}

TEST_F(GridPaint, LineChangesInvalidateByWhatTheyMove) {
    make(u"('Values' (2 2⍴0)) ('TitleWidth' 20) ('TitleHeight' 10)");
    QwHwnd w = guitest_hwnd(grid);
    ASSERT_TRUE(w);
    struct Case {
        int property;
        bool corner, row_titles, col_titles;
    } cases[] = {
        {GRID_P_GRIDLINEWIDTH, true, true, true},
        {GRID_P_ROWLINETYPES, true, true, false},
        {GRID_P_COLLINETYPES, true, false, true},
        {GRID_P_GRIDLINEFCOL, false, false, false},
        {GRID_P_GRIDLINESTYLE, false, false, false},
    };
    for (const Case &c : cases) {
        qw_validate_rect(w, nullptr);
        grid_lines_changed(grid, c.property);
        QwGdiObj rgn = qw_create_rect_rgn(0, 0, 0, 0);
        qw_get_update_rgn(w, rgn);
        EXPECT_EQ(qw_pt_in_region(rgn, 5, 5), c.corner) << c.property;
        EXPECT_EQ(qw_pt_in_region(rgn, 5, 50), c.row_titles) << c.property;
        EXPECT_EQ(qw_pt_in_region(rgn, 100, 5), c.col_titles) << c.property;
        EXPECT_TRUE(qw_pt_in_region(rgn, 100, 50)) << "the cells";
        qw_delete_object(rgn);
    }
    qw_validate_rect(w, nullptr);
}

}  // namespace
