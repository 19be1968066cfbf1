// The session's operations in row 0 of the window manager's kind table. Each takes the row's
// window reference; an operation given a record that is not the session's (tests bind made-up
// records to row 0) does what the table's stand-in did: nothing, or answer 0.
#include "session/sessrow.h"

#include <vector>

#include "editor/wintable.h"
#include "session/input.h"
#include "session/keycmds.h"
#include "session/logring.h"
#include "session/selection.h"
#include "session/texthelp.h"

bool session_reset_pending;

// The session's record when ref holds it, else null.
static Word *sessrow_record(EditWindowRef *ref) {
    Word *rec = session_record();
    return ref && rec && ref->root.value == ws_word(rec) ? rec : nullptr;
}

void session_store_cursor(Word *rec) {
    int row = jwm_row_of_record(rec);
    if (row < 0) return;
    int32_t *v = jwm_row_values(row);
    v[WR_CURSOR_ROW] = srec_int(rec, SR_SCROLL) + session_rows - 1 - srec_int(rec, SR_CURRENT);
    v[WR_CURSOR_COL] = session_cursor_column(rec) - srec_int(rec, SR_LEFT_COL);
}

int session_row_can_activate(EditWindowRef *ref) {
    if (jwm_state.modal_edits) return -1;
    Word *rec = sessrow_record(ref);
    if (rec && session_reset_pending) {
        session_reset_pending = false;
        session_reset_input(rec);
        session_store_cursor(rec);
    }
    return 0;
}

void session_row_leave(EditWindowRef *ref) {
    Word *rec = sessrow_record(ref);
    if (!rec) return;
    session_commit_open(rec);
    session_store_cursor(session_record());  // committing may have moved the record
}

static void session_row_no_end_mode(EditWindowRef *, int) {}

bool session_name_span(const char32_t *text, Word n, Word column, Word *from, Word *length) {
    for (Word i = 0; i < n && i <= column;) {
        Word k = name_prefix_length(text + i, n - i, NPF_PAREN | NPF_BRACKET | NPF_COLON);
        if (k > 0 && column < i + k) {
            *from = i;
            *length = k;
            return true;
        }
        i += k > 0 ? k : 1;
    }
    return false;
}

// The characters of the line shown at row (none outside the log).
static std::vector<char32_t> sessrow_chars(Word *rec, int64_t row) {
    std::vector<char32_t> out;
    if (Word *t = session_line_text(rec, row)) {
        Word n = ws_array_count(t);
        out.reserve((size_t)n);
        for (Word i = 0; i < n; i++) out.push_back(session_char_at(t, i));
    }
    return out;
}

void session_row_select_name(EditWindowRef *ref) {
    Word *rec = sessrow_record(ref);
    if (!rec) return;
    int32_t count = srec_int(rec, SR_LINE_COUNT);
    int32_t top_line = count - 1 - srec_int(rec, SR_CURRENT);  // counted from the top of the log
    std::vector<char32_t> text = sessrow_chars(rec, top_line);
    bool blank = true;
    for (char32_t c : text) blank = blank && c == U' ';
    Word from, length;
    if (blank || !session_name_span(text.data(), (Word)text.size(), session_cursor_column(rec), &from, &length))
        return;
    if (QwHwnd w = (QwHwnd)srec_int(rec, SR_WINDOW))
        sel_set(w, top_line, (int32_t)from, top_line, (int32_t)(from + length), 0, true);
}

Word session_row_word_at(EditWindowRef *ref, int column, int row) {
    Word *rec = sessrow_record(ref);
    return rec ? session_word_at(rec, column, row) : 0;
}

Word session_word_at(Word *rec, int column, int row) {
    if (column < 0) return 0;
    std::vector<char32_t> text = sessrow_chars(rec, row);
    if ((size_t)column >= text.size()) return 0;
    Word from = (Word)column, length = 1;
    session_name_span(text.data(), (Word)text.size(), (Word)column, &from, &length);
    Word *v = ws_alloc_array(ET_CHAR32, 1, length);
    char32_t *d = (char32_t *)ws_array_data(v);
    for (Word i = 0; i < length; i++) d[i] = text[(size_t)(from + i)];
    return ws_word(v);
}

Word session_row_line_at(EditWindowRef *ref, int row) {
    Word *rec = sessrow_record(ref);
    Word *t = rec ? session_line_text(rec, row) : nullptr;
    return t ? ws_word(t) : 0;
}

void session_row_install() {
    WindowKindOpsRow &row = WindowKindOps[WINDOW_KIND_SESSION];
    row.can_activate = session_row_can_activate;
    row.leave = session_row_leave;
    row.end_mode = session_row_no_end_mode;
    row.select_word = session_row_select_name;
    row.object_at = session_row_word_at;
    row.line_at = session_row_line_at;
    session_keys_install();
}
