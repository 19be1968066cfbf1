// The register context, the local-root chain, frame blocks, resource guards and the
// small-integer cache.
#include <cstring>

#include "core/aplmain.h"
#include "core/cutback.h"
#include "core/si.h"
#include "err.h"
#include "memory/intern.h"
#include "memory/pockutil.h"
#include "memory/regs.h"

RegContext reg_ctx = {-128, 0, 0, {}, 0, 0, {}, 0, 0, 0, 0, 0, 0, {}, 0, 0, {}};
LocalRoot *roots_head;

void roots_unlinked_out_of_turn() { sys_error(163); }
LocalRoot *roots_base;

void reg_ctx_clear() {
    memset(&reg_ctx, 0, sizeof reg_ctx);
    reg_ctx.size_word = -128;
}

static inline RegSlot *reg_in(RegSlot *regs, int n, const Word *slot) {
    const Word *first = &regs[0].value, *last = &regs[n - 1].value;
    return slot >= first && slot <= last && (slot - first) % 3 == 0 ? &regs[(slot - first) / 3] : nullptr;
}

// reg_of_slot, inline in the release of every slot.
__attribute__((always_inline)) static inline RegSlot *register_of(const Word *slot) {
    RegSlot *r = reg_in(reg_ctx.regs, REG_COUNT, slot);
    return r ? r : reg_in(reg_ctx.gui_regs, REG_GUI_COUNT, slot);
}

RegSlot *reg_of_slot(const Word *slot) { return register_of(slot); }

bool reg_is_register_slot(const Word *slot) { return reg_of_slot(slot) != nullptr; }

static bool acc_holds(const Accessor *acc, Word v) {
    return acc && acc->target_type == ET_POINTER &&
           *reinterpret_cast<const Word *>(acc->item) == v;
}

// The allocator's garbage rule spares a block with count 0 only when one of these holds it.
bool reg_holds(Word v) {
    for (int i = 0; i < REG_ALL; i++)
        if (reg_slot(i).value == v || acc_holds(reg_slot(i).acc, v)) return true;
    if (reg_ctx.scratch == v || reg_ctx.root_table[30] == v) return true;
    for (LocalRoot *r = roots_head; r; r = r->next)
        if (r->value == v || acc_holds(r->acc, v)) return true;
    return false;
}

void slot_release_block(Word *slot) {
    // The register is found by its index, not by casting the slot: a slot that is a plain local
    // word must not be read as a register record, even by the optimiser's bounds analysis.
    if (RegSlot *r = register_of(slot)) r->acc = nullptr;
    ws_release(slot);
}

void roots_pop_until(LocalRoot *stop) {
    while (roots_head && roots_head != stop) {
        LocalRoot *r = roots_head;
        roots_head = r->next;
        slot_release(&r->value);
    }
}

void roots_pop_to(LocalRoot *mark) { roots_pop_until(mark ? mark->next : roots_base); }

// Frames.

Word *frame_new(int subtype, Word words, Word n) {
    Word size = words + 5;
    Word *p = ws_alloc_words(size);
    p[1] = 1;
    p[2] = 0x5005 | (Word)subtype << 4;
    memset(p + 3, 0, (size_t)(size - 3) * 8);
    p[4] = n;
    return p;
}

Word *frame_push(int subtype, Word words, Word n) {
    Word *p = frame_new(subtype, words, n);
    frame_link(p);
    return p;
}

// Unlinks the top frame; the caller owns the list's reference to it.
static Word *frame_unlink() {
    Word *p = ws_ptr(reg_ctx.frame_list);
    reg_ctx.frame_list = p[3];
    p[3] = 0;
    return p;
}

void frame_pop() {
    Word holder = ws_word(frame_unlink());
    ws_release_record(&holder);
}

// The frame comes first: a WS FULL while it is allocated must not leave a reference counted
// that no slot holds.
void frame_push_value(Word *slot) {
    Word *p = frame_push(FRAME_VALUE, 1, 1);
    Word v = *slot;
    ws_add_ref(v);
    p[5] = v;
}

Word frame_push_owned(Word *slot) {
    Word *p = frame_push(FRAME_OWNED, 1, 1);
    Word v = *slot;
    p[5] = v;
    *slot = 0;
    return v;
}

void frame_pop_value(Word *out) {
    Word *p = frame_unlink();
    *out = p[5];
    p[5] = 0;
    ws_free_block(p);
}

void frame_pop_discard(Word *slot) {
    frame_pop_value(slot);
    slot_release(slot);
}

int frame_push_mark() {
    frame_push(FRAME_MARK, 0, 0);
    return 1;
}

static bool is_frame(const Word *p, int subtype) {
    return ws_kind(p) == BK_RECORD && frame_class(p) == 5 && frame_subtype(p) == subtype;
}

Word frame_list_depth() {
    Word n = 0;
    for (Word v = reg_ctx.frame_list; (uint64_t)v >= SMALL_CODE_LIMIT; v = ws_ptr(v)[3]) n++;
    return n;
}

// Frames above the mark are popped one by one until the state-indicator unwinding arrives.
void frame_pop_mark() {
    Word v = reg_ctx.frame_list;
    while (v && !is_frame(ws_ptr(v), FRAME_MARK)) v = ws_ptr(v)[3];
    if (!v) return;
    si_cut_back_to(ws_ptr(v));  // the frames above the mark unwind as an error would
    frame_pop();
}

// Registers.

// A saved register's accessor belongs to no root while it waits in the frame, so compaction
// cannot fix its data pointers: they are kept as offsets from the value meanwhile.
static void acc_shift(Accessor *acc, Word value, int sign) {
    if (!acc || (uint64_t)value < SMALL_CODE_LIMIT) return;
    uintptr_t d = (uintptr_t)value;
    acc->cursor = reinterpret_cast<uint8_t *>((uintptr_t)acc->cursor + (sign > 0 ? d : -d));
    acc->data = reinterpret_cast<uint8_t *>((uintptr_t)acc->data + (sign > 0 ? d : -d));
}

void reg_save(int first, int n) {
    Word *p = frame_push(FRAME_REGSAVE, 3 * n, n);
    for (int i = 0; i < n; i++) {
        RegSlot &r = reg_slot(first + i);
        p[5 + i] = r.value;
        p[5 + n + i] = r.pos - r.value;
        acc_shift(r.acc, r.value, -1);
        p[5 + 2 * n + i] = reinterpret_cast<Word>(r.acc);
        r.value = 0;
        r.acc = nullptr;
    }
}

void reg_restore(int first, int n) {
    Word v = reg_ctx.frame_list;
    if (!v || !is_frame(ws_ptr(v), FRAME_REGSAVE)) sys_error(162);
    Word *p = ws_ptr(v);
    for (int i = 0; i < n; i++) {
        RegSlot &r = reg_slot(first + i);
        slot_release(&r.value);
        r.value = p[5 + i];
        r.acc = reinterpret_cast<Accessor *>(p[5 + 2 * n + i]);
        r.pos = p[5 + n + i] + r.value;
        acc_shift(r.acc, r.value, +1);
        p[5 + i] = 0;
    }
    frame_pop();
}

int reg_save_args_if_any() {
    for (int r = REG_LARG; r <= REG_RSLT; r++)
        if (reg_ctx.regs[r].value) {
            reg_save(REG_LARG, 3);
            return 1;
        }
    return 0;
}

void reg_result_to_right() {
    RegSlot &rarg = reg_ctx.regs[REG_RARG], &rslt = reg_ctx.regs[REG_RSLT];
    slot_release(&rarg.value);
    rarg.value = rslt.value;
    rarg.pos = rslt.pos;
    rslt.value = 0;
    rslt.pos = 0;
    rslt.acc = nullptr;  // its accessor would root an item of a value no longer held
}

void reg_take_from_record(LocalRoot *record, int first, int n) {
    Word *words = reinterpret_cast<Word *>(record);
    for (int i = 0; i < n; i++) {
        RegSlot &r = reg_slot(first + i);
        slot_release(&r.value);
        r.acc = nullptr;
        r.value = words[i];
        words[i] = 0;
    }
    roots_head = record->next;
}

void reg_release_args() {
    for (int i = 1; i <= 10; i++) {
        RegSlot &r = reg_ctx.regs[i];
        if (!r.value) continue;
        r.pos = 0;
        slot_release(&r.value);
    }
}

void reg_clear_range(int first, int last) {
    for (int i = last; i >= first; i--) {
        slot_release(&reg_slot(i).value);
        reg_slot(i) = RegSlot{0, 0, nullptr};
    }
}

void reg_release_all() {
    // Slot 27 holds the object-identity map while one operation runs; slot 67 the blocks a
    // transfer queued for freeing.
    Word *rt = reg_ctx.root_table;
    slot_release(&rt[27]);
    ws_free_deferred();
    reg_clear_range(REG_GUI_VALUE, REG_ALL - 1);
    for (int i = 10; i >= 1; i--) slot_release(&reg_ctx.regs[i].value);
    slot_release(&reg_ctx.scratch);
    slot_release(&reg_ctx.spare_root);
    slot_release(&reg_ctx.pfunction);
    for (int i : {0, 29, 30, 22, 23}) slot_release(&rt[i]);
    interp_flags[4] = interp_flags[11] = interp_flags[16] = 0;
}

// Resource guards: the guard holds its partner in slot 5 and the partner holds the guard in
// its word 3, so the guard starts with count 2. When only the partner's reference is left the
// resource is closed and both blocks go.

GuardCloseFn ResGuardCloseTable[4];
static void guard_detach_clear(Word, Word, Word *, Word *resource) { *resource = 0; }
GuardCloseFn ResGuardDetachTable[4] = {nullptr, guard_detach_clear, guard_detach_clear, guard_detach_clear};

Word *res_guard_push(int code, Word *out) {
    frame_push(FRAME_GUARD, 3, 1);
    Word *partner = frame_new(FRAME_GUARD_PARTNER, 0, 0);
    Word *guard = ws_ptr(reg_ctx.frame_list);  // found again: the partner's allocation may move it
    partner[3] = ws_word(guard);
    guard[1]++;
    guard[5] = ws_word(partner);
    guard[6] = code;
    if (out) *out = 2;
    return guard;
}

Word *res_guard_new(int code) {
    res_guard_push(code, nullptr);
    return frame_unlink();
}

static void guard_call(GuardCloseFn *table, Word *guard) {
    Word n = guard[4];
    Word code = guard[5 + n];
    Word extra = -guard[0] - (6 + n);
    if (code >= 0 && code < 4 && table[code]) table[code](n - 1, extra, guard + 6, guard + 6 + n);
}

void res_guard_detach(Word *guard) { guard_call(ResGuardDetachTable, guard); }

ReleaseAnswer res_guard_close(Word *guard) {
    ws_free_block(ws_ptr(guard[5]));
    guard[5] = 0;
    guard[1] = 0;
    guard_call(ResGuardCloseTable, guard);
    return RELEASE_FREE;
}

// The small-integer cache. Until the interned-array tree exists its items are plain
// squeezed scalars in their most compact type (pk_new_int_scalar).

// An integer read from a simple scalar or one-item array; anything else reads as 0.
static int64_t regs_int_item(Word v) {
    if ((uint64_t)v < SMALL_CODE_LIMIT) return 0;
    Word *p = ws_ptr(v);
    if (ws_kind(p) != BK_SIMPLE || ws_array_count(p) < 1) return 0;
    const uint8_t *d = reinterpret_cast<const uint8_t *>(ws_array_data(p));
    switch (ws_elem_type(p)) {
    case ET_BOOL: return d[0] >> 7;
    case ET_INT8: return *reinterpret_cast<const int8_t *>(d);
    case ET_INT16: return *reinterpret_cast<const int16_t *>(d);
    case ET_INT32: return *reinterpret_cast<const int32_t *>(d);
    case ET_INT64: return *reinterpret_cast<const int64_t *>(d);
    default: return 0;
    }
}

// The old cache goes first to make room, with the references its items' nodes kept for it.
// The new one is built under a local root and published whole with its bounds: a WS FULL part
// way leaves no cache and an empty range, never bounds that describe a half-built vector, and
// the unwinding gives the half-built items back. Items are interned when the workspace has a
// tree: each is the node's array, and once the cache stands each node keeps one reference for
// it, so that the cached scalar stays the interned one while others intern and let go of the
// same value. Without a tree (a heap that no clear workspace set up) they are plain scalars.
void smallint_cache_build(int32_t lo, int32_t hi) {
    Word n = (Word)hi - lo + 1;
    if (n < 0) n = 0;
    Word old = reg_ctx.smallint_cache;
    Word old_n = (uint64_t)old >= SMALL_CODE_LIMIT && ws_kind(ws_ptr(old)) == BK_NESTED
                     ? ws_array_count(ws_ptr(old)) : 0;
    for (Word i = 0; i < old_n; i++) {
        Word item = ws_array_data(ws_ptr(reg_ctx.smallint_cache))[i];
        if ((uint64_t)item < SMALL_CODE_LIMIT) continue;
        Word node = ws_word(array_tree_lookup(INTERN_FIND, ws_ptr(item)));
        if (node && ws_ptr(node)[INTERN_ARRAY] == item) ws_release(&node);
    }
    slot_release(&reg_ctx.smallint_cache);
    reg_ctx.cache_lo = 0;
    reg_ctx.cache_hi = -1;
    LocalRoot cache;
    roots_link(&cache, ws_word(ws_alloc_array(ET_POINTER, 1, n)));
    for (Word i = 0; i < n; i++) {
        Word item = ws_word(pk_new_int_scalar((int32_t)(lo + i)));
        ws_array_data(ws_ptr(cache.value))[i] = item;
        Word *node = array_tree_lookup(INTERN_INSERT, ws_ptr(item));
        Word *d = ws_array_data(ws_ptr(cache.value));
        if (node && node[INTERN_ARRAY] != d[i]) {  // an equal scalar was interned before
            Word own = d[i];
            d[i] = node[INTERN_ARRAY];
            ws_add_ref(d[i]);
            ws_release(&own);
        }
    }
    // Finding allocates nothing: the nodes are counted only for a cache that stands.
    for (Word i = 0; i < n; i++) {
        Word *node = array_tree_lookup(INTERN_FIND, ws_ptr(ws_array_data(ws_ptr(cache.value))[i]));
        if (node) node[1]++;
    }
    roots_unlink(&cache);
    reg_ctx.smallint_cache = cache.value;
    reg_ctx.cache_lo = lo;
    reg_ctx.cache_hi = hi;
}

void smallint_cache_rebind(int check) {
    Word v = reg_ctx.smallint_cache;
    Word *p = (uint64_t)v >= SMALL_CODE_LIMIT ? ws_ptr(v) : nullptr;
    Word n = p && ws_kind(p) == BK_NESTED ? ws_array_count(p) : 0;
    if (n > 0) {
        Word *d = ws_array_data(p);
        int64_t lo = regs_int_item(d[0]), hi = regs_int_item(d[n - 1]);
        if (!(check && lo == 1 && hi == 1)) {
            reg_ctx.cache_lo = (int32_t)lo;
            reg_ctx.cache_hi = (int32_t)hi;
            return;
        }
    }
    smallint_cache_build(-128, 127);
}
