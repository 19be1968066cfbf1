// Text encodings: the codec table, the encoding names, line-ending arguments and values,
// encoding detection, decoding a whole text and the checksum of the bytes (see textfile.h).
//
// Plan:
//  - Each codec is a decoder and an encoder of one character. The decoding kernels are one
//    template per codec (DecodeTable, in TextCodecTable's order), so that the codec's decoder is
//    inlined into the loop; within it a counting sink and storing sinks of each character width
//    share one loop over the bytes. The loop treats LF, CR, CR LF, NEL, VT, FF, LS and PS as
//    line breaks and records the first LF, CR, CR LF or NEL as the text's line ending.
//  - Detection makes one pass over the bytes that ANDs their byte classes and checks them as
//    strict UTF-8 at the same time; only data that is neither text ASCII, nor strict UTF-8, nor
//    Windows-1252 is tried as UTF-16 and UTF-32, one pass per candidate.
//  - Settled here: code points above U+10FFFF are refused, as everywhere in the product (a
//    UTF-32 value or a long UTF-8 form beyond it does not decode), and a UTF-16 high surrogate
//    must be followed by a low one (else the two units would make an unrelated character).
//    Each detection candidate counts its whitespace from zero.
//
// Routines: TextCodecTable (UTF-8, UTF-16 and UTF-32 of both orders, ASCII, Windows-1252), the
// decoding kernels and TextEncodeTable, text_detect_encoding, text_decode, text_encoding_from_name,
// text_encoding_name, text_line_ending_arg, text_line_ending_value, text_checksum.
#include <cstring>

#include "err.h"
#include "files/textfile.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "names/external/using.h"
#include "operators/variant.h"
#include "sysfns/avu.h"

namespace {

const char TEXTCODEC_SOURCE[] = "textfile";
const int32_t DETAIL_ENCODING = 363, DETAIL_DECODE = 364, DETAIL_LINE_ENDING = 367;
const uint32_t UNICODE_MAX = 0x10FFFF;

enum TextcodecLine : int32_t {
    LINE_ENCODING = 201, TEXTCODEC_LINE_DECODE = 202, LINE_ENDING_TYPE = 203, LINE_ENDING_RANK = 204,
    LINE_ENDING_LENGTH = 205, LINE_ENDING_VALUE = 206,
};

[[noreturn]] void decode_error() {
    err_raise(EN_TRANSLATION, DETAIL_DECODE, 0, TEXTCODEC_SOURCE, TEXTCODEC_LINE_DECODE);
}

// ---- Codecs ----

int textcodec_utf8_decode(const uint8_t *b, uint32_t *cp) {
    if (b[0] < 0x80) {
        *cp = b[0];
        return 1;
    }
    return utf8_decode_char(cp, b);
}
int textcodec_utf8_encode(uint32_t cp, uint8_t *out) {
    if (cp < 0x80) {
        out[0] = (uint8_t)cp;
        return 1;
    }
    // A surrogate alone is no character of Unicode: its three bytes would not be UTF-8.
    if (cp >= 0xD800 && cp <= 0xDFFF) return -1;
    return utf8_encode_char(cp, out);
}

// UTF-16 of either order: Big is 1 for big-endian.
template <int Big> uint32_t unit16(const uint8_t *b) {
    return Big ? (uint32_t)b[0] << 8 | b[1] : (uint32_t)b[1] << 8 | b[0];
}
template <int Big> int utf16_decode(const uint8_t *b, uint32_t *cp) {
    uint32_t u = unit16<Big>(b);
    if (u < 0xD800 || u > 0xDBFF) {
        *cp = u;
        return 2;
    }
    uint32_t v = unit16<Big>(b + 2);
    if (v < 0xDC00 || v > 0xDFFF) return 0;
    *cp = 0x10000 + ((u - 0xD800) << 10) + (v - 0xDC00);
    return 4;
}
template <int Big> void put16(uint8_t *out, uint32_t u) {
    out[1 - Big] = (uint8_t)(u >> 8);
    out[Big] = (uint8_t)u;
}
template <int Big> int utf16_encode(uint32_t cp, uint8_t *out) {
    if (cp < 0x10000) {
        put16<Big>(out, cp);
        return 2;
    }
    if (cp > UNICODE_MAX) return -1;
    cp -= 0x10000;
    put16<Big>(out, 0xD800 + (cp >> 10));
    put16<Big>(out + 2, 0xDC00 + (cp & 0x3FF));
    return 4;
}

// UTF-32 of either order: Big is 1 for big-endian.
template <int Big> int utf32_decode(const uint8_t *b, uint32_t *cp) {
    *cp = Big ? (uint32_t)b[0] << 24 | (uint32_t)b[1] << 16 | (uint32_t)b[2] << 8 | b[3]
              : (uint32_t)b[3] << 24 | (uint32_t)b[2] << 16 | (uint32_t)b[1] << 8 | b[0];
    return 4;
}
template <int Big> int utf32_encode(uint32_t cp, uint8_t *out) {
    for (int i = 0; i < 4; i++) out[Big ? 3 - i : i] = (uint8_t)(cp >> (8 * i));
    return 4;
}

int ascii_decode(const uint8_t *b, uint32_t *cp) {
    *cp = b[0];
    return b[0] < 0x80 ? 1 : 0;
}
int ascii_encode(uint32_t cp, uint8_t *out) {
    if (cp >= 0x80) return -1;
    out[0] = (uint8_t)cp;
    return 1;
}

// Windows-1252 bytes 0x80-0x9F; 0 for the five undefined ones.
const uint16_t Cp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};
int cp1252_decode(const uint8_t *b, uint32_t *cp) {
    uint8_t c = b[0];
    *cp = c >= 0x80 && c < 0xA0 ? Cp1252High[c - 0x80] : c;
    return *cp || !c ? 1 : 0;
}
int cp1252_encode(uint32_t cp, uint8_t *out) {
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
        out[0] = (uint8_t)cp;
        return 1;
    }
    for (int i = 0; i < 32; i++)
        if (Cp1252High[i] && Cp1252High[i] == cp) {
            out[0] = (uint8_t)(0x80 + i);
            return 1;
        }
    return -1;
}

// ---- Decoding a whole text ----

// Counts characters (or line lengths) and ORs the code points.
struct CountSink {
    int lines_mode;
    int open = 0;       // characters since the last break
    int64_t chars = 0;  // characters of the text, or of the current line
    int64_t lines = 0;
    uint32_t ors = 0;
    Word *lengths;      // slot of the ET_INT64 vector of line lengths (lines mode)
    int64_t room = 0;

    void put(uint32_t c) {
        chars++;
        ors |= c;
        open = 1;
    }
    void end_line() {
        if (lines == room) {
            pk_extend_vector(lengths, room);
            room *= 2;
        }
        reinterpret_cast<int64_t *>(ws_array_data(ws_ptr(*lengths)))[lines++] = chars;
        chars = 0;
    }
    void brk() {
        if (lines_mode) {
            end_line();
        } else {
            chars++;
            ors |= 10;
        }
        open = 0;
    }
    void finish() {
        if (!open) return;
        if (lines_mode) {
            end_line();
        } else {
            chars++;
            ors |= 10;
        }
    }
};

// Stores the characters of the whole text, a line break as LF, an LF after an unended text.
template <class T> struct TextSink {
    T *out;
    int open = 0;
    void put(uint32_t c) {
        *out++ = (T)c;
        open = 1;
    }
    void brk() {
        *out++ = 10;
        open = 0;
    }
    void finish() {
        if (open) *out++ = 10;
    }
};

// Stores each line as a vector of its own in the nested vector in *slot; line i's vector is
// made when its first character or its break comes.
template <class T> struct LineSink {
    Word *slot;
    Word *lengths;
    int type;
    int64_t next = 0;
    T *out = nullptr;
    void begin() {
        int64_t n = reinterpret_cast<int64_t *>(ws_array_data(ws_ptr(*lengths)))[next];
        Word *v = n ? ws_alloc_array(type, 1, n) : pk_vector_from_str32(nullptr);
        // The allocation may have moved the nested vector: it is found through its slot.
        ws_array_data(ws_ptr(*slot))[next++] = ws_word(v);
        out = reinterpret_cast<T *>(ws_array_data(v));
    }
    void put(uint32_t c) {
        if (!out) begin();
        *out++ = (T)c;
    }
    void brk() {
        if (!out) begin();
        out = nullptr;
    }
    void finish() {}
};

template <TextDecoder Decode, class Sink>
void decode_loop(const uint8_t *p, const uint8_t *end, int *ending, Sink &sink) {
    int e = *ending;
    while (p < end) {
        uint32_t c;
        int k = Decode(p, &c);
        if (k < 1 || k > end - p || c > UNICODE_MAX) decode_error();
        p += k;
        if (c > 13 && c != 133 && (c | 1) != 0x2029) {
            sink.put(c);
            continue;
        }
        switch (c) {
        case 10:
            if (!e) e = LE_LF;
            break;
        case 13: {
            uint32_t d;
            int j = p < end ? Decode(p, &d) : 0;
            if (j >= 1 && j <= end - p && d == 10) {
                p += j;
                if (!e) e = LE_CRLF;
            } else if (!e) {
                e = LE_CR;
            }
            break;
        }
        case 133:
            if (!e) e = LE_NEL;
            break;
        case 11: case 12: case 0x2028: case 0x2029:
            break;
        default:
            sink.put(c);
            continue;
        }
        sink.brk();
    }
    sink.finish();
    *ending = e;
}

int char_type_of(uint32_t ors) { return ors < 0x100 ? ET_CHAR8 : ors < 0x10000 ? ET_CHAR16 : ET_CHAR32; }

template <TextDecoder Decode, class T>
void store_text(const uint8_t *p, const uint8_t *end, int flags, int type, int64_t chars,
                Word *lengths, Word *slot) {
    int e = 0;
    if (flags & 1) {
        LineSink<T> sink{slot, lengths, type};
        decode_loop<Decode>(p, end, &e, sink);
    } else {
        Word *v = ws_alloc_array(type, 1, chars);
        slot_release(slot);
        *slot = ws_word(v);
        TextSink<T> sink{reinterpret_cast<T *>(ws_array_data(v))};
        decode_loop<Decode>(p, end, &e, sink);
    }
}

// Both passes with one codec's decoder.
template <TextDecoder Decode>
void decode_with(const uint8_t *p, int64_t n, int flags, int *ending, Word *slot) {
    LocalRoot lengths;
    roots_link(&lengths);
    const int64_t ROOM = 1024;
    if (flags & 1) lengths.value = ws_word(ws_alloc_array(ET_INT64, 1, ROOM));
    CountSink count{flags & 1, 0, 0, 0, 0, &lengths.value, ROOM};
    *ending = 0;
    decode_loop<Decode>(p, p + n, ending, count);
    int type = char_type_of(count.ors);
    if (flags & 1) {
        // The lines: an empty text gives an empty vector of lines (an empty character vector
        // its prototype).
        Word *v = ws_alloc_array(ET_POINTER, 1, count.lines);
        slot_release(slot);
        *slot = ws_word(v);
        if (count.lines == 0) ws_array_data(v)[0] = ws_word(pk_vector_from_str32(nullptr));
    }
    if (type == ET_CHAR8)
        store_text<Decode, uint8_t>(p, p + n, flags, type, count.chars, &lengths.value, slot);
    else if (type == ET_CHAR16)
        store_text<Decode, uint16_t>(p, p + n, flags, type, count.chars, &lengths.value, slot);
    else
        store_text<Decode, uint32_t>(p, p + n, flags, type, count.chars, &lengths.value, slot);
    slot_release(&lengths.value);
    roots_unlink(&lengths);
}

typedef void (*DecodeKernel)(const uint8_t *p, int64_t n, int flags, int *ending, Word *slot);

// ---- Detection ----

enum ByteClass : uint8_t { BC_A = 1, BC_W = 2, BC_U = 4, BC_OK = 8 };

// Byte classes: A text ASCII, W defined Windows-1252 text, U possible in UTF-8; OK marks the
// acceptable characters below 256.
struct ByteClasses {
    uint8_t c[256];
};
constexpr ByteClasses make_classes() {
    ByteClasses t{};
    for (int b = 0; b < 256; b++) {
        bool control = b <= 6 || (b >= 0x0E && b <= 0x1A) || (b >= 0x1C && b <= 0x1F) || b == 0x7F;
        bool a = (b >= 7 && b <= 0x0D) || b == 0x1B || (b >= 0x20 && b <= 0x7E);
        bool w = !control && b != 0x81 && b != 0x8D && b != 0x8F && b != 0x90 && b != 0x9D;
        bool u = !control && b != 0xC0 && b != 0xC1 && b < 0xF5;
        bool ok = a || b == 0x85 || b >= 0xA0;
        t.c[b] = (uint8_t)((a ? BC_A : 0) | (w ? BC_W : 0) | (u ? BC_U : 0) | (ok ? BC_OK : 0));
    }
    return t;
}
constexpr ByteClasses Classes = make_classes();

// The length of the strict UTF-8 sequence at p (shortest form, at most U+10FFFF, no
// surrogates, below 256 only acceptable characters), or 0.
int strict_utf8(const uint8_t *p, const uint8_t *end) {
    uint8_t b = p[0];
    int n;
    uint8_t lo = 0x80, hi = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) n = 2;
    else if (b >= 0xE0 && b <= 0xEF) n = 3, lo = b == 0xE0 ? 0xA0 : 0x80, hi = b == 0xED ? 0x9F : 0xBF;
    else if (b >= 0xF0 && b <= 0xF4) n = 4, lo = b == 0xF0 ? 0x90 : 0x80, hi = b == 0xF4 ? 0x8F : 0xBF;
    else return 0;
    if (end - p < n || p[1] < lo || p[1] > hi) return 0;
    for (int i = 2; i < n; i++)
        if ((p[i] & 0xC0) != 0x80) return 0;
    if (n == 2) {
        uint32_t cp = (uint32_t)(b & 0x1F) << 6 | (p[1] & 0x3F);
        if (cp < 0x100 && !(Classes.c[cp] & BC_OK)) return 0;
    }
    return n;
}

// A UTF-16 or UTF-32 candidate: its whitespace count, or -1 when it fails.
template <TextDecoder Decode> int64_t candidate(const uint8_t *p, int64_t n) {
    int64_t white = 0;
    for (int64_t i = 0; i < n;) {
        uint32_t c;
        int k = Decode(p + i, &c);
        if (k < 1 || k > n - i) return -1;
        i += k;
        if (c > UNICODE_MAX) return -1;
        if (c < 0x100 && !(Classes.c[c] & BC_OK)) return -1;
        if (c == 10 || c == 13 || c == 32 || c == 133) white++;
    }
    return white ? white : -1;
}

// ---- Encoding ----

template <TextEncoder Encode, class S>
int64_t encode_kernel(const void *data, int64_t *at, int64_t n, int simple, uint32_t *last,
                      const uint8_t *ending, int ending_length, uint8_t *out, int64_t room) {
    const S *src = static_cast<const S *>(data);
    int64_t i = *at, k = 0;
    uint32_t prev = *last;
    for (; i < n && k <= room - 8; i++) {
        uint32_t c = src[i];
        if (simple && c == 10 && prev != 13) {
            memcpy(out + k, ending, (size_t)ending_length);
            k += ending_length;
        } else {
            int m = Encode(c, out + k);
            if (m < 0) return -1;
            k += m;
        }
        prev = c;
    }
    *at = i;
    *last = prev;
    return k;
}

template <class S> bool encodable(TextEncoder encode, const void *data, int64_t n) {
    const S *src = static_cast<const S *>(data);
    uint8_t scratch[8];
    for (int64_t i = 0; i < n; i++)
        if (encode(src[i], scratch) < 0) return false;
    return true;
}

template <TextEncoder E> struct EncodeRow {
    static constexpr TextEncodeKernel k8 = encode_kernel<E, uint8_t>;
    static constexpr TextEncodeKernel k16 = encode_kernel<E, uint16_t>;
    static constexpr TextEncodeKernel k32 = encode_kernel<E, uint32_t>;
};

}  // namespace

const TextEncodeKernel TextEncodeTable[7][3] = {
#define ROW(E) {EncodeRow<E>::k8, EncodeRow<E>::k16, EncodeRow<E>::k32}
    ROW(textcodec_utf8_encode), ROW(utf32_encode<0>), ROW(utf32_encode<1>), ROW(utf16_encode<0>),
    ROW(utf16_encode<1>), ROW(ascii_encode), ROW(cp1252_encode),
#undef ROW
};

bool text_encodable(TextEncoder encode, const void *data, int w, int64_t n) {
    return w == 0 ? encodable<uint8_t>(encode, data, n)
           : w == 1 ? encodable<uint16_t>(encode, data, n)
                    : encodable<uint32_t>(encode, data, n);
}

const TextCodec TextCodecTable[8] = {
    {ENC_UTF8, 3, {0xEF, 0xBB, 0xBF, 0}, 6, textcodec_utf8_decode, textcodec_utf8_encode, 1},
    {ENC_UTF32LE, 4, {0xFF, 0xFE, 0, 0}, 4, utf32_decode<0>, utf32_encode<0>, 1},
    {ENC_UTF32BE, 4, {0, 0, 0xFE, 0xFF}, 4, utf32_decode<1>, utf32_encode<1>, 1},
    {ENC_UTF16LE, 2, {0xFF, 0xFE, 0, 0}, 4, utf16_decode<0>, utf16_encode<0>, 1},
    {ENC_UTF16BE, 2, {0xFE, 0xFF, 0, 0}, 4, utf16_decode<1>, utf16_encode<1>, 1},
    {ENC_ASCII, 0, {0, 0, 0, 0}, 1, ascii_decode, ascii_encode, 0},
    {ENC_WINDOWS_1252, 0, {0, 0, 0, 0}, 1, cp1252_decode, cp1252_encode, 0},
    {0, -1, {0, 0, 0, 0}, 0, nullptr, nullptr, 0},
};

// The decoding kernels, in the order of TextCodecTable.
static const DecodeKernel DecodeTable[7] = {
    decode_with<textcodec_utf8_decode>,     decode_with<utf32_decode<0>>, decode_with<utf32_decode<1>>,
    decode_with<utf16_decode<0>>, decode_with<utf16_decode<1>>, decode_with<ascii_decode>,
    decode_with<cp1252_decode>,
};

const TextCodec *text_codec(int code) {
    code &= ~ENC_BOM;
    for (const TextCodec *c = TextCodecTable; c->code; c++)
        if (c->code == code) return c;
    return nullptr;
}

// ---- Names and line endings ----

static bool textcodec_is_simple_chars(Word v) {
    if ((uint64_t)v < SMALL_CODE_LIMIT) return false;
    Word *p = ws_ptr(v);
    return ws_kind(p) == BK_SIMPLE && (ElementTypeInfoTable[ws_elem_type(p)].flags & ETF_CHAR);
}

int text_encoding_from_name(Word *slot, int option) {
    if (option) return variant_value_code(EncodingValueTable, slot);
    if (!textcodec_is_simple_chars(*slot) || ws_rank(ws_ptr(*slot)) > 1)
        err_raise(EN_DOMAIN, DETAIL_ENCODING, 0, TEXTCODEC_SOURCE, LINE_ENCODING);
    int code = variant_row_code(EncodingValueTable, ws_ptr(*slot));
    if (code < 0) err_raise(EN_DOMAIN, DETAIL_ENCODING, 0, TEXTCODEC_SOURCE, LINE_ENCODING);
    return code;
}

Word *text_encoding_name(int code) {
    static const char32_t *const Names[24] = {
        nullptr, U"ASCII", U"Windows-1252", U"UTF-8-NOBOM", U"UTF-16LE-NOBOM", U"UTF-16BE-NOBOM",
        U"UTF-32LE-NOBOM", U"UTF-32BE-NOBOM", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
        nullptr, nullptr, nullptr, nullptr, nullptr, U"UTF-8-BOM", U"UTF-16LE-BOM",
        U"UTF-16BE-BOM", U"UTF-32LE-BOM", U"UTF-32BE-BOM",
    };
    const char32_t *name = code >= 0 && code < 24 ? Names[code] : nullptr;
    if (!name) return ws_alloc_array(ET_CHAR32, 1, 0);
    size_t n = std::char_traits<char32_t>::length(name);
    Word *v = ws_alloc_array(ET_CHAR32, 1, (Word)n);
    memcpy(ws_array_data(v), name, n * sizeof(char32_t));
    return v;
}

int text_line_ending_arg(Word *array) {
    Word v = *array;
    if ((uint64_t)v < SMALL_CODE_LIMIT || ws_kind(ws_ptr(v)) != BK_SIMPLE ||
        !(ElementTypeInfoTable[ws_elem_type(ws_ptr(v))].flags & ETF_NUMERIC))
        err_raise(EN_DOMAIN, DETAIL_LINE_ENDING, 0, TEXTCODEC_SOURCE, LINE_ENDING_TYPE);
    Word *p = ws_ptr(v);
    if (ws_rank(p) > 1) err_raise(EN_RANK, DETAIL_LINE_ENDING, 0, TEXTCODEC_SOURCE, LINE_ENDING_RANK);
    Word n = ws_array_count(p);
    if (n > 2) err_raise(EN_LENGTH, DETAIL_LINE_ENDING, 0, TEXTCODEC_SOURCE, LINE_ENDING_LENGTH);
    if (n == 0) return LE_EMPTY;
    double a = pk_item_as_double(p, 0, -1), b = n == 2 ? pk_item_as_double(p, 1, -1) : -1;
    if (n == 2 && a == 13 && b == 10) return LE_CRLF;
    if (n == 1 && a == 10) return LE_LF;
    if (n == 1 && a == 13) return LE_CR;
    if (n == 1 && a == 133) return LE_NEL;
    err_raise(EN_DOMAIN, DETAIL_LINE_ENDING, 0, TEXTCODEC_SOURCE, LINE_ENDING_VALUE);
}

Word *text_line_ending_value(int code) {
    static const int16_t Values[6][2] = {{0, 0}, {0, 0}, {13, 0}, {10, 0}, {13, 10}, {133, 0}};
    static const int Lengths[6] = {0, 0, 1, 1, 2, 1};
    int n = code >= 0 && code < 6 ? Lengths[code] : 0;
    Word *v = ws_alloc_array(ET_INT16, 1, n);
    if (n) memcpy(ws_array_data(v), Values[code], (size_t)n * sizeof(int16_t));
    return v;
}

// ---- Detection ----

int text_detect_encoding(const uint8_t *bytes, int64_t n) {
    uint8_t all = BC_A | BC_W | BC_U;
    bool utf8 = true;
    const uint8_t *p = bytes, *end = bytes + n;
    while (p < end) {
        uint8_t b = *p;
        if (b < 0x80 || !utf8) {
            all &= Classes.c[b];
            p++;
            continue;
        }
        int k = strict_utf8(p, end);
        if (!k) {
            utf8 = false;
            continue;
        }
        for (int i = 0; i < k; i++) all &= Classes.c[p[i]];
        p += k;
    }
    if (all & BC_A) return ENC_UTF8;
    if ((all & BC_U) && utf8) return ENC_UTF8;
    if (all & BC_W) return ENC_WINDOWS_1252;
    int64_t le = -1, be = -1;
    if (n % 2 == 0) {
        le = candidate<utf16_decode<0>>(bytes, n);
        be = candidate<utf16_decode<1>>(bytes, n);
    }
    if (le >= 0 && be >= 0) return be > le ? ENC_UTF16BE : ENC_UTF16LE;
    if (le >= 0) return ENC_UTF16LE;
    if (be >= 0) return ENC_UTF16BE;
    if (n % 4 == 0) {
        if (candidate<utf32_decode<0>>(bytes, n) >= 0) return ENC_UTF32LE;
        if (candidate<utf32_decode<1>>(bytes, n) >= 0) return ENC_UTF32BE;
    }
    return ENC_UTF8;
}

// ---- Whole texts ----

void text_decode(const uint8_t *bytes, int64_t n, const TextCodec *codec, int flags, int *ending,
                 Word *slot) {
    DecodeTable[codec - TextCodecTable](bytes, n, flags, ending, slot);
}

uint32_t text_checksum(const uint8_t *bytes, int64_t n, uint32_t seed) {
    uint32_t x = seed;
    int64_t i = 0;
    for (; i + 4 <= n; i += 4)
        x ^= (uint32_t)bytes[i] | (uint32_t)bytes[i + 1] << 8 | (uint32_t)bytes[i + 2] << 16 |
             (uint32_t)bytes[i + 3] << 24;
    for (int k = 0; i < n; i++, k++) x ^= (uint32_t)bytes[i] << (8 * k);
    return x;
}
