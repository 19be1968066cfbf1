// Compaction of component files for ⎕FRESIZE: the sweep of unjournaled files (in place, or
// into a replacement file on an exclusive tie) and the block-by-block moves of journaled ones.
//
// Plan:
// - Both sweeps first list the free blocks in address order with the running total of their
//   sizes, and check every address of the file against that list (the access matrix, the tree
//   root, every index node and every slot) before anything is written: an address inside free
//   space is a damaged file, reported as "Unable to compact file".
// - The replacement (exclusive tie): the used bytes between free blocks are copied in address
//   order into a temporary file of the same folder, at their translated addresses; the index
//   nodes are then written there with translated slots and the tail's free record, and the tie
//   moves onto the copy (the original stays open and locked). The tie's own write-back then
//   puts the header there; the copy is synced, locked as the tie and renamed over the original.
//   Until the rename the original is untouched. ⎕FPROPS uses the same copy when the header of
//   an unjournaled file changes length: every translated address also moves by the difference,
//   and the whole conversion is written to the copy before it is renamed.
// - In place (shared tie): every address is rewritten through the node cache and written, then
//   the used bytes slide down through one 64 KiB buffer, the tail's record is written and the
//   file cut.
// - Journaled: passes over an in-memory address tree of the lowest used blocks above the
//   lowest hole (addrtree.h); each block moves into that hole when it fits exactly or leaves a
//   free record's room, else to the tail, and each move is one commit.
// - Every C-heap buffer and the temporary file live in one record that an error hook releases,
//   so that an error anywhere leaves nothing behind.
//
// Routines: cf_compact (the sweep of unjournaled files: into a replacement file on an exclusive
// tie, in place on a shared one), cf_compact_journaled (the committed block moves of journaled
// ones); cf_replace_begin and cf_replace_publish, the converted copy that replaces an unjournaled
// file, which ⎕FPROPS uses too.
#include "files/component/cfresize.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "apchan.h"
#include "files/component/addrtree.h"
#include "files/component/cfcomp.h"
#include "files/component/cfjournal.h"
#include "files/component/cftie.h"
#include "files/filenames.h"
#include "memory/util.h"
#include "names/external/hostfile.h"

static constexpr char CFCOMPACT_SOURCE[] = "cfcompact";

void *(*cf_compact_alloc)(uint64_t bytes) = [](uint64_t n) { return malloc((size_t)n); };
int cf_compact_passes;

// ---- Resources released on every exit ----

struct FreeSpan {
    uint64_t address, size, running;  // running: the sizes of all free blocks up to this one
};

static struct {
    FreeSpan *spans;
    uint64_t span_count, span_room;
    uint8_t *buffer;
    AddrRecord *pool;
    int pool_owned;
    int temp_fd;
    char temp_path[4 * QF_NAME_BUFFER + 16];
    ErrHook saved;
    int hooked;
    uint64_t shift;       // added to every translated address: the change of the header's length
    TieSlot *replacing;   // the tie writing to the copy, null when none is
    int original_fd;      // its own file meanwhile
    char path[4 * QF_NAME_BUFFER];  // and that file's name
} work = {nullptr, 0, 0, nullptr, nullptr, 0, -1, {}, nullptr, 0, 0, nullptr, -1, {}};

// The tie as it was before it moved onto a copy: an abandoned copy puts it back.
static TieSlot replaced_tie;

static void work_release() {
    free(work.spans);
    free(work.buffer);
    if (work.pool_owned) free(work.pool);
    if (TieSlot *s = work.replacing) {
        // Back onto the original, untouched: nothing of the copy may be written there.
        cf_store_discard(s);
        *s = replaced_tie;
        s->dirty = 0;
        s->stale = 1;
    }
    if (work.temp_fd >= 0) fd_close(work.temp_fd);
    if (work.temp_path[0]) unlink(work.temp_path);
    ErrHook saved = work.saved;
    int hooked = work.hooked;
    work = {nullptr, 0, 0, nullptr, nullptr, 0, -1, {}, saved, hooked, 0, nullptr, -1, {}};
}

static void work_hook(uint32_t en) {
    ErrHook previous = work.saved;
    work.hooked = 0;
    work.saved = nullptr;
    work_release();
    if (previous) previous(en);
}

static void work_arm() {
    work.saved = err_hook;
    err_hook = work_hook;
    work.hooked = 1;
}

static void work_disarm() {
    work_release();
    if (work.hooked) err_hook = work.saved;
    work.saved = nullptr;
    work.hooked = 0;
}

// ---- Helpers ----

[[noreturn]] static void cannot_compact(int line) { cf_error(EN_FILE_DAMAGED, CFD_COMPACT, 0, CFCOMPACT_SOURCE, line); }

// One word of the file's width and byte order into raw.
static void cfcompact_put_disk_word(uint8_t *raw, int i, uint64_t v) {
    if (cf_tie_wide()) {
        if (cf_tie()->swapped) v = __builtin_bswap64(v);
        memcpy(raw + 8 * i, &v, 8);
    } else {
        uint32_t w = (uint32_t)v;
        if (cf_tie()->swapped) w = __builtin_bswap32(w);
        memcpy(raw + 4 * i, &w, 4);
    }
}

// The free record of a tail block at a: the rest of the address space, root of both trees.
static void tail_record(uint64_t a, uint8_t raw[48]) {
    memset(raw, 0, 48);
    uint64_t w[6] = {cf_space_end() - a, 0, 2, 0, 2, 0};
    for (int i = 0; i < 6; i++) cfcompact_put_disk_word(raw, i, w[i]);
}

// The size of the block at a: a component's (or the access matrix's) stored length and
// header, at least a free record; an index node's node size.
static uint64_t block_size(uint64_t a, int component) {
    if (!component) return cf_node_size();
    CfComponentHeader h;
    cf_component_read(a, nullptr, &h, 0);
    uint64_t n = (uint64_t)cf_tie()->layout.comp_header + h.length;
    if (h.length > cf_space_end() - a || n > cf_space_end() - a) cannot_compact(2);
    return n < cf_min_block() ? cf_min_block() : n;
}

// ---- The free list of the sweeps ----

static void span_add(uint64_t a, uint64_t size) {
    if (work.span_count == work.span_room) {
        uint64_t room = work.span_room ? work.span_room * 2 : 256;
        FreeSpan *p = static_cast<FreeSpan *>(realloc(work.spans, (size_t)room * sizeof(FreeSpan)));
        if (!p) err_raise(EN_WS_FULL, 0, 0, CFCOMPACT_SOURCE, 3);
        work.spans = p;
        work.span_room = room;
    }
    uint64_t before = work.span_count ? work.spans[work.span_count - 1].running : 0;
    work.spans[work.span_count++] = {a, size, before + size};
}

// Every free block by address, in order, with the running total of sizes; the last one must be
// the tail, reaching the end of the address space.
static void spans_collect() {
    uint64_t stack[130];
    int top = 0;
    uint64_t a = hdr_u64(&cf_tie()->hdr, HO_FREE_BY_ADDRESS), last_end = 0;
    uint64_t h = hdr_u64(&cf_tie()->hdr, HO_HEADER_LEN);
    while (a || top) {
        while (a) {
            if (top == 130) cannot_compact(4);
            stack[top++] = a;
            a = static_cast<CfFreeNode *>(cf_block_get(a, CF_CACHE_FREE, 0))->link[0].left;
        }
        a = stack[--top];
        CfFreeNode *n = static_cast<CfFreeNode *>(cf_block_get(a, CF_CACHE_FREE, 0));
        uint64_t size = n->size, right = n->link[0].right;
        if (a < h || a < last_end || size < cf_min_block() || size > cf_space_end() - a) cannot_compact(5);
        span_add(a, size);
        last_end = a + size;
        a = right;
    }
    if (!work.span_count || last_end != cf_space_end()) cannot_compact(6);
}

// The address a used block at a has after the sweep; a damaged file when a lies in free space.
static uint64_t translate(uint64_t a) {
    const FreeSpan *s = work.spans;
    uint64_t n = work.span_count;
    if (a < s[0].address) return a + work.shift;
    // The last span at or below a.
    uint64_t lo = 0, hi = n - 1;
    while (lo < hi) {
        uint64_t mid = (lo + hi + 1) / 2;
        if (s[mid].address <= a) lo = mid;
        else hi = mid - 1;
    }
    if (a < s[lo].address + s[lo].size) cannot_compact(7);
    return a - s[lo].running + work.shift;
}

// Visits every index node of the component tree, children before their node: visit gets the
// node's address and its slots (levels: how many index levels lie below the node's slots).
typedef void (*NodeVisit)(uint64_t address, const uint64_t slots[16], int leaves);
static void nodes_walk(uint64_t a, int levels, NodeVisit visit) {
    uint64_t slots[16];
    memcpy(slots, cf_block_get(a, CF_CACHE_INDEX, 0), sizeof slots);
    if (levels > 1)
        for (uint64_t child : slots)
            if (child) nodes_walk(child, levels - 1, visit);
    visit(a, slots, levels == 1);
}

static void check_node(uint64_t a, const uint64_t slots[16], int) {
    translate(a);
    for (int i = 0; i < 16; i++)
        if (slots[i]) translate(slots[i]);
}

// Checks every address of the file against the free list.
static void addresses_check() {
    TieSlot *s = cf_tie();
    if (uint64_t acm = hdr_u64(&s->hdr, HO_ACM_BLOCK)) translate(acm);
    uint64_t root = hdr_u64(&s->hdr, HO_INDEX_ROOT);
    if (!root) return;
    translate(root);
    if (cf_depth()) nodes_walk(root, cf_depth(), check_node);
}

// The header image's addresses translated and its free space one tail block at tail.
static void header_translate(uint64_t tail) {
    CompFileHeader *h = &cf_tie()->hdr;
    if (uint64_t acm = hdr_u64(h, HO_ACM_BLOCK)) hdr_set_u64(h, HO_ACM_BLOCK, translate(acm));
    if (uint64_t root = hdr_u64(h, HO_INDEX_ROOT)) hdr_set_u64(h, HO_INDEX_ROOT, translate(root));
    hdr_set_u64(h, HO_FREE_BY_ADDRESS, tail);
    hdr_set_u64(h, HO_FREE_BY_SIZE, tail);
    hdr_set_u64(h, HO_TAIL_BLOCK, tail);
    cf_tie()->dirty = 1;
}

// ---- The replacement file (exclusive tie) ----

// Where the tail block begins after the sweep: everything free below it has gone.
static uint64_t translate_tail() {
    const FreeSpan &t = work.spans[work.span_count - 1];
    return t.address - (t.running - t.size) + work.shift;
}

static void temp_write(uint64_t at, const void *data, size_t n) {
    if (cf_test_hook)
        if (int e = cf_test_hook(CF_HOOK_BEFORE_WRITE)) cf_write_failure(e, CFD_WRITE_DATA);
    size_t done = 0;
    while (done < n) {
        ssize_t w = pwrite(work.temp_fd, static_cast<const char *>(data) + done, n - done, (off_t)(at + done));
        if (w < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (w <= 0) cf_write_failure(w < 0 ? errno : ENOSPC, CFD_WRITE_DATA);
        done += (size_t)w;
    }
    cf_hook(CF_HOOK_AFTER_WRITE);
}

static void temp_node(uint64_t a, const uint64_t slots[16], int) {
    uint8_t raw[128];
    for (int i = 0; i < 16; i++) cfcompact_put_disk_word(raw, i, slots[i] ? translate(slots[i]) : 0);
    temp_write(translate(a), raw, cf_node_size());
}

static const uint64_t BUFFER = 65536;

// Copies n bytes at from in the tie's file to the temporary file at to.
static void temp_copy(uint64_t from, uint64_t to, uint64_t n) {
    while (n) {
        size_t k = (size_t)(n < BUFFER ? n : BUFFER);
        cf_read_at(from, work.buffer, k, 0);
        temp_write(to, work.buffer, k);
        from += k;
        to += k;
        n -= k;
    }
}

// Whether the tie's name still names its file (a relative name follows the current folder),
// its UTF-8 form in path.
int cf_name_is_file(char *path, size_t room, struct stat *st) {
    TieSlot *s = cf_tie();
    if (path_to_utf8(path, room, cf_name_of(s)) != 0) return 0;
    if (fstat(s->fd, st) != 0) cf_error(EN_FILE_ACCESS, CFD_STATUS, file_os_word(errno), CFCOMPACT_SOURCE, 20);
    struct stat named;
    return stat(path, &named) == 0 && named.st_dev == st->st_dev && named.st_ino == st->st_ino;
}

int cf_temp_beside(const char *path, const struct stat &st, char *temp_path, size_t room) {
    snprintf(temp_path, room, "%s.XXXXXX", path);
    int fd = mkstemp(temp_path);
    if (fd < 0) {
        int e = errno;
        temp_path[0] = 0;
        cf_error(file_errno_error(e), CFD_CREATE, file_os_word(e), CFCOMPACT_SOURCE, 22);
    }
    // Owner and mode as the file has them (the owner only where the process may give it).
    if (fchown(fd, st.st_uid, st.st_gid) != 0) errno = 0;
    fchmod(fd, st.st_mode & 07777);
    return fd;
}

// Builds the copy beside the file at path with a header of header bytes: the used bytes at
// their translated addresses, the index nodes with translated slots, the tail's free record and
// the lock bytes; the header image translated, for the tie's write-back to put there. The tie
// then writes to the copy; the original stays open, locked and as it was.
static void replace_build(const char *path, const struct stat &st, uint64_t header) {
    TieSlot *s = cf_tie();
    replaced_tie = *s;
    work.replacing = s;
    snprintf(work.path, sizeof work.path, "%s", path);
    uint64_t h = hdr_u64(&s->hdr, HO_HEADER_LEN), f = cf_min_block();
    work.shift = header - h;
    uint64_t tail = translate_tail();
    if (tail < header || tail > cf_space_end() - f) cf_error(EN_FILE_FULL, CFD_FILE_TOO_BIG, 0, CFCOMPACT_SOURCE, 25);
    int fd = cf_temp_beside(path, st, work.temp_path, sizeof work.temp_path);
    work.temp_fd = fd;
    // The used bytes in address order: from the header to the first free block, then between
    // each free block and the next.
    const FreeSpan *sp = work.spans;
    temp_copy(h, header, sp[0].address - h);
    for (uint64_t i = 0; i + 1 < work.span_count; i++) {
        uint64_t from = sp[i].address + sp[i].size;
        temp_copy(from, from - sp[i].running + work.shift, sp[i + 1].address - from);
    }
    uint64_t root = hdr_u64(&s->hdr, HO_INDEX_ROOT);
    if (root && cf_depth()) nodes_walk(root, cf_depth(), temp_node);
    uint8_t record[48];
    tail_record(tail, record);
    temp_write(tail, record, f);
    static const uint8_t unlocked[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    temp_write((uint64_t)s->layout.lock_offset, unlocked, 4);
    if (ftruncate(fd, (off_t)(tail + f)) != 0) cf_write_failure(errno, CFD_WRITE_DATA);
    header_translate(tail);
    hdr_set_u64(&s->hdr, HO_HEADER_LEN, header);
    // The tie moves onto the copy: every cached node has another address there.
    cf_store_discard(s);
    work.original_fd = s->fd;
    s->fd = fd;
    s->journal_tail = tail;
}

// The tie's changes written to the copy, which is synced, locked as the tie and renamed over
// the file; the old file's locks go with its descriptor.
static void replace_publish() {
    TieSlot *s = cf_tie();
    cf_flush_tie(0);
    if (fsync(s->fd) != 0) cf_write_failure(errno, CFD_WRITE_DATA);
    if (cf_lock_try(s->fd, s->layout.lock_offset + LOCK_TIE, 2)) cf_error(EN_FILE_SYSTEM, CFD_LOCK, 0, CFCOMPACT_SOURCE, 23);
    cf_hook(CF_HOOK_RESIZE_REPLACE);
    if (rename(work.temp_path, work.path) != 0)
        cf_error(file_errno_error(errno), CFD_RENAME, file_os_word(errno), CFCOMPACT_SOURCE, 24);
    work.temp_path[0] = 0;
    cf_sync_folder(work.path);
    fd_close(work.original_fd);
    work.original_fd = -1;
    work.temp_fd = -1;
    work.replacing = nullptr;
}

// ---- In place (shared tie) ----

static void rewrite_node(uint64_t a, const uint64_t old[16], int) {
    uint64_t *slots = static_cast<uint64_t *>(cf_block_get(a, CF_CACHE_INDEX, CF_BLOCK_DIRTY));
    for (int i = 0; i < 16; i++) slots[i] = old[i] ? translate(old[i]) : 0;
}

// Copies n bytes from from to to through the buffer, in rising order: to below from (a slide
// down) or the two places apart, every byte is read before the copy can overwrite it.
static void copy_forward(uint64_t from, uint64_t to, uint64_t n) {
    while (n) {
        size_t k = (size_t)(n < BUFFER ? n : BUFFER);
        cf_read_at(from, work.buffer, k, 0);
        cf_write_checked(to, work.buffer, k, CFD_WRITE_DATA);
        from += k;
        to += k;
        n -= k;
    }
}

static void compact_in_place() {
    TieSlot *s = cf_tie();
    uint64_t f = cf_min_block();
    // The addresses first: the nodes keep their places with translated slots.
    uint64_t root = hdr_u64(&s->hdr, HO_INDEX_ROOT);
    if (root && cf_depth()) nodes_walk(root, cf_depth(), rewrite_node);
    uint64_t tail = translate_tail();
    header_translate(tail);
    cf_flush_tie(1);
    cf_store_discard(s);
    // Then the data, the nodes with it.
    const FreeSpan *sp = work.spans;
    for (uint64_t i = 0; i + 1 < work.span_count; i++) {
        uint64_t from = sp[i].address + sp[i].size;
        copy_forward(from, from - sp[i].running, sp[i + 1].address - from);
    }
    uint8_t record[48];
    tail_record(tail, record);
    cf_write_checked(tail, record, f, CFD_WRITE_DATA);
    if (ftruncate(s->fd, (off_t)(tail + f)) != 0) cf_write_failure(errno, CFD_WRITE_DATA);
}

// What both sweeps start with: the tie written, the free list collected, every address checked
// against it and the copying buffer had, all released on any exit.
static void sweep_prepare() {
    work_arm();
    cf_flush_tie(0);
    spans_collect();
    addresses_check();
    work.buffer = static_cast<uint8_t *>(malloc(BUFFER));
    if (!work.buffer) err_raise(EN_WS_FULL, 0, 0, CFCOMPACT_SOURCE, 30);
}

void cf_compact() {
    TieSlot *s = cf_tie();
    sweep_prepare();
    char path[4 * QF_NAME_BUFFER];
    struct stat st;
    if (work.span_count == 1) {
        // Nothing to move: the file ends after the tail's record.
        uint64_t tail = work.spans[0].address;
        if (ftruncate(s->fd, (off_t)(tail + cf_min_block())) != 0) cf_write_failure(errno, CFD_WRITE_DATA);
    } else if (s->share == 0 && cf_name_is_file(path, sizeof path, &st)) {
        replace_build(path, st, hdr_u64(&s->hdr, HO_HEADER_LEN));
        replace_publish();
        cf_header_read();
    } else {
        // Shared, or the name no longer leads to the tied file (a relative name after a
        // change of folder): only the file in hand can be compacted.
        compact_in_place();
    }
    work_disarm();
}

int cf_replace_begin(uint64_t header, int journaled) {
    TieSlot *s = cf_tie();
    char path[4 * QF_NAME_BUFFER];
    struct stat st;
    if (s->share != 0 || (s->journal && !journaled) || s->header_at || s->creating || !cf_name_is_file(path, sizeof path, &st))
        return 0;
    sweep_prepare();
    replace_build(path, st, header);
    s->dirty = 1;
    return 1;
}

int cf_replace_publish() {
    if (!work.replacing) return 0;
    cf_current = work.replacing;
    replace_publish();
    work_disarm();
    return 1;
}

// ---- Journaled ----

struct MoveContext {
    uint64_t moves;
};

// Points the referrer of the block at a (parent word p) at to.
static void referrer_set(uint64_t a, uint64_t p, uint64_t to) {
    TieSlot *s = cf_tie();
    uint64_t parent = p & ~ADDR_KIND_BLOCK;
    if (!parent) {
        int field = hdr_u64(&s->hdr, HO_INDEX_ROOT) == a ? HO_INDEX_ROOT
                    : hdr_u64(&s->hdr, HO_ACM_BLOCK) == a ? HO_ACM_BLOCK : -1;
        if (field < 0) cf_error(EN_FILE_DAMAGED, CFD_COMPONENT_TREE, 0, CFCOMPACT_SOURCE, 40);
        hdr_set_u64(&s->hdr, field, to);
        s->dirty = 1;
        return;
    }
    uint64_t *slots = static_cast<uint64_t *>(cf_block_get(parent, CF_CACHE_INDEX, CF_BLOCK_DIRTY));
    for (int i = 0; i < 16; i++)
        if (slots[i] == a) {
            slots[i] = to;
            return;
        }
    cf_error(EN_FILE_DAMAGED, CFD_COMPONENT_TREE, 0, CFCOMPACT_SOURCE, 41);
}

static uint64_t move_block(AddrTree *t, AddrRecord *r, uint64_t counter, void *) {
    TieSlot *s = cf_tie();
    uint64_t f = cf_min_block(), a = r->address, p = r->parent;
    int component = (p & ADDR_KIND_BLOCK) != 0;
    uint64_t size = block_size(a, component);
    // The lowest hole when the block fits it exactly or leaves room for a free record, else
    // the tail.
    uint64_t hole = cf_tree_last(hdr_u64(&s->hdr, HO_FREE_BY_ADDRESS), 0, 0);
    uint64_t z = static_cast<CfFreeNode *>(cf_block_get(hole, CF_CACHE_FREE, 0))->size;
    uint64_t to = hole;
    if (hole > a) return counter;  // nothing free below the block any more
    if (size != z && size + f >= z) to = cf_tree_last(hdr_u64(&s->hdr, HO_FREE_BY_ADDRESS), 1, 0);
    referrer_set(a, p, to);
    cf_alloc_at(to, size);
    if (component) {
        uint8_t head[48];
        cf_read_at(a, head, (size_t)f, 0);
        copy_forward(a + f, to + f, size - f);
        cf_pending_set(to, head);
    } else {
        cf_block_get(a, CF_CACHE_INDEX, CF_BLOCK_DIRTY);
        cf_block_entry->address = to;
        // The blocks this node refers to have a new parent.
        for (uint64_t i = 0; i < t->used; i++) {
            AddrRecord &x = t->pool[i];
            if (x.address && (x.parent & ~ADDR_KIND_BLOCK) == a)
                x.parent = to | (x.parent & ADDR_KIND_BLOCK);
        }
    }
    cf_free(a, size);
    s->dirty = 1;
    jnl_commit();
    cf_hook(CF_HOOK_RESIZE_MOVE);
    return counter + 1;
}

// The record count of one pass: every component and a node per 15 of them, and a few more.
static uint64_t pass_capacity() {
    CompFileHeader *h = &cf_tie()->hdr;
    uint64_t n = (uint64_t)hdr_u32(h, HO_NEXT) - hdr_u32(h, HO_FIRST);
    return n + n / 15 + 3;
}

void cf_compact_journaled() {
    TieSlot *s = cf_tie();
    work_arm();
    work.buffer = static_cast<uint8_t *>(malloc(BUFFER));
    if (!work.buffer) err_raise(EN_WS_FULL, 0, 0, CFCOMPACT_SOURCE, 50);
    static AddrRecord fixed[16];
    cf_compact_passes = 0;
    for (;;) {
        uint64_t hole = cf_tree_last(hdr_u64(&s->hdr, HO_FREE_BY_ADDRESS), 0, 0);
        if (hole == hdr_u64(&s->hdr, HO_TAIL_BLOCK)) break;
        // The table: as large as the file asks, halved while that cannot be had.
        uint64_t n = pass_capacity();
        AddrRecord *pool = nullptr;
        while (n > 16 && !(pool = static_cast<AddrRecord *>(cf_compact_alloc(n * sizeof(AddrRecord)))))
            n = n / 2 < 34 ? 16 : n / 2;
        if (pool) {
            work.pool = pool;
            work.pool_owned = 1;
        } else {
            n = 16;
            work.pool = fixed;
            work.pool_owned = 0;
        }
        AddrTree t = addr_tree_build(work.pool, n, hole);
        cf_compact_passes++;
        uint64_t moved = addr_tree_walk(&t, move_block, 0, nullptr);
        if (work.pool_owned) free(work.pool);
        work.pool = nullptr;
        work.pool_owned = 0;
        if (!moved && !t.count) cf_error(EN_FILE_DAMAGED, CFD_COMPACT, 0, CFCOMPACT_SOURCE, 51);
    }
    uint64_t tail = hdr_u64(&s->hdr, HO_TAIL_BLOCK);
    if (ftruncate(s->fd, (off_t)(tail + cf_min_block())) != 0) cf_write_failure(errno, CFD_WRITE_DATA);
    work_disarm();
}
