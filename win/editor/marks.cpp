// Stop, trace and monitor marks on lines.
//
// The function side is the line settings of the function's token block (sysfns/lineflags.h);
// a trace window's frame runs a token block of its own once the name was given a private copy,
// so the frame's settings are written separately. Scripts are walked by the function and dfn
// blocks of their outline.
#include "editor/marks.h"

#include <string>

#include "core/defn.h"
#include "core/dfn/dfn.h"
#include "core/parseint.h"
#include "core/si.h"
#include "editor/editkind.h"
#include "editor/fix.h"
#include "editor/gutter.h"
#include "editor/lines.h"
#include "editor/outline.h"
#include "editor/wintable.h"
#include "memory/pockutil.h"
#include "names/dot.h"
#include "names/ns.h"
#include "names/symtab.h"
#include "sysfns/lineflags.h"
#include "threads/thread_debug.h"

static Word *marks_rec(EditWindowRef *ref) { return editref_record(ref); }
static int marks_id(EditWindowRef *ref) { return jwm_id_of_record(marks_rec(ref)); }

static void marks_put(Word *rec, int line, uint32_t clear, uint32_t bits) {
    jedit_set_line_flags(rec, line, (jedit_line_flags(rec, line) & ~clear) | bits);
}

void jedit_apply_marks(EditWindowRef *ref, int first, int end, Word *entry) {
    Word *m = fn_line_marks(entry);
    if (!m) return;
    int n = (int)ws_array_count(m);
    const int32_t *d = reinterpret_cast<const int32_t *>(ws_array_data(m));
    Word *rec = marks_rec(ref);
    int count = editrec_int(rec, ER_LINE_COUNT);
    int stop = end < first + n ? end : first + n;
    for (int i = first; i < stop && i < count; i++)
        if (i >= 0) marks_put(rec, i, LINE_MARK_BITS | (MARK_STOP_OK << 8), ((uint32_t)d[i - first] & 0xFF) << 8);
    Word held = ws_word(m);
    slot_release(&held);
}

void jedit_marks_from_thread(EditWindowRef *ref) {
    int id = marks_id(ref);
    if (id <= 0) return;
    Word *body = frame_marks_body(threads_find_traced(id));
    if (!body) return;
    Word *rec = marks_rec(ref);
    int offset = editrec_int(rec, ER_HEADER_OFFSET), count = editrec_int(rec, ER_LINE_COUNT);
    int n = (int)fn_line_count(body);
    for (int j = 0; j < n && j < count; j++) {
        if (offset + j >= count) break;
        marks_put(rec, offset + j, LINE_MARK_BITS, line_mark_of_entry(fn_line_entry(body, (Word)j)) << 8);
    }
}

// ---- Scripts ----

static bool marks_is_del_line(const Word *rec, int line, bool *header) {
    Word *t = jedit_line_text(rec, line);
    const char32_t *c = (const char32_t *)ws_array_data(t);
    int64_t n = (int64_t)ws_array_count(t), i = 0;
    while (i < n && (c[i] == U' ' || c[i] == U'\t')) i++;
    if (i >= n || c[i] != U'∇') return false;
    int64_t j = i + 1;
    while (j < n && (c[j] == U' ' || c[j] == U'∇')) j++;
    *header = j < n && c[j] != U'⍝';
    return true;
}

int jedit_script_blocks(const Word *rec, ScriptBlock *out, int max) {
    int count = editrec_int(rec, ER_LINE_COUNT), k = 0, open = -1;
    if (ws_is_block(rec[ER_OUTLINE])) {
        for (Word v = rec[ER_OUTLINE]; ws_is_block(v) && k < max; v = ws_ptr(v)[ON_NEXT]) {
            const Word *node = ws_ptr(v);
            int kind = outline_int(node, ON_KIND);
            if ((kind == OK_FUNCTION || kind == OK_DFN) && outline_int(node, ON_LAST) < count)
                out[k++] = ScriptBlock{outline_int(node, ON_FIRST), outline_int(node, ON_LAST), kind};
        }
        return k;
    }
    for (int i = 0; i < count; i++) {
        bool header = false;
        if (!marks_is_del_line(rec, i, &header)) continue;
        if (open < 0 && header) {
            open = i;
        } else if (open >= 0 && !header) {
            if (k < max) out[k] = ScriptBlock{open, i, OK_FUNCTION};
            k++;
            open = -1;
        }
    }
    return k < max ? k : max;
}

// The entry the block's header names in the script's space (made current meanwhile), or null;
// only a defined function, or a dfn that is not locked, counts.
static Word *marks_block_entry(EditWindowRef *ref, int header_line) {
    Word *rec = marks_rec(ref);
    Word name = rec[ER_NAME];
    if (!ws_is_block(name)) return nullptr;
    Word value = ws_ptr(name)[SYM_VALUE];
    if (!ws_is_block(value) || !ns_space_of(value)) return nullptr;
    // The script's name, a dot, and the names of the outline's nodes down to the block (else
    // the ∇ header's name); resolved in the window's space.
    std::u32string block;
    if (ws_is_block(rec[ER_OUTLINE])) {
        block = outline_path(rec[ER_OUTLINE], header_line, nullptr);
    } else {
        Word *t = jedit_line_text(rec, header_line);
        int64_t length = 0, start = line_header_name((const char32_t *)ws_array_data(t), (int64_t)ws_array_count(t), &length);
        if (length > 0) block.assign((const char32_t *)ws_array_data(t) + start, (size_t)length);
    }
    if (block.empty()) return nullptr;
    std::u16string script = sym_name_u16(ws_ptr(name));
    std::u32string path(script.begin(), script.end());
    path += U'.';
    path += block;
    ns_push_frame();
    rec = marks_rec(ref);
    if (ws_is_block(rec[ER_SPACE])) ns_set_current(rec[ER_SPACE]);
    Word *e = sym_resolve_path(path.data(), (Word)path.size(), ET_CHAR32, nullptr);
    ns_pop_frame();
    if (!e) return nullptr;
    Word v = e[SYM_VALUE];
    if (pi_kind(v) == BK_FNBODY) {
        Word type = ws_ptr(v)[2];
        if ((type & FNT_LOCKED) && !(type & FNT_LOCK_SHOWS)) return nullptr;
    } else if (!(pi_kind(v) == BK_RECORD && pi_tag(ws_ptr(v)) == DFN_TYPE)) {
        return nullptr;
    }
    return e;
}

// The function block holding the line, or false.
static bool marks_block_of(const Word *rec, int line, ScriptBlock *found) {
    ScriptBlock blocks[256];
    int n = jedit_script_blocks(rec, blocks, 256);
    for (int i = 0; i < n; i++)
        if (line >= blocks[i].first && line <= blocks[i].last) {
            *found = blocks[i];
            return true;
        }
    return false;
}

void jedit_load_marks(EditWindowRef *ref, int mode) {
    Word *rec = marks_rec(ref);
    Word name = rec[ER_NAME];
    if (!ws_is_block(name) || !ws_is_block(ws_ptr(name)[SYM_VALUE])) return;
    int32_t kind = editrec_int(rec, ER_KIND_FLAGS);
    int count = editrec_int(rec, ER_LINE_COUNT);
    if (kind & EK_FUNCTION) {
        jedit_apply_marks(ref, 0, count, ws_ptr(name));
    } else if (kind & EK_SCRIPTS) {
        ScriptBlock blocks[256];
        int n = jedit_script_blocks(rec, blocks, 256);
        for (int i = 0; i < n; i++)
            if (Word *e = marks_block_entry(ref, blocks[i].first))
                jedit_apply_marks(ref, blocks[i].first, blocks[i].last, e);
    }
    if (mode == WINDOW_KIND_TRACER) jedit_marks_from_thread(ref);
}

// Repaints the window from the left edge of its marks column to its right edge.
static void marks_repaint(const Word *rec) {
    QwHwnd hwnd = (QwHwnd)editrec_int(rec, ER_HWND);
    if (!hwnd || !qw_is_window(hwnd) || jwm_index_of_hwnd((int32_t)hwnd) < 0) return;
    QwRect r, client;
    jedit_text_rect(hwnd, COL_MARKS, &r);
    qw_get_client_rect(hwnd, &client);
    if (gutter_column(COL_MARKS)->separators & GUTTER_SEP_LEFT) r.left = r.left - 2 > client.left ? r.left - 2 : client.left;
    r.right = client.right;
    qw_invalidate_rect(hwnd, &r, false);
}

void jedit_load_marks_by_id(int id) {
    int row = jwm_row_of_id(id);
    if (row < 0) return;
    int kind = jwm_window_kind(row);
    EditWindowRef ref;
    roots_link(&ref.root);
    jwm_bind_record(&ref, row);
    jedit_load_marks(&ref, kind);
    marks_repaint(marks_rec(&ref));
    slot_release(&ref.root.value);
    roots_unlink(&ref.root);
}

struct MarksRefresh {
    Word *entry;
    int ids[256];
    int count;
};

static int marks_refresh_row(int row, void *data) {
    MarksRefresh *m = static_cast<MarksRefresh *>(data);
    if (jwm_window_kind(row) != WINDOW_KIND_TRACER) return 0;
    int id = jwm_row_values(row)[WR_ID];
    Word rec = jwm_record_word(row);
    Word *f = threads_find_traced(id);
    Word *body = frame_marks_body(f);
    Word *value_body = fn_marks_body(m->entry[SYM_VALUE]);
    bool named = rec && ws_ptr(rec)[ER_NAME] == ws_word(m->entry);
    bool runs = f && (pi_is_dfn_frame(f) ? ws_word(f) == m->entry[SYM_VALUE]
                                         : frame_class(f) == FC_FN && f[FNW_FUNCTION] == m->entry[SYM_VALUE]);
    if (!named && !runs) return 0;
    // The frame takes the function's settings: the window and the frame stay in step.
    if (body && value_body && body != value_body) {
        Word n = fn_line_count(body) < fn_line_count(value_body) ? fn_line_count(body) : fn_line_count(value_body);
        for (Word i = 0; i < n; i++)
            fn_set_line_entry(body, i, (fn_line_entry(body, i) & ~LINE_SETTINGS) | (fn_line_entry(value_body, i) & LINE_SETTINGS));
    }
    if (m->count < 256) m->ids[m->count++] = id;
    return 0;
}

void jedit_refresh_marks_of(Word *entry) {
    if (!jwm_table() || !entry) return;
    MarksRefresh m{entry, {}, 0};
    jwm_for_each_window(marks_refresh_row, &m);
    for (int i = 0; i < m.count; i++) jedit_load_marks_by_id(m.ids[i]);
}

void jedit_store_marks(EditWindowRef *ref, int first, int last, Word *entry) {
    int n = last - first + 1;
    if (n <= 0) return;
    LocalRoot v, e;
    roots_link(&e, ws_counted(ws_word(entry)));
    roots_link(&v, ws_word(ws_alloc_array(ET_INT32, 1, (Word)n)));
    int32_t *d = reinterpret_cast<int32_t *>(ws_array_data(ws_ptr(v.value)));
    Word *rec = marks_rec(ref);
    for (int i = 0; i < n; i++) d[i] = (int32_t)((jedit_line_flags(rec, first + i) >> 8) & MARKS_SETTABLE);
    fn_set_line_marks(ws_ptr(e.value), d, (Word)n);
    editrec_set_int(marks_rec(ref), ER_MARKS_CHANGED, 0);
    slot_release(&v.value);
    roots_unlink(&v);
    slot_release(&e.value);
    roots_unlink(&e);
}

bool jedit_is_thread_function(EditWindowRef *ref, Word *entry) {
    Word *f = threads_find_traced(marks_id(ref));
    if (!f || !entry) return false;
    Word v = entry[SYM_VALUE];
    if (pi_is_dfn_frame(f)) return frame_marks_body(f) == fn_marks_body(v) && fn_marks_body(v);
    return frame_class(f) == FC_FN && (f[FNW_FUNCTION] == v || (frame_marks_body(f) && frame_marks_body(f) == fn_marks_body(v)));
}

bool jedit_frame_suspended(EditWindowRef *ref) {
    int id = marks_id(ref);
    return id > 0 && traced_frame_suspended(id);
}

void jedit_store_mark_in_script(EditWindowRef *ref, int line, uint32_t marks) {
    ScriptBlock block;
    if (!marks_block_of(marks_rec(ref), line, &block)) return;
    Word *e = marks_block_entry(ref, block.first);
    if (!e) return;
    LocalRoot held;
    roots_link(&held, ws_counted(ws_word(e)));
    bool own = jedit_is_thread_function(ref, e);
    fn_set_line_mark(ws_ptr(held.value), (Word)(line - block.first), marks & MARKS_SETTABLE);
    if (own)
        frame_set_line_mark(marks_id(ref), (Word)(line - editrec_int(marks_rec(ref), ER_HEADER_OFFSET)), marks & MARKS_SETTABLE);
    slot_release(&held.value);
    roots_unlink(&held);
}

void jedit_store_marks_in_script(EditWindowRef *ref) {
    ScriptBlock blocks[256];
    int n = jedit_script_blocks(marks_rec(ref), blocks, 256);
    for (int b = 0; b < n; b++) {
        Word *e = marks_block_entry(ref, blocks[b].first);
        if (e) jedit_store_marks(ref, blocks[b].first, blocks[b].last, e);
    }
    editrec_set_int(marks_rec(ref), ER_MARKS_CHANGED, 0);
}

void jedit_set_line_marks(EditWindowRef *ref, int line, uint32_t marks) {
    Word *rec = marks_rec(ref);
    int kind = jwm_kind_of_record(rec);
    if (kind != WINDOW_KIND_TRACER && kind != WINDOW_KIND_EDITOR) return;
    marks &= MARKS_SETTABLE;
    marks_put(rec, line, LINE_MARK_BITS, marks << 8);
    if (kind == WINDOW_KIND_TRACER) {
        Word name = rec[ER_NAME];
        if (jedit_frame_suspended(ref)) {
            if (editrec_int(rec, ER_KIND_FLAGS) & EK_SCRIPTS) {
                jedit_store_mark_in_script(ref, line, marks);
            } else if (ws_is_block(name)) {
                jedit_store_marks(ref, 0, editrec_int(rec, ER_LINE_COUNT) - 1, ws_ptr(name));
                frame_set_line_mark(marks_id(ref), (Word)(line - editrec_int(marks_rec(ref), ER_HEADER_OFFSET)), marks);
            }
        } else {
            frame_set_line_mark(marks_id(ref), (Word)(line - editrec_int(rec, ER_HEADER_OFFSET)), marks);
        }
    }
    editrec_set_int(marks_rec(ref), ER_MARKS_CHANGED, 1);
}

void jedit_toggle_stop_at(EditWindowRef *ref, int line) {
    Word *rec = marks_rec(ref);
    if (line < 0 || line >= editrec_int(rec, ER_LINE_COUNT)) return;
    uint32_t m = (jedit_line_flags(rec, line) >> 8) & 0xFF;
    if (!(m & MARK_STOP_OK)) return;
    jedit_set_line_marks(ref, line, (m & MARK_STOP) ? m & ~MARK_STOP : m | MARK_STOP);
    marks_repaint(marks_rec(ref));
}

void jedit_toggle_stop(EditWindowRef *ref) {
    jedit_toggle_stop_at(ref, editrec_int(marks_rec(ref), ER_CURSOR_LINE));
}

void jedit_clear_all_marks(EditWindowRef *ref) {
    int n = editrec_int(marks_rec(ref), ER_LINE_COUNT);
    for (int i = 0; i < n; i++)
        if (jedit_line_flags(marks_rec(ref), i) & LINE_MARK_BITS) jedit_set_line_marks(ref, i, 0);
    marks_repaint(marks_rec(ref));
}

void jedit_marks_after_fix(EditWindowRef *ref) {
    Word *rec = marks_rec(ref);
    Word name = rec[ER_NAME];
    if (!ws_is_block(name)) return;
    int32_t kind = editrec_int(rec, ER_KIND_FLAGS);
    if (kind & EK_FUNCTION) jedit_store_marks(ref, 0, editrec_int(rec, ER_LINE_COUNT) - 1, ws_ptr(name));
    else if (kind & EK_SCRIPTS) jedit_store_marks_in_script(ref);
}
