// Checksummed blocks and file kinds: the block check and the kind byte.
//
// The block check reads through one 1,024-byte buffer and never holds a whole block; the head
// of a block may come from the caller (a pending head in a journal record), so every byte of
// the block is fetched through one routine that takes the first bytes from there.
#include "files/cfconvert.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "files/cfcomp.h"
#include "files/cfjournal.h"
#include "decimal/localtrap.h"
#include "memory/util.h"

static constexpr char SOURCE[] = "cfconvert";

static int wide(const TieSlot *s) { return s->layout.width == 64; }

static uint32_t get32(const uint8_t *at, int swapped) {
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
    int w = wide(s);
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
        n = ((uint64_t)get32(head + 8, other) << 32 | get32(head, other)) + 24;
        seconds = get32(head + 16, other);
    } else {
        n = (uint64_t)get32(head, s->swapped) + 12;
        seconds = get32(head + 4, s->swapped);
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
    if (number && get32(t + number_at, s->swapped) != number) return 0;
    if (get32(t + number_at + 4, 0) != __builtin_bswap32(cks_value(&state))) return 0;
    return memcmp(t + (w ? 16 : 8), head, (size_t)f) == 0;
}

// ---- Conversion ----

static void hook(int point) {
    if (cf_test_hook) cf_test_hook(point);
}

void cks_convert_component(int64_t p, int commit) {
    TieSlot *s = cf_current;
    int w = wide(s);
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
        roots_unlink(&packed);
        roots_unlink(&value);
        cf_error(en, CFD_ADDING_CHECKSUMS, 0, SOURCE, 2);
    }
    s->compressed = 0;
    int compressed = cf_compress_for_file(&value.value, &packed);
    Word *slot = compressed ? &packed.value : &value.value;
    if (!w) {
        CfWriteInfo info;
        info.compressed = compressed;
        if (cf_component_size(slot, &info, source, 2) + (uint64_t)s->layout.comp_header >= ((uint64_t)1 << 32))
            cf_error(EN_LIMIT, CFD_SMALL_SPAN_CONVERT, 0, SOURCE, 3);
    }
    uint64_t moved = cf_component_write_new(slot, source, p < 0 ? 0xFFFFFFFEu : (uint64_t)p, 2);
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
    hook(CF_HOOK_CONVERTED);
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
            if (depth == 130) cf_error(EN_FILE_DAMAGED, CFD_FREE_TREE, 0, SOURCE, 4);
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
    hook(CF_HOOK_CONVERTED);
    if (hdr_u64(&s->hdr, HO_ACM_BLOCK)) cks_convert_component(-1, commit);
    for (uint32_t n = first; n < next; n++) {
        if (intr_weak || intr_pending) err_raise(EN_INTERRUPT, 0, 0, SOURCE, 5);
        cks_convert_component(cf_position(n), commit);
    }
    return old;
}

// ---- Kinds ----

void hdr_set_kind(int j, int c, int b) {
    TieSlot *s = cf_current;
    if (!c && j > 1) j = 1;
    int kind = cf_kind_encode(b, wide(s), c, j);
    if (kind < 0) cf_error(EN_DOMAIN, CFD_PROPERTY_VALUE, 0, SOURCE, 1);
    s->hdr.bytes[HO_KIND] = (uint8_t)kind;
    // The per-kind values follow the kind; the header keeps its form until it is resized.
    int extended = s->layout.extended;
    cf_layout_for_kind(kind, s->hdr.bytes[HO_EXT_FLAGS] & 1, &s->layout);
    s->layout.extended = (uint8_t)extended;
    s->expected = extended ? (wide(s) ? 256 : 144) : s->layout.base_header;
    s->journal = (uint8_t)j;
    s->transactions = (uint8_t)b;
    if (extended) hdr_set_u64(&s->hdr, HO_TAIL_BLOCK, cf_tree_last(hdr_u64(&s->hdr, HO_FREE_BY_ADDRESS), 1, 0));
    s->dirty = 1;
}
