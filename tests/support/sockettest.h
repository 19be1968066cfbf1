// What the tests, sweeps and benchmarks of TCPSockets share: the harness's interpreter made
// ready for sockets and their waits, and a plain connection to a port on 127.0.0.1.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include "err.h"
#include "gui/glue.h"
#include "gui/objlife.h"
#include "gui/windows/winprops.h"
#include "host/window/qwin_test.h"
#include "partners/tcp.h"

// After harness_begin: qwin's test state, the window hooks, no main window, a fresh object
// table, the socket layer started afresh, and the main loop marked as started (an error in a
// notification then unwinds as in a session).
inline void sockettest_begin() {
    qwt_reset();
    gui_install_window_hooks();
    gui_main_window_forget();
    gui_object_table_reset();
    tcp_shutdown();
    err_main_started = 1;
}

// The other end of sockettest_begin, before harness_end: the sockets shut, window properties
// and qwin's windows (with their surfaces) gone, the window hooks cleared.
inline void sockettest_end() {
    tcp_shutdown();
    wprop_clear();
    qwt_reset();
    gui_main_window_forget();
    gui_window_hooks = GuiWindowHooks{};
}

// A blocking connection to 127.0.0.1:port (without delay on small writes when nodelay); -1 on
// failure.
inline int sockettest_connect(int port, bool nodelay) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons((uint16_t)port);
    int on = 1;
    if (nodelay) setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
        close(fd);
        fd = -1;
    }
    return fd;
}
