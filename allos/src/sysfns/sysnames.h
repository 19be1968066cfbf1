// The system-name table: every ⎕name the language knows, with its class and code.
//
// One constant table of 172 rows binds a spelling to a class (0 system function, 1 system
// variable, 2 niladic function or constant, 3 system operator) and a code whose low byte, the
// code byte, identifies the name within its class: a system function's token code is 239 minus
// it, a system operator's 240 plus it, a variable's or niladic's number is the byte itself.
// Two index arrays, sorted on first use, give the rows by name and by (code byte, class).
// Interpreter thread only: the first-use sort and sysname_text's buffer have no lock.
//
// Holds SysNameTable (SysVarNameTable then SysFnNameTable, 172 SysNameEntry rows), its indexes
// SysNameByName and SysNameByCode, sysname_lookup, sysname_text, sysvar_code_by_name,
// sysvar_name_by_number.
#pragma once

#include <cstddef>
#include <cstdint>

// A row of the table, and the key of a lookup.
struct SysNameEntry {
    const char16_t *name;  // without the quad, upper case, NUL-terminated
    uint32_t code;         // code byte in bits 0-7; bit 8 marks names coloured as system names
    int32_t cls;           // SYSNAME_FN, SYSNAME_VAR, SYSNAME_NILADIC or SYSNAME_OP
};
static_assert(sizeof(SysNameEntry) == 16, "a system-name row is 16 bytes");

enum SysNameClass { SYSNAME_FN = 0, SYSNAME_VAR = 1, SYSNAME_NILADIC = 2, SYSNAME_OP = 3 };

const int SYSNAME_ROWS = 172;
const int SYSNAME_VAR_ROWS = 54;  // SysVarNameTable: classes 1 and 2 but THIS and BASE
const int SYSNAME_MAX_LENGTH = 31;  // longer names are never system names

// SysVarNameTable (rows 0-53) followed by SysFnNameTable (rows 54-171), in one array.
extern const SysNameEntry SysNameTable[SYSNAME_ROWS];
extern const SysNameEntry *const SysVarNameTable;
extern const SysNameEntry *const SysFnNameTable;
// Row numbers sorted by name (unsigned 16-bit units, a prefix first) and by code byte, then
// class; valid after sysname_index_init.
extern uint8_t SysNameByName[SYSNAME_ROWS];
extern uint8_t SysNameByCode[SYSNAME_ROWS];

// Sorts the two index arrays on first use.
void sysname_index_init();
// Finds the row named key->name exactly (when set), else the row of key's code byte and class;
// copies it into key, keeping a name pointer the caller gave. Answers 1, or 0 leaving key as it
// was.
int sysname_lookup(SysNameEntry *key);
// "⎕" and the name of the row (code byte, class), in a static buffer of 32 characters that the
// next call overwrites; the empty string when there is no such row.
const char16_t *sysname_text(int code_byte, int cls);

// The code byte of a system variable's name (without the quad) of length characters of element
// type chartype (ET_CHARAV, ET_CHAR8, ET_CHAR16, ET_CHAR32), tried as written and then with a-z
// upper-cased; -1 for a name of 32 characters or more, one that is not a class-1 row, and the
// pseudo-variables QNULL and QQUOTE (11, 12), which are no spellings.
int sysvar_code_by_name(const void *text, int chartype, size_t length);
// The name of system variable number (a class-1 code byte), or null when no row has it.
const char16_t *sysvar_name_by_number(int number);
