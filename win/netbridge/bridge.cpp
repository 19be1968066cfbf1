// The bridge library's entry points and the slots of its table other than the conversions.
// Every slot takes the table and the service block first, does nothing on a table whose word
// 0 is 0, and never lets a managed exception out: it is caught at the invoke, recorded through
// the service create_net_client and answered as status 90 (or the slot's neutral value).
//
// The exports InitBridge, GetAppDomainID, BinAppDomain, ExitApplication, BridgeFileVersion,
// StartInterpreterNative, EndInterpreterNative and ThreadIdle (a .NET program hosting the
// interpreter);
// external-thread requests posted (nb_post_request) and the idle interpreter woken for a callback
// waiting for its turn (nb_wake_interpreter, an empty release request); references (nb_ref_new,
// slots 10, 46, 49); the table (nb_fill_table): slots 3, 4, 6, 7, 11, 19, 20, 38, 45, 51, 57–59, 71
// (a request record served by the running table: no thread of its own), 77, 85, 86, 96, 98, the
// others neutral; nb_invoke.
#include <cstring>
#include <dlfcn.h>
#include <mutex>
#include <string>

#include <mono/jit/jit.h>
#include <mono/metadata/class.h>
#include <mono/metadata/mono-gc.h>

#include "netbridge.h"

#define NB_EXPORT extern "C" __attribute__((visibility("default")))

// ---- References ----

NetRef *nb_ref_new(NetDomain *d, MonoObject *o, bool weak) {
    NetRef *r = new NetRef();
    r->handle = !o ? 0 : weak ? mono_gchandle_new_weakref(o, 0) : mono_gchandle_new(o, 0);
    r->domain_number = d->number;
    r->table = d->table;
    r->flags = NB_ANY_THREAD;
    r->domain = d;
    std::lock_guard<std::mutex> hold(nb_refs_lock);
    d->refs.insert(r);
    return r;
}

MonoObject *nb_target(const NetRef *r) {
    return r && r->handle ? mono_gchandle_get_target((uint32_t)r->handle) : nullptr;
}

bool nb_ref_live(const NetRef *r) { return r && r->table && r->table[0] && r->domain->domain; }

MonoString *nb_string(NetDomain *d, const char16_t *text) {
    return mono_string_new_utf16(d->domain, reinterpret_cast<const mono_unichar2 *>(text),
                                 (int32_t)std::char_traits<char16_t>::length(text));
}

std::u16string nb_text(MonoString *s) {
    if (!s) return u"";
    return std::u16string(reinterpret_cast<const char16_t *>(mono_string_chars(s)),
                          (size_t)mono_string_length(s));
}

MonoObject *nb_invoke(const SvcBlock *sb, NetDomain *d, NetHelper h, void **args, int *status) {
    return nb_invoke_method(sb, d, d->helpers[h], args, status);
}

MonoObject *nb_invoke_method(const SvcBlock *sb, NetDomain *d, MonoMethod *m, void **args, int *status) {
    MonoObject *exc = nullptr, *r;
    {
        // Out in .NET: on the interpreter thread the turn is free while the managed code runs.
        InterpOut out(nb_interp_lock);
        r = mono_runtime_invoke(m, nullptr, args, &exc);
    }
    if (!exc) return r;
    *status = NB_EXCEPTION;
    NetRef *e = nb_ref_new(d, exc);
    if (sb && sb->objects[SVC_INTERP])
        svc_call<int64_t>(sb, SVC_INTERP, SI_CREATE_NET_CLIENT, (uint64_t)(uintptr_t)e);
    return nullptr;
}

// The domain behind a table, when the table is usable.
NetDomain *nb_usable(const uintptr_t *t) {
    if (!t || !t[0]) return nullptr;
    nb_thread_attach();
    return reinterpret_cast<NetDomain *>(const_cast<uintptr_t *>(t));
}

// A reference that belongs to the table's domain and is live.
bool nb_ours(NetDomain *d, const NetRef *r) { return nb_ref_live(r) && r->domain == d; }

// The text into a UTF-16 buffer of capacity units (the NUL included); answers the text's full
// length, so a larger answer than capacity - 1 says it was cut.
static int copy_text(const std::u16string &s, char16_t *buffer, int capacity) {
    if (buffer && capacity > 0) {
        size_t n = s.size() < (size_t)capacity - 1 ? s.size() : (size_t)capacity - 1;
        memcpy(buffer, s.data(), n * 2);
        buffer[n] = 0;
    }
    return (int)s.size();
}

// Stores a new value in an APL value slot, releasing what it held.
void nb_put_slot(const SvcBlock *sb, Word *slot, Word value) {
    svc_call<void>(sb, SVC_MEMORY, SM_RELEASE, slot);
    *slot = value;
}

// ---- Slots ----

static uint64_t slot_neutral() { return 0; }

static void slot_mode(const uintptr_t *t, const SvcBlock *, uint32_t *mode) {
    if (nb_usable(t) && mode) *mode = 0;  // calls are taken on any attached thread
}

// Call arguments: the items of a vector, or a scalar as the one argument (so an array argument
// is given enclosed); none for an empty slot.
MonoArray *nb_args(const SvcBlock *sb, NetDomain *d, Word *args, int *status) {
    if (!args || !*args) return mono_array_new(d->domain, mono_get_object_class(), 0);
    const Word *p = reinterpret_cast<const Word *>(*args);
    int rank = (int)((p[2] >> 4) & 15), kind = (int)(p[2] & 15);
    if ((kind != 7 && kind != 15) || rank != 1) {
        MonoObject *a = nb_to_net(sb, d, *args, status);
        if (*status) return nullptr;
        MonoArray *argv = mono_array_new(d->domain, mono_get_object_class(), 1);
        mono_array_setref(argv, 0, a);
        return argv;
    }
    int64_t n = svc_call<int64_t>(sb, SVC_MEMORY, SM_ITEM_COUNT, *args);
    MonoArray *argv = mono_array_new(d->domain, mono_get_object_class(), (uintptr_t)n);
    LocalRootRec item;
    svc_call<int64_t>(sb, SVC_MEMORY, SM_PUSH_ROOT, &item);
    for (int64_t i = 0; i < n && !*status; i++) {
        // The service answers an APL error (WS FULL) as its number, never by unwinding.
        if (int64_t en = svc_call<int64_t>(sb, SVC_MEMORY, SM_PICK_ITEM, args, (int32_t)i, &item.value)) {
            *status = (int)en;
            break;
        }
        MonoObject *a = nb_to_net(sb, d, item.value, status);
        if (!*status) mono_array_setref(argv, i, a);
    }
    svc_call<void>(sb, SVC_MEMORY, SM_POP_ROOTS, &item);
    return *status ? nullptr : argv;
}

static NetRef *slot_new_instance(const uintptr_t *t, const SvcBlock *sb, NetRef *list,
                                 const char16_t *name, int64_t, Word *args) {
    NetDomain *d = nb_usable(t);
    if (!d || !nb_ours(d, list) || !name) return nullptr;
    DomainScope in(d);
    int status = 0;
    MonoArray *argv = nb_args(sb, d, args, &status);
    if (status) return nullptr;
    void *params[] = {nb_target(list), nb_string(d, name), argv};
    MonoObject *o = nb_invoke(sb, d, NH_NEW, params, &status);
    return status || !o ? nullptr : nb_ref_new(d, o);
}

static int slot_type_flags(const uintptr_t *t, const SvcBlock *sb, NetRef *type) {
    NetDomain *d = nb_usable(t);
    if (!d || !nb_ours(d, type)) return 0;
    DomainScope in(d);
    int status = 0;
    void *params[] = {nb_target(type)};
    MonoObject *r = nb_invoke(sb, d, NH_TYPE_FLAGS, params, &status);
    return r ? *static_cast<int32_t *>(mono_object_unbox(r)) : 0;
}

static NetRef *slot_bridge_object(const uintptr_t *t, const SvcBlock *, NetRef *r) {
    NetDomain *d = nb_usable(t);
    return d && nb_ours(d, r) ? r : nullptr;
}

static void slot_release(const uintptr_t *t, const SvcBlock *sb, NetRef *r) {
    NetDomain *d = nb_usable(t);
    if (!d || !r) return;
    if (!r->handle) nb_event_set_released(sb, d, r);
    {
        std::lock_guard<std::mutex> hold(nb_refs_lock);
        if (r->domain != d || !d->refs.erase(r)) return;
    }
    if (r->handle) mono_gchandle_free((uint32_t)r->handle);
    delete r;
}

// Slot 43: 0 once the object of a weak reference has been collected (an exported type's
// instance, which its APL object does not keep alive), else 1.
static int32_t slot_alive(const uintptr_t *t, const SvcBlock *, NetRef *r) {
    NetDomain *d = nb_usable(t);
    if (!d || !nb_ours(d, r) || !r->handle) return 1;
    return mono_gchandle_get_target((uint32_t)r->handle) ? 1 : 0;
}

void nb_ref_release(const SvcBlock *sb, NetRef *r) {
    if (r) slot_release(r->table, sb, r);
}

static int slot_type_name(const uintptr_t *t, const SvcBlock *sb, NetRef *obj, NetRef *,
                          char16_t *buffer, int capacity, int) {
    NetDomain *d = nb_usable(t);
    if (!d || !nb_ours(d, obj)) return copy_text(u"NULL", buffer, capacity);
    DomainScope in(d);
    int status = 0;
    void *params[] = {nb_target(obj)};
    MonoObject *s = nb_invoke(sb, d, NH_TYPE_NAME, params, &status);
    return copy_text(nb_text(reinterpret_cast<MonoString *>(s)), buffer, capacity);
}

static int slot_find_type(const uintptr_t *t, const SvcBlock *sb, NetRef *list,
                          const char16_t *name, NetRef **out) {
    NetDomain *d = nb_usable(t);
    if (!d || !nb_ours(d, list) || !name) return 0;
    DomainScope in(d);
    int status = 0;
    void *params[] = {nb_target(list), nb_string(d, name)};
    MonoObject *type = nb_invoke(sb, d, NH_FIND_TYPE, params, &status);
    if (!type) return 0;
    if (out) *out = nb_ref_new(d, type);
    return 1;
}

// Slot 47: the type of a full name in any assembly of the domain, the newest assembly first
// (the active workspace's exported types among them).
static NetRef *slot_type_by_full_name(const uintptr_t *t, const SvcBlock *sb, int64_t, const char16_t *name) {
    NetDomain *d = nb_usable(t);
    if (!d || !name) return nullptr;
    DomainScope in(d);
    int status = 0;
    void *params[] = {nb_string(d, name)};
    MonoObject *type = nb_invoke(sb, d, NH_TYPE_BY_FULL_NAME, params, &status);
    return type ? nb_ref_new(d, type) : nullptr;
}

static int slot_find_namespace(const uintptr_t *t, const SvcBlock *sb, NetRef *list,
                               const char16_t *name) {
    NetDomain *d = nb_usable(t);
    if (!d || !nb_ours(d, list) || !name) return 0;
    DomainScope in(d);
    int status = 0;
    void *params[] = {nb_target(list), nb_string(d, name)};
    MonoObject *r = nb_invoke(sb, d, NH_IS_NAMESPACE, params, &status);
    return r && *static_cast<MonoBoolean *>(mono_object_unbox(r));
}

static NetRef *slot_assembly_list(const uintptr_t *t, const SvcBlock *sb, int64_t, NetRef *,
                                  const char16_t *list) {
    NetDomain *d = nb_usable(t);
    if (!d || !list) return nullptr;
    DomainScope in(d);
    int status = 0;
    void *params[] = {nb_string(d, list)};
    MonoObject *r = nb_invoke(sb, d, NH_ASSEMBLIES, params, &status);
    return r ? nb_ref_new(d, r) : nullptr;
}

static int slot_exception_text(const uintptr_t *t, const SvcBlock *, NetRef *exc,
                               char16_t *buffer, uint64_t) {
    NetDomain *d = nb_usable(t);
    if (!d || !nb_ours(d, exc)) return copy_text(u"", buffer, 257);
    DomainScope in(d);
    int status = 0;
    void *params[] = {nb_target(exc)};
    MonoObject *s = nb_invoke(nullptr, d, NH_EXCEPTION_TEXT, params, &status);
    return copy_text(nb_text(reinterpret_cast<MonoString *>(s)), buffer, 257);
}

// Slot 31: an exception object from an error number and three texts (message, source, help).
static NetRef *slot_make_exception(const uintptr_t *t, const SvcBlock *sb, int32_t number,
                                   const char16_t *message, const char16_t *source,
                                   const char16_t *help) {
    NetDomain *d = nb_usable(t);
    if (!d) return nullptr;
    DomainScope in(d);
    int status = 0;
    void *params[] = {&number, nb_string(d, message ? message : u""), nb_string(d, source ? source : u""),
                      nb_string(d, help ? help : u"")};
    MonoObject *e = nb_invoke(sb, d, NH_MAKE_EXCEPTION, params, &status);
    return e ? nb_ref_new(d, e) : nullptr;
}

// Slot 32: an exception whose message is the text in the value slot.
static NetRef *slot_signal_exception(const uintptr_t *t, const SvcBlock *sb, Word *slot, int64_t,
                                     uint64_t, uint64_t) {
    NetDomain *d = nb_usable(t);
    if (!d || !slot) return nullptr;
    DomainScope in(d);
    int status = 0;
    MonoObject *text = nb_to_net(sb, d, *slot, &status);
    if (status) return nullptr;
    // A one-character text arrives as a Char: its display is the message.
    void *shown[] = {text};
    MonoObject *message = nb_invoke(sb, d, NH_DISPLAY, shown, &status);
    if (status) return nullptr;
    int32_t number = 0;
    MonoString *empty = nb_string(d, u"");
    void *params[] = {&number, message, empty, empty};
    MonoObject *e = nb_invoke(sb, d, NH_MAKE_EXCEPTION, params, &status);
    return e ? nb_ref_new(d, e) : nullptr;
}

static int slot_same(const uintptr_t *t, const SvcBlock *, NetRef *a, NetRef *b) {
    NetDomain *d = nb_usable(t);
    if (!d || !nb_ours(d, a) || !nb_ours(d, b)) return 0;
    return nb_target(a) == nb_target(b);  // handles of one object give one target
}

static NetRef *slot_further_ref(const uintptr_t *t, const SvcBlock *, NetRef *r) {
    NetDomain *d = nb_usable(t);
    if (!d || !nb_ours(d, r)) return nullptr;
    NetRef *n = nb_ref_new(d, nb_target(r));
    n->flags = r->flags;
    return n;
}

static void slot_display(const uintptr_t *t, const SvcBlock *sb, NetRef *obj, NetRef *,
                         Word *slot) {
    NetDomain *d = nb_usable(t);
    if (!d || !nb_ours(d, obj) || !slot) return;
    DomainScope in(d);
    int status = 0;
    void *params[] = {nb_target(obj)};
    MonoObject *s = nb_invoke(sb, d, NH_DISPLAY, params, &status);
    if (status) return;
    nb_put_slot(sb, slot, nb_apl_text(sb, nb_text(reinterpret_cast<MonoString *>(s))));
}

static NetRef *slot_enumerator(const uintptr_t *t, const SvcBlock *sb, NetRef *r) {
    NetDomain *d = nb_usable(t);
    if (!d || !nb_ours(d, r)) return nullptr;
    DomainScope in(d);
    int status = 0;
    void *params[] = {nb_target(r)};
    MonoObject *e = nb_invoke(sb, d, NH_ENUMERATOR, params, &status);
    return e ? nb_ref_new(d, e) : nullptr;
}

// The next item as an APL value into the slot, left empty at the end; a status.
static int slot_next_item(const uintptr_t *t, const SvcBlock *sb, NetRef *e, Word *slot) {
    NetDomain *d = nb_usable(t);
    if (!d || !nb_ours(d, e) || !slot) return 0;
    DomainScope in(d);
    int status = 0;
    void *params[] = {nb_target(e)};
    MonoObject *r = nb_invoke(sb, d, NH_NEXT, params, &status);
    if (status || !r) return status;
    Word v = nb_to_apl(sb, d, mono_array_get(reinterpret_cast<MonoArray *>(r), MonoObject *, 0), &status);
    if (status) return status;
    nb_put_slot(sb, slot, v);
    return 0;
}

static int slot_enumerate(const uintptr_t *t, const SvcBlock *sb, NetRef *r, Word *slot) {
    NetDomain *d = nb_usable(t);
    if (!d || !nb_ours(d, r) || !slot) return 0;
    DomainScope in(d);
    int status = 0;
    void *params[] = {nb_target(r)};
    MonoObject *items = nb_invoke(sb, d, NH_ITEMS, params, &status);
    if (status) return status;
    if (!items) return NB_DOMAIN_ERROR;
    Word v = nb_to_apl(sb, d, items, &status);
    if (status) return status;
    nb_put_slot(sb, slot, v);
    return 0;
}

static Word slot_member_names(const uintptr_t *t, const SvcBlock *sb, NetRef *obj, NetRef *type,
                              int selection, int is_type, uint64_t) {
    NetDomain *d = nb_usable(t);
    NetRef *subject = nb_ours(d, obj) ? obj : type;
    if (!d || !nb_ours(d, subject)) return 0;
    DomainScope in(d);
    int status = 0;
    MonoBoolean statics = is_type != 0 || subject == type;
    void *params[] = {nb_target(subject), &selection, &statics};
    MonoObject *names = nb_invoke(sb, d, NH_MEMBER_NAMES, params, &status);
    if (status || !names) return 0;
    Word v = nb_to_apl(sb, d, names, &status);
    return status ? 0 : v;
}

// Slot 92: the names of the namespaces and public types directly below the text's qualifier
// (the part before its last ".") in the list's assemblies, for the autocomplete.
static Word slot_names_below(const uintptr_t *t, const SvcBlock *sb, NetRef *list, const char16_t *text, uint64_t) {
    NetDomain *d = nb_usable(t);
    if (!d || !nb_ours(d, list) || !text) return 0;
    DomainScope in(d);
    int status = 0;
    void *params[] = {nb_target(list), nb_string(d, text)};
    MonoObject *names = nb_invoke(sb, d, NH_NAMES_BELOW, params, &status);
    if (status || !names) return 0;
    Word v = nb_to_apl(sb, d, names, &status);
    return status ? 0 : v;
}

static void slot_shutdown(const uintptr_t *t, const SvcBlock *) {
    if (nb_usable(t)) nb_domains_stop();
}

static const void *char_table;  // the interpreter's classic-character translation table
static void slot_char_table(const uintptr_t *t, const SvcBlock *, const void *table) {
    if (nb_usable(t)) char_table = table;
}

static NetRef *slot_domain_object(const uintptr_t *t, const SvcBlock *sb) {
    NetDomain *d = nb_usable(t);
    if (!d) return nullptr;
    DomainScope in(d);
    int status = 0;
    MonoObject *o = nb_invoke(sb, d, NH_DOMAIN_OBJECT, nullptr, &status);
    return o ? nb_ref_new(d, o) : nullptr;
}

static void slot_runtime_version(const uintptr_t *t, const SvcBlock *sb, Word *slot) {
    if (!nb_usable(t) || !slot) return;
    char *info = mono_get_runtime_build_info();
    std::u16string text;
    for (const char *c = info; *c; c++) text += (char16_t)(unsigned char)*c;
    mono_free(info);
    nb_put_slot(sb, slot, nb_apl_text(sb, text));
}

// Slot 71: the thread that serves an APL thread's request record. This library takes calls on
// any attached thread (BridgeMode 0), so it starts none: the record is served by this table
// on the thread that calls. The table goes where the interpreter waits for it (even an
// unusable one, whose calls are then neutral, so that nothing waits for ever). The answer 1
// tells the interpreter that no thread stands behind the record: nothing is asked of it.
static int slot_request_thread(const uintptr_t *t, const SvcBlock *, void *record) {
    if (!record) return 0;
    auto *table = reinterpret_cast<uint64_t *>(static_cast<uint8_t *>(record) + NB_REQUEST_THREAD_TABLE);
    __atomic_store_n(table, (uint64_t)(uintptr_t)t, __ATOMIC_RELEASE);
    return 1;
}

template <class F> static uintptr_t as_slot(F f) { return reinterpret_cast<uintptr_t>(f); }

void nb_fill_table(NetDomain *d) {
    for (int i = 1; i < NB_SLOTS; i++) d->table[i] = as_slot(slot_neutral);
    d->table[3] = as_slot(slot_mode);
    d->table[4] = nb_out_slot<slot_new_instance>();
    d->table[6] = as_slot(slot_type_flags);
    d->table[7] = as_slot(slot_bridge_object);
    d->table[10] = as_slot(slot_release);
    d->table[11] = as_slot(slot_type_name);
    d->table[19] = as_slot(slot_find_type);
    d->table[20] = as_slot(slot_find_namespace);
    d->table[31] = as_slot(slot_make_exception);
    d->table[32] = as_slot(slot_signal_exception);
    d->table[38] = as_slot(slot_assembly_list);
    d->table[43] = as_slot(slot_alive);
    d->table[45] = as_slot(slot_exception_text);
    d->table[46] = as_slot(slot_same);
    d->table[47] = as_slot(slot_type_by_full_name);
    d->table[92] = as_slot(slot_names_below);
    d->table[49] = as_slot(slot_further_ref);
    d->table[51] = nb_out_slot<slot_display>();
    d->table[57] = nb_out_slot<slot_enumerator>();
    d->table[58] = nb_out_slot<slot_next_item>();
    d->table[59] = nb_out_slot<slot_enumerate>();
    d->table[65] = as_slot(nb_to_apl_slot);
    d->table[71] = as_slot(slot_request_thread);
    d->table[69] = as_slot(nb_from_apl_slot);
    d->table[77] = as_slot(slot_member_names);
    d->table[85] = as_slot(slot_shutdown);
    d->table[86] = as_slot(slot_char_table);
    d->table[96] = as_slot(slot_domain_object);
    d->table[98] = as_slot(slot_runtime_version);
    nb_fill_member_slots(d);
    nb_fill_emit_slots(d);
    nb_fill_databind_slots(d);
    d->table[0] = 1;
}

// ---- Exports ----

// A table for a new domain named name, its handle in cell[0]; null when the runtime or the
// helper assembly cannot be had.
InterpLock *nb_interp_lock;
static const SvcBlock *wake_services;  // the service block of the last InitBridge

void *nb_post_request(const SvcBlock *sb, int32_t code, void *tmpl) {
    typedef void *(*PostFn)(const SvcObject *, uint64_t os_thread, int32_t code, void *tmpl, void **out);
    const SvcObject *o = sb ? sb->objects[SVC_THREAD_REQUESTS] : nullptr;
    if (!o) return nullptr;
    void *out = nullptr;
    reinterpret_cast<PostFn>(o->table[ST_POST])(o, interp_lock_self(), code, tmpl, &out);
    return out;
}

const SvcBlock *nb_init_services() { return wake_services; }

void nb_wake_interpreter() {
    alignas(16) static thread_local uint8_t request[NB_REQUEST_BYTES];
    memset(request, 0, sizeof request);  // no weak references to release
    nb_post_request(wake_services, NB_REQUEST_RELEASE, request);
}

NB_EXPORT uintptr_t *InitBridge(const SvcBlock *sb, const char16_t *name, uint64_t *cell) {
    if (sb) {
        nb_interp_lock = static_cast<InterpLock *>(sb->lock);
        wake_services = sb;
    }
    NetDomain *d = nb_domain_new(name);
    if (!d) return nullptr;
    if (cell) cell[0] = (uint64_t)(uintptr_t)d;
    // In a program's own runtime the program's types (exported from a workspace) call back
    // through this table.
    if (nb_program_domain(d)) nb_serve_program_types(sb, d);
    return d->table;
}

NB_EXPORT int32_t GetAppDomainID(const SvcBlock *, uint64_t handle) {
    NetDomain *d = nb_domain_of(handle);
    return d ? d->number : -1;
}

// Unloads the domain of cell[0] (all 0) or every domain (all 1); answers 0.
NB_EXPORT int32_t BinAppDomain(const SvcBlock *, uint64_t *cell, int32_t all) {
    if (!nb_runtime_ready()) return 0;
    if (all) nb_domains_unload_all();
    else if (cell) {
        NetDomain *d = nb_domain_of(cell[0]);
        if (d) nb_domain_unload(d);
    }
    if (cell) cell[0] = 0;
    return 0;
}

// The interpreter ends: every table becomes unusable (a call from .NET then fails at once), and
// in a program's own runtime the interpreter's thread leaves it.
static bool interpreter_ended;

NB_EXPORT void ExitApplication(int32_t) {
    interpreter_ended = true;
    nb_domains_stop();
    nb_thread_leave();
}

// A .NET program's start of the interpreter. In a process whose interpreter loaded this library
// the service start_interpreter answers (1: it runs; nothing is started). In a process that no
// interpreter loaded it into, the interpreter's library beside this one is opened, its service
// block taken through Quorva_GetSQuorva and its start_interpreter asked, with this library as
// the bridge for the new interpreter to adopt; that first start then loads the workspace image
// (size bytes; none when null) in the turn it takes. 1 when the interpreter runs, else 0.
static const SvcBlock *hosted_services;  // the block of the interpreter started for the program

NB_EXPORT int32_t StartInterpreterNative(const void *image, int64_t size) {
    static std::mutex starting;
    static int state;  // 0 not yet, 1 running, -1 failed
    std::lock_guard<std::mutex> hold(starting);
    if (!state && nb_init_services()) {
        uint64_t record[3] = {};  // no command line, no module handle: the library is the interpreter's
        return (int32_t)svc_call<int64_t>(nb_init_services(), SVC_INTERP, SI_START_INTERPRETER, record);
    }
    if (state) return state == 1 && !interpreter_ended;
    state = -1;
    Dl_info self{};
    if (!dladdr(reinterpret_cast<void *>(&StartInterpreterNative), &self) || !self.dli_fname) return 0;
    std::string folder = self.dli_fname;
    size_t slash = folder.rfind('/');
    folder = slash == std::string::npos ? std::string(".") : folder.substr(0, slash);
    void *interpreter = dlopen((folder + "/libquorva.so").c_str(), RTLD_NOW | RTLD_GLOBAL);
    if (!interpreter) return 0;
    typedef const void *(*GetServicesFn)(SvcBlock *);
    typedef int32_t (*LoadWorkspaceFn)(const void *);
    auto get = reinterpret_cast<GetServicesFn>(dlsym(interpreter, "Quorva_GetSQuorva"));
    auto load = reinterpret_cast<LoadWorkspaceFn>(dlsym(interpreter, "Quorva_LoadWorkspace"));
    if (!get || !load) return 0;
    static SvcBlock block;
    get(&block);
    void *module = dlopen(self.dli_fname, RTLD_NOW | RTLD_NOLOAD);
    uint64_t record[3] = {0, 0, (uint64_t)(uintptr_t)module};
    if (!svc_call<int64_t>(&block, SVC_INTERP, SI_START_INTERPRETER, record)) return 0;
    state = 1;
    hosted_services = &block;
    if (image && size > 0) {
        InterpTurn turn(static_cast<InterpLock *>(block.lock), nb_wake_interpreter);
        if (!load(image)) state = -1;
    }
    return state == 1;
}

// The program ends: the interpreter that StartInterpreterNative started for it is asked to
// terminate (request 43), and this waits until it has (44: its thread leaves the runtime and
// ends), at most a few seconds for an interpreter busy elsewhere.
NB_EXPORT void EndInterpreterNative() {
    const SvcBlock *sb = hosted_services;
    if (!sb || interpreter_ended) return;  // ended already (⎕OFF): nothing to wait for
    hosted_services = nullptr;
    alignas(16) static uint8_t request[NB_REQUEST_BYTES];
    memset(request, 0, sizeof request);
    uint8_t *r = static_cast<uint8_t *>(nb_post_request(sb, NB_REQUEST_TERMINATE, request));
    if (!r) return;
    typedef int32_t (*WaitFn)(const SvcObject *, void *record, uint64_t max_ms);
    const SvcObject *o = sb->objects[SVC_THREAD_REQUESTS];
    for (int i = 0; i < 50 && __atomic_load_n(reinterpret_cast<int32_t *>(r + NB_REQUEST_STATE), __ATOMIC_ACQUIRE) !=
                                  NB_REQUEST_TERMINATED; i++)
        reinterpret_cast<WaitFn>(o->table[ST_WAIT])(o, r, 100);
}

// The interpreter's own thread goes idle: in a program's own runtime it leaves it until its next
// call, so that the program's collections never wait for a thread that waits for work.
NB_EXPORT void ThreadIdle() { nb_thread_leave(); }

// The version the interpreter checks, four 16-bit components: 16.0.26276.0.
NB_EXPORT uint64_t BridgeFileVersion() {
    return (uint64_t)16 << 48 | (uint64_t)0 << 32 | (uint64_t)26276 << 16 | 0;
}
