// The task-swap block over a memfd and posted messages over socket pairs.
//
// Plan: every exchange alternates through the block. The writer fills it and puts the reader in
// turn; the reader drains it, restores the empty header when it took exactly what was there,
// and wakes the writer when it needs more. Messages only wake: after every wait the routines
// look at the block again, so a wake-up that finds nothing changed is handled by the loops.
// Two sound additions to the turn rules: a reader woken by a partner that has nothing to write
// answers a short read instead of waking it again for ever, and a partner whose socket closes
// while it is waited for is lost (ts_lost_error) instead of hanging the interpreter.
#include "host/system/taskswap.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "apchan.h"
#include "config.h"
#include "err.h"
#include "host/system/process.h"

static const char TASKSWAP_SOURCE[] = "taskswap";
const char TS_ENV_NAME[] = "Quorva_task_swap_env";
enum TaskSwapLine { TS_LINE_LOST = 120, TS_LINE_SOCKETS = 171,
                    TS_LINE_SPAWN = 180, TS_LINE_TIMEOUT = 214, TS_LINE_IDLE = 216 };

TaskSwapBlock *ts_block;
int64_t ts_own_window;
uint32_t ts_lost_error = EN_DOMAIN;

// A partner: the interpreter's processors, or (in a processor) the interpreter alone.
struct TsPartner {
    int64_t window;
    int sock;
    pid_t pid;  // 0 in a processor
};
const int TS_PARTNERS_MAX = 64;
static TsPartner partners[TS_PARTNERS_MAX];
static int partner_count;
static bool is_processor;

static volatile int turn_switch;  // set when this process is woken
static int64_t handed_error;       // an error handed over with 1281
static int64_t waiting_on;         // the window woken last, whose loss ends a wait
static int block_fd = -1;

struct TsRecord {
    int64_t message, wparam, lparam;
};

static uint64_t view() { return reinterpret_cast<uint64_t>(ts_block); }

static void empty_header() {
    TaskSwapBlock *b = ts_block;
    b->base = view();
    b->end = view() + TS_BLOCK_BYTES;
    b->write = b->read = view() + TS_HEADER_BYTES;
    b->turn = b->writer = 0;
}

void apchan_rebase() {
    TaskSwapBlock *b = ts_block;
    if (b->base == view()) return;
    uint64_t diff = view() - b->base;
    b->end += diff;
    b->write += diff;
    b->read += diff;
    b->base = view();
}

void ts_block_init() {
    if (ts_block) return;
    block_fd = memfd_create("quorva-taskswap", MFD_CLOEXEC);
    if (block_fd < 0 || ftruncate(block_fd, TS_BLOCK_BYTES) != 0) sys_error(908);
    void *p = mmap(nullptr, TS_BLOCK_BYTES, PROT_READ | PROT_WRITE, MAP_SHARED, block_fd, 0);
    if (p == MAP_FAILED) sys_error(918);
    ts_block = static_cast<TaskSwapBlock *>(p);
    task_swap_register();
    empty_header();
    ts_hooks_install();
}

void task_swap_register() { ts_own_window = 512 + (int64_t)getpid(); }

bool ts_block_sound() {
    TaskSwapBlock *b = ts_block;
    uint64_t v = view();
    return b->base == v && b->end == v + TS_BLOCK_BYTES && v + TS_HEADER_BYTES <= b->read &&
           b->read <= b->write && b->write <= b->end;
}

char **ts_child_env(const char *value) {
    size_t n = 0, name = strlen(TS_ENV_NAME);
    while (environ[n]) n++;
    char **env = static_cast<char **>(calloc(n + 2, sizeof(char *)));
    if (!env) return nullptr;
    size_t k = 0;
    for (size_t i = 0; i < n; i++) {
        if (strncmp(environ[i], TS_ENV_NAME, name) == 0 && environ[i][name] == '=') continue;
        if (!(env[k++] = strdup(environ[i]))) {
            ts_env_free(env);
            return nullptr;
        }
    }
    size_t size = name + 1 + strlen(value) + 1;
    if (!(env[k] = static_cast<char *>(malloc(size)))) {
        ts_env_free(env);
        return nullptr;
    }
    snprintf(env[k], size, "%s=%s", TS_ENV_NAME, value);
    return env;
}

void ts_env_free(char **env) {
    for (char **e = env; *e; e++) free(*e);
    free(env);
}

static TsPartner *partner_of(int64_t window) {
    for (int i = 0; i < partner_count; i++)
        if (partners[i].window == window) return &partners[i];
    return nullptr;
}

// Forgets a partner: its socket closed, its process waited for (by a thread when it still runs).
static void partner_drop(TsPartner *p) {
    close(p->sock);
    if (p->pid > 0) {
        int status;
        if (waitpid(p->pid, &status, WNOHANG) == 0) proc_reap_detached(p->pid);
    }
    *p = partners[--partner_count];
}

bool ap_alive(int64_t window) { return partner_of(window) != nullptr; }

static void dispatch(const TsRecord &r) {
    switch (r.message) {
    case TS_WAKE:
        turn_switch = 1;
        break;
    case TS_HANDOVER:
        if (r.lparam == -1 && is_processor) exit(0);  // the interpreter ends this processor
        handed_error = r.lparam == -1 ? 0 : r.lparam;
        turn_switch = 1;
        break;
    default:  // 1282 is handled where it is posted; 1283 does nothing
        break;
    }
}

bool ts_post(int64_t window, int64_t message, int64_t wparam, int64_t lparam) {
    TsRecord r = {message, wparam, lparam};
    if (window == ts_own_window) {
        dispatch(r);
        return true;
    }
    TsPartner *p = partner_of(window);
    if (!p) return false;
    ssize_t n;
    while ((n = send(p->sock, &r, sizeof r, MSG_NOSIGNAL)) < 0 && errno == EINTR) {}
    return n == (ssize_t)sizeof r;
}

// Serves the partners' sockets until the turn switch is set. Answers 1, 0 after timeout_ms (-1:
// none), or -1 when the partner waited for went away (it is dropped).
static int ts_pump(int timeout_ms) {
    struct timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    while (!turn_switch) {
        pollfd fds[TS_PARTNERS_MAX];
        for (int i = 0; i < partner_count; i++) fds[i] = {partners[i].sock, POLLIN, 0};
        int wait = timeout_ms;
        if (timeout_ms >= 0) {
            struct timespec now;
            clock_gettime(CLOCK_MONOTONIC, &now);
            int64_t gone = (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
            if (gone >= timeout_ms) return 0;
            wait = (int)(timeout_ms - gone);
        }
        int k = poll(fds, (nfds_t)partner_count, wait);
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) {
            if (k == 0) return 0;
            sys_error(913);
        }
        for (int i = partner_count - 1; i >= 0; i--) {
            if (!fds[i].revents) continue;
            TsRecord r;
            ssize_t n = recv(fds[i].fd, &r, sizeof r, MSG_DONTWAIT);
            // A processor's last wake-up says it ends: it is lost as if its socket had closed.
            bool ending = n == (ssize_t)sizeof r && r.message == TS_WAKE && r.lparam == TS_WAKE_ENDING;
            if (n == (ssize_t)sizeof r && !(ending && !is_processor)) {
                dispatch(r);
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
            // Closed: the partner has ended.
            if (is_processor) exit(0);
            int64_t window = partners[i].window;
            partner_drop(&partners[i]);
            if (window == waiting_on) return -1;
        }
    }
    return 1;
}

[[noreturn]] static void lost() {
    if (ts_lost_error == EN_DOMAIN) fputs("Communication with AP lost\n", stderr);
    err_raise(ts_lost_error, 0, 0, TASKSWAP_SOURCE, TS_LINE_LOST);
}

void ap_post_wait(int64_t window) {
    turn_switch = 0;
    waiting_on = window;
    if (!ts_post(window, TS_WAKE, ts_own_window, 0)) {
        if (is_processor) exit(0);
        lost();
    }
    if (ts_pump(-1) < 0) lost();
    if (handed_error && !is_processor) {
        int64_t e = handed_error;
        handed_error = 0;
        err_raise((uint32_t)e, 0, 0, TASKSWAP_SOURCE, TS_LINE_LOST);
    }
    handed_error = 0;
}

// Wakes whoever is in turn until the block is free or the turn is the own window.
static void wait_for_free() {
    TaskSwapBlock *b = ts_block;
    while (b->turn != 0 && b->turn != ts_own_window) ap_post_wait(b->turn);
}

void ap_end_conversation(int64_t window, int64_t code) {
    TaskSwapBlock *b = ts_block;
    int64_t own = ts_own_window;
    bool between = (b->turn == own && b->writer == window) || (b->turn == window && b->writer == own);
    if (!between && code != -1) wait_for_free();
    empty_header();
    if (!ts_post(window, TS_HANDOVER, own, code) && code != -1) lost();
}

void ap_close(int64_t window) {
    TsPartner *p = partner_of(window);
    if (!p) return;
    if (ts_block) ap_end_conversation(window, -1);
    p = partner_of(window);
    pid_t pid = p->pid;
    close(p->sock);
    *p = partners[--partner_count];
    // Two seconds to end on its own, then SIGTERM; either way its exit is waited for.
    for (int i = 0; i < 200; i++) {
        int status;
        pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid || (r < 0 && errno != EINTR)) return;
        usleep(10000);
    }
    kill(pid, SIGTERM);
    proc_wait(pid);
}

// DEBUGAP set (to anything not empty): the first wake-up is waited for however long it takes.
static bool debug_ap() {
    const char16_t *v = config_get(u"DEBUGAP");
    return v && *v;
}

int64_t ap_start(const char *path, char *const argv[]) {
    ts_block_init();
    if (partner_count == TS_PARTNERS_MAX) err_raise(EN_LIMIT, 3, 0, "ap", 399);
    // The variable goes into the child's environment only: ours stays as it was.
    char value[40];
    snprintf(value, sizeof value, "%016llx %016llx", (unsigned long long)getpid(),
             (unsigned long long)TS_BLOCK_FD);
    char **env = ts_child_env(value);
    if (!env) sys_error(919);
    wait_for_free();
    TaskSwapBlock *b = ts_block;
    b->turn = ts_own_window;
    turn_switch = 0;
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sv) != 0) {
        b->turn = 0;
        ts_env_free(env);
        err_raise(EN_DOMAIN, 0, (uint64_t)errno << 32 | 1, TASKSWAP_SOURCE, TS_LINE_SOCKETS);
    }
    ProcFds fds = proc_fds_none();
    fds.child[0] = 0;
    fds.child[1] = 1;
    fds.child[2] = 2;
    fds.child[TS_SOCKET_FD] = sv[1];
    fds.child[TS_BLOCK_FD] = block_fd;
    pid_t pid;
    int err = proc_spawn(path, argv, fds, &pid, env);
    ts_env_free(env);
    close(sv[1]);
    if (err) {
        close(sv[0]);
        b->turn = 0;
        err_raise(EN_DOMAIN, 0, (uint64_t)err << 32 | 1, TASKSWAP_SOURCE, TS_LINE_SPAWN);
    }
    int64_t window = 512 + (int64_t)pid;
    partners[partner_count++] = {window, sv[0], pid};
    waiting_on = window;
    int woke = ts_pump(debug_ap() ? -1 : TS_START_MS);
    int64_t result = b->turn;
    b->turn = 0;
    if (woke <= 0 || result != window) {
        if (woke >= 0) ap_close(window);
        err_raise(woke == 0 ? EN_TIMEOUT : EN_DOMAIN, 0, 0, TASKSWAP_SOURCE,
                  woke == 0 ? TS_LINE_TIMEOUT : TS_LINE_IDLE);
    }
    if (result <= 512) sys_error(912);
    return result;
}

// ---- Channels ----

// The block with its pointers adjusted; null with EBADF while there is none.
static TaskSwapBlock *block_adjusted() {
    if (!ts_block) {
        errno = EBADF;
        return nullptr;
    }
    apchan_rebase();
    if (!ts_block_sound()) lost();
    return ts_block;
}

// The rebase of the channel routines: a partner outside our control may have written anything.
static void rebase_checked() {
    apchan_rebase();
    if (!ts_block_sound()) lost();
}

// The read and write positions after the rebase, each read once and checked again: the partner
// can change the shared header at any moment, so what is copied goes by these copies only.
struct TsSpan {
    uint64_t read, write;
};
static TsSpan span_checked() {
    rebase_checked();
    TaskSwapBlock *b = ts_block;
    TsSpan s{__atomic_load_n(&b->read, __ATOMIC_ACQUIRE), __atomic_load_n(&b->write, __ATOMIC_ACQUIRE)};
    if (!(view() + TS_HEADER_BYTES <= s.read && s.read <= s.write && s.write <= view() + TS_BLOCK_BYTES)) lost();
    return s;
}

int64_t ts_chan_read(int d, void *buffer, size_t n) {
    if (n == 0) return 0;
    TaskSwapBlock *b = block_adjusted();
    if (!b) return -1;
    int64_t own = ts_own_window;
    if (b->writer == own && b->turn != 0 && b->turn != own) ap_post_wait(b->turn);
    while (b->turn != own) {
        if (b->turn != 0) {
            ap_post_wait(b->turn);
            continue;
        }
        ap_post_wait(d);
        if (b->turn == 0) return 0;  // the partner has nothing to write either
    }
    uint8_t *dst = static_cast<uint8_t *>(buffer);
    size_t got = 0;
    TsSpan s;
    for (;;) {
        s = span_checked();
        size_t avail = (size_t)(s.write - s.read);
        if (avail >= n - got) break;
        memcpy(dst + got, reinterpret_cast<void *>(s.read), avail);
        got += avail;
        b->write = b->read = view() + TS_HEADER_BYTES;
        ap_post_wait(b->writer ? b->writer : d);
        s = span_checked();
        if (s.write == s.read) {  // woken without more: a short read
            empty_header();
            return (int64_t)got;
        }
    }
    size_t rest = n - got;
    memcpy(dst + got, reinterpret_cast<void *>(s.read), rest);
    b->read = s.read + rest;
    if (s.read + rest == s.write) empty_header();
    return (int64_t)n;
}

int64_t ts_chan_write(int d, const void *buffer, size_t n) {
    TaskSwapBlock *b = block_adjusted();
    if (!b) return -1;
    int64_t own = ts_own_window;
    if (!(b->writer == own && b->turn == d)) {
        wait_for_free();
        if (b->turn == own) empty_header();  // unread bytes of an earlier answer: dropped
        b->writer = own;
    }
    b->turn = d;
    const uint8_t *src = static_cast<const uint8_t *>(buffer);
    size_t left = n;
    for (;;) {
        uint64_t at = span_checked().write;
        size_t room = (size_t)(view() + TS_BLOCK_BYTES - at);
        if (room >= left) {
            memcpy(reinterpret_cast<void *>(at), src, left);
            b->write = at + left;
            return (int64_t)n;
        }
        memcpy(reinterpret_cast<void *>(at), src, room);
        b->write = at + room;
        src += room;
        left -= room;
        ap_post_wait(d);
        rebase_checked();
        b->turn = d;
        b->writer = own;
    }
}

int64_t ts_chan_count(int d) {
    TaskSwapBlock *b = ts_block;
    if (!b) return -1;
    apchan_rebase();
    return b->turn == ts_own_window && b->writer == d ? (int64_t)(b->write - b->read) : 0;
}

void ts_hooks_install() {
    chan_hooks.read = ts_chan_read;
    chan_hooks.write = ts_chan_write;
    chan_hooks.count = ts_chan_count;
}

// ---- The processor's side ----

// The partner woken once more when the processor ends.
static int64_t exit_partner;
static void wake_partner_at_exit() {
    if (exit_partner) ts_post(exit_partner, TS_WAKE, ts_own_window, TS_WAKE_ENDING);
}

// Descriptors 3 and 4 as a processor gets them: a message socket and a block of its size.
static bool started_as_processor() {
    int type = 0;
    socklen_t len = sizeof type;
    struct stat st;
    return getsockopt(TS_SOCKET_FD, SOL_SOCKET, SO_TYPE, &type, &len) == 0 && type == SOCK_SEQPACKET &&
           fstat(TS_BLOCK_FD, &st) == 0 && st.st_size == TS_BLOCK_BYTES;
}

int64_t ts_partner_attach() {
    const char *env = getenv(TS_ENV_NAME);
    if (!env || !started_as_processor()) return 0;
    void *p = mmap(nullptr, TS_BLOCK_BYTES, PROT_READ | PROT_WRITE, MAP_SHARED, TS_BLOCK_FD, 0);
    if (p == MAP_FAILED) return 0;
    ts_block = static_cast<TaskSwapBlock *>(p);
    is_processor = true;
    task_swap_register();
    int64_t partner = ts_block->turn;
    if (partner == 0) return 0;
    if (partner == -1) sys_error(913);
    if (partner <= 512) sys_error(912);
    partners[0] = {partner, TS_SOCKET_FD, 0};
    partner_count = 1;
    exit_partner = partner;
    if (atexit(wake_partner_at_exit) != 0) sys_error(910);
    ts_hooks_install();
    ts_block->turn = ts_own_window;
    ap_post_wait(partner);
    return partner;
}
