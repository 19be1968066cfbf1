// bindcopy: writes a bound copy of a program: the program's bytes, the resources, their table
// and the QVBOUND1 trailer (see win/host/resource.h).
//
//   bindcopy SOURCE DEST [--flags N] [--cmdline TEXT] [--workspace FILE] [--raw ID TEXT]...
//
// --flags writes the flags word (id 3), --cmdline the command line (id 4, UTF-8), --workspace
// a file's bytes as the workspace image (id 2), --raw any id with a text. With none of them
// the copy has an empty table. DEST is made executable. Exit code 0, or 1 with a message.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

struct Resource {
    uint32_t id;
    std::string data;
};

static void put64(std::string &out, uint64_t v) {
    for (int i = 0; i < 8; i++) out += (char)(v >> (8 * i));
}

static void put32(std::string &out, uint32_t v) {
    for (int i = 0; i < 4; i++) out += (char)(v >> (8 * i));
}

// The program's bytes go across in the kernel: the sanitizer tree's program is over 100 MB and
// the tests bind several copies.
static bool copy_program(const char *from, const char *to, uint64_t &size) {
    int in = open(from, O_RDONLY);
    if (in < 0) return false;
    struct stat st;
    int out = fstat(in, &st) == 0 ? open(to, O_WRONLY | O_CREAT | O_TRUNC, 0755) : -1;
    bool ok = out >= 0;
    size = ok ? (uint64_t)st.st_size : 0;
    for (uint64_t left = size; ok && left > 0;) {
        ssize_t n = copy_file_range(in, nullptr, out, nullptr, left, 0);
        if (n <= 0) {
            static char buf[1 << 20];
            n = read(in, buf, sizeof buf);
            ok = n > 0 && write(out, buf, (size_t)n) == n;
        }
        left -= n > 0 ? (uint64_t)n : 0;
    }
    close(in);
    if (out >= 0) close(out);
    return ok;
}

static bool read_file(const char *path, std::string &out) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    std::ostringstream s;
    s << f.rdbuf();
    out = s.str();
    return true;
}

int main(int argc, char **argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: bindcopy SOURCE DEST [--flags N] [--cmdline TEXT] "
                        "[--workspace FILE] [--raw ID TEXT]...\n");
        return 1;
    }
    std::vector<Resource> resources;
    for (int i = 3; i < argc; i++) {
        std::string opt = argv[i];
        if (opt == "--flags" && i + 1 < argc) {
            std::string word;
            put32(word, (uint32_t)strtoul(argv[++i], nullptr, 0));
            resources.push_back({3, word});
        } else if (opt == "--cmdline" && i + 1 < argc) {
            resources.push_back({4, argv[++i]});
        } else if (opt == "--workspace" && i + 1 < argc) {
            std::string ws;
            if (!read_file(argv[++i], ws)) {
                fprintf(stderr, "bindcopy: cannot read %s\n", argv[i]);
                return 1;
            }
            resources.push_back({2, ws});
        } else if (opt == "--raw" && i + 2 < argc) {
            uint32_t id = (uint32_t)strtoul(argv[i + 1], nullptr, 0);
            resources.push_back({id, argv[i + 2]});
            i += 2;
        } else {
            fprintf(stderr, "bindcopy: unknown option %s\n", argv[i]);
            return 1;
        }
    }
    uint64_t size;
    if (!copy_program(argv[1], argv[2], size)) {
        fprintf(stderr, "bindcopy: cannot copy %s to %s\n", argv[1], argv[2]);
        return 1;
    }
    // What follows the program's bytes: the resources, their table and the trailer.
    std::string tail, table;
    for (const Resource &r : resources) {
        put32(table, r.id);
        put32(table, 0);
        put64(table, size + tail.size());
        put64(table, r.data.size());
        tail += r.data;
    }
    uint64_t table_offset = size + tail.size();
    tail += table;
    tail += "QVBOUND1";
    put64(tail, resources.size());
    put64(tail, table_offset);
    std::ofstream out(argv[2], std::ios::binary | std::ios::app);
    if (!out.write(tail.data(), (std::streamsize)tail.size()) || (out.close(), !out)) {
        fprintf(stderr, "bindcopy: cannot write %s\n", argv[2]);
        return 1;
    }
    chmod(argv[2], 0755);
    return 0;
}
