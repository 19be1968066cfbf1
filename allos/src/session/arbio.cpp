// ⎕ARBOUT and ⎕ARBIN: raw bytes to and from ports (see arbio.h).
#include "session/arbio.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "apchan.h"
#include "display/channel.h"
#include "err.h"
#include "files/component/cftie.h"
#include "files/qnfiles.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/util.h"
#include "names/ns.h"
#include "core/standins.h"
#include "session/pump.h"

static const char ARB_SOURCE[] = "iotask";

// Error lines of ⎕ARBOUT and ⎕ARBIN.
enum ArbLine {
    ARB_OUT_NO_PORT = 113, ARB_OUT_NESTED_PORT = 132, ARB_BAD_PORT = 178, ARB_OUT_RANK = 192,
    ARB_OUT_VALUE = 236, ARB_OUT_NOT_SIMPLE = 257, ARB_OUT_PORT_LENGTH = 280,
    ARB_IN_NO_LEFT = 404, ARB_IN_LEFT_RANK = 409, ARB_IN_LEFT_LENGTH = 410,
    ARB_IN_PORTS_RANK = 455, ARB_IN_PORTS_LENGTH = 459, ARB_IN_TERM_LENGTH = 487,
    ARB_IN_TERM_VALUE = 488, ARB_IN_TERM_RANK = 503, ARB_IN_INTERRUPT = 580,
};
const int ARB_TERMINATORS_MAX = 256;
const int ARB_READ_CHUNK = 4096;

// ---- Items as integers ----

// Item i of a simple array as a whole number: false for characters, fractions and types
// without an integer reading.
static bool arb_item_int(Word *p, int64_t i, int64_t *out) {
    const void *d = ws_array_data(p);
    switch (ws_elem_type(p)) {
    case ET_BOOL:
        *out = (static_cast<const uint8_t *>(d)[i >> 3] >> (7 - (i & 7))) & 1;
        return true;
    case ET_INT8: *out = static_cast<const int8_t *>(d)[i]; return true;
    case ET_INT16: *out = static_cast<const int16_t *>(d)[i]; return true;
    case ET_INT32: *out = static_cast<const int32_t *>(d)[i]; return true;
    case ET_INT64: *out = static_cast<const int64_t *>(d)[i]; return true;
    case ET_DOUBLE: {
        double x = static_cast<const double *>(d)[i];
        if (!(x >= -9.2e18 && x <= 9.2e18) || x != std::floor(x)) return false;
        *out = (int64_t)x;
        return true;
    }
    default: return false;
    }
}

// A simple numeric array in a type arb_item_int reads (complex and decimal items squeezed first).
static bool arb_int_readable(Word *p) {
    int t = ws_elem_type(p);
    if (t == ET_COMPLEX || t == ET_DEC128 || t == ET_RATIONAL) pk_squeeze(p);
    t = ws_elem_type(p);
    return t == ET_BOOL || t == ET_INT8 || t == ET_INT16 || t == ET_INT32 || t == ET_INT64 ||
           t == ET_DOUBLE;
}

// ---- Ports ----

int arb_validate_port(int64_t port) {
    if (port < 0) {
        NativeTie *t = port >= INT32_MIN ? ntie_find((int32_t)port) : nullptr;
        if (!t || t->fd < 0) err_raise(EN_DOMAIN, 0, 0, ARB_SOURCE, ARB_BAD_PORT);
        return t->fd;
    }
    struct stat st;
    if (port <= 2 || port > INT32_MAX || fstat((int)port, &st) != 0)
        err_raise(EN_DOMAIN, 0, 0, ARB_SOURCE, ARB_BAD_PORT);
    int fd = (int)port;
    for (const TieSlot &s : TieTable)
        if (s.tie && s.fd == fd) err_raise(EN_DOMAIN, 0, 0, ARB_SOURCE, ARB_BAD_PORT);
    for (int i = 1; i < NTIE_RECORDS; i++)
        if (NativeTieTable[i].tie < 0 && NativeTieTable[i].fd == fd)
            err_raise(EN_DOMAIN, 0, 0, ARB_SOURCE, ARB_BAD_PORT);
    return fd;
}

// The single port of a left argument: one whole number (DOMAIN ERROR when nested or not whole,
// LENGTH ERROR when not one item).
static int64_t arb_port_value(Word v) {
    Word *p = ws_ptr(v);
    if (ws_kind(p) != BK_SIMPLE) err_raise(EN_DOMAIN, 0, 0, ARB_SOURCE, ARB_OUT_NESTED_PORT);
    if (ws_array_count(p) != 1) err_raise(EN_LENGTH, 0, 0, ARB_SOURCE, ARB_OUT_PORT_LENGTH);
    int64_t port;
    if (!arb_int_readable(p) || !arb_item_int(p, 0, &port) || port < INT32_MIN || port > INT32_MAX)
        err_raise(EN_DOMAIN, 0, 0, ARB_SOURCE, ARB_BAD_PORT);
    return port;
}

// ---- Writing ----

// One pass over every simple array of value, depth first: checks each item (and, with out,
// stores its byte). Answers the number of bytes.
static int64_t arb_walk(Word value, uint8_t *out) {
    int64_t total = 0;
    std::vector<Word> stack{value};
    while (!stack.empty()) {
        Word v = stack.back();
        stack.pop_back();
        if (!ws_is_block(v)) err_raise(EN_DOMAIN, 0, 0, ARB_SOURCE, ARB_OUT_NOT_SIMPLE);
        Word *p = ws_ptr(v);
        Word n = ws_array_count(p);
        if (ws_kind(p) == BK_NESTED) {
            for (Word i = n; i-- > 0;) stack.push_back(ws_array_data(p)[i]);
            continue;
        }
        if (ws_kind(p) != BK_SIMPLE) err_raise(EN_DOMAIN, 0, 0, ARB_SOURCE, ARB_OUT_NOT_SIMPLE);
        if (ws_rank(p) > 1) err_raise(EN_RANK, 0, 0, ARB_SOURCE, ARB_OUT_RANK);
        if (ws_elem_type(p) == ET_INT8) {
            if (out) memcpy(out + total, ws_array_data(p), (size_t)n);
        } else {
            if (n && !arb_int_readable(p)) err_raise(EN_DOMAIN, 0, 0, ARB_SOURCE, ARB_OUT_VALUE);
            for (Word i = 0; i < n; i++) {
                int64_t x;
                if (!arb_item_int(p, i, &x) || x < -128 || x > 255)
                    err_raise(EN_DOMAIN, 0, 0, ARB_SOURCE, ARB_OUT_VALUE);
                if (out) out[total + i] = (uint8_t)x;
            }
        }
        total += n;
    }
    return total;
}

// Writes all n bytes to fd (a native tie through its record, so its position and size follow).
static void arb_write(int fd, NativeTie *tie, const uint8_t *bytes, int64_t n) {
    if (tie) {
        ntie_write(tie, bytes, n);
        return;
    }
    while (n > 0) {
        int64_t w = chan_write(fd, bytes, (size_t)n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            if (w == 0) errno = EIO;
            raise_os_error();
        }
        bytes += w;
        n -= w;
    }
}

void arbout_core(Word value, Word port) {
    int fd = 1;
    NativeTie *tie = nullptr;
    if (port) {
        int64_t p = arb_port_value(port);
        fd = arb_validate_port(p);
        if (p < 0) tie = ntie_find((int32_t)p);
    }
    // The checking pass: nothing is written unless every item is sound.
    int64_t n = arb_walk(value, nullptr);
    if (n == 0) return;
    if (fd <= 2) {
        fflush(channel_result_stream());
        fflush(fd == 2 ? stderr : stdout);
    }
    Word *p = ws_ptr(value);
    if (ws_kind(p) == BK_SIMPLE && ws_elem_type(p) == ET_INT8) {
        arb_write(fd, tie, reinterpret_cast<const uint8_t *>(ws_array_data(p)), n);
    } else {
        std::vector<uint8_t> bytes((size_t)n);
        arb_walk(value, bytes.data());
        arb_write(fd, tie, bytes.data(), n);
    }
    struct stat st;
    if (fd > 2 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && fdatasync(fd) != 0)
        raise_os_error();
}

void quad_arbout() {
    if (!Larg()) err_raise(EN_SYNTAX, 0, 0, ARB_SOURCE, ARB_OUT_NO_PORT);
    arbout_core(Rarg(), Larg());
}

// ---- Reading ----

// The ⎕RTL time-out of the read in progress.
static volatile int arbin_timed_out;

static void arbin_time_out(int32_t) { arbin_timed_out = 1; }

// Raises INTERRUPT when one is pending (the ⎕RTL timer stopped first).
static void arbin_check_interrupt() {
    if (!intr_weak && !intr_pending) return;
    rtl_timer_stop();
    err_raise(EN_INTERRUPT, 0, 0, ARB_SOURCE, ARB_IN_INTERRUPT);
}

// Waits through the message pump until fd has input, the time-out came (false) or an
// interrupt is raised: the signal handlers restart system calls, so a read that blocked
// could be neither interrupted nor timed out.
static bool arbin_wait_readable(int fd) {
    if (fd > CHAN_FD_MAX) return true;  // channels: the hook's own read
    int r = msg_pump_wait_readable(fd, &arbin_timed_out);
    if (r < 0) arbin_check_interrupt();
    return r > 0;
}

// The items of one part of the left argument: its rank and its items as whole numbers.
struct ArbNumbers {
    int rank;
    std::vector<int64_t> items;
    bool whole;
};

// Item i of the left argument (a simple or nested two-item vector) read as numbers.
static ArbNumbers arb_left_part(Word *left, int i) {
    ArbNumbers r{0, {}, true};
    Word *p = left;
    int64_t first = i, count = 1;
    if (ws_kind(left) == BK_NESTED) {
        Word v = ws_array_data(left)[i];
        if (!ws_is_block(v) || ws_kind(ws_ptr(v)) != BK_SIMPLE) {
            r.whole = false;
            r.rank = ws_is_block(v) ? ws_rank(ws_ptr(v)) : 0;
            return r;
        }
        p = ws_ptr(v);
        r.rank = ws_rank(p);
        first = 0;
        count = ws_array_count(p);
    }
    if (count && !arb_int_readable(p)) r.whole = false;
    for (int64_t k = 0; k < count && r.whole; k++) {
        int64_t x;
        if (arb_item_int(p, first + k, &x)) r.items.push_back(x);
        else r.whole = false;
    }
    return r;
}

void quad_arbin() {
    if (!Larg()) err_raise(EN_SYNTAX, 0, 0, ARB_SOURCE, ARB_IN_NO_LEFT);
    Word *left = ws_ptr(Larg());
    if (ws_rank(left) != 1) err_raise(EN_RANK, 0, 0, ARB_SOURCE, ARB_IN_LEFT_RANK);
    if (ws_array_count(left) != 2) err_raise(EN_LENGTH, 0, 0, ARB_SOURCE, ARB_IN_LEFT_LENGTH);
    if (ws_kind(left) != BK_SIMPLE && ws_kind(left) != BK_NESTED)
        err_raise(EN_DOMAIN, 0, 0, ARB_SOURCE, ARB_BAD_PORT);
    ArbNumbers ports = arb_left_part(left, 1);
    if (ports.rank > 1) err_raise(EN_RANK, 0, 0, ARB_SOURCE, ARB_IN_PORTS_RANK);
    if (!ports.whole) err_raise(EN_DOMAIN, 0, 0, ARB_SOURCE, ARB_BAD_PORT);
    if (ports.items.size() < 1 || ports.items.size() > 2)
        err_raise(EN_LENGTH, 0, 0, ARB_SOURCE, ARB_IN_PORTS_LENGTH);
    ArbNumbers term = arb_left_part(left, 0);
    if (term.rank > 1) err_raise(EN_RANK, 0, 0, ARB_SOURCE, ARB_IN_TERM_RANK);
    if (term.rank == 1 && term.items.size() > ARB_TERMINATORS_MAX)
        err_raise(EN_LENGTH, 0, 0, ARB_SOURCE, ARB_IN_TERM_LENGTH);
    if (!term.whole) err_raise(EN_DOMAIN, 0, 0, ARB_SOURCE, ARB_IN_TERM_VALUE);
    int fd = arb_validate_port(ports.items[0]);
    // The prompt goes to the output port (standard output when there is none).
    if (ports.items.size() == 2) {
        Word out = ws_word(pk_int_scalar((int32_t)ports.items[1]));
        LocalRoot hold;
        roots_link(&hold, out);
        arbout_core(Rarg(), out);
        slot_release(&hold.value);
        roots_unlink(&hold);
    } else {
        arbout_core(Rarg(), 0);
    }
    bool by_terminator = term.rank == 1;
    bool stop[256] = {};
    for (int64_t x : term.items)
        if (by_terminator && x >= 0 && x <= 255) stop[x] = true;
    int64_t wanted = by_terminator ? -1 : term.items[0];
    std::vector<uint8_t> got;
    if (by_terminator || wanted > 0) {
        int32_t rtl = rtl_current();
        arbin_timed_out = 0;
        if (rtl > 0) rtl_timer_set((uint32_t)rtl, arbin_time_out);
        uint8_t buffer[ARB_READ_CHUNK];
        for (;;) {
            size_t ask = by_terminator ? 1
                         : wanted - (int64_t)got.size() < ARB_READ_CHUNK
                             ? (size_t)(wanted - (int64_t)got.size())
                             : ARB_READ_CHUNK;
            if (!arbin_wait_readable(fd)) break;
            int64_t r = chan_read(fd, buffer, ask);
            if (r < 0) {
                if (errno == EINTR || errno == EAGAIN) {
                    arbin_check_interrupt();
                    if (arbin_timed_out) break;
                    continue;
                }
                if (rtl > 0) rtl_timer_stop();
                raise_os_error();
            }
            if (r == 0) break;
            got.insert(got.end(), buffer, buffer + r);
            if (by_terminator ? term.items.empty() || stop[buffer[0]]
                              : (int64_t)got.size() >= wanted)
                break;
            if (arbin_timed_out) break;
        }
        if (rtl > 0) rtl_timer_stop();
    }
    Word *v = ws_alloc_array(ET_INT16, 1, (Word)got.size());
    int16_t *d = reinterpret_cast<int16_t *>(ws_array_data(v));
    for (size_t i = 0; i < got.size(); i++) d[i] = got[i];
    slot_release(&Rslt());
    Rslt() = ws_word(v);
}
