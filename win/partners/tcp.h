// The TCPSocket object (class 64): one IPv4 socket, TCP or UDP, that never blocks. Its
// properties decide a TargetState that the transition table pursues as far as the network
// allows; readiness arrives as window messages at the "Quorva_wsa_class" window (host/wsa.h).
//
// TcpSocketRec is the class tail of the object's packed record, kept 8-aligned at byte 16 of
// the record (the record's 23 words leave room for it after the 11-byte head); the property
// parser stages into one of the same layout (tcp_staging). Ports and addresses are kept in
// network byte order. Peers are not authenticated, and a listener without LocalAddr binds every
// interface.
//
// Also here: TcpLookup, TcpSendNode, the property, event and state numbers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "memory/ws.h"

// Property numbers.
enum TcpProperty {
    TP_LOCAL_ADDR = 72, TP_LOCAL_PORT = 73, TP_REMOTE_ADDR = 74, TP_REMOTE_PORT = 75, TP_STYLE = 76,
    TP_LOCAL_ADDR_NAME = 79, TP_LOCAL_PORT_NAME = 80, TP_REMOTE_ADDR_NAME = 81,
    TP_REMOTE_PORT_NAME = 82, TP_SOCKET_TYPE = 314, TP_SOCKET_NUMBER = 315,
    TP_CURRENT_STATE = 316, TP_TARGET_STATE = 317, TP_ENCODING = 435,
};
// Event numbers.
enum TcpEvent {
    TE_ERROR = 370, TE_ACCEPT = 371, TE_CONNECT = 372, TE_RECV = 373, TE_CLOSE = 374,
    TE_SEND = 375, TE_GET_HOST_ID = 376, TE_GOT_ADDR = 377, TE_GOT_PORT = 378, TE_READY = 379,
    TE_SEND_PICTURE = 380,
};
// Bits of `given`.
enum TcpGiven : uint32_t {
    TG_LOCAL_ADDR = 1, TG_LOCAL_PORT = 2, TG_LOCAL_ADDR_NAME = 4, TG_LOCAL_PORT_NAME = 8,
    TG_REMOTE_ADDR = 0x10, TG_REMOTE_PORT = 0x20, TG_REMOTE_ADDR_NAME = 0x40,
    TG_REMOTE_PORT_NAME = 0x80, TG_TARGET = 0x100, TG_SOCKET_NUMBER = 0x200, TG_TYPE = 0x400,
    TG_STYLE = 0x800, TG_ENCODING = 0x1000,
    TG_LOCAL = 0xF, TG_REMOTE = 0xF0,
};
enum TcpState {
    TS_NULL, TS_OPEN, TS_BOUND, TS_LISTENING, TS_SERVER, TS_CLIENT, TS_CONNECTED,
    TS_I_HAVE_CLOSED, TS_PARTNER_HAS_CLOSED, TS_CLOSED, TS_COUNT
};
enum TcpType { TT_STREAM = 0, TT_UDP = 1 };
enum TcpStyle { TY_CHAR = 0, TY_APL = 1, TY_RAW = 2 };
enum TcpEncoding { TN_NONE = 0, TN_CLASSIC = 1, TN_UNICODE = 2, TN_UTF8 = 3 };
// The four look-ups, in the record's order.
enum TcpLookupSlot { TL_REMOTE_ADDR, TL_LOCAL_ADDR, TL_REMOTE_PORT, TL_LOCAL_PORT, TL_COUNT };

// A name look-up: the task of the pending look-up (0 none), the name (lower case, no blanks,
// malloc'd) and the result buffer (TCP_LOOKUP_BUFFER bytes, then a reference count shared with
// the thread that resolves it).
struct TcpLookup {
    uint64_t task;
    char *name;
    uint8_t *buffer;
};
const size_t TCP_LOOKUP_BUFFER = 1024;

// A queued send: the bytes, how many are sent, the address and port it goes to.
struct TcpSendNode {
    TcpSendNode *next;
    uint64_t length, sent;
    uint32_t addr;
    uint16_t port;
    uint8_t *bytes;
};

struct TcpSocketRec {
    uint32_t sock_type, style, given, local_addr, remote_addr;
    uint16_t local_port, remote_port;
    TcpLookup lookups[TL_COUNT];
    int64_t socket, listener;
    int32_t target_state, current_state;
    TcpSendNode *send_queue;
    void *apl_receive;
    uint32_t encoding;
    uint8_t utf8_pending[4];
};
static_assert(sizeof(TcpSocketRec) == 168, "TcpSocketRec is the record's class tail");
const int TCP_REC_OFFSET = 16;

// The staging tail of ⎕WC and ⎕WS.
extern TcpSocketRec tcp_staging;
// Empties a staging tail: its look-up names and buffers freed, everything zeroed.
void tcp_staging_clear(TcpSocketRec *s);

// The tail of a live TCPSocket object, or null. It moves with the object's block: fetch it
// again after anything that may allocate in the workspace.
TcpSocketRec *tcp_rec(Word index);

// Writes the message to the status output and signals the error (source "tcpip").
[[noreturn]] void tcp_error(uint32_t en, const char16_t *message);

// ---- Properties (tcpprops.cpp) ----

// Whether a property number is one of the socket's own (parsed, applied and read here).
bool tcp_is_property(int property);
void tcp_parse_property(TcpSocketRec *s, int property, Word *value);
void tcp_validate_properties(TcpSocketRec *s, TcpSocketRec *o);
void tcp_apply_property(TcpSocketRec *s, Word index, int property);
// The value for ⎕WG (a counted reference).
Word *tcp_get_property(Word index, int property);
uint32_t tcp_parse_address(Word *value);
uint16_t tcp_parse_port(Word *value);
// Dotted text of an address in network order: empty for 0 (a counted reference).
Word *tcp_address_text(uint32_t addr);
// The state names, by TcpState.
extern const char *const TcpStateNames[TS_COUNT];

// ---- States and notifications (tcpstate.cpp) ----

// Starts the socket layer and makes the notification window, once per process.
void tcp_startup();
// Forgets the notification window (the window layer was reset).
void tcp_shutdown();
int tcp_create(Word index, int wire);
// Forgets what a tail holds of this process (socket numbers, look-up tasks, names and buffers,
// queued and half-received data) without closing or freeing it: the tail came from a saved
// workspace or a copy, or its destroyer already let everything go.
void tcp_forget_handles(TcpSocketRec *o);
// The re-creation of a loaded TCPSocket (gui_recreating): its settings as saved, a new socket.
// One that had only a local end (Open, Bound, Listening; a listener binds the port it had
// again) is made; one that had or was making a connection, or waited on a name, cannot be: 0.
// A Closed one stays Closed, without a socket.
int tcp_rebuild(Word index);
int gui_create_tcp_socket(Word index);
void gui_destroy_tcp_socket(Word index);
// The object of a socket: its index, or 0 (a socket nobody owns or holds is closed).
Word tcp_find_by_socket(int64_t socket);
int tcp_match_socket(Word index, void *socket);
int tcp_match_listener(Word index, void *socket);
// Runs the transition table; answers 0 when the object has gone.
int tcp_advance(Word index);
void tcp_fail(int64_t socket, const char *call);
void tcp_close(Word index);
// Copies the tail of the object that holds listener into r (r->listener -1 when none holds it)
// and lets the object go of it.
void tcp_detach_listener(TcpSocketRec *r, int64_t listener);
int64_t tcp_socket_new(uint32_t type);
void tcp_start_lookups(Word index);
int64_t tcp_notify_wndproc(uint32_t hwnd, uint32_t msg, uint64_t wp, int64_t lp);
// Queues a TCP event for the object with its Param1 and Data (a counted array or 0, taken
// over): the message builder makes TCPError's items of the error code and the call's name,
// TCPAccept's of the listening socket, TCPRecv's of the three items of its Data. Answers 1 when
// the object has a running binding for it.
int tcp_signal(Word index, int event, Word data, Word param);
// The default processing of TCPError, TCPAccept, TCPClose, TCPSend (message: the event message),
// TCPGetHostID (answers the address text, counted) and TCPSendPicture; answers a result or 0.
Word tcp_default_action(Word index, int event, Word *message = nullptr);
// TCPGetHostID: this machine's address as dotted text (counted).
Word *tcp_host_address(Word index);
// The last socket error (errno) recorded for tcp_fail.
extern int tcp_last_error;
// The send chunk size of the send passes.
extern int64_t tcp_chunk_size;

// ---- Data (tcpdata.cpp) ----

// TCPSend's default processing: items is the event message's further items (data, or data,
// address and port).
void tcp_send_method(Word index, Word *items);
void tcp_send(Word index, Word *data);
// Queues a copy of bytes on the socket's send queue (TCPSendPicture's encoder writes through it).
int tcp_send_bytes(Word index, const uint8_t *bytes, size_t count);
int64_t tcp_send_queue(int64_t socket);
void tcp_receive(int64_t socket);
void tcp_free_queue(TcpSendNode *n);
// Frees the frame being received.
void tcp_free_receive(TcpSocketRec *o);
// Whether part of an APL frame has arrived and the rest not yet.
bool tcp_frame_pending(const TcpSocketRec *o);
// TCPRecv with a TRANSLATION ERROR value: the partner closed inside a UTF-8 sequence.
void tcp_recv_translation_error(Word index);
// An error value (indirect subtype 21): using it signals en (a counted reference).
Word tcp_error_value(uint32_t en);
// Installs the fetch and store of deferred received values (indirect subtype 20).
void tcp_install_value_owner();
