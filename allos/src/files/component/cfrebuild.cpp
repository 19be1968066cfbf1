// ⎕FCHK's repair: a checksummed 64-bit file rebuilt from its blocks' trailers (see cfchk.h).
//
// Plan:
//  - The rebuild writes without journaling, so it never runs on the file itself: the file is
//    copied to a temporary file in its folder (same owner and mode), the tie is moved onto the
//    copy, the copy is rebuilt and checked again, synced, locked as the tie and renamed over
//    the original. A crash at any moment leaves the original untouched or the repaired file,
//    with at most a stray temporary file beside it.
//  - The scan reads the file through one large buffer and tests every place where two words
//    of 0xCC bytes lie: the trailer there names its block's length, number and write sequence,
//    and the block must pass the block check with the trailer's copy of its head.
//  - Of each component the block written last wins (by the distance of its sequence from the
//    file's counter, which survives the counter's wrap). The kept blocks stay where they are;
//    the space between them becomes free blocks, a block too close to the one before it for a
//    free record moves to the end, and the component tree is made anew. Components without a
//    block get a placeholder marked unrecoverable.
//  - The access matrix comes back only as the block the header named, or as any matrix when
//    the header named none; otherwise (an older matrix would silently change who may do what)
//    the placeholder matrix 0 0 0 takes its place.
//  - The candidate list, the buffer and the temporary file are released on every exit by
//    fchk_repair_abandon, which ⎕FCHK's error hook calls.
//
// Routines: fchk_repair, fchk_rebuild, fchk_copy_block.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "apchan.h"
#include "decimal/localtrap.h"
#include "files/component/cfchk.h"
#include "files/component/cfcomp.h"
#include "files/component/cfconvert.h"
#include "files/component/cfresize.h"
#include "files/component/cftie.h"
#include "files/filenames.h"
#include "memory/util.h"
#include "names/external/hostfile.h"

namespace {

const char CFREBUILD_SOURCE[] = "cfrebuild";
const uint32_t ACM_NUMBER = 0xFFFFFFFFu, CONVERTED = 0xFFFFFFFEu;
const uint64_t TRAILER = 80, COPY_AT = 16, NUMBER_AT = 64, SEQUENCE_AT = 72, HEAD = 48;
const size_t SCAN_BUFFER = 128 * 1024, SCAN_LEAST = 2048, CFREBUILD_PIECE = 1024;

struct Candidate {
    uint64_t start, end;
    uint32_t number;
    uint8_t differs, kept;
    uint64_t sequence, time;
};

struct Repair {
    Candidate *list;
    size_t count, room;
    uint8_t *buffer;
    size_t buffer_size;
    int temp_fd, original_fd, journal;
    char temp_path[4 * QF_NAME_BUFFER + 16];
};

Repair rep = {nullptr, 0, 0, nullptr, 0, -1, -1, 0, {}};

void interrupt_check() {
    if (intr_weak || intr_pending) err_raise(EN_INTERRUPT, 0, 0, CFREBUILD_SOURCE, 1);
}

bool read_exact(int fd, uint64_t at, void *out, size_t n) {
    size_t done = 0;
    while (done < n) {
        ssize_t r = pread(fd, static_cast<uint8_t *>(out) + done, n - done, (off_t)(at + done));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        done += (size_t)r;
    }
    return true;
}

uint32_t cfrebuild_get32(const uint8_t *at, int other) {
    uint32_t v;
    memcpy(&v, at, 4);
    return other ? __builtin_bswap32(v) : v;
}

uint64_t cfrebuild_get64(const uint8_t *at, int other) {
    uint64_t v;
    memcpy(&v, at, 8);
    return other ? __builtin_bswap64(v) : v;
}

// Whether the writer of a 64-bit block head used the other byte order.
int head_other(const uint8_t *head) {
    uint8_t flags = head[4];
    if (flags >= 8 && flags <= 15) flags = CfArchCodeTable[flags];
    return ((flags ^ 0xA4) & 0x80) != 0;
}

uint64_t cfrebuild_space_end() { return ~(uint64_t)0; }

void candidate_add(const Candidate &c) {
    if (rep.count == rep.room) {
        size_t n = rep.room ? rep.room * 2 : 32;
        Candidate *p = static_cast<Candidate *>(realloc(rep.list, n * sizeof(Candidate)));
        if (!p) err_raise(EN_LIMIT, 0, file_os_word(ENOMEM), CFREBUILD_SOURCE, 2);
        rep.list = p;
        rep.room = n;
    }
    rep.list[rep.count++] = c;
}

// The scan buffer: 128 KiB, halved until it can be had; LIMIT ERROR below 2,048 bytes.
void buffer_get() {
    for (size_t n = SCAN_BUFFER; n >= SCAN_LEAST; n /= 2)
        if ((rep.buffer = static_cast<uint8_t *>(malloc(n)))) {
            rep.buffer_size = n;
            return;
        }
    err_raise(EN_LIMIT, 0, file_os_word(ENOMEM), CFREBUILD_SOURCE, 3);
}

// Writes n bytes at offset of the temporary file, with the write hooks of the tie's writes.
void cfrebuild_temp_write(uint64_t at, const uint8_t *data, size_t n) {
    if (cf_test_hook)
        if (int e = cf_test_hook(CF_HOOK_BEFORE_WRITE)) cf_write_failure(e, CFD_WRITE_DATA);
    size_t done = 0;
    while (done < n) {
        ssize_t w = pwrite(rep.temp_fd, data + done, n - done, (off_t)(at + done));
        if (w < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (w <= 0) cf_write_failure(w < 0 ? errno : ENOSPC, CFD_WRITE_DATA);
        done += (size_t)w;
    }
    cf_hook(CF_HOOK_AFTER_WRITE);
}

// The copy of the tied file beside it; the tie moves onto the copy.
void copy_begin(const char *path, const struct stat &st) {
    TieSlot *s = cf_tie();
    int fd = cf_temp_beside(path, st, rep.temp_path, sizeof rep.temp_path);
    rep.temp_fd = fd;
    uint64_t size = (uint64_t)st.st_size;
    for (uint64_t at = 0; at < size;) {
        interrupt_check();
        size_t k = (size_t)std::min<uint64_t>(size - at, rep.buffer_size);
        if (!read_exact(s->fd, at, rep.buffer, k)) cf_error(EN_FILE_DAMAGED, CFD_EXPECTED_DATA, 0, CFREBUILD_SOURCE, 5);
        cfrebuild_temp_write(at, rep.buffer, k);
        at += k;
    }
    rep.original_fd = s->fd;
    rep.journal = s->journal;
    s->fd = fd;
}

// The rebuilt copy replaces the file; the tie stays on it.
void copy_publish(const char *path) {
    TieSlot *s = cf_tie();
    if (fsync(rep.temp_fd) != 0) cf_write_failure(errno, CFD_WRITE_DATA);
    if (cf_lock_try(rep.temp_fd, s->layout.lock_offset + LOCK_TIE, 2)) cf_error(EN_FILE_SYSTEM, CFD_LOCK, 0, CFREBUILD_SOURCE, 6);
    cf_hook(CF_HOOK_REPAIR_REPLACE);
    if (rename(rep.temp_path, path) != 0) cf_error(file_errno_error(errno), CFD_RENAME, file_os_word(errno), CFREBUILD_SOURCE, 7);
    rep.temp_path[0] = 0;
    cf_sync_folder(path);
    fd_close(rep.original_fd);
    rep.original_fd = -1;
    rep.temp_fd = -1;
}

// ---- The scan ----

// Keeps the block whose trailer may start at a when it checks; answers where the scan goes on.
uint64_t candidate_test(uint64_t a, uint64_t *lowest, uint64_t size) {
    TieSlot *s = cf_tie();
    uint8_t t[TRAILER];
    if (a > size || size - a < TRAILER || !read_exact(s->fd, a, t, TRAILER)) return a + 4;
    const uint8_t *copy = t + COPY_AT;
    int other = head_other(copy);
    uint64_t n = ((uint64_t)cfrebuild_get32(copy + 8, other) << 32 | cfrebuild_get32(copy, other)) + 24;
    if (n < TRAILER || n > a + TRAILER) return a + 4;
    uint64_t start = a + TRAILER - n;
    if (start < *lowest || start % 4) return a + 4;
    uint64_t checked;
    int lost;
    if (!cks_verify_block(start, 0, copy, &checked, &lost) || checked != n) return a + 4;
    uint8_t disk[HEAD];
    Candidate c;
    c.start = start;
    c.end = a + TRAILER;
    c.differs = !read_exact(s->fd, start, disk, HEAD) || memcmp(disk, copy, HEAD) != 0;
    c.kept = 1;
    c.number = cfrebuild_get32(t + NUMBER_AT, s->swapped);
    c.sequence = cfrebuild_get64(t + SEQUENCE_AT, s->swapped);
    c.time = (uint64_t)cfrebuild_get32(copy + 16, other) << 32 | cfrebuild_get32(copy + 20, other);
    candidate_add(c);
    *lowest = c.end;
    return c.end;
}

// Every trailer from the header to the end of the file; a read error ends the scan there.
void scan(uint64_t from, uint64_t size) {
    uint64_t lowest = from, window = 0, filled = 0;
    for (uint64_t a = from; a < size && size - a >= 8;) {
        if (a < window || a + 8 > window + filled) {
            interrupt_check();
            size_t k = (size_t)std::min<uint64_t>(size - a, rep.buffer_size);
            if (!read_exact(cf_tie()->fd, a, rep.buffer, k)) return;
            window = a;
            filled = k;
        }
        const uint8_t *w = rep.buffer + (a - window);
        static const uint8_t marks[8] = {0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC};
        a = memcmp(w, marks, 8) == 0 ? candidate_test(a, &lowest, size) : a + 4;
    }
}

// Of each component the block written last; blocks of numbers outside the file, of converted
// blocks without a number and of all but the chosen access matrix are dropped.
void keep_newest(uint64_t counter, uint32_t first, uint32_t next, uint64_t had_acm, Candidate **acm) {
    std::sort(rep.list, rep.list + rep.count, [counter](const Candidate &x, const Candidate &y) {
        if (x.number != y.number) return x.number < y.number;
        if (counter - x.sequence != counter - y.sequence) return counter - x.sequence < counter - y.sequence;
        return x.time > y.time;
    });
    *acm = nullptr;
    for (size_t i = 0; i < rep.count; i++) {
        Candidate &c = rep.list[i];
        bool repeat = i > 0 && rep.list[i - 1].number == c.number;
        if (c.number == ACM_NUMBER) c.kept = !repeat && (had_acm == 0 || had_acm == c.start);
        else c.kept = c.number != CONVERTED && !repeat && c.number >= first && c.number < next;
        if (c.kept && c.number == ACM_NUMBER) *acm = &c;
    }
}

// ---- Free space ----

// After a call under a local trap: an error it raised (not a failure it answered) has had the
// tie's changes undone by the error trap's file step, which leaves no tie current; the rebuild
// cannot go on and fails with that error.
void rebuild_trapped(int en) {
    if (en && !cf_tie()) err_raise(en, 0, 0, CFREBUILD_SOURCE, 11);
}

// Bytes [from, from + n) to [to, to + n) in pieces of 1,024 bytes; 0 when an error stopped it.
int copy_piecewise(uint64_t from, uint64_t to, uint64_t n) {
    LocalTrap trap;
    int en = local_trap_run(&trap, [&] {
        uint8_t piece[CFREBUILD_PIECE];
        for (uint64_t p = 0; p < n;) {
            size_t k = (size_t)std::min<uint64_t>(n - p, CFREBUILD_PIECE);
            if (!read_exact(cf_tie()->fd, from + p, piece, k) || cf_write_quiet(to + p, piece, k) != 0) return 1;
            p += k;
        }
        return 0;
    });
    rebuild_trapped(en);
    return en == 0;
}

// The space between the kept blocks becomes free; a block too close after the one before it
// moves to the end. Answers the tail block's address.
uint64_t free_space_rebuild(uint64_t header_len, uint64_t f) {
    std::sort(rep.list, rep.list + rep.count, [](const Candidate &x, const Candidate &y) {
        return x.kept != y.kept ? x.kept > y.kept : x.start < y.start;
    });
    size_t kept = 0;
    while (kept < rep.count && rep.list[kept].kept) kept++;
    uint64_t e = kept ? rep.list[kept - 1].end : header_len, d = header_len;
    for (size_t i = 0; i < kept; i++) {
        Candidate &c = rep.list[i];
        if (c.start == d) {
            d = c.end;
            continue;
        }
        if (c.start - d >= f) {
            cf_free(d, c.start - d);
            d = c.end;
            continue;
        }
        uint64_t length = c.end - c.start, old_end = c.end;
        if (fchk_copy_block(c.start, e, length)) {
            c.start = e;
            c.end = e + length;
            e += length;
        } else {
            c.kept = 0;
        }
        cf_free(d, old_end - d);
        d = old_end;
    }
    cf_free(e, cfrebuild_space_end() - e);
    hdr_set_u64(&cf_tie()->hdr, HO_TAIL_BLOCK, e);
    return e;
}

// ---- The component tree ----

// The block of a kept candidate with its head put back from the trailer's copy when it
// differs; 0 when that fails.
uint64_t head_restore(const Candidate &c) {
    if (!c.differs) return c.start;
    uint8_t copy[HEAD];
    if (!read_exact(cf_tie()->fd, c.end - TRAILER + COPY_AT, copy, HEAD)) return 0;
    LocalTrap trap;
    int en = local_trap_run(&trap, [&] { return cf_write_quiet(c.start, copy, HEAD) != 0 ? 1 : 0; });
    rebuild_trapped(en);
    return en ? 0 : c.start;
}

void tree_rebuild(uint32_t first, uint32_t next) {
    TieSlot *s = cf_tie();
    CompFileHeader *h = &s->hdr;
    hdr_set_u32(h, HO_INDEX_BASE, 1);
    h->bytes[HO_DEPTH] = 0;
    hdr_set_u64(h, HO_INDEX_ROOT, 0);
    s->dirty = 1;
    std::sort(rep.list, rep.list + rep.count, [](const Candidate &x, const Candidate &y) {
        return x.kept != y.kept ? x.kept > y.kept : x.number < y.number;
    });
    size_t k = 0;
    for (uint64_t n = first; n < next; n++) {
        interrupt_check();
        while (k < rep.count && rep.list[k].kept && rep.list[k].number < n) k++;
        uint64_t p = cf_position((uint32_t)n), a = 0;
        if (k < rep.count && rep.list[k].kept && rep.list[k].number == n) a = head_restore(rep.list[k]);
        if (!a) a = cf_placeholder_write((int64_t)p);
        cf_index_reserve(p, h->bytes[HO_DEPTH]);
        cf_index_insert(a, p, h->bytes[HO_DEPTH]);
    }
}

}  // namespace

int fchk_copy_block(uint64_t from, uint64_t to, uint64_t length) { return copy_piecewise(from, to, length); }

void fchk_rebuild() {
    TieSlot *s = cf_tie();
    CompFileHeader *h = &s->hdr;
    struct stat st;
    if (fstat(s->fd, &st) != 0) cf_error(EN_FILE_ACCESS, CFD_STATUS, file_os_word(errno), CFREBUILD_SOURCE, 8);
    uint64_t size = (uint64_t)st.st_size, header_len = hdr_u64(h, HO_HEADER_LEN);
    uint64_t f = (uint64_t)s->layout.min_block, had_acm = hdr_u64(h, HO_ACM_BLOCK);
    uint32_t first = hdr_u32(h, HO_FIRST), next = hdr_u32(h, HO_NEXT);
    int journal = s->journal;
    // The trees are made anew: nothing cached of the old ones may reach the file.
    cf_store_discard(s);
    hdr_set_u64(h, HO_TXN_OWNER, 0);
    hdr_set_u64(h, HO_TXN_HEADER, 0);
    s->header_at = 0;
    s->committed = {};
    s->journal = 0;
    hdr_set_u64(h, HO_INDEX_ROOT, 0);
    hdr_set_u64(h, HO_FREE_BY_ADDRESS, 0);
    hdr_set_u64(h, HO_FREE_BY_SIZE, 0);
    hdr_set_u64(h, HO_TAIL_BLOCK, size);
    s->dirty = 1;
    if (!rep.buffer) buffer_get();
    rep.count = 0;
    scan(header_len, size);
    // A component range no file of this size can hold is a damaged header: the components
    // found decide how far it reaches.
    if (first > next || (uint64_t)(next - first) > size / TRAILER + 1) {
        uint32_t last = first;
        for (size_t i = 0; i < rep.count; i++)
            if (rep.list[i].number < CONVERTED && rep.list[i].number >= first)
                last = std::max(last, rep.list[i].number + 1);
        next = last;
        hdr_set_u32(h, HO_NEXT, next);
    }
    Candidate *acm;
    keep_newest(hdr_u64(h, HO_SEQUENCE), first, next, had_acm, &acm);
    uint32_t acm_number = acm ? ACM_NUMBER : 0;
    free_space_rebuild(header_len, f);
    tree_rebuild(first, next);
    // The access matrix: the block the header named, with its head put back, or the placeholder.
    uint64_t matrix = 0;
    for (size_t i = 0; i < rep.count && acm_number; i++)
        if (rep.list[i].kept && rep.list[i].number == ACM_NUMBER) matrix = head_restore(rep.list[i]);
    if (!matrix && (had_acm || acm_number)) {
        matrix = cf_placeholder_write(-1);
        hdr_set_u32(h, HO_ACM_STAMP, hdr_u32(h, HO_ACM_STAMP) + 1);
    }
    hdr_set_u64(h, HO_ACM_BLOCK, matrix);
    s->journal_tail = hdr_u64(h, HO_TAIL_BLOCK);
    s->dirty = 1;
    cf_flush_tie(1);
    s->journal = (uint8_t)journal;
}

void fchk_repair(const FchkOptions *options) {
    TieSlot *s = cf_tie();
    if (s->read_only) cf_error(EN_FILE_ACCESS, s->read_only == 2 ? CFD_READ_ONLY_ARCH : CFD_READ_ONLY, 0, CFREBUILD_SOURCE, 9);
    cf_flush_tie(0);
    char path[4 * QF_NAME_BUFFER];
    struct stat st;
    if (!cf_name_is_file(path, sizeof path, &st)) cf_error(EN_FILE_ACCESS, CFD_RENAME, 0, CFREBUILD_SOURCE, 10);
    buffer_get();
    copy_begin(path, st);
    fchk_rebuild();
    fchk_check(options);
    cf_flush_tie(0);
    copy_publish(path);
    fchk_repair_abandon(s);
}

void fchk_repair_abandon(TieSlot *s) {
    if (rep.original_fd >= 0 && s) {
        // Back onto the original, untouched: nothing of the copy may be written there.
        cf_store_discard(s);
        s->dirty = 0;
        s->fd = rep.original_fd;
        s->journal = (uint8_t)rep.journal;
    }
    if (rep.temp_fd >= 0 && rep.temp_fd != (s ? s->fd : -1)) fd_close(rep.temp_fd);
    if (rep.temp_path[0]) unlink(rep.temp_path);
    free(rep.list);
    free(rep.buffer);
    rep = {nullptr, 0, 0, nullptr, 0, -1, -1, 0, {}};
}
