// The indirect-value dispatchers. The plain rows (external caches, shadow records, error values,
// defaults, forwards, indirect namespace references, system properties) work here; the rows
// whose value lives with an owner call the owner's routine from FsupOwnerTable.
//
// Plan: fsup_resolve classes the subtype by ResolveRule: a value held in word 3, an owner's
// fetch (with the object properties' cache dropped after each read, so that every use fetches
// again), a kind that needs an index, a marker that stays, or the error rows. fsup_store does
// the same by StoreRule.
#include "names/fsup.h"

#include "display/dmx.h"
#include "err.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "core/parse.h"
#include "threads/futures.h"

static const char FSUP_SOURCE[] = "fsup";

FsupOwner FsupOwnerTable[FSUP_SUBTYPES];
int indexed_assign_flag;

enum ResolveRule {
    RR_DOMAIN = 0,   // not resolvable: DOMAIN ERROR
    RR_WORD3,        // word 3 is the value (shadow records, forwards, indirect spaces)
    RR_CACHED,       // word 3, else the owner's fetch (external values, sockets, futures)
    RR_FETCH,        // the owner's fetch, then word 3
    RR_FETCH_ONCE,   // the owner's fetch, then word 3, released after the read
    RR_INDEXED,      // the owner's fetch with an index; without one stays (or NONCE ERROR)
    RR_STAYS,        // markers: left in the slot
    RR_ERROR,        // raises the error number in word 4
    RR_DEFAULT,      // word 3, filled from word 6 when empty
    RR_SYSPROP,      // a system property of ⎕DMX
};
static const uint8_t ResolveRules[FSUP_SUBTYPES] = {
    RR_CACHED, RR_WORD3, RR_FETCH, RR_DOMAIN, RR_FETCH_ONCE, RR_FETCH_ONCE, RR_FETCH_ONCE,  // 0-6
    RR_FETCH_ONCE, RR_FETCH_ONCE, RR_FETCH_ONCE, RR_FETCH_ONCE, RR_DOMAIN, RR_INDEXED,      // 7-12
    RR_FETCH, RR_INDEXED, RR_DOMAIN, RR_INDEXED, RR_FETCH, RR_STAYS, RR_STAYS,              // 13-19
    RR_CACHED, RR_ERROR, RR_SYSPROP, RR_INDEXED, RR_CACHED, RR_DOMAIN, RR_WORD3,            // 20-26
    RR_DEFAULT, RR_WORD3, RR_FETCH,                                                          // 27-29
};

enum StoreRule {
    SR_DOMAIN = 0,   // DOMAIN ERROR
    SR_OWNER,        // the owner's store
    SR_CACHE,        // the owner's store (which keeps word 3); without one, cached in word 3
    SR_INDEXED,      // the owner's store with an index; without one ignored
    SR_NEEDS_INDEX,  // the owner's store with an index; without one NONCE ERROR
    SR_IGNORED,      // nothing happens
    SR_SYNTAX,       // SYNTAX ERROR
    SR_EXTERNALISE,  // NONCE ERROR from "externalise"
};
static const uint8_t StoreRules[FSUP_SUBTYPES] = {
    SR_CACHE, SR_DOMAIN, SR_OWNER, SR_DOMAIN, SR_OWNER, SR_OWNER, SR_OWNER, SR_SYNTAX,      // 0-7
    SR_SYNTAX, SR_OWNER, SR_OWNER, SR_DOMAIN, SR_INDEXED, SR_OWNER, SR_INDEXED, SR_DOMAIN,  // 8-15
    SR_DOMAIN, SR_OWNER, SR_OWNER, SR_OWNER, SR_OWNER, SR_DOMAIN, SR_DOMAIN,                // 16-22
    SR_NEEDS_INDEX, SR_DOMAIN, SR_DOMAIN, SR_OWNER, SR_EXTERNALISE, SR_DOMAIN, SR_IGNORED,  // 23-29
};

static inline int subtype_of(const Word *p) { return (int)((p[2] >> 4) & 0xFFF); }

// Calls the subtype's fetch on the indirect value held in ind (a local root).
static void owner_fetch(int subtype, LocalRoot *ind, int index) {
    FsupFetchFn fetch = FsupOwnerTable[subtype].fetch;
    if (!fetch && subtype == 0) return;  // no external source: no shape, so no value
    if (!fetch) err_raise(EN_NONCE, 0, 0, FSUP_SOURCE, FSUP_LINE_NO_OWNER);
    fetch(ws_ptr(ind->value), index);
}

void fsup_resolve(Word *slot, int index, int required) {
    Word v = *slot;
    if ((uint64_t)v < SMALL_CODE_LIMIT || ws_kind(ws_ptr(v)) != BK_INDIRECT) return;
    int subtype = subtype_of(ws_ptr(v));
    // A future without its value waits (or fails) by its own rules.
    if (subtype == FUTURE_SUBTYPE &&
        (ws_ptr(v)[FU_STATE] != FS_RESOLVED || !ws_ptr(v)[FU_VALUE]))
        return future_wait(slot, LA_APPLY_ANY, 0);
    int rule = subtype < FSUP_SUBTYPES ? (int)ResolveRules[subtype] : (int)RR_DOMAIN;
    switch (rule) {
    case RR_STAYS:
        return;
    case RR_ERROR:
        err_raise((uint32_t)(ws_ptr(v)[4] & 0xFFFFFFFF), 0, 0, FSUP_SOURCE, FSUP_LINE_RESOLVE);
    case RR_SYSPROP:
        sysprop_resolve(slot);
        return;
    case RR_DOMAIN:
        err_raise(EN_DOMAIN, 0, 0, FSUP_SOURCE, FSUP_LINE_RESOLVE);
    case RR_INDEXED:
        if (index == 0) {
            if (!required) return;
            err_raise(EN_NONCE, 0, 0, FSUP_SOURCE, FSUP_LINE_NEEDS_INDEX);
        }
        break;
    default:
        break;
    }
    // The indirect value is held while its owner works: the fetch may allocate.
    LocalRoot ind;
    roots_link(&ind, v);
    ws_add_ref(v);
    Word *p = ws_ptr(v);
    if (rule == RR_DEFAULT && !p[3]) {
        ws_add_ref(p[6]);
        p[3] = p[6];
    } else if (rule == RR_FETCH || rule == RR_FETCH_ONCE || rule == RR_INDEXED ||
               (rule == RR_CACHED && !p[3])) {
        owner_fetch(subtype, &ind, index);
    }
    p = ws_ptr(ind.value);
    Word result = p[3];
    if (!result) err_raise(EN_VALUE, 0, 0, FSUP_SOURCE, FSUP_LINE_VALUE);
    bool owned = ws_is_root_location(slot);
    bool block = (uint64_t)result >= SMALL_CODE_LIMIT;
    ws_add_ref(result);
    // The next read fetches again; a borrowed slot leaves the value with its holder meanwhile.
    if (rule == RR_FETCH_ONCE && owned) slot_release(&p[3]);
    if (block && ws_kind(ws_ptr(result)) == BK_SIMPLE) pk_squeeze(ws_ptr(result));
    roots_unlink(&ind);
    if (owned || !block) {
        Word old = *slot;
        *slot = result;
        slot_release(&old);
    } else {
        // A borrowed slot: its holder keeps the indirect value's count; the result's count goes
        // back, and the held one of the indirect value with it.
        *slot = result;
        ws_ptr(result)[1]--;
    }
    slot_release(&ind.value);
}

void fsup_resolve_required(Word *slot) { fsup_resolve(slot, 0, 1); }

void fsup_store(Word *p, int index) {
    int subtype = subtype_of(p);
    int rule = subtype < FSUP_SUBTYPES ? (int)StoreRules[subtype] : (int)SR_DOMAIN;
    switch (rule) {
    case SR_SYNTAX:
        err_raise(EN_SYNTAX, 0, 0, FSUP_SOURCE, FSUP_LINE_NO_STORE);
    case SR_EXTERNALISE:
        err_raise(EN_NONCE, 0, 0, "externalise", EXTERNALISE_LINE_STORE);
    case SR_IGNORED:
        return;
    case SR_DOMAIN:
        err_raise(EN_DOMAIN, 0, 0, FSUP_SOURCE, FSUP_LINE_DOMAIN);
    case SR_INDEXED:
        if (index == 0) return;
        break;
    case SR_NEEDS_INDEX:
        if (index == 0) err_raise(EN_NONCE, 0, 0, FSUP_SOURCE, FSUP_LINE_NEEDS_INDEX);
        break;
    case SR_CACHE:
        // An owner writes the value and keeps word 3 itself: it compares the new value with the
        // one cached there. Without one, a new value other than the block itself is cached.
        if (FsupOwnerTable[subtype].store) break;
        if (Rarg() != ws_word(p)) {
            Word old = p[3];
            ws_add_ref(Rarg());
            p[3] = Rarg();
            slot_release(&old);
        }
        return;
    default:
        break;
    }
    FsupStoreFn store = FsupOwnerTable[subtype].store;
    if (!store) err_raise(EN_NONCE, 0, 0, FSUP_SOURCE, FSUP_LINE_NO_OWNER);
    store(p, index);
}
