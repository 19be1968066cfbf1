// The terminal under the console: output, full-screen modes, size, SIGWINCH and keys.
#include "host/system/terminal.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <fcntl.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include "files/trans.h"
#include "host/system/termkeys.h"
#include "host/window/dlgnav.h"
#include "host/window/keyboard.h"
#include "host/window/msgloop.h"
#include "names/external/using.h"

int terminal_fd = -1;
static dev_t terminal_found_dev;
static ino_t terminal_found_ino;
uint64_t terminal_bytes_out;

// Whether fd still holds the terminal that was taken.
static bool terminal_same() {
    struct stat st;
    return terminal_fd >= 0 && fstat(terminal_fd, &st) == 0 && st.st_dev == terminal_found_dev &&
           st.st_ino == terminal_found_ino && isatty(terminal_fd);
}

int terminal_open(int fd) {
    struct stat st;
    if (fd < 0 || !isatty(fd) || fstat(fd, &st) != 0) return -1;
    terminal_fd = fd;
    terminal_found_dev = st.st_dev;
    terminal_found_ino = st.st_ino;
    return 0;
}

// ---- Output ----

static char terminal_out_buffer[16384];
static size_t terminal_out_used;

// Writes all of p; gives up on any error but an interruption.
static void terminal_write_all(int fd, const char *p, size_t n) {
    while (n) {
        ssize_t r = write(fd, p, n);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return;
        p += r;
        n -= (size_t)r;
    }
}

void terminal_flush() {
    if (terminal_out_used && terminal_same()) terminal_write_all(terminal_fd, terminal_out_buffer, terminal_out_used);
    terminal_out_used = 0;
}

void terminal_write(const char *p, size_t n) {
    terminal_bytes_out += n;
    while (n) {
        if (terminal_out_used == sizeof terminal_out_buffer) terminal_flush();
        size_t k = std::min(n, sizeof terminal_out_buffer - terminal_out_used);
        memcpy(terminal_out_buffer + terminal_out_used, p, k);
        terminal_out_used += k;
        p += k;
        n -= k;
    }
}

void terminal_puts(const char *s) { terminal_write(s, strlen(s)); }

void terminal_put_char(char32_t c) {
    uint8_t utf8[8];
    int n = utf8_encode_char(c < 32 ? 32 : (uint32_t)c, utf8);
    if (n <= 0) n = utf8_encode_char(0xFFFD, utf8);
    terminal_write(reinterpret_cast<const char *>(utf8), (size_t)n);
}

// ---- Modes ----

int terminal_in_full_screen;
static struct termios terminal_entry_modes;
static const char *terminal_leave_text;
static volatile sig_atomic_t terminal_modes_saved;

bool terminal_full_screen_enter(const char *enter, const char *leave) {
    if (terminal_in_full_screen) return true;
    struct termios t;
    if (!terminal_same() || tcgetattr(terminal_fd, &t) != 0) return false;
    terminal_entry_modes = t;
    terminal_modes_saved = 1;
    t.c_lflag &= ~(tcflag_t)(ICANON | ECHO);
    t.c_lflag |= ISIG;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    tcsetattr(terminal_fd, TCSANOW, &t);
    terminal_leave_text = leave;
    terminal_in_full_screen = 1;
    terminal_puts(enter);
    terminal_flush();
    return true;
}

void terminal_suspend_key(bool on) {
    struct termios t;
    if (!terminal_in_full_screen || !terminal_same() || tcgetattr(terminal_fd, &t) != 0) return;
    t.c_cc[VSUSP] = on ? terminal_entry_modes.c_cc[VSUSP] : _POSIX_VDISABLE;
    tcsetattr(terminal_fd, TCSANOW, &t);
}

void terminal_full_screen_leave() {
    if (!terminal_in_full_screen) return;
    terminal_keys(false);
    terminal_puts(terminal_leave_text);
    terminal_flush();
    terminal_in_full_screen = 0;
    if (terminal_modes_saved && terminal_same()) tcsetattr(terminal_fd, TCSADRAIN, &terminal_entry_modes);
    terminal_modes_saved = 0;
}

// ---- Line mode ----

int terminal_in_line_mode;
static struct termios terminal_line_modes;
static char terminal_line_leave[256];  // a plain copy: the crash handler writes it

bool terminal_line_mode_enter(const std::string &enter, const std::string &leave) {
    if (terminal_in_line_mode) return true;
    struct termios t;
    if (!terminal_same() || tcgetattr(terminal_fd, &t) != 0) return false;
    terminal_line_modes = t;
    // Keys one by one, unechoed; the interrupt and quit keys still signal, and no key is taken
    // by the driver for itself (IEXTEN's literal-next and discard).
    t.c_lflag &= ~(tcflag_t)(ICANON | ECHO | IEXTEN);
    t.c_lflag |= ISIG;
    // Carriage returns and line feeds as they come: a pasted CR LF is one line end.
    t.c_iflag &= ~(tcflag_t)(ICRNL | INLCR | IGNCR);
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    tcsetattr(terminal_fd, TCSANOW, &t);
    size_t n = std::min(leave.size(), sizeof terminal_line_leave - 1);
    memcpy(terminal_line_leave, leave.data(), n);
    terminal_line_leave[n] = 0;
    terminal_in_line_mode = 1;
    terminal_write(enter.data(), enter.size());
    terminal_flush();
    return true;
}

void terminal_line_mode_leave() {
    if (!terminal_in_line_mode) return;
    terminal_puts(terminal_line_leave);
    terminal_flush();
    terminal_in_line_mode = 0;
    if (terminal_same()) tcsetattr(terminal_fd, TCSANOW, &terminal_line_modes);
}

void terminal_exit_restore() {
    if (terminal_in_line_mode) {
        terminal_in_line_mode = 0;
        if (terminal_fd >= 0) {
            terminal_write_all(terminal_fd, terminal_line_leave, strlen(terminal_line_leave));
            tcsetattr(terminal_fd, TCSANOW, &terminal_line_modes);
        }
    }
    if (!terminal_in_full_screen) return;
    terminal_in_full_screen = 0;
    int fd = terminal_fd;
    if (fd < 0) return;
    if (terminal_leave_text) terminal_write_all(fd, terminal_leave_text, strlen(terminal_leave_text));
    if (terminal_modes_saved) tcsetattr(fd, TCSANOW, &terminal_entry_modes);
    terminal_modes_saved = 0;
}

static size_t terminal_key_head, terminal_key_count;

void terminal_close() {
    terminal_line_mode_leave();
    terminal_full_screen_leave();
    terminal_winch_remove();
    terminal_out_used = 0;
    terminal_key_head = terminal_key_count = 0;  // what was read belonged to that terminal
    terminal_fd = -1;
}

// ---- Size and SIGWINCH ----

bool terminal_size(int32_t *rows, int32_t *cols) {
    struct winsize w;
    if (terminal_fd < 0 || ioctl(terminal_fd, TIOCGWINSZ, &w) != 0 || !w.ws_row || !w.ws_col) return false;
    *rows = w.ws_row;
    *cols = w.ws_col;
    return true;
}

volatile sig_atomic_t terminal_resize_flag;
void (*terminal_resize_hook)(int32_t rows, int32_t cols);
static int terminal_winch_pipe[2] = {-1, -1};
static struct sigaction terminal_winch_previous;

static void terminal_winch_handler(int) {
    int saved = errno;
    terminal_resize_flag = 1;
    if (terminal_winch_pipe[1] >= 0) {
        char b = 1;
        ssize_t r = write(terminal_winch_pipe[1], &b, 1);
        (void)r;
    }
    errno = saved;
}

static void terminal_winch_ready(int, uint32_t, void *) { terminal_resized_take(); }

void terminal_winch_install() {
    if (terminal_winch_pipe[0] >= 0) return;
    if (pipe2(terminal_winch_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        terminal_winch_pipe[0] = terminal_winch_pipe[1] = -1;
        return;
    }
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = terminal_winch_handler;
    sa.sa_flags = SA_RESTART;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGWINCH, &sa, &terminal_winch_previous);
    qw_watch_fd(terminal_winch_pipe[0], EPOLLIN, terminal_winch_ready, nullptr);
}

void terminal_winch_remove() {
    if (terminal_winch_pipe[0] < 0) return;
    sigaction(SIGWINCH, &terminal_winch_previous, nullptr);
    qw_unwatch_fd(terminal_winch_pipe[0]);
    close(terminal_winch_pipe[0]);
    close(terminal_winch_pipe[1]);
    terminal_winch_pipe[0] = terminal_winch_pipe[1] = -1;
    terminal_resize_flag = 0;
}

void terminal_resized_take() {
    if (!terminal_resize_flag) return;
    terminal_resize_flag = 0;
    char drain[64];
    if (terminal_winch_pipe[0] >= 0)
        while (read(terminal_winch_pipe[0], drain, sizeof drain) > 0) {
        }
    int32_t rows, cols;
    if (terminal_size(&rows, &cols) && terminal_resize_hook) terminal_resize_hook(rows, cols);
}

// ---- Keys ----

int terminal_key_stream = -1;
int terminal_esc_wait_ms = 25;
int32_t terminal_mouse_row = -1, terminal_mouse_col = -1;

// Bytes read from the terminal and not yet decoded: terminal_key_buffer[head, head + count).
static uint8_t terminal_key_buffer[4096];

int (*terminal_key_wait)(int fd);

// The terminal's description, read again when TERM names another one.
static std::string terminal_keys_term;
static void terminal_keys_describe() {
    const char *t = getenv("TERM");
    std::string now = t ? t : "";
    if (termkeys_loaded() && now == terminal_keys_term) return;
    terminal_keys_term = now;
    termkeys_load(now.c_str());
}

// Whether a byte comes within wait_ms: on the virtual clock the wait is a look at the
// descriptor and the clock moved on by wait_ms.
static bool terminal_byte_within(int wait_ms) {
    struct pollfd p = {terminal_fd, POLLIN, 0};
    int r;
    do r = poll(&p, 1, qw_clock_is_virtual() ? 0 : wait_ms);
    while (r < 0 && errno == EINTR);
    if (r <= 0 && qw_clock_is_virtual() && wait_ms > 0) qw_clock_advance((uint64_t)wait_ms);
    return r > 0;
}

int terminal_key_fill(int wait_ms, size_t most) {
    if (terminal_key_head) {
        memmove(terminal_key_buffer, terminal_key_buffer + terminal_key_head, terminal_key_count);
        terminal_key_head = 0;
    }
    if (terminal_key_count == sizeof terminal_key_buffer) return 1;
    if (wait_ms < 0) {
        // (An interrupt or a stop ends the wait without a byte: the read then waits as it must.)
        if (terminal_key_wait) terminal_key_wait(terminal_fd);
    } else if (!terminal_byte_within(wait_ms)) {
        return 0;
    }
    size_t room = std::min(most, sizeof terminal_key_buffer - terminal_key_count);
    ssize_t n;
    do n = read(terminal_fd, terminal_key_buffer + terminal_key_count, room);
    while (n < 0 && errno == EINTR);
    if (n <= 0) return -1;
    terminal_key_count += (size_t)n;
    return 1;
}

const uint8_t *terminal_key_bytes(size_t *n) {
    *n = terminal_key_count;
    return terminal_key_buffer + terminal_key_head;
}

void terminal_key_consume(size_t n) {
    if (n > terminal_key_count) n = terminal_key_count;
    terminal_key_head += n;
    terminal_key_count -= n;
    if (!terminal_key_count) terminal_key_head = 0;
}

int terminal_next_event(TermEvent *e, bool wait, size_t most) {
    terminal_keys_describe();
    for (;;) {
        if (!terminal_key_count && !wait) return -1;
        if (!terminal_key_count && terminal_key_fill(-1, most) < 0) return 0;
        if (!terminal_key_count) continue;
        size_t k = termkeys_decode(terminal_key_buffer + terminal_key_head, terminal_key_count, false, e);
        if (!k) {
            // The start of a sequence: the rest comes at once, or what came is all there is.
            if (terminal_key_fill(terminal_esc_wait_ms, most) > 0) continue;
            k = termkeys_decode(terminal_key_buffer + terminal_key_head, terminal_key_count, true, e);
        }
        terminal_key_consume(k);
        return 1;
    }
}

// Key codes of the screen manager (the two-letter names of the input translate table).
enum TerminalKeyCode : int32_t {
    KC_ER = -4, KC_BT = -6, KC_UC = -8, KC_DC = -9, KC_RC = -10, KC_LC = -11, KC_US = -12,
    KC_DS = -13, KC_HO = -20, KC_IN = -23, KC_DI = -25, KC_DB = -27, KC_EN = -48, KC_D1 = -56,
    KC_U1 = -61, KC_F0 = -256,
};

// The screen manager's code of each key it reads (modifiers other than Shift with Tab are not
// told apart).
struct TerminalKeyRow {
    int32_t vk, code;
};
static const TerminalKeyRow TerminalKeyTable[] = {
    {VK_UP, KC_UC},       {VK_DOWN, KC_DC},   {VK_RIGHT, KC_RC},  {VK_LEFT, KC_LC},  {VK_HOME, KC_HO},
    {VK_END, KC_EN},      {VK_INSERT, KC_IN}, {VK_DELETE, KC_DI}, {VK_PRIOR, KC_US}, {VK_NEXT, KC_DS},
    {VK_RETURN, KC_ER},   {VK_BACK, KC_DB},
};
// The function keys' groups of twelve: none, Shift, Ctrl, Ctrl+Shift, Alt, Alt+Shift.
static const int32_t TerminalFkeyGroups[] = {0, HOTKEYF_SHIFT, HOTKEYF_CONTROL, HOTKEYF_CONTROL | HOTKEYF_SHIFT,
                                             HOTKEYF_ALT, HOTKEYF_ALT | HOTKEYF_SHIFT};

static int32_t terminal_sm_code(const TermEvent &e) {
    if (e.kind == TE_MOUSE) {
        // Motion and wheel reports are no clicks.
        if (e.motion || e.wheel || e.button == 3) return TT_CODE_NOTHING;
        terminal_mouse_row = e.row;
        terminal_mouse_col = e.col;
        static const int order[3] = {0, 2, 1};  // left, middle, right as buttons 1, 3, 2
        return (e.pressed ? KC_D1 : KC_U1) - order[e.button];
    }
    if (e.kind != TE_KEY) return TT_CODE_NOTHING;
    // A control byte goes to the input's control table as it came (DEL is the destructive
    // backspace).
    if (e.byte >= 0) return e.byte == 127 ? KC_DB : e.byte;
    if (e.vk == VK_TAB) return e.mods & HOTKEYF_SHIFT ? KC_BT : 9;
    if (e.vk >= VK_F1 && e.vk <= VK_F12) {
        for (int g = 0; g < 6; g++)
            if (TerminalFkeyGroups[g] == e.mods) return KC_F0 - (e.vk - VK_F1 + 1 + 12 * g);
        return TT_CODE_NOTHING;
    }
    if (e.ch) return (int32_t)e.ch;
    for (const TerminalKeyRow &k : TerminalKeyTable)
        if (k.vk == e.vk) return k.code;
    return e.vk == VK_ESCAPE ? 27 : TT_CODE_NOTHING;
}

int32_t terminal_key(int stream) {
    if (stream != terminal_key_stream || terminal_fd < 0) return TT_CODE_AS_IS;
    TermEvent e;
    if (!terminal_next_event(&e, true, TERMINAL_READ_ALL)) return 0;
    return terminal_sm_code(e);
}

bool terminal_key_buffered() { return terminal_key_count > 0; }

void terminal_keys(bool on) {
    tt_key_decoder = on ? terminal_key : nullptr;
    if (on) terminal_keys_describe();
}
