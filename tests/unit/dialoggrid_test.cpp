// Grids inside plain dialogs: the hidden Form behind a Grid whose window lives in a window that is
// no GUI object, its inputs, its properties set by name, and its end.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "err.h"
#include "gui/create/create.h"
#include "gui/dialogs/dlggrid.h"
#include "gui/grid/model/model.h"
#include "com/server/exportdef.h"
#include "com/siggrid.h"
#include "com/version.h"
#include "config.h"
#include "configsandbox.h"
#include "gui/grid/model/undo.h"
#include "gui/grid/model/values.h"
#include "gui/grid/window/move.h"
#include "gui/objlife.h"
#include "gui/windows/winprops.h"
#include "host/window/classes.h"
#include "guitest.h"
#include "host/window/dialogbox.h"
#include "host/window/popupmenu.h"
#include "ide/bind.h"
#include "resstub.h"
#include "sysfns/ibeam/ibeam.h"
#include "host/window/qwin_test.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "names/dot.h"

namespace {

struct DialogGrid : ::testing::Test {
    QwHwnd host = 0;
    void SetUp() override {
        guitest_begin();
        err_main_started = 1;  // errors of direct calls reach their guards
        host = qw_create_window(0, u"Static", u"Host", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, 0, 0, 0);
        ASSERT_NE(host, 0u);
    }
    void TearDown() override {
        if (qw_is_window(host)) qw_destroy_window(host);
        err_main_started = 0;
        guitest_end();
        gui_unregister_classes();
    }
    // ('Values' (2 2⍴'a' 'b' 'c' 'd')) as a property list built from session lines.
    Word props(const std::u16string &expr) {
        guitest_run({u"dg_props←" + expr});
        Word *e = sym_resolve_text16(u"dg_props", 8);
        return e ? e[SYM_VALUE] : 0;
    }
};

TEST_F(DialogGrid, AGridLivesInAPlainWindowAndGoesWithItsForm) {
    Word grid = gui_dialog_grid_create(host, props(u"(⊂'Values' (2 2⍴'ab' 'c' 'd' 'ef'))"), 5, 6, 200, 100);
    ASSERT_NE(grid, 0u);
    QwHwnd w = guitest_hwnd(grid);
    qwt_pump();
    EXPECT_EQ(qw_get_parent(w), host);
    EXPECT_TRUE(qw_is_window_visible(w));
    EXPECT_EQ(gui_dialog_grid_of_window(w), grid);
    EXPECT_EQ(gui_dialog_grid_of_window(host), 0u);
    int32_t rows = 0, cols = 0;
    grid_values_count(grid, &rows, &cols);
    EXPECT_EQ(rows, 2);
    EXPECT_EQ(cols, 2);
    Word form = gui_parent_index(grid);
    ASSERT_NE(form, 0u);
    EXPECT_EQ(gui_object_class(form), GC_FORM);
    EXPECT_FALSE(qw_is_window_visible(guitest_hwnd(form)));
    // Nothing of it is named in the workspace, and a collection keeps it.
    EXPECT_EQ(guitest_run({u"⎕NL 9"}), "");
    guitest_run({u"⍬⍴⎕WA"});
    ASSERT_TRUE(gui_object_find(grid));
    grid_values_count(grid, &rows, &cols);
    EXPECT_EQ(rows, 2);
    // An input made as its child, set by name; a property that is none is refused.
    Word edit = gui_dialog_grid_child(grid, u"E", u"Edit", 0);
    ASSERT_NE(edit, 0u);
    EXPECT_EQ(gui_parent_index(edit), grid);
    Word input = ws_word(pk_int_scalar((int32_t)edit));
    EXPECT_EQ(gui_dialog_grid_set(grid, u"Input", input), 1);
    slot_release(&input);
    Word three = ws_word(pk_int_scalar(3));
    EXPECT_EQ(gui_dialog_grid_set(grid, u"NoSuchProperty", three), 0);
    slot_release(&three);
    EXPECT_EQ(gui_dialog_grid_set(grid, u"Values", props(u"1 3⍴⍳3")), 1);
    grid_values_count(grid, &rows, &cols);
    EXPECT_EQ(rows, 1);
    EXPECT_EQ(cols, 3);
    gui_dialog_grid_destroy(grid);
    EXPECT_FALSE(gui_object_find(grid));
    EXPECT_FALSE(gui_object_find(form));
    EXPECT_FALSE(qw_is_window(w));
    EXPECT_TRUE(qw_is_window(host));
    // A second one in a host that goes first: the destroy finds the objects without their window.
    grid = gui_dialog_grid_create(host, 0, 0, 0, 50, 50);
    ASSERT_NE(grid, 0u);
    form = gui_parent_index(grid);
    qw_destroy_window(host);
    gui_dialog_grid_destroy(grid);
    EXPECT_FALSE(gui_object_find(form));
}

// ---- The version dialog ----

struct VersionDialog : DialogGrid {
    std::string dir;
    ConfigSandbox sandbox;
    void SetUp() override {
        DialogGrid::SetUp();
        ASSERT_TRUE(config_sandbox_begin(&sandbox, "versiondlg", nullptr));
        dir = resstub_library_begin("versiondlg");
        ASSERT_FALSE(dir.empty());
        slot_release(&root_slot(RT_BUILDER_RECORD));
        ConfigRect other{1, 2, 3, 4};
        config_save_window_rect(&other, u"Other");  // the store exists
    }
    void TearDown() override {
        qwt_dialog_driver = nullptr;
        qwt_menu_driver = nullptr;
        slot_release(&root_slot(RT_BUILDER_RECORD));
        EXPECT_EQ(resstub_library_end(dir), 0);
        config_sandbox_end(&sandbox);
        DialogGrid::TearDown();
    }
    static BindOptions options(int type) {
        BindOptions o;
        memset(&o, 0, sizeof o);
        o.file_type = type;
        return o;
    }
    // The cell of the kind's table in slot 46 as text; "<none>" outside it.
    static std::u16string slot_cell(int type, int32_t row, int32_t col) {
        Word *v = ws_ptr(ws_array_data(ws_ptr(root_slot(RT_BUILDER_RECORD)))[type]);
        if (row >= v[3]) return u"<none>";
        return text_of(ws_array_data(v)[row * 2 + col]);
    }
    static std::u16string text_of(Word item) {
        char32_t buf[256] = {};
        pk_chars_to_str32(ws_ptr(item), buf, 255);
        std::u16string s;
        for (char32_t *c = buf; *c; c++) s += (char16_t)*c;
        return s;
    }
    static std::u16string grid_cell(Word grid, int32_t col, int32_t row) {
        Word *v = grid_values(grid);
        return text_of(ws_array_data(v)[row * v[4] + col]);
    }
};

struct VersionSeen {
    QwRect client, grid, ok, cancel;
    int32_t rows = 0, rows_added = 0, rows_deleted = 0, current_col = -1, current_row = -1;
    std::vector<bool> greyed;  // the Add list's entries
    std::u16string add_text;
    bool undo_greyed = false, undo_greyed_after = true;
    int32_t menus = 0;
} version_seen;
int64_t version_answer;

int64_t version_menu_driver(QwMenu m, QwHwnd) {
    VersionSeen &s = version_seen;
    s.menus++;
    char16_t text[64] = {};
    qw_get_menu_string(m, 0, text, 64, MF_BYPOSITION);
    s.add_text = text;
    bool undo = (qw_get_menu_state(m, VERSION_UNDO, MF_BYCOMMAND) & MF_GRAYED) != 0;
    if (s.menus == 1) {
        s.undo_greyed = undo;
        QwMenu keys = qw_get_sub_menu(m, 0);
        for (int i = 0, n = qw_get_menu_item_count(keys); i < n; i++)
            s.greyed.push_back((qw_get_menu_state(keys, (uint32_t)i, MF_BYPOSITION) & MF_GRAYED) != 0);
    } else {
        s.undo_greyed_after = undo;
    }
    return 0;
}

void version_driver(QwHwnd dlg) {
    VersionSeen &s = version_seen;
    Word grid = version_dialog_grid(dlg);
    if (!grid) {
        qw_post(dlg, WM_COMMAND, 2, 0);
        return;
    }
    QwHwnd gw = (QwHwnd)gui_object_hwnd(grid);
    qw_get_client_rect(dlg, &s.client);
    auto child_rect = [&](QwHwnd c, QwRect *r) {
        qw_get_window_rect(c, r);
        QwPoint a{r->left, r->top}, b{r->right, r->bottom};
        qw_screen_to_client(dlg, &a), qw_screen_to_client(dlg, &b);
        *r = QwRect{a.x, a.y, b.x, b.y};
    };
    child_rect(gw, &s.grid);
    child_rect(qw_get_dlg_item(dlg, 1), &s.ok);
    child_rect(qw_get_dlg_item(dlg, 2), &s.cancel);
    int32_t cols;
    grid_values_count(grid, &s.rows, &cols);
    // The menu over the first row; then Other adds a row whose identifier cell becomes current.
    qwt_menu_driver = version_menu_driver;
    QwRect wr;
    qw_get_window_rect(gw, &wr);
    int64_t at = (int64_t)((wr.left + 60) & 0xFFFF) | (int64_t)((wr.top + 30) & 0xFFFF) << 16;
    qw_send(gw, WM_CONTEXTMENU, (uint64_t)gw, at);
    qw_send(dlg, WM_COMMAND, VERSION_KEY_FIRST + (uint64_t)s.greyed.size() - 1, 0);
    grid_values_count(grid, &s.rows_added, &cols);
    grid_current_cell(grid, &s.current_col, &s.current_row);
    qw_send(gw, WM_CONTEXTMENU, (uint64_t)gw, at);  // undo is offered now
    qw_send(dlg, WM_COMMAND, VERSION_DELETE_ROW, 0);
    grid_values_count(grid, &s.rows_deleted, &cols);
    // An edit of the first value, then the answer.
    Word x = ws_word(pk_vector_from_wstr(u"9.8.7"));
    grid_set_cell_and_reload(grid, 1, 0, x, 1);
    slot_release(&x);
    qw_post(dlg, WM_COMMAND, (uint64_t)version_answer, 0);
}

// The Version button's dialog on an empty slot: the type's defaults in a grid that fills the
// client area but 40 pixels, OK and Cancel 80 by 25 at the right; the Add list greys the
// identifiers in the table, Other adds a row with its identifier cell current, Delete removes
// the current row; OK keeps the edit in the slot, Cancel leaves the slot as it was.
TEST_F(VersionDialog, EditsTheTypesTableInAGrid) {
    BindOptions o = options(BIND_NATIVE_EXE);
    qwt_dialog_driver = version_driver;
    version_answer = 1;
    bind_version_data_edit(0, &o, 1);
    const VersionSeen &s = version_seen;
    EXPECT_EQ(s.rows, 11) << "the type's defaults";
    EXPECT_EQ(s.grid.left, 0);
    EXPECT_EQ(s.grid.top, 0);
    EXPECT_EQ(s.grid.right, s.client.right);
    EXPECT_EQ(s.grid.bottom, s.client.bottom - 40);
    EXPECT_EQ(s.cancel.right - s.cancel.left, 80);
    EXPECT_EQ(s.cancel.bottom - s.cancel.top, 25);
    EXPECT_EQ(s.cancel.right, s.client.right - 20);
    EXPECT_EQ(s.ok.right, s.cancel.left - 20);
    EXPECT_EQ(s.ok.right - s.ok.left, 80);
    EXPECT_EQ(s.add_text, u"&Add");
    ASSERT_EQ(s.greyed.size(), 12u);
    for (size_t i = 0; i < 11; i++) EXPECT_TRUE(s.greyed[i]) << "in the table: " << i;
    EXPECT_FALSE(s.greyed[11]) << "Other";
    EXPECT_TRUE(s.undo_greyed);
    EXPECT_FALSE(s.undo_greyed_after);
    EXPECT_EQ(s.rows_added, 12);
    EXPECT_EQ(s.current_col, 0) << "Other: the identifier cell";
    EXPECT_EQ(s.current_row, 1) << "after the current row";
    EXPECT_EQ(s.rows_deleted, 11);
    EXPECT_EQ(slot_cell(BIND_NATIVE_EXE, 0, 1), u"9.8.7");
    EXPECT_EQ(slot_cell(BIND_NATIVE_EXE, 11, 0), u"<none>");
    ConfigRect r{};
    EXPECT_GT(config_load_window_rect(u"VersionDialog", &r), 0u) << "the rectangle saved";
    // Cancel: the slot as it was, and the dialog's answer 0.
    std::u16string before = slot_cell(BIND_NATIVE_EXE, 0, 1);
    version_seen = VersionSeen{};
    version_answer = 2;
    qwt_dialog_driver = version_driver;
    size_t n = 0;
    uint8_t *t = res_find(RES_LIBRARY, RES_T_DIALOG, u"QuorvaVersionDialog", &n);
    ASSERT_NE(t, nullptr);
    VersionDialogRecord rec{BIND_NATIVE_EXE,
                            [](int32_t k) { return &ws_array_data(ws_ptr(root_slot(RT_BUILDER_RECORD)))[k]; },
                            nullptr, nullptr};
    EXPECT_EQ(qw_dialog_box_indirect(t, 0, version_dialog, (int64_t)(intptr_t)&rec), 0);
    EXPECT_EQ(slot_cell(BIND_NATIVE_EXE, 0, 1), before);
    version_answer = 1;
    qwt_dialog_driver = version_driver;
    EXPECT_EQ(qw_dialog_box_indirect(t, 0, version_dialog, (int64_t)(intptr_t)&rec), 1);
    EXPECT_EQ(slot_cell(BIND_NATIVE_EXE, 0, 1), u"9.8.7");
    free(t);
}

// ---- The signature grid ----

struct SignatureGrid : DialogGrid {
    QwHwnd w = 0;
    Word grid = 0;
    Word member = 0;
    void TearDown() override {
        qwt_menu_driver = nullptr;
        if (w) signature_grid_destroy(w);
        DialogGrid::TearDown();
    }
    // The grid of kind for the function f of the OLEServer S (r←f x: a result and a right
    // argument), its Values then the rows given (nothing: those of its definition).
    void make(int kind, const std::u16string &rows = u"") {
        guitest_run({u"'S'⎕WC'OLEServer'", u"S.⎕FX'r←f x' 'r←x'"});
        Word object = guitest_index(u"S");
        ASSERT_NE(object, 0u);
        Word *space = ns_space_of(gui_object_block(object)[GOB_SPACE]);
        ASSERT_NE(space, nullptr);
        SpaceSave save;
        ns_save_space(&save);
        gui_enter_object_space(object);
        Word *f = sym_resolve_text16(u"f", 1);
        ns_restore_saved(&save);
        ASSERT_NE(f, nullptr);
        w = signature_grid_create(object, host, f, kind);
        ASSERT_NE(w, 0u);
        grid = signature_grid_of_window(w);
        ASSERT_NE(grid, 0u);
        if (!rows.empty()) {
            gui_dialog_grid_set(grid, u"Values", props(rows));
            Word *m = grid_values(grid);
            int32_t n = (int32_t)m[3];
            Word *t = pk_alloc_matrix(ET_INT32, n, 4);
            for (int32_t r = 0; r < n; r++)
                for (int32_t c = 0; c < 4; c++) ((int32_t *)ws_array_data(t))[r * 4 + c] = c + 1 + (r == 0 && (c == 0 || c == 3)) * (4 - c);
            Word tv = ws_word(t);
            gui_dialog_grid_set(grid, u"CellTypes", tv);
            slot_release(&tv);
        }
    }
    std::u16string cell(int32_t col, int32_t row) { return VersionDialog::text_of(ws_array_data(grid_values(grid))[row * 4 + col]); }
    int optional(int32_t row) {
        Word item = ws_array_data(grid_values(grid))[row * 4 + 3];
        Word *a = ws_ptr(item);
        return ws_array_count(a) == 1 && !ws_is_char_type(ws_elem_type(a)) ? (int)pk_item_as_double(a, 0, -9) : -9;
    }
    std::vector<int> optionals() {
        std::vector<int> o;
        for (int32_t r = 1; r < (int32_t)grid_values(grid)[3]; r++) o.push_back(optional(r));
        return o;
    }
    void current(int32_t col, int32_t row) { grid_set_current_cell(grid, col, row, 1, 0, 0, -1, 0); }
    // The check box of the current row clicked to the state.
    void click_check(bool on) {
        SignatureGridInfo *info = (SignatureGridInfo *)wprop_get(w, SIGGRID_WPROP_INFO);
        qw_send(info->check, BM_SETCHECK, on ? 1 : 0, 0);
        qw_send(w, WM_COMMAND, (uint64_t)BN_CLICKED << 16 | (uint64_t)qw_get_window_long(info->check, GWL_ID),
                (int64_t)info->check);
    }
    // The greyed commands of the context menu over the cell.
    static std::vector<uint32_t> greyed_seen;
    std::vector<uint32_t> menu_over(int32_t col, int32_t row) {
        QwRect r;
        EXPECT_TRUE(grid_cell_rect(grid, col, row, &r));
        QwPoint p{r.left + 2, r.top + 2};
        qw_client_to_screen(w, &p);
        greyed_seen.clear();
        qwt_menu_driver = [](QwMenu m, QwHwnd) -> int64_t {
            for (uint32_t id = 400; id <= 407; id++)
                if (qw_get_menu_state(m, id, MF_BYCOMMAND) & MF_GRAYED) greyed_seen.push_back(id);
            return 0;
        };
        qw_send(w, WM_CONTEXTMENU, (uint64_t)w, (int64_t)(p.x & 0xFFFF) | (int64_t)(p.y & 0xFFFF) << 16);
        int32_t c, rr;
        grid_current_cell(grid, &c, &rr);
        EXPECT_EQ(rr, row) << "the cell under the mouse became current";
        return greyed_seen;
    }
};
std::vector<uint32_t> SignatureGrid::greyed_seen;

// A method's grid: titles, widths, the inputs by cell type, the combos' lists, the signature of
// the function's definition (a result and one parameter).
TEST_F(SignatureGrid, AMethodsGridAndItsInputs) {
    std::string dir = resstub_library_begin("siggrid");
    ASSERT_FALSE(dir.empty());
    make(EXPORT_METHODS);
    EXPECT_EQ(grid_values(grid)[3], 2) << "Result and Param1";
    EXPECT_EQ(cell(0, 0), u"Result");
    EXPECT_EQ(cell(1, 0), u"VT_VARIANT");
    EXPECT_EQ(cell(0, 1), u"Param1");
    Word titles = gui_held_value(grid, GRID_S_COLTITLES);
    ASSERT_TRUE(ws_is_block(titles));
    const char16_t *want[4] = {u"Param Name", u"Type", u"Modifier", u"Optional"};
    for (int k = 0; k < 4; k++) EXPECT_EQ(VersionDialog::text_of(ws_array_data(ws_ptr(titles))[k]), want[k]);
    const int32_t widths[4] = {70, 114, 80, 50};
    for (int k = 0; k < 4; k++) EXPECT_EQ(grid_col_width(grid, k), widths[k]);
    EXPECT_EQ(grid_cell_type(grid, 0, 0) + 1, 5);
    EXPECT_EQ(grid_cell_type(grid, 3, 0) + 1, 5);
    EXPECT_EQ(grid_cell_type(grid, 1, 0) + 1, 2);
    for (int32_t c = 0; c < 4; c++) EXPECT_EQ(grid_cell_type(grid, c, 1) + 1, c + 1);
    SignatureGridInfo *info = (SignatureGridInfo *)wprop_get(w, SIGGRID_WPROP_INFO);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(qw_send(info->type_combo, CB_GETCOUNT, 0, 0), 19);
    EXPECT_EQ(qw_send(info->modifier_combo, CB_GETCOUNT, 0, 0), 2) << "empty and VT_ARRAY";
    EXPECT_EQ(guitest_class_of(w).substr(0, 10), u"QuorvaGrid");
    std::vector<int> classes;
    for (Word c = gui_first_child(grid); c && classes.size() < 10; c = gui_next_sibling(c, 0)) classes.push_back(gui_object_class(c));
    EXPECT_EQ(classes.size(), 6u) << "five inputs and the Poly";
    EXPECT_NE(std::find(classes.begin(), classes.end(), gui_class_number_of(u"Poly", 4)), classes.end());
    EXPECT_TRUE(qw_get_window_long(w, GWL_EXSTYLE) & WS_EX_CLIENTEDGE);
    // The menu: nothing deletes or moves the result row; row 1 does not move up, and is the
    // last row too: it does not move down.
    std::vector<uint32_t> g = menu_over(1, 0);
    for (uint32_t id : {401u, 405u, 406u, 407u}) EXPECT_NE(std::find(g.begin(), g.end(), id), g.end()) << id;
    EXPECT_NE(std::find(g.begin(), g.end(), 404u), g.end()) << "nothing to undo";
    g = menu_over(1, 1);
    EXPECT_EQ(g, (std::vector<uint32_t>{404, 405, 406}));
    // Inserting after it: Param2 of VT_VARIANT, required, with the types of a parameter row.
    qw_send(w, WM_COMMAND, SIGGRID_INSERT, 0);
    ASSERT_EQ(grid_values(grid)[3], 3);
    EXPECT_EQ(cell(0, 2), u"Param2");
    EXPECT_EQ(cell(1, 2), u"VT_VARIANT");
    EXPECT_EQ(optional(2), 0);
    EXPECT_EQ(grid_cell_type(grid, 3, 2) + 1, 4);
    qw_send(w, WM_COMMAND, SIGGRID_INSERT, 0);
    EXPECT_EQ(cell(0, 2), u"Param3") << "a three-row signature's new row, after the current row";
    qw_send(w, WM_COMMAND, SIGGRID_UNDO, 0);
    EXPECT_EQ(grid_values(grid)[3], 3) << "undone";
    current(0, 2);
    qw_send(w, WM_COMMAND, SIGGRID_DELETE, 0);
    EXPECT_EQ(grid_values(grid)[3], 2);
    qw_send(w, WM_COMMAND, SIGGRID_DELETE_ALL, 0);
    EXPECT_EQ(grid_values(grid)[3], 1) << "the result row stays";
    signature_grid_destroy(w);
    w = 0;
    EXPECT_EQ(resstub_library_end(dir), 0);
}

// Optional parameters come last: a check on row 2 of five makes 2-4 optional, unchecking row 3
// then makes 1-3 required; moving an optional row above a required one carries the rule along.
TEST_F(SignatureGrid, OptionalParametersComeLast) {
    make(EXPORT_METHODS, u"5 4⍴'Result' 'VT_VOID' '' ¯1 'a' 'VT_I4' '' 0 'b' 'VT_I4' '' 0 'c' 'VT_I4' '' 0 'd' 'VT_I4' '' 0");
    current(3, 2);
    click_check(true);
    EXPECT_EQ(optionals(), (std::vector<int>{0, 1, 1, 1}));
    current(3, 3);
    click_check(false);
    EXPECT_EQ(optionals(), (std::vector<int>{0, 0, 0, 1}));
    current(0, 4);
    qw_send(w, WM_COMMAND, SIGGRID_MOVE_UP, 0);
    EXPECT_EQ(cell(0, 3), u"d");
    EXPECT_EQ(cell(0, 4), u"c");
    EXPECT_EQ(optionals(), (std::vector<int>{0, 0, 1, 1})) << "c follows an optional row";
    int32_t c, r;
    grid_current_cell(grid, &c, &r);
    EXPECT_EQ(r, 3) << "the moved row is current";
    qw_send(w, WM_COMMAND, SIGGRID_ALL_REQUIRED, 0);
    EXPECT_EQ(optionals(), (std::vector<int>{0, 0, 0, 0}));
    qw_send(w, WM_COMMAND, SIGGRID_ALL_OPTIONAL, 0);
    EXPECT_EQ(optionals(), (std::vector<int>{1, 1, 1, 1}));
    current(0, 1);
    qw_send(w, WM_COMMAND, SIGGRID_MOVE_UP, 0);
    EXPECT_EQ(cell(0, 1), u"a") << "never across the result row";
}

// An event: the modifier list has VT_PTR too and Optional is no input; a property's grid shows
// its signature and offers nothing.
TEST_F(SignatureGrid, EventsAndProperties) {
    std::string dir = resstub_library_begin("siggrid");
    ASSERT_FALSE(dir.empty());
    make(EXPORT_EVENTS);
    SignatureGridInfo *info = (SignatureGridInfo *)wprop_get(w, SIGGRID_WPROP_INFO);
    EXPECT_EQ(qw_send(info->modifier_combo, CB_GETCOUNT, 0, 0), 3);
    EXPECT_EQ(grid_cell_type(grid, 1, 0) + 1, 5);
    qw_send(w, WM_COMMAND, SIGGRID_INSERT, 0);
    int32_t n = (int32_t)grid_values(grid)[3];
    EXPECT_EQ(grid_cell_type(grid, 3, n - 1) + 1, 5);
    EXPECT_EQ(cell(3, n - 1), u"") << "an event's Optional is empty";
    std::vector<uint32_t> g = menu_over(0, 1);
    EXPECT_NE(std::find(g.begin(), g.end(), 402u), g.end());
    EXPECT_NE(std::find(g.begin(), g.end(), 403u), g.end());
    signature_grid_destroy(w);
    make(EXPORT_PROPERTIES);
    for (int32_t c = 0; c < 4; c++) EXPECT_EQ(grid_cell_type(grid, c, 0) + 1, 5);
    g = menu_over(0, 0);
    EXPECT_EQ(g.size(), 8u) << "every command greyed";
    size_t rows = (size_t)grid_values(grid)[3];
    qw_send(w, WM_COMMAND, SIGGRID_INSERT, 0);
    EXPECT_EQ((size_t)grid_values(grid)[3], rows);
    signature_grid_destroy(w);
    w = 0;
    EXPECT_EQ(resstub_library_end(dir), 0);
}

}  // namespace
