// The block store of a component file: node caches, the allocator over the free trees, the
// component index.
//
// Plan:
// - Caches: one list per cache, most recently used first, and an idle list. A miss takes an
//   idle entry or evicts the least recently used one, never a dirty node of a journaled tie
//   (its change waits for that tie's commit); a dirty victim is written first.
// - Free trees: AVL trees stored in the free blocks, one by address, one by size; blocks of a
//   size already in the size tree hang in a chain behind the tree block. The AVL routines are
//   recursive over addresses (at most the width byte deep: deeper is a damaged tree), and fetch
//   a node again after every call that may evict.
// - Allocation is best fit: an exact size is taken whole, else the smallest larger block that
//   leaves room for a free record behind the part handed out is split; its rest keeps the split
//   block's place in the address tree. Freeing merges with both neighbours.
// - Every address taken from the file is checked before it is followed: below the header it is
//   a damaged tree, and a node that cannot be read is a damaged file.
#include "files/component/cfstore.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "files/component/cftie.h"
#include "files/filenames.h"

static constexpr char CFSTORE_SOURCE[] = "cfstore";

uint64_t cf_free_record_writes, cf_index_node_writes;
CfCacheEntry *cf_block_entry;
CfPendingBlock cf_pending;

// A free record written at once by a split of the tail.
struct TailRecord {
    TieSlot *owner;  // null: none
    uint64_t address;
    uint64_t words[6];
};
// The last one written, and the one the index's reservation left past the nodes it reserved:
// the split for the last of those nodes leaves the same record at the same place, so it is on
// disk already. Nothing else writes into the reserved space before the index's insertion ends,
// which forgets it, as do write-back and discarding.
static TailRecord tail_written, tail_reserved;

// ---- Layout helpers ----

static uint64_t header_len() { return hdr_u64(&cf_tie()->hdr, HO_HEADER_LEN); }
static int width_levels() { return cf_tie()->layout.width; }

[[noreturn]] static void damaged(int32_t detail, int line) {
    cf_error(EN_FILE_DAMAGED, detail, 0, CFSTORE_SOURCE, line);
}

// ---- Writes ----

void cf_write_failure(int e, int32_t detail) {
    uint32_t en = e == EBADF || e == EACCES ? (uint32_t)EN_FILE_ACCESS
                  : e == EFBIG               ? (uint32_t)EN_FILE_FULL
                                             : (uint32_t)EN_FILE_SYSTEM_NO_SPACE;
    cf_error(en, detail, e > 0 ? file_os_word(e) : 0, CFSTORE_SOURCE, 1);
}

int cf_write_quiet(uint64_t offset, const void *buffer, uint64_t n) {
    int e = cf_write_raw(offset, buffer, (size_t)n);
    return e < 0 ? ENOSPC : e;
}

void cf_write_checked(uint64_t offset, const void *buffer, uint64_t n, int32_t detail) {
    if (int e = cf_write_quiet(offset, buffer, n)) cf_write_failure(e, detail);
}

// ---- Node formats on disk ----

static uint64_t cfstore_swap_word(uint64_t v, int wide_word) {
    return wide_word ? __builtin_bswap64(v) : __builtin_bswap32((uint32_t)v);
}

// Reads one word of the file's width and order from raw.
static uint64_t disk_word(const uint8_t *raw, int i) {
    TieSlot *s = cf_tie();
    if (cf_tie_wide()) {
        uint64_t v;
        memcpy(&v, raw + 8 * i, 8);
        return s->swapped ? __builtin_bswap64(v) : v;
    }
    uint32_t v;
    memcpy(&v, raw + 4 * i, 4);
    if (s->swapped) v = __builtin_bswap32(v);
    return v;
}
static void put_disk_word(uint8_t *raw, int i, uint64_t v) {
    TieSlot *s = cf_tie();
    if (cf_tie_wide()) {
        if (s->swapped) v = cfstore_swap_word(v, 1);
        memcpy(raw + 8 * i, &v, 8);
    } else {
        uint32_t w = (uint32_t)v;
        if (s->swapped) w = __builtin_bswap32(w);
        memcpy(raw + 4 * i, &w, 4);
    }
}

static void index_read(CfCacheEntry *e) {
    uint8_t raw[128];
    if (e->address < header_len()) damaged(CFD_COMPONENT_TREE, 2);
    cf_read_at(e->address, raw, cf_node_size(), 0);
    for (int i = 0; i < 16; i++) e->index[i] = disk_word(raw, i);
}

static void cache_index_write(CfCacheEntry *e) {
    uint8_t raw[128];
    for (int i = 0; i < 16; i++) put_disk_word(raw, i, e->index[i]);
    cf_write_checked(e->address, raw, cf_node_size(), CFD_WRITE_DATA);
    cf_index_node_writes++;
}

// The six record words of a free node (a chained block's all-ones chain narrowed in a 32-bit
// file on the way out, widened on the way in).
static void free_record_words(const CfFreeNode *n, uint64_t w[6]) {
    w[0] = n->size;
    w[1] = n->link[0].left;
    w[2] = n->link[0].right | (n->link[0].balance & 3);
    w[3] = n->link[1].left;
    w[4] = n->link[1].right | (n->link[1].balance & 3);
    w[5] = n->chain;
}

static void free_read(CfCacheEntry *e) {
    uint8_t raw[48];
    if (e->address < header_len()) damaged(CFD_FREE_TREE, 3);
    cf_read_at(e->address, raw, cf_min_block(), 0);
    uint64_t w[6];
    for (int i = 0; i < 6; i++) w[i] = disk_word(raw, i);
    if (!cf_tie_wide() && w[5] == 0xFFFFFFFFu) w[5] = CF_CHAINED;
    CfFreeNode &n = e->node;
    n.self = e->address;
    n.size = w[0];
    n.link[0] = {w[1], w[2] & ~(uint64_t)3, w[2] & 3};
    n.link[1] = {w[3], w[4] & ~(uint64_t)3, w[4] & 3};
    n.chain = w[5];
    memcpy(e->disk, w, sizeof w);
    e->disk_valid = 1;
}

static void free_write(CfCacheEntry *e) {
    uint64_t w[6];
    free_record_words(&e->node, w);
    if (e->disk_valid && memcmp(w, e->disk, sizeof w) == 0) return;
    uint8_t raw[48];
    for (int i = 0; i < 6; i++) put_disk_word(raw, i, w[i]);
    cf_write_checked(e->address, raw, cf_min_block(), CFD_WRITE_DATA);
    memcpy(e->disk, w, sizeof w);
    e->disk_valid = 1;
    cf_free_record_writes++;
}

// ---- Caches ----

struct NodeCache {
    CfCacheEntry *used, *idle;
    void (*read)(CfCacheEntry *);
    void (*write)(CfCacheEntry *);
};

static CfCacheEntry IndexEntries[CF_INDEX_ENTRIES], FreeEntries[CF_FREE_ENTRIES];
static NodeCache Caches[2] = {{nullptr, nullptr, index_read, cache_index_write},
                              {nullptr, nullptr, free_read, free_write}};
static int caches_ready;

void cf_cache_init() {
    CfCacheEntry *sets[2] = {IndexEntries, FreeEntries};
    int counts[2] = {CF_INDEX_ENTRIES, CF_FREE_ENTRIES};
    for (int c = 0; c < 2; c++) {
        Caches[c].used = nullptr;
        Caches[c].idle = nullptr;
        for (int i = counts[c] - 1; i >= 0; i--) {
            CfCacheEntry *e = &sets[c][i];
            memset(e, 0, sizeof *e);
            e->next = Caches[c].idle;
            Caches[c].idle = e;
        }
    }
    caches_ready = 1;
}

void cf_cache_drop() {
    for (NodeCache &c : Caches) c.used = c.idle = nullptr;
    caches_ready = 0;
}

static void caches_check() {
    if (!caches_ready) cf_cache_init();
}

// Writes e by its own tie's routine, that tie current meanwhile.
static void entry_write(NodeCache *c, CfCacheEntry *e) {
    TieSlot *saved = cf_current;
    cf_current = e->owner;
    c->write(e);
    cf_current = saved;
    e->dirty = 0;
}

void *cf_block_get(uint64_t address, int cache, int flags) {
    caches_check();
    NodeCache *c = &Caches[cache];
    TieSlot *s = cf_tie();
    CfCacheEntry **link = &c->used, *e = nullptr;
    if (address) {
        for (; *link; link = &(*link)->next)
            if ((*link)->address == address && (*link)->owner == s) break;
        e = *link;
    }
    if (e) {
        *link = e->next;
        if (flags & CF_BLOCK_DIRTY) e->dirty = 1;
    } else {
        if (address == 0 && cache == CF_CACHE_INDEX) address = cf_alloc(cf_node_size());
        if (c->idle) {
            e = c->idle;
            c->idle = e->next;
        } else {
            // The least recently used entry that may be written now.
            CfCacheEntry **victim = nullptr;
            for (link = &c->used; *link; link = &(*link)->next)
                if (!((*link)->dirty && (*link)->owner->journal)) victim = link;
            if (!victim) sys_error(51);
            e = *victim;
            *victim = e->next;
            if (e->dirty) {
                // Back at the front while it is written: an error leaves the cache whole.
                e->next = c->used;
                c->used = e;
                entry_write(c, e);
                c->used = e->next;
            }
        }
        e->address = address;
        e->owner = s;
        e->dirty = 0;
        e->disk_valid = 0;
        memset(e->index, 0, sizeof e->index);
        if (!(flags & CF_BLOCK_FILL) && address) {
            // A failed read leaves the entry idle.
            e->next = c->idle;
            c->idle = e;
            c->read(e);
            c->idle = e->next;
        } else if (cache == CF_CACHE_FREE) {
            e->node.self = address;
        }
        e->dirty = (flags & CF_BLOCK_DIRTY) ? 1 : 0;
    }
    e->next = c->used;
    c->used = e;
    cf_block_entry = e;
    return cache == CF_CACHE_INDEX ? (void *)e->index : (void *)&e->node;
}

// Moves the current tie's entry for address to the idle list unwritten; 0 when there is none.
static int drop_entry(uint64_t address, int cache) {
    NodeCache *c = &Caches[cache];
    for (CfCacheEntry **link = &c->used; *link; link = &(*link)->next) {
        CfCacheEntry *e = *link;
        if (e->address == address && e->owner == cf_tie()) {
            *link = e->next;
            e->next = c->idle;
            c->idle = e;
            e->dirty = 0;
            return 1;
        }
    }
    return 0;
}

void cf_block_drop(uint64_t address, int cache) {
    if (!drop_entry(address, cache)) sys_error(50);
}

void cf_pending_set(uint64_t address, const uint8_t *head) {
    if (cf_pending.owner) sys_error(59);
    cf_pending.owner = cf_tie();
    cf_pending.address = address;
    memcpy(cf_pending.head, head, cf_min_block());
}

// Writes the tie's pending block head, if any, and forgets it.
static void pending_write(TieSlot *s) {
    if (cf_pending.owner != s) return;
    TieSlot *saved = cf_current;
    cf_current = s;
    cf_write_checked(cf_pending.address, cf_pending.head, cf_min_block(), CFD_WRITE_DATA);
    cf_current = saved;
    cf_pending.owner = nullptr;
}

int cf_store_dirty(TieSlot *s, int cache, CfCacheEntry **out, int max) {
    int n = 0;
    if (!caches_ready) return 0;
    for (CfCacheEntry *e = Caches[cache].used; e; e = e->next)
        if (e->owner == s && e->dirty) {
            if (n == max) sys_error(54);
            out[n++] = e;
        }
    return n;
}

int cf_free_node_peek(uint64_t a, CfFreeNode *out) {
    if (a < header_len() || a > (uint64_t)INT64_MAX - 48) return 0;
    if (caches_ready)
        for (CfCacheEntry *e = Caches[CF_CACHE_FREE].used; e; e = e->next)
            if (e->owner == cf_tie() && e->address == a) {
                *out = e->node;
                return 1;
            }
    uint8_t raw[48];
    if (pread(cf_tie()->fd, raw, cf_min_block(), (off_t)a) != (ssize_t)cf_min_block()) return 0;
    uint64_t w[6];
    for (int i = 0; i < 6; i++) w[i] = disk_word(raw, i);
    *out = {};
    out->self = a;
    out->size = w[0];
    out->link[0] = {w[1], w[2] & ~(uint64_t)3, w[2] & 3};
    out->link[1] = {w[3], w[4] & ~(uint64_t)3, w[4] & 3};
    out->chain = !cf_tie_wide() && w[5] == 0xFFFFFFFFu ? CF_CHAINED : w[5];
    return 1;
}

void cf_store_write_back(TieSlot *s, int drop) {
    tail_reserved.owner = nullptr;
    if (!caches_ready) {
        pending_write(s);
        return;
    }
    for (int k = 0; k < 2; k++) {
        NodeCache *c = &Caches[k];
        for (CfCacheEntry **link = &c->used; *link;) {
            CfCacheEntry *e = *link;
            if (e->owner != s) {
                link = &e->next;
                continue;
            }
            if (e->dirty) entry_write(c, e);
            if (drop) {
                *link = e->next;
                e->next = c->idle;
                c->idle = e;
            } else {
                link = &e->next;
            }
        }
    }
    pending_write(s);
}

void cache_drop_tie(int cache) {
    NodeCache *c = &Caches[cache];
    for (CfCacheEntry *e = c->used, *next; e; e = next) {
        next = e->next;
        if (e->owner != cf_tie()) continue;
        // The first entry of the address is this one: those before it are gone already.
        if (!drop_entry(e->address, cache)) sys_error(50);
        if (cache == CF_CACHE_FREE) memset(&e->node, 0, sizeof e->node);
    }
}

void cf_store_discard(TieSlot *s) {
    tail_reserved.owner = nullptr;
    if (cf_pending.owner == s) cf_pending.owner = nullptr;
    if (!caches_ready) return;
    TieSlot *saved = cf_current;
    cf_current = s;
    cache_drop_tie(CF_CACHE_INDEX);
    cache_drop_tie(CF_CACHE_FREE);
    cf_current = saved;
}

// ---- Free nodes ----

static CfFreeNode *node(uint64_t a) {
    if (a < header_len()) damaged(CFD_FREE_TREE, 4);
    return static_cast<CfFreeNode *>(cf_block_get(a, CF_CACHE_FREE, 0));
}
static CfFreeNode *node_dirty(uint64_t a) {
    if (a < header_len()) damaged(CFD_FREE_TREE, 5);
    return static_cast<CfFreeNode *>(cf_block_get(a, CF_CACHE_FREE, CF_BLOCK_DIRTY));
}
// A node the caller fills: nothing is read, and it is always written.
static CfFreeNode *cfstore_node_new(uint64_t a) {
    CfFreeNode *n = static_cast<CfFreeNode *>(cf_block_get(a, CF_CACHE_FREE, CF_BLOCK_DIRTY | CF_BLOCK_FILL));
    memset(n, 0, sizeof *n);
    n->self = a;
    cf_block_entry->disk_valid = 0;
    return n;
}

static uint64_t key_of(int t, uint64_t a) { return t == 0 ? a : node(a)->size; }
static CfTreeLinks links_of(int t, uint64_t a) { return node(a)->link[t]; }

// Balance as -1 (left higher), 0, +1 and back.
static int bf_of(uint64_t balance) { return balance == 0 ? -1 : balance == 1 ? 1 : 0; }
static uint64_t balance_of(int bf) { return bf < 0 ? 0 : bf > 0 ? 1 : 2; }

static void put_links(int t, uint64_t a, uint64_t left, uint64_t right, int bf) {
    CfFreeNode *n = node(a);
    CfTreeLinks l = {left, right, balance_of(bf)};
    if (memcmp(&n->link[t], &l, sizeof l) == 0) return;
    n = node_dirty(a);
    n->link[t] = l;
}

static uint64_t root_of(int slot) { return hdr_u64(&cf_tie()->hdr, slot); }
static void cfstore_set_root(int slot, uint64_t v) {
    if (root_of(slot) == v) return;
    hdr_set_u64(&cf_tie()->hdr, slot, v);
    cf_tie()->dirty = 1;
}
static int tree_root_slot(int t) { return t == 0 ? HO_FREE_BY_ADDRESS : HO_FREE_BY_SIZE; }

// The parent's link to old (or the root) now names replacement.
static void relink(int t, uint64_t parent, uint64_t old, uint64_t replacement) {
    if (!parent) {
        cfstore_set_root(tree_root_slot(t), replacement);
        return;
    }
    CfTreeLinks l = links_of(t, parent);
    if (l.left == old) l.left = replacement;
    else if (l.right == old) l.right = replacement;
    else damaged(CFD_FREE_TREE, 6);
    put_links(t, parent, l.left, l.right, bf_of(l.balance));
}

CfTreeSearch cf_tree_search(uint64_t root, uint64_t key, int tree) {
    CfTreeSearch r = {};
    uint64_t parent = 0, a = root;
    uint64_t best_above = ~(uint64_t)0, best_below = 0;
    int have_below = 0;
    for (int level = 0; a; level++) {
        if (level > width_levels()) damaged(CFD_FREE_TREE, 7);
        uint64_t k = key_of(tree, a);
        CfTreeLinks l = links_of(tree, a);
        if (key == k) {
            r.found = a;
            r.parent = parent;
            return r;
        }
        if (key < k) {
            if (!r.above || k < best_above) {
                best_above = k;
                r.above = a;
                r.above_parent = parent;
            }
            parent = a;
            a = l.left;
        } else {
            if (!have_below || k > best_below) {
                best_below = k;
                have_below = 1;
                r.below = a;
                r.below_parent = parent;
            }
            parent = a;
            a = l.right;
        }
    }
    r.parent = parent;
    return r;
}

uint64_t cf_tree_last(uint64_t a, int side, int tree) {
    for (int level = 0;; level++) {
        if (level > width_levels()) damaged(CFD_FREE_TREE, 8);
        CfTreeLinks l = links_of(tree, a);
        uint64_t next = side ? l.right : l.left;
        if (!next) return a;
        a = next;
    }
}

// Node n whose right subtree is two higher than its left (l, r its children): rotated back
// into balance; answers the new subtree root and whether its height dropped by one.
static uint64_t fix_right(int t, uint64_t n, uint64_t l, uint64_t r, bool *shorter) {
    CfTreeLinks rk = links_of(t, r);
    int rbf = bf_of(rk.balance);
    if (rbf >= 0) {
        put_links(t, n, l, rk.left, rbf == 0 ? 1 : 0);
        put_links(t, r, n, rk.right, rbf == 0 ? -1 : 0);
        *shorter = rbf != 0;
        return r;
    }
    uint64_t q = rk.left;
    CfTreeLinks qk = links_of(t, q);
    int qbf = bf_of(qk.balance);
    put_links(t, n, l, qk.left, qbf > 0 ? -1 : 0);
    put_links(t, r, qk.right, rk.right, qbf < 0 ? 1 : 0);
    put_links(t, q, n, r, 0);
    *shorter = true;
    return q;
}

// The mirror image: the left subtree two higher.
static uint64_t fix_left(int t, uint64_t n, uint64_t l, uint64_t r, bool *shorter) {
    CfTreeLinks lk = links_of(t, l);
    int lbf = bf_of(lk.balance);
    if (lbf <= 0) {
        put_links(t, n, lk.right, r, lbf == 0 ? -1 : 0);
        put_links(t, l, lk.left, n, lbf == 0 ? 1 : 0);
        *shorter = lbf != 0;
        return l;
    }
    uint64_t q = lk.right;
    CfTreeLinks qk = links_of(t, q);
    int qbf = bf_of(qk.balance);
    put_links(t, l, lk.left, qk.left, qbf > 0 ? -1 : 0);
    put_links(t, n, qk.right, r, qbf < 0 ? 1 : 0);
    put_links(t, q, l, n, 0);
    *shorter = true;
    return q;
}

static uint64_t avl_insert(int t, uint64_t n, uint64_t x, uint64_t key, int level, bool *grew) {
    if (!n) {
        put_links(t, x, 0, 0, 0);
        *grew = true;
        return x;
    }
    if (level > width_levels()) damaged(CFD_COMPONENT_TREE, 9);
    if (n == x) damaged(CFD_FREE_SPACE, 10);  // already in the tree
    CfTreeLinks k = links_of(t, n);
    int bf = bf_of(k.balance);
    if (key >= key_of(t, n)) {
        uint64_t r = avl_insert(t, k.right, x, key, level + 1, grew);
        if (!*grew) {
            put_links(t, n, k.left, r, bf);
            return n;
        }
        if (++bf < 2) {
            put_links(t, n, k.left, r, bf);
            *grew = bf > 0;
            return n;
        }
        bool shorter;
        *grew = false;
        return fix_right(t, n, k.left, r, &shorter);
    }
    uint64_t l = avl_insert(t, k.left, x, key, level + 1, grew);
    if (!*grew) {
        put_links(t, n, l, k.right, bf);
        return n;
    }
    if (--bf > -2) {
        put_links(t, n, l, k.right, bf);
        *grew = bf < 0;
        return n;
    }
    bool shorter;
    *grew = false;
    return fix_left(t, n, l, k.right, &shorter);
}

// After the left subtree of n (new left l) lost one level.
static uint64_t left_shrank(int t, uint64_t n, uint64_t l, uint64_t r, int bf, bool *shorter) {
    if (++bf < 2) {
        put_links(t, n, l, r, bf);
        *shorter = bf == 0;
        return n;
    }
    return fix_right(t, n, l, r, shorter);
}
static uint64_t right_shrank(int t, uint64_t n, uint64_t l, uint64_t r, int bf, bool *shorter) {
    if (--bf > -2) {
        put_links(t, n, l, r, bf);
        *shorter = bf == 0;
        return n;
    }
    return fix_left(t, n, l, r, shorter);
}

// Removes the leftmost node of subtree n into *min.
static uint64_t avl_delete_min(int t, uint64_t n, int level, bool *shorter, uint64_t *min) {
    if (level > width_levels()) damaged(CFD_FREE_TREE, 11);
    CfTreeLinks k = links_of(t, n);
    if (!k.left) {
        *min = n;
        *shorter = true;
        return k.right;
    }
    uint64_t l = avl_delete_min(t, k.left, level + 1, shorter, min);
    if (!*shorter) {
        put_links(t, n, l, k.right, bf_of(k.balance));
        return n;
    }
    return left_shrank(t, n, l, k.right, bf_of(k.balance), shorter);
}

static uint64_t avl_delete(int t, uint64_t n, uint64_t key, int level, bool *shorter, uint64_t *found) {
    if (!n) {
        *shorter = false;
        return 0;
    }
    if (level > width_levels()) damaged(CFD_FREE_TREE, 12);
    CfTreeLinks k = links_of(t, n);
    int bf = bf_of(k.balance);
    uint64_t nk = key_of(t, n);
    if (key < nk) {
        uint64_t l = avl_delete(t, k.left, key, level + 1, shorter, found);
        if (!*shorter) {
            put_links(t, n, l, k.right, bf);
            return n;
        }
        return left_shrank(t, n, l, k.right, bf, shorter);
    }
    if (key > nk) {
        uint64_t r = avl_delete(t, k.right, key, level + 1, shorter, found);
        if (!*shorter) {
            put_links(t, n, k.left, r, bf);
            return n;
        }
        return right_shrank(t, n, k.left, r, bf, shorter);
    }
    *found = n;
    if (!k.left || !k.right) {
        *shorter = true;
        return k.left ? k.left : k.right;
    }
    // Two children: the leftmost node of the right subtree takes n's place.
    uint64_t m;
    uint64_t r = avl_delete_min(t, k.right, level + 1, shorter, &m);
    if (!*shorter) {
        put_links(t, m, k.left, r, bf);
        return m;
    }
    return right_shrank(t, m, k.left, r, bf, shorter);
}

void cf_tree_insert(int tree, uint64_t key, int slot, uint64_t x) {
    bool grew = false;
    cfstore_set_root(slot, avl_insert(tree, root_of(slot), x, key, 0, &grew));
}

void cf_tree_delete(int tree, uint64_t key, int slot) {
    bool shorter = false;
    uint64_t found = 0;
    uint64_t r = avl_delete(tree, root_of(slot), key, 0, &shorter, &found);
    if (!found) damaged(CFD_FREE_TREE, 13);
    cfstore_set_root(slot, r);
}

// ---- Size tree with chains ----

// Takes tree block b (found with parent) out of the size tree in place: its first chained
// block, if any, takes its place.
static void size_take(uint64_t b, uint64_t parent) {
    CfFreeNode *bn = node(b);
    uint64_t x = bn->chain, size = bn->size;
    if (x == CF_CHAINED) damaged(CFD_FREE_TREE, 14);
    if (!x) {
        cf_tree_delete(1, size, HO_FREE_BY_SIZE);
        return;
    }
    CfTreeLinks l = bn->link[1];
    CfFreeNode *xn = node_dirty(x);
    if (xn->chain != CF_CHAINED || xn->size != size) damaged(CFD_FREE_TREE, 15);
    uint64_t after = xn->link[1].right;
    xn->chain = after;
    xn->link[1] = l;
    relink(1, parent, b, x);
}

// Block x (not in the size tree) goes beside e, the tree block of the same size found with
// its parent: x takes e's place and e heads x's chain.
static void size_chain(uint64_t x, uint64_t e, uint64_t parent) {
    CfFreeNode *en = node(e);
    CfTreeLinks l = en->link[1];
    uint64_t head = en->chain;
    if (head == CF_CHAINED) damaged(CFD_FREE_TREE, 16);
    CfFreeNode *xn = node_dirty(x);
    xn->link[1] = l;
    xn->chain = e;
    en = node_dirty(e);
    en->chain = CF_CHAINED;
    en->link[1] = {x, head, 0};
    if (head) {
        CfFreeNode *hn = node_dirty(head);
        hn->link[1].left = e;
    }
    relink(1, parent, e, x);
}

// Puts free block x (its size set) into the size tree, or into the chain of its size.
static void size_add(uint64_t x) {
    uint64_t size = node(x)->size;
    CfTreeSearch s = cf_tree_search(root_of(HO_FREE_BY_SIZE), size, 1);
    if (s.found) {
        size_chain(x, s.found, s.parent);
        return;
    }
    CfFreeNode *xn = node_dirty(x);
    xn->chain = 0;
    xn->link[1] = {0, 0, 2};
    cf_tree_insert(1, size, HO_FREE_BY_SIZE, x);
}

// Removes free block x from the size tree or its chain.
static void size_remove(uint64_t x) {
    CfFreeNode *xn = node(x);
    if (xn->chain == CF_CHAINED) {
        uint64_t prev = xn->link[1].left, next = xn->link[1].right;
        CfFreeNode *pn = node_dirty(prev);
        if (pn->chain == x) pn->chain = next;
        else if (pn->chain == CF_CHAINED && pn->link[1].right == x) pn->link[1].right = next;
        else damaged(CFD_FREE_TREE, 17);
        if (next) node_dirty(next)->link[1].left = prev;
        return;
    }
    uint64_t size = xn->size, y = xn->chain;
    cf_tree_delete(1, size, HO_FREE_BY_SIZE);
    if (y) {
        CfFreeNode *yn = node_dirty(y);
        if (yn->chain != CF_CHAINED || yn->size != size) damaged(CFD_FREE_TREE, 18);
        yn->chain = yn->link[1].right;
        yn->link[1] = {0, 0, 2};
        cf_tree_insert(1, size, HO_FREE_BY_SIZE, y);
    }
}

// ---- Allocation ----

void cf_free_record_write(uint64_t a) {
    CfFreeNode *n = node(a);
    (void)n;
    CfCacheEntry *e = cf_block_entry;
    uint64_t w[6];
    free_record_words(&e->node, w);
    uint8_t raw[48];
    for (int i = 0; i < 6; i++) put_disk_word(raw, i, w[i]);
    cf_write_checked(a, raw, cf_min_block(), CFD_INSUFFICIENT);
    memcpy(e->disk, w, sizeof w);
    e->disk_valid = 1;
    cf_free_record_writes++;
    tail_written.owner = cf_tie();
    tail_written.address = a;
    memcpy(tail_written.words, w, sizeof w);
}

// The free record of a new tail at a, written unless the reservation left it there already (the
// node's copy of the disk then says so).
static void tail_record_write(uint64_t a) {
    TailRecord &t = tail_reserved;
    if (t.owner == cf_tie() && t.address == a) {
        CfFreeNode *n = node(a);
        CfCacheEntry *e = cf_block_entry;
        uint64_t w[6];
        free_record_words(n, w);
        if (memcmp(w, t.words, sizeof w) == 0) {
            memcpy(e->disk, w, sizeof w);
            e->disk_valid = 1;
            return;
        }
    }
    // A record written over the reserved one, or close enough to touch it, replaces it on disk.
    if (t.owner && a < t.address + cf_min_block() && t.address < a + cf_min_block()) t.owner = nullptr;
    cf_free_record_write(a);
}

uint64_t cf_alloc(uint64_t n) {
    uint64_t f = cf_min_block(), s = n > f ? n : f;
    if (s >= cf_space_end() - header_len()) cf_error(EN_FILE_FULL, CFD_INSUFFICIENT, 0, CFSTORE_SOURCE, 20);
    CfTreeSearch hit = cf_tree_search(root_of(HO_FREE_BY_SIZE), s, 1);
    if (hit.found) {
        uint64_t b = hit.found;
        size_take(b, hit.parent);
        cf_tree_delete(0, b, HO_FREE_BY_ADDRESS);
        drop_entry(b, CF_CACHE_FREE);
        return b;
    }
    uint64_t c = hit.above, c_parent = hit.above_parent;
    if (!c) cf_error(EN_FILE_FULL, CFD_INSUFFICIENT, 0, CFSTORE_SOURCE, 21);
    if (node(c)->size < s + f) {
        hit = cf_tree_search(root_of(HO_FREE_BY_SIZE), s + f, 1);
        c = hit.found ? hit.found : hit.above;
        c_parent = hit.found ? hit.parent : hit.above_parent;
        if (!c) cf_error(EN_FILE_FULL, CFD_INSUFFICIENT, 0, CFSTORE_SOURCE, 22);
    }
    uint64_t c_size = node(c)->size, r = c + s;
    if (c_size < s + f || c_size > cf_space_end() - c) damaged(CFD_FREE_TREE, 23);
    int tail = c + c_size == cf_space_end();
    size_take(c, c_parent);
    CfTreeSearch at = cf_tree_search(root_of(HO_FREE_BY_ADDRESS), c, 0);
    if (!at.found) damaged(CFD_FREE_TREE, 24);
    // The rest takes the block's place in the address tree: its cached node is re-addressed.
    CfFreeNode *cn = node_dirty(c);
    CfCacheEntry *e = cf_block_entry;
    e->address = r;
    e->disk_valid = 0;
    cn->self = r;
    cn->size = c_size - s;
    cn->chain = 0;
    cn->link[1] = {0, 0, 2};
    relink(0, at.parent, c, r);
    if (tail) {
        hdr_set_u64(&cf_tie()->hdr, HO_TAIL_BLOCK, r);
        cf_tie()->dirty = 1;
    }
    size_add(r);
    // The file grows now, so that a full disk shows before anything refers to the block.
    if (tail) tail_record_write(r);
    return c;
}

void cf_alloc_at(uint64_t x, uint64_t n) {
    CfFreeNode *xn = node(x);
    uint64_t size = xn->size, f = cf_min_block();
    if (n > size || (n < size && size - n < f) || size > cf_space_end() - x) damaged(CFD_FREE_SPACE, 25);
    int tail = x + size == cf_space_end();
    size_remove(x);
    cf_tree_delete(0, x, HO_FREE_BY_ADDRESS);
    drop_entry(x, CF_CACHE_FREE);
    if (n == size) return;
    cf_free(x + n, size - n);
    if (tail) {
        hdr_set_u64(&cf_tie()->hdr, HO_TAIL_BLOCK, x + n);
        cf_tie()->dirty = 1;
    }
}

void cf_free(uint64_t a, uint64_t n) {
    uint64_t f = cf_min_block(), m = n > f ? n : f;
    if (a < header_len() || m > cf_space_end() - a) damaged(CFD_FREE_SPACE, 30);
    CfTreeSearch s = cf_tree_search(root_of(HO_FREE_BY_ADDRESS), a, 0);
    if (s.found) damaged(CFD_FREE_SPACE, 31);
    uint64_t p = s.below, q = s.above;
    uint64_t p_size = p ? node(p)->size : 0;
    if (p && (p_size > a - p)) damaged(CFD_FREE_SPACE, 32);  // overlaps the block before
    if (q && q < a + m) damaged(CFD_FREE_SPACE, 33);         // overlaps the block after
    int tail = 0;
    if (q && q == a + m) {
        uint64_t q_size = node(q)->size;
        tail = q + q_size == cf_space_end();
        size_remove(q);
        cf_tree_delete(0, q, HO_FREE_BY_ADDRESS);
        drop_entry(q, CF_CACHE_FREE);
        m += q_size;
    }
    if (p && p + p_size == a) {
        size_remove(p);
        cf_tree_delete(0, p, HO_FREE_BY_ADDRESS);
        drop_entry(p, CF_CACHE_FREE);
        a = p;
        m += p_size;
    }
    CfFreeNode *x = cfstore_node_new(a);
    x->size = m;
    x->link[0] = {0, 0, 2};
    x->link[1] = {0, 0, 2};
    size_add(a);
    cf_tree_insert(0, a, HO_FREE_BY_ADDRESS, a);
    if (tail) {
        hdr_set_u64(&cf_tie()->hdr, HO_TAIL_BLOCK, a);
        cf_tie()->dirty = 1;
    }
}

void cf_free_block_move(uint64_t from, uint64_t to) {
    CfFreeNode *x = node(from);
    uint64_t size = x->size, end = from + size;
    if (size > cf_space_end() - from || to >= end || end - to < cf_min_block()) damaged(CFD_FREE_SPACE, 34);
    int tail = end == cf_space_end();
    size_remove(from);
    cf_tree_delete(0, from, HO_FREE_BY_ADDRESS);
    drop_entry(from, CF_CACHE_FREE);
    CfFreeNode *y = cfstore_node_new(to);
    y->size = end - to;
    y->link[0] = {0, 0, 2};
    y->link[1] = {0, 0, 2};
    size_add(to);
    cf_tree_insert(0, to, HO_FREE_BY_ADDRESS, to);
    if (tail) {
        hdr_set_u64(&cf_tie()->hdr, HO_TAIL_BLOCK, to);
        cf_tie()->dirty = 1;
    }
}

// ---- Component index ----

uint32_t cf_position(uint32_t n) {
    CompFileHeader *h = &cf_tie()->hdr;
    uint64_t p = (uint64_t)n - hdr_u32(h, HO_FIRST) + hdr_u32(h, HO_INDEX_BASE);
    return p >= 0xFFFFFFFDu ? 0xFFFFFFFDu : (uint32_t)p;
}

static uint64_t *cfstore_index_node(uint64_t a, int flags) {
    if (a < header_len()) damaged(CFD_COMPONENT_TREE, 40);
    return static_cast<uint64_t *>(cf_block_get(a, CF_CACHE_INDEX, flags));
}

uint64_t cf_index_get(uint64_t prefix, int level) {
    if (level == 0) return hdr_u64(&cf_tie()->hdr, HO_INDEX_ROOT);
    uint64_t a = cf_index_get(prefix >> 4, level - 1);
    return cfstore_index_node(a, 0)[prefix & 15];
}

void cf_index_set(uint64_t prefix, int level, uint64_t value) {
    if (level == 0) {
        hdr_set_u64(&cf_tie()->hdr, HO_INDEX_ROOT, value);
        cf_tie()->dirty = 1;
        return;
    }
    uint64_t a = cf_index_get(prefix >> 4, level - 1);
    cfstore_index_node(a, CF_BLOCK_DIRTY)[prefix & 15] = value;
}

uint64_t cf_index_leaf(uint64_t p) {
    int d = cf_depth();
    if (d < 8 && (p >> (4 * d)) != 0) damaged(CFD_COMPONENT_TREE, 41);
    return cf_index_get(p, d);
}

uint64_t cf_new_index_node(uint64_t x) {
    uint64_t *n = static_cast<uint64_t *>(cf_block_get(0, CF_CACHE_INDEX, CF_BLOCK_DIRTY | CF_BLOCK_FILL));
    memset(n, 0, 16 * sizeof *n);
    n[0] = x;
    return cf_block_entry->address;
}

static void index_insert(uint64_t x, uint64_t p, int d) {
    if (d == 0 && p == 0) {
        cf_index_set(0, 0, x);
        return;
    }
    for (int level = d; level >= 1; level--) {
        if (p & 15) {
            cf_index_set(p, level, x);
            return;
        }
        x = cf_new_index_node(x);
        p >>= 4;
    }
    if (d >= 8) damaged(CFD_COMPONENT_TREE, 42);
    uint64_t root = cf_new_index_node(hdr_u64(&cf_tie()->hdr, HO_INDEX_ROOT));
    cfstore_index_node(root, CF_BLOCK_DIRTY)[1] = x;
    hdr_set_u64(&cf_tie()->hdr, HO_INDEX_ROOT, root);
    cf_tie()->hdr.bytes[HO_DEPTH] = (uint8_t)(d + 1);
    cf_tie()->dirty = 1;
}

void cf_index_insert(uint64_t x, uint64_t p, int d) {
    index_insert(x, p, d);
    tail_reserved.owner = nullptr;
}

void cf_index_reserve(uint64_t p, int d) {
    uint64_t k = (d >= 16 || (p >> (4 * d)) != 0) ? 1 : 0;
    for (int i = 0; i < d && ((p >> (4 * i)) & 15) == 0; i++) k++;
    tail_reserved.owner = nullptr;
    if (!k) return;
    tail_written.owner = nullptr;
    uint64_t a = cf_alloc(k * cf_node_size());
    cf_free(a, k * cf_node_size());
    if (tail_written.owner == cf_tie() && tail_written.address == a + k * cf_node_size()) tail_reserved = tail_written;
}

void cf_index_clear(uint64_t p, int d, int mode, int stop) {
    for (int level = d;; level--) {
        uint64_t old = cf_index_get(p, level);
        cf_index_set(p, level, 0);
        if (level == d) {
            if (mode == 1 && old) xv_free_leaf(old);
        } else if (old) {
            drop_entry(old, CF_CACHE_INDEX);
            cf_free(old, cf_node_size());
        }
        if ((int)(p & 15) != stop || level <= 1) break;
        p >>= 4;
    }
}

void cf_index_trim() {
    TieSlot *s = cf_tie();
    for (;;) {
        int d = cf_depth();
        if (d == 0) return;
        uint64_t root = hdr_u64(&s->hdr, HO_INDEX_ROOT);
        uint64_t *n = cfstore_index_node(root, 0);
        int k = 0;
        while (k < 16 && n[k] == 0) k++;
        if (k > 0 && k < 16) {
            n = cfstore_index_node(root, CF_BLOCK_DIRTY);
            memmove(n, n + k, (size_t)(16 - k) * sizeof *n);
            memset(n + 16 - k, 0, (size_t)k * sizeof *n);
            uint32_t base = hdr_u32(&s->hdr, HO_INDEX_BASE);
            hdr_set_u32(&s->hdr, HO_INDEX_BASE, base - (uint32_t)((uint64_t)k << (4 * (d - 1))));
            s->dirty = 1;
        }
        if (n[1] != 0) return;
        uint64_t first = n[0];
        if (d > 1) {
            drop_entry(root, CF_CACHE_INDEX);
            cf_free(root, cf_node_size());
            hdr_set_u64(&s->hdr, HO_INDEX_ROOT, first);
            s->hdr.bytes[HO_DEPTH] = (uint8_t)(d - 1);
            s->dirty = 1;
            continue;
        }
        if (first != 0) return;
        drop_entry(root, CF_CACHE_INDEX);
        cf_free(root, cf_node_size());
        hdr_set_u64(&s->hdr, HO_INDEX_ROOT, 0);
        s->hdr.bytes[HO_DEPTH] = 0;
        hdr_set_u32(&s->hdr, HO_INDEX_BASE, 1);
        s->dirty = 1;
        return;
    }
}
