// Numbered crash-file names: a "*" in the aplcore name becomes one more than the number of the
// newest finished aplcore of the same pattern, and the oldest is deleted first when MAXAPLCORES
// of them exist. Only regular files named exactly prefix, decimal digits, suffix count; a
// leftover temporary file (the name with ".pid" after it) never does, and an empty prefix
// deletes nothing.
//
// Paths are UTF-8 bytes. Everything here is a plain system call (open, getdents64, fstatat,
// unlinkat) on caller buffers, so the crash handler may call it.
//
// Routines: core_name_number, core_scan, core_next_number, core_compose_name.
#pragma once

#include <cstddef>
#include <cstdint>

const char CORE_DEFAULT_NAME[] = "aplcore";

// What the scan of the folder found: matching files, the oldest and newest by modification
// time (their numbers and names).
struct CoreScan {
    int32_t count;
    int64_t oldest_time, newest_time;
    int64_t newest_number;
    char oldest[256];
};

// Rewrites path (capacity bytes) in place when it holds a "*": two "*", or one in the folder
// part, give "aplcore"; otherwise the numbered name, after deleting the oldest match when limit
// (MAXAPLCORES; 0 or less: none) is reached. A path without "*" stays as it is.
void core_name_number(char *path, size_t capacity, int32_t limit);
// One more than the newest match's number; 1 when nothing matches.
int64_t core_next_number(const CoreScan *scan);
// prefix, number and suffix into dst when they fit in room bytes (NUL included); else the
// prefix is cut to make room; else the number alone, cut. Answers the bytes written.
size_t core_compose_name(char *dst, size_t room, const char *prefix, size_t prefix_length,
                         int64_t number, const char *suffix);
// Scans the folder for names prefix, digits, suffix (regular files only).
void core_scan(const char *folder, const char *prefix, size_t prefix_length, const char *suffix,
               CoreScan *scan);
