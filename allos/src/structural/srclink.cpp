// Source links of defined functions, dfns and classes (see srclink.h).
//
// Every routine that allocates (src_ref_new, through src_link_set and the load upgrade) may
// compact the heap: objects are held in local roots across it and their slots found again
// afterwards.
#include "structural/srclink.h"

#include "core/defn.h"
#include "core/dfn/dfn.h"
#include "core/parseint.h"
#include "core/standins.h"
#include "memory/regs.h"
#include "names/ns.h"
#include "names/symtab.h"
#include "threads/thread_table.h"

static const int CLASS_SOURCE_ITEM = 2;  // the class record's item that holds the link

static bool is_dfn(const Word *p) { return (p[2] & 0xFFFF) == DFN_TYPE; }

// Stores v (counted) in a slot and releases what the slot held; v is counted first, so the
// old value may be the same block.
static void srclink_slot_store(Word *slot, Word v) {
    ws_add_ref(v);
    Word old = *slot;
    *slot = v;
    slot_release(&old);
}

Word *src_slot(Word object) {
    if (!pi_is_block(object)) return nullptr;
    Word *p = ws_ptr(object);
    if (ws_kind(p) == BK_FNBODY) return &p[FNH_CACHE];
    if (is_dfn(p)) return &p[DFN_SOURCE];
    if (ws_kind(p) == BK_RECORD || ws_kind(p) == BK_INDIRECT) {
        Word *ns = ns_space_of(object);
        if (!ns) return nullptr;
        Word c = ns[NS_CLASS];
        if (pi_kind(c) != BK_NESTED || ws_array_count(ws_ptr(c)) <= CLASS_SOURCE_ITEM) return nullptr;
        return ws_array_data(ws_ptr(c)) + CLASS_SOURCE_ITEM;
    }
    return nullptr;
}

// A defined function's cache word also carries the line monitor's counters (a raw block): they
// are no link.
bool src_has_link(Word object) {
    Word *slot = src_slot(object);
    return slot && pi_is_block(*slot) && ws_kind(ws_ptr(*slot)) != BK_RAW;
}

void src_drop_link(Word object) {
    if (!pi_is_block(object)) return;
    Word *p = ws_ptr(object);
    if (ws_kind(p) == BK_FNBODY || is_dfn(p)) slot_release(src_slot(object));
}

Word *src_ref_new(Word script, uint32_t first, uint32_t count) {
    if (!pi_is_block(script)) return nullptr;
    LocalRoot held;
    ws_add_ref(script);
    roots_link(&held, script);
    Word *p = ws_alloc_words(SOURCE_REF_WORDS);
    p[1] = 1;
    p[2] = SOURCE_REF_TYPE;
    p[3] = 0;
    p[4] = 1;
    p[SRC_SCRIPT] = held.value;  // the root's reference becomes the record's
    p[SRC_FIRST] = (Word)first;
    p[SRC_COUNT] = (Word)count;
    roots_unlink(&held);
    return p;
}

// The object a holder stands for: a symbol entry's value, or the holder's value itself.
static Word holder_object(const Word *holder) {
    Word h = *holder;
    return pi_kind(h) == BK_SYMBOL ? ws_ptr(h)[SYM_VALUE] : h;
}

void src_link_set(Word *holder, Word script, uint32_t first, uint32_t count) {
    LocalRoot made;
    roots_link(&made, ws_word(src_ref_new(script, first, count)));
    if (Word *slot = src_slot(holder_object(holder))) {
        Word old = *slot;
        *slot = made.value;
        made.value = old;  // released below
    }
    roots_unlink(&made);
    slot_release(&made.value);
}

void src_link_frames(Word frames, const Word *from_slot, Word dfn) {
    Word code = ws_ptr(dfn)[DFN_LINE];
    for (Word f = frames; pi_is_block(f); f = ws_ptr(f)[3]) {
        Word *p = ws_ptr(f);
        if (f != dfn && is_dfn(p) && p[DFN_LINE] == code) srclink_slot_store(&p[DFN_SOURCE], *from_slot);
    }
}

void src_link_share(Word from, Word to) {
    Word *fs = src_slot(from), *ts = src_slot(to);
    if (!fs || !ts || !src_has_link(from)) return;
    srclink_slot_store(ts, *fs);
    if (!is_dfn(ws_ptr(to))) return;
    // The running thread's frames, then those every other thread keeps while it waits.
    src_link_frames(reg_ctx.frame_list, fs, to);
    for (Word i = 1, n = thread_count(); i < n; i++) src_link_frames(thread_entry(i)[TR_FRAMES], fs, to);
}

// ---- After loading ----

// A class whose source slot holds the script's lines themselves gets them wrapped in a
// SourceRef of first line 0 and count 0. Answers the block, wherever the allocation left it.
static Word *upgrade_class(Word *block) {
    if ((block[2] & 0xFFFF) != NS_RECORD_TYPE) return block;
    Word *slot = src_slot(ws_word(block));
    if (!slot || pi_kind(*slot) != BK_NESTED) return block;
    LocalRoot held;
    ws_add_ref(ws_word(block));
    roots_link(&held, ws_word(block));
    Word *ref = src_ref_new(*slot, 0, 0);
    slot = src_slot(held.value);
    Word lines = *slot;
    *slot = ws_word(ref);
    slot_release(&lines);  // the SourceRef holds the lines now
    block = ws_ptr(held.value);
    roots_unlink(&held);
    ws_release(&held.value);
    return block;
}

// A marked function or dfn held by the symbol in *holder gets the link of its enclosing
// script, when the editor finds one, and loses its mark either way.
static void upgrade_symbol(Word *holder, Word value) {
    Word *v = ws_ptr(value);
    bool fn = ws_kind(v) == BK_FNBODY && (v[2] & FNT_SOURCE_MARK);
    bool dfn = is_dfn(v) && (v[DFN_FLAGS] & DFNF_SOURCE_MARK);
    if (!fn && !dfn) return;
    uint32_t first = 0, count = 0;
    if (Word *script = fn_script_position(ws_ptr(*holder), &first, &count))
        src_link_set(holder, ws_word(script), first, count);
    v = ws_ptr(ws_ptr(*holder)[SYM_VALUE]);
    if (fn) v[2] &= ~FNT_SOURCE_MARK;
    else v[DFN_FLAGS] &= ~DFNF_SOURCE_MARK;
}

static Word *upgrade_symbol_block(Word *block) {
    if (ws_kind(block) != BK_SYMBOL || !pi_is_block(block[SYM_VALUE])) return block;
    LocalRoot held;
    ws_add_ref(ws_word(block));
    roots_link(&held, ws_word(block));
    upgrade_symbol(&held.value, block[SYM_VALUE]);
    block = ws_ptr(held.value);
    roots_unlink(&held);
    ws_release(&held.value);
    return block;
}

void src_upgrade_after_load() {
    ws_walk_blocks(upgrade_class);
    ws_walk_blocks(upgrade_symbol_block);
}

void src_store_line_attrs(Word record, Word value) {
    if (pi_kind(record) != BK_NESTED || ws_array_count(ws_ptr(record)) <= 3) {
        slot_release(&value);
        return;
    }
    Word *item = ws_array_data(ws_ptr(record)) + 3;
    Word old = *item;
    *item = value;
    slot_release(&old);
}
