// Case mapping (I-beam 819): characters at any depth of an array mapped to lower or upper case
// by the simple one-to-one mappings of the Unicode data, over tables generated once by
// scripts/gen_casemap (casemap_data.cpp). No locale is used.
#pragma once

#include <cstdint>

#include "memory/ws.h"

// One mapping: a code point and its image.
struct CaseMapPair {
    uint32_t from, to;
};
struct CaseMapTables {
    const CaseMapPair *upper;
    int32_t upper_count;
    const CaseMapPair *lower;
    int32_t lower_count;
};
extern const CaseMapTables CaseMapTable;

constexpr char CASEMAP_SOURCE[] = "casemap";
enum CaseMapLine {
    CASEMAP_LINE_LEFT = 101,  // a left argument other than a single 0 or 1
};
const int32_t CASEMAP_DETAIL_LEFT = 41;  // "Invalid left argument"

// The image of c in upper case (upper ≠ 0) or lower case; c itself when it has none.
uint32_t case_map_char(uint32_t c, int upper);
// I-beam 819 on the registers: Rslt ← Rarg with its characters in lower case, or in upper case
// when Larg is 1 (0 or no Larg: lower case).
void case_map();
