// Transformation strings of ⎕R and ⎕S: the compiler (xform_compile_char over a small state
// machine) and the expansion of a compiled string for one match (xform_apply).
//
// The compiled form is UTF-8 text in which a 0 byte starts a control item:
//   0 0            a literal NUL character
//   0 1+c n        group n (0 the whole match), n below 64
//   0 2+c name 0   the named group
//   0 4+c          the whole current block
// where c is 32 to upper-case the item, 64 to lower-case it, 0 to leave it as it is.
// Every error of a string is raised while it is compiled, before any input is read; only a
// group the match has no room for, or a name the pattern does not define, waits for a match.
//
// The array entry of the compiler is xform_compile_array.
#include <cwctype>

#include "err.h"
#include "interchange/pcre.h"
#include "memory/unicode.h"

namespace {

enum PcreXformLine : int32_t {
    LINE_ESCAPE = 201, LINE_UNTERMINATED = 202, LINE_RANGE = 203, LINE_NUMERIC = 204,
    LINE_NAME_EXPECTED = 205, PCRE_XFORM_LINE_NAME = 206, LINE_HEX = 207, LINE_APPLY_RANGE = 208,
    LINE_APPLY_NAME = 209,
};
// ST_CASED follows \u or \l: the item to case comes next, optionally after its own backslash.
enum State { ST_PLAIN, ST_ESCAPE, ST_NUMBER, PCRE_XFORM_ST_NAME, ST_X, ST_HEX, ST_CASED };
const int CTL_NUL = 0, CTL_GROUP = 1, CTL_NAME = 2, CTL_BLOCK = 4;
const int CASE_UPPER = 32, CASE_LOWER = 64;
const int MAX_NAME = 32;

// The compiler's state, reset at the start of each string.
struct XformCompiler {
    int state;
    int case_flag;
    uint32_t number;  // group number, name length or hex value
};
XformCompiler xc;

[[noreturn]] void pcre_xform_fail(int32_t detail, int32_t line) {
    err_raise(EN_DOMAIN, detail, 0, RX_SOURCE, line);
}

void control(RegexBuffer *b, int code) {
    uint8_t bytes[2] = {0, (uint8_t)code};
    rbuf_append(b, bytes, 2);
}

bool pcre_xform_name_char(uint32_t c) { return c == '_' || iswalnum((wint_t)c); }

// One character of the string.
void compile_char(RegexBuffer *b, uint32_t c) {
    switch (xc.state) {
    case ST_CASED:
        xc.state = ST_ESCAPE;
        if (c == '\\') return;
        compile_char(b, c);
        return;
    case ST_PLAIN:
        if (c == 0) control(b, CTL_NUL);
        else if (c == '%') control(b, CTL_BLOCK);
        else if (c == '&') {
            control(b, CTL_GROUP);
            rbuf_append(b, reinterpret_cast<const uint8_t *>("\0"), 1);
        } else if (c == '\\') xc.state = ST_ESCAPE;
        else rbuf_put_char(b, c);
        return;
    case ST_ESCAPE:
        xc.state = ST_PLAIN;
        if (c == '%' || c == '&') {
            if (!xc.case_flag) {
                rbuf_put_char(b, c);
                return;
            }
            control(b, (c == '%' ? CTL_BLOCK : CTL_GROUP) + xc.case_flag);
            if (c == '&') rbuf_append(b, reinterpret_cast<const uint8_t *>("\0"), 1);
            xc.case_flag = 0;
        } else if (c >= '0' && c <= '9') {
            control(b, CTL_GROUP + xc.case_flag);
            uint8_t n = (uint8_t)(c - '0');
            rbuf_append(b, &n, 1);
            xc.case_flag = 0;
        } else if (c == '(') {
            control(b, CTL_GROUP + xc.case_flag);
            xc.case_flag = 0;
            xc.state = ST_NUMBER;
            xc.number = 0;
        } else if (c == '<') {
            control(b, CTL_NAME + xc.case_flag);
            xc.case_flag = 0;
            xc.state = PCRE_XFORM_ST_NAME;
            xc.number = 0;
        } else if (c == '\\') {
            rbuf_put_char(b, c);
        } else if (c == 'u' || c == 'l') {
            if (xc.case_flag) pcre_xform_fail(RXD_BAD_ESCAPE, LINE_ESCAPE);
            xc.case_flag = c == 'u' ? CASE_UPPER : CASE_LOWER;
            xc.state = ST_CASED;
        } else if (c == 'n' || c == 'r') {
            rbuf_put_char(b, c == 'n' ? 10 : 13);
            xc.case_flag = 0;
        } else if (c == 'x') {
            xc.state = ST_X;
        } else {
            pcre_xform_fail(RXD_BAD_ESCAPE, LINE_ESCAPE);
        }
        return;
    case ST_NUMBER:
        if (c >= '0' && c <= '9') {
            // Capped so that a long run of digits cannot overflow: anything at 64 or more fails.
            xc.number = xc.number * 10 + (c - '0');
            if (xc.number > 1000) xc.number = 1000;
        } else if (c == ')') {
            if (xc.number >= 64) pcre_xform_fail(RXD_GROUP_RANGE, LINE_RANGE);
            uint8_t n = (uint8_t)xc.number;
            rbuf_append(b, &n, 1);
            xc.state = ST_PLAIN;
        } else {
            pcre_xform_fail(RXD_BAD_NUMERIC, LINE_NUMERIC);
        }
        return;
    case PCRE_XFORM_ST_NAME:
        if (c == '>') {
            if (xc.number == 0) pcre_xform_fail(RXD_NAME_EXPECTED, LINE_NAME_EXPECTED);
            rbuf_append(b, reinterpret_cast<const uint8_t *>("\0"), 1);
            xc.state = ST_PLAIN;
            return;
        }
        if (!pcre_xform_name_char(c) || ++xc.number > MAX_NAME) pcre_xform_fail(RXD_BAD_NAME, PCRE_XFORM_LINE_NAME);
        rbuf_put_char(b, c);
        return;
    case ST_X:
        if (c != '{') pcre_xform_fail(RXD_BAD_ESCAPE, LINE_ESCAPE);
        xc.state = ST_HEX;
        xc.number = 0;
        return;
    default: {  // ST_HEX
        if (c == '}') {
            if (xc.number == 0) pcre_xform_fail(RXD_BAD_HEX, LINE_HEX);
            rbuf_put_char(b, xc.number);
            xc.state = ST_PLAIN;
            return;
        }
        int d = c >= '0' && c <= '9' ? (int)(c - '0')
                : c >= 'a' && c <= 'f' ? (int)(c - 'a' + 10)
                : c >= 'A' && c <= 'F' ? (int)(c - 'A' + 10)
                                       : -1;
        if (d < 0) pcre_xform_fail(RXD_BAD_HEX, LINE_HEX);
        xc.number = xc.number * 16 + (uint32_t)d;
        if (xc.number >= 0x110000) pcre_xform_fail(RXD_BAD_HEX, LINE_HEX);
        return;
    }
    }
}

// Appends group g of the match, cased.
void put_group(RegexBuffer *out, const PCRE2_SIZE *ov, int g, int case_flag, const uint8_t *block) {
    PCRE2_SIZE s = ov[2 * g], e = ov[2 * g + 1];
    if (s == PCRE2_UNSET || e == PCRE2_UNSET || e < s) return;
    rbuf_append_cased(out, block + s, (int64_t)(e - s), case_flag);
}

}  // namespace

RegexBuffer *xform_compile_array(Word *p) {
    RegexBuffer *b = rbuf_new();
    xc = XformCompiler{ST_PLAIN, 0, 0};
    Word n = ws_array_count(p);
    for (Word i = 0; i < n; i++) {
        uint32_t c = char_at(p, i);
        if (c > 0x10FFFF || (c >= 0xD800 && c < 0xE000))
            err_raise(RX_EN_TRANSLATION, RXD_TO_UTF8, 0, RX_SOURCE, LINE_ESCAPE);
        compile_char(b, c);
    }
    // A case flag still pending at the end is dropped.
    if (xc.state != ST_PLAIN) pcre_xform_fail(RXD_UNTERMINATED, LINE_UNTERMINATED);
    return b;
}

void xform_apply(const RegexBuffer *xf, RegexBuffer *out, const pcre2_code *code,
                 const PCRE2_SIZE *ovector, int count, const uint8_t *block, int64_t length) {
    const uint8_t *p = xf->data, *end = xf->data + xf->length;
    while (p < end) {
        // A run of literal text up to the next control item.
        const uint8_t *q = p;
        while (q < end && *q) q++;
        rbuf_append(out, p, q - p);
        if (q >= end) break;
        int ctl = q[1];
        int kind = ctl & 31, case_flag = ctl & (CASE_UPPER | CASE_LOWER);
        p = q + 2;
        if (kind == CTL_NUL) {
            uint8_t zero = 0;
            rbuf_append(out, &zero, 1);
        } else if (kind == CTL_GROUP) {
            int g = *p++;
            if (g >= count) pcre_xform_fail(RXD_GROUP_RANGE, LINE_APPLY_RANGE);
            put_group(out, ovector, g, case_flag, block);
        } else if (kind == CTL_NAME) {
            const uint8_t *name = p;
            while (*p) p++;
            int g = pcre2_substring_number_from_name(code, name);
            p++;
            if (g < 0 || g >= count) {
                char16_t text[2 * MAX_NAME + 2];
                utf16_from_utf8(text, sizeof text / sizeof text[0], reinterpret_cast<const char *>(name),
                                (size_t)(p - 1 - name));
                err_raise(EN_DOMAIN, RXD_GROUP_NAME, 0, RX_SOURCE, LINE_APPLY_NAME, text);
            }
            put_group(out, ovector, g, case_flag, block);
        } else {
            rbuf_append_cased(out, block, length, case_flag);
        }
    }
}
