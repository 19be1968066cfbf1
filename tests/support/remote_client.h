// The tests' own small IDE end of the link: a loopback listener, length-framed JSON texts both
// ways, the hello the IDE answers with, and reading until a given command comes. Every read waits
// at most RC_WAIT_MS for its bytes.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

const int RC_WAIT_MS = 5000;

// A socket listening on 127.0.0.1 at a port of the system's choosing (*port): -1 on failure.
inline int rc_listen(int *port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    if (bind(fd, (sockaddr *)&a, sizeof a) != 0 || listen(fd, 1) != 0 ||
        getsockname(fd, (sockaddr *)&a, &size) != 0) {
        close(fd);
        return -1;
    }
    *port = ntohs(a.sin_port);
    return fd;
}

// The next connection, waiting at most RC_WAIT_MS: -1 when none came. Frames go out at once,
// as the engine's do: a request sent right after another is not held back for an
// acknowledgement.
inline int rc_accept(int listener) {
    pollfd p = {listener, POLLIN, 0};
    if (poll(&p, 1, RC_WAIT_MS) != 1) return -1;
    int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    int on = 1;
    if (fd >= 0) setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return fd;
}

inline bool rc_send(int fd, const std::string &text) {
    uint32_t n = (uint32_t)text.size();
    std::string frame = {(char)(n >> 24), (char)(n >> 16), (char)(n >> 8), (char)n};
    frame += text;
    return send(fd, frame.data(), frame.size(), MSG_NOSIGNAL) == (ssize_t)frame.size();
}

// Exactly n bytes: 1, 0 at the end of the stream, -1 on a time-out or an error.
inline int rc_read_all(int fd, void *into, size_t n) {
    size_t got = 0;
    while (got < n) {
        pollfd p = {fd, POLLIN, 0};
        if (poll(&p, 1, RC_WAIT_MS) != 1) return -1;
        ssize_t r = recv(fd, (char *)into + got, n - got, 0);
        if (r == 0) return 0;
        if (r < 0) return -1;
        got += (size_t)r;
    }
    return 1;
}

// One frame's text; "<end>" at the end of the stream, "<none>" when nothing came in time.
inline std::string rc_read(int fd) {
    unsigned char h[4];
    int r = rc_read_all(fd, h, 4);
    if (r <= 0) return r == 0 ? "<end>" : "<none>";
    std::string text((size_t)h[0] << 24 | (size_t)h[1] << 16 | (size_t)h[2] << 8 | h[3], '\0');
    if (rc_read_all(fd, text.data(), text.size()) <= 0) return "<short>";
    return text;
}

// The IDE's answer to the hello of an engine that connected.
inline std::string rc_hello() { return "[\"TransportHello\",{\"protocol\":1}]"; }

inline bool rc_is(const std::string &text, const std::string &command) {
    const std::string head = "[\"" + command + "\"";
    return text.compare(0, head.size(), head) == 0;
}

// Reads frames until one of the command comes (answered), keeping every text read in *seen
// when given; "<end>", "<none>" or "<short>" when the stream stops first.
inline std::string rc_until(int fd, const std::string &command, std::vector<std::string> *seen = nullptr) {
    for (;;) {
        std::string text = rc_read(fd);
        if (seen) seen->push_back(text);
        if (text.empty() || text[0] == '<' || rc_is(text, command)) return text;
    }
}

// The texts of the AppendSessionOutput messages among seen, joined (JSON escapes kept).
inline std::string rc_output_of(const std::vector<std::string> &seen) {
    const std::string head = "[\"AppendSessionOutput\",{\"result\":\"";
    std::string out;
    for (const std::string &t : seen)
        if (t.compare(0, head.size(), head) == 0 && t.size() >= head.size() + 3)
            out += t.substr(head.size(), t.size() - head.size() - 3);
    return out;
}
