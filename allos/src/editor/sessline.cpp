// Session input line editing.
//
// Plan: one routine per key over the text in slot 32 and the state in slot 33; the character
// primitives are those of the editors' open line (lines.h), run in the session's heap. Moves
// answer at once with a caret-only repaint; edits raise the window's refresh level, have the
// caret's placing repaint the row from the cursor on, and place the cursor, scrolling the input
// area when it leaves it.
#include "editor/sessline.h"

#include "editor/cursor.h"
#include "editor/editstatus.h"
#include "editor/jade.h"
#include "editor/lines.h"
#include "editor/search.h"
#include "editor/smallops.h"
#include "editor/views.h"
#include "editor/wintable.h"
#include "host/draw/gdi.h"
#include "host/window/user.h"
#include "ide/colours.h"
#include "memory/textsearch.h"
#include "session/areas.h"
#include "session/logring.h"
#include "session/selection.h"

static Word &sessline_text_slot() { return root_slot(RT_OPEN_TEXT); }
static int32_t *sessline_state() { return les_items(ws_ptr(root_slot(RT_OPEN_STATE))); }
static int sessline_length() { return (int)ws_array_count(ws_ptr(sessline_text_slot())); }
static const char32_t *sessline_chars() { return (const char32_t *)ws_array_data(ws_ptr(sessline_text_slot())); }

// The window of the line's record: the session's own record keeps it in a word of its own.
static QwHwnd sessline_window(EditWindowRef *ref) {
    Word *rec = editref_record(ref);
    return (QwHwnd)(uint32_t)(rec == session_record() ? srec_int(rec, SR_WINDOW) : editrec_int(rec, ER_HWND));
}

// Ends a non-empty selection of the session's window (the moves begin so).
static void sessline_drop_selection(EditWindowRef *ref) {
    QwHwnd h = sessline_window(ref);
    if (h && sel_exists(h)) sel_clear(h, true, true);
}

// The row is painted again: the session's redraw flag, or an edit record's refresh level.
static void sessline_refresh(EditWindowRef *ref) {
    Word *rec = editref_record(ref);
    if (rec == session_record()) srec_set(rec, SR_REDRAW, 1);
    else jedit_refresh_at_least(rec, 1);
}

// The first edit of an untouched line clears the flag and repaints the row (its colour class
// changes with it).
static void sessline_touch() {
    if (sessline_state()[LES_UNCHANGED]) {
        sessline_state()[LES_UNCHANGED] = 0;
        jwm_caret_repaint = 2;
    }
}

static void sessline_beep() {
    qw_message_beep(0);
    pfkey_stop_all();
}

int session_line_put(int c, int code) {
    sessline_touch();
    if (c < SESSION_LINE_MAX && (!jwm_state.insert_mode || sessline_length() < SESSION_LINE_MAX))
        return line_put_char(code, &sessline_text_slot(), c);
    sessline_beep();
    return c;
}

static int sessline_insert_blank(int c) {
    int32_t saved = jwm_state.insert_mode;
    jwm_state.insert_mode = 1;
    session_line_put(c, KEY_DP);
    jwm_state.insert_mode = saved;
    return c;
}

static int sessline_delete(int c) {
    sessline_touch();
    line_delete_char(&sessline_text_slot(), c);
    return c;
}

static int sessline_backspace(EditWindowRef *ref, int c) {
    sessline_drop_selection(ref);
    int d = c > 0 ? c - 1 : 0;
    if (d < c) {
        sessline_delete(d);
        // In replace mode a blank keeps the rest of the line where it was.
        if (!jwm_state.insert_mode) sessline_insert_blank(d);
    }
    return d;
}

static int sessline_paste(int c) {
    int n = jedit_cut_tail.count;
    int base = jwm_state.insert_mode ? sessline_length() : c;
    if (n + base >= SESSION_LINE_MAX) {
        sessline_beep();
        return c;
    }
    sessline_insert_blank(c);
    sessline_delete(c);
    for (int i = 0; i < n; i++) {
        char32_t ch = jedit_cut_tail.chars[i];
        line_put_char(ch == U' ' ? KEY_DP : (int32_t)ch, &sessline_text_slot(), c + i);
    }
    return c;
}

void session_line_set_cursor(int c, int margin) {
    int32_t *s = sessline_state();
    s[LES_CURSOR] = c;
    int cc = c < margin ? c : c - margin;
    int32_t offset = s[LES_OFFSET], left = s[LES_ZERO], right = s[LES_LAST_COL];
    int f = cc + left - offset;
    if (f < left) s[LES_OFFSET] = cc;
    else if (f > right) s[LES_OFFSET] = f + offset - right;
    if (s[LES_OFFSET] != offset) jwm_caret_repaint = 2;
}

// The moves that set the cursor and answer at once.
static int sessline_move(int code, int d) {
    const char32_t *t = sessline_chars();
    int n = sessline_length();
    switch (code) {
    case -69: return line_word_right(t, n, d);
    case -68: return line_word_left(t, n, d);
    case -48: case -18: return n;
    case -47: case -19: {
        int k = 0;
        while (k < n && t[k] == U' ') k++;
        return k < n ? k : session_no_indent ? 0 : 6;
    }
    case -46: case -10: return d < SESSION_LINE_MAX ? d + 1 : d;
    case -45: case -11: return d > 0 ? d - 1 : d;
    default: return -1;
    }
}

int session_line_move(int code) { return sessline_move(code, sessline_state()[LES_CURSOR]); }

int session_line_command(EditWindowRef *ref, int code, int margin) {
    int previous = ws_select_heap(AREA_INPUT);
    int32_t *s = sessline_state();
    int d = s[LES_CURSOR];
    int moved = sessline_move(code, d);
    if (moved >= 0) {
        sessline_drop_selection(ref);
        jwm_caret_repaint = 0;
        session_line_set_cursor(moved, margin);
        ws_select_heap(previous);
        return moved;
    }
    bool acted = true;
    switch (code) {
    case -108:
        sessline_drop_selection(ref);
        sessline_touch();
        while (sessline_length() > 0) line_delete_char(&sessline_text_slot(), sessline_length() - 1);
        d = 0;
        break;
    case -27: d = sessline_backspace(ref, d); break;
    case -25: d = sessline_delete(d); break;
    case -24: d = sessline_insert_blank(d); break;
    case -22: d = sessline_paste(d); break;
    case -21:
        sessline_touch();
        line_truncate_at(&sessline_text_slot(), d);
        break;
    case -15: {
        int w = s[LES_LAST_COL] - s[LES_ZERO] + 1;
        s[LES_OFFSET] = s[LES_OFFSET] - w + 1 > 0 ? s[LES_OFFSET] - w + 1 : 0;
        d = d - w + 1 > 0 ? d - w + 1 : 0;
        break;
    }
    case -14: {
        int g = s[LES_LAST_COL] - s[LES_ZERO], n = sessline_length();
        int limit = n - g - 1 > 0 ? n - g - 1 : 0;
        s[LES_OFFSET] = g + s[LES_OFFSET] < limit ? g + s[LES_OFFSET] : limit;
        int to = g + 1 + d < n ? g + 1 + d : n;
        d = to - 1 > 0 ? to - 1 : 0;
        break;
    }
    default:
        if (code > 0 || code == KEY_DP) {
            d = session_line_put(d, code);
            jedit_line_changed = 1;
        } else {
            acted = false;
        }
    }
    if (acted) {
        sessline_refresh(ref);
        // An edit changes the row from the cursor on (typed, deleted, cut or pasted there): the
        // caret's placing repaints it from there, unless the whole row is due already.
        if (jwm_caret_repaint < 1) jwm_caret_repaint = 1;
        session_line_set_cursor(d, margin);
    }
    ws_select_heap(previous);
    return d;
}

int session_line_replace(EditWindowRef *ref) {
    const char32_t *search = nullptr, *replace = nullptr;
    Word r = jwm_get_replace_text(&replace);
    const SearchPattern *pattern = jwm_search_pattern();
    if (jwm_get_search_text(&search) == 0 || !replace || !pattern) return 1;
    int c = sessline_state()[LES_CURSOR];
    int n = sessline_length();
    if (c > n) return 1;
    size_t length = 0;
    const char32_t *t = sessline_chars();
    const char32_t *m = search_text_utf32(pattern, t + c, (size_t)(n - c), &length, 1, t, (size_t)n);
    if (!m || m - t != c) return 1;
    int grow = (int)r - (int)length;
    if (grow + n > SESSION_LINE_MAX) {
        sessline_beep();
        return 1;
    }
    int previous = ws_select_heap(4);
    int32_t saved = jwm_state.insert_mode;
    jwm_state.insert_mode = 1;
    for (int i = 0; i < -grow; i++) line_delete_char(&sessline_text_slot(), c);
    for (int i = 0; i < grow; i++) line_put_char(U' ', &sessline_text_slot(), c);
    jwm_state.insert_mode = saved;
    jwm_get_replace_text(&replace);  // the inserts may have moved it
    char32_t *w = (char32_t *)ws_array_data(ws_ptr(sessline_text_slot()));
    for (Word i = 0; i < r; i++) w[c + i] = replace[i];
    sessline_state()[LES_UNCHANGED] = 0;
    ws_select_heap(previous);
    if (QwHwnd h = sessline_window(ref)) qw_invalidate_rect(h, nullptr, false);
    return 0;
}

int session_line_class() {
    const int32_t *s = sessline_state();
    if (jwm_state.prompt == 2) return 255;
    return s[LES_UNCHANGED] ? s[LES_PLAIN_CODE] : s[LES_CHANGED_CODE];
}

const SessionVisibleRow *session_line_visible(int first, int count, int32_t *offset_out) {
    static SessionVisibleRow row;
    int cls = session_line_class();
    for (int i = 0; i < 3; i++) {
        row.foreground[i] = colours_session.foreground[cls & 255][i];
        row.background[i] = colours_session.background[cls & 255][i];
    }
    int32_t offset = sessline_state()[LES_OFFSET];
    *offset_out = offset;
    if (count > SESSION_LINE_MAX) count = SESSION_LINE_MAX;
    if (count < 0) count = 0;
    int n = sessline_length(), from = offset + first;
    const char32_t *t = sessline_chars();
    for (int i = 0; i < count; i++) row.chars[i] = from + i >= 0 && from + i < n ? t[from + i] : U' ';
    row.count = count;
    return &row;
}
