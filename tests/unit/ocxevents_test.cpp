// Events of hosted controls: dual-dispatch sinks called through their vtables, the served
// objects' connection-point container and data object, connecting a partner control's
// connection points, the event messages of queued events and the callbacks run at once.
//
// The event interfaces are made with the type-library writer; the partner control is made of
// the COM layer's own records, so the tests see every call it receives.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <map>
#include <string>
#include <vector>

#include "com/ocx/ocxsite.h"
#include "com/ocx/dualsink.h"
#include "com/ocx/eventcall.h"
#include "com/ocx/ocxevents.h"
#include "com/reglookup.h"
#include "com/server/axcontrol.h"
#include "com/server/axinterfaces.h"
#include "gui/create/create.h"
#include "gui/events/evmessage.h"
#include "gui/vocab.h"
#include "guitest.h"
#include "host/com/dataadvise.h"
#include "host/window/clipboard.h"
#include "kernels/comthunk.h"
#include "session/pump.h"
#include "statuscapture.h"
#include "testpaths.h"
#include "typelibtest.h"

namespace {

const ComGuid OE_WIDE = typelibtest_guid(u"{3C0E6A10-5B1D-4C2E-9F00-000000000001}");
const ComGuid OE_EVENTS = typelibtest_guid(u"{3C0E6A10-5B1D-4C2E-9F00-000000000002}");
const ComGuid OE_MORE = typelibtest_guid(u"{3C0E6A10-5B1D-4C2E-9F00-000000000003}");
const ComGuid OE_UNKNOWN = typelibtest_guid(u"{3C0E6A10-5B1D-4C2E-9F00-000000000004}");
ComGuid oe_counted(uint32_t n) {
    ComGuid g = typelibtest_guid(u"{3C0E6A10-5B1D-4C2E-9F00-000000000100}");
    g.d4[6] = (uint8_t)(n >> 8), g.d4[7] = (uint8_t)n;
    return g;
}
enum : DISPID { ID_PING = 1, ID_ASK = 2, ID_DONE = 7 };

void oe_add_func(ComObject *cti, uint32_t index, MEMBERID memid, std::vector<const char16_t *> names,
                 std::vector<VARTYPE> types, VARTYPE result) {
    typelibtest_add_typed_func(cti, index, memid, names, types, result);
}

// The event interfaces: IWide of ten functions (DISPIDs 100 up; F7 none, F8 six longs and two
// doubles, F9 a long, a double and a text), IEvents (Ping(a, b, c), Ask(ref x) returning a long),
// IMore (Done), and interfaces of 0, 1, 256 and 257 functions.
struct OeLibrary {
    ComObject *lib = nullptr;
    OeLibrary() {
        ComObject *made = nullptr;
        EXPECT_EQ(CreateTypeLib2(SYS_WIN64, u"/tmp/quorva-ocxevents-unused.tlb", &made), COM_S_OK);
        auto type = [&](const char16_t *name, const ComGuid &iid) {
            ComObject *cti = nullptr;
            EXPECT_EQ(com_call<HResult>(made, CTL_CREATETYPEINFO, name, TKIND_DISPATCH, &cti), COM_S_OK);
            EXPECT_EQ(com_call<HResult>(cti, CTI_SETGUID, &iid), COM_S_OK);
            return cti;
        };
        ComObject *wide = type(u"IWide", OE_WIDE);
        static const char16_t *fnames[] = {u"F0", u"F1", u"F2", u"F3", u"F4", u"F5", u"F6", u"F7", u"F8", u"F9"};
        for (uint32_t k = 0; k < 10; k++) {
            if (k == 8)
                oe_add_func(wide, k, 108, {fnames[k], u"a", u"b", u"c", u"d", u"e", u"f", u"x", u"y"},
                            {VT_I4, VT_R8, VT_I4, VT_I4, VT_I4, VT_I4, VT_R8, VT_I4}, VT_VOID);
            else if (k == 9)
                oe_add_func(wide, k, 109, {fnames[k], u"a", u"b", u"c"}, {VT_I4, VT_R8, VT_BSTR}, VT_VOID);
            else
                oe_add_func(wide, k, 100 + (MEMBERID)k, {fnames[k]}, {}, VT_VOID);
        }
        ComObject *events = type(u"IEvents", OE_EVENTS);
        oe_add_func(events, 0, ID_PING, {u"Ping", u"a", u"b", u"c"}, {VT_I4, VT_BSTR, VT_R8}, VT_VOID);
        oe_add_func(events, 1, ID_ASK, {u"Ask", u"x"}, {(VARTYPE)(VT_BYREF | VT_I4)}, VT_I4);
        ComObject *more = type(u"IMore", OE_MORE);
        oe_add_func(more, 0, ID_DONE, {u"Done"}, {}, VT_VOID);
        std::vector<ComObject *> all = {wide, events, more};
        for (uint32_t n : {0u, 1u, 256u, 257u}) {
            std::u16string name = u"ICount" + typelibtest_wide(std::to_string(n));
            ComObject *cti = type(name.c_str(), oe_counted(n));
            for (uint32_t k = 0; k < n; k++) oe_add_func(cti, k, (MEMBERID)k + 1, {u"G"}, {}, VT_VOID);
            all.push_back(cti);
        }
        for (ComObject *cti : all) {
            EXPECT_EQ(com_call<HResult>(cti, CTI_LAYOUT), COM_S_OK);
            com_release(cti);
        }
        EXPECT_EQ(com_query(made, &IID_ITypeLib, &lib), COM_S_OK);
        com_release(made);
    }
    ~OeLibrary() {
        if (lib) com_release(lib);
    }
};
OeLibrary *oe_library;
bool oe_no_type_info;
ComObject *oe_type_info(const ComGuid &iid) {
    ComObject *ti = nullptr;
    if (!oe_no_type_info && oe_library) typelib_type_info_of_guid(oe_library->lib, iid, &ti);
    return ti;
}

// What the sink's Invoke was given, and what it answers.
struct OeInvoked {
    int calls = 0;
    DISPID id = 0;
    uint16_t flags = 0;
    std::vector<VARIANT> args;
    HResult answer = COM_S_OK;
} oe_invoked;
HResult oe_record_invoke(ComObject *, DISPID id, const ComGuid *, uint32_t, uint16_t flags, DISPPARAMS *p, VARIANT *,
                         EXCEPINFO *, uint32_t *) {
    oe_invoked.calls++;
    oe_invoked.id = id;
    oe_invoked.flags = flags;
    oe_invoked.args.assign(p->rgvarg, p->rgvarg + p->cArgs);
    return oe_invoked.answer;
}

}  // namespace

struct DualSinks : ::testing::Test {
    void SetUp() override {
        oe_library = new OeLibrary;
        dual_registry_type_info = oe_type_info;
        oe_invoked = OeInvoked{};
    }
    void TearDown() override {
        dual_registry_type_info = reg_type_info_of;
        oe_no_type_info = false;
        delete oe_library;
        oe_library = nullptr;
    }
};

TEST_F(DualSinks, OneTo256FunctionsGetASink) {
    const struct {
        uint32_t n;
        bool sink;
    } cases[] = {{0, false}, {1, true}, {256, true}, {257, false}};
    for (const auto &c : cases) {
        ComObject *s = com_dual_dispatch_for_iid(5, oe_counted(c.n));
        EXPECT_EQ(s != nullptr, c.sink) << c.n << " functions";
        if (!s) continue;
        EXPECT_STREQ(s->name, "DUAL_DISPATCH");
        EXPECT_EQ(s->owner, 5);
        EXPECT_EQ(s->count, 0);
        EXPECT_TRUE(com_guid_equal(com_dual_dispatch_iid(s), oe_counted(c.n)));
        EXPECT_EQ(s->vtable[0], com_fn(com_site_query_interface));
        EXPECT_EQ(s->vtable[6], DualSinkDispatchEntries[3]);
        EXPECT_EQ(s->vtable[6 + c.n], ComDualStubTable[6 + c.n]) << "the last function's stub";
        com_dual_dispatch_free(s);
    }
    EXPECT_EQ(com_dual_dispatch_for_iid(5, OE_UNKNOWN), nullptr) << "no type information";
}

TEST_F(DualSinks, AVtableCallBecomesInvokeOfItsFunction) {
    ComFn saved = DualSinkDispatchEntries[3];
    DualSinkDispatchEntries[3] = com_fn(oe_record_invoke);
    ComObject *s = com_dual_dispatch_for_iid(5, OE_WIDE);
    DualSinkDispatchEntries[3] = saved;
    ASSERT_NE(s, nullptr);
    oe_invoked.answer = COM_E_FAIL;
    // Slot 7: function 7, no arguments; the stub answers S_FALSE whatever Invoke did.
    EXPECT_EQ(reinterpret_cast<HResult (*)(ComObject *)>(s->vtable[7])(s), COM_S_FALSE);
    EXPECT_EQ(oe_invoked.calls, 1);
    EXPECT_EQ(oe_invoked.id, 107);
    EXPECT_EQ(oe_invoked.flags, 1) << "DISPATCH_METHOD";
    EXPECT_TRUE(oe_invoked.args.empty());
    // Slot 9: three arguments in reverse order, each of its parameter's type; the double came in
    // a vector register.
    const char16_t *text = u"ab";
    EXPECT_EQ(reinterpret_cast<HResult (*)(ComObject *, int32_t, double, const char16_t *)>(s->vtable[9])(s, 42, 2.5,
                                                                                                         text),
              COM_S_FALSE);
    EXPECT_EQ(oe_invoked.id, 109);
    ASSERT_EQ(oe_invoked.args.size(), 3u);
    EXPECT_EQ(oe_invoked.args[2].vt, VT_I4);
    EXPECT_EQ(oe_invoked.args[2].lVal, 42);
    EXPECT_EQ(oe_invoked.args[1].vt, VT_R8);
    EXPECT_EQ(oe_invoked.args[1].dblVal, 2.5);
    EXPECT_EQ(oe_invoked.args[0].vt, VT_BSTR);
    EXPECT_EQ(oe_invoked.args[0].bstrVal, text) << "copied as it is";
    // Slot 8: the sixth integer and the third argument word past the registers are on the stack.
    typedef HResult (*Eight)(ComObject *, int32_t, double, int32_t, int32_t, int32_t, int32_t, double, int32_t);
    EXPECT_EQ(reinterpret_cast<Eight>(s->vtable[8])(s, 1, 1.5, 3, 4, 5, 6, 7.25, 8), COM_S_FALSE);
    ASSERT_EQ(oe_invoked.args.size(), 8u);
    const double doubles[] = {1.5, 7.25};
    for (int j = 0, d = 0; j < 8; j++) {
        const VARIANT &v = oe_invoked.args[7 - j];
        if (j == 1 || j == 6) {
            EXPECT_EQ(v.vt, VT_R8);
            EXPECT_EQ(v.dblVal, doubles[d++]) << "parameter " << j;
        } else {
            EXPECT_EQ(v.vt, VT_I4);
            EXPECT_EQ(v.lVal, j + 1) << "parameter " << j;
        }
    }
    // No type information at the call: S_FALSE without an event.
    oe_no_type_info = true;
    EXPECT_EQ(reinterpret_cast<HResult (*)(ComObject *)>(s->vtable[7])(s), COM_S_FALSE);
    EXPECT_EQ(oe_invoked.calls, 3);
    com_dual_dispatch_free(s);
}

// ---- The served objects' container and data object ----

struct ServedEventObjects : ::testing::Test {
    Word d = 0;
    int saved_started = 0;
    void SetUp() override {
        guitest_begin();
        saved_started = err_main_started;
        err_main_started = 1;
        guitest_run({u"'F'⎕WC'Form'('Coord' 'Pixel')", u"'F.D'⎕WC'ActiveXControl'('Coord' 'Pixel')('Size' 40 60)"});
        d = guitest_index(u"F.D");
    }
    void TearDown() override {
        guitest_end();
        err_main_started = saved_started;
    }
};

TEST_F(ServedEventObjects, FindConnectionPointByInterface) {
    ComServerRecord *rec = gui_server_record(d);
    ASSERT_NE(rec, nullptr);
    ComObject *cpc = rec->interfaces[SERVED_CPCONTAINER];
    ASSERT_NE(cpc, nullptr);
    rec->event_iid = OE_EVENTS;
    const struct {
        const ComGuid *iid;
        int slot;
    } cases[] = {{&OE_EVENTS, SERVED_CONNECTIONPOINT}, {&IID_IPropertyNotifySink, SERVED_PROPSINKCP}, {&OE_MORE, -1}};
    for (const auto &c : cases) {
        ComObject *out = reinterpret_cast<ComObject *>(1);
        HResult hr = com_call<HResult>(cpc, 4, c.iid, &out);
        if (c.slot < 0) {
            EXPECT_EQ(hr, CONNECT_E_NOCONNECTION);
            EXPECT_EQ(out, nullptr);
            continue;
        }
        EXPECT_EQ(hr, COM_S_OK);
        EXPECT_EQ(out, rec->interfaces[c.slot]);
        if (out) com_release(out);
    }
    // Without an event interface only the property-notification point is found.
    rec->event_iid = ComGuid{};
    ComObject *out = nullptr;
    const ComGuid none{};
    EXPECT_EQ(com_call<HResult>(cpc, 4, &none, &out), CONNECT_E_NOCONNECTION);
    // The container is reached through the control's other interfaces.
    ComObject *q = nullptr;
    ASSERT_EQ(com_query(rec->interfaces[SERVED_OLEOBJECT], &IID_IConnectionPointContainer, &q), COM_S_OK);
    EXPECT_EQ(q, cpc);
    com_release(q);
}

TEST_F(ServedEventObjects, DataObjectMetafileAndAdvice) {
    ComServerRecord *rec = gui_server_record(d);
    ComObject *data = rec->interfaces[SERVED_DATAOBJECT];
    ASSERT_NE(data, nullptr);
    ComObject *q = nullptr;
    ASSERT_EQ(com_query(rec->interfaces[SERVED_OLEOBJECT], &IID_IDataObject, &q), COM_S_OK);
    EXPECT_EQ(q, data);
    com_release(q);
    ComFormatEtc text{(uint16_t)CF_TEXT, nullptr, 1, -1, TYMED_ENHMF};
    ComStgMedium medium{};
    EXPECT_EQ(com_call<HResult>(data, 3, &text, &medium), DV_E_TYMED);
    ComFormatEtc picture{(uint16_t)CF_ENHMETAFILE, nullptr, 1, -1, 1};
    ASSERT_EQ(com_call<HResult>(data, 3, &picture, &medium), COM_S_OK);
    EXPECT_EQ(medium.tymed, TYMED_ENHMF);
    EXPECT_NE(medium.handle, nullptr);
    EXPECT_EQ(medium.release_with, nullptr);
    EXPECT_EQ(com_call<HResult>(data, 4, &picture, &medium), COM_E_NOTIMPL) << "GetDataHere";
    // DUnadvise first: the holder is made and answers for the unknown connection.
    EXPECT_EQ(dataobj_holder(data), nullptr);
    EXPECT_EQ(com_call<HResult>(data, 10, 5u), OLE_E_NOCONNECTION);
    EXPECT_NE(dataobj_holder(data), nullptr);
}

// ---- Connecting a partner control ----

// The partner control: IConnectionPointContainer, its points and their enumerator, each a record
// of the COM layer whose words the tests read. A point's words: its IID, the sink it was given
// (counted), its last cookie, its Unadvise count.
struct OePartner {
    ComObject *control = nullptr, *container = nullptr, *freezer = nullptr;
    std::vector<ComObject *> points, listed;
    int enums = 0, freezes = 0, thaws = 0;
    static inline OePartner *current;
    static ComGuid &iid(ComObject *p) { return *reinterpret_cast<ComGuid *>(com_words(p)); }
    static ComObject *&sink(ComObject *p) { return *reinterpret_cast<ComObject **>(&com_words(p)[2]); }
    static uint64_t &cookie(ComObject *p) { return com_words(p)[3]; }
    static uint64_t &unadvised(ComObject *p) { return com_words(p)[4]; }

    static HResult query(ComObject *self, const ComGuid *riid, ComObject **out) {
        *out = nullptr;
        if (com_guid_equal(*riid, IID_IConnectionPointContainer)) *out = current->container;
        else if (com_guid_equal(*riid, typelibtest_guid(u"{B196B288-BAB4-101A-B69C-00AA00341D07}")) && current->freezer)
            *out = current->freezer;
        else if (com_guid_equal(*riid, IID_IUnknown)) *out = self;
        if (!*out) return COM_E_NOINTERFACE;
        com_add_ref(*out);
        return COM_S_OK;
    }
    static HResult enum_points(ComObject *, ComObject **out) {
        current->enums++;
        *out = com_object_new("ENUM", EnumMethods, 0, 1);
        com_add_ref(*out);
        return COM_S_OK;
    }
    static HResult find_point(ComObject *, const ComGuid *riid, ComObject **out) {
        *out = nullptr;
        for (ComObject *p : current->points)
            if (com_guid_equal(iid(p), *riid)) *out = p;
        if (!*out) return CONNECT_E_NOCONNECTION;
        com_add_ref(*out);
        return COM_S_OK;
    }
    static HResult next(ComObject *self, uint32_t, ComObject **out, uint32_t *fetched) {
        uint64_t &at = com_words(self)[0];
        *fetched = 0;
        *out = nullptr;
        if (at >= current->listed.size()) return COM_S_FALSE;
        *out = current->listed[at++];
        com_add_ref(*out);
        *fetched = 1;
        return COM_S_OK;
    }
    static HResult reset(ComObject *self) {
        com_words(self)[0] = 0;
        return COM_S_OK;
    }
    static HResult interface_of(ComObject *self, ComGuid *out) {
        *out = iid(self);
        return COM_S_OK;
    }
    static HResult advise(ComObject *self, ComObject *unknown, uint32_t *out) {
        ComObject *s = nullptr;
        if (com_query(unknown, &iid(self), &s) != COM_S_OK) return (HResult)0x80040202;
        if (sink(self)) com_release(sink(self));
        sink(self) = s;
        *out = (uint32_t)++cookie(self);
        return COM_S_OK;
    }
    static HResult unadvise(ComObject *self, uint32_t) {
        unadvised(self)++;
        if (sink(self)) com_release(sink(self));
        sink(self) = nullptr;
        return COM_S_OK;
    }
    static HResult freeze(ComObject *, int32_t on) {
        (on ? current->freezes : current->thaws)++;
        return COM_S_OK;
    }
    static inline const ComFn ControlMethods[3] = {com_fn(query), com_fn(com_addref), com_fn(com_site_release)};
    static inline const ComFn ContainerMethods[5] = {com_fn(query), com_fn(com_addref), com_fn(com_site_release),
                                                     com_fn(enum_points), com_fn(find_point)};
    static inline const ComFn EnumMethods[6] = {com_fn(com_stub_notimpl), com_fn(com_addref),
                                                com_fn(com_release_and_free), com_fn(next),
                                                com_fn(com_stub_notimpl), com_fn(reset)};
    static inline const ComFn PointMethods[8] = {com_fn(com_stub_notimpl), com_fn(com_addref), com_fn(com_site_release),
                                                 com_fn(interface_of), com_fn(com_stub_notimpl), com_fn(advise),
                                                 com_fn(unadvise), com_fn(com_stub_notimpl)};
    static inline const ComFn FreezeMethods[7] = {com_fn(com_stub_notimpl), com_fn(com_addref), com_fn(com_site_release),
                                                  com_fn(com_stub_notimpl), com_fn(com_stub_notimpl),
                                                  com_fn(com_stub_notimpl), com_fn(freeze)};

    // Points of the IIDs, listed by the enumerator in the order given (an IID may come twice).
    OePartner(std::vector<ComGuid> iids, std::vector<int> order) {
        current = this;
        control = com_object_new("CONTROL", ControlMethods, 0, 0);
        container = com_object_new("CONTAINER", ContainerMethods, 0, 0);
        freezer = com_object_new("FREEZER", FreezeMethods, 0, 0);
        for (const ComGuid &g : iids) {
            ComObject *p = com_object_new("POINT", PointMethods, 0, 5);
            iid(p) = g;
            points.push_back(p);
        }
        for (int k : order) listed.push_back(points[(size_t)k]);
    }
    ~OePartner() {
        for (ComObject *p : points) {
            if (sink(p)) com_release(sink(p));
            com_object_free(p);
        }
        com_object_free(control);
        com_object_free(container);
        com_object_free(freezer);
        current = nullptr;
    }
    // The event as the control fires it: Invoke on the sink its point holds.
    // named: the DISPIDs of the first arguments, which are named.
    HResult fire(int point, DISPID id, std::vector<VARIANT> args, VARIANT *result = nullptr,
                 std::vector<DISPID> named = {}) {
        ComObject *s = sink(points[(size_t)point]);
        if (!s) return (HResult)0x80040200;
        static const ComGuid null_iid{};
        DISPPARAMS p{args.data(), named.data(), (uint32_t)args.size(), (uint32_t)named.size()};
        EXCEPINFO e{};
        HResult hr = com_call<HResult>(s, 6, id, &null_iid, 0x800u, (uint16_t)1, &p, result, &e, (uint32_t *)nullptr);
        SysFreeString(e.bstrDescription);
        SysFreeString(e.bstrSource);
        return hr;
    }
};

// The site of the OLEClient under test: its IUnknown, IAdviseSink (whose first word keeps the
// connections) and ambient dispatch.
struct OeSite {
    ComSite site{};
    static inline OeSite *current;
    static inline Word owner;
    static ComSite *site_of(int32_t o) { return current && (Word)o == owner ? &current->site : nullptr; }
    static inline const ComFn Methods[3] = {com_fn(com_site_query_interface), com_fn(com_addref),
                                            com_fn(com_site_release)};
    explicit OeSite(Word index) {
        current = this;
        owner = index;
        for (ComSiteObject k : {COM_SITE_UNKNOWN, COM_SITE_ADVISESINK, COM_SITE_DISPATCH})
            site.objects[k] = com_object_new("SITE", Methods, (int32_t)index, 1);
        com_site_hooks = ComSiteHooks{site_of, ocx_site_event_sink};
    }
    ~OeSite() {
        com_site_hooks = ComSiteHooks{ocx_site_of, ocx_site_event_sink};
        for (ComObject *o : site.objects)
            if (o) com_object_free(o);
        current = nullptr;
    }
    ComObject *advise_sink() { return site.objects[COM_SITE_ADVISESINK]; }
};

namespace {

VARIANT oe_i4(int32_t v) {
    VARIANT x{};
    x.vt = VT_I4;
    x.lVal = v;
    return x;
}
VARIANT oe_r8(double v) {
    VARIANT x{};
    x.vt = VT_R8;
    x.dblVal = v;
    return x;
}

// A message's items, "|" between them: numbers and texts as they are, others "?".
std::string oe_show(Word message) {
    Word *m = ws_ptr(message);
    std::string out;
    for (Word i = 0; i < ws_array_count(m); i++) {
        Word item = ws_array_data(m)[i];
        if (i) out += "|";
        if (!ws_is_block(item)) {
            out += "?";
            continue;
        }
        Word *a = ws_ptr(item);
        if (ws_is_char_type(ws_elem_type(a))) {
            char32_t buf[64];
            int64_t n = pk_chars_to_str32(a, buf, 63);
            for (int64_t k = 0; k < n; k++) out += (char)buf[k];
        } else if (ws_kind(a) == BK_SIMPLE && ws_array_count(a) == 1) {
            char buf[32];
            snprintf(buf, sizeof buf, "%g", pk_item_as_double(a, 0, 0));
            out += buf;
        } else {
            out += "?";
        }
    }
    return out;
}

}  // namespace

struct OcxEvents : ::testing::Test {
    Word client = 0;
    OePartner *partner = nullptr;
    OeSite *site = nullptr;
    int saved_started = 0;
    int32_t saved_wait = 0;
    void SetUp() override {
        guitest_begin();
        saved_started = err_main_started;
        err_main_started = 1;
        saved_wait = DqWaitState;
        oe_library = new OeLibrary;
        dual_registry_type_info = oe_type_info;
        // Points: IEvents, the property notifications, IMore; listed IEvents, notifications,
        // IEvents again, IMore.
        partner = new OePartner({OE_EVENTS, IID_IPropertyNotifySink, OE_MORE}, {0, 1, 0, 2});
        client = gui_ole_client_from_staging(reinterpret_cast<uint64_t>(partner->control), 1);
        queue_events(false);
        site = new OeSite(client);
    }
    void TearDown() override {
        ocx_release_events(client);
        delete site;
        delete partner;
        dual_registry_type_info = reg_type_info_of;
        delete oe_library;
        oe_library = nullptr;
        DqWaitState = saved_wait;
        guitest_end();
        err_main_started = saved_started;
    }
    void queue_events(bool on) {
        uint8_t *r = guitest_rec(client);
        uint32_t f = gui_rec_flags(r) & ~GF_OCX_EVENTS_QUEUED;
        gui_rec_set_u32(r, GREC_FLAGS, on ? f | GF_OCX_EVENTS_QUEUED : f);
    }
    void connect() {
        ASSERT_EQ(ocx_connect_events(client), 1);
        ASSERT_EQ(ocx_connect(client, partner->points[2], OE_MORE), 0);
    }
    // Binds the event to the callback (action 100) or, without one, to action 1.
    void bind(int64_t event, const char16_t *callback, Word flags = 0) {
        LocalRoot cb;
        roots_link(&cb, callback ? ws_word(pk_vector_from_wstr(callback)) : 0);
        gui_event_stage_from_object(client);
        gui_event_stage_add(event, callback ? EA_CALLBACK : EA_RUN, flags, cb.value, 0);
        gui_event_take_staged(client);
        roots_unlink(&cb);
        slot_release(&cb.value);
        ASSERT_EQ(gui_event_action(client, event), callback ? EA_CALLBACK : EA_RUN);
    }
    // The message of the first queued event, taken off the queue, as the session shows it.
    std::string queued_message() {
        Word *r = qdq_next_event(0);
        if (!r) return "none";
        LocalRoot hold;
        roots_link(&hold, ws_word(r));
        std::string shown = ws_is_block(r[GER_MESSAGE]) ? oe_show(r[GER_MESSAGE]) : "no message";
        roots_unlink(&hold);
        slot_release(&hold.value);
        return shown;
    }
};

TEST_F(OcxEvents, ConnectingAdvisesEachPointOnce) {
    ASSERT_EQ(ocx_connect_events(client), 1);
    EXPECT_EQ(partner->enums, 1);
    EXPECT_TRUE(gui_rec_flags(guitest_rec(client)) & GF_OCX_EVENTS_CONNECTED);
    ComObject *events = partner->points[0], *notify = partner->points[1], *more = partner->points[2];
    EXPECT_EQ(OePartner::cookie(events), 1u) << "advised once: the second listing answered 2";
    EXPECT_EQ(OePartner::cookie(notify), 1u);
    EXPECT_EQ(OePartner::cookie(more), 0u) << "the enumeration ended at the repeated interface";
    ASSERT_NE(OePartner::sink(events), nullptr);
    EXPECT_STREQ(OePartner::sink(events)->name, "DUAL_DISPATCH") << "the site's QueryInterface gave the entry's sink";
    EXPECT_STREQ(OePartner::sink(notify)->name, "SPROPERTYNOTIFYSINK");
    EXPECT_EQ(ocx_has_sink(client, OE_EVENTS), 1);
    EXPECT_EQ(ocx_connect_events(client), 1);
    EXPECT_EQ(partner->enums, 1) << "connected before";
    EXPECT_EQ(ocx_connect(client, events, OE_EVENTS), 2);
    // An entry without a sink: the site answers its ambient dispatch.
    ComObject *out = nullptr;
    ASSERT_NE(ocx_sink_entry(client, OE_WIDE), nullptr);
    EXPECT_EQ(ocx_sink_for_iid(client, OE_WIDE, &out), 0);
    EXPECT_EQ(out, site->site.objects[COM_SITE_DISPATCH]);
    out = nullptr;
    EXPECT_EQ(ocx_sink_for_iid(client, OE_UNKNOWN, &out), 0);
    EXPECT_EQ(out, nullptr) << "no entry: unchanged";
    // Teardown unadvises each connection once.
    ocx_release_events(client);
    EXPECT_EQ(OePartner::unadvised(events), 1u);
    EXPECT_EQ(OePartner::unadvised(notify), 1u);
    EXPECT_EQ(OePartner::unadvised(more), 0u);
    EXPECT_EQ(ocx_connections(site->advise_sink()), nullptr);
    EXPECT_EQ(ocx_event_sink_list(client), nullptr);
}

TEST_F(OcxEvents, EventsAreNumberedAcrossTheInterfaces) {
    connect();
    OcxEvent ev;
    const struct {
        const ComGuid *iid;
        DISPID id;
        int32_t number;
        const char16_t *name;
    } cases[] = {{&OE_EVENTS, ID_PING, 600, u"Ping"}, {&OE_EVENTS, ID_ASK, 601, u"Ask"}, {&OE_MORE, ID_DONE, 602, u"Done"}};
    for (const auto &c : cases) {
        ASSERT_EQ(ocx_event_by_dispid(client, *c.iid, c.id, &ev), 1) << c.number;
        EXPECT_EQ(ev.number, c.number);
        EXPECT_EQ(ev.name, c.name);
        ASSERT_EQ(ocx_event_by_number(client, c.number, &ev), 1);
        EXPECT_EQ(ev.dispid, c.id);
    }
    EXPECT_EQ(ocx_event_by_number(client, 603, &ev), 0);
    EXPECT_EQ(ocx_event_by_dispid(client, OE_MORE, ID_PING, &ev), 0);
    // The GUI's event table names them so, and finds them by name ignoring case.
    EXPECT_EQ(std::u16string(qdq_event_name(client, 602)), u"Done");
    EXPECT_EQ(std::u16string(qdq_event_name(client, 603)), u"");
    const struct {
        const char16_t *name;
        int member;
    } names[] = {{u"Ping", 0}, {u"ask", 1}, {u"DONE", 2}, {u"Nope", -1}};
    for (const auto &n : names) EXPECT_EQ(gui_member_hooks.tlib_event_number(client, n.name), n.member) << n.member;
    int was_name = 0;
    EXPECT_EQ(qdq_event_number(client, u"Done", ET_CHAR16, 4, 0, &was_name), 602);
}

TEST_F(OcxEvents, QueuedEventsBringTheirMessage) {
    connect();
    bind(600, nullptr);
    VARIANT text{};
    text.vt = VT_BSTR;
    text.bstrVal = SysAllocString(u"ab");
    // Ping(7, 'ab', 2.5): the control's rgvarg holds them last first.
    EXPECT_EQ(partner->fire(0, ID_PING, {oe_r8(2.5), text, oe_i4(7)}), COM_S_OK);
    EXPECT_EQ(queued_message(), "|600|7|ab|2.5") << "object (no name), event, the arguments in order";
    // Bound by name, with and without "on".
    for (Word flags : {EVT_FLAG_NAME, EVT_FLAG_NAME | EVT_FLAG_ON}) {
        bind(600, nullptr, flags);
        EXPECT_EQ(partner->fire(0, ID_PING, {oe_r8(1), text, oe_i4(2)}), COM_S_OK);
        EXPECT_EQ(queued_message(), flags & EVT_FLAG_ON ? "|onPing|2|ab|1" : "|Ping|2|ab|1");
    }
    // Named arguments at their parameters' places, whatever order they come in; a DISPID outside
    // the parameters is left out.
    bind(600, nullptr);
    EXPECT_EQ(partner->fire(0, ID_PING, {text, oe_r8(4), oe_i4(3)}, nullptr, {1, 2}), COM_S_OK);
    EXPECT_EQ(queued_message(), "|600|3|ab|4");
    EXPECT_EQ(partner->fire(0, ID_PING, {oe_r8(4), text, oe_i4(3)}, nullptr, {9}), COM_S_OK);
    EXPECT_EQ(queued_message(), "|600|3|ab|");
    SysFreeString(text.bstrVal);
    // A value without a conversion: reported, and the event queued without its message.
    VARIANT odd{};
    odd.vt = 0x7F;
    status_capture_begin();
    EXPECT_EQ(partner->fire(0, ID_PING, {odd, oe_i4(1), oe_i4(2)}), COM_S_OK);
    EXPECT_NE(status_capture_end().find("Unexpected error reading event."), std::string::npos);
    EXPECT_EQ(queued_message(), "no message");
    // Unbound events are not queued; undeclared ones are ignored with S_OK.
    EXPECT_EQ(partner->fire(2, ID_DONE, {}), COM_S_OK);
    EXPECT_EQ(partner->fire(0, 77, {}), COM_S_OK);
    EXPECT_EQ(queued_message(), "none");
}

TEST_F(OcxEvents, CallbacksRunAtOnceWhileWaiting) {
    connect();
    guitest_run({u"⎕FX'r←Cb m' 'Got←m' 'r←1'", u"⎕FX'r←Ret m' 'r←m' 'r[3]←5' 'r[4]←99'",
                 u"⎕FX'r←No m' 'Got←m' 'r←0'", u"Got←⍬"});
    bind(600, u"Cb");
    DqWaitState = 3;
    EXPECT_EQ(partner->fire(0, ID_PING, {oe_r8(2.5), oe_i4(8), oe_i4(7)}), COM_S_OK);
    EXPECT_EQ(guitest_run({u"Got"}), "   600 7 8 2.5\n") << "object name, event number, the arguments";
    EXPECT_EQ(partner->fire(0, ID_PING, {oe_i4(9), oe_r8(2.5), oe_i4(7)}, nullptr, {2}), COM_S_OK);
    EXPECT_EQ(guitest_run({u"Got"}), "   600 7 2.5 9\n") << "a named argument at its place";
    EXPECT_EQ(partner->freezes, 2);
    EXPECT_EQ(partner->thaws, 2);
    EXPECT_EQ(queued_message(), "none");
    // A return value and a by-reference argument written back.
    bind(601, u"Ret");
    int32_t x = 3;
    VARIANT ref{};
    ref.vt = VT_BYREF | VT_I4;
    ref.byref = &x;
    VARIANT result{};
    EXPECT_EQ(partner->fire(0, ID_ASK, {ref}, &result), COM_S_OK);
    EXPECT_EQ(x, 99);
    EXPECT_EQ(result.vt, VT_I4);
    EXPECT_EQ(result.lVal, 5);
    // A callback answering 0 fails the event.
    bind(601, u"No");
    status_capture_begin();
    EXPECT_EQ(partner->fire(0, ID_ASK, {ref}, &result), COM_E_FAIL);
    EXPECT_NE(status_capture_end().find("Unexpected error processing ActiveX event"), std::string::npos);
    EXPECT_EQ(guitest_run({u"Got"}), "   601 0 99\n") << "the return slot shows 0";
}

TEST_F(OcxEvents, EventsWhileAplRunsAreQueuedAsNested) {
    connect();
    guitest_run({u"⎕FX'r←Cb m' 'Got←m' 'r←1'", u"Got←⍬"});
    bind(600, u"Cb");
    DqWaitState = 0;
    status_capture_begin();
    EXPECT_EQ(partner->fire(0, ID_PING, {oe_r8(1), oe_i4(2), oe_i4(3)}), COM_S_OK);
    EXPECT_NE(status_capture_end().find("Nested ActiveX event (Ping) detected."), std::string::npos);
    EXPECT_EQ(guitest_run({u"⍴Got"}), "0\n") << "not run";
    EXPECT_EQ(queued_message(), "|600|3|2|1");
    // QueueEvents: always queued, and not reported.
    DqWaitState = 3;
    queue_events(true);
    status_capture_begin();
    EXPECT_EQ(partner->fire(0, ID_PING, {oe_r8(1), oe_i4(2), oe_i4(3)}), COM_S_OK);
    EXPECT_EQ(status_capture_end().find("Nested"), std::string::npos);
    EXPECT_EQ(queued_message(), "|600|3|2|1");
}
