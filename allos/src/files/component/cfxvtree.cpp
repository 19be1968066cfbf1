// External-array trees and the file layer of external variables.
//
// Plan: a write runs as one update of the variable's tie (xv_write_begin … xv_write_end); the
// value walk of names/extvalue calls back for each level (an index node) and each piece (a
// component), recording every new offset in its parent's slot below the new root. The end
// switches the root (or the written item's slot), writes the header, and frees the old tree
// with an explicit stack. Reading follows a path from the root slot by slot, checking every
// node it passes against the file, so that damage is an APL error and never a wild read. The
// variable's value is read whole, depth first, into ordinary arrays.
#include "files/component/cftie.h"
#include "files/component/cfxvtree.h"

#include <cstring>
#include <sys/stat.h>
#include <vector>

#include "files/component/cfcomp.h"
#include "files/component/cfstore.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "names/extvalue.h"
#include "names/fsup.h"
#include "structural/struct.h"

static constexpr char CFXVTREE_SOURCE[] = "cfxvtree";
static const uint64_t OFFSET_LIMIT = (uint64_t)1 << 32;
static const uint64_t ITEM_LIMIT = 2147483647;
static const uint32_t XV_POSITION = 0xFFFFFFFEu;  // the component number of an external piece

static uint64_t cfxvtree_root_of(int field) { return hdr_u64(&cf_tie()->hdr, field); }

[[noreturn]] static void cfxvtree_damaged(int32_t detail, int line) {
    cf_error(EN_FILE_DAMAGED, detail, 0, CFXVTREE_SOURCE, line);
}

uint32_t cf_read_u32(uint64_t offset) {
    uint32_t w;
    cf_read_at(offset, &w, sizeof w, 0);
    return cf_tie()->swapped ? __builtin_bswap32(w) : w;
}

// The first two words of the node at a: its item count (0 for a leaf) and rank. A node whose
// rank or count the file cannot hold is damage.
struct NodeHead {
    uint64_t items;  // at least 1 for an index node, 0 for a leaf
    uint32_t rank;
};
static NodeHead node_head(uint64_t a) {
    if (a == 0) cfxvtree_damaged(CFD_SEEK, 1);
    int32_t w0 = (int32_t)cf_read_u32(a);
    if (w0 > 0) return {0, 0};
    uint64_t items = w0 == 0 ? 1 : (uint64_t)(-(int64_t)w0);
    uint32_t rank = cf_read_u32(a + 4);
    if (rank > (uint32_t)STRUCT_MAX_RANK) cfxvtree_damaged(CFD_EXPECTED_DATA, 2);
    return {items, rank};
}

uint64_t xv_slot_of_path(uint64_t root, const int32_t *path, uint64_t n) {
    uint64_t a = root;
    for (uint64_t k = 0;; k++) {
        NodeHead h = node_head(a);
        uint32_t i = (uint32_t)path[k];
        if (h.items == 0 || i >= h.items) cfxvtree_damaged(CFD_SEEK, 3);
        uint64_t slot = a + 8 + 4 * (uint64_t)i;
        if (k + 1 == n) return slot;
        a = cf_read_u32(slot);
    }
}

// ---- Writing ----

int32_t xv_nested_updates;
static const int MAX_FRAMES = 16;
static XvUpdateFrame Frames[MAX_FRAMES];
static int frame_count;
static ErrHook saved_hook;

// The error trap's step for writes in progress: each is abandoned, the newest first.
static void update_hook(uint32_t en) {
    ErrHook previous = saved_hook;
    saved_hook = nullptr;
    while (frame_count > 0) xv_write_abort(&Frames[--frame_count]);
    if (previous) previous(en);
}

static void update_frame_pop() {
    if (frame_count == 0) sys_error(50);
    xv_nested_updates = Frames[--frame_count].nested;
    if (frame_count == 0) {
        err_hook = saved_hook;
        saved_hook = nullptr;
    }
}

void xv_write_begin(TieSlot *t) {
    if (frame_count == MAX_FRAMES) err_raise(EN_LIMIT, 0, 0, CFXVTREE_SOURCE, 10);
    cf_current = t;
    cf_op_begin(2);
    if (frame_count == 0) {
        saved_hook = err_hook;
        err_hook = update_hook;
    }
    Frames[frame_count++] = {t, xv_nested_updates};
    xv_nested_updates++;
    hdr_set_u64(&t->hdr, XV_NEW_ROOT, 0);
}

void xv_write_abort(XvUpdateFrame *frame) {
    TieSlot *current = cf_current;
    if (current && current->tie && current->fd >= 0) cf_unlock_update();
    if (frame->tie != current && frame->tie->tie && frame->tie->fd >= 0) {
        cf_current = frame->tie;
        cf_discard_tie();
        cf_unlock_update();
    }
    xv_nested_updates = frame->nested;
    cf_current = nullptr;
}

void xv_set_ref(int root_field, uint64_t offset, const int32_t *path, uint64_t n) {
    if (offset >= OFFSET_LIMIT) cf_error(EN_LIMIT, 0, 0, CFXVTREE_SOURCE, 11);
    if (n == 0) {
        hdr_set_u64(&cf_tie()->hdr, root_field, offset);
        cf_tie()->dirty = 1;
        return;
    }
    uint64_t slot = xv_slot_of_path(cfxvtree_root_of(root_field), path, n);
    uint32_t w = (uint32_t)offset;
    cf_write_checked(slot, &w, sizeof w, CFD_WRITE_DATA);
}

void xv_write_node(const int32_t *path, uint64_t n, int rank, const Word *shape) {
    uint64_t items = 1;
    for (int k = 0; k < rank; k++) {
        if ((uint64_t)shape[k] >= OFFSET_LIMIT) cf_error(EN_LIMIT, 0, 0, CFXVTREE_SOURCE, 12);
        items = items && shape[k] ? items * (uint64_t)shape[k] : 0;
        if (items > ITEM_LIMIT) cf_error(EN_LIMIT, 0, 0, CFXVTREE_SOURCE, 13);
    }
    uint64_t m = items ? items : 1;
    std::vector<uint32_t> node((size_t)(2 + m + (uint64_t)rank), 0);
    node[0] = (uint32_t)(-(int64_t)m);
    node[1] = (uint32_t)rank;
    for (int k = 0; k < rank; k++) node[(size_t)(2 + m + (uint64_t)k)] = (uint32_t)shape[k];
    uint64_t size = node.size() * 4;
    uint64_t a = cf_alloc(size);
    if (a + size > OFFSET_LIMIT) cf_error(EN_LIMIT, 0, 0, CFXVTREE_SOURCE, 14);
    // The block leaves the free space on disk before its bytes arrive.
    cf_flush_tie(0);
    cf_write_checked(a, node.data(), size, CFD_WRITE_DATA);
    xv_set_ref(XV_NEW_ROOT, a, path, n);
}

void xv_write_leaf(Word *slot, const int32_t *path, uint64_t n) {
    uint64_t a = cf_component_write_new(slot, nullptr, XV_POSITION, 0);
    xv_set_ref(XV_NEW_ROOT, a, path, n);
}

void xv_write_end(const int32_t *path, uint64_t n) {
    TieSlot *s = cf_tie();
    uint64_t fresh = cfxvtree_root_of(XV_NEW_ROOT), old;
    if (n == 0) {
        old = cfxvtree_root_of(XV_ROOT);
        hdr_set_u64(&s->hdr, XV_ROOT, fresh);
    } else {
        uint64_t slot = xv_slot_of_path(cfxvtree_root_of(XV_ROOT), path, n);
        old = cf_read_u32(slot);
        uint32_t w = (uint32_t)fresh;
        cf_write_checked(slot, &w, sizeof w, CFD_WRITE_DATA);
    }
    hdr_set_u64(&s->hdr, XV_NEW_ROOT, 0);
    s->dirty = 1;
    // The new value is published before the old one's blocks become free space: free records
    // overwrite the blocks they describe.
    cf_flush_tie(0);
    if (old) xv_free_tree(old, nullptr, xv_free_node, xv_free_leaf);
    cf_op_end(1);
    update_frame_pop();
    cf_current = nullptr;
}

// ---- Reading ----

// Whether a write of the tie is under way in this call chain.
static int updating(const TieSlot *t) {
    for (int i = 0; i < frame_count; i++)
        if (Frames[i].tie == t) return 1;
    return 0;
}

// The shape of the index node at a (head h) into info, checked against its item count.
static void node_shape(uint64_t a, NodeHead h, XvNodeInfo *info) {
    info->rank = (int)h.rank;
    uint64_t product = 1;
    for (uint32_t k = 0; k < h.rank; k++) {
        uint32_t d = cf_read_u32(a + 8 + 4 * h.items + 4 * (uint64_t)k);
        info->shape[k] = (Word)d;
        product = product && d ? product * d : 0;
        if (product > ITEM_LIMIT) cfxvtree_damaged(CFD_EXPECTED_DATA, 22);
    }
    if ((product ? product : 1) != h.items) cfxvtree_damaged(CFD_EXPECTED_DATA, 23);
}

// The node at the path: its offset, and its head read into info.
static void cfxvtree_node_at(const int32_t *path, uint64_t n, XvNodeInfo *info) {
    uint64_t root = cfxvtree_root_of(XV_ROOT);
    if (root == 0) cf_error(EN_VALUE, 0, 0, CFXVTREE_SOURCE, 20);
    uint64_t a = root;
    if (n) {
        a = cf_read_u32(xv_slot_of_path(root, path, n));
        if (a == 0) cfxvtree_damaged(CFD_SEEK, 21);
    }
    info->offset = a;
    NodeHead h = node_head(a);
    info->leaf = h.items == 0;
    info->rank = 0;
    if (!info->leaf) node_shape(a, h, info);
}

// Makes t current for a read: one operation (under the update lock) for a shared tie that no
// write of this call chain holds, else the header as it stands. Answers whether an operation
// was begun.
static int read_begin(TieSlot *t) {
    cf_current = t;
    int locked = !updating(t) && t->share != 0;
    if (locked) cf_op_begin(1);
    else if (t->stale) cf_header_read();
    return locked;
}

void xv_read(TieSlot *t, const int32_t *path, uint64_t n, Word *result, XvNodeInfo *info) {
    TieSlot *saved = cf_current;
    int locked = read_begin(t);
    cfxvtree_node_at(path, n, info);
    if (info->leaf && result) cf_component_read(info->offset, result, nullptr, 0);
    if (locked) cf_op_end(0);
    cf_current = saved;
}

// The array of the level at depth below the top: each level above holds it at the position it
// is reading.
struct ReadLevel {
    uint64_t node, items, at;  // the index node, its item count, the item being read
};
static Word *level_array(Word top, const std::vector<ReadLevel> &levels, size_t depth) {
    Word *a = ws_ptr(top);
    for (size_t k = 0; k < depth; k++) a = ws_ptr(ws_array_data(a)[levels[k].at]);
    return a;
}

void xv_read_value(TieSlot *t, Word *result) {
    TieSlot *saved = cf_current;
    int locked = read_begin(t);
    uint64_t a = cfxvtree_root_of(XV_ROOT);
    if (a == 0) cf_error(EN_VALUE, 0, 0, CFXVTREE_SOURCE, 24);
    slot_release(result);
    // A damaged tree may loop: no walk visits more nodes than the file has room for.
    struct stat st;
    uint64_t bound = fstat(t->fd, &st) == 0 ? (uint64_t)st.st_size / 8 + 1 : ~(uint64_t)0;
    uint64_t visits = 0;
    std::vector<ReadLevel> levels;
    LocalRoot piece;
    roots_link(&piece, 0);
    for (;;) {
        if (++visits > bound) cfxvtree_damaged(CFD_EXPECTED_DATA, 25);
        NodeHead h = node_head(a);
        bool node = h.items != 0;
        if (node) {
            XvNodeInfo info;
            node_shape(a, h, &info);
            Word count = 1;
            for (int k = 0; k < info.rank; k++) count *= info.shape[k];
            Word *array = ws_alloc_array(ET_POINTER, info.rank, count);
            for (int k = 0; k < info.rank; k++) array[3 + k] = info.shape[k];
            piece.value = ws_word(array);
        } else {
            cf_component_read(a, &piece.value, nullptr, 0);
        }
        // The new array or piece goes into its parent at once: the value is reachable whole.
        if (levels.empty()) *result = piece.value;
        else ws_array_data(level_array(*result, levels, levels.size() - 1))[levels.back().at] = piece.value;
        piece.value = 0;
        if (node) levels.push_back({a, h.items, ~(uint64_t)0});
        // The next item to read: the following one of the deepest level not yet done.
        for (;;) {
            if (levels.empty()) {
                roots_unlink(&piece);
                if (locked) cf_op_end(0);
                cf_current = saved;
                return;
            }
            ReadLevel &top = levels.back();
            if (++top.at < top.items) {
                a = cf_read_u32(top.node + 8 + 4 * top.at);
                if (a == 0) cfxvtree_damaged(CFD_SEEK, 26);
                break;
            }
            levels.pop_back();
        }
    }
}

// ---- Freeing ----

uint64_t xv_free_peak;

void xv_free_node(uint64_t a) {
    NodeHead h = node_head(a);
    if (h.items == 0) cfxvtree_damaged(CFD_EXPECTED_DATA, 30);
    cf_free(a, 8 + 4 * h.items + 4 * (uint64_t)h.rank);
}

void xv_free_tree(uint64_t offset, uint64_t *counter, XvFreeFn node_freer, XvFreeFn leaf_freer) {
    struct Pending {
        uint64_t offset, left;  // the node, and its children not yet visited
    };
    std::vector<Pending> pending;
    // A damaged tree may loop: no walk can hold more nodes than the file has room for.
    struct stat st;
    uint64_t bound = fstat(cf_tie()->fd, &st) == 0 ? (uint64_t)st.st_size / 8 + 1 : ~(uint64_t)0;
    uint64_t a = offset, visits = 0;
    for (;;) {
        if (++visits > bound) cfxvtree_damaged(CFD_EXPECTED_DATA, 31);
        NodeHead h = node_head(a);
        if (h.items == 0) {
            leaf_freer(a);
            if (counter) ++*counter;
        } else {
            pending.push_back({a, h.items});
            if (pending.size() > xv_free_peak) xv_free_peak = pending.size();
        }
        for (;;) {
            if (pending.empty()) return;
            Pending &top = pending.back();
            if (top.left == 0) {
                node_freer(top.offset);
                if (counter) ++*counter;
                pending.pop_back();
                continue;
            }
            top.left--;
            if (top.left >= OFFSET_LIMIT) cf_error(EN_LIMIT, 0, 0, CFXVTREE_SOURCE, 32);
            a = cf_read_u32(top.offset + 8 + 4 * top.left);
            if (a == 0) cfxvtree_damaged(CFD_SEEK, 33);
            break;
        }
    }
}

// ---- Sources: the ties of external variables ----

// An external variable's source word: the generation of its record above the record's number
// (plus 1), so that a word that outlives its record is recognised.
struct XvSource {
    TieSlot *tie;
    uint32_t generation;
};
static XvSource Sources[TIE_SLOTS];
static uint32_t source_generation;

static Word source_word(int i) { return (Word)Sources[i].generation << 16 | (Word)(i + 1); }

static XvSource *source_find(Word w) {
    int64_t i = (int64_t)(w & 0xFFFF) - 1;
    if (i < 0 || i >= TIE_SLOTS) return nullptr;
    XvSource *x = &Sources[i];
    if (!x->tie || x->generation != (uint32_t)(w >> 16) || x->tie->tie != -1) return nullptr;
    return x;
}

// The tie of a source; FILE TIE ERROR when it is gone.
static TieSlot *cfxvtree_source_tie(Word w) {
    XvSource *x = source_find(w);
    if (!x) err_raise(EN_FILE_TIE, CFD_TIE_NOT_IN_USE, 0, CFXVTREE_SOURCE, 40);
    return x->tie;
}

Word xv_source_open(Word name) {
    TieSlot *t = cf_tie_external(name);
    int free_at = -1;
    for (int i = 0; i < TIE_SLOTS; i++) {
        if (Sources[i].tie == t) Sources[i].tie = nullptr;  // a record left from the slot's last use
        if (free_at < 0 && !Sources[i].tie) free_at = i;
    }
    if (free_at < 0) sys_error(50);
    source_generation = (source_generation + 1) & 0xFFFFFFFFu;
    if (source_generation == 0) source_generation = 1;
    Sources[free_at] = {t, source_generation};
    return source_word(free_at);
}

Word xv_source_name(Word w) {
    XvSource *x = source_find(w);
    if (!x) return 0;
    const char32_t *name = cf_name_of(x->tie);
    Word n = 0;
    while (name && name[n]) n++;
    Word *v = ws_alloc_array(ET_CHAR32, 1, n);
    if (n) memcpy(ws_array_data(v), name, (size_t)n * sizeof(char32_t));
    return ws_word(v);
}

TieSlot *xv_tie_of(Word value) {
    if ((uint64_t)value < SMALL_CODE_LIMIT) return nullptr;
    Word *v = ws_ptr(value);
    if (ws_kind(v) != BK_INDIRECT || ((v[2] >> 4) & 0xFFF) != EXT_SUBTYPE || v[EXT_PATH_LENGTH])
        return nullptr;
    XvSource *x = source_find(v[EXT_SOURCE]);
    return x ? x->tie : nullptr;
}

void xv_sources_forget() {
    if (!source_generation) return;  // none was ever opened: the records were never touched
    for (XvSource &x : Sources) x.tie = nullptr;
}

// ---- The file layer of external variables ----

static Word write_base;  // the length of the path a write replaces
static std::vector<int32_t> write_base_path;

static void layer_close(Word source) {
    XvSource *x = source_find(source);
    if (!x) return;
    TieSlot *saved = cf_current;
    cf_current = x->tie;
    x->tie = nullptr;
    cf_untie();
    cf_current = saved;
}

static void layer_begin(Word source) {
    TieSlot *t = cfxvtree_source_tie(source);
    write_base = ext_write_path_length;
    write_base_path.assign(ext_write_path, ext_write_path + write_base);
    xv_write_begin(t);
}

static void layer_header(const int32_t *path, Word n, int rank, const Word *shape) {
    xv_write_node(path + write_base, (uint64_t)(n - write_base), rank, shape);
}

static void layer_piece(Word *slot, const int32_t *path, Word n) {
    xv_write_leaf(slot, path + write_base, (uint64_t)(n - write_base));
}

static void layer_end() {
    xv_write_end(write_base_path.data(), (uint64_t)write_base);
}

static int layer_shape(Word source, Word *shape) {
    XvNodeInfo info;
    xv_read(cfxvtree_source_tie(source), ext_write_path, (uint64_t)ext_write_path_length, nullptr, &info);
    if (info.leaf) return -1;
    for (int k = 0; k < info.rank; k++) shape[k] = info.shape[k];
    return info.rank;
}

// The reader: the whole value, read at once into an ordinary array (word 3 of p keeps it
// until the next write). Nothing that stands for a part of the file leaves the variable, so
// every primitive sees plain arrays, and a copy taken before a later write keeps its value.
static void reader_fetch(Word *p, int) {
    TieSlot *t = cfxvtree_source_tie(p[EXT_SOURCE]);
    LocalRoot self;
    roots_link(&self, ws_word(p));
    ws_add_ref(self.value);
    LocalRoot value;
    roots_link(&value, 0);
    xv_read_value(t, &value.value);
    p = ws_ptr(self.value);
    Word old = p[3];
    p[3] = value.value;
    value.value = 0;
    slot_release(&old);
    roots_unlink(&value);
    slot_release(&self.value);
    roots_unlink(&self);
}

// The store: the new value goes to the file (the writer keeps it as the cached value).
static void reader_store(Word *p, int) {
    if (Rarg() == ws_word(p)) return;  // the variable itself: nothing changes
    LocalRoot target;
    roots_link(&target, ws_word(p));
    ws_add_ref(target.value);
    Word &work = reg_ctx.regs[REG_WORK].value;
    slot_release(&work);
    ws_add_ref(Rarg());
    work = Rarg();
    external_write(&target.value);
    slot_release(&target.value);
    roots_unlink(&target);
}

void xv_layer_install() {
    ext_file_layer = {layer_close, layer_begin, layer_header, layer_piece, layer_end, layer_shape};
    FsupOwnerTable[EXT_SUBTYPE] = {reader_fetch, reader_store};
}
