// Numbered crash-file names.
#include "memory/corename.h"

#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

const size_t CORE_NAME_ROOM = 256;  // bytes of one folder entry's name

// The entries of getdents64, laid out as the kernel writes them.
struct KernelDirent {
    uint64_t ino;
    int64_t offset;
    unsigned short length;
    unsigned char type;
    char name[1];
};

// The decimal number between prefix and suffix of name, or -1 when name is not exactly that.
static int64_t matched_number(const char *name, const char *prefix, size_t prefix_length,
                              const char *suffix) {
    if (strncmp(name, prefix, prefix_length) != 0) return -1;
    const char *p = name + prefix_length;
    int64_t number = 0;
    int digits = 0;
    for (; *p >= '0' && *p <= '9'; p++, digits++) {
        if (digits == 18) return -1;  // beyond any number we write
        number = number * 10 + (*p - '0');
    }
    if (digits == 0 || strcmp(p, suffix) != 0) return -1;
    return number;
}

void core_scan(const char *folder, const char *prefix, size_t prefix_length, const char *suffix,
               CoreScan *scan) {
    *scan = {0, INT64_MAX, INT64_MIN, 0, ""};
    int dir = open(*folder ? folder : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return;
    alignas(8) char entries[4096];
    for (;;) {
        long n = syscall(SYS_getdents64, dir, entries, sizeof entries);
        if (n <= 0) break;
        for (long at = 0; at < n;) {
            const KernelDirent *e = reinterpret_cast<const KernelDirent *>(entries + at);
            at += e->length;
            int64_t number = matched_number(e->name, prefix, prefix_length, suffix);
            if (number < 0 || strlen(e->name) >= CORE_NAME_ROOM) continue;
            struct stat st;
            if (fstatat(dir, e->name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
                continue;
            int64_t t = (int64_t)st.st_mtim.tv_sec * 1000000000 + st.st_mtim.tv_nsec;
            scan->count++;
            if (t < scan->oldest_time) {
                scan->oldest_time = t;
                strcpy(scan->oldest, e->name);
            }
            if (t > scan->newest_time || (t == scan->newest_time && number > scan->newest_number)) {
                scan->newest_time = t;
                scan->newest_number = number;
            }
        }
    }
    close(dir);
}

int64_t core_next_number(const CoreScan *scan) {
    return scan->count ? scan->newest_number + 1 : 1;
}

// The decimal digits of v into out; answers their count.
static size_t decimal_text(char *out, int64_t v) {
    char digits[24];
    size_t n = 0;
    do {
        digits[n++] = (char)('0' + v % 10);
        v /= 10;
    } while (v);
    for (size_t i = 0; i < n; i++) out[i] = digits[n - 1 - i];
    return n;
}

size_t core_compose_name(char *dst, size_t room, const char *prefix, size_t prefix_length,
                         int64_t number, const char *suffix) {
    if (room == 0) return 0;
    char digits[24];
    size_t nd = decimal_text(digits, number), ns = strlen(suffix);
    size_t avail = room - 1;
    size_t n = 0;
    if (prefix_length + nd + ns <= avail) {
        memcpy(dst, prefix, prefix_length);
        n = prefix_length;
        memcpy(dst + n, digits, nd);
        n += nd;
        memcpy(dst + n, suffix, ns);
        n += ns;
    } else if (nd <= avail) {
        n = avail - nd < prefix_length ? avail - nd : prefix_length;
        memcpy(dst, prefix, n);
        memcpy(dst + n, digits, nd);
        n += nd;
    } else {
        n = avail;
        memcpy(dst, digits, n);
    }
    dst[n] = 0;
    return n;
}

void core_name_number(char *path, size_t capacity, int32_t limit) {
    char *star = strchr(path, '*');
    if (!star) return;
    char *slash = strrchr(path, '/');
    if (strchr(star + 1, '*') || (slash && star < slash)) {
        if (capacity > strlen(CORE_DEFAULT_NAME)) strcpy(path, CORE_DEFAULT_NAME);
        return;
    }
    char *name = slash ? slash + 1 : path;
    char folder[4096] = "";
    size_t folder_length = (size_t)(name - path);
    if (folder_length >= sizeof folder) return;
    memcpy(folder, path, folder_length);
    folder[folder_length] = 0;
    char prefix[CORE_NAME_ROOM], suffix[CORE_NAME_ROOM];
    size_t prefix_length = (size_t)(star - name);
    if (prefix_length >= CORE_NAME_ROOM || strlen(star + 1) >= CORE_NAME_ROOM) return;
    memcpy(prefix, name, prefix_length);
    prefix[prefix_length] = 0;
    strcpy(suffix, star + 1);

    CoreScan scan;
    core_scan(folder, prefix, prefix_length, suffix, &scan);
    // Deleting needs a prefix: with none, any numbered file of the folder would qualify.
    if (limit > 0 && scan.count >= limit && prefix_length > 0 && scan.oldest[0]) {
        int dir = open(*folder ? folder : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir >= 0) {
            unlinkat(dir, scan.oldest, 0);
            close(dir);
        }
    }
    core_compose_name(name, capacity - folder_length, prefix, prefix_length,
                      core_next_number(&scan), suffix);
}
