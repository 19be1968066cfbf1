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
