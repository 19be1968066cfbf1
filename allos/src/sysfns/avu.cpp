// ⎕AVU: its stored pair, validation and default, the translation stack and the reverse lookup,
// and the two workspace-wide operations of the loader (reset everywhere, FORCE_AVU3).
#include "sysfns/avu.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "config.h"
#include "core/standins.h"
#include "err.h"
#include "dotnet/bridge.h"
#include "memory/acc.h"
#include "memory/regs.h"
#include "memory/unicode.h"
#include "names/ns.h"
#include "oo/classes.h"

static const char AVU_SOURCE[] = "quadavu";
enum AvuLine {
    AVU_LINE_RANK = 101, AVU_LINE_LENGTH = 102, AVU_LINE_RANGE = 103, AVU_LINE_REPEAT = 104,
    AVU_LINE_NONE = 105, AVU_LINE_MEMORY = 106, AVU_LINE_MISSING = 107,
};

static Word &avu_work() { return reg_ctx.regs[REG_WORK].value; }

// ---- The stored forms ----

static bool is_vector_of_256(Word v, int type) {
    if (!ws_is_block(v)) return false;
    Word *p = ws_ptr(v);
    return ws_kind(p) == BK_SIMPLE && ws_elem_type(p) == type && ws_rank(p) == 1 &&
           p[3] == 256;
}

static bool is_pair(Word v) {
    if (!ws_is_block(v)) return false;
    Word *p = ws_ptr(v);
    if (ws_kind(p) != BK_NESTED || ws_rank(p) != 1 || p[3] != 2) return false;
    return is_vector_of_256(ws_array_data(p)[0], ET_INT32) &&
           is_vector_of_256(ws_array_data(p)[1], ET_INT8);
}

// The code-point vector of a stored ⎕AVU (the pair's first item or a bare vector), or null.
static Word *code_points_of(Word v) {
    if (is_pair(v)) return ws_ptr(ws_array_data(ws_ptr(v))[0]);
    return is_vector_of_256(v, ET_INT32) ? ws_ptr(v) : nullptr;
}

// The ⎕AVU item of a SysVarBlock, or null when the block has none.
static Word *avu_item_of(Word block) {
    if (!ws_is_block(block)) return nullptr;
    Word *b = ws_ptr(block);
    if (ws_kind(b) != BK_NESTED || ws_array_count(b) <= SVB_AVU) return nullptr;
    return ws_array_data(b) + SVB_AVU;
}

void avu_pair_build(Word *slot) {
    int h = ws_heap_of(ws_ptr(*slot));
    int prev = h < 16 ? ws_select_heap(h) : -1;
    LocalRoot order;
    roots_link(&order, ws_word(ws_alloc_array(ET_INT8, 1, 256)));
    Word *pair = ws_alloc_array(ET_POINTER, 1, 2);
    // Both allocations done: nothing moves from here on.
    const int32_t *codes = reinterpret_cast<const int32_t *>(ws_array_data(ws_ptr(*slot)));
    uint8_t *ord = reinterpret_cast<uint8_t *>(ws_array_data(ws_ptr(order.value)));
    for (int i = 0; i < 256; i++) ord[i] = (uint8_t)i;
    std::sort(ord, ord + 256, [codes](uint8_t a, uint8_t b) {
        return (uint32_t)codes[a] < (uint32_t)codes[b];
    });
    ws_array_data(pair)[0] = *slot;  // the slot's reference and the root's move into the pair
    ws_array_data(pair)[1] = order.value;
    *slot = ws_word(pair);
    roots_unlink(&order);
    if (prev >= 0) ws_select_heap(prev);
}

// Rarg's items as code points, checked whole before anything is built.
static void avu_read_rarg(int32_t *codes) {
    Word *r = ws_ptr(Rarg());
    if ((ws_kind(r) == BK_SIMPLE || ws_kind(r) == BK_NESTED) && ws_rank(r) != 1)
        err_raise(EN_RANK, 0, 0, AVU_SOURCE, AVU_LINE_RANK);
    LocalRoot h;
    ws_add_ref(Rarg());
    roots_link(&h, Rarg());
    Accessor acc;
    acc_open(&acc, &h.value, 0);
    if (acc.count != 256) err_raise(EN_LENGTH, 0, 0, AVU_SOURCE, AVU_LINE_LENGTH);
    acc_set_target(&acc, &h.value, ET_INT32, 0);
    static uint8_t seen[65536 / 8];
    memset(seen, 0, sizeof seen);
    for (int i = 0; i < 256; i++) {
        acc_next(&acc);
        int32_t c;
        memcpy(&c, acc.item, sizeof c);
        if (c < 0 || c > 65535) err_raise(EN_DOMAIN, 0, 0, AVU_SOURCE, AVU_LINE_RANGE);
        if (seen[c >> 3] & (1 << (c & 7))) err_raise(EN_DOMAIN, 0, 0, AVU_SOURCE, AVU_LINE_REPEAT);
        seen[c >> 3] |= (uint8_t)(1 << (c & 7));
        codes[i] = c;
    }
    h.acc = nullptr;
    slot_release(&h.value);
    roots_unlink(&h);
}

void avu_assign() {
    int32_t codes[256];
    if (ws_is_block(Rarg())) avu_read_rarg(codes);
    else for (int i = 0; i < 256; i++) codes[i] = AvuTable[i];
    Word *v = ws_alloc_array(ET_INT32, 1, 256);
    v[2] |= TF_KEEP_TYPE;
    memcpy(ws_array_data(v), codes, sizeof codes);
    slot_release(&avu_work());
    avu_work() = ws_word(v);
    avu_pair_build(&avu_work());
}

int avu_check_current() {
    Word *item = avu_item_of(root_slot(RT_SYSVARS));
    if (!item) return 0;
    if (is_pair(*item)) return 1;
    if (!is_vector_of_256(*item, ET_INT32)) return 0;
    // An older stored form: upgraded in a root of its own, since the block may move meanwhile.
    LocalRoot h;
    ws_add_ref(*item);
    roots_link(&h, *item);
    avu_pair_build(&h.value);
    item = avu_item_of(root_slot(RT_SYSVARS));
    slot_release(item);
    *item = h.value;
    roots_unlink(&h);
    return 1;
}

Word *avu_current() {
    if (avu_check_current()) return ws_ptr(*avu_item_of(root_slot(RT_SYSVARS)));
    if (ws_current_heap() != 4) {
        int prev = ws_select_heap(4);
        Word *pair = avu_check_current() ? ws_ptr(*avu_item_of(root_slot(RT_SYSVARS))) : nullptr;
        ws_select_heap(prev);
        if (pair) return pair;
    }
    err_raise(EN_VALUE, 0, 0, AVU_SOURCE, AVU_LINE_MISSING);
}

void avu_current_vector() {
    Word codes = ws_array_data(avu_current())[0];
    ws_add_ref(codes);
    slot_release(&avu_work());
    avu_work() = codes;
}

void *bridge_send_avu() {
    const BridgeFn *bridge = bridge_select(0, 0, nullptr);
    if (!bridge || !bridge[BRIDGE_SEND_AVU]) return nullptr;
    uint16_t mapping[256];
    Word *vector = ws_ptr(ws_array_data(avu_current())[0]);
    const int32_t *codes = reinterpret_cast<const int32_t *>(ws_array_data(vector));
    for (int i = 0; i < 256; i++) mapping[i] = (uint16_t)codes[i];
    return bridge_slot<void *>(bridge, BRIDGE_SEND_AVU, (const void *)mapping);
}

// ---- The translation stack ----

static AvuStackEntry *avu_top;

AvuStackEntry *avu_stack(int op) {
    switch (op) {
    case AVU_PUSH: {
        Word *pair = avu_current();
        AvuStackEntry *e = static_cast<AvuStackEntry *>(malloc(sizeof(AvuStackEntry)));
        if (!e) err_raise(EN_LIMIT, 3, (uint64_t)ENOMEM << 32 | 1, AVU_SOURCE, AVU_LINE_MEMORY);
        memcpy(e->codes, ws_array_data(ws_ptr(ws_array_data(pair)[0])), sizeof e->codes);
        memcpy(e->order, ws_array_data(ws_ptr(ws_array_data(pair)[1])), sizeof e->order);
        e->link = avu_top;
        avu_top = e;
        return e;
    }
    case AVU_POP:
        if (avu_top) {
            AvuStackEntry *e = avu_top;
            avu_top = e->link;
            free(e);
        }
        return avu_top;
    case AVU_POP_ALL:
        while (avu_top) avu_stack(AVU_POP);
        return nullptr;
    default: return avu_top;
    }
}

int avu_to_classic(const AvuStackEntry *entry, uint32_t cp) {
    const uint8_t *end = entry->order + 256;
    const uint8_t *p = std::lower_bound(entry->order, end, cp, [entry](uint8_t pos, uint32_t c) {
        return entry->codes[pos] < c;
    });
    if (p == end || entry->codes[*p] != cp)
        err_raise(EN_TRANSLATION, 36, 0, AVU_SOURCE, AVU_LINE_NONE, (unsigned long)cp);
    return *p;
}

uint32_t avu_code_at(int i) {
    uint32_t c = avu_stack(AVU_PUSH)->codes[i & 255];
    avu_stack(AVU_POP);
    return c;
}

// ---- Workspace-wide operations ----

// The SysVarBlock of a space record, or 0.
static Word space_block(Word *block) {
    Word type = block[2] & 0xFFFF;
    if (type == NS_RECORD_TYPE) return block[NS_SYSVARS];
    if (type == CLASS_LEVEL_TYPE) return block[CL_SYSVARS];  // a class level's own block
    return 0;
}

// Stores the work register's pair (counted) as the block's ⎕AVU.
static Word *reset_one(Word *block) {
    Word *item = avu_item_of(space_block(block));
    if (item) {
        ws_add_ref(avu_work());
        slot_release(item);
        *item = avu_work();
    }
    return block;
}

void avu_reset_all() {
    avu_assign();
    ws_walk_blocks(reset_one);  // stores allocate nothing, so nothing moves under the walk
    Word *item = avu_item_of(root_slot(RT_SYSVARS));
    if (item) {
        ws_add_ref(avu_work());
        slot_release(item);
        *item = avu_work();
    }
    slot_release(&avu_work());
}

// Stops at the first space record whose ⎕AVU is a code-point vector without the code point.
static Word *lacks_code_point(Word *block, void *data) {
    if ((block[2] & 0xFFFF) != NS_RECORD_TYPE) return block;
    Word *item = avu_item_of(block[NS_SYSVARS]);
    Word *v = item ? code_points_of(*item) : nullptr;
    if (!v) return block;
    int32_t k = *static_cast<int32_t *>(data);
    const int32_t *c = reinterpret_cast<const int32_t *>(ws_array_data(v));
    return std::find(c, c + 256, k) == c + 256 ? nullptr : block;
}

// Each space found gets a new code-point vector rather than a change in place: another block
// may share the old vector with an order that would no longer fit it.
void avu_force3() {
    const char16_t *text = config_value(u"FORCE_AVU3");
    if (!text || !*text) return;
    int64_t k64 = config_decimal(text, nullptr);
    if (k64 < 0 || k64 > 65535) return;
    int32_t k = (int32_t)k64;
    for (;;) {
        Word *ns = ws_walk_blocks_until(lacks_code_point, &k);
        if (!ns) break;
        LocalRoot block, v;
        roots_link(&block, ns[NS_SYSVARS]);
        ws_add_ref(block.value);
        roots_link(&v, ws_word(ws_alloc_array(ET_INT32, 1, 256)));
        Word *old = code_points_of(*avu_item_of(block.value));
        int32_t *d = reinterpret_cast<int32_t *>(ws_array_data(ws_ptr(v.value)));
        memcpy(d, ws_array_data(old), 256 * sizeof(int32_t));
        d[3] = k;
        ws_ptr(v.value)[2] |= TF_KEEP_TYPE;
        avu_pair_build(&v.value);
        Word *item = avu_item_of(block.value);
        slot_release(item);
        *item = v.value;
        roots_unlink(&v);
        slot_release(&block.value);
        roots_unlink(&block);
    }
}
