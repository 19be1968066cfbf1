// Pointer walkers, one per block kind: which words of a block hold block pointers, in a
// fixed order. The release cascade, compaction, the collector and the checks all walk
// through this table. Slots marked "if >= 512" are visited only when they hold a block
// pointer, or always when the caller asks for all slots.
//
// The table is KindWalkers.
#include <initializer_list>

#include "err.h"
#include "memory/regs.h"
#include "memory/ws.h"

static inline void visit(SlotFn fn, Word *slot, void *ctx) { fn(slot, ctx); }
static inline void visit_ptr(SlotFn fn, Word *slot, int all, void *ctx) {
    if (all || (uint64_t)*slot >= SMALL_CODE_LIMIT) fn(slot, ctx);
}
static inline void visit_words(SlotFn fn, Word *p, std::initializer_list<int> words, void *ctx) {
    for (int w : words) fn(p + w, ctx);
}

// An accessor reading pointers holds its current item uncounted: it is a root too.
static void visit_accessor_item(SlotFn fn, Accessor *acc, void *ctx) {
    if (acc && acc->target_type == ET_POINTER) fn(acc_item_slot(acc), ctx);
}

static void walk_regctx(SlotFn fn, Word *slot, int all, void *ctx) {
    if (ws_ptr(*slot) != reinterpret_cast<Word *>(&reg_ctx)) sys_error(212);
    RegContext &c = reg_ctx;
    for (int r = REG_COUNT - 1; r >= 0; r--) {
        visit(fn, &c.regs[r].value, ctx);
        visit_accessor_item(fn, c.regs[r].acc, ctx);
    }
    visit(fn, &c.scratch, ctx);
    visit(fn, &c.root_table[30], ctx);
    for (LocalRoot *r = roots_head; r; r = r->next) {
        if (!all && (uint64_t)r->value < SMALL_CODE_LIMIT) continue;
        visit(fn, &r->value, ctx);
        visit_accessor_item(fn, r->acc, ctx);
    }
    visit(fn, &c.local_names, ctx);
    visit(fn, &c.frame_list, ctx);
    for (Word &s : c.shared_scalars) visit(fn, &s, ctx);
    visit(fn, &c.spare_root, ctx);
    visit(fn, &c.smallint_cache, ctx);
    visit_ptr(fn, &c.pfunction, all, ctx);
    Word *rt = c.root_table;
    visit_ptr(fn, &rt[0], all, ctx);
    for (int i = 1; i <= 12; i++) visit(fn, &rt[i], ctx);
    for (int i = 15; i >= 13; i--) visit(fn, &rt[i], ctx);
    for (int i = 23; i >= 16; i--) visit(fn, &rt[i], ctx);
    visit_words(fn, rt, {25, 24, 26, 27, 28, 29, 31, 32, 33, 34}, ctx);
    for (int i = 37; i <= 50; i++) visit(fn, &rt[i], ctx);
    for (int i = 52; i <= 80; i++) visit(fn, &rt[i], ctx);
    // The GUI registers, past the context's own words.
    for (RegSlot &r : c.gui_regs) {
        visit(fn, &r.value, ctx);
        visit_accessor_item(fn, r.acc, ctx);
    }
}

static void walk_symbol(SlotFn fn, Word *slot, int, void *ctx) {
    Word *p = ws_ptr(*slot);
    visit_words(fn, p, {3, 4, 5}, ctx);
    if (p[2] & 0x80000000) visit(fn, p + 6, ctx);
}

static void walk_ptrlist(SlotFn fn, Word *slot, int, void *ctx) {
    Word *p = ws_ptr(*slot);
    Word n = (p[2] >> 4) & 0xFFF;
    for (Word i = 0; i < n; i++) visit(fn, p + 3 + i, ctx);
}

static void walk_fnbody(SlotFn fn, Word *slot, int, void *ctx) {
    visit_words(fn, ws_ptr(*slot), {3, 4, 5, 6, 8, 9, 10, 11}, ctx);
}

static void walk_fourslot(SlotFn fn, Word *slot, int, void *ctx) {
    visit_words(fn, ws_ptr(*slot), {3, 4, 5, 6}, ctx);
}

static void walk_record(SlotFn fn, Word *slot, int all, void *ctx) {
    Word *p = ws_ptr(*slot);
    visit(fn, p + 3, ctx);  // the frame link
    int sub = (int)((p[2] >> 4) & 0xFF);
    switch ((p[2] >> 12) & 15) {
    case 2:
        visit(fn, p + 4, ctx);
        visit(fn, p + 5, ctx);
        visit_ptr(fn, p + 6, all, ctx);
        visit(fn, p + 7, ctx);
        break;
    case 3:
        visit_words(fn, p, {9, 7, 6, 4, 12}, ctx);
        visit_ptr(fn, p + 11, all, ctx);
        if ((p[2] >> 28) & 15) visit(fn, p + 23, ctx);
        if (sub == 5 || sub == 6) visit(fn, p + 18, ctx);
        else if (sub == 8 || sub == 9) visit_words(fn, p, {19, 18}, ctx);
        break;
    case 4:  // n entries of three words; the first two of each hold pointers
        for (Word i = p[4] - 1; i >= 0; i--) {
            visit(fn, p + 5 + 3 * i, ctx);
            visit(fn, p + 6 + 3 * i, ctx);
        }
        break;
    case 5:
    case 9:
        for (Word i = p[4] - 1; i >= 0; i--) visit_ptr(fn, p + 5 + i, all, ctx);
        break;
    case 7:
        visit(fn, p + 4, ctx);
        break;
    case 8:
        visit_words(fn, p, {4, 5, 6, 8, 9, 10, 12, 13}, ctx);
        break;
    default:
        break;
    }
}

static void walk_code(SlotFn fn, Word *slot, int, void *ctx) {
    Word *p = ws_ptr(*slot);
    visit_words(fn, p, {3, 4}, ctx);
    switch ((p[2] >> 20) & 15) {
    case 1:
        visit_words(fn, p, {5, 6}, ctx);
        if (((p[2] >> 24) & 15) == 1)
            for (Word i = p[8]; i >= 1; i--) visit(fn, p + 8 + i, ctx);
        if (((p[2] >> 24) & 15) == 2) visit(fn, p + 9, ctx);  // a callback's bound function
        break;
    case 2:
    case 4:
        visit_words(fn, p, {5, 6}, ctx);
        break;
    case 3:
    case 5:
        visit(fn, p + 5, ctx);
        break;
    default:
        break;
    }
}

static void walk_nested(SlotFn fn, Word *slot, int, void *ctx) {
    Word *p = ws_ptr(*slot);
    Word n = ws_array_count(p);
    if (n == 0) n = 1;  // the prototype
    Word *d = ws_array_data(p);
    for (Word i = 0; i < n; i++) visit(fn, d + i, ctx);
}

static void walk_extobj(SlotFn fn, Word *slot, int, void *ctx) {
    Word *p = ws_ptr(*slot);
    switch ((p[2] >> 4) & 15) {
    case 0:
    case 1:
        visit_words(fn, p, {3, 4}, ctx);
        break;
    case 2:
        visit_words(fn, p, {3, 4, 5}, ctx);
        break;
    case 3:
        visit(fn, p + 3, ctx);
        break;
    default:
        break;
    }
}

static void walk_fnnode(SlotFn fn, Word *slot, int all, void *ctx) {
    Word *p = ws_ptr(*slot);
    for (int w = 3; w <= 5; w++) visit_ptr(fn, p + w, all, ctx);
}

static void walk_indirect(SlotFn fn, Word *slot, int, void *ctx) {
    Word *p = ws_ptr(*slot);
    visit(fn, p + 3, ctx);
    switch ((p[2] >> 4) & 0xFFF) {
    case 2: case 9: case 10: case 11: case 15: case 19: case 23:
        visit_words(fn, p, {4, 5, 6}, ctx);
        // A reference object of 9 words links the symbol entry that holds it.
        if (((p[2] >> 4) & 0xFFF) == 11 && ws_block_words(p) >= 9) visit(fn, p + 8, ctx);
        break;
    case 14:  // a property element reference: word 7 the IndexersSpecified of its bracket
        visit_words(fn, p, {4, 5, 6, 7}, ctx);
        break;
    case 4: case 5: case 6: case 7: case 8: case 18:
        visit_words(fn, p, {5, 4}, ctx);
        break;
    case 12:
        visit_words(fn, p, {5, 4, 6, 8}, ctx);
        if ((p[2] >> 16) & 0xFF) visit_words(fn, p, {9, 10, 11, 12}, ctx);
        break;
    case 13:
        visit_words(fn, p, {4, 5}, ctx);
        break;
    case 16: case 20: case 27: case 28:
        visit(fn, p + 4, ctx);
        break;
    case 17:
        visit_words(fn, p, {8, 4, 5, 6}, ctx);
        break;
    case 22:
        visit(fn, p + 5, ctx);
        break;
    case 24:
        visit_words(fn, p, {6, 7, 9, 10}, ctx);
        break;
    case 25:
        visit_words(fn, p, {4, 7}, ctx);
        break;
    case 26:  // a data source: word 12 holds the parent's id, no pointer
        visit_words(fn, p, {8, 9, 10, 11}, ctx);
        break;
    case 29:
        visit_words(fn, p, {6, 7}, ctx);
        break;
    default:
        break;
    }
}

static void walk_none(SlotFn, Word *, int, void *) {}

// A nested display layout: the first word of each of its p[3] pairs from word 9 (its items'
// layouts), then its column set (word 6) and row set (word 5); word 7 is a format word.
static void walk_pairs(SlotFn fn, Word *slot, int, void *ctx) {
    Word *p = ws_ptr(*slot);
    if (((p[2] >> 8) & 0xFF) != 6) return;
    for (Word j = p[3] - 1; j >= 0; j--) visit(fn, p + 9 + 2 * j, ctx);
    visit_words(fn, p, {6, 5}, ctx);
}

// The first word of a tagged table's entries and their stride, or 0 for a layout without
// pointers.
static int tagged_layout(const Word *p, int *stride) {
    switch ((p[2] >> 12) & 15) {
    case 0: *stride = 5; return 6;
    case 3: *stride = 5; return 7;
    case 1: case 2: case 4: *stride = 6; return 7;
    default: *stride = 0; return 0;
    }
}

Word ws_tagged_words(const Word *p) {
    int stride, first = tagged_layout(p, &stride);
    // The walker reads from the last entry down until it has met the table's pointers.
    bool read = first && ((p[2] >> 16) & 0xFFFF) > 0;
    return read ? first + stride * (p[3] & 0xFFFF) : 3;
}

static void walk_tagged(SlotFn fn, Word *slot, int, void *ctx) {
    Word *p = ws_ptr(*slot);
    Word entries = p[3] & 0xFFFF;
    Word pointers = (p[2] >> 16) & 0xFFFF;
    int stride, first = tagged_layout(p, &stride);
    if (!first) return;
    for (Word i = entries - 1; i >= 0 && pointers > 0; i--) {
        Word *e = p + first + stride * i;
        if ((e[0] & 15) == ET_POINTER) {
            visit(fn, e + 1, ctx);
            pointers--;
        }
    }
}

KindWalker KindWalkers[16] = {
    walk_regctx, walk_symbol, walk_ptrlist, walk_fnbody, walk_fourslot, walk_record,
    walk_code,   walk_nested, walk_extobj,  walk_fnnode, walk_indirect, walk_none,
    walk_pairs,  walk_tagged, walk_none,    walk_none,
};
