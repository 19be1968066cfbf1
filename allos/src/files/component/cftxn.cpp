// Component-file transactions: the transaction ID, the guard and the transaction I-beams.
#include "files/component/cftxn.h"

#include <cmath>
#include <cstring>

#include "files/component/cfaccess.h"
#include "files/component/cfjournal.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/util.h"

static constexpr char CFTXN_SOURCE[] = "cftxn";

uint64_t txn_id;

static Word *cftxn_array_of(Word v) { return (uint64_t)v >= SMALL_CODE_LIMIT ? ws_ptr(v) : nullptr; }

static void cftxn_result_set(Word *p) {
    slot_release(&Rslt());
    Rslt() = ws_word(p);
}

// A file still being made (⎕FCOPY's target) takes no part: nobody else can tie it yet.
int txn_active() { return txn_id != 0 && !cf_current->excluded && !cf_current->creating; }

void txn_guard() {
    if (txn_active()) cf_error(EN_FILE_ACCESS, CFD_TRANSACTION_ACTIVE, 0, CFTXN_SOURCE, 1);
}

// ---- I-beams ----

// The one item of a simple numeric argument as an unsigned 64-bit whole number: 0 when it is
// not one.
static int item_unsigned(Word *p, uint64_t *v) {
    int t = ws_elem_type(p);
    if (t == ET_INT64) {
        int64_t x = reinterpret_cast<int64_t *>(ws_array_data(p))[0];
        if (x < 0) return 0;
        *v = (uint64_t)x;
        return 1;
    }
    if (t < ET_BOOL || t > ET_DOUBLE) return 0;
    double d = pk_item_as_double(p, 0, 0.5);
    if (!(d >= 0) || d >= 18446744073709551616.0 || d != std::floor(d)) return 0;
    *v = (uint64_t)d;
    return 1;
}

void ibeam_txn_id() {
    Word *p = cftxn_array_of(Rarg());
    if (!p || ws_array_count(p) != 1) err_raise(EN_LENGTH, CFD_RIGHT_ARGUMENT, 0, CFTXN_SOURCE, 10);
    uint64_t id;
    if (ws_kind(p) != BK_SIMPLE || !item_unsigned(p, &id)) err_raise(EN_DOMAIN, CFD_OPTION_VALUE, 0, CFTXN_SOURCE, 11);
    uint64_t old = txn_id;
    if (id != old)
        for (TieSlot &s : TieTable) s.excluded = 0;
    txn_id = id;
    // Exact up to 2^53; above it the number is a double.
    cftxn_result_set(old <= ((uint64_t)1 << 53) ? pk_int64_scalar((int64_t)old) : pk_float_scalar((double)old));
}

void ibeam_txn_exclude() {
    Word *l = cftxn_array_of(Larg());
    int64_t flag;
    if (!l || ws_array_count(l) != 1) err_raise(EN_LENGTH, CFD_OPTION_VALUE, 0, CFTXN_SOURCE, 20);
    if (ws_kind(l) != BK_SIMPLE || !tie_item_integer(l, 0, &flag) || flag < 0 || flag > 1)
        err_raise(EN_DOMAIN, CFD_OPTION_VALUE, 0, CFTXN_SOURCE, 21);
    TieSlot *s = tie_find(1);
    cf_current = nullptr;
    if (!txn_id) err_raise(EN_FILE_ACCESS, CFD_NO_TRANSACTION_ID, 0, CFTXN_SOURCE, 22);
    if (!s->transactions) err_raise(EN_FILE_ACCESS, CFD_NO_TRANSACTIONS, 0, CFTXN_SOURCE, 23);
    int old = s->excluded;
    s->excluded = (uint8_t)flag;
    cftxn_result_set(pk_int_scalar(old));
}

// ---- The working header ----

static int transaction_kind(const TieSlot *s) {
    CfKindProps p;
    return s->layout.extended && cf_kind_decode(s->hdr.bytes[HO_KIND], &p) == 0 && p.b;
}

int txn_header_redirect(TieSlot *s, int reading) {
    if (s->header_at || s->frozen || !transaction_kind(s)) return 0;
    uint64_t a = hdr_u64(&s->hdr, HO_TXN_HEADER);
    if (!a || (reading && hdr_u64(&s->hdr, HO_JOURNAL_ADDR))) return 0;
    const CompFileHeader *h = &s->hdr;
    s->committed = {hdr_u64(h, HO_INDEX_ROOT), hdr_u64(h, HO_ACM_BLOCK), hdr_u32(h, HO_FIRST),
                    hdr_u32(h, HO_NEXT), hdr_u32(h, HO_INDEX_BASE), h->bytes[HO_DEPTH]};
    s->header_at = a;
    return 1;
}

// ---- Opening and ending ----

static uint64_t node_bytes() { return (uint64_t)cf_current->layout.node_size; }

static uint64_t *index_node(uint64_t a, int flags) {
    if (a < hdr_u64(&cf_current->hdr, HO_HEADER_LEN)) cf_error(EN_FILE_DAMAGED, CFD_COMPONENT_TREE, 0, CFTXN_SOURCE, 30);
    return static_cast<uint64_t *>(cf_block_get(a, CF_CACHE_INDEX, flags));
}

// The digit of position p that selects the entry at level (1 below the root) of a tree of
// depth levels.
static int digit(uint64_t p, int depth, int level) { return (int)(p >> (4 * (depth - level)) & 15); }

// Drops an index node from the cache and frees its block.
static void cftxn_node_free(uint64_t a) {
    index_node(a, 0);
    cf_block_drop(a, CF_CACHE_INDEX);
    cf_free(a, node_bytes());
}

// Frees what committed node c refers to and working node w (0: none) does not share, level
// levels above the components. Each freed entry is replaced by the working one in the same
// commit, so that a crash never leaves the committed tree naming free space.
static void free_unshared(uint64_t c, uint64_t w, int level) {
    for (int k = 0; k < 16; k++) {
        uint64_t ce = index_node(c, 0)[k];
        uint64_t we = w ? index_node(w, 0)[k] : 0;
        if (!ce || ce == we) continue;
        if (level == 1) {
            xv_free_leaf(ce);
        } else {
            free_unshared(ce, we, level - 1);
            cftxn_node_free(ce);
        }
        index_node(c, CF_BLOCK_DIRTY)[k] = we;
        jnl_commit();
    }
}

void txn_end() {
    TieSlot *s = cf_current;
    uint64_t wh = hdr_u64(&s->hdr, HO_TXN_HEADER);
    if (!wh) return;
    // Only a tie that reads the working header knows the committed state it must free.
    if (!s->header_at) cf_error(EN_FILE_DAMAGED, CFD_HEADER, 0, CFTXN_SOURCE, 31);
    TxnView c = s->committed;
    int wd = s->hdr.bytes[HO_DEPTH];
    uint64_t wn = hdr_u64(&s->hdr, HO_INDEX_ROOT);
    // The working node that covers the committed tree's range (a tree of depth 0 holds no
    // component). A working tree cannot be shallower: nothing trims it during a transaction.
    int walk = c.depth > 0 && c.root && wd >= c.depth;
    if (walk) {
        for (int i = 0; i < wd - c.depth && wn; i++) wn = index_node(wn, 0)[0];
        if (c.root != wn) free_unshared(c.root, wn, c.depth);
    }
    // The last commit: the committed root, the old access matrix and the working header's
    // block go, and the base header takes the working state.
    if (walk && c.root != wn) cftxn_node_free(c.root);
    uint64_t acm = hdr_u64(&s->hdr, HO_ACM_BLOCK);
    if (c.acm && c.acm != acm) xv_free_leaf(c.acm);
    cf_free(wh, hdr_u64(&s->hdr, HO_HEADER_LEN));
    hdr_set_u64(&s->hdr, HO_TXN_HEADER, 0);
    hdr_set_u64(&s->hdr, HO_TXN_OWNER, 0);
    s->header_at = 0;
    s->dirty = 1;
    jnl_commit();
    if (hdr_u32(&s->hdr, HO_FIRST) != hdr_u32(&s->hdr, HO_NEXT)) {
        cf_index_trim();
        if (s->dirty) jnl_commit();
    }
}

void txn_begin_write() {
    TieSlot *s = cf_current;
    uint64_t wh = hdr_u64(&s->hdr, HO_TXN_HEADER);
    if (!txn_active()) {
        if (s->transactions && wh) txn_end();
        return;
    }
    if (!s->transactions) cf_error(EN_FILE_ACCESS, CFD_NO_TRANSACTIONS, 0, CFTXN_SOURCE, 40);
    if (wh && hdr_u64(&s->hdr, HO_TXN_OWNER) != txn_id) {
        txn_end();
        wh = 0;
    }
    if (wh) return;
    // The working header gets a block of its own; the commit writes the base header naming it,
    // then the working header there.
    uint64_t a = cf_alloc(hdr_u64(&s->hdr, HO_HEADER_LEN));
    hdr_set_u64(&s->hdr, HO_TXN_HEADER, a);
    hdr_set_u64(&s->hdr, HO_TXN_OWNER, txn_id);
    s->dirty = 1;
    jnl_commit();
}

// ---- Copy-on-write ----

int txn_unshare_path(uint64_t p) {
    TieSlot *s = cf_current;
    if (!txn_active() || !s->header_at) return 0;
    TxnView c = s->committed;
    if (p < c.base || p - c.base >= (uint64_t)(c.next - c.first)) return 0;
    int wd = s->hdr.bytes[HO_DEPTH], cd = c.depth;
    if (cd == 0 || wd < cd || wd > 8) return 0;
    uint64_t wpath[8], cpath[8];
    uint64_t a = hdr_u64(&s->hdr, HO_INDEX_ROOT);
    for (int l = 1; l <= wd; l++) {
        wpath[l - 1] = a;
        a = index_node(a, 0)[digit(p, wd, l)];
    }
    uint64_t working_leaf = a;
    a = c.root;
    for (int l = 1; l <= cd; l++) {
        cpath[l - 1] = a;
        a = index_node(a, 0)[digit(p, cd, l)];
    }
    uint64_t committed_leaf = a;
    // Top down from the committed root's level: a node both trees share gets a working copy,
    // and its working parent (already a copy, or the header) names the copy.
    int off = wd - cd;
    for (int i = 0; i < cd; i++) {
        if (wpath[i + off] != cpath[i]) continue;
        uint64_t slots[16];
        memcpy(slots, index_node(cpath[i], 0), sizeof slots);
        uint64_t *n = static_cast<uint64_t *>(cf_block_get(0, CF_CACHE_INDEX, CF_BLOCK_DIRTY | CF_BLOCK_FILL));
        memcpy(n, slots, sizeof slots);
        uint64_t copy = cf_block_entry->address;
        if (i + off == 0) {
            hdr_set_u64(&s->hdr, HO_INDEX_ROOT, copy);
            s->dirty = 1;
        } else {
            index_node(wpath[i + off - 1], CF_BLOCK_DIRTY)[digit(p, wd, i + off)] = copy;
        }
        wpath[i + off] = copy;
    }
    return working_leaf && working_leaf == committed_leaf;
}

int txn_committed_matrix(uint64_t address) {
    TieSlot *s = cf_current;
    return txn_active() && s->header_at && s->committed.acm == address;
}

void ibeam_txn_touch() {
    TieSlot *s = tie_find(1);
    int b = s->transactions;
    if (b) {
        if (s->read_only || s->opt_read_only) cf_error(EN_FILE_ACCESS, CFD_READ_ONLY, 0, CFTXN_SOURCE, 50);
        cf_op_begin(2);
        cf_current = s;
        cf_op_end(1);
    }
    cf_current = nullptr;
    cftxn_result_set(pk_int_scalar(b));
}
