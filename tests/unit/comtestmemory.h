// The partner library's memory stream, storage and property bag, as the tests reach them: the
// comtest_ entries found in libcomtest.so (loaded once), and helpers over them.
#pragma once

#include <dlfcn.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "com/comobject.h"
#include "testpaths.h"

struct ComtestMemory {
    void *(*stream_new)() = nullptr;
    const uint8_t *(*stream_bytes)(void *, size_t *) = nullptr;
    void (*stream_assign)(void *, const uint8_t *, size_t, size_t) = nullptr;
    int (*stream_commits)(void *) = nullptr;
    void *(*storage_new)() = nullptr;
    void *(*storage_stream)(void *, const char16_t *) = nullptr;
    void *(*bag_new)() = nullptr;
    char16_t *(*bag_names)(void *) = nullptr;

    static const ComtestMemory &get() {
        static ComtestMemory m;
        return m;
    }
    bool ok() const { return stream_new && bag_names; }

    // A new stream, storage or bag (one reference, the caller's).
    ComObject *new_stream() const { return static_cast<ComObject *>(stream_new()); }
    ComObject *new_storage() const { return static_cast<ComObject *>(storage_new()); }
    ComObject *new_bag() const { return static_cast<ComObject *>(bag_new()); }
    std::vector<uint8_t> bytes(ComObject *stream) const {
        size_t n = 0;
        const uint8_t *b = stream_bytes(stream, &n);
        return std::vector<uint8_t>(b, b + n);
    }
    // The stream's bytes replaced (its position at the start), at most limit taken from then on.
    void assign(ComObject *stream, const std::vector<uint8_t> &b, size_t limit = SIZE_MAX) const {
        stream_assign(stream, b.data(), b.size(), limit);
    }
    std::vector<std::u16string> names(ComObject *bag) const {
        std::vector<std::u16string> out;
        char16_t *all = bag_names(bag);
        for (char16_t *p = all; p && *p; p += std::char_traits<char16_t>::length(p) + 1) out.emplace_back(p);
        free(all);
        return out;
    }

private:
    ComtestMemory() {
        void *lib = dlopen(COMTEST_SO, RTLD_NOW);
        if (!lib) return;
        stream_new = reinterpret_cast<decltype(stream_new)>(dlsym(lib, "comtest_stream_new"));
        stream_bytes = reinterpret_cast<decltype(stream_bytes)>(dlsym(lib, "comtest_stream_bytes"));
        stream_assign = reinterpret_cast<decltype(stream_assign)>(dlsym(lib, "comtest_stream_assign"));
        stream_commits = reinterpret_cast<decltype(stream_commits)>(dlsym(lib, "comtest_stream_commits"));
        storage_new = reinterpret_cast<decltype(storage_new)>(dlsym(lib, "comtest_storage_new"));
        storage_stream = reinterpret_cast<decltype(storage_stream)>(dlsym(lib, "comtest_storage_stream"));
        bag_new = reinterpret_cast<decltype(bag_new)>(dlsym(lib, "comtest_bag_new"));
        bag_names = reinterpret_cast<decltype(bag_names)>(dlsym(lib, "comtest_bag_names"));
    }
};
