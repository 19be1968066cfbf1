// Member statements of class scripts and class functions: the attribute-word tables with
// their bits and exclusions, and the reading of :Access, :Implements, :Signature, :Attribute
// and :Pragma at the FixFrame's cursor into a MemberInfo. Every problem is a diagnostic.
//
// Not read here: type names are taken as written (there is no external type system to check
// them against), and the argument expression of :Attribute is run by the script's statement
// runner (scriptfns.cpp).
//
// Routines: ClassAccessWords, MemberAccessWords, ImplementsWords, oo_member_statement,
// oo_access_flags, oo_attribute_conflicts.
#include "oo/script.h"

#include "core/defn.h"
#include "core/parseint.h"
#include "memory/regs.h"
#include "names/dot.h"
#include "names/ns.h"
#include "names/symtab.h"
#include "oo/classes.h"

const AttrWord ClassAccessWords[] = {
    {u"Public", 0x1, 0x2001},
    {u"Private", 0x2000, 0x2001},
    {nullptr, 0, 0},
};

const AttrWord MemberAccessWords[] = {
    {u"Public", 0x1, 0x2001},          {u"Private", 0x2000, 0x2001},
    {u"Shared", 0x40, 0x60},           {u"Instance", 0x20, 0x60},
    {u"Overridable", 0x8000, 0x28A42}, {u"Indexer", 0x800, 0x20A02},
    {u"Protected", 0x80, 0x20A02},     {u"Override", 0x1000, 0x20A02},
    {u"Final", 0x400, 0x20A02},        {u"Readonly", 0x4000, 0x4000},
    {u"WebMethod", 0x100, 0x100},      {nullptr, 0, 0},
};

const AttrWord ImplementsWords[] = {
    {u"PropertyGet", 0x10, 0xC0FE021E},      {u"PropertySet", 0x8, 0xC0FE021E},
    {u"PropertyShape", 0x100000, 0xC0FE021E}, {u"Constructor", 0x2, 0xC0FE021E},
    {u"ClassConstructor", 0x200, 0xC0FE021E}, {u"Destructor", 0x20000, 0xC0FE021E},
    {u"Validator", 0x40000, 0xC0FE021E},     {u"Trigger", 0x80000, 0xC0FE021E},
    {u"Method", 0x200000, 0xC0FE021E},       {u"Property", 0x800000, 0xC0FE021E},
    {nullptr, 0, 0},
};

// A character of an APL name (after its first).
bool oo_name_char(char32_t c) {
    return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9') || c == U'_' ||
           c == U'∆' || c == U'⍙' || (c >= 0xC0 && c < 0x2000 && c != 0xD7 && c != 0xF7) ||
           (c >= U'Ⓐ' && c <= U'Ⓩ');
}

static char32_t memberstmt_upper(char32_t c) { return c >= U'a' && c <= U'z' ? c - 32 : c; }

// Whether the n characters at t equal the word, case ignored, in full.
bool oo_word_is(const char32_t *t, Word n, const char16_t *word) {
    Word k = 0;
    for (; word[k]; k++)
        if (k >= n || memberstmt_upper(t[k]) != memberstmt_upper(word[k])) return false;
    return k == n;
}

// The length of the name at the cursor (0 when none).
static Word memberstmt_name_length(const char32_t *t, Word n, Word p) {
    Word q = p;
    while (q < n && oo_name_char(t[q])) q++;
    return q - p;
}

// Moves the cursor by k and over the blanks after.
static void memberstmt_advance(Word k) {
    Word *ff = oo_fix_frame();
    Word n;
    oo_line_chars(ff, &n);
    ff[FF_POS] = ff[FF_POS] + k < n ? ff[FF_POS] + k : n;
    oo_skip_blanks();
}

// Whether text is left on the line after blanks and a comment.
static bool memberstmt_text_left() {
    oo_skip_blanks();
    Word *ff = oo_fix_frame();
    Word n;
    oo_line_chars(ff, &n);
    return ff[FF_POS] < n;
}

static void memberstmt_to_end() {
    Word *ff = oo_fix_frame();
    Word n;
    oo_line_chars(ff, &n);
    ff[FF_POS] = n;
}

Word oo_access_words(const AttrWord *table) {
    Word bits = 0;
    for (;;) {
        oo_skip_blanks();
        Word *ff = oo_fix_frame();
        Word n;
        const char32_t *t = oo_line_chars(ff, &n);
        Word p = ff[FF_POS];
        Word len = memberstmt_name_length(t, n, p);
        if (!len) return bits;
        const AttrWord *row = table;
        while (row->word && !oo_word_is(t + p, len, row->word)) row++;
        if (!row->word) return bits;
        if (bits & row->bit) diag_error(578);
        bits |= row->bit;
        memberstmt_advance(len);
    }
}

Word oo_access_flags() {
    Word f = oo_access_words(MemberAccessWords);
    if (!(f & (MF_PUBLIC | MF_PRIVATE))) f |= MF_PRIVATE;
    if (!(f & (MF_INSTANCE | MF_SHARED))) f |= MF_INSTANCE;
    if (f & MF_WEBMETHOD) f = (f & ~(Word)MF_PRIVATE) | MF_PUBLIC | MF_INSTANCE;
    return f;
}

void oo_attribute_conflicts(Word flags) {
    for (const AttrWord *a = MemberAccessWords; a->word; a++) {
        if (!(flags & a->bit)) continue;
        for (const AttrWord *b = MemberAccessWords; b->word; b++)
            if (b != a && (flags & b->bit) && (a->exclusions & b->bit)) diag_error(518, a->word, b->word);
    }
}

int64_t oo_implements_kind(const char32_t *word, Word length) {
    for (const AttrWord *r = ImplementsWords; r->word; r++)
        if (oo_word_is(word, length, r->word)) return (int64_t)r->bit;
    return -1;
}

// The MemberInfo in *slot, made when empty.
static Word *memberstmt_info(Word *slot) {
    if (!pi_is_block(*slot)) *slot = ws_word(member_attr_new());
    return ws_ptr(*slot);
}

// Reads a list of names (separated by commas or blanks) from the cursor to the end of the
// line; answers whether it held at least one name and nothing else. The cursor is left at the
// end of the list.
static bool memberstmt_name_list(Word *start, Word *end) {
    oo_skip_blanks();
    Word *ff = oo_fix_frame();
    Word n;
    const char32_t *t = oo_line_chars(ff, &n);
    Word p = ff[FF_POS];
    *start = p;
    int names = 0;
    bool ok = true;
    while (p < n && t[p] != U'⍝') {
        Word len = memberstmt_name_length(t, n, p);
        if (len) {
            names++;
            p += len;
        } else if (t[p] == U',' || t[p] == U' ' || t[p] == U'\t') {
            p++;
        } else {
            ok = false;
            break;
        }
    }
    *end = p;
    ff[FF_POS] = p;
    return ok && names > 0;
}

// Stores the trimmed stretch [a, b) of the line in MemberInfo word w.
static void memberstmt_store_text(Word *slot, int w, Word a, Word b) {
    Word text = ws_word(oo_line_text(a, b - a));
    Word *mi = ws_ptr(*slot);
    slot_release(&mi[w]);
    mi[w] = text;
}

// An interface-qualified name: a dotted name whose part before the last "." names an
// interface space from the current space; for a method, its last part must name a function
// of that interface. Answers the name's length, 0 when it is not found.
static Word memberstmt_interface_member(bool method) {
    Word *ff = oo_fix_frame();
    Word n;
    const char32_t *t = oo_line_chars(ff, &n);
    Word p = ff[FF_POS], q = p, dot = 0;
    if (q < n && t[q] == U'⎕') q++;
    while (q < n && (oo_name_char(t[q]) || t[q] == U'.')) {
        if (t[q] == U'.') dot = q;
        q++;
    }
    if (!dot) return 0;
    // The interface is named from the class, else from the space around it.
    Word *entry = sym_resolve_path(t + p, dot - p, ET_CHAR32, nullptr);
    if (!entry) entry = oo_resolve_in_parent(p, dot - p);
    Word *space = entry && sym_class(entry) == NC_NAMESPACE ? ns_space_of(entry[SYM_VALUE]) : nullptr;
    if (!space || !(space[NS_FLAGS] & NSF_INTERFACE)) return 0;
    if (method) {
        Word table = oo_level_symtab(ws_word(space));
        ff = oo_fix_frame();
        t = oo_line_chars(ff, &n);
        Word *m = table ? sym_lookup_in(ws_ptr(table), t + dot + 1, q - dot - 1, ET_CHAR32, 1) : nullptr;
        if (!m || (sym_class(m) != NC_FUNCTION && sym_class(m) != NC_OPERATOR)) return 0;
    }
    return q - p;
}

static Word memberstmt_implements(Word *slot) {
    Word *ff = oo_fix_frame();
    Word n;
    const char32_t *t = oo_line_chars(ff, &n);
    Word p = ff[FF_POS];
    Word len = memberstmt_name_length(t, n, p);
    int64_t k = len ? oo_implements_kind(t + p, len) : -1;
    Word kind = 0;
    if (k < 0) {
        diag_error(513);
        memberstmt_to_end();
    } else {
        kind = (Word)k;
        memberstmt_advance(len);
    }
    Word a, b;
    switch (kind) {
    case MF_PROPERTY_GET:
    case MF_PROPERTY_SET:
    case MF_PROPERTY_SHAPE:
        if (memberstmt_name_list(&a, &b)) memberstmt_store_text(slot, MI_SERVED, a, b);
        else diag_error(514);
        break;
    case MF_CONSTRUCTOR: {
        Word *mi = ws_ptr(*slot);
        slot_release(&mi[MI_BASE_TEXT]);
        if (!memberstmt_text_left()) break;
        ff = oo_fix_frame();
        t = oo_line_chars(ff, &n);
        p = ff[FF_POS];
        Word w = oo_word_length();
        if (t[p] != U':' || !oo_word_is(t + p + 1, w - 1, u"BASE")) {
            diag_error(517);
            memberstmt_to_end();
            break;
        }
        memberstmt_advance(w);
        ff = oo_fix_frame();
        oo_line_chars(ff, &n);
        memberstmt_store_text(slot, MI_BASE_TEXT, ff[FF_POS], n);
        memberstmt_to_end();
        break;
    }
    case MF_TRIGGER: {
        oo_skip_blanks();
        ff = oo_fix_frame();
        t = oo_line_chars(ff, &n);
        p = ff[FF_POS];
        if (p < n && t[p] == U'*') {
            memberstmt_advance(1);
            if (memberstmt_text_left()) {
                diag_error(519);
                memberstmt_to_end();
            } else {
                for (Word *e = sym_next(nullptr); e; e = sym_next(e)) e[2] |= 0x400;
            }
        } else if (memberstmt_name_list(&a, &b)) {
            memberstmt_store_text(slot, MI_SERVED, a, b);
        } else {
            diag_error(519);
            memberstmt_to_end();
        }
        break;
    }
    case MF_METHOD:
    case MF_PROPERTY: {
        oo_skip_blanks();
        Word l = memberstmt_interface_member(kind == MF_METHOD);
        if (!l) {
            diag_error(520);
            memberstmt_to_end();
            break;
        }
        a = oo_fix_frame()[FF_POS];
        memberstmt_store_text(slot, MI_SERVED, a, a + l);
        memberstmt_advance(l);
        break;
    }
    default:
        break;
    }
    Word *mi = ws_ptr(*slot);
    Word flags = (kind & ~MF_IMPLEMENTS_KEEP) | (mi[MI_FLAGS] & MF_IMPLEMENTS_KEEP);
    oo_attribute_conflicts(flags);
    ws_ptr(*slot)[MI_FLAGS] = flags;
    if (memberstmt_text_left()) diag_error(583);
    memberstmt_to_end();
    return kind;
}

// A type name at the cursor (a name, dotted, with array specifications); answers its length.
static Word memberstmt_type_length() {
    Word *ff = oo_fix_frame();
    Word n;
    const char32_t *t = oo_line_chars(ff, &n);
    Word p = ff[FF_POS], q = p;
    while (q < n && (oo_name_char(t[q]) || t[q] == U'.' || t[q] == U'[' || t[q] == U']' || t[q] == U'⎕')) q++;
    return (q > p && oo_name_char(t[p])) || (q > p && t[p] == U'⎕') ? q - p : 0;
}

// A chain of records in word w of the MemberInfo: record (count 1, taken) goes to the front.
static void memberstmt_push_record(Word *slot, int w, Word *record) {
    Word *mi = ws_ptr(*slot);
    record[3] = mi[w];
    mi[w] = ws_word(record);
}

static void memberstmt_signature(Word *slot) {
    LocalRoot ret, params, name;
    roots_link(&ret);
    roots_link(&params);
    roots_link(&name);
    Word *ff = oo_fix_frame();
    Word n;
    const char32_t *t = oo_line_chars(ff, &n);
    bool arrow = false;
    for (Word i = ff[FF_POS]; i < n && t[i] != U'⍝'; i++) arrow |= t[i] == U'←';
    bool ok = true;
    if (arrow) {
        Word l = memberstmt_type_length();
        if (!l) {
            diag_error(511);
            ok = false;
        } else {
            ret.value = ws_word(oo_line_text(oo_fix_frame()[FF_POS], l));
            memberstmt_advance(l);
            ff = oo_fix_frame();
            t = oo_line_chars(ff, &n);
            if (ff[FF_POS] >= n || t[ff[FF_POS]] != U'←') {
                diag_error(510);
                ok = false;
            } else {
                memberstmt_advance(1);
            }
        }
    }
    if (ok) {
        ff = oo_fix_frame();
        t = oo_line_chars(ff, &n);
        Word p = ff[FF_POS];
        if (p < n && t[p] == U'∇') {
            memberstmt_advance(1);
        } else {
            Word q = p;
            if (q < n && t[q] == U'⎕') q++;
            while (q < n && (oo_name_char(t[q]) || t[q] == U'.')) q++;
            if (q > p) name.value = ws_word(oo_line_text(p, q - p));
            memberstmt_advance(q - p);
        }
        // Pairs of type and parameter name: counted first, then stored.
        Word pairs[64][2][2];
        int count = 0;
        while (ok && memberstmt_text_left()) {
            Word tl = memberstmt_type_length();
            if (!tl) {
                diag_error(508);
                ok = false;
                break;
            }
            Word tp = oo_fix_frame()[FF_POS];
            memberstmt_advance(tl);
            ff = oo_fix_frame();
            t = oo_line_chars(ff, &n);
            Word np = ff[FF_POS], nl = memberstmt_name_length(t, n, np);
            memberstmt_advance(nl);
            if (count < 64) {
                pairs[count][0][0] = tp;
                pairs[count][0][1] = tl;
                pairs[count][1][0] = np;
                pairs[count][1][1] = nl;
                count++;
            }
            ff = oo_fix_frame();
            t = oo_line_chars(ff, &n);
            if (ff[FF_POS] < n && t[ff[FF_POS]] == U',') memberstmt_advance(1);
            else if (memberstmt_text_left()) {
                diag_error(509);
                ok = false;
            }
        }
        if (ok) {
            params.value = ws_word(ws_alloc_array(ET_POINTER, 2, 2 * count));
            Word *pt = ws_ptr(params.value);
            pt[3] = count;
            pt[4] = 2;
            for (int i = 0; i < count; i++)
                for (int j = 0; j < 2; j++) {
                    Word v = ws_word(oo_line_text(pairs[i][j][0], pairs[i][j][1]));
                    ws_array_data(ws_ptr(params.value))[2 * i + j] = v;
                }
        }
    }
    if (ok) {
        Word *sig = frame_new(0x40, 3, 3);
        sig[5] = ret.value;
        sig[6] = params.value;
        sig[7] = name.value;
        ret.value = params.value = name.value = 0;
        memberstmt_push_record(slot, MI_SIGNATURES, sig);
        // A dotted name makes the member implement that interface member.
        Word *s = ws_ptr(ws_ptr(*slot)[MI_SIGNATURES]);
        Word nm = s[7];
        Word *mi = ws_ptr(*slot);
        if (nm && !mi[MI_SERVED]) {
            Word *a = ws_ptr(nm);
            const char32_t *c = reinterpret_cast<const char32_t *>(ws_array_data(a));
            bool dotted = false;
            for (Word i = 0; i < ws_array_count(a); i++) dotted |= c[i] == U'.';
            if (dotted) {
                ws_add_ref(nm);
                mi[MI_SERVED] = nm;
                mi[MI_FLAGS] |= MF_METHOD;
            }
        }
    }
    slot_release(&ret.value);
    slot_release(&params.value);
    slot_release(&name.value);
    roots_unlink(&name);
    roots_unlink(&params);
    roots_unlink(&ret);
    memberstmt_to_end();
}

static void memberstmt_attribute(Word *slot) {
    LocalRoot target, type, value;
    roots_link(&target);
    roots_link(&type);
    roots_link(&value);
    Word *ff = oo_fix_frame();
    Word n;
    const char32_t *t = oo_line_chars(ff, &n);
    Word p = ff[FF_POS];
    if (p < n && t[p] == U'<') {
        Word close = p + 1;
        while (close < n && t[close] != U'>') close++;
        if (close >= n) {
            // The name's length first: the report can run a callback that moves the line.
            Word skip = 1 + memberstmt_name_length(t, n, p + 1);
            diag_error(501);
            memberstmt_advance(skip);
        } else {
            memberstmt_advance(1);
            ff = oo_fix_frame();
            t = oo_line_chars(ff, &n);
            Word q = ff[FF_POS], l = memberstmt_name_length(t, n, q);
            if (!l) diag_error(502);
            else target.value = ws_word(oo_line_text(q, l));
            ff = oo_fix_frame();
            t = oo_line_chars(ff, &n);
            Word r = q + l;
            while (r < close && (t[r] == U' ' || t[r] == U'\t')) r++;
            if (l && r < close) diag_error(503);
            oo_fix_frame()[FF_POS] = close;
            memberstmt_advance(1);
        }
    }
    Word tl = memberstmt_type_length();
    if (!tl) {
        diag_error(508);
    } else {
        type.value = ws_word(oo_line_text(oo_fix_frame()[FF_POS], tl));
        memberstmt_advance(tl);
        if (memberstmt_text_left()) {
            ff = oo_fix_frame();
            oo_line_chars(ff, &n);
            Word *text = oo_line_text(ff[FF_POS], n - ff[FF_POS]);
            value.value = ws_word(text);
            uint32_t en = oo_run_script_text(&value.value, false);
            if (en) {
                diag_error(505, oo_error_name(en));
                slot_release(&value.value);
            }
        }
        Word *rec = frame_new(0xA6, 4, 4);
        rec[5] = type.value;
        rec[6] = value.value;
        rec[7] = target.value;
        type.value = value.value = target.value = 0;
        memberstmt_push_record(slot, MI_ATTRIBUTES, rec);
    }
    slot_release(&target.value);
    slot_release(&type.value);
    slot_release(&value.value);
    roots_unlink(&value);
    roots_unlink(&type);
    roots_unlink(&target);
    memberstmt_to_end();
}

Word oo_member_statement(int code, Word *slot) {
    memberstmt_info(slot);
    switch (code) {
    case MS_ACCESS: {
        Word f = oo_access_flags();
        if (memberstmt_text_left()) diag_error(512);
        Word *mi = ws_ptr(*slot);
        f = (f & MF_ACCESS_MASK) | (mi[MI_FLAGS] & ~MF_ACCESS_MASK);
        oo_attribute_conflicts(f);
        ws_ptr(*slot)[MI_FLAGS] = f;
        memberstmt_to_end();
        return f;
    }
    case MS_IMPLEMENTS:
        return memberstmt_implements(slot);
    case MS_SIGNATURE:
        memberstmt_signature(slot);
        return 0;
    case MS_ATTRIBUTE:
        memberstmt_attribute(slot);
        return 0;
    default:
        memberstmt_to_end();
        return 0;
    }
}
