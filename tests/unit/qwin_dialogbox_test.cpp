// qwin's dialog boxes from in-memory templates (modal and modeless, the item calls, dialog
// units of the test font), and the two dialogs made with them: the exit dialog with its three
// settings and the rebuild-errors dialog with its event-log line and layout.
#include <gtest/gtest.h>

#include <csignal>
#include <ftw.h>
#include <string>
#include <vector>

#include "app.h"
#include "config.h"
#include "err.h"
#include "evlog.h"
#include "gui/rebuilddlg.h"
#include "gui/windows/winprops.h"
#include "configsandbox.h"
#include "harness.h"
#include "host/window/classes.h"
#include "host/window/dialogbox.h"
#include "host/window/dialogs.h"
#include "host/window/dlgnav.h"
#include "host/system/eventlog.h"
#include "host/window/msgloop.h"
#include "host/window/qwin_test.h"
#include "memory/util.h"
#include "session/exitdlg.h"

namespace {

std::vector<std::string> qwdb_log;
void qwdb_capture(int, const char *line) { qwdb_log.push_back(line); }

const int32_t QWDB_CHECK = 10, QWDB_EDIT = 11;

std::vector<uint16_t> qwdb_template(uint32_t extra_style = 0) {
    const uint32_t child = WS_CHILD | WS_VISIBLE;
    QwDlgTemplate t{WS_POPUP | WS_CAPTION | DS_SETFONT | extra_style, 0, 4, 8, 100, 60, u"", u"Box", {}, 8,
                    u"MS Sans Serif"};
    t.items = {
        {child | WS_TABSTOP | BS_AUTOCHECKBOX, 0, 4, 8, 40, 16, QWDB_CHECK, u"Button", u"&Tick"},
        {child | WS_TABSTOP, 0, 4, 28, 60, 12, QWDB_EDIT, u"Edit", u"text"},
        {child | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 10, 44, 30, 12, IDOK, u"Button", u"OK"},
        {child | WS_TABSTOP, 0, 50, 44, 30, 12, IDCANCEL, u"Button", u"Cancel"},
    };
    return qw_dlg_template_build(t);
}

int64_t qwdb_param;
int qwdb_inits;
// OK ends with 100 + the check box's state, Cancel with IDCANCEL; the rest to the default.
int64_t qwdb_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    if (msg == WM_INITDIALOG) {
        qwdb_inits++;
        qwdb_param = lp;
        return 1;
    }
    if (msg == WM_COMMAND && (wp & 0xFFFF) == IDOK) return qw_end_dialog(h, 100 + qw_is_dlg_button_checked(h, QWDB_CHECK));
    if (msg == WM_COMMAND && (wp & 0xFFFF) == IDCANCEL) return qw_end_dialog(h, IDCANCEL);
    return 0;
}
// A procedure that never ends its dialog.
int64_t qwdb_stubborn(QwHwnd, uint32_t msg, uint64_t, int64_t) { return msg == WM_COMMAND || msg == WM_CLOSE; }

QwHwnd qwdb_owner;
bool qwdb_owner_disabled;

void qwdb_click(QwHwnd dlg, int32_t id) { qwt_click(qw_get_dlg_item(dlg, id), 1, 1); }

struct QwDialogBox : ::testing::Test {
    ConfigSandbox sandbox;
    void SetUp() override {
        harness_begin();
        qwt_reset();
        ASSERT_TRUE(config_sandbox_begin(&sandbox, "dialogbox", qwdb_capture));
        qwdb_log.clear();
        qwdb_inits = 0;
        QwClassInfo c{u"QwdbOwner", nullptr, 0, 0};
        qw_register_class(&c);
        qwdb_owner = qw_create_window(0, u"QwdbOwner", u"Quorva - owner", WS_POPUP | WS_CAPTION | WS_VISIBLE, 50, 50,
                                      400, 300, 0, 0, 0);
    }
    void TearDown() override {
        qwt_reset();
        wprop_clear();
        config_sandbox_end(&sandbox);
        harness_end();
    }
};

TEST_F(QwDialogBox, TemplatesAndDialogUnitsOfTheTestFont) {
    std::vector<uint16_t> bytes = qwdb_template();
    QwDlgTemplate t;
    ASSERT_TRUE(qw_dlg_template_read(bytes.data(), &t));
    EXPECT_EQ(t.title, u"Box");
    EXPECT_EQ(t.point_size, 8);
    EXPECT_EQ(t.face, u"MS Sans Serif");
    ASSERT_EQ(t.items.size(), 4u);
    EXPECT_EQ(t.items[3].id, (uint32_t)IDCANCEL);
    EXPECT_EQ(t.items[1].text, u"text");
    EXPECT_EQ(t.items[2].style & 0xF, BS_DEFPUSHBUTTON);
    QwPoint base = qw_dlg_base_units();
    EXPECT_EQ(base.x, 7);
    EXPECT_EQ(base.y, 16);
    QwRect r = qw_dlg_units_to_pixels(4, 8, 40, 16);
    EXPECT_EQ(r.left, 7);
    EXPECT_EQ(r.top, 16);
    EXPECT_EQ(r.right, 77);
    EXPECT_EQ(r.bottom, 48);
}

TEST_F(QwDialogBox, ModelessDialogAndItsItems) {
    std::vector<uint16_t> bytes = qwdb_template();
    QwHwnd d = qw_create_dialog_indirect(bytes.data(), qwdb_owner, qwdb_proc, 77);
    ASSERT_TRUE(d);
    EXPECT_EQ(qwdb_inits, 1);
    EXPECT_EQ(qwdb_param, 77);
    EXPECT_FALSE(qw_is_window_visible(d));  // its template says nothing of WS_VISIBLE
    EXPECT_EQ(qw_get_owner(d), qwdb_owner);
    // The template gives the client area: 100 × 60 units.
    QwRect c{};
    qw_get_client_rect(d, &c);
    EXPECT_EQ(qw_rect_width(c), 175);
    EXPECT_EQ(qw_rect_height(c), 120);
    QwHwnd check = qw_get_dlg_item(d, QWDB_CHECK);
    ASSERT_TRUE(check);
    QwRect w{};
    qw_get_window_rect(check, &w);
    QwPoint at{w.left, w.top};
    qw_screen_to_client(d, &at);
    EXPECT_EQ(at.x, 7);
    EXPECT_EQ(at.y, 16);
    EXPECT_FALSE(qw_get_dlg_item(d, 999));
    EXPECT_TRUE(qw_set_dlg_item_text(d, QWDB_EDIT, u"new"));
    char16_t text[16];
    qw_get_window_text(qw_get_dlg_item(d, QWDB_EDIT), text, 16);
    EXPECT_EQ(std::u16string(text), u"new");
    EXPECT_FALSE(qw_set_dlg_item_text(d, 999, u"x"));
    EXPECT_EQ(qw_is_dlg_button_checked(d, QWDB_CHECK), BST_UNCHECKED);
    EXPECT_TRUE(qw_check_dlg_button(d, QWDB_CHECK, BST_CHECKED));
    EXPECT_EQ(qw_is_dlg_button_checked(d, QWDB_CHECK), BST_CHECKED);
    EXPECT_FALSE(qw_check_dlg_button(d, 999, BST_CHECKED));
    qw_show_window(d, SW_SHOWNORMAL);
    EXPECT_TRUE(qw_end_dialog(d, 5));  // a modeless one is hidden, not ended
    EXPECT_TRUE(qw_is_window(d));
    EXPECT_FALSE(qw_is_window_visible(d));
    qw_destroy_window(d);
    EXPECT_FALSE(qw_is_dialog(d));
    d = qw_create_dialog_indirect(qwdb_template(WS_VISIBLE).data(), 0, qwdb_proc, 0);
    EXPECT_TRUE(qw_is_window_visible(d));
    EXPECT_EQ(qw_create_dialog_indirect(nullptr, 0, qwdb_proc, 0), 0u);
}

TEST_F(QwDialogBox, ModalDialogsRunUntilEnded) {
    std::vector<uint16_t> bytes = qwdb_template();
    size_t live = qwt_live();
    // The user ticks the box and presses OK; the owner is disabled meanwhile.
    qwt_dialog_driver = [](QwHwnd d) {
        qwdb_owner_disabled = !qw_is_window_enabled(qwdb_owner);
        EXPECT_TRUE(qw_is_window_visible(d));
        qwdb_click(d, QWDB_CHECK);
        qwdb_click(d, IDOK);
    };
    EXPECT_EQ(qw_dialog_box_indirect(bytes.data(), qwdb_owner, qwdb_proc, 0), 101);
    EXPECT_TRUE(qwdb_owner_disabled);
    EXPECT_TRUE(qw_is_window_enabled(qwdb_owner));
    EXPECT_EQ(qwt_live(), live);  // the dialog is gone
    // Escape through the dialog keys; Enter presses the default button.
    qwt_dialog_driver = [](QwHwnd d) { qwt_key(qw_get_dlg_item(d, QWDB_EDIT), VK_ESCAPE, 0); };
    EXPECT_EQ(qw_dialog_box_indirect(bytes.data(), qwdb_owner, qwdb_proc, 0), IDCANCEL);
    qwt_dialog_driver = [](QwHwnd d) { qwt_key(qw_get_dlg_item(d, QWDB_EDIT), VK_RETURN, 0); };
    EXPECT_EQ(qw_dialog_box_indirect(bytes.data(), qwdb_owner, qwdb_proc, 0), 100);
    // Nobody answers: closed, which the default handling makes IDCANCEL.
    EXPECT_EQ(qw_dialog_box_indirect(bytes.data(), qwdb_owner, qwdb_proc, 0), IDCANCEL);
    // A procedure that ignores closing still ends when nothing can come.
    EXPECT_EQ(qw_dialog_box_indirect(bytes.data(), 0, qwdb_stubborn, 0), IDCANCEL);
    EXPECT_EQ(qw_dialog_box_indirect(nullptr, 0, qwdb_proc, 0), -1);
    EXPECT_EQ(qwt_live(), live);
}

// ---- The exit dialog ----

struct ExitSeen {
    std::u16string caption;
    uint32_t boxes[3];
    bool focus_yes;
} exit_seen;

void exit_look(QwHwnd d) {
    char16_t caption[64];
    qw_get_window_text(d, caption, 64);
    exit_seen.caption = caption;
    int i = 0;
    for (int32_t id : {EXIT_SAVE_SESSION, EXIT_SAVE_CONTINUE, EXIT_SAVE_LOG}) exit_seen.boxes[i++] = qw_is_dlg_button_checked(d, id);
    exit_seen.focus_yes = qw_get_focus() == qw_get_dlg_item(d, EXIT_ITEM_YES);
}

// SIGTERM ends the interpreter inside a modal loop that nothing else would end, with exit
// code 2: the end hook runs at the loop's next wait.
TEST_F(QwDialogBox, SigtermEndsTheProcessInAModalLoop) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            err_main_started = 1;
            signals_install();
            qw_set_end_hook(err_terminate_at_wait);
            qwt_dialog_driver = [](QwHwnd) { raise(SIGTERM); };
            std::vector<uint16_t> t = qwdb_template();
            qw_dialog_box_indirect(t.data(), 0, qwdb_stubborn, 0);
            fprintf(stderr, "the dialog returned\n");
            exit(0);
        },
        ::testing::ExitedWithCode(2), "");
}

TEST_F(QwDialogBox, ExitDialogAnswersAndSettings) {
    // Without a configuration store nothing is written.
    qwt_dialog_driver = [](QwHwnd d) { qwdb_click(d, EXIT_ITEM_YES); };
    EXPECT_EQ(exit_dialog_run(qwdb_owner), 0x9000);
    EXPECT_FALSE(config_store_exists());
    config_write_string(u"Probe", u"");  // the store now exists
    // Nothing stored: the log box alone is checked. Ticking the session box and clearing the
    // log box, then Yes.
    qwt_dialog_driver = [](QwHwnd d) {
        exit_look(d);
        qwdb_click(d, EXIT_SAVE_SESSION);
        qwdb_click(d, EXIT_SAVE_LOG);
        qwdb_click(d, EXIT_ITEM_YES);
    };
    EXPECT_EQ(exit_dialog_run(qwdb_owner), 0x3000);
    EXPECT_EQ(exit_seen.caption, u"Quorva - owner");
    EXPECT_EQ(exit_seen.boxes[0], BST_UNCHECKED);
    EXPECT_EQ(exit_seen.boxes[1], BST_UNCHECKED);
    EXPECT_EQ(exit_seen.boxes[2], BST_CHECKED);
    EXPECT_TRUE(exit_seen.focus_yes);
    EXPECT_EQ(config_read_int(u"SaveSessionOnExit", -1), 1);
    EXPECT_EQ(config_read_int(u"SaveContinueOnExit", -1), 0);
    EXPECT_EQ(config_read_int(u"SaveLogOnExit", -1), 0);
    // It kept its place.
    ConfigRect kept{};
    EXPECT_GT(config_load_window_rect(u"ExitQuorva", &kept), 0u);

    // The stored states come back; all three and Yes.
    qwt_dialog_driver = [](QwHwnd d) {
        exit_look(d);
        qwdb_click(d, EXIT_SAVE_CONTINUE);
        qwdb_click(d, EXIT_SAVE_LOG);
        qwdb_click(d, EXIT_ITEM_YES);
    };
    EXPECT_EQ(exit_dialog_run(qwdb_owner), 0xF000);
    EXPECT_EQ(exit_seen.boxes[0], BST_CHECKED);
    EXPECT_EQ(exit_seen.boxes[2], BST_UNCHECKED);
    for (const char16_t *s : {u"SaveSessionOnExit", u"SaveContinueOnExit", u"SaveLogOnExit"})
        EXPECT_EQ(config_read_int(s, -1), 1) << (char)s[4];

    // No, Escape and closing answer 0 and store nothing.
    void (*drivers[])(QwHwnd) = {
        [](QwHwnd d) { qwdb_click(d, EXIT_SAVE_SESSION), qwdb_click(d, EXIT_ITEM_NO); },
        [](QwHwnd d) { qwdb_click(d, EXIT_SAVE_SESSION), qwt_key(qw_get_dlg_item(d, EXIT_ITEM_YES), VK_ESCAPE, 0); },
        [](QwHwnd d) { qwdb_click(d, EXIT_SAVE_SESSION), qw_post(d, WM_CLOSE, 0, 0); },
    };
    for (auto driver : drivers) {
        qwt_dialog_driver = driver;
        EXPECT_EQ(exit_dialog_run(qwdb_owner), 0);
        EXPECT_EQ(config_read_int(u"SaveSessionOnExit", -1), 1);
    }
}

// ---- The rebuild-errors dialog ----

struct RebuildSeen {
    std::u16string caption, label, text;
    QwRect text_before, text_after, close_after, client_after;
} rebuild_seen;

QwRect rebuild_child_rect(QwHwnd d, int32_t id) {
    QwRect w{};
    qw_get_window_rect(qw_get_dlg_item(d, id), &w);
    QwPoint a{w.left, w.top}, b{w.right, w.bottom};
    qw_screen_to_client(d, &a);
    qw_screen_to_client(d, &b);
    return QwRect{a.x, a.y, b.x, b.y};
}

TEST_F(QwDialogBox, RebuildErrorsDialog) {
    setenv("QUORVA_EVENTLOGGINGLEVEL", "1", 1);
    qwt_dialog_driver = [](QwHwnd d) {
        char16_t t[256];
        qw_get_window_text(d, t, 256);
        rebuild_seen.caption = t;
        qw_get_window_text(qw_get_dlg_item(d, REBUILD_ITEM_LABEL), t, 256);
        rebuild_seen.label = t;
        qw_get_window_text(qw_get_dlg_item(d, REBUILD_ITEM_TEXT), t, 256);
        rebuild_seen.text = t;
        rebuild_seen.text_before = rebuild_child_rect(d, REBUILD_ITEM_TEXT);
        QwRect w{};
        qw_get_window_rect(d, &w);
        qw_move_window(d, w.left, w.top, qw_rect_width(w) + 100, qw_rect_height(w) + 60, true);
        rebuild_seen.text_after = rebuild_child_rect(d, REBUILD_ITEM_TEXT);
        rebuild_seen.close_after = rebuild_child_rect(d, REBUILD_ITEM_CLOSE);
        qw_get_client_rect(d, &rebuild_seen.client_after);
        qwdb_click(d, REBUILD_ITEM_CLOSE);
    };
    EXPECT_EQ(rebuild_errors_show(u"#.f.b (Button). Could not rebuild object\r\n"), 1);
    EXPECT_EQ(qwdb_log, (std::vector<std::string>{"Assertion failed: Load failed to rebuild objects."}));
    EXPECT_EQ(rebuild_seen.caption, u"Quorva Marlix-64 Load Error");
    EXPECT_EQ(rebuild_seen.label, u"The following objects could not be rebuilt:");
    EXPECT_EQ(rebuild_seen.text, u"#.f.b (Button). Could not rebuild object\r\n");
    EXPECT_EQ(qw_rect_width(rebuild_seen.text_after), qw_rect_width(rebuild_seen.text_before) + 100);
    EXPECT_EQ(qw_rect_height(rebuild_seen.text_after), qw_rect_height(rebuild_seen.text_before) + 60);
    EXPECT_EQ(rebuild_seen.close_after.right, rebuild_seen.client_after.right - 5);
    EXPECT_EQ(rebuild_seen.close_after.bottom, rebuild_seen.client_after.bottom - 5);
    // Closed from its frame: 0.
    qwt_dialog_driver = [](QwHwnd d) { qw_post(d, WM_CLOSE, 0, 0); };
    EXPECT_EQ(rebuild_errors_show(u"x"), 0);
    // Pop-ups disabled: 2 and no dialog, the event-log line still written.
    setenv("QUORVA_NOPOPUPS", "1", 1);
    bool shown = false;
    static bool *seen = &shown;
    qwt_dialog_driver = [](QwHwnd) { *seen = true; };
    EXPECT_EQ(rebuild_errors_show(u"x"), 2);
    EXPECT_FALSE(shown);
    EXPECT_EQ(qwdb_log.size(), 3u);
    qwt_dialog_driver = nullptr;
}

}  // namespace
