// Comment and uncomment lines, and comment alignment.
//
// Both run the line primitives of lines.h line by line inside one undo group, so that one BK
// takes the whole command back.
#include "editor/blockcmd.h"
#include "editor/gutter.h"

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "core/defn.h"
#include "core/parseint.h"
#include "editor/colour.h"
#include "editor/cursor.h"
#include "editor/editkind.h"
#include "editor/fix.h"
#include "editor/lexer.h"
#include "editor/lines.h"
#include "editor/load.h"
#include "editor/outline.h"
#include "editor/select.h"
#include "editor/smallops.h"
#include "editor/undo.h"
#include "editor/views.h"
#include "editor/wintable.h"
#include "err.h"
#include "host/window/user.h"
#include "ide/ideoptions.h"
#include "names/functions/fnrepr.h"
#include "names/ns.h"
#include "oo/scripthead.h"
#include "session/dlgsub.h"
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
    if (kind & 0x700) {
        // In a script: the function or dfn around the cursor, its closing line left out.
        static const int FUNCTION_KINDS[] = {OK_FUNCTION, OK_DFN};
        Word *node = outline_find(rec[ER_OUTLINE], editrec_int(rec, ER_CURSOR_LINE), 2, FUNCTION_KINDS);
        if (!node) return 0;
        *first = outline_int(node, ON_FIRST);
        *last = outline_int(node, ON_LAST) - 1;
        return *last >= *first;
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

// ---- Toggling a local name (TL) ----

int jedit_header_line(EditWindowRef *ref) {
    const Word *rec = block_rec(ref);
    if (editrec_int(rec, ER_KIND_FLAGS) == EK_FUNCTION) return 0;
    Word *node = outline_find_kind(rec[ER_OUTLINE], editrec_int(rec, ER_CURSOR_LINE), OK_FUNCTION);
    return node ? outline_int(node, ON_FIRST) : -1;
}

// What the header's tokens tell about the name.
const uint32_t TL_IN_LIST = 0x100, TL_ELSEWHERE = 0x200, TL_IN_LIST_FOUND = 0x400, TL_REFUSE = 0x800,
               TL_END = 0x1000;
struct TlScan {
    const char32_t *name;
    int64_t name_length;
    uint32_t state;
    int64_t kept;  // where the name stands in the list, or the end of the header's code
};

static bool tl_same(const char32_t *a, const char32_t *b, int64_t n, bool fold) {
    for (int64_t i = 0; i < n; i++) {
        char32_t x = a[i], y = b[i];
        if (fold) {
            if (x >= U'a' && x <= U'z') x -= 32;
            if (y >= U'a' && y <= U'z') y -= 32;
        }
        if (x != y) return false;
    }
    return true;
}

static LexState tl_header_token(int kind, int64_t length, const LexState &before, const LexState &after) {
    TlScan *scan = (TlScan *)before.user;
    if (scan->state & TL_END) return after;
    char32_t c = before.text[before.position];
    switch (kind) {
    case LK_BLANKS: break;
    case LK_COMMENT:
        scan->state |= TL_END;
        scan->kept = before.position;
        break;
    case LK_NAME: case LK_LABEL: case LK_SYS_VAR: case LK_SYS_FN: case LK_SYS_NILADIC: case LK_SYS_UNKNOWN:
        if (length == scan->name_length && tl_same(before.text + before.position, scan->name, length, kind != LK_NAME && kind != LK_LABEL)) {
            if (scan->state & TL_IN_LIST) {
                scan->state |= TL_IN_LIST_FOUND | TL_END;
                scan->kept = before.position;
            } else {
                scan->state |= TL_ELSEWHERE;
            }
        }
        break;
    case LK_STRUCTURE:
        if (after.code != LEX_CODE_DEL) scan->state |= TL_REFUSE | TL_END;
        break;
    case LK_GLYPH:
        if (c == U';') scan->state |= TL_IN_LIST;
        else if (length > 1 || ((scan->state & TL_IN_LIST) && std::u32string_view(U"()[]←{}").find(c) != std::u32string_view::npos))
            scan->state |= TL_REFUSE | TL_END;
        break;
    default: scan->state |= TL_REFUSE | TL_END;
    }
    return after;
}

int localise_name_ok(const char32_t *name, int64_t length) {
    for (int64_t i = 0; i < length; i++)
        if (name[i] == U'.') length = i;
    if (length == 0) return 0;
    if (name[0] != U'⎕') return 1;
    if (length == 1 || (length == 3 && tl_same(name + 1, U"SE", 2, true))) return 0;
    // Only what the scanner reads as one system variable.
    LexState s = lex_state_new(name, length, nullptr);
    LexToken t = tok_next(s);
    return t.kind == LK_SYS_VAR && t.after.position == length;
}

// The name at the column of the text (its start and length), false when there is none.
struct TlFind {
    int64_t column, start, length;
};
static LexState tl_find_token(int kind, int64_t, const LexState &before, const LexState &after) {
    TlFind *find = (TlFind *)before.user;
    bool named = kind == LK_NAME || kind == LK_LABEL || kind == LK_SYS_VAR || kind == LK_SYS_FN ||
                 kind == LK_SYS_NILADIC || kind == LK_SYS_UNKNOWN;
    if (named && find->length == 0 && before.position <= find->column && find->column <= after.position) {
        find->start = before.position;
        find->length = after.position - before.position;
    }
    return after;
}

void jedit_toggle_localisation(EditWindowRef *ref) {
    Word *rec = block_rec(ref);
    int line = editrec_int(rec, ER_CURSOR_LINE);
    if (editrec_int(rec, ER_READ_ONLY) || !(editrec_int(rec, ER_KIND_FLAGS) & 0x701) || line == 0) return;
    // The cursor line read where it is (opening it would leave an undo record behind a refusal).
    Word *line_text = jedit_line_text(rec, line);
    std::u32string text((const char32_t *)ws_array_data(line_text), (size_t)ws_array_count(line_text));
    TlFind find = {editrec_int(block_rec(ref), ER_CURSOR_COL), 0, 0};
    tok_for_each(tok_line_start(lex_state_new(text.data(), (int64_t)text.size(), &find)), tl_find_token);
    std::u32string name = text.substr((size_t)find.start, (size_t)find.length);
    size_t dot = name.find(U'.');
    if (dot != std::u32string::npos) name.resize(dot);
    int header = jedit_header_line(ref);
    if (name.empty() || header < 0 || !localise_name_ok(name.data(), (int64_t)name.size())) {
        qw_message_beep(0);
        return;
    }
    jedit_close_line(ref);
    rec = block_rec(ref);
    Word *old = jedit_line_text(rec, header);
    if ((uint64_t)ws_array_count(old) > LINE_COUNT_MAX) err_raise(EN_LIMIT, 0, 0, "jedit", 10822);
    std::u32string head((const char32_t *)ws_array_data(old), (size_t)ws_array_count(old));
    TlScan scan = {name.data(), (int64_t)name.size(), 0, (int64_t)head.size()};
    tok_for_each(tok_line_start(lex_state_new(head.data(), (int64_t)head.size(), &scan)), tl_header_token);
    if ((scan.state & TL_REFUSE) || (!(scan.state & TL_IN_LIST_FOUND) && (scan.state & TL_ELSEWHERE))) {
        qw_message_beep(0);
        return;
    }
    size_t at = (size_t)scan.kept;
    if (scan.state & TL_IN_LIST_FOUND) {
        size_t from = at;
        while (from > 0 && (head[from - 1] == U' ' || head[from - 1] == U'\t')) from--;
        if (from > 0 && head[from - 1] == U';') from--;
        head.erase(from, at + name.size() - from);
    } else {
        while (at > 0 && (head[at - 1] == U' ' || head[at - 1] == U'\t')) at--;
        head.insert(at, U";" + name);
    }
    if ((uint64_t)head.size() > LINE_COUNT_MAX) err_raise(EN_LIMIT, 0, 0, "jedit", 10822);
    // One undo step holding the header's old text.
    int opened = jedit_undo_group_begin(ref);
    Word &slot = root_slot(OPEN_LINE_SLOT);
    slot_release(&slot);
    Word old_text = ws_word(jedit_line_text(block_rec(ref), header));
    ws_add_ref(old_text);
    slot = old_text;
    undo_push_line(ref, header);
    Word *t = ws_alloc_array(ET_CHAR32, 1, (Word)head.size());
    memcpy(ws_array_data(t), head.data(), head.size() * sizeof(char32_t));
    t[2] |= OPEN_LINE_FLAG;
    Word *lr = jedit_line_record(block_rec(ref), header);
    slot_release(&lr[LR_TEXT]);
    lr[LR_TEXT] = ws_word(t);
    if (opened) jedit_undo_group_end(ref);
    rec = block_rec(ref);
    if ((int64_t)head.size() > editrec_int(rec, ER_WIDEST)) editrec_set_int(rec, ER_WIDEST, (int32_t)head.size());
    jedit_set_modified(ref, 1, 1);
    jedit_invalidate(block_rec(ref));
    jedit_refresh_at_least(block_rec(ref), 2);
}

// ---- Reformat (RD) ----

// Non-blank characters of the text from the column on.
static int64_t rd_nonblank_after(const char32_t *t, int64_t n, int64_t column) {
    int64_t k = 0;
    for (int64_t i = column < 0 ? 0 : column; i < n; i++) k += t[i] != U' ';
    return k;
}

// The column of the line after which exactly k non-blank characters remain (the line's end when
// fewer remain nowhere).
static int rd_column_with_after(const char32_t *t, int64_t n, int64_t k) {
    int64_t left = rd_nonblank_after(t, n, 0);
    for (int64_t i = 0; i < n; i++) {
        if (left <= k) return (int)i;
        left -= t[i] != U' ';
    }
    return (int)n;
}

// The text becomes the lines of the vector (one undo step); the fold depths and marks of the
// lines that remain are kept.
static void rd_replace_text(EditWindowRef *ref, Word texts) {
    Word *rec = block_rec(ref);
    int old_count = editrec_int(rec, ER_LINE_COUNT);
    std::vector<uint32_t> flags((size_t)old_count);
    for (int i = 0; i < old_count; i++) flags[(size_t)i] = jedit_line_flags(rec, i);
    LocalRoot records;
    roots_link(&records, ws_word(line_records_from_texts(texts)));
    int count = (int)ws_array_count(ws_ptr(records.value));
    undo_discard_redo(ref);
    int opened = jedit_undo_group_begin(ref);
    jedit_insert_lines_at(ref, 0, records.value);
    undo_push_inserted(ref, UNDO_CHAIN_UNDO, 0, count);
    jedit_cut_lines(ref, count, old_count);
    undo_push_deleted(ref, UNDO_CHAIN_UNDO, count);
    if (opened) jedit_undo_group_end(ref);
    slot_release(&records.value);
    roots_unlink(&records);
    rec = block_rec(ref);
    for (int i = 0; i < count && i < old_count; i++)
        jedit_set_line_flags(rec, i, (jedit_line_flags(rec, i) & ~0xFFFFu) | (flags[(size_t)i] & 0xFFFFu));
}

// The characters of a JSON text without the blanks outside its strings: of the window's lines
// (texts 0) or of a vector of texts.
static std::u32string rd_json_signature(EditWindowRef *ref, Word texts) {
    std::u32string out;
    bool quoted = false, escaped = false;
    int n = texts ? (int)ws_array_count(ws_ptr(texts)) : editrec_int(block_rec(ref), ER_LINE_COUNT);
    for (int i = 0; i < n; i++) {
        Word *t = texts ? ws_ptr(ws_array_data(ws_ptr(texts))[i]) : jedit_line_text(block_rec(ref), i);
        int type = ws_elem_type(t);
        for (Word k = 0; k < ws_array_count(t); k++) {
            char32_t c = type == ET_CHAR32 ? ((const char32_t *)ws_array_data(t))[k]
                       : type == ET_CHAR16 ? ((const char16_t *)ws_array_data(t))[k]
                                           : ((const uint8_t *)ws_array_data(t))[k];
            if (quoted) {
                if (escaped) escaped = false;
                else if (c == U'\\') escaped = true;
                else if (c == U'"') quoted = false;
            } else if (c == U'"') {
                quoted = true;
            } else if (c == U' ' || c == U'\t') {
                continue;
            }
            out += c;
        }
        out += U'\n';
    }
    return out;
}

// The Format event; 0 when a callback said no or gave a text that is no vector of lines. A
// callback's text to use instead replaces *lines. While it runs the window is disabled and
// read-only (bit 8), both undone on every way out.
static bool rd_format_event(EditWindowRef *ref, Word *lines) {
    QwHwnd hwnd = (QwHwnd)(uint32_t)editrec_int(block_rec(ref), ER_HWND);
    bool enabled = hwnd && qw_is_window(hwnd) && qw_is_window_enabled(hwnd);
    if (enabled) qw_enable_window(hwnd, false);
    editrec_set_int(block_rec(ref), ER_READ_ONLY, editrec_int(block_rec(ref), ER_READ_ONLY) | RO_FORMAT);
    // The hook hands a callback's own text back in Rarg: what Rarg held waits aside.
    LocalRoot kept, args;
    roots_link(&kept, reg_take(REG_RARG));
    roots_link(&args);
    bool ok = true;
    uint32_t en = err_guarded([&] {
        jedit_event_args(ref, *lines, &args.value);
        ok = qdq_editor_event_now(ref, EDIT_EVENT_FORMAT, args.value);
    });
    slot_release(&args.value);
    roots_unlink(&args);
    if (!en && ok && Rarg()) {
        ok = jedit_texts_of(&Rarg());
        if (ok) {
            slot_release(lines);
            *lines = reg_take(REG_RARG);
        }
    }
    slot_release(&Rarg());
    pi_reg_set(REG_RARG, kept.value);
    roots_unlink(&kept);
    editrec_set_int(block_rec(ref), ER_READ_ONLY, editrec_int(block_rec(ref), ER_READ_ONLY) & ~RO_FORMAT);
    if (enabled) qw_enable_window(hwnd, true);
    if (en) err_raise(en, 0, 0, "jedit", 10890);
    return ok;
}

// The lines in Rarg fixed as a function without defining it: its canonical lines in Rslt, or
// false when they do not fix.
static bool rd_canonical_function(EditWindowRef *ref) {
    Word depth = frame_list_depth();
    ns_push_frame();
    Word space = block_rec(ref)[ER_SPACE];
    if (ws_is_block(space)) ns_set_current(space);
    bool fixed = false;
    uint32_t en = err_guarded([&] {
        iofun_fix(0);
        slot_release(&Rarg());
        if (pi_kind(Rslt()) == BK_SIMPLE) return;
        Rarg() = reg_take(REG_RSLT);
        fn_source_lines();
        slot_release(&Rarg());
        fixed = true;
    });
    while (frame_list_depth() > depth + 1) frame_pop();
    ns_pop_frame();
    if (en) err_raise(en, 0, 0, "jedit", 10891);
    return fixed;
}

void jedit_reformat(EditWindowRef *ref) {
    Word *rec = block_rec(ref);
    int32_t kind = editrec_int(rec, ER_KIND_FLAGS);
    bool json = editrec_int(rec, ER_COLOURING) == 2;
    if (editrec_int(rec, ER_READ_ONLY) || !(json || (kind & 0x4701))) return;
    int line = editrec_int(rec, ER_CURSOR_LINE), col = editrec_int(rec, ER_CURSOR_COL);
    int top = editrec_int(rec, ER_TOP_LINE);
    jedit_close_line(ref);
    rec = block_rec(ref);
    if (editrec_int(rec, ER_PROVISIONAL) && editrec_int(rec, ER_LINE_COUNT) > 1 &&
        jedit_line_length(rec, editrec_int(rec, ER_LINE_COUNT) - 1) == 0 && !(kind & 0x4700))
        jedit_drop_blank_line(ref);
    rec = block_rec(ref);
    Word *cursor_text = jedit_line_text(rec, line < editrec_int(rec, ER_LINE_COUNT) ? line : 0);
    int64_t after = rd_nonblank_after((const char32_t *)ws_array_data(cursor_text), (int64_t)ws_array_count(cursor_text), col);
    LocalRoot lines;
    roots_link(&lines);
    jedit_lines_vector(ref, &lines.value, 1);
    if (!rd_format_event(ref, &lines.value)) {
        slot_release(&lines.value);
        roots_unlink(&lines);
        return;
    }
    if (json) {
        // Read as an assignment: _← before the first line.
        Word *first = ws_ptr(ws_array_data(ws_ptr(lines.value))[0]);
        Word n = ws_array_count(first);
        Word *t = ws_alloc_array(ET_CHAR32, 1, n + 2);
        char32_t *d = (char32_t *)ws_array_data(t);
        d[0] = U'_';
        d[1] = U'←';
        memcpy(d + 2, ws_array_data(ws_ptr(ws_array_data(ws_ptr(lines.value))[0])), (size_t)n * sizeof(char32_t));
        slot_release(&ws_array_data(ws_ptr(lines.value))[0]);
        ws_array_data(ws_ptr(lines.value))[0] = ws_word(t);
    }
    slot_release(&Rarg());
    Rarg() = lines.value;
    lines.value = 0;
    roots_unlink(&lines);
    LocalRoot saved;
    roots_link(&saved, reg_take(REG_RSLT));
    bool fixed = true;
    if ((kind & 0x4700) && !json) {
        script_format();
    } else {
        int32_t auto_format = ide_options.auto_format;
        ide_options.auto_format = 1;
        fixed = rd_canonical_function(ref);
        ide_options.auto_format = auto_format;
    }
    Word fixed_lines = reg_take(REG_RSLT);
    pi_reg_set(REG_RSLT, saved.value);
    roots_unlink(&saved);
    LocalRoot result;
    roots_link(&result, fixed_lines);
    // Not fixing: the message, the text and the cursor as they were.
    auto refuse = [&] {
        slot_release(&result.value);
        roots_unlink(&result);
        static const char32_t CANT[] = U"Can't Reformat";
        msg_box_utf32(CANT, 14);
        jedit_set_cursor(ref, line, col);
    };
    if (!fixed || !ws_is_block(result.value) || ws_elem_type(ws_ptr(result.value)) != ET_POINTER) {
        refuse();
        return;
    }
    if (json && ws_array_count(ws_ptr(result.value)) > 0) {
        // The prefix taken off again: the name, the arrow and a blank after them (never more,
        // so that the text's own first characters stay).
        Word *t = views_char32_text(ws_array_data(ws_ptr(result.value))[0]);
        const char32_t *c = (const char32_t *)ws_array_data(t);
        Word n = ws_array_count(t), cut = 0;
        while (cut < n && c[cut] == U' ') cut++;
        if (cut + 1 < n && c[cut] == U'_' && c[cut + 1] == U'←') cut += 2;
        if (cut < n && c[cut] == U' ') cut++;
        Word *rest = ws_alloc_array(ET_CHAR32, 1, n - cut);
        memcpy(ws_array_data(rest), (const char32_t *)ws_array_data(t) + cut, (size_t)(n - cut) * sizeof(char32_t));
        slot_release(&ws_array_data(ws_ptr(result.value))[0]);
        ws_array_data(ws_ptr(result.value))[0] = ws_word(rest);
        Word tw = ws_word(t);
        slot_release(&tw);
    }
    // JSON read through the function fixer must come back with the same characters apart from
    // blanks between its tokens; anything else (a blank put inside a string) is refused.
    if (json && rd_json_signature(ref, 0) != rd_json_signature(ref, result.value)) {
        refuse();
        return;
    }
    rd_replace_text(ref, result.value);
    slot_release(&result.value);
    roots_unlink(&result);
    rec = block_rec(ref);
    int count = editrec_int(rec, ER_LINE_COUNT);
    int new_line = line < count - 1 ? line : count - 1;
    Word *t = jedit_line_text(rec, new_line);
    int new_col = rd_column_with_after((const char32_t *)ws_array_data(t), (int64_t)ws_array_count(t), after);
    editrec_set_int(rec, ER_TOP_LINE, top < count ? top : 0);
    jedit_set_cursor(ref, new_line, new_col);
    jedit_measure_width(ref);
    jedit_set_modified(ref, 1, 1);
    jedit_refresh_at_least(block_rec(ref), 4);
    newcol_refresh(ref);
    jedit_invalidate(block_rec(ref));
}

void jedit_align_comments_by_id(int id, int screen_column) {
    jwm_with_ref(jwm_row_of_id(id), [&](EditWindowRef *ref) {
        const Word *rec = block_rec(ref);
        // The columns left of the text only: those on its right take no screen column before it.
        int column = screen_column + editrec_int(rec, ER_LEFT_COL) - jedit_gutter_cols(ref);
        if (column >= 0) jedit_align_comments(ref, column);
        return 0;
    });
}
