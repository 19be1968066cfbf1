// The in-process COM runtime and the registry lookups of classes and interfaces, over a
// settings store of their own in a temporary folder; the partner library is COMTEST_SO.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <ftw.h>
#include <string>
#include <vector>

#include "com/ocx/ocxsite.h"
#include "com/comobject.h"
#include "com/ocx/ocxevents.h"
#include "com/ole/lasterror.h"
#include "com/ole/oleclient.h"
#include "com/tlib/tlib.h"
#include "gui/objlife.h"
#include "status.h"
#include "threads/thread_table.h"
#include "gui/create/create.h"
#include "guitest.h"
#include "com/reglookup.h"
#include "com/vtnames.h"
#include "comreg.h"
#include "host/com/comruntime.h"
#include "host/com/dataadvise.h"
#include "host/com/guid.h"
#include "host/com/oleaut.h"
#include "host/com/typelib.h"
#include "host/system/registry.h"
#include "memory/pockutil.h"
#include "memory/regs.h"
#include "testheap.h"
#include "testpaths.h"

namespace {

int comruntime_test_remove(const char *path, const struct stat *, int, struct FTW *) {
    return remove(path);
}

// The partner library's class.
const char16_t COMRUNTIME_CALC_CLSID[] = u"{6A1F3C52-8D0B-4E7A-9C15-2B7D40E9A311}";

ComGuid comruntime_guid(const char16_t *text) {
    ComGuid g{};
    EXPECT_EQ(CLSIDFromString(text, &g), COM_S_OK);
    return g;
}

// A counted object for the tables: QueryInterface gives itself; never freed by a release.
HResult comruntime_test_query(ComObject *self, const ComGuid *, ComObject **out) {
    com_addref(self);
    *out = self;
    return COM_S_OK;
}
const ComFn ComRuntimeTestTable[] = {com_fn(comruntime_test_query), com_fn(com_addref),
                                     com_fn(com_site_release)};

// An advise sink that counts its OnDataChange calls in its first class word.
void comruntime_test_on_change(ComObject *self, const ComFormatEtc *, ComStgMedium *) {
    com_words(self)[0]++;
}
const ComFn ComRuntimeSinkTable[] = {com_fn(comruntime_test_query), com_fn(com_addref),
                                     com_fn(com_site_release), com_fn(comruntime_test_on_change)};

}  // namespace

struct ComRuntime : ::testing::Test {
    std::string root, saved_xdg;
    bool had_xdg = false;
    ComObject *obj = nullptr;

    void SetUp() override {
        if (const char *v = getenv("XDG_CONFIG_HOME")) had_xdg = true, saved_xdg = v;
        char tmpl[] = "/tmp/quorva-comruntime-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root = tmpl;
        setenv("XDG_CONFIG_HOME", tmpl, 1);
        obj = com_object_new("ITEST", ComRuntimeTestTable, 0, 0);
        com_addref(obj);
    }
    void TearDown() override {
        com_runtime_reset();
        com_object_free(obj);
        nftw(root.c_str(), comruntime_test_remove, 16, FTW_DEPTH | FTW_PHYS);
        if (had_xdg) setenv("XDG_CONFIG_HOME", saved_xdg.c_str(), 1);
        else unsetenv("XDG_CONFIG_HOME");
    }
    // Writes the string value name (default: "") of the key path below HKEY_CLASSES_ROOT.
    void put(const std::u16string &path, const std::u16string &value, const char16_t *name = u"") {
        RegistryKey *k = nullptr;
        ASSERT_EQ(registry_create(registry_root(u"HKEY_CLASSES_ROOT"), path.c_str(), &k), 0);
        ASSERT_EQ(registry_set(k, name, REGISTRY_STRING, value.c_str(), (value.size() + 1) * 2), 0);
        registry_close(k);
    }
    void put_dword(const std::u16string &path, const char16_t *name, uint32_t v) {
        RegistryKey *k = nullptr;
        ASSERT_EQ(registry_create(registry_root(u"HKEY_CLASSES_ROOT"), path.c_str(), &k), 0);
        ASSERT_EQ(registry_set(k, name, REGISTRY_DWORD, &v, sizeof v), 0);
        registry_close(k);
    }
    // The class key of a GUID text.
    static std::u16string cls(const char16_t *g) { return std::u16string(u"CLSID\\") + g; }
};

TEST_F(ComRuntime, RegistryNumbersAndSubkeyOrder) {
    put_dword(u"K", u"n", 4000000000u);
    put(u"K", u"\\d5", u"s");  // a string that looks like a number's line stays a string
    RegistryKey *k = nullptr;
    RegistryKey *hkcr = registry_root(u"HKEY_CLASSES_ROOT");
    ASSERT_EQ(registry_open(hkcr, u"K", REGISTRY_READ, &k), 0);
    uint32_t v = 0;
    int type = 0;
    size_t size = sizeof v;
    EXPECT_EQ(registry_query(k, u"n", &type, &v, &size), 0);
    EXPECT_EQ(type, REGISTRY_DWORD);
    EXPECT_EQ(v, 4000000000u);
    std::u16string text;
    EXPECT_EQ(registry_read_text(hkcr, u"K", u"s", 256, &text), 0);
    EXPECT_EQ(text, u"\\d5");
    EXPECT_EQ(registry_read_text(hkcr, u"K", u"s", 2, &text), ERANGE);
    EXPECT_EQ(registry_read_text(hkcr, u"K", u"n", 256, &text), EINVAL);
    registry_close(k);
    // A damaged number is unreadable.
    std::string file = root + "/quorva/HKEY_CLASSES_ROOT/K.conf";
    FILE *f = fopen(file.c_str(), "a");
    fputs("bad=\\d12x\nbig=\\d4294967296\n", f);
    fclose(f);
    ASSERT_EQ(registry_open(hkcr, u"K", REGISTRY_READ, &k), 0);
    size = sizeof v;
    EXPECT_EQ(registry_query(k, u"bad", &type, &v, &size), EINVAL);
    size = sizeof v;
    EXPECT_EQ(registry_query(k, u"big", &type, &v, &size), EINVAL);
    registry_close(k);

    for (const char16_t *p : {u"E\\b", u"E\\C", u"E\\a\\x", u"E\\D"}) put(p, u"v");
    ASSERT_EQ(registry_open(hkcr, u"E", REGISTRY_READ, &k), 0);
    std::vector<std::u16string> names;
    std::u16string name;
    size_t i = 0;
    for (; registry_enum_key(k, i, &name) == 0; i++) names.push_back(name);
    EXPECT_EQ(registry_enum_key(k, i, &name), ENOENT);
    registry_close(k);
    EXPECT_EQ(names, (std::vector<std::u16string>{u"a", u"b", u"C", u"D"}));  // "a": file and folder, once
}

TEST_F(ComRuntime, RegisteredClassObjects) {
    ComGuid c = comruntime_guid(u"{11111111-2222-3333-4444-555555555555}");
    ComObject *got = nullptr;
    EXPECT_EQ(CoGetClassObject(&c, CLSCTX_INPROC_SERVER, nullptr, &IID_IUnknown, &got),
              REGDB_E_CLASSNOTREG);
    uint32_t multi = 0, single = 0;
    ASSERT_EQ(CoRegisterClassObject(&c, obj, CLSCTX_INPROC_SERVER, REGCLS_SINGLEUSE, &single), 0);
    EXPECT_EQ(obj->count, 2);
    ASSERT_EQ(CoGetClassObject(&c, CLSCTX_INPROC_SERVER, nullptr, &IID_IUnknown, &got), 0);
    EXPECT_EQ(got, obj);
    com_release(got);
    EXPECT_EQ(CoGetClassObject(&c, CLSCTX_INPROC_SERVER, nullptr, &IID_IUnknown, &got),
              REGDB_E_CLASSNOTREG);  // handed out once
    EXPECT_EQ(got, nullptr);
    ASSERT_EQ(CoRegisterClassObject(&c, obj, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &multi), 0);
    EXPECT_NE(multi, single);
    for (int i = 0; i < 2; i++) {
        ASSERT_EQ(CoGetClassObject(&c, CLSCTX_INPROC_SERVER, nullptr, &IID_IUnknown, &got), 0);
        com_release(got);
    }
    EXPECT_EQ(CoRevokeClassObject(multi), COM_S_OK);
    EXPECT_EQ(CoRevokeClassObject(multi), CO_E_OBJNOTREG);
    EXPECT_EQ(CoRevokeClassObject(single), COM_S_OK);
    EXPECT_EQ(obj->count, 1);
    EXPECT_EQ(CoGetClassObject(&c, CLSCTX_INPROC_SERVER, nullptr, &IID_IUnknown, &got),
              REGDB_E_CLASSNOTREG);
}

TEST_F(ComRuntime, ServerLibraryFromTheRegistry) {
    put(cls(COMRUNTIME_CALC_CLSID) + u"\\InprocServer32",
        std::u16string(COMTEST_SO, COMTEST_SO + strlen(COMTEST_SO)));
    ComGuid c = comruntime_guid(COMRUNTIME_CALC_CLSID);
    ComObject *factory = nullptr, *calc = nullptr;
    ASSERT_EQ(CoGetClassObject(&c, CLSCTX_INPROC_SERVER, nullptr, &IID_IClassFactory, &factory), 0);
    ASSERT_NE(factory, nullptr);
    typedef HResult (*CreateInstance)(ComObject *, void *, const ComGuid *, ComObject **);
    ASSERT_EQ(reinterpret_cast<CreateInstance>(factory->vtable[3])(factory, nullptr, &IID_IUnknown,
                                                                    &calc), 0);
    EXPECT_EQ(com_release(calc), 0u);
    com_release(factory);
    // Loaded once: the library stays, and a second class object comes from the same copy.
    ComObject *again = nullptr;
    ASSERT_EQ(CoGetClassObject(&c, CLSCTX_INPROC_SERVER, nullptr, &IID_IUnknown, &again), 0);
    EXPECT_EQ(again, factory);
    com_release(again);
}

TEST_F(ComRuntime, ActivationFailures) {
    Dl_info libc{};
    ASSERT_NE(dladdr(reinterpret_cast<void *>(&strlen), &libc), 0);
    std::string junk = root + "/junk.so";
    FILE *f = fopen(junk.c_str(), "w");
    fputs("not a library", f);
    fclose(f);
    auto wide = [](const std::string &s) { return std::u16string(s.begin(), s.end()); };
    const struct {
        const char16_t *guid;
        const char16_t *server;
        std::u16string path;
        HResult want;
    } cases[] = {
        {u"{00000001-0000-0000-0000-000000000001}", u"LocalServer32", u"/bin/server", CO_E_SERVER_EXEC_FAILURE},
        {u"{00000001-0000-0000-0000-000000000002}", nullptr, u"", REGDB_E_CLASSNOTREG},
        {u"{00000001-0000-0000-0000-000000000003}", u"InprocServer32", u"libcomtest.so", REGDB_E_CLASSNOTREG},
        {u"{00000001-0000-0000-0000-000000000004}", u"InprocServer32", wide(root), REGDB_E_CLASSNOTREG},
        {u"{00000001-0000-0000-0000-000000000005}", u"InprocServer32", wide(junk), CO_E_DLLNOTFOUND},
        {u"{00000001-0000-0000-0000-000000000006}", u"InprocServer32", wide(libc.dli_fname), CO_E_ERRORINDLL},
    };
    for (const auto &k : cases) {
        if (k.server) put(cls(k.guid) + u"\\" + k.server, k.path);
        ComGuid c = comruntime_guid(k.guid);
        ComObject *got = obj;
        EXPECT_EQ(CoGetClassObject(&c, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, nullptr,
                                   &IID_IUnknown, &got), k.want)
            << (char)k.guid[36];
        EXPECT_EQ(got, nullptr);
    }
}

TEST_F(ComRuntime, RunningObjectTableAndMonikers) {
    ComGuid c = comruntime_guid(u"{11111111-2222-3333-4444-555555555555}");
    ComObject *got = obj;
    EXPECT_EQ(GetActiveObject(&c, nullptr, &got), MK_E_UNAVAILABLE);
    EXPECT_EQ(got, nullptr);
    uint32_t strong = 0, weak = 0;
    ASSERT_EQ(RegisterActiveObject(obj, &c, ACTIVEOBJECT_STRONG, &strong), 0);
    EXPECT_EQ(obj->count, 2);
    ASSERT_EQ(RegisterActiveObject(obj, &c, ACTIVEOBJECT_WEAK, &weak), 0);
    EXPECT_EQ(obj->count, 2);
    ASSERT_EQ(GetActiveObject(&c, nullptr, &got), 0);
    EXPECT_EQ(got, obj);
    EXPECT_EQ(obj->count, 3);
    com_release(got);
    EXPECT_EQ(RevokeActiveObject(strong, nullptr), COM_S_OK);
    EXPECT_EQ(obj->count, 1);
    EXPECT_EQ(RevokeActiveObject(weak, nullptr), COM_S_OK);
    EXPECT_EQ(RevokeActiveObject(weak, nullptr), CO_E_OBJNOTREG);
    EXPECT_EQ(obj->count, 1);
    EXPECT_EQ(GetActiveObject(&c, nullptr, &got), MK_E_UNAVAILABLE);

    ComObject *ctx = nullptr, *also = nullptr, *mk = obj;
    ASSERT_EQ(CreateBindCtx(0, &ctx), 0);
    EXPECT_EQ(ctx->count, 1);
    ASSERT_EQ(com_query(ctx, &IID_IBindCtx, &also), 0);
    EXPECT_EQ(also, ctx);
    EXPECT_EQ(com_query(ctx, &IID_IDispatch, &also), COM_E_NOINTERFACE);
    EXPECT_EQ(com_release(ctx), 1u);
    uint32_t eaten = 7;
    EXPECT_EQ(MkParseDisplayName(ctx, u"clsid:00000000-0000-0000-0000-000000000000", &eaten, &mk),
              MK_E_SYNTAX);
    EXPECT_EQ(eaten, 0u);
    EXPECT_EQ(mk, nullptr);
    EXPECT_EQ(com_release(ctx), 0u);  // freed: clean under the sanitizers
    EXPECT_EQ(OleInitialize(nullptr), COM_S_OK);
    EXPECT_EQ(CoInitializeSecurity(nullptr, -1, nullptr, nullptr, 0, 3, nullptr, 0, nullptr), COM_S_OK);
    EXPECT_EQ(OleRun(obj), COM_S_OK);
    EXPECT_EQ(OleSetContainedObject(obj, 1), COM_S_OK);
}

TEST_F(ComRuntime, ControlAndServerLists) {
    const char16_t *ctl = u"{00000002-0000-0000-0000-000000000001}";
    const char16_t *srv = u"{00000002-0000-0000-0000-000000000002}";
    put(cls(ctl), u"Test Control");
    put(cls(ctl) + u"\\Control", u"");
    put(cls(srv), u"Test Server");
    put(u"Quorva.Ctl\\CLSID", ctl);
    put(u"Quorva.Srv\\CLSID", srv);
    put(u"Quorva.Gone\\CLSID", u"{00000002-0000-0000-0000-000000000009}");
    put(u"Quorva.Nothing", u"x");
    std::vector<RegClassRow> rows;
    reg_control_rows(&rows);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].name, u"Test Control");
    EXPECT_EQ(rows[0].clsid, ctl);
    reg_server_rows(&rows);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].name, u"Quorva.Srv");
    EXPECT_EQ(rows[0].clsid, srv);

    ComGuid g{};
    EXPECT_EQ(reg_clsid_by_progid(u"Quorva.Srv", &g), COM_S_OK);
    EXPECT_TRUE(com_guid_equal(g, comruntime_guid(srv)));
    EXPECT_EQ(reg_clsid_by_progid(u"test CONTROL", &g), COM_S_OK);  // by description
    EXPECT_TRUE(com_guid_equal(g, comruntime_guid(ctl)));
    EXPECT_EQ(reg_clsid_by_progid(u"Quorva.Nothing", &g), COM_E_INVALIDARG);
    EXPECT_EQ(reg_clsid_by_progid(u"Test Contro", &g), COM_E_INVALIDARG);

    const char16_t *itf = u"{00000003-0000-0000-0000-000000000001}";
    put(std::u16string(u"interface\\") + itf, u"ICalc");
    EXPECT_EQ(reg_iid_by_name(u"icalc", &g), 1);
    EXPECT_TRUE(com_guid_equal(g, comruntime_guid(itf)));
    EXPECT_EQ(reg_iid_by_name(u"ICalc2", &g), 0);
    EXPECT_EQ(reg_is_automation_iid(IID_IDispatch), 1);
    EXPECT_EQ(reg_is_automation_iid(comruntime_guid(itf)), 0);
    EXPECT_EQ(reg_type_info_of(comruntime_guid(itf)), nullptr);
}

TEST_F(ComRuntime, ListsInTheScratchRoot) {
    testheap_init();
    reg_ctx_clear();
    testheap_make_constants(false);
    Word free_before = testheap_free_words();
    for (int i = 0; i < 12; i++) {
        char16_t g[GUID_TEXT_UNITS];
        ComGuid c = {(uint32_t)i + 1, 0, 0, {0, 0, 0, 0, 0, 0, 0, 4}};
        StringFromGUID2(c, g, GUID_TEXT_UNITS);
        put(cls(g), u"d");
        put(u"Quorva.S" + std::u16string(1, (char16_t)(u'a' + i)) + u"\\CLSID", g);
    }
    Word n = olesrv_list_servers();
    EXPECT_EQ(n, 12);
    EXPECT_EQ(ws_array_count(ws_ptr(reg_ctx.scratch)), 20);
    ole_list_finish(n);
    Word *v = ws_ptr(reg_ctx.scratch);
    ASSERT_EQ(ws_array_count(v), 12);
    Word *row = ws_ptr(ws_array_data(v)[11]);
    char32_t buf[64];
    int64_t len = pk_chars_to_str32(ws_ptr(ws_array_data(row)[0]), buf, 63);
    EXPECT_EQ(std::u32string(buf, buf + len), U"Quorva.Sl");
    slot_release(&reg_ctx.scratch);
    EXPECT_EQ(olesrv_list_controls(), 0);
    ole_list_finish(0);
    EXPECT_EQ(ws_array_count(ws_ptr(reg_ctx.scratch)), 0);
    slot_release(&reg_ctx.scratch);
    EXPECT_TRUE(testheap_walk_ok());
    EXPECT_EQ(testheap_free_words(), free_before);
    testheap_free();
}

TEST_F(ComRuntime, TypeLibrariesBitmapsAndStartOption) {
    const char16_t *a = u"{00000004-0000-0000-0000-000000000001}";
    const char16_t *lib = u"{00000004-0000-0000-0000-0000000000FF}";
    ComGuid g{}, want = comruntime_guid(lib);
    int32_t major = 0, minor = 0;
    EXPECT_EQ(reg_typelib_of(comruntime_guid(a), &g, &major, &minor), 0);
    put(cls(a) + u"\\TypeLib", lib);
    EXPECT_EQ(reg_typelib_of(comruntime_guid(a), &g, &major, &minor), 1);
    EXPECT_TRUE(com_guid_equal(g, want));
    EXPECT_EQ(major * 100 + minor, 100);
    put(cls(a) + u"\\TypeLib", u"4.5", u"Version");
    EXPECT_EQ(reg_typelib_of(comruntime_guid(a), &g, &major, &minor), 1);
    EXPECT_EQ(major * 100 + minor, 405);
    put(cls(a) + u"\\Version", u"2.3");
    EXPECT_EQ(reg_typelib_of(comruntime_guid(a), &g, &major, &minor), 1);
    EXPECT_EQ(major * 100 + minor, 203);
    const char16_t *i = u"{00000004-0000-0000-0000-000000000002}";
    put(std::u16string(u"interface\\") + i + u"\\TypeLib", lib);
    put(std::u16string(u"interface\\") + i + u"\\Version", u"7");
    EXPECT_EQ(reg_typelib_of(comruntime_guid(i), &g, &major, &minor), 1);
    EXPECT_EQ(major * 100 + minor, 700);

    char16_t file[16];
    int32_t index = -1;
    EXPECT_EQ(reg_toolbox_bitmap(comruntime_guid(a), file, 16, &index), 0);
    put(cls(a) + u"\\ToolboxBitmap32", u"file,12");
    EXPECT_EQ(reg_toolbox_bitmap(comruntime_guid(a), file, 16, &index), 1);
    EXPECT_EQ(std::u16string(file), u"file");
    EXPECT_EQ(index, 12);
    EXPECT_EQ(reg_toolbox_bitmap(comruntime_guid(a), file, 4, &index), 0);  // no room for the NUL
    put(cls(a) + u"\\ToolboxBitmap32", u"file");
    EXPECT_EQ(reg_toolbox_bitmap(comruntime_guid(a), file, 16, &index), 0);

    uint32_t v = 9;
    EXPECT_NE(reg_no_ole_initialize(comruntime_guid(a), sizeof v, &v), 0);
    put_dword(cls(a) + u"\\InprocServer32", u"NoOleInitialize", 1);
    EXPECT_EQ(reg_no_ole_initialize(comruntime_guid(a), sizeof v, &v), 0);
    EXPECT_EQ(v, 1u);
    EXPECT_EQ(reg_no_ole_initialize(comruntime_guid(a), 2, &v), ERANGE);
}

TEST_F(ComRuntime, DataAdviseHolder) {
    ComObject *holder = nullptr;
    ASSERT_EQ(CreateDataAdviseHolder(&holder), 0);
    ComObject *sinks[2];
    for (ComObject *&k : sinks) {
        k = com_object_new("ISINK", ComRuntimeSinkTable, 0, 1);
        com_addref(k);
    }
    ComFormatEtc fmt = {1, nullptr, 1, -1, 1};
    uint32_t c[2] = {};
    for (int i = 0; i < 2; i++)
        ASSERT_EQ(com_call<HResult>(holder, DATAADVISE_ADVISE, (ComObject *)nullptr,
                                    (const ComFormatEtc *)&fmt, 0u, sinks[i], &c[i]), 0);
    EXPECT_LT(c[0], c[1]);
    EXPECT_EQ(sinks[0]->count, 2);
    EXPECT_EQ(com_call<HResult>(holder, DATAADVISE_SENDONDATACHANGE, (ComObject *)nullptr, 0u, 0u), 0);
    EXPECT_EQ(com_words(sinks[0])[0] + com_words(sinks[1])[0], 2u);
    EXPECT_EQ(com_call<HResult>(holder, DATAADVISE_UNADVISE, c[1] + 5), OLE_E_NOCONNECTION);

    ComObject *e = nullptr;
    ASSERT_EQ(com_call<HResult>(holder, DATAADVISE_ENUMADVISE, &e), 0);
    ComStatData rows[3];
    uint32_t got = 0;
    EXPECT_EQ(com_call<HResult>(e, ENUMSTAT_NEXT, 3u, rows, &got), COM_S_FALSE);
    ASSERT_EQ(got, 2u);
    EXPECT_EQ(rows[1].connection, c[1]);
    EXPECT_EQ(rows[0].sink, sinks[0]);
    for (uint32_t i = 0; i < got; i++) com_release(rows[i].sink);
    EXPECT_EQ(com_release(e), 0u);

    EXPECT_EQ(com_call<HResult>(holder, DATAADVISE_UNADVISE, c[0]), 0);
    EXPECT_EQ(sinks[0]->count, 1);
    EXPECT_EQ(com_release(holder), 0u);  // lets go of the second sink
    EXPECT_EQ(sinks[1]->count, 1);
    for (ComObject *k : sinks) com_object_free(k);
}

TEST_F(ComRuntime, UserTypesAndVerbs) {
    const char16_t *g = u"{00000005-0000-0000-0000-000000000001}";
    ComGuid c = comruntime_guid(g);
    std::u16string name;
    EXPECT_EQ(OleRegGetUserType(&c, USERCLASSTYPE_FULL, &name), REGDB_E_CLASSNOTREG);
    std::vector<ComOleVerb> verbs;
    EXPECT_EQ(OleRegEnumVerbs(&c, &verbs), OLEOBJ_E_NOVERBS);
    put(cls(g), u"Test Calculator");
    put(cls(g) + u"\\AuxUserType\\2", u"Calc");
    EXPECT_EQ(OleRegGetUserType(&c, USERCLASSTYPE_FULL, &name), 0);
    EXPECT_EQ(name, u"Test Calculator");
    EXPECT_EQ(OleRegGetUserType(&c, USERCLASSTYPE_SHORT, &name), 0);
    EXPECT_EQ(name, u"Calc");
    EXPECT_EQ(OleRegGetUserType(&c, USERCLASSTYPE_APPNAME, &name), 0);
    EXPECT_EQ(name, u"Test Calculator");
    put(cls(g) + u"\\Verb\\10", u"Tenth,0,3");
    put(cls(g) + u"\\Verb\\-1", u"Show,2,1");
    put(cls(g) + u"\\Verb\\2", u"&Edit,0,2");
    ASSERT_EQ(OleRegEnumVerbs(&c, &verbs), 0);
    ASSERT_EQ(verbs.size(), 3u);
    EXPECT_EQ(verbs[0].verb, -1);
    EXPECT_EQ(verbs[0].name, u"Show");
    EXPECT_EQ(verbs[0].flags, 2u);
    EXPECT_EQ(verbs[1].verb, 2);
    EXPECT_EQ(verbs[2].verb, 10);
    EXPECT_EQ(verbs[2].attribs, 3u);
}

TEST(ComRuntimePlain, UuidCreateDrawsDistinctVersion4) {
    std::vector<ComGuid> all(10000);
    for (ComGuid &g : all) {
        ASSERT_EQ(UuidCreate(&g), RPC_S_OK);
        ASSERT_EQ(g.d3 >> 12, 4);
        ASSERT_EQ(g.d4[0] >> 6, 2);
    }
    std::sort(all.begin(), all.end(),
              [](const ComGuid &a, const ComGuid &b) { return memcmp(&a, &b, sizeof a) < 0; });
    for (size_t i = 1; i < all.size(); i++) ASSERT_FALSE(com_guid_equal(all[i - 1], all[i]));
}

// ---- The test partner: Quorva.TestCalc through the keys comreg writes ----

namespace {

const HResult CALC_DISP_E_EXCEPTION = (HResult)0x80020009, CALC_DISP_E_UNKNOWNNAME = (HResult)0x80020006,
              CALC_DISP_E_BADPARAMCOUNT = (HResult)0x8002000E, CALC_DISP_E_PARAMNOTFOUND = (HResult)0x80020004,
              CALC_DISP_E_MEMBERNOTFOUND = (HResult)0x80020003, CALC_CONNECT_E_NOCONNECTION = (HResult)0x80040200,
              CALC_S_FALSE = 1;
const uint16_t CALC_METHOD = 1, CALC_GET = 2, CALC_PUT = 4, CALC_PUTREF = 8;
const ComGuid CALC_IID_ICONNECTIONPOINTCONTAINER = {0xB196B284, 0xBAB4, 0x101A,
                                                    {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
const ComGuid CALC_IID_IENUMVARIANT = {0x00020404, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

VARIANT calc_num(double d) {
    VARIANT v{};
    v.vt = VT_R8;
    v.dblVal = d;
    return v;
}
VARIANT calc_int(int32_t i) {
    VARIANT v{};
    v.vt = VT_I4;
    v.lVal = i;
    return v;
}
VARIANT calc_text(const char16_t *s) {
    VARIANT v{};
    v.vt = VT_BSTR;
    v.bstrVal = SysAllocString(s);
    return v;
}
std::u16string calc_bstr(BSTR s) { return std::u16string(s, SysStringLen(s)); }

// Invoke with the arguments in source order (reversed into the call as IDispatch wants them); a
// put or putref names its one argument DISPID_PROPERTYPUT. The arguments are cleared after.
HResult calc_invoke(ComObject *d, DISPID id, uint16_t kind, std::vector<VARIANT> args, VARIANT *result,
                    EXCEPINFO *info = nullptr, uint32_t *arg_error = nullptr) {
    std::reverse(args.begin(), args.end());
    DISPID put = -3;
    DISPPARAMS params = {args.data(), nullptr, (uint32_t)args.size(), 0};
    if (kind & (CALC_PUT | CALC_PUTREF)) params.rgdispidNamedArgs = &put, params.cNamedArgs = 1;
    ComGuid null_iid{};
    if (result) VariantInit(result);
    HResult hr = com_call<HResult>(d, 6, id, &null_iid, 0u, kind, &params, result, info, arg_error);
    for (VARIANT &v : args) VariantClear(&v);
    return hr;
}
DISPID calc_id(ComObject *d, const char16_t *name, HResult *hr = nullptr) {
    ComGuid null_iid{};
    char16_t *names[] = {const_cast<char16_t *>(name)};
    DISPID id = 0;
    HResult got = com_call<HResult>(d, 5, &null_iid, names, 1u, 0u, &id);
    if (hr) *hr = got;
    return id;
}

// An event sink: IDispatch whose Invoke counts the calls of DISPID 1 in its first class word and
// keeps the argument's value in its second.
HResult calc_sink_invoke(ComObject *self, DISPID id, const ComGuid *, uint32_t, uint16_t, DISPPARAMS *p, VARIANT *,
                         EXCEPINFO *, uint32_t *) {
    if (id == 1 && p->cArgs == 1 && p->rgvarg[0].vt == VT_R8) {
        com_words(self)[0]++;
        memcpy(&com_words(self)[1], &p->rgvarg[0].dblVal, sizeof(double));
    }
    return COM_S_OK;
}
const ComFn CalcSinkTable[] = {com_fn(comruntime_test_query), com_fn(com_addref),       com_fn(com_site_release),
                               com_fn(com_stub_notimpl),      com_fn(com_stub_notimpl), com_fn(com_stub_notimpl),
                               com_fn(calc_sink_invoke)};

}  // namespace

// The keys are written once for the suite, into a store of its own: each write is a file
// written safely, and the class key alone is a dozen of them.
struct ComCalc : ::testing::Test {
    static std::string root, saved_xdg;
    static bool had_xdg;
    ComObject *calc = nullptr;
    int (*live)() = nullptr;

    static void SetUpTestSuite() {
        if (const char *v = getenv("XDG_CONFIG_HOME")) had_xdg = true, saved_xdg = v;
        char tmpl[] = "/tmp/quorva-comcalc-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root = tmpl;
        setenv("XDG_CONFIG_HOME", tmpl, 1);
        ASSERT_EQ(comreg_write(COMTEST_SO, COMTEST_TLB), 0);
    }
    static void TearDownTestSuite() {
        com_runtime_reset();
        nftw(root.c_str(), comruntime_test_remove, 16, FTW_DEPTH | FTW_PHYS);
        if (had_xdg) setenv("XDG_CONFIG_HOME", saved_xdg.c_str(), 1);
        else unsetenv("XDG_CONFIG_HOME");
    }
    void SetUp() override {
        ComGuid c{};
        ASSERT_EQ(reg_clsid_by_progid(u"Quorva.TestCalc", &c), COM_S_OK);
        ComObject *factory = nullptr;
        ASSERT_EQ(CoGetClassObject(&c, CLSCTX_INPROC_SERVER, nullptr, &IID_IClassFactory, &factory), 0);
        typedef HResult (*CreateInstance)(ComObject *, void *, const ComGuid *, ComObject **);
        ASSERT_EQ(reinterpret_cast<CreateInstance>(factory->vtable[3])(factory, nullptr, &IID_IDispatch, &calc), 0);
        com_release(factory);
        void *lib = dlopen(COMTEST_SO, RTLD_NOW | RTLD_NOLOAD);
        ASSERT_NE(lib, nullptr);
        live = reinterpret_cast<int (*)()>(dlsym(lib, "comtest_live_objects"));
        dlclose(lib);
        ASSERT_NE(live, nullptr);
    }
    // Releases the calculator; every object of the library is gone then.
    void TearDown() override {
        if (calc) {
            EXPECT_EQ(com_release(calc), 0u);
        }
        if (live) {
            EXPECT_EQ(live(), 0);
        }
    }
};
std::string ComCalc::root, ComCalc::saved_xdg;
bool ComCalc::had_xdg = false;

TEST_F(ComCalc, KeysTheFixtureWrites) {
    EXPECT_EQ(comreg_write("libcomtest.so", COMTEST_TLB), EINVAL);
    std::vector<RegClassRow> rows;
    reg_server_rows(&rows);
    ASSERT_EQ(rows.size(), 3u) << "TestCalc, TestBare and TestPlain";
    std::sort(rows.begin(), rows.end(), [](const RegClassRow &a, const RegClassRow &b) { return a.name < b.name; });
    EXPECT_EQ(rows[1].name, u"Quorva.TestCalc");
    EXPECT_EQ(rows[1].clsid, COMRUNTIME_CALC_CLSID);
    ComGuid lib{}, g{};
    int32_t major = 0, minor = 0;
    ASSERT_EQ(reg_typelib_of(comruntime_guid(COMRUNTIME_CALC_CLSID), &lib, &major, &minor), 1);
    EXPECT_TRUE(com_guid_equal(lib, comruntime_guid(u"{6A1F3C52-8D0B-4E7A-9C15-2B7D40E9A310}")));
    EXPECT_EQ(major * 10 + minor, 10);
    ASSERT_EQ(reg_iid_by_name(u"itestitems", &g), 1);
    EXPECT_EQ(reg_typelib_of(g, &lib, &major, &minor), 1);
    // The type library the build compiled, registered as the library's 64-bit file.
    std::u16string file;
    ASSERT_EQ(registry_read_text(registry_root(u"HKEY_CLASSES_ROOT"),
                                 u"TypeLib\\{6A1F3C52-8D0B-4E7A-9C15-2B7D40E9A310}\\1.0\\0\\win64", u"", 4096, &file), 0);
    EXPECT_EQ(file, std::u16string(COMTEST_TLB, COMTEST_TLB + strlen(COMTEST_TLB)));
    char magic[4] = {};
    FILE *f = fopen(COMTEST_TLB, "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(fread(magic, 1, 4, f), 4u);
    fclose(f);
    EXPECT_EQ(std::string(magic, 4), "MSFT");
}

TEST_F(ComCalc, MethodsThroughInvoke) {
    HResult hr = 0;
    EXPECT_EQ(calc_id(calc, u"aDD"), 1);
    calc_id(calc, u"Subtract", &hr);
    EXPECT_EQ(hr, CALC_DISP_E_UNKNOWNNAME);
    VARIANT r;
    uint32_t arg_error = 99;
    ASSERT_EQ(calc_invoke(calc, 1, CALC_METHOD, {calc_int(2), calc_num(3.5)}, &r), COM_S_OK);
    EXPECT_EQ(r.vt, VT_R8);
    EXPECT_EQ(r.dblVal, 5.5);
    EXPECT_EQ(calc_invoke(calc, 1, CALC_METHOD, {calc_num(1), calc_text(u"x")}, &r, nullptr, &arg_error),
              DISP_E_TYPEMISMATCH);
    EXPECT_EQ(arg_error, 1u);
    EXPECT_EQ(calc_invoke(calc, 1, CALC_METHOD, {calc_num(1)}, &r), CALC_DISP_E_BADPARAMCOUNT);
    EXPECT_EQ(calc_invoke(calc, 99, CALC_METHOD, {}, &r), CALC_DISP_E_MEMBERNOTFOUND);

    // The optional separator: left out, passed as missing, or given.
    VARIANT absent{};
    absent.vt = VT_ERROR;
    absent.scode = CALC_DISP_E_PARAMNOTFOUND;
    const struct {
        std::vector<VARIANT> args;
        const char16_t *want;
    } joins[] = {
        {{calc_text(u"ab"), calc_text(u"cd")}, u"ab cd"},
        {{calc_text(u"ab"), calc_text(u"cd"), absent}, u"ab cd"},
        {{calc_text(u"ab"), calc_text(u"cd"), calc_text(u"--")}, u"ab--cd"},
    };
    for (const auto &j : joins) {
        ASSERT_EQ(calc_invoke(calc, 2, CALC_METHOD, j.args, &r), COM_S_OK);
        EXPECT_EQ(r.vt, VT_BSTR);
        EXPECT_EQ(calc_bstr(r.bstrVal), j.want);
        VariantClear(&r);  // the partner's text is freed by ours: one heap, one layout
    }

    // The remainder comes back through a reference to an integer or to a VARIANT.
    int32_t rem = 0;
    VARIANT out{};
    out.vt = VT_BYREF | VT_I4;
    out.byref = &rem;
    ASSERT_EQ(calc_invoke(calc, 3, CALC_METHOD, {calc_int(17), calc_int(5), out}, &r), COM_S_OK);
    EXPECT_EQ(r.lVal, 3);
    EXPECT_EQ(rem, 2);
    VARIANT held = calc_text(u"old");
    out.vt = VT_BYREF | VT_VARIANT;
    out.byref = &held;
    ASSERT_EQ(calc_invoke(calc, 3, CALC_METHOD, {calc_int(-7), calc_int(2), out}, &r), COM_S_OK);
    EXPECT_EQ(r.lVal, -3);
    EXPECT_EQ(held.vt, VT_I4);
    EXPECT_EQ(held.lVal, -1);
    EXCEPINFO info{};
    ASSERT_EQ(calc_invoke(calc, 3, CALC_METHOD, {calc_int(1), calc_int(0), out}, &r, &info), CALC_DISP_E_EXCEPTION);
    EXPECT_EQ(info.scode, (HResult)0x80020012);
    EXPECT_EQ(calc_bstr(info.bstrDescription), u"Division by zero");
    SysFreeString(info.bstrSource);
    SysFreeString(info.bstrDescription);

    // The dual interface's own entry after the seven of IDispatch.
    double sum = 0;
    EXPECT_EQ(com_call<HResult>(calc, 7, 1.25, 2.0, &sum), COM_S_OK);
    EXPECT_EQ(sum, 3.25);
}

TEST_F(ComCalc, PropertiesAndEvents) {
    ComObject *sink = com_object_new("SINK", CalcSinkTable, 0, 2);
    com_addref(sink);
    ComObject *container = nullptr, *point = nullptr;
    ASSERT_EQ(com_query(calc, &CALC_IID_ICONNECTIONPOINTCONTAINER, &container), COM_S_OK);
    ComGuid events = comruntime_guid(u"{6A1F3C52-8D0B-4E7A-9C15-2B7D40E9A315}");
    EXPECT_EQ(com_call<HResult>(container, 4, &IID_IDispatch, &point), CALC_CONNECT_E_NOCONNECTION);
    ASSERT_EQ(com_call<HResult>(container, 4, &events, &point), COM_S_OK);
    uint32_t cookie = 0;
    ASSERT_EQ(com_call<HResult>(point, 5, sink, &cookie), COM_S_OK);
    EXPECT_EQ(cookie, 1u);
    EXPECT_EQ(sink->count, 2);

    VARIANT r;
    ASSERT_EQ(calc_invoke(calc, 4, CALC_PUT, {calc_num(7.5)}, nullptr), COM_S_OK);
    EXPECT_EQ(com_words(sink)[0], 1u);
    double told;
    memcpy(&told, &com_words(sink)[1], sizeof told);
    EXPECT_EQ(told, 7.5);
    ASSERT_EQ(calc_invoke(calc, 4, CALC_GET, {}, &r), COM_S_OK);
    EXPECT_EQ(r.dblVal, 7.5);
    EXPECT_EQ(calc_invoke(calc, 4, CALC_PUTREF, {calc_num(1)}, nullptr), CALC_DISP_E_MEMBERNOTFOUND);
    DISPPARAMS unnamed = {nullptr, nullptr, 0, 0};
    ComGuid null_iid{};
    EXPECT_EQ(com_call<HResult>(calc, 6, (DISPID)4, &null_iid, 0u, CALC_PUT, &unnamed, (VARIANT *)nullptr,
                                (EXCEPINFO *)nullptr, (uint32_t *)nullptr),
              CALC_DISP_E_PARAMNOTFOUND);

    EXPECT_EQ(com_call<HResult>(point, 6, 2u), CALC_CONNECT_E_NOCONNECTION);
    EXPECT_EQ(com_call<HResult>(point, 6, cookie), COM_S_OK);
    EXPECT_EQ(com_call<HResult>(point, 6, cookie), CALC_CONNECT_E_NOCONNECTION);
    ASSERT_EQ(calc_invoke(calc, 4, CALC_PUT, {calc_num(8)}, nullptr), COM_S_OK);
    EXPECT_EQ(com_words(sink)[0], 1u);
    EXPECT_EQ(sink->count, 1);
    com_release(point);
    com_release(container);

    // Other holds an object by reference (putref): the one given comes back, one count kept.
    VARIANT ref{};
    ref.vt = VT_DISPATCH;
    ref.pdispVal = sink;
    com_addref(sink);  // the argument's own reference, released when the call's arguments are cleared
    ASSERT_EQ(calc_invoke(calc, 5, CALC_PUTREF, {ref}, nullptr), COM_S_OK);
    EXPECT_EQ(sink->count, 2);
    ASSERT_EQ(calc_invoke(calc, 5, CALC_GET, {}, &r), COM_S_OK);
    EXPECT_EQ(r.vt, VT_DISPATCH);
    EXPECT_EQ(r.pdispVal, sink);
    VariantClear(&r);
    VARIANT empty{};
    ASSERT_EQ(calc_invoke(calc, 5, CALC_PUTREF, {empty}, nullptr), COM_S_OK);
    EXPECT_EQ(sink->count, 1);
    com_object_free(sink);
}

TEST_F(ComCalc, CollectionEnumeratorAndObjects) {
    VARIANT r, items;
    ASSERT_EQ(calc_invoke(calc, 6, CALC_GET, {}, &items), COM_S_OK);
    ASSERT_EQ(items.vt, VT_DISPATCH);
    ComObject *c = items.pdispVal;
    EXPECT_EQ(calc_id(c, u"count"), 1);
    for (const char16_t *t : {u"one", u"two"}) ASSERT_EQ(calc_invoke(c, 2, CALC_METHOD, {calc_text(t)}, nullptr), 0);
    ASSERT_EQ(calc_invoke(c, 2, CALC_METHOD, {calc_num(3)}, nullptr), COM_S_OK);
    ASSERT_EQ(calc_invoke(c, 1, CALC_GET, {}, &r), COM_S_OK);
    EXPECT_EQ(r.lVal, 3);
    ASSERT_EQ(calc_invoke(c, 0, CALC_GET | CALC_METHOD, {calc_int(2)}, &r), COM_S_OK);
    EXPECT_EQ(calc_bstr(r.bstrVal), u"two");
    VariantClear(&r);
    for (int bad : {0, 4}) EXPECT_EQ(calc_invoke(c, 0, CALC_GET, {calc_int(bad)}, &r), DISP_E_BADINDEX);

    ASSERT_EQ(calc_invoke(c, -4, CALC_GET, {}, &r), COM_S_OK);
    ASSERT_EQ(r.vt, VT_UNKNOWN);
    ComObject *e = nullptr;
    ASSERT_EQ(com_query(r.punkVal, &CALC_IID_IENUMVARIANT, &e), COM_S_OK);
    VariantClear(&r);
    VARIANT got[2] = {};
    uint32_t fetched = 0;
    ASSERT_EQ(com_call<HResult>(e, 3, 2u, got, &fetched), COM_S_OK);
    EXPECT_EQ(fetched, 2u);
    EXPECT_EQ(calc_bstr(got[1].bstrVal), u"two");
    for (VARIANT &v : got) VariantClear(&v);
    ASSERT_EQ(com_call<HResult>(e, 3, 2u, got, &fetched), CALC_S_FALSE);
    EXPECT_EQ(fetched, 1u);
    EXPECT_EQ(got[0].dblVal, 3.0);
    EXPECT_EQ(com_call<HResult>(e, 5), COM_S_OK);     // Reset
    EXPECT_EQ(com_call<HResult>(e, 4, 2u), COM_S_OK);  // Skip
    ComObject *clone = nullptr;
    ASSERT_EQ(com_call<HResult>(e, 6, &clone), COM_S_OK);
    ASSERT_EQ(com_call<HResult>(clone, 3, 1u, got, &fetched), COM_S_OK);
    EXPECT_EQ(got[0].dblVal, 3.0);
    EXPECT_EQ(com_call<HResult>(clone, 4, 1u), CALC_S_FALSE);
    com_release(clone);
    com_release(e);
    VariantClear(&items);

    // A method returning a new calculator, and an object that offers no IDispatch.
    ASSERT_EQ(calc_invoke(calc, 7, CALC_METHOD, {}, &r), COM_S_OK);
    ASSERT_EQ(r.vt, VT_DISPATCH);
    EXPECT_NE(r.pdispVal, calc);
    VARIANT sum;
    ASSERT_EQ(calc_invoke(r.pdispVal, 1, CALC_METHOD, {calc_num(1), calc_num(1)}, &sum), COM_S_OK);
    EXPECT_EQ(sum.dblVal, 2.0);
    VariantClear(&r);
    ASSERT_EQ(calc_invoke(calc, 8, CALC_METHOD, {}, &r), COM_S_OK);
    ASSERT_EQ(r.vt, VT_UNKNOWN);
    ComObject *d = nullptr;
    EXPECT_EQ(com_query(r.punkVal, &IID_IDispatch, &d), COM_E_NOINTERFACE);
    EXPECT_EQ(d, nullptr);
    int32_t twice = 0;
    EXPECT_EQ(com_call<HResult>(r.punkVal, 3, 21, &twice), COM_S_OK);
    EXPECT_EQ(twice, 42);
    VariantClear(&r);
}

// With the type-library layer: the partner's type information through the loader it is handed,
// and the registered library's interfaces by IID.
TEST_F(ComCalc, TypeInformationThroughTheLibrary) {
    typelib_stdole_path = std::u16string(STDOLE2_TLB, STDOLE2_TLB + strlen(STDOLE2_TLB));
    const ComGuid calc_iid = comruntime_guid(u"{6A1F3C52-8D0B-4E7A-9C15-2B7D40E9A312}");
    ComObject *ti = reg_type_info_of(calc_iid);
    ASSERT_NE(ti, nullptr);
    TYPEATTR *a = nullptr;
    ASSERT_EQ(typeinfo_type_attr(ti, &a), COM_S_OK);
    EXPECT_EQ(a->typekind, TKIND_DISPATCH) << "the dispatch view of the dual interface";
    EXPECT_TRUE(com_guid_equal(a->guid, calc_iid));
    typeinfo_release_type_attr(ti, a);
    com_release(ti);
    EXPECT_EQ(reg_is_automation_iid(calc_iid), 1);
    EXPECT_EQ(reg_is_automation_iid(comruntime_guid(u"{6A1F3C52-8D0B-4E7A-9C15-2B7D40E9A313}")), 1);
    EXPECT_EQ(reg_is_automation_iid(comruntime_guid(u"{6A1F3C52-8D0B-4E7A-9C15-2B7D40E9A314}")), 0)
        << "ITestPlain: oleautomation, but no IDispatch";
    EXPECT_EQ(reg_is_automation_iid(comruntime_guid(u"{6A1F3C52-8D0B-4E7A-9C15-2B7D40E9A315}")), 1);

    // The partner answers no type information until it is given the loader.
    void *lib = dlopen(COMTEST_SO, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(lib, nullptr);
    auto set_loader = reinterpret_cast<void (*)(void *)>(dlsym(lib, "comtest_set_typelib_loader"));
    dlclose(lib);
    ASSERT_NE(set_loader, nullptr);
    uint32_t count = 9;
    ASSERT_EQ(com_call<HResult>(calc, 3, &count), COM_S_OK);
    EXPECT_EQ(count, 0u);
    set_loader(reinterpret_cast<void *>(&LoadTypeLib));
    ASSERT_EQ(com_call<HResult>(calc, 3, &count), COM_S_OK);
    EXPECT_EQ(count, 1u);
    ComObject *got = nullptr;
    ASSERT_EQ(com_call<HResult>(calc, 4, 0u, 0u, &got), COM_S_OK);
    ASSERT_NE(got, nullptr);
    ASSERT_EQ(typeinfo_type_attr(got, &a), COM_S_OK);
    EXPECT_TRUE(com_guid_equal(a->guid, calc_iid));
    EXPECT_EQ(a->cFuncs, 21);
    typeinfo_release_type_attr(got, a);
    BSTR name = nullptr;
    typeinfo_documentation(got, MEMBERID_NIL, &name, nullptr, nullptr, nullptr);
    EXPECT_EQ(std::u16string(name), u"ITestCalc");
    SysFreeString(name);
    EXPECT_EQ(com_release(got), 0u);
    EXPECT_EQ(com_call<HResult>(calc, 4, 1u, 0u, &got), (HResult)0x8002000B);
    set_loader(nullptr);
}

// The event sinks of an OLEClient of TestCalc: added by interface name, listed by the name the
// registry gives, told of every put of Value through the connection point, deleted.
TEST_F(ComCalc, EventSinksOfAnOleClient) {
    typelib_stdole_path = std::u16string(STDOLE2_TLB, STDOLE2_TLB + strlen(STDOLE2_TLB));
    guitest_begin();
    int started = err_main_started;
    err_main_started = 1;
    Word x = gui_ole_client_from_staging(reinterpret_cast<uint64_t>(calc), 1);
    // The client's site: its IUnknown, IAdviseSink (keeping the connections) and ambient dispatch.
    static ComSite site;
    static Word owner;
    static const ComFn site_methods[3] = {com_fn(com_site_query_interface), com_fn(com_addref), com_fn(com_site_release)};
    owner = x;
    for (ComSiteObject k : {COM_SITE_UNKNOWN, COM_SITE_ADVISESINK, COM_SITE_DISPATCH})
        site.objects[k] = com_object_new("SITE", site_methods, (int32_t)x, 1);
    com_site_hooks = ComSiteHooks{[](int32_t o) { return (Word)o == owner ? &site : nullptr; }, ocx_site_event_sink};

    EXPECT_EQ(ocx_add_event_sink(x, u"NoSuchInterface"), 0u);
    EXPECT_EQ(ocx_add_event_sink(x, u"ITestPlain"), 0u) << "not callable through IDispatch";
    uint64_t a = ocx_add_event_sink(x, u"_ITestCalcEvents");
    EXPECT_EQ(a, reinterpret_cast<uint64_t>(site.objects[COM_SITE_UNKNOWN]));
    EXPECT_EQ(ocx_add_event_sink(x, u"{6A1F3C52-8D0B-4E7A-9C15-2B7D40E9A315}"), a) << "again: nothing added";
    auto listed = [] {
        ocx_list_event_sinks(0);  // another object's: nothing listed
        EXPECT_EQ(ws_array_count(ws_ptr(Rslt())), 0);
        ocx_list_event_sinks(owner);
        std::vector<std::u16string> names;
        Word *v = ws_ptr(Rslt());
        for (Word i = 0; i < ws_array_count(v); i++) {
            char32_t buf[64];
            int64_t n = pk_chars_to_str32(ws_ptr(ws_array_data(v)[i]), buf, 63);
            names.emplace_back(buf, buf + n);
        }
        if (names.empty()) {
            EXPECT_TRUE(ws_is_char_type(ws_elem_type(ws_ptr(ws_array_data(v)[0])))) << "prototype ''";
        }
        slot_release(&Rslt());
        return names;
    };
    EXPECT_EQ(listed(), std::vector<std::u16string>{u"_ITestCalcEvents"});
    EXPECT_TRUE(gui_rec_flags(gui_object_get(x)) & GF_OCX_EVENTS_CONNECTED) << "listing connects";

    // Changed(7.5) on the put of Value, queued with its message.
    gui_event_stage_from_object(x);
    gui_event_stage_add(600, EA_RUN, 0, 0, 0);
    gui_event_take_staged(x);
    ASSERT_EQ(calc_invoke(calc, 4, CALC_PUT, {calc_num(7.5)}, nullptr), COM_S_OK);
    Word *r = qdq_next_event(0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r[GER_EVENT], 600u);
    Word *m = ws_ptr(r[GER_MESSAGE]);
    ASSERT_EQ(ws_array_count(m), 3);
    EXPECT_EQ(pk_item_as_double(ws_ptr(ws_array_data(m)[1]), 0, 0), 600);
    EXPECT_EQ(pk_item_as_double(ws_ptr(ws_array_data(m)[2]), 0, 0), 7.5);
    Word held = ws_word(r);
    slot_release(&held);

    EXPECT_EQ(ocx_delete_event_sink(x, u"_ITestCalcEvents"), 1);
    EXPECT_EQ(ocx_delete_event_sink(x, u"_ITestCalcEvents"), 0);
    EXPECT_TRUE(listed().empty());
    // The calculator still holds the dropped sink: its events are ignored.
    ASSERT_EQ(calc_invoke(calc, 4, CALC_PUT, {calc_num(8)}, nullptr), COM_S_OK);
    EXPECT_EQ(qdq_next_event(0), nullptr);

    ocx_release_events(x);
    EXPECT_EQ(ocx_connections(site.objects[COM_SITE_ADVISESINK]), nullptr);
    com_site_hooks = ComSiteHooks{ocx_site_of, ocx_site_event_sink};
    for (ComObject *&o : site.objects)
        if (o) com_object_free(o), o = nullptr;
    guitest_end();
    err_main_started = started;
}

// ---- OLE clients of the partner's classes ----

namespace {

std::u16string ole_held(Word index, int slot) {
    Word v = gui_held_value(index, slot);
    if (!v) return u"";
    std::u32string t = testheap_text(ws_ptr(v));
    return std::u16string(t.begin(), t.end());
}
void ole_put(Word index, int slot, const char16_t *text) { gui_held_set(index, slot, ws_word(pk_vector_from_wstr(text))); }
// An OLEClient with its ClassName and ClassID (empty: none) and InstanceMode, not yet connected.
Word ole_client(const char16_t *name, const char16_t *id = u"", uint32_t mode = OLE_EXISTING_FIRST) {
    Word x = gui_ole_client_from_staging(0, 1);
    if (*name) ole_put(x, 42, name);
    if (*id) ole_put(x, 46, id);
    uint8_t *r = gui_object_get(x);
    gui_rec_set_u32(r, GREC_FLAGS, (gui_rec_flags(r) & ~OLE_INSTANCE_MASK) | mode << OLE_INSTANCE_SHIFT);
    return x;
}
// Item i (from 0) of an object's LastError as text, or its number.
std::u16string last_error_text(Word index, int i) {
    Held v(ws_ptr(last_error_get(index)));
    std::u32string t = testheap_text(ws_ptr(ws_array_data(ws_ptr(v.root.value))[i]));
    return std::u16string(t.begin(), t.end());
}
int64_t last_error_number(Word index, int i) {
    Held v(ws_ptr(last_error_get(index)));
    return (int64_t)pk_item_as_double(ws_ptr(ws_array_data(ws_ptr(v.root.value))[i]), 0, -1);
}
std::vector<std::u16string> ole_reports;
void ole_report(const char16_t *, const char16_t *text, uint32_t) { ole_reports.emplace_back(text); }

void (*ole_loader_setter())(void *) {
    void *lib = dlopen(COMTEST_SO, RTLD_NOW | RTLD_NOLOAD);
    auto set = reinterpret_cast<void (*)(void *)>(dlsym(lib, "comtest_set_typelib_loader"));
    dlclose(lib);
    return set;
}

}  // namespace

// By ProgID, with type information: the record and its interfaces, the registered library bound
// with the dispatch interface (ClassName its name, Locale the library's), the site and interface
// array, the handle block; teardown gives every reference back.
TEST_F(ComCalc, OleClientConnectsBindsAndReleases) {
    typelib_stdole_path = std::u16string(STDOLE2_TLB, STDOLE2_TLB + strlen(STDOLE2_TLB));
    guitest_begin();
    auto set_loader = ole_loader_setter();
    ASSERT_NE(set_loader, nullptr);
    set_loader(reinterpret_cast<void *>(&LoadTypeLib));
    int before = live();
    Word x = ole_client(u"Quorva.TestCalc");
    ASSERT_EQ(ole_client_create(x), 0);
    OleClientRecord *rec = ole_client_record(x);
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(rec->count, 1);
    EXPECT_TRUE(com_guid_equal(rec->clsid, comruntime_guid(COMRUNTIME_CALC_CLSID)));
    ASSERT_NE(rec->interfaces, nullptr);
    EXPECT_NE(rec->interfaces->factory, nullptr) << "made through the class object";
    EXPECT_EQ(gui_object_dispatch(x), rec->interfaces->dispatch);
    EXPECT_EQ(live(), before + 2) << "a calculator and its collection";
    EXPECT_EQ(ole_held(x, 46), COMRUNTIME_CALC_CLSID) << "the resolved CLSID written back";
    EXPECT_EQ(ole_held(x, OLE_SLOT_IID), u"{6A1F3C52-8D0B-4E7A-9C15-2B7D40E9A312}");
    EXPECT_EQ(ole_held(x, 42), u"ITestCalc") << "ClassName: the bound interface's name";
    EXPECT_EQ(gui_object_locale(x), 1033u) << "the library's LCID";
    Word lib = tlib_object_library_of(x);
    ASSERT_NE(lib, 0);
    EXPECT_TRUE(com_guid_equal(tlib_lib_raw(lib)->libid, comruntime_guid(u"{6A1F3C52-8D0B-4E7A-9C15-2B7D40E9A310}")));
    EXPECT_NE(tlib_object_interface_of(x), 0);
    ASSERT_NE(rec->site, nullptr);
    ASSERT_NE(rec->array, nullptr);
    EXPECT_NE(rec->array[OCX_A_UNKNOWN], nullptr);
    EXPECT_NE(rec->array[OCX_A_POINTS], nullptr) << "the calculator's connection points";
    EXPECT_EQ(rec->array[OCX_A_OLEOBJECT], nullptr);
    EXPECT_EQ(ocx_site_of((int32_t)x), rec->site);
    // The library lookup of another object's dispatch records the interface's IID as that object's.
    Word y = ole_client(u"");
    EXPECT_EQ(tlib_object_library(y, rec->interfaces->dispatch), lib);
    EXPECT_EQ(ole_held(y, OLE_SLOT_IID), u"{6A1F3C52-8D0B-4E7A-9C15-2B7D40E9A312}");
    gui_destroy_object(y);
    Word handle = gui_held_value(x, OLE_SLOT_HANDLE);
    ASSERT_NE(handle, 0);
    EXPECT_EQ((ws_ptr(handle)[2] >> 4) & 15, OLE_HANDLE_RECORD);
    EXPECT_EQ(ws_ptr(handle)[OLEH_OBJECT], (Word)x);
    // Bound again by Browse to the interface by name: its library is loaded and the events connected.
    EXPECT_EQ(ole_browse(x, u"{bad", u"", 1), 0) << "an unparsable class text";
    EXPECT_EQ(ole_browse(x, u"{6A1F3C52-8D0B-4E7A-9C15-2B7D40E9A313}", u"", 1), 1);
    EXPECT_EQ(ole_held(x, OLE_SLOT_IID), u"{6A1F3C52-8D0B-4E7A-9C15-2B7D40E9A313}");
    EXPECT_EQ(ole_held(x, 42), u"ITestItems");
    EXPECT_EQ(ole_browse(x, u"ITestCalc", u"", 1), 1);
    int sinks = 0;
    for (OcxSinkEntry *e = ocx_event_sink_list(x); e; e = e->next) sinks++;
    EXPECT_EQ(sinks, 1) << "the calculator's one event interface, connected once";
    std::u16string tlb(COMTEST_TLB, COMTEST_TLB + strlen(COMTEST_TLB));
    EXPECT_EQ(ole_browse(x, u"", tlb.c_str(), 0), 1) << "a file alone is loaded";
    EXPECT_EQ(ole_browse(x, u"", u"/no/such.tlb", 0), 0);
    ole_client_destroy(x);
    EXPECT_EQ(ole_client_record(x), nullptr);
    EXPECT_EQ(gui_object_dispatch(x), nullptr);
    EXPECT_EQ(gui_held_value(x, OLE_SLOT_HANDLE), 0);
    EXPECT_EQ(live(), before);
    ole_client_destroy(x);  // once more: nothing left to release
    set_loader(nullptr);
    tlib_unload_all();
    guitest_end();
}

// Creation failures: the detail codes, nothing kept, and the runtime's failures recorded as the
// Root's LastError with a Status-window line.
TEST_F(ComCalc, OleClientFailures) {
    guitest_begin();
    int before = live();
    ComGuid unloadable = comruntime_guid(u"{6A1F3C52-8D0B-4E7A-9C15-2B7D40E9A3F1}");
    RegistryKey *key = nullptr;
    ASSERT_EQ(registry_create(registry_root(u"HKEY_CLASSES_ROOT"),
                              u"CLSID\\{6A1F3C52-8D0B-4E7A-9C15-2B7D40E9A3F1}\\InprocServer32", &key), 0);
    const char16_t missing[] = u"/no/such/library.so";
    registry_set(key, u"", REGISTRY_STRING, missing, sizeof missing);
    registry_close(key);
    void *lib = dlopen(COMTEST_SO, RTLD_NOW | RTLD_NOLOAD);
    auto dial_setup = reinterpret_cast<void (*)(uint32_t, uint32_t, int32_t, HResult)>(dlsym(lib, "comtest_dial_setup"));
    dlclose(lib);
    ASSERT_NE(dial_setup, nullptr);
    StatusHostOutputFn saved = status_set_host_output(ole_report);
    status_mask_reset();
    ole_reports.clear();
    const struct {
        const char16_t *name, *id;
        uint32_t mode;
        int answer;
        const char16_t *root_error;  // the Root's LastError after, or null: unchanged
    } cases[] = {
        {u"", u"{bad}", OLE_EXISTING_FIRST, 414, nullptr},
        {u"Nothing.Registered", u"{bad}", OLE_EXISTING_FIRST, 414, nullptr},
        {u"Nothing.Registered", u"", OLE_EXISTING_FIRST, 415, nullptr},
        {u"", u"", OLE_NEW, 415, nullptr},
        {u"Quorva.TestCalc", u"", OLE_EXISTING_ONLY, 418, nullptr},
        {u"", u"{6A1F3C52-8D0B-4E7A-9C15-2B7D40E9A3F1}", OLE_NEW, 416, u"REGDB_E_CLASSNOTREG"},
        {u"Quorva.TestDial", u"", OLE_NEW, 419, u"E_FAIL"},
    };
    dial_setup(0xFFFFFFFF, 0, 0, (HResult)0x80004005);
    for (const auto &c : cases) {
        last_error_set(GUI_ROOT, 0, 0);
        ole_reports.clear();
        Word x = ole_client(c.name, c.id, c.mode);
        EXPECT_EQ(ole_client_create(x), c.answer) << c.answer;
        EXPECT_EQ(ole_client_record(x), nullptr);
        EXPECT_EQ(gui_object_dispatch(x), nullptr);
        EXPECT_EQ(live(), before);
        if (c.root_error) {
            EXPECT_EQ(last_error_text(GUI_ROOT, 0), c.root_error);
            ASSERT_EQ(ole_reports.size(), 1u);
            EXPECT_EQ(ole_reports[0], u"Error: " + std::u16string(c.root_error) + u".\r\n");
        } else {
            EXPECT_EQ(last_error_text(GUI_ROOT, 0), u"S_OK");
            EXPECT_TRUE(ole_reports.empty());
        }
        gui_destroy_object(x);
    }
    dial_setup(0xFFFFFFFF, 0, 0, 0);
    // An APL thread bound to an external thread has the class object made there: no external
    // thread answers here, so no class object can be had.
    {
        Word *t = thread_running();
        ASSERT_NE(t, nullptr);
        Word before_flags = t[TR_NO_SWITCH];
        t[TR_NO_SWITCH] |= 0x100;
        Word x = ole_client(u"Quorva.TestCalc", u"", OLE_NEW);
        EXPECT_EQ(ole_client_create(x), 416);
        EXPECT_EQ(ole_client_record(x), nullptr);
        thread_running()[TR_NO_SWITCH] = before_flags;
        gui_destroy_object(x);
    }
    status_set_host_output(saved);
    registry_delete_key(registry_root(u"HKEY_CLASSES_ROOT"), u"CLSID\\{6A1F3C52-8D0B-4E7A-9C15-2B7D40E9A3F1}");
    (void)unloadable;
    guitest_end();
}

// ExistingFirst attaches to the instance in the running-object table (which counts the client's
// references); a class without IDispatch goes through a wrapper; one without type information is
// bound to an interface of the generated types.
TEST_F(ComCalc, OleClientRunningWrappedAndGenerated) {
    guitest_begin();
    ComGuid clsid = comruntime_guid(COMRUNTIME_CALC_CLSID);
    uint32_t cookie = 0;
    ASSERT_EQ(RegisterActiveObject(calc, &clsid, 0, &cookie), COM_S_OK);
    uint32_t held = com_add_ref(calc) - 1;
    com_release(calc);
    Word x = ole_client(u"Quorva.TestCalc");
    ASSERT_EQ(ole_client_create(x), 0);
    OleClientRecord *rec = ole_client_record(x);
    EXPECT_EQ(rec->interfaces->unknown, calc) << "the running instance";
    EXPECT_EQ(rec->interfaces->factory, nullptr);
    EXPECT_GT(com_add_ref(calc) - 1, held);
    com_release(calc);
    ole_client_destroy(x);
    EXPECT_EQ(com_add_ref(calc) - 1, held) << "every reference of the client given back";
    com_release(calc);
    Word n = ole_client(u"Quorva.TestCalc", u"", OLE_NEW);
    ASSERT_EQ(ole_client_create(n), 0);
    EXPECT_NE(ole_client_record(n)->interfaces->unknown, calc) << "New: another instance";
    // No type information from the object (no loader here): the class's registered library binds
    // the class's default dispatch interface.
    EXPECT_EQ(ole_held(n, 42), u"ITestCalc");
    EXPECT_EQ(ole_held(n, OLE_SLOT_IID), u"{6A1F3C52-8D0B-4E7A-9C15-2B7D40E9A312}");
    ole_client_destroy(n);
    EXPECT_EQ(RevokeActiveObject(cookie, nullptr), COM_S_OK);

    Word p = ole_client(u"Quorva.TestPlain");
    ASSERT_EQ(ole_client_create(p), 0);
    ComObject *wrapper = ole_client_record(p)->interfaces->dispatch;
    ASSERT_TRUE(com_is_own_object(wrapper, com_fn(com_fdispatch_query_interface)));
    EXPECT_EQ(com_fdispatch_wrapped(wrapper), ole_client_record(p)->interfaces->unknown);
    Word b = ole_client(u"Quorva.TestBare");
    ASSERT_EQ(ole_client_create(b), 0);
    for (Word o : {p, b}) {
        EXPECT_EQ(tlib_object_library_of(o), tlib_generated_library());
        EXPECT_NE(tlib_object_interface_of(o), 0);
        EXPECT_EQ(gui_object_locale(o), 2048u);
    }
    ole_client_destroy(p);
    ole_client_destroy(b);
    tlib_unload_all();
    guitest_end();
}

// The handle blocks: while shared their release does nothing; the last share releases the five
// interfaces of a set, or frees a shared record.
TEST_F(ComCalc, OleHandleBlocksShareTheirRecords) {
    guitest_begin();
    uint32_t held = com_add_ref(calc) - 1;
    com_release(calc);
    OleInterfaceSet *set = static_cast<OleInterfaceSet *>(calloc(1, sizeof(OleInterfaceSet)));
    for (ComObject **slot : {&set->unknown, &set->factory, &set->unused, &set->dispatch, &set->unused2}) {
        com_add_ref(calc);
        *slot = calc;
    }
    Held block(ws_ptr(ole_handle_new(OLE_HANDLE_INTERFACES, set, 0)));
    Word *b = ws_ptr(block.root.value);
    EXPECT_EQ((uint64_t)b[1], 2u) << "the list's reference and ours";
    ws_add_ref(block.root.value);
    EXPECT_EQ(ole_handle_release_interfaces(b), 1) << "still shared";
    EXPECT_EQ(com_add_ref(calc) - 1, held + 5);
    com_release(calc);
    Word copy = block.root.value;
    slot_release(&copy);  // one share fewer: nothing released yet
    EXPECT_EQ(com_add_ref(calc) - 1, held + 5);
    com_release(calc);
    slot_release(&block.root.value);  // the last: the five interfaces released, the block unlinked
    EXPECT_EQ(com_add_ref(calc) - 1, held);
    com_release(calc);
    OleClientRecord *record = static_cast<OleClientRecord *>(calloc(1, sizeof(OleClientRecord)));
    record->buffer = malloc(16);
    Word r = ole_handle_new(OLE_HANDLE_RECORD, record, 7);
    EXPECT_EQ(ws_ptr(r)[OLEH_OBJECT], 7);
    EXPECT_EQ(ole_handle_release_record(ws_ptr(r)), 1);
    slot_release(&r);  // frees the record, its buffer and the shared buffer (the sanitizers watch)
    guitest_end();
}

// Start-up initialises OLE unless "--type=" is on the command line or NOOLEINITIALIZE is a
// non-zero number.
TEST(OleClientPlain, InitialisationRule) {
    const struct {
        const char16_t *line, *setting;
        bool wanted;
    } cases[] = {
        {nullptr, nullptr, true},          {u"quorva", u"", true},   {u"quorva", u"0", true},
        {u"quorva", u"1", false},          {u"quorva", u"12", false}, {u"quorva", u"yes", true},
        {u"quorva --type=renderer", nullptr, false},
    };
    for (const auto &c : cases) EXPECT_EQ(ole_wants_initialize(c.line, c.setting), c.wanted) << (c.setting ? 1 : 0);
    int calls = ole_initialize_calls;
    EXPECT_EQ(ole_initialize(), 1);
    EXPECT_EQ(ole_initialize_calls, calls + 1);
}

// LastError: recording on a child and the Root, the Status-window texts, and values from APL.
TEST_F(ComCalc, LastErrorRecordingAndValues) {
    guitest_begin();
    Word x = ole_client(u"");
    StatusHostOutputFn saved = status_set_host_output(ole_report);
    status_mask_reset();
    ole_reports.clear();
    last_error_set(GUI_ROOT, 0, 0);
    ole_record_error(x, COM_S_OK, nullptr, 1);
    EXPECT_EQ(gui_held_value(x, LAST_ERROR_SLOT), 0) << "S_OK changes nothing";
    EXPECT_TRUE(ole_reports.empty());
    EXPECT_EQ(last_error_text(x, 0), u"S_OK");
    EXPECT_EQ(last_error_number(x, 4), 0);
    EXCEPINFO e{};
    e.bstrSource = SysAllocString(u"Calc");
    e.bstrDescription = SysAllocString(u"Division by zero");
    e.scode = (HResult)0x80004001;
    e.dwHelpContext = 5;
    ole_record_error(x, OLE_DISP_E_EXCEPTION, &e, 1);
    EXPECT_EQ(last_error_text(x, 0), u"DISP_E_EXCEPTION");
    EXPECT_EQ(last_error_text(x, 1), u"Division by zero");
    EXPECT_EQ(last_error_number(x, 3), 5);
    EXPECT_EQ(last_error_text(x, 6), u"Calc");
    EXPECT_TRUE(ws_blocks_equal(ws_ptr(gui_held_value(x, LAST_ERROR_SLOT)), ws_ptr(gui_held_value(GUI_ROOT, LAST_ERROR_SLOT))))
        << "the same value on the Root";
    char16_t d[8];
    EXPECT_EQ(last_error_description(d, 8), 7u);
    EXPECT_EQ(std::u16string(d), u"Divisio");
    ole_record_error(GUI_ROOT, (HResult)0x80004001, nullptr, 1);
    EXPECT_EQ(last_error_text(GUI_ROOT, 0), u"E_NOTIMPL");
    EXPECT_EQ(last_error_text(x, 0), u"DISP_E_EXCEPTION") << "the child keeps its own";
    ASSERT_EQ(ole_reports.size(), 2u);
    EXPECT_EQ(ole_reports[0], u"DISP_E_EXCEPTION (E_NOTIMPL): Calc: Division by zero\r\n");
    EXPECT_EQ(ole_reports[1], u"Error: E_NOTIMPL.\r\n");
    SysFreeString(e.bstrSource);
    SysFreeString(e.bstrDescription);
    status_set_host_output(saved);

    {  // values from APL (their holders go before the heap does)
        auto text = [](const char16_t *t) { return ws_word(pk_vector_from_wstr(t)); };
        auto nested = [&](std::vector<Word> items) {
            Word *v = ws_alloc_array(ET_POINTER, 1, (Word)items.size());
            for (size_t i = 0; i < items.size(); i++) ws_array_data(v)[i] = items[i];
            return ws_word(v);
        };
        {
            Held v(ws_ptr(text(u"e_notimpl")));
            EXPECT_EQ(hresult_from_value(v.root.value), (HResult)0x80004001);
    }
    Held nums(ws_alloc_array(ET_INT32, 1, 2));
    Held matrix(ws_alloc_array(ET_CHAR16, 2, 4));
    ws_ptr(matrix.root.value)[3] = ws_ptr(matrix.root.value)[4] = 2;
    Held unknown(ws_ptr(text(u"E_NOSUCHTHING")));
    Held nest(ws_ptr(nested({text(u"E_FAIL")})));
    const struct {
        Word value;
        uint32_t en;
        int line;
    } bad[] = {{unknown.root.value, EN_DOMAIN, 2007}, {nums.root.value, EN_LENGTH, 2014},
               {matrix.root.value, EN_RANK, 1997},   {nest.root.value, EN_DOMAIN, 2011}};
    // Errors as in a session: the conversion's own recovery point catches the first one.
    int started = err_main_started;
    err_main_started = 1;
    for (const auto &c : bad) {
        EXPECT_EQ(err_guarded([&] { hresult_from_value(c.value); }), c.en) << c.line;
        EXPECT_EQ(err_last_record().line, c.line);
        EXPECT_EQ(std::string(err_last_record().source), "ocxclass");
    }
    // An exception: the HRESULT answered, the description in the EXCEPINFO, the LastError value.
    Held given(ws_ptr(nested({text(u"E_FAIL"), text(u"Bad value")})));
    EXCEPINFO out{};
    Word last = 0;
    EXPECT_EQ(exception_from_value(&out, given.root.value, &last), (HResult)0x80004005);
    EXPECT_EQ(std::u16string(out.bstrDescription), u"Bad value");
    Held kept(ws_ptr(last));
    std::u32string first = testheap_text(ws_ptr(ws_array_data(ws_ptr(last))[0]));
    EXPECT_EQ(first, U"E_FAIL");
    SysFreeString(out.bstrDescription);
    Held both(ws_ptr(nested({text(u"E_FAIL"), text(u""), text(u""), ws_word(pk_int_scalar(0)), ws_word(pk_int_scalar(1)),
                             ws_word(pk_int_scalar(2))})));
    Held eight(ws_ptr(nested({text(u"E_FAIL"), text(u"d"), text(u""), ws_word(pk_int_scalar(0)), ws_word(pk_int_scalar(0)),
                              ws_word(pk_int_scalar(0)), text(u"s"), text(u"extra")})));
    for (Word v : {both.root.value, eight.root.value}) {
        EXPECT_EQ(err_guarded([&] { exception_from_value(nullptr, v, nullptr); }), (uint32_t)EN_DOMAIN);
        EXPECT_EQ(err_last_record().line, 2117) << "after the texts made so far are freed";
    }
    err_main_started = started;
    }
    gui_destroy_object(x);
    guitest_end();
}
