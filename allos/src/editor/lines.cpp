// The line model of edit and trace windows: the line vector, the open line and the primitives
// that change them.
//
// Pointers into the workspace are fetched again after every allocation (it may compact). A
// primitive first reserves (ws_reserve_next) the words it will allocate; after that nothing it
// allocates can fail or move, so it either completes or fails before changing anything.
#include "editor/lines.h"

#include <cstring>

#include "editor/cursor.h"
#include "editor/views.h"
#include "editor/smallops.h"
#include "editor/undo.h"
#include "editor/wintable.h"
#include "err.h"
#include "ide/ideoptions.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "session/overstrike.h"
#include "syserr.h"

int32_t jedit_line_changed;
CutTailBuffer jedit_cut_tail;

static Word *lines_rec(EditWindowRef *ref) { return editref_record(ref); }
static Word &lines_slot() { return root_slot(OPEN_LINE_SLOT); }
static char32_t *lines_chars(Word *text) { return (char32_t *)ws_array_data(text); }
static Word lines_count(const Word *rec) { return (Word)(uint32_t)rec[ER_LINE_COUNT]; }
static Word *lines_vector(const Word *rec) { return ws_ptr(rec[ER_LINES]); }

// Words a char32 vector of n items, a pointer vector of n items and a record take, with room
// for the allocator's rounding.
static Word lines_text_words(Word n) { return ws_array_words(ET_CHAR32, 1, n) + 4; }
static Word lines_vector_words(Word n) { return ws_array_words(ET_POINTER, 1, n) + 4; }
const Word LINES_RECORD_WORDS = LINE_RECORD_WORDS + 2;

void jedit_refresh_at_least(Word *rec, int level) {
    if (editrec_int(rec, ER_REFRESH) < level) editrec_set_int(rec, ER_REFRESH, level);
}

// ---- Reading ----

Word *jedit_open_text() {
    Word v = lines_slot();
    if (!ws_is_block(v)) return nullptr;
    Word *p = ws_ptr(v);
    if (ws_kind(p) != BK_SIMPLE || ws_elem_type(p) != ET_CHAR32 || !(p[2] & OPEN_LINE_FLAG))
        return nullptr;
    return p;
}

Word *jedit_line_record(const Word *rec, int line) {
    return ws_ptr(ws_array_data(lines_vector(rec))[line]);
}

Word *jedit_line_text(const Word *rec, int line) {
    Word *open = jedit_open_text();
    if (open && editrec_int(rec, ER_OPEN_LINE) == line) return open;
    return ws_ptr(jedit_line_record(rec, line)[LR_TEXT]);
}

int jedit_line_length(const Word *rec, int line) {
    if (line < 0 || line >= lines_count(rec)) return 0;
    return (int)ws_array_count(jedit_line_text(rec, line));
}

uint32_t jedit_line_flags(const Word *rec, int line) {
    return (uint32_t)jedit_line_record(rec, line)[LR_FLAGS];
}

void jedit_set_line_flags(Word *rec, int line, uint32_t flags) {
    jedit_line_record(rec, line)[LR_FLAGS] = (Word)flags;
}

int jedit_line_indent(const Word *rec, int line) {
    Word *t = jedit_line_text(rec, line);
    int n = (int)ws_array_count(t), k = 0;
    while (k < n && lines_chars(t)[k] == U' ') k++;
    return k;
}

int jedit_number_width(int64_t line_count) {
    int64_t n = line_count - 1 > 1 ? line_count - 1 : 1;
    int digits = 0;
    for (; n > 0; n /= 10) digits++;
    return digits + 3;
}

// A new char32 text of n items; the flag keeps compaction from squeezing it to a smaller type.
static Word *lines_new_text(Word n) {
    Word *t = ws_alloc_array(ET_CHAR32, 1, n);
    t[2] |= OPEN_LINE_FLAG;
    return t;
}
static Word *lines_empty_text() { return lines_new_text(0); }

Word *jedit_one_empty_line() {
    LocalRoot rec;
    roots_link(&rec, ws_word(line_record_new(ws_word(lines_empty_text()))));
    Word *vec = ws_alloc_array(ET_POINTER, 1, 1);
    ws_array_data(vec)[0] = rec.value;
    roots_unlink(&rec);
    return vec;
}

void jedit_lines_one_empty(EditWindowRef *ref) {
    Word *one = jedit_one_empty_line();
    Word *rec = lines_rec(ref);
    if (editrec_int(rec, ER_OPEN_LINE) >= 0 && jedit_open_text()) slot_release(&lines_slot());
    slot_release(&rec[ER_LINES]);
    rec[ER_LINES] = ws_word(one);
    editrec_set_int(rec, ER_LINE_COUNT, 1);
    editrec_set_int(rec, ER_OPEN_LINE, -1);
    editrec_set_int(rec, ER_CURSOR_LINE, 0);
}

void jedit_set_text(EditWindowRef *ref, Word texts) {
    Word *lines = line_records_from_texts(texts);
    Word *rec = lines_rec(ref);
    if (jedit_open_text()) slot_release(&lines_slot());
    slot_release(&rec[ER_LINES]);
    rec[ER_LINES] = ws_word(lines);
    editrec_set_int(rec, ER_LINE_COUNT, (int32_t)ws_array_count(lines));
    editrec_set_int(rec, ER_OPEN_LINE, -1);
    for (int w : {ER_CURSOR_LINE, ER_CURSOR_COL, ER_TOP_LINE, ER_LEFT_COL, ER_WIDEST,
                  ER_PROVISIONAL})
        editrec_set_int(rec, w, 0);
    editrec_set_int(rec, ER_NUMBER_WIDTH, jedit_number_width(lines_count(rec)));
}

// ---- The open line ----

void jedit_close_line(EditWindowRef *ref) {
    Word *text = jedit_open_text();
    Word *rec = lines_rec(ref);
    int line = editrec_int(rec, ER_OPEN_LINE);
    // The slot may hold another window's text (the session's input line): only the record's own
    // open line is stored.
    if (!text || line < 0 || line >= lines_count(rec)) return;
    editrec_set_int(rec, ER_PROVISIONAL, 0);
    Word *lr = jedit_line_record(rec, line);
    slot_release(&lr[LR_TEXT]);
    lr[LR_TEXT] = lines_slot();
    lines_slot() = 0;
    editrec_set_int(rec, ER_OPEN_LINE, -1);
}

// The slot's text made a private char32 copy carrying the open-line flag (reserved words).
static void lines_make_private() {
    if (ws_elem_type(ws_ptr(lines_slot())) != ET_CHAR32) pk_convert_copy(&lines_slot(), ET_CHAR32);
    ws_unshare(&lines_slot());
    ws_ptr(lines_slot())[2] |= OPEN_LINE_FLAG;
}

int jedit_open_current_line(EditWindowRef *ref) {
    Word *rec = lines_rec(ref);
    editrec_set_int(rec, ER_PROVISIONAL, 0);
    int line = editrec_int(rec, ER_CURSOR_LINE);
    if (jedit_open_text()) {
        if (editrec_int(rec, ER_OPEN_LINE) == line) return 0;
        jedit_close_line(ref);
    }
    slot_release(&lines_slot());
    rec = lines_rec(ref);
    Word n = ws_array_count(ws_ptr(jedit_line_record(rec, line)[LR_TEXT]));
    ws_reserve_next(lines_text_words(n) + 16);
    rec = lines_rec(ref);
    Word text = jedit_line_record(rec, line)[LR_TEXT];
    ws_add_ref(text);
    lines_slot() = text;
    undo_push_line(ref, line);  // the slot's reference moves to the record
    rec = lines_rec(ref);
    text = jedit_line_record(rec, line)[LR_TEXT];
    ws_add_ref(text);
    lines_slot() = text;
    editrec_set_int(rec, ER_OPEN_LINE, line);
    undo_discard_redo(ref);
    lines_make_private();
    return 1;
}

// ---- Characters of the open line ----

// The character typed over g: a blank erases only as DP; an overstrike pair combines.
static char32_t lines_strike(int32_t a, char32_t g) {
    if (a == KEY_DP) return U' ';
    char32_t c = (char32_t)a;
    if (g == c || g == U' ') return c;
    if (c == U' ') return g;
    char32_t lo = c < g ? c : g, hi = c < g ? g : c;
    char32_t r = overstrike_pair(lo, hi);
    if (!r) r = overstrike_pair(hi, lo);
    return r ? r : c;
}

int line_put_char(int32_t ch, Word *slot, int column) {
    if (column < 0) sys_error(410);
    Word d = ws_array_count(ws_ptr(*slot));
    int insert = jwm_state.insert_mode != 0;
    Word b = column;
    Word n = b < d ? insert : b - d + 1;
    if (n) {
        pk_extend_vector(slot, n);
        char32_t *t = lines_chars(ws_ptr(*slot));
        for (Word i = d; i < d + n; i++) t[i] = U' ';
    }
    char32_t *t = lines_chars(ws_ptr(*slot));
    if (insert && b < d) {
        memmove(t + b + 1, t + b, (size_t)(d - b) * sizeof(char32_t));
        t[b] = U' ';
    }
    t[b] = lines_strike(ch, t[b]);
    jedit_line_changed = 1;
    return column + 1;
}

void line_delete_char(Word *slot, int column) {
    Word *p = ws_ptr(*slot);
    Word d = ws_array_count(p);
    if (column < 0 || column >= d) return;
    char32_t *t = lines_chars(p);
    memmove(t + column, t + column + 1, (size_t)(d - column - 1) * sizeof(char32_t));
    vector_truncate(p, d - 1);
    jedit_line_changed = 1;
}

void line_truncate_at(Word *slot, int column) {
    Word *p = ws_ptr(*slot);
    Word d = ws_array_count(p);
    if (column < 0) column = 0;
    if (column >= d) {
        jedit_cut_tail.count = 0;
        return;
    }
    Word n = d - column < CUT_TAIL_MAX ? d - column : CUT_TAIL_MAX;
    memcpy(jedit_cut_tail.chars, lines_chars(p) + column, (size_t)n * sizeof(char32_t));
    jedit_cut_tail.count = (int32_t)n;
    vector_truncate(p, column);
    jedit_line_changed = 1;
}

// ---- Commands on characters ----

void jedit_type_char(EditWindowRef *ref, int32_t ch) {
    jedit_open_current_line(ref);
    Word *rec = lines_rec(ref);
    int col = line_put_char(ch, &lines_slot(), editrec_int(rec, ER_CURSOR_COL));
    jedit_set_cursor(ref, editrec_int(lines_rec(ref), ER_CURSOR_LINE), col);
    jedit_line_changed = 1;
    rec = lines_rec(ref);
    int32_t widest = editrec_int(rec, ER_WIDEST), len = (int32_t)ws_array_count(jedit_open_text());
    if (widest && len > widest) editrec_set_int(rec, ER_WIDEST, len);
}

// Runs fn with insert mode forced on.
template <class Fn> static void lines_in_insert_mode(Fn fn) {
    int32_t saved = jwm_state.insert_mode;
    jwm_state.insert_mode = 1;
    fn();
    jwm_state.insert_mode = saved;
}

void jedit_insert_space(EditWindowRef *ref) {
    lines_in_insert_mode([&] { jedit_type_char(ref, U' '); });
    Word *rec = lines_rec(ref);
    jedit_set_cursor(ref, editrec_int(rec, ER_CURSOR_LINE), editrec_int(rec, ER_CURSOR_COL) - 1);
}

void jedit_delete_char(EditWindowRef *ref) {
    jedit_open_current_line(ref);
    line_delete_char(&lines_slot(), editrec_int(lines_rec(ref), ER_CURSOR_COL));
    Word *rec = lines_rec(ref);
    if (ws_array_count(jedit_open_text()) < editrec_int(rec, ER_WIDEST))
        editrec_set_int(rec, ER_WIDEST, 0);
}

// Pads the cursor line with blanks to the cursor column (opening it).
static void lines_pad_to_cursor(EditWindowRef *ref) {
    jedit_insert_space(ref);
    jedit_delete_char(ref);
}

void jedit_backspace(EditWindowRef *ref) {
    Word *rec = lines_rec(ref);
    int line = editrec_int(rec, ER_CURSOR_LINE), col = editrec_int(rec, ER_CURSOR_COL);
    if (col > 0) {
        jedit_set_cursor(ref, line, col - 1);
        jedit_delete_char(ref);
        if (!jwm_state.insert_mode) jedit_insert_space(ref);
        return;
    }
    if (!jwm_state.insert_mode || line <= 0) return;
    editrec_set_int(rec, ER_PROVISIONAL, 0);
    jedit_set_cursor(ref, line - 1, 0);
    jedit_unfold_at(ref, line - 1);
    jedit_join_lines(ref);
    undo_push_joined(ref, UNDO_CHAIN_UNDO, line - 1, editrec_int(lines_rec(ref), ER_CURSOR_COL));
    undo_discard_redo(ref);
    jedit_shift_refs(ref, -1);
}

void jedit_tab(EditWindowRef *ref) {
    int t = ide_options.tab_stops;
    if (t <= 0) return;
    Word *rec = lines_rec(ref);
    int line = editrec_int(rec, ER_CURSOR_LINE), c = editrec_int(rec, ER_CURSOR_COL);
    int n = t - c % t;
    if (!jwm_state.insert_mode) {
        jedit_set_cursor(ref, line, c + n);
        return;
    }
    for (int i = 0; i < n; i++) jedit_type_char(ref, U' ');
}

void jedit_enter(EditWindowRef *ref, int indent) {
    Word *rec = lines_rec(ref);
    int line = editrec_int(rec, ER_CURSOR_LINE), col = editrec_int(rec, ER_CURSOR_COL);
    int k = jedit_line_indent(rec, line);
    if (k >= jedit_line_length(rec, line)) k = col;
    int c = col < k ? col : k;
    int began = jedit_undo_group_begin(ref);
    if (jwm_state.insert_mode) {
        lines_pad_to_cursor(ref);
        if (jedit_split_line(ref)) {
            undo_push_split(ref, UNDO_CHAIN_UNDO, line);
            jedit_set_cursor(ref, line + 1, 0);
            jedit_scroll_to_cursor(ref, 0);
            if (indent)
                for (int i = 0; i < c; i++) jedit_insert_space(ref);
            jedit_refresh_at_least(lines_rec(ref), 2);
        } else {
            jedit_cursor_down(ref, 0);
            jedit_set_cursor(ref, editrec_int(lines_rec(ref), ER_CURSOR_LINE), 0);
            jedit_scroll_to_cursor(ref, 0);
            if (jedit_open_current_line(ref)) undo_drop_newest(ref);
            undo_push_inserted(ref, UNDO_CHAIN_UNDO, editrec_int(lines_rec(ref), ER_CURSOR_LINE), 1);
        }
        undo_discard_redo(ref);
        jedit_shift_refs(ref, 1);
        jedit_set_modified(ref, 1, 1);
        editrec_set_int(lines_rec(ref), ER_PROVISIONAL, 0);
        if (indent) jedit_set_cursor(ref, editrec_int(lines_rec(ref), ER_CURSOR_LINE), c);
    } else {
        jedit_cursor_down(ref, 1);
        jedit_set_cursor(ref, editrec_int(lines_rec(ref), ER_CURSOR_LINE), 0);
        jedit_autoformat_column(ref);
        jedit_scroll_to_cursor(ref, 0);
        jedit_open_current_line(ref);
        if (indent) {
            rec = lines_rec(ref);
            int l = editrec_int(rec, ER_CURSOR_LINE);
            int first = jedit_line_indent(rec, l);
            if (first >= jedit_line_length(rec, l)) first = c;
            jedit_set_cursor(ref, l, first);
        }
    }
    if (began) jedit_undo_group_end(ref);
}

void jedit_open_line(EditWindowRef *ref, int after) {
    Word *rec = lines_rec(ref);
    int cur = editrec_int(rec, ER_CURSOR_LINE);
    int index = after || jedit_line_length(rec, cur) > 0 ? cur + 1 : cur;
    jedit_close_line(ref);
    ws_reserve_next(lines_vector_words(lines_count(lines_rec(ref)) + 1) + lines_vector_words(1) +
                    LINES_RECORD_WORDS + 2 * lines_text_words(0) + 16);
    LocalRoot one;
    roots_link(&one, ws_word(jedit_one_empty_line()));
    if (index > cur) jedit_set_cursor(ref, cur + 1, 0);
    jedit_insert_lines_at(ref, index, one.value);
    slot_release(&one.value);
    roots_unlink(&one);
    undo_push_inserted(ref, UNDO_CHAIN_UNDO, index, 1);
    undo_discard_redo(ref);
    slot_release(&lines_slot());
    lines_slot() = ws_word(lines_empty_text());
    ws_ptr(lines_slot())[2] |= OPEN_LINE_FLAG;
    rec = lines_rec(ref);
    editrec_set_int(rec, ER_OPEN_LINE, index);
    if (editrec_int(rec, ER_HILITE_LEN) != 0 && index == cur) {
        editrec_set_int(rec, ER_TAGGING, 0);
        int32_t len = editrec_int(rec, ER_HILITE_LEN);
        if (len < 0) {
            editrec_set_int(rec, ER_HILITE_START, editrec_int(rec, ER_HILITE_START) + len + 1);
            editrec_set_int(rec, ER_HILITE_LEN, -len);
        }
        jedit_shift_refs(ref, 1);
    }
}

void jedit_cut_line_tail(EditWindowRef *ref) {
    jedit_close_line(ref);
    lines_pad_to_cursor(ref);
    jedit_open_current_line(ref);
    line_truncate_at(&lines_slot(), editrec_int(lines_rec(ref), ER_CURSOR_COL));
    undo_discard_redo(ref);
}

// ---- Whole lines ----

void jedit_cut_lines(EditWindowRef *ref, int index, int n) {
    jedit_close_line(ref);
    Word *rec = lines_rec(ref);
    Word count = lines_count(rec);
    Word k = index < 0 || index > count ? 0 : (n < count - index ? n : count - index);
    if (k < 0) k = 0;
    Word *cut = ws_alloc_array(ET_POINTER, 1, k);
    rec = lines_rec(ref);
    Word *items = ws_array_data(lines_vector(rec));
    memcpy(ws_array_data(cut), items + index, (size_t)k * sizeof(Word));
    memmove(items + index, items + index + k, (size_t)(count - index - k) * sizeof(Word));
    memset(items + count - k, 0, (size_t)k * sizeof(Word));
    vector_truncate(lines_vector(rec), count - k);
    slot_release(&lines_slot());
    lines_slot() = ws_word(cut);
    editrec_set_int(rec, ER_LINE_COUNT, (int32_t)(count - k));
    editrec_set_int(rec, ER_WIDEST, 0);
    if (k) jedit_refresh_at_least(rec, 4);
    jedit_invalidate(rec);
}

void jedit_insert_lines_at(EditWindowRef *ref, int index, Word source) {
    Word *rec = lines_rec(ref);
    Word count = lines_count(rec);
    Word k = ws_array_count(ws_ptr(source));
    if ((uint64_t)count + (uint64_t)k > LINE_COUNT_MAX) err_raise(EN_LIMIT, 0, 0, "jedit", 1);
    LocalRoot src;
    roots_link(&src, ws_counted(source));
    Word *vec = ws_alloc_array(ET_POINTER, 1, count + k);
    rec = lines_rec(ref);
    Word *old = ws_array_data(lines_vector(rec)), *items = ws_array_data(vec);
    Word *from = ws_array_data(ws_ptr(src.value));
    memcpy(items, old, (size_t)index * sizeof(Word));
    memcpy(items + index + k, old + index, (size_t)(count - index) * sizeof(Word));
    uint32_t context = index > 0 ? (uint32_t)ws_ptr(old[index - 1])[LR_FLAGS] >> LINE_CONTEXT_SHIFT
                                 : 0;
    for (Word i = 0; i < k; i++) {
        Word lr = from[i];
        ws_add_ref(lr);
        Word *p = ws_ptr(lr);
        p[LR_FLAGS] = (Word)(((uint32_t)p[LR_FLAGS] & 0x00FFFFFFu) | context << LINE_CONTEXT_SHIFT);
        items[index + i] = lr;
    }
    memset(old, 0, (size_t)count * sizeof(Word));  // the references moved to the new vector
    slot_release(&rec[ER_LINES]);
    rec[ER_LINES] = ws_word(vec);
    editrec_set_int(rec, ER_LINE_COUNT, (int32_t)(uint32_t)(count + k));
    jedit_refresh_at_least(rec, 4);
    slot_release(&src.value);
    roots_unlink(&src);
}

void jedit_insert_lines(EditWindowRef *ref, int index) {
    jedit_insert_lines_at(ref, index, lines_slot());
    slot_release(&lines_slot());
    jedit_invalidate(lines_rec(ref));
}

void jedit_delete_lines(EditWindowRef *ref, int index, int n, int keep) {
    jedit_close_line(ref);
    ws_reserve_next(lines_vector_words(n > 0 ? n : 0) + lines_vector_words(1) + 2 * LINES_RECORD_WORDS +
                    lines_text_words(0) + 16);
    jedit_cut_lines(ref, index, n);
    undo_push_deleted(ref, UNDO_CHAIN_UNDO, index);
    undo_discard_redo(ref);
    jedit_cursor_after_delete(ref, index, n);
    Word *rec = lines_rec(ref);
    int count = (int)lines_count(rec), rows = editrec_int(rec, ER_VIS_ROWS);
    if (editrec_int(rec, ER_TOP_LINE) + rows > count) {
        int top = count - rows;
        editrec_set_int(rec, ER_TOP_LINE, top < 0 ? 0 : top);
    }
    if (count == 0) jedit_lines_one_empty(ref);
    if (!keep) slot_release(&lines_slot());
}

int jedit_split_line(EditWindowRef *ref) {
    jedit_close_line(ref);
    Word *rec = lines_rec(ref);
    int line = editrec_int(rec, ER_CURSOR_LINE), col = editrec_int(rec, ER_CURSOR_COL);
    Word count = lines_count(rec);
    Word len = ws_array_count(jedit_line_text(rec, line));
    bool real = col < len;
    Word tail = real ? len - col : 0;
    ws_reserve_next(lines_text_words(tail) + lines_text_words(col) + LINES_RECORD_WORDS +
                    lines_vector_words(count + 1) + lines_vector_words(1) + 16);
    int index = line + 1;
    if (real) {
        Word *t = lines_new_text(tail);
        Word *head = lines_new_text(col);
        rec = lines_rec(ref);
        Word *old = jedit_line_text(rec, line);
        memcpy(lines_chars(head), lines_chars(old), (size_t)col * sizeof(char32_t));
        memcpy(lines_chars(t), lines_chars(old) + col, (size_t)tail * sizeof(char32_t));
        if (len == editrec_int(rec, ER_WIDEST)) editrec_set_int(rec, ER_WIDEST, 0);
        Word *lr = jedit_line_record(rec, line);
        slot_release(&lr[LR_TEXT]);
        lr[LR_TEXT] = ws_word(head);
        LocalRoot one;
        roots_link(&one, ws_word(line_record_new(ws_word(t))));
        Word *vec = ws_alloc_array(ET_POINTER, 1, 1);
        ws_array_data(vec)[0] = one.value;  // the root's reference becomes the vector's
        one.value = ws_word(vec);
        jedit_insert_lines_at(ref, index, one.value);
        slot_release(&one.value);
        roots_unlink(&one);
    } else {
        rec = lines_rec(ref);
        while (index < count && (jedit_line_flags(rec, index) & LINE_FOLD_MASK)) index++;
        LocalRoot one;
        roots_link(&one, ws_word(jedit_one_empty_line()));
        jedit_insert_lines_at(ref, index, one.value);
        slot_release(&one.value);
        roots_unlink(&one);
    }
    jedit_invalidate(lines_rec(ref));
    return real;
}

void jedit_join_lines(EditWindowRef *ref) {
    jedit_close_line(ref);
    Word *rec = lines_rec(ref);
    int line = editrec_int(rec, ER_CURSOR_LINE);
    Word count = lines_count(rec);
    if (line < 0 || line + 1 >= count) return;
    Word a = ws_array_count(jedit_line_text(rec, line));
    Word b = ws_array_count(jedit_line_text(rec, line + 1));
    ws_reserve_next(lines_text_words(a + b) + 16);
    Word *t = lines_new_text(a + b);
    rec = lines_rec(ref);
    memcpy(lines_chars(t), lines_chars(jedit_line_text(rec, line)), (size_t)a * sizeof(char32_t));
    memcpy(lines_chars(t) + a, lines_chars(jedit_line_text(rec, line + 1)),
           (size_t)b * sizeof(char32_t));
    Word *lr = jedit_line_record(rec, line);
    slot_release(&lr[LR_TEXT]);
    lr[LR_TEXT] = ws_word(t);
    // The second record leaves the vector; the vector shrinks in place.
    Word *items = ws_array_data(lines_vector(rec));
    Word second = items[line + 1];
    memmove(items + line + 1, items + line + 2, (size_t)(count - line - 2) * sizeof(Word));
    items[count - 1] = 0;
    vector_truncate(lines_vector(rec), count - 1);
    ws_release(&second);
    editrec_set_int(rec, ER_LINE_COUNT, (int32_t)(count - 1));
    jedit_refresh_at_least(rec, 4);
    jedit_invalidate(rec);
    jedit_set_cursor(ref, line, (int)a);
}

int jedit_insert_split_lines(EditWindowRef *ref) {
    Word *v = ws_ptr(lines_slot());
    int k = (int)ws_array_count(v);
    if (k == 0) return 0;
    int line = editrec_int(lines_rec(ref), ER_CURSOR_LINE);
    jedit_insert_lines_at(ref, line + 1, lines_slot());
    slot_release(&lines_slot());
    undo_push_inserted(ref, UNDO_CHAIN_UNDO, line + 1, k);
    undo_discard_redo(ref);
    // The references shift from the cursor line: the cursor moves to the lines first.
    jedit_set_cursor(ref, line + 1, 0);
    jedit_shift_refs(ref, k);
    Word *rec = lines_rec(ref);
    jedit_set_cursor(ref, line + k, jedit_line_length(rec, line + k));
    editrec_set_int(lines_rec(ref), ER_WIDEST, 0);
    return k;
}

void jedit_new_open_line(EditWindowRef *ref) {
    jedit_close_line(ref);
    Word *vec = jedit_one_empty_line();
    ws_ptr(ws_ptr(ws_array_data(vec)[0])[LR_TEXT])[2] |= OPEN_LINE_FLAG;
    slot_release(&lines_slot());
    lines_slot() = ws_word(vec);
    Word *rec = lines_rec(ref);
    editrec_set_int(rec, ER_OPEN_LINE, editrec_int(rec, ER_CURSOR_LINE));
}

void lines_unshare() {
    if (!ws_is_block(lines_slot())) return;
    ws_unshare(&lines_slot());
    Word n = ws_array_count(ws_ptr(lines_slot()));
    for (Word i = 0; i < n; i++) {
        Word *item = ws_array_data(ws_ptr(lines_slot())) + i;
        if (ws_ptr(*item)[1] > 1) {
            Word *copy = ws_alloc_words(LINE_RECORD_WORDS);
            item = ws_array_data(ws_ptr(lines_slot())) + i;
            memcpy(copy + 1, ws_ptr(*item) + 1, (LINE_RECORD_WORDS - 1) * sizeof(Word));
            copy[1] = 1;
            ws_add_child_refs(copy);
            slot_release(item);
            *item = ws_word(copy);
        }
        LocalRoot lr;
        roots_link(&lr, ws_counted(*item));
        Word text = ws_ptr(lr.value)[LR_TEXT];
        if (ws_is_block(text) && ws_ptr(text)[1] > 1) {
            LocalRoot t;
            roots_link(&t, ws_counted(text));
            ws_unshare(&t.value);
            Word *p = ws_ptr(lr.value);
            slot_release(&p[LR_TEXT]);
            p[LR_TEXT] = t.value;
            roots_unlink(&t);
        }
        slot_release(&lr.value);
        roots_unlink(&lr);
    }
}

void jedit_measure_width(EditWindowRef *ref) {
    Word *rec = lines_rec(ref);
    if (editrec_int(rec, ER_WIDEST) != 0) return;
    int widest = editrec_int(rec, ER_READ_ONLY) ? jedit_name_length(rec) : 0;
    int count = (int)lines_count(rec);
    for (int i = 0; i < count; i++) {
        int n = jedit_line_length(rec, i);
        if (n > widest) widest = n;
    }
    editrec_set_int(rec, ER_WIDEST, widest);
}
