// Page-file mappings: blocks of shared memory that windows of the process hand each other by
// handle (CreateFileMappingW on the page file, MapViewOfFile, UnmapViewOfFile, CloseHandle).
// A mapping is a memfd_create area; each view is an mmap(MAP_SHARED) of it, so every view of
// one mapping sees the same bytes. The area lives while its handle or a view of it does:
// closing the handle after the last view (or unmapping the last view after the close) frees it.
// In-process only: no names, no mappings of files.
//
// Holds: qw_create_file_mapping, qw_map_view_of_file, qw_unmap_view_of_file, qw_view_size,
// qw_close_file_mapping, qw_file_mapping_live (handles and views, counted by qwt_live) and
// filemap_reset (the test driver's reset: every view unmapped, every handle closed).
#pragma once

#include <cstddef>
#include <cstdint>

typedef uint32_t QwFileMapping;  // 0: none
// The file of a page-file mapping (INVALID_HANDLE_VALUE).
constexpr int64_t QW_PAGE_FILE = -1;
constexpr uint32_t PAGE_READONLY = 0x02, PAGE_READWRITE = 0x04;
constexpr uint32_t FILE_MAP_WRITE = 0x2, FILE_MAP_READ = 0x4, FILE_MAP_ALL_ACCESS = 0xF001F;

// A mapping of size_high:size_low bytes, zero-filled; 0 for another file than the page file, a
// name, a protection other than the two above, a size of 0 or one the system refuses.
QwFileMapping qw_create_file_mapping(int64_t file, uint32_t protect, uint32_t size_high, uint32_t size_low,
                                     const char16_t *name);
// A view of bytes bytes (0: to the end) from the offset (a multiple of 65536); null for a stale
// handle, a range past the end, or write access to a read-only mapping.
void *qw_map_view_of_file(QwFileMapping m, uint32_t access, uint32_t offset_high, uint32_t offset_low, size_t bytes);
// False for an address that is no view's start.
bool qw_unmap_view_of_file(const void *view);
// The bytes of a view (VirtualQuery's region size); 0 for an address that is no view's start.
size_t qw_view_size(const void *view);
// CloseHandle of a mapping; false for a stale handle. Its views stay valid.
bool qw_close_file_mapping(QwFileMapping m);
size_t qw_file_mapping_live();
void filemap_reset();
