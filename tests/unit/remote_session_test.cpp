// The session over the link: Execute as typed keys (line ends, trace, invalid UTF-8, long
// lines refilled as the queue drains), the window keys of the tracer's commands, SetPW,
// CanSessionAcceptInput, Connect, Exit, the interrupts, and the output batches, prompt types,
// echoed input, error notices and Disconnect as sent.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "remote_capture_test.h"
#include "editor/wintable.h"
#include "host/window/msgloop.h"
#include "app.h"
#include "err.h"
#include "harness.h"
#include "memory/util.h"
#include "remote/dispatch.h"
#include "remote/messages.h"
#include "remote/session.h"
#include "session/console.h"
#include "session/pump.h"
#include "session/sessionctl.h"
#include "sysfns/sysvar.h"

namespace {

std::vector<std::string> remote_session_test_sent;

int remote_session_test_capture(const char *, const char *text, int64_t length) {
    remote_session_test_sent.emplace_back(text, (size_t)length);
    return 0;
}

// Every queued code, draining the queue (and with it the waiting keys).
std::vector<int32_t> remote_session_test_drain() {
    std::vector<int32_t> codes;
    int32_t c;
    while ((c = kbd_queue_take(0)) != -2) codes.push_back(c);
    return codes;
}

// How many wake-ups Execute posted to this thread, taking them.
int remote_session_test_wakes() {
    int n = 0;
    QwMsg m;
    while (qw_peek(&m, 0, REMOTE_WAKE_MESSAGE, REMOTE_WAKE_MESSAGE, PM_REMOVE)) n += m.hwnd == 0;
    return n;
}

// The codes of typed text: IS, then each item (a character, or a line end given as a negative).
std::vector<int32_t> remote_session_test_typed(const std::vector<int32_t> &items) {
    std::vector<int32_t> codes{RKEY_PASS, RKEY_IS};
    for (int32_t x : items) {
        codes.push_back(x < 0 ? RKEY_PASS : KEY_PASS_NEXT);
        codes.push_back(x);
    }
    return codes;
}

struct RemoteSession : RemoteCaptureLines {
    void SetUp() override {
        remote_session_test_sent.clear();
        remote_capture_begin(remote_session_test_capture);
        LinkState = LINK_IDENTIFIED;
        kbd_queue_flush();
        KeyQueue.count = 0;
    }
    void TearDown() override {
        remote_session_test_wakes();
        remote_flush_output();
        kbd_queue_flush();
        KeyQueue.count = 0;
        remote_capture_end();
    }
    void dispatch(const std::string &text) { remote_dispatch(text.data(), (int64_t)text.size()); }
};

TEST_F(RemoteSession, ExecuteQueuesTheTextAsTypedKeys) {
    const int32_t ER = RKEY_ER, TC = RKEY_TC;
    struct Case {
        const char *message;
        std::vector<int32_t> items;  // empty: nothing queued
    } cases[] = {
        {"[\"Execute\",{\"text\":\"1+2\\r\\n3+4\",\"trace\":0}]", {'1', '+', '2', ER, '3', '+', '4'}},
        {"[\"Execute\",{\"text\":\"1\\r\\n2\\n\",\"trace\":1}]", {'1', TC, '2', TC}},
        {"[\"Execute\",{\"text\":\"a\\rb\\nc\\u0085d\\r\\r\"}]", {'a', ER, 'b', ER, 'c', ER, 'd', ER, ER}},
        {"[\"Execute\",{\"text\":\"⍳\\ud83d\\ude00\"}]", {0x2373, 0x1F600}},
        {"[\"Execute\",{\"text\":\"\"}]", {}},
        {"[\"Execute\",{\"trace\":1}]", {}},
        {"[\"Execute\",{\"text\":5}]", {}},
    };
    for (const Case &c : cases) {
        dispatch(c.message);
        std::vector<int32_t> want;
        if (!c.items.empty() || strstr(c.message, "\"text\":\"\"")) want = remote_session_test_typed(c.items);
        EXPECT_EQ(remote_session_test_drain(), want) << c.message;
        // One wake-up of the interpreter's thread for each line end.
        EXPECT_EQ(remote_session_test_wakes(), std::count_if(c.items.begin(), c.items.end(), [](int32_t x) { return x < 0; }))
            << c.message;
    }
    EXPECT_TRUE(remote_session_test_sent.empty());
    // Text that is not valid UTF-8 (a lone continuation byte, a surrogate) queues nothing.
    for (const char *bad : {"ab\x80", "\xed\xa0\x80", "x\xc3"}) {
        EXPECT_EQ(remote_type_keys(bad, (int64_t)strlen(bad), 0), 0) << bad;
        EXPECT_TRUE(remote_session_test_drain().empty()) << bad;
    }
}

TEST_F(RemoteSession, ExecuteMakesTheSessionCurrent) {
    WindowManagerState saved = jwm_state;
    jwm_state.count = 2;
    jwm_state.current = 1;
    dispatch("[\"Execute\",{\"text\":\"x\"}]");
    EXPECT_EQ(jwm_state.current, 0);
    jwm_state = saved;
}

TEST_F(RemoteSession, ALongLineIsQueuedWholeAsTheQueueDrains) {
    std::string line = "≢'" + std::string(290, 'a') + "'       ";  // 300 characters
    dispatch("[\"Execute\",{\"text\":\"" + line + "\\n\"}]");
    EXPECT_EQ(KeyQueue.count, KEY_QUEUE_MAX);
    EXPECT_GT(remote_keys_waiting(), 0);
    // A window key sent meanwhile waits behind the line.
    dispatch("[\"StepInto\",{\"win\":2}]");
    std::vector<int32_t> items{0x2262, '\''};
    items.insert(items.end(), 290, 'a');
    items.insert(items.end(), {'\'', ' ', ' ', ' ', ' ', ' ', ' ', ' ', RKEY_ER});
    std::vector<int32_t> want = remote_session_test_typed(items);
    want.insert(want.end(), {RKEY_PASS, RKEY_WINDOW, RKEY_PASS, 2, RKEY_PASS, RKEY_TC});
    EXPECT_EQ(remote_session_test_drain(), want);
    EXPECT_EQ(remote_keys_waiting(), 0);
    // A flush of the queue drops the keys still waiting: no tail of a line runs on its own.
    dispatch("[\"Execute\",{\"text\":\"" + line + "\"}]");
    kbd_queue_flush();
    EXPECT_EQ(remote_keys_waiting(), 0);
    EXPECT_TRUE(remote_session_test_drain().empty());
}

// The console reader takes the queued keys before standard input: IS clears what was typed
// after the prompt, a window key has no window in the console and is dropped, and a line
// longer than the queue arrives whole.
TEST_F(RemoteSession, TheConsoleReaderTakesQueuedKeys) {
    auto read = [](int64_t col) {
        term_line_reset();
        term_line.cursor = term_line.length = col;
        InputLine *line = tty_read_line();
        return line ? std::u32string(line->chars, (size_t)line->count) : U"<end>";
    };
    kbd_queue_push(KEY_PASS_NEXT);
    kbd_queue_push('z');
    dispatch("[\"TraceForward\",{\"win\":1}]");
    dispatch("[\"Execute\",{\"text\":\"1+2\\r\\n\"}]");
    EXPECT_EQ(read(6), U"      1+2");
    dispatch("[\"Execute\",{\"text\":\"x\\u0085\",\"trace\":1}]");
    EXPECT_EQ(read(0), U"x");
    std::string line = "≢'" + std::string(290, 'a') + "'       ";
    dispatch("[\"Execute\",{\"text\":\"" + line + "\\n\"}]");
    EXPECT_EQ(read(0), U"≢'" + std::u32string(290, U'a') + U"'       ");
    EXPECT_EQ(KeyQueue.count, 0);
    EXPECT_EQ(remote_keys_waiting(), 0);
    term_line_reset();
}

TEST_F(RemoteSession, TracerCommandsQueueWindowKeys) {
    struct Case {
        const char *message;
        int32_t window, code;
    } cases[] = {
        {"[\"TraceForward\",{\"win\":3}]", 3, RKEY_FD}, {"[\"TraceForward\",{}]", -1, RKEY_FD},
        {"[\"TraceBackward\",{\"win\":1}]", 1, RKEY_BK}, {"[\"Cutback\",{\"win\":4}]", 4, RKEY_EP},
        {"[\"RunCurrentLine\",{\"win\":5}]", 5, RKEY_ER}, {"[\"StepInto\",{\"win\":\"x\"}]", -1, RKEY_TC},
        {"[\"Continue\",{\"win\":6}]", 6, RKEY_RM}, {"[\"ContinueTrace\",{\"win\":7}]", 7, RKEY_BH},
        {"[\"RestartThreads\",{\"win\":8}]", -1, RKEY_MA},
    };
    for (const Case &c : cases) {
        dispatch(c.message);
        std::vector<int32_t> want{RKEY_PASS, RKEY_WINDOW, RKEY_PASS, c.window, RKEY_PASS, c.code};
        EXPECT_EQ(remote_session_test_drain(), want) << c.message;
    }
    EXPECT_TRUE(remote_session_test_sent.empty());
}

TEST_F(RemoteSession, SetPWAssignsThroughItsChecks) {
    dispatch("[\"SetPW\",{\"pw\":120}]");
    EXPECT_EQ(harness_run({u"⎕PW"}).output, "120\n");
    EXPECT_TRUE(remote_session_test_sent.empty());
    dispatch("[\"SetPW\",{\"pw\":10}]");
    dispatch("[\"SetPW\",{}]");
    dispatch("[\"SetPW\",{\"pw\":\"wide\"}]");
    ASSERT_EQ(remote_session_test_sent.size(), 1u);
    EXPECT_EQ(remote_session_test_sent[0],
              "[\"InternalError\",{\"error\":11,\"error_text\":\"DOMAIN ERROR\",\"dmx\":0,\"message\":\"SetPW\"}]");
    EXPECT_EQ(harness_run({u"⎕PW"}).output, "120\n");
}

TEST_F(RemoteSession, AcceptsInputConnectAndExit) {
    dispatch("[\"CanSessionAcceptInput\",{}]");
    session_waiting_for_line = 1;
    dispatch("[\"CanSessionAcceptInput\",{}]");
    dispatch("[\"Connect\",{}]");
    session_waiting_for_line = 0;
    std::vector<std::string> want{"[\"CanAcceptInput\",{\"canAcceptInput\":0}]",
                                  "[\"CanAcceptInput\",{\"canAcceptInput\":1}]",
                                  "[\"ReplyGetLog\",{\"result\":[]}]", "[\"SetPromptType\",{\"type\":1}]"};
    EXPECT_EQ(remote_session_test_sent, want);
    // Through I-beam 3553, while APL runs: 0.
    HarnessRun r = harness_run({u"⊃3553⌶'[\"CanSessionAcceptInput\",{}]'"});
    EXPECT_EQ(r.output, "[\"CanAcceptInput\",{\"canAcceptInput\":0}]\n");
    // Exit: without a code nothing happens; with one Disconnect is sent and the process ends
    // with that code.
    remote_session_test_sent.clear();
    int saved_code = app_exit_code;
    dispatch("[\"Exit\",{\"code\":\"7\"}]");
    EXPECT_EQ(app_exit_code, saved_code);
    EXPECT_TRUE(remote_session_test_sent.empty());
    EXPECT_EXIT(
        {
            send_function = [](const char *, const char *text, int64_t length) {
                fprintf(stderr, "%.*s", (int)length, text);
                return 0;
            };
            dispatch("[\"Exit\",{\"code\":7}]");
        },
        ::testing::ExitedWithCode(7), "\\[\"Disconnect\",\\{\"message\":\"Quorva Session has ended\"\\}\\]");
    harness_drop_direct_calls();
}

TEST_F(RemoteSession, Interrupts) {
    intr_weak = 0;
    dispatch("[\"WeakInterrupt\",{}]");
    EXPECT_EQ(intr_weak, 1);
    intr_weak = 0;
    intr_pending = 0;
    intr_check = 0;
    dispatch("[\"StrongInterrupt\",{}]");
    EXPECT_EQ(intr_pending, 0);
    intr_check = 1;
    dispatch("[\"StrongInterrupt\",{}]");
    EXPECT_EQ(intr_pending, 1);
    intr_check = 0;
    intr_pending = 0;
}

TEST_F(RemoteSession, OutputGoesInBatchesAheadOfPromptChanges) {
    LinkState = LINK_UP;  // not identified yet: nothing is kept
    remote_output_char('x');
    remote_flush_output();
    EXPECT_TRUE(remote_session_test_sent.empty());
    LinkState = LINK_IDENTIFIED;
    for (int i = 0; i < 513; i++) remote_output_char('a');
    ASSERT_EQ(remote_session_test_sent.size(), 1u);
    EXPECT_EQ(remote_session_test_sent[0], "[\"AppendSessionOutput\",{\"result\":\"" + std::string(512, 'a') + "\"}]");
    for (uint32_t c : {13u, 98u, 10u, 0x85u, 0x2373u}) remote_output_char(c);
    EXPECT_EQ(remote_set_prompt_type(7), 1);
    EXPECT_EQ(remote_set_prompt_type(3), 1);
    std::vector<std::string> want{"[\"AppendSessionOutput\",{\"result\":\"a\\n\"}]",
                                  "[\"AppendSessionOutput\",{\"result\":\"b\\n\"}]",
                                  "[\"AppendSessionOutput\",{\"result\":\"\\n\"}]",
                                  "[\"AppendSessionOutput\",{\"result\":\"⍳\"}]",
                                  "[\"SetPromptType\",{\"type\":5}]", "[\"SetPromptType\",{\"type\":3}]"};
    remote_session_test_sent.erase(remote_session_test_sent.begin());
    EXPECT_EQ(remote_session_test_sent, want);
    // A batch holding a code point the link cannot carry goes as the empty text.
    remote_session_test_sent.clear();
    remote_output_char(0xD800);
    remote_output_char(10);
    want = {"[\"AppendSessionOutput\",{\"result\":\"\"}]"};
    EXPECT_EQ(remote_session_test_sent, want);
    // A NUL is sent escaped, and what follows it with it; a character above U+FFFF stays whole.
    remote_session_test_sent.clear();
    for (uint32_t c : {65u, 0u, 66u, 0x1F600u, 10u}) remote_output_char(c);
    want = {"[\"AppendSessionOutput\",{\"result\":\"A\\u0000B\xF0\x9F\x98\x80\\n\"}]"};
    EXPECT_EQ(remote_session_test_sent, want);
    LinkState = LINK_DOWN;
    EXPECT_EQ(remote_set_prompt_type(1), 0);
}

TEST_F(RemoteSession, EchoErrorsAndNotices) {
    const char32_t line[] = U"1+⍳3";
    remote_echo_input(line, 4);
    remote_echo_input(line, 0);
    remote_had_error(11, 0);
    remote_notification(9, 4);
    remote_reply_save_changes(3, 0);
    std::vector<std::string> want{"[\"EchoInput\",{\"input\":\"1+⍳3\\n\"}]", "[\"HadError\",{\"error\":11,\"dmx\":0}]",
                                  "[\"NotificationMessage\",{\"message\":\"Object too large to edit\",\"token\":4}]",
                                  "[\"ReplySaveChanges\",{\"win\":3,\"err\":1}]"};
    EXPECT_EQ(remote_session_test_sent, want);
    remote_session_test_sent.clear();
    LinkState = LINK_DOWN;
    remote_echo_input(line, 4);
    remote_had_error(11, 0);
    remote_send_disconnect();
    remote_reply_save_changes(3, 1);  // sent whatever the link state
    want = {"[\"ReplySaveChanges\",{\"win\":3,\"err\":0}]"};
    EXPECT_EQ(remote_session_test_sent, want);
}

}  // namespace
