// The Find Objects window and its search on headless qwin with the IDE harness and the program's
// resource library: a workspace made by APL lines, the window's pages filled and its buttons
// pressed as the user does, the result rows read from qwin's list-view model, settings in a
// temporary store, message boxes answered by script.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app.h"
#include "config.h"
#include "configsandbox.h"
#include "editor/findrepdlg.h"
#include "editor/search.h"
#include "editor/wintable.h"
#include "err.h"
#include "gui/props/fieldvalue.h"
#include "gui/windows/winprops.h"
#include "harness.h"
#include "host/controls/comctl.h"
#include "host/controls/toolbar.h"
#include "host/system/resource.h"
#include "host/window/classes.h"
#include "host/window/cursor.h"
#include "host/window/nonclient.h"
#include "host/window/dialogbox.h"
#include "host/window/dialogs.h"
#include "host/window/dlgtemplate.h"
#include "host/draw/syscolor.h"
#include "host/window/qwin_test.h"
#include "ide/dpi.h"
#include "ide/explorer/explcmds.h"
#include "ide/explorer/explguard.h"
#include "ide/explorer/findobj.h"
#include "ide/explorer/findwin.h"
#include "host/window/keyboard.h"
#include "host/window/input.h"
#include "ide/explorer/objdrag.h"
#include "ide/explorer/objlist.h"
#include "ide/explorer/objsearch.h"
#include "ideharness.h"
#include "memory/textsearch.h"
#include "memory/ws.h"
#include "names/ns.h"
#include "session/dlgsub.h"
#include "testpaths.h"

namespace {

std::u16string findobj_properties_seen;

}  // namespace

struct FindObjects : ::testing::Test {
    ConfigSandbox sandbox;
    uint32_t flags = 0;
    int runtime = 0;
    void SetUp() override {
        ideharness_begin();
        ASSERT_TRUE(config_sandbox_begin(&sandbox, "findobj", nullptr));
        config_store_reset();
        ASSERT_EQ(resource_open(TEST_QUORVA_EXE), RES_BOUND);
        flags = app_bound_flags, runtime = app_runtime;
        app_bound_flags = 0, app_runtime = 0;
        err_main_started = 1;
        explorer_busy_hook = [] { return false; };
        findobj_properties_seen.clear();
        explorer_show_properties = [](QwHwnd, const char16_t *name) { findobj_properties_seen = name; };
        findobj_state = FindObjectsState{};
        search_history.clear();
        // The shared search text and options as a fresh session has them.
        jwm_set_search_str32(U"", 0);
        jwm_set_search_flags(0, FRF_ALL);
    }
    void TearDown() override {
        if (findobj_state.window && qw_is_window(findobj_state.window)) qw_destroy_window(findobj_state.window);
        explorer_busy_hook = nullptr;
        explorer_show_properties = nullptr;
        err_main_started = 0;
        app_bound_flags = flags, app_runtime = runtime;
        resource_open("/proc/self/exe");
        search_history.clear();
        jwm_set_search_str32(U"", 0);
        jwm_set_search_flags(0, FRF_ALL);
        ideharness_end();
        config_store_reset();
        config_sandbox_end(&sandbox);
    }
    QwHwnd sheet() { return findobj_state.window; }
    QwHwnd open() {
        EXPECT_EQ(findobj_open(), 1);
        EXPECT_NE(sheet(), 0u);
        return sheet();
    }
    QwHwnd ctl(int32_t id) { return findobj_control(sheet(), id); }
    QwHwnd list() { return findobj_list(sheet()); }
    // The user types into a field (or the search combo) of a page.
    void type(int32_t id, const char16_t *text) {
        QwHwnd c = ctl(id);
        ASSERT_NE(c, 0u) << id;
        qw_set_window_text(c, text);
        uint32_t code = id == FINDOBJ_SEARCH_TEXT ? CBN_EDITCHANGE : EN_CHANGE;
        qw_send(qw_get_parent(c), WM_COMMAND, (uint64_t)id | ((uint64_t)code << 16), (int64_t)c);
    }
    // A click on a box: a check box flips, a radio button becomes the checked one of its group.
    void click(int32_t id, bool radio = false) {
        QwHwnd c = ctl(id);
        ASSERT_NE(c, 0u) << id;
        bool on = qw_send(c, BM_GETCHECK, 0, 0) == BST_CHECKED;
        if (radio)  // the other radios of the Modified page go off
            for (int32_t other : {FINDOBJ_BOX_BETWEEN, FINDOBJ_BOX_MONTHS, FINDOBJ_BOX_DAYS, FINDOBJ_BOX_ANY_TIME})
                qw_send(ctl(other), BM_SETCHECK, BST_UNCHECKED, 0);
        qw_send(c, BM_SETCHECK, radio || !on ? BST_CHECKED : BST_UNCHECKED, 0);
        qw_send(qw_get_parent(c), WM_COMMAND, (uint64_t)id, (int64_t)c);
    }
    void set(int32_t id, bool on) {
        if (findobj_checked(sheet(), id) != on) click(id);
    }
    void command(int32_t id) { qw_send(sheet(), WM_COMMAND, (uint64_t)id, 0); }
    void find() { qw_send(sheet(), WM_COMMAND, FINDOBJ_FIND_NOW, (int64_t)ctl(FINDOBJ_FIND_NOW)); }
    std::u16string cell(int row, int column) {
        char16_t buf[512] = {};
        QwLvItem it{};
        it.sub_item = column;
        it.text = buf;
        it.text_max = 512;
        qw_send(list(), LVM_GETITEMTEXTW, (uint64_t)row, (int64_t)(intptr_t)&it);
        return buf;
    }
    // The rows as full names, in list order.
    std::vector<std::u16string> rows() {
        std::vector<std::u16string> out;
        int n = list() ? (int)qw_send(list(), LVM_GETITEMCOUNT, 0, 0) : 0;
        for (int i = 0; i < n; i++) out.push_back(cell(i, 2) + u"." + cell(i, 0));
        return out;
    }
    std::vector<std::u16string> sorted_rows() {
        std::vector<std::u16string> r = rows();
        std::sort(r.begin(), r.end());
        return r;
    }
    std::u16string status(int part) {
        char16_t buf[256] = {};
        qw_send(ctl(FINDOBJ_STATUS_ID), SB_GETTEXTW, (uint64_t)part, (int64_t)(intptr_t)buf);
        return buf;
    }
    std::u16string text(int32_t id) {
        char16_t buf[256] = {};
        qw_get_window_text(ctl(id), buf, 256);
        return buf;
    }
    bool enabled(int32_t id) { return qw_is_window_enabled(ctl(id)); }
    void select_row(int row) {
        QwLvItem st{};
        st.state = LVIS_SELECTED;
        st.state_mask = LVIS_SELECTED;
        qw_send(list(), LVM_SETITEMSTATE, (uint64_t)row, (int64_t)(intptr_t)&st);
    }
    int row_of(const std::u16string &full) {
        std::vector<std::u16string> r = rows();
        auto it = std::find(r.begin(), r.end(), full);
        return it == r.end() ? -1 : (int)(it - r.begin());
    }
    void dblclick() {
        QwNmhdr nm{list(), FINDOBJ_LIST_ID, (int32_t)NM_DBLCLK};
        qw_send(sheet(), WM_NOTIFY, FINDOBJ_LIST_ID, (int64_t)(intptr_t)&nm);
    }
    void run(const std::vector<std::u16string> &lines) { ASSERT_TRUE(ideharness_run(lines).errors.empty()); }
};

// ---- The window ----

TEST_F(FindObjects, OpensOnceAndOnlyWithTheLibrary) {
    QwHwnd first = open();
    EXPECT_EQ(jwm_find_objects_hwnd, (int32_t)first);
    char16_t caption[64] = {};
    qw_get_window_text(first, caption, 64);
    EXPECT_EQ(std::u16string(caption), u"Find Objects");
    // Again: the open one comes forward and nothing is made.
    EXPECT_EQ(findobj_open(), 0);
    EXPECT_EQ(sheet(), first);
    int sheets = 0;
    qw_enum_thread_windows(qw_thread_id(), [](QwHwnd h, int64_t n) {
        char16_t t[64] = {};
        qw_get_window_text(h, t, 64);
        if (std::u16string(t) == u"Find Objects") ++*reinterpret_cast<int *>(n);
        return true;
    }, (int64_t)(intptr_t)&sheets);
    EXPECT_EQ(sheets, 1);
    // The three pages, the sheet's own buttons gone, the menu bar attached.
    for (int32_t id : {FINDOBJ_NAMED, FINDOBJ_DATE_FROM, FINDOBJ_BOX_CLASSES}) EXPECT_NE(ctl(id), 0u) << id;
    EXPECT_EQ(qw_get_dlg_item(first, IDOK), 0u);
    EXPECT_EQ(qw_get_dlg_item(first, IDCANCEL), 0u);
    EXPECT_EQ(qw_get_menu(first), 0u) << "the menu is in the coolbar's band";
    ASSERT_NE(findobj_state.band, 0u);
    EXPECT_EQ(qw_send(findobj_state.band, TB_BUTTONCOUNT, 0, 0), qw_get_menu_item_count(findobj_state.menu));
    EXPECT_NE(findobj_state.toolbar, 0u);
    // A popup chosen through the band: Alt and its key opens it for the window, whose command
    // arrives as from its own menu (here the view "List", 503).
    static QwMenu tracked;
    tracked = 0;
    qwt_menu_driver = [](QwMenu m, QwHwnd) -> int64_t {
        tracked = m;
        return 503;
    };
    int view_popup = -1;  // the popup holding the view commands
    for (int i = 0; i < qw_get_menu_item_count(findobj_state.menu) && view_popup < 0; i++)
        if (QwMenu sub = qw_get_sub_menu(findobj_state.menu, i); sub && qw_get_menu_state(sub, 503, MF_BYCOMMAND) != (uint32_t)-1)
            view_popup = i;
    ASSERT_GE(view_popup, 0);
    char16_t popup[64] = {};
    QwTbButton b{};
    qw_send(findobj_state.band, TB_GETBUTTON, (uint64_t)view_popup, (int64_t)(intptr_t)&b);
    qw_send(findobj_state.band, TB_GETSTRINGW, (uint64_t)(b.string << 16 | 64), (int64_t)(intptr_t)popup);
    std::u16string first_popup = popup;
    size_t amp = first_popup.find(u'&');
    ASSERT_NE(amp, std::u16string::npos);
    qw_send(first, WM_SYSCOMMAND, SC_KEYMENU, (int64_t)first_popup[amp + 1]);
    qwt_pump();
    qwt_menu_driver = nullptr;
    EXPECT_EQ(tracked, qw_get_sub_menu(findobj_state.menu, view_popup));
    EXPECT_EQ(findobj_state.view, 503);
    qw_send(first, WM_CLOSE, 0, 0);
    EXPECT_FALSE(qw_is_window(first));
    EXPECT_EQ(findobj_state.window, 0u);
    EXPECT_EQ(jwm_find_objects_hwnd, 0);
    // Without the resource library nothing opens.
    resource_open("/dev/null");
    EXPECT_EQ(findobj_open(), 1);
    EXPECT_EQ(findobj_state.window, 0u);
}

TEST_F(FindObjects, SettingsAreLoadedAndStored) {
    // The match options come from the shared word, the rest from Search\Flags.
    jwm_set_search_flags(FRF_CASE | FRF_REGEX | FRF_WORD, FRF_ALL);
    open();
    // Defaults: variables, functions, operators, namespaces; boxes 201 202 204 216 232 1224.
    EXPECT_EQ(findobj_type_mask(sheet()), 540u | 0x8000u);
    EXPECT_EQ(findobj_option_bits(sheet()), 1079u);
    struct Field {
        int32_t id;
        const char16_t *shown;
    };
    for (Field f : std::vector<Field>{{FINDOBJ_NAMED, u""}, {FINDOBJ_LOOK_IN, u""}, {FINDOBJ_MIN_SIZE, u"0"},
                                      {FINDOBJ_MAX_SIZE, u"0"}, {FINDOBJ_OWNER, u""}, {FINDOBJ_MONTHS, u"1"},
                                      {FINDOBJ_DAYS, u"1"}})
        EXPECT_EQ(text(f.id), f.shown) << f.id;
    type(FINDOBJ_NAMED, u"f.*");
    type(FINDOBJ_MIN_SIZE, u"");
    click(4);  // variables off
    click(FINDOBJ_BOX_SIZE);
    qw_send(sheet(), WM_CLOSE, 0, 0);
    char16_t buf[64] = {};
    EXPECT_EQ(std::u16string(config_read_string(u"Search\\Classes", buf, 64)), u"536");
    EXPECT_EQ(std::u16string(config_read_string(u"Search\\Flags", buf, 64)), u"3127");
    EXPECT_EQ(std::u16string(config_read_string(u"Search\\Named", buf, 64)), u"f.*");
    // Reopened: the saved texts; an empty saved value leaves the template's text.
    open();
    EXPECT_EQ(text(FINDOBJ_NAMED), u"f.*");
    EXPECT_EQ(text(FINDOBJ_MIN_SIZE), u"0");
    EXPECT_FALSE(findobj_checked(sheet(), 4));
    EXPECT_TRUE(findobj_checked(sheet(), FINDOBJ_BOX_SIZE));
    // A quiet runtime writes nothing.
    app_runtime = 1;
    type(FINDOBJ_NAMED, u"other");
    qw_send(sheet(), WM_CLOSE, 0, 0);
    EXPECT_EQ(std::u16string(config_read_string(u"Search\\Named", buf, 64)), u"f.*");
}

TEST_F(FindObjects, ButtonsFollowTheSearch) {
    open();
    QwRect unit = qw_dlg_units_to_pixels(260, 40, 45, 14);
    QwRect client{};
    qw_get_client_rect(sheet(), &client);
    int32_t y = -1;
    for (int32_t id : {FINDOBJ_FIND_NOW, FINDOBJ_STOP, FINDOBJ_NEW_SEARCH, FINDOBJ_CLOSE}) {
        QwRect r{};
        qw_get_window_rect(ctl(id), &r);
        QwPoint at{r.left, r.top};
        qw_screen_to_client(sheet(), &at);
        EXPECT_EQ(qw_rect_width(r), qw_rect_width(unit)) << id;
        EXPECT_EQ(qw_rect_height(r), qw_rect_height(unit)) << id;
        EXPECT_EQ(at.x + qw_rect_width(r), client.right - 10) << id;
        if (y >= 0) {
            EXPECT_EQ(at.y, y + qw_rect_height(unit) + 10) << id;
        }
        y = at.y;
    }
    // Idle: Find Now is the default, Stop disabled.
    EXPECT_EQ(qw_send(sheet(), DM_GETDEFID, 0, 0), DC_HASDEFID << 16 | FINDOBJ_FIND_NOW);
    EXPECT_TRUE(enabled(FINDOBJ_FIND_NOW));
    EXPECT_FALSE(enabled(FINDOBJ_STOP));
    // Searching: Stop the default, the others disabled.
    findobj_set_buttons(sheet(), 1);
    EXPECT_EQ(qw_send(sheet(), DM_GETDEFID, 0, 0), DC_HASDEFID << 16 | FINDOBJ_STOP);
    EXPECT_TRUE(enabled(FINDOBJ_STOP));
    EXPECT_FALSE(enabled(FINDOBJ_FIND_NOW));
    EXPECT_FALSE(enabled(FINDOBJ_NEW_SEARCH));
    findobj_set_buttons(sheet(), 0);
    EXPECT_TRUE(enabled(FINDOBJ_NEW_SEARCH));
}

TEST_F(FindObjects, FirstSearchMakesTheListAndTheStatus) {
    run({u"a←1 ⋄ b←2", u"⎕FX 'r←f' 'r←1'"});
    open();
    QwRect before{};
    qw_get_window_rect(sheet(), &before);
    EXPECT_EQ(list(), 0u);
    find();
    ASSERT_NE(list(), 0u);
    QwRect after{};
    qw_get_window_rect(sheet(), &after);
    EXPECT_EQ(qw_rect_height(after), qw_rect_height(before) + dpi_scale(200));
    EXPECT_EQ(qw_send(list(), LVM_GETCOLUMNWIDTH, OBJLIST_MESSAGE, 0), 0);
    EXPECT_EQ(qw_send(list(), LVM_GETCOLUMNWIDTH, OBJLIST_NAME, 0), 120);
    EXPECT_EQ(sorted_rows(), (std::vector<std::u16string>{u"#.a", u"#.b", u"#.f"}));
    EXPECT_EQ(status(0), u"3 object(s) found in Global Scope");
    EXPECT_EQ(status(1), u"0 bytes selected");
    EXPECT_EQ(qw_send(ctl(FINDOBJ_STATUS_ID), SB_ISSIMPLE, 0, 0), 0);
    // A second search keeps the window's size and the list.
    QwHwnd l = list();
    find();
    EXPECT_EQ(list(), l);
    QwRect again{};
    qw_get_window_rect(sheet(), &again);
    EXPECT_EQ(qw_rect_height(again), qw_rect_height(after));
    // Selecting a row tells its bytes; a row whose object is gone since the search has an
    // unknown size, and so has the whole selection.
    select_row(0);
    EXPECT_NE(status(1).find(u" bytes selected"), std::u16string::npos);
    EXPECT_EQ(status(1).find(u"Unknown"), std::u16string::npos);
    harness_run({u"⎕EX'b'"});
    select_row(row_of(u"#.b"));
    EXPECT_EQ(status(1), u"Unknown bytes selected");
    // New Search empties the list.
    qw_send(sheet(), WM_COMMAND, FINDOBJ_NEW_SEARCH, 0);
    EXPECT_TRUE(rows().empty());
    EXPECT_EQ(status(1), u"0 bytes selected");
}

TEST_F(FindObjects, ArrangeColumnsAndScope) {
    run({u"b←⍳1000 ⋄ a←1 ⋄ c←⍳10"});
    open();
    // Before the first search the arrange commands change nothing.
    command(506);
    EXPECT_EQ(findobj_state.arrange, 505);
    find();
    EXPECT_EQ(rows(), (std::vector<std::u16string>{u"#.a", u"#.b", u"#.c"}));
    // The current mode again: the order and the arrow reversed.
    command(505);
    EXPECT_EQ(rows(), (std::vector<std::u16string>{u"#.c", u"#.b", u"#.a"}));
    QwLvColumn col{};
    col.mask = LVCF_FMT;
    qw_send(list(), LVM_GETCOLUMNW, 0, (int64_t)(intptr_t)&col);
    EXPECT_TRUE(col.fmt & HDF_SORTDOWN);
    command(505);
    EXPECT_EQ(rows(), (std::vector<std::u16string>{u"#.a", u"#.b", u"#.c"}));
    // By size.
    command(507);
    EXPECT_EQ(rows(), (std::vector<std::u16string>{u"#.a", u"#.c", u"#.b"}));
    // A search arranged by size inserts in that order.
    find();
    EXPECT_EQ(rows(), (std::vector<std::u16string>{u"#.a", u"#.c", u"#.b"}));
    // Columns 800-810 toggle between 0 and 120 pixels.
    command(803);
    EXPECT_EQ(qw_send(list(), LVM_GETCOLUMNWIDTH, 3, 0), 0);
    command(803);
    EXPECT_EQ(qw_send(list(), LVM_GETCOLUMNWIDTH, 3, 0), 120);
    // A scope change asks; No keeps the old scope.
    uint64_t boxes = qw_last_box.count;
    qwt_answer(IDNO);
    command(521);
    EXPECT_EQ(qw_last_box.count, boxes + 1);
    EXPECT_EQ(qw_last_box.text, u"Changing scope will force a new search.\nContinue?");
    EXPECT_EQ(qw_last_box.caption, u"Find Objects -- changing scope");
    EXPECT_EQ(findobj_state.scope, 1);
    qwt_answer(IDYES);
    command(521);
    EXPECT_EQ(findobj_state.scope, 0);
    EXPECT_EQ(status(0), u"3 object(s) found in Local Scope");
}

TEST_F(FindObjects, ScopeBeforeTheFirstSearchAsksNothing) {
    open();
    uint64_t boxes = qw_last_box.count;
    command(521);
    EXPECT_EQ(findobj_state.scope, 0);
    EXPECT_EQ(qw_last_box.count, boxes);
}

// A window of the IDE that takes drops: the names and key flags of the last block handed to it.
std::u16string findobj_dropped;
uint32_t findobj_dropped_keys;
int64_t findobj_target_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    if (msg == WSM_IS_DROP_TARGET) return 1;
    if (msg == WSM_DROP) {
        std::vector<uint8_t> b = drop_block_take(lp);
        if (b.empty()) return 0;
        const DropBlock *d = reinterpret_cast<const DropBlock *>(b.data());
        findobj_dropped_keys = d->keys;
        for (const char16_t *p = drop_block_names(d); *p; p += std::char_traits<char16_t>::length(p) + 1)
            findobj_dropped += std::u16string(p) + u";";
        return 1;
    }
    return qw_def_window_proc(h, msg, wp, lp);
}

// Rows dragged out of the result list with the mouse reach the window they are dropped on as
// the rows' full names (Ctrl held: the copy flag); a right drag asks the drag menu, whose Cancel
// drops nothing.
TEST_F(FindObjects, RowsAreDraggedOutOfTheList) {
    run({u"⎕FX 'r←f' 'r←1'", u"ns←⎕NS '' ⋄ ns.v←1"});
    open();
    find();
    QwClassInfo info{u"FindObjDropTarget", findobj_target_proc, 0, 0};
    if (!qw_class_exists(info.name)) qw_register_class(&info);
    QwHwnd target = qw_create_window(0, u"FindObjDropTarget", u"", WS_POPUP | WS_VISIBLE, 900, 600, 100, 100, 0, 0, 0);
    QwHwnd l = list();
    qw_show_window(sheet(), SW_SHOWNORMAL);
    int row = row_of(u"#.ns.v");
    ASSERT_GE(row, 0);
    QwPoint at{0, 0};
    qw_send(l, LVM_GETITEMPOSITION, (uint64_t)row, (int64_t)(intptr_t)&at);
    QwPoint drop{950, 650};
    qw_screen_to_client(l, &drop);
    findobj_dropped.clear();
    qwt_set_key_state(VK_CONTROL, (int16_t)0x8000);
    ASSERT_TRUE(qw_input_mouse(l, WM_LBUTTONDOWN, MK_LBUTTON, at.x + 4, at.y + 4));
    ASSERT_TRUE(qw_input_mouse(l, WM_MOUSEMOVE, MK_LBUTTON, at.x + 20, at.y + 20));
    ASSERT_TRUE(qw_input_mouse(l, WM_MOUSEMOVE, MK_LBUTTON, drop.x, drop.y));
    ASSERT_TRUE(qw_input_mouse(l, WM_LBUTTONUP, 0, drop.x, drop.y));
    qwt_pump();
    qwt_set_key_state(VK_CONTROL, 0);
    EXPECT_EQ(findobj_dropped, u"#.ns.v;");
    EXPECT_EQ(findobj_dropped_keys, DROP_KEY_COPY);
    findobj_dropped.clear();
    static int menus;
    menus = 0;
    qwt_menu_driver = [](QwMenu, QwHwnd) -> int64_t { return menus++, OBJDRAG_CANCEL; };
    row = row_of(u"#.f");
    qw_send(l, LVM_GETITEMPOSITION, (uint64_t)row, (int64_t)(intptr_t)&at);
    ASSERT_TRUE(qw_input_mouse(l, WM_RBUTTONDOWN, MK_RBUTTON, at.x + 4, at.y + 4));
    ASSERT_TRUE(qw_input_mouse(l, WM_MOUSEMOVE, MK_RBUTTON, at.x + 20, at.y + 20));
    ASSERT_TRUE(qw_input_mouse(l, WM_MOUSEMOVE, MK_RBUTTON, drop.x, drop.y));
    ASSERT_TRUE(qw_input_mouse(l, WM_RBUTTONUP, 0, drop.x, drop.y));
    qwt_pump();
    qwt_menu_driver = nullptr;
    EXPECT_EQ(menus, 1) << "the drag menu";
    EXPECT_EQ(findobj_dropped, u"");
    EXPECT_EQ(qw_get_capture(), 0u);
    qw_destroy_window(target);
}

TEST_F(FindObjects, OpeningRowsAndBusyVerbs) {
    run({u"⎕FX 'r←f' 'r←1'", u"ns←⎕NS ''", u"gone←1"});
    open();
    find();
    // A function opens in the editor.
    size_t before = ideharness_ids().size();
    select_row(row_of(u"#.f"));
    dblclick();
    EXPECT_EQ(ideharness_ids().size(), before + 1);
    // A namespace without a script shows Object Properties.
    select_row(row_of(u"#.f"));
    QwLvItem off{};
    off.state_mask = LVIS_SELECTED;
    qw_send(list(), LVM_SETITEMSTATE, (uint64_t)-1, (int64_t)(intptr_t)&off);
    select_row(row_of(u"#.ns"));
    dblclick();
    EXPECT_EQ(findobj_properties_seen, u"#.ns");
    // An erased name does not exist any more.
    run({u"⎕EX 'gone'"});
    qw_send(list(), LVM_SETITEMSTATE, (uint64_t)-1, (int64_t)(intptr_t)&off);
    select_row(row_of(u"#.gone"));
    dblclick();
    EXPECT_EQ(qw_last_box.text, u"This object does not exist");
    EXPECT_EQ(qw_last_box.caption, u"Search Error");
    // While code runs the verbs are refused.
    explorer_busy_hook = [] { return true; };
    struct Verb {
        int32_t command;
        const char16_t *text;
    };
    for (Verb v : std::vector<Verb>{{11, u"Cannot edit when running code or printing."},
                                    {12, u"Cannot delete when running code or printing."},
                                    {14, u"Cannot copy when running code or printing."},
                                    {21, u"Cannot show properties when running code or printing."}}) {
        command(v.command);
        EXPECT_EQ(qw_last_box.text, v.text);
        EXPECT_EQ(qw_last_box.caption, u"Find Error");
    }
}

TEST_F(FindObjects, EnablingRules) {
    open();
    // The search text enables the match options (208 only with functions or operators).
    type(FINDOBJ_SEARCH_TEXT, u"");
    for (int32_t id : {FINDOBJ_BOX_CASE, FINDOBJ_BOX_REGEX, FINDOBJ_BOX_WORD, FINDOBJ_BOX_SYMBOL}) EXPECT_FALSE(enabled(id)) << id;
    type(FINDOBJ_SEARCH_TEXT, u"abc");
    for (int32_t id : {FINDOBJ_BOX_CASE, FINDOBJ_BOX_REGEX, FINDOBJ_BOX_WORD, FINDOBJ_BOX_SYMBOL}) EXPECT_TRUE(enabled(id)) << id;
    set(8, false);
    set(16, false);
    EXPECT_FALSE(enabled(FINDOBJ_BOX_SYMBOL));
    set(8, true);
    EXPECT_TRUE(enabled(FINDOBJ_BOX_SYMBOL));
    // 208 checked: only the function and operator boxes.
    set(FINDOBJ_BOX_SYMBOL, true);
    EXPECT_FALSE(enabled(4));
    EXPECT_FALSE(enabled(512));
    EXPECT_TRUE(enabled(8));
    EXPECT_TRUE(enabled(16));
    set(FINDOBJ_BOX_SYMBOL, false);
    EXPECT_TRUE(enabled(4));
    // The Modified page: off disables the dates and the owner; each radio its own fields.
    set(FINDOBJ_BOX_MODIFIED, false);
    for (int32_t id : {FINDOBJ_DATE_FROM, FINDOBJ_DATE_TO, FINDOBJ_MONTHS, FINDOBJ_DAYS, FINDOBJ_OWNER})
        EXPECT_FALSE(enabled(id)) << id;
    struct Radio {
        int32_t radio;
        std::vector<int32_t> on;
    };
    for (const Radio &r : std::vector<Radio>{{FINDOBJ_BOX_BETWEEN, {FINDOBJ_DATE_FROM, FINDOBJ_DATE_TO}},
                                             {FINDOBJ_BOX_MONTHS, {FINDOBJ_MONTHS}},
                                             {FINDOBJ_BOX_DAYS, {FINDOBJ_DAYS}},
                                             {FINDOBJ_BOX_ANY_TIME, {}}}) {
        for (int32_t id : {FINDOBJ_BOX_BETWEEN, FINDOBJ_BOX_MONTHS, FINDOBJ_BOX_DAYS, FINDOBJ_BOX_ANY_TIME})
            qw_send(ctl(id), BM_SETCHECK, BST_UNCHECKED, 0);
        click(r.radio, true);
        EXPECT_TRUE(findobj_checked(sheet(), FINDOBJ_BOX_MODIFIED));
        EXPECT_TRUE(enabled(FINDOBJ_OWNER));
        for (int32_t id : {FINDOBJ_DATE_FROM, FINDOBJ_DATE_TO, FINDOBJ_MONTHS, FINDOBJ_DAYS}) {
            bool want = std::find(r.on.begin(), r.on.end(), id) != r.on.end();
            EXPECT_EQ(enabled(id), want) << r.radio << " " << id;
        }
    }
    // The size box and the class boxes.
    set(FINDOBJ_BOX_SIZE, false);
    EXPECT_FALSE(enabled(FINDOBJ_MIN_SIZE));
    set(FINDOBJ_BOX_SIZE, true);
    for (int32_t id : {FINDOBJ_MIN_SIZE, FINDOBJ_MAX_SIZE, 118, 119}) EXPECT_TRUE(enabled(id)) << id;
    int form = gui_class_number_of(u"Form", 4), root = gui_class_number_of(u"Root", 4);
    ASSERT_GE(form, 0);
    EXPECT_NE(ctl(FINDOBJ_CLASS_BOX_FIRST + form), 0u);
    EXPECT_EQ(ctl(FINDOBJ_CLASS_BOX_FIRST + root), 0u);  // the Root has no parent
    set(FINDOBJ_BOX_CLASSES, false);
    EXPECT_FALSE(enabled(FINDOBJ_CLASS_BOX_FIRST + form));
    EXPECT_FALSE(enabled(FINDOBJ_CLASS_PATTERN));
    set(FINDOBJ_BOX_CLASSES, true);
    EXPECT_TRUE(enabled(FINDOBJ_CLASS_BOX_FIRST + form));
    set(FINDOBJ_BOX_ALL_CLASSES, true);
    EXPECT_TRUE(findobj_checked(sheet(), FINDOBJ_CLASS_BOX_FIRST + form));
    set(FINDOBJ_BOX_ALL_CLASSES, false);
    EXPECT_FALSE(findobj_checked(sheet(), FINDOBJ_CLASS_BOX_FIRST + form));
}

TEST_F(FindObjects, NoticesAndDateFields) {
    run({u"a←1 ⋄ b←2"});
    open();
    find();
    ASSERT_EQ(rows().size(), 2u);
    // Workspace changed: local scope refreshes the rows, global scope waits.
    run({u"⎕EX 'a'"});
    qw_send(sheet(), FINDOBJ_MSG_CHANGED, 0, 0);
    EXPECT_EQ(rows().size(), 2u);
    findobj_state.scope = 0;
    EXPECT_EQ(qw_send(sheet(), FINDOBJ_MSG_CHANGED, 0, 0), 1);
    EXPECT_EQ(rows(), (std::vector<std::u16string>{u"#.b"}));
    // The shared match options shown again.
    jwm_set_search_flags(FRF_CASE | FRF_WORD, FRF_ALL);
    qw_send(sheet(), FINDOBJ_MSG_OPTIONS, 0, 0);
    EXPECT_TRUE(findobj_checked(sheet(), FINDOBJ_BOX_CASE));
    EXPECT_TRUE(findobj_checked(sheet(), FINDOBJ_BOX_WORD));
    EXPECT_FALSE(findobj_checked(sheet(), FINDOBJ_BOX_REGEX));
    jwm_set_search_flags(0, FRF_ALL);
    qw_send(sheet(), FINDOBJ_MSG_OPTIONS, 0, 0);
    EXPECT_FALSE(findobj_checked(sheet(), FINDOBJ_BOX_CASE));
    // The date fields: today - 30 and today, their procedure under property 83.
    QwHwnd from = ctl(FINDOBJ_DATE_FROM), to = ctl(FINDOBJ_DATE_TO);
    EXPECT_NE(wprop_get((uint64_t)from, FINDOBJ_DATE_PROP), 0u);
    auto day = [](QwHwnd f) {
        FieldValue v{};
        v.decimals = -1;
        v.field_type = 3;
        EXPECT_EQ(field_parse_text((uint64_t)f, &v), 1);
        return (int32_t)v.number.value[0];
    };
    EXPECT_EQ(day(from), findobj_today() - 30);
    EXPECT_EQ(day(to), findobj_today());
    // Installing again leaves the field alone.
    int64_t proc = qw_get_window_long(from, GWL_WNDPROC);
    findobj_date_field(from, 5);
    EXPECT_EQ(qw_get_window_long(from, GWL_WNDPROC), proc);
    EXPECT_EQ(day(from), findobj_today() - 30);
    // A letter is refused, key-up dropped.
    std::u16string was = text(FINDOBJ_DATE_FROM);
    qw_send(from, WM_CHAR, u'x', 0);
    EXPECT_EQ(text(FINDOBJ_DATE_FROM), was);
    EXPECT_EQ(qw_send(from, WM_KEYUP, 'X', 0), 0);
}

// ---- The search ----

TEST_F(FindObjects, RequestPartsFromTheBoxes) {
    open();
    for (uint32_t bit : {4u, 8u, 16u, 512u}) set((int32_t)bit, false);
    struct Case {
        std::vector<int32_t> boxes;
        uint32_t mask;
    };
    for (const Case &c : std::vector<Case>{{{4}, 4}, {{8, 16}, 24}, {{512}, 512 | 0x8000}, {{4, 8, 16, 512}, 540 | 0x8000}}) {
        for (uint32_t bit : {4u, 8u, 16u, 512u}) set((int32_t)bit, false);
        for (int32_t b : c.boxes) set(b, true);
        EXPECT_EQ(findobj_type_mask(sheet()), c.mask);
    }
    struct Flag {
        int32_t box;
        bool on;
        uint32_t flag;
    };
    for (int32_t b : {FINDOBJ_BOX_CASE, FINDOBJ_BOX_REGEX, FINDOBJ_BOX_WORD, FINDOBJ_BOX_SYMBOL, FINDOBJ_BOX_SESSION,
                      FINDOBJ_BOX_CLASSES})
        qw_send(ctl(b), BM_SETCHECK, BST_UNCHECKED, 0);
    EXPECT_EQ(findobj_search_flags(sheet()), OBJSEARCH_IGNORE_CASE);
    for (Flag f : std::vector<Flag>{{FINDOBJ_BOX_CASE, true, 0}, {FINDOBJ_BOX_REGEX, true, 0x02},
                                    {FINDOBJ_BOX_WORD, true, 0x04}, {FINDOBJ_BOX_SYMBOL, true, 0x08},
                                    {FINDOBJ_BOX_SESSION, true, 0x10}, {FINDOBJ_BOX_CLASSES, true, 0x20}}) {
        qw_send(ctl(f.box), BM_SETCHECK, BST_CHECKED, 0);
        uint32_t want = f.flag | (f.box == FINDOBJ_BOX_CASE ? 0 : 0);
        EXPECT_TRUE((findobj_search_flags(sheet()) & want) == want) << f.box;
        EXPECT_EQ(findobj_search_flags(sheet()) & OBJSEARCH_IGNORE_CASE, 0u) << f.box;
        EXPECT_TRUE(findobj_option_bits(sheet()) & (uint32_t)(f.box - 200)) << f.box;
    }
}

TEST_F(FindObjects, MonthsBackAndDateWindows) {
    EXPECT_EQ(idn_months_back(38076, 1), 38047);   // 31 March 2004: 2 March (leap year)
    EXPECT_EQ(idn_months_back(38091, 14), 37666);  // 15 April 2004: 15 February 2003
    EXPECT_EQ(idn_months_back(38091, 0), 38091);
    EXPECT_EQ(idn_to_time(0), -1);
    EXPECT_GT(idn_to_time(38091), 0);
    open();
    int32_t from = 0, to = 0, today = findobj_today();
    set(FINDOBJ_BOX_MODIFIED, false);
    EXPECT_TRUE(findobj_date_window(sheet(), &from, &to));
    EXPECT_EQ(from, -1);
    EXPECT_EQ(to, -1);
    click(FINDOBJ_BOX_DAYS, true);
    qw_send(ctl(FINDOBJ_DAYS_UPDOWN), UDM_SETPOS32, 0, 7);
    EXPECT_TRUE(findobj_date_window(sheet(), &from, &to));
    EXPECT_EQ(from, today - 7);
    EXPECT_EQ(to, today + 1);
    qw_send(ctl(FINDOBJ_BOX_DAYS), BM_SETCHECK, BST_UNCHECKED, 0);
    click(FINDOBJ_BOX_MONTHS, true);
    qw_send(ctl(FINDOBJ_MONTHS_UPDOWN), UDM_SETPOS32, 0, 2);
    EXPECT_TRUE(findobj_date_window(sheet(), &from, &to));
    EXPECT_EQ(from, idn_months_back(today, 2));
    EXPECT_EQ(to, today + 1);
    // Between with an empty field: code 100, "Unknown error", nothing searched.
    run({u"a←1"});
    qw_send(ctl(FINDOBJ_BOX_MONTHS), BM_SETCHECK, BST_UNCHECKED, 0);
    click(FINDOBJ_BOX_BETWEEN, true);
    EXPECT_TRUE(findobj_date_window(sheet(), &from, &to));
    EXPECT_EQ(from, today - 30);
    EXPECT_EQ(to, today + 1);
    qw_set_window_text(ctl(FINDOBJ_DATE_TO), u"");
    EXPECT_FALSE(findobj_date_window(sheet(), &from, &to));
    find();
    EXPECT_EQ(qw_last_box.text, u"Unknown error");
    EXPECT_EQ(qw_last_box.caption, u"Search Error");
    EXPECT_TRUE(rows().empty());
}

TEST_F(FindObjects, NamesLookInAndSizes) {
    run({u"a←1 ⋄ mid←7000⍴'x' ⋄ big←20000⍴'x'", u"⎕FX 'r←f' 'r←1'", u"ns←⎕NS '' ⋄ ns.inner←1 ⋄ ns.sub←⎕NS ''",
         u"ns.sub.deep←2"});
    open();
    struct Case {
        const char16_t *named, *look_in;
        std::vector<std::u16string> rows;
    };
    for (const Case &c : std::vector<Case>{
             {u"", u"", {u"#.a", u"#.big", u"#.f", u"#.mid", u"#.ns", u"#.ns.inner", u"#.ns.sub", u"#.ns.sub.deep"}},
             {u"", u"#", {u"#.a", u"#.big", u"#.f", u"#.mid", u"#.ns", u"#.ns.inner", u"#.ns.sub", u"#.ns.sub.deep"}},
             {u"", u"ns", {u"#.ns.inner", u"#.ns.sub", u"#.ns.sub.deep"}},
             {u"[a-f]", u"", {u"#.a", u"#.f"}},
             {u"DEEP", u"", {u"#.ns.sub.deep"}}}) {
        type(FINDOBJ_NAMED, c.named);
        type(FINDOBJ_LOOK_IN, c.look_in);
        find();
        EXPECT_EQ(sorted_rows(), c.rows) << std::string(c.named, c.named + std::char_traits<char16_t>::length(c.named));
    }
    // Nested spaces only with box 201.
    type(FINDOBJ_NAMED, u"");
    type(FINDOBJ_LOOK_IN, u"");
    set(FINDOBJ_BOX_NESTED, false);
    find();
    EXPECT_EQ(sorted_rows(), (std::vector<std::u16string>{u"#.a", u"#.big", u"#.f", u"#.mid", u"#.ns"}));
    set(FINDOBJ_BOX_NESTED, true);
    // A Look-in naming a variable or nothing: code 99.
    for (const char16_t *where : {u"a", u"nothing"}) {
        type(FINDOBJ_LOOK_IN, where);
        find();
        EXPECT_EQ(qw_last_box.text, u"Initial path does not exist");
        EXPECT_EQ(qw_last_box.caption, u"Search Error");
        EXPECT_TRUE(rows().empty());
    }
    // Sizes: min 10 and max 5 KB search between 5 and 10 KB.
    type(FINDOBJ_LOOK_IN, u"");
    set(FINDOBJ_BOX_SIZE, true);
    type(FINDOBJ_MIN_SIZE, u"10");
    type(FINDOBJ_MAX_SIZE, u"5");
    find();
    EXPECT_EQ(rows(), (std::vector<std::u16string>{u"#.mid"}));
    // Without box 2248 the fields are not read.
    set(FINDOBJ_BOX_SIZE, false);
    find();
    EXPECT_EQ(rows().size(), 8u);
}

TEST_F(FindObjects, MarksHistoryAndChangesBetweenSearches) {
    run({u"ns←⎕NS '' ⋄ ns.x←'needle' ⋄ twice←ns", u"y←'hay'"});
    open();
    type(FINDOBJ_SEARCH_TEXT, u"needle");
    find();
    // Reachable through two names: searched once.
    EXPECT_EQ(rows().size(), 1u);
    for (Word *p = ws_heap.start; p < ws_heap.end && p[0]; p += ws_block_words(p))
        if (p[0] < 0 && (p[2] & 0xFFFF) == NS_RECORD_TYPE) {
            EXPECT_EQ(p[NS_FLAGS] & OBJSEARCH_VISITED, 0) << "marked";
        }
    EXPECT_EQ(explorer_guard_depth(), 0);
    // The text went to the shared history.
    ASSERT_FALSE(search_history.empty());
    EXPECT_EQ(search_history[0].text, U"needle");
    // And again the next time; objects defined, erased and renamed in between.
    find();
    EXPECT_EQ(rows().size(), 1u);
    type(FINDOBJ_SEARCH_TEXT, u"");
    find();
    std::vector<std::u16string> first = sorted_rows();
    run({u"z←1", u"⎕EX 'y'", u"ns.renamed←ns.x ⋄ ns.⎕EX 'x'"});
    find();
    std::vector<std::u16string> second = sorted_rows();
    EXPECT_NE(std::find(second.begin(), second.end(), u"#.z"), second.end());
    EXPECT_EQ(std::find(second.begin(), second.end(), u"#.y"), second.end());
    EXPECT_EQ(std::find(second.begin(), second.end(), u"#.ns.x"), second.end());
    EXPECT_EQ(std::find(first.begin(), first.end(), u"#.z"), first.end());
    // A look-in below the root leaves no mark either.
    type(FINDOBJ_LOOK_IN, u"ns");
    find();
    for (Word *p = ws_heap.start; p < ws_heap.end && p[0]; p += ws_block_words(p))
        if (p[0] < 0 && (p[2] & 0xFFFF) == NS_RECORD_TYPE) {
            EXPECT_EQ(p[NS_FLAGS] & OBJSEARCH_VISITED, 0) << "marked";
        }
}

TEST_F(FindObjects, MessagesAndRefresh) {
    run({u"a←1 ⋄ b←2 ⋄ c←3"});
    open();
    find();
    ASSERT_EQ(rows().size(), 3u);
    // A row whose check failed carries its message and shows the Message column.
    Word *b = explorer_find_symbol(u"#.b");
    ASSERT_NE(b, nullptr);
    qw_send(list(), LVM_DELETEITEM, (uint64_t)row_of(u"#.b"), 0);
    findobj_add_row(b, (int64_t)sheet(), u"DOMAIN ERROR");
    EXPECT_EQ(cell(row_of(u"#.b"), OBJLIST_MESSAGE), u"DOMAIN ERROR");
    EXPECT_EQ(qw_send(list(), LVM_GETCOLUMNWIDTH, OBJLIST_MESSAGE, 0), 100);
    // Refreshing keeps it while the row is there; erased, the row and the column go.
    findobj_refresh();
    EXPECT_EQ(qw_send(list(), LVM_GETCOLUMNWIDTH, OBJLIST_MESSAGE, 0), 100);
    run({u"⎕EX 'b'"});
    findobj_refresh();
    EXPECT_EQ(sorted_rows(), (std::vector<std::u16string>{u"#.a", u"#.c"}));
    EXPECT_EQ(qw_send(list(), LVM_GETCOLUMNWIDTH, OBJLIST_MESSAGE, 0), 0);
    // Delete confirmed: the row goes at once.
    select_row(row_of(u"#.c"));
    qwt_answer(IDYES);
    command(12);
    EXPECT_EQ(rows(), (std::vector<std::u16string>{u"#.a"}));
}

namespace {

// The list's procedure under the test: after the second row comes in, Stop is pressed (the
// search handles it before its next symbol).
QwWndProc stopper_list_proc;
QwHwnd stopper_sheet;
int stopper_rows;
int64_t stopper_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    int64_t r = qw_call_window_proc(stopper_list_proc, h, msg, wp, lp);
    if (msg == LVM_INSERTITEMW && ++stopper_rows == 2) qw_post(stopper_sheet, WM_COMMAND, FINDOBJ_STOP, 0);
    return r;
}

}  // namespace

TEST_F(FindObjects, StopKeepsTheRowsFound) {
    run({u"a←1 ⋄ b←2 ⋄ c←3 ⋄ d←4 ⋄ e←5 ⋄ f←6"});
    open();
    find();
    ASSERT_EQ(rows().size(), 6u);
    stopper_sheet = sheet();
    stopper_rows = 0;
    stopper_list_proc = (QwWndProc)(intptr_t)qw_set_window_long(list(), GWL_WNDPROC, (int64_t)(intptr_t)stopper_proc);
    uint64_t boxes = qw_last_box.count;
    find();
    EXPECT_EQ(rows().size(), 2u);
    EXPECT_EQ(qw_last_box.count, boxes);  // nothing reported
    EXPECT_TRUE(enabled(FINDOBJ_FIND_NOW));
    EXPECT_EQ(status(0), u"2 object(s) found in Global Scope");
    // The next search runs to the end.
    stopper_rows = 10;
    find();
    EXPECT_EQ(rows().size(), 6u);
}

// A catastrophic pattern ends the search at the pattern engine's limit with the library's text
// (code 4), instead of running on between two Stop checks; the next search is bounded afresh.
TEST_F(FindObjects, PatternLimitsEndTheSearch) {
    run({u"v←(30⍴'x'),'!' ⋄ w←'xy'"});
    uint32_t limit = search_match_limit;
    search_match_limit = 20000;  // the default bound, reached sooner
    open();
    set(FINDOBJ_BOX_REGEX, true);
    type(FINDOBJ_SEARCH_TEXT, u"^(x|x)*$");
    uint64_t boxes = qw_last_box.count;
    find();
    EXPECT_EQ(qw_last_box.count, boxes + 1);
    EXPECT_EQ(qw_last_box.caption, u"Search Error");
    EXPECT_EQ(qw_last_box.text.rfind(u"Match limit exceeded", 0), 0u) << std::string(qw_last_box.text.begin(), qw_last_box.text.end());
    search_match_limit = limit;
    type(FINDOBJ_SEARCH_TEXT, u"x+y");
    find();
    EXPECT_EQ(rows(), (std::vector<std::u16string>{u"#.w"}));
}

// The sheet's sizing borders: the hit codes of its edges and corners, a press there starts the
// system's size loop for that edge, and before the first search a top edge moves only the bottom
// edge of the window.
// With the system's snap-to-default-button setting the first paint puts the pointer on the
// default button (Find Now); without it the pointer stays.
TEST_F(FindObjects, PointerSnapsToTheDefaultButton) {
    for (int32_t snap : {0, 1}) {
        ASSERT_TRUE(qwt_set_system_parameter(SPI_GETSNAPTODEFBUTTON, snap));
        qw_set_cursor_pos(3, 4);
        open();
        qw_show_window(sheet(), SW_SHOW);
        qw_invalidate_rect(sheet(), nullptr, true);
        qwt_pump();
        QwRect b{};
        ASSERT_TRUE(qw_get_window_rect(qw_get_dlg_item(sheet(), 150), &b));
        QwPoint at{};
        qw_get_cursor_pos(&at);
        if (snap) {
            EXPECT_EQ(at.x, (b.left + b.right) / 2);
            EXPECT_EQ(at.y, (b.top + b.bottom) / 2);
        } else {
            EXPECT_EQ(at.x, 3);
            EXPECT_EQ(at.y, 4);
        }
        qw_set_cursor_pos(3, 4);  // later paints leave it
        qw_invalidate_rect(sheet(), nullptr, true);
        qwt_pump();
        qw_get_cursor_pos(&at);
        EXPECT_EQ(at.x, 3);
        qw_destroy_window(sheet());
        qwt_pump();
    }
    qwt_set_system_parameter(SPI_GETSNAPTODEFBUTTON, 0);
}

TEST_F(FindObjects, SizingBorders) {
    open();
    QwRect r{};
    qw_get_window_rect(sheet(), &r);
    struct Case {
        int32_t x, y;
        int64_t hit;
    };
    int32_t cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
    for (Case c : std::vector<Case>{{r.left + 1, cy, HTLEFT},           {r.right - 1, cy, HTRIGHT},
                                    {cx, r.top + 1, HTTOP},            {cx, r.bottom - 1, HTBOTTOM},
                                    {r.left + 1, r.top + 15, HTTOPLEFT}, {r.right - 15, r.top + 1, HTTOPRIGHT},
                                    {r.left + 15, r.bottom - 1, HTBOTTOMLEFT}, {r.right - 1, r.bottom - 19, HTBOTTOMRIGHT}}) {
        EXPECT_EQ(sheet_hit_test(sheet(), QwPoint{c.x, c.y}), c.hit) << c.x << "," << c.y;
        EXPECT_EQ(qw_send(sheet(), WM_NCHITTEST, 0, (int64_t)((uint32_t)(uint16_t)c.x | (uint32_t)(uint16_t)c.y << 16)), c.hit);
    }
    EXPECT_EQ(sheet_hit_test(sheet(), QwPoint{cx, cy}), 0);
    EXPECT_EQ(sheet_hit_test(sheet(), QwPoint{r.right + 5, cy}), 0);
    qw_send(sheet(), WM_NCLBUTTONDOWN, HTTOP, 0);
    QwHwnd w = 0;
    uint64_t cmd = 0;
    int64_t lp = 0;
    ASSERT_TRUE(qwt_sizing(&w, &cmd, &lp));
    EXPECT_EQ(w, sheet());
    EXPECT_EQ(cmd, (uint64_t)SC_SIZE + 3);  // the top edge
    EXPECT_TRUE(qwt_size_drag(0, -30));
    QwRect after{};
    qw_get_window_rect(sheet(), &after);
    EXPECT_EQ(after.top, r.top);
}
