// The console line reader over term_line and the writer that mirrors output into it.
#include "session/console.h"

#include <cerrno>
#include <cstdio>

#include "core/parseint.h"
#include "core/si.h"
#include "core/standins.h"
#include "display/channel.h"
#include "err.h"
#include "files/trans.h"
#include "memory/pockutil.h"
#include "memory/unicode.h"
#include "session.h"
#include "session/overstrike.h"
#include "remote/link.h"
#include "remote/session.h"
#include "session/pump.h"
#include "session/termsession.h"
#include "host/system/terminal.h"

static InputLine console_line;
static InputLine console_ask_again;
InputLine *const INPUT_ASK_AGAIN = &console_ask_again;

InputChannel input_channel = {tty_read_line, tt_put_char};

bool input_channel_is_console() { return input_channel.reader == tty_read_line || input_channel.reader == term_read_line; }

int32_t (*tty_code_source)() = tty_stdin_code;

volatile int tty_timed_out;

// Set when standard input ended while the link's transport was enabled: from then on the
// reader takes its codes from the keyboard queue alone.
static int tty_stdin_ended;

// The wait's answer when the keyboard queue has a key for the reader.
const int TTY_KEY_QUEUED = -4;

// Waits until standard input has a byte to read (1) or the keyboard queue a key (2), through
// the message pump, so that posted messages, timers, interrupts and the ⎕RTL limit are seen and
// ready GUI events run meanwhile (a read blocked in the system would see none: the signal
// handlers restart it). Once standard input has ended only the queue is waited for. -1 when an
// interrupt ended the wait; the ⎕RTL time-out raises TIMEOUT.
static int tty_wait_input() {
    if (KeyQueue.count > 0 && kbd_queue_ready() == 1) return 2;
    if (!tty_stdin_ended && stdin->_IO_read_ptr < stdin->_IO_read_end) return 1;  // read ahead already
    int r = msg_pump_wait_readable(tty_stdin_ended ? -1 : 0, &tty_timed_out, 1);
    if (r == 0) {
        tty_end_input();
        err_raise(EN_TIMEOUT, 0, 0, "aplio", 619);
    }
    return r;
}

// Waits for the next byte of standard input and leaves it unread: EOF at end of input, -3 when
// an interrupt cut the wait short, TTY_KEY_QUEUED when the keyboard queue has a key first.
// SIGTERM ends the process.
static int tty_peek_stdin() {
    for (;;) {
        if (intr_term_signal) err_terminate();
        if (tty_stdin_ended && !remote_transport_enabled() && KeyQueue.count == 0) return EOF;
        int waited = tty_wait_input();
        if (waited == 2) return TTY_KEY_QUEUED;
        if (waited < 0) {
            if (intr_term_signal) err_terminate();
            return -3;
        }
        int c = getc_unlocked(stdin);
        // A signal that cut the wait short may leave errno changed by its handler.
        if (c == EOF && intr_term_signal) err_terminate();
        if (c == EOF && ferror(stdin)) {
            bool interrupted = errno == EINTR || intr_weak;
            clearerr(stdin);
            if (intr_weak) return -3;
            if (interrupted) continue;
        }
        if (c != EOF) ungetc(c, stdin);
        return c;
    }
}

// A character of two to four UTF-8 bytes, its lead byte read: the bytes that continue it are
// taken, anything else is left for the next code. An invalid form is U+FFFD.
static int32_t tty_stdin_utf8(int lead) {
    int n = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (!n || lead >= 0xF8) return 0xFFFD;
    char bytes[4] = {(char)lead};
    int got = 1;
    while (got < n) {
        int c = getc_unlocked(stdin);
        if (c == EOF) break;
        if ((c & 0xC0) != 0x80) {
            ungetc(c, stdin);
            break;
        }
        bytes[got++] = (char)c;
    }
    char32_t out[4];
    Word count = utf32_from_utf8(out, 4, bytes, (size_t)got);
    return got == n && count == 1 ? (int32_t)out[0] : 0xFFFD;
}

// The next code of the keyboard queue as the reader takes it: KEY_PASS_NEXT c is the character
// c, RKEY_PASS x the code x unprocessed; a window key (RKEY_WINDOW, then the window id and its
// command, each behind RKEY_PASS) has no window to go to in the console and is taken whole;
// TTY_CODE_NOTHING when nothing is left to return.
static int32_t tty_queue_code() {
    int32_t code = kbd_queue_take(0);
    if (code == KEY_PASS_NEXT) {
        int32_t c = kbd_queue_take(0);
        return c == 0 ? TTY_CODE_NUL : c < 0 ? TT_CODE_NOTHING : c;
    }
    if (code == RKEY_PASS) {
        code = kbd_queue_take(0);
        return code == -2 ? TT_CODE_NOTHING : code;
    }
    if (code == RKEY_WINDOW) {
        for (int k = 0; k < 4; k++) kbd_queue_take(0);
        return TT_CODE_NOTHING;
    }
    return code == -2 || code == 0 ? TT_CODE_NOTHING : code;
}

int32_t tty_stdin_code() {
    int32_t code;
    do {
        int c = tty_peek_stdin();
        if (c == TTY_KEY_QUEUED) {
            code = tty_queue_code();
            if (code == TT_CODE_NOTHING) code = 0;
            continue;
        }
        if (c == EOF && remote_transport_enabled()) {
            // Standard input is done with; the link may still bring lines.
            tty_stdin_ended = 1;
            code = 0;
            continue;
        }
        if (c == EOF) return 0;
        if (c == -3) return -3;
        if (c == '\r') {
            // CR LF is one end of line.
            getc_unlocked(stdin);
            int d = getc_unlocked(stdin);
            if (d != '\n' && d != EOF) ungetc(d, stdin);
            return TT_CODE_ER;
        }
        if (c == 0 || c >= 0x80) {
            // A NUL byte is a character of the line; other bytes are decoded here so that an
            // invalid form costs no more than its own bytes.
            getc_unlocked(stdin);
            code = c ? tty_stdin_utf8(c) : TTY_CODE_NUL;
            if (tt_log_fd >= 0) tt_log_code(c ? code : 0);
            return code;
        }
        code = tt_input_code(0);  // control bytes through the input table
    } while (code == 0);  // a NUL the table met: not the end of input
    return code;
}

// Stores c at the cursor over what the cell holds.
static void tty_store(char32_t c) {
    int64_t at = term_line.cursor;
    char32_t made = overstrike_chars(term_line.text[at], c);
    term_line.text[at] = made ? made : c;
    term_line.cursor = at + 1;
    if (term_line.cursor > term_line.length) term_line.length = term_line.cursor;
}

// The cursor one place on over the line (blanks beyond its end), held at 2048.
static void tty_advance() {
    if (term_line.cursor < TERM_LINE_MAX) term_line.cursor++;
    if (term_line.cursor > term_line.length) term_line.length = term_line.cursor;
}

InputLine *tty_read_line() {
    bool typed = false;  // a code of this read was handled
    const int64_t start = term_line.length;  // what was there before the read (a prompt) stays
    for (;;) {
        int32_t code = tty_code_source();
        if (code == 0) {
            // The last line of a file may lack its end.
            if (typed) break;
            return nullptr;
        }
        typed = true;
        keyboard_input_flag = true;
        if (code == TT_CODE_ER || code == RKEY_TC) break;  // the console has no tracer for TC
        if (code >= 0) {
            if (term_line.cursor < TERM_LINE_MAX) {
                tty_store(code == TTY_CODE_NUL ? 0 : (char32_t)code);
                continue;
            }
            if (!session_redirected) continue;  // not stored: the cursor stays at 2048
            // A redirected line that long: the rest of it goes, reading goes on after it.
            while (code != 0 && code != TT_CODE_ER) code = tty_code_source();
            term_line_reset();
            err_raise(EN_INPUT_INTERRUPT, 0, 0, "aplio", 241);
        }
        switch (code) {
        case -46:  // the character under the cursor again
            tty_advance();
            break;
        case -45:
            if (term_line.cursor > 0) term_line.cursor--;
            break;
        case -27:
            if (term_line.cursor > 0) term_line.text[--term_line.cursor] = U' ';
            break;
        case -26:
            if (term_line.cursor < TERM_LINE_MAX) term_line.text[term_line.cursor] = U' ';
            tty_advance();
            break;
        case -21:
            for (int64_t k = term_line.cursor; k < term_line.length; k++) term_line.text[k] = U' ';
            term_line.length = term_line.cursor;
            break;
        case RKEY_IS:  // the input line cleared
            for (int64_t k = start; k < term_line.length; k++) term_line.text[k] = U' ';
            term_line.cursor = term_line.length = start;
            break;
        case -5: {
            int64_t to = (term_line.cursor / 8 + 1) * 8;
            term_line.cursor = to < TERM_LINE_MAX ? to : TERM_LINE_MAX;
            if (term_line.cursor > term_line.length) term_line.length = term_line.cursor;
            break;
        }
        case -3:
            tty_end_input();
            term_line_reset();
            input_channel.writer(13);
            err_raise(EN_INPUT_INTERRUPT, 0, 0, "aplio", 322);
        default:
            break;  // other commands do nothing here
        }
    }
    console_line = {term_line.text, term_line.length};
    return &console_line;
}

// The context frame of a ⍞ read (host_read_quote_quad): APL code waits for the line.
static const int TTY_QUOTE_QUAD_CONTEXT = 3;

static void tty_time_out(int32_t) { tty_timed_out = 1; }

void tty_begin_input() {
    tty_timed_out = 0;
    Word *top = pi_top_frame();
    bool code_running = top && frame_class(top) == FC_CONTEXT && frame_subtype(top) == TTY_QUOTE_QUAD_CONTEXT;
    int32_t rtl = code_running ? rtl_current() : 0;
    if (rtl > 0) rtl_timer_set((uint32_t)rtl, tty_time_out);
}

void tty_end_input() {
    if (!term_paste_waiting()) terminal_line_mode_leave();
    rtl_timer_stop();
    tty_timed_out = 0;
}

// Mirrors one written character into term_line.
static void tty_mirror(char32_t c) {
    if (c == 8) {
        if (term_line.cursor > 0) term_line.cursor--;
        return;
    }
    if (c == 13 || c == 10) {
        term_line_reset();
        return;
    }
    if (term_line.cursor >= TERM_LINE_MAX) term_line_reset();
    int64_t at = term_line.cursor;
    char32_t made = overstrike_chars(term_line.text[at], c);
    term_line.text[at] = made ? made : U'\u2337';
    term_line.cursor = at + 1;
    if (term_line.cursor > term_line.length) term_line.length = term_line.cursor;
}

void tty_echo_chars(const char32_t *chars, int64_t n) {
    for (int64_t k = 0; k < n; k++) {
        input_channel.writer(chars[k]);
        tty_mirror(chars[k]);
        remote_output_char((uint32_t)chars[k]);
    }
}

void tty_echo_char(char32_t c) { tty_echo_chars(&c, 1); }

// ---- Key names ----

const uint32_t EN_KEY_CODE_UNRECOGNISED = 61, EN_KEY_CODE_RANK = 62, EN_KEY_CODE_TYPE = 63;
const int KEY_NAME_MAX = 7;

int32_t keyname_to_code(Word value) {
    Word *a = ws_is_block(value) ? ws_ptr(value) : nullptr;
    if (!a || ws_kind(a) != BK_SIMPLE || !(ElementTypeInfoTable[ws_elem_type(a)].flags & ETF_CHAR))
        err_raise(EN_KEY_CODE_TYPE, 0, 0, "aplio", 729);
    if (ws_rank(a) > 1) err_raise(EN_KEY_CODE_RANK, 0, 0, "aplio", 734);
    Word n = ws_array_count(a);
    if (n == 0) return TT_CODE_NO_KEY;
    if (n > KEY_NAME_MAX) err_raise(EN_KEY_CODE_UNRECOGNISED, 0, 0, "aplio", 741);
    char32_t name[KEY_NAME_MAX];
    const void *data = ws_array_data(a);
    for (Word k = 0; k < n; k++)
        name[k] = ws_elem_type(a) == ET_CHAR8    ? static_cast<const uint8_t *>(data)[k]
                  : ws_elem_type(a) == ET_CHAR16 ? static_cast<const char16_t *>(data)[k]
                                                 : static_cast<const char32_t *>(data)[k];
    if (n == 1) return (int32_t)name[0];
    int32_t code;
    size_t used;
    if (tt_key_code(name, (size_t)n, &code, &used) >= 0 || used != (size_t)n)
        err_raise(EN_KEY_CODE_UNRECOGNISED, 0, 0, "aplio", 741);
    return code;
}

Word *keycode_to_name(int32_t code) {
    const char32_t *name = code == TT_CODE_NO_KEY || code == TT_CODE_NOTHING ? U"" : tt_key_name(code);
    if (name[0] && !name[1]) {
        Word *v = ws_alloc_array(ET_CHAR32, 0, 1);
        *reinterpret_cast<char32_t *>(ws_array_data(v)) = name[0];
        return v;
    }
    return pk_vector_from_str32(name);
}
