// The .NET bridge's stand-in. Linux has no .NET runtime, so no bridge library can be loaded:
// bridge_load_library reports that none is available, no namespace stands for a .NET object,
// and bridge_select answers the table a test installed (null otherwise).
//
// A bridge table is an array of entries indexed by slot number. Every entry is stored as a
// BridgeFn; a caller casts the entry of a slot back to that slot's own signature (the bridge
// stores each entry with its own signature cast to BridgeFn, so the round trip is exact).
// Entries answer 0 or an APL error number.
#pragma once

#include <cstdint>

#include "memory/ws.h"

typedef void *(*BridgeFn)(void *service, const void *arg);

// Slots with their signatures: each is called with the table and the service block first.
const int BRIDGE_SORT = 55;     // references, their count, 1 descending: replaced by the grade
const int BRIDGE_DYADIC = 60;   // slot of the pair (x y), x's and y's references, result slot, code
const int BRIDGE_MONADIC = 61;  // slot of the argument (replaced by the result), its reference, code
typedef int (*BridgeSortFn)(const BridgeFn *table, void *service, uint64_t *refs, int64_t count,
                            int descending);
typedef int (*BridgeDyadicFn)(const BridgeFn *table, void *service, Word *pair, uint64_t xref,
                              uint64_t yref, Word *result, int code);
typedef int (*BridgeMonadicFn)(const BridgeFn *table, void *service, Word *argument, uint64_t ref,
                               int code);
// An entry as its own signature, and a routine of a slot's signature as an entry (through the
// generic function type, the one cast between function types the compiler accepts silently).
template <class F> F bridge_entry(const BridgeFn *table, int slot) {
    return reinterpret_cast<F>(reinterpret_cast<void (*)()>(table[slot]));
}
template <class F> BridgeFn bridge_fn(F f) {
    return reinterpret_cast<BridgeFn>(reinterpret_cast<void (*)()>(f));
}

// The bridge function table for calls on behalf of an APL thread (its number or flags); null
// while no bridge is loaded. bridge_loaded_table is what it answers: null, since no bridge
// loads here (tests install fakes).
const BridgeFn *bridge_select(int thread, int which, void *bridge);
extern const BridgeFn *bridge_loaded_table;
// Loads the bridge library once: 1 when a table can be selected afterwards, 0 when no bridge is
// available (always, unless a test installed a table).
int bridge_load_library();
// The interpreter's service block passed as the second argument of every bridge call; none
// while no bridge can be loaded.
void *bridge_services();

// The bridge's handle of the .NET object a value stands for (a namespace bound to an object of
// the bridge's kind), 0 for any other value.
uint64_t ns_net_object_ref(Word value);
// The first .NET reference of the NetClient, NetType or NetControl object bound to the space a
// value stands for; 0 otherwise.
uint64_t ns_net_ref(Word value);

// Tests: binds the space a value stands for to a stand-in bridge object of handle ref (ref 0
// unbinds it). The object is a raw block held in the space's GUI slot, so it moves with the
// space and goes with it.
void bridge_test_bind(Word space, uint64_t ref);
