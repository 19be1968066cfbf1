// The session's output writer: characters written by the interpreter go to the bottom of the
// log (a line end starts a new line, output wraps at the session width unless the prompt mode
// says not to), are forwarded to the remote IDE, or go to the terminal writer for a stream the
// session does not show. The quote-quad prompt is written into a blank text as wide as the
// prompt the reader announced.
//
// Routines: session_put_char (line ends, wrapping at the session width, the quote-quad prompt, the
// terminal writer for a stream the session does not show, forwarding to the remote IDE through
// remote_output_char), session_banner.
#include <cstdio>
#include <ctime>
#include <string>

#include "host/draw/gdi.h"
#include "display/channel.h"
#include "memory/memarea.h"
#include "memory/pockutil.h"
#include "names/external/host.h"
#include "remote/messages.h"
#include "remote/session.h"
#include "session/overstrike.h"
#include "session/areas.h"
#include "session/console.h"
#include "session/input.h"
#include "session/logring.h"
#include "session/streams.h"

int32_t session_prompt_mode;
int32_t session_prompt_width;
int32_t session_output_stream = 1;
void (*session_tt_put_char_hook)(char32_t ch) = tty_echo_char;
static int32_t output_column;     // the terminal writer's column
static int32_t output_prompt_at;  // the prompt writer's position in the prompt text

// Whether the remote IDE is connected and takes the session's output.
static bool output_remote_up() { return LinkState.load() == LINK_IDENTIFIED; }

// The newest line's text as an unshared char32 vector of at least n characters (blank padded),
// in area 0. A new text's allocation may trim the log and compact its area, which moves line
// records and texts: the line and its text are found again after it.
static Word *output_text_at_least(Word n) {
    int previous = ws_select_heap(AREA_LOG);
    Word *line = session_line_at(session_record(), 0);
    Word *t = line[LL_TEXT] ? ws_ptr(line[LL_TEXT]) : nullptr;
    Word have = t ? ws_array_count(t) : 0;
    bool own = t && ws_elem_type(t) == ET_CHAR32 && t[1] == 1;
    if (own && n > have && ws_grow_in_place(t, ET_CHAR32, 1, n)) {
        t[3] = n;
        char32_t *d = (char32_t *)ws_array_data(t);
        for (Word i = have; i < n; i++) d[i] = U' ';
    } else if (!own || n > have) {
        Word *copy = ws_alloc_array(ET_CHAR32, 1, n > have ? n : have);
        copy[1] = 1;
        copy[2] |= SESSION_VECTOR_FLAG;
        line = session_line_at(session_record(), 0);
        t = line[LL_TEXT] ? ws_ptr(line[LL_TEXT]) : nullptr;
        Word kept = t ? ws_array_count(t) : 0, size = ws_array_count(copy);
        char32_t *d = (char32_t *)ws_array_data(copy);
        for (Word i = 0; i < size; i++) d[i] = i < kept ? session_char_at(t, i) : U' ';
        Word old = line[LL_TEXT];
        line[LL_TEXT] = ws_word(copy);
        slot_release(&old);
    }
    ws_select_heap(previous);
    return ws_ptr(session_line_at(session_record(), 0)[LL_TEXT]);
}

static void output_new_line(Word *rec, bool keep_column) {
    session_log_add_line(rec, -1);
    if (!keep_column) {
        srec_set(rec, SR_CURSOR_COL, 0);
        srec_set(rec, SR_LEFT_COL, 0);
    }
    if (QwHwnd w = (QwHwnd)srec_int(rec, SR_WINDOW)) qw_invalidate_rect(w, nullptr, true);
}

// The prompt writer: in the quote-quad modes the prompt fills a blank text as wide as announced;
// otherwise the character goes into the newest line at the cursor column.
static void output_prompt_writer(Word *rec, char32_t ch) {
    if (!session_line_at(rec, 0)[LL_TEXT]) {
        if (session_prompt_mode == 3) session_prompt_mode = 7;
        if (session_prompt_mode == 7) {
            output_text_at_least((Word)(session_prompt_width > 0 ? session_prompt_width : 0));
            output_prompt_at = 0;
        } else {
            output_text_at_least(0);
            session_line_at(rec, 0)[LL_FLAGS] &= ~(Word)LLF_CHANGED;
        }
    }
    Word at = session_prompt_mode == 7 ? (Word)output_prompt_at++ : (Word)srec_int(rec, SR_CURSOR_COL);
    Word *t = output_text_at_least(at + 1);
    ((char32_t *)ws_array_data(t))[at] = ch;
    if (session_prompt_mode != 7) srec_set(rec, SR_CURSOR_COL, (int32_t)at + 1);
}

void session_put_char(char32_t ch, bool track) {
    if (track) remote_output_char(ch);
    if (session_no_window && !output_remote_up()) return;
    if (!session_owns_stream(session_output_stream)) {
        session_tt_put_char_hook(ch);
        output_column += ch == 8 ? -1 : 1;
        return;
    }
    Word *rec = session_record();
    if (!rec) return;
    bool line_end = ch == 13 || ch == 133;
    if ((session_prompt_mode == 3 || session_prompt_mode == 7) && !line_end && ch != 8 && ch != 10) {
        output_prompt_writer(rec, ch);
        return;
    }
    if (session_line_open || srec_int(rec, SR_CURRENT) != 0) {  // HO
        session_commit_open(rec);
        srec_set(rec, SR_CURRENT, 0);
    }
    if (!rec[SR_NEWEST]) session_log_add_line(rec, -1);
    Word *newest = session_line_at(rec, 0);
    if (newest[LL_TEXT] && (newest[LL_FLAGS] & LLF_CHANGED)) {
        session_drop_change(rec, 0, true);  // output never goes into a line being edited
        srec_set(rec, SR_CURSOR_COL, 0);
    } else if (!newest[LL_TEXT] && !(newest[LL_FLAGS] & LLF_OUTPUT)) {
        srec_set(rec, SR_CURSOR_COL, 0);
    }
    srec_set(rec, SR_REDRAW, 1);
    newest[LL_FLAGS] |= LLF_OUTPUT;
    int32_t col = srec_int(rec, SR_CURSOR_COL);
    if (ch == 8) {
        if (col > 0) srec_set(rec, SR_CURSOR_COL, col - 1);
    } else if (ch == 10) {
        session_drop_changes(rec);
        output_new_line(rec, true);
        session_line_at(rec, 0)[LL_FLAGS] |= LLF_OUTPUT;  // the column it keeps is output's
    } else if (line_end) {
        output_new_line(rec, false);
    } else if (ch == U' ') {
        Word *t = newest[LL_TEXT] ? ws_ptr(newest[LL_TEXT]) : nullptr;
        if (t && col < (int32_t)ws_array_count(t)) ((char32_t *)ws_array_data(output_text_at_least(0)))[col] = U' ';
        srec_set(rec, SR_CURSOR_COL, col + 1);
    } else {
        output_prompt_writer(rec, ch);
    }
    if (!(session_prompt_mode & 1) && srec_int(rec, SR_CURSOR_COL) >= session_cols) {
        output_new_line(rec, false);
        // The line end follows the line's characters, which may still wait in the buffer.
        if (track && output_remote_up()) remote_output_char(U'\n');
    }
    session_keep_visible(rec, false);
}

void session_output_hook(char32_t ch) { session_put_char(ch, true); }

void session_banner() {
    if (session_no_window && session_stream_switches.output_level <= 0) return;
    char text[256];
    snprintf(text, sizeof text, "Quorva Marlix-64 Version %i.%i.%i", 16, 0, 33112);
    char32_t out[1024];
    size_t n = canon_line(out, text, CANON_BYTES7, 1024);
    for (size_t i = 0; i < n; i++) channel_put_char(out[i] ? out[i] : 127);
    host_put_text8("\n");
    host_put_text8("Unicode");
    host_put_text8(" Edition\n");
    time_t now = time(nullptr);
    host_put_text8(ctime(&now));
}
