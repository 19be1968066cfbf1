// Edit window services by handle and id.
#include "editor/bywindow.h"

#include <cstring>

#include "err.h"

#include "editor/command.h"
#include "editor/cursor.h"
#include "editor/gutter.h"
#include "editor/highlight.h"
#include "editor/load.h"
#include "editor/views.h"
#include "editor/editkind.h"
#include "editor/lines.h"
#include "editor/marks.h"
#include "editor/smallops.h"
#include "editor/wintable.h"
#include "memory/intern.h"
#include "names/symtab.h"
#include "sysfns/lineflags.h"

int jedit_row_of_hwnd(int32_t hwnd) {
    int row = hwnd ? jwm_index_of_hwnd(hwnd) : -1;
    jwm_window_kind(row);
    return row;
}
static const Word *bywin_rec(int row) { return ws_ptr(jwm_record_word(row)); }

int32_t jedit_kind_hwnd(int32_t hwnd) { return editrec_int(bywin_rec(jedit_row_of_hwnd(hwnd)), ER_KIND_FLAGS); }

int jedit_is_modified_by_id(int id) {
    int row = jwm_row_of_id(id);
    if (jwm_window_kind(row) != WINDOW_KIND_EDITOR) return 0;
    return editrec_int(bywin_rec(row), ER_MODIFIED) & 1;
}

int jwm_is_readonly_hwnd(int32_t hwnd) {
    int row = jedit_row_of_hwnd(hwnd);
    switch (jwm_window_kind(row)) {
    case WINDOW_KIND_EDITOR: return editrec_int(bywin_rec(row), ER_READ_ONLY) != 0;
    case WINDOW_KIND_TRACER: return !jwm_with_ref(row, [](EditWindowRef *r) { return jedit_frame_suspended(r); });
    default: return 0;
    }
}

int jedit_can_fix_hwnd(int32_t hwnd) {
    int row = jedit_row_of_hwnd(hwnd);
    int kind = jwm_window_kind(row);
    if (kind == WINDOW_KIND_TRACER) return 1;
    if (kind != WINDOW_KIND_EDITOR) return 0;
    const Word *rec = bywin_rec(row);
    if (!(editrec_int(rec, ER_KIND_FLAGS) & (EK_FUNCTION | EK_NAMESPACE | EK_CLASS))) return 0;
    Word name = rec[ER_NAME];
    int cls = ws_is_block(name) ? sym_class(ws_ptr(name)) : NC_UNDEFINED;
    return cls == NC_UNDEFINED || cls == NC_FUNCTION || cls == NC_OPERATOR || cls == 9;
}

void jedit_lines_value(int id, Word *slot, int width, int count) {
    int row = jwm_row_of_id(id);
    jwm_window_kind(row);
    int n = editrec_int(bywin_rec(row), ER_LINE_COUNT);
    if (count < 0 || count > n) count = n;
    LocalRoot out;
    roots_link(&out, ws_word(ws_alloc_array(ET_POINTER, 1, (Word)count)));
    if (count == 0) {
        Word proto = root_slot(INTERN_EMPTY_CHAR_SLOT);
        ws_add_ref(proto);
        ws_array_data(ws_ptr(out.value))[0] = proto;
    }
    for (int i = 0; i < count; i++) {
        Word *t = jedit_line_text(bywin_rec(row), i);
        Word k = ws_array_count(t);
        Word text;
        if (width >= 0 && k > (Word)width) {
            Word *c = ws_alloc_array(ET_CHAR32, 1, (Word)width);
            memcpy(ws_array_data(c), ws_array_data(jedit_line_text(bywin_rec(row), i)), (size_t)width * sizeof(char32_t));
            text = ws_word(c);
        } else {
            text = ws_word(t);
            ws_add_ref(text);
        }
        ws_array_data(ws_ptr(out.value))[i] = text;
    }
    slot_release(slot);
    *slot = out.value;
    roots_unlink(&out);
}

void jedit_clear_marks_all(MarkCounts *counts) {
    const uint32_t TRACE = MARK_TRACE << 8, STOP = MARK_STOP << 8, MONITOR = MARK_MONITOR << 8;
    for (int row = 0; row < jwm_state.count; row++) {
        int kind = jwm_window_kind(row);
        Word *rec = ws_ptr(jwm_record_word(row));
        if (kind == WINDOW_KIND_SESSION || !(editrec_int(rec, ER_KIND_FLAGS) & 0x701)) continue;
        int n = editrec_int(rec, ER_LINE_COUNT);
        for (int i = 0; i < n; i++) {
            uint32_t flags = jedit_line_flags(rec, i);
            counts->trace += (flags & TRACE) != 0;
            counts->stop += (flags & STOP) != 0;
            counts->monitor += (flags & MONITOR) != 0;
            jedit_set_line_flags(rec, i, flags & ~(TRACE | STOP | MONITOR));
        }
        jedit_invalidate(rec);
    }
}

void jedit_text_value(EditWindowRef *ref) {
    char32_t sep = jedit_line_break_char(editref_record(ref));
    Word lines = Rarg();
    Word n = ws_is_block(lines) ? ws_array_count(ws_ptr(lines)) : 0;
    Word total = n;
    for (Word i = 0; i < n; i++) {
        Word k = ws_array_count(ws_ptr(ws_array_data(ws_ptr(Rarg()))[i]));
        if ((uint64_t)k > LINE_COUNT_MAX) err_raise(EN_LIMIT, 95, 0, "jedit", 10793);
        total += k;
    }
    LocalRoot out;
    roots_link(&out, ws_word(ws_alloc_array(ET_CHAR32, 1, total)));
    Word at = 0;
    for (Word i = 0; i < n; i++) {
        LocalRoot text;
        roots_link(&text, ws_word(views_char32_text(ws_array_data(ws_ptr(Rarg()))[i])));
        Word k = ws_array_count(ws_ptr(text.value));
        char32_t *d = (char32_t *)ws_array_data(ws_ptr(out.value));
        memcpy(d + at, ws_array_data(ws_ptr(text.value)), (size_t)k * sizeof(char32_t));
        d[at + k] = sep;
        at += k + 1;
        slot_release(&text.value);
        roots_unlink(&text);
    }
    // The last separator dropped, its word given back.
    if (total > 0) vector_truncate(ws_ptr(out.value), total - 1);
    slot_release(&Rarg());
    Rarg() = out.value;
    roots_unlink(&out);
}

// The line delta visible lines from line (negative: upwards), folded lines skipped.
static int bywin_line_moved(const Word *rec, int line, int delta) {
    int count = editrec_int(rec, ER_LINE_COUNT);
    while (delta < 0 && line > 0) {
        line--;
        while (line > 0 && views_fold_depth(rec, line) != 0) line--;
        delta++;
    }
    for (; delta > 0 && line < count; delta--) {
        line++;
        while (line < count && views_fold_depth(rec, line) != 0) line++;
    }
    return line;
}

// The caret after a scroll: the row's cursor offsets and the caret.
static void bywin_caret(EditWindowRef *ref) {
    Word *rec = editref_record(ref);
    jwm_set_cursor_row(ref, editrec_int(rec, ER_CURSOR_LINE), editrec_int(rec, ER_CURSOR_COL));
}

int jedit_vscroll(int32_t hwnd, int request, int value) {
    int row = jedit_row_of_hwnd(hwnd);
    return jwm_with_ref(row, [&](EditWindowRef *ref) {
        Word *rec = editref_record(ref);
        int top = editrec_int(rec, ER_TOP_LINE), rows = editrec_int(rec, ER_VIS_ROWS);
        int count = editrec_int(rec, ER_LINE_COUNT);
        int a = 0, from = top;
        switch (request) {
        case 0: a = value == -1 || value == 1 ? value : 0; break;
        case 1: a = value == -1 ? 1 - rows : value == 1 ? rows - 1 : 0; break;
        case 2: a = value == 1 ? count - 1 : 0; break;
        case 3: from = 0; a = value - 1; break;
        default: break;
        }
        int target = bywin_line_moved(rec, from, a);
        if (target > count - rows) target = count - rows;
        if (target < 0) target = 0;
        if (target < count) editrec_set_int(rec, ER_TOP_LINE, target);
        int moved = -jedit_visible_offset(rec, top);
        if (editrec_int(rec, ER_TOP_LINE) != top) {
            jedit_invalidate(rec);
            jedit_highlight_all(hwnd);
        }
        bywin_caret(ref);
        return moved;
    });
}

int jedit_hscroll(int32_t hwnd, int request, int value) {
    int row = jedit_row_of_hwnd(hwnd);
    return jwm_with_ref(row, [&](EditWindowRef *ref) {
        Word *rec = editref_record(ref);
        int d = editrec_int(rec, ER_LEFT_COL), cols = editrec_int(rec, ER_VIS_COLS);
        int gutter = jedit_gutter_width(rec);
        int target = d;
        switch (request) {
        case 0: target = value == -1 ? d - 1 : value == 1 ? d + 1 : d; break;
        case 1: target = value == -1 ? d + gutter - cols + 1 : value == 1 ? d + cols - gutter - 1 : d; break;
        case 2: target = value == 0 ? 0 : value == 1 ? d - 1 : d; break;
        case 3: target = value - 1; break;
        default: break;
        }
        int limit = jedit_gutter_right_cols(ref) + gutter + editrec_int(rec, ER_WIDEST) - cols;
        if (target > limit) target = limit;
        if (target < 0) target = 0;
        editrec_set_int(rec, ER_LEFT_COL, target);
        if (target != d) jedit_invalidate(rec);
        bywin_caret(ref);
        return target - d;
    });
}

void jedit_set_line_texts(int32_t hwnd, int n, Word vector) {
    int row = jedit_row_of_hwnd(hwnd);
    jwm_with_ref(row, [&](EditWindowRef *ref) {
        Word *rec = editref_record(ref);
        int count = editrec_int(rec, ER_LINE_COUNT);
        Word k = ws_array_count(ws_ptr(vector));
        for (int i = 0; i < n && i < count && (Word)i < k; i++) {
            Word *t = views_char32_text(ws_array_data(ws_ptr(vector))[i]);
            if (ws_kind(t) == BK_SIMPLE) t[2] |= TF_KEEP_TYPE;
            Word text = ws_word(t);
            Word *lr = jedit_line_record(editref_record(ref), i);
            slot_release(&lr[LR_TEXT]);
            lr[LR_TEXT] = text;
        }
        jedit_later.reformat(ref);
        return 0;
    });
}

LineFlagCounts marks_clear_all() {
    LineFlagCounts counts = line_flags_clear_all();
    MarkCounts marks = {};
    jedit_clear_marks_all(&marks);
    counts.traces += (uint32_t)marks.trace;
    counts.stops += (uint32_t)marks.stop;
    counts.monitors += (uint32_t)marks.monitor;
    return counts;
}

// ---- Small queries and operations by handle ----

int32_t jwm_object_kind_of_hwnd(int32_t hwnd) {
    int row = jedit_row_of_hwnd(hwnd);
    return jwm_window_kind(row) == WINDOW_KIND_SESSION ? 0 : editrec_int(bywin_rec(row), ER_KIND_FLAGS);
}

int jedit_colouring_hwnd(int32_t hwnd) { return editrec_int(bywin_rec(jedit_row_of_hwnd(hwnd)), ER_COLOURING); }

int jedit_editor_call_word(int32_t hwnd) {
    int row = jedit_row_of_hwnd(hwnd);
    return jwm_window_kind(row) == WINDOW_KIND_EDITOR ? editrec_int(bywin_rec(row), ER_EDITOR_CALLS) : 0;
}

int jedit_line_fold_depth(int32_t hwnd, int line) {
    return (int)(jedit_line_flags(bywin_rec(jedit_row_of_hwnd(hwnd)), line) & LINE_FOLD_MASK);
}

void jedit_monitor_all(int32_t hwnd, int on) {
    int row = jedit_row_of_hwnd(hwnd);
    Word *rec = ws_ptr(jwm_record_word(row));
    if (editrec_int(rec, ER_KIND_FLAGS) != EK_FUNCTION) return;
    const uint32_t MONITOR = MARK_MONITOR << 8;
    for (int i = 0; i < editrec_int(rec, ER_LINE_COUNT); i++) {
        uint32_t f = jedit_line_flags(rec, i);
        jedit_set_line_flags(rec, i, on ? f | MONITOR : f & ~MONITOR);
    }
    editrec_set_int(rec, ER_MARKS_CHANGED, 1);
    editrec_set_int(rec, ER_MODIFIED, 1);
}

void jedit_show_range_hwnd(int32_t hwnd, int line, int extra) {
    jwm_with_ref(jedit_row_of_hwnd(hwnd), [&](EditWindowRef *ref) {
        if (extra != 0) jedit_goto_clamped(ref, line + extra, 0);
        jedit_goto_clamped(ref, line, 0);
        return 0;
    });
}
