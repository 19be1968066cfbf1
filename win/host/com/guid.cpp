// GUIDs: the random ones are version 4 (RFC 4122) from the kernel's getrandom; the text form is
// the registry's, braces and 8-4-4-4-12 hexadecimal digits, the groups being the record's fields
// (d1, d2, d3 as numbers, then d4 as bytes in order).
#include "host/com/guid.h"

#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <sys/random.h>

HResult UuidCreate(ComGuid *out) {
    uint8_t b[16];
    size_t got = 0;
    while (got < sizeof b) {
        ssize_t n = getrandom(b + got, sizeof b - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            memset(out, 0, sizeof *out);
            return RPC_S_UUID_NO_ADDRESS;
        }
        got += (size_t)n;
    }
    memcpy(out, b, sizeof *out);
    out->d3 = (uint16_t)((out->d3 & 0x0FFF) | 0x4000);          // version 4
    out->d4[0] = (uint8_t)((out->d4[0] & 0x3F) | 0x80);         // the standard variant
    return RPC_S_OK;
}

namespace {

// Where each hexadecimal digit of the text stands: the 32 digit positions of "{8-4-4-4-12}".
constexpr int GUID_DIGIT_AT[32] = {1,  2,  3,  4,  5,  6,  7,  8,  10, 11, 12, 13, 15, 16, 17, 18,
                                   20, 21, 22, 23, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36};

// The 32 nibbles of a GUID in text order, most significant first.
void guid_nibbles(const ComGuid &g, uint8_t *nib) {
    for (int i = 0; i < 8; i++) nib[i] = (uint8_t)((g.d1 >> (28 - 4 * i)) & 15);
    for (int i = 0; i < 4; i++) nib[8 + i] = (uint8_t)((g.d2 >> (12 - 4 * i)) & 15);
    for (int i = 0; i < 4; i++) nib[12 + i] = (uint8_t)((g.d3 >> (12 - 4 * i)) & 15);
    for (int i = 0; i < 8; i++) {
        nib[16 + 2 * i] = (uint8_t)(g.d4[i] >> 4);
        nib[17 + 2 * i] = (uint8_t)(g.d4[i] & 15);
    }
}

int guid_hex_value(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    return -1;
}

}  // namespace

int32_t StringFromGUID2(const ComGuid &guid, char16_t *text, int32_t size) {
    if (!text || size < GUID_TEXT_UNITS) return 0;
    static const char16_t digits[] = u"0123456789ABCDEF";
    uint8_t nib[32];
    guid_nibbles(guid, nib);
    text[0] = u'{';
    for (int i = 1; i < GUID_TEXT_CHARS - 1; i++) text[i] = u'-';
    for (int i = 0; i < 32; i++) text[GUID_DIGIT_AT[i]] = digits[nib[i]];
    text[GUID_TEXT_CHARS - 1] = u'}';
    text[GUID_TEXT_CHARS] = 0;
    return GUID_TEXT_UNITS;
}

HResult CLSIDFromString(const char16_t *text, ComGuid *out) {
    ComGuid g;
    memset(&g, 0, sizeof g);
    memset(out, 0, sizeof *out);
    if (!text) return CO_E_CLASSSTRING;
    int n = 0;
    while (n <= GUID_TEXT_CHARS && text[n]) n++;
    if (n != GUID_TEXT_CHARS || text[0] != u'{' || text[GUID_TEXT_CHARS - 1] != u'}')
        return CO_E_CLASSSTRING;
    for (int at : {9, 14, 19, 24})
        if (text[at] != u'-') return CO_E_CLASSSTRING;
    uint8_t nib[32];
    for (int i = 0; i < 32; i++) {
        int v = guid_hex_value(text[GUID_DIGIT_AT[i]]);
        if (v < 0) return CO_E_CLASSSTRING;
        nib[i] = (uint8_t)v;
    }
    for (int i = 0; i < 8; i++) g.d1 = (g.d1 << 4) | nib[i];
    for (int i = 8; i < 12; i++) g.d2 = (uint16_t)((g.d2 << 4) | nib[i]);
    for (int i = 12; i < 16; i++) g.d3 = (uint16_t)((g.d3 << 4) | nib[i]);
    for (int i = 0; i < 8; i++) g.d4[i] = (uint8_t)((nib[16 + 2 * i] << 4) | nib[17 + 2 * i]);
    *out = g;
    return COM_S_OK;
}
