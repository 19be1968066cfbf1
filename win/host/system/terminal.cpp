// The terminal under the console: output, full-screen modes, size, SIGWINCH and keys.
#include "host/system/terminal.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include "files/trans.h"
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

void terminal_full_screen_leave() {
    if (!terminal_in_full_screen) return;
    terminal_keys(false);
    terminal_puts(terminal_leave_text);
    terminal_flush();
    terminal_in_full_screen = 0;
    if (terminal_modes_saved && terminal_same()) tcsetattr(terminal_fd, TCSADRAIN, &terminal_entry_modes);
    terminal_modes_saved = 0;
}

void terminal_exit_restore() {
    if (!terminal_in_full_screen) return;
    terminal_in_full_screen = 0;
    int fd = terminal_fd;
    if (fd < 0) return;
    if (terminal_leave_text) terminal_write_all(fd, terminal_leave_text, strlen(terminal_leave_text));
    if (terminal_modes_saved) tcsetattr(fd, TCSANOW, &terminal_entry_modes);
    terminal_modes_saved = 0;
}

void terminal_close() {
    terminal_full_screen_leave();
    terminal_winch_remove();
    terminal_out_used = 0;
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

static uint8_t terminal_key_buffer[256];
static int terminal_key_head, terminal_key_count;

const int TERMINAL_BYTE_NONE = -1, TERMINAL_BYTE_END = -2;

// The next byte of the terminal: at once when one waits; else within wait_ms (-1: as long as
// it takes). TERMINAL_BYTE_NONE when none came in time, TERMINAL_BYTE_END at the end of input.
int (*terminal_key_wait)(int fd);

static int terminal_key_byte(int wait_ms) {
    if (!terminal_key_count) {
        // (An interrupt or a stop ends the wait without a byte: the read then waits as it must.)
        if (wait_ms < 0 && terminal_key_wait) terminal_key_wait(terminal_fd);
        if (wait_ms >= 0) {
            struct pollfd p = {terminal_fd, POLLIN, 0};
            int r;
            do r = poll(&p, 1, wait_ms);
            while (r < 0 && errno == EINTR);
            if (r <= 0) return TERMINAL_BYTE_NONE;
        }
        ssize_t n;
        do n = read(terminal_fd, terminal_key_buffer, sizeof terminal_key_buffer);
        while (n < 0 && errno == EINTR);
        if (n <= 0) return TERMINAL_BYTE_END;
        terminal_key_head = 0;
        terminal_key_count = (int)n;
    }
    terminal_key_count--;
    return terminal_key_buffer[terminal_key_head++];
}

// The byte that was read last is read again.
static void terminal_key_unread() {
    terminal_key_head--;
    terminal_key_count++;
}

// Key codes of the screen manager (the two-letter names of the input translate table).
enum TerminalKeyCode : int32_t {
    KC_ER = -4, KC_BT = -6, KC_UC = -8, KC_DC = -9, KC_RC = -10, KC_LC = -11, KC_US = -12,
    KC_DS = -13, KC_HO = -20, KC_IN = -23, KC_DI = -25, KC_DB = -27, KC_EN = -48, KC_D1 = -56,
    KC_U1 = -61,
};

// The final bytes of CSI and SS3 sequences without parameters.
struct TerminalFinalKey {
    char final;
    int32_t code;
};
static const TerminalFinalKey TerminalFinalTable[] = {
    {'A', KC_UC}, {'B', KC_DC}, {'C', KC_RC}, {'D', KC_LC}, {'Z', KC_BT},
    {'H', KC_HO}, {'F', KC_EN}, {'M', KC_ER},  // SS3 M: the keypad's Enter
};
// The numbers of "CSI n ~".
static const int32_t TerminalTildeTable[9] = {
    TT_CODE_NOTHING, KC_HO, KC_IN, KC_DI, KC_EN, KC_US, KC_DS, KC_HO, KC_EN,
};

// An SGR mouse report after "CSI <": button;column;row then M (pressed) or m (released).
static int32_t terminal_mouse_report() {
    int32_t n[3] = {0, 0, 0};
    int k = 0, b;
    for (;;) {
        b = terminal_key_byte(terminal_esc_wait_ms);
        if (b >= '0' && b <= '9') {
            if (n[k] < 100000) n[k] = n[k] * 10 + (b - '0');
        } else if (b == ';' && k < 2) {
            k++;
        } else {
            break;
        }
    }
    if ((b != 'M' && b != 'm') || k != 2) return TT_CODE_NOTHING;
    // Motion and wheel reports are no clicks.
    if (n[0] & (32 | 64)) return TT_CODE_NOTHING;
    int button = n[0] & 3;
    if (button == 3) return TT_CODE_NOTHING;
    terminal_mouse_row = n[2] - 1;
    terminal_mouse_col = n[1] - 1;
    static const int order[3] = {0, 2, 1};  // left, middle, right as buttons 1, 3, 2
    return (b == 'M' ? KC_D1 : KC_U1) - order[button];
}

// After ESC: a CSI ('[') or SS3 ('O') sequence, else a lone ESC.
static int32_t terminal_escape_sequence() {
    int intro = terminal_key_byte(terminal_esc_wait_ms);
    if (intro == TERMINAL_BYTE_NONE || intro == TERMINAL_BYTE_END) return 27;
    if (intro != '[' && intro != 'O') {
        terminal_key_unread();
        return 27;
    }
    int b = terminal_key_byte(terminal_esc_wait_ms);
    if (intro == '[' && b == '<') return terminal_mouse_report();
    int32_t number = -1;
    while (b >= '0' && b <= '?') {  // parameters: digits, ';' and the like
        if (b >= '0' && b <= '9') number = (number < 0 ? 0 : number * 10 % 100000) + (b - '0');
        b = terminal_key_byte(terminal_esc_wait_ms);
    }
    while (b >= ' ' && b <= '/') b = terminal_key_byte(terminal_esc_wait_ms);  // intermediates
    if (b == '~') return number >= 0 && number < 9 ? TerminalTildeTable[number] : TT_CODE_NOTHING;
    for (const TerminalFinalKey &k : TerminalFinalTable)
        if (b == k.final) return k.code;
    return TT_CODE_NOTHING;
}

int32_t terminal_key(int stream) {
    if (stream != terminal_key_stream || terminal_fd < 0) return TT_CODE_AS_IS;
    int b = terminal_key_byte(-1);
    if (b == TERMINAL_BYTE_END) return 0;
    if (b == 27) return terminal_escape_sequence();
    if (b == 127) return KC_DB;
    if (b < 0x80) return b;
    int n = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 0;
    if (!n) return 0xFFFD;
    uint8_t bytes[8] = {(uint8_t)b};
    for (int k = 1; k < n; k++) {
        int c = terminal_key_byte(terminal_esc_wait_ms);
        if (c < 0) return 0xFFFD;
        bytes[k] = (uint8_t)c;
    }
    uint32_t code;
    return utf8_decode_char(&code, bytes) == n ? (int32_t)code : 0xFFFD;
}

bool terminal_key_buffered() { return terminal_key_count > 0; }

void terminal_keys(bool on) {
    tt_key_decoder = on ? terminal_key : nullptr;
    if (!on) terminal_key_count = 0;
}
