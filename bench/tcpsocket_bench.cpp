// TCPSocket data on loopback against plain C++ on the same socket pair, in the same run:
//
//   TcpRawOneWay       1 GB sent by a Raw TCPSocket (16 MB TCPSends, each until TCPReady) to a
//                      plain peer that drains it from the same wait
//   TcpUtf8OneWay      the same with Char/UTF-8 text (two-byte characters among one-byte ones)
//   PlainSendOneWay    the same bytes by send() on the TCPSocket's own socket, waiting with poll
//   TcpAplRoundTrip    a 10-item nested vector sent by one Apl TCPSocket and read where the
//                      other receives it (one round trip per iteration)
//   TcpXferRoundTrip      the same vector through xfer_write and xfer_read in memory
//   TcpAcceptRate      2000 connections, 64 at a time, accepted by a TCPSocket server whose
//                      TCPAccept callback (APL, under ⎕DQ) hands its listener on to a new object
//                      and expunges the connection; a client thread keeps the 64 going, each
//                      until the server closes it. The same client against a python3 accept loop
//                      in the same run: accepts a second of both and their ratio as counters
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

#include "err.h"
#include "gui/guiobj.h"
#include "gui/objlife.h"
#include "bench_loopback.h"
#include "harness.h"
#include "host/window/msgloop.h"
#include "host/window/qwin_test.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "names/fsup.h"
#include "names/ns.h"
#include "partners/tcp.h"
#include "testtext.h"
#include "xfer/xfer.h"

namespace {

const Word TCPB_CHUNK = 16 << 20;
const int TCPB_CHUNKS = 64;  // 1 GB

void tcpb_drain(int fd, uint32_t, void *) {
    static char buf[1 << 16];
    while (recv(fd, buf, sizeof buf, MSG_DONTWAIT) > 0) {
    }
}

struct TcpBench {
    std::vector<int> plain;
    TcpBench() {
        harness_begin((uint64_t)512 << 20);
        sockettest_begin();
    }
    ~TcpBench() {
        gui_destroy_all_objects();
        slot_release(&root_slot(RT_GUI_OBJECTS));
        for (int fd : plain) close(fd);
        tcp_shutdown();
        qwt_reset();
        gui_main_window_forget();
        gui_window_hooks = GuiWindowHooks{};
        err_main_started = 0;
        harness_end();
    }
    Word make(std::vector<std::pair<int, Word>> props, std::vector<int> evs) {
        gui_props_reset_defaults(GC_TCPSOCKET, GC_TCPSOCKET);
        gui_staging.parent = GUI_ROOT;
        evt_bind_event(0, 0, 0, 0, 0);
        for (int ev : evs) evt_bind_event(ev, EA_RUN, 0, 0, 0);
        for (auto &p : props) {
            tcp_parse_property(&tcp_staging, p.first, ws_ptr(p.second));
            slot_release(&p.second);
        }
        ns_push_frame();
        Word index = gui_create_object(1);
        ns_pop_frame();
        return index;
    }
    static Word text(const char16_t *s) { return ws_word(pk_vector_from_wstr(s)); }
    // Dispatches until an event of the object is queued; its Data (counted) or 0.
    static Word wait_event(Word index, int event) {
        Word *head = &ws_array_data(ws_ptr(root_slot(RT_GUI_OBJECTS)))[GUI_TABLE_EVENTS];
        for (;;) {
            for (Word e = *head; ws_is_block(e); e = ws_ptr(e)[GER_NEXT])
                if (ws_ptr(e)[GER_INDEX] == index && (int)ws_ptr(e)[GER_EVENT] == event) {
                    Word m = ws_counted(ws_ptr(e)[GER_DATA]);
                    slot_release(head);
                    return m;
                }
            slot_release(head);
            QwMsg msg;
            if (qw_peek(&msg, 0, 0, 0, PM_REMOVE)) qw_dispatch(&msg);
            else if (qw_wait(5000, QW_WAIT_REAL_TIMEOUT) == QW_WAIT_TIMEOUT) return 0;
        }
    }
    // A client of the style and encoding connected to a plain peer drained from the wait.
    Word client(const char16_t *style, const char16_t *encoding) {
        int l = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t n = sizeof a;
        if (bind(l, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || listen(l, 1) != 0) return 0;
        getsockname(l, reinterpret_cast<sockaddr *>(&a), &n);
        plain.push_back(l);
        std::vector<std::pair<int, Word>> props = {{TP_REMOTE_ADDR, text(u"127.0.0.1")},
                                                   {TP_REMOTE_PORT, ws_word(pk_int_scalar(ntohs(a.sin_port)))},
                                                   {TP_STYLE, text(style)}};
        if (encoding) props.push_back({TP_ENCODING, text(encoding)});
        Word c = make(props, {TE_CONNECT, TE_READY});
        int peer = accept(l, nullptr, nullptr);
        plain.push_back(peer);
        Word m = wait_event(c, TE_READY);
        slot_release(&m);
        qw_watch_fd(peer, EPOLLIN, tcpb_drain, nullptr);
        return c;
    }
};

void tcpb_one_way(benchmark::State &state, const char16_t *style, const char16_t *encoding, bool plain_send) {
    TcpBench b;
    Word c = b.client(style, encoding);
    LocalRoot data;
    if (encoding) {
        Word *v = ws_alloc_array(ET_CHAR16, 1, TCPB_CHUNK / 2);
        char16_t *d = reinterpret_cast<char16_t *>(ws_array_data(v));
        for (Word i = 0; i < TCPB_CHUNK / 2; i++) d[i] = i % 4 ? u'a' : u'\u00E9';  // 16 MB of UTF-8
        roots_link(&data, ws_word(v));
    } else {
        Word *v = ws_alloc_array(ET_INT8, 1, TCPB_CHUNK);
        memset(ws_array_data(v), 7, TCPB_CHUNK);
        roots_link(&data, ws_word(v));
    }
    std::vector<uint8_t> bytes(TCPB_CHUNK, 7);
    int fd = (int)tcp_rec(c)->socket;
    for (auto _ : state) {
        for (int k = 0; k < TCPB_CHUNKS; k++) {
            if (plain_send) {
                size_t at = 0;
                while (at < bytes.size()) {
                    ssize_t r = send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
                    if (r > 0) at += (size_t)r;
                    else qw_wait(5000, QW_WAIT_REAL_TIMEOUT);  // the peer drains from the wait
                }
                continue;
            }
            tcp_send(c, ws_ptr(data.value));
            Word m = TcpBench::wait_event(c, TE_READY);
            slot_release(&m);
        }
    }
    state.SetBytesProcessed((int64_t)state.iterations() * TCPB_CHUNK * TCPB_CHUNKS);
    roots_unlink(&data);
    slot_release(&data.value);
}

void TcpRawOneWay(benchmark::State &state) { tcpb_one_way(state, u"raw", nullptr, false); }
void TcpUtf8OneWay(benchmark::State &state) { tcpb_one_way(state, u"char", u"utf-8", false); }
void PlainSendOneWay(benchmark::State &state) { tcpb_one_way(state, u"raw", nullptr, true); }
BENCHMARK(TcpRawOneWay)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(TcpUtf8OneWay)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PlainSendOneWay)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

Word tcpb_vector() {
    LocalRoot v;
    roots_link(&v, ws_word(ws_alloc_array(ET_POINTER, 1, 10)));
    for (int i = 0; i < 10; i++) ws_array_data(ws_ptr(v.value))[i] = 0;
    for (int i = 0; i < 10; i++) {
        Word item = i % 2 ? ws_word(pk_vector_from_wstr(u"some text")) : ws_word(pk_int_scalar(i * 1000));
        ws_array_data(ws_ptr(v.value))[i] = item;
    }
    roots_unlink(&v);
    return v.value;
}

void TcpAplRoundTrip(benchmark::State &state) {
    TcpBench b;
    Word s = b.make({{TP_LOCAL_ADDR, TcpBench::text(u"127.0.0.1")}, {TP_LOCAL_PORT, ws_word(pk_int_scalar(0))},
                     {TP_STYLE, TcpBench::text(u"apl")}},
                    {TE_RECV});
    Word port = ws_word(tcp_get_property(s, TP_LOCAL_PORT));
    Word a = b.make({{TP_REMOTE_ADDR, TcpBench::text(u"127.0.0.1")}, {TP_REMOTE_PORT, port}, {TP_STYLE, TcpBench::text(u"apl")}},
                    {TE_CONNECT});
    Word m = TcpBench::wait_event(a, TE_CONNECT);
    slot_release(&m);
    LocalRoot v;
    roots_link(&v, tcpb_vector());
    for (auto _ : state) {
        tcp_send(a, ws_ptr(v.value));
        LocalRoot got;
        roots_link(&got, TcpBench::wait_event(s, TE_RECV));
        LocalRoot data;
        roots_link(&data, ws_counted(ws_array_data(ws_ptr(got.value))[0]));
        fsup_resolve_required(&data.value);
        roots_unlink(&data);
        roots_unlink(&got);
        slot_release(&data.value);
        slot_release(&got.value);
    }
    roots_unlink(&v);
    slot_release(&v.value);
}
BENCHMARK(TcpAplRoundTrip)->Iterations(100000)->Unit(benchmark::kMicrosecond);

void TcpXferRoundTrip(benchmark::State &state) {
    TcpBench b;
    LocalRoot v;
    roots_link(&v, tcpb_vector());
    std::vector<uint8_t> buffer(xfer_size(&v.value).bytes);
    for (auto _ : state) {
        mem_cursor_set(buffer.data(), buffer.size());
        xfer_write(&v.value, 0, mem_write, nullptr, xfer_error_raise);
        LocalRoot back;
        roots_link(&back);
        mem_cursor_set(buffer.data(), buffer.size());
        xfer_read(&back.value, 0, mem_read, xfer_error_raise, XferOptions{});
        roots_unlink(&back);
        slot_release(&back.value);
    }
    roots_unlink(&v);
    slot_release(&v.value);
}
BENCHMARK(TcpXferRoundTrip)->Iterations(100000)->Unit(benchmark::kMicrosecond);

const int TCPB_ACCEPTS = 2000, TCPB_WINDOW = 64;

// Makes count connections to 127.0.0.1:port, at most window at once, each closed once the server
// has closed it; answers how many ended so (a refused or reset one counts too: the server's own
// count tells). Ten seconds without any progress give up.
int tcpb_connect_burst(int port, int count, int window) {
    std::vector<pollfd> fds;
    int started = 0, ended = 0;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons((uint16_t)port);
    while (ended < count) {
        while (started < count && (int)fds.size() < window) {
            int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            if (fd < 0) break;
            if (connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 && errno != EINPROGRESS) {
                close(fd);
                break;
            }
            fds.push_back({fd, POLLIN, 0});
            started++;
        }
        if (fds.empty() || poll(fds.data(), fds.size(), 10000) <= 0) break;
        for (size_t i = fds.size(); i-- > 0;) {
            if (!fds[i].revents) continue;
            char b;
            ssize_t n = recv(fds[i].fd, &b, 1, 0);
            if (n > 0 || (n < 0 && errno == EAGAIN)) continue;
            close(fds[i].fd);
            fds.erase(fds.begin() + (ptrdiff_t)i);
            ended++;
        }
    }
    for (pollfd &p : fds) close(p.fd);
    return ended;
}

// Seconds for the python3 accept loop to take count connections; negative when it cannot run.
double tcpb_python_accepts(int count) {
    std::string code = "import socket\n"
                       "s=socket.socket()\n"
                       "s.bind(('127.0.0.1',0))\n"
                       "s.listen(socket.SOMAXCONN)\n"
                       "print(s.getsockname()[1],flush=True)\n"
                       "for i in range(" + std::to_string(count) + "):\n"
                       "    c,a=s.accept()\n"
                       "    c.close()\n";
    int out[2];
    if (pipe(out) != 0) return -1;
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        close(out[0]);
        execlp("python3", "python3", "-c", code.c_str(), (char *)nullptr);
        _exit(127);
    }
    close(out[1]);
    char line[32] = {};
    ssize_t n = read(out[0], line, sizeof line - 1);
    close(out[0]);
    int port = n > 0 ? atoi(line) : 0;
    int done = 0;
    auto t0 = std::chrono::steady_clock::now();
    if (port) done = tcpb_connect_burst(port, count, TCPB_WINDOW);
    int status = 0;
    waitpid(pid, &status, 0);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return done == count && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1;
}

// Seconds for the TCPSocket server to take count connections through its APL callback.
double tcpb_apl_accepts(int count) {
    harness_run({u"n←0 ⋄ N←" + ascii_u16(std::to_string(count)),
                 u"⎕FX 'acc m' 'n+←1' '(''L'',⍕n)⎕WC''TCPSocket''(''SocketNumber''(3⊃m))(''Event'' ''TCPAccept'' ''acc'')' "
                 u"'⎕EX⊃m' '→(n<N)/0' '⎕EX''W'''",
                 u"'L0'⎕WC'TCPSocket'('LocalAddr' '127.0.0.1')('LocalPort' 0)('Event' 'TCPAccept' 'acc')",
                 u"p←L0.LocalPort", u"'W'⎕WC'TCPSocket'('SocketType' 'udp')"});
    Word p = harness_value(u"p");
    int port = ws_is_block(p) ? (int)pk_item_as_int(ws_ptr(p), 0, 0) : 0;
    int done = 0;
    auto t0 = std::chrono::steady_clock::now();
    std::thread client([&] { done = tcpb_connect_burst(port, count, TCPB_WINDOW); });
    harness_run({u"⎕DQ'W'"});
    client.join();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    bool all = done == count && harness_shown({u"n"}) == std::to_string(count) + "\n";
    harness_run({u"⎕EX ⎕NL 9"});
    return all ? seconds : -1;
}

void TcpAcceptRate(benchmark::State &state) {
    TcpBench b;
    for (auto _ : state) {
        double python = tcpb_python_accepts(TCPB_ACCEPTS);
        double apl = tcpb_apl_accepts(TCPB_ACCEPTS);
        if (python <= 0 || apl <= 0) {
            state.SkipWithError(python <= 0 ? "the python3 accept loop did not run" : "the server missed connections");
            return;
        }
        state.counters["python_per_s"] = TCPB_ACCEPTS / python;
        state.counters["apl_per_s"] = TCPB_ACCEPTS / apl;
        state.counters["ratio"] = python / apl;
    }
}
BENCHMARK(TcpAcceptRate)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
