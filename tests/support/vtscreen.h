// A terminal for tests: a pseudo-terminal whose slave the program writes to, and an emulator
// (libvterm) that turns everything read from the master back into a screen of cells. A program
// can be started on the slave as its controlling terminal (vtscreen_spawn); tests wait for the
// screen to show what they expect (vtscreen_wait), within a generous overall time.
#pragma once

#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/ioctl.h>
#include <unistd.h>
#include <vector>
#include <vterm.h>

#include "childproc.h"
#include "testtext.h"

struct VtScreen {
    int master = -1, slave = -1;
    VTerm *vt = nullptr;
    VTermScreen *screen = nullptr;
    std::string written;  // everything read from the master, as bytes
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
    v->written += all;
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

// A row as UTF-8 without its trailing blanks.
inline std::string vtscreen_row(VtScreen *v, int row) {
    int rows, cols;
    vterm_get_size(v->vt, &rows, &cols);
    std::string out = utf8_of(vtscreen_text(v, row, 0, cols));
    size_t end = out.find_last_not_of(' ');
    return end == std::string::npos ? std::string() : out.substr(0, end + 1);
}

// The cursor's cell.
inline VTermPos vtscreen_cursor(VtScreen *v) {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(v->vt), &pos);
    return pos;
}

// Starts program on the slave as its controlling terminal (a session of its own), with the
// environment entries added, in dir when one is given; answers its process id. In the child every signal is at its
// default and none blocked.
inline pid_t vtscreen_spawn(VtScreen *v, const std::string &program, const std::vector<std::string> &args,
                            const std::vector<std::string> &env, const std::string &dir = "") {
    std::vector<char *> argv{const_cast<char *>(program.c_str())};
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        setsid();
        ioctl(v->slave, TIOCSCTTY, 0);
        dup2(v->slave, 0);
        dup2(v->slave, 1);
        dup2(v->slave, 2);
        if (v->slave > 2) close(v->slave);
        close(v->master);
        child_signal_defaults();
        for (const std::string &e : env) putenv(const_cast<char *>(e.c_str()));
        if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(126);
        execv(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

// Reads what the program draws until done() holds: false when it does not within timeout_ms
// (a bound on a test that went wrong, never a margin a passing test waits for).
template <class Done> bool vtscreen_wait(VtScreen *v, Done done, int timeout_ms = 15000) {
    timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
        vtscreen_pump(v);
        if (done()) return true;
        timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        long spent = (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
        if (spent > timeout_ms) return false;
        struct pollfd p = {v->master, POLLIN, 0};
        poll(&p, 1, 100);
    }
}
