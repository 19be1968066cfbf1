// Find: the dyadic primitive ⍷ (pattern in Larg, subject in Rarg, Boolean result in Rslt).
//
// Routine: prim_find, with FindTypeTable, the item comparators, Boyer–Moore along the rows of Y
// with the good-suffix and (one-byte items) bad-character rules; patterns of rank 2 or more row by
// row.
#pragma once

#include <cstdint>

// The reading types of (pattern type, subject type), element types 0 to 12; −1 when no item of
// the one can equal an item of the other.
extern const int8_t FindTypeTable[13][13];

void prim_find();

enum FindLine {
    FIND_LINE_DOMAIN = 191,  // DOMAIN ERROR: an argument that is not an array
    FIND_LINE_AXIS = 223,    // SYNTAX ERROR: an axis with a pattern of rank 2 or more
};
