// The debugger's windows: the Threads list and its commands, the SIstack tree, the Debugger's
// tracer with one tab per thread, and the refreshes that keep them in line with the threads,
// all with APL threads started by APL lines in the IDE harness.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "config.h"
#include "configsandbox.h"
#include "core/parseint.h"
#include "host/controls/comctl.h"
#include "host/window/dialogbox.h"
#include "host/window/msgloop.h"
#include "editor/tsmcolumn.h"
#include "ide/classes.h"
#include "ide/debugger.h"
#include "ide/idecommand.h"
#include "ide/traceform/formopen.h"
#include "app.h"
#include "editor/lifecycle.h"
#include "editor/wintable.h"
#include "host/window/dialogs.h"
#include "ide/dockcaption.h"
#include "ide/dockhost.h"
#include "ide/docknode.h"
#include "ide/edframe.h"
#include "ide/ideoptions.h"
#include "ide/idewindows.h"
#include "host/window/cursor.h"
#include "host/window/input.h"
#include "host/window/qwin_test.h"
#include "ide/sessionwnd.h"
#include "session/winhelp.h"
#include "host/system/resource.h"
#include "host/draw/gdi.h"
#include "ide/sistack.h"
#include "ide/threadswnd.h"
#include "ide/tokenpool.h"
#include "ide/toolbar.h"
#include "ide/traceform.h"
#include "core/dfn/dfn.h"
#include "core/si.h"
#include "host/window/classes.h"
#include "ideharness.h"
#include "names/events.h"
#include "session/dlgsub.h"
#include "threads/thread_debug.h"
#include "threads/thread_table.h"
#include "testpaths.h"
#include "wintabletest.h"

namespace {

const DockCreate FLOATING{0, 0, 400, 200, 0, WS_OVERLAPPED};

std::u16string window_text(QwHwnd h) {
    char16_t text[256] = {};
    qw_get_window_text(h, text, 256);
    return text;
}

std::u16string list_text(QwHwnd list, int row, int column) {
    char16_t text[256] = {};
    QwLvItem get{};
    get.sub_item = column;
    get.text = text;
    get.text_max = 256;
    qw_send(list, LVM_GETITEMTEXTW, (uint64_t)row, (int64_t)(intptr_t)&get);
    return text;
}

int64_t list_thread(QwHwnd list, int row) {
    QwLvItem item{};
    item.mask = LVIF_PARAM;
    item.item = row;
    qw_send(list, LVM_GETITEMW, 0, (int64_t)(intptr_t)&item);
    return item.param;
}

std::vector<int64_t> list_threads(QwHwnd list) {
    std::vector<int64_t> t;
    for (int i = 0; i < (int)qw_send(list, LVM_GETITEMCOUNT, 0, 0); i++) t.push_back(list_thread(list, i));
    return t;
}

void select_row(QwHwnd list, int row) {
    QwLvItem state{};
    state.state = LVIS_SELECTED;
    state.state_mask = LVIS_SELECTED;
    qw_send(list, LVM_SETITEMSTATE, (uint64_t)row, (int64_t)(intptr_t)&state);
}

std::vector<std::u16string> tree_texts(QwHwnd tree) {
    std::vector<std::u16string> texts;
    for (QwTreeItem t = (QwTreeItem)qw_send(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0); t;
         t = (QwTreeItem)qw_send(tree, TVM_GETNEXTITEM, TVGN_NEXT, (int64_t)t)) {
        char16_t text[512] = {};
        QwTvItem item{};
        item.mask = TVIF_TEXT;
        item.item = t;
        item.text = text;
        item.text_max = 512;
        qw_send(tree, TVM_GETITEMW, 0, (int64_t)(intptr_t)&item);
        texts.push_back(text);
    }
    return texts;
}

uint32_t started_thread(const std::u16string &line) {
    HarnessRun r = ideharness_run({u"t←" + line, u"t"});
    return (uint32_t)std::stoul(r.output);
}

// A form in the tracer made in the thread given (forms belong to the thread they were made in).
QwHwnd form_of_thread(QwHwnd tracer, uint32_t thread) {
    uint32_t back = thread_activate(thread);
    QwHwnd form = qw_create_window(0, trace_form_class(), u"", WS_CHILD | WS_VISIBLE, 0, 0, 100, 100, tracer, 0, -1);
    thread_activate(back);
    return form;
}

std::vector<int64_t> tab_threads(QwHwnd tabs) {
    std::vector<int64_t> t;
    for (int i = 0; i < (int)qw_send(tabs, TCM_GETITEMCOUNT, 0, 0); i++) {
        QwTcItem item{};
        item.mask = TCIF_PARAM;
        qw_send(tabs, TCM_GETITEMW, (uint64_t)i, (int64_t)(intptr_t)&item);
        t.push_back(item.param);
    }
    return t;
}

std::u16string tab_text(QwHwnd tabs, int i) {
    char16_t text[64] = {};
    QwTcItem item{};
    item.mask = TCIF_TEXT;
    item.text = text;
    item.text_max = 64;
    qw_send(tabs, TCM_GETITEMW, (uint64_t)i, (int64_t)(intptr_t)&item);
    return text;
}

std::vector<int32_t> focus_masks;

bool shown(QwHwnd h) { return qw_get_window_long(h, GWL_STYLE) & WS_VISIBLE; }

std::u16string num(uint32_t n) {
    std::string s = std::to_string(n);
    return std::u16string(s.begin(), s.end());
}

}  // namespace

// The Threads list: its columns, one row per thread in thread-number order with the thread's
// location, state, run flag and the tokens it waits for; an ended thread reads "Terminated"
// until the next refresh takes its row away.
TEST(DebuggerWindows, TheThreadsListFollowsTheThreads) {
    ideharness_begin();
    ideharness_run({u"⎕FX 'r←wait x' 'r←⎕TGET x'"});
    uint32_t a = started_thread(u"wait&1 2");
    uint32_t b = started_thread(u"{⎕TGET ⍵}&3");
    QwHwnd h = threads_create(DOCK_ID_THREADS, &FLOATING);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(threads_window, h);
    EXPECT_EQ(window_text(h), u"Threads");
    ASSERT_NE(dlg_record(h), nullptr);
    EXPECT_EQ(std::u16string(dlg_record(h)->name), u"Threads");
    QwHwnd list = qw_get_dlg_item(h, THREADS_LIST_ID);
    ASSERT_NE(list, 0u);
    const char16_t *titles[] = {u"Tid", u"Location", u"State", u"Flags", u"Treq"};
    const int widths[] = {75, 150, 75, 75, 75};
    for (int i = 0; i < THREADS_COLUMNS; i++) {
        char16_t title[32] = {};
        QwLvColumn col{};
        col.mask = LVCF_TEXT | LVCF_WIDTH;
        col.text = title;
        col.text_max = 32;
        qw_send(list, LVM_GETCOLUMNW, (uint64_t)i, (int64_t)(intptr_t)&col);
        EXPECT_EQ(std::u16string(title), titles[i]);
        EXPECT_EQ(col.cx, widths[i]);
    }
    ASSERT_EQ(list_threads(list), (std::vector<int64_t>{0, a, b}));
    EXPECT_EQ(list_text(list, 0, 0), u"Tid:0");
    EXPECT_EQ(list_text(list, 0, 2), u"Session");
    EXPECT_EQ(list_text(list, 0, 3), u"Normal");
    EXPECT_EQ(list_text(list, 0, 4), u"");
    EXPECT_EQ(list_text(list, 1, 0), u"Tid:" + num(a));
    EXPECT_EQ(list_text(list, 1, 1), u" wait[1] r←⎕TGET x");
    EXPECT_EQ(list_text(list, 1, 2), std::u16string(thread_state_text(a)));
    EXPECT_EQ(list_text(list, 1, 4), u"1,2");
    EXPECT_EQ(list_text(list, 2, 4), u"3");

    // Thread b ends: its row stays, "Terminated", until the next refresh (every ready makes one:
    // held off here).
    auto kept = threads_debugger_hook;
    threads_debugger_hook = nullptr;
    ideharness_run({u"⎕TPUT 3", u"⎕TSYNC " + num(b)});
    threads_debugger_hook = kept;
    select_row(list, 2);
    qw_send(h, WM_COMMAND, TC_SELECTED, 0);
    EXPECT_EQ(list_text(list, 2, 3), u"Terminated");
    EXPECT_EQ(list_threads(list).size(), 3u);
    threads_refresh();
    EXPECT_EQ(list_threads(list), (std::vector<int64_t>{0, a}));

    ideharness_run({u"⎕TPUT 1 2", u"⎕TSYNC t"});
    qw_destroy_window(h);
    EXPECT_EQ(threads_window, 0u);
    EXPECT_EQ(thread_switched_hook, nullptr);
    ideharness_end();
}

// Each debugger window and the editor's frame show their own icons (by number from the session's
// tool images), small and big, in their caption bars when they float.
TEST(DebuggerWindows, EachWindowHasItsIcons) {
    ideharness_begin();
    ASSERT_EQ(resource_open(TEST_QUORVA_EXE), RES_BOUND);
    ide_load_toolbar_icons();
    const struct { QwHwnd (*create)(uint32_t, const DockCreate *); uint32_t dock; int icon; } windows[] = {
        {debugger_create, DOCK_ID_DEBUGGER, 24}, {sistack_create, DOCK_ID_SISTACK, 22},
        {threads_create, DOCK_ID_THREADS, 21}, {tpool_create, DOCK_ID_TOKEN_POOL, 23}, {edframe_create, DOCK_ID_EDITOR, 16}};
    for (const auto &w : windows) {
        QwHwnd h = w.create(w.dock, &FLOATING);
        ASSERT_NE(h, 0u) << w.icon;
        ASSERT_NE(ide_icons_small[w.icon], 0u);
        EXPECT_EQ(qw_send(h, WM_GETICON, ICON_SMALL, 0), (int64_t)ide_icons_small[w.icon]) << w.icon;
        EXPECT_EQ(qw_send(h, WM_GETICON, ICON_BIG, 0), (int64_t)ide_icons_big[w.icon]) << w.icon;
        EXPECT_EQ(qw_window_icon(h, false), (uint64_t)ide_icons_small[w.icon]);
        qw_destroy_window(h);
    }
    resource_open("/proc/self/exe");
    ideharness_end();
}

// The commands of the Threads list on the selected thread.
TEST(DebuggerWindows, TheThreadsCommands) {
    ConfigSandbox sandbox;
    ASSERT_TRUE(config_sandbox_begin(&sandbox, "threads", nullptr));
    config_store_reset();
    ideharness_begin();
    int32_t kept_flags = ide_options.thread_flags;
    ide_options.thread_flags = 0;
    uint32_t a = started_thread(u"{⎕TGET ⍵}&1");
    QwHwnd h = threads_create(DOCK_ID_THREADS, &FLOATING);
    QwHwnd list = qw_get_dlg_item(h, THREADS_LIST_ID);
    ASSERT_EQ(list_threads(list), (std::vector<int64_t>{0, a}));
    select_row(list, 1);
    EXPECT_EQ(threads_selected(), (int32_t)a);

    // 256 pauses and resumes; the Flags column follows.
    qw_send(h, WM_COMMAND, TC_PAUSE, 0);
    EXPECT_TRUE(thread_is_paused(a));
    EXPECT_EQ(list_text(list, 1, 3), u"Paused");
    qw_send(h, WM_COMMAND, TC_PAUSE, 0);
    EXPECT_FALSE(thread_is_paused(a));
    EXPECT_EQ(list_text(list, 1, 3), u"Normal");
    // The session thread is never paused.
    threads_command(TC_PAUSE, -1);
    EXPECT_FALSE(thread_is_paused(0));
    // 258 and 259: all at once.
    qw_send(h, WM_COMMAND, TC_PAUSE_ALL, 0);
    EXPECT_TRUE(thread_is_paused(a));
    EXPECT_EQ(list_text(list, 1, 3), u"Paused");
    qw_send(h, WM_COMMAND, TC_RESUME_ALL, 0);
    EXPECT_FALSE(thread_is_paused(a));
    // 262 and 263 toggle Threads\Flags and store it.
    qw_send(h, WM_COMMAND, TC_AUTO_REFRESH, 0);
    EXPECT_EQ(ide_options.thread_flags, THREADS_FLAG_REFRESH);
    EXPECT_EQ(config_read_int(u"Threads\\Flags", -1), THREADS_FLAG_REFRESH);
    qw_send(h, WM_COMMAND, TC_PAUSE_ON_FOCUS, 0);
    EXPECT_EQ(ide_options.thread_flags, THREADS_FLAG_REFRESH | THREADS_FLAG_PAUSE_FOCUS);
    EXPECT_EQ(config_read_int(u"Threads\\Flags", -1), THREADS_FLAG_REFRESH | THREADS_FLAG_PAUSE_FOCUS);
    qw_send(h, WM_COMMAND, TC_AUTO_REFRESH, 0);
    qw_send(h, WM_COMMAND, TC_PAUSE_ON_FOCUS, 0);
    EXPECT_EQ(ide_options.thread_flags, 0);
    // 266: the thread's flag 0x40.
    qw_send(h, WM_COMMAND, TC_HOLD_FLAG, 0);
    EXPECT_TRUE(thread_by_number(a)[TR_FLAGS] & TF_HOLD_INTERRUPT);
    qw_send(h, WM_COMMAND, TC_HOLD_FLAG, 0);
    EXPECT_FALSE(thread_by_number(a)[TR_FLAGS] & TF_HOLD_INTERRUPT);
    // A thread that no longer exists: nothing.
    EXPECT_EQ(threads_command(TC_PAUSE, 999), 1);
    EXPECT_EQ(threads_command(TC_HOLD_FLAG, 999), 1);
    EXPECT_EQ(threads_command(999, (int32_t)a), 0);

    // The menu: checks by the flags and the windows, greyed without a selection.
    QwMenu menu = qw_create_menu();
    for (uint32_t id : {256u, 257u, 261u, 262u, 263u, 266u, 16494u, 16496u}) qw_append_menu(menu, 0, id, u"x");
    ide_options.thread_flags = THREADS_FLAG_PAUSE_FOCUS;
    debugger_menu_state(0, menu);
    EXPECT_EQ(qw_get_menu_state(menu, 263, MF_BYCOMMAND) & MF_CHECKED, MF_CHECKED);
    EXPECT_EQ(qw_get_menu_state(menu, 262, MF_BYCOMMAND) & MF_CHECKED, 0u);
    EXPECT_EQ(qw_get_menu_state(menu, 16496, MF_BYCOMMAND) & MF_CHECKED, MF_CHECKED);
    EXPECT_EQ(qw_get_menu_state(menu, 16494, MF_BYCOMMAND) & MF_CHECKED, 0u);
    EXPECT_EQ(qw_get_menu_state(menu, 256, MF_BYCOMMAND) & MF_GRAYED, 0u);
    select_row(list, -1);
    QwLvItem none{};
    none.state_mask = LVIS_SELECTED;
    qw_send(list, LVM_SETITEMSTATE, (uint64_t)-1, (int64_t)(intptr_t)&none);
    debugger_menu_state(0, menu);
    for (uint32_t id : {256u, 257u, 261u, 266u}) EXPECT_EQ(qw_get_menu_state(menu, id, MF_BYCOMMAND) & MF_GRAYED, MF_GRAYED);
    EXPECT_EQ(qw_get_menu_state(menu, 262, MF_BYCOMMAND) & MF_GRAYED, 0u);
    qw_destroy_menu(menu);

    ideharness_run({u"⎕TPUT 1", u"⎕TSYNC t"});
    qw_destroy_window(h);
    ide_options.thread_flags = kept_flags;
    ideharness_end();
    config_store_reset();
    config_sandbox_end(&sandbox);
}

// The SIstack tree lists the focus thread's levels; an unchanged listing leaves the tree's items
// alone; 256 levels or more are not listed.
TEST(DebuggerWindows, TheSIstackTree) {
    ideharness_begin();
    ideharness_run({u"⎕FX 'r←g x' 'r←÷x'", u"g 0"});
    QwHwnd h = sistack_create(DOCK_ID_SISTACK, &FLOATING);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(sistack_window, h);
    QwHwnd tree = qw_get_dlg_item(h, SISTACK_TREE_ID);
    ASSERT_NE(tree, 0u);
    EXPECT_EQ(tree_texts(tree), (std::vector<std::u16string>{u"#.g[1]*r←÷x"}));
    EXPECT_EQ(window_text(h), u"SIstack (Tid: Tid:0)");
    QwTreeItem first = (QwTreeItem)qw_send(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0);
    EXPECT_EQ(sistack_refresh(0), 1);
    EXPECT_EQ((QwTreeItem)qw_send(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0), first);
    ideharness_run({u"g 0"});
    threads_focus_thread(DEBUGGER_REFRESH_SISTACK);
    EXPECT_EQ(tree_texts(tree), (std::vector<std::u16string>{u"#.g[1]*r←÷x", u"#.g[1]*r←÷x"}));
    // The pointer resting on the second item shows that level's line as its tip, placed over the
    // item one pixel up and left, wide enough for its text, kept on the monitor.
    QwHwnd tips = (QwHwnd)qw_send(tree, TVM_GETTOOLTIPS, 0, 0);
    ASSERT_NE(tips, 0u);
    EXPECT_TRUE(qw_get_window_long(tips, GWL_STYLE) & TTS_ALWAYSTIP);
    QwTreeItem second = (QwTreeItem)qw_send(tree, TVM_GETNEXTITEM, TVGN_NEXT, (int64_t)qw_send(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0));
    QwRect item{};
    memcpy(&item, &second, sizeof second);
    ASSERT_EQ(qw_send(tree, TVM_GETITEMRECT, 1, (int64_t)(intptr_t)&item), 1);
    qw_input_mouse(tree, WM_MOUSEMOVE, 0, item.left + 5, item.top + 4);
    qwt_pump();
    for (int t = 0; t < 12; t++) {
        qw_clock_advance(50);
        qwt_pump();
    }
    std::u16string tip_text;
    ASSERT_TRUE(qwt_tooltip_shown(tips, &tip_text));
    EXPECT_NE(tip_text.find(u"g[1]"), std::u16string::npos) << "the level's line";
    QwRect placed{};
    qw_get_window_rect(tips, &placed);
    QwPoint corner{item.left, item.top};
    qw_client_to_screen(tree, &corner);
    EXPECT_EQ(placed.left, corner.x - 1);
    EXPECT_EQ(placed.top, corner.y - 1);
    EXPECT_EQ(placed.bottom - placed.top, item.bottom - item.top + 1);
    EXPECT_GE(placed.right - placed.left, (int32_t)tip_text.size() * 7 + 10) << "its text and 10 pixels (the test font's 7 a character)";
    qw_send(tips, TTM_POP, 0, 0);
    ideharness_run({u"→", u"→"});
    ideharness_run({u"⎕FX 'r←down n' '→(n=0)/3' 'r←down n-1' 'r←÷0'",
                    u"down 300"});
    sistack_refresh(0);
    EXPECT_EQ(tree_texts(tree), (std::vector<std::u16string>{SISTACK_TOO_LARGE}));
    qw_destroy_window(h);
    EXPECT_EQ(sistack_window, 0u);
    EXPECT_EQ(sistack_refresh(0), 0);
    ideharness_end();
}

// A tracer's thread combo lists its thread's levels (without the root's "#.") with the
// tracer's own level selected.
TEST(DebuggerWindows, TheTracersThreadComboFollows) {
    ideharness_begin();
    ideharness_run({u"⎕FX 'r←g x' 'r←÷x'", u"⎕FX 'r←h x' 'r←g x'", u"h 0"});
    QwHwnd form = qw_create_window(0, u"STATIC", u"Tracer", WS_OVERLAPPED, 0, 0, 900, 300, 0, 0, 0);
    QwHwnd view = qw_create_window(0, u"STATIC", u"", WS_CHILD | WS_VISIBLE, 0, 40, 900, 260, form, 1, 0);
    int id = wintest_open(WINDOW_KIND_TRACER, (int32_t)(uint64_t)view);
    int32_t single = ide_options.single_trace;
    ide_options.single_trace = 1;
    QwHwnd bar = ide_toolbar_create(form, (uint64_t)view);
    ide_options.single_trace = single;
    QwHwnd box = bar ? qw_get_dlg_item(bar, IDE_THREAD_COMBO_ID) : 0;
    ASSERT_NE(box, 0u);
    threads_focus_thread(0);
    ASSERT_EQ(qw_send(box, CB_GETCOUNT, 0, 0), 2);
    char16_t text[64] = {};
    qw_send(box, CB_GETLBTEXT, 0, (int64_t)(intptr_t)text);
    EXPECT_EQ(std::u16string(text), u"g[1]*r←÷x");
    EXPECT_EQ(qw_send(box, CB_GETCURSEL, 0, 0), -1);
    // The window shows h's level (the second).
    Word *levels[2] = {nullptr, nullptr};
    int n = 0;
    for (Word *f = pi_top_frame(); f && n < 2; f = ws_is_block(f[3]) ? ws_ptr(f[3]) : nullptr)
        if (frame_class(f) == FC_FN) levels[n++] = f;
    ASSERT_EQ(n, 2);
    frame_set_window(levels[1], id);
    threads_focus_thread(0);
    EXPECT_EQ(qw_send(box, CB_GETCURSEL, 0, 0), 1);
    // Choosing a level makes the form's thread the debugger's focus.
    int32_t focus = debugger_focus;
    debugger_focus = -1;
    qw_send(box, CB_SETCURSEL, 0, 0);
    EXPECT_EQ(toolbar_command((uint64_t)view, IDE_THREAD_COMBO_ID, CBN_SELCHANGE), 1);
    EXPECT_EQ(debugger_focus, 0);
    debugger_focus = focus;
    frame_set_window(levels[1], 0);
    jwm_remove_row(jwm_row_of_id(id), 0, 0);
    qw_destroy_window(form);
    ideharness_run({u"→", u"→"});
    ideharness_end();
}

// The Debugger's tracer keeps one tab per thread with a form, in thread-number order, shown
// only when a thread other than 0 has one; the tab of a form that goes takes the selection to
// its neighbour and raises that form.
TEST(DebuggerWindows, TheTracerTabsFollowTheForms) {
    ideharness_begin();
    int32_t kept_single = ide_options.single_trace;
    ide_options.single_trace = 0;
    uint32_t a = started_thread(u"{⎕TGET ⍵}&1");
    uint32_t b = started_thread(u"{⎕TGET ⍵}&2");
    QwHwnd h = debugger_create(DOCK_ID_DEBUGGER, &FLOATING);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(ide_options.single_trace, 1);
    // [Debugger] with the Debugger there asks it to restore and focus itself: it stays.
    EXPECT_EQ(ide_command(0, 16494, 1), 1);
    EXPECT_EQ(debugger_window, h);
    EXPECT_TRUE(qw_is_window(h));
    EXPECT_EQ(window_text(h), u"Debugger");
    ASSERT_NE(dlg_record(h), nullptr);
    EXPECT_EQ(std::u16string(dlg_record(h)->name), u"Debugger");
    QwHwnd tracer = qw_get_dlg_item(h, DEBUGGER_TRACER_ID);
    ASSERT_NE(tracer, 0u);
    ASSERT_NE(dock_host_of(tracer), nullptr);
    EXPECT_EQ(dock_host_of(tracer)->host_id, TRACER_HOST_ID);
    EXPECT_EQ(dock_host_of(h)->client, tracer);
    QwHwnd tabs = debugger_tabs();
    ASSERT_NE(tabs, 0u);

    QwHwnd f0 = form_of_thread(tracer, 0);
    // A form's menu changing makes the Debugger offer its own menu to its frame, or take it.
    static QwMenu made;
    made = 0;
    QwMenu (*kept_load)(const char16_t *) = debugger_load_menu;
    debugger_load_menu = [](const char16_t *name) {
        made = std::u16string(name) == u"DebuggerMenu" ? qw_create_menu() : 0;
        return made;
    };
    debugger_menu = 0;
    qw_send(f0, TRACE_MENU_CHANGED, 0, 0);
    ASSERT_NE(made, 0u);
    QwHwnd frame = qw_get_parent(h);
    EXPECT_TRUE(qw_get_menu(h) == made || (frame && qw_get_menu(frame) == made));
    qw_send(f0, TRACE_MENU_CHANGED, 0, 0);
    EXPECT_EQ(debugger_menu, made) << "loaded once";
    debugger_load_menu = kept_load;
    EXPECT_EQ(tab_threads(tabs), (std::vector<int64_t>{0}));
    EXPECT_FALSE(shown(tabs));
    QwHwnd fb = form_of_thread(tracer, b);
    QwHwnd fa = form_of_thread(tracer, a);
    EXPECT_EQ(tab_threads(tabs), (std::vector<int64_t>{0, a, b}));
    EXPECT_TRUE(shown(tabs));
    EXPECT_EQ(tab_text(tabs, 0), u"Tid:0");
    EXPECT_EQ(qw_send(tabs, TCM_GETCURSEL, 0, 0), 1);  // the newest form's tab
    // The forms fill the display area below the tabs.
    QwRect area;
    qw_get_client_rect(tracer, &area);
    qw_send(tabs, TCM_ADJUSTRECT, 0, (int64_t)(intptr_t)&area);
    QwRect r;
    qw_get_client_rect(fa, &r);
    EXPECT_EQ(r.right - r.left, area.right - area.left);
    EXPECT_EQ(r.bottom - r.top, area.bottom - area.top);
    // A window of another thread's form is not the one to activate.
    EXPECT_TRUE(tracer_other_tab_selected(f0));
    EXPECT_FALSE(tracer_other_tab_selected(fa));

    // Dragging a tab drags its thread's form as the form's caption would, with that thread
    // running meanwhile; a press that does not drag only selects.
    static QwWndProc form_kept;
    static std::vector<uint32_t> asked_in;
    asked_in.clear();
    form_kept = (QwWndProc)(intptr_t)qw_set_window_long(fa, GWL_WNDPROC, (int64_t)(intptr_t)(QwWndProc)[](QwHwnd w, uint32_t m, uint64_t x, int64_t y) -> int64_t {
        if (m == DOCK_MSG_DRAG_TOKEN) asked_in.push_back(thread_current_tid());
        return qw_call_window_proc(form_kept, w, m, x, y);
    });
    ASSERT_NE(dock_register(fa, nullptr, 0x7123, DF_DOCKABLE), nullptr);
    QwRect tab_a{};
    qw_send(tabs, TCM_GETITEMRECT, 1, (int64_t)(intptr_t)&tab_a);
    auto client_lp = [](int32_t x, int32_t y) { return ((int64_t)(uint16_t)y << 16) | (uint16_t)x; };
    qw_post(tabs, WM_LBUTTONUP, 0, client_lp(tab_a.left + 3, tab_a.top + 3));
    qw_send(tabs, WM_LBUTTONDOWN, MK_LBUTTON, client_lp(tab_a.left + 3, tab_a.top + 3));
    EXPECT_TRUE(asked_in.empty()) << "a click is no drag";
    QwMsg up{};
    while (qw_peek(&up, 0, WM_LBUTTONUP, WM_LBUTTONUP, PM_REMOVE)) {}
    uint32_t running = thread_current_tid();
    qw_post(tabs, WM_MOUSEMOVE, MK_LBUTTON, client_lp(tab_a.left + 30, tab_a.top + 30));
    qw_post(fa, WM_LBUTTONUP, 0, client_lp(0, 0));
    qw_send(tabs, WM_LBUTTONDOWN, MK_LBUTTON, client_lp(tab_a.left + 3, tab_a.top + 3));
    EXPECT_EQ(asked_in, (std::vector<uint32_t>{a})) << "the form's drag with its thread running";
    EXPECT_EQ(thread_current_tid(), running) << "and the running thread put back";
    while (qw_peek(&up, 0, 0, 0, PM_REMOVE)) {}
    if (qw_is_window(fa) && qw_get_parent(fa) != tracer) qw_set_parent(fa, tracer);

    // Removing a tab that is not the last selects the tab that takes its place.
    qw_destroy_window(fa);
    EXPECT_EQ(tab_threads(tabs), (std::vector<int64_t>{0, b}));
    EXPECT_EQ(qw_send(tabs, TCM_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(qw_get_window(tracer, GW_CHILD), fb);
    EXPECT_EQ(debugger_focus, (int32_t)b);
    // Removing the last selects the one before it.
    qw_destroy_window(fb);
    EXPECT_EQ(tab_threads(tabs), (std::vector<int64_t>{0}));
    EXPECT_EQ(qw_send(tabs, TCM_GETCURSEL, 0, 0), 0);
    EXPECT_EQ(qw_get_window(tracer, GW_CHILD), f0);
    EXPECT_FALSE(shown(tabs));

    // A floating Debugger without forms goes.
    qw_destroy_window(f0);
    debugger_close_if_empty();
    EXPECT_EQ(debugger_window, 0u);

    // In ClassicMode single-trace mode is left alone.
    ide_options.single_trace = 0;
    ide_options.classic_mode = 1;
    h = debugger_create(DOCK_ID_DEBUGGER, &FLOATING);
    EXPECT_EQ(ide_options.single_trace, 0);
    EXPECT_EQ(debugger_tracer_container(1), 0u);
    ide_options.classic_mode = 0;
    qw_destroy_window(h);

    ide_options.single_trace = kept_single;
    ideharness_run({u"⎕TPUT 1 2"});
    ideharness_end();
}

// Refresh requests already queued join the first; every ready refreshes everything.
TEST(DebuggerWindows, QueuedRefreshesJoin) {
    ideharness_begin();
    QwHwnd h = debugger_create(DOCK_ID_DEBUGGER, &FLOATING);
    ASSERT_NE(h, 0u);
    auto kept = threads_debugger_hook;
    threads_debugger_hook = [](int32_t mask) { focus_masks.push_back(mask); };
    focus_masks.clear();
    qw_post(h, DEBUGGER_REFRESH, 0, DEBUGGER_REFRESH_THREADS);
    qw_post(h, DEBUGGER_REFRESH, 0, DEBUGGER_REFRESH_SISTACK);
    qw_post(h, DEBUGGER_REFRESH, 0, DEBUGGER_REFRESH_SISTACK);
    QwMsg m;
    while (qw_peek(&m, h, 0, 0, PM_REMOVE)) qw_dispatch(&m);
    EXPECT_EQ(focus_masks, std::vector<int32_t>{3});
    focus_masks.clear();
    debugger_on_event(EVT_READY);
    EXPECT_EQ(focus_masks, std::vector<int32_t>{7});
    threads_debugger_hook = kept;
    qw_destroy_window(h);
    ideharness_end();
}

// ---- The editor frame ----

namespace {

QwMenu edframe_test_menu(const char16_t *name) {
    QwMenu m = qw_create_menu();
    if (std::u16string(name) == u"WindowMenu") {
        QwMenu popup = qw_create_menu();
        qw_append_menu(popup, 0, EDFRAME_CASCADE, u"&Cascade");
        qw_append_menu(m, MF_POPUP, (uint64_t)popup, u"Window");
        return m;
    }
    // Three popups, the menu's name in the first.
    for (int i = 0; i < 3; i++) qw_append_menu(m, MF_POPUP, (uint64_t)qw_create_menu(), i ? u"x" : name);
    return m;
}

std::u16string menu_text(QwMenu m, int pos) {
    char16_t text[64] = {};
    qw_get_menu_string(m, (uint32_t)pos, text, 64, MF_BYPOSITION);
    return text;
}

QwHwnd mdi_form(QwHwnd client, const char16_t *caption, int x = CW_USEDEFAULT, int y = CW_USEDEFAULT) {
    QwMdiCreate cs{trace_form_class(), caption, 0, x, y, 200, 100, 0, 0};
    return (QwHwnd)qw_send(client, WM_MDICREATE, 0, (int64_t)(intptr_t)&cs);
}

int32_t edframe_answer;
int32_t edframe_confirm(int32_t) { return edframe_answer; }
std::vector<uint64_t> child_commands;
int64_t command_recorder(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    if (msg == WM_COMMAND) child_commands.push_back(wp);
    return trace_form_proc(h, msg, wp, lp);
}

}  // namespace

struct EditorFrame : ::testing::Test {
    ConfigSandbox sandbox;
    QwMenu (*kept_menu)(const char16_t *) = nullptr;
    int32_t (*kept_confirm)(int32_t) = nullptr;
    void SetUp() override {
        ASSERT_TRUE(config_sandbox_begin(&sandbox, "edframe", nullptr));
        config_store_reset();
        ideharness_begin();
        kept_menu = edframe_load_menu;
        edframe_load_menu = edframe_test_menu;
        kept_confirm = jwm_confirm_save_hook;
    }
    void TearDown() override {
        if (edframe_window) qw_destroy_window(edframe_window);
        if (edframe_client) qw_destroy_window(edframe_client);
        edframe_load_menu = kept_menu;
        jwm_confirm_save_hook = kept_confirm;
        ideharness_end();
        config_store_reset();
        config_sandbox_end(&sandbox);
    }
    QwHwnd frame() {
        DockCreate c{0, 0, 600, 400, 0, WS_OVERLAPPED};
        return edframe_create(DOCK_ID_EDITOR, &c);
    }
};

// The frame: its class, caption, menu with "&Window" at position 3 and its MDI client.
TEST_F(EditorFrame, TheFrameItsMenuAndItsClient) {
    QwHwnd h = frame();
    ASSERT_NE(h, 0u);
    EXPECT_EQ(edframe_window, h);
    char16_t cls[64] = {};
    qw_get_class_name(h, cls, 64);
    EXPECT_EQ(std::u16string(cls).rfind(u"QuorvaEditor", 0), 0u);
    EXPECT_NE(std::u16string(cls), u"QuorvaEditor");  // decorated
    EXPECT_EQ(window_text(h), u"Editor");
    ASSERT_NE(dlg_record(h), nullptr) << "the common dialog subclass keeps its place";
    EXPECT_EQ(std::u16string(dlg_record(h)->name), u"Editor");
    QwMenu menu = qw_get_menu(h);
    ASSERT_NE(menu, 0u);
    EXPECT_EQ(menu_text(menu, 0), u"#1201");
    EXPECT_EQ(menu_text(menu, 3), u"&Window");
    QwHwnd client = qw_get_dlg_item(h, EDFRAME_CLIENT_ID);
    ASSERT_NE(client, 0u);
    EXPECT_EQ(edframe_client, client);
    EXPECT_EQ(window_text(client), u"");
    ASSERT_NE(dock_host_of(client), nullptr);
    EXPECT_EQ((uint32_t)dock_host_of(client)->host_id, DOCK_ID_EDITOR);
    QwHwnd a = mdi_form(client, u"a");
    EXPECT_EQ(qw_get_window_long(a, GWL_ID), EDFRAME_FIRST_CHILD);
    // The window list goes into the "&Window" popup (the first child made lists itself).
    QwMenu window = qw_get_sub_menu(menu, 3);
    ASSERT_EQ(qw_get_menu_item_count(window), 3);
    EXPECT_EQ(menu_text(window, 2), u"&1 a");
    qw_destroy_window(h);
    EXPECT_EQ(edframe_window, 0u);
    EXPECT_EQ(edframe_client, 0u);

    // Editing only: menu 1211. Docked: the client alone, named.
    app_edit_only = 1;
    h = frame();
    EXPECT_EQ(menu_text(qw_get_menu(h), 0), u"#1211");
    app_edit_only = 0;
    qw_destroy_window(h);
    QwHwnd host = qw_create_window(0, u"STATIC", u"", WS_OVERLAPPED, 0, 0, 500, 300, 0, 0, 0);
    DockCreate d{0, 0, 500, 300, host, WS_CHILD};
    QwHwnd pane = edframe_create(DOCK_ID_EDITOR, &d);
    EXPECT_EQ(pane, edframe_client);
    EXPECT_EQ(qw_get_parent(pane), host);
    EXPECT_EQ(window_text(pane), u"Editor");
    EXPECT_EQ(edframe_window, 0u);
    qw_destroy_window(host);
}

// EditorState 3 brings the first form up maximised; closing a maximised form stores 3 again.
TEST_F(EditorFrame, TheMaximisedStateIsRemembered) {
    config_write_int(u"EditorState", SW_SHOWMAXIMIZED);
    QwHwnd h = frame();
    QwHwnd a = mdi_form(edframe_client, u"a");
    EXPECT_TRUE(qw_is_zoomed(a));
    QwHwnd b = mdi_form(edframe_client, u"b");  // after a maximised one: maximised too
    EXPECT_TRUE(qw_is_zoomed(b));
    config_write_int(u"EditorState", 1);
    qw_send(edframe_client, WM_MDIDESTROY, b, 0);
    EXPECT_EQ(config_read_int(u"EditorState", -1), SW_SHOWMAXIMIZED);
    qw_send(edframe_client, WM_MDIRESTORE, a, 0);
    qw_send(edframe_client, WM_MDIDESTROY, a, 0);
    EXPECT_EQ(config_read_int(u"EditorState", -1), SW_SHOWNORMAL);
    QwHwnd c = mdi_form(edframe_client, u"c");
    EXPECT_FALSE(qw_is_zoomed(c));
    EXPECT_EQ(edframe_active_show_state(edframe_client, 0), SW_SHOWNORMAL);
    // The last form gone, the frame goes.
    qw_send(edframe_client, WM_MDIDESTROY, c, 0);
    edframe_close_if_empty();
    EXPECT_EQ(edframe_window, 0u);
    (void)h;
}

// Closing the frame asks about an edited object's changes: Cancel keeps everything; No closes
// the forms and the frame.
TEST_F(EditorFrame, ClosingTheFrameAsksAboutChanges) {
    QwHwnd h = frame();
    QwHwnd a = mdi_form(edframe_client, u"a");
    int id = wintest_open(WINDOW_KIND_EDITOR, (int32_t)a, 1, 1);
    QwHwnd outside = qw_create_window(0, u"STATIC", u"", WS_OVERLAPPED, 0, 0, 10, 10, 0, 0, 0);
    int other = wintest_open(WINDOW_KIND_EDITOR, (int32_t)outside, 1, 1);
    EXPECT_TRUE(edframe_window_in_frame((int32_t)a, id));
    EXPECT_FALSE(edframe_window_in_frame((int32_t)outside, other));
    jwm_confirm_save_hook = edframe_confirm;
    edframe_answer = IDCANCEL;
    qw_send(h, WM_CLOSE, 0, 0);
    EXPECT_EQ(edframe_window, h);
    EXPECT_TRUE(qw_is_window(a));
    EXPECT_GE(jwm_row_of_id(id), 0);
    edframe_answer = IDNO;
    qw_send(h, WM_CLOSE, 0, 0);
    EXPECT_LT(jwm_row_of_id(id), 0);
    EXPECT_EQ(edframe_window, 0u);
    EXPECT_GE(jwm_row_of_id(other), 0);  // not in the frame: left alone
    qw_destroy_window(outside);
}

// The arranging commands reach the client; other ids below the children's go to the active
// child.
TEST_F(EditorFrame, CommandsReachTheClientAndTheActiveChild) {
    QwHwnd h = frame();
    QwHwnd a = mdi_form(edframe_client, u"a", 50, 60), b = mdi_form(edframe_client, u"b", 70, 10);
    QwRect client;
    qw_get_client_rect(edframe_client, &client);
    auto place = [](QwHwnd w) {
        QwPlacement p{};
        qw_get_window_placement(w, &p);
        return p.normal;
    };
    qw_send(h, WM_COMMAND, EDFRAME_TILE_VERTICAL, 0);
    EXPECT_EQ(place(b).right - place(b).left, client.right / 2);
    EXPECT_EQ(place(b).bottom - place(b).top, client.bottom);
    qw_send(h, WM_COMMAND, EDFRAME_TILE_HORIZONTAL, 0);
    EXPECT_EQ(place(b).right - place(b).left, client.right);
    EXPECT_EQ(place(b).bottom - place(b).top, client.bottom / 2);
    qw_send(h, WM_COMMAND, EDFRAME_CASCADE, 0);
    EXPECT_EQ(place(a).left, 0);
    EXPECT_EQ(place(b).left, 20);
    qw_send(a, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    qw_send(h, WM_COMMAND, EDFRAME_ARRANGE_ICONS, 0);
    EXPECT_EQ(place(a).left, 0);
    qw_show_window(a, SW_RESTORE);
    qw_set_window_long(b, GWL_WNDPROC, (int64_t)(uintptr_t)command_recorder);
    child_commands.clear();
    qw_send(edframe_client, WM_MDIACTIVATE, b, 0);
    qw_send(h, WM_COMMAND, 1234, 0);
    EXPECT_EQ(child_commands, std::vector<uint64_t>{1234});
    EXPECT_EQ(edframe_command(EDFRAME_FIRST_CHILD), 0);
    // The View menu's Trace, Stop and Monitor switch the mark kinds; no child hears them.
    child_commands.clear();
    uint32_t kinds = tsm_kinds();
    for (int32_t id : {TSM_CMD_TRACE, TSM_CMD_STOP, TSM_CMD_MONITOR}) {
        qw_send(h, WM_COMMAND, (uint64_t)id, 0);
        EXPECT_EQ(tsm_kinds() ^ kinds, TSM_TRACE << (id - TSM_CMD_TRACE)) << id;
        qw_send(h, WM_COMMAND, (uint64_t)id, 0);
        EXPECT_EQ(tsm_kinds(), kinds) << id;
    }
    EXPECT_TRUE(child_commands.empty());
    qw_set_window_long(b, GWL_WNDPROC, (int64_t)(uintptr_t)trace_form_proc);
}

// Docking: every form moves into the new client oldest first, with its caption, placement and
// row, and the active form's maximised state.
TEST_F(EditorFrame, DockingMovesTheChildren) {
    QwHwnd h = frame();
    QwHwnd a = mdi_form(edframe_client, u"first", 10, 20), b = mdi_form(edframe_client, u"second", 30, 40);
    int id = wintest_open(WINDOW_KIND_EDITOR, (int32_t)b, 1, 0);
    qw_send(edframe_client, WM_MDIMAXIMIZE, b, 0);
    QwHwnd host = qw_create_window(0, u"STATIC", u"", WS_OVERLAPPED, 0, 0, 500, 300, 0, 0, 0);
    DockCreate d{0, 0, 500, 300, host, WS_CHILD};
    QwHwnd pane = edframe_create(DOCK_ID_EDITOR, &d);
    ASSERT_NE(pane, 0u);
    edframe_move_children(pane, h);
    EXPECT_FALSE(qw_is_window(a));
    EXPECT_FALSE(qw_is_window(b));
    QwHwnd first = qw_get_dlg_item(pane, EDFRAME_FIRST_CHILD), second = qw_get_dlg_item(pane, EDFRAME_FIRST_CHILD + 1);
    ASSERT_NE(first, 0u);
    ASSERT_NE(second, 0u);
    EXPECT_EQ(window_text(first), u"first");
    EXPECT_EQ(window_text(second), u"second");
    QwPlacement p{};
    qw_get_window_placement(first, &p);
    EXPECT_EQ(p.normal.left, 10);
    EXPECT_EQ(p.normal.top, 20);
    EXPECT_EQ((QwHwnd)jwm_hwnd_of_id(id), second);
    bool zoomed = false;
    EXPECT_EQ((QwHwnd)qw_send(pane, WM_MDIGETACTIVE, 0, (int64_t)(intptr_t)&zoomed), second);
    EXPECT_TRUE(zoomed);
    jwm_remove_row(jwm_row_of_id(id), 0, 0);
    qw_destroy_window(h);
    qw_destroy_window(host);
}

// The busy cursor's depth never goes below 0; a double click is a press near the last one soon
// enough; a form in a parent counts as docked.
TEST(SessionWindow, BusyCursorDoubleClicksAndDockedForms) {
    qwt_reset();
    busy_cursor(1);
    busy_cursor(1);
    EXPECT_EQ(qw_get_cursor(), qw_load_cursor(IDC_WAIT));
    busy_cursor(0);
    busy_cursor(0);
    busy_cursor(0);
    EXPECT_EQ(busy_cursor_depth, 0);
    EXPECT_EQ(qw_get_cursor(), qw_load_cursor(IDC_ARROW));
    busy_cursor(1);
    busy_cursor(-1);
    EXPECT_EQ(busy_cursor_depth, 0);

    session_last_press = {100, 50, 1000};
    uint64_t soon = 1000 + qw_get_double_click_time() - 1;
    EXPECT_TRUE(session_is_double_click(104 | (int64_t)46 << 16, soon));
    EXPECT_FALSE(session_is_double_click(105 | (int64_t)50 << 16, soon));
    EXPECT_FALSE(session_is_double_click(100 | (int64_t)50 << 16, 1000 + qw_get_double_click_time()));

    QwHwnd top = qw_create_window(0, trace_form_class(), u"", WS_OVERLAPPED, 0, 0, 100, 100, 0, 0, -1);
    EXPECT_EQ(window_is_docked_or_zoomed(top), 0);
    qw_show_window(top, SW_SHOWMAXIMIZED);
    EXPECT_EQ(window_is_docked_or_zoomed(top), 1);
    QwHwnd host = qw_create_window(0, u"STATIC", u"", WS_OVERLAPPED, 0, 0, 300, 300, 0, 0, 0);
    QwHwnd docked = qw_create_window(0, trace_form_class(), u"", WS_CHILD, 0, 0, 100, 100, host, 0, -1);
    EXPECT_EQ(window_is_docked_or_zoomed(docked), 1);
    qw_destroy_window(host);
    qw_destroy_window(top);
    qwt_reset();
}

namespace {
std::vector<std::pair<int, int32_t>> scroll_steps;
int scroll_answer;
int scroll_step(int kind, int32_t arg) {
    scroll_steps.push_back({kind, arg});
    return scroll_answer;
}
}  // namespace

// Scroll codes reach the step routine as line, page, end and position steps; a one-column move
// repaints the strip it uncovers and the current row, a step that moved nothing only the row;
// the end of a scroll asks for the bars.
TEST(SessionWindow, ScrollCodesStepByCells) {
    qwt_reset();
    TextCellMetrics kept = text_cell_metrics;
    text_cell_metrics = {8, 16};
    caret_cell.row = 2;
    QwHwnd h = qw_create_window(0, u"STATIC", u"", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 160, 96, 0, 0, 0);
    qw_validate_rect(h, nullptr);
    using Steps = std::vector<std::pair<int, int32_t>>;
    scroll_answer = 1;
    text_on_scroll(h, SB_LINEDOWN, scroll_step, false);
    QwRect u{};
    ASSERT_TRUE(qw_get_update_rect(h, &u));
    EXPECT_EQ(u.top, 0);  // the uncovered columns run the whole height
    EXPECT_EQ(u.bottom, 96);
    qw_validate_rect(h, nullptr);
    scroll_answer = 0;
    text_on_scroll(h, SB_PAGEUP, scroll_step, true);
    ASSERT_TRUE(qw_get_update_rect(h, &u));
    EXPECT_EQ(u.top, 32);  // nothing moved: only the current row
    EXPECT_EQ(u.bottom, 48);
    text_on_scroll(h, SB_BOTTOM, scroll_step, true);
    text_on_scroll(h, SB_THUMBTRACK | (7 << 16), scroll_step, true);
    EXPECT_EQ(scroll_steps, (Steps{{0, 1}, {1, -1}, {2, 1}, {3, 7}}));
    text_on_scroll(h, SB_ENDSCROLL, scroll_step, true);
    QwMsg m{};
    EXPECT_TRUE(qw_peek(&m, h, MSG_SESSION_SCROLL_BARS, MSG_SESSION_SCROLL_BARS, PM_REMOVE));
    EXPECT_EQ(scroll_steps.size(), 4u);
    qw_destroy_window(h);
    text_cell_metrics = kept;
    scroll_steps.clear();
    qwt_reset();
}
