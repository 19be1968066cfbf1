// The console's terminal modes over termios.
#include "host/system/console.h"

#include <csignal>
#include <termios.h>
#include <unistd.h>

#include "host/system/terminal.h"

static struct termios console_saved, console_session;
static volatile sig_atomic_t console_saved_fd = -1;

int console_mode_save(int fd) {
    struct termios t;
    if (tcgetattr(fd, &t) != 0) return -1;
    console_saved = t;
    console_saved_fd = fd;
    t.c_lflag |= ICANON | ECHO | ISIG;
    console_session = t;
    tcsetattr(fd, TCSANOW, &t);
    return 0;
}

// tcsetattr is async-signal-safe, so the crash handler may call this. A form on the terminal
// is taken off first (alternate screen, keypad and mouse reports ended).
void console_mode_restore() {
    terminal_exit_restore();
    int fd = console_saved_fd;
    if (fd < 0) return;
    console_saved_fd = -1;
    tcsetattr(fd, TCSANOW, &console_saved);
}

void console_mode_for_command() {
    terminal_line_mode_leave();  // a line editor's modes are no program's
    int fd = console_saved_fd;
    if (fd >= 0) tcsetattr(fd, TCSANOW, &console_saved);
}

void console_mode_for_session() {
    int fd = console_saved_fd;
    if (fd >= 0) tcsetattr(fd, TCSANOW, &console_session);
}

bool console_mode_saved() { return console_saved_fd >= 0; }
