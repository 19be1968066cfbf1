// Element-type tables and array sizes.
//
// Holds ElementTypeInfoTable and TypeWordTable.
#include "err.h"
#include "memory/ws.h"

// flags, size, log2 bits, log2 bytes, width class, align, order
const ElementTypeInfo ElementTypeInfoTable[ET_COUNT] = {
    {0x01, 1, 3, 0, 3, 1, 8, 0},   // ET_CHARAV: indices into the classic set, 16-bit wide
    {0x02, 0, 0, 0, 0, 1, 0, 0},   // ET_BOOL
    {0x02, 1, 3, 0, 0, 1, 1, 0},   // ET_INT8
    {0x02, 2, 4, 1, 0, 1, 2, 0},   // ET_INT16
    {0x02, 4, 5, 2, 0, 1, 3, 0},   // ET_INT32
    {0x12, 8, 6, 3, 0, 1, 6, 0},   // ET_DOUBLE
    {0x04, 8, 6, 3, 0, 1, 12, 0},  // ET_POINTER
    {0x01, 1, 3, 0, 2, 1, 9, 0},   // ET_CHAR8
    {0x01, 2, 4, 1, 3, 1, 10, 0},  // ET_CHAR16
    {0x01, 4, 5, 2, 4, 1, 11, 0},  // ET_CHAR32
    {0x12, 16, 7, 4, 0, 1, 7, 0},  // ET_COMPLEX
    {0x06, 16, 7, 4, 0, 1, 5, 0},  // ET_RATIONAL
    {0x12, 16, 7, 4, 0, 2, 6, 0},  // ET_DEC128: data on a 16-byte boundary
    {0x02, 8, 6, 3, 0, 1, 4, 0},   // ET_INT64
};

// (type << 8) | (rank << 4) | kind; pointer arrays are nested (kind 7), the rest simple.
#define TW_ROW(t, k) \
    {(t << 8) | 0x00 | k, (t << 8) | 0x10 | k, (t << 8) | 0x20 | k, (t << 8) | 0x30 | k, \
     (t << 8) | 0x40 | k, (t << 8) | 0x50 | k, (t << 8) | 0x60 | k, (t << 8) | 0x70 | k, \
     (t << 8) | 0x80 | k, (t << 8) | 0x90 | k, (t << 8) | 0xA0 | k, (t << 8) | 0xB0 | k, \
     (t << 8) | 0xC0 | k, (t << 8) | 0xD0 | k, (t << 8) | 0xE0 | k, (t << 8) | 0xF0 | k}
const Word TypeWordTable[ET_COUNT][16] = {
    TW_ROW(0, 15), TW_ROW(1, 15), TW_ROW(2, 15),  TW_ROW(3, 15),  TW_ROW(4, 15),
    TW_ROW(5, 15), TW_ROW(6, 7),  TW_ROW(7, 15),  TW_ROW(8, 15),  TW_ROW(9, 15),
    TW_ROW(10, 15), TW_ROW(11, 15), TW_ROW(12, 15), TW_ROW(13, 15),
};
#undef TW_ROW

// Words an array block of (type, rank, count) needs: header, shape, data rounded up to whole
// words, and the prototype slot of an empty nested array.
Word ws_array_words(int type, int rank, Word count) {
    int b = ElementTypeInfoTable[type].log2_bits;
    uint64_t data;
    if (b >= 6) {
        int shift = b - 6;
        if (count < 0 || count > (INT64_MAX >> shift)) err_raise(EN_LIMIT, 0, 0, "memory3", 158);
        data = (uint64_t)count << shift;
    } else {
        int shift = 6 - b;
        uint64_t c = (uint64_t)count;  // a negative count gives a negative total below
        data = (c >> shift) + ((c & ((1u << shift) - 1)) != 0);
        if (count < 0) data = (uint64_t)(count >> shift);
    }
    uint64_t total = data + (uint64_t)rank + 3;
    if (type == ET_POINTER && count == 0) total += 1;
    if ((int64_t)total < 0) err_raise(EN_LIMIT, 0, 0, "memory3", 166);
    return (Word)total;
}

Word ws_array_count(const Word *p) {
    int rank = ws_rank(p);
    if (rank == 0) return 1;
    Word n = p[3];
    for (int i = 1; i < rank; i++) n *= p[3 + i];
    return n;
}
