// The heap-map link (I-beam 2005): a map of the workspace heap's blocks streamed over TCP to an
// external viewer, for watching fragmentation.
//
// Records: a code byte, a count byte n, then n positions, each a word offset from the heap start
// written as its upper and lower 32 bits, both big-endian. 5 starts a map; 1 and 2 give the
// rover; then one record per block in address order, 3 for a used block and 4 for a free one,
// each with the block's first and last word. The connection stays open until the next request.
//
// Network failures answer 0: a name that does not resolve, a refused connection, a failed send
// (which closes the socket). A text without a port answers 0 without any connection attempt.
//
// Routines: heapmap_send_request, heapmap_send_to.
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "err.h"
#include "memory/acc.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/walks/valsize.h"

namespace {

const int32_t MM_GUI_LINE_ARGUMENT = 134;
const Word MAX_TEXT = 255;
int heapmap_socket = -1;

void heapmap_close() {
    if (heapmap_socket >= 0) close(heapmap_socket);
    heapmap_socket = -1;
}

// Sends one record; a failed send closes the socket. With no socket nothing is sent.
int heapmap_record(int code, int n, const Word *positions) {
    if (heapmap_socket < 0) return 1;
    unsigned char buf[2 + 2 * 8];
    buf[0] = (unsigned char)code;
    buf[1] = (unsigned char)n;
    for (int i = 0; i < n; i++) {
        uint64_t w = (uint64_t)positions[i];
        for (int b = 0; b < 8; b++) buf[2 + 8 * i + b] = (unsigned char)(w >> (56 - 8 * b));
    }
    size_t len = 2 + 8 * (size_t)n, sent = 0;
    while (sent < len) {
        ssize_t k = send(heapmap_socket, buf + sent, len - sent, MSG_NOSIGNAL);
        if (k <= 0) {
            heapmap_close();
            return 0;
        }
        sent += (size_t)k;
    }
    return 1;
}

Word offset(const Word *p) { return p ? p - ws_heap.start : 0; }

int heapmap_send() {
    int ok = heapmap_record(5, 0, nullptr);
    Word rover = offset(ws_heap.rover);
    ok &= heapmap_record(1, 1, &rover);
    ok &= heapmap_record(2, 1, &rover);
    for (Word *p = ws_heap.start; p < ws_heap.end && p[0]; p += ws_block_words(p)) {
        Word pos[2] = {offset(p), offset(p) + ws_block_words(p) - 1};
        if (p[0] < 0) ok &= heapmap_record(3, 2, pos);
        else if (p + p[0] <= ws_heap.end) ok &= heapmap_record(4, 2, pos);
        else ok = 0;
    }
    return ok;
}

// host:port → a connected socket and the map sent; 0 on any failure.
int heapmap_connect(const char *text) {
    const char *colon = strchr(text, ':');
    if (!colon || !colon[1]) return 0;
    char *end = nullptr;
    long port = strtol(colon + 1, &end, 10);
    if (*end || port <= 0 || port > 65535) return 0;
    char host[MAX_TEXT + 1];
    memcpy(host, text, (size_t)(colon - text));
    host[colon - text] = 0;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    if (getaddrinfo(host, colon + 1, &hints, &found) != 0 || !found) return 0;
    heapmap_close();
    int fd = socket(found->ai_family, found->ai_socktype, found->ai_protocol);
    if (fd >= 0 && connect(fd, found->ai_addr, found->ai_addrlen) != 0) {
        close(fd);
        fd = -1;
    }
    freeaddrinfo(found);
    if (fd < 0) return 0;
    heapmap_socket = fd;
    return heapmap_send();
}

}  // namespace

int heapmap_send_to(int fd) {
    int saved = heapmap_socket;
    heapmap_socket = fd;
    int ok = heapmap_send();
    heapmap_socket = saved;
    return ok;
}

void heapmap_send_request() {
    Word v = Rarg();
    Word *p = (uint64_t)v >= SMALL_CODE_LIMIT ? ws_ptr(v) : nullptr;
    if (p && ws_kind(p) == BK_SIMPLE) pk_squeeze(p);
    if (!p || ws_kind(p) != BK_SIMPLE || ws_elem_type(p) != ET_CHAR8 || ws_rank(p) > 1 ||
        ws_array_count(p) >= MAX_TEXT)
        err_raise(EN_DOMAIN, 0, 0, "mm_gui", MM_GUI_LINE_ARGUMENT);
    char text[MAX_TEXT + 1];
    Word n = ws_array_count(p);
    memcpy(text, ws_array_data(p), (size_t)n);
    text[n] = 0;
    int ok = strlen(text) == (size_t)n && heapmap_connect(text);
    slot_release(&Rslt());
    Rslt() = ws_word(acc_bool_scalar(ok));
}
