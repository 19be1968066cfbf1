// Bound resources read back from the program file's trailer.
#include "host/resource.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

static ResourceEntry res_table[RES_MAX_ENTRIES];
static int res_count;
static char res_path[4096];

// A little-endian 64-bit word at p.
static uint64_t le64(const uint8_t *p) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; i--) v = v << 8 | p[i];
    return v;
}

static uint32_t le32(const uint8_t *p) {
    return p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

// Reads exactly n bytes at offset; false on a short read or a failure.
static bool read_at(int fd, void *buffer, size_t n, uint64_t offset) {
    uint8_t *p = (uint8_t *)buffer;
    while (n) {
        ssize_t k = pread(fd, p, n, (off_t)offset);
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) return false;
        p += k;
        n -= (size_t)k;
        offset += (uint64_t)k;
    }
    return true;
}

// Checks the trailer and table of the open file and keeps the table.
static int resource_parse(int fd) {
    struct stat st;
    if (fstat(fd, &st) != 0 || (uint64_t)st.st_size < RES_TRAILER_BYTES) return RES_NOT_BOUND;
    uint64_t size = (uint64_t)st.st_size;
    uint8_t trailer[RES_TRAILER_BYTES];
    if (!read_at(fd, trailer, sizeof trailer, size - RES_TRAILER_BYTES)) return RES_NOT_BOUND;
    if (memcmp(trailer, RES_MAGIC, sizeof RES_MAGIC) != 0) return RES_NOT_BOUND;
    uint64_t n = le64(trailer + 8), table = le64(trailer + 16);
    if (n > RES_MAX_ENTRIES || table > size - RES_TRAILER_BYTES ||
        table + n * RES_ENTRY_BYTES != size - RES_TRAILER_BYTES)
        return RES_DAMAGED;
    uint8_t raw[RES_MAX_ENTRIES * RES_ENTRY_BYTES];
    if (n && !read_at(fd, raw, n * RES_ENTRY_BYTES, table)) return RES_DAMAGED;
    for (uint64_t i = 0; i < n; i++) {
        const uint8_t *e = raw + i * RES_ENTRY_BYTES;
        ResourceEntry r = {le32(e), le64(e + 8), le64(e + 16)};
        // Checked without overflow: offset and length each within the data, then their sum.
        if (r.offset > table || r.length > table - r.offset) return RES_DAMAGED;
        for (uint64_t j = 0; j < i; j++)
            if (res_table[j].id == r.id) return RES_DAMAGED;
        res_table[i] = r;
    }
    res_count = (int)n;
    return RES_BOUND;
}

int resource_open(const char *path) {
    res_count = 0;
    snprintf(res_path, sizeof res_path, "%s", path);
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return RES_NOT_BOUND;
    int status = resource_parse(fd);
    if (status != RES_BOUND) res_count = 0;
    close(fd);
    return status;
}

const ResourceEntry *resource_find(uint32_t id) {
    for (int i = 0; i < res_count; i++)
        if (res_table[i].id == id) return &res_table[i];
    return nullptr;
}

uint8_t *resource_read(uint32_t id, size_t *length) {
    const ResourceEntry *e = resource_find(id);
    if (!e || e->length >= SIZE_MAX) return nullptr;
    uint8_t *data = (uint8_t *)malloc((size_t)e->length + 1);
    if (!data) return nullptr;
    int fd = open(res_path, O_RDONLY | O_CLOEXEC);
    bool ok = fd >= 0 && read_at(fd, data, (size_t)e->length, e->offset);
    if (fd >= 0) close(fd);
    if (!ok) {
        free(data);
        return nullptr;
    }
    data[e->length] = 0;
    *length = (size_t)e->length;
    return data;
}
