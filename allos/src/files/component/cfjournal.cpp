// Journaled updates: the record, its checksum, the commit, the validation and the replay, and
// the update marker.
//
// Where the record goes: into the free space past the last free block's record, or past the
// tail block the file on disk still has when this update freed the end of the file, so that the
// record never overwrites anything the old state may still refer to. New component bodies lie
// in free space too, and the first bytes of a new block (which overlay a free record the old
// state needs) wait as the pending block until the in-place writes. So until journal_addr is
// written the old state is intact, and from then on a valid record is replayed.
//
// Replay is idempotent: the header it writes still names the record, which lies in space the
// replay does not write, until the last step clears the field.
#include "files/component/cfjournal.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "apchan.h"
#include "files/component/cfconvert.h"
#include "files/filenames.h"
#include "memory/util.h"

static constexpr char CFJOURNAL_SOURCE[] = "cfjournal";

uint64_t jnl_flushes;

static uint64_t cfjournal_header_len(const TieSlot *s) { return hdr_u64(&s->hdr, HO_HEADER_LEN); }
static uint64_t free_size(const TieSlot *s) { return (uint64_t)s->layout.min_block; }

// ---- Words in the file's byte order ----

static void cfjournal_put32(uint8_t *at, uint32_t v, int swapped) {
    if (swapped) v = __builtin_bswap32(v);
    memcpy(at, &v, 4);
}
static void put64(uint8_t *at, uint64_t v, int swapped) {
    if (swapped) v = __builtin_bswap64(v);
    memcpy(at, &v, 8);
}
static uint32_t cfjournal_get32(const uint8_t *at, int swapped) {
    uint32_t v;
    memcpy(&v, at, 4);
    return swapped ? __builtin_bswap32(v) : v;
}
static uint64_t get64(const uint8_t *at, int swapped) {
    uint64_t v;
    memcpy(&v, at, 8);
    return swapped ? __builtin_bswap64(v) : v;
}

// ---- Checksum and header fields ----

uint32_t jnl_checksum(const uint8_t *data, size_t n, int from_zero) {
    CksState state;
    if (from_zero) state.sum1 = state.sum2 = 0;
    cks_update(&state, data, n);
    return cks_value(&state);
}

uint64_t jnl_addr_offset(const TieSlot *s) { return s->header_at + (cf_wide(s) ? 72 : 52); }
uint64_t jnl_mark_offset(const TieSlot *s) { return s->header_at + (cf_wide(s) ? 96 : 64); }

// The marker is kept as its bytes on disk: the checksum in big-endian order.
uint32_t jnl_mark_get(const TieSlot *s) { return __builtin_bswap32(hdr_u32(&s->hdr, HO_JOURNAL_MARK)); }
static void mark_set(TieSlot *s, uint32_t c) { hdr_set_u32(&s->hdr, HO_JOURNAL_MARK, __builtin_bswap32(c)); }

// Where the journal address and the marker word end: a header on disk shorter than that has
// no room for them.
static uint64_t addr_end(const TieSlot *s) { return cf_wide(s) ? 80 : 56; }
static uint64_t mark_end(const TieSlot *s) { return cf_wide(s) ? 100 : 68; }

static void flush(TieSlot *s) {
    jnl_flushes++;
    if (fsync(s->fd) != 0) cf_write_failure(errno, CFD_WRITE_DATA);
}

// Writes the journal address into the header on disk (file order, the file's word width).
static void addr_write(TieSlot *s, uint64_t a) {
    hdr_set_u64(&s->hdr, HO_JOURNAL_ADDR, a);
    uint8_t raw[8];
    if (cf_wide(s)) put64(raw, a, s->swapped);
    else cfjournal_put32(raw, (uint32_t)a, s->swapped);
    cf_write_checked(jnl_addr_offset(s), raw, cf_wide(s) ? 8 : 4, CFD_WRITE_DATA);
}

// Writes the marker word when the header on disk (on_disk bytes) holds it.
static void mark_write(TieSlot *s, uint64_t on_disk) {
    if (on_disk >= mark_end(s))
        cf_write_checked(jnl_mark_offset(s), s->hdr.bytes + HO_JOURNAL_MARK, 4, CFD_WRITE_DATA);
}

// ---- The record ----

// The record of the tie's dirty state into rec; its length.
static size_t record_build(TieSlot *s, uint8_t *rec) {
    int sw = s->swapped;
    uint64_t f = free_size(s), h = cfjournal_header_len(s);
    CfCacheEntry *index[CF_INDEX_ENTRIES], *nodes[CF_FREE_ENTRIES];
    int n = cf_store_dirty(s, CF_CACHE_INDEX, index, CF_INDEX_ENTRIES);
    int m = cf_store_dirty(s, CF_CACHE_FREE, nodes, CF_FREE_ENTRIES);
    size_t length = 12 + h + 8 + f + (size_t)n * JNL_INDEX_ENTRY + (size_t)m * JNL_FREE_ENTRY + 4;
    if (length > (size_t)JNL_RECORD_MAX) sys_error(54);
    cfjournal_put32(rec, JNL_MAGIC, 0);
    cfjournal_put32(rec + 4, (uint32_t)n, sw);
    cfjournal_put32(rec + 8, (uint32_t)m, sw);
    uint8_t image[CF_IMAGE];
    cf_header_disk(s, image);
    memcpy(rec + 12, image, h);
    uint8_t *at = rec + 12 + h;
    int pending = cf_pending.owner == s;
    put64(at, pending ? cf_pending.address : 0, sw);
    if (pending) memcpy(at + 8, cf_pending.head, f);
    else memset(at + 8, 0, f);
    at += 8 + f;
    for (int i = 0; i < n; i++, at += JNL_INDEX_ENTRY) {
        put64(at, index[i]->address, sw);
        for (int k = 0; k < 16; k++) put64(at + 8 + 8 * k, index[i]->index[k], sw);
    }
    for (int i = 0; i < m; i++, at += JNL_FREE_ENTRY) {
        const CfFreeNode &x = nodes[i]->node;
        put64(at, nodes[i]->address, sw);
        put64(at + 8, nodes[i]->address, sw);
        put64(at + 16, x.link[0].left, sw);
        put64(at + 24, x.link[0].right, sw);
        cfjournal_put32(at + 32, (uint32_t)x.link[0].balance, sw);
        put64(at + 36, x.size, sw);
        put64(at + 44, x.link[1].left, sw);
        put64(at + 52, x.link[1].right, sw);
        cfjournal_put32(at + 60, (uint32_t)x.link[1].balance, sw);
        put64(at + 64, x.chain, sw);
    }
    cfjournal_put32(at, JNL_END, 0);
    return length;
}

// The commit under a header of on_disk bytes on disk: the tie's header length, or less while
// the commit grows the header.
static void commit(TieSlot *s, uint64_t on_disk) {
    if (!s->layout.extended || on_disk < addr_end(s)) {
        cf_flush_tie(s->share == 1);
        return;
    }
    uint64_t f = free_size(s);
    // 1. The last free block, and the base of the record.
    uint64_t last = cf_tree_last(hdr_u64(&s->hdr, HO_FREE_BY_ADDRESS), 1, 0);
    uint64_t last_size = static_cast<CfFreeNode *>(cf_block_get(last, CF_CACHE_FREE, 0))->size;
    // The tail of the last commit keeps that commit's record behind it from being overwritten;
    // a tail beyond the file's end (a damaged header) has no record there to keep, and
    // following it would write far beyond the file.
    struct stat st;
    uint64_t size = fstat(s->fd, &st) == 0 ? (uint64_t)st.st_size : 0;
    uint64_t tail = s->journal_tail >= cfjournal_header_len(s) && s->journal_tail <= size ? s->journal_tail : last;
    if (hdr_u64(&s->hdr, HO_TAIL_BLOCK) != last) {
        hdr_set_u64(&s->hdr, HO_TAIL_BLOCK, last);
        s->dirty = 1;
    }
    uint64_t base = last >= tail ? last : tail;
    uint64_t end = last + last_size, room = end > base ? end - base : 0;
    cf_hook(CF_HOOK_COMMIT + 1);
    // 2 and 3. The record and its checksum.
    uint8_t rec[JNL_BUFFER];
    size_t length = record_build(s, rec);
    uint32_t c = jnl_checksum(rec, length, 1);
    // A header too short for the marker (an old file's, until the tie has grown it) cannot
    // vouch for the record: its checksum goes right behind it, where validation looks then.
    size_t written = length;
    if (on_disk < mark_end(s)) {
        uint32_t stored = __builtin_bswap32(c);
        memcpy(rec + written, &stored, 4);
        written += 4;
    }
    cf_hook(CF_HOOK_COMMIT + 2);
    cf_hook(CF_HOOK_COMMIT + 3);
    // 4. Room for the record behind the block's own record and a free record after it.
    if (written + 2 * f > room || base + f > (uint64_t)INT64_MAX - written)
        cf_error(EN_FILE_FULL, CFD_WRITE_JOURNAL, 0, CFJOURNAL_SOURCE, 1);
    cf_hook(CF_HOOK_COMMIT + 4);
    // 5 to 8. The record, then its address and checksum in the header.
    cf_write_checked(base + f, rec, written, CFD_WRITE_DATA);
    cf_hook(CF_HOOK_COMMIT + 5);
    mark_set(s, c);
    cf_hook(CF_HOOK_COMMIT + 6);
    addr_write(s, base + f);
    cf_hook(CF_HOOK_COMMIT + 7);
    mark_write(s, on_disk);
    cf_hook(CF_HOOK_COMMIT + 8);
    // 9. Durable before anything is written in place.
    if (s->journal == 3 || (s->journal == 2 && s->remote)) flush(s);
    cf_hook(CF_HOOK_COMMIT + 9);
    // 10. In place: the header (still naming the record), the nodes, the pending head.
    if (s->dirty) cf_header_write();
    cf_store_write_back(s, s->share == 1);
    cf_hook(CF_HOOK_COMMIT + 10);
    // 11 and 12. Durable, then the record is done with.
    if (s->journal >= 2) flush(s);
    cf_hook(CF_HOOK_COMMIT + 11);
    addr_write(s, 0);
    s->journal_tail = last;
    cf_hook(CF_HOOK_COMMIT + 12);
    cf_hook(CF_HOOK_COMMIT + 13);
    // 13. An interrupt waits until the commit is complete.
    if (intr_weak || intr_pending) err_raise(EN_INTERRUPT, 0, 0, CFJOURNAL_SOURCE, 2);
}

void jnl_commit() { commit(cf_current, cfjournal_header_len(cf_current)); }
void jnl_commit_grown(uint64_t on_disk) { commit(cf_current, on_disk); }

// ---- Validation and replay ----

// Reads n bytes at a without raising: 1 when all of them were read.
static int read_quiet(const TieSlot *s, uint64_t a, uint8_t *buffer, size_t n) {
    if (a > (uint64_t)INT64_MAX - n) return 0;
    size_t done = 0;
    while (done < n) {
        ssize_t r = pread(s->fd, buffer + done, n - done, (off_t)(a + done));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return 0;
        done += (size_t)r;
    }
    return 1;
}

// Validation; *record_header: the length of the header image the record carries; *sum: the
// checksum that vouched for it (expected, or the one behind the record).
static int validate(uint64_t a, uint32_t expected, uint8_t *rec, uint64_t *record_header, uint32_t *sum) {
    TieSlot *s = cf_current;
    int sw = s->swapped;
    uint64_t f = free_size(s), hl = cfjournal_header_len(s), h = hl;
    if (a == 0 || a > (uint64_t)INT64_MAX || !read_quiet(s, a, rec, 4)) return 0;
    uint32_t magic = cfjournal_get32(rec, 0);
    if (magic == JNL_MAGIC_OLD) cf_error(EN_FILE_ACCESS, CFD_INCOMPATIBLE_JOURNAL, 0, CFJOURNAL_SOURCE, 10);
    if (magic != JNL_MAGIC) return 0;
    if (!read_quiet(s, a + 4, rec + 4, (size_t)(8 + hl))) return 0;
    // Under a header too short for the marker the checksum lies right behind the record, and
    // the record may be the one that grows the header: its image's own length says so.
    uint64_t behind = hl < mark_end(s) ? 4 : 0;
    if (behind) {
        h = cf_wide(s) ? get64(rec + 12 + 88, sw) : cfjournal_get32(rec + 12 + 60, sw);
        if (h != hl && h != (uint64_t)s->expected) return 0;
    }
    size_t fixed = (size_t)(8 + h + 8 + f);
    if (!read_quiet(s, a + 12 + hl, rec + 12 + hl, (size_t)(h - hl + 8 + f))) return 0;
    *record_header = h;
    uint64_t n = cfjournal_get32(rec + 4, sw), m = cfjournal_get32(rec + 8, sw);
    const uint8_t *pend = rec + 12 + h;
    uint64_t pending = get64(pend, sw);
    auto in_file = [&](uint64_t x) { return x % 4 == 0 && x >= h && x <= a; };
    if (pending && !in_file(pending)) return 0;
    uint64_t length = 4 + fixed + n * JNL_INDEX_ENTRY + m * JNL_FREE_ENTRY + 4;
    if (length > (uint64_t)JNL_RECORD_MAX) return 0;
    if (!read_quiet(s, a + 4 + fixed, rec + 4 + fixed, (size_t)(length + behind - 4 - fixed))) return 0;
    if (behind) {
        uint32_t stored;
        memcpy(&stored, rec + length, 4);
        expected = __builtin_bswap32(stored);
    }
    *sum = expected;
    const uint8_t *at = pend + 8 + f;
    for (uint64_t i = 0; i < n; i++, at += JNL_INDEX_ENTRY) {
        if (!in_file(get64(at, sw))) return 0;
        for (int k = 0; k < 16; k++) {
            uint64_t slot = get64(at + 8 + 8 * k, sw);
            if (slot && !in_file(slot)) return 0;
        }
    }
    for (uint64_t i = 0; i < m; i++, at += JNL_FREE_ENTRY) {
        if (!in_file(get64(at, sw))) return 0;
        for (int off : {16, 24, 44, 52}) {
            uint64_t link = get64(at + off, sw);
            if (link && !in_file(link)) return 0;
        }
        uint64_t chain = get64(at + 64, sw);
        if (chain && chain != CF_CHAINED && !in_file(chain)) return 0;
    }
    if (cfjournal_get32(at, 0) != JNL_END || jnl_checksum(rec, (size_t)length, 1) != expected) return 0;
    if (s->layout.trailer && pending) {
        uint64_t size;
        int unrecoverable;
        return cks_verify_block(pending, 0, pend + 8, &size, &unrecoverable);
    }
    return 1;
}

int jnl_validate(uint64_t a, uint32_t expected, uint8_t *rec) {
    uint64_t h;
    uint32_t sum;
    return validate(a, expected, rec, &h, &sum);
}

// The header image from its on-disk form (h bytes).
static void header_load(TieSlot *s, const uint8_t *disk, uint64_t h) {
    uint8_t raw[CF_IMAGE] = {};
    memcpy(raw, disk, h);
    if (cf_wide(s)) {
        memcpy(s->hdr.bytes, raw, CF_IMAGE);
        if (s->swapped) tie_header_swap(&s->hdr, 1, s->layout.extended);
    } else {
        cf_header_widen(raw, &s->hdr, s->swapped);
    }
    hdr_set_u64(&s->hdr, HO_HEADER_LEN, h);
}

// The last block of the tree by address, read without raising: 0 when a node cannot be read.
static uint64_t last_free_quiet(const TieSlot *s) {
    uint64_t x = hdr_u64(&s->hdr, HO_FREE_BY_ADDRESS), last = 0;
    for (int depth = 0; x && depth < 128; depth++) {
        CfFreeNode node;
        if (!cf_free_node_peek(x, &node)) return 0;
        last = x;
        x = node.link[0].right;
    }
    return x ? 0 : last;
}

void jnl_recover(uint64_t a, uint32_t expected) {
    TieSlot *s = cf_current;
    int sw = s->swapped;
    uint64_t f = free_size(s), h = cfjournal_header_len(s);
    uint8_t rec[JNL_BUFFER];
    uint32_t sum = expected;
    if (validate(a, expected, rec, &h, &sum)) {
        uint64_t n = cfjournal_get32(rec + 4, sw), m = cfjournal_get32(rec + 8, sw);
        header_load(s, rec + 12, h);
        s->dirty = 1;
        const uint8_t *at = rec + 12 + h;
        if (uint64_t pending = get64(at, sw)) cf_pending_set(pending, at + 8);
        at += 8 + f;
        for (uint64_t i = 0; i < n; i++, at += JNL_INDEX_ENTRY) {
            uint64_t *slots = static_cast<uint64_t *>(
                cf_block_get(get64(at, sw), CF_CACHE_INDEX, CF_BLOCK_DIRTY | CF_BLOCK_FILL));
            for (int k = 0; k < 16; k++) slots[k] = get64(at + 8 + 8 * k, sw);
        }
        for (uint64_t i = 0; i < m; i++, at += JNL_FREE_ENTRY) {
            CfFreeNode *x = static_cast<CfFreeNode *>(
                cf_block_get(get64(at, sw), CF_CACHE_FREE, CF_BLOCK_DIRTY | CF_BLOCK_FILL));
            cf_block_entry->disk_valid = 0;
            x->self = get64(at, sw);
            x->link[0] = {get64(at + 16, sw), get64(at + 24, sw), cfjournal_get32(at + 32, sw)};
            x->size = get64(at + 36, sw);
            x->link[1] = {get64(at + 44, sw), get64(at + 52, sw), cfjournal_get32(at + 60, sw)};
            x->chain = get64(at + 64, sw);
        }
        hdr_set_u64(&s->hdr, HO_JOURNAL_ADDR, a);
        mark_set(s, sum);
        if (uint64_t last = last_free_quiet(s)) hdr_set_u64(&s->hdr, HO_TAIL_BLOCK, last);
        cf_header_write();
        cf_store_write_back(s, 1);
        flush(s);
        cf_hook(CF_HOOK_RECOVERED);
    }
    addr_write(s, 0);
    s->journal_tail = hdr_u64(&s->hdr, HO_TAIL_BLOCK);
}

// ---- The tie's part ----

void cf_mark_updating(int on) {
    TieSlot *s = cf_current;
    if (!on || !s->journal || s->read_only) return;
    s->journal_tail = hdr_u64(&s->hdr, HO_TAIL_BLOCK);
    if (cfjournal_header_len(s) < mark_end(s) || jnl_mark_get(s) != 0) return;
    mark_set(s, 0xFFFFFFFFu);
    mark_write(s, cfjournal_header_len(s));
    flush(s);
}

void jnl_check_tie(int mode) {
    (void)mode;
    TieSlot *s = cf_current;
    // An extended header may hold a record of a file being converted to journaling. Ties
    // that take no locks (Frozen and concurrent) never recover.
    if ((!s->journal && !s->layout.extended) || s->frozen || s->share == 2 || !hdr_u64(&s->hdr, HO_JOURNAL_ADDR))
        return;
    if (s->read_only || s->opt_read_only) cf_error(EN_FILE_ACCESS, CFD_JOURNAL_PRESENT, 0, CFJOURNAL_SOURCE, 20);
    if (s->share == 1 && s->lock_mode != 2) {
        // A reader takes the writer's lock for the recovery; another process may have
        // recovered meanwhile.
        cf_unlock_update();
        cf_lock_wait(2);
        cf_header_read();
        if (!hdr_u64(&s->hdr, HO_JOURNAL_ADDR)) return;
    }
    jnl_recover(hdr_u64(&s->hdr, HO_JOURNAL_ADDR), jnl_mark_get(s));
    // A transaction file whose base header was recovered (or its record discarded) still names
    // its working header: the tie goes on with that, after its own record if it has one.
    if (!s->header_at && hdr_u64(&s->hdr, HO_TXN_HEADER)) {
        cf_header_read();
        if (s->header_at && hdr_u64(&s->hdr, HO_JOURNAL_ADDR))
            jnl_recover(hdr_u64(&s->hdr, HO_JOURNAL_ADDR), jnl_mark_get(s));
    }
}
