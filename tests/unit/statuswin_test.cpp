// The Status window on qwin: when it is made, its layout floating and docked, the coloured
// appends read from what its pane was sent, the clear questions, the context menu's commands,
// the window shown on a report while ShowStatusOnError is on, the pane moved to a new frame
// and the window forgotten when destroyed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "configsandbox.h"

#include "app.h"
#include "config.h"
#include "controls/pictures/resources.h"
#include "host/controls/richedit.h"
#include "host/draw/font.h"
#include "host/draw/gdiobj.h"
#include "host/window/dialogs.h"
#include "host/window/dialogbox.h"
#include "host/window/msgloop.h"
#include "host/window/popupmenu.h"
#include "host/window/qwin_test.h"
#include "ide/colours.h"
#include "ide/idefonts.h"
#include "ide/dockhost.h"
#include "ide/ideoptions.h"
#include "session/dlgsub.h"
#include "session/winhelp.h"
#include "status.h"
#include "statuswin.h"
#include "threads/xthread.h"

namespace {

// What a pane was sent, its pointers read while they were live.
struct PaneMsg {
    uint32_t msg;
    uint64_t wp;
    int64_t lp;
    std::u16string text;  // EM_REPLACESEL, WM_SETTEXT
    uint32_t mask;        // EM_SETCHARFORMAT
    QwColor colour;
};
std::vector<PaneMsg> statuswin_sent;
QwWndProc statuswin_pane_prev;

int64_t statuswin_pane_recorder(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    PaneMsg m{msg, wp, lp, {}, 0, 0};
    if ((msg == EM_REPLACESEL || msg == WM_SETTEXT) && lp) m.text = reinterpret_cast<const char16_t *>(lp);
    if (msg == EM_SETCHARFORMAT && lp) {
        const QwCharFormat *f = reinterpret_cast<const QwCharFormat *>(lp);
        m.mask = f->mask;
        m.colour = f->colour;
    }
    if (msg == EM_SETSEL || msg == EM_SETCHARFORMAT || msg == EM_REPLACESEL || msg == EM_LINESCROLL ||
        msg == WM_SETTEXT || msg == WM_COPY)
        statuswin_sent.push_back(m);
    return qw_call_window_proc(statuswin_pane_prev, h, msg, wp, lp);
}

// The stand-in resource library: "StatusMenu" with the commands in its second popup.
QwMenu statuswin_library(const char16_t *name) {
    if (std::u16string(name) != u"StatusMenu") return 0;
    QwMenu menu = qw_create_menu(), first = qw_create_menu(), second = qw_create_menu();
    qw_append_menu(first, MF_STRING, 1, u"Other");
    for (uint64_t c : {2, 3, 4, 8, 16, 32}) qw_append_menu(second, MF_STRING, c, u"Item");
    qw_append_menu(menu, MF_POPUP, first, u"Session");
    qw_append_menu(menu, MF_POPUP, second, u"Status");
    return menu;
}

int64_t statuswin_choice;
uint32_t statuswin_item_32_state;
int64_t statuswin_menu_driver(QwMenu m, QwHwnd) {
    statuswin_item_32_state = qw_get_menu_state(m, STATUS_CMD_SHOW_ON_ERROR, MF_BYCOMMAND);
    return statuswin_choice;
}

std::vector<std::u16string> statuswin_host;
void statuswin_host_output(const char16_t *, const char16_t *text, uint32_t) { statuswin_host.emplace_back(text); }

struct StatusWin : ::testing::Test {
    ConfigSandbox sandbox{};
    uint32_t saved_flags = app_bound_flags;
    uint64_t saved_tid = xthread_interp_tid;
    StatusHostOutputFn saved_host = nullptr;
    void (*saved_sync)(int32_t, int32_t) = sync_checked_state;

    void SetUp() override {
        qwt_reset();
        ASSERT_TRUE(config_sandbox_begin(&sandbox, "statuswin", [](int, const char *) {}));
        unsetenv("StatusFlags");
        status_mask_reset();
        app_bound_flags = 0;
        xthread_interp_tid = 0;
        ide_options.show_status_on_error = 0;
        resource_library_menu = statuswin_library;
        sync_checked_state = [](int32_t, int32_t) {};
        saved_host = status_set_host_output(statuswin_host_output);
        statuswin_host.clear();
        dock_register_ide_kinds();
        statuswin_sent.clear();
        StatusSchemeColours[STATUS_SCHEME_INFO] = QW_RGB(0, 0, 200);
        StatusSchemeColours[STATUS_SCHEME_ERROR] = QW_RGB(200, 0, 0);
        StatusSchemeColours[STATUS_SCHEME_WARNING] = QW_RGB(200, 100, 0);
    }
    void TearDown() override {
        if (status_window) qw_destroy_window(status_window);
        qwt_reset();
        EXPECT_EQ(status_window, 0u);
        status_set_host_output(saved_host);
        resource_library_menu = res_library_menu;
        sync_checked_state = saved_sync;
        for (QwColor &c : StatusSchemeColours) c = 0;
        app_bound_flags = saved_flags;
        xthread_interp_tid = saved_tid;
        ide_options = IDE_OPTIONS_INITIAL;
        config_sandbox_end(&sandbox);
        status_mask_reset();
        dock_reset_all();
    }

    // A floating Status window with a client area of 400 × 300, its pane recorded.
    static QwHwnd floating() {
        DockCreate pos{50, 50, 400, 300, 0, WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_VISIBLE};
        QwHwnd w = status_create(STATUS_DOCK_ID, &pos);
        if (!w) return 0;
        QwRect c, r;
        qw_get_client_rect(w, &c);
        qw_get_window_rect(w, &r);
        qw_move_window(w, r.left, r.top, (r.right - r.left) + 400 - c.right, (r.bottom - r.top) + 300 - c.bottom, true);
        record(w);
        return w;
    }
    static void record(QwHwnd w) {
        QwHwnd pane = qw_get_dlg_item(w, STATUS_PANE_ID);
        statuswin_pane_prev = reinterpret_cast<QwWndProc>(
            qw_set_window_long(pane, GWL_WNDPROC, reinterpret_cast<int64_t>(&statuswin_pane_recorder)));
    }
    // A child's rectangle in its parent's client coordinates.
    static QwRect placed(QwHwnd parent, QwHwnd child) {
        QwRect r;
        qw_get_window_rect(child, &r);
        QwPoint a{r.left, r.top}, b{r.right, r.bottom};
        qw_screen_to_client(parent, &a);
        qw_screen_to_client(parent, &b);
        return {a.x, a.y, b.x, b.y};
    }
    static std::u16string class_of(QwHwnd h) {
        char16_t name[128];
        qw_get_class_name(h, name, 128);
        return name;
    }
    static std::u16string text_of(QwHwnd h) {
        char16_t text[128];
        qw_get_window_text(h, text, 128);
        return text;
    }
};

TEST_F(StatusWin, MadeOnlyWithTheLibraryAndOutsideAQuietRuntime) {
    DockCreate pos{0, 0, 300, 200, 0, WS_CAPTION | WS_VISIBLE};
    EXPECT_EQ(status_line_count(), -1);
    app_runtime = 1;
    EXPECT_EQ(status_create(STATUS_DOCK_ID, &pos), 0u);
    app_runtime = 0;
    app_bound_flags = BF_QUIET;
    EXPECT_EQ(status_create(STATUS_DOCK_ID, &pos), 0u);
    app_bound_flags = 0;
    resource_library_menu = nullptr;
    EXPECT_EQ(status_create(STATUS_DOCK_ID, &pos), 0u);
    resource_library_menu = statuswin_library;

    QwHwnd w = status_create(STATUS_DOCK_ID, &pos);
    ASSERT_NE(w, 0u);
    EXPECT_EQ(status_window, w);
    EXPECT_EQ(class_of(w), instance_class_name(u"QuorvaOutput"));
    EXPECT_EQ(text_of(w), u"Status");
    EXPECT_TRUE(qw_get_window_long(w, GWL_STYLE) & WS_CLIPCHILDREN);
    QwHwnd pane = qw_get_dlg_item(w, STATUS_PANE_ID);
    ASSERT_NE(pane, 0u);
    EXPECT_EQ(class_of(pane), u"RichEdit20W");
    uint32_t want = WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL | ES_READONLY | ES_MULTILINE;
    EXPECT_EQ((uint32_t)qw_get_window_long(pane, GWL_STYLE) & want, want);
    EXPECT_EQ((QwGdiObj)qw_send(pane, WM_GETFONT, 0, 0), ide_font());
    QwHwnd close = qw_get_dlg_item(w, STATUS_CLOSE_ID);
    ASSERT_NE(close, 0u);
    EXPECT_EQ(text_of(close), u"&Close");
    EXPECT_EQ((QwGdiObj)qw_send(close, WM_GETFONT, 0, 0), qw_get_stock_object(DEFAULT_GUI_FONT));
    // Focus given to the window goes to the pane.
    qw_set_focus(w);
    EXPECT_EQ(qw_get_focus(), pane);
    EXPECT_GT(status_text_width(u"abc", 3), status_text_width(u"abc", 1));
    EXPECT_GE(status_line_count(), 0);
}

TEST_F(StatusWin, LayoutFloatingAndDocked) {
    QwHwnd w = floating();
    ASSERT_NE(w, 0u);
    QwRect b = placed(w, qw_get_dlg_item(w, STATUS_CLOSE_ID)), p = placed(w, qw_get_dlg_item(w, STATUS_PANE_ID));
    EXPECT_EQ((std::vector<int32_t>{b.left, b.top, b.right - b.left, b.bottom - b.top}),
              (std::vector<int32_t>{290, 265, 100, 25}));
    EXPECT_EQ((std::vector<int32_t>{p.left, p.top, p.right - p.left, p.bottom - p.top}),
              (std::vector<int32_t>{10, 10, 380, 245}));
    qw_destroy_window(w);
    EXPECT_EQ(status_window, 0u);

    // Docked in a frame of the test's own: no Close button, the pane fills the client area.
    QwHwnd frame = qw_create_window(0, u"Static", u"", WS_VISIBLE, 0, 0, 500, 400, 0, 0, 0);
    DockCreate pos{0, 0, 240, 160, frame, WS_CHILD | WS_VISIBLE};
    QwHwnd d = status_create(STATUS_DOCK_ID, &pos);
    ASSERT_NE(d, 0u);
    EXPECT_EQ(qw_get_dlg_item(d, STATUS_CLOSE_ID), 0u);
    QwRect c;
    qw_get_client_rect(d, &c);
    QwRect dp = placed(d, qw_get_dlg_item(d, STATUS_PANE_ID));
    EXPECT_EQ((std::vector<int32_t>{dp.left, dp.top, dp.right, dp.bottom}),
              (std::vector<int32_t>{0, 0, c.right, c.bottom}));
    qw_destroy_window(frame);
    EXPECT_EQ(status_window, 0u);
}

TEST_F(StatusWin, ReportsTakeTheLoadedSchemesColours) {
    // "Error Messages" green, "Information Messages" on grey
    const uint8_t data[] = {2, 0, 0, 0, 101, 0x20, 0, 160, 0, 100, 0x40, 90, 90, 90};
    RegistryKey *root;
    const char16_t *base = config_store_key(&root);
    ASSERT_NE(reg_write_binary(u"Colours\\Schemes\\Plain\\Data", data, sizeof data, root, base), 0);
    config_write_string(u"Colours\\SchemeName", u"Plain");
    colours_load_all();
    EXPECT_EQ(StatusSchemeColours[STATUS_SCHEME_BACKGROUND], QW_RGB(90, 90, 90));
    ASSERT_NE(floating(), 0u);
    status_error(u"bad");
    QwColor colour = 1;
    for (size_t k = 0; k + 1 < statuswin_sent.size(); k++)
        if (statuswin_sent[k + 1].msg == EM_REPLACESEL && statuswin_sent[k].msg == EM_SETCHARFORMAT)
            colour = statuswin_sent[k].colour;
    EXPECT_EQ(colour, QW_RGB(0, 160, 0));
    colours_main = colours_session = colours_printing = ColourSet{};
}

TEST_F(StatusWin, AppendedTextTakesTheColourOfItsClass) {
    ASSERT_NE(floating(), 0u);
    status_info(u"one");
    status_error(u"two %i", 2);
    status_append(u"w", 0x08 | STATUS_WARNING);
    status_output(u"dropped", 0x08);  // passes no mask bit: nothing
    std::vector<std::u16string> texts;
    std::vector<QwColor> colours;
    for (size_t k = 0; k < statuswin_sent.size(); k++) {
        const PaneMsg &m = statuswin_sent[k];
        if (m.msg != EM_REPLACESEL) continue;
        // Each text: the selection at the end, its colour, the text without undo, a line down.
        ASSERT_GE(k, 2u);
        ASSERT_LT(k + 1, statuswin_sent.size());
        EXPECT_EQ(statuswin_sent[k - 2].msg, EM_SETSEL);
        ASSERT_EQ(statuswin_sent[k - 1].msg, EM_SETCHARFORMAT);
        EXPECT_EQ(statuswin_sent[k - 1].wp, SCF_SELECTION);
        EXPECT_EQ(statuswin_sent[k - 1].mask, CFM_COLOR);
        EXPECT_EQ(m.wp, 0u);
        EXPECT_EQ(statuswin_sent[k + 1].msg, EM_LINESCROLL);
        EXPECT_EQ(statuswin_sent[k + 1].lp, 1);
        texts.push_back(m.text);
        colours.push_back(statuswin_sent[k - 1].colour);
    }
    EXPECT_EQ(texts, (std::vector<std::u16string>{u"one\r\n", u"two 2\r\n", u"w"}));
    EXPECT_EQ(colours, (std::vector<QwColor>{QW_RGB(0, 0, 200), QW_RGB(200, 0, 0), QW_RGB(200, 100, 0)}));
    // The other routes still get every report.
    EXPECT_EQ(statuswin_host, (std::vector<std::u16string>{u"one\r\n", u"two 2\r\n", u"w"}));

    // The indented form: each tab appended on its own, then the line.
    statuswin_sent.clear();
    status_output_indented(2, u"x", STATUS_INFO);
    texts.clear();
    for (const PaneMsg &m : statuswin_sent)
        if (m.msg == EM_REPLACESEL) texts.push_back(m.text);
    EXPECT_EQ(texts, (std::vector<std::u16string>{u"\t", u"\t", u"x\r\n"}));

    // From another thread the window is left alone.
    statuswin_sent.clear();
    xthread_interp_tid = xthread_self() + 1;
    status_info(u"elsewhere");
    EXPECT_TRUE(statuswin_sent.empty());
    EXPECT_EQ(statuswin_host.back(), u"elsewhere\r\n");
    // Nor from a thread other than the window's own while the interpreter's is not known.
    xthread_interp_tid = 0;
    std::thread([] { status_info(u"thread"); }).join();
    EXPECT_TRUE(statuswin_sent.empty());
    EXPECT_EQ(statuswin_host.back(), u"thread\r\n");
}

TEST_F(StatusWin, ClearAsksOnlyWhenToldTo) {
    status_clear(1, 1);  // no window: nothing asked
    uint64_t boxes = qw_last_box.count;
    ASSERT_NE(floating(), 0u);
    status_clear(0, 1);
    EXPECT_EQ(qw_last_box.count, boxes);
    ASSERT_EQ(statuswin_sent.size(), 1u);
    EXPECT_EQ(statuswin_sent[0].msg, (uint32_t)WM_SETTEXT);
    EXPECT_EQ(statuswin_sent[0].text, u"");

    statuswin_sent.clear();
    qwt_answer(IDNO);
    status_clear(1, 0);
    EXPECT_EQ(qw_last_box.count, boxes + 1);
    EXPECT_EQ(qw_last_box.text, u"Clear Current Selection?");
    EXPECT_EQ(qw_last_box.caption, u"Quorva Marlix Status");
    EXPECT_EQ(qw_last_box.type & MB_TYPEMASK, MB_YESNO);
    EXPECT_TRUE(statuswin_sent.empty());
    qwt_answer(IDYES);
    status_clear(1, 0);
    ASSERT_EQ(statuswin_sent.size(), 1u);
    EXPECT_EQ(statuswin_sent[0].msg, (uint32_t)EM_REPLACESEL);
    EXPECT_EQ(statuswin_sent[0].text, u"");
}

TEST_F(StatusWin, ContextMenuCommands) {
    QwHwnd w = floating();
    ASSERT_NE(w, 0u);
    qwt_menu_driver = statuswin_menu_driver;
    auto choose = [&](int64_t command) {
        statuswin_sent.clear();
        statuswin_choice = command;
        qw_send(w, WM_CONTEXTMENU, w, -1);
        qwt_pump();
    };
    size_t menus = qw_menu_count();
    choose(STATUS_CMD_SELECT_ALL);
    EXPECT_EQ(qw_menu_count(), menus);  // the loaded menu is gone again
    ASSERT_EQ(statuswin_sent.size(), 1u);
    EXPECT_EQ(statuswin_sent[0].msg, EM_SETSEL);
    EXPECT_EQ(statuswin_sent[0].wp, 0u);
    EXPECT_EQ(statuswin_sent[0].lp, -1);
    choose(STATUS_CMD_COPY);
    ASSERT_EQ(statuswin_sent.size(), 1u);
    EXPECT_EQ(statuswin_sent[0].msg, (uint32_t)WM_COPY);
    qwt_answer(IDYES);
    choose(STATUS_CMD_CLEAR_ALL);
    EXPECT_EQ(qw_last_box.text, u"Clear Current Contents?");
    ASSERT_EQ(statuswin_sent.size(), 1u);
    EXPECT_EQ(statuswin_sent[0].msg, (uint32_t)WM_SETTEXT);
    qwt_answer(IDYES);
    choose(STATUS_CMD_CLEAR_SELECTION);
    EXPECT_EQ(qw_last_box.text, u"Clear Current Selection?");
    ASSERT_EQ(statuswin_sent.size(), 1u);
    EXPECT_EQ(statuswin_sent[0].msg, (uint32_t)EM_REPLACESEL);

    // 32 toggles ShowStatusOnError; its item shows the option's state as the menu opens.
    EXPECT_FALSE(statuswin_item_32_state & MF_CHECKED);
    choose(STATUS_CMD_SHOW_ON_ERROR);
    EXPECT_EQ(ide_options.show_status_on_error, 1);
    choose(0);
    EXPECT_TRUE(statuswin_item_32_state & MF_CHECKED);
    choose(STATUS_CMD_SHOW_ON_ERROR);
    EXPECT_EQ(ide_options.show_status_on_error, 0);

    choose(STATUS_CMD_CLOSE);
    EXPECT_FALSE(qw_is_window(w));
    EXPECT_EQ(status_window, 0u);
}

TEST_F(StatusWin, ShownOnAReportWhileShowStatusOnErrorIsOn) {
    // Off: a report makes no window.
    status_error(u"quiet");
    EXPECT_EQ(status_window, 0u);
    // On in a quiet runtime: still none.
    ide_options.show_status_on_error = 1;
    app_runtime = 1;
    status_warning(u"runtime");
    EXPECT_EQ(status_window, 0u);
    app_runtime = 0;
    // On: the first passing report shows the window, whatever its class, and lands in it.
    status_info(u"shown");
    QwHwnd first = status_window;
    ASSERT_NE(first, 0u);
    EXPECT_TRUE(qw_get_dlg_item(first, STATUS_CLOSE_ID));  // floating, at the default placement
    QwRect at;
    qw_get_window_rect(first, &at);
    EXPECT_EQ(at.left, 100);
    EXPECT_EQ(at.top, 100);
    EXPECT_EQ(at.right, 800);
    EXPECT_EQ(at.bottom, 500);
    EXPECT_FALSE(dock_find(STATUS_DOCK_ID)->flags & DF_DOCKED);
    record(first);
    status_info(u"next");
    ASSERT_EQ(statuswin_sent.size(), 4u);
    EXPECT_EQ(statuswin_sent[2].text, u"next\r\n");

    // A new frame takes the pane with its text; destroying the old frame keeps the new window.
    QwHwnd pane = qw_get_dlg_item(first, STATUS_PANE_ID);
    QwHwnd frame = qw_create_window(0, u"Static", u"", WS_VISIBLE, 0, 0, 500, 400, 0, 0, 0);
    DockCreate pos{0, 0, 300, 200, frame, WS_CHILD | WS_VISIBLE};
    QwHwnd docked = status_create(STATUS_DOCK_ID, &pos);
    ASSERT_NE(docked, 0u);
    EXPECT_EQ(status_window, docked);
    EXPECT_EQ(qw_send(docked, WM_DOCK_MOVE_CLIENT, first, docked), 0);
    EXPECT_EQ(qw_get_dlg_item(docked, STATUS_PANE_ID), pane);
    EXPECT_EQ(qw_get_dlg_item(first, STATUS_PANE_ID), 0u);
    qw_destroy_window(first);
    EXPECT_EQ(status_window, docked);
    statuswin_sent.clear();
    status_error(u"moved");
    ASSERT_EQ(statuswin_sent.size(), 4u);
    EXPECT_EQ(statuswin_sent[2].text, u"moved\r\n");

    // Destroyed: forgotten; with the option off the reports take only the other routes.
    qw_destroy_window(frame);
    EXPECT_EQ(status_window, 0u);
    ide_options.show_status_on_error = 0;
    statuswin_host.clear();
    status_error(u"after");
    EXPECT_EQ(status_window, 0u);
    EXPECT_EQ(statuswin_host, (std::vector<std::u16string>{u"after\r\n"}));

    // Docked when it was last shown: the next report shows it docked in the session form.
    ide_options.show_status_on_error = 1;
    QwHwnd session = qw_create_window(0, u"Static", u"", WS_VISIBLE, 0, 0, 600, 400, 0, 0, 0);
    dock_host_attach(session, 0, 0xFFFFFFFFu, 0, 0, 0);
    dock_session_form = session;
    dock_find(STATUS_DOCK_ID)->flags |= DF_DOCKED;
    status_error(u"docked");
    ASSERT_NE(status_window, 0u);
    EXPECT_EQ(qw_get_parent(status_window), session);
    EXPECT_TRUE(is_child_window(status_window));
    dock_session_form = 0;
    qw_destroy_window(session);
    EXPECT_EQ(status_window, 0u);
    ide_options.show_status_on_error = 0;
}

}  // namespace
