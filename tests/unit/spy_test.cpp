// The Event Viewer on headless qwin: its defaults and settings, the filter as a table of cases,
// the bounded list filled by events that APL raises with ⎕NQ, the modes and the row commands.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "configsandbox.h"
#include "config.h"
#include "gui/events/evqueue.h"
#include "gui/guiobj.h"
#include "gui/props/valuehelp.h"
#include "guitest.h"
#include "harness.h"
#include "host/controls/comctl.h"
#include "host/window/clipboard.h"
#include "gui/geometry/rects.h"
#include "host/draw/gdi.h"
#include "host/window/dialogs.h"
#include "host/window/msgloop.h"
#include "host/window/popupmenu.h"
#include "host/window/qwin_test.h"
#include "ide/spy.h"
#include "statuswin.h"
#include "controls/pictures/resources.h"
#include "gui/vocab.h"
#include "host/system/resource.h"
#include "host/window/dialogbox.h"
#include "host/window/input.h"
#include "testpaths.h"

namespace {

QwMenu spy_test_library(const char16_t *name) {
    if (std::u16string(name) != u"SpyMenu") return 0;
    QwMenu menu = qw_create_menu(), first = qw_create_menu();
    qw_append_menu(first, MF_STRING, 769, u"&Queue");
    qw_append_menu(first, MF_STRING, 770, u"&Raised");
    qw_append_menu(first, MF_STRING, 772, u"Q&ueued");
    qw_append_menu(menu, MF_POPUP, first, u"Spy");
    return menu;
}

struct SpyTest : ::testing::Test {
    ConfigSandbox sandbox;
    QwMenu (*saved_library)(const char16_t *) = nullptr;
    QwHwnd viewer = 0;
    void SetUp() override {
        guitest_begin();
        ASSERT_TRUE(config_sandbox_begin(&sandbox, "spy", nullptr));
        saved_library = resource_library_menu;
        resource_library_menu = spy_test_library;
        guitest_run({u"'F'⎕WC'Form'", u"'F.B'⎕WC'Button'", u"'G'⎕WC'Form'", u"'G.B'⎕WC'Button'"});
    }
    void TearDown() override {
        close();
        guitest_run({u"⎕EX¨'FG'"});
        resource_library_menu = saved_library;
        config_sandbox_end(&sandbox);
        guitest_end();
    }
    void open() {
        DockCreate c{0, 0, 600, 300, 0, WS_OVERLAPPED | WS_CAPTION};
        viewer = spy_create_window(DOCK_ID_SPY, &c);
        ASSERT_NE(viewer, 0u);
        qwt_pump();
    }
    void close() {
        if (viewer) qw_destroy_window(viewer);
        viewer = 0;
    }
    static int64_t rows() { return qw_send(spy_list(), LVM_GETITEMCOUNT, 0, 0); }
    static std::u16string cell(int row, int column) {
        char16_t buf[256] = {};
        QwLvItem item{};
        item.sub_item = column;
        item.text = buf;
        item.text_max = 256;
        qw_send(spy_list(), LVM_GETITEMTEXTW, (uint64_t)row, (int64_t)(intptr_t)&item);
        return buf;
    }
    static void select(int row) {
        QwLvItem item{};
        item.state = item.state_mask = LVIS_SELECTED;
        qw_send(spy_list(), LVM_SETITEMSTATE, (uint64_t)row, (int64_t)(intptr_t)&item);
    }
    void command(int32_t id) { qw_send(viewer, WM_COMMAND, (uint64_t)id, 0); }
    static std::string dump() {
        std::string out;
        for (int r = 0; r < rows(); r++) {
            for (int c = 0; c < SPY_COLUMNS; c++) {
                for (char16_t ch : cell(r, c)) out += ch < 128 ? (char)ch : '?';
                out += '|';
            }
            out += '\n';
        }
        return out;
    }
    static std::u16string caption(QwHwnd h) {
        char16_t buf[64] = {};
        qw_get_window_text(h, buf, 64);
        return buf;
    }
};

TEST_F(SpyTest, DefaultsHooksAndSettings) {
    EXPECT_EQ(qdq_spy_watches, nullptr);
    open();
    EXPECT_EQ(spy_state.apl_font, 1);
    EXPECT_EQ(spy_state.paused, 0);
    EXPECT_EQ(spy_state.topmost, 0);
    EXPECT_EQ(spy_state.flags, 8u);
    EXPECT_EQ(spy_state.mode, 2);
    EXPECT_EQ(spy_state.max_rows, 500);
    for (int e : {0, 1, 3, 999}) EXPECT_TRUE(spy_event_watched(e)) << e;
    EXPECT_EQ(spy_state.classes[0], 255);
    EXPECT_EQ(caption(viewer), u"Spy (Raised)");
    EXPECT_EQ(qdq_spy_watches, spy_wants_event);
    command(SPY_CMD_PAUSE);
    command(SPY_CMD_TOPMOST);
    command(SPY_CMD_UNWATCH);  // no rows: nothing
    spy_set_event_watched(3, false);
    close();
    EXPECT_EQ(qdq_spy_watches, nullptr);
    EXPECT_EQ(qdq_spy_add_row, nullptr);
    EXPECT_EQ(qdq_spy_refresh_queue, nullptr);
    EXPECT_EQ(config_read_int(u"Event Viewer\\paused", -1), 1);
    EXPECT_EQ(config_read_int(u"Event Viewer\\topmost", -1), 1);
    open();
    EXPECT_EQ(spy_state.paused, 1);
    EXPECT_FALSE(spy_event_watched(3));
    EXPECT_TRUE(spy_event_watched(1));
}

TEST_F(SpyTest, TheFilter) {
    open();
    Word f = guitest_index(u"F"), fb = guitest_index(u"F.B"), g = guitest_index(u"G"), gb = guitest_index(u"G.B");
    struct Case {
        int paused, mode;
        uint32_t flags;
        Word selected;
        Word object;
        int event, point, want;
    } cases[] = {
        {1, 2, 8, 0, f, 1, 2, 0},       // paused
        {0, 2, 8, 0, f, 1, 4, 0},       // report point not in the mode
        {0, 2, 8, 0, f, 1, 6, 1},       // kind 6 counts for mode 2
        {0, 2, 8, 0, f, 3, 2, 0},       // event 3 unwatched below
        {0, 2, 8, 0, f, 1001, 2, 0},    // 1000 and above need flag 64
        {0, 2, 72, 0, f, 1001, 2, 1},
        {0, 2, 8, 0, f, 1, 2, 1},       // all objects
        {0, 2, 0, 0, f, 1, 2, 0},       // nothing selected
        {0, 2, 0, f, f, 1, 2, 1},       // the selected object itself
        {0, 2, 1, fb, f, 1, 2, 1},      // its parent
        {0, 2, 0, fb, f, 1, 2, 0},
        {0, 2, 2, f, fb, 1, 2, 1},      // inside it
        {0, 2, 2, f, gb, 1, 2, 0},      // another form's button
        {0, 2, 2, f, GUI_ROOT, 1, 2, 0},
        {0, 2, 4, f, gb, 1, 2, 1},      // same thread
        {0, 2, 4, 0, gb, 1, 2, 0},
    };
    for (const Case &c : cases) {
        spy_state.paused = c.paused;
        spy_state.mode = c.mode;
        spy_state.flags = c.flags;
        spy_state.selected = c.selected;
        memset(spy_state.events, 255, 128);
        spy_set_event_watched(3, false);
        EXPECT_EQ(spy_wants_event(c.object, c.event, c.point), c.want)
            << "flags " << c.flags << " object " << c.object << " event " << c.event << " point " << c.point;
    }
    // The class table: the root uses entry 0.
    spy_state.flags = 16;
    memset(spy_state.classes, 0, 128);
    EXPECT_EQ(spy_wants_event(GUI_ROOT, 1, 2), 0);
    spy_state.classes[0] = 1;
    EXPECT_EQ(spy_wants_event(GUI_ROOT, 1, 2), 1);
    EXPECT_EQ(spy_wants_event(f, 1, 2), 0);
    spy_state.classes[gui_object_class(f)] = 1;
    EXPECT_EQ(spy_wants_event(f, 1, 2), 1);
    EXPECT_EQ(spy_wants_event(g, 1, 2), 1);
    close();
    EXPECT_EQ(qdq_spy_watches, nullptr);
    (void)g;
}

TEST_F(SpyTest, RowsFromApl) {
    ASSERT_TRUE(config_write_string(u"Event Viewer\\maxentries", u"3"));
    open();
    EXPECT_EQ(spy_state.max_rows, 3);
    qw_send(spy_list(), LVM_DELETEALLITEMS, 0, 0);  // the Expose events of the pump
    guitest_run({u"⎕NQ 'F' 'MouseMove' 1 2 0 0", u"⎕NQ 'F.B' 'Select'"});
    ASSERT_EQ(rows(), 2) << dump();
    EXPECT_EQ(cell(0, 0), u"#.F");
    EXPECT_EQ(cell(0, 1), u"Form");
    EXPECT_EQ(cell(0, 2), u"MouseMove");
    EXPECT_EQ(cell(0, 3), u"3");
    EXPECT_EQ(cell(0, 4), u"1 2 0 0");
    EXPECT_EQ(cell(0, 7), u"1");
    EXPECT_EQ(cell(1, 4), u"N/A");
    EXPECT_EQ(cell(1, 9).size(), 23u);  // "%4i %2i %2i %2i %2i %2i %3i"
    // The events were taken: the rows' objects by their names.
    EXPECT_EQ(spy_row_object(0), guitest_index(u"F"));
    EXPECT_EQ(spy_row_object(1), guitest_index(u"F.B"));
    guitest_run({u"⎕NQ 'G' 'MouseMove' 1 2 0 0", u"⎕NQ 'G.B' 'Select'"});
    ASSERT_EQ(rows(), 3);
    EXPECT_EQ(cell(0, 0), u"#.F.B") << "the oldest rows went first";
    // Three lines of parameters fill three rows of the budget.
    GuiSpyRow three{u"#.F", u"Form", u"X", 1, u"a\nb\nc", u"", 0, 0, 99, u"t"};
    spy_add_row(three);
    ASSERT_EQ(rows(), 3);
    EXPECT_EQ(cell(0, 4), u"a");
    EXPECT_EQ(cell(1, 4), u"b");
    EXPECT_EQ(cell(2, 4), u"c");
    EXPECT_EQ(cell(1, 0), u"");

    // Paused: nothing added.
    qwt_answer(IDNO);
    command(SPY_CMD_CLEAR);
    EXPECT_EQ(qw_last_box.text, u"Clear Current Contents?");
    EXPECT_EQ(qw_last_box.caption, u"Event Viewer");
    EXPECT_EQ(rows(), 3) << "answered No";
    command(SPY_CMD_PAUSE);
    int64_t before = rows();
    guitest_run({u"⎕NQ 'F' 'MouseMove' 1 2 0 0"});
    EXPECT_EQ(rows(), before);
    // The menu's items: 14 unchecked while paused, the mode checked, 1537 greyed without rows
    // selected.
    QwMenu m = qw_create_menu();
    for (uint64_t id : {13, 14, 15, 769, 770, 772, 1537}) qw_append_menu(m, MF_STRING, id, u"Item");
    qw_send(viewer, WM_INITMENUPOPUP, m, 0);
    EXPECT_EQ(qw_get_menu_state(m, 14, MF_BYCOMMAND) & MF_CHECKED, 0u);
    EXPECT_EQ(qw_get_menu_state(m, 15, MF_BYCOMMAND) & MF_CHECKED, (uint32_t)MF_CHECKED);
    EXPECT_EQ(qw_get_menu_state(m, 770, MF_BYCOMMAND) & MF_CHECKED, (uint32_t)MF_CHECKED);
    EXPECT_EQ(qw_get_menu_state(m, 769, MF_BYCOMMAND) & MF_CHECKED, 0u);
    EXPECT_NE(qw_get_menu_state(m, 1537, MF_BYCOMMAND) & MF_GRAYED, 0u);
    command(SPY_CMD_PAUSE);
    qw_send(viewer, WM_INITMENUPOPUP, m, 0);
    EXPECT_EQ(qw_get_menu_state(m, 14, MF_BYCOMMAND) & MF_CHECKED, (uint32_t)MF_CHECKED);
    qw_destroy_menu(m);

    // Stop watching MouseMove from a row.
    spy_state.max_rows = 50;
    qw_send(spy_list(), LVM_DELETEALLITEMS, 0, 0);
    guitest_run({u"⎕NQ 'F' 'MouseMove' 1 2 0 0", u"⎕NQ 'F' 'Close'"});
    ASSERT_EQ(rows(), 2);
    select(0);
    command(SPY_CMD_UNWATCH);
    guitest_run({u"⎕NQ 'F' 'MouseMove' 1 2 0 0", u"⎕NQ 'G' 'Close'"});
    EXPECT_EQ(rows(), 3);
    EXPECT_EQ(cell(2, 0), u"#.G");
    spy_set_event_watched(3, true);

    // Select alike: ObjectName, then both.
    command(SPY_CMD_SAME_OBJECT);
    int selected = 0;
    for (int64_t at = -1; (at = qw_send(spy_list(), LVM_GETNEXTITEM, (uint64_t)at, LVNI_SELECTED)) >= 0;) selected++;
    EXPECT_EQ(selected, 2);

    // Copy: ten columns, TAB-separated, CR LF after each row.
    command(SPY_CMD_COPY);
    ASSERT_TRUE(qw_open_clipboard(0));
    QwGlobal data = qw_get_clipboard_data(CF_UNICODETEXT);
    ASSERT_NE(data, (QwGlobal)0);
    std::u16string text = static_cast<const char16_t *>(qw_global_lock(data));
    qw_global_unlock(data);
    qw_close_clipboard();
    EXPECT_EQ(std::count(text.begin(), text.end(), u'\t'), 18);
    EXPECT_EQ(text.substr(0, 4), u"#.F\t");
    EXPECT_EQ(text.substr(text.size() - 2), u"\r\n");

    // A column toggled between 0 and its default width.
    command(SPY_CMD_COLUMN_BASE + 4);
    EXPECT_EQ(qw_send(spy_list(), LVM_GETCOLUMNWIDTH, 4, 0), 0);
    command(SPY_CMD_COLUMN_BASE + 4);
    EXPECT_EQ(qw_send(spy_list(), LVM_GETCOLUMNWIDTH, 4, 0), 200);
    command(SPY_CMD_SELECT_ALL);
    selected = 0;
    for (int64_t at = -1; (at = qw_send(spy_list(), LVM_GETNEXTITEM, (uint64_t)at, LVNI_SELECTED)) >= 0;) selected++;
    EXPECT_EQ(selected, rows());
    command(SPY_CMD_EDIT);  // the actions are all numbers: no editor
    qwt_answer(IDYES);
    command(SPY_CMD_CLEAR);
    EXPECT_EQ(rows(), 0);
}

// The finder's description of an object.
TEST_F(SpyTest, FontDescriptions) {
    guitest_run({u"'F.B'⎕WS'Caption' 'Press me'", u"'FNT'⎕WC'Font' 'Courier New' 20", u"'T'⎕WC'Timer'"});
    char16_t buf[64];
    EXPECT_EQ(gui_font_desc(guitest_index(u"F.B"), buf, 64), 8u);
    EXPECT_EQ(std::u16string(buf), u"Press me");
    EXPECT_EQ(gui_font_desc(guitest_index(u"F.B"), buf, 6), 5u) << "cut to the buffer";
    EXPECT_EQ(std::u16string(buf), u"Press");
    size_t n = gui_font_desc(guitest_index(u"FNT"), buf, 64);
    std::u16string font(buf, n);
    EXPECT_EQ(font.substr(font.size() - 3), u" 20") << std::string(font.begin(), font.end());
    EXPECT_GT(n, 3u);
    EXPECT_EQ(gui_font_desc(guitest_index(u"T"), buf, 64), 0u);
    EXPECT_EQ(buf[0], 0);
    EXPECT_EQ(gui_font_desc(0, buf, 64), 0u);
    guitest_run({u"⎕EX¨'FNT' 'T'"});
}

TEST_F(SpyTest, TheQueueMode) {
    open();
    guitest_run({u"⎕NQ 'F' 'MouseMove' 1 2 0 0"});
    command(SPY_CMD_MODE_BASE + SPY_MODE_QUEUE);
    EXPECT_EQ(caption(viewer), u"Spy (Queue)");
    EXPECT_EQ(config_read_int(u"Event Viewer\\mode", 0), 1);
    int64_t waiting = rows();
    EXPECT_GE(waiting, 1) << "the queued MouseMove";
    guitest_run({u"⎕NQ 'G' 'MouseMove' 1 2 0 0"});
    EXPECT_EQ(rows(), waiting + 1) << "rebuilt on queuing";
    // Withdrawing the last row's event takes it off the list.
    select((int)rows() - 1);
    command(SPY_CMD_WITHDRAW);
    EXPECT_EQ(rows(), waiting) << dump();
    // Flashing a pending row's object: ten inversions 100 ms apart leave its window as it was.
    select(0);
    Word f = guitest_index(u"F");
    QwHwnd fw = guitest_hwnd(f);
    QwRect extent;
    ASSERT_TRUE(gui_object_extent(f, &extent));
    QwHdc dc = qw_get_dc(fw);
    QwColor corner = qw_get_pixel(dc, extent.left, extent.top), inner = qw_get_pixel(dc, extent.left + 2, extent.top + 2),
            inside = qw_get_pixel(dc, extent.left + 3, extent.top + 3);
    spy_invert_object_frame(f);
    EXPECT_NE(qw_get_pixel(dc, extent.left, extent.top), corner);
    EXPECT_NE(qw_get_pixel(dc, extent.left + 2, extent.top + 2), inner) << "the third outline";
    EXPECT_EQ(qw_get_pixel(dc, extent.left + 3, extent.top + 3), inside);
    spy_invert_object_frame(f);
    bool was_virtual = qw_clock_is_virtual();
    uint64_t was_now = qw_now_ms();
    qw_clock_set_virtual(true, 1000);
    command(SPY_CMD_FLASH);
    EXPECT_EQ(qw_now_ms(), 1900u) << "nine pauses of 100 ms";
    qw_clock_set_virtual(was_virtual, was_now);
    EXPECT_EQ(qw_get_pixel(dc, extent.left, extent.top), corner);
    EXPECT_EQ(qw_get_pixel(dc, extent.left + 2, extent.top + 2), inner);
    qw_release_dc(fw, dc);

    command(SPY_CMD_MODE_BASE + SPY_MODE_QUEUED);
    EXPECT_EQ(caption(viewer), u"Spy (Queued)");
    EXPECT_EQ(rows(), 0);
    guitest_run({u"⎕NQ 'F' 'MouseMove' 1 2 0 0"});
    EXPECT_EQ(rows(), 0) << "⎕NQ reports as raised";
}


// ---- The options sheet, its page and its dialogs, with the templates of the program as built ----

// What the test does while a modal sheet or dialog is open: one step each, taken by the next
// one that opens.
void (*spy_sheet_step)(QwHwnd page);
void (*spy_dialog_step)(QwHwnd dlg);
QwHwnd spy_sheet;
void spy_sheet_driver(QwHwnd sheet) {
    spy_sheet = sheet;
    QwHwnd page = (QwHwnd)qw_send(sheet, PSM_GETCURRENTPAGEHWND, 0, 0);
    if (spy_sheet_step && page) spy_sheet_step(page);
}
void spy_dialog_driver(QwHwnd dlg) {
    if (spy_dialog_step) spy_dialog_step(dlg);
}

struct SpyOptionsTest : SpyTest {
    bool was_virtual = false;
    uint64_t was_now = 0;
    void SetUp() override {
        SpyTest::SetUp();
        ASSERT_EQ(resource_open(TEST_QUORVA_EXE), RES_BOUND);
        was_virtual = qw_clock_is_virtual();
        was_now = qw_now_ms();
        qw_clock_set_virtual(true, 1000);
        resource_library_menu = res_library_menu;  // the program's own, SpyPopup among them
        open();
    }
    void TearDown() override {
        qw_clock_set_virtual(was_virtual, was_now);
        qwt_dialog_driver = nullptr;
        resource_open("/proc/self/exe");
        SpyTest::TearDown();
    }
    // The sheet opened with command 12; step runs on its page, then presses button.
    void options(void (*step)(QwHwnd page)) {
        spy_sheet_step = step;
        spy_sheet = 0;
        qwt_dialog_driver = spy_sheet_driver;
        command(SPY_CMD_OPTIONS);
        EXPECT_NE(spy_sheet, 0u) << "the sheet was shown";
        EXPECT_FALSE(qw_is_window(spy_sheet)) << "and is gone";
    }
    static std::u16string text(QwHwnd dlg, int32_t id) {
        char16_t buf[300] = {};
        qw_get_window_text(qw_get_dlg_item(dlg, id), buf, 300);
        return buf;
    }
    static bool enabled(QwHwnd dlg, int32_t id) { return qw_is_window_enabled(qw_get_dlg_item(dlg, id)); }
    static void click(QwHwnd dlg, int32_t id) {
        QwHwnd b = qw_get_dlg_item(dlg, id);
        ASSERT_NE(b, 0u) << id;
        if ((qw_get_window_long(b, GWL_STYLE) & 0xF) == BS_AUTOCHECKBOX)
            qw_check_dlg_button(dlg, id, qw_is_dlg_button_checked(dlg, id) == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED);
        qw_send(dlg, WM_COMMAND, (uint64_t)id | ((uint64_t)BN_CLICKED << 16), (int64_t)b);
    }
    static int64_t listed() {
        int64_t n = 0;
        for (int k = 0; k < GUI_EVENT_ROWS; k++)
            n += GuiEventTable[k].name && GuiEventTable[k].name[0] && !(GuiEventTable[k].flags & GEF_INTERNAL);
        return n;
    }
    static std::u16string count_text(int64_t checked) {
        std::string t = std::to_string(checked) + " event(s) of " + std::to_string(listed()) + " selected";
        return std::u16string(t.begin(), t.end());
    }
};

int64_t spy_lparam(int32_t x, int32_t y) { return (int64_t)(uint16_t)x | (int64_t)(uint16_t)y << 16; }
int64_t spy_param(QwHwnd list, int64_t row) {
    QwLvItem item{};
    item.mask = LVIF_PARAM;
    item.item = (int32_t)row;
    qw_send(list, LVM_GETITEMW, 0, (int64_t)(intptr_t)&item);
    return item.param;
}

TEST_F(SpyOptionsTest, TheEventListCountsChecksSortsAndApplies) {
    qdq_event_table_init();
    options([](QwHwnd page) {
        QwHwnd list = qw_get_dlg_item(page, SPYOPT_EVENTS);
        ASSERT_NE(list, 0u);
        EXPECT_EQ(qw_send(list, LVM_GETITEMCOUNT, 0, 0), listed());
        EXPECT_EQ(text(page, SPYOPT_COUNT), count_text(listed())) << "every event watched";
        click(page, SPYOPT_UNCHECK_ALL);
        EXPECT_EQ(text(page, SPYOPT_COUNT), count_text(0));
        click(page, SPYOPT_CHECK_ALL);
        EXPECT_EQ(text(page, SPYOPT_COUNT), count_text(listed()));
        click(page, SPYOPT_INVERT);
        EXPECT_EQ(text(page, SPYOPT_COUNT), count_text(0));
        // A click on a row's check box turns it over and counts.
        qw_send(list, WM_LBUTTONDOWN, 0, spy_lparam(5, QW_LIST_ITEM_HEIGHT + QW_LIST_ITEM_HEIGHT / 2));
        EXPECT_EQ(text(page, SPYOPT_COUNT), count_text(1));
        qwt_press_sheet_button(spy_sheet, IDCANCEL);
    });
    EXPECT_TRUE(spy_event_watched(3)) << "cancelled: nothing changed";
    EXPECT_TRUE(spy_event_watched(30));
    options([](QwHwnd page) {
        QwHwnd list = qw_get_dlg_item(page, SPYOPT_EVENTS);
        QwRect client;
        qw_get_client_rect(list, &client);
        // Shift and a click on the ID header: by number, highest first; without Shift, lowest.
        int32_t id_header = qw_rect_width(client) - 60;
        qwt_set_key_state(VK_SHIFT, (int16_t)0x8000);
        qw_send(list, WM_LBUTTONDOWN, 0, spy_lparam(id_header, 3));
        qwt_set_key_state(VK_SHIFT, 0);
        int64_t n = qw_send(list, LVM_GETITEMCOUNT, 0, 0);
        for (int64_t r = 1; r < n; r++) ASSERT_GE(spy_param(list, r - 1), spy_param(list, r)) << r;
        qw_send(list, WM_LBUTTONDOWN, 0, spy_lparam(id_header, 3));
        EXPECT_LE(spy_param(list, 0), spy_param(list, n - 1));
        // Only the highlighted row stays checked: Select (30).
        click(page, SPYOPT_UNCHECK_ALL);
        QwLvFindInfo find{LVFI_STRING, u"Select"};
        int64_t row = qw_send(list, LVM_FINDITEMW, (uint64_t)-1, (int64_t)(intptr_t)&find);
        ASSERT_GE(row, 0);
        QwLvItem sel{};
        sel.state = sel.state_mask = LVIS_SELECTED;
        qw_send(list, LVM_SETITEMSTATE, (uint64_t)row, (int64_t)(intptr_t)&sel);
        click(page, SPYOPT_CHECK_SELECTED);
        EXPECT_EQ(text(page, SPYOPT_COUNT), count_text(1));
        EXPECT_EQ(qw_get_focus(), list);
        qwt_press_sheet_button(spy_sheet, IDOK);
    });
    EXPECT_TRUE(spy_event_watched(30));
    EXPECT_FALSE(spy_event_watched(3));
    EXPECT_FALSE(spy_event_watched(1000)) << "flag 64 unchecked";
    EXPECT_EQ(spy_state.flags, 8u) << "the scope as it was";
    // Stored at once: the viewer opened again reads the same set.
    close();
    open();
    EXPECT_TRUE(spy_event_watched(30));
    EXPECT_FALSE(spy_event_watched(3));
}

TEST_F(SpyOptionsTest, TheScopeBoxesEnableWhatTheyLeaveOpen) {
    options([](QwHwnd page) {
        EXPECT_EQ(qw_is_dlg_button_checked(page, 520), (uint32_t)BST_CHECKED) << "flags 8";
        for (int32_t id : {853, 854, 869, 870, 864, 513, 514, 516, 528, 576, 592}) EXPECT_FALSE(enabled(page, id)) << id;
        EXPECT_TRUE(enabled(page, 520));
        click(page, 520);  // unchecked: everything again
        for (int32_t id : {853, 854, 869, 870, 864, 513, 514, 516, 528, 576, 592}) EXPECT_TRUE(enabled(page, id)) << id;
        click(page, 528);  // the watched classes: only their button besides itself
        for (int32_t id : {853, 869, 513, 520, 576}) EXPECT_FALSE(enabled(page, id)) << id;
        EXPECT_TRUE(enabled(page, 592));
        EXPECT_TRUE(enabled(page, 528));
        click(page, 528);
        click(page, 514);
        click(page, 576);
        qwt_press_sheet_button(spy_sheet, IDOK);
    });
    EXPECT_EQ(spy_state.flags, (uint32_t)(SPY_INSIDE | SPY_HIGH_EVENTS));
    EXPECT_TRUE(spy_event_watched(1000));
    EXPECT_EQ(config_read_int(u"Event Viewer\\flags", -1), SPY_INSIDE | SPY_HIGH_EVENTS);
}

TEST_F(SpyOptionsTest, TheFinderPicksTheObjectUnderThePointer) {
    guitest_run({u"'F.B'⎕WS'Caption' 'Press me'"});
    static Word button;
    button = guitest_index(u"F.B");
    ASSERT_NE(button, 0u);
    options([](QwHwnd page) {
        EXPECT_EQ(text(page, SPYOPT_NAME), u"") << "no object chosen yet";
        // The sheet out of the way, the pointer to the button's middle and let go there.
        qw_set_window_pos(spy_sheet, 0, 3000, 3000, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        qw_set_window_pos(guitest_hwnd(guitest_index(u"F")), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        QwRect r;
        qw_get_window_rect(guitest_hwnd(button), &r);
        QwPoint at{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        ASSERT_EQ(gui_object_at_point(at), button);
        qw_screen_to_client(page, &at);
        ASSERT_TRUE(qw_input_mouse(page, WM_MOUSEMOVE, 0, at.x, at.y));
        ASSERT_TRUE(qw_input_mouse(page, WM_LBUTTONUP, 0, at.x, at.y));
        QwHwnd finder = qw_get_dlg_item(page, SPYOPT_FINDER);
        qw_enable_window(finder, true);  // enabled once 520 is unchecked; the drag works either way
        QwHdc dc = qw_get_dc(guitest_hwnd(button));
        QwColor corner = qw_get_pixel(dc, 0, 0);
        qw_send(finder, WM_LBUTTONDOWN, 0, spy_lparam(2, 2));
        EXPECT_EQ(qw_get_pixel(dc, 0, 0), corner) << "the frame inverted back";
        qw_release_dc(guitest_hwnd(button), dc);
        EXPECT_EQ(qw_get_capture(), 0u);
        EXPECT_TRUE(qw_is_window_visible(finder));
        EXPECT_EQ(text(page, SPYOPT_NAME), u"#.F.B");
        EXPECT_EQ(text(page, SPYOPT_TYPE), u"Button: Press me");
        EXPECT_EQ(text(page, SPYOPT_THREAD), u"0");
        char want[32];
        snprintf(want, sizeof want, "0x%016llX", (unsigned long long)gui_object_hwnd(button));
        EXPECT_EQ(text(page, SPYOPT_HANDLE), std::u16string(want, want + strlen(want)));
        EXPECT_EQ(qw_is_dlg_button_checked(page, 520), (uint32_t)BST_UNCHECKED) << "handled as a click";
        EXPECT_TRUE(enabled(page, 513));
        EXPECT_EQ(spy_state.selected, 0u) << "the filter changes only when applied";
        qwt_press_sheet_button(spy_sheet, IDOK);
    });
    EXPECT_EQ(spy_state.selected, button);
    EXPECT_EQ(spy_state.flags, 0u);
    EXPECT_EQ(spy_wants_event(button, 30, SPY_MODE_RAISED), 1) << "the chosen object itself";
    EXPECT_EQ(spy_wants_event(guitest_index(u"G.B"), 30, SPY_MODE_RAISED), 0);
}

TEST_F(SpyOptionsTest, WindowSelectListsTheObjectsAndReturnsTheChosenOne) {
    Word gb = guitest_index(u"G.B");
    options([](QwHwnd page) {
        spy_dialog_step = [](QwHwnd dlg) {
            QwHwnd tree = qw_get_dlg_item(dlg, SPYOPT_TREE);
            ASSERT_NE(tree, 0u);
            // The root first, its children depth first: G's button under G.
            QwTreeItem root = (QwTreeItem)qw_send(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0);
            ASSERT_NE(root, 0u);
            char16_t buf[64] = {};
            QwTvItem t{};
            t.mask = TVIF_TEXT | TVIF_PARAM | TVIF_CHILDREN;
            t.text = buf;
            t.text_max = 64;
            for (QwTreeItem k = (QwTreeItem)qw_send(tree, TVM_GETNEXTITEM, TVGN_CHILD, (int64_t)root); k;
                 k = (QwTreeItem)qw_send(tree, TVM_GETNEXTITEM, TVGN_NEXT, (int64_t)k)) {
                t.item = k;
                qw_send(tree, TVM_GETITEMW, 0, (int64_t)(intptr_t)&t);
                if (std::u16string(buf) != u"G (Tid: 0)") continue;
                EXPECT_EQ((Word)t.param, guitest_index(u"G"));
                EXPECT_EQ(t.children, 1);
                QwTreeItem b = (QwTreeItem)qw_send(tree, TVM_GETNEXTITEM, TVGN_CHILD, (int64_t)k);
                t.item = b;
                qw_send(tree, TVM_GETITEMW, 0, (int64_t)(intptr_t)&t);
                EXPECT_EQ(std::u16string(buf), u"B (Tid: 0)");
                qw_send(tree, TVM_SELECTITEM, TVGN_CARET, (int64_t)b);
            }
            qw_send(dlg, WM_COMMAND, IDOK, 0);
        };
        qwt_dialog_driver = spy_dialog_driver;
        click(page, SPYOPT_SELECT);
        EXPECT_EQ(text(page, SPYOPT_NAME), u"#.G.B");
        // Cancel gives nothing and changes nothing.
        spy_dialog_step = [](QwHwnd dlg) { qw_send(dlg, WM_COMMAND, IDCANCEL, 0); };
        qwt_dialog_driver = spy_dialog_driver;
        click(page, SPYOPT_SELECT);
        EXPECT_EQ(text(page, SPYOPT_NAME), u"#.G.B");
        // The tree's popup: Withdraw greyed, Flash flashes the selected item's object ten times.
        spy_dialog_step = [](QwHwnd dlg) {
            QwHwnd tree = qw_get_dlg_item(dlg, SPYOPT_TREE);
            qwt_menu_driver = [](QwMenu m, QwHwnd) -> int64_t {
                EXPECT_NE(qw_get_menu_state(m, SPY_CMD_WITHDRAW, MF_BYCOMMAND) & MF_GRAYED, 0u);
                return SPY_CMD_FLASH;
            };
            uint64_t before = qw_now_ms();
            qw_send(dlg, WM_CONTEXTMENU, tree, 0);
            EXPECT_EQ(qw_now_ms(), before + 900) << "nine pauses of 100 ms";
            qwt_menu_driver = nullptr;
            // The object gone before OK: nothing chosen.
            gui_destroy_object(guitest_index(u"G.B"));
            qw_send(dlg, WM_COMMAND, IDOK, 0);
        };
        qwt_dialog_driver = spy_dialog_driver;
        click(page, SPYOPT_SELECT);
        EXPECT_EQ(text(page, SPYOPT_NAME), u"#.G.B") << "0: the choice stays";
        qwt_press_sheet_button(spy_sheet, IDOK);
    });
    EXPECT_EQ(spy_state.selected, gb) << "the page's choice, applied";
}

TEST_F(SpyOptionsTest, WindowTypesLaysOutTheClassesAndStoresThemOnOk) {
    options([](QwHwnd page) {
        // Four to a row in name order; 4 checks all, 5 unchecks, 6 inverts; OK stores at once.
        spy_dialog_step = [](QwHwnd dlg) {
            int boxes = 0;
            for (int c = 0; c < GUI_CLASSES; c++) boxes += qw_get_dlg_item(dlg, SPYTYPES_BOX_BASE + c) != 0;
            EXPECT_EQ(boxes, GUI_CLASSES);
            QwRect first[5];
            for (int i = 0; i < 5; i++) qw_get_window_rect(qw_get_dlg_item(dlg, SPYTYPES_BOX_BASE + gui_class_in_name_order(i)), &first[i]);
            EXPECT_EQ(first[3].top, first[0].top);
            EXPECT_GT(first[1].left, first[0].left);
            EXPECT_EQ(first[4].top, first[0].top + 15);
            EXPECT_EQ(first[4].left, first[0].left);
            int form = gui_class_number_of(u"Form", 4);
            EXPECT_EQ(qw_is_dlg_button_checked(dlg, SPYTYPES_BOX_BASE + form), (uint32_t)BST_CHECKED);
            click(dlg, SPYTYPES_UNCHECK_ALL);
            click(dlg, SPYTYPES_BOX_BASE + form);
            click(dlg, SPYTYPES_INVERT);
            click(dlg, SPYTYPES_INVERT);
            click(dlg, IDOK);
        };
        qwt_dialog_driver = spy_dialog_driver;
        click(page, SPYOPT_TYPES);
        int form = gui_class_number_of(u"Form", 4);
        EXPECT_EQ(spy_state.classes[form], 1) << "at once, before the page is applied";
        EXPECT_EQ(spy_state.classes[gui_class_number_of(u"Button", 6)], 0);
        spy_dialog_step = [](QwHwnd dlg) {
            click(dlg, SPYTYPES_CHECK_ALL);
            click(dlg, IDCANCEL);
        };
        qwt_dialog_driver = spy_dialog_driver;
        click(page, SPYOPT_TYPES);
        EXPECT_EQ(spy_state.classes[gui_class_number_of(u"Button", 6)], 0) << "Cancel changes nothing";
        qwt_press_sheet_button(spy_sheet, IDCANCEL);
    });
    spy_state.flags = SPY_CLASSES;
    EXPECT_EQ(spy_wants_event(guitest_index(u"F"), 30, SPY_MODE_RAISED), 1);
    EXPECT_EQ(spy_wants_event(guitest_index(u"F.B"), 30, SPY_MODE_RAISED), 0);
}

}  // namespace
