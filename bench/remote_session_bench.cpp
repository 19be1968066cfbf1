// Session output over the IDE link, in one run:
//
//   OutputThroughLink   10^6 characters of session output (lines of 79 characters and a line
//                       end) through remote_output_char with the link identified: batches sent
//                       as AppendSessionOutput through the built-in transport, the client's
//                       socket drained by a reader thread
//   PlainSocketChunks   the same characters' UTF-8 bytes written on a loopback socket in chunks
//                       of 512 characters, drained the same way
//   OutputLinkDown      the same characters through remote_output_char with the link down
//   EmptyCharLoop       a loop over the same characters that only keeps them
//
// The first pair is what batching and framing cost over the bare writes; the second what a
// session pays per character while no IDE is connected.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "bench_loopback.h"
#include "host/window/msgloop.h"
#include "host/window/user.h"
#include "remote/link.h"
#include "remote/messages.h"
#include "remote/session.h"

namespace {

const int RSB_CHARS = 1000000;
const int RSB_LINE = 80;

// The output: lines of 79 characters, some outside ASCII, each with its line end.
const std::vector<uint32_t> &rsb_text() {
    static std::vector<uint32_t> text;
    if (text.empty()) {
        text.reserve(RSB_CHARS);
        for (int i = 0; i < RSB_CHARS; i++)
            text.push_back(i % RSB_LINE == RSB_LINE - 1 ? 10 : i % 7 == 0 ? 0x2374 : 'a' + i % 26);
    }
    return text;
}

// Reads and drops what fd receives until it ends.
std::thread rsb_drain(int fd) {
    return std::thread([fd] {
        char buffer[65536];
        while (recv(fd, buffer, sizeof buffer, 0) > 0) {}
    });
}

void OutputThroughLink(benchmark::State &state) {
    setenv("TAVO_INIT", "role=listen,port=0", 1);
    setenv("TAVO_TOKEN", "bench-token", 1);
    int c = remote_start() ? bench_loopback_connect(transport_listen_port()) : -1;
    const std::string hello = "[\"TransportHello\",{\"protocol\":1,\"token\":\"bench-token\"}]";
    std::string frame = {0, 0, 0, (char)hello.size()};
    frame += hello;
    std::thread drain;
    if (c < 0 || send(c, frame.data(), frame.size(), MSG_NOSIGNAL) != (ssize_t)frame.size()) {
        state.SkipWithError("the link did not start");
    } else {
        // The engine's answer to the hello comes first: the link is then greeted.
        char reply[256];
        recv(c, reply, sizeof reply, 0);
        drain = rsb_drain(c);
        LinkState = LINK_IDENTIFIED;
        const std::vector<uint32_t> &text = rsb_text();
        for (auto _ : state) {
            for (uint32_t ch : text) remote_output_char(ch);
            remote_flush_output();
        }
    }
    remote_unload_transport();
    if (c >= 0) shutdown(c, SHUT_RDWR);
    if (drain.joinable()) drain.join();
    if (c >= 0) close(c);
    qw_unwatch_fd(remote_wake_reader);
    qw_destroy_window((QwHwnd)remote_wake_window());
    LinkState = LINK_DOWN;
    unsetenv("TAVO_INIT");
    unsetenv("TAVO_TOKEN");
    state.SetItemsProcessed((int64_t)state.iterations() * RSB_CHARS);
}

void PlainSocketChunks(benchmark::State &state) {
    int c = -1, peer = -1;
    if (!bench_loopback_pair(&c, &peer)) {
        state.SkipWithError("no loopback pair");
        return;
    }
    std::thread drain = rsb_drain(peer);
    const std::vector<uint32_t> &text = rsb_text();
    char bytes[512 * 4];
    for (auto _ : state) {
        for (size_t at = 0; at < text.size(); at += 512) {
            size_t used = 0;
            for (size_t k = at; k < at + 512 && k < text.size(); k++) used += (size_t)utf8_put_char(text[k], bytes + used);
            send(c, bytes, used, MSG_NOSIGNAL);
        }
    }
    shutdown(c, SHUT_RDWR);
    close(c);
    drain.join();
    close(peer);
    state.SetItemsProcessed((int64_t)state.iterations() * RSB_CHARS);
}

void OutputLinkDown(benchmark::State &state) {
    LinkState = LINK_DOWN;
    const std::vector<uint32_t> &text = rsb_text();
    for (auto _ : state)
        for (uint32_t ch : text) remote_output_char(ch);
    state.SetItemsProcessed((int64_t)state.iterations() * RSB_CHARS);
}

void EmptyCharLoop(benchmark::State &state) {
    const std::vector<uint32_t> &text = rsb_text();
    for (auto _ : state)
        for (uint32_t ch : text) benchmark::DoNotOptimize(ch);
    state.SetItemsProcessed((int64_t)state.iterations() * RSB_CHARS);
}

BENCHMARK(OutputThroughLink)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PlainSocketChunks)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(OutputLinkDown)->Unit(benchmark::kMillisecond);
BENCHMARK(EmptyCharLoop)->Unit(benchmark::kMillisecond);

}  // namespace
