// The containers' window procedure: the close request as the Close event, the controls'
// commands as events (Select from a click, the changed mark from typing), menu and keyboard
// commands, the property store going with the window, the MDIClient subclassed. Forms are
// made by ⎕WC, input comes through qwin's test driver and ⎕DQ runs what was queued.
#include <gtest/gtest.h>

#include "guitest.h"
#include "controls/pictures/picobjects.h"
#include "controls/themes.h"
#include "gui/create/create.h"
#include "gui/events/evmessage.h"
#include "gui/events/evqueue.h"
#include "gui/props/coords.h"
#include "gui/props/scalarprops.h"
#include "gui/windows/ctlproc.h"
#include "gui/windows/focus.h"
#include "gui/objlife.h"
#include "gui/windows/formproc.h"
#include "gui/windows/winprops.h"
#include "host/draw/dc.h"
#include "host/draw/font.h"
#include "host/draw/gdi.h"
#include "host/draw/syscolor.h"
#include "host/draw/theme.h"
#include "host/window/cursor.h"
#include "host/window/keyboard.h"
#include "host/window/nonclient.h"
#include "host/window/popupmenu.h"
#include "host/window/qwin_test.h"
#include "session/pump.h"
#include "host/window/user.h"

namespace {

struct GuiFormProc : ::testing::Test {
    void SetUp() override { guitest_begin(); }
    void TearDown() override {
        gui_lock_keys_forget();  // ⎕DQ read the keyboard
        guitest_end();
        gui_unregister_classes();
    }
    static std::string run(const std::vector<std::u16string> &lines) { return harness_shown(lines); }
    static Word index_of(const char16_t *name) { return gui_index_of_name(name, std::u16string(name).size()); }
    static QwHwnd window_of(const char16_t *name) { return guitest_hwnd(index_of(name)); }
    // A click in the middle of a window, as the user gives it.
    static void click(QwHwnd h) {
        QwRect r;
        qw_get_client_rect(h, &r);
        ASSERT_TRUE(qwt_click(h, r.right / 2, r.bottom / 2));
    }
};

// A form with a button, the button's Select bound as the case needs.
const std::u16string FORM = u"'F'⎕WC'Form' 'Commands' (10 10) (200 300) ('Coord' 'Pixel')";

// The Forms' class, the Group and the MDIClient all run through the containers' procedure.
TEST_F(GuiFormProc, ContainersUseTheProcedure) {
    run({FORM, u"'F.G'⎕WC'Group' 'G' (10 10) (100 200)", u"'F.M'⎕WC'MDIClient'"});
    for (const char16_t *name : {u"F", u"F.G", u"F.M"})
        EXPECT_EQ((QwWndProc)qw_get_window_long(window_of(name), GWL_WNDPROC), gui_form_wndproc) << (char)name[2];
    EXPECT_EQ(qw_send(window_of(u"F.G"), GUI_MSG_OBJECT_OF, 0, 0), (int64_t)index_of(u"F.G"));
    // The Group passes what it does not handle to the BUTTON class: its caption is kept there.
    std::u16string t(8, u'\0');
    t.resize((size_t)qw_send(window_of(u"F.G"), WM_GETTEXT, t.size(), (int64_t)(intptr_t)t.data()));
    EXPECT_EQ(t, u"G");
}

// A click on a Button comes to its form as BN_CLICKED and raises Select: with action 1 ⎕DQ
// returns it; a button in a Group reaches its event through the Group's window.
TEST_F(GuiFormProc, AClickRaisesSelect) {
    run({FORM, u"'F.B'⎕WC'Button' 'Go' (10 10) (24 80) ('Event' 'Select' 1)",
         u"'F.G'⎕WC'Group' '' (50 10) (100 200)", u"'F.G.C'⎕WC'Button' 'In' (20 10) (24 80) ('Event' 'Select' 1)"});
    click(window_of(u"F.B"));
    qwt_pump();
    EXPECT_TRUE(gui_queue_holds(*gui_running_queue(), index_of(u"F.B"), 30));
    EXPECT_EQ(run({u"⊢⎕DQ'F'"}), " F.B  Select \n");
    click(window_of(u"F.G.C"));
    EXPECT_EQ(run({u"⊢⎕DQ'F'"}), " F.G.C  Select \n");
}

// The close request: Close raised; unbound, the form goes with its name; bound to 1, ⎕DQ
// returns it and the form stays; a callback answering 0 keeps it.
TEST_F(GuiFormProc, TheCloseRequestRaisesClose) {
    run({FORM});
    qw_post(window_of(u"F"), WM_CLOSE, 0, 0);
    qwt_pump();
    EXPECT_EQ(run({u"⎕NC'F'"}), "0\n");

    run({FORM + u" ('Event' 'Close' 1)"});
    qw_post(window_of(u"F"), WM_CLOSE, 0, 0);
    EXPECT_EQ(run({u"⊢⎕DQ'F'", u"⎕NC'F'"}), " F  Close \n9\n");

    run({u"keep←{0}", u"'F'⎕WS'Event' 'Close' 'keep'", u"'F.B'⎕WC'Button' 'Go' (10 10) (24 80) ('Event' 'Select' 1)"});
    qw_post(window_of(u"F"), WM_CLOSE, 0, 0);
    click(window_of(u"F.B"));
    EXPECT_EQ(run({u"⊢⎕DQ'F'", u"⎕NC'F'"}), " F.B  Select \n9\n");
}

// A click and the close request heard in one pass of the pump: the click's callback runs
// before the form goes, and the awaited form's going ends ⎕DQ.
TEST_F(GuiFormProc, AClickBeforeACloseStillRuns) {
    run({u"n←0", u"hit←{n⊢←n+1}", FORM, u"'F.B'⎕WC'Button' 'Go' (10 10) (24 80)",
         u"'F.B'⎕WS'Event' 'Select' 'hit'"});
    click(window_of(u"F.B"));
    qw_post(window_of(u"F"), WM_CLOSE, 0, 0);
    EXPECT_EQ(run({u"⍴⎕DQ'F'", u"n", u"⎕NC'F' 'F.B'"}), "0\n1\n0 0\n");
}

// Commands without a control window: an id naming an object raises its Select; 1 presses the
// Default button, 2 the Cancel button (not while disabled); 0 and ids with bit 0x4000 are not
// handled; a control window that has gone is.
TEST_F(GuiFormProc, MenuAndKeyboardCommands) {
    run({FORM, u"'F.OK'⎕WC'Button' 'OK' (10 10) (24 80) ('Default' 1) ('Event' 'Select' 1)",
         u"'F.NO'⎕WC'Button' 'No' (40 10) (24 80) ('Cancel' 1) ('Event' 'Select' 1)",
         u"'F.X'⎕WC'Button' 'X' (70 10) (24 80) ('Event' 'Select' 1)"});
    QwHwnd f = window_of(u"F");
    Word form = index_of(u"F");
    EXPECT_EQ(qw_send(f, WM_USER, 0, 0), (int64_t)index_of(u"F.OK"));
    EXPECT_EQ(gui_on_command(form, f, 1, 0), 1);
    EXPECT_EQ(run({u"⊢⎕DQ'F'"}), " F.OK  Select \n");
    EXPECT_EQ(gui_on_command(form, f, 2, 0), 1);
    EXPECT_EQ(run({u"⊢⎕DQ'F'"}), " F.NO  Select \n");
    EXPECT_EQ(gui_on_command(form, f, (uint64_t)index_of(u"F.X"), 0), 1);
    EXPECT_EQ(run({u"⊢⎕DQ'F'"}), " F.X  Select \n");
    run({u"'F.OK'⎕WS'Active' 0"});
    EXPECT_EQ(gui_on_command(form, f, 1, 0), 1);
    EXPECT_FALSE(gui_queue_holds(*gui_running_queue(), index_of(u"F.OK"), 30));
    EXPECT_EQ(gui_on_command(form, f, 0, 0), 0);
    EXPECT_EQ(gui_on_command(form, f, 0x4001, 0), 0);
    QwHwnd gone = qw_create_window(0, u"BUTTON", u"", WS_CHILD, 0, 0, 10, 10, f, 99, 0);
    qw_destroy_window(gone);
    EXPECT_EQ(gui_on_command(form, f, 99, gone), 1);
}

// Typing into an Edit: its EN_CHANGE sets the changed mark; the window's property store goes
// with the window.
TEST_F(GuiFormProc, TypingMarksTheEditChangedAndTheStoreGoesWithTheWindow) {
    run({FORM, u"'F.E'⎕WC'Edit' '' (10 10) (24 150)"});
    Word e = index_of(u"F.E");
    EXPECT_FALSE(gui_rec_flags(guitest_rec(e)) & GUI_CHANGED_BIT);
    ASSERT_TRUE(qwt_key(window_of(u"F.E"), 'A', u'a'));
    qwt_pump();
    EXPECT_TRUE(gui_rec_flags(guitest_rec(e)) & GUI_CHANGED_BIT);
    QwHwnd f = window_of(u"F");
    ASSERT_NE(wprop_get(f, WPROP_OBJECT), 0u);
    run({u"⎕EX'F'"});
    EXPECT_FALSE(qw_is_window(f));
    EXPECT_EQ(wprop_find_window(f), nullptr);
}

}  // namespace

namespace {

// The user's sizing loop (the test driver's after SC_SIZE): Configure with reason 0 carries the
// new client rectangle and the attached child follows the form's new size; a size set by ⎕WS
// raises nothing.
TEST_F(GuiFormProc, TheUsersSizingRaisesConfigureAndLaysTheFormOut) {
    run({FORM, u"'F.R'⎕WC'Button' 'R' (10 200) (24 60) ('Attach' ('None' 'Right' 'None' 'Right'))",
         u"'F'⎕WS'Event' 'Configure' 1"});
    QwHwnd f = window_of(u"F"), b = window_of(u"F.R");
    auto left_of = [&] { return gui_window_rect_in(f, b).left; };
    qw_send(f, WM_SYSCOMMAND, SC_SIZE | WMSZ_BOTTOMRIGHT, 0);
    ASSERT_TRUE(qwt_size_drag(40, 20));
    EXPECT_EQ(left_of(), 240);
    EXPECT_EQ(run({u"⊢⎕DQ'F'"}), " F  Configure  10 10 220 340\n");
    EXPECT_EQ(wprop_get(f, WPROP_PENDING_SHOW), 0u) << "the loop's reason goes with it";

    // A move made by the program raises nothing.
    run({u"'F'⎕WS'Size' (200 300)"});
    EXPECT_FALSE(gui_queue_holds(*gui_running_queue(), index_of(u"F"), 31));
}

}  // namespace

namespace {

// Scroll requests reaching a form from a Scroll child: bound with action 1 the event waits for
// ⎕DQ (the bar as it was) and its default moves the bar by the code; a line down at the maximum
// stays there; a
// callback returning the event with code 3 sends the bar to its maximum; two identical thumb
// drags of a TrackBar queue one ThumbDrag.
TEST_F(GuiFormProc, ScrollRequestsRaiseScrollEvents) {
    run({FORM, u"'F.S'⎕WC'Scroll' (10 10) (150 20) ('Range' 20) ('Step' 1 5) ('Event' 'Scroll' 1)"});
    QwHwnd f = window_of(u"F"), bar = window_of(u"F.S");
    qw_send(f, WM_VSCROLL, SB_PAGEDOWN, (int64_t)bar);
    EXPECT_EQ(run({u"m←⎕DQ'F'", u"2↓m", u"'F.S'⎕WG'Thumb'", u"2⎕NQ m", u"'F.S'⎕WG'Thumb'"}), "2 6\n1\n1\n6\n");
    run({u"'F.S'⎕WS'Thumb' 20"});
    qw_send(f, WM_VSCROLL, SB_LINEDOWN, (int64_t)bar);
    EXPECT_EQ(run({u"2↓⎕DQ'F'"}), "1 20\n");
    run({u"'F.S'⎕WS'Thumb' 1", u"top←{(2↑⍵),3 0}", u"'F.S'⎕WS'Event' 'Scroll' 'top'",
         u"'F.T'⎕WC'Timer' ('Interval' 50) ('Event' 'Timer' 1)"});
    QwRect r;
    qw_get_client_rect(bar, &r);
    ASSERT_TRUE(qwt_click(bar, r.right / 2, r.bottom - 3));  // the arrow at the bottom
    EXPECT_EQ(run({u"⊃1↓⎕DQ'F'", u"'F.S'⎕WG'Thumb'"}), "Timer\n20\n");
    run({u"'F.K'⎕WC'TrackBar' (10 100) (30 150) ('Event' 'ThumbDrag' 1)"});
    QwHwnd track = window_of(u"F.K");
    qw_send(f, WM_HSCROLL, SB_THUMBTRACK | (7u << 16), (int64_t)track);
    qw_send(f, WM_HSCROLL, SB_THUMBTRACK | (7u << 16), (int64_t)track);
    EXPECT_EQ(run({u"2↓⎕DQ'F'"}), "7\n");
    EXPECT_FALSE(gui_queue_holds(*gui_running_queue(), index_of(u"F.K"), 440));
}

}  // namespace

namespace {

// Minimise and maximise from the system menu raise StateChange with the state; a callback
// answering 0 keeps the window normal; unbound the State follows at once. Restore from
// maximised raises StateChange 0 and Configure with reason 5. ⎕WS State raises none.
TEST_F(GuiFormProc, SystemCommandsRaiseStateChange) {
    run({FORM, u"keep←{0}", u"'F'⎕WS'Event' 'StateChange' 'keep'",
         u"'F.T'⎕WC'Timer' ('Interval' 50) ('Event' 'Timer' 1)"});
    QwHwnd f = window_of(u"F");
    qw_send(f, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    EXPECT_EQ(run({u"⊃1↓⎕DQ'F'"}), "Timer\n");  // the callback ran first
    EXPECT_FALSE(qw_is_zoomed(f));
    EXPECT_EQ(run({u"'F'⎕WG'State'"}), "0\n");
    run({u"'F'⎕WS'Event' 'StateChange' 1"});
    qw_send(f, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    EXPECT_EQ(run({u"⊢m←⎕DQ'F'", u"2⎕NQ m", u"'F'⎕WG'State'"}), " F  StateChange  1\n1\n1\n");
    EXPECT_TRUE(qw_is_iconic(f));
    run({u"'F'⎕WS'Event' 'StateChange' 0", u"'F'⎕WS'State' 2"});
    EXPECT_FALSE(gui_queue_holds(*gui_running_queue(), index_of(u"F"), 35));
    EXPECT_TRUE(qw_is_zoomed(f));
    run({u"'F'⎕WS'Event' 'Configure' 1"});
    qw_send(f, WM_SYSCOMMAND, SC_RESTORE, 0);
    EXPECT_FALSE(qw_is_zoomed(f));
    EXPECT_EQ(run({u"'F'⎕WG'State'"}), "0\n");
    EXPECT_TRUE(gui_queue_holds(*gui_running_queue(), index_of(u"F"), 31));
    qw_send(f, WM_SYSCOMMAND, SC_RESTORE, 0);  // a normal window passes it on
    EXPECT_EQ(run({u"'F'⎕WG'State'"}), "0\n");
}

// Alt+letter on a Form without a menu bar (SC_KEYMENU) presses the child whose caption marks
// the letter; a letter no caption marks does nothing.
TEST_F(GuiFormProc, TheKeyMenuCommandIsAMnemonicWithoutAMenuBar) {
    run({FORM, u"'F.G'⎕WC'Button' '&Go' (10 10) (24 80) ('Event' 'Select' 1)"});
    QwHwnd f = window_of(u"F");
    EXPECT_EQ(qw_send(f, WM_SYSCOMMAND, SC_KEYMENU, u'g'), 0);
    EXPECT_EQ(run({u"⊢⎕DQ'F'"}), " F.G  Select \n");
    EXPECT_EQ(qw_send(f, WM_SYSCOMMAND, SC_KEYMENU, u'q'), 0);
    EXPECT_FALSE(gui_queue_holds(*gui_running_queue(), index_of(u"F.G"), 30));
}

// The placement request (2025) puts a Form's client area where the rectangle says without a
// Configure; a maximised Form is restored first (reason 5), reason 2 maximises it, reason 1
// moves nothing; the State follows the window.
TEST_F(GuiFormProc, PlacementRequestsMoveQuietly) {
    run({FORM, u"'F'⎕WS'Event' 'Configure' 1"});
    QwHwnd f = window_of(u"F");
    QwRect client;
    qw_get_client_rect(f, &client);
    QwPoint at{0, 0};
    qw_client_to_screen(f, &at);
    QwRect to{at.x + 20, at.y + 30, at.x + 20 + client.right, at.y + 30 + client.bottom};
    EXPECT_EQ(qw_send(f, FORMPROC_MSG_PLACE, 4, (int64_t)(intptr_t)&to), 0);
    EXPECT_EQ(run({u"'F'⎕WG'Posn'"}), "40 30\n");
    EXPECT_FALSE(gui_queue_holds(*gui_running_queue(), index_of(u"F"), 31));
    QwPoint moved{0, 0};
    qw_client_to_screen(f, &moved);
    EXPECT_EQ(moved.x, at.x + 20);
    EXPECT_EQ(moved.y, at.y + 30);

    run({u"'F'⎕WS'State' 2"});
    ASSERT_TRUE(qw_is_zoomed(f));
    qw_send(f, FORMPROC_MSG_PLACE, 1, (int64_t)(intptr_t)&to);  // no move: stays maximised
    EXPECT_TRUE(qw_is_zoomed(f));
    qw_send(f, FORMPROC_MSG_PLACE, 5, (int64_t)(intptr_t)&to);
    EXPECT_FALSE(qw_is_zoomed(f));
    EXPECT_EQ(run({u"'F'⎕WG'State'", u"'F'⎕WG'Posn'"}), "0\n40 30\n");
    qw_send(f, FORMPROC_MSG_PLACE, 2, (int64_t)(intptr_t)&to);
    EXPECT_TRUE(qw_is_zoomed(f));
    EXPECT_EQ(run({u"'F'⎕WG'State'"}), "2\n");
    EXPECT_FALSE(gui_queue_holds(*gui_running_queue(), index_of(u"F"), 31));
    EXPECT_EQ(wprop_get(f, WPROP_PENDING_SHOW), 0u);
}

// Enabling a Group repaints it at once with its parent clipping the other children meanwhile;
// the parent's style is as it was after. The drag icon is the IconObj's.
TEST_F(GuiFormProc, EnablingAGroupRepaintsItAndTheDragIconIsTheFormsIcon) {
    run({FORM, u"'F.G'⎕WC'Group' 'G' (10 10) (80 120)", u"'big'⎕WC'Icon'('Bits'(32 32⍴1))",
         u"'F'⎕WS'IconObj' 'big'"});
    QwHwnd f = window_of(u"F"), g = window_of(u"F.G");
    EXPECT_EQ((uint64_t)qw_send(f, WM_QUERYDRAGICON, 0, 0), pic_image(index_of(u"big")));
    EXPECT_NE(pic_image(index_of(u"big")), 0u);

    static int paints;
    static bool clipped;
    static QwWndProc group_proc;
    paints = 0;
    clipped = false;
    group_proc = (QwWndProc)qw_get_window_long(g, GWL_WNDPROC);
    qw_set_window_long(g, GWL_WNDPROC, (int64_t)(intptr_t)+[](QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) -> int64_t {
        if (msg == WM_PAINT) {
            paints++;
            clipped = qw_get_window_long(qw_get_parent(h), GWL_STYLE) & WS_CLIPCHILDREN;
        }
        return qw_call_window_proc(group_proc, h, msg, wp, lp);
    });
    qw_set_window_long(f, GWL_STYLE, qw_get_window_long(f, GWL_STYLE) & ~(int64_t)WS_CLIPCHILDREN);
    qw_send(g, WM_ENABLE, 0, 0);
    EXPECT_EQ(paints, 1);
    EXPECT_TRUE(clipped);
    EXPECT_FALSE(qw_get_window_long(f, GWL_STYLE) & WS_CLIPCHILDREN);
    qw_set_window_long(g, GWL_WNDPROC, (int64_t)(intptr_t)group_proc);
}

// A control painting itself asks its form for its colours: an Edit's BCol fills it and its
// FCol is the text colour; a List with the default BCol gets the default background.
TEST_F(GuiFormProc, ControlsTakeTheirColoursFromTheirForm) {
    run({FORM, u"'F.E'⎕WC'Edit' 'x' (10 10) (24 80) ('BCol' 0 0 255) ('FCol' 255 0 0)",
         u"'F.L'⎕WC'List' ('a' 'b') (40 10) (40 80)"});
    QwHwnd f = window_of(u"F"), e = window_of(u"F.E"), l = window_of(u"F.L");
    QwHdc dc = qw_get_dc(e);
    ASSERT_TRUE(dc);
    EXPECT_NE(qw_send(f, WM_CTLCOLOREDIT, (uint64_t)dc, (int64_t)e), 0);
    EXPECT_EQ(qw_get_text_color(dc), (QwColor)QW_RGB(255, 0, 0));
    EXPECT_EQ(qw_get_bk_color(dc), (QwColor)QW_RGB(0, 0, 255));
    qw_release_dc(e, dc);
    invalidate_window(e, nullptr, true);
    qw_update_window(e);
    dc = qw_get_dc(e);
    QwRect inside;
    qw_get_client_rect(e, &inside);
    EXPECT_EQ(qw_get_pixel(dc, inside.right - 3, inside.bottom / 2), (QwColor)QW_RGB(0, 0, 255)) << "painted in its BCol";
    qw_release_dc(e, dc);
    dc = qw_get_dc(l);
    EXPECT_EQ(qw_send(f, WM_CTLCOLORLISTBOX, (uint64_t)dc, (int64_t)l), (int64_t)qw_get_sys_color_brush(COLOR_WINDOW));
    qw_release_dc(l, dc);
    // A Label without an edge leaves its colours to its class; with one its edge is drawn on the
    // form when it asks. A Simple Combo takes its BCol and FCol.
    run({u"'F.N'⎕WC'Static' (90 10) (20 60)", u"'F.R'⎕WC'Label' 'r' (120 10) (20 60) ('EdgeStyle' 'Plinth')",
         u"'F.C'⎕WC'Combo' ('Items' ('a' 'b')) ('Posn' 150 10) ('Size' 60 80) ('Style' 'Simple') ('BCol' 0 255 0) ('FCol' 0 0 255)"});
    QwHwnd n = window_of(u"F.N"), rl = window_of(u"F.R"), c = window_of(u"F.C");
    dc = qw_get_dc(n);
    EXPECT_EQ(qw_send(f, WM_CTLCOLORSTATIC, (uint64_t)dc, (int64_t)n), 0);
    qw_release_dc(n, dc);
    QwHdc fdc = qw_get_dc(f);
    QwRect blank{0, 0, 300, 200};
    QwGdiObj white = qw_create_solid_brush(0xFFFFFF);
    qw_fill_rect(fdc, &blank, white);
    qw_delete_object(white);
    dc = qw_get_dc(rl);
    EXPECT_NE(qw_send(f, WM_CTLCOLORSTATIC, (uint64_t)dc, (int64_t)rl), 0);
    qw_release_dc(rl, dc);
    EXPECT_EQ(qwt_dc_pixel(fdc, 9, 125), qw_get_sys_color(COLOR_BTNHIGHLIGHT)) << "the Label's plinth drawn on its form";
    qw_release_dc(f, fdc);
    dc = qw_get_dc(c);
    EXPECT_NE(qw_send(f, WM_CTLCOLOREDIT, (uint64_t)dc, (int64_t)c), 0);
    EXPECT_EQ(qw_get_text_color(dc), (QwColor)QW_RGB(0, 0, 255));
    qw_release_dc(c, dc);
    QwHwnd stranger = qw_create_window(0, u"STATIC", u"", WS_CHILD, 0, 0, 10, 10, f, 0, 0);
    dc = qw_get_dc(stranger);
    EXPECT_EQ(qw_send(f, WM_CTLCOLORSTATIC, (uint64_t)dc, (int64_t)stranger), qw_def_window_proc(f, WM_CTLCOLORSTATIC, (uint64_t)dc, (int64_t)stranger));
    qw_release_dc(stranger, dc);
    qw_destroy_window(stranger);
}

// The system menu opened on a Form enables Move, Minimize, Maximize and Size as the Form
// allows; a Form without MinButton lacks Minimize or has it greyed.
TEST_F(GuiFormProc, TheSystemMenuFollowsTheForm) {
    run({u"'F'⎕WC'Form' 'M' (10 10) (200 300) ('Coord' 'Pixel') ('MinButton' 0) ('Moveable' 1)"});
    QwHwnd f = window_of(u"F");
    QwMenu m = qw_get_system_menu(f, false);
    ASSERT_TRUE(m);
    qw_send(f, WM_INITMENUPOPUP, (uint64_t)m, 1 << 16);
    uint32_t min = qw_get_menu_state(m, SC_MINIMIZE, MF_BYCOMMAND);
    EXPECT_TRUE(min == 0xFFFFFFFFu || (min & MF_GRAYED)) << min;
    EXPECT_FALSE(qw_get_menu_state(m, SC_MOVE, MF_BYCOMMAND) & MF_GRAYED);
}

// The user's move (SC_MOVE, the driver's drag) raises Configure with the new position; a
// callback answering 0 leaves the window where it was; a Form that is not Moveable does not
// begin the loop.
TEST_F(GuiFormProc, TheUsersMoveRaisesConfigure) {
    run({FORM, u"'F'⎕WS'Event' 'Configure' 1"});
    QwHwnd f = window_of(u"F");
    qw_send(f, WM_SYSCOMMAND, SC_MOVE, 0);
    ASSERT_TRUE(qwt_size_drag(15, 5));
    EXPECT_EQ(run({u"⊢⎕DQ'F'", u"'F'⎕WG'Posn'"}), " F  Configure  15 25 200 300\n15 25\n");
    run({u"keep←{0}", u"'F'⎕WS'Event' 'Configure' 'keep'"});
    QwRect before, after;
    qw_get_window_rect(f, &before);
    qw_send(f, WM_SYSCOMMAND, SC_MOVE, 0);
    ASSERT_TRUE(qwt_size_drag(30, 30));
    qw_get_window_rect(f, &after);
    EXPECT_EQ(after.left, before.left);
    EXPECT_EQ(after.top, before.top);
    EXPECT_EQ(gui_user_moving, 0u);
    run({u"'F'⎕WS'Moveable' 0"});
    qw_send(f, WM_SYSCOMMAND, SC_MOVE, 0);
    EXPECT_FALSE(qwt_sizing(nullptr, nullptr, nullptr));
}

// Activation gives the focus back to the window that had it when the form was left, unless a
// click on one of its children activated it; the container's GotFocus carries the window that
// lost the focus; focus from a trace window raises none and query 2152 answers it once.
TEST_F(GuiFormProc, ActivationAndTheFocusOfContainers) {
    run({FORM, u"'F.E'⎕WC'Edit' '' (10 10) (20 80)", u"'F.B'⎕WC'Button' 'B' (40 10) (24 80)",
         u"'G'⎕WC'Form' 'G' (300 10) (100 100) ('Coord' 'Pixel')"});
    QwHwnd f = window_of(u"F"), e = window_of(u"F.E"), g = window_of(u"G");
    qw_set_active_window(f);
    qw_set_focus(e);
    qw_set_active_window(g);
    qw_set_focus(g);
    qw_set_active_window(f);  // by the keyboard
    EXPECT_EQ(qw_get_focus(), e);
    qw_set_active_window(g);
    qw_set_focus(g);
    ASSERT_TRUE(qwt_click_activate(window_of(u"F.B"), 5, 5));  // a click on a child
    EXPECT_EQ(qw_get_focus(), g);
    qw_set_active_window(g);
    ASSERT_TRUE(qwt_click_activate(f, 250, 150));  // a click on the form itself
    EXPECT_EQ(qw_get_focus(), e);

    run({u"'F'⎕WS'Event' 'GotFocus' 1"});
    qw_set_focus(f);
    EXPECT_EQ(run({u"⊢⎕DQ'F'"}), " F  GotFocus  F.E \n");
    static QwHwnd tracer;
    tracer = g;
    gui_trace_window_hook = [](uint64_t w) { return (QwHwnd)w == tracer; };
    qw_set_focus(g);
    qw_set_focus(f);
    gui_trace_window_hook = nullptr;
    EXPECT_FALSE(gui_queue_holds(*gui_running_queue(), index_of(u"F"), 40));
    EXPECT_EQ(qw_send(f, FORMPROC_MSG_TRACE_FOCUS, 0, 0), 1);
    EXPECT_EQ(qw_send(f, FORMPROC_MSG_TRACE_FOCUS, 0, 0), 0);
    // 2129 gives the focus to the first focusable child.
    qw_send(f, FORMPROC_MSG_FOCUS_FIRST, 0, 0);
    EXPECT_EQ(qw_get_focus(), e);
}

}  // namespace

namespace {

// The mouse on a Form: MouseDown, MouseUp and MouseDblClick with the point in client
// coordinates; Help with y, x and whether F1 was down on the child under the point that binds
// it; the bars' hit tests.
TEST_F(GuiFormProc, MouseHelpAndHitTestsOfContainers) {
    run({FORM + u" ('Event' ('MouseDown' 1) ('MouseUp' 1) ('MouseDblClick' 1))"});
    QwHwnd f = window_of(u"F");
    ASSERT_TRUE(qwt_click(f, 40, 30));
    EXPECT_EQ(run({u"⊢⎕DQ'F'", u"⊢⎕DQ'F'"}), " F  MouseDown  30 40 1 0\n F  MouseUp  30 40 1 0\n");
    qw_post(f, WM_LBUTTONDBLCLK, MK_LBUTTON, 50 | 60 << 16);
    EXPECT_EQ(run({u"⊢⎕DQ'F'"}), " F  MouseDblClick  60 50 1 0\n");

    run({u"'F.B'⎕WC'Button' 'B' (100 100) (30 60) ('Event' 'Help' 1)", u"'F'⎕WS'Event' 'Help' 1"});
    QwHelpInfo info{sizeof(QwHelpInfo), 1, 0, f, 0, {0, 0}};
    info.mouse = QwPoint{110, 105};
    qw_client_to_screen(f, &info.mouse);
    qw_send(f, WM_HELP, 0, (int64_t)(intptr_t)&info);
    EXPECT_EQ(run({u"⊢⎕DQ'F'"}), " F.B  Help  105 110 0\n");
    qwt_set_key_state(0x70, (int16_t)0x8000);
    qw_send(f, WM_HELP, 0, (int64_t)(intptr_t)&info);
    qwt_set_key_state(0x70, 0);
    EXPECT_EQ(run({u"⊢⎕DQ'F'"}), " F  Help  105 110 1\n");

    run({u"'F.T'⎕WC'ToolBar'", u"'F.S'⎕WC'StatusBar'", u"'F.G'⎕WC'Group' '' (10 10) (50 50)"});
    uint8_t *bar = gui_object_find(index_of(u"F.T"));  // a bar the docking code made Moveable
    gui_rec_set_u32(bar, GREC_FLAGS, gui_rec_flags(bar) | GF_MOVEABLE);
    auto hit = [&](const char16_t *name) {
        QwRect r;
        qw_get_window_rect(window_of(name), &r);
        return qw_send(window_of(name), WM_NCHITTEST, 0, (int64_t)(uint16_t)(r.left + 3) | (int64_t)(uint16_t)(r.top + 3) << 16);
    };
    EXPECT_EQ(hit(u"F.T"), HTCAPTION);
    EXPECT_EQ(hit(u"F.S"), HTCLIENT);
    EXPECT_NE(hit(u"F.G"), HTCAPTION);
}

// Commands from controls: a child window of another program's class has its command sent
// back to it; a ColorButton's chosen colour raises ColorChange and is stored when no callback
// decides; a Combo's drop-down runs DropDown at once.
TEST_F(GuiFormProc, CommandsOfForeignWindowsAndColourButtons) {
    run({FORM});
    QwHwnd f = window_of(u"F");
    static int foreign_commands;
    foreign_commands = 0;
    QwClassInfo wc{u"OtherMakersThing", [](QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) -> int64_t {
        if (msg == WM_COMMAND) foreign_commands++;
        return qw_def_window_proc(h, msg, wp, lp);
    }, 0, 0};
    qw_register_class(&wc);
    QwHwnd other = qw_create_window(0, u"OtherMakersThing", u"", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, f, 0, 0);
    ASSERT_TRUE(other);
    EXPECT_EQ(qw_send(f, WM_COMMAND, 0x7777, (int64_t)other), 0);
    EXPECT_EQ(foreign_commands, 1);
    qw_destroy_window(other);
    qw_unregister_class(u"OtherMakersThing");

    run({u"'F.C'⎕WC'ColorButton' ('Posn' 10 10)"});
    QwColor red = 0x0000FF;
    EXPECT_EQ(qw_send(f, 9728, index_of(u"F.C"), (int64_t)(intptr_t)&red), 0);
    EXPECT_EQ(run({u"'F.C'⎕WG'CurrentColor'"}), "255 0 0\n");
    run({u"'F.C'⎕WS'Event' 'ColorChange' 1"});
    QwColor blue = 0xFF0000;
    EXPECT_EQ(qw_send(f, 9728, index_of(u"F.C"), (int64_t)(intptr_t)&blue), 1);
    EXPECT_EQ(run({u"⊢⎕DQ'F'", u"'F.C'⎕WG'CurrentColor'"}), " F.C  ColorChange  0 0 255 \n255 0 0\n");

    run({u"n←0", u"drop←{n+←1 ⋄ 1}", u"'F.K'⎕WC'Combo' ('a' 'b') '' (40 10) (24 80) ('Event' 'DropDown' 'drop')"});
    qw_send(f, WM_COMMAND, (uint64_t)index_of(u"F.K") | (uint64_t)FORMPROC_CBN_DROPDOWN << 16, (int64_t)window_of(u"F.K"));
    EXPECT_EQ(run({u"n"}), "1\n") << "run at once";
}

}  // namespace

namespace {

// An MDIClient switching its children: MDIDeactivate on the child left and MDIActivate on the
// one activated, each naming the other; maximising a child raises StateChange 2 and a callback
// answering 0 keeps it normal; hiding the active child activates the next.
TEST_F(GuiFormProc, MdiChildrenRaiseActivationAndStateEvents) {
    run({FORM, u"'F.M'⎕WC'MDIClient'", u"'F.M.A'⎕WC'SubForm' ('Posn' 0 0) ('Size' 50 80)",
         u"'F.M.B'⎕WC'SubForm' ('Posn' 10 10) ('Size' 50 80)"});
    QwHwnd client = window_of(u"F.M"), a = window_of(u"F.M.A"), b = window_of(u"F.M.B");
    qw_send(client, WM_MDIACTIVATE, (uint64_t)a, 0);
    run({u"'F.M.A'⎕WS'Event' ('MDIActivate' 1) ('MDIDeactivate' 1)",
         u"'F.M.B'⎕WS'Event' ('MDIActivate' 1) ('MDIDeactivate' 1)"});
    qw_send(client, WM_MDIACTIVATE, (uint64_t)b, 0);
    EXPECT_EQ((QwHwnd)qw_send(client, WM_MDIGETACTIVE, 0, 0), b);
    EXPECT_EQ(run({u"⊢⎕DQ'F'", u"⊢⎕DQ'F'"}), " F.M.A  MDIDeactivate  F.M.B \n F.M.B  MDIActivate  F.M.A \n");
    EXPECT_EQ(wprop_get(a, WPROP_PENDING_SHOW) | wprop_get(b, WPROP_PENDING_SHOW), 0u) << "the switch's reasons go";

    run({u"keep←{0}", u"'F.M.B'⎕WS'Event' 'StateChange' 'keep'", u"'F.T'⎕WC'Timer' ('Interval' 50) ('Event' 'Timer' 1)"});
    qw_send(b, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    EXPECT_EQ(run({u"⊃1↓⎕DQ'F'", u"'F.M.B'⎕WG'State'"}), "Timer\n0\n");
    EXPECT_FALSE(qw_is_zoomed(b));
    // The menu button of a maximised child restores it, raising StateChange 0 first.
    run({u"'F.M.B'⎕WS'Event' 'StateChange' 1", u"'F.M.B'⎕WS'State' 2"});
    ASSERT_TRUE(qw_is_zoomed(b));
    EXPECT_EQ(qw_send(b, WM_SYSCOMMAND, SC_MOUSEMENU, 0), 0);
    EXPECT_EQ(run({u"⊢m←⎕DQ'F'", u"2⎕NQ m", u"'F.M.B'⎕WG'State'"}), " F.M.B  StateChange  0\n1\n0\n");
    EXPECT_FALSE(qw_is_zoomed(b));
    // What the procedure leaves goes to the MDI child's default handling: the next child.
    ASSERT_EQ((QwHwnd)qw_send(client, WM_MDIGETACTIVE, 0, 0), b);
    qw_send(b, WM_SYSCOMMAND, SC_NEXTWINDOW, 0);
    EXPECT_EQ((QwHwnd)qw_send(client, WM_MDIGETACTIVE, 0, 0), a);
    qw_send(client, WM_MDIACTIVATE, (uint64_t)b, 0);
    // Hiding the active child makes the client activate the next one.
    run({u"'F.M.B'⎕WS'Visible' 0"});
    EXPECT_EQ((QwHwnd)qw_send(client, WM_MDIGETACTIVE, 0, 0), a);
}

}  // namespace

namespace {

// Backgrounds: 2165 paints the BCol into its rectangle only; a minimised window erases
// nothing. The caption copied on request (5187); the system colours' change told to every
// window object below the form (2175); the split code's notices answered by the form.
TEST_F(GuiFormProc, BackgroundsCaptionAndColourNotes) {
    run({FORM + u" ('BCol' (255 0 0))", u"'F.B'⎕WC'Button' 'B' (100 100) (24 60)"});
    QwHwnd f = window_of(u"F");
    QwHdc dc = qw_get_dc(f);
    ASSERT_TRUE(dc);
    QwRect all{0, 0, 300, 200}, part{10, 10, 20, 20};
    QwGdiObj white = qw_create_solid_brush(0xFFFFFF);
    qw_fill_rect(dc, &all, white);
    EXPECT_EQ(qw_send(f, 2165, (uint64_t)dc, (int64_t)(intptr_t)&part), 0);
    EXPECT_EQ(qwt_dc_pixel(dc, 15, 15), (QwColor)0x0000FF);
    EXPECT_EQ(qwt_dc_pixel(dc, 30, 30), (QwColor)0xFFFFFF);
    qw_delete_object(white);
    run({u"'F'⎕WS'State' 1"});
    EXPECT_EQ(qw_send(f, WM_ERASEBKGND, (uint64_t)dc, 0), 0);
    qw_release_dc(f, dc);

    char16_t caption[16] = {};
    EXPECT_EQ(qw_send(f, 5187, 16, (int64_t)(intptr_t)caption), 1);
    EXPECT_EQ(std::u16string(caption), u"Commands");

    static int notes;
    static QwWndProc button_proc;
    notes = 0;
    QwHwnd b = window_of(u"F.B");
    button_proc = (QwWndProc)qw_get_window_long(b, GWL_WNDPROC);
    qw_set_window_long(b, GWL_WNDPROC, (int64_t)(intptr_t)+[](QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) -> int64_t {
        if (msg == 2175) notes++;
        return qw_call_window_proc(button_proc, h, msg, wp, lp);
    });
    qw_send(f, WM_SYSCOLORCHANGE, 0, 0);
    EXPECT_EQ(notes, 1);
    qw_set_window_long(b, GWL_WNDPROC, (int64_t)(intptr_t)button_proc);

    // The split code asks the form for the area its panes share (3031): the client area.
    run({u"'F'⎕WS'State' 0"});
    QwRect area{}, client;
    qw_send(f, 3031, 0, (int64_t)(intptr_t)&area);
    qw_get_client_rect(f, &client);
    EXPECT_EQ(area.right, client.right);
    EXPECT_EQ(area.bottom, client.bottom);
}

// The GUI's numbered requests to a container: the focus taken (2145), the docking word's bits
// (2227 asks bit 18, 5189 sets the caption bit), a window shown by the docking code made Visible
// (5120), a menu bar installed (5129), the focus moved on (5157), DockCancel run at once (3127),
// DockEnd queued on a placement (5193) naming the parent twice; the registered custom message
// raises its event.
TEST_F(GuiFormProc, NumberedRequestsOfContainers) {
    run({FORM + u" ('Event' 'DockEnd' 1)", u"'F.A'⎕WC'Button' 'A' (10 10) (24 80)",
         u"'F.B'⎕WC'Button' 'B' (40 10) (24 80)", u"n←0", u"cancel←{n⊢←n+1}",
         u"'F'⎕WS'Event' 'DockCancel' 'cancel'"});
    QwHwnd f = window_of(u"F");
    uint8_t *r = gui_object_find(index_of(u"F"));
    qw_set_focus(window_of(u"F.A"));
    EXPECT_EQ(qw_send(f, 2145, 0, 0), 0);
    EXPECT_EQ(qw_get_focus(), f);

    EXPECT_EQ(qw_send(f, 2227, 0, 0), 0);
    gui_rec_set_u32(r, GREC_DOCK_FLAGS, gui_rec_u32(r, GREC_DOCK_FLAGS) | 0x40000);
    EXPECT_EQ(qw_send(f, 2227, 0, 0), 1);
    qw_send(f, 5189, 0, 1);
    EXPECT_TRUE(gui_rec_u32(r, GREC_DOCK_FLAGS) & GDK_SHOW_CAPTION);
    qw_send(f, 5189, 0, 0);
    EXPECT_FALSE(gui_rec_u32(r, GREC_DOCK_FLAGS) & GDK_SHOW_CAPTION);

    gui_rec_set_u32(r, GREC_FLAGS, gui_rec_flags(r) & ~GF_VISIBLE);
    EXPECT_EQ(qw_send(f, 5120, 7, 0), 0) << "wParam is the docking code's token, never read as an address";
    EXPECT_TRUE(gui_rec_flags(r) & GF_VISIBLE);

    QwMenu menu = qw_create_menu();
    qw_append_menu(menu, MF_STRING, 100, u"File");
    EXPECT_EQ(qw_send(f, 5129, 0, (int64_t)menu), 1);
    EXPECT_EQ(qw_get_menu(f), menu);
    qw_set_menu(f, 0);
    qw_destroy_menu(menu);

    qw_set_focus(window_of(u"F.A"));
    EXPECT_EQ(qw_send(f, 5157, 0, 0), 1);
    EXPECT_NE(qw_get_focus(), f) << "a child took the focus";

    EXPECT_EQ(qw_send(f, 3127, 0, 0), 0);
    EXPECT_EQ(run({u"n"}), "1\n");
    EXPECT_EQ(run({u"'F.S'⎕WC'SubForm' '' (100 10) (50 50) ('Event' 'DockEnd' 1)", u"⎕NC'F.S'"}), "9\n");
    EXPECT_EQ(qw_send(window_of(u"F.S"), 5193, 0, 0), 0);
    EXPECT_EQ(run({u"⊢⎕DQ'F'"}), " F.S  DockEnd  F  F  1\n") << "the parent twice and that the window has one";

    run({u"'F'⎕WS'Event' 'QuorvaCustomMessage1' 1"});
    EXPECT_EQ(qw_send(f, gui_custom_message(), 5, 6), 1);
    EXPECT_EQ(run({u"⊢⎕DQ'F'"}), " F  QuorvaCustomMessage1  5 6\n");
}

// Made, shown, and told of a new font: a Form of border setting 2 keeps only what it can do in
// its system menu; showing a hidden Form posts its keyboard cues' state (0x30003); a font
// change reaches every object below through the hosting hook.
TEST_F(GuiFormProc, CreationShowingAndTheAmbientFont) {
    run({FORM + u" ('Border' 2) ('MinButton' 0) ('MaxButton' 0) ('Visible' 0)", u"'F.B'⎕WC'Button' 'B' (10 10) (24 80)"});
    QwHwnd f = window_of(u"F");
    QwMenu m = qw_get_system_menu(f, false);
    ASSERT_TRUE(m);
    bool minimise = false;
    for (int i = 0; i < qw_get_menu_item_count(m); i++) minimise |= qw_get_menu_item_id(m, i) == SC_MINIMIZE;
    EXPECT_FALSE(minimise);
    // Its EdgeStyle is Dialog: the frame is painted raised over the default painting, and again
    // when the activation changes the caption.
    auto corner = [&] {
        QwRect box;
        qw_get_window_rect(f, &box);
        QwHdc dc = qw_get_window_dc(f);
        QwColor c = qwt_dc_pixel(dc, qw_rect_width(box) - 1, qw_rect_height(box) - 1);
        qw_release_dc(f, dc);
        return c;
    };
    qw_send(f, WM_NCPAINT, 1, 0);
    EXPECT_EQ(corner(), qw_get_sys_color(COLOR_3DDKSHADOW));
    QwHdc wdc = qw_get_window_dc(f);
    QwRect all{0, 0, 1000, 1000};
    QwGdiObj white = qw_create_solid_brush(0xFFFFFF);
    qw_fill_rect(wdc, &all, white);
    qw_delete_object(white);
    qw_release_dc(f, wdc);
    EXPECT_EQ(qw_send(f, WM_NCACTIVATE, 1, 0), 1);
    EXPECT_EQ(corner(), qw_get_sys_color(COLOR_3DDKSHADOW));

    QwMsg drop;
    while (qw_peek(&drop, f, WM_CHANGEUISTATE, WM_CHANGEUISTATE, PM_REMOVE)) {}
    run({u"'F'⎕WS'Visible' 1"});
    QwMsg cue;
    ASSERT_TRUE(qw_peek(&cue, f, WM_CHANGEUISTATE, WM_CHANGEUISTATE, PM_REMOVE));
    EXPECT_EQ(cue.wparam, 0x30003u);

    static std::vector<std::pair<Word, int32_t>> told;
    told.clear();
    gui_ambient_changed_hook = [](Word i, int32_t dispid) { told.push_back({i, dispid}); };
    qw_send(f, WM_SETFONT, 0, 0);
    gui_ambient_changed_hook = nullptr;
    std::vector<std::pair<Word, int32_t>> want{{index_of(u"F"), -703}, {index_of(u"F.B"), -703}};
    EXPECT_EQ(told, want);
}

// An EdgeStyle is the frame's own: the window takes it from its client area (WM_NCCALCSIZE),
// paints it there (WM_NCPAINT), and the Posn and Size, the client area and the Configure
// rectangle all leave it out. A bordered SubForm adds its one-pixel frame in the window-frame
// colour.
TEST_F(GuiFormProc, FramesTakeTheirEdgeFromTheClientArea) {
    run({FORM + u" ('EdgeStyle' 'Recess') ('Event' 'Configure' 1)",
         u"'F.S'⎕WC'SubForm' '' (20 30) (100 120) ('EdgeStyle' 'Groove') ('BCol' (0 0 255))",
         u"'F.L'⎕WC'SubForm' '' (20 200) (40 40) ('Border' 1) ('Sizeable' 0) ('BCol' (0 255 0))"});
    QwHwnd s = window_of(u"F.S");
    QwRect client;
    qw_get_client_rect(s, &client);
    QwRect outer = gui_window_rect_in(window_of(u"F"), s);
    EXPECT_EQ(client.right, 120);
    EXPECT_EQ(client.bottom, 100);
    EXPECT_EQ(qw_rect_width(outer) - client.right, 4) << "two pixels of the groove on each side";
    EXPECT_EQ(outer.left, 28);
    EXPECT_EQ(run({u"'F.S'⎕WG'Posn' 'Size'"}), " 20 30  100 120 \n");
    qw_nc_invalidate(s);
    qw_invalidate_rect(s, nullptr, true);
    qw_update_window(s);
    QwHdc dc = qw_get_window_dc(s);
    ASSERT_TRUE(dc);
    EXPECT_EQ(qwt_dc_pixel(dc, 0, 0), qw_get_sys_color(COLOR_BTNSHADOW)) << "the groove's outer shadow";
    EXPECT_EQ(qwt_dc_pixel(dc, 1, 1), qw_get_sys_color(COLOR_BTNHIGHLIGHT)) << "and its inner highlight";
    EXPECT_EQ(qwt_dc_pixel(dc, 10, 10), (QwColor)0xFF0000) << "the client area in its BCol";
    qw_release_dc(s, dc);

    QwHwnd l = window_of(u"F.L");
    qw_nc_invalidate(l);
    qw_invalidate_rect(l, nullptr, true);
    qw_update_window(l);
    dc = qw_get_window_dc(l);
    QwRect lc;
    qw_get_client_rect(l, &lc);
    QwPoint o = qw_client_origin(l);
    EXPECT_EQ(o.x, 1);
    EXPECT_EQ(lc.right, 40);
    EXPECT_EQ(run({u"'F.L'⎕WG'Size'"}), "40 40\n");
    EXPECT_EQ(qwt_dc_pixel(dc, o.x - 1, o.y + 5), qw_get_sys_color(COLOR_WINDOWFRAME)) << "the one-pixel frame";
    EXPECT_EQ(qwt_dc_pixel(dc, o.x, o.y + 5), (QwColor)0x00FF00);
    qw_release_dc(l, dc);

    // The user sizes the Form: its Configure rectangle is the area inside the edge, as its
    // Posn and Size are.
    QwHwnd f = window_of(u"F");
    qw_send(f, WM_SYSCOMMAND, SC_SIZE | WMSZ_BOTTOMRIGHT, 0);
    ASSERT_TRUE(qwt_size_drag(40, 20));
    EXPECT_EQ(run({u"⊢⎕DQ'F'"}), " F  Configure  10 10 220 340\n");
    QwRect fc;
    qw_get_client_rect(f, &fc);
    EXPECT_EQ(fc.right, 340);
    EXPECT_EQ(fc.bottom, 220);
}

// A ToolBar docked at the top of the Session: a press on its sizing edge hands the Session the
// rows the bar may take (1536: the count, the moving edge, the row positions); the end (1537)
// moves the bar's bottom to the chosen row and tells the Session (1538).
TEST_F(GuiFormProc, TheSessionsBarsAreSizedByRows) {
    run({FORM, u"'F.T'⎕WC'ToolBar' ('Align' 'Top')", u"'F.T.B'⎕WC'Button' 'B' (0 0) (20 40)",
         u"'F.T.C'⎕WC'Button' 'C' (26 0) (20 40)"});
    QwHwnd f = window_of(u"F"), t = window_of(u"F.T");
    uint8_t *form = gui_object_find(index_of(u"F")), *bar = gui_object_find(index_of(u"F.T"));
    gui_rec_set_u32(bar, GREC_FLAGS, gui_rec_flags(bar) | GF_SIZEABLE);
    static std::vector<int32_t> rows;
    static std::vector<uint32_t> heard;
    static QwWndProc form_proc;
    rows.clear(), heard.clear();
    form_proc = (QwWndProc)qw_get_window_long(f, GWL_WNDPROC);
    qw_set_window_long(f, GWL_WNDPROC, (int64_t)(intptr_t)+[](QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) -> int64_t {
        if (msg == 1536 || msg == 1538) heard.push_back(msg);
        if (msg == 1536) {
            const int32_t *list = (const int32_t *)(intptr_t)lp;
            rows.assign(list, list + list[0] + 1);
        }
        return qw_call_window_proc(form_proc, h, msg, wp, lp);
    });
    form[GREC_CLASS] = GC_SESSION;  // the bar's parent stands for the Session
    QwRect box = gui_window_rect_in(f, t);
    qw_send(t, WM_NCLBUTTONDOWN, HTBOTTOM, 0);
    form[GREC_CLASS] = GC_FORM;
    // The children's box is 46 high, 50 with the bar's margin: two rows of 20 (and 4), below
    // twice the bar's one-pixel edge.
    std::vector<int32_t> want{4, box.bottom - 4, box.top, box.top + 26, box.top + 50};
    EXPECT_EQ(rows, want);
    form[GREC_CLASS] = GC_SESSION;
    EXPECT_EQ(qw_send(t, 1537, 0, box.top + 50), 1);
    form[GREC_CLASS] = GC_FORM;
    EXPECT_EQ(gui_window_rect_in(f, t).bottom, box.top + 54) << "the bar's bottom below the second row";
    EXPECT_EQ(heard, (std::vector<uint32_t>{1536, 1538}));
    qw_set_window_long(f, GWL_WNDPROC, (int64_t)(intptr_t)form_proc);
}

// A Group under visual styles (qwin's recording theme): its erase shows its parent's themed
// background first, its painting is the BUTTON class's with the Group's drawn children over it.
TEST_F(GuiFormProc, AThemedGroupPaintsThroughItsClass) {
    theme_close_all();
    qwt_theme_recording(true);
    theme_visual_styles = 1;
    run({FORM, u"'F.G'⎕WC'Group' 'G' (10 10) (100 200)",
         u"'F.G.P'⎕WC'Poly' ((20 20 60)(20 80 50)) ('FCol' (255 0 0))"});
    QwHwnd g = window_of(u"F.G");
    ASSERT_TRUE(theme_handle(THEME_BUTTON, g));
    QwHdc dc = qw_get_dc(g);
    size_t mark = qw_display_list(g).size();
    EXPECT_NE(qw_send(g, WM_ERASEBKGND, (uint64_t)dc, 0), 0);
    qw_release_dc(g, dc);
    const std::vector<QwDraw> &erased = qw_display_list(g);
    bool parent_background = false;
    for (size_t i = mark; i < erased.size(); i++)
        parent_background |= erased[i].kind == QW_DRAW_THEME && erased[i].rop == QW_THEME_PARENT_BACKGROUND;
    EXPECT_TRUE(parent_background);

    qw_invalidate_rect(g, nullptr, false);
    mark = qw_display_list(g).size();
    qw_update_window(g);
    const std::vector<QwDraw> &painted = qw_display_list(g);
    bool red = false;
    for (size_t i = mark; i < painted.size(); i++) red |= painted[i].kind == QW_DRAW_SHAPE && painted[i].colors[0] == 0x0000FF;
    EXPECT_TRUE(red) << "the Poly drawn on the themed Group";
    QwRect left;
    EXPECT_FALSE(qw_get_update_rect(g, &left)) << "the window is left valid";
    theme_close_all();
    qwt_theme_recording(false);
    theme_visual_styles = -1;
}

// A Form holding the focus hears its keys through the GUI's key handler: KeyPress is raised on
// it.
TEST_F(GuiFormProc, AFormWithTheFocusRaisesKeyPress) {
    run({FORM + u" ('Event' 'KeyPress' 1)"});
    QwHwnd f = window_of(u"F");
    qw_set_focus(f);
    ASSERT_TRUE(qwt_key(f, 0x74, 0));  // F5
    qwt_pump();
    EXPECT_EQ(run({u"⊢⎕DQ'F'"}), " F  KeyPress  F5  0 116 0\n");
}

}  // namespace

namespace {

// A right click on a Form: ContextMenu once, even when a MouseUp callback lets its default run
// afterwards; on the caption FrameContextMenu; Shift+F10 at the pointer.
TEST_F(GuiFormProc, RightClicksAndTheKeyboardAskForContextMenus) {
    run({FORM + u" ('Event' ('ContextMenu' 1) ('FrameContextMenu' 1))", u"up←{1}", u"'F'⎕WS'Event' 'MouseUp' 'up'",
         u"'F.E'⎕WC'Edit' '' (10 10) (20 80)"});
    QwHwnd f = window_of(u"F");
    qw_post(f, WM_RBUTTONDOWN, MK_RBUTTON, 40 | 30 << 16);
    qw_post(f, WM_RBUTTONUP, 0, 40 | 30 << 16);
    qwt_pump();
    EXPECT_EQ(run({u"⊢⎕DQ'F'"}), " F  ContextMenu  F  30 40\n");
    EXPECT_FALSE(gui_queue_holds(*gui_running_queue(), index_of(u"F"), 410)) << "asked once";

    QwRect box;
    qw_get_window_rect(f, &box);
    QwPoint caption{box.left + 60, box.top + 5};
    ASSERT_EQ(qw_send(f, WM_NCHITTEST, 0, (int64_t)(uint16_t)caption.x | (int64_t)(uint16_t)caption.y << 16), HTCAPTION);
    qw_send(f, WM_CONTEXTMENU, (uint64_t)f, (int64_t)(uint16_t)caption.x | (int64_t)(uint16_t)caption.y << 16);
    QwPoint at = caption;
    qw_screen_to_client(f, &at);
    EXPECT_EQ(run({u"⊢⎕DQ'F'"}), " F  FrameContextMenu  F  " + std::to_string(at.y).replace(0, at.y < 0, "¯") + " " +
                                     std::to_string(at.x) + "\n");

    QwPoint pointer{150, 100};
    qw_client_to_screen(f, &pointer);
    qw_set_cursor_pos(pointer.x, pointer.y);
    qw_send(f, WM_CONTEXTMENU, (uint64_t)f, -1);  // what Shift+F10 asks
    EXPECT_EQ(run({u"⊢⎕DQ'F'"}), " F  ContextMenu  F  100 150\n");
}

// Scroll requests of a Form's own bar and of its children: VScroll with the code and the
// position it leads to, moved by the default; a refusing callback stops it; SB_TOP goes to the
// minimum; the Form's thumb drag runs its callback at once; an MDIClient and an UpDown raise
// nothing.
TEST_F(GuiFormProc, ScrollRequestsOfAFormsOwnBarAndOfOtherWindows) {
    run({FORM + u" ('VScroll' ¯1) ('Range' 50 60) ('Event' 'VScroll' 1)"});
    QwHwnd f = window_of(u"F");
    qw_send(f, WM_VSCROLL, SB_LINEDOWN, 0);
    EXPECT_EQ(run({u"m←⎕DQ'F'", u"m", u"'F'⎕WG'Thumb'", u"r←2⎕NQ m", u"'F'⎕WG'Thumb'"}),
              " F  VScroll  1 2\n1 1\n2 1\n");
    run({u"no←{0}", u"'F'⎕WS'Event' 'VScroll' 'no'"});
    qw_send(f, WM_VSCROLL, SB_PAGEDOWN, 0);
    EXPECT_EQ(run({u"'F'⎕WG'Thumb'"}), "2 1\n") << "refused";
    EXPECT_FALSE(gui_queue_holds(*gui_running_queue(), index_of(u"F"), 38)) << "its callback has had its say";
    run({u"'F'⎕WS'Event' 'VScroll' 0"});
    qw_send(f, WM_VSCROLL, SB_BOTTOM, 0);
    EXPECT_EQ(run({u"'F'⎕WG'Thumb'"}), "50 1\n");
    qw_send(f, WM_VSCROLL, SB_TOP, 0);
    EXPECT_EQ(run({u"'F'⎕WG'Thumb'"}), "1 1\n");
    run({u"n←0", u"drag←{n⊢←3⊃⍵}", u"'F'⎕WS'Event' 'VThumbDrag' 'drag'"});
    qw_send(f, WM_VSCROLL, SB_THUMBTRACK | (12u << 16), 0);
    EXPECT_EQ(run({u"n"}), "12\n") << "run at once";

    run({u"'F.M'⎕WC'MDIClient' ('Event' ('VScroll' 1) ('HScroll' 1))", u"'F.U'⎕WC'UpDown' ('Event' 'Spin' 1)",
         u"'F'⎕WS'Event' 'VScroll' 1"});
    qw_send(window_of(u"F.M"), WM_VSCROLL, SB_LINEDOWN, 0);
    qw_send(f, WM_VSCROLL, SB_LINEDOWN, (int64_t)window_of(u"F.U"));
    for (const char16_t *name : {u"F", u"F.M", u"F.U"})
        for (int event : {37, 38, 39})
            EXPECT_FALSE(gui_queue_holds(*gui_running_queue(), index_of(name), event)) << (char)name[0] << event;
}

// Commands that change a control: typing into an Edit makes its text the Value; a Default
// button inside a disabled Group is not pressed by Enter's command.
TEST_F(GuiFormProc, TypedTextIsTheValueAndADisabledGroupKeepsItsDefaultButton) {
    run({FORM, u"'F.E'⎕WC'Edit' '' (10 10) (24 150)", u"'F.G'⎕WC'Group' 'G' (40 10) (100 200) ('Active' 0)",
         u"'F.G.OK'⎕WC'Button' 'OK' (20 10) (24 80) ('Default' 1) ('Event' 'Select' 1)"});
    ASSERT_TRUE(qwt_key(window_of(u"F.E"), 'A', u'a'));
    ASSERT_TRUE(qwt_key(window_of(u"F.E"), 'B', u'b'));
    qwt_pump();
    EXPECT_EQ(run({u"'F.E'⎕WG'Value'"}), "ab\n");
    EXPECT_EQ(gui_on_command(index_of(u"F"), window_of(u"F"), 1, 0), 1);
    EXPECT_FALSE(gui_queue_holds(*gui_running_queue(), index_of(u"F.G.OK"), 30));
    run({u"'F.G'⎕WS'Active' 1"});
    EXPECT_EQ(gui_on_command(index_of(u"F"), window_of(u"F"), 1, 0), 1);
    EXPECT_EQ(run({u"⊢⎕DQ'F'"}), " F.G.OK  Select \n");
}

// A Poly made in a Form is drawn by the Form's painting into its surface, and again when the
// Form is exposed after being covered; a Moveable StatusBar is dragged by its caption.
TEST_F(GuiFormProc, AFormPaintsItsDrawnChildrenAndAMoveableStatusBarIsDragged) {
    run({FORM, u"'F.P'⎕WC'Poly' ((20 20 60)(20 80 50)) ('FCol' (255 0 0)) ('FStyle' 0) ('FillCol' (255 0 0))"});
    QwHwnd f = window_of(u"F");
    auto red_shapes = [&] {
        qw_invalidate_rect(f, nullptr, true);
        size_t mark = qw_display_list(f).size();
        qw_update_window(f);
        const std::vector<QwDraw> &drawn = qw_display_list(f);
        int n = 0;
        for (size_t i = mark; i < drawn.size(); i++) n += drawn[i].kind == QW_DRAW_SHAPE && drawn[i].colors[0] == 0x0000FF;
        return n;
    };
    EXPECT_GT(red_shapes(), 0);
    // Covered (its pixels gone) and exposed: painted again.
    QwHdc dc = qw_get_dc(f);
    QwRect all{0, 0, 300, 200};
    QwGdiObj white = qw_create_solid_brush(0xFFFFFF);
    qw_fill_rect(dc, &all, white);
    qw_delete_object(white);
    EXPECT_EQ(qwt_dc_pixel(dc, 40, 40), (QwColor)0xFFFFFF);
    qw_release_dc(f, dc);
    qw_invalidate_rect(f, nullptr, true);
    qw_update_window(f);
    dc = qw_get_dc(f);
    EXPECT_EQ(qwt_dc_pixel(dc, 40, 40), (QwColor)0x0000FF) << "inside the filled triangle";
    qw_release_dc(f, dc);

    run({u"'F.S'⎕WC'StatusBar'"});
    uint8_t *bar = gui_object_find(index_of(u"F.S"));
    gui_rec_set_u32(bar, GREC_FLAGS, gui_rec_flags(bar) | GF_MOVEABLE);
    QwRect r;
    qw_get_window_rect(window_of(u"F.S"), &r);
    EXPECT_EQ(qw_send(window_of(u"F.S"), WM_NCHITTEST, 0, (int64_t)(uint16_t)(r.left + 20) | (int64_t)(uint16_t)(r.top + 8) << 16), HTCAPTION);
}

}  // namespace

namespace {

// The active MDI child's menu bar becomes its frame's, and the frame's own comes back for a
// child without one; a Form restored from minimised raises Configure.
TEST_F(GuiFormProc, TheActiveChildsMenuBarIsTheFramesAndARestoreConfigures) {
    run({FORM, u"'F.MB'⎕WC'MenuBar'", u"'F.MB.M'⎕WC'Menu' '&Frame'", u"'F.M'⎕WC'MDIClient'",
         u"'F.M.A'⎕WC'SubForm' ('Posn' 0 0) ('Size' 50 80)", u"'F.M.A.MB'⎕WC'MenuBar'",
         u"'F.M.A.MB.M'⎕WC'Menu' '&Child'", u"'F.M.B'⎕WC'SubForm' ('Posn' 10 10) ('Size' 50 80)"});
    QwHwnd f = window_of(u"F"), client = window_of(u"F.M");
    auto first_title = [&] {
        char16_t t[32] = {};
        QwMenu m = qw_get_menu(f);
        if (m) qw_get_menu_string(m, 0, t, 32, MF_BYPOSITION);
        return std::u16string(t);
    };
    qw_send(client, WM_MDIACTIVATE, (uint64_t)window_of(u"F.M.A"), 0);
    EXPECT_EQ(first_title(), u"&Child");
    qw_send(client, WM_MDIACTIVATE, (uint64_t)window_of(u"F.M.B"), 0);
    EXPECT_EQ(first_title(), u"&Frame");

    run({u"'G'⎕WC'Form' 'G' (300 10) (100 100) ('Coord' 'Pixel')", u"'G'⎕WS'State' 1",
         u"'G'⎕WS'Event' 'Configure' 1"});
    QwHwnd g = window_of(u"G");
    ASSERT_TRUE(qw_is_iconic(g));
    qw_send(g, WM_SYSCOMMAND, SC_RESTORE, 0);
    EXPECT_FALSE(qw_is_iconic(g));
    EXPECT_EQ(run({u"'G'⎕WG'State'"}), "0\n");
    EXPECT_TRUE(gui_queue_holds(*gui_running_queue(), index_of(u"G"), 31));
}

}  // namespace
