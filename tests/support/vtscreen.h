// A terminal for tests: a pseudo-terminal whose slave the program writes to, and an emulator
// (libvterm) that turns everything read from the master back into a screen of cells, and the
// program a test starts on it (vtscreen_spawn, vtscreen_until, vtscreen_end).
#pragma once

#include <csignal>
#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <string>
#include <sys/ioctl.h>
#include <unistd.h>
#include <utility>
#include <vector>
#include <vterm.h>

#include "childproc.h"
#include "disptest.h"

struct VtScreen {
    int master = -1, slave = -1;
    VTerm *vt = nullptr;
    VTermScreen *screen = nullptr;
};

// Opens a rows × cols terminal; false when no pseudo-terminal can be had.
inline bool vtscreen_open(VtScreen *v, int rows, int cols) {
    struct winsize w = {(unsigned short)rows, (unsigned short)cols, 0, 0};
    if (openpty(&v->master, &v->slave, nullptr, nullptr, &w) != 0) return false;
    fcntl(v->master, F_SETFL, fcntl(v->master, F_GETFL) | O_NONBLOCK);
    v->vt = vterm_new(rows, cols);
    vterm_set_utf8(v->vt, 1);
    v->screen = vterm_obtain_screen(v->vt);
    vterm_screen_enable_altscreen(v->screen, 1);
    vterm_screen_reset(v->screen, 1);
    return true;
}

inline void vtscreen_close(VtScreen *v) {
    if (v->vt) vterm_free(v->vt);
    if (v->master >= 0) close(v->master);
    if (v->slave >= 0) close(v->slave);
    *v = VtScreen{};
}

// Everything written to the terminal since the last call, fed to the emulator.
inline std::string vtscreen_pump(VtScreen *v) {
    std::string all;
    char buffer[4096];
    for (;;) {
        ssize_t n = read(v->master, buffer, sizeof buffer);
        if (n <= 0) break;
        all.append(buffer, (size_t)n);
    }
    if (!all.empty()) vterm_input_write(v->vt, all.data(), all.size());
    return all;
}

// The cell at (row, col) from 0.
inline VTermScreenCell vtscreen_cell(VtScreen *v, int row, int col) {
    VTermScreenCell c{};
    vterm_screen_get_cell(v->screen, VTermPos{row, col}, &c);
    return c;
}

// n characters of the screen from (row, col); an empty cell reads as a blank.
inline std::u32string vtscreen_text(VtScreen *v, int row, int col, int n) {
    std::u32string s;
    for (int k = 0; k < n; k++) {
        uint32_t ch = vtscreen_cell(v, row, col + k).chars[0];
        s += ch ? (char32_t)ch : U' ';
    }
    return s;
}

// The terminal becomes rows × cols (the size the program reads, and the emulator's).
inline void vtscreen_resize(VtScreen *v, int rows, int cols) {
    struct winsize w = {(unsigned short)rows, (unsigned short)cols, 0, 0};
    ioctl(v->master, TIOCSWINSZ, &w);
    vterm_set_size(v->vt, rows, cols);
}

// Keys typed: the bytes arrive at the slave in one write.
inline void vtscreen_type(VtScreen *v, const std::string &bytes) {
    ssize_t n = write(v->master, bytes.data(), bytes.size());
    (void)n;
}

// The screen's rows (rows × cols) as UTF-8, blanks at the ends dropped, each ending in a new
// line; what the program wrote is taken first.
inline std::string vtscreen_screen(VtScreen *v, int rows, int cols) {
    vtscreen_pump(v);
    std::string all;
    for (int r = 0; r < rows; r++) {
        std::u32string row = vtscreen_text(v, r, 0, cols);
        while (!row.empty() && row.back() == U' ') row.pop_back();
        all += disptest_utf8(row) + "\n";
    }
    return all;
}

// Reads the terminal until the screen holds text; false when the program never writes it (a
// guard against a hang, not a margin the test waits out).
inline bool vtscreen_until(VtScreen *v, int rows, int cols, const std::string &text) {
    for (int i = 0; i < 3000; i++) {
        if (vtscreen_screen(v, rows, cols).find(text) != std::string::npos) return true;
        usleep(10000);
    }
    return false;
}

// Starts a program on the terminal as its controlling terminal (standard input, output and
// error), in dir when one is given, with TERM=xterm and the settings of env; answers its pid.
// The terminal's slave side is closed here once the child has it.
inline pid_t vtscreen_spawn(VtScreen *v, const char *exe, const std::string &dir = "",
                            const std::vector<std::pair<std::string, std::string>> &env = {}) {
    pid_t pid = fork();
    if (pid == 0) {
        setsid();
        ioctl(v->slave, TIOCSCTTY, 0);
        for (int fd = 0; fd < 3; fd++) dup2(v->slave, fd);
        close(v->master);
        child_signal_defaults();
        if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(126);
        setenv("TERM", "xterm", 1);
        for (const auto &e : env) setenv(e.first.c_str(), e.second.c_str(), 1);
        execl(exe, exe, (char *)nullptr);
        _exit(127);
    }
    close(v->slave);
    v->slave = -1;
    return pid;
}

// The program killed (when *pid names one) and waited for, the terminal closed.
inline void vtscreen_end(VtScreen *v, pid_t *pid) {
    if (*pid > 0) {
        kill(*pid, SIGKILL);
        waitpid(*pid, nullptr, 0);
    }
    *pid = -1;
    vtscreen_close(v);
}
