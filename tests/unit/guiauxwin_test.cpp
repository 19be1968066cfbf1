// Start-up registration (the private messages and formats, the Button styles) and the small
// windows: the cancel window with its bar, text and button, the progress pop-up over the frame,
// and the clipboard viewer in qwin's viewers' chain on a thread of its own.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "guitest.h"
#include "gui/create/create.h"
#include "gui/props/scalarprops.h"
#include "gui/windows/auxwin.h"
#include "gui/windows/rootproc.h"
#include "gui/windows/winutil.h"
#include "host/draw/syscolor.h"
#include "host/window/atoms.h"
#include "host/window/classes.h"
#include "host/window/clipboard.h"
#include "host/window/cursor.h"
#include "host/window/msgloop.h"
#include "host/window/qwin_test.h"
#include "memory/util.h"

namespace {

struct GuiAuxWin : ::testing::Test {
    void SetUp() override { guitest_begin(); }
    void TearDown() override {
        progress_popup_frame = nullptr;
        guitest_end();
        gui_unregister_classes();
    }
};

// The registered names answer the same ids again; the Button styles by code, the themed
// ones only with the themed look.
TEST_F(GuiAuxWin, RegistrationAndButtonStyles) {
    EXPECT_EQ(gui_register_common(), 1);
    EXPECT_GE(gui_rtf_format, QW_CF_REGISTERED);
    EXPECT_EQ(qw_register_clipboard_format(u"Rich Text Format"), gui_rtf_format);
    EXPECT_EQ(qw_register_clipboard_format(u"quorva"), gui_own_format);
    EXPECT_NE(qw_register_clipboard_format(u"RichEdit Text and Objects"), 0u);
    EXPECT_EQ(qw_register_window_message(u"commctrl_DragListMsg"), gui_drag_list_message);
    EXPECT_GE(gui_drag_list_message, 0xC000u);
    struct Case {
        int code;
        uint32_t plain, themed;
    } cases[] = {{0, 0, 0}, {1, 3, 3}, {2, 3, 3}, {3, 9, 9}, {4, 1, 1}, {57, 0, 14}, {58, 0, 12}, {99, 0, 0}};
    for (const Case &c : cases) {
        qw_set_themed(false);
        EXPECT_EQ(button_style_of(c.code), c.plain) << c.code;
        qw_set_themed(true);
        EXPECT_EQ(button_style_of(c.code), c.themed) << c.code;
    }
    qw_set_themed(false);
}

QwRect rect_of(QwHwnd h) {
    QwRect r{};
    qw_get_window_rect(h, &r);
    QwHwnd parent = qw_get_parent(h);
    if (parent && (qw_get_window_long(h, GWL_STYLE) & WS_CHILD)) {
        QwPoint p{r.left, r.top};
        qw_screen_to_client(parent, &p);
        r = QwRect{p.x, p.y, p.x + r.right - r.left, p.y + r.bottom - r.top};
    }
    return r;
}

// The last position the bar was given.
int64_t bar_position(QwHwnd bar) {
    int64_t at = -1;
    for (const QwShellMsg &m : qwt_shell_messages(bar))
        if (m.msg == PBM_SETPOS) at = (int64_t)m.wp;
    return at;
}

int weak_interrupts;
void count_weak() { weak_interrupts++; }

// The cancel window's layout, its messages, its bar stepping back to 0 past the top, the
// Cancel button's weak interrupt and its fixed size.
TEST_F(GuiAuxWin, CancelWindow) {
    CancelWindowRecord record{0, CANCEL_PROGRESS | CANCEL_TEXT, u"Working", 0, 0};
    QwHwnd h = cancel_window_create(&record);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(record.window, h);
    EXPECT_TRUE(qw_is_window_visible(h));
    QwRect client{};
    qw_get_client_rect(h, &client);
    EXPECT_EQ(client.right, 400);
    EXPECT_EQ(client.bottom, 100);
    QwHwnd bar = wnd_child_with_id(h, CANCEL_ID_PROGRESS), text = wnd_child_with_id(h, CANCEL_ID_TEXT),
           button = wnd_child_with_id(h, CANCEL_ID_BUTTON);
    ASSERT_TRUE(bar && text && button);
    QwRect b = rect_of(bar), t = rect_of(text), c = rect_of(button);
    EXPECT_EQ(b.left, 10);
    EXPECT_EQ(b.top, 10);
    EXPECT_EQ(b.right - b.left, 380);
    EXPECT_EQ(b.bottom - b.top, 20);
    EXPECT_EQ(t.top, 40);
    EXPECT_EQ(c.left, 160);
    EXPECT_EQ(c.top, 70);
    char16_t caption[16];
    qw_get_window_text(button, caption, 16);
    EXPECT_EQ(std::u16string(caption), u"&Cancel");
    qw_send(h, CANCEL_MSG_TEXT, 0, (int64_t)(intptr_t)u"Half way");
    char16_t line[16];
    qw_get_window_text(text, line, 16);
    EXPECT_EQ(std::u16string(line), u"Half way");
    qw_send(h, CANCEL_MSG_RANGE, 1, 2);
    EXPECT_EQ(bar_position(bar), 1);
    qw_send(h, CANCEL_MSG_STEP, 0, 0);
    EXPECT_EQ(bar_position(bar), 2);
    qw_send(h, WM_TIMER, 1, 0);
    EXPECT_EQ(bar_position(bar), 0) << "back to 0 past the top";
    EXPECT_EQ(qw_send(h, WM_NCHITTEST, 0, 0) >= 10 && qw_send(h, WM_NCHITTEST, 0, 0) <= 17, false);
    EXPECT_EQ(qw_send(h, WM_SYSCOMMAND, SC_SIZE, 0), 0);
    IntrHook saved = intr_hook.exchange(count_weak);
    weak_interrupts = 0;
    qw_send(h, WM_COMMAND, CANCEL_ID_BUTTON, (int64_t)button);
    intr_hook = saved;
    intr_weak = 0;
    EXPECT_EQ(weak_interrupts, 1);
    qw_send(h, CANCEL_MSG_DESTROY, 0, 0);
    EXPECT_FALSE(qw_is_window(h));
    // A window that ticks by itself, made hidden, without the button.
    CancelWindowRecord ticking{0, CANCEL_PROGRESS | CANCEL_HIDDEN | CANCEL_TICK | CANCEL_NO_BUTTON, u"", 50, 0};
    h = cancel_window_create(&ticking);
    ASSERT_NE(h, 0u);
    EXPECT_FALSE(qw_is_window_visible(h));
    EXPECT_EQ(wnd_child_with_id(h, CANCEL_ID_BUTTON), 0u);
    qw_get_client_rect(h, &client);
    EXPECT_EQ(client.bottom, 30);
    qwt_clock_step(50);
    QwMsg tick{};
    ASSERT_TRUE(qw_peek(&tick, h, WM_TIMER, WM_TIMER, PM_REMOVE));
    qw_dispatch(&tick);
    EXPECT_EQ(bar_position(wnd_child_with_id(h, CANCEL_ID_PROGRESS)), 1);
    qw_destroy_window(h);
}

QwHwnd test_frame;
QwRect test_progress_rect;
QwHwnd frame_of_test(QwRect *r) {
    *r = test_progress_rect;
    return test_frame;
}

// The pop-up is made only over a shown frame with a progress rectangle; 2024 destroys it.
TEST_F(GuiAuxWin, ProgressPopup) {
    EXPECT_EQ(progress_popup_create(10), 0u) << "no frame";
    QwClassInfo info{u"AuxTestFrame", nullptr, 0, 0};
    qw_register_class(&info);
    test_frame = qw_create_window(0, u"AuxTestFrame", u"", WS_OVERLAPPED, 0, 0, 300, 200, 0, 0, 0);
    progress_popup_frame = frame_of_test;
    test_progress_rect = QwRect{10, 10, 110, 30};
    EXPECT_EQ(progress_popup_create(10), 0u) << "a hidden frame";
    qw_show_window(test_frame, SW_SHOWNOACTIVATE);
    test_progress_rect = QwRect{10, 10, 10, 30};
    EXPECT_EQ(progress_popup_create(10), 0u) << "an empty rectangle";
    test_progress_rect = QwRect{10, 10, 110, 30};
    EXPECT_EQ(progress_popup_create(0), 0u) << "no range";
    QwHwnd bar = progress_popup_create(10);
    ASSERT_NE(bar, 0u);
    EXPECT_TRUE(qw_is_window_visible(bar));
    EXPECT_EQ(qw_get_parent(bar), test_frame);
    bool ranged = false;
    for (const QwShellMsg &m : qwt_shell_messages(bar)) ranged |= m.msg == PBM_SETRANGE32 && m.lp == 10;
    EXPECT_TRUE(ranged);
    qw_send(bar, PROGRESS_MSG_DESTROY, 0, 0);
    EXPECT_FALSE(qw_is_window(bar));
    qw_destroy_window(test_frame);
    qw_unregister_class(u"AuxTestFrame");
}

// The viewer joins the chain on its thread; a change of the clipboard made here reaches the
// root window as 2252; 2258 takes it out of the chain and ends its thread.
TEST_F(GuiAuxWin, ClipboardViewerThread) {
    QwHwnd root = (QwHwnd)hidden_parent_window();
    ASSERT_EQ(root_window(), root);
    QwClassInfo info{u"AuxTestViewer", clipboard_viewer_wndproc, 0, 0};
    qw_register_class(&info);
    qw_clock_set_virtual(false);
    // A viewer an earlier test's Clipboard started is not this test's.
    clipboard_viewer_window = 0;
    std::atomic<bool> ended{false};
    std::atomic<QwHwnd> made{0};
    std::thread viewer([&ended, &made] {
        QwHwnd w = qw_create_window(0, u"AuxTestViewer", u"", 0, 0, 0, 0, 0, 0, 0, 0);
        made = w;
        QwMsg m;
        while (w && qw_get(&m, 0, 0, 0) > 0) qw_dispatch(&m);
        ended = true;
    });
    QwHwnd w = 0;
    for (int i = 0; i < 400 && !(w = made.load()); i++) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_NE(w, 0u);
    EXPECT_EQ(clipboard_viewer_window.load(), w);
    EXPECT_EQ(qw_get_clipboard_viewer(), w);
    ASSERT_TRUE(qw_open_clipboard(root));
    qw_empty_clipboard();
    qw_close_clipboard();
    QwMsg m{};
    bool heard = false;
    for (int i = 0; i < 400 && !heard; i++) {
        heard = qw_peek(&m, root, ROOT_MSG_CLIP_CHANGED, ROOT_MSG_CLIP_CHANGED, PM_REMOVE);
        if (!heard) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(heard);
    qw_post(w, CLIP_VIEWER_MSG_LEAVE, 0, 0);
    for (int i = 0; i < 400 && !ended; i++) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(ended);
    viewer.join();
    EXPECT_EQ(qw_get_clipboard_viewer(), 0u);
    EXPECT_EQ(clipboard_viewer_window.load(), 0u);
    qw_clock_set_virtual(true);
    qw_unregister_class(u"AuxTestViewer");
}

}  // namespace
