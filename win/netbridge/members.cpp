// The slots that use .NET objects' members: lookup, reading and assigning properties and fields,
// calls of methods and constructors through the call record, raising events and binding them to
// APL callbacks, casts, the base view, DataTables and the disposal at the end of a :Disposable
// block. The reflection work is
// the managed helpers'; here the arguments are converted and the answers put into APL slots.
//
// Slots: 5 (whether an event exists), 8 (lookup), 12, 13, 17, 18 (properties, indexers, fields), 14
// (events bound to APL callbacks through call_named_in, on any thread in the interpreter's turn; an
// object's bindings held by a record that is a reference of the library's, kept in the object's
// data slot and detached when it is released, nb_event_set_released; freed with their domain,
// nb_event_bindings_drop), 27 (raising events), 33 and 35 (the call record, overloads by the type
// lists or by the values; a base class's constructor on an exported type's instance), 39 (casts),
// 54 (constructor sets), 62 (base view), 82 (class lists), 90 and 91 (DataTables), 97 (disposal).
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <mono/metadata/class.h>
#include <mono/metadata/loader.h>
#include <mono/metadata/object.h>

#include "netbridge.h"

// The call record of slots 33 and 35, as the interpreter lays it out: eighteen words.
struct NbCallRecord {
    uint64_t size;  // 144
    NetRef *object;
    NetRef *type;
    NetRef *member;
    NetRef **overloads;  // null-terminated, or null
    uint64_t zero5;
    NetRef **casts;
    uint64_t zero7;
    LocalRootRec value;  // the argument in, the result out
    uint64_t zero13[5];
};
static_assert(sizeof(NbCallRecord) == 144);

// A managed array of the types a null-terminated list names, or null for none.
static MonoArray *type_list(NetDomain *d, NetRef **list) {
    if (!list) return nullptr;
    int n = 0;
    while (list[n]) n++;
    MonoClass *type_class = mono_class_from_name(mono_get_corlib(), "System", "Type");
    MonoArray *a = mono_array_new(d->domain, type_class, (uintptr_t)n);
    for (int i = 0; i < n; i++) mono_array_setref(a, i, nb_target(list[i]));
    return a;
}

// The APL value of a helper's one-item answer into the slot; an empty answer leaves it empty.
static int answer_to_slot(const SvcBlock *sb, NetDomain *d, MonoObject *answer, Word *slot) {
    if (!slot) return 0;
    MonoArray *a = reinterpret_cast<MonoArray *>(answer);
    if (!a || mono_array_length(a) == 0) {
        nb_put_slot(sb, slot, 0);
        return 0;
    }
    int status = 0;
    Word v = nb_to_apl(sb, d, mono_array_get(a, MonoObject *, 0), &status);
    if (status) return status;
    nb_put_slot(sb, slot, v);
    return 0;
}

// Slot 8: the member's kind (1 field, 2 property, 3 method, 10 nested type, 0 none), the
// member's new reference in *member when asked for. The out kind carries the lookup's flags
// from bit 16 (bit 2 of them: a property usable only through an index).
static int slot_find_member(const uintptr_t *t, const SvcBlock *sb, NetRef *obj, NetRef *type,
                            const char16_t *name, int32_t *kind, NetRef **member, int options) {
    NetDomain *d = nb_usable(t);
    if (kind) *kind = 0;
    if (!d || !name || (!nb_ours(d, obj) && !nb_ours(d, type))) return 0;
    DomainScope in(d);
    int status = 0;
    void *params[] = {nb_ours(d, obj) ? nb_target(obj) : nullptr, nb_ours(d, type) ? nb_target(type) : nullptr,
                      nb_string(d, name), &options};
    MonoArray *r = reinterpret_cast<MonoArray *>(nb_invoke(sb, d, NH_FIND_MEMBER, params, &status));
    if (!r) return 0;
    int32_t k = *static_cast<int32_t *>(mono_object_unbox(mono_array_get(r, MonoObject *, 0)));
    int32_t flags = *static_cast<int32_t *>(mono_object_unbox(mono_array_get(r, MonoObject *, 2)));
    if (kind) *kind = k | flags << 16;
    if (member) *member = nb_ref_new(d, mono_array_get(r, MonoObject *, 1));
    return k;
}

// Slot 12: a property's value or a niladic method's result into the slot.
static int slot_get_member(const uintptr_t *t, const SvcBlock *sb, NetRef *obj, NetRef *member,
                           Word *slot) {
    NetDomain *d = nb_usable(t);
    if (!d || !nb_ours(d, member)) return NB_DOMAIN_ERROR;
    DomainScope in(d);
    int status = 0;
    void *params[] = {nb_target(obj), nb_target(member), nullptr};
    MonoObject *r = nb_invoke(sb, d, NH_GET_MEMBER, params, &status);
    return status ? status : answer_to_slot(sb, d, r, slot);
}

// Slot 13: flag 0 assigns the slot's value to the property (to an indexed property the
// slot's items: its indices, then the new value); flag 1 reads the member with the
// slot's value as its arguments (an indexer's index, a method's arguments), the answer into the
// slot.
static int slot_call_member(const uintptr_t *t, const SvcBlock *sb, NetRef *obj, NetRef *member,
                            Word *slot, int call) {
    NetDomain *d = nb_usable(t);
    if (!d || !nb_ours(d, member) || !slot) return NB_DOMAIN_ERROR;
    DomainScope in(d);
    int status = 0;
    if (!call) {
        MonoObject *v = nb_to_net(sb, d, *slot, &status);
        if (status) return status;
        void *params[] = {nb_target(obj), nb_target(member), v};
        nb_invoke(sb, d, NH_SET_MEMBER, params, &status);
        return status;
    }
    MonoArray *args = nb_args(sb, d, slot, &status);
    if (status) return status;
    void *params[] = {nb_target(obj), nb_target(member), args};
    MonoObject *r = nb_invoke(sb, d, NH_GET_MEMBER, params, &status);
    return status ? status : answer_to_slot(sb, d, r, slot);
}

static int slot_field_get(const uintptr_t *t, const SvcBlock *sb, NetRef *obj, NetRef *member,
                          Word *slot) {
    NetDomain *d = nb_usable(t);
    if (!d || !nb_ours(d, member) || !slot) return NB_DOMAIN_ERROR;
    DomainScope in(d);
    int status = 0;
    void *params[] = {nb_target(obj), nb_target(member)};
    MonoObject *r = nb_invoke(sb, d, NH_FIELD_GET, params, &status);
    if (status) return status;
    Word v = nb_to_apl(sb, d, r, &status);
    if (!status) nb_put_slot(sb, slot, v);
    return status;
}

static int slot_field_set(const uintptr_t *t, const SvcBlock *sb, NetRef *obj, NetRef *member,
                          Word *slot) {
    NetDomain *d = nb_usable(t);
    if (!d || !nb_ours(d, member) || !slot) return NB_DOMAIN_ERROR;
    DomainScope in(d);
    int status = 0;
    MonoObject *v = nb_to_net(sb, d, *slot, &status);
    if (status) return status;
    void *params[] = {nb_target(obj), nb_target(member), v};
    nb_invoke(sb, d, NH_FIELD_SET, params, &status);
    return status;
}

// Slot 27: the event's handlers called with the items of the slot's vector.
static int slot_raise_event(const uintptr_t *t, const SvcBlock *sb, NetRef *obj, const char16_t *name,
                            Word *slot) {
    NetDomain *d = nb_usable(t);
    if (!d || !nb_ours(d, obj) || !name) return NB_DOMAIN_ERROR;
    DomainScope in(d);
    int status = 0;
    MonoArray *args = nb_args(sb, d, slot, &status);
    if (status) return status;
    void *params[] = {nb_target(obj), nb_string(d, name), args};
    nb_invoke(sb, d, NH_RAISE_EVENT, params, &status);
    return status;
}

// Slots 33 and 35: the record's member (a method set or a constructor set) called on its object
// with the value slot's arguments; the result replaces them.
// Without a member, with the object and a type: a constructor of the type's base class run on
// the object (an exported type's instance), with no result.
static int slot_call_record(const uintptr_t *t, const SvcBlock *sb, NbCallRecord *rec) {
    NetDomain *d = nb_usable(t);
    if (!d || !rec || rec->size != sizeof(NbCallRecord)) return NB_DOMAIN_ERROR;
    bool base = !rec->member && nb_ours(d, rec->object) && nb_ours(d, rec->type);
    if (!base && !nb_ours(d, rec->member)) return NB_DOMAIN_ERROR;
    DomainScope in(d);
    int status = 0;
    MonoArray *args = nb_args(sb, d, &rec->value.value, &status);
    if (status) return status;
    if (base) {
        void *params[] = {nb_target(rec->object), nb_target(rec->type), args};
        nb_invoke(sb, d, NH_BASE_CONSTRUCT, params, &status);
        if (!status) nb_put_slot(sb, &rec->value.value, 0);
        return status;
    }
    void *params[] = {nb_ours(d, rec->object) ? nb_target(rec->object) : nullptr, nb_target(rec->member), args,
                      type_list(d, rec->overloads), type_list(d, rec->casts)};
    MonoObject *r = nb_invoke(sb, d, NH_CALL, params, &status);
    return status ? status : answer_to_slot(sb, d, r, &rec->value.value);
}

// Slot 54: the type's constructor set, or null.
static NetRef *slot_constructors(const uintptr_t *t, const SvcBlock *sb, NetRef *type, void *) {
    NetDomain *d = nb_usable(t);
    if (!d || !nb_ours(d, type)) return nullptr;
    DomainScope in(d);
    int status = 0;
    void *params[] = {nb_target(type)};
    MonoObject *r = nb_invoke(sb, d, NH_CONSTRUCTORS, params, &status);
    return r ? nb_ref_new(d, r) : nullptr;
}

// Slot 39: the object (the slot's value when there is no reference) as the type or type code,
// the value into the slot. When the object itself is the answer (an interface or base class it
// has) the view's reference is a new one to the target type, else none.
static NetRef *slot_cast(const uintptr_t *t, const SvcBlock *sb, int32_t code, NetRef *type, NetRef *obj,
                         Word *slot) {
    NetDomain *d = nb_usable(t);
    if (!d || !slot) return nullptr;
    DomainScope in(d);
    int status = 0;
    MonoObject *o = nb_ours(d, obj) ? nb_target(obj) : nb_to_net(sb, d, *slot, &status);
    if (status) return nullptr;
    void *params[] = {&code, nb_ours(d, type) ? nb_target(type) : nullptr, o};
    MonoObject *r = nb_invoke(sb, d, NH_CAST, params, &status);
    if (status) return nullptr;
    Word v = nb_to_apl_new_space(sb, d, r, &status);  // the caller makes it a view
    if (status) return nullptr;
    nb_put_slot(sb, slot, v);
    MonoObject *target = nb_ours(d, type) ? nb_target(type) : nullptr;
    return r && r == o && target && !mono_class_is_valuetype(mono_object_get_class(r)) ? nb_ref_new(d, target)
                                                                                       : nullptr;
}

// Slot 62: the base-class view of the object (its base type's reference), or null.
static NetRef *slot_base_view(const uintptr_t *t, const SvcBlock *sb, NetRef *obj, NetRef *second) {
    NetDomain *d = nb_usable(t);
    if (!d || !nb_ours(d, obj)) return nullptr;
    DomainScope in(d);
    int status = 0;
    void *params[] = {nb_ours(d, second) ? nb_target(second) : nb_target(obj)};
    MonoObject *r = nb_invoke(sb, d, NH_BASE_TYPE, params, &status);
    return r ? nb_ref_new(d, r) : nullptr;
}

// Slot 80: the default member of the object (an indexer) with its lookup flags, or null. The
// object that carries it is the object itself, so its reference stays as it is.
static NetRef *slot_default_member(const uintptr_t *t, const SvcBlock *sb, NetRef **obj, NetRef *,
                                   int32_t *flags) {
    NetDomain *d = nb_usable(t);
    if (flags) *flags = 0;
    if (!d || !obj || !nb_ours(d, *obj)) return nullptr;
    DomainScope in(d);
    int status = 0;
    void *params[] = {nb_target(*obj)};
    MonoObject *r = nb_invoke(sb, d, NH_DEFAULT_MEMBER, params, &status);
    if (!r) return nullptr;
    if (flags) *flags = 4;
    return nb_ref_new(d, r);
}

// Slot 34: the signatures of a member into the request's local root (request: its size 56,
// the member, the root); nonzero when filled.
struct NbSignatureRequest {
    uint64_t size;
    NetRef *member;
    LocalRootRec list;
};
static_assert(sizeof(NbSignatureRequest) == 56);

static int slot_signatures(const uintptr_t *t, const SvcBlock *sb, NbSignatureRequest *request) {
    NetDomain *d = nb_usable(t);
    if (!d || !request || request->size != sizeof(NbSignatureRequest) || !nb_ours(d, request->member)) return 0;
    DomainScope in(d);
    int status = 0;
    void *params[] = {nb_target(request->member)};
    MonoObject *r = nb_invoke(sb, d, NH_SIGNATURES, params, &status);
    if (status || !r) return 0;
    Word v = nb_to_apl(sb, d, r, &status);
    if (status) return 0;
    nb_put_slot(sb, &request->list.value, v);
    return 1;
}

// Slot 82: the class list of an object (or of a type) into the slot.
static int slot_class_list(const uintptr_t *t, const SvcBlock *sb, NetRef *obj, NetRef *type, Word *slot) {
    NetDomain *d = nb_usable(t);
    if (!d || !slot) return NB_DOMAIN_ERROR;
    NetRef *of = nb_ours(d, obj) ? obj : type;
    if (!nb_ours(d, of)) return NB_DOMAIN_ERROR;
    DomainScope in(d);
    int status = 0;
    void *params[] = {nb_target(of)};
    MonoObject *r = nb_invoke(sb, d, NH_CLASS_LIST, params, &status);
    if (status) return status;
    Word v = nb_to_apl(sb, d, r, &status);
    if (!status) nb_put_slot(sb, slot, v);
    return status;
}

// Item i of the options vector as a .NET value; an empty item is null.
static MonoObject *option_item(const SvcBlock *sb, NetDomain *d, Word *options, int i, int *status) {
    if (!options || !*options || svc_call<int64_t>(sb, SVC_MEMORY, SM_ITEM_COUNT, *options) <= i) return nullptr;
    LocalRootRec item;
    svc_call<int64_t>(sb, SVC_MEMORY, SM_PUSH_ROOT, &item);
    MonoObject *o = nullptr;
    if (int64_t en = svc_call<int64_t>(sb, SVC_MEMORY, SM_PICK_ITEM, options, (int32_t)i, &item.value))
        *status = (int)en;
    else if (svc_call<int64_t>(sb, SVC_MEMORY, SM_ITEM_COUNT, item.value) > 0) o = nb_to_net(sb, d, item.value, status);
    svc_call<void>(sb, SVC_MEMORY, SM_POP_ROOTS, &item);
    return o;
}

// Slot 90: the rows matrix of the slot into the DataTable (options: columns, null mask, null
// values, a fourth item).
static int slot_write_table(const uintptr_t *t, const SvcBlock *sb, NetRef *table, Word *slot, Word options) {
    NetDomain *d = nb_usable(t);
    if (!d || !nb_ours(d, table) || !slot) return NB_DOMAIN_ERROR;
    DomainScope in(d);
    int status = 0;
    MonoObject *rows = nb_to_net(sb, d, *slot, &status);
    MonoObject *columns = status ? nullptr : option_item(sb, d, &options, 0, &status);
    MonoObject *mask = status ? nullptr : option_item(sb, d, &options, 1, &status);
    if (status) return status;
    void *params[] = {nb_target(table), rows, columns, mask};
    nb_invoke(sb, d, NH_WRITE_TABLE, params, &status);
    return status;
}

// Slot 91: the DataTable's rows into the slot as a matrix.
static int slot_read_table(const uintptr_t *t, const SvcBlock *sb, NetRef *table, Word *slot, Word options) {
    NetDomain *d = nb_usable(t);
    if (!d || !nb_ours(d, table) || !slot) return NB_DOMAIN_ERROR;
    DomainScope in(d);
    int status = 0;
    MonoObject *columns = option_item(sb, d, &options, 0, &status);
    MonoObject *nulls = status ? nullptr : option_item(sb, d, &options, 2, &status);
    if (status) return status;
    void *params[] = {nb_target(table), columns, nulls};
    MonoObject *r = nb_invoke(sb, d, NH_READ_TABLE, params, &status);
    if (status) return status;
    Word v = nb_to_apl(sb, d, r, &status);
    if (!status) nb_put_slot(sb, slot, v);
    return status;
}

// Slot 97: every object of the list that can be disposed of is.
static void slot_dispose(const uintptr_t *t, const SvcBlock *sb, NetRef **refs, int64_t count) {
    NetDomain *d = nb_usable(t);
    if (!d || !refs || count <= 0) return;
    DomainScope in(d);
    MonoArray *a = mono_array_new(d->domain, mono_get_object_class(), (uintptr_t)count);
    for (int64_t i = 0; i < count; i++)
        if (nb_ours(d, refs[i])) mono_array_setref(a, i, nb_target(refs[i]));
    int status = 0;
    void *params[] = {a};
    nb_invoke(sb, d, NH_DISPOSE_ALL, params, &status);
}

// ---- Events bound to APL callbacks ----

// Slot 5: nonzero when the object (or, without one, the second reference) has an event of that
// name.
static int slot_has_event(const uintptr_t *t, const SvcBlock *sb, NetRef *obj, NetRef *second,
                          const char16_t *name) {
    NetDomain *d = nb_usable(t);
    NetRef *r = !d ? nullptr : nb_ours(d, obj) ? obj : nb_ours(d, second) ? second : nullptr;
    if (!r || !name || !nb_target(r)) return 0;
    DomainScope in(d);
    void *params[] = {nb_target(r), nb_string(d, name)};
    int status = 0;
    MonoObject *o = nb_invoke(sb, d, NH_HAS_EVENT, params, &status);
    return !status && o && *static_cast<MonoBoolean *>(mono_object_unbox(o)) ? 1 : 0;
}

// The events of one object bound to APL callbacks: the record the interpreter keeps in the
// object's data slot and hands to slot 14 again. Each binding holds the services and domain it
// calls back through, the GUI object index the callback runs for, the names, and GC handles of
// the object and the handler.
struct NbEventSet;
struct NbEventBinding {
    const SvcBlock *sb;
    NetDomain *d;
    int32_t index;
    std::u16string event, callback;
    uint32_t target, handler;
};
// The record is a reference of the library's (without an object): the interpreter releases
// it with the GUI object, which detaches what is still bound.
struct NbEventSet {
    NetDomain *d;
    NetRef *ref;
    std::map<std::u16string, NbEventBinding *> events;
};
static std::mutex event_bindings_lock;
static std::unordered_set<NbEventBinding *> event_bindings;
static std::unordered_map<NetRef *, NbEventSet *> event_sets;

static bool binding_live(NbEventBinding *b) {
    std::lock_guard<std::mutex> g(event_bindings_lock);
    return event_bindings.count(b) != 0;
}

static NbEventSet *set_of(NetRef *r) {
    std::lock_guard<std::mutex> g(event_bindings_lock);
    auto found = r ? event_sets.find(r) : event_sets.end();
    return found == event_sets.end() ? nullptr : found->second;
}

// A bound handler was called: the callback gets the event's name and its arguments as a nested
// vector in a value slot (call_named_in, for the binding's object index). Its result, or its
// failure, goes nowhere: a .NET event has no answer.
static void event_fired(int64_t binding, MonoArray *args) {
    NbEventBinding *b = reinterpret_cast<NbEventBinding *>(binding);
    // The handler may run on any thread: the callback waits for its turn to run APL.
    InterpTurn turn(nb_interp_lock, nb_wake_interpreter);
    if (!binding_live(b) || !b->d->table[0]) return;
    const SvcBlock *sb = b->sb;
    NetDomain *d = b->d;
    uintptr_t n = args ? mono_array_length(args) : 0;
    MonoArray *all = mono_array_new(d->domain, mono_get_object_class(), n + 1);
    mono_array_setref(all, 0, reinterpret_cast<MonoObject *>(nb_string(d, b->event.c_str())));
    for (uintptr_t i = 0; i < n; i++) mono_array_setref(all, i + 1, mono_array_get(args, MonoObject *, i));
    int status = 0;
    LocalRootRec slot;
    svc_call<int64_t>(sb, SVC_MEMORY, SM_PUSH_ROOT, &slot);
    slot.value = nb_to_apl(sb, d, reinterpret_cast<MonoObject *>(all), &status);
    std::u16string name = b->callback;
    if (!status)
        svc_call<int64_t>(sb, SVC_INTERP, SI_CALL_NAMED_IN, reinterpret_cast<uintptr_t *>(d->table), b->index,
                          name.c_str(), &slot.value);
    svc_call<void>(sb, SVC_MEMORY, SM_POP_ROOTS, &slot);
}

static void binding_free(NbEventBinding *b) {
    mono_gchandle_free(b->target);
    mono_gchandle_free(b->handler);
    delete b;
}

void nb_event_bindings_drop(NetDomain *d) {
    std::vector<NbEventBinding *> gone;
    std::vector<NbEventSet *> sets;
    {
        std::lock_guard<std::mutex> g(event_bindings_lock);
        for (NbEventBinding *b : event_bindings)
            if (b->d == d) gone.push_back(b);
        for (NbEventBinding *b : gone) event_bindings.erase(b);
        for (auto &e : event_sets)
            if (e.second->d == d) sets.push_back(e.second);
        for (NbEventSet *s : sets) event_sets.erase(s->ref);
    }
    for (NbEventBinding *b : gone) binding_free(b);
    for (NbEventSet *s : sets) delete s;
}

void nb_register_event_calls() {
    mono_add_internal_call("Quorva.Bridge::EventFiredNative", reinterpret_cast<const void *>(event_fired));
}

// A handler of the object's event calling back the binding (its GC handles kept); null when the
// event cannot be bound (the exception recorded).
static NbEventBinding *binding_new(const SvcBlock *sb, NetDomain *d, NetRef *obj, const char16_t *event,
                                   const char16_t *callback, int32_t index) {
    NbEventBinding *b = new NbEventBinding{sb, d, index, event, callback, 0, 0};
    int64_t id = (int64_t)(uintptr_t)b;
    void *params[] = {nb_target(obj), nb_string(d, event), &id};
    int status = 0;
    MonoObject *handler = nb_invoke(sb, d, NH_BIND_EVENT, params, &status);
    if (status || !handler) {
        delete b;
        return nullptr;
    }
    b->target = mono_gchandle_new(nb_target(obj), 0);
    b->handler = mono_gchandle_new(handler, 0);
    return b;
}

static void binding_detach(const SvcBlock *sb, NetDomain *d, NbEventBinding *b) {
    {
        std::lock_guard<std::mutex> g(event_bindings_lock);
        event_bindings.erase(b);
    }
    void *params[] = {mono_gchandle_get_target(b->target), nb_string(d, b->event.c_str()),
                      mono_gchandle_get_target(b->handler)};
    int status = 0;
    nb_invoke(sb, d, NH_UNBIND_EVENT, params, &status);
    binding_free(b);
}

// A new record for an object, empty.
static NbEventSet *set_new(NetDomain *d) {
    NbEventSet *set = new NbEventSet{d, nb_ref_new(d, nullptr), {}};
    std::lock_guard<std::mutex> g(event_bindings_lock);
    event_sets[set->ref] = set;
    return set;
}

void nb_event_set_released(const SvcBlock *sb, NetDomain *d, NetRef *r) {
    NbEventSet *set = nullptr;
    {
        std::lock_guard<std::mutex> g(event_bindings_lock);
        auto found = event_sets.find(r);
        if (found == event_sets.end()) return;
        set = found->second;
        event_sets.erase(found);
    }
    DomainScope in(d);
    for (auto &e : set->events) binding_detach(sb, d, e.second);
    delete set;
}

// Slot 14: attaches the callback named to the object's event (its name, or the GUI object index
// it runs for, replaced when the event has one already), or with no callback name detaches the
// event's handler. data is the object's record of its bindings (null at first); the answer is
// the record from now on, null when nothing could be bound (the exception recorded) or the
// library is unusable.
static NetRef *slot_bind_event(const uintptr_t *t, const SvcBlock *sb, NetRef *data, int32_t, NetRef *obj,
                               int32_t callback_index, int32_t, const char16_t *event, const char16_t *callback,
                               int32_t) {
    NetDomain *d = nb_usable(t);
    if (!d || !event) return nullptr;
    DomainScope in(d);
    NbEventSet *set = set_of(data);
    if (!set && (!nb_ours(d, obj) || !nb_target(obj))) return nullptr;
    NbEventBinding *b = nullptr;
    if (set) {
        auto found = set->events.find(event);
        if (found != set->events.end()) b = found->second;
    }
    if (!callback) {
        if (b) {
            set->events.erase(event);
            binding_detach(sb, set->d, b);
        }
        if (!set) set = set_new(d);  // nothing was bound: the object's record from now on, empty
        return set->ref;
    }
    if (b) {
        b->callback = callback;
        b->index = callback_index;
        return set->ref;
    }
    if (!nb_ours(d, obj) || !nb_target(obj)) return nullptr;
    b = binding_new(sb, d, obj, event, callback, callback_index);
    if (!b) return nullptr;
    if (!set) set = set_new(d);
    std::lock_guard<std::mutex> g(event_bindings_lock);
    set->events[event] = b;
    event_bindings.insert(b);
    return set->ref;
}

void nb_fill_member_slots(NetDomain *d) {
    d->table[5] = nb_out_slot<slot_has_event>();
    d->table[8] = nb_out_slot<slot_find_member>();
    d->table[12] = nb_out_slot<slot_get_member>();
    d->table[13] = nb_out_slot<slot_call_member>();
    d->table[14] = nb_out_slot<slot_bind_event>();
    d->table[17] = nb_out_slot<slot_field_get>();
    d->table[18] = nb_out_slot<slot_field_set>();
    d->table[27] = nb_out_slot<slot_raise_event>();
    d->table[33] = nb_out_slot<slot_call_record>();
    d->table[35] = nb_out_slot<slot_call_record>();
    d->table[39] = nb_out_slot<slot_cast>();
    d->table[54] = nb_out_slot<slot_constructors>();
    d->table[62] = nb_out_slot<slot_base_view>();
    d->table[34] = nb_out_slot<slot_signatures>();
    d->table[80] = nb_out_slot<slot_default_member>();
    d->table[82] = nb_out_slot<slot_class_list>();
    d->table[90] = nb_out_slot<slot_write_table>();
    d->table[91] = nb_out_slot<slot_read_table>();
    d->table[97] = nb_out_slot<slot_dispose>();
}
