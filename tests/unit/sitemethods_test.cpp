// The control-site methods and the server unknown: a site set made for a test GUI object over
// the two method tables, called by a small C++ control through the site objects' vtables, on
// headless qwin objects in a clear workspace.
#include <gtest/gtest.h>

#include <cstdlib>
#include <iterator>

#include "com/ocx/ocxevents.h"
#include "com/ocx/ocxsite.h"
#include "com/accel.h"
#include "comalloc.h"
#include "com/sitemethods.h"
#include "gui/objservices.h"
#include "guitest.h"
#include "host/draw/dc.h"
#include "kernels/comthunk.h"
#include "memory/pockutil.h"
#include "names/external/activex.h"

namespace {

const int SITEMETHODS_EV_SELECT = 30;

const ComFn SitemethodsUnknownTable[] = {com_fn(com_site_query_interface), com_fn(com_addref),
                                         com_fn(com_site_release)};

// The site set the hosting layer will make: eleven objects bound to one GUI object index.
struct SitemethodsSite {
    ComSite site = {};
    bool live = true;  // false: the hosting object is being destroyed
    Word owner = 0;
    void make(Word index) {
        owner = index;
        static const char *const names[COM_SITE_OBJECTS] = {
            "IUNKNOWN", "IOLECLIENTSITE", "IADVISESINK", "IOLEITEMCONTAINER", "IOLEINPLACESITE",
            "IOLEINPLACEUIWINDOW", "IOLEINPLACEFRAME", "IDISPATCH", "IOLECONTROLSITE", "ISIMPLEFRAMESITE",
            "IOLECONTAINER"};
        for (int i = 0; i < COM_SITE_OBJECTS; i++) {
            const ComFn *table = i == COM_SITE_CLIENTSITE    ? OcxClientSiteMethodTable
                                 : i == COM_SITE_CONTROLSITE ? OcxControlSiteMethodTable
                                                             : SitemethodsUnknownTable;
            site.objects[i] = com_object_new(names[i], table, (int32_t)index, 0);
        }
    }
    void free_all() {
        for (ComObject *&o : site.objects) {
            if (o) com_object_free(o);
            o = nullptr;
        }
    }
} *sitemethods_current;

ComSite *sitemethods_site_of(int32_t owner) {
    SitemethodsSite *s = sitemethods_current;
    return s && s->live && (Word)owner == s->owner ? &s->site : nullptr;
}

// A hosted control as a foreign one would be written: it holds its client site and reaches
// everything else through interface pointers and vtable slots.
struct SitemethodsControl {
    ComObject *client_site;
    ComObject *control_site() {
        ComObject *cs = nullptr;
        return com_query(client_site, &IID_IOleControlSite, &cs) == COM_S_OK ? cs : nullptr;
    }
    HResult get_moniker(uint32_t assign, uint32_t which, ComObject **out) {
        return com_call<HResult>(client_site, 4, assign, which, out);
    }
    HResult get_container(ComObject **out) { return com_call<HResult>(client_site, 5, out); }
    HResult transform(OcxPointL *h, OcxPointF *c, uint32_t flags) {
        ComObject *cs = control_site();
        HResult r = com_call<HResult>(cs, 6, h, c, flags);
        com_release(cs);
        return r;
    }
    HResult translate(uint32_t message, int32_t vk, uint32_t modifiers) {
        QwMsg m{0, message, (uint64_t)vk, 0, 0};
        ComObject *cs = control_site();
        HResult r = com_call<HResult>(cs, 7, &m, modifiers);
        com_release(cs);
        return r;
    }
};

struct SiteMethods : ::testing::Test {
    SitemethodsSite host;
    SitemethodsControl control = {};
    Word form = 0, button = 0, hosted = 0;

    void SetUp() override {
        guitest_begin();
        form = guitest_create(GC_FORM, GUI_ROOT);
        button = guitest_create(GC_BUTTON, form);
        hosted = guitest_create(GC_BUTTON, form);  // stands for the OCXControl the site serves
        for (Word i : {form, button, hosted}) {
            uint8_t *r = gui_object_get(i);
            gui_rec_set_u32(r, GREC_FLAGS, gui_rec_flags(r) | GF_VISIBLE | GF_ACTIVE);
        }
        host.make(hosted);
        sitemethods_current = &host;
        com_site_hooks.site_of = sitemethods_site_of;
        control.client_site = host.site.objects[COM_SITE_CLIENTSITE];
    }
    void TearDown() override {
        com_site_hooks = ComSiteHooks{ocx_site_of, ocx_site_event_sink};
        sitemethods_current = nullptr;
        host.free_all();
        ocx_form_keyboard = nullptr;
        for (int k : {VK_SHIFT, VK_CONTROL, VK_MENU}) qwt_set_key_state(k, 0);
        qwt_set_dpi(96);
        guitest_end();
    }
    // The objects of the events waiting in the running thread's queue, taken from it.
    static std::vector<std::pair<Word, int64_t>> take_events() {
        std::vector<std::pair<Word, int64_t>> out;
        while (Word *r = qdq_next_event(0)) {
            out.push_back({r[GER_INDEX], (int64_t)r[GER_EVENT]});
            Word w = ws_word(r);
            slot_release(&w);
        }
        return out;
    }
    void set_accelerator(Word index, int32_t key, int32_t shift) {
        Word *a = ws_alloc_array(ET_INT32, 1, 2);
        int32_t *d = reinterpret_cast<int32_t *>(ws_array_data(a));
        d[0] = key;
        d[1] = shift;
        Word v = ws_word(a);
        ASSERT_EQ(gui_set_accelerator(index, v, 0), 1);
        slot_release(&v);
    }
};

TEST_F(SiteMethods, TablesInSlotOrder) {
    struct Row {
        const ComFn *table;
        int slot;
        ComFn expected;
    };
    const Row rows[] = {
        {OcxClientSiteMethodTable, 0, com_fn(com_site_query_interface)},
        {OcxClientSiteMethodTable, 1, com_fn(com_addref)},
        {OcxClientSiteMethodTable, 2, com_fn(com_site_release)},
        {OcxClientSiteMethodTable, 3, com_fn(com_stub_ok)},
        {OcxClientSiteMethodTable, 4, com_fn(ocx_site_get_moniker)},
        {OcxClientSiteMethodTable, 5, com_fn(ocx_site_get_container)},
        {OcxClientSiteMethodTable, 6, com_fn(com_stub_ok)},
        {OcxClientSiteMethodTable, 7, com_fn(com_stub_ok)},
        {OcxClientSiteMethodTable, 8, com_fn(com_stub_ok)},
        {OcxControlSiteMethodTable, 0, com_fn(com_site_query_interface)},
        {OcxControlSiteMethodTable, 1, com_fn(com_addref)},
        {OcxControlSiteMethodTable, 2, com_fn(com_site_release)},
        {OcxControlSiteMethodTable, 3, com_fn(site_on_control_info_changed)},
        {OcxControlSiteMethodTable, 4, com_fn(com_stub_notimpl)},
        {OcxControlSiteMethodTable, 5, com_fn(com_stub_notimpl)},
        {OcxControlSiteMethodTable, 6, com_fn(ocx_site_transform_coords)},
        {OcxControlSiteMethodTable, 7, com_fn(ocx_site_translate_accelerator)},
        {OcxControlSiteMethodTable, 8, com_fn(com_stub_ok)},
        {OcxControlSiteMethodTable, 9, com_fn(com_stub_notimpl)},
    };
    for (const Row &r : rows)
        EXPECT_EQ(r.table[r.slot], r.expected) << (r.table == OcxClientSiteMethodTable ? "client " : "control ") << r.slot;
    EXPECT_STREQ(OCX_CLIENTSITE_NAME, "IOLECLIENTSITE");
    EXPECT_STREQ(OCX_CONTROLSITE_NAME, "IOLECONTROLSITE");

    // The constant slots answer through the vtable, as the control calls them.
    ComObject *client = host.site.objects[COM_SITE_CLIENTSITE], *cs = host.site.objects[COM_SITE_CONTROLSITE];
    for (int slot : {3, 6, 7, 8}) EXPECT_EQ(com_call<HResult>(client, slot), COM_S_OK) << slot;
    for (int slot : {4, 5, 9}) EXPECT_EQ(com_call<HResult>(cs, slot), COM_E_NOTIMPL) << slot;
    EXPECT_EQ(com_call<HResult>(cs, 8), COM_S_OK);
    EXPECT_EQ(com_call<HResult>(cs, 3), COM_S_OK);  // OnControlInfoChanged without a hosting layer
}

TEST_F(SiteMethods, MonikerIsNeverGivenAndCountsStay) {
    ComObject *client = host.site.objects[COM_SITE_CLIENTSITE];
    ComObject *sentinel = reinterpret_cast<ComObject *>(&host);
    for (uint32_t assign : {1u, 2u, 3u})
        for (uint32_t which : {1u, 2u, 3u, 4u}) {
            ComObject *out = sentinel;
            EXPECT_EQ(control.get_moniker(assign, which, &out), COM_E_NOTIMPL);
            EXPECT_EQ(out, nullptr) << assign << " " << which;
        }
    EXPECT_EQ(control.get_moniker(1, 1, nullptr), COM_E_POINTER);
    for (ComObject *o : host.site.objects) EXPECT_EQ(o->count, 0) << o->name;
    EXPECT_EQ(client->count, 0);
}

TEST_F(SiteMethods, ContainerIsTheSitesOwnAndBalances) {
    ComObject *container = host.site.objects[COM_SITE_CONTAINER];
    ComObject *out = nullptr;
    EXPECT_EQ(control.get_container(&out), COM_S_OK);
    EXPECT_EQ(out, container);
    EXPECT_STREQ(out->name, "IOLECONTAINER");
    EXPECT_EQ(container->count, 1);
    EXPECT_EQ(com_release(out), 0u);
    EXPECT_EQ(container->count, 0);
    EXPECT_EQ(com_release(out), 0u) << "a site object is not freed by its Release, nor counted below 0";
    EXPECT_STREQ(container->name, "IOLECONTAINER");

    EXPECT_EQ(control.get_container(nullptr), COM_E_POINTER);
    EXPECT_EQ(container->count, 0);
    host.live = false;  // the hosting object is going: no interface records
    out = container;
    EXPECT_EQ(control.get_container(&out), COM_E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(container->count, 0);
}

TEST_F(SiteMethods, TransformCoordsAtTheScreensDpi) {
    struct Row {
        const char *what;
        int32_t dpi;
        OcxPointL himetric;
        OcxPointF container;
        uint32_t flags;
        OcxPointL himetric_out;
        OcxPointF container_out;
    };
    const uint32_t TO_C = XFORMCOORDS_HIMETRICTOCONTAINER, TO_H = XFORMCOORDS_CONTAINERTOHIMETRIC;
    const uint32_t POS = XFORMCOORDS_POSITION, SIZE = XFORMCOORDS_SIZE;
    const Row rows[] = {
        {"to container", 96, {2540, 5080}, {7.5f, 7.5f}, TO_C | POS, {2540, 5080}, {96.0f, 192.0f}},
        {"to container, size", 96, {2540, 5080}, {0, 0}, TO_C | SIZE, {2540, 5080}, {96.0f, 192.0f}},
        {"to himetric", 96, {1, 1}, {96.5f, 10.0f}, TO_H | POS, {2540, 265}, {96.0f, 10.0f}},
        {"to himetric, size", 96, {1, 1}, {96.5f, 10.0f}, TO_H | SIZE, {2540, 265}, {96.0f, 10.0f}},
        {"negative halves round away", 96, {-1, -1}, {-10.9f, -0.5f}, TO_H, {-265, 0}, {-10.0f, 0.0f}},
        {"round trip", 96, {2540, 1000}, {0, 0}, TO_C | TO_H, {2540, 1005}, {96.0f, 38.0f}},
        {"neither", 96, {123, -456}, {3.9f, -3.9f}, POS | SIZE, {123, -456}, {3.0f, -3.0f}},
        {"144 dpi", 144, {2540, 1270}, {0, 0}, TO_C, {2540, 1270}, {144.0f, 72.0f}},
        {"144 dpi back", 144, {0, 0}, {144.0f, 72.0f}, TO_H, {2540, 1270}, {144.0f, 72.0f}},
    };
    for (const Row &r : rows) {
        qwt_set_dpi(r.dpi);
        OcxPointL h = r.himetric;
        OcxPointF c = r.container;
        EXPECT_EQ(control.transform(&h, &c, r.flags), COM_S_OK) << r.what;
        EXPECT_EQ(h.x, r.himetric_out.x) << r.what;
        EXPECT_EQ(h.y, r.himetric_out.y) << r.what;
        EXPECT_EQ(c.x, r.container_out.x) << r.what;
        EXPECT_EQ(c.y, r.container_out.y) << r.what;
    }
}

TEST(SiteMulDiv, RoundsHalfAwayAndNeverOverflows) {
    struct Row {
        int32_t a, b, c, expected;
    };
    const Row rows[] = {
        {2540, 10, 96, 265},      // 264.58…
        {2540, 96, 96, 2540},     {96, 2540, 2540, 96},
        {1, 3, 2, 2},             // 1.5 away from zero
        {-1, 3, 2, -2},           {1, -3, 2, -2},       {-1, -3, 2, 2}, {1, 3, -2, -2},
        {1, 1, 3, 0},             {2, 1, 3, 1},
        {INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX},  // the product needs 62 bits
        {INT32_MIN, 2, 4, INT32_MIN / 2},
        {INT32_MAX, 2, 1, -1},    // the quotient does not fit
        {5, 7, 0, -1},            // no divisor
    };
    for (const Row &r : rows) EXPECT_EQ(qw_mul_div(r.a, r.b, r.c), r.expected) << r.a << " " << r.b << " " << r.c;
}

TEST_F(SiteMethods, TranslateAcceleratorOffersKeyDownsToTheContainer) {
    set_accelerator(button, 'K', 2);  // Ctrl+K on a Button of the container's Form
    guitest_bind1(button, SITEMETHODS_EV_SELECT);
    // Not key-downs: S_FALSE without looking at the key, nothing selected.
    qwt_set_key_state(VK_CONTROL, (int16_t)0x8000);
    for (uint32_t m : {(uint32_t)WM_CHAR, (uint32_t)WM_KEYUP}) EXPECT_EQ(control.translate(m, 'K', 2), COM_S_FALSE) << m;
    EXPECT_TRUE(take_events().empty());

    // The keyboard's Ctrl is down: both key-downs use the key, the modifiers passed ignored.
    EXPECT_EQ(control.translate(WM_KEYDOWN, 'K', 0), COM_S_OK);
    EXPECT_EQ(control.translate(WM_SYSKEYDOWN, 'K', 7), COM_S_OK);
    auto events = take_events();
    ASSERT_EQ(events.size(), 2u);
    for (auto &e : events) EXPECT_EQ(e, (std::pair<Word, int64_t>{button, SITEMETHODS_EV_SELECT}));

    // Ctrl up: the control's claim of Ctrl does not make the accelerator match.
    qwt_set_key_state(VK_CONTROL, 0);
    EXPECT_EQ(control.translate(WM_KEYDOWN, 'K', 2), COM_S_FALSE);
    EXPECT_EQ(control.translate(WM_KEYDOWN, 'J', 0), COM_S_FALSE);
    EXPECT_TRUE(take_events().empty());

    // The lock and modifier keys never match, even when an accelerator names one.
    for (int32_t vk : {0, 16, 17, 18, 20, 144, 145}) {
        set_accelerator(button, vk, 0);
        EXPECT_EQ(ocx_translate_key(hosted, WM_KEYDOWN, vk), 0) << vk;
    }
    EXPECT_TRUE(take_events().empty());

    // What the accelerators leave goes to the form's keyboard interface once it is there.
    set_accelerator(button, 'K', 0);
    static int seen_vk, seen_shift;
    ocx_form_keyboard = [](Word, uint32_t, int32_t vk, int32_t shift) {
        seen_vk = vk;
        seen_shift = shift;
        return vk == 9 ? 1 : 0;
    };
    qwt_set_key_state(VK_SHIFT, (int16_t)0x8000);
    EXPECT_EQ(control.translate(WM_KEYDOWN, 9, 0), COM_S_OK);
    EXPECT_EQ(seen_vk, 9);
    EXPECT_EQ(seen_shift, 1);
    EXPECT_EQ(control.translate(WM_KEYDOWN, 'Q', 0), COM_S_FALSE);
    qwt_set_key_state(VK_SHIFT, 0);
    EXPECT_EQ(control.translate(WM_KEYDOWN, 'K', 0), COM_S_OK) << "the accelerator first";
    EXPECT_EQ(seen_vk, 'Q');
    EXPECT_EQ(take_events().size(), 1u);
}

TEST(ServerUnknown, NewStubAndRefusedMemory) {
    ComObject *o = com_server_unknown_new(42);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->vtable, ComThunkTable);
    EXPECT_EQ(o->methods, ServerUnknownMethodTable);
    EXPECT_STREQ(o->name, "SUNKNOWN");
    EXPECT_EQ(o->count, 0);
    EXPECT_EQ(o->zero, 0u);
    EXPECT_EQ(o->owner, 42);
    ComObject *out = nullptr;
    EXPECT_EQ(com_query(o, &IID_IUnknown, &out), (HResult)0x800401FD) << "no served object 42: not connected";
    EXPECT_EQ(com_add_ref(o), 1u);
    EXPECT_EQ(com_add_ref(o), 2u);
    EXPECT_EQ(com_release(o), 1u);
    EXPECT_EQ(com_release(o), 0u);  // freed (the sanitizer run sees a leak or a double free)

    for (int refuse : {1, 2}) {  // the record, then the name copy
        com_alloc_refuse_at = refuse;
        com_object_alloc = com_alloc_refusing;
        EXPECT_EQ(com_server_unknown_new(7), nullptr) << refuse;
        com_object_alloc = malloc;
    }
}

}  // namespace
