// TCPSocket properties: parsing values into the staging tail, validating a batch against the
// object (which derives the TargetState), applying one property and reading them for ⎕WG.
//
// Routines: tcp_parse_property (addresses and ports), tcp_validate_properties, tcp_apply_property,
// tcp_get_property.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "err.h"
#include "gui/guiobj.h"
#include "memory/pockutil.h"
#include "partners/tcp.h"
#include "status.h"
#include "sysfns/errtext.h"

TcpSocketRec tcp_staging;

const char *const TcpStateNames[TS_COUNT] = {
    "Null", "Open", "Bound", "Listening", "Server", "Client", "Connected", "IHaveClosed",
    "PartnerHasClosed", "Closed",
};

void tcp_error(uint32_t en, const char16_t *message) {
    status_error(message);
    // The message is the error's too: a terminal session has no Status window to show it.
    err_raise(en, dmx_text_row(), 0, "tcpip", 0, message);
}

TcpSocketRec *tcp_rec(Word index) {
    uint8_t *r = gui_object_find(index);
    if (!r || r[GREC_KIND] != GC_TCPSOCKET || r[GREC_CLASS] != GC_TCPSOCKET) return nullptr;
    return reinterpret_cast<TcpSocketRec *>(r + TCP_REC_OFFSET);
}

static void tcpprops_free_lookup(TcpLookup *l) {
    free(l->name);
    free(l->buffer);
    *l = TcpLookup{};
}

void tcp_staging_clear(TcpSocketRec *s) {
    for (TcpLookup &l : s->lookups) tcpprops_free_lookup(&l);
    *s = TcpSocketRec{};
}

// ---- Reading values ----

// The value as text into out (at most 255 characters): blanks dropped, lower-cased. An empty
// value of any type is empty text; characters of 256 and above are refused.
static size_t tcpprops_text(Word *value, char *out) {
    char32_t buf[256];
    int64_t n = 0;
    if (value && ws_array_count(value) > 0) {
        if (ws_kind(value) != BK_SIMPLE || !ws_is_char_type(ws_elem_type(value)))
            tcp_error(EN_DOMAIN, u"Invalid character.");
        n = pk_chars_to_str32(value, buf, 255);
    }
    size_t k = 0;
    for (int64_t i = 0; i < n; i++) {
        char32_t c = buf[i];
        if (c >= 256) tcp_error(EN_DOMAIN, u"Invalid character.");
        if (c == ' ') continue;
        out[k++] = (char)(c >= 'A' && c <= 'Z' ? c + 32 : c);
    }
    out[k] = 0;
    return k;
}

// The value as one integer; DOMAIN ERROR for anything else.
static int64_t tcpprops_integer(Word *value) {
    if (!value || ws_kind(value) != BK_SIMPLE || ws_array_count(value) != 1)
        err_raise(EN_DOMAIN, 0, 0, "tcpip", 0);
    int t = ws_elem_type(value);
    double d;
    if (t == ET_INT64) d = (double)ws_array_data(value)[0];
    else if (t >= ET_BOOL && t <= ET_DOUBLE) d = pk_item_as_double(value, 0, NAN);
    else err_raise(EN_DOMAIN, 0, 0, "tcpip", 0);
    if (!(d == std::floor(d)) || std::fabs(d) > 9e15) err_raise(EN_DOMAIN, 0, 0, "tcpip", 0);
    return (int64_t)d;
}

uint32_t tcp_parse_address(Word *value) {
    char text[256];
    tcpprops_text(value, text);
    in_addr_t a = inet_addr(text);
    if (a != INADDR_NONE) return a;
    if (!text[0] || !strcmp(text, "inaddr_any")) return 0;
    static const char *const broadcast[] = {"inaddr_broadcast", "255.255.255.255", "255.255.65535",
                                            "255.16777215", "4294967295"};
    for (const char *b : broadcast)
        if (!strcmp(text, b)) return 0xFFFFFFFFu;
    tcp_error(EN_DOMAIN, u"Invalid address.");
}

uint16_t tcp_parse_port(Word *value) {
    int64_t p = tcpprops_integer(value);
    if (p < 0 || p > 65535) tcp_error(EN_DOMAIN, u"Port value out of range.");
    return htons((uint16_t)p);
}

// Finds text among names (answers its position) or signals the message.
static uint32_t tcpprops_keyword(Word *value, const char *const *names, size_t count,
                                 const char16_t *message) {
    char text[256];
    tcpprops_text(value, text);
    for (size_t i = 0; i < count; i++)
        if (names[i] && !strcmp(text, names[i])) return (uint32_t)i;
    tcp_error(EN_DOMAIN, message);
}

static int tcpprops_listener_held(Word index, void *socket) {
    TcpSocketRec *t = tcp_rec(index);
    return t && t->listener == *static_cast<int64_t *>(socket);
}

static const char *const TcpTypeKeys[] = {"stream", "udp", "dgram"};
static const char *const TcpStyleKeys[] = {"char", "apl", "raw"};
static const char *const TcpEncodingKeys[] = {"none", "classic", "unicode", "utf-8"};
static const char *const TcpTargetKeys[] = {nullptr, "open", "bound", "listen", "server",
                                            "client", nullptr, nullptr, nullptr, "closed"};

// The look-up slot and given bit of a name property.
struct TcpNameRow {
    int property, slot;
    uint32_t bit;
};
static const TcpNameRow TcpNameTable[] = {
    {TP_LOCAL_ADDR_NAME, TL_LOCAL_ADDR, TG_LOCAL_ADDR_NAME},
    {TP_LOCAL_PORT_NAME, TL_LOCAL_PORT, TG_LOCAL_PORT_NAME},
    {TP_REMOTE_ADDR_NAME, TL_REMOTE_ADDR, TG_REMOTE_ADDR_NAME},
    {TP_REMOTE_PORT_NAME, TL_REMOTE_PORT, TG_REMOTE_PORT_NAME},
};
static const TcpNameRow *tcpprops_name_row(int property) {
    for (const TcpNameRow &r : TcpNameTable)
        if (r.property == property) return &r;
    return nullptr;
}

bool tcp_is_property(int property) {
    static const int16_t own[] = {TP_LOCAL_ADDR, TP_LOCAL_PORT, TP_REMOTE_ADDR, TP_REMOTE_PORT, TP_STYLE,
                                  TP_LOCAL_ADDR_NAME, TP_LOCAL_PORT_NAME, TP_REMOTE_ADDR_NAME,
                                  TP_REMOTE_PORT_NAME, TP_SOCKET_TYPE, TP_SOCKET_NUMBER, TP_CURRENT_STATE,
                                  TP_TARGET_STATE, TP_ENCODING};
    for (int16_t p : own)
        if (p == property) return true;
    return false;
}

void tcp_parse_property(TcpSocketRec *s, int property, Word *value) {
    tcp_startup();
    switch (property) {
    case TP_LOCAL_ADDR: s->local_addr = tcp_parse_address(value); s->given |= TG_LOCAL_ADDR; return;
    case TP_REMOTE_ADDR: s->remote_addr = tcp_parse_address(value); s->given |= TG_REMOTE_ADDR; return;
    case TP_LOCAL_PORT: s->local_port = tcp_parse_port(value); s->given |= TG_LOCAL_PORT; return;
    case TP_REMOTE_PORT: s->remote_port = tcp_parse_port(value); s->given |= TG_REMOTE_PORT; return;
    case TP_SOCKET_TYPE:
        s->sock_type = tcpprops_keyword(value, TcpTypeKeys, 3, u"Invalid SocketType.") ? TT_UDP : TT_STREAM;
        s->given |= TG_TYPE;
        return;
    case TP_STYLE:
        s->style = tcpprops_keyword(value, TcpStyleKeys, 3, u"Invalid SocketStyle.");
        s->given |= TG_STYLE;
        return;
    case TP_ENCODING:
        s->encoding = tcpprops_keyword(value, TcpEncodingKeys, 4, u"Invalid Encoding.");
        s->given |= TG_ENCODING;
        return;
    case TP_TARGET_STATE:
        s->target_state = (int32_t)tcpprops_keyword(value, TcpTargetKeys, TS_COUNT, u"Invalid TargetState.");
        s->given |= TG_TARGET;
        return;
    case TP_SOCKET_NUMBER: {
        int64_t n = tcpprops_integer(value);
        if (n < 0 || !gui_find_object(tcpprops_listener_held, &n)) tcp_error(EN_DOMAIN, u"Invalid SocketNumber.");
        s->socket = n;
        s->given |= TG_SOCKET_NUMBER;
        return;
    }
    case TP_CURRENT_STATE: tcp_error(EN_DOMAIN, u"CurrentState is a read only property.");
    }
    const TcpNameRow *row = tcpprops_name_row(property);
    if (!row) return;
    char text[256];
    size_t n = tcpprops_text(value, text);
    TcpLookup l{0, static_cast<char *>(malloc(n + 1)), static_cast<uint8_t *>(calloc(TCP_LOOKUP_BUFFER + 4, 1))};
    if (!l.name || !l.buffer) {
        uint64_t os = ((uint64_t)ENOMEM << 32) | 1;
        free(l.name);
        free(l.buffer);
        err_raise(EN_LIMIT, 0, os, "tcpip", 0);
    }
    memcpy(l.name, text, n + 1);
    int32_t one = 1;
    memcpy(l.buffer + TCP_LOOKUP_BUFFER, &one, 4);
    tcpprops_free_lookup(&s->lookups[row->slot]);
    s->lookups[row->slot] = l;
    s->given |= row->bit;
}

// ---- Validating a batch ----

// The rows that derive a stream socket's target: the first whose properties are all given.
struct TcpTargetRow {
    uint32_t needs;
    int32_t target;
};
static const TcpTargetRow TcpTargetTable[] = {
    {TG_REMOTE_ADDR_NAME | TG_REMOTE_PORT_NAME, TS_CLIENT},
    {TG_REMOTE_ADDR | TG_REMOTE_PORT_NAME, TS_CLIENT},
    {TG_REMOTE_ADDR_NAME | TG_REMOTE_PORT, TS_CLIENT},
    {TG_REMOTE_ADDR | TG_REMOTE_PORT, TS_CLIENT},
    {TG_LOCAL_PORT, TS_SERVER},
    {TG_LOCAL_ADDR_NAME | TG_LOCAL_PORT_NAME, TS_SERVER},
    {TG_LOCAL_ADDR_NAME | TG_LOCAL_PORT, TS_SERVER},
    {TG_LOCAL_ADDR | TG_LOCAL_PORT_NAME, TS_SERVER},
    {TG_LOCAL_ADDR | TG_LOCAL_PORT, TS_SERVER},
};

// Allowed style and encoding pairs: bit e of row s.
static const uint8_t TcpStyleEncodingTable[3] = {
    1u << TN_NONE | 1u << TN_UTF8,        // Char
    1u << TN_CLASSIC | 1u << TN_UNICODE,  // Apl
    1u << TN_NONE,                        // Raw
};

void tcp_validate_properties(TcpSocketRec *s, TcpSocketRec *o) {
    uint32_t nw = s->given, old = o->given, again = nw & old, all = nw | old;
    bool bound = o->current_state >= TS_BOUND;
    if (again & TG_SOCKET_NUMBER) tcp_error(EN_DOMAIN, u"Changing SocketNumber illegal.");
    if ((again & TG_LOCAL) && bound) tcp_error(EN_DOMAIN, u"Changes illegal after socket is bound.");
    if ((again & TG_TYPE) && s->sock_type != o->sock_type) tcp_error(EN_DOMAIN, u"Changing SocketType illegal.");
    if ((again & TG_ENCODING) && s->encoding != o->encoding)
        tcp_error(EN_DOMAIN, u"Changing SocketEncoding illegal.");
    if (o->sock_type == TT_STREAM && (again & TG_REMOTE) && bound)
        tcp_error(EN_DOMAIN, u"Changes illegal after socket is bound.");
    uint32_t type = nw & TG_TYPE ? s->sock_type : o->sock_type;
    uint32_t style = nw & TG_STYLE ? s->style : o->style;
    uint32_t encoding = nw & TG_ENCODING ? s->encoding : o->encoding;
    if ((all & TG_LOCAL) && (all & TG_REMOTE)) tcp_error(EN_DOMAIN, u"Can't set both local and remote values.");
    if ((nw & TG_TARGET) && (s->target_state < o->target_state || s->target_state < o->current_state))
        tcp_error(EN_DOMAIN, u"Can't reduce TargetState.");
    if (!(all & TG_TARGET)) {
        if (type == TT_UDP) o->target_state = all & TG_LOCAL_PORT ? TS_BOUND : TS_OPEN;
        else
            for (const TcpTargetRow &r : TcpTargetTable)
                if ((all & r.needs) == r.needs) {
                    o->target_state = r.target;
                    break;
                }
    }
    int32_t target = nw & TG_TARGET ? s->target_state : o->target_state;
    if (target == TS_NULL) tcp_error(EN_DOMAIN, u"Can't set TargetState to Null.");
    if (type == TT_UDP && (all & TG_STYLE) && style == TY_APL)
        tcp_error(EN_DOMAIN, u"SocketStyle APL not valid for UDP socket.");
    if (style == TY_APL && !(all & TG_ENCODING)) {
        o->encoding = TN_CLASSIC;
        o->given = all;
        return;
    }
    if (!(TcpStyleEncodingTable[style] >> encoding & 1))
        tcp_error(EN_DOMAIN, u"SocketStyle not compatible with SocketEncoding.");
    o->given = all;
}

// ---- Applying and reading ----

void tcp_apply_property(TcpSocketRec *s, Word index, int property) {
    TcpSocketRec *o = tcp_rec(index);
    if (!o) return;
    if (s->given) {
        tcp_validate_properties(s, o);
        s->given = 0;
    }
    switch (property) {
    case TP_LOCAL_ADDR: o->local_addr = s->local_addr; return;
    case TP_REMOTE_ADDR: o->remote_addr = s->remote_addr; return;
    case TP_LOCAL_PORT: o->local_port = s->local_port; return;
    case TP_REMOTE_PORT: o->remote_port = s->remote_port; return;
    case TP_SOCKET_TYPE: o->sock_type = s->sock_type; return;
    case TP_STYLE: o->style = s->style; return;
    case TP_ENCODING: o->encoding = s->encoding; return;
    case TP_SOCKET_NUMBER: o->socket = s->socket; return;
    case TP_TARGET_STATE:
        o->target_state = s->target_state;
        tcp_advance(index);
        return;
    case TP_CURRENT_STATE: tcp_error(EN_DOMAIN, u"CurrentState is a read only property.");
    }
    if (const TcpNameRow *row = tcpprops_name_row(property)) {
        // The staged look-up moves into the object; the object's old one goes.
        tcpprops_free_lookup(&o->lookups[row->slot]);
        o->lookups[row->slot] = s->lookups[row->slot];
        s->lookups[row->slot] = TcpLookup{};
    }
}

Word *tcp_address_text(uint32_t addr) {
    if (!addr) return pk_vector_from_str8("");
    in_addr a{addr};
    char text[INET_ADDRSTRLEN];
    if (!inet_ntop(AF_INET, &a, text, sizeof text)) tcp_error(EN_DOMAIN, u"Can't convert address to dotted form.");
    return pk_vector_from_str8(text);
}

// The address and port of the socket's own (peer 0) or the partner's (peer 1) end; false when
// the socket has none.
static bool tcpprops_socket_end(int64_t socket, int peer, sockaddr_in *a) {
    socklen_t n = sizeof *a;
    *a = sockaddr_in{};
    if (socket < 0) return false;
    int r = peer ? getpeername((int)socket, reinterpret_cast<sockaddr *>(a), &n)
                 : getsockname((int)socket, reinterpret_cast<sockaddr *>(a), &n);
    return r == 0 && a->sin_family == AF_INET;
}

Word *tcp_get_property(Word index, int property) {
    TcpSocketRec *o = tcp_rec(index);
    if (!o) err_raise(EN_DOMAIN, 0, 0, "tcpip", 0);
    int type;
    socklen_t tl = sizeof type;
    if (o->socket < 0 || getsockopt((int)o->socket, SOL_SOCKET, SO_TYPE, &type, &tl) != 0)
        o->target_state = o->current_state = TS_CLOSED;
    sockaddr_in a;
    switch (property) {
    case TP_LOCAL_ADDR:
        return tcp_address_text(tcpprops_socket_end(o->socket, 0, &a) && a.sin_addr.s_addr ? a.sin_addr.s_addr : o->local_addr);
    case TP_LOCAL_PORT:
        return pk_int_scalar(ntohs(tcpprops_socket_end(o->socket, 0, &a) && a.sin_port ? a.sin_port : o->local_port));
    case TP_REMOTE_ADDR:
        return tcp_address_text(tcpprops_socket_end(o->socket, 1, &a) ? a.sin_addr.s_addr : o->remote_addr);
    case TP_REMOTE_PORT:
        return pk_int_scalar(ntohs(tcpprops_socket_end(o->socket, 1, &a) ? a.sin_port : o->remote_port));
    case TP_STYLE: return pk_vector_from_str8(o->style == TY_APL ? "Apl" : o->style == TY_RAW ? "Raw" : "Char");
    case TP_SOCKET_TYPE: return pk_vector_from_str8(o->sock_type == TT_UDP ? "Udp" : "Stream");
    case TP_SOCKET_NUMBER:
        if (o->current_state == TS_NULL) tcp_error(EN_DOMAIN, u"Socket not open yet.");
        return pk_int64_scalar(o->socket);
    case TP_CURRENT_STATE: return pk_vector_from_str8(TcpStateNames[o->current_state]);
    case TP_TARGET_STATE: return pk_vector_from_str8(TcpStateNames[o->target_state]);
    case TP_ENCODING: {
        static const char *const names[] = {"None", "Classic", "Unicode", "UTF-8"};
        return pk_vector_from_str8(names[o->encoding & 3]);
    }
    }
    if (const TcpNameRow *row = tcpprops_name_row(property)) {
        const char *name = o->lookups[row->slot].name;
        return pk_vector_from_str8(name ? name : "");
    }
    err_raise(EN_DOMAIN, 0, 0, "tcpip", 0);
}
