// Bound resources: data a binder appended to the program file, found through a trailer.
//
// The file's last 24 bytes are the magic "QVBOUND1", the entry count n and the table offset
// (u64 each, little-endian). The table lies just before the trailer: n entries of
// {u32 id, u32 0, u64 offset, u64 length}, each naming bytes inside [0, table offset).
// A file without the magic is not bound. Ids: 2 workspace image, 3 flags word, 4 command line
// (UTF-8), 13 checksum.
#pragma once

#include <cstddef>
#include <cstdint>

const uint32_t RES_WORKSPACE = 2, RES_FLAGS = 3, RES_CMDLINE = 4, RES_CHECKSUM = 13;
const int RES_MAX_ENTRIES = 64;
const char RES_MAGIC[8] = {'Q', 'V', 'B', 'O', 'U', 'N', 'D', '1'};
const size_t RES_TRAILER_BYTES = 24, RES_ENTRY_BYTES = 24;

// One entry of the table.
struct ResourceEntry {
    uint32_t id;
    uint64_t offset;
    uint64_t length;
};

// Results of resource_open.
enum ResourceStatus { RES_NOT_BOUND = 0, RES_BOUND = 1, RES_DAMAGED = -1 };

// Reads the table of the file at path (the program's own: /proc/self/exe). A trailer whose
// count exceeds 64, whose table does not end at the trailer, or with an entry outside the
// data or an id given twice is damaged. An unreadable file counts as not bound.
int resource_open(const char *path);
// The entry of id in the table last opened, or null.
const ResourceEntry *resource_find(uint32_t id);
// The bytes of id as a malloc'd copy with a NUL after them (the caller frees it), their count
// in *length; null when absent or unreadable.
uint8_t *resource_read(uint32_t id, size_t *length);
