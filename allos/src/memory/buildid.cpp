// Program checksum and build identifier.
#include "memory/buildid.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "host/resource.h"
#include "memory/regs.h"
#include "memory/unicode.h"
#include "memory/ws.h"
#include "names/events.h"

const size_t CHECKSUM_PIECE = 4096;
const char RUNNING_PROGRAM[] = "/proc/self/exe";

static uint32_t kept_checksum;
static bool checksum_kept;

// Up to n bytes, fewer only at the end of the file; -1 on a read failure.
static ssize_t read_piece(int fd, uint8_t *p, size_t n) {
    size_t got = 0;
    while (got < n) {
        ssize_t k = read(fd, p + got, n - got);
        if (k < 0 && errno == EINTR) continue;
        if (k < 0) return -1;
        if (k == 0) break;
        got += (size_t)k;
    }
    return (ssize_t)got;
}

static uint32_t file_checksum(const char *path) {
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    alignas(8) uint8_t piece[CHECKSUM_PIECE];
    uint32_t sum = 0;
    for (;;) {
        ssize_t k = read_piece(fd, piece, CHECKSUM_PIECE);
        if (k < 0) {
            close(fd);
            return 0;
        }
        size_t words = ((size_t)k + 3) / 4;
        memset(piece + k, 0, words * 4 - (size_t)k);
        // Eight words per step: only the exclusive-or of all of them matters.
        uint64_t wide = 0;
        size_t i = 0;
        for (; i + 8 <= words; i += 8) {
            uint64_t w[4];
            memcpy(w, piece + 4 * i, 32);
            wide ^= w[0] ^ w[1] ^ w[2] ^ w[3];
        }
        for (; i < words; i++) {
            uint32_t w;
            memcpy(&w, piece + 4 * i, 4);
            sum ^= w;
        }
        sum ^= (uint32_t)wide ^ (uint32_t)(wide >> 32);
        if (words < CHECKSUM_PIECE / 4) break;
    }
    close(fd);
    return sum;
}

uint32_t module_checksum(const char16_t *name) {
    if (!name) {
        if (!checksum_kept) {
            kept_checksum = file_checksum(RUNNING_PROGRAM);
            checksum_kept = true;
        }
        return kept_checksum;
    }
    size_t n = 0;
    while (n < (size_t)CHECKSUM_NAME_MAX && name[n]) n++;
    char path[4 * CHECKSUM_NAME_MAX + 1];
    if (utf8_from_utf16(path, sizeof path, name, n) < 0) return 0;
    return file_checksum(path);
}

void build_id_text(char *out, uint32_t checksum) { snprintf(out, 18, "BuildID=%08x", checksum); }

void build_id_store(uint32_t checksum) {
    slot_release(&root_slot(RT_BUILD_ID));
    Word *v = ws_alloc_array(ET_INT8, 1, BUILD_ID_BYTES);
    char *text = reinterpret_cast<char *>(ws_array_data(v));
    memset(text, 0, BUILD_ID_BYTES);
    build_id_text(text, checksum);
    root_slot(RT_BUILD_ID) = ws_word(v);
}

void build_id_make() { build_id_store(module_checksum(nullptr)); }

void build_id_lifecycle(int event) {
    if (event == EVT_LOADED) build_id_make();
}

uint32_t build_id_get() {
    size_t n = 0;
    uint32_t value = 0;
    if (uint8_t *bytes = resource_read(RES_CHECKSUM, &n)) {
        for (size_t i = 0; i < 4 && i < n; i++) value |= (uint32_t)bytes[i] << (8 * i);
        free(bytes);
    }
    return value ? value : module_checksum(nullptr);
}
