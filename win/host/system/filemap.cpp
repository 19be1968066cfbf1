// Page-file mappings over memfd areas (see filemap.h).
#include "host/system/filemap.h"

#include <sys/mman.h>
#include <unistd.h>

#include <mutex>
#include <unordered_map>

#include "host/window/qwtable.h"

namespace {

const uint64_t FILEMAP_GRANULARITY = 65536;

// The area behind a handle and its views: freed when neither is left.
struct FilemapArea {
    int fd;
    uint64_t size;
    bool writable;
    int holders;  // the handle (while open) and each view
};
struct FilemapHandle {
    FilemapArea *area;
};
struct FilemapView {
    FilemapArea *area;
    size_t bytes;
};

std::mutex filemap_lock;
QwTable<FilemapHandle> filemap_handles;
std::unordered_map<const void *, FilemapView> filemap_views;

void filemap_release(FilemapArea *a) {
    if (--a->holders > 0) return;
    close(a->fd);
    delete a;
}

}  // namespace

QwFileMapping qw_create_file_mapping(int64_t file, uint32_t protect, uint32_t size_high, uint32_t size_low,
                                     const char16_t *name) {
    uint64_t size = (uint64_t)size_high << 32 | size_low;
    if (file != QW_PAGE_FILE || (name && name[0]) || (protect != PAGE_READONLY && protect != PAGE_READWRITE) || !size)
        return 0;
    int fd = memfd_create("quorva-mapping", MFD_CLOEXEC);
    if (fd < 0) return 0;
    if (ftruncate(fd, (off_t)size) != 0) {
        close(fd);
        return 0;
    }
    std::lock_guard<std::mutex> g(filemap_lock);
    uint32_t handle = 0;
    FilemapHandle *h = filemap_handles.add(&handle);
    if (!h) {
        close(fd);
        return 0;
    }
    h->area = new FilemapArea{fd, size, protect == PAGE_READWRITE, 1};
    return handle;
}

void *qw_map_view_of_file(QwFileMapping m, uint32_t access, uint32_t offset_high, uint32_t offset_low, size_t bytes) {
    uint64_t offset = (uint64_t)offset_high << 32 | offset_low;
    std::lock_guard<std::mutex> g(filemap_lock);
    FilemapHandle *h = filemap_handles.get(m);
    if (!h || offset % FILEMAP_GRANULARITY || offset >= h->area->size) return nullptr;
    FilemapArea *a = h->area;
    bool write = (access & FILE_MAP_WRITE) != 0;
    if (write && !a->writable) return nullptr;
    if (!bytes) bytes = (size_t)(a->size - offset);
    if (bytes > a->size - offset) return nullptr;
    void *p = mmap(nullptr, bytes, PROT_READ | (write ? PROT_WRITE : 0), MAP_SHARED, a->fd, (off_t)offset);
    if (p == MAP_FAILED) return nullptr;
    a->holders++;
    filemap_views[p] = {a, bytes};
    return p;
}

size_t qw_view_size(const void *view) {
    std::lock_guard<std::mutex> g(filemap_lock);
    auto it = filemap_views.find(view);
    return it == filemap_views.end() ? 0 : it->second.bytes;
}

bool qw_unmap_view_of_file(const void *view) {
    std::lock_guard<std::mutex> g(filemap_lock);
    auto it = filemap_views.find(view);
    if (it == filemap_views.end()) return false;
    munmap(const_cast<void *>(view), it->second.bytes);
    filemap_release(it->second.area);
    filemap_views.erase(it);
    return true;
}

bool qw_close_file_mapping(QwFileMapping m) {
    std::lock_guard<std::mutex> g(filemap_lock);
    FilemapHandle *h = filemap_handles.get(m);
    if (!h) return false;
    filemap_release(h->area);
    filemap_handles.remove(m);
    return true;
}

size_t qw_file_mapping_live() {
    std::lock_guard<std::mutex> g(filemap_lock);
    return filemap_handles.live + filemap_views.size();
}

void filemap_reset() {
    std::lock_guard<std::mutex> g(filemap_lock);
    for (auto &v : filemap_views) {
        munmap(const_cast<void *>(v.first), v.second.bytes);
        filemap_release(v.second.area);
    }
    filemap_views.clear();
    std::vector<uint32_t> open;
    filemap_handles.each([&](uint32_t handle, FilemapHandle *) { open.push_back(handle); });
    for (uint32_t handle : open) {
        filemap_release(filemap_handles.get(handle)->area);
        filemap_handles.remove(handle);
    }
}
