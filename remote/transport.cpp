// The built-in transport: the table its Tavo2Init answers and the start text that says how the
// link is made (a comma-separated list: role=listen or role=connect, port=N in 0-65535, and
// optionally host= one of 127.0.0.1, ::1, localhost: the link never leaves this machine).
// The socket side of the transport is not here yet: a start text that reads well is refused
// with a text saying so, never reported as a started link.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "remote/link.h"

namespace {

enum TransportError { TE_GOOD = 0, TE_BAD_START = 1, TE_NO_SOCKETS = 2 };

struct TransportStart {
    int listen;  // 1 listen, 0 connect
    int port;
};

const size_t TRANSPORT_TEXT_MAX = 512;
char transport_bad_item[TRANSPORT_TEXT_MAX];

bool transport_item_is(const char *item, size_t n, const char *text) {
    return strlen(text) == n && memcmp(item, text, n) == 0;
}

// Reads the start text; false with the offending item kept for the error text.
bool transport_parse_start(const char *text, TransportStart *out) {
    out->listen = -1;
    out->port = -1;
    const char *p = text;
    while (true) {
        const char *end = strchr(p, ',');
        size_t n = end ? (size_t)(end - p) : strlen(p);
        bool good = false;
        if (n > 5 && memcmp(p, "role=", 5) == 0) {
            good = transport_item_is(p + 5, n - 5, "listen") || transport_item_is(p + 5, n - 5, "connect");
            out->listen = transport_item_is(p + 5, n - 5, "listen");
        } else if (n > 5 && n <= 10 && memcmp(p, "port=", 5) == 0) {
            int v = 0;
            good = true;
            for (size_t i = 5; i < n; ++i) {
                if (p[i] < '0' || p[i] > '9') good = false;
                else v = v * 10 + (p[i] - '0');
            }
            good = good && v <= 65535;
            out->port = v;
        } else if (n > 5 && memcmp(p, "host=", 5) == 0) {
            good = transport_item_is(p + 5, n - 5, "127.0.0.1") || transport_item_is(p + 5, n - 5, "::1") ||
                   transport_item_is(p + 5, n - 5, "localhost");
        }
        if (!good) {
            snprintf(transport_bad_item, sizeof transport_bad_item, "%.*s", (int)(n < 200 ? n : 200), p);
            return false;
        }
        if (!end) break;
        p = end + 1;
    }
    if (out->listen < 0 || out->port < 0) {
        snprintf(transport_bad_item, sizeof transport_bad_item, "%s", out->listen < 0 ? "role=" : "port=");
        return false;
    }
    return true;
}

int transport_enable(int on) {
    if (!on) return TE_GOOD;
    char text[1024];
    remote_config_callback("TAVO\\Init", text, sizeof text);
    TransportStart start;
    if (!transport_parse_start(text, &start)) return TE_BAD_START;
    return TE_NO_SOCKETS;
}

int transport_get_text(uint64_t, const char **, int *) { return 1; }
void transport_release(uint64_t) {}
int transport_send_text(const char *, int) { return 0; }

void transport_error_text(int code, char *buffer, int size) {
    if (size <= 0) return;
    if (code == TE_BAD_START)
        snprintf(buffer, (size_t)size, "TAVO\\Init: \"%s\" is not role=listen or role=connect, "
                 "port=0-65535 or host=127.0.0.1, ::1 or localhost", transport_bad_item);
    else if (code == TE_NO_SOCKETS)
        snprintf(buffer, (size_t)size, "the TAVO link's sockets are not available in this build");
    else
        snprintf(buffer, (size_t)size, "TAVO link error %d", code);
}

TransportTable BuiltinTransportTable = {
    nullptr, nullptr, (void *)1, transport_enable, transport_get_text, transport_release,
    transport_send_text, transport_error_text,
};

}  // namespace

TransportTable *transport_builtin_init(void *) { return &BuiltinTransportTable; }
