// The code of a script: functions in del form (their extent, with the member statements in
// them read into a MemberInfo), dfn definitions, statements run in the space, and :Field
// statements. Functions go through the interpreter's fixer (aplfun_fix) one by one; a class's
// functions then get their member marks and the rules a class puts on constructors,
// destructors and operators are checked. Every problem is a diagnostic; the line index is put
// back after each function, so the body parse goes on after its last line.
//
// Routines: oo_type_name_length, oo_resolve_type (a :Field's type name). Also the class rules on
// constructors and destructors, trigger functions bound to the fields they name, and the source
// links of what is fixed.
#include "oo/script.h"

#include "core/defn.h"
#include "core/dfn/dfn.h"
#include "core/parseint.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/unicode.h"
#include "names/dot.h"
#include "names/functions/fnrepr.h"
#include "names/ns.h"
#include "names/external/using.h"
#include "names/symtab.h"
#include "names/trigger.h"
#include "oo/classes.h"
#include "structural/srclink.h"
#include "sysfns/sysvar.h"
#include "err.h"
#include "status.h"

static const char FNS_SOURCE[] = "oo_fix";
const int FNS_LINE_KIND = 130;  // NONCE ERROR: a fixed object of no known kind

// ---- Source links and fixed names ----

// Puts a 2-item vector (next, value) at the head of the chain in FixFrame word w.
static void fns_chain_push(int w, Word value) {
    LocalRoot v;
    roots_link(&v, ws_counted(value));
    Word *node = ws_alloc_array(ET_POINTER, 1, 2);
    Word *ff = oo_fix_frame();
    ws_array_data(node)[0] = ff[w];
    ws_array_data(node)[1] = v.value;
    ff[w] = ws_word(node);
    roots_unlink(&v);
}

void oo_note_fixed_name(Word symbol) { fns_chain_push(FF_NAMES, symbol); }

void oo_link_source(Word *holder, Word first, Word count) {
    src_link_set(holder, oo_fix_frame()[FF_INFO], (uint32_t)first, (uint32_t)count);
    Word h = *holder;
    Word *slot = src_slot(pi_kind(h) == BK_SYMBOL ? ws_ptr(h)[SYM_VALUE] : h);
    if (slot && *slot) fns_chain_push(FF_LINKS, *slot);
}

// ---- Names ----

void oo_symbol_name16(Word *symbol, char16_t *buffer, Word size) {
    LocalRoot nm;
    roots_link(&nm, ws_word(pk_symbol_name_vector(symbol)));
    chars_convert_type(&nm.value, ET_CHAR16, 0);
    Word k = ws_array_count(ws_ptr(nm.value));
    k = k < size - 1 ? k : size - 1;
    for (Word i = 0; i < k; i++) buffer[i] = reinterpret_cast<char16_t *>(ws_array_data(ws_ptr(nm.value)))[i];
    buffer[k] = 0;
    slot_release(&nm.value);
    roots_unlink(&nm);
}

bool oo_check_name_free(const char32_t *name, Word length, Word line) {
    Word *ff = oo_fix_frame();
    Word holder = ff[FF_LINE], n;
    // The name lies in the current line, which a report can move: it is found again by offset.
    Word offset = name - oo_line_chars(ff, &n);
    Word *e = sym_lookup(name, (size_t)length, ET_CHAR32, sym_probe, holder);
    // A name that leads to an included function is let go: the fixer would otherwise redefine
    // the namespace's function.
    if (sym_last_found && oo_let_go_include_link(sym_last_found)) return true;
    if (!e || sym_class(e) == NC_UNDEFINED) return true;
    char16_t text[256];
    Word k = 0;
    for (; k < length && k < 255; k++) text[k] = (char16_t)name[k];
    text[k] = 0;
    bool function = sym_class(e) == NC_FUNCTION || sym_class(e) == NC_OPERATOR;
    Word at = ff[FF_INDEX], pos = ff[FF_POS];
    if (ff[FF_FLAGS] & FIX_REQUIRED) {
        ff[FF_INDEX] = line;
        if (!(ff[FF_FLAGS] & FIX_QUIET)) diag_warning(616, text);
        ff = oo_fix_frame();
        ff[FF_INDEX] = at;
        return false;
    }
    if (function) {
        // A function the name holds but was not defined under it (one included from a
        // namespace) is let go first: the fixer would otherwise redefine it where it was defined.
        if (fn_name_entry(e[SYM_VALUE]) != e) {
            slot_release(&e[SYM_VALUE]);
            sym_set_class(e, NC_UNDEFINED);
        }
        return true;
    }
    if (sym_class(e) == NC_PROPERTY && (oo_accessor_flags(e) & MF_NESTED_CLASS)) {
        // A nested-definition member gives way.
    } else if (!(ff[FF_FLAGS] & FIX_SEVERAL)) {
        ff[FF_INDEX] = line;
        ff[FF_POS] = 0;
        diag_error(536, text);
        ff = oo_fix_frame();
        ff[FF_INDEX] = at;
        ff[FF_POS] = pos;
    }
    name = oo_line_chars(oo_fix_frame(), &n) + offset;
    e = sym_lookup(name, (size_t)length, ET_CHAR32, sym_probe, oo_fix_frame()[FF_LINE]);
    if (e) {
        slot_release(&e[SYM_VALUE]);
        sym_set_class(e, NC_UNDEFINED);
    }
    return true;
}

// The defined name of a del-form header line t (from its ∇): [result←] then one to three
// items (names, or a parenthesised operator form); *start and the answer give it.
Word oo_header_name(const char32_t *t, Word n, Word *start) {
    Word end = 0;
    while (end < n && t[end] != U';' && t[end] != U'⍝') end++;
    Word p = 0;
    for (Word i = 0; i < end; i++)
        if (t[i] == U'←') p = i + 1;
    struct Item {
        Word names[3][2];
        int count;
    } items[4] = {};
    int count = 0;
    while (p < end && count < 4) {
        char32_t c = t[p];
        if (c == U' ' || c == U'\t' || c == U'∇') {
            p++;
        } else if (c == U'(' || c == U'{' || c == U'[') {
            char32_t close = c == U'(' ? U')' : c == U'{' ? U'}' : U']';
            Item &it = items[count++];
            p++;
            while (p < end && t[p] != close) {
                Word q = p;
                while (q < end && oo_name_char(t[q])) q++;
                if (q > p && it.count < 3) {
                    it.names[it.count][0] = p;
                    it.names[it.count][1] = q - p;
                    it.count++;
                }
                p = q > p ? q : p + 1;
            }
            p++;
            if (close == U']') count--;  // an axis belongs to the item before it
        } else {
            Word q = p;
            while (q < end && oo_name_char(t[q])) q++;
            if (q == p) {
                p++;
                continue;
            }
            Item &it = items[count++];
            it.names[0][0] = p;
            it.names[0][1] = q - p;
            it.count = 1;
            p = q;
        }
    }
    if (count == 0) return 0;
    const Item &fn = items[count <= 2 ? 0 : 1];
    int which = fn.count >= 2 ? 1 : 0;
    *start = fn.names[which][0];
    return fn.names[which][1];
}

// ---- Fixing a function ----

// The lines first..last of the script as a nested vector of char32 lines, normalised: [n]
// prefixes and, in a del-form header, the leading ∇ become blanks.
static Word *fns_lines(Word first, Word last, bool del) {
    LocalRoot out;
    roots_link(&out, ws_word(ws_alloc_array(ET_POINTER, 1, last - first + 1)));
    for (Word i = first; i <= last; i++) {
        oo_load_line(i);
        Word n;
        oo_line_chars(oo_fix_frame(), &n);
        Word *copy = ws_alloc_array(ET_CHAR32, 1, n);
        const char32_t *t = oo_line_chars(oo_fix_frame(), &n);
        char32_t *d = reinterpret_cast<char32_t *>(ws_array_data(copy));
        for (Word k = 0; k < n; k++) d[k] = t[k];
        Word k = 0;
        while (k < n && (d[k] == U' ' || d[k] == U'\t')) k++;
        if (k < n && d[k] == U'[') {
            Word close = k;
            while (close < n && d[close] != U']') close++;
            if (close < n)
                for (Word j = k; j <= close; j++) d[j] = U' ';
        }
        if (del && i == first) {
            for (Word j = 0; j < k; j++) d[j] = U' ';
            if (k < n && d[k] == U'∇') d[k] = U' ';
        }
        ws_array_data(ws_ptr(out.value))[i - first] = ws_word(copy);
    }
    roots_unlink(&out);
    return ws_ptr(out.value);
}

// Reports code at line first of the function (then the line index goes back to at).
static void fns_report_at(Word first, int code) {
    oo_load_line(first);
    oo_skip_blanks();
    diag_error(code);
}

// Member marks of a function fixed in a class or interface: its MemberInfo (defaults Private
// and Instance; Public in an interface), the declared and public marks of its symbol (held in
// *symbol, a root: a new MemberInfo can move it).
static Word fns_bind_member(const Word *symbol, Word *info) {
    Word *space = ns_current();
    bool iface = space[NS_FLAGS] & NSF_INTERFACE;
    if (!pi_is_block(*info)) {
        *info = ws_word(member_attr_new());
        ws_ptr(*info)[MI_FLAGS] = iface ? (MF_PUBLIC | MF_INSTANCE) : (MF_PRIVATE | MF_INSTANCE);
    }
    Word flags = ws_ptr(*info)[MI_FLAGS];
    // A member of an interface, or a function implementing one, is public, instance and
    // overridable.
    if (iface || (flags & MF_METHOD)) {
        flags = (flags & ~(MF_SHARED | MF_PRIVATE)) | MF_PUBLIC | MF_INSTANCE | MF_OVERRIDABLE;
        ws_ptr(*info)[MI_FLAGS] = flags;
    }
    Word *e = ws_ptr(*symbol);
    fnattr_set(e, info);
    e[2] |= SYMF_DECLARED;
    if (flags & MF_PUBLIC) e[2] |= SYMF_PUBLIC;
    else e[2] &= ~SYMF_PUBLIC;
    return flags;
}

static bool fns_is_field(Word v) {
    return ws_is_block(v) && ws_kind(ws_ptr(v)) == BK_INDIRECT && ((ws_ptr(v)[2] >> 4) & 0xFFF) == FIELD_SUBTYPE;
}

// A trigger function (:Implements Trigger with names) of the class: each name it serves
// becomes a field with the function as its trigger (a field already there gains the Trigger
// bit; another name becomes a field with the function's flags). A function that takes a left
// argument is refused on the status window.
static void fns_bind_trigger(Word symbol, Word flags) {
    if (ws_ptr(ws_ptr(symbol)[SYM_VALUE])[2] & FNT_LEFT) return status_output(u"A trigger function can only take a single argument", DIAG_ERROR);
    Word *mi = fnattr_get(ws_ptr(symbol));
    // No names served (":Implements Trigger *"): the trigger of the class as a whole, watching
    // its table.
    if (!mi || !pi_is_block(mi[MI_SERVED])) {
        trig_set_table_trigger(ws_ptr(symbol)[SYM_VALUE]);
        ws_ptr(root_slot(RT_SYMTAB))[2] |= SYMF_ROOT_COPY;
        return;
    }
    // The function is held for the fields: the symbol's word goes stale as they are made.
    LocalRoot served, entry, fn;
    roots_link(&served, ws_counted(mi[MI_SERVED]));
    roots_link(&entry);
    roots_link(&fn, ws_counted(ws_ptr(symbol)[SYM_VALUE]));
    Word n = ws_array_count(ws_ptr(served.value));
    for (Word p = 0; p < n;) {
        const char32_t *t = reinterpret_cast<const char32_t *>(ws_array_data(ws_ptr(served.value)));
        Word q = p;
        while (q < n && oo_name_char(t[q])) q++;
        if (q == p) {
            p++;
            continue;
        }
        Word *e = sym_lookup(t + p, (size_t)(q - p), ET_CHAR32, sym_insert, served.value);
        p = q;
        entry.value = ws_counted(ws_word(e));
        if (!fns_is_field(e[SYM_VALUE])) {
            Word *f = oo_field_new(flags & ~(Word)MF_TRIGGER);
            e = ws_ptr(entry.value);
            f[FM_SYMBOL] = ws_counted(entry.value);
            slot_release(&e[SYM_VALUE]);
            e = ws_ptr(entry.value);
            e[SYM_VALUE] = ws_word(f);
            sym_set_class(e, NC_PROPERTY);
            e[2] |= SYMF_DECLARED | (flags & MF_PUBLIC ? SYMF_PUBLIC : 0);
        }
        Word *f = ws_ptr(ws_ptr(entry.value)[SYM_VALUE]);
        f[FM_FLAGS] |= MF_TRIGGER;
        slot_release(&f[FM_TRIGGER]);
        ws_ptr(ws_ptr(entry.value)[SYM_VALUE])[FM_TRIGGER] = ws_counted(fn.value);
        slot_release(&entry.value);
    }
    slot_release(&fn.value);
    roots_unlink(&fn);
    roots_unlink(&entry);
    slot_release(&served.value);
    roots_unlink(&served);
}

// Loads line i past its leading blanks: its characters, their count in *n and the position in *p.
static const char32_t *fns_line_from_blanks(Word i, Word *n, Word *p) {
    oo_load_line(i);
    oo_skip_blanks();
    Word *ff = oo_fix_frame();
    *p = ff[FF_POS];
    return oo_line_chars(ff, n);
}

static void fns_bind_fixed(Word symbol, Word *info, Word first);

// Fixes lines first..last as one function (dfn: a name←{…} definition) with the MemberInfo in
// *info; the line index is restored afterwards.
static void fns_fix_function(int depth, Word first, Word last, Word *info, bool dfn) {
    Word back = oo_fix_frame()[FF_INDEX];
    // Statement words that are no keyword.
    for (Word i = first; i <= last; i++) {
        Word n, p;
        const char32_t *t = fns_line_from_blanks(i, &n, &p);
        if (p < n && t[p] == U'[') {
            while (p < n && t[p] != U']') p++;
            oo_fix_frame()[FF_POS] = p < n ? p + 1 : n;
            oo_skip_blanks();
        }
        Word len;
        if (oo_keyword_at(&len) == -2) diag_error(534);
    }
    // The name, checked before the fixer binds it.
    oo_load_line(first);
    {
        Word n, s = 0;
        const char32_t *t = oo_line_chars(oo_fix_frame(), &n);
        Word len = 0;
        if (dfn) {
            while (s < n && (t[s] == U' ' || t[s] == U'\t')) s++;
            while (s + len < n && oo_name_char(t[s + len])) len++;
        } else {
            len = oo_header_name(t, n, &s);
        }
        if (len && !oo_check_name_free(oo_line_chars(oo_fix_frame(), &n) + s, len, first)) {
            oo_load_line(back);
            return;
        }
    }
    bool del = !dfn;
    pi_reg_set(REG_RARG, ws_word(fns_lines(first, last, del)));
    static const uint8_t FixOptions[8] = {0, 0, 0, 0, 0, 1, 0, 0};
    oo_fix_in_own_level();
    uint32_t en = err_guarded([] { aplfun_fix(nullptr, FixOptions); });
    LocalRoot sym;
    roots_link(&sym);
    if (!en && pi_kind(Rslt()) == BK_SIMPLE && ws_elem_type(ws_ptr(Rslt())) >= ET_CHAR8 &&
        pi_kind(Rarg()) == BK_SYMBOL)
        sym.value = reg_take(REG_RARG);
    slot_release(&Rarg());
    slot_release(&Rslt());
    if (!sym.value) {
        fns_report_at(first, 537);
        roots_unlink(&sym);
        oo_load_line(back);
        return;
    }
    Word *ff = oo_fix_frame();
    if (depth == 0 && (ff[FF_FLAGS] & FIX_SEVERAL)) oo_note_fixed_name(sym.value);
    oo_link_source(&sym.value, first, last - first + 1);
    Word v = ws_ptr(sym.value)[SYM_VALUE];
    if (pi_kind(v) == BK_FNBODY) {
        fns_bind_fixed(sym.value, info, first);
    } else if (pi_kind(v) == BK_RECORD || pi_kind(v) == BK_FNNODE) {
        if (del) fns_report_at(first, 602);
        Word *e = ws_ptr(sym.value);
        e[2] &= ~SYMF_PUBLIC;
        if (ns_current()[NS_FLAGS] & NSF_CLASS_OR_INTERFACE) e[2] |= SYMF_DECLARED;
    } else {
        slot_release(&sym.value);
        roots_unlink(&sym);
        err_raise(EN_NONCE, 0, 0, FNS_SOURCE, FNS_LINE_KIND);
    }
    slot_release(&sym.value);
    roots_unlink(&sym);
    oo_load_line(back);
}

// Applies the MemberInfo in *info to the defined function just fixed under symbol (its first
// line at index first, for the reports): in a class or interface its member marks, the rules
// on constructors, destructors and operators, its trigger targets and, for a constructor, the
// class's constructor list.
static void fns_bind_fixed(Word symbol, Word *info, Word first) {
    LocalRoot sym;
    roots_link(&sym, ws_counted(symbol));
    Word v = ws_ptr(sym.value)[SYM_VALUE];
    bool in_class = ns_current()[NS_FLAGS] & NSF_CLASS_OR_INTERFACE;
    {
        Word header = ws_ptr(v)[2];
        Word flags = in_class ? fns_bind_member(&sym.value, info) : pi_is_block(*info) ? ws_ptr(*info)[MI_FLAGS] : 0;
        if (!in_class && pi_is_block(*info)) fnattr_set(ws_ptr(sym.value), info);
        const struct {
            bool when;
            int code;
        } rules[] = {
            {(flags & MF_PUBLIC) && (header & FNT_OPERATOR), 570},
            {(flags & MF_CONSTRUCTOR) && (header & FNT_RESULT), 563},
            {(flags & MF_CONSTRUCTOR) && (header & FNT_LEFT), 564},
            {(flags & MF_CONSTRUCTOR) && (flags & MF_SHARED), 568},
            {(flags & MF_CONSTRUCTOR) && !(flags & MF_PUBLIC), 567},
            {(flags & MF_DESTRUCTOR) && (header & FNT_RESULT), 563},
            {(flags & MF_DESTRUCTOR) && (header & FNT_LEFT), 564},
            {(flags & MF_DESTRUCTOR) && (header & FNT_RIGHT), 565},
            {(flags & MF_DESTRUCTOR) && (flags & MF_SHARED), 569},
            {(flags & MF_DESTRUCTOR) && (flags & MF_PUBLIC), 566},
            {(flags & MF_METHOD) && !(flags & MF_PUBLIC), 597},
        };
        for (const auto &r : rules)
            if (in_class && r.when) fns_report_at(first, r.code);
        if (in_class && (flags & MF_TRIGGER)) fns_bind_trigger(sym.value, flags);
        // A constructor fixed again or anew: the list is built afresh when next asked.
        if (in_class && (flags & MF_CONSTRUCTOR)) oo_info_set(ws_word(ns_current()), CI_CONSTRUCTORS, 0);
    }
    slot_release(&sym.value);
    roots_unlink(&sym);
}

void oo_fix_in_own_level() {
    Word *cur = ns_current();
    if (!(cur[NS_FLAGS] & NSF_CLASS_OR_INTERFACE) || ws_is_block(root_slot(RT_THIS_LEVEL))) return;
    if (oo_level_in(ws_word(cur), ws_word(cur))) oo_set_this(ws_word(cur));
}

void oo_bind_fixed_function(Word symbol) {
    if (!(ns_current()[NS_FLAGS] & NSF_CLASS_OR_INTERFACE) || pi_kind(ws_ptr(symbol)[SYM_VALUE]) != BK_FNBODY)
        return;
    LocalRoot sym, info, rarg, rslt;
    roots_link(&sym, ws_counted(symbol));
    roots_link(&info);
    // The caller's registers come back unchanged.
    roots_link(&rarg, reg_take(REG_RARG));
    roots_link(&rslt, reg_take(REG_RSLT));
    pi_reg_set(REG_RARG, ws_counted(ws_ptr(sym.value)[SYM_VALUE]));
    fn_source_lines();
    // The member statements are read from the function's lines under a quiet fix frame of its
    // own, as a script's are.
    Word *ff = oo_fix_frame_push();
    ff[FF_FLAGS] = FIX_QUIET;
    ff[FF_LINES] = reg_take(REG_RSLT);
    Word count = oo_line_count();
    for (Word i = 1; i < count; i++) {
        Word n, p;
        const char32_t *t = fns_line_from_blanks(i, &n, &p);
        if (p >= n || t[p] != U':') continue;
        Word len;
        int code = oo_keyword_at(&len);
        if (code == MS_ACCESS || code == MS_IMPLEMENTS || code == MS_SIGNATURE || code == MS_ATTRIBUTE) {
            oo_advance(len);
            oo_member_statement(code, &info.value);
        }
    }
    oo_release_line();
    fns_bind_fixed(sym.value, &info.value, 0);
    frame_pop();
    slot_release(&Rarg());
    pi_reg_set(REG_RARG, rarg.value);
    pi_reg_set(REG_RSLT, rslt.value);
    roots_unlink(&rslt);
    roots_unlink(&rarg);
    slot_release(&info.value);
    slot_release(&sym.value);
    roots_unlink(&info);
    roots_unlink(&sym);
}

void oo_fix_into_class(Word symbol) {
    // Held: binding the member statements can move the symbol.
    LocalRoot sym;
    roots_link(&sym, ws_counted(symbol));
    oo_bind_fixed_function(sym.value);
    // The levels of instances made before hold the names the class had then: a new function
    // reaches them (and those of derived classes) now; a replaced one was redirected by its fix.
    Word *cur = ns_current();
    if ((cur[NS_FLAGS] & NSF_CLASS) && pi_kind(ws_ptr(sym.value)[SYM_VALUE]) == BK_FNBODY)
        oo_rebind_in_instances(cur[NS_OWN_REF], sym.value, 0);
    slot_release(&sym.value);
    roots_unlink(&sym);
}

// ---- Extents ----

Word oo_walk_braces(Word p, int *depth, bool stop) {
    Word n;
    const char32_t *t = oo_line_chars(oo_fix_frame(), &n);
    for (; p < n; p++) {
        char32_t c = t[p];
        if (c == U'\'') {
            p++;
            while (p < n && t[p] != U'\'') p++;
        } else if (c == U'{') {
            ++*depth;
        } else if (c == U'}') {
            if (--*depth == 0 && stop) return p;
        } else if (c == U'⍝') {
            break;
        }
    }
    return -1;
}

void oo_script_del_function(int depth, Word flags) {
    Word head = oo_fix_frame()[FF_INDEX], count = oo_line_count();
    LocalRoot info;
    roots_link(&info);
    if (flags) {
        info.value = ws_word(member_attr_new());
        ws_ptr(info.value)[MI_FLAGS] = flags;
    }
    oo_release_line();
    int braces = 0;
    bool iface = ns_current()[NS_FLAGS] & NSF_INTERFACE;
    for (Word i = head + 1; i < count; i++) {
        Word n, p;
        const char32_t *t = fns_line_from_blanks(i, &n, &p);
        if (p < n && t[p] == U'∇' && braces <= 0) {
            oo_advance(1);
            if (oo_text_left()) diag_error(583);
            fns_fix_function(depth, head, i - 1, &info.value, false);
            slot_release(&info.value);
            roots_unlink(&info);
            return;
        }
        if (p < n && t[p] == U':') {
            Word len;
            int code = oo_keyword_at(&len);
            if (code == MS_ACCESS || code == MS_IMPLEMENTS || code == MS_SIGNATURE || code == MS_ATTRIBUTE ||
                code == MS_PRAGMA) {
                oo_advance(len);
                oo_member_statement(code, &info.value);
            } else if (code == -2) {
                diag_error(534);
            }
        } else if (p < n && iface) {
            diag_error(538);
        }
        oo_walk_braces(0, &braces, false);
    }
    oo_fix_frame()[FF_INDEX] = count;
    oo_release_line();
    diag_error(539);
    slot_release(&info.value);
    roots_unlink(&info);
}

Word oo_dfn_extent() {
    Word head = oo_fix_frame()[FF_INDEX], count = oo_line_count();
    Word *ff = oo_fix_frame();
    Word n;
    const char32_t *t = oo_line_chars(ff, &n);
    Word p = ff[FF_POS], start = p;
    while (p < n && oo_name_char(t[p])) p++;
    if (p == start) return -1;
    while (p < n && (t[p] == U' ' || t[p] == U'\t')) p++;
    if (p >= n || t[p] != U'←') return -1;
    p++;
    while (p < n && (t[p] == U' ' || t[p] == U'\t')) p++;
    if (p >= n || t[p] != U'{') return -1;
    p++;
    int braces = 1;
    for (Word i = head; i < count; i++) {
        if (i != head) {
            oo_load_line(i);
            p = 0;
        }
        Word close = oo_walk_braces(p, &braces, true);
        if (close >= 0) {
            // Only name←{…} ending its line defines a dfn (a comment may follow); with more
            // after the brace the line is a statement (b←{⍵+1}¨1 2).
            const char32_t *c = oo_line_chars(oo_fix_frame(), &n);
            Word q = close + 1;
            while (q < n && (c[q] == U' ' || c[q] == U'\t')) q++;
            if (q < n && c[q] != U'⍝') {
                oo_load_line(head);
                oo_fix_frame()[FF_POS] = start;
                return -1;
            }
            oo_fix_frame()[FF_INDEX] = i;
            return i;
        }
    }
    // The lines ended first.
    oo_load_line(head);
    oo_fix_frame()[FF_POS] = start;
    return -2;
}

bool oo_script_dfn(int depth) {
    Word head = oo_fix_frame()[FF_INDEX];
    Word last = oo_dfn_extent();
    // A definition that never closes is a statement.
    if (last < 0) return false;
    LocalRoot none;
    roots_link(&none);
    fns_fix_function(depth, head, last, &none.value, true);
    slot_release(&none.value);
    roots_unlink(&none);
    return true;
}

// ---- Statements and fields ----

void oo_run_statement(int depth) {
    Word *ff = oo_fix_frame();
    if (ns_current()[NS_FLAGS] & NSF_INTERFACE) return diag_error(535);
    if (depth == 0 && (ff[FF_FLAGS] & FIX_SEVERAL)) return diag_error(618);
    LocalRoot text;
    roots_link(&text, ws_counted(ff[FF_LINE]));
    uint32_t en = oo_run_script_text(&text.value, true);
    roots_unlink(&text);
    if (en) diag_error(505, oo_error_name(en));
}

// ---- Type names ----

// Whether the n characters at t are a path of names joined by "." (no empty component).
static bool fns_dotted_name(const char32_t *t, Word n) {
    Word run = 0;
    for (Word i = 0; i < n; i++) {
        if (t[i] == U'.') {
            if (!run) return false;
            run = 0;
        } else if (oo_name_char(t[i])) {
            run++;
        } else {
            return false;
        }
    }
    return run > 0;
}

Word oo_type_name_length(bool arrays) {
    Word *ff = oo_fix_frame();
    Word n;
    const char32_t *t = oo_line_chars(ff, &n);
    Word p = ff[FF_POS], k = p;
    // A path may start with #, ## or ⎕SE followed by ".".
    if (k < n && t[k] == U'#') {
        k++;
        if (k < n && t[k] == U'#') k++;
        if (k >= n || t[k] != U'.') return 0;
        k++;
    } else if (k + 3 < n && t[k] == U'⎕' && (t[k + 1] == U'S' || t[k + 1] == U's') &&
               (t[k + 2] == U'E' || t[k + 2] == U'e')) {
        k += 3;
        if (t[k] != U'.') return 0;
        k++;
    }
    Word names = k;
    while (k < n && (oo_name_char(t[k]) || t[k] == U'.')) k++;
    if (k == names || !fns_dotted_name(t + names, k - names)) return 0;
    if (k < n && t[k] == U'&') k++;
    if (!arrays) return k - p;
    while (k < n && t[k] == U'[') {
        Word q = k + 1;
        while (q < n && t[q] == U',') q++;
        if (q >= n || t[q] != U']') {
            diag_error(589);
            return k - p;
        }
        k = q + 1;
    }
    if (k < n && t[k] == U'&') k++;
    return k - p;
}

Word oo_resolve_type(bool arrays) {
    Word length = oo_type_name_length(arrays);
    if (!length) return 0;
    Word n;
    Word *ff = oo_fix_frame();
    const char32_t *t = oo_line_chars(ff, &n) + ff[FF_POS];
    Word k = 0;  // the name without its "&" and array specifications
    while (k < length && t[k] != U'&' && t[k] != U'[') k++;
    Word *e = sym_resolve_path(t, k, ET_CHAR32, nullptr);
    Word *ns = oo_entry_space(e);
    if (ns && (ns[NS_FLAGS] & NSF_CLASS)) {
        if (ns[NS_FLAGS] & NSF_PRIVATE_DEF) diag_error(591);
        return length;
    }
    // No bridge is loaded, so a type that is no class is found through no ⎕USING list.
    int shortest;
    using_name_lengths(*sysvar_cell(SVN_USING), &shortest);
    if (shortest >= 0) diag_error(525);
    return length;
}

// ---- Fields ----

// The field's type text (trimmed), when one was written, is kept in the field record.
void oo_script_field() {
    Word flags = oo_access_flags();
    Word *ff = oo_fix_frame();
    Word n;
    const char32_t *t = oo_line_chars(ff, &n);
    Word first = ff[FF_POS];
    Word type_length = oo_type_name_length(true);
    LocalRoot type;
    roots_link(&type);
    ff = oo_fix_frame();
    t = oo_line_chars(ff, &n);
    Word q = first + type_length;
    while (q < n && (t[q] == U' ' || t[q] == U'\t')) q++;
    Word second = 0;
    if (q < n && !(t[q] >= U'0' && t[q] <= U'9'))
        while (q + second < n && oo_name_char(t[q + second])) second++;
    if (type_length && second) {
        oo_resolve_type(true);
        ff = oo_fix_frame();
        type.value = ws_word(oo_line_text(first, type_length));
        ff = oo_fix_frame();
        ff[FF_POS] = q;
    }
    ff = oo_fix_frame();
    t = oo_line_chars(ff, &n);
    Word p = ff[FF_POS], len = 0;
    while (p + len < n && oo_name_char(t[p + len])) len++;
    if (!len) {
        roots_unlink(&type);
        slot_release(&type.value);
        return diag_error(541);
    }
    Word line = ff[FF_INDEX];
    oo_advance(len);
    LocalRoot value;
    roots_link(&value);
    if (oo_text_left()) {
        ff = oo_fix_frame();
        t = oo_line_chars(ff, &n);
        if (t[ff[FF_POS]] != U'←') {
            diag_error(542);
            roots_unlink(&value);
            slot_release(&type.value);
            roots_unlink(&type);
            return;
        }
        oo_advance(1);
        if (!oo_text_left()) {
            diag_error(586);
        } else {
            ff = oo_fix_frame();
            oo_line_chars(ff, &n);
            value.value = ws_word(oo_line_text(ff[FF_POS], n - ff[FF_POS]));
            uint32_t en = oo_run_script_text(&value.value, false);
            if (en) diag_warning(540);
        }
    }
    t = oo_line_chars(oo_fix_frame(), &n);
    // A field a trigger function made first is declared here: the record and its trigger stay.
    Word *had = sym_lookup(t + p, (size_t)len, ET_CHAR32, sym_probe, oo_fix_frame()[FF_LINE]);
    bool triggered = had && sym_class(had) == NC_PROPERTY && fns_is_field(had[SYM_VALUE]) &&
                     pi_is_block(ws_ptr(had[SYM_VALUE])[FM_TRIGGER]);
    t = oo_line_chars(oo_fix_frame(), &n);
    if (triggered || oo_check_name_free(t + p, len, line)) {
        t = oo_line_chars(oo_fix_frame(), &n);
        Word *e = sym_lookup(t + p, (size_t)len, ET_CHAR32, sym_insert, oo_fix_frame()[FF_LINE]);
        LocalRoot entry;
        roots_link(&entry, ws_counted(ws_word(e)));
        Word *f = oo_field_new(flags);
        if (triggered) {
            Word *old = ws_ptr(ws_ptr(entry.value)[SYM_VALUE]);
            f[FM_TRIGGER] = ws_counted(old[FM_TRIGGER]);
            f[FM_FLAGS] |= MF_TRIGGER;
        }
        if (value.value) {
            f[FM_VALUE] = ws_counted(value.value);
            f[FM_INITIAL] = ws_counted(value.value);
        }
        f[FM_SYMBOL] = ws_counted(entry.value);
        f[FM_TYPE] = type.value;
        type.value = 0;
        e = ws_ptr(entry.value);
        slot_release(&e[SYM_VALUE]);
        e[SYM_VALUE] = ws_word(f);
        sym_set_class(e, NC_PROPERTY);
        e[2] |= SYMF_DECLARED | (flags & MF_PUBLIC ? SYMF_PUBLIC : 0);
        slot_release(&entry.value);
        roots_unlink(&entry);
    }
    slot_release(&value.value);
    roots_unlink(&value);
    slot_release(&type.value);
    roots_unlink(&type);
}
