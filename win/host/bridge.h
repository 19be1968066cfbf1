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

// The slots the external-thread requests call (threads/xthread.h). .NET values and the bridge's
// application-domain objects are opaque words here.
struct XThreadReq;
struct LocalRoot;
const int BRIDGE_RELEASE = 10;      // releases a .NET reference
const int BRIDGE_EVENT = 28;        // raises an event: object, data, argument root, two words
const int BRIDGE_TO_NET = 57;       // an APL value as a .NET value, with a bridge handle
const int BRIDGE_VALUE = 59;        // fetches a value (offload record)
const int BRIDGE_TO_APL = 65;       // a .NET value as an APL value, for an APL thread
const int BRIDGE_CALL = 66;         // calls a method (offload record)
const int BRIDGE_BASE_CALL = 67;    // calls a base constructor (offload record)
const int BRIDGE_PROPERTY = 68;     // accesses a property (offload record)
const int BRIDGE_NEW_THREAD = 71;   // starts the thread of a request record
const int BRIDGE_AWAIT = 95;        // the call an awaiting APL thread hands over
const int BRIDGE_EXCEPTION = 96;    // an exception from an error number and its message
typedef int (*BridgeReleaseFn)(const BridgeFn *table, void *service, uint64_t ref);
typedef int (*BridgeToNetFn)(const BridgeFn *table, void *service, Word value, uint64_t handle,
                             uint64_t *out);
typedef int (*BridgeToAplFn)(const BridgeFn *table, void *service, uint64_t value, int thread,
                             Word *out);
typedef int (*BridgeNewThreadFn)(const BridgeFn *table, void *service, XThreadReq *record);
typedef int (*BridgeExceptionFn)(const BridgeFn *table, void *service, uint32_t number,
                                 const char16_t *text, uint64_t *out);
typedef int (*BridgeOffloadFn)(const BridgeFn *table, void *service, void *offload);
typedef int (*BridgeEventFn)(const BridgeFn *table, void *service, uint64_t object, uint64_t data,
                             LocalRoot *argument, void *word16, void *word8);
// The bridge flags: bit 0 threaded mode (calls offloaded to the threads of APL threads), bit 1
// marshalling mode. 0 here: no bridge.
extern uint32_t bridge_flags;
// The bridge glue's services the request records reach. No bridge exists here: an instance or
// type object names nothing, the binding routine answers 0, unloading and the notifications do
// nothing.
int64_t net_new_instance(int64_t index, uint64_t object, uint64_t args);
void net_new_type(void *op_record);
int32_t net_data_binding(int32_t apl_thread, uint8_t *block);
void bridge_unload_domain(const char16_t *name);
void bridge_detach_notify(uint64_t thread_bridge, XThreadReq *record, int how);
void bridge_main_attached_notify(int flag);
// Watches the calling thread (id os_thread): its exit marks its request records as exited.
void bridge_thread_attached(uint64_t os_thread);
// The current .NET exception (what ⎕EXCEPTION shows once the bridge exists); 0 for none.
extern uint64_t bridge_current_exception;
// Makes the exception the current one (its NetClient wrapper once the GUI objects exist).
void net_new_client(uint64_t exception);
// A method result rebuilt from the result words of a call block; no value without a bridge.
Word net_rebuild_result(const uint8_t *call_block);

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
