// TCPSocket states and notifications: the notification window, making sockets, creating the
// object, name look-ups, the transition table, closing and failure, accepting connections and
// handing a listening socket on.
//
// Routines: tcp_startup and tcp_notify_wndproc ("Quorva_wsa_class"), the creator and destroyer
// (gui_create_tcp_socket, gui_destroy_tcp_socket, tcp_create), sockets found by a socket → index
// map beside the walk (tcp_find_by_socket), the transition table (tcp_advance), tcp_close,
// tcp_fail, tcp_detach_listener, the TCP events (tcp_signal) and their default processing.
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "app.h"
#include "err.h"
#include "gui/glue.h"
#include "gui/guiobj.h"
#include "gui/objlife.h"
#include "host/window/msgloop.h"
#include "host/window/user.h"
#include "host/system/wsa.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "partners/tcp.h"
#include "status.h"

int tcp_last_error;
// The queue of connections a listener keeps for accepting. Linux drops the connection requests
// that find the queue full, and their clients try again only after a second, then three: a
// burst of clients against a short queue waits seconds for what takes milliseconds.
const int TCP_BACKLOG = SOMAXCONN;
int64_t tcp_chunk_size = 2147483647;

static QwHwnd tcp_window;
static const char16_t TcpWindowClass[] = u"Quorva_wsa_class";
// Socket → object index beside the walk; an entry is trusted only after checking the object.
static std::unordered_map<int64_t, Word> tcp_socket_index;

// Look-up messages.
const uint32_t TCP_GOT_LOCAL_ADDR = 2048, TCP_GOT_LOCAL_PORT = 2049, TCP_GOT_REMOTE_ADDR = 2050,
               TCP_GOT_REMOTE_PORT = 2051;

static int64_t tcpstate_wndproc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    return tcp_notify_wndproc(h, msg, wp, lp);
}

void tcp_startup() {
    bitmap_socket_send = tcp_send_bytes;
    if (tcp_window && qw_is_window(tcp_window)) return;
    tcp_install_value_owner();
    uint16_t version = 0;
    if (wsa_startup(257, &version) != 0) tcp_error(EN_DOMAIN, u"WSAStartup failed.");
    if (version != 257) tcp_error(EN_DOMAIN, u"Wrong version of winsock.dll.");
    QwClassInfo c{TcpWindowClass, tcpstate_wndproc, 0, 0};
    if (!qw_class_exists(TcpWindowClass)) {
        if (!qw_register_class(&c)) tcp_error(EN_LIMIT, u"Can't create window for TCP messages.");
        ClassUnregisterList.push_back(TcpWindowClass);
    }
    tcp_window = qw_create_window(0, TcpWindowClass, u"", 0, 0, 0, 0, 0, 0, 0, 0);
    if (!tcp_window) tcp_error(EN_LIMIT, u"Can't create window for TCP messages.");
}

void tcp_shutdown() {
    if (tcp_window && qw_is_window(tcp_window)) qw_destroy_window(tcp_window);
    tcp_window = 0;
    tcp_socket_index.clear();
}

static void tcpstate_set_socket(Word index, int64_t socket) {
    if (TcpSocketRec *o = tcp_rec(index)) o->socket = socket;
    if (socket >= 0) tcp_socket_index[socket] = index;
}

static void tcpstate_close_fd(int64_t socket) {
    if (socket < 0) return;
    wsa_forget((int)socket);
    tcp_socket_index.erase(socket);
    close((int)socket);
}

static int tcpstate_register(int64_t socket, uint32_t events) {
    if (socket < 0) return -1;
    return wsa_async_select((int)socket, tcp_window, WSA_SOCKET_MESSAGE, events);
}

// A failed call: the error number kept for tcp_fail.
static void tcpstate_fail_errno(int64_t socket, const char *call) {
    tcp_last_error = errno;
    tcp_fail(socket, call);
}

// ---- Finding objects ----

int tcp_match_socket(Word index, void *socket) {
    TcpSocketRec *t = tcp_rec(index);
    return t && t->socket == *static_cast<int64_t *>(socket);
}

int tcp_match_listener(Word index, void *socket) {
    TcpSocketRec *t = tcp_rec(index);
    return t && t->listener == *static_cast<int64_t *>(socket);
}

static Word tcpstate_owner(int64_t socket) {
    if (socket < 0) return 0;
    auto it = tcp_socket_index.find(socket);
    if (it != tcp_socket_index.end()) {
        TcpSocketRec *t = tcp_rec(it->second);
        if (t && t->socket == socket) return it->second;
        tcp_socket_index.erase(it);
    }
    Word index = gui_find_object(tcp_match_socket, &socket);
    if (index) tcp_socket_index[socket] = index;
    return index;
}

Word tcp_find_by_socket(int64_t socket) {
    if (socket < 0) return 0;
    if (Word index = tcpstate_owner(socket)) return index;
    if (gui_find_object(tcp_match_listener, &socket)) return 0;
    tcpstate_close_fd(socket);
    return 0;
}

// ---- Events ----

int tcp_signal(Word index, int event, Word data, Word param) {
    LocalRoot hold;
    roots_link(&hold, data);
    int action = gui_event_action(index, event);
    int queued = action == EA_RUN || action == EA_CALLBACK || action == EA_EXPRESSION || action == EA_ASYNC;
    // The message (object, event, then the event's items) is built from Param1 and Data when
    // the callback is launched, as for every other object's events.
    if (queued) qdq_post_event(event, index, GuiEventArgs{0, {(int64_t)param, 0, 0, 0}, hold.value}, 0);
    roots_unlink(&hold);
    slot_release(&hold.value);
    return queued && action != EA_EXPRESSION;
}

// ---- Making sockets and objects ----

int64_t tcp_socket_new(uint32_t type) {
    tcp_startup();
    if (type > 1) tcp_error(EN_NONCE, u"Illegal socket type.");
    int fd = socket(AF_INET, (type ? SOCK_DGRAM : SOCK_STREAM) | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        tcpstate_fail_errno(-1, "socket");
        return -1;
    }
    if (tcpstate_register(fd, 0) != 0) {
        tcpstate_fail_errno(fd, "WSAAsyncSelect");
        return -1;
    }
    return fd;
}

static void tcpstate_release_lookups(TcpSocketRec *t) {
    for (TcpLookup &l : t->lookups) {
        if (l.task) wsa_cancel(l.task);
        free(l.name);
        wsa_buffer_release(l.buffer);
        l = TcpLookup{};
    }
}

int gui_create_tcp_socket(Word index) {
    TcpSocketRec *o = tcp_rec(index);
    if (!o) return 0;
    if (gui_recreating) return tcp_rebuild(index);
    // The staged tail moves into the object (its look-ups with it).
    *o = tcp_staging;
    tcp_staging = TcpSocketRec{};
    return tcp_create(index, gui_creating_wire);
}

void gui_destroy_tcp_socket(Word index) {
    TcpSocketRec *o = tcp_rec(index);
    if (!o) return;
    int64_t listener = o->listener, socket = o->socket;
    o->listener = o->socket = -1;
    tcpstate_close_fd(listener);
    tcpstate_close_fd(socket);
    tcpstate_release_lookups(o);
    tcp_free_queue(o->send_queue);
    o->send_queue = nullptr;
    tcp_free_receive(o);
}

int tcp_create(Word index, int wire) {
    TcpSocketRec *o = tcp_rec(index);
    if (!wire) {
        tcpstate_release_lookups(o);
        *o = TcpSocketRec{};
        o->socket = o->listener = -1;
        return 0;
    }
    tcp_startup();
    o = tcp_rec(index);
    o->listener = -1;
    if (!(o->given & TG_SOCKET_NUMBER)) {
        o->current_state = TS_NULL;
        o->socket = -1;
        tcp_validate_properties(o, o);
        int64_t s = tcp_socket_new(o->sock_type);
        tcpstate_set_socket(index, s);
        tcp_rec(index)->current_state = TS_OPEN;
        tcp_start_lookups(index);
        tcp_advance(index);
        return 1;
    }
    TcpSocketRec c;
    tcp_detach_listener(&c, o->socket);
    if (c.listener < 0) tcp_error(EN_DOMAIN, u"No Connected TCPSocket for this Listener.");
    o = tcp_rec(index);
    tcpstate_set_socket(index, c.listener);
    if (tcpstate_register(c.listener, FD_ALL_EVENTS) != 0) {
        tcpstate_fail_errno(c.listener, "WSAAsyncSelect");
        return 1;
    }
    o = tcp_rec(index);
    o->style = c.style;
    o->encoding = c.encoding;
    o->local_addr = c.local_addr;
    o->local_port = c.local_port;
    o->target_state = TS_SERVER;
    o->current_state = TS_LISTENING;
    return 1;
}

void tcp_forget_handles(TcpSocketRec *o) {
    o->socket = o->listener = -1;
    for (TcpLookup &l : o->lookups) l = TcpLookup{};
    o->send_queue = nullptr;
    o->apl_receive = nullptr;
    memset(o->utf8_pending, 0, sizeof o->utf8_pending);
}

// ---- Look-ups ----

struct TcpLookupRow {
    int slot;
    uint32_t name_bit, value_bit, message;
    bool host;
};
// In the order they start.
static const TcpLookupRow TcpLookupTable[] = {
    {TL_LOCAL_ADDR, TG_LOCAL_ADDR_NAME, TG_LOCAL_ADDR, TCP_GOT_LOCAL_ADDR, true},
    {TL_REMOTE_ADDR, TG_REMOTE_ADDR_NAME, TG_REMOTE_ADDR, TCP_GOT_REMOTE_ADDR, true},
    {TL_LOCAL_PORT, TG_LOCAL_PORT_NAME, TG_LOCAL_PORT, TCP_GOT_LOCAL_PORT, false},
    {TL_REMOTE_PORT, TG_REMOTE_PORT_NAME, TG_REMOTE_PORT, TCP_GOT_REMOTE_PORT, false},
};

void tcp_start_lookups(Word index) {
    for (const TcpLookupRow &row : TcpLookupTable) {
        TcpSocketRec *o = tcp_rec(index);
        if (!o) return;
        TcpLookup &l = o->lookups[row.slot];
        if (!(o->given & row.name_bit) || (o->given & row.value_bit) || !l.name) continue;
        l.task = row.host ? wsa_async_get_host(tcp_window, row.message, l.name, l.buffer)
                          : wsa_async_get_serv(tcp_window, row.message, l.name,
                                               o->sock_type == TT_UDP ? "udp" : "tcp", l.buffer);
        if (!l.task) {
            tcpstate_fail_errno(o->socket, row.host ? "WSAAsyncGetHostByName" : "WSAAsyncGetServByName");
            return;
        }
    }
}

static bool tcpstate_pending(const TcpSocketRec *o, int a, int b) {
    return o->lookups[a].task || o->lookups[b].task;
}

struct TcpTaskFind {
    uint64_t task;
    int slot;
};
static int tcpstate_match_task(Word index, void *ctx) {
    TcpSocketRec *t = tcp_rec(index);
    TcpTaskFind *f = static_cast<TcpTaskFind *>(ctx);
    if (!t) return 0;
    for (int i = 0; i < TL_COUNT; i++)
        if (t->lookups[i].task == f->task) {
            f->slot = i;
            return 1;
        }
    return 0;
}

static void tcpstate_lookup_done(uint32_t msg, uint64_t task, int error) {
    if (!wsa_task_done(task)) return;  // cancelled: the answer is dropped
    TcpTaskFind f{task, -1};
    Word index = gui_find_object(tcpstate_match_task, &f);
    if (!index) {
        status_error(u"Name resolution message with no object.");
        return;
    }
    TcpSocketRec *o = tcp_rec(index);
    if (error) {
        o->lookups[f.slot].task = 0;
        tcp_last_error = error;
        tcp_fail(o->socket, "RESOLVE");
        return;
    }
    const TcpLookupRow *row = nullptr;
    for (const TcpLookupRow &r : TcpLookupTable)
        if (r.message == msg) row = &r;
    const uint8_t *answer = o->lookups[row->slot].buffer;
    if (row->host) {
        uint32_t addr;
        memcpy(&addr, answer, 4);
        if (msg == TCP_GOT_LOCAL_ADDR) o->local_addr = addr;
        else {
            o->remote_addr = addr;
            for (TcpSendNode *n = o->send_queue; n; n = n->next) n->addr = addr;
        }
    } else {
        uint16_t port;
        memcpy(&port, answer, 2);
        if (msg == TCP_GOT_LOCAL_PORT) o->local_port = port;
        else {
            o->remote_port = port;
            for (TcpSendNode *n = o->send_queue; n; n = n->next) n->port = port;
        }
    }
    o->given |= row->value_bit;
    o->lookups[row->slot].task = 0;
    tcp_signal(index, row->host ? TE_GOT_ADDR : TE_GOT_PORT, 0, 0);
    tcp_advance(index);
}

// ---- Closing and failure ----

void tcp_close(Word index) {
    TcpSocketRec *o = tcp_rec(index);
    if (!o) tcp_error(EN_DOMAIN, u"No object for socket.");
    int64_t socket = o->socket;
    o->socket = -1;
    o->current_state = o->target_state = TS_CLOSED;
    tcpstate_close_fd(socket);
    if (!tcp_signal(index, TE_CLOSE, 0, 0)) gui_delete_object(index, 1);
}

void tcp_fail(int64_t socket, const char *call) {
    int error = tcp_last_error;
    Word index = socket >= 0 ? tcpstate_owner(socket) : 0;
    tcpstate_close_fd(socket);
    if (!index) {
        TcpSocketRec scratch;
        if (socket >= 0) tcp_detach_listener(&scratch, socket);
        return;
    }
    TcpSocketRec *o = tcp_rec(index);
    o->target_state = o->current_state = TS_CLOSED;
    o->socket = -1;
    Word name = ws_word(pk_vector_from_str8(call));
    if (!tcp_signal(index, TE_ERROR, name, (Word)error)) gui_delete_object(index, 1);
}

void tcp_detach_listener(TcpSocketRec *r, int64_t listener) {
    Word index = gui_find_object(tcp_match_listener, &listener);
    if (!index) {
        r->listener = -1;
        return;
    }
    TcpSocketRec *o = tcp_rec(index);
    *r = *o;
    o->listener = -1;
    if (o->current_state == TS_PARTNER_HAS_CLOSED) o->target_state = TS_CLOSED;
    if (o->current_state == TS_CLOSED) {
        gui_delete_object(index, 1);
        return;
    }
    if (o->target_state == TS_I_HAVE_CLOSED || o->target_state == TS_CLOSED) tcp_advance(index);
}

// ---- The transition table ----

typedef int (*TcpTransitionFn)(Word index);

static int tcpstate_wait(Word) { return 0; }
static int tcpstate_illegal(Word) { tcp_error(EN_DOMAIN, u"TCPSocket - illegal change of state."); }
static int tcpstate_unimplemented(Word) { tcp_error(EN_NONCE, u"TCPSocket - unimplemented change of state."); }

// Binds the socket to the tail's local address and port: 0, or the errno. The port the system
// chose for port 0 becomes the tail's, so that a saved workspace rebuilds the listener there.
static int tcpstate_bind_socket(TcpSocketRec *o) {
    // A listener takes its port again at once after one closed or a process holding it died
    // (connections of the old one may linger); a live listener's port stays refused.
    if (o->sock_type == TT_STREAM && (o->target_state == TS_LISTENING || o->target_state == TS_SERVER)) {
        int on = 1;
        setsockopt((int)o->socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    }
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = o->local_addr;
    a.sin_port = o->local_port;
    if (bind((int)o->socket, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) return errno;
    socklen_t n = sizeof a;
    if (!o->local_port && getsockname((int)o->socket, reinterpret_cast<sockaddr *>(&a), &n) == 0)
        o->local_port = a.sin_port;
    o->current_state = TS_BOUND;
    return 0;
}

static int tcpstate_bind(Word index) {
    TcpSocketRec *o = tcp_rec(index);
    if (tcpstate_pending(o, TL_LOCAL_ADDR, TL_LOCAL_PORT)) return 0;
    if (tcpstate_register(o->socket, FD_ALL_EVENTS) != 0) {
        tcpstate_fail_errno(o->socket, "WSAAsyncSelect");
        return 0;
    }
    if (int e = tcpstate_bind_socket(o)) {
        tcp_last_error = e;
        tcp_fail(o->socket, "bind");
        return 0;
    }
    return 1;
}

static int tcpstate_listen(Word index) {
    TcpSocketRec *o = tcp_rec(index);
    if (tcpstate_register(o->socket, FD_ALL_EVENTS) != 0) {
        tcpstate_fail_errno(o->socket, "WSAAsyncSelect");
        return 0;
    }
    if (wsa_listen((int)o->socket, TCP_BACKLOG) != 0) err_raise(EN_LIMIT, 0, ((uint64_t)errno << 32) | 1, "tcpip", 0);
    o->current_state = TS_LISTENING;
    int listening = 0;
    socklen_t n = sizeof listening;
    if (getsockopt((int)o->socket, SOL_SOCKET, SO_ACCEPTCONN, &listening, &n) != 0) {
        if (errno == EOPNOTSUPP) return 1;
        tcpstate_fail_errno(o->socket, "not listening");
    } else if (!listening) {
        tcp_last_error = 0;
        tcp_fail(o->socket, "not listening");
    }
    return 1;
}

static void tcpstate_connected(Word index) {
    TcpSocketRec *o = tcp_rec(index);
    if (!o) return;
    sockaddr_in a{};
    socklen_t n = sizeof a;
    if (getsockname((int)o->socket, reinterpret_cast<sockaddr *>(&a), &n) != 0) a = sockaddr_in{};
    o->local_addr = a.sin_addr.s_addr;
    o->local_port = a.sin_port;
    o->current_state = TS_CONNECTED;
    tcp_signal(index, TE_CONNECT, 0, 0);
}

static int tcpstate_connect(Word index) {
    TcpSocketRec *o = tcp_rec(index);
    if (tcpstate_pending(o, TL_REMOTE_ADDR, TL_REMOTE_PORT)) return 0;
    if (tcpstate_register(o->socket, FD_ALL_EVENTS) != 0) {
        tcpstate_fail_errno(o->socket, "WSAAsyncSelect");
        return 0;
    }
    if (wsa_connect((int)o->socket, o->remote_addr, o->remote_port) != 0) {
        if (errno != EAGAIN && errno != EINPROGRESS) tcpstate_fail_errno(o->socket, "connect");
        return 0;
    }
    tcpstate_connected(index);
    return tcp_rec(index) != nullptr;
}

static bool tcpstate_looking(const TcpSocketRec *o) {
    for (const TcpLookup &l : o->lookups)
        if (l.task) return true;
    return false;
}

static int tcpstate_close_when_idle(Word index) {
    TcpSocketRec *o = tcp_rec(index);
    if (!o->send_queue && !tcpstate_looking(o)) tcp_close(index);
    return 0;
}

static int tcpstate_shut_down(Word index) {
    TcpSocketRec *o = tcp_rec(index);
    if (o->send_queue || o->listener >= 0 || tcpstate_looking(o)) return 0;
    if (shutdown((int)o->socket, SHUT_WR) != 0) return tcpstate_close_when_idle(index);
    o->current_state = TS_I_HAVE_CLOSED;
    return 1;
}

static int tcpstate_drain_then_close(Word index) {
    TcpSocketRec *o = tcp_rec(index);
    int waiting = 0;
    if (ioctl((int)o->socket, FIONREAD, &waiting) == 0 && waiting > 0) return 0;
    if (tcp_frame_pending(o)) {
        // The partner closed inside an APL frame: the part that came is dropped, and the
        // connection ends as a failure, not as a close, so that the loss is seen.
        tcp_free_receive(o);
        tcp_last_error = ECONNRESET;
        tcp_fail(o->socket, "recvfrom()");
        return 0;
    }
    tcp_close(index);
    return 0;
}

#define W tcpstate_wait
#define X tcpstate_illegal
#define U tcpstate_unimplemented
#define B tcpstate_bind
#define L tcpstate_listen
#define C tcpstate_connect
#define I tcpstate_close_when_idle
#define S tcpstate_shut_down
#define D tcpstate_drain_then_close
// [current][target]; cells with the target at or below the current state are never called.
static const TcpTransitionFn TcpTransitionTable[TS_COUNT][TS_COUNT] = {
    /* Null */ {W, U, U, U, U, U, U, U, U, U},
    /* Open */ {W, W, B, B, B, C, X, I, X, I},
    /* Bound */ {W, W, W, L, L, X, X, I, X, I},
    /* Listening */ {W, W, W, W, W, X, X, I, X, I},
    /* Server */ {W, W, W, W, W, X, X, X, X, X},
    /* Client */ {W, W, W, W, W, W, X, X, X, X},
    /* Connected */ {W, W, W, W, W, W, W, S, U, S},
    /* IHaveClosed */ {W, W, W, W, W, W, W, W, X, I},
    /* PartnerHasClosed */ {W, W, W, W, W, W, W, W, W, D},
    /* Closed */ {W, W, W, W, W, W, W, W, W, W},
};
#undef W
#undef X
#undef U
#undef B
#undef L
#undef C
#undef I
#undef S
#undef D

int tcp_advance(Word index) {
    for (;;) {
        TcpSocketRec *o = tcp_rec(index);
        if (!o) return 0;
        int32_t current = o->current_state, target = o->target_state;
        if (current >= target || current < 0 || target >= TS_COUNT) return 1;
        if (!TcpTransitionTable[current][target](index)) return tcp_rec(index) != nullptr;
    }
}

// ---- Re-creating after a load ----

int tcp_rebuild(Word index) {
    TcpSocketRec *o = tcp_rec(index);
    tcp_forget_handles(o);
    if (o->current_state == TS_CLOSED) return 1;
    int32_t target = o->target_state;
    bool local = o->current_state <= TS_LISTENING && target != TS_CLIENT && target <= TS_SERVER;
    // A name still being looked up when the workspace was saved went with that process.
    const uint32_t names = TG_LOCAL_ADDR_NAME | TG_LOCAL_PORT_NAME | TG_REMOTE_ADDR_NAME | TG_REMOTE_PORT_NAME;
    uint32_t unresolved = (o->given & names) >> 2 & ~o->given;  // each name bit is 4 times its value's
    if (!local || unresolved || o->current_state < TS_OPEN) return 0;
    tcp_startup();
    int64_t s = tcp_socket_new(o->sock_type);
    if (s < 0) return 0;
    tcpstate_set_socket(index, s);
    o = tcp_rec(index);
    o->current_state = TS_OPEN;
    if (target == TS_OPEN) return 1;
    // Bind and listen here rather than through the transition table: a failure is a
    // re-creation that did not succeed, reported with the load's others, not a TCPError.
    bool ok = tcpstate_register(s, FD_ALL_EVENTS) == 0 && tcpstate_bind_socket(o) == 0;
    if (ok && target >= TS_LISTENING) {
        ok = wsa_listen((int)s, TCP_BACKLOG) == 0;
        if (ok) o->current_state = TS_LISTENING;
    }
    if (!ok) {
        o->socket = -1;
        o->current_state = TS_NULL;
        tcpstate_close_fd(s);
        return 0;
    }
    return 1;
}

// ---- Notifications ----

static void tcpstate_accept(int64_t listener) {
    Word index = tcp_find_by_socket(listener);
    if (!index) return;
    if (tcpstate_register(listener, 0) != 0) {
        tcpstate_fail_errno(listener, "WSAAsyncSelect");
        return;
    }
    sockaddr_in peer{};
    socklen_t n = sizeof peer;
    int fd = accept4((int)listener, reinterpret_cast<sockaddr *>(&peer), &n, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
        int e = errno;
        if (tcpstate_register(listener, FD_ALL_EVENTS) != 0) tcpstate_fail_errno(listener, "WSAAsyncSelect");
        if (e == EINTR || e == EAGAIN || e == ECONNABORTED) return;
        char16_t line[81];
        char text[81];
        snprintf(text, sizeof text, "accept() unexpected error: %d, socket handle: %d", e, (int)listener);
        size_t k = 0;
        for (; text[k]; k++) line[k] = (char16_t)(unsigned char)text[k];
        line[k] = 0;
        status_output(line, STATUS_WARNING);
        return;
    }
    int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    TcpSocketRec *o = tcp_rec(index);
    tcp_socket_index.erase(listener);
    o->listener = listener;
    o->current_state = TS_CONNECTED;
    tcpstate_set_socket(index, fd);
    sockaddr_in a{};
    n = sizeof a;
    if (getpeername(fd, reinterpret_cast<sockaddr *>(&a), &n) != 0) {
        status_error(u"Can't get peer name.");
        a = sockaddr_in{};
    }
    o = tcp_rec(index);
    o->remote_addr = a.sin_addr.s_addr;
    o->remote_port = a.sin_port;
    if (tcpstate_register(fd, FD_ALL_EVENTS) != 0) {
        tcpstate_fail_errno(fd, "WSAAsyncSelect");
        return;
    }
    if (!tcp_signal(index, TE_ACCEPT, 0, (Word)listener)) {
        if (TcpSocketRec *t = tcp_rec(index)) t->listener = -1;
        tcpstate_close_fd(listener);
    }
}

static void tcpstate_partner_closed(int64_t socket) {
    Word index = tcp_find_by_socket(socket);
    if (!index) return;
    TcpSocketRec *o = tcp_rec(index);
    switch (o->current_state) {
    case TS_LISTENING:
    case TS_CLOSED: return;
    case TS_I_HAVE_CLOSED: tcp_close(index); return;
    }
    o->current_state = TS_PARTNER_HAS_CLOSED;
    if (o->utf8_pending[0]) {
        o->utf8_pending[0] = 0;
        tcp_recv_translation_error(index);
        o = tcp_rec(index);
        if (!o) return;
    }
    if (o->listener < 0) {
        o->target_state = TS_CLOSED;
        tcp_advance(index);
    }
}

static const char *const TcpEventNames[] = {"FD_READ", "FD_WRITE", "FD_OOB", "FD_ACCEPT", "FD_CONNECT", "FD_CLOSE"};

int64_t tcp_notify_wndproc(uint32_t hwnd, uint32_t msg, uint64_t wp, int64_t lp) {
    if (msg >= TCP_GOT_LOCAL_ADDR && msg <= TCP_GOT_REMOTE_PORT) {
        tcpstate_lookup_done(msg, wp, (int)((uint64_t)lp >> 16 & 0xFFFF));
        return 0;
    }
    if (msg != WSA_SOCKET_MESSAGE) return qw_def_window_proc(hwnd, msg, wp, lp);
    int64_t socket = (int64_t)wp;
    uint32_t event = (uint32_t)lp & 0xFFFF;
    int error = (int)((uint64_t)lp >> 16 & 0xFFFF);
    wsa_taken((int)socket, event);
    if (error) {
        const char *name = "unknown";
        for (int i = 0; i < 6; i++)
            if (event == 1u << i) name = TcpEventNames[i];
        tcp_last_error = error;
        tcp_fail(socket, name);
        return 0;
    }
    int type;
    socklen_t n = sizeof type;
    if (event != FD_CLOSE && getsockopt((int)socket, SOL_SOCKET, SO_TYPE, &type, &n) != 0) {
        tcpstate_fail_errno(socket, "getsockopt");
        return 0;
    }
    switch (event) {
    case FD_READ: tcp_receive(socket); break;
    case FD_WRITE: tcp_send_queue(socket); break;
    case FD_OOB: tcp_error(EN_NONCE, u"OOB data not supported.");
    case FD_ACCEPT: tcpstate_accept(socket); break;
    case FD_CONNECT: {
        Word index = tcp_find_by_socket(socket);
        if (index) tcpstate_connected(index);
        break;
    }
    case FD_CLOSE: tcpstate_partner_closed(socket); break;
    }
    return 0;
}

// ---- Default processing ----

Word *tcp_host_address(Word index) {
    tcp_startup();
    TcpSocketRec *o = tcp_rec(index);
    if (o && o->current_state == TS_CONNECTED && o->local_addr) return tcp_address_text(o->local_addr);
    // The address a datagram to the outside would leave from (connecting sends nothing).
    uint32_t addr = 0;
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd >= 0) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = inet_addr("100.100.100.100");
        a.sin_port = 1025;  // as the number stands, not in network order
        socklen_t n = sizeof a;
        if (connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 &&
            getsockname(fd, reinterpret_cast<sockaddr *>(&a), &n) == 0)
            addr = a.sin_addr.s_addr;
        close(fd);
    }
    char host[256] = {};
    addrinfo hints{}, *res = nullptr;
    hints.ai_family = AF_INET;
    if (!addr && gethostname(host, sizeof host - 1) == 0 && getaddrinfo(host, nullptr, &hints, &res) == 0 && res) {
        addr = reinterpret_cast<sockaddr_in *>(res->ai_addr)->sin_addr.s_addr;
        freeaddrinfo(res);
    }
    return tcp_address_text(addr);
}

Word tcp_default_action(Word index, int event, Word *message) {
    TcpSocketRec *o = tcp_rec(index);
    switch (event) {
    case TE_ERROR:
        if (!o) return 0;
        if (o->socket >= 0) {
            o->target_state = o->current_state = TS_CLOSED;
            int64_t s = o->socket;
            o->socket = -1;
            tcpstate_close_fd(s);
        }
        if (tcp_rec(index)->listener < 0) gui_delete_object(index, 1);
        return 0;
    case TE_ACCEPT:
        if (o && o->listener >= 0) {
            int64_t l = o->listener;
            TcpSocketRec scratch;
            tcp_detach_listener(&scratch, l);
            tcpstate_close_fd(l);
        }
        return 0;
    case TE_CLOSE:
        if (o) gui_delete_object(index, 1);
        return 0;
    case TE_SEND:
        if (o && message) tcp_send_method(index, message);
        return 0;
    case TE_GET_HOST_ID: return ws_word(tcp_host_address(index));
    case TE_SEND_PICTURE:
        if (o && o->style != TY_RAW) tcp_error(EN_NONCE, u"Illegal socket style.");
        if (!o || !message) return 0;
        // The encoder leaves the count of bytes sent in the result register.
        gui_tcp_send_picture(index, ws_word(message));
        Word sent = reg_ctx.regs[REG_RSLT].value;
        reg_ctx.regs[REG_RSLT] = RegSlot{0, 0, nullptr};
        return sent;
    }
    return 0;
}
