// Display arrays of function values, namespace references and dfns.
#include "display/dispfn.h"

#include <string>

#include "bytecode/idioms.h"
#include "core/dfn/dfn.h"
#include "core/parse.h"
#include "core/si.h"
#include "core/tokens/tokens.h"
#include "display/dmx.h"
#include "dotnet/netobjects.h"
#include "display/listing.h"
#include "err.h"
#include "memory/pockutil.h"
#include "names/fsup.h"
#include "names/ns.h"
#include "names/symtab.h"
#include "oo/classes.h"
#include "sysfns/sysnames.h"
#include "dotnet/complus.h"


// Codes of function-node fields and records met here.
const Word CODE_DFN_NODE = TK_LBRACE;  // a node holding a dfn as its left operand
const Word CODE_SPACE = 69;            // a function taken from a namespace
const Word CODE_INSTANCE = 183;        // an instance between a function and its space: "."
const Word CODE_BASE_INSTANCE = 184;   // the same, for a call through ⎕BASE
const Word CODE_VARIANT = 252;
const Word CODE_FN_ARRAY_FIRST = 82, CODE_FN_ARRAY_LAST = 84;  // arrays of functions and operators
const Word CODE_IDIOM_FIRST = 256, CODE_IDIOM_LAST = 256 + IDIOM_COUNT - 1;
const Word CODE_SYSFN_FIRST = 112, CODE_SYSOP_FIRST = 240;
const Word RECORD_TYPE_DFN = 0x5145;
const Word FN_LOCKED = 0x100000;  // type bit of a defined function that cannot be listed

// The slot takes v (a counted reference) in place of what it held.
static void slot_replace(Word *slot, Word *v) {
    slot_release(slot);
    *slot = ws_word(v);
}

static Word *char_scalar(char32_t c) {
    Word *p = ws_alloc_array(ET_CHAR32, 0, 1);
    *reinterpret_cast<char32_t *>(ws_array_data(p)) = c;
    return p;
}

// A new char32 vector of prefix (may be empty) and a 16-bit text.
static Word *text_vector(const char32_t *prefix, const char16_t *text) {
    std::u32string s = prefix;
    for (; *text; text++) s += *text;
    Word *p = ws_alloc_array(ET_CHAR32, 1, (Word)s.size());
    std::char_traits<char32_t>::copy(reinterpret_cast<char32_t *>(ws_array_data(p)), s.data(),
                                     s.size());
    return p;
}

// A symbol entry's name as 16-bit text.
static std::u16string dispfn_symbol_name(Word *e) {
    std::u16string s;
    if (sym_name_wide(e))
        s = static_cast<const char16_t *>(sym_name(e));
    else
        for (const uint8_t *p = static_cast<const uint8_t *>(sym_name(e)); *p; p++) s += *p;
    return s;
}

// "∇" and the name of the symbol; NONCE ERROR without one.
static Word *del_name(Word *symbol) {
    if (!symbol) err_raise(EN_NONCE, 0, 0, DISPFN_SOURCE, DISPFN_LINE_NAME);
    return text_vector(U"∇", dispfn_symbol_name(symbol).c_str());
}

Word *disp_code_text(Word code) {
    if (code >= SMALL_CODE_LIMIT) {
        ws_add_ref(code);
        return ws_ptr(code);
    }
    if (code > 0 && code < TOKEN_CODES && tok_glyph((unsigned)code)) return char_scalar(tok_glyph((unsigned)code));
    if (code == CODE_VARIANT) return char_scalar(U'⍠');
    if (code >= CODE_IDIOM_FIRST && code <= CODE_IDIOM_LAST) {
        char16_t text[IDIOM_TEXT_UNITS];
        idiom_text((int)(code - CODE_IDIOM_FIRST), text);
        return text_vector(U"", text);
    }
    const char16_t *name = nullptr;
    if (code >= CODE_SYSOP_FIRST && code < CODE_VARIANT + 4)
        name = sysname_text((int)(code - CODE_SYSOP_FIRST), SYSNAME_OP);
    else if (code >= CODE_SYSFN_FIRST && code < CODE_SYSOP_FIRST)
        name = sysname_text((int)(CODE_SYSOP_FIRST - 1 - code), SYSNAME_FN);
    if (!name || !*name) err_raise(EN_NONCE, 0, 0, DISPFN_SOURCE, DISPFN_LINE_CODE);
    return text_vector(U"", name);  // the name begins with its quad
}

// ---- Spaces ----

Word *disp_space_name(Word value) {
    std::u16string full;
    int levels = 0;
    for (Word *ns = ns_space_of(value); ns && levels <= NS_MAX_ANCESTORS + 1; levels++) {
        size_t n = ns_display_name(ws_word(ns), nullptr, 0);
        std::u16string part(n, u' ');
        ns_display_name(ws_word(ns), part.data(), n + 1);
        full = levels ? part + u"." + full : part;
        ns = ws_is_block(ns[NS_PARENT]) ? ns_space_of(ns[NS_PARENT]) : nullptr;
    }
    return text_vector(U"", full.c_str());
}

void disp_ref_to_text(Word *slot) {
    Word *ns = ns_space_of(*slot);
    if (!ns) err_raise(EN_DOMAIN, 0, 0, DISPFN_SOURCE, DISPFN_LINE_RECORD);
    if (ws_is_block(ns[NS_DISPLAY])) {
        Word form = ns[NS_DISPLAY];
        ws_add_ref(form);
        slot_replace(slot, ws_ptr(form));
        return;
    }
    // The .NET bridge, the object layer and the diagnostic record show their own objects.
    if (net_display_text(slot)) return;
    ns = ns_space_of(*slot);  // read again: the bridge's look-up allocates, which may move it
    Word *flags = frame_extra(ns);
    if (flags && (*flags & NSF_DMX)) return dmx_ns_display(slot);
    if (flags && (*flags & NSF_NULL)) {
        slot_replace(slot, text_vector(U"", u"[Null]"));
        return;
    }
    if (flags && (*flags & NSF_CAST)) return oo_cast_display(slot);
    if (flags && (*flags & NSF_INSTANCE)) {
        slot_replace(slot, oo_unnamed_text(*slot));
        return;
    }
    slot_replace(slot, disp_space_name(*slot));
}

void disp_ref_value(Word *slot) {
    Word *p = ws_ptr(*slot);
    int subtype = frame_subtype(p);
    if (subtype == NS_REF_SUBTYPE || subtype == NS_RECORD_SUBTYPE) return disp_ref_to_text(slot);
    if ((p[2] & 0xFFFF) == RECORD_TYPE_DFN) return disp_dfn_value(slot);
    err_raise(EN_DOMAIN, 0, 0, DISPFN_SOURCE, DISPFN_LINE_RECORD);
}

// ---- Functions ----

// True when the record the dfn's body starts from (the end of its first statement) is the end
// of a line: a dfn of several lines, whose text has no one-line form.
static bool dfn_body_starts_line(const Word *d) {
    Word line = d[DFN_LINE], at = d[DFN_BODY_START];
    if (!ws_is_block(line) || at == 0) return false;
    Word *l = ws_ptr(line);
    return at < (Word)ws_block_words(l) * 8 && *tok_at_offset(l, at) == CTL_DFN_LINE_END;
}

void disp_dfn_value(Word *slot) {
    // A named dfn shows as its name; one whose first statement ends its first line as "{}";
    // any other dfn shows its text.
    if (Word *symbol = dfn_naming_symbol(ws_ptr(*slot))) return slot_replace(slot, del_name(symbol));
    if (dfn_body_starts_line(ws_ptr(*slot))) return slot_replace(slot, text_vector(U"{}", u""));
    disp_listing_to_text(slot);
}

void disp_fn_record(Word *slot) {
    // A .NET method shows the signatures of its overloads.
    if (is_net_method_value(*slot) && net_member_signatures(slot)) return;
    Word *p = ws_ptr(*slot);
    Word *symbol = ws_kind(p) == BK_SYMBOL ? p : si_fn_symbol(p);
    if (ws_kind(p) == BK_SYMBOL) {
        slot_replace(slot, text_vector(U"", dispfn_symbol_name(symbol).c_str()));
        return;
    }
    slot_replace(slot, del_name(symbol));
}

// The bound search forms: the node's code, the composition's code in place of the left
// operand (0: the left operand itself) and in place of the right operand.
struct BoundForm {
    Word code, left, right;
};
static const BoundForm BoundFormTable[] = {
    {256 + 25, 0, 256 + 25}, {256 + 31, 0, TK_IOTA},        {256 + 33, 0, TK_UNION},
    {256 + 49, 0, TK_GRADE_UP}, {256 + 50, 0, TK_GRADE_DOWN}, {256 + 32, TK_EPSILON, 0},
    {256 + 34, TK_INTERSECTION, 0}, {256 + 35, TK_TILDE, 0},
};

// A new node for a bound search form of the node in the slot: a composition with ∘; null for
// other codes.
static Word *bound_form(Word *slot) {
    for (const BoundForm &b : BoundFormTable) {
        if (ws_ptr(*slot)[FNN_CODE] != b.code) continue;
        Word *c = make_fn_node(TK_JOT);
        Word bound = ws_ptr(*slot)[FNN_LEFT];  // after the allocation, which may move it
        c[FNN_LEFT] = b.left ? b.left : bound;
        c[FNN_RIGHT] = b.left ? bound : b.right;
        ws_add_ref(bound);
        return c;
    }
    return nullptr;
}

// A field of a node as displayed: the instance code shows as ".".
static Word node_field(const Word *n, int k) { return n[k] == CODE_INSTANCE ? (Word)TK_DOT : n[k]; }

// The display array of the fields of the node in the slot by the general rule.
static Word *node_fields(Word *slot) {
    int fields[3], d = 0;
    bool glyphs = true;
    Word *n = ws_ptr(*slot);
    for (int k = FNN_LEFT; k <= FNN_RIGHT; k++) {
        Word v = node_field(n, k);
        if (!v) continue;
        glyphs &= v < TOKEN_CODES && tok_glyph((unsigned)v);
        fields[d++] = k;
    }
    if (d == 0) err_raise(EN_NONCE, 0, 0, DISPFN_SOURCE, DISPFN_LINE_CODE);
    if (glyphs) {
        Word *p = ws_alloc_array(ET_CHAR32, 1, d);
        n = ws_ptr(*slot);
        for (int k = 0; k < d; k++)
            reinterpret_cast<char32_t *>(ws_array_data(p))[k] = tok_glyph((unsigned)node_field(n, fields[k]));
        return p;
    }
    if (d == 1) return disp_code_text(node_field(ws_ptr(*slot), fields[0]));
    LocalRoot out;
    roots_link(&out, ws_word(ws_alloc_array(ET_POINTER, 1, d)));
    Word *items = ws_array_data(ws_ptr(out.value));
    for (int k = 0; k < d; k++) items[k] = 0;
    for (int k = 0; k < d; k++) {
        // Fields are read again each time: the allocations move blocks.
        Word *item = disp_code_text(node_field(ws_ptr(*slot), fields[k]));
        ws_array_data(ws_ptr(out.value))[k] = ws_word(item);
    }
    pk_simplify(&out.value);
    roots_unlink(&out);
    return ws_ptr(out.value);
}

// The slot's node is replaced by the node made from it, then shown by the general rule.
static void rewritten_fields(Word *slot, Word *node) {
    slot_replace(slot, node);
    slot_replace(slot, node_fields(slot));
}

void disp_fn_value(Word *slot) {
    Word *n = ws_ptr(*slot);
    Word code = n[FNN_CODE], left = n[FNN_LEFT], right = n[FNN_RIGHT];
    if (code == CODE_SPACE) {
        // Shown as the space's name, "." and the function: a method's records between them
        // (the space it runs in again, its level) are not shown.
        LocalRoot name;
        roots_link(&name, ws_word(disp_space_name(right)));
        Word *node = make_fn_node(TK_DOT);
        Word fn = ws_ptr(*slot)[FNN_LEFT];
        while (ws_is_block(fn) && ws_kind(ws_ptr(fn)) == BK_FNNODE &&
               (ws_ptr(fn)[FNN_CODE] == CODE_SPACE || ws_ptr(fn)[FNN_CODE] == CODE_INSTANCE ||
                ws_ptr(fn)[FNN_CODE] == CODE_BASE_INSTANCE))
            fn = ws_ptr(fn)[FNN_LEFT];
        node[FNN_LEFT] = name.value;
        node[FNN_RIGHT] = fn;
        ws_add_ref(node[FNN_RIGHT]);
        roots_unlink(&name);
        return rewritten_fields(slot, node);
    }
    if (code == CODE_DFN_NODE && ws_is_block(left)) {
        ws_add_ref(left);
        slot_replace(slot, ws_ptr(left));
        return disp_dfn_value(slot);
    }
    if (code == 0 && left >= CODE_IDIOM_FIRST && left <= CODE_IDIOM_LAST && ws_is_block(right))
        return slot_replace(slot, del_name(ws_ptr(right)));
    if (code >= CODE_FN_ARRAY_FIRST && code <= CODE_FN_ARRAY_LAST && !(n[2] & FN_TRAIN) &&
        ws_is_block(right)) {
        // An array of functions (or of operators, with or without their operand) shows as the
        // array itself: each function in it is shown in turn as an item.
        ws_add_ref(right);
        return slot_replace(slot, ws_ptr(right));
    }
    if (Word *node = bound_form(slot)) return rewritten_fields(slot, node);
    slot_replace(slot, node_fields(slot));
}

bool disp_is_listing(Word v) {
    if (!ws_is_block(v)) return false;
    Word *p = ws_ptr(v);
    switch (ws_kind(p)) {
    case BK_FNBODY: return !(p[2] & FN_LOCKED);
    case BK_RECORD: return (p[2] & 0xFFFF) == RECORD_TYPE_DFN;
    case BK_FNNODE:
        return p[FNN_CODE] == 0 && p[FNN_LEFT] >= CODE_IDIOM_FIRST &&
               p[FNN_LEFT] <= CODE_IDIOM_LAST && ws_is_block(p[FNN_RIGHT]);
    default: return false;
    }
}

bool disp_make_displayable(Word *slot, bool top) {
    // Each step leaves an array or a value nearer to one: a node's fields, a record's text.
    for (int steps = 0;; steps++) {
        if (!ws_is_block(*slot)) err_raise(EN_NONCE, 0, 0, DISPFN_SOURCE, DISPFN_LINE_KIND);
        if (top && disp_is_listing(*slot)) return true;
        Word *p = ws_ptr(*slot);
        switch (ws_kind(p)) {
        case BK_SIMPLE: case BK_NESTED: return false;
        case BK_FNNODE: disp_fn_value(slot); break;
        case BK_RECORD: disp_ref_value(slot); break;
        case BK_INDIRECT:  // a reference shows as its text; other indirect values as their values
            if (ns_space_of(*slot)) disp_ref_to_text(slot);
            else fsup_resolve(slot, 0, 1);
            break;
        case BK_FNBODY: case BK_CODE: case BK_SYMBOL: disp_fn_record(slot); break;
        default: err_raise(EN_NONCE, 0, 0, DISPFN_SOURCE, DISPFN_LINE_KIND);
        }
        if (steps > 64) err_raise(EN_NONCE, 0, 0, DISPFN_SOURCE, DISPFN_LINE_KIND);
    }
}
