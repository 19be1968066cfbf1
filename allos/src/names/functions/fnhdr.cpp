// Function headers: recognition of a tokenised header line (fn_header_parse), the
// localisation template built from it, and the header queries of the call and the return.
//
// Plan: the header's tokens are read backwards once into a short list of header items (names,
// system variables, ; ← ( ) and the braces of optional parts), which is then parsed forwards:
// [result ←] [left] name [right] {; local}, where the result is a name, {name} or (names),
// the left argument a name or {name}, the right argument a name or (names), and an operator
// writes (lop name [rop]) in place of the name. A one-line dfn definition is told by its
// trailing closing brace. A header of more than HDR_MAX_ITEMS items is not recognised.
//
// Routines: fn_header_parse, locals_template_make, fn_header_arity, fn_header_result_names.
#include <cstring>

#include "core/defn.h"
#include "core/parseint.h"
#include "memory/pockutil.h"
#include "names/symtab.h"
#include "sysfns/sysvar.h"

const int HDR_MAX_ITEMS = 4096;
const uint8_t TK_BODY_LBRACE = 108, TK_BODY_RBRACE = 109;  // optional parts in a body's line 0

enum HdrKind : uint8_t {
    HT_NAME, HT_SYSVAR, HT_SEMI, HT_ARROW, HT_LPAREN, HT_RPAREN, HT_LBRACE, HT_RBRACE,
    HT_DFN_END, HT_START, HT_COMMENT, HT_BLANKS, HT_IDIOM, HT_OTHER,
};
struct HdrItem {
    HdrKind kind;
    int code;  // name token code, system-variable number, brace or idiom code
};

// The parts of a parsed header. Names are token codes (entry index + 112), 0 for none.
struct HdrParts {
    uint32_t bits;
    int name, left, left_operand, right_operand;
    int result[HDR_MAX_ITEMS];
    int results;
    int right[HDR_MAX_ITEMS];
    int rights;
    int locals[HDR_MAX_ITEMS];  // a system variable is -1 - its number
    int nlocals;
    int top;                    // 1 + the highest name code met
};

static HdrItem hdr_items[HDR_MAX_ITEMS];
static HdrParts hdr_parts;

// One token ending at c as a header item.
static HdrItem hdr_item(const uint8_t *c) {
    int t = c[0];
    if (t >= TOKEN_FIRST_NAME) return {HT_NAME, t};
    switch (t) {
    case TK_ESCAPE:
        if (c[-3] == TOKEN_ESC_NAME) return {HT_NAME, (c[-2] << 8 | c[-1]) + TOKEN_FIRST_NAME};
        return {c[-3] == TOKEN_ESC_BLANKS ? HT_BLANKS : HT_OTHER, 0};
    case TK_SYS_VAR: return {HT_SYSVAR, c[-1]};
    case TK_SEMICOLON: return {HT_SEMI, 0};
    case TK_ASSIGN: return {HT_ARROW, 0};
    case TK_LPAREN: return {HT_LPAREN, 0};
    case TK_RPAREN: return {HT_RPAREN, 0};
    case TK_BODY_LBRACE: return {HT_LBRACE, CTL_LBRACE};
    case TK_BODY_RBRACE: return {HT_RBRACE, CTL_RBRACE_DFN};
    case TK_LINE_START: return {HT_START, 0};
    case TK_COMMENT: return {HT_COMMENT, 0};
    case TK_BLANKS: return {HT_BLANKS, 0};
    case TK_IDIOM: return {HT_IDIOM, c[-1]};
    case TK_CONTROL:
        switch (c[-1]) {
        case CTL_LBRACE: return {HT_LBRACE, CTL_LBRACE};
        case CTL_RBRACE_DFN: case CTL_RBRACE_MONADIC_OP: case CTL_RBRACE_DYADIC_OP:
            return {HT_RBRACE, c[-1]};
        case CTL_DFN_LINE_END: return {HT_DFN_END, CTL_DFN_LINE_END};
        default: return {HT_OTHER, c[-1]};
        }
    default: return {HT_OTHER, t};
    }
}

// The items of the tokens first..last in text order; -1 when there are too many.
static int hdr_read(const uint8_t *first, const uint8_t *last) {
    int n = 0;
    for (const uint8_t *c = last; c >= first; c -= tok_length_back(c)) {
        if (n == HDR_MAX_ITEMS) return -1;
        hdr_items[n++] = hdr_item(c);
    }
    for (int i = 0, j = n - 1; i < j; i++, j--) {
        HdrItem t = hdr_items[i];
        hdr_items[i] = hdr_items[j];
        hdr_items[j] = t;
    }
    return n;
}

// Whether code is among the n codes.
static bool among(int code, const int *codes, int n) {
    for (int i = 0; i < n; i++)
        if (codes[i] == code) return true;
    return false;
}

// Parses items [i, n) as a defined-function header into hdr_parts; the descriptor bits or 0.
static uint32_t hdr_parse_defined(int i, int n) {
    HdrParts &h = hdr_parts;
    const HdrItem *it = hdr_items;
    h.bits = FCW_VALID | FCW_ALWAYS;
    h.name = h.left = h.left_operand = h.right_operand = 0;
    h.results = h.rights = h.nlocals = 0;
    auto at = [&](HdrKind k) { return i < n && it[i].kind == k; };
    // The result, when an arrow follows.
    bool arrow = false;
    for (int k = i; k < n && it[k].kind != HT_SEMI; k++) arrow |= it[k].kind == HT_ARROW;
    if (arrow) {
        h.bits |= FCW_RESULT;
        bool shy = at(HT_LBRACE);
        if (shy) {
            h.bits |= FCW_SHY;
            i++;
        }
        if (at(HT_LPAREN)) {
            h.bits |= FCW_RESULT_STRAND;
            for (i++; at(HT_NAME); i++) h.result[h.results++] = it[i].code;
            if (!at(HT_RPAREN) || h.results == 0) return 0;
            i++;
        } else if (at(HT_NAME)) {
            h.result[h.results++] = it[i++].code;
        } else {
            return 0;
        }
        if (shy && !(at(HT_RBRACE) && it[i++].code == CTL_RBRACE_DFN)) return 0;
        if (!at(HT_ARROW)) return 0;
        i++;
    }
    // Up to three parts before the locals: a name, {name}, or (names).
    struct Part {
        HdrKind kind;  // HT_NAME, HT_LBRACE (optional), HT_LPAREN (group)
        int first, count;
    } parts[4];
    int np = 0;
    while (i < n && it[i].kind != HT_SEMI) {
        if (np == 3) return 0;
        Part &p = parts[np++];
        if (at(HT_NAME)) {
            p = {HT_NAME, i++, 1};
        } else if (at(HT_LBRACE)) {
            i++;
            if (!at(HT_NAME)) return 0;
            p = {HT_LBRACE, i++, 1};
            if (!(at(HT_RBRACE) && it[i].code == CTL_RBRACE_DFN)) return 0;
            i++;
        } else if (at(HT_LPAREN)) {
            int first = ++i;
            while (at(HT_NAME)) i++;
            if (!at(HT_RPAREN) || i == first) return 0;
            p = {HT_LPAREN, first, i - first};
            i++;
        } else {
            return 0;
        }
    }
    // The locals.
    while (at(HT_SEMI)) {
        i++;
        if (at(HT_NAME)) {
            h.locals[h.nlocals++] = it[i++].code;
        } else if (at(HT_SYSVAR)) {
            int v = it[i++].code;
            if (v == SVN_SE || v == SVN_DMX) return 0;
            h.locals[h.nlocals++] = -1 - v;
        } else {
            return 0;
        }
    }
    if (i != n) return 0;
    // The parts: [name], [name right], [left name right]; an operator group (two or three
    // names) stands for the name and is never the last part.
    if (np == 0) return 0;
    int fpart = np == 1 ? 0 : np == 2 ? 0 : 1;
    if (np >= 2) {
        const Part &r = parts[np - 1];
        if (r.kind == HT_LBRACE) return 0;
        h.bits |= FCW_RIGHT;
        if (r.kind == HT_LPAREN) h.bits |= FCW_RIGHT_STRAND;
        for (int k = 0; k < r.count; k++) h.right[h.rights++] = it[r.first + k].code;
    }
    if (np == 3) {
        const Part &l = parts[0];
        if (l.kind == HT_LPAREN) return 0;
        h.left = it[l.first].code;
        h.bits |= FCW_LEFT | (l.kind == HT_LBRACE ? (uint32_t)FCW_LEFT_OPTIONAL : 0u);
    }
    const Part &f = parts[fpart];
    if (f.kind == HT_LBRACE) return 0;
    if (f.kind == HT_LPAREN) {
        if (f.count < 2 || f.count > 3 || np == 1) return 0;
        h.left_operand = it[f.first].code;
        h.name = it[f.first + 1].code;
        h.bits |= FCW_LEFT_OPERAND;
        if (f.count == 3) {
            h.right_operand = it[f.first + 2].code;
            h.bits |= FCW_RIGHT_OPERAND;
        }
    } else {
        h.name = it[f.first].code;
    }
    // Distinctness: the left argument and the operands repeat no right-argument name and
    // differ from each other.
    const int *rs = h.right;
    if (h.left && (among(h.left, rs, h.rights) || h.left == h.left_operand ||
                   h.left == h.right_operand))
        return 0;
    if (h.left_operand && among(h.left_operand, rs, h.rights)) return 0;
    if (h.right_operand &&
        (among(h.right_operand, rs, h.rights) || h.right_operand == h.left_operand))
        return 0;
    // The locals: new names carry consecutive codes just below the top of the line's list.
    int expected = h.top - 1;
    bool name_is_part = among(h.name, h.result, h.results) || h.name == h.left ||
                        among(h.name, rs, h.rights);
    for (int k = h.nlocals - 1; k >= 0; k--) {
        int c = h.locals[k];
        if (c < 0) continue;
        if (c != expected || among(c, rs, h.rights) || (c == h.name && !name_is_part))
            h.bits |= FCW_DUPLICATE;
        expected--;
    }
    return h.bits;
}

FnHeaderInfo *fn_header_parse_bytes(FnHeaderInfo *rec, const uint8_t *first, const uint8_t *last) {
    *rec = FnHeaderInfo{0, 0, 0};
    int n = hdr_read(first, last);
    if (n < 0) return rec;
    HdrParts &h = hdr_parts;
    h.top = 0;
    for (int k = 0; k < n; k++)
        if (hdr_items[k].kind == HT_NAME && hdr_items[k].code + 1 > h.top) h.top = hdr_items[k].code + 1;
    // The trailing tokens: comments, blank runs and idiom marks; a closing brace makes a dfn.
    uint32_t marks = 0;
    int end = n;
    while (end > 0) {
        const HdrItem &t = hdr_items[end - 1];
        if (t.kind == HT_COMMENT || t.kind == HT_BLANKS) {
            end--;
        } else if (t.kind == HT_IDIOM) {
            if (marks) break;
            marks = FCW_IDIOM_MARK;
            rec->code = 256 + (uint64_t)t.code;
            end--;
        } else {
            break;
        }
    }
    int start = 0;
    while (start < end && hdr_items[start].kind == HT_START) start++;
    if (start == 0) return rec;
    if (end > start && (hdr_items[end - 1].kind == HT_DFN_END || hdr_items[end - 1].kind == HT_RBRACE)) {
        int code = hdr_items[end - 1].code;
        uint32_t d = FCW_DFN_HEADER | marks;
        if (code == CTL_RBRACE_MONADIC_OP) d |= FCW_LEFT_OPERAND;
        if (code == CTL_RBRACE_DYADIC_OP) d |= FCW_LEFT_OPERAND | FCW_RIGHT_OPERAND;
        if (end - start >= 3 && hdr_items[start].kind == HT_NAME &&
            hdr_items[start].code == TOKEN_FIRST_NAME && hdr_items[start + 1].kind == HT_ARROW &&
            hdr_items[start + 2].kind == HT_LBRACE) {
            rec->descriptor = d;
            rec->name = TOKEN_FIRST_NAME;
        }
        return rec;
    }
    uint32_t d = hdr_parse_defined(start, end);
    if (d) {
        rec->descriptor = d | marks;
        rec->name = (uint32_t)h.name;
    }
    return rec;
}

FnHeaderInfo *fn_header_parse(FnHeaderInfo *rec, Word *line) {
    const uint8_t *first = tok_bytes(line);
    return fn_header_parse_bytes(rec, first, first + tok_byte_count(line) - 1);
}

// Parses line 0 of a defined function into hdr_parts; false when it does not parse.
static bool hdr_of_function(Word *function) {
    Word *body = ws_ptr(function[FNH_BODY]);
    const uint8_t *b = fn_body_bytes(body);
    Word first = FN_BODY_TABLE_BYTE + 4 * fn_line_count(body) + ((body[2] & FNB_PREFIX) ? 1 : 0);
    FnHeaderInfo info;
    fn_header_parse_bytes(&info, b + first, b + fn_line_end(body, 0));
    return info.descriptor != 0 && !(info.descriptor & FCW_DFN);
}

int fn_header_result_names(Word *function, int *codes, int max) {
    if (!hdr_of_function(function)) return 0;
    int n = hdr_parts.results < max ? hdr_parts.results : max;
    memcpy(codes, hdr_parts.result, (size_t)n * sizeof(int));
    return n;
}

int fn_header_arity(Word *function, int role) {
    Word t = function[2];
    Word strand = role == LR_RIGHT ? FNT_RIGHT_STRAND : FNT_RESULT_STRAND;
    Word has = role == LR_RIGHT ? FNT_RIGHT : FNT_RESULT;
    if (!(t & strand)) return (t & has) ? -1 : 0;
    if (!hdr_of_function(function)) return 0;
    return role == LR_RIGHT ? hdr_parts.rights : hdr_parts.results;
}

// ---- The localisation template ----

const Word TEMPLATE_TYPE = 0x4005;

// The symbol of a name code in the function's name list, uncounted.
static Word name_symbol(Word *function, int code) {
    return ws_ptr(function[FNH_NAMES])[3 + fn_label_item(code)];
}

// Stores entry k of the template: symbol (counted here), prepared value (counted), role.
static void template_put(Word *t, int k, Word symbol, Word value, int role) {
    Word *e = t + LOCALS_FIRST_TRIPLE + 3 * k;
    ws_add_ref(symbol);
    e[LOCT_SYMBOL] = symbol;
    e[LOCT_VALUE] = value;
    e[LOCT_STATE] = role;
}

Word *locals_template_make(Word *function) {
    if (!hdr_of_function(function)) return nullptr;
    const HdrParts &h = hdr_parts;
    Word *body = ws_ptr(function[FNH_BODY]);
    Word lines = fn_line_count(body);
    int labels = 0;
    for (Word l = 1; l < lines; l++)
        if ((fn_line_entry(body, l) >> 4) & 0xFFF) labels++;
    int n = h.nlocals + labels + h.results + (h.left ? 1 : 0) + (h.left_operand ? 1 : 0) +
            (h.right_operand ? 1 : 0) + h.rights;
    if (n == 0) return nullptr;
    // The function is held by the caller; everything is fetched again after each allocation.
    LocalRoot fn;
    ws_add_ref(ws_word(function));
    roots_link(&fn, ws_word(function));
    LocalRoot tr;
    Word *t = ws_alloc_words(LOCALS_FIRST_TRIPLE + 3 * (Word)n);
    t[1] = 1;
    t[2] = TEMPLATE_TYPE;
    memset(t + 3, 0, (size_t)(2 + 3 * n) * 8);
    t[4] = n;
    roots_link(&tr, ws_word(t));
    int k = 0;
    for (int i = h.nlocals - 1; i >= 0; i--) {
        int c = h.locals[i];
        Word sym = c < 0 ? ws_ptr(root_slot(RT_SYSNAMES))[3 + (-1 - c)] : name_symbol(ws_ptr(fn.value), c);
        template_put(ws_ptr(tr.value), k++, sym, 0, c < 0 ? LR_SYSVAR : LR_LOCAL);
    }
    for (Word l = 1; l < lines; l++) {
        Word *b = ws_ptr(ws_ptr(fn.value)[FNH_BODY]);
        int code = (int)((fn_line_entry(b, l) >> 4) & 0xFFF);
        if (!code) continue;
        Word value = ws_word(pk_int_scalar((int32_t)l));
        template_put(ws_ptr(tr.value), k++, name_symbol(ws_ptr(fn.value), code), value, LR_LABEL);
    }
    auto put = [&](int code, int role) {
        template_put(ws_ptr(tr.value), k++, name_symbol(ws_ptr(fn.value), code), 0, role);
    };
    for (int i = 0; i < h.results; i++) put(h.result[i], LR_RESULT);
    if (h.left) put(h.left, LR_LEFT);
    if (h.left_operand) put(h.left_operand, LR_LEFT_OPERAND);
    if (h.right_operand) put(h.right_operand, LR_RIGHT_OPERAND);
    for (int i = 0; i < h.rights; i++) put(h.right[i], LR_RIGHT);
    roots_unlink(&tr);
    slot_release(&fn.value);
    roots_unlink(&fn);
    return ws_ptr(tr.value);
}
