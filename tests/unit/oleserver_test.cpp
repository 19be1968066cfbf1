// Served APL objects through their class objects, with the test as the C++ client: instances by
// RunMode, registration, aggregation, counting, revocation, class information, the small
// enumerators, and the end of a server process whose last client went.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <functional>

#include <string>
#include <vector>

#include "app.h"
#include "cmdline.h"
#include "com/preview.h"
#include "com/server/axcontrol.h"
#include "com/server/axinterfaces.h"
#include "com/server/enumerators.h"
#include "com/server/server.h"
#include "com/server/istream.h"
#include "com/server/persist.h"
#include "com/server/servercall.h"
#include "comtestmemory.h"
#include "com/vconv.h"
#include "configsandbox.h"
#include "crash_harness.h"
#include "gui/events/forms.h"
#include "gui/events/evqueue.h"
#include "gui/guiobj.h"
#include "gui/objlife.h"
#include "guitest.h"
#include "host/draw/bitmap.h"
#include "ideharness.h"
#include "ide/traceform/formopen.h"
#include "editor/editrec.h"
#include "editor/lines.h"
#include "editor/wintable.h"
#include "host/system/resource.h"
#include "host/draw/dc.h"
#include "host/draw/gdi.h"
#include "host/draw/text.h"
#include "host/window/user.h"
#include "host/com/comruntime.h"
#include "host/com/guid.h"
#include "host/system/registry.h"
#include "host/window/dialogbox.h"
#include "host/window/msgloop.h"
#include "editor/status.h"
#include "host/draw/font.h"
#include "ide/bind.h"
#include "memory/pockutil.h"
#include "names/ns.h"
#include "resstub.h"
#include "names/symtab.h"
#include "session/pump.h"
#include "session/streams.h"
#include "com/server/exportdef.h"
#include "com/server/register.h"
#include "com/server/tlbgen.h"
#include "statuscapture.h"
#include "testpaths.h"
#include "typelibtest.h"
#include "wsimage/image.h"

namespace {

const HResult NOT_CONNECTED = (HResult)0x800401FD;

// An outer unknown that counts what reaches it and answers IUnknown with itself.
struct Outer {
    ComObject head{};
    int queries = 0, addrefs = 0, releases = 0;
    static Outer *of(ComObject *o) { return reinterpret_cast<Outer *>(o); }
    static HResult query(ComObject *self, const ComGuid *, ComObject **out) {
        of(self)->queries++;
        *out = self;
        return COM_S_OK;
    }
    static uint32_t addref(ComObject *self) { return (uint32_t)++of(self)->addrefs; }
    static uint32_t release(ComObject *self) { return (uint32_t)++of(self)->releases; }
    static inline const ComFn vtable[3] = {com_fn(query), com_fn(addref), com_fn(release)};
    Outer() { head.vtable = vtable; }
};

struct OleServer : ::testing::Test {
    int saved_started = 0, saved_embedding = 0;
    void SetUp() override {
        guitest_begin();
        saved_started = err_main_started;
        saved_embedding = switch_embedding;
        err_main_started = 1;
        com_server_count = 0;
    }
    void TearDown() override {
        guitest_end();
        EXPECT_EQ(com_server_count, 0) << "every client reference given back";
        com_server_count = 0;
        err_main_started = saved_started;
        switch_embedding = saved_embedding;
    }
    static ComServerRecord *rec(Word index) { return gui_server_record(index); }
    // The class object of the object as a client holds it (counted).
    static ComObject *factory(Word index) {
        ComObject *f = rec(index)->interfaces[SERVED_CLASSFACTORY];
        com_add_ref(f);
        return f;
    }
    static HResult create(ComObject *f, ComObject *outer, const ComGuid &iid, ComObject **out) {
        return com_call<HResult>(f, 3, outer, &iid, out);
    }
    // The number of objects of a class in the table.
    static int count_class(int cls) {
        struct Count {
            int cls, n;
        } c{cls, 0};
        gui_for_each_object([](Word i, void *a) {
            Count *k = static_cast<Count *>(a);
            if (gui_object_class(i) == k->cls) k->n++;
            return 1;
        }, &c);
        return c.n;
    }
    // The value of a variable in an object's space (uncounted), 0 when none.
    static Word member(Word index, const char16_t *name) {
        SpaceSave save;
        ns_save_space(&save);
        ns_set_current(gui_object_block(index)[GOB_SPACE]);
        Word v = harness_value(name);
        ns_restore_saved(&save);
        return v;
    }
};

TEST_F(OleServer, MultiUseHandsOutAnonymousCopies) {
    guitest_run({u"'S'⎕WC'OLEServer'", u"S.v←42", u"S.⎕FX'r←Twice x' 'r←2×x'"});
    Word s = guitest_index(u"S");
    ASSERT_EQ(rec(s)->run_mode, RUNMODE_MULTIUSE);
    ComObject *f = factory(s), *a = nullptr, *b = nullptr;
    ASSERT_EQ(create(f, nullptr, IID_IDispatch, &a), COM_S_OK);
    ASSERT_EQ(create(f, nullptr, IID_IUnknown, &b), COM_S_OK);
    ASSERT_TRUE(a && b);
    Word ia = (Word)a->owner, ib = (Word)b->owner;
    EXPECT_NE(ia, s);
    EXPECT_NE(ia, ib) << "a copy for each client";
    EXPECT_EQ(count_class(GC_OLESERVER), 3);
    for (Word i : {ia, ib}) {
        EXPECT_TRUE(rec(i)->instance_flags & AXC_COPY);
        EXPECT_EQ(gui_parent_index(i), gui_parent_index(s));
        Word v = member(i, u"v");
        ASSERT_TRUE(ws_is_block(v) || v) << "the copy has the namespace's variables";
        EXPECT_EQ(rec(i)->dispinterface.d1, rec(s)->dispinterface.d1) << "one class, one dispinterface";
        EXPECT_EQ(rec(i)->interfaces[SERVED_CLASSFACTORY], nullptr) << "a copy makes no copies";
    }
    EXPECT_EQ(guitest_run({u"⎕NL 9"}), "S\n") << "the copies have no names";
    // Releasing every reference to a copy destroys it; the source stays.
    ComObject *d = nullptr;
    ASSERT_EQ(com_query(b, &IID_IDispatch, &d), COM_S_OK);
    EXPECT_EQ(com_release(b), 1u);
    EXPECT_TRUE(gui_object_find(ib));
    EXPECT_EQ(com_release(d), 0u);
    EXPECT_FALSE(gui_object_find(ib) && gui_object_class(ib) == GC_OLESERVER);
    com_release(a);
    EXPECT_EQ(count_class(GC_OLESERVER), 1);
    com_release(f);
    EXPECT_EQ(guitest_run({u"S.v", u"⎕NL 9"}), "42\nS\n");
}

TEST_F(OleServer, SingleUseAndRunningObjectHandOutThemselves) {
    switch_embedding = 1;
    guitest_run({u"'S'⎕WC'OLEServer' ('RunMode' 'SingleUse')", u"'R'⎕WC'OLEServer' ('RunMode' 'runningobject')"});
    Word s = guitest_index(u"S"), r = guitest_index(u"R");
    EXPECT_EQ(rec(s)->run_mode, RUNMODE_SINGLEUSE);
    EXPECT_EQ(rec(r)->run_mode, RUNMODE_RUNNING);
    for (Word i : {s, r}) {
        ComObject *f = factory(i), *x = nullptr, *y = nullptr;
        ASSERT_EQ(create(f, nullptr, IID_IDispatch, &x), COM_S_OK);
        ASSERT_EQ(create(f, nullptr, IID_IDispatch, &y), COM_S_OK);
        EXPECT_EQ(x, y) << "every client gets the object itself";
        EXPECT_EQ((Word)x->owner, i);
        com_release(x);
        com_release(y);
        com_release(f);
    }
    EXPECT_EQ(count_class(GC_OLESERVER), 2);
    ComObject *active = nullptr;
    EXPECT_EQ(GetActiveObject(&rec(r)->clsid, nullptr, &active), COM_S_OK);
    EXPECT_EQ((Word)active->owner, r) << "the running object is in the table";
    com_release(active);
    EXPECT_EQ(GetActiveObject(&rec(s)->clsid, nullptr, &active), MK_E_UNAVAILABLE);
    guitest_run({u"⎕EX'S' 'R'"});
}

TEST_F(OleServer, RegistrationNeedsEmbeddingAndATopLevelObject) {
    struct Case {
        int embedding;
        const char16_t *name;
        bool registered;
    } cases[] = {{0, u"S", false}, {1, u"S", true}, {1, u"S.N", false}};
    for (const Case &c : cases) {
        switch_embedding = c.embedding;
        int before = olesrv_registered_count;
        guitest_run({u"'S'⎕WC'OLEServer' ('RunMode' 'SingleUse')", std::u16string(u"'") + c.name + u"'⎕WC'OLEServer' ('RunMode' 'SingleUse')"});
        Word i = guitest_index(c.name);
        ComGuid clsid = rec(i)->clsid;
        ComObject *found = nullptr;
        HResult hr = CoGetClassObject(&clsid, CLSCTX_LOCAL_SERVER, nullptr, &IID_IClassFactory, &found);
        EXPECT_EQ(hr == COM_S_OK, c.registered) << (char)c.name[2] << c.embedding;
        EXPECT_EQ((rec(i)->flags & OLESRV_REGISTERED) != 0, c.registered);
        if (!c.name[1]) {
            EXPECT_EQ(olesrv_registered_count - before, c.registered ? 1 : 0);
        }
        if (found) {
            EXPECT_EQ(found, rec(i)->interfaces[SERVED_CLASSFACTORY]);
            com_release(found);
        }
        if (c.name[1]) {
            EXPECT_EQ(rec(i)->run_mode, RUNMODE_MULTIUSE) << "a nested server is MultiUse";
        }
        guitest_run({u"⎕EX'S'"});
        EXPECT_EQ(olesrv_registered_count, before) << "revoked with the object";
        EXPECT_EQ(CoGetClassObject(&clsid, CLSCTX_LOCAL_SERVER, nullptr, &IID_IClassFactory, &found),
                  REGDB_E_CLASSNOTREG);
    }
}

// A namespace handed to COM: a served OLEServer's IDispatch once an instance is out, a new
// instance's before; nothing for a plain namespace.
TEST_F(OleServer, TheDispatchANamespaceHandsOut) {
    guitest_run({u"'S'⎕WC'OLEServer'", u"'P'⎕NS''"});
    Word s = guitest_index(u"S");
    auto space = [](const char16_t *name) { return ns_space_of(harness_value(name)); };
    EXPECT_EQ(vconv_hooks.space_dispatch(space(u"P")), nullptr);
    ComObject *d = vconv_hooks.space_dispatch(space(u"S"));
    ASSERT_NE(d, nullptr);
    Word copy = (Word)d->owner;
    EXPECT_NE(copy, s) << "MultiUse: a new instance";
    EXPECT_EQ(com_release(d), 0u);
    EXPECT_FALSE(gui_object_find(copy) && gui_object_class(copy) == GC_OLESERVER) << "gone with its last release";
    // Once the object handed itself out, its own IDispatch.
    guitest_run({u"'R'⎕WC'OLEServer' ('RunMode' 'SingleUse')"});
    Word r = guitest_index(u"R");
    ComObject *f = factory(r), *u = nullptr;
    ASSERT_EQ(create(f, nullptr, IID_IUnknown, &u), COM_S_OK);
    d = vconv_hooks.space_dispatch(space(u"R"));
    EXPECT_EQ(d, rec(r)->interfaces[SERVED_DISPATCH]);
    com_release(d);
    com_release(u);
    com_release(f);
}

// ShowSession: the instance a client gets shows the session window, once, unless quiet.
TEST_F(OleServer, ShowSessionShowsTheSessionForAClient) {
    bool shown = SessionStreamShown[1], revealed = SessionStreamRevealed[1];
    uint32_t bound = app_bound_flags;
    SessionStreamShown[1] = true;
    struct Case {
        const char16_t *show;
        uint32_t bound;
        bool revealed;
    } cases[] = {{u"0", 0, false}, {u"1", 8, false}, {u"1", 0, true}};
    for (const Case &c : cases) {
        SessionStreamRevealed[1] = false;
        app_bound_flags = c.bound;
        guitest_run({std::u16string(u"'S'⎕WC'OLEServer' ('RunMode' 'SingleUse') ('ShowSession' ") + c.show + u")"});
        ComObject *f = factory(guitest_index(u"S")), *u = nullptr;
        ASSERT_EQ(create(f, nullptr, IID_IUnknown, &u), COM_S_OK);
        EXPECT_EQ(SessionStreamRevealed[1], c.revealed) << (char)c.show[0] << c.bound;
        com_release(u);
        com_release(f);
        guitest_run({u"⎕EX'S'"});
    }
    SessionStreamShown[1] = shown;
    SessionStreamRevealed[1] = revealed;
    app_bound_flags = bound;
}

TEST_F(OleServer, AggregationGoesToTheOuterUnknown) {
    guitest_run({u"'S'⎕WC'OLEServer'"});
    Word s = guitest_index(u"S");
    ComObject *f = factory(s), *inner = nullptr;
    Outer outer;
    EXPECT_EQ(create(f, &outer.head, IID_IDispatch, &inner), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(inner, nullptr);
    ASSERT_EQ(create(f, &outer.head, IID_IUnknown, &inner), COM_S_OK);
    Word copy = (Word)inner->owner;
    EXPECT_EQ(rec(copy)->outer, &outer.head);
    ComObject *disp = nullptr;
    ASSERT_EQ(com_query(inner, &IID_IDispatch, &disp), COM_S_OK) << "the inner unknown answers itself";
    EXPECT_EQ(outer.queries, 0);
    int addrefs = outer.addrefs;
    com_add_ref(disp);
    EXPECT_EQ(outer.addrefs, addrefs + 1);
    ComObject *other = nullptr;
    com_query(disp, &IID_IConnectionPoint, &other);
    EXPECT_EQ(outer.queries, 1);
    EXPECT_EQ(other, &outer.head) << "the outer answers";
    int releases = outer.releases;
    com_release(disp);
    com_release(disp);
    EXPECT_EQ(outer.releases, releases + 2);
    com_release(inner);
    EXPECT_FALSE(gui_object_find(copy) && gui_object_class(copy) == GC_OLESERVER) << "the last inner release";
    com_release(f);
}

TEST_F(OleServer, QueryInterfaceAnswers) {
    guitest_run({u"'S'⎕WC'OLEServer' ('RunMode' 'SingleUse')"});
    Word s = guitest_index(u"S");
    ComObject *f = factory(s), *u = nullptr;
    ASSERT_EQ(create(f, nullptr, IID_IUnknown, &u), COM_S_OK);
    struct Case {
        const ComGuid *iid;
        int slot;  // -1: not answered
    } cases[] = {
        {&rec(s)->dispinterface, SERVED_DISPATCH}, {&IID_IDispatch, SERVED_DISPATCH},
        {&IID_IClassFactory, SERVED_CLASSFACTORY}, {&IID_IConnectionPoint, SERVED_CONNECTIONPOINT},
        {&IID_IEnumConnectionPoints, SERVED_ENUMCP}, {&IID_IOleObject, -1},
        {&IID_IPropertyNotifySink, -1},
    };
    for (const Case &c : cases) {
        ComObject *o = reinterpret_cast<ComObject *>(8);
        HResult hr = com_query(u, c.iid, &o);
        if (c.slot < 0) {
            EXPECT_EQ(hr, COM_E_NOINTERFACE) << c.iid->d1;
            EXPECT_EQ(o, nullptr);
            continue;
        }
        ASSERT_EQ(hr, COM_S_OK) << c.iid->d1;
        EXPECT_EQ(o, rec(s)->interfaces[c.slot]);
        com_release(o);
    }
    com_release(u);
    com_release(f);
}

TEST_F(OleServer, NamesAndIdentifiers) {
    std::u16string long128(128, u'A'), long129(129, u'A');
    EXPECT_EQ(harness_run({u"'S'⎕WC'OLEServer' ('ClassName' '" + long129 + u"')"}).errors.size(), 1u)
        << "129 characters: not served";
    EXPECT_EQ(guitest_index(u"S") && rec(guitest_index(u"S")), false);
    guitest_run({u"⎕EX'S'", u"'S'⎕WC'OLEServer' ('ClassName' '" + long128 + u"')"});
    Word s = guitest_index(u"S");
    ASSERT_NE(rec(s), nullptr);
    // The empty ClassID is written back braced, and the same CLSID read from it afterwards.
    std::string id = guitest_run({u"S.ClassID"});
    ASSERT_EQ(id.size(), 39u) << id;
    EXPECT_EQ(id[0], '{');
    char16_t wide[39];
    for (int i = 0; i < 38; i++) wide[i] = (char16_t)id[i];
    wide[38] = 0;
    ComGuid read{};
    ASSERT_EQ(CLSIDFromString(wide, &read), COM_S_OK);
    EXPECT_TRUE(com_guid_equal(read, rec(s)->clsid));
    ComServerRecord *r = rec(s);
    ComGuid disp = r->dispinterface, events = r->event_iid;
    EXPECT_FALSE(com_guid_equal(disp, events));
    olesrv_ensure_guids(s, r);
    EXPECT_TRUE(com_guid_equal(disp, r->dispinterface) && com_guid_equal(events, r->event_iid)) << "made once";
    EXPECT_TRUE(com_guid_equal(read, r->clsid));
}

TEST_F(OleServer, CountsLocksAndRevocation) {
    guitest_run({u"'S'⎕WC'OLEServer' ('RunMode' 'SingleUse')"});
    Word s = guitest_index(u"S");
    ComObject *f = factory(s);
    EXPECT_EQ(com_server_count, 1);
    EXPECT_EQ(rec(s)->refs, 1);
    EXPECT_EQ(com_add_ref(f), 2u) << "AddRef answers the object's count";
    EXPECT_EQ(com_server_count, 2);
    com_release(f);
    EXPECT_EQ(com_call<HResult>(f, 4, 1), COM_S_OK);
    EXPECT_EQ(com_server_count, 2) << "a lock is live";
    EXPECT_EQ(rec(s)->refs, 1) << "but no reference on the object";
    EXPECT_EQ(com_call<HResult>(f, 4, 0), COM_S_OK);
    EXPECT_EQ(com_server_count, 1);
    EXPECT_EQ(olesrv_live_count(), 1);
    // The name goes while a client holds the class object: the object runs on without it, and
    // goes with the last release.
    guitest_run({u"⎕EX'S'"});
    ASSERT_TRUE(gui_object_find(s));
    ComObject *u = nullptr;
    ASSERT_EQ(create(f, nullptr, IID_IUnknown, &u), COM_S_OK);
    com_release(u);
    EXPECT_TRUE(gui_object_find(s));
    EXPECT_EQ(com_release(f), 0u);
    EXPECT_FALSE(gui_object_find(s) && gui_object_class(s) == GC_OLESERVER);
    EXPECT_EQ(olesrv_live_count(), 0);
    // )CLEAR destroys it whatever holds it: the holder is cut off.
    guitest_run({u"'S'⎕WC'OLEServer' ('RunMode' 'SingleUse')"});
    f = factory(guitest_index(u"S"));
    ws_clear(0, 0);  // what )CLEAR does
    u = reinterpret_cast<ComObject *>(8);
    EXPECT_EQ(create(f, nullptr, IID_IUnknown, &u), NOT_CONNECTED);
    EXPECT_EQ(u, nullptr);
    EXPECT_EQ(com_query(f, &IID_IUnknown, &u), COM_E_NOINTERFACE);
    EXPECT_EQ(com_release(f), 0u);
    EXPECT_EQ(olesrv_live_count(), 0);
}

TEST_F(OleServer, AGivenClassIdIsTheClasssOwn) {
    switch_embedding = 1;
    guitest_run({u"'D'⎕WC'OLEServer' ('ClassID' '{6A1F3C52-8D0B-4E7A-9C15-2B7D40E9A3A1}')"});
    ComGuid clsid = rec(guitest_index(u"D"))->clsid;
    EXPECT_EQ(clsid.d1, 0x6A1F3C52u);
    ComObject *f = nullptr, *u = nullptr;
    ASSERT_EQ(CoGetClassObject(&clsid, CLSCTX_LOCAL_SERVER, nullptr, &IID_IClassFactory, &f), COM_S_OK);
    EXPECT_EQ(f, rec(guitest_index(u"D"))->interfaces[SERVED_CLASSFACTORY]);
    EXPECT_EQ(olesrv_live_count(), 2) << "the registration's reference and the client's";
    ASSERT_EQ(create(f, nullptr, IID_IUnknown, &u), COM_S_OK);
    com_release(u);
    com_release(f);
    EXPECT_EQ(olesrv_live_count(), 1) << "the registration's alone";
    guitest_run({u"⎕EX'D'"});
    EXPECT_EQ(olesrv_live_count(), 0);
}

TEST_F(OleServer, AControlsCopiesAndClassInformation) {
    guitest_run({u"'F'⎕WC'Form'", u"'F.D'⎕WC'ActiveXControl'", u"F.D.v←5"});
    Word d = guitest_index(u"F.D");
    ComObject *f = factory(d), *u = nullptr, *ole = nullptr, *info = nullptr;
    int32_t pending = gui_pending_count;
    ASSERT_EQ(create(f, nullptr, IID_IUnknown, &u), COM_S_OK);
    EXPECT_EQ(gui_pending_count, pending) << "no deferred show of its own: the container shows it";
    Word copy = (Word)u->owner;
    EXPECT_NE(copy, d);
    EXPECT_EQ(gui_object_class(copy), GC_ACTIVEXCONTROL);
    EXPECT_TRUE(axc_in_container(copy));
    ASSERT_NE(rec(copy), rec(d)) << "a record of its own";
    EXPECT_EQ(rec(copy)->run_mode, RUNMODE_MULTIUSE);
    EXPECT_EQ(rec(copy)->outer, nullptr);
    EXPECT_TRUE(member(copy, u"v"));
    ASSERT_EQ(com_query(u, &IID_IOleObject, &ole), COM_S_OK);
    ASSERT_EQ(com_query(u, &IID_IProvideClassInfo2, &info), COM_S_OK);
    ComGuid g{};
    EXPECT_EQ(com_call<HResult>(info, 4, 1u, &g), COM_S_OK);
    EXPECT_TRUE(com_guid_equal(g, rec(copy)->event_iid));
    EXPECT_EQ(com_call<HResult>(info, 4, 2u, &g), OLESRV_E_INVALIDARG);
    ComObject *ti = reinterpret_cast<ComObject *>(8);
    EXPECT_EQ(com_call<HResult>(info, 3, &ti), COM_E_FAIL) << "no type library registered";
    EXPECT_EQ(ti, nullptr);
    // Property browsing: never answered by QueryInterface, every method E_NOTIMPL.
    ComObject *pb = rec(copy)->interfaces[SERVED_PROPERTYBROWSING];
    ASSERT_NE(pb, nullptr);
    uint64_t written = 77;
    for (int m = 3; m < 7; m++)
        EXPECT_EQ(com_call<HResult>(pb, m, (int32_t)1, &written, &written, &written), COM_E_NOTIMPL) << m;
    EXPECT_EQ(written, 77u);
    com_release(info);
    com_release(ole);
    EXPECT_EQ(com_release(u), 0u);
    EXPECT_FALSE(gui_object_find(copy) && gui_object_class(copy) == GC_ACTIVEXCONTROL);
    EXPECT_TRUE(gui_object_find(d));
    com_release(f);
}

TEST_F(OleServer, TheConnectionPointEnumerator) {
    guitest_run({u"'S'⎕WC'OLEServer' ('RunMode' 'SingleUse')"});
    Word s = guitest_index(u"S");
    ComObject *f = factory(s), *u = nullptr, *e = nullptr;
    ASSERT_EQ(create(f, nullptr, IID_IUnknown, &u), COM_S_OK);
    ASSERT_EQ(com_query(u, &IID_IEnumConnectionPoints, &e), COM_S_OK);
    ComObject *items[2] = {};
    uint32_t fetched = 9;
    EXPECT_EQ(com_call<HResult>(e, 3, 1u, items, &fetched), COM_S_OK);
    EXPECT_EQ(fetched, 1u);
    EXPECT_EQ(items[0], rec(s)->interfaces[SERVED_CONNECTIONPOINT]);
    com_release(items[0]);
    EXPECT_EQ(com_call<HResult>(e, 3, 1u, items, &fetched), COM_S_FALSE);
    EXPECT_EQ(fetched, 0u);
    EXPECT_EQ(com_call<HResult>(e, 4, 0u), COM_S_OK) << "Skip(0)";
    EXPECT_EQ(com_call<HResult>(e, 4, 1u), COM_S_FALSE) << "Skip(1)";
    EXPECT_EQ(com_call<HResult>(e, 5), COM_S_OK) << "Reset";
    EXPECT_EQ(com_call<HResult>(e, 3, 2u, items, &fetched), COM_S_FALSE) << "two asked, one there";
    EXPECT_EQ(fetched, 1u);
    com_release(items[0]);
    EXPECT_EQ(com_call<HResult>(e, 4, 0u), COM_S_OK);
    EXPECT_EQ(com_call<HResult>(e, 3, 1u, items, nullptr), COM_S_FALSE) << "Skip moved nothing back";
    ComObject *clone = nullptr;
    ASSERT_EQ(com_call<HResult>(e, 6, &clone), COM_S_OK);
    EXPECT_NE(clone, e);
    EXPECT_EQ(com_call<HResult>(clone, 3, 1u, items, &fetched), COM_S_OK) << "a clone starts at 0";
    com_release(items[0]);
    com_release(clone);
    com_release(e);
    com_release(u);
    com_release(f);
}

// ---- Saving, restoring and drawing served controls ----

// A control F.D served to clients as copies, with the partner's memory stream and storage.
struct ServedPersist : OleServer {
    const ComtestMemory &mem = ComtestMemory::get();
    ComObject *f = nullptr;
    void SetUp() override {
        OleServer::SetUp();
        ASSERT_TRUE(mem.ok());
        guitest_run({u"'F'⎕WC'Form'", u"'F.D'⎕WC'ActiveXControl' ('Event' 'PreCreate' 1)", u"F.D.v←42",
                     u"F.D.⎕FX'r←Twice x' 'r←2×x'"});
        f = factory(guitest_index(u"F.D"));
    }
    void TearDown() override {
        if (f) com_release(f);
        OleServer::TearDown();
    }
    // A new instance for a client: its IUnknown (counted).
    ComObject *instance() {
        ComObject *u = nullptr;
        EXPECT_EQ(create(f, nullptr, IID_IUnknown, &u), COM_S_OK);
        return u;
    }
    static ComObject *ask(ComObject *o, const ComGuid &iid) {
        ComObject *out = nullptr;
        EXPECT_EQ(com_query(o, &iid, &out), COM_S_OK);
        return out;
    }
    // Whether PreCreate with the parameter is queued for the object.
    static bool precreate_queued(Word index, int64_t parameter) {
        for (Word ev = ws_array_data(ws_ptr(root_slot(RT_GUI_OBJECTS)))[GUI_TABLE_EVENTS]; ws_is_block(ev);
             ev = ws_ptr(ev)[GER_NEXT])
            if (ws_ptr(ev)[GER_INDEX] == index && ws_ptr(ev)[GER_EVENT] == EV_PRECREATE &&
                (int64_t)ws_ptr(ev)[GER_PARAMS] == parameter)
                return true;
        return false;
    }
    // A variable of the object's space shown.
    static std::string shown(Word index, const char16_t *name) {
        harness_run({u"got←0"});
        Word *sym = harness_symbol(u"got"), old = sym[SYM_VALUE];
        sym[SYM_VALUE] = ws_counted(gui_object_block(index)[GOB_SPACE]);
        slot_release(&old);
        return guitest_run({std::u16string(u"got.") + name});
    }
};

// Save then Load on another instance: the object behind the second instance's COM identity is
// made again from the saved namespace; the client's pointers reach it.
TEST_F(ServedPersist, SaveThenLoadOnAnotherInstance) {
    ComObject *a = instance(), *stream = mem.new_stream();
    ComObject *psa = ask(a, IID_IPersistStreamInit);
    EXPECT_EQ(shown((Word)a->owner, u"⍎'Visible'"), "1\n") << "a name bound to a member of the object";
    ASSERT_EQ(com_call<HResult>(psa, 6, stream, (int32_t)1), COM_S_OK) << "Save";
    uint64_t size = 0;
    EXPECT_EQ(com_call<HResult>(psa, 7, &size), COM_S_OK);
    EXPECT_EQ(size, mem.bytes(stream).size()) << "GetSizeMax is the transfer size of what Save writes";
    guitest_run({u"F.D.v←0"});
    ComObject *b = instance();
    Word old = (Word)b->owner;
    ComObject *psb = ask(b, IID_IPersistStreamInit), *db = ask(b, IID_IDispatch);
    ComServerRecord *rb = rec(old);
    int32_t refs = rb->refs;
    rb->instance_flags |= AXC_IN_PLACE | AXC_UI_ACTIVE;
    EXPECT_EQ(shown(old, u"v"), "0\n");
    mem.bytes(stream);  // back to the start
    ASSERT_EQ(com_call<HResult>(psb, 5, stream), COM_S_OK) << "Load";
    Word made = (Word)b->owner;
    EXPECT_NE(made, old) << "a new object";
    EXPECT_FALSE(gui_object_find(old) && gui_object_class(old) == GC_ACTIVEXCONTROL) << "the old one went";
    ASSERT_EQ(rec(made), rb) << "the record moved with the identity";
    EXPECT_EQ(rb->refs, refs) << "the clients' references carried over";
    EXPECT_EQ(psb->owner, (int32_t)made);
    EXPECT_EQ(db->owner, (int32_t)made);
    EXPECT_EQ(rb->instance_flags & (AXC_IN_PLACE | AXC_UI_ACTIVE), 0u);
    EXPECT_TRUE(rb->instance_flags & AXC_COPY);
    EXPECT_EQ(gui_parent_index(made), guitest_index(u"F"));
    EXPECT_EQ(shown(made, u"v"), "42\n") << "the saved variables";
    EXPECT_EQ(shown(made, u"Twice 4"), "8\n") << "and functions";
    EXPECT_EQ(shown(made, u"⍎'Visible'"), "1\n") << "members bound afresh";
    EXPECT_TRUE(precreate_queued(made, 3));
    ComObject *again = ask(db, IID_IPersistStreamInit);
    EXPECT_EQ(again, psb) << "the same interface objects";
    com_release(again);
    for (ComObject *o : {psa, psb, db, a, b, stream}) com_release(o);
}

// What a load refuses leaves the object as it was; InitNew raises PreCreate with 2.
TEST_F(ServedPersist, ABadStreamChangesNothingAndInitNew) {
    ComObject *a = instance(), *stream = mem.new_stream();
    Word index = (Word)a->owner;
    ComObject *ps = ask(a, IID_IPersistStreamInit);
    EXPECT_EQ(com_call<HResult>(ps, 5, stream), COM_E_FAIL) << "an empty stream";
    mem.assign(stream, std::vector<uint8_t>(64, 0xFF));
    EXPECT_EQ(com_call<HResult>(ps, 5, stream), COM_E_FAIL) << "bytes that are no saved value";
    // A value that is no namespace.
    Word x = ws_word(pk_int_scalar(5));
    ComObject *other = mem.new_stream();
    ASSERT_EQ(stream_save_value(&x, other), 0);
    slot_release(&x);
    mem.bytes(other);
    EXPECT_EQ(com_call<HResult>(ps, 5, other), COM_E_FAIL);
    EXPECT_EQ((Word)a->owner, index);
    EXPECT_EQ(shown(index, u"v"), "42\n");
    EXPECT_EQ(com_call<HResult>(ps, 8), COM_S_OK) << "InitNew";
    EXPECT_TRUE(precreate_queued(index, 2));
    ComGuid id{};
    EXPECT_EQ(com_call<HResult>(ps, 3, &id), COM_S_OK);
    EXPECT_TRUE(com_guid_equal(id, rec(index)->clsid)) << "GetClassID";
    for (ComObject *o : {ps, a, stream, other}) com_release(o);
}

// A storage keeps the control in the stream named by the served name and "StreamStorage".
TEST_F(ServedPersist, StorageKeepsTheNamedStream) {
    ComObject *a = instance(), *storage = mem.new_storage();
    ComObject *pst = ask(a, IID_IPersistStorage);
    EXPECT_EQ(com_call<HResult>(pst, 6, storage), COM_E_FAIL) << "Load of a storage without the stream";
    ASSERT_EQ(com_call<HResult>(pst, 7, storage, (int32_t)0), COM_S_OK) << "Save";
    ComObject *kept = static_cast<ComObject *>(mem.storage_stream(storage, u"DStreamStorage"));
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(mem.stream_commits(kept), 1);
    EXPECT_GT(mem.bytes(kept).size(), 0u);
    guitest_run({u"F.D.v←0"});
    ComObject *b = instance(), *psb = ask(b, IID_IPersistStorage);
    ASSERT_EQ(com_call<HResult>(psb, 6, storage), COM_S_OK) << "Load";
    EXPECT_EQ(shown((Word)b->owner, u"v"), "42\n");
    for (ComObject *o : {pst, psb, a, b, storage}) com_release(o);
}

// The view object: a control that shows itself draws nothing; one without a window shown
// draws its picture over the bounds and its name centred on one line. Advise and extents.
TEST_F(ServedPersist, TheViewObject) {
    std::string library = resstub_library_begin("viewobj");
    ASSERT_FALSE(library.empty());
    Word d = guitest_index(u"F.D");
    ComObject *view = rec(d)->interfaces[SERVED_VIEWOBJECT];
    ASSERT_NE(view, nullptr);
    com_add_ref(view);
    QwHdc screen = qw_get_dc(0), dc = qw_create_compatible_dc(screen);
    QwGdiObj bitmap = qw_create_compatible_bitmap(screen, 200, 100), was = qw_select_object(dc, bitmap);
    QwRect bounds{10, 20, 110, 70};
    auto draw = [&] {
        return com_call<HResult>(view, 3, DVASPECT_CONTENT, (int32_t)-1, (void *)nullptr, (void *)nullptr,
                                 (QwHdc)0, dc, &bounds, &bounds, (void *)nullptr, (uint64_t)0);
    };
    guitest_run({u"F.D.Visible←1"});
    if (qw_is_window_visible(guitest_hwnd(d))) {
        EXPECT_EQ(draw(), COM_S_OK);
        EXPECT_TRUE(qw_dc_display_list(dc).empty()) << "it shows itself";
    }
    guitest_run({u"F.D.Visible←0"});
    EXPECT_EQ(draw(), COM_S_OK);
    bool picture = false, name = false;
    for (const QwDraw &r : qw_dc_display_list(dc)) {
        picture |= r.kind == QW_DRAW_IMAGE && r.box.left == 10 && r.box.top == 20 && r.box.right == 110 && r.box.bottom == 70;
        name |= r.kind == QW_DRAW_TEXT && r.text == u"D" && r.flags == (DT_SINGLELINE | DT_VCENTER | DT_CENTER);
    }
    EXPECT_TRUE(picture) << "the picture stretched over the bounds";
    EXPECT_TRUE(name) << "the served name";
    // SetAdvise and GetAdvise; a null sink comes back null.
    ComObject *sink = reinterpret_cast<ComObject *>(8);
    uint32_t aspects = 0, flags = 0;
    EXPECT_EQ(com_call<HResult>(view, 7, DVASPECT_CONTENT, 2u, (ComObject *)nullptr), COM_S_OK);
    EXPECT_EQ(com_call<HResult>(view, 8, &aspects, &flags, &sink), COM_S_OK);
    EXPECT_EQ(aspects, DVASPECT_CONTENT);
    EXPECT_EQ(flags, 2u);
    EXPECT_EQ(sink, nullptr);
    // GetExtent gives each aspect's stored extent.
    for (uint32_t aspect : {DVASPECT_CONTENT, DVASPECT_THUMBNAIL, DVASPECT_ICON, DVASPECT_DOCPRINT}) {
        int32_t *e = axc_extent(d, aspect);
        ASSERT_NE(e, nullptr);
        e[0] = 1000 + (int32_t)aspect, e[1] = 2000 + (int32_t)aspect;
        int32_t got[2] = {};
        EXPECT_EQ(com_call<HResult>(view, 9, aspect, (int32_t)-1, (void *)nullptr, got), COM_S_OK);
        EXPECT_EQ(got[0], 1000 + (int32_t)aspect);
        EXPECT_EQ(got[1], 2000 + (int32_t)aspect);
    }
    qw_select_object(dc, was);
    qw_delete_object(bitmap);
    qw_delete_dc(dc);
    qw_release_dc(0, screen);
    com_release(view);
    EXPECT_EQ(resstub_library_end(library), 0);
}

// A copy that cannot be had for lack of workspace: no instance, and no object left behind.
TEST(OleServerCopy, AFailedCopyLeavesNothing) {
    harness_begin(8 << 20);
    guitest_objects_begin();
    int saved = err_main_started;
    err_main_started = 1;
    com_server_count = 0;
    guitest_run({u"'S'⎕WC'OLEServer'", u"S.big←0.5+⍳600000"});
    Word s = guitest_index(u"S");
    ComObject *f = gui_server_record(s)->interfaces[SERVED_CLASSFACTORY], *u = reinterpret_cast<ComObject *>(8);
    com_add_ref(f);
    EXPECT_EQ(com_call<HResult>(f, 3, (ComObject *)nullptr, &IID_IUnknown, &u), OLESRV_E_UNEXPECTED);
    EXPECT_EQ(u, nullptr);
    int servers = 0;
    gui_for_each_object([](Word i, void *n) {
        *static_cast<int *>(n) += gui_object_class(i) == GC_OLESERVER;
        return 1;
    }, &servers);
    EXPECT_EQ(servers, 1);
    EXPECT_EQ(guitest_run({u"⍴S.big"}), "600000\n");
    com_release(f);
    EXPECT_EQ(com_server_count, 0);
    err_main_started = saved;
    guitest_end();
}

// The object's type library found through the settings store when a client first asks for
// type information, and the class information of a control read from it.
struct OleServerLibrary : OleServer {
    ConfigSandbox sandbox;
    void SetUp() override {
        OleServer::SetUp();
        ASSERT_TRUE(config_sandbox_begin(&sandbox, "oleserver", nullptr));
    }
    void TearDown() override {
        config_sandbox_end(&sandbox);
        OleServer::TearDown();
    }
    // Writes and registers a library of the GUID holding a dispinterface with Echo and a coclass.
    void write_library(const ComGuid &libid, const ComGuid &disp, const ComGuid &clsid) {
        std::string file = sandbox.root + "/served.tlb";
        std::u16string wide = typelibtest_wide(file);
        ComObject *lib = nullptr, *cti = nullptr, *co = nullptr;
        ASSERT_EQ(CreateTypeLib2(SYS_WIN64, wide.c_str(), &lib), COM_S_OK);
        ASSERT_EQ(com_call<HResult>(lib, CTL_SETGUID, &libid), COM_S_OK);
        ASSERT_EQ(com_call<HResult>(lib, CTL_SETVERSION, (uint16_t)1, (uint16_t)0), COM_S_OK);
        ASSERT_EQ(com_call<HResult>(lib, CTL_CREATETYPEINFO, u"SDisp", TKIND_DISPATCH, &cti), COM_S_OK);
        ASSERT_EQ(com_call<HResult>(cti, CTI_SETGUID, &disp), COM_S_OK);
        typelibtest_add_func(cti, 0, 1, {u"Echo", u"x"}, VT_VARIANT);
        ASSERT_EQ(com_call<HResult>(cti, CTI_LAYOUT), COM_S_OK);
        ASSERT_EQ(com_call<HResult>(lib, CTL_CREATETYPEINFO, u"SClass", TKIND_COCLASS, &co), COM_S_OK);
        ASSERT_EQ(com_call<HResult>(co, CTI_SETGUID, &clsid), COM_S_OK);
        ASSERT_EQ(com_call<HResult>(co, CTI_LAYOUT), COM_S_OK);
        com_release(co);
        com_release(cti);
        ASSERT_EQ(com_call<HResult>(lib, CTL_SAVEALLCHANGES), COM_S_OK);
        com_release(lib);
        char16_t text[GUID_TEXT_UNITS];
        StringFromGUID2(libid, text, GUID_TEXT_UNITS);
        RegistryKey *key = nullptr;
        ASSERT_EQ(registry_create(registry_root(u"HKEY_CLASSES_ROOT"),
                                  (std::u16string(u"TypeLib\\") + text + u"\\1.0\\0\\win64").c_str(), &key), 0);
        ASSERT_EQ(registry_set(key, u"", REGISTRY_STRING, wide.c_str(), (wide.size() + 1) * sizeof(char16_t)), 0);
        registry_close(key);
    }
};

TEST_F(OleServerLibrary, GetTypeInfoLoadsTheLibraryAndClassInfoReadsIt) {
    guitest_run({u"'F'⎕WC'Form'", u"'F.D'⎕WC'ActiveXControl'", u"F.D.⎕FX'r←Echo x' 'r←x,x'"});
    Word d = guitest_index(u"F.D");
    ComServerRecord *r = rec(d);
    write_library(r->typelib, r->dispinterface, r->clsid);
    ComObject *disp = server_dispatch_for_tests(d);
    ASSERT_NE(disp, nullptr);
    EXPECT_EQ(rec(d)->interfaces[SERVED_TYPELIB], nullptr) << "not loaded yet";
    ComObject *ti = nullptr;
    ASSERT_EQ(com_call<HResult>(disp, 4, 0u, 0u, &ti), COM_S_OK);
    ASSERT_NE(rec(d)->interfaces[SERVED_TYPELIB], nullptr) << "loaded and kept";
    TYPEATTR *attr = nullptr;
    ASSERT_EQ(typeinfo_type_attr(ti, &attr), COM_S_OK);
    EXPECT_TRUE(com_guid_equal(attr->guid, rec(d)->dispinterface));
    typeinfo_release_type_attr(ti, attr);
    com_release(ti);
    char16_t name[] = u"echo";
    char16_t *names[] = {name};
    DISPID id = 0;
    static const ComGuid null_iid{};
    EXPECT_EQ(com_call<HResult>(disp, 5, &null_iid, names, 1u, 0u, &id), COM_S_OK);
    EXPECT_EQ(id, 1);
    // The class information of the control: its coclass in the library.
    ComObject *f = factory(d), *u = nullptr, *info = nullptr, *cls = nullptr;
    ASSERT_EQ(create(f, nullptr, IID_IUnknown, &u), COM_S_OK);
    ASSERT_EQ(com_query(u, &IID_IProvideClassInfo, &info), COM_S_OK);
    ASSERT_EQ(com_call<HResult>(info, 3, &cls), COM_S_OK);
    ASSERT_EQ(typeinfo_type_attr(cls, &attr), COM_S_OK);
    EXPECT_EQ(attr->typekind, TKIND_COCLASS);
    EXPECT_TRUE(com_guid_equal(attr->guid, rec(d)->clsid));
    typeinfo_release_type_attr(cls, attr);
    com_release(cls);
    com_release(info);
    com_release(u);
    com_release(f);
    com_release(disp);
}

// A ClassName that is a registered ProgID gives the class its CLSID, written back into ClassID.
TEST_F(OleServerLibrary, AClassNameThatIsAProgIdGivesItsClsid) {
    RegistryKey *key = nullptr;
    ASSERT_EQ(registry_create(registry_root(u"HKEY_CLASSES_ROOT"), u"Quorva.Served\\CLSID", &key), 0);
    const std::u16string clsid = u"{6A1F3C52-8D0B-4E7A-9C15-2B7D40E9A3B7}";
    ASSERT_EQ(registry_set(key, u"", REGISTRY_STRING, clsid.c_str(), (clsid.size() + 1) * sizeof(char16_t)), 0);
    registry_close(key);
    guitest_run({u"'S'⎕WC'OLEServer' ('ClassName' 'Quorva.Served')", u"'T'⎕WC'OLEServer' ('ClassName' 'Quorva.Other')"});
    EXPECT_EQ(guitest_run({u"S.ClassID"}), "{6A1F3C52-8D0B-4E7A-9C15-2B7D40E9A3B7}\n");
    EXPECT_EQ(rec(guitest_index(u"S"))->clsid.d1, 0x6A1F3C52u);
    EXPECT_NE(guitest_run({u"T.ClassID"}), guitest_run({u"S.ClassID"})) << "not registered: a new one";
}

// The workspace's type library generated from its served objects and their registration, in
// the test's own settings store; what the Status window is told read back as text.
struct OleServerRegistration : OleServerLibrary {
    std::string dir;
    void SetUp() override {
        OleServerLibrary::SetUp();
        typelib_stdole_path = typelibtest_wide(STDOLE2_TLB);
        dir = sandbox.root;
        guitest_run({u"⎕WSID←'" + typelibtest_wide(dir) + u"/calc.dws'"});
    }
    static RegistryKey *classes() { return registry_root(u"HKEY_CLASSES_ROOT"); }
    // The default text of a key of HKEY_CLASSES_ROOT; "-" when the key is missing, "" without value.
    static std::string text(const std::u16string &key) {
        RegistryKey *k = nullptr;
        if (registry_open(classes(), key.c_str(), REGISTRY_READ, &k) != 0) return "-";
        registry_close(k);
        std::u16string v;
        registry_read_text(classes(), key.c_str(), u"", 1000, &v);
        return tlbwrite_text(v);
    }
    static std::u16string guid(const ComGuid &g) {
        char16_t t[GUID_TEXT_UNITS];
        StringFromGUID2(g, t, GUID_TEXT_UNITS);
        return t;
    }
    std::string library(const std::string &file) {
        ComObject *lib = nullptr;
        std::u16string w = typelibtest_wide(file);
        if (LoadTypeLib(w.c_str(), &lib) != COM_S_OK) return "none";
        std::string d = tlbwrite_describe(lib);
        com_release(lib);
        return d;
    }
};

// Two functions and a variable, nothing listed: DISPIDs by symbol-table order, the functions
// as methods of sixteen VARIANT parameters (fifteen optional), the variable after them; the
// library named after the workspace; the registry as a client finds the class; and the served
// IDispatch answering names and calls from the library once it is registered.
TEST_F(OleServerRegistration, AServerWithTwoFunctionsAndAVariable) {
    guitest_run({u"'S'⎕WC'OLEServer' ('ClassName' 'Calc')", u"S.⎕FX'r←Add x' 'r←x+1'", u"S.⎕FX'r←Sub x' 'r←x-1'",
                 u"S.v←5"});
    Word s = guitest_index(u"S");
    status_capture_begin();
    EXPECT_EQ(olesrv_register_all(1, u"/bin/quorva x \"calc.dws\""), 1);
    std::string lines = status_capture_end();
    ComServerRecord *r = rec(s);
    std::string lib = tlbwrite_text(guid(olesrv_typelib_guid())), c = tlbwrite_text(guid(r->clsid)),
                disp = tlbwrite_text(guid(r->dispinterface)), events = tlbwrite_text(guid(r->event_iid));
    EXPECT_TRUE(com_guid_equal(r->typelib, olesrv_typelib_guid())) << "the object carries the workspace's library";
    for (const std::string &line : std::vector<std::string>{
             std::string("\nProcessing OLEServers...\nSaving type information in ") + dir + "/calc.tlb\n" +
                 "Saving type information for Calc\nExported function Add (DISPID: 0).\n" +
                 "Exported function Sub (DISPID: 1).\nExported variable v (DISPID: 2).\nUpdating Registry for quorva.Calc\n",
             "Registry key created HKEY_CLASSES_ROOT\\quorva.Calc [Value: Quorva Calc Object]\n",
             "Registry key created HKEY_CLASSES_ROOT\\CLSID\\" + c + "\\Programmable\n",
             "Done Calc\nFinished processing OLEServers\n\n"})
        EXPECT_NE(lines.find(line), std::string::npos) << line << "\nin\n" << lines;
    std::string params;
    for (int k = 1; k <= 16; k++) params += " Param" + std::to_string(k);
    std::string twelves;
    for (int k = 1; k <= 16; k++) twelves += " [12 0]";
    EXPECT_EQ(library(dir + "/calc.tlb"),
              "library QuorvacalcLib " + lib + " 1.0 \"Quorva calc Objects\" 0\n"
              "type CalcDisp kind 4 " + disp + " flags 0 1.0 \"\" 0\n"
              "  func 0 1 4 4 15 flags 0 returns 12 names Add" + params + twelves + " \"\" 4294967295\n"
              "  func 1 1 4 4 15 flags 0 returns 12 names Sub" + params + twelves + " \"\" 4294967295\n"
              "  var 2 v 3 12\n"
              "  implements IDispatch of {00020430-0000-0000-C000-000000000046} flags 0\n"
              "type CalcEvents kind 4 " + events + " flags 0 1.0 \"\" 0\n"
              "  implements IDispatch of {00020430-0000-0000-C000-000000000046} flags 0\n"
              "type Calc kind 5 " + c + " flags 2 0.0 \"CoClass for Calc\" 0\n"
              "  implements CalcDisp of " + lib + " flags 1\n"
              "  implements CalcEvents of " + lib + " flags 3\n");
    std::u16string k = u"CLSID\\" + guid(r->clsid);
    struct Value {
        std::u16string key;
        std::string text;
    } values[] = {
        {u"quorva.Calc", "Quorva Calc Object"}, {u"quorva.Calc\\CLSID", c}, {k, "Quorva Calc Object"},
        {k + u"\\ProgID", "quorva.Calc"}, {k + u"\\TypeLib", lib}, {k + u"\\QuorvaDispInterface", disp},
        {k + u"\\QuorvaEventInterface", events}, {k + u"\\LocalServer32", "/bin/quorva x \"calc.dws\""},
        {k + u"\\InProcHandler32", "OLE32.DLL"}, {k + u"\\VersionIndependentProgID", "quorva.Calc"},
        {k + u"\\Programmable", ""}, {k + u"\\Control", "-"},
        {u"TypeLib\\" + guid(olesrv_typelib_guid()) + u"\\1.0\\0\\win32", dir + "/calc.tlb"},
    };
    for (const Value &v : values) EXPECT_EQ(text(v.key), v.text) << tlbwrite_text(v.key);
    // The served IDispatch finds its names and DISPIDs in the registered library.
    ComObject *d = server_dispatch_for_tests(s);
    ASSERT_NE(d, nullptr);
    char16_t name[] = u"SUB";
    char16_t *names[] = {name};
    DISPID id = -1;
    static const ComGuid null_iid{};
    EXPECT_EQ(com_call<HResult>(d, 5, &null_iid, names, 1u, 0u, &id), COM_S_OK);
    EXPECT_EQ(id, 1);
    VARIANT arg{}, result{};
    arg.vt = VT_I4;
    arg.lVal = 41;
    DISPPARAMS p{&arg, nullptr, 1, 0};
    ASSERT_EQ(com_call<HResult>(d, 6, 0, &null_iid, 0u, 1u, &p, &result, (EXCEPINFO *)nullptr, (uint32_t *)nullptr),
              COM_S_OK);
    EXPECT_EQ(result.vt == VT_I4 ? result.lVal : -1, 42) << "DISPID 0 runs Add";
    VariantClear(&result);
    com_release(d);
    // Unregistering removes what was written, and the file.
    status_capture_begin();
    EXPECT_EQ(olesrv_unregister_all(), 0);
    lines = status_capture_end();
    for (const Value &v : values) EXPECT_EQ(text(v.key), "-") << tlbwrite_text(v.key);
    EXPECT_EQ(text(u"TypeLib\\" + guid(olesrv_typelib_guid())), "-");
    EXPECT_EQ(text(u"interface\\" + guid(r->dispinterface)), "-");
    EXPECT_NE(lines.find("\nUnregistering OLEServers...\n"), std::string::npos) << lines;
    EXPECT_NE(lines.find("Registry key deleted HKEY_CLASSES_ROOT\\quorva.Calc\n"), std::string::npos) << lines;
    EXPECT_NE(lines.find("Deleted File " + dir + "/calc.tlb\nFinished unregistered OLEServers\n\n"), std::string::npos)
        << lines;
    EXPECT_EQ(library(dir + "/calc.tlb"), "none");
    EXPECT_EQ(olesrv_busy, 0);
}

// Members refused with their reasons and left out, listed names that do not exist, events
// numbered from 16777216, a property's get and put under one DISPID.
TEST_F(OleServerRegistration, RefusedMembersEventsAndProperties) {
    std::u16string long_name(129, u'L');
    guitest_run({u"'S'⎕WC'OLEServer' ('ClassName' 'Calc')", u"S.⎕FX'r←Add x' 'r←x+1'", u"S.d←{⍵}", u"S.der←+/",
                 u"S.⎕FX'r←a Dy b' 'r←a'", u"S.⎕FX'" + long_name + u"' '1'", u"S.⎕FX'r←GetLevel' 'r←L'",
                 u"S.⎕FX'SetLevel x' 'L←x'", u"S.L←3", u"S.ExportedVars←'L' 'gone'"});
    Word s = guitest_index(u"S");
    // GetLevel and SetLevel implement the property Level.
    for (auto [fn, flags] : {std::pair{u"GetLevel", DISPATCH_PROPERTYGET}, std::pair{u"SetLevel", DISPATCH_PROPERTYPUT}}) {
        Word *d = export_define(s, fn, 8, EXPORT_METHODS);
        ASSERT_NE(d, nullptr);
        d[ED_FLAGS] = flags;
        Word level = ws_word(pk_vector_from_wstr(u"Level"));
        d = export_define(s, fn, 8, EXPORT_METHODS);
        slot_release(&d[ED_PROPERTY]);
        d[ED_PROPERTY] = level;
    }
    // The list made one by one exports only what it defines: Add and the others listed too.
    for (const char16_t *fn : {u"Add", u"d", u"der", u"Dy"}) {
        size_t n = std::char_traits<char16_t>::length(fn);
        export_define(s, fn, n, EXPORT_METHODS)[ED_FLAGS] = DISPATCH_METHOD;
    }
    export_define(s, long_name.c_str(), long_name.size(), EXPORT_METHODS)[ED_FLAGS] = DISPATCH_METHOD;
    // Events (an OLEServer has no ExportedEvents property: defined as the properties dialog does).
    for (const char16_t *ev : {u"Moved", u"Changed"}) export_define(s, ev, std::char_traits<char16_t>::length(ev), EXPORT_EVENTS);
    status_capture_begin();
    EXPECT_EQ(olesrv_register_all(0, u"cmd"), 1);
    std::string lines = status_capture_end();
    std::string long8(129, 'L');
    for (const std::string &line : std::vector<std::string>{
             std::string("Exported function Add (DISPID: 0).\n"),
             std::string("Can't export function Dy (DISPID: 1) (dyadic functions cannot be exported).\n"),
             std::string("Can't export function d (DISPID: 1) (dfns cannot be exported).\n"),
             std::string("Can't export function der (DISPID: 1) (derived functions cannot be exported).\n"),
             "Can't export function " + long8 + " (DISPID: 1) (Name too long).\n",
             std::string("Exported function SetLevel (DISPID: 1).\nExported function GetLevel (DISPID: 1).\n"),
             std::string("Exported variable L (DISPID: 3).\n"),
             std::string("Can't export variable gone (DISPID: -1) (Object does not exist).\n"),
             std::string("Exported event Changed (DISPID: 16777216).\nExported event Moved (DISPID: 16777217).\n")})
        EXPECT_NE(lines.find(line), std::string::npos) << line << "\nin\n" << lines;
    EXPECT_EQ(lines.find("Updating Registry"), std::string::npos) << "the library only";
    std::string d = library(dir + "/calc.tlb");
    EXPECT_NE(d.find("  func 1 4 4 4 15 flags 0 returns 0 names Level"), std::string::npos) << d;
    EXPECT_NE(d.find("  func 1 2 4 4 0 flags 0 returns 12 names Level"), std::string::npos) << d;
    EXPECT_NE(d.find("  func 16777216 1 4 4 0 flags 0 returns 12 names Changed"), std::string::npos) << d;
    EXPECT_EQ(text(u"quorva.Calc"), "-");
}

// An ActiveXControl exports nothing unlisted; its coclass is a control; its keys carry the
// control entries. A nested server is described in its parent's library without entries of
// its own, and gets only a CLSID key when its entries are written.
TEST_F(OleServerRegistration, ControlsAndNestedServers) {
    guitest_run({u"'F'⎕WC'Form'", u"'F.Dial'⎕WC'ActiveXControl'", u"F.Dial.⎕FX'r←Spin x' 'r←x'", u"F.Dial.v←1",
                 u"'S'⎕WC'OLEServer'", u"'S.N'⎕WC'OLEServer'", u"S.N.⎕FX'r←Inner x' 'r←x'"});
    Word dial = guitest_index(u"F.Dial"), n = guitest_index(u"S.N");
    status_capture_begin();
    EXPECT_EQ(olesrv_register_all(1, u"srv"), 1);
    std::string lines = status_capture_end();
    std::string desc = library(dir + "/calc.tlb");
    EXPECT_NE(desc.find("type DialDisp kind 4 " + tlbwrite_text(guid(rec(dial)->dispinterface)) +
                        " flags 0 1.0 \"\" 0\n  implements IDispatch"), std::string::npos) << desc;
    EXPECT_NE(desc.find("type Dial kind 5 " + tlbwrite_text(guid(rec(dial)->clsid)) + " flags 34"), std::string::npos);
    EXPECT_NE(desc.find("type NDisp kind 4"), std::string::npos) << desc;
    EXPECT_NE(desc.find("names Inner Param1"), std::string::npos) << desc;
    EXPECT_NE(lines.find("Saving type information for N\nExported function Inner (DISPID: 0).\n"), std::string::npos);
    EXPECT_NE(lines.find("Done N\n"), std::string::npos) << lines;
    EXPECT_EQ(text(u"quorva.N"), "-");
    EXPECT_EQ(text(u"CLSID\\" + guid(rec(n)->clsid)), "-");
    std::u16string k = u"CLSID\\" + guid(rec(dial)->clsid);
    struct Value {
        std::u16string key;
        std::string text;
    } values[] = {
        {u"Quorva.Dial.DialCtrl.1", "Quorva Dial Control"}, {k + u"\\ProgID", "Quorva.Dial.DialCtrl.1"},
        {k + u"\\Version", "1.0"}, {k + u"\\ToolboxBitmap32", "srv,0"},
        {k + u"\\Implemented Categories\\{7DD95801-9882-11CF-9FA9-00AA006C42C4}", ""},
        {k + u"\\Implemented Categories\\{7DD95802-9882-11CF-9FA9-00AA006C42C4}", ""},
        {k + u"\\MiscStatus", "0"}, {k + u"\\MiscStatus\\1", "131473"}, {k + u"\\Control", ""},
        {k + u"\\Programmable", "-"},
    };
    for (const Value &v : values) EXPECT_EQ(text(v.key), v.text) << tlbwrite_text(v.key);
    // The control's class information comes from the registered library: its coclass.
    ComObject *f = factory(dial), *u = nullptr, *info = nullptr, *cls = nullptr;
    ASSERT_EQ(create(f, nullptr, IID_IUnknown, &u), COM_S_OK);
    ASSERT_EQ(com_query(u, &IID_IProvideClassInfo, &info), COM_S_OK);
    ASSERT_EQ(com_call<HResult>(info, 3, &cls), COM_S_OK);
    TYPEATTR *attr = nullptr;
    ASSERT_EQ(typeinfo_type_attr(cls, &attr), COM_S_OK);
    EXPECT_EQ(attr->typekind, TKIND_COCLASS);
    EXPECT_EQ(attr->wTypeFlags, TYPEFLAG_FCANCREATE | TYPEFLAG_FCONTROL);
    EXPECT_TRUE(com_guid_equal(attr->guid, rec(dial)->clsid));
    typeinfo_release_type_attr(cls, attr);
    for (ComObject *o : {cls, info, u, f}) com_release(o);
    // The embedding's walk gives bitmap indices; a nested server's entries are its CLSID key.
    EXPECT_EQ(olesrv_update_registry(dial, u"host.so", 1000), 0);
    EXPECT_EQ(text(k + u"\\ToolboxBitmap32"), "host.so,1000");
    EXPECT_EQ(olesrv_update_registry(n, u"host.so", 0), 0);
    EXPECT_EQ(text(u"CLSID\\" + guid(rec(n)->clsid) + u"\\ProgID"), "quorva.N");
    EXPECT_EQ(text(u"quorva.N"), "-");
}

// Served names past 31 characters are cut in the ProgID and description only; long key paths
// are cut in the messages; a missing key is information and no failure; a library still named
// by another class keeps its key; a library registered for win64 gets its win32 key too.
TEST_F(OleServerRegistration, NamesPathsAndRemovalRules) {
    std::u16string name(40, u'K');
    guitest_run({u"'S'⎕WC'OLEServer' ('ClassName' '" + name + u"')"});
    Word s = guitest_index(u"S");
    std::u16string libkey = u"TypeLib\\" + guid(olesrv_typelib_guid()) + u"\\1.0\\0\\win64";
    RegistryKey *key = nullptr;
    ASSERT_EQ(registry_create(classes(), libkey.c_str(), &key), 0);
    registry_close(key);
    status_capture_begin();
    EXPECT_EQ(olesrv_register_all(1, u"srv"), 1);
    std::string lines = status_capture_end();
    std::string cut(31, 'K'), whole(40, 'K');
    EXPECT_EQ(text(u"quorva." + name.substr(0, 31)), "Quorva " + cut + " Object");
    EXPECT_NE(lines.find("Saving type information for " + whole + "\n"), std::string::npos) << lines;
    EXPECT_NE(lines.find("Done " + whole + "\n"), std::string::npos);
    EXPECT_NE(lines.find("Registry key created HKEY_CLASSES_ROOT\\" + tlbwrite_text(libkey.substr(0, libkey.size() - 5)) +
                         "win32 [Value: " + dir + "/calc.tlb]\n"), std::string::npos) << lines;
    // Another class naming the library keeps its key when this one goes.
    ComServerRecord *r = rec(s);
    std::u16string other = u"CLSID\\{11111111-2222-3333-4444-555555555555}\\TypeLib";
    ASSERT_EQ(registry_create(classes(), other.c_str(), &key), 0);
    std::u16string lib = guid(olesrv_typelib_guid());
    for (char16_t &ch : lib) ch = (char16_t)tolower(ch);
    ASSERT_EQ(registry_set(key, u"", REGISTRY_STRING, lib.c_str(), (lib.size() + 1) * 2), 0);
    registry_close(key);
    std::u16string progid = u"quorva." + name.substr(0, 31);
    EXPECT_EQ(olesrv_delete_class(progid.c_str(), &r->clsid, nullptr, nullptr), 0);
    EXPECT_EQ(text(progid), "-");
    EXPECT_NE(text(u"TypeLib\\" + guid(olesrv_typelib_guid())), "-") << "still named by another class";
    // A missing key: information, and no failure.
    status_capture_begin();
    EXPECT_EQ(olesrv_delete_class(u"quorva.Nope", nullptr, nullptr, nullptr), 0);
    lines = status_capture_end();
    EXPECT_EQ(lines, "Could not open registry key HKEY_CLASSES_ROOT\\quorva.Nope Error ERROR_FILE_NOT_FOUND\n");
    // A path past 256 characters ends in "\...".
    std::u16string deep;
    for (int k = 0; k < 30; k++) deep += u"Segment" + std::u16string(1, (char16_t)(u'A' + k % 26)) + u"\\";
    deep.pop_back();
    status_capture_begin();
    EXPECT_EQ(olesrv_reg_create(classes(), u"", deep.c_str(), nullptr), 0);
    lines = status_capture_end();
    std::string expected = "Registry key created " + tlbwrite_text((u"HKEY_CLASSES_ROOT\\" + deep).substr(0, 251)) + "\\...\n";
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(olesrv_delete_tree(classes(), u"", u""), 1010) << "ERROR_BADKEY";
}

// The OutOfProcessServer bind target registers every served class under the bind record's
// command line, and tells the user.
TEST_F(OleServerRegistration, TheOutOfProcessServerBindTarget) {
    guitest_run({u"'S'⎕WC'OLEServer' ('ClassName' 'Calc')", u"S.⎕FX'r←Add x' 'r←x+1'"});
    BindOptions o{};
    std::u16string(u"/opt/app/server -Embedding").copy(o.command_line, 259);
    testing::internal::CaptureStderr();
    EXPECT_EQ(bind_out_of_process(&o, nullptr), -1);
    std::string told = testing::internal::GetCapturedStderr();
    EXPECT_NE(told.find("Out of Process server registered successfully."), std::string::npos) << told;
    EXPECT_EQ(text(u"CLSID\\" + guid(rec(guitest_index(u"S"))->clsid) + u"\\LocalServer32"), "/opt/app/server -Embedding");
    EXPECT_NE(library(dir + "/calc.tlb"), "none");
}

// A library that cannot be written fails the registration with its line, and writes no entries.
TEST_F(OleServerRegistration, ALibraryThatCannotBeWritten) {
    guitest_run({u"'S'⎕WC'OLEServer' ('ClassName' 'Calc')", u"⎕WSID←'" + typelibtest_wide(dir) + u"/none/calc'"});
    status_capture_begin();
    EXPECT_EQ(olesrv_register_all(1, u"srv"), 0);
    std::string lines = status_capture_end();
    EXPECT_NE(lines.find("Done Calc\nError! Could not write type library " + dir + "/none/calc.tlb\n"), std::string::npos)
        << lines;
    EXPECT_EQ(lines.find("Finished processing"), std::string::npos);
    EXPECT_EQ(text(u"TypeLib\\" + guid(olesrv_typelib_guid())), "-") << "nothing registered";
    EXPECT_EQ(olesrv_busy, 0);
}

// TypeLibFile and TypeLibID as a served object reads them; the workspace's GUID is made once.
TEST_F(OleServerRegistration, TheLibrarysFileAndGuid) {
    guitest_run({u"'S'⎕WC'OLEServer'"});
    EXPECT_EQ(guitest_run({u"S.TypeLibFile"}), dir + "/calc.tlb\n");
    std::string id = guitest_run({u"S.TypeLibID"});
    EXPECT_EQ(id.size(), 39u);
    EXPECT_EQ(guitest_run({u"S.TypeLibID"}), id) << "kept";
    struct Case {
        const char16_t *wsid;
        std::string file;
    } cases[] = {
        {u"/a/b.c/name", "/a/b.c/name.tlb"}, {u"/a/./b/../x.y.dws", "/a/x.y.tlb"}, {u"/top", "/top.tlb"},
    };
    for (const Case &c : cases) {
        guitest_run({u"⎕WSID←'" + std::u16string(c.wsid) + u"'"});
        EXPECT_EQ(guitest_run({u"S.TypeLibFile"}), c.file + "\n") << tlbwrite_text(c.wsid);
    }
}

TEST(ItemContainer, AnswersOfTheSitesItemContainer) {
    ComObject *c = com_new_item_container(3);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->count, 0);
    ComObject *out = reinterpret_cast<ComObject *>(8);
    uint32_t eaten = 0;
    EXPECT_EQ(com_call<HResult>(c, 3, (void *)nullptr, u"x", &eaten, &out), COM_E_NOTIMPL);
    EXPECT_EQ(out, nullptr);
    out = reinterpret_cast<ComObject *>(8);
    EXPECT_EQ(com_call<HResult>(c, 4, 0u, &out), COM_E_NOTIMPL);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(com_call<HResult>(c, 5, 1), COM_S_OK);
    EXPECT_EQ(com_call<HResult>(c, 6), MK_E_NOOBJECT);
    EXPECT_EQ(com_call<HResult>(c, 7), COM_E_FAIL);
    EXPECT_EQ(com_call<HResult>(c, 8), COM_S_OK);
    com_object_free(c);
}

// A server process whose last client went ends through ")OFF" with exit code 0, unless its
// session had input. The child is the test process forked, started as COM starts a server.
TEST(OleServerShutdown, TheLastReleaseEndsTheServerUnlessTheSessionHadInput) {
    for (bool typed : {false, true}) {
        int status = crash::crash_at(0, [typed] {
            guitest_begin();
            err_main_started = 1;
            switch_embedding = 1;
            harness_run({u"'S'⎕WC'OLEServer' ('RunMode' 'SingleUse')"});
            keyboard_input_flag = typed;
            ComGuid clsid = gui_server_record(guitest_index(u"S"))->clsid;
            ComObject *f = nullptr, *u = nullptr;
            if (CoGetClassObject(&clsid, CLSCTX_LOCAL_SERVER, nullptr, &IID_IClassFactory, &f) != COM_S_OK) _exit(5);
            if (com_call<HResult>(f, 3, (ComObject *)nullptr, &IID_IUnknown, &u) != COM_S_OK) _exit(6);
            com_release(f);
            com_release(u);
            msg_pump_pending();  // the posted 2207 becomes ")OFF", which ends the process
            msg_pump_pending();
            _exit(7);
        });
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), typed ? 7 : 0) << typed;
    }
}

// ---- Preview handlers ----

// A site that offers the preview frame, whose TranslateAccelerator answers S_FALSE and counts.
struct PreviewPartner {
    ComObject site{}, frame{};
    int translated = 0;
    static PreviewPartner *of_site(ComObject *o) { return reinterpret_cast<PreviewPartner *>(o); }
    static PreviewPartner *of_frame(ComObject *o) {
        return reinterpret_cast<PreviewPartner *>(reinterpret_cast<char *>(o) - offsetof(PreviewPartner, frame));
    }
    static HResult site_query(ComObject *self, const ComGuid *iid, ComObject **out) {
        *out = nullptr;
        if (com_guid_equal(*iid, IID_IUnknown)) *out = self;
        if (com_guid_equal(*iid, IID_IPreviewHandlerFrame)) *out = &of_site(self)->frame;
        return *out ? COM_S_OK : COM_E_NOINTERFACE;
    }
    static HResult frame_query(ComObject *self, const ComGuid *iid, ComObject **out) {
        return site_query(&of_frame(self)->site, iid, out);
    }
    static uint32_t counted(ComObject *) { return 1; }
    static HResult translate(ComObject *self, const QwMsg *) {
        of_frame(self)->translated++;
        return (HResult)1;
    }
    static inline const ComFn site_vtable[3] = {com_fn(site_query), com_fn(counted), com_fn(counted)};
    static inline const ComFn frame_vtable[5] = {com_fn(frame_query), com_fn(counted), com_fn(counted),
                                                 com_fn(com_stub_notimpl), com_fn(translate)};
    PreviewPartner() {
        site.vtable = site_vtable;
        frame.vtable = frame_vtable;
    }
};

TEST(PreviewHandler, TheExportAndTheFamilysOneIdentity) {
    struct Restore {
        int preview = app_preview;
        ~Restore() { app_preview = preview; }
    } restore;
    ComObject *h = reinterpret_cast<ComObject *>(8);
    EXPECT_EQ(Quorva_GetPreviewHandler(&IID_IUnknown, &IID_IPreviewHandler, (void **)&h), (HResult)0x80040111);
    EXPECT_EQ(h, nullptr) << "an unknown class";
    ASSERT_EQ(Quorva_GetPreviewHandler(&CLSID_QuorvaWorkspacePreview, &IID_IPreviewHandler, (void **)&h), COM_S_OK);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(app_preview, 1) << "preview mode";
    EXPECT_EQ(preview_handler_kind(h), PREVIEW_WORKSPACE);
    EXPECT_EQ(h->count, 2) << "the handler's own reference and the answer's";
    const ComGuid *iids[] = {&IID_IUnknown, &IID_IPreviewHandler, &IID_IPreviewHandlerVisuals, &IID_IOleWindow,
                             &IID_IInitializeWithFile, &IID_IClassFactory, &IID_IObjectWithSite};
    std::vector<ComObject *> family;
    for (const ComGuid *iid : iids) {
        ComObject *o = nullptr;
        ASSERT_EQ(com_query(h, iid, &o), COM_S_OK);
        family.push_back(o);
    }
    EXPECT_EQ(h->count, 9) << "one count for the family";
    for (ComObject *from : family)
        for (size_t k = 0; k < std::size(iids); k++) {
            ComObject *o = nullptr;
            ASSERT_EQ(com_query(from, iids[k], &o), COM_S_OK);
            EXPECT_EQ(o, family[k]) << "every object answers with the same one";
            com_release(o);
            ComObject *none = reinterpret_cast<ComObject *>(8);
            EXPECT_EQ(com_query(from, &IID_IInitializeWithStream, &none), COM_E_NOINTERFACE);
            EXPECT_EQ(none, nullptr);
        }
    ComObject *made = nullptr;
    ASSERT_EQ(com_call<HResult>(family[5], 3, (ComObject *)nullptr, &IID_IOleWindow, &made), COM_S_OK);
    EXPECT_EQ(made, family[3]) << "CreateInstance answers as QueryInterface";
    com_release(made);
    EXPECT_EQ(com_call<HResult>(family[5], 4, 1), COM_S_OK) << "LockServer";
    EXPECT_EQ(h->count, 9);
    // The file: a path of 263 characters is kept, a longer one refused.
    std::u16string path(263, u'p'), longer(264, u'p');
    EXPECT_EQ(com_call<HResult>(family[4], 3, path.c_str(), 0u), COM_S_OK);
    EXPECT_EQ(com_call<HResult>(family[4], 3, longer.c_str(), 0u), COM_E_INVALIDARG);
    // The site and its frame; the font; no window before a preview.
    ComObject *got = reinterpret_cast<ComObject *>(8);
    EXPECT_EQ(com_call<HResult>(family[6], 4, &IID_IUnknown, &got), COM_E_FAIL);
    EXPECT_EQ(got, nullptr);
    QwMsg key{};
    EXPECT_EQ(com_call<HResult>(h, 9, &key), COM_S_OK) << "TranslateAccelerator without a site";
    PreviewPartner partner;
    EXPECT_EQ(com_call<HResult>(family[6], 3, &partner.site), COM_S_OK);
    EXPECT_EQ(com_call<HResult>(family[6], 4, &IID_IUnknown, &got), COM_S_OK);
    EXPECT_EQ(got, &partner.site);
    EXPECT_EQ(com_call<HResult>(h, 9, &key), (HResult)1) << "the frame's answer";
    EXPECT_EQ(partner.translated, 1);
    QwLogFont font{};
    font.lfHeight = -13;
    EXPECT_EQ(com_call<HResult>(family[2], 4, &font), COM_S_OK);
    QwHwnd window = 7;
    EXPECT_EQ(com_call<HResult>(family[3], 3, &window), COM_E_FAIL);
    EXPECT_EQ(com_call<HResult>(family[3], 4, 1), COM_E_NOTIMPL);
    for (ComObject *o : family) com_release(o);
    EXPECT_EQ(h->count, 2);
    // The last release ends the interpreter (here told to a recorder instead of ending the test).
    static int ended;
    ended = -1;
    void (*saved_end)(int) = preview_end;
    preview_end = [](int code) { ended = code; };
    EXPECT_EQ(com_release(h), 1u);
    EXPECT_EQ(ended, -1);
    EXPECT_EQ(com_release(h), 0u);
    EXPECT_EQ(ended, 0);
    preview_end = saved_end;
}

// Start-up in preview mode registers both classes single use; a release from 2 to 1 revokes.
TEST(PreviewHandler, RegisteredClassesAndRevocation) {
    int status = crash::crash_at(0, [] {
        if (preview_register_classes() != 2) _exit(3);
        ComObject *f = nullptr;
        if (CoGetClassObject(&CLSID_QuorvaSourcePreview, CLSCTX_LOCAL_SERVER, nullptr, &IID_IClassFactory, &f) != COM_S_OK)
            _exit(4);
        ComObject *main = nullptr;
        if (preview_handler_kind(f) != PREVIEW_SOURCE || com_query(f, &IID_IUnknown, &main) != COM_S_OK ||
            main->count != 3)
            _exit(5);  // COM's reference, the class object's and this one
        com_release(main);
        ComObject *again = nullptr;
        if (CoGetClassObject(&CLSID_QuorvaSourcePreview, CLSCTX_LOCAL_SERVER, nullptr, &IID_IClassFactory, &again) ==
            COM_S_OK)
            _exit(6);  // single use
        com_release(f);  // 2 to 1: revoked, COM's reference goes with it, and the workspace class with the process
        _exit(9);
    });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the revocation released COM's reference: the handler went";
}

// Runs body in a child process of its own (a preview replaces the workspace and ends the
// interpreter) and answers the lines it said; what went wrong when the child did not end well.
std::string preview_child(const std::string &dir, const std::function<std::string()> &body) {
    std::string report = dir + "/report";
    int status = crash::crash_at(0, [&] {
        std::string out = body();
        FILE *f = fopen(report.c_str(), "w");
        fputs(out.c_str(), f);
        fclose(f);
        _exit(0);
    });
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "child ended with status " + std::to_string(status);
    std::string got;
    if (FILE *f = fopen(report.c_str(), "r")) {
        char buf[4096];
        size_t n = fread(buf, 1, sizeof buf, f);
        got.assign(buf, n);
        fclose(f);
    }
    return got;
}

// The workspace preview in a child of its own (the load replaces the workspace): a saved
// workspace in the navigator window at the rectangle, shown without activation; one a process;
// a file that cannot be opened; one that is no workspace in the error window with the load's
// message. What the child saw comes back as text.
TEST(PreviewHandler, TheWorkspacePreview) {
    char tmpl[] = "/tmp/quorva-preview-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::string dir = tmpl;
    std::string got = preview_child(dir, [&] {
        guitest_begin();
        err_main_started = 1;
        std::string out;
        auto say = [&](const std::string &line) { out += line + "\n"; };
        guitest_run({u"x←42", u"r←⎕SAVE '" + typelibtest_wide(dir) + u"/ws'"});
        FILE *junk = fopen((dir + "/junk").c_str(), "w");
        fputs("no workspace here", junk);
        fclose(junk);
        QwHwnd parent = qw_create_window(0, u"Static", u"pane", WS_VISIBLE, 0, 0, 400, 300, 0, 0, 0);
        QwRect rect{10, 20, 210, 170};
        auto handler = [&](const std::string &file) {
            ComObject *h = nullptr, *init = nullptr;
            Quorva_GetPreviewHandler(&CLSID_QuorvaWorkspacePreview, &IID_IPreviewHandler, (void **)&h);
            com_query(h, &IID_IInitializeWithFile, &init);
            std::u16string path = typelibtest_wide(dir + "/" + file);
            com_call<HResult>(init, 3, path.c_str(), 0u);
            com_release(init);
            com_call<HResult>(h, 3, parent, &rect);
            return h;
        };
        auto window_of = [](ComObject *h) {
            ComObject *ow = nullptr;
            QwHwnd w = 0;
            com_query(h, &IID_IOleWindow, &ow);
            com_call<HResult>(ow, 3, &w);
            com_release(ow);
            return w;
        };
        auto text_of = [](QwHwnd w) {
            char16_t t[300] = {};
            int n = qw_get_window_text(w, t, 300);
            return tlbwrite_text(std::u16string(t, n > 0 ? n : 0));
        };
        // Each call in a statement of its own: the operands of + run in no fixed order.
        auto call = [](ComObject *h, int slot) { return std::to_string((uint32_t)com_call<HResult>(h, slot)); };
        ComObject *missing = handler("none.qws");
        std::string r = call(missing, 5);
        say("missing " + r + " " + std::to_string(window_of(missing)));
        ComObject *bad = handler("junk");
        r = call(bad, 5);
        QwHwnd err = window_of(bad);
        say("junk " + r + " " + text_of(err));
        char16_t cls[64] = {};
        qw_get_class_name(err, cls, 64);
        say(std::string("error window ") + std::to_string(tlbwrite_text(cls).rfind("QuorvaPreviewError", 0) == 0) + " " +
            std::to_string(qw_get_parent(err) == parent) + " " + std::to_string(qw_is_window_visible(err)));
        r = call(bad, 6);
        say("unload " + r + " " + std::to_string(qw_is_window(err)));
        say(tlbwrite_text(preview_error_text(-532)));  // the reader's "not found"
        // The host's font: the session window is sent the APL font at its height.
        static QwGdiObj session_font;
        QwClassInfo session_class{u"PreviewTestSession", [](QwHwnd h, uint32_t m, uint64_t wp, int64_t lp) -> int64_t {
            if (m == WM_SETFONT) session_font = (QwGdiObj)wp;
            return qw_def_window_proc(h, m, wp, lp);
        }, 0, 0};
        qw_register_class(&session_class);
        sm_main_window = qw_create_window(0, u"PreviewTestSession", u"", 0, 0, 0, 10, 10, 0, 0, 0);
        ComObject *ws = handler("ws.qws"), *visuals = nullptr;
        com_query(ws, &IID_IPreviewHandlerVisuals, &visuals);
        QwLogFont host{};
        host.lfHeight = -17;
        memcpy(host.lfFaceName, u"Host Face", 10 * sizeof(char16_t));
        com_call<HResult>(visuals, 4, &host);
        com_release(visuals);
        say("ws " + call(ws, 5));
        QwLogFont sent{};
        qw_get_object_font(session_font, sizeof sent, &sent);
        say("session font " + tlbwrite_text(sent.lfFaceName) + " " + std::to_string(sent.lfHeight));
        QwHwnd nav = window_of(ws);
        qw_get_class_name(nav, cls, 64);
        QwRect at{};
        qw_get_window_rect(nav, &at);
        QwPoint origin{0, 0};
        qw_client_to_screen(parent, &origin);
        say("navigator " + std::to_string(tlbwrite_text(cls).find("QuorvaNavigator") == 0) + " " +
            std::to_string(qw_get_parent(nav) == parent) + " " + std::to_string(qw_is_window_visible(nav)) + " " +
            std::to_string(at.left - origin.x) + "," + std::to_string(at.top - origin.y) + " " +
            std::to_string(at.right - at.left) + "x" + std::to_string(at.bottom - at.top));
        say("loaded " + guitest_run({u"x"}).substr(0, 2));
        ComObject *second = handler("ws.qws");
        say("second " + call(second, 5));
        r = call(ws, 6);
        say("unload " + r + " " + std::to_string(qw_is_window(nav)));
        return out;
    });
    EXPECT_EQ(got, "missing 2252472323 0\n"
                   "junk 0 Could not load file: \" is not a ws.\"\n"
                   "error window 1 1 1\n"
                   "unload 2147500037 0\n"
                   "Could not load file: \"ws not found.\"\n"
                   "ws 0\n"
                   "session font APL385 Unicode -17\n"
                   "navigator 1 1 1 10,20 200x150\n"
                   "loaded 42\n"
                   "second 2147500037\n"
                   "unload 2147500037 0\n");
    std::filesystem::remove_all(dir);
}

// The source preview in a child of its own: the file in a read-only editor whose form lies in
// the pane at the rectangle; a second preview closes the first editor; Unload closes it.
TEST(PreviewHandler, TheSourcePreview) {
    char tmpl[] = "/tmp/quorva-preview-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::string dir = tmpl;
    std::string got = preview_child(dir, [&] {
        ideharness_begin();
        resource_open(TEST_QUORVA_EXE);
        err_main_started = 1;
        std::string out;
        auto say = [&](const std::string &line) { out += line + "\n"; };
        FILE *src = fopen((dir + "/calc.apl").c_str(), "w");
        fputs("r←Add x\nr←x+1\n", src);
        fclose(src);
        QwHwnd parent = qw_create_window(0, u"Static", u"pane", WS_VISIBLE, 0, 0, 400, 300, 0, 0, 0);
        QwRect rect{5, 6, 305, 206};
        ComObject *h = nullptr, *init = nullptr, *ow = nullptr;
        Quorva_GetPreviewHandler(&CLSID_QuorvaSourcePreview, &IID_IPreviewHandler, (void **)&h);
        com_query(h, &IID_IInitializeWithFile, &init);
        std::u16string path = typelibtest_wide(dir + "/calc.apl");
        com_call<HResult>(init, 3, path.c_str(), 0u);
        com_call<HResult>(h, 3, parent, &rect);
        com_query(h, &IID_IOleWindow, &ow);
        std::string r = std::to_string((uint32_t)com_call<HResult>(h, 5));
        QwHwnd form = 0;
        com_call<HResult>(ow, 3, &form);
        QwRect at{};
        qw_get_window_rect(form, &at);
        QwPoint origin{0, 0};
        qw_client_to_screen(parent, &origin);
        say("preview " + r + " " + std::to_string(form != 0) + " " + std::to_string(qw_get_parent(form) == parent) + " " +
            std::to_string(at.left - origin.x) + "," + std::to_string(at.top - origin.y) + " " +
            std::to_string(at.right - at.left) + "x" + std::to_string(at.bottom - at.top));
        say("editors " + std::to_string(jwm_count_kind(WINDOW_KIND_EDITOR)));
        int id = jwm_id_of_hwnd((int32_t)qw_get_dlg_item(qw_get_dlg_item(form, TRACE_CONTAINER_ID), TRACE_TEXT_ID));
        Word *rec = id > 0 ? ws_ptr(jwm_record_word(jwm_row_of_id(id))) : nullptr;
        if (rec) {
            Word *first = jedit_line_text(rec, 0);
            std::u16string line;
            for (Word k = 0; k < ws_array_count(first); k++) line += (char16_t)((const char32_t *)ws_array_data(first))[k];
            say("lines " + std::to_string(editrec_int(rec, ER_LINE_COUNT)) + " read-only " +
                std::to_string(editrec_int(rec, ER_READ_ONLY) != 0) + " " + std::string(line.size() == 7 ? "r←Add x" : "?"));
        }
        // Keys: without a site done; a key of the editor without a command goes to the frame; a
        // key of another window is done without it.
        QwMsg key{};
        key.message = WM_KEYDOWN;
        key.wparam = 'Q';
        key.hwnd = qw_get_dlg_item(qw_get_dlg_item(form, TRACE_CONTAINER_ID), TRACE_TEXT_ID);
        r = std::to_string((uint32_t)com_call<HResult>(h, 9, &key));
        ComObject *sites = nullptr;
        com_query(h, &IID_IObjectWithSite, &sites);
        static PreviewPartner partner;
        com_call<HResult>(sites, 3, &partner.site);
        com_release(sites);
        r += " " + std::to_string((uint32_t)com_call<HResult>(h, 9, &key));
        key.hwnd = parent;
        r += " " + std::to_string((uint32_t)com_call<HResult>(h, 9, &key));
        say("keys " + r + " " + std::to_string(partner.translated));
        r = std::to_string((uint32_t)com_call<HResult>(h, 5));
        say("again " + r + " " + std::to_string(qw_is_window(form)) + " " + std::to_string(jwm_count_kind(WINDOW_KIND_EDITOR)));
        r = std::to_string((uint32_t)com_call<HResult>(h, 6));
        say("unload " + r + " " + std::to_string(jwm_count_kind(WINDOW_KIND_EDITOR)));
        return out;
    });
    EXPECT_EQ(got, "preview 0 1 1 5,6 300x200\n"
                   "editors 1\n"
                   "lines 2 read-only 1 r←Add x\n"
                   "keys 0 1 0 1\n"
                   "again 0 0 1\n"
                   "unload 2147500037 0\n");
    std::filesystem::remove_all(dir);
}

}  // namespace
