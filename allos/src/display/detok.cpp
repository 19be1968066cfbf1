// Tokenised lines back to APL text (see detok.h). Two passes: backwards from the last byte to
// find where every token starts (token bytes follow their operands), then forwards, writing each
// token with the blank its neighbour asks for.
#include "display/detok.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/defn.h"
#include "core/tokens/keywords.h"
#include "core/tokens/tokens.h"
#include "decimal/decimal.h"
#include "decimal/dtoa.h"
#include "display/numcell.h"
#include "err.h"
#include "ide/ideoptions.h"
#include "memory/intern.h"
#include "memory/unicode.h"
#include "names/functions/locals.h"
#include "names/symtab.h"
#include "sysfns/sysnames.h"

DetokListing detok_listing;

typedef std::u32string Text;

// Spacing state bits: which kinds of token next take a blank before them.
const int SP_CHARS = 1, SP_NUMBER = 2, SP_GLYPH = 4, SP_NAME = 16;
// Spacing states after a token.
const int ST_GLYPH = 8, ST_NAME = 26, DETOK_ST_NUMBER = 27, ST_CHARS = 11, ST_DOT = 2, ST_LINE = 31;

static int code_e_magnitude() {
    int32_t m = ide_options.code_e_magnitude;
    return m == -1 ? 17 : m;
}

int num_code_shorten(char32_t *text, int len) {
    int s = len > 0 && text[0] == U'¯';
    int m = code_e_magnitude();
    if (len <= s + m) return len;
    for (int i = 0; i < len; i++)
        if (text[i] == U'E' || text[i] == U'.') return len;  // code texts with a point end in a digit
    int z = 0;
    while (z < len - s - 1 && text[len - 1 - z] == U'0') z++;
    int digits = len - s, keep = digits - z, e = digits - 1;
    char exp[12];
    int elen = snprintf(exp, sizeof exp, "%d", e);
    int newlen = s + keep + (keep > 1) + 1 + elen;
    if (newlen >= len) return len;
    // a point after the first digit when more remain: the others move one place right
    int q = s + keep;
    if (keep > 1) {
        for (int i = s + keep; i > s + 1; i--) text[i] = text[i - 1];
        text[s + 1] = U'.';
        q++;
    }
    text[q++] = U'E';
    for (int i = 0; i < elen; i++) text[q++] = (char32_t)exp[i];
    return q;
}

// Digits (0.d1…dn × 10^point) as code text at precision 34, into out; answers the length.
static int digits_code_text(const char *digits, int n, int point, int negative, char32_t *out) {
    NumText widths;
    const char16_t *t =
        num_digits_to_text(digits, n, point, negative, NUM_DIGITS_MAX, 0, 0, &widths, u'.', u'¯');
    int len = 0;
    for (; t[len]; len++) out[len] = t[len];
    return num_code_shorten(out, len);
}

static int num_double_code_text(double x, char32_t *out) {
    int point = 0, negative = 0;
    char *end = nullptr;
    if (x == 0) x = 0;  // negative zero lists as 0
    char *d = fp_dtoa(x, DTOA_DIGITS, NUM_DIGITS_MAX, &point, &negative, &end);
    int n = (int)(end - d);
    if (n == 1 && d[0] == '0') n = 0;
    return digits_code_text(d, n, point, negative && n > 0, out);
}

static int num_dec_code_text(const decQuad *x, char32_t *out) {
    char buf[DECQUAD_Pmax + 1];
    int point = 0, negative = 0;
    dec_to_digits(x, DECQUAD_Pmax, 10000, &point, &negative, buf);
    int n = (int)strlen(buf);
    while (n > 1 && buf[n - 1] == '0') n--;
    if (n == 1 && buf[0] == '0') n = 0;
    return digits_code_text(buf, n, point, negative && n > 0, out);
}

static int int_code_text(int64_t v, char32_t *out) {
    char buf[24];
    int n = snprintf(buf, sizeof buf, "%llu", (unsigned long long)(v < 0 ? -(uint64_t)v : (uint64_t)v));
    int q = 0;
    if (v < 0) out[q++] = U'¯';
    for (int i = 0; i < n; i++) out[q++] = (char32_t)buf[i];
    return num_code_shorten(out, q);
}

int detok_number_text(const Word *a, Word k, char32_t *out) {
    const void *d = ws_array_data(const_cast<Word *>(a));
    switch (ws_elem_type(a)) {
    case ET_BOOL: out[0] = U'0' + (static_cast<const uint8_t *>(d)[k >> 3] >> (7 - (k & 7)) & 1); return 1;
    case ET_INT8: return int_code_text(static_cast<const int8_t *>(d)[k], out);
    case ET_INT16: return int_code_text(static_cast<const int16_t *>(d)[k], out);
    case ET_INT32: return int_code_text(static_cast<const int32_t *>(d)[k], out);
    case ET_INT64: return int_code_text(static_cast<const int64_t *>(d)[k], out);
    case ET_DOUBLE: return num_double_code_text(static_cast<const double *>(d)[k], out);
    case ET_DEC128: return num_dec_code_text(static_cast<const decQuad *>(d) + k, out);
    case ET_COMPLEX: {
        const double *z = static_cast<const double *>(d) + 2 * k;
        int n = num_double_code_text(z[0], out);
        if (z[1] != 0) {
            out[n++] = U'J';
            n += num_double_code_text(z[1], out + n);
        }
        return n;
    }
    default: sys_error(116);
    }
}

// ---- Entries of the name list ----

static Word *detok_list_entry(unsigned index) {
    Word *list = ws_ptr(*detok_listing.names_slot);
    if ((int)index >= locals_count(list)) return nullptr;
    Word v = list[3 + index];
    return (uint64_t)v < SMALL_CODE_LIMIT ? nullptr : ws_ptr(v);
}
static bool detok_is_node(const Word *e) { return e[0] == -6 && (e[2] & 0xFFFF) == INTERN_NODE_TYPE; }
// The array of an interned node, seen through the shadow record that stands while the line's
// shadows do.
static Word *node_array(const Word *e) {
    Word *a = ws_ptr(e[INTERN_ARRAY]);
    return ws_kind(a) == BK_INDIRECT ? ws_ptr(a[SHADOW_OUTER]) : a;
}

// A name's characters, or the characters of a text constant.
static Text entry_text(unsigned index) {
    Word *e = detok_list_entry(index);
    Text t;
    if (!e) return t;
    if (detok_is_node(e)) {
        Word *a = node_array(e);
        for (Word i = 0; i < ws_array_count(a); i++) t += (char32_t)char_at(a, i);
    } else if (sym_name_wide(e)) {
        for (const char16_t *s = static_cast<const char16_t *>(sym_name(e)); *s; s++) t += *s;
    } else {
        for (const uint8_t *s = static_cast<const uint8_t *>(sym_name(e)); *s; s++) t += *s;
    }
    return t;
}

// ---- Writing ----

struct DetokOut {
    LineWriter writer;
    int t;            // spacing state
};

static void record_span(int64_t from, int64_t to) {
    if (!detok_listing.spans) return;
    detok_listing.spans->push_back(from);
    detok_listing.spans->push_back(to);
}

// Writes text after a blank when blank is set; answers the position after the blank.
static int64_t detok_put(DetokOut &o, const Text &text, bool blank) {
    if (blank) o.writer(0, 1);
    int64_t at = o.writer(0, 0);
    line_writer_chars = text.data();
    if (!text.empty()) o.writer((int64_t)text.size(), 0);
    record_span(at, o.writer(0, 0));
    return at;
}

static void put_blanks(DetokOut &o, Word n) {
    for (Word k = 0; k < n; k++) o.writer(0, 1);
}

// A constant of the name list: numbers one blank apart, characters in quotes with the quote
// doubled. Answers the position of its first text.
static int64_t put_constant(DetokOut &o, unsigned index) {
    Word *e = detok_list_entry(index);
    if (!e || !detok_is_node(e)) return detok_put(o, Text(), false);
    Word *a = node_array(e);
    if (ElementTypeInfoTable[ws_elem_type(a)].flags & ETF_CHAR) {
        Text t = U"'";
        for (Word i = 0; i < ws_array_count(a); i++) {
            char32_t c = (char32_t)char_at(a, i);
            t += c;
            if (c == U'\'') t += c;
        }
        t += U'\'';
        int64_t at = detok_put(o, t, o.t & SP_CHARS);
        o.t = ST_CHARS;
        return at;
    }
    int64_t first = 0;
    Word n = ws_array_count(a);
    for (Word k = 0; k < n; k++) {
        char32_t buf[160];
        a = node_array(detok_list_entry(index));  // the writer may have moved it
        int len = detok_number_text(a, k, buf);
        int64_t at = detok_put(o, Text(buf, (size_t)len), k > 0 || (o.t & SP_NUMBER));
        if (k == 0) first = at;
    }
    o.t = DETOK_ST_NUMBER;
    return first;
}

// Bytes of the token whose last byte is at b.
static Word token_length(const uint8_t *tk, Word b) {
    uint8_t code = tk[b];
    if (code >= TOKEN_FIRST_NAME) return 1;
    switch (code) {
    case TK_ESCAPE: return b >= 3 && tk[b - 3] == TOKEN_ESC_NAME ? 4 : 5;
    case TK_COMMENT: case TK_DECL_TEXT: case TK_BAD: case TK_NS_DOT: case TK_DOTTED_END:
    case TK_IDIOM: case TK_DIAMOND: return 3;
    case TK_BLANKS: case TK_CONST: case TK_CONST_STRAND: case TK_SELF: case TK_SYS_FN:
    case TK_SYS_VAR: case TK_SYS_NILADIC: case TK_SYS_OP: return 2;
    case TK_CONTROL: return b >= 1 && tk[b - 1] == CTL_DFN_LINE_END ? 7 : 5;
    default: return 1;
    }
}

static int sysname_class(uint8_t code) {
    return code == TK_SYS_FN ? SYSNAME_FN : code == TK_SYS_VAR ? SYSNAME_VAR
           : code == TK_SYS_NILADIC ? SYSNAME_NILADIC : SYSNAME_OP;
}

// The bytes that token indices count from: a TokenLine's from its start byte, a function
// body's (kind 14) from the block's first byte.
const uint8_t *detok_line_bytes(Word *line) {
    return ws_kind(line) == BK_RAW ? reinterpret_cast<uint8_t *>(line) : tok_bytes(line);
}

// The indentation a line was typed with: a TokenLine's header holds it, a body line with
// prefix bytes the byte before its start byte.
static Word typed_indent(Word *line, Word start) {
    if (ws_kind(line) != BK_RAW) return tok_header(line)->leading_blanks;
    return (line[2] & FNB_PREFIX) && start > 0 ? detok_line_bytes(line)[start - 1] : 0;
}

Word detok_token_length(const uint8_t *tk, Word b) { return token_length(tk, b); }

static Text chars16(const char16_t *s) {
    Text t;
    for (; *s; s++) t += *s;
    return t;
}

int64_t detok_line_out(Word target, LineWriter writer, int *indent_state, int stored_indent,
                       Word start) {
    int local_level = 0;
    int &level = indent_state ? *indent_state : local_level;
    // A level is at least one blank and at most 1000, whatever TabStops says.
    int tab = std::clamp(ide_options.tab_stops, 1, 1000);
    int autoformat = ide_options.auto_format;
    DetokOut o{writer, ST_LINE};
    Word n;  // indentation in blanks
    Word *line = ws_ptr(*detok_listing.line_slot);
    if (autoformat || !stored_indent) {
        n = (Word)level * tab;
    } else {
        n = typed_indent(line, start);
        o.t = 0;
    }
    int64_t before = writer(0, 0);

    // Backward pass: where each token starts.
    std::vector<Word> starts;
    const uint8_t *tk = detok_line_bytes(line);
    for (Word b = detok_listing.last; b > start && b > 0;) {
        Word len = token_length(tk, b);
        b -= len;
        if (b < 0) break;
        starts.push_back(b + 1);
        if (tk[b + len] == TK_LABEL_COLON) o.t = 0;
    }

    bool at_start = true, found = false;
    int64_t result = 0;
    for (size_t k = starts.size(); k-- > 0;) {
        line = ws_ptr(*detok_listing.line_slot);
        tk = detok_line_bytes(line);
        Word s = starts[k], e = k > 0 ? starts[k - 1] - 1 : detok_listing.last;
        uint8_t code = tk[e];
        bool covers = target && !found && target >= s && target <= e;
        // The kind of token: 0 nothing written, 1 name-like, 2 glyph, 3 constant, 4 keyword,
        // 5 blank run or comment (ends line start without indenting), 6 dot, 7 diamond, 8 text.
        int kind;
        Text text;
        unsigned index = 0;
        KwLookup kw{};
        if (code >= TOKEN_FIRST_NAME) {
            kind = 1;
            text = entry_text(code - TOKEN_FIRST_NAME);
        } else {
            switch (code) {
            case TK_ESCAPE:
                index = tok_u16_hilo(tk + e - 2);
                if (tk[e - 3] == TOKEN_ESC_NAME) {
                    kind = 1;
                    text = entry_text(index);
                } else if (tk[e - 3] == TOKEN_ESC_BLANKS) {
                    kind = 5;
                    text.assign(index, U' ');
                } else {
                    kind = 3;
                }
                break;
            case TK_CONST: case TK_CONST_STRAND: kind = 3; index = tk[e - 1]; break;
            case TK_COMMENT: kind = 5; text = U"⍝" + entry_text(tok_u16_hilo(tk + e - 2)); break;
            case TK_DECL_TEXT: case TK_BAD: kind = 8; text = entry_text(tok_u16_hilo(tk + e - 2)); break;
            case TK_NS_DOT: case TK_DOT: kind = 6; text = U"."; break;
            case TK_DOTTED_END: case TK_IDIOM: case TK_LINE_START: kind = 0; break;
            case TK_DIAMOND: kind = k > 0 ? 7 : 0; text = U"⋄"; break;
            case TK_BLANKS: kind = 5; text.assign(tk[e - 1], U' '); break;
            case TK_SELF: {
                static const char32_t *const SelfText[6] = {U"⍺", U"⍵", U"∇", U"⍺⍺", U"⍵⍵", U"∇∇"};
                kind = 1;
                text = tk[e - 1] < 6 ? SelfText[tk[e - 1]] : U"";
                break;
            }
            case TK_SYS_FN: case TK_SYS_VAR: case TK_SYS_NILADIC: case TK_SYS_OP: {
                kind = 1;
                text = chars16(sysname_text(tk[e - 1], sysname_class(code)));
                if (text.empty()) text = U"⎕NONCE";
                break;
            }
            case TK_PARENT_SPACE: kind = 1; text = U"##"; break;
            case TK_ROOT_SPACE: kind = 1; text = U"#"; break;
            case TK_ZILDE: kind = 1; text = U"⍬"; break;
            case TK_CONTROL:
                kw.code = tk[e - 1];
                if (kw.code == CTL_DFN_LINE_END) {
                    kind = 0;
                } else if (kw_lookup(&kw)) {
                    kind = kw.display[0] ? 4 : 0;
                    text = chars16(kw.display);
                } else {
                    kind = 4;
                    text = U":Nonce";
                    kw.attr.layout[1] = kw.attr.layout[2] = ST_LINE;
                }
                break;
            default: {
                char16_t g = tok_glyph(code);
                kind = g ? 2 : 0;
                if (g) text = Text(1, g);
            }
            }
        }
        if (kind == 0) {
            if (covers) result = writer(0, 0), found = true;
            continue;
        }
        // A statement keyword that continues or closes a structure ends the block above it,
        // wherever it stands (":If c ⋄ :Leave ⋄ :EndIf" leaves the level as it found it); at
        // the start of a line it also pulls back that line's own indentation. :In and :InEach
        // continue the statement they stand in, and a dfn's braces open no level.
        bool closes = kind == 4 && kw.attr.role == KW_CONTINUES &&
                      (kw.attr.flags & KW_BEGINS_STATEMENT) && level > 0;
        if (closes) level--;
        if (at_start) {
            if (closes) n = n >= tab ? n - tab : 0;
            // A label is written at the margin; the line-start state carries over its colon.
            Word next_end = k > 1 ? starts[k - 2] - 1 : detok_listing.last;
            bool label = kind == 1 && k > 0 && tk[next_end] == TK_LABEL_COLON;
            if (kind == 5) {
                at_start = false;
            } else if (code != TK_LABEL_COLON && !(label && !stored_indent)) {
                put_blanks(o, n);
                o.t = 0;
                at_start = false;
            }
        }
        int64_t at;
        switch (kind) {
        case 1: at = detok_put(o, text, o.t & SP_NAME); o.t = ST_NAME; break;
        case 2: at = detok_put(o, text, o.t & SP_GLYPH); o.t = ST_GLYPH; break;
        case 3: at = put_constant(o, index); break;
        case 4:
            at = detok_put(o, text, o.t & kw.attr.layout[1]);
            o.t = kw.attr.layout[2];
            if (kw.attr.indents) level++, n += tab;
            break;
        case 5:
            if (code == TK_COMMENT) {
                at = detok_put(o, text, false);
                o.t = ST_NAME;
            } else {  // a stored blank run is spacing, not a token text
                put_blanks(o, (Word)text.size());
                at = writer(0, 0);
                o.t = 0;
            }
            break;
        case 6: at = detok_put(o, text, o.t == DETOK_ST_NUMBER); o.t = ST_DOT; break;
        case 7: at = detok_put(o, text, true); o.t = ST_LINE; break;
        default:
            at = detok_put(o, text, code == TK_BAD && (o.t & SP_NAME));
            o.t = text.size() == 1 && text[0] != U':' && text[0] != U'¯' ? 0 : ST_NAME;
        }
        if (covers) result = at, found = true;
        if (at_start && code == TK_LABEL_COLON) {
            // the statement after a label starts at the indentation column; the session
            // writer's position is the width left on its line, the buffer's its length
            int64_t now = writer(0, 0);
            int64_t pos = writer == tty_put_run ? before - now : now - before;
            n = n > pos ? n - pos : 0;
        }
    }
    if (!target) return before;
    return found ? result : writer(0, 0);
}
