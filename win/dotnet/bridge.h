// The interpreter's side of the .NET bridge: loading the bridge library once (from the program's
// own folder), its application domains and the BridgeTable serving each APL thread, the choice
// of a table for a call, the wrappers through which every slot is called (handed to the
// synchronisation layer where the library or the thread asks for it), releasing and forgetting
// the references the workspace holds, the life-cycle handling and I-beams 2018, 2019, 2101, 2102.
//
// A bridge table is an array of entries indexed by slot number; word 0 is nonzero while the
// table is usable. Every entry is stored as a BridgeFn; a caller casts the entry of a slot back
// to that slot's own signature. Every slot takes the table and the service block first.
// Errors name the source "bridge".
//
// Routines: bridge_load_library (the slot numbers and NetRef fields read; the version check against
// build 26276, the Status-window reports), bridge_init (the service-block copy, the domain name,
// slots 86 and 3, the table in every APL thread's record and the interpreter thread's external
// record), bridge_select (thread table, else the references' shared table; DOMAIN ERROR "bridge"
// 107), bridge_route with the replaceable bridge_route_hooks, the slot wrappers (bridge_find_member
// … bridge_member_list, net_ref_equal), net_release, the held references (bridge_for_each_ref,
// net_release_held, net_forget_held, handle_scalar_new, net_handle_release in the resource guards'
// close table), net_lifecycle (event row 2), net_erase_type_names, I-beams 2018, 2019, 2101, 2102,
// net_post_dispatch_call; the bridge glue's stand-ins.
#pragma once

#include <cstdint>
#include <string>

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

// The slots the interpreter calls, by the bridge's own numbering.
const int BRIDGE_MODE = 3;             // address of BridgeMode
const int BRIDGE_NEW_INSTANCE = 4;     // assembly list, class name, 0, value slot of arguments
const int BRIDGE_HAS_EVENT = 5;        // object, second ref, event name: nonzero when it has one
const int BRIDGE_BRIDGE_OBJECT = 7;    // a reference: the library-side object that stands for it
const int BRIDGE_FIND_MEMBER = 8;      // object, type, name, out kind, out member, options
const int BRIDGE_RELEASE = 10;         // releases a .NET reference
const int BRIDGE_TYPE_NAME = 11;       // object, second ref, buffer, capacity, int
const int BRIDGE_GET_MEMBER = 12;      // object, member, value slot
const int BRIDGE_CALL_MEMBER = 13;     // object, member, value slot, 0 assign / 1 call
const int BRIDGE_BIND_EVENT = 14;      // data, object index, object, callback's index, operand,
                                       // event name, callback name or null: the data, or null
const int BRIDGE_WEAK_LINK = 15;       // object, object index, data, two weak-reference numbers,
                                       // two texts: nonzero when done
const int BRIDGE_FIELD_GET = 17, BRIDGE_FIELD_SET = 18;  // object, member, value slot
const int BRIDGE_FIND_TYPE = 19;       // assembly list, qualified name, out type
const int BRIDGE_FIND_NAMESPACE = 20;  // assembly list, qualified name
const int BRIDGE_RAISE_EVENT = 27;     // object, event name, value slot of the arguments
const int BRIDGE_EVENT = 28;           // raises an event: object, data, argument root, two words
const int BRIDGE_RUN_RECORD = 33, BRIDGE_CALL_RECORD = 35;  // a NetCallRecord
const int BRIDGE_LOAD_ASSEMBLY = 37;   // file name, 1, error buffer, 1024
const int BRIDGE_ASSEMBLY_LIST = 38;   // 0, ref, list text: the assembly list of ⎕USING
const int BRIDGE_MESSAGE = 45;         // ref, buffer of 256, word: the exception's message
const int BRIDGE_EQUAL = 46;
const int BRIDGE_TYPE_BY_NAME = 47;    // 0, full name: the type of that name           // ref, ref: nonzero for the same object
const int BRIDGE_DISPLAY = 51;         // object, second ref, value slot
const int BRIDGE_CONSTRUCTORS = 54;    // type, out buffer
const int BRIDGE_ENUMERATOR = 57;      // ref: a new enumerator over the object, or null
const int BRIDGE_NEXT_ITEM = 58;       // enumerator, value slot: a status; the slot receives the
                                       // next item, and stays empty at the end
const int BRIDGE_ENUMERATE = 59;       // ref (an object or an enumerator), value slot: the items
const int BRIDGE_TO_APL = 65;          // a .NET value as an APL value, for an APL thread
const int BRIDGE_CALL = 66;            // calls a method (offload record)
const int BRIDGE_BASE_CALL = 67;       // calls a base constructor (offload record)
const int BRIDGE_PROPERTY = 68;        // accesses a property (offload record)
const int BRIDGE_FROM_APL = 69;        // value slot, ref, word: a new .NET reference
const int BRIDGE_NEW_THREAD = 71;      // starts the thread of a request record
// What slot 71 answers when it started no thread: the library takes the record's calls on the
// thread that makes them, and nothing answers a request put into the record.
const int BRIDGE_THREAD_NONE = 1;
const int BRIDGE_WEAK = 72;            // record, int: -1 when the library raised
const int BRIDGE_MEMBER_LIST = 77;
const int BRIDGE_NAMES_BELOW = 92;     // assembly list, text, word: names for the autocomplete     // object, type, selection, 1 for a type, word
const int BRIDGE_SHUTDOWN = 85;
const int BRIDGE_CHAR_TABLE = 86;      // the classic-character translation table
const int BRIDGE_AWAIT = 95;           // the call an awaiting APL thread hands over
const int BRIDGE_DOMAIN_OBJECT = 96;   // the running domain's object
const int BRIDGE_RUNTIME_VALUE = 98;   // value slot (I-beam 2102)
const int BRIDGE_CAST = 39;           // type code, type, object, value slot: the view's ref
const int BRIDGE_BASE_VIEW = 62;      // ref, ref: the base-class view's ref
const int BRIDGE_SIGNATURES = 34;     // request record (56, member, local root): the member's signatures
const int BRIDGE_DEFAULT_MEMBER = 80; // &object ref, second ref, out flags: the default member
const int BRIDGE_WRITE_TABLE = 90;    // DataTable, value slot of the rows, options
const int BRIDGE_READ_TABLE = 91;     // DataTable, value slot, options
const int BRIDGE_DISPOSE = 97;        // array of refs, count
const int BRIDGE_SLOTS = 99;
const int BRIDGE_MAKE_EXCEPTION = 31;  // int number, message, source, help: a new exception

struct XThreadReq;
struct LocalRoot;
typedef int (*BridgeReleaseFn)(const BridgeFn *table, void *service, uint64_t ref);
typedef uint64_t (*BridgeFromAplFn)(const BridgeFn *table, void *service, Word *slot, uint64_t ref,
                                    uint64_t word);
typedef Word (*BridgeToAplFn)(const BridgeFn *table, void *service, uint64_t value, int thread);
typedef int (*BridgeNewThreadFn)(const BridgeFn *table, void *service, XThreadReq *record);
typedef int (*BridgeOffloadFn)(const BridgeFn *table, void *service, void *offload);
typedef int (*BridgeEventFn)(const BridgeFn *table, void *service, uint64_t object, uint64_t data,
                             LocalRoot *argument, void *word16, void *word8);

// The library's record of one .NET object, as far as the interpreter reads it.
struct NetRef {
    uint64_t word0;
    int32_t domain;           // 8: the owning application domain's number
    int32_t unused12;
    const BridgeFn *table;    // 16: that domain's table
    uint32_t flags;           // 24: NETREF_ANY_THREAD, NETREF_NO_EQUALITY
};
const uint32_t NETREF_ANY_THREAD = 1, NETREF_NO_EQUALITY = 8;
inline const NetRef *net_ref(uint64_t ref) { return reinterpret_cast<const NetRef *>(ref); }

// BridgeMode: the library sets its bits through slot 3, the interpreter reads them. Bit 0:
// APL-visible operations run on the bridge's own thread; bit 1: lookups and conversions go
// through the external-thread request queue.
extern uint32_t bridge_flags;
const uint32_t BRIDGE_MODE_OWN_THREAD = 1, BRIDGE_MODE_QUEUE = 2;

// ---- Loading and initialisation ----

// The library's file name, and the folder it is looked for in (the program's own, unless a test
// names another).
extern const char BRIDGE_LIBRARY_NAME[];
extern std::string (*bridge_library_folder)();
const int BRIDGE_REQUIRED_BUILD = 26276;
// Loads the library once per process (module null) or adopts a module a host loaded, then
// initialises the default domain when that is pending. 1 when a table serves calls afterwards.
int bridge_load_library(void *module = nullptr);
// The default domain's table (every APL thread's at initialisation); a test may install one.
extern const BridgeFn *bridge_loaded_table;
// The table the last wrapper selected.
extern const BridgeFn *bridge_current_table;
// Filled by InitBridge for the default domain; its first word nonzero while .NET is in use.
extern uint64_t DefaultDomainCell[3];
// Whether .NET is in use, set while the interpreter ends (nothing is released then), and the
// counter of default domains (the number in the next domain name).
bool bridge_in_use();
extern bool bridge_shutting_down;
extern int bridge_domain_counter;
// While set, initialisation passes no domain name (a host runs the interpreter).
extern int bridge_hosted;
// The domain name of the next initialisation.
std::u16string bridge_domain_name();
// The interpreter's service-block copy handed to InitBridge and every slot, filled word by word
// from the thread layer's block.
void *bridge_services();
// An export of the loaded library, null when it is not loaded or has no such export.
void *bridge_library_export(const char *name);
// Tells the loaded library that the interpreter ends (its ExitApplication with 0); nothing
// without a library.
void bridge_exit_application();
// Tells the library that the calling thread (the interpreter's, started by the library) waits
// for work: it may let the thread leave the .NET runtime meanwhile.
void bridge_thread_idle();
// Forgets the module and every flag (tests): the next bridge_load_library looks again.
void bridge_reset_for_tests();
// Tests: t serves every APL thread as the default domain's table would (null: none does).
void bridge_test_install(const BridgeFn *t);

// ---- Choosing the table and calling slots ----

// The table for a call: the APL thread's (thread not -1) when it has one, else the table the
// non-null references share (DOMAIN ERROR, "bridge" 107, for two domains), else null.
const BridgeFn *bridge_select(int thread, int count, const uint64_t *refs);
const int BRIDGE_LINE_DOMAINS = 107;

// How a call is made: directly, handed to the synchronisation layer, or through the request
// queue. The hand-overs are replaceable (tests observe them).
enum BridgeRoute { BR_DIRECT = 0, BR_HAND_OVER = 1, BR_QUEUE = 2 };
BridgeRoute bridge_route(int thread, int slot, uint64_t object);
// A routed call: its slot, APL thread, object and up to six argument words; result out.
struct BridgeCall {
    int slot;
    int thread;
    uint64_t object;
    uint64_t args[6];
    uint64_t result;
};
struct BridgeRouteHooks {
    // Each answers 1 when it carried the call (its result in call->result), 0 when the call is
    // to be made where it was asked for.
    int (*hand_over)(BridgeCall *call);  // the synchronisation layer (request 45)
    int (*queue)(BridgeCall *call);      // the external-thread request queue
};
extern BridgeRouteHooks bridge_route_hooks;
// Whether the synchronisation layer's external-thread mode is on (xthread_main_attached).
bool bridge_external_mode();

// Slot n of table t as its own signature, t stored as the current table first.
template <class R, class... A> R bridge_slot(const BridgeFn *t, int n, A... a) {
    bridge_current_table = t;
    typedef R (*Fn)(const BridgeFn *, void *, A...);
    return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(t[n]))(t, bridge_services(), a...);
}

// The wrappers: the APL thread chosen for the call first; the neutral value (0, null) when no
// table is found. Statuses are 0 or an APL error number (90: a .NET exception).
uint64_t bridge_new_instance(int thread, uint64_t list, const char16_t *name, Word *arguments);
int bridge_find_member(int thread, uint64_t object, uint64_t type, const char16_t *name,
                       int32_t *kind, uint64_t *member, int options);
int bridge_type_name(int thread, uint64_t object, uint64_t second, char16_t *buffer, int capacity,
                     int flags);
// The member and event calls, like the record calls below, clear *served (when given) when no
// table took the call.
int bridge_get_member(int thread, uint64_t object, uint64_t member, Word *slot, bool *served = nullptr);
int bridge_call_member(int thread, uint64_t object, uint64_t member, Word *slot, int call,
                       bool *served = nullptr);
int bridge_field_get(int thread, uint64_t object, uint64_t member, Word *slot, bool *served = nullptr);
int bridge_field_set(int thread, uint64_t object, uint64_t member, Word *slot, bool *served = nullptr);
int bridge_find_type(int thread, uint64_t list, const char16_t *name, uint64_t *type);
// The type whose full name is given, from any assembly of the thread's domain (slot 47); 0
// when none.
uint64_t bridge_type_by_full_name(int thread, const char16_t *name);
int bridge_find_namespace(int thread, uint64_t list, const char16_t *name);
// The default member of an object (slot 80): its reference or 0; *object may be replaced by
// the object that carries it, *flags receives the member's lookup flags.
// The signatures of a member (slot 34) through its request record; nonzero when filled.
int bridge_member_signatures(int thread, uint64_t member, void *request);
uint64_t bridge_default_member(int thread, uint64_t *object, uint64_t second, int32_t *flags);
int bridge_raise_event(int thread, uint64_t object, const char16_t *name, Word *arguments,
                       bool *served = nullptr);
// Whether the object (or its second reference) has an event of the name (slot 5).
int bridge_has_event(int thread, uint64_t object, uint64_t second, const char16_t *name);
// Attaches the callback named (a null name: detaches the event's handler) to the object's event
// (slot 14). data is what the object's data slot holds; the answer is what it holds from now on
// (the library's record of the object's bindings), null when the library refused.
uint64_t bridge_bind_event(int thread, uint64_t data, int32_t index, uint64_t object, int32_t callback_index,
                           int32_t operand, const char16_t *event, const char16_t *callback);
// Hands the object the weak-reference numbers and the two texts of I-beam 2455 (slot 15); 0 when
// no table took them or the library refused.
int bridge_weak_link(int thread, uint64_t object, int32_t index, uint64_t data, uint64_t space_ref,
                     uint64_t instance_ref, const char16_t *first, const char16_t *second);
// The record calls: *served (when given) is cleared when no table took the call, so that the
// caller can tell "no bridge" from the neutral status 0.
int bridge_run_record(int thread, void *record, bool *served = nullptr);
int bridge_call_record(int thread, void *record, bool *served = nullptr);
int bridge_load_assembly(int thread, const char16_t *file, char16_t *error, int capacity);
uint64_t bridge_assembly_list(int thread, const char16_t *list);
int bridge_message(int thread, uint64_t ref, char16_t *buffer);
void bridge_display(int thread, uint64_t object, uint64_t second, Word *slot);
uint64_t bridge_constructors(int thread, uint64_t type, void *buffer);
// Enumerating a collection: an enumerator over the object (0 when it is none), the next item
// into the slot (left empty at the end), and the items left (of an object or an enumerator) as
// one vector into the slot; the last two answer a status.
uint64_t bridge_enumerator(int thread, uint64_t object);
int bridge_next_item(int thread, uint64_t enumerator, Word *slot);
int bridge_enumerate(int thread, uint64_t object, Word *slot);
Word bridge_to_apl(int thread, uint64_t value, int flags);
uint64_t bridge_from_apl(int thread, Word *slot, uint64_t ref, uint64_t word);
int bridge_weak(int thread, void *record, int how);
// The names directly below the text's qualifier in the list's assemblies (slot 92), a list
// counted for the caller; 0 when none.
Word bridge_names_below(int thread, uint64_t list, const char16_t *text);
Word bridge_member_list(int thread, uint64_t object, uint64_t type, int selection, int is_type);
// 0 for a null reference, references of two domains or one that takes part in no equality;
// else slot 46; -1 when the library fails.
int net_ref_equal(int thread, uint64_t a, uint64_t b);

// ---- References the workspace holds ----

// Releases one reference through its own table (nothing while shutting down, for null, or when
// the table reports itself unusable).
void net_release(uint64_t ref);
// A further reference to the same object (slot 49), owned by the caller; 0 for null or when no
// table serves it.
const int BRIDGE_FURTHER_REF = 49;
uint64_t net_further_ref(uint64_t ref);
// Calls fn with the address of every handle word of a NetRef of that domain (-1: every domain)
// the workspace holds, and the holding block.
typedef void (*BridgeHeldFn)(Word *handle, Word *block);
void bridge_for_each_ref(BridgeHeldFn fn, int32_t domain);
void net_release_held(Word *handle, Word *block);
void net_forget_held(Word *handle, Word *block);
void bridge_forget_all(int32_t domain);
// A HandleScalar of handle kind 1 (the resource guard of code 1) holding the reference, one
// reference owned by the caller; its handle word.
Word *handle_scalar_new(uint64_t ref);
Word *handle_scalar_word(Word *block);  // null when the block is no such HandleScalar
// The guard's close routine of code 1: the reference is released and the handle cleared.
void net_handle_release(Word n, Word extra, Word *code_word, Word *handle);
// Makes the space current as its members see it: a class, or an instance's class, is the
// this level.
void net_enter_space(Word space);
// A name of a space (length characters), looked up with the space current; made when absent
// and make is set. Null when the value is no space.
Word *ns_symbol_in(Word space, const char16_t *name, size_t length, bool make);
// A hidden value of a space (under a name no APL name reaches), uncounted; 0 when none. Setting
// takes the value's count.
Word ns_hidden_value(Word space, const char16_t *name);
void ns_set_hidden_value(Word space, const char16_t *name, Word value);
// A hidden handle (a 64-bit scalar as a hidden value), 0 when none.
uint64_t ns_hidden_handle(Word value, const char16_t *name);
void ns_set_hidden_handle(Word space, const char16_t *name, uint64_t handle);
// The further application domains a NetClient space holds under this hidden name.
extern const char16_t BRIDGE_DOMAIN_NAME[];
// The .NET layer's life-cycle handler.
void net_lifecycle(int event);
// Erases every name of name class 10 in the workspace (the names .NET type lookups defined).
void net_erase_type_names();

// The characters of a simple character array as UTF-16 (pairs above U+FFFF), at most max units:
// cut there, or (cut false) false for a longer one; false for a value that is no character
// array (an empty array of any type gives the empty text).
bool net_text_of(Word value, std::u16string *text, int64_t max, bool cut);

// ---- Domains and I-beams ----

// 2018: a NetClient space for a new domain named by the right argument (left in Rslt).
void bridge_new_domain();
// 2019: unloads the domain of the space in Rarg; BinAppDomain's status, 0 when nothing went.
void bridge_unload_domain();
// 2101: unloads every domain; 1 when unloaded, 0 without a library or while shutting down.
int32_t bridge_unload();
void ibeam_bridge_unload();
// 2102: the value slot 98 leaves.
void ibeam_bridge_value();

// Hands an IDispatch call of a .NET object to the external thread attached to the running APL
// thread: kind 5 GetTypeInfo, 6 GetIDsOfNames, 7 Invoke, 8 wrap (the object in word 2, the data
// in word 3); the request's result.
int32_t net_post_dispatch_call(int kind, const uint64_t *args, int count);
const int NET_DISPATCH_WORDS = 11;
// Packs a request of kind 5-8 into the eleven-word record the way the external thread reads it.
void net_pack_dispatch_call(uint64_t *record, int kind, const uint64_t *args);

// ---- The bridge glue's services the request records reach ----
// A hosted start (net_new_type, state 7), a domain notice (unloading by name) and an instance
// are nethost's; the binding routine answers 0 and the notifications do nothing.
// The APL object of a new .NET instance of the NetType object index (an instance of its class
// through ⎕NEW, or a copy of its space): a new NetType object holding object (its owner once
// made); its index, 0 when nothing was made (object still the caller's). The third word is
// not read; net_make_instance takes the class constructor's argument from a value slot.
int64_t net_new_instance(int64_t index, uint64_t object, uint64_t args);
int64_t net_make_instance(int64_t index, uint64_t object, Word *args);
void net_new_type(void *op_record);
int32_t net_data_binding(int32_t apl_thread, uint8_t *block);
void bridge_unload_named_domain(const char16_t *name);
void bridge_detach_notify(uint64_t thread_bridge, XThreadReq *record, int how);
void bridge_main_attached_notify(int flag);
// The current .NET exception (what ⎕EXCEPTION shows once the bridge exists); 0 for none.
extern uint64_t bridge_current_exception;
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

// The .NET object a value stands for when it is a space bound to a NetClient object (used by
// the arithmetic and comparison of references), 0 for any other value (netobjects.cpp).
uint64_t ns_net_object_ref(Word value);
// The first .NET reference of the NetClient, NetType or NetControl object bound to the space a
// value stands for; 0 otherwise.
uint64_t ns_net_ref(Word value);

// Tests: binds the space a value stands for to a new NetClient object holding ref (ref 0
// destroys that object without releasing what it held): net_bind_space.
void bridge_test_bind(Word space, uint64_t ref);
