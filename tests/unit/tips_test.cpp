// The tip window: an object's Tip shown in the TipField its TipObj names, placed from the text
// measured in the TipField's font (the test font: a blank is 4 by 16), kept on qwin's work area,
// painted in the TipField's colours, hidden by a key or a click whose button messages go on to
// the window underneath. Objects are made by ⎕WC; the mouse comes through qwin's test input and
// the hover delay runs on the virtual clock.
#include <gtest/gtest.h>

#include <vector>

#include "controls/tips.h"
#include "gui/create/create.h"
#include "gui/events/forms.h"
#include "guitest.h"
#include "host/draw/dc.h"
#include "host/draw/gdi.h"
#include "host/draw/text.h"
#include "host/window/cursor.h"
#include "host/window/input.h"
#include "host/window/msgloop.h"
#include "msgheard.h"

namespace {

struct Tips : ::testing::Test {
    void SetUp() override {
        guitest_begin();
        msg_heard.clear();
        msg_heard_procs.clear();
    }
    void TearDown() override {
        guitest_end();
        gui_unregister_classes();
        tip_owner_window = tip_shown_window = 0;
    }
    static void run(const std::vector<std::u16string> &lines) { guitest_run(lines); }
    static Word index_of(const char16_t *name) { return guitest_index(name); }
    static QwHwnd window_of(const char16_t *name) { return guitest_hwnd(index_of(name)); }
    static void listen(QwHwnd h) {
        msg_heard_listen(h);
    }
    static int count(QwHwnd h, uint32_t msg) {
        int n = 0;
        for (const MsgHeard &e : msg_heard) n += e.h == h && e.msg == msg;
        return n;
    }
    static const MsgHeard *first(QwHwnd h, uint32_t msg) {
        for (const MsgHeard &e : msg_heard)
            if (e.h == h && e.msg == msg) return &e;
        return nullptr;
    }
    static QwRect rect_of(QwHwnd h) {
        QwRect r{};
        qw_get_window_rect(h, &r);
        return r;
    }
    // The form, its button and the TipField its Tip shows in.
    static void make(const std::u16string &tip = u"'Hello'", const std::u16string &field_props = u"") {
        run({u"'TF'⎕WC'TipField'" + field_props, u"'F'⎕WC'Form' '' (10 10) (200 300) ('Coord' 'Pixel')",
             u"'F.B'⎕WC'Button' 'Go' (40 20) (24 80) ('Tip' " + tip + u") ('TipObj' 'TF')"});
    }
    static void show_at(int32_t x, int32_t y, const char16_t *object = u"F.B") {
        qw_set_cursor_pos(x, y);
        gui_show_tip(window_of(object), index_of(object));
    }
};

void expect_rect(const QwRect &r, int32_t l, int32_t t, int32_t rr, int32_t b) {
    EXPECT_EQ(r.left, l);
    EXPECT_EQ(r.top, t);
    EXPECT_EQ(r.right, rr);
    EXPECT_EQ(r.bottom, b);
}

// "Hello" is 27 pixels wide in the test font: the tip reaches a blank (4) beyond it either side
// of the cursor's x and starts 16 below the cursor, 16 + 16 ÷ 4 high; topmost, shown without
// activation, painted at once, and told its owner.
TEST_F(Tips, PlacedAndSizedFromTheText) {
    make();
    QwHwnd tip = window_of(u"TF"), button = window_of(u"F.B");
    QwHwnd active = qw_get_active_window();
    show_at(100, 200);
    expect_rect(rect_of(tip), 96, 216, 131, 236);
    EXPECT_TRUE(qw_is_window_visible(tip));
    EXPECT_TRUE(qw_get_window_long(tip, GWL_EXSTYLE) & WS_EX_TOPMOST);
    EXPECT_EQ(qw_get_active_window(), active);
    EXPECT_EQ(tip_shown_window, tip);
    EXPECT_EQ((QwHwnd)qw_send(tip, WM_USER + 1, 0, 0), button);
    QwRect pending{};
    EXPECT_FALSE(qw_get_update_rect(tip, &pending)) << "updated when shown";
    EXPECT_FALSE(qw_display_list(tip).empty());
}

// Lines (a nested Tip: CR LF between them) stack 16 high each; an empty Tip shows nothing;
// the TipField's font sizes the text.
TEST_F(Tips, LinesEmptyTextsAndTheFieldsFont) {
    make(u"('Hello' 'World')");
    show_at(100, 200);
    QwRect r = rect_of(window_of(u"TF"));
    EXPECT_EQ(r.bottom - r.top, 32 + 4);
    gui_hide_shown_tip();
    EXPECT_FALSE(qw_is_window_visible(window_of(u"TF")));
    EXPECT_EQ(tip_shown_window, 0u);
    run({u"F.B.Tip←''"});
    show_at(100, 200);
    EXPECT_FALSE(qw_is_window_visible(window_of(u"TF")));
    EXPECT_EQ(tip_show(index_of(u"TF"), 1, window_of(u"F.B")), 0);
    // In a font twice the height every number doubles.
    run({u"'FNT'⎕WC'Font' 'Quorva Test' 32", u"TF.FontObj←'FNT'", u"F.B.Tip←'Hello'"});
    show_at(100, 200);
    expect_rect(rect_of(window_of(u"TF")), 92, 216, 100 + 54 + 8, 216 + 32 + 8);
}

// Near the bottom of the work area (1040 high) the tip goes above the cursor; at the right
// edge it is moved in.
TEST_F(Tips, KeptOnTheWorkArea) {
    make();
    QwHwnd tip = window_of(u"TF");
    show_at(100, 1040 - 10);
    expect_rect(rect_of(tip), 96, 1030 - 20, 131, 1030);
    show_at(1915, 200);
    expect_rect(rect_of(tip), 1920 - 35, 216, 1920, 236);
}

// A click on the tip hides it; the press and the release go to the control under the point in
// its client coordinates (the Button then raises Select), and the press tells the owner's form.
TEST_F(Tips, AClickGoesThroughToTheControlUnderneath) {
    make(u"'Hello'", u"");
    run({u"F.B.Event←'Select' 1"});
    QwHwnd tip = window_of(u"TF"), button = window_of(u"F.B"), form = window_of(u"F");
    listen(button);
    listen(form);
    QwPoint b{0, 0};
    qw_client_to_screen(button, &b);
    show_at(b.x + 10, b.y - 14);  // the tip's top-left is then (b.x + 6, b.y + 2)
    ASSERT_TRUE(qw_is_window_visible(tip));
    ASSERT_TRUE(qwt_click(tip, 5, 3));
    qwt_pump();
    EXPECT_FALSE(qw_is_window_visible(tip));
    const MsgHeard *down = first(button, WM_LBUTTONDOWN), *up = first(button, WM_LBUTTONUP);
    ASSERT_TRUE(down && up);
    EXPECT_EQ(down->lp & 0xFFFF, 6 + 5 + 1) << "one pixel of border";
    EXPECT_EQ((down->lp >> 16) & 0xFFFF, 2 + 3 + 1);
    EXPECT_EQ(down->wp, (uint64_t)MK_LBUTTON);
    EXPECT_EQ(count(form, WM_CHILDACTIVATE), 1);
    EXPECT_EQ(guitest_run({u"⊢⎕DQ'F'"}), " F.B  Select \n");
    // With a window holding the capture the click goes to it.
    msg_heard.clear();
    show_at(b.x + 10, b.y - 14);
    qw_set_capture(form);
    ASSERT_TRUE(qwt_click(tip, 5, 3));
    qwt_pump();
    qw_release_capture();
    EXPECT_EQ(count(button, WM_LBUTTONDOWN), 0);
    const MsgHeard *to_form = first(form, WM_LBUTTONUP);
    ASSERT_TRUE(to_form);
    QwPoint f{0, 0};
    qw_client_to_screen(form, &f);
    EXPECT_EQ(to_form->lp & 0xFFFF, b.x + 6 + 5 + 1 - f.x);
}

// A key hides the tip; WM_USER sets the owner and WM_USER + 1 reads it; the focus leaving for
// a third window is told to the owner, not when it moves to the owner or the tip.
TEST_F(Tips, KeysTheOwnerAndTheFocusNotice) {
    make();
    QwHwnd tip = window_of(u"TF"), button = window_of(u"F.B"), form = window_of(u"F");
    show_at(100, 200);
    ASSERT_TRUE(qwt_key(tip, 'A', u'a'));
    qwt_pump();
    EXPECT_FALSE(qw_is_window_visible(tip));
    qw_send(tip, WM_USER, form, 0);
    EXPECT_EQ((QwHwnd)qw_send(tip, WM_USER + 1, 0, 0), form);
    qw_send(tip, WM_USER, button, 0);
    listen(button);
    FocusNotice elsewhere{tip, form, 0}, to_owner{tip, button, 0}, to_tip{tip, tip, 0};
    for (FocusNotice *n : {&elsewhere, &to_owner, &to_tip}) qw_send(tip, WM_FOCUS_LOST, 0, (int64_t)(intptr_t)n);
    ASSERT_EQ(count(button, WM_FOCUS_LOST), 1);
    EXPECT_EQ(first(button, WM_FOCUS_LOST)->lp, (int64_t)(intptr_t)&elsewhere);
}

// Shown, the tip sets the cursor: its own (a TipField has no CursorObj), else its parents' up
// to the Root, else the arrow.
TEST_F(Tips, TheCursorOfTheTipOrItsParents) {
    run({u"'F'⎕WC'Form' '' (10 10) (200 300) ('Coord' 'Pixel') ('CursorObj' 2)", u"'F.TF'⎕WC'TipField'",
         u"'F.B'⎕WC'Button' 'Go' (40 20) (24 80) ('Tip' 'Hi') ('TipObj' 'F.TF')", u"'TR'⎕WC'TipField'",
         u"'F.C'⎕WC'Button' 'Go' (80 20) (24 80) ('Tip' 'Hi') ('TipObj' 'TR')"});
    show_at(100, 200);
    EXPECT_EQ(qw_get_cursor(), qw_load_cursor(IDC_CROSS)) << "the form's";
    qw_set_cursor(qw_load_cursor(IDC_WAIT));
    show_at(100, 200, u"F.C");
    EXPECT_EQ(qw_get_cursor(), qw_load_cursor(IDC_ARROW)) << "none up to the Root";
    // The Root's CursorObj goes before every object's.
    run({u"'.'⎕WS'CursorObj' 3"});
    show_at(100, 200, u"F.C");
    EXPECT_EQ(qw_get_cursor(), qw_load_cursor(IDC_IBEAM)) << "the Root's";
    show_at(100, 200);
    EXPECT_EQ(qw_get_cursor(), qw_load_cursor(IDC_IBEAM)) << "the Root's before the form's";
    run({u"'.'⎕WS'CursorObj' 0"});
}

// The TipField is found through the nearest ancestor's TipObj; a TipObj naming anything but a
// TipField finds none and shows nothing. A changed Tip is forwarded to the object's window.
TEST_F(Tips, FindingTheTipFieldAndForwarding) {
    run({u"'TF'⎕WC'TipField'", u"'F'⎕WC'Form' '' (10 10) (200 300) ('Coord' 'Pixel') ('TipObj' 'TF')",
         u"'F.G'⎕WC'Group' '' (10 10) (150 250)", u"'F.G.B'⎕WC'Button' 'Go' (40 20) (24 80) ('Tip' 'Deep')",
         u"'F.X'⎕WC'Button' 'No' (10 200) (24 80) ('Tip' 'Lost') ('TipObj' 'F.G')"});
    EXPECT_EQ(tip_field_of(index_of(u"F.G.B")), index_of(u"TF"));
    EXPECT_EQ(tip_field_of(index_of(u"F.X")), 0u);
    show_at(100, 200, u"F.X");
    EXPECT_FALSE(qw_is_window_visible(window_of(u"TF")));
    show_at(100, 200, u"F.G.B");
    EXPECT_TRUE(qw_is_window_visible(window_of(u"TF")));
    EXPECT_TRUE(tip_is_tip_window(window_of(u"TF")));
    EXPECT_FALSE(tip_is_tip_window(window_of(u"F.G.B")));
    listen(window_of(u"F.G.B"));
    tip_forward(index_of(u"F.G.B"));
    const MsgHeard *told = first(window_of(u"F.G.B"), WM_TIP_CHANGED);
    ASSERT_TRUE(told);
    EXPECT_EQ(told->wp, 0u);
    EXPECT_EQ((Word)told->lp, gui_held_value(index_of(u"F.G.B"), GS_TIP));
}

// Painted: the TipField's BCol over the client area, its text in FCol with DT_NOCLIP one blank
// from the left, transparent; the DC's colours, mode, brush and font as they were.
TEST_F(Tips, PaintedInTheFieldsColours) {
    make(u"'Hello'", u" ('BCol' 255 255 0) ('FCol' 0 0 255)");
    QwHwnd tip = window_of(u"TF");
    show_at(100, 200);
    bool filled = false, text = false;
    for (const QwDraw &d : qw_display_list(tip)) {
        if (d.kind == QW_DRAW_FILL && d.colors[0] == QW_RGB(255, 255, 0)) filled = true;
        if (d.kind == QW_DRAW_TEXT && d.text == u"Hello") {
            text = true;
            EXPECT_EQ(d.colors[0], QW_RGB(0, 0, 255));
            EXPECT_TRUE(d.flags & DT_NOCLIP);
            EXPECT_EQ(d.bk_mode, TRANSPARENT);
            EXPECT_EQ(d.points[0].x, 1 + 4) << "inside the border, a blank in";
        }
    }
    EXPECT_TRUE(filled);
    EXPECT_TRUE(text);
    QwHdc dc = qw_get_dc(tip);
    EXPECT_EQ(qw_get_pixel(dc, 1, 1), QW_RGB(255, 255, 0));
    QwColor text_colour = qw_get_text_color(dc), back = qw_get_bk_color(dc);
    int32_t mode = qw_get_bk_mode(dc);
    qw_send(tip, WM_ERASEBKGND, dc, 0);
    EXPECT_EQ(qw_get_text_color(dc), text_colour);
    EXPECT_EQ(qw_get_bk_color(dc), back);
    EXPECT_EQ(qw_get_bk_mode(dc), mode);
    EXPECT_EQ(qwt_dc_unbalanced(), 0u);
    qw_release_dc(tip, dc);
}

// A tip goes with the object it was shown for; the next tip hides the one on show first.
TEST_F(Tips, TheOwnerGoingHidesItsTip) {
    make();
    run({u"'TR'⎕WC'TipField'", u"'F.C'⎕WC'Button' 'No' (80 20) (24 80) ('Tip' 'Other') ('TipObj' 'TR')"});
    QwHwnd tip = window_of(u"TF"), other = window_of(u"TR");
    show_at(100, 200);
    ASSERT_TRUE(qw_is_window_visible(tip));
    show_at(100, 200, u"F.C");
    EXPECT_FALSE(qw_is_window_visible(tip));
    ASSERT_TRUE(qw_is_window_visible(other));
    EXPECT_EQ(tip_shown_window, other);
    run({u"⎕EX'F.B'"});
    EXPECT_TRUE(qw_is_window_visible(other)) << "not the owner of the tip on show";
    run({u"⎕EX'F'"});
    EXPECT_FALSE(qw_is_window_visible(other));
    EXPECT_EQ(tip_shown_window, 0u);
    // The TipField itself going takes its window and the record of the tip on show.
    tip_owner_window = 0;
    run({u"'G'⎕WC'Form' '' (10 10) (200 300) ('Coord' 'Pixel')",
         u"'G.B'⎕WC'Button' 'Go' (40 20) (24 80) ('Tip' 'Hi') ('TipObj' 'TR')"});
    show_at(100, 200, u"G.B");
    ASSERT_EQ(tip_shown_window, other);
    run({u"⎕EX'TR'"});
    EXPECT_EQ(tip_shown_window, 0u);
}

}  // namespace
