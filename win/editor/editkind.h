// The kinds of object an edit window shows: one flag bit each in the EditRecord's kind flags,
// a row of the EditKind table with the kind's name, the two type characters by which the
// editing commands name it and its default gutter-column mask.
//
// Routines: EditKindFlag (the kinds of edited object), EditKindTable (16 rows: name, type
// characters, default gutter-column mask), editkind_row (the session's 2048 takes row 1).
#pragma once

#include <cstdint>

enum EditKindFlag : int32_t {
    EK_FUNCTION = 1, EK_CHAR_MATRIX = 2, EK_NUMERIC = 4, EK_MIXED = 8, EK_NESTED = 16,
    EK_OR = 32, EK_NATIVE_FILE = 64, EK_CHAR_VECTOR = 128, EK_NAMESPACE = 256, EK_CLASS = 512,
    EK_INTERFACE = 1024, EK_SESSION = 2048, EK_SIGNATURE = 4096, EK_SOURCE_FILE = 8192,
    EK_MULTIPLE = 16384,
};
// The kinds shown as scripts, and the kinds coloured as APL.
const int32_t EK_SCRIPTS = EK_NAMESPACE | EK_CLASS | EK_INTERFACE;
const int32_t EK_APL_COLOURED = 0x4F01;

struct EditKindRow {
    int32_t flag;
    const char16_t *name;
    char32_t type_char, type_char2;  // 0: none
    uint32_t column_mask;
};
const int EDIT_KIND_ROWS = 16;
extern const EditKindRow EditKindTable[EDIT_KIND_ROWS];

// The row for the kind flags: 0 for none, 1 for the session's 2048 (the function editor's
// columns), else 1 plus the number of the lowest set bit.
int editkind_row(int32_t flags);
