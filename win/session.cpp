// The console session's stand-ins: streams, the line reader, system commands, end of input
// and the error display.
#include "session.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <unistd.h>

#include "app.h"
#include "char_macros.h"
#include "cmdline.h"
#include "core/defn.h"
#include "core/scan.h"
#include "core/si.h"
#include "core/tokens.h"
#include "display/channel.h"
#include "display/detok.h"
#include "display/dmx.h"
#include "display/listing.h"
#include "err.h"
#include "files/trans.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/unicode.h"
#include "memory/util.h"
#include "names/symtab.h"
#include "session/errdm.h"
#include "sysfns/delay.h"
#include "sysfns/errtext.h"
#include "sysfns/syscoms.h"
#include "sysfns/wscmds.h"

FILE *session_result = stdout;
int session_exiting;
int session_redirected;
static FILE *session_last;  // the stream written last

// ---- Streams ----

void session_streams_init() {
    session_result = channel_result_stream();
    if (session_result != stderr) setvbuf(stderr, nullptr, _IONBF, 0);
    session_redirected = !isatty(0);
    session_output_open(0);
}

// A failed write of results: during start-up the program ends; later the process ends through
// the internal output-failure error, once (what the exit writes may fail again).
static void output_failed_at_start() { app_exit(1); }
static void output_failed() {
    static int failed;
    if (errno == EINTR || errno == EAGAIN || failed) return;
    failed = 1;
    err_raise(EN_EXIT_FAILED_IO, 0, 0, "aplmain", 1086);
}

void session_output_open(int started) {
    tt_open_output_stream(session_result, started ? output_failed : output_failed_at_start);
    channel_put_char = tt_put_char;
}

// Writes to f after flushing the other stream; answers whether the write succeeded.
static bool session_put_session(FILE *f, const char *text, size_t n) {
    // The display writes results without passing here: flush them before anything else.
    if (f != session_result) fflush(session_result);
    else if (session_last && session_last != f) fflush(session_last);
    session_last = f;
    return fwrite(text, 1, n, f) == n && (f != stderr || fflush(stderr) == 0);
}

void session_write_result(const char *text, size_t n) {
    if (!session_put_session(session_result, text, n) && session_result == stderr) app_exit(1);
}

void session_write_error(const char *text, size_t n, int in_report) {
    if (session_put_session(stderr, text, n) || errno == EINTR || errno == EAGAIN) return;
    if (in_report) err_raise(EN_EXIT_FAILED_IO, 0, 0, "aplmain", 1085);
    app_exit(1);
}

void session_write_error_text(const char *text) { session_write_error(text, strlen(text), 0); }

void session_flush() {
    fflush(stdout);
    fflush(stderr);
}

// ---- Reading ----

const size_t SESSION_BYTES_MAX = 4 * (TERM_LINE_MAX + 64);  // more bytes cannot be a valid line

// The bytes of one line (its end consumed) into bytes, at most SESSION_BYTES_MAX; answers
// their count (more than the maximum when the rest was dropped), or -1 at end of input.
static long session_read_bytes(char *bytes) {
    long n = 0;
    int c;
    for (;;) {
        // SIGTERM cuts the wait short (its handler does not restart the read); one that came
        // just before the wait is seen here, and one at the end of input below.
        if (intr_term_signal) err_terminate();
        c = getc_unlocked(stdin);
        if (c == EOF && ferror(stdin) && errno == EINTR) {
            clearerr(stdin);
            continue;
        }
        if (c == EOF && intr_term_signal) err_terminate();
        if (c == EOF || c == '\n' || c == '\r') break;
        if ((size_t)n < SESSION_BYTES_MAX) bytes[n] = (char)c;
        n++;
    }
    if (c == EOF && n == 0) return -1;
    if (c == '\r') {
        int d = getc_unlocked(stdin);
        if (d != '\n' && d != EOF) ungetc(d, stdin);
    }
    return n;
}

long session_read_text(char32_t *out, int col) {
    static char bytes[SESSION_BYTES_MAX];
    static char32_t chars[SESSION_BYTES_MAX];
    long n = session_read_bytes(bytes);
    if (n < 0) return -1;
    if ((size_t)n > SESSION_BYTES_MAX) return -2;
    // Counted, not NUL-terminated: a NUL byte is a character of the line.
    Word count = utf32_from_utf8(chars, SESSION_BYTES_MAX, bytes, (size_t)n);
    long len = 0;
    for (Word i = 0; i < count; i++) {
        // A tab moves at least one column, to the next multiple of 8.
        int width = chars[i] == U'\t' ? 8 - col % 8 : 1;
        if (len + width > TERM_LINE_MAX) return -2;
        for (int k = 0; k < width; k++) out[len++] = chars[i] == U'\t' ? U' ' : chars[i];
        col += width;
    }
    return len;
}

int session_read_text_rarg(int quad_input, int continuing) {
    static char32_t line[TERM_LINE_MAX];
    for (;;) {
        if (intr_term_signal) err_terminate();
        signals_reset();
        if (quad_input) session_write_error_text("\u2395:\n");
        int col = script_mode || continuing ? 0 : SESSION_PROMPT_WIDTH;
        if (col) session_write_error_text("      ");
        if (session_exiting) err_raise(EN_EXIT_FAILED_IO, 0, 0, "iofun", 964);
        // Waits at a terminal count as keying time (⎕AI); lines read from a file do not.
        double waited = session_redirected ? 0 : elapsed_ms();
        long n = session_read_text(line, col);
        if (!session_redirected) ai_keying_ms += elapsed_ms() - waited;
        if (n == -1) return 0;
        if (n == -2) err_raise(EN_INPUT_INTERRUPT, 0, 0, "aplio", 241);
        long first = 0;
        while (first < n && line[first] == U' ') first++;
        if (first == n) continue;
        if (line[first] == U')') {
            syscmd_run_line(line, n);
            continue;
        }
        Word *text = ws_alloc_array(ET_CHAR32, 1, n);
        memcpy(ws_array_data(text), line, (size_t)n * sizeof(char32_t));
        slot_release(&Rarg());
        Rarg() = ws_word(text);
        return 1;
    }
}

int session_read_line(int quad_input, int continuing) {
    for (;;) {
        if (!session_read_text_rarg(quad_input, continuing)) return 1;
        si_push_fn_frame(4);
        int r = host_tokenise_line();
        if (r == SCAN_OK) return 0;
        if (r == SCAN_TOO_MANY_NAMES) session_write_error_text("too many names\n");
        si_pop_fn_frame();
        if (session_redirected && switch_quiet == 1)
            err_raise(EN_EXIT_FAILED_IO, 0, 0, "iofun", 964);
    }
}

void input_eof() {
    switch_quiet = 1;
    if (script_mode) interp_exit(U"", 0);
    session_exiting = 1;
    err_input_ended = 1;
    err_raise(EN_EOF_INTERRUPT, 0, 0, "iofun", 973);
}

// ---- Errors and exit ----

// Text on standard error within an error report, as UTF-8.
static void show_chars(const char32_t *chars, Word n) {
    Word bytes = chars_to_utf8(chars, 4, n, nullptr, 0);
    std::string utf8((size_t)bytes, '\0');
    chars_to_utf8(chars, 4, n, utf8.data(), bytes);
    session_write_error(utf8.data(), utf8.size(), 1);
}

void session_show_error(uint32_t n) {
    if (n > 1000) signals_reset();
    // An error in text being executed is marked by ⍎ before its message (one APL thread:
    // no thread number).
    Word *top = ws_ptr(reg_ctx.frame_list);
    if (top && si_input_kind(top) == 2) session_write_error("\u234E", 3, 1);
    // The EM: the one ⎕SIGNAL gave, else the error's own; the diagnostic message follows it.
    Word signalled = dmx_signalled_em(n);
    if (signalled) {
        Word count = ws_array_count(ws_ptr(signalled));
        std::u32string em((size_t)count, U' ');
        pk_chars_to_str32(ws_ptr(signalled), em.data(), count);
        show_chars(em.data(), count);
    } else {
        const char16_t *message = error_message_text(n);
        char text[512] = {};
        Word len = utf8_from_utf16(text, sizeof text - 1, message, str16_len(message));
        session_write_error(text, len < 0 ? strlen(text) : (size_t)len, 1);
    }
    dmx_output_on_error();
    session_write_error("\n", 1, 1);
    // The statement of the error-location record with the caret under its failing token.
    Word loc = root_slot(RT_ERROR_LOCATION);
    Word *rec = (uint64_t)loc >= SMALL_CODE_LIMIT ? ws_ptr(loc) : nullptr;
    if (rec && n != EN_INPUT_INTERRUPT && n != EN_EOF_INTERRUPT && err_has_statement(rec)) {
        // The line, its name list and the text wait in local roots: the buffer allocates.
        LocalRoot line, names, out;
        roots_link(&line, rec[ELW_LINE]);
        ws_add_ref(line.value);
        roots_link(&names, rec[ELW_NAMES]);
        ws_add_ref(names.value);
        roots_link(&out, 0);
        outbuf_open(&out.value);
        rec = ws_ptr(root_slot(RT_ERROR_LOCATION));  // the buffer's allocation may have moved it
        int64_t column = err_statement_out(rec, &line.value, &names.value);
        outbuf_close();
        Word *t = ws_ptr(out.value);
        show_chars(reinterpret_cast<const char32_t *>(ws_array_data(t)), ws_array_count(t));
        if (n != 1001 && n != 1002 && n != EN_CUTBACK) {  // the stops of a stop or trace point
            std::u32string caret = U"\n";
            caret.append((size_t)column, U' ');
            caret += U"∧";
            show_chars(caret.data(), (Word)caret.size());
        }
        session_write_error("\n", 1, 1);
        slot_release(&out.value);
        slot_release(&names.value);
        slot_release(&line.value);
        roots_unlink(&out);
        roots_unlink(&names);
        roots_unlink(&line);
    }
    if (session_exiting || (session_redirected && switch_quiet == 1))
        err_raise(EN_EXIT_FAILED_IO, 0, 0, "iofun", 964);
}
