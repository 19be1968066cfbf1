// The runtime and its application domains. The runtime starts once per process and stays to
// the end (Mono cannot start twice); each InitBridge makes a domain of its own with the helper
// assembly loaded into it and its own table; unloading a domain releases its references first.
//
// Routines: nb_runtime_ready (signal chaining, threads stopped by signal for collections, attached
// on first use), nb_domain_new (one domain per InitBridge with the helper assembly loaded into it),
// nb_domain_unload (one or all: references and the domain's event bindings freed first, records and
// table kept and read as released).
#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include <mono/jit/jit.h>
#include <mono/metadata/appdomain.h>
#include <mono/metadata/assembly.h>
#include <mono/metadata/class.h>
#include <mono/metadata/mono-config.h>
#include <mono/metadata/mono-gc.h>
#include <mono/metadata/threads.h>

#include "netbridge.h"

static std::mutex domains_lock;
std::mutex nb_refs_lock;
static std::vector<NetDomain *> domains;  // the live domains
static MonoDomain *root_domain;
static int runtime_state;                 // 0 not started, 1 running, -1 failed
// Set when the runtime is a .NET program's own, which started the interpreter through this
// library.
static bool runtime_adopted;
static bool program_domain_taken;         // the program's domain is served by one table only
static std::string helper_path;
static thread_local bool thread_attached;

// QuorvaBridge.dll beside this library.
static std::string helper_assembly_path() {
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void *>(&nb_runtime_ready), &info) || !info.dli_fname) return "";
    std::string path = info.dli_fname;
    size_t slash = path.rfind('/');
    path = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
    return path + "/QuorvaBridge.dll";
}

int nb_runtime_ready() {
    {
        std::lock_guard<std::mutex> hold(domains_lock);
        if (runtime_state == 0 && mono_get_root_domain()) {
            // A .NET program that started the interpreter through this library: its runtime
            // runs already and is the one this library serves.
            helper_path = helper_assembly_path();
            root_domain = mono_get_root_domain();
            nb_register_calls();
            runtime_state = 1;
            runtime_adopted = true;
        } else if (runtime_state == 0) {
            helper_path = helper_assembly_path();
            // The runtime's own native helpers (file system, time zones) look its symbols up
            // globally: the runtime library, loaded local with this one, is made global.
            Dl_info runtime{};
            if (dladdr(reinterpret_cast<void *>(&mono_jit_init_version), &runtime) && runtime.dli_fname)
                dlopen(runtime.dli_fname, RTLD_NOW | RTLD_GLOBAL | RTLD_NOLOAD);
            mono_config_parse(nullptr);
            // Threads are stopped for a collection by signal, wherever they are: the interpreter's
            // threads enter and leave the runtime at any point (a call from .NET runs APL that
            // calls .NET again), which the runtime's cooperative states do not follow (a
            // collection starting in such a call aborted the process).
            setenv("MONO_THREADS_SUSPEND", "preemptive", 1);
            // Faults outside managed code go on to the handler installed before us.
            mono_set_signal_chaining(1);
            root_domain = mono_jit_init_version("quorva", "v4.0.30319");
            if (root_domain) nb_register_calls();
            runtime_state = root_domain ? 1 : -1;
            thread_attached = root_domain != nullptr;
        }
    }
    if (runtime_state != 1) return 0;
    nb_thread_attach();
    return 1;
}

// In a program's own runtime, the native threads this library attached (the interpreter's):
// they leave the runtime again whenever they go idle and when the interpreter ends, so that
// neither the program's collections nor its end wait for them.
static thread_local bool attached_here;
static mono_bool not_waited_for(MonoThread *) { return 0; }

void nb_thread_attach() {
    if (thread_attached || !root_domain) return;
    attached_here = runtime_adopted && !mono_domain_get();
    MonoThread *t = mono_thread_attach(root_domain);
    thread_attached = true;
    if (attached_here && t) mono_thread_set_manage_callback(t, not_waited_for);
}

// The thread's runtime record itself: without it the thread is still one that a collection
// stops. The runtime exports it; its public headers do not declare it.
extern "C" void mono_thread_info_detach(void);

void nb_thread_leave() {
    if (!attached_here) return;
    mono_thread_detach(mono_thread_current());
    mono_thread_info_detach();
    attached_here = thread_attached = false;
}

bool nb_program_domain(const NetDomain *d) { return runtime_adopted && d && d->domain == root_domain; }

NetDomain *nb_domain_of(uint64_t handle) {
    std::lock_guard<std::mutex> hold(domains_lock);
    for (NetDomain *d : domains)
        if ((uint64_t)(uintptr_t)d == handle) return d;
    return nullptr;
}

DomainScope::DomainScope(NetDomain *d) : previous((nb_thread_attach(), mono_domain_get())) {
    if (d->domain != previous) mono_domain_set(d->domain, 0);
}
DomainScope::~DomainScope() {
    if (previous && mono_domain_get() != previous) mono_domain_set(previous, 0);
}

static const char *const HelperNames[NH_COUNT][2] = {
    {"Assemblies", "1"}, {"FindType", "2"},   {"IsNamespace", "2"}, {"New", "3"},
    {"TypeFlags", "1"},  {"Display", "1"},    {"TypeName", "1"},    {"ExceptionText", "1"},
    {"Same", "2"},       {"MemberNames", "3"}, {"Enumerator", "1"}, {"Next", "1"},
    {"Items", "1"},      {"ParseDecimal", "1"}, {"DecimalText", "1"}, {"DomainObject", "0"},
    {"FindMember", "4"}, {"MemberFlags", "1"}, {"GetMember", "3"}, {"SetMember", "3"},
    {"SetIndexed", "3"}, {"FieldGet", "2"},   {"FieldSet", "3"},    {"Call", "5"},
    {"Constructors", "1"}, {"RaiseEvent", "3"}, {"Cast", "3"},      {"BaseType", "1"},
    {"DisposeAll", "1"}, {"WriteTable", "4"}, {"ReadTable", "3"}, {"ClassList", "1"}, {"DefaultMember", "1"}, {"Signatures", "1"},
    {"HasEvent", "2"}, {"BindEvent", "3"}, {"UnbindEvent", "3"}, {"BaseConstruct", "3"}, {"MakeException", "4"},
    {"TypeByFullName", "1"}, {"NamesBelow", "2"},
    {"DefineAssembly", "2"}, {"DefineType", "6"}, {"DefineMethod", "9"}, {"CompleteType", "1"},
    {"FinishAssembly", "3"}, {"LoadAssembly", "1"}, {"DefineField", "4"}, {"NestedType", "3"},
    {"DefineEvent", "3"}};

static std::string utf8_of(const char16_t *s) {
    std::string out;
    for (; *s; s++) {
        uint32_t c = *s;
        if (c >= 0xD800 && c < 0xDC00 && s[1] >= 0xDC00 && s[1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (s[1] - 0xDC00);
            s++;
        }
        if (c < 0x80) out += (char)c;
        else if (c < 0x800) out += (char)(0xC0 | c >> 6), out += (char)(0x80 | (c & 63));
        else if (c < 0x10000)
            out += (char)(0xE0 | c >> 12), out += (char)(0x80 | ((c >> 6) & 63)),
                out += (char)(0x80 | (c & 63));
        else
            out += (char)(0xF0 | c >> 18), out += (char)(0x80 | ((c >> 12) & 63)),
                out += (char)(0x80 | ((c >> 6) & 63)), out += (char)(0x80 | (c & 63));
    }
    return out;
}

NetDomain *nb_domain_new(const char16_t *name) {
    if (!nb_runtime_ready()) return nullptr;
    static int unnamed;
    std::string text = name ? utf8_of(name) : "QuorvaDomain" + std::to_string(unnamed++);
    // In a program's own runtime the first domain is the program's: its types are the ones
    // that call into APL.
    bool own = false;
    if (runtime_adopted) {
        std::lock_guard<std::mutex> hold(domains_lock);
        own = !program_domain_taken;
        program_domain_taken = true;
    }
    MonoDomain *md = own ? root_domain : mono_domain_create_appdomain(const_cast<char *>(text.c_str()), nullptr);
    if (!md) return nullptr;
    NetDomain *d = new NetDomain();
    d->domain = md;
    d->number = mono_domain_get_id(md);
    {
        DomainScope in(d);
        MonoAssembly *a = mono_domain_assembly_open(md, helper_path.c_str());
        MonoClass *k = a ? mono_class_from_name(mono_assembly_get_image(a), "Quorva", "Bridge")
                         : nullptr;
        for (int h = 0; k && h < NH_COUNT; h++) {
            d->helpers[h] = mono_class_get_method_from_name(k, HelperNames[h][0],
                                                            HelperNames[h][1][0] - '0');
            if (!d->helpers[h]) k = nullptr;
        }
        if (!k) {
            mono_domain_set(root_domain, 0);
            if (!own) mono_domain_unload(md);
            delete d;
            return nullptr;
        }
    }
    nb_fill_table(d);
    std::lock_guard<std::mutex> hold(domains_lock);
    domains.push_back(d);
    return d;
}

// The domain's references are freed before it goes; the records stay, since the interpreter
// may still hold them, and read as released (handle 0, table unusable). The table stays too.
void nb_domain_unload(NetDomain *d) {
    {
        std::lock_guard<std::mutex> hold(domains_lock);
        for (size_t i = 0; i < domains.size(); i++)
            if (domains[i] == d) {
                domains.erase(domains.begin() + i);
                break;
            }
    }
    d->table[0] = 0;
    nb_event_bindings_drop(d);
    {
        std::lock_guard<std::mutex> hold(nb_refs_lock);
        for (NetRef *r : d->refs) {
            if (r->handle) mono_gchandle_free((uint32_t)r->handle);
            r->handle = 0;
        }
        d->refs.clear();
    }
    MonoDomain *previous = mono_domain_get();
    mono_domain_set(root_domain, 0);
    // The program's own domain goes only with the program.
    if (d->domain != root_domain) mono_domain_unload(d->domain);
    if (previous && previous != d->domain) mono_domain_set(previous, 0);
    d->domain = nullptr;
}

void nb_domains_unload_all() {
    for (;;) {
        NetDomain *d;
        {
            std::lock_guard<std::mutex> hold(domains_lock);
            if (domains.empty()) return;
            d = domains.back();
        }
        nb_domain_unload(d);
    }
}

void nb_domains_stop() {
    std::lock_guard<std::mutex> hold(domains_lock);
    for (NetDomain *d : domains) d->table[0] = 0;
}
