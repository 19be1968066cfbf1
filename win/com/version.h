// Version blocks: the VS_VERSION_INFO block a bound file carries, built from its version table
// (an n×2 matrix of identifier and value texts).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "memory/ws.h"

// The table's texts row by row (identifier, value, identifier, …) as UTF-16; false when it is not
// an n×2 matrix of character vectors (or scalars).
bool version_table_texts(Word table, std::vector<std::u16string> *cells);
// The block of the cells (two a row) in a buffer of the module's (its first uint16 its length),
// or null when the table is too large for the 2048-byte block. The date fields hold the current
// time as 100-nanosecond units since 1601.
const uint8_t *version_block_build(const std::vector<std::u16string> &cells);
// The same of a version table; null too for a table that is not one.
const uint8_t *version_block_build(Word table);
// The file or product version of the cells: the first row whose identifier is the name or a
// leading part of it, its digits in up to four fields (MS = field 1 × 65536 + field 2, LS =
// fields 3 and 4); 1.0.0.0 without one or with an empty value.
void version_numbers(const std::vector<std::u16string> &cells, const char16_t *name, uint32_t *ms, uint32_t *ls);

// Tests: the time the date fields hold (100-ns units since 1601); 0 for the system's clock.
void qwt_version_time(uint64_t filetime);
