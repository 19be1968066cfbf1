// The engine's side of the link to the IDE (see link.h): the transport's table, the wake-up
// channel, urgent messages, the engine-state queue, configuration answers, starting the link
// and I-beams 3501 and 3502.
#include "remote/link.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <string>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "app.h"
#include "config.h"
#include "core/parseint.h"
#include "controls/weakrefs.h"
#include "err.h"
#include "host/window/msgloop.h"
#include "host/window/user.h"
#include "ide/ideoptions.h"
#include "interrupt.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/unicode.h"
#include "names/events.h"
#include "remote/dialogs.h"
#include "remote/dispatch.h"
#include "remote/messages.h"
#include "session/winhelp.h"
#include "startup.h"
#include "sysfns/syscmds/syscoms_internal.h"

TransportTable *remote_transport = nullptr;
std::atomic<int> remote_wake_writer{-1};
int remote_wake_reader = -1;
void (*remote_message_handler)(const char *, int64_t) = remote_dispatch;
uint32_t RemoteStartFlags = 0;
char remote_enable_error[1024];

std::atomic<bool> link_wake_posted{false};  // a 1124 message is on its way

// A queued engine-state request.
struct PendingRequest {
    PendingRequest *next;
    uint64_t handle;
};

std::atomic<PendingRequest *> link_queue_head{nullptr};  // newest first; changed under the lock

namespace {

const char *const TAVO_INIT_SOURCE = "tavo_init";
enum LinkLine : int32_t { LL_RANK = 159, LL_LENGTH = 160, LL_VALUE = 169, LL_TYPE = 172 };
const uint32_t WM_REMOTE_WAKE = 1124;  // WM_USER + 100
const int64_t WAKE_FD_READ = 1, WAKE_FD_CONNECT = 16;
const size_t START_STRING_MAX = 256;   // characters of the start-up string
const int64_t START_ARGUMENT_MAX = 255;

std::mutex link_queue_lock;

void *link_library = nullptr;          // the dlopen handle of a named transport
char16_t link_start_string[START_STRING_MAX + 1];
int link_session_enabled = 0;
uint64_t link_window = 0;
std::atomic<bool> link_stopping{false};     // the transport is being disabled

struct UrgentPrefix {
    const char *prefix;
    size_t length;
    int action;  // 0 weak interrupt, 1 strong interrupt, 2 dialog reply, 3 queue
};
#define LINK_PREFIX(s, a) {s, sizeof s - 1, a}
const UrgentPrefix UrgentPrefixTable[] = {
    LINK_PREFIX("[\"WeakInterrupt\"", 0),      LINK_PREFIX("[\"StrongInterrupt\"", 1),
    LINK_PREFIX("[\"ReplyOptionsDialog\"", 2), LINK_PREFIX("[\"ReplyTaskDialog\"", 2),
    LINK_PREFIX("[\"ReplyStringDialog\"", 2),  LINK_PREFIX("[\"GetEngineState\"", 3),
};
#undef LINK_PREFIX

void link_release(uint64_t handle) {
    if (remote_transport && remote_transport->release) remote_transport->release(handle);
}

bool link_get_text(uint64_t handle, const char **text, int *length) {
    return remote_transport && remote_transport->get_text &&
           remote_transport->get_text(handle, text, length) == 0;
}

// Receives exactly n bytes from the non-blocking reader: 1 complete, 0 nothing waiting, -1
// anything else (short, closed, an error).
int link_receive(void *into, size_t n) {
    ssize_t got = recv(remote_wake_reader, into, n, 0);
    if (got == (ssize_t)n) return 1;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
    return -1;
}

// The requests from the node on, oldest (the list's tail) first.
void link_run_queued(PendingRequest *node) {
    while (node) {
        PendingRequest *reversed = nullptr;
        for (PendingRequest *p = node; p;) {
            PendingRequest *next = p->next;
            p->next = reversed;
            reversed = p;
            p = next;
        }
        node = nullptr;
        for (PendingRequest *p = reversed; p;) {
            PendingRequest *next = p->next;
            const char *text;
            int length;
            if (link_get_text(p->handle, &text, &length)) remote_message_handler(text, length);
            link_release(p->handle);
            free(p);
            p = next;
        }
    }
}

// Writes a whole record to the pair, waiting while it is full; but a record not yet begun is
// given up when the transport is being disabled, since the interpreter thread then waits for
// the transport's thread to end and reads nothing.
bool link_write_record(int writer, const WakeRecord &r) {
    const char *p = (const char *)&r;
    size_t left = sizeof r;
    while (left) {
        ssize_t n = send(writer, p, left, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            p += n;
            left -= (size_t)n;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return false;
        if (left == sizeof r && link_stopping.load(std::memory_order_acquire)) return false;
        pollfd room = {writer, POLLOUT, 0};
        poll(&room, 1, 100);  // looks at link_stopping again at least this often
    }
    return true;
}

// 1 from a successful enable until the transport is disabled.
int link_enabled;

// Disables the transport; nothing of it runs on afterwards.
void link_disable_transport() {
    link_enabled = 0;
    link_stopping.store(true, std::memory_order_release);
    remote_transport->enable(0);
    link_stopping.store(false, std::memory_order_release);
}

int64_t link_wake_wndproc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    if (msg == WM_REMOTE_WAKE) {
        int64_t event = lp & 0xFFFF;
        if (event == WAKE_FD_READ) {
            link_wake_posted.store(false);
            remote_on_wake_read();
            return 0;
        }
        if (event == WAKE_FD_CONNECT) return 0;
    }
    return qw_def_window_proc(h, msg, wp, lp);
}

// The reader's readiness as the hidden window's message: one at a time, each reading one
// record (the watch is level-triggered, so the next wait posts again while records remain).
void link_reader_ready(int, uint32_t, void *) {
    if (!link_wake_posted.exchange(true)) qw_post((QwHwnd)remote_wake_window(), WM_REMOTE_WAKE, 0, WAKE_FD_READ);
}

bool link_name_is(const char16_t *name, const char *ascii) {
    for (; *ascii; ++name, ++ascii) {
        char16_t a = *name, b = (char16_t)(unsigned char)*ascii;
        if (a >= 'a' && a <= 'z') a = (char16_t)(a - 32);
        if (b >= 'a' && b <= 'z') b = (char16_t)(b - 32);
        if (a != b) return false;
    }
    return *name == 0;
}

int link_copy_answer(const char16_t *text, char16_t *out, int size) {
    if (size <= 0) return 0;
    int n = 0;
    if (text)
        while (n < size - 1 && text[n]) { out[n] = text[n]; ++n; }
    out[n] = 0;
    return n;
}

void link_float_result(double v) { pi_reg_set(REG_RSLT, ws_word(pk_float_scalar(v))); }

}  // namespace

// ---- The wake-up channel ----

int remote_make_wake_pair() {
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return -1;
    int flags = fcntl(pair[1], F_GETFL);
    if (flags < 0 || fcntl(pair[1], F_SETFL, flags | O_NONBLOCK) != 0) {
        int e = errno;
        close(pair[0]);
        close(pair[1]);
        errno = e;
        return -1;
    }
    remote_wake_reader = pair[1];
    remote_wake_writer.store(pair[0], std::memory_order_release);
    return 0;
}

int remote_on_message(int type, uint64_t handle) {
    if (type != WAKE_MESSAGE) return 0;
    const char *text;
    int length;
    if (!link_get_text(handle, &text, &length)) return 0;
    for (const UrgentPrefix &u : UrgentPrefixTable) {
        if ((size_t)length < u.length || memcmp(text, u.prefix, u.length) != 0) continue;
        switch (u.action) {
        case 0: interrupt_weak(); break;
        case 1:
            interrupt_strong(0);
            remote_dialog_wake();  // a dialog waiting for the IDE gives up
            break;
        case 2: remote_accept_dialog_reply(text, length); break;
        default: {
            PendingRequest *node = (PendingRequest *)malloc(sizeof(PendingRequest));
            if (!node) return 0;  // goes through the pipe instead
            node->handle = handle;
            {
                std::lock_guard<std::mutex> hold(link_queue_lock);
                node->next = link_queue_head.load(std::memory_order_relaxed);
                link_queue_head.store(node, std::memory_order_release);
            }
            remote_post_wake(WAKE_RUN_QUEUED, 0);
            return 1;
        }
        }
        link_release(handle);
        return 1;
    }
    return 0;
}

int remote_post_wake(int type, uint64_t handle) {
    int writer = remote_wake_writer.load(std::memory_order_acquire);
    if (writer < 0) return 0;
    if (type == WAKE_MESSAGE) {
        int up = LINK_DOWN;
        LinkState.compare_exchange_strong(up, LINK_UP, std::memory_order_acq_rel);
    } else if (type == WAKE_LINK_GONE) {
        LinkState.store(LINK_DOWN, std::memory_order_release);
        remote_dialog_wake();
    }
    if (remote_on_message(type, handle)) return 1;
    WakeRecord r = {WAKE_MAGIC, (uint32_t)type, handle};
    return link_write_record(writer, r) ? 1 : 0;
}

int remote_notify(int type, uint64_t handle) { return remote_post_wake(type, handle); }

int remote_read_wake(WakeRecord *r, const char **text, int *length) {
    *text = nullptr;
    *length = 0;
    int first = link_receive(&r->magic, 4);
    if (first <= 0) {
        r->handle = 0;
        return first == 0 ? WAKE_RUN_QUEUED : WAKE_LINK_GONE;
    }
    if (r->magic != WAKE_MAGIC || link_receive(&r->type, 4) != 1 || link_receive(&r->handle, 8) != 1) {
        r->handle = 0;
        return WAKE_LINK_GONE;
    }
    if (r->type == WAKE_RUN_QUEUED) return WAKE_RUN_QUEUED;
    if (!link_get_text(r->handle, text, length)) return WAKE_LINK_GONE;
    return (int)r->type;
}

void remote_on_wake_read() {
    WakeRecord r;
    const char *text;
    int length;
    int what = remote_read_wake(&r, &text, &length);
    if (what == WAKE_RUN_QUEUED) remote_drain_queue();
    else if (what == WAKE_MESSAGE) remote_message_handler(text, length);
    else if (what == WAKE_LINK_GONE) weak_ref_drop_remote();
    link_release(r.handle);
}

void remote_drain_queue() {
    if (!remote_queue_waiting()) return;  // the waiting loops' common case
    PendingRequest *list;
    {
        std::lock_guard<std::mutex> hold(link_queue_lock);
        list = link_queue_head.exchange(nullptr, std::memory_order_acq_rel);
    }
    link_run_queued(list);
}

uint64_t remote_wake_window() {
    // Our own copy of the class name: instance_class_name answers in a buffer the next caller
    // overwrites, and the window may be made again long after.
    static std::u16string class_name;
    char16_t probe[2];
    if (link_window && qw_get_class_name((QwHwnd)link_window, probe, 2) > 0) return link_window;
    if (class_name.empty()) class_name = instance_class_name(u"QuorvaTAVOSockets");
    if (!qw_class_exists(class_name.c_str())) {
        QwClassInfo info = {class_name.c_str(), link_wake_wndproc, 0, 0};
        qw_register_class(&info);
    }
    link_window = (uint64_t)qw_create_window(0, class_name.c_str(), u"", 0, 0, 0, 0, 0, 0, 0, 0);
    // A wake posted to a window that has gone went with it: the next readiness posts again
    // (else the link would wait for that message for ever).
    link_wake_posted.store(false);
    return link_window;
}

int remote_watch_wake() {
    if (remote_wake_writer.load() < 0 && remote_make_wake_pair() != 0) return -1;
    remote_wake_window();
    return qw_watch_fd(remote_wake_reader, EPOLLIN, link_reader_ready, nullptr) ? 0 : -1;
}

// ---- Configuration ----

int remote_config_answer(const char16_t *name, char16_t *out, int size) {
    if (size <= 0) return 0;
    if (link_name_is(name, "QUORVAUSERDIR")) return link_copy_answer(user_files_folder(), out, size);
    if (link_start_string[0] && link_name_is(name, "TAVO\\Init"))
        return link_copy_answer(link_start_string, out, size);
    const char16_t *v = config_value(name);
    if (v && v[0]) return link_copy_answer(v, out, size);
    if (reg_read_machine(name, out, (size_t)size) && out[0]) return link_copy_answer(out, out, size);
    return link_copy_answer(config_get(config_env_name(name)), out, size);
}

int remote_config_callback(const char *name, char *out, int size) {
    if (size <= 0) return 0;
    char16_t wide_name[256];
    utf16_from_utf8(wide_name, 256, name, strlen(name));
    char16_t *answer = (char16_t *)malloc(sizeof(char16_t) * (size_t)size);
    if (!answer) {
        out[0] = 0;
        return 0;
    }
    int n = remote_config_answer(wide_name, answer, size);
    utf8_from_utf16(out, (size_t)size, answer, (size_t)n);
    free(answer);
    return (int)strlen(out);
}

static int spawned_looked = 0, spawned_answer = 0;

void remote_spawned_forget() { spawned_looked = 0; }

int remote_spawned_setting() {
    if (!spawned_looked) {
        const char16_t *v = config_get(u"TAVO_SPAWNED");
        spawned_answer = v && v[0] == u'1';
        spawned_looked = 1;
        remote_spawned = spawned_answer;
    }
    return spawned_answer;
}

// ---- Starting ----

int remote_init_wanted() {
    char16_t answer[8];
    if (remote_config_answer(u"TAVO\\Init", answer, 8) > 0) {
        // Under the IDE: a single trace window, and the bit of value 4 of Threads\Flags off.
        ide_options.thread_flags &= ~4;
        ide_options.single_trace = 1;
        link_session_enabled = 1;
        return 1;
    }
    return link_session_enabled > 0;
}

int remote_load_transport() {
    TavoInitFn init = transport_builtin_init;
    const char *file = config_get_narrow("QUORVA_TAVOLIB");
    if (file && file[0]) {
        link_library = dlopen(file, RTLD_NOW | RTLD_LOCAL);
        init = link_library ? (TavoInitFn)dlsym(link_library, "Tavo2Init") : nullptr;
    }
    TransportTable *table = nullptr;
    if (init) {
        alignas(8) unsigned char block[TRANSPORT_INIT_BLOCK_SIZE] = {};
        RemoteNotifyFn notify = remote_notify;
        RemoteConfigFn configure = remote_config_callback;
        memcpy(block, &notify, 8);
        memcpy(block + 8, &configure, 8);
        table = init(block);
    }
    if (!table || !table->present) {
        remote_unload_transport();
        return 0;
    }
    remote_transport = table;
    transport_send = table->send;
    return 1;
}

void remote_unload_transport() {
    // The transport stops before its table is forgotten: nothing of it runs on afterwards.
    if (remote_transport && remote_transport->enable) link_disable_transport();
    remote_transport = nullptr;
    transport_send = nullptr;
    if (link_library) dlclose(link_library);
    link_library = nullptr;
}

int remote_start() {
    if (LinkState.load(std::memory_order_acquire) != LINK_DOWN) return 1;
    if (!remote_init_wanted()) return 0;
    if (!remote_load_transport()) {
        RemoteStartFlags |= REMOTE_NOT_LOADED;
        return 0;
    }
    remote_watch_wake();
    int code = remote_transport->enable(1);
    link_enabled = code == 0;
    if (code != 0) {
        remote_enable_error[0] = 0;
        if (remote_transport->error_text)
            remote_transport->error_text(code, remote_enable_error, sizeof remote_enable_error);
        RemoteStartFlags |= REMOTE_ENABLE_FAILED;
    }
    return remote_wake_writer.load() >= 0;
}

void remote_lifecycle(int event) {
    if (event == EVT_STARTUP && !(app_bound_flags & 8)) {
        uint32_t before = RemoteStartFlags;
        RemoteStartFlags = 0;
        remote_start();
        startup_failure_word |= RemoteStartFlags;
        RemoteStartFlags |= before;
    } else if (event == EVT_ENDING && remote_transport && remote_transport->enable) {
        link_disable_transport();
    }
}

// ---- I-beams ----

int remote_link_up() { return LinkState.load(std::memory_order_acquire) != LINK_DOWN; }

int remote_session_wanted() { return link_session_enabled > 0; }

int remote_transport_enabled() { return remote_transport && link_enabled; }

void remote_link_ibeam() { pi_reg_set(REG_RSLT, ws_word(pk_int_scalar(remote_link_up()))); }

void remote_init_ibeam() {
    Word v = Rarg();
    const Word *p = ws_is_block(v) ? ws_ptr(v) : nullptr;
    if (!p || ws_kind(p) != BK_SIMPLE) err_raise(EN_DOMAIN, 0, 0, TAVO_INIT_SOURCE, LL_TYPE);
    int type = ws_elem_type(p);
    if (ws_is_char_type(type)) {
        if (ws_rank(p) > 1) err_raise(EN_RANK, 0, 0, TAVO_INIT_SOURCE, LL_RANK);
        if (ws_array_count(p) > START_ARGUMENT_MAX) err_raise(EN_DOMAIN, 0, 0, TAVO_INIT_SOURCE, LL_VALUE);
        if (remote_transport) return link_float_result(-2);
        Word n = ws_array_count(p);
        for (Word i = 0; i < n; ++i) {
            uint32_t c = char_at(p, i);
            link_start_string[i] = c > 0xFFFF ? u'\xFFFD' : (char16_t)c;
        }
        link_start_string[n] = 0;
        return link_float_result(0);
    }
    int32_t what = 1;
    if (ws_array_count(p) != 0) {
        double x = pk_item_as_double(p, 0, 2);
        if (ws_array_count(p) != 1 || !(x == -1 || x == 0 || x == 1))
            err_raise(EN_DOMAIN, 0, 0, TAVO_INIT_SOURCE, LL_VALUE);
        what = (int32_t)x;
    }
    if (what == -1) {
        if (remote_transport) return link_float_result(-2);
        link_start_string[0] = 0;
        return link_float_result(0);
    }
    if (what == 0) {
        remote_unload_transport();
        LinkState.store(LINK_DOWN, std::memory_order_release);
        return link_float_result(0);
    }
    if (remote_transport) return link_float_result(-1);
    RemoteStartFlags = 0;
    remote_start();
    link_float_result(RemoteStartFlags);
}
