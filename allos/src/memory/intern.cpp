// The interned-array tree: lookup and insertion, removal by the release rule, tearing down
// the whole tree, the rebuild after a load, the re-sort of a threaded tree, folds and checks.
//
// How the tree is kept:
//  - An AVL tree under the holder's word 3. Every link change in place goes through intern_link_set,
//    which moves one count from the old target to the new one, so counts follow the links and
//    nothing is released while links move.
//  - Insertion reserves the node's six words before it descends (allocated, freed again and
//    made the allocator's next block), so WS FULL comes before the tree changes and nothing
//    moves while the path from the root is held.
//  - Insertion and removal keep that path in a fixed array: an AVL tree that fits in any
//    address space is less than 100 levels deep, so a deeper tree is damaged (169).
//  - Removal takes a node out by its key; when the key leads to another node the tree is
//    damaged, and the node is not freed while a link to it may remain (167).
//  - The rebuild takes every node out into a vector (each keeps the one count of its link),
//    sorts it, sets duplicates apart and rotates a vine into a balanced tree (Day-Stout-Warren),
//    writing links directly: every node keeps exactly one parent link throughout. Of equal
//    keys the node with the most holders stays.
//  - A tree left in the threaded form of a symbol table (by a translation) is re-sorted with
//    the symbol table's own flatten and rebalance, which take the holder as their root (no
//    current space is involved). Finds and folds take a thread for no child; releases leave
//    such a tree alone (the node stays, held by the tree); an insertion, the rebuild and the
//    holder's release first take the threads out with their counts.
#include "memory/intern.h"

#include <algorithm>
#include <cstring>

#include "err.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "names/symtab.h"

static const int MAX_DEPTH = 128;
static const int32_t LINE_REBUILD_VECTOR = 119;  // LIMIT ERROR from the process heap
static const int32_t INTERN_LINE_RESORT_VECTOR = 120;

static inline Word *L(const Word *n) { return ws_ptr(n[INTERN_LEFT]); }
static inline Word *R(const Word *n) { return ws_ptr(n[INTERN_RIGHT]); }
static inline Word *child(const Word *n, int d) { return ws_ptr(n[INTERN_LEFT + d]); }
static inline bool intern_is_thread(const Word *n) { return (n[2] & SYMF_THREAD) != 0; }

static inline Word *holder() {
    Word h = root_slot(INTERN_TABLE_SLOT);
    return (uint64_t)h >= SMALL_CODE_LIMIT ? ws_ptr(h) : nullptr;
}

// Balance of a node in the tree as -1, 0 or 1.
static inline int bal(const Word *n) {
    int b = intern_balance(n);
    return b == 3 ? -1 : b;
}

static inline void set_bal(Word *n, int b) {
    n[2] = (n[2] & ~INTERN_BALANCE) | ((Word)(b & 3) << INTERN_BALANCE_SHIFT);
}

static inline bool is_out(const Word *n) { return intern_balance(n) == INTERN_OUT; }

// Moves one count from the link's old target to its new one and stores the new target.
static inline void intern_link_set(Word *slot, Word *target) {
    if (*slot) ws_ptr(*slot)[1]--;
    if (target) target[1]++;
    *slot = ws_word(target);
}

// A 6-word kind-1 block that holds an array: a node (the holder has none).
static inline bool is_node(Word v) {
    if ((uint64_t)v < SMALL_CODE_LIMIT) return false;
    Word *p = ws_ptr(v);
    return p[0] == -6 && ws_kind(p) == BK_SYMBOL && (uint64_t)p[INTERN_ARRAY] >= SMALL_CODE_LIMIT;
}

// ---- Keys ----

Word intern_deref(Word v) {
    while ((uint64_t)v >= SMALL_CODE_LIMIT && ws_kind(ws_ptr(v)) == BK_INDIRECT) v = ws_ptr(v)[3];
    return (uint64_t)v < SMALL_CODE_LIMIT ? 0 : v;
}

int intern_compare(Word a, Word b) {
    a = intern_deref(a);
    if (!a) return -1;
    b = intern_deref(b);
    if (!b) return 1;
    if (a == b) return 0;
    const Word *p = ws_ptr(a), *q = ws_ptr(b);
    Word n = ws_block_words(p), m = ws_block_words(q);
    if (n != m) return n < m ? -1 : 1;
    for (Word i = 2; i < n; i++)
        if (p[i] != q[i]) return (uint64_t)p[i] < (uint64_t)q[i] ? -1 : 1;
    return 0;
}

// intern_compare made a strict order for sorting: two null keys are equal.
static int key_compare(Word a, Word b) {
    if (!intern_deref(a) && !intern_deref(b)) return 0;
    return intern_compare(a, b);
}

void array_zero_padding(Word *a) {
    // Mapped data lives in a file view, which is never written here (nor squeezed).
    if (ws_kind(a) != BK_SIMPLE || (a[2] & TF_MAPPED)) return;
    int b = ElementTypeInfoTable[ws_elem_type(a)].log2_bits;
    if (b >= 6) return;  // items fill whole words
    uint64_t bits = (uint64_t)ws_array_count(a) << b;
    if (bits % 64 == 0) return;
    uint8_t *d = reinterpret_cast<uint8_t *>(ws_array_data(a));
    size_t used = (size_t)(bits / 8);
    if (bits % 8) d[used++] &= (uint8_t)(0xFF00 >> (bits % 8));  // Booleans: the first bit leads
    memset(d + used, 0, (size_t)((bits + 63) / 64 * 8) - used);
}

// ---- Paths ----

// The nodes passed from the root and the side taken at each (0 left, 1 right).
struct InternPath {
    Word *node[MAX_DEPTH];
    int dir[MAX_DEPTH];
    int n;
};

static inline void path_push(InternPath &p, Word *node, int d) {
    if (p.n == MAX_DEPTH) sys_error(169);  // deeper than any balanced tree
    p.node[p.n] = node;
    p.dir[p.n] = d;
    p.n++;
}

// The slot that holds the subtree at depth i of the path.
static inline Word *slot_at(Word *h, InternPath &p, int i) {
    return i == 0 ? &h[INTERN_ROOT] : &p.node[i - 1][INTERN_LEFT + p.dir[i - 1]];
}

// Searches the tree for the key, recording the path when asked: the node or null. A right
// link with the thread flag (the threaded form) is no child.
static Word *descend(Word *h, Word key, InternPath *p) {
    if (p) p->n = 0;
    for (Word *n = L(h); n;) {
        int c = intern_compare(key, n[INTERN_ARRAY]);
        if (c == 0) return n;
        if (c > 0 && intern_is_thread(n)) return nullptr;
        if (p) path_push(*p, n, c > 0);
        n = child(n, c > 0);
    }
    return nullptr;
}

// The tree is in the threaded form of a symbol table: its right links lead back to the holder.
static bool tree_threaded(Word *h) {
    Word *n = L(h);
    while (n && n != h) n = R(n);
    return n == h;
}

// ---- Balancing ----

// The child of the subtree in slot on side d rises (d = 0: a right rotation).
static void rotate(Word *slot, int d) {
    Word *x = ws_ptr(*slot);
    Word *y = child(x, d);
    intern_link_set(&x[INTERN_LEFT + d], child(y, 1 - d));
    intern_link_set(&y[INTERN_LEFT + 1 - d], x);
    intern_link_set(slot, y);
}

// The heavy child c of n on side d rises over n through its own child g on the other side;
// balances follow g's.
static void rotate_double(Word *h, InternPath &p, int i, int d) {
    int s = d ? 1 : -1;
    Word *n = p.node[i];
    Word *c = child(n, d);
    Word *g = child(c, 1 - d);
    int bg = bal(g);
    rotate(&n[INTERN_LEFT + d], 1 - d);
    rotate(slot_at(h, p, i), d);
    set_bal(n, bg == s ? -s : 0);
    set_bal(c, bg == -s ? s : 0);
    set_bal(g, 0);
}

// The subtree on side dir[i] of node[i] grew by one level, for i from the deepest up.
static void grow_fixup(Word *h, InternPath &p) {
    for (int i = p.n - 1; i >= 0; i--) {
        Word *n = p.node[i];
        int d = p.dir[i], s = d ? 1 : -1;
        int b = bal(n);
        if (b == -s) {
            set_bal(n, 0);
            return;
        }
        if (b == 0) {
            set_bal(n, s);
            continue;
        }
        Word *c = child(n, d);
        if (bal(c) == s) {
            rotate(slot_at(h, p, i), d);
            set_bal(n, 0);
            set_bal(c, 0);
        } else {
            rotate_double(h, p, i, d);
        }
        return;
    }
}

// The subtree on side dir[i] of node[i] lost one level, for i from the deepest up.
static void shrink_fixup(Word *h, InternPath &p) {
    for (int i = p.n - 1; i >= 0; i--) {
        Word *n = p.node[i];
        int e = 1 - p.dir[i], s = e ? 1 : -1;  // e: the side now heavier, s its sign
        int b = bal(n);
        if (b == -s) {
            set_bal(n, 0);  // shorter by one: go on
            continue;
        }
        if (b == 0) {
            set_bal(n, s);  // as high as before
            return;
        }
        Word *c = child(n, e);
        int bc = bal(c);
        if (bc == -s) {
            rotate_double(h, p, i, e);
            continue;
        }
        rotate(slot_at(h, p, i), e);
        if (bc == 0) {
            set_bal(n, s);
            set_bal(c, -s);
            return;  // as high as before
        }
        set_bal(n, 0);
        set_bal(c, 0);
    }
}

// ---- Insertion and lookup ----

Word *array_tree_lookup(int mode, Word *array) {
    if (!array || !holder()) return nullptr;
    LocalRoot key;
    array[1]++;
    roots_link(&key, ws_word(array));
    pk_squeeze(array);
    array_zero_padding(array);
    if (mode == INTERN_INSERT) {
        if (tree_threaded(holder())) intern_rebuild();  // left so by a translation
        ws_reserve_next(6);  // the node's allocation cannot fail or move the path once held
    }
    Word *h = holder();
    InternPath p;
    Word *found = descend(h, key.value, mode == INTERN_INSERT ? &p : nullptr);
    if (!found && mode == INTERN_INSERT) {
        found = ws_alloc_words(6);  // the reserved words
        found[1] = 0;
        found[2] = INTERN_NODE_TYPE;
        found[INTERN_LEFT] = found[INTERN_RIGHT] = 0;
        found[INTERN_ARRAY] = key.value;
        ws_ptr(key.value)[1]++;
        intern_link_set(slot_at(h, p, p.n), found);
        grow_fixup(h, p);
    }
    roots_unlink(&key);
    ws_ptr(key.value)[1]--;  // the caller's reference, or the node's, remains
    return found;
}

// ---- Removal and release ----

// Takes a node out of the tree by its key: the node keeps only its outside holders' counts,
// has no links and is marked out. 166 when the key is not in the tree; 167 when it leads to
// another node (a damaged tree, where freeing this node would leave a link to it).
static void tree_delete(Word *h, Word *node) {
    InternPath p;
    Word *f = descend(h, node[INTERN_ARRAY], &p);
    if (!f) sys_error(166);
    if (f != node) sys_error(167);
    Word *slot = slot_at(h, p, p.n);
    Word *l = L(node), *r = R(node);
    if (!l || !r) {
        intern_link_set(slot, l ? l : r);
    } else {
        // The in-order predecessor q takes the node's place, subtrees and balance; its own
        // place goes to its left subtree.
        int at = p.n;
        path_push(p, node, 0);
        Word *q = l;
        while (R(q)) {
            path_push(p, q, 1);
            q = R(q);
        }
        intern_link_set(slot_at(h, p, p.n), L(q));
        intern_link_set(&q[INTERN_LEFT], L(node));
        intern_link_set(&q[INTERN_RIGHT], r);
        set_bal(q, bal(node));
        intern_link_set(slot, q);
        p.node[at] = q;
    }
    intern_link_set(&node[INTERN_LEFT], nullptr);
    intern_link_set(&node[INTERN_RIGHT], nullptr);
    set_bal(node, INTERN_OUT);
    shrink_fixup(h, p);
}

// A node nobody holds goes with its array.
static void node_drop(Word *node) {
    slot_release(&node[INTERN_ARRAY]);
    ws_free_block(node);
}

// A tree in the threaded form becomes a chain of left links from the holder, largest first,
// each node threading to the next larger (the symbol table's flatten). Answers its length.
static Word flatten_threaded(Word *h) {
    h[2] = INTERN_NODE_TYPE;
    Word out[2];
    symtab_flatten(out, h);
    return out[0];
}

// The threads of such a chain go with their counts and flags: each node keeps the one count
// of its left link.
static void strip_threads(Word *h) {
    for (Word *e = L(h); e; e = L(e)) {
        intern_link_set(&e[INTERN_RIGHT], nullptr);
        e[2] &= ~SYMF_THREAD;
    }
}

// Unlinks the subtree at t into a chain through right links in key order, writing links
// directly: each node keeps the one count of the link that reaches it. Answers the first.
static Word *to_chain(Word *t) {
    Word head = 0;
    Word *tail = &head;
    while (t) {
        Word *l = L(t);
        if (l) {  // the left child rises until there is none
            t[INTERN_LEFT] = l[INTERN_RIGHT];
            l[INTERN_RIGHT] = ws_word(t);
            t = l;
        } else {
            *tail = ws_word(t);
            tail = &t[INTERN_RIGHT];
            t = R(t);
        }
    }
    return ws_ptr(head);
}

// The holder (or a node without an array) went: every node below it leaves. All are cut loose
// first, so that the releases that follow never meet a half-dismantled tree; nodes nobody else
// holds then go with their arrays, the others stay for their holders, marked out.
static void intern_table_release(Word *t) {
    if (tree_threaded(t)) {
        flatten_threaded(t);
        strip_threads(t);
    }
    Word gone = 0;
    for (int side = 0; side < 2; side++) {
        Word *n = to_chain(child(t, side));
        t[INTERN_LEFT + side] = 0;
        while (n) {
            Word *next = R(n);
            n[INTERN_LEFT] = n[INTERN_RIGHT] = 0;
            set_bal(n, INTERN_OUT);
            if (--n[1] == 0) {
                n[INTERN_RIGHT] = gone;  // nobody sees a node with no holder
                gone = ws_word(n);
            }
            n = next;
        }
    }
    while (gone) {
        Word *n = ws_ptr(gone);
        gone = n[INTERN_RIGHT];
        n[INTERN_RIGHT] = 0;
        node_drop(n);
    }
    slot_release(&t[INTERN_ARRAY]);
    ws_free_block(t);
}

ReleaseAnswer intern_release_node(Word *p) {
    Word c = p[1];
    if ((uint64_t)p[INTERN_ARRAY] < SMALL_CODE_LIMIT) {
        // In the threaded form the last node's thread holds the holder too.
        if (c == 0 || (c == 1 && tree_threaded(p))) intern_table_release(p);
        return RELEASE_KEEP;
    }
    if (is_out(p)) {
        if (p[INTERN_LEFT] || p[INTERN_RIGHT]) sys_error(168);
        if (c == 0) node_drop(p);
        return RELEASE_KEEP;
    }
    if (c >= 2) return RELEASE_KEEP;  // held from outside still
    Word *h = holder();
    if (!h) sys_error(166);
    if (tree_threaded(h)) return RELEASE_KEEP;  // the rebuild converts the tree first
    p[1] = 2;  // keeps the count above zero while the links move
    tree_delete(h, p);
    p[1] = 0;  // the tree's link was the last reference
    node_drop(p);
    return RELEASE_KEEP;
}

// ---- Folds and checks ----

Word intern_fold(Word *node, InternFoldFn fn, Word acc) {
    Word *stack[MAX_DEPTH];
    int n = 0;
    for (Word *t = node; t || n;) {
        for (; t; t = L(t)) {
            if (n == MAX_DEPTH) sys_error(169);  // deeper than any balanced tree
            stack[n++] = t;
        }
        t = stack[--n];
        acc = fn(t, acc);
        t = intern_is_thread(t) ? nullptr : R(t);
    }
    return acc;
}

// The accumulator is the node before.
static Word order_step(Word *node, Word before) {
    if (before && intern_compare(ws_ptr(before)[INTERN_ARRAY], node[INTERN_ARRAY]) >= 0)
        sys_error(169);
    return ws_word(node);
}

void intern_check_order(Word *node) { intern_fold(node, order_step, 0); }

static Word count_step(Word *, Word n) { return n + 1; }

Word intern_table_bytes() {
    Word *h = holder();
    if (!h) return 0;
    return (intern_fold(L(h), count_step, 0) + 1) * 48;
}

// ---- Rebuild ----

static Word **fill_cursor;  // where the fold below puts the next node

static Word fill_step(Word *node, Word n) {
    *fill_cursor++ = node;
    return n + 1;
}

// Right rotations at every second node of the vine that leans left from the holder.
static void vine_compress(Word *h, Word count) {
    Word *scanner = h;
    for (Word i = 0; i < count; i++) {
        Word *c = L(scanner);
        Word *next = L(c);
        scanner[INTERN_LEFT] = ws_word(next);
        c[INTERN_LEFT] = next[INTERN_RIGHT];
        next[INTERN_RIGHT] = ws_word(c);
        scanner = next;
    }
}

// Sets the balance of every node from its subtrees' heights; answers the height.
static int set_balances(Word *n) {
    if (!n) return 0;
    int l = set_balances(L(n)), r = set_balances(R(n));
    set_bal(n, r - l);
    return 1 + std::max(l, r);
}

// A balanced tree under the holder from k nodes in rising order (Day-Stout-Warren): a vine
// leaning left, n - m rotations (m the largest perfect tree not above k), then passes of half
// as many until one is left.
static void build_balanced(Word *h, Word **v, Word k) {
    Word prev = 0;
    for (Word i = 0; i < k; i++) {
        v[i][INTERN_LEFT] = prev;
        v[i][INTERN_RIGHT] = 0;
        prev = ws_word(v[i]);
    }
    h[INTERN_ROOT] = prev;
    Word m = 0;
    while (m * 2 + 1 <= k) m = m * 2 + 1;
    vine_compress(h, k - m);
    while (m > 1) {
        m /= 2;
        vine_compress(h, m);
    }
    set_balances(L(h));
}

// Replaces the reference in a slot with a counted one to v.
static void slot_take(Word *slot, Word v) {
    if (*slot == v) return;
    ws_add_ref(v);
    Word old = *slot;
    *slot = v;
    slot_release(&old);
}

// Interns the constants of slot 8 again, from the last, and refreshes the shared scalars and
// slot 9 from entries 0-3. A constant whose type word carries flags beyond those of its
// canonical form leaves the tree before they are cleared, since they are part of its key.
static void reintern_constants() {
    Word list = root_slot(INTERN_CONST_SLOT);
    if ((uint64_t)list < SMALL_CODE_LIMIT || ws_kind(ws_ptr(list)) != BK_PTRLIST) return;
    Word count = (ws_ptr(list)[2] >> 4) & 0xFFF;
    for (Word i = count; i-- > 0;) {
        Word e = ws_ptr(root_slot(INTERN_CONST_SLOT))[3 + i];
        if (!is_node(e)) continue;
        Word *node = ws_ptr(e);
        // Constant 8 is the null object, a record: no key of the tree, its type word its own.
        int kind = ws_kind(ws_ptr(node[INTERN_ARRAY]));
        if (kind != BK_SIMPLE && kind != BK_NESTED) continue;
        LocalRoot a;
        roots_link(&a, node[INTERN_ARRAY]);
        Word *arr = ws_ptr(a.value);
        arr[1]++;
        Word keep = 0xFFF | (ws_kind(arr) == BK_SIMPLE ? TF_SQUEEZED : 0);
        if (arr[2] & ~keep) {
            if (!is_out(node)) tree_delete(holder(), node);  // its holders keep it
            arr[2] &= keep;
        }
        Word *found = array_tree_lookup(INTERN_INSERT, ws_ptr(a.value));
        Word *slot = &ws_ptr(root_slot(INTERN_CONST_SLOT))[3 + i];
        if (found) slot_take(slot, ws_word(found));
        roots_unlink(&a);
        slot_release(&a.value);
    }
    Word *l = ws_ptr(root_slot(INTERN_CONST_SLOT));
    if (((l[2] >> 4) & 0xFFF) < 4) return;
    for (int j = 0; j < 4; j++) {
        if (!is_node(l[3 + j])) continue;
        Word v = ws_ptr(l[3 + j])[INTERN_ARRAY];
        slot_take(j < 3 ? &reg_ctx.shared_scalars[j] : &root_slot(INTERN_EMPTY_CHAR_SLOT), v);
    }
}

void intern_rebuild() {
    Word *h = holder();
    if (!h) return;
    Word n;
    Word **v;
    if (tree_threaded(h)) {
        n = flatten_threaded(h);
        v = static_cast<Word **>(
            pm_alloc((size_t)(2 * n + 1) * sizeof(Word *), "intern", LINE_REBUILD_VECTOR));
        strip_threads(h);
        Word *e = L(h);
        for (Word i = n; i-- > 0; e = L(e)) v[i] = e;
        for (Word i = 0; i < n; i++) v[i][INTERN_LEFT] = 0;
    } else {
        n = intern_fold(L(h), count_step, 0);
        v = static_cast<Word **>(
            pm_alloc((size_t)(2 * n + 1) * sizeof(Word *), "intern", LINE_REBUILD_VECTOR));
        fill_cursor = v;
        intern_fold(L(h), fill_step, 0);
        for (Word i = 0; i < n; i++) v[i][INTERN_LEFT] = v[i][INTERN_RIGHT] = 0;
    }
    h[INTERN_ROOT] = 0;
    // Keys in their canonical form: squeezed, padding zeroed, no fixed type.
    for (Word i = n; i-- > 0;) {
        Word *node = v[i];
        node[2] &= ~(SYMF_THREAD | SYMF_WIDE);
        set_bal(node, INTERN_OUT);
        Word a = node[INTERN_ARRAY];
        if ((uint64_t)a < SMALL_CODE_LIMIT || ws_kind(ws_ptr(a)) != BK_SIMPLE) continue;
        ws_ptr(a)[2] &= ~TF_KEEP_TYPE;
        pk_squeeze(ws_ptr(a));
        array_zero_padding(ws_ptr(a));
    }
    // Of equal keys the most held sorts first, so that the node references were re-pointed to
    // (or most holders use) is the one that stays.
    std::sort(v, v + n, [](Word *x, Word *y) {
        int c = key_compare(x[INTERN_ARRAY], y[INTERN_ARRAY]);
        return c < 0 || (c == 0 && (uint64_t)x[1] > (uint64_t)y[1]);
    });
    // Of a run of equal keys the first stays; the others are set apart after the vector.
    Word k = 0, dups = 0;
    for (Word i = 0; i < n; i++) {
        if (k && key_compare(v[k - 1][INTERN_ARRAY], v[i][INTERN_ARRAY]) == 0) v[n + dups++] = v[i];
        else v[k++] = v[i];
    }
    build_balanced(h, v, k);
    // A duplicate loses the tree's count and stays marked out for its holders.
    for (Word i = 0; i < dups; i++) {
        Word *d = v[n + i];
        if (--d[1] == 0) node_drop(d);
    }
    pm_free(v);
    intern_check_order(L(h));
    reintern_constants();
}

// ---- Re-sort of a threaded tree ----

static Word *intern_leftmost(Word *n) {
    while (L(n)) n = L(n);
    return n;
}

// The next node in order in a threaded tree (the holder after the last).
static inline Word *thread_next(Word *n) { return intern_is_thread(n) ? R(n) : intern_leftmost(R(n)); }

// Every kind-2 block's reference to a node is re-pointed to the node the tree finds for its
// key; 250 when the tree has none. A node that loses its last holder this way is released
// by its rule (a node still in the threaded tree stays until the rebuild).
static void repoint_lists(Word *h) {
    for (Word *p = ws_heap.start; p < ws_heap.end; p += ws_block_words(p)) {
        if (p[0] >= 0 || ws_kind(p) != BK_PTRLIST) continue;
        Word count = (p[2] >> 4) & 0xFFF;
        for (Word i = 0; i < count; i++) {
            Word w = p[3 + i];
            if (!is_node(w)) continue;
            Word *f = descend(h, ws_ptr(w)[INTERN_ARRAY], nullptr);
            if (!f) sys_error(250);
            if (ws_word(f) == w) continue;
            f[1]++;
            p[3 + i] = ws_word(f);
            ws_release(&w);
        }
    }
}

void intern_resort_threaded() {
    Word *h = holder();
    if (!h || !tree_threaded(h)) return;
    Word *before = nullptr;
    bool sorted = true;
    for (Word *e = intern_leftmost(L(h)); e != h && sorted; e = thread_next(e)) {
        if (before && key_compare(before[INTERN_ARRAY], e[INTERN_ARRAY]) >= 0) sorted = false;
        before = e;
    }
    if (sorted) return;
    // As the symbol table re-sorts by name: flatten, relink the chain in key order (largest
    // first, threads to the next larger), rebalance.
    Word out[2];
    symtab_flatten(out, h);
    Word n = out[0];
    Word **v = static_cast<Word **>(
        pm_alloc((size_t)(n + 1) * sizeof(Word *), "intern", INTERN_LINE_RESORT_VECTOR));
    v[0] = h;
    Word *e = L(h);
    for (Word i = 1; i <= n; i++, e = L(e)) v[i] = e;
    std::sort(v + 1, v + n + 1, [](Word *x, Word *y) {
        return key_compare(x[INTERN_ARRAY], y[INTERN_ARRAY]) > 0;
    });
    bool equal = false;
    for (Word i = 0; i <= n; i++) {
        intern_link_set(&v[i][INTERN_LEFT], i < n ? v[i + 1] : nullptr);
        if (i > 0) {
            intern_link_set(&v[i][INTERN_RIGHT], v[i - 1]);
            v[i][2] |= SYMF_THREAD;
        }
        if (i > 1 && key_compare(v[i - 1][INTERN_ARRAY], v[i][INTERN_ARRAY]) == 0) equal = true;
    }
    pm_free(v);
    symtab_rebalance(h);
    if (equal) repoint_lists(h);
}
