// The .NET bridge library, loaded with dlopen as the interpreter loads it and driven through
// its exports and table slots with the interpreter's service block. The runtime starts once in
// this process; each test makes its own domain and unloads it.
#include <dlfcn.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "decimal/decimal.h"
#include "harness.h"
#include "dotnet/bridge.h"
#include "dotnet/complus.h"
#include "dotnet/netexport.h"
#include "gui/guiobj.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "search/match.h"
#include "statuscapture.h"
#include "testheap.h"
#include "threads/xthread.h"
#include "threads/xthread_lock.h"

namespace {

typedef uintptr_t *(*InitFn)(const void *, const char16_t *, uint64_t *);
typedef int32_t (*DomainIdFn)(const void *, uint64_t);
typedef int32_t (*BinFn)(const void *, uint64_t *, int32_t);
typedef uint64_t (*VersionFn)();

struct BridgeLib {
    void *so = nullptr;
    InitFn init = nullptr;
    DomainIdFn domain_id = nullptr;
    BinFn bin = nullptr;
    VersionFn version = nullptr;
};

const BridgeLib &lib() {
    static BridgeLib b = [] {
        BridgeLib l;
        l.so = dlopen(NETBRIDGE_SO, RTLD_NOW | RTLD_LOCAL);
        if (!l.so) return l;
        l.init = reinterpret_cast<InitFn>(dlsym(l.so, "InitBridge"));
        l.domain_id = reinterpret_cast<DomainIdFn>(dlsym(l.so, "GetAppDomainID"));
        l.bin = reinterpret_cast<BinFn>(dlsym(l.so, "BinAppDomain"));
        l.version = reinterpret_cast<VersionFn>(dlsym(l.so, "BridgeFileVersion"));
        return l;
    }();
    return b;
}

const void *services() { return xthread_service_block(); }

// A stand-in for the interpreter's crash handler, installed before the runtime starts (as the
// interpreter installs its own): a fault outside managed code must reach it.
void netbridge_test_crash(int) { _exit(77); }
const bool netbridge_test_crash_installed = [] {
    struct sigaction sa = {};
    sa.sa_handler = netbridge_test_crash;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGSEGV, &sa, nullptr);
    return true;
}();

// Slot n of table t as its own signature, called with the table and the service block first.
template <class R, class... A> R call(const uintptr_t *t, int n, A... a) {
    typedef R (*Fn)(const uintptr_t *, const void *, A...);
    return reinterpret_cast<Fn>(t[n])(t, services(), a...);
}
typedef void *Ref;  // a NetRef of the library

std::u16string u16(const std::u32string &s) { return std::u16string(s.begin(), s.end()); }

// The characters of a simple character array.
std::u16string chars_of(Word v) {
    Word *p = ws_ptr(v);
    std::u16string s;
    const Word *d = ws_array_data(p);
    for (Word i = 0; i < ws_array_count(p); i++) {
        switch (ws_elem_type(p)) {
        case ET_CHAR8: s += (char16_t)reinterpret_cast<const uint8_t *>(d)[i]; break;
        case ET_CHAR16: s += reinterpret_cast<const char16_t *>(d)[i]; break;
        default: s += (char16_t)reinterpret_cast<const uint32_t *>(d)[i]; break;
        }
    }
    return s;
}

// Kind, element type and rank of a value and of its items, for failure messages.
std::string netbridge_test_shape(Word v) {
    Word *p = ws_ptr(v);
    std::string s = std::to_string(ws_kind(p)) + "/" + std::to_string(ws_elem_type(p)) + "/" +
                    std::to_string(ws_rank(p));
    if (ws_kind(p) == BK_NESTED) {
        s += "(";
        for (Word i = 0; i < ws_array_count(p); i++) s += netbridge_test_shape(ws_array_data(p)[i]) + " ";
        s += ")";
    }
    return s;
}

// One domain serves the tests (made again when a test unloaded it): making and unloading a
// domain is the slow part, above all under the sanitizers.
uintptr_t *netbridge_table;
uint64_t netbridge_cell[3];
Ref netbridge_list;

struct NetBridge : ::testing::Test {
    uintptr_t *t = nullptr;
    uint64_t *cell = netbridge_cell;
    Ref list = nullptr;
    std::vector<Ref> refs;  // released at the end

    void SetUp() override {
        ASSERT_TRUE(lib().so) << dlerror();
        harness_begin();
        gui_object_table_reset();  // .NET objects live in the GUI object table
        bridge_current_exception = 0;
        if (!netbridge_table || !netbridge_table[0]) shared_domain(u"Quorva160UnicodeDomain#0");
        t = netbridge_table;
        list = netbridge_list;
        ASSERT_TRUE(list);
    }
    void TearDown() override {
        for (Ref r : refs) call<void>(t, 10, r);
        harness_end();
    }
    static void shared_domain(const char16_t *name) {
        netbridge_table = lib().init(services(), name, netbridge_cell);
        ASSERT_TRUE(netbridge_table);
        std::u16string text = u"mscorlib.dll,System.Data.dll," + u16(U"" NETBRIDGE_TEST_DLL);
        netbridge_list = call<Ref>(netbridge_table, 38, (int64_t)0, (Ref) nullptr, text.c_str());
    }
    Ref keep(Ref r) {
        if (r) refs.push_back(r);
        return r;
    }
    Word apl(const std::u16string &expr) {
        harness_run({u"v←" + expr});
        return harness_value(u"v");
    }
    // A new instance of the class with the constructor arguments of the APL expression.
    Ref make(const char16_t *cls, const std::u16string &args) {
        Word a = args.empty() ? 0 : apl(args);
        return keep(call<Ref>(t, 4, list, cls, (int64_t)0, &a));
    }
    std::u16string display(Ref r) {
        Word s = 0;
        call<void>(t, 51, r, (Ref) nullptr, &s);
        std::u16string text = s ? chars_of(s) : u"(none)";
        slot_release(&s);
        return text;
    }
};

TEST_F(NetBridge, DomainsHaveTheirOwnTablesAndUnload) {
    EXPECT_EQ(t[0], 1u);
    int32_t first = lib().domain_id(services(), cell[0]);
    EXPECT_GT(first, 0);
    uint64_t cell2[3] = {};
    uintptr_t *t2 = lib().init(services(), u"Quorva160UnicodeDomain#1", cell2);
    ASSERT_TRUE(t2);
    EXPECT_NE(t2, t);
    int32_t second = lib().domain_id(services(), cell2[0]);
    EXPECT_NE(second, first);
    EXPECT_EQ(lib().domain_id(services(), 12345), -1);
    // A reference of the second domain reads as released once the domain is gone.
    std::u16string text = u"mscorlib.dll";
    Ref l2 = call<Ref>(t2, 38, (int64_t)0, (Ref) nullptr, text.c_str());
    Ref type = nullptr;
    EXPECT_EQ(call<int>(t2, 19, l2, u"System.DateTime", &type), 1);
    EXPECT_EQ(lib().bin(services(), cell2, 0), 0);
    EXPECT_EQ(t2[0], 0u);
    EXPECT_EQ(lib().domain_id(services(), cell2[0]), -1);
    EXPECT_EQ(*reinterpret_cast<uint64_t *>(type), 0u);  // the handle is gone
    EXPECT_EQ(call<int>(t2, 6, type), 0);                // and the table does nothing
    EXPECT_EQ(lib().domain_id(services(), cell[0]), first);
    EXPECT_EQ(lib().version() >> 16 & 0xFFFF, 26276u);
}

TEST_F(NetBridge, AssemblyFilesLoadOrSayWhyNot) {
    char16_t error[1024] = {u'x'};
    EXPECT_EQ(call<int32_t>(t, 37, u16(U"" NETBRIDGE_TEST_DLL).c_str(), 1, error, 1024), 1);
    EXPECT_EQ(error[0], 0);
    EXPECT_EQ(call<int32_t>(t, 37, u"/nonexistent/None.dll", 1, error, 1024), 0);
    EXPECT_NE(error[0], 0);
    // The browser's load reports the library's reason in the Status window.
    bridge_test_install(reinterpret_cast<const BridgeFn *>(t));
    status_capture_begin();
    EXPECT_EQ(net_load_assembly_file(u"/nonexistent/None.dll"), 0);
    EXPECT_EQ(net_load_assembly_file(u16(U"" NETBRIDGE_TEST_DLL)), 1);
    std::string shown = status_capture_end();
    bridge_test_install(nullptr);
    EXPECT_EQ(shown.rfind("The assembly could not be loaded. The error reported was: \"", 0), 0u) << shown;
    EXPECT_EQ(std::count(shown.begin(), shown.end(), '\n'), 1) << shown;
}

TEST_F(NetBridge, UnloadingEverythingKeepsTheRuntime) {
    EXPECT_EQ(lib().bin(services(), netbridge_cell, 1), 0);
    EXPECT_EQ(t[0], 0u);
    EXPECT_EQ(netbridge_cell[0], 0u);
    shared_domain(u"Quorva160UnicodeDomain#2");  // the tests after this one use it
    t = netbridge_table;
    EXPECT_GT(lib().domain_id(services(), netbridge_cell[0]), 0);
    Word version = 0;
    call<void>(t, 98, &version);
    EXPECT_FALSE(chars_of(version).empty());
    slot_release(&version);
}

TEST_F(NetBridge, TypesAndNamespacesThroughTheAssemblyList) {
    Ref type = nullptr;
    EXPECT_EQ(call<int>(t, 19, list, u"System.DateTime", &type), 1);
    ASSERT_TRUE(keep(type));
    EXPECT_EQ(*reinterpret_cast<int32_t *>(static_cast<char *>(type) + 8),
              lib().domain_id(services(), cell[0]));
    EXPECT_EQ(*reinterpret_cast<uintptr_t **>(static_cast<char *>(type) + 16), t);
    EXPECT_EQ(call<int>(t, 6, type), 2);  // a sealed value type
    Ref point = nullptr;
    EXPECT_EQ(call<int>(t, 19, list, u"NetTest.Point", &point), 1);
    keep(point);
    EXPECT_EQ(call<int>(t, 6, point), 1);
    Ref none = nullptr;
    EXPECT_EQ(call<int>(t, 19, list, u"System.NoSuch", &none), 0);
    EXPECT_FALSE(none);
    EXPECT_NE(call<int>(t, 20, list, u"System.Collections"), 0);
    EXPECT_EQ(call<int>(t, 20, list, u"System.DateTime"), 0);
    // Slot 47: a full name found in any assembly of the domain, without a list.
    Ref full = call<Ref>(t, 47, (int64_t)0, u"NetTest.Point");
    ASSERT_TRUE(keep(full));
    EXPECT_NE(call<int>(t, 46, full, point), 0);
    EXPECT_EQ(call<Ref>(t, 47, (int64_t)0, u"NetTest.NoSuch"), nullptr);
}

// Every undefined name asks slots 19 and 20 under each ⎕USING entry: enough probes for the
// runtime to collect while one is asked (the process aborted in the collector before: the
// calling thread was taken to be in a blocking call). A namespace is known by any leading part
// of a type's namespace, from each assembly of the list.
TEST_F(NetBridge, ProbesGoOnAcrossCollections) {
    // Long names: the texts the library makes of them fill the runtime's young space quickly.
    std::u16string name = u"System." + std::u16string(3000, u'N');
    int found = 0;
    for (int i = 0; i < 400; i++) {
        Ref type = nullptr;
        found += call<int>(t, 19, list, name.c_str(), &type) + call<int>(t, 20, list, name.c_str());
    }
    EXPECT_EQ(found, 0);
    for (const char16_t *name : {u"System", u"System.Collections.Generic", u"NetTest", u"System.Data"})
        EXPECT_NE(call<int>(t, 20, list, name), 0) << std::string(name, name + std::char_traits<char16_t>::length(name));
    for (const char16_t *name : {u"System.Coll", u"Sys", u"", u"System.Collections.Generic.List`1"})
        EXPECT_EQ(call<int>(t, 20, list, name), 0) << std::string(name, name + std::char_traits<char16_t>::length(name));
}

TEST_F(NetBridge, InstancesDisplayNamesAndMembers) {
    Ref p = make(u"NetTest.Point", u"7 'qz'");
    ASSERT_TRUE(p);
    EXPECT_EQ(display(p), u"qz@7");
    char16_t name[64];
    EXPECT_EQ(call<int>(t, 11, p, (Ref) nullptr, name, 64, 0), 13);
    EXPECT_EQ(std::u16string(name), u"NetTest.Point");
    struct Case {
        int selection;
        const char *names;
    } cases[] = {{4, "Name X"},
                 {8, "Equals GetHashCode GetType Move Rename ToString"},
                 {256, "Moved Renamed"}};
    for (const Case &c : cases) {
        Word names = call<Word>(t, 77, p, (Ref) nullptr, c.selection, 0, (uint64_t)0);
        ASSERT_TRUE(names) << c.selection;
        std::string joined;
        Word *a = ws_ptr(names);
        for (Word i = 0; i < ws_array_count(a); i++) {
            std::u16string s = chars_of(ws_array_data(a)[i]);
            joined += (i ? " " : "") + std::string(s.begin(), s.end());
        }
        EXPECT_EQ(joined, c.names) << c.selection;
        slot_release(&names);
    }
    EXPECT_TRUE(make(u"NetTest.Point", u"5"));  // one argument, the other constructor
}

TEST_F(NetBridge, SameObjectAndFurtherReferences) {
    Word s0 = 0;
    Ref p = call<Ref>(t, 4, list, u"NetTest.Point", (int64_t)0, &s0);
    EXPECT_FALSE(p);  // no constructor without arguments: an exception, recorded
    EXPECT_NE(bridge_current_exception, 0u);
    p = call<Ref>(t, 4, list, u"NetTest.Point", (int64_t)0, &(s0 = apl(u"2 'ab'")));
    ASSERT_TRUE(p);
    Ref again = call<Ref>(t, 49, p);
    EXPECT_NE(call<int>(t, 46, p, again), 0);
    int same = 0;  // a thread of its own is attached on its first call
    std::thread([&] { same = call<int>(t, 46, again, p); }).join();
    EXPECT_NE(same, 0);
    Word s = apl(u"'abc'");
    Ref s1 = keep(call<Ref>(t, 69, &s, (Ref) nullptr, (uint64_t)0));
    Ref s2 = keep(call<Ref>(t, 69, &s, (Ref) nullptr, (uint64_t)0));
    EXPECT_EQ(call<int>(t, 46, s1, s2), 0);
    EXPECT_NE(call<int>(t, 46, s1, s1), 0);
    // The further reference outlives the first.
    call<void>(t, 10, p);
    EXPECT_EQ(display(again), u"ab@2");
    call<void>(t, 10, again);
}

TEST_F(NetBridge, ValuesGoThereAndBack) {
    const char16_t *cases[] = {
        u"1", u"0", u"42", u"¯1000", u"100000", u"3.5", u"'a'", u"'abc'", u"''",
        u"2 3⍴'abcdef'", u"1 2 3", u"1 0 1 1", u"2 2⍴1.5 2 3 4", u"2 3⍴⍳6",
        u"(1 2)'ab' 3", u"0.5+⍳5", u"(1 'x')('yz' 'w')", u"⎕NULL", u"'a' 'bc'", u"⍳0",
    };
    for (const char16_t *expr : cases) {
        Word v = apl(expr);
        ASSERT_TRUE(v) << std::string(expr, expr + std::char_traits<char16_t>::length(expr)).size();
        Ref r = call<Ref>(t, 69, &v, (Ref) nullptr, (uint64_t)0);
        ASSERT_TRUE(r);
        Word back = call<Word>(t, 65, r, 0);
        ASSERT_TRUE(back);
        EXPECT_TRUE(arrays_match(v, back)) << netbridge_test_shape(v) << " " << netbridge_test_shape(back);
        slot_release(&back);
        call<void>(t, 10, r);
    }
    // Decimals, and 64-bit integers beyond 2*53 as exact decimals.
    harness_run({u"⎕FR←1287", u"d←0.1 2.5"});
    Word d = harness_value(u"d");
    Ref rd = keep(call<Ref>(t, 69, &d, (Ref) nullptr, (uint64_t)0));
    Word dback = call<Word>(t, 65, rd, 0);
    EXPECT_TRUE(arrays_match(d, dback));
    slot_release(&dback);
    Word big = ws_word(testheap_int_array(ET_INT64, {(int64_t(1) << 53) + 1}, {}));
    Ref rb = keep(call<Ref>(t, 69, &big, (Ref) nullptr, (uint64_t)0));
    Word bback = call<Word>(t, 65, rb, 0);
    ASSERT_TRUE(bback);
    EXPECT_EQ(ws_elem_type(ws_ptr(bback)), ET_DEC128);
    EXPECT_EQ(dec_to_int64(reinterpret_cast<const decQuad *>(ws_array_data(ws_ptr(bback)))),
              (int64_t(1) << 53) + 1);
    slot_release(&bback);
    slot_release(&big);
    // Complex numbers have no .NET value.
    Word z = apl(u"0J1");
    EXPECT_FALSE(call<Ref>(t, 69, &z, (Ref) nullptr, (uint64_t)0));
}

TEST_F(NetBridge, ObjectsBecomeSpacesAndComeBack) {
    Ref date = make(u"System.DateTime", u"2024 1 2");
    ASSERT_TRUE(date);
    Word space = call<Word>(t, 65, date, 0);
    ASSERT_TRUE(space);
    Ref bound = reinterpret_cast<Ref>(ns_net_ref(space));
    ASSERT_TRUE(bound);
    keep(bound);
    EXPECT_NE(call<int>(t, 46, bound, date), 0);
    // The space converts back to the same object, also inside a nested value.
    LocalRoot held;
    roots_link(&held, space);
    harness_insert_symbol(u"s");
    harness_run({u"n←1 2", u"n←(n)(n)"});
    Ref r = keep(call<Ref>(t, 69, &held.value, (Ref) nullptr, (uint64_t)0));
    EXPECT_NE(call<int>(t, 46, r, date), 0);
    roots_unlink(&held);
    bridge_test_bind(held.value, 0);
    slot_release(&held.value);
}

TEST_F(NetBridge, Enumerators) {
    Ref l = make(u"System.Collections.Generic.List`1[System.Int32]", u"⊂3 1 4");
    ASSERT_TRUE(l);
    Ref e = keep(call<Ref>(t, 57, l));
    ASSERT_TRUE(e);
    // Items one at a time as APL values, then the ones the enumerator has left as one vector;
    // nothing at the end.
    LocalRoot item;
    roots_link(&item, 0);
    EXPECT_EQ(call<int>(t, 58, e, &item.value), 0);
    ASSERT_TRUE(item.value);
    EXPECT_EQ(pk_item_as_int(ws_ptr(item.value), 0, -1), 3);
    slot_release(&item.value);
    Word all = 0;
    EXPECT_EQ(call<int>(t, 59, e, &all), 0);
    EXPECT_TRUE(arrays_match(all, apl(u"1 4")));
    slot_release(&all);
    EXPECT_EQ(call<int>(t, 58, e, &item.value), 0);
    EXPECT_FALSE(item.value);
    roots_unlink(&item);
    // Of the collection itself: every item.
    EXPECT_EQ(call<int>(t, 59, l, &all), 0);
    EXPECT_TRUE(arrays_match(all, apl(u"3 1 4")));
    slot_release(&all);
    Ref p = make(u"NetTest.Point", u"1");
    EXPECT_FALSE(call<Ref>(t, 57, p));
}

TEST_F(NetBridge, NativeFaultsReachTheCrashHandler) {
    ASSERT_TRUE(netbridge_test_crash_installed);
    // A page that cannot be written: a fault the sanitizers do not stop first.
    void *page = mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(page, MAP_FAILED);
    pid_t child = fork();
    if (child == 0) {
        *static_cast<volatile int *>(page) = 1;
        _exit(0);
    }
    munmap(page, 4096);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 77) << status;
}

TEST_F(NetBridge, ManagedFaultsAreExceptions) {
    Ref f = make(u"NetTest.Faulty", u"⊂'ok'");
    ASSERT_TRUE(f);
    EXPECT_EQ(display(f), u"(none)");  // ToString raised
    ASSERT_NE(bridge_current_exception, 0u);
    Ref exc = keep(reinterpret_cast<Ref>(bridge_current_exception));
    char16_t text[257];
    int n = call<int>(t, 45, exc, text, (uint64_t)0);
    EXPECT_GT(n, 0);
    EXPECT_NE(std::u16string(text).find(u"Object reference not set"), std::u16string::npos);
    bridge_current_exception = 0;
    EXPECT_FALSE(make(u"NetTest.Faulty", u"⎕NULL"));  // the constructor raised
    EXPECT_NE(bridge_current_exception, 0u);
    keep(reinterpret_cast<Ref>(bridge_current_exception));
}

// A member's reference by name (slot 8), kept for release; its kind into *kind.
Ref member_of(NetBridge &b, Ref object, Ref type, const char16_t *name, int32_t *kind) {
    Ref m = nullptr;
    *kind = call<int>(b.t, 8, object, type, name, kind, &m, 4);
    return b.keep(m);
}

TEST_F(NetBridge, MembersEventsAndDisposal) {
    Ref n = make(u"NetTest.Notifier", u"");
    ASSERT_TRUE(n);
    int32_t kind = 0;
    Ref last = member_of(*this, n, nullptr, u"Last", &kind);
    EXPECT_EQ(kind, 1);  // a field
    EXPECT_FALSE(member_of(*this, n, nullptr, u"NoSuch", &kind));
    EXPECT_EQ(kind, 0);
    // An event raised with arguments reaches the handler, which records them.
    Word args = apl(u"'moved' 3");
    EXPECT_EQ(call<int>(t, 27, n, u"Named", &args), 0);
    slot_release(&args);
    Word v = 0;
    EXPECT_EQ(call<int>(t, 17, n, last, &v), 0);
    EXPECT_EQ(chars_of(v), u"moved 3");
    slot_release(&v);
    // A handler of the standard signature gets the object as its sender.
    Word none = apl(u"⍬");
    EXPECT_EQ(call<int>(t, 27, n, u"Changed", &none), 0);
    slot_release(&none);
    EXPECT_EQ(call<int>(t, 17, n, last, &v), 0);
    EXPECT_EQ(chars_of(v), u"Changed by me");
    slot_release(&v);
    Word bad = apl(u"⍬");
    EXPECT_EQ(call<int>(t, 27, n, u"NoSuchEvent", &bad), 90);
    slot_release(&bad);
    keep(reinterpret_cast<Ref>(bridge_current_exception));
    // Disposal: every object given that can be disposed of is.
    Ref type = nullptr;
    ASSERT_EQ(call<int>(t, 19, list, u"NetTest.Counter", &type), 1);
    keep(type);
    Ref disposed = member_of(*this, nullptr, type, u"Disposed", &kind);
    Word before = 0;
    call<int>(t, 17, (Ref) nullptr, disposed, &before);
    Ref c1 = make(u"NetTest.Counter", u""), c2 = make(u"NetTest.Counter", u"");
    Ref both[] = {c1, n, c2};
    call<void>(t, 97, both, (int64_t)3);
    Word after = 0;
    call<int>(t, 17, (Ref) nullptr, disposed, &after);
    EXPECT_EQ(pk_item_as_int(ws_ptr(after), 0, 0) - pk_item_as_int(ws_ptr(before), 0, 0), 2);
    slot_release(&before);
    slot_release(&after);
}

// Events bound to APL callbacks (slots 5 and 14): the callback is called through the service
// block the binding was made with (here one whose call_named_in records), with the event's name
// and arguments, for the callback's object index; the object's own handlers still run; a
// binding detached calls nothing more. Slot 14 answers the object's record of its bindings,
// which the interpreter keeps in the object's data slot and gives back.
// Slot 14 and a copy of the interpreter's service block whose call_named_in is the test's.
typedef void *(*BindFn)(const uintptr_t *, const void *, void *, int32_t, Ref, int32_t, int32_t, const char16_t *,
                        const char16_t *, int32_t);
struct CallbackServices {
    std::vector<ServiceEntry> entries;
    ServiceObject interp;
    ServiceBlock block;
    explicit CallbackServices(ServiceEntry call_named_in)
        : entries(xthread_service_block()->objects[SB_INTERPRETER]->table,
                  xthread_service_block()->objects[SB_INTERPRETER]->table + SB_INTERPRETER_ENTRIES),
          interp{nullptr}, block(*xthread_service_block()) {
        entries[SB_CALL_NAMED_IN] = call_named_in;
        interp.table = entries.data();
        block.objects[SB_INTERPRETER] = &interp;
    }
};

struct EventCall {
    int32_t index;
    std::u16string name;
    Word value;
};
std::vector<EventCall> event_calls;
int64_t record_event_call(const ServiceObject *, const BridgeFn *, int32_t index, const char16_t *name,
                          Word *slot) {
    event_calls.push_back({index, name, *slot ? ws_counted(*slot) : 0});
    return 0;
}

TEST_F(NetBridge, EventsBoundToAplCallbacks) {
    Ref n = make(u"NetTest.Notifier", u"");
    ASSERT_TRUE(n);
    EXPECT_EQ(call<int>(t, 5, n, (Ref) nullptr, u"Named"), 1);
    EXPECT_EQ(call<int>(t, 5, n, (Ref) nullptr, u"changed"), 1);
    EXPECT_EQ(call<int>(t, 5, n, (Ref) nullptr, u"NoSuch"), 0);
    EXPECT_EQ(call<int>(t, 5, (Ref) nullptr, n, u"Named"), 1) << "the second reference";
    // The service block of the test: the interpreter's, its call_named_in entry recording.
    CallbackServices callbacks(reinterpret_cast<ServiceEntry>(record_event_call));
    const ServiceBlock &block = callbacks.block;
    BindFn bind = reinterpret_cast<BindFn>(t[14]);
    event_calls.clear();
    void *named = bind(t, &block, nullptr, 2, n, 7, 0, u"Named", u"OnNamed", 0);
    ASSERT_TRUE(named);
    void *changed = bind(t, &block, named, 2, n, 8, 0, u"Changed", u"OnChanged", 0);
    EXPECT_EQ(changed, named) << "one record for the object's events";
    Word args = apl(u"'moved' 3");
    EXPECT_EQ(call<int>(t, 27, n, u"Named", &args), 0);
    slot_release(&args);
    Word none = apl(u"⍬");
    EXPECT_EQ(call<int>(t, 27, n, u"Changed", &none), 0);
    slot_release(&none);
    ASSERT_EQ(event_calls.size(), 2u);
    EXPECT_EQ(event_calls[0].index, 7);
    EXPECT_EQ(event_calls[0].name, u"OnNamed");
    Word v = event_calls[0].value;
    ASSERT_TRUE(v && ws_kind(ws_ptr(v)) == BK_NESTED && ws_array_count(ws_ptr(v)) == 3) << netbridge_test_shape(v);
    EXPECT_EQ(chars_of(ws_array_data(ws_ptr(v))[0]), u"Named");
    EXPECT_EQ(chars_of(ws_array_data(ws_ptr(v))[1]), u"moved");
    EXPECT_EQ(pk_item_as_int(ws_ptr(ws_array_data(ws_ptr(v))[2]), 0, -1), 3);
    // EventHandler's sender and event data come as the event's arguments.
    EXPECT_EQ(event_calls[1].index, 8);
    Word c = event_calls[1].value;
    ASSERT_TRUE(c && ws_array_count(ws_ptr(c)) == 3) << netbridge_test_shape(c);
    EXPECT_EQ(chars_of(ws_array_data(ws_ptr(c))[0]), u"Changed");
    // The object's own handler ran too.
    int32_t kind = 0;
    Ref last = member_of(*this, n, nullptr, u"Last", &kind);
    Word l = 0;
    EXPECT_EQ(call<int>(t, 17, n, last, &l), 0);
    EXPECT_EQ(chars_of(l), u"Changed by me");
    slot_release(&l);
    // Another callback for the same event; then detached: nothing more is called.
    EXPECT_EQ(bind(t, &block, named, 2, n, 9, 0, u"Named", u"Other", 0), named);
    args = apl(u"'again' 4");
    EXPECT_EQ(call<int>(t, 27, n, u"Named", &args), 0);
    ASSERT_EQ(event_calls.size(), 3u);
    EXPECT_EQ(event_calls[2].index, 9);
    EXPECT_EQ(event_calls[2].name, u"Other");
    EXPECT_EQ(bind(t, &block, named, 2, n, 1, 0, u"Named", nullptr, 0), named);
    EXPECT_EQ(bind(t, &block, named, 2, n, 1, 0, u"Changed", nullptr, 0), named);
    EXPECT_EQ(bind(t, &block, named, 2, n, 1, 0, u"Changed", nullptr, 0), named) << "detached again: nothing";
    EXPECT_EQ(call<int>(t, 27, n, u"Named", &args), 0);
    slot_release(&args);
    EXPECT_EQ(event_calls.size(), 3u);
    // No such event: nothing bound, the exception recorded.
    bridge_current_exception = 0;
    EXPECT_EQ(bind(t, &block, named, 2, n, 1, 0, u"NoSuch", u"F", 0), nullptr);
    EXPECT_NE(bridge_current_exception, 0u);
    keep(reinterpret_cast<Ref>(bridge_current_exception));
    for (EventCall &e : event_calls) slot_release(&e.value);
    event_calls.clear();
}

// An event a .NET thread raises while the interpreter runs APL of its own: the callback waits for
// the interpreter's turn, which this thread (standing for the interpreter) hands over only at its
// service points, so the callback never runs while "APL" runs here; every callback comes.
std::atomic<bool> netbridge_main_in_apl{false};
std::atomic<int> netbridge_overlaps{0}, netbridge_fired{0}, netbridge_work{0};
int64_t count_event_call(const ServiceObject *, const BridgeFn *, int32_t, const char16_t *, Word *) {
    if (netbridge_main_in_apl) netbridge_overlaps++;
    netbridge_fired++;
    return 0;
}

TEST_F(NetBridge, EventsFromDotNetThreadsWaitForTheInterpretersTurn) {
    Ref n = make(u"NetTest.Notifier", u"");
    ASSERT_TRUE(n);
    ASSERT_TRUE(xthread_service_block()->lock);
    CallbackServices callbacks(reinterpret_cast<ServiceEntry>(count_event_call));
    const ServiceBlock &block = callbacks.block;
    BindFn bind = reinterpret_cast<BindFn>(t[14]);
    void *named = bind(t, &block, nullptr, 3, n, 3, 0, u"Named", u"OnNamed", 0);
    ASSERT_TRUE(named);
    interp_lock_hold();  // this thread runs "APL" from here on
    int32_t kind = 0;
    Ref start = member_of(*this, n, nullptr, u"NameOnThread", &kind);
    ASSERT_EQ(kind, 3);
    Word args = apl(u"'tick' 50");
    netbridge_overlaps = netbridge_fired = 0;
    ASSERT_EQ(call<int>(t, 13, n, start, &args, 1), 0);
    slot_release(&args);
    for (int spins = 0; netbridge_fired < 50 && spins < 1000000; spins++) {
        netbridge_main_in_apl = true;
        for (int i = 0; i < 200; i++) netbridge_work.fetch_add(1, std::memory_order_relaxed);
        netbridge_main_in_apl = false;
        interp_lock_yield();  // a line's service point
    }
    EXPECT_EQ(netbridge_fired, 50);
    EXPECT_EQ(netbridge_overlaps, 0);
    // An idle interpreter serves only when a request wakes its wait: the waiting callback posts one.
    args = apl(u"'idle' 3");
    netbridge_fired = 0;
    ASSERT_EQ(call<int>(t, 13, n, start, &args, 1), 0);
    slot_release(&args);
    for (int spins = 0; netbridge_fired < 3 && spins < 100000000; spins++)
        if (xthread_request_pending()) xthread_service();
    EXPECT_EQ(netbridge_fired, 3);
    EXPECT_EQ(bind(t, &block, named, 3, n, 3, 0, u"Named", nullptr, 0), named);
}

// While a slot that runs .NET code makes its APL result, the interpreter thread keeps the turn:
// no .NET thread may run APL beside that work in the heap (the turn is free only while the
// managed code itself runs, as the test above shows).
struct HeapWorkServices {
    std::vector<ServiceEntry> entries;
    ServiceObject memory;
    ServiceBlock block;
    HeapWorkServices()
        : entries(xthread_service_block()->objects[SB_MEMORY]->table,
                  xthread_service_block()->objects[SB_MEMORY]->table + SB_MEMORY_ENTRIES),
          memory{nullptr}, block(*xthread_service_block()) {
        entries[SM_TEXT_ENTRY] = reinterpret_cast<ServiceEntry>(text_in_turn);
        memory.table = entries.data();
        block.objects[SB_MEMORY] = &memory;
    }
    static const int SM_TEXT_ENTRY = 14;  // chars32: a text made for a result
    static int texts, outside;
    typedef Word (*TextFn)(const ServiceObject *, const char16_t *, int32_t);
    static Word text_in_turn(const ServiceObject *o, const char16_t *text, int32_t n) {
        texts++;
        // Another thread gets the turn only when this one has given it up.
        InterpLock *lock = static_cast<InterpLock *>(xthread_service_block()->lock);
        std::thread other([&] {
            if (pthread_mutex_trylock(&lock->turn) == 0) {
                outside++;
                pthread_mutex_unlock(&lock->turn);
            }
        });
        other.join();
        TextFn made = reinterpret_cast<TextFn>(xthread_service_block()->objects[SB_MEMORY]->table[SM_TEXT_ENTRY]);
        return made(o, text, n);
    }
};
int HeapWorkServices::texts, HeapWorkServices::outside;

TEST_F(NetBridge, ResultsAreMadeInTheInterpretersTurn) {
    Ref n = make(u"NetTest.Notifier", u"");
    ASSERT_TRUE(n);
    ASSERT_TRUE(xthread_service_block()->lock);
    interp_lock_hold();  // this thread runs "APL" from here on
    HeapWorkServices services;
    HeapWorkServices::texts = HeapWorkServices::outside = 0;
    typedef void (*DisplayFn)(const uintptr_t *, const void *, Ref, Ref, Word *);
    Word s = 0;
    reinterpret_cast<DisplayFn>(t[51])(t, &services.block, n, nullptr, &s);
    ASSERT_TRUE(s);
    slot_release(&s);
    EXPECT_EQ(HeapWorkServices::texts, 1);
    EXPECT_EQ(HeapWorkServices::outside, 0) << "another thread could run APL while the result was made";
}

// The event bindings of a domain go with it: its binding is no longer known afterwards.
TEST_F(NetBridge, EventBindingsGoWithTheirDomain) {
    uint64_t other[3] = {};
    uintptr_t *t2 = lib().init(services(), u"Quorva160UnicodeDomain#B", other);
    ASSERT_TRUE(t2);
    std::u16string text = u"mscorlib.dll," + u16(U"" NETBRIDGE_TEST_DLL);
    Ref list2 = call<Ref>(t2, 38, (int64_t)0, (Ref) nullptr, text.c_str());
    Ref n = call<Ref>(t2, 4, list2, u"NetTest.Notifier", (int64_t)0, (Word *)nullptr);
    ASSERT_TRUE(n);
    void *named = reinterpret_cast<BindFn>(t2[14])(t2, services(), nullptr, 3, n, 3, 0, u"Named", u"OnNamed", 0);
    ASSERT_TRUE(named);
    EXPECT_EQ(reinterpret_cast<BindFn>(t[14])(t, services(), named, 4, nullptr, 4, 0, u"Named", u"F", 0), named)
        << "a live record is known to every table";
    call<void>(t2, 10, n);
    call<void>(t2, 10, list2);
    EXPECT_EQ(lib().bin(services(), other, 0), 0);
    EXPECT_EQ(reinterpret_cast<BindFn>(t[14])(t, services(), named, 4, nullptr, 4, 0, u"Named", u"F", 0), nullptr);
}

// A record without a member, with an object and its type, runs a constructor of the type's
// base class on the object (slot 33): the one whose parameters take the arguments; none fits:
// an exception.
TEST_F(NetBridge, BaseConstructorsRunOnTheObject) {
    Ref o = make(u"NetTest.FromBased", u"");
    ASSERT_TRUE(o);
    Ref type = nullptr;
    ASSERT_EQ(call<int>(t, 19, list, u"NetTest.FromBased", &type), 1);
    keep(type);
    int32_t kind = 0;
    Ref made = member_of(*this, o, nullptr, u"Made", &kind);
    struct Case {
        const char16_t *args;
        int status;
        const char16_t *made;
    } cases[] = {{u"'x' 4", 0, u"x 4"}, {u",5", 0, u"int 5"}, {u"1 2 3", 90, u"int 5"}};
    for (const Case &c : cases) {
        NetCallRecord rec = {};
        rec.size = sizeof rec;
        rec.object = reinterpret_cast<uint64_t>(o);
        rec.type = reinterpret_cast<uint64_t>(type);
        roots_link(&rec.value, apl(c.args));
        bridge_current_exception = 0;
        EXPECT_EQ(call<int>(t, 33, &rec), c.status);
        roots_unlink(&rec.value);
        if (c.status) keep(reinterpret_cast<Ref>(bridge_current_exception));
        else EXPECT_EQ(rec.value.value, 0) << "no result";
        slot_release(&rec.value.value);
        Word v = 0;
        EXPECT_EQ(call<int>(t, 17, o, made, &v), 0);
        EXPECT_EQ(chars_of(v), c.made);
        slot_release(&v);
    }
}

TEST_F(NetBridge, CallRecordsChooseOverloads) {
    Ref type = nullptr;
    ASSERT_EQ(call<int>(t, 19, list, u"NetTest.Probe", &type), 1);
    keep(type);
    int32_t kind = 0;
    Ref half = member_of(*this, nullptr, type, u"Half", &kind);
    EXPECT_EQ(kind, 3);
    Ref dbl = nullptr;
    ASSERT_EQ(call<int>(t, 19, list, u"System.Double", &dbl), 1);
    keep(dbl);
    struct Case {
        const char16_t *arg;
        bool by_double;
        double expect;
    } cases[] = {{u"3", false, 1}, {u"3", true, 1.5}, {u"2.5", false, 1.25}};
    for (const Case &c : cases) {
        NetCallRecord rec = {};
        rec.size = sizeof rec;
        rec.member = (uint64_t)(uintptr_t)half;
        uint64_t types[2] = {(uint64_t)(uintptr_t)dbl, 0};
        if (c.by_double) rec.overload_types = types;
        roots_link(&rec.value, apl(c.arg));
        ws_add_ref(rec.value.value);
        EXPECT_EQ(call<int>(t, 35, &rec), 0);
        roots_unlink(&rec.value);
        EXPECT_DOUBLE_EQ(pk_item_as_double(ws_ptr(rec.value.value), 0, -1), c.expect);
        slot_release(&rec.value.value);
    }
    // Math.Max of 3 4: by the values the Int32 overload, by two Double types the Double one,
    // whose result comes back as a double.
    Ref math = nullptr;
    ASSERT_EQ(call<int>(t, 19, list, u"System.Math", &math), 1);
    keep(math);
    Ref max = member_of(*this, nullptr, math, u"Max", &kind);
    uint64_t doubles[3] = {(uint64_t)(uintptr_t)dbl, (uint64_t)(uintptr_t)dbl, 0};
    for (bool by_double : {false, true}) {
        NetCallRecord rec = {};
        rec.size = sizeof rec;
        rec.member = (uint64_t)(uintptr_t)max;
        if (by_double) rec.overload_types = doubles;
        roots_link(&rec.value, apl(u"3 4"));
        ws_add_ref(rec.value.value);
        EXPECT_EQ(call<int>(t, 35, &rec), 0);
        roots_unlink(&rec.value);
        EXPECT_EQ(ws_elem_type(ws_ptr(rec.value.value)) == ET_DOUBLE, by_double);
        EXPECT_DOUBLE_EQ(pk_item_as_double(ws_ptr(rec.value.value), 0, -1), 4);
        slot_release(&rec.value.value);
    }
}

TEST_F(NetBridge, DataTablesBothWays) {
    Ref dt = make(u"NetTest.Tables", u"");
    ASSERT_TRUE(dt);
    Word rows = apl(u"(3 2⍴1 'a' 2 'bc' 3 'd')");
    ws_add_ref(rows);
    Word options = apl(u"⍬ ⍬ ⍬ ⍬");
    ws_add_ref(options);
    EXPECT_EQ(call<int>(t, 90, dt, &rows, options), 0);
    Word back = 0;
    EXPECT_EQ(call<int>(t, 91, dt, &back, options), 0);
    ASSERT_TRUE(back);
    EXPECT_TRUE(arrays_match(back, apl(u"3 2⍴1 (,'a') 2 'bc' 3 (,'d')")));
    slot_release(&back);
    // A cell that does not convert to its column's type is an exception.
    Word wrong = apl(u"1 2⍴'xy' 'z'");
    ws_add_ref(wrong);
    EXPECT_EQ(call<int>(t, 90, dt, &wrong, options), 90);
    keep(reinterpret_cast<Ref>(bridge_current_exception));
    slot_release(&wrong);
    slot_release(&rows);
    slot_release(&options);
}

}  // namespace
