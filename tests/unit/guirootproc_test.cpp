// The Root's hidden window: its binding, closing from outside, the system's broadcasts as qwin's
// test driver makes them (display mode, colours, settings with the menu font), activation, menu
// commands and the end of a tracked popup, the clipboard-changed notice, the deferred GDI
// deletions and the MDI children's pending show states. Events are bound by ⎕WS and read back
// by ⎕DQ.
#include <gtest/gtest.h>

#include "guitest.h"
#include "gui/events/evqueue.h"
#include "gui/objlife.h"
#include "gui/events/forms.h"
#include "gui/props/scalarprops.h"
#include "gui/windows/focus.h"
#include "gui/windows/rootproc.h"
#include "gui/windows/winprops.h"
#include "gui/windows/winutil.h"
#include "host/draw/font.h"
#include "host/draw/gdi.h"
#include "host/draw/syscolor.h"
#include "host/window/msgloop.h"
#include "host/window/popupmenu.h"
#include "host/window/qwin_test.h"
#include "host/window/user.h"

namespace {

struct GuiRootProc : ::testing::Test {
    void SetUp() override {
        guitest_begin();
        root = (QwHwnd)hidden_parent_window();
    }
    void TearDown() override {
        root_menu_hooks = RootMenuHooks{};
        gui_tracked_popup = 0;
        guitest_end();
    }
    static std::string run(const std::vector<std::u16string> &lines) { return guitest_run(lines); }
    QwHwnd root = 0;
};

// The hidden window is the Root's: bound to object 1, its Timer objects still raise Timer.
TEST_F(GuiRootProc, TheHiddenWindowIsTheRoots) {
    EXPECT_EQ((QwWndProc)qw_get_window_long(root, GWL_WNDPROC), root_wndproc);
    EXPECT_EQ(root_window(), root);
    EXPECT_EQ(wprop_get(root, WPROP_OBJECT), (uint64_t)GUI_ROOT);
    run({u"'T'⎕WC'Timer' ('Interval' 10) ('Event' 'Timer' 1)"});
    EXPECT_EQ(run({u"⊃1↓⎕DQ'T'"}), "Timer\n");
}

int rootproc_viewer_rows = 0;
int rootproc_watch_raised(Word, int event, int mode) { return event == EV_TIMER && mode == 2; }
void rootproc_count_row(const GuiSpyRow &) { rootproc_viewer_rows++; }
int rootproc_queued_timers() {
    int k = 0;
    while (Word *r = qdq_next_event(0)) {
        k += (int)r[GER_EVENT] == EV_TIMER;
        Word w = ws_word(r);
        slot_release(&w);
    }
    return k;
}

// A Timer's interval in whole milliseconds of the clock (0 kills its timer, the interval kept
// in either case); its ticks raise Timer by the actions that queue, nothing for objects that are
// gone or not Active, only the viewer's report for an inactive one.
TEST_F(GuiRootProc, TimerObjectsTickByTheirRules) {
    qw_clock_set_virtual(true, 0);
    run({u"'T'⎕WC'Timer' ('Interval' 1000) ('Event' 'Timer' 1)"});
    Word t = guitest_index(u"T");
    rootproc_queued_timers();
    EXPECT_EQ(timer_object_set(t, 2.7), 1);
    EXPECT_EQ(run({u"'T'⎕WG'Interval'"}), "2\n");
    qw_clock_advance(10);
    qwt_pump();
    EXPECT_EQ(rootproc_queued_timers(), 1) << "periods that passed unseen merge into one tick";
    for (int i = 0; i < 3; i++) {
        qw_clock_advance(2);
        qwt_pump();
    }
    EXPECT_EQ(rootproc_queued_timers(), 3) << "one every 2 milliseconds";
    EXPECT_EQ(timer_object_set(t, 0), 1);
    EXPECT_FALSE(qw_kill_timer(root, t)) << "killed";
    EXPECT_EQ(run({u"'T'⎕WG'Interval'"}), "0\n");

    // The actions that queue, and those that do not.
    // The actions that queue (1, a callback, an expression, an asynchronous callback), and
    // those that do not.
    run({u"cb←{1}"});
    const struct {
        const char16_t *action;
        int queued;
    } actions[] = {{u"1", 1}, {u"'cb'", 1}, {u"'⍎0'", 1}, {u"'cb&'", 1}, {u"0", 0}, {u"¯1", 0}};
    for (const auto &a : actions) {
        run({u"'T'⎕WS'Event' 'Timer' " + std::u16string(a.action)});
        timer_object_tick(root, WM_TIMER, t, 0);
        EXPECT_EQ(rootproc_queued_timers(), a.queued) << (const char *)a.action;
    }
    run({u"'T'⎕WS'Event' 'Timer' 1"});
    qdq_spy_watches = rootproc_watch_raised;
    qdq_spy_add_row = rootproc_count_row;
    rootproc_viewer_rows = 0;
    for (uint64_t id : {(uint64_t)0, (uint64_t)gui_object_vector_length() + 1})
        timer_object_tick(root, WM_TIMER, id, 0);
    EXPECT_EQ(rootproc_viewer_rows, 0) << "no object there";
    uint8_t *r = guitest_rec(t);
    gui_rec_set_u32(r, GREC_FLAGS, gui_rec_flags(r) | GF_DISABLED);
    timer_object_tick(root, WM_TIMER, t, 0);
    EXPECT_EQ(rootproc_viewer_rows, 1) << "the viewer sees an inactive object's tick";
    EXPECT_EQ(rootproc_queued_timers(), 0);
    gui_rec_set_u32(r, GREC_FLAGS, gui_rec_flags(r) & ~(GF_DISABLED | GF_ACTIVE));
    timer_object_tick(root, WM_TIMER, t, 0);
    EXPECT_EQ(rootproc_viewer_rows, 1) << "not Active: nothing at all";
    run({u"⎕EX'T'"});
    timer_object_tick(root, WM_TIMER, t, 0);
    EXPECT_EQ(rootproc_viewer_rows, 1) << "gone";
    EXPECT_EQ(rootproc_queued_timers(), 0);
    qdq_spy_watches = nullptr;
    qdq_spy_add_row = nullptr;
    qwt_clock_from_setting();
}

// Closing it from outside raises ExitApp and leaves it alive; a display change raises
// DisplayChange (height, width, depth) and parks it off screen again; other moves keep its
// place.
TEST_F(GuiRootProc, CloseAndDisplayChange) {
    run({u"'.'⎕WS'Event' ('ExitApp' 1) ('DisplayChange' 1)"});
    qw_post(root, WM_CLOSE, 0, 0);
    qwt_pump();
    EXPECT_TRUE(qw_is_window(root));
    EXPECT_EQ(run({u"⊃1↓⎕DQ'.'"}), "ExitApp\n");
    ASSERT_TRUE(qwt_display_change(1280, 1024, 24));
    EXPECT_EQ(run({u"1↓⎕DQ'.'"}), " DisplayChange  1024 1280 24\n");
    QwRect r;
    ASSERT_TRUE(qw_get_window_rect(root, &r));
    EXPECT_EQ(r.left, -1280 - ROOT_OFF_SCREEN_MARGIN);
    EXPECT_EQ(r.top, -1024 - ROOT_OFF_SCREEN_MARGIN);
    qw_set_window_pos(root, 0, 10, 10, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    ASSERT_TRUE(qw_get_window_rect(root, &r));
    EXPECT_EQ(r.left, -1280 - ROOT_OFF_SCREEN_MARGIN);
}

// A font's description, as it was made.
QwLogFont logfont_of(QwGdiObj font) {
    QwLogFont lf{};
    qw_get_object_font(font, (int32_t)sizeof lf, &lf);
    return lf;
}

// The windows that heard of a new menu font, and the fonts they were given.
std::vector<std::pair<QwHwnd, uint64_t>> menu_font_heard;
int64_t menu_font_listener(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    if (msg == ROOT_MSG_MENU_FONT) menu_font_heard.emplace_back(h, wp);
    return qw_def_window_proc(h, msg, wp, lp);
}

// A settings change raises WinIniChange; the menu font is remade only when the system's
// changed, and every window of the thread is told of the new one. A colour change raises
// SysColorChange and the objects' windows repaint.
TEST_F(GuiRootProc, SettingsAndColourChanges) {
    QwGdiObj font = menu_font();
    ASSERT_NE(font, 0u);
    QwClassInfo listener{u"RootTestListener", menu_font_listener, 0, 0};
    qw_register_class(&listener);
    QwHwnd other = qw_create_window(0, u"RootTestListener", u"", WS_OVERLAPPED, 0, 0, 10, 10, 0, 0, 0);
    menu_font_heard.clear();
    run({u"'.'⎕WS'Event' ('WinIniChange' 1) ('SysColorChange' 1)",
         u"'F'⎕WC'Form' '' (10 10) (100 100) ('Coord' 'Pixel')"});
    qw_send_timeout_broadcast(WM_WININICHANGE, 0, 0);
    EXPECT_EQ(run({u"⊃1↓⎕DQ'.'"}), "WinIniChange\n");
    EXPECT_EQ(menu_font(), font);
    EXPECT_TRUE(menu_font_heard.empty());
    qwt_set_menu_font_height(16);
    qw_send_timeout_broadcast(WM_WININICHANGE, SPI_SETNONCLIENTMETRICS, 0);
    QwGdiObj remade = menu_font();
    EXPECT_EQ(logfont_of(remade).lfHeight, -16);
    ASSERT_EQ(menu_font_heard.size(), 1u);
    EXPECT_EQ(menu_font_heard[0], std::make_pair(other, (uint64_t)remade));
    run({u"⎕DQ'.'"});
    QwHwnd form = guitest_hwnd(guitest_index(u"F"));
    qw_validate_rect(form, nullptr);
    qwt_set_sys_color(COLOR_BTNFACE, QW_RGB(1, 2, 3));
    qw_send_timeout_broadcast(WM_SYSCOLORCHANGE, 0, 0);
    QwRect dirty;
    EXPECT_TRUE(qw_get_update_rect(form, &dirty));
    EXPECT_EQ(run({u"⊃1↓⎕DQ'.'"}), "SysColorChange\n");
    qw_destroy_window(other);
    qw_unregister_class(u"RootTestListener");
}

// Activation raises ActivateApp with the flag; a deactivation wakes the root window.
TEST_F(GuiRootProc, ActivateApp) {
    run({u"'.'⎕WS'Event' 'ActivateApp' 1"});
    qw_send(root, WM_ACTIVATEAPP, 1, 0);
    EXPECT_EQ(run({u"1↓⎕DQ'.'"}), " ActivateApp  1\n");
    qw_send(root, WM_ACTIVATEAPP, 0, 0);
    EXPECT_EQ(run({u"1↓⎕DQ'.'"}), " ActivateApp  0\n");
}

// On activation, the Edits and Combos the pointer entered and did not leave, other than the one
// under the pointer now, are told that it left them: MouseLeave, once.
TEST_F(GuiRootProc, ActivationTellsEditsThePointerLeft) {
    run({u"'F'⎕WC'Form' '' (10 10) (200 300) ('Coord' 'Pixel')", u"'F.E1'⎕WC'Edit' '' (10 10) (20 80)",
         u"'F.E2'⎕WC'Edit' '' (40 10) (20 80)", u"'F.C'⎕WC'Combo' ('a' 'b') '' (70 10) (20 80)",
         u"'F.B'⎕WC'Button' 'b' (100 10) (20 80)", u"L←⍬ ⋄ note←{L,←⊂⊃⍵ ⋄ 1}",
         u"'F.E1' 'F.E2' 'F.C' 'F.B'⎕WS¨⊂'Event' 'MouseLeave' 'note'", u"'.'⎕WS'Event' 'ActivateApp' 1"});
    QwHwnd form = guitest_hwnd(guitest_index(u"F"));
    for (const char16_t *name : {u"F.E1", u"F.E2", u"F.C", u"F.B"}) {
        QwHwnd w = guitest_hwnd(guitest_index(name));
        ASSERT_TRUE(w);
        FocusNotice entered{(uint64_t)w, (uint64_t)form, wnd_relation((uint64_t)form, (uint64_t)w)};
        qw_send(w, WM_FOCUS_GAINED, 0, (int64_t)(intptr_t)&entered);
        EXPECT_EQ(wprop_get(w, WPROP_POINTER_IN), 1u);
    }
    QwRect r{};
    qw_get_window_rect(guitest_hwnd(guitest_index(u"F.E2")), &r);
    qw_set_cursor_pos(r.left + 5, r.top + 5);
    qw_send(root, WM_ACTIVATEAPP, 1, 0);
    EXPECT_EQ(run({u"1↓⎕DQ'.'", u"L"}), " ActivateApp  1\n F.E1  F.C \n");
    EXPECT_EQ(wprop_get(guitest_hwnd(guitest_index(u"F.E1")), WPROP_POINTER_IN), 0u);
    EXPECT_EQ(wprop_get(guitest_hwnd(guitest_index(u"F.E2")), WPROP_POINTER_IN), 1u) << "under the pointer";
    EXPECT_EQ(wprop_get(guitest_hwnd(guitest_index(u"F.B")), WPROP_POINTER_IN), 1u) << "not an Edit or Combo";
    qw_send(root, WM_ACTIVATEAPP, 1, 0);
    EXPECT_EQ(run({u"1↓⎕DQ'.'", u"⍴L"}), " ActivateApp  1\n2\n") << "told once";
    // A leave notice in the usual way takes the mark away too.
    QwHwnd e2 = guitest_hwnd(guitest_index(u"F.E2"));
    FocusNotice left{(uint64_t)e2, (uint64_t)form, wnd_relation((uint64_t)form, (uint64_t)e2)};
    qw_send(e2, WM_FOCUS_LOST, 0, (int64_t)(intptr_t)&left);
    EXPECT_EQ(wprop_get(e2, WPROP_POINTER_IN), 0u);
}

Word ended_popup;
void record_end_popup(Word menu) { ended_popup = menu; }

// A menu command queues Select on a MenuItem that binds it and ends a tracked popup; a
// command from a control does not end it.
TEST_F(GuiRootProc, MenuCommands) {
    run({u"'F'⎕WC'Form'", u"'F.M'⎕WC'Menu'", u"'F.M.I'⎕WC'MenuItem' 'Open' ('Event' 'Select' 1)"});
    Word item = guitest_index(u"F.M.I"), menu = guitest_index(u"F.M");
    root_menu_hooks.end_popup = record_end_popup;
    ended_popup = 0;
    gui_tracked_popup = menu;
    qw_send(root, WM_COMMAND, 0, 1234);
    EXPECT_EQ(gui_tracked_popup, menu);
    qw_send(root, WM_COMMAND, item, 0);
    EXPECT_EQ(gui_tracked_popup, 0u);
    EXPECT_EQ(ended_popup, menu);
    EXPECT_EQ(run({u"⊃⎕DQ'F'"}), "F.M.I\n");
    // The menu closing (WM_MENUSELECT with 0xFFFF and no menu) ends it too.
    gui_tracked_popup = menu;
    qw_send(root, WM_MENUSELECT, 0xFFFF0000u, 0);
    EXPECT_EQ(gui_tracked_popup, 0u);
}

// The clipboard-changed notice raises ClipChange on every Clipboard object.
TEST_F(GuiRootProc, ClipChangeOnEveryClipboard) {
    run({u"'C1'⎕WC'Clipboard' ('Event' 'ClipChange' 1)", u"'C2'⎕WC'Clipboard' ('Event' 'ClipChange' 1)"});
    qw_post(root, ROOT_MSG_CLIP_CHANGED, 0, 0);
    qwt_pump();
    EXPECT_EQ(run({u"⊃⎕DQ'C1'", u"⊃⎕DQ'C2'"}), "C1\nC2\n");
}

// Twenty-one deferred deletions delete the first at once; 2188 deletes the rest.
TEST_F(GuiRootProc, DeferredDeletions) {
    size_t live = qwt_live();
    for (int i = 0; i < GDI_DELETE_LATER_MAX + 1; i++) gdi_delete_later(qw_create_solid_brush(QW_RGB(i, 0, 0)));
    EXPECT_EQ(qwt_live(), live + GDI_DELETE_LATER_MAX);
    EXPECT_EQ(qw_send(root, ROOT_MSG_DELETE_PENDING, 0, 0), 0);
    EXPECT_EQ(qwt_live(), live);
}

// Configure's default: a StatusField's old and new areas are invalidated on its bar and the
// new rectangle kept as its Posn and Size; a Form is moved without a repaint; a control that
// went to another parent stays where it is.
TEST_F(GuiRootProc, ConfigureDefault) {
    run({u"'F'⎕WC'Form' '' (10 10) (200 300) ('Coord' 'Pixel')", u"'F.SB'⎕WC'StatusBar'",
         u"'F.SB.S'⎕WC'StatusField' ('Posn' 2 5) ('Size' 20 60)", u"'F.B'⎕WC'Button' 'Go' (10 10) (20 60)"});
    qwt_pump();
    QwHwnd bar = guitest_hwnd(guitest_index(u"F.SB")), form = guitest_hwnd(guitest_index(u"F"));
    qw_validate_rect(bar, nullptr);
    QwRect to{150, 2, 230, 22};
    gui_configure_default(guitest_index(u"F.SB.S"), &to, nullptr);
    QwRect dirty{};
    ASSERT_TRUE(qw_get_update_rect(bar, &dirty));
    EXPECT_LE(dirty.left, 5) << "the old area";
    EXPECT_GE(dirty.right, 230) << "the new area";
    EXPECT_EQ(run({u"'F.SB.S'⎕WG'Posn' 'Size'"}), " 2 150  20 80 \n");
    qw_validate_rect(form, nullptr);
    QwRect place{};
    ASSERT_TRUE(qw_get_client_rect(form, &place));
    QwPoint origin{0, 0};
    qw_client_to_screen(form, &origin);
    QwRect moved{origin.x + 20, origin.y + 30, origin.x + 20 + place.right, origin.y + 30 + place.bottom};
    int context = 0;
    EXPECT_EQ(gui_configure_default(guitest_index(u"F"), &moved, &context), &context);
    EXPECT_FALSE(qw_get_update_rect(form, &dirty)) << "moved without a repaint";
    QwPoint now{0, 0};
    qw_client_to_screen(form, &now);
    EXPECT_EQ(now.x, origin.x + 20);
    EXPECT_EQ(now.y, origin.y + 30);
    QwHwnd button = guitest_hwnd(guitest_index(u"F.B"));
    qw_set_parent(button, bar);
    QwRect before{}, after{};
    qw_get_window_rect(button, &before);
    QwRect far{100, 100, 160, 120};
    gui_configure_default(guitest_index(u"F.B"), &far, nullptr);
    qw_get_window_rect(button, &after);
    EXPECT_EQ(after.left, before.left) << "another parent's window is left alone";
    EXPECT_EQ(after.right, before.right);
    qw_set_parent(button, form);
    gui_configure_default(guitest_index(u"F.B"), &far, nullptr);
    EXPECT_EQ(run({u"'F.B'⎕WG'Posn' 'Size'"}), " 100 100  20 60 \n");
}

// The focus given to the root goes on to its first shown, enabled Form.
TEST_F(GuiRootProc, FocusGoesOnToTheFirstForm) {
    run({u"'H'⎕WC'Form' ('Visible' 0)", u"'F'⎕WC'Form' '' (10 10) (100 100) ('Coord' 'Pixel')"});
    qw_set_focus(0);
    qw_send(root, WM_SETFOCUS, 0, 0);
    EXPECT_EQ(qw_get_focus(), guitest_hwnd(guitest_index(u"F")));
}

// The show states of an MDI child being activated and of the one active before it.
TEST_F(GuiRootProc, MdiShowStates) {
    struct Case {
        int32_t previous_show, child_show;  // SW_ states; -1: no previous child
        int32_t previous_state, child_state;  // -1: none stored
    } cases[] = {
        {SW_SHOWMAXIMIZED, SW_SHOWMAXIMIZED, 5, -1}, {SW_SHOWMAXIMIZED, SW_SHOWMINIMIZED, 5, 9},
        {SW_SHOWMAXIMIZED, SW_SHOWNORMAL, 5, 2},     {SW_SHOWMINIMIZED, SW_SHOWNORMAL, -1, 0},
        {SW_SHOWNORMAL, SW_SHOWMINIMIZED, 0, 4},     {SW_SHOWNORMAL, SW_SHOWMAXIMIZED, 0, 5},
        {SW_SHOWNORMAL, SW_SHOWNORMAL, 0, 0},        {-1, SW_SHOWNORMAL, -1, 0},
    };
    for (const Case &c : cases) {
        QwHwnd previous = 0, child = qw_create_window(0, u"RootTestMdi", u"", WS_OVERLAPPED, 0, 0, 50, 50, 0, 0, 0);
        if (!child) {
            QwClassInfo info{u"RootTestMdi", nullptr, 0, 0};
            qw_register_class(&info);
            child = qw_create_window(0, u"RootTestMdi", u"", WS_OVERLAPPED, 0, 0, 50, 50, 0, 0, 0);
        }
        if (c.previous_show >= 0) {
            previous = qw_create_window(0, u"RootTestMdi", u"", WS_OVERLAPPED, 0, 0, 50, 50, 0, 0, 0);
            qw_show_window(previous, c.previous_show);
        }
        qw_show_window(child, c.child_show);
        mdi_record_show_states(child, previous);
        EXPECT_EQ(mdi_set_show_state(child, -1), c.child_state) << c.previous_show << " " << c.child_show;
        if (previous) {
            EXPECT_EQ(mdi_set_show_state(previous, -1), c.previous_state) << c.previous_show;
        }
        qw_destroy_window(child);
        if (previous) qw_destroy_window(previous);
    }
    qw_unregister_class(u"RootTestMdi");
}

}  // namespace
