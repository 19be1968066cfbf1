// The visual-style drawing helpers on a qwin memory DC: without visual styles they answer that
// the caller must draw (or 1 for the two that always do) and draw nothing; with qwin's
// recording theme on, the theme records show the part, state and rectangle of every call.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "controls/themes.h"
#include "host/draw/shapes.h"
#include "host/draw/theme.h"
#include "qwtest.h"
#include "session/winhelp.h"
#include "sysfns/ibeam/ibeam.h"

namespace {

const uint32_t TH_WINDOWS_10 = 10u << 16, TH_WINDOWS_6_0 = 6u << 16;

class GuiThemes : public ::testing::Test {
protected:
    QwtestCanvas canvas{};
    QwHdc dc = 0;
    size_t mark = 0;
    uint32_t saved_version = 0;
    int32_t saved_mode = 0;
    void SetUp() override {
        canvas = qwtest_canvas(120, 60);
        dc = canvas.dc;
        saved_version = os_version;
        saved_mode = ib_grid_mode;
        theme_visual_styles = -1;
    }
    void TearDown() override {
        theme_close_all();
        theme_visual_styles = -1;
        os_version = saved_version;
        ib_grid_mode = saved_mode;
        unsetenv("XPLookAndFeel");
        EXPECT_EQ(qw_theme_open_count(), 0u);
        qwtest_canvas_end(canvas);
    }
    // The recording theme on, and the visual-styles flag read again.
    void themed() {
        qwt_theme_recording(true);
        theme_visual_styles = -1;
    }
    void clear() { mark = qwt_dc_records(dc).size(); }
    std::vector<QwDraw> records() {
        const std::vector<QwDraw> &all = qwt_dc_records(dc);
        return std::vector<QwDraw>(all.begin() + (ptrdiff_t)mark, all.end());
    }
    std::vector<QwDraw> theme_records() {
        std::vector<QwDraw> out;
        for (const QwDraw &d : records())
            if (d.kind == QW_DRAW_THEME) out.push_back(d);
        return out;
    }
    // Every helper once; the answers in the order below.
    std::vector<int> every_helper() {
        QwRect r{10, 10, 100, 30};
        return {theme_draw_button(0, dc, &r, false, false, u"OK", 0, false),
                theme_draw_checkbox(0, dc, &r, true, false, u"Check", 0, false, false),
                theme_draw_radio(0, dc, &r, true, true, u"Radio", 0, false, false),
                theme_draw_combo_button(0, dc, &r, true, false),
                theme_draw_header_item(0, dc, &r, false, false),
                theme_draw_edit_border(0, dc, &r, false, false),
                theme_draw_header_background(0, dc, &r, false, false)};
    }
};

void th_same(const QwRect &a, const QwRect &b, const char *what) {
    EXPECT_EQ(a.left, b.left) << what;
    EXPECT_EQ(a.top, b.top) << what;
    EXPECT_EQ(a.right, b.right) << what;
    EXPECT_EQ(a.bottom, b.bottom) << what;
}

// Without visual styles (qwin's default, or XPLookAndFeel 0 with a theme there) the helpers
// answer 0, the edit border and header background 1, and nothing is drawn.
TEST_F(GuiThemes, WithoutVisualStylesNothingIsDrawn) {
    const std::vector<int> off = {0, 0, 0, 0, 0, 1, 1};
    for (int step = 0; step < 2; step++) {
        if (step == 1) {
            setenv("XPLookAndFeel", "0", 1);
            themed();
        }
        clear();
        EXPECT_EQ(every_helper(), off) << step;
        EXPECT_TRUE(records().empty()) << step;
        EXPECT_FALSE(theme_styles_on()) << step;
    }
    EXPECT_EQ(qw_theme_open_count(), 0u);
    // A setting that is a non-zero number, or empty, leaves them on.
    for (const char *value : {"1", "", "-2"}) {
        setenv("XPLookAndFeel", value, 1);
        theme_visual_styles = -1;
        EXPECT_TRUE(theme_styles_on()) << value;
    }
}

// Check boxes and radio buttons: the part, the state of checked and hot, the glyph box and
// text box by alignment, and the focus frame round the measured text.
TEST_F(GuiThemes, CheckAndRadioGlyphsByStateAndAlignment) {
    themed();
    QwRect r{10, 10, 100, 30};
    struct Case {
        bool radio, checked, hot;
        uint32_t part, state;
    };
    const Case cases[] = {{true, true, true, 2, 6}, {true, false, false, 2, 1}, {false, true, false, 3, 5},
                          {false, false, true, 3, 2}};
    for (const Case &c : cases) {
        clear();
        int answer = c.radio ? theme_draw_radio(0, dc, &r, c.checked, c.hot, u"Go", 0, false, false)
                             : theme_draw_checkbox(0, dc, &r, c.checked, c.hot, u"Go", 0, false, false);
        EXPECT_EQ(answer, 1);
        std::vector<QwDraw> t = theme_records();
        ASSERT_EQ(t.size(), 2u);  // the text, then the glyph
        EXPECT_EQ(t[0].rop, (uint32_t)QW_THEME_TEXT);
        th_same(t[0].box, QwRect{32, 10, 100, 30}, "text box at left + 22");
        EXPECT_EQ(t[1].rop, (uint32_t)QW_THEME_BACKGROUND);
        EXPECT_EQ(t[1].text, u"BUTTON");
        EXPECT_EQ(t[1].edge, c.part);
        EXPECT_EQ(t[1].flags, c.state);
        th_same(t[1].box, QwRect{10, 10, 31, 30}, "glyph box to left + 21");
    }
    // Alignment 2: the glyph at the right; 1: both over the whole rectangle.
    clear();
    theme_draw_checkbox(0, dc, &r, false, false, u"Go", 2, false, false);
    std::vector<QwDraw> t = theme_records();
    ASSERT_EQ(t.size(), 2u);
    th_same(t[0].box, QwRect{10, 10, 78, 30}, "text ends at right - 22");
    th_same(t[1].box, QwRect{79, 10, 100, 30}, "glyph from right - 21");
    clear();
    theme_draw_checkbox(0, dc, &r, false, false, u"Go", 1, false, false);
    t = theme_records();
    ASSERT_EQ(t.size(), 2u);
    th_same(t[0].box, r, "alignment 1 text");
    th_same(t[1].box, r, "alignment 1 glyph");
    // With focus: the WINDOW theme measures the text, then the focus frame follows it (two
    // test-font characters of 7 pixels).
    clear();
    theme_draw_radio(0, dc, &r, false, false, u"Go", 0, true, false);
    std::vector<QwDraw> all = records();
    int extent = -1, focus = -1, glyph = -1;
    for (size_t i = 0; i < all.size(); i++) {
        const QwDraw &d = all[i];
        if (d.kind == QW_DRAW_THEME && d.rop == QW_THEME_TEXT_EXTENT) {
            extent = (int)i;
            EXPECT_EQ(d.text, u"WINDOW");
        }
        if (d.kind == QW_DRAW_SHAPE && d.shape == QW_SHAPE_FOCUS) {
            focus = (int)i;
            ASSERT_EQ(d.points.size(), 2u);
            EXPECT_EQ(d.points[0].x, 31);
            EXPECT_EQ(d.points[0].y, 11);
            EXPECT_EQ(d.points[1].x, 31 + 14 + 1);
            EXPECT_EQ(d.points[1].y, 29);
        }
        if (d.kind == QW_DRAW_THEME && d.rop == QW_THEME_BACKGROUND) glyph = (int)i;
    }
    EXPECT_GE(extent, 0);
    EXPECT_GT(focus, extent);
    EXPECT_GT(glyph, focus);
    // No text: the glyph alone, and no focus frame; the parent's background first when asked.
    clear();
    theme_draw_radio(0, dc, &r, false, false, u"", 0, true, true);
    t = theme_records();
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0].rop, (uint32_t)QW_THEME_PARENT_BACKGROUND);
    th_same(t[0].box, r, "the parent's background on the whole rectangle");
    EXPECT_EQ(t[1].rop, (uint32_t)QW_THEME_BACKGROUND);
    // A null DC or a rectangle turned inside out draws nothing and answers 0.
    clear();
    QwRect inside_out{50, 10, 20, 30};
    EXPECT_EQ(theme_draw_radio(0, 0, &r, true, false, u"Go", 0, false, false), 0);
    EXPECT_EQ(theme_draw_checkbox(0, dc, &inside_out, true, false, u"Go", 0, false, false), 0);
    EXPECT_EQ(theme_draw_button(0, dc, &inside_out, false, false, u"Go", 0, false), 0);
    EXPECT_TRUE(records().empty());
}

// Push buttons: the state of pressed and hot, the caption in the content rectangle.
TEST_F(GuiThemes, PushButtonsByState) {
    themed();
    QwRect r{10, 10, 100, 30};
    struct Case {
        bool pressed, hot;
        uint32_t state;
    } const cases[] = {{false, false, 1}, {true, false, 3}, {true, true, 2}};
    for (const Case &c : cases) {
        clear();
        EXPECT_EQ(theme_draw_button(0, dc, &r, c.pressed, c.hot, u"OK", 0, false), 1);
        std::vector<QwDraw> t = theme_records();
        ASSERT_FALSE(t.empty());
        EXPECT_EQ(t[0].rop, (uint32_t)QW_THEME_BACKGROUND);
        EXPECT_EQ(t[0].edge, (uint32_t)BP_PUSHBUTTON);
        EXPECT_EQ(t[0].flags, c.state);
    }
    bool caption = false;
    for (const QwDraw &d : records())
        if (d.kind == QW_DRAW_TEXT && d.text == u"OK") {
            caption = true;
            EXPECT_GE(d.box.left, 13) << "inside the content rectangle";
            EXPECT_LE(d.box.right, 97);
        }
    EXPECT_TRUE(caption);
}

// The combo's button: the rectangle moved by (-1, +1, -1, -1); hot, normal or disabled.
TEST_F(GuiThemes, ComboButtons) {
    themed();
    QwRect r{80, 10, 100, 30};
    struct Case {
        bool enabled, hot;
        uint32_t state;
    } const cases[] = {{true, true, 2}, {false, true, 2}, {true, false, 1}, {false, false, 4}};
    for (const Case &c : cases) {
        clear();
        EXPECT_EQ(theme_draw_combo_button(0, dc, &r, c.enabled, c.hot), 1);
        std::vector<QwDraw> t = theme_records();
        ASSERT_EQ(t.size(), 1u);
        EXPECT_EQ(t[0].text, u"COMBOBOX");
        EXPECT_EQ(t[0].edge, (uint32_t)CP_DROPDOWNBUTTON);
        EXPECT_EQ(t[0].flags, c.state);
        th_same(t[0].box, QwRect{79, 11, 99, 29}, "adjusted");
    }
}

// Header items: grown by one right and down; on Windows 10, mode 1 grows the bottom by 2 and
// mode 2 adds the edge-pen line above the grown bottom; on 6.0 no mode applies.
TEST_F(GuiThemes, HeaderItemsByModeAndVersion) {
    themed();
    QwRect r{10, 10, 60, 30};
    struct Case {
        uint32_t version;
        int mode;
        int32_t bottom;
        bool line;
    } const cases[] = {{TH_WINDOWS_10, 0, 31, false}, {TH_WINDOWS_10, 1, 32, false}, {TH_WINDOWS_10, 2, 31, true},
                       {TH_WINDOWS_6_0, 1, 31, false}, {TH_WINDOWS_6_0, 2, 31, false}, {TH_WINDOWS_10, 3, 31, false}};
    for (const Case &c : cases) {
        os_version = c.version;
        ib_grid_mode = c.mode;
        clear();
        EXPECT_EQ(theme_draw_header_item(0, dc, &r, false, true), 1);
        std::vector<QwDraw> t = theme_records();
        ASSERT_EQ(t.size(), 1u);
        EXPECT_EQ(t[0].text, u"HEADER");
        EXPECT_EQ(t[0].flags, (uint32_t)HIS_HOT);
        th_same(t[0].box, QwRect{10, 10, 61, c.bottom}, "grown");
        int lines = 0;
        for (const QwDraw &d : records())
            if (d.kind == QW_DRAW_SHAPE && d.shape == QW_SHAPE_LINE) {
                lines++;
                EXPECT_EQ(d.colors[0], THEME_EDGE_FILL_COLOR);
                EXPECT_EQ(d.points[0].x, 10);
                EXPECT_EQ(d.points[0].y, c.bottom - 1);
                EXPECT_EQ(d.points[1].x, 61);
            }
        EXPECT_EQ(lines, c.line ? 1 : 0) << c.version << " mode " << c.mode;
        EXPECT_EQ(qwt_dc_pixel(dc, 30, c.bottom - 1) == THEME_EDGE_FILL_COLOR, c.line);
    }
    // The background and the edit border keep the rectangle; their states.
    clear();
    EXPECT_EQ(theme_draw_header_background(0, dc, &r, false, true), 1);
    EXPECT_EQ(theme_draw_edit_border(0, dc, &r, true, true), 1);
    EXPECT_EQ(theme_draw_edit_border(0, dc, &r, true, false), 1);
    std::vector<QwDraw> t = theme_records();
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(t[0].flags, (uint32_t)HIS_PRESSED);
    th_same(t[0].box, r, "background");
    EXPECT_EQ(t[1].text, u"EDIT");
    EXPECT_EQ(t[1].edge, (uint32_t)EP_EDITBORDER_NOSCROLL);
    EXPECT_EQ(t[1].flags, (uint32_t)EPSN_FOCUSED);
    EXPECT_EQ(t[2].flags, (uint32_t)EPSN_HOT);
}

// theme_close_all closes every handle and the edge pen; the next call opens again; a failed
// open is tried once more, two failures make the helper answer 0.
TEST_F(GuiThemes, HandlesCloseTogetherAndOpenAgain) {
    themed();
    os_version = TH_WINDOWS_10;
    ib_grid_mode = 2;
    QwRect r{10, 10, 60, 30};
    size_t live = qw_gdi_live_objects(), process = qw_gdi_process_objects();
    theme_draw_header_item(0, dc, &r, false, false);
    theme_draw_edit_border(0, dc, &r, false, false);
    EXPECT_EQ(qw_theme_open_count(), 2u);
    EXPECT_EQ(qw_gdi_process_objects(), process + 1) << "the edge pen";
    EXPECT_EQ(qw_gdi_live_objects(), live) << "the edge pen belongs to the process";
    uint32_t opens = qwt_theme_opens();
    theme_draw_header_item(0, dc, &r, false, false);
    EXPECT_EQ(qwt_theme_opens(), opens) << "kept open";
    theme_close_all();
    EXPECT_EQ(qw_theme_open_count(), 0u);
    EXPECT_EQ(qw_gdi_process_objects(), process);
    qwt_theme_fail_opens(1);
    clear();
    EXPECT_EQ(theme_draw_header_item(0, dc, &r, false, false), 1);
    EXPECT_EQ(qwt_theme_opens(), opens + 2) << "one failure, then the open again";
    EXPECT_EQ(qw_theme_open_count(), 1u);
    theme_close_all();
    qwt_theme_fail_opens(2);
    clear();
    EXPECT_EQ(theme_draw_combo_button(0, dc, &r, true, false), 0);
    EXPECT_TRUE(records().empty());
}

}  // namespace
