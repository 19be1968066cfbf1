// Search next, previous and replace in an edit window.
//
// Plan: search_lines walks the lines from the cursor, one line at a time, running the compiled
// pattern over the part of the line after the start (forwards) or before it (backwards); it
// wraps at the ends when the flags say so and stops on the interrupt flag. NX and PV select
// what it finds; RT rewrites the match at the cursor; RA repeats a quiet forward search and RT
// from the top, collecting every change in one undo group that an error undoes whole.
#include "editor/findrep.h"

#include "config.h"
#include "editor/command.h"
#include "editor/cursor.h"
#include "editor/lines.h"
#include "editor/search.h"
#include "editor/searchstate.h"
#include "editor/smallops.h"
#include "editor/undo.h"
#include "editor/views.h"
#include "editor/wintable.h"
#include "err.h"
#include "host/window/cursor.h"
#include "memory/textsearch.h"
#include "memory/util.h"
#include "session/selection.h"
#include "session/winhelp.h"

int32_t search_busy;
void (*jedit_replace_all_probe)(int count);

void search_busy_enter() {
    if (search_busy++ == 0) qw_set_cursor(qw_load_cursor(IDC_WAIT));
}
void search_busy_leave() {
    if (search_busy > 0 && --search_busy == 0) qw_set_cursor(qw_load_cursor(IDC_ARROW));
}

Word *jedit_search_line_at(EditWindowRef *ref, int line) { return jedit_line_record(editref_record(ref), line); }
Word *jedit_search_next_line(EditWindowRef *ref, int line) { return jedit_line_text(editref_record(ref), line); }

int search_anchored() {
    const char32_t *text = nullptr;
    Word n = jwm_get_search_text(&text);
    return n > 0 && (jwm_search_flags() & 4) && text[0] == U'^';
}

int32_t search_wrap_box = -1;

// The match on one line from column `from` (forwards) or before it (backwards): its column, or
// -1. An anchored pattern only counts at column 0.
static int findrep_match_line(const SearchPattern *pattern, const Word *t, int from, int direction,
                              int anchored, int *length) {
    const char32_t *c = (const char32_t *)ws_array_data(const_cast<Word *>(t));
    int n = (int)ws_array_count(t);
    if (from < 0) from = 0;
    size_t len = 0;
    const char32_t *m;
    if (direction > 0) {
        if (from > n) return -1;
        m = search_text_utf32(pattern, c + from, (size_t)(n - from), &len, 1, c, (size_t)n);
    } else {
        if (from > n) from = n;
        m = search_text_utf32(pattern, c, (size_t)from, &len, 0, c, (size_t)n);
    }
    if (!m) return -1;
    int v = (int)(m - c);
    if (v < 0 || (anchored && v != 0)) return -1;
    *length = (int)len;
    return v;
}

int search_lines(EditWindowRef *ref, int quiet, int direction, SearchLineAt line_at,
                 SearchLineText text_of, int count, int start_line, int start_col, int *out_line,
                 int *out_col, int *out_length) {
    const char32_t *search = nullptr;
    if (jwm_get_search_text(&search) == 0) {
        *out_line = start_line;
        *out_col = start_col;
        *out_length = 0;
        return 1;
    }
    const SearchPattern *pattern = jwm_search_pattern();
    if (!pattern || count <= 0) return 0;
    Word *rec = editref_record(ref);
    int32_t flags = jwm_search_flags();
    bool session = jwm_kind_of_record(rec) == WINDOW_KIND_SESSION;
    int anchored = search_anchored();
    // The previous match is still selected: a forward search starts one column on.
    int first_col = start_col;
    int32_t hwnd = editrec_int(rec, ER_HWND);
    TextSelection *sel = hwnd ? sel_get((QwHwnd)hwnd) : nullptr;
    if (direction > 0 && sel && sel->start_line == start_line && sel->start_col == start_col) first_col++;
    int stop = direction < 0 ? -1 : count;
    bool wrapped = false, first = true;
    int l = start_line < 0 ? 0 : start_line >= count ? count - 1 : start_line;
    for (;;) {
        Word *lr = line_at(ref, l);
        bool folded = ((uint32_t)lr[LR_FLAGS] & LINE_FOLD_MASK) != 0;
        if ((flags & SEARCH_FLAG_FOLDED) || session || !folded) {
            Word *t = text_of(ref, l);
            int from = first ? first_col : direction > 0 ? 0 : (int)ws_array_count(t);
            int length = 0;
            int v = findrep_match_line(pattern, t, from, direction, anchored, &length);
            if (v >= 0) {
                *out_line = l;
                *out_col = v;
                *out_length = length;
                if (wrapped && !quiet) {
                    if (search_wrap_box < 0) search_wrap_box = config_value_int(u"WrapSearchMsgBox", 1);
                    if (search_wrap_box) {
                        message_box_info(u" Search wrapping");
                    } else {
                        jedit_search_wrapped = 1;
                        jedit_post_status(editref_record(ref), 1);
                    }
                }
                return 1;
            }
        }
        // After the wrap the start line is searched once more, whole, and the scan ends there.
        if (wrapped && l == start_line) return 0;
        first = false;
        int next = l + direction;
        if (next == stop) {
            if (quiet || !(flags & SEARCH_FLAG_WRAP) || wrapped) return 0;
            wrapped = true;
            next = direction < 0 ? count - 1 : 0;
            stop = start_line;
        }
        if (intr_weak) {
            intr_weak = 0;
            return -1;
        }
        l = next;
    }
}

int jedit_find_next(EditWindowRef *ref, int quiet, int direction) {
    search_busy_enter();
    jedit_search_wrapped = 0;
    Word *rec = editref_record(ref);
    int line = 0, col = 0, length = 0;
    int found = search_lines(ref, quiet, direction, jedit_search_line_at, jedit_search_next_line,
                             editrec_int(rec, ER_LINE_COUNT), editrec_int(rec, ER_CURSOR_LINE),
                             editrec_int(rec, ER_CURSOR_COL), &line, &col, &length);
    if (found == 0 && !quiet) message_box_info(direction > 0 ? u" No Match " : u" No Match");
    if (found == 1) {
        // The cursor moves keep the wrap flag for the next status post.
        int32_t wrapped = jedit_search_wrapped;
        const char32_t *search = nullptr;
        int last = jwm_get_search_text(&search) == 0 || length == 0 ? col : col + length - 1;
        jedit_set_cursor(ref, line, last);
        jedit_scroll_to_cursor(ref, 1);
        jedit_set_cursor(ref, line, col);
        int32_t hwnd = editrec_int(editref_record(ref), ER_HWND);
        if (hwnd) sel_set((QwHwnd)hwnd, line, col, line, col + length, 0, true);
        jedit_search_wrapped = wrapped;
    }
    jedit_post_status(editref_record(ref), 1);
    search_busy_leave();
    return found == 1;
}

// A replace text was given (the empty text is one: it deletes the match).
static bool jedit_has_replace_text() { return WindowSearchState.text[1].bytes != nullptr; }

int jedit_replace_here(EditWindowRef *ref, int close) {
    const char32_t *search = nullptr, *replace = nullptr;
    Word r = jwm_get_replace_text(&replace);
    const SearchPattern *pattern = jwm_search_pattern();
    if (jwm_get_search_text(&search) == 0 || !jedit_has_replace_text() || !pattern) return 0;
    Word *rec = editref_record(ref);
    int32_t hwnd = editrec_int(rec, ER_HWND);
    if (hwnd) sel_clear((QwHwnd)hwnd, true, false);
    jedit_open_current_line(ref);
    rec = editref_record(ref);
    int at = editrec_int(rec, ER_CURSOR_COL);
    int length = 0;
    int v = findrep_match_line(pattern, jedit_open_text(), at, 1, search_anchored(), &length);
    bool done = v >= 0 && v == at;
    if (done) {
        Word &slot = root_slot(OPEN_LINE_SLOT);
        int32_t saved = jwm_state.insert_mode;
        jwm_state.insert_mode = 1;
        for (int i = (int)r; i < length; i++) line_delete_char(&slot, at);
        for (int i = length; i < (int)r; i++) line_put_char(U' ', &slot, at);
        jwm_state.insert_mode = saved;
        // Only now the replace text is read again: the pushes above may have moved it.
        jwm_get_replace_text(&replace);
        char32_t *t = (char32_t *)ws_array_data(ws_ptr(slot));
        for (Word i = 0; i < r; i++) t[at + i] = replace[i];
        jedit_line_changed = 1;
        rec = editref_record(ref);
        int32_t len = (int32_t)ws_array_count(ws_ptr(slot));
        if (editrec_int(rec, ER_WIDEST) && len > editrec_int(rec, ER_WIDEST)) editrec_set_int(rec, ER_WIDEST, len);
    }
    if (close) jedit_close_line(ref);
    rec = editref_record(ref);
    jedit_refresh_at_least(rec, 2);
    jedit_invalidate(rec);
    return done;
}

void jedit_replace_all(EditWindowRef *ref) {
    const char32_t *search = nullptr;
    if (jwm_get_search_text(&search) == 0 || !jedit_has_replace_text() || !jwm_search_pattern()) return;
    Word *rec = editref_record(ref);
    int line = editrec_int(rec, ER_CURSOR_LINE), col = editrec_int(rec, ER_CURSOR_COL);
    int top = editrec_int(rec, ER_TOP_LINE), left = editrec_int(rec, ER_LEFT_COL);
    jedit_set_cursor(ref, 0, 0);
    search_busy_enter();
    int began = jedit_undo_group_begin(ref);
    editrec_set_int(editref_record(ref), ER_CURSOR_COL, -1);
    int anchored = search_anchored();
    int replaced = 0;
    uint32_t en = err_guarded([&] {
        while (jedit_find_next(ref, 1, 1)) {
            Word *r = editref_record(ref);
            int at_line = editrec_int(r, ER_CURSOR_LINE), at = editrec_int(r, ER_CURSOR_COL);
            int32_t hwnd = editrec_int(r, ER_HWND);
            TextSelection *sel = hwnd ? sel_get((QwHwnd)hwnd) : nullptr;
            int length = sel ? sel->end_col - sel->start_col : 0;
            if (jedit_replace_all_probe) jedit_replace_all_probe(replaced);
            jedit_replace_here(ref, 0);
            replaced++;
            r = editref_record(ref);
            if (anchored) {
                if (at_line + 1 >= editrec_int(r, ER_LINE_COUNT)) break;
                jedit_set_cursor(ref, at_line + 1, 0);
                editrec_set_int(editref_record(ref), ER_CURSOR_COL, -1);
            } else {
                const char32_t *rt = nullptr;
                int rlen = (int)jwm_get_replace_text(&rt);
                // After an empty match the search moves on by one character.
                jedit_set_cursor(ref, at_line, at + rlen + (length == 0 ? 1 : 0));
            }
        }
        jedit_close_line(ref);
    });
    if (en) jedit_close_line(ref);
    if (began) jedit_undo_group_end(ref);
    if (en) {
        // No replacement of this RA remains.
        if (began) jedit_undo_step(ref, 1);
        jedit_report_error(ref, en);
    }
    jedit_set_origin(ref, top, left);
    search_busy_leave();
    jedit_set_cursor(ref, line, col);
}

void jedit_find_command(EditWindowRef *ref, int backwards) { jedit_find_next(ref, 0, backwards ? -1 : 1); }
void jedit_replace_command(EditWindowRef *ref) { jedit_replace_here(ref, 1); }
