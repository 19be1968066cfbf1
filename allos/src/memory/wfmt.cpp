// The 16-bit printf-style formatter. One pass over the format: literal units are copied, each
// directive is parsed into a Spec, its insert taken by index, and its text laid out by put_field
// (sign or prefix, zeros, padding). Output goes through Out, which counts what did not fit, so a
// full buffer never stops the parse early and the answer says whether everything fitted.
#include "memory/wfmt.h"

#include <cerrno>
#include <cstring>

#include "memory/unicode.h"

namespace {

struct Out {
    char16_t *buffer;
    size_t room;  // units that may still be written before the NUL
    size_t written;
    bool full;

    void put(char16_t c) {
        if (room == 0 || full) {  // once something did not fit, nothing after it is written
            full = true;
            return;
        }
        buffer[written++] = c;
        room--;
    }
    void put_n(char16_t c, size_t n) {
        for (size_t k = 0; k < n; k++) put(c);
    }
    void put_text(const char16_t *s, size_t n) {
        for (size_t k = 0; k < n; k++) {
            // A surrogate pair goes whole or not at all.
            if (s[k] >= 0xD800 && s[k] < 0xDC00 && k + 1 < n && room == 1) {
                full = true;
                return;
            }
            put(s[k]);
        }
    }
};

struct Spec {
    bool left = false, zero = false, plus = false, space = false, alt = false;
    int width = 0;
    int precision = -1;  // -1: none
    int length = 0;      // 0 none, -1 h, -2 hh, 1 l/ll/j/z/t
    char16_t conv = 0;
};

// Reads digits at *f; answers their value, capped so that it never overflows.
int read_number(const char16_t *&f) {
    int n = 0;
    while (*f >= u'0' && *f <= u'9') {
        if (n < 100000) n = n * 10 + (*f - u'0');
        f++;
    }
    return n;
}

// Bytes of an integer insert as the directive reads it: its own width, cut by h and hh.
int int_bytes(const WfmtArg &a, int length) {
    int bytes = a.size ? a.size : 8;
    if (length == -1 && bytes > 2) bytes = 2;
    if (length == -2 && bytes > 1) bytes = 1;
    return bytes;
}

// The insert's bits at that width.
uint64_t int_bits(const WfmtArg &a, int length) {
    int bytes = int_bytes(a, length);
    return bytes >= 8 ? a.u : a.u & ((uint64_t(1) << (8 * bytes)) - 1);
}

// The next insert as an integer for "*", or none.
bool star_value(const WfmtArg *inserts, size_t count, size_t &next, int &value) {
    if (next >= count) return false;
    const WfmtArg &a = inserts[next++];
    if (a.kind != WFMT_INT && a.kind != WFMT_UINT) return false;
    int64_t v = a.kind == WFMT_INT ? a.i : (int64_t)(a.u > 100000 ? 100000 : a.u);
    if (v > 100000) v = 100000;
    if (v < -100000) v = -100000;
    value = (int)v;
    return true;
}

// Lays out a field: prefix (sign or 0x), zeros up to the precision, the digits or text, padded
// to the width.
void put_field(Out &out, const Spec &s, const char16_t *prefix, size_t prefix_len,
               const char16_t *body, size_t body_len, size_t zeros) {
    size_t total = prefix_len + zeros + body_len;
    size_t pad = (size_t)s.width > total ? (size_t)s.width - total : 0;
    if (!s.left && !s.zero) out.put_n(u' ', pad);
    out.put_text(prefix, prefix_len);
    if (!s.left && s.zero) out.put_n(u'0', pad);
    out.put_n(u'0', zeros);
    out.put_text(body, body_len);
    if (s.left) out.put_n(u' ', pad);
}

void put_integer(Out &out, Spec s, const WfmtArg &a) {
    bool is_signed = s.conv == u'd' || s.conv == u'i';
    uint64_t bits = int_bits(a, s.length);
    int nbits = 8 * int_bytes(a, s.length);
    bool negative = false;
    uint64_t magnitude = bits;
    if (is_signed && (bits >> (nbits - 1)) & 1) {
        negative = true;
        magnitude = nbits == 64 ? ~bits + 1 : ((uint64_t(1) << nbits) - bits);
    }
    unsigned base = s.conv == u'x' || s.conv == u'X' ? 16 : s.conv == u'o' ? 8 : 10;
    const char *digits = s.conv == u'X' ? "0123456789ABCDEF" : "0123456789abcdef";
    char16_t body[24];
    size_t n = 0;
    for (uint64_t v = magnitude; v; v /= base) body[n++] = (char16_t)digits[v % base];
    for (size_t k = 0; k < n / 2; k++) {
        char16_t t = body[k];
        body[k] = body[n - 1 - k];
        body[n - 1 - k] = t;
    }
    if (magnitude == 0 && s.precision != 0) body[n++] = u'0';
    char16_t prefix[2];
    size_t prefix_len = 0;
    if (is_signed && negative) prefix[prefix_len++] = u'-';
    else if (is_signed && s.plus) prefix[prefix_len++] = u'+';
    else if (is_signed && s.space) prefix[prefix_len++] = u' ';
    if (s.alt && base == 16 && magnitude != 0) {
        prefix[prefix_len++] = u'0';
        prefix[prefix_len++] = s.conv;
    }
    size_t zeros = s.precision > (int)n ? (size_t)s.precision - n : 0;
    if (s.alt && base == 8 && zeros == 0 && (n == 0 || body[0] != u'0')) zeros = 1;
    if (s.precision >= 0) s.zero = false;  // a precision rules the zeros
    put_field(out, s, prefix, prefix_len, body, n, zeros);
}

void put_char(Out &out, Spec s, const WfmtArg &a) {
    uint64_t c = a.kind == WFMT_INT && a.i < 0 ? 0xFFFD : int_bits(a, s.length);
    char16_t body[2];
    size_t n = 0;
    if (c > 0x10FFFF) c = 0xFFFD;
    if (c >= 0x10000) {
        body[n++] = (char16_t)(0xD800 + ((c - 0x10000) >> 10));
        body[n++] = (char16_t)(0xDC00 + (c & 0x3FF));
    } else {
        body[n++] = (char16_t)c;
    }
    s.zero = false;
    put_field(out, s, nullptr, 0, body, n, 0);
}

// Decodes the next piece of UTF-8 text t (bytes long) from *at into chunk, never splitting a
// sequence; answers the units and moves *at past the piece.
size_t utf8_piece(const char *t, size_t bytes, size_t *at, char16_t (&chunk)[128]) {
    size_t take = bytes - *at < 120 ? bytes - *at : 120;
    size_t whole = take;
    while (whole < bytes - *at && whole > 0 && ((uint8_t)t[*at + whole] & 0xC0) == 0x80) whole--;
    if (whole > 0) take = whole;
    Word n = utf16_from_utf8(chunk, 128, t + *at, take);
    *at += take;
    return n < 0 ? 0 : (size_t)n;
}

// Copies a text insert, at most precision 16-bit units, padded to the width.
void put_string(Out &out, Spec s, const WfmtArg &a) {
    s.zero = false;
    size_t limit = s.precision >= 0 ? (size_t)s.precision : SIZE_MAX;
    if (a.kind == WFMT_STR16) {
        const char16_t *t = a.s16 ? a.s16 : u"";
        size_t n = 0;
        while (n < limit && t[n]) n++;
        put_field(out, s, nullptr, 0, t, n, 0);
        return;
    }
    // 8-bit text is UTF-8: measured first for the padding, then decoded piece by piece.
    const char *t = a.s8 ? a.s8 : "";
    size_t bytes = strlen(t);
    char16_t chunk[128];
    size_t units = 0;
    for (size_t at = 0; at < bytes && units < limit;) units += utf8_piece(t, bytes, &at, chunk);
    if (units > limit) units = limit;
    size_t pad = (size_t)s.width > units ? (size_t)s.width - units : 0;
    if (!s.left) out.put_n(u' ', pad);
    for (size_t at = 0, left = units; at < bytes && left > 0;) {
        size_t k = utf8_piece(t, bytes, &at, chunk);
        if (k > left) k = left;
        out.put_text(chunk, k);
        left -= k;
    }
    if (s.left) out.put_n(u' ', pad);
}

void put_pointer(Out &out, Spec s, const WfmtArg &a) {
    if (a.u == 0) {
        s.zero = false;
        put_field(out, s, nullptr, 0, u"(nil)", 5, 0);
        return;
    }
    WfmtArg v(a.u);
    s.conv = u'x';
    s.alt = true;
    s.length = 1;
    put_integer(out, s, v);
}

}  // namespace

int wfmt_vsnprintf(char16_t *buffer, size_t capacity, const char16_t *fmt, const WfmtArg *inserts,
                   size_t count) {
    Out out = {buffer, capacity ? capacity - 1 : 0, 0, capacity == 0};
    size_t next = 0;
    for (const char16_t *f = fmt; *f;) {
        if (*f != u'%') {
            size_t n = *f >= 0xD800 && *f < 0xDC00 && f[1] >= 0xDC00 && f[1] < 0xE000 ? 2 : 1;
            out.put_text(f, n);  // a surrogate pair of the format goes whole or not at all
            f += n;
            continue;
        }
        const char16_t *start = f++;
        if (*f == u'%') {
            out.put(*f++);
            continue;
        }
        Spec s;
        for (;; f++) {
            if (*f == u'-') s.left = true;
            else if (*f == u'0') s.zero = true;
            else if (*f == u'+') s.plus = true;
            else if (*f == u' ') s.space = true;
            else if (*f == u'#') s.alt = true;
            else break;
        }
        if (*f == u'*') {
            f++;
            int w;
            if (star_value(inserts, count, next, w)) {
                if (w < 0) {
                    s.left = true;
                    w = -w;
                }
                s.width = w;
            }
        } else {
            s.width = read_number(f);
        }
        if (*f == u'.') {
            f++;
            int p = 0;
            if (*f == u'*') {
                f++;
                if (!star_value(inserts, count, next, p) || p < 0) p = -1;
            } else {
                p = read_number(f);
            }
            s.precision = p;
        }
        if (*f == u'h') {
            f++;
            s.length = -1;
            if (*f == u'h') {
                f++;
                s.length = -2;
            }
        } else if (*f == u'l') {
            f++;
            s.length = 1;
            if (*f == u'l') f++;
        } else if (*f == u'j' || *f == u'z' || *f == u't') {
            f++;
            s.length = 1;
        }
        s.conv = *f;
        if (s.left) s.zero = false;
        bool numeric = s.conv == u'd' || s.conv == u'i' || s.conv == u'u' || s.conv == u'x' ||
                       s.conv == u'X' || s.conv == u'o' || s.conv == u'c';
        bool text = s.conv == u's';
        bool pointer = s.conv == u'p';
        if (!numeric && !text && !pointer) {
            // Not a directive of ours: copy it as it stands (a "%" at the end alone).
            const char16_t *end = *f ? f + 1 : f;
            out.put_text(start, (size_t)(end - start));
            f = end;
            continue;
        }
        f++;
        if (next >= count) continue;  // a missing insert formats as nothing
        const WfmtArg &a = inserts[next++];
        bool is_int = a.kind == WFMT_INT || a.kind == WFMT_UINT;
        bool is_text = a.kind == WFMT_STR16 || a.kind == WFMT_STR8;
        if (numeric && is_int) {
            if (s.conv == u'c') put_char(out, s, a);
            else put_integer(out, s, a);
        } else if (text && is_text) {
            put_string(out, s, a);
        } else if (pointer && a.kind != WFMT_NONE) {
            put_pointer(out, s, a);
        }
    }
    if (capacity) buffer[out.written] = 0;
    if (out.full) {
        errno = ERANGE;
        return -1;
    }
    return (int)out.written;
}
