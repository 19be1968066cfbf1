// The session text window on qwin through the IDE harness: what its creation records and its
// destruction undoes, the Pause key on the virtual clock, the current-object timer, links under
// the pointer, the scroll bars, the painted rows and the busy cursor (the test font's cell is 7
// by 16 pixels).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <sys/socket.h>

#include "app.h"
#include "editor/links.h"
#include "editor/wintable.h"
#include "gui/guiobj.h"
#include "gui/objlife.h"
#include "host/com/dragdrop.h"
#include "host/draw/blit.h"
#include "host/draw/shapes.h"
#include "host/draw/theme.h"
#include "host/system/shell.h"
#include "host/window/caret.h"
#include "host/window/cursor.h"
#include "host/window/input.h"
#include "host/window/keyboard.h"
#include "host/window/msgloop.h"
#include "host/window/nonclient.h"
#include "host/window/popupmenu.h"
#include "host/window/qwin_test.h"
#include "ide/popups/acowner.h"
#include "editor/keyloop.h"
#include "editor/lines.h"
#include "session/autocomplete.h"
#include "ide/charwnd.h"
#include "ide/classes.h"
#include "ide/debugger.h"
#include "ide/idefonts.h"
#include "ide/sessionwnd.h"
#include "ide/themedfields.h"
#include "ide/smwindow.h"
#include "editor/status.h"
#include "sm/sm.h"
#include "sm/srstate.h"
#include "sysfns/sysvar.h"
#include "ide/traceform.h"
#include "ide/traceform/formopen.h"
#include "guitest.h"
#include "ideharness.h"
#include "qwtest.h"
#include "interrupt.h"
#include "memory/util.h"
#include "remote/link.h"
#include "session.h"
#include "session/actions.h"
#include "session/areas.h"
#include "session/logring.h"
#include "session/pump.h"
#include "session/selection.h"
#include "session/winhelp.h"

namespace {

struct SessionWnd : ::testing::Test {
    QwHwnd form = 0, text = 0;
    void SetUp() override {
        ideharness_begin();
        ide_fonts_init(1);
        const char16_t *name = instance_class_name(u"QuorvaSession");
        if (qw_class_exists(name)) qw_unregister_class(name);
        QwClassInfo c{name, session_wnd_proc, CS_DBLCLKS, 0};
        qw_register_class(&c);
        form = qw_create_window(0, trace_form_class(), u"", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 400, 300, 0, 0, -1);
        text = session_create_text_window(form);
        url_highlight_setting = -1;
        current_object_tracking = current_object_delay = -1;
    }
    void TearDown() override {
        if (qw_is_window(form)) qw_destroy_window(form);
        unsetenv("KeyboardInputDelay");
        unsetenv("NoCurrentObject");
        unsetenv("URLHighlight");
        current_object_tracking = current_object_delay = -1;
        url_highlight_setting = -1;
        dock_session_form = 0;
        qwt_theme_recording(false);
        ideharness_end();
    }
    // A line added to the session's log as the newest.
    static void add_line(const std::u32string &s) {
        int prev = ws_select_heap(AREA_LOG);
        Word *t = ws_alloc_array(ET_CHAR32, 1, (Word)s.size());
        t[1] = 1;
        memcpy(ws_array_data(t), s.data(), s.size() * sizeof(char32_t));
        ws_select_heap(prev);
        session_log_add_line(session_record(), -1)[LL_TEXT] = ws_word(t);
    }
    static int64_t at(int32_t x, int32_t y) { return (int64_t)(uint16_t)x | (int64_t)(uint16_t)y << 16; }
};

// WM_CREATE records the window as the session's (row 0, the interrupts' window, the session
// record), attaches the selection and the drop target; WM_NCDESTROY undoes each. A weak
// interrupt's wake-up reaches the window.
TEST_F(SessionWnd, CreationRecordsTheWindowAndDestructionForgetsIt) {
    ASSERT_TRUE(text);
    EXPECT_EQ(session_text_window(), text);
    EXPECT_EQ(interrupt_session_window.load(), text);
    EXPECT_EQ(jwm_row_values(0)[WR_HWND], (int32_t)text);
    EXPECT_EQ(srec_int(session_record(), SR_WINDOW), (int32_t)text);
    EXPECT_TRUE(wprop_get((uint64_t)text, WPROP_TEXT_SELECTION));
    EXPECT_TRUE(qw_drop_target_of(text, nullptr));
    interrupt_weak();
    QwMsg m{};
    ASSERT_TRUE(qw_peek(&m, text, INTERRUPT_MESSAGE, INTERRUPT_MESSAGE, PM_REMOVE));
    EXPECT_EQ(qw_dispatch(&m), 0);
    intr_weak = 0;
    qw_destroy_window(text);
    EXPECT_EQ(session_text_window(), 0u);
    EXPECT_EQ(interrupt_session_window.load(), 0u);
    EXPECT_FALSE(qw_drop_target_of(text, nullptr));
    EXPECT_FALSE(wprop_get((uint64_t)text, WPROP_TEXT_SELECTION));
}

// With visual styles the session window draws the themed border in place of its client edge, the
// EDIT theme's border part painted round it; without them (the default here) nothing is installed.
TEST_F(SessionWnd, WithVisualStylesTheThemedBorderFramesTheWindow) {
    EXPECT_EQ(wprop_get(text, THEME_PROP_BORDER), 0u);
    QwRect plain;
    qw_get_client_rect(text, &plain);
    qw_destroy_window(text);
    qwt_theme_recording(true);
    text = session_create_text_window(form);
    ASSERT_TRUE(text);
    EXPECT_NE(wprop_get(text, THEME_PROP_BORDER), 0u);
    QwRect c;
    qw_get_client_rect(text, &c);
    // The client edge's two pixels a side give way to the border's one.
    EXPECT_EQ(qw_get_window_long(text, GWL_EXSTYLE) & WS_EX_CLIENTEDGE, 0);
    EXPECT_EQ(c.right, plain.right + 2);
    EXPECT_EQ(c.bottom, plain.bottom + 2);
    qw_send(text, WM_NCPAINT, 1, 0);
    bool drawn = false;
    for (const QwDraw &d : qwtest_of_kind(qw_display_list(text), QW_DRAW_THEME)) drawn = drawn || (d.text == u"EDIT" && d.edge == 6);
    EXPECT_TRUE(drawn);
    EXPECT_EQ(session_text_window(), text) << "still the session's window";
    qwt_theme_recording(false);
}

// A right click without a selection shows the session object's Popup, half a cell below the
// caret; the item chosen reaches the main window as WM_COMMAND. Without a Popup nothing shows.
TEST_F(SessionWnd, ARightClickShowsTheSessionPopupBelowTheCaret) {
    gui_install_window_hooks();
    gui_main_window_forget();
    gui_object_table_reset();
    gui_forms_reset();
    struct Release {
        QwHwnd main = sm_main_window;
        ~Release() {
            guitest_objects_release();
            sm_main_window = main;
        }
    } release;
    static std::vector<uint64_t> commands;
    static QwRect menu_at;
    commands.clear();
    menu_at = {};
    QwClassInfo c{u"SessionPopupOwner", [](QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) -> int64_t {
                      if (msg == WM_COMMAND) commands.push_back(wp);
                      if (msg == WM_ENTERIDLE) qw_get_window_rect((QwHwnd)lp, &menu_at);
                      return qw_def_window_proc(h, msg, wp, lp);
                  }, 0, 0};
    if (!qw_class_exists(c.name)) qw_register_class(&c);
    sm_main_window = qw_create_window(0, c.name, u"", WS_OVERLAPPED, 0, 0, 100, 100, 0, 0, 0);
    sysvar_make_value(SVN_SE);  // the harness's clear workspace has no session space
    ASSERT_GT(session_default_object(1), 0);
    auto right_click = [&] {
        // The release queued first: the press waits for it to see whether a selection is dragged.
        qw_post(text, WM_RBUTTONUP, 0, at(30, 40));
        qw_send(text, WM_RBUTTONDOWN, MK_RBUTTON, at(30, 40));
    };
    right_click();
    EXPECT_EQ(menu_at.right, 0) << "no Popup, no menu";
    auto made = ideharness_run({u"'⎕SE.M'⎕WC'Menu'", u"'⎕SE.M.A'⎕WC'MenuItem' 'Alpha'", u"'⎕SE.M.B'⎕WC'MenuItem' 'Beta'"});
    ASSERT_TRUE(made.errors.empty()) << "error " << made.errors[0].number << " in line " << made.errors[0].input;
    // The session object's Popup, assigned in ⎕SE's space (the object's own).
    made = ideharness_run({u"⎕SE.Popup←'⎕SE.M'"});
    ASSERT_TRUE(made.errors.empty()) << "error " << made.errors[0].number;
    uint8_t *m = gui_object_find(guitest_index(u"⎕SE.M"));
    ASSERT_TRUE(m);
    QwMenu menu = (QwMenu)gui_rec_u64(m, GREC_OS_HANDLE);
    qw_create_caret(text, 2, 16);
    qw_set_caret_pos(14, 32);
    qwt_menu_step(QWT_MENU_KEY, VK_DOWN);
    qwt_menu_step(QWT_MENU_KEY, VK_DOWN);
    qwt_menu_step(QWT_MENU_KEY, VK_RETURN);
    right_click();
    QwPoint caret{14, 32 + 8};
    qw_client_to_screen(text, &caret);
    EXPECT_EQ(menu_at.left, caret.x);
    EXPECT_EQ(menu_at.top, caret.y) << "half the 16-pixel cell below the caret";
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0], (uint64_t)qw_get_menu_item_id(menu, 1)) << "Beta";
    qw_destroy_caret();
    qw_destroy_window(sm_main_window);
}

// The session window's service messages: 2246 asks the debugger to refresh its Threads list,
// 2261 reads one record of the remote link's wake-up socket (none waiting: nothing blocks).
TEST_F(SessionWnd, ServiceMessagesReachTheirReceivers) {
    QwHwnd debugger = debugger_window;
    debugger_window = qw_create_window(0, u"Static", u"", WS_POPUP, 0, 0, 10, 10, 0, 0, 0);
    qw_send(text, SESSION_REFRESH_LISTS, 0, 0);
    QwMsg m{};
    ASSERT_TRUE(qw_peek(&m, debugger_window, DEBUGGER_REFRESH, DEBUGGER_REFRESH, PM_REMOVE));
    EXPECT_EQ(m.lparam, DEBUGGER_REFRESH_THREADS);
    qw_destroy_window(debugger_window);
    debugger_window = debugger;

    if (remote_wake_writer.load() < 0) {
        ASSERT_EQ(remote_make_wake_pair(), 0);
    }
    WakeRecord r;
    while (recv(remote_wake_reader, &r, sizeof r, MSG_DONTWAIT) > 0) {}
    ASSERT_EQ(remote_post_wake(WAKE_RUN_QUEUED, 0), 1);
    qw_send(text, SESSION_REMOTE_WAKE, 0, 0);
    EXPECT_LT(recv(remote_wake_reader, &r, sizeof r, MSG_DONTWAIT | MSG_PEEK), 1) << "the record was read";
    qw_send(text, SESSION_REMOTE_WAKE, 0, 0);
}

// Pause freezes the display: "PAUSE" in the pause fields, blinking every 400 ms, every other key
// swallowed, until Pause comes again; then the fields are empty.
TEST_F(SessionWnd, PauseBlinksAndSwallowsKeysUntilPressedAgain) {
    // GUI objects beside the session's windows.
    gui_install_window_hooks();
    gui_main_window_forget();
    gui_object_table_reset();
    gui_forms_reset();
    struct Release {
        ~Release() { guitest_objects_release(); }
    } release;
    ASSERT_TRUE(ideharness_run({u"'F'⎕WC'Form'", u"'F.SB'⎕WC'StatusBar'", u"'F.SB.P'⎕WC'StatusField'('Style' 'Pause')"})
                    .errors.empty());
    static Word field;
    field = gui_index_of_name(u"F.SB.P", 6);
    ASSERT_GT(field, 0);
    static std::vector<std::u32string> seen;
    seen.clear();
    auto shown = [] {
        Word v = gui_held_value(field, GS_TEXT);
        std::u32string s;
        if (ws_is_block(v))
            for (Word i = 0; i < ws_array_count(ws_ptr(v)); i++) s += session_char_at(ws_ptr(v), i);
        return s;
    };
    static std::u32string (*read)() = +shown;
    static QwHwnd target;
    target = text;
    // At 300 and 600 ms the field is read; at 900 Pause comes again.
    qw_set_timer(0, 0, 300, [](QwHwnd, uint32_t, uint64_t id, uint64_t) {
        seen.push_back(read());
        if (seen.size() == 2) qw_kill_timer(0, id);
    });
    qw_set_timer(0, 0, 900, [](QwHwnd, uint32_t, uint64_t id, uint64_t) {
        qw_kill_timer(0, id);
        qw_input_key(target, true, VK_PAUSE, 0);
    });
    size_t queued = KeyQueue.count;
    qw_input_key(text, true, VK_PAUSE, 0);
    qw_input_key(text, true, 'A', u'a');
    uint64_t start = qw_now_ms();
    qwt_pump();
    EXPECT_EQ(session_paused, 0);
    EXPECT_GE(qw_now_ms() - start, 900u);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], U"PAUSE");  // 300 ms: shown
    EXPECT_EQ(seen[1], U"");       // 400 ms blinked it off
    EXPECT_EQ(read(), U"");
    EXPECT_EQ(KeyQueue.count, queued) << "the key typed while paused is swallowed";
}

// KeyboardInputDelay 3 behaves as 10 ms, absent as 400; NoCurrentObject 1 keeps the timer off
// for good. The timer looks the name up once and stops itself.
TEST_F(SessionWnd, TheCurrentObjectTimer) {
    int runtime = app_runtime;
    app_runtime = 0;
    const struct {
        const char *delay, *none;
        int64_t fires_after;  // -1: never
    } cases[] = {{"3", nullptr, 10}, {nullptr, nullptr, 400}, {"50", nullptr, 50}, {nullptr, "1", -1}};
    for (const auto &c : cases) {
        current_object_tracking = current_object_delay = -1;
        if (c.delay) setenv("KeyboardInputDelay", c.delay, 1);
        else unsetenv("KeyboardInputDelay");
        if (c.none) setenv("NoCurrentObject", c.none, 1);
        else unsetenv("NoCurrentObject");
        uint32_t lookups = current_object_lookups;
        uint64_t start = qw_now_ms();
        current_object_schedule(1);
        QwMsg m{};
        bool fired = false;
        while (!fired && qw_get(&m, 0, 0, 0) > 0) {
            if (m.message == WM_TIMER && m.wparam == CURRENT_OBJECT_TIMER) {
                EXPECT_EQ((int64_t)(qw_now_ms() - start), c.fires_after) << c.fires_after;
                fired = true;
            }
            qw_dispatch(&m);
        }
        EXPECT_EQ(fired, c.fires_after >= 0) << c.fires_after;
        EXPECT_EQ(current_object_lookups, lookups + (fired ? 1 : 0));
        // Stopped itself: nothing more comes.
        EXPECT_FALSE(qw_peek(&m, text, WM_TIMER, WM_TIMER, PM_NOREMOVE) && m.wparam == CURRENT_OBJECT_TIMER);
    }
    // A runtime never tracks.
    current_object_tracking = -1;
    unsetenv("NoCurrentObject");
    app_runtime = 1;
    current_object_schedule(1);
    QwMsg m{};
    EXPECT_LE(qw_get(&m, 0, 0, 0), 0);
    app_runtime = runtime;
}

// A link in a session line: moving over it underlines it (R2_NOT, the cells' bottom row);
// moving off erases it; Ctrl+click opens it; URLHighlight 0 tracks nothing.
TEST_F(SessionWnd, LinksUnderThePointer) {
    add_line(U"see https://x.org now");
    qw_update_window(text);
    // Find the row that shows the line.
    int32_t y = -1;
    for (int32_t row = 0; row < session_rows && y < 0; row++) {
        int s = 0, e = 0;
        if (link_at_point(0, 7 * 6, row * 16 + 3, &s, &e) > 0) y = row * 16 + 3;
    }
    ASSERT_GE(y, 0);
    static std::vector<std::string> opened;
    opened.clear();
    ShellViewerFn kept = shell_viewer_fn;
    shell_viewer_fn = [](const char *target) {
        opened.push_back(target);
        return 1;
    };
    size_t before = qw_display_list(text).size();
    qw_send(text, WM_MOUSEMOVE, 0, at(7 * 6, y));
    ASSERT_EQ(url_track.text, U"https://x.org");
    EXPECT_EQ(url_track.rect.left, 4 * 7);
    EXPECT_EQ(url_track.rect.right, 17 * 7);
    bool underline = false;
    const std::vector<QwDraw> &list = qw_display_list(text);
    for (size_t i = before; i < list.size(); i++)
        if (list[i].kind == QW_DRAW_SHAPE && list[i].shape == QW_SHAPE_LINE && list[i].rop2 == R2_NOT &&
            list[i].points.size() == 2 && list[i].points[1].x - list[i].points[0].x == url_track.rect.right - url_track.rect.left &&
            list[i].points[0].y - list[i].points[0].x == url_track.rect.bottom - 1 - url_track.rect.left)  // the client's offset
            underline = true;
    EXPECT_TRUE(underline);
    qw_send(text, WM_MOUSEMOVE, 0, at(7 * 1, y));
    EXPECT_TRUE(url_track.text.empty()) << "moved off";
    qw_send(text, WM_MOUSEMOVE, 0, at(7 * 8, y));
    qw_send(text, WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL, at(7 * 8, y));
    EXPECT_EQ(opened, std::vector<std::string>{"https://x.org"});
    EXPECT_TRUE(url_track.text.empty());
    setenv("URLHighlight", "0", 1);
    url_highlight_setting = -1;
    qw_send(text, WM_MOUSEMOVE, 0, at(7 * 8, y));
    EXPECT_TRUE(url_track.text.empty());
    shell_viewer_fn = kept;
}

// The scroll bars follow the session's lines and rows; a line scroll moves one line and the end
// of a scroll asks for the bars again. The session's rows are painted through the row painter.
TEST_F(SessionWnd, ScrollBarsAndPaintedRows) {
    for (int i = 0; i < 40; i++) add_line(U"line" + std::u32string(1, (char32_t)(U'A' + i % 26)));
    Word *rec = session_record();
    session_set_scroll(rec, 0);
    qw_send(text, MSG_SESSION_SCROLL_BARS, 0, 0);
    QwScrollInfo v{SIF_ALL, 0, 0, 0, 0, 0};
    ASSERT_TRUE(qw_get_scroll_info(text, SB_VERT, &v));
    EXPECT_EQ(v.page, (uint32_t)session_rows);
    EXPECT_EQ(v.max, std::max(srec_int(rec, SR_LINE_COUNT), session_rows));
    int32_t top = srec_int(rec, SR_SCROLL);
    qw_send(text, WM_VSCROLL, SB_LINEUP, 0);
    EXPECT_EQ(std::abs(srec_int(rec, SR_SCROLL) - top), 1) << "one line";
    qw_send(text, WM_VSCROLL, SB_ENDSCROLL, 0);
    QwMsg m{};
    EXPECT_TRUE(qw_peek(&m, text, MSG_SESSION_SCROLL_BARS, MSG_SESSION_SCROLL_BARS, PM_REMOVE));
    qw_invalidate_rect(text, nullptr, false);
    qw_update_window(text);
    bool painted = false;
    for (const QwDraw &d : qw_display_list(text)) painted |= d.kind == QW_DRAW_TEXT && d.text.find(u"line") == 0;
    EXPECT_TRUE(painted);
}

// Resting on a name arms the value tip's timer; the busy cursor never goes below depth 0.
// Autocomplete in the session: a pause after changing the line lists what completes the word
// before the cursor below the caret's line; a character typed while it shows fills it again at
// the caret's next move; Alt and switching autocomplete off hide it.
TEST_F(SessionWnd, APauseAfterTypingOffersCompletionsBelowTheCaret) {
    auto saved_context = ac_window_context;
    AcOptions saved_options = ac_options;
    int runtime = app_runtime;
    app_runtime = 0;
    ac_window_context = jwm_kind_flags;
    ac_set_options({1, 1, 0, 0, 3, 32, 0, 0});
    setenv("KeyboardInputDelay", "50", 1);
    jwm_key_waits++;  // the session waits for the user's keys
    add_line(U"      ⎕N");
    Word *rec = session_record();
    srec_set(rec, SR_CURRENT, 0);
    srec_set(rec, SR_CURSOR_COL, 8);
    qw_set_focus(text);
    jedit_line_changed = 1;
    caret_cell.row = 0, caret_cell.column = 8;
    caret_show_at((uint64_t)text, true);  // the caret moved: the pause starts
    auto pause = [&] {
        uint32_t lookups = current_object_lookups;
        QwMsg m{};
        while (current_object_lookups == lookups && qw_get(&m, 0, 0, 0) > 0) qw_dispatch(&m);
    };
    pause();
    AcpopupRecord *r = acpopup_record(text);
    ASSERT_TRUE(r && r->popup);
    EXPECT_TRUE(qw_is_window_visible(r->popup));
    EXPECT_EQ(jedit_line_changed, 0);
    QwHwnd list = acpopup_list(text);
    auto listed = [&](const char16_t *item) {
        for (int64_t i = 0, n = qw_send(list, LB_GETCOUNT, 0, 0); i < n; i++) {
            char16_t t[64] = {};
            qw_send(list, LB_GETTEXT, (uint64_t)i, (int64_t)(intptr_t)t);
            if (std::u16string(t) == item) return true;
        }
        return false;
    };
    EXPECT_TRUE(listed(u"⎕NA"));
    EXPECT_TRUE(listed(u"⎕NEW"));
    EXPECT_EQ(r->replace, 2u);  // "⎕N" is replaced by the choice
    // Below the caret's line: its left edge at the caret, its top under the line.
    QwRect pr;
    qw_get_window_rect(r->popup, &pr);
    QwPoint caret{qw_caret()->x, qw_caret()->y};
    qw_client_to_screen(text, &caret);
    EXPECT_EQ(pr.left, caret.x);
    EXPECT_EQ(pr.top, caret.y + qw_caret()->height);
    // A character typed while it shows: the caret's move fills it again instead of hiding it.
    qw_send(text, WM_CHAR, 'E', 0);
    EXPECT_EQ(ac_refresh_pending, 1);
    kbd_queue_flush();
    add_line(U"      ⎕NE");
    srec_set(rec, SR_CURSOR_COL, 9);
    caret_cell.column = 9;
    caret_update((uint64_t)text);
    EXPECT_TRUE(qw_is_window_visible(r->popup));
    EXPECT_TRUE(listed(u"⎕NEW"));
    EXPECT_FALSE(listed(u"⎕NA"));
    EXPECT_EQ(ac_refresh_pending, 0);
    // Without the refresh mark a move hides it; Alt hides it; so does switching autocomplete off.
    auto show = [&] { qw_send(text, AC_MSG_SHOW, 1, 0); };
    show();
    caret_cell.column = 3;
    caret_update((uint64_t)text);
    EXPECT_FALSE(qw_is_window_visible(r->popup));
    show();
    qw_send(text, WM_SYSKEYDOWN, VK_MENU, 0);
    EXPECT_FALSE(qw_is_window_visible(r->popup));
    show();
    ac_set_options({0, 1, 0, 0, 3, 32, 0, 0});
    EXPECT_FALSE(qw_is_window_visible(r->popup));
    // Switched off, a pause after a change offers nothing.
    jedit_line_changed = 1;
    caret_cell.column = 8;
    caret_update((uint64_t)text);
    pause();
    EXPECT_FALSE(qw_is_window_visible(r->popup));
    // A line with nothing before the cursor (a new, empty input line) completes nothing.
    add_line(U"");
    srec_set(rec, SR_CURSOR_COL, 6);
    AcWindowContext empty{};
    EXPECT_FALSE(jwm_kind_flags((uint64_t)text, WINDOW_KIND_SESSION, &empty));
    // While a line runs a pause offers nothing.
    ac_set_options({1, 1, 0, 0, 3, 32, 0, 0});
    jwm_key_waits--;
    jedit_line_changed = 1;
    caret_cell.column = 9;
    caret_update((uint64_t)text);
    pause();
    EXPECT_FALSE(qw_is_window_visible(r->popup));
    EXPECT_EQ(jedit_line_changed, 1) << "kept for the next pause";
    jedit_line_changed = 0;
    ac_set_options(saved_options);
    ac_window_context = saved_context;
    app_runtime = runtime;
    qw_destroy_caret();
}

// Keys typed while a line runs (a delay), all delivered before the first is taken, as the display
// gives them when the program is busy: the Shift of the next line's parenthesis is down before
// the Enter of the line before is read. Each key is read with the key states of its own time:
// the Enter enters (it was lost as Shift-Enter), the characters queue in order.
TEST_F(SessionWnd, KeysTypedWhileALineRunsAreReadWithTheirOwnKeyStates) {
    static QwHwnd target;
    target = text;
    qw_set_focus(text);
    const int32_t EQUALS = 0xBB;
    struct Key {
        bool down;
        int32_t vk;
        char16_t ch;
    };
    static const Key keys[] = {{true, VK_SHIFT, 0}, {true, EQUALS, u'+'}, {false, EQUALS, 0},  {false, VK_SHIFT, 0},
                               {true, '2', u'2'},   {false, '2', 0},      {true, VK_RETURN, 13}, {false, VK_RETURN, 0},
                               {true, VK_SHIFT, 0}, {true, '9', u'('},   {false, '9', 0},       {false, VK_SHIFT, 0},
                               {true, VK_CONTROL, 0}, {true, VK_TAB, 0}, {false, VK_TAB, 0},  {true, VK_SHIFT, 0}};
    qw_set_timer(0, 0, 100, [](QwHwnd, uint32_t, uint64_t id, uint64_t) {
        qw_kill_timer(0, id);
        for (const Key &k : keys) qw_input_key(target, k.down, k.vk, k.ch);
        // Delivered, not yet taken: the thread's Shift is still up.
        EXPECT_LT(qw_get_async_key_state(VK_SHIFT), 0);
        EXPECT_GE(qw_get_key_state(VK_SHIFT), 0);
    });
    int queued = KeyQueue.count;
    ASSERT_TRUE(ideharness_run({u"\u2395DL 0.5"}).errors.empty());
    std::vector<int32_t> codes;
    for (int i = queued; i < KeyQueue.count; i++) codes.push_back(KeyQueue.entries[(KeyQueue.head + i) & (KEY_QUEUE_MAX - 1)].code);
    EXPECT_EQ(codes, (std::vector<int32_t>{KEY_PASS_NEXT, '+', KEY_PASS_NEXT, '2', KL_ER, KEY_PASS_NEXT, '(', KEY_PASS_NEXT, KL_TB}));
    EXPECT_LT(qw_get_key_state(VK_SHIFT), 0) << "taken: held now";
    EXPECT_EQ(KeyModifierFlags & 7, KBD_SHIFT | KBD_CTRL) << "the modifiers pressed last are read";
    qwt_set_key_state(VK_SHIFT, 0);
    qwt_set_key_state(VK_CONTROL, 0);
    kbd_read_modifiers();
    KeyQueue.count = queued;
}

// The focus coming back shows the caret while the session waits for a line, a ⍞ line too, and
// not while APL runs; a click takes the focus likewise.
TEST_F(SessionWnd, TheCaretComesBackWithTheFocusWhileALineIsRead) {
    struct Case {
        int reading, quote_quad;
        bool shown;
    } cases[] = {{1, 0, true}, {0, 1, true}, {0, 0, false}};
    for (const Case &c : cases) {
        session_reading = c.reading;
        session_quote_quad_read = c.quote_quad;
        qw_set_focus(form);
        qw_destroy_caret();
        caret_shape = CARET_BAR;  // as the input line's insert mode sets it
        qw_set_focus(text);
        const QwCaret *caret = qw_caret();
        EXPECT_EQ(caret->window == text && caret->shown > 0, c.shown) << c.reading << c.quote_quad;
    }
    // A click in the window while ⍞ reads takes the focus there, as while a line is read (the
    // release queued first ends the press's selection).
    for (int quote_quad : {1, 0}) {
        session_quote_quad_read = quote_quad;
        qw_set_focus(0);
        qw_post(text, WM_LBUTTONUP, 0, at(10, 10));
        qw_send(text, WM_LBUTTONDOWN, MK_LBUTTON, at(10, 10));
        qwt_pump();
        EXPECT_EQ(qw_get_focus() == text, quote_quad == 1) << quote_quad;
    }
    session_reading = session_quote_quad_read = 0;
    caret_shape = CARET_NONE;
    qw_destroy_caret();
}

TEST_F(SessionWnd, ValueTipArmingAndTheBusyCursor) {
    qw_set_focus(text);
    qw_send(text, WM_MOUSEMOVE, 0, at(10, 10));
    EXPECT_TRUE(qw_kill_timer(text, 500)) << "the tip's timer was armed";
    busy_cursor(1);
    busy_cursor(1);
    EXPECT_EQ(qw_get_cursor(), qw_load_cursor(IDC_WAIT));
    for (int i = 0; i < 3; i++) busy_cursor(0);
    EXPECT_EQ(busy_cursor_depth, 0);
    EXPECT_EQ(qw_get_cursor(), qw_load_cursor(IDC_ARROW));
}

}  // namespace

// ---- The character window ----

namespace {

std::vector<std::pair<uint32_t, int64_t>> parent_heard;
int64_t char_parent_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    if (msg == CHAR_SNAP_REQUEST || msg == WM_LBUTTONDOWN || msg == WM_LBUTTONUP || msg == WM_MOUSEMOVE)
        parent_heard.push_back({msg, lp});
    return qw_def_window_proc(h, msg, wp, lp);
}

struct CharWindow : SessionWnd {
    int32_t cw = 0, ch = 0;
    QwHwnd window = 0;
    void SetUp() override {
        SessionWnd::SetUp();
        cw = ide_ui_metrics.tmMaxCharWidth;
        ch = ide_ui_metrics.tmHeight + ide_ui_metrics.tmExternalLeading;
        parent_heard.clear();
        sr_reading = 0;
        char_window_state = CharWindowState{};
        rows = sm_rows(), cols = sm_cols();
    }
    int32_t rows = 0, cols = 0;
    void TearDown() override {
        // The screen's geometry as it was (a resize told the screen manager).
        if (sm_rows() != rows || sm_cols() != cols) sm_window_resized(rows, cols);
        sm_pending_event_take();
        sr_reading = 0;
        if (window && qw_is_window(window)) qw_destroy_window(window);
        sm_char_window = 0;
        SessionWnd::TearDown();
    }
};

// A size that is not whole cells snaps back to whole cells and the screen manager takes the
// rows and columns; a child asks its parent to snap.
TEST_F(CharWindow, ResizedToWholeCellsAndTheScreenManagerTold) {
    ASSERT_GT(cw, 0);
    sm_window_open();
    window = sm_char_window;
    ASSERT_TRUE(window);
    QwRect outer, inner;
    qw_get_window_rect(window, &outer);
    qw_get_client_rect(window, &inner);
    int32_t fw = (outer.right - outer.left) - inner.right, fh = (outer.bottom - outer.top) - inner.bottom;
    qw_set_window_pos(window, 0, 0, 0, 30 * cw + 3 + fw, 10 * ch + 5 + fh, SWP_NOMOVE | SWP_NOZORDER);
    qw_get_client_rect(window, &inner);
    EXPECT_EQ(inner.right, 30 * cw);
    EXPECT_EQ(inner.bottom, 10 * ch);
    EXPECT_EQ(sm_cols(), 30);
    EXPECT_EQ(sm_rows(), 10);
    // A child of another window: its parent is asked.
    QwClassInfo pc{u"CharParent", char_parent_proc, 0, 0};
    qw_register_class(&pc);
    QwHwnd parent = qw_create_window(0, u"CharParent", u"", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 400, 400, 0, 0, 0);
    QwHwnd child = qw_create_window(0, instance_class_name(u"QuorvaSM"), u"", WS_CHILD | WS_VISIBLE, 0, 0, 5 * cw, 2 * ch,
                                    parent, 0, 0);
    parent_heard.clear();
    qw_move_window(child, 0, 0, 5 * cw + 2, 2 * ch, true);
    ASSERT_FALSE(parent_heard.empty());
    EXPECT_EQ(parent_heard[0].first, CHAR_SNAP_REQUEST);
    qw_destroy_window(parent);
}

// WM_CLOSE only queues EP while the screen read runs, and never closes the window. A click that
// activates the window does not reach the screen (a child's parent here); the next one does.
TEST_F(CharWindow, ClosingQueuesEPAndAnActivatingClickIsIgnored) {
    sm_window_open();
    window = sm_char_window;
    for (int reading : {0, 1}) {
        sr_reading = reading;
        size_t queued = KeyQueue.count;
        EXPECT_EQ(qw_send(window, WM_CLOSE, 0, 0), 0);
        EXPECT_TRUE(qw_is_window(window));
        EXPECT_EQ(KeyQueue.count, queued + reading);
        if (reading) {
            EXPECT_EQ(KeyQueue.entries[(KeyQueue.head + KeyQueue.count - 1) % KEY_QUEUE_MAX].code, -7);
        }
    }
    sr_reading = 0;
    QwClassInfo pc{u"CharParent", char_parent_proc, 0, 0};
    qw_register_class(&pc);
    QwHwnd parent = qw_create_window(0, u"CharParent", u"", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 400, 400, 0, 0, 0);
    QwHwnd child = qw_create_window(0, instance_class_name(u"QuorvaSM"), u"", WS_CHILD | WS_VISIBLE, 10, 20, 5 * cw,
                                    2 * ch, parent, 0, 0);
    QwPoint p{3, 3};
    qw_client_to_screen(child, &p);
    qw_set_cursor_pos(p.x, p.y);
    qw_send(child, WM_ACTIVATE, WA_CLICKACTIVE, 0);
    parent_heard.clear();
    qw_send(child, WM_LBUTTONDOWN, MK_LBUTTON, at(3, 3));
    qw_send(child, WM_LBUTTONUP, 0, at(3, 3));
    EXPECT_TRUE(parent_heard.empty()) << "the activating click is ignored";
    qw_send(child, WM_LBUTTONDOWN, MK_LBUTTON, at(3, 3));
    ASSERT_EQ(parent_heard.size(), 1u);
    EXPECT_EQ(parent_heard[0].second, at(13, 23)) << "in the parent's coordinates";
    qw_destroy_window(parent);
}

}  // namespace

namespace {

// Painting shows the screen's cells: a form of two fields shows their texts at their rows and
// columns.
TEST_F(CharWindow, PaintingShowsTheFieldsOfTheScreen) {
    HarnessRun run = ideharness_run({u"⎕SM←2 3⍴'abc' 1 1 'defg' 3 5"});
    ASSERT_TRUE(run.errors.empty()) << run.errors[0].number;
    sm_window_open();
    window = sm_char_window;
    ASSERT_TRUE(window);
    qw_show_window(window, SW_SHOWNOACTIVATE);
    qw_invalidate_rect(window, nullptr, false);
    qw_update_window(window);
    // Each row is one run from the client's left edge (the records are in the window's surface,
    // the frame included).
    const QwDraw *first = nullptr, *third = nullptr;
    for (const QwDraw &d : qw_display_list(window)) {
        if (d.kind != QW_DRAW_TEXT) continue;
        if (d.text.find(u"abc") == 0) first = &d;
        if (d.text.find(u"defg") == 4) third = &d;
    }
    ASSERT_TRUE(first && third);
    EXPECT_EQ(third->points[0].y - first->points[0].y, 2 * ch) << "row 3";
    EXPECT_EQ(third->points[0].x, first->points[0].x) << "column 5 is the fifth cell of the run";
    EXPECT_EQ(first->text.size(), (size_t)sm_cols());
}

}  // namespace
