// ⎕R and ⎕S on plain words: the literal fast path, which finds the patterns with the find
// primitive (⍷) instead of the regex library.
//
// Plan:
//  - The conditions are tested in the order of ReasonTable; the first that fails is the reason
//    (DOMAIN ERROR with Optimise 2, else the general path runs). The form errors of the general
//    path are raised on the way, patterns first.
//  - The text stays an APL character array: each block (the whole text, or one line of it in
//    line mode when it has two lines or more) gets one mask per pattern from ⍷, and the matches
//    are read off the masks: the leftmost next occurrence wins, the lower pattern at one
//    position, and every pattern's next occurrence moves past the match (one character on
//    under OM).
//  - ⎕R gathers its text as 32-bit characters in the C heap; ⎕S gathers pattern numbers or
//    code values; the result is made once at the end. The engine's error hook frees them.
//
// Routine: rx_try_literal (its conditions in order with the reasons of Optimise 2; lines as blocks
// in line mode).
#include <cstdlib>
#include <cstring>

#include "core/parseint.h"
#include "err.h"
#include "interchange/pcre_call.h"
#include "memory/pockutil.h"
#include "memory/unicode.h"
#include "operators/op.h"
#include "search/find.h"

namespace {

enum PcreLiteralLine : int32_t { LINE_REASON = 801, LINE_FORM = 802, PCRE_LITERAL_LINE_MEMORY = 803 };

enum Reason {
    R_INPUT, R_FUNCTION, R_IC, R_NEOL, R_ML, R_OUTPUT, R_NO_PATTERNS, R_TOO_MANY, R_EMPTY,
    R_REGEX, R_TOO_MANY_CODES, R_NO_CODES, R_NOT_LITERAL, R_RESULT_TEXT, R_NONE,
};
const char16_t *const ReasonTable[R_NONE] = {
    u"single character array input required", u"transformation is a function",
    u"IC option is set", u"NEOL option is set", u"ML option is set", u"output is to file",
    u"zero search patterns", u"too many search patterns", u"zero length search pattern",
    u"regex in search pattern", u"too many transformation codes", u"zero transformation codes",
    u"transformation string is not a simple literal", u"Option ResultText is set",
};
const int MAX_PATTERNS = 16;

bool pcre_literal_is_simple(Word v) { return pi_is_block(v) && ws_kind(ws_ptr(v)) == BK_SIMPLE; }
bool pcre_literal_is_chars(Word v) {
    return pcre_literal_is_simple(v) && (ElementTypeInfoTable[ws_elem_type(ws_ptr(v))].flags & ETF_CHAR);
}
int pcre_literal_rank_of(Word v) { return pi_is_block(v) ? ws_rank(ws_ptr(v)) : 0; }
Word node_word(int which) { return ws_ptr(pi_top_frame()[OPF_NODE])[which]; }

[[noreturn]] void form(uint32_t en, int32_t detail) { err_raise(en, detail, 0, RX_SOURCE, LINE_FORM); }

// The operands are read from the node each time they are used: every allocation may move them.
// Pattern i of the left operand, and the transformation string of pattern i.
Word pattern_at(int i) {
    Word a = node_word(FNN_LEFT);
    return pi_kind(a) == BK_NESTED ? ws_array_data(ws_ptr(a))[i] : a;
}
Word xform_at(int i) {
    Word b = node_word(FNN_RIGHT);
    if (pi_kind(b) != BK_NESTED) return b;
    Word *p = ws_ptr(b);
    return ws_array_data(p)[ws_array_count(p) == 1 ? 0 : i];
}

// A growing array of 32-bit values in the C heap.
struct Values {
    uint32_t *data;
    int64_t count, capacity;
};
// Room for n more values.
void values_reserve(Values *v, int64_t n) {
    if (v->count + n <= v->capacity) return;
    int64_t cap = v->capacity ? 2 * v->capacity : 256;
    while (cap < v->count + n) cap *= 2;
    uint32_t *d = static_cast<uint32_t *>(realloc(v->data, (size_t)cap * sizeof(uint32_t)));
    if (!d) err_raise(EN_LIMIT, 3, 0, RX_SOURCE, PCRE_LITERAL_LINE_MEMORY);
    v->data = d;
    v->capacity = cap;
}
void values_put(Values *v, uint32_t x) {
    values_reserve(v, 1);
    v->data[v->count++] = x;
}

// The state of one fast call, in the C heap only while the call runs (no function is called).
struct Literal {
    int replace;
    int patterns;
    int64_t length[MAX_PATTERNS];
    int codes[4], code_count, code_rank;  // code_count -1: strings
    int om;
    Values out;    // ⎕R: the text; ⎕S: numbers or pattern numbers
    int widest;    // ⎕R: the widest character type seen
};
Literal lit;

void lit_release() {
    free(lit.out.data);
    lit = Literal{};
}


int width_rank(int type) { return type == ET_CHAR32 ? 2 : type == ET_CHAR16 ? 1 : 0; }

bool is_meta(uint32_t c) {
    return c == '$' || c == '(' || c == ')' || c == '*' || c == '+' || c == '.' || c == '?' ||
           c == '[' || c == '\\' || c == '^' || c == '{' || c == '|';
}

// Characters that the general path refuses (surrogates, beyond U+10FFFF) are refused here
// too, with its error.
void check_unicode(Word *p) {
    if (ws_elem_type(p) == ET_CHAR8 || ws_elem_type(p) == ET_CHARAV) return;
    Word n = ws_array_count(p);
    for (Word i = 0; i < n; i++) {
        uint32_t c = char_at(p, i);
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            err_raise(RX_EN_TRANSLATION, RXD_TO_UTF8, 0, RX_SOURCE, LINE_FORM);
    }
}

// The conditions, with the form errors of the operands on the way: the first reason that
// fails, or R_NONE.
int pcre_literal_check(const RegexOptions &o, int replace) {
    Word y = Rarg();
    if (!pcre_literal_is_chars(y) || pcre_literal_rank_of(y) > 1) return R_INPUT;
    Word b = node_word(FNN_RIGHT);
    if (!operand_is_array(b, 0)) return R_FUNCTION;
    if (o.compile & PCRE2_CASELESS) return R_IC;
    if (o.neol) return R_NEOL;
    if (o.ml_limit || o.ml_nth) return R_ML;
    if (Larg()) return R_OUTPUT;
    Word a = node_word(FNN_LEFT);
    if (!a) form(EN_SYNTAX, RXD_PATTERN_FORMAT);
    Word n = 1;
    if (pi_kind(a) == BK_NESTED) {
        if (pcre_literal_rank_of(a) != 1) form(EN_RANK, RXD_PATTERN_FORMAT);
        n = ws_array_count(ws_ptr(a));
    }
    if (n == 0) return R_NO_PATTERNS;
    if (n > MAX_PATTERNS) return R_TOO_MANY;
    lit.patterns = (int)n;
    for (Word i = 0; i < n; i++) {
        Word p = pi_kind(a) == BK_NESTED ? ws_array_data(ws_ptr(a))[i] : a;
        if (!pcre_literal_is_chars(p)) form(EN_DOMAIN, RXD_PATTERN_FORMAT);
        if (pcre_literal_rank_of(p) > 1) form(EN_RANK, RXD_PATTERN_FORMAT);
        Word *pp = ws_ptr(p);
        Word k = ws_array_count(pp);
        if (k == 0) return R_EMPTY;
        for (Word j = 0; j < k; j++)
            if (is_meta(char_at(pp, j))) return R_REGEX;
        check_unicode(pp);
        lit.length[i] = k;
    }
    // The transformation.
    lit.code_count = -1;
    if (pi_kind(b) == BK_NESTED) {
        if (pcre_literal_rank_of(b) != 1) form(EN_RANK, RXD_XFORM_FORMAT);
        Word m = ws_array_count(ws_ptr(b));
        if (m != 1 && m != n) form(EN_LENGTH, RXD_XFORM_FORMAT);
        Word first = ws_array_data(ws_ptr(b))[0];
        for (Word i = 0; i < m; i++) {
            Word s = ws_array_data(ws_ptr(b))[i];
            if (!pcre_literal_is_chars(s) || pcre_literal_rank_of(s) > 1) form(EN_DOMAIN, RXD_XFORM_FORMAT);
            if (i && s == first) continue;
            Word *sp = ws_ptr(s);
            check_unicode(sp);
            for (Word j = 0; j < ws_array_count(sp); j++) {
                uint32_t c = char_at(sp, j);
                if (c == '%' || c == '&' || c == '\\') return R_NOT_LITERAL;
            }
        }
    } else if (pcre_literal_is_chars(b)) {
        if (pcre_literal_rank_of(b) > 1) form(EN_DOMAIN, RXD_XFORM_FORMAT);
        Word *sp = ws_ptr(b);
        check_unicode(sp);
        for (Word j = 0; j < ws_array_count(sp); j++) {
            uint32_t c = char_at(sp, j);
            if (c == '%' || c == '&' || c == '\\') return R_NOT_LITERAL;
        }
    } else if (pcre_literal_is_simple(b)) {
        Word *p = ws_ptr(b);
        if (ws_rank(p) > 1) form(EN_RANK, RXD_XFORM_FORMAT);
        if (replace) form(EN_DOMAIN, RXD_XFORM_FORMAT);
        Word m = ws_array_count(p);
        for (Word i = 0; i < m; i++) {
            double d = pk_item_as_double(p, (int64_t)i, -1);
            if (d != 0 && d != 1 && d != 2 && d != 3) form(EN_DOMAIN, RXD_XFORM_FORMAT);
        }
        if (m > 4) return R_TOO_MANY_CODES;
        if (m == 0) return R_NO_CODES;
        for (Word i = 0; i < m; i++) lit.codes[i] = (int)pk_item_as_double(p, (int64_t)i, -1);
        lit.code_count = (int)m;
        lit.code_rank = ws_rank(p);
    } else {
        form(EN_DOMAIN, RXD_XFORM_FORMAT);
    }
    if (replace && o.result_text == 1) return R_RESULT_TEXT;
    check_unicode(ws_ptr(Rarg()));
    return R_NONE;
}

// The first set bit of the mask at or after from, or -1.
int64_t next_bit(const uint8_t *bits, int64_t n, int64_t from) {
    int64_t i = from;
    while (i < n) {
        if ((i & 7) == 0) {
            while (i + 8 <= n && bits[i >> 3] == 0) i += 8;
            if (i >= n) break;
        }
        if (bits[i >> 3] & (0x80 >> (i & 7))) return i;
        i++;
    }
    return -1;
}

template <class C> void pcre_literal_copy_units(const void *from, uint32_t *to, int64_t n) {
    const C *s = static_cast<const C *>(from);
    for (int64_t i = 0; i < n; i++) to[i] = s[i];
}

// Appends characters from..to of the simple character array p to the ⎕R text.
void put_range(Word *p, int64_t from, int64_t to) {
    int64_t n = to - from;
    if (n <= 0) return;
    values_reserve(&lit.out, n);
    uint32_t *d = lit.out.data + lit.out.count;
    const void *data = ws_array_data(p);
    switch (ws_elem_type(p)) {
    case ET_CHAR8: pcre_literal_copy_units<uint8_t>(static_cast<const uint8_t *>(data) + from, d, n); break;
    case ET_CHAR16: pcre_literal_copy_units<uint16_t>(static_cast<const uint16_t *>(data) + from, d, n); break;
    case ET_CHAR32: pcre_literal_copy_units<uint32_t>(static_cast<const uint32_t *>(data) + from, d, n); break;
    default:
        for (int64_t i = 0; i < n; i++) d[i] = char_at(p, from + i);
        break;
    }
    lit.out.count += n;
    int w = width_rank(ws_elem_type(p));
    if (w > lit.widest) lit.widest = w;
}

// Appends the characters of the simple character array p to the ⎕R text.
void pcre_literal_put_chars(Word *p) { put_range(p, 0, ws_array_count(p)); }

// One block: the text in *text (a rooted character vector), block number.
void process_block(Word *text, int64_t block) {
    int n = lit.patterns;
    LocalRoot mask[MAX_PATTERNS];
    for (int i = 0; i < n; i++) {
        roots_link(&mask[i]);
        Word p = pattern_at(i);
        ws_add_ref(p);
        ws_add_ref(*text);
        pi_reg_set(REG_LARG, p);
        pi_reg_set(REG_RARG, *text);
        prim_find();
        mask[i].value = Rslt();
        Rslt() = 0;
        pi_reg_set(REG_LARG, 0);
        pi_reg_set(REG_RARG, 0);
    }
    // No allocation from here on: the masks and the text stay where they are.
    Word *t = ws_ptr(*text);
    int64_t len = ws_array_count(t);
    const uint8_t *bits[MAX_PATTERNS];
    int64_t next[MAX_PATTERNS];
    for (int i = 0; i < n; i++) {
        bits[i] = reinterpret_cast<const uint8_t *>(ws_array_data(ws_ptr(mask[i].value)));
        next[i] = next_bit(bits[i], len, 0);
    }
    int64_t copy = 0;
    if (lit.replace) values_reserve(&lit.out, len + 64);
    for (;;) {
        int best = -1;
        for (int i = 0; i < n; i++)
            if (next[i] >= 0 && (best < 0 || next[i] < next[best])) best = i;
        if (best < 0) break;
        int64_t q = next[best];
        if (lit.replace) {
            put_range(t, copy, q);
            pcre_literal_put_chars(ws_ptr(xform_at(best)));
            copy = q + lit.length[best];
        } else if (lit.code_count < 0) {
            values_put(&lit.out, (uint32_t)best);
        } else {
            for (int k = 0; k < lit.code_count; k++) {
                int64_t v = lit.codes[k] == 0 ? q : lit.codes[k] == 1 ? lit.length[best]
                          : lit.codes[k] == 2 ? block : best;
                if (v > 2147483647) err_raise(EN_LIMIT, RXD_TOO_LONG, 0, RX_SOURCE, PCRE_LITERAL_LINE_MEMORY);
                values_put(&lit.out, (uint32_t)v);
            }
        }
        int64_t past = q + (lit.om ? 1 : lit.length[best]);
        for (int i = 0; i < n; i++)
            if (next[i] >= 0 && next[i] < past) next[i] = next_bit(bits[i], len, past);
    }
    if (lit.replace) {
        put_range(t, copy, len);
        int w = width_rank(ws_elem_type(t));
        if (w > lit.widest) lit.widest = w;
    }
    for (int i = n - 1; i >= 0; i--) {
        slot_release(&mask[i].value);
        roots_unlink(&mask[i]);
    }
}

// The length of the line ending at i of the text (0 for none).
int ending_at(Word *t, int64_t i, int64_t n) {
    uint32_t c = char_at(t, i);
    if (c == 13) return i + 1 < n && char_at(t, i + 1) == 10 ? 2 : 1;
    return c == 10 || c == 11 || c == 12 || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// Runs the blocks of the text in Rarg.
void pcre_literal_run(const RegexOptions &o) {
    LocalRoot text, line;
    roots_link(&text, Rarg());
    ws_add_ref(text.value);
    roots_link(&line);
    if (pcre_literal_rank_of(text.value) == 0) {
        Word *v = ws_alloc_array(ws_elem_type(ws_ptr(text.value)), 1, 1);
        memcpy(ws_array_data(v), ws_array_data(ws_ptr(text.value)), ElementTypeInfoTable[ws_elem_type(v)].size);
        slot_release(&text.value);
        text.value = ws_word(v);
    }
    int64_t n = ws_array_count(ws_ptr(text.value));
    // A final line without an ending counts too: two lines or more when an ending is followed
    // by text, or there are two endings.
    bool split = false;
    if (o.line_mode && n) {
        int64_t endings = 0, last_end = -1;
        for (int64_t i = 0; i < n && endings < 2;) {
            int k = ending_at(ws_ptr(text.value), i, n);
            if (k) {
                endings++;
                last_end = i + k;
            }
            i += k ? k : 1;
        }
        split = endings >= 2 || (endings == 1 && last_end < n);
    }
    if (!split) {
        process_block(&text.value, 0);
    } else {
        int type = ws_elem_type(ws_ptr(text.value));
        int64_t start = 0, block = 0;
        while (start <= n) {
            int64_t i = start;
            int k = 0;
            while (i < n && !(k = ending_at(ws_ptr(text.value), i, n))) i++;
            if (i >= n && start == n) break;  // nothing after the last ending
            Word *v = ws_alloc_array(type, 1, i - start);
            size_t size = ElementTypeInfoTable[type].size;
            memcpy(ws_array_data(v), reinterpret_cast<const uint8_t *>(ws_array_data(ws_ptr(text.value))) + start * size,
                   (size_t)(i - start) * size);
            line.value = ws_word(v);
            process_block(&line.value, block++);
            slot_release(&line.value);
            if (lit.replace)
                for (int j = 0; j < k; j++) values_put(&lit.out, char_at(ws_ptr(text.value), i + j));
            start = i + k;
            if (k == 0) break;
        }
    }
    roots_unlink(&line);
    slot_release(&text.value);
    roots_unlink(&text);
}

// Rslt from what the blocks gathered (none: 0).
Word make_result() {
    if (lit.replace) {
        if (!lit.out.count) return 0;
        int type = lit.widest == 2 ? ET_CHAR32 : lit.widest == 1 ? ET_CHAR16 : ET_CHAR8;
        Word *v = ws_alloc_array(type, 1, lit.out.count);
        void *d = ws_array_data(v);
        const uint32_t *s = lit.out.data;
        int64_t n = lit.out.count;
        if (type == ET_CHAR8)
            for (int64_t i = 0; i < n; i++) static_cast<uint8_t *>(d)[i] = (uint8_t)s[i];
        else if (type == ET_CHAR16)
            for (int64_t i = 0; i < n; i++) static_cast<uint16_t *>(d)[i] = (uint16_t)s[i];
        else
            memcpy(d, s, (size_t)n * sizeof(uint32_t));
        return ws_word(v);
    }
    int64_t per = lit.code_count < 0 ? 1 : lit.code_count;
    int64_t matches = lit.out.count / per;
    if (!matches) return 0;
    if (lit.code_count >= 0 && lit.code_rank == 0) {
        Word *v = ws_alloc_array(ET_INT32, 1, matches);
        memcpy(ws_array_data(v), lit.out.data, (size_t)matches * sizeof(int32_t));
        pk_squeeze(v);
        return ws_word(v);
    }
    LocalRoot r, item;
    roots_link(&r, ws_word(ws_alloc_array(ET_POINTER, 1, matches)));
    roots_link(&item);
    for (int64_t m = 0; m < matches; m++) {
        if (lit.code_count < 0) {
            Word s = xform_at((int)lit.out.data[m]);
            if (pcre_literal_rank_of(s) == 0) {
                Word *v = ws_alloc_array(ws_elem_type(ws_ptr(s)), 1, 1);
                memcpy(ws_array_data(v), ws_array_data(ws_ptr(xform_at((int)lit.out.data[m]))),
                       ElementTypeInfoTable[ws_elem_type(v)].size);
                item.value = ws_word(v);
            } else {
                ws_add_ref(s);
                item.value = s;
            }
        } else {
            Word *v = ws_alloc_array(ET_INT32, 1, per);
            memcpy(ws_array_data(v), lit.out.data + m * per, (size_t)per * sizeof(int32_t));
            item.value = ws_word(v);
        }
        ws_array_data(ws_ptr(r.value))[m] = item.value;
        item.value = 0;
    }
    roots_unlink(&item);
    roots_unlink(&r);
    return r.value;
}

}  // namespace

void rx_literal_release() { lit_release(); }

int rx_try_literal(const RegexOptions &o, int replace) {
    lit_release();
    lit.replace = replace;
    lit.om = o.om;
    int reason = pcre_literal_check(o, replace);
    if (reason != R_NONE) {
        lit_release();
        if (o.optimise == 2)
            err_raise(EN_DOMAIN, RXD_CANNOT_OPTIMISE, 0, RX_SOURCE, LINE_REASON, ReasonTable[reason]);
        return 2;
    }
    pcre_literal_run(o);
    Word r = make_result();
    int kind = lit.code_count < 0 ? XK_STRINGS : XK_CODES;
    if (!r) {
        int type = replace || kind == XK_STRINGS ? ET_CHAR8 : ET_INT32;
        r = ws_word(ws_alloc_array(type, 1, 0));
    }
    lit_release();
    pi_reg_set(REG_LARG, 0);
    pi_reg_set(REG_RARG, 0);
    pi_reg_set(REG_RSLT, r);
    return kind;
}
