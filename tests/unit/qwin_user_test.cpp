// qwin's windows: handles, classes, creation and destruction, subclass chains, sends, z-order,
// show states, focus and capture, menus and scroll information.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <utility>
#include <vector>

#include "app.h"
#include "host/window/atoms.h"
#include "host/window/input.h"
#include "host/window/msgloop.h"
#include "host/window/qwin_test.h"
#include "host/window/user.h"

namespace {

struct QwUserSeen {
    QwHwnd h;
    uint32_t msg;
    uint64_t wp;
    int64_t lp;
};
std::vector<QwUserSeen> qwuser_log;
bool qwuser_refuse_create;

int64_t qwuser_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    qwuser_log.push_back({h, msg, wp, lp});
    if (msg == WM_CREATE && qwuser_refuse_create) return -1;
    return qw_def_window_proc(h, msg, wp, lp);
}

class QwUser : public ::testing::Test {
protected:
    void SetUp() override {
        qwt_reset();
        qwuser_log.clear();
        qwuser_refuse_create = false;
        QwClassInfo c{u"QwUserTest", qwuser_proc, 0, 0};
        ASSERT_NE(qw_register_class(&c), 0u);
    }
    void TearDown() override {
        qwt_reset();
        qwt_clock_from_setting();
        EXPECT_EQ(qwt_live(), 0u);
    }
    QwHwnd top(const char16_t *text = u"top", uint32_t style = WS_VISIBLE) {
        return qw_create_window(0, u"QwUserTest", text, style, 10, 10, 100, 80, 0, 0, 0);
    }
    QwHwnd child(QwHwnd parent, uint64_t id = 1, uint32_t style = WS_VISIBLE) {
        return qw_create_window(0, u"QwUserTest", u"", WS_CHILD | style, 0, 0, 20, 20, parent, id, 0);
    }
    std::vector<uint32_t> messages_of(QwHwnd h) {
        std::vector<uint32_t> out;
        for (const QwUserSeen &s : qwuser_log)
            if (s.h == h) out.push_back(s.msg);
        return out;
    }
};

TEST_F(QwUser, HandlesAreAbove512AndNeverValidAgain) {
    QwHwnd a = top();
    ASSERT_GT(a, 512u);
    EXPECT_TRUE(qw_is_window(a));
    EXPECT_TRUE(qw_destroy_window(a));
    EXPECT_FALSE(qw_is_window(a));
    QwHwnd b = top();
    EXPECT_NE(a, b);  // the slot is reused under a new generation
    EXPECT_FALSE(qw_is_window(a));
    // Every call on the stale handle fails quietly.
    QwRect r;
    char16_t buf[8];
    EXPECT_FALSE(qw_destroy_window(a));
    EXPECT_EQ(qw_send(a, WM_USER, 0, 0), 0);
    EXPECT_FALSE(qw_post(a, WM_USER, 0, 0));
    EXPECT_FALSE(qw_get_window_rect(a, &r));
    EXPECT_FALSE(qw_show_window(a, SW_SHOW));
    EXPECT_FALSE(qw_set_window_pos(a, HWND_TOP, 0, 0, 1, 1, 0));
    EXPECT_EQ(qw_get_window_text(a, buf, 8), 0);
    EXPECT_EQ(qw_set_focus(a), 0u);
    EXPECT_EQ(qw_get_parent(a), 0u);
    EXPECT_EQ(qw_set_timer(a, 1, 10, nullptr), 0u);
    EXPECT_EQ(qw_set_window_long(a, GWL_USERDATA, 5), 0);
    EXPECT_FALSE(qw_is_window(0));
    EXPECT_FALSE(qw_is_window(512));
}

TEST_F(QwUser, Classes) {
    QwClassInfo again{u"qwusertest", nullptr, 0, 0};
    EXPECT_EQ(qw_register_class(&again), 0u);  // names compare without case
    QwHwnd a = top(u"alpha");
    EXPECT_FALSE(qw_unregister_class(u"QwUserTest"));
    EXPECT_EQ(qw_create_window(0, u"NoSuchClass", u"", 0, 0, 0, 1, 1, 0, 0, 0), 0u);
    // A class name made unique per instance by the caller.
    QwClassInfo mine{u"QwUserTest0x1234", nullptr, 0, 0};
    EXPECT_NE(qw_register_class(&mine), 0u);
    QwHwnd b = qw_create_window(0, u"QwUserTest0x1234", u"beta", 0, 0, 0, 1, 1, 0, 0, 0);
    EXPECT_EQ(qw_find_window(u"QwUserTest", u"alpha"), a);
    EXPECT_EQ(qw_find_window(u"QWUSERTEST0X1234", nullptr), b);
    EXPECT_EQ(qw_find_window(u"QwUserTest", u"beta"), 0u);
    EXPECT_EQ(qw_find_window(u"Nothing", nullptr), 0u);
    char16_t name[32];
    EXPECT_EQ(qw_get_class_name(b, name, 32), 16);
    EXPECT_EQ(std::u16string(name), u"QwUserTest0x1234");
    // The class icon belongs to the class: every window of it reads it, others keep theirs.
    QwHwnd b2 = qw_create_window(0, u"QwUserTest0x1234", u"gamma", 0, 0, 0, 1, 1, 0, 0, 0);
    EXPECT_EQ(qw_get_class_long(b, GCLP_HICON), 0);
    EXPECT_EQ(qw_set_class_long(b, GCLP_HICON, 0x1234), 0);
    EXPECT_EQ(qw_set_class_long(b2, GCLP_HICON, 0x5678), 0x1234) << "answers the previous icon";
    EXPECT_EQ(qw_get_class_long(b, GCLP_HICON), 0x5678);
    EXPECT_EQ(qw_get_class_long(a, GCLP_HICON), 0);
    EXPECT_EQ(qw_set_class_long(b, -999, 1), 0) << "an unknown index is refused";
    qw_destroy_window(b);
    qw_destroy_window(b2);
    EXPECT_EQ(qw_get_class_long(b, GCLP_HICON), 0) << "a stale handle";
    EXPECT_TRUE(qw_unregister_class(u"QwUserTest0x1234"));
    EXPECT_FALSE(qw_unregister_class(u"QwUserTest0x1234"));
    EXPECT_NE(qw_register_class(&mine), 0u);
    QwHwnd c = qw_create_window(0, u"QwUserTest0x1234", u"delta", 0, 0, 0, 1, 1, 0, 0, 0);
    EXPECT_EQ(qw_get_class_long(c, GCLP_HICON), 0) << "a class registered again starts without one";
    qw_destroy_window(c);
    EXPECT_TRUE(qw_unregister_class(u"QwUserTest0x1234"));
}

std::vector<QwHwnd> qwuser_enumerated;
bool qwuser_enum(QwHwnd h, int64_t stop_after) {
    qwuser_enumerated.push_back(h);
    return (int64_t)qwuser_enumerated.size() < stop_after;
}

TEST_F(QwUser, TextThreadsAndEnumeration) {
    QwHwnd a = top(u"one"), b = top(u"two");
    child(a);
    EXPECT_EQ(qw_window_thread(a), qw_thread_id());
    EXPECT_EQ(qw_window_thread(0), 0u);
    EXPECT_TRUE(qw_set_window_text(a, u"renamed"));
    EXPECT_EQ(qw_get_window_text_length(a), 7);
    char16_t buf[4];
    EXPECT_EQ(qw_get_window_text(a, buf, 4), 3);  // cut to fit, with its 0
    EXPECT_EQ(std::u16string(buf), u"ren");
    EXPECT_EQ(qw_send(a, WM_GETTEXTLENGTH, 0, 0), 7);
    qwuser_enumerated.clear();
    EXPECT_TRUE(qw_enum_thread_windows(0, qwuser_enum, 10));
    EXPECT_EQ(qwuser_enumerated, (std::vector<QwHwnd>{b, a}));  // top-level windows, top first
    qwuser_enumerated.clear();
    EXPECT_FALSE(qw_enum_thread_windows(qw_thread_id(), qwuser_enum, 1));
    EXPECT_EQ(qwuser_enumerated.size(), 1u);
    EXPECT_FALSE(qw_enum_thread_windows(qw_thread_id() + 1, qwuser_enum, 10));
    qw_drag_accept_files(b, true);
    EXPECT_TRUE(qw_get_window_long(b, GWL_EXSTYLE) & WS_EX_ACCEPTFILES);
}

std::vector<std::pair<QwHwnd, std::u16string>> qwuser_hooked;
bool qwuser_hook_answer;
bool qwuser_hook(QwHwnd h, const char16_t *cls) {
    qwuser_hooked.push_back({h, cls});
    qwuser_log.push_back({h, 0xFFFF, 0, 0});
    return qwuser_hook_answer;
}

TEST_F(QwUser, CreationRunsTheHookThenTheCreationMessages) {
    qwuser_hooked.clear();
    qwuser_hook_answer = true;
    qw_set_create_hook(qwuser_hook);
    QwHwnd a = top();
    ASSERT_EQ(qwuser_hooked.size(), 1u);
    EXPECT_EQ(qwuser_hooked[0].first, a);
    EXPECT_EQ(qwuser_hooked[0].second, u"QwUserTest");
    std::vector<uint32_t> seen = messages_of(a);
    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ(seen[0], 0xFFFFu);
    EXPECT_EQ(seen[1], (uint32_t)WM_NCCREATE);
    EXPECT_EQ(seen[2], (uint32_t)WM_CREATE);
    // Then its first size and place, so that a procedure that lays out on WM_SIZE starts laid
    // out: the client size, restored; one made maximised hears the maximised size alone.
    ASSERT_GE(seen.size(), 5u);
    EXPECT_EQ(seen[3], (uint32_t)WM_SIZE);
    EXPECT_EQ(seen[4], (uint32_t)WM_MOVE);
    QwRect client;
    qw_get_client_rect(a, &client);
    for (const QwUserSeen &s : qwuser_log)
        if (s.h == a && s.msg == WM_SIZE) {
            EXPECT_EQ(s.wp, (uint64_t)SIZE_RESTORED);
            EXPECT_EQ(s.lp, (int64_t)client.right | (int64_t)client.bottom << 16);
        }
    QwHwnd c = child(a);
    std::vector<uint32_t> of_child = messages_of(c);
    ASSERT_GE(of_child.size(), 5u);
    EXPECT_EQ(of_child[3], (uint32_t)WM_SIZE) << "a child too";
    QwHwnd m = top(u"max", WS_VISIBLE | WS_MAXIMIZE);
    std::vector<uint64_t> sizes;
    for (const QwUserSeen &s : qwuser_log)
        if (s.h == m && s.msg == WM_SIZE) sizes.push_back(s.wp);
    EXPECT_EQ(sizes, std::vector<uint64_t>{SIZE_MAXIMIZED});
    // Refusals leave no window behind.
    size_t before = qw_window_count();
    qwuser_hook_answer = false;
    EXPECT_EQ(top(), 0u);
    EXPECT_EQ(qw_window_count(), before);
    qwuser_hook_answer = true;
    qwuser_refuse_create = true;
    EXPECT_EQ(top(), 0u);
    EXPECT_EQ(qw_window_count(), before);
    qw_set_create_hook(nullptr);
}

TEST_F(QwUser, DestroyTakesChildrenFirstAndClearsState) {
    QwHwnd p = top();
    QwHwnd a = child(p, 1), b = child(p, 2), a1 = child(a, 3);
    QwHwnd owned = qw_create_window(0, u"QwUserTest", u"owned", WS_POPUP, 0, 0, 5, 5, p, 0, 0);
    EXPECT_EQ(qw_get_owner(owned), p);
    qw_set_focus(a1);
    qw_set_capture(b);
    EXPECT_EQ(qw_get_active_window(), p);
    qw_set_timer(p, 7, 100, nullptr);
    qw_post(p, WM_USER, 0, 0);
    qwuser_log.clear();
    EXPECT_TRUE(qw_destroy_window(p));
    std::vector<QwHwnd> order;
    for (const QwUserSeen &s : qwuser_log)
        if (s.msg == WM_DESTROY) order.push_back(s.h);
    EXPECT_EQ(order, (std::vector<QwHwnd>{owned, a1, a, b, p}));
    for (QwHwnd h : {p, a, b, a1, owned}) EXPECT_FALSE(qw_is_window(h));
    EXPECT_EQ(qw_get_focus(), 0u);
    EXPECT_EQ(qw_get_capture(), 0u);
    EXPECT_EQ(qw_get_active_window(), 0u);
    QwMsg m;
    qw_clock_advance(1000);
    EXPECT_FALSE(qw_peek(&m, 0, 0, 0, PM_REMOVE));  // no timer, no posted message left
}

// Three subclasses, each passing messages on through the procedure it replaced.
QwWndProc qwuser_prev[3];
std::vector<int> qwuser_chain_seen;
template <int N> int64_t qwuser_sub(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    if (msg == WM_USER) qwuser_chain_seen.push_back(N);
    return qw_call_window_proc(qwuser_prev[N], h, msg, wp, lp);
}
const QwWndProc QwUserSubs[3] = {qwuser_sub<0>, qwuser_sub<1>, qwuser_sub<2>};

TEST_F(QwUser, SubclassChainsRestoreInAnyOrder) {
    const int orders[][3] = {{2, 1, 0}, {0, 1, 2}, {1, 0, 2}, {1, 2, 0}};
    for (const auto &order : orders) {
        QwHwnd h = top();
        for (int i = 0; i < 3; i++)
            qwuser_prev[i] = (QwWndProc)(intptr_t)qw_set_window_long(h, GWL_WNDPROC, (int64_t)(intptr_t)QwUserSubs[i]);
        EXPECT_EQ(qwuser_prev[0], qwuser_proc);
        EXPECT_EQ(qwuser_prev[2], QwUserSubs[1]);
        qwuser_chain_seen.clear();
        qwuser_log.clear();
        qw_send(h, WM_USER, 0, 0);
        EXPECT_EQ(qwuser_chain_seen, (std::vector<int>{2, 1, 0}));
        EXPECT_EQ(messages_of(h).size(), 1u);  // the class procedure saw it once
        std::vector<int> left{0, 1, 2};
        for (int k : order) {
            qw_set_window_long(h, GWL_WNDPROC, (int64_t)(intptr_t)qwuser_prev[k]);
            left.erase(std::find(left.begin(), left.end(), k));
            qwuser_chain_seen.clear();
            qwuser_log.clear();
            qw_send(h, WM_USER, 0, 0);
            EXPECT_EQ(qwuser_chain_seen, std::vector<int>(left.rbegin(), left.rend()));
            EXPECT_EQ(messages_of(h).size(), 1u);
        }
        EXPECT_EQ((QwWndProc)(intptr_t)qw_get_window_long(h, GWL_WNDPROC), qwuser_proc);
        qw_destroy_window(h);
    }
}

int qwuser_depth;
int64_t qwuser_recurse(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    if (msg == WM_USER) {
        qwuser_depth++;
        return wp ? 1 + qw_send(h, WM_USER, wp - 1, 0) : 0;
    }
    return qw_def_window_proc(h, msg, wp, lp);
}

TEST_F(QwUser, SendIsReentrantAndOtherThreadsOnlyPost) {
    QwHwnd h = top();
    qw_set_window_long(h, GWL_WNDPROC, (int64_t)(intptr_t)qwuser_recurse);
    qwuser_depth = 0;
    EXPECT_EQ(qw_send(h, WM_USER, 500, 0), 500);
    EXPECT_EQ(qwuser_depth, 501);
    qwt_cross_thread_sends_allowed = true;
    int64_t sent = -1;
    bool posted = false;
    std::thread t([&] {
        sent = qw_send(h, WM_USER, 3, 0);
        posted = qw_post(h, WM_USER + 1, 9, 10);
    });
    t.join();
    qwt_cross_thread_sends_allowed = false;
    EXPECT_EQ(sent, 0);
    EXPECT_TRUE(posted);
    QwMsg m;
    ASSERT_TRUE(qw_peek(&m, h, WM_USER + 1, WM_USER + 1, PM_REMOVE));
    EXPECT_EQ(m.wparam, 9u);
    EXPECT_EQ(m.lparam, 10);
    // Broadcast reaches every top-level window of the thread.
    QwHwnd g = top();
    qwuser_log.clear();
    qw_send_timeout_broadcast(WM_USER + 2, 0, 0);
    EXPECT_EQ(messages_of(g), std::vector<uint32_t>{WM_USER + 2});
}

TEST_F(QwUser, TeardownUnregistersTheListedClasses) {
    QwClassInfo wsa{u"Quorva_wsa_class", nullptr, 0, 0}, task{u"Quorva_task_swap_class", nullptr, 0, 0};
    qw_register_class(&wsa);
    qw_register_class(&task);
    QwHwnd h = qw_create_window(0, u"Quorva_task_swap_class", u"", 0, 0, 0, 1, 1, 0, 0, 0);
    ClassUnregisterList = {u"Quorva_wsa_class", u"Quorva_task_swap_class"};
    app_teardown();
    EXPECT_FALSE(qw_class_exists(u"Quorva_wsa_class"));
    EXPECT_TRUE(qw_class_exists(u"Quorva_task_swap_class"));  // a live window keeps its class
    EXPECT_TRUE(ClassUnregisterList.empty());
    qw_destroy_window(h);
}

std::vector<QwHwnd> qwuser_siblings(QwHwnd first) {
    std::vector<QwHwnd> out;
    for (QwHwnd s = first; s; s = qw_get_window(s, GW_HWNDNEXT)) out.push_back(s);
    return out;
}

TEST_F(QwUser, ZOrderAmongSiblings) {
    QwHwnd p = top();
    QwHwnd a = child(p, 1), b = child(p, 2), c = child(p, 3);
    EXPECT_EQ(qwuser_siblings(qw_get_window(p, GW_CHILD)), (std::vector<QwHwnd>{a, b, c}));
    const uint32_t keep = SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE;
    qw_set_window_pos(c, HWND_TOP, 0, 0, 0, 0, keep);
    EXPECT_EQ(qwuser_siblings(qw_get_window(p, GW_CHILD)), (std::vector<QwHwnd>{c, a, b}));
    qw_set_window_pos(c, HWND_BOTTOM, 0, 0, 0, 0, keep);
    EXPECT_EQ(qwuser_siblings(qw_get_window(p, GW_CHILD)), (std::vector<QwHwnd>{a, b, c}));
    qw_set_window_pos(a, b, 0, 0, 0, 0, keep);
    EXPECT_EQ(qwuser_siblings(qw_get_window(p, GW_CHILD)), (std::vector<QwHwnd>{b, a, c}));
    EXPECT_EQ(qw_get_window(a, GW_HWNDPREV), b);
    EXPECT_EQ(qw_get_window(b, GW_HWNDLAST), c);
    // Topmost windows stay above the others among top-level windows.
    QwHwnd t1 = top(u"t1"), t2 = top(u"t2");
    qw_set_window_pos(t1, HWND_TOPMOST, 0, 0, 0, 0, keep);
    EXPECT_TRUE(qw_get_window_long(t1, GWL_EXSTYLE) & WS_EX_TOPMOST);
    QwHwnd t3 = top(u"t3");
    EXPECT_EQ(qw_get_window(t1, GW_HWNDFIRST), t1);
    EXPECT_EQ(qw_get_window(t1, GW_HWNDNEXT), t3);
    qw_set_window_pos(t2, HWND_TOP, 0, 0, 0, 0, keep);
    EXPECT_EQ(qw_get_window(t1, GW_HWNDNEXT), t2);
    qw_set_window_pos(t1, HWND_NOTOPMOST, 0, 0, 0, 0, keep);
    EXPECT_FALSE(qw_get_window_long(t1, GWL_EXSTYLE) & WS_EX_TOPMOST);
    EXPECT_EQ(qw_get_window(t1, GW_HWNDFIRST), t1);
}

TEST_F(QwUser, ShowStatesAndPlacement) {
    QwHwnd h = top(u"w", 0);
    QwHwnd c = child(h);
    EXPECT_FALSE(qw_is_window_visible(c));  // the parent is hidden
    EXPECT_FALSE(qw_show_window(h, SW_SHOWNOACTIVATE));
    EXPECT_TRUE(qw_is_window_visible(c));
    EXPECT_EQ(qw_get_active_window(), 0u);
    QwRect normal;
    qw_get_window_rect(h, &normal);
    qw_show_window(h, SW_SHOWMAXIMIZED);
    EXPECT_TRUE(qw_is_zoomed(h));
    EXPECT_EQ(qw_get_active_window(), h);
    QwRect r;
    qw_get_window_rect(h, &r);
    EXPECT_EQ(r.right - r.left, 1920);
    qw_show_window(h, SW_SHOWMINNOACTIVE);
    EXPECT_TRUE(qw_is_iconic(h));
    QwPlacement p;
    ASSERT_TRUE(qw_get_window_placement(h, &p));
    EXPECT_EQ(p.show_cmd, SW_SHOWMINIMIZED);
    EXPECT_EQ(p.flags, (uint32_t)WPF_RESTORETOMAXIMIZED);
    EXPECT_EQ(p.normal.left, 10);
    EXPECT_EQ(p.normal.right, 110);
    qw_show_window(h, SW_RESTORE);  // back to maximised, as it was before
    EXPECT_TRUE(qw_is_zoomed(h));
    qw_show_window(h, SW_RESTORE);
    EXPECT_FALSE(qw_is_zoomed(h));
    qw_get_window_rect(h, &r);
    EXPECT_EQ(r.left, normal.left);
    EXPECT_EQ(r.right, normal.right);
    EXPECT_TRUE(qw_show_window(h, SW_HIDE));
    EXPECT_FALSE(qw_is_window_visible(c));
    // A placement set while hidden changes the restored rectangle only.
    p = {0, SW_SHOWNORMAL, {1, 2, 31, 42}};
    ASSERT_TRUE(qw_set_window_placement(h, &p));
    qw_get_window_rect(h, &r);
    EXPECT_EQ(r.left, 1);
    EXPECT_EQ(r.bottom, 42);
    EXPECT_FALSE(qw_is_window_visible(h));
}

TEST_F(QwUser, GeometryOfClientAndScreen) {
    QwHwnd h = qw_create_window(0, u"QwUserTest", u"", WS_CAPTION | WS_VISIBLE, 100, 50, 200, 150, 0, 0, 0);
    QwHwnd c = qw_create_window(0, u"QwUserTest", u"", WS_CHILD | WS_BORDER | WS_VISIBLE, 5, 6, 40, 30, h, 1, 0);
    QwRect r;
    qw_get_client_rect(h, &r);
    EXPECT_EQ(r.right, 200 - 2 * 3);
    EXPECT_EQ(r.bottom, 150 - 2 * 3 - 23);
    QwPoint p{0, 0};
    qw_client_to_screen(c, &p);
    EXPECT_EQ(p.x, 100 + 3 + 5 + 1);
    EXPECT_EQ(p.y, 50 + 3 + 23 + 6 + 1);
    qw_screen_to_client(c, &p);
    EXPECT_EQ(p.x, 0);
    EXPECT_EQ(p.y, 0);
    qw_move_window(c, 7, 8, 10, 12, true);
    qw_get_window_rect(c, &r);
    EXPECT_EQ(r.left, 100 + 3 + 7);
    EXPECT_EQ(r.bottom - r.top, 12);
}

std::vector<std::pair<QwHwnd, QwHwnd>> qwuser_focus_notes;
void qwuser_focus_listener(QwHwnd o, QwHwnd n) { qwuser_focus_notes.push_back({o, n}); }

TEST_F(QwUser, FocusActiveCaptureAndDisabledInput) {
    QwHwnd p = top();
    QwHwnd a = child(p, 1), b = child(p, 2);
    qwuser_focus_notes.clear();
    qw_set_focus_listener(qwuser_focus_listener);
    EXPECT_EQ(qw_set_focus(a), 0u);
    qwuser_log.clear();
    EXPECT_EQ(qw_set_focus(b), a);
    ASSERT_EQ(qwuser_log.size(), 2u);
    EXPECT_EQ(qwuser_log[0].h, a);
    EXPECT_EQ(qwuser_log[0].msg, (uint32_t)WM_KILLFOCUS);
    EXPECT_EQ(qwuser_log[1].h, b);
    EXPECT_EQ(qwuser_log[1].msg, (uint32_t)WM_SETFOCUS);
    EXPECT_EQ(qwuser_focus_notes, (std::vector<std::pair<QwHwnd, QwHwnd>>{{0, a}, {a, b}}));
    EXPECT_EQ(qw_get_active_window(), p);
    qwuser_log.clear();
    EXPECT_EQ(qw_set_capture(a), 0u);
    EXPECT_EQ(qw_set_capture(b), a);
    EXPECT_EQ(messages_of(a), std::vector<uint32_t>{WM_CAPTURECHANGED});
    qw_release_capture();
    EXPECT_EQ(qw_get_capture(), 0u);
    // Disabling the focus window takes the focus; a disabled window takes no input.
    EXPECT_FALSE(qw_enable_window(p, false));
    EXPECT_EQ(qw_get_focus(), 0u);
    EXPECT_FALSE(qw_is_window_enabled(b));
    EXPECT_FALSE(qwt_click(b, 1, 1));
    EXPECT_TRUE(qw_enable_window(p, true));
    EXPECT_TRUE(qwt_click(b, 1, 1));
    qwuser_log.clear();
    QwMsg m;
    while (qw_peek(&m, 0, WM_MOUSEMOVE, WM_RBUTTONUP, PM_REMOVE)) qw_dispatch(&m);
    EXPECT_EQ(messages_of(b), (std::vector<uint32_t>{WM_LBUTTONDOWN, WM_LBUTTONUP}));
    qwt_set_key_state(16, (int16_t)0x8000);
    EXPECT_LT(qw_get_key_state(16), 0);
    EXPECT_EQ(qw_get_key_state(17), 0);
    qw_message_beep(0);
    EXPECT_EQ(qwt_beeps(), 1u);
    qw_set_focus_listener(nullptr);
}

TEST_F(QwUser, MenusByCommandAndPosition) {
    QwMenu bar = qw_create_menu(), file = qw_create_menu();
    ASSERT_TRUE(qw_append_menu(file, MF_STRING, 101, u"Open"));
    ASSERT_TRUE(qw_append_menu(file, MF_SEPARATOR, 0, nullptr));
    ASSERT_TRUE(qw_append_menu(file, MF_GRAYED, 102, u"Close"));
    ASSERT_TRUE(qw_append_menu(bar, MF_POPUP, file, u"File"));
    ASSERT_TRUE(qw_append_menu(bar, MF_STRING, 200, u"Help"));
    QwHwnd h = top();
    QwRect before, after;
    qw_get_client_rect(h, &before);
    qwuser_log.clear();
    ASSERT_TRUE(qw_set_menu(h, bar));
    qw_get_client_rect(h, &after);
    EXPECT_EQ(before.bottom - after.bottom, 20);  // the menu bar takes its height
    // and the window hears its smaller client area
    ASSERT_EQ(messages_of(h), std::vector<uint32_t>{WM_SIZE});
    EXPECT_EQ(qwuser_log.back().lp, (int64_t)after.right | (int64_t)after.bottom << 16);
    qwuser_log.clear();
    ASSERT_TRUE(qw_set_menu(h, bar));
    EXPECT_TRUE(messages_of(h).empty()) << "the same menu again changes nothing";
    EXPECT_EQ(qw_get_menu(h), bar);
    EXPECT_EQ(qw_enable_menu_item(bar, 102, MF_BYCOMMAND | MF_ENABLED), (uint32_t)MF_GRAYED);
    EXPECT_EQ(qw_get_menu_state(file, 2, MF_BYPOSITION) & MF_GRAYED, 0u);
    EXPECT_EQ(qw_check_menu_item(bar, 101, MF_CHECKED), (uint32_t)MF_UNCHECKED);
    EXPECT_EQ(qw_get_menu_state(bar, 101, MF_BYCOMMAND) & MF_CHECKED, (uint32_t)MF_CHECKED);
    EXPECT_EQ(qw_enable_menu_item(bar, 1, MF_BYPOSITION | MF_GRAYED), 0u);
    EXPECT_EQ(qw_get_menu_state(bar, 200, MF_BYCOMMAND), (uint32_t)MF_GRAYED);
    EXPECT_EQ(qw_enable_menu_item(bar, 999, MF_GRAYED), QW_MENU_FAIL);
    EXPECT_EQ(qw_check_menu_item(bar, 7, MF_BYPOSITION | MF_CHECKED), QW_MENU_FAIL);
    EXPECT_EQ(qw_get_menu_item_count(bar), 2);
    EXPECT_EQ(qw_get_sub_menu(bar, 0), file);
    EXPECT_EQ(qw_get_menu_item_id(bar, 0), -1);
    EXPECT_EQ(qw_get_menu_item_id(file, 2), 102);
    qw_destroy_window(h);  // its menu goes with it
    EXPECT_EQ(qw_menu_count(), 0u);
}

// Registered window messages: one number a name whatever its case, from 0xC000, counted once.
TEST_F(QwUser, RegisteredMessagesAreNumberedByName) {
    uint32_t a = qw_register_window_message(u"QwUserTestMessage1");
    EXPECT_GE(a, 0xC000u);
    EXPECT_LE(a, 0xFFFFu);
    EXPECT_EQ(qw_register_window_message(u"qwusertestmessage1"), a);
    EXPECT_NE(qw_register_window_message(u"Another"), a);
    EXPECT_EQ(qw_global_delete_atom((QwAtom)a), 0);  // one count only
    EXPECT_EQ(qw_global_find_atom(u"QwUserTestMessage1"), 0);
    EXPECT_EQ(qw_register_window_message(u""), 0u);
}

// The system menu: the classic items in the classic order, one copy per window, reverted on
// request and gone with the window; RemoveMenu leaves a submenu to its owner.
TEST_F(QwUser, SystemMenuHasTheClassicItems) {
    QwHwnd h = top();
    QwMenu m = qw_get_system_menu(h, false);
    ASSERT_NE(m, 0u);
    EXPECT_EQ(qw_get_system_menu(h, false), m);
    const int64_t ids[] = {SC_RESTORE, SC_MOVE, SC_SIZE, SC_MINIMIZE, SC_MAXIMIZE, 0, SC_CLOSE, 0, SC_TASKLIST};
    ASSERT_EQ(qw_get_menu_item_count(m), 9);
    for (int i = 0; i < 9; i++) {
        EXPECT_EQ(qw_get_menu_item_id(m, i), ids[i]) << i;
        EXPECT_EQ((qw_get_menu_state(m, (uint32_t)i, MF_BYPOSITION) & MF_SEPARATOR) != 0, ids[i] == 0) << i;
    }
    EXPECT_TRUE(qw_remove_menu(m, SC_SIZE, MF_BYCOMMAND));
    EXPECT_FALSE(qw_remove_menu(m, SC_SIZE, MF_BYCOMMAND));
    EXPECT_EQ(qw_get_menu_item_id(m, 2), (int64_t)SC_MINIMIZE);
    QwMenu sub = qw_create_menu();
    ASSERT_TRUE(qw_append_menu(m, MF_POPUP, sub, u"More"));
    EXPECT_TRUE(qw_remove_menu(m, 8, MF_BYPOSITION));
    EXPECT_EQ(qw_menu_count(), 2u);  // the submenu stays
    qw_destroy_menu(sub);
    EXPECT_EQ(qw_get_system_menu(h, true), 0u);
    EXPECT_EQ(qw_menu_count(), 0u);
    EXPECT_EQ(qw_get_menu_item_count(qw_get_system_menu(h, false)), 9);  // a fresh copy
    qw_destroy_window(h);
    EXPECT_EQ(qw_menu_count(), 0u);
}

// Deferred positioning: nothing moves until the end, then every move in the order given, each
// with WM_WINDOWPOSCHANGING; a window that is not there closes the handle with nothing moved.
TEST_F(QwUser, DeferredPositioningMovesAtTheEnd) {
    QwHwnd h = top(), a = child(h, 1), b = child(h, 2);
    uint64_t runs = qwt_defer_runs();
    QwHdwp d = qw_begin_defer_window_pos(1);
    ASSERT_NE(d, 0u);
    d = qw_defer_window_pos(d, a, 0, 5, 6, 30, 40, SWP_NOZORDER | SWP_NOACTIVATE);
    d = qw_defer_window_pos(d, b, 0, 50, 6, 10, 10, SWP_NOZORDER | SWP_NOACTIVATE);  // past the count given
    d = qw_defer_window_pos(d, a, 0, 7, 8, 30, 40, SWP_NOZORDER | SWP_NOACTIVATE);   // a again: the last wins
    ASSERT_NE(d, 0u);
    EXPECT_EQ(qw_defer_open_count(), 1u);
    QwRect r;
    qw_get_window_rect(a, &r);
    QwPoint p{r.left, r.top};
    qw_screen_to_client(h, &p);
    EXPECT_EQ(p.x, 0);  // not moved yet
    qwuser_log.clear();
    EXPECT_TRUE(qw_end_defer_window_pos(d));
    EXPECT_EQ(qwt_defer_runs(), runs + 1);
    EXPECT_EQ(qw_defer_open_count(), 0u);
    qw_get_window_rect(a, &r);
    p = {r.left, r.top};
    qw_screen_to_client(h, &p);
    EXPECT_EQ(p.x, 7);
    EXPECT_EQ(p.y, 8);
    std::vector<QwHwnd> changing;
    for (const QwUserSeen &s : qwuser_log)
        if (s.msg == WM_WINDOWPOSCHANGING) changing.push_back(s.h);
    EXPECT_EQ(changing, (std::vector<QwHwnd>{a, b, a}));
    EXPECT_FALSE(qw_end_defer_window_pos(d));  // ended already

    d = qw_begin_defer_window_pos(2);
    d = qw_defer_window_pos(d, b, 0, 90, 90, 10, 10, SWP_NOZORDER);
    EXPECT_EQ(qw_defer_window_pos(d, 0x7777, 0, 0, 0, 1, 1, 0), 0u);
    EXPECT_EQ(qw_defer_open_count(), 0u);
    qw_get_window_rect(b, &r);
    p = {r.left, r.top};
    qw_screen_to_client(h, &p);
    EXPECT_EQ(p.x, 50);  // nothing of the closed handle applied
    EXPECT_EQ(qw_begin_defer_window_pos(-1), 0u);
    qw_destroy_window(h);
}

TEST_F(QwUser, ScrollInformationIsClamped) {
    QwHwnd h = top();
    struct Case {
        uint32_t mask;
        int32_t min, max;
        uint32_t page;
        int32_t pos;
        int32_t want_pos;
        uint32_t want_page;
    };
    const Case cases[] = {
        {SIF_ALL, 0, 100, 10, 50, 50, 10},
        {SIF_POS, 0, 0, 0, 95, 91, 10},      // at most max - page + 1
        {SIF_POS, 0, 0, 0, -5, 0, 10},
        {SIF_RANGE, 10, 20, 0, 0, 10, 10},  // the position follows the new range
        {SIF_PAGE, 0, 0, 50, 0, 10, 11},    // the page at most the range's size
        {SIF_ALL, 5, 4, 3, 9, 5, 0},        // an empty range
    };
    for (const Case &c : cases) {
        QwScrollInfo si{c.mask, c.min, c.max, c.page, c.pos, 0};
        EXPECT_EQ(qw_set_scroll_info(h, SB_VERT, &si, true), c.want_pos);
        QwScrollInfo got{SIF_ALL, 0, 0, 0, 0, 0};
        ASSERT_TRUE(qw_get_scroll_info(h, SB_VERT, &got));
        EXPECT_EQ(got.pos, c.want_pos);
        EXPECT_EQ(got.page, c.want_page);
    }
    EXPECT_EQ(qw_get_scroll_pos(h, SB_HORZ), 0);  // each bar keeps its own
    EXPECT_EQ(qw_set_scroll_pos(h, SB_HORZ, 30, false), 0);
    EXPECT_EQ(qw_get_scroll_pos(h, SB_HORZ), 30);
    EXPECT_EQ(qw_set_scroll_info(h, 9, nullptr, false), 0);
}

TEST_F(QwUser, OnePointerPositionMovedByCallsAndByMouseInput) {
    QwPoint p = {-1, -1};
    EXPECT_TRUE(qw_get_cursor_pos(&p));
    EXPECT_EQ(p.x, 0);
    EXPECT_TRUE(qw_set_cursor_pos(300, -20));  // anywhere on the screen, off it too
    qw_get_cursor_pos(&p);
    EXPECT_EQ(p.x, 300);
    EXPECT_EQ(p.y, -20);
    EXPECT_FALSE(qw_get_cursor_pos(nullptr));
    QwHwnd a = top(), c = child(a);
    qw_move_window(c, 30, 40, 20, 20, false);
    // The test driver's mouse input moves the pointer to the point in screen coordinates.
    ASSERT_TRUE(qw_input_mouse(c, WM_MOUSEMOVE, 0, 5, 6));
    QwPoint expect = {5, 6};
    qw_client_to_screen(c, &expect);
    qw_get_cursor_pos(&p);
    EXPECT_EQ(p.x, expect.x);
    EXPECT_EQ(p.y, expect.y);
    // WindowFromPoint finds the child there and nothing outside every window.
    EXPECT_EQ(qw_window_from_point(expect), c);
    EXPECT_EQ(qw_window_from_point({5000, 5000}), 0u);
    qwt_pump();
    qwt_reset();
    qw_get_cursor_pos(&p);
    EXPECT_EQ(p.x, 0);
    EXPECT_EQ(p.y, 0);
}

}  // namespace
