// The bridge library's own declarations: the .NET runtime (Mono, through its embedding API)
// behind the interpreter's BridgeTable. One NetDomain per InitBridge, each with its table and
// the NetRef records that stand for its objects; the interpreter reads only words 0 to 3 of a
// NetRef and word 0 of a table.
//
// Also here: the view of the interpreter's ServiceBlock (svc_call); nb_out_slot (a slot that runs
// .NET code frees the interpreter's turn to run APL while the interpreter thread is inside it,
// threads/xthread_lock.h).
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_set>

#include <mono/metadata/appdomain.h>
#include <mono/metadata/object.h>

#include "threads/xthread_lock.h"

typedef int64_t Word;

const int NB_SLOTS = 99;                  // word 0 (usable) and slots 1 to 98
const uint32_t NB_ANY_THREAD = 1, NB_NO_EQUALITY = 8;
const int NB_EXCEPTION = 90, NB_DOMAIN_ERROR = 11, NB_WS_FULL = 1;

struct NetDomain;

// The record of one .NET object: byte 0 its GC handle (0 for null), 8 the domain number, 16 the
// domain's table, 24 the flags; the rest is the library's.
struct NetRef {
    uint64_t handle;
    int32_t domain_number;
    int32_t unused;
    uintptr_t *table;
    uint32_t flags;
    uint32_t unused2;
    NetDomain *domain;
};
static_assert(sizeof(NetRef) == 40);

// The managed helpers of QuorvaBridge.dll, looked up in each domain.
enum NetHelper {
    NH_ASSEMBLIES, NH_FIND_TYPE, NH_IS_NAMESPACE, NH_NEW, NH_TYPE_FLAGS, NH_DISPLAY, NH_TYPE_NAME,
    NH_EXCEPTION_TEXT, NH_SAME, NH_MEMBER_NAMES, NH_ENUMERATOR, NH_NEXT, NH_ITEMS,
    NH_PARSE_DECIMAL, NH_DECIMAL_TEXT, NH_DOMAIN_OBJECT,
    // members.cpp
    NH_FIND_MEMBER, NH_MEMBER_FLAGS, NH_GET_MEMBER, NH_SET_MEMBER, NH_SET_INDEXED, NH_FIELD_GET,
    NH_FIELD_SET, NH_CALL, NH_CONSTRUCTORS, NH_RAISE_EVENT, NH_CAST, NH_BASE_TYPE, NH_DISPOSE_ALL,
    NH_WRITE_TABLE, NH_READ_TABLE, NH_CLASS_LIST, NH_DEFAULT_MEMBER, NH_SIGNATURES,
    NH_HAS_EVENT, NH_BIND_EVENT, NH_UNBIND_EVENT, NH_BASE_CONSTRUCT,
    // bridge.cpp
    NH_MAKE_EXCEPTION, NH_TYPE_BY_FULL_NAME, NH_NAMES_BELOW,
    // emit.cpp
    NH_DEFINE_ASSEMBLY, NH_DEFINE_TYPE, NH_DEFINE_METHOD, NH_COMPLETE_TYPE, NH_FINISH_ASSEMBLY, NH_LOAD_ASSEMBLY,
    NH_DEFINE_FIELD, NH_NESTED_TYPE, NH_DEFINE_EVENT, NH_COUNT
};

struct NetDomain {
    uintptr_t table[NB_SLOTS];  // word 0 nonzero while usable
    int32_t number;
    MonoDomain *domain;
    MonoMethod *helpers[NH_COUNT];
    std::unordered_set<NetRef *> refs;  // live references, released when the domain goes
};

// ---- The interpreter's service block (seven words: six objects, the lock) ----
struct SvcObject {
    void *const *table;
};
struct SvcBlock {
    const SvcObject *objects[6];
    void *lock;
};
struct LocalRootRec {  // the interpreter's local-root record, linked by push_root
    Word value, pos;
    void *acc;
    Word owner;
    LocalRootRec *next;
};
const int SVC_INTERP = 1, SVC_MEMORY = 2;
enum SvcMemory {
    SM_ALLOC_WORDS = 0, SM_ALLOC_ARRAY = 1, SM_PUSH_ROOT = 4, SM_POP_ROOTS = 5, SM_RELEASE = 7,
    SM_ITEM_COUNT = 8, SM_PICK_ITEM = 9, SM_MAKE_NESTED = 11, SM_CHARS32 = 14, SM_SQUEEZE = 15,
    SM_SIMPLIFY = 18, SM_WELL_KNOWN = 19
};
enum SvcInterp {
    SI_NET_REF_OF = 0, SI_CREATE_NET_OBJECT = 1, SI_CREATE_NET_CLIENT = 2, SI_CALL_NAMED_IN = 3,
    SI_CREATE_NET_INSTANCE = 5, SI_CALL_NAMED = 9, SI_FIND_NET_OBJECT = 13, SI_START_INTERPRETER = 18
};
const unsigned SVC_NULL = 8;  // well_known entry of ⎕NULL

// Entry e of object o, called with the object first and the arguments after it.
template <class R, class... A> R svc_call(const SvcBlock *sb, int o, int e, A... a) {
    const SvcObject *obj = sb->objects[o];
    typedef R (*Fn)(const SvcObject *, A...);
    return reinterpret_cast<Fn>(obj->table[e])(obj, a...);
}

// ---- External-thread requests ----

const size_t NB_REQUEST_BYTES = 1024;  // the interpreter's request record, copied from a template
const size_t NB_REQUEST_THREAD_TABLE = 240;  // where a record gets the table that serves it
const int SVC_THREAD_REQUESTS = 4, ST_POST = 0, ST_WAIT = 1;
const int32_t NB_REQUEST_RELEASE = 73;
// Terminating the interpreter: the request, and the state its record reaches once it has.
const int32_t NB_REQUEST_TERMINATE = 43, NB_REQUEST_TERMINATED = 44;
const size_t NB_REQUEST_STATE = 16;  // the record's state word
// Posts the request of the template (NB_REQUEST_BYTES bytes) for the calling thread through the
// service post_thread_request; the record that carries it, or null.
void *nb_post_request(const SvcBlock *sb, int32_t code, void *tmpl);

// ---- The interpreter's turn to run APL (threads/xthread_lock.h) ----

// The interpreter lock of the service block InitBridge was given, null without one.
extern InterpLock *nb_interp_lock;
// The service block of the last InitBridge, null while no interpreter has loaded the library.
const SvcBlock *nb_init_services();
// Wakes the interpreter from an idle wait (an empty release request), so that a callback from
// .NET waiting for the turn gets it at the interpreter's next service point.
void nb_wake_interpreter();
// Slot F as an entry that runs .NET code. The turn is free for .NET threads calling back into
// APL only while the managed code itself runs (nb_invoke_method): the rest of the slot reads
// and makes APL values in the interpreter's heap, which no other thread may touch meanwhile.
template <auto F> uintptr_t nb_out_slot() { return reinterpret_cast<uintptr_t>(F); }

// ---- domains.cpp ----
// Starts the runtime once (1) or answers that it cannot start (0); attaches the calling thread.
int nb_runtime_ready();
// Attaches the calling thread to the runtime on its first call (every slot does).
void nb_thread_attach();
// In a program's own runtime, a thread that nb_thread_attach attached (the interpreter's)
// leaves the runtime; any other thread stays.
void nb_thread_leave();
// Guards the domains' sets of references: calls come on any attached thread.
extern std::mutex nb_refs_lock;
// The domain of a handle (a NetDomain pointer) when it names a live domain, else null.
NetDomain *nb_domain_of(uint64_t handle);
// A new domain named name (UTF-16, null for a default name), or null.
NetDomain *nb_domain_new(const char16_t *name);
void nb_domain_unload(NetDomain *d);
void nb_domains_unload_all();
void nb_domains_stop();  // every table unusable, nothing unloaded
// True for the domain of a program's own runtime that this library serves (a program that
// started the interpreter through it): the program's domain, never unloaded.
bool nb_program_domain(const NetDomain *d);
// Makes d the calling thread's current domain for one call; the previous one comes back.
struct DomainScope {
    MonoDomain *previous;
    explicit DomainScope(NetDomain *d);
    ~DomainScope();
};

// ---- bridge.cpp ----
// A new reference to o in d (null stands for .NET null); the caller owns it. A weak one does
// not keep o alive: its target reads as null once o is collected.
NetRef *nb_ref_new(NetDomain *d, MonoObject *o, bool weak = false);
// Releases a reference the caller owns (as slot 10 does).
void nb_ref_release(const SvcBlock *sb, NetRef *r);
MonoObject *nb_target(const NetRef *r);
// True when r is a live reference of a usable table.
bool nb_ref_live(const NetRef *r);
// Calls helper h with the arguments (on the interpreter thread, with the turn free while it
// runs); a managed exception is recorded through create_net_client and *status set to 90 (left
// alone on success).
MonoObject *nb_invoke(const SvcBlock *sb, NetDomain *d, NetHelper h, void **args, int *status);
// The same for a static method of the helper assembly found by the caller.
MonoObject *nb_invoke_method(const SvcBlock *sb, NetDomain *d, MonoMethod *m, void **args, int *status);
MonoString *nb_string(NetDomain *d, const char16_t *text);
std::u16string nb_text(MonoString *s);
void nb_fill_table(NetDomain *d);
// The domain behind a usable table (the calling thread attached), else null.
NetDomain *nb_usable(const uintptr_t *t);
// Whether r is a live reference of domain d.
bool nb_ours(NetDomain *d, const NetRef *r);
// Stores a new value in an APL value slot, releasing what it held.
void nb_put_slot(const SvcBlock *sb, Word *slot, Word value);
// Call arguments from an APL value: the items of a vector, a scalar or any other array as the
// one argument, none for an empty slot; null with *status set when one does not convert.
MonoArray *nb_args(const SvcBlock *sb, NetDomain *d, Word *args, int *status);

// ---- members.cpp ----
// Slots 5, 8, 12, 13, 14, 17, 18, 27, 33, 35, 39, 54, 62, 80, 90, 91, 97: members, calls, events, casts,
// DataTables and disposal.
void nb_fill_member_slots(NetDomain *d);

// Registers the internal call through which handlers bound by slot 14 reach their callbacks.
void nb_register_event_calls();
// Frees the event bindings of a domain that goes (their handlers go with it).
void nb_event_bindings_drop(NetDomain *d);
// A reference released (slot 10): when it is an object's record of its event bindings (slot
// 14), what is still bound is detached and the record goes.
void nb_event_set_released(const SvcBlock *sb, NetDomain *d, NetRef *r);

// ---- emit.cpp ----
// Slots 22, 23, 24, 25, 26, 29 and 30: assemblies and types built with System.Reflection.Emit; 37
// loads an assembly file.
void nb_fill_emit_slots(NetDomain *d);
// Registers the internal call of the exported methods' bodies (once, before any domain).
void nb_register_calls();
// The exported types loaded by the program whose runtime d is call back through d and the
// service block (in the exporting process the export sets them).
void nb_serve_program_types(const SvcBlock *sb, NetDomain *d);

// ---- databind.cpp ----
// Slots 70, 93, 94 and 95: the data-source objects of data binding, their change notices, a
// row as a .NET array and an object wrapped for APL.
void nb_fill_databind_slots(NetDomain *d);
// Registers the internal call through which the data-source objects send their messages.
void nb_register_databind_calls();
// The namespace a record data-source object stands for (counted for the caller), else 0.
Word nb_db_space_of(const SvcBlock *sb, NetDomain *d, MonoObject *o);

// ---- convert.cpp ----
// An APL value as a .NET object; *status 11 when it does not convert.
MonoObject *nb_to_net(const SvcBlock *sb, NetDomain *d, Word value, int *status);
// A .NET object as an APL value (count 1 for the caller), 0 with *status set on failure. An
// object that a space already stands for is that space.
Word nb_to_apl(const SvcBlock *sb, NetDomain *d, MonoObject *o, int *status);
// The same, but an object always gets a new space of its own (the result of a cast, which
// becomes a view of the object).
Word nb_to_apl_new_space(const SvcBlock *sb, NetDomain *d, MonoObject *o, int *status);
// A new character vector of the text.
Word nb_apl_text(const SvcBlock *sb, const std::u16string &text);
Word nb_to_apl_slot(const uintptr_t *t, const SvcBlock *sb, NetRef *value, int flags);
NetRef *nb_from_apl_slot(const uintptr_t *t, const SvcBlock *sb, Word *slot, NetRef *hint,
                         uint64_t word);
