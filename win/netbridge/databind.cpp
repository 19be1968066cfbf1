// Data binding in the bridge library: the slots through which the interpreter makes the .NET
// object of a data source (94), sends it a change notice (95), turns a matrix row into a .NET
// array (70) and wraps an object for APL (93), and the internal call through which those
// objects (QuorvaDataBinding.cs) send their messages back. A message is posted to the
// interpreter as an external-thread request (code 69) carrying the 672-byte message as its
// context: on the interpreter's own thread it is carried out at once, from any other thread the
// poster waits until the interpreter has served it.
//
// The internal call is Quorva.DataSource::SendNative (code 69, served at once on the interpreter
// thread); nb_db_space_of converts a record source to its namespace through binding_of.
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <unordered_map>
#include <vector>

#include <mono/metadata/class.h>
#include <mono/metadata/object.h>

#include "../dotnet/databind_layout.h"
#include "netbridge.h"

// The interpreter's external-thread request record, as far as a data-binding post uses it.
const size_t NB_REQUEST_BRIDGE = 240, NB_REQUEST_CONTEXT = 328, NB_REQUEST_ANSWER = 400;
const int32_t NB_REQUEST_BINDING = 69, NB_REQUEST_BINDING_DONE = 70;
const int SI_BINDING_OF = 22;

// The interpreter the objects send to: the service block of the last creation request.
static const SvcBlock *db_services;

// The managed entries of Quorva.DataBinding in each domain.
struct DbMethods {
    MonoMethod *create, *notify, *source_of, *row_array;
};
static std::mutex db_lock;
static std::unordered_map<NetDomain *, DbMethods> db_methods_of;

static const DbMethods *db_methods(NetDomain *d) {
    std::lock_guard<std::mutex> hold(db_lock);
    auto found = db_methods_of.find(d);
    if (found != db_methods_of.end()) return &found->second;
    MonoImage *image = mono_class_get_image(mono_method_get_class(d->helpers[0]));
    MonoClass *k = mono_class_from_name(image, "Quorva", "DataBinding");
    if (!k) return nullptr;
    DbMethods m{mono_class_get_method_from_name(k, "Create", 11), mono_class_get_method_from_name(k, "Notify", 4),
                mono_class_get_method_from_name(k, "SourceOf", 1), mono_class_get_method_from_name(k, "RowArray", 2)};
    if (!m.create || !m.notify || !m.source_of || !m.row_array) return nullptr;
    return &(db_methods_of[d] = m);
}

static MonoObject *target_in(NetDomain *d, uint64_t ref) {
    const NetRef *r = reinterpret_cast<const NetRef *>(ref);
    return nb_ours(d, r) ? nb_target(r) : nullptr;
}

static void release_ref(NetDomain *d, uint64_t ref) {
    if (!ref) return;
    typedef void (*Release)(const uintptr_t *, const SvcBlock *, NetRef *);
    reinterpret_cast<Release>(d->table[10])(d->table, db_services, reinterpret_cast<NetRef *>(ref));
}

static MonoArray *int_array(NetDomain *d, const int32_t *items, int64_t n) {
    MonoArray *a = mono_array_new(d->domain, mono_get_int32_class(), (uintptr_t)(n > 0 ? n : 0));
    for (int64_t i = 0; i < n; i++) mono_array_set(a, int32_t, i, items[i]);
    return a;
}

// ---- The messages the objects send ----

// Posts the message and waits for the interpreter's answer; the message comes back filled.
static int32_t db_post(NetDomain *d, DataBindingMessage *m) {
    alignas(16) static thread_local uint8_t request[NB_REQUEST_BYTES];
    memset(request, 0, sizeof request);
    memcpy(request + NB_REQUEST_CONTEXT, m, sizeof *m);
    uint64_t table = (uint64_t)(uintptr_t)d->table;
    memcpy(request + NB_REQUEST_BRIDGE, &table, 8);
    uint8_t *r = static_cast<uint8_t *>(nb_post_request(db_services, NB_REQUEST_BINDING, request));
    if (!r) {
        m->status = DBS_UNKNOWN;
        return 0;
    }
    // Another thread's request waits for the interpreter's service pass.
    while (__atomic_load_n(reinterpret_cast<int32_t *>(r + NB_REQUEST_STATE), __ATOMIC_ACQUIRE) !=
           NB_REQUEST_BINDING_DONE)
        sched_yield();
    memcpy(m, r + NB_REQUEST_CONTEXT, sizeof *m);
    int32_t answer;
    memcpy(&answer, r + NB_REQUEST_ANSWER, 4);
    return answer;
}

// Quorva.DataSource::SendNative: one operation on source (number, id); the answered object in
// *answer, the interpreter's status in *status, a new record's number and id for
// DB_NEW_ROW_SPACE.
static int32_t db_send(int64_t table, int32_t op, int32_t number, int32_t id, int32_t index, MonoString *name,
                       MonoObject *value, MonoObject *type, MonoArray *path, MonoObject **answer, int32_t *status,
                       int32_t *new_number, int32_t *new_id) {
    *answer = nullptr;
    *new_number = *new_id = 0;
    *status = DBS_UNKNOWN;
    NetDomain *d = reinterpret_cast<NetDomain *>(table);
    if (!d || !d->table[0] || !db_services) return 0;
    DataBindingMessage m = {};
    m.size = sizeof m;
    m.notice_size = sizeof(ChangeNotice);
    m.number = number;
    m.id = id;
    m.op = op;
    m.index = index;
    std::u16string text = nb_text(name);
    size_t n = text.size() < DB_NAME_CHARS - 1 ? text.size() : DB_NAME_CHARS - 1;
    memcpy(m.name, text.data(), n * 2);
    std::vector<int32_t> steps;
    if (path) {
        steps.resize(mono_array_length(path));
        for (size_t i = 0; i < steps.size(); i++) steps[i] = mono_array_get(path, int32_t, i);
        m.path = steps.data();
        m.path_count = (int32_t)steps.size();
    }
    uint64_t carried = value ? (uint64_t)(uintptr_t)nb_ref_new(d, value) : 0;
    uint64_t needed = type ? (uint64_t)(uintptr_t)nb_ref_new(d, type) : 0;
    m.value = carried;
    m.handle = needed;
    int32_t r;
    {
        // On the interpreter thread (inside a .NET call) the message runs APL at once, in the
        // interpreter's turn; another thread's waits for the interpreter's service pass, which
        // runs it in the interpreter's own turn.
        InterpTurn turn(interp_lock_on_interpreter(nb_interp_lock) ? nb_interp_lock : nullptr);
        r = db_post(d, &m);
    }
    release_ref(d, carried);
    release_ref(d, needed);
    *status = m.status;
    *new_number = m.number;
    *new_id = m.id;
    if (m.answer) {
        *answer = target_in(d, m.answer);
        release_ref(d, m.answer);
    }
    return r;
}

void nb_register_databind_calls() {
    mono_add_internal_call("Quorva.DataSource::SendNative", reinterpret_cast<const void *>(db_send));
}

// ---- Slots ----

// Slot 94: the object of a new data source; its reference at the message's answer. 0, or 90
// when the object's making threw.
static int slot_db_create(const uintptr_t *t, const SvcBlock *sb, DataBindingMessage *m) {
    NetDomain *d = nb_usable(t);
    if (!d || !m || m->size != sizeof *m) return 0;
    DomainScope in(d);
    db_services = sb;
    const DbMethods *h = db_methods(d);
    if (!h) return 0;
    uintptr_t count = (uintptr_t)m->field_count;
    MonoArray *names = mono_array_new(d->domain, mono_get_string_class(), count);
    MonoArray *types = mono_array_new(d->domain, mono_get_object_class(), count);
    for (uintptr_t i = 0; i < count; i++) {
        mono_array_setref(names, i, nb_string(d, m->fields[i].name));
        mono_array_setref(types, i, target_in(d, m->fields[i].type));
    }
    m->name[DB_NAME_CHARS - 1] = 0;
    int64_t table = (int64_t)(uintptr_t)d;
    void *params[] = {&table, &m->kind, &m->number, &m->id, nb_string(d, m->name), &m->count, &m->columns,
                      names, types, target_in(d, m->handle), target_in(d, m->parent)};
    int status = 0;
    MonoObject *o = nb_invoke_method(sb, d, h->create, params, &status);
    if (status) return status;
    m->answer = o ? (uint64_t)(uintptr_t)nb_ref_new(d, o) : 0;
    return 0;
}

// Slot 95: a change notice for the source's object.
static int slot_db_notify(const uintptr_t *t, const SvcBlock *sb, NetRef *object, ChangeNotice *n) {
    NetDomain *d = nb_usable(t);
    if (!d || !nb_ours(d, object) || !n) return 0;
    DomainScope in(d);
    const DbMethods *h = db_methods(d);
    if (!h) return 0;
    MonoArray *indices = int_array(d, n->indices, n->indices ? n->index_count : 0);
    void *params[] = {nb_target(object), &n->count, indices, &n->append};
    int status = 0;
    nb_invoke_method(sb, d, h->notify, params, &status);
    return status;
}

// Slot 70: the vector in the slot as a .NET array of the item type (object without one).
static NetRef *slot_db_array(const uintptr_t *t, const SvcBlock *sb, Word *slot, NetRef *type) {
    NetDomain *d = nb_usable(t);
    if (!d || !slot) return nullptr;
    DomainScope in(d);
    const DbMethods *h = db_methods(d);
    int status = 0;
    MonoObject *items = h ? nb_to_net(sb, d, *slot, &status) : nullptr;
    if (!h || status) return nullptr;
    void *params[] = {items, nb_ours(d, type) ? nb_target(type) : nullptr};
    MonoObject *a = nb_invoke_method(sb, d, h->row_array, params, &status);
    return status || !a ? nullptr : nb_ref_new(d, a);
}

// Slot 93: the object's space (a NetClient object) into the value slot; 0, or an APL error.
static int slot_db_wrap(const uintptr_t *t, const SvcBlock *sb, NetRef *object, Word *slot, int) {
    NetDomain *d = nb_usable(t);
    if (!d || !nb_ours(d, object) || !slot) return NB_DOMAIN_ERROR;
    NetRef *r = nb_ref_new(d, nb_target(object));
    Word out = 0;
    int64_t index = svc_call<int64_t>(sb, SVC_INTERP, SI_CREATE_NET_OBJECT, (uint64_t)(uintptr_t)r, (uint64_t)0, &out);
    if (!index || !out) return NB_DOMAIN_ERROR;
    nb_put_slot(sb, slot, out);
    return 0;
}

template <class F> static uintptr_t as_slot(F f) { return reinterpret_cast<uintptr_t>(f); }

void nb_fill_databind_slots(NetDomain *d) {
    d->table[70] = as_slot(slot_db_array);
    d->table[93] = as_slot(slot_db_wrap);
    d->table[94] = as_slot(slot_db_create);
    d->table[95] = as_slot(slot_db_notify);
}

// A record source's namespace, through the interpreter's binding_of.
Word nb_db_space_of(const SvcBlock *sb, NetDomain *d, MonoObject *o) {
    MonoClass *k = mono_object_get_class(o);
    if (strcmp(mono_class_get_name(k), "RecordDataSource") || strcmp(mono_class_get_namespace(k), "Quorva")) return 0;
    const DbMethods *h = db_methods(d);
    int status = 0;
    void *params[] = {o};
    MonoObject *pair = h ? nb_invoke_method(sb, d, h->source_of, params, &status) : nullptr;
    if (!pair) return 0;
    MonoArray *a = reinterpret_cast<MonoArray *>(pair);
    int32_t number = mono_array_get(a, int32_t, 0), id = mono_array_get(a, int32_t, 1);
    Word space = number ? svc_call<Word>(sb, SVC_INTERP, SI_BINDING_OF, number, id) : 0;
    if (space) reinterpret_cast<Word *>(space)[1]++;  // counted for the caller
    return space;
}
