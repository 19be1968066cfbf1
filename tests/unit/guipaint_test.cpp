// GUI objects as the user sees them, end to end from APL: a form made by ⎕WC shows what its
// objects hold (its client area in its BCol, the controls' faces, the Edit's text or password
// characters), and every change of a property, by ⎕WS, by assignment of a member, in a
// callback or in a Timer's callback, shows at the next turn of the message pump. Read from the
// windows' display lists and composed pixels; the text is the test font's.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "controls/pictures/picobjects.h"
#include "gui/grafx/model.h"
#include "gui/props/coords.h"
#include "gui/objlife.h"
#include "gui/create/create.h"
#include "gui/windows/ctlproc.h"
#include "gui/windows/winprops.h"
#include "guitest.h"
#include "gui/events/evqueue.h"
#include "ide/dblbuffer.h"
#include "ide/drag.h"
#include "ide/draghandles.h"
#include "ide/locator.h"
#include "host/draw/gdi.h"
#include "host/draw/region.h"
#include "host/draw/printwindow.h"
#include "host/draw/shapes.h"
#include "host/draw/syscolor.h"
#include "host/window/cursor.h"
#include "host/window/input.h"
#include "host/window/keyboard.h"
#include "host/window/layered.h"
#include "host/window/monitor.h"
#include "host/window/nonclient.h"

namespace {

struct GuiPaint : ::testing::Test {
    void SetUp() override {
        guitest_begin();
        run({u"'F'⎕WC'Form' 'Paint' (10 10) (200 300) ('Coord' 'Pixel')",
             u"'F.L'⎕WC'Label' 'Hello' (10 10) (20 100)",
             u"'F.B'⎕WC'Button' 'Go' (40 10) (24 80)",
             u"'F.E'⎕WC'Edit' 'x' (70 10) (24 100)",
             u"'F.P'⎕WC'Edit' 'pw' (100 10) (24 100) ('Password' '*')"});
        qwt_pump();
    }
    void TearDown() override {
        guitest_end();
        gui_unregister_classes();
    }
    static std::string run(const std::vector<std::u16string> &lines) {
        HarnessRun r = harness_run(lines);
        for (const HarnessError &e : r.errors) ADD_FAILURE() << "error " << e.number << " at line " << e.input;
        return r.output;
    }
    static QwHwnd window(const char16_t *name) { return guitest_hwnd(gui_index_of_name(name, std::u16string(name).size())); }
    static std::vector<std::u16string> texts(const char16_t *name) {
        std::vector<std::u16string> out;
        for (const QwDraw &d : qw_display_list(window(name)))
            if (d.kind == QW_DRAW_TEXT) out.push_back(d.text);
        return out;
    }
    // The form's composed picture at a point of its client area.
    static QwColor client_pixel(int32_t x, int32_t y) {
        QwHwnd f = window(u"F");
        QwPoint o = qw_client_origin(f);
        QwSurface *s = qw_compose(f);
        QwColor c = qw_surface_pixel(s, o.x + x, o.y + y);
        qw_surface_free(s);
        return c;
    }
    // Pixels of a colour in a client rectangle of the form's composed picture.
    static int count(QwRect r, QwColor colour) {
        QwHwnd f = window(u"F");
        QwPoint o = qw_client_origin(f);
        QwSurface *s = qw_compose(f);
        int n = 0;
        for (int32_t y = r.top; y < r.bottom; y++)
            for (int32_t x = r.left; x < r.right; x++) n += qw_surface_pixel(s, o.x + x, o.y + y) == colour;
        qw_surface_free(s);
        return n;
    }
};

// The form's client area in its BCol, by default the face colour, all of it filled before its
// children paint over it; each control with its face and what it holds.
TEST_F(GuiPaint, AFormShowsWhatItsObjectsHold) {
    QwHwnd f = window(u"F");
    QwPoint o = qw_client_origin(f);
    const QwSurface *own = qw_window(f)->surface;
    for (QwPoint p : {QwPoint{250, 150}, QwPoint{20, 20}, QwPoint{1, 199}})  // the last two under children
        EXPECT_EQ(qw_surface_pixel(own, o.x + p.x, o.y + p.y), qw_get_sys_color(COLOR_BTNFACE)) << p.x << " " << p.y;
    EXPECT_EQ(texts(u"F.L"), std::vector<std::u16string>{u"Hello"});
    EXPECT_EQ(texts(u"F.B"), std::vector<std::u16string>{u"Go"});
    EXPECT_EQ(texts(u"F.E"), std::vector<std::u16string>{u"x"});
    EXPECT_EQ(texts(u"F.P"), std::vector<std::u16string>{u"**"});
    bool raised = false;
    for (const QwDraw &d : qw_display_list(window(u"F.B"))) raised |= d.kind == QW_DRAW_EDGE && d.edge == EDGE_RAISED;
    EXPECT_TRUE(raised);
    // Password reads the empty vector when none was given.
    EXPECT_EQ(run({u"⍴'F.E'⎕WG'Password'", u"'F.P'⎕WG'Password'"}), "0\n*\n");
    EXPECT_EQ(client_pixel(250, 150), qw_get_sys_color(COLOR_BTNFACE));
    // A child container's background likewise: in its own BCol over the form's.
    run({u"'F.S'⎕WC'SubForm' ('Posn' 130 150) ('Size' 50 100) ('BCol' 0 128 0)"});
    qwt_pump();
    EXPECT_EQ(client_pixel(200, 150), QW_RGB(0, 128, 0));
    EXPECT_EQ(client_pixel(140, 150), qw_get_sys_color(COLOR_BTNFACE));
}

// Each change shows once the pump has turned: what the window shows afterwards.
TEST_F(GuiPaint, EveryChangeShowsAtTheNextTurn) {
    const QwColor black = qw_get_sys_color(COLOR_WINDOWTEXT);
    struct Case {
        const char16_t *line;
        const char16_t *object;
        std::vector<std::u16string> shown;  // the window's texts afterwards (none: not checked)
    } cases[] = {
        {u"'F.L'⎕WS'Caption' 'Bye'", u"F.L", {u"Bye"}},
        {u"F.L.Caption←'Now'", u"F.L", {u"Now"}},
        {u"'F.B'⎕WS'Caption' 'Stop'", u"F.B", {u"Stop"}},
        {u"'F.E'⎕WS'Text' 'typed'", u"F.E", {u"typed"}},
        {u"F.E.Text←'again'", u"F.E", {u"again"}},
        {u"'F.P'⎕WS'Password' '#'", u"F.P", {u"##"}},
    };
    for (const Case &c : cases) {
        run({c.line});
        qwt_pump();
        EXPECT_EQ(texts(c.object), c.shown) << (char)c.line[1];
    }
    // A member assignment paints at the next turn, not before.
    run({u"F.L.Caption←'Later'"});
    QwRect r;
    EXPECT_TRUE(qw_get_update_rect(window(u"F.L"), &r));
    qwt_pump();
    EXPECT_FALSE(qw_get_update_rect(window(u"F.L"), &r));
    EXPECT_EQ(texts(u"F.L"), std::vector<std::u16string>{u"Later"});
    // The form's caption, in its frame.
    run({u"'F'⎕WS'Caption' 'New title'"});
    qwt_pump();
    QwNcLayout nc = qw_nc_layout(window(u"F"));
    std::vector<std::u16string> caption;
    for (const QwDraw &d : qw_display_list(window(u"F")))
        if (d.kind == QW_DRAW_TEXT && d.box.top < nc.caption.bottom) caption.push_back(d.text);
    EXPECT_EQ(caption, std::vector<std::u16string>{u"New title"});
    // Active: greyed; Visible: gone from the picture and back; Posn: moved; Size: laid out again.
    run({u"'F.B'⎕WS'Active' 0"});
    qwt_pump();
    std::vector<QwDraw> grey;
    for (const QwDraw &d : qw_display_list(window(u"F.B")))
        if (d.kind == QW_DRAW_TEXT) grey.push_back(d);
    ASSERT_EQ(grey.size(), 2u);
    EXPECT_EQ(grey[1].colors[0], qw_get_sys_color(COLOR_GRAYTEXT));
    QwRect label{10, 10, 110, 30};
    EXPECT_GT(count(label, black), 0);
    run({u"'F.L'⎕WS'Visible' 0"});
    qwt_pump();
    EXPECT_EQ(count(label, black), 0);
    run({u"'F.L'⎕WS'Visible' 1"});
    qwt_pump();
    EXPECT_GT(count(label, black), 0);
    run({u"'F.L'⎕WS'Posn' (150 150)"});
    qwt_pump();
    EXPECT_EQ(count(label, black), 0);
    EXPECT_GT(count({150, 150, 250, 170}, black), 0);
    run({u"'F.B'⎕WS('Active' 1)('Size' (30 120))"});
    qwt_pump();
    for (const QwDraw &d : qw_display_list(window(u"F.B"))) {
        if (d.kind == QW_DRAW_TEXT) {
            EXPECT_EQ(d.box.left, (120 - 28) / 2);  // "Stop" centred in the wider button
        }
    }
    // BCol: the form's client area in the new colour; FCol: the label painted again.
    run({u"'F'⎕WS'BCol' 255 0 0"});
    qwt_pump();
    EXPECT_EQ(client_pixel(250, 150), QW_RGB(255, 0, 0));
    qw_window(window(u"F.L"))->draws->clear();
    run({u"'F.L'⎕WS'FCol' 0 0 255"});
    qwt_pump();
    EXPECT_FALSE(qw_display_list(window(u"F.L")).empty());
    // Value and State.
    run({u"'F.N'⎕WC'Edit' '' (130 150) (24 100) ('FieldType' 'Numeric')", u"'F.N'⎕WS'Value' 42"});
    qwt_pump();
    EXPECT_EQ(texts(u"F.N"), std::vector<std::u16string>{u"42"});
    run({u"'F.K'⎕WC'Button' 'Tick' (170 10) (20 80) ('Style' 'Check')", u"'F.K'⎕WS'State' 1"});
    qwt_pump();
    EXPECT_EQ(qw_surface_pixel(qw_window(window(u"F.K"))->surface, 6, 10), black) << "the box's mark";
}

// A callback run by ⎕DQ and a Timer's callback change what is shown; the window shows it
// after the pump's next turn.
TEST_F(GuiPaint, CallbacksAndTimersRepaint) {
    run({u"'F.D'⎕WC'Button' 'Done' (130 10) (24 80) ('Event' 'Select' 1)",
         u"hit←{r←'F.L'⎕WS'Caption' 'clicked' ⋄ ⎕NQ'F.D' 'Select'}",
         u"'F.B'⎕WS'Event' 'Select' 'hit'"});
    qwt_pump();
    QwRect b;
    qw_get_client_rect(window(u"F.B"), &b);
    ASSERT_TRUE(qwt_click(window(u"F.B"), b.right / 2, b.bottom / 2));
    EXPECT_EQ(run({u"⊃⎕DQ'F'"}), "F.D\n");
    qwt_pump();
    EXPECT_EQ(texts(u"F.L"), std::vector<std::u16string>{u"clicked"});
    run({u"tick←{r←'F.E'⎕WS'Text' 'tock' ⋄ r←'F.T'⎕WS'Active' 0 ⋄ ⎕NQ'F.D' 'Select'}",
         u"'F.T'⎕WC'Timer' ('Interval' 100) ('Event' 'Timer' 'tick')"});
    EXPECT_EQ(run({u"⊃⎕DQ'F'"}), "F.D\n");
    qwt_pump();
    EXPECT_EQ(texts(u"F.E"), std::vector<std::u16string>{u"tock"});
}

// Bad input is drawn or clipped: a caption of 100 000 characters, characters outside the font,
// sizes of nothing and of more than a surface holds, a child destroyed with its paint pending.
TEST_F(GuiPaint, BadInputIsDrawnOrClipped) {
    run({u"'F.L'⎕WS'Caption' (100000⍴'x')", u"'F'⎕WS'Caption' (100000⍴'y')"});
    qwt_pump();
    ASSERT_FALSE(texts(u"F.L").empty());
    EXPECT_GT(count({10, 10, 110, 30}, qw_get_sys_color(COLOR_WINDOWTEXT)), 0);
    run({u"'F.L'⎕WS'Caption' (⎕UCS 128512 1114109 65533 0 32)"});
    qwt_pump();
    ASSERT_EQ(texts(u"F.L").size(), 1u);
    for (const char16_t *size : {u"0 0", u"32000 32000", u"20 100"}) {
        run({u"'F.L'⎕WS'Size' (" + std::u16string(size) + u")"});
        qwt_pump();
        QwSurface *s = qw_compose(window(u"F"));
        EXPECT_NE(s, nullptr) << (char)size[0];
        qw_surface_free(s);
    }
    EXPECT_EQ(texts(u"F.L").size(), 1u);
    // The label asks for paint and goes before it gets it; the form shows its background there.
    qw_invalidate_rect(window(u"F.L"), nullptr, true);
    run({u"'F.L'⎕WS'Posn' (10 10)", u"⎕EX'F.L'"});
    qwt_pump();
    EXPECT_EQ(client_pixel(20, 15), qw_get_sys_color(COLOR_BTNFACE));
}

}  // namespace

namespace {
// What a double-buffered window's procedure saw: its paints and the WM_PRINT flags.
std::vector<uint32_t> guipaint_seen;
int64_t guipaint_panel_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    if (msg == WM_PAINT) {
        guipaint_seen.push_back(WM_PAINT);
        QwPaint ps;
        QwHdc dc = qw_begin_paint(h, &ps);
        QwRect all{0, 0, 80, 50}, box{10, 5, 50, 30};
        QwGdiObj white = qw_create_solid_brush(0xFFFFFF), red = qw_create_solid_brush(0x0000FF);
        qw_fill_rect(dc, &all, white);
        qw_fill_rect(dc, &box, red);
        qw_delete_object(white);
        qw_delete_object(red);
        qw_end_paint(h, &ps);
        return 0;
    }
    if (msg == WM_PRINT) guipaint_seen.push_back((uint32_t)lp);
    return qw_def_window_proc(h, msg, wp, lp);
}

// A double-buffered panel paints once through WM_PRINT (client, background, children) into the
// off-screen bitmap, the paint that WM_PRINT causes going to the panel's own procedure, and ends
// with the pixels of a direct paint; its background is never erased apart; destroying it puts
// its own procedure back first.
TEST_F(GuiPaint, DoubleBufferedPaintingShowsTheDirectPaint) {
    QwClassInfo c{u"GuiPaintPanel", guipaint_panel_proc, 0, 0};
    qw_register_class(&c);
    QwHwnd panel = qw_create_window(0, u"GuiPaintPanel", u"", WS_CHILD | WS_VISIBLE, 120, 10, 80, 50, window(u"F"), 0, 0);
    qw_update_window(panel);
    auto pixels = [&] {
        std::vector<QwColor> out;
        QwHdc dc = qw_get_dc(panel);
        for (int32_t y = 0; y < 50; y += 3)
            for (int32_t x = 0; x < 80; x += 3) out.push_back(qwt_dc_pixel(dc, x, y));
        qw_release_dc(panel, dc);
        return out;
    };
    std::vector<QwColor> direct = pixels();
    ASSERT_EQ(direct[(10 / 3) * 27 + 20 / 3], 0x0000FFu) << "the direct paint drew the box";
    subclass_double_buffer(panel);
    EXPECT_EQ(qw_send(panel, WM_ERASEBKGND, 0, 0), 1);
    // Blank the surface, then repaint part and then all of it.
    QwHdc dc = qw_get_dc(panel);
    QwRect all{0, 0, 80, 50};
    QwGdiObj black = qw_create_solid_brush(0);
    qw_fill_rect(dc, &all, black);
    qw_delete_object(black);
    qw_release_dc(panel, dc);
    QwRect part{5, 0, 40, 20};
    guipaint_seen.clear();
    qw_invalidate_rect(panel, &part, true);
    qw_update_window(panel);
    EXPECT_EQ(guipaint_seen, (std::vector<uint32_t>{28, WM_PAINT})) << "one WM_PRINT, its paint not buffered again";
    QwRect left;
    EXPECT_FALSE(qw_get_update_rect(panel, &left)) << "nothing left to paint";
    guipaint_seen.clear();
    qw_invalidate_rect(panel, nullptr, true);
    qw_update_window(panel);
    EXPECT_EQ(guipaint_seen.size(), 2u);
    EXPECT_EQ(pixels(), direct);
    EXPECT_EQ(wprop_get(panel, WPROP_DOUBLE_BUFFER), (uint64_t)(intptr_t)guipaint_panel_proc);
    qw_destroy_window(panel);
    EXPECT_EQ(wprop_get(panel, WPROP_DOUBLE_BUFFER), 0u);
    qw_unregister_class(u"GuiPaintPanel");
}

// ---- The Locator ----

// The distance along an axis snapped to the nearest multiple of the step, halves away from the
// anchor, the sign kept.
TEST(LocatorSnap, NearestMultipleOfTheStep) {
    const int32_t cases[][3] = {{24, 10, 20}, {25, 10, 30}, {14, 10, 10}, {15, 10, 20}, {0, 10, 0},
                                {-24, 10, -20}, {-25, 10, -30}, {7, 3, 6}, {8, 3, 9}};
    for (const auto &c : cases) EXPECT_EQ(locator_snap(c[0], c[1]), c[2]) << c[0] << " by " << c[1];
}

struct GuiLocator : ::testing::Test {
    Word form = 0, loc = 0;
    QwHwnd fw = 0;
    void SetUp() override {
        guitest_begin();
        guitest_run({u"'F'⎕WC'Form' '' (10 10) (200 300) ('Coord' 'Pixel')",
                     u"'F.L'⎕WC'Locator' ('Style' 'Line') ('Event' 'Locator' 1)", u"'F.L'⎕WS'Coord' 'Pixel'"});
        form = guitest_index(u"F");
        loc = guitest_index(u"F.L");
        fw = guitest_hwnd(form);
        qwt_pump();
        while (Word *r = qdq_next_event(0)) release(r);
    }
    void TearDown() override { guitest_end(); }
    static void release(Word *r) {
        Word w = ws_word(r);
        slot_release(&w);
    }
    // The pointer at a client point of the form.
    QwPoint at(int32_t x, int32_t y) {
        QwPoint p{x, y};
        qw_client_to_screen(fw, &p);
        qw_set_cursor_pos(p.x, p.y);
        return p;
    }
    void move(int32_t x, int32_t y) { qw_post(fw, WM_MOUSEMOVE, 0, (int64_t)(((uint32_t)y << 16) | (uint32_t)x)); }
    // The Locator event the tracking queued: code, shift, anchor y x, corner y x.
    struct Report {
        int64_t code, shift, y1, x1, y2, x2;
        bool operator==(const Report &) const = default;
    };
    Report taken() {
        Report out{-1, -1, 0, 0, 0, 0};
        while (Word *r = qdq_next_event(0)) {
            if ((int)r[GER_EVENT] == EV_LOCATOR && r[GER_INDEX] == loc) {
                int64_t v = (int64_t)r[GER_RELATED];
                out = Report{v & 0xFFFF, (v >> 16) & 0xFFFF, (int64_t)r[GER_PARAMS], (int64_t)r[GER_PARAMS + 1],
                             (int64_t)r[GER_PARAMS + 2], (int64_t)r[GER_PARAMS + 3]};
            }
            release(r);
        }
        return out;
    }
    void steps(double y, double x) {
        uint8_t *r = guitest_rec(loc);
        std::memcpy(r + LOCATOR_REC_STEPS, &y, 8);
        std::memcpy(r + LOCATOR_REC_STEPS + 8, &x, 8);
    }
    void posn(float y, float x, float h, float w) {
        uint8_t *r = guitest_rec(loc);
        const float v[4] = {y, x, h, w};
        for (int i = 0; i < 4; i++) gui_rec_set_float(r, LOCATOR_REC_POSN + 4 * i, v[i]);
    }
};

// Without a position, a size or steps the zero-size shape follows the pointer; the left button's
// release ends it with 514 and the anchor equal to the corner. The form's procedure, the capture
// and the cursor are given back.
TEST_F(GuiLocator, AShapeWithoutPosnFollowsThePointer) {
    QwWndProc before = (QwWndProc)qw_get_window_long(fw, GWL_WNDPROC);
    QwCursor cursor = qw_set_cursor(qw_load_cursor(IDC_IBEAM));
    posn(GUI_NOT_GIVEN, GUI_NOT_GIVEN, GUI_NOT_GIVEN, GUI_NOT_GIVEN);
    steps(0, 0);  // ⎕WC's Step 1 1 would keep the anchor and pull the corner
    at(40, 30);
    move(70, 50);
    move(90, 60);
    QwPoint end{90, 60};
    qw_client_to_screen(fw, &end);
    qw_post(fw, WM_LBUTTONUP, 0, 0);
    EXPECT_EQ(locator_run(loc), 1);
    EXPECT_EQ(taken(), (Report{514, 0, end.y, end.x, end.y, end.x}));
    EXPECT_FALSE(locator_tracking());
    EXPECT_EQ((QwWndProc)qw_get_window_long(fw, GWL_WNDPROC), before);
    EXPECT_EQ(qw_get_capture(), 0u);
    EXPECT_EQ(qw_get_cursor(), qw_load_cursor(IDC_IBEAM));
    qw_set_cursor(cursor);
}

// With an x step of 10 the corner snaps along x (24 → 20, 25 → 30) from the anchor that Posn
// gives; along y, without a step, the shape keeps its starting height. The right button's
// release ends it with 517.
TEST_F(GuiLocator, TheCornerSnapsToTheStep) {
    posn(20, 10, 5, 0);
    steps(0, 10);
    gui_rec_set_u32(guitest_rec(loc), GREC_FLAGS, gui_rec_flags(guitest_rec(loc)) | LOCATOR_F_STEPS);
    QwPoint anchor = at(10, 20);
    move(10 + 24, 90);
    qw_post(fw, WM_RBUTTONUP, 0, 0);
    locator_run(loc);
    EXPECT_EQ(taken(), (Report{517, 0, anchor.y, anchor.x, anchor.y + 5, anchor.x + 20}));
    at(10, 20);
    move(10 + 25, 90);
    qw_post(fw, WM_MBUTTONUP, 0, 0);
    locator_run(loc);
    EXPECT_EQ(taken(), (Report{520, 0, anchor.y, anchor.x, anchor.y + 5, anchor.x + 30}));
}

// The arrows move the pointer by 10 pixels (1 with Ctrl); Shift only updates the lock state; Esc
// ends the tracking with its key code like any other key.
TEST_F(GuiLocator, KeysMoveThePointerOrEndIt) {
    posn(GUI_NOT_GIVEN, GUI_NOT_GIVEN, GUI_NOT_GIVEN, GUI_NOT_GIVEN);
    QwPoint start = at(50, 50);
    qw_post(fw, WM_KEYDOWN, VK_RIGHT, 0);
    qw_post(fw, WM_KEYDOWN, VK_DOWN, 0);
    qw_post(fw, WM_KEYDOWN, VK_SHIFT, 0);
    qw_post(fw, WM_KEYDOWN, VK_ESCAPE, 0);
    locator_run(loc);
    QwPoint now{};
    qw_get_cursor_pos(&now);
    EXPECT_EQ(now.x, start.x + 10);
    EXPECT_EQ(now.y, start.y + 10);
    Report r = taken();
    EXPECT_EQ(r.code, VK_ESCAPE);
    qwt_set_key_state(VK_CONTROL, (int16_t)0x8000);
    qw_post(fw, WM_KEYDOWN, VK_LEFT, 0);
    qw_post(fw, WM_KEYDOWN, 'A', 0);
    locator_run(loc);
    qwt_set_key_state(VK_CONTROL, 0);
    qw_get_cursor_pos(&now);
    EXPECT_EQ(now.x, start.x + 9);
    EXPECT_EQ(taken().code, 'A');
}

// A Locator expunged while it tracks ends the tracking: nothing is reported and the form's
// procedure, the capture and the cursor are given back.
static Word guilocator_doomed = 0;
static QwWndProc guilocator_form_proc = nullptr;
static const uint32_t GUILOCATOR_EXPUNGE = WM_USER + 40;
static int64_t guilocator_expunging_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    if (msg == GUILOCATOR_EXPUNGE) gui_delete_object(guilocator_doomed, 0);
    return qw_call_window_proc(guilocator_form_proc, h, msg, wp, lp);
}
TEST_F(GuiLocator, ExpungedWhileItTracksEndsWithoutAReport) {
    guilocator_doomed = loc;
    guilocator_form_proc = (QwWndProc)qw_get_window_long(fw, GWL_WNDPROC);
    qw_set_window_long(fw, GWL_WNDPROC, (int64_t)(intptr_t)guilocator_expunging_proc);
    QwCursor cursor = qw_set_cursor(qw_load_cursor(IDC_IBEAM));
    at(40, 30);
    move(60, 40);
    qw_post(fw, GUILOCATOR_EXPUNGE, 0, 0);
    EXPECT_EQ(locator_run(loc), 1);
    EXPECT_EQ(gui_object_find(loc), nullptr);
    EXPECT_FALSE(locator_tracking());
    EXPECT_EQ(taken().code, -1);
    EXPECT_EQ((QwWndProc)qw_get_window_long(fw, GWL_WNDPROC), guilocator_expunging_proc);
    EXPECT_EQ(qw_get_capture(), 0u);
    EXPECT_EQ(qw_get_cursor(), qw_load_cursor(IDC_IBEAM));
    qw_set_window_long(fw, GWL_WNDPROC, (int64_t)(intptr_t)guilocator_form_proc);
    qw_set_cursor(cursor);
}

// ---- The cursor over objects ----

struct GuiCursor : ::testing::Test {
    void SetUp() override {
        guitest_begin();
        guitest_run({u"'C'⎕WC'Cursor' ('Bits' (32 32⍴1)) ('HotSpot' 0 0)",
                     u"'F'⎕WC'Form' '' (10 10) (200 300) ('Coord' 'Pixel') ('Sizeable' 1)",
                     u"'F.B'⎕WC'Button' 'b' (10 10) (24 80) ('CursorObj' 'C')",
                     u"'F.P'⎕WC'Button' 'p' (40 10) (24 80) ('Dragable' 1)", u"'F.S'⎕WC'StatusBar'"});
        qwt_pump();
        qw_set_cursor(qw_load_cursor(IDC_ARROW));
    }
    void TearDown() override {
        drag_state = DragState{};
        qwt_set_key_state(VK_LBUTTON, 0);
        guitest_end();
    }
    // The pointer moved over a client point of the object's window and the window asked for its
    // cursor as qwin asks: the cursor shown then.
    static QwCursor over(const char16_t *name, int32_t x, int32_t y) {
        QwHwnd w = guitest_hwnd(guitest_index(name));
        QwPoint p{x, y};
        qw_client_to_screen(w, &p);
        qw_set_cursor_pos(p.x, p.y);
        qw_set_cursor(qw_load_cursor(IDC_HELP));
        qw_send(w, WM_SETCURSOR, (uint64_t)w, HTCLIENT | ((int64_t)WM_MOUSEMOVE << 16));
        return qw_get_cursor();
    }
};

// An object with a Cursor shows it, one without leaves the class cursor; a StatusBar's size grip
// shows IDC_SIZENWSE, the rest of the bar the arrow; a running drag's cursor wins over all.
TEST_F(GuiCursor, TheCursorOverAnObject) {
    QwCursor own = (QwCursor)gui_object_hwnd(guitest_index(u"C"));
    ASSERT_TRUE(own);
    EXPECT_EQ(over(u"F.B", 5, 5), own);
    EXPECT_EQ(over(u"F.P", 5, 5), qw_load_cursor(IDC_ARROW));
    QwHwnd bar = guitest_hwnd(guitest_index(u"F.S"));
    QwRect c{};
    qw_get_client_rect(bar, &c);
    EXPECT_EQ(over(u"F.S", c.right - 3, c.bottom - 3), qw_load_cursor(IDC_SIZENWSE));
    EXPECT_EQ(over(u"F.S", 5, 5), qw_load_cursor(IDC_ARROW));
    EXPECT_EQ(gui_set_cursor(guitest_index(u"F.P"), guitest_hwnd(guitest_index(u"F.P")), HTCLIENT), 0);
    EXPECT_EQ(gui_set_cursor(guitest_index(u"F.B"), guitest_hwnd(guitest_index(u"F.B")), HTCLIENT), 1);
    drag_state = DragState{guitest_index(u"F.P"), 0, qw_load_cursor(IDC_SIZEALL), true};
    EXPECT_EQ(over(u"F.B", 5, 5), qw_load_cursor(IDC_SIZEALL));
}

// A drag's cursor: the object's own; while sizing, the stock cursor of the handle with the same
// edges; IDC_SIZE for a Dragable object while the left button is down; else none.
TEST_F(GuiCursor, TheCursorOfADrag) {
    Word own = guitest_index(u"F.B"), plain = guitest_index(u"F.P");
    EXPECT_EQ(draghandle_cursor(own), (QwCursor)gui_object_hwnd(guitest_index(u"C")));
    EXPECT_EQ(draghandle_cursor(plain), 0u);
    qwt_set_key_state(VK_LBUTTON, (int16_t)0x8000);
    EXPECT_EQ(draghandle_cursor(plain), qw_load_cursor(IDC_SIZE));
    const std::pair<int, uint32_t> sizing[] = {{3, IDC_SIZENWSE}, {1, IDC_SIZENS}, {5, IDC_SIZENESW}, {4, IDC_SIZEWE},
                                               {12, IDC_SIZENWSE}, {8, IDC_SIZENS}, {10, IDC_SIZENESW}, {2, IDC_SIZEWE}};
    for (const auto &[edges, id] : sizing) {
        drag_state.edges = edges;
        EXPECT_EQ(draghandle_cursor(plain), qw_load_cursor(id)) << edges;
    }
}

// ---- Drag handles and dragging ----

QwWndProc drag_refusing_previous = nullptr;
int64_t drag_refusing_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    if (msg == CTL_MSG_DROP_HERE) return 0;
    return qw_call_window_proc(drag_refusing_previous, h, msg, wp, lp);
}

std::vector<int32_t> drag_edges(const QwRect &r) { return {r.left, r.top, r.right, r.bottom}; }

struct GuiDrag : ::testing::Test {
    Word b = 0, t = 0, form = 0;
    QwHwnd fw = 0;
    void SetUp() override {
        guitest_begin();
        guitest_run({u"'F'⎕WC'Form' '' (10 10) (200 300) ('Coord' 'Pixel')",
                     u"'F.B'⎕WC'Button' 'b' (40 20) (24 80) ('Dragable' 1) ('Sizeable' 1)",
                     u"'F.T'⎕WC'Button' 't' (100 150) (40 100)"});
        b = guitest_index(u"F.B");
        t = guitest_index(u"F.T");
        form = guitest_index(u"F");
        fw = guitest_hwnd(form);
        qwt_pump();
        take();
    }
    void TearDown() override {
        draghandles_remove(drag_handles.selection);
        qwt_set_key_state(VK_LBUTTON, 0);
        guitest_end();
    }
    struct Raised {
        Word index, event, related;
        int64_t p[4];
        bool operator==(const Raised &) const = default;
    };
    static std::vector<Raised> take() {
        std::vector<Raised> out;
        while (Word *r = qdq_next_event(0)) {
            if (r[GER_EVENT] == EV_CONFIGURE || r[GER_EVENT] == EV_DRAGDROP)
                out.push_back({r[GER_INDEX], r[GER_EVENT], r[GER_RELATED],
                               {(int64_t)r[GER_PARAMS], (int64_t)r[GER_PARAMS + 1], (int64_t)r[GER_PARAMS + 2], (int64_t)r[GER_PARAMS + 3]}});
            Word w = ws_word(r);
            slot_release(&w);
        }
        return out;
    }
    static QwRect in_form(QwHwnd w) {  // a window's rectangle in the form's client coordinates
        return gui_window_rect_in(qw_get_parent(w), w);
    }
    // A press at a screen point of window w, a move by (dx, dy) on the drag window and the release.
    void press_move_release(QwHwnd w, QwPoint screen, int32_t dx, int32_t dy) {
        qw_set_cursor_pos(screen.x, screen.y);
        qwt_set_key_state(VK_LBUTTON, (int16_t)0x8000);
        QwPoint c = screen;
        qw_screen_to_client(w, &c);
        qw_send(w, WM_LBUTTONDOWN, 1, (int64_t)(((uint32_t)c.y << 16) | (uint32_t)c.x));
        QwPoint to{screen.x + dx, screen.y + dy};
        qw_set_cursor_pos(to.x, to.y);
        QwPoint f = to;
        qw_screen_to_client(fw, &f);
        int64_t lp = (int64_t)(((uint32_t)(uint16_t)f.y << 16) | (uint16_t)f.x);
        qw_send(fw, WM_MOUSEMOVE, 1, lp);
        qwt_set_key_state(VK_LBUTTON, 0);
        qw_send(qw_get_capture() ? qw_get_capture() : fw, WM_LBUTTONUP, 0, lp);
    }
};

// The eight handles are squares of 5 centred on the corners and edge midpoints, placed in one
// deferred move; attaching the selection again makes no new ones; a Form, a StatusBar and an
// object that may not be sized are refused; the focus going to another GUI window removes them.
TEST_F(GuiDrag, HandlesAroundTheSelection) {
    guitest_run({u"'F.S'⎕WC'StatusBar'"});
    EXPECT_EQ(draghandles_attach(form), 0);
    EXPECT_EQ(draghandles_attach(guitest_index(u"F.S")), 0);
    EXPECT_EQ(draghandles_attach(t), 0);
    EXPECT_EQ(draghandles_attach(b), 1);
    QwRect r = in_form(guitest_hwnd(b));
    int32_t mx = (r.left + r.right) / 2, my = (r.top + r.bottom) / 2;
    const QwPoint centre[8] = {{r.left, r.top}, {mx, r.top}, {r.right, r.top}, {r.right, my},
                               {r.right, r.bottom}, {mx, r.bottom}, {r.left, r.bottom}, {r.left, my}};
    for (int i = 0; i < 8; i++) {
        QwHwnd h = drag_handles.handle[i];
        ASSERT_TRUE(qw_is_window(h));
        EXPECT_EQ(qw_get_parent(h), fw);
        EXPECT_TRUE(qw_is_window_visible(h));
        EXPECT_EQ(drag_edges(in_form(h)), drag_edges(QwRect{centre[i].x - 2, centre[i].y - 2, centre[i].x + 3, centre[i].y + 3})) << i;
        char16_t name[64];
        qw_get_class_name(h, name, 64);
        EXPECT_EQ(std::u16string(name).rfind(u"QuorvaDragHandle", 0), 0u);
    }
    QwHwnd first = drag_handles.handle[0];
    EXPECT_EQ(draghandles_attach(b), 1);
    EXPECT_EQ(drag_handles.handle[0], first) << "not made again";
    qw_set_focus(guitest_hwnd(b));
    qw_set_focus(guitest_hwnd(t));
    EXPECT_EQ(drag_handles.selection, 0u);
    EXPECT_FALSE(qw_is_window(first));
}

// Dragging the bottom-right handle by 10, 5 grows the object by 10 and 5 and raises Configure
// once, at the drop, with top, left, height and width in the form's client coordinates.
TEST_F(GuiDrag, SizingByTheBottomRightHandle) {
    ASSERT_EQ(draghandles_attach(b), 1);
    QwRect before = in_form(guitest_hwnd(b));
    QwRect h{};
    qw_get_window_rect(drag_handles.handle[4], &h);
    press_move_release(drag_handles.handle[4], QwPoint{h.left + 2, h.top + 2}, 10, 5);
    EXPECT_TRUE(take().empty()) << "Configure is not bound: the drop sizes the object";
    QwRect after = in_form(guitest_hwnd(b));
    EXPECT_EQ(qw_rect_width(after), qw_rect_width(before) + 10);
    EXPECT_EQ(qw_rect_height(after), qw_rect_height(before) + 5);
    EXPECT_EQ(after.left, before.left);
    EXPECT_FALSE(drag_state.in_progress);
    guitest_bind1(b, EV_CONFIGURE);
    draghandles_attach(b);
    qw_get_window_rect(drag_handles.handle[4], &h);
    press_move_release(drag_handles.handle[4], QwPoint{h.left + 2, h.top + 2}, 10, 5);
    std::vector<Raised> seen = take();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].index, b);
    EXPECT_EQ((std::vector<int64_t>{seen[0].p[0], seen[0].p[1], seen[0].p[2], seen[0].p[3]}),
              (std::vector<int64_t>{after.top, after.left, qw_rect_height(after) + 5, qw_rect_width(after) + 10}));
    EXPECT_EQ(drag_edges(in_form(guitest_hwnd(b))), drag_edges(after)) << "the callback takes over";
}

// A Dragable Button pressed and moved drags: dropped on another object it raises DragDrop there
// with the dragged object, left and top packed (left high), width and height packed and the
// shift state, and stays; dropped on the form it moves. The outline leaves the screen as it was.
TEST_F(GuiDrag, ADragableButtonDragsAndDrops) {
    QwRect start{};
    qw_get_window_rect(guitest_hwnd(b), &start);
    QwRect target{};
    qw_get_window_rect(guitest_hwnd(t), &target);
    guitest_bind1(t, EV_DRAGDROP);
    QwPoint from{start.left + 5, start.top + 5};
    int32_t dx = target.left + 10 - from.x, dy = target.top + 10 - from.y;
    press_move_release(guitest_hwnd(b), from, dx, dy);
    std::vector<Raised> seen = take();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].index, t);
    EXPECT_EQ(seen[0].event, (Word)EV_DRAGDROP);
    EXPECT_EQ(seen[0].related, b);
    EXPECT_EQ(seen[0].p[0], ((int64_t)(start.left + dx) << 16) | (start.top + dy));
    EXPECT_EQ(seen[0].p[1], ((int64_t)qw_rect_width(start) << 16) | qw_rect_height(start));
    EXPECT_EQ(seen[0].p[2], 0);
    QwRect now{};
    qw_get_window_rect(guitest_hwnd(b), &now);
    EXPECT_EQ(now.left, start.left) << "dropped on another object: it stays";
    press_move_release(guitest_hwnd(b), from, 30, 20);
    qw_get_window_rect(guitest_hwnd(b), &now);
    EXPECT_EQ(now.left, start.left + 30);
    EXPECT_EQ(now.top, start.top + 20);
    EXPECT_EQ(qw_get_capture(), 0u);
    EXPECT_EQ(wprop_get(fw, WPROP_DRAG_WINDOW), 0u);
}

// Releasing where the press was raises nothing and moves nothing, but an object that may be
// sized becomes the selection; a window that answers 2191 with 0 gets no DragDrop; a Form is
// never dragged.
TEST_F(GuiDrag, NoDropWithoutMovingOrWithoutATaker) {
    QwRect start{};
    qw_get_window_rect(guitest_hwnd(b), &start);
    press_move_release(guitest_hwnd(b), QwPoint{start.left + 5, start.top + 5}, 0, 0);
    EXPECT_TRUE(take().empty());
    QwRect now{};
    qw_get_window_rect(guitest_hwnd(b), &now);
    EXPECT_EQ(now.left, start.left);
    EXPECT_EQ(drag_handles.selection, b);
    // The target refuses drops.
    QwHwnd tw = guitest_hwnd(t);
    drag_refusing_previous = (QwWndProc)qw_set_window_long(tw, GWL_WNDPROC, (int64_t)drag_refusing_proc);
    guitest_bind1(t, EV_DRAGDROP);
    QwRect target{};
    qw_get_window_rect(tw, &target);
    press_move_release(guitest_hwnd(b), QwPoint{start.left + 5, start.top + 5}, target.left + 10 - start.left - 5,
                       target.top + 10 - start.top - 5);
    EXPECT_TRUE(take().empty());
    qw_get_window_rect(guitest_hwnd(b), &now);
    EXPECT_EQ(now.left, start.left);
    qw_set_window_long(tw, GWL_WNDPROC, (int64_t)drag_refusing_previous);
    gui_rec_set_u32(guitest_rec(form), GREC_FLAGS, gui_rec_flags(guitest_rec(form)) | DRAG_F_MOVEABLE);
    EXPECT_EQ(drag_start(form, 0), 0) << "a Form, whatever its Dragable";
    EXPECT_EQ(drag_start(t, 0), 0) << "not Dragable";
    EXPECT_FALSE(drag_state.in_progress);
}

// With composition the outline is drawn in R2_NOT on the screen drawing window: inverted where
// it lies, given back where it was when it moves, and the window goes with the drop.
TEST_F(GuiDrag, TheOutlineIsInvertedAndTakenBack) {
    qwt_composition = true;
    size_t windows = qw_window_count();
    QwRect start{};
    qw_get_window_rect(guitest_hwnd(b), &start);
    QwPoint from{start.left + 5, start.top + 5};
    qw_set_cursor_pos(from.x, from.y);
    qwt_set_key_state(VK_LBUTTON, (int16_t)0x8000);
    qw_send(guitest_hwnd(b), WM_LBUTTONDOWN, 1, (int64_t)((5u << 16) | 5u));
    ASSERT_TRUE(drag_state.in_progress);
    QwHdc dc = drag_run.dc;
    ASSERT_TRUE(dc);
    int32_t vx = qw_get_system_metrics(SM_XVIRTUALSCREEN), vy = qw_get_system_metrics(SM_YVIRTUALSCREEN);
    auto pixel = [&](int32_t x, int32_t y) { return qwt_dc_pixel(dc, x - vx, y - vy) & 0xFFFFFF; };
    // The outline starts one pixel above and left of the button.
    QwPoint on{start.left + 20, start.top - 1}, off{start.left + 20, start.top + 60};
    QwColor ground = pixel(off.x, off.y);
    EXPECT_EQ(pixel(on.x, on.y), ~ground & 0xFFFFFF);
    QwPoint to{from.x + 30, from.y + 40};
    qw_set_cursor_pos(to.x, to.y);
    QwPoint f = to;
    qw_screen_to_client(fw, &f);
    qw_send(fw, WM_MOUSEMOVE, 1, (int64_t)(((uint32_t)f.y << 16) | (uint32_t)f.x));
    EXPECT_EQ(pixel(on.x, on.y), ground) << "the old outline taken back";
    EXPECT_EQ(pixel(on.x + 30, on.y + 40), ~ground & 0xFFFFFF) << "drawn where it went";
    qwt_set_key_state(VK_LBUTTON, 0);
    qw_send(qw_get_capture(), WM_LBUTTONUP, 0, (int64_t)(((uint32_t)f.y << 16) | (uint32_t)f.x));
    EXPECT_EQ(drag_handles.selection, b) << "a Sizeable object dropped becomes the selection";
    EXPECT_EQ(qw_window_count(), windows + 8) << "the screen drawing window went with the drop, the handles came";
    qwt_composition = false;
}

// A press on an Image of the form at a client point of the form, and moves of the drag window.
struct GuiPictureDrag : GuiDrag {
    void press(QwPoint client) {
        QwPoint at = client;
        qw_client_to_screen(fw, &at);
        qw_set_cursor_pos(at.x, at.y);
        qwt_set_key_state(VK_LBUTTON, (int16_t)0x8000);
        qw_send(fw, WM_LBUTTONDOWN, 1, (int64_t)(((uint32_t)client.y << 16) | (uint32_t)client.x));
    }
    // The pointer moved by (dx, dy) from where it is.
    int64_t move(int32_t dx, int32_t dy) {
        QwPoint at{};
        qw_get_cursor_pos(&at);
        at.x += dx, at.y += dy;
        qw_set_cursor_pos(at.x, at.y);
        qw_screen_to_client(fw, &at);
        int64_t lp = (int64_t)(((uint32_t)(uint16_t)at.y << 16) | (uint16_t)at.x);
        qw_send(fw, WM_MOUSEMOVE, 1, lp);
        return lp;
    }
    void release(int64_t lp) {
        qwt_set_key_state(VK_LBUTTON, 0);
        qw_send(qw_get_capture() ? qw_get_capture() : fw, WM_LBUTTONUP, 0, lp);
    }
    static QwRect region_box(Word index) {
        QwRect b{};
        qw_get_rgn_box(gui_rec_u64(guitest_rec(index), GREC_OS_HANDLE), &b);
        return b;
    }
};

// An Image of one Bitmap dragged as itself (Dragable 2) draws the Bitmap at the pointer from the
// first move, the screen under it kept and put back as it goes on; the drop moves the Image by
// the pointer's movement. Dragable 1, or two pictures, drag as outlines.
TEST_F(GuiPictureDrag, ABitmapIsDrawnAtThePointer) {
    guitest_run({u"'F.BM'⎕WC'Bitmap' ('CBits' (10 12⍴16711680))",
                 u"'F.I'⎕WC'Image' ('Points' 50 60) ('Picture' 'F.BM') ('Dragable' 2)",
                 u"'F.J'⎕WC'Image' ('Points' (2 2⍴150 60 150 100)) ('Picture' 'F.BM') ('Dragable' 2)",
                 u"'F.K'⎕WC'Image' ('Points' 150 200) ('Picture' 'F.BM') ('Dragable' 1)"});
    Word image = guitest_index(u"F.I");
    EXPECT_EQ(drag_edges(region_box(image)), drag_edges(QwRect{60, 50, 72, 60}));
    qwt_composition = true;
    const QwColor red = QW_RGB(255, 0, 0);
    press(QwPoint{65, 55});
    ASSERT_TRUE(drag_state.in_progress);
    EXPECT_EQ(drag_state.index, image);
    EXPECT_EQ(drag_run.pic.kind, GRAFX_BITMAP);
    QwHdc dc = drag_run.dc;
    ASSERT_TRUE(dc);
    int32_t vx = qw_get_system_metrics(SM_XVIRTUALSCREEN), vy = qw_get_system_metrics(SM_YVIRTUALSCREEN);
    QwPoint o{0, 0};
    qw_client_to_screen(fw, &o);
    // A point of the form's client area as the screen drawing window has it.
    auto pixel = [&](int32_t x, int32_t y) { return qwt_dc_pixel(dc, o.x + x - vx, o.y + y - vy) & 0xFFFFFF; };
    QwColor ground = pixel(66, 55);
    ASSERT_NE(ground, red);
    EXPECT_FALSE(drag_run.drawn) << "drawn at the first move";
    move(30, 40);
    EXPECT_EQ(pixel(90, 90), red) << "the picture's top-left corner where the pointer took it";
    EXPECT_EQ(pixel(101, 99), red);
    EXPECT_EQ(pixel(102, 95), ground) << "no wider than the picture";
    EXPECT_EQ(pixel(66, 55), ground) << "nothing where it starts";
    move(20, 0);
    EXPECT_EQ(pixel(95, 95), ground) << "the screen under the old place put back";
    EXPECT_EQ(pixel(110, 95), red);
    int64_t lp = move(-20, 0);
    EXPECT_EQ(pixel(115, 95), ground);
    EXPECT_EQ(pixel(95, 95), red);
    release(lp);
    EXPECT_FALSE(drag_state.in_progress);
    EXPECT_EQ(drag_run.saved, 0u);
    EXPECT_EQ(drag_edges(region_box(image)), drag_edges(QwRect{90, 90, 102, 100})) << "moved by 30, 40";
    qwt_composition = false;
    // Outline drags: two pictures, or Dragable 1.
    for (const char16_t *name : {u"F.J", u"F.K"}) {
        QwRect box = region_box(guitest_index(name));
        press(QwPoint{box.left + 2, box.top + 2});
        ASSERT_TRUE(drag_state.in_progress) << (const char *)name;
        EXPECT_EQ(drag_run.pic.kind, 0);
        release(move(5, 5));
    }
}

// An Image of one Icon dragged as itself is hidden for the drag: the icon is the pointer, put at
// the picture's centre; the drop shows the Image again, moved by the pointer's movement.
TEST_F(GuiPictureDrag, AnIconIsThePointer) {
    guitest_run({u"'F.IC'⎕WC'Icon' ('CBits' (2 2⍴255)) ('Mask' (2 2⍴0))",
                 u"'F.I'⎕WC'Image' ('Points' 50 60) ('Picture' 'F.IC') ('Dragable' 2)"});
    Word image = guitest_index(u"F.I");
    QwRect box = region_box(image);
    int32_t cx = qw_get_system_metrics(SM_CXICON), cy = qw_get_system_metrics(SM_CYICON);
    EXPECT_EQ(drag_edges(box), drag_edges(QwRect{60, 50, 60 + cx, 50 + cy}));
    press(QwPoint{62, 53});
    ASSERT_TRUE(drag_state.in_progress);
    EXPECT_EQ(drag_run.pic.kind, GRAFX_ICON);
    EXPECT_FALSE(gui_rec_flags(guitest_rec(image)) & GF_VISIBLE) << "hidden for the drag";
    QwPoint at{};
    qw_get_cursor_pos(&at);
    qw_screen_to_client(fw, &at);
    EXPECT_EQ(at.x, 60 + cx / 2);
    EXPECT_EQ(at.y, 50 + cy / 2);
    QwCursor icon = (QwCursor)pic_image(guitest_index(u"F.IC"));
    EXPECT_EQ(qw_get_cursor(), icon);
    EXPECT_EQ(drag_state.cursor, icon);
    release(move(25, 15));
    EXPECT_TRUE(gui_rec_flags(guitest_rec(image)) & GF_VISIBLE) << "shown again";
    EXPECT_EQ(drag_edges(region_box(image)), drag_edges(QwRect{85, 65, 85 + cx, 65 + cy}));
    EXPECT_NE(qw_get_cursor(), icon);
}

}  // namespace
