// Services over the scanner: the session's tokenising step (host_tokenise_line) and I-beam 60,
// the token listing (tokenise_lines).
#include "scan.h"

#include <cstring>
#include <string>
#include <vector>

#include <double-conversion/double-conversion.h>

#include "char_macros.h"
#include "decimal.h"
#include "err.h"
#include "intern.h"
#include "keywords.h"
#include "locals.h"
#include "regs.h"
#include "symtab.h"
#include "sysnames.h"
#include "tokens.h"
#include "unicode.h"

// Links the control structures of a newly tokenised line. Answers what a system without
// control-structure links would: there is nothing to link.
static void ctrl_link_line() {}

int host_tokenise_line() {
    slot_release(&reg_ctx.regs[REG_LINE].value);
    locals_release();
    reg_ctx.local_names = ws_word(locals_new(LOCALS_FIRST_ROOM));
    int r = scan_line(nullptr, nullptr);
    locals_trim_pop();
    slot_release(&Rarg());
    if (r == SCAN_OK) ctrl_link_line();
    return r;
}

// ---- Token texts ----
//
// Until the detokeniser arrives each token is made text here, one token at a time: glyphs from
// TokenGlyphTable, names, quoted strings, comments, and numbers by the listing's own rules.

typedef std::u32string Text;

// Digits (no trailing zeros; none for 0) with point p (the value is 0.digits × 10^p) as APL
// number text: exponent form when more than 5 zeros would follow the point before the first
// digit, or more than 34 digits stand before it.
static Text digits_text(const char *digits, int n, int p, bool negative) {
    Text t;
    if (negative) t += U'¯';
    if (n == 0) return t + U'0';
    if (p < -5 || p > 34) {
        t += (char32_t)digits[0];
        if (n > 1) {
            t += U'.';
            for (int i = 1; i < n; i++) t += (char32_t)digits[i];
        }
        t += U'E';
        int e = p - 1;
        if (e < 0) t += U'¯';
        std::string es = std::to_string(e < 0 ? -e : e);
        for (char c : es) t += (char32_t)c;
        return t;
    }
    if (p <= 0) {
        t += U"0.";
        t.append((size_t)-p, U'0');
        for (int i = 0; i < n; i++) t += (char32_t)digits[i];
        return t;
    }
    for (int i = 0; i < n || i < p; i++) {
        if (i == p) t += U'.';
        t += i < n ? (char32_t)digits[i] : U'0';
    }
    return t;
}

// The shortest digits that read back as d.
static Text double_text(double d) {
    char buf[24];
    bool sign = false;
    int len = 0, point = 0;
    double_conversion::DoubleToStringConverter::DoubleToAscii(
        d, double_conversion::DoubleToStringConverter::SHORTEST, 0, buf, sizeof buf, &sign, &len,
        &point);
    if (len == 1 && buf[0] == '0') len = 0;
    return digits_text(buf, len, point, sign && len > 0);
}

static Text decimal_text(const decQuad *x) {
    char buf[DECQUAD_Pmax + 1];
    int point = 0, negative = 0;
    dec_to_digits(x, DECQUAD_Pmax, 10000, &point, &negative, buf);
    int n = (int)strlen(buf);
    while (n > 0 && buf[n - 1] == '0') n--;
    return digits_text(buf, n, point, negative && n > 0);
}

static Text int_text(int64_t v) {
    Text t;
    if (v < 0) t += U'¯';
    std::string s = std::to_string(v < 0 ? -(uint64_t)v : (uint64_t)v);
    for (char c : s) t += (char32_t)c;
    return t;
}

// Item k of a simple numeric array as text.
static Text number_text(Word *a, Word k) {
    const void *d = ws_array_data(a);
    switch (ws_elem_type(a)) {
    case ET_BOOL: return int_text(static_cast<const uint8_t *>(d)[k >> 3] >> (7 - (k & 7)) & 1);
    case ET_INT8: return int_text(static_cast<const int8_t *>(d)[k]);
    case ET_INT16: return int_text(static_cast<const int16_t *>(d)[k]);
    case ET_INT32: return int_text(static_cast<const int32_t *>(d)[k]);
    case ET_INT64: return int_text(static_cast<const int64_t *>(d)[k]);
    case ET_DOUBLE: return double_text(static_cast<const double *>(d)[k]);
    case ET_DEC128: return decimal_text(static_cast<const decQuad *>(d) + k);
    case ET_COMPLEX: {
        const double *z = static_cast<const double *>(d) + 2 * k;
        Text t = double_text(z[0]);
        if (z[1] != 0) t += U'J' + double_text(z[1]);
        return t;
    }
    default: return Text();
    }
}

static Text chars_text(Word *a) {
    Text t;
    Word n = ws_array_count(a);
    for (Word i = 0; i < n; i++) t += (char32_t)char_at(a, i);
    return t;
}

// The entry at a name-list index: a symbol, or the array of an interned node.
static Word *list_entry(Word *list, unsigned index) {
    if ((int)index >= locals_count(list)) return nullptr;
    Word v = list[3 + index];
    return (uint64_t)v < SMALL_CODE_LIMIT ? nullptr : ws_ptr(v);
}
static bool is_node(const Word *e) { return e[0] == -6 && (e[2] & 0xFFFF) == INTERN_NODE_TYPE; }

static Text entry_text(Word *list, unsigned index) {
    Word *e = list_entry(list, index);
    if (!e) return Text();
    if (is_node(e)) return chars_text(ws_ptr(e[INTERN_ARRAY]));
    Text t;
    if (sym_name_wide(e))
        for (const char16_t *s = static_cast<const char16_t *>(sym_name(e)); *s; s++) t += *s;
    else
        for (const uint8_t *s = static_cast<const uint8_t *>(sym_name(e)); *s; s++) t += *s;
    return t;
}

// The texts of a constant: a quoted string, or one text per number.
static void constant_texts(Word *list, unsigned index, std::vector<Text> &out) {
    Word *e = list_entry(list, index);
    if (!e || !is_node(e)) return;
    Word *a = ws_ptr(e[INTERN_ARRAY]);
    if (ElementTypeInfoTable[ws_elem_type(a)].flags & ETF_CHAR) {
        Text t = U"'";
        for (char32_t c : chars_text(a)) t += c == U'\'' ? Text(U"''") : Text(1, c);
        out.push_back(t + U'\'');
        return;
    }
    Word n = ws_array_count(a);
    for (Word k = 0; k < n; k++) out.push_back(number_text(a, k));
}

static Text system_name_text(uint8_t code, uint8_t marker) {
    int cls = marker == TK_SYS_FN       ? SYSNAME_FN
              : marker == TK_SYS_VAR    ? SYSNAME_VAR
              : marker == TK_SYS_NILADIC ? SYSNAME_NILADIC
                                         : SYSNAME_OP;
    Text t;
    for (const char16_t *s = sysname_text(code, cls); *s; s++) t += *s;
    return t;
}

// The texts of the token whose last byte is at b (b > 0), appended to out; answers the token's
// first byte.
static Word token_texts(const uint8_t *t, Word b, Word *list, std::vector<Text> &out) {
    static const char32_t *const SelfText[6] = {U"⍺", U"⍵", U"∇", U"⍺⍺", U"⍵⍵", U"∇∇"};
    uint8_t code = t[b];
    if (code >= TOKEN_FIRST_NAME) {
        out.push_back(entry_text(list, code - TOKEN_FIRST_NAME));
        return b;
    }
    switch (code) {
    case TK_ESCAPE: {
        unsigned index = tok_u16_hilo(t + b - 2);
        uint8_t letter = t[b - 3];
        if (letter == TOKEN_ESC_NAME) {
            out.push_back(entry_text(list, index));
            return b - 3;
        }
        if (letter != TOKEN_ESC_BLANKS) constant_texts(list, index, out);
        return b - 4;
    }
    case TK_COMMENT: out.push_back(U"⍝" + entry_text(list, tok_u16_hilo(t + b - 2))); return b - 2;
    case TK_DECL_TEXT:
    case TK_BAD: out.push_back(entry_text(list, tok_u16_hilo(t + b - 2))); return b - 2;
    case TK_NS_DOT: out.push_back(U"."); return b - 2;
    case TK_DOTTED_END:
    case TK_IDIOM: return b - 2;
    case TK_DIAMOND: out.push_back(U"⋄"); return b - 2;
    case TK_BLANKS: return b - 1;
    case TK_CONST:
    case TK_CONST_STRAND: constant_texts(list, t[b - 1], out); return b - 1;
    case TK_SELF: out.push_back(t[b - 1] < 6 ? SelfText[t[b - 1]] : U""); return b - 1;
    case TK_SYS_FN:
    case TK_SYS_VAR:
    case TK_SYS_NILADIC:
    case TK_SYS_OP: out.push_back(system_name_text(t[b - 1], code)); return b - 1;
    case TK_PARENT_SPACE: out.push_back(U"##"); return b;
    case TK_CONTROL: {
        uint8_t ctl = t[b - 1];
        if (ctl == CTL_DFN_LINE_END) return b - 6;
        const char16_t *d = kw_display_text(ctl);
        Text s;
        for (; *d; d++) s += *d;
        if (!s.empty()) out.push_back(s);
        return b - 4;
    }
    default: {
        char16_t g = tok_glyph(code);
        if (g) out.push_back(Text(1, g));
        return b;
    }
    }
}

// The texts of every token of the line in the current-line register, in source order.
static std::vector<Text> line_texts() {
    Word *line = ws_ptr(reg_ctx.regs[REG_LINE].value);
    Word *list = ws_ptr(reg_ctx.local_names);
    const uint8_t *t = tok_bytes(line);
    Word b = tok_byte_count(line) - 1;
    // A line with statement separators ends in one for its last statement: it shows nothing.
    if (b > 0 && t[b] == TK_DIAMOND) b -= 3;
    std::vector<Text> texts;
    while (b > 0) {
        std::vector<Text> one;
        b = token_texts(t, b, list, one) - 1;
        for (size_t k = one.size(); k-- > 0;) texts.push_back(one[k]);
    }
    return std::vector<Text>(texts.rbegin(), texts.rend());
}

// A nested vector of char32 vectors of the texts (count 1).
static Word *texts_array(const std::vector<Text> &texts) {
    LocalRoot r;
    roots_link(&r, ws_word(ws_alloc_array(ET_POINTER, 1, (Word)texts.size())));
    for (size_t k = 0; k < texts.size(); k++) {
        Word *v = ws_alloc_array(ET_CHAR32, 1, (Word)texts[k].size());
        memcpy(ws_array_data(v), texts[k].data(), texts[k].size() * 4);
        ws_array_data(ws_ptr(r.value))[k] = ws_word(v);
    }
    roots_unlink(&r);
    return ws_ptr(r.value);
}

// Scans the text in Rarg with a fresh name list; answers its texts. LIMIT ERROR when the scan
// fails. Rarg is consumed.
static Word *tokenise_one() {
    reg_ctx.local_names = ws_word(locals_new(LOCALS_FIRST_ROOM));
    int r = scan_line(nullptr, nullptr);
    locals_pop_shadows();
    slot_release(&Rarg());
    if (r != SCAN_OK) {
        locals_release();
        err_raise(EN_LIMIT, 0, 0, "tokenise", 366);
    }
    Word *texts = texts_array(line_texts());
    slot_release(&reg_ctx.regs[REG_LINE].value);
    locals_release();
    return texts;
}

void tokenise_lines() {
    // The argument, the current line and the name list wait in local roots.
    LocalRoot arg, line, names;
    roots_link(&arg, Rarg());
    Rarg() = 0;
    roots_link(&line, reg_ctx.regs[REG_LINE].value);
    line.pos = reg_ctx.regs[REG_LINE].pos;
    reg_ctx.regs[REG_LINE].value = 0;
    roots_link(&names, reg_ctx.local_names);
    reg_ctx.local_names = 0;

    Word *a = ws_ptr(arg.value);
    bool simple = (uint64_t)arg.value >= SMALL_CODE_LIMIT && ws_kind(a) == BK_SIMPLE;
    bool nested = (uint64_t)arg.value >= SMALL_CODE_LIMIT && ws_kind(a) == BK_NESTED;
    if (!simple && !nested) err_raise(EN_DOMAIN, 0, 0, "tokenise", 457);
    Word *result;
    if (simple) {
        if (!(ElementTypeInfoTable[ws_elem_type(a)].flags & ETF_CHAR))
            err_raise(EN_DOMAIN, 0, 0, "tokenise", 457);
        if (ws_rank(a) > 2) err_raise(EN_RANK, 0, 0, "tokenise", 356);
        if (ws_rank(a) < 2) {
            ws_add_ref(arg.value);
            Rarg() = arg.value;
            result = tokenise_one();
        } else {
            chars_convert_type(&arg.value, ET_CHAR32, 0);
            Word rows = ws_ptr(arg.value)[3], cols = ws_ptr(arg.value)[4];
            LocalRoot out;
            roots_link(&out, ws_word(ws_alloc_array(ET_POINTER, 1, rows)));
            for (Word k = 0; k < rows; k++) {
                Word *v = ws_alloc_array(ET_CHAR32, 1, cols);
                const char32_t *row =
                    reinterpret_cast<const char32_t *>(ws_array_data(ws_ptr(arg.value))) + k * cols;
                memcpy(ws_array_data(v), row, (size_t)cols * 4);
                Rarg() = ws_word(v);
                Word *texts = tokenise_one();
                ws_array_data(ws_ptr(out.value))[k] = ws_word(texts);
            }
            roots_unlink(&out);
            result = ws_ptr(out.value);
        }
    } else {
        if (ws_rank(a) != 1) err_raise(EN_RANK, 0, 0, "tokenise", 448);
        Word n = ws_array_count(a);
        for (Word k = 0; k < n; k++) {
            Word item = ws_array_data(a)[k];
            Word *p = ws_ptr(item);
            if ((uint64_t)item < SMALL_CODE_LIMIT || ws_kind(p) != BK_SIMPLE ||
                !(ElementTypeInfoTable[ws_elem_type(p)].flags & ETF_CHAR))
                err_raise(EN_DOMAIN, 0, 0, "tokenise", 457);
            if (ws_rank(p) > 1) err_raise(EN_RANK, 0, 0, "tokenise", 453);
        }
        LocalRoot out;
        roots_link(&out, ws_word(ws_alloc_array(ET_POINTER, 1, n)));
        for (Word k = 0; k < n; k++) {
            Word item = ws_array_data(ws_ptr(arg.value))[k];
            ws_add_ref(item);
            Rarg() = item;
            Word *texts = tokenise_one();
            ws_array_data(ws_ptr(out.value))[k] = ws_word(texts);
        }
        roots_unlink(&out);
        result = ws_ptr(out.value);
    }
    slot_release(&Rslt());
    Rslt() = ws_word(result);

    slot_release(&arg.value);
    roots_unlink(&names);
    reg_ctx.local_names = names.value;
    roots_unlink(&line);
    reg_ctx.regs[REG_LINE].value = line.value;
    reg_ctx.regs[REG_LINE].pos = line.pos;
    roots_unlink(&arg);
}
