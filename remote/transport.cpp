// The built-in transport: the table its Tavo2Init answers, the start text that says how the
// link is made, and the thread that speaks with the IDE over one loopback TCP connection.
//
// The start text is a comma-separated list: role=listen or role=connect, port=N in 0-65535,
// and optionally host= one of 127.0.0.1, ::1, localhost. The link never leaves this machine.
//
// On the wire each frame is a 4-byte big-endian payload length and the payload, one UTF-8 JSON
// message; a length above TRANSPORT_FRAME_MAX ends the connection before anything is
// allocated. The first frame each way is ["TransportHello",{"protocol":1,"token":"…"}]: the
// side that connects sends the token, the side that listens answers without one. The hellos
// are consumed here and never reach the engine. A listener takes one client at a time: a
// second one is closed at once, a client whose first frame is not the hello with the right
// token (compared in constant time) or that sends nothing for 10 s is closed with no answer.
//
// The token is the setting TAVO_TOKEN; without it a random one is made and written to a file
// only this user can read ($XDG_RUNTIME_DIR/quorva/tavo-<pid>.token, else the settings
// folder), removed when the transport is disabled. The token itself is never reported.
//
// Threads: the transport's thread owns the listening socket and reads the connection; the
// interpreter thread enables and disables, sends (under send_lock, which also guards closing
// the connection) and reads and releases message texts (under slot_lock). Each incoming
// message is a slot whose handle carries the slot's generation, so a released or stale handle
// is refused rather than followed.
#include <arpa/inet.h>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <string>
#include <sys/eventfd.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "host/system/registry.h"
#include "remote/link.h"

namespace {

enum TransportError {
    TE_GOOD = 0, TE_BAD_START = 1, TE_SOCKET = 2, TE_TOKEN = 3, TE_TOKEN_FILE = 4, TE_THREAD = 5,
};

struct TransportStart {
    int listen;  // 1 listen, 0 connect
    int port;
    int family;  // AF_INET or AF_INET6 (host=::1)
};

const size_t TRANSPORT_TEXT_MAX = 512;
const size_t TRANSPORT_TOKEN_MAX = 256;
const int TRANSPORT_HELLO_MS = 10000;
const size_t TRANSPORT_THREAD_STACK = 256 * 1024;
const char TRANSPORT_HELLO_NAME[] = "TransportHello";

// One incoming message: its text (malloc'd, NUL-terminated) while it is held by the engine.
struct TransportSlot {
    char *text;
    int length;
    uint32_t generation;
};

struct TransportState {
    RemoteNotifyFn notify;
    RemoteConfigFn configure;
    bool running;
    pthread_t thread;
    int listen_role;
    int stop_fd = -1;    // an eventfd: written to end the thread
    int listen_fd = -1;  // the thread's
    int conn_fd = -1;    // changed by the thread under send_lock
    int port;            // the listening port
    std::atomic<int> greeted{0};     // the hellos were exchanged on conn_fd
    int64_t hello_deadline;          // monotonic milliseconds
    // The frame being read.
    unsigned char header[4];
    size_t header_got;
    char *payload;
    uint32_t payload_length;
    size_t payload_got;
    char token[TRANSPORT_TOKEN_MAX + 1];
    size_t token_length;
    std::string token_file;  // empty unless we wrote one
    std::mutex send_lock;
    std::mutex slot_lock;
    std::vector<TransportSlot> slots;
    std::vector<uint32_t> free_slots;
};

TransportState transport;
int transport_errno;  // the system error behind TE_SOCKET, TE_TOKEN_FILE, TE_THREAD
char transport_bad_item[TRANSPORT_TEXT_MAX];

bool transport_item_is(const char *item, size_t n, const char *text) {
    return strlen(text) == n && memcmp(item, text, n) == 0;
}

// Reads the start text; false with the offending item kept for the error text.
bool transport_parse_start(const char *text, TransportStart *out) {
    out->listen = -1;
    out->port = -1;
    out->family = AF_INET;
    const char *p = text;
    while (true) {
        const char *end = strchr(p, ',');
        size_t n = end ? (size_t)(end - p) : strlen(p);
        bool good = false;
        if (n > 5 && memcmp(p, "role=", 5) == 0) {
            good = transport_item_is(p + 5, n - 5, "listen") || transport_item_is(p + 5, n - 5, "connect");
            out->listen = transport_item_is(p + 5, n - 5, "listen");
        } else if (n > 5 && n <= 10 && memcmp(p, "port=", 5) == 0) {
            int v = 0;
            good = true;
            for (size_t i = 5; i < n; ++i) {
                if (p[i] < '0' || p[i] > '9') good = false;
                else v = v * 10 + (p[i] - '0');
            }
            good = good && v <= 65535;
            out->port = v;
        } else if (n > 5 && memcmp(p, "host=", 5) == 0) {
            good = transport_item_is(p + 5, n - 5, "127.0.0.1") || transport_item_is(p + 5, n - 5, "::1") ||
                   transport_item_is(p + 5, n - 5, "localhost");
            out->family = transport_item_is(p + 5, n - 5, "::1") ? AF_INET6 : AF_INET;
        }
        if (!good) {
            snprintf(transport_bad_item, sizeof transport_bad_item, "%.*s", (int)(n < 200 ? n : 200), p);
            return false;
        }
        if (!end) break;
        p = end + 1;
    }
    if (out->listen < 0 || out->port < 0) {
        snprintf(transport_bad_item, sizeof transport_bad_item, "%s", out->listen < 0 ? "role=" : "port=");
        return false;
    }
    return true;
}

int64_t transport_now_ms() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (int64_t)t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

// ---- Tokens ----

// A token from the setting must travel in a JSON string as it stands: printable ASCII other
// than the quote and the backslash.
bool transport_token_usable(const char *t, size_t n) {
    if (n == 0 || n > TRANSPORT_TOKEN_MAX) return false;
    for (size_t i = 0; i < n; ++i)
        if (t[i] < 0x21 || t[i] > 0x7E || t[i] == '"' || t[i] == '\\') return false;
    return true;
}

// Whether the offered token is ours; the time taken depends on our token's length only.
bool transport_token_matches(const char *offered, size_t n) {
    size_t mine = transport.token_length;
    unsigned diff = n != mine;
    for (size_t i = 0; i < mine; ++i) diff |= (unsigned char)(transport.token[i] ^ (i < n ? offered[i] : 0));
    return diff == 0;
}

// The folder for the token file: $XDG_RUNTIME_DIR/quorva (made 0700, and refused unless it is
// a folder of ours that no one else can write to), else the settings folder.
bool transport_token_folder(std::string *folder) {
    const char *run = getenv("XDG_RUNTIME_DIR");
    if (run && run[0] == '/') {
        *folder = std::string(run) + "/quorva";
        if (mkdir(folder->c_str(), 0700) != 0 && errno != EEXIST) return false;
        struct stat st;
        if (lstat(folder->c_str(), &st) != 0) return false;
        if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & 022)) {
            errno = EPERM;
            return false;
        }
        return true;
    }
    *folder = registry_base();
    if (folder->empty()) {
        errno = ENOENT;
        return false;
    }
    return mkdir(folder->c_str(), 0700) == 0 || errno == EEXIST;
}

// Makes a random token and writes it to a private file: a temporary name made 0600 with
// O_EXCL by mkstemp, then renamed, so no one ever sees a half-written or readable file.
bool transport_make_token() {
    unsigned char random[16];
    if (getrandom(random, sizeof random, 0) != (ssize_t)sizeof random) return false;
    static const char HEX[] = "0123456789abcdef";
    for (size_t i = 0; i < sizeof random; ++i) {
        transport.token[2 * i] = HEX[random[i] >> 4];
        transport.token[2 * i + 1] = HEX[random[i] & 15];
    }
    transport.token_length = 2 * sizeof random;
    transport.token[transport.token_length] = 0;
    explicit_bzero(random, sizeof random);
    std::string folder;
    if (!transport_token_folder(&folder)) return false;
    std::string path = folder + "/tavo-" + std::to_string((long)getpid()) + ".token";
    std::string temp = path + ".XXXXXX";
    int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return false;
    bool good = fchmod(fd, 0600) == 0 &&
                write(fd, transport.token, transport.token_length) == (ssize_t)transport.token_length;
    good = close(fd) == 0 && good;
    if (!good || rename(temp.c_str(), path.c_str()) != 0) {
        int e = errno;
        unlink(temp.c_str());
        errno = e;
        return false;
    }
    transport.token_file = path;
    fprintf(stderr, "TAVO link token file %s\n", path.c_str());
    return true;
}

// The token of TAVO_TOKEN, else a new one in its file; 0 or an error code.
int transport_take_token() {
    transport.token_length = (size_t)transport.configure("TAVO_TOKEN", transport.token, sizeof transport.token);
    if (transport.token_length >= TRANSPORT_TOKEN_MAX) return TE_TOKEN;
    if (transport.token_length) return transport_token_usable(transport.token, transport.token_length) ? TE_GOOD : TE_TOKEN;
    if (transport_make_token()) return TE_GOOD;
    transport_errno = errno;
    return TE_TOKEN_FILE;
}

void transport_forget_token() {
    if (!transport.token_file.empty()) unlink(transport.token_file.c_str());
    transport.token_file.clear();
    explicit_bzero(transport.token, sizeof transport.token);
    transport.token_length = 0;
}

// ---- The hello ----

struct TransportHello {
    int protocol;
    const char *token;
    size_t token_length;
};

void transport_skip_blanks(const char *s, size_t n, size_t *i) {
    while (*i < n && (s[*i] == ' ' || s[*i] == '\t' || s[*i] == '\n' || s[*i] == '\r')) ++*i;
}

bool transport_expect(const char *s, size_t n, size_t *i, char c) {
    transport_skip_blanks(s, n, i);
    if (*i >= n || s[*i] != c) return false;
    ++*i;
    return true;
}

// A JSON string without escapes (the hello needs none): its bytes between the quotes.
bool transport_string(const char *s, size_t n, size_t *i, const char **text, size_t *length) {
    if (!transport_expect(s, n, i, '"')) return false;
    size_t start = *i;
    while (*i < n && s[*i] != '"') {
        if (s[*i] == '\\' || (unsigned char)s[*i] < 0x20) return false;
        ++*i;
    }
    if (*i >= n) return false;
    *text = s + start;
    *length = *i - start;
    ++*i;
    return true;
}

// Reads ["TransportHello",{…}] whose members are strings or small whole numbers; "protocol"
// and "token" are kept, other members are passed over.
bool transport_read_hello(const char *s, size_t n, TransportHello *out) {
    out->protocol = -1;
    out->token = nullptr;
    out->token_length = 0;
    size_t i = 0;
    const char *name;
    size_t name_length;
    if (!transport_expect(s, n, &i, '[') || !transport_string(s, n, &i, &name, &name_length) ||
        !transport_item_is(name, name_length, TRANSPORT_HELLO_NAME) || !transport_expect(s, n, &i, ',') ||
        !transport_expect(s, n, &i, '{'))
        return false;
    transport_skip_blanks(s, n, &i);
    bool first = true;
    while (!(i < n && s[i] == '}')) {
        if (!first && !transport_expect(s, n, &i, ',')) return false;
        first = false;
        const char *key;
        size_t key_length;
        if (!transport_string(s, n, &i, &key, &key_length) || !transport_expect(s, n, &i, ':')) return false;
        transport_skip_blanks(s, n, &i);
        if (i < n && s[i] == '"') {
            const char *v;
            size_t v_length;
            if (!transport_string(s, n, &i, &v, &v_length)) return false;
            if (transport_item_is(key, key_length, "token")) {
                out->token = v;
                out->token_length = v_length;
            }
        } else {
            int v = 0, digits = 0;
            while (i < n && s[i] >= '0' && s[i] <= '9' && digits < 9) v = v * 10 + (s[i++] - '0'), ++digits;
            if (digits == 0 || (i < n && s[i] >= '0' && s[i] <= '9')) return false;
            if (transport_item_is(key, key_length, "protocol")) out->protocol = v;
        }
        transport_skip_blanks(s, n, &i);
    }
    ++i;
    if (!transport_expect(s, n, &i, ']')) return false;
    transport_skip_blanks(s, n, &i);
    return i == n && out->protocol == 1;
}

// ---- Frames ----

// Writes one frame to a non-blocking socket, waiting while it cannot take more; false when
// the connection failed.
bool transport_write_frame(int fd, const char *text, size_t length) {
    unsigned char header[4] = {(unsigned char)(length >> 24), (unsigned char)(length >> 16),
                               (unsigned char)(length >> 8), (unsigned char)length};
    size_t total = 4 + length, sent = 0;
    while (sent < total) {
        iovec rest[2];
        int count = 0;
        if (sent < 4) rest[count++] = {header + sent, 4 - sent};
        size_t off = sent < 4 ? 0 : sent - 4;
        if (length > off) rest[count++] = {(char *)text + off, length - off};
        msghdr m{};
        m.msg_iov = rest;
        m.msg_iovlen = (size_t)count;
        ssize_t n = sendmsg(fd, &m, MSG_NOSIGNAL);
        if (n > 0) {
            sent += (size_t)n;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd p = {fd, POLLOUT, 0};
            if (poll(&p, 1, -1) < 0 && errno != EINTR) return false;
            if (p.revents & (POLLERR | POLLHUP | POLLNVAL)) return false;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            return false;
        }
    }
    return true;
}

bool transport_send_hello(int fd, bool with_token) {
    std::string hello = std::string("[\"") + TRANSPORT_HELLO_NAME + "\",{\"protocol\":1";
    if (with_token) hello.append(",\"token\":\"").append(transport.token, transport.token_length).append("\"");
    hello += "}]";
    bool good = transport_write_frame(fd, hello.data(), hello.size());
    explicit_bzero(hello.data(), hello.size());
    return good;
}

void transport_reset_reader() {
    free(transport.payload);
    transport.payload = nullptr;
    transport.header_got = 0;
    transport.payload_got = 0;
    transport.payload_length = 0;
}

// Ends the connection; a link that was up is reported gone.
void transport_drop() {
    int fd = transport.conn_fd;
    if (fd < 0) return;
    shutdown(fd, SHUT_RDWR);  // ends a send waiting on it, before we wait for its lock
    {
        std::lock_guard<std::mutex> hold(transport.send_lock);
        close(fd);
        transport.conn_fd = -1;
    }
    transport_reset_reader();
    if (transport.greeted.exchange(0)) transport.notify(WAKE_LINK_GONE, 0);
}

// ---- Message slots ----

uint64_t transport_hold(char *text, int length) {
    std::lock_guard<std::mutex> hold(transport.slot_lock);
    uint32_t index;
    if (!transport.free_slots.empty()) {
        index = transport.free_slots.back();
        transport.free_slots.pop_back();
    } else {
        index = (uint32_t)transport.slots.size();
        transport.slots.push_back({nullptr, 0, 1});
    }
    TransportSlot &s = transport.slots[index];
    s.text = text;
    s.length = length;
    return (uint64_t)s.generation << 32 | index;
}

// The slot of a live handle (under slot_lock), else null.
TransportSlot *transport_slot(uint64_t handle) {
    uint64_t index = handle & 0xFFFFFFFFu;
    if (index >= transport.slots.size()) return nullptr;
    TransportSlot &s = transport.slots[index];
    return s.text && s.generation == (uint32_t)(handle >> 32) ? &s : nullptr;
}

void transport_free_slot(TransportSlot *s) {
    free(s->text);
    s->text = nullptr;
    if (++s->generation == 0) s->generation = 1;
    transport.free_slots.push_back((uint32_t)(s - transport.slots.data()));
}

int transport_get_text(uint64_t handle, const char **text, int *length) {
    std::lock_guard<std::mutex> hold(transport.slot_lock);
    TransportSlot *s = transport_slot(handle);
    if (!s) return 1;
    *text = s->text;
    *length = s->length;
    return 0;
}

void transport_release(uint64_t handle) {
    std::lock_guard<std::mutex> hold(transport.slot_lock);
    if (TransportSlot *s = transport_slot(handle)) transport_free_slot(s);
}

// ---- The thread ----

// A whole frame: the hello while none was exchanged, else a message for the engine (which
// owns it from a successful notification on).
void transport_on_frame(char *text, uint32_t length) {
    if (!transport.greeted.load()) {
        TransportHello h;
        bool good = transport_read_hello(text, length, &h);
        if (good && transport.listen_role)
            good = h.token && transport_token_matches(h.token, h.token_length) &&
                   transport_send_hello(transport.conn_fd, false);
        explicit_bzero(text, length);
        free(text);
        if (!good) {
            if (!transport.listen_role) fprintf(stderr, "TAVO link: the IDE did not answer the hello\n");
            transport_drop();
            return;
        }
        transport.greeted.store(1);
        return;
    }
    uint64_t handle = transport_hold(text, (int)length);
    if (!transport.notify(WAKE_MESSAGE, handle)) transport_release(handle);
}

// Reads what the connection has; false when it ended (closed, failed, a frame above the cap).
bool transport_read() {
    while (true) {
        ssize_t n;
        if (transport.header_got < 4) {
            n = recv(transport.conn_fd, transport.header + transport.header_got, 4 - transport.header_got, 0);
        } else {
            n = recv(transport.conn_fd, transport.payload + transport.payload_got,
                     transport.payload_length - transport.payload_got, 0);
        }
        if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
        if (n == 0) return false;  // the end of the stream
        if (transport.header_got < 4) {
            transport.header_got += (size_t)n;
            if (transport.header_got < 4) continue;
            const unsigned char *h = transport.header;
            uint32_t length = (uint32_t)h[0] << 24 | (uint32_t)h[1] << 16 | (uint32_t)h[2] << 8 | h[3];
            if (length > TRANSPORT_FRAME_MAX) return false;
            transport.payload = (char *)malloc((size_t)length + 1);
            if (!transport.payload) return false;
            transport.payload_length = length;
            transport.payload_got = 0;
        } else {
            transport.payload_got += (size_t)n;
        }
        if (transport.payload_got == transport.payload_length) {
            char *text = transport.payload;
            text[transport.payload_length] = 0;
            uint32_t length = transport.payload_length;
            transport.payload = nullptr;
            transport.header_got = 0;
            transport.payload_got = 0;
            transport_on_frame(text, length);
            if (transport.conn_fd < 0) return true;  // refused: already dropped
        }
    }
}

// Messages go out as soon as they are written (each frame is one write).
void transport_no_delay(int fd) {
    int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

void transport_accept() {
    int fd = accept4(transport.listen_fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) return;
    if (transport.conn_fd >= 0) {
        close(fd);  // one client at a time
        return;
    }
    transport_no_delay(fd);
    std::lock_guard<std::mutex> hold(transport.send_lock);
    transport.conn_fd = fd;
    transport.hello_deadline = transport_now_ms() + TRANSPORT_HELLO_MS;
}

void *transport_thread(void *) {
    while (true) {
        pollfd fds[3];
        nfds_t n = 0;
        fds[n++] = {transport.stop_fd, POLLIN, 0};
        int listen_at = -1, conn_at = -1;
        if (transport.listen_fd >= 0) listen_at = (int)n, fds[n++] = {transport.listen_fd, POLLIN, 0};
        if (transport.conn_fd >= 0) conn_at = (int)n, fds[n++] = {transport.conn_fd, POLLIN, 0};
        int timeout = -1;
        if (conn_at >= 0 && !transport.greeted.load()) {
            int64_t left = transport.hello_deadline - transport_now_ms();
            timeout = left < 0 ? 0 : (int)left;
        }
        int r = poll(fds, n, timeout);
        if (r < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (fds[0].revents) break;
        if (r == 0) {
            transport_drop();  // no hello in time
            continue;
        }
        if (conn_at >= 0 && fds[conn_at].revents && !transport_read()) transport_drop();
        if (listen_at >= 0 && fds[listen_at].revents) transport_accept();
    }
    return nullptr;
}

// ---- Enabling ----

void transport_close_all() {
    if (transport.listen_fd >= 0) close(transport.listen_fd);
    if (transport.conn_fd >= 0) close(transport.conn_fd);
    if (transport.stop_fd >= 0) close(transport.stop_fd);
    transport.listen_fd = transport.conn_fd = transport.stop_fd = -1;
    transport.greeted.store(0);
    transport_reset_reader();
    transport.port = 0;
    transport_forget_token();
}

// Opens the listening socket or the connection of the start text; 0 or an error code.
int transport_open(const TransportStart &start) {
    sockaddr_storage address{};
    socklen_t size;
    if (start.family == AF_INET6) {
        sockaddr_in6 *a = (sockaddr_in6 *)&address;
        a->sin6_family = AF_INET6;
        a->sin6_addr = in6addr_loopback;
        a->sin6_port = htons((uint16_t)start.port);
        size = sizeof *a;
    } else {
        sockaddr_in *a = (sockaddr_in *)&address;
        a->sin_family = AF_INET;
        a->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a->sin_port = htons((uint16_t)start.port);
        size = sizeof *a;
    }
    int fd = socket(start.family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return TE_SOCKET;
    if (start.listen) {
        int on = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        if (bind(fd, (sockaddr *)&address, size) != 0 || listen(fd, 4) != 0 ||
            getsockname(fd, (sockaddr *)&address, &size) != 0 || fcntl(fd, F_SETFL, O_NONBLOCK) != 0) {
            transport_errno = errno;
            close(fd);
            return TE_SOCKET;
        }
        transport.listen_fd = fd;
        transport.port = ntohs(start.family == AF_INET6 ? ((sockaddr_in6 *)&address)->sin6_port
                                                        : ((sockaddr_in *)&address)->sin_port);
        fprintf(stderr, "TAVO link listening on %s:%d\n", start.family == AF_INET6 ? "[::1]" : "127.0.0.1",
                transport.port);
        return TE_GOOD;
    }
    // The connection is made here, so that a refused one is the start's error; the IDE's
    // hello answer is read by the thread.
    transport_no_delay(fd);
    if (connect(fd, (sockaddr *)&address, size) != 0 || fcntl(fd, F_SETFL, O_NONBLOCK) != 0 ||
        !transport_send_hello(fd, true)) {
        transport_errno = errno;
        close(fd);
        return TE_SOCKET;
    }
    transport.conn_fd = fd;
    transport.hello_deadline = transport_now_ms() + TRANSPORT_HELLO_MS;
    return TE_GOOD;
}

int transport_start(const TransportStart &start) {
    int code = transport_take_token();
    if (code) return code;
    transport.listen_role = start.listen;
    transport.stop_fd = eventfd(0, EFD_CLOEXEC);
    if (transport.stop_fd < 0) {
        transport_errno = errno;
        return TE_SOCKET;
    }
    code = transport_open(start);
    if (code) return code;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, TRANSPORT_THREAD_STACK);
    int e = pthread_create(&transport.thread, &attr, transport_thread, nullptr);
    pthread_attr_destroy(&attr);
    if (e != 0) {
        transport_errno = e;
        return TE_THREAD;
    }
    transport.running = true;
    return TE_GOOD;
}

void transport_stop() {
    if (transport.running) {
        uint64_t one = 1;
        if (write(transport.stop_fd, &one, sizeof one) != sizeof one) {}
        pthread_join(transport.thread, nullptr);
        transport.running = false;
    }
    transport_close_all();
    // Texts still held by the engine go now; their handles go stale with them.
    std::lock_guard<std::mutex> hold(transport.slot_lock);
    for (TransportSlot &s : transport.slots)
        if (s.text) transport_free_slot(&s);
}

int transport_enable(int on) {
    if (!on) {
        transport_stop();
        return TE_GOOD;
    }
    if (transport.running) return TE_GOOD;
    if (!transport.notify || !transport.configure) return TE_BAD_START;
    char text[1024];
    transport.configure("TAVO\\Init", text, sizeof text);
    TransportStart start;
    if (!transport_parse_start(text, &start)) return TE_BAD_START;
    int code = transport_start(start);
    if (code) transport_close_all();
    return code;
}

int transport_send_text(const char *text, int length) {
    if (length < 0 || (uint32_t)length > TRANSPORT_FRAME_MAX) return 0;
    std::lock_guard<std::mutex> hold(transport.send_lock);
    if (transport.conn_fd < 0 || !transport.greeted.load()) return 0;
    if (transport_write_frame(transport.conn_fd, text, (size_t)length)) return 1;
    shutdown(transport.conn_fd, SHUT_RDWR);  // the thread sees the end and reports the link gone
    return 0;
}

void transport_error_text(int code, char *buffer, int size) {
    if (size <= 0) return;
    size_t room = (size_t)size;
    switch (code) {
    case TE_BAD_START:
        snprintf(buffer, room, "TAVO\\Init: \"%s\" is not role=listen or role=connect, "
                 "port=0-65535 or host=127.0.0.1, ::1 or localhost", transport_bad_item);
        break;
    case TE_SOCKET:
        snprintf(buffer, room, "the TAVO link's socket could not be opened: %s", strerror(transport_errno));
        break;
    case TE_TOKEN:
        snprintf(buffer, room, "TAVO_TOKEN must be 1 to %zu printable characters other than \" and \\",
                 TRANSPORT_TOKEN_MAX - 1);
        break;
    case TE_TOKEN_FILE:
        snprintf(buffer, room, "the TAVO link's token file could not be written: %s", strerror(transport_errno));
        break;
    case TE_THREAD:
        snprintf(buffer, room, "the TAVO link's thread could not be started: %s", strerror(transport_errno));
        break;
    default:
        snprintf(buffer, room, "TAVO link error %d", code);
    }
}

TransportTable BuiltinTransportTable = {
    nullptr, nullptr, (void *)1, transport_enable, transport_get_text, transport_release,
    transport_send_text, transport_error_text,
};

}  // namespace

TransportTable *transport_builtin_init(void *block) {
    if (!transport.running) {  // the thread reads the callbacks: they change only while it is stopped
        memcpy(&transport.notify, block, sizeof transport.notify);
        memcpy(&transport.configure, (char *)block + 8, sizeof transport.configure);
    }
    return &BuiltinTransportTable;
}

int transport_listen_port() { return transport.port; }
