// The Create bound file dialog on qwin: a scripted Save As dialog (its type combo, name field,
// buttons and list, and the extension panel's controls) drives the panel's hook with the
// messages the system's dialog sends; the script's actions stand for the user.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "app.h"
#include "config.h"
#include "gui/events/forms.h"
#include "guitest.h"
#include "host/controls/comctl.h"
#include "host/draw/syscolor.h"
#include "host/system/help.h"
#include "host/window/classes.h"
#include "host/window/qwin_test.h"
#include "ide/binddlg.h"
#include "memory/unicode.h"
#include "sysfns/ibeam/ibeam.h"
#include "sysfns/syscmds/help.h"
#include "testfiles.h"

namespace {

struct BindDlg : ::testing::Test {
    // What the dialog was asked, and the script of the user's actions.
    static BindSaveAs asked;
    static int shown;
    static std::function<int(QwHwnd dialog, QwHwnd panel, BindSaveAs *r)> user;
    std::string dir;
    int saved_runtime = app_runtime;

    void SetUp() override {
        guitest_begin();
        dir = test_temp_dir("binddlg_test_");
        setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
        app_runtime = 0;
        config_store_reset();
        bind_save_as = scripted_save_as;
        shown = 0;
        user = nullptr;
    }
    void TearDown() override {
        bind_save_as = nullptr;
        unsetenv("XDG_CONFIG_HOME");
        app_runtime = saved_runtime;
        config_store_reset();
        guitest_end();
    }

    static QwHwnd child(QwHwnd parent, const char16_t *cls, uint64_t id, uint32_t style = 0) {
        return qw_create_window(0, cls, u"", WS_CHILD | WS_VISIBLE | style, 0, 0, 50, 20, parent, id, 0);
    }
    // The Save As dialog of the request with the panel's controls; the script's answer is the
    // dialog's (after Save the name field's text is the chosen file).
    static int scripted_save_as(BindSaveAs *r) {
        shown++;
        asked = *r;
        static const QwClassInfo cls{u"BindDlgTest", nullptr, 0, 0};
        if (!qw_class_exists(cls.name)) qw_register_class(&cls);
        QwHwnd dialog = qw_create_window(0, cls.name, r->title, WS_VISIBLE, 0, 0, 600, 400, 0, 0, 0);
        QwHwnd combo = child(dialog, u"COMBOBOX", 1136, CBS_DROPDOWNLIST);
        for (const BindTypeRow &row : BindTypeTable) qw_send(combo, CB_ADDSTRING, 0, (int64_t)row.filter);
        qw_send(combo, CB_SETCURSEL, (uint64_t)(r->filter_index - 1), 0);
        QwHwnd name = child(dialog, u"EDIT", 1148);
        qw_set_window_text(name, r->file);
        child(dialog, u"BUTTON", 1);
        child(dialog, u"BUTTON", 2);
        child(dialog, u"SysListView32", 1121);
        QwHwnd panel = child(dialog, cls.name, 4000);
        for (uint64_t id : {4099, 4100, 4101, 4106, 4128, 20480, 20481, 20487}) child(panel, u"BUTTON", id, BS_AUTOCHECKBOX);
        for (uint64_t id : {4102, 4104, 20482}) child(panel, u"EDIT", id);
        for (uint64_t id : {4103, 4105, 12288, 16384, 16385, 20483, 20484, 20485}) child(panel, u"STATIC", id);
        for (uint64_t id : {4120, 4144}) child(panel, u"BUTTON", id);
        child(panel, u"COMBOBOX", 12289, CBS_DROPDOWNLIST);
        r->hook(panel, WM_INITDIALOG, 0, r->custom);
        int answer = user ? user(dialog, panel, r) : 0;
        if (answer) {
            std::u16string t(260, u'\0');
            t.resize((size_t)qw_get_window_text(name, t.data(), 260));
            memcpy(r->file, t.c_str(), (t.size() + 1) * sizeof(char16_t));
            r->filter_index = (int32_t)qw_send(combo, CB_GETCURSEL, 0, 0) + 1;
        }
        asked = *r;
        qw_destroy_window(dialog);
        return answer;
    }
    static int64_t notify(QwHwnd panel, int32_t code, BindSaveAs *r) {
        BindNotify n{{0, 0, code}, r};
        return r->hook(panel, WM_NOTIFY, 0, (int64_t)&n);
    }
    static void pick_type(QwHwnd dialog, QwHwnd panel, BindSaveAs *r, int type) {
        qw_send(dlg_find_control(dialog, 1136), CB_SETCURSEL, (uint64_t)type, 0);
        notify(panel, CDN_TYPECHANGE, r);
    }
    static void tick(QwHwnd panel, BindSaveAs *r, uint64_t id, bool on) {
        qw_send(dlg_find_control(panel, id), BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
        r->hook(panel, WM_COMMAND, id, 0);
    }
    static void type_text(QwHwnd dialog, uint64_t id, const std::string &s) {
        char16_t w[260];
        utf16_from_utf8(w, 260, s.data(), s.size());
        qw_set_window_text(dlg_find_control(dialog, id), w);
    }
    static std::u16string text_of(QwHwnd dialog, uint64_t id) {
        char16_t w[260];
        int n = qw_get_window_text(dlg_find_control(dialog, id), w, 260);
        return std::u16string(w, (size_t)n);
    }
    static void stored_name(const char16_t *name) {
        BindOptions *o = bind_options_get();
        memcpy(o->output_file, name, (std::char_traits<char16_t>::length(name) + 1) * sizeof(char16_t));
    }
};
BindSaveAs BindDlg::asked;
int BindDlg::shown;
std::function<int(QwHwnd, QwHwnd, BindSaveAs *)> BindDlg::user;

TEST_F(BindDlg, WithoutStoredOptionsTheTypeComesFromTheWorkspace) {
    int flags = 0;
    user = [&](QwHwnd, QwHwnd, BindSaveAs *r) {
        flags = ((BindOptions *)r->custom)->flags;
        return 0;
    };
    bind_quick(0);
    EXPECT_EQ(shown, 1) << "bind_quick without stored options asks";
    EXPECT_EQ(asked.filter_index, 4) << "no objects: NativeExe";
    EXPECT_EQ(flags & 0xC, 0xC) << "the runtime bit and bit 2";
    EXPECT_TRUE(asked.overwrite_prompt);
    EXPECT_EQ(std::u16string(asked.title), u"Create bound file");
    EXPECT_EQ(bind_interactive(0, 1), 0) << "cancelled";
    EXPECT_EQ(shown, 2);
    // With a record stored it builds at once (here: no latent expression, reported).
    bind_options_get()->file_type = 5;
    stored_name(u"/nonexistent/q");
    testing::internal::CaptureStderr();
    bind_quick(0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("A latent expression is required"), std::string::npos);
    EXPECT_EQ(shown, 2);
}

TEST_F(BindDlg, NamesFollowTheType) {
    stored_name(u"apps/myapp.qws");
    bind_options_get()->file_type = 5;
    BindOptions o;
    memcpy(&o, bind_options_get(), sizeof o);
    std::u16string after_switch;
    user = [&](QwHwnd dialog, QwHwnd panel, BindSaveAs *r) {
        EXPECT_EQ(std::u16string(r->file), u"apps/myapp") << "the workspace extension stripped";
        EXPECT_EQ(text_of(dialog, 1148), u"apps/myapp.exe") << "the name followed the stored type";
        type_text(dialog, 1148, "app.exe");
        pick_type(dialog, panel, r, 0);
        after_switch = text_of(dialog, 1148);
        pick_type(dialog, panel, r, 5);
        type_text(dialog, 1148, "app");
        return notify(panel, CDN_FILEOK, r) ? 0 : 1;
    };
    EXPECT_EQ(bind_file_dialog(&o, 0), 1);
    EXPECT_EQ(std::u16string(asked.folder), u"apps");
    EXPECT_EQ(after_switch, u"app.ocx");
    EXPECT_EQ(std::u16string(o.output_file), u"app.exe");
    EXPECT_EQ(o.file_type, 5);
}

TEST_F(BindDlg, FlagsAndTheServerType) {
    BindOptions o;
    memcpy(&o, bind_options_get(), sizeof o);
    o.flags = BIND_KEEP;
    o.file_type = 3;
    user = [&](QwHwnd, QwHwnd panel, BindSaveAs *r) {
        tick(panel, r, 4099, true);
        return notify(panel, CDN_FILEOK, r) ? 0 : 1;
    };
    ASSERT_EQ(bind_file_dialog(&o, 0), 1);
    EXPECT_EQ(o.flags, BIND_KEEP | BIND_CONSOLE | BIND_RUNTIME) << "console without runtime: both";
    // Type 4: the standard controls are disabled, the type combo is not; no overwrite prompt.
    o.file_type = 4;
    bool list_enabled = true, combo_enabled = false;
    QwColor list_text = 0;
    std::u16string line;
    user = [&](QwHwnd dialog, QwHwnd, BindSaveAs *) {
        list_enabled = qw_is_window_enabled(dlg_find_control(dialog, 1121));
        list_text = (QwColor)qw_send(dlg_find_control(dialog, 1121), LVM_GETTEXTCOLOR, 0, 0);
        combo_enabled = qw_is_window_enabled(dlg_find_control(dialog, 1136));
        line = text_of(dialog, 4102);
        return 0;
    };
    bind_file_dialog(&o, 0);
    EXPECT_FALSE(asked.overwrite_prompt);
    // Resizing: the browse button takes the Cancel button's edges, the fields the type combo's.
    QwRect browse{}, cancel{}, field{}, combo{};
    user = [&](QwHwnd dialog, QwHwnd panel, BindSaveAs *r) {
        qw_move_window(dlg_find_control(dialog, 2), 300, 200, 80, 24, true);
        qw_move_window(dlg_find_control(dialog, 1136), 10, 100, 250, 22, true);
        qw_move_window(panel, 0, 240, 600, 150, true);
        r->hook(panel, WM_SIZE, 0, 0);
        qw_get_window_rect(dlg_find_control(dialog, 4120), &browse);
        qw_get_window_rect(dlg_find_control(dialog, 2), &cancel);
        qw_get_window_rect(dlg_find_control(dialog, 4104), &field);
        qw_get_window_rect(dlg_find_control(dialog, 1136), &combo);
        return 0;
    };
    bind_file_dialog(&o, 0);
    EXPECT_EQ(browse.left, cancel.left);
    EXPECT_EQ(browse.right, cancel.right);
    EXPECT_EQ(field.right, combo.right);
    EXPECT_EQ(field.bottom - field.top, combo.bottom - combo.top);  // a drop-down combo is as high as its field
    EXPECT_FALSE(list_enabled);
    EXPECT_EQ(list_text, qw_get_sys_color(COLOR_GRAYTEXT)) << "the file list's items greyed";
    EXPECT_TRUE(combo_enabled);
    EXPECT_NE(line.find(u" \""), std::u16string::npos) << "the program and the quoted workspace";
}

TEST_F(BindDlg, MissingKeyAndIconFilesKeepTheDialogOpen) {
    BindOptions o;
    memcpy(&o, bind_options_get(), sizeof o);
    o.file_type = 2;
    o.flags = BIND_NET_SIGN;
    o.isolation_mode = 2;
    std::vector<int64_t> answers;
    user = [&](QwHwnd dialog, QwHwnd panel, BindSaveAs *r) {
        type_text(dialog, 20482, dir + "/none.snk");
        answers.push_back(notify(panel, CDN_FILEOK, r));
        for (int type : {3, 4, 5}) {
            pick_type(dialog, panel, r, type);
            type_text(dialog, 4104, dir + "/none.ico");
            answers.push_back(notify(panel, CDN_FILEOK, r));
        }
        write_file(dir + "/bad.ico", std::string("\0\0\2\0\0\0", 6));
        type_text(dialog, 4104, "bad.ico");
        memset(r->folder, 0, sizeof r->folder);
        utf16_from_utf8(r->folder, 260, dir.data(), dir.size());
        answers.push_back(notify(panel, CDN_FILEOK, r));
        return 0;
    };
    testing::internal::CaptureStderr();
    bind_file_dialog(&o, 0);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(answers, (std::vector<int64_t>{1, 1, 1, 1, 1}));
    EXPECT_NE(err.find("Specified key file does not exist"), std::string::npos);
    EXPECT_NE(err.find("Specified icon file does not exist"), std::string::npos);
    char16_t want[260];
    std::string completed = dir + "/bad.ico";
    utf16_from_utf8(want, 260, completed.data(), completed.size());
    EXPECT_EQ(std::u16string(o.icon_file), want) << "completed against the dialog's folder";
}

// The browse button: the icon field for the executables, the key field for an assembly; the
// field's name completed against the Save As folder is offered, the chosen one taken, a
// cancelled choice changes nothing.
TEST_F(BindDlg, BrowseFillsTheIconOrKeyField) {
    static BindOpenFile opened;
    static int opens;
    static int choose;
    opens = 0;
    bind_open_file = [](BindOpenFile *r) {
        opens++;
        opened = *r;
        if (choose) memcpy(r->file, u"/k/chosen.x", sizeof u"/k/chosen.x");
        return choose;
    };
    BindOptions o;
    memcpy(&o, bind_options_get(), sizeof o);
    o.file_type = 5;
    std::u16string folder, icon_after, key_after, kept;
    user = [&](QwHwnd dialog, QwHwnd panel, BindSaveAs *r) {
        memset(r->folder, 0, sizeof r->folder);
        utf16_from_utf8(r->folder, 260, dir.data(), dir.size());
        folder = r->folder;
        type_text(dialog, 4104, "app.ico");
        choose = 1;
        r->hook(panel, WM_COMMAND, 4120, 0);
        EXPECT_EQ(std::u16string(opened.title), u"Select Icon");
        EXPECT_EQ(std::u16string(opened.file), folder + u"/app.ico");
        EXPECT_EQ(std::u16string(opened.folder), folder);
        EXPECT_EQ(std::u16string(opened.default_ext), u"ico");
        EXPECT_EQ(opened.owner, dialog);
        EXPECT_EQ(opened.filter_index, 1);
        EXPECT_EQ(std::u16string(opened.filter + 19), u"*.ico") << "pattern after the text";
        icon_after = text_of(dialog, 4104);
        pick_type(dialog, panel, r, 2);
        type_text(dialog, 20482, "/keys/my.snk");
        r->hook(panel, WM_COMMAND, 4120, 0);
        EXPECT_EQ(std::u16string(opened.title), u"Select Key File");
        EXPECT_EQ(std::u16string(opened.file), u"/keys/my.snk") << "an absolute name stays";
        EXPECT_EQ(std::u16string(opened.folder), u"/keys");
        key_after = text_of(dialog, 20482);
        choose = 0;
        type_text(dialog, 20482, "");
        r->hook(panel, WM_COMMAND, 4120, 0);
        EXPECT_EQ(opened.file[0], 0) << "an empty field offers no file";
        kept = text_of(dialog, 20482);
        return 0;
    };
    bind_file_dialog(&o, 0);
    bind_open_file = nullptr;
    EXPECT_EQ(opens, 3);
    EXPECT_EQ(icon_after, u"/k/chosen.x");
    EXPECT_EQ(key_after, u"/k/chosen.x");
    EXPECT_EQ(kept, u"") << "cancelled";
}

TEST_F(BindDlg, TheIsolationWarningShowsUntilItsBoxIsTicked) {
    BindOptions o;
    memcpy(&o, bind_options_get(), sizeof o);
    o.file_type = 2;
    o.flags = 0;
    std::vector<size_t> left;
    user = [&](QwHwnd dialog, QwHwnd panel, BindSaveAs *r) {
        type_text(dialog, 4102, "MAXWS=1G");
        qwt_answer(IDOK, MSGBOX_CHECK_ID);
        EXPECT_EQ(notify(panel, CDN_FILEOK, r), 0) << "the warning does not stop the dialog";
        left.push_back(qwt_answers_left());
        qwt_answer(IDOK);
        notify(panel, CDN_FILEOK, r);
        left.push_back(qwt_answers_left());
        return 1;
    };
    bind_file_dialog(&o, 0);
    EXPECT_EQ(left, (std::vector<size_t>{0, 1})) << "shown once, then remembered";
    int32_t stored = 0;
    EXPECT_EQ(config_confirm_get(u"IsolationAndCommandLineWarning", &stored), 1);
    EXPECT_EQ(std::u16string(o.command_line), u"MAXWS=1G");
}

TEST_F(BindDlg, TheIdeCommandsOpenTheDialogOrBuildAtOnce) {
    user = [](QwHwnd, QwHwnd, BindSaveAs *) { return 0; };
    EXPECT_EQ(bind_ide_command(0, BIND_CMD_QUICK), 1);
    EXPECT_EQ(shown, 1) << "no stored options: the quick build asks";
    for (int32_t c : {BIND_CMD_ACTIVEX, BIND_CMD_SERVER, BIND_CMD_EXE}) EXPECT_EQ(bind_ide_command(0, c), 1);
    EXPECT_EQ(shown, 4) << "each asks";
    EXPECT_EQ(bind_ide_command(0, 16453), 0) << "not the builder's";
    EXPECT_EQ(shown, 4);
    // Options stored now: the quick build goes ahead without asking (here: no latent
    // expression, reported).
    testing::internal::CaptureStderr();
    EXPECT_EQ(bind_ide_command(0, BIND_CMD_QUICK), 1);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(shown, 4);
}

// F1 in the panel shows the control's pop-up from the dialogs help file; a request without a
// control shows nothing.
TEST_F(BindDlg, HelpOnAControlShowsItsPopup) {
    struct Call {
        std::u16string file;
        uint32_t command;
        uintptr_t data;
    };
    static std::vector<Call> calls;
    calls.clear();
    HelpEngineFn saved = help_engine_fn;
    help_engine_fn = [](intptr_t, const char16_t *file, uint32_t command, uintptr_t data) -> intptr_t {
        calls.push_back({file ? file : u"", command, data});
        return 1;
    };
    BindOptions o;
    memcpy(&o, bind_options_get(), sizeof o);
    o.file_type = 5;
    int64_t answered = 0, none = 0;
    user = [&](QwHwnd, QwHwnd panel, BindSaveAs *r) {
        QwHelpInfo info{sizeof(QwHelpInfo), 1, 4104, dlg_find_control(panel, 4104), 0, {0, 0}};
        answered = r->hook(panel, WM_HELP, 0, (int64_t)&info);
        info.ctrl_id = -1;
        none = r->hook(panel, WM_HELP, 0, (int64_t)&info);
        return 0;
    };
    bind_file_dialog(&o, 0);
    help_engine_fn = saved;
    EXPECT_EQ(answered, 1);
    EXPECT_EQ(none, 1);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].command, HH_DISPLAY_TEXT_POPUP);
    EXPECT_EQ(calls[0].data, 4104u);
    const std::u16string tail = u"dialogs.chm::/dialogs.txt";
    ASSERT_GE(calls[0].file.size(), tail.size());
    EXPECT_EQ(calls[0].file.substr(calls[0].file.size() - tail.size()), tail);
}

}  // namespace
