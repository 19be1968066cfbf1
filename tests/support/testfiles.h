// Whole files read and written by the tests that save workspaces and run the program.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "memory/unicode.h"
#include "wsimage/image.h"

inline std::string read_file(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

inline void write_file(const std::string &path, const std::string &bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A little-endian number of width bytes at offset at of a file's bytes (image headers), and
// its replacement.
inline uint64_t bytes_le(const std::string &b, size_t at, int width = 8) {
    uint64_t v = 0;
    for (int i = 0; i < width; i++) v |= (uint64_t)(uint8_t)b[at + i] << (8 * i);
    return v;
}

inline void bytes_put_le(std::string &b, size_t at, uint64_t v, int width = 8) {
    for (int i = 0; i < width; i++) b[at + i] = (char)(v >> (8 * i));
}

// The folder every temporary file of a test program goes in: made under $TMPDIR (else /tmp) by
// the first call and removed with everything in it when the program that made it ends (never
// by a forked child that happens to exit). The fresh run of the program that a death test
// starts finds its parent's folder through the environment and leaves it to the parent: such
// a child ends in the middle of a test, before its tear-down, often without its exit handlers.
inline const std::string &test_temp_root() {
    static const char *const INHERITED = "QUORVA_TEST_TEMP_ROOT";
    static const pid_t owner = getpid();
    // Never destroyed: the exit handler runs after the program's static objects are gone.
    static const std::string *const root = [] {
        if (const char *parent = getenv(INHERITED); parent && *parent) return new std::string(parent);
        const char *tmp = getenv("TMPDIR");
        std::string r = std::string(tmp && *tmp ? tmp : "/tmp") + "/quorva-tests-XXXXXX";
        if (!mkdtemp(r.data())) {
            r = "/tmp/quorva-tests-XXXXXX";
            if (!mkdtemp(r.data())) return new std::string("/tmp");
        }
        setenv(INHERITED, r.c_str(), 1);
        atexit([] {
            if (getpid() != owner) return;
            std::error_code ec;
            std::filesystem::remove_all(test_temp_root(), ec);
        });
        return new std::string(r);
    }();
    return *root;
}

// A fresh directory in test_temp_root whose name starts with prefix.
inline std::string test_temp_dir(const char *prefix) {
    std::string t = test_temp_root() + "/" + prefix + "XXXXXX";
    return mkdtemp(t.data()) ? t : "/nonexistent";
}

// Bytes written to dir/name; the path as 16-bit text (an ASCII folder), as file names are given
// to qwin's loaders.
inline std::u16string write_bytes_file(const std::string &dir, const char *name, const std::vector<uint8_t> &bytes) {
    std::string path = dir + "/" + name;
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char *>(bytes.data()),
                                                                  (std::streamsize)bytes.size());
    return std::u16string(path.begin(), path.end());
}

// UTF-8 text as the 16-bit text of file names and settings.
inline std::u16string utf16_text(const std::string &s) {
    std::u16string r(s.size() + 1, u'\0');
    Word n = utf16_from_utf8(r.data(), r.size(), s.data(), s.size());
    r.resize(n < 0 ? 0 : (size_t)n);
    return r;
}

// Little-endian words of a file's bytes (0 beyond the end).
inline uint32_t file_u32(const std::string &b, uint64_t at) {
    uint32_t v = 0;
    if (at + 4 <= b.size()) memcpy(&v, b.data() + at, 4);
    return v;
}
inline uint64_t file_u64(const std::string &b, uint64_t at) {
    uint64_t v = 0;
    if (at + 8 <= b.size()) memcpy(&v, b.data() + at, 8);
    return v;
}
// A big-endian word (0 beyond the end), and a little-endian one replaced.
inline uint32_t file_be32(const std::string &b, uint64_t at) { return __builtin_bswap32(file_u32(b, at)); }
inline void file_put_u64(std::string &b, uint64_t at, uint64_t v) { memcpy(b.data() + at, &v, 8); }

// Offsets in a saved image: the register file after the 40-byte header, then the heap.
inline constexpr size_t REGFILE_AT = 40, HEAP_AT = REGFILE_AT + WS_REGFILE_BYTES;

// Loads a workspace image from its bytes in memory; the reader's answer.
inline int load_bytes(const std::string &image, int mode = WS_MODE_REPLACE) {
    mem_read_set(image.data(), image.size());
    return ws_read_image(0, mode, mem_read, mem_close, 0);
}
