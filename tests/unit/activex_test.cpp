// The served ActiveX side: connection points, stock members, type descriptions, and exported
// events fired to sinks through ⎕NQ; the hosted control's site notification.
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string>
#include <vector>

#include "com/ocx/ocxsite.h"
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
#include "editor/status.h"
#include "sysfns/sysvar.h"
#include "host/window/cursor.h"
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

#include "com/server/axinterfaces.h"
#include "err.h"
#include "statuscapture.h"
#include "gui/events/evqueue.h"
#include "com/server/servercall.h"
#include "gui/shadow.h"
#include "host/com/typelib.h"
#include "memory/regs.h"
#include "names/dot.h"
#include "names/ns.h"
#include "typelibtest.h"
#include "com/server/ambient.h"
#include "com/server/exportdef.h"
#include "com/server/istream.h"
#include "comtestmemory.h"
#include "com/server/persist.h"
#include "com/server/server.h"
#include "controls/fonts.h"
#include "host/com/olefont.h"
#include "host/draw/font.h"
#include "gui/props/colours.h"
#include "harness.h"
#include "session/pump.h"

namespace {

// The partner container: a client site, in-place site, frame, document window, control site,
// ambient IDispatch and advise sink over the qwin window of a Form C, each counting its
// references and writing every call it receives, in order, into the log.
struct Partner {
    enum Kind { CLIENT, INPLACE, FRAME, DOC, CONTROL, AMBIENT, ADVISE, KINDS };
    static inline const char *names[KINDS][15] = {
        {"", "", "", "SaveObject", "GetMoniker", "GetContainer", "ShowObject", "OnShowWindow", "RequestNewObjectLayout"},
        {"", "", "", "GetWindow", "ContextSensitiveHelp", "CanInPlaceActivate", "OnInPlaceActivate", "OnUIActivate",
         "GetWindowContext", "Scroll", "OnUIDeactivate", "OnInPlaceDeactivate", "DiscardUndoState", "DeactivateAndUndo",
         "OnPosRectChange"},
        {"", "", "", "GetWindow", "ContextSensitiveHelp", "GetBorder", "RequestBorderSpace", "SetBorderSpace",
         "SetActiveObject frame", "InsertMenus", "SetMenu", "RemoveMenus", "SetStatusText", "EnableModeless",
         "TranslateAccelerator"},
        {"", "", "", "GetWindow", "ContextSensitiveHelp", "GetBorder", "RequestBorderSpace", "SetBorderSpace",
         "SetActiveObject doc"},
        {"", "", "", "OnControlInfoChanged", "LockInPlaceActive", "GetExtendedControl", "TransformCoords",
         "TranslateAccelerator", "OnFocus", "ShowPropertyFrame"},
        {"", "", "", "GetTypeInfoCount", "GetTypeInfo", "GetIDsOfNames", "Invoke"},
        {"", "", "", "OnDataChange", "OnViewChange", "OnRename", "OnSave", "OnClose"},
    };
    static inline const ComGuid *iids[KINDS] = {&IID_IOleClientSite, &IID_IOleInPlaceSite, &IID_IOleInPlaceFrame,
                                                &IID_IOleInPlaceUIWindow, &IID_IOleControlSite, &IID_IDispatch,
                                                &IID_IAdviseSink};
    static inline Partner *self;
    ComObject *objects[KINDS]{};
    std::vector<std::string> log;
    QwHwnd window = 0;
    HResult can_in_place = COM_S_OK;

    static Kind kind(ComObject *o) { return (Kind)o->class_word; }
    static void note(ComObject *o, int slot, const std::string &extra = "") {
        self->log.push_back(std::string(names[kind(o)][slot]) + extra);
    }
    static HResult query(ComObject *o, const ComGuid *iid, ComObject **out) {
        *out = nullptr;
        for (int k = 0; k < KINDS; k++)
            if (com_guid_equal(*iid, *iids[k]) || (k == CLIENT && com_guid_equal(*iid, IID_IUnknown))) {
                *out = self->objects[k];
                com_add_ref(*out);
                return COM_S_OK;
            }
        (void)o;
        return COM_E_NOINTERFACE;
    }
    static uint32_t release(ComObject *o) { return (uint32_t)(o->count > 0 ? --o->count : 0); }
    template <int S>
    static HResult plain(ComObject *o) {
        note(o, S);
        return COM_S_OK;
    }
    static HResult get_container(ComObject *o, ComObject **out) {
        note(o, 5);
        *out = nullptr;
        return COM_E_NOINTERFACE;
    }
    static HResult with_flag(ComObject *o, int32_t flag) {
        int slot = kind(o) == CLIENT ? 7 : kind(o) == CONTROL ? 8 : 10;
        note(o, slot, " " + std::to_string(flag));
        return COM_S_OK;
    }
    static HResult get_window(ComObject *o, QwHwnd *out) {
        note(o, 3);
        *out = self->window;
        return COM_S_OK;
    }
    static HResult can_activate(ComObject *o) {
        note(o, 5);
        return self->can_in_place;
    }
    static HResult window_context(ComObject *o, ComObject **frame, ComObject **doc, QwRect *, QwRect *, void *) {
        note(o, 8);
        *frame = self->objects[FRAME];
        *doc = self->objects[DOC];
        com_add_ref(*frame);
        com_add_ref(*doc);
        return COM_S_OK;
    }
    static HResult set_active(ComObject *o, ComObject *active, const char16_t *) {
        note(o, 8, active ? " on" : " off");
        return COM_S_OK;
    }
    // The ambient IDispatch: answers the properties of the table (DISP_E_MEMBERNOTFOUND for the
    // rest), logging each DISPID asked for.
    std::map<int32_t, VARIANT> ambient;
    static HResult invoke(ComObject *o, int32_t dispid, const ComGuid *, uint32_t, uint16_t, DISPPARAMS *,
                          VARIANT *result, void *, uint32_t *) {
        note(o, 6, " " + std::to_string(dispid));
        auto it = self->ambient.find(dispid);
        if (it == self->ambient.end()) return DISP_E_MEMBERNOTFOUND;
        *result = it->second;
        if ((result->vt == VT_DISPATCH || result->vt == VT_UNKNOWN) && result->pdispVal) com_add_ref(result->pdispVal);
        return COM_S_OK;
    }
    static HResult on_view_change(ComObject *o, uint32_t aspect, int32_t index) {
        note(o, 4, " " + std::to_string(aspect) + " " + std::to_string(index));
        return COM_S_OK;
    }
    template <int N>
    static std::array<ComFn, 15> table(Kind k) {
        std::array<ComFn, 15> t{};
        t[0] = com_fn(query);
        t[1] = com_fn(com_addref);
        t[2] = com_fn(release);
        t[3] = com_fn(plain<3>), t[4] = com_fn(plain<4>), t[5] = com_fn(plain<5>), t[6] = com_fn(plain<6>);
        t[7] = com_fn(plain<7>), t[8] = com_fn(plain<8>), t[9] = com_fn(plain<9>), t[10] = com_fn(plain<10>);
        t[11] = com_fn(plain<11>), t[12] = com_fn(plain<12>), t[13] = com_fn(plain<13>), t[14] = com_fn(plain<14>);
        switch (k) {
        case CLIENT: t[5] = com_fn(get_container), t[7] = com_fn(with_flag); break;
        case INPLACE: t[3] = com_fn(get_window), t[5] = com_fn(can_activate), t[8] = com_fn(window_context),
                      t[10] = com_fn(with_flag); break;
        case FRAME: case DOC: t[3] = com_fn(get_window), t[8] = com_fn(set_active); break;
        case CONTROL: t[8] = com_fn(with_flag); break;
        case AMBIENT: t[6] = com_fn(invoke); break;
        case ADVISE: t[4] = com_fn(on_view_change); break;
        default: break;
        }
        return t;
    }
    std::array<ComFn, 15> tables[KINDS];
    explicit Partner(QwHwnd w) : window(w) {
        self = this;
        VARIANT live{};
        live.vt = VT_BOOL;
        ambient[DISPID_AMBIENT_UIDEAD] = live;
        for (int k = 0; k < KINDS; k++) {
            tables[k] = table<0>((Kind)k);
            objects[k] = com_object_new("PARTNER", tables[k].data(), 0, 0);
            objects[k]->class_word = (uint32_t)k;
        }
    }
    ~Partner() {
        for (ComObject *o : objects) com_object_free(o);
        self = nullptr;
    }
    int32_t references() const {
        int32_t n = 0;
        for (ComObject *o : objects) n += o->count;
        return n;
    }
    // The calls logged since the last look, without the queries and the focus and window notes.
    std::vector<std::string> take() {
        std::vector<std::string> out;
        for (const std::string &s : log)
            if (s.rfind("OnFocus", 0) != 0 && s.rfind("OnShowWindow", 0) != 0) out.push_back(s);
        log.clear();
        return out;
    }
};

// A container C embedding the control C.D... no: the control F.D of Form F, embedded in the
// container window of Form C through its IOleObject.
struct AxcContainer : ::testing::Test {
    ComObject *ole = nullptr;
    Partner *partner = nullptr;
    Word d = 0;
    int saved_started = 0;
    void SetUp() override {
        guitest_begin();
        saved_started = err_main_started;
        err_main_started = 1;
        guitest_run({u"'C'⎕WC'Form'('Coord' 'Pixel')('Size' 300 400)", u"'F'⎕WC'Form'('Coord' 'Pixel')",
                     u"'F.D'⎕WC'ActiveXControl'('Coord' 'Pixel')('Posn' 10 20)('Size' 100 150)"});
        d = guitest_index(u"F.D");
        partner = new Partner(guitest_hwnd(guitest_index(u"C")));
        ole = axc_ole_object_for_tests(d);
        ASSERT_NE(ole, nullptr);
    }
    void TearDown() override {
        if (ole) com_release(ole);
        guitest_end();
        delete partner;
        err_main_started = saved_started;
    }
    ComServerRecord *rec() { return gui_server_record(d); }
    void embed() {
        ASSERT_EQ(com_call<HResult>(ole, 3, partner->objects[Partner::CLIENT]), COM_S_OK);
        partner->take();
    }
};

TEST_F(AxcContainer, CreationGivesTheRecordAndTheContentExtent) {
    ComServerRecord *r = rec();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->run_mode, 0) << "the hook's single use: the last release keeps the control";
    for (int s : {SERVED_UNKNOWN, SERVED_OLEOBJECT, SERVED_INPLACEOBJECT, SERVED_INPLACEACTIVEOBJECT,
                  SERVED_OLECONTROL, SERVED_CONNECTIONPOINT, SERVED_PROPSINKCP})
        EXPECT_NE(r->interfaces[s], nullptr) << s;
    int32_t size[2] = {};
    ASSERT_EQ(com_call<HResult>(ole, 18, DVASPECT_CONTENT, size), COM_S_OK);
    EXPECT_EQ(size[0], 3969) << "150 pixels at 96 dots per inch";
    EXPECT_EQ(size[1], 2646) << "100 pixels";
    EXPECT_EQ(com_call<HResult>(ole, 18, 16u, size), DV_E_DVASPECT);
    uint32_t misc = 0;
    EXPECT_EQ(com_call<HResult>(ole, 22, 4u, &misc), COM_S_OK);
    EXPECT_EQ(misc, 131473u);
    // QueryInterface answers from the table.
    ComObject *ip = nullptr;
    ASSERT_EQ(com_query(ole, &IID_IOleInPlaceObject, &ip), COM_S_OK);
    EXPECT_EQ(ip, r->interfaces[SERVED_INPLACEOBJECT]);
    QwHwnd w = 0;
    com_call<HResult>(ip, 3, &w);
    EXPECT_EQ(w, guitest_hwnd(d));
    com_release(ip);
    EXPECT_EQ(com_query(ole, &IID_IOleClientSite, &ip), COM_E_NOINTERFACE);
}

TEST_F(AxcContainer, TheClientSiteAndItsInterfaces) {
    ASSERT_EQ(com_call<HResult>(ole, 3, partner->objects[Partner::CLIENT]), COM_S_OK);
    EXPECT_EQ(partner->take(), (std::vector<std::string>{"GetContainer"}));
    ComServerRecord *r = rec();
    EXPECT_EQ(r->site[COM_SITE_CLIENTSITE], partner->objects[Partner::CLIENT]);
    EXPECT_EQ(r->site[COM_SITE_INPLACESITE], partner->objects[Partner::INPLACE]);
    EXPECT_EQ(r->site[COM_SITE_CONTROLSITE], partner->objects[Partner::CONTROL]);
    EXPECT_EQ(r->site[COM_SITE_DISPATCH], partner->objects[Partner::AMBIENT]);
    EXPECT_EQ(r->site[COM_SITE_UNKNOWN], partner->objects[Partner::CLIENT]);
    EXPECT_EQ(r->site[COM_SITE_SIMPLEFRAMESITE], nullptr);
    // An ActiveXContainer inside the control calls through the container's ambient IDispatch.
    Word space = axc_container_object(d);
    ASSERT_NE(space, 0u);
    word_slot_release(&space);
    Word container = (Word)rec()->container_object;
    EXPECT_EQ(gui_object_class(container), GC_ACTIVEXCONTAINER);
    EXPECT_EQ(gui_object_dispatch(container), partner->objects[Partner::AMBIENT]);
    ComObject *got = nullptr;
    com_call<HResult>(ole, 4, &got);
    EXPECT_EQ(got, partner->objects[Partner::CLIENT]);
    com_release(got);
    EXPECT_GT(partner->references(), 0);
    // Host names are copies.
    std::u16string app = u"Host", doc = u"Doc";
    com_call<HResult>(ole, 5, app.c_str(), doc.c_str());
    app[0] = u'X';
    EXPECT_EQ(std::u16string(rec()->host_app), u"Host");
    EXPECT_EQ(std::u16string(rec()->host_doc), u"Doc");
    com_call<HResult>(ole, 5, (const char16_t *)nullptr, doc.c_str());
    EXPECT_EQ(rec()->host_app, nullptr);
    ASSERT_EQ(com_call<HResult>(ole, 3, (ComObject *)nullptr), COM_S_OK);
    EXPECT_EQ(partner->references(), 0) << "SetClientSite(null) releases them all";
}

// A click inside the control (or inside a window object in it) while it is in place but not
// UI-active makes it UI-active.
TEST_F(AxcContainer, AClickInsideMakesItUiActive) {
    embed();
    guitest_run({u"'F.D.B'⎕WC'Button' 'B' (5 5) (20 40)"});
    ASSERT_EQ(com_call<HResult>(ole, 11, OLEIVERB_PRIMARY, (const QwMsg *)nullptr, (ComObject *)nullptr, 0,
                                (QwHwnd)0, (const QwRect *)nullptr), COM_S_OK);
    axc_set_ui_active(d, false);
    partner->take();
    ASSERT_EQ(rec()->instance_flags & AXC_UI_ACTIVE, 0u);
    QwHwnd w = guitest_hwnd(d);
    qw_send(w, WM_MOUSEACTIVATE, (uint64_t)qw_get_ancestor_root(w), HTCLIENT | (int64_t)WM_LBUTTONDOWN << 16);
    EXPECT_EQ(rec()->instance_flags & AXC_UI_ACTIVE, AXC_UI_ACTIVE);
    EXPECT_EQ(partner->take(), std::vector<std::string>{"OnUIActivate"});
}

TEST_F(AxcContainer, ShowingInPlaceHidingAndTheVerbs) {
    embed();
    ASSERT_EQ(com_call<HResult>(ole, 11, OLEIVERB_PRIMARY, (const QwMsg *)nullptr, (ComObject *)nullptr, 0,
                                (QwHwnd)0, (const QwRect *)nullptr), COM_S_OK);
    EXPECT_EQ(partner->take(),
              (std::vector<std::string>{"GetWindow", "Invoke -710", "Invoke -703", "OnPosRectChange", "ShowObject",
                                        "GetWindowContext",
                                        "SetActiveObject doc on", "SetActiveObject frame on", "SetBorderSpace",
                                        "CanInPlaceActivate", "OnInPlaceActivate", "OnUIActivate"}));
    QwHwnd w = guitest_hwnd(d);
    ASSERT_NE(w, (QwHwnd)0);
    EXPECT_EQ(qw_get_parent(w), partner->window) << "made in the container's window";
    EXPECT_TRUE(qw_is_window_visible(w) || !qw_is_window_visible(partner->window));
    EXPECT_EQ(rec()->instance_flags & (AXC_IN_PLACE | AXC_UI_ACTIVE), AXC_IN_PLACE | AXC_UI_ACTIVE);
    // Again: the container is told nothing twice.
    com_call<HResult>(ole, 11, OLEIVERB_UIACTIVATE, (const QwMsg *)nullptr, (ComObject *)nullptr, 0, (QwHwnd)0,
                      (const QwRect *)nullptr);
    EXPECT_EQ(partner->take(), (std::vector<std::string>{"ShowObject", "SetActiveObject doc on",
                                                         "SetActiveObject frame on", "SetBorderSpace"}));
    // A rectangle moves the window; one whose left edge stands for none never does.
    QwRect to{5, 6, 85, 56};
    com_call<HResult>(ole, 11, OLEIVERB_INPLACEACTIVATE, (const QwMsg *)nullptr, (ComObject *)nullptr, 0, (QwHwnd)0, &to);
    QwRect now{};
    qw_get_client_rect(w, &now);
    EXPECT_EQ(now.right, 80);
    EXPECT_EQ(now.bottom, 50);
    QwRect none{AXC_NO_RECT, 0, 10, 10};
    com_call<HResult>(ole, 11, OLEIVERB_INPLACEACTIVATE, (const QwMsg *)nullptr, (ComObject *)nullptr, 0, (QwHwnd)0, &none);
    qw_get_client_rect(w, &now);
    EXPECT_EQ(now.right, 80) << "not moved";
    partner->take();
    EXPECT_EQ(com_call<HResult>(ole, 11, OLEIVERB_PROPERTIES, (const QwMsg *)nullptr, (ComObject *)nullptr, 0,
                                (QwHwnd)0, (const QwRect *)nullptr), COM_S_OK);
    EXPECT_TRUE(partner->take().empty()) << "Properties does nothing";
    // Hiding: UI deactivation before in-place deactivation.
    qw_show_window(partner->window, SW_SHOWNORMAL);
    EXPECT_EQ(com_call<HResult>(ole, 11, OLEIVERB_HIDE, (const QwMsg *)nullptr, (ComObject *)nullptr, 0, (QwHwnd)0,
                                (const QwRect *)nullptr), COM_S_OK);
    EXPECT_EQ(partner->take(), (std::vector<std::string>{"OnUIDeactivate 0", "OnInPlaceDeactivate"}));
    EXPECT_EQ(rec()->instance_flags & (AXC_IN_PLACE | AXC_UI_ACTIVE), 0u);
    com_call<HResult>(ole, 11, OLEIVERB_HIDE, (const QwMsg *)nullptr, (ComObject *)nullptr, 0, (QwHwnd)0,
                      (const QwRect *)nullptr);
    EXPECT_TRUE(partner->take().empty()) << "hiding a hidden control changes nothing";
}

TEST_F(AxcContainer, ExtentsAndTheViewSink) {
    embed();
    ComObject *view = nullptr;
    ASSERT_EQ(com_query(ole, &IID_IViewObject2, &view), COM_S_OK);
    ASSERT_EQ(com_call<HResult>(view, 7, DVASPECT_CONTENT, 0u, partner->objects[Partner::ADVISE]), COM_S_OK);
    int32_t size[2] = {5292, 1323}, got[2] = {};
    rec()->general_flags &= ~AXC_EXTENT_SETTABLE;
    EXPECT_EQ(com_call<HResult>(ole, 17, DVASPECT_CONTENT, size), COM_E_FAIL);
    EXPECT_EQ(partner->take(), (std::vector<std::string>{"OnViewChange 1 -1"})) << "told all the same";
    com_call<HResult>(ole, 18, DVASPECT_CONTENT, got);
    EXPECT_EQ(got[0], 3969) << "nothing stored";
    rec()->general_flags |= AXC_EXTENT_SETTABLE;
    EXPECT_EQ(com_call<HResult>(ole, 17, DVASPECT_CONTENT, size), COM_S_OK);
    com_call<HResult>(ole, 18, DVASPECT_CONTENT, got);
    EXPECT_EQ(got[0], 5292);
    EXPECT_EQ(got[1], 1323);
    QwRect r{};
    qw_get_window_rect(guitest_hwnd(d), &r);
    EXPECT_EQ(r.right - r.left, 200) << "the window takes the extent";
    EXPECT_EQ(r.bottom - r.top, 50);
    EXPECT_EQ(com_call<HResult>(ole, 17, 3u, size), DV_E_DVASPECT) << "no such aspect";
    com_call<HResult>(view, 7, 0u, 0u, (ComObject *)nullptr);
    com_release(view);
    EXPECT_NE(axc_metafile(d), 0u);
}

TEST_F(AxcContainer, AdviseSinksClassIdAndClose) {
    embed();
    ComObject *a = partner->objects[Partner::ADVISE], *b = partner->objects[Partner::AMBIENT];
    uint32_t first = 0, second = 0;
    com_call<HResult>(ole, 19, a, &first);
    com_call<HResult>(ole, 19, b, &second);
    EXPECT_EQ(second, first + 1);
    EXPECT_EQ(a->count, 0) << "only the second sink is kept";
    EXPECT_EQ(b->count, 2) << "kept and held as the site's IDispatch";
    com_call<HResult>(ole, 20, 12345u);
    EXPECT_EQ(b->count, 1) << "Unadvise with any number";
    guitest_run({u"F.D.ClassID←'{6A1F3C52-8D0B-4E7A-9C15-2B7D40E9A311}'"});
    ComGuid clsid{};
    EXPECT_EQ(com_call<HResult>(ole, 15, &clsid), COM_S_OK);
    EXPECT_EQ(clsid.d1, 0x6A1F3C52u);
    // Close: the site released, the window closed, the sink told.
    com_call<HResult>(ole, 19, a, &first);
    com_call<HResult>(ole, 11, OLEIVERB_PRIMARY, (const QwMsg *)nullptr, (ComObject *)nullptr, 0, (QwHwnd)0,
                      (const QwRect *)nullptr);
    partner->take();
    EXPECT_EQ(com_call<HResult>(ole, 6, 0u), COM_S_OK);
    std::vector<std::string> seen = partner->take();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), "OnClose");
    EXPECT_EQ(guitest_hwnd(d), (QwHwnd)0);
    EXPECT_EQ(partner->references(), 1) << "the advise sink alone";
    // Embedded again after Close: a new window in the container's.
    embed();
    com_call<HResult>(ole, 11, OLEIVERB_PRIMARY, (const QwMsg *)nullptr, (ComObject *)nullptr, 0, (QwHwnd)0,
                      (const QwRect *)nullptr);
    ASSERT_NE(guitest_hwnd(d), (QwHwnd)0);
    EXPECT_EQ(qw_get_parent(guitest_hwnd(d)), partner->window);
    EXPECT_EQ(partner->take().front(), "GetWindow");
}

TEST_F(AxcContainer, FreezingAndDestroyingWhileEmbedded) {
    embed();
    ComObject *control = nullptr;
    ASSERT_EQ(com_query(ole, &IID_IOleControl, &control), COM_S_OK);
    EXPECT_EQ(com_call<HResult>(control, 6, 1), COM_S_OK);
    EXPECT_EQ(axc_connection_point(rec()->interfaces[SERVED_CONNECTIONPOINT])->freeze, 1);
    com_call<HResult>(control, 6, 0);
    EXPECT_EQ(axc_connection_point(rec()->interfaces[SERVED_CONNECTIONPOINT])->freeze, 0);
    EXPECT_EQ(com_call<HResult>(control, 5, -1), COM_S_OK) << "OnAmbientPropertyChange";
    // With a window the control is offered the change as its AmbientChanged event.
    guitest_run({u"F.D ⎕WS'Event' 'AmbientChanged' 1"});
    EXPECT_EQ(com_call<HResult>(control, 5, -701), COM_S_OK);
    bool queued = false;
    for (Word e = ws_array_data(ws_ptr(root_slot(RT_GUI_OBJECTS)))[GUI_TABLE_EVENTS]; ws_is_block(e);
         e = ws_ptr(e)[GER_NEXT])
        if (ws_ptr(e)[GER_INDEX] == d && ws_ptr(e)[GER_EVENT] == 533) queued = (int64_t)ws_ptr(e)[GER_PARAMS] == -701;
    EXPECT_TRUE(queued);
    com_release(control);
    uint32_t n = 0;
    com_call<HResult>(ole, 19, partner->objects[Partner::ADVISE], &n);
    com_call<HResult>(ole, 11, OLEIVERB_PRIMARY, (const QwMsg *)nullptr, (ComObject *)nullptr, 0, (QwHwnd)0,
                      (const QwRect *)nullptr);
    partner->take();
    // ⎕EX while embedded and active: deactivated, closed, every container interface released once.
    guitest_run({u"⎕EX'F.D'"});
    std::vector<std::string> seen = partner->take();
    EXPECT_EQ(seen, (std::vector<std::string>{"OnClose", "OnUIDeactivate 0", "OnInPlaceDeactivate",
                                              "SetActiveObject doc off", "SetActiveObject frame off"}));
    EXPECT_EQ(partner->references(), 0);
    // The IOleObject the container still holds finds no control.
    EXPECT_EQ(com_call<HResult>(ole, 11, OLEIVERB_PRIMARY, (const QwMsg *)nullptr, (ComObject *)nullptr, 0,
                                (QwHwnd)0, (const QwRect *)nullptr), (HResult)0x800401FD) << "not connected";
}

// The site's EnumObjects hands out an enumerator of the site's object that enumerates nothing.
TEST(AxcSiteEnum, EnumObjectsGivesAnEmptyEnumerator) {
    ComObject site{};
    site.owner = 12;
    ComObject *e = nullptr;
    EXPECT_EQ(ole_container_enum_objects(&site, 3, nullptr), COM_E_POINTER);
    ASSERT_EQ(ole_container_enum_objects(&site, 3, &e), COM_S_OK);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->count, 1);
    EXPECT_EQ(e->owner, 12);
    ComObject *items[2] = {};
    uint32_t fetched = 9;
    EXPECT_EQ(com_call<HResult>(e, 3, 2u, items, &fetched), COM_S_FALSE);
    EXPECT_EQ(fetched, 0u);
    EXPECT_EQ(com_call<HResult>(e, 4, 0u), COM_S_OK);
    EXPECT_EQ(com_call<HResult>(e, 4, 1u), COM_S_FALSE);
    EXPECT_EQ(com_call<HResult>(e, 5), COM_S_OK);
    ComObject *copy = nullptr;
    ASSERT_EQ(com_call<HResult>(e, 6, &copy), COM_S_OK);
    EXPECT_EQ(reinterpret_cast<int32_t *>(com_words(copy))[1], 3) << "the flags kept";
    EXPECT_EQ(com_release(copy), 0u);
    EXPECT_EQ(com_release(e), 0u);
}

// An ActiveXControl without a name is not made; the Status window says why.
TEST_F(AxcContainer, AControlMustHaveAName) {
    Word f = guitest_index(u"F");
    status_capture_begin();
    Word x = guitest_create(GC_ACTIVEXCONTROL, f);
    std::string said = status_capture_end();
    EXPECT_FALSE(x > 0 && gui_object_find(x) && gui_server_record(x)) << "no served control";
    EXPECT_NE(said.find("An ActiveXControl must have a name"), std::string::npos) << said;
}

// Ambient properties: read from the container once and kept until it says they changed.
VARIANT ambient_i4(int32_t v) {
    VARIANT r{};
    r.vt = VT_I4;
    r.lVal = v;
    return r;
}
int invokes(const std::vector<std::string> &log, const std::string &what) {
    int n = 0;
    for (const std::string &s : log) n += s == what;
    return n;
}
TEST_F(AxcContainer, AmbientValuesAreCachedUntilTheContainerSaysTheyChanged) {
    embed();
    partner->ambient[DISPID_AMBIENT_BACKCOLOR] = ambient_i4(255);
    partner->ambient[DISPID_AMBIENT_FORECOLOR] = ambient_i4(0x00FF00);
    VARIANT v{};
    for (int i = 0; i < 2; i++) {
        ASSERT_EQ(axc_ambient(d, DISPID_AMBIENT_BACKCOLOR, &v), COM_S_OK);
        EXPECT_EQ(v.lVal, 255);
        ASSERT_EQ(axc_ambient(d, DISPID_AMBIENT_FORECOLOR, &v), COM_S_OK);
    }
    std::vector<std::string> seen = partner->take();
    EXPECT_EQ(invokes(seen, "Invoke -701"), 1) << "the second read is the cache's";
    EXPECT_EQ(invokes(seen, "Invoke -704"), 1);
    ComObject *control = nullptr;
    ASSERT_EQ(com_query(ole, &IID_IOleControl, &control), COM_S_OK);
    struct Case {
        int32_t changed;
        int back, fore;
    } cases[] = {{DISPID_AMBIENT_UNKNOWN, 1, 1}, {DISPID_AMBIENT_FORECOLOR, 0, 1}, {-709, 0, 0}};
    for (const Case &c : cases) {
        EXPECT_EQ(com_call<HResult>(control, 5, c.changed), COM_S_OK);
        axc_ambient(d, DISPID_AMBIENT_BACKCOLOR, &v);
        axc_ambient(d, DISPID_AMBIENT_FORECOLOR, &v);
        seen = partner->take();
        EXPECT_EQ(invokes(seen, "Invoke -701"), c.back) << c.changed;
        EXPECT_EQ(invokes(seen, "Invoke -704"), c.fore) << c.changed;
    }
    // A property the container cannot give is asked for again at every read.
    EXPECT_EQ(axc_ambient(d, -708, &v), DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(axc_ambient(d, -708, &v), DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(invokes(partner->take(), "Invoke -708"), 2);
    com_release(control);
}

// The default colours: the container's inside it (white and black when it cannot say), the
// parent's outside one.
TEST_F(AxcContainer, DefaultColoursInsideAndOutsideAContainer) {
    embed();
    guitest_run({u"'F.D.B'⎕WC'Button'", u"'F'⎕WS'BCol' 10 20 30", u"'F.E'⎕WC'ActiveXControl'"});
    Word b = guitest_index(u"F.D.B"), e = guitest_index(u"F.E");
    auto colour = [](Word i, int fore) {
        const uint8_t *c = gui_default_colour(gui_object_find(i), fore);
        return QW_RGB(c[1], c[2], c[3]);
    };
    EXPECT_EQ(colour(d, 0), QW_RGB(255, 255, 255)) << "the container fails BACKCOLOR";
    EXPECT_EQ(colour(d, 1), QW_RGB(0, 0, 0));
    partner->ambient[DISPID_AMBIENT_BACKCOLOR] = ambient_i4(255);
    EXPECT_EQ(gui_default_bcol(b), QW_RGB(255, 0, 0)) << "a Button inside takes the container's red";
    // Outside a container: the parent's colours as VT_I4; the Root's child has none.
    VARIANT v{};
    ASSERT_EQ(axc_ambient(e, DISPID_AMBIENT_BACKCOLOR, &v), COM_S_OK);
    EXPECT_EQ(v.vt, VT_I4);
    EXPECT_EQ((uint32_t)v.lVal, QW_RGB(10, 20, 30));
    ASSERT_EQ(axc_ambient(e, DISPID_AMBIENT_FORECOLOR, &v), COM_S_OK);
    EXPECT_EQ((uint32_t)v.lVal, gui_fcol(guitest_index(u"F")));
    EXPECT_EQ(colour(e, 0), QW_RGB(10, 20, 30));
    EXPECT_EQ(axc_ambient(e, DISPID_AMBIENT_UIDEAD, &v), COM_E_FAIL) << "no default for other properties";
    // The Form itself has the Root for parent: no defaults to take.
    EXPECT_EQ(axc_default_ambient(guitest_index(u"F"), DISPID_AMBIENT_BACKCOLOR, &v), COM_E_FAIL);
}

// Fonts: the container's IFontDisp read into font handles; outside a container, the parent's
// font as an IFontDisp.
TEST_F(AxcContainer, AmbientFonts) {
    embed();
    guitest_run({u"'F.D.B'⎕WC'Button'", u"'F.E'⎕WC'ActiveXControl'"});
    Word b = guitest_index(u"F.D.B"), e = guitest_index(u"F.E");
    FONTDESC desc{sizeof(FONTDESC), u"Serif", CY{120000}, 700, 1, 0, 0, 0};
    ComObject *font = nullptr;
    ASSERT_EQ(OleCreateFontIndirect(&desc, &IID_IFontDisp, &font), COM_S_OK);
    VARIANT v{};
    v.vt = VT_DISPATCH;
    v.pdispVal = font;
    partner->ambient[DISPID_AMBIENT_FONT] = v;
    QwGdiObj made = 0;
    ASSERT_EQ(axc_ambient_value(d, DISPID_AMBIENT_FONT, VT_FONT, &made), COM_S_OK);
    QwLogFont lf{};
    ASSERT_TRUE(qw_get_object_font(made, sizeof lf, &lf));
    EXPECT_EQ(std::u16string(lf.lfFaceName), u"Serif");
    EXPECT_EQ(lf.lfWeight, 700);
    qw_delete_object(made);
    // The control shows the handle of the font the cache holds; what it holds shows one handle
    // kept in the control's window while the ambient font stays the same.
    QwGdiObj shown = gui_font_handle(d);
    ASSERT_TRUE(qw_get_object_font(shown, sizeof lf, &lf));
    EXPECT_EQ(std::u16string(lf.lfFaceName), u"Serif");
    QwGdiObj inner = gui_font_handle(b);
    EXPECT_NE(inner, 0u);
    EXPECT_EQ(gui_font_handle(b), inner);
    // Outside a container: an IFontDisp of the parent's font, the caller's to release.
    ASSERT_EQ(axc_ambient(e, DISPID_AMBIENT_FONT, &v), COM_S_OK);
    EXPECT_EQ(v.vt, VT_FONT);
    ComObject *ifont = nullptr;
    ASSERT_EQ(com_query(v.pdispVal, &IID_IFont, &ifont), COM_S_OK);
    CY size{};
    com_call<HResult>(ifont, IFONT_GET_SIZE, &size);
    EXPECT_GT(size.int64, 0);
    com_release(ifont);
    EXPECT_EQ(com_release(v.pdispVal), 0u);
    partner->ambient.erase(DISPID_AMBIENT_FONT);
    guitest_run({u"⎕EX'F.D.B'"});
    com_release(font);
}

TEST(AmbientNames, TheDispidsNames) {
    struct Case {
        int32_t dispid;
        const char *name;
    } cases[] = {{-1, "DISPID_AMBIENT_UNKNOWN"}, {-717, ""}, {-704, "DISPID_AMBIENT_FORECOLOR"},
                 {-710, "DISPID_AMBIENT_UIDEAD"}, {-728, "DISPID_AMBIENT_TRANSFERPRIORITY"}, {0, ""}};
    for (const Case &c : cases) EXPECT_STREQ(ambient_dispid_name(c.dispid), c.name) << c.dispid;
}

// A change the container announces reaches the windows inside the control, the children first;
// an ActiveXContainer inside that handles AmbientChanged takes it instead.
TEST_F(AxcContainer, AnAmbientChangeReachesTheWindowsInside) {
    embed();
    com_call<HResult>(ole, 11, OLEIVERB_PRIMARY, (const QwMsg *)nullptr, (ComObject *)nullptr, 0, (QwHwnd)0,
                      (const QwRect *)nullptr);
    guitest_run({u"'F.D.B'⎕WC'Button'"});
    QwHwnd cw = guitest_hwnd(d), bw = guitest_hwnd(guitest_index(u"F.D.B"));
    ASSERT_NE(bw, (QwHwnd)0);
    GuitestMessageSpy spy(2166, {cw, bw});
    ComObject *control = nullptr;
    ASSERT_EQ(com_query(ole, &IID_IOleControl, &control), COM_S_OK);
    EXPECT_EQ(com_call<HResult>(control, 5, DISPID_AMBIENT_FORECOLOR), COM_S_OK);
    EXPECT_EQ(spy.take(), (std::vector<std::pair<QwHwnd, uint64_t>>{{bw, 1}, {cw, 1}}));
    // A container inside that handles the event: the control applies nothing itself.
    Word container = guitest_named(GC_ACTIVEXCONTROL, d, u"AXS");
    ASSERT_TRUE(gui_object_find(container));
    gui_object_get(container)[GREC_CLASS] = GC_ACTIVEXCONTAINER;
    guitest_bind1(container, 533);
    EXPECT_EQ(com_call<HResult>(control, 5, DISPID_AMBIENT_BACKCOLOR), COM_S_OK);
    EXPECT_TRUE(spy.take().empty());
    bool queued = false;
    for (Word ev = ws_array_data(ws_ptr(root_slot(RT_GUI_OBJECTS)))[GUI_TABLE_EVENTS]; ws_is_block(ev);
         ev = ws_ptr(ev)[GER_NEXT])
        queued |= ws_ptr(ev)[GER_INDEX] == container && ws_ptr(ev)[GER_EVENT] == 533 &&
                  (int64_t)ws_ptr(ev)[GER_PARAMS] == DISPID_AMBIENT_BACKCOLOR;
    EXPECT_TRUE(queued) << "the container was offered the change";
    gui_object_get(container)[GREC_CLASS] = GC_ACTIVEXCONTROL;
    com_release(control);
}

}  // namespace

namespace {

// A client in the test process holding the IDispatch of an OLEServer S whose dispinterface is
// made with the type-library writer and kept in the object's slot 18.
struct ServerCalls : ::testing::Test {
    ComObject *disp = nullptr;
    Word s = 0;
    const ComGuid iid = typelibtest_guid(u"{6A1F3C52-8D0B-4E7A-9C15-2B7D40E9A390}");
    enum : DISPID { ID_ECHO = 1, ID_NOARG = 2, ID_FAIL = 3, ID_V = 4, ID_GONE = 5, ID_BACK = 6, ID_TYPED = 7, ID_P = 8 };

    static void add(ComObject *cti, uint32_t at, DISPID id, std::vector<const char16_t *> names,
                    INVOKEKIND kind = INVOKE_FUNC) {
        typelibtest_add_func(cti, at, id, names, kind == INVOKE_PROPERTYPUT ? (VARTYPE)VT_VOID : (VARTYPE)VT_VARIANT, kind);
    }
    int saved_started = 0;
    void SetUp() override {
        guitest_begin();
        saved_started = err_main_started;
        err_main_started = 1;  // calls arrive once the main loop runs
        guitest_run({u"'S'⎕WC'OLEServer'", u"S.⎕FX'r←Echo x' 'Got←x' 'r←x'", u"S.⎕FX'r←NoArg' 'Got←''ran''' 'r←42'",
                     u"S.⎕FX'r←Fail x' 'r←÷x'", u"S.⎕FX'r←Back x' 'r←Answer'", u"S.V←7", u"S.Got←''"});
        s = guitest_index(u"S");
        disp = server_dispatch_for_tests(s);
        ASSERT_NE(disp, nullptr);
        ComObject *lib = nullptr, *cti = nullptr;
        ASSERT_EQ(CreateTypeLib2(SYS_WIN64, u"/tmp/quorva-servercall-unused.tlb", &lib), COM_S_OK);
        ASSERT_EQ(com_call<HResult>(lib, CTL_CREATETYPEINFO, u"SDisp", TKIND_DISPATCH, &cti), COM_S_OK);
        ASSERT_EQ(com_call<HResult>(cti, CTI_SETGUID, &iid), COM_S_OK);
        add(cti, 0, ID_ECHO, {u"Echo", u"a", u"b", u"c"});
        add(cti, 1, ID_NOARG, {u"NoArg"});
        add(cti, 2, ID_FAIL, {u"Fail", u"x"});
        add(cti, 3, ID_V, {u"V"}, INVOKE_PROPERTYGET);
        add(cti, 4, ID_V, {u"V", u"value"}, INVOKE_PROPERTYPUT);
        add(cti, 5, ID_GONE, {u"Gone"});
        add(cti, 6, ID_BACK, {u"Back", u"a", u"b"});
        add(cti, 7, ID_TYPED, {u"Typed", u"a"});
        add(cti, 8, ID_P, {u"P"}, INVOKE_PROPERTYGET);
        ASSERT_EQ(com_call<HResult>(cti, CTI_LAYOUT), COM_S_OK);
        com_release(cti);
        ComObject *read = nullptr;
        ASSERT_EQ(com_query(lib, &IID_ITypeLib, &read), COM_S_OK);
        com_release(lib);
        ComServerRecord *rec = gui_server_record(s);
        rec->interfaces[SERVED_TYPELIB] = read;
        rec->dispinterface = iid;
    }
    void TearDown() override {
        if (disp) com_release(disp);
        guitest_end();
        err_main_started = saved_started;
    }
    HResult invoke(DISPID id, uint16_t flags, std::vector<VARIANT> args, VARIANT *result, EXCEPINFO *excep = nullptr) {
        static const ComGuid null_iid{};
        DISPPARAMS p{args.data(), nullptr, (uint32_t)args.size(), 0};
        return com_call<HResult>(disp, 6, id, &null_iid, 0u, (uint32_t)flags, &p, result, excep, (uint32_t *)nullptr);
    }
    static VARIANT i4(int32_t v) {
        VARIANT x{};
        x.vt = VT_I4;
        x.lVal = v;
        return x;
    }
    // The definition of S.Typed with the signature matrix M: 6 when stored.
    int define_typed() {
        MemberEditRecord r = {};
        std::u16string(u"Typed").copy(r.name, 255);
        r.help_context = -1;
        r.kind = EXPORT_METHODS;
        r.flags = (int)DISPATCH_METHOD;
        return export_write(s, nullptr, &r, harness_value(u"M"));
    }
    static VARIANT missing() {
        VARIANT x{};
        x.vt = VT_ERROR;
        x.scode = DISP_E_PARAMNOTFOUND;
        return x;
    }
};

TEST_F(ServerCalls, TypeInformationAndNames) {
    uint32_t n = 0;
    EXPECT_EQ(com_call<HResult>(disp, 3, &n), COM_S_OK);
    EXPECT_EQ(n, 1u);
    ComObject *ti = nullptr;
    EXPECT_EQ(com_call<HResult>(disp, 4, 1u, 0u, &ti), DISP_E_BADINDEX);
    ASSERT_EQ(com_call<HResult>(disp, 4, 0u, 0u, &ti), COM_S_OK);
    ASSERT_NE(ti, nullptr);
    com_release(ti);
    const char16_t *names[1] = {u"noarg"};
    DISPID id = 0;
    static const ComGuid null_iid{};
    EXPECT_EQ(com_call<HResult>(disp, 5, &null_iid, const_cast<char16_t **>(names), 1u, 0u, &id), COM_S_OK);
    EXPECT_EQ(id, ID_NOARG);
    names[0] = u"Nope";
    EXPECT_EQ(com_call<HResult>(disp, 5, &null_iid, const_cast<char16_t **>(names), 1u, 0u, &id), DISP_E_UNKNOWNNAME);
    ComServerRecord *rec = gui_server_record(s);
    ComObject *lib = rec->interfaces[SERVED_TYPELIB];
    rec->interfaces[SERVED_TYPELIB] = nullptr;
    EXPECT_EQ(com_call<HResult>(disp, 5, &null_iid, const_cast<char16_t **>(names), 1u, 0u, &id), COM_E_NOTIMPL);
    VARIANT r{};
    EXPECT_EQ(invoke(ID_NOARG, 1, {}, &r), DISP_E_MEMBERNOTFOUND) << "no library";
    rec->interfaces[SERVED_TYPELIB] = lib;
    DISPPARAMS none{};
    EXPECT_EQ(com_call<HResult>(disp, 6, (DISPID)ID_NOARG, &IID_IDispatch, 0u, 1u, &none, &r, (EXCEPINFO *)nullptr,
                                (uint32_t *)nullptr),
              COM_E_INVALIDARG);
    EXPECT_EQ(invoke(99, 1, {}, &r), DISP_E_MEMBERNOTFOUND) << "not in the dispinterface";
    EXPECT_EQ(invoke(ID_GONE, 1, {}, &r), DISP_E_MEMBERNOTFOUND) << "not in the namespace";
}

TEST_F(ServerCalls, ArgumentsAndResults) {
    VARIANT r{};
    // One argument arrives as itself, two or three with a missing one as a vector (the last
    // element of DISPPARAMS is the first parameter).
    ASSERT_EQ(invoke(ID_ECHO, 1, {i4(5)}, &r), COM_S_OK);
    EXPECT_EQ(r.vt, VT_I4);
    EXPECT_EQ(r.lVal, 5);
    EXPECT_EQ(guitest_run({u"⍴⍴S.Got"}), "0\n");
    ASSERT_EQ(invoke(ID_ECHO, 1, {i4(2), i4(1)}, &r), COM_S_OK);
    VariantClear(&r);
    EXPECT_EQ(guitest_run({u"S.Got"}), "1 2\n");
    ASSERT_EQ(invoke(ID_ECHO, 1, {missing(), i4(4), i4(3)}, &r), COM_S_OK);
    VariantClear(&r);
    EXPECT_EQ(guitest_run({u"S.Got"}), "3 4\n");
    // Argument counts the function does not take: nothing runs.
    EXPECT_EQ(invoke(ID_NOARG, 1, {i4(1)}, &r), COM_E_INVALIDARG);
    EXPECT_EQ(guitest_run({u"S.Got"}), "3 4\n");
    EXPECT_EQ(invoke(ID_ECHO, 1, {}, &r), COM_E_INVALIDARG);
    ASSERT_EQ(invoke(ID_NOARG, 1, {}, &r), COM_S_OK);
    EXPECT_EQ(r.lVal, 42);
    // The message-wait word is 0 during the call and put back after it.
    DqWaitState = 3;
    ASSERT_EQ(invoke(ID_NOARG, 1, {}, &r), COM_S_OK);
    EXPECT_EQ(DqWaitState, 3);
    DqWaitState = 0;
    // Under the debug flag W every call ends with the workspace check (a sound one passes).
    uint32_t flags = ws_debug_flags;
    ws_debug_flags |= 0x40;
    EXPECT_EQ(invoke(ID_ECHO, 1, {i4(3)}, &r), COM_S_OK);
    ws_debug_flags = flags;
}

TEST_F(ServerCalls, AnAplErrorBecomesTheClientsException) {
    int servers = com_server_count;
    VARIANT r{};
    EXCEPINFO e{};
    EXPECT_EQ(invoke(ID_FAIL, 1, {i4(0)}, &r, &e), DISP_E_EXCEPTION);
    EXPECT_EQ(e.wCode, 11);
    EXPECT_EQ(typelibtest_take(e.bstrDescription).rfind(u"DOMAIN ERROR", 0), 0u);
    EXPECT_EQ(typelibtest_take(e.bstrSource), u"quorva.S");
    EXPECT_EQ(r.vt, VT_EMPTY);
    EXPECT_EQ(invoke(ID_FAIL, 1, {i4(0)}, &r), COM_E_FAIL) << "without an EXCEPINFO";
    EXPECT_EQ(com_server_count, servers);
    EXPECT_EQ(guitest_run({u"⍴⎕SI", u"⎕THIS"}), "0\n#\n") << "nothing suspended, the space as it was";
    ASSERT_EQ(invoke(ID_FAIL, 1, {i4(4)}, &r, &e), COM_S_OK);
    EXPECT_EQ(r.vt, VT_R8);
}

// A member that gives LastError a value hands that exception back; the next call starts without it.
TEST_F(ServerCalls, ALastErrorGivenByTheMemberIsTheException) {
    guitest_run({u"S.⎕FX'r←Fail x' '⎕THIS.LastError←''E_FAIL'' ''Bad value''' 'r←x'"});
    VARIANT r{};
    EXCEPINFO e{};
    EXPECT_EQ(invoke(ID_FAIL, 1, {i4(0)}, &r, &e), COM_E_FAIL);
    EXPECT_EQ(typelibtest_take(e.bstrDescription), u"Bad value");
    EXPECT_EQ(typelibtest_take(e.bstrSource), u"") << "the seven-item value's empty texts";
    EXPECT_EQ(typelibtest_take(e.bstrHelpFile), u"");
    EXPECT_EQ(r.vt, VT_EMPTY);
    guitest_run({u"S.⎕FX'r←Fail x' 'r←x'"});
    e = EXCEPINFO{};
    EXPECT_EQ(invoke(ID_FAIL, 1, {i4(0)}, &r, &e), COM_S_OK) << "the earlier LastError released at entry";
    EXPECT_EQ(e.bstrDescription, nullptr);
}

// A member that sets ⎕WSID has the session's caption rebuilt when the call ends.
TEST_F(ServerCalls, AMemberChangingTheWorkspaceNameRebuildsTheCaption) {
    guitest_run({u"S.⎕FX'r←Fail x' '⎕WSID←''SERVED''' 'r←x'"});
    QwHwnd kept = sm_main_window;
    sm_main_window = qw_create_window(0, u"STATIC", u"", WS_OVERLAPPED, 0, 0, 100, 50, 0, 0, 0);
    VARIANT r{};
    EXCEPINFO e{};
    EXPECT_EQ(invoke(ID_FAIL, 1, {i4(0)}, &r, &e), COM_S_OK);
    EXPECT_EQ(session_caption_flag, 0);
    char16_t caption[256] = {};
    qw_get_window_text(sm_main_window, caption, 256);
    EXPECT_EQ(std::u16string(caption).rfind(u"SERVED", 0), 0u) << "the caption begins with the new name";
    qw_destroy_window(sm_main_window);
    sm_main_window = kept;
}

TEST_F(ServerCalls, VariablesAsProperties) {
    VARIANT r{};
    ASSERT_EQ(invoke(ID_V, 2, {}, &r), COM_S_OK);
    EXPECT_EQ(r.vt, VT_I4);
    EXPECT_EQ(r.lVal, 7);
    EXPECT_EQ(invoke(ID_V, 4, {i4(9)}, &r), COM_S_OK);
    EXPECT_EQ(guitest_run({u"S.V"}), "9\n");
    EXPECT_EQ(invoke(ID_V, 1, {}, &r), COM_E_FAIL) << "a method call of a variable";
}

// Types declared by the member's definition: a VT_BSTR result, a VT_ISTR argument taken as
// code units and a VT_BYTE one as a number, each argument's own type put back afterwards.
TEST_F(ServerCalls, DeclaredTypes) {
    guitest_run({u"S.⎕FX'r←Typed x' 'Got←x' 'r←⍕x'"});
    for (const char16_t *type : {u"VT_ISTR", u"VT_BYTE"}) {
        guitest_run({std::u16string(u"M←2 4⍴'Result' 'VT_BSTR' '' ⍬ 'Param1' '") + type + u"' '' 0"});
        ASSERT_EQ(define_typed(), 6);
        VARIANT arg{}, res{};
        bool text = type[3] == u'I';
        if (text) {
            arg.vt = VT_BSTR;
            arg.bstrVal = SysAllocString(u"ab");
        } else {
            arg.vt = VT_UI1;
            arg.bVal = 200;
        }
        std::vector<VARIANT> args{arg};
        DISPPARAMS p{args.data(), nullptr, 1, 0};
        static const ComGuid null_iid{};
        ASSERT_EQ(com_call<HResult>(disp, 6, (DISPID)ID_TYPED, &null_iid, 0u, 1u, &p, &res, (EXCEPINFO *)nullptr,
                                    (uint32_t *)nullptr), COM_S_OK) << (const char *)(text ? "VT_ISTR" : "VT_BYTE");
        EXPECT_EQ(args[0].vt, text ? VT_BSTR : VT_UI1) << "put back";
        EXPECT_EQ(guitest_run({u"S.Got"}), text ? "97 98\n" : "200\n");
        ASSERT_EQ(res.vt, VT_BSTR) << "the declared result";
        EXPECT_EQ(typelibtest_take(res.bstrVal), text ? u"97 98" : u"200");
        if (text) SysFreeString(args[0].bstrVal);
    }
}

// A result declared VT_EMPTY is asked for only while the value of an empty VARIANT is set.
TEST_F(ServerCalls, AnEmptyResultAndItsSetting) {
    guitest_run({u"S.⎕FX'r←Typed x' 'Got←x' 'r←x+1'", u"M←2 4⍴'Result' 'VT_EMPTY' '' ⍬ 'Param1' 'VT_VARIANT' '' 0"});
    ASSERT_EQ(define_typed(), 6);
    ASSERT_EQ(export_param_type(export_find_exported(s, u"Typed", 5), 0), VT_EMPTY);
    VARIANT res{};
    ASSERT_EQ(invoke(ID_TYPED, 1, {i4(4)}, &res), COM_S_OK);
    EXPECT_EQ(res.vt, VT_EMPTY) << "not asked for";
    EXPECT_EQ(guitest_run({u"S.Got"}), "4\n") << "the function ran";
    guitest_run({u"⍬(2041⌶)1"});
    ASSERT_EQ(invoke(ID_TYPED, 1, {i4(4)}, &res), COM_S_OK);
    EXPECT_EQ(res.vt, VT_I4);
    EXPECT_EQ(res.lVal, 5);
}

// Event callbacks write their result's items back through the by-reference arguments.
TEST_F(ServerCalls, ByReferenceWriteBack) {
    guitest_run({u"S.Answer←10 20"});
    int32_t a = 0, b = 0;
    VARIANT args[2] = {};
    args[0].vt = VT_BYREF | VT_I4, args[0].byref = &b;  // the second parameter
    args[1].vt = VT_BYREF | VT_I4, args[1].byref = &a;
    DISPPARAMS p{args, nullptr, 2, 0};
    ns_push_frame();
    gui_enter_object_space(s);
    Word *back = sym_resolve_text16(u"Back", 4);
    ASSERT_NE(back, nullptr);
    VARIANT r{};
    EXPECT_EQ(server_call_function(s, back, u"Back", 0, &p, &r, nullptr, 1), COM_S_OK);
    EXPECT_EQ(a, 10);
    EXPECT_EQ(b, 20);
    ns_pop_frame();
    guitest_run({u"S.Answer←1 2 3"});
    ns_push_frame();
    gui_enter_object_space(s);
    EXPECT_EQ(server_call_function(s, back, u"Back", 0, &p, &r, nullptr, 1), DISP_E_TYPEMISMATCH) << "LENGTH ERROR";
    ns_pop_frame();
    guitest_run({u"S.Answer←0"});
    ns_push_frame();
    gui_enter_object_space(s);
    EXPECT_EQ(server_call_function(s, back, u"Back", 0, &p, &r, nullptr, 1), COM_E_FAIL);
    ns_pop_frame();
}

TEST_F(ServerCalls, AReturnedServedObjectKeepsItsCallerAlive) {
    guitest_run({u"'T'⎕WC'OLEServer'"});
    ComObject *t = server_dispatch_for_tests(guitest_index(u"T"));
    ASSERT_NE(t, nullptr);
    int32_t count = disp->count;
    olesrv_keep_caller(t, disp);
    EXPECT_EQ(gui_server_record(guitest_index(u"T"))->interfaces[SERVED_KEPT_ALIVE], disp);
    EXPECT_EQ(disp->count, count + 1);
    olesrv_keep_caller(disp, disp);
    EXPECT_EQ(disp->count, count + 1) << "itself: nothing";
    com_release(t);
    guitest_run({u"⎕EX'T'"});
    EXPECT_EQ(disp->count, count) << "the reference goes with T";
}

// The property bag holds the exported variables and the values of property get functions
// under their names, read and set through the object's own IDispatch; a member the object
// cannot give or the bag does not hold is passed over.
TEST_F(ServerCalls, ThePropertyBag) {
    const ComtestMemory &mem = ComtestMemory::get();
    ASSERT_TRUE(mem.ok());
    guitest_run({u"'S'⎕WS'ExportedVars'('V' 'Gone')", u"S.⎕FX'r←GetP' 'r←''pv'''"});
    MemberEditRecord r = {};
    std::u16string(u"GetP").copy(r.name, 255);
    std::u16string(u"P").copy(r.property, 255);
    r.help_context = -1;
    r.kind = EXPORT_METHODS;
    r.flags = (int)DISPATCH_PROPERTYGET;
    guitest_run({u"M←1 4⍴'Result' 'VT_BSTR' '' ⍬"});
    ASSERT_EQ(export_write(s, nullptr, &r, harness_value(u"M")), 6);
    ComObject *ppb = persist_property_bag_new(s), *bag = mem.new_bag();
    ASSERT_NE(ppb, nullptr);
    EXPECT_EQ(com_call<HResult>(ppb, 6, bag, (int32_t)1, (int32_t)1), COM_S_OK) << "Save";
    EXPECT_EQ(mem.names(bag), (std::vector<std::u16string>{u"P", u"V"})) << "Gone gives no value";
    VARIANT v{};
    ASSERT_EQ(com_call<HResult>(bag, 3, u"V", &v, (ComObject *)nullptr), COM_S_OK);
    EXPECT_EQ(v.vt, VT_I4);
    EXPECT_EQ(v.lVal, 7);
    VARIANT p{};
    ASSERT_EQ(com_call<HResult>(bag, 3, u"P", &p, (ComObject *)nullptr), COM_S_OK);
    ASSERT_EQ(p.vt, VT_BSTR);
    EXPECT_EQ(typelibtest_take(p.bstrVal), u"pv");
    // Load sets what the bag holds; the property get takes no part.
    v.lVal = 9;
    ComObject *other = mem.new_bag();
    ASSERT_EQ(com_call<HResult>(other, 4, u"V", &v), COM_S_OK);
    EXPECT_EQ(com_call<HResult>(ppb, 5, other, (ComObject *)nullptr), COM_S_OK) << "Load";
    EXPECT_EQ(guitest_run({u"S.V"}), "9\n");
    EXPECT_EQ(com_call<HResult>(ppb, 4), COM_S_OK) << "InitNew";
    for (ComObject *o : {bag, other}) com_release(o);
    com_object_free(ppb);
}

// A served control's Invoke answers the stock members first.
TEST_F(ServerCalls, AControlsStockMembersFirst) {
    guitest_run({u"'F'⎕WC'Form'", u"'F.D'⎕WC'ActiveXControl'"});
    ComObject *d = server_dispatch_for_tests(guitest_index(u"F.D"));
    ASSERT_NE(d, nullptr);
    static const ComGuid null_iid{};
    DISPPARAMS none{};
    VARIANT r{};
    ASSERT_EQ(com_call<HResult>(d, 6, DISPID_ENABLED, &null_iid, 0u, 2u, &none, &r, (EXCEPINFO *)nullptr,
                                (uint32_t *)nullptr), COM_S_OK);
    EXPECT_EQ(r.vt, VT_I4);
    EXPECT_EQ(com_call<HResult>(d, 6, (DISPID)-512, &null_iid, 0u, 2u, &none, &r, (EXCEPINFO *)nullptr,
                                (uint32_t *)nullptr), DISP_E_MEMBERNOTFOUND);
    com_release(d);
}

}  // namespace

// ---- Values on streams ----

namespace {

struct StreamValues : ::testing::Test {
    int saved_started = 0;
    void SetUp() override {
        harness_begin();
        saved_started = err_main_started;
        err_main_started = 1;
    }
    void TearDown() override {
        err_main_started = saved_started;
        harness_end();
    }
};

// Values saved and loaded back match, a namespace alone or inside an array; the size pass
// counts what is written.
TEST_F(StreamValues, AValueSavedAndLoadedBackMatches) {
    harness_run({u"ns←⎕NS''", u"ns.v←2 3⍴⍳6", u"ns.t←'text' (1 2.5)", u"ns.(in←⎕NS'')", u"ns.in.q←'deep'",
                 u"x←(⍳5) ns 'abc'"});
    const ComtestMemory &mem = ComtestMemory::get();
    ASSERT_TRUE(mem.ok());
    for (const char16_t *name : {u"x", u"ns"}) {
        ComObject *s = mem.new_stream();
        Word x = harness_value(name);
        ASSERT_EQ(stream_save_value(&x, s), 0) << (const char *)(name[0] == u'x' ? "x" : "ns");
        EXPECT_EQ(mem.bytes(s).size(), stream_value_bytes(&x));
        LocalRoot back;
        roots_link(&back, 0);
        ASSERT_EQ(stream_load_value(&back.value, s), 0);
        com_release(s);
        harness_run({u"y←0"});
        Word *sym = harness_symbol(u"y"), old = sym[SYM_VALUE];
        sym[SYM_VALUE] = back.value;
        roots_unlink(&back);
        slot_release(&old);
        if (name[0] == u'x')
            EXPECT_EQ(harness_shown({u"(⊃y)≡⊃x", u"y[2].v ≡ x[2].v", u"y[2].t", u"⊃⌽y"}), "1\n1\n text  1 2.5 \nabc\n");
        else
            EXPECT_EQ(harness_shown({u"y.v ≡ ns.v", u"y.in.q", u"y.in≡ns.in"}), "1\ndeep\n0\n") << "a copy";
    }
    // Two values one after the other on one stream: each load takes its own bytes only.
    ComObject *s = mem.new_stream();
    Word x = harness_value(u"x"), n = harness_value(u"ns");
    ASSERT_EQ(stream_save_value(&x, s), 0);
    ASSERT_EQ(stream_save_value(&n, s), 0);
    mem.bytes(s);
    LocalRoot first, second;
    roots_link(&first, 0);
    roots_link(&second, 0);
    EXPECT_EQ(stream_load_value(&first.value, s), 0);
    EXPECT_EQ(stream_load_value(&second.value, s), 0);
    EXPECT_TRUE(ws_is_block(first.value) && !ns_space_of(first.value)) << "the array";
    EXPECT_NE(ns_space_of(second.value), nullptr) << "then the space";
    roots_unlink(&second);
    roots_unlink(&first);
    slot_release(&second.value);
    slot_release(&first.value);
    com_release(s);
}

// A stream that takes fewer bytes than offered fails the save; one that ends early fails the
// load and leaves the slot and the frame list as they were.
TEST_F(StreamValues, ShortStreamsFailAndLeaveNothingBehind) {
    harness_run({u"x←⍳1000"});
    Word x = harness_value(u"x");
    const ComtestMemory &mem = ComtestMemory::get();
    ASSERT_TRUE(mem.ok());
    ComObject *s = mem.new_stream();
    mem.assign(s, {}, 100);
    Word depth = frame_list_depth();
    EXPECT_EQ(stream_save_value(&x, s), -1);
    EXPECT_EQ(frame_list_depth(), depth);
    mem.assign(s, {});
    ASSERT_EQ(stream_save_value(&x, s), 0);
    std::vector<uint8_t> all = mem.bytes(s);
    mem.assign(s, std::vector<uint8_t>(all.begin(), all.begin() + all.size() / 2));
    LocalRoot back;
    roots_link(&back, ws_word(pk_int_scalar(7)));
    Word before = back.value;
    EXPECT_EQ(stream_load_value(&back.value, s), -1);
    EXPECT_EQ(back.value, before) << "the slot keeps its value";
    EXPECT_EQ(frame_list_depth(), depth);
    // Bytes that are no transfer value are refused, never followed.
    mem.assign(s, std::vector<uint8_t>(64, 0xFF));
    EXPECT_EQ(stream_load_value(&back.value, s), -1);
    EXPECT_EQ(back.value, before);
    com_release(s);
    roots_unlink(&back);
    slot_release(&back.value);
    EXPECT_EQ(harness_shown({u"+/x"}), "500500\n") << "the session goes on";
}

}  // namespace
