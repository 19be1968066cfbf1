// Docking: the registry of dockable kinds, moving a kind's window between floating and docked,
// and dock hosts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "configsandbox.h"
#include "qwtest.h"

#include "config.h"
#include "controls/splittree.h"
#include "gui/windows/winprops.h"
#include "host/controls/comctl.h"
#include "controls/pictures/resources.h"
#include "host/system/resource.h"
#include "gui/create/create.h"
#include "gui/events/forms.h"
#include "host/draw/font.h"
#include "host/draw/text.h"
#include "host/window/classes.h"
#include "host/window/cursor.h"
#include "host/window/dialogs.h"
#include "host/window/input.h"
#include "host/window/layered.h"
#include "host/window/monitor.h"
#include "host/window/msgloop.h"
#include "host/window/nonclient.h"
#include "host/window/popupmenu.h"
#include "ide/dockcaption.h"
#include "ide/dockdrag.h"
#include "ide/dockhost.h"
#include "ide/dockmenu.h"
#include "ide/docknode.h"
#include "ide/sistack.h"
#include "statuswin.h"
#include "testpaths.h"

namespace {

struct DockSeen {
    QwHwnd window;
    uint32_t msg;
    uint64_t wp;
    int64_t lp;
};
std::vector<DockSeen> dock_seen;
std::vector<DockCreate> dock_made;
int64_t dock_keep_old = 0;     // the answer to 5159
QwHwnd dock_answer_create = 0;  // the answer to 5158

const uint32_t WATCHED[] = {DOCK_MSG_SAVE_STATE, DOCK_MSG_ACTIVATION, DOCK_MSG_TAKE_OVER, DOCK_MSG_CREATE,
                            DOCK_MSG_KEEP_OLD, DOCK_MSG_RESTORE_AND_FOCUS, DOCK_MSG_PLACED_AGAIN, WM_SYSCOMMAND,
                            DOCK_MSG_CANCELLED, DOCK_MSG_MOVED, WM_CLOSE, WM_NCPAINT, WM_KEYDOWN, WM_COMMAND};
// The drag token a window gives (5188); the minimum size it asks for (5152, 0 none).
int32_t dock_token_answer = 5;
// A message the drag tests post between the pointer's moves: runs dock_probe inside the loop.
const uint32_t DOCK_TEST_PROBE = WM_USER + 77;
std::function<void()> dock_probe;
int32_t dock_min_answer = 0;

int64_t dock_test_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    for (uint32_t m : WATCHED)
        if (m == msg) dock_seen.push_back({h, msg, wp, lp});
    if (msg == DOCK_MSG_KEEP_OLD) return dock_keep_old;
    if (msg == DOCK_MSG_CREATE) return (int64_t)dock_answer_create;
    if (msg == DOCK_MSG_DRAG_TOKEN && wp) *(int32_t *)(intptr_t)wp = dock_token_answer;
    if (msg == DOCK_MSG_MIN_SIZE && dock_min_answer && lp) {
        int32_t *l = (int32_t *)(intptr_t)lp;  // flags, width, height
        l[1] = l[2] = dock_min_answer;
        return 1;
    }
    if (msg == WM_CLOSE) return 0;  // the tests destroy their windows
    if (msg == DOCK_TEST_PROBE && dock_probe) dock_probe();
    return qw_def_window_proc(h, msg, wp, lp);
}

QwHwnd dock_test_create(uint32_t, const DockCreate *c) {
    dock_made.push_back(*c);
    int32_t w = c->width == CW_USEDEFAULT ? 200 : c->width, h = c->height == CW_USEDEFAULT ? 100 : c->height;
    int32_t x = c->left == CW_USEDEFAULT ? 0 : c->left, y = c->top == CW_USEDEFAULT ? 0 : c->top;
    return qw_create_window(0, u"DockTest", u"Pane", c->style, x, y, w, h, c->parent, 0, 0);
}
QwHwnd dock_create_null(uint32_t, const DockCreate *) { return 0; }
QwHwnd dock_create_refuse(uint32_t, const DockCreate *) { return DOCK_REFUSED; }

std::string dock_rect_text(QwRect r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

size_t dock_count(uint32_t msg, QwHwnd window = 0) {
    size_t n = 0;
    for (const DockSeen &s : dock_seen) n += s.msg == msg && (!window || s.window == window);
    return n;
}

struct Dock : ::testing::Test {
    ConfigSandbox sandbox{};
    QwHwnd slot = 0;
    void SetUp() override {
        dock_reset_all();
        qwtest_begin(u"DockTest", dock_test_proc);
        ASSERT_TRUE(config_sandbox_begin(&sandbox, "dock", [](int, const char *) {}));
        unsetenv("DockCaption");
        dock_seen.clear();
        dock_made.clear();
        dock_keep_old = 0;
        dock_answer_create = 0;
        dock_token_answer = 5;
        dock_min_answer = 0;
        dock_session_form = 0;
        dock_probe = nullptr;
    }
    void TearDown() override {
        dock_reset_all();
        unsetenv("DockCaption");
        config_sandbox_end(&sandbox);
        qwtest_end();
    }
    // A top-level host whose client area is w by h.
    static QwHwnd host(int32_t w, int32_t h, uint32_t mask = 0xFFFFFFFFu, int32_t options = 0) {
        QwHwnd win = qw_create_window(0, u"DockTest", u"Host", WS_VISIBLE, 0, 0, w, h, 0, 0, 0);
        QwRect c;
        qw_get_client_rect(win, &c);
        qw_move_window(win, 0, 0, w + (w - c.right), h + (h - c.bottom), true);
        dock_host_attach(win, 1, mask, 0, 0, options);
        return win;
    }
};

TEST_F(Dock, TheEnvironmentsKindsAreRegisteredOnce) {
    EXPECT_EQ(dock_register_ide_kinds(), 9);
    struct Row {
        const char16_t *name;
        uint32_t id, flags, side;
    } rows[] = {
        {u"LanguageBar", 0x80000800u, 0x104E, 0},  {u"Explorer", 0x80000020u, 0x7E, 0},
        {u"Debugger", 0x80000001u, 0x40007E, 9},   {u"SIstack", 0x80000002u, 0x7E | DF_VERTICAL, 6},
        {u"Threads", 0x80000100u, 0x7E | DF_VERTICAL, 12}, {u"Token Pool", 0x80000400u, 0x7E | DF_VERTICAL, 12},
        {u"Editor", 0x80000008u, 0x7E | DF_VERTICAL, 12}, {u"Status", 0x80000004u, 0x40007E, 0},
        {u"Spy", 0x80000200u, 0x7E, 0},
    };
    int n = 0;
    for (DockNode *d = dock_kinds(); d; d = d->next) n++;
    EXPECT_EQ(n, 9);
    for (const Row &r : rows) {
        DockNode *d = dock_find_by_name(r.name);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->dock_id, r.id);
        EXPECT_EQ(d->flags, r.flags);
        EXPECT_EQ(d->side, r.side);
        EXPECT_EQ(d->drag_token, -1);
        EXPECT_EQ(d->caption_size, -4);
    }
    EXPECT_EQ(dock_find(DOCK_ID_STATUS)->create, &status_create);
    EXPECT_EQ(dock_find(DOCK_ID_STATUS)->window_slot, &status_window);
    EXPECT_EQ(dock_find_by_name(u"token pool"), dock_find(DOCK_ID_TOKEN_POOL));
    EXPECT_EQ(dock_find_by_name(u"Nobody"), nullptr);

    // Again: only the drag token is reset; flags and create routine stay.
    DockNode *s = dock_find(DOCK_ID_SISTACK);
    s->drag_token = 7;
    EXPECT_EQ(dock_register_kind(&slot, u"Other", dock_test_create, DOCK_ID_SISTACK, 0x8, 3), 1);
    EXPECT_EQ(s->drag_token, -1);
    EXPECT_EQ(s->flags, 0x7Eu | DF_VERTICAL);
    EXPECT_EQ(s->create, &sistack_create);
    n = 0;
    for (DockNode *d = dock_kinds(); d; d = d->next) n++;
    EXPECT_EQ(n, 9);
    dock_unregister(DOCK_ID_SISTACK);
    EXPECT_EQ(dock_find(DOCK_ID_SISTACK), nullptr);
}

TEST_F(Dock, DockCaptionChoosesTheTitleStyle) {
    struct Case {
        const char *value;  // null: absent
        bool title;
    } cases[] = {{nullptr, false}, {"", false}, {"0", false}, {"1", true}, {"-3", true}, {"00", false}, {"x", false}};
    uint32_t id = 1;
    for (const Case &c : cases) {
        if (c.value) setenv("DockCaption", c.value, 1);
        else unsetenv("DockCaption");
        dock_register_kind(nullptr, nullptr, dock_test_create, id, 0x7E | DF_TITLE_STYLE, 0);
        EXPECT_EQ((dock_find(id)->flags & DF_TITLE_STYLE) != 0, c.title) << (c.value ? c.value : "absent");
        id++;
    }
}

TEST_F(Dock, OutOfMemoryLeavesNoNode) {
    auto saved = dock_alloc;
    dock_alloc = [](size_t) -> void * { return nullptr; };
    EXPECT_EQ(dock_register_kind(&slot, u"Lost", dock_test_create, 5, 0x7E, 0), 1);
    EXPECT_EQ(dock_find(5), nullptr);
    EXPECT_EQ(dock_register(0, dock_test_create, 6, 0x607E), nullptr);
    dock_alloc = saved;
}

TEST_F(Dock, UnknownKindsAnswerNull) {
    QwHwnd h = host(400, 300);
    EXPECT_EQ(dock_show(h, 0x80000001u, nullptr), 0u);
    EXPECT_EQ(dock_show(0, 0x80000001u, nullptr), 0u);
    EXPECT_EQ(dock_toggle(h, 0x80000001u), 0u);
    EXPECT_EQ(dock_at_rect(h, 0x80000001u, nullptr, 0), 0u);
}

TEST_F(Dock, ShowIntoAHostCutsTheDefaultStrip) {
    // (extent / 4) + 3 at the kind's side, in the host's client coordinates.
    struct Case {
        uint32_t side;
        int32_t w, h;
        QwRect strip;
        bool vertical;
    } cases[] = {
        {DOCK_SIDE_TOP, 500, 400, {0, 0, 500, 103}, false},
        {DOCK_SIDE_BOTTOM, 500, 600, {0, 447, 500, 600}, false},
        {DOCK_SIDE_LEFT, 400, 300, {0, 0, 103, 300}, true},
        {DOCK_SIDE_RIGHT, 600, 300, {447, 0, 600, 300}, true},
    };
    uint32_t id = 0x10;
    for (const Case &c : cases) {
        dock_made.clear();
        QwHwnd h = host(c.w, c.h);
        dock_register_kind(nullptr, u"Kind", dock_test_create, id, 0x7E, c.side);
        QwHwnd w = dock_show(h, id, nullptr);
        ASSERT_NE(w, 0u);
        ASSERT_EQ(dock_made.size(), 1u);
        const DockCreate &m = dock_made[0];
        EXPECT_EQ(m.left, c.strip.left);
        EXPECT_EQ(m.top, c.strip.top);
        EXPECT_EQ(m.width, c.strip.right - c.strip.left);
        EXPECT_EQ(m.height, c.strip.bottom - c.strip.top);
        EXPECT_EQ(m.parent, h);
        EXPECT_EQ(m.style, WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
        DockNode *node = dock_find(id);
        EXPECT_TRUE(node->flags & DF_DOCKED);
        EXPECT_EQ((node->flags & DF_VERTICAL) != 0, c.vertical);
        EXPECT_EQ(dock_node_of(w), node);
        EXPECT_EQ(dock_window_of(node), w);
        EXPECT_TRUE(is_child_window(w));
        EXPECT_TRUE(qw_is_window_visible(w));
        EXPECT_EQ(qw_get_focus(), w);
        // A pane of the host's split tree.
        EXPECT_NE(qw_send(h, SPLIT_MSG_BAR_OF, 0, (int64_t)w), 0);
        // Shown again in the same host: the window stays.
        EXPECT_EQ(dock_show(h, id, nullptr), w);
        EXPECT_EQ(dock_made.size(), 1u);
        EXPECT_EQ(dock_count(DOCK_MSG_PLACED_AGAIN, w), 1u);
        qw_destroy_window(h);
        dock_unregister(id++);
    }
}

TEST_F(Dock, FloatingUsesTheDefaultPlacement) {
    dock_register_kind(&slot, u"Floater", dock_test_create, 0x20, 0x7E, 0);
    QwHwnd w = dock_show(0, 0x20, nullptr);
    ASSERT_NE(w, 0u);
    EXPECT_EQ(slot, w);
    ASSERT_EQ(dock_made.size(), 1u);
    EXPECT_EQ(dock_made[0].left, 100);
    EXPECT_EQ(dock_made[0].top, 100);
    EXPECT_EQ(dock_made[0].width, 700);
    EXPECT_EQ(dock_made[0].height, 400);
    EXPECT_EQ(dock_made[0].parent, 0u);
    EXPECT_FALSE(is_child_window(w));
    EXPECT_FALSE(dock_find(0x20)->flags & DF_DOCKED);
    // A rectangle of the caller's wins.
    qw_destroy_window(w);
    slot = 0;
    QwRect r{10, 20, 110, 220};
    ASSERT_NE(dock_show(0, 0x20, &r), 0u);
    EXPECT_EQ(dock_made[1].left, 10);
    EXPECT_EQ(dock_made[1].height, 200);
}

TEST_F(Dock, MovingBetweenFloatingAndDockedRecreatesTheWindow) {
    QwHwnd h = host(400, 300);
    dock_register_kind(&slot, u"Mover", dock_test_create, 0x40, 0x7E, DOCK_SIDE_LEFT);
    ConfigRect saved{1, 2, 3, 4};
    config_save_window_rect(&saved, u"Mover");
    QwHwnd floating = dock_show(0, 0x40, nullptr);
    ASSERT_NE(floating, 0u);
    dock_seen.clear();
    QwHwnd docked = dock_show(h, 0x40, nullptr);
    ASSERT_NE(docked, 0u);
    EXPECT_NE(docked, floating);
    EXPECT_FALSE(qw_is_window(floating));
    EXPECT_EQ(slot, docked);
    EXPECT_EQ(dock_count(DOCK_MSG_SAVE_STATE, floating), 1u);
    EXPECT_EQ(dock_count(DOCK_MSG_CREATE, floating), 1u);  // asked first
    ASSERT_EQ(dock_count(DOCK_MSG_TAKE_OVER, docked), 1u);
    for (const DockSeen &s : dock_seen)
        if (s.msg == DOCK_MSG_TAKE_OVER) {
            EXPECT_EQ(s.wp, floating);
            EXPECT_EQ((QwHwnd)s.lp, docked);
        }
    // The host's chain hears of the arrival.
    bool arrived = false;
    for (const DockSeen &s : dock_seen) arrived |= s.msg == DOCK_MSG_ACTIVATION && s.window == h && s.wp == 1;
    EXPECT_TRUE(arrived);

    // Back to floating: the old parent's chain hears it left; the saved rectangle is emptied;
    // the old window answering 5159 stays.
    dock_seen.clear();
    dock_keep_old = 1;
    QwHwnd again = dock_show(0, 0x40, nullptr);
    ASSERT_NE(again, 0u);
    EXPECT_TRUE(qw_is_window(docked));
    bool left = false;
    for (const DockSeen &s : dock_seen) left |= s.msg == DOCK_MSG_ACTIVATION && s.window == h && s.wp == 0;
    EXPECT_TRUE(left);
    ConfigRect kept{9, 9, 9, 9};
    EXPECT_EQ(config_load_window_rect(u"Mover", &kept), 0u);
    EXPECT_FALSE(dock_find(0x40)->flags & DF_DOCKED);
    qw_destroy_window(docked);
    qw_destroy_window(h);
}

TEST_F(Dock, AWindowMayMakeItsSuccessor) {
    QwHwnd h = host(400, 300);
    dock_register_kind(&slot, u"Self", dock_test_create, 0x41, 0x7E, DOCK_SIDE_TOP);
    QwHwnd floating = dock_show(0, 0x41, nullptr);
    dock_answer_create = qw_create_window(0, u"DockTest", u"Made", WS_CHILD, 0, 0, 10, 10, h, 0, 0);
    dock_made.clear();
    EXPECT_EQ(dock_show(h, 0x41, nullptr), dock_answer_create);
    EXPECT_TRUE(dock_made.empty());
    EXPECT_FALSE(qw_is_window(floating));
    qw_destroy_window(h);
}

TEST_F(Dock, ARefusingCreateRoutineLeavesTheOldWindow) {
    QwHwnd h = host(400, 300);
    for (DockCreateProc refuse : {dock_create_null, dock_create_refuse}) {
        dock_register_kind(&slot, u"Stuck", dock_test_create, 0x42, 0x7E, DOCK_SIDE_TOP);
        QwHwnd floating = dock_show(0, 0x42, nullptr);
        ASSERT_NE(floating, 0u);
        dock_find(0x42)->create = refuse;
        EXPECT_EQ(dock_show(h, 0x42, nullptr), 0u);
        EXPECT_TRUE(qw_is_window(floating));
        EXPECT_EQ(slot, floating);
        EXPECT_FALSE(dock_find(0x42)->flags & DF_DOCKED);
        qw_destroy_window(floating);
        slot = 0;
        dock_unregister(0x42);
    }
    qw_destroy_window(h);
}

TEST_F(Dock, AGuiWindowRegistersItself) {
    QwHwnd w = qw_create_window(0, u"DockTest", u"Form", WS_VISIBLE, 0, 0, 100, 100, 0, 0, 0);
    DockNode *node = dock_register(w, dock_test_create, 12, 0x607E);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->flags, 0x607Eu | DF_TEMPORARY);
    EXPECT_EQ(node->own_window, w);
    EXPECT_EQ(node->name, nullptr);
    EXPECT_EQ(dock_node_of(w), node);
    EXPECT_EQ(dock_register(w, dock_test_create, 12, 0), node);  // found again
    // A GUI object's kind answers its own window at a rectangle.
    EXPECT_EQ(dock_at_rect(0, 12, nullptr, 0), w);
    dock_unregister(12);
    EXPECT_EQ(dock_node_of(w), nullptr);
    qw_destroy_window(w);
}

TEST_F(Dock, HostsAcceptKindsByMask) {
    QwHwnd h = host(300, 200, 0x80000512u);
    struct Case {
        uint32_t id;
        int64_t answer;
    } cases[] = {{DOCK_ID_SISTACK, 1}, {DOCK_ID_THREADS, 1}, {DOCK_ID_TOKEN_POOL, 1}, {DOCK_ID_STATUS, -1},
                 {DOCK_ID_DEBUGGER, -1}};
    for (const Case &c : cases) EXPECT_EQ(qw_send(h, DOCK_MSG_ACCEPT, c.id, -1), c.answer) << std::hex << c.id;
    // An editor window is accepted only by a host taking MDI children.
    QwHwnd editor = qw_create_window(0, u"DockTest", u"Ed", 0, 0, 0, 10, 10, 0, 0, 0);
    dock_register(editor, dock_test_create, (uint32_t)editor, 0x3C0208);
    EXPECT_EQ(qw_send(h, DOCK_MSG_ACCEPT, (uint32_t)editor, -1), -1);
    QwHwnd frame = host(300, 200, 0, DOCK_HOST_MDI | DOCK_HOST_NO_INSERT);
    EXPECT_EQ(qw_send(frame, DOCK_MSG_ACCEPT, (uint32_t)editor, -1), 1);
    EXPECT_EQ(qw_send(frame, DOCK_MSG_ACCEPT, DOCK_ID_STATUS, -1), -1);
    EXPECT_TRUE(dock_is_mdi_child(editor));
    qw_destroy_window(editor);
    qw_destroy_window(frame);
    // Destroyed: the record goes with the window.
    qw_destroy_window(h);
    EXPECT_EQ(wprop_get(h, DOCK_PROP_HOST), 0u);
}

TEST_F(Dock, TheHostKeepsItsClientAndRestoresWindowsFromItsList) {
    QwHwnd h = host(300, 200);
    QwHwnd client = qw_create_window(0, u"DockTest", u"Client", WS_CHILD | WS_VISIBLE, 0, 0, 5, 5, h, 0, 0);
    qw_send(h, DOCK_MSG_SET_CLIENT, client, 1);
    EXPECT_EQ((QwHwnd)qw_send(h, DOCK_MSG_CLIENT, 0, 0), client);
    QwRect r;
    qw_get_client_rect(client, &r);
    EXPECT_EQ(r.right, 300);
    EXPECT_EQ(r.bottom, 200);
    // The window-list command 0x8000 + n restores the n-th kind's window.
    QwHwnd a = 0, b = 0;
    dock_register_kind(&a, u"A", dock_test_create, 0x51, 0x7E, 0);
    dock_register_kind(&b, u"B", dock_test_create, 0x52, 0x7E, 0);  // first in the list
    ASSERT_NE(dock_show(0, 0x51, nullptr), 0u);
    ASSERT_NE(dock_show(0, 0x52, nullptr), 0u);
    dock_seen.clear();
    qw_send(h, WM_COMMAND, DOCK_WINDOW_LIST_ID + 1, 0);
    EXPECT_EQ(dock_count(DOCK_MSG_RESTORE_AND_FOCUS, a), 1u);
    EXPECT_EQ(dock_count(DOCK_MSG_RESTORE_AND_FOCUS, b), 0u);
    qw_destroy_window(a);
    qw_destroy_window(b);
    qw_destroy_window(h);
}

TEST_F(Dock, ChildrenMoveAndPanesAreVisited) {
    QwHwnd from = qw_create_window(0, u"DockTest", u"From", 0, 0, 0, 100, 100, 0, 0, 0);
    QwHwnd to = qw_create_window(0, u"DockTest", u"To", 0, 0, 0, 100, 100, 0, 0, 0);
    QwHwnd c1 = qw_create_window(0, u"DockTest", u"1", WS_CHILD, 0, 0, 10, 10, from, 0, 0);
    QwHwnd c2 = qw_create_window(0, u"DockTest", u"2", WS_CHILD, 0, 0, 10, 10, from, 0, 0);
    dock_move_children(from, to);
    EXPECT_EQ(qw_get_window(from, GW_CHILD), 0u);
    EXPECT_EQ(qw_get_parent(c1), to);
    EXPECT_EQ(qw_get_parent(c2), to);
    dock_register(c2, dock_test_create, 77, 0x607E);
    static QwHwnd visited;
    visited = 0;
    EXPECT_EQ(dock_for_each_pane(to, [](QwHwnd p, int64_t u) -> int64_t { visited = p; return u; }, 5), 5);
    EXPECT_EQ(visited, c2);
    qw_destroy_window(from);
    qw_destroy_window(to);
}

TEST_F(Dock, AKindDocksBesideAnother) {
    QwHwnd h = host(400, 300);
    QwHwnd a = 0, b = 0;
    dock_register_kind(&a, u"Left", dock_test_create, 0x61, 0x7E, DOCK_SIDE_LEFT);
    dock_register_kind(&b, u"Below", dock_test_create, 0x62, 0x7E, 0);
    ASSERT_NE(dock_show(h, 0x61, nullptr), 0u);
    EXPECT_FALSE(dock_named_beside(u"nobody", u"left", DOCK_SIDE_BOTTOM, 40, 0));
    EXPECT_FALSE(dock_named_beside(u"below", u"nobody", DOCK_SIDE_BOTTOM, 40, 0));
    // Below the left pane, 40 pixels high, minimised at once.
    ASSERT_TRUE(dock_named_beside(u"BELOW", u"left", DOCK_SIDE_BOTTOM, 40, 0x80));
    ASSERT_NE(b, 0u);
    EXPECT_EQ(qw_get_parent(b), h);
    EXPECT_NE(qw_send(h, SPLIT_MSG_BAR_OF, 0, (int64_t)b), 0);
    EXPECT_TRUE(dock_find(0x62)->flags & DF_DOCKED);
    bool found = false;
    uint32_t state = dock_pane_state(b, &found);
    ASSERT_TRUE(found);
    EXPECT_TRUE(state & SPLIT_SECOND_PANE);
    EXPECT_EQ(state & SPLIT_PINS, SPLIT_PIN_FAR) << "minimised";
    // Restored: the pane takes its strip again, below the left pane.
    dock_pane_command(b, SPLIT_PIN_FAR, SPLIT_PIN_NEAR, SC_RESTORE);
    EXPECT_EQ(dock_pane_state(b, &found) & SPLIT_PINS, 0u);
    QwRect ra, rb;
    qw_get_window_rect(a, &ra);
    qw_get_window_rect(b, &rb);
    EXPECT_EQ(rb.left, ra.left);
    EXPECT_GE(rb.top, ra.bottom);
    EXPECT_NEAR(rb.bottom - rb.top, 40, 4);
    qw_destroy_window(h);
}

TEST_F(Dock, PaneCommandsAndTheExplorersState) {
    QwHwnd h = host(400, 300);
    QwHwnd e = 0;
    dock_register_kind(&e, u"Explorer", dock_test_create, DOCK_ID_EXPLORER, 0x7E, DOCK_SIDE_LEFT);
    EXPECT_FALSE(explorer_is_collapsed());  // no window
    ASSERT_NE(dock_show(h, DOCK_ID_EXPLORER, nullptr), 0u);
    EXPECT_FALSE(explorer_is_collapsed());
    qw_set_focus(e);
    dock_pane_command(e, SPLIT_PIN_FAR, SPLIT_PIN_NEAR, SC_MINIMIZE);
    EXPECT_TRUE(explorer_is_collapsed());
    EXPECT_EQ(qw_get_focus(), h) << "the focus leaves a pane being minimised";
    dock_pane_command(e, SPLIT_PIN_FAR, SPLIT_PIN_NEAR, SC_MINIMIZE);  // already: left alone
    EXPECT_TRUE(explorer_is_collapsed());
    dock_pane_command(e, SPLIT_PIN_FAR, SPLIT_PIN_NEAR, SC_RESTORE);
    EXPECT_FALSE(explorer_is_collapsed());
    // Floating: outside a site the window gets the system command itself.
    ASSERT_NE(dock_show(0, DOCK_ID_EXPLORER, nullptr), 0u);
    EXPECT_FALSE(explorer_is_collapsed());
    dock_seen.clear();
    dock_pane_command(e, SPLIT_PIN_FAR, SPLIT_PIN_NEAR, SC_MAXIMIZE);
    ASSERT_EQ(dock_count(WM_SYSCOMMAND, e), 1u);
    EXPECT_EQ(dock_seen[0].wp, SC_MAXIMIZE);
    qw_destroy_window(e);
    qw_destroy_window(h);
}

TEST_F(Dock, AHostProposesTheStripWhereTheCursorIs) {
    QwHwnd h = host(400, 300);
    QwHwnd dragged = qw_create_window(0, u"DockTest", u"Dragged", 0, 0, 0, 50, 40, 0, 0, 0);
    auto at = [&](int32_t x, int32_t y) {
        QwPoint p{x, y};
        qw_client_to_screen(h, &p);
        qw_set_cursor_pos(p.x, p.y);
    };
    auto screen = [&](QwRect r) {
        QwPoint a{r.left, r.top}, b{r.right, r.bottom};
        qw_client_to_screen(h, &a);
        qw_client_to_screen(h, &b);
        return QwRect{a.x, a.y, b.x, b.y};
    };
    struct Case {
        int32_t x, y;
        int64_t answer;
        uint32_t side;
        QwRect strip;  // client coordinates
    } cases[] = {
        {200, 1, 1, DOCK_SIDE_TOP, {0, 0, 400, 78}},
        {1, 150, 1, DOCK_SIDE_LEFT, {0, 0, 103, 300}},
        {200, 298, 1, DOCK_SIDE_BOTTOM, {0, 222, 400, 300}},
        {398, 150, 1, DOCK_SIDE_RIGHT, {297, 0, 400, 300}},
        {200, 150, -1, 0, {0, 0, 0, 0}},  // deep inside: no place
    };
    for (const Case &c : cases) {
        at(c.x, c.y);
        DockRequest r{uint32_t(-2), 0, 0, 0, 0, 0};
        EXPECT_EQ(qw_send(h, DOCK_MSG_PROPOSE, dragged, (int64_t)(intptr_t)&r), c.answer) << c.x << "," << c.y;
        if (c.answer != 1) continue;
        QwRect want = screen(c.strip);
        EXPECT_EQ(r.flags, c.side);
        EXPECT_EQ(dock_rect_text({r.left, r.top, r.right, r.bottom}), dock_rect_text(want)) << c.x << "," << c.y;
    }
    // An editor window: only a host taking MDI children, at its own size at the cursor.
    dock_register(dragged, dock_test_create, (uint32_t)dragged, 0x3C0208);
    at(200, 1);
    DockRequest r{0, 0, 0, 0, 0, 0};
    EXPECT_EQ(qw_send(h, DOCK_MSG_PROPOSE, dragged, (int64_t)(intptr_t)&r), -1);
    QwHwnd frame = host(300, 200, 0, DOCK_HOST_MDI | DOCK_HOST_NO_INSERT);
    QwPoint p{10, 20};
    qw_client_to_screen(frame, &p);
    qw_set_cursor_pos(p.x, p.y);
    EXPECT_EQ(qw_send(frame, DOCK_MSG_PROPOSE, dragged, (int64_t)(intptr_t)&r), 1);
    EXPECT_EQ(dock_rect_text({r.left, r.top, r.right, r.bottom}), dock_rect_text({p.x, p.y, p.x + 50, p.y + 40}));
    qw_destroy_window(dragged);
    qw_destroy_window(frame);
    qw_destroy_window(h);
}

// ---- The caption bar ----

int64_t dock_hit(QwHwnd w, int32_t x, int32_t y) {
    return qw_send(w, WM_NCHITTEST, 0, ((int64_t)(uint16_t)y << 16) | (uint16_t)x);
}

// A kind docked into a host at the side given; its window.
QwHwnd dock_pane(QwHwnd host, QwHwnd *slot, uint32_t id, uint32_t flags, uint32_t side, const char16_t *name = u"A") {
    dock_register_kind(slot, name, dock_test_create, id, flags, side);
    return dock_show(host, id, nullptr);
}

TEST_F(Dock, TheCaptionBarIsReservedAndHitTested) {
    QwHwnd h = host(400, 300);
    QwHwnd a = 0;
    QwHwnd w = dock_pane(h, &a, 0x51, 0x7E, DOCK_SIDE_TOP);
    ASSERT_NE(w, 0u);
    DockNode *n = dock_find(0x51);
    int32_t cap = qw_get_system_metrics(SM_CYCAPTION);
    auto client = [&] {
        QwRect c;
        qw_get_client_rect(w, &c);
        QwPoint o = qw_client_origin(w);
        return QwRect{o.x, o.y, o.x + c.right, o.y + c.bottom};
    };
    auto reframe = [&] { qw_set_window_pos(w, 0, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED); };
    QwRect wr;
    qw_get_window_rect(w, &wr);
    int32_t W = wr.right - wr.left, H = wr.bottom - wr.top;
    EXPECT_EQ(dock_rect_text(client()), dock_rect_text({0, cap, W, H}));
    // The buttons from the right end of the bar: close, maximise, minimise, 2 pixels apart.
    int32_t bw = qw_is_themed() ? 14 : 13, y = wr.top + cap / 2;
    struct Case {
        int32_t x;
        int64_t code;
    } cases[] = {
        {wr.right - 2 - bw / 2, HTCLOSE},
        {wr.right - 2 - bw - 2 - bw / 2, HTMAXBUTTON},
        {wr.right - 2 - 2 * (bw + 2) - bw / 2, HTMINBUTTON},
        {wr.left + 30, HTCAPTION},
    };
    for (const Case &c : cases) EXPECT_EQ(dock_hit(w, c.x, y), c.code) << c.x;
    EXPECT_EQ(dock_hit(w, wr.left + 30, wr.top + cap + 5), HTCLIENT);
    EXPECT_EQ(dock_caption_tips(w).size(), 3u);
    // A bar on the far side; a vertical bar; the client edge's two pixels; a hidden bar.
    struct Frame {
        uint32_t flags;
        QwRect client;
    } frames[] = {
        {DF_FAR_SIDE, {0, 0, W, H - cap}},
        {DF_VERTICAL, {cap, 0, W, H}},
        {DF_VERTICAL | DF_FAR_SIDE, {0, 0, W - cap, H}},
        {DF_CLIENT_EDGE, {2, cap + 2, W - 2, H - 2}},
        {DF_CAPTION_HIDDEN, {0, 0, W, H}},
        {DF_NO_CAPTION_BAR, {0, 0, W, H}},
    };
    uint32_t base = n->flags;
    for (const Frame &f : frames) {
        n->flags = base | f.flags;
        reframe();
        EXPECT_EQ(dock_rect_text(client()), dock_rect_text(f.client)) << f.flags;
        bool bar = !(f.flags & (DF_CAPTION_HIDDEN | DF_NO_CAPTION_BAR));
        int64_t at_corner = dock_hit(w, wr.left + 3, wr.top + 3);
        EXPECT_EQ(at_corner == HTCAPTION, bar && !(f.flags & DF_FAR_SIDE)) << f.flags;
        for (const Case &c : cases) {
            if (!bar) {
                EXPECT_NE(dock_hit(w, c.x, y), c.code) << f.flags;
            }
        }
    }
    n->flags = base;
    reframe();
    // Floating: no bar at all.
    ASSERT_NE(dock_show(0, 0x51, nullptr), 0u);
    EXPECT_EQ(qw_nc_extra(a).top, 0);
    EXPECT_NE(dock_hit(a, wr.left + 30, y), HTCAPTION);
    qw_destroy_window(a);
    qw_destroy_window(h);
}

TEST_F(Dock, AMinimisedPaneShowsAndAnswersRestore) {
    // The glyph: kind - 1, + 4 for a first pane, + 8 across a vertical split.
    struct Glyph {
        int kind;
        uint32_t state;
        int index;
    } glyphs[] = {
        {DOCK_BUTTON_MINIMIZE, SPLIT_SECOND_PANE, 0}, {DOCK_BUTTON_CLOSE, SPLIT_SECOND_PANE, 2},
        {DOCK_BUTTON_RESTORE, 0, 7},                  {DOCK_BUTTON_MAXIMIZE, 0x1, 13},
        {DOCK_BUTTON_MINIMIZE, SPLIT_SECOND_PANE | 0x1, 8},
    };
    for (const Glyph &g : glyphs) EXPECT_EQ(dock_glyph_index(g.kind, g.state), g.index) << g.kind << " " << g.state;
    struct Shown {
        int kind;
        uint32_t state;
        int shown;
    } shown[] = {
        {DOCK_BUTTON_MINIMIZE, SPLIT_SECOND_PANE | SPLIT_PIN_FAR, DOCK_BUTTON_RESTORE},
        {DOCK_BUTTON_MINIMIZE, SPLIT_PIN_NEAR, DOCK_BUTTON_RESTORE},
        {DOCK_BUTTON_MAXIMIZE, SPLIT_SECOND_PANE | SPLIT_PIN_NEAR, DOCK_BUTTON_RESTORE},
        {DOCK_BUTTON_MAXIMIZE, SPLIT_SECOND_PANE | SPLIT_PIN_FAR, DOCK_BUTTON_MAXIMIZE},
        {DOCK_BUTTON_MINIMIZE, 0, DOCK_BUTTON_MINIMIZE},
    };
    for (const Shown &c : shown) EXPECT_EQ(dock_button_shown(c.kind, c.state), c.shown) << c.kind << " " << c.state;

    QwHwnd h = host(400, 300);
    QwHwnd e = 0;
    QwHwnd w = dock_pane(h, &e, 0x51, 0x7E, DOCK_SIDE_LEFT, u"Explorer");
    ASSERT_NE(w, 0u);
    EXPECT_EQ(dock_tooltip_text(w, DOCK_BUTTON_MINIMIZE), u"Minimize Explorer");
    EXPECT_EQ(dock_tooltip_text(w, DOCK_BUTTON_MAXIMIZE), u"Maximize Explorer");
    EXPECT_EQ(dock_tooltip_text(w, DOCK_BUTTON_CLOSE), u"Close Explorer");
    // The tooltip window asks its tools' window for the text.
    QwHwnd tip = (QwHwnd)wprop_get(w, DOCK_PROP_TOOLTIP);
    ASSERT_NE(tip, 0u);
    EXPECT_EQ(qw_get_owner(tip), qw_get_ancestor_root(w)) << "owned (by the top-level window above it)";
    QwNmTtDispInfo d{};
    d.hdr = {tip, DOCK_BUTTON_MAXIMIZE, TTN_GETDISPINFOW};
    qw_send(w, WM_NOTIFY, DOCK_BUTTON_MAXIMIZE, (int64_t)(intptr_t)&d);
    EXPECT_EQ(std::u16string(d.text), u"Maximize Explorer");
    dock_seen.clear();
    qw_send(w, WM_NCLBUTTONDOWN, HTMINBUTTON, 0);
    qw_send(w, WM_NCLBUTTONUP, HTMINBUTTON, 0);
    bool found = false;
    uint32_t state = dock_pane_state(w, &found);
    ASSERT_TRUE(found);
    EXPECT_EQ(dock_button_shown(DOCK_BUTTON_MINIMIZE, state), DOCK_BUTTON_RESTORE);
    EXPECT_EQ(dock_tooltip_text(w, DOCK_BUTTON_MINIMIZE), u"Restore Explorer");
    // Released again over the minimise button, now showing restore: the pane comes back.
    qw_send(w, WM_NCLBUTTONUP, HTMINBUTTON, 0);
    state = dock_pane_state(w, &found);
    EXPECT_EQ(state & SPLIT_PINS, 0u);
    EXPECT_EQ(dock_button_shown(DOCK_BUTTON_MINIMIZE, state), DOCK_BUTTON_MINIMIZE);
    // The close button closes.
    qw_send(w, WM_NCLBUTTONUP, HTCLOSE, 0);
    EXPECT_EQ(dock_count(WM_CLOSE, w), 1u);
    // So does the mouse on it: its press and release reach the caption as non-client ones.
    QwRect wr;
    qw_get_window_rect(w, &wr);
    QwPoint on{-1, -1};
    for (int32_t y = wr.top; y < wr.bottom && on.x < 0; y++)
        for (int32_t x = wr.left; x < wr.right && on.x < 0; x++)
            if (dock_hit(w, x, y) == HTCLOSE) on = {x, y};
    ASSERT_GE(on.x, 0);
    qw_screen_to_client(w, &on);
    dock_seen.clear();
    qw_input_mouse(w, WM_LBUTTONDOWN, MK_LBUTTON, on.x, on.y);
    qw_input_mouse(w, WM_LBUTTONUP, 0, on.x, on.y);
    qwt_pump();
    EXPECT_EQ(dock_count(WM_CLOSE, w), 1u);
    qw_destroy_window(e);
    qw_destroy_window(h);
}

TEST_F(Dock, CaptionTextsAreShortenedAndSetOnce) {
    QwtestCanvas c = qwtest_memdc(400, 40);
    qw_select_object(c.dc, dock_caption_font(false, false));
    std::u16string text = u"A caption text much too long for the bar it is drawn in";
    QwSize full{0, 0};
    qw_get_text_extent_point32(c.dc, text.data(), (int32_t)text.size(), &full);
    EXPECT_EQ(dock_caption_fit(c.dc, text, full.cx), text);
    std::u16string shorter = dock_caption_fit(c.dc, text, full.cx / 2);
    ASSERT_GT(shorter.size(), 3u);
    EXPECT_EQ(shorter.substr(shorter.size() - 3), u"...");
    EXPECT_EQ(text.compare(0, shorter.size() - 3, shorter, 0, shorter.size() - 3), 0);
    QwSize s{0, 0};
    qw_get_text_extent_point32(c.dc, shorter.data(), (int32_t)shorter.size(), &s);
    EXPECT_LE(s.cx, full.cx / 2);
    EXPECT_EQ(dock_caption_fit(c.dc, text, 3), u"") << "not even one character and the dots";
    qwtest_memdc_end(c);

    // Painted: a long caption ends in the dots; a bar too short for any text keeps its buttons.
    QwHwnd h = host(400, 300);
    QwHwnd a = 0;
    QwHwnd w = dock_pane(h, &a, 0x51, 0x7E, DOCK_SIDE_TOP);
    ASSERT_NE(w, 0u);
    auto texts = [&] {
        std::vector<std::u16string> out;
        for (const QwDraw &d : qw_display_list(w))
            if (d.kind == QW_DRAW_TEXT) out.push_back(d.text);
        return out;
    };
    qw_set_window_text(w, (std::u16string(200, u'x')).c_str());
    qw_send(w, DOCK_MSG_REPAINT, 0, 0);
    std::vector<std::u16string> drawn = texts();
    ASSERT_FALSE(drawn.empty());
    EXPECT_EQ(drawn.back().substr(drawn.back().size() - 3), u"...");
    qw_move_window(w, 0, 0, 60, 100, true);  // room for the buttons and no text
    qwt_pump();
    size_t before = texts().size();
    qw_send(w, DOCK_MSG_REPAINT, 0, 0);
    EXPECT_EQ(texts().size(), before);
    EXPECT_EQ(dock_caption_tips(w).size(), 3u);
    // The same text twice: the frame is not painted again.
    qw_set_window_text(w, u"Same");
    qwt_pump();
    dock_seen.clear();
    qw_set_window_text(w, u"Same");
    qwt_pump();
    EXPECT_EQ(dock_count(WM_NCPAINT, w), 0u);
    qw_set_window_text(w, u"Other");
    qwt_pump();
    EXPECT_EQ(dock_count(WM_NCPAINT, w), 1u);

    // Floating: 237 characters or more get the product title.
    ASSERT_NE(dock_show(0, 0x51, nullptr), 0u);
    char16_t buf[400];
    struct Case {
        size_t length;
        bool keep;
        std::u16string want_tail;
        size_t want_length;
    } cases[] = {
        {236, false, u"x", 236},
        {237, false, u" - Quorva Marlix-64", 237 + 19},
        {300, false, u" - Quorva Marlix-64", 237 + 19},
        {300, true, u"y", 300},
    };
    DockNode *n = dock_find(0x51);
    for (const Case &k : cases) {
        n->flags = k.keep ? n->flags | DF_KEEP_CAPTION : n->flags & ~DF_KEEP_CAPTION;
        std::u16string t(k.length, k.keep ? u'y' : u'x');
        qw_set_window_text(a, t.c_str());
        int got = qw_get_window_text(a, buf, 400);
        EXPECT_EQ((size_t)got, k.want_length) << k.length;
        EXPECT_EQ(std::u16string(buf, got).substr(got - k.want_tail.size()), k.want_tail) << k.length;
    }
    qw_destroy_window(a);
    qw_destroy_window(h);
}

TEST_F(Dock, CaptionFontsAndSizeLimits) {
    struct Font {
        bool vertical, bold;
        int32_t escapement, weight;
    } fonts[] = {{false, false, 0, 400}, {false, true, 0, 700}, {true, false, 900, 400}, {true, true, 900, 700}};
    for (const Font &f : fonts) {
        QwLogFont lf{};
        ASSERT_GT(qw_get_object_font(dock_caption_font(f.vertical, f.bold), sizeof lf, &lf), 0);
        EXPECT_EQ(lf.lfEscapement, f.escapement);
        EXPECT_EQ(lf.lfWeight, f.weight);
        EXPECT_EQ(std::u16string(lf.lfFaceName), u"Segoe UI");
    }
    QwGdiObj old = dock_caption_font(true, true);
    dock_caption_fonts();
    EXPECT_EQ(qw_get_object_type(old) == 0 || dock_caption_font(true, true) != old, true) << "made again";

    // The minimum a window asks for, plus its non-client sizes, as the height of a horizontal bar.
    QwHwnd h = host(400, 300);
    QwHwnd a = 0;
    dock_min_answer = 40;
    QwHwnd w = dock_pane(h, &a, 0x51, 0x7E, DOCK_SIDE_TOP);
    ASSERT_NE(w, 0u);
    SplitNode *pane = split_pane_of(h, w);
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(pane->min_size, 40 + qw_get_system_metrics(SM_CYCAPTION));
    // With the client edge the minimum is 4 less.
    dock_find(0x51)->flags |= DF_CLIENT_EDGE;
    qw_set_window_pos(w, 0, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
    qw_send(w, DOCK_MSG_LIMITS, 0, 0);
    EXPECT_EQ(pane->min_size, 40 + qw_get_system_metrics(SM_CYCAPTION) + 4 - 4);
    // The caption code draws the edge: a sunken line round the client area, two pixels out.
    qw_send(w, DOCK_MSG_REPAINT, 0, 0);
    QwRect c;
    qw_get_client_rect(w, &c);
    QwPoint o = qw_client_origin(w);
    bool edge = false;
    for (const QwDraw &d : qw_display_list(w))
        edge |= d.kind == QW_DRAW_EDGE && d.edge == BDR_SUNKENOUTER &&
                dock_rect_text(d.box) == dock_rect_text({o.x - 2, o.y - 2, o.x + c.right + 2, o.y + c.bottom + 2});
    EXPECT_TRUE(edge);
    qw_destroy_window(a);
    qw_destroy_window(h);
}

// ---- The drag ----

int64_t dock_screen_lp(QwPoint p) { return ((int64_t)(uint16_t)p.y << 16) | (uint16_t)p.x; }

// The screen drawing window the outline is drawn in under composition; 0 when none.
QwHwnd dock_screen_window() {
    QwHwnd found = 0;
    qw_enum_thread_windows(
        0,
        [](QwHwnd w, int64_t out) {
            if (qw_get_window_long(w, GWL_EXSTYLE) & WS_EX_LAYERED) *(QwHwnd *)(intptr_t)out = w;
            return true;
        },
        (int64_t)(intptr_t)&found);
    return found;
}

QwColor dock_screen_pixel(QwHwnd sw, int32_t x, int32_t y) {
    return qw_surface_pixel(qw_window(sw)->surface, x - qw_get_system_metrics(SM_XVIRTUALSCREEN),
                            y - qw_get_system_metrics(SM_YVIRTUALSCREEN));
}

struct DockDragTest : Dock {
    QwHwnd h = 0, a = 0;
    QwRect start{};
    QwPoint grab{};
    void SetUp() override {
        Dock::SetUp();
        h = host(400, 300);
        dock_register_kind(&a, u"A", dock_test_create, 0x51, 0x7E, DOCK_SIDE_TOP);
        QwRect at{500, 350, 700, 450};
        ASSERT_NE(dock_show(0, 0x51, &at), 0u);
        qw_get_window_rect(a, &start);
        grab = {start.left + 40, start.top + 5};
        qw_set_cursor_pos(grab.x, grab.y);
    }
    void move(QwHwnd w, QwPoint p) { qw_post(w, WM_NCMOUSEMOVE, HTCAPTION, dock_screen_lp(p)); }
    void drop(QwHwnd w, QwPoint p) { qw_post(w, WM_NCLBUTTONUP, HTCAPTION, dock_screen_lp(p)); }
    // A move as the window holding the capture gets it (client coordinates).
    void move_client(QwHwnd w, QwPoint p) {
        qw_screen_to_client(w, &p);
        qw_post(w, WM_MOUSEMOVE, MK_LBUTTON, ((int64_t)(uint16_t)p.y << 16) | (uint16_t)p.x);
    }
    QwPoint in_host(int32_t x, int32_t y) {
        QwPoint p{x, y};
        qw_client_to_screen(h, &p);
        return p;
    }
};

TEST_F(DockDragTest, ADropWhereAHostAcceptsDocksTheWindow) {
    QwPoint top = in_host(200, 1);
    move(a, {grab.x - 100, grab.y - 100});
    move(a, top);
    drop(a, top);
    dock_drag_loop(a, 0x51, 5);
    DockNode *n = dock_find(0x51);
    ASSERT_TRUE(n->flags & DF_DOCKED);
    ASSERT_TRUE(is_child_window(a));
    EXPECT_EQ(qw_get_parent(a), h);
    QwRect r;
    qw_get_window_rect(a, &r);
    QwPoint o = in_host(0, 0);
    // The top strip of 300 ÷ 4 + 3 pixels, less the split bar below it.
    EXPECT_EQ(r.left, o.x);
    EXPECT_EQ(r.top, o.y);
    EXPECT_EQ(r.right, o.x + 400);
    EXPECT_GT(r.bottom, o.y + 70);
    EXPECT_LE(r.bottom, o.y + 78);
    EXPECT_FALSE(n->flags & DF_VERTICAL);
    EXPECT_EQ(qw_get_capture(), 0u);
    EXPECT_EQ(qw_send(a, SPLIT_MSG_IDENTITY, 0, 0), 0x51) << "the docked window answers through its subclass";

    // Dragged again, out of the host onto the desktop: it floats at the outline.
    QwRect docked;
    qw_get_window_rect(a, &docked);
    QwPoint g{docked.left + 30, docked.top + 5};
    qw_set_cursor_pos(g.x, g.y);
    QwPoint away{g.x + 600, g.y + 500};
    move(a, away);
    drop(a, away);
    dock_drag_loop(a, 0x51, 5);
    EXPECT_FALSE(n->flags & DF_DOCKED);
    EXPECT_FALSE(is_child_window(a));
    qw_get_window_rect(a, &r);
    QwRect f = dock_floating_default();
    EXPECT_EQ(r.right - r.left, f.right - f.left) << "the floating size";
    EXPECT_EQ(r.top, away.y - 5);
    // A kind of side 6 dropped on the host's top docks horizontal; on its left, vertical.
    QwHwnd b = 0;
    dock_register_kind(&b, u"B", dock_test_create, 0x52, 0x7E, DOCK_SIDE_LEFT);
    ASSERT_TRUE(dock_find(0x52)->flags & DF_VERTICAL);
    QwRect at{500, 350, 700, 450};
    ASSERT_NE(dock_show(0, 0x52, &at), 0u);
    qw_set_cursor_pos(510, 355);
    move(b, in_host(200, 1));
    drop(b, in_host(200, 1));
    dock_drag_loop(b, 0x52, 5);
    EXPECT_TRUE(dock_find(0x52)->flags & DF_DOCKED);
    EXPECT_FALSE(dock_find(0x52)->flags & DF_VERTICAL);
    qw_destroy_window(b);
    qw_destroy_window(a);
    qw_destroy_window(h);
}

TEST_F(DockDragTest, TheOutlineIsAnXorFrameRedrawnOnlyWhenItMoves) {
    qwt_composition = true;
    int32_t f = qw_get_system_metrics(SM_CXFRAME);
    struct Seen {
        QwColor edge0, edge1, inside, old_edge;
        size_t records;
    };
    std::vector<Seen> seen;
    QwRect first{start.left - 100, start.top - 100, start.right - 100, start.bottom - 100};
    dock_probe = [&] {
        QwHwnd sw = dock_screen_window();
        ASSERT_NE(sw, 0u);
        // Two neighbours on the outline's top strip: one inverted, one not; the middle untouched.
        seen.push_back({dock_screen_pixel(sw, first.left + 20, first.top + 1),
                        dock_screen_pixel(sw, first.left + 21, first.top + 1),
                        dock_screen_pixel(sw, first.left + 40, first.top + f + 10),
                        dock_screen_pixel(sw, start.left + 150, start.top + 1), qw_display_list(sw).size()});
    };
    QwHwnd probe = qw_create_window(0, u"DockTest", u"Probe", 0, 0, 0, 10, 10, 0, 0, 0);
    move(a, {grab.x - 100, grab.y - 100});
    qw_post(probe, DOCK_TEST_PROBE, 0, 0);
    move(a, {grab.x - 100, grab.y - 100});  // the same place: nothing drawn
    qw_post(probe, DOCK_TEST_PROBE, 0, 0);
    qw_input_key(a, true, 27, 0);  // Esc
    dock_seen.clear();
    dock_drag_loop(a, 0x51, 5);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].records, seen[0].records) << "an unchanged outline is not drawn again";
    for (const Seen &k : seen) EXPECT_EQ(k.edge0, seen[0].edge0);
    const Seen &s = seen[0];
    EXPECT_EQ(s.edge0 ^ s.edge1, 0xFFFFFFu) << "a 0x55/0xAA pattern, XORed";
    EXPECT_TRUE(s.edge0 == s.inside || s.edge1 == s.inside);
    EXPECT_EQ(s.old_edge, s.inside) << "the first outline was erased";
    EXPECT_EQ(dock_screen_window(), 0u) << "the screen drawing window is gone";
    EXPECT_EQ(dock_count(DOCK_MSG_CANCELLED, a), 1u);
    EXPECT_EQ(dock_count(DOCK_MSG_MOVED, a), 0u);
    QwRect r;
    qw_get_window_rect(a, &r);
    EXPECT_EQ(dock_rect_text(r), dock_rect_text(start)) << "Esc moves nothing";
    EXPECT_EQ(qw_get_capture(), 0u);
    qw_destroy_window(probe);
    qw_destroy_window(a);
    qw_destroy_window(h);
}

TEST_F(DockDragTest, ADropWhereNoHostIsMovesTheWindow) {
    move(a, {grab.x - 100, grab.y - 100});
    move(a, {grab.x - 50, grab.y - 20});
    drop(a, {grab.x - 50, grab.y - 20});
    dock_seen.clear();
    dock_drag_loop(a, 0x51, 5);
    EXPECT_EQ(dock_count(DOCK_MSG_MOVED, a), 1u);
    QwRect r;
    qw_get_window_rect(a, &r);
    EXPECT_EQ(dock_rect_text(r), dock_rect_text({start.left - 50, start.top - 20, start.right - 50, start.bottom - 20}));
    EXPECT_EQ(qw_dc_count(), 0u) << "the screen's DC is given back";
    qw_destroy_window(a);
    qw_destroy_window(h);
}

TEST_F(DockDragTest, CtrlNeverDocks) {
    qwt_set_key_state(VK_CONTROL, (int16_t)0x8000);
    QwPoint top = in_host(200, 1);
    move(a, top);
    drop(a, top);
    dock_seen.clear();
    dock_drag_loop(a, 0x51, 5);
    qwt_set_key_state(VK_CONTROL, 0);
    EXPECT_FALSE(dock_find(0x51)->flags & DF_DOCKED);
    EXPECT_FALSE(is_child_window(a));
    EXPECT_EQ(dock_count(DOCK_MSG_MOVED, a), 1u);
    QwRect r;
    qw_get_window_rect(a, &r);
    QwRect f = dock_floating_default();
    EXPECT_EQ(r.top, top.y - 5);
    EXPECT_EQ(r.bottom - r.top, start.bottom - start.top) << "the outline keeps the floating size";
    (void)f;
    qw_destroy_window(a);
    qw_destroy_window(h);
}

TEST_F(DockDragTest, TheTargetSkipsTheDraggedWindowAndItsFamily) {
    // Docked into h, with a child of its own: over it only the host counts (5171 nonzero).
    QwHwnd w = dock_show(h, 0x51, nullptr);
    ASSERT_NE(w, 0u);
    QwHwnd child = qw_create_window(0, u"DockTest", u"Child", WS_CHILD | WS_VISIBLE, 0, 0, 30, 30, w, 0, 0);
    QwRect r;
    qw_get_window_rect(child, &r);
    qw_set_cursor_pos(r.left + 5, r.top + 5);
    EXPECT_EQ(dock_target_at_cursor(w), 0u) << "the host is its ancestor";
    EXPECT_EQ(dock_target_at_cursor(child), 0u);
    QwHwnd other = qw_create_window(0, u"DockTest", u"Other", WS_VISIBLE, 0, 0, 50, 50, 0, 0, 0);
    EXPECT_EQ(dock_target_at_cursor(child), other) << "a window above is found";
    qw_destroy_window(other);
    DockHost *dh = dock_host_of(h);
    dh->options |= DOCK_HOST_OPTION_1;
    EXPECT_EQ(dock_target_at_cursor(w), h);
    // A host below a floating window: the host's own child under the pointer.
    QwPoint p = in_host(300, 250);
    qw_set_cursor_pos(p.x, p.y);
    EXPECT_EQ(dock_target_at_cursor(child), h);
    qw_destroy_window(w);
    qw_destroy_window(h);
}

TEST_F(DockDragTest, ACaptionPressStartsTheDrag) {
    // The press on a floating dockable window's caption: the token asked, the drag detected.
    QwPoint top = in_host(200, 1);
    move_client(a, {grab.x + 20, grab.y});
    move_client(a, top);
    drop(a, top);
    DockNode *n = dock_find(0x51);
    n->flags |= DF_DOCKABLE;
    qw_send(a, WM_NCLBUTTONDOWN, HTCAPTION, dock_screen_lp(grab));
    EXPECT_TRUE(n->flags & DF_DOCKED);
    EXPECT_EQ(n->drag_token, 5);
    // A window answering no token is not dragged.
    dock_token_answer = -1;
    QwHwnd w = dock_window_of(n);
    QwRect r;
    qw_get_window_rect(w, &r);
    QwPoint g{r.left + 30, r.top + 5};
    qw_set_cursor_pos(g.x, g.y);
    move_client(w, {g.x + 300, g.y + 300});
    drop(w, {g.x + 300, g.y + 300});
    qw_send(w, WM_NCLBUTTONDOWN, HTCAPTION, dock_screen_lp(g));
    EXPECT_TRUE(n->flags & DF_DOCKED);
    qwt_pump();
    qw_destroy_window(dock_window_of(n));
    qw_destroy_window(h);
}

// ---- The docker menu, its commands and the hooks ----

struct DockMenuItem {
    int64_t id;
    uint32_t state;
    std::u16string text;
};
std::vector<DockMenuItem> dock_menu_seen;

int64_t dock_menu_record(QwMenu m, QwHwnd) {
    dock_menu_seen.clear();
    for (int i = 0; i < qw_get_menu_item_count(m); i++) {
        char16_t text[64] = {};
        qw_get_menu_string(m, (uint32_t)i, text, 64, MF_BYPOSITION);
        dock_menu_seen.push_back({qw_get_menu_item_id(m, i), qw_get_menu_state(m, (uint32_t)i, MF_BYPOSITION), text});
    }
    return 0;
}

struct DockMenuTest : Dock {
    QwHwnd h = 0, a = 0, w = 0;
    void SetUp() override {
        Dock::SetUp();
        ASSERT_EQ(resource_open(TEST_QUORVA_EXE), RES_BOUND);
        qwt_menu_driver = dock_menu_record;
        h = host(400, 300);
        dock_register_kind(&a, u"A", dock_test_create, 0x51, 0x7E, DOCK_SIDE_TOP);
        w = dock_show(h, 0x51, nullptr);
        ASSERT_NE(w, 0u);
    }
    void TearDown() override {
        resource_open("/proc/self/exe");
        Dock::TearDown();
    }
    // The menu as it opens: (id, enabled, checked) and the caption item's text.
    std::vector<DockMenuItem> open(QwHwnd win) {
        DockMenuRequest q{0, dock_node_of(win)->flags, 3};
        qw_send(win, DOCK_MSG_OPEN_MENU, 0, (int64_t)(intptr_t)&q);
        return dock_menu_seen;
    }
    static const DockMenuItem *item(const std::vector<DockMenuItem> &m, int64_t id) {
        for (const DockMenuItem &i : m)
            if (i.id == id) return &i;
        return nullptr;
    }
};

TEST_F(DockMenuTest, TheMenuFollowsTheWindowsState) {
    std::vector<DockMenuItem> m = open(w);
    std::vector<int64_t> ids;
    for (const DockMenuItem &i : m) ids.push_back(i.id);
    EXPECT_EQ(ids, (std::vector<int64_t>{SC_RESTORE, SC_MINIMIZE, SC_MAXIMIZE, SC_CLOSE, 0, DOCK_CMD_UNDOCK,
                                         DOCK_CMD_DOCKABLE, DOCK_CMD_ABOVE_SESSION, DOCK_CMD_HIDE_CAPTION}));
    EXPECT_EQ(dock_find(0x51)->drag_token, 3) << "the request's token is kept";
    struct Case {
        int64_t id;
        bool grayed, checked;
    } docked[] = {
        {SC_RESTORE, true, false},          {SC_MINIMIZE, false, false},       {SC_MAXIMIZE, false, false},
        {DOCK_CMD_UNDOCK, false, false},    {DOCK_CMD_DOCKABLE, false, true},  {DOCK_CMD_ABOVE_SESSION, false, false},
        {DOCK_CMD_HIDE_CAPTION, false, false},
    };
    for (const Case &c : docked) {
        const DockMenuItem *i = item(m, c.id);
        ASSERT_NE(i, nullptr) << c.id;
        EXPECT_EQ((i->state & MF_GRAYED) != 0, c.grayed) << c.id;
        EXPECT_EQ((i->state & MF_CHECKED) != 0, c.checked) << c.id;
    }
    EXPECT_EQ(item(m, DOCK_CMD_HIDE_CAPTION)->text, u"&Hide Caption");
    // Minimised in its site: restore on, minimise off.
    dock_pane_command(w, SPLIT_PIN_FAR, SPLIT_PIN_NEAR, SC_MINIMIZE);
    m = open(w);
    EXPECT_FALSE(item(m, SC_RESTORE)->state & MF_GRAYED);
    EXPECT_TRUE(item(m, SC_MINIMIZE)->state & MF_GRAYED);
    dock_pane_command(w, SPLIT_PIN_FAR, SPLIT_PIN_NEAR, SC_RESTORE);
    // A hidden caption offers to show it; the flags remove items.
    DockNode *n = dock_find(0x51);
    n->flags |= DF_CAPTION_HIDDEN;
    EXPECT_EQ(item(open(w), DOCK_CMD_HIDE_CAPTION)->text, u"S&how Caption");
    n->flags = (n->flags & ~DF_CAPTION_HIDDEN) | DF_NO_HIDE_CAPTION | DF_NO_ABOVE_SESSION;
    m = open(w);
    EXPECT_EQ(item(m, DOCK_CMD_HIDE_CAPTION), nullptr);
    EXPECT_EQ(item(m, DOCK_CMD_ABOVE_SESSION), nullptr);
    n->flags &= ~(DF_NO_HIDE_CAPTION | DF_NO_ABOVE_SESSION);
    // An MDI child has no caption item even when its flags allow one.
    n->flags |= DF_MDI_CHILD;
    EXPECT_EQ(item(open(w), DOCK_CMD_HIDE_CAPTION), nullptr);
    n->flags &= ~DF_MDI_CHILD;
    // Floating: undock and the caption item grey, the pane commands as the menu has them.
    QwHwnd f = dock_show(0, 0x51, nullptr);
    ASSERT_NE(f, 0u);
    m = open(f);
    for (int64_t id : {DOCK_CMD_UNDOCK, DOCK_CMD_HIDE_CAPTION}) EXPECT_TRUE(item(m, id)->state & MF_GRAYED) << id;
    for (int64_t id : {SC_RESTORE, SC_MINIMIZE, SC_MAXIMIZE}) EXPECT_FALSE(item(m, id)->state & MF_GRAYED) << id;
    // No menu at all with DF_NO_MENU.
    n->flags |= DF_NO_MENU;
    dock_menu_seen.clear();
    EXPECT_TRUE(open(f).empty());
    // The system menu carries the items from "&UnDock" on, once.
    QwMenu sys = qw_get_system_menu(f, false);
    int count = qw_get_menu_item_count(sys);
    EXPECT_EQ(qw_send(f, DOCK_MSG_APPEND_ITEMS, sys, 0), 0) << "appended when it was shown";
    EXPECT_EQ(qw_get_menu_item_id(sys, count - 4), DOCK_CMD_UNDOCK);
    qw_send(f, DOCK_MSG_REMOVE_ITEMS, sys, 5);
    EXPECT_EQ(qw_get_menu_item_count(sys), count - 5);
    EXPECT_EQ(qw_send(f, DOCK_MSG_APPEND_ITEMS, sys, 0), 5);
    qw_destroy_window(f);
    qw_destroy_window(h);
}

TEST_F(DockMenuTest, CommandsActOnTheWindow) {
    DockNode *n = dock_find(0x51);
    // A command while another of the same window runs is refused.
    wprop_set(w, DOCK_PROP_SYSCOMMAND, 1);
    qw_send(w, WM_COMMAND, DOCK_CMD_DOCKABLE, 0);
    EXPECT_TRUE(n->flags & DF_DOCKABLE);
    wprop_remove(w, DOCK_PROP_SYSCOMMAND);
    // Dockable: toggled, with the reminder once; after its do-not-show choice it stays silent.
    qwt_answer(IDOK, MSGBOX_CHECK_ID);
    qw_send(w, WM_COMMAND, DOCK_CMD_DOCKABLE, 0);
    EXPECT_FALSE(n->flags & DF_DOCKABLE);
    EXPECT_EQ(qwt_answers_left(), 0u) << "the reminder was shown";
    qwt_answer(IDOK);
    qw_send(w, WM_COMMAND, DOCK_CMD_DOCKABLE, 0);
    EXPECT_TRUE(n->flags & DF_DOCKABLE);
    EXPECT_EQ(qwt_answers_left(), 1u) << "and then not again";
    EXPECT_EQ(wprop_get(w, DOCK_PROP_SYSCOMMAND), 0u) << "no marker is left";
    // Hide Caption: the bar goes and comes back.
    QwRect c;
    qw_get_client_rect(w, &c);
    int32_t with_bar = c.bottom;
    qw_send(w, WM_COMMAND, DOCK_CMD_HIDE_CAPTION, 0);
    EXPECT_TRUE(n->flags & DF_CAPTION_HIDDEN);
    qw_get_client_rect(w, &c);
    EXPECT_EQ(c.bottom, with_bar + qw_get_system_metrics(SM_CYCAPTION));
    EXPECT_TRUE(dock_caption_tips(w).empty());
    qw_send(w, WM_COMMAND, DOCK_CMD_HIDE_CAPTION, 0);
    EXPECT_FALSE(n->flags & DF_CAPTION_HIDDEN);
    // Minimise as a system command acts on the pane.
    qw_send(w, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    bool found = false;
    EXPECT_NE(dock_pane_state(w, &found) & SPLIT_PINS, 0u);
    qw_send(w, WM_SYSCOMMAND, SC_RESTORE, 0);
    // UnDock floats it.
    qw_send(w, WM_COMMAND, DOCK_CMD_UNDOCK, 0);
    EXPECT_FALSE(n->flags & DF_DOCKED);
    QwHwnd f = dock_window_of(n);
    ASSERT_NE(f, 0u);
    EXPECT_FALSE(is_child_window(f));
    // Above Session on a floating window: shown again, owned by the session form.
    QwHwnd session = qw_create_window(0, u"DockTest", u"Session", 0, 0, 0, 100, 100, 0, 0, 0);
    dock_session_form = session;
    size_t made = dock_made.size();
    qw_send(f, WM_COMMAND, DOCK_CMD_ABOVE_SESSION, 0);
    EXPECT_EQ(qwt_answers_left(), 1u) << "the same reminder, silent too";
    EXPECT_EQ(dock_made.size(), made + 1);
    QwHwnd g = dock_window_of(n);
    EXPECT_NE(g, f);
    EXPECT_EQ(qw_get_owner(g), session);
    EXPECT_TRUE(dock_node_of(g)->flags & DF_ABOVE_SESSION);
    qw_destroy_window(g);
    qw_destroy_window(session);
    qw_destroy_window(h);
}

TEST_F(DockMenuTest, TheHooksTellTheChainsAndCtrlTabMovesBetweenPanes) {
    dock_caption_init();
    QwHwnd h2 = host(300, 200);
    QwHwnd b = 0;
    dock_register_kind(&b, u"B", dock_test_create, 0x52, 0x7E, DOCK_SIDE_LEFT);
    ASSERT_NE(dock_show(h2, 0x52, nullptr), 0u);
    qw_set_focus(w);
    dock_seen.clear();
    qw_set_focus(b);
    std::vector<std::pair<QwHwnd, uint64_t>> told;
    for (const DockSeen &s : dock_seen)
        if (s.msg == DOCK_MSG_ACTIVATION) told.push_back({s.window, s.wp});
    EXPECT_EQ(told, (std::vector<std::pair<QwHwnd, uint64_t>>{{w, 0}, {h, 0}, {b, 1}, {h2, 1}}));
    dock_mdi_creating = true;
    dock_seen.clear();
    qw_set_focus(w);
    EXPECT_EQ(dock_count(DOCK_MSG_ACTIVATION), 0u) << "not while the editor's client makes a child";
    dock_mdi_creating = false;
    // While a property sheet is made no window is activated.
    QwHwnd top = qw_create_window(0, u"DockTest", u"Top", WS_VISIBLE, 0, 0, 50, 50, 0, 0, 0);
    qw_set_active_window(h);
    gui_property_sheet_busy = 1;
    qw_set_active_window(top);
    gui_property_sheet_busy = 0;
    EXPECT_EQ(qw_get_active_window(), h);
    qw_set_active_window(top);
    EXPECT_EQ(qw_get_active_window(), top);
    qw_destroy_window(top);
    // Ctrl+Tab: one pane in the site, the key is passed on; two, the focus moves.
    qwt_set_key_state(VK_CONTROL, (int16_t)0x8000);
    qw_set_focus(b);
    dock_seen.clear();
    qw_input_key(0, true, 9, 0);
    qwt_pump();
    EXPECT_EQ(dock_count(WM_KEYDOWN, b), 1u);
    EXPECT_EQ(qw_get_focus(), b);
    QwHwnd c = 0;
    dock_register_kind(&c, u"C", dock_test_create, 0x53, 0x7E, DOCK_SIDE_RIGHT);
    ASSERT_NE(dock_show(h2, 0x53, nullptr), 0u);
    qw_set_focus(b);
    dock_seen.clear();
    qw_input_key(0, true, 9, 0);
    qwt_pump();
    EXPECT_EQ(dock_count(WM_KEYDOWN), 0u) << "the key was taken";
    EXPECT_EQ(qw_get_focus(), c);
    qwt_set_key_state(VK_CONTROL, 0);
    dock_caption_done();
    qw_destroy_window(h2);
    qw_destroy_window(h);
}

TEST_F(DockMenuTest, TheWindowListNamesTheDockedWindows) {
    QwHwnd b = 0, c = 0;
    qw_set_window_text(w, u"Alpha");
    dock_register_kind(&b, u"B", dock_test_create, 0x52, 0x7E, DOCK_SIDE_LEFT);
    ASSERT_NE(dock_show(h, 0x52, nullptr), 0u);
    qw_set_window_text(b, u"Beta");
    dock_host_attach(b, 2, 0xFFFFFFFFu, 0, 0, 0);
    dock_register_kind(&c, u"C", dock_test_create, 0x53, 0x7E, DOCK_SIDE_TOP);
    ASSERT_NE(dock_show(b, 0x53, nullptr), 0u);
    qw_set_window_text(c, u"Gamma");
    qw_set_focus(w);
    auto position = [](uint32_t id) {
        int n = 0;
        for (DockNode *k = dock_kinds(); k && k->dock_id != id; k = k->next) n++;
        return n;
    };
    QwMenu menu = qw_create_menu();
    qw_append_menu(menu, MF_STRING, 1, u"Existing");
    for (int round = 0; round < 2; round++) {  // built again, nothing doubles
        dock_window_menu(h, menu);
        std::vector<std::u16string> texts;
        for (int i = 0; i < qw_get_menu_item_count(menu); i++) {
            char16_t t[64] = {};
            qw_get_menu_string(menu, (uint32_t)i, t, 64, MF_BYPOSITION);
            texts.push_back(t);
        }
        ASSERT_EQ(texts.size(), 4u) << round;
        EXPECT_EQ(texts[0], u"Existing");
        EXPECT_EQ(qw_get_menu_item_id(menu, 1), DOCK_WINDOW_LIST_ID) << "the list's separator";
        // In z-order: Beta (with a docked child, a popup) above Alpha.
        int alpha = texts[2] == u"Alpha" ? 2 : 3, beta = 5 - alpha;
        EXPECT_EQ(texts[beta], u"Beta");
        QwMenu sub = qw_get_sub_menu(menu, beta);
        ASSERT_NE(sub, 0u);
        EXPECT_EQ(qw_get_menu_item_id(sub, 0), DOCK_WINDOW_LIST_ID + position(0x53));
        EXPECT_EQ(qw_get_menu_item_id(menu, alpha), DOCK_WINDOW_LIST_ID + position(0x51));
        EXPECT_TRUE(qw_get_menu_state(menu, (uint32_t)alpha, MF_BYPOSITION) & MF_CHECKED) << "it holds the focus";
    }
    // A window with no docked children: the separator goes again.
    QwMenu empty = qw_create_menu();
    qw_append_menu(empty, MF_STRING, 1, u"Existing");
    dock_window_menu(c, empty);
    EXPECT_EQ(qw_get_menu_item_count(empty), 1);
    qw_destroy_menu(empty);
    qw_destroy_menu(menu);
    qw_destroy_window(h);
}

TEST_F(DockMenuTest, TheHostRoutesItsMenuToTheFocusedPane) {
    QwMenu bar = qw_create_menu();
    qw_append_menu(bar, MF_STRING, 100, u"&Item");
    qw_send(h, DOCK_MSG_MENU, bar, 0);
    qw_send(w, DOCK_MSG_MENU, bar, 0);  // the pane's menu is the host's bar
    qw_set_window_text(w, u"Alpha");
    qw_set_focus(w);
    dock_seen.clear();
    qw_send(h, WM_COMMAND, 100, 0);
    EXPECT_EQ(dock_count(WM_COMMAND, w), 1u) << "a command below 0x6000 goes to the pane";
    // "=" with no item: the docker menu of the pane, at its top-left corner.
    dock_menu_seen.clear();
    qw_send(h, WM_MENUCHAR, u'=', 0);
    EXPECT_FALSE(dock_menu_seen.empty());
    // Leaving the application: the focus chain hears it lost the activation.
    dock_seen.clear();
    qw_send(h, WM_ACTIVATEAPP, 0, 0);
    EXPECT_EQ(dock_count(DOCK_MSG_ACTIVATION, w), 1u);
    EXPECT_EQ(dock_seen.empty() ? 1u : dock_seen[0].wp, 0u);
    // The window list's owner-drawn item: measured from its window's caption, drawn 20 in.
    QwMeasureItem mi{ODT_MENU, 0, DOCK_WINDOW_LIST_ID + 1, 0, 0, (uint64_t)w};
    EXPECT_EQ(qw_send(h, WM_MEASUREITEM, 0, (int64_t)(intptr_t)&mi), 1);
    EXPECT_GT(mi.item_width, 24u);
    EXPECT_GT(mi.item_height, 0u);
    QwtestCanvas c = qwtest_memdc(200, 30);
    QwDrawItem di{ODT_MENU, 0, DOCK_WINDOW_LIST_ID + 1, ODA_DRAWENTIRE, ODS_CHECKED, 0, c.dc, {0, 0, 200, 24}, (uint64_t)w};
    EXPECT_EQ(qw_send(h, WM_DRAWITEM, 0, (int64_t)(intptr_t)&di), 1);
    bool text = false, check = false;
    for (const QwDraw &d : qwt_dc_records(c.dc)) {
        if (d.kind == QW_DRAW_TEXT && d.text == u"Alpha") text = d.box.left >= 20;
        if (d.kind == QW_DRAW_IMAGE) check = true;
    }
    EXPECT_TRUE(text);
    EXPECT_TRUE(check) << "the check mark of the window holding the focus";
    qwtest_memdc_end(c);
    qw_destroy_menu(bar);
    qw_destroy_window(h);
}

TEST_F(DockMenuTest, TheButtonsShowTheirGlyphs) {
    // From the strip of the resource library: each button's glyph by the pane's state.
    auto glyphs = [&] {
        qw_send(w, DOCK_MSG_REPAINT, 0, 0);
        std::vector<int32_t> from;
        QwRect bar = dock_caption_rect(w, dock_find(0x51));
        for (const QwDraw &d : qw_display_list(w))
            if (d.kind == QW_DRAW_IMAGE && d.box.top >= bar.top && d.box.bottom <= bar.bottom) from.push_back(d.from.left);
        return std::vector<int32_t>(from.end() - std::min<size_t>(from.size(), 3), from.end());
    };
    int32_t gw = qw_is_themed() ? 14 : 13;
    bool found = false;
    uint32_t state = dock_pane_state(w, &found);
    ASSERT_TRUE(found);
    auto at = [&](int kind, uint32_t st) { return dock_glyph_index(dock_button_shown(kind, st), st) * gw; };
    EXPECT_EQ(glyphs(), (std::vector<int32_t>{at(DOCK_BUTTON_CLOSE, state), at(DOCK_BUTTON_MAXIMIZE, state),
                                              at(DOCK_BUTTON_MINIMIZE, state)}));
    qw_send(w, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    state = dock_pane_state(w, &found);
    ASSERT_EQ(dock_button_shown(DOCK_BUTTON_MINIMIZE, state), DOCK_BUTTON_RESTORE);
    EXPECT_EQ(glyphs().back(), at(DOCK_BUTTON_MINIMIZE, state)) << "the restore glyph";
    qw_destroy_window(h);
}

TEST_F(DockDragTest, CancelModeEndsTheDragAndLeavesNothingBehind) {
    qwt_composition = true;
    int64_t proc = qw_get_window_long(a, GWL_WNDPROC);
    move(a, {grab.x - 100, grab.y - 100});
    qw_post(a, WM_CANCELMODE, 0, 0);
    move(a, {grab.x - 150, grab.y - 100});
    dock_seen.clear();
    dock_drag_loop(a, 0x51, 5);
    EXPECT_EQ(dock_count(DOCK_MSG_CANCELLED, a), 1u);
    EXPECT_EQ(dock_count(DOCK_MSG_MOVED, a), 0u);
    EXPECT_EQ(qw_get_capture(), 0u);
    EXPECT_EQ(dock_screen_window(), 0u);
    EXPECT_EQ(qw_get_window_long(a, GWL_WNDPROC), proc) << "the drag's subclass is gone";
    EXPECT_EQ(qw_keyboard_hook_call(27, 0), 0) << "and its keyboard hook";
    qwt_pump();  // the move queued after the cancel
    QwRect r;
    qw_get_window_rect(a, &r);
    EXPECT_EQ(dock_rect_text(r), dock_rect_text(start));
    qw_destroy_window(a);
    qw_destroy_window(h);
}

TEST_F(DockMenuTest, TheMenuOpensFromTheCaptionAndTheContextMenu) {
    QwHwnd inner = qw_create_window(0, u"DockTest", u"Inner", WS_CHILD | WS_VISIBLE, 0, 0, 20, 20, w, 0, 0);
    QwHwnd nested = qw_create_window(0, u"DockTest", u"Nested", WS_CHILD | WS_VISIBLE, 0, 0, 20, 20, w, 0, 0);
    dock_register(nested, dock_test_create, 0x77, 0x7E);
    struct Case {
        uint32_t msg;
        uint64_t wp;
        bool opens;
    } cases[] = {
        {WM_NCRBUTTONDOWN, HTCAPTION, true},
        {WM_CONTEXTMENU, inner, true},  // from a plain child: this window's menu
        {WM_CONTEXTMENU, nested, false},  // a child with a node of its own has its own
        {DOCK_MSG_CONTEXT, w, true},
        {DOCK_MSG_CONTEXT_2, nested, false},
    };
    for (const Case &c : cases) {
        dock_menu_seen.clear();
        qw_send(w, c.msg, c.wp, 0);
        EXPECT_EQ(!dock_menu_seen.empty(), c.opens) << c.msg << " " << c.wp;
    }
    // A double click on the caption maximises the pane, and the next restores it.
    bool found = false;
    qw_send(w, WM_NCLBUTTONDBLCLK, HTCAPTION, 0);
    uint32_t state = dock_pane_state(w, &found);
    EXPECT_EQ(dock_button_shown(DOCK_BUTTON_MAXIMIZE, state), DOCK_BUTTON_RESTORE);
    qw_send(w, WM_NCLBUTTONDBLCLK, HTCAPTION, 0);
    EXPECT_EQ(dock_pane_state(w, &found) & SPLIT_PINS, 0u);
    qw_destroy_window(h);
}

}  // namespace
