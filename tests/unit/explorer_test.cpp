// The workspace explorer's engine: the guard over localised names, the copy engine with its
// dialogs, the object list view and the Find Objects search. Objects are made by APL lines,
// dialogs answered by the test's driver, the list read from qwin's list-view model; a container
// window of the test's own answers the list's name requests as the explorer's containers do.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "app.h"
#include "config.h"
#include "editor/wintable.h"
#include "err.h"
#include "configsandbox.h"
#include "guitest.h"
#include "harness.h"
#include "host/controls/comctl.h"
#include "host/window/dialogbox.h"
#include "host/window/dialogs.h"
#include "host/window/qwin_test.h"
#include "ide/explorer/explcopy.h"
#include "ide/explorer/explguard.h"
#include "ide/explorer/objlist.h"
#include "ide/explorer/objsearch.h"
#include "memory/textsearch.h"
#include "names/ns.h"
#include "ide/explorer/treehelpers.h"
#include "ideharness.h"
#include "names/symtab.h"
#include "syserr.h"
#include "sysfns/sysvar.h"
#include "wintabletest.h"

namespace {

// ---- A container of the test's own: the namespace it shows and the list's texts ----

std::u16string expl_container_path = u"#";
int expl_cells_filled;  // objlist_fill_cell calls the container made

int64_t expl_container_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    if (msg == WSM_ITEM_FULLNAME || msg == WSM_LOCATION) {
        ObjListNameRequest *r = reinterpret_cast<ObjListNameRequest *>(lp);
        std::u16string text = expl_container_path;
        if (msg == WSM_ITEM_FULLNAME) {
            char16_t label[256] = {};
            QwLvItem it{};
            it.text = label;
            it.text_max = 256;
            qw_send(qw_get_dlg_item(h, 1), LVM_GETITEMTEXTW, (uint64_t)r->item, (int64_t)(intptr_t)&it);
            text += u".";
            text += label;
        }
        size_t n = std::min(text.size(), (size_t)r->length - 1);
        std::copy(text.begin(), text.begin() + (ptrdiff_t)n, r->buffer);
        r->buffer[n] = 0;
        return 1;
    }
    if (msg == WM_NOTIFY) {
        QwNmLvDispInfo *d = reinterpret_cast<QwNmLvDispInfo *>(lp);
        if (d->hdr.code == LVN_GETDISPINFOW) {
            char16_t name[EXPLORER_PATH_MAX] = {};
            ObjListNameRequest r{d->item.item, name, EXPLORER_PATH_MAX};
            expl_container_proc(h, WSM_ITEM_FULLNAME, 0, (int64_t)(intptr_t)&r);
            expl_cells_filled++;
            objlist_fill_cell(h, &d->item, name, 1);
        }
        return 0;
    }
    (void)wp;
    return qw_def_window_proc(h, msg, wp, lp);
}

}  // namespace

struct ExplorerEngine : ::testing::Test {
    QwHwnd container = 0, list = 0;
    ConfigSandbox sandbox;
    void SetUp() override { begin(); }
    void begin(uint64_t maxws = 64 << 20) {
        ideharness_begin(maxws);
        ASSERT_TRUE(config_sandbox_begin(&sandbox, "explorer", nullptr));
        config_store_reset();
        err_main_started = 1;  // errors of direct calls reach the operations' traps
        QwClassInfo info{u"ExplTestContainer", expl_container_proc, 0, 0};
        if (!qw_class_exists(info.name)) qw_register_class(&info);
        container = qw_create_window(0, u"ExplTestContainer", u"", WS_POPUP, 0, 0, 400, 300, 0, 0, 0);
        list = qw_create_window(0, u"SysListView32", u"", WS_CHILD | LVS_REPORT, 0, 0, 400, 300, container, 1, 0);
        expl_container_path = u"#";
        expl_cells_filled = 0;
    }
    void TearDown() override {
        qwt_dialog_driver = nullptr;
        err_main_started = 0;
        ideharness_end();
        config_store_reset();
        config_sandbox_end(&sandbox);
    }
    std::string shown(const std::vector<std::u16string> &lines) { return harness_shown(lines); }
    // The list filled with the names of the container's namespace, in the order given.
    void fill(const std::vector<std::u16string> &leaves) {
        qw_send(list, LVM_DELETEALLITEMS, 0, 0);
        for (const std::u16string &leaf : leaves) {
            Word *e = explorer_find_symbol((expl_container_path + u"." + leaf).c_str());
            ASSERT_NE(e, nullptr) << std::string(leaf.begin(), leaf.end());
            objlist_insert_item(list, e, (int)qw_send(list, LVM_GETITEMCOUNT, 0, 0), 0);
        }
    }
    std::u16string text(int item, int column) {
        char16_t buf[256] = {};
        QwLvItem it{};
        it.sub_item = column;
        it.text = buf;
        it.text_max = 256;
        qw_send(list, LVM_GETITEMTEXTW, (uint64_t)item, (int64_t)(intptr_t)&it);
        return buf;
    }
    std::vector<std::u16string> labels() {
        std::vector<std::u16string> out;
        int n = (int)qw_send(list, LVM_GETITEMCOUNT, 0, 0);
        for (int i = 0; i < n; i++) out.push_back(text(i, 0));
        return out;
    }
    void select(int item, bool on = true) {
        QwLvItem st{};
        st.state = on ? LVIS_SELECTED : 0;
        st.state_mask = LVIS_SELECTED;
        qw_send(list, LVM_SETITEMSTATE, (uint64_t)item, (int64_t)(intptr_t)&st);
    }
};

namespace {

// The answers the next dialogs give, one per dialog, and how many were shown.
std::vector<int64_t> expl_dialog_answers;
std::u16string expl_prompt_text;
int expl_dialogs_shown;
void expl_dialog_driver(QwHwnd dlg) {
    expl_dialogs_shown++;
    int64_t answer = expl_dialog_answers.empty() ? IDCANCEL : expl_dialog_answers.front();
    if (!expl_dialog_answers.empty()) expl_dialog_answers.erase(expl_dialog_answers.begin());
    if (QwHwnd field = qw_get_dlg_item(dlg, 101)) qw_set_window_text(field, expl_prompt_text.c_str());
    qw_post(dlg, WM_COMMAND, (uint64_t)answer, 0);
    if (!expl_dialog_answers.empty()) qwt_dialog_driver = expl_dialog_driver;
}
void expl_answer(const std::vector<int64_t> &answers, const std::u16string &prompt = u"") {
    expl_dialog_answers = answers;
    expl_prompt_text = prompt;
    expl_dialogs_shown = 0;
    qwt_dialog_driver = expl_dialog_driver;
}

RecoveryPoint expl_sys_point;

}  // namespace

// ---- The guard ----

// With x localised in a suspended function, an operation under the guard sees and changes the
// global x; leaving puts the local value back, and the change is there once the stack is cut.
// Leaving once more than entering is system error 220.
TEST_F(ExplorerEngine, GuardShowsAndChangesGlobalValues) {
    ASSERT_TRUE(ideharness_run({u"x←'global' ⋄ y←'copied'", u"⎕FX 'f;x' 'x←''local''' '÷0'", u"f"}).errors.size() == 1);
    EXPECT_EQ(shown({u"x"}), "local\n");
    ASSERT_EQ(explorer_guard(0, 1), 1);
    EXPECT_EQ(explorer_guard(0, 1), 1);  // nested: no second swap
    EXPECT_EQ(explorer_guard_depth(), 2);
    Word *x = explorer_find_symbol(u"#.x");
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(explorer_guard(1, 1), 1);
    EXPECT_EQ(explorer_copy_object(u"#.y", u"#.x", 0, 0, 1), EXPLORER_COPY_DONE);  // nests inside
    EXPECT_EQ(explorer_guard(1, 1), 1);
    EXPECT_EQ(explorer_guard_depth(), 0);
    EXPECT_EQ(shown({u"x"}), "local\n");
    EXPECT_EQ(shown({u"→", u"x"}), "copied\n");
    // Scope 0 does nothing at all.
    EXPECT_EQ(explorer_guard(0, 0), 1);
    EXPECT_EQ(explorer_guard_depth(), 0);
    sys_error_hook = [](int code) { err_jump(&expl_sys_point, code); };
    int code = err_try(&expl_sys_point, [] { explorer_guard(1, 1); });
    sys_error_hook = nullptr;
    EXPECT_EQ(code, 220);
}

// ---- Names and boxes ----

TEST_F(ExplorerEngine, NamesAndTheirChecks) {
    EXPECT_EQ(std::u16string(name_split_leaf(u"#.a.b")), u"b");
    EXPECT_EQ(std::u16string(name_split_leaf(u"b")), u"b");
    EXPECT_TRUE(name_same_parent(u"#.a.x", u"#.a.y"));
    EXPECT_FALSE(name_same_parent(u"#.a.x", u"#.ab.x"));
    EXPECT_TRUE(explorer_valid_name(u"∆name_2"));
    uint64_t boxes = qw_last_box.count;
    EXPECT_FALSE(explorer_valid_name(u"a b"));
    EXPECT_EQ(qw_last_box.text, u"a b is not a valid symbol name");
    EXPECT_FALSE(explorer_valid_name(u""));
    EXPECT_EQ(qw_last_box.text, u"<empty> is not a valid symbol name");
    EXPECT_FALSE(explorer_valid_name(std::u16string(300, u'a').c_str()));  // refused, never cut
    EXPECT_EQ(qw_last_box.count, boxes + 3);
    // Busy refusals name the operation.
    explorer_busy_hook = [] { return true; };
    EXPECT_EQ(explorer_busy_check(u"drop objects", 0, explorer_error_text_box), 0);
    EXPECT_EQ(qw_last_box.text, u"Cannot drop objects when running code or printing.");
    EXPECT_EQ(qw_last_box.caption, u"Navigate Error");
    EXPECT_EQ(qw_last_box.type & MB_TASKMODAL, MB_TASKMODAL);
    explorer_busy_hook = [] { return false; };
    EXPECT_EQ(explorer_busy_check(u"drop objects", 0, explorer_error_text_box), 1);
    explorer_busy_hook = nullptr;
    explorer_error_box(1);
    EXPECT_EQ(qw_last_box.text, EXPLORER_WS_FULL_TEXT);
    explorer_error_box(11);
    EXPECT_EQ(qw_last_box.text, u"An unexpected error occurred during this operation.");
    // Paths: a namespace path is entered, anything else answers -1 and leaves no name behind.
    ASSERT_TRUE(ideharness_run({u"a←⎕NS '' ⋄ a.b←⎕NS '' ⋄ v←1"}).errors.empty());
    ns_push_frame();
    EXPECT_EQ(explorer_enter_path(u"#.a.b"), 3);
    ns_pop_frame();
    ns_push_frame();
    EXPECT_EQ(explorer_enter_path(u"#.nothere"), -1);
    EXPECT_EQ(explorer_enter_path(u"#.v"), -1);
    ns_pop_frame();
    EXPECT_EQ(shown({u"⎕NC 'nothere'"}), "0\n");
}

// A function's summary: its class, size and, once it has been saved with a time and a user,
// when and by whom.
TEST_F(ExplorerEngine, ObjectSummary) {
    ASSERT_TRUE(ideharness_run({u"⎕FX 'r←foo' 'r←1'"}).errors.empty());
    char16_t buf[EXPLORER_NAME_MAX];
    explorer_object_summary(u"#.foo", buf);
    std::u16string s = buf;
    EXPECT_EQ(s.rfind(u"Function: (size ", 0), 0u) << std::string(s.begin(), s.end());
    EXPECT_NE(s.find(u" KB)"), std::u16string::npos);
    ASSERT_TRUE(ideharness_run({u"s←(1 0 0)(2021 3 4 5 6 7 0) 0 'kim' ⋄ s (1159⌶) 'foo'"}).errors.empty());
    explorer_object_summary(u"#.foo", buf);
    s = buf;
    EXPECT_NE(s.find(u"\r\nModified on "), std::u16string::npos) << std::string(s.begin(), s.end());
    EXPECT_NE(s.find(u" by kim"), std::u16string::npos);
    explorer_object_summary(u"#.missing", buf);
    EXPECT_EQ(buf[0], 0);
}

// ---- The copy engine ----

TEST_F(ExplorerEngine, CopyOntoOrIntoItselfIsRefused) {
    ASSERT_TRUE(ideharness_run({u"a←⎕NS '' ⋄ a.v←1"}).errors.empty());
    EXPECT_EQ(explorer_copy_object(u"#.a", u"#.a", 0, 0, 1), EXPLORER_COPY_NOT_DONE);
    EXPECT_EQ(qw_last_box.text, u"Cannot copy object to itself");
    EXPECT_EQ(qw_last_box.caption, u"Copy Error");
    EXPECT_EQ(explorer_copy_object(u"#.a", u"#.a.b", 0, 0, 1), EXPLORER_COPY_NOT_DONE);
    EXPECT_EQ(qw_last_box.text, u"Cannot copy object. Destination is within source");
    uint64_t boxes = qw_last_box.count;
    EXPECT_EQ(explorer_copy_object(u"#.a", u"#.ab", 0, 0, 1), EXPLORER_COPY_DONE);
    EXPECT_EQ(qw_last_box.count, boxes);
    EXPECT_EQ(shown({u"ab.v", u"⌊⎕NC 'a' 'ab'"}), "1\n9 9\n");
    EXPECT_EQ(explorer_copy_object(u"#.missing", u"#.other", 0, 0, 1), EXPLORER_COPY_NOT_DONE);
    EXPECT_EQ(explorer_guard_depth(), 0);
}

// A function copied into another namespace is a function of its own there, named by its new
// symbol; a move expunges the source; a namespace is copied with its members; a class cannot be
// renamed; a rename within one namespace shares the value under the new name.
TEST_F(ExplorerEngine, CopyMoveAndRename) {
    ASSERT_TRUE(ideharness_run({u"⎕FX 'r←f w' 'r←w+k'", u"k←10 ⋄ n←⎕NS '' ⋄ n.k←100",
                                u"s←⎕NS '' ⋄ s.v←'in s' ⋄ s.g←{⍵×2}", u"⎕FIX ':Class C' ':EndClass'"})
                    .errors.empty());
    EXPECT_EQ(explorer_copy_object(u"#.f", u"#.n.f", 0, 0, 1), EXPLORER_COPY_DONE);
    EXPECT_EQ(shown({u"f 1", u"n.f 1"}), "11\n101\n");
    EXPECT_EQ(shown({u"⎕FX 'r←f w' 'r←w-k'", u"n.f 1"}), "f\n101\n");  // independent of the source
    EXPECT_EQ(explorer_copy_object(u"#.f", u"#.s.f", 0, 1, 1), EXPLORER_COPY_DONE);
    EXPECT_EQ(shown({u"⌊⎕NC 'f' 's.f'"}), "0 3\n");
    EXPECT_EQ(explorer_copy_object(u"#.s", u"#.t", 0, 0, 1), EXPLORER_COPY_DONE);
    EXPECT_EQ(shown({u"t.v", u"t.g 4", u"⎕NC 't.f'", u"s.v←'changed' ⋄ t.v"}), "in s\n8\n3\nin s\n");
    EXPECT_EQ(shown({u"⍕t"}), "#.t\n");
    EXPECT_EQ(explorer_copy_object(u"#.C", u"#.n.C", 0, 0, 1), EXPLORER_COPY_DONE);
    EXPECT_EQ(qw_last_box.text, u"Cannot rename object. OO objects cannot be renamed.");
    EXPECT_EQ(qw_last_box.caption, u"Rename Error");
    EXPECT_EQ(shown({u"⎕NC 'n.C'"}), "0\n");
    EXPECT_EQ(explorer_copy_object(u"#.k", u"#.kk", 0, 1, 1), EXPLORER_COPY_DONE);
    EXPECT_EQ(shown({u"kk", u"⎕NC 'k'"}), "10\n0\n");
    EXPECT_EQ(explorer_guard_depth(), 0);
}

// GUI objects go only where their class may live: a Button is refused under a Timer; a plain
// namespace goes anywhere.
TEST_F(ExplorerEngine, GuiObjectsKeepTheirParentRules) {
    guitest_objects_begin();
    ASSERT_TRUE(ideharness_run({u"'frm' ⎕WC 'Form' ⋄ 'frm.btn' ⎕WC 'Button'", u"'tm' ⎕WC 'Timer'",
                                u"p←⎕NS '' ⋄ p.v←1"})
                    .errors.empty());
    EXPECT_EQ(gui_can_contain(u"#.tm", u"#.frm.btn"), 0);
    EXPECT_EQ(gui_can_contain(u"#.frm", u"#.frm.btn"), 1);
    EXPECT_EQ(gui_can_contain(u"#.tm", u"#.p"), 1);
    EXPECT_EQ(explorer_copy_object(u"#.frm.btn", u"#.tm.btn", 0, 0, 1), EXPLORER_COPY_NOT_DONE);
    EXPECT_EQ(qw_last_box.text,
              u"Cannot copy/move #.frm.btn into #.tm.btn.\r\n\r\nAn object of this type cannot be placed into this parent");
    EXPECT_EQ(qw_last_box.caption, u"Copy Error");
    EXPECT_EQ(explorer_copy_object(u"#.p", u"#.tm.p", 0, 0, 1), EXPLORER_COPY_DONE);
    EXPECT_EQ(shown({u"tm.p.v"}), "1\n");
    guitest_objects_end();
}

// Moving three functions onto a namespace that holds the second and the third: the first moves,
// CONFIRM asks about the second; "replace all" moves the third without asking, "stop" leaves
// both where they were.
TEST_F(ExplorerEngine, BatchAsksBeforeReplacing) {
    const std::vector<std::u16string> make = {u"⎕FX 'r←f1' 'r←1' ⋄ ⎕FX 'r←f2' 'r←2' ⋄ ⎕FX 'r←f3' 'r←3'",
                                              u"n←⎕NS '' ⋄ n.f2←'old2' ⋄ n.f3←'old3'"};
    const char16_t names[] = u"#.f1\0#.f2\0#.f3\0";
    ASSERT_TRUE(ideharness_run(make).errors.empty());
    expl_answer({CONFIRM_REPLACE_ALL});
    EXPECT_EQ(explorer_copy_names(names, u"#.n", 1, 1), 1);
    EXPECT_EQ(expl_dialogs_shown, 1);
    EXPECT_EQ(shown({u"⌊⎕NC 'f1' 'f2' 'f3'", u"n.f1,n.f2,n.f3"}), "0 0 0\n1 2 3\n");

    ASSERT_TRUE(ideharness_run({u"⎕EX 'n'"}).errors.empty());
    ASSERT_TRUE(ideharness_run(make).errors.empty());
    expl_answer({CONFIRM_STOP});  // the stop ends the batch as an error does
    EXPECT_EQ(explorer_copy_names(names, u"#.n", 1, 1), 0);
    EXPECT_EQ(expl_dialogs_shown, 1);
    EXPECT_EQ(shown({u"⌊⎕NC 'f1' 'f2' 'f3'", u"n.f1", u"n.f2,n.f3"}), "0 3 3\n1\nold2old3\n");

    // Skipping one object goes on with the next, which is asked about in turn.
    ASSERT_TRUE(ideharness_run({u"⎕EX 'n'"}).errors.empty());
    ASSERT_TRUE(ideharness_run(make).errors.empty());
    expl_answer({CONFIRM_SKIP, CONFIRM_REPLACE});
    EXPECT_EQ(explorer_copy_names(names, u"#.n", 0, 1), 1);
    EXPECT_EQ(expl_dialogs_shown, 2);
    EXPECT_EQ(shown({u"n.f2", u"n.f3"}), "old2\n3\n");
}

// A target open in an edit window: replacing it closes that window.
TEST_F(ExplorerEngine, ReplacingAnEditedTargetClosesItsWindow) {
    ASSERT_TRUE(ideharness_run({u"a←1 ⋄ b←2"}).errors.empty());
    int id = wintest_open(WINDOW_KIND_EDITOR, 0);
    harness_symbol(u"b")[2] |= (Word)id << 16;
    EXPECT_EQ(ideharness_ids().size(), 2u);
    EXPECT_EQ(explorer_copy_object(u"#.a", u"#.b", 0, 0, 1), EXPLORER_COPY_DONE);
    EXPECT_EQ(ideharness_ids(), (std::vector<int>{0}));
    EXPECT_EQ(harness_symbol(u"b")[2] & SYMF_EDIT, 0u);
    EXPECT_EQ(shown({u"b"}), "1\n");
}

// A WS FULL in the middle of a copy leaves the source in place, restores the replaced target's
// value, class and window id and says so in the explorer's box.
struct ExplorerSmallWs : ExplorerEngine {
    void SetUp() override { begin(16 << 20); }
};
TEST_F(ExplorerSmallWs, WsFullRestoresTheTarget) {
    // s's copy holds a copy of its vector of 200000 references to a space inside it: more than
    // the workspace has left.
    ASSERT_TRUE(ideharness_run({u"s←⎕NS '' ⋄ s.inner←⎕NS '' ⋄ s.refs←200000⍴s.inner", u"t←'old t'",
                                u"fill←(⌊(⎕WA-1E6)÷8)⍴0.5"})
                    .errors.empty());
    int id = wintest_open(WINDOW_KIND_EDITOR, 0);
    harness_symbol(u"t")[2] |= (Word)id << 16;
    EXPECT_EQ(explorer_copy_object(u"#.s", u"#.t", 0, 1, 1), EXPLORER_COPY_ERROR);
    EXPECT_EQ(qw_last_box.text, EXPLORER_WS_FULL_TEXT);
    EXPECT_EQ(qw_last_box.caption, u"Navigate Error");
    EXPECT_EQ((harness_symbol(u"t")[2] & SYMF_EDIT) >> 16, (Word)id);
    EXPECT_EQ(ideharness_ids().size(), 2u);  // its window stays open
    EXPECT_EQ(shown({u"⎕EX 'fill'", u"t", u"⍴s.refs"}), "old t\n200000\n");
    EXPECT_EQ(explorer_guard_depth(), 0);
}

// Copy and Move of the selected items ask for the namespace; an answer that is no namespace is
// refused, a relative answer is taken under #.
TEST_F(ExplorerEngine, CopySelectedAsksForTheNamespace) {
    ASSERT_TRUE(ideharness_run({u"a←1 ⋄ b←2 ⋄ n←⎕NS ''"}).errors.empty());
    fill({u"a", u"b"});
    select(0);
    select(1);
    expl_answer({IDOK}, u"nowhere");
    EXPECT_EQ(explorer_copy_selected(list, 0, 1), -1);
    EXPECT_EQ(qw_last_box.text, u"The object #.nowhere either does not exist or is not a namespace");
    EXPECT_EQ(qw_last_box.caption, u"Get Namespace");
    expl_answer({IDOK}, u"n");
    EXPECT_EQ(explorer_copy_selected(list, 1, 1), 1);
    EXPECT_EQ(shown({u"n.a,n.b", u"(⎕NC 'a'),⎕NC 'b'"}), "1 2\n0 0\n");
    expl_answer({IDCANCEL}, u"n");
    EXPECT_EQ(explorer_copy_selected(list, 0, 1), 0);
}

// ---- The object list ----

TEST_F(ExplorerEngine, ColumnsAndTheirSavedLayout) {
    objlist_insert_columns(list, u"Test\\List");
    const char16_t *titles[] = {u"Name", u"Message", u"Location", u"Type", u"Description", u"Size", u"Modified on", u"Modified by"};
    const int widths[] = {120, 0, 120, 100, 120, 75, 150, 100};
    for (int c = 0; c < OBJLIST_COLUMNS; c++) {
        char16_t t[64] = {};
        QwLvColumn col{};
        col.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
        col.text = t;
        col.text_max = 64;
        ASSERT_TRUE(qw_send(list, LVM_GETCOLUMNW, (uint64_t)c, (int64_t)(intptr_t)&col));
        EXPECT_EQ(std::u16string(t), titles[c]);
        EXPECT_EQ(col.cx, widths[c]);
        EXPECT_EQ(col.fmt & 3, c == 5 ? LVCFMT_RIGHT : LVCFMT_LEFT);
        EXPECT_EQ(objlist_column_of_sort_id(objlist_sort_id_of_column(c)), c);
    }
    EXPECT_EQ(objlist_sort_id_of_column(8), -1);
    EXPECT_EQ(objlist_column_of_sort_id(513), -1);
    // Saved and read back.
    qw_send(list, LVM_SETCOLUMNWIDTH, 3, 33);
    int32_t order[OBJLIST_COLUMNS] = {7, 6, 5, 4, 3, 2, 1, 0};
    qw_send(list, LVM_SETCOLUMNORDERARRAY, OBJLIST_COLUMNS, (int64_t)(intptr_t)order);
    objlist_save_columns(list, u"Test\\List");
    QwHwnd again = qw_create_window(0, u"SysListView32", u"", WS_CHILD | LVS_REPORT, 0, 0, 9, 9, container, 2, 0);
    objlist_insert_columns(again, u"Test\\List");
    EXPECT_EQ(qw_send(again, LVM_GETCOLUMNWIDTH, 3, 0), 33);
    int32_t got[OBJLIST_COLUMNS] = {};
    qw_send(again, LVM_GETCOLUMNORDERARRAY, OBJLIST_COLUMNS, (int64_t)(intptr_t)got);
    EXPECT_EQ(std::vector<int32_t>(got, got + 8), std::vector<int32_t>(order, order + 8));
    // A stored value of the wrong length is passed over.
    config_write_string(u"Test\\Short\\ColumnsWidths", u"ab");
    QwHwnd third = qw_create_window(0, u"SysListView32", u"", WS_CHILD | LVS_REPORT, 0, 0, 9, 9, container, 3, 0);
    objlist_insert_columns(third, u"Test\\Short");
    EXPECT_EQ(qw_send(third, LVM_GETCOLUMNWIDTH, 3, 0), 100);
    // A preview handler shows neither Message nor Location and reads no layout.
    app_preview = 1;
    QwHwnd preview = qw_create_window(0, u"SysListView32", u"", WS_CHILD | LVS_REPORT, 0, 0, 9, 9, container, 4, 0);
    objlist_insert_columns(preview, u"Test\\List");
    app_preview = 0;
    EXPECT_EQ(qw_send(preview, LVM_GETCOLUMNWIDTH, 1, 0), 0);
    EXPECT_EQ(qw_send(preview, LVM_GETCOLUMNWIDTH, 2, 0), 0);
    EXPECT_EQ(qw_send(preview, LVM_GETCOLUMNWIDTH, 3, 0), 100);
}

TEST_F(ExplorerEngine, ViewModesAndTheirSetting) {
    struct Case {
        const char16_t *stored;
        int command;
    } cases[] = {{u"smallicons", OBJLIST_VIEW_SMALL}, {u"LargeIcons", OBJLIST_VIEW_LARGE},
                 {u"REPORTVIEW", OBJLIST_VIEW_REPORT}, {u"Tiles", OBJLIST_VIEW_LIST}};
    for (const Case &c : cases) {
        config_write_string(u"Test\\View\\ListMode", c.stored);
        EXPECT_EQ(objlist_load_mode(u"Test\\View", OBJLIST_VIEW_LIST), c.command);
    }
    objlist_save_mode(u"Test\\View", OBJLIST_VIEW_SMALL);
    EXPECT_EQ(objlist_load_mode(u"Test\\View", OBJLIST_VIEW_LIST), OBJLIST_VIEW_SMALL);
    objlist_save_mode(u"Test\\View", 999);  // no view: nothing written
    EXPECT_EQ(objlist_load_mode(u"Test\\View", OBJLIST_VIEW_LIST), OBJLIST_VIEW_SMALL);
    app_runtime = 1;  // a quiet runtime stores no option
    objlist_save_mode(u"Test\\View", OBJLIST_VIEW_LARGE);
    app_runtime = 0;
    EXPECT_EQ(objlist_load_mode(u"Test\\View", OBJLIST_VIEW_LIST), OBJLIST_VIEW_SMALL);
    objlist_set_view(list, OBJLIST_VIEW_LIST, 0);
    EXPECT_EQ(qw_get_window_long(list, GWL_STYLE) & LVS_TYPEMASK, LVS_LIST);
    objlist_set_view(list, 42, 0);
    EXPECT_EQ(qw_get_window_long(list, GWL_STYLE) & LVS_TYPEMASK, LVS_ICON);
}

// Sorting: by name ignoring case (ab, abc, ABD) or not (ABD first); by size numerically, equal
// keys keeping their places; descending reverses; the header arrow follows.
TEST_F(ExplorerEngine, SortingAndTheArrow) {
    objlist_insert_columns(list, u"Test\\Sort");
    ASSERT_TRUE(ideharness_run({u"abc←⍳10 ⋄ ABD←⍳1000 ⋄ ab←⍳10 ⋄ z←⍳100000"}).errors.empty());
    fill({u"ABD", u"abc", u"z", u"ab"});
    objlist_sort_and_mark(list, OBJLIST_SORT_NAME, OBJLIST_GUARDED);
    EXPECT_EQ(labels(), (std::vector<std::u16string>{u"ab", u"abc", u"ABD", u"z"}));
    objlist_sort(list, OBJLIST_SORT_NAME, OBJLIST_CASE);
    EXPECT_EQ(labels(), (std::vector<std::u16string>{u"ABD", u"ab", u"abc", u"z"}));
    objlist_sort(list, OBJLIST_SORT_NAME, OBJLIST_DESCENDING);
    EXPECT_EQ(labels(), (std::vector<std::u16string>{u"z", u"ABD", u"abc", u"ab"}));
    // abc and ab have the same size: they keep their relative places.
    objlist_sort_and_mark(list, OBJLIST_SORT_SIZE, OBJLIST_GUARDED);
    EXPECT_EQ(labels(), (std::vector<std::u16string>{u"abc", u"ab", u"ABD", u"z"}));
    QwLvColumn col{};
    col.mask = LVCF_FMT;
    qw_send(list, LVM_GETCOLUMNW, 5, (int64_t)(intptr_t)&col);
    EXPECT_TRUE(col.fmt & HDF_SORTUP);
    objlist_sort_and_mark(list, OBJLIST_SORT_SIZE, OBJLIST_GUARDED | OBJLIST_DESCENDING);
    EXPECT_EQ(labels(), (std::vector<std::u16string>{u"z", u"ABD", u"abc", u"ab"}));
    qw_send(list, LVM_GETCOLUMNW, 5, (int64_t)(intptr_t)&col);
    EXPECT_TRUE(col.fmt & HDF_SORTDOWN);
    qw_send(list, LVM_GETCOLUMNW, 0, (int64_t)(intptr_t)&col);
    EXPECT_FALSE(col.fmt & (HDF_SORTUP | HDF_SORTDOWN));
    // Insertion positions: m in z, n, a sorted descending by name goes at 2; a new size equal to
    // existing ones goes after them.
    ASSERT_TRUE(ideharness_run({u"n←1 ⋄ a←1 ⋄ m←1 ⋄ ac←⍳10"}).errors.empty());
    fill({u"z", u"n", u"a"});
    EXPECT_EQ(objlist_insert_pos_text(list, 0, u"#.m", OBJLIST_DESCENDING), 2);
    EXPECT_EQ(objlist_insert_pos_text(list, 0, u"#.zz", OBJLIST_DESCENDING), 0);
    fill({u"abc", u"ab", u"ABD"});
    objlist_sort(list, OBJLIST_SORT_SIZE, 0);
    int64_t key = 0;
    EXPECT_EQ(objlist_insert_pos_key(list, objlist_key_size, u"#.ac", 0, &key), 2);
    EXPECT_EQ(key, (int64_t)explorer_value_bytes(u"#.abc"));
}

// Cells: every column of a function; a name that went shows only its label; Modified on and by
// come from the saved stamp.
TEST_F(ExplorerEngine, CellsOfTheColumns) {
    objlist_insert_columns(list, u"Test\\Cells");
    ASSERT_TRUE(ideharness_run({u"⎕FX 'r←foo' 'r←1'", u"s←(1 0 0)(2021 3 4 5 6 7 0) 0 'kim' ⋄ s (1159⌶) 'foo'", u"gone←1"})
                    .errors.empty());
    fill({u"foo", u"gone"});
    EXPECT_EQ(text(0, 0), u"foo");
    EXPECT_EQ(text(0, 1), u"");
    EXPECT_EQ(text(0, 2), u"#");
    EXPECT_EQ(text(0, 3), u"Function");
    EXPECT_NE(text(0, 5).find(u"KB"), std::u16string::npos);
    EXPECT_NE(text(0, 6).find(u"2021"), std::u16string::npos) << std::string(text(0, 6).begin(), text(0, 6).end());
    EXPECT_EQ(text(0, 7), u"kim");
    ASSERT_TRUE(ideharness_run({u"⎕EX 'gone'"}).errors.empty());
    EXPECT_EQ(text(1, 0), u"gone");
    for (int c = 1; c < OBJLIST_COLUMNS; c++) EXPECT_EQ(text(1, c), u"") << c;
    QwLvItem it{};
    it.mask = LVIF_IMAGE;
    it.item = 0;
    char16_t none[4];
    it.text = none;
    objlist_fill_cell(container, &it, u"#.foo", 1);
    EXPECT_EQ(it.image, EXPLORER_IMAGE_FUNCTION);
}

// The selected names: full names each ended by a NUL and one NUL more, the length counting both;
// nothing selected gives null; the yield runs every 32 names in each pass.
TEST_F(ExplorerEngine, SelectedNames) {
    std::u16string make = u"";
    std::vector<std::u16string> leaves;
    for (int i = 0; i < 70; i++) {
        leaves.push_back(u"v" + std::u16string(1, (char16_t)(u'A' + i / 26)) + std::u16string(1, (char16_t)(u'a' + i % 26)));
        make += leaves.back() + u"←1 ⋄ ";
    }
    make += u"w←1";
    ASSERT_TRUE(ideharness_run({make}).errors.empty());
    fill(leaves);
    int32_t length = -1;
    EXPECT_EQ(objlist_selected_names(list, &length), nullptr);
    select(1);
    select(3);
    char16_t *names = objlist_selected_names(list, &length);
    ASSERT_NE(names, nullptr);
    EXPECT_EQ(std::u16string(names, (size_t)length), std::u16string(u"#.vAb\0#.vAd\0\0", 13));
    EXPECT_EQ(length, 13);
    free(names);
    static int yields;
    yields = 0;
    objlist_yield_hook = [] { yields++; };
    objlist_select_all(list, 1);
    EXPECT_EQ(objlist_selected_count(list), 70);
    names = objlist_selected_names(list, &length);
    objlist_yield_hook = nullptr;
    EXPECT_EQ(yields, 4);  // 2 in each pass of 70
    EXPECT_EQ(length, 70 * 6 + 1);
    free(names);
    EXPECT_EQ(explorer_wait_cursor_count(), 0);
    objlist_invert_selection(list);
    EXPECT_EQ(objlist_selected_count(list), 0);
    select(2);
    objlist_invert_selection(list);
    EXPECT_EQ(objlist_selected_count(list), 69);
    EXPECT_EQ(objlist_selected_bytes(list, 1), 69 * explorer_value_bytes(u"#.vAa"));
    // Selecting by class: the functions only.
    ASSERT_TRUE(ideharness_run({u"⎕FX 'r←fn' 'r←1'"}).errors.empty());
    fill({u"vAa", u"fn", u"w"});
    objlist_select_all(list, 0);
    objlist_for_each_item(list, objlist_select_if_class, (1 << 3) | (1 << 4));
    EXPECT_EQ(objlist_selected_count(list), 1);
    EXPECT_EQ(qw_send(list, LVM_GETNEXTITEM, (uint64_t)-1, LVNI_SELECTED), 1);
}

// The Columns submenu: the columns in report view, Message unchecked while hidden; "(none)" in
// icon view. Toggling a hidden column shows it at 120.
TEST_F(ExplorerEngine, ColumnsMenu) {
    objlist_insert_columns(list, u"Test\\Menu");
    QwMenu menu = qw_create_menu();
    qw_append_menu(menu, MF_STRING, 1, u"stale");
    objlist_columns_menu(list, menu, 600);
    ASSERT_EQ(qw_get_menu_item_count(menu), OBJLIST_COLUMNS);
    char16_t t[64];
    qw_get_menu_string(menu, 601, t, 64, MF_BYCOMMAND);
    EXPECT_EQ(std::u16string(t), u"Message");
    EXPECT_EQ(qw_get_menu_state(menu, 601, MF_BYCOMMAND) & MF_CHECKED, 0u);
    EXPECT_EQ(qw_get_menu_state(menu, 600, MF_BYCOMMAND) & MF_CHECKED, MF_CHECKED);
    objlist_toggle_column(list, 1);
    EXPECT_EQ(qw_send(list, LVM_GETCOLUMNWIDTH, 1, 0), 120);
    objlist_toggle_column(list, 1);
    EXPECT_EQ(qw_send(list, LVM_GETCOLUMNWIDTH, 1, 0), 0);
    objlist_set_view(list, OBJLIST_VIEW_LARGE, 0);
    objlist_columns_menu(list, menu, 600);
    ASSERT_EQ(qw_get_menu_item_count(menu), 1);
    qw_get_menu_string(menu, 0, t, 64, MF_BYPOSITION);
    EXPECT_EQ(std::u16string(t), u"(none)");
    qw_destroy_menu(menu);
}

// ---- Find Objects ----

namespace {

struct SearchSeen {
    std::vector<std::u16string> found;
    std::vector<std::u16string> errors;
    int entered = 0, left = 0;
    int cancel_after = -1;
};
SearchSeen expl_seen;
ObjSearchRequest *expl_request;

void expl_found(Word *symbol, int64_t, const char16_t *message) {
    if (message) expl_seen.errors.push_back(sym_name_u16(symbol) + u": " + message);
    else expl_seen.found.push_back(sym_name_u16(symbol));
    if (expl_seen.cancel_after >= 0 && (int)expl_seen.found.size() >= expl_seen.cancel_after) expl_request->cancel = 1;
}
int expl_enter(int entering, int64_t) {
    (entering ? expl_seen.entered : expl_seen.left)++;
    return 1;
}

// A request for every variable, function, operator and namespace, reported to expl_seen.
ObjSearchRequest expl_request_all() {
    ObjSearchRequest r;
    r.class_mask = (1 << 2) | (1 << 3) | (1 << 4) | (1 << 9) | (1 << 15);
    r.found = expl_found;
    r.enter = expl_enter;
    return r;
}

// Runs the request afresh: the seen names sorted, the marks cleared afterwards.
int expl_search(ObjSearchRequest &r) {
    expl_seen = SearchSeen{expl_seen.found, {}, 0, 0, expl_seen.cancel_after};
    expl_seen.found.clear();
    expl_request = &r;
    int st = objsearch_run(&r);
    objsearch_clear_marks();
    std::sort(expl_seen.found.begin(), expl_seen.found.end());
    return st;
}

}  // namespace

TEST_F(ExplorerEngine, SearchByNameDateAndText) {
    ASSERT_TRUE(ideharness_run({u"⎕FX 'r←foo' 'r←''needle in foo''' ⋄ foobar←2 3⍴'abcdefneedle'",
                                u"⎕FX 'r←other' 'r←1' ⋄ m←2 6⍴'haystaneedle'",
                                u"s←(1 0 0)(2021 3 4 5 6 7 0) 0 'kim' ⋄ s (1159⌶) 'foo' ⋄ ⎕EX 's'"})
                    .errors.empty());
    ObjSearchRequest r = expl_request_all();
    r.name_pattern = U"foo";
    EXPECT_EQ(expl_search(r), 0);
    EXPECT_EQ(expl_seen.found, (std::vector<std::u16string>{u"foo"}));
    r.name_pattern = U"";
    EXPECT_EQ(expl_search(r), 0);
    EXPECT_EQ(expl_seen.found, (std::vector<std::u16string>{u"foo", u"foobar", u"m", u"other"}));
    EXPECT_EQ(expl_seen.entered, 1);  // the root alone: no namespace below it
    // A date range with a negative end makes no date test; one that holds no saved time finds
    // no function, and no variable either.
    r.date_from = 0;
    r.date_to = -1;
    EXPECT_EQ(expl_search(r), 0);
    EXPECT_EQ(expl_seen.found.size(), 4u);
    r.date_to = 100;
    EXPECT_EQ(expl_search(r), 0);
    EXPECT_TRUE(expl_seen.found.empty());
    r.date_from = 1609459200;  // the year 2021
    r.date_to = 1640995200;
    EXPECT_EQ(expl_search(r), 0);
    EXPECT_EQ(expl_seen.found, (std::vector<std::u16string>{u"foo"}));
    r.date_from = r.date_to = -1;
    r.user_pattern = U"KIM";
    EXPECT_EQ(expl_search(r), 0);
    EXPECT_EQ(expl_seen.found, (std::vector<std::u16string>{u"foo"}));
    r.user_pattern = U"";
    // A text pattern in function lines only (bit 3), never in a variable; without bit 3 a
    // variable whose matrix holds the word in its second row matches too.
    r.text_pattern = U"needle";
    r.options = OBJSEARCH_SOURCE_LINES | OBJSEARCH_WHOLE;
    EXPECT_EQ(expl_search(r), 0);
    EXPECT_EQ(expl_seen.found, (std::vector<std::u16string>{u"foo"}));
    r.options = 0;
    EXPECT_EQ(expl_search(r), 0);
    EXPECT_EQ(expl_seen.found, (std::vector<std::u16string>{u"foo", u"m"}));
    r.options = OBJSEARCH_REGEX;
    r.text_pattern = U"ne+dle";
    EXPECT_EQ(expl_search(r), 0);
    EXPECT_EQ(expl_seen.found, (std::vector<std::u16string>{u"foo", u"m"}));
    // Sizes: the range swapped when max is below min.
    r.text_pattern = U"";
    r.options = 0;
    r.size_min = 1 << 30;
    r.size_max = 1;
    EXPECT_EQ(expl_search(r), 0);
    EXPECT_EQ(expl_seen.found.size(), 4u);
}

TEST_F(ExplorerEngine, SearchWalksEachSpaceOnceAndStops) {
    ASSERT_TRUE(ideharness_run({u"a←⎕NS '' ⋄ a.x←1 ⋄ b←a ⋄ c←⎕NS '' ⋄ c.y←2"}).errors.empty());
    ObjSearchRequest r = expl_request_all();
    EXPECT_EQ(expl_search(r), 0);
    // a is reported under both its names, and walked once: x is found once.
    EXPECT_EQ(expl_seen.found, (std::vector<std::u16string>{u"a", u"b", u"c", u"x", u"y"}));
    EXPECT_EQ(expl_seen.entered, 4);  // #, a (once walked, twice entered), c
    EXPECT_EQ(expl_seen.entered, expl_seen.left + 1);
    EXPECT_FALSE(ws_ptr(ws_ptr(harness_symbol(u"a")[SYM_VALUE])[NSREF_TARGET])[NS_FLAGS] & OBJSEARCH_VISITED);
    // A start inside the tree; one that is no namespace.
    r.start = U"#.c";
    EXPECT_EQ(expl_search(r), 0);
    EXPECT_EQ(expl_seen.found, (std::vector<std::u16string>{u"y"}));
    r.start = U"#.missing";
    EXPECT_EQ(expl_search(r), OBJSEARCH_NO_SPACE);
    r.start = U"";
    // A pattern that does not compile answers the compiler's code before any walk.
    r.text_pattern = U"(";
    r.options = OBJSEARCH_REGEX;
    EXPECT_EQ(expl_search(r), SEARCH_BAD_PATTERN);
    EXPECT_EQ(expl_seen.entered, 0);
    r.text_pattern = U"";
    r.options = 0;
    // The cancel flag stops the walk.
    expl_seen.cancel_after = 2;
    EXPECT_EQ(expl_search(r), 0);
    EXPECT_EQ(expl_seen.found.size(), 2u);
    expl_seen.cancel_after = -1;
    r.cancel = 0;
    // ⎕SE first with bit 4.
    sysvar_make_value(SVN_SE);  // the harness's clear workspace has no session space
    ASSERT_TRUE(ideharness_run({u"⎕SE.inse←1"}).errors.empty());
    r.options = OBJSEARCH_SESSION_FIRST;
    EXPECT_EQ(expl_search(r), 0);
    EXPECT_NE(std::find(expl_seen.found.begin(), expl_seen.found.end(), u"inse"), expl_seen.found.end());
    ASSERT_TRUE(ideharness_run({u"⎕EX '⎕SE.inse'"}).errors.empty());
}
