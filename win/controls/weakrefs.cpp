// The weak-reference table (see weakrefs.h for its layout). Every routine reads the table from
// RootTable slot 64 again after an allocation: compaction moves it and the spaces it names.
#include "controls/weakrefs.h"

#include <cstring>

#include "err.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "names/ns.h"
#include "names/nsfns.h"

static const char WEAK_REF_SOURCE[] = "weak_references";

Word *weak_ref_table() {
    Word t = root_slot(RT_WEAK_TABLE);
    return ws_is_block(t) ? ws_ptr(t) : nullptr;
}

static inline Word weak_capacity(const Word *t) { return t ? t[4] : 0; }
static inline Word *weak_targets(Word *t) { return t + 5; }
static inline Word *weak_flags(Word *t) { return t + 5 + t[4]; }
static inline Word *weak_third(Word *t) { return t + 5 + 2 * t[4]; }

Word weak_ref_free_slot() {
    Word *t = weak_ref_table();
    Word n = weak_capacity(t);
    for (Word i = 0; i < n; i++)
        if (!(weak_flags(t)[i] & WRF_IN_USE)) return i;
    // The new block comes first: when it cannot be had the old table stays as it was.
    Word *grown = frame_new(WEAK_REF_SUBTYPE, 3 * (n + WEAK_REF_GROWTH), n + WEAK_REF_GROWTH);
    t = weak_ref_table();
    if (t) {
        memcpy(weak_targets(grown), weak_targets(t), (size_t)n * 8);
        memcpy(weak_flags(grown), weak_flags(t), (size_t)n * 8);
        memcpy(weak_third(grown), weak_third(t), (size_t)n * 8);
        // The old targets are not counted: its release must not drop them.
        memset(weak_targets(t), 0, (size_t)n * 8);
    }
    slot_release(&root_slot(RT_WEAK_TABLE));
    root_slot(RT_WEAK_TABLE) = ws_word(grown);
    return n;
}

// The NsRecord behind an accepted value: a namespace reference with a target, or a namespace or
// instance record whose flag bit 0 is clear. Null for anything else.
static Word *weak_space_of(Word v) {
    return is_ns_ref(v) ? ns_space_of(v) : nullptr;
}

// A new entry for the space in the slot with the given flags.
static uint64_t weak_new_entry(Word *slot, Word flags) {
    Word i = weak_ref_free_slot();
    Word *space = weak_space_of(*slot);  // where it lies after any compaction
    Word *t = weak_ref_table();
    space[NS_FLAGS] |= NSF_WEAK;
    weak_targets(t)[i] = ws_word(space);
    weak_flags(t)[i] = flags;
    weak_third(t)[i] = 0;
    return (uint64_t)i + 1;
}

uint64_t weak_ref_create(Word *slot) {
    if (!weak_space_of(*slot)) err_raise(EN_DOMAIN, 0, 0, WEAK_REF_SOURCE, WRL_NOT_A_SPACE);
    return weak_new_entry(slot, WRF_IN_USE);
}

uint64_t weak_ref_remote_id(Word *slot) {
    Word *space = weak_space_of(*slot);
    if (!space) return 0;
    if (Word *t = space[NS_FLAGS] & NSF_WEAK ? weak_ref_table() : nullptr)
        for (Word i = 0; i < t[4]; i++)
            if (weak_targets(t)[i] == ws_word(space) && (weak_flags(t)[i] & WRF_REMOTE))
                return (uint64_t)i + 1;
    return weak_new_entry(slot, WRF_IN_USE | WRF_REMOTE);
}

Word *weak_ref_release(uint64_t number) {
    if (number == 0) return nullptr;
    Word *t = weak_ref_table();
    if (number > (uint64_t)weak_capacity(t)) err_raise(EN_DOMAIN, 0, 0, WEAK_REF_SOURCE, WRL_RELEASE);
    Word i = (Word)number - 1;
    weak_flags(t)[i] &= ~WRF_IN_USE;
    Word target = weak_targets(t)[i];
    weak_targets(t)[i] = 0;
    return ws_is_block(target) ? ws_ptr(target) : nullptr;
}

void weak_ref_drop_remote() {
    Word *t = weak_ref_table();
    Word n = weak_capacity(t);
    for (Word i = 0; i < n; i++) {
        Word target = weak_targets(t)[i];
        if (!ws_is_block(target) || !(weak_flags(t)[i] & WRF_REMOTE)) continue;
        weak_targets(t)[i] = 0;
        weak_flags(t)[i] &= ~WRF_IN_USE;
        bool named = false;
        for (Word j = 0; j < n && !named; j++) named = weak_targets(t)[j] == target;
        if (!named) ws_ptr(target)[NS_FLAGS] &= ~NSF_WEAK;
    }
}

Word *weak_ref_resolve(uint64_t number) {
    Word *t = weak_ref_table();
    if (number == 0 || number > (uint64_t)weak_capacity(t))
        err_raise(EN_DOMAIN, 0, 0, WEAK_REF_SOURCE, WRL_RESOLVE);
    Word target = weak_targets(t)[number - 1];
    return ws_is_block(target) ? ws_ptr(target) : nullptr;
}

// Stores a counted reference to v in item k of the nested vector held in Rslt's item i (or in
// Rslt itself when i is negative); the holder is found again, since an allocation may move it.
static void weak_list_store(int64_t i, Word k, Word v) {
    Word *outer = ws_ptr(Rslt());
    Word *into = i < 0 ? outer : ws_ptr(ws_array_data(outer)[i]);
    ws_array_data(into)[k] = v;
}

void weak_ref_list() {
    slot_release(&Rslt());
    Word n = weak_capacity(weak_ref_table());
    if (n == 0) {
        ws_add_ref(reg_ctx.shared_scalars[2]);
        Rslt() = reg_ctx.shared_scalars[2];
        return;
    }
    Rslt() = ws_word(ws_alloc_array(ET_POINTER, 1, n));
    for (Word i = 0; i < n; i++) {
        weak_list_store(-1, i, ws_word(ws_alloc_array(ET_POINTER, 1, 4)));
        Word *t = weak_ref_table();
        const Word numbers[3] = {i, weak_flags(t)[i], weak_third(t)[i]};
        for (Word k = 0; k < 3; k++) weak_list_store(i, k, ws_word(pk_int_scalar((int32_t)numbers[k])));
        // Read after the scalars were made: a collection on the way may have emptied it.
        Word target = weak_targets(weak_ref_table())[i];
        Word v = ws_is_block(target) ? ws_ptr(target)[NS_OWN_REF] : ns_null_object();
        if (ws_is_block(v)) ws_add_ref(v);
        weak_list_store(i, 3, v);
    }
}

void weak_ref_drop_table() {
    if (Word *t = weak_ref_table()) memset(weak_targets(t), 0, (size_t)t[4] * 8);
    slot_release(&root_slot(RT_WEAK_TABLE));
    ws_walk_blocks([](Word *p) {
        if ((p[2] & 0xFFFF) == NS_RECORD_TYPE) p[NS_FLAGS] &= ~NSF_WEAK;
        return p;
    });
}
