// The address tree of journaled compaction: an AVL tree over a fixed pool of records.
//
// Insertion and removal recurse over the tree's height (at most 1.45·log2 of the pool, so a
// few dozen frames); the walk is in order with an explicit stack.
#include "files/component/addrtree.h"

#include <cstring>

#include "files/component/cfstore.h"

static AddrRecord *rec(AddrTree *t, uint64_t i) { return &t->pool[i - 1]; }
static int64_t height_bias(AddrTree *t, uint64_t i) { return i ? rec(t, i)->balance : 0; }

static uint64_t rotate_left(AddrTree *t, uint64_t n) {
    AddrRecord *a = rec(t, n);
    uint64_t r = a->right;
    AddrRecord *b = rec(t, r);
    a->right = b->left;
    b->left = n;
    // Balances after a single rotation, from the classic height algebra.
    int64_t ab = a->balance, bb = b->balance;
    a->balance = ab - 1 - (bb > 0 ? bb : 0);
    b->balance = bb - 1 + (a->balance < 0 ? a->balance : 0);
    return r;
}

static uint64_t rotate_right(AddrTree *t, uint64_t n) {
    AddrRecord *a = rec(t, n);
    uint64_t l = a->left;
    AddrRecord *b = rec(t, l);
    a->left = b->right;
    b->right = n;
    int64_t ab = a->balance, bb = b->balance;
    a->balance = ab + 1 - (bb < 0 ? bb : 0);
    b->balance = bb + 1 + (a->balance > 0 ? a->balance : 0);
    return l;
}

// Node n out of balance by two: rotated back.
static uint64_t rebalance(AddrTree *t, uint64_t n) {
    AddrRecord *a = rec(t, n);
    if (a->balance > 1) {
        if (height_bias(t, a->right) < 0) a->right = rotate_right(t, a->right);
        return rotate_left(t, n);
    }
    if (a->balance < -1) {
        if (height_bias(t, a->left) > 0) a->left = rotate_left(t, a->left);
        return rotate_right(t, n);
    }
    return n;
}

static uint64_t insert_at(AddrTree *t, uint64_t n, uint64_t x, int *grew) {
    if (!n) {
        *grew = 1;
        return x;
    }
    AddrRecord *a = rec(t, n);
    uint64_t key = rec(t, x)->address;
    if (key < a->address) {
        a->left = insert_at(t, a->left, x, grew);
        a = rec(t, n);
        if (*grew) a->balance--;
    } else {
        a->right = insert_at(t, a->right, x, grew);
        a = rec(t, n);
        if (*grew) a->balance++;
    }
    if (!*grew) return n;
    if (a->balance == 0) {
        *grew = 0;
        return n;
    }
    if (a->balance == 1 || a->balance == -1) return n;
    *grew = 0;
    return rebalance(t, n);
}

// After a child of n lost height on side (-1 left, +1 right): n's new subtree root.
static uint64_t shrank(AddrTree *t, uint64_t n, int side, int *shorter) {
    AddrRecord *a = rec(t, n);
    a->balance -= side;
    if (a->balance == 1 || a->balance == -1) {
        *shorter = 0;
        return n;
    }
    if (a->balance == 0) return n;  // shorter stays set
    uint64_t child = a->balance > 0 ? a->right : a->left;
    int64_t cb = rec(t, child)->balance;
    uint64_t r = rebalance(t, n);
    // A single rotation over an even child keeps the height.
    if (cb == 0) *shorter = 0;
    return r;
}

static uint64_t remove_min(AddrTree *t, uint64_t n, uint64_t *min, int *shorter) {
    AddrRecord *a = rec(t, n);
    if (!a->left) {
        *min = n;
        *shorter = 1;
        return a->right;
    }
    a->left = remove_min(t, a->left, min, shorter);
    return *shorter ? shrank(t, n, -1, shorter) : n;
}

static uint64_t remove_at(AddrTree *t, uint64_t n, uint64_t key, uint64_t *found, int *shorter) {
    if (!n) {
        *shorter = 0;
        return 0;
    }
    AddrRecord *a = rec(t, n);
    if (key < a->address) {
        a->left = remove_at(t, a->left, key, found, shorter);
        return *shorter ? shrank(t, n, -1, shorter) : n;
    }
    if (key > a->address) {
        a->right = remove_at(t, a->right, key, found, shorter);
        return *shorter ? shrank(t, n, 1, shorter) : n;
    }
    *found = n;
    if (!a->left || !a->right) {
        *shorter = 1;
        return a->left ? a->left : a->right;
    }
    uint64_t m;
    uint64_t r = remove_min(t, a->right, &m, shorter);
    AddrRecord *b = rec(t, m);
    b->left = a->left;
    b->right = r;
    b->balance = a->balance;
    return *shorter ? shrank(t, m, 1, shorter) : m;
}

static uint64_t highest(AddrTree *t) {
    uint64_t n = t->root;
    while (n && rec(t, n)->right) n = rec(t, n)->right;
    return n;
}

int addr_tree_remove(AddrTree *t, uint64_t address) {
    uint64_t found = 0;
    int shorter = 0;
    t->root = remove_at(t, t->root, address, &found, &shorter);
    if (!found) return 0;
    AddrRecord *r = rec(t, found);
    memset(r, 0, sizeof *r);
    r->left = t->free_list;
    t->free_list = found;
    t->count--;
    return 1;
}

void addr_tree_insert(AddrTree *t, uint64_t address, uint64_t parent) {
    if (t->count == t->capacity) {
        uint64_t h = highest(t);
        if (!h || address >= rec(t, h)->address) return;
        addr_tree_remove(t, rec(t, h)->address);
    }
    uint64_t x;
    if (t->free_list) {
        x = t->free_list;
        t->free_list = rec(t, x)->left;
    } else {
        x = ++t->used;
    }
    AddrRecord *r = rec(t, x);
    *r = {address, parent, 0, 0, 0};
    int grew = 0;
    t->root = insert_at(t, t->root, x, &grew);
    t->count++;
}

AddrRecord *addr_tree_find(AddrTree *t, uint64_t address) {
    for (uint64_t n = t->root; n;) {
        AddrRecord *a = rec(t, n);
        if (address == a->address) return a;
        n = address < a->address ? a->left : a->right;
    }
    return nullptr;
}

uint64_t addr_tree_walk(AddrTree *t, AddrVisit visit, uint64_t counter, void *context) {
    uint64_t stack[128];
    int top = 0;
    uint64_t n = t->root;
    while (n || top) {
        while (n) {
            if (top == 128) return counter;  // deeper than any AVL tree of 2^64 records
            stack[top++] = n;
            n = rec(t, n)->left;
        }
        n = stack[--top];
        counter = visit(t, rec(t, n), counter, context);
        n = rec(t, n)->right;
    }
    return counter;
}

void addr_tree_collect(AddrTree *t, uint64_t address, uint64_t parent, int levels_below,
                       uint64_t threshold) {
    if (!address) return;
    if (address > threshold)
        addr_tree_insert(t, address, levels_below ? parent : parent | ADDR_KIND_BLOCK);
    if (!levels_below) return;
    // The node's slots are copied out: the cache entry may go with the next read.
    uint64_t slots[16];
    memcpy(slots, cf_block_get(address, CF_CACHE_INDEX, 0), sizeof slots);
    for (uint64_t child : slots) addr_tree_collect(t, child, address, levels_below - 1, threshold);
}

AddrTree addr_tree_build(AddrRecord *pool, uint64_t capacity, uint64_t threshold) {
    AddrTree t = {pool, capacity, 0, 0, 0, 0};
    TieSlot *s = cf_current;
    uint64_t acm = hdr_u64(&s->hdr, HO_ACM_BLOCK);
    if (acm > threshold) addr_tree_insert(&t, acm, ADDR_KIND_BLOCK);
    addr_tree_collect(&t, hdr_u64(&s->hdr, HO_INDEX_ROOT), 0, s->hdr.bytes[HO_DEPTH], threshold);
    return t;
}
