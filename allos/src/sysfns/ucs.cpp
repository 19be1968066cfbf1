// ⎕UCS: characters to code points and back, and the UTF-8 and UTF-16 encodings of characters.
//
// Plan: the handler checks R and the encoding name, then UcsConvTable picks the conversion by
// encoding and by whether R holds characters. Every conversion reads R's data directly when its
// element type already is the one it wants (characters of any width, the integer types), and
// otherwise first copies R through an accessor into a temporary of that type (the classic
// characters, doubles, decimals), so that the loops run over plain memory. The result is built
// in the work register and moved to Rslt at the end, so that an error leaves no partial result;
// encoders measure first and allocate exactly, decoders allocate for the most items and give
// the unused tail back (ucs_finish).
//
// Settled here: code points above U+10FFFF are refused everywhere (monadic numbers, UTF-8 and
// UTF-16 decoding, and encoding characters that come from elsewhere); UTF-16 decoding keeps lone
// low surrogates and refuses a high surrogate without its low one.
//
// The entry is quad_ucs, over UcsConvTable.
#include <cstring>

#include "err.h"
#include "memory/acc.h"
#include "memory/regs.h"
#include "memory/unicode.h"
#include "sysfns/avu.h"

static const char UCS_SOURCE[] = "quaducs";
enum UcsLine {
    UCS_LINE_NOT_SIMPLE = 101, UCS_LINE_NAME = 102, UCS_LINE_RANK = 103, UCS_LINE_RANGE = 104,
    UCS_LINE_SURROGATE = 105, UCS_LINE_BYTE = 106, UCS_LINE_SEQUENCE = 107,
};

const uint32_t UCS_MAX = 0x10FFFF;

static Word &ucs_work() { return reg_ctx.regs[REG_WORK].value; }

[[noreturn]] static void domain(int line, int32_t detail = 0) {
    err_raise(EN_DOMAIN, detail, 0, UCS_SOURCE, line);
}

// ---- Reading R ----

// Items of R as they are in memory: R's own data when its type is one of the wanted ones,
// else a temporary of type want (held in the root) filled through an accessor.
struct UcsItems {
    LocalRoot temp;
    int type;
    Word count;
};

static bool type_in(int t, const int *wanted) {
    for (; *wanted >= 0; wanted++)
        if (*wanted == t) return true;
    return false;
}

static void items_open(UcsItems *it, const int *direct, int want) {
    Word *r = ws_ptr(Rarg());
    it->count = ws_array_count(r);
    roots_link(&it->temp);
    it->type = ws_elem_type(r);
    if (type_in(it->type, direct)) return;
    it->type = want;
    it->temp.value = ws_word(ws_alloc_array(want, 1, it->count));
    LocalRoot h;
    ws_add_ref(Rarg());
    roots_link(&h, Rarg());
    Accessor acc;
    acc_open_as(&acc, &h.value, want);
    size_t size = ElementTypeInfoTable[want].size;
    uint8_t *d = reinterpret_cast<uint8_t *>(ws_array_data(ws_ptr(it->temp.value)));
    for (Word i = 0; i < it->count; i++) {
        acc_next(&acc);
        memcpy(d + i * size, acc.item, size);
    }
    h.acc = nullptr;
    slot_release(&h.value);
    roots_unlink(&h);
}

// The items' data; valid until the next allocation.
static const void *items_data(UcsItems *it) {
    Word v = ws_is_block(it->temp.value) ? it->temp.value : Rarg();
    return ws_array_data(ws_ptr(v));
}

static void items_close(UcsItems *it) {
    slot_release(&it->temp.value);
    roots_unlink(&it->temp);
}

static const int CHAR_TYPES[] = {ET_CHAR8, ET_CHAR16, ET_CHAR32, -1};
static const int INT_TYPES[] = {ET_INT8, ET_INT16, ET_INT32, -1};
static const int BYTE_TYPES[] = {ET_INT8, ET_INT16, -1};

// Item i of integer or character data of the type, widened.
static inline int32_t item_at(const void *d, int type, Word i) {
    switch (type) {
    case ET_INT8: return static_cast<const int8_t *>(d)[i];
    case ET_CHAR8: return static_cast<const uint8_t *>(d)[i];
    case ET_INT16: return static_cast<const int16_t *>(d)[i];
    case ET_CHAR16: return static_cast<const char16_t *>(d)[i];
    default: return static_cast<const int32_t *>(d)[i];
    }
}

// A new array of the type with R's shape (a vector of n when shape is not taken) into the
// work register; answers its data.
static void *work_new(int type, bool r_shape, Word n) {
    Word *r = ws_ptr(Rarg());
    int rank = r_shape ? ws_rank(r) : 1;
    Word *p = ws_alloc_array(type, rank, r_shape ? ws_array_count(r) : n);
    r = ws_ptr(Rarg());
    for (int i = 0; i < rank; i++) p[3 + i] = r_shape ? r[3 + i] : n;
    ucs_work() = ws_word(p);
    return ws_array_data(p);
}

// The result vector holds the n items produced; the unused tail goes back to the heap.
static void ucs_finish(Word n) {
    Word *p = ws_ptr(ucs_work());
    p[3] = n;
    ws_trim_array(p);
}

// ---- Conversions ----

// Numbers to characters of R's shape.
static void ucs_to_chars() {
    UcsItems it;
    items_open(&it, INT_TYPES, ET_INT32);
    Word n = it.count;
    char32_t *out = static_cast<char32_t *>(work_new(ET_CHAR32, true, 0));
    const void *d = items_data(&it);
    for (Word i = 0; i < n; i++) {
        int32_t c = item_at(d, it.type, i);
        if ((uint32_t)c > UCS_MAX) domain(UCS_LINE_RANGE);
        out[i] = (char32_t)c;
    }
    items_close(&it);
}

// Characters to code points of R's shape.
static void ucs_to_codes() {
    UcsItems it;
    items_open(&it, CHAR_TYPES, ET_CHAR32);
    int32_t *out = static_cast<int32_t *>(work_new(ET_INT32, true, 0));
    const void *d = items_data(&it);
    for (Word i = 0; i < it.count; i++) out[i] = item_at(d, it.type, i);
    items_close(&it);
}

// UTF-16 units to characters: a high surrogate takes the low one after it.
static void ucs_utf16_decode() {
    UcsItems it;
    items_open(&it, INT_TYPES, ET_INT32);
    Word n = it.count;
    char32_t *out = static_cast<char32_t *>(work_new(ET_CHAR32, false, n));
    const void *d = items_data(&it);
    Word k = 0;
    for (Word i = 0; i < n; i++) {
        int32_t u = item_at(d, it.type, i);
        if ((uint32_t)u > UCS_MAX) domain(UCS_LINE_RANGE);
        if (u >= 0xD800 && u <= 0xDBFF) {
            int32_t low = i + 1 < n ? item_at(d, it.type, i + 1) : 0;
            if (low < 0xDC00 || low > 0xDFFF) domain(UCS_LINE_SURROGATE);
            u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
            i++;
        }
        out[k++] = (char32_t)u;
    }
    items_close(&it);
    ucs_finish(k);
}

// The UTF-16 units (or UTF-8 bytes) that n characters need; -1 for one above U+10FFFF.
template <class C> static Word utf16_measure(const C *s, Word n) {
    Word units = n;
    for (Word i = 0; i < n; i++) {
        if ((uint32_t)s[i] > UCS_MAX) return -1;
        units += (uint32_t)s[i] > 0xFFFF;
    }
    return units;
}

template <class C> static Word utf8_measure(const C *s, Word n) {
    Word bytes = n;
    for (Word i = 0; i < n; i++) {
        uint32_t c = (uint32_t)s[i];
        if (c > UCS_MAX) return -1;
        bytes += (c > 0x7F) + (c > 0x7FF) + (c > 0xFFFF);
    }
    return bytes;
}

template <class C> static void utf16_write(const C *s, Word n, int32_t *out) {
    for (Word i = 0; i < n; i++) {
        uint32_t c = (uint32_t)s[i];
        if (c <= 0xFFFF) {
            *out++ = (int32_t)c;
        } else {
            *out++ = (int32_t)(0xD800 + ((c - 0x10000) >> 10));
            *out++ = (int32_t)(0xDC00 + (c & 0x3FF));
        }
    }
}

// A measure of the items by their character width; DOMAIN ERROR above U+10FFFF.
static Word measure(UcsItems *it, bool utf8) {
    const void *d = items_data(it);
    Word n = it->count, r;
    switch (it->type) {
    case ET_CHAR8: r = utf8 ? utf8_measure((const uint8_t *)d, n) : n; break;
    case ET_CHAR16:
        r = utf8 ? utf8_measure((const char16_t *)d, n) : n;
        break;
    default:
        r = utf8 ? utf8_measure((const char32_t *)d, n) : utf16_measure((const char32_t *)d, n);
    }
    if (r < 0) domain(UCS_LINE_RANGE);
    return r;
}

static void ucs_utf16_encode() {
    UcsItems it;
    items_open(&it, CHAR_TYPES, ET_CHAR32);
    Word units = measure(&it, false);
    int32_t *out = static_cast<int32_t *>(work_new(ET_INT32, false, units));
    const void *d = items_data(&it);
    switch (it.type) {
    case ET_CHAR8: utf16_write((const uint8_t *)d, it.count, out); break;
    case ET_CHAR16: utf16_write((const char16_t *)d, it.count, out); break;
    default: utf16_write((const char32_t *)d, it.count, out);
    }
    items_close(&it);
}

// Characters to UTF-8 bytes as int16 items. The bytes are written by chars_to_utf8 into the
// upper half of the result's data and then widened in place from the front: byte i moves to
// item i, which never overwrites a byte not yet moved.
static void ucs_utf8_encode() {
    UcsItems it;
    items_open(&it, CHAR_TYPES, ET_CHAR32);
    Word bytes = measure(&it, true);
    int16_t *out = static_cast<int16_t *>(work_new(ET_INT16, false, bytes));
    const void *d = items_data(&it);
    char *raw = reinterpret_cast<char *>(out) + bytes;
    chars_to_utf8(d, (int)ElementTypeInfoTable[it.type].size, it.count, raw, bytes);
    for (Word i = 0; i < bytes; i++) out[i] = (uint8_t)raw[i];
    items_close(&it);
}

// UTF-8 bytes (int16 items 0-255) to characters; sequences of Utf8Table, refusing an overlong
// form, a sequence cut short and code points above U+10FFFF with detail 68.
static void ucs_utf8_decode() {
    UcsItems it;
    items_open(&it, BYTE_TYPES, ET_INT16);
    Word n = it.count;
    char32_t *out = static_cast<char32_t *>(work_new(ET_CHAR32, false, n));
    const void *d = items_data(&it);
    Word k = 0;
    for (Word i = 0; i < n;) {
        int32_t b = item_at(d, it.type, i);
        if ((uint32_t)b > 255) domain(UCS_LINE_BYTE);
        if (b < 0x80) {  // the one-byte row, the common case
            out[k++] = (char32_t)b;
            i++;
            continue;
        }
        int row = 1;
        while (Utf8Table[row].lead_mask && (b & Utf8Table[row].lead_mask) != Utf8Table[row].lead_value)
            row++;
        if (!Utf8Table[row].lead_mask) domain(UCS_LINE_SEQUENCE, 68);
        uint32_t value = (uint32_t)b;
        for (int j = 1; j <= row; j++) {
            int32_t c = i + j < n ? item_at(d, it.type, i + j) : -1;
            if (i + j < n && (uint32_t)c > 255) domain(UCS_LINE_BYTE);
            if (c < 0x80 || c > 0xBF) domain(UCS_LINE_SEQUENCE, 68);
            value = value << 6 | (uint32_t)(c - 0x80);
        }
        uint32_t cp = value & Utf8Table[row].highest;
        if (cp < Utf8Table[row].lowest || cp > UCS_MAX) domain(UCS_LINE_SEQUENCE, 68);
        out[k++] = (char32_t)cp;
        i += row + 1;
    }
    items_close(&it);
    ucs_finish(k);
}

// [encoding][R holds characters]
typedef void (*UcsConvFn)();
static const UcsConvFn UcsConvTable[3][2] = {
    {ucs_to_chars, ucs_to_codes},
    {ucs_utf16_decode, ucs_utf16_encode},
    {ucs_utf8_decode, ucs_utf8_encode},
};

// 0 without L; else the index of the name L spells exactly among UTF-32, UTF-16, UTF-8.
static int ucs_encoding_index() {
    Word l = Larg();
    if (!ws_is_block(l)) return 0;
    Word *p = ws_ptr(l);
    if (ws_kind(p) != BK_SIMPLE || !(ElementTypeInfoTable[ws_elem_type(p)].flags & ETF_CHAR))
        domain(UCS_LINE_NAME);
    static const char16_t *const names[3] = {u"UTF-32", u"UTF-16", u"UTF-8"};
    Word n = ws_array_count(p);
    for (int e = 0; e < 3; e++) {
        Word len = 0;
        while (names[e][len]) len++;
        if (len != n) continue;
        Word i = 0;
        while (i < n && char_at(p, i) == (uint32_t)names[e][i]) i++;
        if (i == n) return e;
    }
    domain(UCS_LINE_NAME);
}

void quad_ucs() {
    Word r = Rarg();
    if (!ws_is_block(r) || ws_kind(ws_ptr(r)) != BK_SIMPLE) domain(UCS_LINE_NOT_SIMPLE);
    int e = ucs_encoding_index();
    if (ws_is_block(Larg()) && ws_rank(ws_ptr(Rarg())) > 1)
        err_raise(EN_RANK, 0, 0, UCS_SOURCE, UCS_LINE_RANK);
    bool chars = (ElementTypeInfoTable[ws_elem_type(ws_ptr(Rarg()))].flags & ETF_CHAR) != 0;
    UcsConvTable[e][chars]();
    slot_release(&Rslt());
    Rslt() = ucs_work();
    ucs_work() = 0;
    slot_release(&Larg());
}
