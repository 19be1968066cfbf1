// Search kernels behind index-of, membership and unique: four-byte cells (one 32-bit key per
// cell, by a direct table over the keys' range or a SearchTable) and major cells hashed by
// their bytes. Each entry answers (1, result in Rslt) or declines (0, Rslt and every register
// as it found them); the table lives in Rwork (REG_WORK) and is released before it returns.
#pragma once

#include <cstdint>
#include <cstring>

#include "memory/ws.h"

// The chooser's codes: not applicable, a direct table, value-storing search tables with their
// empty markers, an index-storing search table.
const int32_t IX_NOT_APPLICABLE = 0, IX_DIRECT = 1, IX_MARK_LOW = INT32_MIN, IX_MARK_HIGH = INT32_MAX,
              IX_INDICES = -1;

// Decides the table of a search in A for the keys of B (mode 1 index-of, 0 membership and
// unique): IX_NOT_APPLICABLE unless A's cells are 4 bytes (and B's type is A's, or A is int32
// scalars and B int8 or int16); IX_DIRECT when a table over the keys' range (B's included)
// needs no more memory than a search table; else the marker code. Writes the search table's
// slot count and the keys' minimum and maximum.
int32_t ix_choose_table(int mode, Word *a, Word *b, uint64_t *size, int32_t *min, int32_t *max);

// Item i of signed integers of width 1, 2 or 4 bytes (4: also a four-byte cell as its key).
inline int32_t ix_read_int(const uint8_t *d, int width, int64_t i) {
    if (width == 1) return (int8_t)d[i];
    if (width == 2) {
        int16_t v;
        memcpy(&v, d + 2 * i, 2);
        return v;
    }
    int32_t v;
    memcpy(&v, d + 4 * i, 4);
    return v;
}

// Index-of, A = Larg, B = Rarg; the result ET_INT32 of B's leading axes.
int ix_index_of_cells4();
// Membership of Larg's cells among Rarg's (A = Rarg, B = Larg); ET_BOOL of B's leading axes.
int ix_member_cells4();
// Unique of the ET_INT32 vector in Rarg after ix_choose_table(0, R, R, …).
void ix_unique_bits(int32_t min, int32_t max);
void ix_unique_hash(uint64_t size, int32_t code);
// I-beam 9174: the table unique would build for Rarg (entered only when Larg is Rarg); no
// result when the kernels do not apply.
void ix_unique_table();

// Index-of on major cells by their bytes (L and R of one admitted type, floating types only
// under ⎕CT 0); the result ET_INT32.
int ix_index_of_cells();
// I-beams 9170 to 9172: the table of that search (kind 2 forces the multiply hash); no result
// when the search does not apply.
void ix_cells_table(int kind);

enum IxLine {
    IX_LINE_NO_LEFT = 140,  // SYNTAX ERROR ("ix_template"): a direct index-of without a left argument
};
