// Edit windows through the development environment's own road: names defined by APL lines,
// windows opened with jedit_open_window, keys run with jwm_run_command, lines, fields, values
// and message boxes read back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "census.h"
#include "core/defn.h"
#include "core/si.h"
#include "editor/command.h"
#include "editor/editkind.h"
#include "editor/editrec.h"
#include "editor/fix.h"
#include "editor/lines.h"
#include "editor/load.h"
#include "editor/marks.h"
#include "editor/open.h"
#include "editor/undo.h"
#include "editor/cursor.h"
#include "editor/views.h"
#include "editor/wintable.h"
#include "editsession.h"
#include "err.h"
#include "gui/events/forms.h"
#include "harness.h"
#include "host/window/dialogbox.h"
#include "host/window/dialogs.h"
#include "host/window/user.h"
#include "host/window/qwin_test.h"
#include "controls/promptdlg.h"
#include "ide/idecommand.h"
#include "ide/ideoptions.h"
#include "memory/pockutil.h"
#include "names/symtab.h"
#include "syserr.h"
#include "threads/thread_debug.h"

typedef std::vector<std::u32string> EwText;

enum : int {
    EW_QT = -3, EW_ER = -4, EW_EP = -7, EW_UC = -8, EW_DC = -9, EW_RL = -18, EW_CT = -21,
    EW_PT = -22, EW_DB = -27, EW_CP = -32, EW_FD = -34, EW_BK = -35, EW_TC = -44, EW_FX = -51,
    EW_AB = -84, EW_PR = -89, EW_TL = -92, EW_S1 = -103,
};

static std::vector<int> ew_routed;
static int ew_tracer_command(EditWindowRef *, int code, Word *) {
    ew_routed.push_back(code);
    return 7;
}
static int ew_props_shown;
static void ew_props(EditWindowRef *) { ew_props_shown++; }
static int ew_settext;
static int64_t ew_count_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    if (msg == WM_SETTEXT) ew_settext++;
    return qw_def_window_proc(h, msg, wp, lp);
}
static QwHwnd ew_counting_form(int w, int h, const char16_t *caption, Word, QwHwnd, uint32_t, Word, int) {
    static const QwClassInfo cls = {u"EwCountingForm", ew_count_proc, 0, 0};
    if (!qw_class_exists(cls.name)) qw_register_class(&cls);
    return qw_create_window(0, cls.name, caption, WS_OVERLAPPED, 0, 0, w, h, 0, 0, 0);
}
static QwHwnd ew_no_form(int, int, const char16_t *, Word, QwHwnd, uint32_t, Word, int) { return 0; }

struct EditWin : ::testing::Test {
    EditWindowRef session;
    void SetUp() override {
        editsession_begin(&session, 64 << 20);
        ew_routed.clear();
        ew_props_shown = 0;
    }
    void TearDown() override {
        WindowKindOps[WINDOW_KIND_TRACER].command = saved_tracer;
        jedit_form_opener = saved_form;
        jedit_current_thread = saved_thread;
        jedit_gui_text = nullptr;
        jedit_ed_in_progress = 0;
        ws_debug_flags = 0;
        editsession_end(&session);
    }
    int (*saved_tracer)(EditWindowRef *, int, Word *) = WindowKindOps[WINDOW_KIND_TRACER].command;
    decltype(jedit_form_opener) saved_form = jedit_form_opener;
    decltype(jedit_current_thread) saved_thread = jedit_current_thread;

    static Word *rec_of(EditWindowRef *r) { return editref_record(r); }
    void run(const std::vector<std::u16string> &lines) {
        HarnessRun r = harness_run(lines);
        ASSERT_TRUE(r.errors.empty()) << "error " << r.errors[0].number << " in line " << r.errors[0].input;
    }
    // Opens the name; the APL error raised, or 0, in *en.
    int open(const std::u16string &name, int kind = WINDOW_KIND_EDITOR, int32_t object_kind = 0,
             uint32_t flags = 0, uint32_t *en = nullptr) {
        int id = 0;
        uint32_t e = err_guarded([&] {
            pi_set_rarg(name);
            id = jedit_open_window(kind, 0, object_kind, nullptr, 0, flags, 0);
        });
        if (en) *en = e;
        else EXPECT_EQ(e, 0u);
        return id;
    }
    static void pi_set_rarg(const std::u16string &name) {
        slot_release(&Rarg());
        Rarg() = ws_word(pk_vector_from_wstr(name.c_str()));
    }
    Word *rec(int id) { return ws_ptr(jwm_record_word(jwm_row_of_id(id))); }
    int field(int id, int word) { return editrec_int(rec(id), word); }
    int key(int id, int code) { return jwm_run_command(jwm_row_of_id(id), code); }
    void keys(int id, const std::u32string &text) {
        for (char32_t c : text) key(id, (int)c);
    }
    EwText text(int id) {
        EwText out;
        for (int i = 0; i < field(id, ER_LINE_COUNT); i++) {
            Word *t = jedit_line_text(rec(id), i);
            out.emplace_back((const char32_t *)ws_array_data(t), (size_t)ws_array_count(t));
        }
        return out;
    }
    std::string shown(const std::u16string &expr) { return harness_shown({expr}); }
    std::u16string caption(int id) {
        char16_t buf[2400];
        qw_get_window_text(qw_get_ancestor_root((QwHwnd)jwm_row_values(jwm_row_of_id(id))[WR_HWND]), buf, 2400);
        return buf;
    }
    bool open_row(int id) { return jwm_row_of_id(id) >= 0; }
    // The function frame below the innermost traced one, or null.
    static Word *caller_frame() {
        Word *top = jedit_innermost_traced_frame();
        Word *caller = top ? ws_ptr(top[3]) : nullptr;
        while (caller && !(ws_kind(caller) == BK_RECORD && ((caller[2] >> 12) & 15) == 3)) caller = ws_ptr(caller[3]);
        return caller;
    }
    void hold(int id, EditWindowRef *ref) { roots_link(&ref->root, ws_counted(jwm_record_word(jwm_row_of_id(id)))); }
    static void drop(EditWindowRef *ref) {
        slot_release(&ref->root.value);
        roots_unlink(&ref->root);
    }
};

// ---- The kinds ----

TEST_F(EditWin, EditKindTable) {
    struct Row { int32_t flag; const char16_t *name; char32_t t1, t2; uint32_t mask; };
    const Row rows[] = {
        {0, u"Unknown", U'?', 0, 0}, {1, u"Function", U'∇', U'∇', 0x3A},
        {2, u"Character Array", U'-', U'-', 0x10}, {4, u"Numeric Array", U'~', 0, 0x10},
        {8, u"Mixed Array", U'+', 0, 0x10}, {16, u"Nested Array", U'∊', U'∊', 0x10},
        {32, u"OR", U'∇', 0, 0x10}, {64, u"Native File", U'$', 0, 0x10},
        {128, u"Character Vector", U'→', U'→', 0x10}, {256, u"Namespace", U'⍟', U'⍟', 0x17A},
        {512, u"Class", U'○', U'○', 0x17A}, {1024, u"Interface", U'∘', U'∘', 0x17A},
        {2048, u"Session", 0, 0, 0}, {4096, u"Function Signature", 0, 0, 0x10},
        {8192, u"Source File", 0, U'/', 0}, {16384, u"Multiple Objects", 0, 0, 0x17A},
    };
    for (int i = 0; i < EDIT_KIND_ROWS; i++) {
        const EditKindRow &k = EditKindTable[i];
        EXPECT_EQ(k.flag, rows[i].flag) << i;
        EXPECT_EQ(std::u16string(k.name), rows[i].name) << i;
        EXPECT_EQ(k.type_char, rows[i].t1) << i;
        EXPECT_EQ(k.type_char2, rows[i].t2) << i;
        EXPECT_EQ(k.column_mask, rows[i].mask) << i;
        if (i > 0 && i != 12) {
            EXPECT_EQ(editkind_row(rows[i].flag), i);
        }
    }
    EXPECT_EQ(editkind_row(0), 0);
    EXPECT_EQ(editkind_row(EK_SESSION), 1);  // the session shares the function editor's mask
    EXPECT_EQ(editkind_row(EK_CLASS | EK_FUNCTION), 1);
}

// ---- Opening ----

TEST_F(EditWin, OpeningNeedsTheSession) {
    jedit_ide_mode = 0;
    uint32_t en;
    EXPECT_EQ(open(u"foo", WINDOW_KIND_EDITOR, 0, 0, &en), 0);
    EXPECT_EQ(en, EN_DOMAIN);
    EXPECT_EQ(err_last_record().detail, 485);
    EXPECT_EQ(jwm_state.count, 1);
}

TEST_F(EditWin, NewNamesAndReopening) {
    int id = open(u"newfn");
    ASSERT_GT(id, 0);
    EXPECT_EQ(text(id), EwText({U"newfn"}));
    EXPECT_EQ(field(id, ER_KIND_FLAGS), EK_FUNCTION);
    EXPECT_EQ(field(id, ER_CURSOR_LINE), 0);
    EXPECT_EQ(field(id, ER_CURSOR_COL), 5);
    EXPECT_EQ(field(id, ER_COLOURING), 1);
    EXPECT_EQ((int)((harness_symbol(u"newfn")[2] & SYMF_EDIT) >> 16), id);
    // The same name again: the window that shows it, made current.
    jwm_state.current = 0;
    EXPECT_EQ(open(u"newfn"), id);
    EXPECT_EQ(jwm_state.count, 2);
    EXPECT_EQ(jwm_state.current, jwm_row_of_id(id));

    int v = open(u"newvec", WINDOW_KIND_EDITOR, EK_CHAR_VECTOR);
    EXPECT_EQ(text(v), EwText({U""}));
    EXPECT_EQ(field(v, ER_KIND_FLAGS), EK_CHAR_VECTOR);
    EXPECT_EQ(field(v, ER_READ_ONLY), 0);
}

// A name without a value that a suspended function localises opens as a vector of lines.
TEST_F(EditWin, LocalNamesOpenAsLines) {
    run({u"⎕FX'r←lf;lv' 'r←÷0'"});
    harness_run({u"lf"});
    int id = open(u"lv");
    ASSERT_GT(id, 0);
    EXPECT_EQ(field(id, ER_KIND_FLAGS), EK_NESTED);
    EXPECT_EQ(text(id), EwText({U""}));
    harness_run({u")RESET"});
    EXPECT_EQ(field(open(u"notlocal"), ER_KIND_FLAGS), EK_FUNCTION);
}

TEST_F(EditWin, LockedFunctionsDoNotOpen) {
    run({u"⎕FX'r←lf x' 'r←x'", u"⎕LOCK'lf'"});
    ASSERT_NE(ws_ptr(harness_value(u"lf"))[2] & FNT_LOCKED, 0);
    uint64_t boxes = qw_last_box.count;
    EXPECT_EQ(open(u"lf", WINDOW_KIND_TRACER), 0);
    EXPECT_EQ(qw_last_box.count, boxes);
    EXPECT_EQ(open(u"lf"), 0);
    EXPECT_EQ(qw_last_box.count, boxes + 1);
    EXPECT_EQ(qw_last_box.text, u"Can't Edit");
    static std::u16string quiet;
    jedit_gui_text = [](const char16_t *t) { quiet = t; };
    EXPECT_EQ(open(u"lf", WINDOW_KIND_EDITOR, 0, EOF_QUIET), 0);
    EXPECT_EQ(quiet, u"Can't Edit");
    EXPECT_EQ(qw_last_box.count, boxes + 1);
    EXPECT_EQ(jwm_state.count, 1);
    EXPECT_EQ(harness_drop_direct_calls(), 0);
}

TEST_F(EditWin, ErrorsWhileOpeningCloseTheRow) {
    jedit_form_opener = ew_no_form;
    uint32_t en;
    EXPECT_EQ(open(u"nf", WINDOW_KIND_EDITOR, 0, 0, &en), 0);
    EXPECT_EQ(en, EN_LIMIT);
    EXPECT_EQ(jwm_state.count, 1);
    Word *nf = harness_symbol(u"nf");
    EXPECT_TRUE(!nf || (nf[2] & SYMF_EDIT) == 0);
    EXPECT_EQ(harness_drop_direct_calls(), 0);
}

TEST_F(EditWin, Captions) {
    run({u"⎕FX'r←a foo b' 'r←a+b'", u"'util'⎕NS''", u"util.⎕FX'r←g' 'r←1'"});
    jedit_form_opener = ew_counting_form;
    int id = open(u"foo");
    EXPECT_EQ(caption(id), u"foo");
    int g = open(u"util.g");
    EXPECT_EQ(caption(g), u"util.g");
    // Nothing is written when the caption stays the same.
    int before = ew_settext;
    jedit_update_caption(id);
    EXPECT_EQ(ew_settext, before);
    jedit_current_thread = [] { return 3u; };
    char16_t tc[256];
    Word n = thread_caption(3, tc, 256);
    jedit_update_caption(id);
    EXPECT_EQ(caption(id), u"foo (Tid: " + std::u16string(tc, (size_t)n) + u")");
    std::u16string longname(250, u'n');
    int l = open(longname);
    EXPECT_EQ(caption(l), longname);
}

TEST_F(EditWin, WarpMouse) {
    qw_set_cursor_pos(5000, 5000);
    open(u"a1");
    QwPoint p;
    qw_get_cursor_pos(&p);
    EXPECT_EQ(p.x, 5000);
    setenv("QuorvaWarpMouse", "1", 1);
    int id = open(u"a2");
    unsetenv("QuorvaWarpMouse");
    qw_get_cursor_pos(&p);
    QwRect r;
    qw_get_window_rect((QwHwnd)jwm_row_values(jwm_row_of_id(id))[WR_HWND], &r);
    EXPECT_TRUE(p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom);
}

// ---- Loading ----

TEST_F(EditWin, LoadingByValue) {
    run({u"cv←'ab',(⎕UCS 10),'cd'", u"cr←'ab',(⎕UCS 13),'cd',(⎕UCS 10),'e'", u"vtv←'ab' 'cde'",
         u"mix←1 'ab'", u"sc←1 'a' 2", u"nm←2 2⍴⍳4", u"cm←2 3⍴'abcdef'",
         u"js←'{\"a\":1' (,'}')", u"xm←' <a/>' (,'b')"});
    struct Case { const char16_t *name; int32_t kind; int read_only; EwText lines; int colouring; };
    const Case cases[] = {
        {u"cv", EK_CHAR_VECTOR, 0, {U"ab", U"cd"}, 0},
        {u"cr", EK_CHAR_VECTOR, 0, {U"ab", U"cd\ne"}, 0},
        {u"vtv", EK_NESTED, 0, {U"ab", U"cde"}, 0},
        {u"mix", EK_NESTED, RO_VALUE, {U"1  ab "}, 0},
        {u"sc", EK_MIXED, RO_VALUE, {U"1 a 2"}, 0},
        {u"nm", EK_NUMERIC, RO_VALUE, {U"1 2", U"3 4"}, 0},
        {u"cm", EK_CHAR_MATRIX, 0, {U"abc", U"def"}, 0},
        {u"js", EK_NESTED, 0, {U"{\"a\":1", U"}"}, 2},
        {u"xm", EK_NESTED, 0, {U" <a/>", U"b"}, 3},
    };
    for (const Case &c : cases) {
        int id = open(c.name);
        ASSERT_GT(id, 0);
        EXPECT_EQ(field(id, ER_KIND_FLAGS), c.kind);
        EXPECT_EQ(field(id, ER_READ_ONLY), c.read_only);
        EXPECT_EQ(text(id), c.lines);
        EXPECT_EQ(field(id, ER_COLOURING), c.colouring);
    }
    EXPECT_EQ(field(open(u"cr"), ER_LINE_SEP), SEP_AVU_NEWLINE);
}

// A dfn opens as it was typed: no blanks of their own around guards, error guards and ⍺←.
TEST_F(EditWin, DfnsOpenAsTyped) {
    run({u"dd←{⍺←⊢ ⋄ ⍵≡0:⍺ ⋄ ⍵}", u"⎕FX 'ee←{' '0 11::⍬' '⍺←1' '(⍵>0)∧⍺:⍵' '}'"});
    EXPECT_EQ(text(open(u"dd")), EwText({U"dd←{⍺←⊢ ⋄ ⍵≡0:⍺ ⋄ ⍵}"}));
    EXPECT_EQ(text(open(u"ee")), EwText({U"ee←{", U"0 11::⍬", U"⍺←1", U"(⍵>0)∧⍺:⍵", U"}"}));
}

TEST_F(EditWin, SeparatorModes) {
    run({u"cv←'ab',(⎕UCS 10),'cd'"});
    int id = open(u"cv");
    EXPECT_EQ(field(id, ER_LINE_SEP), SEP_LINE_FEED);
    EXPECT_EQ(jedit_line_break_char(rec(id)), U'\n');
    for (int mode : {2, 3, 7}) {
        editrec_set_int(rec(id), ER_LINE_SEP, mode);
        uint32_t en = err_guarded([&] { jedit_line_break_char(rec(id)); });
        EXPECT_EQ(en, mode == 7 ? EN_DOMAIN : EN_NONCE) << mode;
    }
}

TEST_F(EditWin, EmptyLinesOfAFunctionOpenAsEmptyLines) {
    run({u"⎕FX'r←el' '⍝ note' '' 'r←1' '   '"});
    int id = open(u"el");
    ASSERT_GT(id, 0);
    EXPECT_EQ(text(id), EwText({U"r←el", U"⍝ note", U"", U"r←1", U""}));
}

TEST_F(EditWin, TraceWindowsReloadWhenRedefined) {
    run({u"⎕FX'r←tf' 'r←1'"});
    int id = open(u"tf", WINDOW_KIND_TRACER);
    ASSERT_GT(id, 0);
    EXPECT_EQ(field(id, ER_READ_ONLY), 0);
    run({u"⎕FX'r←tf' 'r←2' 'r←3'"});
    jedit_reload_traces(harness_value(u"tf"));
    EXPECT_EQ(text(id), EwText({U"r←tf", U"r←2", U"r←3"}));
    // Coloured again at once.
    EXPECT_EQ(field(id, ER_REFRESH), 0);
    EXPECT_TRUE(jedit_line_record(rec(id), 2)[LR_COLOURS]);
}

// ---- Fixing ----

TEST_F(EditWin, UnchangedFunctionIsNotFixedAgain) {
    run({u"⎕FX'r←uf' 'r←1'"});
    Word before = harness_value(u"uf");
    int id = open(u"uf");
    EXPECT_EQ(key(id, EW_EP), 0);
    EXPECT_FALSE(open_row(id));
    EXPECT_EQ(harness_value(u"uf"), before);
    // S1 fixes even so.
    id = open(u"uf");
    key(id, EW_S1);
    EXPECT_FALSE(open_row(id));
    EXPECT_NE(harness_value(u"uf"), before);
}

TEST_F(EditWin, TrailingBlanksAndLinesGo) {
    run({u"⎕FX'r←tb' 'r←1'"});
    int id = open(u"tb");
    key(id, EW_DC);
    key(id, EW_RL);
    keys(id, U"  ");
    key(id, EW_DC);
    keys(id, U" ");
    EXPECT_EQ(text(id), EwText({U"r←tb", U"r←1  ", U"      "}));
    EditWindowRef ref;
    hold(id, &ref);
    EXPECT_TRUE(jedit_fix(&ref, KEY_FX));
    EXPECT_EQ(text(id), EwText({U"r←tb", U"r←1"}));
    EXPECT_EQ(shown(u"⎕NR'tb'"), " r←tb  r←1 \n");
    EXPECT_EQ(jedit_undo_step(&ref, 1), 1);
    EXPECT_EQ(text(id), EwText({U"r←tb", U"r←1  ", U"      "}));
    drop(&ref);
}

TEST_F(EditWin, RefusedFixes) {
    run({u"⎕FX'r←rf' 'r←1'"});
    int id = open(u"rf");
    key(id, EW_RL);
    for (int i = 0; i < 4; i++) key(id, EW_DB);
    EXPECT_EQ(key(id, EW_EP), 0);
    EXPECT_EQ(qw_last_box.text, u"Cannot fix object without a name");
    EXPECT_TRUE(open_row(id));
    keys(id, U"r←rf");
    key(id, EW_DC);
    key(id, -19);
    keys(id, U"l:");
    key(id, EW_DC);
    keys(id, U"l:");
    EwText kept = text(id);
    EXPECT_EQ(key(id, EW_EP), 0);
    EXPECT_EQ(qw_last_box.text, u"Can't Fix");
    EXPECT_TRUE(open_row(id));
    EXPECT_EQ(text(id), kept);
    EXPECT_EQ(shown(u"⎕NR'rf'"), " r←rf  r←1 \n");
}

TEST_F(EditWin, ArraysAreAssigned) {
    run({u"cv←'ab',(⎕UCS 10),'cd'", u"cr←'ab',(⎕UCS 13),'cd'", u"vtv←'ab' 'cde'", u"cm←2 3⍴'abcdef'"});
    for (const char16_t *name : {u"cv", u"cr", u"vtv", u"cm"}) {
        int id = open(name);
        key(id, EW_RL);
        keys(id, U"x");
        key(id, EW_EP);
        EXPECT_FALSE(open_row(id)) << (int)name[0];
    }
    EXPECT_EQ(shown(u"⎕UCS cv"), "97 98 120 10 99 100\n");
    EXPECT_EQ(shown(u"⎕UCS cr"), "97 98 120 13 99 100\n");
    EXPECT_EQ(shown(u"vtv"), " abx  cde \n");
    EXPECT_EQ(shown(u"cm"), "abcx\ndef \n");
    // A name that became a function meanwhile is left alone.
    run({u"cv←'a'"});
    int id = open(u"cv");
    run({u"⎕EX'cv'", u"⎕FX'cv' '1'"});
    keys(id, U"z");
    EXPECT_EQ(key(id, EW_EP), 0);
    EXPECT_EQ(shown(u"⎕NC'cv'"), "3\n");
}

// The last window an editor system-function call waited for: its row goes and the GUI's
// pending updates are run (the list is emptied and let go).
TEST_F(EditWin, TheLastModalEditFlushesTheGui) {
    run({u"⎕FX'r←mf' 'r←1'"});
    jedit_ed_in_progress = 1;
    int id = open(u"mf");
    jwm_state.modal_edits = 1;
    gui_pending_list = (Word *)malloc(4 * sizeof(Word));
    gui_pending_capacity = 4;
    gui_pending_count = 0;
    EXPECT_EQ(key(id, EW_QT), 1);
    EXPECT_FALSE(open_row(id));
    EXPECT_EQ(jwm_state.modal_edits, 0);
    EXPECT_EQ(gui_pending_list, nullptr);
    EXPECT_EQ(gui_pending_capacity, 0);
}

TEST_F(EditWin, EditorSystemFunctionCollectsTheEdit) {
    run({u"⎕FX'r←ef' 'r←1'"});
    jedit_ed_in_progress = 1;
    int id = open(u"ef");
    int32_t before = jedit_ed_finished;
    Word depth = frame_list_depth();
    keys(id, U" ");
    EXPECT_EQ(key(id, EW_EP), 0);
    EXPECT_EQ(jedit_ed_finished, before + 1);
    EXPECT_EQ(frame_list_depth(), depth + 1);
    // When the call ends, its windows close; other reasons leave them.
    id = open(u"ef");
    EditWindowRef ref;
    hold(id, &ref);
    jedit_close_for_editor_call(&ref, 1);
    EXPECT_TRUE(open_row(id));
    jedit_close_for_editor_call(&ref, 2);
    EXPECT_FALSE(open_row(id));
    EXPECT_EQ(harness_symbol(u"ef")[2] & SYMF_EDIT, 0);
    drop(&ref);
}

TEST_F(EditWin, ClassScripts) {
    run({u"⎕FIX':Class Cs' '∇r←m' 'r←1' '∇' ':EndClass'"});
    Word before = harness_value(u"Cs");
    int id = open(u"Cs");
    ASSERT_GT(id, 0);
    EXPECT_EQ(field(id, ER_KIND_FLAGS), EK_CLASS);
    EXPECT_EQ(text(id).front(), U":Class Cs");
    EXPECT_EQ(caption(id), u"Cs");
    // Without :EndClass the script does not fix: the old class stays.
    key(id, -17);
    key(id, -19);
    for (int i = 0; i < 9; i++) key(id, -25);
    EXPECT_EQ(key(id, EW_EP), 0);
    EXPECT_EQ(qw_last_box.text, u"Can't Fix");
    EXPECT_EQ(harness_value(u"Cs"), before);
    key(id, -93);
    EXPECT_EQ(text(id).back(), U":EndClass");
}

// ---- The dispatcher ----

TEST_F(EditWin, ReadOnlyRouting) {
    WindowKindOps[WINDOW_KIND_TRACER].command = ew_tracer_command;
    run({u"nm←3 2⍴⍳6"});
    int id = open(u"nm");
    ASSERT_NE(field(id, ER_READ_ONLY), 0);
    EXPECT_EQ(key(id, 'a'), 7);
    EXPECT_EQ(key(id, EW_UC), 7);
    EXPECT_EQ(key(id, EW_CP), 7);
    EXPECT_EQ(ew_routed, std::vector<int>({'a', EW_UC, EW_CP}));
    for (int code : {EW_BK, EW_FD, EW_CT, EW_TC, EW_TL}) EXPECT_EQ(key(id, code), 0) << code;
    EXPECT_EQ(ew_routed.size(), 3u);
    editrec_set_int(rec(id), ER_CURSOR_COL, 2);
    EXPECT_EQ(key(id, EW_ER), 0);
    EXPECT_EQ(field(id, ER_CURSOR_LINE), 1);
    EXPECT_EQ(field(id, ER_CURSOR_COL), 0);
}

TEST_F(EditWin, SavedPositionsAndPrompts) {
    run({u"cv←'a',(⎕UCS 10),'b'"});
    int id = open(u"cv");
    EditWindowRef ref;
    hold(id, &ref);
    key(id, EW_DC);
    jedit_push_position(&ref);
    key(id, EW_UC);
    EXPECT_EQ(key(id, EW_EP), 0);
    EXPECT_TRUE(open_row(id));
    EXPECT_EQ(field(id, ER_CURSOR_LINE), 1);
    drop(&ref);
    EXPECT_EQ(key(id, EW_EP), 0);
    EXPECT_FALSE(open_row(id));

    ide_options.confirm_abort = 1;
    struct Case { int32_t answer; bool open; const char *value; };
    for (Case c : {Case{IDCANCEL, true, "a\nb\n"}, Case{IDNO, false, "a\nb\n"}, Case{IDYES, false, "xa\nb\n"}}) {
        id = open(u"cv");
        keys(id, U"x");
        qwt_answer(c.answer);
        EXPECT_EQ(key(id, EW_QT), 0);
        EXPECT_EQ(open_row(id), c.open) << c.answer;
        EXPECT_EQ(shown(u"cv"), c.value) << c.answer;
        if (c.open) {
            EXPECT_EQ(text(id), EwText({U"xa", U"b"}));
            key(id, -93);
            ide_options.confirm_abort = 0;
            key(id, EW_QT);
            ide_options.confirm_abort = 1;
        }
    }
    EXPECT_EQ(qw_last_box.text, u"The object \"cv\" has changed.\r\nDo you want to save the changes?");
    // AB without a prompt fixes and closes.
    id = open(u"cv");
    keys(id, U"y");
    EXPECT_EQ(key(id, EW_AB), 0);
    EXPECT_FALSE(open_row(id));
    EXPECT_EQ(shown(u"cv"), "yxa\nb\n");
}

TEST_F(EditWin, PropertiesNeedAFix) {
    jedit_later.objprops_show = ew_props;
    run({u"⎕FX'r←pf' 'r←1'"});
    int id = open(u"pf");
    key(id, EW_DC);
    keys(id, U"l:");
    key(id, EW_DC);
    keys(id, U"l:");
    key(id, EW_PR);
    EXPECT_EQ(ew_props_shown, 0);
    key(id, EW_DB);
    key(id, EW_DB);
    key(id, EW_PR);
    EXPECT_EQ(ew_props_shown, 1);
    EXPECT_TRUE(open_row(id));
}

TEST_F(EditWin, ErrorsInsideCommands) {
    run({u"cv←'ab',(⎕UCS 10),'cd'"});
    int id = open(u"cv");
    key(id, EW_DC);
    keys(id, U"x");
    jedit_later.paste = [](EditWindowRef *, int) { ws_alloc_words((Word)1 << 40); };
    EXPECT_EQ(key(id, EW_PT), 0);
    EXPECT_EQ(qw_last_box.text, u"WS FULL");
    EXPECT_TRUE(open_row(id));
    EXPECT_EQ(rec(id)[ER_UNDO], 0);
    EXPECT_EQ(rec(id)[ER_REDO], 0);
    EXPECT_EQ(field(id, ER_CURSOR_LINE), 1);
    EXPECT_EQ(field(id, ER_CURSOR_COL), 0);
    EXPECT_EQ(text(id), EwText({U"ab", U"xcd"}));
    jedit_later.paste = [](EditWindowRef *, int) { err_raise(EN_DOMAIN, 0, 0, "test", 1); };
    EXPECT_EQ(key(id, EW_PT), 0);
    EXPECT_EQ(qw_last_box.text, u"Unknown Error");
    EXPECT_TRUE(open_row(id));
    EXPECT_EQ(harness_drop_direct_calls(), 0);
}

TEST_F(EditWin, BeepsAndResizes) {
    run({u"cv←'ab'"});
    int id = open(u"cv");
    uint32_t beeps = qwt_beeps();
    EwText before = text(id);
    for (int code : {-2, -36, -256, -1020}) EXPECT_EQ(key(id, code), 0);
    EXPECT_EQ(qwt_beeps(), beeps + 4);
    EXPECT_EQ(text(id), before);
    EXPECT_EQ(field(id, ER_MODIFIED), 0);
    int rows = field(id, ER_VIS_ROWS), cols = field(id, ER_VIS_COLS);
    key(id, -1014);
    key(id, -1013);
    EXPECT_EQ(field(id, ER_VIS_COLS), cols + 1);
    EXPECT_EQ(field(id, ER_VIS_ROWS), rows + 1);
    key(id, -1015);
    key(id, -1012);
    EXPECT_EQ(field(id, ER_VIS_COLS), cols);
    EXPECT_EQ(field(id, ER_VIS_ROWS), rows);
}

TEST_F(EditWin, ExitOverATraceWindow) {
    run({u"⎕FX'r←tw' 'r←1' 'r←2'"});
    int id = open(u"tw", WINDOW_KIND_TRACER);
    jwm_row_values(jwm_row_of_id(id))[WR_KIND] = WINDOW_KIND_EDITOR;
    jwm_state.tracers--;
    editrec_set_int(rec(id), ER_TRACE_RETURN, 2);
    EXPECT_EQ(key(id, EW_EP), 0);
    ASSERT_TRUE(open_row(id));
    EXPECT_EQ(jwm_kind_of_id(id), WINDOW_KIND_TRACER);
    EXPECT_EQ(field(id, ER_HILITE_START), 1);
    EXPECT_EQ(field(id, ER_HILITE_LEN), 1);
    EXPECT_EQ(field(id, ER_CURSOR_LINE), 1);
}

TEST_F(EditWin, ConsistencyCheck) {
    run({u"cv←'ab'"});
    int id = open(u"cv");
    ws_debug_flags = 0x40;
    EXPECT_EQ(key(id, EW_DC), 0);
    static RecoveryPoint point;
    editrec_set_int(rec(id), ER_LINE_COUNT, 0);
    sys_error_hook = [](int code) { err_jump(&point, code); };
    // The jump passes the command's guard, which cannot put its hook back on the way.
    ErrHook saved_hook = err_hook;
    RecoveryPoint *saved_guard = err_guard_point;
    int code = err_try(&point, [&] { key(id, -1); });
    err_hook = saved_hook;
    err_guard_point = saved_guard;
    sys_error_hook = nullptr;
    EXPECT_EQ(code, 83);
    ws_debug_flags = 0;
    editrec_set_int(rec(id), ER_LINE_COUNT, 1);
}

TEST_F(EditWin, MethodsOpenTheirScript) {
    run({u"⎕FIX':Class Cm' '∇r←one' 'r←1' '∇' '∇r←two' ':Access Public' 'r←2' '∇' ':EndClass'"});
    int id = open(u"Cm.two");
    ASSERT_GT(id, 0);
    EXPECT_EQ(field(id, ER_KIND_FLAGS), EK_CLASS);
    EXPECT_EQ(text(id).front(), U":Class Cm");
    EXPECT_EQ(field(id, ER_CURSOR_LINE), 4);
    // The caret is placed on that line at once.
    const int32_t *v = jwm_row_values(jwm_row_of_id(id));
    EXPECT_EQ(jwm_caret_row, v[WR_CURSOR_ROW] + v[WR_BORDER]);
    EXPECT_EQ(v[WR_CURSOR_ROW], 4 - field(id, ER_TOP_LINE));
    // The script's window answers for its other functions and for the class itself.
    EXPECT_EQ(open(u"Cm.one"), id);
    EXPECT_EQ(open(u"Cm"), id);
    EXPECT_EQ(jwm_state.count, 2);
    // A name outside the script (here in the space that holds the class) opens its own window.
    run({u"⎕FX'r←beside' 'r←0'"});
    int other = open(u"beside");
    EXPECT_NE(other, id);
    EXPECT_EQ(field(other, ER_KIND_FLAGS), EK_FUNCTION);
    EXPECT_EQ(jwm_state.count, 3);
    EditWindowRef ref;
    hold(id, &ref);
    Word line = WindowKindOps[WINDOW_KIND_EDITOR].line_at(&ref, 4);
    EXPECT_EQ(std::u32string((const char32_t *)ws_array_data(ws_ptr(line)), (size_t)ws_array_count(ws_ptr(line))), U"∇r←two");
    EXPECT_EQ(WindowKindOps[WINDOW_KIND_EDITOR].line_at(&ref, 99), 0u);
    drop(&ref);
}

TEST_F(EditWin, TracersOnTopSwitchToEditing) {
    run({u"⎕FX'r←sg' 'r←1' 'r←÷0'", u"⎕FX'r←sf' 'r←sg'"});
    harness_run({u"sf"});
    int tg = open(u"sg", WINDOW_KIND_TRACER);
    int tf = open(u"sf", WINDOW_KIND_TRACER);
    ASSERT_GT(tf, 0);
    EXPECT_EQ(WindowKindOps[WINDOW_KIND_TRACER].line_at, WindowKindOps[WINDOW_KIND_EDITOR].line_at);
    // sf is not on top: a new editor; sg is: its tracer becomes the editor.
    int ef = open(u"sf");
    EXPECT_NE(ef, tf);
    editrec_set_int(rec(tg), ER_CURSOR_LINE, 2);
    EXPECT_EQ(open(u"sg"), tg);
    EXPECT_EQ(jwm_kind_of_id(tg), WINDOW_KIND_EDITOR);
    EXPECT_EQ(field(tg, ER_TRACE_RETURN), 3);
    EXPECT_EQ(key(tg, EW_EP), 0);
    EXPECT_EQ(jwm_kind_of_id(tg), WINDOW_KIND_TRACER);
    EXPECT_EQ(field(tg, ER_HILITE_START), 2);
    harness_run({u")RESET"});
}

TEST_F(EditWin, SingleTraceKeepsOneWindow) {
    run({u"⎕FX'r←sg' 'r←1' 'r←÷0'", u"⎕FX'r←sf' 'r←0' 'r←sg'", u"1 ⎕TRACE'sg'", u"2 ⎕TRACE'sf'"});
    harness_run({u"sf"});
    Word *caller = caller_frame();
    ASSERT_NE(caller, nullptr);
    int id = open(u"sf", WINDOW_KIND_TRACER);
    caller[FNW_TRACER] = (Word)id;
    ide_options.single_trace = 1;
    EXPECT_EQ(open(u"sg", WINDOW_KIND_TRACER), id);
    EXPECT_EQ(jwm_state.count, 2);
    EXPECT_EQ(text(id), EwText({U"r←sg", U"r←1", U"r←÷0"}));
    // The window shows the new function coloured, with its own marks.
    EXPECT_EQ(field(id, ER_REFRESH), 0);
    EXPECT_TRUE(jedit_line_flags(rec(id), 1) & (MARK_TRACE << 8));
    EXPECT_FALSE(jedit_line_flags(rec(id), 2) & (MARK_TRACE << 8));
    EXPECT_EQ((int)jedit_innermost_traced_frame()[FNW_TRACER], id);
    EXPECT_EQ(caller[FNW_TRACER], 0);
    // sg's frame goes: the window follows sf's frame.
    Word saved = reg_ctx.frame_list;
    reg_ctx.frame_list = ws_word(caller);
    jedit_trace_frame_popped(id);
    EXPECT_EQ((int)caller[FNW_TRACER], id);
    reg_ctx.frame_list = saved;
    EXPECT_EQ(text(id), EwText({U"r←sf", U"r←0", U"r←sg"}));
    EXPECT_EQ(field(id, ER_CURSOR_LINE), 2);
    EXPECT_EQ(field(id, ER_HILITE_START), 2);  // the frame's line shown as executing
    EXPECT_TRUE(jedit_line_flags(rec(id), 2) & (MARK_TRACE << 8));
    EXPECT_FALSE(jedit_line_flags(rec(id), 1) & (MARK_TRACE << 8));
    caller[FNW_TRACER] = 0;
    harness_run({u")RESET"});
}

// Under SingleTrace a trace window showing a class script stays on the script when the traced
// method calls another of the same class: only the block it points at moves.
TEST_F(EditWin, SingleTraceStaysOnTheScript) {
    run({u"⎕FIX':Class Ct' '∇r←a' ':Access Public Shared' 'r←b' '∇' '∇r←b' ':Access Public Shared' 'r←÷0' '∇' ':EndClass'"});
    harness_run({u"Ct.a"});
    Word *caller = caller_frame();
    ASSERT_NE(caller, nullptr);
    int id = open(u"#.Ct.a", WINDOW_KIND_TRACER);
    ASSERT_GT(id, 0);
    ASSERT_EQ(field(id, ER_KIND_FLAGS), EK_CLASS);
    EXPECT_EQ(field(id, ER_HEADER_OFFSET), 1);
    caller[FNW_TRACER] = (Word)id;
    ide_options.single_trace = 1;
    EXPECT_EQ(open(u"#.Ct.b", WINDOW_KIND_TRACER), id);
    EXPECT_EQ(text(id).front(), U":Class Ct");
    EXPECT_EQ(field(id, ER_HEADER_OFFSET), 5);
    // Back in a: the block of a again, its executing line shown.
    Word saved = reg_ctx.frame_list;
    reg_ctx.frame_list = ws_word(caller);
    jedit_trace_frame_popped(id);
    reg_ctx.frame_list = saved;
    EXPECT_EQ(field(id, ER_HEADER_OFFSET), 1);
    EXPECT_EQ(field(id, ER_HILITE_START), 1 + (int)caller[FNW_LINE_NO]);
    caller[FNW_TRACER] = 0;
    harness_run({u")RESET"});
}

TEST_F(EditWin, ScriptsFixWithTheirWindow) {
    run({u"⎕FIX':Class Cf' '∇r←m' ':Access Public' 'r←1' '∇' ':EndClass'"});
    ide_options.init_full_script_normal = 1;
    int id = open(u"Cf");
    key(id, EW_DC);
    key(id, EW_DC);
    key(id, EW_DC);
    key(id, -19);
    keys(id, U"r←2⍝");
    Word before = harness_value(u"Cf");
    EXPECT_EQ(key(id, EW_S1), 0);
    EXPECT_FALSE(open_row(id));
    EXPECT_EQ(shown(u"(⎕NEW Cf).m"), "2\n");
    // The functions were brought up to date in the class that was there.
    EXPECT_EQ(harness_value(u"Cf"), before);
}

// The partial fix of a script follows Editor\InitFullScriptSusp when a frame of the state
// indicator carries the window, Editor\InitFullScriptNormal otherwise.
TEST_F(EditWin, ScriptFixModeOfSuspendedWindows) {
    run({u"⎕FIX':Class Cw' '∇r←m' ':Access Public' 'r←1' '∇' ':EndClass'", u"⎕FX'r←sw' 'r←÷0'"});
    harness_run({u"sw"});
    Word *top = jedit_innermost_traced_frame();
    ASSERT_NE(top, nullptr);
    ide_options.init_full_script_normal = 0;
    ide_options.init_full_script_susp = 1;
    auto change_and_fix = [&](bool carried, char32_t digit) {
        int id = open(u"Cw");
        if (carried) top[FNW_TRACER] = (Word)id;
        editrec_set_int(rec(id), ER_CURSOR_LINE, 3);
        key(id, -19);
        keys(id, std::u32string(U"r←") + digit + U"⍝");
        EXPECT_EQ(key(id, EW_S1), 0);
        top[FNW_TRACER] = 0;
    };
    Word before = harness_value(u"Cw");
    change_and_fix(true, U'2');
    EXPECT_EQ(harness_value(u"Cw"), before);  // refixed in place
    EXPECT_EQ(shown(u"(⎕NEW Cw).m"), "2\n");
    change_and_fix(false, U'3');
    EXPECT_NE(harness_value(u"Cw"), before);  // a new class
    EXPECT_EQ(shown(u"(⎕NEW Cw).m"), "3\n");
    ide_options.init_full_script_normal = 1;
    ide_options.init_full_script_susp = 0;
    harness_run({u")RESET"});
}

// A script opens coloured, its outline built and its blocks' marks loaded.
TEST_F(EditWin, ScriptsOpenColouredWithTheirOutline) {
    run({u"⎕FIX':Class Co' '∇r←m' ':Access Public' 'r←1' '∇' '∇r←n' 'r←2' 'r←3' '∇' ':EndClass'",
         u"2 ⎕STOP'Co.n'"});
    int id = open(u"Co");
    ASSERT_GT(id, 0);
    EXPECT_EQ(field(id, ER_REFRESH), 0);
    EXPECT_TRUE(ws_is_block(rec(id)[ER_OUTLINE]));
    EXPECT_TRUE(jedit_line_flags(rec(id), 7) & (MARK_STOP << 8));
    EXPECT_TRUE(jedit_line_record(rec(id), 1)[LR_COLOURS]);
}

// Clicks on a window cell: the gutter counts as the first text column, below the last line a
// blank line is appended and the caret goes there.
TEST_F(EditWin, ClicksMoveTheCursorAndPlaceTheCaret) {
    run({u"⎕FX 'r←clk' 'r←1' 'r←2'"});
    int id = open(u"clk");
    ASSERT_GT(id, 0);
    EditWindowRef ref;
    roots_link(&ref.root);
    jwm_bind_record(&ref, jwm_row_of_id(id));
    jwm_state.current = jwm_row_of_id(id);
    // The text starts after the gutter's columns before it (the strip after it moves nothing).
    int gutter = jedit_text_left(editref_record(&ref));
    EXPECT_LT(gutter, jedit_gutter_width(editref_record(&ref)));
    editrec_set_int(editref_record(&ref), ER_VIS_ROWS, 20);  // the whole text in view
    editrec_set_int(editref_record(&ref), ER_VIS_COLS, 80);
    jedit_set_origin(&ref, 0, 0);
    jwm_click_to_cursor(&ref, 1, 0);  // in the gutter (or the first column without one)
    EXPECT_EQ(field(id, ER_CURSOR_LINE), 1);
    EXPECT_EQ(field(id, ER_CURSOR_COL), 0);
    jwm_click_to_cursor(&ref, 2, gutter + 3);
    EXPECT_EQ(field(id, ER_CURSOR_LINE), 2);
    EXPECT_EQ(field(id, ER_CURSOR_COL), 3);
    EXPECT_EQ(jwm_row_values(jwm_row_of_id(id))[WR_CURSOR_COL], gutter + 3);
    EXPECT_EQ(jwm_caret_row, 2);
    EXPECT_EQ(jwm_caret_col, gutter + 3);
    int lines = field(id, ER_LINE_COUNT);
    jwm_click_to_cursor(&ref, lines + 5, gutter + 1);
    EXPECT_EQ(field(id, ER_LINE_COUNT), lines + 1);
    EXPECT_EQ(field(id, ER_CURSOR_LINE), lines);
    EXPECT_EQ(jwm_caret_row, lines);
    slot_release(&ref.root.value);
    roots_unlink(&ref.root);
}

// Go to Line: the number prompt names the last line; an answer beyond it lands on the last line,
// one within it on that line; Cancel moves nothing.
static std::u16string ew_goto_prompt, ew_goto_typed;
static int32_t ew_goto_button;
static void ew_goto_driver(QwHwnd d) {
    char16_t buf[256] = {};
    qw_get_window_text(qw_get_dlg_item(d, PROMPT_NUMBER_LABEL), buf, 256);
    ew_goto_prompt = buf;
    qw_set_window_text(qw_get_dlg_item(d, PROMPT_NUMBER_FIELD), ew_goto_typed.c_str());
    qwt_click(qw_get_dlg_item(d, ew_goto_button), 1, 1);
}

TEST_F(EditWin, GoToLineAsksAndClampsToTheLastLine) {
    std::u16string fx = u"⎕FX 'r←f'";
    for (int i = 1; i <= 20; i++) fx += u" 'r←" + std::u16string(1, (char16_t)(u'0' + i % 10)) + u"'";
    run({fx});
    int id = open(u"f");
    ASSERT_EQ(field(id, ER_LINE_COUNT), 21);
    uint64_t hwnd = (uint64_t)(uint32_t)jwm_row_values(jwm_row_of_id(id))[WR_HWND];
    struct Case {
        const char16_t *typed;
        int32_t button;
        int line;
    } cases[] = {{u"500", IDOK, 20}, {u"7", IDOK, 7}, {u"3", IDCANCEL, 7}};
    for (const Case &c : cases) {
        ew_goto_typed = c.typed;
        ew_goto_button = c.button;
        qwt_dialog_driver = ew_goto_driver;
        ide_goto_line(hwnd);
        EXPECT_EQ(ew_goto_prompt, u"&Line Number (0 - 20):");
        EXPECT_EQ(field(id, ER_CURSOR_LINE), c.line) << std::string(c.typed, c.typed + 1);
    }
    qwt_dialog_driver = nullptr;
}
