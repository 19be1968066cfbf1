// The editor's long-line marker (column 5), failure marker (column 7) and line popup, on real
// edit windows opened through jedit_open_window on headless qwin: cells 7 by 16 pixels, the
// left gutter 6 cells (line numbers of 5 and the compile column), 40 cells across.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app.h"
#include "controls/linepopup.h"
#include "editor/editrec.h"
#include "editor/gutter.h"
#include "editor/lines.h"
#include "editor/marks.h"
#include "editor/open.h"
#include "editor/render.h"
#include "editor/status.h"
#include "editor/wintable.h"
#include "editcmd_fixture.h"
#include "err.h"
#include "harness.h"
#include "host/draw/dc.h"
#include "host/draw/gdi.h"
#include "host/draw/syscolor.h"
#include "host/window/input.h"
#include "host/window/msgloop.h"
#include "host/window/qwin_test.h"
#include "memory/pockutil.h"
#include "session/winhelp.h"
#include "syserr.h"

namespace {

const int CW = 7, LH = 16;
const uint32_t PROBE_LOOK = WM_USER + 7, PROBE_RELEASE = WM_USER + 8;

// What the probe saw from inside the popup's hold: the popup, the capture, the hook, the
// popup's rectangle, and the key messages that reached the editor.
struct ProbeSeen {
    QwHwnd popup = 0, capture = 0;
    uint64_t hook = 0;
    QwRect rect{};
    int keys_at_editor = 0;
    bool looked = false, released = false;
};
ProbeSeen probe_seen;
QwHwnd probe_editor;
QwWndProc probe_editor_proc;

int64_t probe_editor_listener(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    if (msg == WM_KEYDOWN || msg == WM_CHAR) probe_seen.keys_at_editor++;
    return qw_call_window_proc(probe_editor_proc, h, msg, wp, lp);
}

// Looks at the shown popup, types a key at the editor, then lets the button go.
int64_t probe_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    if (msg == PROBE_LOOK) {
        probe_seen.looked = true;
        probe_seen.popup = line_popup_window();
        probe_seen.capture = qw_get_capture();
        probe_seen.hook = line_popup_hook();
        qw_get_window_rect(probe_seen.popup, &probe_seen.rect);
        qw_input_key(probe_editor, true, 'A', u'a');
        qw_post(h, PROBE_RELEASE, 0, 0);
        return 0;
    }
    if (msg == PROBE_RELEASE) {
        probe_seen.released = true;
        qw_input_mouse(probe_seen.popup, WM_LBUTTONUP, 0, 5, 5);
        return 0;
    }
    return qw_def_window_proc(h, msg, wp, lp);
}

struct LinePopup : EditCmd {
    TextCellMetrics saved_metrics = text_cell_metrics;
    void SetUp() override {
        EditCmd::SetUp();
        jedit_gutter_masks_reset();
        text_cell_metrics = {CW, LH};
        probe_seen = ProbeSeen{};
    }
    void TearDown() override {
        qwt_set_key_state(VK_LBUTTON, 0);
        sys_error_test_active(false);
        jedit_gutter_masks_reset();
        app_edit_only = app_preview = 0;
        text_cell_metrics = saved_metrics;
        EditCmd::TearDown();
    }
    int open(const std::u16string &name) {
        int id = EditCmd::open(name);
        if (id > 0) editcmd_size_window(rec(id));
        return id;
    }
    // Line numbers and the compile column on the left (5 + 1 cells), the marks and outline off.
    void six_cell_gutter(int id) {
        jedit_column_toggle(COL_MARKS, row(id), 0);
        jedit_column_toggle(COL_OUTLINE, row(id), 0);
        jedit_column_toggle(COL_LINE_NUMBERS, row(id), 1);
        jedit_column_toggle(COL_COMPILE, row(id), 1);
    }
    // The function lp: lines 1 to 11 "r←1" to "r←11", line 12 a long one of 604 characters.
    int open_lp() {
        run({u"⎕FX(⊂'r←lp'),((⊂'r←'),¨⍕¨⍳11),⊂'r←''',(600⍴'a'),''''"});
        int id = open(u"lp");
        six_cell_gutter(id);
        qw_move_window(hwnd(id), 100, 50, 40 * CW, 20 * LH, false);
        return id;
    }
    // Paints the gutter of a visible row into dc.
    void paint_row(QwHwnd h, QwHdc dc, int r) {
        RowPaintInfo *info = jwm_row_paint_info((int32_t)h, r, 0, 40);
        info->top = r * LH;
        info->height = LH;
        jedit_paint_gutter_row(h, dc, r, info);
    }
};

// Column 5: nothing for a line that fits; for the long line the rightmost cell in the column's
// background and an arrow of max(7 - 3, 1) strokes, 1, 3, 5 and 7 pixels long, pointing right.
TEST_F(LinePopup, TheLongLineMarker) {
    int id = open_lp();
    QwHwnd h = hwnd(id);
    ASSERT_EQ(jwm_gutter_of_hwnd(h), 6);
    QwRect client;
    qw_get_client_rect(h, &client);
    QwColor fore, back;
    jedit_class_colours(h, GUTTER_CLASS, &fore, &back);
    for (int r : {3, 12}) {
        QwHdc dc = qw_get_dc(h);
        size_t before = qwt_dc_records(dc).size();
        paint_row(h, dc, r);
        QwRect cell{client.right - CW, r * LH, client.right, (r + 1) * LH};
        int fills = 0;
        std::vector<std::pair<int, int>> strokes;  // x, length
        const std::vector<QwDraw> &records = qwt_dc_records(dc);
        for (size_t i = before; i < records.size(); i++) {
            const QwDraw &d = records[i];
            if (d.kind == QW_DRAW_FILL && d.box.left == cell.left && d.box.top == cell.top &&
                d.box.right == cell.right && d.box.bottom == cell.bottom && d.colors[0] == back)
                fills++;
            if (d.kind == QW_DRAW_SHAPE && d.pen_width == 1 && d.colors[0] == fore && d.points.size() == 2 &&
                d.points[0].x == d.points[1].x && d.points[0].x >= cell.left)
                strokes.push_back({d.points[0].x, d.points[1].y - d.points[0].y});
        }
        qw_release_dc(h, dc);
        if (r == 3) {
            EXPECT_EQ(fills, 0);
            EXPECT_TRUE(strokes.empty());
            continue;
        }
        EXPECT_EQ(fills, 1);
        int x = client.right - 2;
        EXPECT_EQ(strokes, (std::vector<std::pair<int, int>>{{x, 1}, {x - 1, 3}, {x - 2, 5}, {x - 3, 7}}));
    }
    EXPECT_EQ(qwt_dc_unbalanced(), 0u);
}

// Below the last line the strip's click answers a negative result and no popup comes.
TEST_F(LinePopup, AClickBelowTheLastLineOpensNothing) {
    int id = open_lp();
    QwRect strip;
    jedit_text_rect(hwnd(id), COL_STRIP, &strip);
    qwt_set_key_state(VK_LBUTTON, (int16_t)0x8000);
    EXPECT_EQ(jedit_column_click(hwnd(id), strip.left, 15 * LH + 3, -1), COL_STRIP);
    EXPECT_LT(line_marker_click(hwnd(id), 15 * LH + 3), 0);
    EXPECT_EQ(line_popup_window(), 0u);
    EXPECT_EQ(line_popup_hook(), 0u);
    EXPECT_EQ(qw_get_capture(), 0u);
}

// The text: the gutter's cells, "[12]" and blanks, then the line; the length alone without an
// output; the bracketed number cut to a narrower gutter; a line longer than the screen holds
// ((1920 ÷ 7 + 1) × (1080 ÷ 16 + 1) cells) cut to that.
TEST_F(LinePopup, ThePopupsText) {
    int id = open_lp();
    QwHwnd h = hwnd(id);
    std::u32string text;
    std::u32string line = U"r←'" + std::u32string(600, U'a') + U"'";
    EXPECT_EQ(line_popup_text(h, 12, &text), 6 + 604);
    EXPECT_EQ(text, U"[12]  " + line);
    EXPECT_EQ(line_popup_text(h, 12, nullptr), 6 + 604);
    EXPECT_EQ(line_popup_text(h, 3, &text), 6 + 3);
    EXPECT_EQ(text, U"[3]   r←3");
    // The compile column alone: a gutter of 1 holds the bracket only.
    jedit_column_toggle(COL_LINE_NUMBERS, row(id), 0);
    ASSERT_EQ(jwm_gutter_of_hwnd(h), 1);
    EXPECT_EQ(line_popup_text(h, 12, &text), 1 + 604);
    EXPECT_EQ(text.substr(0, 3), U"[r←");
    jedit_column_toggle(COL_COMPILE, row(id), 0);
    EXPECT_EQ(line_popup_text(h, 3, &text), 3);
    EXPECT_EQ(text, U"r←3");
    run({u"⎕FX'r←huge' ('r←''',(20000⍴'b'),'''')"});
    int big = open(u"huge");
    EXPECT_EQ(line_popup_text(hwnd(big), 1, &text), (1920 / CW + 1) * (1080 / LH + 1));
    EXPECT_EQ(text.substr(0, 4), U"r←'b");
}

// Pressing on a short line's marker: the popup comes one pixel above the line's row and three
// left of the editor's text, one row of the text and two cells more; it holds the capture and
// a keyboard hook that swallows the keys typed meanwhile; the button's release gives the
// capture back, removes the hook and ends the popup.
TEST_F(LinePopup, ThePopupLivesWhileTheButtonIsHeld) {
    int id = open_lp();
    QwHwnd h = hwnd(id);
    probe_editor = h;
    probe_editor_proc = (QwWndProc)qw_set_window_long(h, GWL_WNDPROC, (int64_t)(intptr_t)probe_editor_listener);
    QwClassInfo probe_class{u"LinePopupProbe", probe_proc, 0, 0};
    if (!qw_class_exists(probe_class.name)) {
        ASSERT_NE(qw_register_class(&probe_class), 0u);
    }
    QwHwnd probe = qw_create_window(0, probe_class.name, u"", WS_POPUP, 0, 0, 10, 10, 0, 0, 0);
    QwPoint origin{0, 0};
    qw_client_to_screen(h, &origin);
    QwRect strip;
    jedit_text_rect(h, COL_STRIP, &strip);
    for (int pass = 0; pass < 2; pass++) {
        probe_seen = ProbeSeen{};
        qw_set_capture(probe);
        qw_post(probe, PROBE_LOOK, 0, 0);
        qwt_set_key_state(VK_LBUTTON, (int16_t)0x8000);
        qw_set_cursor_pos(origin.x + strip.left, origin.y + 3 * LH + 2);
        // The first pass through the column's click, the second through the handler itself.
        if (pass == 0) EXPECT_EQ(jedit_column_click(h, strip.left, 3 * LH + 2, -1), COL_STRIP);
        else EXPECT_EQ(line_marker_click(h, 3 * LH + 2), 0) << "gone once the button came up";
        ASSERT_TRUE(probe_seen.looked && probe_seen.released);
        ASSERT_NE(probe_seen.popup, 0u);
        EXPECT_EQ(probe_seen.capture, probe_seen.popup);
        EXPECT_NE(probe_seen.hook, 0u);
        int t = 6 + 3 + 2;
        EXPECT_EQ(probe_seen.rect.left, origin.x - 3);
        EXPECT_EQ(probe_seen.rect.top, origin.y + 3 * LH - 1);
        EXPECT_EQ(probe_seen.rect.right - probe_seen.rect.left, t * CW + 2);
        EXPECT_EQ(probe_seen.rect.bottom - probe_seen.rect.top, LH + 2);
        EXPECT_EQ(probe_seen.keys_at_editor, 0) << "keys swallowed";
        EXPECT_FALSE(qw_is_window(probe_seen.popup));
        EXPECT_EQ(line_popup_window(), 0u);
        EXPECT_EQ(line_popup_hook(), 0u);
        EXPECT_EQ(qw_get_capture(), probe) << "the capture given back";
    }
    qw_release_capture();
    // Keys reach the editor again.
    qw_input_key(h, true, 'B', u'b');
    qwt_pump();
    EXPECT_EQ(probe_seen.keys_at_editor, 2);
    qw_destroy_window(probe);
}

// Placement by the work area: near its right edge the popup moves left to fit; a line longer
// than the work area is wrapped on rows of its width from 12 pixels in. Painted: the info
// colour, the gutter part and the text from the left, further rows after the gutter.
TEST_F(LinePopup, PlacedOnTheWorkAreaAndPainted) {
    int id = open_lp();
    QwHwnd h = hwnd(id);
    qw_move_window(h, 1880, 50, 40 * CW, 20 * LH, false);
    QwPoint origin{0, 0};
    qw_client_to_screen(h, &origin);
    struct Case {
        int line, left, width, height;
    } cases[] = {
        {3, 1920 - 11 * CW - 3, 11 * CW + 2, LH + 2},
        {12, 12 - 3, (1920 / CW) * CW + 2, 3 * LH + 2},
    };
    for (const Case &c : cases) {
        QwRect seen{};
        std::vector<QwDraw> drawn;
        struct Catch {
            QwRect *rect;
            std::vector<QwDraw> *drawn;
        };
        static Catch catcher;
        catcher = {&seen, &drawn};
        // Seen from inside the hold: the popup painted, then the button let go.
        QwClassInfo look{u"LinePopupLook", [](QwHwnd w, uint32_t msg, uint64_t wp, int64_t lp) -> int64_t {
                             if (msg != PROBE_LOOK) return qw_def_window_proc(w, msg, wp, lp);
                             QwHwnd p = line_popup_window();
                             qw_get_window_rect(p, catcher.rect);
                             qw_update_window(p);
                             *catcher.drawn = qw_display_list(p);
                             qw_input_mouse(p, WM_LBUTTONUP, 0, 1, 1);
                             return 0;
                         },
                         0, 0};
        if (!qw_class_exists(look.name)) {
            ASSERT_NE(qw_register_class(&look), 0u);
        }
        QwHwnd probe = qw_create_window(0, look.name, u"", WS_POPUP, 0, 0, 10, 10, 0, 0, 0);
        qw_post(probe, PROBE_LOOK, 0, 0);
        qwt_set_key_state(VK_LBUTTON, (int16_t)0x8000);
        qw_set_cursor_pos(origin.x + 5, origin.y + 5);
        line_marker_click(h, c.line * LH + 1);
        qw_destroy_window(probe);
        EXPECT_EQ(seen.left, c.left) << c.line;
        EXPECT_EQ(seen.top, origin.y + c.line * LH - 1) << c.line;
        EXPECT_EQ(seen.right - seen.left, c.width) << c.line;
        EXPECT_EQ(seen.bottom - seen.top, c.height) << c.line;
        std::vector<std::pair<int, std::u16string>> rows;  // y, text
        bool info_fill = false;
        for (const QwDraw &d : drawn) {
            if (d.kind == QW_DRAW_FILL && d.colors[0] == qw_get_sys_color(COLOR_INFOBK)) info_fill = true;
            if (d.kind == QW_DRAW_TEXT) {
                EXPECT_EQ(d.bk_mode, TRANSPARENT);
                rows.push_back({d.points[0].y, d.text});
                EXPECT_EQ(d.points[0].x, 1 + (rows.size() == 1 ? 0 : 7 * CW)) << "after the gutter and a blank";
            }
        }
        EXPECT_TRUE(info_fill);
        ASSERT_FALSE(rows.empty());
        EXPECT_EQ(rows[0].second.substr(0, c.line == 3 ? 9 : 6), c.line == 3 ? u"[3]   r←3" : u"[12]  ");
        if (c.line == 12) {
            ASSERT_EQ(rows.size(), 3u);
            EXPECT_EQ(rows[1].first - rows[0].first, LH);
            EXPECT_EQ(rows[0].second.size(), (size_t)(1920 / CW));
            size_t shown = 0;
            for (auto &r : rows) shown += r.second.size();
            EXPECT_LE(shown, (size_t)(6 + 604));
        }
    }
}

// Column 7: a refused line's red two-pixel bar at half a cell; with -PREVIEW or -EDITONLY the
// column takes no room and draws nothing.
TEST_F(LinePopup, TheFailureMarker) {
    run({u"⎕FX'r←fm' 'r←1' 'r←zzundefined_name'"});
    int id = open(u"fm");
    jedit_column_toggle(COL_COMPILE, row(id), 1);
    EditWindowRef ref;
    roots_link(&ref.root, ws_counted(jwm_record_word(row(id))));
    EXPECT_EQ(jedit_compile_check(&ref), 0);
    QwHwnd h = hwnd(id);
    auto red_bars = [&](bool through_gutter) {
        QwHdc dc = qw_get_dc(h);
        size_t before = qwt_dc_records(dc).size();
        for (int r = 1; r <= 2; r++) {
            RowPaintInfo *info = jwm_row_paint_info((int32_t)h, r, 0, 40);
            info->top = r * LH;
            info->height = LH;
            if (through_gutter) jedit_paint_gutter_row(h, dc, r, info);
            else compile_column_paint_row(h, dc, r, info);
        }
        std::vector<int> xs;
        const std::vector<QwDraw> &records = qwt_dc_records(dc);
        for (size_t i = before; i < records.size(); i++)
            if (const QwDraw &d = records[i]; d.kind == QW_DRAW_SHAPE && d.pen_width == 2 && d.colors[0] == QW_RGB(255, 0, 0)) {
                EXPECT_GE(d.box.top, 2 * LH - 1);
                xs.push_back(d.points[0].x);
            }
        qw_release_dc(h, dc);
        return xs;
    };
    EXPECT_TRUE(failure_marker_visible());
    EXPECT_EQ(red_bars(false), std::vector<int>{CW / 2});
    EXPECT_EQ(red_bars(true).size(), 1u);
    for (int *mode : {&app_preview, &app_edit_only}) {
        *mode = 1;
        EXPECT_FALSE(failure_marker_visible());
        EXPECT_EQ(jedit_column_enabled(&ref, COL_COMPILE), 0);
        EXPECT_TRUE(red_bars(false).empty());
        EXPECT_TRUE(red_bars(true).empty());
        *mode = 0;
    }
    slot_release(&ref.root.value);
    roots_unlink(&ref.root);
}

// While a system error is being reported the popup's procedure only passes messages on: its
// creation opens nothing, a release closes nothing.
TEST_F(LinePopup, DuringASystemErrorEveryMessageGoesToTheDefault) {
    int id = open_lp();
    sys_error_test_active(true);
    qwt_set_key_state(VK_LBUTTON, (int16_t)0x8000);
    QwHwnd p = line_popup_create(hwnd(id), 3);
    ASSERT_NE(p, 0u);
    // The class registered on first use is taken back at exit.
    EXPECT_NE(std::find(ClassUnregisterList.begin(), ClassUnregisterList.end(),
                        std::u16string(instance_class_name(LINE_POPUP_CLASS))),
              ClassUnregisterList.end());
    EXPECT_EQ(qw_get_capture(), 0u);
    EXPECT_EQ(line_popup_hook(), 0u);
    EXPECT_FALSE(qw_is_window_visible(p));
    line_popup_wndproc(p, WM_LBUTTONUP, 0, 0);
    EXPECT_TRUE(qw_is_window(p));
    sys_error_test_active(false);
    qw_destroy_window(p);
}

}  // namespace
