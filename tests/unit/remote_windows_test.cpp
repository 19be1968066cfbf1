// Editor and tracer windows over the link: the announcements the editor makes through the link
// (OpenWindow, UpdateWindow, SetHighlightLine, GotoWindow, CloseWindow), the line limit, and the
// IDE's window requests (GetWindowLayout, CloseWindow, SetLineAttributes, FormatCode,
// CloseAllWindows, SaveChanges), on the editor of the development session with the link up and
// every message captured.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "core/si.h"
#include "editor/editrec.h"
#include "editor/keyloop.h"
#include "editor/lines.h"
#include "editor/open.h"
#include "editor/trace.h"
#include "editor/wintable.h"
#include "editsession.h"
#include "err.h"
#include "harness.h"
#include "ide/debugger.h"
#include "ide/ideoptions.h"
#include "ide/idewindows.h"
#include "threads/thread_table.h"
#include "memory/pockutil.h"
#include "remote/dispatch.h"
#include "remote/link.h"
#include "remote/messages.h"
#include "remote/session.h"
#include "remote/windows.h"
#include "names/symtab.h"
#include "session/pump.h"
#include "syserr.h"
#include "sysfns/syscmds/syscoms.h"
#include "threads/thread_debug.h"
#include "valuetip.h"

namespace {

std::vector<std::string> remote_windows_sent;

int remote_windows_capture(const char *, const char *text, int64_t length) {
    remote_windows_sent.emplace_back(text, (size_t)length);
    return 0;
}

int remote_windows_linked() { return 1; }

struct RemoteWindows : ::testing::Test {
    EditWindowRef session;
    RemoteSendFn saved_send = nullptr;
    void SetUp() override {
        editsession_begin(&session, 64 << 20);
        remote_windows_sent.clear();
        saved_send = send_function;
        send_function = remote_windows_capture;
        jedit_remote_send = remote_editor_notice;
        jwm_remote_close_hook = remote_notify_close_window;
        ide_remote_connected = remote_windows_linked;
        LinkState = LINK_IDENTIFIED;
        remote_line_limit = -1;
        kbd_queue_flush();
    }
    void TearDown() override {
        for (int i = 0; i < 4; i++) harness_run({u"→"});
        kbd_queue_flush();
        LinkState = LINK_DOWN;
        send_function = saved_send;
        ide_remote_connected = remote_link_up;
        remote_line_limit = -1;
        editsession_end(&session);
    }
    void run(const std::vector<std::u16string> &lines) {
        HarnessRun r = harness_run(lines);
        ASSERT_TRUE(r.errors.empty()) << "error " << r.errors[0].number << " in line " << r.errors[0].input;
    }
    int open(const std::u16string &name, uint32_t *en = nullptr) {
        int id = 0;
        uint32_t e = err_guarded([&] {
            slot_release(&Rarg());
            Rarg() = ws_word(pk_vector_from_wstr(name.c_str()));
            id = jedit_open_window(WINDOW_KIND_EDITOR, 0, 0, nullptr, 0, 0, 0);
        });
        if (en) *en = e;
        else EXPECT_EQ(e, 0u);
        return id;
    }
    void dispatch(const std::string &text) { remote_dispatch(text.data(), (int64_t)text.size()); }
    Word *rec(int id) { return ws_ptr(jwm_record_word(jwm_row_of_id(id))); }
    uint32_t attr(int id, int line) { return (jedit_line_flags(rec(id), line) >> 8) & 0xFF; }
    // The tracer of a suspended function: its window id.
    int tracer() {
        int r = 0;
        EXPECT_EQ(err_guarded([&] { r = trace_open_stack(1); }), 0u);
        for (int row = 0; row < jwm_state.count; row++)
            if (jwm_window_kind(row) == WINDOW_KIND_TRACER) return jwm_row_values(row)[WR_ID];
        return 0;
    }
    std::vector<int32_t> drain() {
        std::vector<int32_t> codes;
        int32_t c;
        while ((c = kbd_queue_take(0)) != -2) codes.push_back(c);
        return codes;
    }
};

bool remote_windows_has(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

TEST_F(RemoteWindows, OpeningAFunctionSendsOneOpenWindow) {
    run({u"⎕FX'r←f' 'r←1' 'r←2'", u"1 ⎕STOP'f'"});
    int id = open(u"f");
    ASSERT_GT(id, 0);
    ASSERT_EQ(remote_windows_sent.size(), 1u);
    const std::string &m = remote_windows_sent[0];
    std::string flags = std::to_string(editrec_int(rec(id), ER_KIND_FLAGS));
    EXPECT_EQ(m.rfind("[\"OpenWindow\",{\"text\":[\"r←f\",\"r←1\",\"r←2\"],\"name\":\"f\",\"token\":" +
                          std::to_string(id) + ",\"currentRow\":",
                      0),
              0u)
        << m;
    EXPECT_TRUE(remote_windows_has(m, ",\"debugger\":0,\"entityType\":" + flags + ",\"tid\":0,\"offset\":0,\"size\":0,"
                       "\"tname\":\"\",\"readOnly\":0,\"stop\":[1]}]")) << m;
    // Opening it again makes the open window current; closing it with the IDE told.
    remote_windows_sent.clear();
    EXPECT_EQ(open(u"f"), id);
    ASSERT_EQ(remote_windows_sent.size(), 1u);
    EXPECT_EQ(remote_windows_sent[0], "[\"GotoWindow\",{\"win\":" + std::to_string(id) + "}]");
    remote_windows_sent.clear();
    jwm_close_by_id(id, 1);
    ASSERT_EQ(remote_windows_sent.size(), 1u);
    EXPECT_EQ(remote_windows_sent[0], "[\"CloseWindow\",{\"win\":" + std::to_string(id) + "}]");
}

TEST_F(RemoteWindows, TooManyLinesSendOnlyTheNotification) {
    setenv("TAVO_EDITLINELIMIT", "3", 1);
    run({u"⎕FX'r←g' 'r←1' 'r←2' 'r←3'", u"⎕FX'r←h' 'r←1' 'r←2'"});
    uint32_t en = 0;
    open(u"g", &en);
    unsetenv("TAVO_EDITLINELIMIT");
    EXPECT_EQ(en, REMOTE_TOO_LARGE_ABORT);
    EXPECT_EQ(jwm_state.count, 1);  // the refused window's row went again
    ASSERT_EQ(remote_windows_sent.size(), 1u);
    EXPECT_TRUE(remote_windows_has(remote_windows_sent[0], "[\"NotificationMessage\",{\"message\":\"Object too large to edit\",\"token\":"))
        << remote_windows_sent[0];
    // The limit was read once: three lines still pass with the setting gone.
    EXPECT_EQ(remote_edit_line_limit(), 3);
    remote_windows_sent.clear();
    EXPECT_GT(open(u"h"), 0);
    ASSERT_EQ(remote_windows_sent.size(), 1u);
    EXPECT_TRUE(remote_windows_has(remote_windows_sent[0], "[\"OpenWindow\","));
    remote_line_limit = -1;
    EXPECT_EQ(remote_edit_line_limit(), 1000000);
}

TEST_F(RemoteWindows, WindowLayout) {
    dispatch("[\"GetWindowLayout\",{}]");
    EXPECT_TRUE(remote_windows_sent.empty());
    run({u"⎕FX'r←f' 'r←1' 'r←÷0'"});
    EXPECT_FALSE(harness_run({u"f"}).errors.empty());
    remote_windows_sent.clear();
    int id = tracer();
    ASSERT_GT(id, 0);
    // The tracer's own opening: debugger 1 and the running thread.
    ASSERT_FALSE(remote_windows_sent.empty());
    EXPECT_TRUE(remote_windows_has(remote_windows_sent[0], "\"debugger\":1,")) << remote_windows_sent[0];
    EXPECT_TRUE(remote_windows_has(remote_windows_sent[0], "\"tid\":" + std::to_string(jedit_current_thread()) + ","))
        << remote_windows_sent[0];
    remote_windows_sent.clear();
    dispatch("[\"GetWindowLayout\",{}]");
    ASSERT_EQ(remote_windows_sent.size(), 2u);
    EXPECT_TRUE(remote_windows_has(remote_windows_sent[0], "[\"OpenWindow\",")) << remote_windows_sent[0];
    EXPECT_TRUE(remote_windows_has(remote_windows_sent[0], "\"debugger\":1,")) << remote_windows_sent[0];
    EXPECT_TRUE(remote_windows_has(remote_windows_sent[0], "\"tid\":0,")) << remote_windows_sent[0];
    EXPECT_EQ(remote_windows_sent[1], "[\"SetHighlightLine\",{\"win\":" + std::to_string(id) + ",\"line\":2}]");
}

// Moving the tracer: the frame's line, at most the last line of the window.
TEST_F(RemoteWindows, MovingTheTracerSendsSetHighlightLine) {
    run({u"⎕FX'r←f' 'r←1' 'r←÷0'"});
    EXPECT_FALSE(harness_run({u"f"}).errors.empty());
    int id = tracer();
    ASSERT_GT(id, 0);
    Word *frame = threads_find_traced(id);
    ASSERT_NE(frame, nullptr);
    std::string w = std::to_string(id);
    remote_windows_sent.clear();
    trace_sync_frame(frame, 1);
    trace_sync_frame(frame, 7);
    EXPECT_EQ(remote_windows_sent, (std::vector<std::string>{"[\"SetHighlightLine\",{\"win\":" + w + ",\"line\":1}]",
                                                              "[\"SetHighlightLine\",{\"win\":" + w + ",\"line\":2}]"}));
}

// Edit from the IDE on the tracer (one, as always with the link): the tracer becomes the
// editor of the traced function, as ED past the line's end does, unless the function is being
// edited already; an Edit on the session leaves it as it was.
TEST_F(RemoteWindows, EditOnTheTracerMakesItTheFunctionsEditor) {
    run({u"⎕FX'r←f' 'r←g'", u"⎕FX'r←g' 'r←÷0'"});
    EXPECT_FALSE(harness_run({u"f"}).errors.empty());
    int id = tracer();
    ASSERT_GT(id, 0);
    auto edit = [&](int win) {
        remote_windows_sent.clear();
        dispatch("[\"Edit\",{\"text\":\"\",\"pos\":99,\"win\":" + std::to_string(win) + "}]");
        std::string changed;
        for (const std::string &m : remote_windows_sent)
            if (remote_windows_has(m, "WindowTypeChanged")) changed = m;
        return changed;
    };
    EXPECT_EQ(edit(0), "");
    EXPECT_EQ(jwm_kind_of_id(id), WINDOW_KIND_TRACER);
    int editor = open(u"g");
    ASSERT_GT(editor, 0);
    EXPECT_EQ(edit(id), "");  // refused: the function is being edited
    EXPECT_EQ(jwm_kind_of_id(id), WINDOW_KIND_TRACER);
    dispatch("[\"CloseWindow\",{\"win\":" + std::to_string(editor) + "}]");
    EXPECT_LT(jwm_row_of_id(editor), 0);
    EXPECT_EQ(edit(id), "[\"WindowTypeChanged\",{\"win\":" + std::to_string(id) + ",\"tracer\":0}]");
    EXPECT_EQ(jwm_kind_of_id(id), WINDOW_KIND_EDITOR);
}

// The editor's notices by name: the kind and the read-only flag are read from the window.
TEST_F(RemoteWindows, KindAndReadOnlyNotices) {
    run({u"⎕FX'r←f' 'r←1'"});
    int id = open(u"f");
    ASSERT_GT(id, 0);
    std::string w = std::to_string(id);
    remote_windows_sent.clear();
    remote_editor_notice("WindowTypeChanged", id, 0);
    jwm_set_kind(jwm_row_of_id(id), WINDOW_KIND_TRACER);  // tells the remote IDE itself
    jwm_set_kind(jwm_row_of_id(id), WINDOW_KIND_EDITOR);
    remote_editor_notice("MakeWindowReadonly", id, 0);
    editrec_set_int(rec(id), ER_READ_ONLY, 1);
    remote_editor_notice("MakeWindowReadonly", id, 0);
    remote_editor_notice("SetHighlightLine", id, 1);
    EXPECT_EQ(remote_windows_sent, (std::vector<std::string>{
                                       "[\"WindowTypeChanged\",{\"win\":" + w + ",\"tracer\":0}]",
                                       "[\"WindowTypeChanged\",{\"win\":" + w + ",\"tracer\":1}]",
                                       "[\"WindowTypeChanged\",{\"win\":" + w + ",\"tracer\":0}]",
                                       "[\"MakeWindowReadonly\",{\"win\":" + w + ",\"readonly\":0}]",
                                       "[\"MakeWindowReadonly\",{\"win\":" + w + ",\"readonly\":1}]",
                                       "[\"SetHighlightLine\",{\"win\":" + w + ",\"line\":1}]",
                                   }));
    editrec_set_int(rec(id), ER_READ_ONLY, 0);
}

TEST_F(RemoteWindows, ReloadSendsUpdateWindow) {
    run({u"v←'abc'"});
    int id = open(u"v");
    ASSERT_GT(id, 0);
    remote_windows_sent.clear();
    run({u"v←'xyz'"});
    ASSERT_EQ(remote_windows_sent.size(), 1u);
    EXPECT_EQ(remote_windows_sent[0].rfind("[\"UpdateWindow\",{\"text\":[\"xyz\"],\"name\":\"v\",\"token\":" +
                                               std::to_string(id) + ",",
                                           0),
              0u)
        << remote_windows_sent[0];
    EXPECT_TRUE(remote_windows_has(remote_windows_sent[0], "\"debugger\":0,")) << remote_windows_sent[0];
    EXPECT_TRUE(remote_windows_has(remote_windows_sent[0], "\"tid\":0,")) << remote_windows_sent[0];
}

TEST_F(RemoteWindows, CloseWindow) {
    run({u"⎕FX'r←f' 'r←1'"});
    int id = open(u"f");
    ASSERT_GT(id, 0);
    // The session, an unknown id and a malformed request are left alone.
    int rows = jwm_state.count;
    for (const char *m : {"[\"CloseWindow\",{\"win\":0}]", "[\"CloseWindow\",{\"win\":200}]", "[\"CloseWindow\",{}]"})
        dispatch(m);
    EXPECT_EQ(jwm_state.count, rows);
    EXPECT_TRUE(drain().empty());
    // An editor no ⎕ED waits for quits at once.
    dispatch("[\"CloseWindow\",{\"win\":" + std::to_string(id) + "}]");
    EXPECT_LT(jwm_row_of_id(id), 0);
    EXPECT_TRUE(drain().empty());
    // A tracer is sent QT through the keyboard queue.
    run({u"⎕FX'r←g' 'r←÷0'"});
    EXPECT_FALSE(harness_run({u"g"}).errors.empty());
    int t = tracer();
    ASSERT_GT(t, 0);
    dispatch("[\"CloseWindow\",{\"win\":" + std::to_string(t) + "}]");
    EXPECT_EQ(drain(), (std::vector<int32_t>{-87026, -87027, -87026, t, -87026, -3}));
}

TEST_F(RemoteWindows, SetLineAttributesSetsTheStopsOnly) {
    run({u"⎕FX'r←f' 'r←1' 'r←2'", u"1 ⎕STOP'f'", u"2 ⎕TRACE'f'"});
    int id = open(u"f");
    ASSERT_GT(id, 0);
    ASSERT_EQ(attr(id, 1) & 0x40, 0x40u);
    std::string w = std::to_string(id);
    dispatch("[\"SetLineAttributes\",{\"win\":" + w + ",\"stop\":[]}]");
    for (int i = 0; i < 3; i++) EXPECT_EQ(attr(id, i) & 0x40, 0u) << i;
    uint32_t trace = attr(id, 2) & 0xA0;
    EXPECT_NE(trace, 0u);
    dispatch("[\"SetLineAttributes\",{\"win\":" + w + ",\"stop\":[0,2]}]");
    EXPECT_EQ(attr(id, 0) & 0x40, 0x40u);
    EXPECT_EQ(attr(id, 1) & 0x40, 0u);
    EXPECT_EQ(attr(id, 2) & 0x40, 0x40u);
    EXPECT_EQ(attr(id, 2) & 0xA0, trace);
    // Without the list nothing changes.
    dispatch("[\"SetLineAttributes\",{\"win\":" + w + "}]");
    EXPECT_EQ(attr(id, 0) & 0x40, 0x40u);
    // A character vector is no function: its lines are left alone.
    run({u"v←'abc'"});
    int v = open(u"v");
    ASSERT_GT(v, 0);
    dispatch("[\"SetLineAttributes\",{\"win\":" + std::to_string(v) + ",\"stop\":[0]}]");
    EXPECT_EQ(attr(v, 0) & 0x40, 0u);
}

TEST_F(RemoteWindows, FormatCodeAndCloseAll) {
    run({u"⎕FX'r←f' 'r←1'", u"v←'abc'"});
    int id = open(u"f");
    ASSERT_GT(open(u"v"), 0);
    remote_windows_sent.clear();
    dispatch("[\"FormatCode\",{\"win\":" + std::to_string(id) + ",\"text\":[\"r←f\",\"r←2\"]}]");
    ASSERT_EQ(remote_windows_sent.size(), 1u);
    EXPECT_EQ(remote_windows_sent[0], "[\"ReplyFormatCode\",{\"text\":[\"r←f\",\"r←2\"],\"win\":" + std::to_string(id) + "}]");
    EXPECT_EQ(editrec_int(rec(id), ER_CHANGED), 1);
    dispatch("[\"FormatCode\",{\"win\":0,\"text\":[\"x\"]}]");
    EXPECT_EQ(remote_windows_sent.size(), 1u);
    dispatch("[\"CloseAllWindows\",{}]");
    EXPECT_EQ(jwm_state.count, 1);
}

TEST_F(RemoteWindows, SaveChangesQueuesTheFixAndSetsTheStops) {
    run({u"⎕FX'r←f' 'r←1' 'r←2'"});
    int id = open(u"f");
    std::string w = std::to_string(id);
    dispatch("[\"SaveChanges\",{\"win\":" + w + ",\"text\":[\"r←f\",\"r←3\",\"r←4\"],\"stop\":[1]}]");
    EXPECT_EQ(drain(), (std::vector<int32_t>{-87026, -87027, -87026, id, -87026, -51}));
    EXPECT_EQ(attr(id, 1) & 0x40, 0x40u);
    EXPECT_EQ(editrec_int(rec(id), ER_CHANGED), 1);
    dispatch("[\"FixAndClose\",{\"win\":" + w + ",\"text\":[\"r←f\",\"r←5\"]}]");
    EXPECT_EQ(drain(), (std::vector<int32_t>{-87026, -87027, -87026, id, -87026, -7}));
}

// The window keys as the IDE's requests queue them, read the way the key loop reads the
// keyboard queue: a pass code lets the next code through as it stands; the input ends (code 0)
// when the queue is empty.
int32_t remote_windows_queued_key() {
    int32_t code = kbd_queue_take(0);
    if (code == KEY_PASS_NEXT || code == RKEY_PASS) code = kbd_queue_take(0);
    return code == -2 ? 0 : code;
}

// Runs the window manager's key loop over what the requests queued.
void remote_windows_key_loop() {
    int32_t (*saved)() = jwm_key_source;
    jwm_key_source = remote_windows_queued_key;
    int started = err_main_started;
    err_main_started = 1;
    err_guarded([] { jwm_key_loop(); });
    err_main_started = started;
    harness_drop_direct_calls();
    jwm_key_source = saved;
}

TEST_F(RemoteWindows, SaveChangesIsAnsweredByTheWindowManager) {
    run({u"⎕FX'r←f' 'r←1' 'r←2'"});
    int id = open(u"f");
    ASSERT_GT(id, 0);
    std::string w = std::to_string(id), reply = "[\"ReplySaveChanges\",{\"win\":" + w;
    remote_windows_sent.clear();
    dispatch("[\"SaveChanges\",{\"win\":" + w + ",\"text\":[\"r←f\",\"r←3\",\"r←4\"],\"stop\":[1]}]");
    remote_windows_key_loop();
    ASSERT_FALSE(remote_windows_sent.empty());
    EXPECT_EQ(remote_windows_sent.back(), reply + ",\"err\":0}]");
    EXPECT_EQ(harness_shown({u"2⊃⎕NR'f'", u"⎕STOP'f'"}), "r←3\n1\n");
    EXPECT_GE(jwm_row_of_id(id), 0);  // FX keeps the window
    // A text that does not fix is answered with err 1.
    remote_windows_sent.clear();
    dispatch("[\"SaveChanges\",{\"win\":" + w + ",\"text\":[\"r←f a[\",\"r←4\"],\"stop\":[]}]");
    remote_windows_key_loop();
    ASSERT_FALSE(remote_windows_sent.empty());
    EXPECT_EQ(remote_windows_sent.back(), reply + ",\"err\":1}]");
    EXPECT_EQ(harness_shown({u"2⊃⎕NR'f'"}), "r←3\n");
    // FixAndClose fixes with EP and closes the window.
    remote_windows_sent.clear();
    dispatch("[\"FixAndClose\",{\"win\":" + w + ",\"text\":[\"r←f\",\"r←5\"]}]");
    remote_windows_key_loop();
    EXPECT_TRUE(std::find(remote_windows_sent.begin(), remote_windows_sent.end(), reply + ",\"err\":0}]") !=
                remote_windows_sent.end());
    EXPECT_LT(jwm_row_of_id(id), 0);
    EXPECT_EQ(harness_shown({u"2⊃⎕NR'f'"}), "r←5\n");
}

// A system error while connected tells the IDE before the process ends (the message is
// written to standard error for the parent to read).
int remote_windows_to_stderr(const char *, const char *text, int64_t length) {
    fprintf(stderr, "sent %.*s\n", (int)length, text);
    return 0;
}

TEST_F(RemoteWindows, ASystemErrorWhileConnectedSendsSysError) {
    EXPECT_EXIT(
        {
            send_function = remote_windows_to_stderr;
            sys_error(999);
        },
        ::testing::ExitedWithCode(3), "sent \\[\"SysError\",\\{\"text\":\"Syserror: 999 code: [0-9]+\",\"stack\":\"\"\\}\\]");
}

// A row of no known kind met while the layout is announced is system error 91.
TEST_F(RemoteWindows, WindowLayoutOfABadRowIsSystemError91) {
    run({u"⎕FX'r←f' 'r←1'"});
    int id = open(u"f");
    ASSERT_GT(id, 0);
    int32_t &kind = jwm_row_values(jwm_row_of_id(id))[WR_KIND];
    int32_t saved = kind;
    kind = 3;
    static RecoveryPoint point;
    sys_error_hook = [](int code) { err_jump(&point, code); };
    int code = err_try(&point, [] { remote_get_window_layout(0, nullptr); });
    sys_error_hook = nullptr;
    kind = saved;
    EXPECT_EQ(code, 91);
}

// A window the window manager is fixing or closing is left alone by the IDE's requests.
TEST_F(RemoteWindows, AWindowBeingClosedIsIgnored) {
    run({u"⎕FX'r←f' 'r←1'"});
    int id = open(u"f");
    ASSERT_GT(id, 0);
    std::string w = std::to_string(id);
    editrec_set_int(rec(id), ER_BUSY, 1);
    EXPECT_EQ(remote_window_row(id), -1);
    remote_windows_sent.clear();
    dispatch("[\"SetLineAttributes\",{\"win\":" + w + ",\"stop\":[0]}]");
    dispatch("[\"FormatCode\",{\"win\":" + w + ",\"text\":[\"r←f\",\"r←2\"]}]");
    dispatch("[\"CloseWindow\",{\"win\":" + w + "}]");
    EXPECT_TRUE(remote_windows_sent.empty());
    EXPECT_EQ(attr(id, 0) & 0x40, 0u);
    EXPECT_GE(jwm_row_of_id(id), 0);
    editrec_set_int(rec(id), ER_BUSY, 0);
    EXPECT_GE(remote_window_row(id), 0);
}

}  // namespace

namespace {

TEST_F(RemoteWindows, GetValueTip) {
    run({u"x←⍳9", u"⎕FX'r←f' 'r←1'"});
    struct Case {
        const char *request;
        const char *reply;  // "" for no reply
    } cases[] = {
        {"{\"win\":0,\"line\":\"x+1\",\"pos\":0,\"token\":5,\"maxWidth\":3,\"maxHeight\":1}",
         "[\"ValueTip\",{\"token\":5,\"tip\":[\"1 2\"],\"class\":2,\"startCol\":0,\"endCol\":1}]"},
        {"{\"win\":0,\"line\":\"1+x\",\"pos\":3,\"token\":6}",
         "[\"ValueTip\",{\"token\":6,\"tip\":[\"1 2 3 4 5 6 7 8 9\"],\"class\":2,\"startCol\":2,\"endCol\":3}]"},
        {"{\"win\":0,\"line\":\"⎕IO\",\"pos\":1,\"token\":7}", ""},
        {"{\"win\":0,\"line\":\"nosuch\",\"pos\":1,\"token\":8}", ""},
        {"{\"win\":0,\"line\":\"x+1\",\"pos\":0}", ""},
        {"{\"win\":99,\"line\":\"x+1\",\"pos\":0,\"token\":9}", ""},
    };
    for (const Case &c : cases) {
        remote_windows_sent.clear();
        dispatch(std::string("[\"GetValueTip\",") + c.request + "]");
        if (!*c.reply) {
            EXPECT_TRUE(remote_windows_sent.empty()) << c.request << " " << remote_windows_sent[0];
            continue;
        }
        ASSERT_EQ(remote_windows_sent.size(), 1u) << c.request;
        EXPECT_EQ(remote_windows_sent[0], c.reply);
        // The tip's window came and went without a word to the IDE.
        EXPECT_EQ(jwm_state.count, 1);
    }
    // A function's tip is its text; a name open in an editor gives none.
    remote_windows_sent.clear();
    dispatch("[\"GetValueTip\",{\"win\":0,\"line\":\"f\",\"pos\":0,\"token\":1}]");
    ASSERT_EQ(remote_windows_sent.size(), 1u);
    EXPECT_EQ(remote_windows_sent[0], "[\"ValueTip\",{\"token\":1,\"tip\":[\"r←f\",\"r←1\"],\"class\":3,\"startCol\":0,\"endCol\":1}]");
    ASSERT_GT(open(u"f"), 0);
    remote_windows_sent.clear();
    dispatch("[\"GetValueTip\",{\"win\":0,\"line\":\"f\",\"pos\":0,\"token\":1}]");
    EXPECT_TRUE(remote_windows_sent.empty());
}

TEST(ValueTip, ColumnsOfTheName) {
    struct Case {
        const char32_t *line;
        int32_t pos, start, end;  // -1: unchanged
    } cases[] = {
        {U"abc+abc", 7, 4, 7},  // from pos - 3 onward
        {U"abc+abc", 2, 0, 3},
        {U"abc+abc", 5, 4, 7},
        {U"ab+ab", 2, -1, -1},  // absent
    };
    EditWindowRef session;
    editsession_begin(&session, 16 << 20);
    harness_run({u"abc←1"});
    Word *e = sym_lookup(U"abc", 3, ET_CHAR32, sym_probe, 0);
    ASSERT_NE(e, nullptr);
    for (const Case &c : cases) {
        int32_t start = -1, end = -1;
        std::u32string line(c.line);
        value_tip_columns(e, line.data(), (int32_t)line.size(), c.pos, &start, &end);
        EXPECT_EQ(start, c.start) << c.pos;
        EXPECT_EQ(end, c.end) << c.pos;
    }
    editsession_end(&session);
}

}  // namespace

namespace {

TEST_F(RemoteWindows, WorkspaceNameAndSystemErrorNotices) {
    run({u"⎕WSID←'w2'"});
    ASSERT_EQ(remote_windows_sent.size(), 1u);
    EXPECT_EQ(remote_windows_sent[0], "[\"UpdateDisplayName\",{\"displayName\":\"w2\"}]");
    // The system command too.
    remote_windows_sent.clear();
    syscmd_run_text(U")WSID", U"w5");
    ASSERT_FALSE(remote_windows_sent.empty());
    EXPECT_EQ(remote_windows_sent.back(), "[\"UpdateDisplayName\",{\"displayName\":\"w5\"}]");
    remote_windows_sent.clear();
    remote_sys_error("Syserror: 999 code: 11");
    ASSERT_EQ(remote_windows_sent.size(), 1u);
    EXPECT_EQ(remote_windows_sent[0], "[\"SysError\",{\"text\":\"Syserror: 999 code: 11\",\"stack\":\"\"}]");
    remote_windows_sent.clear();
    remote_focus_thread(2);
    EXPECT_EQ(remote_windows_sent, std::vector<std::string>{"[\"FocusThread\",{\"tid\":2}]"});
    // Nothing while the link is down.
    remote_windows_sent.clear();
    LinkState = LINK_DOWN;
    run({u"⎕WSID←'w3'"});
    remote_sys_error("Syserror: 999 code: 11");
    remote_notify_close_window(3);
    remote_focus_thread(2);
    EXPECT_TRUE(remote_windows_sent.empty());
}


// The debugger tells the remote IDE of the running thread once each time the focus moves to
// another thread; a refresh for the same thread sends nothing more.
TEST_F(RemoteWindows, TheDebuggerSendsFocusThreadOncePerMove) {
    run({u"t←{⎕TGET ⍵}&1", u"t"});
    uint32_t t = (uint32_t)thread_entry(1)[TR_NUMBER];
    remote_windows_sent.clear();
    uint32_t back = thread_activate(t);
    threads_focus_thread(DEBUGGER_REFRESH_THREADS | DEBUGGER_REFRESH_SISTACK);
    threads_focus_thread(DEBUGGER_REFRESH_THREADS | DEBUGGER_REFRESH_SISTACK);
    thread_activate(back);
    EXPECT_EQ(remote_windows_sent,
              std::vector<std::string>{"[\"FocusThread\",{\"tid\":" + std::to_string(t) + "}]"});
    run({u"⎕TPUT 1"});
    EXPECT_EQ(debugger_remote_focus, 0u);  // the session's thread again at the ready
}

}  // namespace
