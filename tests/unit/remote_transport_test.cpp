// The built-in transport over loopback: the hello and its token both ways, framed messages
// and their handles, one client at a time, the frame cap, the token file, and the whole path
// from a client's frame through the wake pair and the pump to the engine's handler.
//
// Every wait is bounded: reads poll at most a few seconds, and the notifications of the
// transport's thread are awaited on a condition with a timeout.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "host/window/msgloop.h"
#include "host/window/user.h"
#include "ide/ideoptions.h"
#include "remote/link.h"
#include "remote/messages.h"
#include "remote_client.h"

namespace {

const int REMOTE_TRANSPORT_TEST_WAIT_MS = 5000;

// What the transport's thread reported, and the settings it is given.
std::mutex remote_transport_test_lock;
std::condition_variable remote_transport_test_ready;
std::vector<std::pair<int, uint64_t>> remote_transport_test_notices;
std::string remote_transport_test_init, remote_transport_test_token;

int remote_transport_test_notify(int type, uint64_t handle) {
    std::lock_guard<std::mutex> hold(remote_transport_test_lock);
    remote_transport_test_notices.emplace_back(type, handle);
    remote_transport_test_ready.notify_all();
    return 1;
}

int remote_transport_test_configure(const char *name, char *out, int size) {
    const std::string &v = strcmp(name, "TAVO\\Init") == 0    ? remote_transport_test_init
                           : strcmp(name, "TAVO_TOKEN") == 0 ? remote_transport_test_token
                                                             : std::string();
    snprintf(out, (size_t)size, "%s", v.c_str());
    return (int)strlen(out);
}

// The next notification: {type, handle}, or {-1, 0} when none came in time.
std::pair<int, uint64_t> remote_transport_test_next() {
    std::unique_lock<std::mutex> hold(remote_transport_test_lock);
    if (!remote_transport_test_ready.wait_for(hold, std::chrono::milliseconds(REMOTE_TRANSPORT_TEST_WAIT_MS),
                                              [] { return !remote_transport_test_notices.empty(); }))
        return {-1, 0};
    auto n = remote_transport_test_notices.front();
    remote_transport_test_notices.erase(remote_transport_test_notices.begin());
    return n;
}

int remote_transport_test_connect(int port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons((uint16_t)port);
    EXPECT_EQ(connect(fd, (sockaddr *)&a, sizeof a), 0);
    return fd;
}

// A frame's length and as much of its text as is given, in one write.
void remote_transport_test_send_length(int fd, uint32_t length, const std::string &text = "") {
    std::string frame = {(char)(length >> 24), (char)(length >> 16), (char)(length >> 8), (char)length};
    frame += text;
    ASSERT_EQ(send(fd, frame.data(), frame.size(), MSG_NOSIGNAL), (ssize_t)frame.size());
}

void remote_transport_test_send(int fd, const std::string &text) {
    remote_transport_test_send_length(fd, (uint32_t)text.size(), text);
}

std::string remote_transport_test_hello(const std::string &token) {
    return "[\"TransportHello\",{\"protocol\":1,\"token\":\"" + token + "\"}]";
}

struct RemoteTransport : ::testing::Test {
    TransportTable *table = nullptr;
    void SetUp() override {
        alignas(8) unsigned char block[TRANSPORT_INIT_BLOCK_SIZE] = {};
        RemoteNotifyFn notify = remote_transport_test_notify;
        RemoteConfigFn configure = remote_transport_test_configure;
        memcpy(block, &notify, 8);
        memcpy(block + 8, &configure, 8);
        table = transport_builtin_init(block);
        remote_transport_test_notices.clear();
        remote_transport_test_init = "role=listen,port=0,host=127.0.0.1";
        remote_transport_test_token = "t0ken-of-the-test";
    }
    void TearDown() override { table->enable(0); }
    // A client that has exchanged the hellos.
    int greeted_client() {
        int fd = remote_transport_test_connect(transport_listen_port());
        remote_transport_test_send(fd, remote_transport_test_hello(remote_transport_test_token));
        EXPECT_EQ(rc_read(fd), "[\"TransportHello\",{\"protocol\":1}]");
        return fd;
    }
};

TEST_F(RemoteTransport, ListenerTakesOneGreetedClientAtATime) {
    ASSERT_EQ(table->enable(1), 0);
    ASSERT_GT(transport_listen_port(), 0);
    EXPECT_EQ(table->send("[\"Early\",{}]", 12), 0);  // nobody to send to yet
    int a = greeted_client();
    // A second client while one is connected is closed at once.
    int b = remote_transport_test_connect(transport_listen_port());
    EXPECT_EQ(rc_read(b), "<end>");
    close(b);
    // A message becomes a handle whose text lasts until it is released.
    remote_transport_test_send(a, "[\"Echo\",{\"n\":1}]");
    auto m = remote_transport_test_next();
    ASSERT_EQ(m.first, WAKE_MESSAGE);
    const char *text;
    int length;
    ASSERT_EQ(table->get_text(m.second, &text, &length), 0);
    EXPECT_EQ(std::string(text, (size_t)length), "[\"Echo\",{\"n\":1}]");
    table->release(m.second);
    EXPECT_NE(table->get_text(m.second, &text, &length), 0);
    // The slot is used again under a new generation: the old handle stays stale.
    remote_transport_test_send(a, "[]");
    auto m2 = remote_transport_test_next();
    ASSERT_EQ(m2.first, WAKE_MESSAGE);
    EXPECT_NE(m2.second, m.second);
    EXPECT_NE(table->get_text(m.second, &text, &length), 0);
    ASSERT_EQ(table->get_text(m2.second, &text, &length), 0);
    EXPECT_EQ(length, 2);
    table->release(m2.second);
    // Sending from here writes one frame.
    EXPECT_EQ(table->send("[\"Answer\",{}]", 13), 1);
    EXPECT_EQ(rc_read(a), "[\"Answer\",{}]");
    // A length above the cap ends the link before anything is read or allocated.
    remote_transport_test_send_length(a, TRANSPORT_FRAME_MAX + 1);
    EXPECT_EQ(remote_transport_test_next(), std::make_pair((int)WAKE_LINK_GONE, (uint64_t)0));
    EXPECT_EQ(rc_read(a), "<end>");
    close(a);
    EXPECT_EQ(table->send("[]", 2), 0);
    // Refused with no answer and no notification: a wrong token, a first frame that is not the
    // hello, a hello of another protocol.
    const std::string refused[] = {
        remote_transport_test_hello("t0ken-of-the-tesT"), remote_transport_test_hello("t0ken"),
        "[\"TransportHello\",{\"protocol\":1}]", "[\"Echo\",{}]",
        "[\"TransportHello\",{\"protocol\":2,\"token\":\"t0ken-of-the-test\"}]"};
    for (const std::string &first : refused) {
        int c = remote_transport_test_connect(transport_listen_port());
        remote_transport_test_send(c, first);
        EXPECT_EQ(rc_read(c), "<end>") << first;
        close(c);
    }
    // The listener takes the next client; its end of stream is a lost link.
    int d = greeted_client();
    remote_transport_test_send(d, "[\"Again\",{}]");
    auto n = remote_transport_test_next();
    EXPECT_EQ(n.first, WAKE_MESSAGE);
    table->release(n.second);
    close(d);
    EXPECT_EQ(remote_transport_test_next(), std::make_pair((int)WAKE_LINK_GONE, (uint64_t)0));
}

TEST_F(RemoteTransport, ConnectRoleSendsTheTokenAndDoesNotReconnect) {
    int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    ASSERT_EQ(bind(listener, (sockaddr *)&a, sizeof a), 0);
    ASSERT_EQ(listen(listener, 2), 0);
    ASSERT_EQ(getsockname(listener, (sockaddr *)&a, &size), 0);
    remote_transport_test_init = "role=connect,host=localhost,port=" + std::to_string(ntohs(a.sin_port));
    ASSERT_EQ(table->enable(1), 0);
    int ide = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    ASSERT_GE(ide, 0);
    EXPECT_EQ(rc_read(ide), remote_transport_test_hello(remote_transport_test_token));
    remote_transport_test_send(ide, "[\"TransportHello\",{\"protocol\":1}]");
    remote_transport_test_send(ide, "[\"Identify\",{}]");
    auto m = remote_transport_test_next();
    ASSERT_EQ(m.first, WAKE_MESSAGE);
    table->release(m.second);
    close(ide);
    EXPECT_EQ(remote_transport_test_next(), std::make_pair((int)WAKE_LINK_GONE, (uint64_t)0));
    pollfd p = {listener, POLLIN, 0};
    EXPECT_EQ(poll(&p, 1, 0), 0);  // no second connection
    table->enable(0);
    // Nobody listening: the start fails with the socket's error.
    close(listener);
    EXPECT_NE(table->enable(1), 0);
}

TEST_F(RemoteTransport, BadStartTextsAndTokensAreRefused) {
    struct {
        const char *init, *token;
    } cases[] = {
        {"role=listen", "tok-quiet"},
        {"role=listen,port=65536", "tok-quiet"},
        {"role=listen,port=0,host=192.168.1.1", "tok-quiet"},
        {"role=listen,port=0,bind=all", "tok-quiet"},
        {"role=listen,port=0", "tok\"quiet"},
        {"role=listen,port=0", "tok\\quiet"},
    };
    for (auto &c : cases) {
        remote_transport_test_init = c.init;
        remote_transport_test_token = c.token;
        int code = table->enable(1);
        EXPECT_NE(code, 0) << c.init << " " << c.token;
        EXPECT_EQ(transport_listen_port(), 0);
        char error[256] = "";
        table->error_text(code, error, sizeof error);
        EXPECT_NE(error[0], 0);
        EXPECT_EQ(strstr(error, c.token), nullptr) << error;  // the token is never shown
    }
}

TEST_F(RemoteTransport, AMadeTokenIsInAPrivateFileUntilDisabled) {
    char folder[] = "/tmp/remote_transport_test_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const char *saved = getenv("XDG_RUNTIME_DIR");
    std::string saved_value = saved ? saved : "";
    setenv("XDG_RUNTIME_DIR", folder, 1);
    remote_transport_test_token = "";
    ASSERT_EQ(table->enable(1), 0);
    std::string path = std::string(folder) + "/quorva/tavo-" + std::to_string((long)getpid()) + ".token";
    struct stat st;
    ASSERT_EQ(stat((std::string(folder) + "/quorva").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    char token[64] = "";
    FILE *f = fopen(path.c_str(), "r");
    ASSERT_NE(f, nullptr);
    size_t n = fread(token, 1, sizeof token - 1, f);
    fclose(f);
    EXPECT_EQ(n, 32u);
    EXPECT_EQ(strspn(token, "0123456789abcdef"), 32u);
    remote_transport_test_token = token;
    close(greeted_client());
    table->enable(0);
    EXPECT_NE(stat(path.c_str(), &st), 0);
    rmdir((std::string(folder) + "/quorva").c_str());
    rmdir(folder);
    if (saved) setenv("XDG_RUNTIME_DIR", saved_value.c_str(), 1);
    else unsetenv("XDG_RUNTIME_DIR");
}

// From a client's frame to the engine's handler on this thread: the wake record, the pump,
// the hidden window's message; the link goes up with the first message and down at the end.
std::vector<std::string> remote_transport_test_seen;
void remote_transport_test_handle(const char *text, int64_t length) {
    remote_transport_test_seen.emplace_back(text, (size_t)length);
}

template <class F>
bool remote_transport_test_pump_until(F done) {
    for (int i = 0; i < 50 && !done(); ++i) {
        qw_wait(100, QW_WAIT_REAL_TIMEOUT);
        QwMsg m;
        while (qw_peek(&m, 0, 0, 0, PM_REMOVE)) qw_dispatch(&m);
    }
    return done();
}

TEST(RemoteTransportEngine, AClientFrameReachesTheHandlerThroughThePump) {
    setenv("TAVO_INIT", "role=listen,port=0", 1);
    setenv("TAVO_TOKEN", "engine-test-token", 1);
    IdeOptions saved_options = ide_options;
    ide_options.single_trace = 0;
    ide_options.thread_flags = 7;
    auto saved_handler = remote_message_handler;
    remote_message_handler = remote_transport_test_handle;
    remote_transport_test_seen.clear();
    RemoteStartFlags = 0;
    ASSERT_EQ(remote_start(), 1);
    EXPECT_EQ(RemoteStartFlags, 0u);
    EXPECT_EQ(ide_options.single_trace, 1);
    EXPECT_EQ(ide_options.thread_flags, 3);
    int c = remote_transport_test_connect(transport_listen_port());
    remote_transport_test_send(c, remote_transport_test_hello("engine-test-token"));
    EXPECT_EQ(rc_read(c), "[\"TransportHello\",{\"protocol\":1}]");
    EXPECT_EQ(LinkState.load(), LINK_DOWN);  // up with the first message
    remote_transport_test_send(c, "[\"Echo\",{}]");
    EXPECT_TRUE(remote_transport_test_pump_until([] { return !remote_transport_test_seen.empty(); }));
    ASSERT_EQ(remote_transport_test_seen.size(), 1u);
    EXPECT_EQ(remote_transport_test_seen[0], "[\"Echo\",{}]");
    EXPECT_EQ(LinkState.load(), LINK_UP);
    EXPECT_EQ(remote_transport_send(nullptr, "[\"Reply\",{}]", 12), 1);
    EXPECT_EQ(rc_read(c), "[\"Reply\",{}]");
    close(c);
    EXPECT_TRUE(remote_transport_test_pump_until([] { return LinkState.load() == LINK_DOWN; }));
    remote_unload_transport();  // the thread has ended: no record comes after
    qw_unwatch_fd(remote_wake_reader);
    qw_destroy_window((QwHwnd)remote_wake_window());  // made again when needed
    WakeRecord r;
    while (recv(remote_wake_reader, &r, sizeof r, MSG_DONTWAIT) > 0) {}
    remote_message_handler = saved_handler;
    ide_options = saved_options;
    unsetenv("TAVO_INIT");
    unsetenv("TAVO_TOKEN");
}

}  // namespace
