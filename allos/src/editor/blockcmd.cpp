// Comment and uncomment lines, and comment alignment.
//
// Both run the line primitives of lines.h line by line inside one undo group, so that one BK
// takes the whole command back.
#include "editor/blockcmd.h"

#include "editor/colour.h"
#include "editor/cursor.h"
#include "editor/editkind.h"
#include "editor/lines.h"
#include "editor/select.h"
#include "editor/smallops.h"
#include "editor/wintable.h"
#include "ide/ideoptions.h"
#include "session/selection.h"

static const char32_t BLOCK_LAMP = U'⍝', BLOCK_QUOTE = U'\'';

static Word *block_rec(EditWindowRef *ref) { return editref_record(ref); }

int jedit_block_lines(EditWindowRef *ref, int *first, int *last) {
    const Word *rec = block_rec(ref);
    int32_t kind = editrec_int(rec, ER_KIND_FLAGS);
    TextSelection *sel = jedit_selection(rec);
    if (sel && (kind & 0x701)) {
        TextSelection s;
        jedit_selection_ordered(sel, &s);
        *first = s.start_line;
        *last = s.end_line;
        return 1;
    }
    if (kind == EK_FUNCTION) {
        *first = 0;
        *last = editrec_int(rec, ER_LINE_COUNT) - 1;
        return *last >= 0;
    }
    return 0;
}

int jedit_comment_only(EditWindowRef *ref, int first, int end) {
    for (int i = first; i < end; i++) {
        const Word *t = jedit_line_text(block_rec(ref), i);
        const char32_t *c = (const char32_t *)ws_array_data(const_cast<Word *>(t));
        Word n = ws_array_count(t), k = 0;
        while (k < n && c[k] == U' ') k++;
        if (k < n && c[k] != BLOCK_LAMP) return 0;
    }
    return 1;
}

void jedit_comment_lines(EditWindowRef *ref, int add) {
    Word *rec = block_rec(ref);
    QwHwnd h = (QwHwnd)(uint32_t)editrec_int(rec, ER_HWND);
    TextSelection *sel = jedit_selection(rec);
    TextSelection s{};
    bool had = sel != nullptr;
    if (had) {
        jedit_selection_ordered(sel, &s);
        sel_clear(h, true, false);
    } else {
        s.start_line = s.end_line = editrec_int(rec, ER_CURSOR_LINE);
    }
    if (s.end_line >= editrec_int(rec, ER_LINE_COUNT) - 1) editrec_set_int(rec, ER_PROVISIONAL, 0);
    int began = jedit_undo_group_begin(ref);
    int last = s.end_line > s.start_line && !s.block && s.end_col == 0 ? s.end_line - 1 : s.end_line;
    for (int i = s.start_line; i <= last && i < editrec_int(block_rec(ref), ER_LINE_COUNT); i++) {
        int col = i == s.start_line || s.block ? s.start_col : 0;
        jedit_set_cursor(ref, i, col);
        jedit_open_current_line(ref);
        if (add) {
            jedit_type_char(ref, BLOCK_LAMP);
        } else {
            const Word *t = jedit_open_text();
            const char32_t *c = (const char32_t *)ws_array_data(const_cast<Word *>(t));
            int n = (int)ws_array_count(t), k = col;
            while (k < n && c[k] == U' ') k++;
            if (k < n && c[k] == BLOCK_LAMP) {
                jedit_set_cursor(ref, i, k);
                jedit_delete_char(ref);
            }
        }
    }
    jedit_close_line(ref);
    rec = block_rec(ref);
    jedit_refresh_at_least(rec, 4);
    jedit_invalidate(rec);
    jedit_set_modified(ref, 1, 1);
    if (had) {
        int32_t end_col = s.block ? s.end_col - 1 : s.end_col;
        sel_set(h, s.start_line, s.start_col, s.end_line, end_col, s.block, !add);
    }
    if (began) jedit_undo_group_end(ref);
}

// The column of the line's first ⍝ outside quotes that AC aligns, or -1.
static int block_comment_column(const Word *t, int all) {
    const char32_t *c = (const char32_t *)ws_array_data(const_cast<Word *>(t));
    int n = (int)ws_array_count(t);
    bool quoted = false, code = false;
    for (int i = 0; i < n; i++) {
        if (c[i] == BLOCK_QUOTE) quoted = !quoted;
        else if (c[i] == BLOCK_LAMP && !quoted) return all || code ? i : -1;
        if (c[i] != U' ' && c[i] != BLOCK_QUOTE && c[i] != BLOCK_LAMP) code = true;
    }
    return -1;
}

void jedit_align_comments(EditWindowRef *ref, int t0) {
    int first = 0, last = -1;
    if (!jedit_block_lines(ref, &first, &last)) return;
    Word *rec = block_rec(ref);
    int line = editrec_int(rec, ER_CURSOR_LINE), col = editrec_int(rec, ER_CURSOR_COL);
    int began = jedit_undo_group_begin(ref);
    QwHwnd h = (QwHwnd)(uint32_t)editrec_int(rec, ER_HWND);
    TextSelection *sel = jedit_selection(rec);
    TextSelection saved{};
    bool had = sel != nullptr;
    if (had) {
        saved = *sel;
        sel_clear(h, true, false);
    }
    editrec_set_int(block_rec(ref), ER_PROVISIONAL, 0);
    int all = jedit_comment_only(ref, first, last + 1);
    int stops = ide_options.tab_stops;
    JeditInsertOn insert;
    for (int i = first; i <= last; i++) {
        int n = block_comment_column(jedit_line_text(block_rec(ref), i), all);
        if (n < 0) continue;
        int t = n < stops ? 0 : t0;
        jedit_set_cursor(ref, i, n);
        jedit_open_current_line(ref);
        for (int k = n; k < t; k++) jedit_insert_space(ref);
        for (int k = n; k > t; k--) {
            const char32_t *c = (const char32_t *)ws_array_data(jedit_open_text());
            int at = editrec_int(block_rec(ref), ER_CURSOR_COL);
            if (c[at - 1] != U' ') {
                jedit_insert_space(ref);  // code and comment stay apart
                break;
            }
            jedit_backspace(ref);
        }
        jedit_close_line(ref);
    }
    if (began) jedit_undo_group_end(ref);
    jedit_set_cursor(ref, line, col);
    rec = block_rec(ref);
    editrec_set_int(rec, ER_REFRESH, 4);
    newcol_refresh(ref);
    jedit_set_modified(ref, 1, 1);
    if (had) sel_set(h, saved.start_line, saved.start_col, saved.end_line, saved.end_col, saved.block, true);
}

void jedit_align_comments_command(EditWindowRef *ref) {
    jedit_align_comments(ref, editrec_int(block_rec(ref), ER_CURSOR_COL));
}
