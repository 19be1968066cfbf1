// File names and file errors shared by the file functions: the listing suffix, component-file
// name validation, the mapping of C-library errors to APL file errors, and two text helpers
// of the session's searches (ext_to_append, the default-extension rule itself, is sysvar.h's).
//
// Names keep '/' as given: on Linux a '\\' is an ordinary character of a name.
//
// Errors: FILE NAME ERROR and RANK ERROR, detail 259 "Invalid filename", from qf_name_check.
//
// Routines: ext_for_listing, qf_name_check, file_errno_error (errno by name to the APL file error),
// str32_icmp_n, name_char_test.
#pragma once

#include <cstddef>
#include <cstdint>

#include "memory/ws.h"

// A component-file name with its extension: at most 259 characters and a NUL.
const int QF_NAME_MAX = 259;
const int QF_NAME_BUFFER = 261;

// The suffix a listed file name gets: "" for "CLEAR WS" and "CONTINUE", else "." when the
// default-extension rule would add one.
const char16_t *ext_for_listing(const char32_t *name, size_t n);
// Validates arg (a simple character scalar or vector) as a component-file name: trailing
// blanks dropped, 1 to 260 characters without a NUL, then the default extension ext appended
// where the rule asks for it, at most 259 characters in all. The name with its extension goes
// to out (QF_NAME_BUFFER characters); answers its length before the extension.
int qf_name_check(Word arg, const char16_t *ext, char32_t *out);
// The APL error number for the C-library error e (errno values by name, never by number).
uint32_t file_errno_error(int e);
// The same after a read, write, seek or resize of an open descriptor: without the FILE NAME
// ERROR group, so EINVAL and the like give FILE ACCESS ERROR.
uint32_t file_io_errno_error(int e);
// The operating-system error word of e: (e << 32) | 1.
inline uint64_t file_os_word(int e) { return (uint64_t)(uint32_t)e << 32 | 1; }
// Compares n characters with a-z folded to upper case: -1, 0 or 1; a NUL in both ends early.
int str32_icmp_n(const char32_t *a, const char32_t *b, size_t n);
// 1 when the code point may stand in a name for whole-word search: digits, ASCII letters, the
// circled letters and the extra name characters after their first skip.
int name_char_test(char32_t c, int skip);
