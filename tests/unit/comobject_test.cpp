// The COM object record: constructors, stubs, counting, the site's QueryInterface, FDISPATCH,
// the own-object test and the interface identifiers against the published headers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <string>

#include "com/ocx/ocxevents.h"
#include "com/ocx/ocxsite.h"
#include "com/comobject.h"
#include "comalloc.h"
#include "kernels/comthunk.h"

namespace {

// A C++ partner object: its vtable first, then what it counts.
struct ComobjectPartner {
    const ComFn *vtable;
    int refs;
    int releases;
    ComObject *query_answer;
    const ComGuid *query_seen;
};
HResult comobject_partner_query(ComobjectPartner *p, const ComGuid *iid, ComObject **out) {
    p->query_seen = iid;
    *out = p->query_answer;
    return p->query_answer ? COM_S_OK : COM_E_NOINTERFACE;
}
uint32_t comobject_partner_addref(ComobjectPartner *p) { return (uint32_t)++p->refs; }
uint32_t comobject_partner_release(ComobjectPartner *p) {
    p->releases++;
    return (uint32_t)--p->refs;
}
const ComFn ComobjectPartnerVtable[] = {com_fn(comobject_partner_query), com_fn(comobject_partner_addref),
                                        com_fn(comobject_partner_release)};
ComObject *comobject_as_interface(ComobjectPartner *p) { return reinterpret_cast<ComObject *>(p); }

const ComFn ComobjectSiteTable[] = {com_fn(com_site_query_interface), com_fn(com_addref),
                                    com_fn(com_site_release)};
static_assert(std::size(ComobjectSiteTable) == COM_IUNKNOWN_SLOTS);

}  // namespace

TEST(ComObjectRecord, ConstructorFillsTheFieldsAndFailsCleanly) {
    ComObject *o = com_object_new("IADVISESINK", ComobjectSiteTable, 12, 3);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->vtable, ComThunkTable);
    EXPECT_EQ(o->methods, ComobjectSiteTable);
    EXPECT_STREQ(o->name, "IADVISESINK");
    EXPECT_EQ(o->count, 0);
    EXPECT_EQ(o->zero, 0u);
    EXPECT_EQ(o->final_release, nullptr);
    EXPECT_EQ(o->owner, 12);
    EXPECT_EQ(o->class_word, 0u);
    for (int i = 0; i < 3; i++) EXPECT_EQ(com_words(o)[i], 0u);
    com_object_free(o);
    for (int refuse : {1, 2}) {  // the record, then the name copy
        com_alloc_refuse_at = refuse;
        com_object_alloc = com_alloc_refusing;
        EXPECT_EQ(com_object_new("IUNKNOWN", ComobjectSiteTable, 1, 0), nullptr) << refuse;
        com_alloc_refuse_at = 1;
        EXPECT_EQ(com_new_fdispatch(1), nullptr);
        com_object_alloc = malloc;
    }
}

TEST(ComObjectRecord, StubsAndCounting) {
    EXPECT_EQ(com_stub_notimpl(nullptr), (HResult)0x80004001);
    EXPECT_EQ(com_stub_ok(nullptr), 0);
    com_stub_nothing(nullptr);
    ComObject *o = com_object_new("IUNKNOWN", ComobjectSiteTable, 0, 0);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(com_site_release(o), 0u);  // at 0: stays 0, the object lives
    EXPECT_EQ(o->count, 0);
    EXPECT_EQ(com_add_ref(o), 1u);  // through the vtable
    EXPECT_EQ(com_addref(o), 2u);
    EXPECT_EQ(com_release(o), 1u);
    EXPECT_EQ(com_release_and_free(o), 0u);  // frees name and object (ASan: no leak)
    ComObject *p = com_object_new("IDROPTARGET", ComobjectSiteTable, 1, 0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(com_release_and_free(p), 0u);  // already 0: freed as well
}

TEST(ComObjectRecord, FdispatchForwardsQueriesAndReleasesTheWrappedOnce) {
    ComobjectPartner partner = {ComobjectPartnerVtable, 0, 0, nullptr, nullptr};
    ComObject answer = {};
    partner.query_answer = &answer;
    ComObject *f = com_new_fdispatch(17);
    ASSERT_NE(f, nullptr);
    EXPECT_STREQ(f->name, "FDISPATCH");
    EXPECT_EQ(f->owner, 17);
    EXPECT_EQ(com_fdispatch_wrapped(f), nullptr);
    com_add_ref(comobject_as_interface(&partner));  // the maker's reference
    com_fdispatch_wrapped(f) = comobject_as_interface(&partner);
    ComObject *out = nullptr;
    EXPECT_EQ(com_query(f, &IID_IPropertyNotifySink, &out), COM_S_OK);
    EXPECT_EQ(out, &answer);
    EXPECT_EQ(partner.query_seen, &IID_IPropertyNotifySink);  // the same IID, unchanged
    uint32_t n = 9;
    EXPECT_EQ(com_call<HResult>(f, 3, &n), COM_E_NOTIMPL);
    EXPECT_EQ(n, 0u);
    ComObject *info = &answer;
    EXPECT_EQ(com_call<HResult>(f, 4, 0u, 0u, &info), COM_E_NOTIMPL);
    EXPECT_EQ(info, nullptr);
    EXPECT_EQ(com_call<HResult>(f, 5, nullptr, nullptr, 1u, 0u, nullptr), COM_E_NOTIMPL);
    EXPECT_EQ(com_call<HResult>(f, 6, 0, nullptr, 0u, (uint16_t)1, nullptr, nullptr, nullptr, nullptr),
              COM_E_NOTIMPL);
    EXPECT_EQ(com_add_ref(f), 1u);
    EXPECT_EQ(com_add_ref(f), 2u);
    EXPECT_EQ(com_release(f), 1u);
    EXPECT_EQ(partner.releases, 0);
    EXPECT_EQ(com_release(f), 0u);  // frees the wrapper
    EXPECT_EQ(partner.releases, 1);
    EXPECT_EQ(partner.refs, 0);
    ComObject *empty = com_new_fdispatch(0);  // nothing wrapped: freed alone
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(com_release(empty), 0u);
}

TEST(ComObjectRecord, OwnObjectsAreKnownByKind) {
    ComObject *f = com_new_fdispatch(0);
    ComObject *site = com_object_new("IUNKNOWN", ComobjectSiteTable, 0, 0);
    ASSERT_TRUE(f && site);
    ComobjectPartner partner = {ComobjectPartnerVtable, 0, 0, nullptr, nullptr};
    ComFn fdispatch_kind = com_fn(com_fdispatch_query_interface);
    EXPECT_TRUE(com_is_own_object(f, fdispatch_kind));
    EXPECT_FALSE(com_is_own_object(comobject_as_interface(&partner), fdispatch_kind));
    EXPECT_FALSE(com_is_own_object(site, fdispatch_kind));
    EXPECT_TRUE(com_is_own_object(site, com_fn(com_site_query_interface)));
    EXPECT_FALSE(com_is_own_object(nullptr, fdispatch_kind));
    com_object_free(f);
    com_object_free(site);
}

namespace {
ComSite *comobject_site;
const ComGuid *comobject_sink_asked;
ComSite *comobject_site_of(int32_t owner) { return owner == 5 ? comobject_site : nullptr; }
ComObject *comobject_event_sink(int32_t, const ComGuid *iid) {
    comobject_sink_asked = iid;
    return nullptr;
}
}  // namespace

TEST(ComObjectRecord, SiteQueryInterface) {
    ComSite site = {};
    for (ComObject *&o : site.objects) o = com_object_new("SITEOBJECT", ComobjectSiteTable, 5, 0);
    comobject_site = &site;
    com_site_hooks = ComSiteHooks{comobject_site_of, comobject_event_sink};
    ComObject *out = site.objects[0];
    // No site for the owner: a null result.
    ComObject *lone = com_object_new("IUNKNOWN", ComobjectSiteTable, 6, 0);
    EXPECT_EQ(com_query(lone, &IID_IUnknown, &out), COM_E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    com_object_free(lone);
    const struct {
        const ComGuid *iid;
        int object;  // -1: not the site's own
    } cases[] = {
        {&IID_IUnknown, COM_SITE_UNKNOWN},           {&IID_IOleClientSite, COM_SITE_CLIENTSITE},
        {&IID_IAdviseSink, COM_SITE_ADVISESINK},     {&IID_IOleItemContainer, COM_SITE_ITEMCONTAINER},
        {&IID_IOleInPlaceSite, COM_SITE_INPLACESITE}, {&IID_IOleInPlaceFrame, COM_SITE_INPLACEFRAME},
        {&IID_IDispatch, COM_SITE_DISPATCH},         {&IID_IOleControlSite, COM_SITE_CONTROLSITE},
        {&IID_ISimpleFrameSite, COM_SITE_SIMPLEFRAMESITE}, {&IID_IOleContainer, COM_SITE_CONTAINER},
        {&IID_IOleInPlaceUIWindow, -1},              {&IID_IPropertyNotifySink, -1},
    };
    for (const auto &c : cases) {
        comobject_sink_asked = nullptr;
        out = site.objects[0];
        HResult r = com_query(site.objects[COM_SITE_CLIENTSITE], c.iid, &out);
        if (c.object < 0) {
            EXPECT_EQ(r, COM_E_NOINTERFACE);
            EXPECT_EQ(out, nullptr);
            EXPECT_EQ(comobject_sink_asked, c.iid);  // went on to the event sinks
        } else {
            EXPECT_EQ(r, COM_S_OK) << c.object;
            EXPECT_EQ(out, site.objects[c.object]);
            EXPECT_EQ(out->count, 1);  // AddRef'd
            EXPECT_EQ(comobject_sink_asked, nullptr);
        }
    }
    com_site_hooks = ComSiteHooks{ocx_site_of, ocx_site_event_sink};
    for (ComObject *o : site.objects) com_object_free(o);  // the site's teardown
}

TEST(ComObjectRecord, InterfaceIdsMatchThePublishedHeaders) {
    const std::string dir = "/usr/share/mingw-w64/include/";
    if (!std::ifstream(dir + "unknwn.h")) GTEST_SKIP() << "mingw-w64-common's headers are not installed";
    std::map<std::string, ComGuid> defined;
    std::regex line_form(R"(DEFINE_GUID\((IID_\w+),\s*(0x[0-9a-fA-F]+)((?:\s*,\s*0x[0-9a-fA-F]+){10})\s*\))");
    for (const char *name : {"unknwn.h", "objidl.h", "oaidl.h", "oleidl.h", "ocidl.h"}) {
        std::ifstream in(dir + name);
        for (std::string line; std::getline(in, line);) {
            if (line.find("DEFINE_GUID(IID_") == std::string::npos) continue;
            std::smatch m;
            if (!std::regex_search(line, m, line_form)) continue;
            uint32_t v[11];
            v[0] = (uint32_t)std::stoul(m[2], nullptr, 16);
            std::string rest = m[3];
            size_t at = 0;
            for (int i = 1; i < 11; i++) {
                at = rest.find("0x", at);
                v[i] = (uint32_t)std::stoul(rest.substr(at + 2), nullptr, 16);
                at += 2;
            }
            ComGuid g = {v[0], (uint16_t)v[1], (uint16_t)v[2], {}};
            for (int i = 0; i < 8; i++) g.d4[i] = (uint8_t)v[3 + i];
            defined.emplace(m[1], g);
        }
    }
    for (const ComIidRow &row : ComIidTable) {
        auto f = defined.find(row.name);
        ASSERT_NE(f, defined.end()) << row.name;
        EXPECT_TRUE(com_guid_equal(f->second, *row.iid)) << row.name;
    }
}
