// The sweep of edited objects and the window table's life cycle: ids held by symbol entries,
// function frames and localisation entries, the save question, and steps 4, 6 and 7.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/dfn/dfn.h"
#include "core/parseint.h"
#include "core/si.h"
#include "editor/editrec.h"
#include "editor/lifecycle.h"
#include "editor/open.h"
#include "editor/undo.h"
#include "editor/wintable.h"
#include "err.h"
#include "harness.h"
#include "host/window/dialogbox.h"
#include "memory/walks/wscheck.h"
#include "ideharness.h"
#include "session/logring.h"
#include "testfiles.h"
#include "wsimage/copy.h"
#include "wsimage/image.h"
#include "host/window/dialogs.h"
#include "ide/tokenpool.h"
#include "threads/sync.h"
#include "threads/thread_debug.h"
#include "threads/thread_table.h"
#include "names/symtab.h"
#include "syserr.h"
#include "wintabletest.h"

namespace {

int lifecycle_open(int kind, int32_t hwnd, int modified = 0) { return wintest_open(kind, hwnd, 1, modified); }

std::vector<int> lifecycle_ids() {
    std::vector<int> ids;
    for (int row = 0; row < jwm_state.count; row++) ids.push_back(jwm_row_values(row)[WR_ID]);
    return ids;
}

// The state word of the localisation entry of the symbol (null when none holds it).
struct LocalsFind {
    Word symbol;
    Word *state;
};
Word *lifecycle_find_locals(Word *p, void *data) {
    LocalsFind *f = static_cast<LocalsFind *>(data);
    if (ws_kind(p) != BK_RECORD || frame_class(p) != FC_LOCALS) return p;
    for (Word i = 0; i < p[4] && LOCALS_FIRST_TRIPLE + 3 * i + 2 < ws_block_words(p); i++)
        if (p[LOCALS_FIRST_TRIPLE + 3 * i + LOCT_SYMBOL] == f->symbol) {
            f->state = &p[LOCALS_FIRST_TRIPLE + 3 * i + LOCT_STATE];
            return nullptr;
        }
    return p;
}
Word *lifecycle_locals_state(const std::u16string &name) {
    LocalsFind f{ws_word(harness_symbol(name)), nullptr};
    ws_walk_blocks_until(lifecycle_find_locals, &f);
    return f.state;
}

bool lifecycle_suspended() {
    for (Word *f = pi_top_frame(); f; f = ws_is_block(f[3]) ? ws_ptr(f[3]) : nullptr)
        if (frame_class(f) == FC_FN) return true;
    return false;
}

int32_t lifecycle_answer;
std::vector<int> lifecycle_asked;
int32_t lifecycle_confirm(int32_t hwnd) {
    lifecycle_asked.push_back(hwnd);
    return lifecycle_answer;
}
int lifecycle_fix_result;
int lifecycle_fix(EditWindowRef *, int) { return lifecycle_fix_result; }
int lifecycle_only_id;
int lifecycle_predicate(int32_t, int id) { return id == lifecycle_only_id; }
std::vector<int> lifecycle_events;
void lifecycle_event(int e) { lifecycle_events.push_back(e); }
void lifecycle_session() { lifecycle_open(WINDOW_KIND_SESSION, 10); }


}  // namespace

struct LifeCycle : ::testing::Test {
    int (*saved_fix)(EditWindowRef *, int) = nullptr;
    int32_t (*saved_confirm)(int32_t) = nullptr;
    void (*saved_create)() = nullptr;
    void SetUp() override {
        saved_confirm = jwm_confirm_save_hook;
        saved_create = jwm_session_create_hook;
        harness_begin();
        jwm_create_table();
        lifecycle_open(WINDOW_KIND_SESSION, 10);
        lifecycle_asked.clear();
        lifecycle_events.clear();
        jwm_confirm_save_hook = lifecycle_confirm;
        saved_fix = jedit_fix_hook;
        jedit_fix_hook = lifecycle_fix;
    }
    void TearDown() override {
        for (int i = 0; i < 5 && lifecycle_suspended(); i++) harness_run({u"→"});
        jedit_fix_hook = saved_fix;
        jwm_confirm_save_hook = saved_confirm;
        jwm_session_create_hook = saved_create;
        jwm_lifecycle_event_hook = nullptr;
        jedit_ide_mode = 0;
        jwm_release_table();
        harness_end();
    }
};

TEST_F(LifeCycle, SweepClosesTheWindowsOfHoldersAndClearsTheirIds) {
    EXPECT_EQ(jwm_sweep_all(), 1);  // only the session
    harness_run({u"v←1", u"⎕FX 'f;loc' 'loc←2' '÷0'", u"f"});
    ASSERT_TRUE(pi_top_frame() && frame_class(pi_top_frame()) == FC_FN);
    int on_v = lifecycle_open(WINDOW_KIND_EDITOR, 11);
    int tracer = lifecycle_open(WINDOW_KIND_TRACER, 12);
    int on_loc = lifecycle_open(WINDOW_KIND_EDITOR, 13);
    int loose = lifecycle_open(WINDOW_KIND_EDITOR, 14);
    int loose_tracer = lifecycle_open(WINDOW_KIND_TRACER, 15);
    harness_symbol(u"v")[2] |= (Word)on_v << 16;
    frame_set_window(pi_top_frame(), tracer);
    Word *state = lifecycle_locals_state(u"loc");
    ASSERT_NE(state, nullptr);
    *state |= (Word)on_loc << 4;
    // A predicate chooses: only the editor on v closes, and only its id is cleared.
    lifecycle_only_id = on_v;
    EXPECT_EQ(jwm_sweep_edited(lifecycle_predicate, 0, 1, 1), 1);
    EXPECT_EQ(jwm_row_of_id(on_v), -1);
    EXPECT_EQ(harness_symbol(u"v")[2] & SYMF_EDIT, 0u);
    EXPECT_EQ(frame_window(pi_top_frame()), tracer);
    // Without frames the tracer stays; then everything held goes, with the editor no holder
    // shows; a tracer no frame shows stays.
    EXPECT_EQ(jwm_sweep_edited(nullptr, 0, 0, 1), 1);
    EXPECT_EQ(lifecycle_ids(), (std::vector<int>{0, loose_tracer, tracer}));
    EXPECT_EQ(*lifecycle_locals_state(u"loc") & LOCS_WINDOW, 0u);
    EXPECT_EQ(frame_window(pi_top_frame()), tracer);
    EXPECT_EQ(jwm_sweep_all(), 1);
    EXPECT_EQ(lifecycle_ids(), (std::vector<int>{0, loose_tracer}));
    EXPECT_EQ(frame_window(pi_top_frame()), 0);
    (void)loose;
    EXPECT_TRUE(lifecycle_asked.empty());
}

TEST_F(LifeCycle, CancelAndFailedFixAbandonTheSweep) {
    int plain = lifecycle_open(WINDOW_KIND_EDITOR, 11);
    int changed = lifecycle_open(WINDOW_KIND_EDITOR, 12, 1);  // newer: asked first
    lifecycle_answer = IDCANCEL;
    EXPECT_EQ(jwm_sweep_edited(nullptr, 1, 1, 1), 0);
    EXPECT_EQ(lifecycle_ids(), (std::vector<int>{0, changed, plain}));
    EXPECT_EQ(lifecycle_asked, (std::vector<int>{12}));
    lifecycle_answer = IDYES;
    lifecycle_fix_result = 0;
    EXPECT_EQ(jwm_sweep_edited(nullptr, 1, 1, 1), 0);
    EXPECT_EQ(lifecycle_ids(), (std::vector<int>{0, changed, plain}));
    lifecycle_fix_result = 1;
    EXPECT_EQ(jwm_sweep_edited(nullptr, 1, 1, 1), 1);
    EXPECT_EQ(lifecycle_ids(), (std::vector<int>{0}));
    // No discards without asking: a changed editor answered No closes unsaved.
    lifecycle_open(WINDOW_KIND_EDITOR, 13, 1);
    lifecycle_answer = IDNO;
    EXPECT_EQ(jwm_sweep_edited(nullptr, 1, 1, 1), 1);
    EXPECT_EQ(lifecycle_ids(), (std::vector<int>{0}));
}

TEST_F(LifeCycle, StepsBuildAndTearDownTheTable) {
    jwm_lifecycle(7);  // without the IDE nothing happens
    EXPECT_TRUE(lifecycle_events.empty());
    jedit_ide_mode = 1;
    jwm_session_create_hook = lifecycle_session;
    jwm_lifecycle_event_hook = lifecycle_event;
    jwm_lifecycle(7);
    harness_run({u"w←1"});
    int e1 = lifecycle_open(WINDOW_KIND_EDITOR, 11);
    lifecycle_open(WINDOW_KIND_EDITOR, 12);
    harness_symbol(u"w")[2] |= (Word)e1 << 16;
    // A clear: the editors close before the workspace goes, then a table with the session.
    jwm_lifecycle(6);
    EXPECT_EQ(lifecycle_ids(), (std::vector<int>{0}));
    harness_symbol(u"w")[2] |= (Word)7 << 16;  // a stale id, as a loaded workspace may hold
    jwm_lifecycle(7);
    EXPECT_EQ(lifecycle_ids(), (std::vector<int>{0}));
    EXPECT_EQ(lifecycle_events, (std::vector<int>{13, 13}));
    EXPECT_EQ(harness_symbol(u"w")[2] & SYMF_EDIT, 0u);
    jwm_ensure_table();  // there is one: nothing
    EXPECT_EQ(lifecycle_events.size(), 2u);
    // Giving up the session twice: the second finds no IDE.
    jwm_lifecycle(4);
    EXPECT_EQ(jwm_table(), nullptr);
    EXPECT_EQ(jedit_ide_mode, 0);
    EXPECT_TRUE(ide_shutdown_state);
    ide_shutdown_state = false;
    jwm_lifecycle(4);
    EXPECT_EQ(jwm_table(), nullptr);
}

// The development environment started headless: the session is row 0 of the table. A )CLEAR
// with two editors open closes both and builds a table holding only the session (event 13);
// after a )LOAD no symbol keeps a window id saved with the workspace; I-beam 2023 closes every
// editor.
TEST(LifeCycleIde, ClearLoadAndTheIbeamCloseTheEditors) {
    ideharness_begin();
    EXPECT_EQ(ideharness_ids(), (std::vector<int>{0}));
    EXPECT_EQ(jwm_row_of_record(session_record()), 0);
    lifecycle_events.clear();
    jwm_lifecycle_event_hook = lifecycle_event;
    std::string dir = test_temp_dir("lifecycle_ide");
    std::u16string path = std::u16string(dir.begin(), dir.end()) + u"/held";
    ASSERT_TRUE(ideharness_run({u"w←1"}).errors.empty());
    int e1 = lifecycle_open(WINDOW_KIND_EDITOR, 0);
    lifecycle_open(WINDOW_KIND_EDITOR, 0);
    harness_symbol(u"w")[2] |= (Word)e1 << 16;  // w is being edited in e1
    ASSERT_TRUE(ideharness_run({u"x←⎕SAVE '" + path + u"'"}).errors.empty());
    EXPECT_EQ(ideharness_ids().size(), 3u);
    ASSERT_TRUE(ideharness_run({u"'abc' ⎕PFKEY 5", u"('x' 'ER') ⎕PFKEY 7"}).errors.empty());
    ws_clear(0, 0);  // what )CLEAR does
    // The function keys stay defined (they are the session's, not the workspace's).
    EXPECT_EQ(harness_shown({u"⎕PFKEY 5", u"⊃⌽⎕PFKEY 7"}), "abc\nER\n");
    EXPECT_EQ(ideharness_ids(), (std::vector<int>{0}));
    EXPECT_EQ(jwm_row_of_record(session_record()), 0);
    EXPECT_EQ(lifecycle_events, (std::vector<int>{13}));
    ASSERT_EQ(ws_load_named(std::u32string(path.begin(), path.end()).c_str()), 0);  // )LOAD
    ASSERT_NE(harness_symbol(u"w"), nullptr);
    EXPECT_EQ(harness_symbol(u"w")[2] & SYMF_EDIT, 0u);
    EXPECT_EQ(ideharness_ids(), (std::vector<int>{0}));
    EXPECT_EQ(lifecycle_events, (std::vector<int>{13, 13}));
    EXPECT_EQ(harness_shown({u"⎕PFKEY 5"}), "abc\n");
    lifecycle_open(WINDOW_KIND_EDITOR, 0);
    int tr = lifecycle_open(WINDOW_KIND_TRACER, 0);
    lifecycle_open(WINDOW_KIND_EDITOR, 0);
    EXPECT_EQ(harness_shown({u"2023⌶0"}), "1\n");
    EXPECT_EQ(ideharness_ids(), (std::vector<int>{0, tr}));
    jwm_lifecycle_event_hook = nullptr;
    ideharness_end();
}

// The function keys live outside the workspace: a saved image carries none of them (the one
// saved loads as it was saved, whatever keys were defined at the time), they are the same
// after the save, and a load keeps the keys defined when it ran.
TEST(LifeCycleIde, FunctionKeysStayOutOfSavedImages) {
    ideharness_begin();
    std::string dir = test_temp_dir("lifecycle_pfkeys");
    std::u16string path = std::u16string(dir.begin(), dir.end()) + u"/keys";
    std::u32string path32(path.begin(), path.end());
    ASSERT_TRUE(ideharness_run({u"'abc' ⎕PFKEY 5", u"('x' 'F5' 'ER') ⎕PFKEY 6"}).errors.empty());
    ASSERT_TRUE(ideharness_run({u"x←⎕SAVE '" + path + u"'"}).errors.empty());
    EXPECT_EQ(ws_check_guarded(), 0);
    EXPECT_EQ(harness_shown({u"⎕PFKEY 5", u"⊃⌽⎕PFKEY 6"}), "abc\nER\n");
    ASSERT_TRUE(ideharness_run({u"'' ⎕PFKEY 5", u"'zz' ⎕PFKEY 7"}).errors.empty());
    ASSERT_EQ(ws_load_named(path32.c_str()), 0);
    EXPECT_EQ(harness_shown({u"⍴⎕PFKEY 5", u"⊃⌽⎕PFKEY 6", u"⎕PFKEY 7"}), "0\nER\nzz\n");
    EXPECT_EQ(ws_check_guarded(), 0);
    // Saved and loaded again with nothing in between.
    ASSERT_TRUE(ideharness_run({u"x←⎕SAVE '" + path + u"'"}).errors.empty());
    ASSERT_EQ(ws_load_named(path32.c_str()), 0);
    EXPECT_EQ(harness_shown({u"⎕PFKEY 7"}), "zz\n");
    EXPECT_EQ(ws_check_guarded(), 0);
    ideharness_end();
}

namespace {
RecoveryPoint *lifecycle_point;
void lifecycle_sys_error_jump(int code) { err_jump(lifecycle_point, code); }
}  // namespace

// The start check's mode: none in the console program (no table, no session), system error 90
// for a number that is no mode.
TEST(LifeCycleIde, StartCheckModes) {
    harness_begin();
    int32_t saved_mode = jedit_ide_mode;
    EXPECT_EQ(session_ide_start(), 0);
    EXPECT_EQ(jwm_table(), nullptr);
    EXPECT_EQ(session_record(), nullptr);
    session_start_mode = 3;
    RecoveryPoint point;
    lifecycle_point = &point;
    auto saved_hook = sys_error_hook;
    sys_error_hook = lifecycle_sys_error_jump;
    EXPECT_EQ(err_try(&point, [] { session_ide_start(); }), 90);
    sys_error_hook = saved_hook;
    session_start_mode = 0;
    EXPECT_EQ(jwm_table(), nullptr);
    jedit_ide_mode = saved_mode;
    harness_end();
}

// The Token Pool window follows the pool of ⎕TPUT and ⎕TGET; a waiting thread's request reads as
// the tokens joined by ",".
TEST(DebuggerWindows, TheTokenPoolAndTheTokensAThreadWaitsFor) {
    ideharness_begin();
    DockCreate c{0, 0, 240, 120, 0, WS_OVERLAPPED};
    QwHwnd h = tpool_create(DOCK_ID_TOKEN_POOL, &c);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(tpool_window, h);
    auto shown = [&] {
        char16_t text[128] = {};
        qw_get_window_text(qw_get_dlg_item(h, TPOOL_PANE_ID), text, 128);
        return std::u16string(text);
    };
    std::u16string caption(32, u'\0');
    caption.resize(qw_get_window_text(h, caption.data(), 32));
    EXPECT_EQ(caption, u"Token Pool");
    EXPECT_EQ(shown(), u"");
    ideharness_run({u"⎕TPUT 3 5 ¯7"});
    EXPECT_EQ(shown(), u"3,5,-7");
    ideharness_run({u"x←⎕TGET 5"});
    EXPECT_EQ(shown(), u"3,-7");
    // Without a pool.
    Word &pool = ws_ptr(root_slot(RT_THREADS))[TT_POOL];
    Word kept = pool;
    pool = 0;
    tpool_refresh();
    EXPECT_EQ(shown(), u"Not Available");
    pool = kept;
    tpool_refresh();
    EXPECT_EQ(shown(), u"3,-7");

    // A thread waiting for tokens 1 and 2; only whole tokens fit a short buffer.
    HarnessRun r = ideharness_run({u"t←{⎕TGET ⍵}&1 2", u"t"});
    uint32_t t = (uint32_t)std::stoul(r.output);
    char16_t text[16];
    thread_request_text(t, text, 16);
    EXPECT_EQ(std::u16string(text), u"1,2");
    thread_request_text(t, text, 3);
    EXPECT_EQ(std::u16string(text), u"1");
    thread_request_text(0, text, 16);
    EXPECT_EQ(std::u16string(text), u"");
    ideharness_run({u"⎕TPUT 1 2", u"⎕TSYNC t"});
    EXPECT_EQ(shown(), u"3,-7");

    qw_destroy_window(h);
    EXPECT_EQ(tpool_window, 0u);
    EXPECT_EQ(tpool_refresh_hook, nullptr);
    ideharness_end();
}
