// ⎕FCHK: options, the check and its result (see cfchk.h).
//
// Plan:
//  - The options come from ⍠ first (Task, Repair, Force, Concurrent, DebugOpt), then the words
//    of the left argument switch further flags on.
//  - The check collects one extent per area it can account for: the header, every index node
//    and component block reached from the root (the access matrix as component -1), and every
//    free block of both trees (kind 3 by address, kind 4 by size or on a chain). Sorted by start,
//    the extents must tile the address space from 0 to its end; a free block must be in both
//    trees exactly once.
//  - Index nodes are read straight from the file and free records through the block store's
//    peek, so a damaged tree never raises; a node visited more often than the file has room
//    for nodes means a cycle, and ends that walk as damage.
//  - The lists are C-heap arrays that double; they and the tie are released by an error hook
//    when an error (an interrupt, a list that cannot grow) leaves the check.
//  - The repair from the blocks' trailers is cfrebuild.cpp's; the committed view of an open
//    transaction is walked in fchk_committed_view.
#include "files/component/cfchk.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "core/parseint.h"
#include "err.h"
#include "files/component/cfconvert.h"
#include "files/component/cfjournal.h"
#include "files/component/cfstore.h"
#include "files/component/cftie.h"
#include "files/filenames.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/util.h"
#include "operators/variant.h"

namespace {

const char CFCHK_SOURCE[] = "qfile5";
enum : int32_t {
    D_LEFT = 257, D_CONCURRENT = 265, D_NOT_CHECKSUMMED = 266, D_OPTION = 272,
};
enum CfchkLine : int32_t {
    L_OPTION_VALUE = 10, L_LEFT_TYPE = 11, CFCHK_L_LEFT_RANK = 12, CFCHK_L_ITEM_RANK = 13, L_ITEM_EMPTY = 14,
    L_WORD = 15, L_CONCURRENT = 16, L_SMALL = 17, L_CHECKSUMS = 18, L_LIMIT = 19, L_INTERRUPT = 20,
};
enum ExtentKind {
    K_HEADER = 0, K_BLOCK = 1, CFCHK_K_NODE = 2, K_FREE_ADDRESS = 3, K_FREE_SIZE = 4, K_BASE_HEADER = 5,
    K_VIEW_BLOCK = 6, K_VIEW_NODE = 7,
};

struct Extent {
    uint64_t start, end;
    int32_t kind;
    int64_t number;
};


// One check's state, process-wide for its duration.
struct Check {
    TieSlot *tie;
    const FchkOptions *options;
    uint32_t flags;
    Extent *extents;
    size_t extent_count, extent_room;
    int64_t *damaged;
    size_t damaged_count, damaged_room;
    int64_t *map;  // the rows of the map result
    uint64_t bound, file_size, nodes_left, blocks_max;
    uint64_t missing_left;  // lost components that may still be listed (see add_missing)
    uint64_t free_left;     // free blocks a walk of one free tree may still visit (see walk_free)
    uint64_t summed_left;   // bytes the block checks may still read (see block_sound)
    int64_t first, next;
    struct timespec mtime;
    int changed;  // the concurrent check saw the file change
};

Check check;
ErrHook cfchk_saved_hook;

void lists_free() {
    free(check.extents);
    free(check.damaged);
    free(check.map);
    check.extents = nullptr;
    check.damaged = nullptr;
    check.map = nullptr;
    check.extent_count = check.extent_room = check.damaged_count = check.damaged_room = 0;
}

// An error leaving ⎕FCHK: the lists go and the file is untied.
void cfchk_error_hook(uint32_t en) {
    lists_free();
    fchk_repair_abandon(check.tie);
    if (check.tie && check.tie->tie) {
        cf_current = check.tie;
        cf_untie();
    }
    check.tie = nullptr;
    ErrHook previous = cfchk_saved_hook;
    cfchk_saved_hook = nullptr;
    if (previous) previous(en);
}

// Room for one more item in a doubling list; LIMIT ERROR when it cannot grow.
template <class T> void cfchk_grow(T **list, size_t *room, size_t count, size_t initial) {
    if (count < *room) return;
    size_t n = *room ? *room * 2 : initial;
    T *p = static_cast<T *>(realloc(*list, n * sizeof(T)));
    if (!p) err_raise(EN_LIMIT, 0, file_os_word(ENOMEM), CFCHK_SOURCE, L_LIMIT);
    *list = p;
    *room = n;
}

void add_extent(uint64_t start, uint64_t end, int kind, int64_t number) {
    if (intr_weak || intr_pending) err_raise(EN_INTERRUPT, 0, 0, CFCHK_SOURCE, L_INTERRUPT);
    cfchk_grow(&check.extents, &check.extent_room, check.extent_count, 32);
    check.extents[check.extent_count++] = {start, end, kind, number};
}

void add_damaged(int64_t number) {
    if (intr_weak || intr_pending) err_raise(EN_INTERRUPT, 0, 0, CFCHK_SOURCE, L_INTERRUPT);
    cfchk_grow(&check.damaged, &check.damaged_room, check.damaged_count, 16);
    check.damaged[check.damaged_count++] = number < 0 ? 0 : number;
}

// Lists the components from .. to-1 as lost from the tree. A damaged header can name a range
// far wider than the file could ever hold (a next number of 2³⁰ in a file of a few blocks): no more
// numbers are listed than the file has room for blocks, so the check stays in proportion to
// the file's size; the component-tree flag tells of the rest.
void add_missing(int64_t from, int64_t to) {
    if (from >= to) return;
    check.flags |= FCHK_COMPONENT_TREE;
    for (int64_t n = from; n < to && check.missing_left > 0; n++, check.missing_left--) add_damaged(n);
}

bool cfchk_in_range(int64_t number) { return number == -1 || (number >= check.first && number < check.next); }

// An address that may hold a block: aligned, past the header, within the bound.
bool address_ok(uint64_t a) {
    return a && a % 4 == 0 && a >= hdr_u64(&check.tie->hdr, HO_HEADER_LEN) && a <= check.bound;
}

int wide() { return check.tie->layout.width == 64; }

bool mtime_changed() {
    struct stat st;
    if (fstat(check.tie->fd, &st) != 0) return true;
    return st.st_mtim.tv_sec != check.mtime.tv_sec || st.st_mtim.tv_nsec != check.mtime.tv_nsec;
}

bool cfchk_read_exact(uint64_t at, void *out, size_t n) {
    size_t done = 0;
    while (done < n) {
        ssize_t r = pread(check.tie->fd, static_cast<uint8_t *>(out) + done, n - done, (off_t)(at + done));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        done += (size_t)r;
    }
    return true;
}

uint32_t order32(uint32_t v, int other) { return other ? __builtin_bswap32(v) : v; }

// The size of the block at a from its header (no checksums); 0 when it cannot be read.
uint64_t block_size_plain(uint64_t a, uint32_t *seconds) {
    uint8_t raw[24];
    size_t hl = (size_t)check.tie->layout.comp_header;
    if (!cfchk_read_exact(a, raw, hl)) return 0;
    uint32_t w0, w2, w4;
    memcpy(&w0, raw, 4);
    if (wide()) {
        uint8_t flags = raw[4];
        if (flags >= 8 && flags <= 15) flags = CfArchCodeTable[flags];
        int other = ((flags ^ 0xA4) & 0x80) != 0;
        memcpy(&w2, raw + 8, 4);
        memcpy(&w4, raw + 16, 4);
        *seconds = order32(w4, other);
        return ((uint64_t)order32(w2, other) << 32 | order32(w0, other)) + hl;
    }
    memcpy(&w4, raw + 4, 4);
    *seconds = order32(w4, check.tie->swapped);
    return (uint64_t)order32(w0, check.tie->swapped) + hl;
}

// The block check of the block at a (expected: its component number, 0 for any). The blocks
// of each view of a sound file tile it, so the blocks checked add up to no more than twice its
// size (the working view and the committed view of an open transaction): a block that would
// read past that is reached again through damaged links, overlaps others or runs past the
// file's end, and is damaged unread. So the check reads the file at most twice, whatever its
// tree names (index nodes naming themselves read one large block thousands of times).
int block_sound(uint64_t a, uint32_t expected, uint64_t *size, int *lost) {
    uint32_t seconds = 1;
    uint64_t claimed = block_size_plain(a, &seconds);
    *size = 0;
    *lost = 0;
    if (claimed > check.summed_left) {
        if (claimed % 4 == 0) *size = claimed;
        return 0;
    }
    check.summed_left -= claimed;
    return cks_verify_block(a, expected, nullptr, size, lost);
}

// Visits one component block (number -1 the access matrix).
void visit_block(uint64_t a, int64_t number, int view) {
    TieSlot *s = check.tie;
    uint64_t size = 0;
    int lost = 0;
    if (s->layout.trailer) {
        uint32_t expected = number < 0 ? 0 : (uint32_t)number;
        if (!block_sound(a, expected, &size, &lost)) {
            add_damaged(number);
            check.flags |= FCHK_CHECKSUM;
            lost = 0;
        }
    } else {
        uint32_t seconds = 1;
        size = block_size_plain(a, &seconds);
        if (!size) add_damaged(number);
        lost = size && seconds == 0;
    }
    if (lost) add_damaged(number);
    uint64_t f = (uint64_t)s->layout.min_block;
    if (size) add_extent(a, a + (size > f ? size : f), view ? K_VIEW_BLOCK : K_BLOCK, number);
    if (!cfchk_in_range(number)) check.flags |= FCHK_COMPONENT_TREE;
}

// Lists every component under a slot that holds no usable address.
void slot_missing(uint64_t a, int64_t number, uint64_t count) {
    if (a) check.flags |= FCHK_COMPONENT_TREE;
    if (number == -1) {
        add_damaged(-1);
        check.flags |= FCHK_COMPONENT_TREE;
        return;
    }
    if (number >= check.next) return;
    int64_t from = std::max(number, check.first);
    int64_t to = count >= (uint64_t)(check.next - number) ? check.next : number + (int64_t)count;
    add_missing(from, to);
}

uint64_t leaves_under(int levels) { return levels >= 16 ? ~(uint64_t)0 : (uint64_t)1 << (4 * levels); }

// The first component number past count leaves from number.
int64_t number_past(int64_t number, uint64_t count) {
    return count > (uint64_t)INT64_MAX - (uint64_t)number ? INT64_MAX : number + (int64_t)count;
}

// The 16 entries of the index node at a, in machine order: false when it cannot be read.
bool node_children(uint64_t a, uint64_t child[16]) {
    TieSlot *s = check.tie;
    uint8_t raw[128];
    if (!cfchk_read_exact(a, raw, (size_t)s->layout.node_size)) return false;
    for (int i = 0; i < 16; i++) {
        if (wide()) {
            uint64_t v;
            memcpy(&v, raw + 8 * i, 8);
            child[i] = s->swapped ? __builtin_bswap64(v) : v;
        } else {
            uint32_t v;
            memcpy(&v, raw + 4 * i, 4);
            child[i] = s->swapped ? __builtin_bswap32(v) : v;
        }
    }
    return true;
}

// Walks the subtree at a, levels above its leaves; *number is the first component under it and
// advances past them. Answers false when a concurrent change stopped the walk.
bool walk_tree(uint64_t a, int levels, int64_t *number, int view) {
    TieSlot *s = check.tie;
    uint64_t count = leaves_under(levels);
    if (!address_ok(a)) {
        slot_missing(a, *number, count);
        *number = number_past(*number, count);
        return true;
    }
    if (levels == 0) {
        visit_block(a, *number, view);
        (*number)++;
        if (check.options->concurrent && cf_test_hook) cf_test_hook(CF_HOOK_CHECK_COMPONENT);
        if (check.options->concurrent && mtime_changed()) {
            check.flags |= FCHK_CHANGED;
            check.changed = 1;
            return false;
        }
        return true;
    }
    uint64_t node_size = (uint64_t)s->layout.node_size;
    add_extent(a, a + node_size, view ? K_VIEW_NODE : CFCHK_K_NODE, 0);
    uint64_t child[16];
    if (check.nodes_left == 0 || !node_children(a, child)) {
        // Unreadable, or visited more often than the file has room for: no children.
        check.flags |= FCHK_COMPONENT_TREE;
        slot_missing(0, *number, count);
        *number = number_past(*number, count);
        return true;
    }
    check.nodes_left--;
    for (int i = 0; i < 16; i++)
        if (!walk_tree(child[i], levels - 1, number, view)) return false;
    return true;
}

// Walks the tree of an external variable's file from its root: an index node of n items and
// rank r occupies 8 + 4n + 4r bytes and lists its items' offsets (0 for an item not written), a
// leaf is a component block. A place that cannot be read, a node whose items and shape do not
// fit the file, or more places than the file has room for sets the component-tree flag. The
// walk keeps its own list of places, so a deep or looping tree cannot exhaust the stack.
void walk_external(uint64_t root) {
    TieSlot *s = check.tie;
    uint64_t f = (uint64_t)s->layout.min_block, left = check.blocks_max;
    std::vector<uint64_t> places;
    if (root) places.push_back(root);
    while (!places.empty()) {
        uint64_t a = places.back();
        places.pop_back();
        uint32_t head[2];
        if (!address_ok(a) || left-- == 0 || !cfchk_read_exact(a, head, sizeof head)) {
            check.flags |= FCHK_COMPONENT_TREE;
            continue;
        }
        int32_t first = (int32_t)order32(head[0], s->swapped);
        if (first > 0) {
            uint32_t seconds = 1;
            uint64_t size = block_size_plain(a, &seconds);
            if (size) add_extent(a, a + (size > f ? size : f), K_BLOCK, 0);
            else check.flags |= FCHK_COMPONENT_TREE;
            continue;
        }
        uint64_t n = first ? (uint64_t)-(int64_t)first : 1, r = order32(head[1], s->swapped);
        uint64_t size = 8 + 4 * n + 4 * r;
        std::vector<uint32_t> items;
        if (r > 15 || n > check.file_size / 4 || a + size > check.file_size) {
            check.flags |= FCHK_COMPONENT_TREE;
            continue;
        }
        items.resize((size_t)n);
        if (!cfchk_read_exact(a + 8, items.data(), (size_t)(4 * n))) {
            check.flags |= FCHK_COMPONENT_TREE;
            continue;
        }
        add_extent(a, a + (size > f ? size : f), CFCHK_K_NODE, 0);
        for (uint64_t i = n; i-- > 0;)
            if (uint32_t item = order32(items[(size_t)i], s->swapped)) places.push_back(item);
    }
}

// Walks the committed tree at c beside the working tree's node w at the same place (0 when the
// working side has none there), levels above the leaves. What both share was walked with the
// working tree and is passed over; the rest is walked as the committed view's own.
bool walk_view(uint64_t c, uint64_t w, int levels, int64_t *number) {
    if (c == w && address_ok(c)) {
        *number = number_past(*number, leaves_under(levels));
        return true;
    }
    uint64_t cc[16], wc[16];
    if (!w || levels == 0 || !address_ok(c) || check.nodes_left == 0 || !node_children(c, cc))
        return walk_tree(c, levels, number, 1);
    check.nodes_left--;
    add_extent(c, c + (uint64_t)check.tie->layout.node_size, K_VIEW_NODE, 0);
    if (!address_ok(w) || !node_children(w, wc)) memset(wc, 0, sizeof wc);
    for (int i = 0; i < 16; i++)
        if (!walk_view(cc[i], wc[i], levels - 1, number)) return false;
    return true;
}

// The committed view of an open transaction (the tie reads the working header): the base
// header as kind 5, and the committed access matrix and component tree as kinds 6 and 7,
// checked against the committed range.
void fchk_committed_view() {
    TieSlot *s = check.tie;
    if (!s->header_at) return;
    add_extent(0, hdr_u64(&s->hdr, HO_HEADER_LEN), K_BASE_HEADER, 0);
    if (check.changed) return;
    const TxnView &c = s->committed;
    uint64_t acm = hdr_u64(&s->hdr, HO_ACM_BLOCK);
    int64_t first = check.first, next = check.next;
    check.first = c.first;
    check.next = c.next;
    // The walks of the working tree may have used up the cycle bound on shared nodes.
    check.nodes_left = check.file_size / (uint64_t)s->layout.node_size + 1;
    bool whole = true;
    if (c.acm && c.acm != acm) {
        int64_t minus = -1;
        whole = walk_tree(c.acm, 0, &minus, 1);
    }
    // The working node that covers the committed range: a working tree is never shallower.
    int wd = s->hdr.bytes[HO_DEPTH], cd = std::min<int>(c.depth, 16);
    uint64_t w = hdr_u64(&s->hdr, HO_INDEX_ROOT);
    uint64_t wc[16];
    for (int i = cd; i < wd && w; i++) w = address_ok(w) && node_children(w, wc) ? wc[0] : 0;
    if (wd < cd) w = 0;
    int64_t number = (int64_t)c.first - (int64_t)c.base;
    if (whole && c.first != c.next) whole = walk_view(c.root, w, cd, &number);
    if (whole) add_missing(std::max(number, check.first), check.next);
    check.first = first;
    check.next = next;
}

// Checks one free tree (0 by address, 1 by size) below a: the depth of its deepest node, or -1.
// Each node is tested against its parent alone, so damaged links can lead back to an ancestor
// and pass: a tree that shows more blocks than the file has room for is damaged, which keeps
// the walk in proportion to the file.
int walk_free(int tree, uint64_t a, int depth, uint64_t parent_key, int side) {
    if (!a) return 0;
    CfFreeNode n;
    if (a % 4 || a < hdr_u64(&check.tie->hdr, HO_HEADER_LEN) || a > check.bound || depth >= 64 ||
        check.free_left == 0 || !cf_free_node_peek(a, &n) || n.size == 0)
        return -1;
    check.free_left--;
    uint64_t key = tree == 0 ? a : n.size;
    if (depth > 0) {
        // side 0: the left child of its parent, below it; 1: the right child, above it.
        if (side == 0 ? key >= parent_key : (tree == 0 ? key <= parent_key : key < parent_key)) return -1;
    }
    if (tree == 1 && n.chain == CF_CHAINED) return -1;
    add_extent(a, a + n.size, tree == 0 ? K_FREE_ADDRESS : K_FREE_SIZE, 0);
    if (tree == 1) {
        // The chain of equal sizes.
        uint64_t previous = a;
        for (uint64_t c = n.chain; c; check.free_left--) {
            CfFreeNode m;
            if (check.free_left == 0 || !address_ok(c) || !cf_free_node_peek(c, &m)) return -1;
            if (m.chain != CF_CHAINED || m.link[1].left != previous || m.size != n.size) return -1;
            add_extent(c, c + m.size, K_FREE_SIZE, 0);
            previous = c;
            c = m.link[1].right;
        }
    }
    int left = walk_free(tree, n.link[tree].left, depth + 1, key, 0);
    int right = walk_free(tree, n.link[tree].right, depth + 1, key, 1);
    if (left < 0 || right < 0) return -1;
    uint64_t expected = left == right ? 2 : right > left ? 1 : 0;
    if (n.link[tree].balance != expected || left - right > 1 || right - left > 1) return -1;
    return 1 + std::max(left, right);
}

bool extent_before(const Extent &x, const Extent &y) {
    return x.start != y.start ? x.start < y.start : x.kind < y.kind;
}

uint64_t space_end() { return wide() ? ~(uint64_t)0 : 0xFFFFFFFFu; }

// The sweep over the sorted extents.
void cfchk_sweep() {
    uint64_t high = 0;
    const Extent *e = check.extents;
    size_t n = check.extent_count;
    for (size_t i = 0; i < n; i++) {
        const Extent &x = e[i];
        if (x.kind == K_FREE_ADDRESS) {
            if (i + 1 < n && e[i + 1].kind == K_FREE_SIZE && e[i + 1].start == x.start && e[i + 1].end == x.end) i++;
            else check.flags |= FCHK_FREE_SPACE;
        } else if (x.kind == K_FREE_SIZE) {
            check.flags |= FCHK_FREE_SPACE;
        } else if ((x.kind == K_VIEW_BLOCK || x.kind == K_VIEW_NODE) && i > 0 &&
                   e[i - 1].kind == x.kind - 5 && e[i - 1].start == x.start && e[i - 1].end == x.end) {
            continue;
        }
        if (x.start < high) check.flags |= FCHK_OVERLAP;
        else if (x.start > high) check.flags |= FCHK_UNACCOUNTED;
        if (x.end > high) high = x.end;
    }
    if (high != space_end()) check.flags |= FCHK_UNACCOUNTED;
}

// ---- Options ----

void fchk_option(int code, Word *value, void *context, int is_ref) {
    int *v = static_cast<int *>(context);
    Word *p = (uint64_t)*value >= SMALL_CODE_LIMIT ? ws_ptr(*value) : nullptr;
    if (code == 1) {
        v[0] = variant_value_code(FchkTaskValueTable, value);
        return;
    }
    if (is_ref || !p || ws_kind(p) != BK_SIMPLE || ws_rank(p) != 0)
        err_raise(EN_DOMAIN, VARIANT_DETAIL_BAD_VALUE, 0, CFCHK_SOURCE, L_OPTION_VALUE);
    int32_t x = pk_scalar_to_int(p, VARIANT_DETAIL_BAD_VALUE);
    if (x != 0 && x != 1) err_raise(EN_DOMAIN, VARIANT_DETAIL_BAD_VALUE, 0, CFCHK_SOURCE, L_OPTION_VALUE);
    v[code - 1] = x;
}

// One word of the left argument switched on in o.
void left_word(Word *p, FchkOptions *o, int nested) {
    if (ws_kind(p) != BK_SIMPLE || (ws_array_count(p) && !(ElementTypeInfoTable[ws_elem_type(p)].flags & ETF_CHAR)))
        err_raise(EN_DOMAIN, D_LEFT, 0, CFCHK_SOURCE, L_LEFT_TYPE);
    if (ws_rank(p) > 1) err_raise(EN_RANK, D_LEFT, 0, CFCHK_SOURCE, CFCHK_L_ITEM_RANK);
    Word n = ws_array_count(p);
    if (n == 0) {
        if (nested) err_raise(EN_LENGTH, D_LEFT, 0, CFCHK_SOURCE, L_ITEM_EMPTY);
        return;
    }
    if (n > 10) err_raise(EN_DOMAIN, D_OPTION, 0, CFCHK_SOURCE, L_WORD);
    char32_t w[12];
    pk_chars_to_str32(p, w, 10);
    static const struct {
        const char32_t *word;
        int FchkOptions::*flag[2];
    } Words[] = {
        {U"FORCE", {&FchkOptions::force, &FchkOptions::force}},
        {U"REPAIR", {&FchkOptions::repair, &FchkOptions::repair}},
        {U"REBUILD", {&FchkOptions::rebuild, &FchkOptions::force}},
        {U"_MAP", {&FchkOptions::map, &FchkOptions::force}},
        {U"CONCURRENT", {&FchkOptions::concurrent, &FchkOptions::concurrent}},
    };
    for (const auto &row : Words) {
        size_t k = 0;
        while (row.word[k]) k++;
        if (k != (size_t)n || str32_icmp_n(w, row.word, k) != 0) continue;
        o->*row.flag[0] = 1;
        o->*row.flag[1] = 1;
        return;
    }
    err_raise(EN_DOMAIN, D_OPTION, 0, CFCHK_SOURCE, L_WORD);
}

void cfchk_read_options(FchkOptions *o) {
    // task, repair, force, concurrent, debug
    int v[5] = {1, 0, 0, 0, 0};
    variant_for_each_option(reg_ctx.frame_list, FchkOptionTable, 1, fchk_option, v);
    *o = {};
    if (v[0] == 1) {
        o->repair = v[1];
        o->force = v[2];
    } else if (v[0] == 2) {
        o->force = o->rebuild = 1;
    } else {
        o->force = o->map = 1;
    }
    o->concurrent = v[3];
    o->debug = v[4];
    Word l = Larg();
    if ((uint64_t)l < SMALL_CODE_LIMIT) return;
    Word *p = ws_ptr(l);
    if (ws_kind(p) == BK_SIMPLE) return left_word(p, o, 0);
    if (ws_kind(p) != BK_NESTED) err_raise(EN_DOMAIN, D_LEFT, 0, CFCHK_SOURCE, L_LEFT_TYPE);
    if (ws_rank(p) > 1) err_raise(EN_RANK, D_LEFT, 0, CFCHK_SOURCE, CFCHK_L_LEFT_RANK);
    for (Word i = 0; i < ws_array_count(p); i++) {
        Word item = ws_array_data(p)[i];
        if ((uint64_t)item < SMALL_CODE_LIMIT) err_raise(EN_DOMAIN, D_LEFT, 0, CFCHK_SOURCE, L_LEFT_TYPE);
        left_word(ws_ptr(item), o, 1);
    }
}

// The numbers as an array of rank 1 (n items) or 2 (n rows of 4): 32-bit integers when they
// all fit, else doubles (exact: addresses and sizes of real files stay far below 2^53).
Word *numbers_array(const int64_t *v, Word n, int rank) {
    Word count = rank == 1 ? n : 4 * n;
    bool small = true;
    for (Word i = 0; i < count; i++) small = small && v[i] >= INT32_MIN && v[i] <= INT32_MAX;
    Word *r = rank == 1 ? ws_alloc_array(small ? ET_INT32 : ET_DOUBLE, 1, n)
                        : pk_alloc_matrix(small ? ET_INT32 : ET_DOUBLE, n, 4);
    void *d = ws_array_data(r);
    for (Word i = 0; i < count; i++) {
        if (small) static_cast<int32_t *>(d)[i] = (int32_t)v[i];
        else static_cast<double *>(d)[i] = (double)v[i];
    }
    pk_squeeze(r);
    return r;
}

// The result of a check: the damage codes and the damaged components.
Word *damage_result() {
    // A damaged component may be listed by both views of a transaction: each number once.
    std::sort(check.damaged, check.damaged + check.damaged_count);
    check.damaged_count = (size_t)(std::unique(check.damaged, check.damaged + check.damaged_count) - check.damaged);
    int64_t codes[7];
    size_t k = 0;
    for (int bit = 0; bit < 7; bit++)
        if (check.flags >> bit & 1) codes[k++] = -(bit + 1);
    // The codes go in front of the damaged numbers, in the list's own room.
    cfchk_grow(&check.damaged, &check.damaged_room, check.damaged_count + k, 16);
    memmove(check.damaged + k, check.damaged, check.damaged_count * sizeof(int64_t));
    memcpy(check.damaged, codes, k * sizeof(int64_t));
    return numbers_array(check.damaged, (Word)(k + check.damaged_count), 1);
}

// The map: one row per area shown, in address order.
Word *map_result() {
    const Extent *e = check.extents;
    size_t n = check.extent_count;
    uint64_t last_free = 0;
    for (size_t i = 0; i < n; i++)
        if (e[i].kind == K_FREE_ADDRESS) last_free = e[i].start;
    Word rows = 0;
    for (int pass = 0; pass < 2; pass++) {
        int64_t *d = check.map;
        rows = 0;
        for (size_t i = 0; i < n; i++) {
            const Extent &x = e[i];
            if (x.kind == K_FREE_SIZE) continue;
            if (x.kind == K_BASE_HEADER && i > 0 && e[i - 1].kind == K_HEADER && e[i - 1].start == x.start &&
                e[i - 1].end == x.end)
                continue;
            if ((x.kind == K_VIEW_BLOCK || x.kind == K_VIEW_NODE) && i > 0 && e[i - 1].kind == x.kind - 5 &&
                e[i - 1].start == x.start && e[i - 1].end == x.end)
                continue;
            if (d) {
                uint64_t length = x.end - x.start;
                if (x.kind == K_FREE_ADDRESS && x.start == last_free && x.end == space_end())
                    length = check.file_size > x.start ? check.file_size - x.start : 0;
                int64_t code = x.kind == K_HEADER || x.kind == K_BASE_HEADER ? -1
                               : x.kind == CFCHK_K_NODE || x.kind == K_VIEW_NODE   ? -2
                               : x.kind == K_FREE_ADDRESS                    ? -3
                               : x.number < 0                                ? 0
                                                                             : x.number;
                d[4 * rows] = (int64_t)x.start;
                d[4 * rows + 1] = (int64_t)length;
                d[4 * rows + 2] = code;
                d[4 * rows + 3] = x.kind >= K_BASE_HEADER;
            }
            rows++;
        }
        if (pass == 0) {
            check.map = static_cast<int64_t *>(malloc((size_t)(rows ? rows : 1) * 4 * sizeof(int64_t)));
            if (!check.map) err_raise(EN_LIMIT, 0, file_os_word(ENOMEM), CFCHK_SOURCE, L_LIMIT);
        }
    }
    return numbers_array(check.map, rows, 2);
}

}  // namespace

uint32_t fchk_flags() { return check.flags; }

static int check_free_space(const FchkOptions *o);

int fchk_check(const FchkOptions *o) {
    TieSlot *s = cf_current;
    lists_free();
    check.tie = s;
    check.options = o;
    check.flags = 0;
    check.changed = 0;
    int j = s->journal;
    uint32_t marker = j ? jnl_mark_get(s) : 0;
    if (!o->force && (j == 3 || (j != 0 && marker == 0))) return 0;
    struct stat st;
    check.file_size = fstat(s->fd, &st) == 0 ? (uint64_t)st.st_size : 0;
    uint64_t header_len = hdr_u64(&s->hdr, HO_HEADER_LEN);
    uint64_t node_size = (uint64_t)s->layout.node_size;
    check.nodes_left = check.file_size / node_size + 1;
    check.blocks_max = check.file_size / (uint64_t)s->layout.min_block + 1;
    check.missing_left = check.blocks_max;
    check.summed_left = 2 * check.file_size;
    check.bound = space_end() - 3;
    if (j) {
        // The last free block is the tail; nothing lies beyond it.
        uint64_t tail = hdr_u64(&s->hdr, HO_TAIL_BLOCK), last = 0;
        uint64_t a = hdr_u64(&s->hdr, HO_FREE_BY_ADDRESS);
        for (int steps = 0; a && steps < 64; steps++) {
            CfFreeNode n;
            if (!cf_free_node_peek(a, &n)) break;
            last = a;
            a = n.link[0].right;
        }
        if (last != tail) check.flags |= FCHK_FREE_SPACE;
        check.bound = tail;
    }
    add_extent(s->header_at, s->header_at + header_len, K_HEADER, 0);
    int kind = s->hdr.bytes[HO_KIND];
    if (kind == 2 || kind == 6) {
        // An external variable's file: its tree is the whole content.
        walk_external(hdr_u64(&s->hdr, HO_INDEX_ROOT));
        return check_free_space(o);
    }
    check.first = hdr_u32(&s->hdr, HO_FIRST);
    check.next = hdr_u32(&s->hdr, HO_NEXT);
    int64_t base = hdr_u32(&s->hdr, HO_INDEX_BASE);
    int depth = s->hdr.bytes[HO_DEPTH];
    int need = 0;
    if (check.first != check.next) {
        uint64_t span = (uint64_t)(base + check.next - check.first);
        need = 1;
        while (need < 16 && leaves_under(need) < span) need++;
    }
    if (need != depth) check.flags |= FCHK_DEPTH;
    if (uint64_t acm = hdr_u64(&s->hdr, HO_ACM_BLOCK)) {
        int64_t minus = -1;
        walk_tree(acm, 0, &minus, 0);
    }
    int64_t number = check.first - base;
    bool whole = walk_tree(hdr_u64(&s->hdr, HO_INDEX_ROOT), std::min(depth, 16), &number, 0);
    if (whole) add_missing(std::max(number, check.first), check.next);
    fchk_committed_view();
    return check_free_space(o);
}

// The free trees and the sweep that end every check.
static int check_free_space(const FchkOptions *o) {
    TieSlot *s = check.tie;
    check.free_left = check.blocks_max;
    if (walk_free(0, hdr_u64(&s->hdr, HO_FREE_BY_ADDRESS), 0, 0, 0) < 0) check.flags |= FCHK_FREE_SPACE;
    check.free_left = check.blocks_max;
    if (!check.changed && walk_free(1, hdr_u64(&s->hdr, HO_FREE_BY_SIZE), 0, 0, 0) < 0)
        check.flags |= FCHK_FREE_SPACE;
    if (o->concurrent && !check.changed && mtime_changed()) {
        check.flags |= FCHK_CHANGED;
        check.changed = 1;
    }
    std::sort(check.extents, check.extents + check.extent_count, extent_before);
    if (!check.changed) cfchk_sweep();
    return o->repair && (check.flags || check.damaged_count);
}

void quad_fchk() {
    FchkOptions o;
    cfchk_read_options(&o);
    if (o.concurrent && (o.repair || o.rebuild || o.map))
        err_raise(EN_DOMAIN, D_CONCURRENT, 0, CFCHK_SOURCE, L_CONCURRENT);
    if (o.debug) {
        int64_t v[5] = {o.force, o.repair, o.rebuild, o.map, o.concurrent};
        pi_reg_set(REG_RSLT, ws_word(numbers_array(v, 5, 1)));
        return;
    }
    int32_t tie = cf_tie_named(Rarg(), o.concurrent);
    TieSlot *s = tie_lookup(tie);
    cf_current = s;
    check.tie = s;
    cfchk_saved_hook = err_hook;
    err_hook = cfchk_error_hook;
    if (o.concurrent) {
        struct stat st;
        if (fstat(s->fd, &st) == 0) check.mtime = st.st_mtim;
    }
    if (o.repair || o.rebuild) {
        if (s->layout.width != 64) cf_error(EN_FILE_ACCESS, CFD_SMALL_SPAN, 0, CFCHK_SOURCE, L_SMALL);
        if (!s->layout.trailer) cf_error(EN_DOMAIN, D_NOT_CHECKSUMMED, 0, CFCHK_SOURCE, L_CHECKSUMS);
    }
    if (o.rebuild || fchk_check(&o)) fchk_repair(&o);
    LocalRoot result;
    roots_link(&result, ws_word(o.map ? map_result() : damage_result()));
    cf_current = s;
    if (check.flags || check.damaged_count) cf_mark_updating(1);
    cf_untie();
    err_hook = cfchk_saved_hook;
    cfchk_saved_hook = nullptr;
    check.tie = nullptr;
    lists_free();
    roots_unlink(&result);
    pi_reg_set(REG_RSLT, result.value);
}
