// Value sizes (see valsize.h).
//
// The generic traversal walks everything the value reaches (kinds 5-10 descended; a space's
// table walked entry by entry); its pre routine asks the accounting what each block adds and
// whether to go on below it. Each block counts once: a block that more than one slot holds (its
// count above 2, the walk's own slot being one) is registered in the object-identity map, and
// when it is met again it is neither counted nor descended. A block held once can be met again
// only below a block held more than once, which stops the second visit already. The root is
// met once (at depth 0) whatever holds it.
//
// Not measured yet: the file behind an external value (kind 10, subtype 0), whose owner record
// has no file-system side yet; such a value counts nothing. Type-library objects cannot arise
// yet. The GUI object of a space (its word 9) is walked by its record's layout code, so a
// space's size counts its object block with what the block holds.
#include "memory/walks/valsize.h"

#include "core/nested/trav.h"
#include "err.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "names/objmap.h"
#include "names/symtab.h"
#include "sysfns/sysvar.h"
#include "wsimage/xarr.h"
#include "sysfns/errtext.h"

Word ws_size_deepest;

namespace {

const int32_t OBJSIZE_LINE_SUBTYPE = 99;
const int REG_SIZE = 9;  // the work register that holds the value being measured
const Word SIZE_KINDS = 0x7E0;

Word words_of(Word v) { return ws_is_block(v) ? ws_block_words(ws_ptr(v)) : 0; }

void add_child_words(Word *slot, void *ctx) { *static_cast<Word *>(ctx) += words_of(*slot); }

// A function body's own children bring, for a class-12 symbol, the block in its word 5.
void add_body_child_words(Word *slot, void *ctx) {
    add_child_words(slot, ctx);
    Word *q = ws_is_block(*slot) ? ws_ptr(*slot) : nullptr;
    if (q && ws_kind(q) == BK_SYMBOL && sym_class(q) == 12) *static_cast<Word *>(ctx) += words_of(q[5]);
}

// The words of the blocks a block's slots hold.
Word child_words(Word *p) {
    Word n = 0;
    ws_block_slots(p, add_child_words, &n);
    return n;
}

SizeAccountFn walk_account;
Word walk_words;
int walk_heap;  // the heap of the first block, for the same-heap accounting

Word size_pre(Word *slot, Word depth, Word flags, Word) {
    if (!ws_is_block(*slot)) return flags;
    if (depth > 0 && ws_ptr(*slot)[1] > 2 && objmap_register(nullptr, slot) != -1) return 0;
    SizeCount c = walk_account(ws_ptr(*slot), depth);
    walk_words += c.words;
    return c.descend ? flags : 0;
}

}  // namespace

SizeCount size_default(Word *p, Word) {
    Word size = ws_block_words(p);
    switch (ws_kind(p)) {
    case BK_SYMBOL:
        return {size + (size == 6 ? words_of(p[5]) : 0), true};
    case BK_FNBODY: {
        Word n = size + child_words(p);
        if (ws_is_block(p[3])) ws_block_slots(ws_ptr(p[3]), add_body_child_words, &n);
        return {n, true};
    }
    case BK_RECORD:
        if (frame_class(p) == 5 && frame_subtype(p) == 0x14)
            return {size + child_words(p) + (ws_is_block(p[7]) ? child_words(ws_ptr(p[7])) : 0), true};
        return {size, true};
    case BK_CODE:
        return {size + words_of(p[4]), true};
    case BK_NESTED:
    case BK_FNNODE:
        return {size, true};
    case BK_INDIRECT:
        switch ((p[2] >> 4) & 0xFFF) {
        case 0: return {0, false};  // the file behind it: not measured yet
        case 4: case 5: case 6: case 7: case 8: case 9: case 10: case 12: case 13: case 16:
        case 17: case 22: case 26: case 28:
            return {size, true};
        case 20: return {size, false};
        case XARR_SUBTYPE: {
            // An externalised array's holder: the array and what it refers to lie in the
            // holder's own area, whose blocks count whole (an area holds nothing else).
            const HeapState *area = reinterpret_cast<const HeapState *>(p[XH_AREA]);
            return {size + (area && area->end ? area->end - area->start : 0), false};
        }
        default: err_raise(EN_NONCE, 0, 0, "objsize", OBJSIZE_LINE_SUBTYPE);
        }
    case BK_SIMPLE:
        pk_squeeze(p);
        return {ws_block_words(p), true};
    default:
        return {0, true};
    }
}

SizeCount size_same_heap(Word *p, Word depth) {
    int h = ws_heap_of(p);
    if (walk_heap < 0) walk_heap = h;
    if (h != walk_heap) return {0, false};
    return size_default(p, depth);
}

SizeCount size_once_with_depth(Word *p, Word depth) {
    if (depth > ws_size_deepest) ws_size_deepest = depth;
    return size_default(p, depth);
}

Word ws_walk_reachable(SizeAccountFn routine) {
    SizeAccountFn saved_account = walk_account;
    Word saved_words = walk_words;
    walk_account = routine ? routine : size_default;
    walk_words = 0;
    walk_heap = -1;
    if (routine == size_once_with_depth) ws_size_deepest = 0;
    LocalRoot walk;
    Word v = reg_ctx.regs[REG_SIZE].value;
    ws_add_ref(v);
    roots_link(&walk, v);
    trav_walk(size_pre, nullptr, &walk.value, SIZE_KINDS, 0);
    roots_unlink(&walk);
    slot_release(&walk.value);
    if (routine != size_once_with_depth) objmap_clear();
    Word bytes = walk_words * 8;
    walk_account = saved_account;
    walk_words = saved_words;
    return bytes;
}

Word ws_value_bytes(Word value) {
    if (!ws_is_block(value)) return 0;
    Word *p = ws_ptr(value);
    if (ws_kind(p) == BK_SYMBOL) {
        Word *cell = sym_class(p) == NC_SYSTEM ? sysvar_cell((int)((p[2] & SYMF_SYSCODE) >> 4)) : &p[SYM_VALUE];
        value = *cell;
        if (!ws_is_block(value)) return 0;
    }
    LocalRoot saved;
    roots_link(&saved, reg_ctx.regs[REG_SIZE].value);
    saved.pos = reg_ctx.regs[REG_SIZE].pos;
    saved.acc = reg_ctx.regs[REG_SIZE].acc;
    ws_add_ref(value);
    reg_ctx.regs[REG_SIZE] = RegSlot{value, 0, nullptr};
    Word bytes = 0;
    // The register comes back on both paths; an error then goes on as it came.
    uint32_t en = err_guarded([&] { bytes = ws_walk_reachable(nullptr); });
    slot_release(&reg_ctx.regs[REG_SIZE].value);
    reg_ctx.regs[REG_SIZE] = RegSlot{saved.value, saved.pos, saved.acc};
    roots_unlink(&saved);
    if (en) {
        err_raise_again(en);
    }
    return bytes;
}
