// Fixing the edited text.
//
// Plan: jedit_fix settles first whether anything needs fixing (read-only windows and unchanged
// texts do not, so an unchanged function is never defined again), then builds the lines in
// Rarg and fixes by kind inside the window's namespace. The fixers run guarded: their errors
// become a refused fix ("Can't Fix") and never escape, and frames they leave are popped.
#include "editor/fix.h"

#include <cstring>

#include "core/defn.h"
#include "core/parseint.h"
#include "editor/cursor.h"
#include "editor/editkind.h"
#include "editor/jade.h"
#include "editor/lexer.h"
#include "editor/lines.h"
#include "editor/marks.h"
#include "editor/load.h"
#include "editor/smallops.h"
#include "editor/undo.h"
#include "editor/wintable.h"
#include "err.h"
#include "ide/ideoptions.h"
#include "memory/pockutil.h"
#include "names/iass.h"
#include "names/ns.h"
#include "names/symtab.h"
#include "oo/script.h"
#include "session/dlgsub.h"
#include "threads/thread_debug.h"

int32_t jedit_ed_finished = 0;
static bool fix_accept_event(EditWindowRef *, int32_t, Word) { return true; }
bool (*qdq_editor_event_now)(EditWindowRef *, int32_t, Word) = fix_accept_event;
uint32_t (*jedit_save_source)(EditWindowRef *, int);

static Word *fix_rec(EditWindowRef *ref) { return editref_record(ref); }

// ---- Names in the text ----

struct FixNameFound {
    int64_t start, length;
};
static LexState fix_first_name_token(int kind, int64_t length, const LexState &before,
                                     const LexState &after) {
    FixNameFound *found = (FixNameFound *)before.user;
    if (kind == LK_NAME && found->length == 0) {
        found->start = before.position;
        found->length = length;
        LexState stop = after;
        stop.position = stop.end;
        return stop;
    }
    return after;
}
static LexState fix_header_name(int kind, int64_t length, const LexState &before,
                                const LexState &after) {
    FixNameFound *found = (FixNameFound *)before.user;
    if ((kind == LK_HEADER_NAME || kind == LK_DFN_NAME) && found->length == 0) {
        found->start = before.position;
        found->length = length;
    }
    return after;
}

int64_t line_first_name(const char32_t *text, int64_t n, int64_t *length) {
    FixNameFound found = {0, 0};
    LexState s = lex_state_new(text, n, &found);
    while (s.position < n && (text[s.position] == U' ' || text[s.position] == U'∇')) s.position++;
    if (s.position < n) tok_for_each(s, fix_first_name_token);
    *length = found.length > 255 ? 255 : found.length;
    return found.start;
}

int64_t line_header_name(const char32_t *text, int64_t n, int64_t *length) {
    FixNameFound found = {0, 0};
    LexState s = tok_line_start(lex_state_new(text, n, &found));
    while (s.position < n && (text[s.position] == U' ' || text[s.position] == U'∇')) s.position++;
    if (s.position < n) tok_match_idiom(s, fix_header_name);
    *length = found.length > 255 ? 255 : found.length;
    return found.start;
}

int64_t line_script_name(const char32_t *text, int64_t n, int64_t *length) {
    int64_t i = 0;
    while (i < n && text[i] == U' ') i++;
    if (i < n && text[i] == U':') i++;
    while (i < n && text[i] != U' ' && text[i] != U':') i++;
    while (i < n && text[i] == U' ') i++;
    int64_t start = i;
    while (i < n && text[i] != U' ' && text[i] != U':') i++;
    *length = i - start;
    return start;
}

bool jedit_name_from_text(EditWindowRef *ref) {
    Word *rec = fix_rec(ref);
    if (editrec_int(rec, ER_LINE_COUNT) == 0) return false;
    Word *text = jedit_line_text(rec, 0);
    const char32_t *t = (const char32_t *)ws_array_data(text);
    int64_t n = (int64_t)ws_array_count(text), start = 0, length = 0;
    if (editrec_int(rec, ER_KIND_FLAGS) & (EK_SCRIPTS | EK_MULTIPLE)) {
        start = line_script_name(t, n, &length);
    } else {
        start = line_header_name(t, n, &length);
        if (length == 0) start = line_first_name(t, n, &length);
    }
    if (length == 0) return false;
    Word *name = ws_alloc_array(ET_CHAR32, 1, (Word)length);
    text = jedit_line_text(fix_rec(ref), 0);
    memcpy(ws_array_data(name), (const char32_t *)ws_array_data(text) + start,
           (size_t)length * sizeof(char32_t));
    pi_reg_set(REG_RSLT, ws_word(name));
    return true;
}

// ---- Lines ----

void jedit_lines_vector(EditWindowRef *ref, Word *out, int copy) {
    int n = editrec_int(fix_rec(ref), ER_LINE_COUNT);
    slot_release(out);
    *out = ws_word(ws_alloc_array(ET_POINTER, 1, (Word)(n > 0 ? n : 1)));
    if (n == 0) {
        ws_array_data(ws_ptr(*out))[0] = ws_word(ws_alloc_array(ET_CHAR32, 1, 0));
        return;
    }
    for (int i = 0; i < n; i++) {
        Word text = ws_word(jedit_line_text(fix_rec(ref), i));
        if (copy && (ws_ptr(text)[2] & 0x1000)) {
            Word k = ws_array_count(ws_ptr(text));
            Word *c = ws_alloc_array(ET_CHAR32, 1, k);
            memcpy(ws_array_data(c), ws_array_data(jedit_line_text(fix_rec(ref), i)), (size_t)k * 4);
            text = ws_word(c);
        } else {
            ws_add_ref(text);
        }
        ws_array_data(ws_ptr(*out))[i] = text;
    }
}

void jedit_strip_trailing(EditWindowRef *ref) {
    Word *rec = fix_rec(ref);
    editrec_set_int(rec, ER_HILITE_LEN, 0);
    jedit_close_line(ref);
    int opened = jedit_undo_group_begin(ref);
    int count = editrec_int(fix_rec(ref), ER_LINE_COUNT), keep = count;
    while (keep > 1) {
        Word *t = jedit_line_text(fix_rec(ref), keep - 1);
        const char32_t *c = (const char32_t *)ws_array_data(t);
        Word n = ws_array_count(t), i = 0;
        while (i < n && c[i] == U' ') i++;
        if (i < n) break;
        keep--;
    }
    if (keep < count) jedit_delete_lines(ref, keep, count - keep, 0);
    for (int line = 0; line < keep; line++) {
        Word *t = jedit_line_text(fix_rec(ref), line);
        const char32_t *c = (const char32_t *)ws_array_data(t);
        int n = (int)ws_array_count(t), end = n;
        while (end > 0 && c[end - 1] == U' ') end--;
        if (end == n) continue;
        jedit_set_cursor(ref, line, end);
        jedit_open_current_line(ref);
        line_truncate_at(&root_slot(OPEN_LINE_SLOT), end);
        jedit_close_line(ref);
    }
    if (opened) jedit_undo_group_end(ref);
    rec = fix_rec(ref);
    int last = editrec_int(rec, ER_LINE_COUNT) - 1;
    if (editrec_int(rec, ER_CURSOR_LINE) > last) jedit_set_cursor(ref, last, 0);
}

void jedit_event_args(EditWindowRef *ref, Word value, Word *out) {
    // The value is held in a root and the items start empty: the vector's allocations move
    // blocks and check every slot a root holds.
    LocalRoot text;
    roots_link(&text, value ? ws_counted(value) : 0);
    slot_release(out);
    Word *a = ws_alloc_array(ET_POINTER, 1, 4);
    memset(ws_array_data(a), 0, 4 * sizeof(Word));
    *out = ws_word(a);
    Word v = text.value ? text.value : ws_word(ws_alloc_array(ET_CHAR32, 1, 0));
    ws_array_data(ws_ptr(*out))[0] = v;  // the root's count moves into the vector
    roots_unlink(&text);
    Word space = fix_rec(ref)[ER_SPACE];
    ws_array_data(ws_ptr(*out))[1] = space ? ws_counted(space) : ws_word(ws_alloc_array(ET_CHAR32, 1, 0));
    Word name = fix_rec(ref)[ER_NAME];
    Word nv = ws_word(ws_is_block(name) ? pk_symbol_name_vector(ws_ptr(name)) : ws_alloc_array(ET_CHAR16, 1, 0));
    ws_array_data(ws_ptr(*out))[2] = nv;
    LocalRoot saved;
    roots_link(&saved, reg_take(REG_RSLT));
    Word found = jedit_name_from_text(ref) ? reg_take(REG_RSLT) : ws_word(ws_alloc_array(ET_CHAR32, 1, 0));
    ws_array_data(ws_ptr(*out))[3] = found;
    pi_reg_set(REG_RSLT, saved.value);
    roots_unlink(&saved);
}

static bool fix_event(EditWindowRef *ref, int32_t event, Word value) {
    LocalRoot args;
    roots_link(&args);
    jedit_event_args(ref, value, &args.value);
    bool ok = qdq_editor_event_now(ref, event, args.value);
    slot_release(&args.value);
    roots_unlink(&args);
    return ok;
}

// ---- Values from lines ----

// The lines in *lines joined by the record's separator, as one char32 vector in *lines.
static void fix_join_lines(EditWindowRef *ref, Word *lines) {
    char32_t sep = jedit_line_break_char(fix_rec(ref));
    Word n = ws_array_count(ws_ptr(*lines)), total = n ? n - 1 : 0;
    for (Word i = 0; i < n; i++) total += ws_array_count(ws_ptr(ws_array_data(ws_ptr(*lines))[i]));
    Word *v = ws_alloc_array(ET_CHAR32, 1, total);
    char32_t *d = (char32_t *)ws_array_data(v);
    for (Word i = 0; i < n; i++) {
        Word *t = ws_ptr(ws_array_data(ws_ptr(*lines))[i]);
        Word k = ws_array_count(t);
        memcpy(d, ws_array_data(t), (size_t)k * sizeof(char32_t));
        d += k;
        if (i + 1 < n) *d++ = sep;
    }
    slot_release(lines);
    *lines = ws_word(v);
}

// The lines in *lines mixed into a blank-padded char32 matrix in *lines.
static void fix_mix_lines(Word *lines) {
    Word n = ws_array_count(ws_ptr(*lines)), width = 0;
    for (Word i = 0; i < n; i++) {
        Word k = ws_array_count(ws_ptr(ws_array_data(ws_ptr(*lines))[i]));
        if (k > width) width = k;
    }
    Word *m = ws_alloc_array(ET_CHAR32, 2, n * width);
    m[3] = n;
    m[4] = width;
    char32_t *d = (char32_t *)ws_array_data(m);
    for (Word i = 0; i < n; i++) {
        Word *t = ws_ptr(ws_array_data(ws_ptr(*lines))[i]);
        Word k = ws_array_count(t);
        memcpy(d + i * width, ws_array_data(t), (size_t)k * sizeof(char32_t));
        for (Word j = k; j < width; j++) d[i * width + j] = U' ';
    }
    slot_release(lines);
    *lines = ws_word(m);
}

// The value in Rarg assigned to the edited entry.
static void fix_assign(EditWindowRef *ref) {
    pi_reg_set(REG_LARG, ws_counted(fix_rec(ref)[ER_NAME]));
    assign_to_name(0);
}

// ---- The fix ----

enum FixResult { FIX_FAILED = 0, FIX_DONE = 1, FIX_UNCHANGED = 2, FIX_REFUSED = 3 };

// Runs body inside the window's namespace with its errors caught; frames it leaves are popped.
template <class Body> static uint32_t fix_in_space(EditWindowRef *ref, Body body) {
    Word depth = frame_list_depth();
    ns_push_frame();
    Word space = fix_rec(ref)[ER_SPACE];
    if (ws_is_block(space)) ns_set_current(space);
    uint32_t en = err_guarded(body);
    while (frame_list_depth() > depth + 1) frame_pop();
    ns_pop_frame();
    return en;
}

static int fix_function(EditWindowRef *ref, bool changed) {
    if (!changed) return FIX_UNCHANGED;
    int result = FIX_FAILED;
    fix_in_space(ref, [&] {
        aplfun_fix(nullptr, nullptr);
        Word r = Rslt();
        if (pi_kind(r) == BK_SIMPLE && ws_is_char_type(ws_elem_type(ws_ptr(r)))) result = FIX_DONE;
    });
    if (result != FIX_DONE) slot_release(&Rslt());  // a fixed function leaves the name it took
    slot_release(&Rarg());
    return result;
}

static int fix_array(EditWindowRef *ref, int32_t kind, bool changed) {
    if (!changed) return FIX_UNCHANGED;
    Word entry = fix_rec(ref)[ER_NAME];
    if (!ws_is_block(entry)) return FIX_UNCHANGED;
    int cls = sym_class(ws_ptr(entry));
    if (cls != NC_UNDEFINED && cls != NC_VARIABLE && cls != NC_PROPERTY) return FIX_UNCHANGED;
    if (kind == EK_CHAR_VECTOR) fix_join_lines(ref, &Rarg());
    if (kind == EK_CHAR_MATRIX) fix_mix_lines(&Rarg());
    // The window id is lifted for the assignment (whatever it raises) and put back after it.
    entry = fix_rec(ref)[ER_NAME];
    Word id = ws_ptr(entry)[2] & SYMF_EDIT;
    ws_ptr(entry)[2] &= ~SYMF_EDIT;
    uint32_t en = fix_in_space(ref, [&] { fix_assign(ref); });
    ws_ptr(fix_rec(ref)[ER_NAME])[2] |= id;
    slot_release(&Rarg());
    slot_release(&Larg());
    return en ? FIX_FAILED : FIX_DONE;
}

Word *jedit_window_frame(EditWindowRef *ref) {
    int id = jwm_id_of_record(fix_rec(ref));
    return id > 0 ? threads_find_traced(id) : nullptr;
}

static int fix_script(EditWindowRef *ref, int32_t kind, int code, bool changed) {
    if (!changed) return FIX_UNCHANGED;
    Word *rec = fix_rec(ref);
    // A window a state-indicator frame carries follows the setting for suspended code.
    int32_t setting = jedit_window_frame(ref) ? ide_options.init_full_script_susp : ide_options.init_full_script_normal;
    bool keep = ((code == KEY_S1 || code == KEY_S2) && setting) ||
                ((code == KEY_FX || code == KEY_EP) && !setting);
    Word flags = FIX_QUIET | FIX_NO_RESULT;
    if (kind == EK_MULTIPLE) flags |= FIX_SEVERAL;
    if (ws_is_block(rec[ER_SOURCE])) flags |= FIX_FROM_FILE;
    Word entry = rec[ER_NAME];
    Word value = ws_is_block(entry) ? ws_ptr(entry)[SYM_VALUE] : 0;
    Word *space = ws_is_block(value) ? ns_space_of(value) : nullptr;
    Word *ns_flags = space ? frame_extra(space) : nullptr;
    if (keep || (space && ns_flags && (*ns_flags & 0x40000000) && !(flags & FIX_FROM_FILE)))
        flags |= FIX_FUNCTIONS_ONLY;
    int object = kind == EK_INTERFACE ? 1024 : kind == EK_MULTIPLE ? 0x4000 : 256;
    uint32_t fixed = 0;
    uint32_t en = fix_in_space(ref, [&] { fixed = oo_fix_run(0, object, 1, flags); });
    slot_release(&Rarg());
    slot_release(&Rslt());
    return en || fixed ? FIX_FAILED : FIX_DONE;
}

bool jedit_fix(EditWindowRef *ref, int code) {
    Word *rec = fix_rec(ref);
    if (editrec_int(rec, ER_READ_ONLY)) return true;
    int32_t kind = editrec_int(rec, ER_KIND_FLAGS);
    bool changed = (editrec_int(rec, ER_MODIFIED) & 1) || rec[ER_UNDO] || code == KEY_FX;
    if (changed && (kind == EK_FUNCTION || (kind & EK_SCRIPTS))) {
        if (!jedit_name_from_text(ref)) {
            msg_box_fmt("Cannot fix object without a name");
            return false;
        }
        slot_release(&Rslt());
    }
    if (editrec_int(fix_rec(ref), ER_PROVISIONAL)) jedit_drop_blank_line(ref);
    if (kind == EK_FUNCTION && changed) jedit_strip_trailing(ref);
    else editrec_set_int(fix_rec(ref), ER_HILITE_LEN, 0);
    jedit_close_line(ref);
    // An unchanged text fixes nothing: its lines are not gathered, so that leaving an unchanged
    // window costs the same whatever its length (the Fix event then carries no text).
    bool linked = ws_is_block(fix_rec(ref)[ER_SOURCE]) && jedit_save_source;
    if (changed || linked) jedit_lines_vector(ref, &Rarg(), 1);
    if (!fix_event(ref, EDIT_EVENT_FIX, Rarg())) {
        slot_release(&Rarg());
        return false;
    }
    if (linked && changed) {
        uint32_t saved = jedit_save_source(ref, code);
        if (saved & 0x20000) {
            slot_release(&Rarg());
            return true;
        }
        if (saved & 0x8000) {
            slot_release(&Rarg());
            return false;
        }
        if (saved & 0x10000) kind = EK_CHAR_VECTOR;
    }
    int result;
    switch (kind) {
    case EK_FUNCTION: result = fix_function(ref, changed); break;
    case EK_CHAR_MATRIX:
    case EK_NESTED:
    case EK_CHAR_VECTOR: result = fix_array(ref, kind, changed); break;
    case EK_NAMESPACE:
    case EK_CLASS:
    case EK_INTERFACE:
    case EK_MULTIPLE: result = fix_script(ref, kind, code, changed); break;
    default: result = FIX_UNCHANGED; break;
    }
    slot_release(&Rarg());
    // A fix by EP while ⎕ED waits leaves the name for its result: a function's the name it was
    // fixed under, anything else the edited entry's.
    if (result == FIX_DONE && code == KEY_EP && editrec_int(fix_rec(ref), ER_EDITOR_CALLS)) {
        if (kind != EK_FUNCTION || !Rslt()) jedit_name_vector(ref);
        ed_note_fixed(jwm_id_of_record(fix_rec(ref)), Rslt());
        reg_save(REG_LARG, 3);
        jedit_ed_finished++;
    }
    slot_release(&Rslt());
    if (result == FIX_FAILED) msg_box_fmt("Can't Fix");
    // The new function starts without settings; an unchanged one gets those changed meanwhile.
    if (result == FIX_DONE || (result == FIX_UNCHANGED && editrec_int(fix_rec(ref), ER_MARKS_CHANGED)))
        jedit_marks_after_fix(ref);
    if (result == FIX_DONE && !fix_event(ref, EDIT_EVENT_AFTER_FIX, 0)) result = FIX_REFUSED;
    jedit_post_status(fix_rec(ref), -1);
    return result == FIX_DONE || result == FIX_UNCHANGED;
}
