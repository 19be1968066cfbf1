// The controls' window procedure and their mouse: binding and the property store, the private
// answers, ProgressBar positions, Button checks and Radio groups, Configure of a moved control,
// the custom message; MouseDown/MouseUp/MouseMove raised, the control's handling held back
// while a callback decides, and Buttons pressed, tracked and clicked by the program. Objects
// are made by ⎕WC; messages come from qwin's test driver or are sent as the system sends them.
#include <gtest/gtest.h>

#include "guitest.h"
#include "gui/create/create.h"
#include "gui/events/evqueue.h"
#include "gui/grid/model/model.h"
#include "gui/props/scalarprops.h"
#include "gui/windows/ctlproc.h"
#include "gui/geometry/relayout.h"
#include "gui/windows/formproc.h"
#include "host/controls/comctl.h"
#include "host/window/classes.h"
#include "gui/props/coords.h"
#include "host/window/popupmenu.h"
#include "session/winhelp.h"
#include "gui/windows/focus.h"
#include "gui/windows/repaint.h"
#include "gui/windows/winprops.h"
#include "gui/windows/winutil.h"
#include "host/draw/dc.h"
#include "host/draw/gdi.h"
#include "host/draw/syscolor.h"
#include "host/window/atoms.h"
#include "host/window/cursor.h"
#include "host/window/input.h"
#include "host/window/msgloop.h"
#include "host/window/nonclient.h"
#include "host/window/qwin_test.h"
#include "host/window/user.h"

namespace {

struct GuiCtlProc : ::testing::Test {
    void SetUp() override { guitest_begin(); }
    void TearDown() override {
        if (qw_get_capture()) qw_release_capture();
        gui_lock_keys_forget();
        guitest_end();
        gui_unregister_classes();
    }
    static std::string run(const std::vector<std::u16string> &lines) { return harness_shown(lines); }
    static Word index_of(const char16_t *name) { return guitest_index(name); }
    static QwHwnd window_of(const char16_t *name) { return guitest_hwnd(index_of(name)); }
    static int64_t at(int x, int y) { return (int64_t)(((uint32_t)(uint16_t)y << 16) | (uint16_t)x); }
    static int state(const char16_t *name) {
        return (int)((gui_rec_flags(guitest_rec(index_of(name))) & GF_STATE) >> GF_STATE_SHIFT);
    }
    // How many events of a kind wait for an object.
    static int queued(Word index, int event) {
        int n = 0;
        for (Word v = *gui_running_queue(); ws_is_block(v); v = ws_ptr(v)[GER_NEXT])
            if (ws_ptr(v)[GER_INDEX] == index && ws_ptr(v)[GER_EVENT] == event) n++;
        return n;
    }
};

const std::u16string CTL_FORM = u"'F'⎕WC'Form' '' (10 10) (200 300) ('Coord' 'Pixel')";

// The controls run through the procedure; it answers the object for 2178 and whether a point
// may take a drop (2191); the property store goes with the window.
TEST_F(GuiCtlProc, ControlsUseTheProcedure) {
    run({CTL_FORM, u"'F.B'⎕WC'Button' 'Go' (10 10) (24 80)", u"'F.E'⎕WC'Edit' '' (40 10) (24 80)",
         u"'F.L'⎕WC'Label' 'Name' (70 10) (20 80)", u"'F.C'⎕WC'Combo' ('Items' 'a' 'b') ('Posn' 100 10) ('Size' 24 80)"});
    for (const char16_t *name : {u"F.B", u"F.E", u"F.L", u"F.C"})
        EXPECT_EQ((QwWndProc)qw_get_window_long(window_of(name), GWL_WNDPROC), gui_control_wndproc) << (char)name[2];
    QwHwnd b = window_of(u"F.B");
    EXPECT_EQ(qw_send(b, 2178, 0, 0), (int64_t)index_of(u"F.B"));
    EXPECT_EQ(qw_send(b, CTL_MSG_DROP_HERE, 0, at(-1, 5)), 0);
    EXPECT_EQ(qw_send(b, CTL_MSG_DROP_HERE, 0, at(0, 0)), 1);
    EXPECT_EQ(qw_send(window_of(u"F.L"), WM_NCHITTEST, 0, 0), 1);  // HTCLIENT
    // The Edit still takes what is typed (its change mark set by the form).
    ASSERT_TRUE(qwt_key(window_of(u"F.E"), 'A', u'a'));
    qwt_pump();
    EXPECT_EQ(run({u"'F.E'⎕WG'Text'"}), "a\n");
    run({u"⎕EX'F.B'"});
    EXPECT_EQ(wprop_get(b, WPROP_OBJECT), 0u);
}

// PBM_SETPOS is clamped to the Limits, or taken round them when the bar wraps.
TEST_F(GuiCtlProc, ProgressBarPositions) {
    struct Case {
        int wrap;
        int32_t lo, hi, to, kept;
    } cases[] = {
        {1, 1, 10, 25, 5}, {1, 1, 10, 10, 10}, {1, 1, 10, 0, 1}, {0, 1, 10, 25, 10}, {0, -5, 5, -3, -3}, {0, -5, 5, -7, -5},
    };
    for (const Case &c : cases) {
        run({CTL_FORM, u"'F.P'⎕WC'ProgressBar' (10 10) (20 100) ('Limits' 1 10) ('Wrap' " + std::u16string(1, u'0' + c.wrap) + u")"});
        Word p = index_of(u"F.P");
        gui_range_store(p, RI_MIN, c.lo);  // ⎕WC takes no negative Limits
        gui_range_store(p, RI_MAX, c.hi);
        qw_send(window_of(u"F.P"), PBM_SETPOS, (uint64_t)(uint32_t)c.to, 0);
        EXPECT_EQ(gui_range_item(p, RI_THUMB), c.kept) << c.to;
    }
}

// BM_SETCHECK with the State it has does nothing; setting one Radio Button clears its
// siblings without events; BM_GETCHECK answers the State.
TEST_F(GuiCtlProc, ChecksAndRadioGroups) {
    run({CTL_FORM, u"'F.R1'⎕WC'Button' 'One' (10 10) (20 80) ('Style' 'Radio') ('State' 1)",
         u"'F.R2'⎕WC'Button' 'Two' (40 10) (20 80) ('Style' 'Radio')",
         u"'F.C'⎕WC'Button' 'Tick' (70 10) (20 80) ('Style' 'Check')",
         u"'F.R1' 'F.R2' 'F.C'⎕WS¨⊂'Event' 'Select' 1"});
    QwHwnd r2 = window_of(u"F.R2");
    qw_send(r2, BM_SETCHECK, 1, 0);
    EXPECT_EQ(state(u"F.R2"), 1);
    EXPECT_EQ(state(u"F.R1"), 0);
    EXPECT_EQ(qw_send(window_of(u"F.R1"), BM_GETCHECK, 0, 0), 0);
    EXPECT_EQ(qw_send(r2, BM_GETCHECK, 0, 0), 1);
    qwt_pump();
    EXPECT_EQ(queued(index_of(u"F.R1"), 30), 0);
    // Clicks made by the program: a set Radio Button answers 1 and tells nobody; a Check
    // Button is inverted and its form told.
    EXPECT_EQ(qw_send(r2, CTL_MSG_CLICK, 0, 0), 1);
    EXPECT_EQ(qw_send(window_of(u"F.C"), CTL_MSG_CLICK, 0, 0), 1);
    EXPECT_EQ(state(u"F.C"), 1);
    qwt_pump();
    EXPECT_EQ(run({u"⊢⎕DQ'F'"}), " F.C  Select \n");
    EXPECT_EQ(queued(index_of(u"F.R2"), 30), 0);
    // A click on the set Radio Button keeps it set and still tells its form.
    ASSERT_TRUE(qwt_click(r2, 5, 5));
    qwt_pump();
    EXPECT_EQ(state(u"F.R2"), 1);
    EXPECT_EQ(run({u"⊢⎕DQ'F'"}), " F.R2  Select \n");
}

// A control moved by someone else raises Configure with its new rectangle; a callback that
// answers 0 refuses it; a move made by ⎕WS or asked for by the program (2025) raises nothing.
TEST_F(GuiCtlProc, MovesRaiseConfigure) {
    run({CTL_FORM, u"'F.B'⎕WC'Button' 'Go' (10 10) (24 80) ('Event' 'Configure' 1)"});
    Word b = index_of(u"F.B");
    run({u"'F.B'⎕WS'Posn' (20 20)"});
    EXPECT_EQ(queued(b, 31), 0);
    qw_move_window(window_of(u"F.B"), 50, 60, 80, 24, true);
    EXPECT_EQ(queued(b, 31), 1);
    EXPECT_EQ(run({u"⊢⎕DQ'F'"}), " F.B  Configure  60 50 24 80\n");
    run({u"no←{0}", u"'F.B'⎕WS'Event' 'Configure' 'no'"});
    EXPECT_EQ(qw_send(window_of(u"F.B"), WM_MOVE, 0, 0), 0);
    // The program's placement request moves it quietly and its Posn follows.
    run({u"'F.B'⎕WS'Event' 'Configure' 1"});
    const QwRect to{30, 40, 130, 64};
    int waiting = queued(b, 31);
    EXPECT_EQ(qw_send(window_of(u"F.B"), CTL_MSG_PLACE, 0, (int64_t)(intptr_t)&to), 0);
    EXPECT_EQ(queued(b, 31), waiting);
    EXPECT_EQ(run({u"'F.B'⎕WG'Posn' 'Size'"}), " 40 30  24 100 \n");
}

// The registered custom message raises event 95 with wParam and lParam and answers 1.
TEST_F(GuiCtlProc, TheCustomMessage) {
    run({CTL_FORM, u"'F.B'⎕WC'Button' 'Go' (10 10) (24 80) ('Event' 95 1)"});
    uint32_t custom = qw_register_window_message(u"quorvacustommessage1");
    EXPECT_EQ(custom, gui_custom_message());
    EXPECT_EQ(qw_send(window_of(u"F.B"), custom, 7, 9), 1);
    EXPECT_EQ(queued(index_of(u"F.B"), 95), 1);
    EXPECT_EQ(run({u"⊢⎕DQ'F'"}), " F.B  95 7 9\n") << "wParam and lParam its first two";
}

// A Button without callbacks: the press pushes it and takes the capture; moving off and back
// follows with the look; a release outside clicks nothing and lets the capture go; a release
// inside clicks.
TEST_F(GuiCtlProc, ButtonsArePressedTrackedAndClicked) {
    run({CTL_FORM, u"'F.B'⎕WC'Button' 'Go' (10 10) (24 80) ('Event' 'Select' 1)"});
    QwHwnd b = window_of(u"F.B");
    Word bi = index_of(u"F.B");
    qw_send(b, WM_LBUTTONDOWN, MK_LBUTTON, at(5, 5));
    EXPECT_EQ(qw_get_capture(), b);
    EXPECT_EQ(state(u"F.B"), 1);
    qw_send(b, WM_MOUSEMOVE, MK_LBUTTON, at(-20, 5));
    EXPECT_EQ(state(u"F.B"), 0);
    qw_send(b, WM_MOUSEMOVE, MK_LBUTTON, at(6, 5));
    EXPECT_EQ(state(u"F.B"), 1);
    qw_send(b, WM_LBUTTONUP, 0, at(-20, 5));
    qwt_pump();
    EXPECT_EQ(qw_get_capture(), 0u);
    EXPECT_EQ(state(u"F.B"), 0);
    EXPECT_EQ(queued(bi, 30), 0);
    ASSERT_TRUE(qwt_click(b, 5, 5));
    qwt_pump();
    EXPECT_EQ(qw_get_capture(), 0u);
    EXPECT_EQ(queued(bi, 30), 1);
}

// With a MouseDown callback the press is held back: answering 1 presses the Button (the
// release that overtook it follows as the MouseUp callback's default), answering 0 drops it.
TEST_F(GuiCtlProc, APressHeldBackForItsCallback) {
    run({CTL_FORM, u"'F.B'⎕WC'Button' 'Go' (10 10) (24 80) ('Event' 'Select' 1)", u"ok←1", u"n←0",
         u"md←{n⊢←n+1 ⋄ ok}", u"mu←{st⊢←'F.B'⎕WG'State' ⋄ 1}", u"st←¯1",
         u"'F.B'⎕WS'Event' 'MouseDown' 'md'", u"'F.B'⎕WS'Event' 'MouseUp' 'mu'"});
    QwHwnd b = window_of(u"F.B");
    EXPECT_EQ(qw_send(b, WM_LBUTTONDOWN, MK_LBUTTON, at(5, 5)), 0);
    EXPECT_EQ(qw_get_capture(), 0u) << "held back";
    qw_send(b, WM_LBUTTONUP, 0, at(5, 5));
    EXPECT_EQ(run({u"⊢⎕DQ'F'", u"n st"}), " F.B  Select \n1 1\n");
    EXPECT_EQ(qw_get_capture(), 0u);

    run({u"ok←0", u"st←¯1"});
    qw_send(b, WM_LBUTTONDOWN, MK_LBUTTON, at(5, 5));
    qw_send(b, WM_LBUTTONUP, 0, at(5, 5));
    qw_post(window_of(u"F"), WM_CLOSE, 0, 0);
    EXPECT_EQ(run({u"⊢⎕DQ'F'", u"n st"}), "\n2 0\n");
}

// Two identical moves raise one MouseMove; it carries y, x, the button and the shift state.
TEST_F(GuiCtlProc, RepeatedMovesRaiseOneMouseMove) {
    run({CTL_FORM, u"'F.E'⎕WC'Edit' '' (40 10) (24 80) ('Event' 'MouseMove' 1)"});
    QwHwnd e = window_of(u"F.E");
    qw_send(e, WM_MOUSEMOVE, MK_SHIFT, at(7, 3));
    qw_send(e, WM_MOUSEMOVE, MK_SHIFT, at(7, 3));
    EXPECT_EQ(queued(index_of(u"F.E"), 3), 1);
    EXPECT_EQ(run({u"⊢⎕DQ'F'"}), " F.E  MouseMove  3 7 0 1\n");
}

// A press over a drawn child that binds MouseDown is that child's; elsewhere, or over a child
// without the binding, the control's.
TEST_F(GuiCtlProc, MouseEventsGoToTheDrawnChildUnderThePoint) {
    run({CTL_FORM, u"'F.S'⎕WC'Static' ('Posn' 10 10) ('Size' 100 100) ('Event' 'MouseDown' 1)",
         u"'F.S.R'⎕WC'Rect' (10 10) (30 30) ('Event' 'MouseDown' 1)", u"'F.S.Q'⎕WC'Rect' (60 60) (30 30)"});
    QwHwnd s = window_of(u"F.S");
    qw_send(s, WM_LBUTTONDOWN, MK_LBUTTON, at(20, 20));
    qw_send(s, WM_LBUTTONDOWN, MK_LBUTTON, at(70, 70));
    EXPECT_EQ(queued(index_of(u"F.S.R"), 1), 1);
    EXPECT_EQ(queued(index_of(u"F.S"), 1), 1);
    EXPECT_EQ(queued(index_of(u"F.S.Q"), 1), 0);
}

// The wheel: a Grid's input Edit hands an unbound wheel to its Grid, which scrolls only by
// whole notches (two halves make one); a bound MouseWheel is raised with the signed delta and
// holds the scrolling back until the deferred wheel comes; a List scrolls itself.
TEST_F(GuiCtlProc, TheWheelOfControls) {
    wheel_remainder = 0;
    run({CTL_FORM, u"'F.G'⎕WC'Grid' ('Posn' 10 10) ('Size' 100 200) ('Values' (40 2⍴0)) ('CellHeights' 20)",
         u"'F.G.E'⎕WC'Edit' ''", u"'F.G'⎕WS'Input' 'F.G.E'",
         u"'F.L'⎕WC'List' ('Items' (⍕¨⍳30)) ('Posn' 120 10) ('Size' 60 80)"});
    Word g = index_of(u"F.G");
    QwHwnd e = window_of(u"F.G.E");
    uint64_t half = (uint64_t)(uint16_t)-60 << 16, notch = (uint64_t)(uint16_t)-120 << 16;
    qw_send(e, WM_MOUSEWHEEL, half, 0);
    EXPECT_EQ(grid_top_row(g), 0) << "half a notch scrolls nothing";
    qw_send(e, WM_MOUSEWHEEL, half, 0);
    EXPECT_EQ(grid_top_row(g), 3);
    run({u"'F.G.E'⎕WS'Event' 'MouseWheel' 1"});
    qw_send(e, WM_MOUSEWHEEL, notch | MK_SHIFT, 0);
    EXPECT_EQ(grid_top_row(g), 3) << "bound: the event first";
    EXPECT_EQ(queued(index_of(u"F.G.E"), 8), 1);
    std::string shown = run({u"⊢⎕DQ'F'"});
    EXPECT_NE(shown.find("MouseWheel"), std::string::npos) << shown;
    EXPECT_NE(shown.find(" 1 ¯120 "), std::string::npos) << "the shift state and the signed delta: " << shown;
    qw_send(e, 2228, notch, 0);
    EXPECT_EQ(grid_top_row(g), 6) << "the deferred wheel scrolls";
    QwHwnd l = window_of(u"F.L");
    qw_send(l, WM_MOUSEWHEEL, notch, 0);
    EXPECT_EQ(qw_send(l, LB_GETTOPINDEX, 0, 0), 3);
}

// A Combo's edit asks its combo for its colours: the text in the FCol, a brush of the BCol
// handed to the deferred deletion; the twenty-first brush deletes the first at once, and the
// pending ones go together.
TEST_F(GuiCtlProc, ChildColoursComeFromTheObject) {
    gdi_delete_pending();
    run({CTL_FORM, u"'F.C'⎕WC'Combo' ('Items' 'a' 'b') ('Posn' 10 10) ('Size' 24 80) ('Style' 'DropEdit') ('FCol' 255 0 0) ('BCol' 0 0 255)"});
    QwHwnd c = window_of(u"F.C");
    QwHdc dc = qw_get_dc(c);
    ASSERT_NE(dc, 0u);
    QwGdiObj first = (QwGdiObj)qw_send(c, WM_CTLCOLOREDIT, (uint64_t)dc, 0);
    ASSERT_NE(first, 0u);
    EXPECT_EQ(qw_get_text_color(dc), (QwColor)0x0000FF);
    EXPECT_EQ(gdi_delete_later_count(), 1);
    for (int k = 1; k < GDI_DELETE_LATER_MAX; k++) qw_send(c, WM_CTLCOLOREDIT, (uint64_t)dc, 0);
    EXPECT_NE(qw_get_object_type(first), 0);
    QwGdiObj last = (QwGdiObj)qw_send(c, WM_CTLCOLOREDIT, (uint64_t)dc, 0);
    EXPECT_EQ(gdi_delete_later_count(), GDI_DELETE_LATER_MAX);
    EXPECT_EQ(qw_get_object_type(first), 0) << "the oldest went at once";
    qw_release_dc(c, dc);
    gdi_delete_pending();
    EXPECT_EQ(gdi_delete_later_count(), 0);
    EXPECT_EQ(qw_get_object_type(last), 0);
}

// A Static's background: a box Style with the default BCol fills in the box's system colour;
// another Style takes its parent's BCol; its own BCol wins.
TEST_F(GuiCtlProc, StaticBackgrounds) {
    run({u"'F'⎕WC'Form' '' (10 10) (200 300) ('Coord' 'Pixel') ('BCol' 0 128 0)",
         u"'F.G'⎕WC'Static' ('Style' 'GreyBox') ('Posn' 10 10) ('Size' 20 20)",
         u"'F.K'⎕WC'Static' ('Style' 'BlackFrame') ('Posn' 40 10) ('Size' 20 20)",
         u"'F.O'⎕WC'Static' ('Style' 'GreyBox') ('Posn' 70 10) ('Size' 20 20) ('BCol' 0 0 255)"});
    struct Case {
        const char16_t *name;
        QwColor fill;
    } cases[] = {{u"F.G", qw_get_sys_color(COLOR_BACKGROUND)}, {u"F.K", QW_RGB(0, 128, 0)}, {u"F.O", QW_RGB(0, 0, 255)}};
    for (const Case &c : cases) {
        QwHwnd s = window_of(c.name);
        QwHdc dc = qw_get_dc(s);
        ASSERT_NE(dc, 0u);
        EXPECT_EQ(qw_send(s, WM_ERASEBKGND, (uint64_t)dc, 0), 1);
        EXPECT_EQ(qw_get_pixel(dc, 5, 5), c.fill) << (char)c.name[2];
        qw_release_dc(s, dc);
    }
    // A Check Button fills with its BCol, a Push Button leaves its face to its painting, and
    // 2165 fills only the area it names.
    run({u"'F.C'⎕WC'Button' 'Tick' (100 10) (24 80) ('Style' 'Check') ('BCol' 255 0 0)",
         u"'F.P'⎕WC'Button' 'Go' (130 10) (24 80) ('BCol' 255 0 0)", u"'F.E'⎕WC'Edit' '' (160 10) (24 80) ('BCol' 0 0 255)"});
    QwColor white = QW_RGB(255, 255, 255);
    struct Fill {
        const char16_t *name;
        uint32_t msg;
        QwColor inside, outside;
    } fills[] = {{u"F.C", WM_ERASEBKGND, QW_RGB(255, 0, 0), QW_RGB(255, 0, 0)},
                 {u"F.P", WM_ERASEBKGND, white, white},
                 {u"F.C", CTL_MSG_BACKGROUND, QW_RGB(255, 0, 0), white},
                 {u"F.E", CTL_MSG_BACKGROUND, QW_RGB(0, 0, 255), white}};
    for (const Fill &c : fills) {
        QwHwnd w = window_of(c.name);
        QwHdc dc = qw_get_dc(w);
        ASSERT_NE(dc, 0u);
        QwRect all{0, 0, 80, 24}, area{0, 0, 10, 10};
        QwGdiObj blank = qw_create_solid_brush(white);
        qw_fill_rect(dc, &all, blank);
        qw_delete_object(blank);
        EXPECT_EQ(qw_send(w, c.msg, (uint64_t)dc, c.msg == CTL_MSG_BACKGROUND ? (int64_t)(intptr_t)&area : 0), 1);
        EXPECT_EQ(qw_get_pixel(dc, 5, 5), c.inside) << (char)c.name[2] << c.msg;
        EXPECT_EQ(qw_get_pixel(dc, 15, 15), c.outside) << (char)c.name[2] << c.msg;
        qw_release_dc(w, dc);
    }
}

// New colours reach the controls that keep their own (2166 from ⎕WS): a TreeView's text and
// background, a ListView's three; a TrackBar is bounced back to its own size. Expose is not
// raised while it is held back.
TEST_F(GuiCtlProc, ColoursChangedAndExpose) {
    run({CTL_FORM, u"'F.T'⎕WC'TreeView' ('Posn' 10 10) ('Size' 60 80) ('Items' 'a' 'b')",
         u"'F.V'⎕WC'ListView' ('Posn' 10 100) ('Size' 60 80) ('Items' 'a' 'b')",
         u"'F.K'⎕WC'TrackBar' ('Posn' 100 10) ('Size' 30 100)",
         u"'F.T' 'F.V' 'F.K'⎕WS¨⊂('FCol' 255 0 0) ('BCol' 0 0 255)"});
    QwHwnd t = window_of(u"F.T"), v = window_of(u"F.V"), k = window_of(u"F.K");
    EXPECT_EQ(qw_send(t, TVM_GETTEXTCOLOR, 0, 0), (int64_t)QW_RGB(255, 0, 0));
    EXPECT_EQ(qw_send(t, TVM_GETBKCOLOR, 0, 0), (int64_t)QW_RGB(0, 0, 255));
    EXPECT_EQ(qw_send(v, LVM_GETTEXTCOLOR, 0, 0), (int64_t)QW_RGB(255, 0, 0));
    EXPECT_EQ(qw_send(v, LVM_GETBKCOLOR, 0, 0), (int64_t)QW_RGB(0, 0, 255));
    EXPECT_EQ(qw_send(v, LVM_GETTEXTBKCOLOR, 0, 0), (int64_t)QW_RGB(0, 0, 255));
    QwRect box;
    ASSERT_TRUE(qw_get_window_rect(k, &box));
    EXPECT_EQ(box.bottom - box.top, 30) << "back to its height";
    EXPECT_EQ(gui_sizing_bounce, 0);
    // The tree paints its items over its own background.
    qw_invalidate_rect(t, nullptr, true);
    qw_update_window(t);
    QwHdc dc = qw_get_dc(t);
    EXPECT_EQ(qw_get_pixel(dc, 70, 50), QW_RGB(0, 0, 255));
    qw_release_dc(t, dc);
    run({u"'F.S'⎕WC'Static' ('Posn' 100 150) ('Size' 20 20) ('Event' 'Expose' 1)"});
    Word st = index_of(u"F.S");
    QwHwnd sw = window_of(u"F.S");
    qw_update_window(sw);
    while (queued(st, 32)) run({u"⊢⎕DQ'F'"});
    gui_expose_suppressed = 1;
    qw_invalidate_rect(sw, nullptr, true);
    qw_update_window(sw);
    EXPECT_EQ(queued(st, 32), 0) << "held back";
    gui_expose_suppressed = 0;
    QwRect part{2, 3, 12, 8};
    qw_invalidate_rect(sw, &part, true);
    qw_update_window(sw);
    EXPECT_EQ(queued(st, 32), 1);
    EXPECT_EQ(run({u"⊢⎕DQ'F'"}), " F.S  Expose  3 2 5 10\n");
}

// WM_CONTEXTMENU of a container goes to the child under the point that binds ContextMenu, else
// to the container; a press on the caption is FrameContextMenu; from the keyboard the pointer's
// place is used; nothing bound raises nothing, and nothing is raised again while the default
// menu runs.
TEST_F(GuiCtlProc, ContextMenuTargetsFramesAndTheKeyboard) {
    run({CTL_FORM, u"'F.R'⎕WC'Rect' (20 20) (30 30) ('Event' 'ContextMenu' 1)", u"'F.Q'⎕WC'Rect' (100 100) (30 30)"});
    QwHwnd f = window_of(u"F");
    Word form = index_of(u"F"), rect = index_of(u"F.R");
    auto screen = [&](int x, int y) {
        QwPoint p{x, y};
        qw_client_to_screen(f, &p);
        return at(p.x, p.y);
    };
    EXPECT_EQ(gui_context_menu_target(form, QwPoint{25, 25}), rect);
    EXPECT_EQ(gui_context_menu_target(form, QwPoint{110, 110}), 0u) << "neither the Rect nor the Form binds it";
    EXPECT_EQ(qw_send(f, WM_CONTEXTMENU, (uint64_t)f, screen(110, 110)), 0);
    EXPECT_EQ(qw_send(f, WM_CONTEXTMENU, (uint64_t)f, screen(25, 30)), 1);
    EXPECT_EQ(queued(rect, 410), 1);
    EXPECT_EQ(run({u"⊢⎕DQ'F'"}), " F.R  ContextMenu  F.R  12 7\n");
    // The Form's caption, and the keyboard with the pointer over the client area.
    run({u"'F'⎕WS'Event' ('ContextMenu' 1) ('FrameContextMenu' 1)"});
    QwRect box;
    ASSERT_TRUE(qw_get_window_rect(f, &box));
    EXPECT_EQ(qw_send(f, WM_CONTEXTMENU, (uint64_t)f, at(box.left + 40, box.top + 5)), 1);
    EXPECT_EQ(queued(form, 411), 1);
    QwPoint pointer{60, 70};
    qw_client_to_screen(f, &pointer);
    qw_set_cursor_pos(pointer.x, pointer.y);
    EXPECT_EQ(qw_send(f, WM_CONTEXTMENU, (uint64_t)f, -1), 1);
    EXPECT_EQ(queued(form, 410), 1);
    std::string shown = run({u"⊢⎕DQ'F'", u"⊢⎕DQ'F'"});
    EXPECT_NE(shown.find(" F  ContextMenu  F  70 60"), std::string::npos) << shown;
    // While the default menu runs nothing is raised.
    gui_context_menu_default = 1;
    EXPECT_EQ(gui_context_menu_event(form, screen(60, 70), 1), 0);
    gui_context_menu_default = 0;
    EXPECT_EQ(gui_context_menu_event(form, screen(60, 70), 0), 1) << "asked only";
    EXPECT_EQ(queued(form, 410), 0);
}

// The hit tests: a Moveable child under the point, the Cursor of the child under the pointer,
// and what lies under a screen point.
TEST_F(GuiCtlProc, HitTestsOfChildren) {
    run({CTL_FORM, u"'F.S'⎕WC'Static' ('Posn' 10 10) ('Size' 100 100)",
         u"'F.S.R'⎕WC'Rect' (10 10) (30 30) ('Cursor' 3)", u"'F.S.Q'⎕WC'Rect' (60 60) (30 30)",
         u"'F.S.T'⎕WC'Text' 'x' (60 10)"});
    Word s = index_of(u"F.S");
    uint8_t *t = guitest_rec(index_of(u"F.S.T"));
    gui_rec_set_u32(t, GREC_FLAGS, gui_rec_flags(t) | 1);  // Moveable, as the designer marks it
    QwHwnd sw = window_of(u"F.S");
    EXPECT_EQ(gui_draggable_at(s, QwPoint{12, 63}), index_of(u"F.S.T"));
    EXPECT_EQ(gui_draggable_at(s, QwPoint{20, 20}), s) << "not Moveable";
    QwPoint p{20, 20};
    qw_client_to_screen(sw, &p);
    qw_set_cursor_pos(p.x, p.y);
    Word cursor = gui_child_cursor(s);
    ASSERT_NE(cursor, 0u);
    EXPECT_EQ(gui_object_at_screen_point(p).child, index_of(u"F.S.R"));
    EXPECT_EQ(gui_object_at_screen_point(p).object, s);
    EXPECT_EQ(gui_object_at_screen_point(p).deepest, sw);
    EXPECT_EQ(gui_object_at_screen_point(p).window, window_of(u"F"));
    QwPoint q{70, 70};
    qw_client_to_screen(sw, &q);
    qw_set_cursor_pos(q.x, q.y);
    EXPECT_EQ(gui_child_cursor(s), 0u) << "a child without a Cursor";
    EXPECT_EQ(gui_object_at_screen_point(q).child, index_of(u"F.S.Q"));
}

// A held press on a scroll bar starts again 150 ms after its start: a Scroll object's at the
// pointer, a window's own bar through its non-client press; a release meanwhile, or the pointer
// elsewhere, starts nothing.
int64_t resume_presses[2];
QwWndProc resume_old;
int64_t resume_spy(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    if (msg == WM_LBUTTONDOWN) resume_presses[0] = lp;
    if (msg == WM_NCLBUTTONDOWN) resume_presses[1] = (int64_t)wp;
    if (msg == WM_LBUTTONDOWN || msg == WM_NCLBUTTONDOWN) return 0;
    return qw_call_window_proc(resume_old, h, msg, wp, lp);
}
TEST_F(GuiCtlProc, AHeldScrollPressResumes) {
    run({CTL_FORM, u"'F.S'⎕WC'Scroll' ('Posn' 10 10) ('Size' 100 16)"});
    QwHwnd s = window_of(u"F.S");
    resume_old = (QwWndProc)qw_set_window_long(s, GWL_WNDPROC, (int64_t)(intptr_t)resume_spy);
    QwPoint p{5, 40};
    qw_client_to_screen(s, &p);
    qw_set_cursor_pos(p.x, p.y);
    qwt_set_key_state(VK_LBUTTON, (int16_t)0x8000);
    resume_presses[0] = resume_presses[1] = -1;
    uint64_t start = qw_now_ms();
    gui_resume_scroll_click(s, start);
    EXPECT_GE(qw_now_ms() - start, 150u);
    EXPECT_EQ(resume_presses[0], at(5, 40));
    // Released: nothing.
    qwt_set_key_state(VK_LBUTTON, 0);
    resume_presses[0] = -1;
    gui_resume_scroll_click(s, qw_now_ms());
    EXPECT_EQ(resume_presses[0], -1);
    // Elsewhere: nothing either.
    qwt_set_key_state(VK_LBUTTON, (int16_t)0x8000);
    qw_set_cursor_pos(p.x + 500, p.y + 500);
    gui_resume_scroll_click(s, qw_now_ms());
    EXPECT_EQ(resume_presses[0], -1);
    qwt_set_key_state(VK_LBUTTON, 0);
    qw_set_window_long(s, GWL_WNDPROC, (int64_t)(intptr_t)resume_old);
    // A Form's own vertical bar: the non-client press with the part hit.
    QwHwnd f = window_of(u"F");
    qw_set_window_long(f, GWL_STYLE, qw_get_window_long(f, GWL_STYLE) | WS_VSCROLL);
    qw_set_window_pos(f, 0, 0, 0, 0, 0, SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    QwRect box;
    ASSERT_TRUE(qw_get_window_rect(f, &box));
    QwRect client;
    qw_get_client_rect(f, &client);
    QwPoint bar{client.right + 4, client.bottom / 2};
    qw_client_to_screen(f, &bar);
    ASSERT_EQ(qw_send(f, WM_NCHITTEST, 0, at(bar.x, bar.y)), HTVSCROLL);
    resume_old = (QwWndProc)qw_set_window_long(f, GWL_WNDPROC, (int64_t)(intptr_t)resume_spy);
    qw_set_cursor_pos(bar.x, bar.y);
    qwt_set_key_state(VK_LBUTTON, (int16_t)0x8000);
    resume_presses[1] = -1;
    gui_resume_scroll_click(f, qw_now_ms());
    qwt_set_key_state(VK_LBUTTON, 0);
    qw_set_window_long(f, GWL_WNDPROC, (int64_t)(intptr_t)resume_old);
    EXPECT_EQ(resume_presses[1], HTVSCROLL);
}

// A Grid's inputs hand their presses on to the Grid in its coordinates: a Button its press
// (its release is its click), an Edit both.
std::vector<std::pair<uint32_t, int64_t>> grid_heard;
QwWndProc grid_old;
int64_t grid_spy(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    if (msg >= WM_LBUTTONDOWN && msg <= WM_MBUTTONDBLCLK) grid_heard.push_back({msg, lp});
    return qw_call_window_proc(grid_old, h, msg, wp, lp);
}
TEST_F(GuiCtlProc, GridInputsForwardTheirButtons) {
    run({CTL_FORM, u"'F.G'⎕WC'Grid' ('Posn' 10 10) ('Size' 150 250) ('Values' (4 3⍴0))",
         u"'F.G.B'⎕WC'Button' ('Style' 'Check')", u"'F.G.E'⎕WC'Edit' ''"});
    QwHwnd g = window_of(u"F.G");
    for (const char16_t *name : {u"F.G.B", u"F.G.E"}) {
        QwHwnd w = window_of(name);
        qw_move_window(w, 30, 40, 60, 20, false);
        grid_heard.clear();
        grid_old = (QwWndProc)qw_set_window_long(g, GWL_WNDPROC, (int64_t)(intptr_t)grid_spy);
        qw_send(w, WM_LBUTTONDOWN, MK_LBUTTON, at(3, 4));
        qw_clock_advance(2000);  // no double click of the two releases
        qw_send(w, WM_LBUTTONUP, 0, at(3, 4));
        qw_set_window_long(g, GWL_WNDPROC, (int64_t)(intptr_t)grid_old);
        if (qw_get_capture()) qw_release_capture();
        std::vector<std::pair<uint32_t, int64_t>> want{{WM_LBUTTONDOWN, at(33, 44)}};
        if (name[4] == u'E') want.push_back({WM_LBUTTONUP, at(33, 44)});
        EXPECT_EQ(grid_heard, want) << (char)name[4];
    }
}

// More of the procedure's rows: the dialog code, deferred characters (Tab and Enter kept from
// an Edit), the program's click into an Edit, a closing combo telling its form, the current
// Edit forgotten with its window.
TEST_F(GuiCtlProc, KeysClicksAndClosingCombos) {
    run({CTL_FORM, u"'F.E'⎕WC'Edit' '' (10 10) (24 80)", u"'F.B'⎕WC'Button' 'Go' (40 10) (24 80)",
         u"'F.C'⎕WC'Combo' ('Items' 'a' 'b') ('Posn' 70 10) ('Size' 24 80)"});
    QwHwnd e = window_of(u"F.E");
    int64_t code = qw_send(e, WM_GETDLGCODE, 0, 0);
    EXPECT_TRUE(code & 4);
    EXPECT_FALSE(code & 8);
    EXPECT_EQ(qw_send(e, CTL_MSG_DEFERRED_CHAR, 9, 0), 0);
    EXPECT_EQ(qw_send(e, CTL_MSG_DEFERRED_CHAR, 13, 0), 0);
    qw_send(e, CTL_MSG_DEFERRED_CHAR, 'x', 0);
    EXPECT_EQ(run({u"'F.E'⎕WG'Text'"}), "x\n") << "only the character went in";
    focus_if_same_thread((uint64_t)window_of(u"F.B"));
    EXPECT_EQ(qw_send(e, CTL_MSG_EDIT_CLICK, 2, 0), 0);
    EXPECT_EQ(qw_get_focus(), e) << "the program's click gives the Edit the focus";
    QwHwnd c = window_of(u"F.C");
    QwMsg m;
    while (qw_peek(&m, c, 2233, 2233, PM_REMOVE)) {
    }
    qw_send(c, CB_SHOWDROPDOWN, 1, 0);
    qw_send(c, CB_SHOWDROPDOWN, 0, 0);
    EXPECT_TRUE(qw_peek(&m, c, 2233, 2233, PM_REMOVE)) << "the form heard CBN_CLOSEUP";
    gui_current_edit = index_of(u"F.E");
    run({u"⎕EX'F.E'"});
    EXPECT_EQ(gui_current_edit, 0u);
    // A List keeps a column width set on its window.
    run({u"'F.L'⎕WC'List' ('Items' 'a' 'b') ('Posn' 100 10) ('Size' 60 80) ('MultiColumn' 1)"});
    qw_send(window_of(u"F.L"), LB_SETCOLUMNWIDTH, 40, 0);
    EXPECT_EQ(gui_rec_u32(guitest_rec(index_of(u"F.L")), GREC_COLUMN_WIDTH), 40u);
}

// A control's rectangle before a move is kept (keys 59-62, in its parent's client area), and
// only a container-like object with a Picture or AutoConf repaints whole on a size change.
TEST_F(GuiCtlProc, MovesKeepTheOldRectangle) {
    run({CTL_FORM, u"'F.B'⎕WC'Button' 'Go' (10 20) (24 80)", u"'F.S'⎕WC'Static' ('Posn' 50 10) ('Size' 20 20)"});
    QwHwnd b = window_of(u"F.B");
    qw_move_window(b, 30, 40, 80, 24, true);
    EXPECT_EQ(wprop_get(b, 59), 20u);
    EXPECT_EQ(wprop_get(b, 60), 100u);
    EXPECT_EQ(wprop_get(b, 61), 10u);
    EXPECT_EQ(wprop_get(b, 62), 34u);
    EXPECT_EQ(gui_has_picture(index_of(u"F.B")), 0);
    EXPECT_EQ(gui_has_picture(index_of(u"F.S")), 1) << "AutoConf lays its children out";
    uint8_t *r = guitest_rec(index_of(u"F.S"));
    gui_rec_set_u32(r, GREC_FLAGS, gui_rec_flags(r) & ~0x100000u);
    EXPECT_EQ(gui_has_picture(index_of(u"F.S")), 0) << "no Picture";
}

// A Simple Combo with an edge asks its parent for the background under that edge before its
// frame is painted.
std::vector<QwRect> backgrounds_asked;
QwWndProc form_old;
int64_t form_spy(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    if (msg == CTL_MSG_BACKGROUND && lp) backgrounds_asked.push_back(*(const QwRect *)(intptr_t)lp);
    return qw_call_window_proc(form_old, h, msg, wp, lp);
}
TEST_F(GuiCtlProc, ASimpleComboAsksForTheBackgroundUnderItsEdge) {
    run({CTL_FORM, u"'F.C'⎕WC'Combo' ('Items' 'a' 'b') ('Posn' 20 30) ('Size' 80 90) ('Style' 'Simple') ('EdgeStyle' 'Plinth')",
         u"'F.D'⎕WC'Combo' ('Items' 'a' 'b') ('Posn' 120 30) ('Size' 80 90) ('Style' 'Simple')"});
    QwHwnd f = window_of(u"F");
    backgrounds_asked.clear();
    form_old = (QwWndProc)qw_set_window_long(f, GWL_WNDPROC, (int64_t)(intptr_t)form_spy);
    qw_send(window_of(u"F.C"), WM_NCPAINT, 1, 0);
    qw_send(window_of(u"F.D"), WM_NCPAINT, 1, 0);
    qw_set_window_long(f, GWL_WNDPROC, (int64_t)(intptr_t)form_old);
    ASSERT_EQ(backgrounds_asked.size(), 1u) << "only the one with an edge";
    QwRect want = gui_window_rect_in(f, window_of(u"F.C"));
    EXPECT_EQ(backgrounds_asked[0].left, want.left);
    EXPECT_EQ(backgrounds_asked[0].top, want.top);
    EXPECT_EQ(backgrounds_asked[0].right, want.right);
}

}  // namespace

namespace {

int32_t gcp_dropped_height(QwHwnd w) {
    QwRect d{0, 0, 0, 0};
    qw_send(w, CB_GETDROPPEDCONTROLRECT, 0, (int64_t)(intptr_t)&d);
    return qw_rect_height(d);
}

// A drop-down Combo moved to another height stays as high as its field and its rows (a move
// without redraw, and a Simple combo, keep the height asked); 2215 fits the dropped width to
// the client width, but not while the list is down; 2232 puts a ComboEx's edit right of the
// chosen item's indent and image.
TEST_F(GuiCtlProc, CombosKeepTheirRowsAndFitTheirLists) {
    run({CTL_FORM, u"'F.C'⎕WC'Combo' ('Items' 'a' 'b' 'c') ('Posn' 10 10) ('Size' 20 100) ('Rows' 3)",
         u"'F.S'⎕WC'Combo' ('Items' 'a' 'b') ('Posn' 10 150) ('Size' 80 90) ('Style' 'Simple')"});
    QwHwnd c = window_of(u"F.C"), s = window_of(u"F.S");
    uint8_t *r = guitest_rec(index_of(u"F.C"));
    int32_t rows_high = (int32_t)qw_send(c, CB_GETITEMHEIGHT, (uint64_t)-1, 0) + combo_list_height(r);
    ASSERT_GT(combo_list_height(r), 0);
    qw_move_window(c, 10, 10, 100, 300, true);
    EXPECT_EQ(gcp_dropped_height(c), rows_high) << "as its rows give";
    qw_set_window_pos(c, 0, 10, 10, 100, 300, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
    EXPECT_EQ(gcp_dropped_height(c), 300) << "a move without redraw is left alone";
    qw_move_window(s, 10, 150, 90, 120, true);
    EXPECT_EQ(gcp_dropped_height(s), 120) << "a Simple combo's list is its window";

    qw_send(c, CB_SETDROPPEDWIDTH, 250, 0);
    qw_send(c, CB_SHOWDROPDOWN, 1, 0);
    qw_send(c, CTL_MSG_FIT_DROPPED, 0, 0);
    EXPECT_EQ(qw_send(c, CB_GETDROPPEDWIDTH, 0, 0), 250) << "not while it is down";
    qw_send(c, CB_SHOWDROPDOWN, 0, 0);
    EXPECT_EQ(qw_send(c, CTL_MSG_FIT_DROPPED, 0, 0), 1);
    QwRect client{};
    qw_get_client_rect(c, &client);
    EXPECT_EQ(qw_send(c, CB_GETDROPPEDWIDTH, 0, 0), client.right);

    run({u"'F.I'⎕WC'ImageList' ('Size' 16 16)",
         u"'F.X'⎕WC'ComboEx' ('Style' 'DropEdit') ('ImageListObj' 'F.I') ('Items' 'one' 'two') ('Indents' 0 2) ('Posn' 60 10) ('Size' 20 150)",
         u"'F.X'⎕WS'SelItems' 0 1"});
    QwHwnd x = window_of(u"F.X");
    QwHwnd edit = (QwHwnd)qw_send(x, CBEM_GETEDITCONTROL, 0, 0);
    ASSERT_NE(edit, 0u);
    qw_send(x, GUI_MSG_SELECTED, 0, 0);
    QwRect xr{}, er{};
    qw_get_window_rect(x, &xr);
    qw_get_window_rect(edit, &er);
    EXPECT_EQ(er.left - xr.left, 3 + 2 * 10 + 16 + 4) << "indent 2, a 16-pixel image";
    EXPECT_EQ(er.top - xr.top, 3);
    EXPECT_EQ(xr.right - er.right, qw_get_system_metrics(SM_CXVSCROLL) + 6);
    qw_send(x, CBEM_SETEXTENDEDSTYLE, 0x2, 0x2);  // the edit not indented by the image
    qw_send(x, GUI_MSG_SELECTED, 0, 0);
    qw_get_window_rect(edit, &er);
    EXPECT_EQ(er.left - xr.left, 3 + 2 * 10);
}

}  // namespace
