// The IDE link's round trip on loopback against a plain echo of the same frames, in one run:
//
//   LinkRoundTrip       10^4 frames ["CanSessionAcceptInput",{}] from a client through the
//                       built-in transport's thread, the wake pair, the pump and the hidden
//                       window to the engine's handler, which answers through transport_send
//                       (here the handler echoes the frame: the command's own answer comes with
//                       the session commands over the link)
//   PlainEchoRoundTrip  the same frames between two loopback sockets of this process, a thread
//                       reading each frame and writing it back
//
// The difference is what the wake path costs: one pair write and one read per message.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "bench_loopback.h"
#include "host/window/msgloop.h"
#include "host/window/user.h"
#include "remote/link.h"
#include "remote/messages.h"

namespace {

const int RLB_TRIPS = 10000;
const std::string RLB_FRAME = "[\"CanSessionAcceptInput\",{}]";

bool rlb_write(int fd, const std::string &text) {
    uint32_t n = (uint32_t)text.size();
    std::string frame = {(char)(n >> 24), (char)(n >> 16), (char)(n >> 8), (char)n};
    frame += text;
    return send(fd, frame.data(), frame.size(), MSG_NOSIGNAL) == (ssize_t)frame.size();
}

bool rlb_read_all(int fd, char *into, size_t n) {
    for (size_t got = 0; got < n;) {
        ssize_t r = recv(fd, into + got, n - got, 0);
        if (r <= 0) return false;
        got += (size_t)r;
    }
    return true;
}

bool rlb_read(int fd, std::string *text) {
    unsigned char h[4];
    if (!rlb_read_all(fd, (char *)h, 4)) return false;
    text->resize((size_t)h[0] << 24 | (size_t)h[1] << 16 | (size_t)h[2] << 8 | h[3]);
    return rlb_read_all(fd, text->data(), text->size());
}

void rlb_echo(const char *text, int64_t length) { transport_send(text, (int32_t)length); }

void LinkRoundTrip(benchmark::State &state) {
    setenv("TAVO_INIT", "role=listen,port=0", 1);
    setenv("TAVO_TOKEN", "bench-token", 1);
    auto saved = remote_message_handler;
    remote_message_handler = rlb_echo;
    int c = remote_start() ? bench_loopback_connect(transport_listen_port()) : -1;
    std::string reply;
    if (c < 0 || !rlb_write(c, "[\"TransportHello\",{\"protocol\":1,\"token\":\"bench-token\"}]") ||
        !rlb_read(c, &reply)) {
        state.SkipWithError("the link did not start");
    } else {
        for (auto _ : state) {
            for (int i = 0; i < RLB_TRIPS; ++i) {
                rlb_write(c, RLB_FRAME);
                pollfd p = {c, POLLIN, 0};
                while (poll(&p, 1, 0) == 0) {
                    qw_wait(1000, QW_WAIT_REAL_TIMEOUT);
                    QwMsg m;
                    while (qw_peek(&m, 0, 0, 0, PM_REMOVE)) qw_dispatch(&m);
                }
                if (!rlb_read(c, &reply)) {
                    state.SkipWithError("the link ended");
                    break;
                }
            }
        }
    }
    remote_unload_transport();  // before the client goes: no lost-link record is left behind
    if (c >= 0) close(c);
    qw_unwatch_fd(remote_wake_reader);
    qw_destroy_window((QwHwnd)remote_wake_window());
    LinkState = LINK_DOWN;
    remote_message_handler = saved;
    unsetenv("TAVO_INIT");
    unsetenv("TAVO_TOKEN");
    state.SetItemsProcessed((int64_t)state.iterations() * RLB_TRIPS);
}

void PlainEchoRoundTrip(benchmark::State &state) {
    int c = -1, peer = -1;
    if (!bench_loopback_pair(&c, &peer)) {
        state.SkipWithError("no loopback pair");
        return;
    }
    std::thread echo([peer] {
        std::string text;
        while (rlb_read(peer, &text) && rlb_write(peer, text)) {}
    });
    std::string reply;
    for (auto _ : state)
        for (int i = 0; i < RLB_TRIPS; ++i) {
            rlb_write(c, RLB_FRAME);
            rlb_read(c, &reply);
        }
    shutdown(c, SHUT_RDWR);
    echo.join();
    close(c);
    close(peer);
    state.SetItemsProcessed((int64_t)state.iterations() * RLB_TRIPS);
}

BENCHMARK(LinkRoundTrip)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PlainEchoRoundTrip)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
