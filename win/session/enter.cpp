// Opening, closing and committing the session's edited line, the reset after an error, ER and
// the execution queue that hands edited lines back to the reader oldest first, and QT.
//
// The queue hangs from the session record's word 6 through the queued links (word 7) of the
// changed-line records; each link is counted, so a record undone from the list lives on while it
// waits in the queue.
//
// Routines: session_open_line, session_close_line, session_commit_open, session_commit_input;
// session_on_error; ER and its queue (session_enter, session_next_input, the reader buffer), a
// non-empty selection of the session window taken as the queue (sel_get_text); QT
// (session_quit_line); session_reset_input, session_prepare_input; the session's pair of the input
// channel (session_read_input through the key loop when the session has its table row,
// session_read_start, session_channel_install).
#include <algorithm>
#include <cstdio>
#include <string>

#include "core/dfn/dfn.h"
#include "core/parseint.h"
#include "editor/cursor.h"
#include "editor/editrec.h"
#include "editor/keyloop.h"
#include "editor/search.h"
#include "editor/tracestep.h"
#include "editor/views.h"
#include "editor/wintable.h"
#include "err.h"
#include "host/window/msgloop.h"
#include "memory/memarea.h"
#include "names/external/term.h"
#include "session.h"
#include "session/areas.h"
#include "session/input.h"
#include "session/console.h"
#include "session/keycmds.h"
#include "session/logring.h"
#include "session/pump.h"
#include "session/selection.h"
#include "session/sessrow.h"
#include "session/streams.h"

SessionReaderBuffer session_reader_buffer;
// Lines handed to the reader so far: tells the reader whether the key loop ended with one.
static uint64_t enter_lines_given;

static int32_t enter_indent() { return session_no_indent || session_quote_quad_read ? 0 : 6; }

int session_open_line(Word *rec) {
    if (session_line_open) return 1;
    int64_t n = srec_int(rec, SR_CURRENT);
    bool had = session_find_change(rec, n) != nullptr;
    Word *c = session_changed_line(rec, n);
    if (!c) return 0;
    slot_release(&root_slot(RT_OPEN_STATE));
    slot_release(&root_slot(RT_OPEN_TEXT));
    root_slot(RT_OPEN_STATE) = ws_counted(c[CHG_STATE]);
    root_slot(RT_OPEN_TEXT) = ws_counted(c[CHG_TEXT]);
    session_line_open = true;
    int32_t *s = les_items(ws_ptr(c[CHG_STATE]));
    s[LES_CURSOR] = srec_int(rec, SR_CURSOR_COL) + s[LES_OFFSET] - s[LES_ZERO];
    s[LES_ROW] = (int32_t)(srec_int(rec, SR_SCROLL) + session_rows - n - 1);
    s[LES_ZERO] = 0;
    s[LES_LAST_COL] = session_cols - 1;
    return had;
}

void session_close_line(Word *rec) {
    int64_t n = srec_int(rec, SR_CURRENT);
    int32_t *s = les_items(ws_ptr(root_slot(RT_OPEN_STATE)));
    srec_set(rec, SR_CURSOR_COL, s[LES_CURSOR] + s[LES_ZERO] - s[LES_OFFSET]);
    Word *c = session_find_change(rec, n);
    if (s[LES_UNCHANGED] == 1 || !c) {  // looking at a line never marks it changed
        bool repaint = s[LES_OFFSET] != 0;
        slot_release(&root_slot(RT_OPEN_TEXT));
        slot_release(&root_slot(RT_OPEN_STATE));
        session_drop_change(rec, n, repaint);
        return;
    }
    Word old = c[CHG_TEXT];
    c[CHG_TEXT] = root_slot(RT_OPEN_TEXT);
    slot_release(&old);
    old = c[CHG_STATE];
    c[CHG_STATE] = root_slot(RT_OPEN_STATE);
    slot_release(&old);
    root_slot(RT_OPEN_TEXT) = root_slot(RT_OPEN_STATE) = 0;
}

void session_commit_open(Word *rec) {
    if (!session_line_open) return;
    session_close_line(rec);
    session_line_open = false;
    srec_set(rec, SR_REDRAW, 1);
    jwm_place_caret(jwm_state.insert_mode + 1);
    fflush(stderr);
}

void session_commit_input() {
    Word *rec = session_record();
    if (rec && session_line_open) session_commit_open(rec);
}

void session_reset_input(Word *rec) {
    if (srec_int(rec, SR_CURRENT) != 0 || srec_int(rec, SR_CURSOR_COL) != 0) return;
    Word *line = session_line_at(rec, 0);
    if (line && (line[LL_TEXT] || (line[LL_FLAGS] & LLF_OUTPUT))) return;
    srec_set(rec, SR_CURSOR_COL, enter_indent());
    srec_set(rec, SR_LEFT_COL, 0);
}

// The newest line's text becomes an unshared char32 copy of text (not in area 0), in area 0. The
// line is found after the allocation, which may compact the area.
static void enter_set_log_text(Word *rec, const Word *text) {
    int previous = ws_select_heap(AREA_LOG);
    Word *copy = session_text32(text, ws_array_count(text), 0);
    Word *line = session_line_at(rec, 0);
    Word old = line[LL_TEXT];
    line[LL_TEXT] = ws_word(copy);
    slot_release(&old);
    ws_select_heap(previous);
}

void session_prepare_input() {
    Word *rec = session_record();
    if (!rec) return;
    session_commit_open(rec);  // first: closing a line sets the cursor column from its state
    session_reset_input(rec);
    session_store_cursor(rec);
    // Another window is current: the session window's status parts show the new position.
    int row = jwm_row_of_record(rec);
    if (row >= 0 && row != jwm_state.current)
        if (int32_t w = jwm_row_values(row)[WR_HWND]) qw_post((QwHwnd)w, EDIT_STATUS_MESSAGE, 4, 0);
}

// HO: the open line committed, the newest line in view with the cursor at the indent.
static void enter_home(Word *rec) {
    session_commit_open(rec);
    srec_set(rec, SR_CURRENT, 0);
    srec_set(rec, SR_CURSOR_COL, enter_indent());
    session_keep_visible(rec, false);
}

void session_on_error(uint32_t number) {
    if (number == EN_CUTBACK) return;
    Word *rec = session_record();
    if (!rec) return;
    // A quote-quad prompt left the terminal's cursor where the reader put it: no longer known.
    if (session_prompt_mode == 7 && term_status == 1 && TermActiveTable[TA_CM].value)
        term_cursor_row = term_cursor_col = -1;
    session_prompt_mode = 0;
    session_quote_quad_read = 0;  // an error ends a ⍞ read
    enter_home(rec);
    if (number == EN_INTERRUPT) {
        // What was typed into the input line stays in the log; a fresh input line follows.
        Word *c = session_find_change(rec, 0);
        if (c && session_line_at(rec, 0) && c[CHG_TEXT]) {
            enter_set_log_text(rec, ws_ptr(c[CHG_TEXT]));
            session_drop_change(rec, 0, true);
            session_put_char(13, false);
        }
    }
    session_drop_changes(rec);
    session_next_input(rec, true);
    session_store_cursor(rec);
    // Stopped in a function: the session is where the user goes on.
    if (ws_is_block(reg_ctx.frame_list) && frame_is_suspended(pi_top_frame()) && jwm_table() &&
        jwm_row_of_id(0) >= 0)
        jwm_select_window(0);
}

// Whether a text is all blanks (or empty).
static bool enter_blank(const Word *text) {
    Word n = text ? ws_array_count(text) : 0;
    for (Word i = 0; i < n; i++)
        if (session_char_at(text, i) != U' ') return false;
    return true;
}

// A non-empty selection of the session window becomes the queue: the chain of its lines (one
// record per line, which ends the queue after it runs); one whose first line has no text is
// discarded.
static void enter_queue_selection(Word *rec) {
    QwHwnd w = (QwHwnd)srec_int(rec, SR_WINDOW);
    const TextSelection *sel = w ? sel_get(w) : nullptr;
    if (!sel || sel_empty(sel) || jwm_index_of_hwnd((int32_t)w) < 0 || !sel_get_text((int32_t)w)) return;
    Word chain = root_slot(RT_SELECTED_TEXT);
    root_slot(RT_SELECTED_TEXT) = 0;
    Word text = ws_ptr(chain)[LR_TEXT];
    if (ws_is_block(text) && ws_array_count(ws_ptr(text)) > 0) rec[SR_QUEUE] = chain;
    else slot_release(&chain);
}

int session_enter(Word *rec) {
    session_commit_open(rec);
    if (!rec[SR_QUEUE]) enter_queue_selection(rec);
    if (!rec[SR_QUEUE]) {
        // The changed lines in list order: oldest (top of the window) first.
        Word *slot = &rec[SR_QUEUE];
        for (Word *c = rec[SR_CHANGED] ? ws_ptr(rec[SR_CHANGED]) : nullptr; c;
             c = c[CHG_NEXT] ? ws_ptr(c[CHG_NEXT]) : nullptr) {
            int32_t *s = les_items(ws_ptr(c[CHG_STATE]));
            if (s[LES_UNCHANGED] || enter_blank(c[CHG_TEXT] ? ws_ptr(c[CHG_TEXT]) : nullptr)) continue;
            *slot = ws_counted(ws_word(c));
            slot = &c[CHG_QUEUED];
        }
    }
    if (!rec[SR_QUEUE]) {
        // Nothing changed: the current line runs as it stands.
        session_open_line(rec);
        les_items(ws_ptr(root_slot(RT_OPEN_STATE)))[LES_UNCHANGED] = 0;
        session_commit_open(rec);
        if (Word *c = session_find_change(rec, srec_int(rec, SR_CURRENT)))
            rec[SR_QUEUE] = ws_counted(ws_word(c));
    }
    if (QwHwnd w = (QwHwnd)srec_int(rec, SR_WINDOW))
        if (sel_exists(w)) sel_clear(w, true, false);
    session_drop_changes(rec);
    return session_next_input(rec);
}

int session_next_input(Word *rec, bool empty_only) {
    if (!rec[SR_QUEUE]) return 0;
    if (empty_only) {
        ws_release(&rec[SR_QUEUE]);
        rec[SR_QUEUE] = 0;
        return 0;
    }
    Word *c = ws_ptr(rec[SR_QUEUE]);
    session_reader_buffer.count = 0;
    if (Word *text = c[CHG_TEXT] ? ws_ptr(c[CHG_TEXT]) : nullptr) {
        session_history_add(rec, text);
        Word n = ws_array_count(text);
        if (n > SESSION_READER_MAX) n = SESSION_READER_MAX;
        for (Word i = 0; i < n; i++) session_reader_buffer.chars[i] = session_char_at(text, i);
        session_reader_buffer.count = n;
        if (session_owns_stream(2) && session_line_at(rec, 0)) enter_set_log_text(rec, text);
    }
    // Only changed-line records carry the queue on; a selected line ends it.
    Word next = (c[2] & 0xFFFF) == CHANGED_LINE_TYPE ? ws_counted(c[CHG_QUEUED]) : 0;
    Word old = rec[SR_QUEUE];
    rec[SR_QUEUE] = next;
    slot_release(&old);
    session_put_char(13, false);
    enter_lines_given++;
    return 1;
}

void session_quit_line(Word *rec) {
    session_commit_open(rec);
    session_drop_change(rec, srec_int(rec, SR_CURRENT), true);
    srec_set(rec, SR_CURSOR_COL, enter_indent());
}

// ---- The session's pair of the input channel ----

int session_read_start(Word *out) {
    Word *rec = session_record();
    if (!rec || !session_next_input(rec)) return 0;
    if (out) *out = 0;
    return 1;
}

// Keys for the session alone, until ER gives a line (no window table: nothing else to go to).
static void enter_session_keys() {
    for (;;) {
        int32_t code = kbd_queue_take(1);
        if (code == KEY_PASS_NEXT) code = kbd_queue_take(1);  // a character as it stands
        if (session_run_command(code)) return;
    }
}

InputLine *session_read_input() {
    static InputLine line;
    Word *rec = session_record();
    if (!rec) return nullptr;
    if (!session_next_input(rec)) {  // nothing left of an earlier ER: keys until one
        session_prepare_input();
        if (jwm_table() && jwm_row_of_record(rec) >= 0) {
            // The window manager's loop: keys go to the current window, Tab and JP move between
            // windows, PF keys play back. A loop ended by another window (a tracer's TC, a
            // command sent to one window) read no line.
            uint64_t given = enter_lines_given;
            int ended = jwm_key_loop();
            if (enter_lines_given == given) {
                // A tracer's TC or ER: its function runs one step (the main loop takes over).
                if (ended != -1 && trace_step_request) trace_step_start();
                return ended == -1 ? nullptr : INPUT_ASK_AGAIN;
            }
        } else {
            enter_session_keys();
        }
    }
    line = {session_reader_buffer.chars, session_reader_buffer.count};
    return &line;
}

void session_channel_install() {
    input_channel = {session_read_input, session_output_hook};
    jwm_read_start_hook = session_read_start;
}
