// Reading a line: the prompt, the channel's reader, system commands, user commands, the open
// quote check and end of input.
//
// Routines: session_read_line and session_read_text_rarg (the prompt, ⍞ continuing its output's
// line, system commands, "open quote error"); read_input_line with its five answers
// (session_waiting_for_line set while the reader waits); user_command_rewrite (]tool args into a
// call of ⎕SE.Wexa); input_eof.
#include <cstring>

#include "app.h"
#include "cmdline.h"
#include "core/defn.h"
#include "core/tokens/scan.h"
#include "core/si.h"
#include "editor/status.h"
#include "err.h"
#include "gui/events/forms.h"
#include "ide/explorer/explframe.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/util.h"
#include "names/dot.h"
#include "names/external/host.h"
#include "names/symtab.h"
#include "session.h"
#include "session/console.h"
#include "session/overstrike.h"
#include "session/sessionctl.h"
#include "sysfns/delay.h"
#include "remote/session.h"
#include "sysfns/syscmds/syscoms.h"
#include "sysfns/syscmds/syscoms_internal.h"
#include "sysfns/syscmds/wscmds.h"

const int64_t USER_COMMAND_BYTES_MAX = 8196;  // a rewritten user command must stay below this

void session_write_diagnostic(const char *text) {
    if (app_bound_flags & BF_QUIET) return;
    char32_t out[64];
    size_t n = canon_line(out, text, CANON_BYTES, sizeof out / sizeof out[0]);
    for (size_t k = 0; k < n; k++) input_channel.writer(out[k] ? out[k] : 127);
    input_channel.writer(13);
}

bool session_open_quote(const char32_t *line, int64_t n) {
    bool quoted = false;
    for (int64_t k = 0; k < n; k++) {
        if (line[k] == U'\'') quoted = !quoted;
        else if (line[k] == U'⍝' && !quoted) break;
    }
    return quoted;
}

void user_command_rewrite() {
    static const char32_t WEXA[] = U"⎕SE.Wexa";
    const int64_t WEXA_LENGTH = 8;
    Word *e = sym_resolve_path(WEXA, WEXA_LENGTH, ET_CHAR32, nullptr);
    Word v = e ? e[SYM_VALUE] : 0;
    if (!v) err_raise(EN_VALUE, 0, 0, "aplio", 107);
    int c = value_name_class(v);
    if (c != NC_FUNCTION && c != NC_OPERATOR) err_raise(EN_SYNTAX, 0, 0, "aplio", 109);
    uint32_t bits = fn_class_word(v);
    if ((bits & (FCW_RIGHT | FCW_LEFT_OPERAND | FCW_RIGHT_OPERAND)) != FCW_RIGHT) return;
    // The text after the "]", quoted.
    int64_t n = term_line.length, at = 0;
    while (at < n && term_line.text[at] != U']') at++;
    std::u32string call = bits & FCW_LEFT ? U"⎕THIS " : U"";
    call.append(WEXA, WEXA_LENGTH);
    call += U" '";
    for (int64_t k = at + 1; k < n; k++) {
        call += term_line.text[k];
        if (term_line.text[k] == U'\'') call += U'\'';
    }
    call += U'\'';
    if ((int64_t)call.size() * 4 >= USER_COMMAND_BYTES_MAX || (int64_t)call.size() > TERM_LINE_MAX)
        err_raise(EN_INPUT_INTERRUPT, 0, 0, "aplio", 148);
    int64_t cursor = term_line.cursor + (int64_t)call.size() - n;
    term_line_reset();
    memcpy(term_line.text, call.data(), call.size() * sizeof(char32_t));
    term_line.length = (int64_t)call.size();
    term_line.cursor = cursor < 0 ? 0 : cursor > term_line.length ? term_line.length : cursor;
}

int session_reading;
int session_quote_quad_read;
static int read_input_line_raw(int check_commands);

int read_input_line(int check_commands) {
    // Only immediate execution checks commands: no trap can catch what it raises.
    session_reading = check_commands;
    int r = read_input_line_raw(check_commands);
    session_reading = 0;
    return r;
}

static int read_input_line_raw(int check_commands) {
    InputLine *line;
    fflush(session_result);  // what was written stands before the wait
    remote_flush_output();   // and reaches the IDE: a ⍞ prompt has no line end
    // What the last line made or changed in the GUI shows before the session waits (shown and
    // hidden windows, graphics drawn, menus); the focus goes back where it was saved.
    if (!input_channel_is_console()) {
        gui_flush_pending_updates(0);
        gui_restore_saved_focus();
    }
    if (!session_redirected || remote_spawned) {
        // Waits at a terminal (or for the remote IDE that started us) count as keying time
        // (⎕AI); lines read from a file do not.
        tty_begin_input();
        double waited = elapsed_ms();
        session_waiting_for_line = 1;
        line = input_channel.reader();
        session_waiting_for_line = 0;
        ai_keying_ms += elapsed_ms() - waited;
        tty_end_input();
    } else {
        session_waiting_for_line = 1;
        line = input_channel.reader();
        session_waiting_for_line = 0;
    }
    if (!line) return READ_END;
    if (line == INPUT_ASK_AGAIN) return READ_AGAIN;
    const char32_t *chars = line->chars;
    int64_t n = line->count;
    remote_echo_input(chars, n);
    if (check_commands) {
        int64_t first = 0;
        while (first < n && chars[first] == U' ') first++;
        if (first < n && (chars[first] == U')' || chars[first] == U']')) {
            if (!input_channel_is_console()) {
                if (n > TERM_LINE_MAX) err_raise(EN_INPUT_INTERRUPT, 0, 0, "aplio", 241);
                term_line_reset();
                memcpy(term_line.text, chars, (size_t)n * sizeof(char32_t));
                term_line.length = term_line.cursor = n;
            }
            if (chars[first] == U')') return READ_COMMAND;
            user_command_rewrite();
            chars = term_line.text;
            n = term_line.length;
        }
    }
    Word *text = ws_alloc_array(ET_CHAR32, 1, n);
    memcpy(ws_array_data(text), chars, (size_t)n * sizeof(char32_t));
    slot_release(&Rarg());
    Rarg() = ws_word(text);
    term_line_reset();
    int64_t k = 0;
    while (k < n && reinterpret_cast<char32_t *>(ws_array_data(text))[k] == U' ') k++;
    return k == n && check_commands ? READ_EMPTY : READ_LINE;
}

int session_read_text_rarg(int quad_input, int continuing, int back_after_command) {
    // ⍞ continues the line its output left in term_line: no prompt, no commands.
    int quote_quad = host_quote_quad_reading;
    host_quote_quad_reading = 0;
    for (;;) {
        if (intr_term_signal) err_terminate();
        signals_reset();
        if (!quote_quad) {
            if (term_line.length) input_channel.writer(13);
            term_line_reset();
            if (quad_input) session_write_error_text("\u2395:\n");
            // The explorer and Find Objects follow what the line before changed.
            if (!continuing && session_update_caption_hook) session_update_caption_hook();
            if (!continuing) explorer_auto_refresh_prompt();
            if (!continuing) remote_set_prompt_type(quad_input ? 2 : 1);
            if (!script_mode && !continuing && !session_in_window()) {
                session_write_local("      ", SESSION_PROMPT_WIDTH, 0);  // the IDE shows its own
                term_line.cursor = term_line.length = SESSION_PROMPT_WIDTH;
            }
        } else {
            remote_set_prompt_type(4);  // ⍞: character input, its prompt sent first
        }
        for (;;) {
            if (session_exiting) err_raise(EN_EXIT_FAILED_IO, 0, 0, "iofun", 964);
            session_quote_quad_read = quote_quad;
            int r = read_input_line(!quote_quad);
            session_quote_quad_read = 0;
            if (r == READ_AGAIN) continue;
            if (r == READ_END) return 0;
            if (r == READ_EMPTY) break;
            if (r == READ_COMMAND) {
                // The command leaves term_line to what it writes.
                static char32_t command[TERM_LINE_MAX];
                long n = (long)term_line.length;
                memcpy(command, term_line.text, (size_t)n * sizeof(char32_t));
                term_line_reset();
                signals_reset();
                syscmd_run_line(command, n);
                if (back_after_command) return 2;
                break;
            }
            Word *text = ws_ptr(Rarg());
            const char32_t *chars = reinterpret_cast<const char32_t *>(ws_array_data(text));
            if (quote_quad || !session_open_quote(chars, ws_array_count(text))) return 1;
            session_write_diagnostic("open quote error");
            if (session_redirected && switch_quiet == 1) err_raise(EN_EXIT_FAILED_IO, 0, 0, "iofun", 964);
            // At a terminal the line comes back for correction; a script goes on with its next line.
            if (session_redirected) break;
            tty_echo_chars(chars, ws_array_count(text));
            slot_release(&Rarg());
        }
    }
}

int session_read_line(int quad_input, int continuing) {
    for (;;) {
        if (!session_read_text_rarg(quad_input, continuing)) return 1;
        si_push_fn_frame(4);
        int r = host_tokenise_line();
        if (r == SCAN_OK) return 0;
        if (r == SCAN_TOO_MANY_NAMES) session_write_diagnostic("too many names");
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
