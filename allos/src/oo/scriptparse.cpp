// The statement parser of scripts: the prescan of quotes and dels, the definition pass that
// makes every definition's space before any statement is read, the head of a definition
// (with :Using, :Access, :Pragma and a class's base list), and the body, whose statements are
// dispatched by keyword. One cursor, in the FixFrame; every problem is a diagnostic and the
// parse goes on with the next line.
//
// Space frames that make a definition current are kept directly below the FixFrame, so that
// the FixFrame stays the newest frame for every report.
//
// :Require fixes the file it names into the current space (a relative name is taken from the
// folder of the requiring script's file). Line pragmas become records on the FixFrame's list
// (pragmas.cpp).
//
// Routines: oo_prescan; oo_definition_pass with oo_create_definition_space (nested-definition
// members included); oo_parse_head (:Using, :Access, :Pragma and the base list) and oo_parse_body
// (bodies dispatched by keyword); oo_entry_space (the space a resolved name holds);
// oo_resolve_in_parent, oo_qualified_name_length.
#include "oo/script.h"

#include <algorithm>
#include <string>

#include "char_macros.h"
#include "core/tokens/keywords.h"
#include "core/parseint.h"
#include "dotnet/complus.h"
#include "dotnet/using.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/unicode.h"
#include "names/dot.h"
#include "names/ns.h"
#include "names/symtab.h"
#include "oo/classes.h"
#include "structural/srclink.h"
#include "err.h"
#include "gui/guiobj.h"

// The keyword codes the parser dispatches on (core/keywords.cpp); :Event has no row there.
enum ScriptKeyword {
    SK_END = 19, SK_ACCESS = 43, SK_IMPLEMENTS = 44, SK_REQUIRE = 45, SK_PRAGMA = 47,
    SK_SIGNATURE = 48, SK_ATTRIBUTE = 49, SK_CLASS = 50, SK_ENDCLASS = 51, SK_INTERFACE = 52,
    SK_ENDINTERFACE = 53, SK_NAMESPACE = 54, SK_ENDNAMESPACE = 55, SK_PROPERTY = 56,
    SK_ENDPROPERTY = 57, SK_FIELD = 60, SK_INCLUDE = 62, SK_USING = 63, SK_SECTION = 64,
    SK_ENDSECTION = 65, SK_EVENT = 200,
};
const int OO_NO_KEYWORD = -1, OO_UNKNOWN_KEYWORD = -2;

Word oo_line_count() {
    Word *ff = oo_fix_frame();
    return ff && ff[FF_LINES] ? ws_array_count(ws_ptr(ff[FF_LINES])) : 0;
}

static void parse_set_pos(Word p) { oo_fix_frame()[FF_POS] = p; }

static void parse_to_end() {
    Word n;
    oo_line_chars(oo_fix_frame(), &n);
    parse_set_pos(n);
}

// Whether anything but blanks and a comment is left on the line.
bool oo_text_left() {
    oo_skip_blanks();
    Word n;
    Word *ff = oo_fix_frame();
    oo_line_chars(ff, &n);
    return ff[FF_POS] < n;
}

int oo_keyword_at(Word *length) {
    Word *ff = oo_fix_frame();
    Word n;
    const char32_t *t = oo_line_chars(ff, &n);
    Word p = ff[FF_POS];
    *length = 0;
    if (p >= n || t[p] != U':') return OO_NO_KEYWORD;
    Word q = p + 1;
    while (q < n && t[q] != U' ' && t[q] != U'\t' && t[q] != U'\'' && t[q] != U'⍝') q++;
    *length = q - p;
    Word w = q - p - 1;
    if (w == 0 || w > 30) return OO_UNKNOWN_KEYWORD;
    char16_t key[32];
    for (Word i = 0; i < w; i++) {
        char32_t c = t[p + 1 + i];
        if (c > 0xFFFF) return OO_UNKNOWN_KEYWORD;
        key[i] = (char16_t)(c >= U'a' && c <= U'z' ? c - 32 : c);
    }
    key[w] = 0;
    if (oo_word_is(t + p + 1, w, u"EVENT")) return SK_EVENT;
    KwLookup rec{};
    rec.name = key;
    if (!kw_lookup(&rec)) return OO_UNKNOWN_KEYWORD;
    return rec.code;
}

// Moves the cursor over k characters and the blanks after them.
void oo_advance(Word k) {
    Word *ff = oo_fix_frame();
    Word n;
    oo_line_chars(ff, &n);
    ff[FF_POS] = ff[FF_POS] + k < n ? ff[FF_POS] + k : n;
    oo_skip_blanks();
}

// ---- Space frames below the FixFrame ----

// The FixFrame is lifted off the list, f runs, and the FixFrame goes back on top.
template <class F> static void parse_under_fix_frame(F f) {
    LocalRoot ff;
    roots_link(&ff, reg_ctx.frame_list);  // the list's reference moves here
    reg_ctx.frame_list = ws_ptr(ff.value)[3];
    ws_ptr(ff.value)[3] = 0;
    f();
    ws_ptr(ff.value)[3] = reg_ctx.frame_list;
    reg_ctx.frame_list = ff.value;
    roots_unlink(&ff);
}

void oo_push_space() { parse_under_fix_frame([] { ns_push_frame(); }); }
void oo_pop_space() { parse_under_fix_frame([] { ns_pop_frame(); }); }

// ---- Prescan ----

bool oo_prescan() {
    Word count = oo_line_count(), errors = oo_fix_frame()[FF_ERRORS];
    int depth = 0;
    bool in_fn = false;
    Word del_line = 0;
    for (Word i = 0; i < count; i++) {
        oo_load_line(i);
        oo_skip_blanks();
        Word *ff = oo_fix_frame();
        Word n;
        const char32_t *t = oo_line_chars(ff, &n);
        bool marked = false;  // a :Base or :Field line
        for (Word p = ff[FF_POS]; p < n;) {
            char32_t c = t[p];
            if (c == U'\'') {
                Word q = p + 1;
                while (q < n && t[q] != U'\'') q++;
                if (q >= n) {
                    parse_set_pos(p);
                    diag_error(607);
                    break;
                }
                p = q + 1;
            } else if (c == U':' && depth == 0) {
                Word q = p + 1;
                while (q < n && oo_name_char(t[q])) q++;
                marked |= oo_word_is(t + p + 1, q - p - 1, u"BASE") || oo_word_is(t + p + 1, q - p - 1, u"FIELD");
                p = q;
            } else if (c == U'{') {
                depth++;
                p++;
            } else if (c == U'}') {
                if (depth > 0) depth--;
                p++;
            } else if (c == U'∇' && depth == 0) {
                Word at = p;
                p++;
                while (p < n && (t[p] == U' ' || t[p] == U'\t')) p++;
                bool text = p < n && t[p] != U'⍝';
                if ((text && in_fn) || (!text && !in_fn)) {
                    parse_set_pos(at);
                    diag_error(581);
                    ff = oo_fix_frame();
                    t = oo_line_chars(ff, &n);
                }
                in_fn = text;
                del_line = i;
            } else if (c == U'⋄' && marked) {
                parse_set_pos(p);
                diag_error(600);
                ff = oo_fix_frame();
                t = oo_line_chars(ff, &n);
                p++;
            } else if (c == U'⍝') {
                break;
            } else {
                p++;
            }
        }
    }
    if (in_fn) {
        oo_load_line(del_line);
        oo_skip_blanks();
        diag_error(539);
    }
    oo_load_line(0);
    return oo_fix_frame()[FF_ERRORS] != errors;
}

// ---- Definition records and spaces ----

// The DefinitionRecord whose head is at line (null when none).
Word *oo_definition_at(Word line) {
    for (Word d = oo_fix_frame()[FF_DEFS]; d; d = ws_ptr(d)[DR_NEXT])
        if (ws_ptr(d)[DR_HEAD] == line) return ws_ptr(d);
    return nullptr;
}

// The DefinitionRecord of a space (its NsRecord), or null.
static Word *parse_definition_of(Word *space) {
    for (Word d = oo_fix_frame()[FF_DEFS]; d; d = ws_ptr(d)[DR_NEXT])
        if (ns_space_of(ws_ptr(d)[DR_SPACE]) == space) return ws_ptr(d);
    return nullptr;
}

// The entry of a name (char32 text of the current line) in the current table, made when
// absent.
static Word *parse_name_entry(Word position, Word length) {
    Word holder = oo_fix_frame()[FF_LINE];
    const char32_t *t = reinterpret_cast<const char32_t *>(ws_array_data(ws_ptr(holder)));
    return sym_lookup(t + position, (size_t)length, ET_CHAR32, sym_insert, holder);
}

// The length of the plain name at the cursor.
static Word parse_name_length() {
    Word *ff = oo_fix_frame();
    Word n;
    const char32_t *t = oo_line_chars(ff, &n);
    Word p = ff[FF_POS], q = p;
    if (q < n && (t[q] >= U'0' && t[q] <= U'9')) return 0;
    while (q < n && oo_name_char(t[q])) q++;
    return q - p;
}

Word *oo_create_definition_space(int depth, Word keyword_length, Word kind) {
    LocalRoot rec, sym;
    roots_link(&rec, ws_word(frame_new(DEFINITION_SUBTYPE, 3, 2)));
    roots_link(&sym);
    Word *ff = oo_fix_frame();
    ws_ptr(rec.value)[DR_HEAD] = ff[FF_INDEX];
    ws_ptr(rec.value)[DR_NEXT] = ff[FF_DEFS];
    ff[FF_DEFS] = rec.value;
    ws_add_ref(rec.value);
    oo_advance(keyword_length);
    Word len = parse_name_length();
    if (len) sym.value = ws_counted(ws_word(parse_name_entry(oo_fix_frame()[FF_POS], len)));
    // A definition inside a class is private to it until its head says :Access Public.
    bool in_class = depth > 0 && (ns_current()[NS_FLAGS] & NSF_CLASS_OR_INTERFACE);
    Word *space = ns_create(nullptr);
    LocalRoot sp;
    roots_link(&sp, ws_word(space));
    space[NS_FLAGS] |= kind | (in_class ? NSF_PRIVATE_DEF : 0);
    oo_info_make(sp.value);
    if (sym.value) ns_bind_name(sp.value, ws_ptr(sym.value), 0);
    Word ref = oo_ref_of(sp.value);
    ws_ptr(rec.value)[DR_SPACE] = ws_counted(ref);
    ws_ptr(rec.value)[DR_SYMBOL] = sym.value;
    sym.value = 0;
    if (!len) {
        if (oo_fix_frame()[FF_FLAGS] & FIX_SEVERAL) diag_error(619);
        else if (depth > 0) diag_error(587);
    }
    if (kind & NSF_CLASS_OR_INTERFACE) oo_class_own_level(sp.value);
    ns_enter_value(sp.value);
    Word *answer = ws_ptr(sp.value);
    slot_release(&sp.value);
    roots_unlink(&sp);
    roots_unlink(&sym);
    slot_release(&rec.value);
    roots_unlink(&rec);
    return answer;
}

// The end of a definition in the definition pass: its source link, and its space frame goes.
static void parse_definition_end() {
    Word *d = parse_definition_of(ns_current());
    if (d) {
        Word head = d[DR_HEAD];
        Word *ff = oo_fix_frame();
        bool whole = ff[FF_DEPTH] == 1 && !(ff[FF_FLAGS] & FIX_SEVERAL);
        Word first = whole ? 0 : head, count = whole ? 0 : ff[FF_INDEX] - head + 1;
        LocalRoot space;
        roots_link(&space, ws_counted(d[DR_SPACE]));
        src_link_set(&space.value, oo_fix_frame()[FF_INFO], (uint32_t)first, (uint32_t)count);
        slot_release(&space.value);
        roots_unlink(&space);
    }
    oo_pop_space();
}

// Declares name (the naming symbol of a definition) in the space as a nested-definition member
// holding target: a private, shared, read-only field, made only when the name is undefined.
static void parse_declare_nested(Word space, Word symbol, Word target) {
    LocalRoot sym, tgt, sp;
    roots_link(&sym, ws_counted(symbol));
    roots_link(&tgt, ws_counted(target));
    roots_link(&sp, ws_counted(space));
    oo_push_space();
    ns_enter_value(sp.value);
    Word *e = sym_lookup_own_name(sym_insert, ws_ptr(sym.value));
    if (e && sym_class(e) == NC_UNDEFINED) {
        LocalRoot entry;
        roots_link(&entry, ws_counted(ws_word(e)));
        Word *f = oo_field_new(MF_PRIVATE | MF_SHARED | MF_READONLY | MF_NESTED_CLASS);
        f[FM_VALUE] = ws_counted(tgt.value);
        f[FM_SYMBOL] = ws_counted(entry.value);
        e = ws_ptr(entry.value);
        e[SYM_VALUE] = ws_word(f);
        sym_set_class(e, NC_PROPERTY);
        e[2] |= SYMF_DECLARED;
        slot_release(&entry.value);
        roots_unlink(&entry);
    }
    oo_pop_space();
    for (LocalRoot *r : {&sp, &tgt, &sym}) {
        slot_release(&r->value);
        roots_unlink(r);
    }
}

// After the definition pass: the names of nested definitions become members of the script's
// definitions that enclose them, and a class knows its own name and those of its enclosers.
static void parse_link_nested() {
    LocalRoot d;
    roots_link(&d, ws_counted(oo_fix_frame()[FF_DEFS]));
    while (d.value) {
        Word *dr = ws_ptr(d.value);
        Word *space = ns_space_of(dr[DR_SPACE]);
        if (dr[DR_SYMBOL] && space) {
            Word *parent = ns_space_of(space[NS_PARENT]);
            if (parent && parse_definition_of(parent))
                parse_declare_nested(ws_word(parent), dr[DR_SYMBOL], dr[DR_SPACE]);
            dr = ws_ptr(d.value);
            space = ns_space_of(dr[DR_SPACE]);
            if (space[NS_FLAGS] & NSF_CLASS) {
                parse_declare_nested(dr[DR_SPACE], dr[DR_SYMBOL], dr[DR_SPACE]);
                // The definitions that enclose it.
                for (Word *up = ns_space_of(ns_space_of(ws_ptr(d.value)[DR_SPACE])[NS_PARENT]); up;) {
                    Word *ud = parse_definition_of(up);
                    if (!ud || !ud[DR_SYMBOL]) break;
                    LocalRoot upr;
                    roots_link(&upr, ws_counted(ud[DR_SPACE]));
                    dr = ws_ptr(d.value);
                    parse_declare_nested(dr[DR_SPACE], ud[DR_SYMBOL], ud[DR_SPACE]);
                    up = ns_space_of(ns_space_of(upr.value)[NS_PARENT]);
                    slot_release(&upr.value);
                    roots_unlink(&upr);
                }
            }
        }
        Word next = ws_ptr(d.value)[DR_NEXT];
        ws_add_ref(next);
        slot_release(&d.value);
        d.value = next;
    }
    roots_unlink(&d);
}

void oo_definition_pass() {
    Word count = oo_line_count();
    bool ended = false;
    oo_fix_frame()[FF_DEPTH] = 0;
    for (Word i = 0; i < count; i++) {
        oo_load_line(i);
        oo_skip_blanks();
        Word len;
        int code = oo_keyword_at(&len);
        if (code == OO_NO_KEYWORD || code == SK_REQUIRE) continue;
        Word *ff = oo_fix_frame();
        if (ended && !(ff[FF_FLAGS] & FIX_SEVERAL)) {
            diag_error(561);
            break;
        }
        Word kind = code == SK_CLASS ? NSF_CLASS : code == SK_INTERFACE ? NSF_INTERFACE : 0;
        if (code == SK_NAMESPACE || code == SK_CLASS || code == SK_INTERFACE) {
            oo_push_space();
            oo_create_definition_space((int)oo_fix_frame()[FF_DEPTH], len, kind);
            oo_fix_frame()[FF_DEPTH]++;
        } else if ((code == SK_ENDCLASS || code == SK_ENDNAMESPACE || code == SK_ENDINTERFACE) && ff[FF_DEPTH] > 0) {
            parse_definition_end();
            if (--oo_fix_frame()[FF_DEPTH] == 0) ended = true;
        }
    }
    while (oo_fix_frame()[FF_DEPTH] > 0) {
        oo_pop_space();
        oo_fix_frame()[FF_DEPTH]--;
    }
    parse_link_nested();
    oo_load_line(0);
}

// ---- Head statements ----

// :Using: the rest of the line (quoted, or up to a comment) appended to the space's ⎕USING;
// nothing after the keyword empties it.
static void parse_using() {
    Word *ff = oo_fix_frame();
    Word n;
    const char32_t *t = oo_line_chars(ff, &n);
    Word p = ff[FF_POS], a = p, b;
    bool empty = p >= n;
    bool ok = true;
    if (!empty && t[p] == U'"') {
        a = p + 1;
        b = a;
        while (b < n && t[b] != U'"') b++;
        ok = b < n;
    } else {
        b = p;
        while (b < n && t[b] != U'⍝') b++;
    }
    if (!empty && ok && a < b && t[a] == U'.') ok = false;
    if (!ok) return;
    // The assignment goes through ⎕USING's own rule, in the current space.
    LocalRoot text;
    Word extra = 0;
    for (Word i = a; !empty && i < b; i++) extra += t[i] == U'\'' ? 2 : 1;
    static const char32_t APPEND[] = U"⎕USING,←⊂,'", EMPTY[] = U"⎕USING←0⍴⊂''";
    const char32_t *head = empty ? EMPTY : APPEND;
    Word h = 0;
    while (head[h]) h++;
    roots_link(&text, ws_word(ws_alloc_array(ET_CHAR32, 1, h + extra + (empty ? 0 : 1))));
    t = oo_line_chars(oo_fix_frame(), &n);
    char32_t *d = reinterpret_cast<char32_t *>(ws_array_data(ws_ptr(text.value)));
    Word k = 0;
    for (Word i = 0; i < h; i++) d[k++] = head[i];
    if (!empty) {
        for (Word i = a; i < b; i++) {
            if (t[i] == U'\'') d[k++] = U'\'';
            d[k++] = t[i];
        }
        d[k++] = U'\'';
    }
    oo_run_script_text(&text.value, true);
    roots_unlink(&text);
}

// :Pragma LINE [END] n [(count name)] "file": read and checked; a record of its value and
// file joins the FixFrame's list (pragmas.cpp).
static void parse_pragma() {
    Word *ff = oo_fix_frame();
    Word n;
    const char32_t *t = oo_line_chars(ff, &n);
    Word p = ff[FF_POS], w = 0;
    while (p + w < n && oo_name_char(t[p + w])) w++;
    if (!oo_word_is(t + p, w, u"LINE")) diag_error(552);
    oo_advance(w);
    ff = oo_fix_frame();
    t = oo_line_chars(ff, &n);
    p = ff[FF_POS];
    w = 0;
    while (p + w < n && oo_name_char(t[p + w])) w++;
    bool end = oo_word_is(t + p, w, u"END");
    if (end) oo_advance(w);
    ff = oo_fix_frame();
    t = oo_line_chars(ff, &n);
    p = ff[FF_POS];
    Word d = p, value = 0;
    while (d < n && t[d] >= U'0' && t[d] <= U'9' && d - p < 18) value = value * 10 + (t[d++] - U'0');
    while (d < n && t[d] >= U'0' && t[d] <= U'9') d++;
    if (d == p) diag_error(553);
    oo_advance(d - p);
    if (end) {
        oo_advance(1);  // the opening parenthesis, whatever it is
        ff = oo_fix_frame();
        t = oo_line_chars(ff, &n);
        p = ff[FF_POS];
        d = p;
        while (d < n && t[d] >= U'0' && t[d] <= U'9') d++;
        bool counted = d > p;
        oo_advance(d - p);
        oo_advance(parse_name_length());
        ff = oo_fix_frame();
        t = oo_line_chars(ff, &n);
        if (!counted || ff[FF_POS] >= n || t[ff[FF_POS]] != U')') diag_error(554);
        else oo_advance(1);
    }
    ff = oo_fix_frame();
    t = oo_line_chars(ff, &n);
    p = ff[FF_POS];
    if (p >= n || t[p] != U'"') {
        diag_error(551);
        parse_to_end();
        return;
    }
    Word q = p + 1;
    while (q < n && t[q] != U'"') q++;
    if (q == p + 1) diag_error(555);
    else {
        oo_line_pragma_push(oo_fix_frame()[FF_INDEX], value, p + 1, q - p - 1);
        oo_sort_line_pragmas();
    }
    oo_advance(q + 1 - p);
    if (oo_text_left()) diag_error(583);
    parse_to_end();
}

// ---- Base classes and interfaces ----

Word *oo_resolve_in_parent(Word p, Word length) {
    LocalRoot holder;
    roots_link(&holder, ws_word(oo_line_text(p, length)));
    oo_push_space();
    // The parent is found after the push, which can move it.
    Word *parent = ns_space_of(ns_current()[NS_PARENT]);
    ns_set_current(ws_word(parent));
    Word *h = ws_ptr(holder.value);
    Word *e = sym_resolve_path(ws_array_data(h), ws_array_count(h), ET_CHAR32, nullptr);
    LocalRoot entry;
    roots_link(&entry, e ? ws_counted(ws_word(e)) : 0);
    oo_pop_space();
    e = ws_ptr(entry.value);
    slot_release(&entry.value);  // the table holds it
    roots_unlink(&entry);
    slot_release(&holder.value);
    roots_unlink(&holder);
    return e;
}

Word oo_qualified_name_length() {
    Word *ff = oo_fix_frame();
    Word n;
    const char32_t *t = oo_line_chars(ff, &n);
    Word p = ff[FF_POS], q = p;
    while (q < n && (oo_name_char(t[q]) || t[q] == U'.' || t[q] == U'#' || t[q] == U'⎕')) q++;
    return q - p;
}

// Resolves the qualified name at the cursor from the parent of the current space; answers
// the entry (null when it names nothing) and moves the cursor over it.
static Word *parse_resolve_in_parent(Word *length) {
    *length = oo_qualified_name_length();
    if (!*length) return nullptr;
    Word *e = oo_resolve_in_parent(oo_fix_frame()[FF_POS], *length);
    oo_advance(*length);
    return e;
}

// ---- Resolved names ----

Word *oo_entry_space(Word *e) {
    if (!e) return nullptr;
    if (sym_class(e) == NC_NAMESPACE || sym_class(e) == NC_NAMESPACE_MARKED) return ns_space_of(e[SYM_VALUE]);
    if (sym_class(e) == NC_PROPERTY && (oo_accessor_flags(e) & MF_NESTED_CLASS))
        return ns_space_of(ws_ptr(e[SYM_VALUE])[FM_VALUE]);
    return nullptr;
}

// Appends the interface to the class's interface list (a chain with the first at its head).
// Both spaces are held while the chain's node is made.
static void parse_add_interface(Word cls, Word iface) {
    LocalRoot c, ref, node;
    roots_link(&c, ws_counted(cls));
    roots_link(&ref, ws_counted(oo_ref_of(iface)));
    roots_link(&node, ws_word(ws_alloc_array(ET_POINTER, 1, 2)));
    ws_array_data(ws_ptr(node.value))[1] = ref.value;  // the root's count moves into the node
    ref.value = 0;
    // Walk to the end of the chain.
    Word head = oo_info_item(c.value, CI_INTERFACES);
    if (!head) {
        oo_info_set(c.value, CI_INTERFACES, node.value);
    } else {
        Word last = head;
        while (ws_array_data(ws_ptr(last))[0]) last = ws_array_data(ws_ptr(last))[0];
        ws_array_data(ws_ptr(last))[0] = ws_counted(node.value);
    }
    slot_release(&node.value);
    slot_release(&c.value);
    roots_unlink(&node);
    roots_unlink(&ref);
    roots_unlink(&c);
}

static void parse_interface_list() {
    for (;;) {
        if (!oo_text_left()) return;
        Word *ff = oo_fix_frame();
        Word n;
        const char32_t *t = oo_line_chars(ff, &n);
        if (t[ff[FF_POS]] != U',') {
            diag_error(527);
            return;
        }
        oo_advance(1);
        Word len;
        Word *e = parse_resolve_in_parent(&len);
        Word *s = oo_entry_space(e);
        if (!s || !(s[NS_FLAGS] & NSF_INTERFACE)) {
            diag_error(528);
            return;
        }
        parse_add_interface(ws_word(ns_current()), ws_word(s));
    }
}

// A name nothing defines, tried as a .NET type through the class's ⎕USING (entered in the
// parent when it is a simple name); e, or the entry it now is.
static Word *parse_net_base(Word p, Word length, Word *e) {
    if (!length) return e;
    LocalRoot holder, entry;
    roots_link(&holder, ws_word(oo_line_text(p, length)));
    roots_link(&entry, e ? ws_counted(ws_word(e)) : 0);
    Word *h = ws_ptr(holder.value);
    const char32_t *name = reinterpret_cast<const char32_t *>(ws_array_data(h));
    bool dotted = std::find(name, name + ws_array_count(h), U'.') != name + ws_array_count(h);
    if (!entry.value && !dotted) {
        oo_push_space();
        ns_set_current(ns_current()[NS_PARENT]);
        h = ws_ptr(holder.value);
        entry.value = ws_counted(ws_word(sym_lookup(ws_array_data(h), ws_array_count(h), ET_CHAR32, sym_insert,
                                                    holder.value)));
        oo_pop_space();
    }
    // Probed through the class's own ⎕USING (the parent's, and its :Using lines).
    if (entry.value) {
        sym_bind_net_type(ws_ptr(entry.value));
    } else if (dotted) {
        // A qualified type: mirrored by namespaces in the parent, where the name is looked for.
        Word *m = using_make_type_spaces(&holder.value, ns_current()[NS_PARENT]);
        entry.value = m ? ws_counted(ws_word(m)) : 0;
    }
    e = entry.value ? ws_ptr(entry.value) : nullptr;
    slot_release(&entry.value);  // the table holds it
    roots_unlink(&entry);
    slot_release(&holder.value);
    roots_unlink(&holder);
    return e;
}

static void parse_base_space(Word *base);

// The base list of a class head, after the class's name.
static void parse_base_list() {
    if (!oo_text_left()) return;
    Word *ff = oo_fix_frame();
    Word n;
    const char32_t *t = oo_line_chars(ff, &n);
    if (t[ff[FF_POS]] != U':') {
        diag_error(527);
        return;
    }
    oo_advance(1);
    if (!oo_text_left()) {
        diag_error(527);
        return;
    }
    ff = oo_fix_frame();
    t = oo_line_chars(ff, &n);
    Word p = ff[FF_POS];
    if (t[p] == U'\'') {
        oo_advance(1);
        ff = oo_fix_frame();
        t = oo_line_chars(ff, &n);
        p = ff[FF_POS];
        Word q = p;
        while (q < n && t[q] != U' ' && t[q] != U'\'' && t[q] != U'⍝') q++;
        char16_t name[64];
        Word w = q - p < 63 ? q - p : 63;
        for (Word i = 0; i < w; i++) name[i] = (char16_t)t[p + i];
        name[w] = 0;
        int number = q - p < 63 ? gui_class_number_of(name, (size_t)w) : -1;
        if (number < 0 || q >= n || t[q] != U'\'') {
            diag_error(530);
            return;
        }
        oo_advance(q + 1 - p);
        Word *base = nullptr;
        parse_under_fix_frame([&] { base = oo_gui_base_class(number); });
        oo_info_set(ws_word(ns_current()), CI_BASE, oo_ref_of(ws_word(base)));
        parse_interface_list();
        return;
    }
    // No base class, only interfaces after a comma (:Class C: ,I).
    if (t[p] == U',') {
        parse_interface_list();
        return;
    }
    Word len;
    Word at = ff[FF_POS];
    Word *e = parse_resolve_in_parent(&len);
    // A name nothing defines may name a .NET type through ⎕USING.
    if (!e || sym_class(e) == NC_UNDEFINED) e = parse_net_base(at, len, e);
    Word *base = oo_entry_space(e);
    if (!base) {
        if (e && sym_class(e) != NC_UNDEFINED) diag_error(515);
        else diag_error(525);
        return;
    }
    // The .NET questions push frames: the base is read again from its root after them.
    LocalRoot held;
    roots_link(&held, ws_counted(ws_word(base)));
    bool sealed = net_type_sealed(held.value);
    bool net = !sealed && ns_net_type_handle(held.value);
    // A .NET base: its constructors make the .NET object each instance stands for.
    if (net && !net_derive_class(ws_word(ns_current()), held.value)) diag_error(515);
    base = ws_ptr(held.value);
    if (sealed) diag_error(516);
    else if (net) parse_interface_list();
    else parse_base_space(base);
    slot_release(&held.value);
    roots_unlink(&held);
}

// The rest of parse_base_list for a base space of this workspace (base rooted by the caller).
static void parse_base_space(Word *base) {
    if (base[NS_FLAGS] & NSF_INTERFACE) {
        parse_add_interface(ws_word(ns_current()), ws_word(base));
    } else if (!(base[NS_FLAGS] & NSF_CLASS)) {
        diag_error(515);
    } else {
        // The chain reaches the class, or the class it replaces (same name, same parent).
        bool recursive = false;
        char16_t mine[256], other[256];
        ns_display_name(ws_word(ns_current()), mine, 256);
        for (Word *b = base; b && !recursive; b = oo_base_of(ws_word(b))) {
            ns_display_name(ws_word(b), other, 256);
            recursive = b == ns_current() || (b[NS_PARENT] == ns_current()[NS_PARENT] && mine[0] &&
                                              str16_cmp(mine, other) == 0);
        }
        if (recursive) diag_error(529);
        else oo_info_set(ws_word(ns_current()), CI_BASE, oo_ref_of(ws_word(base)));
    }
    parse_interface_list();
}

// ---- Head and body ----

int oo_parse_head(Word *head_line) {
    Word count = oo_line_count();
    int code = OO_NO_KEYWORD;
    Word len = 0;
    for (;;) {
        Word i = oo_fix_frame()[FF_INDEX];
        if (i >= count) {
            oo_release_line();
            return -1;
        }
        oo_load_line(i);
        if (oo_text_left()) {
            code = oo_keyword_at(&len);
            if (code == SK_NAMESPACE || code == SK_CLASS || code == SK_INTERFACE) break;
            if (code == SK_PRAGMA) {
                oo_advance(len);
                parse_pragma();
            } else {
                diag_error(559);
            }
        }
        oo_fix_frame()[FF_INDEX] = i + 1;
    }
    Word head = oo_fix_frame()[FF_INDEX];
    *head_line = head;
    int kind = code == SK_CLASS ? 8 : code == SK_INTERFACE ? 0x10000 : 0;
    Word *d = oo_definition_at(head);
    if (!d) {
        parse_to_end();
        oo_fix_frame()[FF_INDEX] = count;
        return -1;
    }
    ns_enter_value(d[DR_SPACE]);
    oo_advance(len);
    oo_advance(parse_name_length());
    // The base list is read after the head statements: a .NET base is named through the
    // class's ⎕USING, :Using lines included.
    Word base_at = oo_fix_frame()[FF_POS];
    // Head statements: :Using, :Access and :Pragma lines (and empty ones) after the head.
    Word last = head;
    bool access = false;
    for (Word i = head + 1; i < count; i++) {
        oo_load_line(i);
        if (!oo_text_left()) continue;
        int c = oo_keyword_at(&len);
        if (c != SK_USING && c != SK_ACCESS && c != SK_PRAGMA) break;
        last = i;
        oo_advance(len);
        if (c == SK_USING) {
            parse_using();
        } else if (c == SK_PRAGMA) {
            parse_pragma();
        } else if (access) {
            diag_error(531);
        } else {
            access = true;
            Word bits = oo_access_words(ClassAccessWords);
            if (bits & MF_PUBLIC) ns_current()[NS_FLAGS] &= ~(Word)NSF_PRIVATE_DEF;
            if (bits & MF_PRIVATE) ns_current()[NS_FLAGS] |= NSF_PRIVATE_DEF;
            if (oo_text_left()) diag_error(533);
        }
    }
    if (kind == 8) {
        oo_load_line(head);
        oo_fix_frame()[FF_POS] = base_at;
        parse_base_list();
    }
    oo_load_line(last);
    return kind;
}

// :Require: the argument is read and checked, and the file is fixed with the flags several
// objects and required file; a failure is AC614.
static void parse_require() {
    Word *ff = oo_fix_frame();
    Word n;
    const char32_t *t = oo_line_chars(ff, &n);
    Word p = ff[FF_POS];
    if (t[p] == U'⍝') p += 2;
    while (p < n && (t[p] == U' ' || t[p] == U'\t')) p++;
    p += 8;  // ":Require"
    while (p < n && (t[p] == U' ' || t[p] == U'\t')) p++;
    bool quoted = p < n && t[p] == U'"';
    Word a = quoted ? p + 1 : p, b = a;
    if (quoted) {
        while (b < n && t[b] != U'"') b++;
    } else {
        while (b < n && t[b] != U' ' && t[b] != U'\t' && t[b] != U'⍝') b++;
    }
    static const char32_t PREFIX[] = U"file://";
    bool prefixed = b - a >= 7;
    for (int i = 0; prefixed && i < 7; i++) prefixed = t[a + i] == PREFIX[i];
    if ((quoted && b >= n) || !prefixed || b - a == 7 || t[a + 7] == U'.') {
        parse_set_pos(a);
        diag_error(614);
        return;
    }
    // The whole name: one longer than a file name may be is refused by the file road, never cut.
    std::u32string name(t + a + 7, (size_t)(b - a - 7));
    Word k = (Word)name.size();
    bool relative = name[0] != U'/' && name[0] != U'\\' && !(k >= 2 && ((name[0] | 32) >= U'a' && (name[0] | 32) <= U'z') && name[1] == U':');
    LocalRoot nm;
    roots_link(&nm, ws_word(pk_vector_from_str32(U"file://")));
    {
        LocalRoot rest;
        roots_link(&rest, ws_word(ws_alloc_array(ET_CHAR32, 1, k)));
        std::copy(name.begin(), name.end(), reinterpret_cast<char32_t *>(ws_array_data(ws_ptr(rest.value))));
        Word file = oo_fix_frame()[FF_FILE];
        if (relative && file) script_relative_path(file, &rest.value);
        Word m = ws_array_count(ws_ptr(rest.value));
        Word *v = ws_alloc_array(ET_CHAR32, 1, 7 + m);
        char32_t *o = reinterpret_cast<char32_t *>(ws_array_data(v));
        for (int i = 0; i < 7; i++) o[i] = U"file://"[i];
        for (Word i = 0; i < m; i++) o[7 + i] = char_at(ws_ptr(rest.value), i);
        slot_release(&nm.value);
        nm.value = ws_word(v);
        slot_release(&rest.value);
        roots_unlink(&rest);
    }
    Word flags = FIX_SEVERAL | FIX_REQUIRED | FIX_NO_RESULT | (oo_fix_frame()[FF_FLAGS] & FIX_QUIET);
    pi_reg_set(REG_RARG, nm.value);
    nm.value = 0;
    roots_unlink(&nm);
    uint32_t fixed = 0;
    uint32_t en = err_guarded([&] { fixed = oo_fix_file(flags); });
    if (!en && !fixed) return;
    slot_release(&Rarg());
    parse_set_pos(a);
    diag_error(614);
}

// Whether the line at the cursor is a :Require directive (alone or after ⍝!).
static bool parse_is_require() {
    Word *ff = oo_fix_frame();
    Word n;
    const char32_t *t = oo_line_chars(ff, &n);
    Word p = ff[FF_POS];
    if (p + 1 < n && t[p] == U'⍝' && t[p + 1] == U'!') {
        p += 2;
        while (p < n && (t[p] == U' ' || t[p] == U'\t')) p++;
    }
    return p + 8 <= n && t[p] == U':' && oo_word_is(t + p + 1, 7, u"REQUIRE");
}

// The end of a body: text after the end keyword is AC583.
static void parse_body_end(Word keyword_length) {
    oo_advance(keyword_length);
    if (oo_text_left()) diag_error(583);
}

void oo_parse_body(int depth, int kind) {
    Word count = oo_line_count();
    bool first = true;
    for (;; oo_fix_frame()[FF_INDEX]++) {
        Word i = oo_fix_frame()[FF_INDEX];
        if (i >= count) {
            oo_load_line(i);  // none: the position goes to 0
            if (depth > 0 && !(oo_fix_frame()[FF_FLAGS] & FIX_SEVERAL)) diag_error(580);
            return;
        }
        oo_load_line(i);
        oo_skip_blanks(true);
        if (!oo_text_left() && !parse_is_require()) continue;
        if (parse_is_require()) {
            if (depth == 0 && first) parse_require();
            else diag_error(615);
            continue;
        }
        first = false;
        Word *ff = oo_fix_frame();
        Word n;
        const char32_t *t = oo_line_chars(ff, &n);
        char32_t c = t[ff[FF_POS]];
        if (c == U':') {
            Word len;
            int code = oo_keyword_at(&len);
            switch (code) {
            case SK_NAMESPACE:
            case SK_CLASS:
            case SK_INTERFACE:
                if (kind == 0x10000) diag_error(562);
                oo_fix_definition(depth);
                break;
            case SK_ENDNAMESPACE:
                if (kind != 0) diag_error(571);
                return parse_body_end(len);
            case SK_ENDCLASS:
                if (kind != 8) diag_error(572);
                return parse_body_end(len);
            case SK_ENDINTERFACE:
                if (kind != 0x10000) diag_error(573);
                return parse_body_end(len);
            case SK_END:
                diag_error(574);
                break;
            case SK_FIELD:
                if (kind != 8) diag_error(559);
                else {
                    oo_advance(len);
                    oo_script_field();
                }
                break;
            case SK_PROPERTY:
                if (kind == 0) diag_error(559);
                else {
                    oo_advance(len);
                    oo_script_property(depth);
                }
                break;
            case SK_EVENT:
                if (kind == 0) diag_error(559);
                else {
                    oo_advance(len);
                    oo_script_event();
                }
                break;
            case SK_INCLUDE:
                if (kind != 8) diag_error(599);
                else {
                    oo_advance(len);
                    oo_script_include();
                }
                break;
            case SK_ATTRIBUTE: {
                oo_advance(len);
                LocalRoot info;
                roots_link(&info);
                oo_member_statement(MS_ATTRIBUTE, &info.value);
                // The record joins the attribute list of the space's ClassInfo (item 8).
                Word *mi = ws_ptr(info.value);
                Word rec = mi[MI_ATTRIBUTES];
                if (rec && oo_info(ws_word(ns_current()))) {
                    Word old = oo_info_item(ws_word(ns_current()), 8);
                    ws_add_ref(old);
                    slot_release(&ws_ptr(rec)[3]);
                    ws_ptr(rec)[3] = old;
                    oo_info_set(ws_word(ns_current()), 8, rec);
                }
                slot_release(&info.value);
                roots_unlink(&info);
                break;
            }
            case SK_PRAGMA:
                oo_advance(len);
                parse_pragma();
                break;
            case SK_SECTION:
            case SK_ENDSECTION:
                break;
            case SK_USING:
            case SK_ACCESS:
                diag_error(560);
                break;
            default:
                diag_error(534);
                break;
            }
        } else if (c == U'∇') {
            if (depth == 0 && !(ff[FF_FLAGS] & FIX_SEVERAL)) diag_error(559);
            else oo_script_del_function(depth);
        } else if (depth == 0 && !(ff[FF_FLAGS] & FIX_SEVERAL)) {
            diag_error(559);
        } else if (!oo_script_dfn(depth)) {
            oo_run_statement(depth);
        }
    }
}
