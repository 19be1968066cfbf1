// Pop-up suppression and the message box that honours it (event-log levels, the default while
// suppressed, the caption template), the exit confirmation, and Attach anchoring of qwin child
// windows (measuring, applying, re-measuring descendants first, a failed record).
#include <gtest/gtest.h>

#include <cstdlib>
#include <ftw.h>
#include <string>
#include <syslog.h>
#include <vector>

#include "app.h"
#include "config.h"
#include "gui/windows/attach.h"
#include "gui/windows/popups.h"
#include "gui/windows/winprops.h"
#include "configsandbox.h"
#include "harness.h"
#include "host/window/dialogs.h"
#include "host/window/msgloop.h"
#include "host/system/eventlog.h"
#include "host/window/qwin_test.h"
#include "host/window/user.h"
#include "ide/edframe.h"

namespace {

std::vector<int> popups_priorities;
std::vector<std::string> popups_lines;
void popups_capture(int priority, const char *line) {
    popups_priorities.push_back(priority);
    popups_lines.push_back(line);
}

struct Popups : ::testing::Test {
    ConfigSandbox sandbox;
    void SetUp() override {
        harness_begin();
        qwt_reset();
        wprop_clear();
        ASSERT_TRUE(config_sandbox_begin(&sandbox, "popups", popups_capture));
        popups_priorities.clear();
        popups_lines.clear();
    }
    void TearDown() override {
        gui_attach_alloc = calloc;
        wprop_clear();
        qwt_reset();
        config_sandbox_end(&sandbox);
        harness_end();
    }
};

TEST_F(Popups, SuppressedBoxesLogTheirTextAndAnswerTheirDefault) {
    setenv("QUORVA_NOPOPUPS", "1", 1);
    setenv("QUORVA_EVENTLOGGINGLEVEL", "1", 1);
    EXPECT_TRUE(gui_popups_disabled());
    struct {
        uint32_t type;
        int priority;
    } cases[] = {
        {MB_ICONERROR | MB_OK, LOG_WARNING},   {MB_ICONQUESTION | MB_YESNO, LOG_WARNING},
        {MB_ICONWARNING, LOG_WARNING},         {MB_ICONINFORMATION, LOG_INFO},
        {MB_OK, LOG_ERR},
    };
    uint64_t boxes = qw_last_box.count;
    for (auto &c : cases) {
        popups_priorities.clear();
        EXPECT_EQ(gui_message_box(0, u"disk ⍳ full", u"T", c.type, 42), 42);
        EXPECT_EQ(popups_priorities, (std::vector<int>{c.priority})) << c.type;
    }
    EXPECT_EQ(qw_last_box.count, boxes) << "nothing shown";
    EXPECT_NE(popups_lines.back().find("disk ⍳ full"), std::string::npos);
    popups_lines.clear();
    EXPECT_EQ(exit_dialog_show(0), EXIT_CONFIRMED);
    ASSERT_EQ(popups_lines.size(), 1u);
    EXPECT_NE(popups_lines[0].find("EXIT"), std::string::npos);
}

// Only a hosted interpreter whose bound flags say so (bit 0) has an unseen window station.
TEST_F(Popups, TheWindowStationIsUnseenOnlyForAHostWhoSaysSo) {
    unsetenv("QUORVA_NOPOPUPS");
    int saved_embedded = app_embedded;
    uint32_t saved_flags = app_bound_flags;
    struct {
        int embedded;
        uint32_t flags;
        bool visible;
    } cases[] = {{0, 0, true}, {0, 1, true}, {1, 0, true}, {1, 2, true}, {1, 1, false}};
    for (auto &c : cases) {
        app_embedded = c.embedded, app_bound_flags = c.flags;
        EXPECT_EQ(is_hosted(), c.embedded != 0);
        EXPECT_EQ(winstation_visible(), c.visible) << c.embedded << " " << c.flags;
        EXPECT_EQ(gui_popups_disabled(), !c.visible);
    }
    app_embedded = saved_embedded, app_bound_flags = saved_flags;
}

TEST_F(Popups, ShownBoxesTakeTheCaptionTemplate) {
    unsetenv("QUORVA_NOPOPUPS");
    config_write_string(u"QUORVA_NOPOPUPS", u"0");
    EXPECT_FALSE(gui_popups_disabled());
    qwt_answer(IDNO);
    EXPECT_EQ(gui_message_box(0, u"Sure?", u"Quit", MB_YESNO, IDYES), IDNO);
    EXPECT_EQ(qw_last_box.caption, u"Quit");
    EXPECT_EQ(qw_last_box.text, u"Sure?");
    config_write_string(u"Captions\\MESSAGEBOX", u"App: {TITLE}");
    qwt_answer(IDOK);
    gui_message_box(0, u"x", u"Note", MB_OK, IDCANCEL);
    EXPECT_EQ(qw_last_box.caption, u"App: Note");
    // The quit confirmation is the session's EXIT dialog: closing it answers 0, not 4096.
    qwt_dialog_driver = [](QwHwnd d) { qw_post(d, WM_CLOSE, 0, 0); };
    EXPECT_EQ(exit_dialog_show(0), 0);
    qwt_dialog_driver = nullptr;
    config_write_string(u"QUORVA_NOPOPUPS", u"3");
    EXPECT_TRUE(gui_popups_disabled());
    // An empty template leaves the title empty.
    char16_t title[16] = u"unchanged";
    msgbox_title(u"", u"Note", title, 16);
    EXPECT_EQ(std::u16string(title), u"");
    msgbox_title(u"[{TITLE}]", u"Note", title, 16);
    EXPECT_EQ(std::u16string(title), u"[Note]");
}

// ---- Attach ----

QwHwnd popups_window(QwHwnd parent, int32_t x, int32_t y, int32_t w, int32_t h) {
    if (!qw_class_exists(u"PopupsPlain")) {
        QwClassInfo c{u"PopupsPlain", nullptr, 0, 0};
        qw_register_class(&c);
    }
    return qw_create_window(0, u"PopupsPlain", u"", parent ? WS_CHILD : WS_OVERLAPPED, x, y, w, h, parent, 0, 0);
}

int64_t popups_codes(uint8_t top, uint8_t left, uint8_t bottom, uint8_t right) {
    return top | left << 8 | bottom << 16 | (int64_t)right << 24;
}

QwRect popups_rect_in_parent(QwHwnd w) {
    QwRect r;
    qw_get_window_rect(w, &r);
    QwPoint a{r.left, r.top}, b{r.right, r.bottom};
    qw_screen_to_client(qw_get_parent(w), &a);
    qw_screen_to_client(qw_get_parent(w), &b);
    return QwRect{a.x, a.y, b.x, b.y};
}

TEST_F(Popups, AttachedEdgesFollowTheParent) {
    QwHwnd top = popups_window(0, 0, 0, 500, 500);
    QwHwnd parent = popups_window(top, 0, 0, 300, 200);
    QwHwnd child = popups_window(parent, 250, 20, 40, 30);  // 10 px from the right
    ASSERT_TRUE(gui_record_attach(child, popups_codes(0, 1, 0, 1)));
    const AttachRecord *a = gui_attach_record(child);
    EXPECT_EQ(a->left, 50);
    EXPECT_EQ(a->right, 10);
    QwRect r = popups_rect_in_parent(child);
    EXPECT_TRUE(gui_attach_apply(child, &r, 400, 200));
    EXPECT_EQ(r.left, 350);
    EXPECT_EQ(r.right, 390);
    EXPECT_EQ(r.top, 20) << "a free edge keeps its place";
    // Codes 255 keep every edge where it is.
    ASSERT_TRUE(gui_record_attach(child, popups_codes(255, 255, 255, 255)));
    r = popups_rect_in_parent(child);
    QwRect before = r;
    gui_attach_apply(child, &r, 1000, 900);
    EXPECT_EQ(r.left, before.left);
    EXPECT_EQ(r.top, before.top);
    EXPECT_EQ(r.right, before.right);
    EXPECT_EQ(r.bottom, before.bottom);
    // A code word of 0: unchanged, and the window has a record all the same.
    ASSERT_TRUE(gui_record_attach(child, 0));
    EXPECT_TRUE(gui_attach_apply(child, &r, 10, 10));
    EXPECT_EQ(r.right, before.right);
    EXPECT_FALSE(gui_attach_apply(parent, &r, 10, 10)) << "no record";
    // A record that cannot be made leaves the window unanchored.
    gui_attach_alloc = [](size_t, size_t) -> void * { return nullptr; };
    EXPECT_FALSE(gui_record_attach(parent, popups_codes(1, 1, 1, 1)));
    EXPECT_EQ(gui_attach_record(parent), nullptr);
}

TEST_F(Popups, DescendantsAreMeasuredBeforeTheWindow) {
    QwHwnd top = popups_window(0, 0, 0, 500, 500);
    QwHwnd parent = popups_window(top, 0, 0, 300, 200);
    QwHwnd child = popups_window(parent, 10, 10, 200, 100);
    QwHwnd grandchild = popups_window(child, 20, 20, 50, 50);
    ASSERT_TRUE(gui_record_attach(child, popups_codes(0, 0, 1, 1)));
    ASSERT_TRUE(gui_record_attach(grandchild, popups_codes(0, 0, 0, 1)));
    EXPECT_EQ(gui_attach_record(grandchild)->right, 130);
    qw_move_window(grandchild, 20, 20, 120, 50, false);
    qw_move_window(child, 10, 10, 250, 100, false);
    EXPECT_TRUE(gui_attach_children(child, 1));
    EXPECT_EQ(gui_attach_record(grandchild)->right, 110);
    EXPECT_EQ(gui_attach_record(child)->right, 40);
    EXPECT_EQ(gui_attach_record(child)->bottom, 90);
    // The store's order tells the order of measuring: the window last, so at the head.
    ASSERT_GE(window_props.count, 2u);
    EXPECT_EQ(window_props.windows[0], child);
    EXPECT_EQ(window_props.windows[1], grandchild);
}

}  // namespace
