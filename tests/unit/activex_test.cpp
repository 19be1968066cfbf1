// ActiveX event firing, over fake COM objects and fake hooks
// of the GUI and COM layers.
#include <gtest/gtest.h>

#include <vector>

#include "memory/pockutil.h"
#include "names/external/activex.h"
#include "testheap.h"

namespace {

// ---- An object with a connection point ----

struct ActiveXEvents;
ActiveXEvents *current;

struct Sink {
    ComObject obj = {};
    int returns;     // what the sink's call returns: 0 nothing, else that number
    HResult result;  // its result code
    bool disconnect; // it disconnects itself during its call
};

struct ActiveXEvents : ::testing::Test {
    ComConnectionPoint cp = {};
    ComObject dispatch = {};
    ComObject *interfaces[3] = {nullptr, nullptr, &dispatch};
    ComServerRecord server = {interfaces};
    GuiObjectView view = {GUI_CLASS_ACTIVEXCONTROL, &server};
    std::vector<ComConnection *> nodes;
    std::vector<Sink *> called;
    int builds = 0, frees = 0;
    bool wrong_count = false;

    static HResult cp_query(ComObject *, const ComGuid *, ComObject **) { return COM_E_NOINTERFACE; }
    static uint32_t add_ref(ComObject *self) { return (uint32_t)++self->count; }
    static uint32_t release(ComObject *self) { return (uint32_t)--self->count; }
    static HResult dispatch_query(ComObject *, const ComGuid *iid, ComObject **out) {
        if (!com_guid_equal(*iid, IID_IConnectionPoint)) return COM_E_NOINTERFACE;
        *out = &current->cp.base;
        com_add_ref(*out);
        return COM_S_OK;
    }
    static GuiObjectView *object_get(int32_t) { return &current->view; }
    static void *args_build(const ComInvocation *, int32_t, int) {
        current->builds++;
        if (current->wrong_count) err_raise(EN_LENGTH, 0, 0, "oleserver", 1);
        return &current->builds;
    }
    static void args_free(void *) { current->frees++; }
    static HResult invoke(int, ComObject *sink, const ComInvocation *, void *, int, int) {
        Sink *s = reinterpret_cast<Sink *>(sink);
        current->called.push_back(s);
        if (s->returns) Rslt() = ws_word(pk_int_scalar(s->returns));
        if (s->disconnect)  // unlink its own node
            for (ComConnection **p = &current->cp.connections; *p; p = &(*p)->next)
                if ((*p)->sink == sink) {
                    *p = (*p)->next;
                    break;
                }
        return s->result;
    }

    void SetUp() override {
        current = this;
        testheap_real_init(16 << 20);
        testheap_make_constants();
        static const ComFn CpMethods[] = {com_fn(cp_query), com_fn(add_ref), com_fn(release)};
        static const ComFn DispatchMethods[] = {com_fn(dispatch_query), com_fn(add_ref), com_fn(release)};
        cp.base.vtable = CpMethods;
        cp.base.count = 1;  // the object's own
        dispatch.vtable = DispatchMethods;
        activex_hooks = ActiveXHooks{object_get, args_build, invoke, args_free, nullptr, nullptr};
    }
    void TearDown() override {
        activex_hooks = ActiveXHooks{};
        for (ComConnection *n : nodes) delete n;
        reg_release_all();
        testheap_real_free();
    }
    // Connects the sink (a null sink: one that refused the event interface), newest first.
    void advise(Sink *s) {
        ComConnection *c = new ComConnection{cp.connections, (uint32_t)nodes.size() + 1, s ? &s->obj : nullptr};
        nodes.push_back(c);
        cp.connections = c;
    }
    HResult fire() {
        HResult r = 0;
        AplErr e = apl_catch([&] { r = activex_fire_event(3, &invocation); });
        raised = e.raised ? e.number : 0;
        return r;
    }
    ComInvocation invocation = {7, 1, 2};
    uint32_t raised = 0;
    int64_t rslt() { return Rslt() ? pk_item_as_int(ws_ptr(Rslt()), 0, -999) : -1; }
};

TEST_F(ActiveXEvents, NewestSinkFirstAndTheLastCallsValue) {
    Sink a{{}, 5, 0, false}, b{{}, 0, 0, false};
    advise(&a);
    advise(&b);  // newest: called first
    EXPECT_EQ(fire(), 0);
    ASSERT_EQ(called.size(), 2u);
    EXPECT_EQ(called[0], &b);
    EXPECT_EQ(called[1], &a);
    EXPECT_EQ(rslt(), 5);
    // Now the last call returns nothing: Rslt is empty although the first returned a value.
    called.clear();
    a.returns = 0;
    b.returns = 9;
    fire();
    EXPECT_EQ(rslt(), -1);
    EXPECT_EQ(builds, 2);
    EXPECT_EQ(frees, 2);
    EXPECT_EQ(cp.base.count, 1);  // every reference taken was given back
}

TEST_F(ActiveXEvents, FrozenCallsNoSinkAndConvertsNothing) {
    Sink a{{}, 5, 0, false};
    advise(&a);
    activex_freeze_events(3, 1);
    activex_freeze_events(3, 1);
    wrong_count = true;  // would be LENGTH ERROR if converted
    EXPECT_EQ(fire(), 0);
    EXPECT_EQ(raised, 0u);
    EXPECT_EQ(builds, 0);
    EXPECT_TRUE(called.empty());
    wrong_count = false;
    activex_freeze_events(3, 0);  // one unfreeze undoes both freezes
    fire();
    EXPECT_EQ(called.size(), 1u);
    EXPECT_EQ(cp.base.count, 1);
}

TEST_F(ActiveXEvents, RefusedSinksSkippedAndNoConnectionStillConverts) {
    wrong_count = true;
    EXPECT_EQ(fire(), 0);
    EXPECT_EQ(raised, (uint32_t)EN_LENGTH);  // converted although nobody listens
    EXPECT_EQ(cp.base.count, 1);
    wrong_count = false;
    EXPECT_EQ(fire(), 0);
    EXPECT_EQ(frees, 1);  // and freed
    Sink a{{}, 1, 0, false};
    advise(&a);
    advise(nullptr);
    fire();
    ASSERT_EQ(called.size(), 1u);
    EXPECT_EQ(called[0], &a);
}

TEST_F(ActiveXEvents, SelfDisconnectAndFailingSinksDoNotStopTheWalk) {
    Sink a{{}, 0, 0, false}, b{{}, 0, COM_E_FAIL, false}, c{{}, 0, 0, true};
    advise(&a);
    advise(&b);
    advise(&c);
    EXPECT_EQ(fire(), 0);  // the last sink called, a, succeeded
    EXPECT_EQ(called.size(), 3u);
    called.clear();
    a.result = (HResult)0x80020009;
    EXPECT_EQ(fire(), (HResult)0x80020009);
    EXPECT_EQ(called.size(), 2u);  // c left during its first call
}

TEST_F(ActiveXEvents, OtherClassesFireNothing) {
    Sink a{{}, 1, 0, false};
    advise(&a);
    view.class_number = 10;
    EXPECT_EQ(fire(), 0);
    activex_freeze_events(3, 1);
    EXPECT_EQ(cp.freeze, 0);
    view.class_number = GUI_CLASS_OLESERVER;
    interfaces[2] = nullptr;
    EXPECT_EQ(fire(), 0);
    EXPECT_TRUE(called.empty());
    EXPECT_EQ(builds, 0);
}

int refreshed = -1;
TEST(ControlSite, InfoChangedRefreshesAndAnswersOk) {
    activex_hooks.ocx_refresh_control_info = [](int32_t index) { refreshed = index; };
    ComObject site = {};
    site.owner = 42;
    EXPECT_EQ(site_on_control_info_changed(&site), COM_S_OK);
    EXPECT_EQ(refreshed, 42);
    activex_hooks = ActiveXHooks{};
}

}  // namespace

#include "com/server/axcontrol.h"
#include "guitest.h"
#include "kernels/comthunk.h"
#include "host/window/user.h"

namespace {

// A sink made with the COM layer's own records: it offers the interface given, or nothing.
struct AxcSink {
    static inline const ComGuid *offered;
    static HResult query(ComObject *self, const ComGuid *iid, ComObject **out) {
        *out = nullptr;
        if (!offered || !com_guid_equal(*iid, *offered)) return COM_E_NOINTERFACE;
        *out = self;
        com_add_ref(self);
        return COM_S_OK;
    }
    static inline const ComFn methods[3] = {com_fn(query), com_fn(com_addref), com_fn(com_release_and_free)};
};

const ComGuid AXC_EVENTS = {0x12345678, 0x1234, 0x5678, {1, 2, 3, 4, 5, 6, 7, 8}};

TEST(AxcConnectionPoints, AdviseUnadviseAndTheirCookies) {
    ComObject *cp = axc_connection_point_new("ICONNECTIONPOINT", AXC_EVENTS, 7);
    ASSERT_NE(cp, nullptr);
    com_add_ref(cp);
    ComGuid iid{};
    EXPECT_EQ(com_call<HResult>(cp, 3, &iid), COM_S_OK);
    EXPECT_TRUE(com_guid_equal(iid, AXC_EVENTS)) << "GetConnectionInterface copies the IID";
    AxcSink::offered = &AXC_EVENTS;
    ComObject *a = com_object_new("SINK", AxcSink::methods, 0, 0), *b = com_object_new("SINK", AxcSink::methods, 0, 0);
    com_add_ref(a);
    com_add_ref(b);
    uint32_t ca = 0, cb = 0, cc = 0;
    EXPECT_EQ(com_call<HResult>(cp, 5, a, &ca), COM_S_OK);
    EXPECT_EQ(com_call<HResult>(cp, 5, b, &cb), COM_S_OK);
    EXPECT_EQ(ca, 1u);
    EXPECT_EQ(cb, 2u);
    EXPECT_EQ(a->count, 2) << "the connection holds the sink";
    AxcConnectionPoint *state = axc_connection_point(cp);
    ASSERT_NE(state->connections, nullptr);
    EXPECT_EQ(state->connections->sink, b) << "newest first";
    // A sink without the interface: E_OUTOFMEMORY, nothing kept, yet the cookie was used.
    AxcSink::offered = nullptr;
    EXPECT_EQ(com_call<HResult>(cp, 5, a, &cc), COM_E_OUTOFMEMORY);
    EXPECT_EQ(cc, 0u);
    AxcSink::offered = &AXC_EVENTS;
    EXPECT_EQ(com_call<HResult>(cp, 5, a, &cc), COM_S_OK);
    EXPECT_EQ(cc, 4u);
    EXPECT_EQ(com_call<HResult>(cp, 6, 99u), CONNECT_E_NOCONNECTION);
    EXPECT_EQ(com_call<HResult>(cp, 6, ca), COM_S_OK);
    EXPECT_EQ(com_call<HResult>(cp, 6, ca), CONNECT_E_NOCONNECTION) << "gone once";
    EXPECT_EQ(com_call<HResult>(cp, 7), COM_E_NOTIMPL) << "EnumConnections";
    ComObject *q = nullptr;
    EXPECT_EQ(com_query(cp, &IID_IConnectionPoint, &q), COM_S_OK);
    EXPECT_EQ(q, cp);
    com_release(q);
    // The last release lets every sink go.
    EXPECT_EQ(com_release(cp), 0u);
    EXPECT_EQ(a->count, 1);
    EXPECT_EQ(b->count, 1);
    com_release(a);
    com_release(b);
}

TEST(AxcTypeDescriptions, CodesBecomeTheLibrarysTypes) {
    struct Case {
        uint32_t code;
        std::vector<VARTYPE> chain;  // the vts from the outer description in
    } cases[] = {
        {VT_BYREF | VT_I4, {VT_PNTR, VT_I4}},
        {VT_ARRAY | VT_BSTR, {VT_SAFEARRAY, VT_BSTR}},
        {VT_BYREF | VT_ARRAY | VT_R8, {VT_PNTR, VT_SAFEARRAY, VT_R8}},
        {VT_BYTE, {VT_UI1}},
        {VT_ISTR, {VT_BSTR}},
        {VT_VARIANT, {VT_VARIANT}},
    };
    for (const Case &c : cases) {
        TYPEDESC outer{}, spare[4]{};
        TYPEDESC *left = typedesc_from_code(c.code, &outer, spare);
        std::vector<VARTYPE> got;
        for (TYPEDESC *d = &outer;; d = d->lptdesc) {
            got.push_back(d->vt);
            if (d->vt != VT_PNTR && d->vt != VT_SAFEARRAY) break;
        }
        EXPECT_EQ(got, c.chain) << c.code;
        EXPECT_EQ(left, spare + (c.chain.size() - 1)) << c.code;
    }
    AxcUserTypeTable[0].href = 0x44;
    TYPEDESC colour{};
    typedesc_from_code(VT_COLOR, &colour, nullptr);
    EXPECT_EQ(colour.vt, VT_USERDEFINED) << "OLE_COLOR";
    EXPECT_EQ(colour.hreftype, 0x44u);
    AxcUserTypeTable[0].href = 0;
}

struct AxcStock : ::testing::Test {
    void SetUp() override { guitest_begin(); }
    void TearDown() override { guitest_end(); }
};

TEST_F(AxcStock, StockMembersOfAnObject) {
    guitest_run({u"'F'⎕WC'Form' 'Hello'"});
    Word f = guitest_index(u"F");
    ASSERT_GT(f, 0);
    VARIANT v{};
    ASSERT_EQ(axc_stock_property(f, DISPID_CAPTION, &v), COM_S_OK);
    ASSERT_EQ(v.vt, VT_BSTR);
    EXPECT_EQ(std::u16string(v.bstrVal), u"Hello");
    SysFreeString(v.bstrVal);
    ASSERT_EQ(axc_stock_property(f, DISPID_HWND, &v), COM_S_OK);
    EXPECT_EQ(v.vt, VT_I8);
    EXPECT_EQ((QwHwnd)v.llVal, guitest_hwnd(f));
    ASSERT_EQ(axc_stock_property(f, DISPID_ENABLED, &v), COM_S_OK);
    EXPECT_EQ(v.vt, VT_I4);
    EXPECT_EQ(v.lVal, 1);
    qw_enable_window(guitest_hwnd(f), false);
    axc_stock_property(f, DISPID_ENABLED, &v);
    EXPECT_EQ(v.lVal, 0);
    EXPECT_EQ(axc_stock_property(f, DISPID_AUTOSIZE, &v), COM_S_OK);
    EXPECT_EQ(v.lVal, 0);
    EXPECT_EQ(axc_stock_property(f, -512, &v), DISP_E_MEMBERNOTFOUND) << "a stock member not offered";
    EXPECT_EQ(axc_stock_property(f, 5, &v), COM_E_FAIL) << "no stock member";
    EXPECT_EQ(axc_stock_property(f, DISPID_CAPTION, nullptr), DISP_E_PARAMNOTFOUND);
    // An object without a window counts as enabled.
    guitest_run({u"'F.T'⎕WC'Timer'"});
    Word t = guitest_index(u"F.T");
    ASSERT_GT(t, 0);
    if (!guitest_hwnd(t)) {
        axc_stock_property(t, DISPID_ENABLED, &v);
        EXPECT_EQ(v.lVal, 1);
    }
}

}  // namespace

namespace {

// ⎕NQ of an exported event reaching the container's sinks: the control's dispatch object
// answers our connection point; each sink records the calls it gets.
struct AxcFiring : ::testing::Test {
    static inline ComObject *cp;
    static inline ComObject dispatch;
    static inline ComObject *interfaces[3];
    static inline ComServerRecord server;
    static inline GuiObjectView view;
    static inline std::vector<std::pair<ComObject *, DISPID>> calls;
    static inline std::vector<std::vector<int32_t>> args;
    GuiObjectView *(*saved)(int32_t) = nullptr;

    static HResult dispatch_query(ComObject *, const ComGuid *iid, ComObject **out) {
        if (!com_guid_equal(*iid, IID_IConnectionPoint)) return COM_E_NOINTERFACE;
        *out = cp;
        com_add_ref(cp);
        return COM_S_OK;
    }
    static uint32_t counted(ComObject *self) { return (uint32_t)self->count; }
    static HResult sink_query(ComObject *self, const ComGuid *iid, ComObject **out) {
        *out = nullptr;
        if (!com_guid_equal(*iid, AXC_EVENTS)) return COM_E_NOINTERFACE;
        *out = self;
        com_add_ref(self);
        return COM_S_OK;
    }
    static HResult sink_invoke(ComObject *self, DISPID id, const ComGuid *, uint32_t, uint16_t, DISPPARAMS *p,
                               VARIANT *result, void *, uint32_t *) {
        calls.push_back({self, id});
        std::vector<int32_t> got;
        for (uint32_t i = p->cArgs; i-- > 0;) got.push_back(p->rgvarg[i].vt == VT_I4 ? p->rgvarg[i].lVal : p->rgvarg[i].iVal);
        args.push_back(got);
        result->vt = VT_EMPTY;
        return COM_S_OK;
    }
    static inline const ComFn sink_methods[7] = {com_fn(sink_query), com_fn(com_addref), com_fn(com_release_and_free),
                                                com_fn(com_stub_notimpl), com_fn(com_stub_notimpl),
                                                com_fn(com_stub_notimpl), com_fn(sink_invoke)};
    static GuiObjectView *object_get(int32_t index) {
        return index == guitest_index(u"F.D") ? &view : nullptr;
    }
    void SetUp() override {
        guitest_begin();
        calls.clear();
        args.clear();
        static const ComFn dispatch_methods[3] = {com_fn(dispatch_query), com_fn(counted), com_fn(counted)};
        dispatch = ComObject{ComThunkTable, dispatch_methods, nullptr, 1, 0, nullptr, 0, 0};
        interfaces[2] = &dispatch;
        server = ComServerRecord{interfaces};
        view = GuiObjectView{GUI_CLASS_ACTIVEXCONTROL, &server};
        cp = axc_connection_point_new("ICONNECTIONPOINT", AXC_EVENTS, 0);
        com_add_ref(cp);
        saved = activex_hooks.gui_object_get;
        activex_hooks.gui_object_get = object_get;
    }
    void TearDown() override {
        activex_hooks.gui_object_get = saved;
        com_release(cp);
        guitest_end();
    }
    ComObject *sink() {
        ComObject *s = com_object_new("SINK", sink_methods, 0, 0);
        com_add_ref(s);
        uint32_t cookie = 0;
        EXPECT_EQ(com_call<HResult>(cp, 5, s, &cookie), COM_S_OK);
        return s;
    }
};

TEST_F(AxcFiring, ExportedEventsReachEverySinkNewestFirstUnlessFrozen) {
    guitest_run({u"'F'⎕WC'Form'", u"'F.D'⎕WC'ActiveXControl'", u"F.D ⎕WS'EventList'('Clicked' 'Moved' 'Done')"});
    ComObject *a = sink(), *b = sink();
    EXPECT_EQ(guitest_run({u"⍴4 ⎕NQ F.D 'Done' 1 2"}), "2\n") << "no sink answered: the arguments";
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].first, b) << "newest first";
    EXPECT_EQ(calls[1].first, a);
    EXPECT_EQ(calls[0].second, 0x1000002) << "the third exported event";
    EXPECT_EQ(args[0], (std::vector<int32_t>{1, 2}));
    axc_connection_point(cp)->freeze = 1;
    guitest_run({u"4 ⎕NQ F.D 'Clicked'"});
    EXPECT_EQ(calls.size(), 2u) << "frozen: nothing fired";
    axc_connection_point(cp)->freeze = 0;
    guitest_run({u"4 ⎕NQ F.D 'Clicked'"});
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[2].second, 0x1000000);
    // Every reference the firing takes is given back.
    int32_t count = cp->count;
    guitest_run({u"4 ⎕NQ F.D 'Done' (⎕NS '') 1"});
    EXPECT_EQ(cp->count, count);
    EXPECT_EQ(calls.size(), 6u);
    com_release(a);
    com_release(b);
}

}  // namespace
