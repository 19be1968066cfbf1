// Bound resources read back from the program file's trailer.
#include "host/system/resource.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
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

// Checks the trailer and table of the open file and keeps the table in table_out (count in
// *count_out, the table's offset in *table_at: the file's size when it is not bound).
static int resource_parse(int fd, ResourceEntry *table_out, int *count_out, uint64_t *table_at) {
    *count_out = 0;
    struct stat st;
    if (fstat(fd, &st) != 0) return RES_NOT_BOUND;
    uint64_t size = (uint64_t)st.st_size;
    *table_at = size;
    if (size < RES_TRAILER_BYTES) return RES_NOT_BOUND;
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
            if (table_out[j].id == r.id) return RES_DAMAGED;
        table_out[i] = r;
    }
    *count_out = (int)n;
    *table_at = table;
    return RES_BOUND;
}

int resource_open(const char *path) {
    res_count = 0;
    snprintf(res_path, sizeof res_path, "%s", path);
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return RES_NOT_BOUND;
    uint64_t table;
    int status = resource_parse(fd, res_table, &res_count, &table);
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

// ---- Writing ----

static void put_le(std::string &out, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; i++) out += (char)(v >> (8 * i));
}

static bool write_all(int fd, const void *data, size_t n) {
    const uint8_t *p = (const uint8_t *)data;
    while (n) {
        ssize_t k = write(fd, p, n);
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) return false;
        p += k;
        n -= (size_t)k;
    }
    return true;
}

// Streams length bytes of in from offset to the end of out: copy_file_range, else read and
// write in 1 MB pieces. The image of a large workspace is never held in memory.
static bool copy_range(int in, uint64_t offset, uint64_t length, int out) {
    off_t from = (off_t)offset;
    while (length) {
        ssize_t k = copy_file_range(in, &from, out, nullptr, length, 0);
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) break;
        length -= (uint64_t)k;
    }
    static const size_t PIECE = 1 << 20;
    uint8_t *buffer = length ? (uint8_t *)malloc(PIECE) : nullptr;
    if (length && !buffer) return false;
    while (length) {
        size_t n = length < PIECE ? (size_t)length : PIECE;
        if (!read_at(in, buffer, n, (uint64_t)from) || !write_all(out, buffer, n)) break;
        from += (off_t)n;
        length -= n;
    }
    free(buffer);
    return length == 0;
}

ResourceUpdate *resource_update_begin(const char *template_path, const char *output, bool *damaged) {
    *damaged = false;
    int in = open(template_path, O_RDONLY | O_CLOEXEC);
    if (in < 0) return nullptr;
    ResourceUpdate *u = new ResourceUpdate();
    u->template_path = template_path;
    u->output = output;
    u->fd = -1;
    int status = resource_parse(in, u->old, &u->old_count, &u->base);
    close(in);
    if (status == RES_DAMAGED) {
        *damaged = true;
        delete u;
        return nullptr;
    }
    // The resources lie between the program's bytes and the table.
    for (int i = 0; i < u->old_count; i++)
        if (u->old[i].offset < u->base) u->base = u->old[i].offset;
    std::string temp = u->output + ".XXXXXX";
    u->fd = mkstemp(temp.data());
    if (u->fd < 0 || fchmod(u->fd, 0755) != 0) {
        if (u->fd >= 0) unlink(temp.c_str()), close(u->fd);
        delete u;
        return nullptr;
    }
    u->temp_path = temp;
    return u;
}

// The update's item of id, made when it has none.
static ResourceItem &resource_item(ResourceUpdate *u, uint32_t id) {
    for (ResourceItem &item : u->items)
        if (item.id == id) {
            item = ResourceItem{id, {}, {}, false};
            return item;
        }
    u->items.push_back(ResourceItem{id, {}, {}, false});
    return u->items.back();
}

bool resource_update_add(ResourceUpdate *u, uint32_t id, const void *data, size_t length) {
    resource_item(u, id).bytes.assign((const char *)data, length);
    return true;
}

bool resource_update_add_file(ResourceUpdate *u, uint32_t id, const char *path) {
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    close(fd);
    resource_item(u, id).file = path;
    return true;
}

void resource_update_delete(ResourceUpdate *u, uint32_t id) { resource_item(u, id).erase = true; }

void resource_update_abandon(ResourceUpdate *u) {
    if (u->fd >= 0) close(u->fd);
    if (!u->temp_path.empty()) unlink(u->temp_path.c_str());
    delete u;
}

// Appends one item's bytes to the output at *at, adding its table row.
static bool resource_put_item(ResourceUpdate *u, const ResourceItem &item, uint64_t *at, std::string &table) {
    uint64_t length = item.bytes.size();
    if (!item.file.empty()) {
        int in = open(item.file.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat st;
        bool ok = in >= 0 && fstat(in, &st) == 0 && copy_range(in, 0, (uint64_t)st.st_size, u->fd);
        if (in >= 0) close(in);
        if (!ok) return false;
        length = (uint64_t)st.st_size;
    } else if (!write_all(u->fd, item.bytes.data(), item.bytes.size())) {
        return false;
    }
    put_le(table, item.id, 4);
    put_le(table, 0, 4);
    put_le(table, *at, 8);
    put_le(table, length, 8);
    *at += length;
    return true;
}

bool resource_write(ResourceUpdate *u) {
    int in = open(u->template_path.c_str(), O_RDONLY | O_CLOEXEC);
    bool ok = in >= 0 && copy_range(in, 0, u->base, u->fd);
    uint64_t at = u->base;
    std::string table;
    int count = 0;
    // The template's entries that no item replaces stay, as updating resources keeps them.
    for (int i = 0; ok && i < u->old_count; i++) {
        bool replaced = false;
        for (const ResourceItem &item : u->items) replaced |= item.id == u->old[i].id;
        if (replaced) continue;
        ok = copy_range(in, u->old[i].offset, u->old[i].length, u->fd);
        put_le(table, u->old[i].id, 4);
        put_le(table, 0, 4);
        put_le(table, at, 8);
        put_le(table, u->old[i].length, 8);
        at += u->old[i].length;
        count++;
    }
    if (in >= 0) close(in);
    for (const ResourceItem &item : u->items) {
        if (!ok) break;
        if (item.erase) continue;
        ok = resource_put_item(u, item, &at, table);
        count++;
    }
    ok = ok && count <= RES_MAX_ENTRIES;
    std::string trailer(RES_MAGIC, sizeof RES_MAGIC);
    put_le(trailer, (uint64_t)count, 8);
    put_le(trailer, at, 8);
    ok = ok && write_all(u->fd, table.data(), table.size()) && write_all(u->fd, trailer.data(), trailer.size());
    ok = ok && fsync(u->fd) == 0;
    ok = close(u->fd) == 0 && ok;
    u->fd = -1;
    ok = ok && rename(u->temp_path.c_str(), u->output.c_str()) == 0;
    if (ok) u->temp_path.clear();
    resource_update_abandon(u);
    return ok;
}
