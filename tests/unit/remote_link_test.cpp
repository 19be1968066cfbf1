// The link's engine side: wake records through the socket pair, the link state the
// notifications leave, urgent messages recognised on the transport's thread, the queue of
// engine-state requests, configuration answers and loading a named transport library.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "config.h"
#include "host/window/msgloop.h"
#include "ide/ideoptions.h"
#include "host/window/user.h"
#include "memory/util.h"
#include "remote/link.h"
#include "remote/messages.h"
#include "session/winhelp.h"
#include "sysfns/syscmds/syscoms_internal.h"

namespace {

// A transport of the test: handle i + 1 is text i until released; a released handle fails.
std::vector<std::string> remote_link_test_texts;
std::vector<int> remote_link_test_released;
std::vector<std::string> remote_link_test_seen;

int remote_link_test_get(uint64_t h, const char **text, int *length) {
    if (h == 0 || h > remote_link_test_texts.size() || remote_link_test_released[h - 1]) return 1;
    *text = remote_link_test_texts[h - 1].data();
    *length = (int)remote_link_test_texts[h - 1].size();
    return 0;
}
void remote_link_test_release(uint64_t h) {
    if (h && h <= remote_link_test_released.size()) remote_link_test_released[h - 1]++;
}
void remote_link_test_handle(const char *text, int64_t length) {
    remote_link_test_seen.emplace_back(text, (size_t)length);
}

TransportTable remote_link_test_table = {nullptr, nullptr, (void *)1, nullptr, remote_link_test_get,
                                         remote_link_test_release, nullptr, nullptr};

uint64_t remote_link_test_add(const char *text) {
    remote_link_test_texts.push_back(text);
    remote_link_test_released.push_back(0);
    return remote_link_test_texts.size();
}

struct RemoteLink : ::testing::Test {
    void (*saved_handler)(const char *, int64_t) = nullptr;
    void SetUp() override {
        remote_link_test_texts.clear();
        remote_link_test_released.clear();
        remote_link_test_seen.clear();
        remote_link_test_texts.reserve(16);
        saved_handler = remote_message_handler;
        remote_message_handler = remote_link_test_handle;
        remote_transport = &remote_link_test_table;
        if (remote_wake_writer.load() < 0) {
            ASSERT_EQ(remote_make_wake_pair(), 0);
        }
        LinkState = LINK_DOWN;
    }
    void TearDown() override {
        remote_drain_queue();
        WakeRecord r;
        while (recv(remote_wake_reader, &r, sizeof r, MSG_DONTWAIT) > 0) {}
        intr_weak = 0;
        intr_pending = 0;
        remote_message_handler = saved_handler;
        remote_transport = nullptr;
        LinkState = LINK_DOWN;
    }
};

TEST_F(RemoteLink, RecordsThroughThePairAndTheirReading) {
    WakeRecord r;
    const char *text;
    int length;
    // Nothing waiting: run the queue, with a null handle.
    r.handle = 99;
    EXPECT_EQ(remote_read_wake(&r, &text, &length), WAKE_RUN_QUEUED);
    EXPECT_EQ(r.handle, 0u);
    // A message: 16 bytes, the magic in little-endian order first, then the type and handle.
    uint64_t h = remote_link_test_add("[ \"WeakInterrupt\",{}]");
    EXPECT_EQ(remote_post_wake(WAKE_MESSAGE, h), 1);
    unsigned char raw[17];
    ASSERT_EQ(recv(remote_wake_reader, raw, sizeof raw, MSG_PEEK), 16);
    EXPECT_EQ(memcmp(raw, "OVAT", 4), 0);
    EXPECT_EQ(raw[4], 3);
    EXPECT_EQ(raw[8], h);
    ASSERT_EQ(remote_read_wake(&r, &text, &length), WAKE_MESSAGE);
    EXPECT_EQ(std::string(text, (size_t)length), remote_link_test_texts[h - 1]);
    // A wrong magic, a record that stops short, a text the transport cannot give: a lost link.
    int writer = remote_wake_writer.load();
    uint32_t bad[4] = {0x12345678, 3, 1, 0};
    ASSERT_EQ(send(writer, bad, 16, 0), 16);
    EXPECT_EQ(remote_read_wake(&r, &text, &length), WAKE_LINK_GONE);
    EXPECT_EQ(r.handle, 0u);
    while (recv(remote_wake_reader, raw, sizeof raw, MSG_DONTWAIT) > 0) {}
    uint32_t shortrec[2] = {WAKE_MAGIC, 3};
    ASSERT_EQ(send(writer, shortrec, 8, 0), 8);
    EXPECT_EQ(remote_read_wake(&r, &text, &length), WAKE_LINK_GONE);
    remote_link_test_released[h - 1] = 1;
    EXPECT_EQ(remote_post_wake(WAKE_MESSAGE, h), 1);
    EXPECT_EQ(remote_read_wake(&r, &text, &length), WAKE_LINK_GONE);
}

TEST_F(RemoteLink, NotificationsMoveTheLinkState) {
    uint64_t h = remote_link_test_add("[\"Other\",{}]");
    EXPECT_EQ(remote_post_wake(WAKE_MESSAGE, h), 1);
    EXPECT_EQ(LinkState.load(), LINK_UP);
    LinkState = LINK_IDENTIFIED;
    EXPECT_EQ(remote_post_wake(WAKE_MESSAGE, h), 1);
    EXPECT_EQ(LinkState.load(), LINK_IDENTIFIED);  // never lowered by a message
    EXPECT_EQ(remote_post_wake(7, 0), 1);
    EXPECT_EQ(LinkState.load(), LINK_IDENTIFIED);  // other types leave it
    EXPECT_EQ(remote_post_wake(WAKE_LINK_GONE, 0), 1);
    EXPECT_EQ(LinkState.load(), LINK_DOWN);
    // With no writer nothing is written and the notification answers 0.
    int writer = remote_wake_writer.exchange(-1);
    EXPECT_EQ(remote_post_wake(WAKE_MESSAGE, h), 0);
    remote_wake_writer = writer;
}

TEST_F(RemoteLink, UrgentPrefixesAreHandledWhereTheyArrive) {
    // Each urgent text is handled on the calling thread and writes no record; the same text
    // with a blank after the bracket goes through the pair.
    const char *urgent[] = {"[\"WeakInterrupt\",{}]", "[\"StrongInterrupt\",{}]",
                            "[\"ReplyOptionsDialog\",{}]", "[\"ReplyTaskDialog\",{}]",
                            "[\"ReplyStringDialog\",{}]"};
    sig_atomic_t saved_check = intr_check;
    intr_check = 0;  // APL is idle
    for (const char *u : urgent) {
        uint64_t h = remote_link_test_add(u);
        intr_weak = 0;
        std::thread([h] { EXPECT_EQ(remote_post_wake(WAKE_MESSAGE, h), 1); }).join();
        EXPECT_EQ(intr_weak != 0, u == urgent[0]) << u;
        EXPECT_EQ(intr_pending, 0) << u;  // a strong one while idle does nothing
        EXPECT_EQ(remote_link_test_released[h - 1], 1) << u;
        char b;
        EXPECT_EQ(recv(remote_wake_reader, &b, 1, MSG_DONTWAIT | MSG_PEEK), -1) << u;
        std::string spaced = std::string("[ ") + (u + 1);
        uint64_t s = remote_link_test_add(spaced.c_str());
        EXPECT_EQ(remote_post_wake(WAKE_MESSAGE, s), 1);
        WakeRecord r;
        const char *text;
        int length;
        EXPECT_EQ(remote_read_wake(&r, &text, &length), WAKE_MESSAGE) << u;
        EXPECT_EQ(r.handle, s);
    }
    intr_check = saved_check;
    // A prefix longer than the text is no match.
    uint64_t h = remote_link_test_add("[\"Weak");
    EXPECT_EQ(remote_on_message(WAKE_MESSAGE, h), 0);
}

TEST_F(RemoteLink, EngineStateRequestsRunOldestFirstAndAreReleased) {
    uint64_t a = remote_link_test_add("[\"GetEngineState\",{\"n\":1}]");
    uint64_t b = remote_link_test_add("[\"GetEngineState\",{\"n\":2}]");
    std::thread([a, b] {
        EXPECT_EQ(remote_post_wake(WAKE_MESSAGE, a), 1);
        EXPECT_EQ(remote_post_wake(WAKE_MESSAGE, b), 1);
    }).join();
    EXPECT_EQ(remote_link_test_released[a - 1], 0);  // kept until the request ran
    remote_drain_queue();
    ASSERT_EQ(remote_link_test_seen.size(), 2u);
    EXPECT_EQ(remote_link_test_seen[0], remote_link_test_texts[a - 1]);
    EXPECT_EQ(remote_link_test_seen[1], remote_link_test_texts[b - 1]);
    EXPECT_EQ(remote_link_test_released[a - 1], 1);
    EXPECT_EQ(remote_link_test_released[b - 1], 1);
    // The two run-the-queue records each find the queue empty.
    remote_on_wake_read();
    remote_on_wake_read();
    EXPECT_EQ(remote_link_test_seen.size(), 2u);
}

TEST_F(RemoteLink, TheHiddenWindowCarriesRecordsToTheHandler) {
    // The reader watched in the pump: its readiness becomes message 1124, which reads the record
    // and hands the text over; the handle is released after. A wake posted to an earlier window
    // that has gone is lost with it: the new window's readiness posts again.
    qw_destroy_window((QwHwnd)remote_wake_window());
    link_wake_posted.store(true);
    ASSERT_EQ(remote_watch_wake(), 0);
    uint64_t h = remote_link_test_add("[\"Echo\",{}]");
    std::thread([h] { EXPECT_EQ(remote_post_wake(WAKE_MESSAGE, h), 1); }).join();
    for (int i = 0; i < 3 && remote_link_test_seen.empty(); ++i) {
        qw_wait(0);
        QwMsg m;
        while (qw_peek(&m, 0, 0, 0, PM_REMOVE)) qw_dispatch(&m);
    }
    qw_unwatch_fd(remote_wake_reader);
    qw_destroy_window((QwHwnd)remote_wake_window());  // made again when needed
    ASSERT_EQ(remote_link_test_seen.size(), 1u);
    EXPECT_EQ(remote_link_test_seen[0], "[\"Echo\",{}]");
    EXPECT_EQ(remote_link_test_released[h - 1], 1);
}

// The hidden window made again after it has gone is of the link's own class, though other
// class names have been made since and its class may have been taken away with its windows.
TEST_F(RemoteLink, TheWakeWindowIsMadeAgainOfItsOwnClass) {
    for (int unregister : {0, 1}) {
        QwHwnd old = (QwHwnd)remote_wake_window();
        char16_t name[64];
        std::u16string own(name, (size_t)qw_get_class_name(old, name, 64));
        qw_destroy_window(old);
        if (unregister) {
            EXPECT_TRUE(qw_unregister_class(own.c_str()));
        }
        instance_class_name(u"QuorvaSomethingElse");  // the shared buffer now names another class
        QwHwnd h = (QwHwnd)remote_wake_window();
        ASSERT_NE(h, 0u) << unregister;
        EXPECT_EQ(std::u16string(name, (size_t)qw_get_class_name(h, name, 64)), own) << unregister;
        EXPECT_EQ(own.rfind(u"QuorvaTAVOSockets", 0), 0u);
    }
    qw_destroy_window((QwHwnd)remote_wake_window());  // made again when needed
}

// Disabling waits for the transport's thread, which may be waiting for room in a full pair:
// a record not yet begun is then given up.
std::thread *remote_link_test_poster;
int remote_link_test_join_poster(int on) {
    if (!on) remote_link_test_poster->join();
    return 0;
}

TEST_F(RemoteLink, AFullPairDoesNotHoldUpDisabling) {
    int writer = remote_wake_writer.load();
    WakeRecord r = {WAKE_MAGIC, WAKE_RUN_QUEUED, 0};
    while (send(writer, &r, sizeof r, MSG_DONTWAIT | MSG_NOSIGNAL) == (ssize_t)sizeof r) {}
    uint64_t h = remote_link_test_add("[\"Other\",{}]");
    int answer = -1;
    std::thread poster([&answer, h] { answer = remote_post_wake(WAKE_MESSAGE, h); });
    remote_link_test_poster = &poster;
    TransportTable joining = remote_link_test_table;
    joining.enable = remote_link_test_join_poster;
    remote_transport = &joining;
    remote_unload_transport();
    EXPECT_EQ(answer, 0);  // not written: the transport keeps the handle
    EXPECT_EQ(remote_transport, nullptr);
}

TEST_F(RemoteLink, ConfigurationAnswers) {
    char16_t out[64];
    setenv("QUORVA_LINK_TEST_VALUE", "from env", 1);
    int n = remote_config_answer(u"Quorva_Link_Test\\Value", out, 64);
    EXPECT_EQ(std::u16string(out, (size_t)n), u"from env");
    EXPECT_EQ(remote_config_answer(u"Quorva_Link_Test\\Value", out, 5), 4);
    EXPECT_EQ(std::u16string(out), u"from");
    unsetenv("QUORVA_LINK_TEST_VALUE");
    EXPECT_EQ(remote_config_answer(u"Quorva_Link_Test\\Value", out, 64), 0);
    EXPECT_EQ(out[0], 0);
    // UTF-8 for the transport: nothing lost to narrowing.
    setenv("QUORVA_LINK_TEST_VALUE", "⍴é", 1);
    char narrow[32];
    EXPECT_EQ(remote_config_callback("Quorva_Link_Test\\Value", narrow, 32), 5);
    EXPECT_STREQ(narrow, "⍴é");
    unsetenv("QUORVA_LINK_TEST_VALUE");
}

TEST_F(RemoteLink, ATransportThatDoesNotLoadStartsNothing) {
    // Asking for the link sets the IDE's options (a single trace window, thread flags): they
    // are put back for the tests that follow in this process.
    IdeOptions options = ide_options;
    setenv("TAVO_INIT", "role=listen,port=0", 1);
    setenv("QUORVA_TAVOLIB", "/nonexistent/tavo-test.so", 1);
    remote_transport = nullptr;
    RemoteStartFlags = 0;
    EXPECT_EQ(remote_start(), 0);
    EXPECT_EQ(RemoteStartFlags, REMOTE_NOT_LOADED);
    EXPECT_EQ(remote_transport, nullptr);
    unsetenv("QUORVA_TAVOLIB");
    unsetenv("TAVO_INIT");
    RemoteStartFlags = 0;
    ide_options = options;
}

TEST_F(RemoteLink, SpawnedIsLookedUpOnceAndKept) {
    // "1" as the first character makes it 1; the first answer is kept.
    remote_spawned_forget();
    setenv("TAVO_SPAWNED", "1", 1);
    EXPECT_EQ(remote_spawned_setting(), 1);
    setenv("TAVO_SPAWNED", "yes", 1);
    EXPECT_EQ(remote_spawned_setting(), 1);
    unsetenv("TAVO_SPAWNED");
    remote_spawned_forget();
    remote_spawned = 0;  // the shell commands' copy
}

}  // namespace
