// The .NET bridge's loader against the recording fake library: the version check, the one
// search per process, initialisation, domain names, the table of a call, routing, equality,
// releasing and forgetting held references, and I-beams 2018, 2019, 2101.
#include <dirent.h>
#include <dlfcn.h>
#include <syslog.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "../tools/fakebridge.h"
#include "app.h"
#include "com/ocx/ocxsite.h"
#include "host/com/comruntime.h"
#include "census_test.h"
#include "dotnet/bridge.h"
#include "err.h"
#include "dotnet/complus.h"
#include "dotnet/netexport.h"
#include "dotnet/nethost.h"
#include "dotnet/netcontrol.h"
#include "dotnet/netobjects.h"
#include "oo/classes.h"
#include "startup.h"
#include "dotnet/using.h"
#include "names/external/using.h"
#include "memory/pockutil.h"
#include "guitest.h"
#include "harness.h"
#include "host/system/bridge.h"
#include "host/system/eventlog.h"
#include "ide/edframe.h"
#include "ide/idecommand.h"
#include "host/window/dialogs.h"
#include "host/window/qwin_test.h"
#include "memory/regs.h"
#include "memory/util.h"
#include "names/dot.h"
#include "names/ns.h"
#include "names/runnow.h"
#include "memory/unicode.h"
#include "names/symtab.h"
#include "statuscapture.h"
#include "testfiles.h"
#include "testheap.h"
#include "threads/thread_table.h"
#include "threads/xthread.h"
#include "threads/xthread_lock.h"
#include "wsimage/copy.h"
#include "testpaths.h"

namespace {

void *fake_module() {
    static void *m = dlopen(FAKEBRIDGE_SO, RTLD_NOW | RTLD_LOCAL);
    return m;
}
FakeBridge *fake() {
    return reinterpret_cast<FakeBridgeStateFn>(dlsym(fake_module(), "FakeBridgeState"))();
}

// A folder holding the fake under the bridge's file name.
std::string fake_folder() {
    static std::string folder = [] {
        std::string f = test_temp_dir("quorva-bridge");
        std::string link = f + "/" + BRIDGE_LIBRARY_NAME;
        EXPECT_EQ(symlink(FAKEBRIDGE_SO, link.c_str()), 0);
        return f;
    }();
    return folder;
}
std::string folder_with_fake() { return fake_folder(); }
std::string folder_without() { return "/nonexistent-quorva-folder"; }

std::u16string u16(const char16_t *s) { return s; }

struct BridgeLoad : ::testing::Test {
    FakeBridge *f = nullptr;
    void SetUp() override {
        ASSERT_TRUE(fake_module()) << dlerror();
        f = fake();
        memset(static_cast<void *>(f), 0, sizeof *f);
        f->build = 26276;
        bridge_reset_for_tests();
        harness_begin();
        ASSERT_TRUE(thread_list());
    }
    void TearDown() override {
        bridge_reset_for_tests();
        while (XThreadReq *r = xthread_list()) xthread_free(r, 0);
        harness_end();
    }
    // The slots called since the log was cleared, in order.
    std::vector<int> slots() const {
        std::vector<int> s;
        for (int i = 0; i < f->calls && i < FAKE_LOG; i++) s.push_back(f->log[i].slot);
        return s;
    }
    const BridgeFn *adopt() {
        EXPECT_EQ(bridge_load_library(fake_module()), 1);
        return bridge_loaded_table;
    }
};

TEST_F(BridgeLoad, OlderBuildIsRefusedAndUnloadedAndTheNextBuildAccepted) {
    EXPECT_EQ(host_library_build(dlopen(nullptr, RTLD_NOW)), 0) << "no version export: build 0";
    f->build = 26275;
    bridge_library_folder = folder_with_fake;
    status_capture_begin();
    EXPECT_EQ(bridge_load_library(), 0);
    std::string text = status_capture_end();
    // The module the fake was first loaded as (the folder's name for it opens the same module).
    std::u16string path16 = host_library_path(fake_module());
    std::string path(path16.begin(), path16.end());
    EXPECT_NE(text.find("The loaded bridge library (" + path + ") is of a lower version than required. Version 16.0.26275 was found but "
                        "version 16.0.26276 or greater is needed."),
              std::string::npos)
        << text;
    EXPECT_EQ(f->inits, 0);
    EXPECT_EQ(bridge_load_library(), 0) << "looked for once";

    bridge_reset_for_tests();
    f->build = 26276;
    bridge_library_folder = folder_with_fake;
    status_capture_begin();
    EXPECT_EQ(bridge_load_library(), 1);
    EXPECT_EQ(status_capture_end(), "");
    EXPECT_EQ(f->inits, 1);
    EXPECT_EQ(bridge_unload(), 1);
}

TEST_F(BridgeLoad, MissingLibraryIsReportedOnceAndCallsAnswerNeutrally) {
    bridge_library_folder = folder_without;
    status_capture_begin();
    EXPECT_EQ(bridge_load_library(), 0);
    std::string text = status_capture_end();
    EXPECT_EQ(text.rfind("Could not load bridge interface library bridge160-64_unicode.so. (Error 0x00000002: \"", 0), 0u)
        << text;
    bridge_library_folder = folder_with_fake;  // would be found now: no second look
    status_capture_begin();
    EXPECT_EQ(bridge_load_library(), 0);
    EXPECT_EQ(status_capture_end(), "");
    EXPECT_EQ(f->inits, 0);
    uint64_t type = 77;
    EXPECT_EQ(bridge_find_type(0, 0, u"System.DateTime", &type), 0);
    EXPECT_EQ(bridge_to_apl(0, 0, 0), 0);
    EXPECT_EQ(f->calls, 0);
}

TEST_F(BridgeLoad, InitialisationHandsOverServicesNameCellThenSlots86And3) {
    f->mode = 0;
    const BridgeFn *t = adopt();
    ASSERT_TRUE(t);
    EXPECT_EQ(f->init_services, (uint64_t)(uintptr_t)bridge_services());
    const ServiceBlock *copy = static_cast<const ServiceBlock *>(bridge_services());
    for (int i = 0; i < 6; i++) EXPECT_EQ(copy->objects[i], xthread_service_block()->objects[i]) << i;
    EXPECT_EQ(u16(f->init_name), u"Quorva160UnicodeDomain#0");
    EXPECT_EQ(f->init_cell, (uint64_t)(uintptr_t)DefaultDomainCell);
    EXPECT_TRUE(bridge_in_use());
    EXPECT_EQ(slots(), (std::vector<int>{BRIDGE_CHAR_TABLE, BRIDGE_MODE}));
    EXPECT_EQ(f->log[0].args[0], (uint64_t)(uintptr_t)AvuTable);
    EXPECT_EQ(f->log[1].args[0], (uint64_t)(uintptr_t)&bridge_flags);
    EXPECT_EQ(f->log[0].table, (uint64_t)(uintptr_t)t);
    EXPECT_EQ(f->log[0].services, (uint64_t)(uintptr_t)bridge_services());
    EXPECT_EQ(thread_ext_context(0), (Word)t);
    XThreadReq *own = xthread_find_by_tid(0);
    ASSERT_TRUE(own);
    EXPECT_EQ(own->thread_bridge, (uint64_t)(uintptr_t)t);
    EXPECT_EQ(bridge_unload(), 1);
}

// The development environment's [CloseAppDomain] unloads the domains.
TEST_F(BridgeLoad, CloseAppDomainUnloadsTheDomains) {
    adopt();
    ASSERT_TRUE(bridge_in_use());
    EXPECT_EQ(ide_command(0, 16665, 1), 1);
    EXPECT_EQ(f->bin_all, 1);
    EXPECT_FALSE(bridge_in_use());
}

TEST_F(BridgeLoad, FailingInitBridgeIsReported) {
    f->init_fails = 1;
    status_capture_begin();
    EXPECT_EQ(bridge_load_library(fake_module()), 0);
    EXPECT_EQ(status_capture_end(),
              "Could not load bridge interface functions. (Error 0x0000045a: \"A dynamic link library "
              "(DLL) initialization routine failed.\")\n");
    EXPECT_EQ(f->calls, 0);
}

TEST_F(BridgeLoad, DomainNamesCountInitialisationsAndNameAQuietRuntime) {
    adopt();
    EXPECT_EQ(u16(f->init_name), u"Quorva160UnicodeDomain#0");
    EXPECT_EQ(bridge_unload(), 1);
    EXPECT_EQ(f->bin_all, 1);
    EXPECT_FALSE(bridge_in_use());
    EXPECT_EQ(thread_ext_context(0), 0);
    EXPECT_EQ(bridge_load_library(), 1) << "initialisation pending after an unload";
    EXPECT_EQ(u16(f->init_name), u"Quorva160UnicodeDomain#1");
    HarnessRun r = harness_run({u"2101⌶⍬"});
    EXPECT_EQ(r.output, "1\n");
    uint32_t saved = app_bound_flags;
    app_bound_flags |= BF_QUIET;
    EXPECT_EQ(bridge_load_library(), 1);
    app_bound_flags = saved;
    EXPECT_EQ(u16(f->init_name), u"Quorva160UnicodeRuntimeDomain#2");
    EXPECT_EQ(f->inits, 3);
    bridge_shutting_down = true;
    EXPECT_EQ(bridge_unload(), 0) << "nothing while the interpreter ends";
    bridge_shutting_down = false;
    EXPECT_EQ(bridge_unload(), 1);
}

// Two references of their own domains: the first of the default table, the second of another.
struct TwoDomains : BridgeLoad {
    FakeRef a{}, b{}, c{};
    const BridgeFn *t1 = nullptr;
    const BridgeFn other[BRIDGE_SLOTS] = {};
    void SetUp() override {
        BridgeLoad::SetUp();
        t1 = adopt();
        a = {1, 1, 0, reinterpret_cast<const uintptr_t *>(t1), 0, 0};
        c = a;
        b = {2, 2, 0, reinterpret_cast<const uintptr_t *>(other), 0, 0};
        f->calls = 0;
    }
    void TearDown() override {
        bridge_unload();
        BridgeLoad::TearDown();
    }
    static uint64_t ref(FakeRef &r) { return (uint64_t)(uintptr_t)&r; }
};

TEST_F(TwoDomains, SelectionPrefersTheThreadElseTheReferencesShareOneTable) {
    uint64_t refs[] = {ref(b)};
    EXPECT_EQ(bridge_select(0, 1, refs), t1) << "the thread's table";
    uint64_t both[] = {0, ref(a), ref(c)};
    EXPECT_EQ(bridge_select(-1, 3, both), t1);
    uint64_t mixed[] = {ref(a), 0, ref(b)};
    AplErr e = apl_catch([&] { bridge_select(-1, 3, mixed); });
    EXPECT_TRUE(e.raised);
    EXPECT_EQ(e.number, 11u);
    EXPECT_EQ(e.source, "bridge");
    EXPECT_EQ(e.line, 107);
    EXPECT_EQ(bridge_select(-1, 0, nullptr), nullptr);
    // No candidate: the wrapper answers its neutral value and calls nothing.
    thread_swap_ext(0, 0);
    EXPECT_EQ(bridge_find_namespace(0, 0, u"System"), 0);
    EXPECT_EQ(f->calls, 0);
}

TEST_F(TwoDomains, RoutingByModeThreadAndObjectFlags) {
    struct Seen {
        int slot = 0, thread = -1, route = -1;
    };
    static Seen seen;
    BridgeRouteHooks saved = bridge_route_hooks;
    bridge_route_hooks.hand_over = [](BridgeCall *c) { seen = {c->slot, c->thread, BR_HAND_OVER}; c->result = 0; return 1; };
    bridge_route_hooks.queue = [](BridgeCall *c) { seen = {c->slot, c->thread, BR_QUEUE}; c->result = 0; return 1; };
    Word slot = 0;
    uint64_t member = 0, type = 0;
    int32_t kind = 0;
    char16_t buffer[64];
    struct Case {
        const char *what;
        uint32_t mode;
        int thread;
        std::function<void()> call;
        int slot, route;
    } cases[] = {
        {"member get", 1, 0, [&] { bridge_get_member(0, ref(a), ref(c), &slot); }, BRIDGE_GET_MEMBER, BR_HAND_OVER},
        {"member call", 1, 0, [&] { bridge_call_member(0, ref(a), ref(c), &slot, 1); }, BRIDGE_CALL_MEMBER, BR_HAND_OVER},
        {"event", 1, 0, [&] { bridge_raise_event(0, ref(a), u"Click", &slot); }, BRIDGE_RAISE_EVENT, BR_HAND_OVER},
        {"record call", 1, 0, [&] { bridge_call_record(0, nullptr); }, BRIDGE_CALL_RECORD, BR_HAND_OVER},
        {"run record", 1, 0, [&] { bridge_run_record(0, nullptr); }, BRIDGE_RUN_RECORD, BR_HAND_OVER},
        {"enumerate", 1, 0, [&] { bridge_enumerate(0, ref(a), &slot); }, BRIDGE_ENUMERATE, BR_HAND_OVER},
        {"enumerator", 1, 0, [&] { bridge_enumerator(0, ref(a)); }, BRIDGE_ENUMERATOR, BR_HAND_OVER},
        {"next item", 0, 3, [&] { bridge_next_item(3, ref(a), &slot); }, BRIDGE_NEXT_ITEM, BR_HAND_OVER},
        {"new client", 1, 0, [&] { bridge_new_instance(0, ref(a), u"X", &slot); }, BRIDGE_NEW_INSTANCE, BR_HAND_OVER},
        {"thread 2", 0, 2, [&] { bridge_get_member(2, ref(a), ref(c), &slot); }, BRIDGE_GET_MEMBER, BR_HAND_OVER},
        {"find member", 2, 0, [&] { bridge_find_member(0, ref(a), ref(c), u"M", &kind, &member, 0); }, BRIDGE_FIND_MEMBER, BR_QUEUE},
        {"type name", 2, 0, [&] { bridge_type_name(0, ref(a), 0, buffer, 64, 0); }, BRIDGE_TYPE_NAME, BR_QUEUE},
        {"find type", 2, 0, [&] { bridge_find_type(0, ref(a), u"T", &type); }, BRIDGE_FIND_TYPE, BR_QUEUE},
        {"constructors", 2, 0, [&] { bridge_constructors(0, ref(a), nullptr); }, BRIDGE_CONSTRUCTORS, BR_QUEUE},
        {"to APL", 2, 0, [&] { bridge_to_apl(0, ref(a), 0); }, BRIDGE_TO_APL, BR_QUEUE},
        {"member list", 2, 0, [&] { bridge_member_list(0, ref(a), 0, 4, 0); }, BRIDGE_MEMBER_LIST, BR_QUEUE},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        bridge_flags = k.mode;
        seen = Seen();
        f->calls = 0;
        k.call();
        EXPECT_EQ(seen.slot, k.slot);
        EXPECT_EQ(seen.route, k.route);
        EXPECT_EQ(seen.thread, k.thread);
        EXPECT_EQ(f->calls, 0) << "not called directly";
    }
    // Without the mode bits the same calls go straight to the table.
    bridge_flags = 0;
    seen = Seen();
    f->calls = 0;
    bridge_get_member(0, ref(a), ref(c), &slot);
    bridge_find_member(0, ref(a), ref(c), u"M", &kind, &member, 0);
    EXPECT_EQ(seen.route, -1);
    EXPECT_EQ(slots(), (std::vector<int>{BRIDGE_GET_MEMBER, BRIDGE_FIND_MEMBER}));
    // A field of an object usable from any thread is read where the call is made; another is not.
    a.flags = NETREF_ANY_THREAD;
    EXPECT_EQ(bridge_route(2, BRIDGE_FIELD_GET, ref(a)), BR_DIRECT);
    EXPECT_EQ(bridge_route(2, BRIDGE_FIELD_SET, ref(c)), BR_HAND_OVER);
    EXPECT_EQ(bridge_route(2, BRIDGE_DISPLAY, 0), BR_HAND_OVER);
    EXPECT_EQ(bridge_route(0, BRIDGE_FIELD_GET, ref(c)), BR_DIRECT);
    bridge_route_hooks = saved;
    slot_release(&slot);
}

TEST_F(TwoDomains, EqualityTypeNamesAndReleasing) {
    f->answer[BRIDGE_EQUAL] = 1;
    EXPECT_EQ(net_ref_equal(0, 0, ref(a)), 0);
    EXPECT_EQ(net_ref_equal(0, ref(a), ref(b)), 0) << "two domains";
    c.flags = NETREF_NO_EQUALITY;
    EXPECT_EQ(net_ref_equal(0, ref(a), ref(c)), 0);
    EXPECT_EQ(f->calls, 0);
    c.flags = 0;
    EXPECT_EQ(net_ref_equal(0, ref(a), ref(c)), 1);
    EXPECT_EQ(f->log[0].args[0], ref(a));
    EXPECT_EQ(f->log[0].args[1], ref(c));
    f->throw_slot = BRIDGE_EQUAL;
    EXPECT_EQ(net_ref_equal(0, ref(a), ref(c)), -1) << "the library failed";
    f->throw_slot = 0;

    f->calls = 0;
    char16_t buffer[16];
    EXPECT_EQ(bridge_type_name(0, 0, 0, buffer, 16, 0), 4);
    EXPECT_EQ(u16(buffer), u"NULL");
    EXPECT_EQ(f->calls, 0);

    // A table that reports itself unusable is not asked; while ending nothing is released.
    BridgeFn dead[BRIDGE_SLOTS] = {};
    FakeRef d = a;
    d.table = reinterpret_cast<const uintptr_t *>(dead);
    net_release((uint64_t)(uintptr_t)&d);
    bridge_shutting_down = true;
    net_release(ref(a));
    bridge_shutting_down = false;
    EXPECT_EQ(f->releases, 0);
    net_release(ref(a));
    EXPECT_EQ(f->releases, 1);
    EXPECT_EQ(f->log[f->calls - 1].args[0], ref(a));
}

TEST_F(TwoDomains, WorkspaceLoadForgetsHeldReferencesAndEvent7ErasesTypeNames) {
    LocalRoot held;
    roots_link(&held, ws_word(handle_scalar_new(ref(a))));
    Word *h = handle_scalar_word(ws_ptr(held.value));
    ASSERT_TRUE(h);
    EXPECT_EQ((uint64_t)*h, ref(a));
    net_lifecycle(8);
    EXPECT_EQ(*h, 0) << "forgotten";
    EXPECT_EQ(f->releases, 0) << "not released";
    roots_unlink(&held);
    slot_release(&held.value);
    EXPECT_EQ(f->releases, 0);

    // A HandleScalar that goes releases its reference.
    Word w = ws_word(handle_scalar_new(ref(a)));
    slot_release(&w);
    EXPECT_EQ(f->releases, 1);

    HarnessRun r = harness_run({u"T←⎕NS ''", u"v←1"});
    EXPECT_TRUE(r.errors.empty());
    sym_set_class(harness_symbol(u"T"), NC_NAMESPACE_MARKED);
    net_lifecycle(7);
    EXPECT_EQ(harness_shown({u"⎕NC'T'", u"⎕NC'v'"}), "0\n2\n");
}

TEST_F(TwoDomains, IbeamsMakeAndUnloadADomain) {
    EXPECT_EQ(harness_shown({u"s←⎕NS ''", u"2019⌶s"}), "0\n");
    EXPECT_EQ(f->bin_calls, 0);
    EXPECT_EQ(harness_shown({u"1(2102⌶)⍬"}), "error 2\n");
    f->bin_status = 5;
    f->calls = 0;
    EXPECT_EQ(harness_shown({u"d←2018⌶'Second'", u"⎕NC'd'"}), "9\n");
    EXPECT_EQ(u16(f->init_name), u"Second");
    const BridgeFn *t2 = reinterpret_cast<const BridgeFn *>(thread_ext_context(0));
    EXPECT_NE(t2, t1) << "the running thread has the new domain's table";
    EXPECT_EQ(slots(), (std::vector<int>{BRIDGE_CHAR_TABLE, BRIDGE_DOMAIN_OBJECT}));
    // A reference of the new domain and one of the default domain are held.
    FakeRef in2 = {3, 2, 0, reinterpret_cast<const uintptr_t *>(t2), 0, 0};
    LocalRoot h1, h2;
    roots_link(&h1, ws_word(handle_scalar_new(ref(a))));
    roots_link(&h2, ws_word(handle_scalar_new(ref(in2))));
    EXPECT_EQ(harness_shown({u"2019⌶d"}), "5\n");
    EXPECT_EQ(f->bin_calls, 1);
    EXPECT_EQ(f->bin_all, 0);
    EXPECT_EQ(f->releases, 1);
    EXPECT_EQ(in2.released, 1u);
    EXPECT_EQ(a.released, 0u);
    EXPECT_EQ(thread_ext_context(0), (Word)t1) << "back to the default table";
    roots_unlink(&h2);
    roots_unlink(&h1);
    slot_release(&h2.value);
    *handle_scalar_word(ws_ptr(h1.value)) = 0;
    slot_release(&h1.value);
}

// A further domain's space gets its hidden handle under a heap moved at every allocation: the
// space is held counted while the handle is made and set.
TEST_F(TwoDomains, ADomainsSpaceIsMadeUnderAMovingHeap) {
    census_expect_same_when_shifted({u"d←2018⌶'Second'", u"⎕NC'd'", u"2019⌶d"}, 5);
}

// Short names through ⎕USING: the candidates the bridge is asked about, in order.
struct UsingNames : TwoDomains {
    struct Resolved {
        int answer;
        std::vector<std::u16string> probes;
        std::u16string name;
        uint64_t type;
    };
    Resolved resolve(const std::u16string &name) {
        LocalRoot slot;
        roots_link(&slot, ws_word(pk_vector_from_wstr(name.c_str())));
        f->calls = 0;
        Resolved r{};
        r.answer = using_resolve_type(&slot.value, using_probe_type, &r.type);
        for (int i = 0; i < f->calls && i < FAKE_LOG; i++)
            if (f->log[i].slot == BRIDGE_FIND_TYPE) r.probes.push_back(f->log[i].text);
        char32_t text[USING_NAME_MAX + 2];
        int64_t n = pk_chars_to_str32(ws_ptr(slot.value), text, USING_NAME_MAX + 1);
        r.name.assign(text, text + n);
        roots_unlink(&slot);
        slot_release(&slot.value);
        return r;
    }
    void set_using(const char16_t *line) { EXPECT_EQ(harness_shown({line}), ""); }
    // ⎕USING names the namespace of a List the bridge knows; the slot is linked with "List".
    void generic_list(LocalRoot *slot) {
        set_using(u"⎕USING←,⊂'System.Collections.Generic'");
        memcpy(f->accept, u"System.Collections.Generic.List", sizeof u"System.Collections.Generic.List");
        roots_link(slot, ws_word(pk_vector_from_wstr(u"List")));
    }
};

TEST_F(UsingNames, AGuiClassNameBindsAsANamespaceOfClass10WithoutAProbe) {
    set_using(u"⎕USING←,⊂'Quorva.GUI'");
    f->calls = 0;
    EXPECT_EQ(harness_shown({u"Form", u"⎕NC ⊂'Form'"}), "#.Form\n9.1\n");
    for (int i = 0; i < f->calls && i < FAKE_LOG; i++) EXPECT_NE(f->log[i].slot, BRIDGE_FIND_TYPE);
    Word *e = harness_symbol(u"Form");
    ASSERT_TRUE(e);
    EXPECT_EQ(sym_class(e), NC_NAMESPACE_MARKED);
    EXPECT_EQ(ns_space_of(e[SYM_VALUE])[NS_FLAGS] & 0xFF, NSF_GUI_CLASS_TYPE);
    // A name that is no GUI class is still asked of the bridge, and stays unbound.
    f->calls = 0;
    HarnessRun r = harness_run({u"NoSuchClass"});
    ASSERT_EQ(r.errors.size(), 1u);
    EXPECT_EQ(r.errors[0].number, 6u);
    bool probed = false;
    for (int i = 0; i < f->calls && i < FAKE_LOG; i++)
        probed = probed || (f->log[i].slot == BRIDGE_FIND_TYPE && std::u16string(f->log[i].text) == u"Quorva.GUI.NoSuchClass");
    EXPECT_TRUE(probed);
}

TEST_F(UsingNames, ASealedDotNetTypeIsRefusedAsABaseClass) {
    set_using(u"⎕USING←,⊂'System'");
    memcpy(f->accept, u"System.String", sizeof u"System.String");
    f->answer[BRIDGE_TYPE_FLAGS] = NET_TYPE_SEALED;
    HarnessRun r = harness_run({u"String"});
    EXPECT_TRUE(r.errors.empty());
    status_capture_begin();
    r = harness_run({u"⎕FIX ':Class C : String' ':EndClass'"});
    std::string shown = status_capture_end();
    EXPECT_EQ(r.errors.size(), 1u);
    EXPECT_NE(shown.find("base class is sealed"), std::string::npos) << shown;
    f->answer[BRIDGE_TYPE_FLAGS] = 0;
    status_capture_begin();
    harness_run({u"⎕FIX ':Class C : String' ':EndClass'"});
    shown = status_capture_end();
    EXPECT_EQ(shown.find("base class is sealed"), std::string::npos) << shown;
    // Its type is the fake's word, not a reference: it is never released.
    gui_clear_net_refs(gui_index_of_value(harness_value(u"String")));
    harness_run({u"⎕EX 'String'"});
}

// A class derived from a .NET type under a heap moved at every allocation: the base is read
// again after the questions put to the bridge (each pushes a frame), and the class keeps the
// type's constructor set.
TEST_F(UsingNames, ADotNetBaseIsDerivedUnderAMovingHeap) {
    set_using(u"⎕USING←,⊂'System'");
    memcpy(f->accept, u"System.Object", sizeof u"System.Object");
    f->answer[BRIDGE_CONSTRUCTORS] = ref(c);  // the set: released when the bridge unloads
    EXPECT_TRUE(harness_run({u"Object"}).errors.empty());
    uint64_t moves = 0;
    HarnessRun r = harness_run_shifted({u"⎕FIX ':Class C : Object' ':EndClass'"}, &moves);
    EXPECT_TRUE(r.errors.empty()) << r.errors.size() << " errors";
    EXPECT_GT(moves, 5u);
    EXPECT_EQ(net_class_constructors(harness_value(u"C")), ref(c));
    EXPECT_EQ(ws_check_guarded(), 0);
    harness_run({u"⎕EX 'C'"});
    gui_clear_net_refs(gui_index_of_value(harness_value(u"Object")));
    harness_run({u"⎕EX 'Object'"});
    f->answer[BRIDGE_CONSTRUCTORS] = 0;
}

TEST_F(UsingNames, TypeSpacesMirrorTheQualifiedNameAndPathsNameNetTypesWithAPlus) {
    LocalRoot slot;
    generic_list(&slot);
    Word *e = using_make_type_spaces(&slot.value);
    ASSERT_TRUE(e);
    EXPECT_EQ(sym_class(e), NC_NAMESPACE_MARKED);
    Word list = e[SYM_VALUE];
    EXPECT_EQ(ns_hidden_handle(list, u" NetTypeHandle"), 0x7Eu);
    std::u16string full;
    net_text_of(ns_hidden_value(list, u" FULLNAME"), &full, 1023, true);
    EXPECT_EQ(full, u"System.Collections.Generic.List");
    for (const char16_t *name : {u"System", u"System.Collections", u"System.Collections.Generic",
                                 u"System.Collections.Generic.List"}) {
        Word *s = harness_symbol(u"System");
        std::u16string n(name);
        Word *entry = sym_resolve_text16(n.c_str(), (Word)n.size());
        ASSERT_TRUE(entry && s);
        EXPECT_EQ(ns_space_of(entry[SYM_VALUE])[NS_FLAGS] & NSF_NET_TYPE_BITS, NSF_NET_TYPE_BITS);
    }
    // A name that does not resolve makes nothing.
    slot_release(&slot.value);
    slot.value = ws_word(pk_vector_from_wstr(u"Nothing"));
    EXPECT_EQ(using_make_type_spaces(&slot.value), nullptr);
    roots_unlink(&slot);
    slot_release(&slot.value);
    harness_run({u"⎕EX 'System'"});
    // A NetType B inside A, C current: A.B+C.
    guitest_objects_begin();
    harness_run({u"'A' ⎕NS ''", u"'A.B' ⎕WC 'NetType'", u"'A.B.C' ⎕WC 'NetClient'"});
    SpaceSave save;
    ns_save_space(&save);
    Word *c = sym_resolve_text16(u"A.B.C", 5);
    ASSERT_TRUE(c);
    ns_set_current(c[SYM_VALUE]);
    EXPECT_EQ(space_net_path_name(), u"A.B+C");
    ns_restore_saved(&save);
    guitest_objects_end();
}

// A name bound as a type through ⎕USING under a heap moved at every allocation: the symbol and
// the type's space are held counted while the space is made and its handle set.
TEST_F(UsingNames, TypeNamesBindUnderAMovingHeap) {
    memcpy(f->accept, u"System.Collections.Generic.List", sizeof u"System.Collections.Generic.List");
    census_expect_same_when_shifted({u"⎕USING←,⊂'System.Collections.Generic'", u"List", u"⎕NC'List'",
                                     u"⎕EX'List'"}, 5);
    gui_object_table_reset();  // the type objects hold the fake's handle, no reference to release
}

// An undefined name is resolved by its path: a .NET namespace becomes a plain namespace of class
// 10 (flag bits 4 and 5), so that a name inside it is tried below its path; a type a space
// bound to the type object with its handle. A name neither is asked of both probes under each
// entry and stays undefined; without ⎕USING nothing is asked.
TEST_F(UsingNames, NamespacesBindAsSpacesAndTheNamesInsideResolveBelowThem) {
    set_using(u"⎕USING←(,'A') 'System'");
    memcpy(f->accept, u"System.Collections.ArrayList", sizeof u"System.Collections.ArrayList");
    memcpy(f->accept_namespace, u"System.Collections", sizeof u"System.Collections");
    auto probes = [&] {
        std::vector<std::pair<int, std::u16string>> asked;
        for (int i = 0; i < f->calls && i < FAKE_LOG; i++)
            if (f->log[i].slot == BRIDGE_FIND_TYPE || f->log[i].slot == BRIDGE_FIND_NAMESPACE)
                asked.push_back({f->log[i].slot, f->log[i].text});
        f->calls = 0;
        return asked;
    };
    typedef std::vector<std::pair<int, std::u16string>> Asked;
    const int T = BRIDGE_FIND_TYPE, N = BRIDGE_FIND_NAMESPACE;
    f->calls = 0;
    EXPECT_EQ(harness_run({u"c←Collections"}).errors.size(), 0u);
    EXPECT_EQ(probes(), (Asked{{T, u"A.Collections"}, {T, u"System.Collections"}, {N, u"A.Collections"},
                               {N, u"System.Collections"}}));
    Word *e = harness_symbol(u"Collections");
    ASSERT_TRUE(e);
    EXPECT_EQ(sym_class(e), NC_NAMESPACE_MARKED);
    Word *space = ns_space_of(e[SYM_VALUE]);
    EXPECT_EQ(space[NS_FLAGS] & 0xFF, NSF_NET_TYPE_BITS);
    EXPECT_EQ(gui_space_object(space), 0u) << "a plain namespace";
    EXPECT_EQ(ns_net_type_handle(e[SYM_VALUE]), 0u);
    // Its display is its qualified name (asked again).
    EXPECT_EQ(harness_shown({u"Collections"}), "(System.Collections)\n");
    f->calls = 0;
    EXPECT_EQ(harness_run({u"Collections.ArrayList"}).errors.size(), 0u);
    EXPECT_EQ(probes(), (Asked{{T, u"A.Collections.ArrayList"}, {T, u"System.Collections.ArrayList"}}));
    Word *list = sym_resolve_text16(u"Collections.ArrayList", 21);
    ASSERT_TRUE(list);
    EXPECT_EQ(sym_class(list), NC_NAMESPACE_MARKED);
    EXPECT_EQ(ns_net_type_handle(list[SYM_VALUE]), 0x7Eu);
    EXPECT_EQ(ns_space_of(list[SYM_VALUE])[NS_FLAGS] & NSF_NET_TYPE_BITS, NSF_NET_TYPE_BITS);
    EXPECT_EQ(harness_shown({u"⎕NC'Collections.ArrayList'"}), "9\n");
    // Neither: both probes under each entry, VALUE ERROR.
    HarnessRun r = harness_run({u"Nothing"});
    ASSERT_EQ(r.errors.size(), 1u);
    EXPECT_EQ(r.errors[0].number, 6u);
    EXPECT_EQ(probes(), (Asked{{T, u"A.Nothing"}, {T, u"System.Nothing"}, {N, u"A.Nothing"}, {N, u"System.Nothing"}}));
    // A namespace whose path its own ⎕USING no longer resolves shows the empty vector; the
    // change drops the types bound in it (ArrayList).
    Word list_object = gui_index_of_value(list[SYM_VALUE]);
    gui_clear_net_refs(list_object);
    harness_run({u"Collections.⎕USING←,⊂'B'"});
    EXPECT_EQ(harness_shown({u"Collections.⎕NC'ArrayList'"}), "0\n");
    EXPECT_EQ(harness_shown({u"⍴⍕Collections"}), "0\n");
    // No entries: nothing is probed (⎕USING←'' is one entry, the name itself is probed).
    set_using(u"⎕USING←0⍴⊂''");
    f->calls = 0;
    EXPECT_EQ(harness_run({u"Other"}).errors.size(), 1u);
    EXPECT_TRUE(probes().empty());
    set_using(u"⎕USING←''");
    EXPECT_EQ(harness_run({u"Other"}).errors.size(), 1u);
    EXPECT_EQ(probes(), (Asked{{T, u"Other"}, {N, u"Other"}}));
    harness_run({u"⎕EX 'Collections' 'c'"});
    f->accept_namespace[0] = 0;
}

// The same under a heap moved at every allocation: the symbol is held while its space is made.
TEST_F(UsingNames, NamespaceNamesBindUnderAMovingHeap) {
    memcpy(f->accept, u"System.Collections.ArrayList", sizeof u"System.Collections.ArrayList");
    memcpy(f->accept_namespace, u"System.Collections", sizeof u"System.Collections");
    census_expect_same_when_shifted({u"⎕USING←,⊂'System'", u"Collections.ArrayList", u"Collections",
                                     u"⎕EX'Collections'"}, 5);
    gui_object_table_reset();  // the type objects hold the fake's handle, no reference to release
    f->accept_namespace[0] = 0;
}

// Unloading every domain (I-beam 2101) forgets the cached ⎕USING search list with the rest: the
// list belonged to a domain that is gone, and the next type name is looked for in a list made
// again (a VALUE ERROR for every type name through ⎕USING until it was set again).
TEST_F(UsingNames, AnUnloadForgetsTheCachedSearchList) {
    set_using(u"⎕USING←,⊂'System'");
    f->answer[BRIDGE_ASSEMBLY_LIST] = ref(a);
    EXPECT_EQ(using_handle(), reinterpret_cast<void *>(ref(a)));
    EXPECT_EQ(harness_shown({u"2101⌶⍬"}), "1\n");
    f->answer[BRIDGE_ASSEMBLY_LIST] = ref(c);
    EXPECT_EQ(using_handle(), reinterpret_cast<void *>(ref(c)));
    f->answer[BRIDGE_ASSEMBLY_LIST] = 0;
}

// The spaces of a qualified type name made under a heap moved at every allocation: each new
// space is entered as made (its entry moves; a crash before), the current space is read after
// the full name's allocation, the name's count goes to the hidden " FULLNAME" (it was released
// as well, leaving the name's value freed), and the space frame pushed first is found again by
// its depth (its address moves).
TEST_F(UsingNames, TypeSpacesAreMadeUnderAMovingHeap) {
    LocalRoot slot;
    generic_list(&slot);
    Word *e = nullptr;
    EXPECT_EQ(harness_call_shifted([&] { e = using_make_type_spaces(&slot.value); }), 0);
    EXPECT_TRUE(e);
    roots_unlink(&slot);
    slot_release(&slot.value);
    EXPECT_TRUE(sym_resolve_text16(u"System.Collections.Generic.List", 31));
    EXPECT_EQ(ws_check_guarded(), 0);
    harness_run({u"⎕EX 'System'"});
}

// A walk that leaves a frame of its own on the list (no step of ours does) is refused before
// anything is marked: NONCE ERROR ("space" 1268, the class fixer's error when it fixes).
bool (*walk_step)(int) = nullptr;
bool step_leaving_a_frame(int i) {
    if (i == 1) ns_push_frame();
    return walk_step(i);
}
TEST_F(UsingNames, AWalkThatLeavesAFrameIsANonceError) {
    set_using(u"⎕USING←,⊂'System'");
    memcpy(f->accept, u"System.Collections.ArrayList", sizeof u"System.Collections.ArrayList");
    FakeRef type = a;
    f->found_type = ref(type);
    walk_step = using_enter_part;
    using_enter_part = step_leaving_a_frame;
    // The class fixer mirrors a qualified base.
    HarnessRun r = harness_run({u"⎕FIX ':Class C : Collections.ArrayList' ':EndClass'"});
    using_enter_part = walk_step;
    ASSERT_EQ(r.errors.size(), 1u);
    EXPECT_EQ(r.errors[0].number, 16u);
    EXPECT_EQ(r.errors[0].source, "oo_fix") << "the fixer reports where the script failed";
    EXPECT_EQ(type.released, 1u) << "the type found goes";
    Word *system = harness_symbol(u"System");
    ASSERT_TRUE(system);
    EXPECT_EQ(ns_space_of(system[SYM_VALUE])[NS_FLAGS] & NSF_NET_TYPE_BITS, 0u) << "nothing marked";
    EXPECT_EQ(ws_check_guarded(), 0);
    harness_run({u"⎕EX 'System'"});
    f->found_type = 0;
}

// The paths of type spaces, and the current space's type: its handle, else the type its
// " FULLNAME" names (slot 47), else its own path through ⎕USING, kept once found.
TEST_F(UsingNames, TheCurrentSpacesTypeFromItsHandleFullNameOrPath) {
    set_using(u"⎕USING←'System' ''");
    memcpy(f->accept, u"System.Collections.Generic.List", sizeof u"System.Collections.Generic.List");
    LocalRoot slot;
    roots_link(&slot, ws_word(pk_vector_from_wstr(u"System.Collections.Generic.List")));
    ASSERT_TRUE(using_make_type_spaces(&slot.value));
    roots_unlink(&slot);
    slot_release(&slot.value);
    SpaceSave save;
    ns_save_space(&save);
    Word *generic = sym_resolve_text16(u"System.Collections.Generic", 26);
    ASSERT_TRUE(generic);
    ns_set_current(sym_resolve_text16(u"System.Collections", 18)[SYM_VALUE]);
    EXPECT_EQ(space_path_name(generic), u"System.Collections.Generic");
    ns_set_current(generic[SYM_VALUE]);
    EXPECT_EQ(space_path_name(nullptr), u"System.Collections.Generic");
    // Not a type: both probes asked (a System name only unchanged), nothing kept.
    f->calls = 0;
    EXPECT_EQ(ns_current_net_type(), 0u);
    std::vector<int> asked;
    for (int i = 0; i < f->calls && i < FAKE_LOG; i++)
        if (f->log[i].slot == BRIDGE_FIND_TYPE || f->log[i].slot == BRIDGE_FIND_NAMESPACE) asked.push_back(f->log[i].slot);
    EXPECT_EQ(asked, (std::vector<int>{BRIDGE_FIND_TYPE, BRIDGE_FIND_NAMESPACE}));
    EXPECT_EQ(ns_hidden_handle(root_slot(RT_CURRENT_SPACE), u" NetTypeHandle"), 0u);
    // A type: kept as the space's handle, which answers from then on.
    memcpy(f->accept, u"System.Collections.Generic", sizeof u"System.Collections.Generic");
    EXPECT_EQ(ns_current_net_type(), 0x7Eu);
    f->calls = 0;
    EXPECT_EQ(ns_current_net_type(), 0x7Eu);
    EXPECT_EQ(f->calls, 0);
    // A plain space is no type path; with a " FULLNAME" slot 47 is asked for that name.
    ns_restore_saved(&save);
    harness_run({u"'Q' ⎕NS ''"});
    ns_save_space(&save);
    ns_set_current(sym_resolve_text16(u"Q", 1)[SYM_VALUE]);
    EXPECT_EQ(space_path_name(nullptr), u"");
    f->calls = 0;
    EXPECT_EQ(ns_current_net_type(), 0u);
    EXPECT_EQ(f->calls, 0);
    Word full = ws_word(pk_vector_from_wstr(u"Some.Type"));  // its count goes to the hidden name
    ns_set_hidden_value(root_slot(RT_CURRENT_SPACE), u" FULLNAME", full);
    f->answer[BRIDGE_TYPE_BY_NAME] = 0x47;
    f->calls = 0;
    EXPECT_EQ(ns_current_net_type(), 0x47u);
    ASSERT_GE(f->calls, 1);
    EXPECT_EQ(f->log[0].slot, BRIDGE_TYPE_BY_NAME);
    f->answer[BRIDGE_TYPE_BY_NAME] = 0;
    ns_restore_saved(&save);
    // A NetType object's space: its .NET path (A.B) resolved.
    guitest_objects_begin();
    harness_run({u"'A' ⎕NS ''", u"'A.B' ⎕WC 'NetType'"});
    memcpy(f->accept, u"A.B", sizeof u"A.B");
    ns_save_space(&save);
    ns_set_current(sym_resolve_text16(u"A.B", 3)[SYM_VALUE]);
    EXPECT_EQ(space_net_path_name(), u"A.B");
    f->calls = 0;
    EXPECT_EQ(ns_current_net_type(), 0x7Eu);
    ns_restore_saved(&save);
    guitest_objects_end();
    harness_run({u"⎕EX 'System' 'Q' 'A'"});
}

TEST_F(UsingNames, CandidatesFollowTheEntries) {
    typedef std::vector<std::u16string> Probes;
    struct Case {
        const char16_t *using_line, *name;
        Probes probes;
    } cases[] = {
        // ⎕USING←'' is one entry naming no namespace: each name is probed as it stands.
        {u"⎕USING←''", u"DateTime", {u"DateTime"}},
        {u"⎕USING←''", u"System.DateTime", {u"System.DateTime"}},
        {u"⎕USING←,⊂'System'", u"DateTime", {u"System.DateTime"}},
        {u"⎕USING←,⊂'System'", u"System.DateTime", {}},
        {u"⎕USING←,⊂'System'", u"SystemX", {u"System.SystemX"}},
        {u"⎕USING←'System' ''", u"System.DateTime", {u"System.DateTime"}},
        {u"⎕USING←'' (,'A') ''", u"Point", {u"Point", u"A.Point"}},
        {u"⎕USING←,⊂'System.Drawing,System.Drawing.dll'", u"Point", {u"System.Drawing.Point"}},
        {u"⎕USING←,⊂'Quorva.GUI'", u"NoSuchClass", {u"Quorva.GUI.NoSuchClass"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name)));
        set_using(c.using_line);
        Resolved r = resolve(c.name);
        EXPECT_EQ(r.answer, 0);
        EXPECT_EQ(r.probes, c.probes);
        EXPECT_EQ(r.name, c.name) << "the slot is left as it was";
    }
}

TEST_F(UsingNames, FoundNamesReplaceTheSlot) {
    set_using(u"⎕USING←'Quorva.GUI' 'System'");
    Resolved gui = resolve(u"Form");
    EXPECT_EQ(gui.answer, 2);
    EXPECT_TRUE(gui.probes.empty()) << "no bridge call";
    EXPECT_EQ(gui.name, u"Quorva.GUI.Form");
    memcpy(f->accept, u"System.DateTime", sizeof u"System.DateTime");
    Resolved dt = resolve(u"DateTime");
    EXPECT_EQ(dt.answer, 1);
    EXPECT_EQ(dt.probes, (std::vector<std::u16string>{u"Quorva.GUI.DateTime", u"System.DateTime"}));
    EXPECT_EQ(dt.name, u"System.DateTime");
    EXPECT_EQ(dt.type, 0x7Eu);
    // A name beyond the buffer is not tried.
    Resolved longer = resolve(std::u16string(USING_NAME_MAX + 1, u'A'));
    EXPECT_EQ(longer.answer, 0);
    EXPECT_TRUE(longer.probes.empty());
    int count = -1;
    uint64_t type = 0;
    LocalRoot slot;
    roots_link(&slot, ws_word(pk_vector_from_wstr(u"Nothing")));
    EXPECT_EQ(using_resolve_name(&slot.value, 1, &type, &count), 0);
    EXPECT_EQ(count, 2);
    roots_unlink(&slot);
    slot_release(&slot.value);
}

// ---- .NET calling APL, domain notices and shutdown ----

TEST_F(TwoDomains, ShutdownWhileOneRunsOnlyReleasesTheActiveWorkspaceAssembly) {
    FakeRef assembly = a;
    net_active_assembly = ref(assembly);
    EXPECT_TRUE(net_in_use());
    int releases = f->releases, bins = f->bin_calls;
    net_shutdown_running = true;  // as a session's shutdown notice leaves it while it runs
    net_shutdown();
    net_shutdown_running = false;
    EXPECT_EQ(f->releases, releases + 1);
    EXPECT_EQ(assembly.released, 1u);
    EXPECT_EQ(net_active_assembly, 0u);
    EXPECT_EQ(f->bin_calls, bins) << "no domain unloaded";
    EXPECT_TRUE(net_in_use()) << "the default domain is still made";
    // The shutdown itself unloads every domain, and .NET is no longer in use.
    net_shutdown();
    EXPECT_EQ(f->bin_calls, bins + 1);
    EXPECT_EQ(f->bin_all, 1);
    EXPECT_FALSE(net_in_use());
}

// A session window's shutdown notice: the bridge's slot 85 is told first, then the workspace is
// cleared, whose life-cycle event shuts .NET down (the assembly released, the domains unloaded).
TEST_F(TwoDomains, ASessionShutdownTellsTheBridgeThenClearsTheWorkspace) {
    FakeRef assembly = a;
    net_active_assembly = ref(assembly);
    harness_run({u"kept←42"});
    int bins = f->bin_calls;
    f->calls = 0;
    net_session_shutdown();
    std::vector<int> s = slots();
    ASSERT_FALSE(s.empty());
    EXPECT_EQ(s[0], 85);
    EXPECT_EQ(std::count(s.begin(), s.end(), 85), 1);
    EXPECT_EQ(assembly.released, 1u);
    EXPECT_EQ(net_active_assembly, 0u);
    EXPECT_EQ(f->bin_calls, bins + 1) << "every domain unloaded";
    EXPECT_FALSE(net_shutdown_running);
    EXPECT_EQ(harness_shown({u"⎕NC 'kept'"}), "0\n");
}

// Until the program has file dialogs the assembly browser's dialog chooses no file: nothing is
// loaded and nothing reported.
TEST_F(TwoDomains, TheAssemblyBrowserLoadsNothingWhileNoFileIsChosen) {
    f->calls = 0;
    status_capture_begin();
    net_load_assembly_dialog(0);
    EXPECT_EQ(status_capture_end(), "");
    EXPECT_TRUE(slots().empty());
}

TEST_F(TwoDomains, DomainNoticeRemovesItsHostSpaceAndNothingElse) {
    EXPECT_EQ(net_host_space_name(u"My Domain", u"a.b"), u"#.AppDomain_My_Domain.Assembly_a_b");
    EXPECT_EQ(net_host_space_name(u"Dömäne-1", nullptr), u"#.AppDomain_Dömäne_1");
    guitest_objects_begin();
    harness_run({u"AppDomain_My_Domain←⎕NS ''", u"AppDomain_My_Domain.x←⎕NS ''", u"Other←⎕NS ''"});
    // A space bound to a .NET object is a GUI object's (expunging a name of it destroys the
    // object): the space is made inside and x keeps a second name of it.
    harness_run({u"x←AppDomain_My_Domain.x"});
    bridge_test_bind(harness_value(u"x"), ref(a));
    bridge_test_bind(harness_value(u"Other"), ref(c));
    harness_run({u"'AppDomain_My_Domain.T' ⎕WC 'NetType'",
                 u"t←AppDomain_My_Domain.T"});
    Word object = gui_index_of_value(harness_value(u"t"));
    ASSERT_NE(object, 0);
    bridge_current_exception = ref(b);  // another domain's: it stays
    static const char16_t other[] = u"Elsewhere\0" u"1", mine[] = u"My Domain\0" u"1";
    EXPECT_EQ(net_domain_unloaded(other), 1);
    EXPECT_EQ(harness_shown({u"⎕NC 'AppDomain_My_Domain'"}), "9\n");
    EXPECT_EQ(a.released, 0u);
    EXPECT_EQ(net_domain_unloaded(mine), 1);
    EXPECT_EQ(harness_shown({u"⎕NC 'AppDomain_My_Domain'"}), "0\n");
    EXPECT_EQ(gui_object_find(object), nullptr) << "the NetType object inside is destroyed";
    harness_run({u"⎕EX 't'"});
    EXPECT_EQ(a.released, 1u) << "the domain's references go";
    EXPECT_EQ(c.released, 1u) << "also those held outside the host space";
    EXPECT_EQ(bridge_current_exception, ref(b));
    bridge_current_exception = ref(c);
    harness_run({u"AppDomain_My_Domain←⎕NS ''"});
    EXPECT_EQ(net_domain_unloaded(mine), 1);
    EXPECT_EQ(bridge_current_exception, 0u) << "the domain's exception is forgotten";
    bridge_test_bind(harness_value(u"Other"), 0);
    bridge_test_bind(harness_value(u"x"), 0);
    guitest_objects_end();
}

// A space bound to a .NET object under a heap moved at every allocation: the space is held
// counted while its object is made.
TEST_F(TwoDomains, ASpaceIsBoundAcrossAMovingHeap) {
    guitest_objects_begin();
    harness_run({u"n←⎕NS ''"});
    // In a frame, as from a running line (the countdown shifts only with frames on the list).
    EXPECT_EQ(harness_call_shifted([&] {
        ns_push_frame();
        bridge_test_bind(harness_value(u"n"), ref(a));
        ns_pop_frame();
    }), 0);
    EXPECT_TRUE(gui_is_net(gui_index_of_value(harness_value(u"n"))));
    EXPECT_EQ(ws_check_guarded(), 0);
    bridge_test_bind(harness_value(u"n"), 0);
    guitest_objects_end();
}

// A .NET instance of an exported class under a heap moved at every allocation: the class and
// the constructor's argument stay held while the constructor call is compiled and run.
TEST_F(TwoDomains, AnExportedClassInstanceIsMadeAcrossAMovingHeap) {
    guitest_objects_begin();
    harness_run({u"⎕FIX ':Class K' ':Field Public n←0' '∇ make x' ':Access Public' "
                 u"':Implements Constructor' 'n←x' '∇' ':EndClass'"});
    int32_t index = 0;
    uint64_t request[12] = {};
    request[7] = (uint64_t)(uintptr_t)u"K";
    request[8] = (uint64_t)(uintptr_t)&index;
    request[11] = 2;  // the root space, no host space
    int32_t started = -1;
    EXPECT_EQ(harness_call_shifted([&] {
        ns_push_frame();
        started = net_host_start(request);
        ns_pop_frame();
    }), 0);
    ASSERT_EQ(started, 0);
    ASSERT_GT(index, 0);
    LocalRoot arg;
    roots_link(&arg, ws_word(pk_new_int_scalar(7)));
    int64_t made = 0;
    EXPECT_EQ(harness_call_shifted([&] {
        ns_push_frame();
        made = net_make_instance(index, ref(a), &arg.value);
        ns_pop_frame();
    }), 0);
    ASSERT_GT(made, 0);
    EXPECT_EQ(gui_net_ref((Word)made), ref(a));
    EXPECT_EQ(harness_shown({u"(⎕INSTANCES K).n"}), "7\n");
    EXPECT_EQ(ws_check_guarded(), 0);
    roots_unlink(&arg);
    slot_release(&arg.value);
    gui_clear_net_refs((Word)made);
    harness_run({u"⎕EX 'K'"});
    guitest_objects_end();
}

// The APL object of an instance made from .NET is held by .NET: the cycle collector keeps it
// (nothing in the workspace names it) until slot 43 says the instance is gone, or until the
// domain's references are released or forgotten. A NetType object for .NET that APL made (a
// class derived from a .NET class) is the workspace's: it goes when nothing names it.
TEST_F(TwoDomains, AnInstanceDotNetHoldsOutlivesCollectionsUntilItIsLetGo) {
    guitest_objects_begin();
    harness_run({u"⎕FIX ':Class K' ':Field Public n←0' ':EndClass'"});
    int32_t index = 0;
    uint64_t request[12] = {};
    request[7] = (uint64_t)(uintptr_t)u"K";
    request[8] = (uint64_t)(uintptr_t)&index;
    request[11] = 2;
    ASSERT_EQ(net_host_start(request), 0);
    auto released = [&](uint64_t r) {
        for (int i = 0; i < f->calls && i < FAKE_LOG; i++)
            if (f->log[i].slot == BRIDGE_RELEASE && f->log[i].args[0] == r) return true;
        return false;
    };
    f->answer[BRIDGE_ALIVE] = 1;
    Word made = (Word)net_make_instance(index, ref(a), nullptr);
    ASSERT_GT(made, 0);
    ws_collect_cycles();
    EXPECT_EQ(harness_shown({u"≢⎕INSTANCES K"}), "1\n");
    EXPECT_EQ(gui_net_ref(made), ref(a));
    EXPECT_EQ(ws_check_guarded(), 0);
    f->calls = 0;
    f->answer[BRIDGE_ALIVE] = 0;
    net_startup_complete = true;  // destroying releases the references from here on
    ws_collect_cycles();
    net_startup_complete = false;
    EXPECT_EQ(harness_shown({u"≢⎕INSTANCES K"}), "0\n");
    EXPECT_EQ(gui_object_find(made), nullptr);
    EXPECT_TRUE(released(ref(a))) << "the object's reference to the instance";
    // The domain's references released: the object is no longer held.
    f->answer[BRIDGE_ALIVE] = 1;
    made = (Word)net_make_instance(index, ref(c), nullptr);
    ASSERT_GT(made, 0);
    bridge_for_each_ref(net_release_held, 1);
    ws_collect_cycles();
    EXPECT_EQ(harness_shown({u"≢⎕INSTANCES K"}), "0\n");
    // The references forgotten (a workspace read from an image holds none of the process's).
    made = (Word)net_make_instance(index, ref(c), nullptr);
    ASSERT_GT(made, 0);
    net_forget_held();
    ws_collect_cycles();
    EXPECT_EQ(harness_shown({u"≢⎕INSTANCES K"}), "0\n");
    // APL's own instance with a .NET object: collected when nothing names it.
    harness_run({u"k←⎕NEW K", u"k.self←k"});
    ASSERT_GT(net_new_type_object(harness_value(u"k"), ref(a)), 0u);
    harness_run({u"⎕EX 'k'"});
    ws_collect_cycles();
    EXPECT_EQ(harness_shown({u"≢⎕INSTANCES K"}), "0\n");
    EXPECT_EQ(ws_check_guarded(), 0);
    harness_run({u"⎕EX 'K'"});
    guitest_objects_end();
}

TEST_F(TwoDomains, IBeam2016HandsSlot93TheTypeTheValueAndTheCurrentObject) {
    guitest_objects_begin();
    harness_run({u"n←⎕NS ''", u"'T' ⎕WC 'NetType'", u"t←T"});
    bridge_test_bind(harness_value(u"n"), ref(a));
    Word object = gui_index_of_value(harness_value(u"t"));
    ASSERT_GT(object, 1);
    f->calls = 0;
    EXPECT_EQ(harness_shown({u"T.(2016⌶ 5 #.n)"}), "5\n") << "the value slot is the result";
    ASSERT_EQ(slots(), std::vector<int>{93});
    EXPECT_EQ(f->log[0].args[0], ref(a)) << "the type";
    EXPECT_EQ((Word)f->log[0].args[2], object) << "the current GUI object";
    f->calls = 0;
    Word root = gui_current_object_index();
    EXPECT_EQ(harness_shown({u"2016⌶ 'abc' n"}), "abc\n");
    EXPECT_EQ((Word)f->log[0].args[2], root);
    bridge_test_bind(harness_value(u"n"), 0);
    harness_run({u"⎕EX 'n' 't' 'T'"});
    guitest_objects_end();
}

TEST_F(TwoDomains, GuardedRunsAnswerTheErrorAndLeaveTheStateIndicator) {
    harness_run({u"⎕FX 'r←Twice x' 'r←2×x'", u"⎕FX 'r←Bad x' '''bad'' ⎕SIGNAL 11'"});
    Word depth = frame_list_depth();
    pi_reg_set(REG_RSLT, ws_counted(harness_value(u"Bad")));
    Rarg() = ws_word(pk_new_int_scalar(1));
    NetRunError error;
    EXPECT_EQ(net_run_named_guarded(CALLER_BRIDGE, &error), 11u);
    EXPECT_EQ(error.message, u"bad") << "the message ⎕SIGNAL gave, as the session shows it";
    EXPECT_EQ(error.line, u"");
    EXPECT_EQ(error.where, u"quadsignal");
    EXPECT_EQ(frame_list_depth(), depth);
    // An error with a message of its own (a detail): the message is the second text.
    harness_run({u"⎕FX 'r←Worse x' 'r←⎕FIX '':Class C'' '':Junk'' '':EndClass'''"});
    pi_reg_set(REG_RSLT, ws_counted(harness_value(u"Worse")));
    Rarg() = ws_word(pk_new_int_scalar(1));
    EXPECT_EQ(net_run_named_guarded(CALLER_BRIDGE, &error), 11u);
    EXPECT_EQ(error.message, u"DOMAIN ERROR");
    EXPECT_EQ(error.line, u"There were errors processing the script");
    EXPECT_EQ(frame_list_depth(), depth);
    EXPECT_EQ(Rarg(), 0);
    // Through the service: the result in the slot; an error is the exception slot 31 makes;
    // a name that is no function answers -1.
    Word slot = ws_word(pk_new_int_scalar(21));
    EXPECT_EQ(net_call_named_in(t1, 0, u"Twice", &slot), 0);
    EXPECT_EQ(pk_item_as_int(ws_ptr(slot), 0, 0), 42);
    slot_release(&slot);
    f->answer[31] = 0x5150;
    f->calls = 0;
    EXPECT_EQ(net_call_named_in(t1, 0, u"Bad", &slot), 0x5150);
    EXPECT_EQ(slots(), std::vector<int>{31});
    EXPECT_EQ(f->log[0].args[0], 11u);
    EXPECT_EQ(net_call_named_in(t1, 0, u"Nothing", &slot), -1);
    EXPECT_EQ(slot, 0);
    // A nested argument of simple scalars reaches the function as the simple vector.
    harness_run({u"⎕FX 'r←Form x' 'r←(⎕DR x),x'"});
    Word *nested = ws_alloc_array(ET_POINTER, 1, 3);
    for (Word i = 0; i < 3; i++) ws_array_data(nested)[i] = ws_word(pk_new_int_scalar(i + 5));
    slot = ws_word(nested);
    EXPECT_EQ(net_call_named_in(t1, 0, u"Form", &slot), 0);
    ASSERT_TRUE(ws_is_block(slot));
    EXPECT_EQ(ws_array_count(ws_ptr(slot)), 4);
    EXPECT_EQ(pk_item_as_int(ws_ptr(slot), 0, 0), 83) << "a simple integer vector";
    EXPECT_EQ(pk_item_as_int(ws_ptr(slot), 3, 0), 7);
    slot_release(&slot);
    EXPECT_EQ(frame_list_depth(), depth);
}

TEST_F(TwoDomains, HostStartUsesAHostSpaceAndAnswersTheClassObject) {
    guitest_objects_begin();
    harness_run({u"'Calc' ⎕WC 'NetType'", u"c←Calc"});
    Word calc = gui_index_of_value(harness_value(u"c"));
    int32_t index = -1;
    uint64_t request[12] = {};
    request[3] = ref(a);
    request[6] = (uint64_t)(uintptr_t)u"a.b";
    request[7] = (uint64_t)(uintptr_t)u"Calc";
    request[8] = (uint64_t)(uintptr_t)&index;
    request[9] = (uint64_t)(uintptr_t)u"My Domain";
    EXPECT_EQ(net_host_start(request), 0);
    EXPECT_EQ(index, calc);
    EXPECT_EQ(gui_net_type_word(calc), ref(a)) << "the object stands for the host's type";
    harness_run({u"h←AppDomain_My_Domain.Assembly_a_b"});
    Word host = harness_value(u"h");
    ASSERT_NE(ns_space_of(host), nullptr);
    EXPECT_TRUE(ns_space_of(host)[NS_FLAGS] & NET_HOST_SPACE_FLAG);
    EXPECT_EQ(ns_hidden_handle(host, u" NetTypeHandle"), ref(a));
    EXPECT_EQ(harness_shown({u"⎕WSID"}), "a.b\n") << "the workspace is named after the assembly";
    // Again: the space is found, not made; a class that is not there answers 1 and index 0.
    EXPECT_EQ(net_host_start(request), 0);
    request[7] = (uint64_t)(uintptr_t)u"Nowhere";
    EXPECT_EQ(net_host_start(request), 1);
    EXPECT_EQ(index, 0);
    // Modes 2 to 4 make no host space.
    request[7] = (uint64_t)(uintptr_t)u"Calc";
    request[9] = (uint64_t)(uintptr_t)u"Root";
    request[11] = 3;
    EXPECT_EQ(net_host_start(request), 0);
    EXPECT_EQ(harness_shown({u"⎕NC 'AppDomain_Root'"}), "0\n");
    harness_run({u"⎕EX 'c' 'h' 'Calc' 'AppDomain_My_Domain'"});
    guitest_objects_end();
}

// The threads of this process (the entries of /proc/self/task).
int task_count() {
    int n = 0;
    if (DIR *d = opendir("/proc/self/task")) {
        while (dirent *e = readdir(d)) n += e->d_name[0] != '.';
        closedir(d);
    }
    return n;
}

TEST_F(TwoDomains, TheLibraryFindsTheInterpreterRunningAndStartsClassesThroughIt) {
    guitest_objects_begin();
    const ServiceBlock *sb = xthread_service_block();
    const ServiceObject *interp = sb->objects[SB_INTERPRETER];
    typedef int64_t (*StartFn)(const ServiceObject *, const uint64_t *);
    auto start = reinterpret_cast<StartFn>(interp->table[SB_START_INTERPRETER]);
    uint64_t record[3] = {};
    int threads = task_count();
    EXPECT_EQ(start(interp, record), 1);
    EXPECT_EQ(start(interp, record), 1);
    EXPECT_EQ(task_count(), threads) << "no thread was started";
    EXPECT_EQ(net_bridge_thread(), 0u);
    // A class without a GUI object gets a NetType object, the same on a second start; another
    // thread's start is served by the interpreter thread as a request.
    harness_run({u"⎕FIX ':Class Calc2' '∇ r←Add(a b)' ':Access Public' 'r←a+b' '∇' ':EndClass'"});
    typedef int64_t (*HostFn)(const ServiceObject *, uint64_t, uint64_t, const BridgeFn *, const void *, uint32_t,
                              const char16_t *, const char16_t *, const char16_t *, int32_t *);
    auto host = reinterpret_cast<HostFn>(interp->table[SB_START_HOST_THREAD]);
    int32_t index = -1;
    EXPECT_EQ(host(interp, 0, 0, t1, nullptr, 0, nullptr, u"Calc2", u"Hosted", &index), index);
    EXPECT_GT(index, 0);
    EXPECT_EQ(gui_index_of_value(harness_value(u"Calc2")), (Word)index);
    EXPECT_EQ(harness_shown({u"⎕NC 'AppDomain_Hosted'"}), "9\n");
    int32_t again = -1;
    uint64_t saved_tid = xthread_interp_tid;
    xthread_interp_tid = xthread_self();  // this thread is the interpreter's
    std::atomic<bool> done{false};
    std::thread other([&] {
        host(interp, 0, 0, t1, nullptr, 0, nullptr, u"Calc2", u"Hosted", &again);
        done = true;
    });
    while (!done) xthread_service();
    other.join();
    xthread_interp_tid = saved_tid;
    EXPECT_EQ(again, index);
    harness_run({u"⎕EX 'Calc2' 'AppDomain_Hosted'"});
    guitest_objects_end();
}

// Waits (at most a minute: a guard against a hang, not a timing) until done is set.
static bool finishes(const std::atomic<bool> &done) {
    for (int i = 0; i < 60000 && !done; i++) usleep(1000);
    return done;
}

TEST_F(TwoDomains, AStartFromAnotherThreadWaitsForTheInterpretersTurnAndNeverDeadlocks) {
    guitest_objects_begin();
    harness_run({u"⎕FIX ':Class Calc4' '∇ r←Add(a b)' ':Access Public' 'r←a+b' '∇' ':EndClass'"});
    const ServiceObject *interp = xthread_service_block()->objects[SB_INTERPRETER];
    typedef int64_t (*HostFn)(const ServiceObject *, uint64_t, uint64_t, const BridgeFn *, const void *, uint32_t,
                              const char16_t *, const char16_t *, const char16_t *, int32_t *);
    auto host = reinterpret_cast<HostFn>(interp->table[SB_START_HOST_THREAD]);
    InterpLock *lock = interp_lock();
    ASSERT_TRUE(interp_lock_on_interpreter(lock)) << "the bridge's start made this thread the interpreter's";
    // The interpreter out in .NET, waiting there for the thread that starts a class (it serves
    // nothing meanwhile): the start runs in the turn the interpreter gave up.
    int32_t index = -1;
    std::atomic<bool> done{false};
    bool went_on;
    std::thread first;
    {
        InterpOut out(lock);
        first = std::thread([&] {
            host(interp, 0, 0, t1, nullptr, 0, nullptr, u"Calc4", u"Hosted", &index);
            done = true;
        });
        went_on = finishes(done);
    }
    while (!done) xthread_service();  // a posted start, served so that the thread ends
    first.join();
    EXPECT_TRUE(went_on) << "the start waited for an interpreter that was waiting for it";
    EXPECT_GT(index, 0);
    EXPECT_EQ(gui_index_of_value(harness_value(u"Calc4")), (Word)index);
    // The interpreter running APL: the start waits until a service point hands it the turn.
    int32_t again = -1;
    done = false;
    std::thread second([&] {
        host(interp, 0, 0, t1, nullptr, 0, nullptr, u"Calc4", u"Hosted", &again);
        done = true;
    });
    for (int i = 0; i < 60000 && !__atomic_load_n(&lock->waiting, __ATOMIC_ACQUIRE); i++) usleep(1000);
    EXPECT_GT(__atomic_load_n(&lock->waiting, __ATOMIC_ACQUIRE), 0) << "the thread waits for the turn";
    EXPECT_FALSE(done) << "nothing ran beside the interpreter";
    while (!done) xthread_service();
    second.join();
    EXPECT_EQ(again, index);
    harness_run({u"⎕EX 'Calc4' 'AppDomain_Hosted'"});
    guitest_objects_end();
}

TEST_F(TwoDomains, AHostedClassNotInTheWorkspaceIsCopiedFromTheHostsImage) {
    guitest_objects_begin();
    std::string dir = test_temp_dir("hostimage");
    std::u16string file = utf16_text(dir + "/w");
    harness_run({u"⎕FIX ':Class Calc3' '∇ r←Add(a b)' ':Access Public' 'r←a+b' '∇' ':EndClass'",
                 u"{}⎕SAVE '" + file + u"'", u"⎕EX 'Calc3'"});
    std::string image = read_file(dir + "/w.qws");
    ASSERT_FALSE(image.empty());
    int32_t index = -1;
    uint64_t request[12] = {};
    request[1] = (uint64_t)(uintptr_t)image.data();
    request[2] = image.size();
    request[7] = (uint64_t)(uintptr_t)u"Calc3";
    request[8] = (uint64_t)(uintptr_t)&index;
    request[9] = (uint64_t)(uintptr_t)u"Hosted";
    EXPECT_EQ(net_host_start(request), 0);
    EXPECT_GT(index, 0);
    EXPECT_EQ(harness_shown({u"⎕NC 'Calc3'", u"(⎕NEW Calc3).Add 2 3"}), "9\n5\n");
    // A name the image does not hold either: 1, and nothing is left open.
    request[7] = (uint64_t)(uintptr_t)u"Nowhere";
    EXPECT_EQ(net_host_start(request), 1);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(cy_image_open(image.data(), image.size()), 0);
    cy_image_close();
    harness_run({u"⎕EX 'Calc3' 'AppDomain_Hosted'"});
    guitest_objects_end();
}

TEST_F(BridgeLoad, MissingTypeReportNamesTheUsingEntries) {
    EXPECT_EQ(net_missing_type_text(u"X"), u"Type \"X\" not found.\r\n");
    harness_run({u"⎕USING←'System' 'NetTest,NetTest.dll'"});
    EXPECT_EQ(net_missing_type_text(u"X"), u"Type \"X\" not found.\r\nLooked In:\r\n\r\nSystem\r\nNetTest\r\n");
    EXPECT_EQ(net_report_missing_type(u"X", false), 1) << "to the event log, going on";
    {
        // What the event log receives, as information.
        static std::vector<std::pair<int, std::string>> logged;
        logged.clear();
        EventLogWriter saved = eventlog_writer;
        eventlog_writer = [](int priority, const char *line) { logged.push_back({priority, line}); };
        setenv("QUORVA_EVENTLOGGINGLEVEL", "1", 1);
        EXPECT_EQ(net_report_missing_type(u"X", false), 1);
        unsetenv("QUORVA_EVENTLOGGINGLEVEL");
        eventlog_writer = saved;
        eventlog_close();
        ASSERT_EQ(logged.size(), 1u);
        EXPECT_EQ(logged[0].first, LOG_INFO);
        EXPECT_NE(logged[0].second.find("Type \"X\" not found.\r\nLooked In:\r\n\r\nSystem\r\nNetTest\r\n"),
                  std::string::npos) << logged[0].second;
    }
    // Asked interactively (the member-definition dialog): a Yes/No box captioned "fail".
    uint64_t boxes = qw_last_box.count;
    qwt_answer(IDYES);
    EXPECT_EQ(net_report_missing_type(u"X", true), 1);
    ASSERT_EQ(qw_last_box.count, boxes + 1);
    EXPECT_EQ(qw_last_box.caption, u"fail");
    EXPECT_EQ(qw_last_box.text, u"Type \"X\" not found.\r\nLooked In:\r\n\r\nSystem\r\nNetTest\r\n\r\nContinue?");
    EXPECT_EQ(qw_last_box.type & 0xF, (uint32_t)MB_YESNO);
    qwt_answer(IDNO);
    EXPECT_EQ(net_report_missing_type(u"X", true), 0);
    // The dialog's empty name lists: nested, no items, texts as prototype.
    Word list = ws_word(net_empty_name_list());
    Word *l = ws_ptr(list);
    EXPECT_EQ(ws_kind(l), BK_NESTED);
    EXPECT_EQ(ws_rank(l), 1);
    EXPECT_EQ(ws_array_count(l), 0);
    Word *proto = ws_ptr(ws_array_data(l)[0]);
    EXPECT_TRUE(ws_is_char_type(ws_elem_type(proto)));
    EXPECT_EQ(ws_array_count(proto), 0);
    slot_release(&list);
}

TEST_F(TwoDomains, AnEmptyExportStillFinishesTheAssemblyAndSignaturesKeepTheirMasks) {
    guitest_objects_begin();
    // Nothing to export: the builder is still asked for its assembly.
    FakeRef builder = a, assembly = a;
    f->answer[22] = ref(builder);
    f->answer[30] = ref(assembly);
    f->calls = 0;
    EXPECT_EQ(harness_shown({u"2100⌶⍬"}), "1\n");
    std::vector<int> s = slots();
    EXPECT_EQ(std::count(s.begin(), s.end(), 22), 1);
    EXPECT_EQ(std::count(s.begin(), s.end(), 30), 1);
    EXPECT_EQ(std::count(s.begin(), s.end(), 23), 0);
    EXPECT_EQ(builder.released, 1u);
    EXPECT_EQ(net_active_assembly, ref(assembly));
    net_release_active_assembly();
    // The development environment's [MakeMemoryAssembly] builds it the same way.
    f->calls = 0;
    EXPECT_EQ(ide_command(0, 16460, 1), 1);
    EXPECT_EQ(net_active_assembly, ref(assembly));
    net_release_active_assembly();
    // Parameters without a type need no ⎕USING: (type) alone is In, with Out In+Out.
    harness_run({u"'N' ⎕WC 'NetType'", u"N.⎕FX 'r←Add(a b)' 'r←a+b'", u"n←N",
                 u"2 ⎕NQ 'N' 'SetMethodInfo' 'Add' (,⊂'Public') '' ((,⊂'')('' 'b' (,⊂'Out')))"});
    NetMethodInfo info;
    ASSERT_TRUE(net_method_info_of(harness_value(u"n"), u"Add", &info));
    EXPECT_EQ(info.flags, NMF_PUBLIC | NMF_METHOD);
    EXPECT_EQ(info.masks, (std::vector<int32_t>{NPM_IN, NPM_IN | NPM_OUT}));
    EXPECT_EQ(info.names, (std::vector<std::u16string>{u"", u"b"}));
    // Under a heap moved at every allocation: the space is read after the function's look-up,
    // which pushes a frame (system error 63 before), and stays held while the record's name is
    // made (its count without its root: system error 4).
    uint64_t moves = 0;
    HarnessRun r = harness_run_shifted({u"2 ⎕NQ 'N' 'SetMethodInfo' 'Add' (,⊂'Public') '' ((,⊂'')('' 'c' (,⊂'Out')))"}, &moves);
    EXPECT_TRUE(r.errors.empty());
    ASSERT_TRUE(net_method_info_of(harness_value(u"n"), u"Add", &info));
    EXPECT_EQ(info.names, (std::vector<std::u16string>{u"", u"c"}));
    EXPECT_EQ(ws_check_guarded(), 0);
    // Types that resolve through ⎕USING: each check allocates, and the parameters are read
    // again after it (before, the list was read at its old place: RANK ERROR, line 2964).
    harness_run({u"⎕USING←,⊂'System'"});
    memcpy(f->accept, u"System.Int32", sizeof u"System.Int32");
    FakeRef int32 = a;
    f->found_type = ref(int32);  // each check releases the type it found
    r = harness_run_shifted({u"2 ⎕NQ 'N' 'SetMethodInfo' 'Add' (,⊂'Public') 'Int32' "
                             u"((,⊂'Int32')('Int32' 'd' (,⊂'Out'))('Int32' 'e'))"}, &moves);
    ASSERT_TRUE(r.errors.empty()) << r.errors[0].number << " " << r.errors[0].source << " " << r.errors[0].line;
    ASSERT_TRUE(net_method_info_of(harness_value(u"n"), u"Add", &info));
    EXPECT_EQ(info.result, u"Int32");
    EXPECT_EQ(info.types, (std::vector<std::u16string>{u"Int32", u"Int32", u"Int32"}));
    EXPECT_EQ(info.names, (std::vector<std::u16string>{u"", u"d", u"e"}));
    EXPECT_EQ(info.masks, (std::vector<int32_t>{NPM_IN, NPM_IN | NPM_OUT, NPM_IN}));
    r = harness_run_shifted({u"≢¨2 ⎕NQ 'N' 'GetMethodInfo' 'Add'"}, &moves);
    EXPECT_EQ(r.output, "2 5 3 2\n") << "the record is read from the space found again";
    // A field of a type that resolves, under the same shift.
    r = harness_run_shifted({u"2 ⎕NQ 'N' 'SetFieldInfo' 'Fld' (,⊂'Public') 'Int32'", u"N.Fld←3", u"N.Fld"}, &moves);
    ASSERT_TRUE(r.errors.empty()) << r.errors[0].number << " " << r.errors[0].source << " " << r.errors[0].line;
    EXPECT_EQ(r.output, "1\n3\n");
    EXPECT_EQ(ws_check_guarded(), 0);
    f->accept[0] = 0;
    f->found_type = 0;
    harness_run({u"⎕EX 'n' 'N'", u"⎕USING←''"});
    guitest_objects_end();
}

// Two exported classes whose signatures name each other: every type is defined (slot 23)
// before any member (slot 24), then each type is asked for again and completed (slot 29).
TEST_F(TwoDomains, AnExportDefinesEveryTypeBeforeAnyMember) {
    guitest_objects_begin();
    harness_run({u"'P' ⎕WC 'NetType'", u"P.⎕FX 'r←Get q' 'r←q'", u"'Q' ⎕WC 'NetType'", u"Q.⎕FX 'r←Get p' 'r←p'",
                 u"2 ⎕NQ 'P' 'SetMethodInfo' 'Get' (,⊂'Public') 'Q' (,⊂,⊂'Q')",
                 u"2 ⎕NQ 'Q' 'SetMethodInfo' 'Get' (,⊂'Public') 'P' (,⊂,⊂'P')"});
    FakeRef builder = a, type = a, assembly = a;
    f->answer[22] = ref(builder);
    f->answer[23] = ref(type);
    f->answer[24] = f->answer[29] = 1;
    f->answer[30] = ref(assembly);
    f->calls = 0;
    EXPECT_EQ(harness_shown({u"2100⌶⍬"}), "1\n");
    std::vector<int> s, all = slots();
    for (int k : all)
        if (k >= 23 && k <= 29) s.push_back(k);
    EXPECT_EQ(s, (std::vector<int>{23, 23, 23, 24, 29, 23, 24, 29}));
    net_release_active_assembly();
    harness_run({u"⎕EX 'P' 'Q'"});
    guitest_objects_end();
}

TEST(BridgeDispatch, RequestsArePackedInCallOrder) {
    const uint64_t a[9] = {11, 22, 33, 44, 55, 66, 77, 88, 99};
    struct Case {
        int kind;
        uint64_t words[NET_DISPATCH_WORDS];
    } cases[] = {
        {5, {5, 0, 0, 11, 22 | (33ull << 32), 44}},
        {6, {6, 0, 0, 11, 22, 33, 44 | (55ull << 32), 66}},
        {7, {7, 0, 0, 11, 22, 33, 44 | (55ull << 32), 66, 77, 88, 99}},
        {8, {8, 0, 11, 22}},
    };
    for (const Case &c : cases) {
        uint64_t w[NET_DISPATCH_WORDS];
        memset(w, 0xEE, sizeof w);
        net_pack_dispatch_call(w, c.kind, a);
        for (int i = 0; i < NET_DISPATCH_WORDS; i++) EXPECT_EQ(w[i], c.words[i]) << c.kind << " word " << i;
    }
}

// ---- .NET objects in the GUI object table ----

TEST_F(TwoDomains, FindObjectTakesTheLowerIndexSkipsViewsAndCountsAFailureAsTheSame) {
    guitest_objects_begin();
    harness_run({u"x←⎕NS ''", u"y←⎕NS ''"});
    bridge_test_bind(harness_value(u"x"), ref(a));
    bridge_test_bind(harness_value(u"y"), ref(c));
    harness_run({u"'T' ⎕WC 'NetType'"});
    Word ix = gui_index_of_value(harness_value(u"x")), iy = gui_index_of_value(harness_value(u"y"));
    Word it = gui_index_of_value(harness_value(u"T"));
    ASSERT_LT(ix, iy);
    ASSERT_LT(iy, it);
    EXPECT_EQ(ns_net_ref(harness_value(u"x")), ref(a));
    f->answer[BRIDGE_EQUAL] = 1;
    LocalRoot out;
    roots_link(&out, 0);
    EXPECT_EQ(net_find_object(ref(c), &out.value), ix) << "the lower index";
    EXPECT_EQ(ns_space_of(out.value), ns_space_of(harness_value(u"x")));
    ns_space_of(harness_value(u"x"))[NS_FLAGS] |= NSF_CAST;
    EXPECT_EQ(net_find_object(ref(c), nullptr), iy) << "a secondary view is never found";
    ns_space_of(harness_value(u"x"))[NS_FLAGS] &= ~NSF_CAST;
    // A failure inside the library counts as the same object.
    f->answer[BRIDGE_EQUAL] = 0;
    EXPECT_EQ(net_find_object(ref(a), nullptr), 0u);
    f->throw_slot = BRIDGE_EQUAL;
    EXPECT_EQ(net_find_object(ref(a), nullptr), ix);
    // NetType objects count unless QUORVA_12021 is set.
    bridge_test_bind(harness_value(u"x"), 0);
    bridge_test_bind(harness_value(u"y"), 0);
    gui_set_net_ref(it, ref(a));
    EXPECT_EQ(net_find_object(ref(a), nullptr), it);
    quorva_12021 = 1;
    EXPECT_EQ(net_find_object(ref(a), nullptr), 0u);
    quorva_12021 = 0;
    f->throw_slot = 0;
    gui_set_net_ref(it, 0);
    roots_unlink(&out);
    slot_release(&out.value);
    guitest_objects_end();
}

static int count_object(Word, void *arg) {
    ++*static_cast<int *>(arg);
    return 1;
}

TEST_F(TwoDomains, CreatingAnObjectMakesNothingWhenInterruptedOrOnAnErrorAndSkipsNetClientSpaces) {
    guitest_objects_begin();
    int objects = 0;
    gui_for_each_object(count_object, &objects);
    LocalRoot out;
    roots_link(&out, 0);
    intr_weak = 1;
    EXPECT_EQ(net_create_object(ref(a), 0, &out.value), 0u);
    intr_weak = 0;
    EXPECT_EQ(out.value, 0);
    // A space as deep as spaces go: the object's space cannot be made under it.
    harness_run({u"t←⎕NS ''",
                 u"⎕FX 'Deep;i' ':For i :In ⍳300' ':Trap 0' 't←t.⎕NS ''''' ':Else' ':Leave' ':EndTrap' ':EndFor'",
                 u"Deep"});
    SpaceSave save;
    ns_save_space(&save);
    ns_set_current(harness_value(u"t"));
    err_main_started = 1;  // the error goes to the creation's guard, not to the start-up point
    EXPECT_EQ(net_create_object(ref(a), 0, &out.value), 0u);
    err_main_started = 0;
    ns_restore_saved(&save);
    EXPECT_EQ(out.value, 0);
    int after = 0;
    gui_for_each_object(count_object, &after);
    EXPECT_EQ(after, objects) << "no object and no table entry is left";
    // From inside a NetClient's space the object goes under the first space that is none.
    harness_run({u"p←⎕NS ''", u"q←p.⎕NS ''"});
    bridge_test_bind(harness_value(u"q"), ref(c));
    ns_save_space(&save);
    ns_set_current(harness_value(u"q"));
    Word index = net_create_object(ref(a), ref(b), &out.value);
    ns_restore_saved(&save);
    ASSERT_NE(index, 0u);
    EXPECT_EQ(ns_space_of(ns_space_of(out.value)[NS_PARENT]), ns_space_of(harness_value(u"p")));
    EXPECT_EQ(gui_net_ref(index), ref(a));
    EXPECT_EQ(gui_net_ref2(index), ref(b));
    EXPECT_TRUE(ns_space_of(out.value)[NS_FLAGS] & NSF_CAST) << "a view's space is a secondary view";
    gui_clear_net_refs(index);
    gui_destroy_object(index);
    bridge_test_bind(harness_value(u"q"), 0);
    // The exception's object: RootTable slot 34 holds its space, the next one replaces it.
    net_new_client(ref(a));
    Word first = root_slot(RT_NET_EXCEPTION);
    EXPECT_EQ(ns_net_ref(first), ref(a));
    net_new_client(ref(c));
    EXPECT_EQ(ns_net_ref(root_slot(RT_NET_EXCEPTION)), ref(c));
    net_clear_exception();
    roots_unlink(&out);
    slot_release(&out.value);
    guitest_objects_end();
}

TEST_F(TwoDomains, DeadNetTypeObjectsAreSweptAndCounted) {
    guitest_objects_begin();
    harness_run({u"'T1' ⎕WC 'NetType'", u"'T2' ⎕WC 'NetType'"});
    Word t1i = gui_index_of_value(harness_value(u"T1")), t2i = gui_index_of_value(harness_value(u"T2"));
    gui_set_net_ref(t1i, ref(a));
    gui_set_net_ref(t2i, ref(c));
    f->answer[BRIDGE_ALIVE] = 1;
    EXPECT_EQ(net_sweep_dead_types(), 0);
    f->answer[BRIDGE_ALIVE] = 0;
    EXPECT_EQ(net_sweep_dead_types(), 2);
    EXPECT_EQ(gui_object_find(t1i), nullptr);
    EXPECT_EQ(gui_object_find(t2i), nullptr);
    guitest_objects_end();
}

TEST_F(TwoDomains, ServiceEntriesReachTheRecords) {
    guitest_objects_begin();
    const ServiceObject *interp = xthread_service_block()->objects[SB_INTERPRETER];
    auto ref_at = reinterpret_cast<uint64_t (*)(const ServiceObject *, int32_t)>(interp->table[SB_NET_REF_AT]);
    auto set_data = reinterpret_cast<int64_t (*)(const ServiceObject *, int32_t, uint64_t)>(interp->table[SB_SET_NET_DATA]);
    auto find = reinterpret_cast<int64_t (*)(const ServiceObject *, uint64_t, Word *)>(interp->table[SB_FIND_NET_OBJECT]);
    harness_run({u"x←⎕NS ''", u"'F' ⎕WC 'Form'"});
    bridge_test_bind(harness_value(u"x"), ref(a));
    Word ix = gui_index_of_value(harness_value(u"x")), form = gui_index_of_value(harness_value(u"F"));
    EXPECT_EQ(ref_at(interp, (int32_t)ix), ref(a));
    for (Word i : {(Word)0, form, gui_object_vector_length() + 5}) EXPECT_EQ(ref_at(interp, (int32_t)i), 0u) << i;
    EXPECT_EQ(set_data(interp, (int32_t)ix, ref(c)), 1);
    EXPECT_EQ(gui_net_data(ix), ref(c));
    EXPECT_EQ(set_data(interp, (int32_t)form, ref(c)), 1) << "other objects are left alone";
    f->answer[BRIDGE_EQUAL] = 1;
    LocalRoot out;
    roots_link(&out, 0);
    EXPECT_EQ(find(interp, ref(a), &out.value), (int64_t)ix);
    EXPECT_EQ(ns_space_of(out.value), ns_space_of(harness_value(u"x")));
    roots_unlink(&out);
    slot_release(&out.value);
    bridge_test_bind(harness_value(u"x"), 0);
    guitest_objects_end();
}

// A name's exported type from an object's space outward (service find_net_member), and the
// type of the current context.
TEST_F(TwoDomains, ExportedTypesByNameAndTheContextType) {
    guitest_objects_begin();
    const ServiceObject *interp = xthread_service_block()->objects[SB_INTERPRETER];
    auto find = reinterpret_cast<uint64_t (*)(const ServiceObject *, int32_t, const char16_t *)>(
        interp->table[SB_FIND_NET_MEMBER]);
    harness_run({u"'A' ⎕NS ''", u"'A.T' ⎕WC 'NetType'", u"'A.B' ⎕NS ''", u"'A.B.C' ⎕WC 'NetType'", u"V←1"});
    Word t = gui_index_of_value(sym_resolve_text16(u"A.T", 3)[SYM_VALUE]);
    Word c = gui_index_of_value(sym_resolve_text16(u"A.B.C", 5)[SYM_VALUE]);
    ASSERT_TRUE(t && c);
    gui_set_net_ref2(t, 0x55);
    gui_set_net_type_word(c, 0x66);
    EXPECT_EQ(find(interp, (int32_t)c, u"T"), 0x55u) << "found two spaces out";
    EXPECT_EQ(find(interp, (int32_t)t, u"T"), 0x55u);
    EXPECT_EQ(find(interp, (int32_t)t, u"B"), 0u) << "a plain space";
    EXPECT_EQ(find(interp, (int32_t)c, u"V"), 0u) << "a variable";
    EXPECT_EQ(find(interp, (int32_t)c, u"Nope"), 0u);
    EXPECT_EQ(find(interp, 0, u"T"), 0u);
    // The context: the first NetType object's type word from the current space outward.
    SpaceSave save;
    ns_save_space(&save);
    EXPECT_EQ(net_context_type(), 0u);
    harness_run({u"'A.B.C.D' ⎕NS ''"});
    ns_set_current(sym_resolve_text16(u"A.B.C.D", 7)[SYM_VALUE]);
    EXPECT_EQ(net_context_type(), 0x66u);
    ns_restore_saved(&save);
    gui_set_net_ref2(t, 0);
    gui_set_net_type_word(c, 0);
    guitest_objects_end();
}

TEST_F(TwoDomains, DestroyingANetClientReleasesFirstThirdSecondOnceStartedUp) {
    guitest_objects_begin();
    FakeRef d = a;
    harness_run({u"x←⎕NS ''"});
    bridge_test_bind(harness_value(u"x"), ref(a));
    Word ix = gui_index_of_value(harness_value(u"x"));
    gui_set_net_ref2(ix, ref(c));
    gui_set_net_data(ix, ref(d));
    int before = f->calls;
    gui_destroy_net_client(ix);
    EXPECT_EQ(f->calls, before) << "nothing before start-up completed";
    EXPECT_EQ(gui_net_ref(ix), ref(a));
    net_startup_complete = true;
    gui_destroy_net_client(ix);
    net_startup_complete = false;
    std::vector<uint64_t> released;
    for (int i = before; i < f->calls && i < FAKE_LOG; i++)
        if (f->log[i].slot == BRIDGE_RELEASE) released.push_back(f->log[i].args[0]);
    EXPECT_EQ(released, (std::vector<uint64_t>{ref(a), ref(d), ref(c)}));
    EXPECT_EQ(gui_net_ref(ix) | gui_net_ref2(ix) | gui_net_data(ix), 0u);
    // The sweep with no NetType objects: 0, and slot 40 is still called when the table has it.
    f->calls = 0;
    EXPECT_EQ(net_sweep_dead_types(), 0);
    bool swept = false;
    for (int i = 0; i < f->calls && i < FAKE_LOG; i++) swept = swept || f->log[i].slot == BRIDGE_SWEEP;
    EXPECT_TRUE(swept);
    bridge_test_bind(harness_value(u"x"), 0);
    guitest_objects_end();
}

TEST_F(TwoDomains, BridgeThreadIsZeroInsideANetControlOnceOneWasMade) {
    guitest_objects_begin();
    harness_run({u"x←⎕NS ''"});
    bridge_test_bind(harness_value(u"x"), ref(a));
    Word ix = gui_index_of_value(harness_value(u"x"));
    EXPECT_EQ(gui_bridge_thread(ix), (int)thread_current_tid());
    net_control_count = 1;
    EXPECT_EQ(gui_bridge_thread(ix), (int)thread_current_tid()) << "not inside a NetControl";
    // An object made inside a NetControl's space (the control's object made without its creator).
    Word control = gui_object_create_child(GK_NETCONTROL, GC_NETCONTROL, 0);
    SpaceSave save;
    ns_save_space(&save);
    gui_enter_object_space(control);
    LocalRoot out;
    roots_link(&out, 0);
    Word inner = net_create_object(ref(c), 0, &out.value);
    ns_restore_saved(&save);
    ASSERT_NE(inner, 0u);
    EXPECT_EQ(gui_bridge_thread(inner), 0);
    EXPECT_EQ(gui_bridge_thread(control), 0);
    net_control_count = 0;
    EXPECT_EQ(gui_bridge_thread(inner), (int)thread_current_tid()) << "no NetControl was ever made";
    gui_clear_net_refs(inner);
    gui_destroy_object(inner);
    gui_destroy_object(control);
    roots_unlink(&out);
    slot_release(&out.value);
    bridge_test_bind(harness_value(u"x"), 0);
    guitest_objects_end();
}

// A control the bridge makes (slot 88) and hands out as a COM object (slot 89, here the partner
// library's dial) is hosted as an ActiveX control: its site set and interface array, client site,
// host names, shown and activated in place; ⎕EX tears it down as an OCXControl's (every
// interface released) and lets the .NET references go. A bridge that makes the control but gives
// no IUnknown fails the creation with everything released; the count stays.
TEST_F(TwoDomains, AControlTheBridgeMakesIsHostedThroughTheSiteSet) {
    void *lib = dlopen(COMTEST_SO, RTLD_NOW);
    ASSERT_NE(lib, nullptr);
    typedef HResult (*GetClassFn)(const ComGuid *, const ComGuid *, ComObject **);
    auto get_class = reinterpret_cast<GetClassFn>(dlsym(lib, "DllGetClassObject"));
    auto log = reinterpret_cast<int32_t (*)(char *, int32_t)>(dlsym(lib, "comtest_dial_log"));
    auto clear = reinterpret_cast<void (*)()>(dlsym(lib, "comtest_dial_clear"));
    auto live = reinterpret_cast<int (*)()>(dlsym(lib, "comtest_live_objects"));
    ASSERT_TRUE(get_class && log && clear && live);
    auto calls = [&] {
        char buf[2048];
        log(buf, sizeof buf);
        clear();
        std::string text = buf;
        std::replace(text.begin(), text.end(), '\n', ' ');
        return text;
    };
    const ComGuid dial_clsid = {0x6A1F3C52, 0x8D0B, 0x4E7A, {0x9C, 0x15, 0x2B, 0x7D, 0x40, 0xE9, 0xA3, 0x21}};
    ComObject *factory = nullptr, *unknown = nullptr;
    ASSERT_EQ(get_class(&dial_clsid, &IID_IClassFactory, &factory), COM_S_OK);
    ASSERT_EQ(com_call<HResult>(factory, 3, (ComObject *)nullptr, &IID_IUnknown, &unknown), COM_S_OK);
    com_release(factory);
    int live_before = live();
    clear();

    guitest_objects_begin();
    FakeRef type = a, temporary = a, kept = c, list = a;
    memcpy(f->accept, u"System.Ctl", sizeof u"System.Ctl");
    f->answer[BRIDGE_ASSEMBLY_LIST] = ref(list);
    f->found_type = ref(type);
    f->answer[BRIDGE_NEW_CONTROL] = ref(temporary);
    f->control_kept = ref(kept);
    f->control_unknown = (uint64_t)(uintptr_t)unknown;  // the bridge's reference, handed over
    EXPECT_EQ(harness_run({u"⎕USING←,⊂'System'", u"'f'⎕WC'Form'"}).errors.size(), 0u);
    f->calls = 0;
    HarnessRun r = harness_run({u"'f.c'⎕WC'NetControl'('ClassName' 'Ctl')"});
    EXPECT_EQ(r.errors.size(), 0u);
    std::vector<int> s = slots();
    auto at = std::find(s.begin(), s.end(), BRIDGE_NEW_CONTROL);
    ASSERT_NE(at, s.end());
    EXPECT_NE(std::find(at, s.end(), BRIDGE_CONTROL_UNKNOWN), s.end()) << "slot 89 after 88";
    EXPECT_EQ(temporary.released, 1u);
    EXPECT_EQ(type.released, 1u) << "the type found for the name";
    EXPECT_EQ(kept.released, 0u) << "the object keeps it";
    EXPECT_EQ(net_control_count, 1);
    EXPECT_EQ(calls(), "SetClientSite SetHostNames(CLEAR WS,f.c) DoVerb(-1,site,parent) usermode=-1 "
                       "DoVerb(-5,site,parent) Context(32,frame,-,same)");
    harness_run({u"held←f.c"});
    Word control = gui_index_of_value(harness_value(u"held"));
    ASSERT_NE(control, 0u);
    ComObject **array = ocx_interface_array(control);
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(array[OCX_A_UNKNOWN], unknown);
    EXPECT_NE(array[OCX_A_OLEOBJECT], nullptr);
    EXPECT_NE(array[OCX_A_INPLACE], nullptr);
    EXPECT_NE(ocx_site_of((int32_t)control), nullptr) << "the site set";
    EXPECT_NE(gui_ole_site(control), nullptr) << "the keys' site";
    EXPECT_EQ(harness_run({u"'f.c'⎕WS'Posn' 5 6"}).errors.size(), 0u);
    std::string moved = calls();
    EXPECT_NE(moved.find("SetObjectRects("), std::string::npos) << "a move tells the control: " << moved;
    EXPECT_EQ(harness_run({u"⎕EX'f.c' 'held'"}).errors.size(), 0u);
    EXPECT_EQ(calls(), "UIDeactivate InPlaceDeactivate SetClientSite(0) Close(nosave) SetAdvise(1,2,0) Free");
    EXPECT_EQ(live(), live_before - 1) << "the dial is freed";
    EXPECT_EQ(kept.released, 1u);
    net_control_count = 0;

    // Made, but no IUnknown given: not created, the references released.
    kept.released = temporary.released = 0;
    EXPECT_EQ(f->control_unknown, 0u) << "given once";
    r = harness_run({u"'f.c'⎕WC'NetControl'('ClassName' 'Ctl')"});
    ASSERT_EQ(r.errors.size(), 1u);
    EXPECT_EQ(r.errors[0].source + std::to_string(r.errors[0].line), "wc14");
    EXPECT_EQ(temporary.released, 1u);
    EXPECT_EQ(kept.released, 1u);
    EXPECT_EQ(net_control_count, 0);
    f->answer[BRIDGE_NEW_CONTROL] = 0;
    f->control_kept = f->found_type = f->answer[BRIDGE_ASSEMBLY_LIST] = 0;
    f->accept[0] = 0;
    guitest_objects_end();
}

// The memory entries the bridge library calls while it converts values: a workspace too full
// for what they make answers an empty result (and the error's number where the entry returns
// one) instead of unwinding into the library.
TEST_F(BridgeLoad, MemoryServicesAnswerEmptyWhenTheWorkspaceIsFull) {
    harness_end();
    harness_begin(4 << 20);
    const ServiceObject *m = xthread_service_block()->objects[SB_MEMORY];
    ASSERT_NE(m, nullptr);
    typedef Word (*Chars32Fn)(const ServiceObject *, const char16_t *, int32_t);
    typedef int64_t (*PickFn)(const ServiceObject *, Word *, int32_t, Word *);
    typedef int64_t (*SimplifyFn)(const ServiceObject *, Word *);
    auto chars32 = reinterpret_cast<Chars32Fn>(m->table[14]);
    auto pick = reinterpret_cast<PickFn>(m->table[9]);
    auto simplify = reinterpret_cast<SimplifyFn>(m->table[18]);
    err_main_started = 1;  // an error unguarded would leave for the main loop's error point
    std::u16string big(5 << 20, u'a');
    EXPECT_EQ(chars32(m, big.data(), (int32_t)big.size()), 0);
    // A simple vector to pick from and a nested one to simplify, then the workspace filled.
    static LocalRoot held[4096];
    Word *v = ws_alloc_array(ET_INT32, 1, 3);
    for (int i = 0; i < 3; i++) reinterpret_cast<int32_t *>(ws_array_data(v))[i] = i + 1;
    roots_link(&held[0], ws_word(v));
    Word *n = ws_alloc_array(ET_POINTER, 1, 2);
    for (int i = 0; i < 2; i++) ws_array_data(n)[i] = ws_word(pk_new_int_scalar(i));
    roots_link(&held[1], ws_word(n));
    int used = 2;
    for (Word size = 4 << 20; size > 0 && used < 4096;) {
        Word *block = nullptr;
        if (err_guarded([&] { block = ws_alloc_array(ET_INT8, 0, size); })) size /= 2;
        else roots_link(&held[used++], ws_word(block));
    }
    LocalRoot item;
    roots_link(&item, 0);
    EXPECT_NE(pick(m, &held[0].value, 1, &item.value), 0);  // WS FULL's number
    EXPECT_EQ(item.value, 0);
    simplify(m, &held[1].value);
    EXPECT_EQ(ws_kind(ws_ptr(held[1].value)), BK_NESTED);
    err_main_started = 0;
    roots_pop_to(&held[0]);
}

// A hosted interpreter's exit: the installed routine tells the loaded library to exit, then ends
// with the code; without a library it only ends.
TEST_F(BridgeLoad, AHostedExitTellsTheLibraryFirst) {
    static int ended;
    ended = -1;
    auto saved_end = lib_process_end;
    auto saved_final = app_final_exit;
    uint32_t saved_flags = app_bound_flags;
    lib_process_end = [](int code) { ended = code; };
    app_bound_flags = 1u << 18;
    EXPECT_EQ(bound_flag_bit18(), 1);
    lib_exit_hook_install();
    EXPECT_EQ(app_bound_flags, 1u << 18 | 1u << 2 | 1u << 19 | 1u << 20);
    app_final_exit(7);  // no library loaded yet
    EXPECT_EQ(ended, 7);
    EXPECT_EQ(f->exit_calls, 0);
    adopt();
    app_final_exit(3);
    EXPECT_EQ(ended, 3);
    EXPECT_EQ(f->exit_calls, 1);
    EXPECT_EQ(f->exit_arg, 0);
    app_bound_flags = saved_flags;
    app_final_exit = saved_final;
    lib_process_end = saved_end;
}

}  // namespace
