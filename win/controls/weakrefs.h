// Weak references to namespaces: small positive numbers that name a namespace or class instance
// without keeping it alive. Outside parties (I-beams 2450-2453, the remote development
// protocol's tree listings, external threads) hold the numbers; the table resolves them.
//
// WeakRefTable: one kind-5 record (type word low half 0x5EA5) in RootTable slot 64, absent until
// the first number is made; capacity n in word 4, then three columns of n words:
//   words 5 .. 4+n      targets: the NsRecord of entry i, or null (plain, uncounted pointers,
//                       walked as the record's slots so that compaction moves them)
//   words 5+n .. 4+2n   flags: WRF_IN_USE, WRF_REMOTE (small integers, never pointers)
//   words 5+2n .. 4+3n  the third column, 0 when an entry is made
// A number is the entry's position plus 1; the table grows by WEAK_REF_GROWTH entries.
//
// A space that an entry has named carries NSF_WEAK: destroying it clears the entries that point
// to it (weak_table_remove in names/ns.cpp), and the cycle collector clears entries that point
// to blocks it frees. The mark stays while any entry may still point to the space.
//
// Errors are raised from source "weak_references".
//
// Routines (weak_ref_…): making, resolving, releasing and listing numbers (I-beams 2450-2453),
// the remote protocol's numbers (weak_ref_remote_id, weak_ref_drop_remote), dropping the table
// (2454).
#pragma once

#include <cstdint>

#include "memory/ws.h"

const Word WEAK_REF_TYPE = 0x5EA5;
const int WEAK_REF_SUBTYPE = 0xEA;
const Word WEAK_REF_GROWTH = 10;
const Word WRF_IN_USE = 1, WRF_REMOTE = 2;  // bits of the flag column

// Lines of the DOMAIN ERRORs raised here.
enum WeakRefLine {
    WRL_NOT_A_SPACE = 71,   // create: the value is no namespace reference or instance record
    WRL_RELEASE = 118,      // release: a number above the capacity
    WRL_RESOLVE = 172,      // resolve: 0 or a number above the capacity
};

// The table block, or null when none exists yet (uncounted).
Word *weak_ref_table();
// The position of the first entry not in use; when none is free the table grows first (a new
// block with WEAK_REF_GROWTH more entries, the columns moved across, the old block released),
// and the answer is the old capacity. WS FULL when it cannot grow, the old table left whole.
Word weak_ref_free_slot();
// A new number for the namespace in the slot (a namespace reference or an NsRecord whose flag
// bit 0 is clear): the space is marked, a free entry takes it with flags WRF_IN_USE. The slot
// keeps its value, which must stay reachable through it (it may move). DOMAIN ERROR (line 71)
// for any other value. The same space may hold several numbers.
uint64_t weak_ref_create(Word *slot);
// The remote protocol's number for the namespace in the slot: an entry already naming it with
// WRF_REMOTE set, else a new one as weak_ref_create makes with WRF_REMOTE as well. A slot that
// holds no namespace answers 0 and changes nothing.
uint64_t weak_ref_remote_id(Word *slot);
// Frees entry number-1 and answers the NsRecord it held (uncounted), or null for 0 or an empty
// entry. The remote bit, the third column and the space's mark stay. DOMAIN ERROR (line 118)
// for a number above the capacity.
Word *weak_ref_release(uint64_t number);
// The remote client has gone: every entry with WRF_REMOTE and a target is emptied and freed;
// each space left with no entry pointing to it loses its mark.
void weak_ref_drop_remote();
// The NsRecord of a number (uncounted), null for a released or forgotten entry. DOMAIN ERROR
// (line 172) for 0 or a number above the capacity.
Word *weak_ref_resolve(uint64_t number);
// Rslt := a nested vector with one item per entry in position order, each a 4-item vector: the
// 0-origin position, the flag word, the third column, the space's reference (⎕NULL for none).
// With no table: the empty numeric vector.
void weak_ref_list();
// Drops the table: its targets are cleared first (they are not counted), then the block is
// released; no space keeps its mark.
void weak_ref_drop_table();
