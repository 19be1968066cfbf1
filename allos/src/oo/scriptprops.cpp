// :Property in scripts: the property line (type words, names, an optional type), the block of
// :Access and :Implements statements, and up to four accessor functions. Each accessor is
// fixed under a generated name (get_X, set_X, shape_X…, "." in X becoming "_") and stored in
// the slot for its kind of every PropertyMember of the block. Every problem is a diagnostic;
// the line index is left on the block's last line, so the body parse goes on after it.
//
// The entry is oo_script_property: accessors are fixed under generated names (get_X, set_X,
// shape_X…) and stored in the PropertyMembers; the checks are AC544–550, AC592, AC594–596 and
// AC605.
#include "oo/script.h"

#include "core/defn.h"
#include "core/parseint.h"
#include "memory/regs.h"
#include "names/symtab.h"
#include "oo/classes.h"

enum PropKeyword { PK_ACCESS = 43, PK_IMPLEMENTS = 44, PK_ENDPROPERTY = 57 };
const int PROP_NAMES_MAX = 32;  // names of one block that get accessors

struct PropTypeWord {
    const char16_t *word;
    Word bit;
};
static const PropTypeWord PropTypeWords[] = {
    {u"Keyed", PROP_KEYED},     {u"Numbered", PROP_NUMBERED},     {u"Simple", PROP_SIMPLE},
    {u"Default", PROP_DEFAULT}, {u"Dependency", PROP_DEPENDENCY}, {nullptr, 0},
};
const Word PROP_EXCLUSIVE = PROP_KEYED | PROP_NUMBERED | PROP_SIMPLE | PROP_DEPENDENCY;

// Accessor words: the header form (with or without result), the generated prefix, the
// PropertyMember slot and the MemberFlags bit of the kind (0 when it has none).
struct PropAccessor {
    const char16_t *word;
    bool result;
    const char16_t *prefix;
    int slot;
    Word bit;
};
static const PropAccessor PropAccessors[] = {
    {u"GET", true, u"get_", PM_GET, MF_PROPERTY_GET},
    {u"SHAPE", true, u"shape_", PM_SHAPE, MF_PROPERTY_SHAPE},
    {u"INIT", true, u"init_", 12, 0},
    {u"COERCE", true, u"coerce_", 9, 0},
    {u"VALIDATE", true, u"validate_", 11, 0},
    {u"SET", false, u"set_", PM_SET, MF_PROPERTY_SET},
    {u"CHANGED", false, u"change_", 10, 0},
    {nullptr, false, nullptr, 0, 0},
};

// The length of the name at position p of the current line (dots joining names allowed).
static Word props_name_length(Word p, bool dots) {
    Word n;
    const char32_t *t = oo_line_chars(oo_fix_frame(), &n);
    Word k = p;
    while (k < n && (oo_name_char(t[k]) || (dots && k > p && t[k] == U'.'))) k++;
    if (k > p && t[p] >= U'0' && t[p] <= U'9') return 0;
    return k - p;
}

static char32_t props_char_at(Word p) {
    Word n;
    const char32_t *t = oo_line_chars(oo_fix_frame(), &n);
    return p < n ? t[p] : 0;
}

// Reports code at line (the cursor at its first character that is no blank); the line index
// goes back to where it was.
static void props_report_at(Word line, int code) {
    Word at = oo_fix_frame()[FF_INDEX];
    oo_load_line(line);
    oo_skip_blanks();
    diag_error(code);
    oo_load_line(at);
}

// The type words at the cursor; answers their bits.
static Word props_type_words() {
    Word bits = 0;
    for (;;) {
        oo_skip_blanks();
        Word p = oo_fix_frame()[FF_POS], len = props_name_length(p, false);
        if (!len) break;
        Word q = p + len;
        while (props_char_at(q) == U' ' || props_char_at(q) == U'\t') q++;
        if (!props_name_length(q, true)) break;  // the last word is a name
        Word n;
        const char32_t *t = oo_line_chars(oo_fix_frame(), &n);
        const PropTypeWord *w = PropTypeWords;
        while (w->word && !oo_word_is(t + p, len, w->word)) w++;
        if (!w->word) {
            diag_error(549);
            break;
        }
        if (bits & w->bit) diag_error(547);
        else if ((w->bit & PROP_EXCLUSIVE) && (bits & PROP_EXCLUSIVE)) diag_error(548);
        bits |= w->bit;
        oo_advance(len);
    }
    return bits;
}

// A name "interface.member" at p: the interface must be one the current class implements
// (AC592).
static void props_check_interface(Word p, Word len) {
    Word n;
    const char32_t *t = oo_line_chars(oo_fix_frame(), &n);
    Word dot = len;  // the last "."
    for (Word k = len; k-- > 0;)
        if (t[p + k] == U'.') dot = k;
    if (dot == len) return;
    Word *e = oo_resolve_in_parent(p, dot);
    Word *target = oo_entry_space(e);
    for (Word c = oo_info_item(ws_word(ns_current()), CI_INTERFACES); target && ws_is_block(c);
         c = ws_array_data(ws_ptr(c))[0])
        if (ns_space_of(ws_array_data(ws_ptr(c))[1]) == target) return;
    diag_error(592);
}

// The PropertyMember of a name of the current line (made, or the one the symbol holds).
static void props_make_member(Word p, Word len) {
    Word n;
    const char32_t *t = oo_line_chars(oo_fix_frame(), &n);
    Word *e = sym_lookup(t + p, (size_t)len, ET_CHAR32, sym_insert, oo_fix_frame()[FF_LINE]);
    if (oo_is_property(e[SYM_VALUE])) return;
    LocalRoot entry;
    roots_link(&entry, ws_counted(ws_word(e)));
    Word *m = oo_property_new(0);
    m[PM_SYMBOL] = ws_counted(entry.value);
    e = ws_ptr(entry.value);
    slot_release(&e[SYM_VALUE]);
    e[SYM_VALUE] = ws_word(m);
    sym_set_class(e, NC_PROPERTY);
    e[2] |= SYMF_DECLARED;
    slot_release(&entry.value);
    roots_unlink(&entry);
}

// The PropertyMember of a name of line `line` (positions of the :Property line), or null. The
// entry is held while the current line is loaded again, which can move it.
static Word *props_member(Word line, Word p, Word len) {
    // The cursor comes back where it was, past the blanks of an indented line.
    Word at = oo_fix_frame()[FF_INDEX], pos = oo_fix_frame()[FF_POS];
    oo_load_line(line);
    Word n;
    const char32_t *t = oo_line_chars(oo_fix_frame(), &n);
    Word *e = sym_lookup(t + p, (size_t)len, ET_CHAR32, sym_probe, oo_fix_frame()[FF_LINE]);
    if (!e) {
        oo_load_line(at);
        oo_fix_frame()[FF_POS] = pos;
        return nullptr;
    }
    LocalRoot entry;
    roots_link(&entry, ws_counted(ws_word(e)));
    oo_load_line(at);
    oo_fix_frame()[FF_POS] = pos;
    e = ws_ptr(entry.value);
    slot_release(&entry.value);
    roots_unlink(&entry);
    return oo_is_property(e[SYM_VALUE]) ? e : nullptr;
}

// Replaces line i of the FixFrame's lines by the char32 vector v (counted); the lines are
// copied first when someone else holds them too (the caller's argument, the SourceInfo).
static void props_replace_line(Word i, Word v) {
    LocalRoot line;
    roots_link(&line, v);
    Word *lines = ws_ptr(oo_fix_frame()[FF_LINES]);
    if (lines[1] > 1) {
        Word count = ws_array_count(lines);
        Word *copy = ws_alloc_array(ET_POINTER, 1, count);
        lines = ws_ptr(oo_fix_frame()[FF_LINES]);
        for (Word k = 0; k < count; k++) ws_array_data(copy)[k] = ws_counted(ws_array_data(lines)[k]);
        Word *ff = oo_fix_frame();
        slot_release(&ff[FF_LINES]);
        oo_fix_frame()[FF_LINES] = ws_word(copy);
        lines = copy;
    }
    slot_release(&ws_array_data(lines)[i]);
    ws_array_data(ws_ptr(oo_fix_frame()[FF_LINES]))[i] = line.value;
    roots_unlink(&line);
}

struct PropBlock {
    Word line;                      // the :Property line
    Word names[PROP_NAMES_MAX][2];  // position and length of each name on it
    int count;
    Word flags;                     // the access words' flags and the type bits
    Word access;                    // the access words' flags alone
};

// Stores the accessor fn (a function value) of kind k in every member of the block, with the
// argument check of keyed and numbered properties (AC605 at the accessor's head line).
static void props_store_accessor(const PropBlock &b, const PropAccessor &k, Word fn, Word head) {
    bool takes_right = pi_kind(fn) == BK_FNBODY && (ws_ptr(fn)[2] & FNT_RIGHT);
    bool needs_right = k.slot == 9 || ((b.flags & (PROP_KEYED | PROP_NUMBERED)) && (k.slot == PM_GET || k.slot == PM_SET));
    LocalRoot f;
    roots_link(&f, ws_counted(fn));
    if (needs_right && !takes_right) props_report_at(head, 605);
    for (int i = 0; i < b.count; i++) {
        Word *e = props_member(b.line, b.names[i][0], b.names[i][1]);
        if (!e) continue;
        Word *m = ws_ptr(e[SYM_VALUE]);
        slot_release(&m[k.slot]);
        ws_ptr(e[SYM_VALUE])[k.slot] = ws_counted(f.value);
    }
    slot_release(&f.value);
    roots_unlink(&f);
}

// One accessor function at the line index (a "∇" line); answers the kind's slot (0 for none).
static int props_accessor(int depth, const PropBlock &b) {
    Word head = oo_fix_frame()[FF_INDEX];
    oo_skip_blanks();
    oo_advance(1);  // the ∇
    Word p = oo_fix_frame()[FF_POS], len = props_name_length(p, false);
    Word q = p + len;
    while (props_char_at(q) == U' ' || props_char_at(q) == U'\t') q++;
    bool result = props_char_at(q) == U'←';
    if (result) {
        q++;
        while (props_char_at(q) == U' ' || props_char_at(q) == U'\t') q++;
        p = q;
        len = props_name_length(p, false);
    }
    Word n;
    const char32_t *t = oo_line_chars(oo_fix_frame(), &n);
    const PropAccessor *k = PropAccessors;
    while (k->word && !(k->result == result && oo_word_is(t + p, len, k->word))) k++;
    if (!len || !k->word) {
        oo_fix_frame()[FF_POS] = p;
        diag_error(544);
        oo_load_line(head);
        oo_script_del_function(depth, b.access);
        return 0;
    }
    // The line with the word replaced by the generated name.
    Word prefix = 0;
    while (k->prefix[prefix]) prefix++;
    Word name_len = b.names[0][1];
    Word total = n - len + prefix + name_len;
    LocalRoot line;
    roots_link(&line, ws_word(ws_alloc_array(ET_CHAR32, 1, total)));
    Word at = oo_fix_frame()[FF_INDEX];
    oo_load_line(b.line);
    const char32_t *name = oo_line_chars(oo_fix_frame(), &n) + b.names[0][0];
    char32_t *d = reinterpret_cast<char32_t *>(ws_array_data(ws_ptr(line.value)));
    for (Word i = 0; i < name_len; i++) d[p + prefix + i] = name[i] == U'.' ? U'_' : name[i];
    oo_load_line(at);
    t = oo_line_chars(oo_fix_frame(), &n);
    d = reinterpret_cast<char32_t *>(ws_array_data(ws_ptr(line.value)));
    for (Word i = 0; i < p; i++) d[i] = t[i];
    for (Word i = 0; i < prefix; i++) d[p + i] = k->prefix[i];
    for (Word i = p + len; i < n; i++) d[i - len + prefix + name_len] = t[i];
    Word fn_start = p, fn_len = prefix + name_len;
    props_replace_line(head, line.value);
    line.value = 0;
    roots_unlink(&line);
    oo_load_line(head);
    oo_script_del_function(depth, b.access | k->bit);
    // The function fixed under the generated name goes into the members.
    Word end = oo_fix_frame()[FF_INDEX];
    oo_load_line(head);
    t = oo_line_chars(oo_fix_frame(), &n);
    Word *e = sym_lookup(t + fn_start, (size_t)fn_len, ET_CHAR32, sym_probe, oo_fix_frame()[FF_LINE]);
    if (e && sym_class(e) == NC_FUNCTION) props_store_accessor(b, *k, e[SYM_VALUE], head);
    oo_load_line(end);
    return k->slot;
}

// Loads the next line that is not empty from i on; answers its index (the line count when
// none) with the cursor on its first character that is no blank.
static Word props_next_line(Word i) {
    Word count = oo_line_count();
    for (; i < count; i++) {
        oo_load_line(i);
        if (oo_text_left()) return i;
    }
    return count;
}

static bool props_line_starts(char32_t c) { return props_char_at(oo_fix_frame()[FF_POS]) == c; }

void oo_script_property(int depth) {
    PropBlock b{};
    b.line = oo_fix_frame()[FF_INDEX];
    Word type = props_type_words();
    // The names.
    for (;;) {
        oo_skip_blanks();
        Word p = oo_fix_frame()[FF_POS], len = props_name_length(p, true);
        if (!len) {
            diag_error(550);
            break;
        }
        Word n;
        if (oo_check_name_free(oo_line_chars(oo_fix_frame(), &n) + p, len, b.line)) {
            props_check_interface(p, len);
            props_make_member(p, len);
            if (b.count < PROP_NAMES_MAX) {
                b.names[b.count][0] = p;
                b.names[b.count][1] = len;
                b.count++;
            }
        }
        oo_advance(len);
        if (!oo_text_left()) break;
        char32_t c = props_char_at(oo_fix_frame()[FF_POS]);
        if (c == U',') {
            oo_advance(1);
            continue;
        }
        if (c == U':') {
            oo_advance(1);
            Word tl = oo_resolve_type(true);
            if (!tl) diag_error(508);
            else oo_advance(tl);
            if (oo_text_left()) diag_error(583);
        } else {
            diag_error(509);
        }
        break;
    }
    if (!(type & PROP_EXCLUSIVE)) type |= PROP_SIMPLE;
    // The block's statements.
    LocalRoot info;
    roots_link(&info);
    Word access = 0, count = oo_line_count(), i = b.line + 1;
    bool seen_access = false, seen_implements = false;
    for (;; i++) {
        i = props_next_line(i);
        if (i >= count || !props_line_starts(U':')) break;
        Word len;
        int code = oo_keyword_at(&len);
        if (code == PK_ENDPROPERTY) break;
        if (code == PK_ACCESS) {
            oo_advance(len);
            if (seen_access) diag_error(531);
            seen_access = true;
            access = oo_access_flags();
            if (oo_text_left()) diag_error(583);
        } else if (code == PK_IMPLEMENTS) {
            oo_advance(len);
            if (seen_implements) diag_error(532);
            seen_implements = true;
            oo_member_statement(MS_IMPLEMENTS, &info.value);
            if (oo_text_left()) diag_error(583);
        }
    }
    slot_release(&info.value);
    roots_unlink(&info);
    if (i >= count) {
        diag_error(546);
        oo_fix_frame()[FF_INDEX] = count - 1;
        return;
    }
    if (!seen_access) access = MF_PRIVATE | MF_INSTANCE;
    b.access = access;
    b.flags = access | type;
    for (int k = 0; k < b.count; k++) {
        Word *e = props_member(b.line, b.names[k][0], b.names[k][1]);
        if (!e) continue;
        ws_ptr(e[SYM_VALUE])[PM_FLAGS] = b.flags;
        if (access & MF_PUBLIC) e[2] |= SYMF_PUBLIC;
        else e[2] &= ~SYMF_PUBLIC;
    }
    if (!props_line_starts(U'∇')) {
        diag_error(545);
        Word len;
        if (oo_keyword_at(&len) != PK_ENDPROPERTY) oo_fix_frame()[FF_INDEX] = i - 1;
        return;
    }
    bool shape = false;
    for (int k = 0; k < 4 && i < count && props_line_starts(U'∇'); k++) {
        shape |= props_accessor(depth, b) == PM_SHAPE;
        i = props_next_line(oo_fix_frame()[FF_INDEX] + 1);
    }
    Word len;
    if (i < count && oo_keyword_at(&len) == PK_ENDPROPERTY) {
        oo_advance(len);
        if (oo_text_left()) diag_error(583);
        oo_fix_frame()[FF_INDEX] = i;
    } else {
        oo_load_line(i);
        diag_error(546);
        oo_fix_frame()[FF_INDEX] = i - 1;
    }
    Word at = oo_fix_frame()[FF_INDEX];
    if ((type & PROP_NUMBERED) && !shape) props_report_at(b.line, 596);
    if ((type & (PROP_SIMPLE | PROP_KEYED)) && shape) props_report_at(b.line, 595);
    if ((type & PROP_DEFAULT) && b.count > 1) props_report_at(b.line, 594);
    oo_fix_frame()[FF_INDEX] = at;
}
