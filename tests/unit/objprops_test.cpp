// The Object Properties sheet and its export pages, on headless qwin with the development
// environment's harness and the resource library: objects are made by APL lines, sheets opened
// as the editor, the session and the explorer open them, their pages read and their buttons
// pressed as a user would. The export store and the member descriptions are recording stand-ins
// filled into the sheet's table of routines.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "app.h"
#include "config.h"
#include "controls/pictures/resources.h"
#include "editor/command.h"
#include "editor/editrec.h"
#include "editor/tsmcolumn.h"
#include "editor/wintable.h"
#include "err.h"
#include "guitest.h"
#include "host/controls/comctl.h"
#include "host/system/resource.h"
#include "host/system/shell.h"
#include "host/window/dialogbox.h"
#include "host/window/dialogs.h"
#include "host/window/msgloop.h"
#include "host/window/popupmenu.h"
#include "host/window/qwin_test.h"
#include "ide/explorer/explcmds.h"
#include "ide/explorer/explguard.h"
#include "ide/explorer/treehelpers.h"
#include "ide/idecommand.h"
#include "ide/objexport.h"
#include "ide/objprops.h"
#include "ideharness.h"
#include "names/dot.h"
#include "names/symtab.h"
#include "testpaths.h"
#include "wintabletest.h"

TEST(SizeText, ScaledUnitsAndTheByteCount) {
    struct Case {
        uint64_t bytes;
        bool with_bytes;
        const char16_t *text;
    } cases[] = {
        {1000, true, u"1000b (1000 bytes)"},
        {1024, true, u"1024b (1024 bytes)"},
        {1536, true, u"1.5Kb (1536 bytes)"},
        {3584, true, u"3.5Kb (3584 bytes)"},
        {1048576, true, u"1024Kb (1048576 bytes)"},
        {1048577, true, u"1Mb (1048577 bytes)"},
        {UINT64_MAX, true, u"N/A"},
        {2048, false, u"2Kb"},
        {0, false, u"0b"},
        // Eight divisions at most: 2^90 bytes stay in Yb.
        {(uint64_t)1 << 63, false, u"8Eb"},
    };
    for (const Case &c : cases) {
        char16_t out[64];
        size_text_scaled(c.bytes, out, 64, c.with_bytes);
        EXPECT_EQ(std::u16string(out), c.text) << c.bytes;
    }
    char16_t small[4];
    EXPECT_EQ(size_text_scaled(3584, small, 4, true), 3u);  // cut to the room, NUL kept
    EXPECT_EQ(std::u16string(small), u"3.5");
}

namespace {

// ---- The recording export store and member descriptions ----

struct RecordedStore {
    Word object = 0;
    bool net = false;
    std::vector<std::u16string> exported;               // names in the export list, in order
    std::map<std::u16string, ExportMemberInfo> infos;   // what was stored
    std::map<std::u16string, NetMethodRecord> records;  // .NET members' own records
    std::vector<std::u16string> candidates;
    std::vector<std::u16string> removed;
    int stores = 0;
    int answer_no = 0;  // the warning answered No (store refuses kind 2 without a declaration)
    std::u16string space;  // the exported namespace
    std::u16string method, enumeration;  // COM method and enumeration names
    int grids = 0;
};
RecordedStore rstore;

std::u16string rs_name(Word *symbol) { return symbol ? sym_name_u16(symbol) : u""; }
std::u16string rs_owner(Word *symbol) {
    char16_t buffer[256];
    size_t n = sym_full_name(symbol, buffer, 256);
    std::u16string full(buffer, n < 256 ? n : 0);
    size_t dot = full.rfind(u'.');
    return dot == std::u16string::npos ? u"" : full.substr(0, dot);
}

int64_t rs_grid_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) { return qw_def_window_proc(h, msg, wp, lp); }

void rs_install() {
    objexport.object_of_space = [](Word *s) -> Word {
        return s && u"#." + rs_name(s) == rstore.space ? rstore.object : 0;
    };
    objexport.object_of_member = [](Word *s) -> Word { return s && rs_owner(s) == rstore.space ? rstore.object : 0; };
    objexport.is_net = [](Word) -> bool { return rstore.net; };
    objexport.info_get = [](Word, const char16_t *name, int, ExportMemberInfo *info) -> int {
        auto it = rstore.infos.find(name);
        if (it == rstore.infos.end()) {
            bool listed = false;
            for (auto &n : rstore.exported) listed |= n == name;
            info->exported = listed;
            return 0;
        }
        *info = it->second;
        return 1;
    };
    objexport.info_store = [](Word, Word *, const ExportMemberInfo *info, const NetMethodRecord *net) -> int {
        rstore.stores++;
        if (info->kind == 2 && !info->declaration[0] && rstore.answer_no) return EXPORT_STORE_REFUSED;
        rstore.infos[info->name] = *info;
        if (net) rstore.records[info->name] = *net;
        bool listed = false;
        for (auto &n : rstore.exported) listed |= n == info->name;
        if (!listed) rstore.exported.push_back(info->name);
        return 6;
    };
    objexport.list_remove = [](Word, const char16_t *name, int) {
        rstore.removed.push_back(name);
        for (size_t i = 0; i < rstore.exported.size(); i++)
            if (rstore.exported[i] == name) rstore.exported.erase(rstore.exported.begin() + (ptrdiff_t)i);
    };
    objexport.list_names = [](Word, QwHwnd combo, int) {
        for (auto &n : rstore.exported) qw_send(combo, CB_ADDSTRING, 0, (int64_t)(intptr_t)n.c_str());
    };
    objexport.candidate_names = [](Word, QwHwnd combo, int) {
        for (auto &n : rstore.candidates) qw_send(combo, CB_ADDSTRING, 0, (int64_t)(intptr_t)n.c_str());
    };
    objexport.grid_create = [](QwHwnd page, Word, Word *, int) -> QwHwnd {
        static const QwClassInfo c{u"RsGrid", rs_grid_proc, 0, 0};
        if (!qw_class_exists(c.name)) qw_register_class(&c);
        rstore.grids++;
        return qw_create_window(0, u"RsGrid", u"", WS_CHILD, 0, 0, 10, 10, page, 999, 0);
    };
    objexport.grid_fill = [](QwHwnd, Word, Word *, int) {};
    objexport.grid_destroy = [](QwHwnd grid) {
        rstore.grids--;
        qw_destroy_window(grid);
    };
    objexport.net_record = [](Word *member, NetMethodRecord *out) -> bool {
        auto it = rstore.records.find(rs_name(member));
        if (it == rstore.records.end()) return false;
        *out = it->second;
        return true;
    };
    objexport.is_method = [](Word *s) -> bool { return rs_name(s) == rstore.method; };
    objexport.is_enum = [](Word *s) -> bool { return rs_name(s) == rstore.enumeration; };
}

}  // namespace

struct ObjProps : ::testing::Test {
    QwHwnd owner = 0;
    uint32_t flags = 0;
    int runtime = 0;
    std::vector<QwHwnd> sheets;
    virtual uint64_t maxws() const { return 64 << 20; }
    void SetUp() override {
        ideharness_begin(maxws());
        ASSERT_EQ(resource_open(TEST_QUORVA_EXE), RES_BOUND);
        flags = app_bound_flags, runtime = app_runtime;
        app_bound_flags = 0, app_runtime = 0;
        gui_install_window_hooks();
        gui_main_window_forget();
        gui_object_table_reset();
        gui_forms_reset();
        err_main_started = 1;
        objexport = ObjExportRoutines{};
        rstore = RecordedStore{};
        objprops_install();
        owner = qw_create_window(0, u"STATIC", u"Owner", WS_POPUP, 0, 0, 200, 200, 0, 0, 0);
    }
    void TearDown() override {
        for (QwHwnd s : sheets)
            if (qw_is_window(s)) qw_destroy_window(s);
        qw_destroy_window(owner);
        qwt_pump();
        objexport = ObjExportRoutines{};
        jedit_later = JEDIT_LATER_STANDINS;
        explorer_show_properties = nullptr;
        tsm_properties_hook = nullptr;
        qwt_dialog_driver = nullptr;
        err_main_started = 0;
        guitest_objects_release();
        app_bound_flags = flags, app_runtime = runtime;
        resource_open("/proc/self/exe");
        ideharness_end();
    }
    void run(const std::vector<std::u16string> &lines) {
        HarnessRun r = ideharness_run(lines);
        ASSERT_TRUE(r.errors.empty()) << r.output << (r.errors.empty() ? 0 : r.errors[0].number) << " line "
                                      << (r.errors.empty() ? 0 : r.errors[0].input);
    }
    QwHwnd find(const std::u16string &name) {
        QwHwnd s = qw_find_window(u"#32770", (u"#." + name + u" - Properties").c_str());
        if (s) sheets.push_back(s);
        return s;
    }
    QwHwnd open(const std::u16string &name, int start = OPK_PROPERTIES) {
        if (!objprops_show_name(owner, (u"#." + name).c_str(), start)) return 0;
        return find(name);
    }
    static QwHwnd current(QwHwnd sheet) { return (QwHwnd)qw_send(sheet, PSM_GETCURRENTPAGEHWND, 0, 0); }
    static std::vector<int> kinds(QwHwnd sheet) {
        std::vector<int> k;
        QwHwnd tab = (QwHwnd)qw_send(sheet, PSM_GETTABCONTROL, 0, 0);
        int64_t n = qw_send(tab, TCM_GETITEMCOUNT, 0, 0);
        int64_t was = qw_send(tab, TCM_GETCURSEL, 0, 0);
        for (int64_t i = 0; i < n; i++) {
            qw_send(sheet, PSM_SETCURSEL, (uint64_t)i, 0);
            k.push_back(objprops_page_kind(current(sheet)));
        }
        qw_send(sheet, PSM_SETCURSEL, (uint64_t)was, 0);
        return k;
    }
    static QwHwnd page(QwHwnd sheet, int kind) {
        QwHwnd tab = (QwHwnd)qw_send(sheet, PSM_GETTABCONTROL, 0, 0);
        for (int64_t i = 0, n = qw_send(tab, TCM_GETITEMCOUNT, 0, 0); i < n; i++) {
            qw_send(sheet, PSM_SETCURSEL, (uint64_t)i, 0);
            if (objprops_page_kind(current(sheet)) == kind) return current(sheet);
        }
        return 0;
    }
    static std::u16string text(QwHwnd page, int32_t id) {
        char16_t buf[4096] = {};
        if (QwHwnd c = qw_get_dlg_item(page, id)) qw_get_window_text(c, buf, 4096);
        return buf;
    }
    static bool checked(QwHwnd page, int32_t id) { return qw_is_dlg_button_checked(page, id) == BST_CHECKED; }
    static void click(QwHwnd page, int32_t id) {
        QwHwnd c = qw_get_dlg_item(page, id);
        qw_send(page, WM_COMMAND, (uint64_t)id, (int64_t)(uint64_t)c);
    }
    static std::vector<std::vector<std::u16string>> rows(QwHwnd list, int columns) {
        std::vector<std::vector<std::u16string>> out;
        for (int64_t i = 0, n = qw_send(list, LVM_GETITEMCOUNT, 0, 0); i < n; i++) {
            std::vector<std::u16string> row;
            for (int c = 0; c < columns; c++) {
                char16_t buf[256] = {};
                QwLvItem it{};
                it.sub_item = c, it.text = buf, it.text_max = 256;
                qw_send(list, LVM_GETITEMTEXTW, (uint64_t)i, (int64_t)(intptr_t)&it);
                row.push_back(buf);
            }
            out.push_back(row);
        }
        return out;
    }
    static std::vector<std::u16string> headers(QwHwnd list) {
        std::vector<std::u16string> h;
        for (int i = 0; i < 8; i++) {
            char16_t buf[64] = {};
            QwLvColumn c{};
            c.mask = LVCF_TEXT, c.text = buf, c.text_max = 64;
            if (!qw_send(list, LVM_GETCOLUMNW, (uint64_t)i, (int64_t)(intptr_t)&c)) break;
            h.push_back(buf);
        }
        return h;
    }
};

TEST_F(ObjProps, NothingWithoutTheLibraryInAQuietRuntimeOrForAMissingObject) {
    run({u"v←1 2 3"});
    resource_open("/proc/self/exe");
    uint64_t boxes = qw_last_box.count;
    EXPECT_EQ(objprops_show_name(owner, u"#.v", 0), 0);
    EXPECT_EQ(qw_last_box.count, boxes);
    EXPECT_EQ(qw_find_window(u"#32770", u"#.v - Properties"), 0u);
    ASSERT_EQ(resource_open(TEST_QUORVA_EXE), RES_BOUND);
    app_runtime = 1;  // a quiet runtime shows no tool window, not even the missing object's box
    EXPECT_EQ(objprops_show_name(owner, u"#.v", 0), 0);
    EXPECT_EQ(objprops_show_name(owner, u"#.nothere", 0), 0);
    EXPECT_EQ(qw_last_box.count, boxes);
    app_runtime = 0;
    EXPECT_EQ(objprops_show_name(owner, u"#.nothere", 0), 0);
    EXPECT_EQ(qw_last_box.text, u"One of the selected object(s) does not exist.");
    EXPECT_EQ(qw_last_box.caption, u"Error");
}

TEST_F(ObjProps, PagesByKindOfObject) {
    run({u"v←1 2 3", u"⎕FX 'r←f x' 'r←x'", u"'Frm'⎕WC'Form'", u"'G'⎕WC'Form' ('Event' 'Close' 'onclose')",
         u"'ns'⎕NS ''", u"'api'⎕NS ''", u"api.total←0", u"api.⎕FX 'sum x' 'x'", u"meth←1", u"colours←2"});
    rstore.space = u"#.api";
    rstore.object = 7;
    rstore.method = u"meth";
    rstore.enumeration = u"colours";
    rs_install();
    struct Case {
        const char16_t *name;
        std::vector<int> kinds;
    } cases[] = {
        {u"v", {OPK_PROPERTIES, OPK_VALUE}},
        {u"f", {OPK_PROPERTIES, OPK_VALUE, OPK_MONITOR}},
        {u"G", {OPK_PROPERTIES, OPK_VALUE, OPK_EVENTS}},
        {u"Frm", {OPK_PROPERTIES, OPK_VALUE}},  // a GUI namespace without bindings: no events page
        {u"ns", {OPK_PROPERTIES}},
        {u"meth", {OPK_PROPERTIES, OPK_VALUE, OPK_METHOD}},
        {u"colours", {OPK_PROPERTIES, OPK_VALUE, OPK_ENUM}},
        {u"api", {OPK_PROPERTIES, OPK_OLEEVENTS, OPK_OLEFNS, OPK_OLEVARS}},
        {u"api.total", {OPK_PROPERTIES, OPK_VALUE, OPK_XOLEVAR}},
        {u"api.sum", {OPK_PROPERTIES, OPK_VALUE, OPK_MONITOR, OPK_XOLEFN}},
    };
    for (const Case &c : cases) {
        QwHwnd sheet = open(c.name);
        ASSERT_NE(sheet, 0u) << std::string(c.name, c.name + std::u16string(c.name).size());
        EXPECT_EQ(kinds(sheet), c.kinds);
    }
    rstore.net = true;
    EXPECT_EQ(kinds(open(u"api")), (std::vector<int>{OPK_PROPERTIES, OPK_NETEVENTS, OPK_NETFNS, OPK_NETVARS}));
    // With the table empty nothing is exported and nothing is a COM member.
    objexport = ObjExportRoutines{};
    EXPECT_EQ(kinds(open(u"api")), (std::vector<int>{OPK_PROPERTIES}));
    EXPECT_EQ(kinds(open(u"meth")), (std::vector<int>{OPK_PROPERTIES, OPK_VALUE}));
    // The start page: the monitor page of a function; a variable has none and starts on the first.
    EXPECT_EQ(objprops_page_kind(current(open(u"f", OPK_MONITOR))), OPK_MONITOR);
    EXPECT_EQ(objprops_page_kind(current(open(u"v", OPK_MONITOR))), OPK_PROPERTIES);
}

TEST_F(ObjProps, TheGeneralPage) {
    run({u"big←1000⍴0.5", u"'ns'⎕NS ''", u"ns.deep←'abc'", u"⎕FX 'r←f x' 'r←x'", u"⎕FX 'g' '1'", u"3 ⎕LOCK 'g'"});
    // A stamp of its own: time 0 clears the date; the function's author is shown.
    QwHwnd sheet = open(u"ns.deep");
    ASSERT_NE(sheet, 0u);
    char16_t caption[256] = {};
    qw_get_window_text(sheet, caption, 256);
    EXPECT_EQ(std::u16string(caption), u"#.ns.deep - Properties");
    QwHwnd p = page(sheet, OPK_PROPERTIES);
    EXPECT_EQ(text(p, 100), u"deep");
    EXPECT_EQ(text(p, 103), u"#.ns");
    EXPECT_EQ(text(p, 101), std::u16string(name_class_text(explorer_find_symbol(u"#.ns.deep"))));
    EXPECT_EQ(text(p, 105), u"");
    EXPECT_FALSE(qw_is_window_enabled(qw_get_dlg_item(p, 1105)));
    p = page(open(u"big"), OPK_PROPERTIES);
    std::u16string size = text(p, 104);
    EXPECT_NE(size.find(u"Kb ("), std::u16string::npos) << std::string(size.begin(), size.end());
    EXPECT_NE(size.find(u" bytes)"), std::u16string::npos);
    EXPECT_EQ(text(p, 100), u"big");
    EXPECT_EQ(text(p, 103), u"#");
    EXPECT_FALSE(checked(p, 112));
    EXPECT_FALSE(checked(p, 114));
    EXPECT_FALSE(text(p, 102).empty());  // the description of the array
    // The last change: the long date and the time without seconds, and who made it.
    run({u"s←(1 0 0)(2021 3 4 5 6 7 0) 0 'kim' ⋄ s (1159⌶) 'f'"});
    p = page(open(u"f"), OPK_PROPERTIES);
    std::u16string when = text(p, 105);
    EXPECT_NE(when.find(u"2021"), std::u16string::npos) << std::string(when.begin(), when.end());
    EXPECT_NE(when.find(u"05:06"), std::u16string::npos);
    EXPECT_EQ(when.find(u"05:06:07"), std::u16string::npos);
    EXPECT_EQ(text(p, 106), u"kim");
    EXPECT_TRUE(qw_is_window_enabled(qw_get_dlg_item(p, 1105)));
    EXPECT_FALSE(qw_is_window_enabled(qw_get_dlg_item(p, 112)));  // an indicator, never a control
    EXPECT_FALSE(checked(p, 112));
    p = page(open(u"g"), OPK_PROPERTIES);
    EXPECT_TRUE(checked(p, 112));
    EXPECT_EQ(text(page(open(u"g"), OPK_VALUE), 200), u"--Locked--");
}

TEST_F(ObjProps, TheValuePageShowsTheDisplayRowByRow) {
    run({u"m←2 3⍴'abcdef'", u"⎕FX 'r←f x' 'r←x'", u"'Frm'⎕WC'Form'"});
    EXPECT_EQ(text(page(open(u"m"), OPK_VALUE), 200), u"abc\r\ndef");
    std::u16string fn = text(page(open(u"f"), OPK_VALUE), 200);
    EXPECT_EQ(fn, u"r←f x\r\nr←x  ");  // the rows of the representation's matrix
    // A previewable GUI namespace shows its picture in 201, the text hidden.
    QwHwnd p = page(open(u"Frm"), OPK_VALUE);
    EXPECT_TRUE(qw_is_window_visible(qw_get_dlg_item(p, 201)));
    EXPECT_FALSE(qw_is_window_visible(qw_get_dlg_item(p, 200)));
}

// The display of a large value needs more than the workspace has left.
struct ObjPropsSmallWs : ObjProps {
    uint64_t maxws() const override { return 16 << 20; }
};
TEST_F(ObjPropsSmallWs, WsFullWhileAPageIsBuilt) {
    run({u"big←200000⍴○1", u"fill←(⌊(⎕WA-1E6)÷8)⍴0.5"});
    QwHwnd p = page(open(u"big", OPK_VALUE), OPK_VALUE);
    ASSERT_NE(p, 0u);
    EXPECT_EQ(qw_last_box.text,
              u"There is not enough free workspace to display the object details.\nPlease free some workspace and retry.");
    EXPECT_EQ(qw_last_box.caption, u"Properties Error");
    EXPECT_EQ(text(p, 200), u"An error occurred displaying the object");
    run({u"⎕EX 'fill'"});
}

TEST_F(ObjProps, TheMonitorPage) {
    run({u"⎕FX 'r←f x' 'r←x' 'r←r+1' 'r←r×2'", u"1 3 ⎕MONITOR 'f'", u"z←f¨⍳5"});
    int id = wintest_open(WINDOW_KIND_EDITOR, 0);
    harness_symbol(u"f")[2] |= (Word)id << 16;
    QwHwnd p = current(open(u"f", OPK_MONITOR));
    QwHwnd list = qw_get_dlg_item(p, OBJPROPS_MONITOR_LIST);
    ASSERT_NE(list, 0u);
    EXPECT_EQ(headers(list), (std::vector<std::u16string>{u"Line Number", u"Count", u"CPU time (ms)", u"Elapsed time (ms)"}));
    auto lines = [&] {
        std::vector<std::u16string> l;
        for (auto &r : rows(list, 2)) l.push_back(r[0] + u":" + r[1]);
        return l;
    };
    EXPECT_EQ(lines(), (std::vector<std::u16string>{u"1:5", u"3:5"}));
    click(p, OBJPROPS_CMD_SET_ALL);
    // Line 0 too: the function as a whole.
    EXPECT_EQ(lines(), (std::vector<std::u16string>{u"0:0", u"1:0", u"2:0", u"3:0"}));
    run({u"z←f¨⍳2"});
    EXPECT_EQ(lines(), (std::vector<std::u16string>{u"0:0", u"1:0", u"2:0", u"3:0"}));  // not refilled by itself
    click(p, OBJPROPS_CMD_RESET);
    EXPECT_EQ(lines(), (std::vector<std::u16string>{u"0:0", u"1:0", u"2:0", u"3:0"}));
    click(p, OBJPROPS_CMD_CLEAR_ALL);
    EXPECT_TRUE(lines().empty());
    HarnessRun r = ideharness_run({u"⍴⎕MONITOR 'f'"});
    EXPECT_EQ(r.output, "0 5\n");
    // A locked function is left alone.
    run({u"⎕FX 'g' '1'", u"3 ⎕LOCK 'g'"});
    QwHwnd q = current(open(u"g", OPK_MONITOR));
    click(q, OBJPROPS_CMD_SET_ALL);
    EXPECT_TRUE(rows(qw_get_dlg_item(q, OBJPROPS_MONITOR_LIST), 1).empty());
}

TEST_F(ObjProps, TheEventsPage) {
    run({u"'G'⎕WC'Form' ('Event' 'Close' 'onclose') ('Event' 'MouseDown' 'down' 'extra')", u"⎕FX 'down x' 'x'"});
    QwHwnd p = page(open(u"G"), OPK_EVENTS);
    QwHwnd list = qw_get_dlg_item(p, OBJPROPS_EVENTS_LIST);
    ASSERT_NE(list, 0u);
    EXPECT_EQ(headers(list), (std::vector<std::u16string>{u"Event", u"Action", u"Left Argument"}));
    auto r = rows(list, 3);
    ASSERT_EQ(r.size(), 2u);
    // The binding list's order, newest first; each item as it displays.
    EXPECT_EQ(r[0], (std::vector<std::u16string>{u"MouseDown", u"#.down", u"extra"}));
    EXPECT_EQ(r[1], (std::vector<std::u16string>{u"Close", u"#.onclose", u""}));
    // The list's context menu: Properties (21) only with a selected row.
    QwMenu menu = res_load_menu(RES_LIBRARY, u"PropsPopup");
    ASSERT_NE(menu, 0u);
    QwMenu popup = qw_get_sub_menu(menu, 0);
    qw_send(p, WM_INITMENUPOPUP, (uint64_t)popup, 0);
    EXPECT_TRUE(qw_get_menu_state(popup, OBJPROPS_CMD_PROPERTIES, MF_BYCOMMAND) & MF_GRAYED);
    // Properties of a row's action: an undefined function is missing, a defined one gets a sheet.
    QwLvItem sel{};
    sel.state = sel.state_mask = LVIS_SELECTED;
    qw_send(list, LVM_SETITEMSTATE, 1, (int64_t)(intptr_t)&sel);
    qw_send(p, WM_INITMENUPOPUP, (uint64_t)popup, 0);
    EXPECT_FALSE(qw_get_menu_state(popup, OBJPROPS_CMD_PROPERTIES, MF_BYCOMMAND) & MF_GRAYED);
    qw_destroy_menu(menu);
    uint64_t boxes = qw_last_box.count;
    qw_send(p, WM_COMMAND, OBJPROPS_CMD_PROPERTIES, 0);
    EXPECT_EQ(qw_last_box.count, boxes + 1);
    EXPECT_EQ(qw_last_box.text, u"One of the selected object(s) does not exist.");
    sel.state = 0;
    qw_send(list, LVM_SETITEMSTATE, 1, (int64_t)(intptr_t)&sel);
    sel.state = LVIS_SELECTED;
    qw_send(list, LVM_SETITEMSTATE, 0, (int64_t)(intptr_t)&sel);
    qw_send(p, WM_COMMAND, OBJPROPS_CMD_PROPERTIES, 0);
    EXPECT_NE(find(u"down"), 0u);
    EXPECT_EQ(qw_last_box.count, boxes + 1);
}

TEST_F(ObjProps, OkAndCancelCloseTheSheetAndReleaseTheObject) {
    run({u"v←⍳10", u"⎕FX 'r←f x' 'r←x'"});
    for (uint64_t button : {(uint64_t)IDOK, (uint64_t)IDCANCEL}) {
        QwHwnd sheet = open(u"v");
        ASSERT_NE(sheet, 0u);
        EXPECT_TRUE(ws_is_block(explorer_pinned_value((uint64_t)sheet)));
        EXPECT_TRUE(qwt_press_sheet_button(sheet, button));
        qwt_pump();
        EXPECT_FALSE(qw_is_window(sheet));
        EXPECT_EQ(explorer_pinned_value((uint64_t)sheet), 0);
    }
    // The object goes away while no sheet shows it; the workspace check stays clean.
    run({u"⎕EX 'v'"});
    EXPECT_EQ(objprops_show_name(owner, u"#.v", 0), 0);
}

TEST_F(ObjProps, TheEditorsPropertiesCommandOpensTheSheet) {
    run({u"⎕FX 'r←pf' 'r←1'", u"⎕ED 'pf'"});
    ASSERT_EQ(jwm_state.count, 2);
    EditWindowRef ref;
    roots_link(&ref.root);
    jwm_bind_record(&ref, 1);
    jedit_later.objprops_show(&ref);
    slot_release(&ref.root.value);
    roots_unlink(&ref.root);
    EXPECT_NE(find(u"pf"), 0u);
}

TEST_F(ObjProps, HelpOnTheCurrentObject) {
    std::vector<std::u16string> opened;
    static std::vector<std::u16string> *seen;
    seen = &opened;
    ShellOpenFn saved = shell_open_fn;
    shell_open_fn = [](const char16_t *what) {
        seen->push_back(what);
        return 1;
    };
    // No current name and no error: nothing opens; after an error its help address does.
    help_current_object();
    EXPECT_TRUE(opened.empty());
    ideharness_run({u"1÷0"});
    help_current_object();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_NE(opened[0].find(u"/dmx/16.0/"), std::u16string::npos);
    shell_open_fn = saved;
    EXPECT_FALSE(help_current_available());
}

// ---- The export pages ----

struct ObjExport : ObjProps {
    void SetUp() override {
        ObjProps::SetUp();
        run({u"'api'⎕NS ''", u"api.⎕FX 'total' '1'", u"api.⎕FX 'total2' '2'", u"api.count←0"});
        rstore.space = u"#.api";
        rstore.object = 7;
        rstore.exported = {u"total"};
        rstore.candidates = {u"total2"};
        rs_install();
    }
    QwHwnd fns_page() { return page(open(u"api"), rstore.net ? OPK_NETFNS : OPK_OLEFNS); }
    static std::vector<std::u16string> items(QwHwnd page, int32_t id) {
        std::vector<std::u16string> out;
        QwHwnd c = qw_get_dlg_item(page, id);
        for (int64_t i = 0, n = qw_send(c, CB_GETCOUNT, 0, 0); i < n; i++) {
            char16_t buf[256] = {};
            qw_send(c, CB_GETLBTEXT, (uint64_t)i, (int64_t)(intptr_t)buf);
            out.push_back(buf);
        }
        return out;
    }
    static int64_t selection(QwHwnd page, int32_t id) { return qw_send(qw_get_dlg_item(page, id), CB_GETCURSEL, 0, 0); }
    static void set(QwHwnd page, int32_t id, const char16_t *t) {
        qw_set_dlg_item_text(page, id, t);
        qw_send(page, WM_COMMAND, (uint64_t)id | ((uint64_t)EN_CHANGE << 16), 0);
    }
    static void radio(QwHwnd page, int32_t id) {
        for (int32_t r : {455, 456, 457, 460}) qw_check_dlg_button(page, r, r == id ? BST_CHECKED : BST_UNCHECKED);
        click(page, id);
    }
};

TEST_F(ObjExport, AddingAndRemovingNames) {
    QwHwnd p = fns_page();
    ASSERT_NE(p, 0u);
    EXPECT_EQ(items(p, 411), (std::vector<std::u16string>{u"total"}));
    EXPECT_EQ(selection(p, 411), 0);
    EXPECT_EQ(items(p, 410), (std::vector<std::u16string>{u"total2"}));
    // Names of letters and digits only, in any script.
    uint64_t boxes = qw_last_box.count;
    qw_set_dlg_item_text(p, 410, u"my_name");
    click(p, 408);
    EXPECT_EQ(qw_last_box.count, boxes + 1);
    EXPECT_EQ(qw_last_box.text, u"Cannot export an object of this name");
    EXPECT_EQ(qw_last_box.caption, u"Object Properties");
    qw_set_dlg_item_text(p, 410, u"σύνολο");
    click(p, 408);
    EXPECT_EQ(qw_last_box.count, boxes + 1);
    EXPECT_EQ(items(p, 411).back(), u"σύνολο");
    // total2 is listed and selected at once, exported only when saved.
    qw_set_dlg_item_text(p, 410, u"total2");
    click(p, 408);
    EXPECT_EQ(items(p, 411), (std::vector<std::u16string>{u"total", u"σύνολο", u"total2"}));
    EXPECT_EQ(selection(p, 411), 2);
    EXPECT_TRUE(items(p, 410).empty());
    EXPECT_EQ(rstore.exported, (std::vector<std::u16string>{u"total"}));
    click(p, 413);
    EXPECT_EQ(rstore.exported, (std::vector<std::u16string>{u"total", u"total2"}));
    // Removing the selected name: out of the list at once, back among the candidates, selected.
    click(p, 409);
    EXPECT_EQ(rstore.removed, (std::vector<std::u16string>{u"total2"}));
    EXPECT_EQ(items(p, 411), (std::vector<std::u16string>{u"total", u"σύνολο"}));
    EXPECT_EQ(selection(p, 411), -1);
    EXPECT_EQ(items(p, 410), (std::vector<std::u16string>{u"total2"}));
    EXPECT_EQ(selection(p, 410), 0);
}

TEST_F(ObjExport, WhatTheControlsStore) {
    QwHwnd p = fns_page();
    ASSERT_NE(p, 0u);
    struct Case {
        int32_t radio;
        const char16_t *help_id;
        int32_t kind, help;
        bool declaration_enabled;
    } cases[] = {
        {455, u"", 2, -1, true},
        {456, u"12", 4, 12, true},
        {457, u"", 1, -1, false},
    };
    for (const Case &c : cases) {
        set(p, 458, u"int total()");
        set(p, 453, c.help_id);
        radio(p, c.radio);
        EXPECT_EQ(qw_is_window_enabled(qw_get_dlg_item(p, 458)), c.declaration_enabled) << c.radio;
        click(p, 413);
        const ExportMemberInfo &info = rstore.infos[u"total"];
        EXPECT_EQ(info.kind, c.kind) << c.radio;
        EXPECT_EQ(info.help_id, c.help) << c.radio;
        EXPECT_EQ(info.variant, 0);
        EXPECT_TRUE(info.save_now);
    }
    // Switching members saves the shown one's changes first.
    set(p, 451, u"the sum");
    qw_send(qw_get_dlg_item(p, 411), CB_ADDSTRING, 0, (int64_t)(intptr_t)u"other");
    qw_send(qw_get_dlg_item(p, 411), CB_SETCURSEL, 1, 0);
    int stores = rstore.stores;
    qw_send(p, WM_COMMAND, 411 | ((uint64_t)CBN_SELCHANGE << 16), 0);
    EXPECT_EQ(rstore.stores, stores + 1);
    EXPECT_EQ(std::u16string(rstore.infos[u"total"].help), u"the sum");
    EXPECT_FALSE(rstore.infos[u"total"].save_now);
}

TEST_F(ObjExport, ARefusedSaveKeepsTheSheetOpen) {
    rstore.answer_no = 1;
    QwHwnd sheet = open(u"api");
    QwHwnd p = page(sheet, OPK_OLEFNS);
    set(p, 458, u"");
    radio(p, 455);
    EXPECT_TRUE(objprops_changed(p));
    EXPECT_TRUE(qwt_press_sheet_button(sheet, IDOK));
    qwt_pump();
    EXPECT_TRUE(qw_is_window(sheet));
    EXPECT_TRUE(objprops_changed(p));
    EXPECT_TRUE(checked(p, 455));
    EXPECT_EQ(rstore.infos.count(u"total"), 0u);
    rstore.answer_no = 0;
    EXPECT_TRUE(qwt_press_sheet_button(sheet, IDOK));
    qwt_pump();
    EXPECT_FALSE(qw_is_window(sheet));
    EXPECT_EQ(rstore.infos[u"total"].kind, 2);
    EXPECT_EQ(rstore.grids, 0);  // the member grid went with its page
}

TEST_F(ObjExport, NetMethodRecordsByTheirFlags) {
    rstore.net = true;
    struct Case {
        uint32_t flags;
        int32_t radio;
    } cases[] = {{0x10, 455}, {0x08, 456}, {0x100, 460}, {0x0, 457}};
    for (const Case &c : cases) {
        rstore.records[u"total"] = NetMethodRecord{-1, u"Int32", c.flags | 0x40 | 0x02 | 0x01};
        QwHwnd p = fns_page();
        ASSERT_NE(p, 0u);
        for (int32_t r : {455, 456, 457, 460}) EXPECT_EQ(checked(p, r), r == c.radio) << c.flags << " " << r;
        EXPECT_TRUE(checked(p, 470));
        EXPECT_FALSE(checked(p, 471));
        EXPECT_TRUE(checked(p, 472));
        EXPECT_FALSE(checked(p, 473));
        EXPECT_EQ(text(p, 458), u"Int32");
        qw_destroy_window(qw_get_parent(p));
    }
    // Saved by the controls' bits.
    QwHwnd p = fns_page();
    qw_check_dlg_button(p, 473, BST_CHECKED);
    click(p, 473);
    radio(p, 456);
    click(p, 413);
    EXPECT_EQ(rstore.records[u"total"].flags & 0x80FF, 0x80u | 0x08 | 0x40 | 0x02);
    // A .NET function without a record shows only 457.
    rstore.records.clear();
    QwHwnd sheet = 0;
    ASSERT_TRUE(objprops_show_name(owner, u"#.api.total2", 0));
    sheet = find(u"api.total2");
    QwHwnd m = page(sheet, OPK_XNETFN);
    ASSERT_NE(m, 0u);
    for (int32_t r : {455, 456, 457, 460}) EXPECT_EQ(checked(m, r), r == 457) << r;
    EXPECT_FALSE(qw_is_window_visible(qw_get_dlg_item(m, 451)));  // the help fields are COM's
}

TEST_F(ObjProps, ComMethodAndEnumerationPages) {
    run({u"meth←1", u"colours←2"});
    rstore.method = u"meth";
    rstore.enumeration = u"colours";
    rs_install();
    static int helped;
    helped = 0;
    objexport.kind_texts = [](Word *, std::u16string *a, std::u16string *b) { *a = u"Method", *b = u"Adds two numbers"; };
    objexport.list_details = [](Word *, QwHwnd list) {
        QwLvColumn c{};
        c.mask = LVCF_TEXT | LVCF_WIDTH, c.cx = 80, c.text = const_cast<char16_t *>(u"Parameter");
        qw_send(list, LVM_INSERTCOLUMNW, 0, (int64_t)(intptr_t)&c);
    };
    objexport.list_enum = objexport.list_details;
    objexport.has_help = [](Word *s) -> bool { return rs_name(s) == u"meth"; };
    objexport.show_help = [](Word *) { helped++; };
    QwHwnd p = page(open(u"meth"), OPK_METHOD);
    ASSERT_NE(p, 0u);
    EXPECT_EQ(headers(qw_get_dlg_item(p, OBJPROPS_MEMBER_LIST)), (std::vector<std::u16string>{u"Parameter"}));
    EXPECT_EQ(text(p, 0xFFFF), u"Method: Adds two numbers");
    EXPECT_TRUE(qw_is_window_enabled(qw_get_dlg_item(p, OBJPROPS_HELP_BUTTON)));
    click(p, OBJPROPS_HELP_BUTTON);
    EXPECT_EQ(helped, 1);
    QwHwnd e = page(open(u"colours"), OPK_ENUM);
    ASSERT_NE(e, 0u);
    EXPECT_EQ(headers(qw_get_dlg_item(e, OBJPROPS_MEMBER_LIST)).size(), 1u);
    EXPECT_FALSE(qw_is_window_enabled(qw_get_dlg_item(e, OBJPROPS_HELP_BUTTON)));
}

// [ObjProps] in an editor: the sheet of the name under its cursor; [Help] is offered for a name
// the help lookup knows.
TEST_F(ObjProps, TheObjPropsCommand) {
    run({u"VALV←1 2 3", u"names←'VALV ⎕IO'", u"⎕ED 'names'"});
    ASSERT_EQ(jwm_state.count, 2);
    jwm_state.current = 1;
    editrec_set_int(ws_ptr(jwm_record_word(1)), ER_CURSOR_COL, 0);
    EXPECT_FALSE(help_current_available());  // VALV: a name without a help topic
    EXPECT_EQ(ide_command((uint64_t)(uint32_t)jwm_row_values(1)[WR_HWND], 16442, 0), 1);
    QwHwnd sheet = find(u"VALV");
    ASSERT_NE(sheet, 0u);
    EXPECT_EQ(text(page(sheet, OPK_VALUE), 200), u"1 2 3");
    editrec_set_int(ws_ptr(jwm_record_word(1)), ER_CURSOR_COL, 6);
    EXPECT_TRUE(help_current_available());  // ⎕IO
}

// The Trace/Stop/Monitor menu of an editor: Results opens the sheet on the monitor page, Reset
// resets the counters.
TEST_F(ObjProps, TheTraceStopMonitorMenu) {
    run({u"⎕FX 'r←tm x' 'r←x' 'r←r+1'", u"1 2 ⎕MONITOR 'tm'", u"z←tm¨⍳3", u"⎕ED 'tm'"});
    ASSERT_EQ(jwm_state.count, 2);
    QwHwnd editor = (QwHwnd)(uint32_t)jwm_row_values(1)[WR_HWND];
    tsm_menu_command(editor, TSM_CMD_RESULTS);
    QwHwnd sheet = find(u"tm");
    ASSERT_NE(sheet, 0u);
    EXPECT_EQ(objprops_page_kind(current(sheet)), OPK_MONITOR);
    EXPECT_EQ(ideharness_run({u"+/2⊃↓⍉⎕MONITOR 'tm'"}).output, "6\n");
    tsm_menu_command(editor, TSM_CMD_RESET);
    EXPECT_EQ(ideharness_run({u"+/2⊃↓⍉⎕MONITOR 'tm'"}).output, "0\n");
}
