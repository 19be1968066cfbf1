// A terminal for tests: a pseudo-terminal whose slave the program writes to, and an emulator
// (libvterm) that turns everything read from the master back into a screen of cells.
#pragma once

#include <fcntl.h>
#include <pty.h>
#include <string>
#include <sys/ioctl.h>
#include <unistd.h>
#include <vterm.h>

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
