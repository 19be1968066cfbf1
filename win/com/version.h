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
// One cell's text; false (text empty) when it is no character vector or scalar.
bool version_cell_text(Word item, std::u16string *text);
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

// ---- The version dialog ----

#include "host/window/user.h"

// What the bound-file builder hands the dialog: the kind of bound file and its reach into the
// builder's version data. The table slot is asked for again at each use (the heap moves).
struct VersionDialogRecord {
    int32_t kind;
    Word *(*slot)(int32_t kind);          // the kind's table slot (the vector unshared)
    uint64_t (*keys_menu)();              // a new popup menu of the identifiers from 8208, "Other" last
    Word *(*key_text)(uint32_t command);  // an entry's identifier, counted ("Other" for the last)
};
enum VersionDialogCommand : uint32_t {
    VERSION_DELETE_ROW = 8192, VERSION_UNDO = 8193, VERSION_KEY_FIRST = 8208, VERSION_RELAYOUT_CODE = 65,
};
// The procedure of "QuorvaVersionDialog", its record the initialisation parameter: OK (1) takes
// the current cell's edit, copies the grid's Values into the slot and ends with 1; Cancel, Close
// end with 0.
int64_t version_dialog(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp);
// The dialog's Grid (its GUI object index) while it is open; 0 otherwise.
Word version_dialog_grid(QwHwnd dialog);
