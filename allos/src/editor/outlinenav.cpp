// Outline navigation, member insertion and folding.
#include "editor/outlinenav.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "editor/colour.h"
#include "editor/bywindow.h"
#include "editor/cursor.h"
#include "editor/lines.h"
#include "editor/outline.h"
#include "editor/paste.h"
#include "editor/select.h"
#include "editor/tracecmd.h"
#include "editor/smallops.h"
#include "editor/undo.h"
#include "editor/views.h"
#include "editor/wintable.h"
#include "editor/command.h"
#include "host/window/user.h"
#include "names/dot.h"
#include "names/ns.h"
#include "session/selection.h"

static Word *onav_rec(EditWindowRef *ref) { return editref_record(ref); }

int jedit_fold_starts(const Word *rec, int line) {
    if (line < 0 || line + 1 >= editrec_int(rec, ER_LINE_COUNT)) return 0;
    return (jedit_line_flags(rec, line + 1) & LINE_FOLD_MASK) > (jedit_line_flags(rec, line) & LINE_FOLD_MASK);
}

// Adds delta to the fold depth of the lines first..last (kept within 0..255); set: depth = delta.
static void onav_fold_lines(Word *rec, int first, int last, int delta, bool set) {
    int count = editrec_int(rec, ER_LINE_COUNT);
    if (last >= count) last = count - 1;
    for (int l = first < 0 ? 0 : first; l <= last; l++) {
        uint32_t f = jedit_line_flags(rec, l);
        int d = set ? delta : (int)(f & LINE_FOLD_MASK) + delta;
        d = d < 0 ? 0 : d > (int)LINE_FOLD_MASK ? (int)LINE_FOLD_MASK : d;
        jedit_set_line_flags(rec, l, (f & ~LINE_FOLD_MASK) | (uint32_t)d);
    }
}

static int onav_fold_mark_inner(Word *node, void *rec) {
    onav_fold_lines((Word *)rec, outline_int(node, ON_FIRST) + 1, outline_int(node, ON_LAST), 1, false);
    return 0;
}

// The node whose first line is the line (the innermost when several start there).
static Word *onav_node_starting(Word chain, int line) {
    Word *best = nullptr;
    for (Word v = chain; v; v = ws_ptr(v)[ON_NEXT]) {
        Word *n = ws_ptr(v);
        if (outline_int(n, ON_FIRST) != line || outline_int(n, ON_LAST) <= line) continue;
        if (!best || outline_int(n, ON_LAST) < outline_int(best, ON_LAST)) best = n;
    }
    return best;
}

void jedit_refold(EditWindowRef *ref, Word *node, int unfold, int reset) {
    Word *rec = onav_rec(ref);
    if (reset) {
        onav_fold_lines(rec, 0, editrec_int(rec, ER_LINE_COUNT) - 1, 0, true);
        if (!unfold) outline_walk(rec[ER_OUTLINE], onav_fold_mark_inner, rec);
    } else {
        if (!node) node = onav_node_starting(rec[ER_OUTLINE], editrec_int(rec, ER_CURSOR_LINE));
        if (node && unfold) onav_fold_lines(rec, outline_int(node, ON_FIRST) + 1, outline_int(node, ON_LAST), 0, true);
    }
    jedit_invalidate(onav_rec(ref));
}

void jedit_unfold_node(EditWindowRef *ref, Word *node) {
    Word *rec = onav_rec(ref);
    if (!node) node = onav_node_starting(rec[ER_OUTLINE], editrec_int(rec, ER_CURSOR_LINE));
    if (!node || !jedit_fold_starts(rec, outline_int(node, ON_FIRST))) return;
    onav_fold_lines(rec, outline_int(node, ON_FIRST) + 1, outline_int(node, ON_LAST), -1, false);
    jedit_invalidate(rec);
}

static OutlineSpan onav_span(const Word *node) {
    OutlineSpan s = {};
    s.first_line = outline_int(node, ON_FIRST);
    s.last_line = outline_int(node, ON_LAST);
    s.first_col = s.name_col = outline_int(node, ON_NAME_COLUMN);
    s.last_col = outline_int(node, ON_END_COLUMN);
    return s;
}

void jedit_toggle_fold_command(EditWindowRef *ref) {
    Word *rec = onav_rec(ref);
    int line = editrec_int(rec, ER_CURSOR_LINE);
    Word *node = onav_node_starting(rec[ER_OUTLINE], line);
    if (!node) node = outline_find(rec[ER_OUTLINE], line, 1, &OK_ANY);
    if (!node) return;
    OutlineSpan s = onav_span(node);
    jedit_outline_toggle(ref, &s);
}

void jedit_goto_node_end(EditWindowRef *ref, Word *node) {
    if (node) {
        OutlineSpan s = onav_span(node);
        jedit_outline_jump(ref, &s);
        return;
    }
    Word *rec = onav_rec(ref);
    int line = editrec_int(rec, ER_CURSOR_LINE), col = editrec_int(rec, ER_CURSOR_COL);
    if (Word *n = outline_node_at_col(rec[ER_OUTLINE], line, col)) {
        OutlineSpan s = onav_span(n);
        jedit_outline_jump(ref, &s);
    } else if (Word *e = outline_node_end_at_col(rec[ER_OUTLINE], line, col)) {
        jedit_goto_clamped(ref, outline_int(e, ON_FIRST), outline_int(e, ON_NAME_COLUMN));
    }
}

// The texts of the result register as a new vector of char32 texts with an empty text after
// them, so that the paste puts them in as whole lines; 0 when the register holds no text.
static Word onav_register_lines() {
    Word v = Rslt();
    if (!ws_is_block(v)) return 0;
    Word *p = ws_ptr(v);
    bool nested = ws_elem_type(p) == ET_POINTER;
    Word n = nested ? ws_array_count(p) : 1;
    if (n == 0) return 0;
    LocalRoot out;
    roots_link(&out, ws_word(ws_alloc_array(ET_POINTER, 1, n + 1)));
    for (Word i = 0; i <= n; i++) ws_array_data(ws_ptr(out.value))[i] = 0;
    for (Word i = 0; i < n; i++) {
        Word item = nested ? ws_array_data(ws_ptr(Rslt()))[i] : Rslt();
        Word *t = views_char32_text(item);
        ws_array_data(ws_ptr(out.value))[i] = ws_word(t);
    }
    ws_array_data(ws_ptr(out.value))[n] = ws_word(ws_alloc_array(ET_CHAR32, 1, 0));
    roots_unlink(&out);
    return out.value;
}

static void onav_insert_at(EditWindowRef *ref, int line, int offset) {
    LocalRoot texts;
    roots_link(&texts, onav_register_lines());
    if (texts.value) {
        int opened = jedit_undo_group_begin(ref);
        jedit_drop_selection(ref);
        jedit_close_line(ref);
        Word *rec = onav_rec(ref);
        undo_push_cursor(ref, editrec_int(rec, ER_CURSOR_LINE));
        jedit_push_position(ref);
        int count = editrec_int(onav_rec(ref), ER_LINE_COUNT);
        if (line > count) line = count;
        if (line < 0) line = 0;
        if (line == count) {
            // Past the last line: a line to paste into.
            jedit_set_cursor(ref, count - 1, jedit_line_length(onav_rec(ref), count - 1));
            jedit_enter(ref, 0);
            jedit_close_line(ref);
        }
        jedit_set_cursor(ref, line, 0);
        {
            JeditInsertOn insert;
            jedit_paste_lines(ref, texts.value, 0);
        }
        jedit_close_line(ref);
        jedit_goto_clamped(ref, line + offset, 0);
        if (opened) jedit_undo_group_end(ref);
        jedit_refresh_at_least(onav_rec(ref), 4);
        newcol_refresh(ref);
    }
    slot_release(&texts.value);
    roots_unlink(&texts);
}

void jedit_insert_at(int id, int line, int offset) {
    jwm_with_ref(jwm_row_of_id(id), [&](EditWindowRef *ref) {
        onav_insert_at(ref, line, offset);
        return 0;
    });
}

// The skeleton lines of a new member by kind: the name goes after the first line's text; "<"
// becomes "←" and "^" "∇"; the cursor line counts from the first line.
struct MemberSkeleton {
    int kind;
    const char32_t *lines[11];
    int count, cursor;
};
// Every skeleton ends with one more empty line than its table shows.
const MemberSkeleton MemberSkeletons[] = {
    {OK_CLASS, {U":Class ", U"", U":EndClass", U"", U""}, 5, 1},
    {OK_PROPERTY, {U":Property ", U"", U"^r<get", U"r<0", U"^", U"", U"^set args", U"^", U":EndProperty", U"", U""}, 11, 1},
    {OK_FIELD, {U":field public ", U""}, 2, 0},
    {OK_FUNCTION, {U"^ ", U"", U"^", U"", U""}, 5, 1},
    {255, {U"^ ", U":Access public", U":Implements constructor", U"", U"^", U"", U""}, 7, 3},
};

int member_template(int kind, const std::u32string &name) {
    static const char32_t *const blank[1] = {U""};
    const char32_t *const *lines = blank;
    int count = 1, cursor = 0;
    for (const MemberSkeleton &m : MemberSkeletons)
        if (m.kind == kind) lines = m.lines, count = m.count, cursor = m.cursor;
    LocalRoot out;
    roots_link(&out, ws_word(ws_alloc_array(ET_POINTER, 1, (Word)count)));
    for (int i = 0; i < count; i++) ws_array_data(ws_ptr(out.value))[i] = 0;
    for (int i = 0; i < count; i++) {
        std::u32string text = lines[i];
        if (i == 0 && lines != blank) text += name;
        for (char32_t &c : text) {
            if (c == U'<') c = U'←';
            if (c == U'^' || c == U'∧') c = U'∇';
        }
        Word *t = ws_alloc_array(ET_CHAR32, 1, (Word)text.size());
        std::copy(text.begin(), text.end(), (char32_t *)ws_array_data(t));
        ws_array_data(ws_ptr(out.value))[i] = ws_word(t);
    }
    roots_unlink(&out);
    slot_release(&Rslt());
    Rslt() = out.value;
    return cursor;
}

static void onav_insert_member(EditWindowRef *ref, int line, const std::u32string &name, int kind, int parent_kind) {
    int offset = 0;
    if (!ws_is_block(Rslt())) offset = member_template(kind, name);
    if (!ws_is_block(Rslt())) return;
    Word *rec = onav_rec(ref);
    if (line < 0) line = editrec_int(rec, ER_CURSOR_LINE);
    int at = outline_first_line(rec[ER_OUTLINE], line, kind, parent_kind);
    if (at < 0) at = line <= 0 ? 1 : line;
    onav_insert_at(ref, at, offset);
}

void jedit_insert_member(int id, int line, const std::u32string &name, int kind, int parent_kind) {
    jwm_with_ref(jwm_row_of_id(id), [&](EditWindowRef *ref) {
        onav_insert_member(ref, line, name, kind, parent_kind);
        return 0;
    });
}

// The deepest class-like component of the dotted name found in the outline (null: none).
static Word *onav_deepest_found(Word chain, const std::u32string &dotted) {
    Word *found = nullptr;
    for (size_t dot = dotted.find(U'.'); dot != std::u32string::npos; dot = dotted.find(U'.', dot + 1)) {
        Word *n = outline_find_path(chain, OK_ANY_CLASS, dotted.substr(0, dot));
        if (!n) break;
        found = n;
    }
    return found;
}

void jedit_goto_name(EditWindowRef *ref, const std::u32string &dotted, int offset) {
    Word *rec = onav_rec(ref);
    int row = jwm_row_of_record(rec);
    if (Word *node = outline_find_path(rec[ER_OUTLINE], OK_ANY, dotted)) {
        int line = outline_int(node, ON_FIRST) + offset;
        int opened = ws_is_block(rec[ER_UNDO]) ? jedit_undo_group_begin(ref) : 0;
        if (ws_is_block(onav_rec(ref)[ER_UNDO])) {
            jedit_close_line(ref);
            undo_push_cursor(ref, editrec_int(onav_rec(ref), ER_CURSOR_LINE));
        }
        jedit_goto_clamped(ref, line, 0);
        if (opened) jedit_undo_group_end(ref);
    } else {
        size_t last_dot = dotted.rfind(U'.');
        Word *inside = onav_deepest_found(rec[ER_OUTLINE], dotted);
        if (last_dot != std::u32string::npos && !inside) return;
        int line = inside ? outline_int(inside, ON_FIRST) + 1 : 0;
        onav_insert_member(ref, line, dotted.substr(last_dot == std::u32string::npos ? 0 : last_dot + 1), OK_FUNCTION,
                           OK_ANY_CLASS);
    }
    rec = onav_rec(ref);
    if (row >= 0 && jwm_window_kind(row) == WINDOW_KIND_TRACER) {
        jwm_set_kind(row, WINDOW_KIND_EDITOR);
        jedit_drop_selection(ref);
        rec = onav_rec(ref);
        int hilite = editrec_int(rec, ER_HILITE_START);
        editrec_set_int(rec, ER_HILITE_LEN, 0);
        editrec_set_int(rec, ER_TRACE_RETURN, hilite + 1);
    }
    jedit_drop_selection(ref);
}

void jedit_goto_name_by_id(int id, int offset, Word name) {
    if (!ws_is_block(name) || ws_array_count(ws_ptr(name)) >= 1024) return;
    LocalRoot held;
    roots_link(&held, ws_counted(name));
    int row = jwm_row_of_id(id);
    Word *rec = ws_ptr(jwm_record_word(row));
    // The record's namespace: the edited name's (or, for several objects, the record's own).
    Word space = rec[ER_SPACE];
    if (ws_is_block(space)) {
        ns_push_frame();
        ns_set_current(space);
        ns_strip_current_prefix(&held.value);
        ns_pop_frame();
    }
    Word t = ws_word(views_char32_text(held.value));
    std::u32string dotted((const char32_t *)ws_array_data(ws_ptr(t)), (size_t)ws_array_count(ws_ptr(t)));
    slot_release(&t);
    slot_release(&held.value);
    roots_unlink(&held);
    jwm_with_ref(row, [&](EditWindowRef *ref) {
        jedit_goto_name(ref, dotted, offset);
        return 0;
    });
}

// ---- Captions of new members ----

std::u32string outline_member_caption(int kind, int number, int *name_offset, int *name_length) {
    const char32_t *word = kind == OK_CLASS ? U"Class" : kind == OK_PROPERTY ? U"Property" : kind == OK_FIELD ? U"Field"
                         : kind == OK_FUNCTION ? U"Method" : kind == 254 ? U"Operator" : kind == 255 ? U"Constructor" : U"";
    std::u32string w = word;
    bool result = kind == OK_FUNCTION || kind == 254;
    std::u32string text = result ? U"r←" : U"";
    *name_offset = (int)text.size();
    *name_length = (int)w.size();
    text += w;
    for (char c : std::to_string(number)) text += (char32_t)c;
    if (result || kind == 255) text += U" args";
    return text;
}

static bool onav_counts_as(int node_kind, int kind) {
    if (kind == OK_ANY) return true;
    if (kind == OK_ANY_CLASS) return node_kind == OK_CLASS || node_kind == OK_INTERFACE || node_kind == OK_NAMESPACE;
    return node_kind == kind;
}

int32_t jedit_member_caption(int32_t hwnd, int kind, char32_t *buffer) {
    const Word *rec = ws_ptr(jwm_record_word(jedit_row_of_hwnd(hwnd)));
    int count = 0;
    for (Word v = rec[ER_OUTLINE]; v; v = ws_ptr(v)[ON_NEXT]) count += onav_counts_as(outline_int(ws_ptr(v), ON_KIND), kind);
    int offset = 0, length = 0;
    std::u32string text = outline_member_caption(kind, count, &offset, &length);
    size_t n = text.size() < 255 ? text.size() : 255;
    memcpy(buffer, text.data(), n * sizeof(char32_t));
    buffer[n] = 0;
    return (int32_t)((uint32_t)(offset + length + 1) << 16 | (uint32_t)offset);
}

// ---- By handle ----

void jedit_refold_hwnd(int32_t hwnd, Word *node, int unfold, int reset) {
    jwm_with_ref(jedit_row_of_hwnd(hwnd), [&](EditWindowRef *ref) {
        jedit_refold(ref, node, unfold, reset);
        return 0;
    });
}

void jedit_unfold_node_hwnd(int32_t hwnd, Word *node) {
    jwm_with_ref(jedit_row_of_hwnd(hwnd), [&](EditWindowRef *ref) {
        jedit_unfold_node(ref, node);
        return 0;
    });
}

void jedit_goto_node_end_hwnd(int32_t hwnd, Word *node) {
    jwm_with_ref(jedit_row_of_hwnd(hwnd), [&](EditWindowRef *ref) {
        jedit_goto_node_end(ref, node);
        return 0;
    });
}

Word jedit_outline_hwnd(int32_t hwnd) { return ws_ptr(jwm_record_word(jedit_row_of_hwnd(hwnd)))[ER_OUTLINE]; }

Word *jedit_outline_walk_hwnd(int32_t hwnd, int (*routine)(Word *node, void *context), void *context) {
    return outline_walk(jedit_outline_hwnd(hwnd), routine, context);
}
