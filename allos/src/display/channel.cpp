// Output channels: the console writers, the session and growing-buffer line writers.
#include "display/channel.h"

#include <sys/stat.h>

#include "display/display.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/util.h"
#include "remote/session.h"
#include "session/fdio.h"
#include "session/pump.h"
#include "host/window/msgloop.h"

const int PUMP_CHECK_HEAP = 4, PUMP_CHECK_REGS = 10;

ChannelPutCharFn channel_put_char = console_put_char;
ChannelPutCharFn channel_put_error_char = console_put_error_char;
const char32_t *line_writer_chars;
int64_t session_writer_column;

static FILE *result_stream;

// Standard error when both standard streams are one file, so that results and error reports
// stay in order; else standard output.
FILE *channel_result_stream() {
    if (!result_stream) {
        struct stat out, err;
        bool same = fstat(1, &out) == 0 && fstat(2, &err) == 0 && out.st_dev == err.st_dev &&
                    out.st_ino == err.st_ino;
        result_stream = same ? stderr : stdout;
    }
    return result_stream;
}

void channel_set_result_stream(FILE *f) { result_stream = f; }

void stream_flush(FILE *f) { fflush(f); }

int stream_put_utf8(FILE *f, char32_t c) {
    if (c == 13) c = 10;
    uint8_t b[4];
    int n = fd_io_utf8_encode(c, b);
    int failed = 0;
    for (int k = 0; k < n; k++) failed |= putc_unlocked(b[k], f) == EOF;
    return failed ? -1 : 1;
}

void console_put_char(char32_t code) { stream_put_utf8(channel_result_stream(), code); }
// Error reports reach a remote IDE as well (the diagnostic message, "Incorrect command").
void console_put_error_char(char32_t code) {
    stream_put_utf8(stderr, code);
    remote_output_char(code);
}

// The messages already waiting are handled on heap 4 with registers 1 to 10 (the pending result
// among them) kept aside, since window procedures may run APL code; nothing waiting costs one
// look at the queue. A pump interval of 0 means work is never pumped: then only the flag.
bool pump_check_interrupt() {
    QwMsg m;
    if (pump_interval_ms > 0 && qw_peek(&m, 0, 0, 0, PM_NOREMOVE)) {
        int previous = ws_select_heap(PUMP_CHECK_HEAP);
        reg_save(1, PUMP_CHECK_REGS);
        try {
            msg_pump_pending(0);
        } catch (...) {
            ws_select_heap(previous);  // the unwinding releases the saved registers
            throw;
        }
        reg_restore(1, PUMP_CHECK_REGS);
        ws_select_heap(previous);
    }
    return intr_weak != 0;
}

// ---- The session writer ----

// Blanks written but held back: they reach the output only before a following non-blank, so
// that no line ends in blanks.
static int64_t session_held_blanks;

// A new line; the column goes back to the line start.
static void session_new_line() {
    session_held_blanks = 0;
    channel_put_char(13);
    session_writer_column = 0;
}

// A line too full for what follows goes on on a new line indented by six blanks (held back
// like any others), its width reduced by as much.
const int64_t SESSION_CONTINUE_INDENT = 6;
static void session_continue(int64_t pw) {
    session_new_line();
    if (pw > 2 * SESSION_CONTINUE_INDENT) session_writer_column = session_held_blanks = SESSION_CONTINUE_INDENT;
}

// Whether the run holds a character that moves the column other than forwards.
static bool session_run_moves(const char32_t *chars, int64_t n) {
    for (int64_t k = 0; k < n; k++)
        if (chars[k] == 8 || chars[k] == 10 || chars[k] == 13) return true;
    return false;
}

// One character, on a continuation line first when the line is full. A backspace moves the column back
// (a held blank is taken back, else the backspace is written), not past the line start; a line
// feed starts a new line whose text continues under the same column; a carriage return starts
// a new line at full width.
static void session_put(char32_t c, int64_t pw) {
    if (c == 13) {
        session_new_line();
        return;
    }
    if (c == 10) {
        int64_t column = session_writer_column;
        session_new_line();
        session_writer_column = session_held_blanks = column < pw ? column : 0;
        return;
    }
    if (c == 8) {
        if (!session_writer_column) return;
        session_writer_column--;
        if (session_held_blanks) session_held_blanks--;
        else channel_put_char(8);
        return;
    }
    if (session_writer_column >= pw) session_continue(pw);
    session_writer_column++;
    if (c == U' ') {
        session_held_blanks++;
        return;
    }
    for (; session_held_blanks; session_held_blanks--) channel_put_char(U' ');
    channel_put_char(c);
}

int64_t tty_put_run(int64_t n, int blank_before) {
    int64_t pw = disp_read_pw();
    if (!n && !blank_before) {
        if (line_writer_chars) return pw - session_writer_column;
        if (session_writer_column) session_put(13, pw);
        return pw;
    }
    // A run that does not fit the rest of the line starts a continuation line (without its
    // leading blank); one longer than a line is broken where the line is full.
    if (session_writer_column > 0 && session_writer_column + n + (blank_before != 0) > pw &&
        !session_run_moves(line_writer_chars, n)) {
        session_continue(pw);
        blank_before = 0;
    }
    if (blank_before) session_put(U' ', pw);
    for (int64_t k = 0; k < n; k++) session_put(line_writer_chars[k], pw);
    return pw - session_writer_column;
}

// ---- The growing buffer ----

static Word *outbuf_slot;  // the slot holding the vector; its shape word is the capacity
static int64_t outbuf_length;
const int64_t OUTBUF_FIRST = 128;

void outbuf_open(Word *slot) {
    slot_release(slot);
    *slot = ws_word(ws_alloc_array(ET_CHAR32, 1, OUTBUF_FIRST));
    outbuf_slot = slot;
    outbuf_length = 0;
}

// Room for n more characters, doubling the capacity.
static char32_t *outbuf_room(int64_t n) {
    Word cap = ws_ptr(*outbuf_slot)[3];
    if (outbuf_length + n > cap) {
        Word want = cap * 2 > outbuf_length + n ? cap * 2 : outbuf_length + n;
        pk_extend_vector(outbuf_slot, want - cap);
    }
    return reinterpret_cast<char32_t *>(ws_array_data(ws_ptr(*outbuf_slot))) + outbuf_length;
}

int64_t outbuf_reserve(int64_t n, int blank_before) {
    if (!n && !blank_before) return outbuf_length;
    char32_t *q = outbuf_room(n + (blank_before != 0));
    if (blank_before) *q++ = U' ';
    for (int64_t k = 0; k < n; k++) q[k] = line_writer_chars[k];
    outbuf_length += n + (blank_before != 0);
    return outbuf_length;
}

void outbuf_close() {
    Word *p = ws_ptr(*outbuf_slot);
    p[3] = outbuf_length;
    ws_trim_array(p);
    outbuf_slot = nullptr;
}
