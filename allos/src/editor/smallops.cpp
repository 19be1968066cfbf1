// Small shared operations on one edit or trace window.
#include "editor/smallops.h"

#include "editor/cursor.h"
#include "editor/lines.h"
#include "editor/undo.h"
#include "editor/wintable.h"
#include "host/window/user.h"
#include "memory/regs.h"

int32_t jedit_finding_editor;

static Word *smallops_rec(EditWindowRef *ref) { return editref_record(ref); }

void jedit_set_modified(EditWindowRef *ref, int changed, int modified) {
    Word *rec = smallops_rec(ref);
    editrec_set_int(rec, ER_CHANGED, changed);
    int32_t was = editrec_int(rec, ER_MODIFIED), now = was | modified;
    editrec_set_int(rec, ER_MODIFIED, now);
    if (now != was && jwm_row_of_record(rec) >= 0) jedit_post_status(rec, 3);
}

// ---- Undo groups ----

int jedit_undo_group_begin(EditWindowRef *ref) {
    Word &held = root_slot(UNDO_HELD_SLOT);
    if (held) return 0;
    Word *rec = smallops_rec(ref);
    held = rec[ER_UNDO] ? rec[ER_UNDO] : UNDO_HELD_EMPTY;
    rec[ER_UNDO] = 0;
    return 1;
}

void jedit_undo_group_end(EditWindowRef *ref) {
    Word &held = root_slot(UNDO_HELD_SLOT);
    Word *rec = smallops_rec(ref);
    if (held == UNDO_HELD_EMPTY) held = 0;
    slot_release(&root_slot(UNDO_REGISTER_SLOT));
    root_slot(UNDO_REGISTER_SLOT) = rec[ER_UNDO];
    rec[ER_UNDO] = held;
    held = 0;
    undo_push_group(ref);
}

// ---- Word moves ----

bool line_is_name_char(char32_t c) {
    static const char32_t extra[] = U".⎕_∆⍙¯ÀÄÅÆÉÑÖØÜßàáâäåæçèéêëíîïñóôöøùúûü";
    if ((c >= U'0' && c <= U'9') || (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z') ||
        (c >= U'Ⓐ' && c <= U'Ⓩ'))
        return true;
    for (char32_t e : extra)
        if (e && e == c) return true;
    return false;
}

int line_word_left(const char32_t *text, int length, int column) {
    int i = column - 1;
    while (i >= 0 && (i >= length || text[i] == U' ')) i--;
    if (i < 0) return 0;
    int start = i;
    while (i >= 0 && line_is_name_char(text[i])) i--;
    return i == start ? start : i + 1;
}

int line_word_right(const char32_t *text, int length, int column) {
    int i = column < 0 ? 0 : column;
    while (i < length && text[i] == U' ') i++;
    while (i < length && line_is_name_char(text[i])) i++;
    return i == column ? column + 1 : i;
}

// Moves the cursor on its line to where fn puts it.
static void smallops_word_move(EditWindowRef *ref, int (*fn)(const char32_t *, int, int)) {
    Word *rec = smallops_rec(ref);
    int line = editrec_int(rec, ER_CURSOR_LINE);
    Word *t = jedit_line_text(rec, line);
    int col = fn((const char32_t *)ws_array_data(t), (int)ws_array_count(t),
                 editrec_int(rec, ER_CURSOR_COL));
    jedit_set_cursor(ref, line, col);
}
void jedit_word_left(EditWindowRef *ref) { smallops_word_move(ref, line_word_left); }
void jedit_word_right(EditWindowRef *ref) { smallops_word_move(ref, line_word_right); }

// ---- Selecting moves ----

static void smallops_right_free(EditWindowRef *ref) { jedit_cursor_right(ref, 1); }
static void smallops_down_append(EditWindowRef *ref) { jedit_cursor_down(ref, 1); }

static const struct {
    int code;
    void (*move)(EditWindowRef *);
} SelectMoveTable[] = {
    {-66, jedit_cursor_left}, {-67, smallops_right_free}, {-70, jedit_word_left},
    {-71, jedit_word_right},  {-72, jedit_cursor_up},     {-73, smallops_down_append},
    {-74, jedit_line_start},  {-75, jedit_line_end},      {-76, jedit_text_start},
    {-77, jedit_text_end},    {-78, jedit_page_up},       {-79, jedit_page_down},
};

int jedit_select_move(EditWindowRef *ref, int code) {
    for (const auto &m : SelectMoveTable)
        if (m.code == code) {
            m.move(ref);
            jedit_scroll_to_cursor(ref, 0);
            return 0;
        }
    return 0;
}

void jedit_goto_clamped(EditWindowRef *ref, int line, int column) {
    int last = editrec_int(smallops_rec(ref), ER_LINE_COUNT) - 1;
    if (line > last) line = last;
    if (line < 0) line = 0;
    jedit_set_cursor(ref, line, column);
    jedit_scroll_to_cursor(ref, 0);
    jedit_set_cursor(ref, line, column);
}

// ---- Outline ----

void jedit_outline_toggle(EditWindowRef *ref, const OutlineSpan *node) {
    if (!node) return;
    Word *rec = smallops_rec(ref);
    int first = node->first_line, last = node->last_line;
    int count = editrec_int(rec, ER_LINE_COUNT);
    if (last >= count) last = count - 1;
    if (first < 0 || first >= last) return;
    uint32_t depth = jedit_line_flags(rec, first) & LINE_FOLD_MASK;
    bool unfold = (jedit_line_flags(rec, first + 1) & LINE_FOLD_MASK) > depth;
    for (int l = first + 1; l <= last; l++) {
        uint32_t f = jedit_line_flags(rec, l);
        uint32_t d = f & LINE_FOLD_MASK;
        if (unfold ? d == 0 : d == LINE_FOLD_MASK) continue;
        jedit_set_line_flags(rec, l, unfold ? f - 1 : f + 1);
    }
    editrec_set_int(rec, ER_CHANGED, 1);
    jedit_invalidate(rec);
}

void jedit_outline_jump(EditWindowRef *ref, const OutlineSpan *node) {
    if (node) jedit_goto_clamped(ref, node->last_line, node->last_col);
}

// ---- Window-kind slots ----

int editor_can_activate(EditWindowRef *ref) {
    Word *rec = editref_record(ref);
    if (!rec) return -1;
    if (jwm_state.modal_edits && editrec_int(rec, ER_EDITOR_CALLS) <= 0 && !jedit_finding_editor)
        return -1;
    QwHwnd hwnd = (QwHwnd)editrec_int(rec, ER_HWND);
    if (!hwnd) return -1;
    // A handle qwin does not know stands for a window of the remote IDE.
    if (qw_is_window(hwnd) && (qw_is_iconic(hwnd) || !qw_is_window_enabled(hwnd))) return -1;
    return 0;
}

void editor_save_state(EditWindowRef *ref) { jedit_close_line(ref); }

// ---- Line attributes ----

int jedit_clear_line_attr(EditWindowRef *ref, int line, uint32_t bits) {
    Word *lr = jedit_line_record(smallops_rec(ref), line);
    Word v = lr[LR_ATTRS];
    if (!ws_is_block(v)) return 0;
    Word *p = ws_ptr(v);
    uint8_t *a = (uint8_t *)ws_array_data(p);
    Word n = ws_array_count(p);
    bool had = false, kept = false;
    for (Word i = 0; i < n; i++) {
        had |= (a[i] & bits) != 0;
        a[i] &= (uint8_t)~bits;
        kept |= a[i] != 0;
    }
    if (!kept) slot_release(&lr[LR_ATTRS]);
    return had;
}
