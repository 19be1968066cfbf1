// Program checksum and build identifier.
#include "memory/buildid.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <unistd.h>

#include "host/system/resource.h"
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

// The exclusive-or of n bytes as little-endian 32-bit words, a last partial word padded with
// zero bytes.
static uint32_t words_xor(const uint8_t *p, size_t n) {
    // Eight words per step: only the exclusive-or of all of them matters.
    uint64_t wide = 0;
    size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        uint64_t w[4];
        memcpy(w, p + i, 32);
        wide ^= w[0] ^ w[1] ^ w[2] ^ w[3];
    }
    for (; i + 8 <= n; i += 8) {
        uint64_t w;
        memcpy(&w, p + i, 8);
        wide ^= w;
    }
    uint32_t sum = (uint32_t)wide ^ (uint32_t)(wide >> 32);
    for (size_t shift = 0; i < n; i++, shift = (shift + 8) % 32) sum ^= (uint32_t)p[i] << shift;
    return sum;
}

static uint32_t file_checksum(const char *path) {
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    alignas(8) uint8_t piece[CHECKSUM_PIECE];
    uint32_t sum = 0;
    for (;;) {
        // Every piece but the last is whole, so the words of the pieces are the file's.
        ssize_t k = read_piece(fd, piece, CHECKSUM_PIECE);
        if (k < 0) {
            close(fd);
            return 0;
        }
        sum ^= words_xor(piece, (size_t)k);
        if ((size_t)k < CHECKSUM_PIECE) break;
    }
    close(fd);
    return sum;
}

// The descriptor of the linker's build-id note in the loaded program (the first object
// dl_iterate_phdr reports), folded as the file checksum folds words.
struct BuildIdNote {
    bool found;
    uint32_t value;
};

static int note_in_object(struct dl_phdr_info *info, size_t, void *data) {
    BuildIdNote *note = static_cast<BuildIdNote *>(data);
    for (int h = 0; h < info->dlpi_phnum && !note->found; h++) {
        const ElfW(Phdr) &ph = info->dlpi_phdr[h];
        if (ph.p_type != PT_NOTE) continue;
        const uint8_t *p = reinterpret_cast<const uint8_t *>(info->dlpi_addr + ph.p_vaddr);
        size_t left = ph.p_memsz;
        while (left >= sizeof(ElfW(Nhdr))) {
            ElfW(Nhdr) nh;
            memcpy(&nh, p, sizeof nh);
            size_t name = (nh.n_namesz + 3) & ~(size_t)3, desc = (nh.n_descsz + 3) & ~(size_t)3;
            if (name > left - sizeof nh || desc > left - sizeof nh - name) break;
            const uint8_t *name_at = p + sizeof nh;
            if (nh.n_type == NT_GNU_BUILD_ID && nh.n_namesz == 4 && memcmp(name_at, "GNU", 4) == 0 &&
                nh.n_descsz > 0) {
                note->found = true;
                note->value = words_xor(name_at + name, nh.n_descsz);
                break;
            }
            p += sizeof nh + name + desc;
            left -= sizeof nh + name + desc;
        }
    }
    return 1;  // the program is the first object; libraries have notes of their own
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

uint32_t build_id_value() {
    static const uint32_t value = [] {
        BuildIdNote note{false, 0};
        dl_iterate_phdr(note_in_object, &note);
        return note.found ? note.value : module_checksum(nullptr);
    }();
    return value;
}

void build_id_make() { build_id_store(build_id_value()); }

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
    return value ? value : build_id_value();
}
