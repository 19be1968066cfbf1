// The workspace explorer's engine: the guard over localised names, the copy engine with its
// dialogs, the object list view and the Find Objects search. Objects are made by APL lines,
// dialogs answered by the test's driver, the list read from qwin's list-view model; a container
// window of the test's own answers the list's name requests as the explorer's containers do.
#include <gtest/gtest.h>

#include "gui/dialogs/metaview.h"
#include "memory/pockutil.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "app.h"
#include "com/tlib/tlib.h"
#include "com/tlib/tlibview.h"
#include "comreg.h"
#include "controls/pictures/reslibrary.h"
#include "gui/create/create.h"
#include "gui/guiobj.h"
#include "host/system/help.h"
#include "host/com/guid.h"
#include "host/com/typelib.h"
#include "host/system/registry.h"
#include "controls/editsub.h"
#include "controls/pictures/resources.h"
#include "config.h"
#include "editor/wintable.h"
#include "err.h"
#include "configsandbox.h"
#include "guitest.h"
#include "gui/windows/winprops.h"
#include "ide/traceform/formopen.h"
#include "harness.h"
#include "host/controls/comctl.h"
#include "host/window/dialogbox.h"
#include "host/window/dialogs.h"
#include "host/window/qwin_test.h"
#include "ide/explorer/explcmds.h"
#include "ide/explorer/explframe.h"
#include "ide/dpi.h"
#include "host/system/resource.h"
#include "host/window/msgloop.h"
#include "testpaths.h"
#include "host/system/filemap.h"
#include "ide/explorer/objdrag.h"
#include "ide/explorer/explcopy.h"
#include "ide/explorer/explguard.h"
#include "ide/explorer/objlist.h"
#include "ide/explorer/objsearch.h"
#include "memory/textsearch.h"
#include "names/ns.h"
#include "ide/explorer/treehelpers.h"
#include "ide/explorer/wsprovider.h"
#include "ide/explorer/wstree.h"
#include "ide/explorer/wsview.h"
#include "host/draw/font.h"
#include "host/draw/icon.h"
#include "host/window/cursor.h"
#include "host/window/input.h"
#include "host/window/keyboard.h"
#include "host/controls/toolbar.h"
#include "host/window/popupmenu.h"
#include "ide/idecommand.h"
#include "ide/idefonts.h"
#include "ide/traceform.h"
#include "editor/editrec.h"
#include "session/keycmds.h"
#include "session/keytable.h"
#include "ideharness.h"
#include "names/symtab.h"
#include "resstub.h"
#include "syserr.h"
#include "sysfns/sysvar.h"
#include "wintabletest.h"
#include "testfiles.h"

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
            qw_send(qw_get_window(h, GW_CHILD), LVM_GETITEMTEXTW, (uint64_t)r->item, (int64_t)(intptr_t)&it);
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

// ---- The item commands ----

std::vector<std::u16string> expl_shown_spaces;
void expl_show_space(const char16_t *path) { expl_shown_spaces.push_back(path); }

// Delete asks first: No deletes nothing and still counts as done, Yes expunges the selected
// names; with nothing selected there is nothing to ask.
TEST_F(ExplorerEngine, DeleteAsksThenExpunges) {
    ASSERT_TRUE(ideharness_run({u"a←1 ⋄ b←2 ⋄ c←3"}).errors.empty());
    fill({u"a", u"b", u"c"});
    EXPECT_EQ(explorer_delete_selected(list, 1), 0);
    select(0);
    select(2);
    qwt_answer(IDNO);
    EXPECT_EQ(explorer_delete_selected(list, 1), 1);
    EXPECT_EQ(qw_last_box.text, u"Are you sure you want to delete these items");
    EXPECT_EQ(qw_last_box.caption, u"Delete Items");
    EXPECT_EQ(shown({u"⎕NC 3 1⍴'abc'"}), "2 2 2\n");
    qwt_answer(IDYES);
    EXPECT_EQ(explorer_delete_selected(list, 1), 1);
    EXPECT_EQ(shown({u"⎕NC 3 1⍴'abc'"}), "0 2 0\n");
}

// [ObjDelete] of the session deletes the selection of the explorer's list (child 405 of the
// frame's container), after the same question.
TEST_F(ExplorerEngine, ObjDeleteDeletesTheListSelection) {
    ASSERT_TRUE(ideharness_run({u"a←1 ⋄ b←2"}).errors.empty());
    QwHwnd frame = qw_create_window(0, u"STATIC", u"", WS_POPUP, 0, 0, 400, 300, 0, 0, 0);
    container = qw_create_window(0, u"ExplTestContainer", u"", WS_CHILD, 0, 0, 400, 300, frame, WSVIEW_CONTAINER_ID, 0);
    list = qw_create_window(0, u"SysListView32", u"", WS_CHILD | LVS_REPORT, 0, 0, 400, 300, container, WSVIEW_LIST_ID,
                            0);
    fill({u"a", u"b"});
    select(1);
    ide_command(0, 16402, 1);  // no explorer: nothing happens
    EXPECT_EQ(shown({u"⎕NC 2 1⍴'ab'"}), "2 2\n");
    jwm_explorer_hwnd = (int32_t)(uint64_t)frame;
    qwt_answer(IDYES);
    ide_command(0, 16402, 1);
    jwm_explorer_hwnd = 0;
    EXPECT_EQ(qw_last_box.caption, u"Delete Items");
    EXPECT_EQ(shown({u"⎕NC 2 1⍴'ab'"}), "2 0\n");
    qw_destroy_window(frame);
}

// New Namespace p.q makes p and p.q under the list's namespace; an existing p.q is replaced only
// after CONFIRM; a variable met on the way is asked about too, and Yes replaces it by a
// namespace holding the new one.
TEST_F(ExplorerEngine, NewNamespaceMakesEachComponent) {
    ASSERT_TRUE(ideharness_run({u"x←42"}).errors.empty());
    expl_answer({IDOK}, u"p.q");
    EXPECT_EQ(explorer_new_namespace(list), 1);
    EXPECT_EQ(shown({u"⎕NC 'p' 'p.q'"}), "9.1 9.1\n");
    ASSERT_TRUE(ideharness_run({u"p.q.v←1"}).errors.empty());
    expl_answer({IDOK, CONFIRM_STOP}, u"p.q");
    EXPECT_EQ(explorer_new_namespace(list), 0);
    EXPECT_EQ(expl_dialogs_shown, 2) << "CONFIRM asked";
    EXPECT_EQ(shown({u"p.q.v"}), "1\n");
    expl_answer({IDOK, CONFIRM_STOP}, u"x.y");
    EXPECT_EQ(explorer_new_namespace(list), 0);
    EXPECT_EQ(shown({u"x"}), "42\n") << "the variable is kept";
    expl_answer({IDOK, CONFIRM_REPLACE}, u"x.y");
    EXPECT_EQ(explorer_new_namespace(list), 1);
    EXPECT_EQ(shown({u"⎕NC 'x' 'x.y'"}), "9.1 9.1\n");
}

// Go to: "#" and a relative namespace are shown in the tree (relative to the list's namespace);
// anything else is refused with its box.
TEST_F(ExplorerEngine, GoToShowsANamespace) {
    ASSERT_TRUE(ideharness_run({u"n←⎕NS '' ⋄ v←1"}).errors.empty());
    expl_shown_spaces.clear();
    explorer_show_namespace = expl_show_space;
    expl_answer({IDOK}, u"#");
    EXPECT_EQ(explorer_go_to_dialog(list, 0), 1);
    expl_answer({IDOK}, u"n");
    EXPECT_EQ(explorer_go_to_dialog(list, 0), 1);
    EXPECT_EQ(expl_shown_spaces, (std::vector<std::u16string>{u"#", u"#.n"}));
    expl_answer({IDOK}, u"v");
    EXPECT_EQ(explorer_go_to_dialog(list, 0), 0);
    EXPECT_EQ(qw_last_box.text, u"The object #.v either does not exist or is not a namespace");
    explorer_show_namespace = nullptr;
}

// Open: a variable opens an editor (not in pane mode), a namespace is shown in the tree, a name
// gone since the list was filled gets its box. Edit opens one editor per selected name.
TEST_F(ExplorerEngine, OpenAndEdit) {
    ASSERT_TRUE(ideharness_run({u"v←1 2 3 ⋄ n←⎕NS '' ⋄ g←1 ⋄ f←{⍵}"}).errors.empty());
    fill({u"v", u"n", u"g", u"f"});
    expl_shown_spaces.clear();
    explorer_show_namespace = expl_show_space;
    select(0);
    size_t windows = ideharness_ids().size();
    EXPECT_EQ(explorer_open_item(list, 0, 1), 0) << "pane mode";
    EXPECT_EQ(ideharness_ids().size(), windows);
    EXPECT_EQ(explorer_open_item(list, 0, 0), 1);
    EXPECT_EQ(ideharness_ids().size(), windows + 1);
    select(0, false);
    select(1);
    EXPECT_EQ(explorer_open_item(list, 0, 0), 1);
    EXPECT_EQ(expl_shown_spaces, (std::vector<std::u16string>{u"#.n"}));
    select(1, false);
    select(2);
    ASSERT_TRUE(ideharness_run({u"⎕EX'g'"}).errors.empty());
    EXPECT_EQ(explorer_open_item(list, 0, 0), 0);
    EXPECT_EQ(qw_last_box.text, u"The object #.g does not exist.");
    EXPECT_EQ(qw_last_box.caption, EXPLORER_NAVIGATE_TITLE);
    select(3);
    windows = ideharness_ids().size();
    EXPECT_EQ(explorer_edit_selected(list, 1), 1);
    EXPECT_EQ(ideharness_ids().size(), windows + 1) << "g is gone: only f";
    explorer_show_namespace = nullptr;
}

// Rename after label editing moves the object to the new name; an invalid name keeps it. A drop
// of two names on the list asks a name for each copy; Cancel ends the loop.
TEST_F(ExplorerEngine, RenameAndCopyUnderANewName) {
    ASSERT_TRUE(ideharness_run({u"a←1 ⋄ b←2"}).errors.empty());
    fill({u"a", u"b"});
    std::u16string bad = u"1x", good = u"z";
    QwLvItem edit{};
    edit.item = 0;
    edit.text = bad.data();
    EXPECT_EQ(explorer_rename_item(list, &edit, 1), 0);
    EXPECT_EQ(qw_last_box.text, u"1x is not a valid symbol name");
    edit.text = good.data();
    EXPECT_EQ(explorer_rename_item(list, &edit, 1), EXPLORER_COPY_DONE);
    EXPECT_EQ(shown({u"(⎕NC 'a'),z"}), "0 1\n");
    expl_answer({IDOK, IDCANCEL}, u"b2");
    EXPECT_EQ(explorer_copy_dialog(list, u"#.b\0#.z\0"), 1);
    EXPECT_EQ(expl_dialogs_shown, 2);
    EXPECT_EQ(shown({u"b2,(⎕NC 'z2'),z"}), "2 0 1\n");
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
    // An instance's members are found through its class levels.
    ASSERT_TRUE(ideharness_run({u"⎕FIX ':Class Base' '∇r←basefn' ':Access Public' 'r←1' '∇' ':EndClass'",
                                u"⎕FIX ':Class Kid : Base' '∇r←kidfn' ':Access Public' 'r←2' '∇' ':EndClass' ⋄ kid←⎕NEW Kid"})
                    .errors.empty());
    r.options = 0;
    r.start = U"#.kid";
    r.class_mask = 0xFFFF;
    EXPECT_EQ(expl_search(r), 0);
    EXPECT_NE(std::find(expl_seen.found.begin(), expl_seen.found.end(), u"kidfn"), expl_seen.found.end());
    EXPECT_NE(std::find(expl_seen.found.begin(), expl_seen.found.end(), u"basefn"), expl_seen.found.end());
}

// ---- The tree container, its providers and the list container ----

namespace {

// A provider of types 300-399 of the tests' own, recording its calls.
struct ProbeSeen {
    int selects = 0, leaves = 0, expands = 0;
    int leave_answer = 1;
};
ProbeSeen probe_seen;
void probe_select(QwHwnd, QwTreeItem, ExplorerView *) { probe_seen.selects++; }
int probe_leave(QwHwnd, QwTreeItem, QwTreeItem, ExplorerView *) {
    probe_seen.leaves++;
    return probe_seen.leave_answer;
}
int probe_expand(QwHwnd, QwTreeItem) {
    probe_seen.expands++;
    return 1;
}
char16_t probe_separator(QwHwnd, QwTreeItem) { return u'/'; }
TreeProvider probe_provider() {
    TreeProvider p{};
    p.first_type = 300;
    p.last_type = 399;
    p.separator = probe_separator;
    p.select = probe_select;
    p.leave = probe_leave;
    p.expand = probe_expand;
    return p;
}

// The explorer frame of the tests: commands go to the list container, as the frame forwards them
// to the provider of the selected item.
std::vector<int64_t> frame_commands;
int64_t expl_frame_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    if (msg == WM_INITMENUPOPUP) frame_commands.push_back(-1);
    if (msg == WM_COMMAND) {
        frame_commands.push_back((int64_t)(wp & 0xFFFF));
        if (QwHwnd c = qw_get_dlg_item(h, WSVIEW_CONTAINER_ID)) return qw_send(c, WM_COMMAND, wp, lp);
        return 0;
    }
    return qw_def_window_proc(h, msg, wp, lp);
}

std::u16string caption_seen;
void expl_caption(ExplorerView *, const char16_t *path, const char16_t *suffix) {
    caption_seen = path ? std::u16string(path) + suffix : u"";
}

}  // namespace

struct ExplorerTree : ExplorerEngine {
    ExplorerView view;
    QwHwnd frame = 0, tree = 0, control = 0;
    void SetUp() override {
        begin();
        wsview_settings() = WsViewSettings{};
        QwClassInfo info{u"ExplTestFrame", expl_frame_proc, 0, 0};
        if (!qw_class_exists(info.name)) qw_register_class(&info);
        frame = qw_create_window(0, u"ExplTestFrame", u"", WS_POPUP, 0, 0, 600, 400, 0, 0, 0);
        view = ExplorerView{};
        view.frame = frame;
        view.caption = expl_caption;
        frame_commands.clear();
        probe_seen = ProbeSeen{};
    }
    void TearDown() override {
        if (frame) qw_destroy_window(frame);
        for (QwFileMapping m : mappings) qw_close_file_mapping(m);
        explorer_preview_hook = nullptr;
        explorer_preview_busy_hook = nullptr;
        ExplorerEngine::TearDown();
    }
    // The tree with the workspace provider registered (pane mode when asked).
    void make_tree(uint32_t flags = 0) {
        view.flags = flags;
        tree = wstree_create(frame, &view, 2);
        ASSERT_NE(tree, 0u);
        control = wstree_ctx(tree)->control;
        wstree_add_provider(tree, &WsProvider, nullptr, &view);
    }
    std::vector<std::u16string> children(QwTreeItem parent) {
        std::vector<std::u16string> out;
        QwTreeItem c = parent ? (QwTreeItem)qw_send(control, TVM_GETNEXTITEM, TVGN_CHILD, (int64_t)parent)
                              : (QwTreeItem)qw_send(control, TVM_GETNEXTITEM, TVGN_ROOT, 0);
        for (; c; c = (QwTreeItem)qw_send(control, TVM_GETNEXTITEM, TVGN_NEXT, (int64_t)c))
            out.push_back(treeview_item_text(control, c));
        return out;
    }
    bool expanded(QwTreeItem item) {
        QwTvItem it{};
        it.mask = TVIF_STATE | TVIF_HANDLE;
        it.item = item;
        it.state_mask = TVIS_EXPANDED;
        qw_send(control, TVM_GETITEMW, 0, (int64_t)(intptr_t)&it);
        return it.state & TVIS_EXPANDED;
    }
    // The tree shown at the frame's left (300 by 300) over the workspace the APL line makes, with
    // no code running and # expanded; with select, # selected (its names in the list).
    void show_workspace_tree(const char16_t *line, bool select) {
        make_tree();
        ASSERT_TRUE(ideharness_run({line}).errors.empty());
        explorer_busy_hook = [] { return false; };
        qw_show_window(frame, SW_SHOWNORMAL);
        qw_move_window(tree, 0, 0, 300, 300, true);
        qw_show_window(tree, SW_SHOWNORMAL);
        if (select) qw_send(control, TVM_SELECTITEM, TVGN_CARET, (int64_t)item(u"#"));
        expand(item(u"#"));
    }
    // The bytes in a new page-file mapping, as windows hand blocks to each other; its handle,
    // closed at the end of the test.
    std::vector<QwFileMapping> mappings;
    int64_t shared(const void *bytes, size_t n) {
        QwFileMapping m = qw_create_file_mapping(QW_PAGE_FILE, PAGE_READWRITE, 0, (uint32_t)n, nullptr);
        void *v = qw_map_view_of_file(m, FILE_MAP_WRITE, 0, 0, n);
        memcpy(v, bytes, n);
        qw_unmap_view_of_file(v);
        mappings.push_back(m);
        return m;
    }
    int64_t shared(const std::vector<uint8_t> &bytes) { return shared(bytes.data(), bytes.size()); }
    QwTreeItem item(const char16_t *path) { return treeview_find_path(control, path); }
    void expand(QwTreeItem i) { qw_send(control, TVM_EXPAND, TVE_EXPAND, (int64_t)i); }
    QwHwnd list() { return wsview_list_of(&view); }
    // A screen point on the item's row (the rows are painted in order from the top); y 0 when
    // it is not shown.
    QwPoint row_point(const char16_t *path) {
        QwTvHitTestInfo hit{};
        QwPoint at{};
        for (int y = 1; y < 200 && !at.y; y++) {
            hit.pt = QwPoint{30, y};
            if ((QwTreeItem)qw_send(control, TVM_HITTEST, 0, (int64_t)(intptr_t)&hit) == item(path)) at = QwPoint{30, y};
        }
        if (at.y) qw_client_to_screen(control, &at);
        return at;
    }
    std::vector<std::u16string> list_labels() {
        std::vector<std::u16string> out;
        QwHwnd l = list();
        int n = (int)qw_send(l, LVM_GETITEMCOUNT, 0, 0);
        for (int i = 0; i < n; i++) {
            char16_t buf[256] = {};
            QwLvItem it{};
            it.text = buf;
            it.text_max = 256;
            qw_send(l, LVM_GETITEMTEXTW, (uint64_t)i, (int64_t)(intptr_t)&it);
            out.push_back(buf);
        }
        return out;
    }
};

namespace {
RecoveryPoint tree_sys_point;
int tree_fault(const std::function<void()> &body) {
    sys_error_hook = [](int code) { err_jump(&tree_sys_point, code * 10 + errno); };
    int code = err_try(&tree_sys_point, [&] { body(); });
    sys_error_hook = nullptr;
    return code;
}
}  // namespace

// Provider faults: an overlapping range (errno 1), an item no provider serves (2), a payload of
// another size (3).
TEST_F(ExplorerTree, ProviderFaults) {
    make_tree();
    TreeProvider p = probe_provider();
    p.first_type = 200;
    EXPECT_EQ(tree_fault([&] { wstree_add_provider(tree, &p, nullptr, &view); }), 7501);
    QwTvInsert ins{};
    ins.parent = TVI_ROOT;
    ins.after = TVI_LAST;
    ins.item.mask = TVIF_TEXT;
    char16_t label[] = u"odd";
    ins.item.text = label;
    QwTreeItem odd = treeview_set_child(control, &ins, 5000, nullptr, 0);
    EXPECT_EQ(tree_fault([&] { wstree_provider_of(tree, odd); }), 7502);
    uint32_t payload = 7;
    EXPECT_EQ(tree_fault([&] { treeview_set_child(control, &ins, 5000, &payload, 4); }), 7503);
    EXPECT_TRUE(wstree_has_provider(control, 255));
    EXPECT_FALSE(wstree_has_provider(control, 300));
}

// Roots: "#" first and "⎕SE" last; in pane mode "#" alone.
TEST_F(ExplorerTree, RootsAndGroups) {
    sysvar_make_value(SVN_SE);
    make_tree();
    EXPECT_EQ(children(0), (std::vector<std::u16string>{u"#", u"\u2395SE"}));
    ASSERT_TRUE(ideharness_run({u"a←⎕NS '' ⋄ a.v←1 ⋄ a.⎕FX 'r←f' 'r←1' ⋄ a.in←⎕NS '' ⋄ b←⎕NS '' ⋄ b.c←⎕NS ''"})
                    .errors.empty());
    expand(item(u"#"));
    EXPECT_EQ(children(item(u"#")), (std::vector<std::u16string>{u"a", u"b"}));
    expand(item(u"#.a"));
    EXPECT_EQ(children(item(u"#.a")), (std::vector<std::u16string>{u"[Fns/Ops]", u"[Vars]", u"in"}));
    expand(item(u"#.b"));
    EXPECT_EQ(children(item(u"#.b")), (std::vector<std::u16string>{u"c"}));
    EXPECT_TRUE(symbol_has_children(harness_symbol(u"a")));
    ASSERT_TRUE(ideharness_run({u"e←⎕NS ''"}).errors.empty());
    EXPECT_FALSE(symbol_has_children(harness_symbol(u"e")));
    // Item paths skip the group labels; the root text comes first.
    QwTreeItem fns = treeview_find_child(control, item(u"#.a"), u"[Fns/Ops]");
    expand(fns);
    EXPECT_EQ(children(fns), (std::vector<std::u16string>{u"f"}));
    EXPECT_EQ(std::u16string(wstree_item_path(control, treeview_find_child(control, fns, u"f"))), u"#.a.f");
    wstree_set_root_text(tree, u"ws");
    EXPECT_EQ(std::u16string(wstree_item_path(control, item(u"#.a"))), u"ws.#.a");
    wstree_set_root_text(tree, nullptr);
    qw_destroy_window(tree);
    make_tree(EXPLORER_PANE);
    EXPECT_EQ(children(0), (std::vector<std::u16string>{u"#"}));
}

// Lookups by label, paths opened one component at a time, and the path that would not fit.
TEST_F(ExplorerTree, FindAndOpenPaths) {
    sysvar_make_value(SVN_SE);
    make_tree();
    EXPECT_EQ(treeview_find_child(control, TVI_ROOT, u"\u2395se"), item(u"\u2395SE"));
    ASSERT_TRUE(ideharness_run({u"a←⎕NS '' ⋄ a.b←⎕NS '' ⋄ Foo←⎕NS ''"}).errors.empty());
    QwTreeItem b = treeview_open_path(control, u"#.a.b");
    ASSERT_NE(b, 0u);
    EXPECT_TRUE(expanded(item(u"#")));
    EXPECT_TRUE(expanded(item(u"#.a")));
    EXPECT_FALSE(expanded(b));
    EXPECT_EQ(treeview_find_child(control, item(u"#"), u"foo"), 0u);
    qw_send(control, TVM_EXPAND, TVE_COLLAPSE, (int64_t)item(u"#"));
    EXPECT_EQ(children(item(u"#")), std::vector<std::u16string>{});  // a collapse resets the children
    EXPECT_EQ(treeview_open_path(control, u"#.x"), 0u);
    EXPECT_TRUE(expanded(item(u"#")));
    QwTreeItem went = wstree_go_to(tree, u"#.a.b");
    EXPECT_EQ(went, item(u"#.a.b"));
    EXPECT_EQ((QwTreeItem)qw_send(control, TVM_GETNEXTITEM, TVGN_CARET, 0), item(u"#.a.b"));
    // A path past 1023 characters is no path at all.
    std::u16string deep = u"#";
    std::u16string make = u"n←⎕NS ''";
    ASSERT_TRUE(ideharness_run({u"p" + std::u16string(250, u'x') + u"←⎕NS ''"}).errors.empty());
    std::u16string leaf = u"p" + std::u16string(250, u'x');
    ASSERT_TRUE(ideharness_run({leaf + u"." + leaf + u"←⎕NS '' ⋄ " + leaf + u"." + leaf + u"." + leaf + u"←⎕NS ''",
                                leaf + u"." + leaf + u"." + leaf + u"." + leaf + u"←⎕NS ''",
                                leaf + u"." + leaf + u"." + leaf + u"." + leaf + u"." + leaf + u"←⎕NS ''"})
                    .errors.empty());
    std::u16string p3 = u"#." + leaf + u"." + leaf + u"." + leaf;
    qw_send(control, TVM_EXPAND, TVE_COLLAPSE, (int64_t)item(u"#"));  // refilled when opened again
    QwTreeItem i3 = treeview_open_path(control, p3.c_str());
    ASSERT_NE(i3, 0u);
    EXPECT_EQ(std::u16string(wstree_item_path(control, i3)), p3);
    expand(i3);
    QwTreeItem i4 = treeview_find_child(control, i3, leaf.c_str());
    ASSERT_NE(i4, 0u);
    EXPECT_EQ(std::u16string(wstree_item_path(control, i4)).size(), 1009u);  // fits
    expand(i4);
    QwTreeItem i5 = treeview_find_child(control, i4, leaf.c_str());
    ASSERT_NE(i5, 0u);
    EXPECT_EQ(std::u16string(wstree_item_path(control, i5)), u"");  // would pass 1023
}

// Expand All to the depth limit: 2 expands # alone (its children shown, none expanded), an empty
// value means 48, 0 expands nothing.
TEST_F(ExplorerTree, ExpandAllKeepsToTheDepthLimit) {
    make_tree();
    ASSERT_TRUE(ideharness_run({u"a←⎕NS '' ⋄ a.b←⎕NS '' ⋄ a.b.c←⎕NS '' ⋄ d←⎕NS ''"}).errors.empty());
    struct Case {
        const char *limit;
        bool root, a, ab;
    } cases[] = {{"2", true, false, false}, {"", true, true, true}, {"0", false, false, false}};
    for (const Case &c : cases) {
        setenv("EXPLORER_DEPTH_LIMIT", c.limit, 1);
        wstree_depth_limit(true);
        qw_send(control, TVM_EXPAND, TVE_COLLAPSE, (int64_t)item(u"#"));
        qw_send(control, TVM_SELECTITEM, TVGN_CARET, (int64_t)item(u"#"));
        wstree_expand_all(&view);
        EXPECT_EQ(expanded(item(u"#")), c.root) << c.limit;
        if (c.root) {
            EXPECT_EQ(children(item(u"#")), (std::vector<std::u16string>{u"a", u"d"}));
            EXPECT_EQ(expanded(item(u"#.a")), c.a) << c.limit;
        }
        if (c.a) {
            EXPECT_EQ(expanded(item(u"#.a.b")), c.ab) << c.limit;
        }
    }
    unsetenv("EXPLORER_DEPTH_LIMIT");
    wstree_depth_limit(true);
    EXPECT_EQ(wstree_depth_limit(), 48);
    EXPECT_EQ(explorer_wait_cursor_count(), 0);
}

// Selection changes: while items are being deleted they reach no provider; a leave that refuses
// keeps the new item's select from running.
TEST_F(ExplorerTree, SelectionReachesProviders) {
    make_tree();
    TreeProvider p = probe_provider();
    wstree_add_provider(tree, &p, nullptr, &view);
    QwTvInsert ins{};
    ins.parent = TVI_ROOT;
    ins.after = TVI_LAST;
    ins.item.mask = TVIF_TEXT;
    char16_t one[] = u"one", two[] = u"two";
    ins.item.text = one;
    QwTreeItem i1 = treeview_set_child(control, &ins, 300, nullptr, 0);
    ins.item.text = two;
    QwTreeItem i2 = treeview_set_child(control, &ins, 301, nullptr, 0);
    qw_send(control, TVM_SELECTITEM, TVGN_CARET, (int64_t)i1);
    EXPECT_EQ(probe_seen.selects, 1);
    wstree_ctx(tree)->deleting++;
    qw_send(control, TVM_SELECTITEM, TVGN_CARET, (int64_t)i2);
    wstree_ctx(tree)->deleting--;
    EXPECT_EQ(probe_seen.selects, 1);
    probe_seen.leave_answer = 0;
    qw_send(control, TVM_SELECTITEM, TVGN_CARET, (int64_t)i1);
    EXPECT_EQ(probe_seen.leaves, 2);
    EXPECT_EQ(probe_seen.selects, 1);
    EXPECT_EQ(std::u16string(wstree_item_path(control, i2)), u"two");
}

// The small helpers: the wait cursor, the tips, the keys, the class images, the pin list.
TEST_F(ExplorerTree, Helpers) {
    explorer_wait_cursor_raise();
    explorer_wait_cursor_raise();
    explorer_wait_cursor_lower();
    explorer_wait_cursor_lower();
    explorer_wait_cursor_lower();
    EXPECT_EQ(explorer_wait_cursor_count(), 0);
    EXPECT_EQ(qw_get_cursor(), qw_load_cursor(IDC_ARROW));
    char16_t tip[256];
    EXPECT_EQ(std::u16string(explorer_tooltip_text(504, tip)), u"Details");
    EXPECT_EQ(std::u16string(explorer_tooltip_text(999, tip)), u"");
    // Keys: each command reaches the container (here the frame, which records them).
    struct Key {
        int32_t vk;
        int32_t modifier;
        int64_t command;
    } keys[] = {{VK_F1 + 1, 0, 18}, {VK_RETURN, VK_MENU, 21}, {'G', VK_CONTROL, 26}, {VK_BACK, 0, 22},
                {VK_DELETE, 0, 12}, {VK_F1 + 4, 0, 10}, {'A', VK_CONTROL, 31}, {VK_F1 + 2, 0, 20}};
    for (const Key &k : keys) {
        frame_commands.clear();
        if (k.modifier) qwt_set_key_state(k.modifier, (int16_t)0x8000);
        EXPECT_TRUE(explorer_on_key(frame, k.vk));
        if (k.modifier) qwt_set_key_state(k.modifier, 0);
        EXPECT_EQ(frame_commands, (std::vector<int64_t>{k.command})) << k.vk;
    }
    EXPECT_FALSE(explorer_on_key(frame, 'Q'));
    // The key bound to EP closes the container's parent.
    kbd_set_configured_key(SK_EP, VK_ESCAPE, 0);
    QwHwnd child = qw_create_window(0, u"ExplTestFrame", u"", WS_CHILD, 0, 0, 9, 9, frame, 9, 0);
    EXPECT_TRUE(explorer_on_key(child, VK_ESCAPE));
    kbd_reset_bindings();
    EXPECT_FALSE(qw_is_window(frame));
    frame = 0;
    // Class images.
    guitest_objects_begin();
    ASSERT_TRUE(ideharness_run({u"v←1 ⋄ ⎕FX 'r←f' 'r←1' ⋄ ⎕FX 'r←(g op) w' 'r←w' ⋄ n←⎕NS '' ⋄ 'fm' ⎕WC 'Form'",
                                u"⎕FIX ':Class K' ':EndClass' ⋄ i←⎕NEW K"})
                    .errors.empty());
    struct Image {
        const char16_t *name;
        int image;
    } images[] = {{u"v", 1}, {u"f", 2}, {u"op", 3}, {u"n", 4}, {u"fm", 5}, {u"i", 12}};
    for (const Image &im : images) EXPECT_EQ(explorer_image_index(harness_symbol(im.name)), im.image) << (char)im.name[0];
    EXPECT_EQ(explorer_image_index(nullptr), 0);
    guitest_objects_end();
    // A pinned value survives a compaction; unpinning lets it go; unpinning twice changes nothing.
    ASSERT_TRUE(ideharness_run({u"big←⍳1000"}).errors.empty());
    explorer_pin_value(77, harness_symbol(u"big")[SYM_VALUE]);
    ASSERT_TRUE(ideharness_run({u"⎕EX 'big'", u"2002⌶0"}).errors.empty());
    Word pinned = explorer_pinned_value(77);
    ASSERT_NE(pinned, 0);
    EXPECT_EQ(ws_array_count(ws_ptr(pinned)), 1000);
    explorer_unpin_value(77);
    EXPECT_EQ(explorer_pinned_value(77), 0);
    explorer_unpin_value(77);
    explorer_unpin_value(78);
}

// Drops on the tree: onto a namespace item the names move (Ctrl: copy); outside any item nothing
// happens; while code runs the drop is refused.
TEST_F(ExplorerTree, DropsOnNamespaceItems) {
    make_tree();
    ASSERT_TRUE(ideharness_run({u"a←1 ⋄ b←2 ⋄ n←⎕NS ''"}).errors.empty());
    qw_show_window(frame, SW_SHOWNORMAL);
    qw_move_window(tree, 0, 0, 300, 300, true);
    qw_show_window(tree, SW_SHOWNORMAL);
    expand(item(u"#"));
    QwPoint at = row_point(u"#.n");
    ASSERT_NE(at.y, 0);
    std::vector<uint8_t> block(sizeof(DropBlock) + 64, 0);
    DropBlock *d = reinterpret_cast<DropBlock *>(block.data());
    d->names_offset = 20;
    d->scope = 1;
    d->x = at.x;
    d->y = at.y;
    const char16_t names[] = u"#.a\0#.b\0";
    memcpy(block.data() + sizeof(DropBlock), names, sizeof names);
    // Dragging over the tree moves the drop highlight to the item under the cursor.
    DragOverBlock over{0, 0, 1, at.x, at.y};
    EXPECT_EQ(qw_send(tree, WSM_DRAGOVER, (uint64_t)control, shared(&over, sizeof over)), 1);
    EXPECT_EQ(wstree_drop_highlighted(), item(u"#.n"));
    explorer_busy_hook = [] { return false; };
    EXPECT_EQ(qw_send(tree, WSM_DROP, 0, shared(block)), 1);
    EXPECT_EQ(wstree_drop_highlighted(), 0u);
    EXPECT_EQ(shown({u"n.a,n.b", u"(⎕NC 'a'),⎕NC 'b'"}), "1 2\n0 0\n");
    const char16_t back[] = u"#.n.a\0\0";
    memcpy(block.data() + sizeof(DropBlock), back, sizeof back);
    d->keys = DROP_KEY_COPY;
    expand(item(u"#"));
    d->x = d->y = -500;  // outside any item
    EXPECT_EQ(qw_send(tree, WSM_DROP, 0, shared(block)), 0);
    explorer_busy_hook = [] { return true; };
    d->x = at.x;
    d->y = at.y;
    EXPECT_EQ(qw_send(tree, WSM_DROP, 0, shared(block)), 0);
    EXPECT_EQ(qw_last_box.text, u"Cannot drop objects when running code or printing.");
    EXPECT_EQ(qw_last_box.caption, u"Navigate Error");
    explorer_busy_hook = nullptr;
    EXPECT_EQ(qw_send(tree, WSM_IS_DROP_TARGET, 0, 0), 1);
}

// Dragging names out of the list: moves over the tree reach it (its drop highlight follows), the
// drop hands the selected names to the tree, which moves them into the namespace under the point
// (copies them with the copy flag); no window under the point: nothing.
TEST_F(ExplorerTree, DraggingNamesFromTheListToTheTree) {
    show_workspace_tree(u"a←1 ⋄ b←2 ⋄ n←⎕NS ''", true);
    QwHwnd l = list();
    ASSERT_EQ(list_labels(), (std::vector<std::u16string>{u"a", u"b", u"n"}));
    QwLvItem st{};
    st.state = st.state_mask = LVIS_SELECTED;
    qw_send(l, LVM_SETITEMSTATE, 0, (int64_t)(intptr_t)&st);
    qw_send(l, LVM_SETITEMSTATE, 1, (int64_t)(intptr_t)&st);
    QwPoint at = row_point(u"#.n");
    ASSERT_NE(at.y, 0);
    EXPECT_EQ(explorer_drop_target(control), tree);
    EXPECT_EQ(drag_key_flags(true), DROP_KEY_COPY);
    EXPECT_EQ(explorer_drag_over(at, 1), 1);
    EXPECT_EQ(wstree_drop_highlighted(), item(u"#.n"));
    QwLvItem off{};
    off.state_mask = LVIS_SELECTED;
    qw_send(l, LVM_SETITEMSTATE, 1, (int64_t)(intptr_t)&off);
    EXPECT_EQ(explorer_send_drop(control, l, drag_key_flags(true), at, 1), 1);
    EXPECT_EQ(shown({u"n.a", u"a"}), "1\n1\n") << "copied";
    l = list();
    qw_send(l, LVM_SETITEMSTATE, (uint64_t)-1, (int64_t)(intptr_t)&off);
    qw_send(l, LVM_SETITEMSTATE, 1, (int64_t)(intptr_t)&st);
    EXPECT_EQ(list_labels()[1], u"b");
    EXPECT_EQ(explorer_send_drop(control, l, 0, at, 1), 1);
    EXPECT_EQ(shown({u"n.b", u"⎕NC 'b'"}), "2\n0\n") << "moved";
    EXPECT_EQ(explorer_send_drop(0, l, 0, at, 1), 0);
    explorer_busy_hook = nullptr;
}

namespace {
// What the tree's window saw of a drag: each WSM_DRAGOVER's block size and the cursor shown, and
// the drop's block (its bytes, and the mappings alive while it was sent).
struct DragSeen {
    std::vector<size_t> over_sizes;
    std::vector<std::u16string> cursors;
    std::vector<uint8_t> drop;
    size_t live_at_drop = 0;
    QwWndProc previous = nullptr;
    int64_t menu_answer = 0;
    uint32_t menu_default = 0;
} drag_seen;
int64_t drag_spy_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    if (msg == WSM_DRAGOVER || msg == WSM_DROP) {
        const void *v = qw_map_view_of_file((QwFileMapping)lp, FILE_MAP_READ, 0, 0, 0);
        size_t n = v ? qw_view_size(v) : 0;
        if (msg == WSM_DRAGOVER) {
            drag_seen.over_sizes.push_back(n);
            const char16_t *name = qw_cursor_name(qw_get_cursor());
            drag_seen.cursors.push_back(name ? name : u"");
        } else {
            drag_seen.drop.assign((const uint8_t *)v, (const uint8_t *)v + n);
            drag_seen.live_at_drop = qw_file_mapping_live();
        }
        if (v) qw_unmap_view_of_file(v);
    }
    return qw_call_window_proc(drag_seen.previous, h, msg, wp, lp);
}
int64_t drag_menu_driver(QwMenu m, QwHwnd) {
    drag_seen.menu_default = qw_get_menu_default_item(m, false);
    return drag_seen.menu_answer;
}
}  // namespace

// Dragging items out of the list with the mouse. The user's press, move and release on an item
// move it into the namespace under the release in the tree; each move over the tree tells it with
// a 20-byte block, the drop hands it a 40-byte head and the names, and the blocks are gone
// afterwards. Then drags from the list by table: Ctrl copies (the copy cursor), several items show
// the multiple cursors, a right drag asks the drag menu (Move the default; Cancel changes nothing),
// a move within the list only moves the icon, a copy within it asks for the new name.
TEST_F(ExplorerTree, DraggingItemsWithTheMouse) {
    show_workspace_tree(u"a←1 ⋄ b←2 ⋄ c←3 ⋄ d←4 ⋄ e←5 ⋄ n←⎕NS ''", true);
    QwHwnd l = list();
    ASSERT_NE(l, 0u);
    QwHwnd container = qw_get_parent(l);
    qw_move_window(container, 300, 0, 300, 300, true);
    qw_show_window(container, SW_SHOWNORMAL);
    drag_seen = DragSeen{};
    drag_seen.previous = (QwWndProc)qw_set_window_long(tree, GWL_WNDPROC, (int64_t)drag_spy_proc);
    int64_t list_proc = qw_get_window_long(l, GWL_WNDPROC);
    // A point on the list's item (client), and the tree's row of #.n in the list's coordinates.
    auto on_item = [&](int i) {
        QwPoint p{0, 0};
        qw_send(l, LVM_GETITEMPOSITION, (uint64_t)i, (int64_t)(intptr_t)&p);
        return QwPoint{p.x + 6, p.y + 4};
    };
    auto in_list = [&](QwPoint screen) {
        qw_screen_to_client(l, &screen);
        return screen;
    };
    QwPoint n_row = row_point(u"#.n");
    ASSERT_NE(n_row.y, 0);
    ASSERT_EQ(list_labels(), (std::vector<std::u16string>{u"a", u"b", u"c", u"d", u"e", u"n"}));
    ASSERT_EQ(resource_open(TEST_QUORVA_EXE), RES_BOUND);  // the drag menu is the library's
    QwPoint from = on_item(0), to = in_list(n_row);
    ASSERT_TRUE(qw_input_mouse(l, WM_LBUTTONDOWN, MK_LBUTTON, from.x, from.y));
    ASSERT_TRUE(qw_input_mouse(l, WM_MOUSEMOVE, MK_LBUTTON, from.x + 12, from.y + 12));
    ASSERT_TRUE(qw_input_mouse(l, WM_MOUSEMOVE, MK_LBUTTON, to.x, to.y));
    ASSERT_TRUE(qw_input_mouse(l, WM_LBUTTONUP, 0, to.x, to.y));
    qwt_pump();
    EXPECT_EQ(shown({u"n.a", u"⎕NC 'a'"}), "1\n0\n") << "moved into n";
    ASSERT_FALSE(drag_seen.over_sizes.empty());
    EXPECT_EQ(drag_seen.over_sizes.back(), 20u);
    EXPECT_EQ(drag_seen.cursors.back(), u"Arrow") << "one item moved: no cursor of its own";
    ASSERT_EQ(drag_seen.drop.size(), 40u + 2 * 5);
    const uint32_t *head = reinterpret_cast<const uint32_t *>(drag_seen.drop.data());
    EXPECT_EQ(head[0], 20u);
    EXPECT_EQ(head[1], 0u) << "no keys";
    EXPECT_EQ(head[2], 1u) << "global scope";
    EXPECT_EQ((int32_t)head[3], n_row.x);
    EXPECT_EQ((int32_t)head[4], n_row.y);
    EXPECT_EQ(std::count(drag_seen.drop.begin() + 20, drag_seen.drop.begin() + 40, 0), 20);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t *>(drag_seen.drop.data() + 40), 5), std::u16string(u"#.a\0\0", 5));
    EXPECT_GE(drag_seen.live_at_drop, 1u);
    EXPECT_EQ(qw_file_mapping_live(), 0u) << "the blocks live only while sent";
    EXPECT_EQ(qw_get_capture(), 0u);
    EXPECT_EQ(qw_get_window_long(l, GWL_WNDPROC), list_proc);

    qwt_menu_driver = drag_menu_driver;
    struct Case {
        std::vector<int> items;  // selected, the first dragged
        bool ctrl, right;
        int64_t menu;             // the right drag's choice
        bool onto_list;           // dropped on the list itself (else on #.n)
        const char16_t *check;    // APL lines, and what they show after the drop
        const char *shows;
        const char16_t *cursor;   // at the last move, or null when not over the tree
        uint32_t keys;            // the drop block's key flags (none sent: ~0)
    };
    const Case cases[] = {
        {{0}, true, false, 0, false, u"n.b,⎕NC 'b'", "2 2\n", u"Copy", DROP_KEY_COPY},
        {{1, 2}, true, false, 0, false, u"n.c,n.d,⎕NC 'c'", "3 4 2\n", u"ExMultiC", DROP_KEY_COPY},
        {{1, 2}, false, true, OBJDRAG_CANCEL, false, u"(⎕NC 'c'),⎕NC 'd'", "2 2\n", u"ExMulti", ~0u},
        {{0}, false, true, 0, false, u"⎕NC 'b'", "2\n", u"Arrow", ~0u},
        {{3}, false, true, OBJDRAG_COPY, false, u"n.e,⎕NC 'e'", "5 2\n", u"Arrow", DROP_KEY_COPY},
        {{0}, false, false, 0, true, u"(⎕NC 'b'),⎕NC 'c'", "2 2\n", nullptr, ~0u},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        qw_send(control, TVM_SELECTITEM, TVGN_CARET, (int64_t)item(u"#.n"));
        qw_send(control, TVM_SELECTITEM, TVGN_CARET, (int64_t)item(u"#"));
        l = list();
        qw_move_window(qw_get_parent(l), 300, 0, 300, 300, true);
        ASSERT_EQ(list_labels(), (std::vector<std::u16string>{u"b", u"c", u"d", u"e", u"n"}));
        QwLvItem st{};
        st.state_mask = LVIS_SELECTED;
        qw_send(l, LVM_SETITEMSTATE, (uint64_t)-1, (int64_t)(intptr_t)&st);
        st.state = LVIS_SELECTED;
        for (int i : c.items) qw_send(l, LVM_SETITEMSTATE, (uint64_t)i, (int64_t)(intptr_t)&st);
        drag_seen.drop.clear();
        drag_seen.cursors.clear();
        drag_seen.menu_answer = c.menu;
        drag_seen.menu_default = 0;
        if (c.onto_list)  // icons have places of their own in the icon views
            qw_set_window_long(l, GWL_STYLE, (qw_get_window_long(l, GWL_STYLE) & ~(int64_t)LVS_TYPEMASK) | LVS_SMALLICON);
        QwPoint press = on_item(c.items[0]), before = {0, 0};
        qw_send(l, LVM_GETITEMPOSITION, (uint64_t)c.items[0], (int64_t)(intptr_t)&before);
        QwPoint drop = c.onto_list ? QwPoint{press.x + 40, press.y + 70} : in_list(n_row);
        QwPoint screen = press;
        qw_client_to_screen(l, &screen);
        qw_set_cursor_pos(screen.x, screen.y);
        if (c.ctrl) qwt_set_key_state(VK_CONTROL, (int16_t)0x8000);
        qw_post(l, WM_MOUSEMOVE, 0, (int64_t)((uint32_t)(uint16_t)drop.x | (uint32_t)(uint16_t)drop.y << 16));
        qw_post(l, c.right ? WM_RBUTTONUP : WM_LBUTTONUP, 0, (int64_t)((uint32_t)(uint16_t)drop.x | (uint32_t)(uint16_t)drop.y << 16));
        objlist_drag(l, c.items[0], c.right, 1);
        qwt_set_key_state(VK_CONTROL, 0);
        EXPECT_EQ(shown({c.check}), c.shows);
        if (c.cursor) {
            ASSERT_FALSE(drag_seen.cursors.empty());
            EXPECT_EQ(drag_seen.cursors.back(), c.cursor);
        }
        if (c.right) {
            EXPECT_EQ(drag_seen.menu_default, (uint32_t)OBJDRAG_MOVE);
        }
        if (c.keys == ~0u) {
            EXPECT_TRUE(drag_seen.drop.empty());
        } else {
            ASSERT_FALSE(drag_seen.drop.empty());
            EXPECT_EQ(reinterpret_cast<const uint32_t *>(drag_seen.drop.data())[1], c.keys);
        }
        if (c.onto_list) {
            QwPoint after{0, 0};
            qw_send(l, LVM_GETITEMPOSITION, (uint64_t)c.items[0], (int64_t)(intptr_t)&after);
            EXPECT_EQ(after.x, before.x + 40);
            EXPECT_EQ(after.y, before.y + 70);
        }
        EXPECT_EQ(qw_get_capture(), 0u);
        EXPECT_EQ(qw_file_mapping_live(), 0u);
    }
    // A copy onto the list itself goes by the new name asked for.
    qw_send(control, TVM_SELECTITEM, TVGN_CARET, (int64_t)item(u"#.n"));
    qw_send(control, TVM_SELECTITEM, TVGN_CARET, (int64_t)item(u"#"));
    l = list();
    qw_move_window(qw_get_parent(l), 300, 0, 300, 300, true);
    QwLvItem st{};
    st.state = st.state_mask = LVIS_SELECTED;
    qw_send(l, LVM_SETITEMSTATE, 0, (int64_t)(intptr_t)&st);
    QwPoint press = on_item(0), screen = press;
    qw_client_to_screen(l, &screen);
    qw_set_cursor_pos(screen.x, screen.y);
    qwt_set_key_state(VK_CONTROL, (int16_t)0x8000);
    qw_post(l, WM_LBUTTONUP, 0, (int64_t)((uint32_t)(press.x + 30) | (uint32_t)press.y << 16));
    expl_answer({IDOK}, u"b9");
    objlist_drag(l, 0, false, 1);
    qwt_set_key_state(VK_CONTROL, 0);
    EXPECT_EQ(expl_dialogs_shown, 1);
    EXPECT_EQ(shown({u"b9"}), "2\n");
    qw_set_window_long(tree, GWL_WNDPROC, (int64_t)drag_seen.previous);
    resource_open("/proc/self/exe");
    explorer_busy_hook = nullptr;
}

// Rename (18) edits the first selected item's label in place: the edit takes APL keys (the
// editor's keyboard subclass), Return renames the object and the list shows the new name after
// its refill; Escape drops the edit and renames nothing; an invalid name keeps the old label;
// while code runs no edit begins.
TEST_F(ExplorerTree, RenamingALabelInPlace) {
    show_workspace_tree(u"a←1 ⋄ b←2", true);
    // The explorer frame's refresh after a change, as the frame installs it.
    static ExplorerView *refreshed;
    refreshed = &view;
    explorer_after_batch_hook = [] { wstree_run_selected(refreshed); };
    QwHwnd l = list();
    ASSERT_EQ(list_labels(), (std::vector<std::u16string>{u"a", u"b"}));
    auto edit_first = [&](const char16_t *text, int32_t key) {
        l = list();
        QwLvItem st{};
        st.state = st.state_mask = LVIS_SELECTED;
        qw_send(l, LVM_SETITEMSTATE, 0, (int64_t)(intptr_t)&st);
        qw_send(frame, WM_COMMAND, 18, 0);
        QwHwnd edit = (QwHwnd)qw_send(l, LVM_GETEDITCONTROL, 0, 0);
        if (!edit) return false;
        qwt_pump();
        EXPECT_NE(wprop_get((uint64_t)edit, WPROP_EDIT_OLD_PROC), 0u) << "APL keys in the edit";
        EXPECT_EQ(qw_get_focus(), edit);
        char16_t shown[32] = {};
        qw_get_window_text(edit, shown, 32);
        EXPECT_EQ(std::u16string(shown), u"a");
        qw_set_window_text(edit, text);
        qw_input_key(edit, true, key, 0);
        qwt_pump();
        EXPECT_FALSE(qw_is_window(edit));
        EXPECT_EQ(qw_send(l, LVM_GETEDITCONTROL, 0, 0), 0);
        return true;
    };
    ASSERT_TRUE(edit_first(u"alpha", VK_ESCAPE));
    EXPECT_EQ(shown({u"(⎕NC 'a'),⎕NC 'alpha'"}), "2 0\n");
    EXPECT_EQ(list_labels(), (std::vector<std::u16string>{u"a", u"b"}));
    ASSERT_TRUE(edit_first(u"no good", VK_RETURN));
    EXPECT_EQ(qw_last_box.text, u"no good is not a valid symbol name");
    EXPECT_EQ(list_labels(), (std::vector<std::u16string>{u"a", u"b"}));
    ASSERT_TRUE(edit_first(u"zeta", VK_RETURN));
    EXPECT_EQ(shown({u"(⎕NC 'a'),⎕NC 'zeta'"}), "0 2\n");
    EXPECT_EQ(list_labels(), (std::vector<std::u16string>{u"b", u"zeta"})) << "refilled in order";
    explorer_busy_hook = [] { return true; };
    EXPECT_FALSE(edit_first(u"x", VK_RETURN));
    explorer_busy_hook = nullptr;
    explorer_after_batch_hook = nullptr;
}

// A receiver reads a block only as far as its own offset and NULs go: one whose offset points
// past its end or into its head, one whose list lacks a NUL, one shorter than its head and a
// handle that is no mapping are refused, and nothing is copied.
TEST_F(ExplorerTree, DropBlocksAreCheckedBeforeUse) {
    show_workspace_tree(u"a←1 ⋄ n←⎕NS ''", false);
    QwPoint at = row_point(u"#.n");
    ASSERT_NE(at.y, 0);
    auto block = [&](uint32_t offset, std::u16string names, size_t size) {
        std::vector<uint8_t> b(size, 0);
        DropBlock d{};
        d.names_offset = offset;
        d.keys = DROP_KEY_COPY;
        d.scope = 1;
        d.x = at.x;
        d.y = at.y;
        memcpy(b.data(), &d, std::min(size, sizeof d));
        if (size > sizeof d) memcpy(b.data() + sizeof d, names.data(), std::min(size - sizeof d, names.size() * 2));
        return b;
    };
    const std::u16string good(u"#.a\0\0", 5);
    struct Bad {
        const char *what;
        std::vector<uint8_t> bytes;
    } bad[] = {
        {"offset past the end", block(40, good, 50)},
        {"offset into the head", block(4, good, 50)},
        {"no NUL after the name", block(20, u"#.a", 46)},
        {"no NUL after the list", block(20, std::u16string(u"#.a\0", 4), 48)},
        {"shorter than its head", block(20, good, 30)},
    };
    for (const Bad &b : bad) {
        EXPECT_EQ(qw_send(tree, WSM_DROP, 0, shared(b.bytes)), 0) << b.what;
        EXPECT_EQ(shown({u"⎕NC 'n.a'"}), "0\n") << b.what;
    }
    EXPECT_EQ(qw_send(tree, WSM_DROP, 0, 0x7777), 0) << "no mapping";
    EXPECT_EQ(qw_send(tree, WSM_DRAGOVER, 0, 0x7777), 0);
    EXPECT_EQ(qw_send(tree, WSM_DROP, 0, shared(block(20, good, 50))), 1);
    EXPECT_EQ(shown({u"n.a,a"}), "1 1\n");
    explorer_busy_hook = nullptr;
}

// Refreshes follow the workspace: a variable that became a function leaves [Vars] and shows under
// [Fns/Ops]; a renamed namespace's item goes and the new one comes; collapsed items are left.
TEST_F(ExplorerTree, RefreshFollowsTheWorkspace) {
    make_tree(EXPLORER_PANE);
    ASSERT_TRUE(ideharness_run({u"s←⎕NS '' ⋄ s.v←1 ⋄ s.w←2 ⋄ s.⎕FX 'r←g' 'r←1' ⋄ old←⎕NS '' ⋄ old.x←1"}).errors.empty());
    expand(item(u"#"));
    expand(item(u"#.s"));
    QwTreeItem vars = treeview_find_child(control, item(u"#.s"), u"[Vars]");
    QwTreeItem fns = treeview_find_child(control, item(u"#.s"), u"[Fns/Ops]");
    expand(vars);
    expand(fns);
    EXPECT_EQ(children(vars), (std::vector<std::u16string>{u"v", u"w"}));
    ASSERT_TRUE(ideharness_run({u"s.⎕EX 'v' ⋄ s.⎕FX 'r←v' 'r←2'", u"new←old ⋄ ⎕EX 'old'"}).errors.empty());
    wstree_run_selected(&view);
    EXPECT_EQ(children(vars), (std::vector<std::u16string>{u"w"}));
    EXPECT_EQ(children(fns), (std::vector<std::u16string>{u"g", u"v"}));
    std::vector<std::u16string> top = children(item(u"#"));
    EXPECT_EQ(std::count(top.begin(), top.end(), u"old"), 0);
    EXPECT_EQ(std::count(top.begin(), top.end(), u"new"), 1);
    // A collapsed group is not walked: it keeps its (empty) children until expanded.
    qw_send(control, TVM_EXPAND, TVE_COLLAPSE, (int64_t)vars);
    ASSERT_TRUE(ideharness_run({u"s.z←1"}).errors.empty());
    wstree_run_selected(&view);
    EXPECT_EQ(children(vars), std::vector<std::u16string>{});
}

// Selecting a namespace shows it in the list container; selecting a function asks the preview,
// unless the preview holds unsaved changes.
TEST_F(ExplorerTree, SelectionShowsTheList) {
    make_tree();
    ASSERT_TRUE(ideharness_run({u"s←⎕NS '' ⋄ s.v←1 ⋄ s.⎕FX 'r←g' 'r←1' ⋄ s.t←⎕NS ''"}).errors.empty());
    expand(item(u"#"));
    qw_send(control, TVM_SELECTITEM, TVGN_CARET, (int64_t)item(u"#.s"));
    ASSERT_NE(list(), 0u);
    EXPECT_EQ(list_labels(), (std::vector<std::u16string>{u"g", u"t", u"v"}));
    EXPECT_EQ(caption_seen, u"#.s (Global Scope)");
    static std::vector<std::u16string> previewed;
    previewed.clear();
    explorer_preview_hook = [](ExplorerView *, Word *s) {
        previewed.push_back(sym_name_u16(s));
        return true;
    };
    expand(item(u"#.s"));
    QwTreeItem fns = treeview_find_child(control, item(u"#.s"), u"[Fns/Ops]");
    expand(fns);
    QwTreeItem g = treeview_find_child(control, fns, u"g");
    qw_send(control, TVM_SELECTITEM, TVGN_CARET, (int64_t)g);
    EXPECT_EQ(previewed, (std::vector<std::u16string>{u"g"}));
    explorer_preview_busy_hook = [](ExplorerView *) { return true; };
    qw_send(control, TVM_SELECTITEM, TVGN_CARET, (int64_t)fns);
    qw_send(control, TVM_SELECTITEM, TVGN_CARET, (int64_t)g);
    EXPECT_EQ(previewed, (std::vector<std::u16string>{u"g"}));
}

// The list container: filled in name order; a refresh after three functions went removes exactly
// those and keeps the others' selection; sorting by the Size header toggles, the menu's sort
// starts ascending; the settings are stored when it goes (not in a quiet runtime).
TEST_F(ExplorerTree, ListContainer) {
    make_tree();
    ASSERT_TRUE(ideharness_run({u"⎕FX¨{('r←',⍵)'r←1'}¨'f1' 'f2' 'f3' 'f4' ⋄ big←1000⍴0.5 ⋄ small←1 ⋄ n←⎕NS ''"}).errors.empty());
    view.options = EXPLORER_OPT_STATUS;
    explorer_busy_hook = [] { return false; };  // no code runs: the commands are not refused
    qw_send(control, TVM_SELECTITEM, TVGN_CARET, (int64_t)item(u"#"));
    QwHwnd l = list();
    ASSERT_NE(l, 0u);
    EXPECT_EQ(list_labels(), (std::vector<std::u16string>{u"big", u"f1", u"f2", u"f3", u"f4", u"n", u"small"}));
    EXPECT_GT(view.total_bytes, 8000) << view.total_bytes;
    select(0);
    QwLvItem st{};
    st.state = st.state_mask = LVIS_SELECTED;
    qw_send(l, LVM_SETITEMSTATE, 4, (int64_t)(intptr_t)&st);
    ASSERT_TRUE(ideharness_run({u"⎕EX 'f1' 'f2' 'f3'"}).errors.empty());
    EXPECT_GE(wsview_fill(l, u"#", WS_MASK_ALL, EXPLORER_OPT_STATUS), 0);
    EXPECT_EQ(list_labels(), (std::vector<std::u16string>{u"big", u"f4", u"n", u"small"}));
    EXPECT_EQ(objlist_selected_count(l), 1);
    EXPECT_EQ(qw_send(l, LVM_GETNEXTITEM, (uint64_t)-1, LVNI_SELECTED), 1);  // f4 kept its selection
    EXPECT_EQ(wsview_fill(l, u"#", WS_MASK_ALL, 0), -3);
    // The Size header twice: ascending, then descending; the menu's Arrange by Size: ascending.
    QwNmListView nm{};
    nm.hdr.from = l;
    nm.hdr.code = LVN_COLUMNCLICK;
    nm.sub_item = 5;
    QwHwnd container = qw_get_parent(l);
    qw_send(container, WM_NOTIFY, WSVIEW_LIST_ID, (int64_t)(intptr_t)&nm);
    EXPECT_EQ(list_labels().back(), u"big");
    qw_send(container, WM_NOTIFY, WSVIEW_LIST_ID, (int64_t)(intptr_t)&nm);
    EXPECT_EQ(list_labels().front(), u"big");
    EXPECT_EQ(wsview_settings().descending, 1);
    QwLvColumn col{};
    col.mask = LVCF_FMT;
    qw_send(l, LVM_GETCOLUMNW, 5, (int64_t)(intptr_t)&col);
    EXPECT_TRUE(col.fmt & HDF_SORTDOWN);
    qw_send(frame, WM_COMMAND, 507, 0);
    EXPECT_EQ(list_labels().back(), u"big");
    EXPECT_EQ(wsview_settings().descending, 0);
    // Select Functions, then Select None.
    qw_send(frame, WM_COMMAND, 38, 0);
    EXPECT_EQ(objlist_selected_count(l), 1);
    qw_send(frame, WM_COMMAND, 40, 0);
    EXPECT_EQ(objlist_selected_count(l), 0);
    // The scope: Local changes the caption's suffix at the next fill.
    qw_send(frame, WM_COMMAND, 521, 0);
    qw_send(control, TVM_SELECTITEM, TVGN_CARET, (int64_t)item(u"#.n"));
    qw_send(control, TVM_SELECTITEM, TVGN_CARET, (int64_t)item(u"#"));
    EXPECT_EQ(caption_seen, u"# (Local Scope)");
    // An invalid name keeps the old label.
    EXPECT_FALSE(wsview_rename_item(list(), 0, u"no good"));
    EXPECT_EQ(qw_last_box.text, u"no good is not a valid symbol name");
    std::vector<std::u16string> now = list_labels();
    int big_at = (int)(std::find(now.begin(), now.end(), u"big") - now.begin());
    EXPECT_TRUE(wsview_rename_item(list(), big_at, u"huge"));
    EXPECT_EQ(shown({u"⍴huge", u"⎕NC 'big'"}), "1000\n0\n");
    // Settings: view, scope and auto arrange are stored when the container goes.
    qw_send(frame, WM_COMMAND, 502, 0);
    qw_destroy_window(qw_get_parent(list()));
    EXPECT_EQ(config_value_int(u"Explorer\\Globals", 9), 0);
    EXPECT_EQ(config_value_int(u"Explorer\\AutoArrange", 9), 1);
    EXPECT_EQ(objlist_load_mode(WSVIEW_SETTINGS_KEY, 0), OBJLIST_VIEW_SMALL);
    wsview_settings().scope = 1;
    wsview_settings().view = OBJLIST_VIEW_REPORT;
    app_runtime = 1;
    ASSERT_NE(wsview_create(&view), 0u);
    qw_destroy_window(qw_get_parent(list()));
    app_runtime = 0;
    EXPECT_EQ(config_value_int(u"Explorer\\Globals", 9), 0);
    EXPECT_EQ(objlist_load_mode(WSVIEW_SETTINGS_KEY, 0), OBJLIST_VIEW_SMALL);
    explorer_busy_hook = nullptr;
}

// The list container's commands reach the item commands: Delete (12) after Yes expunges the
// selection and refills the list, Go to (26) selects the namespace in the tree; a drop of the
// list's own names on the list asks a name for each copy.
TEST_F(ExplorerTree, ListCommandsAndDropsOnTheList) {
    make_tree();
    ASSERT_TRUE(ideharness_run({u"a←1 ⋄ b←2 ⋄ n←⎕NS ''"}).errors.empty());
    explorer_busy_hook = [] { return false; };
    qw_send(control, TVM_SELECTITEM, TVGN_CARET, (int64_t)item(u"#"));
    QwHwnd l = list();
    ASSERT_EQ(list_labels(), (std::vector<std::u16string>{u"a", u"b", u"n"}));
    QwLvItem st{};
    st.state = st.state_mask = LVIS_SELECTED;
    qw_send(l, LVM_SETITEMSTATE, 0, (int64_t)(intptr_t)&st);
    qwt_answer(IDYES);
    qw_send(frame, WM_COMMAND, 12, 0);
    EXPECT_EQ(qw_last_box.caption, u"Delete Items");
    EXPECT_EQ(shown({u"⎕NC 'a'"}), "0\n");
    EXPECT_EQ(list_labels(), (std::vector<std::u16string>{u"b", u"n"}));
    expl_answer({IDOK}, u"n");
    qw_send(frame, WM_COMMAND, 26, 0);
    EXPECT_EQ((QwTreeItem)qw_send(control, TVM_GETNEXTITEM, TVGN_CARET, 0), item(u"#.n"));
    qw_send(control, TVM_SELECTITEM, TVGN_CARET, (int64_t)item(u"#"));
    l = list();
    // A drop block of the list's own name b dropped on the list.
    std::vector<uint8_t> block(sizeof(DropBlock) + 2 * 6, 0);
    DropBlock *drop = reinterpret_cast<DropBlock *>(block.data());
    drop->names_offset = 20;
    const char16_t names[] = u"#.b\0";
    std::copy(names, names + 5, reinterpret_cast<char16_t *>(block.data() + sizeof(DropBlock)));
    expl_answer({IDOK}, u"b3");
    QwHwnd container = qw_get_parent(l);
    EXPECT_EQ(qw_send(container, WSM_DROP, (uint64_t)l, shared(block)), 1);
    EXPECT_EQ(expl_dialogs_shown, 1);
    EXPECT_EQ(shown({u"b3"}), "2\n");
    EXPECT_EQ(qw_send(container, WSM_DROP, (uint64_t)control, shared(block)), 0) << "from elsewhere: nothing";
    explorer_busy_hook = nullptr;
}

// The explorer's menus: items that need a selection are grey without one or while busy; the
// scope, sort and view are checked; the Columns submenu is rebuilt.
TEST_F(ExplorerTree, MenuSetUp) {
    make_tree();
    ASSERT_TRUE(ideharness_run({u"a←1"}).errors.empty());
    qw_send(control, TVM_SELECTITEM, TVGN_CARET, (int64_t)item(u"#"));
    QwMenu menu = qw_create_menu();
    for (uint32_t id : {12u, 11u, 21u, 18u, 13u, 14u, 520u, 521u, 505u, 507u, 501u, 504u, 19u})
        qw_append_menu(menu, MF_STRING, id, u"x");
    explorer_busy_hook = [] { return false; };
    view.selected_bytes = 0;
    wsview_init_menu(menu, &view);
    for (uint32_t id : {12u, 11u, 21u, 18u, 13u, 14u}) EXPECT_TRUE(qw_get_menu_state(menu, id, MF_BYCOMMAND) & MF_GRAYED) << id;
    view.selected_bytes = 10;
    wsview_init_menu(menu, &view);
    for (uint32_t id : {12u, 11u, 21u, 18u, 13u, 14u}) EXPECT_FALSE(qw_get_menu_state(menu, id, MF_BYCOMMAND) & MF_GRAYED) << id;
    EXPECT_TRUE(qw_get_menu_state(menu, 520, MF_BYCOMMAND) & MF_CHECKED);
    EXPECT_FALSE(qw_get_menu_state(menu, 521, MF_BYCOMMAND) & MF_CHECKED);
    EXPECT_TRUE(qw_get_menu_state(menu, 505, MF_BYCOMMAND) & MF_CHECKED);
    EXPECT_TRUE(qw_get_menu_state(menu, 504, MF_BYCOMMAND) & MF_CHECKED);
    EXPECT_TRUE(qw_get_menu_state(menu, 19, MF_BYCOMMAND) & MF_CHECKED);
    explorer_busy_hook = [] { return true; };
    wsview_init_menu(menu, &view);
    EXPECT_TRUE(qw_get_menu_state(menu, 12, MF_BYCOMMAND) & MF_GRAYED);
    explorer_busy_hook = nullptr;
    QwMenu columns = qw_create_menu();
    qw_append_menu(columns, MF_STRING, 800, u"stale");
    wsview_init_menu(columns, &view);
    EXPECT_EQ(qw_get_menu_item_count(columns), OBJLIST_COLUMNS);
    qw_destroy_menu(columns);
    qw_destroy_menu(menu);
}

// Keys in the list and the tree reach the container as commands; a function's tip names it and
// who saved it.
TEST_F(ExplorerTree, KeysAndTips) {
    make_tree();
    ASSERT_TRUE(ideharness_run({u"⎕FX 'r←foo' 'r←1' ⋄ s←(1 0 0)(2021 3 4 5 6 7 0) 0 'kim' ⋄ s (1159⌶) 'foo'"}).errors.empty());
    explorer_busy_hook = [] { return false; };
    qw_send(control, TVM_SELECTITEM, TVGN_CARET, (int64_t)item(u"#"));
    QwHwnd l = list();
    ASSERT_NE(l, 0u);
    frame_commands.clear();
    qw_send(control, WM_KEYDOWN, VK_F1 + 4, 0);  // F5 in the tree: refresh, through the frame
    EXPECT_EQ(frame_commands, (std::vector<int64_t>{10}));
    qw_send(l, WM_KEYDOWN, 'A', 0);  // no command
    qwt_set_key_state(VK_CONTROL, (int16_t)0x8000);
    qw_send(l, WM_KEYDOWN, 'A', 0);  // Ctrl+A selects all
    qwt_set_key_state(VK_CONTROL, 0);
    EXPECT_EQ(objlist_selected_count(l), (int)qw_send(l, LVM_GETITEMCOUNT, 0, 0));
    char16_t buf[256] = {};
    QwNmLvGetInfoTip tip{};
    tip.hdr.from = l;
    tip.hdr.code = LVN_GETINFOTIPW;
    tip.text = buf;
    tip.text_max = 256;
    tip.item = 0;  // foo, then s
    qw_send(qw_get_parent(l), WM_NOTIFY, WSVIEW_LIST_ID, (int64_t)(intptr_t)&tip);
    std::u16string t = buf;
    EXPECT_EQ(t.rfind(u"#.foo\r\rLast saved by: kim: ", 0), 0u) << std::string(t.begin(), t.end());
    explorer_busy_hook = nullptr;
}

// The keyboard's context menu of the list, with or without a selection, is the library's
// "WSViewPopup" holding the list container's view, arrange, scope and selection commands.
std::vector<uint32_t> expl_menu_commands;
int64_t expl_menu_seen(QwMenu m, QwHwnd) {
    expl_menu_commands.clear();
    for (uint32_t c : {501u, 505u, 9u, 10u, 23u, 26u, 31u, 32u, 520u, 521u, 37u})
        if (qw_get_menu_state(m, c, MF_BYCOMMAND) != 0xFFFFFFFFu) expl_menu_commands.push_back(c);
    return 0;
}

TEST_F(ExplorerTree, KeyboardContextMenuIsTheViewPopup) {
    std::string dir = resstub_library_begin("explmenu");
    ASSERT_FALSE(dir.empty());
    make_tree();
    ASSERT_TRUE(ideharness_run({u"a←1 ⋄ b←2"}).errors.empty());
    explorer_busy_hook = [] { return false; };
    qw_send(control, TVM_SELECTITEM, TVGN_CARET, (int64_t)item(u"#"));
    QwHwnd l = list();
    ASSERT_NE(l, 0u);
    qwt_menu_driver = expl_menu_seen;
    const std::vector<uint32_t> all{501u, 505u, 9u, 10u, 23u, 26u, 31u, 32u, 520u, 521u, 37u};
    qw_send(qw_get_parent(l), WM_CONTEXTMENU, (uint64_t)l, -1);
    EXPECT_EQ(expl_menu_commands, all);
    QwLvItem st{};
    st.state = st.state_mask = LVIS_SELECTED;
    qw_send(l, LVM_SETITEMSTATE, 1, (int64_t)(intptr_t)&st);
    expl_menu_commands.clear();
    qw_send(qw_get_parent(l), WM_CONTEXTMENU, (uint64_t)l, -1);
    EXPECT_EQ(expl_menu_commands, all);
    qwt_menu_driver = nullptr;
    explorer_busy_hook = nullptr;
    EXPECT_EQ(resstub_library_end(dir), 0);
}

// The class strip and the tool bar strip come from the resource library: 13 class images of 16
// pixels, 14 tool bar images, and every explorer tool bar shows the latter.
TEST_F(ExplorerTree, StripsFromTheLibrary) {
    std::string dir = resstub_library_begin("explstrip");
    ASSERT_FALSE(dir.empty());
    explorer_load_images();
    ASSERT_NE(explorer_small_images(), (QwImageList)0);
    EXPECT_EQ(qw_image_list_get_image_count(explorer_small_images()), 13);
    ASSERT_NE(explorer_toolbar_images(), (QwImageList)0);
    EXPECT_EQ(qw_image_list_get_image_count(explorer_toolbar_images()), 14);
    make_tree();
    QwTbButton b{};
    b.bitmap = 9;
    b.command = 22;
    b.state = TBSTATE_ENABLED;
    QwHwnd bar = toolbar_create(frame, 0, &b, 1, WS_VISIBLE, false);
    ASSERT_NE(bar, 0u);
    EXPECT_EQ((QwImageList)qw_send(bar, TB_GETIMAGELIST, 0, 0), explorer_toolbar_images());
    EXPECT_EQ(resstub_library_end(dir), 0);
}

// The explorer's bars: a toolbar in a rebar with its buttons' captions; the rebar passes menu
// set-up to its parent.
TEST_F(ExplorerTree, Bars) {
    QwHwnd rebar = rebar_create(frame);
    ASSERT_NE(rebar, 0u);
    const char16_t *texts[] = {u"Large Icons", u"Details"};
    QwTbButton buttons[3] = {};
    buttons[0] = QwTbButton{0, 501, TBSTATE_ENABLED, BTNS_CHECKGROUP, {}, (uint64_t)(intptr_t)texts[0], -1};
    buttons[1] = QwTbButton{0, 0, 0, BTNS_SEP, {}, 0, -1};
    buttons[2] = QwTbButton{1, 504, TBSTATE_ENABLED, BTNS_CHECKGROUP, {}, (uint64_t)(intptr_t)texts[1], -1};
    QwHwnd bar = toolbar_create(frame, rebar, buttons, 3, WS_VISIBLE, true);
    ASSERT_NE(bar, 0u);
    EXPECT_EQ(qw_get_dlg_item(rebar, EXPLORER_TOOLBAR_ID), bar);
    EXPECT_EQ(qw_send(bar, TB_BUTTONCOUNT, 0, 0), 3);
    char16_t t[64] = {};
    QwTbButtonInfo info{};
    info.cb_size = sizeof info;
    info.mask = TBIF_TEXT;
    info.text = t;
    info.text_max = 64;
    qw_send(bar, TB_GETBUTTONINFOW, 504, (int64_t)(intptr_t)&info);
    EXPECT_EQ(std::u16string(t), u"Details");
    EXPECT_TRUE(rebar_add_band(rebar, bar, 0, 100, 32, 7, -1));
    EXPECT_EQ(qw_send(rebar, RB_GETBANDCOUNT, 0, 0), 1);
    frame_commands.clear();
    qw_send(rebar, WM_INITMENUPOPUP, 0, 0);
    EXPECT_EQ(frame_commands, (std::vector<int64_t>{-1}));
    qw_destroy_window(rebar);
}

// The trace form of a window: itself or its first child that is one; the object its editor shows.
TEST_F(ExplorerTree, TraceFormOfAWindow) {
    EXPECT_EQ(trace_form_of(frame), 0u);
    QwHwnd form = qw_create_window(0, trace_form_class(), u"", WS_CHILD, 0, 0, 9, 9, frame, 5, 0);
    QwHwnd holder = qw_create_window(0, u"ExplTestFrame", u"", WS_CHILD, 0, 0, 9, 9, form, 99, 0);
    QwHwnd text = qw_create_window(0, u"ExplTestFrame", u"", WS_CHILD, 0, 0, 9, 9, holder, 1, 0);
    EXPECT_EQ(trace_form_of(frame), form);
    EXPECT_EQ(trace_form_of(form), form);
    EXPECT_EQ(trace_form_object(frame), nullptr);  // no editor row yet
    ASSERT_TRUE(ideharness_run({u"⎕FX 'r←shown' 'r←1'"}).errors.empty());
    int id = wintest_open(WINDOW_KIND_EDITOR, (int32_t)text);
    Word *rec = ws_ptr(jwm_record_word(jwm_row_of_id(id)));
    Word *s = harness_symbol(u"shown");
    ws_add_ref(ws_word(s));
    rec[ER_NAME] = ws_word(s);
    EXPECT_EQ(trace_form_object(frame), s);
}

// ---- The CONFIRM dialog's procedure ----

namespace {

// What the driver saw of the CONFIRM dialog, then its answers: first a command with a
// notification code (the dialog stays), then the key or command given.
struct ConfirmSeen {
    std::u16string caption, name, target, source, plain;
    QwGdiObj icons[3];
    bool fonts = true, icon_drawn = false, none_drawn = true;
    QwHwnd dialog;
} confirm_seen;
uint64_t confirm_command;
bool confirm_escape;

std::u16string confirm_text(QwHwnd w) {
    char16_t buf[300] = {};
    qw_get_window_text(w, buf, 300);
    return buf;
}

void confirm_driver(QwHwnd dlg) {
    ConfirmSeen &s = confirm_seen;
    s.dialog = dlg;
    s.caption = confirm_text(dlg);
    s.name = confirm_text(qw_get_dlg_item(dlg, CONFIRM_TEXT_NAME));
    s.target = confirm_text(qw_get_dlg_item(dlg, CONFIRM_TEXT_TARGET));
    s.source = confirm_text(qw_get_dlg_item(dlg, CONFIRM_TEXT_SOURCE));
    s.plain = confirm_text(qw_get_dlg_item(dlg, CONFIRM_TEXT_1));
    for (int k = 0; k < 3; k++) s.icons[k] = (QwGdiObj)qw_send(qw_get_dlg_item(dlg, CONFIRM_ICON_APL + k), STM_GETICON, 0, 0);
    // An icon static paints its icon; one without an icon paints none.
    for (int k = 0; k < 3; k++) {
        QwHwnd c = qw_get_dlg_item(dlg, CONFIRM_ICON_APL + k);
        qw_invalidate_rect(c, nullptr, true);
        qw_update_window(c);
        bool image = false;
        for (const QwDraw &r : qw_display_list(c)) image = image || r.kind == QW_DRAW_IMAGE;
        if (k == 0) s.icon_drawn = image;
        if (k == 2) s.none_drawn = !image;
    }
    QwGdiObj font = ide_font();
    s.fonts = (QwGdiObj)qw_send(dlg, WM_GETFONT, 0, 0) == font;
    for (int id : {100, 101, 102, 103, 104}) s.fonts = s.fonts && (QwGdiObj)qw_send(qw_get_dlg_item(dlg, id), WM_GETFONT, 0, 0) == font;
    qw_post(dlg, WM_COMMAND, (uint64_t)CONFIRM_REPLACE | 1ull << 16, 0);  // a notification: stays open
    if (confirm_escape) qw_post(qw_get_dlg_item(dlg, CONFIRM_REPLACE), WM_KEYDOWN, VK_ESCAPE, 0);
    else qw_post(dlg, WM_COMMAND, confirm_command, 0);
}

int64_t confirm_run(const ConfirmDialogData &d) {
    qwt_dialog_driver = confirm_driver;
    return qw_dialog_box_indirect(confirm_dialog_template().data(), 0, explorer_confirm_proc,
                                  reinterpret_cast<int64_t>(&d));
}

}  // namespace

// WM_INITDIALOG formats the caption and items 100, 102 and 104 with their arguments (a text
// without a conversion unchanged, an empty argument in place of "%ls" nothing), sets the three
// icons and gives the dialog and its texts the dialog font; a command without a notification code
// ends the dialog with its id, Esc with 2.
TEST_F(ExplorerEngine, ConfirmFormatsItsTextsAndEndsWithTheCommand) {
    ConfirmDialogData d{};
    auto put = [](char16_t *to, const char16_t *from) { std::char_traits<char16_t>::copy(to, from, std::char_traits<char16_t>::length(from) + 1); };
    put(d.caption_arg, u" (copy)");
    put(d.target_name, u"#.ns.f");
    put(d.target_summary, u"Function, 3 lines");
    d.apl_icon = qw_load_icon(IDI_QUESTION);
    d.target_icon = qw_load_icon(IDI_WARNING);
    d.source_icon = 0;
    confirm_command = CONFIRM_REPLACE_ALL;
    confirm_escape = false;
    EXPECT_EQ(confirm_run(d), CONFIRM_REPLACE_ALL);
    const ConfirmSeen &s = confirm_seen;
    EXPECT_EQ(s.caption, u"Confirm Object Replace (copy)");
    EXPECT_EQ(s.name, u"This namespace already contains an object named '#.ns.f'.");
    EXPECT_EQ(s.target, u"Function, 3 lines");
    EXPECT_EQ(s.source, u"") << "an empty argument replaces its conversion by nothing";
    EXPECT_EQ(s.plain, u"Would you like to replace the existing object") << "no conversion: unchanged";
    EXPECT_EQ(s.icons[0], d.apl_icon);
    EXPECT_EQ(s.icons[1], d.target_icon);
    EXPECT_EQ(s.icons[2], 0u);
    EXPECT_TRUE(s.fonts);
    EXPECT_TRUE(s.icon_drawn);
    EXPECT_TRUE(s.none_drawn);
    EXPECT_FALSE(qw_is_window(s.dialog));
    confirm_escape = true;
    EXPECT_EQ(confirm_run(d), IDCANCEL);
    qwt_dialog_driver = nullptr;
}

// ---- The explorer's frame ----

// The full explorer as the docking manager makes it (a floating window), with the program's
// resources for its menu; settings in the test's store.
struct ExplorerFrameTest : ExplorerEngine {
    int runtime = 0;
    void SetUp() override {
        begin();
        ASSERT_EQ(resource_open(TEST_QUORVA_EXE), RES_BOUND);
        runtime = app_runtime;
        app_runtime = 0;
        wsview_settings() = WsViewSettings{};
        explorer_frame = ExplorerFrame{};
        explorer_busy_hook = [] { return false; };
    }
    void TearDown() override {
        if (explorer_frame.window && qw_is_window(explorer_frame.window)) qw_destroy_window(explorer_frame.window);
        explorer_busy_hook = nullptr;
        app_runtime = runtime;
        resource_open("/proc/self/exe");
        ExplorerEngine::TearDown();
    }
    QwHwnd make() {
        DockCreate c{};
        c.left = 50, c.top = 50, c.width = 600, c.height = 400;
        c.style = WS_POPUP | WS_CAPTION | WS_THICKFRAME;
        QwHwnd h = explorer_create_docked(DOCK_ID_EXPLORER, &c);
        EXPECT_NE(h, 0u);
        qw_show_window(h, SW_SHOW);
        EXPECT_EQ(explorer_frame.window, h);
        return h;
    }
    QwHwnd tree_control() { return wstree_ctx(explorer_frame.pane.tree)->control; }
    QwRect in_frame(QwHwnd child) {
        QwRect r{};
        qw_get_window_rect(child, &r);
        QwPoint a{r.left, r.top}, b{r.right, r.bottom};
        qw_screen_to_client(explorer_frame.window, &a);
        qw_screen_to_client(explorer_frame.window, &b);
        return QwRect{a.x, a.y, b.x, b.y};
    }
    std::u16string part(QwHwnd bar, int n) {
        char16_t buf[256] = {};
        qw_send(bar, SB_GETTEXTW, (uint64_t)n, (int64_t)(intptr_t)buf);
        return buf;
    }
    std::u16string caption() {
        char16_t buf[256] = {};
        qw_get_window_text(explorer_frame.window, buf, 256);
        return buf;
    }
    bool shown(QwHwnd w) { return w && (qw_get_window_long(w, GWL_STYLE) & WS_VISIBLE); }
    void select_tree(const char16_t *path) {
        qw_send(tree_control(), TVM_SELECTITEM, TVGN_CARET, (int64_t)treeview_find_path(tree_control(), path));
    }
};

// First start: no bars, no captions; 27, 28 and 71 toggle bits 2, 1 and 4, show the bars and move
// the panes; the word is stored at destroy and read at the next start, neither in a quiet runtime.
// The explorer asks with the resource library's CONFIRM, showing the application's icon and the
// tree's icons of both objects; the icons go with the dialog.
TEST_F(ExplorerFrameTest, ConfirmComesFromTheLibraryWithTheObjectsIcons) {
    harness_shown({u"f←{⍵}", u"g←{⍺}"});
    explorer_load_images();
    static QwGdiObj icons[3];
    static std::u16string caption;
    qwt_dialog_driver = [](QwHwnd dlg) {
        for (int k = 0; k < 3; k++) icons[k] = (QwGdiObj)qw_send(qw_get_dlg_item(dlg, CONFIRM_ICON_APL + k), STM_GETICON, 0, 0);
        caption = confirm_text(dlg);
        qw_post(dlg, WM_COMMAND, CONFIRM_SKIP, 0);
    };
    size_t n = 0;
    uint8_t *t = res_find(RES_LIBRARY, RES_T_DIALOG, u"CONFIRM", &n);
    ASSERT_NE(t, nullptr) << "the library holds it";
    free(t);
    EXPECT_EQ(explorer_confirm_replace(0, u"#.f", u"#.g"), CONFIRM_SKIP);
    EXPECT_EQ(caption, u"Confirm Object Replace");
    for (int k = 0; k < 3; k++) {
        EXPECT_NE(icons[k], 0u) << k;
        EXPECT_FALSE(qw_is_icon(icons[k])) << "destroyed with the dialog: " << k;
    }
}

// The menu band: a button for each popup of the menu; a press opens its popup below the button
// for the frame (which enables its items), the command chosen reaches the frame as from its
// own menu; Alt and a popup's marked key open that popup too.
QwMenu band_tracked;
int64_t band_menu_driver(QwMenu m, QwHwnd) {
    band_tracked = m;
    return EXPLORER_CMD_STATUS;
}

TEST_F(ExplorerFrameTest, MenuBandOpensThePopupsAndRoutesTheirCommands) {
    QwHwnd h = make();
    QwHwnd band = explorer_frame.band;
    ASSERT_NE(band, 0u);
    EXPECT_EQ(qw_get_parent(band), explorer_frame.rebar);
    int count = qw_get_menu_item_count(explorer_frame.menu);
    ASSERT_EQ(qw_send(band, TB_BUTTONCOUNT, 0, 0), count);
    char16_t text[64] = {};
    qw_send(band, TB_GETSTRINGW, (uint64_t)64, (int64_t)(intptr_t)text);
    EXPECT_EQ(std::u16string(text), u"&File");
    // The user presses the third button (Options).
    QwRect r{};
    qw_send(band, TB_GETITEMRECT, 2, (int64_t)(intptr_t)&r);
    qwt_menu_driver = band_menu_driver;
    band_tracked = 0;
    uint32_t before = explorer_frame.flags;
    int64_t at = (int64_t)((uint32_t)((r.left + r.right) / 2) | (uint32_t)((r.top + r.bottom) / 2) << 16);
    qw_send(band, WM_LBUTTONDOWN, MK_LBUTTON, at);
    qw_send(band, WM_LBUTTONUP, 0, at);
    qwt_pump();
    EXPECT_EQ(band_tracked, qw_get_sub_menu(explorer_frame.menu, 2));
    EXPECT_TRUE(qw_get_menu_state(band_tracked, EXPLORER_CMD_AUTO_REFRESH, MF_BYCOMMAND) & MF_CHECKED)
        << "the frame enabled and checked the popup's items";
    EXPECT_EQ(explorer_frame.flags ^ before, (uint32_t)EXPLORER_OPT_STATUS) << "the command reached the frame";
    // Alt+F: the File popup.
    band_tracked = 0;
    qw_send(h, WM_SYSCOMMAND, SC_KEYMENU, u'f');
    qwt_pump();
    EXPECT_EQ(band_tracked, qw_get_sub_menu(explorer_frame.menu, 0));
    band_tracked = 0;
    EXPECT_EQ(menuband_key(band, u'#'), 0) << "no popup marks it";
    EXPECT_EQ(band_tracked, (QwMenu)0);
    qwt_menu_driver = nullptr;
}

// The explorer's tree holds the metadata kind: its root "MetaData" after the other roots;
// expanding fills it (the loaded files under "Loaded Metadata"); collapsing and expanding again
// drops and refills the children, whose records are the kind's own.
TEST_F(ExplorerFrameTest, TheMetadataKindIsInTheTree) {
    make();
    LocalRoot name;  // a file the bridge loaded
    roots_link(&name, ws_word(pk_vector_from_wstr(u"lab.dll")));
    meta_add_child(0, name.value);
    roots_unlink(&name);
    slot_release(&name.value);
    QwHwnd control = tree_control();
    auto text_of = [&](QwTreeItem t) {
        char16_t b[64] = {};
        QwTvItem it{TVIF_TEXT, t, 0, 0, b, 64, 0, 0, 0, 0};
        qw_send(control, TVM_GETITEMW, 0, (int64_t)(intptr_t)&it);
        return std::u16string(b);
    };
    auto child = [&](QwTreeItem t) { return (QwTreeItem)qw_send(control, TVM_GETNEXTITEM, TVGN_CHILD, (int64_t)t); };
    QwTreeItem root = 0;
    for (QwTreeItem t = (QwTreeItem)qw_send(control, TVM_GETNEXTITEM, TVGN_ROOT, 0); t;
         t = (QwTreeItem)qw_send(control, TVM_GETNEXTITEM, TVGN_NEXT, (int64_t)t))
        root = t;  // the last root
    ASSERT_NE(root, 0u);
    EXPECT_EQ(text_of(root), u"MetaData");
    EXPECT_EQ(meta_item_code(control, root), META_ROOT);
    for (int round = 0; round < 2; round++) {
        EXPECT_EQ(qw_send(control, TVM_EXPAND, TVE_EXPAND, (int64_t)root), 1);
        QwTreeItem loaded = child(root);
        ASSERT_NE(loaded, 0u);
        EXPECT_EQ(text_of(loaded), u"Loaded Metadata");
        qw_send(control, TVM_EXPAND, TVE_EXPAND, (int64_t)loaded);
        ASSERT_NE(child(loaded), 0u) << "round " << round << " files " << (meta_loaded_files() != 0);
        EXPECT_EQ(text_of(child(loaded)), u"lab.dll");
        qw_send(control, TVM_EXPAND, TVE_COLLAPSE, (int64_t)root);
        EXPECT_EQ(child(root), 0u) << "the children go with the collapse";
    }
    slot_release(&root_slot(RT_META_FILES));
}

// A tree label is edited only on an item whose kind renames (here a probe kind): the edit
// takes APL keys from the frame (message 1124) and its text reaches the kind; the workspace
// kind's items take no edit.
std::u16string label_renamed;
void probe_end_label(QwHwnd, QwTreeItem, const char16_t *text) { label_renamed = text ? text : u"(none)"; }

TEST_F(ExplorerFrameTest, TreeLabelsAreEditedWithAplKeys) {
    make();
    QwHwnd control = tree_control();
    TreeProvider p = probe_provider();
    p.first_type = 2000, p.last_type = 2099;
    p.end_label_edit = probe_end_label;
    wstree_add_provider(explorer_frame.pane.tree, &p, nullptr, &explorer_frame.pane);
    QwTreeItem ws = (QwTreeItem)qw_send(control, TVM_GETNEXTITEM, TVGN_ROOT, 0);
    ASSERT_NE(ws, 0u);
    EXPECT_EQ(qw_send(control, TVM_EDITLABELW, 0, (int64_t)ws), 0) << "a workspace item is not renamed here";
    QwTvInsert ins{};
    ins.parent = TVI_ROOT;
    ins.after = TVI_LAST;
    ins.item.mask = TVIF_TEXT;
    char16_t one[] = u"one";
    ins.item.text = one;
    QwTreeItem item = treeview_set_child(control, &ins, 2000, nullptr, 0);
    ASSERT_NE(item, 0u);
    label_renamed.clear();
    QwHwnd edit = (QwHwnd)qw_send(control, TVM_EDITLABELW, 0, (int64_t)item);
    ASSERT_NE(edit, 0u);
    qwt_pump();
    EXPECT_NE(wprop_get((uint64_t)edit, WPROP_EDIT_OLD_PROC), 0u) << "APL keys in the edit";
    qw_set_window_text(edit, u"uno");
    qw_input_key(edit, true, VK_RETURN, 0);
    qwt_pump();
    EXPECT_FALSE(qw_is_window(edit));
    EXPECT_EQ(label_renamed, u"uno");
    // While code runs no edit begins.
    explorer_busy_hook = [] { return true; };
    EXPECT_EQ(qw_send(control, TVM_EDITLABELW, 0, (int64_t)item), 0);
    explorer_busy_hook = [] { return false; };
}

TEST_F(ExplorerFrameTest, FlagsAndBars) {
    QwHwnd h = make();
    EXPECT_EQ(explorer_frame.flags, 0u);
    EXPECT_FALSE(shown(explorer_frame.toolbar));
    EXPECT_FALSE(shown(explorer_frame.tree_status));
    EXPECT_FALSE(shown(explorer_frame.status));
    int64_t plain_size = qw_send(explorer_frame.toolbar, TB_GETBUTTONSIZE, 0, 0);
    EXPECT_EQ(qw_get_menu(h), 0u) << "the menu is in the coolbar's menu band";
    ASSERT_NE(explorer_frame.band, 0u);
    int32_t top = in_frame(explorer_frame.pane.tree).top;
    EXPECT_EQ(top, in_frame(explorer_frame.rebar).bottom) << "below the menu band";
    qw_send(h, WM_COMMAND, EXPLORER_CMD_TOOLBAR, 0);
    EXPECT_EQ(explorer_frame.flags, 2u);
    EXPECT_TRUE(shown(explorer_frame.toolbar));
    int32_t below_bar = in_frame(explorer_frame.pane.tree).top;
    EXPECT_GT(below_bar, top);
    qw_send(h, WM_COMMAND, EXPLORER_CMD_STATUS, 0);
    EXPECT_EQ(explorer_frame.flags, 3u);
    EXPECT_TRUE(shown(explorer_frame.tree_status));
    EXPECT_TRUE(shown(explorer_frame.status));
    EXPECT_EQ(in_frame(explorer_frame.pane.tree).top, below_bar + dpi_scale(EXPLORER_STATUS_HEIGHT));
    EXPECT_EQ(part(explorer_frame.tree_status, 0), u"Workspace Tree");
    QwHwnd old_bar = explorer_frame.toolbar;
    qw_send(h, WM_COMMAND, EXPLORER_CMD_CAPTIONS, 0);
    EXPECT_EQ(explorer_frame.flags, 7u);
    EXPECT_NE(explorer_frame.toolbar, old_bar);
    EXPECT_TRUE(shown(explorer_frame.toolbar));
    EXPECT_GT(qw_send(explorer_frame.toolbar, TB_GETBUTTONSIZE, 0, 0) >> 16, plain_size >> 16);  // texts below the images
    int32_t with_captions = in_frame(explorer_frame.pane.tree).top;
    // The menu shows the state.
    QwMenu options = qw_get_sub_menu(explorer_frame.menu, 2);
    qw_send(h, WM_INITMENUPOPUP, (uint64_t)options, 2);
    for (int32_t id : {EXPLORER_CMD_TOOLBAR, EXPLORER_CMD_STATUS, EXPLORER_CMD_CAPTIONS, EXPLORER_CMD_AUTO_REFRESH})
        EXPECT_TRUE(qw_get_menu_state(options, (uint32_t)id, MF_BYCOMMAND) & MF_CHECKED) << id;
    qw_send(h, WM_COMMAND, EXPLORER_CMD_STATUS, 0);
    EXPECT_FALSE(shown(explorer_frame.status));
    EXPECT_EQ(in_frame(explorer_frame.pane.tree).top, with_captions - dpi_scale(EXPLORER_STATUS_HEIGHT));
    qw_destroy_window(h);
    EXPECT_EQ(config_value_int(u"Explorer\\Flags", -1), 6);
    EXPECT_EQ(jwm_explorer_hwnd, 0);
    h = make();
    EXPECT_EQ(explorer_frame.flags, 6u);
    EXPECT_TRUE(shown(explorer_frame.toolbar));
    qw_destroy_window(h);
    // A quiet runtime neither reads nor writes the word.
    app_runtime = 1;
    h = make();
    EXPECT_EQ(explorer_frame.flags, 0u);
    qw_send(h, WM_COMMAND, EXPLORER_CMD_STATUS, 0);
    qw_destroy_window(h);
    app_runtime = 0;
    EXPECT_EQ(config_value_int(u"Explorer\\Flags", -1), 6);
}

// The status texts, and Auto Refresh: on at start, the free space shown while it is on, the
// workspace-changed notice refreshing the list only while it is on.
TEST_F(ExplorerFrameTest, StatusAndAutoRefresh) {
    ASSERT_TRUE(ideharness_run({u"a←1"}).errors.empty());
    QwHwnd h = make();
    qw_send(h, WM_COMMAND, EXPLORER_CMD_STATUS, 0);
    EXPECT_EQ(explorer_frame.auto_refresh, 1);
    QwHwnd bar = explorer_frame.status;
    explorer_status(100, 5, 3);
    EXPECT_EQ(part(bar, 1), u"100 bytes used (5 bytes selected)");
    std::u16string free_text = part(bar, 0);
    EXPECT_EQ(free_text.rfind(u"3 object(s). ", 0), 0u) << std::string(free_text.begin(), free_text.end());
    EXPECT_EQ(free_text.substr(free_text.size() - 6), u" free.");
    explorer_status(-1, -1, 2);
    EXPECT_EQ(part(bar, 1), u"100 bytes used (Unknown bytes selected)");
    explorer_status(-2, 0, 2);
    EXPECT_EQ(part(bar, 1), u"Unknown bytes used (0 bytes selected)");
    // The list follows the workspace while Auto Refresh is on.
    QwHwnd l = wsview_list_of(&explorer_frame.pane);
    ASSERT_NE(l, 0u);
    EXPECT_EQ(qw_send(l, LVM_GETITEMCOUNT, 0, 0), 1);
    qw_send(h, WM_COMMAND, EXPLORER_CMD_AUTO_REFRESH, 0);
    EXPECT_EQ(explorer_frame.auto_refresh, 0);
    explorer_status(1, 1, 3);
    EXPECT_EQ(part(bar, 0), u"3 object(s).");
    ASSERT_TRUE(ideharness_run({u"b←2"}).errors.empty());
    EXPECT_EQ(qw_send(h, EXPLORER_MSG_CHANGED, 0, 0), 1);
    EXPECT_EQ(qw_send(wsview_list_of(&explorer_frame.pane), LVM_GETITEMCOUNT, 0, 0), 1);
    // Turned on again: refreshed at once.
    qw_send(h, WM_COMMAND, EXPLORER_CMD_AUTO_REFRESH, 0);
    EXPECT_EQ(qw_send(wsview_list_of(&explorer_frame.pane), LVM_GETITEMCOUNT, 0, 0), 2);
    ASSERT_TRUE(ideharness_run({u"c←3"}).errors.empty());
    qw_send(h, EXPLORER_MSG_CHANGED, 0, 0);
    EXPECT_EQ(qw_send(wsview_list_of(&explorer_frame.pane), LVM_GETITEMCOUNT, 0, 0), 3);
    // The notice is posted to the explorer when it exists.
    explorer_notify_changed();
    QwMsg m{};
    EXPECT_TRUE(qw_peek(&m, h, EXPLORER_MSG_CHANGED, EXPLORER_MSG_CHANGED, PM_REMOVE));
}

// The location text and the caption from its template; an empty template shows the location.
TEST_F(ExplorerFrameTest, LocationAndCaption) {
    QwHwnd h = make();
    explorer_set_location(&explorer_frame.pane, u"#.a", u"");
    EXPECT_EQ(part(explorer_frame.tree_status, 2), u"Contents of #.a");
    std::u16string c = caption();
    EXPECT_NE(c.find(u"Exploring [#.a]"), std::u16string::npos) << std::string(c.begin(), c.end());
    EXPECT_EQ(c.find(u"{"), std::u16string::npos);
    config_write_string(u"Captions\\EXPLORER", u"{TITLE}: {XLOC}");
    explorer_set_location(&explorer_frame.pane, u"#.b", u" (Global Scope)");
    EXPECT_EQ(caption(), u"Explorer: #.b");
    EXPECT_EQ(part(explorer_frame.tree_status, 2), u"Contents of #.b (Global Scope)");
    config_write_string(u"Captions\\EXPLORER", u"");
    explorer_set_location(&explorer_frame.pane, u"#.a", u"");
    EXPECT_EQ(caption(), u"Contents of #.a");
    (void)h;
}

// Closing with no tree item selected leaves the window open; with one its kind agrees.
TEST_F(ExplorerFrameTest, CloseAsksTheSelectedKind) {
    QwHwnd h = make();
    qw_send(tree_control(), TVM_SELECTITEM, TVGN_CARET, 0);
    qw_send(h, WM_CLOSE, 0, 0);
    EXPECT_TRUE(qw_is_window(h));
    select_tree(u"#");
    qw_send(h, WM_COMMAND, EXPLORER_CMD_CLOSE, 0);
    EXPECT_FALSE(qw_is_window(h));
    EXPECT_EQ(explorer_frame.window, 0u);
}

// The container: the no-content text while it is empty, no client edge while it holds a view.
TEST_F(ExplorerFrameTest, ContainerShowsNoContentAndDropsItsEdge) {
    make();
    QwHwnd container = explorer_frame.pane.frame;
    ASSERT_NE(container, 0u);
    auto edge = [&] { return (qw_get_window_long(container, GWL_EXSTYLE) & 0x200) != 0; };
    // The tree selected the current space at creation: its list is shown.
    EXPECT_NE(qw_get_window(container, GW_CHILD), 0u);
    EXPECT_FALSE(edge());
    // Leaving the item takes the view away.
    qw_destroy_window(qw_get_window(container, GW_CHILD));
    EXPECT_TRUE(edge());
    qw_invalidate_rect(container, nullptr, true);
    qwt_pump();
    bool drawn = false;
    for (const QwDraw &d : qw_display_list(container)) drawn |= d.kind == QW_DRAW_TEXT && d.text == EXPLORER_NO_CONTENT;
    EXPECT_TRUE(drawn);
    select_tree(u"\u2395SE");
    EXPECT_NE(qw_get_window(container, GW_CHILD), 0u);
    EXPECT_FALSE(edge());
}

// Selecting a function in the tree previews it in a trace form inside the frame's container; the
// next function takes that form's place, and a form whose editor holds changes stays.
TEST_F(ExplorerFrameTest, SelectingAFunctionPreviewsItInTheContainer) {
    harness_run({u"⎕FX 'r←pf' 'r←1'", u"⎕FX 'r←pg' 'r←2'"});
    make();
    QwHwnd container = explorer_frame.pane.frame;
    ASSERT_NE(container, 0u);
    QwTreeItem pf = treeview_open_path(tree_control(), u"#.[Fns/Ops].pf");
    ASSERT_NE(pf, (QwTreeItem)0);
    qw_send(tree_control(), TVM_SELECTITEM, TVGN_CARET, (int64_t)pf);
    QwHwnd form = trace_form_of(container);
    ASSERT_NE(form, 0u) << "a trace form in the container";
    EXPECT_EQ(qw_get_parent(form), container);
    ASSERT_NE(trace_form_object(container), nullptr);
    EXPECT_EQ(sym_name_u16(trace_form_object(container)), u"pf");
    EXPECT_EQ(explorer_frame.pane.trace_form, form);
    QwRect inner{}, outer{};
    qw_get_client_rect(container, &outer);
    qw_get_window_rect(form, &inner);
    EXPECT_EQ(inner.right - inner.left, outer.right) << "it fills the container";
    QwTreeItem pg = treeview_open_path(tree_control(), u"#.[Fns/Ops].pg");
    qw_send(tree_control(), TVM_SELECTITEM, TVGN_CARET, (int64_t)pg);
    ASSERT_NE(trace_form_object(container), nullptr);
    EXPECT_EQ(sym_name_u16(trace_form_object(container)), u"pg") << "the next one in its place";
    EXPECT_FALSE(qw_is_window(form));
    // Asked again for what it shows, or while its editor holds changes, the form stays.
    QwHwnd now = trace_form_of(container);
    EXPECT_TRUE(explorer_preview_item(&explorer_frame.pane, tree_control(), pg, WS_ITEM_FUNCTION, 0));
    EXPECT_EQ(trace_form_of(container), now);
    int id = jwm_id_of_hwnd((int32_t)qw_get_dlg_item(qw_get_dlg_item(now, TRACE_CONTAINER_ID), TRACE_TEXT_ID));
    ASSERT_GT(id, 0);
    editrec_set_int(ws_ptr(jwm_record_word(jwm_row_of_id(id))), ER_MODIFIED, 1);
    EXPECT_TRUE(trace_form_editing(container));
    EXPECT_TRUE(explorer_preview_item(&explorer_frame.pane, tree_control(), pf, WS_ITEM_FUNCTION, 0));
    EXPECT_EQ(trace_form_of(container), now);
    EXPECT_EQ(sym_name_u16(trace_form_object(container)), u"pg");
    editrec_set_int(ws_ptr(jwm_record_word(jwm_row_of_id(id))), ER_MODIFIED, 0);
    EXPECT_FALSE(explorer_preview_item(&explorer_frame.pane, tree_control(), pf, WS_ITEM_VARIABLE, 0))
        << "no item of the type";
}

// The compact variant: its flags, a 150-pixel tree, and the keys it routes itself.
TEST_F(ExplorerFrameTest, EmbeddedVariantAndItsKeys) {
    QwClassInfo info{u"ExplHost", nullptr, 0, 0};
    if (!qw_class_exists(info.name)) qw_register_class(&info);
    QwHwnd host = qw_create_window(0, u"ExplHost", u"", WS_POPUP | WS_VISIBLE, 0, 0, 640, 400, 0, 0, 0);
    QwHwnd h = explorer_create_embedded(host, 0);
    ASSERT_NE(h, 0u);
    EXPECT_FALSE(shown(h));
    EXPECT_EQ(explorer_frame.pane.flags, EXPLORER_VARIANT_COMPACT);
    EXPECT_NEAR(qw_rect_width(in_frame(explorer_frame.pane.tree)), EXPLORER_COMPACT_TREE_WIDTH, 2);  // beside the bar
    qw_move_window(h, 0, 0, 640, 400, true);
    qw_show_window(h, SW_SHOW);
    select_tree(u"#");
    QwHwnd view = qw_get_window(explorer_frame.pane.frame, GW_CHILD);
    ASSERT_NE(view, 0u);
    auto key = [&](QwHwnd at, int32_t vk, bool shift) {
        qwt_set_key_state(VK_SHIFT, shift ? (int16_t)0x8000 : 0);
        QwMsg m{at, WM_KEYDOWN, (uint64_t)vk, 0, 0};
        int r = explorer_preview_key(&m);
        qwt_set_key_state(VK_SHIFT, 0);
        return r;
    };
    // In the tree: Tab moves into the container (handled), Shift+Tab goes to the host.
    EXPECT_EQ(key(tree_control(), VK_TAB, false), 0);
    EXPECT_TRUE(qw_get_focus() == view || qw_is_child(view, qw_get_focus()));
    EXPECT_EQ(key(tree_control(), VK_TAB, true), 1);
    // In the container: Tab to the host, Shift+Tab back to the tree (handled).
    EXPECT_EQ(key(view, VK_TAB, false), 1);
    EXPECT_EQ(key(view, VK_TAB, true), 0);
    EXPECT_TRUE(qw_get_focus() == explorer_frame.pane.tree || qw_is_child(explorer_frame.pane.tree, qw_get_focus()));
    // Outside both: dispatched unless it is an IDE window's.
    EXPECT_EQ(key(host, 'A', false), 2);
    // A key with no shortcut inside: handled (dropped); F5 has one.
    EXPECT_EQ(key(tree_control(), 'Q', false), 0);
    qw_destroy_window(host);
}

// ---- The type-library browser ----

// The explorer's tree (404 of the frame) with the workspace and type-library providers, the pane
// a child of the frame, over a settings store holding the partner's library (testcalc.tlb), the
// OLE Automation library and tlbtest.tlb as registered libraries.
struct TlibBrowser : ExplorerTree {
    QwHwnd pane = 0;
    std::vector<std::pair<const char16_t *, uint32_t>> helps;
    static TlibBrowser *self;
    void SetUp() override {
        ExplorerTree::SetUp();
        gui_object_table_reset();  // before the tree: the reset forgets the windows' properties
        self = this;
        typelib_stdole_path = std::u16string(STDOLE2_TLB, STDOLE2_TLB + strlen(STDOLE2_TLB));
        ASSERT_EQ(comreg_write(COMTEST_SO, COMTEST_TLB), 0);
        put(u"TypeLib\\{00020430-0000-0000-C000-000000000046}\\2.0", u"OLE Automation");
        put(u"TypeLib\\{00020430-0000-0000-C000-000000000046}\\2.0\\0\\win64", wide(STDOLE2_TLB));
        ComObject *tl = nullptr;
        ASSERT_EQ(LoadTypeLib(wide(TLBTEST_TLB).c_str(), &tl), COM_S_OK);
        TLIBATTR *attr = nullptr;
        com_call<HResult>(tl, TLS_GETLIBATTR, &attr);
        tlbtest = tlib_libid_text(attr->guid);
        std::string v = std::to_string(attr->wMajorVerNum) + "." + std::to_string(attr->wMinorVerNum);
        tlbtest_version = std::u16string(v.begin(), v.end());
        put(u"TypeLib\\" + tlbtest + u"\\" + tlbtest_version, u"Test library");
        put(u"TypeLib\\" + tlbtest + u"\\" + tlbtest_version + u"\\0\\win64", wide(TLBTEST_TLB));
        com_call<void>(tl, TLS_RELEASETLIBATTR, attr);
        com_release(tl);
        pane = qw_create_window(0, u"ExplTestFrame", u"", WS_CHILD | WS_VISIBLE, 300, 0, 300, 400, frame, 5, 0);
        view.frame = pane;
        tree = wstree_create(frame, &view, EXPLORER_TREE_ID);
        ASSERT_NE(tree, 0u);
        control = wstree_ctx(tree)->control;
        wstree_add_provider(tree, &WsProvider, nullptr, &view);
        wstree_add_provider(tree, &TlibExplorerHandler, nullptr, &view);
        shown_help = tlv_help_viewer;
        tlv_help_viewer = [](const char16_t *file, uint32_t context) { self->helps.push_back({file, context}); };
    }
    void (*shown_help)(const char16_t *, uint32_t) = nullptr;
    void TearDown() override {
        tlv_help_viewer = shown_help;
        if (client) {
            Word *b = gui_object_block(client);
            word_slot_release(&b[14]);
            word_slot_release(&b[15]);
        }
        if (frame) qw_destroy_window(frame);
        frame = 0;
        tlib_unload_all();
        ExplorerTree::TearDown();
    }
    std::u16string tlbtest, tlbtest_version;
    Word client = 0;
    static std::u16string wide(const char *s) { return std::u16string(s, s + strlen(s)); }
    static void put(const std::u16string &path, const std::u16string &value) {
        ASSERT_EQ(comreg_put(path.c_str(), value.c_str()), 0);
    }
    Word load_calc() {
        qwt_answer(IDYES);
        EXPECT_EQ(tlib_load_prompt(0, u"Quorva test calculator", u"{6A1F3C52-8D0B-4E7A-9C15-2B7D40E9A310}", u"1.0", u"0"), 1);
        return tlib_find_by_name(u"Quorva test calculator");
    }
    QwTreeItem child(QwTreeItem parent, const char16_t *text) { return treeview_find_exact(control, parent, text); }
    QwTreeItem open(QwTreeItem parent, const char16_t *text) {
        QwTreeItem i = child(parent, text);
        EXPECT_NE(i, 0u) << std::string(text, text + std::char_traits<char16_t>::length(text));
        if (i) expand(i);
        return i;
    }
    QwTreeItem root() { return child(TVI_ROOT, u"TypeLibs"); }
    void choose(QwTreeItem i) { qw_send(control, TVM_SELECTITEM, TVGN_CARET, (int64_t)i); }
    QwHwnd tlist() {
        QwHwnd c = qw_get_dlg_item(pane, TLV_CONTAINER_ID);
        return c ? qw_get_dlg_item(c, TLV_LIST_ID) : 0;
    }
    // The list's rows, their cells joined by "|".
    std::vector<std::string> rows() {
        std::vector<std::string> out;
        QwHwnd l = tlist();
        int n = l ? (int)qw_send(l, LVM_GETITEMCOUNT, 0, 0) : 0;
        int cols = 0;
        for (QwLvColumn col{LVCF_WIDTH, 0, 0, nullptr, 0, 0}; qw_send(l, LVM_GETCOLUMNW, (uint64_t)cols, (int64_t)(intptr_t)&col);) cols++;
        for (int i = 0; i < n; i++) {
            std::string row;
            for (int c = 0; c < cols; c++) {
                char16_t buf[512] = {};
                QwLvItem it{};
                it.sub_item = c;
                it.text = buf;
                it.text_max = 512;
                qw_send(l, LVM_GETITEMTEXTW, (uint64_t)i, (int64_t)(intptr_t)&it);
                row += (c ? "|" : "") + std::string(buf, buf + std::char_traits<char16_t>::length(buf));
            }
            out.push_back(row);
        }
        return out;
    }
    bool bold(QwTreeItem i) {
        QwTvItem it{};
        it.mask = TVIF_STATE | TVIF_HANDLE;
        it.item = i;
        it.state_mask = TVIS_BOLD;
        qw_send(control, TVM_GETITEMW, 0, (int64_t)(intptr_t)&it);
        return it.state & TVIS_BOLD;
    }
};
TlibBrowser *TlibBrowser::self;

// "Loaded Libraries" lists the loaded libraries but the generated-types one; once another is
// loaded from the context menu, the refreshed item lists every library.
TEST_F(TlibBrowser, LoadedLibrariesAndLoadingFromTheMenu) {
    ASSERT_NE(load_calc(), 0u);
    ASSERT_TRUE(tlv_installed(control));
    QwTreeItem r = root();
    expand(r);
    EXPECT_EQ(children(r), (std::vector<std::u16string>{u"Loaded Libraries", u"Registered Libraries"}));
    QwTreeItem loaded = open(r, u"Loaded Libraries");
    EXPECT_EQ(children(loaded), (std::vector<std::u16string>{u"OLE Automation", u"Quorva test calculator"}));
    QwTreeItem registered = open(r, u"Registered Libraries");
    EXPECT_EQ(children(registered), (std::vector<std::u16string>{u"OLE Automation. (Version:2.0,Locale:0)",
                                                                 u"Quorva test calculator. (Version:1.0,Locale:0)",
                                                                 u"Test library. (Version:" + tlbtest_version + u",Locale:0)"}));
    // The registered list says which are loaded.
    choose(registered);
    EXPECT_EQ(rows(), (std::vector<std::string>{
                          "OLE Automation|Yes|{00020430-0000-0000-C000-000000000046}|2.0|0",
                          "Quorva test calculator|Yes|{6A1F3C52-8D0B-4E7A-9C15-2B7D40E9A310}|1.0|0",
                          "Test library||" + std::string(tlbtest.begin(), tlbtest.end()) + "|" +
                              std::string(tlbtest_version.begin(), tlbtest_version.end()) + "|0"}));
    // The context menu's load, through the resource library's menu.
    static int64_t menu_command;
    menu_command = TLV_CMD_LOAD;
    qwt_menu_driver = [](QwMenu, QwHwnd) -> int64_t { return menu_command; };
    std::string dir = resstub_library_begin("tlibview");
    ASSERT_FALSE(dir.empty());
    uint64_t boxes = qw_last_box.count;
    qwt_answer(IDYES);
    QwTreeItem test = child(registered, (u"Test library. (Version:" + tlbtest_version + u",Locale:0)").c_str());
    choose(test);
    tlv_context_menu(control, test, 10, 10);
    qwt_menu_driver = nullptr;
    EXPECT_EQ(resstub_library_end(dir), 0);
    EXPECT_EQ(qw_last_box.count, boxes + 1);
    EXPECT_EQ(std::string(qw_last_box.text.begin(), qw_last_box.text.end()), "Do you want to load the Test library Type Library?");
    EXPECT_NE(tlib_find_by_name(u"Test library"), 0u);
    EXPECT_EQ(children(loaded), (std::vector<std::u16string>{u"OLE Automation", u"Quorva test calculator", u"Test library",
                                                             u"Unknown Types"}));
    // Unloading from the loaded item: the library goes from the refreshed list.
    qwt_answer(IDYES);
    tlv_load_unload(control, child(loaded, u"Test library"), TLV_CMD_UNLOAD);
    EXPECT_EQ(tlib_find_by_name(u"Test library"), 0u);
    EXPECT_EQ(children(loaded).size(), 3u);
}

// A library's groups in their order; a property with a get and a put listed once, its item
// showing both sections; members with DISPID 0 bold; node and member rows.
TEST_F(TlibBrowser, LibraryGroupsMembersAndTheirRows) {
    ASSERT_NE(load_calc(), 0u);
    QwTreeItem r = root();
    expand(r);
    QwTreeItem lib = open(open(r, u"Loaded Libraries"), u"Quorva test calculator");
    EXPECT_EQ(children(lib), (std::vector<std::u16string>{u"Object CoClasses", u"Objects", u"Enums", u"Event Sets"}));
    QwTreeItem objects = open(lib, u"Objects");
    EXPECT_EQ(children(objects), (std::vector<std::u16string>{u"ITestCalc", u"ITestDial", u"ITestItems"}));
    QwTreeItem calc = open(objects, u"ITestCalc");
    EXPECT_EQ(children(calc), (std::vector<std::u16string>{u"Methods", u"Properties"}));
    QwTreeItem props = open(calc, u"Properties");
    // Value has a get and a put: one item (the partner's interface grows; its other members vary).
    std::vector<std::u16string> names = children(props);
    EXPECT_EQ(std::count(names.begin(), names.end(), u"Value"), 1) << names.size();
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    choose(child(props, u"Value"));
    std::vector<std::string> v = rows();
    ASSERT_GE(v.size(), 2u);
    EXPECT_EQ(v[0], "Get:||");
    EXPECT_NE(std::find(v.begin(), v.end(), "Put:||"), v.end());
    EXPECT_NE(std::find(v.begin(), v.end(), "DispID|0x00000004|"), v.end());
    // The interface's own rows: its counts of each kind.
    choose(calc);
    v = rows();
    ASSERT_EQ(v.size(), 11u);
    EXPECT_EQ(v[0], "Name|ITestCalc");
    EXPECT_EQ(v[1], "CLSID|{6A1F3C52-8D0B-4E7A-9C15-2B7D40E9A312}");
    EXPECT_EQ(v[4], "HelpID|0x00000000");
    Word node = tlib_find_node(tlib_slot(tlib_find_by_name(u"Quorva test calculator"), TL_INTERFACES), u"ITestCalc");
    auto count = [&](const char *title, int table) {
        return std::string(title) + "|" + std::to_string(tlib_members(tlib_slot(node, table)));
    };
    EXPECT_EQ(std::vector<std::string>(v.begin() + 6, v.end()),
              (std::vector<std::string>{count("Properties:", IF_PROPERTIES), count("Methods:", IF_METHODS),
                                        count("Gets:", IF_GETS), count("Puts:", IF_PUTS), count("Refs:", IF_PUTREFS)}));
    EXPECT_NE(tlib_members(tlib_slot(node, IF_GETS)), 0);
    // A method's rows: its arguments with their attributes.
    QwTreeItem methods = open(calc, u"Methods");
    choose(child(methods, u"Join"));
    v = rows();
    EXPECT_EQ(v[0], "Name|Join|");
    EXPECT_NE(std::find(v.begin(), v.end(), "Arguments:||"), v.end());
    EXPECT_NE(std::find(v.begin(), v.end(), "separator|VT_VARIANT|[Optional],[in]"), v.end()) << v.back();
    // The collection's default member is bold.
    QwTreeItem items = open(open(objects, u"ITestItems"), u"Properties");
    EXPECT_TRUE(bold(child(items, u"Item")));
    EXPECT_FALSE(bold(child(items, u"Count")));
    // The coclass: its interfaces and event set, by their links.
    QwTreeItem cc = open(open(lib, u"Object CoClasses"), u"TestCalc");
    EXPECT_EQ(children(cc), (std::vector<std::u16string>{u"Event Sets", u"Interfaces"}));
    EXPECT_EQ(children(open(cc, u"Interfaces")), std::vector<std::u16string>{u"ITestCalc"});
    QwTreeItem events = open(open(cc, u"Event Sets"), u"_ITestCalcEvents");
    EXPECT_EQ(children(events), std::vector<std::u16string>{u"Events"});
    // An enumeration's constants: name, value, help.
    QwTreeItem enums = open(lib, u"Enums");
    choose(child(enums, u"CalcMode"));
    v = rows();
    EXPECT_EQ(v, (std::vector<std::string>{"CalcPlain|0|", "CalcScientific|1|", "CalcUnknown|-1|"}));
    // Help: a library without help files names none, and nothing is shown.
    EXPECT_EQ(tlv_help(control, objects, u"ITestCalc"), 0);
    EXPECT_EQ(tlv_help(control, child(methods, u"Join"), u""), 0);
    EXPECT_TRUE(helps.empty());
    // The help found is shown by the help display: a file that is not there is said so; a
    // compiled help file is opened at the context.
    help_requests.clear();
    shown_help(u"/no/such/help.chm", 7);
    EXPECT_EQ(qw_last_box.text, u"The file /no/such/help.chm could not be found.");
    std::string chm = test_temp_dir("tlibhelp_") + "/tlibhelp.chm";
    FILE *f = fopen(chm.c_str(), "wb");
    ASSERT_TRUE(f);
    fclose(f);
    std::u16string wide_chm(chm.begin(), chm.end());
    shown_help(wide_chm.c_str(), 7);
    ASSERT_FALSE(help_requests.empty());
    EXPECT_EQ(help_requests[0].file, wide_chm);
    EXPECT_EQ(help_requests[0].data, 7u);
    help_requests.clear();
}

// Two registered versions of one description are told apart: unloading the second unloads the
// library of the second's LIBID; a library that does not load shows an empty help file and a
// zero help context.
TEST_F(TlibBrowser, RegisteredLibrariesOfOneDescription) {
    const std::u16string a = u"{6A1F3C52-8D0B-4E7A-9C15-2B7D40E9A3A0}", b = u"{6A1F3C52-8D0B-4E7A-9C15-2B7D40E9A3B0}";
    put(u"TypeLib\\" + a + u"\\1.0", u"Sample");
    put(u"TypeLib\\" + a + u"\\1.0\\0\\win64", u"/nowhere/a.tlb");
    put(u"TypeLib\\" + b + u"\\2.0", u"Sample");
    put(u"TypeLib\\" + b + u"\\2.0\\0\\win64", u"/nowhere/b.tlb");
    // Both loaded as records of their LIBIDs (their files do not exist).
    for (const std::u16string &id : {a, b}) {
        Word l = tlib_new_library();
        ComGuid g{};
        CLSIDFromString(id.c_str(), &g);
        tlib_lib_raw(l)->libid = g;
        tlib_lib_raw(l)->major = id == a ? 1 : 2;
        tlib_set_name(&tlib_slot(l, TL_NAME), id == a ? u"SampleA" : u"SampleB");
        tlib_link_library(l);
    }
    QwTreeItem r = root();
    expand(r);
    QwTreeItem registered = open(r, u"Registered Libraries");
    QwTreeItem second = child(registered, u"Sample. (Version:2.0,Locale:0)");
    ASSERT_NE(second, 0u);
    choose(second);
    std::vector<std::string> v = rows();
    ASSERT_EQ(v.size(), 6u) << tlist() << " " << qw_send(tlist(), LVM_GETITEMCOUNT, 0, 0);
    EXPECT_EQ(v, (std::vector<std::string>{"CLSID|{6A1F3C52-8D0B-4E7A-9C15-2B7D40E9A3B0}", "FileName|/nowhere/b.tlb",
                                           "HelpDir|", "HelpFile|", "HelpID|0x00000000", "Version|2.0"}));
    qwt_answer(IDYES);
    tlv_load_unload(control, second, TLV_CMD_UNLOAD);
    EXPECT_EQ(tlib_find_by_name(u"SampleB"), 0u);
    EXPECT_NE(tlib_find_by_name(u"SampleA"), 0u);
}

// The list's columns: command 802 hides the third and shows it again 120 wide; the order and
// widths are kept per item kind when the container goes and come back with the next one.
TEST_F(TlibBrowser, ColumnsCommandsAndTheirSavedLayout) {
    QwTreeItem r = root();
    expand(r);
    QwTreeItem loaded = child(r, u"Loaded Libraries");
    ASSERT_NE(loaded, 0u);
    choose(loaded);
    QwHwnd l = tlist();
    ASSERT_NE(l, 0u) << qw_get_dlg_item(pane, TLV_CONTAINER_ID);
    QwHwnd container = qw_get_parent(l);
    EXPECT_EQ(qw_send(l, LVM_GETCOLUMNWIDTH, 2, 0), 260);
    qw_send(container, WM_COMMAND, 802, 0);
    EXPECT_EQ(qw_send(l, LVM_GETCOLUMNWIDTH, 2, 0), 0);
    qw_send(container, WM_COMMAND, 802, 0);
    EXPECT_EQ(qw_send(l, LVM_GETCOLUMNWIDTH, 2, 0), 120);
    qw_send(l, LVM_SETCOLUMNWIDTH, 0, 77);
    int32_t order[4] = {3, 2, 1, 0};
    qw_send(l, LVM_SETCOLUMNORDERARRAY, 4, (int64_t)(intptr_t)order);
    choose(child(r, u"Registered Libraries"));  // the old container goes
    int32_t got_order[4] = {}, widths[4] = {};
    EXPECT_EQ(config_load_list_columns(u"Explorer\\TLIBView310", got_order, widths, 4), 3);
    EXPECT_EQ(widths[0], 77);
    EXPECT_EQ(got_order[0], 3);
    choose(loaded);
    l = tlist();
    EXPECT_EQ(qw_send(l, LVM_GETCOLUMNWIDTH, 0, 0), 77);
    int32_t now[4] = {};
    qw_send(l, LVM_GETCOLUMNORDERARRAY, 4, (int64_t)(intptr_t)now);
    EXPECT_EQ(now[0], 3);
    // The columns menu lists them with their check marks.
    QwMenu m = qw_create_menu();
    qw_append_menu(m, MF_STRING, 800, u"(none)");
    tlv_init_menu(control, loaded, m, &view);
    EXPECT_EQ(qw_get_menu_item_count(m), 4);
    // Within a menu, the grayed popup holding them is enabled again.
    QwMenu bar = qw_create_menu();
    qw_append_menu(bar, MF_POPUP | MF_GRAYED, (uint64_t)m, u"&Columns");
    tlv_init_menu(control, loaded, bar, &view);
    EXPECT_EQ(qw_get_menu_state(bar, 0, MF_BYPOSITION) & MF_GRAYED, 0u);
    qw_destroy_menu(bar);
}

// A workspace name whose value is an OLE object gets "[Methods]" and "[Properties]"; a method
// selected shows its member rows.
TEST_F(TlibBrowser, AnOleObjectsMembers) {
    Word lib = load_calc();
    ASSERT_NE(lib, 0u);
    client = gui_ole_client_from_staging(0, 1);
    Word *b = gui_object_block(client);
    b[14] = ws_counted(lib);
    b[15] = ws_counted(tlib_find_node(tlib_slot(lib, TL_INTERFACES), u"ITestCalc"));
    ASSERT_TRUE(harness_run({u"X←⎕NS''"}).errors.empty());
    gui_bind_space_object(ns_space_of(harness_value(u"X")), gui_object_block(client));
    QwTreeItem hash = child(TVI_ROOT, u"#");
    ASSERT_NE(hash, 0u);
    expand(hash);
    QwTreeItem x = child(hash, u"X");
    ASSERT_NE(x, 0u);
    EXPECT_EQ(treeview_item_type(control, x), (uint32_t)TLV_OBJECT);
    expand(x);
    EXPECT_EQ(children(x), (std::vector<std::u16string>{u"[Methods]", u"[Properties]"}));
    QwTreeItem methods = open(x, u"[Methods]");
    std::vector<std::u16string> names = children(methods);
    for (const char16_t *m : {u"Add", u"Divide", u"Join", u"NewCalc", u"Plain"})
        EXPECT_NE(std::find(names.begin(), names.end(), m), names.end());
    EXPECT_EQ(names.size(), (size_t)tlib_members(tlib_slot(tlib_object_interface_of(client), IF_METHODS)));
    choose(child(methods, u"Divide"));
    EXPECT_EQ(rows(), (std::vector<std::string>{
                          "Name|Divide|", "Help String||", "HelpID|0x00000000|", "DispID|0x00000003|", "||",
                          "Result|VT_HRESULT|", "||", "Arguments:||", "a|VT_I4|[in]", "b|VT_I4|[in]",
                          "remainder|VT_PTR to VT_I4|[out]", "quotient|VT_PTR to VT_I4|[out],[result]"}));
    // One row per property, get, put and putref.
    choose(open(x, u"[Properties]"));
    Word iface = tlib_object_interface_of(client);
    Word forms = 0;
    for (int t : {IF_PROPERTIES, IF_GETS, IF_PUTS, IF_PUTREFS}) forms += tlib_members(tlib_slot(iface, t));
    EXPECT_EQ(rows().size(), (size_t)forms);
}
