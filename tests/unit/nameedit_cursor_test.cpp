// The name under the cursor as a record: dotted names and line references, the builders of a
// token's value, the word autocomplete completes, and the record the IDE leaves in slot 26 (for
// paste into the object and F1 help).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/editrec.h"
#include "editor/keyloop.h"
#include "editor/nameedit_cursor.h"
#include "editor/names.h"
#include "editor/wintable.h"
#include "host/system/help.h"
#include "host/system/shell.h"
#include "host/window/clipboard.h"
#include "host/window/dialogs.h"
#include "host/window/msgloop.h"
#include "host/window/qwin_test.h"
#include "guitest.h"
#include "ideharness.h"
#include "memory/util.h"
#include "memory/pockutil.h"
#include "memory/util.h"
#include "memory/regs.h"
#include "memory/util.h"
#include "names/symtab.h"
#include "partners/clippartner.h"
#include "partners/exchange.h"

struct NameAtCursor : ::testing::Test {
    void SetUp() override { ideharness_begin(); }
    void TearDown() override {
        slot_release(&root_slot(RT_NAME_AT_CURSOR));
        ideharness_end();
    }
    static std::u32string chars(Word v) {
        char32_t buf[256];
        int64_t n = pk_chars_to_str32(ws_ptr(v), buf, 255);
        return std::u32string(buf, (size_t)n);
    }
    static int64_t small_int(const Word *a) {
        const void *d = ws_array_data(const_cast<Word *>(a));
        switch (ws_elem_type(a)) {
        case ET_INT8: return *(const int8_t *)d;
        case ET_INT16: return *(const int16_t *)d;
        case ET_INT32: return *(const int32_t *)d;
        default: return -99;
        }
    }
    // The record's text and line (-1 for no line) as "text:line".
    static std::u32string shown(Word record) {
        Word *items = ws_array_data(ws_ptr(record));
        Word *line = ws_ptr(items[NAC_LINE]);
        std::u32string s = chars(items[NAC_TEXT]) + U":";
        if (ws_array_count(line) == 0) return s + U"-";
        for (char c : std::to_string(small_int(line))) s += (char32_t)c;
        return s;
    }
    static Word build_at(const std::u32string &text, Word column) {
        Word from = 0, length = 0;
        if (!name_token_at_caret(text.data(), (Word)text.size(), column, &from, &length)) return 0;
        return name_record_build(text.data(), (Word)text.size(), from, length, false);
    }
};

TEST_F(NameAtCursor, RecordsOfDottedNamesAndLineReferences) {
    struct Case {
        const char32_t *text;
        Word column;
        const char32_t *record;  // null: no name
    } cases[] = {
        {U"A.B.C[3]", 2, U"A.B.C:3"},
        {U"⎕SE.x+1", 0, U"⎕SE.x:-"},
        {U"f[1 2]", 0, U"f:-"},
        {U"f[ 12 ]", 1, U"f:12"},
        {U"g  h", 2, nullptr},
        {U"f[12345678901234567890123456789012]", 0, U"f:-"},
    };
    for (const Case &c : cases) {
        Word r = build_at(c.text, c.column);
        if (!c.record) {
            EXPECT_EQ(r, 0);
            continue;
        }
        ASSERT_NE(r, 0);
        EXPECT_TRUE(shown(r) == c.record);
        slot_release(&r);
    }
}

TEST_F(NameAtCursor, ValuesOfTokens) {
    harness_run({u"ns←⎕NS ''", u"ns.w←1 2", u"v←'abc'"});
    auto value_at = [](const std::u32string &text, Word column) {
        return name_scan_at(text.data(), (Word)text.size(), column, scan_name_token, name_value_at, nullptr, nullptr);
    };
    Word v = value_at(U"1+ns.w", 3);
    ASSERT_NE(v, 0);
    EXPECT_EQ(ws_array_count(ws_ptr(v)), 2);
    slot_release(&v);
    EXPECT_EQ(value_at(U"⎕IO", 1), 0) << "a system name gives no value";
    EXPECT_EQ(value_at(U"nothing", 1), 0);
    // The value-tip lookup asks a window that exists.
    Word text = ws_word(pk_vector_from_str32(U"v,1"));
    Word found = 0;
    EXPECT_EQ(value_tip_lookup(0, text, 0, &found), 1);
    EXPECT_TRUE(found && chars(found) == U"abc");
    EXPECT_EQ(value_tip_lookup(77, text, 0, &found), 0) << "no such window";
    slot_release(&found);
    slot_release(&text);
}

TEST_F(NameAtCursor, WordBeforeTheCursor) {
    struct Case {
        const char32_t *text;
        Word position;
        int32_t flags;
        const char32_t *word;  // null: the position is inside a word
        int32_t context;       // result bits beyond flags
    } cases[] = {
        {U"x←ns.", 5, 0, U"ns.", AC_CTX_NAME},
        {U"1+⎕IO", 5, 0, U"⎕IO", AC_CTX_NAME},
        {U"1+⎕IO", 5, 0x10, U"", AC_CTX_NAME},
        {U")LOAD myw", 9, 0, U"myw", 6},
        {U"]ucmd arg", 5, 0, U"ucmd", AC_CTX_USER_COMMAND},
        {U"  a b", 5, 0x20, U"a b", 0},
        {U"abc+1", 2, 0, nullptr, 0},
        {U"f(x)", 3, 0, U"x", AC_CTX_NAME},
        // Nothing but blanks before the cursor, or nothing at all: no word, nothing read past it.
        {U"   ", 3, 0x40, U"", 0},
        {U"", 0, 0x40, U"", 0},
    };
    for (const Case &c : cases) {
        Word word = 0;
        std::u32string s = c.text;
        std::vector<char32_t> t(s.begin(), s.end());  // no terminator to read by mistake
        int32_t r = ac_word_before(t.data(), (Word)t.size(), c.position, &word, c.flags);
        if (!c.word) {
            EXPECT_EQ(r, c.flags | AC_WORD_INSIDE);
            EXPECT_EQ(word, 0);
            continue;
        }
        EXPECT_EQ(r, c.flags | c.context) << (int)c.position;
        ASSERT_NE(word, 0);
        EXPECT_TRUE(chars(word) == c.word) << (int)c.position;
        slot_release(&word);
    }
}

static int64_t nac_other_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) { return qw_def_window_proc(h, msg, wp, lp); }

// The record of the name under an editor's cursor in slot 26: its symbol is what the IDE's
// paste into the object overwrites (a variable, or an undefined name made there).
TEST_F(NameAtCursor, PasteIntoTheObjectUnderTheCursor) {
    int started = err_main_started;
    err_main_started = 1;
    ASSERT_TRUE(exchange_formats_register());
    QwClassInfo k{u"NacOtherProgram", nac_other_proc, 0, 0};
    ASSERT_NE(qw_register_class(&k), 0u);
    QwHwnd other = qw_create_window(0, u"NacOtherProgram", u"", 0, 0, 0, 0, 0, 0, 0, 0);
    auto put_text = [&](const std::string &text) {
        ASSERT_TRUE(qw_open_clipboard(other));
        qw_empty_clipboard();
        if (!text.empty()) {
            QwGlobal h = qw_global_alloc(GMEM_MOVEABLE, text.size());
            memcpy(qw_global_lock(h), text.data(), text.size());
            qw_global_unlock(h);
            qw_set_clipboard_data(CF_TEXT, h);
        }
        qw_close_clipboard();
    };
    harness_run({u"clipv←'CLIPP  '", u"⎕ED 'clipv'"});
    ASSERT_EQ(jwm_state.count, 2);
    struct Case {
        const char16_t *setup;  // defines the name CLIPP, or nothing
        int column;             // the editor's cursor column (0 on CLIPP)
        std::string clip;       // 8-bit text on the clipboard, "" for none
        const char16_t *message;
        const char16_t *after;  // ⍕ of CLIPP's shape and value afterwards, null when undefined
    } cases[] = {
        {nullptr, 6, "1\t2", u"Cursor does not select an object", nullptr},
        {u"CLIPP←5", 0, "1\t2", nullptr, u"1 2:1 2"},
        {nullptr, 0, "7", nullptr, u":7"},
        {u"CLIPP←{⍵}", 2, "1\t2", u"Current object value cannot be overwritten", nullptr},
        {u"CLIPP←5", 0, "", u"Unable to create new value for object", u":5"},
    };
    for (const Case &c : cases) {
        harness_run({u"⎕EX 'CLIPP'"});
        if (c.setup) harness_run({c.setup});
        jwm_state.current = 1;
        editrec_set_int(ws_ptr(jwm_record_word(1)), ER_CURSOR_LINE, 0);
        editrec_set_int(ws_ptr(jwm_record_word(1)), ER_CURSOR_COL, c.column);
        put_text(c.clip);
        uint64_t boxes = qw_last_box.count;
        if (c.message) qwt_answer(IDOK);
        clip_paste_to_object();
        EXPECT_EQ(qw_last_box.count, boxes + (c.message ? 1 : 0)) << c.clip;
        if (c.message) {
            EXPECT_EQ(qw_last_box.text, c.message);
        }
        if (c.after) {
            harness_run({u"CLIPTS←(⍕⍴CLIPP),':',1↓∊(⎕UCS 10),¨↓⍕CLIPP"});
            Word s = harness_value(u"CLIPTS");
            std::u32string got = chars(s);
            EXPECT_TRUE(got == std::u32string(c.after, c.after + std::char_traits<char16_t>::length(c.after)))
                << c.clip;
            EXPECT_EQ(sym_class(harness_symbol(u"CLIPP")), 2);
        }
    }
    // The record itself: the name, no line, the symbol.
    Word *r = ws_ptr(root_slot(RT_NAME_AT_CURSOR));
    EXPECT_TRUE(shown(ws_word(r)) == U"CLIPP:-");
    EXPECT_EQ(ws_ptr(ws_array_data(r)[NAC_SYMBOL]), harness_symbol(u"CLIPP"));
    err_main_started = started;
}

static int nac_helps;
static intptr_t nac_engine(intptr_t, const char16_t *, uint32_t, uintptr_t) { return ++nac_helps; }
static int nac_open(const char16_t *) { return ++nac_helps; }

// F1 without a definition asks for help on the name under the cursor.
TEST_F(NameAtCursor, F1HelpIsWiredToTheNameUnderTheCursor) {
    HelpEngineFn engine = help_engine_fn;
    ShellOpenFn open = shell_open_fn;
    help_engine_fn = nac_engine;
    shell_open_fn = nac_open;
    nac_helps = 0;
    clip_name_hooks_install();
    EXPECT_NE(jwm_context_help_hook, nullptr);
    harness_run({u"clipv←'⎕IO+1'", u"⎕ED 'clipv'"});
    jwm_state.current = 1;
    editrec_set_int(ws_ptr(jwm_record_word(1)), ER_CURSOR_COL, 1);
    jwm_context_help_hook();
    Word *r = ws_ptr(root_slot(RT_NAME_AT_CURSOR));
    EXPECT_TRUE(shown(ws_word(r)) == U"⎕IO:-");
    EXPECT_EQ(nac_helps, 1) << "help asked once";
    jwm_context_help_hook = nullptr;
    help_engine_fn = engine;
    shell_open_fn = open;
}

// A name through a variable resolves to nothing and an error inside the search is dropped: the
// registers come back as they were and nothing is reported.
TEST_F(NameAtCursor, SearchThroughAVariableLeavesTheRegisters) {
    harness_run({u"clipv←'abc'", u"t←'clipv.zz'", u"⎕ED 't'"});
    jwm_state.current = 1;
    Word marker = ws_word(pk_vector_from_str32(U"kept"));
    slot_release(&Rarg());
    Rarg() = marker;
    slot_release(&root_slot(RT_NAME_AT_CURSOR));
    root_slot(RT_NAME_AT_CURSOR) = ws_word(pk_int_scalar(42));
    harness_capture_channel();
    jwm_name_at_cursor();
    harness_release_channel();
    EXPECT_EQ(Rarg(), marker);
    EXPECT_TRUE(harness_channel_text.empty()) << "nothing reported";
    Word v = root_slot(RT_NAME_AT_CURSOR);
    Word *r = ws_ptr(v);
    if (ws_kind(r) == BK_NESTED) {
        EXPECT_TRUE(shown(v) == U"clipv.zz:-");
        EXPECT_NE(ws_kind(ws_ptr(ws_array_data(r)[NAC_SYMBOL])), BK_SYMBOL);
    } else {
        ADD_FAILURE() << "slot left as it was: an error abandoned the search";
    }
    slot_release(&Rarg());
}

// An APL error inside the search (here an interrupt that strikes its first allocation) is
// abandoned quietly: nothing reported, the registers, frames and current heap as before, slot
// 26 not replaced, and the interrupt used up.
TEST_F(NameAtCursor, AnErrorInsideTheSearchIsDroppedQuietly) {
    harness_run({u"t←'abc.d'", u"⎕ED 't'"});
    jwm_state.current = 1;
    Word marker = ws_word(pk_vector_from_str32(U"kept"));
    slot_release(&Rarg());
    Rarg() = marker;
    slot_release(&root_slot(RT_NAME_AT_CURSOR));
    Word before = ws_word(pk_int_scalar(42));
    root_slot(RT_NAME_AT_CURSOR) = before;
    Word depth = frame_list_depth();
    int heap = ws_current_heap();
    harness_capture_channel();
    int started = err_main_started;
    err_main_started = 1;  // errors of the direct call reach the guards
    intr_pending = 1;
    intr_check = 1;
    jwm_name_at_cursor();
    err_main_started = started;
    EXPECT_EQ(intr_check, 0) << "the interrupt struck inside";
    intr_pending = 0;
    intr_check = 0;
    harness_release_channel();
    EXPECT_EQ(Rarg(), marker);
    EXPECT_EQ(frame_list_depth(), depth);
    EXPECT_EQ(ws_current_heap(), heap);
    EXPECT_TRUE(harness_channel_text.empty()) << "nothing reported";
    EXPECT_EQ(root_slot(RT_NAME_AT_CURSOR), before);
    slot_release(&Rarg());
    // Without the interrupt the same search fills the slot.
    jwm_name_at_cursor();
    EXPECT_NE(root_slot(RT_NAME_AT_CURSOR), before);
}

// An editor's name is looked up in the space of the object it shows, the session's in the
// current space; the current space is as before afterwards.
TEST_F(NameAtCursor, AnEditorsNameResolvesInItsObjectsSpace) {
    gui_install_window_hooks();
    gui_main_window_forget();
    gui_object_table_reset();
    gui_forms_reset();
    harness_run({u"'sf'⎕WC'Form'", u"'sf.b'⎕WC'StatusBar'", u"'sf.b.c'⎕WC'StatusField' ('Style' 'CurObj')"});
    harness_run({u"'ns'⎕NS ''", u"ns.inner←5", u"ns.⎕FX 'r←f' 'r←inner'", u"⎕ED 'ns.f'"});
    ASSERT_EQ(jwm_state.count, 2);
    jwm_state.current = 1;
    editrec_set_int(ws_ptr(jwm_record_word(1)), ER_CURSOR_LINE, 1);
    editrec_set_int(ws_ptr(jwm_record_word(1)), ER_CURSOR_COL, 3);
    jwm_name_at_cursor();
    Word *r = ws_ptr(root_slot(RT_NAME_AT_CURSOR));
    ASSERT_EQ(ws_kind(r), BK_NESTED);
    EXPECT_TRUE(shown(ws_word(r)) == U"inner:-");
    Word *e = ws_ptr(ws_array_data(r)[NAC_SYMBOL]);
    ASSERT_EQ(ws_kind(e), BK_SYMBOL);
    EXPECT_EQ(sym_class(e), 2) << "the variable of ns, not a new name of #";
    // The CurObj fields show the name relative to the current space, with its kind.
    HarnessRun shown = harness_run({u"sf.b.c.Text"});
    EXPECT_EQ(shown.output, "ns.inner (Variable)\n");
    jwm_close_by_id(ideharness_ids()[1], 0);
    gui_destroy_all_objects();
    gui_props_reset_defaults(0, 0);
    slot_release(&root_slot(RT_GUI_OBJECTS));
    wprop_clear();
    gui_forms_reset();
    gui_main_window_forget();
    gui_window_hooks = GuiWindowHooks{};
    EXPECT_EQ(harness_run({u"⎕NC 'inner'"}).output, "0\n");
    EXPECT_EQ(harness_run({u"⎕THIS"}).output, "#\n");
}
