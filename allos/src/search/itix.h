// Index-of on inverted tables: tables stored by columns (a nested vector of simple vectors, one
// item per row, or simple matrices, one row per row), searched row by row without putting the
// rows together (I-beam 8, and the diagnostic I-beams 9200 to 9232 that show its table, its row
// hashes and its choice of method).
//
// Routines: itix_index_of (I-beams 8 and 9200 to 9232, ItixColumn, the row hashes and comparisons,
// the APL models), itix_widen_item.
#pragma once

#include <cstdint>

#include "memory/ws.h"

// The search of Larg's rows for Rarg's. operation: 0 the search, 1 its table, 2 the row hashes
// of L, 3 the strategy; hash: 0 or 1 the CRC hashes when the processor has SSE4.2, 2 the
// multiply hashes. Tables whose columns are all 8-, 16- or 32-bit integer vectors (and searches
// over a negative zero) go to the APL model, which does not return.
void itix_index_of(int operation, int hash);

// The item at p (of type source; a Boolean item as the byte 0 or 1) converted to the type
// target, in an 8-byte value zero above the target's size: integers sign-extended, characters
// zero-extended (a classic character through ⎕AVU), integers to doubles exactly. Any other pair
// answers the byte at p as 0 or 1.
uint64_t itix_widen_item(int target, int source, const uint8_t *p);

enum ItixLine {
    ITIX_LINE_NO_LEFT = 261,         // SYNTAX ERROR
    ITIX_LINE_NOT_NESTED = 262,      // DOMAIN ERROR
    ITIX_LINE_NOT_VECTOR = 263,      // RANK ERROR
    ITIX_LINE_COLUMNS = 265,         // LENGTH ERROR: no columns, or different counts
    ITIX_LINE_LEFT_SCALAR = 266,     // RANK ERROR: L's first column a scalar
    ITIX_LINE_RIGHT_SCALAR = 267,    // RANK ERROR: R's first column a scalar
    ITIX_LINE_COLUMN_RANK = 287,     // RANK ERROR: a column neither vector nor matrix, or ranks differ
    ITIX_LINE_LEFT_ROWS = 288,       // LENGTH ERROR
    ITIX_LINE_RIGHT_ROWS = 289,      // LENGTH ERROR
    ITIX_LINE_LEFT_NESTED = 292,     // DOMAIN ERROR
    ITIX_LINE_RIGHT_NESTED = 293,    // DOMAIN ERROR
    ITIX_LINE_KINDS = 294,           // DOMAIN ERROR: characters against numbers
    ITIX_LINE_COMPLEX = 295,         // DOMAIN ERROR: complex, rational or decimal
    ITIX_LINE_LEFT_BITS = 299,       // NONCE ERROR: a Boolean matrix (or int64) column of L unpaired
    ITIX_LINE_RIGHT_BITS = 300,      // NONCE ERROR: the same of R
    ITIX_LINE_HASHES = 578,          // NONCE ERROR: row hashes of 2³²−1 rows or more
};
