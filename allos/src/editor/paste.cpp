// Paste and block moves in edit windows.
//
// Plan: every source becomes a chain of LineRecords (the block buffer is one already; the
// clipboard's lines are made into one), whose texts jedit_paste_lines types at the cursor: the
// first text into the cursor line; a stream then splits the line, inserts the middle texts as
// whole lines and joins the tail back; a block types each further text at the same column of
// the lines below. The caller's undo group makes it one BK.
#include "editor/paste.h"

#include <string>
#include <vector>

#include "editor/colour.h"
#include "editor/cursor.h"
#include "editor/lines.h"
#include "editor/select.h"
#include "editor/smallops.h"
#include "editor/undo.h"
#include "editor/views.h"
#include "editor/wintable.h"
#include "host/window/clipboard.h"
#include "partners/clippartner.h"
#include "session/keycmds.h"
#include "session/selection.h"

static int epaste_mode_of(Word chain) {
    return ws_is_block(chain) && ((ws_ptr(chain)[2] >> 4) & 0xFF) != 0;
}

// The lines as a new chain of LineRecords (0 for none).
static Word epaste_chain_of(const std::vector<std::u32string> &lines) {
    LocalRoot chain;
    roots_link(&chain);
    for (size_t i = lines.size(); i-- > 0;) {
        Word *t = ws_alloc_array(ET_CHAR32, 1, (Word)lines[i].size());
        for (size_t k = 0; k < lines[i].size(); k++) ((char32_t *)ws_array_data(t))[k] = lines[i][k];
        Word *lr = line_record_new(ws_word(t));
        lr[LR_NEXT] = chain.value;
        chain.value = ws_word(lr);
    }
    roots_unlink(&chain);
    return chain.value;
}

// The clipboard's lines as a new chain of LineRecords, or 0.
static Word epaste_clip_chain(bool own, int mode) {
    std::vector<std::u32string> lines;
    if (!session_clip_lines(own, mode, &lines)) return 0;
    return epaste_chain_of(lines);
}

int paste_queue_text(const char16_t *text, size_t limit) {
    Word chain = epaste_chain_of(session_split_lines(session_text_from_utf16(text, limit)));
    Word *last = &root_slot(BLOCK_BUFFER_SLOT);
    while (ws_is_block(*last)) last = &ws_ptr(*last)[LR_NEXT];
    *last = chain;
    return 1;
}

// Types the characters of text i at the cursor, blanks as DP so that they overwrite.
static void epaste_type(EditWindowRef *ref, const LocalRoot *texts, Word i) {
    Word n = ws_array_count(ws_ptr(ws_array_data(ws_ptr(texts->value))[i]));
    for (Word k = 0; k < n; k++) {
        // Read again for every character: typing may move the text.
        Word *t = ws_ptr(ws_array_data(ws_ptr(texts->value))[i]);
        char32_t c = ((const char32_t *)ws_array_data(t))[k];
        jedit_type_char(ref, c == U' ' ? KEY_DP : (int32_t)c);
    }
}

void jedit_paste_lines(EditWindowRef *ref, Word texts, int rectangular) {
    LocalRoot held;
    roots_link(&held, ws_counted(texts));
    Word k = ws_array_count(ws_ptr(held.value));
    jedit_open_current_line(ref);
    int b = editrec_int(editref_record(ref), ER_CURSOR_COL);
    if (k > 0) epaste_type(ref, &held, 0);
    jedit_invalidate(editref_record(ref));
    jedit_refresh_at_least(editref_record(ref), k < 2 ? 1 : 2);
    if (k >= 2 && rectangular) {
        for (Word i = 1; i < k; i++) {
            jedit_cursor_down(ref, 1);
            jedit_set_cursor(ref, editrec_int(editref_record(ref), ER_CURSOR_LINE), b);
            epaste_type(ref, &held, i);
        }
    } else if (k >= 2) {
        int first = editrec_int(editref_record(ref), ER_CURSOR_LINE);
        jedit_close_line(ref);
        jedit_enter(ref, 0);
        jedit_close_line(ref);
        jedit_set_cursor(ref, first, 0);
        // The middle and last texts as new lines after the first.
        Word *rest = ws_alloc_array(ET_POINTER, 1, k - 1);
        for (Word i = 1; i < k; i++) {
            Word t = ws_array_data(ws_ptr(held.value))[i];
            ws_add_ref(t);
            ws_array_data(rest)[i - 1] = t;
        }
        LocalRoot rest_held;
        roots_link(&rest_held, ws_word(rest));
        Word *records = line_records_from_texts(rest_held.value);
        slot_release(&rest_held.value);
        roots_unlink(&rest_held);
        slot_release(&root_slot(OPEN_LINE_SLOT));
        root_slot(OPEN_LINE_SLOT) = ws_word(records);
        jedit_insert_split_lines(ref);
        // The split-off tail joins the last pasted line.
        jedit_set_cursor(ref, first + (int)k, 0);
        jedit_backspace(ref);
    }
    slot_release(&held.value);
    roots_unlink(&held);
}

void jedit_paste_records(EditWindowRef *ref, Word chain, int rectangular) {
    LocalRoot texts;
    roots_link(&texts, ws_word(line_texts_from_chain(chain)));
    jedit_paste_lines(ref, texts.value, rectangular);
    slot_release(&texts.value);
    roots_unlink(&texts);
}

int jedit_paste_source(EditWindowRef *ref, int source, int mode) {
    LocalRoot chain;
    roots_link(&chain);
    if (ws_is_block(root_slot(BLOCK_BUFFER_SLOT))) {
        chain.value = root_slot(BLOCK_BUFFER_SLOT);
        root_slot(BLOCK_BUFFER_SLOT) = 0;
    } else {
        chain.value = epaste_clip_chain(source == 2, mode);
    }
    int pasted = chain.value != 0;
    if (pasted) {
        jedit_paste_records(ref, chain.value, epaste_mode_of(chain.value));
    } else {
        Word *rec = editref_record(ref);
        int32_t h = editrec_int(rec, ER_HWND);
        if (h) sel_clear((QwHwnd)(uint32_t)h, true, false);
        jedit_invalidate(rec);
        jedit_open_current_line(ref);
    }
    slot_release(&chain.value);
    roots_unlink(&chain);
    return pasted;
}

void jedit_paste(EditWindowRef *ref, int mode) {
    JeditInsertOn insert;
    bool own = clip_has_own_format();
    if (!ws_is_block(root_slot(BLOCK_BUFFER_SLOT)) && !own &&
        !qw_is_clipboard_format_available(CF_TEXT) && !qw_is_clipboard_format_available(CF_UNICODETEXT))
        return;
    int began = jedit_undo_group_begin(ref);
    jedit_close_line(ref);
    int deleted = jedit_delete_selection(ref);
    int pasted = jedit_paste_source(ref, own ? 2 : mode, mode);
    if (began) {
        jedit_undo_group_end(ref);
        if (!deleted && !pasted) undo_drop_newest(ref);
    }
}

void jedit_move_block(EditWindowRef *ref, int copy) {
    if (!ws_is_block(root_slot(BLOCK_BUFFER_SLOT))) return;
    JeditInsertOn insert;
    Word *rec = editref_record(ref);
    int d = editrec_int(rec, ER_CURSOR_LINE), c = editrec_int(rec, ER_CURSOR_COL);
    int began = jedit_undo_group_begin(ref);
    jedit_close_line(ref);
    TextSelection *sel = jedit_selection(editref_record(ref));
    if (!copy && sel) {
        TextSelection s;
        jedit_selection_ordered(sel, &s);
        int f = s.start_line, g = s.end_line;
        if (!s.block) {
            if (d > g) {
                d -= g - f;
            } else if (d >= f && d <= g) {
                if (f == g && d == f && c >= s.end_col) c -= s.end_col - s.start_col;
                else d = f;
            }
        } else if (d >= f && d <= g && c >= s.end_col) {
            c -= s.end_col - s.start_col;
        }
        jedit_delete_range(ref, &s);
    }
    LocalRoot chain;
    roots_link(&chain, root_slot(BLOCK_BUFFER_SLOT));
    root_slot(BLOCK_BUFFER_SLOT) = 0;
    int rectangular = epaste_mode_of(chain.value);
    jedit_set_cursor(ref, d, c);
    jedit_selection_guard = 1;
    jedit_paste_records(ref, chain.value, rectangular);
    jedit_selection_guard = 0;
    slot_release(&chain.value);
    roots_unlink(&chain);
    jedit_refresh_at_least(editref_record(ref), 2);
    newcol_refresh(ref);
    rec = editref_record(ref);
    QwHwnd h = (QwHwnd)(uint32_t)editrec_int(rec, ER_HWND);
    if (began) jedit_undo_group_end(ref);
    if (h) {
        sel_clear(h, false, false);
        rec = editref_record(ref);
        int end_col = editrec_int(rec, ER_CURSOR_COL);
        sel_set(h, d, c, editrec_int(rec, ER_CURSOR_LINE), rectangular ? end_col - 1 : end_col, rectangular, true);
    }
}
