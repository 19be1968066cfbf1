// The colour palette pop-up on headless qwin: its grid and window rectangle, hovering, keys and
// clicks (the test's driver plays them once the pop-up shows), the "&Other..." button with the
// colour dialog played by script, the painting, and the colour-pick button that opens it.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "host/draw/gdi.h"
#include "host/draw/shapes.h"
#include "host/draw/syscolor.h"
#include "host/window/classes.h"
#include "host/window/comdlg.h"
#include "host/window/dialogbox.h"
#include "host/window/dlgnav.h"
#include "host/window/keyboard.h"
#include "host/window/qwin_test.h"
#include "host/window/user.h"
#include "ide/colourbutton.h"
#include "ide/dpi.h"
#include "ide/popups/palette.h"
#include "ideharness.h"

namespace {

std::function<void(QwHwnd)> pal_play;  // what the driver does with the pop-up
void pal_driver(QwHwnd h) { pal_play(h); }

const uint32_t PAL_WM_APP = 0x8000;
QwColor pal_colours[16];
QwColor pal_custom[16];

struct Palette : ::testing::Test {
    QwHwnd owner = 0;
    void SetUp() override {
        ideharness_begin();
        for (int i = 0; i < 16; i++) pal_colours[i] = QW_RGB(i * 10, 255 - i * 10, i), pal_custom[i] = QW_RGB(1, 2, i);
        owner = qw_create_window(0, u"STATIC", u"", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 300, 200, 0, 0, 0);
    }
    void TearDown() override {
        qwt_dialog_driver = nullptr;
        qwt_set_key_state(VK_SHIFT, 0);
        if (qw_is_window(owner)) qw_destroy_window(owner);
        ideharness_end();
    }
    PaletteRequest request(int32_t count, int32_t columns, int32_t rows, uint32_t style = WS_POPUP | PALETTE_STYLE_PICK) {
        PaletteRequest q{};
        q.owner = owner;
        q.style = style;
        q.colours = pal_colours;
        q.custom = pal_custom;
        q.colour = pal_colours[5];
        q.count = count;
        q.x = 40, q.y = 50;
        q.columns = columns;
        q.rows = rows;
        q.swatch_width = q.swatch_height = 16;
        q.gap = 3;
        return q;
    }
    // Shows the pop-up, the driver playing; answers palette_show's answer.
    int show(PaletteRequest &q, std::function<void(QwHwnd)> play) {
        pal_play = std::move(play);
        qwt_dialog_driver = pal_driver;
        return palette_show(&q);
    }
};

void pal_key(QwHwnd h, int32_t vk) { qw_post(h, WM_KEYDOWN, (uint64_t)vk, 1); }

TEST_F(Palette, GridAndWindowRectangle) {
    struct Case {
        int32_t count, columns, rows;
        uint32_t style;
        int32_t want_rows, width, height;
    };
    const int32_t strip = dpi_scale(32);
    const Case cases[] = {
        {16, 4, -1, WS_POPUP, 4, 19 * 4 + 3, 19 * 4 + 3},
        {10, 4, -1, WS_POPUP, 3, 19 * 4 + 3, 19 * 3 + 3},
        {10, 4, -1, WS_POPUP | PALETTE_STYLE_OTHER, 3, 19 * 4 + 3, 19 * 3 + strip + 3},
        {3, 1, 5, WS_POPUP, 5, 19 + 3, 19 * 3 + 3},  // rows given stay as given
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.count * 100 + c.columns);
        PaletteRequest q = request(c.count, c.columns, c.rows, c.style);
        PaletteState seen{};
        QwRect rect{};
        bool other = false;
        EXPECT_EQ(show(q, [&](QwHwnd h) {
                      seen = *palette_state(h);
                      qw_get_window_rect(h, &rect);
                      other = qw_get_dlg_item(h, PALETTE_OTHER_ID) != 0;
                      pal_key(h, VK_ESCAPE);
                  }),
                  0);
        EXPECT_EQ(seen.rows, c.want_rows);
        EXPECT_EQ(seen.columns, c.columns);
        EXPECT_EQ(seen.count, c.count);
        EXPECT_EQ(rect.left, 40);
        EXPECT_EQ(rect.top, 50);
        EXPECT_EQ(rect.right - rect.left, c.width);
        EXPECT_EQ(rect.bottom - rect.top, c.height);
        EXPECT_EQ(other, (c.style & PALETTE_STYLE_OTHER) != 0);
    }
    // The last row of 10 in 4 columns holds two swatches: the tenth is in column 1, row 2.
    PaletteState s{nullptr, 10, nullptr, 16, 16, 4, 3, 3, 0};
    QwRect r = palette_swatch_rect(s, 9);
    EXPECT_EQ(r.left, 3 + 19);
    EXPECT_EQ(r.top, 3 + 2 * 19);
    // Near the screen's right edge the pop-up is moved onto the monitor.
    PaletteRequest q = request(16, 4, -1);
    q.x = qw_get_system_metrics(SM_CXSCREEN) - 10;
    QwRect rect{};
    show(q, [&](QwHwnd h) {
        qw_get_window_rect(h, &rect);
        pal_key(h, VK_ESCAPE);
    });
    EXPECT_LE(rect.right, qw_get_system_metrics(SM_CXSCREEN));
    EXPECT_EQ(rect.right - rect.left, 19 * 4 + 3);
}

TEST_F(Palette, HoverKeysAndClicks) {
    struct Case {
        const char *what;
        std::function<void(QwHwnd)> play;
        int chosen;
        int32_t index;  // the swatch whose colour is chosen
    };
    auto move = [](QwHwnd h, int32_t x, int32_t y) { qw_post(h, WM_MOUSEMOVE, 0, (int64_t)(y << 16 | x)); };
    const Case cases[] = {
        // The gap left of the first column still maps to a swatch; the hit test divides the
        // whole grid width, so x 19 (the gap after swatch 0) is already swatch 1.
        {"gap left", [&](QwHwnd h) { move(h, 1, 4), pal_key(h, VK_RETURN); }, 1, 0},
        {"whole width", [&](QwHwnd h) { move(h, 19, 4), pal_key(h, VK_RETURN); }, 1, 1},
        {"outside the grid", [&](QwHwnd h) { move(h, 200, 4), pal_key(h, VK_RETURN); }, 1, 5},
        {"shift right", [&](QwHwnd h) {
             qwt_set_key_state(VK_SHIFT, (int16_t)0x8000);
             pal_key(h, VK_RIGHT);
             pal_key(h, VK_RETURN);
         }, 1, 4},
        {"down, none below", [&](QwHwnd h) { palette_select(h, 8), pal_key(h, VK_DOWN), pal_key(h, VK_RETURN); }, 1, 8},
        {"down", [&](QwHwnd h) { palette_select(h, 2), pal_key(h, VK_DOWN), pal_key(h, VK_RETURN); }, 1, 6},
        {"left, right, up", [&](QwHwnd h) { pal_key(h, VK_LEFT), pal_key(h, VK_UP), pal_key(h, VK_RETURN); }, 1, 0},
        {"alt up", [&](QwHwnd h) { palette_select(h, 7), qw_post(h, WM_SYSKEYDOWN, VK_UP, 0); }, 1, 7},
        {"escape", [&](QwHwnd h) { pal_key(h, VK_ESCAPE); }, 0, -1},
        {"click outside", [&](QwHwnd h) { qwt_click(h, -30, -30); }, 0, -1},
        {"click a swatch", [&](QwHwnd h) { qwt_click(h, 3 + 2 * 19 + 5, 3 + 19 + 5); }, 1, 6},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        PaletteRequest q = request(10, 4, -1);
        std::function<void(QwHwnd)> play = c.play;
        int got = show(q, [&](QwHwnd h) {
            EXPECT_EQ(qw_get_capture(), h);
            EXPECT_EQ(palette_state(h)->selected, 5);  // the preselected colour
            play(h);
        });
        qwt_set_key_state(VK_SHIFT, 0);
        EXPECT_EQ(got, c.chosen);
        if (c.chosen) {
            EXPECT_EQ(q.colour, pal_colours[c.index]);
        }
    }
}

TEST_F(Palette, OtherRunsTheColourDialog) {
    // OK there closes the pop-up with the dialog's colour.
    PaletteRequest q = request(16, 4, -1, WS_POPUP | PALETTE_STYLE_PICK | PALETTE_STYLE_OTHER);
    static const QwChooseColour *asked;
    static QwHwnd popup;
    static bool captured_during;
    asked = nullptr;
    int got = show(q, [&](QwHwnd h) {
        popup = h;
        palette_select(h, 3);
        qwt_dialog_driver = [](QwHwnd dlg) {
            asked = qw_choose_colour_active();
            captured_during = qw_get_capture() == popup;
            EXPECT_GT(qw_choose_colour_play(dlg, "red=10,green=20,blue=30,ok"), 0);
        };
        QwHwnd other = qw_get_dlg_item(h, PALETTE_OTHER_ID);
        QwRect r;
        qw_get_window_rect(other, &r);
        QwPoint at{r.left + 3, r.top + 3};
        qw_screen_to_client(h, &at);
        qwt_click(h, at.x, at.y);  // the pop-up holds the capture: the button takes it
    });
    ASSERT_NE(asked, nullptr);
    EXPECT_FALSE(captured_during);
    EXPECT_EQ(got, 1);
    EXPECT_EQ(q.colour, QW_RGB(10, 20, 30));
    // Cancel keeps the pop-up open with the capture back; Enter then chooses the swatch.
    static QwHwnd recorder;
    static bool captured_after;
    captured_after = false;
    QwClassInfo info{u"PalRecorder", [](QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) -> int64_t {
                         if (msg == PAL_WM_APP) {
                             captured_after = qw_is_window(popup) && qw_get_capture() == popup;
                             pal_key(popup, VK_RETURN);
                             return 0;
                         }
                         return qw_def_window_proc(h, msg, wp, lp);
                     }, 0, 0};
    qw_register_class(&info);
    recorder = qw_create_window(0, u"PalRecorder", u"", WS_POPUP, 0, 0, 1, 1, 0, 0, 0);
    q = request(16, 4, -1, WS_POPUP | PALETTE_STYLE_PICK | PALETTE_STYLE_OTHER);
    got = show(q, [&](QwHwnd h) {
        popup = h;
        palette_select(h, 2);
        qwt_dialog_driver = [](QwHwnd dlg) {
            EXPECT_EQ(qw_choose_colour_active()->rgbResult, pal_colours[2]);
            EXPECT_EQ(qw_choose_colour_active()->lpCustColors, pal_custom);
            EXPECT_EQ(qw_choose_colour_play(dlg, "red=1,cancel"), 2);
            qw_post(recorder, PAL_WM_APP, 0, 0);
        };
        qw_post(h, WM_COMMAND, PALETTE_OTHER_ID, 0);
    });
    EXPECT_TRUE(captured_after);
    EXPECT_EQ(got, 1);
    EXPECT_EQ(q.colour, pal_colours[2]);
    qw_destroy_window(recorder);
    qw_unregister_class(u"PalRecorder");
}

// The shapes of a paint drawn in a colour: their kinds and points.
std::vector<QwDraw> pal_shapes(QwHwnd h, QwColor pen) {
    std::vector<QwDraw> out;
    for (const QwDraw &d : qw_display_list(h))
        if (d.kind == QW_DRAW_SHAPE && d.colors[0] == pen) out.push_back(d);
    return out;
}

bool pal_has_rect(const std::vector<QwDraw> &shapes, const QwRect &r) {
    for (const QwDraw &d : shapes)
        if (d.shape == QW_SHAPE_RECT && d.points.size() >= 2 && d.points[0].x == r.left && d.points[0].y == r.top &&
            d.points[1].x == r.right && d.points[1].y == r.bottom)
            return true;
    return false;
}

bool pal_has_line(const std::vector<QwDraw> &shapes, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    for (const QwDraw &d : shapes)
        for (size_t i = 0; d.shape == QW_SHAPE_LINE && i + 1 < d.points.size(); i++)
            if (d.points[i].x == x1 && d.points[i].y == y1 && d.points[i + 1].x == x2 && d.points[i + 1].y == y2) return true;
    return false;
}

TEST_F(Palette, PaintShowsTheFrameTheRingAndTheBevels) {
    PaletteRequest q = request(16, 4, -1);
    show(q, [&](QwHwnd h) {
        qw_invalidate_rect(h, nullptr, true);
        qw_update_window(h);
        QwRect c;
        qw_get_client_rect(h, &c);
        QwColor frame = qw_get_sys_color(COLOR_WINDOWFRAME), white = QW_RGB(255, 255, 255);
        QwColor light = qw_get_sys_color(COLOR_BTNHIGHLIGHT), shadow = qw_get_sys_color(COLOR_BTNSHADOW);
        // The raised frame: window frame on the right and bottom, highlight left and top,
        // shadow inside on the bottom and right.
        EXPECT_TRUE(pal_has_line(pal_shapes(h, frame), c.right - 1, 0, c.right - 1, c.bottom));
        EXPECT_TRUE(pal_has_line(pal_shapes(h, light), 0, 0, 0, c.bottom - 1));
        EXPECT_TRUE(pal_has_line(pal_shapes(h, shadow), 0, c.bottom - 2, c.right - 1, c.bottom - 2));
        // The selected swatch (5: column 1, row 1) in a white ring with a frame ring inside.
        QwRect s = palette_swatch_rect(*palette_state(h), 5);
        EXPECT_TRUE(pal_has_rect(pal_shapes(h, white), s));
        EXPECT_TRUE(pal_has_rect(pal_shapes(h, frame), QwRect{s.left + 1, s.top + 1, s.right - 1, s.bottom - 1}));
        EXPECT_TRUE(pal_has_rect(pal_shapes(h, frame), QwRect{s.left - 1, s.top - 1, s.right + 1, s.bottom + 1}));
        // Another swatch sunken: highlight right, shadow left, and no white ring.
        QwRect o = palette_swatch_rect(*palette_state(h), 0);
        EXPECT_TRUE(pal_has_line(pal_shapes(h, light), o.right - 1, o.top, o.right - 1, o.bottom));
        EXPECT_TRUE(pal_has_line(pal_shapes(h, shadow), o.left, o.top, o.left, o.bottom - 1));
        EXPECT_FALSE(pal_has_rect(pal_shapes(h, white), o));
        // Every swatch's inside filled with its colour.
        int fills = 0;
        for (const QwDraw &d : qw_display_list(h))
            if (d.kind == QW_DRAW_FILL && d.colors[0] == pal_colours[9] && d.box.left == palette_swatch_rect(*palette_state(h), 9).left + 2)
                fills++;
        EXPECT_EQ(fills, 1);
        pal_key(h, VK_ESCAPE);
    });
}

// The colour-pick button passes its lists and its corner; Escape leaves its colour.
TEST_F(Palette, ColourButtonOpensThePalette) {
    QwHwnd b = colour_button_create(0, u"", WS_CHILD | WS_VISIBLE, 10, 10, 60, 24, owner, 7, 0);
    ASSERT_NE(colour_button_record(b), nullptr);
    colour_button_set_colour(b, COLOUR_BUTTON_DEFAULT_PALETTE[2]);
    PaletteState seen{};
    QwRect rect{}, br{};
    bool other = false;
    pal_play = [&](QwHwnd h) {
        seen = *palette_state(h);
        qw_get_window_rect(h, &rect);
        other = qw_get_dlg_item(h, PALETTE_OTHER_ID) != 0;
        pal_key(h, VK_ESCAPE);
    };
    qwt_dialog_driver = pal_driver;
    QwColor c = 0;
    EXPECT_FALSE(colour_button_choose(b, &c));
    qw_get_window_rect(b, &br);
    EXPECT_EQ(rect.left, br.left);
    EXPECT_EQ(rect.top, br.bottom);
    EXPECT_EQ(seen.count, COLOUR_BUTTON_DEFAULTS);
    EXPECT_EQ(seen.rows, 4);
    EXPECT_EQ(seen.gap, 3);
    EXPECT_EQ(seen.swatch_width, dpi_scale(16));
    EXPECT_EQ(seen.selected, 2);
    EXPECT_EQ(seen.custom, colour_button_record(b)->custom);
    EXPECT_TRUE(other);
    EXPECT_EQ(colour_button_record(b)->colour, COLOUR_BUTTON_DEFAULT_PALETTE[2]);
}

}  // namespace
