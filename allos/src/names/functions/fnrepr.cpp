// Representations of functions: their source lines (fn_source_lines), the canonical matrix and
// the ∇ listing of a value (repr_fns_matrix, repr_fns_del_listing), and ⎕NR ⎕CR ⎕VR ⎕OR with
// the lookup of a name given as text.
//
// Plan: the source lines are cut out of the function's listing text (listing.h), which the
// detokeniser writes for defined functions, dfns and named idioms alike: line 0 after the
// listing's "     ∇ ", every further line after its "[i]" prefix and margin blank, the closing
// "     ∇" dropped. A derived function's lines are the rows of its display form; ⎕NR ⎕CR ⎕VR
// represent it by its display form instead, with the functions in it represented. A value that is
// no function has no lines: ⎕CR gives 0 0⍴' ', ⎕NR an empty vector of character vectors and ⎕VR
// ''. ⎕NR ⎕CR ⎕VR represent one function: an array, even one holding function values, is no
// function and has no lines.
#include <cstring>

#include "core/defn.h"
#include "core/dfn/dfn.h"
#include "core/parseint.h"
#include "display/dispfn.h"
#include "display/display.h"
#include "display/listing.h"
#include "memory/pockutil.h"
#include "memory/unicode.h"
#include "memory/util.h"
#include "names/dot.h"
#include "names/functions/fnrepr.h"
#include "names/ns.h"
#include "names/nsfns.h"
#include "names/symtab.h"
#include "sysfns/avu.h"
#include "sysfns/nameclass.h"

static const char APLFUN[] = "aplfun";
const Word NS_OR_REFUSED = 0x30008;  // NsRecord flags of a class or an instance

// The characters of the char32 vector in the slot.
static const char32_t *chars_of(Word slot) {
    return reinterpret_cast<const char32_t *>(ws_array_data(ws_ptr(slot)));
}

// A new char32 vector of n characters copied from the vector in src from position from.
static Word char_span(LocalRoot *src, Word from, Word n) {
    Word *v = ws_alloc_array(ET_CHAR32, 1, n);
    memcpy(ws_array_data(v), chars_of(src->value) + from, (size_t)n * 4);
    return ws_word(v);
}

// The length of the prefix of listing line i (from 1): "[i]", the digits padded with blanks to
// four, and the margin blank when the line has one.
static Word listing_prefix(const char32_t *c, Word n, uint64_t i) {
    const char32_t *digits = disp_line_number_text(i);
    Word k = 0;
    while (*digits++) k++;
    k = (k < 4 ? 4 : k) + 2;
    if (k < n && c[k] == U' ') k++;
    return k < n ? k : n;
}

void fn_source_lines() {
    int kind = pi_kind(Rarg());
    bool listed = kind == BK_FNBODY || (kind == BK_RECORD && pi_tag(ws_ptr(Rarg())) == DFN_TYPE) ||
                  (kind == BK_FNNODE && disp_is_listing(Rarg()));
    LocalRoot text, lines;
    roots_link(&text, Rarg());
    ws_add_ref(text.value);
    roots_link(&lines, 0);
    if (listed) {
        disp_listing_to_text(&text.value);
        chars_convert_type(&text.value, ET_CHAR32, 0);
        Word n = ws_array_count(ws_ptr(text.value)), count = 0;
        for (Word k = 0; k < n; k++) count += chars_of(text.value)[k] == 13;
        lines.value = ws_word(ws_alloc_array(ET_POINTER, 1, count));
        memset(ws_array_data(ws_ptr(lines.value)), 0, (size_t)count * 8);
        Word start = 0;
        for (Word i = 0; i < count; i++) {
            Word end = start;
            while (chars_of(text.value)[end] != 13) end++;
            Word skip = i == 0 ? 7 : listing_prefix(chars_of(text.value) + start, end - start, i);
            if (skip > end - start) skip = end - start;
            Word line = char_span(&text, start + skip, end - start - skip);
            ws_array_data(ws_ptr(lines.value))[i] = line;
            start = end + 1;
        }
    } else if (kind == BK_FNNODE) {
        // The display form as the session shows it, one line a row, without the blank margin
        // the layout puts around nested parts (foo¨ shows its operand as ∇foo).
        disp_format_matrix(DM_MATRIX);
        slot_release(&text.value);
        text.value = reg_take(REG_RSLT);
        chars_convert_type(&text.value, ET_CHAR32, 0);
        Word *m = ws_ptr(text.value);
        Word rows = ws_rank(m) == 2 ? m[3] : 1, cols = ws_rank(m) == 2 ? m[4] : ws_array_count(m);
        Word margin = cols;
        for (Word r = 0; r < rows; r++) {
            Word k = 0;
            while (k < cols && chars_of(text.value)[r * cols + k] == U' ') k++;
            if (k < cols && k < margin) margin = k;
        }
        lines.value = ws_word(ws_alloc_array(ET_POINTER, 1, rows));
        memset(ws_array_data(ws_ptr(lines.value)), 0, (size_t)rows * 8);
        for (Word r = 0; r < rows; r++) {
            Word end = cols;
            while (end > margin && chars_of(text.value)[r * cols + end - 1] == U' ') end--;
            Word from = end > margin ? margin : end;
            Word line = char_span(&text, r * cols + from, end - from);
            ws_array_data(ws_ptr(lines.value))[r] = line;
        }
    }
    if (!lines.value) lines.value = ws_word(pk_empty_text_list());
    roots_unlink(&lines);  // Rslt holds it from here
    slot_release(&text.value);
    roots_unlink(&text);
    pi_reg_set(REG_RSLT, lines.value);
}

// The source lines of Rarg in lines (a local root); answers their count.
static Word source_lines(LocalRoot *lines) {
    fn_source_lines();
    roots_link(lines, reg_take(REG_RSLT));
    return ws_array_count(ws_ptr(lines->value));
}

static Word line_length(LocalRoot *lines, Word i) {
    return ws_array_count(ws_ptr(ws_array_data(ws_ptr(lines->value))[i]));
}

// Copies line i to out; answers its length. The lines were made wide, but a compaction since
// may have narrowed them.
static Word put_line(char32_t *out, LocalRoot *lines, Word i) {
    const Word *line = ws_ptr(ws_array_data(ws_ptr(lines->value))[i]);
    Word len = ws_array_count(line);
    for (Word k = 0; k < len; k++) out[k] = char_at(line, k);
    return len;
}

void repr_fns_matrix() {
    LocalRoot lines;
    Word n = source_lines(&lines), width = 0;
    for (Word i = 0; i < n; i++)
        if (line_length(&lines, i) > width) width = line_length(&lines, i);
    Word *m = pk_alloc_matrix(ET_CHAR32, n, width);
    char32_t *out = reinterpret_cast<char32_t *>(ws_array_data(m));
    for (Word i = 0; i < n * width; i++) out[i] = U' ';
    for (Word i = 0; i < n; i++) put_line(out + i * width, &lines, i);
    slot_release(&lines.value);
    roots_unlink(&lines);
    pi_reg_set(REG_RSLT, ws_word(m));
}

void repr_fns_del_listing() {
    LocalRoot lines;
    Word n = source_lines(&lines), total = n ? 6 : 0;
    for (Word i = 0; i < n; i++) total += line_length(&lines, i) + 7;
    Word *v = ws_alloc_array(ET_CHAR32, 1, total);
    char32_t *out = reinterpret_cast<char32_t *>(ws_array_data(v));
    char32_t sep = (char32_t)avu_code_at(3);
    Word at = 0;
    for (Word i = 0; i < n; i++) {
        char32_t prefix[8];
        for (int k = 0; k < 6; k++) prefix[k] = U' ';
        if (i == 0) {
            prefix[5] = U'∇';
        } else {
            const char32_t *digits = disp_line_number_text((uint64_t)i);
            int k = 0;
            prefix[k++] = U'[';
            while (*digits && k < 5) prefix[k++] = *digits++;
            prefix[k] = U']';
        }
        memcpy(out + at, prefix, 6 * 4);
        at += 6;
        at += put_line(out + at, &lines, i);
        out[at++] = sep;
    }
    if (n) {
        for (int k = 0; k < 5; k++) out[at++] = U' ';
        out[at++] = U'∇';
    }
    slot_release(&lines.value);
    roots_unlink(&lines);
    pi_reg_set(REG_RSLT, ws_word(v));
}

// ---- The argument ----

bool aplfun_lookup_arg(int mode) {
    Word r = Rarg();
    if (pi_kind(r) != BK_SIMPLE || (ws_array_count(ws_ptr(r)) &&
                                    !(ElementTypeInfoTable[ws_elem_type(ws_ptr(r))].flags & ETF_CHAR)))
        err_raise(EN_DOMAIN, 34, 0, APLFUN, 893);
    if (ws_rank(ws_ptr(r)) > 1) err_raise(EN_RANK, 0, 0, APLFUN, 899);
    Word *entry = mode ? sym_resolve_array(&Rarg(), nullptr, nullptr, 0)
                       : sym_resolve_path(ws_array_data(ws_ptr(r)), ws_array_count(ws_ptr(r)),
                                          ws_elem_type(ws_ptr(r)), nullptr);
    slot_release(&Rarg());
    if (!entry) return false;
    ws_add_ref(ws_word(entry));
    Rarg() = ws_word(entry);
    return true;
}

int fn_bare_operator_in(Word *slot) {
    Word op = fn_node_bare_operator(ws_ptr(*slot));
    if (pi_is_block(op)) {
        ws_add_ref(op);
        slot_release(slot);
        *slot = op;
    }
    return pi_kind(*slot);
}

void fn_repr_arg(int mode) {
    int kind = pi_kind(Rarg());
    if (kind == BK_SIMPLE && (ElementTypeInfoTable[ws_elem_type(ws_ptr(Rarg()))].flags & ETF_CHAR)) {
        Word *entry = aplfun_lookup_arg(mode) ? ws_ptr(Rarg()) : nullptr;
        Word value = 0;
        if (entry && (sym_class(entry) == NC_FUNCTION || sym_class(entry) == NC_OPERATOR)) {
            value = entry[SYM_VALUE];
            if (pi_is_block(value)) ws_add_ref(value);
        }
        slot_release(&Rarg());
        Rarg() = value;
        kind = pi_kind(value);
    }
    if (kind == BK_FNNODE) {
        // A function bound to another space is represented as the function it holds.
        Word held = fn_value_described(Rarg());
        if (held != Rarg()) {
            ws_add_ref(held);
            slot_release(&Rarg());
            Rarg() = held;
        }
        kind = fn_bare_operator_in(&Rarg());
    }
    bool dfn = kind == BK_RECORD && pi_tag(ws_ptr(Rarg())) == DFN_TYPE;
    bool keep = kind == BK_FNBODY || kind == BK_FNNODE || dfn;
    if (kind == BK_FNBODY) {
        Word type = ws_ptr(Rarg())[2];
        if ((type & FNT_LOCKED) && !(type & FNT_LOCK_SHOWS)) keep = false;
    }
    if (!keep) slot_release(&Rarg());
}

// ---- Derived functions ----

// A derived function is represented by its display form, in which each function it holds is
// represented in turn: a defined function or dfn by its source in the representation asked
// for, a further derived function by its display form again; names and spaces show as text.
// So ⎕CR of +/ is '+/', of {⍵+1}¨ the dfn's matrix and '¨'.

typedef void (*ReprRoutine)();

// Whether the value is a function node represented by its display form: not an idiom, whose
// source is listed.
static bool is_derived(Word v) { return pi_kind(v) == BK_FNNODE && !disp_is_listing(v); }

static void repr_derived(Word *slot, ReprRoutine repr);

// The value in the slot (counted) becomes its representation.
static void repr_value(Word *slot, ReprRoutine repr) {
    int kind = pi_kind(*slot);
    if (kind == BK_FNNODE && !disp_is_listing(*slot)) return repr_derived(slot, repr);
    bool dfn = kind == BK_RECORD && pi_tag(ws_ptr(*slot)) == DFN_TYPE;
    if (kind == BK_FNBODY || dfn || kind == BK_FNNODE || kind == BK_CODE) {
        // A function whose source is hidden, and an external function, have the empty
        // representation.
        bool hidden = kind == BK_FNBODY && (ws_ptr(*slot)[2] & FNT_LOCKED) && !(ws_ptr(*slot)[2] & FNT_LOCK_SHOWS);
        if (hidden || kind == BK_CODE) slot_release(slot);
        LocalRoot arg;
        roots_link(&arg, reg_take(REG_RARG));
        Rarg() = *slot;
        *slot = 0;
        repr();
        slot_release(&Rarg());
        Rarg() = arg.value;
        roots_unlink(&arg);
        *slot = reg_take(REG_RSLT);
        return;
    }
    disp_make_displayable(slot, false);
}

static void repr_derived(Word *slot, ReprRoutine repr) {
    disp_fn_value(slot);
    if (pi_kind(*slot) != BK_NESTED) return;
    ws_unshare(slot);
    Word n = ws_array_count(ws_ptr(*slot));
    for (Word i = 0; i < n; i++) {
        Word item = ws_array_data(ws_ptr(*slot))[i];
        if (!pi_is_block(item) || pi_is_array(item)) continue;
        LocalRoot it;
        roots_link(&it, ws_counted(item));
        repr_value(&it.value, repr);
        Word *d = ws_array_data(ws_ptr(*slot));
        slot_release(&d[i]);
        d[i] = it.value;
        roots_unlink(&it);
    }
}

// The representation of the function in Rarg (after fn_repr_arg) into Rslt.
static void repr_function(ReprRoutine repr) {
    if (!is_derived(Rarg())) return repr();
    LocalRoot v;
    roots_link(&v, ws_counted(Rarg()));
    repr_derived(&v.value, repr);
    roots_unlink(&v);
    pi_reg_set(REG_RSLT, v.value);
}

void quad_nr() {
    fn_repr_arg(0);
    repr_function(fn_source_lines);
}

void quad_cr() {
    fn_repr_arg(0);
    repr_function(repr_fns_matrix);
}

void quad_vr() {
    fn_repr_arg(0);
    repr_function(repr_fns_del_listing);
}

// A space's representation is a detached copy of it made under the root: DOMAIN ERROR 800 for
// a class or an instance, NONCE ERROR 822 for the current space or one that holds it. Rarg
// becomes the copy.
static void namespace_copy() {
    Word *rec = ns_space_of(Rarg());
    if (!rec) err_raise(EN_DOMAIN, 0, 0, APLFUN, 800);
    Word *flags = frame_extra(rec);
    if (flags && (*flags & NS_OR_REFUSED)) err_raise(EN_DOMAIN, 0, 0, APLFUN, 800);
    if (ns_in_current_path(Rarg())) err_raise(EN_NONCE, 0, 0, APLFUN, 822);
    SpaceSave save;
    ns_save_space(&save);
    ns_set_current(root_slot(RT_ROOT_SPACE));
    Word copy = ns_clone(Rarg(), 0);
    ns_restore_saved(&save);
    pi_reg_set(REG_RARG, copy);
}

void quad_or() {
    int kind = pi_kind(Rarg());
    if (kind == BK_SIMPLE && ws_array_count(ws_ptr(Rarg())) &&
        (ElementTypeInfoTable[ws_elem_type(ws_ptr(Rarg()))].flags & ETF_CHAR)) {
        if (!aplfun_lookup_arg(0)) err_raise(EN_VALUE, 0, 0, APLFUN, 787);
        Word *entry = ws_ptr(Rarg());
        int cls = sym_class(entry);
        if (cls == NC_UNDEFINED) err_raise(EN_VALUE, 0, 0, APLFUN, 794);
        Word value = entry[SYM_VALUE];
        if (pi_is_block(value)) ws_add_ref(value);
        slot_release(&Rarg());
        Rarg() = value;
        if (cls == NC_NAMESPACE || cls == NC_NAMESPACE_MARKED) namespace_copy();
    } else if (kind != BK_FNBODY && kind != BK_RECORD && kind != BK_CODE && kind != BK_FNNODE) {
        err_raise(EN_DOMAIN, 0, 0, APLFUN, 875);
    }
    pi_reg_move(REG_RARG, REG_RSLT);
}
