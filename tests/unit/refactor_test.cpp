// The refactoring tool: the name table and its roles, the header and call line built from them,
// renames, the limits; and in an editor window over a class script the member skeletons, the
// Refactor as Method dialog (answered by the test's driver), the menu's enabling and the class
// selector.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "ide/toolbar.h"
#include "gui/guiobj.h"
#include "gui/objlife.h"
#include "gui/create/create.h"
#include "gui/grid/input/inputs.h"
#include "gui/grid/model/model.h"
#include "gui/grid/window/move.h"
#include "controls/pictures/reslibrary.h"
#include "controls/pictures/resources.h"
#include "editcmd_fixture.h"
#include "editor/nameedit_cursor.h"
#include "err.h"
#include "host/window/dialogs.h"
#include "editor/outline.h"
#include "editor/outlinenav.h"
#include "host/window/classes.h"
#include "host/window/dialogbox.h"
#include "host/window/dialogs.h"
#include "host/window/qwin_test.h"
#include "ide/popups/refactor.h"
#include "memory/pockutil.h"
#include "memory/unicode.h"
#include "names/symtab.h"
#include "editor/wintable.h"
#include "editor/editrec.h"
#include "resstub.h"
#include "session/selection.h"

namespace {

using Lines = std::vector<std::u32string>;

struct Role {
    std::u32string name;
    int32_t role;
};

std::vector<Role> roles_of(const RefactorState &s) {
    std::vector<Role> out;
    for (const RefactorName &n : s.names) out.push_back({refactor_name_text(s, n), n.role});
    return out;
}

bool operator==(const Role &a, const Role &b) { return a.name == b.name && a.role == b.role; }

struct RefactorNames : ::testing::Test {
    void SetUp() override {
        harness_begin();
        err_main_started = 1;  // errors of direct calls reach the guards
    }
    void TearDown() override {
        err_main_started = 0;
        harness_end();
    }
};

TEST_F(RefactorNames, RolesHeaderAndCallLine) {
    struct Case {
        Lines lines;
        std::vector<Role> roles;  // the first pass's table
        std::u32string header, call;
    };
    const Case cases[] = {
        // b and c right arguments, a local; d first seen as a right argument, made local by
        // its own arrow, is the last new name: the result.
        {{U"a←b+c", U"d←a×2"}, {{U"a", RR_LOCAL}, {U"b", RR_RIGHT}, {U"c", RR_RIGHT}, {U"d", RR_RESULT}},
         U" d ←get_d( b  c );a", U" d ←get_d b  c "},
        // After a diamond a new name has no role until an arrow of its line makes it local.
        {{U"p←1 ⋄ q", U"z←p"}, {{U"p", RR_LOCAL}, {U"q", RR_UNKNOWN}, {U"z", RR_RESULT}}, U" z ←get_z;p", U" z ←get_z"},
        {{U"p←1 ⋄ q←2", U"z←q"}, {{U"p", RR_LOCAL}, {U"q", RR_LOCAL}, {U"z", RR_RESULT}}, U" z ←get_z;p;q", U" z ←get_z"},
        // One right argument, no parentheses; system names count as names.
        {{U"r←⎕IO+x"}, {{U"r", RR_LOCAL}, {U"⎕IO", RR_RIGHT}, {U"x", RR_RESULT}}, U" x ←get_x ⎕IO ;r", U" x ←get_x ⎕IO "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.lines[0].begin(), c.lines[0].end()).size());
        RefactorState s;
        s.lines = c.lines;
        refactor_scan(s, false);
        EXPECT_EQ(roles_of(s), c.roles);
        refactor_prepare(s, c.lines);
        EXPECT_EQ(s.lines[0], c.header);
        EXPECT_EQ(s.function[0], c.header);
        EXPECT_EQ(s.call_line, c.call);
        // The second pass finds the header's function name as role 32.
        bool named = false;
        for (const Role &r : roles_of(s)) named |= r.role == RR_FUNCTION && r.name.rfind(U"get_", 0) == 0;
        EXPECT_TRUE(named);
    }
}

TEST_F(RefactorNames, TypesAndRenames) {
    RefactorState s;
    refactor_prepare(s, {U"a←b+c", U"d←a×2"});
    std::u32string header = s.function[0];
    // Row of b; "Unknown" (item 0) changes nothing.
    int32_t b = 1;
    ASSERT_EQ(s.old_names[(size_t)b], U"b");
    refactor_set_role(s, b, 0);
    EXPECT_EQ(s.function[0], header);
    EXPECT_EQ(s.names[(size_t)b].role, RR_RIGHT);
    // "Left Argument" is item 4: role 8, the header rebuilt with the function's own name.
    refactor_set_role(s, b, 4);
    EXPECT_EQ(s.names[(size_t)b].role, RR_LEFT);
    EXPECT_EQ(s.function[0], U" d ← b get_d c ;a");
    EXPECT_EQ(s.call_line, U" d ← b get_d c ");
    EXPECT_EQ(std::u16string(refactor_role_text(s.names[(size_t)b].role)), u"Left Argument");
    // Renaming b to x: every name token b, the header's included, none inside a longer name.
    RefactorState t;
    refactor_prepare(t, {U"a←b+bb", U"d←a×b"});
    int32_t row = -1;
    for (size_t i = 0; i < t.old_names.size(); i++)
        if (t.old_names[i] == U"b") row = (int32_t)i;
    ASSERT_GE(row, 0);
    refactor_rename(t, row, U"x");
    ASSERT_EQ(t.function.size(), 3u);
    EXPECT_EQ(t.function[1], U"a←x+bb");
    EXPECT_EQ(t.function[2], U"d←a×x");
    EXPECT_NE(t.function[0].find(U" x "), std::u32string::npos);
    EXPECT_NE(t.function[0].find(U" bb "), std::u32string::npos);
    EXPECT_EQ(t.function[0].find(U" b "), std::u32string::npos);
    // The grid texts by the lowest bit.
    struct Text {
        int32_t role;
        const char16_t *text;
    } texts[] = {{0, u"Unknown"}, {1, u"Local"}, {2, u"Global"}, {4, u"Result"}, {8, u"Left Argument"},
                 {16, u"Right Argument"}, {32, u"Function Name"}, {6, u"Global"}};
    for (const Text &x : texts) EXPECT_EQ(std::u16string(refactor_role_text(x.role)), x.text) << x.role;
    EXPECT_EQ(refactor_wrap_function({U" r←f", U"r←1"}), (Lines{U"∇ r←f", U"r←1", U"∇", U""}));
}

TEST_F(RefactorNames, MoreNamesThanTheTableIsLimitError) {
    auto names = [](int n, int width) {
        Lines lines;
        std::u32string line = U"r←";  // every name after the arrow: an argument
        for (int i = 0; i < n; i++) {
            std::u32string name = U"n";
            for (int v = i, k = 1; k < width; k++, v /= 10) name += (char32_t)(U'0' + v % 10);
            line += name + U" ";
        }
        lines.push_back(line);
        return lines;
    };
    RefactorState s;
    EXPECT_EQ(err_guarded([&] { refactor_prepare(s, names(REFACTOR_NAMES_MAX - 2, 4)); }), 0u);  // with r and get_…
    EXPECT_EQ(err_guarded([&] { refactor_prepare(s, names(REFACTOR_NAMES_MAX + 1, 4)); }), (uint32_t)EN_LIMIT);
    // A header past 1024 characters: 100 names of 12 characters as arguments.
    RefactorState t;
    EXPECT_EQ(err_guarded([&] { refactor_prepare(t, names(100, 12)); }), (uint32_t)EN_LIMIT);
}

// ---- In an editor window ----

int rf_dialog_answer;        // IDOK, IDCANCEL, 0 none shown
int rf_dialogs;
std::u16string rf_call_shown, rf_preview_shown;
bool rf_preview_inside, rf_preview_is_function, rf_edit_preview;

// The dialog's preview editor's lines joined by CR LF ("" without an editor).
std::u16string rf_preview_text(QwHwnd dlg) {
    int id = refactor_dialog_preview(dlg);
    if (!id) return u"";
    Word *rec = ws_ptr(jwm_record_word(jwm_row_of_id(id)));
    std::u16string out;
    for (int i = 0; i < editrec_int(rec, ER_LINE_COUNT); i++) {
        Word *t = jedit_line_text(rec, i);
        out += (i ? u"\r\n" : u"") + utf16_string_of(std::u32string((const char32_t *)ws_array_data(t), (size_t)ws_array_count(t)));
    }
    return out;
}

void rf_driver(QwHwnd dlg) {
    rf_dialogs++;
    char16_t buf[2048] = {};
    qw_get_window_text(qw_get_dlg_item(dlg, 100), buf, 2048);
    rf_call_shown = buf;
    rf_preview_shown = rf_preview_text(dlg);
    int id = refactor_dialog_preview(dlg);
    QwHwnd text = id ? (QwHwnd)jwm_hwnd_of_id(id) : 0;
    rf_preview_inside = text && qw_is_child(dlg, text) && qw_get_focus() == text;
    // The previewed function is fixed, but not in the root space.
    Word *rec = id ? ws_ptr(jwm_record_word(jwm_row_of_id(id))) : nullptr;
    rf_preview_is_function = rec && ws_is_block(rec[ER_NAME]) && sym_class(ws_ptr(rec[ER_NAME])) == NC_FUNCTION;
    if (rf_edit_preview && id) {  // the developer edits the preview: a comment before line 2
        editrec_set_int(rec, ER_CURSOR_LINE, 2);
        editrec_set_int(rec, ER_CURSOR_COL, 0);
        jwm_run_command(jwm_row_of_id(id), (int)U'⍝');
    }
    qw_post(dlg, WM_COMMAND, (uint64_t)rf_dialog_answer, 0);
}

struct Refactor : EditCmd {
    std::string dir;
    void SetUp() override {
        EditCmd::SetUp();
        dir = resstub_library_begin("refactor");
        ASSERT_FALSE(dir.empty());
        rf_dialogs = 0;
    }
    void TearDown() override {
        qwt_dialog_driver = nullptr;
        slot_release(&root_slot(RT_NAME_AT_CURSOR_SLOT));
        EXPECT_EQ(resstub_library_end(dir), 0);
        EditCmd::TearDown();
    }
    // :Class Co with the method m: lines 0 ":Class Co", 1 "∇r←m", 2 "r←1", 3 "a←b+c", 4 "d←a×2",
    // 5 "∇", 6 ":EndClass".
    int open_script() {
        run({u"⎕FIX':Class Co' '∇r←m' 'r←1' 'a←b+c' 'd←a×2' '∇' ':EndClass'"});
        return open(u"Co");
    }
    // The current name (slot 26) as the name under the cursor leaves it; empty: none.
    void current_name(const std::u16string &name) {
        slot_release(&root_slot(RT_NAME_AT_CURSOR_SLOT));
        if (name.empty()) return;
        Word *rec = ws_alloc_array(ET_POINTER, 1, 3);
        for (int i = 0; i < 3; i++) ws_array_data(rec)[i] = 0;
        root_slot(RT_NAME_AT_CURSOR_SLOT) = ws_word(rec);
        Word text = ws_word(pk_vector_from_wstr(name.c_str()));
        ws_array_data(ws_ptr(root_slot(RT_NAME_AT_CURSOR_SLOT)))[NAC_TEXT] = text;
    }
    int command(int id, int32_t cmd) {
        int r = 0;
        EXPECT_EQ(err_guarded([&] { r = refactor_command(hwnd(id), cmd); }), 0u);
        return r;
    }
    bool has(const EcText &t, const EcText &run) {
        for (size_t i = 0; i + run.size() <= t.size(); i++)
            if (EcText(t.begin() + (ptrdiff_t)i, t.begin() + (ptrdiff_t)(i + run.size())) == run) return true;
        return false;
    }
};

TEST_F(Refactor, SkeletonsNamedAfterTheCurrentName) {
    int id = open_script();
    ASSERT_GT(id, 0);
    cursor(id, 2, 0);
    size_t before = text(id).size();
    current_name(u"count");
    EXPECT_EQ(command(id, REFACTOR_ADD_FIELD), 1);
    EcText t = text(id);
    EXPECT_EQ(t.size(), before + 2);
    EXPECT_TRUE(has(t, {U":field public count", U""}));
    current_name(u"P");
    command(id, REFACTOR_ADD_PROPERTY);
    EXPECT_TRUE(has(text(id), {U":Property P", U"", U"∇r←get", U"r←0", U"∇", U"", U"∇set args", U"∇", U":EndProperty", U"", U""}));
    // The tool bar's refactor buttons reach the same commands (322 as a field, 321 as a property).
    current_name(u"viaBar");
    EXPECT_EQ(toolbar_command((uint64_t)hwnd(id), 322, 0), 1);
    EXPECT_TRUE(has(text(id), {U":field public viaBar", U""}));
    current_name(u"PB");
    EXPECT_EQ(toolbar_command((uint64_t)hwnd(id), 321, 0), 1);
    EXPECT_TRUE(has(text(id), {U":Property PB", U""}));
    // Without a current name nothing changes (and no dialog: the selection is empty).
    current_name(u"");
    size_t now = text(id).size();
    qwt_dialog_driver = rf_driver;
    for (int32_t c : {REFACTOR_ADD_FIELD, REFACTOR_ADD_PROPERTY, REFACTOR_ADD_METHOD, REFACTOR_CLASS_SELECTOR})
        EXPECT_EQ(command(id, c), 1);
    EXPECT_EQ(text(id).size(), now);
    EXPECT_EQ(rf_dialogs, 0);
    EXPECT_EQ(command(id, 16673), 0);  // not one of them
    // A constructor's skeleton puts the cursor on its third line.
    EXPECT_EQ(member_template(255, U"make"), 3);
    slot_release(&Rslt());
}

TEST_F(Refactor, RefactorAsMethod) {
    int id = open_script();
    ASSERT_GT(id, 0);
    QwHwnd h = hwnd(id);
    EcText original = text(id);
    // Cancel: nothing written.
    sel_set(h, 3, 0, 4, 5, 0, false);
    rf_dialog_answer = IDCANCEL;
    qwt_dialog_driver = rf_driver;
    EXPECT_FALSE(refactor_as_method(h));
    EXPECT_EQ(rf_dialogs, 1);
    EXPECT_EQ(rf_call_shown, u" d ←get_d b  c ");
    EXPECT_EQ(rf_preview_shown, u" d ←get_d( b  c );a\r\na←b+c\r\nd←a×2");
    EXPECT_TRUE(rf_preview_inside) << "an editor inside the dialog, focused";
    EXPECT_TRUE(rf_preview_is_function);
    EXPECT_EQ(text(id), original);
    EXPECT_EQ(jwm_state.count, 2) << "the preview editor closed with the dialog";
    EXPECT_EQ(harness_run({u"⎕NC'get_d'"}).output, "0\n") << "fixed in a scratch space, not in #";
    // OK: the selection becomes the call line, the method goes in wrapped as the developer
    // left the preview.
    sel_set(h, 3, 0, 4, 5, 0, false);
    rf_dialog_answer = IDOK;
    rf_edit_preview = true;
    qwt_dialog_driver = rf_driver;
    EXPECT_TRUE(refactor_as_method(h));
    rf_edit_preview = false;
    EcText t = text(id);
    EXPECT_TRUE(has(t, {U"r←1", U" d ←get_d b  c "})) << t.size();
    EXPECT_TRUE(has(t, {U"∇ d ←get_d( b  c );a", U"a←b+c", U"⍝d←a×2", U"∇", U""}));
    EXPECT_EQ(jwm_state.count, 2);
    EXPECT_EQ(t.size(), original.size() - 2 + 1 + 5);
    // An empty selection opens no dialog.
    sel_clear(h, false, false);
    rf_dialogs = 0;
    qwt_dialog_driver = rf_driver;
    EXPECT_FALSE(refactor_as_method(h));
    EXPECT_EQ(rf_dialogs, 0);
}

// The renames grid: a row a name (old name, new name, type); a type chosen gives the name its
// role and the call line follows; a new name typed renames the lines of the preview; OK writes
// what the preview holds.
struct RfGridSeen {
    int32_t rows = -1, cols = -1;
    std::u16string titles, call_before, call_after, preview_after;
    int32_t types[3] = {};
} rf_grid_seen;
int32_t rf_row_of(Word grid, const char16_t *name) {
    Word *v = grid_values(grid);
    for (int32_t r = 0; r < (int32_t)v[3]; r++) {
        char32_t buf[64] = {};
        pk_chars_to_str32(ws_ptr(ws_array_data(v)[r * 3]), buf, 63);
        std::u16string t;
        for (char32_t *c = buf; *c; c++) t += (char16_t)*c;
        if (t == name) return r;
    }
    return -1;
}
void rf_grid_driver(QwHwnd dlg) {
    RfGridSeen &s = rf_grid_seen;
    Word grid = refactor_dialog_grid(dlg);
    if (!grid) {
        qw_post(dlg, WM_COMMAND, IDCANCEL, 0);
        return;
    }
    grid_values_count(grid, &s.rows, &s.cols);
    for (int c = 0; c < 3; c++) s.types[c] = grid_cell_type(grid, c, 0) + 1;
    char16_t buf[2048] = {};
    qw_get_window_text(qw_get_dlg_item(dlg, 100), buf, 2048);
    s.call_before = buf;
    QwHwnd gw = (QwHwnd)gui_object_hwnd(grid);
    // "a" becomes a left argument.
    grid_set_current_cell(grid, 2, rf_row_of(grid, u"a"), 1, 0, 0, -1, 0);
    QwHwnd combo = grid_current_input_window(grid);
    qw_send(combo, CB_SETCURSEL, 4, 0);
    qw_send(gw, WM_COMMAND, (uint64_t)CBN_SELCHANGE << 16, (int64_t)combo);
    qw_get_window_text(qw_get_dlg_item(dlg, 100), buf, 2048);
    s.call_after = buf;
    // "b" renamed "bb".
    grid_set_current_cell(grid, 1, rf_row_of(grid, u"b"), 1, 0, 0, -1, 0);
    QwHwnd edit = grid_current_input_window(grid);
    qw_set_window_text(edit, u"bb");
    qw_send(gw, WM_COMMAND, (uint64_t)EN_CHANGE << 16, (int64_t)edit);
    s.preview_after = rf_preview_text(dlg);
    qw_post(dlg, WM_COMMAND, IDOK, 0);
}

TEST_F(Refactor, TheRenamesGrid) {
    gui_install_window_hooks();
    gui_object_table_reset();
    int id = open_script();
    ASSERT_GT(id, 0);
    QwHwnd h = hwnd(id);
    sel_set(h, 3, 0, 4, 5, 0, false);
    qwt_dialog_driver = rf_grid_driver;
    EXPECT_TRUE(refactor_as_method(h));
    const RfGridSeen &s = rf_grid_seen;
    EXPECT_EQ(s.cols, 3);
    EXPECT_GE(s.rows, 4) << "a, b, c, d and the function's name";
    EXPECT_EQ(s.types[0], 1);
    EXPECT_EQ(s.types[1], 2);
    EXPECT_EQ(s.types[2], 3);
    EXPECT_EQ(s.call_before, u" d ←get_d b  c ");
    EXPECT_NE(s.call_after.find(u" a get_d"), std::u16string::npos) << std::string(s.call_after.begin(), s.call_after.end());
    EXPECT_NE(s.preview_after.find(u"a←bb+c"), std::u16string::npos);
    EXPECT_TRUE(has(text(id), {U"a←bb+c"}));
    gui_destroy_all_objects();
    gui_props_reset_defaults(0, 0);
    slot_release(&root_slot(RT_GUI_OBJECTS));
    gui_window_hooks = GuiWindowHooks{};
}

TEST_F(Refactor, MenuEnabling) {
    int id = open_script();
    ASSERT_GT(id, 0);
    // The four items (16674 to 16677), enabled or not for the window at its cursor line.
    auto state = [&](int w) {
        QwMenu menu = qw_create_menu();
        for (uint32_t c = REFACTOR_ADD_FIELD; c <= (uint32_t)REFACTOR_CLASS_SELECTOR; c++) qw_append_menu(menu, MF_STRING, c, u"x");
        refactor_menu_state(hwnd(w), menu);
        std::vector<bool> on;
        for (uint32_t c = REFACTOR_ADD_FIELD; c <= (uint32_t)REFACTOR_CLASS_SELECTOR; c++)
            on.push_back(!(qw_get_menu_state(menu, c, MF_BYCOMMAND) & MF_GRAYED));
        qw_destroy_menu(menu);
        return on;
    };
    // Inside the class (its own outline is no node: the object's kind flags say a class).
    cursor(id, 0, 0);
    EXPECT_EQ(state(id), (std::vector<bool>{true, true, true, true}));
    // Inside a namespace of the script (kind 54, the method level): only 16676 and 16677.
    run({u"⎕FIX':Class Cs' ':Namespace Ns' '∇r←k' 'r←2' '∇' ':EndNamespace' ':EndClass'"});
    int ns = open(u"Cs");
    ASSERT_GT(ns, 0);
    ASSERT_NE(outline_find_path(rec(ns)[ER_OUTLINE], OK_ANY, U"Ns"), nullptr);
    cursor(ns, 3, 0);
    EXPECT_EQ(state(ns), (std::vector<bool>{false, false, true, true}));
}

TEST_F(Refactor, ClassSelectorClosesWhenLeft) {
    int id = open_script();
    ASSERT_GT(id, 0);
    static QwRect rect;
    static bool had_tree;
    qw_set_cursor_pos(120, 130);
    qwt_dialog_driver = [](QwHwnd h) {
        qw_get_window_rect(h, &rect);
        had_tree = qw_get_window(h, GW_CHILD) != 0;
        qw_set_active_window(h);
        qw_set_active_window(0);  // deactivated: it goes
    };
    current_name(u"Co");
    command(id, REFACTOR_CLASS_SELECTOR);
    EXPECT_EQ(rect.left, 120);
    EXPECT_EQ(rect.top, 130);
    EXPECT_EQ(rect.right - rect.left, 200);
    EXPECT_EQ(rect.bottom - rect.top, 200);
    EXPECT_TRUE(had_tree);
}

}  // namespace
