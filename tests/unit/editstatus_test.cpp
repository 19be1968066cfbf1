// Edit status texts, window classes, the read-only state of a localised name, the edit-type
// dialog and the release of the edited name.
#include "editcmd_fixture.h"

#include "core/defn.h"
#include "core/dfn/dfn.h"

#include "editor/cursor.h"
#include "editor/edittypedlg.h"
#include "ide/objtime.h"
#include "editor/editkind.h"
#include "editor/editstatus.h"
#include "editor/load.h"
#include "names/dot.h"
#include "names/symtab.h"
#include "host/window/dialogbox.h"
#include "host/window/dialogs.h"
#include "host/window/classes.h"
#include "host/window/qwin_test.h"

static std::vector<std::pair<int, int>> es_notified;
static std::u16string es_answer_name;
static int32_t es_answer_kind;
static int32_t es_dialog(int32_t, char16_t *buffer, int capacity, int32_t) {
    if (es_answer_kind) {
        size_t n = es_answer_name.size() < (size_t)capacity ? es_answer_name.size() : (size_t)capacity;
        for (size_t i = 0; i < n; i++) buffer[i] = es_answer_name[i];
        buffer[n] = 0;
    }
    return es_answer_kind;
}

struct EditStatus : EditCmd {
    void SetUp() override {
        EditCmd::SetUp();
        es_notified.clear();
        jedit_readonly_notify = [](int id, int ro) { es_notified.push_back({id, ro}); };
        jedit_edit_type_dialog = es_dialog;
    }
    void TearDown() override {
        jedit_search_wrapped = 0;
        EditCmd::TearDown();
    }
    int32_t h(int id) { return (int32_t)(uintptr_t)hwnd(id); }
    std::u16string caption(int id) { return jedit_status_caption(h(id)); }
    int edited_by(const std::u16string &name) { return (int)((harness_symbol(name)[2] & SYMF_EDIT) >> 16); }
};

TEST_F(EditStatus, Captions) {
    int f = open(u"nf");
    EXPECT_EQ(caption(f), u" New Function");
    key(f, 'x');
    EXPECT_EQ(caption(f), u" New Modified Function");
    run({u"n←1 (2 3)"});
    int n = open(u"n");
    editrec_set_int(rec(n), ER_READ_ONLY, RO_OPENED);
    EXPECT_EQ(caption(n), u" Readonly Nested Array");
    editrec_set_int(rec(n), ER_COLOURING, 2);
    EXPECT_EQ(caption(n), u" Readonly Nested Array ( coloured as JSON )");
    editrec_set_int(rec(n), ER_COLOURING, 3);
    EXPECT_EQ(caption(n), u" Readonly Nested Array ( coloured as XML )");
    editrec_set_int(rec(n), ER_KIND_FLAGS, EK_SIGNATURE);
    editrec_set_int(rec(n), ER_COLOURING, 1);
    EXPECT_EQ(caption(n), u" Function Signature");
    jedit_search_wrapped = 1;
    EXPECT_EQ(caption(n), u"  Search wrapped");
}

TEST_F(EditStatus, ShapeAndPosition) {
    run({u"m←2 5⍴'abcdefghij'", u"n←(1 2)(3 4)(5 6)(7 8)", u"s←5"});
    int m = open(u"m");
    EXPECT_EQ(std::u16string(jedit_shape_text(h(m), 15)), u"Shape: 2x5 (Depth: 1)");
    int n = open(u"n");
    EXPECT_EQ(std::u16string(jedit_shape_text(h(n), 7)), u"Shape: 4 (2)");
    int s = open(u"s");
    EXPECT_EQ(std::u16string(jedit_shape_text(h(s), 3)), u"Shape: (scalar)1");
    key(m, 'x');
    EXPECT_EQ(std::u16string(jedit_shape_text(h(m), 15)), u"");
    int p = open_lines({U"1", U"2", U"3", U"4", U"5", U"6", U"7", U"8", U"9", U"10"});
    cursor(p, 3, 7);
    EXPECT_EQ(std::u16string(jedit_pos_text(h(p))), u" Pos: 3/10,7");
}

TEST_F(EditStatus, LocalisedNamesMakeTheWindowReadOnly) {
    run({u"gv←'abc'", u"⎕FX'r←lf;gv' 'gv←2' 'r←÷0'"});
    int id = open(u"gv");
    harness_run({u"lf"});
    EXPECT_EQ(field(id, ER_READ_ONLY) & RO_LOCALISED, RO_LOCALISED);
    ASSERT_EQ(es_notified.size(), 1u);
    EXPECT_EQ(es_notified[0], std::make_pair(id, 1));
    EXPECT_EQ(edited_by(u"gv"), 0);  // the local is not the edited object
    harness_run({u"→"});
    EXPECT_EQ(field(id, ER_READ_ONLY) & RO_LOCALISED, 0);
    EXPECT_EQ(es_notified.back(), std::make_pair(id, 0));
    EXPECT_EQ(edited_by(u"gv"), id);
}

TEST_F(EditStatus, EditTypeDialog) {
    run({u"aa←2 2⍴'abcd'"});
    int id = open(u"aa");
    int32_t kind = field(id, ER_KIND_FLAGS);
    es_answer_kind = 0;
    key(id, -97);
    EXPECT_EQ(field(id, ER_KIND_FLAGS), kind);
    EXPECT_EQ(edited_by(u"aa"), id);
    es_answer_name = u"zz";
    es_answer_kind = EK_CHAR_VECTOR;
    key(id, -97);
    EXPECT_EQ(edited_by(u"aa"), 0);
    EXPECT_EQ(edited_by(u"zz"), id);
    EXPECT_EQ(field(id, ER_KIND_FLAGS), EK_CHAR_VECTOR);
    EXPECT_EQ(field(id, ER_MODIFIED) & 1, 1);
    // A name another window edits is not taken; the kind still changes.
    run({u"bb←'yz'"});
    int other = open(u"bb");
    es_answer_name = u"bb";
    es_answer_kind = EK_NESTED;
    key(id, -97);
    EXPECT_EQ(edited_by(u"bb"), other);
    EXPECT_EQ(edited_by(u"zz"), id);
    EXPECT_EQ(field(id, ER_KIND_FLAGS), EK_NESTED);
}

TEST_F(EditStatus, ClosingReleasesTheName) {
    run({u"cc←'xy'"});
    int id = open(u"cc");
    EXPECT_EQ(edited_by(u"cc"), id);
    key(id, -3);  // QT: nothing changed, no question
    EXPECT_LT(jwm_row_of_id(id), 0);
    EXPECT_EQ(edited_by(u"cc"), 0);
}

// A window on a name of class 14 (a value the system keeps) takes the name with it.
TEST_F(EditStatus, ClosingExpungesAHiddenName) {
    run({u"hh←'xy'"});
    int id = open(u"hh");
    Word *e = harness_symbol(u"hh");
    ASSERT_NE(e, nullptr);
    sym_set_class(e, NC_HIDDEN);
    key(id, -3);
    EXPECT_LT(jwm_row_of_id(id), 0);
    EXPECT_EQ(sym_class(harness_symbol(u"hh")), NC_UNDEFINED);
    EXPECT_EQ(harness_shown({u"⎕NC'hh'"}), "0\n");
}

// The dialog itself: the name typed over the old one and a kind chosen, or Cancel.
static std::u16string es_typed;
static int32_t es_button;
static bool es_checked_matrix;
TEST_F(EditStatus, EditTypeDialogWindow) {
    jedit_edit_type_dialog = edit_type_dialog_run;
    run({u"ab←2 2⍴'abcd'"});
    int id = open(u"ab");
    static void (*const driver)(QwHwnd) = [](QwHwnd d) {
        es_checked_matrix = qw_is_dlg_button_checked(d, EDITTYPE_MATRIX) == BST_CHECKED;
        char16_t name[16] = {};
        qw_get_window_text(qw_get_dlg_item(d, EDITTYPE_NAME), name, 16);
        EXPECT_EQ(std::u16string(name), u"ab");
        qw_set_dlg_item_text(d, EDITTYPE_NAME, es_typed.c_str());
        if (es_button != IDCANCEL) qwt_click(qw_get_dlg_item(d, es_button), 1, 1);
        qwt_click(qw_get_dlg_item(d, es_button == IDCANCEL ? IDCANCEL : IDOK), 1, 1);
    };
    es_typed = u"zq";
    es_button = IDCANCEL;
    qwt_dialog_driver = driver;
    key(id, -97);
    EXPECT_TRUE(es_checked_matrix);
    EXPECT_EQ(edited_by(u"ab"), id);
    EXPECT_EQ(field(id, ER_KIND_FLAGS), EK_CHAR_MATRIX);
    EXPECT_EQ(field(id, ER_MODIFIED) & 1, 0);
    es_button = EDITTYPE_VECTOR;
    qwt_dialog_driver = driver;
    key(id, -97);
    EXPECT_EQ(edited_by(u"ab"), 0);
    EXPECT_EQ(edited_by(u"zq"), id);
    EXPECT_EQ(field(id, ER_KIND_FLAGS), EK_CHAR_VECTOR);
    EXPECT_EQ(field(id, ER_MODIFIED) & 1, 1);
}

TEST_F(EditStatus, SettingsAndClasses) {
    int32_t first = auto_format_scripts(-1);
    EXPECT_EQ(auto_format_scripts(-1), first);
    auto_format_scripts(-2);
    EXPECT_EQ(auto_format_scripts(-2), !first);
    EXPECT_EQ(auto_format_scripts(-1), first);
    int f = open(u"cf");
    EXPECT_EQ(jedit_window_class(h(f)), 0xFE);
    editrec_set_int(rec(f), ER_READ_ONLY, RO_LOCALISED);
    EXPECT_EQ(jedit_window_class(h(f)), 0xF8);
    run({u"cm←2 2⍴'abcd'"});
    EXPECT_EQ(jedit_window_class(h(open(u"cm"))), 0xEC);
}

// The user who last saved a function, for the status bar.
TEST_F(EditStatus, SavedByText) {
    run({u"⎕FX'r←sb' 'r←1'", u"sv←1 2"});
    ws_ptr(harness_value(u"sb"))[FNH_FIX_TIME] = 0;  // the time part: SavedByTime
    char16_t buffer[256];
    std::u16string user = saved_by_text(harness_value(u"sb"), buffer, 256, 0);
    ASSERT_GE(user.size(), 2u);  // ⎕FX keeps the user's name
    EXPECT_EQ(std::u16string(saved_by_text(harness_value(u"sb"), buffer, 256, 2)), u" Last saved by: " + user);
    EXPECT_EQ(std::u16string(saved_by_text(harness_value(u"sb"), buffer, 17 + (int)user.size() - 1, 2)), u" Last saved by: ");
    EXPECT_EQ(std::u16string(saved_by_text(harness_value(u"sb"), buffer, 2, 2)), u"");
    EXPECT_EQ(std::u16string(saved_by_text(harness_value(u"sv"), buffer, 256, 2)), u" Last saved by: ");
}

// The save time after the user: the date, with flags 4 the time too; only when it fits.
TEST_F(EditStatus, SavedByTime) {
    const char *tz = getenv("TZ");
    std::string old_tz = tz ? tz : "";
    setenv("TZ", "UTC", 1);
    tzset();
    run({u"⎕FX'r←st' 'r←1'", u"st2←{⍵}"});
    ws_ptr(harness_value(u"st"))[FNH_FIX_TIME] = 1700000000;  // 2023-11-14 22:13:20
    char16_t buffer[256];
    std::u16string user = saved_by_text(harness_value(u"st"), buffer, 256, 0);
    ASSERT_GT(user.size(), 12u);
    std::u16string name = user.substr(0, user.size() - 12);
    EXPECT_EQ(user.substr(name.size()), u": 2023-11-14");
    EXPECT_EQ(std::u16string(saved_by_text(harness_value(u"st"), buffer, 256, 6)),
              u" Last saved by: " + name + u": 2023-11-14 22:13");
    // No room for the time and its two characters: the user alone.
    int tight = 16 + (int)name.size() + 12;
    EXPECT_EQ(std::u16string(saved_by_text(harness_value(u"st"), buffer, tight, 2)), u" Last saved by: " + name);
    EXPECT_EQ(std::u16string(saved_by_text(harness_value(u"st"), buffer, tight + 1, 2)),
              u" Last saved by: " + name + u": 2023-11-14");
    // A dfn's time (a dfn typed in the session keeps none).
    EXPECT_EQ(std::u16string(saved_by_text(harness_value(u"st2"), buffer, 256, 0)), u"");
    ws_ptr(harness_value(u"st2"))[DFN_FIX_TIME] = 1700000000;
    EXPECT_EQ(std::u16string(saved_by_text(harness_value(u"st2"), buffer, 256, 0)), u": 2023-11-14");
    struct tm t = {};
    time_t at = 1700000000;
    gmtime_r(&at, &t);
    struct Case {
        int flags;
        const char16_t *text;
    } cases[] = {{0, u"2023-11-14"}, {1, u"Tuesday, 14 November 2023"}, {4, u"2023-11-14 22:13"},
                 {12, u"2023-11-14 22:13:20"}, {255, u"Tuesday, 14 November 2023 22:13:20"}};
    for (const Case &c : cases) {
        EXPECT_EQ(objlist_time_text(&t, buffer, 256, c.flags), (int)std::u16string(c.text).size());
        EXPECT_EQ(std::u16string(buffer), c.text) << c.flags;
    }
    EXPECT_EQ(objlist_time_text(&t, buffer, 10, 0), 0);  // no room: nothing
    EXPECT_EQ(objlist_time_text(&t, buffer, 14, 4), 10);  // the date without the time
    EXPECT_EQ(std::u16string(buffer), u"2023-11-14");
    if (tz) setenv("TZ", old_tz.c_str(), 1);
    else unsetenv("TZ");
    tzset();
}

// A function fixed outside the script of its scripted space says so.
TEST_F(EditStatus, UnscriptedFunctions) {
    run({u"⎕FIX':Namespace Nu' '∇r←f' 'r←1' '∇' ':EndNamespace'", u"Nu.⎕FX'r←g' 'r←2'", u"⎕FX'r←pf' 'r←3'"});
    int id = open(u"pf");
    ASSERT_GT(id, 0);
    EXPECT_EQ(std::u16string(jedit_status_caption(h(id))), u" Function");
    // The window's name entry as the functions of Nu.
    auto caption_for = [&](const std::u16string &name) {
        Word *e = sym_resolve_text16(name.data(), name.size());
        EXPECT_NE(e, nullptr);
        Word saved = rec(id)[ER_NAME];
        rec(id)[ER_NAME] = ws_word(e);
        std::u16string text = jedit_status_caption(h(id));
        rec(id)[ER_NAME] = saved;
        return text;
    };
    EXPECT_EQ(caption_for(u"Nu.f"), u" Function");
    EXPECT_EQ(caption_for(u"Nu.g"), u" Unscripted Function");
}
