// The frame of every component-file operation (update lock, header refresh, write-back), the
// lock routines, positioned I/O on the current tie and the header's way between file and
// image.
//
// Header writes skip the four lock bytes, since another process may hold locks on them; the
// first write of a new file (no other process can hold them yet) writes them as FF FF FF FF.
//
// Routines: cf_op_begin, cf_op_end, cf_error, cf_frozen_check (the checks of Frozen ties); the
// update lock over open-file-description locks (cf_lock_try, cf_lock_wait, cf_unlock_update);
// write-back (cf_flush_tie, cf_discard_tie); positioned I/O (cf_seek, cf_read_at, cf_write_at); the
// header between file and image (cf_header_read, cf_header_write).
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

#include "apchan.h"
#include "files/component/cfjournal.h"
#include "files/component/cfstore.h"
#include "files/component/cftie.h"
#include "files/component/cftxn.h"
#include "files/filenames.h"
#include "memory/util.h"
#include "names/external/hostcmd.h"
#include "syserr.h"

static constexpr char CFFRAME_SOURCE[] = "cfframe";

static uint64_t cfframe_os_word() { return file_os_word(errno); }

// ---- Locks ----

int cf_lock_try(int fd, int64_t offset, int mode) {
    int r = fd_lock(fd, mode | FD_LOCK_OFD_ONLY, offset, 1);
    if (r == 0) return 0;
    if (r == 33) return 1;
    uint64_t os = r >= 256 ? file_os_word(r - 256) : 0;
    err_raise(EN_FILE_NOT_AVAILABLE, CFD_LOCK, os, CFFRAME_SOURCE, 1);
}

void cf_lock_wait(int mode) {
    TieSlot *s = cf_current;
    // Another process holds the lock: wait without spinning, 1 ms doubling to 20 ms.
    long wait_us = 1000;
    for (;;) {
        if (intr_weak || intr_pending) err_raise(EN_INTERRUPT, 0, 0, CFFRAME_SOURCE, 2);
        if (!cf_lock_try(s->fd, s->layout.lock_offset + LOCK_UPDATE, mode)) break;
        struct timespec t = {0, wait_us * 1000};
        nanosleep(&t, nullptr);
        wait_us = wait_us * 2 > 20000 ? 20000 : wait_us * 2;
    }
    s->lock_mode = (uint8_t)mode;
}

void cf_unlock_update() {
    TieSlot *s = cf_current;
    if (!s || s->fd < 0) return;
    if (s->lock_mode) {
        fd_lock(s->fd, FD_LOCK_OFD_ONLY, s->layout.lock_offset + LOCK_UPDATE, 1);
        s->lock_mode = 0;
    }
    if (s->share != 0) s->stale = 1;
}

void cf_error(uint32_t number, int32_t detail, uint64_t os, const char *source, int32_t line,
              const char16_t *insert) {
    // What the operation changed in memory goes: the file keeps what it had.
    if (TieSlot *s = cf_current) {
        if (s->tie) cf_discard_tie();
        cf_unlock_update();
    }
    if (insert) err_raise(number, detail, os, source, line, insert);
    err_raise(number, detail, os, source, line);
}

// ---- Write-back ----

// The cached nodes first (index, then free records), the header last.
void cf_flush_tie(int drop) {
    TieSlot *s = cf_current;
    if (!s) return;
    cf_store_write_back(s, drop);
    if (s->dirty) cf_header_write();
}

void cf_discard_tie() {
    TieSlot *s = cf_current;
    if (!s) return;
    cf_store_discard(s);
    s->dirty = 0;
    s->stale = 1;
}

// ---- The frame ----

void cf_frozen_check() {
    TieSlot *s = cf_current;
    if (!s->frozen) return;
    if (!txn_id || s->excluded) cf_error(EN_FILE_ACCESS, CFD_NO_TRANSACTION_ID, 0, CFFRAME_SOURCE, 11);
    CfKindProps p = {};
    if (!s->layout.extended || cf_kind_decode(s->hdr.bytes[HO_KIND], &p) != 0 || !p.b)
        cf_error(EN_FILE_ACCESS, CFD_NO_TRANSACTIONS, 0, CFFRAME_SOURCE, 12);
    uint64_t owner = hdr_u64(&s->hdr, HO_TXN_OWNER);
    if (owner && owner != txn_id) {
        // The other transaction's ID in decimal, as an unsigned number.
        char16_t digits[24], text[24];
        int n = 0, k = 0;
        do digits[n++] = (char16_t)(u'0' + owner % 10);
        while (owner /= 10);
        while (n) text[k++] = digits[--n];
        text[k] = 0;
        cf_error(EN_FILE_ACCESS, CFD_TRANSACTION_DATA, 0, CFFRAME_SOURCE, 13, text);
    }
}

void cf_op_begin(int mode) {
    TieSlot *s = cf_current;
    if (mode == 2 && s->read_only)
        cf_error(EN_FILE_ACCESS, s->read_only == 2 ? CFD_READ_ONLY_ARCH : CFD_READ_ONLY, 0,
                 CFFRAME_SOURCE, 4);
    if (s->share != 1) cf_frozen_check();
    if (s->share == 1) {
        cf_lock_wait(mode);
        cf_header_read();
    } else if (s->share == 2 || s->stale) {
        cf_header_read();
    }
    jnl_check_tie(mode);
    if (mode == 2) cf_mark_updating(1);
    if (mode == 2) txn_begin_write();
}

void cf_op_end(int changed) {
    TieSlot *s = cf_current;
    if (changed) s->dirty = 1;
    // Every operation ends with its changes on disk, so that an acknowledged update survives
    // the death of the process; a shared tie keeps no cached node beyond its update lock.
    if (s->share == 1) {
        int dirty = s->dirty;
        if (dirty && s->journal) jnl_commit();
        else cf_flush_tie(1);
        if (dirty && s->remote) fsync(s->fd);
        cf_unlock_update();
    } else if (s->share == 0) {
        if (s->dirty && s->journal) jnl_commit();
        else cf_flush_tie(0);
    }
    cf_current = nullptr;
}

// ---- Positioned I/O ----

void cf_seek(int fd, uint64_t offset) {
    if (offset > (uint64_t)INT64_MAX)
        cf_error(offset == ~(uint64_t)0 ? EN_FILE_FULL : EN_FILE_SYSTEM, CFD_SEEK, 0, CFFRAME_SOURCE, 5);
    if (lseek(fd, (off_t)offset, SEEK_SET) < 0)
        cf_error(EN_FILE_SYSTEM, CFD_SEEK, cfframe_os_word(), CFFRAME_SOURCE, 6);
}

// Reads up to n bytes at offset, retrying interrupted reads: the count, or -1 with errno.
static ssize_t read_some(int fd, void *buffer, size_t n, uint64_t offset) {
    size_t done = 0;
    while (done < n) {
        ssize_t r = pread(fd, static_cast<char *>(buffer) + done, n - done, (off_t)(offset + done));
        if (r < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (r < 0) return -1;
        if (r == 0) break;
        done += (size_t)r;
    }
    return (ssize_t)done;
}

void cf_read_at(uint64_t offset, void *buffer, size_t n, int header) {
    if (offset == 0 && !header) cf_error(EN_FILE_DAMAGED, CFD_SEEK, 0, CFFRAME_SOURCE, 7);
    if (offset > (uint64_t)INT64_MAX - n) cf_seek(cf_current->fd, offset);
    errno = 0;
    if (read_some(cf_current->fd, buffer, n, offset) != (ssize_t)n)
        cf_error(EN_FILE_DAMAGED, CFD_EXPECTED_DATA, errno ? cfframe_os_word() : 0, CFFRAME_SOURCE, 8);
}

int cf_write_raw(uint64_t offset, const void *buffer, size_t n) {
    TieSlot *s = cf_current;
    if (s->read_only) sys_error(60);
    if (s->share == 1 && s->lock_mode != 2) sys_error(58);
    uint64_t limit = hdr_u64(&s->hdr, HO_SIZE_LIMIT);
    if (s->layout.width == 64 && limit && (offset > limit || n > limit - offset))
        cf_error(EN_FILE_FULL, CFD_SIZE_LIMIT, 0, CFFRAME_SOURCE, 9);
    if (offset > (uint64_t)INT64_MAX - n) cf_seek(s->fd, offset);
    if (cf_test_hook)
        if (int e = cf_test_hook(CF_HOOK_BEFORE_WRITE)) return e;
    size_t done = 0;
    while (done < n) {
        ssize_t w = pwrite(s->fd, static_cast<const char *>(buffer) + done, n - done,
                           (off_t)(offset + done));
        if (w < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (w < 0) return errno;
        if (w == 0) break;
        done += (size_t)w;
    }
    fd_mark_written(s->fd);
    if (cf_test_hook) cf_test_hook(CF_HOOK_AFTER_WRITE);
    return done < n ? -1 : 0;
}

int cf_write_at(uint64_t offset, const void *buffer, size_t n) {
    int e = cf_write_raw(offset, buffer, n);
    if (e > 0) {
        errno = e;
        cf_error(file_errno_error(e), CFD_WRITE_DATA, cfframe_os_word(), CFFRAME_SOURCE, 10);
    }
    return e != 0;
}

// ---- The header ----

// Reads the header at the tie's header address.
static void header_read_at() {
    TieSlot *s = cf_current;
    int lock = s->layout.lock_offset, expected = s->expected;
    bool wide = s->layout.width == 64;
    uint8_t raw[CF_IMAGE] = {};
    errno = 0;
    ssize_t a = read_some(s->fd, raw, (size_t)lock, s->header_at);
    ssize_t b = a == lock ? read_some(s->fd, raw + lock + 4, (size_t)(expected - lock - 4),
                                      s->header_at + (uint64_t)lock + 4)
                          : 0;
    if (a < 0 || b < 0) cf_error(EN_FILE_DAMAGED, CFD_EXPECTED_DATA, cfframe_os_word(), CFFRAME_SOURCE, 20);
    int64_t n = a == lock ? a + 4 + b : a;
    int old_layout;
    int swapped = cf_byte_order_probe(raw, &old_layout);
    if (swapped < 0) cf_error(EN_FILE_DAMAGED, CFD_INCOMPATIBLE, 0, CFFRAME_SOURCE, 21);
    // A 32-bit file of the other order is read, never written.
    if (swapped && !wide && !s->read_only) {
        if (s->share == 0) cf_error(EN_FILE_ACCESS, CFD_ARCH_CONFLICT, 0, CFFRAME_SOURCE, 22);
        s->read_only = 2;
    }
    s->swapped = (uint8_t)swapped;
    s->old_layout = (uint8_t)old_layout;
    if (wide) {
        memcpy(s->hdr.bytes, raw, CF_IMAGE);
        if (swapped) tie_header_swap(&s->hdr, 1, s->layout.extended);
    } else {
        cf_header_widen(raw, &s->hdr, swapped);
    }
    uint64_t len = hdr_u64(&s->hdr, HO_HEADER_LEN);
    if (n < (wide ? 88 : 60) || len == 0) len = (uint64_t)(expected < (wide ? 96 : 64) ? expected : (wide ? 96 : 64));
    if ((uint64_t)n < len) cf_error(EN_FILE_DAMAGED, CFD_HEADER, 0, CFFRAME_SOURCE, 23);
    // The header's own numbers are checked before anything follows them.
    bool len_ok = wide ? (len == 72 || (len >= 96 && len <= 256)) : (len == 52 || (len >= 64 && len <= 144));
    if (!len_ok || len > (uint64_t)expected || s->hdr.bytes[HO_DEPTH] > 8 ||
        hdr_u32(&s->hdr, HO_FIRST) > hdr_u32(&s->hdr, HO_NEXT))
        cf_error(EN_FILE_DAMAGED, CFD_HEADER, 0, CFFRAME_SOURCE, 24);
    // Everything beyond the header's length is cleared: in the file's own layout for a 32-bit
    // header, which is widened again from the cleared bytes.
    if (wide) {
        memset(s->hdr.bytes + len, 0, CF_IMAGE - len);
    } else {
        memset(raw + len, 0, CF_IMAGE - len);
        cf_header_widen(raw, &s->hdr, swapped);
    }
    hdr_set_u64(&s->hdr, HO_HEADER_LEN, len);
    if (!hdr_u64(&s->hdr, HO_FREE_BY_ADDRESS)) cf_error(EN_FILE_NAME, CFD_ARCHAIC, 0, CFFRAME_SOURCE, 25);
    uint32_t owner = hdr_u32(&s->hdr, HO_OWNER) >> 4;
    s->owner = owner == 0x0FFFFFFF ? 0 : (int32_t)owner;
    s->is_owner = s->owner == apl_network_id();
    if (s->layout.extended && hdr_u64(&s->hdr, HO_CREATOR))
        s->owner = (int32_t)hdr_u64(&s->hdr, HO_CREATOR);
    s->dirty = 0;
    s->stale = s->share != 0 && s->lock_mode == 0;
}

void cf_header_read() {
    TieSlot *s = cf_current;
    s->header_at = 0;
    header_read_at();
    cf_frozen_check();
    // A transaction's working header: the base header names the committed state.
    if (txn_header_redirect(s, 1)) header_read_at();
}

void cf_header_disk(const TieSlot *s, uint8_t *out) {
    CompFileHeader copy = s->hdr;
    if (s->creating) copy.bytes[HO_KIND] = CF_KIND_NASCENT;
    if (s->layout.width == 64) {
        if (s->swapped) tie_header_swap(&copy, 0, s->layout.extended);
        if (s->old_layout) {
            uint32_t depth = copy.bytes[HO_DEPTH];
            if (s->swapped) depth = __builtin_bswap32(depth);
            memcpy(copy.bytes + HO_OLD_DEPTH, &depth, 4);
        }
        memcpy(out, copy.bytes, CF_IMAGE);
    } else {
        memset(out, 0, CF_IMAGE);
        cf_header_narrow(&copy, out, s->swapped);
    }
}

// Writes the header at the tie's header address.
static void header_write_at() {
    TieSlot *s = cf_current;
    uint8_t out[CF_IMAGE];
    cf_header_disk(s, out);
    uint64_t len = hdr_u64(&s->hdr, HO_HEADER_LEN);
    int lock = s->layout.lock_offset;
    if (s->creating) {
        cf_write_at(s->header_at, out, len);
    } else {
        cf_write_at(s->header_at, out, (size_t)lock);
        cf_write_at(s->header_at + (uint64_t)lock + 4, out + lock + 4, len - (uint64_t)lock - 4);
    }
}

void cf_header_write() {
    TieSlot *s = cf_current;
    if ((s->share == 1 && s->lock_mode != 2) || s->stale) sys_error(58);
    header_write_at();
    // The first write of a new transaction: the base header (the committed state, naming the
    // working header) is written, then the working header, and the base's journal address
    // goes, since the commit clears the working header's.
    if (txn_header_redirect(s, 0)) {
        header_write_at();
        if (hdr_u64(&s->hdr, HO_JOURNAL_ADDR)) {
            static const uint8_t zero[8] = {};
            cf_write_at(HO_JOURNAL_ADDR, zero, sizeof zero);
        }
    }
    s->dirty = 0;
}
