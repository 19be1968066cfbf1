// Loading the edited object into an edit window.
//
// Plan: the value arrives in Rslt; jedit_load_value sorts it by block kind into an editable
// text (a function's canonical lines, the rows of a character matrix, the pieces of a
// character vector, the items of a vector of character vectors) or a read-only display. Every
// text becomes the line vector through jedit_set_lines, which keeps the cursor within the new
// lines. Blocks move on every allocation: records are read through the window reference
// again after each one.
#include "editor/load.h"

#include <cstring>

#include "core/defn.h"
#include "core/dfn/dfn.h"
#include "core/parseint.h"
#include "display/display.h"
#include "editor/colour.h"
#include "editor/cursor.h"
#include "editor/editkind.h"
#include "editor/fix.h"
#include "editor/lines.h"
#include "editor/marks.h"
#include "editor/views.h"
#include "editor/wintable.h"
#include "err.h"
#include "memory/pockutil.h"
#include "names/functions/fnrepr.h"
#include "names/ns.h"
#include "names/symtab.h"
#include "oo/script.h"
#include "sysfns/avu.h"

static Word *load_rec(EditWindowRef *ref) { return editref_record(ref); }

static bool load_is_char_text(Word v, int rank) {
    return pi_kind(v) == BK_SIMPLE && ws_is_char_type(ws_elem_type(ws_ptr(v))) &&
           ws_rank(ws_ptr(v)) == rank;
}

void jedit_set_lines(EditWindowRef *ref) {
    LocalRoot texts;
    roots_link(&texts, reg_take(REG_RSLT));
    Word v = texts.value;
    bool vector = pi_kind(v) == BK_NESTED || (pi_kind(v) == BK_SIMPLE && ws_rank(ws_ptr(v)) == 1);
    if (!vector || ws_array_count(ws_ptr(v)) == 0) {
        slot_release(&texts.value);
        texts.value = ws_word(ws_alloc_array(ET_POINTER, 1, 1));
        Word empty = ws_word(ws_alloc_array(ET_CHAR32, 1, 0));
        ws_array_data(ws_ptr(texts.value))[0] = empty;
    }
    if ((uint64_t)ws_array_count(ws_ptr(texts.value)) > LINE_COUNT_MAX)
        err_raise(EN_LIMIT, 0, 0, "jedit", 120);
    Word *rec = load_rec(ref);
    int line = editrec_int(rec, ER_CURSOR_LINE);
    slot_release(&rec[ER_OUTLINE]);
    jedit_set_text(ref, texts.value);
    slot_release(&texts.value);
    roots_unlink(&texts);
    rec = load_rec(ref);
    int count = editrec_int(rec, ER_LINE_COUNT);
    editrec_set_int(rec, ER_CURSOR_LINE, line < count ? (line < 0 ? 0 : line) : count - 1);
}

void jedit_function_text(EditWindowRef *ref, Word fn) {
    ws_add_ref(fn);
    pi_reg_set(REG_RARG, fn);
    fn_source_lines();
    slot_release(&Rarg());
    jedit_set_lines(ref);
}

char32_t jedit_line_break_char(const Word *rec) {
    switch (editrec_int(rec, ER_LINE_SEP)) {
    case SEP_AVU_NEWLINE: return (char32_t)avu_code_at(3);
    case SEP_LINE_FEED: return U'\n';
    case 2:
    case 3: err_raise(EN_NONCE, 0, 0, "jedit", 121);
    default: err_raise(EN_DOMAIN, 0, 0, "jedit", 122);
    }
}

int64_t jedit_count_lines(Word *rec, const Word *text) {
    const char32_t *t = (const char32_t *)ws_array_data(const_cast<Word *>(text));
    Word n = ws_array_count(text);
    char32_t nl = (char32_t)avu_code_at(3);
    char32_t sep = 0;
    int64_t count = 1;
    for (Word i = 0; i < n; i++) {
        if (!sep && (t[i] == U'\n' || t[i] == nl)) sep = t[i];
        if (sep && t[i] == sep) count++;
    }
    editrec_set_int(rec, ER_LINE_SEP, sep == nl && nl != U'\n' ? SEP_AVU_NEWLINE : SEP_LINE_FEED);
    return count;
}

// The character vector in Rslt split at its separator into a vector of texts in Rslt.
static void load_split_vector(EditWindowRef *ref) {
    LocalRoot text, out;
    roots_link(&text, reg_take(REG_RSLT));
    pk_convert_copy(&text.value, ET_CHAR32);
    int64_t count = jedit_count_lines(load_rec(ref), ws_ptr(text.value));
    if ((uint64_t)count > LINE_COUNT_MAX) err_raise(EN_LIMIT, 0, 0, "jedit", 123);
    char32_t sep = jedit_line_break_char(load_rec(ref));
    roots_link(&out, ws_word(ws_alloc_array(ET_POINTER, 1, (Word)count)));
    Word start = 0;
    for (int64_t k = 0; k < count; k++) {
        const char32_t *t = (const char32_t *)ws_array_data(ws_ptr(text.value));
        Word n = ws_array_count(ws_ptr(text.value)), end = start;
        while (end < n && t[end] != sep) end++;
        Word *piece = ws_alloc_array(ET_CHAR32, 1, end - start);
        memcpy(ws_array_data(piece), (const char32_t *)ws_array_data(ws_ptr(text.value)) + start,
               (size_t)(end - start) * sizeof(char32_t));
        ws_array_data(ws_ptr(out.value))[k] = ws_word(piece);
        start = end + 1;
    }
    slot_release(&text.value);
    pi_reg_set(REG_RSLT, out.value);
    roots_unlink(&out);
    roots_unlink(&text);
}

// The rows of the character matrix in Rslt as a vector of texts in Rslt.
static void load_matrix_rows(void) {
    LocalRoot m, out;
    roots_link(&m, reg_take(REG_RSLT));
    pk_convert_copy(&m.value, ET_CHAR32);
    Word rows = ws_ptr(m.value)[3], cols = ws_ptr(m.value)[4];
    roots_link(&out, ws_word(ws_alloc_array(ET_POINTER, 1, rows)));
    for (Word i = 0; i < rows; i++) {
        Word *row = ws_alloc_array(ET_CHAR32, 1, cols);
        memcpy(ws_array_data(row), (const char32_t *)ws_array_data(ws_ptr(m.value)) + i * cols,
               (size_t)cols * sizeof(char32_t));
        ws_array_data(ws_ptr(out.value))[i] = ws_word(row);
    }
    slot_release(&m.value);
    pi_reg_set(REG_RSLT, out.value);
    roots_unlink(&out);
    roots_unlink(&m);
}

bool jedit_texts_of(Word *slot) {
    Word v = *slot;
    if (pi_kind(v) != BK_NESTED || ws_rank(ws_ptr(v)) != 1) return false;
    Word n = ws_array_count(ws_ptr(v));
    bool scalars = false;
    for (Word i = 0; i < n; i++) {
        Word item = ws_array_data(ws_ptr(v))[i];
        if (!load_is_char_text(item, 0) && !load_is_char_text(item, 1)) return false;
        scalars = scalars || ws_rank(ws_ptr(item)) == 0;
    }
    if (!scalars) return true;
    ws_unshare(slot);
    for (Word i = 0; i < n; i++) {
        Word item = ws_array_data(ws_ptr(*slot))[i];
        if (ws_rank(ws_ptr(item)) != 0) continue;
        char32_t c[2] = {};
        pk_chars_to_str32(ws_ptr(item), c, 1);
        Word *line = pk_vector_from_str32n(c, 1);
        Word *at = &ws_array_data(ws_ptr(*slot))[i];
        slot_release(at);
        *at = ws_word(line);
    }
    return true;
}

// The default display of the value in Rslt as lines; a value the display cannot show (a
// function node, a reference) gives one empty line.
static void load_display(EditWindowRef *ref) {
    LocalRoot v;
    roots_link(&v, reg_take(REG_RSLT));
    if (v.value) {
        pi_reg_set(REG_RARG, v.value);
        v.value = 0;
        uint32_t en = err_guarded([] { disp_format_matrix(DM_MATRIX); });
        slot_release(&Rarg());
        if (en == EN_NONCE) slot_release(&Rslt());
        else if (en) err_raise(en, err_last_record().detail, 0, "jedit", 124);
        else if (pi_kind(Rslt()) == BK_SIMPLE && ws_rank(ws_ptr(Rslt())) == 2) load_matrix_rows();
    }
    roots_unlink(&v);
    jedit_set_lines(ref);
}

void jedit_load_value(EditWindowRef *ref, int name_class) {
    Word *rec = load_rec(ref);
    slot_release(&rec[ER_LINES]);
    editrec_set_int(rec, ER_LINE_COUNT, 0);
    editrec_set_int(rec, ER_READ_ONLY, editrec_int(rec, ER_READ_ONLY) | RO_VALUE);
    Word v = Rslt();
    int kind = EK_FUNCTION;
    bool editable = false;
    switch (pi_kind(v)) {
    case BK_INDIRECT:
        if (is_ns_ref(v) && !ns_deref(v)) {
            slot_release(&Rslt());
            kind = EK_NESTED;
        } else {
            kind = is_ns_ref(v) ? EK_NAMESPACE : EK_NESTED;
        }
        if (kind == EK_NAMESPACE) slot_release(&load_rec(ref)[ER_SOURCE]);
        break;
    case BK_RECORD:
        if (pi_tag(ws_ptr(v)) == DFN_TYPE) {
            jedit_function_text(ref, v);
            slot_release(&Rslt());
            editable = true;
        } else if (ns_space_of(v)) {
            kind = EK_NAMESPACE;
            slot_release(&load_rec(ref)[ER_SOURCE]);
        } else {
            kind = EK_NUMERIC;
        }
        break;
    case BK_NESTED: {
        Word *a = ws_ptr(v);
        Word n = ws_array_count(a);
        bool scalars = true;
        for (Word i = 0; i < n; i++) {
            Word item = ws_array_data(a)[i];
            scalars = scalars && pi_kind(item) == BK_SIMPLE && ws_rank(ws_ptr(item)) == 0;
        }
        kind = scalars ? EK_MIXED : EK_NESTED;
        if (!scalars && jedit_texts_of(&Rslt())) {
            jedit_set_lines(ref);
            editable = true;
        }
        break;
    }
    case BK_FNNODE: kind = EK_FUNCTION; break;
    case BK_FNBODY:
        jedit_function_text(ref, v);
        slot_release(&Rslt());
        kind = name_class == NC_VARIABLE ? EK_OR : EK_FUNCTION;
        editable = true;
        break;
    case BK_SIMPLE:
        if (!ws_is_char_type(ws_elem_type(ws_ptr(v)))) {
            kind = EK_NUMERIC;
        } else if (ws_rank(ws_ptr(v)) == 2) {
            kind = EK_CHAR_MATRIX;
            load_matrix_rows();
            jedit_set_lines(ref);
            editable = true;
        } else if (ws_rank(ws_ptr(v)) == 1) {
            kind = EK_CHAR_VECTOR;
            load_split_vector(ref);
            jedit_set_lines(ref);
            editable = true;
        } else {
            kind = EK_CHAR_MATRIX;
        }
        break;
    default: kind = EK_NUMERIC; break;
    }
    rec = load_rec(ref);
    editrec_set_int(rec, ER_KIND_FLAGS, kind);
    if (editable) editrec_set_int(rec, ER_READ_ONLY, editrec_int(rec, ER_READ_ONLY) & ~RO_VALUE);
    if (ws_is_block(rec[ER_NAME]) && sym_class(ws_ptr(rec[ER_NAME])) == 14)
        editrec_set_int(rec, ER_READ_ONLY, editrec_int(rec, ER_READ_ONLY) | RO_VALUE);
    if (editrec_int(rec, ER_READ_ONLY) & RO_VALUE) {
        if (!Rslt() && ws_is_block(rec[ER_NAME])) {
            Word value = ws_ptr(rec[ER_NAME])[SYM_VALUE];
            if (ws_is_block(value)) pi_reg_set(REG_RSLT, ws_counted(value));
        }
        if (pi_kind(Rslt()) == BK_CODE && (ws_ptr(Rslt())[2] & 0x500000))
            editrec_set_int(load_rec(ref), ER_KIND_FLAGS, EK_SIGNATURE);
        load_display(ref);
    }
    slot_release(&Rslt());
}

int jedit_start_empty(EditWindowRef *ref, int line) {
    Word *rec = load_rec(ref);
    int32_t kind = editrec_int(rec, ER_KIND_FLAGS);
    if (kind == EK_FUNCTION && ws_is_block(rec[ER_NAME])) {
        LocalRoot lines;
        roots_link(&lines, ws_word(ws_alloc_array(ET_POINTER, 1, 1)));
        Word *name = pk_symbol_name_vector(ws_ptr(load_rec(ref)[ER_NAME]));
        ws_array_data(ws_ptr(lines.value))[0] = ws_word(name);
        jedit_set_text(ref, lines.value);
        slot_release(&lines.value);
        roots_unlink(&lines);
        int length = jedit_line_length(load_rec(ref), 0);
        editrec_set_int(load_rec(ref), ER_CURSOR_LINE, line > 0 ? 0 : 0);
        editrec_set_int(load_rec(ref), ER_CURSOR_COL, length);
        return 0;
    }
    // A script's template comes with the script services; until then a new script starts as
    // one empty line like every other object.
    jedit_lines_one_empty(ref);
    editrec_set_int(load_rec(ref), ER_CURSOR_COL, 0);
    return editrec_int(load_rec(ref), ER_LINE_COUNT) > 1;
}

void jedit_name_vector(EditWindowRef *ref) {
    Word name = load_rec(ref)[ER_NAME];
    pi_reg_set(REG_RSLT, ws_is_block(name) ? ws_word(pk_symbol_name_vector(ws_ptr(name)))
                                           : ws_word(ws_alloc_array(ET_CHAR32, 1, 0)));
}

int jedit_definition_line(EditWindowRef *ref, Word entry) {
    LocalRoot held;
    roots_link(&held, ws_word(pk_symbol_name_vector(ws_ptr(entry))));
    pk_convert_copy(&held.value, ET_CHAR32);
    int found_line = -1, n = editrec_int(load_rec(ref), ER_LINE_COUNT);
    for (int i = 0; i < n && found_line < 0; i++) {
        Word *item = jedit_line_text(load_rec(ref), i);
        const char32_t *t = (const char32_t *)ws_array_data(item);
        int64_t k = (int64_t)ws_array_count(item), b = 0;
        Word *nm = ws_ptr(held.value);
        int64_t want = (int64_t)ws_array_count(nm);
        const char32_t *name = (const char32_t *)ws_array_data(nm);
        while (b < k && (t[b] == U' ' || t[b] == U'\t')) b++;
        if (b < k && t[b] == U'∇') {
            // A ∇ header naming the entry (a line of a body that only looks like one does not).
            int64_t length = 0, start = line_header_name(t, k, &length);
            if (length == want && memcmp(t + start, name, (size_t)length * sizeof(char32_t)) == 0) found_line = i;
        } else if (b + want <= k && want > 0 && memcmp(t + b, name, (size_t)want * sizeof(char32_t)) == 0) {
            // A dfn's first line: the name, ← and the opening brace.
            int64_t j = b + want;
            while (j < k && t[j] == U' ') j++;
            if (j < k && t[j] == U'←') {
                j++;
                while (j < k && t[j] == U' ') j++;
                if (j < k && t[j] == U'{') found_line = i;
            }
        }
    }
    slot_release(&held.value);
    roots_unlink(&held);
    return found_line;
}

// The entry that names the space in its parent's table, or null.
static Word *load_space_entry(Word *space) {
    Word *naming = ns_naming_symbol(ws_word(space));
    Word *parent = ws_is_block(space[NS_PARENT]) ? ns_space_of(space[NS_PARENT]) : nullptr;
    if (!naming || !parent || !ws_is_block(parent[NS_TABLE])) return nullptr;
    void *name = sym_name(naming);
    bool wide = sym_name_wide(naming);
    size_t length = 0;
    if (wide) while (((const char16_t *)name)[length]) length++;
    else length = strlen((const char *)name);
    return sym_lookup_in(ws_ptr(parent[NS_TABLE]), name, length, wide ? ET_CHAR16 : ET_CHAR8, 1);
}

// The kind of script a space's flags say.
static int32_t load_script_kind(Word *space) {
    Word *flags = frame_extra(space);
    if (flags && (*flags & 8)) return EK_CLASS;
    if (flags && (*flags & 0x10000)) return EK_INTERFACE;
    return EK_NAMESPACE;
}

int jedit_locate_definition(EditWindowRef *ref, int kind, int reload) {
    Word *rec = load_rec(ref);
    if (reload) {
        editrec_set_int(rec, ER_HEADER_OFFSET, 0);
        slot_release(&rec[ER_SOURCE]);
    }
    Word name = rec[ER_NAME];
    if (!ws_is_block(name)) return 0;
    Word value = ws_ptr(name)[SYM_VALUE];
    if (!ws_is_block(value)) return 0;
    int32_t script = 0;
    int origin = 0;
    LocalRoot lines, entry, fn_entry;
    roots_link(&lines);
    roots_link(&entry, ws_counted(name));
    roots_link(&fn_entry);
    Word &function = fn_entry.value;
    if (is_ns_ref(value) && ns_space_of(value)) {
        script = load_script_kind(ns_space_of(value));
        Word *l = oo_script_source(ws_word(ns_space_of(value)), false);
        lines.value = l ? ws_word(l) : 0;
    } else if ((pi_kind(value) == BK_FNBODY || (pi_kind(value) == BK_RECORD && pi_tag(ws_ptr(value)) == DFN_TYPE)) &&
               (kind != WINDOW_KIND_TRACER || !(ws_ptr(name)[2] & SYMF_EDIT))) {
        // A function of a scripted space: the window edits the script, on the function's line.
        Word *owner = sym_owner_space(ws_ptr(name));
        Word *l = owner ? oo_script_source(ws_word(owner), false) : nullptr;
        Word *named = l ? load_space_entry(sym_owner_space(ws_ptr(name))) : nullptr;
        lines.value = l ? ws_word(l) : 0;
        if (named) {
            function = ws_counted(name);
            slot_release(&entry.value);
            entry.value = ws_counted(ws_word(named));
            script = load_script_kind(ns_space_of(ws_ptr(entry.value)[SYM_VALUE]));
        }
    }
    int found = 0;
    if (lines.value && script) {
        rec = load_rec(ref);
        if (rec[ER_NAME] != entry.value) {
            Word *new_space = sym_owner_space(ws_ptr(entry.value));
            slot_release(&rec[ER_NAME]);
            rec[ER_NAME] = ws_counted(entry.value);
            slot_release(&rec[ER_SPACE]);
            if (new_space) rec[ER_SPACE] = ws_counted(ws_word(new_space));
        }
        pi_reg_set(REG_RSLT, lines.value);
        lines.value = 0;
        jedit_set_lines(ref);
        rec = load_rec(ref);
        editrec_set_int(rec, ER_KIND_FLAGS, script);
        if (function) origin = jedit_definition_line(ref, function);
        editrec_set_int(load_rec(ref), ER_HEADER_OFFSET, origin > 0 ? origin : 0);
        editrec_set_int(load_rec(ref), ER_CURSOR_COL, 0);
        slot_release(&Rslt());
        found = 1;
    }
    slot_release(&lines.value);
    slot_release(&entry.value);
    slot_release(&fn_entry.value);
    roots_unlink(&fn_entry);
    roots_unlink(&entry);
    roots_unlink(&lines);
    return found;
}

void jedit_reload(EditWindowRef *ref) {
    Word *rec = load_rec(ref);
    Word name = rec[ER_NAME];
    if (!ws_is_block(name)) return;
    if (jedit_locate_definition(ref, WINDOW_KIND_EDITOR, 0)) return;
    Word value = ws_ptr(load_rec(ref)[ER_NAME])[SYM_VALUE];
    editrec_set_int(load_rec(ref), ER_READ_ONLY, editrec_int(load_rec(ref), ER_READ_ONLY) & RO_OPENED);
    if (ws_is_block(value)) pi_reg_set(REG_RSLT, ws_counted(value));
    jedit_load_value(ref, sym_class(ws_ptr(load_rec(ref)[ER_NAME])));
}

// One trace window: when its entry's value is the changed function, its text again, recoloured
// whole; the argument and result registers are kept across the reload.
static int load_reload_trace(int row, void *data) {
    if (jwm_window_kind(row) != WINDOW_KIND_TRACER) return 0;
    EditWindowRef ref;
    roots_link(&ref.root);
    jwm_bind_record(&ref, row);
    Word *rec = editref_record(&ref);
    Word value = *(Word *)data;
    if (rec && ws_is_block(rec[ER_NAME]) && ws_ptr(rec[ER_NAME])[SYM_VALUE] == value) {
        LocalRoot rarg, rslt;
        roots_link(&rarg, reg_take(REG_RARG));
        roots_link(&rslt, reg_take(REG_RSLT));
        jedit_function_text(&ref, value);
        jedit_load_marks(&ref, WINDOW_KIND_TRACER);
        jedit_refresh_at_least(editref_record(&ref), 4);
        newcol_refresh(&ref);
        jedit_invalidate(editref_record(&ref));
        pi_reg_set(REG_RSLT, rslt.value);
        roots_unlink(&rslt);
        pi_reg_set(REG_RARG, rarg.value);
        roots_unlink(&rarg);
    }
    slot_release(&ref.root.value);
    roots_unlink(&ref.root);
    return 0;
}

void jedit_reload_traces(Word value) {
    LocalRoot held;
    roots_link(&held, ws_counted(value));
    jwm_for_each_window(load_reload_trace, &held.value);
    slot_release(&held.value);
    roots_unlink(&held);
}
