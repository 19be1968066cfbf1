// The interpreter's side of the .NET bridge: the library loaded once per process from the
// program's folder, its domains, the table of each call, the slot wrappers and the references
// the workspace holds.
#include "dotnet/bridge.h"

#include <cstring>
#include <initializer_list>
#include <vector>

#include "app.h"
#include "core/parseint.h"
#include "dotnet/nethost.h"
#include "dotnet/netobjects.h"
#include "gui/guiobj.h"
#include "err.h"
#include "host/system/bridge.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "memory/unicode.h"
#include "names/external/using.h"
#include "names/ns.h"
#include "names/symtab.h"
#include "oo/classes.h"
#include "status.h"
#include "threads/thread_table.h"
#include "threads/xthread.h"
#include "threads/xthread_lock.h"

static const char BRIDGE_SOURCE[] = "bridge";
const char BRIDGE_LIBRARY_NAME[] = "bridge160-64_unicode.so";
static const char16_t BRIDGE_LIBRARY_NAME16[] = u"bridge160-64_unicode.so";
const char16_t BRIDGE_DOMAIN_NAME[] = u" AppDomain";
const int BRIDGE_MAJOR = 16, BRIDGE_MINOR = 0;
const uint32_t BRIDGE_INIT_FAILED = 1114;

static std::string program_folder() { return host_program_folder(); }
std::string (*bridge_library_folder)() = program_folder;

const BridgeFn *bridge_loaded_table;
const BridgeFn *bridge_current_table;
uint64_t bridge_current_exception;
uint32_t bridge_flags;
uint64_t DefaultDomainCell[3];
bool bridge_shutting_down;
int bridge_domain_counter;
int bridge_hosted;

static void *bridge_module;     // the library, null while not loaded
static bool load_attempted;     // the library is looked for once per process
static bool init_pending;       // a module was had or every domain went: initialise on next use
static ServiceBlock service_copy;
static bool service_filled;

typedef const BridgeFn *(*InitBridgeFn)(void *services, const char16_t *name, uint64_t *cell);
typedef int32_t (*AppDomainIdFn)(void *services, uint64_t handle);
typedef int32_t (*BinAppDomainFn)(void *services, uint64_t *cell, int32_t all);

// ---- The service block and the state ----

static void services_fill() {
    if (const ServiceBlock *b = xthread_service_block()) {
        for (int i = 0; i < 6; i++) service_copy.objects[i] = b->objects[i];
        service_copy.lock = b->lock;
    }
    service_filled = true;
}

void *bridge_services() {
    if (!service_filled) services_fill();
    return &service_copy;
}

bool bridge_in_use() { return DefaultDomainCell[0] != 0; }

void bridge_reset_for_tests() {
    bridge_module = nullptr;
    load_attempted = init_pending = false;
    bridge_loaded_table = bridge_current_table = nullptr;
    bridge_flags = 0;
    bridge_shutting_down = false;
    bridge_domain_counter = 0;
    bridge_library_folder = program_folder;
    memset(DefaultDomainCell, 0, sizeof DefaultDomainCell);
}

void bridge_test_install(const BridgeFn *t) {
    bridge_loaded_table = t;
    if (thread_list()) thread_set_ext_all((Word)t);
}

std::u16string bridge_domain_name() {
    const char16_t *word = (app_bound_flags & BF_QUIET) ? u"Runtime" : u"";
    char16_t name[256];
    wfmt_snprintf(name, 256, u"Quorva%i%iUnicode%lsDomain#%x", BRIDGE_MAJOR, BRIDGE_MINOR, word,
                  (uint32_t)bridge_domain_counter);
    return name;
}

// ---- Loading and initialisation ----

static void report_init_failure() {
    status_error_echo(u"Could not load bridge interface functions. (Error 0x%08x: \"%ls\")",
                      BRIDGE_INIT_FAILED, u"A dynamic link library (DLL) initialization routine failed.");
}

// The running thread, the interpreter thread's external record and every APL thread get t.
static void tables_set_all(const BridgeFn *t) {
    if (thread_list()) thread_set_ext_all((Word)t);
    xthread_register_self((uint64_t)(uintptr_t)t);
}

static void bridge_init() {
    std::u16string name = bridge_domain_name();
    bridge_domain_counter++;
    services_fill();
    // From now on .NET threads may call back into APL: this thread holds the turn to run it.
    interp_lock_hold();
    InitBridgeFn init = reinterpret_cast<InitBridgeFn>(host_library_entry(bridge_module, "InitBridge"));
    const BridgeFn *t = init ? init(&service_copy, bridge_hosted ? nullptr : name.c_str(), DefaultDomainCell)
                             : nullptr;
    if (!t) {
        report_init_failure();
        return;
    }
    bridge_loaded_table = t;
    tables_set_all(t);
    if (t[BRIDGE_CHAR_TABLE]) bridge_slot<void>(t, BRIDGE_CHAR_TABLE, (const void *)AvuTable);
    if (t[BRIDGE_MODE]) bridge_slot<void>(t, BRIDGE_MODE, &bridge_flags);
}

void *bridge_library_export(const char *name) { return host_library_entry(bridge_module, name); }

void bridge_thread_idle() {
    typedef void (*ThreadIdleFn)();
    static ThreadIdleFn idle = reinterpret_cast<ThreadIdleFn>(bridge_library_export("ThreadIdle"));
    if (idle) idle();
}

void bridge_exit_application() {
    typedef void (*ExitApplicationFn)(int32_t);
    if (auto f = reinterpret_cast<ExitApplicationFn>(bridge_library_export("ExitApplication"))) f(0);
}

static void bridge_search() {
    load_attempted = init_pending = true;
    if (bridge_module) return;
    std::string path = bridge_library_folder() + "/" + BRIDGE_LIBRARY_NAME;
    uint32_t code = 0;
    std::u16string why;
    bridge_module = host_library_open(path, &code, &why);
    if (!bridge_module) {
        status_error_echo(u"Could not load bridge interface library %ls. (Error 0x%08x: \"%ls\")",
                          BRIDGE_LIBRARY_NAME16, code, why.c_str());
        return;
    }
    int build = host_library_build(bridge_module);
    if (build >= BRIDGE_REQUIRED_BUILD) return;
    std::u16string where = host_library_path(bridge_module);
    char16_t version[256];
    wfmt_snprintf(version, 256, u"%i.%i", BRIDGE_MAJOR, BRIDGE_MINOR);
    status_error_echo(u"The loaded bridge library (%ls) is of a lower version than required. Version "
                      u"%ls.%i was found but version %ls.%i or greater is needed.",
                      where.c_str(), version, build, version, BRIDGE_REQUIRED_BUILD);
    host_library_close(bridge_module);
    bridge_module = nullptr;
}

int bridge_load_library(void *module) {
    if (module) {
        bridge_module = module;
        load_attempted = init_pending = true;
    } else if (!bridge_module && bridge_loaded_table) {
        return 1;  // a table installed without a library (tests)
    } else if (!load_attempted) {
        bridge_search();
    }
    if (init_pending && bridge_module) {
        init_pending = false;
        bridge_init();
    }
    return bridge_select((int)thread_current_tid(), 0, nullptr) != nullptr;
}

// ---- Selection and routing ----

const BridgeFn *bridge_select(int thread, int count, const uint64_t *refs) {
    if (thread != -1) {
        // Before the thread table exists every thread is served by the default table.
        if (!thread_list()) {
            if (bridge_loaded_table) return bridge_loaded_table;
        } else if (Word *r = thread_by_number((uint32_t)thread)) {
            if (r[TR_EXT_CONTEXT]) return reinterpret_cast<const BridgeFn *>(r[TR_EXT_CONTEXT]);
        }
    }
    const BridgeFn *candidate = nullptr;
    for (int i = 0; i < count; i++) {
        if (!refs[i]) continue;
        const BridgeFn *t = net_ref(refs[i])->table;
        if (!candidate) candidate = t;
        else if (t != candidate) err_raise(EN_DOMAIN, 0, 0, BRIDGE_SOURCE, BRIDGE_LINE_DOMAINS);
    }
    return candidate;
}

bool bridge_external_mode() { return xthread_main_attached != 0; }

static bool library_loaded() { return bridge_module != nullptr || bridge_loaded_table != nullptr; }

BridgeRoute bridge_route(int thread, int slot, uint64_t object) {
    bool own_thread = library_loaded() && (bridge_flags & BRIDGE_MODE_OWN_THREAD);
    switch (slot) {
    case BRIDGE_NEW_INSTANCE: case BRIDGE_GET_MEMBER: case BRIDGE_CALL_MEMBER:
    case BRIDGE_RAISE_EVENT: case BRIDGE_RUN_RECORD: case BRIDGE_CALL_RECORD:
    case BRIDGE_ENUMERATOR: case BRIDGE_NEXT_ITEM: case BRIDGE_ENUMERATE: case BRIDGE_AWAIT:
        return own_thread || thread != 0 || bridge_external_mode() ? BR_HAND_OVER : BR_DIRECT;
    case BRIDGE_FIELD_GET: case BRIDGE_FIELD_SET: case BRIDGE_DISPLAY: {
        // An object usable from any thread is read where the call is made.
        bool other = thread != 0 && (!object || !(net_ref(object)->flags & NETREF_ANY_THREAD));
        return own_thread || other || bridge_external_mode() ? BR_HAND_OVER : BR_DIRECT;
    }
    case BRIDGE_FIND_MEMBER: case BRIDGE_TYPE_NAME: case BRIDGE_FIND_TYPE: case BRIDGE_CONSTRUCTORS:
    case BRIDGE_TO_APL: case BRIDGE_MEMBER_LIST:
        return library_loaded() && (bridge_flags & BRIDGE_MODE_QUEUE) ? BR_QUEUE : BR_DIRECT;
    default: return BR_DIRECT;
    }
}

// The operation record by which a routed slot call reaches the thread that runs it: code 16,
// the slot, the object and the argument words; the bridge leaves the result in the last word.
const int32_t BRIDGE_OP_SLOT = 16;

// The library that runs no thread of its own (BridgeMode bit 0 clear) takes calls on any
// attached thread, and every APL thread runs on the interpreter's: such calls are made here.
static int post_slot_call(BridgeCall *c) {
    if (!(bridge_flags & BRIDGE_MODE_OWN_THREAD)) return 0;
    XOpRecord op = {};
    op.code = BRIDGE_OP_SLOT;
    op.args[0] = (uint64_t)c->slot;
    op.args[1] = c->object;
    for (int i = 0; i < 6; i++) op.args[2 + i] = c->args[i];
    xthread_post_wait(c->thread, &op);
    c->result = op.args[9];
    return 1;
}
BridgeRouteHooks bridge_route_hooks = {post_slot_call, post_slot_call};

template <class T> static uint64_t as_word(T v) {
    if constexpr (std::is_pointer_v<T>) return (uint64_t)(uintptr_t)v;
    else return (uint64_t)(int64_t)v;
}
template <class R> static R from_word(uint64_t w) {
    if constexpr (std::is_pointer_v<R>) return reinterpret_cast<R>((uintptr_t)w);
    else if constexpr (std::is_void_v<R>) return;
    else return (R)w;
}

// A slot call: routed first, else the table chosen from the thread and the references. With
// no table the neutral value is the answer and *served (when asked) says the call was not made.
template <class R, class... A>
static R slot_try(int thread, int slot, R neutral, bool *served, uint64_t object,
                  std::initializer_list<uint64_t> refs, A... a) {
    if (served) *served = true;
    BridgeRoute route = bridge_route(thread, slot, object);
    if (route != BR_DIRECT) {
        BridgeCall c = {slot, thread, object, {as_word(a)...}, 0};
        int (*hook)(BridgeCall *) = route == BR_HAND_OVER ? bridge_route_hooks.hand_over : bridge_route_hooks.queue;
        if (hook && hook(&c)) return from_word<R>(c.result);
    }
    const BridgeFn *t = bridge_select(thread, (int)refs.size(), refs.begin());
    if (!t || !t[slot]) {
        if (served) *served = false;
        return neutral;
    }
    return bridge_slot<R>(t, slot, a...);
}

template <class R, class... A>
static R slot_call(int thread, int slot, R neutral, uint64_t object, std::initializer_list<uint64_t> refs,
                   A... a) {
    return slot_try<R>(thread, slot, neutral, nullptr, object, refs, a...);
}

// A value slot the library fills (or reads and replaces): held under a local root for the call,
// then moved into the caller's slot.
struct HeldSlot {
    LocalRoot root;
    Word *target;
    HeldSlot(Word *slot, bool carries_value) : target(slot) {
        Word v = slot && carries_value ? *slot : 0;
        if (v) ws_add_ref(v);
        roots_link(&root, v);
    }
    void finish() {
        roots_unlink(&root);
        if (!target) {
            slot_release(&root.value);
            return;
        }
        Word old = *target;
        *target = root.value;
        slot_release(&old);
    }
};

template <class R, class... A>
static R value_call(int thread, int slot, R neutral, bool *served, uint64_t object,
                    std::initializer_list<uint64_t> refs, Word *value, bool carries, A... a) {
    HeldSlot held(value, carries);
    R r = slot_try<R>(thread, slot, neutral, served, object, refs, a..., &held.root.value);
    held.finish();
    return r;
}

// ---- The wrappers ----

uint64_t bridge_new_instance(int thread, uint64_t list, const char16_t *name, Word *arguments) {
    HeldSlot held(arguments, true);
    uint64_t r = slot_call<uint64_t>(thread, BRIDGE_NEW_INSTANCE, 0, 0, {list}, list, name, (int64_t)0,
                                     &held.root.value);
    held.finish();
    return r;
}

int bridge_find_member(int thread, uint64_t object, uint64_t type, const char16_t *name, int32_t *kind,
                       uint64_t *member, int options) {
    return slot_call<int>(thread, BRIDGE_FIND_MEMBER, 0, object, {object, type}, object, type, name, kind,
                          member, options);
}

int bridge_type_name(int thread, uint64_t object, uint64_t second, char16_t *buffer, int capacity, int flags) {
    if (!object) {
        static const char16_t NULL_NAME[] = u"NULL";
        int n = 0;
        for (; NULL_NAME[n] && n + 1 < capacity; n++) buffer[n] = NULL_NAME[n];
        if (capacity > 0) buffer[n] = 0;
        return n;
    }
    return slot_call<int>(thread, BRIDGE_TYPE_NAME, 0, object, {object, second}, object, second, buffer,
                          capacity, flags);
}

int bridge_get_member(int thread, uint64_t object, uint64_t member, Word *slot, bool *served) {
    return value_call<int>(thread, BRIDGE_GET_MEMBER, 0, served, object, {object, member}, slot, false, object,
                           member);
}

int bridge_call_member(int thread, uint64_t object, uint64_t member, Word *slot, int call, bool *served) {
    HeldSlot held(slot, true);
    int r = slot_try<int>(thread, BRIDGE_CALL_MEMBER, 0, served, object, {object, member}, object, member,
                          &held.root.value, call);
    held.finish();
    return r;
}

int bridge_field_get(int thread, uint64_t object, uint64_t member, Word *slot, bool *served) {
    return value_call<int>(thread, BRIDGE_FIELD_GET, 0, served, object, {object, member}, slot, false, object,
                           member);
}

int bridge_field_set(int thread, uint64_t object, uint64_t member, Word *slot, bool *served) {
    return value_call<int>(thread, BRIDGE_FIELD_SET, 0, served, object, {object, member}, slot, true, object,
                           member);
}

int bridge_find_type(int thread, uint64_t list, const char16_t *name, uint64_t *type) {
    return slot_call<int>(thread, BRIDGE_FIND_TYPE, 0, 0, {list}, list, name, type);
}

uint64_t bridge_type_by_full_name(int thread, const char16_t *name) {
    return slot_call<uint64_t>(thread, BRIDGE_TYPE_BY_NAME, 0, 0, {}, (int64_t)0, name);
}

int bridge_find_namespace(int thread, uint64_t list, const char16_t *name) {
    return slot_call<int>(thread, BRIDGE_FIND_NAMESPACE, 0, 0, {list}, list, name);
}

int bridge_member_signatures(int thread, uint64_t member, void *request) {
    return slot_call<int>(thread, BRIDGE_SIGNATURES, 0, 0, {member}, request);
}

uint64_t bridge_default_member(int thread, uint64_t *object, uint64_t second, int32_t *flags) {
    return slot_call<uint64_t>(thread, BRIDGE_DEFAULT_MEMBER, 0, *object, {*object, second}, object, second,
                               flags);
}

int bridge_raise_event(int thread, uint64_t object, const char16_t *name, Word *arguments, bool *served) {
    return value_call<int>(thread, BRIDGE_RAISE_EVENT, 0, served, object, {object}, arguments, true, object,
                           name);
}

int bridge_has_event(int thread, uint64_t object, uint64_t second, const char16_t *name) {
    return slot_call<int>(thread, BRIDGE_HAS_EVENT, 0, object, {object, second}, object, second, name);
}

uint64_t bridge_bind_event(int thread, uint64_t data, int32_t index, uint64_t object, int32_t callback_index,
                           int32_t operand, const char16_t *event, const char16_t *callback) {
    // Never routed: made where it is asked for (it has more arguments than a routed call carries).
    const BridgeFn *t = bridge_select(thread, 1, &object);
    if (!t || !t[BRIDGE_BIND_EVENT]) return 0;
    return bridge_slot<uint64_t>(t, BRIDGE_BIND_EVENT, data, index, object, callback_index, operand, event, callback,
                                 (int32_t)0);
}

int bridge_weak_link(int thread, uint64_t object, int32_t index, uint64_t data, uint64_t space_ref,
                     uint64_t instance_ref, const char16_t *first, const char16_t *second) {
    const BridgeFn *t = bridge_select(thread, 1, &object);
    if (!t || !t[BRIDGE_WEAK_LINK]) return 0;
    return bridge_slot<int>(t, BRIDGE_WEAK_LINK, object, index, data, space_ref, instance_ref, first, second);
}

int bridge_run_record(int thread, void *record, bool *served) {
    return slot_try<int>(thread, BRIDGE_RUN_RECORD, 0, served, 0, {}, record);
}

int bridge_call_record(int thread, void *record, bool *served) {
    return slot_try<int>(thread, BRIDGE_CALL_RECORD, 0, served, 0, {}, record);
}

int bridge_load_assembly(int thread, const char16_t *file, char16_t *error, int capacity) {
    return slot_call<int>(thread, BRIDGE_LOAD_ASSEMBLY, 0, 0, {}, file, 1, error, capacity);
}

uint64_t bridge_assembly_list(int thread, const char16_t *list) {
    return slot_call<uint64_t>(thread, BRIDGE_ASSEMBLY_LIST, 0, 0, {}, (int64_t)0, (uint64_t)0, list);
}

int bridge_message(int thread, uint64_t ref, char16_t *buffer) {
    return slot_call<int>(thread, BRIDGE_MESSAGE, 0, 0, {ref}, ref, buffer, (uint64_t)0);
}

void bridge_display(int thread, uint64_t object, uint64_t second, Word *slot) {
    HeldSlot held(slot, false);
    uint64_t r = slot_call<uint64_t>(thread, BRIDGE_DISPLAY, 0, object, {object, second}, object, second,
                                     &held.root.value);
    (void)r;
    held.finish();
}

uint64_t bridge_constructors(int thread, uint64_t type, void *buffer) {
    return slot_call<uint64_t>(thread, BRIDGE_CONSTRUCTORS, 0, 0, {type}, type, buffer);
}

uint64_t bridge_enumerator(int thread, uint64_t object) {
    return slot_call<uint64_t>(thread, BRIDGE_ENUMERATOR, 0, object, {object}, object);
}

int bridge_next_item(int thread, uint64_t enumerator, Word *slot) {
    return value_call<int>(thread, BRIDGE_NEXT_ITEM, 0, nullptr, enumerator, {enumerator}, slot, false,
                           enumerator);
}

int bridge_enumerate(int thread, uint64_t object, Word *slot) {
    return value_call<int>(thread, BRIDGE_ENUMERATE, 0, nullptr, object, {object}, slot, false, object);
}

Word bridge_to_apl(int thread, uint64_t value, int flags) {
    return slot_call<Word>(thread, BRIDGE_TO_APL, 0, 0, {value}, value, flags);
}

uint64_t bridge_from_apl(int thread, Word *slot, uint64_t ref, uint64_t word) {
    HeldSlot held(slot, true);
    uint64_t r = slot_call<uint64_t>(thread, BRIDGE_FROM_APL, 0, 0, {ref}, &held.root.value, ref, word);
    held.finish();
    return r;
}

// The library may raise inside the two guarded slots: the failure is answered as -1.
int bridge_weak(int thread, void *record, int how) {
    try {
        return slot_call<int>(thread, BRIDGE_WEAK, 0, 0, {}, record, how);
    } catch (...) {
        return -1;
    }
}

Word bridge_member_list(int thread, uint64_t object, uint64_t type, int selection, int is_type) {
    return slot_call<Word>(thread, BRIDGE_MEMBER_LIST, 0, object, {object, type}, object, type, selection,
                           is_type, (uint64_t)0);
}

Word bridge_names_below(int thread, uint64_t list, const char16_t *text) {
    return slot_call<Word>(thread, BRIDGE_NAMES_BELOW, 0, 0, {list}, list, text, (uint64_t)0);
}

int net_ref_equal(int thread, uint64_t a, uint64_t b) {
    if (!a || !b) return 0;
    const NetRef *x = net_ref(a), *y = net_ref(b);
    if (x->domain != y->domain || ((x->flags | y->flags) & NETREF_NO_EQUALITY)) return 0;
    try {
        return slot_call<int>(thread, BRIDGE_EQUAL, 0, 0, {a, b}, a, b);
    } catch (...) {
        return -1;
    }
}

// ---- References the workspace holds ----

void net_release(uint64_t ref) {
    if (bridge_shutting_down || !ref) return;
    const BridgeFn *t = bridge_select(-1, 1, &ref);
    if (!t || !t[0] || !t[BRIDGE_RELEASE]) return;
    bridge_slot<void>(t, BRIDGE_RELEASE, ref);
}

uint64_t net_further_ref(uint64_t ref) {
    if (!ref) return 0;
    bridge_load_library();
    const BridgeFn *t = bridge_select((int)thread_current_tid(), 1, &ref);
    if (!t || !t[BRIDGE_FURTHER_REF]) return 0;
    return bridge_slot<uint64_t>(t, BRIDGE_FURTHER_REF, ref);
}

Word *handle_scalar_new(uint64_t ref) {
    Word *g = res_guard_new(1);
    g[7] = (Word)ref;
    return g;
}

Word *handle_scalar_word(Word *block) {
    if (ws_kind(block) != 5 || frame_subtype(block) != FRAME_GUARD || block[4] != 1 || block[6] != 1)
        return nullptr;
    return &block[7];
}

void net_handle_release(Word, Word, Word *, Word *handle) {
    uint64_t ref = (uint64_t)*handle;
    *handle = 0;
    net_release(ref);
}
static const bool net_handle_installed = (ResGuardCloseTable[1] = net_handle_release, true);

void net_release_held(Word *handle, Word *) {
    uint64_t ref = (uint64_t)*handle;
    *handle = 0;
    net_release(ref);
}

void net_forget_held(Word *handle, Word *) { *handle = 0; }

struct HeldRef {
    Word *handle;
    Word *block;
};
static std::vector<HeldRef> held_refs;
static int32_t held_domain;

static bool held_wanted(uint64_t ref) {
    return ref && (held_domain == -1 || net_ref(ref)->domain == held_domain);
}

// The words of a .NET object's record are packed: each is handed over through a word of its own
// and written back.
static std::vector<std::pair<uint8_t *, Word *>> held_record_words;

static Word *collect_held(Word *p) {
    Word *h = handle_scalar_word(p);
    if (h && held_wanted((uint64_t)*h)) held_refs.push_back({h, p});
    if (!h && gui_is_object_block(p)) {
        Word index = gui_block_index(p);
        uint8_t *words[3];
        if (index && gui_net_slots(index, &words[0], &words[1], &words[2])) {
            for (uint8_t *w : words)
                if (held_wanted(gui_rec_u64(w, 0))) held_record_words.push_back({w, p});
            if (gui_kind_is_nettype(index) && held_wanted(gui_net_type_word(index)))
                held_record_words.push_back({words[0] + 8 * GREC_NET_TYPE_WORD, p});
        }
    }
    return p;
}

// The blocks are gathered first: a routine may release what the walk would still meet.
void bridge_for_each_ref(BridgeHeldFn fn, int32_t domain) {
    static size_t last_count;
    std::vector<HeldRef> found;
    std::vector<std::pair<uint8_t *, Word *>> words;
    found.reserve(last_count);
    held_refs.swap(found);
    held_record_words.swap(words);
    held_domain = domain;
    ws_walk_blocks(collect_held);
    held_refs.swap(found);
    held_record_words.swap(words);
    last_count = found.size();
    for (const HeldRef &h : found) fn(h.handle, h.block);
    for (const auto &w : words) {
        Word word = (Word)gui_rec_u64(w.first, 0);
        fn(&word, w.second);
        gui_rec_set_u64(w.first, 0, (uint64_t)word);
    }
}

void bridge_forget_all(int32_t domain) { bridge_for_each_ref(net_forget_held, domain); }

// ---- Names of name class 10 ----

static std::vector<Word *> class10_entries;

static Word *collect_class10(Word *p) {
    if (ws_kind(p) != BK_SYMBOL || ws_block_words(p) <= 6 || !sym_is_root(p) || p[SYM_VALUE]) return p;
    for (Word *e = symtab_next(p, nullptr); e; e = symtab_next(p, e))
        if (sym_class(e) == NC_NAMESPACE_MARKED) {
            ws_add_ref(ws_word(e));
            class10_entries.push_back(e);
        }
    return p;
}

void net_erase_type_names() {
    class10_entries.clear();
    ws_walk_blocks(collect_class10);
    std::vector<Word *> found;
    found.swap(class10_entries);
    for (Word *e : found) {
        slot_release(&e[SYM_VALUE]);
        sym_set_class(e, NC_UNDEFINED);
        Word w = ws_word(e);
        ws_release(&w);
    }
}

void net_lifecycle(int event) {
    switch (event) {
    case 1:
        // An interpreter that the library started for a program of its own ends: the library
        // hears it (ExitApplication), and the program's .NET stays.
        if (bridge_hosted) bridge_exit_application();
        else net_shutdown();
        break;
    case 6: net_shutdown(); break;
    case 4: case 8:
        // What an image read from a file holds of .NET (loaded, or read for a copy) belongs to
        // the process that saved it: references and handles are forgotten, and the names of
        // .NET types are made again on their next use.
        bridge_forget_all(-1);
        net_forget_held();
        using_forget_handles();
        net_erase_type_names();
        net_clear_exception();
        break;
    case 7: net_erase_type_names(); break;
    default: break;
    }
}

// ---- Domains and I-beams ----

bool net_text_of(Word value, std::u16string *text, int64_t max, bool cut) {
    text->clear();
    if (!ws_is_block(value)) return false;
    Word *a = ws_ptr(value);
    if (ws_kind(a) != BK_SIMPLE || !ws_is_char_type(ws_elem_type(a))) return ws_array_count(a) == 0;
    if (!cut && ws_array_count(a) > max) return false;
    std::vector<char32_t> buf((size_t)ws_array_count(a) + 1);
    int64_t n = pk_chars_to_str32(a, buf.data(), ws_array_count(a));
    for (int64_t i = 0; i < n; i++) {
        char32_t c = buf[(size_t)i];
        size_t units = c >= 0x10000 ? 2 : 1;
        if ((int64_t)(text->size() + units) > max) {
            if (cut) break;
            return false;
        }
        if (units == 2) {
            *text += (char16_t)(0xD800 + ((c - 0x10000) >> 10));
            *text += (char16_t)(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            *text += (char16_t)c;
        }
    }
    return true;
}

// The right argument as a domain name of at most 255 characters.
static std::u16string domain_name_argument() {
    Word *a = ws_ptr(Rarg());
    if (!ws_is_block(Rarg()) || ws_kind(a) != BK_SIMPLE || !ws_is_char_type(ws_elem_type(a)))
        err_raise(EN_DOMAIN, 0, 0, BRIDGE_SOURCE, 0);
    std::u16string name;
    net_text_of(Rarg(), &name, 255, true);
    return name;
}

void net_enter_space(Word space) {
    ns_enter_value(space);
    Word *ns = ns_space_of(space);
    Word *cls = ns && (ns[NS_FLAGS] & NSF_INSTANCE) ? oo_class_of(space) : nullptr;
    if (cls) oo_set_this(ws_word(cls));
}

// A name of a space looked up with the space current (the current space as it was after).
Word *ns_symbol_in(Word space, const char16_t *name, size_t length, bool make) {
    if (!ns_space_of(space)) return nullptr;
    // The root counts its reference, as every slot the heap check sees must.
    LocalRoot held;
    roots_link(&held, ws_counted(space));
    ns_push_frame();
    net_enter_space(held.value);
    Word *e = sym_lookup(name, length, ET_CHAR16, make ? sym_insert : sym_probe, 0);
    ns_pop_frame();
    roots_unlink(&held);
    slot_release(&held.value);  // the caller holds the space
    return e;
}

static Word *hidden_entry(Word space, const char16_t *name, bool make) {
    return ns_symbol_in(space, name, std::char_traits<char16_t>::length(name), make);
}

Word ns_hidden_value(Word space, const char16_t *name) {
    Word *e = hidden_entry(space, name, false);
    return e && sym_class(e) == NC_HIDDEN ? e[SYM_VALUE] : 0;
}

// A hidden handle is a plain 64-bit scalar (a handle names a domain or a type the space's own
// binding holds, so it takes no part in releasing references).
uint64_t ns_hidden_handle(Word value, const char16_t *name) {
    Word h = ns_hidden_value(value, name);
    if (!ws_is_block(h)) return 0;
    Word *v = ws_ptr(h);
    if (ws_kind(v) != BK_SIMPLE || ws_elem_type(v) != ET_INT64 || ws_array_count(v) != 1) return 0;
    return *reinterpret_cast<uint64_t *>(ws_array_data(v));
}

// The space is held counted while the entry is made: the caller's slot holds it too. A value
// of 0 leaves the name undefined (a hidden name is kept for its value).
void ns_set_hidden_value(Word space, const char16_t *name, Word value) {
    LocalRoot held, kept;
    roots_link(&held, ws_counted(space));
    roots_link(&kept, value);
    Word *e = hidden_entry(held.value, name, true);
    if (e) {
        slot_release(&e[SYM_VALUE]);
        e[SYM_VALUE] = kept.value;
        kept.value = 0;
        sym_set_class(e, e[SYM_VALUE] ? NC_HIDDEN : NC_UNDEFINED);
        e[2] |= SYMF_ATTR30;
    }
    roots_unlink(&kept);
    roots_unlink(&held);
    slot_release(&kept.value);
    slot_release(&held.value);
}

void ns_set_hidden_handle(Word space, const char16_t *name, uint64_t handle) {
    LocalRoot held;
    roots_link(&held, ws_counted(space));
    Word *v = ws_alloc_array(ET_INT64, 0, 1);
    *reinterpret_cast<uint64_t *>(ws_array_data(v)) = handle;
    ns_set_hidden_value(held.value, name, ws_word(v));
    roots_unlink(&held);
    slot_release(&held.value);
}

static uint64_t domain_handle_of(Word value) { return ns_hidden_handle(value, BRIDGE_DOMAIN_NAME); }

static void result_int(int32_t v) {
    slot_release(&Rslt());
    Rslt() = ws_word(pk_int_scalar(v));
}

void bridge_new_domain() {
    std::u16string name = domain_name_argument();
    bridge_load_library();
    if (!bridge_module) {
        result_int(0);
        return;
    }
    InitBridgeFn init = reinterpret_cast<InitBridgeFn>(host_library_entry(bridge_module, "InitBridge"));
    uint64_t cell[3] = {0, 0, 0};
    services_fill();
    const BridgeFn *t = init ? init(&service_copy, name.c_str(), cell) : nullptr;
    if (!t) {
        report_init_failure();
    } else {
        uint32_t tid = thread_current_tid();
        thread_swap_ext(tid, (Word)t);
        xthread_detach_tid((int32_t)tid, 0);
        if (t[BRIDGE_CHAR_TABLE]) bridge_slot<void>(t, BRIDGE_CHAR_TABLE, (const void *)AvuTable);
    }
    if (!cell[0] || !t) {
        result_int(0);
        return;
    }
    const BridgeFn *own = bridge_select((int)thread_current_tid(), 0, nullptr);
    uint64_t object = own && own[BRIDGE_DOMAIN_OBJECT] ? bridge_slot<uint64_t>(own, BRIDGE_DOMAIN_OBJECT) : 0;
    const ServiceBlock *sb = xthread_service_block();
    typedef int64_t (*CreateFn)(const ServiceObject *, uint64_t, uint64_t, Word *);
    const ServiceObject *interp = sb->objects[SB_INTERPRETER];
    LocalRoot space;
    roots_link(&space, 0);
    reinterpret_cast<CreateFn>(interp->table[SB_CREATE_NET_OBJECT])(interp, object, 0, &space.value);
    if (space.value) ns_set_hidden_handle(space.value, BRIDGE_DOMAIN_NAME, cell[0]);
    roots_unlink(&space);
    slot_release(&Rslt());
    Rslt() = space.value;
}

static const BridgeFn *parent_table() {
    Word *r = thread_running();
    if (!r || !ws_is_block(r[TR_PARENT])) return bridge_loaded_table;
    return reinterpret_cast<const BridgeFn *>(ws_ptr(r[TR_PARENT])[TR_EXT_CONTEXT]);
}

void bridge_unload_domain() {
    uint64_t handle = domain_handle_of(Rarg());
    BinAppDomainFn bin = reinterpret_cast<BinAppDomainFn>(host_library_entry(bridge_module, "BinAppDomain"));
    AppDomainIdFn id = reinterpret_cast<AppDomainIdFn>(host_library_entry(bridge_module, "GetAppDomainID"));
    if (!handle || !bin || !id) {
        result_int(0);
        return;
    }
    int32_t number = id(bridge_services(), handle);
    if (number == -1) {
        result_int(0);
        return;
    }
    bridge_for_each_ref(net_release_held, number);
    const BridgeFn *t = bridge_select((int)thread_current_tid(), 0, nullptr);
    if (t && t != bridge_loaded_table) xthread_forget_bridge((uint64_t)(uintptr_t)t);
    uint64_t cell[3] = {handle, 0, 0};
    int32_t status = bin(bridge_services(), cell, 0);
    uint32_t tid = thread_current_tid();
    xthread_detach_tid((int32_t)tid, 0);
    thread_swap_ext(tid, (Word)parent_table());
    result_int(status);
}

int32_t bridge_unload() {
    if (!bridge_module || bridge_shutting_down) return 0;
    services_fill();
    BinAppDomainFn bin = reinterpret_cast<BinAppDomainFn>(host_library_entry(bridge_module, "BinAppDomain"));
    int32_t result = 0;
    if (bin) {
        for (Word i = 0, n = thread_list() ? thread_count() : 0; i < n; i++) {
            Word *r = thread_entry(i);
            r[TR_EXT_CONTEXT] = 0;
            xthread_detach_tid((int32_t)r[TR_NUMBER], 0);
        }
        net_erase_type_names();
        bridge_for_each_ref(net_release_held, -1);
        net_forget_held();
        using_forget_handles();  // the spaces' ⎕USING search lists went with their domains
        if (bridge_loaded_table) xthread_forget_bridge((uint64_t)(uintptr_t)bridge_loaded_table);
        bin(&service_copy, DefaultDomainCell, 1);
        if (thread_list()) thread_set_ext_all(0);
        bridge_loaded_table = nullptr;
        result = 1;
    }
    init_pending = true;
    return result;
}

void ibeam_bridge_unload() { result_int(bridge_unload()); }

void ibeam_bridge_value() {
    bridge_load_library();
    LocalRoot value;
    roots_link(&value, 0);
    const BridgeFn *t = bridge_select((int)thread_current_tid(), 0, nullptr);
    if (t && t[BRIDGE_RUNTIME_VALUE]) bridge_slot<void>(t, BRIDGE_RUNTIME_VALUE, &value.value);
    roots_unlink(&value);
    slot_release(&Rslt());
    Rslt() = value.value ? value.value : ws_word(pk_new_int_scalar(0));
}

// ---- Calls on a .NET object's IDispatch ----

void net_pack_dispatch_call(uint64_t *w, int kind, const uint64_t *a) {
    for (int i = 0; i < NET_DISPATCH_WORDS; i++) w[i] = 0;
    w[0] = (uint64_t)kind;
    auto pair = [](uint64_t lo, uint64_t hi) { return (lo & 0xFFFFFFFFu) | (hi << 32); };
    switch (kind) {
    case 5:  // GetTypeInfo (index, locale, out)
        w[3] = a[0];
        w[4] = pair(a[1], a[2]);
        w[5] = a[3];
        break;
    case 6:  // GetIDsOfNames (object, iid, names, count, locale, out)
        w[3] = a[0];
        w[4] = a[1];
        w[5] = a[2];
        w[6] = pair(a[3], a[4]);
        w[7] = a[5];
        break;
    case 7:  // Invoke (object, member id, iid, locale, flags, params, result, exception, argerr)
        w[3] = a[0];
        w[4] = a[1] & 0xFFFFFFFFu;
        w[5] = a[2];
        w[6] = pair(a[3], a[4]);
        for (int i = 0; i < 4; i++) w[7 + i] = a[5 + i];
        break;
    case 8:  // wrap: the object, the data
        w[2] = a[0];
        w[3] = a[1];
        break;
    default: break;
    }
}

int32_t net_post_dispatch_call(int kind, const uint64_t *args, int) {
    uint64_t record[NET_DISPATCH_WORDS];
    net_pack_dispatch_call(record, kind, args);
    return xthread_post_wait((int32_t)thread_current_tid(), record);
}

// ---- The bridge glue's services (no bridge runs them yet) ----

void net_new_type(void *request) {
    if (request) net_host_start(static_cast<uint64_t *>(request));
}
void bridge_unload_named_domain(const char16_t *notice) { net_domain_unloaded(notice); }
void bridge_detach_notify(uint64_t, XThreadReq *, int) {}
void bridge_main_attached_notify(int) {}
Word net_rebuild_result(const uint8_t *) { return 0; }

void bridge_test_bind(Word space, uint64_t ref) { net_bind_space(space, ref); }
