// Checksummed blocks and file kinds: the block check and the kind byte.
//
// The block check reads through one 1,024-byte buffer and never holds a whole block; the head
// of a block may come from the caller (a pending head in a journal record), so every byte of
// the block is fetched through one routine that takes the first bytes from there.
#include "files/component/cfconvert.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "files/component/cfcomp.h"
#include "files/component/cfjournal.h"
#include "files/component/cfresize.h"
#include "decimal/localtrap.h"
#include "memory/util.h"

static constexpr char CFCONVERT_SOURCE[] = "cfconvert";

static uint32_t cfconvert_get32(const uint8_t *at, int swapped) {
    uint32_t v;
    memcpy(&v, at, 4);
    return swapped ? __builtin_bswap32(v) : v;
}

// ---- The block check ----

// Bytes [p, p + n) of the block at a whose first f bytes are head: 1 when all were had.
static int block_fetch(const TieSlot *s, uint64_t a, const uint8_t *head, uint64_t f, uint64_t p,
                       uint8_t *out, size_t n) {
    while (n && p < f) {
        *out++ = head[p++];
        n--;
    }
    if (!n) return 1;
    if (a > (uint64_t)INT64_MAX - p || a + p > (uint64_t)INT64_MAX - n) return 0;
    size_t done = 0;
    while (done < n) {
        ssize_t r = pread(s->fd, out + done, n - done, (off_t)(a + p + done));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return 0;
        done += (size_t)r;
    }
    return 1;
}

int cks_verify_block(uint64_t a, uint32_t number, const uint8_t *head, uint64_t *size, int *unrecoverable) {
    TieSlot *s = cf_current;
    int w = cf_wide(s);
    uint64_t f = (uint64_t)s->layout.min_block, trailer = w ? 80 : 44, number_at = w ? 64 : 32;
    *size = 0;
    *unrecoverable = 0;
    uint8_t own[48] = {};
    if (!head) {
        if (!block_fetch(s, a, own, 0, 0, own, (size_t)f)) return 0;
        head = own;
    }
    uint64_t n;
    uint32_t seconds;
    if (w) {
        uint8_t flags = head[4];
        if (flags >= 8 && flags <= 15) flags = CfArchCodeTable[flags];
        int other = ((flags ^ 0xA4) & 0x80) != 0;
        n = ((uint64_t)cfconvert_get32(head + 8, other) << 32 | cfconvert_get32(head, other)) + 24;
        seconds = cfconvert_get32(head + 16, other);
    } else {
        n = (uint64_t)cfconvert_get32(head, s->swapped) + 12;
        seconds = cfconvert_get32(head + 4, s->swapped);
    }
    if (n % 4 || n < trailer) return 0;
    *size = n;
    *unrecoverable = seconds == 0;
    // Everything up to the trailer's checksum field, then the trailer itself.
    CksState state;
    uint8_t piece[1024];
    uint64_t summed = n - trailer + number_at + 4;
    for (uint64_t p = 0; p < summed;) {
        size_t k = (size_t)(summed - p < sizeof piece ? summed - p : sizeof piece);
        if (!block_fetch(s, a, head, f, p, piece, k)) return 0;
        cks_update(&state, piece, k);
        p += k;
    }
    uint8_t t[80];
    if (!block_fetch(s, a, head, f, n - trailer, t, (size_t)trailer)) return 0;
    for (int i = 0; i < (w ? 8 : 4); i++)
        if (t[i] != 0xCC) return 0;
    if (number && cfconvert_get32(t + number_at, s->swapped) != number) return 0;
    if (cfconvert_get32(t + number_at + 4, 0) != __builtin_bswap32(cks_value(&state))) return 0;
    return memcmp(t + (w ? 16 : 8), head, (size_t)f) == 0;
}

// ---- Conversion ----

void cks_convert_component(int64_t p, int commit) {
    TieSlot *s = cf_current;
    int w = cf_wide(s);
    uint64_t a = p < 0 ? hdr_u64(&s->hdr, HO_ACM_BLOCK) : cf_index_leaf((uint64_t)p);
    uint32_t number = p < 0 ? 0 : (uint32_t)((uint64_t)p - hdr_u32(&s->hdr, HO_INDEX_BASE) + hdr_u32(&s->hdr, HO_FIRST));
    uint64_t size;
    int lost;
    if (cks_verify_block(a, number, nullptr, &size, &lost)) {
        // Already checksummed: only the sequence, which the checksum does not cover, goes.
        uint8_t zero[8] = {};
        cf_write_checked(a + size - (w ? 8 : 4), zero, w ? 8 : 4, CFD_WRITE_DATA);
        return;
    }
    CfComponentHeader h;
    cf_component_read(a, nullptr, &h, 0);
    if (h.seconds == 0) return;  // marked unrecoverable: left as it is
    uint8_t source[24];
    cf_read_at(a, source, (size_t)s->layout.comp_header, 0);
    LocalRoot value, packed;
    roots_link(&value, 0);
    roots_link(&packed, 0);
    LocalTrap trap;
    int en = local_trap_run(&trap, [&] {
        cf_component_read(a, &value.value, nullptr, 0, number);
        return 0;
    });
    if (en) {
        // The error step has run inside the trap: the operation's changes are gone, the lock is
        // released and no tie is current, so the conversion ends here with nothing to undo.
        roots_unlink(&packed);
        roots_unlink(&value);
        cf_error(en, CFD_ADDING_CHECKSUMS, 0, CFCONVERT_SOURCE, 2);
    }
    s->compressed = 0;
    int compressed = cf_compress_for_file(&value.value, &packed);
    Word *slot = compressed ? &packed.value : &value.value;
    if (!w) {
        CfWriteInfo info;
        info.compressed = compressed;
        if (cf_component_size(slot, &info, source, 2) + (uint64_t)s->layout.comp_header >= ((uint64_t)1 << 32))
            cf_error(EN_LIMIT, CFD_SMALL_SPAN_CONVERT, 0, CFCONVERT_SOURCE, 3);
    }
    uint64_t moved = cf_component_write_new(slot, source, p < 0 ? 0xFFFFFFFFu : (uint64_t)p, 2);
    if (p < 0) {
        hdr_set_u64(&s->hdr, HO_ACM_BLOCK, moved);
        s->dirty = 1;
    } else {
        cf_index_set((uint64_t)p, s->hdr.bytes[HO_DEPTH], moved);
    }
    cf_free(a, (uint64_t)s->layout.comp_header + h.length);
    slot_release(&packed.value);
    slot_release(&value.value);
    roots_unlink(&packed);
    roots_unlink(&value);
    s->dirty = 1;
    if (commit) jnl_commit();
    cf_hook(CF_HOOK_CONVERTED);
}

// Zeroes every free block but the tail behind its record, in order of address.
static void zero_free_space(uint64_t tail) {
    TieSlot *s = cf_current;
    uint64_t f = (uint64_t)s->layout.min_block;
    static const uint8_t zeros[4096] = {};
    uint64_t stack[130];
    int depth = 0;
    uint64_t x = hdr_u64(&s->hdr, HO_FREE_BY_ADDRESS);
    while (x || depth) {
        while (x) {
            if (depth == 130) cf_error(EN_FILE_DAMAGED, CFD_FREE_TREE, 0, CFCONVERT_SOURCE, 4);
            stack[depth++] = x;
            x = static_cast<CfFreeNode *>(cf_block_get(x, CF_CACHE_FREE, 0))->link[0].left;
        }
        uint64_t b = stack[--depth];
        CfFreeNode *node = static_cast<CfFreeNode *>(cf_block_get(b, CF_CACHE_FREE, 0));
        uint64_t size = node->size;
        x = node->link[0].right;
        if (b == tail) continue;
        for (uint64_t at = b + f; at < b + size;) {
            uint64_t k = b + size - at < sizeof zeros ? b + size - at : sizeof zeros;
            cf_write_checked(at, zeros, k, CFD_WRITE_DATA);
            at += k;
        }
    }
}

int cks_convert_all(int c, int commit) {
    TieSlot *s = cf_current;
    int old = s->layout.trailer != 0;
    uint32_t first = hdr_u32(&s->hdr, HO_FIRST), next = hdr_u32(&s->hdr, HO_NEXT);
    if (first == next && !hdr_u64(&s->hdr, HO_ACM_BLOCK)) return old;
    if (c != 1 || old) return old;
    // The file ends with the tail's free record, and free space holds no stale blocks that a
    // scan for trailers could take for components.
    uint64_t tail = cf_tree_last(hdr_u64(&s->hdr, HO_FREE_BY_ADDRESS), 1, 0);
    if (ftruncate(s->fd, (off_t)(tail + (uint64_t)s->layout.min_block)) != 0)
        cf_write_failure(errno, CFD_WRITE_DATA);
    zero_free_space(tail);
    if (s->journal >= 2 && fsync(s->fd) != 0) cf_write_failure(errno, CFD_WRITE_DATA);
    cf_hook(CF_HOOK_CONVERTED);
    if (hdr_u64(&s->hdr, HO_ACM_BLOCK)) cks_convert_component(-1, commit);
    for (uint32_t n = first; n < next; n++) {
        if (intr_weak || intr_pending) err_raise(EN_INTERRUPT, 0, 0, CFCONVERT_SOURCE, 5);
        cks_convert_component(cf_position(n), commit);
    }
    return old;
}

// ---- Kinds ----

void hdr_set_kind(int j, int c, int b) {
    TieSlot *s = cf_current;
    if (!c && j > 1) j = 1;
    int kind = cf_kind_encode(b, cf_wide(s), c, j);
    if (kind < 0) cf_error(EN_DOMAIN, CFD_PROPERTY_VALUE, 0, CFCONVERT_SOURCE, 1);
    s->hdr.bytes[HO_KIND] = (uint8_t)kind;
    // The per-kind values follow the kind; the header keeps its form until it is resized.
    int extended = s->layout.extended;
    cf_layout_for_kind(kind, s->hdr.bytes[HO_EXT_FLAGS] & 1, &s->layout);
    s->layout.extended = (uint8_t)extended;
    s->expected = extended ? (cf_wide(s) ? 256 : 144) : s->layout.base_header;
    s->journal = (uint8_t)j;
    s->transactions = (uint8_t)b;
    if (extended) hdr_set_u64(&s->hdr, HO_TAIL_BLOCK, cf_tree_last(hdr_u64(&s->hdr, HO_FREE_BY_ADDRESS), 1, 0));
    s->dirty = 1;
}

// ---- Header resizing ----

// Where a used block found in the component tree is referred to from: the header's root field
// (parent 0) or slot k of the index node at parent; node: the block is itself an index node.
struct TreeSlot {
    uint64_t parent;
    int slot, node;
};

// Depth-first search of the component tree below the index node at a (its entries at level
// `level`, counted from 1 below the root) for the entry that holds target.
static int cfconvert_tree_find(uint64_t a, int level, int depth, uint64_t target, TreeSlot *out, int guard) {
    if (guard > 8) cf_error(EN_FILE_DAMAGED, CFD_COMPONENT_TREE, 0, CFCONVERT_SOURCE, 20);
    uint64_t entries[16];
    memcpy(entries, cf_block_get(a, CF_CACHE_INDEX, 0), sizeof entries);
    for (int k = 0; k < 16; k++) {
        if (!entries[k]) continue;
        if (entries[k] == target) {
            *out = {a, k, level < depth};
            return 1;
        }
        if (level < depth && cfconvert_tree_find(entries[k], level + 1, depth, target, out, guard + 1)) return 1;
    }
    return 0;
}

// The lowest address above a that a tree entry at or below the index node at n refers to.
static uint64_t tree_lowest_above(uint64_t n, int level, int depth, uint64_t a, uint64_t lowest, int guard) {
    if (guard > 8) cf_error(EN_FILE_DAMAGED, CFD_COMPONENT_TREE, 0, CFCONVERT_SOURCE, 24);
    uint64_t entries[16];
    memcpy(entries, cf_block_get(n, CF_CACHE_INDEX, 0), sizeof entries);
    for (uint64_t e : entries) {
        if (!e) continue;
        if (e > a && e < lowest) lowest = e;
        if (level < depth) lowest = tree_lowest_above(e, level + 1, depth, a, lowest, guard + 1);
    }
    return lowest;
}

// The space from a used block at a that nothing refers to (a move cut short on a file without
// journaling leaves one) up to the next block something names: a free block, a tree entry, the
// access matrix or a working header. Its length, 0 when there is none.
static uint64_t lost_space(uint64_t a, uint64_t next_free) {
    TieSlot *s = cf_current;
    uint64_t lowest = next_free;
    for (int at : {HO_ACM_BLOCK, HO_INDEX_ROOT, HO_TXN_HEADER}) {
        uint64_t x = hdr_u64(&s->hdr, at);
        if (x > a && x < lowest) lowest = x;
    }
    uint64_t root = hdr_u64(&s->hdr, HO_INDEX_ROOT);
    int depth = s->hdr.bytes[HO_DEPTH];
    if (root && depth) lowest = tree_lowest_above(root, 1, depth, a, lowest, 0);
    return lowest - a >= (uint64_t)s->layout.min_block ? lowest - a : 0;
}

// Copies z bytes of the block at from to to (newly allocated): on a journaled file the head
// waits as the pending block, since it overlays the free record the committed state needs.
static void block_copy(uint64_t from, uint64_t to, uint64_t z) {
    TieSlot *s = cf_current;
    uint64_t f = (uint64_t)s->layout.min_block;
    uint8_t piece[4096];
    if (!s->journal) cf_flush_tie(0);
    for (uint64_t p = s->journal ? f : 0; p < z;) {
        size_t k = (size_t)(z - p < sizeof piece ? z - p : sizeof piece);
        cf_read_at(from + p, piece, k, 0);
        cf_write_checked(to + p, piece, k, CFD_WRITE_DATA);
        p += k;
    }
    if (s->journal) {
        uint8_t head[48];
        cf_read_at(from, head, (size_t)f, 0);
        cf_pending_set(to, head);
    }
}

// Moves the used block at a (below the free block at next_free) elsewhere; answers its size.
static uint64_t block_move(uint64_t a, uint64_t next_free) {
    TieSlot *s = cf_current;
    uint64_t f = (uint64_t)s->layout.min_block, extra = cf_wide(s) ? 184 : 92;
    uint64_t root = hdr_u64(&s->hdr, HO_INDEX_ROOT);
    int depth = s->hdr.bytes[HO_DEPTH];
    int acm = hdr_u64(&s->hdr, HO_ACM_BLOCK) == a;
    TreeSlot at = {0, 0, depth > 0};
    if (!acm && root != a && (!root || !depth || !cfconvert_tree_find(root, 1, depth, a, &at, 0))) {
        // Nothing names the block: space lost by an interrupted move becomes free again.
        uint64_t lost = lost_space(a, next_free);
        if (!lost) cf_error(EN_FILE_DAMAGED, CFD_FREE_SPACE, 0, CFCONVERT_SOURCE, 21);
        cf_free(a, lost);
        if (s->journal) jnl_commit();
        else cf_flush_tie(0);
        return lost;
    }
    uint64_t z, b;
    if (!acm && at.node) {
        z = (uint64_t)s->layout.node_size;
        b = cf_alloc(z + extra);
        cf_free(b + z, extra);
        // Without a journal the new block leaves the free space on disk before it is written.
        if (!s->journal) cf_flush_tie(0);
        // The cached node takes its new address: the next write-back puts it there.
        cf_block_get(a, CF_CACHE_INDEX, CF_BLOCK_DIRTY);
        cf_block_entry->address = b;
    } else {
        CfComponentHeader h;
        cf_component_read(a, nullptr, &h, 0);
        z = (uint64_t)s->layout.comp_header + h.length;
        if (z < f) z = f;
        b = cf_alloc(z + extra);
        cf_free(b + z, extra);
        block_copy(a, b, z);
    }
    if (acm) {
        hdr_set_u64(&s->hdr, HO_ACM_BLOCK, b);
    } else if (at.parent) {
        static_cast<uint64_t *>(cf_block_get(at.parent, CF_CACHE_INDEX, CF_BLOCK_DIRTY))[at.slot] = b;
    } else {
        hdr_set_u64(&s->hdr, HO_INDEX_ROOT, b);
    }
    s->dirty = 1;
    // Without a journal the file names the new block before the old one becomes free space: a
    // crash in between loses the old block (the next resize takes it back), never the data.
    if (!s->journal) cf_flush_tie(0);
    cf_free(a, z);
    if (s->journal) jnl_commit();
    else cf_flush_tie(0);
    cf_hook(CF_HOOK_RESIZE_MOVE);
    return z;
}

// The lowest free block.
static uint64_t first_free() {
    uint64_t x = hdr_u64(&cf_current->hdr, HO_FREE_BY_ADDRESS), guard = 0;
    for (;;) {
        if (guard++ > 130) cf_error(EN_FILE_DAMAGED, CFD_FREE_TREE, 0, CFCONVERT_SOURCE, 22);
        uint64_t left = static_cast<CfFreeNode *>(cf_block_get(x, CF_CACHE_FREE, 0))->link[0].left;
        if (!left) return x;
        x = left;
    }
}

// Makes the space from a free for at least n bytes, moving the used blocks in the way.
static void space_clear(uint64_t a, uint64_t n) {
    for (;;) {
        uint64_t x = first_free();
        if (x != a) {
            block_move(a, x);
            continue;
        }
        uint64_t size = static_cast<CfFreeNode *>(cf_block_get(x, CF_CACHE_FREE, 0))->size;
        if (size >= n) return;
        uint64_t above = cf_tree_search(hdr_u64(&cf_current->hdr, HO_FREE_BY_ADDRESS), a + size, 0).above;
        block_move(a + size, above ? above : ~(uint64_t)0);
    }
}

// Writes the header of a resize in one piece, the lock bytes as the file has them: the header's
// length and its extended flag lie in different parts of it, and a header written in two parts
// could be left with the flag of one form and the length of the other. Resizing needs the file
// to itself, so nobody else writes those bytes meanwhile.
static void header_write_whole() {
    TieSlot *s = cf_current;
    if (s->share != 0 || s->header_at != 0 || s->creating) {
        cf_header_write();
        return;
    }
    uint8_t out[CF_IMAGE];
    cf_header_disk(s, out);
    uint64_t len = hdr_u64(&s->hdr, HO_HEADER_LEN);
    int lock = s->layout.lock_offset;
    cf_read_at((uint64_t)lock, out + lock, 4, 1);
    cf_write_checked(0, out, (size_t)len, CFD_WRITE_DATA);
    s->dirty = 0;
}

// The header's form in the image: its length and extended flag, the tie's header size; the
// extended fields start as zero.
static void header_form(int want, uint64_t target) {
    TieSlot *s = cf_current;
    memset(s->hdr.bytes + 72, 0, CF_IMAGE - 72);
    hdr_set_u64(&s->hdr, HO_HEADER_LEN, target);
    if (want) s->hdr.bytes[HO_EXT_FLAGS] |= 1;
    else s->hdr.bytes[HO_EXT_FLAGS] &= (uint8_t)~1;
    s->layout.extended = (uint8_t)want;
    s->expected = s->layout.expected = (int32_t)target;
    if (want) hdr_set_u64(&s->hdr, HO_TAIL_BLOCK, cf_tree_last(hdr_u64(&s->hdr, HO_FREE_BY_ADDRESS), 1, 0));
    s->dirty = 1;
}

// The resize of hdr_set_extended; replace: an unjournaled file may be replaced by a copy.
static void header_resize(int want, int allow_shared, int replace, const CfKindProps *kind) {
    TieSlot *s = cf_current;
    int w = cf_wide(s);
    uint64_t old = hdr_u64(&s->hdr, HO_HEADER_LEN);
    uint64_t target = want ? (w ? 256 : 144) : (w ? 72 : 52);
    uint64_t f = (uint64_t)s->layout.min_block;
    if (target == old) return;
    if (s->share != 0 && !allow_shared) cf_error(EN_FILE_ACCESS, CFD_ADJUST_HEADER, 0, CFCONVERT_SOURCE, 23);
    // Without a journal nothing here could be moved safely in place: the file is rewritten
    // into a copy with the header at its new length, which replaces it at the end of the
    // operation (cf_replace_publish). A journaled header shrinks there too: its last write
    // (the basic header with the free record over the extended fields) has no journal record
    // that could carry it, and the file it leaves is unjournaled.
    if (replace && cf_replace_begin(target, target < old)) {
        header_form(want, target);
        if (kind) hdr_set_kind(kind->j, kind->c, kind->b);
        return;
    }
    // In place: on a journaled file each move is committed, and the kind stays journaled
    // until the header's final write, which carries the new kind with the new length.
    if (target < old) {
        space_clear(old, f);
        hdr_set_u64(&s->hdr, HO_HEADER_LEN, target);
        cf_free_block_move(old, target);
    } else {
        space_clear(old, target - old + f);
        cf_free_block_move(old, target);
    }
    header_form(want, target);
    if (kind) hdr_set_kind(kind->j, kind->c, kind->b);
    // A journaled file (an old one whose extended header is short, grown at its tie) grows it
    // in one commit, so that a crash leaves the header either as it was or grown.
    if (s->journal && target > old) jnl_commit_grown(old);
    cf_mark_updating(1);
    // Otherwise the header changes form in its one write: a grown header after the free
    // record it moved past its end; a shrunk one before the free record that takes its place,
    // which overwrites the extended fields.
    if (target < old) header_write_whole();
    cf_store_write_back(s, 0);
    if (s->dirty) header_write_whole();
    if (s->remote) fsync(s->fd);
}

void hdr_set_extended(int want, int allow_shared) { header_resize(want, allow_shared, 0, nullptr); }

void hdr_set_form(int want, const CfKindProps *kind) { header_resize(want, 0, 1, kind); }
