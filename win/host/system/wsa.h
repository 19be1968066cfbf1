// The socket notification layer: BSD sockets whose readiness is posted as window messages with
// the asynchronous-select meaning, and name look-ups answered by posted messages.
//
// A registered socket is watched through qwin's wait (qw_watch_fd) and its events are posted as
// message msg to the window: wParam the socket, lParam the event bit in the low word and the
// error (an errno value, 0 none) in the high word. FD_READ is posted while data waits (once per
// taking: wsa_taken lets it come again), FD_WRITE once after a connect or accept and again only
// after a send met EAGAIN (wsa_send_blocked), FD_CONNECT when a connect in progress ends (its
// error from SO_ERROR), FD_ACCEPT while a listener has a connection waiting, FD_CLOSE once at
// the end of the stream (after the data before it has been read). A stream socket that is
// neither connected, connecting nor listening is not watched (it would report a hang-up).
// Registering no events removes the watch.
//
// Look-ups run getaddrinfo (AF_INET) or getservbyname_r on a thread of their own and post their
// message with the task number as wParam and the error in the high word of lParam; the answer
// is written to the caller's buffer (the address, or the port, in network order, in its first
// bytes), whose reference count (an int32 after its 1,024 bytes) the thread holds while it runs.
// A cancelled task's answer is dropped.
//
// Holds: sockets registered with wsa_async_select are watched through qwin's wait and their
// readiness posted as message 1152 with the asynchronous-select meaning (FD_READ while data waits,
// FD_WRITE after a connect or accept and after a send met EAGAIN, FD_CONNECT, FD_ACCEPT, FD_CLOSE
// once the data before it is read), wsa_connect/wsa_listen so that it knows what to watch, look-ups
// (getaddrinfo, getservbyname_r) on threads of their own answering by posted messages, cancelled
// tasks dropped.
#pragma once

#include <cstdint>

enum WsaEvent : uint32_t {
    FD_READ = 1, FD_WRITE = 2, FD_OOB = 4, FD_ACCEPT = 8, FD_CONNECT = 16, FD_CLOSE = 32,
    FD_ALL_EVENTS = 63,
};
const uint32_t WSA_SOCKET_MESSAGE = 1152;

// Starts the layer: answers 0 and the version 1.1 (257).
int wsa_startup(uint16_t wanted, uint16_t *version);
// Registers a socket for events (0: none, the watch removed). Answers 0, or -1 with errno.
int wsa_async_select(int fd, uint64_t hwnd, uint32_t msg, uint32_t events);
// connect and listen through the layer, so that it knows what to watch; as the calls answer.
int wsa_connect(int fd, uint32_t addr, uint16_t port);
int wsa_listen(int fd, int backlog);
// A send met EAGAIN: FD_WRITE comes at the next writability.
void wsa_send_blocked(int fd);
// The window procedure has taken an event of the socket: it may come again.
void wsa_taken(int fd, uint32_t event);
// The socket is being closed: its watch and record go.
void wsa_forget(int fd);
// A look-up; answers the task number (never 0), 0 when it cannot start (errno set).
uint64_t wsa_async_get_host(uint64_t hwnd, uint32_t msg, const char *name, uint8_t *buffer);
uint64_t wsa_async_get_serv(uint64_t hwnd, uint32_t msg, const char *name, const char *proto,
                            uint8_t *buffer);
void wsa_cancel(uint64_t task);
// The answer of a task arrived: false when the task was cancelled (drop the answer).
bool wsa_task_done(uint64_t task);
// The look-up threads still running (tests wait for them to end).
int wsa_lookups_running();
// Releases one reference to a look-up buffer (freed at 0).
void wsa_buffer_release(uint8_t *buffer);
