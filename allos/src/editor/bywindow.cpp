// Edit window services by handle and id.
#include "editor/bywindow.h"

#include <cstring>

#include "editor/cursor.h"
#include "editor/editkind.h"
#include "editor/lines.h"
#include "editor/marks.h"
#include "editor/wintable.h"
#include "memory/intern.h"
#include "names/symtab.h"

// The row of a handle, its kind checked (system error 91 for none).
static int bywin_row(int32_t hwnd) {
    int row = hwnd ? jwm_index_of_hwnd(hwnd) : -1;
    jwm_window_kind(row);
    return row;
}
static const Word *bywin_rec(int row) { return ws_ptr(jwm_record_word(row)); }

int32_t jedit_kind_hwnd(int32_t hwnd) { return editrec_int(bywin_rec(bywin_row(hwnd)), ER_KIND_FLAGS); }

int jedit_is_modified_by_id(int id) {
    int row = jwm_row_of_id(id);
    if (jwm_window_kind(row) != WINDOW_KIND_EDITOR) return 0;
    return editrec_int(bywin_rec(row), ER_MODIFIED) & 1;
}

int jwm_is_readonly_hwnd(int32_t hwnd) {
    int row = bywin_row(hwnd);
    switch (jwm_window_kind(row)) {
    case WINDOW_KIND_EDITOR: return editrec_int(bywin_rec(row), ER_READ_ONLY) != 0;
    case WINDOW_KIND_TRACER: return !jwm_with_ref(row, [](EditWindowRef *r) { return jedit_frame_suspended(r); });
    default: return 0;
    }
}

int jedit_can_fix_hwnd(int32_t hwnd) {
    int row = bywin_row(hwnd);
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
