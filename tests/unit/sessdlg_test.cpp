// The window-thread helpers, the message boxes with their caption template and event-log copy,
// the message-box code conversions and the common dialog subclass, on qwin with the settings
// in a temporary store.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <ftw.h>
#include <string>
#include <thread>
#include <vector>

#include "app.h"
#include "config.h"
#include "err.h"
#include "evlog.h"
#include "gui/windows/winprops.h"
#include "configsandbox.h"
#include "harness.h"
#include "host/window/caret.h"
#include "host/window/dialogs.h"
#include "host/system/eventlog.h"
#include "host/draw/gdi.h"
#include "host/window/qwin_test.h"
#include "host/draw/syscolor.h"
#include "ide/dockcaption.h"
#include "remote/messages.h"
#include "session/dlgsub.h"
#include "session/pump.h"
#include "session/winhelp.h"

namespace {

std::vector<std::string> sessdlg_log;
void sessdlg_capture(int, const char *line) { sessdlg_log.push_back(line); }

std::vector<uint32_t> sessdlg_seen;
int sessdlg_settexts;
int64_t sessdlg_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    if (msg == WM_SETTEXT) sessdlg_settexts++;
    if (msg >= WM_USER) sessdlg_seen.push_back(h);
    return qw_def_window_proc(h, msg, wp, lp);
}

struct SessDlg : ::testing::Test {
    ConfigSandbox sandbox;
    void SetUp() override {
        harness_begin();
        qwt_reset();
        ASSERT_TRUE(config_sandbox_begin(&sandbox, "sessdlg", sessdlg_capture));
        sessdlg_log.clear();
        sessdlg_seen.clear();
        sessdlg_settexts = 0;
        QwClassInfo c{u"SessDlgBox", sessdlg_proc, 0, 0};
        ASSERT_NE(qw_register_class(&c), 0u);
    }
    void TearDown() override {
        qwt_reset();
        wprop_clear();
        config_sandbox_end(&sandbox);
        app_embedded = 0;
        LinkState = LINK_DOWN;
        caret_shape = CARET_NONE;
        caret_text_window = 0;
        caret_cell = CaretCell{};
        dlg_active_window = dlg_translating_window = 0;
        harness_end();
    }
    QwHwnd box(const char16_t *title, QwHwnd parent = 0, uint32_t style = WS_POPUP | WS_CAPTION) {
        return qw_create_window(0, u"SessDlgBox", title, style, 100, 100, 300, 200, parent, 0, 0);
    }
};

TEST_F(SessDlg, ClassNamesCaretsAndTrees) {
    const char16_t *a = instance_class_name(u"QuorvaForm");
    std::u16string first = a;
    const char16_t *b = instance_class_name(u"QuorvaForm");
    EXPECT_EQ(a, b);  // one buffer, overwritten
    EXPECT_EQ(first, std::u16string(b));
    EXPECT_EQ(first.size(), 10u + 16u);
    QwClassInfo own{b, nullptr, 0, 0};
    ASSERT_NE(qw_register_class(&own), 0u);
    std::u16string starts = first.substr(10) + u"Tail";
    QwClassInfo other{starts.c_str(), nullptr, 0, 0};
    ASSERT_NE(qw_register_class(&other), 0u);
    EXPECT_TRUE(is_own_window_class(qw_create_window(0, first.c_str(), u"", 0, 0, 0, 9, 9, 0, 0, 0)));
    EXPECT_FALSE(is_own_window_class(qw_create_window(0, starts.c_str(), u"", 0, 0, 0, 9, 9, 0, 0, 0)));

    QwHwnd w = box(u"text");
    qw_set_focus(w);
    text_cell_metrics = TextCellMetrics{8, 16};
    caret_cell = CaretCell{2, 3, 0, 3, 0, 0};
    caret_shape = CARET_UNDERLINE;
    caret_show_at(w, true);
    EXPECT_EQ(qw_caret()->window, w);
    EXPECT_EQ(qw_caret()->y, 46);  // 32 + 14
    EXPECT_EQ(qw_caret()->x, 24);
    EXPECT_EQ(qw_caret()->shown, 1);
    caret_shape = CARET_BAR;
    caret_create(w);
    EXPECT_EQ(qw_caret()->width, 2);
    EXPECT_EQ(qw_caret()->height, 15);
    // A carriage return and line feed at the region's last row scrolls the region.
    caret_text_window = w;
    caret_cell.row = 3;
    qw_validate_rect(w, nullptr);
    caret_track_output(-3);
    EXPECT_EQ(caret_cell.row, 3);
    EXPECT_EQ(caret_cell.column, 0);
    QwRect u;
    ASSERT_TRUE(qw_get_update_rect(w, &u));
    EXPECT_EQ(u.top, 48);
    EXPECT_EQ(u.bottom, 64);
    caret_cell.row = 1;
    caret_track_output(-2);
    EXPECT_EQ(caret_cell.row, 2);

    // Sends reach children first, depth first, then the window.
    QwHwnd p = box(u"p");
    QwHwnd c1 = box(u"c1", p, WS_CHILD);
    QwHwnd g = box(u"g", c1, WS_CHILD);
    QwHwnd c2 = box(u"c2", p, WS_CHILD);
    send_message_tree(p, WM_USER, 0, 0);
    ASSERT_EQ(sessdlg_seen.size(), 4u);
    EXPECT_EQ(sessdlg_seen.back(), p);
    auto at = [](QwHwnd h) { return std::find(sessdlg_seen.begin(), sessdlg_seen.end(), h) - sessdlg_seen.begin(); };
    EXPECT_LT(at(g), at(c1));
    EXPECT_LT(at(c2), at(p));
    EXPECT_EQ(grandparent_window(g), p);
    EXPECT_EQ(grandparent_window(c1), 0u);
    EXPECT_EQ(focus_if_same_thread(c2), w);
    EXPECT_EQ(qw_get_focus(), c2);
}

// Windows of another thread: the tree send passes them by, and no focus moves to or from them.
TEST_F(SessDlg, OtherThreadsWindowsAreLeftAlone) {
    QwHwnd mine = box(u"mine");
    std::atomic<QwHwnd> theirs{0};
    std::atomic<bool> checked{false};
    QwHwnd focus_there = 0;
    uint64_t moved = 1;
    std::thread other([&] {
        QwHwnd own = box(u"own");
        qw_set_focus(own);
        moved = focus_if_same_thread(mine);  // its focus is on its own window: nothing moves
        focus_there = qw_get_focus();
        theirs = own;
        while (!checked) std::this_thread::yield();
        qw_destroy_window(own);
    });
    while (!theirs) std::this_thread::yield();
    qw_set_focus(mine);
    EXPECT_EQ(focus_if_same_thread(theirs), 0u);
    EXPECT_EQ(qw_get_focus(), mine);
    send_message_tree(theirs, WM_USER, 0, 0);
    EXPECT_TRUE(sessdlg_seen.empty());
    checked = true;
    other.join();
    EXPECT_EQ(moved, 0u);
    EXPECT_EQ(focus_there, theirs.load());
}

TEST_F(SessDlg, ReportsCarryCaptionAndEventLogCopy) {
    config_write_string(u"Captions\\MESSAGEBOX", u"{TITLE} - Problem");
    setenv("QUORVA_EVENTLOGGINGLEVEL", "1", 1);
    for (int i = 0; i < 4; i++) qwt_answer(IDOK);  // the boxes shown below, kept off standard error
    message_box_report("disk %s is full", "D");
    EXPECT_EQ(qw_last_box.caption, u"Quorva APL Error - Problem");
    EXPECT_EQ(qw_last_box.text, u"disk D is full");
    EXPECT_EQ(qw_last_box.type, MB_TASKMODAL | MB_ICONINFORMATION);
    EXPECT_EQ(sessdlg_log, (std::vector<std::string>{"Information: disk D is full."}));
    message_box_info(u"ready");
    EXPECT_EQ(qw_last_box.caption, u"Quorva Marlix-64 - Problem");
    // Pop-ups off or the remote IDE connected: no box, the copy still written; embedded: nothing.
    struct { const char *nopopups; int32_t link; int embedded; size_t logged; } cases[] = {
        {"1", 0, 0, 1}, {"0", 1, 0, 1}, {"0", 0, 1, 0},
    };
    for (auto c : cases) {
        setenv("QUORVA_NOPOPUPS", c.nopopups, 1);
        LinkState = c.link;
        app_embedded = c.embedded;
        uint64_t boxes = qw_last_box.count;
        sessdlg_log.clear();
        msg_box_fmt("x");
        EXPECT_EQ(qw_last_box.count, boxes);
        EXPECT_EQ(sessdlg_log.size(), c.logged);
    }
    unsetenv("QUORVA_NOPOPUPS");
    LinkState = LINK_DOWN;
    app_embedded = 0;
    // Outside text is shown as it stands, cut after the limit.
    msg_box_utf32(U"100% sure", 80);
    EXPECT_EQ(qw_last_box.text, u"100% sure");
    std::u32string longer(100, U'⍳');
    msg_box_utf32(longer.c_str(), 80);
    EXPECT_EQ(qw_last_box.text, std::u16string(80, u'⍳'));
}

TEST_F(SessDlg, MessageBoxCodes) {
    struct { int32_t result; uint32_t type; int32_t event; } events[] = {
        {IDNO, MB_YESNOCANCEL, 62},       {IDRETRY, MB_RETRYCANCEL, 61}, {IDRETRY, MB_ABORTRETRYIGNORE, 62},
        {IDIGNORE, MB_ABORTRETRYIGNORE, 63}, {IDOK, MB_OK, 61},          {IDCANCEL, MB_YESNOCANCEL, 63},
        {IDCANCEL, MB_OKCANCEL, 62},
    };
    for (auto c : events) EXPECT_EQ(mb_result_event(c.result, c.type), c.event) << c.result << " " << c.type;
    struct { int32_t result, index; } indices[] = {{IDTRYAGAIN, 7}, {IDABORT, 0}, {IDYES, 8}, {99, 4}};
    for (auto c : indices) EXPECT_EQ(msgbox_result_index(c.result), c.index) << c.result;
    struct { uint32_t type; int32_t option; } options[] = {
        {MB_YESNO, 6}, {MB_OKCANCEL, 4}, {MB_CANCELTRYCONTINUE, 1}, {MB_HELP, 2}, {MB_OK, 3}, {0x4001, 3},
    };
    for (auto c : options) {
        EXPECT_EQ(mb_option_from_type(c.type), c.option) << c.type;
        if (c.type != 0x4001) {
            EXPECT_EQ(mb_type_from_option(c.option), c.type);
        }
    }
    EXPECT_EQ(mb_icon_from_style(4), MB_ICONERROR);
    EXPECT_EQ(mb_index_event(4, MB_YESNO), 62);
    EXPECT_EQ(mb_index_event(1, MB_YESNOCANCEL), 63);
    int saved = err_main_started;
    err_main_started = 1;
    EXPECT_EQ(err_guarded([] { mb_type_from_option(8); }), 99u);
    EXPECT_EQ(err_guarded([] { mb_icon_from_style(5); }), 99u);
    err_main_started = saved;
}

std::vector<std::pair<int32_t, int32_t>> sessdlg_checks;
QwMenu sessdlg_menu;
void sessdlg_sync(int32_t command, int32_t checked) {
    sessdlg_checks.push_back({command, checked});
    qw_check_menu_item(sessdlg_menu, (uint32_t)command, checked ? MF_CHECKED : MF_UNCHECKED);
}

TEST_F(SessDlg, SubclassKeepsRectanglesTitlesAndOnTop) {
    ConfigRect far{5000, 5000, 5200, 5100};
    config_save_window_rect(&far, u"Status");
    config_write_string(u"Captions\\default", u"[{TITLE}]");
    QwHwnd d = box(u"X");
    dlg_attach(d, u"Status", 32, 16446);
    DialogAttachRecord *r = dlg_record(d);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->prev_proc, sessdlg_proc);
    dlg_attach(d, u"Other", 0, 0);  // attached already: nothing changes
    EXPECT_EQ(dlg_record(d), r);
    EXPECT_EQ(r->prev_proc, sessdlg_proc);
    QwRect wr;
    qw_get_window_rect(d, &wr);
    EXPECT_EQ(wr.right, qw_get_system_metrics(SM_CXSCREEN));
    EXPECT_EQ(wr.bottom, 1040) << "the work area ends above the task bar";
    EXPECT_EQ(wr.right - wr.left, 200);
    char16_t title[64];
    qw_get_window_text(d, title, 64);
    EXPECT_EQ(std::u16string(title), u"[X]");
    int before = sessdlg_settexts;
    qw_send(d, WM_SETTEXT, 0, (int64_t)(intptr_t)u"X");  // the same title: not passed on
    EXPECT_EQ(sessdlg_settexts, before);
    qw_send(d, WM_SETTEXT, 0, (int64_t)(intptr_t)u"Y");
    EXPECT_EQ(sessdlg_settexts, before + 1);
    // Always on top, stored as the dialog's OnTop setting.
    qw_send(d, WM_SYSCOMMAND_MSG, SC_ALWAYS_ON_TOP, 0);
    EXPECT_TRUE(qw_get_window_long(d, GWL_EXSTYLE) & WS_EX_TOPMOST);
    EXPECT_EQ(config_read_int(u"StatusOnTop", -1), 1);
    qw_send(d, WM_SYSCOMMAND_MSG, SC_ALWAYS_ON_TOP, 0);
    EXPECT_FALSE(qw_get_window_long(d, GWL_EXSTYLE) & WS_EX_TOPMOST);
    EXPECT_EQ(config_read_int(u"StatusOnTop", -1), 0);
    // The caption's layout: a bordered caption without a system menu or boxes.
    QwRect cap{};
    qw_send(d, 2192, 0, (int64_t)(intptr_t)&cap);
    int32_t frame = qw_get_system_metrics(SM_CXDLGFRAME) + 1;
    EXPECT_EQ(cap.left, frame);
    EXPECT_EQ(cap.top, frame);
    EXPECT_EQ(cap.right, 200 - frame);
    EXPECT_EQ(cap.bottom, qw_get_system_metrics(SM_CYCAPTION) + frame - 2);
    // The docking frames ask a docked dialog for its caption font: vertical or not, active
    // (bold) or not; one attached with DLG_NO_CAPTION_FONT gives none.
    for (int vertical = 0; vertical < 2; vertical++)
        for (int active = 0; active < 2; active++)
            EXPECT_EQ((QwGdiObj)qw_send(d, 5137, (uint64_t)vertical, active), dock_caption_font(vertical, active));
    QwHwnd plain = box(u"P");
    dlg_attach(plain, u"Plain", DLG_NO_CAPTION_FONT, 0);
    EXPECT_EQ(qw_send(plain, 5137, 1, 1), 0);
    qw_destroy_window(plain);
    // Activation makes it the pump's active dialog.
    qw_send(d, WM_ACTIVATE, WA_ACTIVE, 0);
    EXPECT_EQ(dlg_active_window, d);
    // Maximised or minimised, its rectangle is not saved at the end; a normal one is.
    qw_show_window(d, SW_SHOWMAXIMIZED);
    qw_destroy_window(d);
    ConfigRect kept{};
    config_load_window_rect(u"Status", &kept);
    EXPECT_EQ(kept.left, 5000);
    QwHwnd small = box(u"S");
    dlg_attach(small, u"Status", 32, 16446);
    qw_show_window(small, SW_SHOWMINIMIZED);
    qw_destroy_window(small);
    config_load_window_rect(u"Status", &kept);
    EXPECT_EQ(kept.left, 5000);
    QwHwnd e = box(u"E");
    dlg_attach(e, u"Status", 32, 16446);
    qw_move_window(e, 10, 20, 200, 100, false);
    qw_destroy_window(e);
    config_load_window_rect(u"Status", &kept);
    EXPECT_EQ(kept.left, 10);
    EXPECT_EQ(kept.bottom, 120);
    // Without either template the title stays as set.
    config_write_string(u"Captions\\default", u"");
    QwHwnd f = box(u"Z");
    dlg_attach(f, u"Status", DLG_NO_RECT, 0);
    qw_get_window_text(f, title, 64);
    EXPECT_EQ(std::u16string(title), u"Z");
}

TEST_F(SessDlg, CommandItemsCheckedWhileOpen) {
    auto saved = sync_checked_state;
    sync_checked_state = sessdlg_sync;
    sessdlg_checks.clear();
    sessdlg_menu = qw_create_menu();
    qw_append_menu(sessdlg_menu, MF_STRING, 16448, u"Colours");
    QwHwnd d = box(u"C");
    dlg_attach(d, u"ChooseColors", 12, 16448);
    EXPECT_TRUE(qw_get_menu_state(sessdlg_menu, 16448, MF_BYCOMMAND) & MF_CHECKED);
    qw_destroy_window(d);
    EXPECT_FALSE(qw_get_menu_state(sessdlg_menu, 16448, MF_BYCOMMAND) & MF_CHECKED);
    EXPECT_EQ(sessdlg_checks, (std::vector<std::pair<int32_t, int32_t>>{{16448, 1}, {16448, 0}}));
    EXPECT_EQ(dlg_record(d), nullptr);
    sync_checked_state = saved;
    qw_destroy_menu(sessdlg_menu);
}

}  // namespace
