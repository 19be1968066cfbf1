// Byte comparison of rows (rows_compare_bytes): one Boolean per row, 1 when the row's bytes
// equal the bytes they are compared with. Exact for every type whose equal items have equal
// bytes (integers, characters, whole bytes of Booleans).
#include <cstring>

#include "structural/struct.h"

void rows_compare_bytes(int64_t rows, int64_t row_bytes, int64_t start, int fixed,
                        const uint8_t *left, const uint8_t *other, uint8_t *result) {
    memset(result, 0, (size_t)((rows + 7) / 8));
    int64_t len = row_bytes - start;
    for (int64_t i = 0; i < rows; i++) {
        const uint8_t *a = left + i * row_bytes + start;
        const uint8_t *b = other + (fixed ? 0 : i * row_bytes) + start;
        if (len <= 0 || memcmp(a, b, (size_t)len) == 0) result[i >> 3] |= (uint8_t)(0x80 >> (i & 7));
    }
}
