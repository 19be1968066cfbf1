// Bound resources: data a binder appended to the program file, found through a trailer.
//
// The file's last 24 bytes are the magic "QVBOUND1", the entry count n and the table offset
// (u64 each, little-endian). The table lies just before the trailer: n entries of
// {u32 id, u32 0, u64 offset, u64 length}, each naming bytes inside [0, table offset).
// A file without the magic is not bound. Ids: 2 workspace image, 3 flags word, 4 command line
// (UTF-8), 5 build number, 12 text flags, 13 checksum, 16 version data ("key", tab, "value"
// lines, UTF-8).
//
// Writing (the binder): an update opened on a template collects entries and is then written
// whole: the template's bytes up to its resources, the entries the template had that were not
// replaced, the new ones, the table and the trailer, into a temporary file in the output's
// folder that is renamed over the output only when everything was written. Stripping the
// trailer (strip(1) and the like) leaves the plain program.
//
// Holds: the QVBOUND1 trailer of the program file (resource_open, resource_find, resource_read).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

const uint32_t RES_WORKSPACE = 2, RES_FLAGS = 3, RES_CMDLINE = 4, RES_BUILD = 5, RES_TEXT_FLAGS = 12,
               RES_CHECKSUM = 13, RES_VERSION = 16;
const int RES_MAX_ENTRIES = 256;  // the program's own, the resource library's and a bound program's entries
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

// ---- Writing ----

// One entry of an update: its bytes, or a file whose bytes are streamed at the write (never
// held in memory), or a deletion of the template's entry of that id.
struct ResourceItem {
    uint32_t id;
    std::string bytes;
    std::string file;
    bool erase;
};
// An open update: the template's own table, the temporary output and the entries to write.
struct ResourceUpdate {
    std::string template_path, output, temp_path;
    int fd;                      // the temporary output, mode 0755
    uint64_t base;               // the template's bytes before its resources
    ResourceEntry old[RES_MAX_ENTRIES];
    int old_count;
    std::vector<ResourceItem> items;
};

// Opens an update of a copy of template_path written to output: null when the template cannot
// be read or the temporary file cannot be made in the output's folder, and null with *damaged
// set when the template's table is damaged.
ResourceUpdate *resource_update_begin(const char *template_path, const char *output, bool *damaged);
// Adds (or replaces, by id) an entry of bytes; adds a file's bytes (false when the file cannot
// be opened for reading); deletes the template's entry of id.
bool resource_update_add(ResourceUpdate *u, uint32_t id, const void *data, size_t length);
bool resource_update_add_file(ResourceUpdate *u, uint32_t id, const char *path);
void resource_update_delete(ResourceUpdate *u, uint32_t id);
// Writes the copy, fsyncs it and renames it over the output; on any failure the temporary
// file is removed and the output is left as it was. Frees u in both cases; true when written.
bool resource_write(ResourceUpdate *u);
// Frees u and removes its temporary file: nothing is written.
void resource_update_abandon(ResourceUpdate *u);
