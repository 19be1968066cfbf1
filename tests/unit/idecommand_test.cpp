// The development environment's commands, menu state and edit tool bar, headless through the
// IDE harness: message boxes answered by the script, the posted commands taken by the pump.
#include <gtest/gtest.h>

#include <filesystem>
#include <cstring>
#include <string>

#include "app.h"
#include "core/aplmain.h"
#include "editor/tsmcolumn.h"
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
#include "host/controls/comctl.h"
#include "controls/pictures/reslibrary.h"
#include "resstub.h"
#include "wintabletest.h"
#include "gui/create/ctlservices.h"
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
#include "ide/traceform/formopen.h"
#include "ide/ideoptions.h"
#include "ide/menustate.h"
#include "ide/colourdlg.h"
#include "ide/toolbar.h"
#include "ide/recentws.h"
#include "ide/prompts.h"
#include "ide/filedlg.h"
#include "controls/pictures/resources.h"
#include "testpaths.h"
#include "editor/editrec.h"
#include "err.h"
#include "host/window/keyboard.h"
#include "partners/clippartner.h"
#include "guitest.h"
#include "ideharness.h"
#include "session/keytable.h"
#include "session/pump.h"
#include "sysfns/syscmds/syscoms.h"
#include "host/window/clipboard.h"
#include "ide/sessionwnd.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "oo/script.h"
#include "session/editname.h"
#include "session/selection.h"

namespace {

struct IdeCommands : ::testing::Test {
    // What the tests put in place of the file dialog and the posted command's unwinding.
    int32_t (*saved_choose)(int32_t, char32_t *, bool *) = ide_choose_file;
    void (*saved_unwind)() = ide_posted_unwind;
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
        ide_choose_file = saved_choose;
        ide_posted_unwind = saved_unwind;
        ideharness_end();
    }
    // The command posted last (its id; 0 for none), taken off the queue.
    static int32_t posted() { return ideharness_posted_command(); }
    uint64_t session() const { return (uint64_t)text; }
    // The tool bar's buttons' commands in order.
    static std::vector<int32_t> button_ids(QwHwnd bar) {
        std::vector<int32_t> ids;
        for (int i = 0, n = (int)qw_send(bar, TB_BUTTONCOUNT, 0, 0); i < n; i++) {
            QwTbButton b{};
            qw_send(bar, TB_GETBUTTON, (uint64_t)i, (int64_t)(intptr_t)&b);
            ids.push_back(b.command);
        }
        return ids;
    }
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
    // [About]: the product, its version and edition; OK ends it.
    static std::vector<std::u16string> about;
    about.clear();
    qwt_dialog_driver = [](QwHwnd dialog) {
        char16_t buf[64] = {};
        qw_get_window_text(dialog, buf, 64);
        about.push_back(buf);
        for (int32_t item : {ABOUT_PRODUCT_ID, ABOUT_VERSION_ID, ABOUT_EDITION_ID}) {
            qw_get_window_text(qw_get_dlg_item(dialog, item), buf, 64);
            about.push_back(buf);
        }
        qw_send(dialog, WM_COMMAND, IDOK, 0);
    };
    EXPECT_EQ(ide_command(session(), 17385, 1), 1);
    qwt_dialog_driver = nullptr;
    EXPECT_EQ(about, (std::vector<std::u16string>{u"About Quorva Marlix-64", u"Quorva Marlix-64", u"Version 16.0.33112",
                                                  u"Unicode Edition, 64-bit"}));
    // An id no command takes (16587 between the window arrangements) reaches the thread
    // debugger, which does nothing with it.
    EXPECT_EQ(ide_command(session(), 16587, 1), 1);
    EXPECT_TRUE(ide_command_requests.empty());
}

// [EditTextFile]: the source file chosen in the open-file dialog is opened in an editor as a
// source file (its path in place of a name); nothing when none is chosen.
TEST_F(IdeCommands, EditTextFileOpensTheChosenFile) {
    static std::u32string chosen;
    static int32_t mode_asked;
    ide_choose_file = [](int32_t mode, char32_t *name, bool *) -> int32_t {
        mode_asked = mode;
        std::char_traits<char32_t>::copy(name, chosen.c_str(), chosen.size() + 1);
        return chosen.empty() ? 0 : mode;
    };
    static std::vector<std::pair<int, std::u32string>> opened;
    opened.clear();
    EditOpenFn kept = jedit_open_name;
    jedit_open_name = [](int, int type, int, int) {
        char32_t path[300];
        int64_t n = pk_chars_to_str32(ws_ptr(Rarg()), path, 299);
        opened.emplace_back(type, std::u32string(path, (size_t)n));
        return 0;
    };
    chosen = U"";
    ide_command(session(), IDE_CMD_EDIT_TEXT_FILE, 1);
    EXPECT_EQ(mode_asked, IDE_FILE_SOURCE_OPEN);
    EXPECT_TRUE(opened.empty()) << "nothing chosen";
    chosen = U"/tmp/notes/todo.txt";
    ide_command(session(), IDE_CMD_EDIT_TEXT_FILE, 1);
    jedit_open_name = kept;
    ide_choose_file = nullptr;
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].first, IDE_EDIT_SOURCE_FILE);
    EXPECT_TRUE(opened[0].second == U"/tmp/notes/todo.txt");
}

// Session files: the chosen name is posted; the loop loads or saves it and reports a failure
// with the workspace operation's message.
TEST_F(IdeCommands, SessionFilesAndTheirFailures) {
    uint64_t boxes = qw_last_box.count;
    EXPECT_EQ(ide_report_ws_failure(0, U"x", u"load"), 0);
    EXPECT_EQ(qw_last_box.count, boxes) << "nothing for 0";
    EXPECT_EQ(ide_report_ws_failure(-514, U"/w/x.qse", u"load"), -514);
    EXPECT_EQ(qw_last_box.text,
              u"Could not load: \r\n\r\n\"/w/x.qse\".\r\n\r\nCannot perform operation with trace/edit windows open.");
    EXPECT_EQ(qw_last_box.caption, u"Quorva Marlix-64");
    static std::u32string chosen;
    ide_choose_file = [](int32_t, char32_t *name, bool *) -> int32_t {
        std::char_traits<char32_t>::copy(name, chosen.c_str(), chosen.size() + 1);
        return 1;
    };
    static int unwound;
    unwound = 0;
    ide_posted_unwind = [] { unwound++; };
    chosen = U"/nonexistent-quorva/s.qse";
    ide_command(session(), IDE_CMD_SELOAD, 1);
    msg_pump_pending(1);
    EXPECT_EQ(std::u16string(qw_last_box.text).substr(0, 48), u"Could not load: \r\n\r\n\"/nonexistent-quorva/s.qse\".");
    EXPECT_EQ(unwound, 1) << "back to the main loop after the report";
    char folder[] = "/tmp/quorva-sefile-XXXXXX";
    ASSERT_TRUE(mkdtemp(folder));
    chosen = std::u32string(folder, folder + strlen(folder)) + U"/s.qse";
    boxes = qw_last_box.count;
    ide_command(session(), IDE_CMD_SESAVEAS, 1);
    msg_pump_pending(1);
    EXPECT_EQ(qw_last_box.count, boxes) << "saved: nothing reported";
    EXPECT_TRUE(std::filesystem::exists(std::string(folder) + "/s.qse"));
    EXPECT_EQ(unwound, 2);
    std::filesystem::remove_all(folder);
}

// The file dialogs: each mode's title through the FILEOPEN template, its filter and initial name;
// the answer made absolute, one that would not fit dropped; the extension hooks switch modes.
TEST_F(IdeCommands, FileDialogs) {
    ConfigSandbox sandbox;
    ASSERT_TRUE(config_sandbox_begin(&sandbox, "filedlg", nullptr));
    char32_t name[IDE_FILE_NAME_MAX];
    struct Mode {
        int32_t mode;
        const char16_t *title;
        int kind;  // 0 Open, 1 Save As
        const char16_t *filter_start;
    } modes[] = {
        {IDE_FILE_LOAD, u"Load Workspace", 0, u"Workspaces"},   {IDE_FILE_SAVE_WS, u"Save Workspace", 1, u"Workspaces"},
        {IDE_FILE_COPY, u"Copy Workspace", 0, u"Workspaces"},   {IDE_FILE_PCOPY, u"PCopy Workspace", 0, u"Workspaces"},
        {IDE_FILE_DROP, u"Drop Workspace", 0, u"Workspaces"},   {IDE_FILE_LOAD_SESSION, u"Load Session", 0, u"Session (*.qse)"},
        {IDE_FILE_SAVE_SESSION, u"Save Session", 1, u"Session (*.qse)"}, {IDE_FILE_XLOAD, u"XLoad Workspace", 0, u"Workspaces"},
        {IDE_FILE_LOG_OPEN, u"Load Log", 0, u"Session log (*.qlf)"}, {IDE_FILE_LOG_SAVE, u"Save Log", 1, u"Session log (*.qlf)"},
        {IDE_FILE_SOURCE_OPEN, u"Open source file", 0, u"Quorva source files (*.quorva)"},
        {IDE_FILE_SOURCE_SAVE, u"Save source file", 1, u"Quorva source files (*.quorva)"},
    };
    config_write_string(u"Captions\\FILEOPEN", u"{TITLE} here");
    for (const Mode &m : modes) {
        qwt_file_answer("cancel");
        EXPECT_EQ(ws_file_dialog(0, name, m.mode), m.mode);
        EXPECT_EQ(name[0], 0u);
        EXPECT_EQ(qw_last_file_dialog.title, std::u16string(m.title) + u" here");
        EXPECT_EQ(qw_last_file_dialog.kind, m.kind) << m.mode;
        EXPECT_EQ(qw_last_file_dialog.filter.substr(0, std::char_traits<char16_t>::length(m.filter_start)), m.filter_start);
    }
    std::u16string ws = u"Workspaces";
    ws += u'\0';
    ws += u"*.qws;";
    ws += u'\0';
    EXPECT_EQ(ws_filter_build(true).substr(0, ws.size()), ws);
    // The initial names: the workspace id's file with the first extension in its folder, ".."
    // with the extension, the documents folder's def.qse for a session.
    std::u16string file, folder;
    ideharness_run({u"⎕WSID←'/tmp/wsf/demo'"});
    ws_file_initial_name(IDE_FILE_LOAD, &file, &folder);
    EXPECT_EQ(file, u"demo.qws");
    EXPECT_EQ(folder, u"/tmp/wsf");
    ideharness_run({u"⎕WSID←'..'"});
    ws_file_initial_name(IDE_FILE_COPY, &file, &folder);
    EXPECT_EQ(file, u"...qws");
    const char *old_documents = getenv("XDG_DOCUMENTS_DIR");
    std::string kept = old_documents ? old_documents : "";
    setenv("XDG_DOCUMENTS_DIR", "/tmp", 1);
    ws_file_initial_name(IDE_FILE_LOAD_SESSION, &file, &folder);
    if (old_documents) setenv("XDG_DOCUMENTS_DIR", kept.c_str(), 1);
    else unsetenv("XDG_DOCUMENTS_DIR");
    EXPECT_EQ(file, u"def.qse");
    EXPECT_EQ(folder, u"/tmp");
    // Answers: a relative name made absolute; one too long for the buffer gives no name.
    qwt_file_answer("rel.qws");
    bool ticked = true;
    EXPECT_EQ(ide_choose_file_dialog(IDE_FILE_LOAD, name, &ticked), IDE_FILE_LOAD);
    std::filesystem::path here = std::filesystem::current_path();
    std::string expected = here.string() + "/rel.qws";
    EXPECT_EQ(std::u32string(name), std::u32string(expected.begin(), expected.end()));
    EXPECT_FALSE(ticked);
    qwt_file_answer(("/" + std::string(258, 'n')).c_str());
    EXPECT_EQ(ide_choose_file_dialog(IDE_FILE_LOAD, name, &ticked), IDE_FILE_LOAD) << "259 characters fit";
    qwt_file_answer(("/" + std::string(259, 'n')).c_str());
    EXPECT_EQ(ide_choose_file_dialog(IDE_FILE_LOAD, name, &ticked), 0);
    EXPECT_EQ(name[0], 0u);
    // The hooks: box 999 switches Load and XLoad, Copy and PCopy; box 16444 the clear-flags choice.
    QwHwnd dlg = qw_create_window(0, u"STATIC", u"", WS_OVERLAPPED, 0, 0, 200, 100, 0, 0, 0);
    qw_create_window(0, u"BUTTON", u"", WS_CHILD | BS_AUTOCHECKBOX, 0, 0, 50, 20, dlg, FILEDLG_SWITCH_BOX, 0);
    qw_create_window(0, u"BUTTON", u"", WS_CHILD | BS_AUTOCHECKBOX, 0, 30, 50, 20, dlg, FILEDLG_CLEAR_FLAGS_BOX, 0);
    int32_t cell = IDE_FILE_LOAD;
    QwOpenFileName ofn{};
    ofn.lCustData = (int64_t)(intptr_t)&cell;  // the hooks find the mode's cell through the dialog's record
    loaddlg_hook(dlg, WM_INITDIALOG, 0, (int64_t)(intptr_t)&ofn);
    EXPECT_EQ(qw_is_dlg_button_checked(dlg, FILEDLG_SWITCH_BOX), (uint32_t)BST_CHECKED);
    qw_check_dlg_button(dlg, FILEDLG_SWITCH_BOX, BST_UNCHECKED);
    loaddlg_hook(dlg, WM_COMMAND, FILEDLG_SWITCH_BOX, 0);
    EXPECT_EQ(cell, IDE_FILE_XLOAD);
    cell = IDE_FILE_COPY;
    copydlg_hook(dlg, WM_INITDIALOG, 0, (int64_t)(intptr_t)&ofn);
    EXPECT_EQ(qw_is_dlg_button_checked(dlg, FILEDLG_SWITCH_BOX), (uint32_t)BST_UNCHECKED);
    qw_check_dlg_button(dlg, FILEDLG_SWITCH_BOX, BST_CHECKED);
    copydlg_hook(dlg, WM_COMMAND, FILEDLG_SWITCH_BOX, 0);
    EXPECT_EQ(cell, IDE_FILE_PCOPY);
    savedlg_hook(dlg, WM_INITDIALOG, 0, (int64_t)(intptr_t)&ofn);
    EXPECT_FALSE(filedlg_clear_flags);
    qw_check_dlg_button(dlg, FILEDLG_CLEAR_FLAGS_BOX, BST_CHECKED);
    savedlg_hook(dlg, WM_COMMAND, FILEDLG_CLEAR_FLAGS_BOX, 0);
    EXPECT_TRUE(filedlg_clear_flags);
    filedlg_clear_flags = false;
    qw_destroy_window(dlg);
    config_sandbox_end(&sandbox);
}

// Through the IDE's commands: the Load dialog carries the library's extension, whose box left
// ticked posts )LOAD of the name chosen and cleared )XLOAD; the Copy dialog's box posts )PCOPY
// instead of )COPY; the Save dialog's box is the clear-flags choice. Without the library the
// plain dialog runs and the answer's clicks go nowhere.
TEST_F(IdeCommands, TheFileDialogsExtensionsSwitchTheCommand) {
    ConfigSandbox sandbox;
    ASSERT_TRUE(config_sandbox_begin(&sandbox, "fileext", nullptr));
    ASSERT_EQ(resource_open(TEST_QUORVA_EXE), RES_BOUND);
    ide_choose_file = ide_choose_file_dialog;  // the program's own dialog
    // The command posted for an answer, with the name it carries.
    auto through = [&](void (*post)(int), int pressed, const std::string &answer) {
        qwt_file_answer(answer.c_str());
        post(pressed);
        EXPECT_TRUE(qw_last_file_dialog.extension) << answer;
        EXPECT_TRUE(qw_last_file_dialog.flags & OFN_ENABLEHOOK);
        QwMsg msg{};
        if (!qw_peek(&msg, 0, IDE_MSG_POSTED_COMMAND, IDE_MSG_POSTED_COMMAND, PM_REMOVE)) return std::pair<int32_t, std::u32string>{0, U""};
        std::pair<int32_t, std::u32string> got{(int32_t)msg.wparam, (char32_t *)(intptr_t)msg.lparam};
        free((void *)(intptr_t)msg.lparam);
        return got;
    };
    using Posted = std::pair<int32_t, std::u32string>;
    EXPECT_EQ(through(ide_post_load, 0, "/ws/a.qws"), (Posted{IDE_CMD_WSLOAD, U"/ws/a.qws"})) << "the box starts ticked";
    EXPECT_EQ(through(ide_post_load, 0, "uncheck=999,/ws/a.qws"), (Posted{IDE_CMD_WSXLOAD, U"/ws/a.qws"}));
    EXPECT_EQ(through(ide_post_load, 1, "check=999,/ws/b.qws"), (Posted{IDE_CMD_WSLOAD, U"/ws/b.qws"})) << "XLoad ticked";
    EXPECT_EQ(through(ide_post_load, 1, "/ws/b.qws"), (Posted{IDE_CMD_WSXLOAD, U"/ws/b.qws"}));
    EXPECT_EQ(through(ide_post_copy, 0, "check=999,/ws/c.qws"), (Posted{IDE_CMD_PCOPY, U"/ws/c.qws"}));
    EXPECT_EQ(through(ide_post_copy, 1, "uncheck=999,/ws/c.qws"), (Posted{IDE_CMD_WSCOPY, U"/ws/c.qws"}));
    EXPECT_EQ(through(ide_post_load, 0, "cancel"), (Posted{0, U""})) << "nothing chosen, nothing posted";
    EXPECT_EQ(qw_find_window(u"#32770", u"Load Workspace"), 0u) << "the dialog and its extension are gone";
    char32_t name[IDE_FILE_NAME_MAX];
    bool ticked = false;
    qwt_file_answer("check=16444,/ws/s.qws");
    EXPECT_EQ(ide_choose_file_dialog(IDE_FILE_SAVE_WS, name, &ticked), IDE_FILE_SAVE_WS);
    EXPECT_TRUE(ticked);
    qwt_file_answer("/ws/s.qws");
    ide_choose_file_dialog(IDE_FILE_SAVE_WS, name, &ticked);
    EXPECT_FALSE(ticked) << "each Save dialog starts unticked";
    resource_open("/proc/self/exe");
    qwt_file_answer("uncheck=999,/ws/x.qws");
    EXPECT_EQ(ws_file_dialog(0, name, IDE_FILE_LOAD), IDE_FILE_LOAD);
    EXPECT_FALSE(qw_last_file_dialog.extension);
    EXPECT_FALSE(qw_last_file_dialog.flags & OFN_ENABLEHOOK);
    config_sandbox_end(&sandbox);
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
    EXPECT_TRUE(grey(16408)) << "nothing selected to copy";
    QwHwnd window = (QwHwnd)session();
    sel_set(window, 0, 0, 0, 3, 0, false);
    ide_init_menu_popup(session(), menu, nullptr);
    EXPECT_FALSE(grey(16408));
    sel_detach(window);
    ide_interpreter_busy = 1;
    ide_init_menu_popup(session(), menu, nullptr);
    for (int32_t id : {16408, 16404, 16405, 16406}) EXPECT_TRUE(grey(id)) << id;
    ide_interpreter_busy = 0;
    // A line that runs (the ready loop has not prompted since it began) makes it busy too.
    interp_flags[IFB_LINE_STARTED] = 1;
    ide_init_menu_popup(session(), menu, nullptr);
    interp_flags[IFB_LINE_STARTED] = 0;
    EXPECT_TRUE(grey(16406));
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

// Commands whose tools are here: the log's question, the exposure switches, print as a key,
// the syntax of an editor checked in its Syntax menu.
TEST_F(IdeMenus, LogExposureAndSyntax) {
    qwt_answer(IDNO);
    ide_command(session(), 16484, 1);
    EXPECT_EQ(qw_last_box.text, u"Do you want to discard your current Log?");
    int32_t before = ide_expose_flags();
    ide_command(session(), 1102, 1);
    EXPECT_EQ(ide_expose_flags() ^ before, 2) << "the Root's exposure";
    ide_command(session(), 1102, 1);
    ide_command(session(), 1104, 1);
    EXPECT_EQ(ide_expose_flags() ^ before, 4);
    ide_command(session(), 1104, 1);
    kbd_queue_flush();
    ide_command(session(), 16451, 0);
    EXPECT_EQ(kbd_queue_peek_code(), -89) << "PR";
    ideharness_run({u"z←⎕FX 'r←SYNF' 'r←1'", u"⎕ED 'SYNF'"});
    ASSERT_EQ(jwm_state.count, 2);
    uint64_t editor = (uint64_t)(uint32_t)jwm_row_values(1)[WR_HWND];
    ide_command(editor, 16701, 0);
    EXPECT_EQ(editrec_int(ws_ptr(jwm_record_word(1)), ER_COLOURING), 2) << "JSON";
    // [TreePane] shows the outline pane beside the text, and takes it away again.
    QwHwnd form = trace_text_window_form((QwHwnd)editor);
    bool had = qw_get_dlg_item(form, TRACE_TREE_ID) != 0;
    ide_command(editor, 16690, 0);
    EXPECT_EQ(qw_get_dlg_item(form, TRACE_TREE_ID) != 0, !had);
    ide_command(editor, 16690, 0);
    EXPECT_EQ(qw_get_dlg_item(form, TRACE_TREE_ID) != 0, had);
    make({{16699, u"Nothing"}, {16700, u"APL"}, {16701, u"JSON"}, {16702, u"XML"}});
    ide_init_menu_popup(editor, menu, nullptr);
    EXPECT_TRUE(checked(16701));
    EXPECT_FALSE(checked(16700));
    // [Configure] and Print Setup open the configuration sheet at their pages.
    ASSERT_EQ(resource_open(TEST_QUORVA_EXE), RES_BOUND);
    static std::vector<std::u16string> sheets;
    sheets.clear();
    auto driver = [](QwHwnd sheet) {
        char16_t buf[64] = {};
        qw_get_window_text(sheet, buf, 64);
        sheets.push_back(buf);
        qwt_press_sheet_button(sheet, IDCANCEL);
    };
    int runtime = app_runtime;
    app_runtime = 0;
    for (int32_t id : {16437, 16489}) {
        qwt_dialog_driver = driver;
        ide_command(session(), id, 1);
    }
    app_runtime = runtime;
    qwt_dialog_driver = nullptr;
    resource_open("/proc/self/exe");
    EXPECT_EQ(sheets, (std::vector<std::u16string>{u"Quorva Marlix-64 Configuration", u"Quorva Marlix-64 Print Configuration"}));
    // The editor frame's window arrangement: nothing to arrange without the frame, and nothing recorded.
    ide_command(session(), 16584, 1);
    ide_command(session(), 16588, 1);
    // A thread-debugger command reaches the Threads window's commands.
    int32_t flags = ide_options.thread_flags;
    ide_command(session(), 262, 0);  // [ThreadsAutoRefresh]
    EXPECT_EQ(ide_options.thread_flags ^ flags, 0x2);
    ide_options.thread_flags = flags;
    EXPECT_TRUE(ide_command_requests.empty()) << "nothing left for later tools";
}

// The name under an editor's cursor: [ObjStop]'s label names a function and its lines, [ObjProps]
// is grey without a name class, [ObjCopy] offers the value or says why it cannot.
TEST_F(IdeMenus, TheNameUnderTheCursor) {
    ide_commands_install();
    std::u16string fx = u"z←⎕FX 'r←STOPF'";
    for (int i = 1; i < 12; i++) fx += u" 'r←1'";
    HarnessRun made = ideharness_run({fx, u"VALV←1 2 3", u"clipv←'STOPF NOVAL VALV'", u"⎕ED 'clipv'",
                                      u"'F'⎕WC'Form'", u"'F.MB'⎕WC'MenuBar'", u"'F.MB.M'⎕WC'Menu' '&Tools'",
                                      u"'F.MB.M.s'⎕WC'MenuItem' 'Stop %s (%i)' ('Event' 'Select' '[ObjStop]')",
                                      u"'F.MB.M.p'⎕WC'MenuItem' 'Properties' ('Event' 'Select' '[ObjProps]')",
                                      u"'F.MB.M.h'⎕WC'MenuItem' 'Help' ('Event' 'Select' '[Help]')"});
    ASSERT_EQ(made.output, "");
    ASSERT_EQ(jwm_state.count, 2);
    Word m = 0, stop = 0, props = 0;
    for (Word i = 1; i < 64; i++) {
        if (!gui_object_find(i)) continue;
        if (gui_object_class(i) == GC_MENU) m = i;
        if (gui_object_command_id(i) == 16670) stop = i;
        if (gui_object_command_id(i) == 16442) props = i;
    }
    ASSERT_TRUE(m && stop && props);
    QwMenu h = (QwMenu)gui_object_hwnd(m);
    uint64_t editor = (uint64_t)(uint32_t)jwm_row_values(1)[WR_HWND];
    jwm_state.current = 1;
    auto cursor_at = [](int column) { editrec_set_int(ws_ptr(jwm_record_word(1)), ER_CURSOR_COL, column); };
    auto label = [&](Word item) {
        char16_t buf[256] = {};
        qw_get_menu_string(h, (uint32_t)item, buf, 256, MF_BYCOMMAND);
        return std::u16string(buf);
    };
    auto grey = [&](Word item) { return (qw_get_menu_state(h, (uint32_t)item, MF_BYCOMMAND) & MF_GRAYED) != 0; };
    cursor_at(0);
    ide_init_menu_popup(editor, h, menu_item_for_command);
    EXPECT_EQ(label(stop), u"Stop STOPF (12)");
    EXPECT_FALSE(grey(stop));
    EXPECT_FALSE(grey(props));
    cursor_at(7);  // NOVAL: no name class
    ide_init_menu_popup(editor, h, menu_item_for_command);
    EXPECT_TRUE(grey(props));
    // [ObjCopy]: no name, no value, and a value offered to the clipboard.
    int started = err_main_started;
    err_main_started = 1;
    struct Case {
        int column;
        const char16_t *message;
    } cases[] = {{40, u"Cursor does not select an object"}, {7, u"Object has no value"}, {13, nullptr}};
    for (const Case &c : cases) {
        cursor_at(c.column);
        uint64_t boxes = qw_last_box.count;
        if (c.message) qwt_answer(IDOK);
        EXPECT_EQ(ide_command(editor, 16428, 0), 1);
        EXPECT_EQ(qw_last_box.count, boxes + (c.message ? 1 : 0)) << c.column;
        if (c.message) {
            EXPECT_EQ(qw_last_box.text, c.message);
        }
    }
    EXPECT_TRUE(clip_has_own_format()) << "VALV's value offered";
    err_main_started = started;
}

// From APL: a MenuItem bound to [ObjStop] stops the function under the editor's cursor at its
// line reference, else on line 1; a name that is no function changes nothing and raises nothing.
TEST_F(IdeMenus, ObjStopStopsTheFunctionUnderTheCursor) {
    ide_commands_install();
    HarnessRun made = ideharness_run({u"z←⎕FX 'r←LF' 'r←1' 'r←2' 'r←3'", u"objs←'LF[2] LF objs'", u"⎕ED 'objs'",
                                      u"'F'⎕WC'Form'", u"'F.MB'⎕WC'MenuBar'", u"'F.MB.M'⎕WC'Menu' '&Tools'",
                                      u"'F.MB.M.s'⎕WC'MenuItem' 'Stop %s' ('Event' 'Select' '[ObjStop]')"});
    ASSERT_EQ(made.output, "");
    ASSERT_EQ(jwm_state.count, 2);
    struct Case {
        int column;
        const char *stops;
    } cases[] = {{0, "2\n"}, {6, "1\n"}, {9, "1\n"}, {30, "1\n"}};
    for (const Case &c : cases) {
        jwm_state.current = 1;
        editrec_set_int(ws_ptr(jwm_record_word(1)), ER_CURSOR_COL, c.column);
        HarnessRun r = ideharness_run({u"r←1⎕NQ'F.MB.M.s' 'Select'", u"⎕STOP 'LF'"});
        EXPECT_EQ(r.output, c.stops) << c.column;
        EXPECT_TRUE(r.errors.empty()) << c.column;
    }
    EXPECT_EQ(shown(u"⍴objs"), "13\n") << "the variable is left alone";
}

// [OpenLink] and [CopyLink] act on the link under the pointer and are grey without one;
// [CloseAppDomain] is grey without a .NET domain.
TEST_F(IdeMenus, TheLinkUnderThePointer) {
    ide_commands_install();
    HarnessRun made = ideharness_run({u"lnk←'see https://x.org now'", u"⎕ED 'lnk'", u"'F'⎕WC'Form'", u"'F.MB'⎕WC'MenuBar'",
                                      u"'F.MB.M'⎕WC'Menu' '&Edit'",
                                      u"'F.MB.M.o'⎕WC'MenuItem' 'Open link' ('Event' 'Select' '[OpenLink]')",
                                      u"'F.MB.M.c'⎕WC'MenuItem' 'Copy link' ('Event' 'Select' '[CopyLink]')",
                                      u"'F.MB.M.d'⎕WC'MenuItem' 'Close domain' ('Event' 'Select' '[CloseAppDomain]')"});
    ASSERT_EQ(made.output, "");
    ASSERT_EQ(jwm_state.count, 2);
    Word m = 0, open = 0, copy = 0, domain = 0;
    for (Word i = 1; i < 64; i++) {
        if (!gui_object_find(i)) continue;
        if (gui_object_class(i) == GC_MENU) m = i;
        if (gui_object_command_id(i) == 16692) open = i;
        if (gui_object_command_id(i) == 16693) copy = i;
        if (gui_object_command_id(i) == 16665) domain = i;
    }
    ASSERT_TRUE(m && open && copy && domain);
    QwMenu h = (QwMenu)gui_object_hwnd(m);
    auto grey = [&](Word item) { return (qw_get_menu_state(h, (uint32_t)item, MF_BYCOMMAND) & MF_GRAYED) != 0; };
    QwHwnd editor = (QwHwnd)(uint32_t)jwm_row_values(1)[WR_HWND];
    jwm_state.current = 1;
    url_track = LinkTrack{};
    ide_init_menu_popup((uint64_t)editor, h, menu_item_for_command);
    EXPECT_TRUE(grey(open) && grey(copy)) << "no link under the pointer";
    EXPECT_TRUE(grey(domain));
    // The pointer moved along the editor's first rows until it rests on the link.
    for (int32_t y = 2; y < 64 && url_track.text.empty(); y += 4)
        for (int32_t x = 0; x < 600 && url_track.text.empty(); x += 3) url_highlight_track(editor, (int64_t)x | (int64_t)y << 16);
    ASSERT_TRUE(url_track.text == U"https://x.org");
    ide_init_menu_popup((uint64_t)editor, h, menu_item_for_command);
    EXPECT_FALSE(grey(open) || grey(copy));
    EXPECT_EQ(ideharness_run({u"r←1⎕NQ'F.MB.M.c' 'Select'"}).output, "");
    std::u16string copied;
    ASSERT_TRUE(qw_clipboard_text(0, &copied));
    EXPECT_EQ(copied, u"https://x.org");
    static std::vector<std::string> opened;
    opened.clear();
    ShellViewerFn kept = shell_viewer_fn;
    shell_viewer_fn = [](const char *target) {
        opened.push_back(target);
        return 1;
    };
    EXPECT_EQ(ideharness_run({u"r←1⎕NQ'F.MB.M.o' 'Select'"}).output, "");
    shell_viewer_fn = kept;
    EXPECT_EQ(opened, std::vector<std::string>{"https://x.org"});
    url_track = LinkTrack{};
}

// The File menu of a window linked to a source file: 16703-16706 show the answer remembered for
// the file's extension and change it; they are grey for a window linked to no file.
TEST_F(IdeMenus, SourceFileOptionsOfALinkedWindow) {
    ConfigSandbox sandbox;
    ASSERT_TRUE(config_sandbox_begin(&sandbox, "srcopts", nullptr));
    ideharness_run({u"notes←'one' 'two'", u"⎕ED 'notes'"});
    ASSERT_EQ(jwm_state.count, 2);
    uint64_t editor = (uint64_t)(uint32_t)jwm_row_values(1)[WR_HWND];
    make({{16703, u"Always &ask on close"}, {16704, u"Fix"}, {16705, u"Save file"}, {16706, u"Fix and save file"}});
    ide_init_menu_popup(editor, menu, nullptr);
    for (int32_t id : {16703, 16704, 16705, 16706}) EXPECT_TRUE(grey(id)) << "not linked " << id;
    char folder[] = "/tmp/quorva-srcopts-XXXXXX";
    ASSERT_TRUE(mkdtemp(folder));
    std::u32string file = std::u32string(folder, folder + strlen(folder)) + U"/notes.txt";
    ASSERT_EQ(jedit_save_to_file(jwm_row_values(1)[WR_ID], file.c_str()), 0u);
    ide_init_menu_popup(editor, menu, nullptr);
    EXPECT_FALSE(grey(16705));
    EXPECT_TRUE(checked(16703)) << "always asks at first";
    ide_command(editor, 16705, 0);
    EXPECT_EQ(config_read_int(u"Confirmations\\SaveFileOptionsExtension:.txt", -1), 256);
    ide_init_menu_popup(editor, menu, nullptr);
    EXPECT_TRUE(checked(16705));
    EXPECT_FALSE(checked(16703));
    ide_command(editor, 16703, 0);
    ide_init_menu_popup(editor, menu, nullptr);
    EXPECT_TRUE(checked(16703));
    ide_command(session(), 16706, 0);  // the session is linked to no file: nothing remembered
    EXPECT_EQ(config_read_int(u"Confirmations\\SaveFileOptionsExtension:.txt", -1), -1);
    std::filesystem::remove_all(folder);
    config_sandbox_end(&sandbox);
}

// The recently used workspaces: read from the settings up to a gap, labelled with their
// accelerators, added to a File menu once, opened as LOAD (XLOAD with Shift).
TEST_F(IdeMenus, RecentWorkspaces) {
    ConfigSandbox sandbox;
    ASSERT_TRUE(config_sandbox_begin(&sandbox, "recentws", nullptr));
    recent_ws_free();
    config_write_string(u"files\\file_stack_size", u"300");
    for (const char16_t *v : {u"files\\last_ws0", u"files\\last_ws1", u"files\\last_ws3"}) config_write_string(v, u"/ws/a");
    config_write_string(u"files\\last_ws1", u"/ws/b");
    recent_ws_load();
    EXPECT_EQ(recent_ws_count(), 2) << "the gap at entry 2 ends the list";
    for (int i = 0; i < 12; i++) recent_ws_push(u"/ws/w" + std::u16string(1, (char16_t)(u'a' + i)));
    EXPECT_EQ(recent_ws_count(), 10) << "a length of 300 is taken as 10";
    recent_ws_push(u"/ws/wc");
    EXPECT_EQ(*recent_ws_entry(0), u"/ws/wc") << "an equal entry moves to the top";
    EXPECT_EQ(recent_ws_count(), 10);
    struct Label {
        int index;
        const char16_t *path, *label;
    } labels[] = {{0, u"p", u"&1 p"}, {8, u"p", u"&9 p"}, {9, u"p", u"1&0 p"}, {10, u"p", u"p"},
                  {-1, u"demo", u"demo"}, {-1, u"/ws/demo.qws", u"demo in /ws"}, {-1, u"/ws/", u"/ws/"}};
    for (const Label &l : labels) EXPECT_EQ(recent_ws_label(l.path, l.index), l.label) << l.index;
    // A GUI File menu of the session gets the list once, however often it opens.
    ideharness_run({u"'F'⎕WC'Form'", u"'F.MB'⎕WC'MenuBar'", u"'F.MB.M'⎕WC'Menu' '&File'",
                    u"'F.MB.M.l'⎕WC'MenuItem' '&Load' ('Event' 'Select' '[WSLoad]')"});
    Word file = 0;
    for (Word i = 1; i < 64; i++)
        if (gui_object_find(i) && gui_object_class(i) == GC_MENU) file = i;
    QwMenu h = (QwMenu)gui_object_hwnd(file);
    ide_init_menu_popup(session(), h, menu_item_for_command);
    ide_init_menu_popup(session(), h, menu_item_for_command);
    EXPECT_EQ(qw_get_menu_item_count(h), 1 + 1 + 10);
    EXPECT_EQ(qw_get_menu_item_id(h, 1), RECENT_WS_SEPARATOR);
    EXPECT_EQ(qw_get_menu_item_id(h, 2), RECENT_WS_FIRST);
    // Opening an item posts its path; Shift makes it XLOAD.
    recent_ws_open(RECENT_WS_FIRST + 1);
    QwMsg msg{};
    ASSERT_TRUE(qw_peek(&msg, 0, IDE_MSG_POSTED_COMMAND, IDE_MSG_POSTED_COMMAND, PM_REMOVE));
    EXPECT_EQ(msg.wparam, (uint64_t)IDE_CMD_WSLOAD);
    EXPECT_EQ(std::u32string((char32_t *)(intptr_t)msg.lparam), U"/ws/wl");
    free((void *)(intptr_t)msg.lparam);
    qwt_set_key_state(VK_SHIFT, (int16_t)0x8000);
    recent_ws_open(RECENT_WS_FIRST);
    qwt_set_key_state(VK_SHIFT, 0);
    EXPECT_EQ(posted(), IDE_CMD_WSXLOAD);
    // After a workspace command through the loop the workspace's name is at the top of the list
    // and in the settings (a load that found nothing leaves the name as it was).
    std::string ws = "/tmp/quorva-recent-ws";
    ideharness_run({u"⎕WSID←'" + std::u16string(ws.begin(), ws.end()) + u"'"});
    int runtime = app_runtime;
    app_runtime = 0;
    ide_post_session_command(IDE_CMD_WSLOAD, U"/nonexistent-quorva/none");
    msg_pump_pending(1);
    app_runtime = runtime;
    ASSERT_NE(recent_ws_entry(0), nullptr);
    EXPECT_EQ(recent_ws_entry(0)->substr(0, ws.size()), std::u16string(ws.begin(), ws.end()));
    const char16_t *stored = config_value(u"files\\last_ws0");
    EXPECT_TRUE(stored && std::u16string(stored).substr(0, ws.size()) == std::u16string(ws.begin(), ws.end()));
    recent_ws_free();
    config_sandbox_end(&sandbox);
}

// ---- The tool bar ----

TEST_F(IdeCommands, TheToolBarOfAWindow) {
    QwHwnd form = frame;
    QwHwnd bar = ide_toolbar_create(form, session());
    ASSERT_NE(bar, 0u);
    std::vector<int32_t> ids = button_ids(bar);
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

// An editor's tool bar: its images, typing in the search box highlights (a text that matches
// nothing draws the red frame), searching enters the history, the box's keys.
TEST_F(IdeCommands, TheSearchBoxOfAnEditor) {
    ide_commands_install();
    ideharness_run({u"z←⎕FX 'r←SRCHF' 'r←alpha' 'r←beta alpha'", u"⎕ED 'SRCHF'"});
    ASSERT_EQ(jwm_state.count, 2);
    uint64_t editor = (uint64_t)(uint32_t)jwm_row_values(1)[WR_HWND];
    QwHwnd form = qw_get_ancestor_root((QwHwnd)editor);
    ASSERT_NE(form, 0u);
    qw_show_window(form, SW_SHOWNA);
    // The resource library bound to a program of the test's own while the images load.
    char folder[] = "/tmp/quorva-toolbar-XXXXXX";
    ASSERT_TRUE(mkdtemp(folder));
    ResourceUpdate *u = resstub_begin(folder);
    ASSERT_TRUE(u && reslib_add(u) && resource_write(u));
    ASSERT_EQ(resource_open(resstub_bound(folder).c_str()), RES_BOUND);
    QwHwnd bar = ide_toolbar_create(form, editor);
    resource_open("/proc/self/exe");
    std::filesystem::remove_all(folder);
    ASSERT_NE(bar, 0u);
    QwImageList images = (QwImageList)qw_send(bar, TB_GETIMAGELIST, 0, 0);
    ASSERT_NE(images, 0u) << "BM_TRACE";
    EXPECT_EQ(qw_image_list_get_image_count(images), 24);
    std::vector<int32_t> ids = button_ids(bar);
    QwTbButton quit{};
    qw_send(bar, TB_GETBUTTON, 3, (int64_t)(intptr_t)&quit);
    EXPECT_EQ(quit.bitmap, 2) << "304: the image of the first row with its id";
    EXPECT_EQ(ids, (std::vector<int32_t>{317, 315, 316, 304, -999, -2, -3, -4, -5, -6, -7, -8, -9, -10, 313, 314, 319, 323, 324, 325}))
        << "a function editor: comment buttons, no refactoring, no thread combo";
    EXPECT_EQ(qw_get_dlg_item(bar, IDE_THREAD_COMBO_ID), 0u);
    EXPECT_EQ(toolbar_tooltip(editor, 304), std::u16string(u"Save changes and return"));
    QwHwnd box = qw_get_dlg_item(bar, IDE_SEARCH_COMBO_ID);
    QwHwnd edit = combo_edit_control(box);
    ASSERT_NE(edit, 0u);
    const int32_t EDIT_UPDATE = 6;
    qw_set_window_text(edit, u"alpha");
    EXPECT_EQ(toolbar_command(editor, IDE_SEARCH_COMBO_ID, EDIT_UPDATE), 1);
    qw_update_window(box);
    QwHdc dc = qw_get_dc(box);
    EXPECT_NE(qwt_dc_pixel(dc, 0, 0), QW_RGB(196, 0, 0)) << "matches: no frame";
    qw_release_dc(box, dc);
    qw_set_window_text(edit, u"nowhere");
    toolbar_command(editor, IDE_SEARCH_COMBO_ID, EDIT_UPDATE);
    dc = qw_get_dc(box);
    EXPECT_EQ(qwt_dc_pixel(dc, 0, 0), QW_RGB(196, 0, 0)) << "no match: the red frame";
    qw_release_dc(box, dc);
    // Searching enters the text in the history, newest first, once.
    search_history.clear();
    qw_set_window_text(edit, u"alpha");
    toolbar_command(editor, 313, BN_CLICKED);
    toolbar_command(editor, 314, BN_CLICKED);
    ASSERT_EQ(search_history.size(), 1u);
    EXPECT_TRUE(search_history[0].text == U"alpha");
    EXPECT_EQ(qw_send(box, CB_GETCOUNT, 0, 0), 1);
    // Choosing the entry gives back its text.
    qw_set_window_text(edit, u"x");
    qw_send(box, CB_SETCURSEL, 0, 0);
    toolbar_command(editor, IDE_SEARCH_COMBO_ID, CBN_SELCHANGE);
    char16_t got[64] = {};
    qw_get_window_text(edit, got, 64);
    EXPECT_EQ(std::u16string(got), u"alpha");
    // The key bound to EP closes the form; Enter is taken.
    const KeyCommand *escape = kbd_find_default_key((int32_t)VK_ESCAPE, 0);
    if (escape && escape->code == -7) {
        EXPECT_TRUE(search_combo_key(form, editor, VK_ESCAPE, false));
        QwMsg m{};
        EXPECT_TRUE(qw_peek(&m, form, WM_CLOSE, WM_CLOSE, PM_REMOVE));
    }
    EXPECT_TRUE(search_combo_key(form, editor, VK_RETURN, true));
    EXPECT_FALSE(search_combo_key(form, editor, 'A', false));
    search_history.clear();
}

// A tracer's tool bar: the tracer buttons in table order, line numbers, the search group and the
// second separator, no refactoring; in single-trace mode the thread combo over button 310.
TEST_F(IdeCommands, TheToolBarOfATracer) {
    QwHwnd form = qw_create_window(0, u"STATIC", u"Tracer", WS_OVERLAPPED, 0, 0, 900, 300, 0, 0, 0);
    QwHwnd view = qw_create_window(0, u"STATIC", u"", WS_CHILD | WS_VISIBLE, 0, 40, 900, 260, form, 1, 0);
    wintest_open(WINDOW_KIND_TRACER, (int32_t)(uint64_t)view);
    int32_t single = ide_options.single_trace;
    ide_options.single_trace = 1;
    QwHwnd bar = ide_toolbar_create(form, (uint64_t)view);
    ide_options.single_trace = single;
    ASSERT_NE(bar, 0u);
    std::vector<int32_t> ids = button_ids(bar);
    EXPECT_EQ(ids, (std::vector<int32_t>{300, 301, 302, 303, 306, 307, 311, 305, 304, 308, 309, 317, -999, -2, -3, -4, -5, -6,
                                         -7, -8, -9, -10, 313, 314, 319, 323, 324, 325, -999, 310}));
    EXPECT_EQ(toolbar_tooltip((uint64_t)view, 304), std::u16string(u"Quit this function"));
    QwHwnd threads = qw_get_dlg_item(bar, IDE_THREAD_COMBO_ID);
    ASSERT_NE(threads, 0u) << "single-trace mode";
    QwRect b{}, c{};
    qw_send(bar, TB_GETITEMRECT, (uint64_t)qw_send(bar, TB_COMMANDTOINDEX, IDE_THREAD_COMBO_ID, 0), (int64_t)(intptr_t)&b);
    qw_get_window_rect(threads, &c);
    QwPoint at{c.left, c.top};
    qw_screen_to_client(bar, &at);
    EXPECT_EQ(at.x, b.left) << "from button 310";
    // Filled again for an editor, the thread combo goes.
    jwm_row_values(jwm_index_of_hwnd((int32_t)(uint64_t)view))[WR_KIND] = WINDOW_KIND_EDITOR;
    toolbar_fill(form, (uint64_t)view);
    EXPECT_EQ(qw_get_dlg_item(bar, IDE_THREAD_COMBO_ID), 0u);
    jwm_remove_row(jwm_index_of_hwnd((int32_t)(uint64_t)view), 0, 0);
    qw_destroy_window(form);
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
