// The UTF-8 text buffers of ⎕R and ⎕S (rbuf_) and the character counts over their text.
//
// Every buffer is linked first into one list, so that rbuf_free_all can free whatever an error
// left alive. A buffer starts at 64 bytes and doubles when an append does not fit. Characters go
// in as UTF-8 only when they are Unicode scalar values: a surrogate or a code point above
// U+10FFFF is TRANSLATION ERROR "Unicode to UTF-8 translation error", so the library is only
// ever given valid UTF-8.
//
// Routines (rbuf_): a list of live buffers, rbuf_append_array (refusing what is no Unicode scalar
// value), rbuf_to_chars (in the narrowest type), rbuf_append_cased; utf8_span_chars.
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "err.h"
#include "interchange/pcre.h"
#include "memory/unicode.h"
#include "sysfns/casemap.h"

namespace {

enum PcreTextLine : int32_t { PCRE_TEXT_LINE_MEMORY = 101, PCRE_TEXT_LINE_TOO_LONG = 102, LINE_TO_UTF8 = 103, LINE_FROM_UTF8 = 104 };

RegexBuffer *live_buffers;
int live_count;

[[noreturn]] void pcre_text_out_of_memory() {
    err_raise(EN_LIMIT, 3, ((uint64_t)ENOMEM << 32) | 1, RX_SOURCE, PCRE_TEXT_LINE_MEMORY);
}

// Room for n more bytes.
void reserve(RegexBuffer *b, int64_t n) {
    if (b->length + n <= b->capacity) return;
    int64_t cap = b->capacity;
    while (cap < b->length + n) {
        if (cap > INT64_MAX / 4) err_raise(EN_LIMIT, RXD_TOO_LONG, 0, RX_SOURCE, PCRE_TEXT_LINE_TOO_LONG);
        cap *= 2;
    }
    uint8_t *d = static_cast<uint8_t *>(realloc(b->data, (size_t)cap));
    if (!d) pcre_text_out_of_memory();
    b->data = d;
    b->capacity = cap;
}

[[noreturn]] void to_utf8_error() {
    err_raise(RX_EN_TRANSLATION, RXD_TO_UTF8, 0, RX_SOURCE, LINE_TO_UTF8);
}

inline int encode(uint32_t c, uint8_t *out) {
    if (c < 0x80) {
        out[0] = (uint8_t)c;
        return 1;
    }
    if (c < 0x800) {
        out[0] = (uint8_t)(0xC0 | c >> 6);
        out[1] = (uint8_t)(0x80 | (c & 63));
        return 2;
    }
    if (c < 0x10000) {
        if (c >= 0xD800 && c < 0xE000) to_utf8_error();
        out[0] = (uint8_t)(0xE0 | c >> 12);
        out[1] = (uint8_t)(0x80 | ((c >> 6) & 63));
        out[2] = (uint8_t)(0x80 | (c & 63));
        return 3;
    }
    if (c > 0x10FFFF) to_utf8_error();
    out[0] = (uint8_t)(0xF0 | c >> 18);
    out[1] = (uint8_t)(0x80 | ((c >> 12) & 63));
    out[2] = (uint8_t)(0x80 | ((c >> 6) & 63));
    out[3] = (uint8_t)(0x80 | (c & 63));
    return 4;
}

// One character of valid UTF-8 made here: its code point, *n its bytes.
inline uint32_t decode(const uint8_t *p, int64_t left, int *n) {
    uint8_t b = p[0];
    int k = utf8_lead_length(b);
    if (k > left) err_raise(RX_EN_INTERNAL, RXD_FROM_UTF8, 0, RX_SOURCE, LINE_FROM_UTF8);
    *n = k;
    switch (k) {
    case 1: return b;
    case 2: return (uint32_t)(b & 31) << 6 | (p[1] & 63);
    case 3: return (uint32_t)(b & 15) << 12 | (uint32_t)(p[1] & 63) << 6 | (p[2] & 63);
    default:
        return (uint32_t)(b & 7) << 18 | (uint32_t)(p[1] & 63) << 12 | (uint32_t)(p[2] & 63) << 6 |
               (p[3] & 63);
    }
}

template <class C> void append_units(RegexBuffer *b, const C *s, Word n) {
    reserve(b, n);
    for (Word i = 0; i < n; i++) {
        uint32_t c = s[i];
        if (c < 0x80) {
            b->data[b->length++] = (uint8_t)c;
            continue;
        }
        reserve(b, 4 + (n - i));
        b->length += encode(c, b->data + b->length);
    }
}

}  // namespace

RegexBuffer *rbuf_new() {
    RegexBuffer *b = static_cast<RegexBuffer *>(malloc(sizeof(RegexBuffer)));
    if (!b) pcre_text_out_of_memory();
    b->data = static_cast<uint8_t *>(malloc(64));
    if (!b->data) {
        free(b);
        pcre_text_out_of_memory();
    }
    b->capacity = 64;
    b->length = 0;
    b->prev = nullptr;
    b->next = live_buffers;
    if (live_buffers) live_buffers->prev = b;
    live_buffers = b;
    live_count++;
    return b;
}

void rbuf_free(RegexBuffer **holder) {
    RegexBuffer *b = *holder;
    if (!b) return;
    *holder = nullptr;
    if (b->prev) b->prev->next = b->next;
    else live_buffers = b->next;
    if (b->next) b->next->prev = b->prev;
    free(b->data);
    free(b);
    live_count--;
}

void rbuf_free_all() {
    while (live_buffers) {
        RegexBuffer *b = live_buffers;
        rbuf_free(&b);
    }
}

int rbuf_live_count() { return live_count; }

void rbuf_put_char(RegexBuffer *b, uint32_t c) {
    reserve(b, 4);
    b->length += encode(c, b->data + b->length);
}

void rbuf_append(RegexBuffer *b, const uint8_t *bytes, int64_t n) {
    if (n <= 0) return;
    reserve(b, n);
    memcpy(b->data + b->length, bytes, (size_t)n);
    b->length += n;
}

void rbuf_append_cased(RegexBuffer *b, const uint8_t *bytes, int64_t n, int case_flag) {
    if (!case_flag) {
        rbuf_append(b, bytes, n);
        return;
    }
    for (int64_t i = 0; i < n;) {
        int k;
        uint32_t c = decode(bytes + i, n - i, &k);
        rbuf_put_char(b, case_map_char(c, case_flag == 32));
        i += k;
    }
}

void rbuf_put_line_end(RegexBuffer *b, int type) {
    static const uint32_t Ends[10][2] = {
        {0, 0}, {0, 0}, {13, 0}, {10, 0}, {13, 10}, {0x85, 0}, {12, 0}, {0x2028, 0}, {0x2029, 0},
        {11, 0},
    };
    for (int i = 0; i < 2 && Ends[type][i]; i++) rbuf_put_char(b, Ends[type][i]);
}

void rbuf_append_array(RegexBuffer *b, Word *p) { rbuf_append_range(b, p, 0, ws_array_count(p)); }

void rbuf_append_range(RegexBuffer *b, Word *p, Word from, Word n) {
    const void *d = ws_array_data(p);
    switch (ws_elem_type(p)) {
    case ET_CHAR8: append_units(b, static_cast<const uint8_t *>(d) + from, n); break;
    case ET_CHAR16: append_units(b, static_cast<const uint16_t *>(d) + from, n); break;
    case ET_CHAR32: append_units(b, static_cast<const uint32_t *>(d) + from, n); break;
    default:
        for (Word i = from; i < from + n; i++) rbuf_put_char(b, char_at(p, i));
        break;
    }
}

uint32_t rbuf_decode_char(const uint8_t *bytes, int64_t left, int *n) { return decode(bytes, left, n); }

Word *rbuf_to_chars(const uint8_t *bytes, int64_t n) {
    // The widest code point decides the type; ASCII text is copied as it is.
    uint32_t widest = 0;
    int64_t count = 0;
    for (int64_t i = 0; i < n; count++) {
        if (bytes[i] < 0x80) {
            i++;
            continue;
        }
        int k;
        uint32_t c = decode(bytes + i, n - i, &k);
        if (c > widest) widest = c;
        i += k;
    }
    int type = widest < 256 ? ET_CHAR8 : widest < 65536 ? ET_CHAR16 : ET_CHAR32;
    Word *a = ws_alloc_array(type, 1, count);
    void *d = ws_array_data(a);
    if (count == n) {
        memcpy(d, bytes, (size_t)n);
        return a;
    }
    int64_t j = 0;
    for (int64_t i = 0; i < n; j++) {
        int k;
        uint32_t c = decode(bytes + i, n - i, &k);
        i += k;
        if (type == ET_CHAR8) static_cast<uint8_t *>(d)[j] = (uint8_t)c;
        else if (type == ET_CHAR16) static_cast<uint16_t *>(d)[j] = (uint16_t)c;
        else static_cast<uint32_t *>(d)[j] = c;
    }
    return a;
}

int64_t utf8_span_chars(const uint8_t *bytes, int64_t n) {
    // Every byte that is not a continuation byte starts a character.
    int64_t count = 0;
    for (int64_t i = 0; i < n; i++) count += (bytes[i] & 0xC0) != 0x80;
    return count;
}
