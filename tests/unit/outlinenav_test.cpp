// Outline navigation, member insertion and folding in a class script's window.
#include "editcmd_fixture.h"
#include "editor/command.h"
#include "editor/cursor.h"
#include "editor/outline.h"
#include "editor/outlinenav.h"
#include <algorithm>
#include <filesystem>

#include "controls/pictures/reslibrary.h"
#include "controls/pictures/resources.h"
#include "controls/promptdlg.h"
#include "editor/bywindow.h"
#include "editor/colour.h"
#include "char_macros.h"
#include "host/window/classes.h"
#include "host/window/dialogbox.h"
#include "resstub.h"
#include "session/selection.h"
#include "syserr.h"
#include "host/window/qwin_test.h"
#include "ide/explorer/treehelpers.h"
#include "ide/oview.h"
#include "memory/pockutil.h"

namespace {

const int EC_TO = -101, EC_MO = -102;

struct OutlineNav : EditCmd {
    // :Class Co holding m and the nested class In holding k.
    int open_script() {
        run({u"⎕FIX':Class Co' '∇r←m' 'r←1' '∇' ':Class In' '∇r←k' 'r←2' '∇' ':EndClass' ':EndClass'"});
        return open(u"Co");
    }
    int depth(int id, int line) { return (int)(jedit_line_flags(rec(id), line) & LINE_FOLD_MASK); }
    std::vector<int> depths(int id) {
        std::vector<int> out;
        for (int i = 0; i < field(id, ER_LINE_COUNT); i++) out.push_back(depth(id, i));
        return out;
    }
    Word *node(int id, const std::u32string &name) { return outline_find_path(rec(id)[ER_OUTLINE], OK_ANY, name); }
    // The result register holds the lines (as the remote IDE or a template leaves them).
    void result_lines(const EcText &lines) {
        slot_release(&Rslt());
        Rslt() = texts32(lines);
    }
    template <class Op> void with(int id, Op op) {
        EditWindowRef ref;
        hold(id, &ref);
        EXPECT_EQ(err_guarded([&] { op(&ref); }), 0u);
        drop(&ref);
    }
};

TEST_F(OutlineNav, RefoldingFoldsEveryMemberNestedOnesDeeper) {
    int id = open_script();
    ASSERT_GT(id, 0);
    // The script's own class is no node: its members are top-level ones.
    ASSERT_TRUE(node(id, U"In.k"));
    with(id, [&](EditWindowRef *ref) { jedit_refold(ref, nullptr, 0, 1); });
    // Lines inside m and In one level, inside k (nested in In) two.
    EXPECT_EQ(depths(id), (std::vector<int>{0, 0, 1, 1, 0, 1, 2, 2, 1, 0}));
    EXPECT_TRUE(jedit_fold_starts(rec(id), 1));
    EXPECT_FALSE(jedit_fold_starts(rec(id), 2));
    EXPECT_FALSE(jedit_fold_starts(rec(id), 9));
    // Unfolding a node shows its inner lines.
    with(id, [&](EditWindowRef *ref) { jedit_refold(ref, node(id, U"In"), 1, 0); });
    EXPECT_EQ(depths(id), (std::vector<int>{0, 0, 1, 1, 0, 0, 0, 0, 0, 0}));
    // Without a node: the node starting at the cursor line.
    cursor(id, 1, 0);
    with(id, [&](EditWindowRef *ref) { jedit_refold(ref, nullptr, 1, 0); });
    EXPECT_EQ(depths(id), std::vector<int>(10, 0));
    // Reset with unfold: everything visible; one level less for a node.
    with(id, [&](EditWindowRef *ref) {
        jedit_refold(ref, nullptr, 0, 1);
        jedit_unfold_node(ref, node(id, U"In"));
    });
    EXPECT_EQ(depths(id), (std::vector<int>{0, 0, 1, 1, 0, 0, 1, 1, 0, 0}));
}

TEST_F(OutlineNav, ToFoldsTheBlockAtTheCursorAndMoGoesToItsEnd) {
    int id = open_script();
    ASSERT_GT(id, 0);
    cursor(id, 1, 0);
    key(id, EC_TO);
    EXPECT_EQ(depths(id), (std::vector<int>{0, 0, 1, 1, 0, 0, 0, 0, 0, 0}));
    cursor(id, 1, 0);
    key(id, EC_TO);
    EXPECT_EQ(depths(id), std::vector<int>(10, 0));
    // MO on the :Class keyword of In goes to its :EndClass, and from there back.
    cursor(id, 4, 2);
    key(id, EC_MO);
    EXPECT_EQ(field(id, ER_CURSOR_LINE), 8);
    EXPECT_EQ(field(id, ER_CURSOR_COL), outline_int(node(id, U"In"), ON_END_COLUMN));
    cursor(id, 8, 1);
    key(id, EC_MO);
    EXPECT_EQ(field(id, ER_CURSOR_LINE), 4);
    EXPECT_EQ(field(id, ER_CURSOR_COL), outline_int(node(id, U"In"), ON_NAME_COLUMN));
    // Elsewhere nothing moves.
    cursor(id, 2, 1);
    key(id, EC_MO);
    EXPECT_EQ(field(id, ER_CURSOR_LINE), 2);
}

TEST_F(OutlineNav, GoingToANameAndBack) {
    int id = open_script();
    ASSERT_GT(id, 0);
    cursor(id, 0, 3);
    with(id, [&](EditWindowRef *ref) {
        jedit_push_position(ref);
        jedit_goto_name(ref, U"In.k", 1);
    });
    EXPECT_EQ(field(id, ER_CURSOR_LINE), 6);
    EXPECT_EQ(field(id, ER_CURSOR_COL), 0);
    // An unknown first component does nothing.
    result_lines({U"∇r←q", U"∇"});
    with(id, [&](EditWindowRef *ref) { jedit_goto_name(ref, U"Zz.q", 0); });
    EXPECT_EQ(field(id, ER_LINE_COUNT), 10);
    EXPECT_EQ(field(id, ER_CURSOR_LINE), 6);
    // EP goes back to the saved places, newest first.
    with(id, [&](EditWindowRef *ref) {
        jedit_set_cursor(ref, 2, 1);
        jedit_push_position(ref);
        jedit_set_cursor(ref, 7, 0);
        EXPECT_EQ(jedit_pop_position(ref), 1);
    });
    EXPECT_EQ(field(id, ER_CURSOR_LINE), 2);
    EXPECT_EQ(field(id, ER_CURSOR_COL), 1);
    with(id, [&](EditWindowRef *ref) { EXPECT_EQ(jedit_pop_position(ref), 1); });
    EXPECT_EQ(field(id, ER_CURSOR_LINE), 0);
    EXPECT_EQ(field(id, ER_CURSOR_COL), 3);
    with(id, [&](EditWindowRef *ref) { EXPECT_EQ(jedit_pop_position(ref), 0); });
    // A saved place beyond the last line: the last line.
    with(id, [&](EditWindowRef *ref) {
        jedit_set_cursor(ref, 9, 0);
        jedit_push_position(ref);
        editrec_set_int(editref_record(ref), ER_CURSOR_LINE, 0);
    });
    with(id, [&](EditWindowRef *ref) {
        Word *saved = ws_ptr(editref_record(ref)[ER_SAVED_POS]);
        saved[5] = 40;
        EXPECT_EQ(jedit_pop_position(ref), 1);
    });
    EXPECT_EQ(field(id, ER_CURSOR_LINE), 9);
}

TEST_F(OutlineNav, AnUnknownMethodOfAKnownClassIsInsertedAsOneUndoStep) {
    int id = open_script();
    ASSERT_GT(id, 0);
    EcText before = text(id);
    cursor(id, 7, 0);
    result_lines({U"∇r←q", U"r←3", U"∇"});
    with(id, [&](EditWindowRef *ref) { jedit_goto_name(ref, U"In.q", 0); });
    // At the class's first line + 1; the cursor there.
    EcText t = text(id);
    ASSERT_EQ(t.size(), 13u);
    EXPECT_EQ(t[4], U":Class In");
    EXPECT_EQ(t[5], U"∇r←q");
    EXPECT_EQ(t[7], U"∇");
    EXPECT_EQ(t[8], before[5]);
    EXPECT_EQ(field(id, ER_CURSOR_LINE), 5);
    key(id, EC_BK);
    EXPECT_EQ(text(id), before);
    // By id with the name as a character vector: the window's space (#) is taken off the front.
    result_lines({U"∇r←p", U"∇"});
    with(id, [&](EditWindowRef *) {
        LocalRoot name;
        roots_link(&name, ws_word(pk_vector_from_wstr(u"#.p")));
        jedit_goto_name_by_id(id, 0, name.value);
        slot_release(&name.value);
        roots_unlink(&name);
    });
    t = text(id);
    ASSERT_EQ(t.size(), 12u);
    EXPECT_EQ(t[1], U"∇r←p");
    EXPECT_EQ(field(id, ER_CURSOR_LINE), 1);
    // A name of 1024 characters or more is ignored.
    with(id, [&](EditWindowRef *) {
        LocalRoot name;
        roots_link(&name, ws_word(pk_vector_from_wstr(std::u16string(1024, u'a').c_str())));
        jedit_goto_name_by_id(id, 0, name.value);
        slot_release(&name.value);
        roots_unlink(&name);
    });
    EXPECT_EQ(text(id).size(), 12u);
    slot_release(&Rslt());
}

TEST_F(OutlineNav, InsertingAtALine) {
    int id = open_script();
    ASSERT_GT(id, 0);
    result_lines({U"∇r←a", U"r←0", U"∇"});
    cursor(id, 9, 0);
    jedit_insert_at(id, 1, 1);
    EcText t = text(id);
    ASSERT_EQ(t.size(), 13u);
    EXPECT_EQ(t[1], U"∇r←a");
    EXPECT_EQ(t[4], U"∇r←m");
    EXPECT_EQ(field(id, ER_CURSOR_LINE), 2);
    // The old place saved for EP.
    with(id, [&](EditWindowRef *ref) { EXPECT_EQ(jedit_pop_position(ref), 1); });
    EXPECT_EQ(field(id, ER_CURSOR_LINE), 9);
    // A member of kind 61 inside the class: at the class's first function.
    result_lines({U"∇r←b", U"∇"});
    jedit_insert_member(id, 0, U"b", OK_FUNCTION, OK_ANY_CLASS);
    EXPECT_EQ(text(id)[1], U"∇r←b");
    // No text: the method's skeleton named c, at the same place, the cursor on its empty line.
    slot_release(&Rslt());
    jedit_insert_member(id, 0, U"c", OK_FUNCTION, OK_ANY_CLASS);
    t = text(id);
    ASSERT_EQ(t.size(), 20u);
    EXPECT_EQ((EcText{t[1], t[2], t[3], t[4], t[5], t[6]}), (EcText{U"∇ c", U"", U"∇", U"", U"", U"∇r←b"}));
    EXPECT_EQ(field(id, ER_CURSOR_LINE), 2);
    slot_release(&Rslt());
}

// The skeletons by kind: the name after the first line's text, "<" and "^" made "←" and "∇".
TEST_F(OutlineNav, MemberSkeletons) {
    struct Case {
        int kind;
        EcText lines;
        int cursor;
    };
    const Case cases[] = {
        // Each ends with one more empty line than the member needs.
        {OK_CLASS, {U":Class N", U"", U":EndClass", U"", U""}, 1},
        {OK_PROPERTY, {U":Property N", U"", U"∇r←get", U"r←0", U"∇", U"", U"∇set args", U"∇", U":EndProperty", U"", U""}, 1},
        {OK_FIELD, {U":field public N", U""}, 0},
        {OK_FUNCTION, {U"∇ N", U"", U"∇", U"", U""}, 1},
        {255, {U"∇ N", U":Access public", U":Implements constructor", U"", U"∇", U"", U""}, 3},
        {254, {U""}, 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(member_template(c.kind, U"N"), c.cursor) << c.kind;
        EcText got;
        Word *v = ws_ptr(Rslt());
        for (Word i = 0; i < ws_array_count(v); i++) {
            Word *t = ws_ptr(ws_array_data(v)[i]);
            got.emplace_back((const char32_t *)ws_array_data(t), (size_t)ws_array_count(t));
        }
        EXPECT_EQ(got, c.lines) << c.kind;
        slot_release(&Rslt());
    }
}

TEST_F(OutlineNav, MemberCaptions) {
    std::u16string fx = u"⎕FIX':Class Cm'";
    for (int i = 1; i <= 12; i++) fx += u" '∇r←f" + std::u16string(1, (char16_t)(u'a' + i)) + u"' '∇'";
    run({fx + u" ':Class Cn' ':EndClass' ':EndClass'"});
    int id = open(u"Cm");
    ASSERT_GT(id, 0);
    char32_t buffer[256];
    int32_t h = (int32_t)(uintptr_t)hwnd(id);
    int32_t sel = jedit_member_caption(h, OK_FUNCTION, buffer);
    EXPECT_EQ(std::u32string(buffer), U"r←Method12 args");
    EXPECT_EQ(sel & 0xFFFF, 2);
    EXPECT_EQ(sel >> 16, 2 + 6 + 1);
    sel = jedit_member_caption(h, OK_CLASS, buffer);
    EXPECT_EQ(std::u32string(buffer), U"Class1");
    EXPECT_EQ(sel, (6 << 16) | 0);
    jedit_member_caption(h, 255, buffer);
    EXPECT_EQ(std::u32string(buffer), U"Constructor0 args");
}

TEST_F(OutlineNav, ByHandle) {
    int id = open_script();
    ASSERT_GT(id, 0);
    int32_t h = (int32_t)(uintptr_t)hwnd(id);
    EXPECT_EQ(jedit_outline_hwnd(h), rec(id)[ER_OUTLINE]);
    int count = 0;
    jedit_outline_walk_hwnd(h, [](Word *, void *c) { return ++*(int *)c, 0; }, &count);
    EXPECT_EQ(count, 3);
    jedit_refold_hwnd(h, nullptr, 0, 1);
    EXPECT_EQ(depth(id, 6), 2);
    jedit_unfold_node_hwnd(h, node(id, U"In"));
    EXPECT_EQ(depth(id, 6), 1);
    jedit_goto_node_end_hwnd(h, node(id, U"In.k"));
    EXPECT_EQ(field(id, ER_CURSOR_LINE), 7);
}

// ---- The class outline view: a tree beside the script's editor pane ----

struct OutlineView : OutlineNav {
    QwHwnd tree = 0;
    int id = 0;
    QwTreeItem top = 0;
    void TearDown() override {
        if (tree) oview_detach(tree), qw_destroy_window(tree);
        qwt_dialog_driver = nullptr;
        qwt_menu_driver = nullptr;
        OutlineNav::TearDown();
    }
    // The script fixed from its lines, opened, and the view shown on it.
    void show(const std::vector<std::u16string> &lines) {
        std::u16string fx = u"⎕FIX";
        for (const std::u16string &l : lines) fx += u" '" + l + u"'";
        run({fx});
        id = open(lines[0].substr(7));
        ASSERT_GT(id, 0);
        tree = qw_create_window(0, u"SysTreeView32", u"", WS_OVERLAPPED, 0, 0, 200, 300, 0, 0, 0);
        oview_attach(tree, hwnd(id), 0);
        top = oview_show_path(tree, lines[0].substr(7).c_str());
        ASSERT_TRUE(top);
    }
    QwTreeItem next(QwTreeItem item, uint32_t how) { return (QwTreeItem)qw_send(tree, TVM_GETNEXTITEM, how, (int64_t)item); }
    std::u16string label(QwTreeItem item) {
        char16_t buffer[256] = {};
        QwTvItem t{};
        t.mask = TVIF_TEXT | TVIF_HANDLE;
        t.item = item;
        t.text = buffer;
        t.text_max = 256;
        qw_send(tree, TVM_GETITEMW, 0, (int64_t)(intptr_t)&t);
        return buffer;
    }
    std::vector<std::u16string> labels(QwTreeItem item) {
        std::vector<std::u16string> out;
        for (QwTreeItem c = next(item, TVGN_CHILD); c; c = next(c, TVGN_NEXT)) out.push_back(label(c));
        return out;
    }
    QwTreeItem child(QwTreeItem item, const std::u16string &text) {
        for (QwTreeItem c = next(item, TVGN_CHILD); c; c = next(c, TVGN_NEXT))
            if (label(c) == text) return c;
        return 0;
    }
    QwTreeItem open_heading(const std::u16string &text) {
        QwTreeItem h = child(top, text);
        if (!h) return 0;
        oview_on_expanding(tree, h);
        qw_send(tree, TVM_EXPAND, TVE_EXPAND, (int64_t)h);
        return h;
    }
    // The pane's text replaced and recoloured (its outline rebuilt), then the view refreshed.
    void retext(const EcText &lines) {
        Word v = texts32(lines);
        jedit_set_line_texts((int32_t)(uintptr_t)hwnd(id), (int)lines.size(), v);
        slot_release(&v);
        with(id, [&](EditWindowRef *ref) { newcol_refresh(ref); });
        oview_fill(tree, top);
    }
};

// Two methods and a field: [Fields] and [Methods] only, their members sorted with the members'
// lines and levels; a method made a constructor moves to [Constructors] at the next refresh and
// the open [Methods] stays open and keeps its item; deleting the only field takes [Fields] away.
TEST_F(OutlineView, HeadingsFollowTheScript) {
    show({u":Class Cv", u":Field Public f←1", u"∇r←b", u"r←1", u"∇", u"∇r←a", u"r←2", u"∇", u":EndClass"});
    EXPECT_EQ(labels(top), (std::vector<std::u16string>{u"[Fields]", u"[Methods]"}));
    EXPECT_EQ(treeview_item_type(tree, top), (uint32_t)OVIEW_TOP);
    EXPECT_EQ(oview_item_range(tree, top), nullptr);
    QwTreeItem methods = open_heading(u"[Methods]");
    ASSERT_TRUE(methods);
    EXPECT_EQ(treeview_item_type(tree, methods), (uint32_t)OVIEW_H_METHODS);
    EXPECT_EQ(labels(methods), (std::vector<std::u16string>{u"a", u"b"}));
    QwTreeItem a = child(methods, u"a");
    OviewRange *ra = oview_item_range(tree, a);
    ASSERT_TRUE(ra);
    EXPECT_EQ(treeview_item_type(tree, a), (uint32_t)OVIEW_METHOD);
    EXPECT_EQ((std::vector<int>{ra->first, ra->last, ra->level}), (std::vector<int>{5, 7, 1}));
    retext({U":Class Cv", U":Field Public f←1", U"∇b", U":Implements Constructor", U"∇", U"∇r←a", U"r←2", U"∇",
            U":EndClass"});
    EXPECT_EQ(labels(top), (std::vector<std::u16string>{u"[Constructors]", u"[Fields]", u"[Methods]"}));
    EXPECT_EQ(child(top, u"[Methods]"), methods) << "updated in place";
    EXPECT_EQ(labels(methods), (std::vector<std::u16string>{u"a"})) << "the open heading refilled";
    EXPECT_EQ(child(methods, u"a"), a);
    QwTreeItem constructors = open_heading(u"[Constructors]");
    EXPECT_EQ(labels(constructors), (std::vector<std::u16string>{u"b"}));
    EXPECT_EQ(treeview_item_type(tree, child(constructors, u"b")), (uint32_t)OVIEW_CONSTRUCTOR);
    retext({U":Class Cv", U"⍝", U"∇b", U":Implements Constructor", U"∇", U"∇r←a", U"r←2", U"∇", U":EndClass"});
    EXPECT_EQ(labels(top), (std::vector<std::u16string>{u"[Constructors]", u"[Methods]"}));
}

// Nested classes, namespaces and dfns: a nested class is a member of [Classes] with its own
// headings; [Dfns] is never shown; a heading whose item carries data is system error 750.
TEST_F(OutlineView, NestedClassesAndNoDfns) {
    show({u":Class Cw", u"∇r←m", u"r←{⍵}", u"∇", u"d←{⍺+⍵}", u":Class In", u"∇r←k", u"r←2", u"∇", u":EndClass",
          u":Namespace Ns", u":EndNamespace", u":EndClass"});
    std::vector<std::u16string> heads = labels(top);
    EXPECT_EQ(std::count(heads.begin(), heads.end(), u"[Dfns]"), 0);
    EXPECT_EQ(heads, (std::vector<std::u16string>{u"[Methods]", u"[Classes]", u"[Namespaces]"}));
    QwTreeItem classes = open_heading(u"[Classes]");
    QwTreeItem in = child(classes, u"In");
    ASSERT_TRUE(in);
    EXPECT_EQ(labels(in), (std::vector<std::u16string>{u"[Methods]"}));
    oview_on_expanding(tree, child(in, u"[Methods]"));
    EXPECT_EQ(labels(child(in, u"[Methods]")), (std::vector<std::u16string>{u"k"}));
    // A member item named as a heading that is then found for it.
    OviewRange range{1, 3, 1};
    QwTvInsert ins{};
    ins.parent = top;
    ins.after = TVI_LAST;
    ins.item.mask = TVIF_TEXT | TVIF_PARAM;
    std::u16string text = u"[Fields]";
    ins.item.text = text.data();
    TreeItemData *record = tree_item_data_new(OVIEW_FIELD, &range, sizeof range);
    treeview_track_block(tree, record);
    ins.item.param = (int64_t)(intptr_t)record;
    qw_send(tree, TVM_INSERTITEMW, 0, (int64_t)(intptr_t)&ins);
    static RecoveryPoint point;
    sys_error_hook = [](int code) { err_jump(&point, code); };
    int code = err_try(&point, [&] { oview_add_heading(tree, top, OVIEW_H_FIELDS); });
    sys_error_hook = nullptr;
    EXPECT_EQ(code, OVIEW_SYSERR_HEADING);
}

// Choosing a member while the tree has the focus shows its lines in the pane and selects the
// cursor line whole; a heading does not move the pane.
TEST_F(OutlineView, ChoosingAMemberSelectsItsLines) {
    show({u":Class Cs", u"∇r←a", u"r←1", u"∇", u"∇r←b", u"r←2", u"r←3", u"∇", u":EndClass"});
    QwTreeItem methods = open_heading(u"[Methods]");
    qw_set_focus(tree);
    cursor(id, 0, 0);
    oview_on_select(tree, methods);
    EXPECT_EQ(field(id, ER_CURSOR_LINE), 0) << "a heading only previews";
    oview_on_select(tree, child(methods, u"b"));
    EXPECT_EQ(field(id, ER_CURSOR_LINE), 4);
    TextSelection *sel = sel_get(hwnd(id));
    ASSERT_TRUE(sel);
    EXPECT_EQ((std::vector<int>{sel->start_line, sel->start_col, sel->end_line, sel->end_col}), (std::vector<int>{4, 0, 4, 255}));
}

char16_t oview_typed[256];
std::u16string oview_proposed;
uint32_t oview_selection = 0;
void oview_prompt_driver(QwHwnd prompt) {
    char16_t shown[256] = {};
    qw_get_window_text(qw_get_dlg_item(prompt, PROMPT_TEXT_FIELD), shown, 256);
    oview_proposed = shown;
    int64_t sel = qw_send(qw_get_dlg_item(prompt, PROMPT_TEXT_FIELD), EM_GETSEL, 0, 0);
    oview_selection = (uint32_t)sel;
    qw_set_dlg_item_text(prompt, PROMPT_TEXT_FIELD, oview_typed);
    qw_post(prompt, WM_COMMAND, IDOK, 0);
}
int64_t oview_method_command(QwMenu, QwHwnd) { return OVIEW_COMMAND_BASE + OK_FUNCTION; }
int64_t oview_other_command(QwMenu, QwHwnd) { return OVIEW_COMMAND_BASE + 1; }

// Insert Item from the popup: a method in a script of two functions is proposed as r←Method2
// args with "Method2" selected; OK inserts the typed member as a method of the script, and the
// tree follows at the next refresh. A command of no member kind inserts nothing.
TEST_F(OutlineView, InsertItemProposesAndInserts) {
    // The menu comes from the resource library: a stub program bound with it.
    char tmpl[] = "/tmp/quorva-oview-XXXXXX";
    ASSERT_TRUE(mkdtemp(tmpl));
    std::string dir = tmpl;
    ResourceUpdate *u = resstub_begin(dir);
    ASSERT_TRUE(u && reslib_add(u) && resource_write(u) && resource_open(resstub_bound(dir).c_str()) == RES_BOUND);
    struct Unbind {
        std::string dir;
        ~Unbind() {
            resource_open("/proc/self/exe");
            std::filesystem::remove_all(dir);
        }
    } unbind{dir};
    show({u":Class Ci", u"∇r←a", u"r←1", u"∇", u"∇r←b", u"r←2", u"∇", u":EndClass"});
    QwTreeItem methods = open_heading(u"[Methods]");
    str16_ncopy(oview_typed, u"r←Twice x", 255);
    qwt_dialog_driver = oview_prompt_driver;
    qwt_menu_driver = oview_method_command;
    EXPECT_EQ(oview_popup(tree, top, 10, 10), 1);
    EXPECT_EQ(oview_proposed, u"r←Method2 args");
    EXPECT_EQ(oview_selection, (uint32_t)((9 << 16) | 2)) << "Method2";
    EcText t = text(id);
    ASSERT_EQ(t.size(), 13u);  // the method's skeleton: header, empty, ∇ and its two empty lines
    EXPECT_EQ(t[1], U"∇ r←Twice x");
    EXPECT_EQ(t[3], U"∇");
    EXPECT_EQ(labels(top), (std::vector<std::u16string>{u"[Methods]"}));
    EXPECT_EQ(labels(methods), (std::vector<std::u16string>{u"a", u"b"})) << "not yet refreshed";
    oview_fill(tree, top);
    EXPECT_EQ(labels(methods), (std::vector<std::u16string>{u"Twice", u"a", u"b"}));
    qwt_menu_driver = oview_other_command;
    oview_popup(tree, top, 10, 10);
    EXPECT_EQ(text(id).size(), 13u);
}

}  // namespace
