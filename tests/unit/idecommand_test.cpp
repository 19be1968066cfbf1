// The development environment's commands, menu state and edit tool bar, headless through the
// IDE harness: message boxes answered by the script, the posted commands taken by the pump.
#include <gtest/gtest.h>

#include "editor/tsmcolumn.h"

#include <string>

#include "app.h"
#include "config.h"
#include "configsandbox.h"
#include "editor/findrepdlg.h"
#include "editor/search.h"
#include "editor/searchstate.h"
#include "editor/wintable.h"
#include "gui/guiobj.h"
#include "gui/menus/menudraw.h"
#include "session/actions.h"
#include "host/controls/toolbar.h"
#include "host/system/shell.h"
#include "host/window/classes.h"
#include "host/window/cursor.h"
#include "host/draw/syscolor.h"
#include "host/window/dialogbox.h"
#include "host/window/dialogs.h"
#include "host/window/msgloop.h"
#include "host/window/qwin_test.h"
#include "host/window/user.h"
#include "ide/idecommand.h"
#include "ide/ideoptions.h"
#include "ide/menustate.h"
#include "ide/colourdlg.h"
#include "ide/toolbar.h"
#include "guitest.h"
#include "ideharness.h"
#include "session/keytable.h"
#include "session/pump.h"
#include "sysfns/syscmds/syscoms.h"

namespace {

struct IdeCommands : ::testing::Test {
    void SetUp() override {
        ideharness_begin();
        gui_install_window_hooks();
        gui_main_window_forget();
        gui_object_table_reset();
        gui_forms_reset();
        ide_command_requests.clear();
        // The session's text window inside a form of its own, as the environment makes them.
        frame = qw_create_window(0, u"STATIC", u"Session", WS_OVERLAPPED, 0, 0, 640, 400, 0, 0, 0);
        text = qw_create_window(0, u"STATIC", u"", WS_CHILD | WS_VISIBLE, 0, 40, 640, 360, frame, 0, 0);
        jwm_row_values(0)[WR_HWND] = (int32_t)(uint64_t)text;
    }
    QwHwnd frame = 0, text = 0;
    void TearDown() override {
        findrep_close();
        ide_interpreter_busy = ide_session_paused = ide_printing = 0;
        guitest_objects_release();
        jwm_row_values(0)[WR_HWND] = 0;
        qw_destroy_window(frame);
        ideharness_end();
    }
    // The command posted last (its id; 0 for none), taken off the queue.
    static int32_t posted() {
        QwMsg m{};
        int32_t id = 0;
        while (qw_peek(&m, 0, IDE_MSG_POSTED_COMMAND, IDE_MSG_POSTED_COMMAND, PM_REMOVE)) {
            id = (int32_t)m.wparam;
            free((void *)(intptr_t)m.lparam);
        }
        return id;
    }
    uint64_t session() const { return (uint64_t)text; }
    static std::string shown(const std::u16string &line) { return ideharness_run({line}).output; }
    static std::u32string last_line() { return syscmd_text_line ? std::u32string(syscmd_text_line) : std::u32string(); }
};

// [WSClear] asks with No as the default; Yes posts the command (the loop runs it later).
TEST_F(IdeCommands, ClearAsksAndPostsTheCommand) {
    qwt_answer(IDNO);
    EXPECT_EQ(ide_command(session(), IDE_CMD_WSCLEAR, 1), 1);
    EXPECT_EQ(qw_last_box.text, u"Clear current workspace ?");
    EXPECT_EQ(qw_last_box.type & MB_DEFMASK, MB_DEFBUTTON2);
    EXPECT_EQ(posted(), 0) << "No: nothing posted";
    qwt_answer(IDYES);
    ide_command(session(), IDE_CMD_WSCLEAR, 1);
    EXPECT_EQ(posted(), IDE_CMD_WSCLEAR);
    ide_command(session(), IDE_CMD_RESET, 1);
    EXPECT_EQ(posted(), IDE_CMD_RESET);
}

// A posted name runs with its command when it fits; 260 characters or a quote or line end in it
// run the command without it; an empty one is reported.
TEST_F(IdeCommands, PostedNamesAreBounded) {
    std::u32string fits(259, U'n'), too_long(260, U'n');
    struct Case {
        std::u32string name;
        std::u32string line;
    } cases[] = {
        {fits, U"      )DROP \"" + fits + U"\""},
        {too_long, U"      )DROP"},
        {U"a\"b", U"      )DROP"},
        {U"a\nb", U"      )DROP"},
    };
    for (const Case &c : cases) {
        ide_post_session_command(IDE_CMD_WSDROP, c.name.c_str());
        msg_pump_pending(1);
        EXPECT_EQ(last_line(), c.line) << c.name.size();
    }
    uint64_t boxes = qw_last_box.count;
    ide_post_session_command(IDE_CMD_WSDROP, U"");
    msg_pump_pending(1);
    EXPECT_EQ(qw_last_box.count, boxes + 1);
    EXPECT_EQ(qw_last_box.text, u"An empty argument is not valid for this command");
    // [WSSave] from the main menu posts )SAVE; from a tool bar it is the fix key.
    ide_command(session(), IDE_CMD_WSSAVE, 1);
    msg_pump_pending(1);
    EXPECT_EQ(last_line(), U"      )SAVE");
    kbd_queue_flush();
    ide_command(session(), IDE_CMD_WSSAVE, 0);
    EXPECT_EQ(kbd_queue_peek_code(), -51) << "FX";
}

// Save As: the box ticked clears the flags first; a name that could change the command line runs
// nothing.
TEST_F(IdeCommands, SaveAsClearsFlagsAndRefusesUnsafeNames) {
    ide_choose_file = [](int32_t mode, char32_t *name, bool *ticked) -> int32_t {
        std::u32string n = U"x\" )OFF \"y.qws";
        std::char_traits<char32_t>::copy(name, n.c_str(), n.size() + 1);
        *ticked = true;
        return mode;
    };
    ideharness_run({u"⎕FX 'r←f' 'r←1'", u"1 ⎕STOP 'f'"});
    syscmd_run_text(U")SI", nullptr);
    ide_command(session(), IDE_CMD_WSSAVEAS, 1);
    ide_choose_file = nullptr;
    EXPECT_EQ(last_line(), U"      )SI") << "neither )WSID nor )SAVE ran";
    EXPECT_EQ(shown(u"⎕STOP 'f'"), "\n") << "the flags cleared";
}

TEST_F(IdeCommands, ClearTraceStopMonitorReportsTheCounts) {
    ide_command(session(), IDE_CMD_CLEAR_TSM, 1);
    EXPECT_EQ(qw_last_box.text, u"There are no flags to clear.");
    EXPECT_EQ(qw_last_box.caption, u"Quorva Marlix-64");
    ideharness_run({u"⎕FX 'r←f' 'r←1' 'r←2' 'r←3'", u"1 ⎕TRACE 'f'", u"2 3 ⎕STOP 'f'"});
    ide_command(session(), IDE_CMD_CLEAR_TSM, 1);
    EXPECT_EQ(qw_last_box.text,
              u"The following items were deleted:\r\n\r\n1\tTrace\tbits\r\n2\tStop\tbits\r\n0\tMonitor\tbits");
    EXPECT_EQ(shown(u"⎕STOP 'f'"), "\n");
}

// Find and Replace: -PREVIEW has only Find; Find while Replace is open replaces it.
TEST_F(IdeCommands, FindAndReplaceDialogs) {
    int saved = app_preview;
    app_preview = 1;
    ide_command(session(), IDE_CMD_REPLACE, 1);
    EXPECT_NE(findrep_dialog(), 0u);
    EXPECT_EQ(findrep_mode(), FINDREP_FIND);
    findrep_close();
    app_preview = 0;
    ide_command(session(), IDE_CMD_REPLACE, 1);
    EXPECT_EQ(findrep_mode(), FINDREP_REPLACE);
    ide_command(session(), IDE_CMD_FIND, 1);
    EXPECT_NE(findrep_dialog(), 0u);
    EXPECT_EQ(findrep_mode(), FINDREP_FIND);
    app_preview = saved;
}

// [ChooseColours] opens the colour dialog and closes it again.
TEST_F(IdeCommands, ChooseColoursTogglesTheColourDialog) {
    ide_command(session(), 16448, 1);
    QwHwnd d = colour_dialog_window();
    ASSERT_NE(d, 0u);
    EXPECT_TRUE(ide_command_requests.empty());
    ide_command(session(), 16448, 1);
    EXPECT_EQ(colour_dialog_window(), 0u);
    EXPECT_FALSE(qw_is_window(d));
}

// A live GUI object's index is not a command; editing ids become keyboard commands; the
// toggles store their settings.
TEST_F(IdeCommands, ObjectsEditingCodesAndToggles) {
    ConfigSandbox sandbox;
    ASSERT_TRUE(config_sandbox_begin(&sandbox, "idecmd", nullptr));
    ideharness_run({u"'F'⎕WC'Form'"});
    Word form = 0;
    for (Word i = 1; i < 64 && !form; i++)
        if (gui_object_find(i) && gui_object_class(i) == GC_FORM) form = i;
    ASSERT_NE(form, 0u);
    EXPECT_EQ(ide_command(session(), (int32_t)form, 1), 0);
    for (auto [id, code] : {std::pair{16404, -35}, {16406, -21}, {16649, -94}, {16408, -32}}) {
        kbd_queue_flush();
        EXPECT_EQ(ide_command(session(), id, 0), 1);
        EXPECT_EQ(kbd_queue_peek_code(), code) << id;
    }
    int32_t before = ide_options.init_full_script_normal;
    ide_command(session(), IDE_CMD_INIT_FULL_SCRIPT, 0);
    EXPECT_EQ(config_read_int(u"Editor\\InitFullScript0", -1), !before);
    tsm_load();
    ide_command(session(), IDE_CMD_TSM_STOP, 0);
    EXPECT_EQ(tsm_kinds(), 7u | 64u) << "the default 7 with stop shown";
    EXPECT_EQ(config_read_int(u"TraceStopMonitor", -1), 71);
    int32_t status = ide_options.show_status_on_error;
    ide_command(session(), IDE_CMD_AUTO_STATUS, 0);
    EXPECT_EQ(config_read_int(u"ShowStatusOnError", -1), !status);
    EXPECT_EQ(ide_command_checked(IDE_CMD_AUTO_STATUS), !status);
    EXPECT_EQ(ide_command_checked(IDE_CMD_TOOLS_SHOW), 1);
    EXPECT_EQ(ide_command_checked(12345), -1);
    app_runtime = 1;
    ide_command(session(), IDE_CMD_AUTO_STATUS, 0);
    app_runtime = 0;
    EXPECT_EQ(config_read_int(u"ShowStatusOnError", -1), !status) << "not stored in a runtime";
    config_sandbox_end(&sandbox);
    ide_options.show_status_on_error = status;
    ide_options.init_full_script_normal = before;
    tsm_load();
    // Work of the later tools is recorded.
    ide_command(session(), 17385, 1);
    EXPECT_EQ(ide_command_requests, std::vector<int32_t>{17385});
}

// The web site from its setting with the scheme in front, through the shell's open.
TEST_F(IdeCommands, TheWebSiteOpensThroughTheShell) {
    static std::u16string opened;
    ShellOpenFn saved = shell_open_fn;
    shell_open_fn = [](const char16_t *target) {
        opened = target;
        return 1;
    };
    setenv("QuorvaWebSite", "example.org", 1);
    ide_command(session(), 16459, 1);
    unsetenv("QuorvaWebSite");
    shell_open_fn = saved;
    EXPECT_EQ(opened, u"http://example.org");
}

// From APL: a MenuItem bound to [WSClear] asks and posts the clearing; one with a callback of its
// own reaches no command.
TEST_F(IdeCommands, AMenuItemBoundToAnActionRunsIt) {
    HarnessRun made = ideharness_run({u"'F'⎕WC'Form'", u"'F.MB'⎕WC'MenuBar'", u"'F.MB.M'⎕WC'Menu' '&File'",
                                      u"'F.MB.M.c'⎕WC'MenuItem' '&Clear' ('Event' 'Select' '[WSClear]')",
                                      u"'F.MB.M.n'⎕WC'MenuItem' '&None' ('Event' 'Select' 'nothing')", u"nothing←{}"});
    EXPECT_EQ(made.output, "");
    EXPECT_EQ(ideharness_run({u"r←1⎕NQ'F.MB.M.n' 'Select'"}).output, "");
    EXPECT_EQ(posted(), 0);
    qwt_answer(IDYES);
    EXPECT_EQ(ideharness_run({u"r←1⎕NQ'F.MB.M.c' 'Select'"}).output, "");
    EXPECT_EQ(qw_last_box.text, u"Clear current workspace ?");
    EXPECT_EQ(posted(), IDE_CMD_WSCLEAR) << "the loop clears the workspace once the callback is over";
}

// ---- Menu state ----

struct IdeMenus : IdeCommands {
    QwMenu menu = 0;
    void TearDown() override {
        if (menu) qw_destroy_menu(menu);
        IdeCommands::TearDown();
    }
    QwMenu make(std::initializer_list<std::pair<int32_t, const char16_t *>> items) {
        menu = qw_create_menu();
        for (auto &i : items) qw_append_menu(menu, 0, (uint64_t)i.first, i.second);
        return menu;
    }
    bool grey(int32_t id) { return qw_get_menu_state(menu, (uint32_t)id, MF_BYCOMMAND) & MF_GRAYED; }
    bool checked(int32_t id) { return qw_get_menu_state(menu, (uint32_t)id, MF_BYCOMMAND) & MF_CHECKED; }
    std::u16string text(int32_t id) {
        char16_t buf[256] = {};
        qw_get_menu_string(menu, (uint32_t)id, buf, 256, MF_BYCOMMAND);
        return buf;
    }
};

// In the session the Edit menu says Back and Fwd with their keys; busy or printing greys all.
TEST_F(IdeMenus, TheEditMenuOfTheSession) {
    make({{16408, u"&Copy"}, {16404, u"Undo"}, {16405, u"Redo"}, {16406, u"Cu&t"}});
    ASSERT_EQ(jwm_index_of_hwnd((int32_t)session()), 0);
    ide_init_menu_popup(session(), menu, nullptr);
    std::u16string back = u"&Back", key = kbd_code_key_text(-35, 3);
    if (key != u"(None)") back += u"\t" + key;
    EXPECT_EQ(text(16404), back);
    EXPECT_EQ(text(16405).substr(0, 4), u"&Fwd");
    EXPECT_FALSE(grey(16404));
    EXPECT_FALSE(grey(16406));
    ide_interpreter_busy = 1;
    ide_init_menu_popup(session(), menu, nullptr);
    for (int32_t id : {16408, 16404, 16405, 16406}) EXPECT_TRUE(grey(id)) << id;
    ide_interpreter_busy = 0;
    ide_printing = 1;
    ide_init_menu_popup(session(), menu, nullptr);
    EXPECT_TRUE(grey(16408));
}

// The File menu greys what the window cannot do; the Syntax menu checks one; the View menu
// checks the line numbers as shown.
TEST_F(IdeMenus, FileSyntaxAndViewMenus) {
    make({{16387, u"&Fix"}, {16395, u"&Abort"}, {16394, u"E&xit"}});
    ide_init_menu_popup(session(), menu, nullptr);
    EXPECT_TRUE(grey(16395)) << "not a writable editor";
    EXPECT_EQ(text(16387).substr(0, 4), u"&Fix");
    qw_destroy_menu(menu);
    make({{16699, u"Nothing"}, {16700, u"APL"}, {16701, u"JSON"}, {16702, u"XML"}});
    ide_init_menu_popup(session(), menu, nullptr);
    EXPECT_TRUE(checked(16699));
    EXPECT_FALSE(checked(16700) || checked(16701) || checked(16702));
    qw_destroy_menu(menu);
    make({{16436, u"Line &Numbers"}, {16673, u"Function lines"}});
    ide_init_menu_popup(session(), menu, nullptr);
    EXPECT_TRUE(grey(16673)) << "not a script";
}

TEST_F(IdeMenus, ObjStopAndHelpLabels) {
    struct Case {
        std::u16string label, name;
        int32_t lines;
        bool ok;
        std::u16string out;
    } cases[] = {
        {u"Stop on %s (%i lines)", u"foo", 12, true, u"Stop on foo (12 lines)"},
        {u"Stop %s %i", u"foo", 0, true, u"Stop foo 1"},
        {u"Stop %d", u"foo", 12, false, u"Stop %d"},
        {std::u16string(250, u'x') + u"%s", u"foo", 1, false, std::u16string(250, u'x') + u"%s"},
    };
    for (Case c : cases) {
        std::u16string label = c.label;
        EXPECT_EQ(menu_label_stop(label, c.name, c.lines), c.ok);
        EXPECT_EQ(label, c.out);
    }
    std::u16string help = u"Help on %s";
    EXPECT_TRUE(menu_label_help(help, u"⍳"));
    EXPECT_EQ(help, u"Help on ⍳");
    help = u"Help %i";
    EXPECT_FALSE(menu_label_help(help, u"x"));
}

// A GUI menu's item bound to an action is found by its command and key.
TEST_F(IdeMenus, GuiMenuItemsAreFoundByTheirCommand) {
    ideharness_run({u"'F'⎕WC'Form'", u"'F.MB'⎕WC'MenuBar'", u"'F.MB.E'⎕WC'Menu' '&Edit'",
                    u"'F.MB.E.c'⎕WC'MenuItem' '&Copy' ('Event' 'Select' '[Copy]')", u"'F.MB.E.p'⎕WC'MenuItem' '&Plain'"});
    Word e = 0, c = 0;
    for (Word i = 1; i < 64; i++) {
        if (gui_object_find(i) && gui_object_class(i) == GC_MENU) e = i;
        if (gui_object_find(i) && gui_object_class(i) == GC_MENUITEM && gui_object_command_id(i) == 16408) c = i;
    }
    ASSERT_NE(e, 0u);
    ASSERT_NE(c, 0u);
    QwMenu m = (QwMenu)gui_object_hwnd(e);
    int32_t key = 0;
    for (const SessionAction *row = SessionActionTable; row->name; row++)
        if (row->command == 16408) key = row->key_code;
    EXPECT_EQ(menu_item_for_command(0, m, 16408, key), (int32_t)c);
    EXPECT_EQ(menu_item_for_command(0, m, 16408, key + 1000), 0) << "another key";
    EXPECT_EQ(menu_item_for_command(0, m, 16404, 0), 0);
    EXPECT_EQ(menu_find_item(m, 16408), (int32_t)c);
    // Paused: every item grey but Interrupt.
    ide_session_paused = 1;
    ide_init_menu_popup(session(), m, menu_item_for_command);
    EXPECT_TRUE(qw_get_menu_state(m, 0, MF_BYPOSITION) & MF_GRAYED);
    ide_session_paused = 0;
}

// ---- The tool bar ----

TEST_F(IdeCommands, TheToolBarOfAWindow) {
    QwHwnd form = frame;
    QwHwnd bar = ide_toolbar_create(form, session());
    ASSERT_NE(bar, 0u);
    std::vector<int32_t> ids;
    for (int i = 0, n = (int)qw_send(bar, TB_BUTTONCOUNT, 0, 0); i < n; i++) {
        QwTbButton b{};
        qw_send(bar, TB_GETBUTTON, (uint64_t)i, (int64_t)(intptr_t)&b);
        ids.push_back(b.command);
    }
    EXPECT_EQ(ids, (std::vector<int32_t>{317, -999, -2, -3, -4, -5, -6, -7, -8, -9, -10, 313, 314, 319, 323, 324, 325}))
        << "the session's: no tracer, editor or refactor buttons, no second separator";
    EXPECT_NE(qw_get_dlg_item(bar, IDE_SEARCH_COMBO_ID), 0u);
    EXPECT_EQ(toolbar_key_for_button(304), -7);
    EXPECT_EQ(toolbar_key_for_button(999), 0);
    EXPECT_EQ(toolbar_tooltip(session(), 317), std::u16string(u"Toggle line numbers"));
    EXPECT_EQ(toolbar_tooltip(session(), 304), nullptr) << "neither a tracer nor an editor";
    // The search flags by the check buttons, and back.
    jwm_set_search_flags(0, IDE_SEARCH_CASE | IDE_SEARCH_WORD);
    qw_send(bar, TB_CHECKBUTTON, 323, 1);
    EXPECT_EQ(toolbar_command(session(), 323, 0), 1);
    EXPECT_TRUE(jwm_search_flags() & IDE_SEARCH_CASE);
    jwm_set_search_flags(IDE_SEARCH_WORD, IDE_SEARCH_CASE);
    toolbar_sync_search_options(session(), bar);
    EXPECT_EQ(qw_send(bar, TB_ISBUTTONCHECKED, 323, 0), 0);
    EXPECT_NE(qw_send(bar, TB_ISBUTTONCHECKED, 324, 0), 0);
    jwm_set_search_flags(0, IDE_SEARCH_WORD);
}

// The sizing border of a popup: corners 20 pixels long within the frame width of each edge.
TEST_F(IdeCommands, FrameHitTest) {
    QwHwnd popup = qw_create_window(0, u"STATIC", u"", WS_POPUP, 100, 100, 200, 150, 0, 0, 0);
    int32_t fx = qw_get_system_metrics(SM_CXFRAME), fy = qw_get_system_metrics(SM_CYFRAME);
    auto at = [](int32_t x, int32_t y) { return (int64_t)(uint16_t)x | (int64_t)(uint16_t)y << 16; };
    struct Case {
        int32_t x, y, code;
    } cases[] = {
        {100, 105, HTTOPLEFT},        {100, 245, HTBOTTOMLEFT}, {100, 170, HTLEFT},
        {299, 105, HTTOPRIGHT},       {299, 245, HTBOTTOMRIGHT}, {299, 170, HTRIGHT},
        {110 + fx, 100, HTTOPLEFT},   {200, 100, HTTOP},         {290, 100, HTTOPRIGHT},
        {200, 249, HTBOTTOM},         {200, 170, 0},
    };
    for (const Case &c : cases) EXPECT_EQ(frame_hit_test(popup, at(c.x, c.y)), c.code) << c.x << "," << c.y;
    EXPECT_EQ(frame_hit_test(popup, at(100 + fx, 100 + fy + 30)), 0);
    qw_destroy_window(popup);
}

}  // namespace
