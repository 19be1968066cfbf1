// Identification, engine state, threads and notices over the link: the Identify answer and the
// link state it leaves, engine-state requests answered while a function runs, ShowHTML and
// StatusOutput as sent, allocation failures that send nothing and thread names that need
// escaping.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "remote_capture_test.h"
#include "err.h"
#include "harness.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "remote/dispatch.h"
#include "remote/identify.h"
#include "remote/link.h"
#include "remote/messages.h"
#include "threads/thread_table.h"

namespace {

std::vector<std::string> remote_identify_test_sent;
// The value of n in the workspace at each send (-1: none).
std::vector<double> remote_identify_test_n;

int remote_identify_test_capture(const char *, const char *text, int64_t length) {
    remote_identify_test_sent.emplace_back(text, (size_t)length);
    Word n = harness_value(u"n");
    remote_identify_test_n.push_back(ws_is_block(n) ? pk_item_as_double(ws_ptr(n), 0, -1) : -1);
    return 0;
}

int remote_identify_test_allocs_left = 0;
void *remote_identify_test_realloc(void *p, size_t n) {
    if (remote_identify_test_allocs_left-- <= 0) return nullptr;
    return realloc(p, n);
}

// The transport of the queue test: handle 1 is the one text.
std::string remote_identify_test_text;
int remote_identify_test_released = 0;
int remote_identify_test_get(uint64_t h, const char **text, int *length) {
    if (h != 1 || remote_identify_test_released) return 1;
    *text = remote_identify_test_text.data();
    *length = (int)remote_identify_test_text.size();
    return 0;
}
void remote_identify_test_release(uint64_t) { remote_identify_test_released++; }
TransportTable remote_identify_test_table = {nullptr, nullptr, (void *)1, nullptr, remote_identify_test_get,
                                             remote_identify_test_release, nullptr, nullptr};

struct RemoteIdentify : RemoteCaptureLines {
    void SetUp() override {
        remote_identify_test_sent.clear();
        remote_identify_test_n.clear();
        remote_capture_begin(remote_identify_test_capture);
    }
    void TearDown() override { remote_capture_end(); }
    void dispatch(const char *text) { remote_dispatch(text, (int64_t)strlen(text)); }
    // The reply parses as a message (valid JSON with a name and an object).
    static bool parses(const std::string &text) {
        LocalRoot fields;
        roots_link(&fields);
        int status = 0;
        remote_parse(text.data(), text.size(), &fields.value, &status);
        roots_unlink(&fields);
        slot_release(&fields.value);
        return status == 0;
    }
};

TEST_F(RemoteIdentify, IdentifyRaisesOnlyAnUpLinkAndKeepsItsToken) {
    struct Case {
        int before, after;
    } cases[] = {{LINK_DOWN, LINK_DOWN}, {LINK_UP, LINK_IDENTIFIED}, {LINK_IDENTIFIED, LINK_IDENTIFIED}};
    std::string token;
    const std::regex form("\"token\":\"(\\{[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}\\})\"");
    for (const Case &c : cases) {
        remote_identify_test_sent.clear();
        LinkState = c.before;
        dispatch("[\"Identify\",{\"anything\":1}]");
        EXPECT_EQ(LinkState.load(), c.after) << c.before;
        ASSERT_EQ(remote_identify_test_sent.size(), 2u);
        const std::string &id = remote_identify_test_sent[0];
        EXPECT_EQ(id.rfind("[\"Identify\",{\"Port\":0,\"IPAddress\":\"\",\"Vendor\":\"Quorva Limited\",", 0), 0u) << id;
        EXPECT_NE(id.find("\"platform\":\"Linux-64\"}]"), std::string::npos) << id;
        EXPECT_NE(id.find(",\"pid\":" + std::to_string(getpid()) + ",\"token\":"), std::string::npos) << id;
        std::smatch m;
        ASSERT_TRUE(std::regex_search(id, m, form)) << id;
        if (token.empty()) token = m[1];
        EXPECT_EQ(m[1], token);
        EXPECT_EQ(remote_identify_test_sent[1], "[\"UpdateDisplayName\",{\"displayName\":\"CLEAR WS\"}]");
    }
}

TEST_F(RemoteIdentify, EngineStateIsAnsweredWhileAFunctionRuns) {
    ASSERT_TRUE(harness_run({u"⎕FX 'loop' 'n←0' ':While n<20' 'n←n+1' ':EndWhile'", u"n←¯1"}).errors.empty());
    remote_identify_test_text = "[\"GetEngineState\",{\"ClientToken\":\"q\"}]";
    remote_identify_test_released = 0;
    remote_transport = &remote_identify_test_table;
    if (remote_wake_writer.load() < 0) {
        ASSERT_EQ(remote_make_wake_pair(), 0);
    }
    // The request arrives, from the transport's thread, once the loop has counted to 5.
    uint64_t (*saved_clock)() = thread_clock;
    thread_clock = [] () -> uint64_t {
        Word n = harness_value(u"n");
        if (ws_is_block(n) && pk_item_as_double(ws_ptr(n), 0, -1) == 5 && !remote_identify_test_released)
            std::thread([] { EXPECT_EQ(remote_post_wake(WAKE_MESSAGE, 1), 1); }).join();
        return 0;
    };
    remote_identify_test_sent.clear();
    remote_identify_test_n.clear();
    HarnessRun r = harness_run({u"loop", u"n"});
    thread_clock = saved_clock;
    WakeRecord w;
    while (recv(remote_wake_reader, &w, sizeof w, MSG_DONTWAIT) > 0) {}
    remote_transport = nullptr;
    EXPECT_TRUE(r.errors.empty());
    EXPECT_EQ(r.output, "20\n");
    ASSERT_EQ(remote_identify_test_sent.size(), 1u);
    EXPECT_EQ(remote_identify_test_sent[0].rfind("[\"ReplyGetEngineState\",{ \"ClientToken\":\"q\",", 0), 0u);
    EXPECT_GE(remote_identify_test_n[0], 5);  // answered at the next line
    EXPECT_LE(remote_identify_test_n[0], 6);
    EXPECT_EQ(remote_identify_test_released, 1);
}

TEST_F(RemoteIdentify, ShowHtmlAndStatusOutputAsSent) {
    LinkState = LINK_UP;
    HarnessRun r = harness_run({u"'T\"'(3500⌶)'<p>\"x\"</p>'", u"3500⌶'<b>é</b>'"});
    EXPECT_TRUE(r.errors.empty());
    EXPECT_EQ(r.output, "0\n0\n");
    ASSERT_EQ(remote_identify_test_sent.size(), 2u);
    EXPECT_EQ(remote_identify_test_sent[0], "[\"ShowHTML\",{\"title\":\"T\\\"\",\"html\":\"<p>\\\"x\\\"</p>\"}]");
    EXPECT_EQ(remote_identify_test_sent[1], "[\"ShowHTML\",{\"title\":\"\",\"html\":\"<b>é</b>\"}]");
    remote_identify_test_sent.clear();
    EXPECT_EQ(remote_status_output(u"a\"b\\ é 😀", 0x21), 0);
    ASSERT_EQ(remote_identify_test_sent.size(), 1u);
    EXPECT_EQ(remote_identify_test_sent[0], "[\"StatusOutput\",{\"text\":\"a\\\"b\\\\ é 😀\",\"flags\":33}]");
}

TEST_F(RemoteIdentify, AllocationFailureSendsNothing) {
    // The first allocation builds the thread text; the engine state's second builds the reply.
    const char *engine_state = "[\"GetEngineState\",{\"ClientToken\":\"c\"}]", *threads = "[\"GetThreads\",{}]";
    struct Case {
        const char *request;
        int allowed;
    } cases[] = {{engine_state, 0}, {engine_state, 1}, {threads, 0}};
    for (const Case &c : cases) {
        remote_identify_test_sent.clear();
        remote_identify_test_allocs_left = c.allowed;
        msgbuf_realloc = remote_identify_test_realloc;
        dispatch(c.request);
        msgbuf_realloc = realloc;
        EXPECT_TRUE(remote_identify_test_sent.empty()) << c.request << c.allowed;
        dispatch(c.request);
        ASSERT_EQ(remote_identify_test_sent.size(), 1u);
        EXPECT_TRUE(parses(remote_identify_test_sent[0]));
    }
}

TEST_F(RemoteIdentify, ThreadNamesAndTokensAreEscaped) {
    ASSERT_TRUE(harness_run({u"⎕TNAME←'a\"b\\c',⎕UCS 128512", u"3504⌶'u\"\\'"}).errors.empty());
    dispatch("[\"GetThreads\",{}]");
    dispatch("[\"GetEngineState\",{\"ClientToken\":\"k\\\"\\\\\"}]");
    ASSERT_EQ(remote_identify_test_sent.size(), 2u);
    const std::string &threads = remote_identify_test_sent[0];
    EXPECT_EQ(threads.rfind("[\"ReplyGetThreads\",{\"threads\":[{\"description\":\"Tid:0 (a\\\"b\\\\c😀)\",\"state\":", 0), 0u)
        << threads;
    EXPECT_NE(threads.find("\"tid\":0,\"flags\":\"Normal\",\"Treq\":\"\",\"Location\":\"(no stack)\"}]}]"), std::string::npos)
        << threads;
    EXPECT_TRUE(parses(threads));
    const std::string &state = remote_identify_test_sent[1];
    EXPECT_EQ(state.rfind("[\"ReplyGetEngineState\",{ \"ClientToken\":\"k\\\"\\\\\",\"UserToken\":\"u\\\"\\\\\",\"Cpu\":", 0), 0u)
        << state;
    EXPECT_TRUE(parses(state));
    ASSERT_TRUE(harness_run({u"3504⌶''", u"⎕TNAME←''"}).errors.empty());
}

}  // namespace
