// Shared by the benchmarks that talk over loopback TCP: a client connection to a port, and a
// connected pair of sockets in this process.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

#include "sockettest.h"

// A connection to 127.0.0.1:port without delay on small writes; -1 on failure.
inline int bench_loopback_connect(int port) { return sockettest_connect(port, true); }

// Two connected loopback sockets (*client, *peer), both without delay; false when none could
// be made.
inline bool bench_loopback_pair(int *client, int *peer) {
    int l = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    if (bind(l, (sockaddr *)&a, sizeof a) != 0 || listen(l, 1) != 0 || getsockname(l, (sockaddr *)&a, &n) != 0) {
        close(l);
        return false;
    }
    *client = bench_loopback_connect(ntohs(a.sin_port));
    *peer = *client >= 0 ? accept4(l, nullptr, nullptr, SOCK_CLOEXEC) : -1;
    close(l);
    int on = 1;
    if (*peer >= 0) setsockopt(*peer, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return *client >= 0 && *peer >= 0;
}
