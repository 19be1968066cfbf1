// Apl-style socket frames for the frame sweep (partners/tcpframe_sweep.cpp) and the libFuzzer
// target of the frame reader (libfuzzer/reader_target.cpp): the frames this interpreter sends,
// captured by a plain peer on 127.0.0.1, and one frame's trip from a peer to a listening
// TCPSocket of the harness's interpreter, whose data APL then uses.
//
// A trip: a new Apl listener S (TCPRecv, TCPError and TCPClose end ⎕DQ), a plain socket that
// connects, writes the bytes and shuts its sending side (a frame cut short ends there), then
// r←⎕DQ'S' and the lines that use what came. Whatever the bytes, the trip ends with one of the
// three events: the frame's value, its refusal, or the close.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "harness.h"
#include "memory/pockutil.h"
#include "sockettest.h"
#include "testtext.h"

inline void tcpframe_end() {
    harness_run({u"⎕EX 'S' 'K' 'r' 'v' 'w'"});
    sockettest_end();
}

inline int64_t tcpframe_port(const char16_t *name) {
    Word v = harness_value(name);
    return ws_is_block(v) ? pk_item_as_int(ws_ptr(v), 0, -1) : -1;
}

inline bool tcpframe_read_all(int fd, char *to, size_t n) {
    for (size_t at = 0; at < n;) {
        ssize_t r = recv(fd, to + at, n - at, 0);
        if (r <= 0) return false;
        at += (size_t)r;
    }
    return true;
}

// The values the seeds carry, each sent by a Unicode and, where it can be, by a Classic socket.
inline const std::vector<std::u16string> &tcpframe_values() {
    static const std::vector<std::u16string> values = {
        u"1 2 3", u"'abc'", u"(1 2)(3 'xy')", u"2 3⍴⍳6", u"1.5 ¯2.5 1E300", u"3J4 0J1", u"1 0 1 1",
        u"'⍺⍵∊'", u"⊂⊂⊂⍳2", u"0⍴⊂''", u"⍬", u"(⎕NS '').(a b)←1 'two'", u"{⍵+1}", u"⎕UCS 0 127 128 255 65535",
        u"2 2 2⍴'ab' 1", u"¯128 127 ¯32768 32767 2147483647",
    };
    return values;
}

// The frames the interpreter sends of the values: a plain listener takes a client TCPSocket's
// connection, the client sends each value, and the peer reads the frames (8-byte header, then
// the payload length the header gives).
inline std::vector<std::string> tcpframe_seeds() {
    std::vector<std::string> frames;
    for (const char16_t *encoding : {u"Unicode", u"Classic"}) {
        int l = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t n = sizeof a;
        if (l < 0 || bind(l, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || listen(l, 1) != 0 ||
            getsockname(l, reinterpret_cast<sockaddr *>(&a), &n) != 0) {
            if (l >= 0) close(l);
            return frames;
        }
        std::u16string port = ascii_u16(std::to_string(ntohs(a.sin_port)));
        harness_run({u"'K'⎕WC'TCPSocket'('RemoteAddr' '127.0.0.1')('RemotePort' " + port +
                         u")('Style' 'Apl')('Encoding' '" + encoding + u"')('Event' 'TCPConnect' 1)",
                     u"r←⎕DQ'K'"});
        int peer = accept(l, nullptr, nullptr);
        close(l);
        for (const std::u16string &v : tcpframe_values()) {
            // A value the encoding cannot carry (a dfn or a wide character in Classic) sends nothing.
            if (!harness_run({u"v←" + v, u"r←2⎕NQ'K' 'TCPSend' v"}).errors.empty()) continue;
            char head[8];
            if (peer < 0 || !tcpframe_read_all(peer, head, 8)) break;
            uint32_t w[2];
            memcpy(w, head, 8);
            size_t length = ntohl(w[0]) + ((size_t)(ntohl(w[1]) & ~0x7FFu) << 21);
            std::string frame(head, 8);
            frame.resize(8 + length);
            if (!tcpframe_read_all(peer, &frame[8], length)) break;
            frames.push_back(frame);
        }
        harness_run({u"⎕EX 'K' 'r' 'v'"});
        if (peer >= 0) close(peer);
    }
    return frames;
}

// What is done with a trip's outcome r (TCPRecv's data, if it came).
inline const std::vector<std::u16string> &tcpframe_use_lines() {
    static const std::vector<std::u16string> lines = {
        u"v←{3≤≢⍵:3⊃⍵ ⋄ ⍬}r", u"⍴v", u"≡v", u"v≡v", u"⍕v", u"w←1(220⌶)v", u"⎕EX 'S' 'r' 'v' 'w'"};
    return lines;
}

// One trip of bytes; after each line check answers false to stop (the line's index given).
inline bool tcpframe_trip(const std::string &bytes, const std::function<bool(size_t)> &check) {
    harness_run({u"'S'⎕WC'TCPSocket'('LocalAddr' '127.0.0.1')('LocalPort' 0)('Style' 'Apl')"
                 u"('Event'('TCPRecv' 1)('TCPError' 1)('TCPClose' 1))",
                 u"p←S.LocalPort"});
    int fd = sockettest_connect((int)tcpframe_port(u"p"), false);
    if (fd < 0) return false;
    for (size_t at = 0; at < bytes.size();) {
        ssize_t w = send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
        if (w <= 0) break;
        at += (size_t)w;
    }
    shutdown(fd, SHUT_WR);
    bool ok = true;
    harness_run({u"r←⎕DQ'S'"});
    if (!check(0)) ok = false;
    for (size_t k = 0; ok && k < tcpframe_use_lines().size(); k++) {
        harness_run({tcpframe_use_lines()[k]});
        ok = check(k + 1);
    }
    close(fd);
    return ok;
}
