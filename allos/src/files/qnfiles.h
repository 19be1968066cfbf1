// Native files: the table of native ties (NativeTieTable) and the system functions that tie,
// create, list, rename, erase, size and untie them (⎕NTIE ⎕NCREATE ⎕NUNTIE ⎕NNAMES ⎕NNUMS
// ⎕NERASE ⎕NRENAME ⎕NSIZE ⎕NRESIZE); reads, writes, translation and locks through a tie
// (⎕NREAD ⎕NAPPEND ⎕NREPLACE ⎕NXLATE ⎕NLOCK); the lookups the other file functions use to
// read from and write to a tie (ntie_).
//
// A tie is a negative number bound to an open descriptor. Record 0 is never a user tie: it
// holds the default translation of classic characters, which ⎕DR uses and ⎕NXLATE 0 sets.
// Everything runs on the interpreter thread; the table takes no lock.
//
// On Linux the share modes 16, 32 and 48 (deny read, write or both) have no equivalent: they
// are recorded (the cached-size rule of ⎕NSIZE follows them) and enforce nothing. Byte-range
// locks are open-file-description locks, so they belong to the tie's descriptor and go when
// the tie is untied. Native files promise no more than the system's write order: after a crash
// a file holds every completed write, and at most the last one in part.
//
// Errors are raised from source "qnfiles" with the detail rows of the native-file category
// (NFD_ below), the operating-system error word where a system call failed.
//
// Routines (ntie_): NativeTieTable of 128 NativeTies (record 0 the default translation,
// DefaultXlateTable); the lookups other file functions use (ntie_find, ntie_lookup,
// ntie_number_arg, ntie_seek, ntie_write, ntie_effective_size); file_io_errno_error;
// ntie_lifecycle.
#pragma once

#include <cstddef>
#include <cstdint>

#include "memory/ws.h"

const int NTIE_RECORDS = 128;   // record 0 and 127 user ties
const int NTIE_NAME_MAX = 259;  // characters of a name; 260 is LIMIT ERROR

enum XlateState { XLATE_NONE = 0, XLATE_DEFAULT = 1, XLATE_OWN = 2 };

// Access bits kept in a record: the open mode (0 read, 1 write, 2 both) and the default-mode
// mark of ⎕NTIE without a mode.
const int NTIE_ACCESS_MASK = 3, NTIE_DEFAULT_MODE = 8;

struct NativeTie {
    int32_t tie;            // negative while in use, 0 when free
    int32_t fd;             // -1 once closed
    int64_t size;           // cached length in bytes
    int64_t position;       // where the next read or write without an offset starts
    int32_t seekable;       // positioning at offset 0 succeeded at tie time
    int32_t share;          // 0, 16, 32, 48 or 64 as given
    int32_t access;         // NTIE_ACCESS_MASK and NTIE_DEFAULT_MODE bits
    int32_t xlate;          // XlateState
    int32_t name_length;    // characters
    char32_t *name;         // as given, trailing blanks removed, NUL-terminated; C heap
    uint8_t *read_table;    // file byte -> classic index
    uint8_t *write_table;   // classic index -> file byte
    int64_t csv_records;    // records ⎕CSV has read from the tie, counted on while it is
    int64_t csv_position;   // still at the position where the last of those reads left it
};
extern NativeTie NativeTieTable[NTIE_RECORDS];

// Detail rows of the native-file messages.
enum NativeFileDetail {
    NFD_OUT_OF_MEMORY = 3, NFD_LEFT = 315, NFD_RIGHT = 316, NFD_TIE = 317, NFD_CREATE = 318,
    NFD_DELETE = 319, NFD_NAME_MISMATCH = 320, NFD_ALREADY_TIED = 322, NFD_STATUS = 323,
    NFD_LOCK = 324, NFD_NOT_IN_USE = 325, NFD_OPEN = 326, NFD_READ = 327, NFD_SEEK = 328,
    NFD_IN_USE = 329, NFD_TOO_MANY = 330, NFD_TRUNCATE = 331, NFD_WRITE = 332, NFD_COUNT = 333,
    NFD_OFFSET = 334, NFD_LENGTH = 335, NFD_CODE = 336, NFD_MODE = 337, NFD_LOCK_TYPE = 338,
    NFD_TIMEOUT = 339, NFD_BITS = 340, NFD_NOT_CHARS = 341, NFD_CLASSIC_ONLY = 342,
    NFD_XLATE_LENGTH = 344, NFD_XLATE_RANGE = 345, NFD_MISSING_LEFT = 346, NFD_NAME_LONG = 347,
    NFD_CONVERT = 348, NFD_TOO_LARGE = 349,
};
extern const char NFILE_SOURCE[];  // "qnfiles"

// ---- System functions (handlers on the registers) ----

void quad_ntie();
void quad_ncreate();
void quad_nuntie();
void quad_nnames();  // niladic
void quad_nnums();   // niladic
void quad_nerase();
void quad_nrename();
void quad_nsize();
void quad_nresize();
void quad_nread();
void quad_nappend();
void quad_nreplace();
void quad_nxlate();
void quad_nlock();

// ---- Lookups and record operations (for every function that reads or writes a tie) ----

// The record of a tie number among records 1 to 127, or null.
NativeTie *ntie_find(int32_t tie);
// The same; FILE TIE ERROR "Tie number not in use" when there is none.
NativeTie *ntie_lookup(int32_t tie);
// Reads Rarg as integers: rank above 1 RANK ERROR, fewer than min or more than max items
// LENGTH ERROR (both "Invalid right argument"); the first must be a negative integer of 32
// bits, or 0 when zero is allowed (DOMAIN ERROR "Invalid tie number"). Answers the count;
// the items that are integers go to items (at most max), ok[i] 0 for one that is not.
struct NtieArgs {
    int count;
    int64_t items[4];
    uint8_t ok[4];
};
int32_t ntie_number_arg(int min, int max, int zero_allowed, NtieArgs *args);
// Positions the descriptor at offset unless the record is there already: FILE errors "Unable
// to seek in file".
void ntie_seek(NativeTie *t, int64_t offset);
// Writes n bytes at the descriptor's position; position and cached size follow. Answers the
// size. A failure is a file error "Unable to write to file"; a short write FILE SYSTEM NO SPACE
// after the size and position are read back from the file.
int64_t ntie_write(NativeTie *t, const void *bytes, int64_t n);
// The system's length of the open file: file errors "Unable to read file status".
int64_t ntie_file_size(NativeTie *t);
// The cached size under share 16 or 32 (nobody else writes), else ntie_file_size.
int64_t ntie_effective_size(NativeTie *t);
// The file error of errno e after a read, write, seek or resize on an open descriptor (the
// errors of file names left out); never returns.
[[noreturn]] void file_io_errno_error(int e, int32_t detail, int32_t line);

// ---- Translation ----

// The default tables: write (classic index -> byte, a permutation of 0-255) and its inverse.
extern const uint8_t DefaultXlateTable[256];
// Builds the default read table once and points record 0 at the defaults (XLATE_DEFAULT).
void ntie_xlate_init();
// The native files' life-cycle handler: the default tables after a load or clear (event 7),
// freed at exit (event 1).
void ntie_lifecycle(int event);
