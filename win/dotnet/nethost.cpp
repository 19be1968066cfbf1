// .NET calling APL, and .NET going away: the current exception, host spaces and domain notices,
// the guarded run for the library and the shutdown.
//
// Until the GUI object table holds .NET objects, an exception's "NetClient space" is a space
// bound to its reference through the bridge's stand-in binding, as every other object result.
#include "dotnet/nethost.h"

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <unistd.h>
#include <clocale>
#include <cwctype>
#include <vector>

#include "core/defn.h"
#include "core/parseint.h"
#include "dotnet/bridge.h"
#include "dotnet/complus.h"
#include "dotnet/netexport.h"
#include "dotnet/netobjects.h"
#include "gui/events/deferred.h"
#include "names/external/using.h"
#include "names/nsfns.h"
#include "oo/classes.h"
#include "err.h"
#include "gui/guiobj.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "names/dot.h"
#include "names/ns.h"
#include "names/runnow.h"
#include "names/symtab.h"
#include "sysfns/nameclass.h"
#include "sysfns/syscmds/wscmds.h"
#include "threads/thread_table.h"
#include "threads/xthread.h"
#include "threads/xthread_lock.h"
#include "app.h"
#include "embed.h"
#include "host/system/sync.h"
#include "wsimage/copy.h"
#include "wsimage/image.h"

static const char NETHOST_SOURCE[] = "complus";
enum NethostLine { NHL_SIGNAL_DOMAIN = 4069, NHL_SIGNAL_RANK = 4070 };
const int BRIDGE_SIGNAL_EXCEPTION = 32;  // value slot of the message, 0, two words

const char16_t NET_NO_EXCEPTION_TEXT[] =
    u"An Exception occurred at a time when Quorva was unable to save the exception information. "
    u"Typical reasons for this are:\rAttempting to access a .NET callback function that does not "
    u"exist when the application is not within a .NET function.\rAttempting to process a "
    u"messagefor a .NET GUI application when already within a callback for a .NET GUI message";

static int nethost_thread() { return (int)thread_current_tid(); }

// ---- The current exception ----

void net_new_client(uint64_t exception) {
    bridge_current_exception = exception;
    LocalRoot space;
    roots_link(&space, 0);
    if (exception) {
        // The exception's object lives under the Root.
        SpaceSave save;
        ns_save_space(&save);
        ns_set_current(root_slot(RT_ROOT_SPACE));
        net_create_object(exception, 0, &space.value);
        ns_restore_saved(&save);
    }
    roots_unlink(&space);
    Word old = root_slot(RT_NET_EXCEPTION);
    root_slot(RT_NET_EXCEPTION) = space.value;
    slot_release(&old);
}

void net_clear_exception() {
    bridge_current_exception = 0;
    slot_release(&root_slot(RT_NET_EXCEPTION));
}

uint64_t net_exception_handle() { return bridge_current_exception; }

void net_make_exception(const char16_t *message) {
    bridge_load_library();
    const BridgeFn *t = bridge_select(nethost_thread(), 0, nullptr);
    if (!t || !t[BRIDGE_MAKE_EXCEPTION]) return;
    // The library keeps no pointer into the text: a copy of our own is enough.
    std::u16string copy = message;
    uint64_t e = bridge_slot<uint64_t>(t, BRIDGE_MAKE_EXCEPTION, (int32_t)0, copy.c_str(), u"", u"");
    net_clear_flags();
    if (e) net_new_client(e);
}

void net_exception_value() {
    if (!ws_is_block(root_slot(RT_NET_EXCEPTION))) net_make_exception(NET_NO_EXCEPTION_TEXT);
    Word space = root_slot(RT_NET_EXCEPTION);
    if (!ws_is_block(space)) err_raise(EN_VALUE, 0, 0, NETHOST_SOURCE, 0);
    pi_reg_set(REG_RSLT, ws_counted(space));
}

void net_signal_exception() {
    Word *l = ws_is_block(Larg()) ? ws_ptr(Larg()) : nullptr;
    if (!l || ws_kind(l) != BK_SIMPLE || (!ws_is_char_type(ws_elem_type(l)) && ws_array_count(l)))
        err_raise(EN_DOMAIN, 0, 0, NETHOST_SOURCE, NHL_SIGNAL_DOMAIN);
    if (ws_rank(l) > 1) err_raise(EN_RANK, 0, 0, NETHOST_SOURCE, NHL_SIGNAL_RANK);
    bridge_load_library();
    const BridgeFn *t = bridge_select(nethost_thread(), 0, nullptr);
    if (!t || !t[BRIDGE_SIGNAL_EXCEPTION]) return;  // no .NET: a plain error 90 with its message
    LocalRoot text;
    roots_link(&text, ws_counted(Larg()));
    uint64_t e = bridge_slot<uint64_t>(t, BRIDGE_SIGNAL_EXCEPTION, &text.value, (int64_t)0, (uint64_t)0,
                                       (uint64_t)0);
    net_clear_flags();
    roots_unlink(&text);
    slot_release(&text.value);
    if (e) net_new_client(e);
}

// ---- Host spaces and domain notices ----

static bool letter_or_digit(char32_t c) {
    if (c >= U'0' && c <= U'9') return true;
    if (c < 0x80) return (c | 0x20) >= U'a' && (c | 0x20) <= U'z';
    static locale_t unicode = newlocale(LC_CTYPE_MASK, "C.UTF-8", (locale_t)0);
    return unicode && iswalpha_l((wint_t)c, unicode);
}

static void append_replaced(std::u16string *out, const char16_t *text) {
    for (size_t i = 0; text[i]; i++) {
        char32_t c = text[i];
        bool pair = c >= 0xD800 && c < 0xDC00 && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000;
        if (pair) c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
        if (!letter_or_digit(c)) *out += u'_';
        else if (pair) *out += text[i], *out += text[i + 1];
        else *out += text[i];
        if (pair) i++;
    }
}

std::u16string net_host_space_name(const char16_t *domain, const char16_t *assembly) {
    std::u16string name = u"#.AppDomain_";
    append_replaced(&name, domain ? domain : u"");
    if (assembly) {
        name += u".Assembly_";
        append_replaced(&name, assembly);
    }
    return name;
}

int net_destroy_nettype_in(Word index, Word space) {
    if (!gui_is_net_type(index)) return 0;
    Word *b = gui_object_block(index);
    if (b && ns_is_within(b[GOB_SPACE], space)) gui_destroy_object(index);
    return 0;
}

static Word unloading_space;
static int destroy_in_unloading(Word index, void *) {
    net_destroy_nettype_in(index, unloading_space);
    return 1;
}

// The space a full name denotes (uncounted), 0 when it is none.
static Word space_named(const std::u16string &name) {
    Word *e = sym_resolve_text16(name.c_str(), (Word)name.size());
    return e && ns_space_of(e[SYM_VALUE]) ? e[SYM_VALUE] : 0;
}

int32_t net_domain_unloaded(const char16_t *notice) {
    std::u16string name = net_host_space_name(notice, nullptr);
    const char16_t *digits = notice + std::char_traits<char16_t>::length(notice) + 1;
    int32_t number = 0;
    for (; *digits >= u'0' && *digits <= u'9'; digits++) number = number * 10 + (*digits - u'0');
    Word space = space_named(name);
    if (!space) return 1;
    LocalRoot held;
    roots_link(&held, ws_counted(space));
    unloading_space = held.value;
    gui_run_deferred();
    gui_for_each_object(destroy_in_unloading, nullptr);
    unloading_space = 0;
    if (bridge_current_exception && net_ref(bridge_current_exception)->domain == number) net_clear_exception();
    bridge_for_each_ref(net_release_held, number);
    roots_unlink(&held);
    slot_release(&held.value);
    // The name is looked up again: the objects' destroyers may have moved things.
    Word *e = sym_resolve_text16(name.c_str(), (Word)name.size());
    if (e) name_expunge(e);
    gui_run_deferred();
    return 1;
}

// Makes the host space of the name current, made (and marked as a host space holding the
// host's type) when it does not exist; false when a component names something else.
static bool enter_host_space(const std::u16string &name, uint64_t type) {
    ns_set_current(root_slot(RT_ROOT_SPACE));
    size_t at = 2;  // past "#."
    bool made = false;
    while (at <= name.size()) {
        size_t dot = name.find(u'.', at);
        std::u16string part = name.substr(at, dot == std::u16string::npos ? std::u16string::npos : dot - at);
        at = dot == std::u16string::npos ? name.size() + 1 : dot + 1;
        Word *e = sym_lookup(part.c_str(), part.size(), ET_CHAR16, sym_insert, 0);
        if (!e) return false;
        if (sym_class(e) == NC_UNDEFINED) {
            LocalRoot space;
            roots_link(&space, ws_word(ns_create(e)));
            ns_set_current(space.value);
            roots_unlink(&space);
            slot_release(&space.value);
            made = true;
        } else if (ns_space_of(e[SYM_VALUE])) {
            ns_set_current(e[SYM_VALUE]);
        } else {
            return false;
        }
    }
    if (made) {
        ns_current()[NS_FLAGS] |= NET_HOST_SPACE_FLAG;
        ns_set_hidden_handle(root_slot(RT_CURRENT_SPACE), u" NetTypeHandle", type);
    }
    return true;
}

int32_t net_host_start(uint64_t *request) {
    const char16_t *assembly = reinterpret_cast<const char16_t *>(request[6]);
    const char16_t *cls = reinterpret_cast<const char16_t *>(request[7]);
    const char16_t *domain = reinterpret_cast<const char16_t *>(request[9]);
    int32_t *out = reinterpret_cast<int32_t *>(request[8]);
    uint32_t mode = (uint32_t)request[11];
    if (out) *out = 0;
    if (!cls) return 1;
    if (request[10]) thread_swap_ext(thread_current_tid(), (Word)request[10]);
    Word index = 0;
    uint32_t en = err_guarded([&] {
        ns_push_frame();
        bool placed = mode >= 2 && mode <= 4 ? (ns_set_current(root_slot(RT_ROOT_SPACE)), true)
                                             : enter_host_space(net_host_space_name(domain, assembly), request[3]);
        // The class is the workspace's: looked up from the root; when it is not there, copied
        // from the host's image of the workspace (into the root) and looked up again.
        ns_set_current(root_slot(RT_ROOT_SPACE));
        Word length = (Word)std::char_traits<char16_t>::length(cls);
        Word *e = placed ? sym_resolve_text16(cls, length) : nullptr;
        if (placed && !(e && ns_space_of(e[SYM_VALUE])) && request[1] && request[2]) {
            if (cy_image_open(reinterpret_cast<const void *>(request[1]), (uint32_t)request[2]) == 0)
                cy_image_copy(cls);
            cy_image_close();
            e = sym_resolve_text16(cls, length);
        }
        if (e && ns_space_of(e[SYM_VALUE])) {
            index = gui_index_of_value(e[SYM_VALUE]);
            // A class without a GUI object gets a NetType object of its own.
            if (!index) {
                net_enter_space(e[SYM_VALUE]);
                index = net_new_type_object(e[SYM_VALUE], 0);
            }
        }
        ns_pop_frame();
    });
    // The deferred GUI work of the start done; the workspace is named after the host's assembly.
    gui_run_deferred();
    if (!en && assembly && assembly[0]) wsid_set_wide(assembly);
    if (en || !index) return 1;
    // The object stands for the host's type now (its references the object's from here on), and
    // its space builds its assembly list anew for the host's context.
    if (gui_kind_is_nettype(index)) {
        if (request[3] && !gui_net_type_word(index)) gui_set_net_type_word(index, request[3]);
        if (request[4] && !gui_net_ref2(index)) gui_set_net_ref2(index, request[4]);
        SpaceSave save;
        ns_save_space(&save);
        gui_enter_object_space(index);
        using_forget_current();
        ns_restore_saved(&save);
    }
    if (out) *out = (int32_t)index;
    return 0;
}

// ---- Instances made from .NET ----

static bool field_declaration(Word v) {
    return ws_is_block(v) && ws_kind(ws_ptr(v)) == BK_INDIRECT && ((ws_ptr(v)[2] >> 4) & 0xFFF) == FIELD_SUBTYPE;
}

// A new instance of the class space through ⎕NEW (its constructors run), with the
// constructor's argument when args is given; counted, 0 when the run failed.
static Word new_class_instance(Word cls, Word *args) {
    LocalRoot fn, arg, made, given;
    // The class and the argument are held before the compiling moves blocks.
    roots_link(&given, args ? ws_counted(*args) : 0);
    roots_link(&arg, ws_counted(cls));
    roots_link(&fn, run_now_compile(args ? "{⎕NEW ⍺ ⍵}" : "{⎕NEW ⍵}"));
    roots_link(&made, 0);
    int no_suspend = run_now_no_suspend;
    run_now_no_suspend = 1;
    uint32_t en = !fn.value ? EN_DOMAIN
                  : args    ? run_now_named(u"new", &arg.value, &given.value, &fn.value, &made.value)
                            : run_now_named(u"new", nullptr, &arg.value, &fn.value, &made.value);
    run_now_no_suspend = no_suspend;
    Word instance = 0;
    if (!en && ns_space_of(made.value)) {
        instance = made.value;
        made.value = 0;
    }
    roots_unlink(&made);
    roots_unlink(&fn);
    roots_unlink(&arg);
    roots_unlink(&given);
    slot_release(&made.value);
    slot_release(&arg.value);
    slot_release(&given.value);
    slot_release(&fn.value);
    return instance;
}

// A copy of a NetType space for one .NET instance (the current space its parent), counted:
// the external members bound from the original and its cached assembly list left out.
static Word space_copy(Word space) {
    LocalRoot copy;
    roots_link(&copy, ws_counted(space));
    cy_copy_objects(&copy.value);
    Word *ns = ns_space_of(copy.value);
    if (ns && ws_is_block(ns[NS_TABLE])) {
        std::vector<Word> external;
        Word *table = ws_ptr(ns[NS_TABLE]);
        for (Word *e = symtab_next(table, nullptr); e; e = symtab_next(table, e))
            if (sym_class(e) == NC_METHOD || (sym_class(e) == NC_PROPERTY && !field_declaration(e[SYM_VALUE])))
                external.push_back(ws_counted(ws_word(e)));
        for (Word &e : external) {
            name_expunge(ws_ptr(e));
            slot_release(&e);
        }
        SpaceSave save;
        ns_save_space(&save);
        ns_set_current(copy.value);
        using_forget_current();
        ns_restore_saved(&save);
    }
    roots_unlink(&copy);
    return copy.value;
}

int64_t net_new_instance(int64_t index, uint64_t object, uint64_t) { return net_make_instance(index, object, nullptr); }

// Once the interpreter has ended inside a call from .NET (⎕OFF), the call answers as failed and
// the interpreter's idle thread is woken to leave.
static int64_t ended_in_call(int64_t ended) {
    if (embed_ended()) hub_sem_release(xthread_request_sem());
    return ended;
}

static int64_t make_instance(int64_t index, uint64_t object, Word *args);

int64_t net_make_instance(int64_t index, uint64_t object, Word *args) {
    if (embed_ended()) return 0;
    struct Call {
        int64_t index;
        uint64_t object;
        Word *args;
    } call{index, object, args};
    int64_t made = embed_entry(
        0, [](void *c) { auto *a = static_cast<Call *>(c); return make_instance(a->index, a->object, a->args); }, &call);
    return embed_ended() ? ended_in_call(0) : made;
}

static int64_t make_instance(int64_t index, uint64_t object, Word *args) {
    gui_run_deferred();
    index = (int64_t)net_export_object((Word)index, object);
    if (index <= 0 || !gui_is_net_type((Word)index)) return 0;
    LocalRoot instance;
    roots_link(&instance, 0);
    SpaceSave save;
    ns_save_space(&save);
    uint32_t en = err_guarded([&] {
        Word *ns = ns_space_of(gui_object_block((Word)index)[GOB_SPACE]);
        if (!ns) return;
        if (ns_space_of(ns[NS_PARENT])) ns_set_current(ns[NS_PARENT]);
        // Read again: entering the parent may have moved the space.
        Word space = gui_object_block((Word)index)[GOB_SPACE];
        instance.value = ns_space_of(space)[NS_FLAGS] & NSF_CLASS ? new_class_instance(space, args)
                                                                  : space_copy(space);
    });
    ns_restore_saved(&save);
    // ⎕NEW of a class bound to a NetType object gave the instance one of its own already.
    Word made = 0;
    if (!en && instance.value) {
        Word own = gui_space_object(ns_space_of(instance.value));
        if (gui_kind_is_nettype(own) && !gui_net_ref(own)) {
            gui_set_net_ref(own, object);
            made = own;
        } else {
            made = net_new_type_object(instance.value, object);
        }
        // The instance holds its APL object from outside the workspace.
        net_set_held(made);
    }
    roots_unlink(&instance);
    slot_release(&instance.value);
    return (int64_t)made;
}

// ---- The library starting the interpreter ----

namespace {

// The bridge's own interpreter thread: its id once started (never cleared), and the start's
// status under its mutex: 0 none yet, -1 while the new thread initialises, 1 running, 2 failed.
std::atomic<uint64_t> bridge_thread_tid{0};
std::mutex start_mutex;
std::condition_variable start_done;
int start_status;
const size_t BRIDGE_THREAD_STACK = (size_t)8 << 20;  // as a program's main thread has
const uint32_t BOUND_BY_BRIDGE = 0x180004;            // the start-up flags of a bridge-hosted interpreter

// The hosted interpreter has no session of its own: between the requests of other threads (the
// external-thread queue, a start of state 7, a wake) its thread is out of its turn, so that a
// .NET thread calling into APL runs at once in the turn it takes. It serves until the
// interpreter is terminated (a .NET program that started it ends): its thread then returns
// from its start routine.
struct BridgeTerminated {};

void bridge_serve_requests() {
    InterpLock *lock = interp_lock();
    xthread_terminated_exit = [] { throw BridgeTerminated{}; };
    try {
        for (;;) {
            bridge_thread_idle();
            {
                InterpOut out(lock);
                hub_sem_wait(xthread_request_sem(), 60000);
            }
            // ⎕OFF, here or in a call from .NET, ends the interpreter and not the program.
            if (embed_ended()) break;
            embed_entry(0, [](void *) -> int64_t { return err_guarded([] { xthread_service(); }); }, nullptr);
            if (embed_ended()) break;
        }
    } catch (BridgeTerminated &) {
    }
    // The turn goes with the thread: a caller waiting for it finds the interpreter ended.
    interp_lock_drop(lock);
}

void *bridge_interpreter_thread(void *argument) {
    const uint64_t *record = static_cast<const uint64_t *>(argument);
    app_bound_flags |= BOUND_BY_BRIDGE;
    int started = embed_init_once(reinterpret_cast<const char16_t *>(record[1]));
    if (started) {
        interp_lock_hold();
        xthread_interp_tid = xthread_self();
        if (record[2]) {
            // The library's own program owns .NET: a clear or a load keeps its domain.
            bridge_hosted = 1;
            bridge_load_library(reinterpret_cast<void *>(record[2]));
        }
    }
    {
        std::lock_guard<std::mutex> hold(start_mutex);
        if (started) bridge_thread_tid.store(xthread_self(), std::memory_order_release);
        start_status = started ? 1 : 2;  // a failed start-up is not tried again
    }
    start_done.notify_all();
    if (started) bridge_serve_requests();
    return nullptr;
}

}  // namespace

uint64_t net_bridge_thread() { return bridge_thread_tid.load(std::memory_order_acquire); }

int32_t net_start_interpreter(const uint64_t *record) {
    if (embed_ended()) return 0;  // it ran and has ended: it does not start again
    if (net_bridge_thread()) return 1;
    // Callers queue here; the first starts the thread, and all wait for its start-up.
    std::unique_lock<std::mutex> hold(start_mutex);
    if (start_status == 0) {
        // Running as a program (the library was loaded by it): nothing to start.
        if (ws_is_block(root_slot(RT_ROOT_SPACE))) return 1;
        static uint64_t start_record[3];
        if (record) memcpy(start_record, record, sizeof start_record);
        ThreadStart *start = static_cast<ThreadStart *>(malloc(sizeof(ThreadStart)));
        if (!start) return 0;
        *start = {bridge_interpreter_thread, start_record};
        start_status = -1;
        if (thread_start(start, BRIDGE_THREAD_STACK) != 0) {
            free(start);
            start_status = 0;
            return 0;
        }
    }
    start_done.wait(hold, [] { return start_status != -1; });
    return start_status == 1 ? 1 : 0;
}

// Wakes an idle interpreter (an empty release request), so that a thread waiting for the turn
// gets it at the interpreter's next service point.
static void host_wake_interpreter() {
    XThreadReq tmpl{};
    xthread_post(xthread_self(), XS_RELEASE, &tmpl, nullptr);
}

int32_t net_start_host_thread(uint64_t type, uint64_t data, const BridgeFn *t, const void *image, uint32_t size,
                              const char16_t *assembly, const char16_t *cls, const char16_t *domain,
                              int32_t *result) {
    // The caller's own record: starts from two threads at once do not share one.
    uint64_t request[12] = {};
    request[1] = (uint64_t)(uintptr_t)image;
    request[2] = size;
    request[3] = type;
    request[4] = data;
    request[6] = (uint64_t)(uintptr_t)assembly;
    request[7] = (uint64_t)(uintptr_t)cls;
    request[8] = (uint64_t)(uintptr_t)result;
    request[9] = (uint64_t)(uintptr_t)domain;
    request[10] = (uint64_t)(uintptr_t)t;
    if (result) *result = 0;
    if (!net_start_interpreter(request)) return 0;
    InterpLock *lock = interp_lock();
    if (__atomic_load_n(&lock->interp_tid, __ATOMIC_ACQUIRE)) {
        // The class starts on the calling thread in the interpreter's turn (xthread_lock.h): at
        // once on the interpreter thread or while it is out in .NET (perhaps waiting for this
        // very thread), else at the interpreter's next service point.
        InterpTurn turn(lock, host_wake_interpreter);
        net_host_start(request);
        return result ? *result : 0;
    }
    // No turn is handed yet (the interpreter has never been out in .NET, so it cannot be
    // waiting there for this thread): its own thread starts the class at once, any other thread
    // hands the start to it as a request of state 7 and waits.
    uint64_t interp = xthread_interp_tid ? xthread_interp_tid : (uint64_t)getpid();  // else the main thread
    if (xthread_self() == interp) {
        net_host_start(request);
    } else {
        XThreadReq tmpl{};
        tmpl.op_record = request;
        tmpl.apl_thread = -1;
        XThreadReq *r = xthread_post(xthread_self(), XS_NEW_TYPE, &tmpl, nullptr);
        if (!r) return 0;
        xthread_spin_while(r, XS_NEW_TYPE);
        if (r != &tmpl) xthread_free(r, 0);
    }
    return result ? *result : 0;
}

// ---- Runs for the library ----

uint32_t net_run_named_guarded(int code, NetRunError *error, bool want_result) {
    RunNowErrorInfo info{};
    // The library cannot resume a suspension: every error comes back here.
    int no_suspend = run_now_no_suspend;
    run_now_no_suspend = 1;
    uint32_t en = run_now_call(run_now_return_point((uint32_t)code), (uint32_t)code, 0, &info, want_result ? 1 : 0);
    run_now_no_suspend = no_suspend;
    if (en && error) {
        error->message = info.name ? info.name : u"";
        error->line = info.message ? info.message : u"";
        error->where = info.source ? info.source : u"";
    }
    return en;
}

// The exception for an error that ended a run: the current one for 90, else one the bridge
// makes of the error's texts (the caller must not take a failed run for a result).
static uint64_t run_exception(const BridgeFn *t, uint32_t en, const NetRunError &error) {
    if (en == 90 && bridge_current_exception) return bridge_current_exception;
    if (!t || !t[BRIDGE_MAKE_EXCEPTION]) return 0;
    std::u16string message = error.message;
    if (!error.line.empty()) message += u": " + error.line;
    uint64_t e = bridge_slot<uint64_t>(t, BRIDGE_MAKE_EXCEPTION, (int32_t)en, message.c_str(), error.where.c_str(),
                                       u"");
    net_clear_flags();
    return e;
}

static int64_t call_named_in(const BridgeFn *t, int32_t index, const char16_t *name, Word *slot);

int64_t net_call_named_in(const BridgeFn *t, int32_t index, const char16_t *name, Word *slot) {
    if (embed_ended()) return -1;
    struct Call {
        const BridgeFn *t;
        int32_t index;
        const char16_t *name;
        Word *slot;
    } call{t, index, name, slot};
    int64_t r = embed_entry(
        -1, [](void *c) { auto *a = static_cast<Call *>(c); return call_named_in(a->t, a->index, a->name, a->slot); },
        &call);
    return embed_ended() ? ended_in_call(-1) : r;
}

static int64_t call_named_in(const BridgeFn *t, int32_t index, const char16_t *name, Word *slot) {
    LocalRoot arg, left, right, result;
    roots_link(&arg, slot ? *slot : 0);
    if (slot) *slot = 0;
    // The call that reached .NET keeps its registers: the run has its own.
    roots_link(&left, reg_take(REG_LARG));
    roots_link(&right, reg_take(REG_RARG));
    roots_link(&result, reg_take(REG_RSLT));
    ns_push_frame();
    Word *b = index ? gui_object_block(index) : nullptr;
    Word space = b ? b[GOB_SPACE] : 0;
    if (!ns_space_of(space) && index == (int32_t)GUI_ROOT) space = root_slot(RT_ROOT_SPACE);  // the Root's is #
    if (ns_space_of(space)) net_enter_space(space);
    Word *e = name ? sym_resolve_text16(name, (Word)std::char_traits<char16_t>::length(name)) : nullptr;
    int64_t answer = -1;
    if (e && (sym_class(e) == NC_FUNCTION || sym_class(e) == NC_OPERATOR)) {
        if (!index) {
            Word *owner = sym_owner_space(e);
            if (owner) ns_set_current(ws_word(owner));
        }
        // A defined function without a result is run without asking for one.
        Word fn = e[SYM_VALUE];
        bool result_wanted = !ws_is_block(fn) || ws_kind(ws_ptr(fn)) != BK_FNBODY || (ws_ptr(fn)[2] & FNT_RESULT);
        pi_reg_set(REG_RSLT, ws_counted(fn));
        if (ws_is_block(arg.value) && ws_kind(ws_ptr(arg.value)) == BK_NESTED) pk_simplify(&arg.value);
        Rarg() = arg.value;
        arg.value = 0;
        NetRunError error;
        uint32_t en = net_run_named_guarded(CALLER_BRIDGE, &error, result_wanted);
        if (ws_is_block(Rslt()) && ws_kind(ws_ptr(Rslt())) == BK_SIMPLE) pk_squeeze(&Rslt());
        Word value = reg_take(REG_RSLT);
        if (slot) *slot = value;
        else slot_release(&value);
        answer = en ? (int64_t)run_exception(t, en, error) : 0;
        // A failure without an exception to show still is one.
        if (en && !answer) answer = -1;
    }
    ns_pop_frame();
    slot_release(&Rslt());
    Rslt() = result.value;
    Rarg() = right.value;
    Larg() = left.value;
    result.value = right.value = left.value = 0;
    roots_unlink(&result);
    roots_unlink(&right);
    roots_unlink(&left);
    roots_unlink(&arg);
    slot_release(&arg.value);
    return answer;
}

void net_abandon_run() { ctx_longjmp(run_now_return_point(CALLER_BRIDGE), -1); }

// ---- Shutdown ----

uint64_t net_active_assembly;
bool net_shutdown_running;

void net_release_active_assembly() {
    uint64_t a = net_active_assembly;
    net_active_assembly = 0;
    if (a) net_release(a);
}

bool net_in_use() { return net_active_assembly || DefaultDomainCell[0]; }

void net_shutdown() {
    if (bridge_hosted) return;  // the host owns .NET
    net_release_active_assembly();
    if (net_shutdown_running) return;
    net_shutdown_running = true;
    // One interpreter session per process: there are no other session windows to tell
    // (NET_SESSION_SHUTDOWN_MESSAGE is posted to none).
    bridge_unload();
    net_clear_exception();
    net_shutdown_running = false;
}

void net_session_shutdown() {
    net_shutdown_running = true;
    // No interrupt thread runs in this edition (interrupt.h): there is none to end and wait for.
    xthread_service();
    const BridgeFn *t = bridge_select(nethost_thread(), 0, nullptr);
    if (t && t[BRIDGE_SHUTDOWN]) bridge_slot<void>(t, BRIDGE_SHUTDOWN);
    net_clear_flags();
    net_shutdown_running = false;
    // The clear's life-cycle event shuts .NET down itself (net_shutdown).
    ws_clear(0, 0);
}
