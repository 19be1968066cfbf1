// APL classes as .NET types: the slots that build an assembly with System.Reflection.Emit
// (22 the assembly, 23 a type, 24 a method, 25 a field, 26 an event, 29 the type's completion, 30 the
// finished assembly, saved to a file or kept in memory), loading an assembly file (37), and the
// internal calls through which each exported type's constructor gets its APL object and each
// method's body runs its APL function (the interpreter's services create_net_instance,
// call_named_in and call_named).
//
// Slot 22 builds the assembly in memory for the active workspace or saved beside the export's
// output file; 23 a type with constructors that make each instance's APL object, and the interfaces
// it implements; 24 a method whose body calls its APL function, or a constructor with parameters,
// or an interface's member implemented; 26 an event of AplEventHandler delegates kept in a field of
// its name; 29 checks the interfaces' members. The internal calls (on any thread, each waiting for
// the interpreter's turn to run APL): Quorva.Bridge::CallAplNative of the bodies and
// Quorva.Bridge::NewAplInstanceNative of the constructors.
#include <algorithm>
#include <cstring>
#include <string>

#include <mono/metadata/class.h>
#include <mono/metadata/exception.h>
#include <mono/metadata/loader.h>
#include <mono/metadata/object.h>

#include "netbridge.h"

// The export record of slot 22: its size, the options block, a local root.
struct NbExportRecord {
    uint64_t size;  // 56
    const uint8_t *options;
    LocalRootRec root;
};
static_assert(sizeof(NbExportRecord) == 56);
const size_t NB_OPTION_WORKSPACE = 0, NB_OPTION_OUTPUT = 520, NB_OPTION_MODE = 5724;
const int32_t NB_MODE_ACTIVE_WORKSPACE = 6;

// One exported method as the interpreter describes it: its name, flags, result type (empty for
// none), each parameter's type, name and modifier mask (full type names), and the dotted name
// of the APL function its body calls.
struct NbExportMethod {
    const char16_t *name;
    int32_t flags;
    int32_t count;
    const char16_t *result;
    const char16_t *const *types;
    const char16_t *const *names;
    const int32_t *masks;
    const char16_t *apl;
    const char16_t *property;  // of a PropGet or PropSet, else empty
};

// The interpreter and table the bodies call back through: those of the last export (the
// service block is the process's; the table the domain's that holds the types).
static const SvcBlock *callback_services;
static NetDomain *callback_domain;

static MonoObject *no_interpreter() {
    return reinterpret_cast<MonoObject *>(mono_exception_from_name_msg(
        mono_get_corlib(), "System", "InvalidOperationException", "The interpreter has no assembly of exported types"));
}

static MonoObject *interpreter_ended() {
    return reinterpret_cast<MonoObject *>(mono_exception_from_name_msg(
        mono_get_corlib(), "System", "InvalidOperationException", "The interpreter has ended"));
}

// Why a call is not served: no interpreter made the types' assembly (or started for the
// program), or the one that did has ended.
static MonoObject *not_served() { return callback_services && callback_domain ? interpreter_ended() : no_interpreter(); }

// Whether an interpreter serves the exported types' calls: once it has ended (its tables
// unusable) a call fails at once, without waiting for a turn that no one hands out.
static bool interpreter_serves() { return callback_services && callback_domain && callback_domain->table[0]; }

// The APL argument of a call from .NET (with one argument or more): one argument is the
// argument itself, more are the items of a vector.
static MonoObject *call_argument(MonoArray *args) {
    if (mono_array_length(args) == 1) return mono_array_get(args, MonoObject *, 0);
    return reinterpret_cast<MonoObject *>(args);
}

// The body of an exported method: the APL function of this name applied to the arguments, for
// the APL object index (its space current) or, with 0, by its full name.
static MonoObject *call_apl(int32_t index, MonoString *name, MonoArray *args, MonoObject **failure) {
    *failure = nullptr;
    if (!interpreter_serves()) {
        *failure = not_served();
        return nullptr;
    }
    // Called on any thread: the body waits for its turn to run APL.
    InterpTurn turn(nb_interp_lock, nb_wake_interpreter);
    const SvcBlock *sb = callback_services;
    NetDomain *d = callback_domain;
    if (!interpreter_serves()) {
        *failure = not_served();
        return nullptr;
    }
    int status = 0;
    LocalRootRec slot;
    svc_call<int64_t>(sb, SVC_MEMORY, SM_PUSH_ROOT, &slot);
    // Without arguments the function is called without one.
    if (args && mono_array_length(args)) slot.value = nb_to_apl(sb, d, call_argument(args), &status);
    std::u16string text = nb_text(name);
    uintptr_t *t = reinterpret_cast<uintptr_t *>(d->table);
    int64_t r = status ? -1
                : index ? svc_call<int64_t>(sb, SVC_INTERP, SI_CALL_NAMED_IN, t, index, text.c_str(), &slot.value)
                        : svc_call<int64_t>(sb, SVC_INTERP, SI_CALL_NAMED, t, text.c_str(), &slot.value);
    if (!interpreter_serves()) {
        // The function ended the interpreter (⎕OFF): its heap is gone, the slot with it.
        *failure = interpreter_ended();
        return nullptr;
    }
    MonoObject *result = nullptr;
    if (r == 0 && slot.value) result = nb_to_net(sb, d, slot.value, &status);
    svc_call<void>(sb, SVC_MEMORY, SM_POP_ROOTS, &slot);
    if (r == -1 || status) {
        std::string missing = "No APL function answered the call";
        *failure = reinterpret_cast<MonoObject *>(
            mono_exception_from_name_msg(mono_get_corlib(), "System", "MissingMethodException", missing.c_str()));
    } else if (r) {
        *failure = nb_target(reinterpret_cast<NetRef *>(r));
    }
    return result;
}

// The constructor of an exported type: the APL object of the new instance (an instance of the
// class the NetType object index stands for, or a copy of its space), its index; 0 with the
// failure set when none was made.
static int32_t new_apl_instance(MonoObject *self, int32_t index, MonoArray *args, MonoObject **failure) {
    *failure = nullptr;
    if (!interpreter_serves()) {
        *failure = not_served();
        return 0;
    }
    InterpTurn turn(nb_interp_lock, nb_wake_interpreter);
    const SvcBlock *sb = callback_services;
    NetDomain *d = callback_domain;
    if (!interpreter_serves()) {
        *failure = not_served();
        return 0;
    }
    // The constructor's arguments, as a call's, in a value slot whose address is the request's
    // word (none: 0).
    int status = 0;
    LocalRootRec slot;
    svc_call<int64_t>(sb, SVC_MEMORY, SM_PUSH_ROOT, &slot);
    if (args && mono_array_length(args)) slot.value = nb_to_apl(sb, d, call_argument(args), &status);
    // The APL object does not keep the instance alive (the instance holds the object): once
    // .NET has collected it, slot 43 says so and the object goes.
    NetRef *ref = nb_ref_new(d, self, true);
    int64_t made = status ? 0
                          : svc_call<int64_t>(sb, SVC_INTERP, SI_CREATE_NET_INSTANCE,
                                              reinterpret_cast<uintptr_t *>(d->table), index,
                                              reinterpret_cast<uint64_t>(ref),
                                              args ? reinterpret_cast<uint64_t>(&slot.value) : (uint64_t)0);
    if (!interpreter_serves()) {
        *failure = interpreter_ended();
        return 0;
    }
    svc_call<void>(sb, SVC_MEMORY, SM_POP_ROOTS, &slot);
    if (made > 0) return (int32_t)made;
    typedef void (*Release)(const uintptr_t *, const SvcBlock *, NetRef *);
    reinterpret_cast<Release>(d->table[10])(d->table, sb, ref);
    *failure = reinterpret_cast<MonoObject *>(mono_exception_from_name_msg(
        mono_get_corlib(), "System", "InvalidOperationException", "The APL object of the instance was not made"));
    return 0;
}

void nb_serve_program_types(const SvcBlock *sb, NetDomain *d) {
    callback_services = sb;
    callback_domain = d;
}

void nb_register_calls() {
    mono_add_internal_call("Quorva.Bridge::CallAplNative", reinterpret_cast<const void *>(call_apl));
    mono_add_internal_call("Quorva.Bridge::NewAplInstanceNative", reinterpret_cast<const void *>(new_apl_instance));
    nb_register_databind_calls();
    nb_register_event_calls();
}

// ---- Slots ----

static std::u16string option_text(const uint8_t *options, size_t at) {
    const char16_t *t = reinterpret_cast<const char16_t *>(options + at);
    size_t n = 0;
    while (n < 260 && t[n]) n++;
    return std::u16string(t, n);
}

// Slot 22: the assembly builder. The active workspace's assembly stays in memory; a file
// export's is named after its output file and saved beside it.
static NetRef *slot_define_assembly(const uintptr_t *t, const SvcBlock *sb, NbExportRecord *rec, uint64_t) {
    NetDomain *d = nb_usable(t);
    if (!d || !rec || rec->size != sizeof(NbExportRecord) || !rec->options) return nullptr;
    DomainScope in(d);
    int32_t mode;
    memcpy(&mode, rec->options + NB_OPTION_MODE, 4);
    std::u16string output = option_text(rec->options, NB_OPTION_OUTPUT), folder;
    if (mode != NB_MODE_ACTIVE_WORKSPACE) {
        size_t slash = output.rfind(u'/');
        folder = slash == std::u16string::npos ? u"." : output.substr(0, slash);
        output = slash == std::u16string::npos ? output : output.substr(slash + 1);
        if (output.size() > 4 && output.compare(output.size() - 4, 4, u".dll") == 0) output.resize(output.size() - 4);
    }
    if (output.empty()) return nullptr;
    int status = 0;
    void *params[] = {nb_string(d, output.c_str()), nb_string(d, folder.c_str())};
    MonoObject *a = nb_invoke(sb, d, NH_DEFINE_ASSEMBLY, params, &status);
    if (!a) return nullptr;
    callback_services = sb;
    callback_domain = d;
    return nb_ref_new(d, a);
}

// Slot 23: the type builder of the class's full name (asked again with the name alone for the
// builder made before), with its base type and the interfaces it implements (comma-separated
// names, found through the assembly list when they are not full names).
static NetRef *slot_define_type(const uintptr_t *t, const SvcBlock *sb, NetRef *builder, uint64_t,
                                LocalRootRec *, int64_t index, const char16_t *name, const char16_t *base,
                                const char16_t *interfaces, const char16_t *, NetRef *list, int32_t) {
    NetDomain *d = nb_usable(t);
    if (!d || !nb_ours(d, builder) || !name) return nullptr;
    DomainScope in(d);
    int status = 0;
    int32_t object = (int32_t)index;
    void *params[] = {nb_target(builder), nb_string(d, name), nb_string(d, base ? base : u""), &object,
                      nb_string(d, interfaces ? interfaces : u""), nb_ours(d, list) ? nb_target(list) : nullptr};
    MonoObject *type = nb_invoke(sb, d, NH_DEFINE_TYPE, params, &status);
    return type ? nb_ref_new(d, type) : nullptr;
}

static MonoArray *string_array(NetDomain *d, const char16_t *const *items, int32_t n) {
    MonoArray *a = mono_array_new(d->domain, mono_get_string_class(), (uintptr_t)n);
    for (int32_t i = 0; i < n; i++) mono_array_setref(a, i, nb_string(d, items[i] ? items[i] : u""));
    return a;
}

// Slot 24: a method of the type; 1 when defined.
static int32_t slot_define_method(const uintptr_t *t, const SvcBlock *sb, NetRef *, NetRef *type,
                                  LocalRootRec *, const NbExportMethod *m) {
    NetDomain *d = nb_usable(t);
    if (!d || !nb_ours(d, type) || !m || !m->name || !m->apl || m->count < 0) return 0;
    DomainScope in(d);
    MonoArray *masks = mono_array_new(d->domain, mono_get_int32_class(), (uintptr_t)m->count);
    for (int32_t i = 0; i < m->count; i++) mono_array_set(masks, int32_t, i, m->masks[i]);
    int32_t flags = m->flags;
    int status = 0;
    void *params[] = {nb_target(type),
                      nb_string(d, m->name),
                      &flags,
                      nb_string(d, m->result ? m->result : u""),
                      string_array(d, m->types, m->count),
                      string_array(d, m->names, m->count),
                      masks,
                      nb_string(d, m->apl),
                      nb_string(d, m->property ? m->property : u"")};
    MonoObject *r = nb_invoke(sb, d, NH_DEFINE_METHOD, params, &status);
    return r && *static_cast<MonoBoolean *>(mono_object_unbox(r)) ? 1 : 0;
}

// One exported field: its name, flags (bit 0 public, 0x40 static) and full type name.
struct NbExportField {
    const char16_t *name;
    int32_t flags;
    const char16_t *type;
};

// Slot 25: a field of the type; 1 when defined.
static int32_t slot_define_field(const uintptr_t *t, const SvcBlock *sb, NetRef *, NetRef *type, LocalRootRec *,
                                 const NbExportField *f) {
    NetDomain *d = nb_usable(t);
    if (!d || !nb_ours(d, type) || !f || !f->name) return 0;
    DomainScope in(d);
    int32_t flags = f->flags;
    int status = 0;
    void *params[] = {nb_target(type), nb_string(d, f->name), &flags, nb_string(d, f->type ? f->type : u"")};
    MonoObject *r = nb_invoke(sb, d, NH_DEFINE_FIELD, params, &status);
    return r && *static_cast<MonoBoolean *>(mono_object_unbox(r)) ? 1 : 0;
}

// One exported event: its name and flags (bit 0 public, 0x40 static).
struct NbExportEvent {
    const char16_t *name;
    int32_t flags;
};

// Slot 26: an event of the type; 1 when defined.
static int32_t slot_define_event(const uintptr_t *t, const SvcBlock *sb, NetRef *, NetRef *type, LocalRootRec *,
                                 const NbExportEvent *e) {
    NetDomain *d = nb_usable(t);
    if (!d || !nb_ours(d, type) || !e || !e->name) return 0;
    DomainScope in(d);
    int32_t flags = e->flags;
    int status = 0;
    void *params[] = {nb_target(type), nb_string(d, e->name), &flags};
    MonoObject *r = nb_invoke(sb, d, NH_DEFINE_EVENT, params, &status);
    return r && *static_cast<MonoBoolean *>(mono_object_unbox(r)) ? 1 : 0;
}

// Slot 29: the type completed; 1 when it was.
static int32_t slot_complete_type(const uintptr_t *t, const SvcBlock *sb, NetRef *, NetRef *type) {
    NetDomain *d = nb_usable(t);
    if (!d || !nb_ours(d, type)) return 0;
    DomainScope in(d);
    int status = 0;
    void *params[] = {nb_target(type)};
    MonoObject *r = nb_invoke(sb, d, NH_COMPLETE_TYPE, params, &status);
    return r && *static_cast<MonoBoolean *>(mono_object_unbox(r)) ? 1 : 0;
}

// Slot 30: the finished assembly, saved under the file name when one is given, with the
// workspace the build saved (the options' first text; none for the active workspace's) as the
// image the interpreter that a program starts through this library loads.
static NetRef *slot_finish_assembly(const uintptr_t *t, const SvcBlock *sb, NetRef *builder,
                                    const char16_t *file, const char16_t *, const void *options) {
    NetDomain *d = nb_usable(t);
    if (!d || !nb_ours(d, builder)) return nullptr;
    DomainScope in(d);
    std::u16string name = file ? file : u"";
    size_t slash = name.rfind(u'/');
    if (slash != std::u16string::npos) name = name.substr(slash + 1);
    std::u16string workspace = file && options ? option_text(static_cast<const uint8_t *>(options), NB_OPTION_WORKSPACE)
                                               : u"";
    int status = 0;
    void *params[] = {nb_target(builder), nb_string(d, name.c_str()), nb_string(d, workspace.c_str())};
    MonoObject *a = nb_invoke(sb, d, NH_FINISH_ASSEMBLY, params, &status);
    return a ? nb_ref_new(d, a) : nullptr;
}

// Slot 37: loads an assembly file into the domain; nonzero when it was loaded, else the reason
// in the error buffer (capacity characters with the NUL).
static int32_t slot_load_assembly(const uintptr_t *t, const SvcBlock *sb, const char16_t *file, int32_t,
                                  char16_t *error, int32_t capacity) {
    NetDomain *d = nb_usable(t);
    if (!d || !file) return 0;
    DomainScope in(d);
    int status = 0;
    void *params[] = {nb_string(d, file)};
    MonoObject *r = nb_invoke(sb, d, NH_LOAD_ASSEMBLY, params, &status);
    std::u16string reason = r ? nb_text(reinterpret_cast<MonoString *>(r)) : u"The assembly could not be read";
    if (error && capacity > 0) {
        size_t n = std::min(reason.size(), (size_t)capacity - 1);
        std::char_traits<char16_t>::copy(error, reason.data(), n);
        error[n] = 0;
    }
    return r && reason.empty() ? 1 : 0;
}

// Slot 81: an exported type by name, inside the enclosing type when one is given, else through
// the assembly list or any assembly of the domain.
static NetRef *slot_nested_type(const uintptr_t *t, const SvcBlock *sb, NetRef *outer, NetRef *list,
                                const char16_t *name) {
    NetDomain *d = nb_usable(t);
    if (!d || !name) return nullptr;
    DomainScope in(d);
    int status = 0;
    void *params[] = {nb_ours(d, outer) ? nb_target(outer) : nullptr, nb_ours(d, list) ? nb_target(list) : nullptr,
                      nb_string(d, name)};
    MonoObject *type = nb_invoke(sb, d, NH_NESTED_TYPE, params, &status);
    return type ? nb_ref_new(d, type) : nullptr;
}

template <class F> static uintptr_t emit_slot(F f) { return reinterpret_cast<uintptr_t>(f); }

void nb_fill_emit_slots(NetDomain *d) {
    d->table[22] = emit_slot(slot_define_assembly);
    d->table[23] = emit_slot(slot_define_type);
    d->table[24] = emit_slot(slot_define_method);
    d->table[25] = emit_slot(slot_define_field);
    d->table[26] = emit_slot(slot_define_event);
    d->table[29] = emit_slot(slot_complete_type);
    d->table[30] = emit_slot(slot_finish_assembly);
    d->table[37] = emit_slot(slot_load_assembly);
    d->table[81] = emit_slot(slot_nested_type);
}
