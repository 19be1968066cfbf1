// Undo and redo: the records, their pushes, and the step that reverses the newest record of one
// chain and pushes its inverse on the other. The reversal works through the line primitives
// directly, which push nothing on their own account here but the inverse.
#include "editor/undo.h"

#include <cstring>

#include "editor/cursor.h"
#include "editor/fix.h"
#include "editor/lines.h"
#include "editor/load.h"
#include "editor/smallops.h"
#include "editor/wintable.h"
#include "memory/regs.h"
#include "names/symtab.h"
#include "session/dlgsub.h"

static Word *undo_rec(EditWindowRef *ref) { return editref_record(ref); }
static int undo_chain_word(int chain) { return chain == UNDO_CHAIN_UNDO ? ER_UNDO : ER_REDO; }

// The fix, the reload and a new object's text of the editor.
static int undo_fix_text(EditWindowRef *ref, int code) { return jedit_fix(ref, code) ? 1 : 0; }
static void undo_reload_value(EditWindowRef *ref) { jedit_reload(ref); }
static void undo_start_new_text(EditWindowRef *ref) {
    jedit_start_empty(ref, 0);
    jedit_set_cursor(ref, 0, editrec_int(undo_rec(ref), ER_CURSOR_COL));
}
static int undo_name_has_value(EditWindowRef *ref) {
    Word name = undo_rec(ref)[ER_NAME];
    return ws_is_block(name) && ws_ptr(name)[SYM_VALUE] != 0;
}
int (*jedit_fix_hook)(EditWindowRef *, int) = undo_fix_text;
void (*jedit_reload_hook)(EditWindowRef *) = undo_reload_value;
void (*jedit_start_empty_hook)(EditWindowRef *) = undo_start_new_text;
int (*jedit_name_has_value_hook)(EditWindowRef *) = undo_name_has_value;

// ---- Records and pushes ----

// A new record of the kind: words in all, refs references from word 5, the rest 0.
static Word *undo_new(int kind, Word words, Word refs) {
    Word *p = ws_alloc_words(words);
    memset(p + 1, 0, (size_t)(words - 1) * sizeof(Word));
    p[1] = 1;
    p[2] = 0x5005 | (Word)kind << 4;
    p[4] = refs;
    return p;
}

// Links the record (its reference moving with it) as the newest of the chain.
static void undo_link(Word *rec, int chain, Word *r) {
    int w = undo_chain_word(chain);
    r[3] = rec[w];
    rec[w] = ws_word(r);
}

static void undo_push_text(EditWindowRef *ref, int kind, int line) {
    Word *r = undo_new(kind, 8, 1);
    Word &slot = root_slot(OPEN_LINE_SLOT);
    Word *rec = undo_rec(ref);
    r[5] = slot;
    slot = 0;
    r[6] = line;
    r[7] = editrec_int(rec, ER_CURSOR_COL);
    undo_link(rec, UNDO_CHAIN_UNDO, r);
}
void undo_push_line(EditWindowRef *ref, int line) { undo_push_text(ref, UNDO_LINE_TEXT, line); }
void undo_push_cursor(EditWindowRef *ref, int line) { undo_push_text(ref, UNDO_CURSOR, line); }

// A record of plain fields a and b (b only in 7-word records).
static void undo_push_plain(EditWindowRef *ref, int chain, int kind, Word words, Word a, Word b) {
    Word *r = undo_new(kind, words, 0);
    r[5] = a;
    if (words > 6) r[6] = b;
    undo_link(undo_rec(ref), chain, r);
}
void undo_push_inserted(EditWindowRef *ref, int chain, int first, int count) {
    undo_push_plain(ref, chain, UNDO_LINES_INSERTED, 7, first, count);
}
void undo_push_joined(EditWindowRef *ref, int chain, int line, int column) {
    undo_push_plain(ref, chain, UNDO_LINES_JOINED, 7, line, column);
}
void undo_push_split(EditWindowRef *ref, int chain, int line) {
    undo_push_plain(ref, chain, UNDO_LINE_SPLIT, 6, line, 0);
}

void undo_push_deleted(EditWindowRef *ref, int chain, int first) {
    Word *r = undo_new(UNDO_LINES_DELETED, 7, 1);
    r[5] = ws_counted(root_slot(OPEN_LINE_SLOT));
    r[6] = first;
    undo_link(undo_rec(ref), chain, r);
}

void undo_push_group(EditWindowRef *ref) {
    Word *r = undo_new(UNDO_GROUP, 6, 1);
    r[5] = root_slot(UNDO_REGISTER_SLOT);
    root_slot(UNDO_REGISTER_SLOT) = 0;
    undo_link(undo_rec(ref), UNDO_CHAIN_UNDO, r);
}

// Unlinks the newest record of the chain word w; answers it (its reference the caller's).
static Word undo_unlink(Word *rec, int w) {
    Word r = rec[w];
    if (!r) return 0;
    rec[w] = ws_ptr(r)[3];
    ws_ptr(r)[3] = 0;
    return r;
}

void undo_drop_newest(EditWindowRef *ref) {
    Word r = undo_unlink(undo_rec(ref), ER_UNDO);
    ws_release(&r);
}

void undo_discard_redo(EditWindowRef *ref) { slot_release(&undo_rec(ref)[ER_REDO]); }

void undo_discard_both(EditWindowRef *ref) {
    slot_release(&undo_rec(ref)[ER_REDO]);
    slot_release(&undo_rec(ref)[ER_UNDO]);
}

void undo_recover(EditWindowRef *ref) {
    undo_discard_both(ref);
    slot_release(&root_slot(UNDO_HELD_SLOT));  // the placeholder is a code: only cleared
    slot_release(&root_slot(UNDO_REGISTER_SLOT));
}

int undo_chain_length(const Word *rec, int chain) {
    int n = 0;
    for (Word r = rec[undo_chain_word(chain)]; r; r = ws_ptr(r)[3]) n++;
    return n;
}

// ---- Reversal ----

static void undo_reverse(EditWindowRef *ref, LocalRoot *held, int direction);

// Reverses the newest record of the source chain onto the other one (source not empty).
static void undo_step_once(EditWindowRef *ref, int direction) {
    jedit_close_line(ref);
    LocalRoot held;
    roots_link(&held, undo_unlink(undo_rec(ref), direction ? ER_UNDO : ER_REDO));
    undo_reverse(ref, &held, direction);
    slot_release(&held.value);
    roots_unlink(&held);
}

static void undo_reverse(EditWindowRef *ref, LocalRoot *held, int direction) {
    int other = direction ? UNDO_CHAIN_REDO : UNDO_CHAIN_UNDO;
    Word *r = ws_ptr(held->value);
    int kind = undo_kind(r);
    int a = (int)r[kind == UNDO_LINE_TEXT || kind == UNDO_CURSOR || kind == UNDO_LINES_DELETED ? 6 : 5];
    switch (kind) {
    case UNDO_LINE_TEXT: {
        jedit_set_cursor(ref, a, (int)r[7]);
        r = ws_ptr(held->value);
        Word *lr = jedit_line_record(undo_rec(ref), a);
        Word t = lr[LR_TEXT];
        lr[LR_TEXT] = r[5];
        r[5] = t;
        editrec_set_int(undo_rec(ref), ER_WIDEST, 0);
        undo_link(undo_rec(ref), other, r);
        held->value = 0;
        break;
    }
    case UNDO_CURSOR:
        jedit_set_cursor(ref, a, (int)r[7]);
        break;
    case UNDO_LINES_INSERTED: {
        int count = (int)r[6];
        jedit_set_cursor(ref, a, 0);
        jedit_cut_lines(ref, a, count);
        undo_push_deleted(ref, other, a);
        slot_release(&root_slot(OPEN_LINE_SLOT));
        // A text never has no line (a deletion of every line left one empty line).
        if (editrec_int(undo_rec(ref), ER_LINE_COUNT) == 0) jedit_lines_one_empty(ref);
        jedit_cursor_after_delete(ref, a, count);
        break;
    }
    case UNDO_LINES_DELETED: {
        int n = (int)ws_array_count(ws_ptr(r[5]));
        jedit_set_cursor(ref, a, 0);
        jedit_insert_lines_at(ref, a, ws_ptr(held->value)[5]);
        undo_push_inserted(ref, other, a, n);
        break;
    }
    case UNDO_LINES_JOINED:
        jedit_set_cursor(ref, a, (int)r[6]);
        jedit_split_line(ref);
        undo_push_split(ref, other, a);
        jedit_set_cursor(ref, a + 1, 0);
        break;
    case UNDO_LINE_SPLIT:
        jedit_set_cursor(ref, a, 0);
        jedit_join_lines(ref);
        undo_push_joined(ref, other, a, editrec_int(undo_rec(ref), ER_CURSOR_COL));
        break;
    case UNDO_GROUP: {
        // The window's chains set aside; the group's content becomes the source chain.
        LocalRoot saved_undo, saved_redo;
        Word *rec = undo_rec(ref);
        roots_link(&saved_undo, rec[ER_UNDO]);
        roots_link(&saved_redo, rec[ER_REDO]);
        int src = direction ? ER_UNDO : ER_REDO;
        rec[ER_UNDO] = rec[ER_REDO] = 0;
        rec[src] = r[5];
        r[5] = 0;
        while (undo_rec(ref)[src]) undo_step_once(ref, direction);
        rec = undo_rec(ref);
        int dst = direction ? ER_REDO : ER_UNDO;
        ws_ptr(held->value)[5] = rec[dst];
        rec[ER_UNDO] = saved_undo.value;
        rec[ER_REDO] = saved_redo.value;
        roots_unlink(&saved_redo);
        roots_unlink(&saved_undo);
        undo_link(rec, other, ws_ptr(held->value));
        held->value = 0;
        break;
    }
    default:
        break;
    }
}

static void undo_show(const char16_t *text) { message_box_info(text); }

int jedit_undo_step(EditWindowRef *ref, int direction) {
    Word *rec = undo_rec(ref);
    if (editrec_int(rec, ER_HILITE_LEN) != 0 || editrec_int(rec, ER_TAGGING)) {
        editrec_set_int(rec, ER_TAGGING, 0);
        editrec_set_int(rec, ER_HILITE_LEN, 0);
        editrec_set_int(rec, ER_GUTTER_REPAINT, 1);
    }
    if (editrec_int(rec, ER_PROVISIONAL)) jedit_drop_blank_line(ref);
    if (!undo_rec(ref)[direction ? ER_UNDO : ER_REDO]) {
        undo_show(direction ? u"There is no more undo history" : u"There is no more redo history");
        return 0;
    }
    undo_step_once(ref, direction);
    jedit_scroll_to_cursor(ref, 0);
    jedit_autoformat_column(ref);
    return 1;
}

void jedit_undo_all(EditWindowRef *ref) {
    if (!ws_is_block(undo_rec(ref)[ER_NAME])) {
        msg_box_fmt("Cannot undo all changes on object.");
        return;
    }
    jedit_close_line(ref);
    if (jedit_name_has_value_hook(ref)) {
        jedit_reload_hook(ref);
    } else {
        jedit_start_empty_hook(ref);
        jedit_invalidate(undo_rec(ref));
    }
    undo_discard_both(ref);
}

int jedit_fix_and_stay(EditWindowRef *ref, int code) {
    LocalRoot saved_undo, saved_redo;
    Word *rec = undo_rec(ref);
    roots_link(&saved_undo, rec[ER_UNDO]);
    roots_link(&saved_redo, rec[ER_REDO]);
    rec[ER_UNDO] = rec[ER_REDO] = 0;
    int line = editrec_int(rec, ER_CURSOR_LINE), col = editrec_int(rec, ER_CURSOR_COL);
    int count = editrec_int(rec, ER_LINE_COUNT);
    int result = jedit_fix_hook(ref, code);
    rec = undo_rec(ref);
    jedit_set_cursor(ref, editrec_int(undo_rec(ref), ER_LINE_COUNT) - 1, 0);
    while (editrec_int(undo_rec(ref), ER_LINE_COUNT) < count) jedit_open_line(ref, 1);
    jedit_close_line(ref);
    undo_discard_both(ref);
    rec = undo_rec(ref);
    rec[ER_UNDO] = saved_undo.value;
    rec[ER_REDO] = saved_redo.value;
    roots_unlink(&saved_redo);
    roots_unlink(&saved_undo);
    jedit_set_cursor(ref, line, col);
    if (result) {
        editrec_set_int(undo_rec(ref), ER_MODIFIED, 0);
        editrec_set_int(undo_rec(ref), ER_CHANGED, 0);
        jedit_post_status(undo_rec(ref), 2);
    }
    return result;
}
