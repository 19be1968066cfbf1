// TCPSocket data: queueing sends by Style and Encoding, the send passes, the receivers, UTF-8,
// and the APL frames between interpreters.
//
// APL frame: 8 header bytes, big-endian words: the payload length L's low 32 bits, then
// (L >> 32) << 11 OR the 11-bit code (0xA4 Unicode, 0xA0 Classic); then L bytes of transfer
// format. A frame is read as soon as its last byte arrives, in the receiving object's namespace,
// by the transfer reader every outside array goes through (zip_read_transfer, under
// xfer_trapped): the TCPRecv data is the array, and a frame that does not hold exactly one
// valid value is dropped with TCPError "install apl array". Deferred values (indirect subtype
// 20) are no longer made; one kept in an older workspace resolves to its array once used.
// Received text that does not decode travels as an error value (subtype 21, word 4 the error
// number).
//
// Routines: TCPSend (tcp_send_method, tcp_send) in Char (bytes or UTF-8), Raw and Apl frames, the
// send passes (tcp_send_queue); the deferred values' release socket_release and their fetch in
// FsupOwnerTable.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "config.h"
#include "core/standins.h"
#include "err.h"
#include "gui/guiobj.h"
#include "host/system/wsa.h"
#include "interchange/compress.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "names/extvalue.h"
#include "names/fsup.h"
#include "names/ns.h"
#include "partners/tcp.h"
#include "status.h"
#include "sysfns/avu.h"
#include "xfer/xfer.h"
#include "sysfns/errtext.h"

const int TCP_DEFERRED_SUBTYPE = 20, TCP_ERROR_SUBTYPE = 21;
const uint32_t TCP_CODE_UNICODE = 0xA4, TCP_CODE_CLASSIC = 0xA0;

struct TcpAplReceive {
    uint8_t *buffer;
    uint64_t wanted, held;
    uint32_t code;
    int stage;  // 0 the header, 1 the payload
};

void tcp_free_queue(TcpSendNode *n) {
    while (n) {
        TcpSendNode *next = n->next;
        free(n->bytes);
        free(n);
        n = next;
    }
}

static void tcpdata_free_receive(TcpAplReceive *r) {
    if (!r) return;
    free(r->buffer);
    free(r);
}

bool tcp_frame_pending(const TcpSocketRec *o) {
    const TcpAplReceive *r = static_cast<const TcpAplReceive *>(o->apl_receive);
    return r && (r->held || r->stage);
}

void tcp_free_receive(TcpSocketRec *o) {
    tcpdata_free_receive(static_cast<TcpAplReceive *>(o->apl_receive));
    o->apl_receive = nullptr;
}

Word tcp_error_value(uint32_t en) {
    Word *p = indirect_alloc(5, TCP_ERROR_SUBTYPE);
    p[4] = (Word)en;
    return ws_word(p);
}

// ---- UTF-8 ----

// Writes the encoding of c at out and answers the byte after it; null for a value that is no
// Unicode scalar value.
static uint8_t *tcpdata_put_utf8(uint8_t *out, uint32_t c) {
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return nullptr;
    if (c < 0x80) {
        *out++ = (uint8_t)c;
    } else if (c < 0x800) {
        *out++ = (uint8_t)(0xC0 | c >> 6);
        *out++ = (uint8_t)(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        *out++ = (uint8_t)(0xE0 | c >> 12);
        *out++ = (uint8_t)(0x80 | (c >> 6 & 0x3F));
        *out++ = (uint8_t)(0x80 | (c & 0x3F));
    } else {
        *out++ = (uint8_t)(0xF0 | c >> 18);
        *out++ = (uint8_t)(0x80 | (c >> 12 & 0x3F));
        *out++ = (uint8_t)(0x80 | (c >> 6 & 0x3F));
        *out++ = (uint8_t)(0x80 | (c & 0x3F));
    }
    return out;
}

static int tcpdata_sequence_length(uint8_t lead) {
    return lead < 0x80 ? 1 : lead < 0xC0 ? 0 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

// Decodes one whole sequence at s (n bytes available); answers its length, 0 when invalid
// (continuation lead, overlong, surrogate, above U+10FFFF, short).
static size_t tcpdata_get_utf8(const uint8_t *s, size_t n, char32_t *c) {
    static const uint32_t least[5] = {0, 0, 0x80, 0x800, 0x10000};
    int k = tcpdata_sequence_length(s[0]);
    if (!k || (size_t)k > n || s[0] >= 0xF8) return 0;
    uint32_t v = k == 1 ? s[0] : s[0] & (0x7F >> k);
    for (int i = 1; i < k; i++) {
        if ((s[i] & 0xC0) != 0x80) return 0;
        v = v << 6 | (s[i] & 0x3F);
    }
    if (v < least[k] || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return 0;
    *c = v;
    return (size_t)k;
}

// Decodes a received block with the socket's pending bytes; TRANSLATION ERROR on bad input.
static std::u32string tcpdata_decode_utf8(uint8_t *pending, const uint8_t *s, size_t n) {
    std::u32string out;
    size_t at = 0;
    if (pending[0]) {
        uint8_t seq[4];
        size_t k = 0;
        while (k < 4 && pending[k]) seq[k] = pending[k], k++;
        while (k < 4 && at < n && (s[at] & 0xC0) == 0x80) seq[k++] = s[at++];
        size_t want = (size_t)tcpdata_sequence_length(seq[0]);
        if (k < want && at == n) {  // still incomplete: wait for more
            memcpy(pending, seq, k);
            return out;
        }
        char32_t c;
        if (tcpdata_get_utf8(seq, k, &c) != k) err_raise(EN_TRANSLATION, 0, 0, "tcpip", 0);
        out += c;
        memset(pending, 0, 4);
    }
    size_t end = n;
    if (at < n) {
        size_t lead = n - 1;
        int back = 0;
        while (lead > at && back < 3 && (s[lead] & 0xC0) == 0x80) lead--, back++;
        if ((s[lead] & 0xC0) == 0x80) err_raise(EN_TRANSLATION, 0, 0, "tcpip", 0);
        size_t have = n - lead, want = (size_t)tcpdata_sequence_length(s[lead]);
        if (have > want) err_raise(EN_TRANSLATION, 0, 0, "tcpip", 0);
        if (have < want) {
            memcpy(pending, s + lead, have);
            end = lead;
        }
    }
    while (at < end) {
        char32_t c;
        size_t k = tcpdata_get_utf8(s + at, end - at, &c);
        if (!k) err_raise(EN_TRANSLATION, 0, 0, "tcpip", 0);
        out += c;
        at += k;
    }
    return out;
}

// ---- Sending ----

static void tcpdata_queue(Word index, uint8_t *bytes, uint64_t length) {
    TcpSocketRec *o = tcp_rec(index);
    TcpSendNode *node = static_cast<TcpSendNode *>(malloc(sizeof(TcpSendNode)));
    if (!node) {
        free(bytes);
        err_raise(EN_LIMIT, 0, ((uint64_t)ENOMEM << 32) | 1, "tcpip", 0);
    }
    *node = TcpSendNode{nullptr, length, 0, o->remote_addr, o->remote_port, bytes};
    TcpSendNode **link = &o->send_queue;
    while (*link) link = &(*link)->next;
    *link = node;
    tcp_send_queue(o->socket);
}

static uint8_t *tcpdata_alloc(uint64_t n) {
    uint8_t *b = static_cast<uint8_t *>(malloc(n ? n : 1));
    if (!b) err_raise(EN_LIMIT, 0, ((uint64_t)ENOMEM << 32) | 1, "tcpip", 0);
    return b;
}

// Item i of a simple numeric array as a whole number; false for anything else.
static bool tcpdata_whole_item(Word *a, Word i, int64_t *out) {
    int t = ws_elem_type(a);
    if (t == ET_INT64) {
        *out = ws_array_data(a)[i];
        return true;
    }
    if (t < ET_BOOL || t > ET_DOUBLE) return false;
    double d = pk_item_as_double(a, i, NAN);
    if (!(d == std::floor(d)) || std::fabs(d) > 1e18) return false;
    *out = (int64_t)d;
    return true;
}

// The n items of a simple numeric array as bytes (-128 to 255, negative ones as their two's
// complement); false when one is no whole number in that range.
template <class T> static bool tcpdata_narrow(const T *items, Word n, uint8_t *out) {
    bool ok = true;
    for (Word i = 0; i < n; i++) {
        ok &= items[i] >= -128 && items[i] <= 255;
        out[i] = (uint8_t)(int)items[i];
    }
    return ok;
}
static bool tcpdata_raw_bytes(Word *a, Word n, uint8_t *out) {
    const void *d = ws_array_data(a);
    switch (ws_elem_type(a)) {
    case ET_INT8: memcpy(out, d, (size_t)n); return true;
    case ET_INT16: return tcpdata_narrow(static_cast<const int16_t *>(d), n, out);
    case ET_INT32: return tcpdata_narrow(static_cast<const int32_t *>(d), n, out);
    default:
        for (Word i = 0; i < n; i++) {
            int64_t v;
            if (!tcpdata_whole_item(a, i, &v) || v < -128 || v > 255) return false;
            out[i] = (uint8_t)v;
        }
        return true;
    }
}

// APL frames: the writer's cursor.
struct TcpFrameCursor {
    uint8_t *base;
    uint64_t at, size;
};
static TcpFrameCursor tcpdata_cursor;
static int64_t tcpdata_frame_write(int, const void *b, int64_t n) {
    if (n < 0 || tcpdata_cursor.at + (uint64_t)n > tcpdata_cursor.size) return -1;
    memcpy(tcpdata_cursor.base + tcpdata_cursor.at, b, (size_t)n);
    tcpdata_cursor.at += (uint64_t)n;
    return n;
}
static int64_t tcpdata_frame_seek(int, int64_t offset, int mode) {
    int64_t to = mode ? (int64_t)tcpdata_cursor.at + offset : offset;
    if (to < 0 || (uint64_t)to > tcpdata_cursor.size) return -1;
    tcpdata_cursor.at = (uint64_t)to;
    return to;
}
static void tcpdata_frame_error(uint32_t number, int32_t detail) {
    status_error(u"Can't read or write the APL data.");
    err_raise(number, detail, 0, "tcpip", 0);
}

static void tcpdata_send_apl(Word index, Word *data) {
    // A counted reference: an error unwinding the local roots releases what they hold.
    LocalRoot hold;
    roots_link(&hold, ws_counted(ws_word(data)));
    bool classic = tcp_rec(index)->encoding == TN_CLASSIC;
    XferSizeInfo info = classic ? xfer_size_classic(&hold.value) : xfer_size(&hold.value);
    XferVersion version = xfer_version_block(info);
    uint64_t payload = info.bytes + (uint64_t)version.length;
    if (payload >= ((uint64_t)1 << 53) - 8) err_raise(EN_LIMIT, 0, 0, "tcpip", 0);
    uint8_t *frame = tcpdata_alloc(8 + payload);
    uint32_t words[2] = {htonl((uint32_t)payload),
                         htonl((uint32_t)((payload >> 32) << 11 | (classic ? TCP_CODE_CLASSIC : TCP_CODE_UNICODE)))};
    memcpy(frame, words, 8);
    memcpy(frame + 8, version.bytes, (size_t)version.length);
    TcpFrameCursor saved = tcpdata_cursor;
    tcpdata_cursor = {frame + 8, (uint64_t)version.length, payload};
    uint32_t en = err_guarded([&] {
        if (classic) xfer_write_classic(&hold.value, 0, tcpdata_frame_write, tcpdata_frame_seek, tcpdata_frame_error);
        else xfer_write(&hold.value, 0, tcpdata_frame_write, tcpdata_frame_seek, tcpdata_frame_error);
    });
    tcpdata_cursor = saved;
    roots_unlink(&hold);
    slot_release(&hold.value);
    if (en) {
        free(frame);
        err_raise_again(en);
    }
    tcpdata_queue(index, frame, 8 + payload);
}

// Queues a copy of count bytes on the socket's send queue, as a Raw TCPSend of them would
// (the picture sender's path); answers 1.
int tcp_send_bytes(Word index, const uint8_t *bytes, size_t count) {
    if (!tcp_rec(index)) return 0;
    uint8_t *copy = tcpdata_alloc((uint64_t)count);
    if (count) memcpy(copy, bytes, count);
    tcpdata_queue(index, copy, (uint64_t)count);
    return 1;
}

void tcp_send(Word index, Word *data) {
    TcpSocketRec *o = tcp_rec(index);
    if (!o) return;
    if (o->style == TY_APL) return tcpdata_send_apl(index, data);
    Word n = ws_kind(data) == BK_SIMPLE ? ws_array_count(data) : -1;
    if (n < 0) err_raise(EN_DOMAIN, 0, 0, "tcpip", 0);
    int t = ws_elem_type(data);
    if (o->style == TY_RAW) {
        if (n && ws_is_char_type(t)) err_raise(EN_DOMAIN, 0, 0, "tcpip", 0);
        uint8_t *bytes = tcpdata_alloc((uint64_t)n);
        if (!tcpdata_raw_bytes(data, n, bytes)) {
            free(bytes);
            tcp_error(EN_DOMAIN, u"Value cannot be represented in a byte.");
        }
        return tcpdata_queue(index, bytes, (uint64_t)n);
    }
    // Char.
    if (n && !ws_is_char_type(t)) err_raise(EN_DOMAIN, 0, 0, "tcpip", 0);
    int width = n ? ElementTypeInfoTable[t].size : 1;
    const uint8_t *items = reinterpret_cast<const uint8_t *>(ws_array_data(data));
    auto item = [&](Word i) -> uint32_t {
        if (width == 1) return items[i];
        if (width == 2) return reinterpret_cast<const uint16_t *>(items)[i];
        return reinterpret_cast<const uint32_t *>(items)[i];
    };
    if (o->encoding == TN_UTF8) {
        // At most 2 bytes a character for 8-bit characters, 3 for 16-bit, 4 for 32-bit.
        uint8_t *bytes = tcpdata_alloc((uint64_t)n * (width == 1 ? 2 : width == 2 ? 3 : 4));
        uint8_t *at = bytes;
        for (Word i = 0; i < n; i++) {
            at = tcpdata_put_utf8(at, item(i));
            if (!at) {
                free(bytes);
                tcp_error(EN_DOMAIN, u"Illegal unicode character.");
            }
        }
        uint64_t length = (uint64_t)(at - bytes);
        if (uint8_t *shrunk = static_cast<uint8_t *>(realloc(bytes, length ? length : 1))) bytes = shrunk;
        return tcpdata_queue(index, bytes, length);
    }
    uint8_t *bytes = tcpdata_alloc((uint64_t)n);
    for (Word i = 0; i < n; i++) {
        uint32_t c = item(i);
        if (c > 255) {
            free(bytes);
            err_raise(EN_DOMAIN, 0, 0, "tcpip", 0);
        }
        bytes[i] = (uint8_t)c;
    }
    tcpdata_queue(index, bytes, (uint64_t)n);
}

void tcp_send_method(Word index, Word *message) {
    Word n = ws_kind(message) == BK_NESTED ? ws_array_count(message) : 0;
    if (n != 3 && n != 5) {
        status_error(u"Wrong number of arguments to TCPSend.");
        err_raise(EN_LENGTH, 0, 0, "tcpip", 0);
    }
    LocalRoot hold;
    roots_link(&hold, ws_counted(ws_word(message)));
    if (n == 5 && tcp_rec(index) && tcp_rec(index)->sock_type == TT_UDP) {
        uint32_t addr = tcp_parse_address(ws_ptr(ws_array_data(ws_ptr(hold.value))[3]));
        uint16_t port = tcp_parse_port(ws_ptr(ws_array_data(ws_ptr(hold.value))[4]));
        TcpSocketRec *o = tcp_rec(index);
        o->remote_addr = addr;
        o->remote_port = port;
    }
    // A datagram with no port to go to can only fail, and the failure would take the object
    // with it unless TCPError is bound: the send is refused instead, the object left as it is.
    if (TcpSocketRec *o = tcp_rec(index); o && o->sock_type == TT_UDP && o->remote_port == 0)
        tcp_error(EN_DOMAIN, u"A Udp socket sends to its RemoteAddr and RemotePort: no RemotePort is set.");
    tcp_send(index, ws_ptr(ws_array_data(ws_ptr(hold.value))[2]));
    roots_unlink(&hold);
    slot_release(&hold.value);
}

int64_t tcp_send_queue(int64_t socket) {
    Word index = tcp_find_by_socket(socket);
    if (!index) return 0;
    TcpSocketRec *o = tcp_rec(index);
    if (o->sock_type == TT_STREAM && o->current_state != TS_CONNECTED && o->current_state != TS_PARTNER_HAS_CLOSED)
        return 0;
    int64_t total = 0;
    while (TcpSendNode *node = o->send_queue) {
        while (node->sent < node->length) {
            uint64_t k = node->length - node->sent;
            if (k > (uint64_t)tcp_chunk_size) k = (uint64_t)tcp_chunk_size;
            sockaddr_in to{};
            to.sin_family = AF_INET;
            to.sin_addr.s_addr = node->addr;
            to.sin_port = node->port;
            bool udp = o->sock_type == TT_UDP;
            ssize_t r = sendto((int)socket, node->bytes + node->sent, k, MSG_NOSIGNAL,
                               udp ? reinterpret_cast<sockaddr *>(&to) : nullptr, udp ? sizeof to : 0);
            if (r >= 0) {
                node->sent += (uint64_t)r;
                total += r;
                continue;
            }
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                wsa_send_blocked((int)socket);
                return total;
            }
            if (errno == ENOBUFS && tcp_chunk_size / 2 >= 1023) {
                tcp_chunk_size /= 2;
                continue;
            }
            tcp_chunk_size = 2147483647;
            tcp_last_error = errno;
            tcp_fail(socket, "sendto");
            return 0;
        }
        o->send_queue = node->next;
        node->next = nullptr;
        tcp_free_queue(node);
        if (!tcp_advance(index)) return total;
        o = tcp_rec(index);
    }
    o = tcp_rec(index);
    if (o && !o->send_queue) tcp_signal(index, TE_READY, 0, 0);
    return total;
}

// ---- Receiving ----

// Reads at most count bytes into b; 0 on EAGAIN or failure (reported). A Udp socket's sender
// becomes its remote address and port.
static uint64_t tcpdata_read(Word index, int64_t socket, uint8_t *b, uint64_t count) {
    sockaddr_in from{};
    socklen_t fl = sizeof from;
    if (count > 2147483647) count = 2147483647;
    ssize_t r = recvfrom((int)socket, b, count, 0, reinterpret_cast<sockaddr *>(&from), &fl);
    if (r < 0) {
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            tcp_last_error = errno;
            tcp_fail(socket, "recvfrom()");
        }
        return 0;
    }
    TcpSocketRec *o = tcp_rec(index);
    if (o && o->sock_type == TT_UDP && fl >= sizeof from) {
        o->remote_addr = from.sin_addr.s_addr;
        o->remote_port = from.sin_port;
    }
    return (uint64_t)r;
}

static Word tcpdata_recv_char(Word index, int64_t socket, uint64_t count) {
    LocalRoot out;
    roots_link(&out, 0);
    uint32_t en = err_guarded([&] {
        std::vector<uint8_t> b(count);
        uint64_t n = tcpdata_read(index, socket, b.data(), count);
        TcpSocketRec *o = tcp_rec(index);
        if (o && o->encoding == TN_UTF8) {
            std::u32string s = tcpdata_decode_utf8(o->utf8_pending, b.data(), n);
            out.value = ws_word(pk_vector_from_str32n(s.data(), s.size()));
            return;
        }
        Word *v = ws_alloc_array(ET_CHAR8, 1, (Word)n);
        memcpy(ws_array_data(v), b.data(), n);
        out.value = ws_word(v);
    });
    roots_unlink(&out);
    if (en) {
        slot_release(&out.value);
        return tcp_error_value(en);
    }
    return out.value;
}

static Word tcpdata_recv_raw(Word index, int64_t socket, uint64_t count) {
    std::vector<uint8_t> b(count);
    uint64_t n = tcpdata_read(index, socket, b.data(), count);
    Word *v = ws_alloc_array(ET_INT16, 1, (Word)n);
    int16_t *d = reinterpret_cast<int16_t *>(ws_array_data(v));
    for (uint64_t i = 0; i < n; i++) d[i] = b[i];
    return ws_word(v);
}

// The reader's cursor over a received payload.
static TcpFrameCursor tcpdata_reader;
static int64_t tcpdata_frame_read(int, void *b, int64_t n) {
    if (n < 0) return -1;
    uint64_t k = tcpdata_reader.size - tcpdata_reader.at;
    if ((uint64_t)n < k) k = (uint64_t)n;
    if (k) memcpy(b, tcpdata_reader.base + tcpdata_reader.at, k);
    tcpdata_reader.at += k;
    return (int64_t)k;
}

struct TcpFrameRead {
    TcpAplReceive *r;
    Word *slot;
};
// The payload as one value: the low 8 bits of the header's code are the writer's architecture
// code (an older code translated); bytes left after the value are invalid too.
static void tcpdata_read_frame(void *context) {
    TcpFrameRead *f = static_cast<TcpFrameRead *>(context);
    tcpdata_reader = {f->r->buffer, 0, f->r->wanted};
    zip_read_transfer(tcpdata_frame_read, (uint8_t)f->r->code, f->slot, tcpdata_frame_error);
    if (tcpdata_reader.at != tcpdata_reader.size) tcpdata_frame_error(EN_DOMAIN, XD_INVALID);
}

static Word tcpdata_recv_apl(Word index, int64_t socket, uint64_t) {
    TcpSocketRec *o = tcp_rec(index);
    TcpAplReceive *r = static_cast<TcpAplReceive *>(o->apl_receive);
    if (!r) {
        r = static_cast<TcpAplReceive *>(calloc(1, sizeof *r));
        if (!r) {
            tcp_last_error = ENOMEM;
            tcp_fail(socket, "malloc");
            return 0;
        }
        r->wanted = 8;
        o->apl_receive = r;
    }
    if (!r->buffer && r->wanted) {
        r->buffer = static_cast<uint8_t *>(malloc(r->wanted));
        r->held = 0;
        if (!r->buffer) {
            tcp_last_error = ENOMEM;
            tcp_fail(socket, "malloc");
            return 0;
        }
    }
    if (r->held < r->wanted) {
        r->held += tcpdata_read(index, socket, r->buffer + r->held, r->wanted - r->held);
        o = tcp_rec(index);
        if (!o || r->held < r->wanted) return 0;
    }
    if (r->stage == 0) {
        uint32_t words[2];
        memcpy(words, r->buffer, 8);
        uint32_t w1 = ntohl(words[1]);
        uint64_t length = ntohl(words[0]) + ((uint64_t)(w1 & ~0x7FFu) << 21);
        r->code = w1 & 0x7FF;
        free(r->buffer);
        r->buffer = nullptr;
        r->held = 0;
        uint64_t limit = startup_maxws ? startup_maxws : STARTUP_MAXWS_LEAST;
        if (length > limit) {  // refused before anything is allocated
            tcp_free_receive(o);
            tcp_last_error = EMSGSIZE;
            tcp_fail(socket, "recvfrom()");
            return 0;
        }
        r->wanted = length;
        r->stage = 1;
        if (length) return 0;
    }
    // The payload is complete. It is read now, in the receiving object's namespace, by the
    // reader of every array that comes from outside: a frame that does not hold exactly one
    // whole value is refused with TCPError before any callback sees it.
    o->apl_receive = nullptr;
    LocalRoot out;
    roots_link(&out, 0);
    ns_push_frame();
    if (Word *b = gui_object_block(index); b && ws_is_block(b[GOB_SPACE])) ns_set_current(b[GOB_SPACE]);
    TcpFrameRead frame{r, &out.value};
    uint32_t en = xfer_trapped(tcpdata_read_frame, &frame);
    ns_pop_frame();
    roots_unlink(&out);
    tcpdata_free_receive(r);
    if (en) {
        slot_release(&out.value);
        tcp_last_error = (int)en;
        tcp_fail(socket, "install apl array");
        return 0;
    }
    return out.value;
}

typedef Word (*TcpReceiverFn)(Word index, int64_t socket, uint64_t count);
static const TcpReceiverFn TcpReceiverTable[3] = {tcpdata_recv_char, tcpdata_recv_apl, tcpdata_recv_raw};

static void tcpdata_recv_event(Word index, Word data) {
    LocalRoot items;
    roots_link(&items, data);
    Word *v = ws_alloc_array(ET_POINTER, 1, 3);
    Word *d = ws_array_data(v);
    d[0] = items.value;
    d[1] = d[2] = 0;
    items.value = ws_word(v);
    TcpSocketRec *o = tcp_rec(index);
    uint32_t addr = o->remote_addr;
    uint16_t port = o->remote_port;
    Word *text = tcp_address_text(addr);
    ws_array_data(ws_ptr(items.value))[1] = ws_word(text);
    Word *number = pk_int_scalar(ntohs(port));
    ws_array_data(ws_ptr(items.value))[2] = ws_word(number);
    roots_unlink(&items);
    tcp_signal(index, TE_RECV, items.value, 0);
}

void tcp_receive(int64_t socket) {
    Word index = tcp_find_by_socket(socket);
    if (!index) return;
    int waiting = 0;
    if (ioctl((int)socket, FIONREAD, &waiting) != 0) waiting = 4096;
    if (waiting < 1) waiting = 1;
    uint32_t style = tcp_rec(index)->style;
    Word value = TcpReceiverTable[style < 3 ? style : 0](index, socket, (uint64_t)waiting);
    if (value && tcp_rec(index)) tcpdata_recv_event(index, value);
    else slot_release(&value);
    if (tcp_rec(index)) tcp_advance(index);
}

void tcp_recv_translation_error(Word index) {
    tcpdata_recv_event(index, tcp_error_value(EN_TRANSLATION));
}

// ---- Deferred values ----

// Values of subtype 20 are no longer made: a frame is read when it arrives. One kept in a
// workspace saved before holds its array in word 3 once it was used; one that never was holds
// a payload that went with the process that received it.
static void tcpdata_decode_apl_value(Word *, int) { err_raise(EN_DOMAIN, 0, 0, "tcpip", 0); }

ReleaseAnswer socket_release(Word *p) {
    p[5] = 0;  // a payload address from another process is never used
    return RELEASE_FREE;
}

void tcp_install_value_owner() { FsupOwnerTable[TCP_DEFERRED_SUBTYPE] = FsupOwner{tcpdata_decode_apl_value, nullptr}; }
