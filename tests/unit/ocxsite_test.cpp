// Hosting controls: the partner control Quorva.TestDial of libcomtest.so placed on a Form from
// APL lines, the site set it is given, its interface array, the in-place site, the ambient
// dispatch (also from another thread), layout, the window subclass, keys and teardown. The
// partner logs every call it gets; its in-place window is a qwin window these tests make for it.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <atomic>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "com/ocx/inplace.h"
#include "com/ocx/ocxclass.h"
#include "com/ocx/ocxprops.h"
#include "host/system/help.h"
#include "memory/regs.h"
#include "com/ocx/ocxevents.h"
#include "com/ocx/ocxsite.h"
#include "comreg.h"
#include "configsandbox.h"
#include "gui/grid/input/inputprops.h"
#include "gui/guiobj.h"
#include "host/draw/dc.h"
#include "gui/objlife.h"
#include "gui/props/colours.h"
#include "gui/events/forms.h"
#include "gui/windows/winprops.h"
#include "gui/windows/winutil.h"
#include "guitest.h"
#include "com/tlib/tlib.h"
#include "host/com/comruntime.h"
#include "host/com/typelib.h"
#include "host/window/dialogs.h"
#include "host/window/msgloop.h"
#include "ide/draghandles.h"
#include "memory/pockutil.h"
#include "session/pump.h"
#include "statuscapture.h"
#include "testpaths.h"
#include "testfiles.h"

struct OcxDialLib {
    int32_t (*log)(char *, int32_t);
    void (*clear)();
    void (*setup)(uint32_t, uint32_t, int32_t, HResult);
    void (*windows)(uint64_t (*)(uint64_t, int32_t, int32_t, int32_t, int32_t), void (*)(uint64_t),
                    void (*)(uint64_t, int32_t, int32_t, int32_t, int32_t));
    int (*live)();
};

namespace {

uint64_t dial_make(uint64_t parent, int32_t x, int32_t y, int32_t w, int32_t h) {
    return (uint64_t)qw_create_window(0, u"Static", u"", WS_CHILD | WS_VISIBLE, x, y, w, h, (QwHwnd)parent, 0, 0);
}
void dial_destroy(uint64_t w) { qw_destroy_window((QwHwnd)w); }
void dial_move(uint64_t w, int32_t x, int32_t y, int32_t cx, int32_t cy) { qw_move_window((QwHwnd)w, x, y, cx, cy, true); }

const ComGuid NULL_IID{};

}  // namespace

struct OcxHosting : ::testing::Test {
    static inline ConfigSandbox sandbox;
    OcxDialLib dial{};
    Word form = 0, control = 0;

    // One settings store with the partner's keys for the suite.
    static void SetUpTestSuite() {
        ASSERT_TRUE(config_sandbox_begin(&sandbox, "ocxsite", nullptr));
        ASSERT_EQ(comreg_write(COMTEST_SO, COMTEST_TLB), 0);
    }
    static void TearDownTestSuite() {
        com_runtime_reset();
        config_sandbox_end(&sandbox);
    }
    void SetUp() override {
        guitest_begin();
        com_site_hooks = ComSiteHooks{ocx_site_of, ocx_site_event_sink};
        gui_ole_site = ocx_hosted_site;
        void *lib = dlopen(COMTEST_SO, RTLD_NOW);
        ASSERT_NE(lib, nullptr);
        dial.log = reinterpret_cast<int32_t (*)(char *, int32_t)>(dlsym(lib, "comtest_dial_log"));
        dial.clear = reinterpret_cast<void (*)()>(dlsym(lib, "comtest_dial_clear"));
        dial.setup = reinterpret_cast<void (*)(uint32_t, uint32_t, int32_t, HResult)>(dlsym(lib, "comtest_dial_setup"));
        dial.windows = reinterpret_cast<decltype(dial.windows)>(dlsym(lib, "comtest_dial_set_windows"));
        dial.live = reinterpret_cast<int (*)()>(dlsym(lib, "comtest_live_objects"));
        ASSERT_TRUE(dial.log && dial.clear && dial.setup && dial.windows && dial.live);
        dial.setup(255, 0, 1, 0);
        dial.windows(dial_make, dial_destroy, dial_move);
        dial.clear();
        guitest_run({u"'F'⎕WC'Form' ('Coord' 'Pixel') ('Size' 200 300)", u"'F.C'⎕WC'OCXClass' ('ClassName' 'Quorva.TestDial')"});
        form = guitest_index(u"F");
    }
    void TearDown() override {
        guitest_run({u"⎕EX'F'"});
        gui_design_mode = 0;
        dial.setup(255, 0, 1, 0);
        dial.windows(nullptr, nullptr, nullptr);
        dial.clear();
        tlib_unload_all();  // as a discarded workspace does: the libraries' cached interfaces go
        guitest_end();
    }
    Word place(const char16_t *line = u"'F.D'⎕WC'F.C' ('Posn' 10 20) ('Size' 30 40)") {
        guitest_run({line});
        return control = guitest_index(u"F.D");
    }
    // The partner's calls since the last look, one a line.
    std::vector<std::string> calls() {
        char buf[4096];
        dial.log(buf, sizeof buf);
        dial.clear();
        std::vector<std::string> out;
        std::istringstream in(buf);
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    }
    ComObject *site_object(ComSiteObject which) { return ocx_site_of((int32_t)control)->objects[which]; }
    HResult ambient(DISPID id, VARIANT *result, const ComGuid *iid = &NULL_IID, uint16_t flags = 2) {
        DISPPARAMS none{nullptr, nullptr, 0, 0};
        return com_call<HResult>(site_object(COM_SITE_DISPATCH), 6, id, iid, 0u, flags, &none, result,
                                 (EXCEPINFO *)nullptr, (uint32_t *)nullptr);
    }
};

TEST_F(OcxHosting, CreationBringsTheControlInPlace) {
    place();
    ASSERT_NE(control, 0u);
    const std::vector<std::string> want = {
        "InitNew", "SetClientSite", "GetControlInfo", "SetAdvise(1,2,sink)", "SetHostNames(CLEAR WS,F.D)",
        "DoVerb(-1,site,parent)", "usermode=-1", "DoVerb(-5,site,parent)", "Context(32,frame,-,same)"};
    EXPECT_EQ(calls(), want);
    // Exactly the interfaces the control offers, its active object announced through the frame.
    ComObject **a = ocx_interface_array(control);
    ASSERT_NE(a, nullptr);
    for (int slot = 0; slot < OCX_ARRAY_SLOTS; slot++) {
        bool held = slot <= 3 || slot == 5 || slot == 6 || slot >= 11;
        EXPECT_EQ(a[slot] != nullptr, held) << slot;
    }
    // The control's window is the object's, subclassed and bound to it.
    QwHwnd w = (QwHwnd)ocx_control_window(control);
    ASSERT_NE(w, 0u);
    EXPECT_EQ(gui_object_hwnd(control), (uint64_t)w);
    EXPECT_EQ(qw_get_parent(w), (QwHwnd)gui_object_hwnd(form));
    EXPECT_EQ(wprop_get((uint64_t)w, WPROP_OBJECT), control);
    EXPECT_EQ(wprop_get((uint64_t)w, WPROP_OCX_STATE), reinterpret_cast<uint64_t>(ocx_state_of(control)));
    EXPECT_EQ(gui_object_dispatch(control), a[OCX_A_DISPATCH]);
    EXPECT_TRUE(ocx_uses_dispatch(control, a[OCX_A_DISPATCH]));
    EXPECT_FALSE(ocx_uses_dispatch(form, a[OCX_A_DISPATCH]));
}

TEST_F(OcxHosting, MissingInterfacesAndFailures) {
    dial.setup(255 & ~8u & ~16u, 0, 1, 0);  // no IViewObject2, no IPersistStreamInit
    place();
    ComObject **a = ocx_interface_array(control);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a[OCX_A_VIEW], nullptr);
    EXPECT_EQ(a[OCX_A_PERSIST], nullptr);
    EXPECT_NE(a[OCX_A_CONTROL], nullptr);
    std::vector<std::string> seen = calls();
    EXPECT_EQ(seen.front(), "SetClientSite") << "no InitNew without the interface";
    guitest_run({u"⎕EX'F.D'"});
    calls();
    // No IDispatch: 419; a failing factory: 421 with its HRESULT kept as the root's LastError.
    Word cls = guitest_index(u"F.C");
    const struct {
        uint32_t offered;
        HResult create;
        int answer;
    } cases[] = {{254, 0, OCX_NO_DISPATCH}, {255, (HResult)0x80004005, OCX_CANNOT_CREATE}};
    for (const auto &c : cases) {
        dial.setup(c.offered, 0, 1, c.create);
        Word d = guitest_create(GC_FORM, form);
        gui_object_get(d)[GREC_KIND] = GK_OCXCONTROL;
        ocx_root_last_error = 0;
        uint64_t state = 1;
        EXPECT_EQ(ocx_control_create(d, cls, &state), c.answer);
        EXPECT_EQ(state, 0u);
        EXPECT_EQ(ocx_state_of(d), nullptr);
        if (c.create) {
            EXPECT_EQ(ocx_root_last_error, c.create);
        }
        gui_object_get(d)[GREC_KIND] = GK_WINDOW;
    }
    calls();
    EXPECT_EQ(dial.live(), 0);
}

TEST_F(OcxHosting, SiteObjectsAndTheInPlaceSite) {
    place();
    ComSite *site = ocx_site_of((int32_t)control);
    ASSERT_NE(site, nullptr);
    // The UI window is never handed out by QueryInterface, from any object of the set.
    for (ComObject *o : site->objects) {
        ComObject *got = reinterpret_cast<ComObject *>(1);
        EXPECT_EQ(com_query(o, &IID_IOleInPlaceUIWindow, &got), COM_E_NOINTERFACE) << o->name;
        EXPECT_EQ(got, nullptr);
    }
    ComObject *ip = site->objects[COM_SITE_INPLACESITE], *frame = nullptr, *doc = reinterpret_cast<ComObject *>(1);
    QwRect pos{}, clip{1, 1, 1, 1};
    OcxFrameInfo info{};
    int32_t before = site->objects[COM_SITE_INPLACEFRAME]->count;
    EXPECT_EQ(com_call<HResult>(ip, 8, &frame, &doc, &pos, &clip, &info), COM_S_OK);
    EXPECT_EQ(frame, site->objects[COM_SITE_INPLACEFRAME]);
    EXPECT_EQ(frame->count, before + 1);
    com_release(frame);
    EXPECT_EQ(doc, nullptr);
    EXPECT_EQ(pos.left, 20);
    EXPECT_EQ(pos.top, 10);
    EXPECT_EQ(qw_rect_width(pos), 40);
    EXPECT_EQ(memcmp(&pos, &clip, sizeof pos), 0);
    EXPECT_EQ(info.cb, 32u);
    EXPECT_EQ(info.frame, gui_object_hwnd(form));
    uint64_t parent = 0;
    EXPECT_EQ(com_call<HResult>(ip, 3, &parent), COM_S_OK);
    EXPECT_EQ(parent, gui_object_hwnd(form));
    // RequestBorderSpace: the frame grants it, the UI window does not.
    EXPECT_EQ(com_call<HResult>(site->objects[COM_SITE_INPLACEFRAME], 6, (void *)nullptr), COM_S_OK);
    EXPECT_EQ(com_call<HResult>(site->objects[COM_SITE_INPLACEUIWINDOW], 6, (void *)nullptr), COM_E_NOTIMPL);
    // SetActiveObject keeps one counted object: the control's own, then none.
    ComObject **a = ocx_interface_array(control);
    ComObject *active = a[OCX_A_ACTIVE];
    ASSERT_NE(active, nullptr);
    com_add_ref(active);
    EXPECT_EQ(com_call<HResult>(site->objects[COM_SITE_INPLACEUIWINDOW], 8, active, (const char16_t *)nullptr), COM_S_OK);
    EXPECT_EQ(a[OCX_A_ACTIVE], active);
    EXPECT_EQ(com_call<HResult>(site->objects[COM_SITE_INPLACEFRAME], 8, (ComObject *)nullptr, (const char16_t *)nullptr), COM_S_OK);
    EXPECT_EQ(a[OCX_A_ACTIVE], nullptr);
    a[OCX_A_ACTIVE] = active;  // the reference taken above
    calls();
    // DeactivateAndUndo deactivates the control's UI; OnPosRectChange moves it.
    EXPECT_EQ(com_call<HResult>(ip, 13), COM_S_OK);
    QwRect asked{5, 6, 25, 36};
    EXPECT_EQ(com_call<HResult>(ip, 14, &asked), COM_S_OK);
    EXPECT_EQ(calls(), (std::vector<std::string>{"UIDeactivate", "SetObjectRects(5,6,25,36)"}));
    // A site object whose control has no site any more does nothing.
    ComObject *orphan = com_object_new("IOLEINPLACESITE", OcxInPlaceSiteMethods, (int32_t)form, 0);
    EXPECT_EQ(com_call<HResult>(orphan, 14, &asked), COM_S_OK);
    com_object_free(orphan);
    EXPECT_TRUE(calls().empty());
    // The container's enumeration of objects: a new counted enumerator each time.
    ComObject *e = nullptr;
    EXPECT_EQ(com_call<HResult>(site->objects[COM_SITE_CONTAINER], 4, 1u, &e), COM_S_OK);
    ASSERT_NE(e, nullptr);
    com_release(e);
}

TEST_F(OcxHosting, AmbientProperties) {
    place();
    guitest_run({u"'F.B'⎕WC'Button' ('Default' 1)"});
    const struct {
        DISPID id;
        VARTYPE vt;
        int32_t value;
        bool design;
    } cases[] = {
        {-705, VT_I4, 2048, false},  {-709, VT_BOOL, -1, false}, {-709, VT_BOOL, 0, true},
        {-713, VT_BOOL, 0, false},   {-706, VT_BOOL, 0, false},  {-714, VT_BOOL, -1, false},
        {-715, VT_BOOL, -1, false},  {-710, VT_BOOL, 0, false},
        {-701, VT_I4, (int32_t)gui_bcol(control), false}, {-704, VT_I4, (int32_t)gui_fcol(control), false},
    };
    for (const auto &c : cases) {
        gui_design_mode = c.design;
        VARIANT v{};
        ASSERT_EQ(ambient(c.id, &v), COM_S_OK) << c.id;
        EXPECT_EQ(v.vt, c.vt) << c.id;
        EXPECT_EQ(c.vt == VT_BOOL ? v.boolVal : v.lVal, c.value) << c.id;
    }
    gui_design_mode = 0;
    // The parent's default button: TRUE only while the control is it.
    gui_select_default_button(form, control);
    VARIANT v{};
    if (gui_form_default_button(form) == control) {
        EXPECT_EQ(ambient(-713, &v), COM_S_OK);
        EXPECT_EQ(v.boolVal, -1);
    }
    // The font: an IFontDisp.
    EXPECT_EQ(ambient(-703, &v), COM_S_OK);
    EXPECT_EQ(v.vt, VT_DISPATCH);
    VariantClear(&v);
    // Refusals.
    const ComGuid some = IID_IDispatch;
    EXPECT_EQ(ambient(-702, &v), DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(ambient(-705, &v, &some), COM_E_INVALIDARG);
    EXPECT_EQ(ambient(-705, nullptr), COM_E_FAIL);
    EXPECT_EQ(ambient(-705, &v, &NULL_IID, 4), DISP_E_MEMBERNOTFOUND) << "a put";
    uint32_t n = 5;
    EXPECT_EQ(com_call<HResult>(site_object(COM_SITE_DISPATCH), 3, &n), COM_S_OK);
    EXPECT_EQ(n, 0u);
}

// Entering and leaving design mode tells every hosted control that USERMODE changed, once each
// way however often it is switched on; USERMODE reads what the mode is.
TEST_F(OcxHosting, DesignModeSwitchesTellTheControls) {
    place();
    calls();
    const std::vector<std::string> told{"OnAmbientPropertyChange(-709)"}, none{};
    const struct {
        int on;
        const std::vector<std::string> &seen;
        int16_t usermode;
    } steps[] = {{1, told, 0}, {1, none, 0}, {0, none, 0}, {0, told, -1}, {0, none, -1}};
    for (const auto &step : steps) {
        gui_set_design_mode(step.on);
        EXPECT_EQ(calls(), step.seen) << &step - steps;
        VARIANT v{};
        ASSERT_EQ(ambient(-709, &v), COM_S_OK);
        EXPECT_EQ(v.boolVal, step.usermode) << &step - steps;
    }
    EXPECT_EQ(gui_design_mode, 0);
}

// A control's thread asks an ambient property: the interpreter answers while it pumps; one it
// does not answer within a second of qwin's clock fails.
TEST_F(OcxHosting, AmbientCallsFromAnotherThread) {
    place();
    ComObject *disp = site_object(COM_SITE_DISPATCH);
    std::atomic<int> state{0};
    std::atomic<HResult> answer{0};
    VARIANT v{};
    auto ask = [&] {
        DISPPARAMS none{nullptr, nullptr, 0, 0};
        state = 1;
        answer = com_call<HResult>(disp, 6, (DISPID)-705, &NULL_IID, 0u, (uint16_t)2, &none, &v, (EXCEPINFO *)nullptr,
                                   (uint32_t *)nullptr);
        state = 2;
    };
    std::thread t(ask);
    QwMsg m;
    while (state != 2) qw_peek(&m, 0, 0, 0, PM_NOREMOVE);  // the sent call is handled in the peek
    t.join();
    EXPECT_EQ(answer.load(), COM_S_OK);
    EXPECT_EQ(v.lVal, 2048);

    qw_clock_set_virtual(true, 1000);
    state = 0;
    std::thread late(ask);
    while (state == 0) std::this_thread::yield();
    while (state != 2) {
        qw_clock_advance(100);  // the interpreter never pumps
        std::this_thread::yield();
    }
    late.join();
    qw_clock_set_virtual(false);
    EXPECT_EQ(answer.load(), COM_E_FAIL);
    EXPECT_FALSE(qw_peek(&m, 0, OCX_MSG_AMBIENT, OCX_MSG_AMBIENT, PM_NOREMOVE)) << "the call was taken back";
}

// An event the control fires while the callback of one run at once from the wait runs (the
// dial ignores FreezeEvents) is queued and reported as nested, not run inside that callback;
// the wait's state comes back afterwards and the queued event runs from ⎕DQ.
TEST_F(OcxHosting, EventsFiredInsideACallbackRunAtOnceAreQueued) {
    place();
    void *lib = dlopen(COMTEST_SO, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(lib, nullptr);
    auto fire = reinterpret_cast<HResult (*)(int32_t, int32_t)>(dlsym(lib, "comtest_dial_fire"));
    ASSERT_NE(fire, nullptr);
    std::u16string so;
    for (const char *c = COMTEST_SO; *c; c++) so += (char16_t)*c;
    std::string fixed = guitest_run({u"'fire'⎕NA'I4 " + so + u"|comtest_dial_fire I4 I4'", u"seen←''",
                 u"⎕FX'ev m' '#.seen,←''['',⍕3⊃m' '→(5≠3⊃m)/E' '_←#.fire 1 6' 'E:#.seen,←'']''' '→(6≠3⊃m)/0' '⎕EX''F'''",
                 u"F.D.onTurned←'ev'", u"F.D.QueueEvents←0"});
    EXPECT_EQ(fixed, "ev\n");
    dial.clear();
    DqWaitState = 3;  // the interpreter waits for messages
    status_capture_begin();
    EXPECT_EQ(fire(1, 5), COM_S_OK);
    EXPECT_NE(status_capture_end().find("Nested ActiveX event (Turned) detected."), std::string::npos);
    EXPECT_EQ(DqWaitState, 3);
    DqWaitState = 0;
    EXPECT_EQ(guitest_run({u"seen"}), "[5]\n") << "the inner event did not run inside the callback";
    EXPECT_EQ(calls(), (std::vector<std::string>{"Fired(1)=00000000", "Fired(1)=00000000"}));
    EXPECT_EQ(guitest_run({u"⎕DQ'F'", u"seen", u"⎕EX'fire'"}), "[5][6]\n");  // the library goes with its function
}

// The session's wait for its next line is a wait for messages: an event the control fires from
// a message handled there runs its callback at once (nothing queued, nothing reported nested),
// and the wait puts the word back when the line comes.
namespace {
HResult (*ocx_wait_fire)(int32_t, int32_t);
int ocx_wait_pipe[2];
int32_t ocx_wait_state_seen = -1;
int64_t ocx_wait_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp) {
    if (msg != WM_USER + 7) return qw_def_window_proc(h, msg, wp, lp);
    ocx_wait_state_seen = DqWaitState;
    ocx_wait_fire(1, 5);
    EXPECT_EQ(write(ocx_wait_pipe[1], "\n", 1), 1);  // the line the wait waits for
    return 0;
}
}  // namespace

TEST_F(OcxHosting, EventsFiredWhileTheSessionWaitsForALineRunAtOnce) {
    place();
    void *lib = dlopen(COMTEST_SO, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(lib, nullptr);
    ocx_wait_fire = reinterpret_cast<HResult (*)(int32_t, int32_t)>(dlsym(lib, "comtest_dial_fire"));
    ASSERT_NE(ocx_wait_fire, nullptr);
    guitest_run({u"seen←''", u"⎕FX'ev m' '#.seen,←''['',(⍕3⊃m),'']'''", u"F.D.onTurned←'ev'", u"F.D.QueueEvents←0"});
    ASSERT_EQ(pipe(ocx_wait_pipe), 0);
    QwClassInfo c{u"OcxWaitWin", ocx_wait_proc, 0, 0};
    ASSERT_NE(qw_register_class(&c), 0u);
    QwHwnd w = qw_create_window(0, u"OcxWaitWin", u"", 0, 0, 0, 10, 10, 0, 0, 0);
    ASSERT_NE(w, 0u);
    qw_post(w, WM_USER + 7, 0, 0);
    DqWaitState = 0;
    volatile int stop = 0;
    status_capture_begin();
    EXPECT_EQ(msg_pump_wait_readable(ocx_wait_pipe[0], &stop, PUMP_WAIT_SESSION), 1);
    EXPECT_EQ(status_capture_end().find("Nested ActiveX event"), std::string::npos);
    EXPECT_EQ(ocx_wait_state_seen & 1, 1);
    EXPECT_EQ(DqWaitState, 0);
    EXPECT_EQ(guitest_run({u"seen"}), "[5]\n");
    std::vector<std::string> log = calls();
    EXPECT_EQ(log.back(), "Fired(1)=00000000");
    qw_destroy_window(w);
    close(ocx_wait_pipe[0]);
    close(ocx_wait_pipe[1]);
}

TEST_F(OcxHosting, ObjectRectsWithAndWithoutStore) {
    place();
    calls();
    OcxControlState *s = ocx_state_of(control);
    QwRect kept = s->rect, to{1, 2, 97, 50};
    ocx_set_object_rects(control, &to, 0);
    EXPECT_EQ(calls(), (std::vector<std::string>{"SetObjectRects(1,2,97,50)"}));
    EXPECT_EQ(memcmp(&s->rect, &kept, sizeof kept), 0);
    ocx_set_object_rects(control, &to, 1);
    EXPECT_EQ(calls(), (std::vector<std::string>{"SetObjectRects(1,2,97,50)", "SetExtent(1,2540,1270)"}));
    EXPECT_EQ(memcmp(&s->rect, &to, sizeof to), 0);
    // The window moved with it; the object's Posn follows from APL.
    QwRect now;
    wnd_rect_in_parent((QwHwnd)gui_object_hwnd(control), &now);
    EXPECT_EQ(now.left, 1);
    EXPECT_EQ(now.right, 97);
    guitest_run({u"F.D.Posn←7 8"});
    EXPECT_EQ(calls(), (std::vector<std::string>{"SetObjectRects(8,7,48,37)", "SetExtent(1,1058,794)"}));
    // What a Grid asks: the control over a cell (its own rectangle kept), drawn in a cell, told
    // of an ambient change; a Form without a control draws nothing.
    QwRect cell{3, 4, 23, 14}, own = s->rect;
    GridHostedTable.ocx_set_object_rects(control, &cell);
    QwHdc dc = qw_get_dc((QwHwnd)gui_object_hwnd(form));
    EXPECT_EQ(GridHostedTable.ocx_draw(control, dc, &cell), 1);
    EXPECT_EQ(GridHostedTable.ocx_draw(form, dc, &cell), 0);
    qw_release_dc((QwHwnd)gui_object_hwnd(form), dc);
    EXPECT_EQ(calls(), (std::vector<std::string>{"SetObjectRects(3,4,23,14)", "Draw"}));
    guitest_run({u"'F.E'⎕WC'F.C'"});
    calls();
    GridHostedTable.ocx_ambient_changed(-709);  // both controls
    EXPECT_EQ(calls(), (std::vector<std::string>{"OnAmbientPropertyChange(-709)", "OnAmbientPropertyChange(-709)"}));
    EXPECT_EQ(memcmp(&s->rect, &own, sizeof own), 0);
}

TEST_F(OcxHosting, WindowSubclassAndKeys) {
    place();
    QwHwnd w = (QwHwnd)gui_object_hwnd(control);
    ASSERT_NE(w, 0u);
    // A press in design mode puts the drag handles on the control.
    uint8_t *r = gui_object_get(control);
    gui_rec_set_u32(r, GREC_FLAGS, gui_rec_flags(r) | DRAG_F_SIZEABLE);
    gui_design_mode = 1;
    qw_send(w, WM_LBUTTONDOWN, 0, 0);
    EXPECT_EQ(drag_handles.selection, control);
    draghandles_remove(control);
    gui_design_mode = 0;
    // A key the control takes itself ('D'), and one it passes back to its site ('A').
    calls();
    QwMsg key{w, WM_KEYDOWN, 0x44, 0, 0};
    EXPECT_EQ(gui_hosted_translate(&key), 1);
    key.wparam = 0x41;
    EXPECT_EQ(gui_hosted_translate(&key), 0) << "the form handles it as before";
    EXPECT_EQ(calls(), (std::vector<std::string>{"Key(68)", "Key(65)"}));
    // WM_DESTROY puts the previous procedure back and drops the state.
    qw_send(w, WM_DESTROY, 0, 0);
    EXPECT_NE(qw_get_window_long(w, GWL_WNDPROC), (int64_t)ocx_subclass_proc);
    EXPECT_EQ(wprop_get((uint64_t)w, WPROP_OCX_STATE), 0u);
}

TEST_F(OcxHosting, TeardownReleasesEverything) {
    place();
    calls();
    guitest_run({u"⎕EX'F.D'"});
    EXPECT_EQ(calls(), (std::vector<std::string>{"UIDeactivate", "InPlaceDeactivate", "SetClientSite(0)",
                                                 "Close(nosave)", "SetAdvise(1,2,0)", "Free"}));
    EXPECT_EQ(dial.live(), 0);
    EXPECT_EQ(ocx_site_of((int32_t)control), nullptr);
}

TEST_F(OcxHosting, PropertyPagesAndClassIds) {
    dial.setup(255, 0, -7, 0);
    place();
    uint64_t boxes = qw_last_box.count;
    EXPECT_EQ(ocx_show_properties(control), 1);
    EXPECT_EQ(qw_last_box.count, boxes + 1);
    EXPECT_EQ(qw_last_box.text, u"PropSheet err");
    EXPECT_EQ(qw_last_box.caption, u"80040142");
    // A bad ClassID with a good ClassName: resolved, ClassID overwritten.
    Word cls = guitest_index(u"F.C");
    gui_held_set(cls, 46, ws_word(pk_vector_from_wstr(u"{not a class}")));
    ComGuid g{};
    EXPECT_EQ(ocx_resolve_clsid(cls, &g), 0);
    std::string text = guitest_run({u"'F.C'⎕WG'ClassID'"});
    EXPECT_NE(text.find("{6A1F3C52-8D0B-4E7A-9C15-2B7D40E9A321}"), std::string::npos) << text;
    gui_held_set(cls, 42, ws_word(pk_vector_from_wstr(u"No.Such")));
    gui_held_set(cls, 46, ws_word(pk_vector_from_wstr(u"{not a class}")));
    EXPECT_EQ(ocx_resolve_clsid(cls, &g), 414);
    gui_held_set(cls, 46, 0);
    EXPECT_EQ(ocx_resolve_clsid(cls, &g), 415);
}

// A control whose dispatch gives type information: the object is bound to its library, and the
// names of its space are its members. A class without the control interfaces is still hosted.
TEST_F(OcxHosting, TheControlsLibraryIsBound) {
    typelib_stdole_path = std::u16string(STDOLE2_TLB, STDOLE2_TLB + strlen(STDOLE2_TLB));
    void *lib = dlopen(COMTEST_SO, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(lib, nullptr);
    auto set_loader = reinterpret_cast<void (*)(void *)>(dlsym(lib, "comtest_set_typelib_loader"));
    ASSERT_NE(set_loader, nullptr);
    set_loader(reinterpret_cast<void *>(&LoadTypeLib));
    guitest_run({u"'F.K'⎕WC'OCXClass' ('ClassName' 'Quorva.TestCalc')", u"'F.H'⎕WC'F.K'"});
    Word h = guitest_index(u"F.H");
    ASSERT_NE(h, 0u);
    EXPECT_NE(tlib_object_library_of(h), 0u);
    EXPECT_NE(tlib_object_interface_of(h), 0u);
    // The interface bound is the dispatch's own: its members are found there.
    MemberLookup lk;
    tlib_lookup_init(&lk);
    int near_miss = 0;
    EXPECT_TRUE(tlib_lookup_method(tlib_object_interface_of(h), u"Add", &lk, 1, 0, &near_miss));
    tlib_lookup_release(&lk);
    tlib_lookup_init(&lk);
    EXPECT_FALSE(tlib_lookup_method(tlib_object_interface_of(h), u"Nosuch", &lk, 1, 0, &near_miss));
    tlib_lookup_release(&lk);
    ComObject **a = ocx_interface_array(h);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a[OCX_A_OLEOBJECT], nullptr);
    EXPECT_NE(a[OCX_A_DISPATCH], nullptr);
    guitest_run({u"⎕EX'F.H'"});
    set_loader(nullptr);
    dlclose(lib);
    EXPECT_EQ(dial.live(), 0);
}

// The arguments of an indexed property access: the index texts (numbers where they read as
// numbers) and then the value to write.
TEST_F(OcxHosting, PropertyIndexArguments) {
    struct Case {
        const char16_t *name;
        bool value;
        std::vector<std::string> items;  // "n:2", "t:abc", "v"
    };
    const Case cases[] = {
        {u"Item[2;abc]", true, {"n:2", "t:abc", "v"}},
        {u"Item[2;abc]", false, {"n:2", "t:abc"}},
        {u"Item[¯1.5]", false, {"f:-1.5"}},
        {u"Item[ 2]", false, {"t: 2"}},
        {u"Value", true, {"v"}},
    };
    for (const Case &c : cases) {
        slot_release(&Rarg());
        if (c.value) reg_ctx.scratch = ws_word(pk_int_scalar(77));
        prop_index_args(c.name);
        EXPECT_EQ(reg_ctx.scratch, 0u);
        ASSERT_TRUE(ws_is_block(Rarg()));
        Word *a = ws_ptr(Rarg());
        ASSERT_EQ(ws_array_count(a), c.items.size());
        for (size_t i = 0; i < c.items.size(); i++) {
            Word *item = ws_ptr(ws_array_data(ws_ptr(Rarg()))[i]);
            std::string got;
            if (ws_is_char_type(ws_elem_type(item))) {
                char32_t text[16];
                int64_t k = pk_chars_to_str32(item, text, 15);
                got = "t:" + std::string(text, text + k);
            } else if (c.value && i + 1 == c.items.size()) {
                got = pk_item_as_int(item, 0, 0) == 77 ? "v" : "?";
            } else if (ws_elem_type(item) == ET_DOUBLE) {
                got = "f:" + std::to_string(pk_item_as_double(item, 0, 0)).substr(0, 4);
            } else {
                got = "n:" + std::to_string(pk_item_as_int(item, 0, 0));
            }
            EXPECT_EQ(got, c.items[i]) << "item " << i;
        }
    }
    slot_release(&Rarg());
    // Neither indices nor a value: nothing is made.
    prop_index_args(u"Value");
    EXPECT_EQ(Rarg(), 0u);
}

// A member found by its memid through ITypeInfo2 joins the object's types; a type information
// without ITypeInfo2 gives E_FAIL.
TEST_F(OcxHosting, MembersLearntByMemid) {
    typelib_stdole_path = std::u16string(STDOLE2_TLB, STDOLE2_TLB + strlen(STDOLE2_TLB));
    ComObject *lib = nullptr;
    std::u16string file(COMTEST_TLB, COMTEST_TLB + strlen(COMTEST_TLB));
    ASSERT_EQ(LoadTypeLib(file.c_str(), &lib), COM_S_OK);
    ComObject *ti = nullptr;
    const ComGuid iid_dial = {0x6A1F3C52, 0x8D0B, 0x4E7A, {0x9C, 0x15, 0x2B, 0x7D, 0x40, 0xE9, 0xA3, 0x22}};
    ASSERT_EQ(typelib_type_info_of_guid(lib, iid_dial, &ti), COM_S_OK);
    // ITestDial is dual: IDispatch's seven functions come before its own.
    EXPECT_EQ(typeinfo_inherited_function_count(ti), 7u);
    Word d = place();
    ASSERT_NE(d, 0u);
    EXPECT_EQ(ocx_learn_member_by_memid(d, ti, 5), COM_S_OK);  // Spin
    MemberLookup lk;
    tlib_lookup_init(&lk);
    int near_miss = 0;
    EXPECT_TRUE(tlib_lookup_method(tlib_object_interface_of(d), u"Spin", &lk, 1, 0, &near_miss));
    tlib_lookup_release(&lk);
    EXPECT_EQ(ocx_learn_member_by_memid(d, ti, 99), COM_E_FAIL);
    EXPECT_EQ(ocx_learn_member_by_memid(d, gui_object_dispatch(d), 5), COM_E_FAIL);
    com_release(ti);
    com_release(lib);
}

// Help files: a missing one is a message; ".chm" (any case) goes to HTML Help with a context,
// retried as a topic; another file is a WinHelp request with or without a context.
TEST_F(OcxHosting, HelpFilesShown) {
    help_requests.clear();
    EXPECT_EQ(help_show_file(u"/nonexistent/help.chm", 3), 0);
    EXPECT_EQ(qw_last_box.text, u"The file /nonexistent/help.chm could not be found.");
    EXPECT_TRUE(help_requests.empty());
    std::string dir = test_temp_dir("ocxhelp_");
    std::u16string chm, hlp;
    for (const char *name : {"ocxhelp.CHM", "ocxhelp.hlp"}) {
        std::string path = dir + "/" + name;
        FILE *f = fopen(path.c_str(), "w");
        ASSERT_NE(f, nullptr);
        fclose(f);
        (name[8] == 'C' ? chm : hlp) = std::u16string(path.begin(), path.end());
    }
    help_show_file(chm.c_str(), 7);
    ASSERT_EQ(help_requests.size(), 2u);
    EXPECT_FALSE(help_requests[0].winhelp);
    EXPECT_EQ(help_requests[0].command, HH_HELP_CONTEXT);
    EXPECT_EQ(help_requests[0].data, 7u);
    EXPECT_EQ(help_requests[1].command, HH_DISPLAY_TOPIC);
    help_requests.clear();
    help_show_file(hlp.c_str(), 7);
    help_show_file(hlp.c_str(), 0);
    ASSERT_EQ(help_requests.size(), 2u);
    EXPECT_TRUE(help_requests[0].winhelp);
    EXPECT_EQ(help_requests[0].command, HELP_CONTEXT);
    EXPECT_EQ(help_requests[1].command, HELP_CONTENTS);
    help_requests.clear();
}

// The class record lives until the last of the class object and its controls gives it back.
TEST_F(OcxHosting, TheClassRecordOutlivesItsObject) {
    Word d = place();
    Word c = guitest_index(u"F.C");
    OcxClassRecord *rec = ocx_class_record_of(c);
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(rec->count, 2);
    EXPECT_EQ(ocx_class_record_of(d), rec);
    guitest_run({u"'F.E'⎕WC'F.C'"});
    EXPECT_EQ(rec->count, 3);
    guitest_run({u"⎕EX'F.C'"});
    EXPECT_EQ(ocx_class_record_of(d), rec);
    EXPECT_EQ(rec->count, 2);
    EXPECT_NE(rec->factory, nullptr);
    guitest_run({u"⎕EX'F.D' 'F.E'"});  // the record goes with the last control (the sanitizer build checks)
    EXPECT_EQ(dial.live(), 0);
}

// A late-bound OLE object learns a member from its dispatch's type information when a name is
// first bound; an early-bound one learns nothing.
TEST_F(OcxHosting, LateBoundObjectsLearnMembers) {
    typelib_stdole_path = std::u16string(STDOLE2_TLB, STDOLE2_TLB + strlen(STDOLE2_TLB));
    void *lib = dlopen(COMTEST_SO, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(lib, nullptr);
    auto set_loader = reinterpret_cast<void (*)(void *)>(dlsym(lib, "comtest_set_typelib_loader"));
    set_loader(reinterpret_cast<void *>(&LoadTypeLib));
    guitest_run({u"'X'⎕WC'OLEClient' ('ClassName' 'Quorva.TestCalc') ('LateBind' 1)",
                 u"'Y'⎕WC'OLEClient' ('ClassName' 'Quorva.TestCalc') ('LateBind' 0)"});
    Word x = guitest_index(u"X"), y = guitest_index(u"Y");
    ASSERT_NE(x, 0u);
    ASSERT_NE(y, 0u);
    EXPECT_EQ(ocx_learn_member(y, u"Divide"), 0);
    EXPECT_EQ(ocx_learn_member(x, u"Nosuch"), 0);
    EXPECT_EQ(ocx_learn_member(x, u"Divide"), 1);
    MemberLookup lk;
    tlib_lookup_init(&lk);
    int near_miss = 0;
    EXPECT_TRUE(tlib_lookup_method(tlib_object_interface_of(x), u"Divide", &lk, 1, 0, &near_miss));
    tlib_lookup_release(&lk);
    guitest_run({u"⎕EX'X' 'Y'"});
    set_loader(nullptr);
    dlclose(lib);
}

// Once the last library is unloaded, the OCX objects give up the library and interface they kept.
TEST_F(OcxHosting, TheLastUnloadDropsTheObjectsLibraries) {
    Word c = guitest_index(u"F.C");
    ASSERT_NE(tlib_object_library_of(c), 0u);
    ASSERT_NE(tlib_object_interface_of(c), 0u);
    ocx_drop_library_caches();  // libraries loaded: nothing changes
    EXPECT_NE(tlib_object_library_of(c), 0u);
    tlib_unload_all();
    ocx_drop_library_caches();
    EXPECT_EQ(tlib_object_library_of(c), 0u);
    EXPECT_EQ(tlib_object_interface_of(c), 0u);
}
