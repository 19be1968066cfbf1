// Selection, highlight and their deletion in edit windows.
//
// The selection lives with the window (session/selection.h); the highlight is three fields of
// the EditRecord (start line, signed length, tagging). Deleting a selection runs the line
// primitives of lines.h with insert mode on, inside one undo group.
#include "editor/select.h"

#include <string>
#include <vector>

#include "editor/cursor.h"
#include "editor/lines.h"
#include "editor/names.h"
#include "editor/search.h"
#include "editor/smallops.h"
#include "editor/wintable.h"
#include "host/window/user.h"
#include "session/keycmds.h"
#include "session/selection.h"

int32_t jedit_selection_guard;

JeditInsertOn::JeditInsertOn() : saved(jwm_state.insert_mode) { jwm_state.insert_mode = 1; }
JeditInsertOn::~JeditInsertOn() { jwm_state.insert_mode = saved; }

// The guard set for a scope, cleared on every way out.
struct SelectGuard {
    SelectGuard() { jedit_selection_guard = 1; }
    ~SelectGuard() { jedit_selection_guard = 0; }
};

static QwHwnd select_hwnd(const Word *rec) { return (QwHwnd)(uint32_t)editrec_int(rec, ER_HWND); }

TextSelection *jedit_selection(const Word *rec) {
    QwHwnd h = select_hwnd(rec);
    return h ? sel_get(h) : nullptr;
}

void jedit_selection_ordered(const TextSelection *sel, TextSelection *out) {
    *out = *sel;
    out->next = nullptr;
    sel_normalise(out);
    if (out->block) {
        if (out->start_col > out->end_col) {
            int32_t t = out->start_col;
            out->start_col = out->end_col;
            out->end_col = t;
        }
        out->end_col++;  // a block's end column is its last
    }
}

void jedit_delete_stream(EditWindowRef *ref, const TextSelection *s) {
    jedit_set_cursor(ref, s->start_line, s->start_col);
    if (s->start_line == s->end_line) {
        for (int i = s->start_col; i < s->end_col; i++) jedit_delete_char(ref);
        return;
    }
    jedit_cut_line_tail(ref);
    int between = s->end_line - s->start_line - 1;
    if (between > 0) jedit_delete_lines(ref, s->start_line + 1, between, 0);
    jedit_set_cursor(ref, s->start_line + 1, 0);
    for (int i = 0; i < s->end_col; i++) jedit_delete_char(ref);
    jedit_backspace(ref);
}

void jedit_delete_range(EditWindowRef *ref, const TextSelection *sel) {
    JeditInsertOn insert;
    SelectGuard guard;
    TextSelection s;
    jedit_selection_ordered(sel, &s);
    editrec_set_int(editref_record(ref), ER_PROVISIONAL, 0);
    jedit_set_cursor(ref, s.start_line, s.start_col);
    if (s.block) {
        int count = editrec_int(editref_record(ref), ER_LINE_COUNT);
        for (int line = s.start_line; line <= s.end_line && line < count; line++) {
            jedit_set_cursor(ref, line, s.start_col);
            for (int i = s.start_col; i < s.end_col; i++) jedit_delete_char(ref);
        }
    } else {
        jedit_delete_stream(ref, &s);
    }
    jedit_set_cursor(ref, s.start_line, s.start_col);
    jedit_refresh_at_least(editref_record(ref), 2);
}

int jedit_delete_selection(EditWindowRef *ref) {
    Word *rec = editref_record(ref);
    TextSelection *sel = jedit_selection(rec);
    if (jedit_selection_guard || !sel) return 0;
    TextSelection copy = *sel;
    JeditInsertOn insert;
    {
        SelectGuard guard;
        int began = jedit_undo_group_begin(ref);
        jedit_delete_range(ref, &copy);
        if (began) jedit_undo_group_end(ref);
    }
    rec = editref_record(ref);
    sel_clear(select_hwnd(rec), true, false);
    jedit_invalidate(rec);
    return 1;
}

void jedit_delete_selection_command(EditWindowRef *ref) { jedit_delete_selection(ref); }

// ---- The highlight ----

void jedit_clear_highlight(EditWindowRef *ref, int quiet) {
    Word *rec = editref_record(ref);
    if (select_hwnd(rec)) sel_clear(select_hwnd(rec), true, false);
    if (editrec_int(rec, ER_HILITE_LEN) == 0) return;
    editrec_set_int(rec, ER_TAGGING, 0);
    editrec_set_int(rec, ER_HILITE_LEN, 0);
    editrec_set_int(rec, ER_GUTTER_REPAINT, 1);
    jedit_invalidate(rec);
    if (!quiet) jwm_end_mode(1);
}

void jedit_tag(EditWindowRef *ref) {
    Word *rec = editref_record(ref);
    if (editrec_int(rec, ER_TAGGING)) {
        editrec_set_int(rec, ER_TAGGING, 0);
        editrec_set_int(rec, ER_PROVISIONAL, 0);
    } else if (editrec_int(rec, ER_HILITE_LEN) != 0) {
        jedit_clear_highlight(ref, 0);
    } else if (editrec_int(rec, ER_LINE_COUNT) > 0) {
        editrec_set_int(rec, ER_HILITE_START, editrec_int(rec, ER_CURSOR_LINE));
        editrec_set_int(rec, ER_HILITE_LEN, 1);
        editrec_set_int(rec, ER_TAGGING, 1);
        editrec_set_int(rec, ER_PROVISIONAL, 0);
        jwm_end_mode(0);
    } else {
        qw_message_beep(0);
    }
    rec = editref_record(ref);
    editrec_set_int(rec, ER_GUTTER_REPAINT, 1);
    jedit_invalidate(rec);
}

void jedit_delete_block(EditWindowRef *ref) {
    Word *rec = editref_record(ref);
    editrec_set_int(rec, ER_PROVISIONAL, 0);
    jedit_close_line(ref);
    rec = editref_record(ref);
    int32_t len = editrec_int(rec, ER_HILITE_LEN);
    if (len != 0) {
        editrec_set_int(rec, ER_TAGGING, 0);
        int32_t start = editrec_int(rec, ER_HILITE_START);
        if (len < 0) {
            start = start + len + 1;
            len = -len;
        }
        editrec_set_int(rec, ER_HILITE_START, start);
        jedit_clear_highlight(ref, 0);
        jedit_delete_lines(ref, start, len, 1);
        return;
    }
    int line = editrec_int(rec, ER_CURSOR_LINE);
    TextSelection *sel = jedit_selection(rec);
    if (sel) {
        TextSelection s = *sel;
        s.next = nullptr;
        sel_line_deleted(&s, line);
        sel_set(select_hwnd(rec), s.start_line, s.start_col, s.end_line, s.end_col, s.block, true);
    }
    jedit_delete_lines(ref, line, 1, 1);
}

void jedit_select_all(EditWindowRef *ref) {
    Word *rec = editref_record(ref);
    QwHwnd h = select_hwnd(rec);
    int count = editrec_int(rec, ER_LINE_COUNT);
    if (!h || count <= 0) return;
    sel_set(h, 0, 0, count - 1, editrec_int(rec, ER_WIDEST), 0, true);
}

void jedit_select_line(int32_t hwnd) {
    int row = hwnd ? jwm_index_of_hwnd(hwnd) : -1;
    if (row < 0) return;
    const Word *rec = ws_ptr(jwm_record_word(row));
    int line = editrec_int(rec, ER_CURSOR_LINE);
    sel_set((QwHwnd)(uint32_t)hwnd, line, 0, line, 255, 0, true);
}

int jedit_copy_selection(EditWindowRef *ref) {
    int32_t hwnd = editrec_int(editref_record(ref), ER_HWND);
    if (!hwnd || !sel_get_text(hwnd)) return 0;
    std::vector<std::u32string> lines;
    for (Word r = root_slot(RT_SELECTED_TEXT); r; r = ws_ptr(r)[LR_NEXT]) {
        const Word *t = ws_ptr(ws_ptr(r)[LR_TEXT]);
        lines.emplace_back((const char32_t *)ws_array_data(const_cast<Word *>(t)), (size_t)ws_array_count(t));
    }
    slot_release(&root_slot(RT_SELECTED_TEXT));
    session_clip_put(lines, 0);
    return 1;
}

// ---- Selecting a word ----

struct SelectFound {
    QwHwnd hwnd;
    int line;
};

// The name scan's callback: the found name on the cursor line becomes the selection.
static Word jedit_select_found_name(void *user, const char32_t *, Word start, Word length) {
    SelectFound *found = (SelectFound *)user;
    sel_set(found->hwnd, found->line, (int32_t)start, found->line, (int32_t)(start + length), 0, true);
    return 1;
}

int jedit_select_name_at(EditWindowRef *ref, int column) {
    Word *rec = editref_record(ref);
    QwHwnd h = select_hwnd(rec);
    int line = editrec_int(rec, ER_CURSOR_LINE);
    if (!h || line < 0 || line >= editrec_int(rec, ER_LINE_COUNT)) return 0;
    Word *t = jedit_line_text(rec, line);
    SelectFound found = {h, line};
    Word n = ws_array_count(t);
    return name_scan_at((const char32_t *)ws_array_data(t), n, column < 0 ? 0 : (Word)column > n ? n : (Word)column,
                        scan_name_token, jedit_select_found_name, &found, nullptr) != 0;
}

void jedit_select_word(EditWindowRef *ref) {
    jedit_select_name_at(ref, editrec_int(editref_record(ref), ER_CURSOR_COL));
}
