// The socket notification layer over epoll (through qwin's wait) and look-up threads.
#include "host/system/wsa.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "host/window/msgloop.h"

namespace {

struct WsaSocket {
    uint64_t hwnd;
    uint32_t msg, events;
    bool connecting, want_write, listening, closed_posted;
    uint32_t posted;  // events posted and not yet taken
};
std::unordered_map<int, WsaSocket> wsa_sockets;

bool wsa_is_stream(int fd) {
    int type = 0;
    socklen_t n = sizeof type;
    return getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &n) == 0 && type == SOCK_STREAM;
}
bool wsa_is_connected(int fd) {
    sockaddr_in a;
    socklen_t n = sizeof a;
    return getpeername(fd, reinterpret_cast<sockaddr *>(&a), &n) == 0;
}

void wsa_post(int fd, WsaSocket &s, uint32_t event, int error) {
    s.posted |= event;
    qw_post((QwHwnd)s.hwnd, s.msg, (uint64_t)fd, (int64_t)(event | (uint32_t)(error & 0xFFFF) << 16));
}

void wsa_ready(int fd, uint32_t events, void *);

// Chooses the epoll mask of a registered socket and watches (or unwatches) it.
void wsa_rewatch(int fd) {
    auto it = wsa_sockets.find(fd);
    if (it == wsa_sockets.end()) return;
    WsaSocket &s = it->second;
    uint32_t mask = 0;
    bool stream = wsa_is_stream(fd);
    bool live = !stream || s.connecting || s.listening || wsa_is_connected(fd);
    if (s.events && live && !s.closed_posted) {
        if (s.connecting) mask |= EPOLLOUT;
        else {
            if (!(s.posted & (FD_READ | FD_ACCEPT))) mask |= EPOLLIN;
            if (stream && !s.listening) mask |= EPOLLRDHUP;
            if (s.want_write) mask |= EPOLLOUT;
        }
    } else if (s.events && live && s.closed_posted && !(s.posted & FD_READ)) {
        int waiting = 0;
        if (ioctl(fd, FIONREAD, &waiting) == 0 && waiting > 0) mask |= EPOLLIN;
    }
    if (mask) qw_watch_fd(fd, mask, wsa_ready, nullptr);
    else qw_unwatch_fd(fd);
}

void wsa_ready(int fd, uint32_t events, void *) {
    auto it = wsa_sockets.find(fd);
    if (it == wsa_sockets.end()) {
        qw_unwatch_fd(fd);
        return;
    }
    WsaSocket &s = it->second;
    if (s.connecting) {
        if (!(events & (EPOLLOUT | EPOLLERR | EPOLLHUP))) return;
        int error = 0;
        socklen_t n = sizeof error;
        getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &n);
        s.connecting = false;
        if (error) s.closed_posted = true;
        else s.want_write = true;
        if (s.events & FD_CONNECT) wsa_post(fd, s, FD_CONNECT, error);
        wsa_rewatch(fd);
        return;
    }
    if (s.listening) {
        if ((events & EPOLLIN) && (s.events & FD_ACCEPT)) wsa_post(fd, s, FD_ACCEPT, 0);
        wsa_rewatch(fd);
        return;
    }
    int waiting = 0;
    bool stream = wsa_is_stream(fd);
    if (ioctl(fd, FIONREAD, &waiting) != 0) waiting = 0;
    if ((events & EPOLLIN) && (waiting > 0 || !stream) && !(s.posted & FD_READ) && (s.events & FD_READ))
        wsa_post(fd, s, FD_READ, 0);
    if ((events & EPOLLOUT) && s.want_write) {
        s.want_write = false;
        if (s.events & FD_WRITE) wsa_post(fd, s, FD_WRITE, 0);
    }
    if (stream && !s.closed_posted && (events & (EPOLLRDHUP | EPOLLHUP | EPOLLERR)) && waiting == 0) {
        int error = 0;
        socklen_t n = sizeof error;
        if (events & EPOLLERR) getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &n);
        s.closed_posted = true;
        if (s.events & FD_CLOSE) wsa_post(fd, s, FD_CLOSE, error);
    }
    wsa_rewatch(fd);
}

// ---- Look-ups ----

std::mutex wsa_task_lock;
std::unordered_set<uint64_t> wsa_live_tasks;
uint64_t wsa_next_task = 1;

uint64_t wsa_task_new() {
    std::lock_guard<std::mutex> g(wsa_task_lock);
    uint64_t t = wsa_next_task++;
    wsa_live_tasks.insert(t);
    return t;
}

std::atomic<int32_t> *wsa_buffer_count(uint8_t *buffer) {
    static_assert(sizeof(std::atomic<int32_t>) == 4);
    return reinterpret_cast<std::atomic<int32_t> *>(buffer + 1024);
}

std::atomic<int> wsa_running{0};

// Runs fn on a thread of its own, which posts the answer (the post ends the interpreter's wait)
// unless the task was cancelled; its last act is to count itself out.
template <class Fn> uint64_t wsa_start(uint64_t hwnd, uint32_t msg, uint8_t *buffer, Fn fn) {
    uint64_t task = wsa_task_new();
    wsa_buffer_count(buffer)->fetch_add(1);
    qw_posters_add(1);
    wsa_running++;
    try {
        std::thread([=] {
            int error = fn(buffer);
            wsa_buffer_release(buffer);
            bool live;
            {
                std::lock_guard<std::mutex> g(wsa_task_lock);
                live = wsa_live_tasks.count(task) != 0;
            }
            qw_posters_add(-1);
            if (live) qw_post((QwHwnd)hwnd, msg, task, (int64_t)((uint32_t)(error & 0xFFFF) << 16));
            else qw_wake_all();
            wsa_running--;
        }).detach();
    } catch (...) {
        wsa_buffer_release(buffer);
        qw_posters_add(-1);
        wsa_running--;
        wsa_cancel(task);
        errno = EAGAIN;
        return 0;
    }
    return task;
}

}  // namespace

int wsa_startup(uint16_t, uint16_t *version) {
    if (version) *version = 257;
    return 0;
}

int wsa_async_select(int fd, uint64_t hwnd, uint32_t msg, uint32_t events) {
    int type = 0;
    socklen_t n = sizeof type;
    if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &n) != 0) return -1;
    if (!events) {
        auto it = wsa_sockets.find(fd);
        if (it != wsa_sockets.end()) it->second.events = 0;
        qw_unwatch_fd(fd);
        return 0;
    }
    WsaSocket &s = wsa_sockets[fd];
    bool fresh = !s.events && !s.msg;
    s.hwnd = hwnd;
    s.msg = msg;
    s.events = events;
    s.posted = 0;
    int listening = 0;
    n = sizeof listening;
    if (getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &n) == 0) s.listening = listening != 0;
    // An accepted (or at once connected) socket gets its first FD_WRITE.
    if (fresh && type == SOCK_STREAM && !s.listening && wsa_is_connected(fd)) s.want_write = true;
    wsa_rewatch(fd);
    return 0;
}

int wsa_connect(int fd, uint32_t addr, uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = addr;
    a.sin_port = port;
    int r = connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
    int e = errno;
    auto it = wsa_sockets.find(fd);
    if (it != wsa_sockets.end()) {
        if (r == 0) it->second.want_write = true;
        else if (e == EINPROGRESS) it->second.connecting = true;
        wsa_rewatch(fd);
    }
    errno = e;
    return r;
}

int wsa_listen(int fd, int backlog) {
    int r = listen(fd, backlog);
    int e = errno;
    auto it = wsa_sockets.find(fd);
    if (r == 0 && it != wsa_sockets.end()) {
        it->second.listening = true;
        wsa_rewatch(fd);
    }
    errno = e;
    return r;
}

void wsa_send_blocked(int fd) {
    auto it = wsa_sockets.find(fd);
    if (it == wsa_sockets.end()) return;
    it->second.want_write = true;
    wsa_rewatch(fd);
}

void wsa_taken(int fd, uint32_t event) {
    auto it = wsa_sockets.find(fd);
    if (it == wsa_sockets.end()) return;
    it->second.posted &= ~event;
    if (event & (FD_READ | FD_ACCEPT)) wsa_rewatch(fd);
}

void wsa_forget(int fd) {
    wsa_sockets.erase(fd);
    qw_unwatch_fd(fd);
}

uint64_t wsa_async_get_host(uint64_t hwnd, uint32_t msg, const char *name, uint8_t *buffer) {
    std::string host(name);
    return wsa_start(hwnd, msg, buffer, [host](uint8_t *out) {
        addrinfo hints{}, *res = nullptr;
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        int r = getaddrinfo(host.c_str(), nullptr, &hints, &res);
        if (r != 0 || !res) return r == EAI_SYSTEM ? errno : EHOSTUNREACH;
        uint32_t a = reinterpret_cast<sockaddr_in *>(res->ai_addr)->sin_addr.s_addr;
        memcpy(out, &a, 4);
        freeaddrinfo(res);
        return 0;
    });
}

uint64_t wsa_async_get_serv(uint64_t hwnd, uint32_t msg, const char *name, const char *proto,
                            uint8_t *buffer) {
    std::string service(name), protocol(proto);
    return wsa_start(hwnd, msg, buffer, [service, protocol](uint8_t *out) {
        servent entry, *found = nullptr;
        char scratch[1024];
        if (getservbyname_r(service.c_str(), protocol.c_str(), &entry, scratch, sizeof scratch, &found) != 0 || !found)
            return ENOENT;
        uint16_t port = (uint16_t)found->s_port;  // network order already
        memcpy(out, &port, 2);
        return 0;
    });
}

void wsa_cancel(uint64_t task) {
    std::lock_guard<std::mutex> g(wsa_task_lock);
    wsa_live_tasks.erase(task);
}

bool wsa_task_done(uint64_t task) {
    std::lock_guard<std::mutex> g(wsa_task_lock);
    return wsa_live_tasks.erase(task) != 0;
}

int wsa_lookups_running() { return wsa_running.load(); }

void wsa_buffer_release(uint8_t *buffer) {
    if (buffer && wsa_buffer_count(buffer)->fetch_sub(1) == 1) free(buffer);
}
