// The served ActiveX side: connection points, stock members, type descriptions, and exported
// events fired to sinks through ⎕NQ; the hosted control's site notification.
#include <gtest/gtest.h>

#include <vector>

#include "memory/pockutil.h"
#include "names/external/activex.h"

namespace {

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

// ⎕NQ of an exported event reaching the container's sinks: the control's own event connection
// point (its events' interface taken as AXC_EVENTS); each sink records the calls it gets.
struct AxcFiring : ::testing::Test {
    static inline ComObject *cp;
    static inline std::vector<std::pair<ComObject *, DISPID>> calls;
    static inline std::vector<std::vector<int32_t>> args;

    static HResult sink_query(ComObject *self, const ComGuid *iid, ComObject **out) {
        *out = nullptr;
        if (!com_guid_equal(*iid, AXC_EVENTS)) return COM_E_NOINTERFACE;
        *out = self;
        com_add_ref(self);
        return COM_S_OK;
    }
    // What a sink does when called: answers a number (0: nothing), disconnects itself.
    static inline std::vector<std::pair<ComObject *, int32_t>> answers;
    static inline ComObject *leaver;
    static inline uint32_t leaver_cookie;
    static HResult sink_invoke(ComObject *self, DISPID id, const ComGuid *, uint32_t, uint16_t, DISPPARAMS *p,
                               VARIANT *result, void *, uint32_t *) {
        calls.push_back({self, id});
        std::vector<int32_t> got;
        for (uint32_t i = p->cArgs; i-- > 0;) got.push_back(p->rgvarg[i].vt == VT_I4 ? p->rgvarg[i].lVal : p->rgvarg[i].iVal);
        args.push_back(got);
        result->vt = VT_EMPTY;
        for (auto &[sink, value] : answers)
            if (sink == self && value) result->vt = VT_I4, result->lVal = value;
        if (self == leaver) com_call<HResult>(cp, 6, leaver_cookie);
        return COM_S_OK;
    }
    static inline const ComFn sink_methods[7] = {com_fn(sink_query), com_fn(com_addref), com_fn(com_release_and_free),
                                                com_fn(com_stub_notimpl), com_fn(com_stub_notimpl),
                                                com_fn(com_stub_notimpl), com_fn(sink_invoke)};
    void SetUp() override {
        guitest_begin();
        calls.clear();
        args.clear();
        answers.clear();
        leaver = nullptr;
        cp = nullptr;
    }
    void TearDown() override {
        if (cp) com_release(cp);
        guitest_end();
    }
    // The control F.D made with its events, and its connection point.
    void make(const char16_t *events) {
        guitest_run({u"'F'⎕WC'Form'", u"'F.D'⎕WC'ActiveXControl'", events});
        ComServerRecord *rec = gui_server_record(guitest_index(u"F.D"));
        ASSERT_NE(rec, nullptr);
        cp = rec->interfaces[SERVED_CONNECTIONPOINT];
        ASSERT_NE(cp, nullptr);
        com_add_ref(cp);
        axc_connection_point(cp)->iid = AXC_EVENTS;
    }
    ComObject *sink(uint32_t *cookie_out = nullptr) {
        ComObject *s = com_object_new("SINK", sink_methods, 0, 0);
        com_add_ref(s);
        uint32_t cookie = 0;
        EXPECT_EQ(com_call<HResult>(cp, 5, s, &cookie), COM_S_OK);
        if (cookie_out) *cookie_out = cookie;
        return s;
    }
};

TEST_F(AxcFiring, ExportedEventsReachEverySinkNewestFirstUnlessFrozen) {
    make(u"F.D ⎕WS'EventList'('Clicked' 'Moved' 'Done')");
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

// The result is what the last sink called answered, even when an earlier one answered; a sink
// may disconnect itself while it is called and the others are still called.
TEST_F(AxcFiring, TheLastSinksAnswerAndASinkLeavingWhileCalled) {
    make(u"F.D ⎕WS'EventList'(,⊂'Done')");
    uint32_t cookie_b = 0;
    ComObject *a = sink(), *b = sink(&cookie_b), *c = sink();
    answers = {{a, 5}, {c, 9}};
    EXPECT_EQ(guitest_run({u"r←4 ⎕NQ F.D 'Done' 1", u"r"}), "5\n") << "a, called last, answered 5";
    answers = {{c, 9}};
    EXPECT_EQ(guitest_run({u"r←4 ⎕NQ F.D 'Done' 1", u"r"}), "1\n") << "the last answered nothing";
    leaver = b;
    leaver_cookie = cookie_b;
    calls.clear();
    guitest_run({u"4 ⎕NQ F.D 'Done' 1"});
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[2].first, a) << "called after b left";
    calls.clear();
    guitest_run({u"4 ⎕NQ F.D 'Done' 1"});
    EXPECT_EQ(calls.size(), 2u) << "b is gone";
    EXPECT_EQ(b->count, 1) << "its connection's reference given back";
    for (ComObject *s : {a, b, c}) com_release(s);
}

}  // namespace
