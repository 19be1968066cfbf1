// Autocomplete: input-history lines, choosing through the keyboard queue, the choice history
// with the popup's messages, and window requests (not an IDE window; an error inside; the
// prefix run as APL).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "cmdline.h"
#include "editor/editrec.h"
#include "editor/wintable.h"
#include "err.h"
#include "harness.h"
#include "host/window/caret.h"
#include "host/window/classes.h"
#include "host/window/qwin_test.h"
#include "host/draw/syscolor.h"
#include "host/window/user.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "core/si.h"
#include "names/ns.h"
#include "session/areas.h"
#include "session/autocomplete.h"
#include "ide/popups/acpopup.h"
#include "sessiontest.h"
#include "session/input.h"
#include "session/logring.h"
#include "session/pump.h"

namespace {

using Texts = std::vector<std::u16string>;

// What the recording window was sent.
struct AcSeen {
    std::vector<std::u16string> added;
    std::vector<int64_t> replace;
    std::vector<uint64_t> enabled;
};
AcSeen ac_seen;

int64_t ac_recorder_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    if (msg == AC_MSG_ADD) {
        ac_seen.added.push_back(reinterpret_cast<const AcCandidate *>(lp)->text);
        return 1;
    }
    if (msg == AC_MSG_REPLACE) ac_seen.replace.push_back((int64_t)wp);
    if (msg == AC_MSG_ENABLE) ac_seen.enabled.push_back(wp);
    return qw_def_window_proc(h, msg, wp, lp);
}

// The window's context in the tests: this text, these flags.
std::u32string ac_test_before;
int32_t ac_test_flags;
bool ac_test_context(uint64_t, int, AcWindowContext *out) {
    out->before = ac_test_before;
    out->flags = ac_test_flags;
    out->space = 0;
    return true;
}

const char32_t *ac_test_workspace(int n) {
    static std::u32string long_path(400, U'p');
    return n == 0 ? U"/ws/my\tdir\r/a b" : n == 1 ? long_path.c_str() : nullptr;
}

int ac_add_vector(uint64_t, const char16_t *text, int32_t, int32_t, void *user) {
    static_cast<std::vector<std::u16string> *>(user)->push_back(text);
    return 1;
}

// The queue's codes, oldest first.
std::vector<int32_t> ac_queue() {
    std::vector<int32_t> out;
    for (int i = 0; i < KeyQueue.count; i++) out.push_back(KeyQueue.entries[(KeyQueue.head + i) % KEY_QUEUE_MAX].code);
    return out;
}

const AcOptions AC_DEFAULTS = {1, 1, 1, 10, 3, 32, 1, 0};

struct AutoComplete : ::testing::Test {
    QwHwnd session = 0;
    void SetUp() override {
        harness_begin();
        err_main_started = 1;  // errors of direct calls reach the guards
        qwt_reset();
        kbd_queue_flush();
        ac_set_options({0, 1, 0, 10, 3, 32, 1, 0});  // no history left from another test
        ac_set_options(AC_DEFAULTS);
        ac_seen = {};
        QwClassInfo info{u"AcRecorder", ac_recorder_proc, 0, 0};
        qw_register_class(&info);
        ac_popup = qw_create_window(0, u"AcRecorder", u"", WS_POPUP, 0, 0, 0, 0, 0, 0, 0);
        session = qw_create_window(0, u"AcRecorder", u"", WS_POPUP, 0, 0, 0, 0, 0, 0, 0);
        jwm_create_table();
        EditWindowRef ref;
        roots_link(&ref.root, ws_word(editrec_new()));
        jwm_add_window(WINDOW_KIND_SESSION, 0, 0, 0, 0, 0, session, &ref);
        slot_release(&ref.root.value);
        roots_unlink(&ref.root);
        ac_window_context = ac_test_context;
        ac_recent_workspace = ac_test_workspace;
    }
    void TearDown() override {
        ac_collect_hook = nullptr;
        ac_set_options({0, 1, 0, 10, 3, 32, 1, 0});
        ac_set_options(AC_DEFAULTS);
        kbd_queue_flush();
        jwm_release_table();
        qw_destroy_top_windows();
        qw_unregister_class(u"AcRecorder");
        ac_popup = 0;
        err_main_started = 0;
        harness_end();
    }
    std::vector<std::u16string> request(const std::u32string &before, int32_t flags, int explicit_request = 0) {
        ac_test_before = before;
        ac_test_flags = flags;
        // The list the window's popup shows: the request fills it afresh, as a refill does.
        if (QwHwnd list = acpopup_list(session)) qw_send(list, LB_RESETCONTENT, 0, 0);
        ac_window_request(session, explicit_request);
        return listed();
    }
    Texts listed() {
        Texts out;
        QwHwnd list = acpopup_list(session);
        for (int64_t i = 0, n = list ? qw_send(list, LB_GETCOUNT, 0, 0) : 0; i < n; i++) out.push_back(item(i));
        return out;
    }
    std::u16string item(int64_t i) {
        char16_t text[256] = {};
        qw_send(acpopup_list(session), LB_GETTEXT, (uint64_t)i, (int64_t)(intptr_t)text);
        return text;
    }
    // The text selected in the list (the remembered choice), empty when none is.
    std::u16string selected() {
        QwHwnd list = acpopup_list(session);
        int64_t i = list ? qw_send(list, LB_GETCURSEL, 0, 0) : -1;
        return i < 0 ? u"" : item(i);
    }
};

TEST_F(AutoComplete, InputLinesOnlyWithShowInput) {
    session_rows = 30, session_cols = 100;
    setenv("INPUT_SIZE", "64", 1);
    setenv("LOG_SIZE", "64", 1);
    session_buffers_init(false);
    switch_b = 0;
    Word *rec = session_create(0);
    for (const char32_t *line : {U"  total←0  ", U"tot", U"x←1"}) {
        Word *t = pk_vector_from_str32(line);
        session_history_add(rec, t);
        Word h = ws_word(t);
        ws_release(&h);
    }
    Texts got;
    LocalRoot text;
    roots_link(&text, ws_word(pk_vector_from_str32(U"tot")));
    ac_set_options({1, 1, 1, 10, 3, 32, 1, 1});
    ac_collect(&text.value, 0, 0, ac_add_vector, &got, nullptr);
    EXPECT_EQ(got, Texts{u"total←0"});  // "tot" itself is no longer than the word
    got.clear();
    ac_set_options(AC_DEFAULTS);
    ac_collect(&text.value, 0, 0, ac_add_vector, &got, nullptr);
    EXPECT_EQ(got, Texts{});
    slot_release(&text.value);
    roots_unlink(&text);
    sessiontest_release(rec);
    unsetenv("INPUT_SIZE");
    unsetenv("LOG_SIZE");
    session_rows = 25, session_cols = 80;
    switch_b = 1;
}

TEST_F(AutoComplete, ChoosingFillsTheKeyQueue) {
    ac_choose(session, u"abcd", 2, 0);
    EXPECT_EQ(ac_queue(), (std::vector<int32_t>{'c', 'd'}));
    kbd_queue_flush();
    // A workspace: the command word after the typed part, then a blank and the quoted path as
    // literal characters, the tab and the carriage return left out.
    ac_choose(session, u")load /ws/my dir/a b", 3, AC_WORKSPACE_VALUE);
    std::vector<int32_t> want{'a', 'd'};
    for (char32_t c : std::u32string(U" \"/ws/mydir/a b\"")) {
        want.push_back(KEY_PASS_NEXT);
        want.push_back((int32_t)c);
    }
    EXPECT_EQ(ac_queue(), want);
    kbd_queue_flush();
    // A path longer than the queue: it stops full, never past 256 entries.
    ac_choose(session, u")LOAD x", 0, AC_WORKSPACE_VALUE + 1);
    std::vector<int32_t> q = ac_queue();
    EXPECT_GE(q.size(), (size_t)KEY_QUEUE_MAX - 1);
    EXPECT_LE(q.size(), (size_t)KEY_QUEUE_MAX);
    EXPECT_EQ(q[0], ')');
    EXPECT_NE(q.back(), KEY_PASS_NEXT);  // a literal goes in whole or not at all
}

TEST_F(AutoComplete, RememberedChoiceIsPreselected) {
    harness_run({u"abc←1 ⋄ abcd←2 ⋄ abd←3"});
    EXPECT_EQ(request(U"ab", AC_NAMES), (Texts{u"abc", u"abcd", u"abd"}));
    EXPECT_EQ(selected(), u"");
    EXPECT_EQ(ac_seen.replace.back(), 2);
    ac_choose(session, u"abcd", 2, 0);
    request(U"ab", AC_NAMES);
    EXPECT_EQ(selected(), u"abcd");
    // A shorter text finds the record too; another does not.
    request(U"a", AC_NAMES);
    EXPECT_EQ(selected(), u"abcd");
    request(U"abd", AC_NAMES);
    EXPECT_EQ(selected(), u"");
    // HistorySize 1 keeps the newest only; History off keeps none.
    ac_set_options({1, 1, 1, 1, 3, 32, 1, 0});
    request(U"abc", AC_NAMES);
    ac_choose(session, u"abcd", 3, 0);
    EXPECT_EQ(ac_history_count(), 1u);
    EXPECT_EQ(ac_history_lookup(U"ab"), std::u16string(u"abcd"));
    EXPECT_EQ(ac_history_lookup(U"abc"), std::u16string(u"abcd"));
    request(U"ab", AC_NAMES);
    ac_choose(session, u"abc", 2, 0);
    EXPECT_EQ(ac_history_count(), 1u);
    EXPECT_EQ(ac_history_lookup(U"abc"), nullptr);
    ac_set_options({1, 1, 0, 10, 3, 32, 1, 0});
    EXPECT_EQ(ac_history_count(), 0u);
    ac_choose(session, u"abc", 2, 0);
    EXPECT_EQ(ac_history_count(), 0u);
}

TEST_F(AutoComplete, WindowRequestOnlyForIdeWindowsAndGuarded) {
    harness_run({u"ns←⎕NS'' ⋄ ns.zz←1"});
    QwHwnd other = qw_create_window(0, u"AcRecorder", u"", WS_POPUP, 0, 0, 0, 0, 0, 0, 0);
    ac_test_before = U"ns.z";
    ac_test_flags = AC_NAMES;
    EXPECT_EQ(ac_window_request(other, 0), 0);
    EXPECT_TRUE(ac_seen.added.empty());
    EXPECT_EQ(acpopup_record(other), nullptr);
    EXPECT_EQ(request(U"ns.z", AC_NAMES), Texts{u"zz"});
    // Nothing is collected while RootTable slot 0 holds 60.
    root_slot(RT_PENDING_FN) = 60;
    EXPECT_EQ(request(U"ns.z", AC_NAMES), Texts{});
    root_slot(RT_PENDING_FN) = 0;
    // An error inside (after the space changed): 0, and everything as it was.
    Word *space = ns_current();
    Word depth = frame_list_depth();
    Word *held = pk_int_scalar(7);
    Rarg() = ws_word(held);
    static Word *seen_space;
    seen_space = nullptr;
    ac_collect_hook = [] {
        seen_space = ns_current();
        err_raise(EN_WS_FULL, 0, 0, "test", 1);
    };
    EXPECT_EQ(ac_window_request(session, 0), 0);
    EXPECT_NE(seen_space, space);
    EXPECT_EQ(ns_current(), space);
    EXPECT_EQ(frame_list_depth(), depth);
    EXPECT_EQ(Rarg(), ws_word(held));
    slot_release(&Rarg());
    EXPECT_EQ(harness_drop_direct_calls(), 0);
}

TEST_F(AutoComplete, PrefixRunAsApl) {
    // "(⎕NS ⍬)." runs and its new space is current while collecting; afterwards the root is.
    static Word *seen_space;
    seen_space = nullptr;
    ac_collect_hook = [] { seen_space = ns_current(); };
    HarnessRun run = harness_run({u"r←2(2020⌶)0 33 '(⎕NS ⍬).'", u"⍴2⊃r"});
    ASSERT_NE(seen_space, nullptr);
    EXPECT_FALSE(seen_space[NS_FLAGS] & NSF_ROOT);
    EXPECT_TRUE(ns_current()[NS_FLAGS] & NSF_ROOT);
    EXPECT_TRUE(run.errors.empty());
    // An error in the prefix: no candidates, no error shown.
    seen_space = nullptr;
    run = harness_run({u"r←2(2020⌶)0 33 '(1÷0).a'", u"⍴2⊃r", u"⊃r"});
    EXPECT_EQ(seen_space, nullptr);
    EXPECT_TRUE(run.errors.empty());
    EXPECT_EQ(run.output, "0\n1\n");
    // The explicit window request sets the flag.
    harness_run({u"ns←⎕NS'' ⋄ ns.zz←1"});
    EXPECT_EQ(request(U"(ns).z", AC_NAMES, 1), Texts{u"zz"});
    EXPECT_EQ(request(U"(ns).z", AC_NAMES, 0), Texts{});
}

TEST_F(AutoComplete, PopupBelowTheCaretOrAbove) {
    int32_t sh = qw_get_system_metrics(SM_CYSCREEN);
    QwHwnd w = qw_create_window(0, u"AcRecorder", u"", WS_POPUP | WS_VISIBLE, 100, 100, 400, sh - 100, 0, 0, 0);
    ASSERT_TRUE(qw_create_caret(w, 1, 16));
    qw_set_caret_pos(10, 20);
    ac_popup_place(w, ac_popup, 200, 50);
    QwRect r;
    qw_get_window_rect((QwHwnd)ac_popup, &r);
    QwPoint at{10, 20};
    qw_client_to_screen(w, &at);
    EXPECT_EQ(r.left, at.x);
    EXPECT_EQ(r.top, at.y + 16);
    EXPECT_EQ(r.bottom - r.top, 50);
    // Near the bottom of the screen it goes above the caret.
    qw_set_caret_pos(10, sh - 140);
    ac_popup_place(w, ac_popup, 200, 50);
    qw_get_window_rect((QwHwnd)ac_popup, &r);
    at = {10, sh - 140};
    qw_client_to_screen(w, &at);
    EXPECT_EQ(r.bottom, at.y);
    ac_show(ac_popup, 1);
    EXPECT_TRUE(qw_is_window_visible((QwHwnd)ac_popup));
    ac_show(ac_popup, 0);
    EXPECT_FALSE(qw_is_window_visible((QwHwnd)ac_popup));
    ac_seen.enabled.clear();
    ac_set_options({0, 1, 1, 10, 3, 32, 1, 0});
    EXPECT_EQ(ac_seen.enabled, (std::vector<uint64_t>{0, 0, 0}));  // every window of the thread
    ac_show_if_enabled(ac_popup);
    EXPECT_FALSE(qw_is_window_visible((QwHwnd)ac_popup));
    qw_destroy_caret();
}

}  // namespace
