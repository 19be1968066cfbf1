// Search kernels behind index-of, membership and unique: four-byte cells (one 32-bit key per
// cell, by a direct table over the keys' range or a SearchTable) and major cells hashed by
// their bytes. Each entry answers (1, result in Rslt) or declines (0, Rslt and every register
// as it found them); the table lives in Rwork (REG_WORK) and is released before it returns.
//
// Routines in ix_cells4.cpp: the chooser ix_choose_table, ix_index_of_cells4, ix_member_cells4,
// ix_unique_bits and ix_unique_hash (unique of int32), ix_unique_table (I-beam 9174).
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

// Index-of, A = Larg, B = Rarg; the result of B's leading axes.
int ix_index_of_cells4();
// The direct index-of kernels over the keys' range [min, max]: entries and result int32, entries
// 32-bit read unsigned or 64-bit with double results (squeezed), by A's count + ⎕IO.
void ix_index_direct_i32(int32_t min, int32_t max);
void ix_index_direct_u32(int32_t min, int32_t max);
void ix_index_direct_u64(int32_t min, int32_t max);

// The largest count + ⎕IO that 32-bit signed and unsigned entries hold (2³¹−1 and 2³²−1); the
// kernels choose their entry widths by these, and tests lower them to reach the wide forms.
struct IxEntryLimits {
    uint64_t signed32, unsigned32;
};
extern IxEntryLimits ix_entry_limits;
// Membership of Larg's cells among Rarg's (A = Rarg, B = Larg); ET_BOOL of B's leading axes.
int ix_member_cells4();
// Unique of the ET_INT32 vector in Rarg after ix_choose_table(0, R, R, …).
void ix_unique_bits(int32_t min, int32_t max);
void ix_unique_hash(uint64_t size, int32_t code);
// I-beam 9174: the table unique would build for Rarg (entered only when Larg is Rarg); no
// result when the kernels do not apply.
void ix_unique_table();

// Index-of on major cells by their bytes (L and R of one admitted type, floating types only
// under ⎕CT 0): one of the three variants below by L's count + ⎕IO (up to 2³¹−1: 32-bit slots,
// ET_INT32 result; up to 2³²−1: 32-bit slots read unsigned; beyond: 64-bit slots; the wider
// two answer doubles, squeezed).
int ix_index_of_cells();
int ix_cells_index_i32();
int ix_cells_index_u32();
int ix_cells_index_u64();
// I-beams 9170 to 9172: the table of that search (kind 2 forces the multiply hash); no result
// when the search does not apply.
void ix_cells_table(int kind);

// ⎕CT of the current space; whether a double or complex array holds a negative zero (byte
// comparisons would call it different from 0, match does not).
double ix_current_ct();
bool ix_has_negative_zero(Word *a);

// Index-of on rows of nested matrices (L in Larg, R in Rarg): every column holds simple scalars
// or vectors of one rank and kind (characters or numbers; no Booleans, no 32-bit characters,
// doubles only under ⎕CT 0). hash: 0 or 1 the CRC hashes when the processor has SSE4.2, 2 the
// multiply hashes. Answers 1 with the ET_INT32 result in Rslt, or 0 having changed nothing.
int ix_rows_index_of(int hash);
// I-beams 9181, 9183, 9185: the table of that search (L's rows entered only when Larg is Rarg);
// no result when the search does not apply.
void ix_rows_table(int hash);
// The descriptors of the columns, 4 bytes each (type, item size, rank, uniform), of L and R
// (R skipped when it is L): 0 ineligible, 1 eligible with some column of mixed types, 2 every
// column uniform.
int ix_rows_describe(int64_t k, uint8_t *desc, Word *l, Word *r);
// I-beam 9186: the descriptors as a k×4 ET_INT8 matrix (L is Rarg without a left argument).
void ix_rows_describe_ibeam();

enum IxLine {
    IX_LINE_NO_LEFT = 140,  // SYNTAX ERROR ("ix_template"): a direct index-of without a left argument
    IX_LINE_ROWS_COLUMNS = 453,  // LENGTH ERROR ("ix_template"): row searches of different widths
    IX_LINE_DESCRIBE_RANK = 486,  // RANK ERROR ("ix"): I-beam 9186 on arguments not matrices
    IX_LINE_DESCRIBE_COLUMNS = 488,  // LENGTH ERROR ("ix"): different or no columns
    IX_LINE_DESCRIBE_ROWS = 489,  // LENGTH ERROR ("ix"): an argument without rows
};
