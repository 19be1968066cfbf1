// Text rows painted in fixed cells: background and foreground runs, styles and fonts, the
// underlined class, the selection, dimming, characters that need a cell of their own, row boxes
// and the session's partial cells; read from qwin's drawing records (the test font's cell is 7
// by 16 pixels).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app.h"
#include "editor/cursor.h"
#include "editor/editrec.h"
#include "editor/open.h"
#include "editor/render.h"
#include "editor/trace.h"
#include "editor/tsmcolumn.h"
#include "editor/wintable.h"
#include "err.h"
#include "host/draw/blit.h"
#include "host/draw/font.h"
#include "host/draw/gdiobj.h"
#include "host/draw/shapes.h"
#include "host/draw/text.h"
#include "editor/gutter.h"
#include "ide/classes.h"
#include "ide/colours.h"
#include "ide/ideoptions.h"
#include "ide/traceform.h"
#include "ide/traceform/formopen.h"
#include "ide/idefonts.h"
#include "ide/textpaint.h"
#include "ideharness.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "pngread.h"
#include "qwtest.h"
#include "session/selection.h"
#include "session/winhelp.h"

// The stored picture of a window against the painted one (below).
void expect_stored_picture(QwHwnd h, const std::string &name);

namespace {

uint8_t fg_table[256][3], bg_table[256][3];

struct TextPaint : ::testing::Test {
    QwHwnd window = 0;
    QwHdc dc = 0;
    TextCellMetrics kept = text_cell_metrics;
    std::u32string chars;
    std::vector<uint8_t> fg, bg, styles;
    TextRowImage img{};

    void SetUp() override {
        qwtest_begin(u"TextPaintTest", qw_def_window_proc);
        ide_fonts_init(1);
        window = qw_create_window(0, u"TextPaintTest", u"", WS_POPUP | WS_VISIBLE, 0, 0, 7 * 20, 16 * 3, 0, 0, 0);
        dc = qw_get_dc(window);
        memset(fg_table, 0, sizeof fg_table);
        memset(bg_table, 255, sizeof bg_table);
        // Class 1 red, 2 green, 148 blue on white; background class 5 grey, 6 yellow; 150 marked.
        const uint8_t red[3] = {200, 0, 0}, green[3] = {0, 160, 0}, blue[3] = {0, 0, 255};
        memcpy(fg_table[1], red, 3);
        memcpy(fg_table[2], green, 3);
        memcpy(fg_table[148], blue, 3);
        const uint8_t grey[3] = {128, 128, 128}, yellow[3] = {255, 255, 0}, cyan[3] = {0, 255, 255};
        memcpy(bg_table[5], grey, 3);
        memcpy(bg_table[6], yellow, 3);
        memcpy(bg_table[150], cyan, 3);
        memcpy(fg_table[150], blue, 3);
        text_pend_dim = text_susp_dim = -1;
    }
    void TearDown() override {
        qw_release_dc(window, dc);
        text_cell_metrics = kept;
        session_text_hwnd = 0;
        ide_fonts_at_exit();
        qwtest_end();
    }
    // A row of the text with one foreground and one background class a character.
    void row(const std::u32string &text, const std::vector<uint8_t> &f, const std::vector<uint8_t> &b,
             const std::vector<uint8_t> &s = {}) {
        chars = text, fg = f, bg = b, styles = s;
        img = TextRowImage{};
        img.chars = chars.c_str();
        img.fg_classes = fg.empty() ? nullptr : fg.data();
        img.bg_classes = bg.empty() ? nullptr : bg.data();
        img.styles = styles.empty() ? nullptr : styles.data();
        img.fg_table = fg_table;
        img.bg_table = bg_table;
        img.background[0] = img.background[1] = img.background[2] = 255;
    }
    std::vector<QwDraw> records(QwDrawKind kind) {
        std::vector<QwDraw> out;
        for (const QwDraw &d : qwt_dc_records(dc))
            if (d.kind == kind) out.push_back(d);
        return out;
    }
    std::vector<std::u16string> texts() {
        std::vector<std::u16string> out;
        for (const QwDraw &d : records(QW_DRAW_TEXT)) out.push_back(d.text);
        return out;
    }
};

// One background: one opaque text call and no fill. Three background runs: three fills and
// the text drawn transparent over them.
TEST_F(TextPaint, BackgroundRunsAndOpaqueText) {
    row(U"abcd", {1, 1, 1, 1}, {5, 5, 5, 5});
    text_paint_segment(dc, &img, 0, 0, 0, 0, 4, 0);
    ASSERT_EQ(texts(), std::vector<std::u16string>{u"abcd"});
    EXPECT_TRUE(records(QW_DRAW_TEXT)[0].flags & ETO_OPAQUE);
    EXPECT_EQ(records(QW_DRAW_TEXT)[0].colors[1], QW_RGB(128, 128, 128));
    EXPECT_TRUE(records(QW_DRAW_FILL).empty());

    row(U"abcdef", {1, 1, 1, 1, 1, 1}, {5, 5, 6, 6, 5, 5});
    size_t before = qwt_dc_records(dc).size();
    text_paint_segment(dc, &img, 0, 16, 0, 0, 6, 0);
    std::vector<QwDraw> fills;
    for (size_t i = before; i < qwt_dc_records(dc).size(); i++)
        if (qwt_dc_records(dc)[i].kind == QW_DRAW_FILL) fills.push_back(qwt_dc_records(dc)[i]);
    ASSERT_EQ(fills.size(), 3u);
    const struct {
        int left, right;
        QwColor colour;
    } want[] = {{0, 14, QW_RGB(128, 128, 128)}, {14, 28, QW_RGB(255, 255, 0)}, {28, 42, QW_RGB(128, 128, 128)}};
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(fills[i].box.left, want[i].left) << i;
        EXPECT_EQ(fills[i].box.right, want[i].right) << i;
        EXPECT_EQ(fills[i].box.top, 16) << i;
        EXPECT_EQ(fills[i].colors[0], want[i].colour) << i;
    }
    EXPECT_FALSE(records(QW_DRAW_TEXT).back().flags & ETO_OPAQUE);
}

// Foreground runs end where the colour or the style changes; bold and italic take the APL font
// of slot 2 × bold + italic; class 148 is underlined by inverting the cells' bottom pixel row.
TEST_F(TextPaint, ForegroundRunsStylesAndTheUnderlinedClass) {
    row(U"abcdefgh", {1, 1, 2, 2, 2, 148, 148, 1}, {}, {0, 0, 0, TEXT_STYLE_BOLD, TEXT_STYLE_BOLD | TEXT_STYLE_ITALIC, 0, 0, 0});
    text_paint_segment(dc, &img, 7, 16, 0, 0, 8, 0);
    std::vector<QwDraw> t = records(QW_DRAW_TEXT);
    ASSERT_EQ(texts(), (std::vector<std::u16string>{u"ab", u"c", u"d", u"e", u"fg", u"h"}));
    const struct {
        int x, weight;
        bool italic;
        QwColor colour;
    } want[] = {{7, FW_NORMAL, false, QW_RGB(200, 0, 0)},  {21, FW_NORMAL, false, QW_RGB(0, 160, 0)},
                {28, FW_BOLD, false, QW_RGB(0, 160, 0)},   {35, FW_BOLD, true, QW_RGB(0, 160, 0)},
                {42, FW_NORMAL, false, QW_RGB(0, 0, 255)}, {56, FW_NORMAL, false, QW_RGB(200, 0, 0)}};
    for (int i = 0; i < 6; i++) {
        EXPECT_EQ(t[i].points[0].x, want[i].x) << i;
        EXPECT_EQ(t[i].font_weight, want[i].weight) << i;
        EXPECT_EQ(t[i].italic, want[i].italic) << i;
        EXPECT_EQ(t[i].colors[0], want[i].colour) << i;
        EXPECT_TRUE(t[i].flags & ETO_OPAQUE) << i;  // no background classes: one background
    }
    std::vector<QwDraw> lines;
    for (const QwDraw &d : records(QW_DRAW_SHAPE))
        if (d.shape == QW_SHAPE_LINE) lines.push_back(d);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rop2, R2_NOT);
    ASSERT_EQ(lines[0].points.size(), 2u);
    EXPECT_EQ(lines[0].points[0].x, 42);
    EXPECT_EQ(lines[0].points[1].x, 56);
    EXPECT_EQ(lines[0].points[0].y, 31);
}

// Selected cells are filled with the highlight colour and drawn in the highlight text colour;
// the cells on either side keep their own colours.
TEST_F(TextPaint, SelectedCellsInTheHighlightColours) {
    row(U"abcdef", {1, 1, 1, 1, 1, 1}, {});
    text_paint_segment(dc, &img, 0, 0, 2, 4, 6, 0);
    ASSERT_EQ(texts(), (std::vector<std::u16string>{u"ab", u"cd", u"ef"}));
    std::vector<QwDraw> t = records(QW_DRAW_TEXT);
    EXPECT_EQ(t[1].colors[0], qw_get_sys_color(COLOR_HIGHLIGHTTEXT));
    EXPECT_FALSE(t[1].flags & ETO_OPAQUE);
    EXPECT_EQ(t[0].colors[0], QW_RGB(200, 0, 0));
    EXPECT_EQ(t[2].colors[0], QW_RGB(200, 0, 0));
    std::vector<QwDraw> fills = records(QW_DRAW_FILL);
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_EQ(fills[0].box.left, 14);
    EXPECT_EQ(fills[0].box.right, 28);
    EXPECT_EQ(fills[0].colors[0], qw_get_sys_color(COLOR_HIGHLIGHT));
}

// Pendent lines are dimmed by PendDim (192), suspended ones by SuspDim (224); pendent wins.
TEST_F(TextPaint, DimmingOfPendentAndSuspendedLines) {
    const struct {
        uint32_t flags;
        int factor;
    } cases[] = {{0, 256}, {ROW_PENDENT, 192}, {ROW_SUSPENDED, 224}, {ROW_PENDENT | ROW_SUSPENDED, 192}};
    for (const auto &c : cases) {
        QwColor want = QW_RGB(200 * c.factor >> 8, 100 * c.factor >> 8, 255 * c.factor >> 8);
        EXPECT_EQ(text_dim_colour(200, 100, 255, c.flags), want) << c.flags;
    }
    // The row's colours follow: text and background of a suspended row.
    row(U"ab", {1, 1}, {5, 5});
    text_paint_segment(dc, &img, 0, 0, 0, 0, 2, ROW_SUSPENDED);
    QwDraw t = records(QW_DRAW_TEXT)[0];
    EXPECT_EQ(t.colors[0], QW_RGB(200 * 224 >> 8, 0, 0));
    EXPECT_EQ(t.colors[1], QW_RGB(128 * 224 >> 8, 128 * 224 >> 8, 128 * 224 >> 8));
}

// Characters that need a cell of their own: a pair beyond the basic plane in one cell, a tab
// and a non-spacing mark as blanks, a right-to-left letter alone, an unpaired surrogate as
// U+FFFD; the plain ones around them in runs.
TEST_F(TextPaint, CharactersInCellsOfTheirOwn) {
    std::u32string s = U"a\U0001F600b\tc\u0301\u05D0d";
    s += (char32_t)0xD800;
    s += U"e";
    text_out_run(dc, 0, 0, s.c_str(), 0, (int32_t)s.size(), 7, 0);
    std::vector<QwDraw> t = records(QW_DRAW_TEXT);
    const struct {
        std::u16string text;
        int x;
    } want[] = {{u"a", 0}, {u"\U0001F600", 7}, {u"b", 14}, {u" ", 21}, {u"c", 28}, {u" ", 35},
                {u"\u05D0", 42}, {u"d", 49}, {u"\uFFFD", 56}, {u"e", 63}};
    ASSERT_EQ(t.size(), std::size(want));
    for (size_t i = 0; i < t.size(); i++) {
        EXPECT_EQ(t[i].text, want[i].text) << i;
        EXPECT_EQ(t[i].points[0].x, want[i].x) << i;
    }
    // A high and a low surrogate stored as two code points: one cell, the next left blank.
    std::u32string pair = {0xD83D, 0xDE00, U'z'};
    size_t before = records(QW_DRAW_TEXT).size();
    text_out_run(dc, 0, 16, pair.c_str(), 0, 3, 7, 0);
    t = records(QW_DRAW_TEXT);
    ASSERT_EQ(t.size(), before + 2);
    EXPECT_EQ(t[before].text, u"\U0001F600");
    EXPECT_EQ(t[before + 1].text, u"z");
    EXPECT_EQ(t[before + 1].points[0].x, 14);
}

// Runs longer than the advance array are drawn in pieces of at most 2048 cells.
TEST_F(TextPaint, LongRunsInPieces) {
    std::u32string s(3000, U'x');
    EXPECT_EQ(text_out_run(dc, 0, 0, s.c_str(), 0, 3000, 7, ETO_OPAQUE), 3000);
    std::vector<QwDraw> t = records(QW_DRAW_TEXT);
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0].text.size(), 2048u);
    EXPECT_EQ(t[1].text.size(), 952u);
    EXPECT_EQ(t[1].points[0].x, 2048 * 7);
}

// Rows through the row routine: boxes by the row flags, a routine answering no image paints
// nothing, and the session window leaves a partial last column and row unpainted.
struct Rows {
    static TextPaint *test;
    static uint32_t flags;
    static int32_t calls;
    static const TextRowImage *fn(QwHwnd, int32_t row, int32_t, int32_t) {
        calls++;
        if (row == 1) return nullptr;
        test->img.flags = flags;
        test->img.box_width = 4;
        return &test->img;
    }
};
TextPaint *Rows::test;
uint32_t Rows::flags;
int32_t Rows::calls;

TEST_F(TextPaint, RowBoxesAndRowsWithoutAnImage) {
    std::u32string wide(40, U'a');
    row(wide, std::vector<uint8_t>(40, 1), std::vector<uint8_t>(40, 5));
    img.background[0] = 10, img.background[1] = 20, img.background[2] = 30;
    memcpy(fg_table[TEXT_CLASS_BOX], "\x01\x02\x03", 3);
    Rows::test = this;
    const struct {
        uint32_t flags;
        size_t rects;
        int32_t left, right, pen_style;
        QwColor colour;
    } cases[] = {{ROW_BOX, 1, 0, 142, PS_SOLID, QW_RGB(10, 20, 30)},
                 {ROW_BOX | ROW_BOX_LEFT, 1, -2, 142, PS_SOLID, QW_RGB(10, 20, 30)},
                 {ROW_BOX_DOTTED, 1, 0, 142, PS_ALTERNATE, QW_RGB(10, 20, 30)},
                 {ROW_CLASS_BOX | ROW_DOUBLE_BOX, 2, 0, 29, PS_SOLID, QW_RGB(1, 2, 3)},
                 {0, 0, 0, 0, 0, 0}};
    for (const auto &c : cases) {
        qw_release_dc(window, dc);
        qw_destroy_window(window);
        window = qw_create_window(0, u"TextPaintTest", u"", WS_POPUP | WS_VISIBLE, 0, 0, 140, 48, 0, 0, 0);
        dc = qw_get_dc(window);
        Rows::flags = c.flags;
        Rows::calls = 0;
        QwPaint ps{dc, false, {0, 0, 140, 48}};
        text_paint_rows(&ps, window, Rows::fn);
        EXPECT_EQ(Rows::calls, 3);
        std::vector<QwDraw> rects;
        for (const QwDraw &d : records(QW_DRAW_SHAPE))
            if (d.shape == QW_SHAPE_RECT) rects.push_back(d);
        ASSERT_EQ(rects.size(), 2 * c.rects) << c.flags;  // rows 0 and 2
        if (!c.rects) continue;
        EXPECT_EQ(rects[0].points[0].x, c.left) << c.flags;
        EXPECT_EQ(rects[0].points[1].x, c.right) << c.flags;
        EXPECT_EQ(rects[0].points[0].y, 0) << c.flags;
        EXPECT_EQ(rects[0].points[1].y, 16) << c.flags;
        EXPECT_EQ(rects[0].pen_style & 0xF, c.pen_style) << c.flags;
        EXPECT_EQ(rects[0].colors[0], c.colour) << c.flags;
        EXPECT_EQ(rects[c.rects].points[0].y, 32) << c.flags;
        if (c.rects == 2) {
            EXPECT_EQ(rects[1].points[0].x, 1);
            EXPECT_EQ(rects[1].points[1].x, 28);
        }
    }
    // No text in row 1, whose routine answered nothing.
    for (const QwDraw &d : records(QW_DRAW_TEXT)) EXPECT_NE(d.points[0].y, 16);
}

// A tracer's row as its routine hands it over, suspended: a stored picture of the window.
TEST_F(TextPaint, ASuspendedTracerRowsPicture) {
    row(U"  r←÷a", {1, 1, 1, 1, 2, 1}, {5, 5, 6, 6, 6, 6});
    Rows::test = this;
    Rows::flags = ROW_SUSPENDED;
    qw_release_dc(window, dc);
    qw_destroy_window(window);
    window = qw_create_window(0, u"TextPaintTest", u"", WS_POPUP | WS_VISIBLE, 0, 0, 6 * 7, 16, 0, 0, 0);
    dc = qw_get_dc(window);
    qw_select_object(dc, ide_apl_font());
    QwPaint ps{dc, false, {0, 0, 6 * 7, 16}};
    text_paint_rows(&ps, window, Rows::fn);
    expect_stored_picture(window, "tracerrow");
}

TEST_F(TextPaint, TheSessionLeavesPartialCellsUnpainted) {
    Rows::test = this;
    Rows::flags = 0;
    std::u32string wide(40, U'a');
    row(wide, {}, {});
    qw_release_dc(window, dc);
    qw_destroy_window(window);
    // 10 cells and 3 pixels wide, 2 rows and 5 pixels high.
    window = qw_create_window(0, u"TextPaintTest", u"", WS_POPUP | WS_VISIBLE, 0, 0, 73, 37, 0, 0, 0);
    dc = qw_get_dc(window);
    for (bool session : {false, true}) {
        session_text_hwnd = session ? window : 0;
        Rows::calls = 0;
        size_t before = qwt_dc_records(dc).size();
        QwPaint ps{dc, false, {0, 0, 73, 37}};
        text_paint_rows(&ps, window, Rows::fn);
        EXPECT_EQ(Rows::calls, session ? 2 : 3);
        const QwDraw &last = qwt_dc_records(dc).back();
        ASSERT_GT(qwt_dc_records(dc).size(), before);
        EXPECT_EQ(last.text.size(), session ? 10u : 11u);
    }
}

}  // namespace

// ---- Edit and trace windows painted through their row routine ----

// The stored picture of a window (tests/unit/images/<name>.png) against the painted one; with
// QUORVA_WRITE_IMAGES set the picture is stored instead.
void expect_stored_picture(QwHwnd h, const std::string &name) {
    std::vector<uint8_t> png;
    ASSERT_TRUE(qw_render_png(h, false, &png));
    std::string path = std::string(QUORVA_TEST_IMAGES) + "/" + name + ".png";
    if (getenv("QUORVA_WRITE_IMAGES")) {
        FILE *f = fopen(path.c_str(), "wb");
        ASSERT_TRUE(f);
        fwrite(png.data(), 1, png.size(), f);
        fclose(f);
    }
    FILE *f = fopen(path.c_str(), "rb");
    ASSERT_TRUE(f) << path;
    std::vector<uint8_t> stored;
    for (int c; (c = fgetc(f)) != EOF;) stored.push_back((uint8_t)c);
    fclose(f);
    int w1, h1, w2, h2;
    std::vector<uint32_t> now = png_read_pixels(png, &w1, &h1), then = png_read_pixels(stored, &w2, &h2);
    EXPECT_EQ(w1, w2);
    EXPECT_EQ(h1, h2);
    int differ = 0;
    for (size_t i = 0; i < now.size() && i < then.size(); i++) differ += now[i] != then[i];
    EXPECT_EQ(differ, 0) << name;
}

namespace {

struct EditPaint : ::testing::Test {
    IdeOptions kept_options = ide_options;
    ColourSet kept_colours = colours_main;
    void SetUp() override {
        ideharness_begin();
        ide_fonts_init(1);
        ide_options.classic_mode = 1;
        jedit_gutter_masks_reset();  // the built-in gutter columns
        app_preview = app_edit_only = 0;
        tsm_load();  // the Trace/Stop/Monitor column's kinds as the settings give them
        // Black on white; comments green, strings red, the tracer's suspended rows on grey.
        memset(&colours_main, 0, sizeof colours_main);
        memset(colours_main.background, 255, sizeof colours_main.background);
        for (int c : {COLOUR_CLASS_COMMENT, COLOUR_CLASS_COMMENT_TOO}) {
            colours_main.foreground[c][1] = 128;
        }
        const uint8_t grey[3] = {224, 224, 224};
        memcpy(colours_main.background[ROW_TRACE_SUSPENDED], grey, 3);
        memcpy(colours_main.background[ROW_HIGHLIGHT], grey, 3);
        text_pend_dim = text_susp_dim = -1;
    }
    int kept_preview = app_preview, kept_edit_only = app_edit_only;
    void TearDown() override {
        app_preview = kept_preview, app_edit_only = kept_edit_only;
        colours_main = kept_colours;
        ide_options = kept_options;
        ideharness_end();
    }
    static QwHwnd text_of(int id) { return (QwHwnd)(uint32_t)jwm_row_values(jwm_row_of_id(id))[WR_HWND]; }
    static std::vector<QwDraw> painted(QwHwnd text) {
        qw_invalidate_rect(text, nullptr, false);
        qw_update_window(text);
        return qw_display_list(text);
    }
};

// A three-line function with a string and a comment, the selection from the middle of line 0 to
// column 0 of line 1: the comment in its colour, the selected cells of line 0 only.
TEST_F(EditPaint, AnEditWindowsRowsCommentStringAndSelection) {
    ASSERT_TRUE(ideharness_run({u"⎕FX 'r←pf' 'r←''ab'' ⍝ note' 'r←r,1'"}).errors.empty());
    Rarg() = ws_word(pk_vector_from_wstr(u"pf"));
    int id = 0;
    ASSERT_EQ(err_guarded([&] { id = jedit_open_window(WINDOW_KIND_EDITOR, 0, 0, nullptr, 0, 0, 0); }), 0u);
    ASSERT_GT(id, 0);
    QwHwnd text = text_of(id), form = trace_text_window_form(text);
    qw_move_window(form, 0, 0, 300, 160, true);
    // The view made before the form had its size scrolled to the cursor: back to the origin.
    jwm_with_ref(jwm_row_of_id(id), [](EditWindowRef *r) {
        jedit_set_origin(r, 0, 0);
        return 0;
    });
    sel_set(text, 0, 2, 1, 0, 0, false);
    std::vector<QwDraw> list = painted(text);
    int32_t gutter = jwm_gutter_of_hwnd(text) * 7;
    bool comment = false;
    std::vector<QwDraw> highlight;
    for (const QwDraw &d : list) {
        if (d.kind == QW_DRAW_TEXT && d.text.find(u"⍝ note") != std::u16string::npos) {
            comment = true;
            EXPECT_EQ(d.colors[0], QW_RGB(0, 128, 0));
            EXPECT_EQ(d.box.top, 16);
        }
        if (d.kind == QW_DRAW_FILL && d.colors[0] == qw_get_sys_color(COLOR_HIGHLIGHT)) highlight.push_back(d);
    }
    EXPECT_TRUE(comment);
    ASSERT_EQ(highlight.size(), 1u) << "line 1 selects nothing";
    EXPECT_EQ(highlight[0].box.top, 0);
    EXPECT_EQ(highlight[0].box.left, gutter + 2 * 7);
    EXPECT_EQ(highlight[0].box.right, gutter + 4 * 7);  // r←pf
    QwRect c;
    qw_get_client_rect(text, &c);
    qw_move_window(form, 0, 0, 300 - (c.right - 14 * 7 - gutter), 160 - (c.bottom - 3 * 16), true);
    qw_invalidate_rect(text, nullptr, false);
    qw_update_window(text);
    expect_stored_picture(text, "editrows");
    jwm_close_by_id(id, 0);
}

// A tracer on a suspended function: its rows dimmed by SuspDim (the grey of its suspended line).
TEST_F(EditPaint, ATracerRowDimmedAsSuspended) {
    ASSERT_TRUE(ideharness_run({u"⎕FX 'r←tf a' 'r←÷a'"}).errors.empty());
    EXPECT_FALSE(ideharness_run({u"tf 0"}).errors.empty());
    QwHwnd text = ideharness_open_tracer();
    ASSERT_TRUE(text);
    int row = jwm_index_of_hwnd((int32_t)text);
    QwHwnd form = trace_text_window_form(text);
    qw_move_window(form, 0, 0, 200, 120, true);
    // The text window two rows high whatever the form's bars, its view from the top.
    qw_move_window(text, 0, 0, 25 * 7, 2 * 16, true);
    jwm_with_ref(row, [](EditWindowRef *r) {
        jedit_set_origin(r, 0, 0);
        return 0;
    });
    painted(text);
    // The suspended line's background, right of whatever gutter the tracer shows, in the
    // window's pixels: the grey dimmed by SuspDim.
    std::vector<uint8_t> png;
    ASSERT_TRUE(qw_render_png(text, false, &png));
    int w = 0, h = 0;
    std::vector<uint32_t> pixels = png_read_pixels(png, &w, &h);
    ASSERT_GE(w, 24 * 7);
    uint32_t dim = 224 * 224 >> 8;
    EXPECT_EQ(pixels[(size_t)(16 + 8) * w + 23 * 7] & 0xFFFFFF, dim << 16 | dim << 8 | dim);
}

}  // namespace
