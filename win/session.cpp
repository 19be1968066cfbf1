// The console session's stand-ins: streams, the line reader, system commands, end of input
// and the error display.
#include "session.h"
#include "session/console.h"
#include "config.h"
#include "wsimage/image.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <unistd.h>

#include "app.h"
#include "char_macros.h"
#include "cmdline.h"
#include "core/defn.h"
#include "core/tokens/scan.h"
#include "core/si.h"
#include "core/tokens/tokens.h"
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
#include "remote/session.h"
#include "session/actions.h"
#include "session/errdm.h"
#include "session/fdio.h"
#include "session/input.h"
#include "session/streams.h"
#include "sysfns/delay.h"
#include "sysfns/errtext.h"
#include "sysfns/syscmds/syscoms.h"
#include "sysfns/syscmds/wscmds.h"

FILE *session_result = stdout;
int session_exiting;
int session_redirected;
static FILE *session_last;  // the stream written last

// ---- Streams ----

void session_streams_init() {
    fd_io_attach_stdin();  // UTF-16 and UTF-32 input read as UTF-8
    session_result = channel_result_stream();
    // Standard error as the result stream is buffered like standard output would be: every
    // display, prompt, error report and read flushes it, and a character at a time would cost
    // a write each.
    if (session_result != stderr) setvbuf(stderr, nullptr, _IONBF, 0);
    else setvbuf(stderr, nullptr, _IOFBF, BUFSIZ);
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

// The window program: results, reports and prompts go into the session's log.
static bool session_window_program;
bool session_in_window() { return session_window_program; }

static void session_window_char(char32_t c) { session_put_char(c == U'\n' ? 13 : c, false); }

// The parts of an error report written character by character (the diagnostic message after the
// error's name, "Incorrect command") join the rest of the report in the log.
static void session_window_error_char(char32_t c) {
    session_window_char(c);
    remote_output_char(c);
}

void session_window_streams() {
    session_window_program = true;
    // Wherever the standard streams lead, the user sees the window.
    session_stream_setup(1);
    SessionStreamShown[1] = SessionStreamShown[2] = true;
    channel_put_char = session_output_hook;
    channel_put_error_char = session_window_error_char;
}

static void session_window_text(const char *text, size_t n) {
    std::u32string wide(n + 1, U'\0');
    Word k = utf32_from_utf8(wide.data(), wide.size(), text, n);
    for (Word i = 0; i < k; i++) session_window_char(wide[(size_t)i]);
}

void session_output_open(int started) {
    tt_open_output_stream(session_result, started ? output_failed : output_failed_at_start);
    channel_put_char = tty_echo_char;  // results are mirrored into term_line
    if (session_in_window()) channel_put_char = session_output_hook;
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
    if (session_in_window()) session_window_text(text, n);
    else if (!session_put_session(session_result, text, n) && session_result == stderr) app_exit(1);
    remote_output_utf8(text, n);
}

void session_write_local(const char *text, size_t n, int in_report) {
    if (session_in_window()) {
        session_window_text(text, n);
        return;
    }
    if (session_put_session(stderr, text, n) || errno == EINTR || errno == EAGAIN) return;
    if (in_report) err_raise(EN_EXIT_FAILED_IO, 0, 0, "aplmain", 1085);
    app_exit(1);
}

void session_write_error(const char *text, size_t n, int in_report) {
    session_write_local(text, n, in_report);
    remote_output_utf8(text, n);
}

void session_write_error_text(const char *text) { session_write_error(text, strlen(text), 0); }

void session_flush() {
    fflush(stdout);
    fflush(stderr);
}

void session_file_load() {
    const char16_t *name = config_value(u"SESSION_FILE");
    if (!name || !*name) return;
    static char32_t path[4096];
    if (utf16z_to_utf32(path, 4096, name) >= 4096) return;  // too long for a path
    // A file that is missing or refused leaves ⎕SE as it is.
    if (session_load_file(path, 0, 0) == 0) session_after_file_load();
}
