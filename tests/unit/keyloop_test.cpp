// The key loop and the waiting ⎕ED, driven headless: key codes queued before the APL line runs,
// read by a source that first handles the posted messages and then ends the input (code 0) when
// the queue is empty: never a real wait.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "editor/editrec.h"
#include "editor/jade.h"
#include "editor/keyloop.h"
#include "editor/findrepdlg.h"
#include "editor/gutter.h"
#include "editor/search.h"
#include "editor/trace.h"
#include "editor/tracestep.h"
#include "editor/lifecycle.h"
#include "editor/lines.h"
#include "editor/nameedit.h"
#include "editor/open.h"
#include "editor/paste.h"
#include "editor/views.h"
#include "editor/wintable.h"
#include "err.h"
#include "host/com/dragdrop.h"
#include "host/window/caret.h"
#include "host/window/clipboard.h"
#include "host/window/dialogs.h"
#include "host/window/msgloop.h"
#include "host/window/user.h"
#include "ide/droptarget.h"
#include "ideharness.h"
#include "remote/session.h"
#include "memory/memarea.h"
#include "names/external/term.h"
#include "names/symtab.h"
#include "session/areas.h"
#include "session/console.h"
#include "session/input.h"
#include "session/keycmds.h"
#include "session/pump.h"
#include "session/streams.h"
#include "session/selection.h"

// A window that is posted KEYLOOP_SEND_QT once the keys are used up (a tool bar's click while
// the loop waits); 0 none.
static QwHwnd keyloop_click_window;
static const uint32_t KEYLOOP_SEND_QT = 0x7F01;

static int32_t keyloop_queue_or_end() {
    int32_t code = kbd_queue_take(0);
    if (code == -2) {
        if (keyloop_click_window) qw_post(keyloop_click_window, KEYLOOP_SEND_QT, 0, 0);
        keyloop_click_window = 0;
        msg_pump_pending(1);
        code = kbd_queue_take(0);
    }
    return code == -2 ? 0 : code;
}

static std::vector<int32_t> keyloop_chars(const std::u32string &s) {
    std::vector<int32_t> out;
    for (char32_t c : s) out.push_back((int32_t)c);
    return out;
}

// A plain window of the test's own: a posted KEYLOOP_SEND_QT makes its procedure send QT to the
// current window (as a tool bar does) and note what is enabled at that moment.
static bool keyloop_self_enabled, keyloop_editor_enabled;
static int64_t keyloop_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    if (msg != KEYLOOP_SEND_QT) return qw_def_window_proc(h, msg, wp, lp);
    keyloop_self_enabled = qw_is_window_enabled(h);
    QwHwnd editor = (QwHwnd)(uint32_t)jwm_row_values(jwm_state.current)[WR_HWND];
    keyloop_editor_enabled = editor && qw_is_window_enabled(editor);
    jwm_send_command(-3);
    return 0;
}

static std::vector<std::pair<int, int>> keyloop_replies;
static void keyloop_reply(int id, int ok) { keyloop_replies.push_back({id, ok}); }
static std::vector<std::pair<int32_t, int32_t>> keyloop_checked;
static void keyloop_check(int32_t command, int32_t state) { keyloop_checked.push_back({command, state}); }
static int keyloop_helps;
static void keyloop_help() { keyloop_helps++; }

struct KeyLoop : ::testing::Test {
    int32_t (*saved_source)() = nullptr;
    void (*saved_reply)(int, int) = nullptr;
    void (*saved_checked)(int32_t, int32_t) = nullptr;
    void SetUp() override {
        ideharness_begin();
        saved_source = jwm_key_source;
        jwm_key_source = keyloop_queue_or_end;
        saved_reply = jwm_reply_save_hook;
        jwm_reply_save_hook = keyloop_reply;
        saved_checked = jwm_command_checked_hook;
        jwm_command_checked_hook = keyloop_check;
        jwm_context_help_hook = keyloop_help;
        keyloop_replies.clear();
        keyloop_checked.clear();
        keyloop_helps = 0;
    }
    void TearDown() override {
        jwm_key_source = saved_source;
        jwm_reply_save_hook = saved_reply;
        jwm_command_checked_hook = saved_checked;
        jwm_context_help_hook = nullptr;
        ideharness_end();
    }
    static std::string shown(const std::vector<std::u16string> &lines) { return harness_shown(lines); }
    // The key loop run directly with the codes queued: its value, or the error that ended it.
    static int loop(const std::vector<int32_t> &codes, uint32_t *error = nullptr) {
        ideharness_keys(codes);
        int value = 0;
        int started = err_main_started;
        err_main_started = 1;  // errors of the direct call reach the guard
        uint32_t en = err_guarded([&] { value = jwm_key_loop(); });
        err_main_started = started;
        if (error) *error = en;
        harness_drop_direct_calls();
        kbd_queue_flush();
        return value;
    }
    static std::u32string text(int id, int line = 0) {
        Word *t = jedit_line_text(ws_ptr(jwm_record_word(jwm_row_of_id(id))), line);
        return std::u32string((const char32_t *)ws_array_data(t), (size_t)ws_array_count(t));
    }
};

// ---- The waiting ⎕ED ----

TEST_F(KeyLoop, WaitingEdTypesFixesAndGoesOn) {
    shown({u"v←'abc'", u"⎕FX 'r←f' 'r←⎕ED ''v''' 'r,←⊂''after'''"});
    // Typed over the text, then with IN in insert mode.
    int32_t mode = jwm_state.insert_mode;
    std::vector<int32_t> keys = keyloop_chars(mode ? U"" : U"XY");
    keys.push_back(KL_IN);
    for (int32_t c : keyloop_chars(mode ? U"XY" : U"12")) keys.push_back(c);
    keys.push_back(KL_EP);
    ideharness_keys(keys);
    EXPECT_EQ(shown({u"r←f", u"⍴r", u"⊃r", u"v"}), mode ? "2\nv\nXYc\n" : "2\nv\nXY12c\n");
    EXPECT_NE(jwm_state.insert_mode, mode);
    EXPECT_EQ(ideharness_ids(), std::vector<int>{0}) << "the editor is closed";
    EXPECT_EQ(jwm_state.modal_edits, 0);
    EXPECT_EQ(jedit_ed_in_progress, 0);
}

TEST_F(KeyLoop, WaitingEdOnAMatrixAndANestedVector) {
    // Both editors are waited for; the values are the fixed names in the argument's order.
    shown({u"a←,'x'", u"bb←,'y'", u"⎕FX 'r←g n' 'r←⎕ED n'"});
    std::vector<int32_t> keys{'p', KL_EP, 'q', KL_EP};
    if (jwm_state.insert_mode) keys.insert(keys.begin(), KL_IN);  // typed over the text
    ideharness_keys(keys);
    EXPECT_EQ(shown({u"r←g 2 2⍴'a bb'", u"⍴r", u"r", u"a,bb"}), "2 2\na \nbb\npq\n");
    EXPECT_EQ(ideharness_ids(), std::vector<int>{0});
    // QT in the first leaves only the second's name.
    ideharness_keys({-3, 'r', KL_EP});
    EXPECT_EQ(shown({u"r←g 'a' 'bb'", u"⍴r", u"⊃r"}), "1\nbb\n");
    EXPECT_EQ(ideharness_ids(), std::vector<int>{0});
    // An EP that fixes nothing (the text unchanged) leaves no value.
    ideharness_keys({KL_EP});
    EXPECT_EQ(shown({u"r←g ⊂'a'", u"⍴r", u"⍴⊃r"}), "0\n0\n");
    // A running dfn waits too.
    ideharness_keys({'s', KL_EP});
    EXPECT_EQ(shown({u"{r←⎕ED ⍵ ⋄ r}'a'"}), "a\n");
    EXPECT_EQ(ideharness_ids(), std::vector<int>{0});
}

// A function fixed under another name than the one edited leaves the name it was fixed under.
TEST_F(KeyLoop, WaitingEdLeavesTheNameAFunctionWasFixedUnder) {
    shown({u"⎕FX 'h' '1'", u"⎕FX 'r←t' 'r←⎕ED ''h'''"});
    std::vector<int32_t> keys;
    if (jwm_state.insert_mode) keys.push_back(KL_IN);
    keys.push_back('k');
    keys.push_back(KL_EP);
    ideharness_keys(keys);
    EXPECT_EQ(shown({u"r←t", u"r", u"⎕NL 3"}), "k\nh\nk\nt\n");
}

TEST_F(KeyLoop, QuitFromTheToolBarEndsTheWait) {
    QwClassInfo c{u"KeyLoopTestWindow", keyloop_proc, 0, 0};
    qw_register_class(&c);
    QwHwnd w = qw_create_window(0, u"KeyLoopTestWindow", u"", 0, 0, 0, 10, 10, 0, 0, 0);
    ASSERT_TRUE(w);
    shown({u"v←'abc'", u"⎕FX 'r←f' 'r←⎕ED ''v''' 'r,←⊂''after'''"});
    keyloop_click_window = w;
    qw_set_focus(w);
    EXPECT_EQ(shown({u"r←f", u"⍴r", u"⊃r", u"v"}), "1\nafter\nabc\n");
    EXPECT_FALSE(keyloop_self_enabled) << "the thread's other windows are disabled while ⎕ED waits";
    EXPECT_TRUE(keyloop_editor_enabled);
    EXPECT_TRUE(qw_is_window_enabled(w)) << "and enabled again afterwards";
    EXPECT_EQ(qw_get_focus(), w) << "with the focus given back";
    EXPECT_EQ(ideharness_ids(), std::vector<int>{0});
    EXPECT_EQ(jwm_state.modal_edits, 0);
    qw_destroy_window(w);
}

TEST_F(KeyLoop, AnErrorWhileWaitingClosesTheModalEditors) {
    // The input ends while two editors wait: EOF INTERRUPT reaches the function, the editors go.
    shown({u"a←'x'", u"b←'y'", u"⎕FX 'g' '⎕ED ''a'' ''b''' '⎕←''not reached'''"});
    HarnessRun run = ideharness_run({u"g", u"⍴⎕SI"});
    ASSERT_EQ(run.errors.size(), 1u);
    EXPECT_EQ(run.errors[0].number, (uint32_t)EN_EOF_INTERRUPT);
    EXPECT_EQ(run.output, "1\n");
    EXPECT_EQ(ideharness_ids(), std::vector<int>{0});
    EXPECT_EQ(jwm_state.modal_edits, 0);
    EXPECT_EQ(jedit_ed_in_progress, 0);
    // From immediate execution and in a suspended function ⎕ED does not wait.
    EXPECT_EQ(shown({u"⍴⎕ED 'a'"}), "0\n");
    EXPECT_EQ(ideharness_ids().size(), 2u);
    EXPECT_EQ(jwm_state.modal_edits, 0);
}

TEST_F(KeyLoop, NativeEntryOpensTheListedNames) {
    shown({u"a←'x'", u"b←'y'"});
    Word depth = frame_list_depth();
    EXPECT_EQ(ed_from_native(u"a,b", 3), 0);
    EXPECT_EQ(ideharness_ids().size(), 3u);
    EXPECT_EQ(frame_list_depth(), depth);
    EXPECT_EQ(Rarg(), 0);
    EXPECT_EQ(Rslt(), 0);
    EXPECT_EQ(ed_from_native(u"a,", 2), 0) << "an empty name opens nothing";
    EXPECT_EQ(ideharness_ids().size(), 3u);
}

// ---- The key loop ----

TEST_F(KeyLoop, CodesAddressedToAWindow) {
    shown({u"v←'abc'", u"⎕ED 'v'"});
    int id = ideharness_ids()[1];
    jwm_state.current = 0;
    // Typed into the window of id; an id not in the table does nothing; a closed input ends.
    EXPECT_EQ(loop({KL_TO_WINDOW, id, 'Q', KL_TO_WINDOW, 77, 'Z', KL_CLOSED}), -1);
    EXPECT_EQ(text(id)[0], U'Q');
    // A busy window runs nothing.
    editrec_set_int(ws_ptr(jwm_record_word(jwm_row_of_id(id))), ER_BUSY, 1);
    EXPECT_EQ(jwm_exec_on_id(id, 'W', nullptr), 0);
    EXPECT_EQ(text(id)[0], U'Q');
    editrec_set_int(ws_ptr(jwm_record_word(jwm_row_of_id(id))), ER_BUSY, 0);
    // FX fixes and tells the remote IDE; the window stays.
    EXPECT_EQ(loop({KL_TO_WINDOW, id, KL_FX, KL_CLOSED}), -1);
    EXPECT_EQ(shown({u"1↑v"}), "Q\n");
    EXPECT_EQ(keyloop_replies, (std::vector<std::pair<int, int>>{{id, 1}}));
    EXPECT_EQ(ideharness_ids().size(), 2u);
    // TC ends the loop with 0 and leaves the trace flag set; ER ends it too.
    EXPECT_EQ(loop({KL_TO_WINDOW, id, KL_TC, 'x'}), 0);
    EXPECT_EQ(jwm_trace_flag, 1);
    EXPECT_EQ(loop({KL_TO_WINDOW, -1, KL_ER, 'x'}), 0);
    EXPECT_EQ(jwm_trace_flag, 0);
    // EP fixes and closes the editor.
    EXPECT_EQ(loop({KL_TO_WINDOW, id, KL_EP, KL_CLOSED}), -1);
    EXPECT_EQ(ideharness_ids(), std::vector<int>{0});
    EXPECT_EQ(keyloop_replies.back(), (std::pair<int, int>{id, 1}));
    // The input's end is EOF INTERRUPT.
    uint32_t en = 0;
    loop({}, &en);
    EXPECT_EQ(en, (uint32_t)EN_EOF_INTERRUPT);
}

// A command that fails comes back to the loop's recovery point: the frames and local roots it
// left are dropped, heap 4 is current again, and the next key is read.
static int (*keyloop_editor_command)(EditWindowRef *, int, Word *);
static int keyloop_failing_command(EditWindowRef *ref, int code, Word *out) {
    if (code != 'E') return keyloop_editor_command(ref, code, out);
    static LocalRoot held;
    roots_link(&held, ws_word(ws_alloc_array(ET_CHAR8, 1, 3)));
    frame_push_mark();
    ws_select_heap(AREA_HISTORY);
    err_raise(EN_DOMAIN, 0, 0, "test", 1);
}

TEST_F(KeyLoop, AFailingCommandLeavesTheLoopGoingOn) {
    shown({u"v←'abc'", u"⎕ED 'v'"});
    int id = ideharness_ids()[1];
    jwm_state.current = 1;
    keyloop_editor_command = WindowKindOps[WINDOW_KIND_EDITOR].command;
    WindowKindOps[WINDOW_KIND_EDITOR].command = keyloop_failing_command;
    LocalRoot *roots = roots_head;
    Word depth = frame_list_depth();
    uint32_t en = 0;
    int value = loop({'E', 'Q', KL_CLOSED}, &en);
    WindowKindOps[WINDOW_KIND_EDITOR].command = keyloop_editor_command;
    EXPECT_EQ(en, 0u);
    EXPECT_EQ(value, -1);
    EXPECT_EQ(text(id)[0], U'Q');
    EXPECT_EQ(roots_head, roots);
    EXPECT_EQ(frame_list_depth(), depth);
    EXPECT_EQ(ws_current_heap(), HEAP_WS);
}

TEST_F(KeyLoop, MovingBetweenWindows) {
    shown({u"a←'x'", u"b←'y'", u"⎕ED 'a'", u"⎕ED 'b'"});
    std::vector<int> ids = ideharness_ids();  // session, b (newest), a
    auto current_id = [] { return jwm_row_values(jwm_state.current)[WR_ID]; };
    jwm_state.current = 0;
    jwm_state.previous = 0;
    // JP in the session before any other window was current: the session itself.
    loop({KL_JP, KL_CLOSED});
    EXPECT_EQ(current_id(), 0);
    // TB reaches the newest window first, then the older one, then the session; BT goes back.
    loop({KL_TB, KL_CLOSED});
    EXPECT_EQ(current_id(), ids[1]);
    loop({KL_TB, KL_CLOSED});
    EXPECT_EQ(current_id(), ids[2]);
    loop({KL_TB, KL_CLOSED});
    EXPECT_EQ(current_id(), 0);
    loop({KL_BT, KL_CLOSED});
    EXPECT_EQ(current_id(), ids[2]);
    // JP from a window selects the session; from the session the previous window.
    loop({KL_JP, KL_CLOSED});
    EXPECT_EQ(current_id(), 0);
    loop({KL_JP, KL_CLOSED});
    EXPECT_EQ(current_id(), ids[2]);
}

// A window of the environment that counts the messages 2262 it is sent.
static int keyloop_flags_told;
static int64_t keyloop_ide_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    if (msg == SEARCH_FLAGS_CHANGED) keyloop_flags_told++;
    return qw_def_window_proc(h, msg, wp, lp);
}
static QwHwnd keyloop_ide_window;
static bool keyloop_is_ide_window(uint32_t h) { return h == (uint32_t)keyloop_ide_window; }

TEST_F(KeyLoop, LineNumbersInsertModeAndFunctionKeys) {
    shown({u"v←'abc'", u"⎕ED 'v'"});
    int id = ideharness_ids()[1];
    jwm_state.current = 1;
    int before = jwm_toggle_line_numbers();
    keyloop_checked.clear();
    QwClassInfo c{u"KeyLoopIdeWindow", keyloop_ide_proc, 0, 0};
    qw_register_class(&c);
    keyloop_ide_window = qw_create_window(0, u"KeyLoopIdeWindow", u"", 0, 0, 0, 10, 10, 0, 0, 0);
    bool (*saved_ide)(uint32_t) = jwm_ide_window_fn;
    jwm_ide_window_fn = keyloop_is_ide_window;
    keyloop_flags_told = 0;
    loop({KL_LN, KL_CLOSED});
    jwm_ide_window_fn = saved_ide;
    qw_destroy_window(keyloop_ide_window);
    EXPECT_EQ(keyloop_checked, (std::vector<std::pair<int32_t, int32_t>>{{JWM_LINE_NUMBERS_COMMAND, !before}}));
    EXPECT_EQ(keyloop_flags_told, 1) << "2262 sent to the environment's windows";
    int32_t kind = editrec_int(ws_ptr(jwm_record_word(1)), ER_KIND_FLAGS);
    EXPECT_EQ((jedit_kind_mask(kind) >> COL_LINE_NUMBERS) & 1, (uint32_t)!before) << "column 2 of its kind";
    int32_t mode = jwm_state.insert_mode;
    loop({KL_IN, KL_CLOSED});
    EXPECT_EQ(jwm_state.insert_mode, !mode);
    loop({KL_IN, KL_CLOSED});
    // F5 plays its codes as typed keys; F1 without a definition asks for help.
    shown({u"'PQ' ⎕PFKEY 5"});
    jwm_state.current = 1;
    loop({-261, KL_CLOSED});
    EXPECT_EQ(text(id).substr(0, 2), U"PQ");
    loop({KL_F1, KL_CLOSED});
    EXPECT_EQ(keyloop_helps, 1);
}

// SC and RP open the Find and Replace dialogs; TC and ER sent to the tracer of the suspended
// function ask for its single step (into and over), sent to another window they ask nothing.
TEST_F(KeyLoop, FindDialogsAndTheTracersStep) {
    findrep_install();
    jwm_state.current = 0;
    loop({KL_SC, KL_CLOSED});
    ASSERT_NE(findrep_dialog(), 0u);
    EXPECT_EQ(findrep_mode(), FINDREP_FIND);
    loop({KL_RP, KL_CLOSED});
    EXPECT_EQ(findrep_mode(), FINDREP_REPLACE);
    findrep_close();
    jwm_find_dialog_hook = nullptr;
    jwm_find_buttons_hook = nullptr;
    HarnessRun run = ideharness_run({u"⎕FX 'f' 'a←1' '÷0' 'a←3'", u"f"});
    ASSERT_EQ(run.errors.size(), 1u);
    trace_open_stack(1);
    int id = ideharness_ids()[1];
    loop({KL_TO_WINDOW, id, KL_TC});
    EXPECT_EQ(trace_step_request, TRACE_STEP_INTO);
    loop({KL_TO_WINDOW, id, KL_ER});
    EXPECT_EQ(trace_step_request, TRACE_STEP_OVER);
    loop({KL_TO_WINDOW, 0, KL_ER});
    EXPECT_EQ(trace_step_request, TRACE_STEP_NONE);
    harness_run({u"→"});
}

// ---- Line lengths, the drop target's paste and life-cycle step 11 ----

TEST_F(KeyLoop, LineLengthsAndThePasteOfADrop) {
    shown({u"v←'abc'", u"⎕ED 'v'"});
    int id = ideharness_ids()[1];
    int32_t hwnd = jwm_hwnd_of_id(id);
    EXPECT_EQ(jwm_line_length(hwnd, 0), 3);
    EXPECT_EQ(jwm_line_length(hwnd, 5), 0);
    qw_open_clipboard(0);
    qw_empty_clipboard();
    QwGlobal g = qw_global_alloc(GMEM_MOVEABLE, 6);
    memcpy(qw_global_lock(g), u"XY", 6);
    qw_global_unlock(g);
    qw_set_clipboard_data(CF_UNICODETEXT, g);
    qw_close_clipboard();
    jwm_state.current = 0;
    jwm_paste_at(hwnd, 1, 0);
    EXPECT_EQ(text(id), U"aXYbc");
    EXPECT_EQ(jwm_line_length(hwnd, 0), 5);
    EXPECT_NE(jwm_state.current, jwm_row_of_id(id)) << "the window current before comes back";
    EXPECT_EQ(Rarg(), 0);
    // Step 11 shows the session for output it was not shown for yet.
    bool shown_before = SessionStreamShown[1];
    SessionStreamRevealed[1] = false;
    jwm_lifecycle(11);
    EXPECT_EQ(SessionStreamRevealed[1], shown_before);
}

// ---- Text dropped on an edit window ----

// A data object of the test's own: its units handed out as they are (no NUL added), or no
// text at all (a file list).
static std::u16string keyloop_drop_units;
static bool keyloop_drop_has_text;
static HResult keyloop_data_query_get(ComObject *, const ComFormatEtc *f) {
    return keyloop_drop_has_text && f && f->format == CF_UNICODETEXT ? COM_S_OK : DV_E_FORMATETC;
}
static HResult keyloop_data_get(ComObject *, const ComFormatEtc *f, ComStgMedium *m) {
    *m = {0, nullptr, nullptr};
    if (keyloop_data_query_get(nullptr, f) != COM_S_OK) return DV_E_FORMATETC;
    size_t bytes = keyloop_drop_units.size() * sizeof(char16_t);
    QwGlobal g = qw_global_alloc(GMEM_MOVEABLE, bytes);
    memcpy(qw_global_lock(g), keyloop_drop_units.data(), bytes);
    qw_global_unlock(g);
    *m = {TYMED_HGLOBAL, (void *)(uintptr_t)g, nullptr};
    return COM_S_OK;
}
static const ComFn KeyloopDataMethods[] = {
    com_fn(com_stub_notimpl), com_fn(com_addref),         com_fn(com_release_and_free),
    com_fn(keyloop_data_get), com_fn(com_stub_notimpl),   com_fn(keyloop_data_query_get),
    com_fn(com_stub_notimpl), com_fn(com_stub_notimpl),   com_fn(com_stub_notimpl),
    com_fn(com_stub_notimpl), com_fn(com_stub_notimpl),   com_fn(com_stub_notimpl)};

TEST_F(KeyLoop, TextDroppedOnAnEditWindow) {
    shown({u"v←'abc' 'def'", u"⎕ED 'v'"});
    int id = ideharness_ids()[1];
    QwHwnd h = (QwHwnd)jwm_hwnd_of_id(id);
    ComObject *target = qw_drop_target_of(h, nullptr);
    ASSERT_NE(target, nullptr) << "the edit window registered its target when it was made";
    auto screen = [&](int x, int y) {
        QwPoint p{x, y};
        qw_client_to_screen(h, &p);
        return p;
    };
    auto enter = [&](ComObject *data, uint32_t keys, QwPoint at) {
        uint32_t e = DROPEFFECT_COPY | DROPEFFECT_MOVE;
        com_call<HResult>(target, DROPTARGET_DRAGENTER, data, keys, at, &e);
        return e;
    };
    auto over = [&](uint32_t keys, QwPoint at) {
        uint32_t e = DROPEFFECT_COPY | DROPEFFECT_MOVE;
        com_call<HResult>(target, DROPTARGET_DRAGOVER, keys, at, &e);
        return e;
    };
    auto drop = [&](ComObject *data, uint32_t keys, QwPoint at) {
        uint32_t e = DROPEFFECT_COPY | DROPEFFECT_MOVE;
        com_call<HResult>(target, DROPTARGET_DROP, data, keys, at, &e);
        return e;
    };
    const int32_t cw = 8, ch = 16;

    // A file list offers no text: no effect, no caret of the drag, the object given back.
    keyloop_drop_has_text = false;
    ComObject *files = com_object_new("IDATAOBJECT", KeyloopDataMethods, 0, 0);
    com_addref(files);
    QwCaret before = *qw_caret();
    EXPECT_EQ(enter(files, 0, screen(5, 5)), DROPEFFECT_NONE);
    EXPECT_EQ(over(0, screen(9, 9)), DROPEFFECT_NONE);
    EXPECT_EQ(qw_caret()->width, before.width);
    com_call<HResult>(target, DROPTARGET_DRAGLEAVE);
    EXPECT_EQ(files->count, 1);

    // A text: a caret 2 pixels wide and one cell high follows the pointer cell by cell; Ctrl
    // copies, otherwise it moves; leaving takes the caret down and gives the object back.
    ComObject *text = qw_text_data_object(u"XY");
    EXPECT_EQ(enter(text, 0, screen(cw + 3, ch + 5)), DROPEFFECT_MOVE);
    EXPECT_EQ(text->count, 2);
    EXPECT_EQ(qw_caret()->window, h);
    EXPECT_EQ(qw_caret()->width, 2);
    EXPECT_EQ(qw_caret()->height, ch);
    EXPECT_EQ(qw_caret()->x, cw);
    EXPECT_EQ(qw_caret()->y, ch);
    EXPECT_EQ(over(MK_CONTROL, screen(3 * cw + cw - 1, 2 * ch)), DROPEFFECT_COPY);
    EXPECT_EQ(qw_caret()->x, 3 * cw);
    EXPECT_EQ(qw_caret()->y, 2 * ch);
    com_call<HResult>(target, DROPTARGET_DRAGLEAVE);
    EXPECT_EQ(qw_caret()->window == h && qw_caret()->width == 2, false);
    EXPECT_EQ(text->count, 1);

    // The drop pastes at the cell under the pointer, Ctrl or not, and answers no effect so that
    // the source never deletes its text.
    // The view from its first line and column (the headless editor is not sized).
    auto saved_metrics = sel_metrics_hook;
    sel_metrics_hook = [](QwHwnd, SelWindowMetrics *m) { *m = {8, 16, 0, 1, 0}; };
    enter(text, MK_CONTROL, screen(cw, 0));
    EXPECT_EQ(drop(text, MK_CONTROL, screen(cw, 0)), DROPEFFECT_NONE);
    EXPECT_EQ(KeyLoop::text(id, 0), U"aXYbc");
    EXPECT_EQ(text->count, 1);
    EXPECT_FALSE(ws_is_block(root_slot(BLOCK_BUFFER_SLOT)));
    // Below the last line: after the last line. Several lines go in as lines.
    com_release(text);
    text = qw_text_data_object(u"P1\r\nP2");
    enter(text, 0, screen(0, 20 * ch));
    EXPECT_EQ(drop(text, 0, screen(0, 20 * ch)), DROPEFFECT_NONE);
    EXPECT_EQ(KeyLoop::text(id, 1), U"def");
    EXPECT_EQ(KeyLoop::text(id, 2), U"P1");
    EXPECT_EQ(KeyLoop::text(id, 3), U"P2");
    com_release(text);

    // The block is read only to its NUL or its end; a lone surrogate reads as U+FFFD.
    keyloop_drop_has_text = true;
    for (auto [units, pasted] : std::vector<std::pair<std::u16string, std::u32string>>{
             {std::u16string(u"Q\xD800R", 3), U"Q\uFFFDRaXYbc"}, {std::u16string(u"S\0T", 3), U"SQ\uFFFDRaXYbc"}}) {
        keyloop_drop_units = units;
        drop(files, 0, screen(0, 0));
        EXPECT_EQ(KeyLoop::text(id, 0), pasted);
    }

    // While drops are blocked nothing is taken.
    text_drop_blocked = true;
    text = qw_text_data_object(u"Z");
    EXPECT_EQ(enter(text, 0, screen(0, 0)), DROPEFFECT_NONE);
    EXPECT_EQ(drop(text, 0, screen(0, 0)), DROPEFFECT_NONE);
    text_drop_blocked = false;
    EXPECT_EQ(KeyLoop::text(id, 0), U"SQ\uFFFDRaXYbc");
    EXPECT_EQ(text->count, 1);
    com_release(text);
    com_release(files);
    sel_metrics_hook = saved_metrics;
}

// ---- ED on the name under the cursor ----

TEST_F(KeyLoop, EditTheNameUnderTheCursor) {
    shown({u"v←'w+1'", u"w←'def'", u"⎕ED 'v'"});
    jwm_state.current = 1;
    loop({-43, KL_CLOSED});  // ED on w in v's editor
    ASSERT_EQ(ideharness_ids().size(), 3u);
    Word *rec = ws_ptr(jwm_record_word(1));
    EXPECT_EQ(harness_value(u"w"), ws_ptr(rec[ER_NAME])[SYM_VALUE]);
    // An editor opened with EditName Disallow opens nothing.
    shown({u"x←'w'", u"(⎕ED⍠'EditName' 'Disallow')'x'"});
    jwm_state.current = 1;
    size_t count = ideharness_ids().size();
    loop({-43, KL_CLOSED});
    EXPECT_EQ(ideharness_ids().size(), count);
    // While the no-edit level is up an editor opened without an EditName option opens nothing,
    // one opened with Allow still does.
    shown({u"q←'abc'", u"y←'q'", u"⎕ED 'y'"});
    session_no_edit_level = 1;
    jwm_state.current = 1;
    count = ideharness_ids().size();
    loop({-43, KL_CLOSED});
    EXPECT_EQ(ideharness_ids().size(), count);
    shown({u"q←'abc'", u"z←'q'", u"(⎕ED⍠'EditName' 'Allow')'z'"});  // q has no editor yet
    jwm_state.current = 1;
    count = ideharness_ids().size();
    loop({-43, KL_CLOSED});
    EXPECT_EQ(ideharness_ids().size(), count + 1);
    session_no_edit_level = 0;
}

// A line reference after the name is the line its editor starts on (kept within its lines).
TEST_F(KeyLoop, EditANameWithALineReference) {
    shown({u"⎕FX 'f' 'a←1' 'b←2' 'c←3'", u"v←'f[2] f[99] f'", u"⎕ED 'v'"});
    int v = ideharness_ids()[1];
    struct Case {
        int column, line;
    } cases[] = {{0, 2}, {5, 3}, {11, 0}};
    for (const Case &c : cases) {
        jwm_state.current = jwm_row_of_id(v);
        editrec_set_int(ws_ptr(jwm_record_word(jwm_row_of_id(v))), ER_CURSOR_COL, c.column);
        loop({-43, KL_CLOSED});
        ASSERT_EQ(ideharness_ids().size(), 3u) << c.column;
        EXPECT_EQ(editrec_int(ws_ptr(jwm_record_word(1)), ER_CURSOR_LINE), c.line) << c.column;
        jwm_close_by_id(ideharness_ids()[1], 0);
    }
}

TEST_F(KeyLoop, EditOnAnEmptyLineOpensTheSuspendedFunction) {
    HarnessRun run = ideharness_run({u"⎕FX 'f' 'a←1' '÷0'", u"f"});
    ASSERT_EQ(run.errors.size(), 1u);
    auto edit_empty = [] {
        slot_release(&root_slot(OPEN_LINE_SLOT));
        root_slot(OPEN_LINE_SLOT) = ws_word(ws_alloc_array(ET_CHAR32, 1, 0));
        int opened = jwm_with_ref(0, [](EditWindowRef *r) { return edit_name_at_cursor(r, -1, 0); });
        slot_release(&root_slot(OPEN_LINE_SLOT));
        return opened;
    };
    EXPECT_NE(edit_empty(), 0);
    ASSERT_EQ(ideharness_ids().size(), 2u);
    EXPECT_EQ(editrec_int(ws_ptr(jwm_record_word(1)), ER_CURSOR_LINE), 2) << "at the suspended line";
    jwm_close_by_id(ideharness_ids()[1], 0);
    // A re-fix rewires the suspended call, which is edited as before; once the name holds
    // something else the edit is refused.
    shown({u"⎕FX 'f' 'a←2'"});
    EXPECT_NE(edit_empty(), 0);
    jwm_close_by_id(ideharness_ids()[1], 0);
    shown({u"⎕EX 'f'", u"f←'text'"});
    uint64_t boxes = qw_last_box.count;
    EXPECT_EQ(edit_empty(), 0);
    EXPECT_EQ(ideharness_ids().size(), 1u);
    EXPECT_EQ(qw_last_box.count, boxes + 1);
    EXPECT_EQ(qw_last_box.text, u"Can't Edit: The value of the name has changed");
}

// ED on an empty line while a named dfn runs (⎕ED waits inside it): the dfn is edited.
static int keyloop_dfn_opened = -1;
static Word *keyloop_dfn_edited;
static int32_t keyloop_edit_inside() {
    if (keyloop_dfn_opened < 0) {
        slot_release(&root_slot(OPEN_LINE_SLOT));
        root_slot(OPEN_LINE_SLOT) = ws_word(ws_alloc_array(ET_CHAR32, 1, 0));
        keyloop_dfn_opened = jwm_with_ref(0, [](EditWindowRef *r) { return edit_name_at_cursor(r, -1, 0); });
        slot_release(&root_slot(OPEN_LINE_SLOT));
        int row = keyloop_dfn_opened > 0 ? jwm_row_of_id(keyloop_dfn_opened) : -1;
        Word name = row > 0 ? ws_ptr(jwm_record_word(row))[ER_NAME] : 0;
        keyloop_dfn_edited = ws_is_block(name) ? ws_ptr(name) : nullptr;
    }
    return keyloop_queue_or_end();
}

TEST_F(KeyLoop, EditOnAnEmptyLineInsideANamedDfnEditsIt) {
    shown({u"g←{⎕ED ⍵}"});
    jwm_key_source = keyloop_edit_inside;
    keyloop_dfn_opened = -1;
    keyloop_dfn_edited = nullptr;
    HarnessRun run = ideharness_run({u"g 'newv'"});  // the input's end then ends the wait
    EXPECT_GT(keyloop_dfn_opened, 0);
    EXPECT_EQ(keyloop_dfn_edited, harness_symbol(u"g"));
    EXPECT_EQ(ideharness_ids(), std::vector<int>{0}) << "the error closed both modal edits";
}

// BK and FD sent to a window move the innermost frame's line, to 0 past either end.
TEST_F(KeyLoop, BackAndForwardSentToAWindowMoveTheSuspendedLine) {
    HarnessRun run = ideharness_run({u"⎕FX 'f' 'a←1' '÷0' 'a←3'", u"f"});
    ASSERT_EQ(run.errors.size(), 1u);
    EXPECT_EQ(shown({u"⎕LC"}), "2\n");
    loop({KL_TO_WINDOW, -1, KL_FD, KL_CLOSED});
    EXPECT_EQ(shown({u"⎕LC"}), "3\n");
    loop({KL_TO_WINDOW, -1, KL_FD, KL_CLOSED});
    EXPECT_EQ(shown({u"⎕LC"}), "0\n") << "past the last line";
    loop({KL_TO_WINDOW, -1, KL_FD, KL_TO_WINDOW, -1, KL_FD, KL_TO_WINDOW, -1, KL_BK, KL_CLOSED});
    EXPECT_EQ(shown({u"⎕LC"}), "1\n");
    loop({KL_TO_WINDOW, -1, KL_BK, KL_TO_WINDOW, -1, KL_BK, KL_CLOSED});
    EXPECT_EQ(shown({u"⎕LC"}), "0\n") << "before the first line";
    // Going on from the moved line runs it.
    loop({KL_TO_WINDOW, -1, KL_FD, KL_TO_WINDOW, -1, KL_FD, KL_TO_WINDOW, -1, KL_FD, KL_CLOSED});
    EXPECT_EQ(shown({u"→⎕LC", u"a"}), "3\n");
}

// The program's own key source takes the remote IDE's window keys whole: the id and the command
// each come behind the pass code, as the console reader takes them.
TEST_F(KeyLoop, TheKeySourceTakesPassedCodesAsTheyStand) {
    for (int32_t c : {KEY_PASS_NEXT, (int32_t)'a', RKEY_WINDOW, RKEY_PASS, 7, RKEY_PASS, -3})
        kbd_queue_push(c);
    std::vector<int32_t> got;
    for (int i = 0; i < 4; i++) got.push_back(saved_source());
    EXPECT_EQ(got, (std::vector<int32_t>{'a', RKEY_WINDOW, 7, -3}));
}

// In a terminal session the loop sends the description's keypad-on string before reading keys
// (nothing without one, nothing in the GUI).
TEST_F(KeyLoop, ATerminalSessionTurnsTheKeypadOnFirst) {
    static int sent;
    static const TermCap with_ks[] = {
        {"ce", "A", [] {}}, {"cl", "B", [] {}}, {"cm", "C", [] {}}, {"ks", "D", [] { sent++; }},
    };
    int mode = jedit_ide_mode;
    sent = 0;
    term_forget();
    ASSERT_EQ(term_caps_fill(with_ks, 4), 0);
    term_status = 1;
    jedit_ide_mode = 2;
    loop({KL_CLOSED});
    EXPECT_EQ(sent, 1);
    jedit_ide_mode = mode;
    loop({KL_CLOSED});
    EXPECT_EQ(sent, 1) << "not in the GUI";
    ASSERT_EQ(term_caps_fill(with_ks, 3), 0);
    term_status = 1;
    jedit_ide_mode = 2;
    loop({KL_CLOSED});
    EXPECT_EQ(sent, 1) << "no ks in the description";
    jedit_ide_mode = mode;
    term_forget();
}

// ---- The session's reader ----

// With the session in the table its reader runs the key loop: keys reach the current window,
// TB moves between windows and PF keys play back before ER hands over the session's line; a
// loop that another window ends reads no line (asked again); the input's end is no line.
TEST_F(KeyLoop, TheSessionReaderGoesThroughTheLoop) {
    InputChannel saved = input_channel;
    int (*saved_start)(Word *) = jwm_read_start_hook;
    shown({u"v←'abc'", u"⎕ED 'v'", u"('1' '+' '2' 'ER') ⎕PFKEY 5"});
    int id = ideharness_ids()[1];
    jwm_state.current = jwm_row_of_id(id);
    session_channel_install();
    input_channel.writer = saved.writer;  // output as the harness has it
    auto read = [](const std::vector<int32_t> &codes) {
        ideharness_keys(codes);
        InputLine *line = nullptr;
        int started = err_main_started;
        err_main_started = 1;
        uint32_t en = err_guarded([&] { line = input_channel.reader(); });
        err_main_started = started;
        harness_drop_direct_calls();
        kbd_queue_flush();
        if (en) return std::u32string(U"error");
        if (!line) return std::u32string(U"none");
        if (line == INPUT_ASK_AGAIN) return std::u32string(U"again");
        std::u32string t(line->chars, (size_t)line->count);
        return t.substr(std::min(t.find_first_not_of(U' '), t.size()));  // no prompt written here
    };
    // Typed into the editor, then Tab to the session (the only other window) and a line.
    EXPECT_EQ(read({'Q', KL_TB, 'a', KL_ER}), U"a");
    EXPECT_EQ(text(id)[0], U'Q');
    EXPECT_EQ(jwm_state.current, 0);
    // F5 plays its keys into the session, its ER ends the read.
    EXPECT_EQ(read({-261}), U"1+2");
    // Another window ending the loop: nothing read; a closed input: no line.
    EXPECT_EQ(read({KL_TO_WINDOW, id, KL_TC}), U"again");
    EXPECT_EQ(read({KL_CLOSED}), U"none");
    input_channel = saved;
    jwm_read_start_hook = saved_start;
}
