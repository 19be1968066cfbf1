// File properties (⎕NINFO) and the name and existence helpers the file-system functions share
// (pff_).
//
// On Linux the properties come from lstat, stat and fstat: type 1 a directory, 2 a regular
// file, 3 a character device, 4 a symbolic link (reported only when links are not followed),
// 5 anything else (FIFOs, sockets, block devices), 0 when the status could not be read. The
// owner's identifier is "S-1-22-1-" and the user id, its name '\' and the user name (or the
// number when the system has no name for it); a name whose last component starts with '.' is
// hidden. Names are reported with '/', every '\' having been turned into '/'.
//
// Errors come from source "pff": RANK and DOMAIN ERROR of the arguments (the caller's detail,
// 315 for the left argument), LIMIT ERROR 347 for a name of more than 260 characters and 53 for
// a longer pattern, DOMAIN ERROR 25 for an option value, 351 for a malformed wildcard root, and
// the file errors of file_errno_error with details 351 and 352. A wildcard scan holds its
// pattern and its open folder under error hooks that release them.
//
// Routines: quad_ninfo, pff_name_arg, pff_exists, pff_file_facts (FileFacts from lstat, stat and
// fstat), pff_type_code, pff_entry_type, pff_property, the options (NinfoOptions, pff_option),
// wildcard scans over scandir_walk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <sys/stat.h>

#include "memory/ws.h"

const int PFF_NAME_MAX = 260;
// pff_name_arg flags: an empty name is allowed; '\' becomes '/'.
enum PffNameFlags { PFF_ALLOW_EMPTY = 1, PFF_SLASHES = 2 };

// The options of one call: Wildcard (default 0), Follow (default 1), and the operating-system
// error word of the last failed call.
struct NinfoOptions {
    int32_t wildcard;
    int32_t follow;
    uint64_t os_error;
};

// What is known of one file: its descriptor (-1 when named by path), whether its status could
// be read, whether it is a symbolic link reported as such (links not followed), the status.
struct FileFacts {
    int32_t fd;
    int32_t known;
    int32_t link_kind;  // 0 none, 2 symbolic link
    struct stat status;
};

// The character array arg (a scalar or vector) as a NUL-terminated name in a static buffer:
// RANK ERROR above rank 1 and DOMAIN ERROR for anything not character data (both with detail),
// LIMIT ERROR 347 beyond PFF_NAME_MAX characters, DOMAIN ERROR (detail) when empty unless
// flags allow it. The name ends at its first NUL.
const char32_t *pff_name_arg(Word arg, int flags, int32_t detail);
// 1 when the file exists (follow: links followed, so a dangling link does not); a name ending
// in '/' exists only as a directory. Else 0, with errno set to ENOENT.
int pff_exists(const char32_t *name, int follow);
// A squeezed character vector of the n characters (the shared empty vector for none).
Word *pff_chars_vector(const char32_t *s, size_t n);
// The facts of the named file (fd -1) or of the open descriptor fd.
void pff_file_facts(const NinfoOptions *options, FileFacts *facts, const char32_t *name, int fd);
// The type code of the facts; the type of the named entry, links not followed (-1 when it
// does not exist).
int pff_type_code(const FileFacts *facts);
int pff_entry_type(const char32_t *name);
// A new array holding property number of the file (name null: named by descriptor).
Word *pff_property(int number, const char32_t *name, const FileFacts *facts);

// The variant handler of ⎕NINFO's options.
void pff_option(int code, Word *value, void *context, int is_ref);

void quad_ninfo();

// ⎕NDELETE ⎕MKDIR ⎕NPARTS ⎕NEXISTS (fsnames.cpp).
void quad_ndelete();
void quad_mkdir();
void quad_nparts();
void quad_nexists();
