// File-name and portability services: the default extensions of workspace and component
// files, path wrappers over 32-bit character paths, a descriptor limit, an anonymous temporary
// file, signal installation and file-name wildcards.
//
// Paths: a 32-bit path becomes UTF-8 for the system. A path longer than PATH_MAX bytes fails
// with ENAMETOOLONG, one holding a surrogate or a code point above U+10FFFF with EINVAL: a
// path is never cut or altered. The wrappers answer what the system call answers (-1 with
// errno on failure).
//
// The 16-bit string helpers of these services are the str16_/chars16_ routines of
// char_macros.h; formatting into 16-bit text is wfmt.h's; C-library error texts are
// errtext.h's errno_text_w.
//
// Errors: RANK, DOMAIN and LENGTH ERROR from "evext" (extension lists); LIMIT ERROR detail 53
// from "glob"; LIMIT ERROR detail 284 from "scandir".
//
// Routines: extension lists (ws_ext_list, cf_ext_list, ext_list_set, ext_try_each); the 32-bit path
// wrappers (path_…_ucs4, path_to_utf8); fd_open_w with the 512 limit; temp_file_open;
// signal_install; wildcards (glob_compile, glob_match, glob_free, glob_name_utf8); folder scans
// (scandir_walk: "." and ".." reported, names not UTF-8 passed over; scandir_is_dots).
#pragma once

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <sys/stat.h>

#include "memory/ws.h"

// ---- Extension lists ----

// An extension list: the setting that gives it, its default, the list (entries separated by
// ':', an empty entry for no extension) and its first entry, both cached in malloc'd text.
struct ExtList {
    const char16_t *setting;
    const char16_t *dflt;
    char16_t *list;
    char16_t *first;
};
extern ExtList WsExtList, CfExtList;

// The current list; a non-null value (a vector of character vectors) replaces it first.
const char16_t *ws_ext_list(Word *value);
const char16_t *cf_ext_list(Word *value);
// The list's first entry; refresh drops the cached one first. Empty when memory is short.
const char16_t *ws_ext_default(int refresh);
const char16_t *cf_ext_default(int refresh);
// Replaces holder's list with value's texts joined by ':': RANK ERROR unless a vector (139),
// DOMAIN ERROR unless nested (140), LENGTH ERROR when empty (141); each item of rank at most 1
// (RANK ERROR 145) and simple characters (DOMAIN ERROR 146).
void ext_list_set(ExtList *holder, Word *value);
// Forgets the cached lists (tests).
void ext_lists_forget();

// Tries to open name with each extension of the list until opener answers 0; a name that has
// an extension already is tried once, with the default extension passed. Answers the last
// opener's result.
typedef int (*ExtOpener)(const char16_t *extension, const char32_t *name, void *user);
int ext_try_each(ExtList *list, ExtOpener opener, const char32_t *name, void *user);

// ---- Paths ----

// The path in UTF-8 into out (capacity bytes, NUL included); 0 or an errno value.
int path_to_utf8(char *out, size_t capacity, const char32_t *path);
int path_access_ucs4(const char32_t *path, int mode);
int path_rename_ucs4(const char32_t *from, const char32_t *to);
// rename that never replaces an existing file (EEXIST then); where the file system refuses
// the flag, a hard link and an unlink, and where it has no hard links either, an existing
// target is refused before a plain rename.
int path_rename_noreplace_ucs4(const char32_t *from, const char32_t *to);
FILE *path_fopen_ucs4(const char32_t *path, const char *mode);
int path_open_ucs4(const char32_t *path, int flags, int permission);
int path_remove_ucs4(const char32_t *path);
int path_rmdir_ucs4(const char32_t *path);
int path_mkdir_ucs4(const char32_t *path);
int path_stat_ucs4(const char32_t *path, struct stat *status);
// Replaces the template's trailing X characters by a unique name whose file it creates
// (mode 0600, then closed); 0, or -1 with errno and the template unchanged.
int path_mktemp_ucs4(char32_t *tmpl);
// The absolute form of path into target (capacity characters, NUL included); null on failure.
char32_t *path_full_ucs4(char32_t *target, size_t capacity, const char32_t *path);
// The current folder into target (capacity characters); answers the characters, -1 on failure.
long cwd_ucs4(char32_t *target, size_t capacity);

// ---- Descriptors ----

const int FD_LIMIT = 512;  // descriptors above it are refused
// open with the descriptor limit: a descriptor above 512 is closed, a file this call created
// is removed, and -1 with EMFILE is answered.
int fd_open_w(const char *path, int flags, int permission);
// An anonymous read-write file in $TMPDIR (else /tmp, else "./"): O_TMPFILE, else mkstemp
// with the prefix "QVN" and its name removed at once. A descriptor, or -1.
int temp_file_open();

// ---- Signals ----

// Installs handler for signo unless the signal is ignored (it then stays ignored); answers the
// previous handler.
typedef void (*SignalHandler)(int);
SignalHandler signal_install(int signo, SignalHandler handler);

// ---- Wildcards ----

const int GLOB_PATTERN_MAX = 260;
// Compiles the pattern in slot (a character vector: * any run, ? one character, matched whole
// and ignoring case); answers 1 when it holds a wildcard. A pattern that cannot be compiled
// (a surrogate or a code point above U+10FFFF in it) matches nothing. Until glob_free the
// error hook releases the pattern before passing the error on.
int glob_compile(Word *slot, int options);
// Whether the UTF-8 name matches the compiled pattern.
int glob_match(const char *name);
void glob_free();
// The name in slot (a character vector of at most 260 characters) as UTF-8 with a NUL in
// buffer (4 * 260 + 1 bytes); 0 when a character is 0 or cannot be encoded, else 1.
int glob_name_utf8(Word *slot, char *buffer);

// ---- Folder scans ----

const int SCANDIR_PATH_MAX = 260;
// Called for each entry with its full path and its name (NUL-terminated, at most
// SCANDIR_PATH_MAX characters).
typedef void (*ScandirHandler)(const char32_t *path, const char32_t *name, void *context);
// Calls handler for every entry of the folder dir, "." and ".." included, in the order the
// system gives them; other entries whose names start with '.' only when hidden is set, and
// none whose name is not UTF-8. Names reach the handler as code points. The full path
// is dir, a '/' when dir does not end in one, and the name; an empty dir scans the current
// folder and the path is the name alone. A folder that cannot be read has no entries; a path
// longer than SCANDIR_PATH_MAX is LIMIT ERROR 284. Until the scan ends the error hook closes the
// folder before passing an error on (a handler may raise); scans do not nest.
void scandir_walk(const char32_t *dir, ScandirHandler handler, void *context, int hidden);
// Whether an entry's name is "." or "..".
bool scandir_is_dots(const char32_t *name);
