// Dialogs over the link: the messages sent, the tokens, the replies handed over from a second
// thread as the transport's thread would, the answers they give, the ends of a wait (link lost,
// a strong interrupt from the IDE or from two SIGINTs), the GUI's task questions and I-beam 3503
// with the link up.
#include <gtest/gtest.h>

#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <pthread.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "gui/events/forms.h"
#include "oo/script.h"
#include "harness.h"
#include "memory/util.h"
#include "memory/wfmt.h"
#include "remote/dialogs.h"
#include "remote/link.h"
#include "remote/messages.h"
#include "remote_capture_test.h"

namespace {

std::mutex remote_dialogs_test_lock;
std::condition_variable remote_dialogs_test_sent_cv;
std::vector<std::string> remote_dialogs_test_sent;

int remote_dialogs_test_capture(const char *, const char *text, int64_t length) {
    std::lock_guard<std::mutex> hold(remote_dialogs_test_lock);
    remote_dialogs_test_sent.emplace_back(text, (size_t)length);
    remote_dialogs_test_sent_cv.notify_all();
    return 0;
}

// The text of a reply to the dialog with that token.
typedef std::function<std::string(int32_t token)> ReplyText;

ReplyText reply(const char *name, const std::string &fields) {
    return [=](int32_t token) {
        return std::string("[\"") + name + "\",{\"token\":" + std::to_string(token) + fields + "}]";
    };
}

// The transport of the strong-interrupt test: handle 1 is the one text.
int remote_dialogs_test_get(uint64_t h, const char **text, int *length) {
    static const char STRONG[] = "[\"StrongInterrupt\",{}]";
    if (h != 1) return 1;
    *text = STRONG;
    *length = (int)sizeof STRONG - 1;
    return 0;
}
void remote_dialogs_test_release(uint64_t) {}
TransportTable remote_dialogs_test_table = {nullptr, nullptr, (void *)1, nullptr, remote_dialogs_test_get,
                                            remote_dialogs_test_release, nullptr, nullptr};

struct RemoteDialogs : RemoteCaptureLines {
    // The awaited token after each reply was handed over.
    std::vector<int32_t> awaited_after;

    void SetUp() override {
        remote_dialogs_test_sent.clear();
        remote_capture_begin(remote_dialogs_test_capture);
        LinkState = LINK_UP;
    }
    void TearDown() override { remote_capture_end(); }

    // Runs the dialog on this thread while a second one waits for its message, hands over the
    // replies (made for the dialog's token) one by one and then runs after.
    template <class Dialog>
    auto answered(Dialog dialog, std::vector<ReplyText> replies, std::function<void()> after = nullptr) {
        size_t before = remote_dialogs_test_sent.size();
        awaited_after.clear();
        bool done = false;  // the dialog came back (without sending, the helper gives up)
        std::thread helper([&] {
            {
                std::unique_lock<std::mutex> hold(remote_dialogs_test_lock);
                bool sent = false;
                remote_dialogs_test_sent_cv.wait(hold, [&] {
                    for (size_t i = before; i < remote_dialogs_test_sent.size(); i++)
                        if (is_dialog(remote_dialogs_test_sent[i])) sent = true;
                    return sent || done;
                });
                if (!sent) return;
            }
            int32_t token = remote_dialog_state.counter.load();
            for (const ReplyText &r : replies) {
                std::string text = r(token);
                remote_accept_dialog_reply(text.data(), (int)text.size());
                awaited_after.push_back(remote_dialog_state.awaited.load());
            }
            if (after) after();
        });
        auto result = dialog();
        {
            std::lock_guard<std::mutex> hold(remote_dialogs_test_lock);
            done = true;
            remote_dialogs_test_sent_cv.notify_all();
        }
        helper.join();
        return result;
    }
    static bool is_dialog(const std::string &text) { return text.find("Dialog\",{\"token\":") != std::string::npos; }
    // The last dialog sent (the session may send other messages around it).
    std::string last_sent() {
        for (size_t i = remote_dialogs_test_sent.size(); i > 0; i--)
            if (is_dialog(remote_dialogs_test_sent[i - 1])) return remote_dialogs_test_sent[i - 1];
        return "";
    }
    std::string token_text() { return std::to_string(remote_dialog_state.counter.load()); }
};

int32_t yes_no_cancel(int32_t default_result = 42) {
    return remote_options_dialog(u"Save the file?", u"Quorva é", 7, 3, default_result);
}

TEST_F(RemoteDialogs, TokensCountFromTheStart) {
    remote_dialog_state.counter = DIALOG_TOKEN_START;
    for (const char *token : {"1234", "1235"}) {
        EXPECT_EQ(answered([] { return yes_no_cancel(); }, {reply("ReplyOptionsDialog", ",\"index\":0")}), 8);
        EXPECT_NE(last_sent().find(std::string("{\"token\":") + token + ","), std::string::npos) << last_sent();
    }
    EXPECT_EQ(remote_dialog_state.awaited.load(), 0);
}

TEST_F(RemoteDialogs, OptionsDialogSendsItsFieldsAndMapsTheIndex) {
    struct Case {
        const char *fields;
        int32_t result;
    } cases[] = {
        {",\"index\":2", 1},            // Cancel
        {",\"index\":0", 8},            // Yes
        {",\"index\":1", 4},            // No
        {"", 42},                       // no index: the default
        {",\"index\":3", 42},           // outside the set: the default
        {",\"index\":-1", 42},
        {",\"index\":\"1\"", 42},       // not a number
    };
    for (const Case &c : cases) {
        EXPECT_EQ(answered([] { return yes_no_cancel(); }, {reply("ReplyOptionsDialog", c.fields)}), c.result) << c.fields;
        EXPECT_EQ(last_sent(), "[\"OptionsDialog\",{\"token\":" + token_text() +
                                   ",\"type\":3,\"options\":[\"Yes\",\"No\",\"Cancel\"],\"title\":\"Quorva é\","
                                   "\"text\":\"Save the file?\"}]");
    }
    struct SetCase {
        int32_t set;
        const char *options;
        int32_t first;
    } sets[] = {{0, "[\"Abort\",\"Retry\",\"Ignore\"]", 0}, {1, "[\"Cancel\",\"Retry\",\"Continue\"]", 1},
                {3, "[\"OK\"]", 5}, {4, "[\"OK\",\"Cancel\"]", 5}, {5, "[\"Retry\",\"Cancel\"]", 6},
                {6, "[\"Yes\",\"No\"]", 8}};
    for (const SetCase &s : sets) {
        EXPECT_EQ(answered([&] { return remote_options_dialog(u"t", u"c", s.set, 0, 42); },
                           {reply("ReplyOptionsDialog", ",\"index\":0")}),
                  s.first);
        EXPECT_NE(last_sent().find(std::string("\"options\":") + s.options), std::string::npos) << last_sent();
    }
}

TEST_F(RemoteDialogs, UnknownSetsAndUnbuildableMessagesSendNothing) {
    for (int32_t set : {2, 8, -1, 100}) EXPECT_EQ(remote_options_dialog(u"t", u"c", set, 0, 42), -1) << set;
    const char16_t lone[] = {u'a', 0xD800, 0};  // a lone surrogate has no UTF-8 form on the link
    EXPECT_EQ(remote_options_dialog(lone, u"c", 3, 0, 42), 42);
    const TaskDialogButton none[] = {{0, nullptr}};
    EXPECT_EQ(remote_task_dialog(lone, 77, none, u"m", nullptr, nullptr, 0), 77);
    char16_t buffer[8] = u"x";
    EXPECT_EQ(remote_string_dialog(u"t", lone, buffer, 8), DIALOG_CANCEL);
    EXPECT_EQ(last_sent(), "");
    EXPECT_EQ(remote_dialog_state.awaited.load(), 0);
}

TEST_F(RemoteDialogs, OnlyTheAwaitedTokenWrittenPlainlyIsTaken) {
    auto blank = [](int32_t t) { return "[\"ReplyOptionsDialog\",{\"token\": " + std::to_string(t) + ",\"index\":0}]"; };
    auto other = [](int32_t t) { return "[\"ReplyOptionsDialog\",{\"token\":" + std::to_string(t + 7) + ",\"index\":0}]"; };
    auto stale = [](int32_t t) { return "[\"ReplyOptionsDialog\",{\"token\":" + std::to_string(t - 1) + ",\"index\":0}]"; };
    auto none = [](int32_t) { return std::string("[\"ReplyOptionsDialog\",{\"index\":0}]"); };
    int32_t result = answered([] { return yes_no_cancel(); },
                              {blank, other, stale, none, reply("ReplyOptionsDialog", ",\"index\":1")});
    EXPECT_EQ(result, 4);
    int32_t token = remote_dialog_state.counter.load();
    EXPECT_EQ(awaited_after, (std::vector<int32_t>{token, token, token, token, 0}));
    EXPECT_EQ(remote_dialog_state.kept.load(), nullptr);
    // A reply that comes after its dialog is over is dropped, and the next dialog is not misled.
    std::string late = reply("ReplyOptionsDialog", ",\"index\":0")(token);
    remote_accept_dialog_reply(late.data(), (int)late.size());
    EXPECT_EQ(remote_dialog_state.kept.load(), nullptr);
    EXPECT_EQ(answered([] { return yes_no_cancel(); }, {reply("ReplyOptionsDialog", ",\"index\":2")}), 1);
}

TEST_F(RemoteDialogs, ReplyTokens) {
    struct Case {
        const char *text;
        int32_t token;
    } cases[] = {
        {"[\"R\",{\"token\":1234,\"index\":0}]", 1234}, {"[\"R\",{\"index\":0,\"token\":99}]", 99},
        {"[\"R\",{\"token\": 1234}]", -1},              {"[\"R\",{\"token\":\"1234\"}]", -1},
        {"[\"R\",{\"index\":0}]", -1},                   {"[\"R\",{\"token\":99999999999}]", -1},
        {"[\"R\",{\"token\":7,\"token\":8}]", 7},
    };
    for (const Case &c : cases) EXPECT_EQ(dialog_reply_token(c.text), c.token) << c.text;
}

TEST_F(RemoteDialogs, TaskDialogSendsTheButtonsAndMapsTheIndex) {
    const TaskDialogButton buttons[] = {{10, u"Save é"}, {20, u"Discard"}, {0, nullptr}};
    auto task = [&] {
        const WfmtArg inserts[] = {WfmtArg(u"file"), WfmtArg(7)};
        return remote_task_dialog(u"Title", 77, buttons, u"Main", u"%ls at %d", inserts, 2);
    };
    struct Case {
        const char *fields;
        int32_t result;
    } cases[] = {{",\"index\":101", 20}, {",\"index\":100", 10}, {",\"index\":0", 1},
                 {"", 1},                {",\"index\":102", 77}};
    for (const Case &c : cases) {
        EXPECT_EQ(answered(task, {reply("ReplyTaskDialog", c.fields)}), c.result) << c.fields;
        EXPECT_EQ(last_sent(), "[\"TaskDialog\",{\"token\":" + token_text() +
                                   ",\"options\":[\"Cancel\"],\"title\":\"Title\",\"text\":\"Main\","
                                   "\"subtext\":\"file at 7\",\"footer\":\"\",\"buttonText\":[\"Save é\",\"Discard\"]}]");
    }
    // Without a footnote the subtext is empty; without buttons the list is.
    const TaskDialogButton none[] = {{0, nullptr}};
    EXPECT_EQ(answered([&] { return remote_task_dialog(u"T", 77, none, u"M", nullptr, nullptr, 0); },
                       {reply("ReplyTaskDialog", ",\"index\":100")}),
              77);
    EXPECT_NE(last_sent().find("\"subtext\":\"\",\"footer\":\"\",\"buttonText\":[]}]"), std::string::npos) << last_sent();
}

int remote_dialogs_test_local_calls;
int remote_dialogs_test_local(const TaskDialogConfig *, int32_t *button, int *verified) {
    remote_dialogs_test_local_calls++;
    *button = 9;
    *verified = 0;
    return 0;
}

// The GUI's task question goes to the IDE while the link is up: the heading as the main text,
// the content formatted once (a percent sign in an insert stays as it is) as the subtext. With
// the link down the local dialog asks and nothing is sent.
TEST_F(RemoteDialogs, TaskQuestionsAreAskedOfTheIdeWhileTheLinkIsUp) {
    remote_dialogs_test_local_calls = 0;
    task_dialog_entry = remote_dialogs_test_local;
    const TaskDialogButton buttons[] = {{10, u"Save"}, {20, u"Discard"}, {0, nullptr}};
    auto question = [&](const char16_t *title) {
        return task_dialog_show(0, title, TDCBF_CANCEL, TD_WARNING_ICON, 5, nullptr, buttons, nullptr, nullptr,
                                u"Save changes?", u"%ls is %d%% done", u"a 50%s file", 7);
    };
    EXPECT_EQ(answered([&] { return question(u"Edit"); }, {reply("ReplyTaskDialog", ",\"index\":101")}), 20);
    EXPECT_EQ(last_sent(), "[\"TaskDialog\",{\"token\":" + token_text() +
                               ",\"options\":[\"Cancel\"],\"title\":\"Edit\",\"text\":\"Save changes?\","
                               "\"subtext\":\"a 50%s file is 7% done\",\"footer\":\"\",\"buttonText\":[\"Save\",\"Discard\"]}]");
    // No title: the program's own, as the local dialog shows.
    EXPECT_EQ(answered([&] { return question(nullptr); }, {reply("ReplyTaskDialog", ",\"index\":0")}), DIALOG_CANCEL);
    EXPECT_NE(last_sent().find("\"title\":\"Quorva Marlix-64\""), std::string::npos) << last_sent();
    EXPECT_EQ(remote_dialogs_test_local_calls, 0);
    LinkState = LINK_DOWN;
    size_t sent = remote_dialogs_test_sent.size();
    EXPECT_EQ(question(u"Edit"), 9);
    EXPECT_EQ(remote_dialogs_test_local_calls, 1);
    EXPECT_EQ(remote_dialogs_test_sent.size(), sent);
    task_dialog_entry = task_dialog_qwin;
}

TEST_F(RemoteDialogs, StringDialogSendsTheInitialValueAndTakesTheAnswer) {
    char16_t buffer[16] = u"start";
    EXPECT_EQ(answered([&] { return remote_string_dialog(u"Save in Workspace", u"Name", buffer, 16); },
                       {reply("ReplyStringDialog", ",\"value\":\"total\"")}),
              DIALOG_OK);
    EXPECT_EQ(std::u16string(buffer), u"total");
    EXPECT_EQ(last_sent(), "[\"StringDialog\",{\"token\":" + token_text() +
                               ",\"title\":\"Save in Workspace\",\"text\":\"Name\",\"initialValue\":\"start\"}]");
    char16_t small[4] = u"abc";
    EXPECT_EQ(answered([&] { return remote_string_dialog(u"T", u"N", small, 4); },
                       {reply("ReplyStringDialog", ",\"value\":\"total\"")}),
              DIALOG_OK);
    EXPECT_EQ(std::u16string(small), u"tot");
    for (const char *fields : {"", ",\"value\":5", ",\"index\":0"}) {
        EXPECT_EQ(answered([&] { return remote_string_dialog(u"T", u"N", buffer, 16); },
                           {reply("ReplyStringDialog", fields)}),
                  DIALOG_CANCEL)
            << fields;
        EXPECT_EQ(buffer[0], 0) << fields;
    }
}

TEST_F(RemoteDialogs, TheWaitEndsWhenTheLinkGoes) {
    if (remote_wake_writer.load() < 0) {
        ASSERT_EQ(remote_make_wake_pair(), 0);
    }
    EXPECT_EQ(answered([] { return yes_no_cancel(); }, {}, [] { remote_post_wake(WAKE_LINK_GONE, 0); }), 42);
    EXPECT_EQ(LinkState.load(), LINK_DOWN);
    WakeRecord w;
    while (recv(remote_wake_reader, &w, sizeof w, MSG_DONTWAIT) > 0) {}
    char16_t buffer[8] = u"x";
    LinkState = LINK_UP;
    EXPECT_EQ(answered([&] { return remote_string_dialog(u"T", u"N", buffer, 8); }, {},
                       [] { remote_post_wake(WAKE_LINK_GONE, 0); }),
              DIALOG_CANCEL);
    while (recv(remote_wake_reader, &w, sizeof w, MSG_DONTWAIT) > 0) {}
    EXPECT_EQ(buffer[0], 0);
}

TEST_F(RemoteDialogs, TheWaitEndsOnAStrongInterrupt) {
    // From the IDE, while APL runs.
    intr_check = 1;
    remote_transport = &remote_dialogs_test_table;
    EXPECT_EQ(answered([] { return yes_no_cancel(); }, {}, [] { remote_on_message(WAKE_MESSAGE, 1); }), 42);
    remote_transport = nullptr;
    EXPECT_EQ(intr_pending, 1);
    intr_pending = 0;
    intr_weak = 0;
    // From two SIGINTs, which the interpreter thread takes.
    struct sigaction old, handler = {};
    handler.sa_handler = interrupt_signal_handler;
    sigemptyset(&handler.sa_mask);
    handler.sa_flags = SA_RESTART;
    sigaction(SIGINT, &handler, &old);
    pthread_t self = pthread_self();
    EXPECT_EQ(answered([] { return yes_no_cancel(7); }, {},
                       [self] {
                           // The second only once the first was taken: two pending SIGINTs are one.
                           pthread_kill(self, SIGINT);
                           while (!intr_weak) std::this_thread::yield();
                           pthread_kill(self, SIGINT);
                       }),
              7);
    sigaction(SIGINT, &old, nullptr);
    EXPECT_EQ(intr_pending, 1);
    intr_pending = 0;
    intr_weak = 0;
    intr_weak_ack = 0;
    intr_check = 0;
    EXPECT_EQ(remote_dialog_state.awaited.load(), 0);
}

// The script files' question whether to create a missing file goes to the IDE: Yes creates it,
// anything else (No, no answer) gives FILE NAME ERROR and no file.
TEST_F(RemoteDialogs, ScriptFileCreationIsAskedOfTheIde) {
    char dir[] = "/tmp/qrdXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string path = std::string(dir) + "/new.aplc";
    std::u32string name(path.begin(), path.end());
    struct Case {
        const char *fields;
        uint32_t code;
        bool created;
    } cases[] = {{",\"index\":1", 22, false}, {"", 22, false}, {",\"index\":0", 0, true}};
    for (const Case &c : cases) {
        LocalRoot file, text;
        roots_link(&file);
        roots_link(&text);
        EXPECT_EQ(answered([&] { return script_file_read(name.c_str(), &file.value, 1, &text.value, true); },
                           {reply("ReplyOptionsDialog", c.fields)}),
                  c.code)
            << c.fields;
        EXPECT_EQ(access(path.c_str(), F_OK) == 0, c.created) << c.fields;
        EXPECT_EQ(last_sent(), "[\"OptionsDialog\",{\"token\":" + token_text() +
                                   ",\"type\":3,\"options\":[\"Yes\",\"No\"],\"title\":\"Quorva APL\",\"text\":"
                                   "\"The specified file does not exist. Do you want to create it?\"}]");
        slot_release(&text.value);
        slot_release(&file.value);
        roots_unlink(&text);
        roots_unlink(&file);
    }
    unlink(path.c_str());
    rmdir(dir);
}

TEST_F(RemoteDialogs, MessageBoxIBeamAsksTheIde) {
    struct Case {
        const char16_t *line;
        const char *fields;
        const char *sent;
        const char *output;
    } cases[] = {
        {u"3503⌶'Title' 'Text' 'Warn'", ",\"index\":0", "\"type\":1,\"options\":[\"OK\"],\"title\":\"Title\",\"text\":\"Text\"}]", "61\n"},
        {u"3503⌶'T' 'X' 'Query'", ",\"index\":0", "\"type\":3,", "61\n"},
        {u"3503⌶'T' 'X' 'error'", ",\"index\":0", "\"type\":4,", "61\n"},
        {u"3503⌶'T' 'X' 'Info'", ",\"index\":0", "\"type\":2,", "61\n"},
        {u"3503⌶'T' 'X' 'Msg'", ",\"index\":0", "\"type\":0,", "61\n"},
        {u"3503⌶'Title' 'Text'", ",\"index\":0", "\"type\":0,", "61\n"},
        {u"3503⌶'T' 'X' '' ('Yes' 'No' 'Cancel')", ",\"index\":2", "[\"Yes\",\"No\",\"Cancel\"]", "63\n"},
        {u"3503⌶'T' 'X' '' ('Retry' 'Cancel')", ",\"index\":1", "[\"Retry\",\"Cancel\"]", "62\n"},
        // No answer: the default button's position in the set.
        {u"3503⌶'T' 'X' '' ('Yes' 'No' 'Cancel') 2", "", "[\"Yes\",\"No\",\"Cancel\"]", "62\n"},
        {u"3503⌶'T' 'X' '' ('Yes' 'No' 'Cancel') 3", "", "[\"Yes\",\"No\",\"Cancel\"]", "63\n"},
        {u"3503⌶'T' 'X' '' 'OK' 3", "", "[\"OK\"]", "61\n"},
        // A matrix text has its rows joined by CR LF.
        {u"3503⌶'T' (2 3⍴'abcdef')", ",\"index\":0", "\"text\":\"abc\\r\\ndef\"}]", "61\n"},
    };
    for (const Case &c : cases) {
        HarnessRun r = answered([&] { return harness_run({c.line}); }, {reply("ReplyOptionsDialog", c.fields)});
        EXPECT_TRUE(r.errors.empty()) << (r.errors.empty() ? 0 : r.errors[0].number) << " "
                                      << (r.errors.empty() ? "" : r.errors[0].source) << " "
                                      << (r.errors.empty() ? 0 : r.errors[0].line);
        EXPECT_EQ(r.output, c.output) << c.fields;
        EXPECT_NE(last_sent().find(c.sent), std::string::npos) << last_sent();
        EXPECT_EQ(last_sent().rfind("[\"OptionsDialog\",{\"token\":", 0), 0u) << last_sent();
    }
}

}  // namespace
