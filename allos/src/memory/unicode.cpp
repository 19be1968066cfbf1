// Unicode conversions, the classic character set and the private-use command map.
//
// How the conversions run:
//  - UTF-8 out (chars_to_utf8): one template per character width. Runs of eight ASCII
//    characters that fit the output are stored without looking anything up; every other
//    character finds its Utf8Table row and is written byte by byte. A null output only
//    measures, through the same loop with the stores compiled out.
//  - UTF-8 in (utf8_to_units, utf8_count, utf16_from_utf8): utf8_take decodes one sequence by
//    Utf8Table; eight ASCII bytes at a time are copied without it. A continuation byte is read
//    only after its lead and only while there is one, so no reader passes its input (a NUL is
//    never a continuation byte, which bounds utf8_count).
//  - UTF-16 in: utf16_take joins a high surrogate with a low one after it. The partner is
//    checked: taking any unit after a high surrogate as its partner would swallow a character
//    (and, at a NUL, read past the text), so an unpaired surrogate stands for itself.
//  - Nothing here is tuned for wide vectors yet; the benchmarks measure the loops against
//    memcpy of the same bytes.
// Arrays are read directly through their block layout (ws.h).
#include "memory/unicode.h"

#include <algorithm>
#include <cstring>

#include "char_macros.h"
#include "dotnet/bridge.h"
#include "err.h"
#include "memory/regs.h"
#include "scalar/sf.h"
#include "structural/struct.h"

// ---- Tables ----

uint16_t AvuTable[256] = {
    0x0000, 0x0008, 0x000A, 0x000D, 0x0020, 0x000C, 0x0006, 0x0007,  // 0
    0x001B, 0x0009, 0x2336, 0x026B, 0x0025, 0x0027, 0x237A, 0x2375,  // 8
    0x005F, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,  // 16
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,  // 24
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,  // 32
    0x0078, 0x0079, 0x007A, 0x0001, 0x0002, 0x00AF, 0x002E, 0x236C,  // 40
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,  // 48
    0x0038, 0x0039, 0x0003, 0x22A2, 0x00A5, 0x0024, 0x00A3, 0x00A2,  // 56
    0x2206, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,  // 64
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,  // 72
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,  // 80
    0x0058, 0x0059, 0x005A, 0x0004, 0x0005, 0x00FD, 0x00B7, 0x007F,  // 88
    0x2359, 0x00C1, 0x00C2, 0x00C3, 0x00C7, 0x00C8, 0x00CA, 0x00CB,  // 96
    0x00CC, 0x00CD, 0x00CE, 0x00CF, 0x00D0, 0x00D2, 0x00D3, 0x00D4,  // 104
    0x00D5, 0x00D9, 0x00DA, 0x00DB, 0x00DD, 0x00FE, 0x00E3, 0x00EC,  // 112
    0x00F0, 0x00F2, 0x00F5, 0x007B, 0x20AC, 0x007D, 0x22A3, 0x2337,  // 120
    0x00A8, 0x00C0, 0x00C4, 0x00C5, 0x00C6, 0x2368, 0x00C9, 0x00D1,  // 128
    0x00D6, 0x00D8, 0x00DC, 0x00DF, 0x00E0, 0x00E1, 0x00E2, 0x00E4,  // 136
    0x00E5, 0x00E6, 0x00E7, 0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x00ED,  // 144
    0x00EE, 0x00EF, 0x00F1, 0x005B, 0x002F, 0x233F, 0x005C, 0x2340,  // 152
    0x003C, 0x2264, 0x003D, 0x2265, 0x003E, 0x2260, 0x2228, 0x2227,  // 160
    0x002D, 0x002B, 0x00F7, 0x00D7, 0x003F, 0x220A, 0x2374, 0x007E,  // 168
    0x2191, 0x2193, 0x2373, 0x25CB, 0x002A, 0x2308, 0x230A, 0x2207,  // 176
    0x2218, 0x0028, 0x2282, 0x2283, 0x2229, 0x222A, 0x22A5, 0x22A4,  // 184
    0x007C, 0x003B, 0x002C, 0x2371, 0x2372, 0x2352, 0x234B, 0x2349,  // 192
    0x233D, 0x2296, 0x235F, 0x2339, 0x0021, 0x2355, 0x234E, 0x236B,  // 200
    0x236A, 0x2261, 0x2262, 0x00F3, 0x00F4, 0x00F6, 0x00F8, 0x0022,  // 208
    0x0023, 0x001E, 0x0026, 0x00B4, 0x2518, 0x2510, 0x250C, 0x2514,  // 216
    0x253C, 0x2500, 0x251C, 0x2524, 0x2534, 0x252C, 0x2502, 0x0040,  // 224
    0x00F9, 0x00FA, 0x00FB, 0x005E, 0x00FC, 0x0060, 0x2223, 0x00B6,  // 232
    0x003A, 0x2377, 0x00BF, 0x00A1, 0x22C4, 0x2190, 0x2192, 0x235D,  // 240
    0x0029, 0x005D, 0x001F, 0x00A0, 0x00A7, 0x2395, 0x235E, 0x2363,  // 248
};

// In the order the commands are listed, sorted by character on first use.
PrivateUseCommand PrivateUseCommandTable[PRIVATE_USE_COMMANDS] = {
    {-3, 0xF800}, {-4, 0xF801}, {-5, 0xF802}, {-6, 0xF803}, {-7, 0xF804}, {-8, 0xF805},
    {-9, 0xF806}, {-10, 0xF807}, {-11, 0xF808}, {-12, 0xF809}, {-13, 0xF80A}, {-14, 0xF80B},
    {-15, 0xF80C}, {-16, 0xF80D}, {-17, 0xF80E}, {-18, 0xF80F}, {-19, 0xF810}, {-20, 0xF811},
    {-21, 0xF812}, {-22, 0xF813}, {-23, 0xF814}, {-24, 0xF815}, {-25, 0xF816}, {-26, 0xF817},
    {-27, 0xF818}, {-28, 0xF819}, {-29, 0xF81A}, {-30, 0xF81B}, {-31, 0xF81C}, {-32, 0xF81D},
    {-33, 0xF81E}, {-34, 0xF81F}, {-35, 0xF820}, {-36, 0xF821}, {-37, 0xF822}, {-38, 0xF823},
    {-39, 0xF824}, {-40, 0xF825}, {-41, 0xF826}, {-42, 0xF827}, {-43, 0xF828}, {-44, 0xF829},
    {-45, 0xF82A}, {-46, 0xF82B}, {-47, 0xF82C}, {-48, 0xF82D}, {-49, 0xF82E}, {-50, 0xF82F},
    {-51, 0xF830}, {-52, 0xF831}, {-53, 0xF832}, {-54, 0xF833}, {-55, 0xF834}, {-56, 0xF835},
    {-57, 0xF836}, {-58, 0xF837}, {-59, 0xF838}, {-60, 0xF839}, {-61, 0xF83A}, {-62, 0xF83B},
    {-63, 0xF83C}, {-64, 0xF83D}, {-65, 0xF83E}, {-66, 0xF83F}, {-67, 0xF840}, {-68, 0xF841},
    {-69, 0xF842}, {-70, 0xF843}, {-71, 0xF844}, {-72, 0xF845}, {-73, 0xF846}, {-74, 0xF847},
    {-75, 0xF848}, {-76, 0xF849}, {-77, 0xF84A}, {-78, 0xF84B}, {-79, 0xF84C}, {-80, 0xF84D},
    {-81, 0xF84E}, {-82, 0xF84F}, {-83, 0xF850}, {-84, 0xF851}, {-85, 0xF852}, {-86, 0xF853},
    {-87, 0xF854}, {-88, 0xF855}, {-89, 0xF856}, {-107, 0xF857}, {-108, 0xF858}, {-92, 0xF859},
    {-93, 0xF85A}, {-94, 0xF85B}, {-95, 0xF85C}, {-96, 0xF85D}, {-97, 0xF85E}, {-99, 0xF85F},
    {-100, 0xF860}, {-112, 0xF861}, {-110, 0xF862}, {-111, 0xF863}, {-109, 0xF864}, {-113, 0xF865},
    {-114, 0xF866}, {-115, 0xF867}, {-256, 0xF700}, {-257, 0xF701}, {-258, 0xF702}, {-259, 0xF703},
    {-260, 0xF704}, {-261, 0xF705}, {-262, 0xF706}, {-263, 0xF707}, {-264, 0xF708}, {-265, 0xF709},
    {-266, 0xF70A}, {-101, 0xF886}, {-102, 0xF887}, {-103, 0xF88D}, {-104, 0xF88E}, {-105, 0xF88F},
    {-106, 0xF890},
    // Commands that no character carries.
    {-90, 0}, {-91, 0}, {193, 0}, {194, 0}, {195, 0}, {199, 0}, {200, 0}, {202, 0},
    {203, 0}, {204, 0}, {205, 0}, {206, 0}, {207, 0}, {208, 0}, {210, 0}, {211, 0},
    {212, 0}, {213, 0}, {217, 0}, {218, 0}, {219, 0}, {221, 0}, {227, 0}, {236, 0},
    {240, 0}, {242, 0}, {245, 0}, {254, 0}, {-87021, 0}, {-87022, 0}, {-87023, 0}, {-87024, 0},
    {-87025, 0}, {-87026, 0}, {-87027, 0},
};

const Utf8Row Utf8Table[7] = {
    {0x80, 0x00, 0, 0x7F, 0},
    {0xE0, 0xC0, 6, 0x7FF, 0x80},
    {0xF0, 0xE0, 12, 0xFFFF, 0x800},
    {0xF8, 0xF0, 18, 0x1FFFFF, 0x10000},
    {0xFC, 0xF8, 24, 0x3FFFFFF, 0x200000},
    {0xFE, 0xFC, 30, 0x7FFFFFFF, 0x4000000},
    {0, 0, 0, 0, 0},
};

// ---- The classic character set ----

// Code points below this are found through a direct table; the rest by a binary search.
const uint32_t AVU_DIRECT_LIMIT = 9728;

struct AvuPair {
    uint16_t code;
    uint8_t pos;
};

static uint8_t AvuDirect[AVU_DIRECT_LIMIT];  // position of each code point; 0 when absent
static AvuPair AvuSorted[256];               // (code point, position) by code point
static bool avu_built;

// Derives both lookup structures from AvuTable.
static void avu_build() {
    memset(AvuDirect, 0, sizeof AvuDirect);
    for (int i = 0; i < 256; i++) {
        AvuSorted[i] = {AvuTable[i], (uint8_t)i};
        if (AvuTable[i] < AVU_DIRECT_LIMIT) AvuDirect[AvuTable[i]] = (uint8_t)i;
    }
    std::sort(AvuSorted, AvuSorted + 256,
              [](const AvuPair &a, const AvuPair &b) { return a.code < b.code; });
    avu_built = true;
}

int avu_position_of(uint32_t c) {
    if (!avu_built) avu_build();
    if (c < AVU_DIRECT_LIMIT) return AvuDirect[c];
    const AvuPair *begin = AvuSorted, *end = AvuSorted + 256;
    const AvuPair *p = std::lower_bound(begin, end, c,
                                        [](const AvuPair &a, uint32_t v) { return a.code < v; });
    return p != end && p->code == c ? p->pos : 0;
}

// A new 256-item ET_INT32 vector of AvuTable, count 1; the caller stores it at once.
static Word *avu_vector() {
    Word *p = ws_alloc_array(ET_INT32, 1, 256);
    int32_t *d = reinterpret_cast<int32_t *>(ws_array_data(p));
    for (int i = 0; i < 256; i++) d[i] = AvuTable[i];
    return p;
}

// Item i of a simple integer or floating array as a whole number in *v; false when the type
// holds no integers or the item is not whole.
static bool avu_item(Word *p, Word i, int64_t *v) {
    const void *data = ws_array_data(p);
    switch (ws_elem_type(p)) {
    case ET_BOOL:
        *v = (static_cast<const uint8_t *>(data)[i >> 3] >> (7 - (i & 7))) & 1;
        return true;
    case ET_INT8: *v = static_cast<const int8_t *>(data)[i]; return true;
    case ET_INT16: *v = static_cast<const int16_t *>(data)[i]; return true;
    case ET_INT32: *v = static_cast<const int32_t *>(data)[i]; return true;
    case ET_INT64: *v = static_cast<const int64_t *>(data)[i]; return true;
    case ET_DOUBLE: {
        double d = static_cast<const double *>(data)[i];
        if (!(d >= -1.0 && d <= 65536.0) || d != (double)(int64_t)d) return false;
        *v = (int64_t)d;
        return true;
    }
    default: return false;
    }
}

// The .NET bridge's entry that takes a new character table.

void avu_replace() {
    Word *reg = &reg_ctx.regs[REG_WORK].value;
    Word *p = (uint64_t)*reg < SMALL_CODE_LIMIT ? nullptr : ws_ptr(*reg);
    bool array = p && (ws_kind(p) == BK_SIMPLE || ws_kind(p) == BK_NESTED);
    if (!p || (array && ws_array_count(p) == 0)) {
        Word *table = avu_vector();
        slot_release(reg);
        *reg = ws_word(table);
        return;
    }
    // Everything is checked before anything changes.
    int t = ws_elem_type(p);
    if (ws_kind(p) != BK_SIMPLE || (ElementTypeInfoTable[t].flags & ETF_CHAR) ||
        t == ET_COMPLEX || t == ET_RATIONAL || t == ET_DEC128)
        err_raise(EN_DOMAIN, 0, 0, "unicode", 0);
    if (ws_rank(p) != 1) err_raise(EN_RANK, 0, 0, "unicode", 0);
    if (p[3] != 256) err_raise(EN_LENGTH, 0, 0, "unicode", 0);
    uint16_t work[256];
    uint64_t seen[65536 / 64] = {};
    for (Word i = 0; i < 256; i++) {
        int64_t x;
        if (!avu_item(p, i, &x) || x < 0 || x > 0xFFFE) err_raise(EN_DOMAIN, 0, 0, "unicode", 0);
        uint64_t bit = 1ull << (x & 63);
        if (seen[x >> 6] & bit) err_raise(EN_DOMAIN, 0, 0, "unicode", 0);
        seen[x >> 6] |= bit;
        work[i] = (uint16_t)x;
    }
    // The old table is made while the new one still sits in the register, so that a WS FULL
    // leaves both as they were.
    Word *old = avu_vector();
    slot_release(reg);
    *reg = ws_word(old);
    memcpy(AvuTable, work, sizeof work);
    avu_build();
    // Threads arrive later: the bridge is asked for the root thread, 0.
    const BridgeFn *bridge = bridge_select(0, 0, nullptr);
    if (bridge && bridge[BRIDGE_CHAR_TABLE]) bridge_slot<void>(bridge, BRIDGE_CHAR_TABLE, (const void *)AvuTable);
}

// ---- Private-use characters ----

static int private_first;            // first sorted entry with a character
static uint16_t private_lo, private_hi;  // its lowest and highest characters
static bool private_sorted;

// Sorts the table by character and notes its range; a character met twice is system error 789.
static void private_sort() {
    PrivateUseCommand *t = PrivateUseCommandTable;
    std::sort(t, t + PRIVATE_USE_COMMANDS,
              [](const PrivateUseCommand &a, const PrivateUseCommand &b) { return a.ch < b.ch; });
    int first = 0;
    while (first < PRIVATE_USE_COMMANDS && t[first].ch == 0) first++;
    for (int i = first + 1; i < PRIVATE_USE_COMMANDS; i++)
        if (t[i].ch == t[i - 1].ch) sys_error(789);
    private_first = first;
    private_lo = first < PRIVATE_USE_COMMANDS ? t[first].ch : 1;
    private_hi = first < PRIVATE_USE_COMMANDS ? t[PRIVATE_USE_COMMANDS - 1].ch : 0;
    private_sorted = true;
}

int32_t ucs_private_to_code(char16_t c) {
    if (!private_sorted) private_sort();
    if (c < private_lo || c > private_hi) return 0;
    const PrivateUseCommand *end = PrivateUseCommandTable + PRIVATE_USE_COMMANDS;
    const PrivateUseCommand *begin = PrivateUseCommandTable + private_first;
    const PrivateUseCommand *p = std::lower_bound(
        begin, end, c,
        [](const PrivateUseCommand &e, char16_t v) { return e.ch < v; });
    return p != end && p->ch == c ? p->code : 0;
}

// ---- UTF-8 ----

// With a null output chars_to_utf8 measures up to this many bytes.
const Word UTF8_MEASURE_LIMIT = 0x10000000;

// The Utf8Table row of code point c (its sequence has row + 1 bytes); -1 beyond 0x7FFFFFFF.
static inline int utf8_row(uint32_t c) {
    for (int k = 0; Utf8Table[k].lead_mask; k++)
        if (c <= Utf8Table[k].highest) return k;
    return -1;
}

// Writes the k + 1 bytes of c's sequence at o.
static inline void utf8_put(uint32_t c, int k, uint8_t *o) {
    const Utf8Row &row = Utf8Table[k];
    o[0] = (uint8_t)((c >> row.shift) | row.lead_value);
    for (int j = 1; j <= k; j++) o[j] = (uint8_t)(0x80 | ((c >> (row.shift - 6 * j)) & 0x3F));
}

// The code point of the sequence at s[*i] of n bytes, *i moved past it; -1 for an invalid
// sequence (*i then unchanged).
static inline int64_t utf8_take(const uint8_t *s, size_t n, size_t *i) {
    size_t p = *i;
    uint32_t b = s[p++];
    uint64_t v = b;
    int k = 0;
    while ((b & Utf8Table[k].lead_mask) != Utf8Table[k].lead_value) {
        if (p >= n || (s[p] & 0xC0) != 0x80) return -1;
        v = v << 6 | (s[p++] & 0x3F);
        if (!Utf8Table[++k].lead_mask) return -1;
    }
    v &= Utf8Table[k].highest;
    if (v < Utf8Table[k].lowest) return -1;
    *i = p;
    return (int64_t)v;
}

// Whether eight bytes at s are all ASCII.
static inline bool ascii8(const uint8_t *s) {
    uint64_t w;
    memcpy(&w, s, 8);
    return !(w & 0x8080808080808080ull);
}

// n characters as UTF-8 into at most size bytes (stored only when WRITE); bytes or -1.
template <class C, bool WRITE>
static Word utf8_encode(const C *s, Word n, uint8_t *out, Word size) {
    Word i = 0, o = 0;
    while (i < n) {
        if (n - i >= 8 && size - o >= 8) {
            uint32_t any = 0;
            for (int j = 0; j < 8; j++) any |= (uint32_t)s[i + j];
            if (any < 0x80) {
                if constexpr (WRITE)
                    for (int j = 0; j < 8; j++) out[o + j] = (uint8_t)s[i + j];
                i += 8;
                o += 8;
                continue;
            }
        }
        for (Word end = std::min(n, i + 8); i < end; i++) {
            uint32_t c = (uint32_t)s[i];
            int k = utf8_row(c);
            if (k < 0 || size - o <= k) return -1;
            if constexpr (WRITE) utf8_put(c, k, out + o);
            o += k + 1;
        }
    }
    return o;
}

// utf8_encode for a null output (measure) or a real one.
template <class C>
static Word utf8_encode_any(const void *chars, Word count, char *out, Word size) {
    const C *s = static_cast<const C *>(chars);
    uint8_t *o = reinterpret_cast<uint8_t *>(out);
    return out ? utf8_encode<C, true>(s, count, o, size)
               : utf8_encode<C, false>(s, count, o, UTF8_MEASURE_LIMIT);
}

Word chars_to_utf8(const void *chars, int width, Word count, char *out, Word size) {
    if (count < 0) return -1;
    if (size < 0) size = 0;
    switch (width) {
    case 1: return utf8_encode_any<uint8_t>(chars, count, out, size);
    case 2: return utf8_encode_any<char16_t>(chars, count, out, size);
    case 4: return utf8_encode_any<char32_t>(chars, count, out, size);
    default: return -1;
    }
}

// n bytes of UTF-8 as units U, at most capacity (stored only when WRITE); units or -1.
template <class U, bool WRITE>
static Word utf8_decode(const uint8_t *s, size_t n, U *out, Word capacity) {
    size_t i = 0;
    Word o = 0;
    while (i < n) {
        if (n - i >= 8 && (!WRITE || capacity - o >= 8) && ascii8(s + i)) {
            if constexpr (WRITE)
                for (int j = 0; j < 8; j++) out[o + j] = (U)s[i + j];
            i += 8;
            o += 8;
            continue;
        }
        int64_t c = utf8_take(s, n, &i);
        if (c < 0) return -1;
        if constexpr (WRITE) {
            if (o >= capacity) return -1;
            out[o] = (U)c;
        }
        o++;
    }
    return o;
}

// utf8_decode for a null output (count) or a real one.
template <class U>
static Word utf8_decode_any(const uint8_t *s, size_t n, void *out, Word capacity) {
    return out ? utf8_decode<U, true>(s, n, static_cast<U *>(out), capacity)
               : utf8_decode<U, false>(s, n, nullptr, 0);
}

Word utf8_to_units(const char *in, Word len, void *out, int width, Word capacity) {
    if (len < 0) return -1;
    if (capacity < 0) capacity = 0;
    const uint8_t *s = reinterpret_cast<const uint8_t *>(in);
    switch (width) {
    case 1: return utf8_decode_any<uint8_t>(s, (size_t)len, out, capacity);
    case 2: return utf8_decode_any<char16_t>(s, (size_t)len, out, capacity);
    case 4: return utf8_decode_any<char32_t>(s, (size_t)len, out, capacity);
    default: return -1;
    }
}

Word utf8_count(const char *text) {
    const uint8_t *s = reinterpret_cast<const uint8_t *>(text);
    size_t i = 0;
    Word n = 0;
    while (s[i] && utf8_take(s, SIZE_MAX, &i) >= 0) n++;
    return n;
}

Word *utf8_to_chars(const char *text) {
    Word n = utf8_count(text);
    Word *z = ws_alloc_array(ET_CHAR32, 1, n);  // the text is not in the heap: nothing moves
    const uint8_t *s = reinterpret_cast<const uint8_t *>(text);
    char32_t *out = reinterpret_cast<char32_t *>(ws_array_data(z));
    size_t i = 0;
    for (Word k = 0; k < n; k++) out[k] = (char32_t)utf8_take(s, SIZE_MAX, &i);  // all valid
    return z;
}

// ---- UTF-16 ----

// The code point at s[*i] of n units, *i moved past it: a high surrogate joins a low one that
// follows it; any other unit, an unpaired surrogate included, is a code point of its own.
static inline uint32_t utf16_take(const char16_t *s, size_t n, size_t *i) {
    uint32_t c = s[(*i)++];
    if (c - 0xD800u < 0x400u && *i < n && s[*i] - 0xDC00u < 0x400u)
        c = (((c & 0x3FF) << 10) | (s[(*i)++] & 0x3FFu)) + 0x10000;
    return c;
}

Word utf16_bound(const Word *a) {
    if (ws_kind(a) != BK_SIMPLE) return 0;
    switch (ws_elem_type(a)) {
    case ET_CHARAV: case ET_CHAR8: case ET_CHAR16: return ws_array_count(a);
    case ET_CHAR32: return 2 * ws_array_count(a);
    default: return 0;
    }
}

Word utf16_from_chars(char16_t *out, Word capacity, const void *chars, Word count, int type,
                      int flags) {
    if (capacity < 0) capacity = 0;
    if (count < 0) count = 0;
    Word n = std::min(count, capacity);
    switch (type) {
    case ET_CHARAV:
    case ET_CHAR16:
        if (n) memcpy(out, chars, (size_t)n * 2);
        return n;
    case ET_CHAR8:
        return (Word)chars8_to_16(out, static_cast<const uint8_t *>(chars), (size_t)n);
    case ET_CHAR32: {
        const char32_t *s = static_cast<const char32_t *>(chars);
        Word o = 0;
        for (Word i = 0; i < count && o < capacity; i++) {
            uint32_t c = s[i];
            if (c < 0x10000) {
                out[o++] = (char16_t)c;
                continue;
            }
            // Above U+10FFFF no pair exists: the masked one would name another character.
            if (!(flags & 0xFF) || c > 0x10FFFF) err_raise(EN_DOMAIN, 0, 0, "utf", 0);
            if (capacity - o < 2) break;
            utf16_put_pair(c, out + o);
            o += 2;
        }
        return o;
    }
    default:
        err_raise(EN_DOMAIN, 0, 0, "utf", 0);
    }
}

Word utf16_from_array(char16_t *out, Word capacity, const Word *a, int flags) {
    if (ws_kind(a) != BK_SIMPLE) err_raise(EN_DOMAIN, 0, 0, "utf", 0);
    // ET_CHARAV items are single bytes: read as 16-bit units they would run past the data.
    int type = ws_elem_type(a) == ET_CHARAV ? ET_CHAR8 : ws_elem_type(a);
    return utf16_from_chars(out, capacity, ws_array_data(const_cast<Word *>(a)),
                            ws_array_count(a), type, flags);
}

Word utf16z_to_utf32(char32_t *out, Word capacity, const char16_t *text) {
    Word o = 0;
    size_t i = 0;
    while (o < capacity && text[i]) out[o++] = utf16_take(text, SIZE_MAX, &i);
    if (o < capacity) out[o] = 0;
    return o;
}

// The units start to start + count of a UTF-16 text: the slot's array when the slot holds one
// (16-bit items, the range inside it), else at text. DOMAIN ERROR for anything else. The
// answer moves with the array: fetch it again after an allocation.
static const char16_t *utf16_source(Word *slot, const char16_t *text, Word start, Word count) {
    if (start < 0 || count < 0) err_raise(EN_DOMAIN, 0, 0, "unicode", 0);
    if (slot && (uint64_t)*slot >= SMALL_CODE_LIMIT) {
        Word *a = ws_ptr(*slot);
        if (ws_kind(a) != BK_SIMPLE || ElementTypeInfoTable[ws_elem_type(a)].size != 2)
            err_raise(EN_DOMAIN, 0, 0, "unicode", 0);
        Word n = ws_array_count(a);
        if (start > n || count > n - start) err_raise(EN_DOMAIN, 0, 0, "unicode", 0);
        return reinterpret_cast<const char16_t *>(ws_array_data(a)) + start;
    }
    if (!text && count) err_raise(EN_DOMAIN, 0, 0, "unicode", 0);
    return text ? text + start : text;
}

Word *utf16_to_chars32(Word *slot, const char16_t *text, Word start, Word count, int flags) {
    utf16_source(slot, text, start, count);  // checked before anything is made
    Word *p = ws_alloc_array(ET_CHAR32, 1, count);
    p[2] |= TF_KEEP_TYPE;
    const char16_t *s = utf16_source(slot, text, start, count);
    char32_t *d = reinterpret_cast<char32_t *>(ws_array_data(p));
    Word o = 0;
    for (size_t i = 0; i < (size_t)count;) d[o++] = utf16_take(s, (size_t)count, &i);
    p[3] = o;
    ws_trim_array(p);
    if (!(flags & 2)) p[2] &= ~TF_KEEP_TYPE;
    return p;
}

// The index of the CR of the first CR LF at or after from among n units; n when none.
static Word utf16_line_end(const char16_t *s, Word from, Word n) {
    for (Word i = from; i + 1 < n; i++)
        if (s[i] == 13 && s[i + 1] == 10) return i;
    return n;
}

// Turns the one-item vector p into a scalar in place; its last word is left free.
static void chars32_make_scalar(Word *p) {
    p[2] = TypeWordTable[ET_CHAR32][0] | (p[2] & TF_KEEP_TYPE);
    p[3] = p[4];
    ws_trim_array(p);
}

// The nested vector in the root mixed into a character matrix; the registers mix works in
// (right argument, result, axis) are kept aside meanwhile.
static void utf16_lines_mix(LocalRoot *lines) {
    LocalRoot saved[3];
    const int regs[3] = {REG_RARG, REG_RSLT, SF_REG_AXIS};
    for (int i = 0; i < 3; i++) roots_link(&saved[i], reg_take(regs[i]));
    Rarg() = lines->value;
    lines->value = 0;
    prim_mix(0);
    lines->value = reg_take(REG_RSLT);
    for (int i = 2; i >= 0; i--) {
        reg_ctx.regs[regs[i]].value = saved[i].value;
        roots_unlink(&saved[i]);
    }
}

void utf16_text_to_array(const char16_t *text, Word *slot, Word count, int shape, int flags) {
    if (shape < 0 || shape > 3) err_raise(EN_DOMAIN, 0, 0, "unicode", 0);
    Word *from = text ? nullptr : slot;
    LocalRoot r;
    roots_link(&r);
    if (shape == 1 || shape == 3) {
        Word *v = utf16_to_chars32(from, text, 0, count, flags);
        r.value = ws_word(v);
        if (shape == 3 && v[3] == 1) chars32_make_scalar(v);
    } else {
        const char16_t *s = utf16_source(from, text, 0, count);
        Word lines = 1;
        for (Word e = utf16_line_end(s, 0, count); e < count; e = utf16_line_end(s, e + 2, count))
            lines++;
        r.value = ws_word(ws_alloc_array(ET_POINTER, 1, lines));
        Word start = 0;
        for (Word k = 0; k < lines; k++) {
            Word end = utf16_line_end(utf16_source(from, text, 0, count), start, count);
            Word *line = utf16_to_chars32(from, text, start, end - start, flags);
            ws_array_data(ws_ptr(r.value))[k] = ws_word(line);
            start = end + 2;
        }
        if (shape == 2) utf16_lines_mix(&r);
    }
    slot_release(slot);
    *slot = r.value;
    r.value = 0;
    roots_unlink(&r);
}

// ---- Character widths of arrays ----

// Whether p is a simple array of a character type.
static bool unicode_is_char_array(const Word *p) {
    return ws_kind(p) == BK_SIMPLE && (ElementTypeInfoTable[ws_elem_type(p)].flags & ETF_CHAR);
}

void chars_convert_type(Word *slot, int type, int mark) {
    if (type != ET_CHAR8 && type != ET_CHAR16 && type != ET_CHAR32)
        err_raise(EN_DOMAIN, 0, 0, "unicode", 0);
    if ((uint64_t)*slot < SMALL_CODE_LIMIT || !unicode_is_char_array(ws_ptr(*slot))) return;
    Word *p = ws_ptr(*slot);
    int from = ws_elem_type(p);
    if (from == type) {
        if (!(mark & 0xFF)) return;
        if (!(p[2] & TF_KEEP_TYPE)) ws_unshare(slot);
        ws_ptr(*slot)[2] |= TF_KEEP_TYPE;
        return;
    }
    int rank = ws_rank(p);
    Word count = ws_array_count(p);
    LocalRoot r;
    roots_link(&r);
    Word *q = ws_alloc_array(type, rank, count);
    r.value = ws_word(q);
    p = ws_ptr(*slot);
    for (int i = 0; i < rank; i++) q[3 + i] = p[3 + i];
    if (mark & 1) q[2] |= TF_KEEP_TYPE;
    // A narrowing copy raises DOMAIN ERROR; unwinding then releases the new array.
    CharsCopyTable[str_width_code(type)][str_width_code(from)](ws_array_data(q), ws_array_data(p),
                                                                (size_t)count);
    slot_release(slot);
    *slot = r.value;
    r.value = 0;
    roots_unlink(&r);
}

void chars_convert_deep(Word *slot, int type, int mark) {
    if ((uint64_t)*slot < SMALL_CODE_LIMIT) return;
    Word *p = ws_ptr(*slot);
    if (ws_kind(p) == BK_SIMPLE) {
        chars_convert_type(slot, type, mark);
        return;
    }
    if (ws_kind(p) != BK_NESTED) return;
    int rank = ws_rank(p);
    Word count = ws_array_count(p);
    Word slots = count ? count : 1;  // an empty array's prototype is converted like an item
    LocalRoot r, item;
    roots_link(&r);
    roots_link(&item);
    Word *q = ws_alloc_array(ET_POINTER, rank, count);
    r.value = ws_word(q);
    p = ws_ptr(*slot);
    for (int i = 0; i < rank; i++) q[3 + i] = p[3 + i];
    for (Word i = 0; i < slots; i++) {
        Word v = ws_array_data(ws_ptr(*slot))[i];
        ws_add_ref(v);
        item.value = v;
        if ((uint64_t)v >= SMALL_CODE_LIMIT && unicode_is_char_array(ws_ptr(v))) {
            chars_convert_type(&item.value, type, 1);
            // The mark was only to make each item private. An item that comes back unchanged
            // carried TF_KEEP_TYPE already and is shared: that flag is not ours to clear.
            if (!(mark & 0xFF) && item.value != v) ws_ptr(item.value)[2] &= ~TF_KEEP_TYPE;
        }
        ws_array_data(ws_ptr(r.value))[i] = item.value;
        item.value = 0;
    }
    roots_unlink(&item);
    slot_release(slot);
    *slot = r.value;
    r.value = 0;
    roots_unlink(&r);
}

uint32_t char_at(const Word *a, Word i) {
    if (!a || !unicode_is_char_array(a) || i < 0 || i >= ws_array_count(a)) return 0;
    const void *d = ws_array_data(const_cast<Word *>(a));
    switch (ElementTypeInfoTable[ws_elem_type(a)].size) {
    case 1: return static_cast<const uint8_t *>(d)[i];
    case 2: return static_cast<const char16_t *>(d)[i];
    default: return static_cast<const char32_t *>(d)[i];
    }
}

// ---- The host's text form ----

Word utf8_from_utf16(char *dst, size_t capacity, const char16_t *src, size_t n) {
    if (capacity == 0) return n == 0 ? 0 : -1;
    uint8_t *out = reinterpret_cast<uint8_t *>(dst);
    size_t i = 0, o = 0;
    while (i < n) {
        uint32_t c = utf16_take(src, n, &i);
        int k = utf8_row(c);
        if (o + (size_t)k + 1 >= capacity) {
            out[o] = 0;
            return -1;
        }
        utf8_put(c, k, out + o);
        o += (size_t)k + 1;
    }
    out[o] = 0;
    return (Word)o;
}

Word utf32_from_utf8(char32_t *dst, size_t capacity, const char *src, size_t n) {
    const uint8_t *s = reinterpret_cast<const uint8_t *>(src);
    size_t i = 0, o = 0;
    while (i < n) {
        if (o == capacity) return -1;
        size_t at = i;
        int64_t c = utf8_take(s, n, &i);
        if (c < 0 || c > 0x10FFFF) {
            c = 0xFFFD;
            i = at + 1;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        dst[o++] = (char32_t)c;
    }
    return (Word)o;
}

Word utf16_from_utf8(char16_t *dst, size_t capacity, const char *src, size_t n) {
    if (capacity == 0) return n == 0 ? 0 : -1;
    const uint8_t *s = reinterpret_cast<const uint8_t *>(src);
    size_t i = 0, o = 0;
    while (i < n) {
        size_t at = i;
        int64_t c = utf8_take(s, n, &i);
        if (c < 0 || c > 0x10FFFF) {
            c = 0xFFFD;
            i = at + 1;
        }
        size_t len = c < 0x10000 ? 1 : 2;
        if (o + len >= capacity) {
            dst[o] = 0;
            return -1;
        }
        if (len == 1) dst[o] = (char16_t)c;
        else utf16_put_pair((uint32_t)c, dst + o);
        o += len;
    }
    dst[o] = 0;
    return (Word)o;
}

std::u16string utf16_string_of(const std::u32string &s) {
    std::u16string out;
    for (char32_t c : s) {
        if (c > 0xFFFF) {
            out += (char16_t)(0xD800 + ((c - 0x10000) >> 10));
            out += (char16_t)(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out += (char16_t)c;
        }
    }
    return out;
}

std::u32string utf32_string_of(const std::u16string &s) {
    std::u32string out;
    for (size_t i = 0; i < s.size(); i++) {
        char32_t c = s[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + (s[++i] - 0xDC00);
        out += c;
    }
    return out;
}
