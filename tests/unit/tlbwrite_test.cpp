// The type-library writer: a library built with ICreateTypeLib2 and saved reads back through
// LoadTypeLib as widl's compilation of the same IDL does (compared structurally), the writer's
// state rules, constants of several types, and a library that refers to another one it wrote.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <ftw.h>
#include <string>
#include <vector>

#include "host/com/guid.h"
#include "host/com/typelib.h"
#include "testpaths.h"
#include "typelibtest.h"

namespace {

struct TlbWrite : ::testing::Test {
    std::string dir;
    void SetUp() override {
        typelib_stdole_path = typelibtest_wide(STDOLE2_TLB);
        char tmpl[] = "/tmp/quorva-tlbwrite-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override {
        nftw(dir.c_str(), [](const char *path, const struct stat *, int, struct FTW *) { return remove(path); }, 16,
             FTW_DEPTH | FTW_PHYS);
    }
    std::u16string file(const char *name) { return typelibtest_wide(dir + "/" + name); }

    static ComObject *create(ComObject *lib, const char16_t *name, TYPEKIND kind) {
        ComObject *cti = nullptr;
        EXPECT_EQ(com_call<HResult>(lib, CTL_CREATETYPEINFO, name, kind, &cti), COM_S_OK);
        return cti;
    }
    // A dispatch function of VARIANT parameters (none: void), named.
    static void add_func(ComObject *cti, uint32_t index, MEMBERID memid, std::vector<const char16_t *> names,
                         VARTYPE result, const char16_t *doc = nullptr, uint32_t context = 0) {
        typelibtest_add_func(cti, index, memid, names, result);
        if (doc) {
            EXPECT_EQ(com_call<HResult>(cti, CTI_SETFUNCDOCSTRING, index, doc), COM_S_OK);
        }
        if (context) {
            EXPECT_EQ(com_call<HResult>(cti, CTI_SETFUNCHELPCONTEXT, index, context), COM_S_OK);
        }
    }
    static HREFTYPE ref_to(ComObject *cti, ComObject *ti) {
        HREFTYPE href = 0;
        EXPECT_EQ(com_call<HResult>(cti, CTI_ADDREFTYPEINFO, ti, &href), COM_S_OK);
        return href;
    }
    static HREFTYPE ref_to_pending(ComObject *cti, ComObject *other) {
        ComObject *view = nullptr;
        EXPECT_EQ(com_query(other, &IID_ITypeInfo, &view), COM_S_OK);
        HREFTYPE href = ref_to(cti, view);
        com_release(view);
        return href;
    }
};

TEST_F(TlbWrite, WrittenLibraryReadsBackAsWidlsDoes) {
    ComObject *lib = nullptr;
    ASSERT_EQ(CreateTypeLib2(SYS_WIN32, file("gen.tlb").c_str(), &lib), COM_S_OK);
    ComGuid g = typelibtest_guid(u"{6A1F3C52-8D0B-4E7A-9C15-2B7D40E9A330}");
    ASSERT_EQ(com_call<HResult>(lib, CTL_SETGUID, &g), COM_S_OK);
    ASSERT_EQ(com_call<HResult>(lib, CTL_SETNAME, u"QuorvaGenTest"), COM_S_OK);
    ASSERT_EQ(com_call<HResult>(lib, CTL_SETVERSION, (uint16_t)1, (uint16_t)0), COM_S_OK);
    ASSERT_EQ(com_call<HResult>(lib, CTL_SETLCID, (LCID)0), COM_S_OK);
    ASSERT_EQ(com_call<HResult>(lib, CTL_SETHELPCONTEXT, 0u), COM_S_OK);
    ASSERT_EQ(com_call<HResult>(lib, CTL_SETDOCSTRING, u"Quorva generated test library"), COM_S_OK);
    // IDispatch of the OLE Automation library, for both dispinterfaces.
    ComObject *stdole = nullptr, *dispatch = nullptr;
    ASSERT_EQ(LoadRegTypeLib(LIBID_STDOLE, 2, 0, 0, &stdole), COM_S_OK);
    ASSERT_EQ(typelib_type_info_of_guid(stdole, IID_IDispatch, &dispatch), COM_S_OK);
    com_release(stdole);

    ComObject *disp = create(lib, u"CalcDisp", TKIND_DISPATCH), *events = create(lib, u"CalcEvents", TKIND_DISPATCH),
              *calc = create(lib, u"Calc", TKIND_COCLASS);
    ASSERT_TRUE(disp && events && calc);
    const struct {
        ComObject *cti;
        const char16_t *guid, *doc;
        uint32_t flags, context;
    } types[] = {
        {disp, u"{6A1F3C52-8D0B-4E7A-9C15-2B7D40E9A331}", u"Calc members", TYPEFLAG_FDISPATCHABLE, 11},
        {events, u"{6A1F3C52-8D0B-4E7A-9C15-2B7D40E9A332}", u"Calc events", TYPEFLAG_FDISPATCHABLE, 0},
        {calc, u"{6A1F3C52-8D0B-4E7A-9C15-2B7D40E9A333}", u"The calculator", TYPEFLAG_FCANCREATE | TYPEFLAG_FCONTROL, 0},
    };
    for (const auto &t : types) {
        ComGuid tg = typelibtest_guid(t.guid);
        ASSERT_EQ(com_call<HResult>(t.cti, CTI_SETGUID, &tg), COM_S_OK);
        ASSERT_EQ(com_call<HResult>(t.cti, CTI_SETDOCSTRING, t.doc), COM_S_OK);
        ASSERT_EQ(com_call<HResult>(t.cti, CTI_SETTYPEFLAGS, t.flags), COM_S_OK);
        ASSERT_EQ(com_call<HResult>(t.cti, CTI_SETHELPCONTEXT, t.context), COM_S_OK);
    }
    for (ComObject *cti : {disp, events}) ASSERT_EQ(com_call<HResult>(cti, CTI_ADDIMPLTYPE, 0u, ref_to(cti, dispatch)), COM_S_OK);
    com_release(dispatch);
    add_func(disp, 0, 1, {u"Add", u"a", u"b"}, VT_VARIANT, u"Adds", 12);
    add_func(disp, 1, 2, {u"Reset"}, VT_VOID);
    VARDESC v = {};
    v.memid = 3;
    v.elemdescVar.tdesc.vt = VT_VARIANT;
    v.varkind = VAR_DISPATCH;
    ASSERT_EQ(com_call<HResult>(disp, CTI_ADDVARDESC, 0u, &v), COM_S_OK);
    ASSERT_EQ(com_call<HResult>(disp, CTI_SETVARNAME, 0u, u"Value"), COM_S_OK);
    add_func(events, 0, 1, {u"Done", u"result"}, VT_VOID);
    ASSERT_EQ(com_call<HResult>(calc, CTI_ADDIMPLTYPE, 0u, ref_to_pending(calc, disp)), COM_S_OK);
    ASSERT_EQ(com_call<HResult>(calc, CTI_ADDIMPLTYPE, 1u, ref_to_pending(calc, events)), COM_S_OK);
    ASSERT_EQ(com_call<HResult>(calc, CTI_SETIMPLTYPEFLAGS, 0u, (int32_t)IMPLTYPEFLAG_FDEFAULT), COM_S_OK);
    ASSERT_EQ(com_call<HResult>(calc, CTI_SETIMPLTYPEFLAGS, 1u, (int32_t)(IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE)), COM_S_OK);
    for (ComObject *cti : {disp, events, calc}) {
        ASSERT_EQ(com_call<HResult>(cti, CTI_LAYOUT), COM_S_OK);
        com_release(cti);
    }
    ASSERT_EQ(com_call<HResult>(lib, CTL_SAVEALLCHANGES), COM_S_OK);

    // The library as saved, as the creating object reads it, and as widl compiled the IDL.
    ComObject *saved = nullptr, *widl = nullptr, *read = nullptr;
    ASSERT_EQ(LoadTypeLib(file("gen.tlb").c_str(), &saved), COM_S_OK);
    ASSERT_EQ(com_query(lib, &IID_ITypeLib, &read), COM_S_OK);
    ASSERT_EQ(LoadTypeLib(typelibtest_wide(TLBWRITE_TLB).c_str(), &widl), COM_S_OK);
    std::string expected = tlbwrite_describe(widl);
    if (getenv("TLBWRITE_SHOW")) fprintf(stderr, "%s", expected.c_str());
    EXPECT_EQ(tlbwrite_describe(saved), expected);
    EXPECT_EQ(tlbwrite_describe(read), expected);
    EXPECT_NE(expected.find("implements IDispatch of {00020430-0000-0000-C000-000000000046} flags 0"), std::string::npos)
        << expected;
    TLIBATTR *la = nullptr;
    ASSERT_EQ(com_call<HResult>(saved, TLS_GETLIBATTR, &la), COM_S_OK);
    EXPECT_EQ(la->syskind, SYS_WIN32);
    EXPECT_EQ(la->lcid, 0u);
    com_call<void>(saved, TLS_RELEASETLIBATTR, la);
    for (ComObject *o : {saved, widl, read, lib}) EXPECT_EQ(com_release(o), 0u);
}

TEST_F(TlbWrite, LayOutComesFirstAndIndicesOnce) {
    ComObject *lib = nullptr;
    ASSERT_EQ(CreateTypeLib2(SYS_WIN32, file("state.tlb").c_str(), &lib), COM_S_OK);
    ComObject *cti = create(lib, u"Thing", TKIND_DISPATCH);
    ComObject *again = nullptr;
    EXPECT_EQ(com_call<HResult>(lib, CTL_CREATETYPEINFO, u"THING", TKIND_ENUM, &again), TYPE_E_NAMECONFLICT);
    add_func(cti, 0, 1, {u"One"}, VT_VOID);
    FUNCDESC d = {};
    d.memid = 2;
    d.funckind = FUNC_DISPATCH;
    d.invkind = INVOKE_FUNC;
    d.elemdescFunc.tdesc.vt = VT_VOID;
    EXPECT_EQ(com_call<HResult>(cti, CTI_ADDFUNCDESC, 0u, &d), TYPE_E_DUPLICATEID);
    EXPECT_EQ(com_call<HResult>(cti, CTI_ADDFUNCDESC, 5u, &d), TYPE_E_ELEMENTNOTFOUND);
    EXPECT_EQ(com_call<HResult>(lib, CTL_SAVEALLCHANGES), TYPE_E_INVALIDSTATE) << "not laid out";
    ComObject *read = nullptr;
    EXPECT_EQ(com_query(lib, &IID_ITypeLib, &read), COM_E_NOINTERFACE);
    ASSERT_EQ(com_call<HResult>(cti, CTI_LAYOUT), COM_S_OK);
    ASSERT_EQ(com_call<HResult>(cti, CTI_SETDOCSTRING, u"changed"), COM_S_OK);
    EXPECT_EQ(com_call<HResult>(lib, CTL_SAVEALLCHANGES), TYPE_E_INVALIDSTATE) << "changed after the lay-out";
    ASSERT_EQ(com_call<HResult>(cti, CTI_LAYOUT), COM_S_OK);
    EXPECT_EQ(com_call<HResult>(lib, CTL_SAVEALLCHANGES), COM_S_OK);
    FILE *f = fopen((dir + "/state.tlb").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    fclose(f);
    com_release(cti);
    EXPECT_EQ(com_release(lib), 0u);
}

// Library B refers to an enumeration of library A, both written here; A's constants are of four
// types. B's reference resolves to A's type, whose containing library is A.
TEST_F(TlbWrite, ConstantsAndAReferenceToAnotherLibrary) {
    ComObject *a = nullptr;
    ASSERT_EQ(CreateTypeLib2(SYS_WIN32, file("first.tlb").c_str(), &a), COM_S_OK);
    ComGuid ga = typelibtest_guid(u"{6A1F3C52-8D0B-4E7A-9C15-2B7D40E9A340}");
    com_call<HResult>(a, CTL_SETGUID, &ga);
    com_call<HResult>(a, CTL_SETNAME, u"First");
    com_call<HResult>(a, CTL_SETVERSION, (uint16_t)1, (uint16_t)2);
    ComObject *shades = create(a, u"Shades", TKIND_ENUM);
    ComGuid gs = typelibtest_guid(u"{6A1F3C52-8D0B-4E7A-9C15-2B7D40E9A341}");
    com_call<HResult>(shades, CTI_SETGUID, &gs);
    VARIANT values[5];
    for (VARIANT &x : values) VariantInit(&x);
    values[0].vt = VT_I4, values[0].lVal = 7;
    values[1].vt = VT_I4, values[1].lVal = -100000;
    values[2].vt = VT_I1, values[2].cVal = -1;
    values[3].vt = VT_UI2, values[3].uiVal = 65535;
    values[4].vt = VT_BSTR, values[4].bstrVal = SysAllocString(u"Shade text");
    const char16_t *names[] = {u"Seven", u"Lots", u"MinusOne", u"Widest", u"Text"};
    typelibtest_add_constants(shades, values, names, 5);
    VariantClear(&values[4]);
    ASSERT_EQ(com_call<HResult>(shades, CTI_LAYOUT), COM_S_OK);
    com_release(shades);
    ASSERT_EQ(com_call<HResult>(a, CTL_SAVEALLCHANGES), COM_S_OK);
    com_release(a);

    ComObject *first = nullptr, *shade_type = nullptr;
    ASSERT_EQ(LoadTypeLib(file("first.tlb").c_str(), &first), COM_S_OK);
    ASSERT_EQ(typelib_type_info_of_guid(first, gs, &shade_type), COM_S_OK);
    struct Expect {
        VARTYPE vt;
        int64_t number;
        const char16_t *text;
    };
    const Expect expect[] = {{VT_I4, 7, nullptr}, {VT_I4, -100000, nullptr}, {VT_I1, -1, nullptr},
                             {VT_UI2, 65535, nullptr}, {VT_BSTR, 0, u"Shade text"}};
    for (uint32_t i = 0; i < 5; i++) {
        VARDESC *v = nullptr;
        ASSERT_EQ(typeinfo_var_desc(shade_type, i, &v), COM_S_OK);
        EXPECT_EQ(v->varkind, VAR_CONST);
        ASSERT_EQ(v->lpvarValue->vt, expect[i].vt) << i;
        switch (expect[i].vt) {
        case VT_I4: EXPECT_EQ(v->lpvarValue->lVal, expect[i].number); break;
        case VT_I1: EXPECT_EQ(v->lpvarValue->cVal, expect[i].number); break;
        case VT_UI2: EXPECT_EQ(v->lpvarValue->uiVal, expect[i].number); break;
        default: EXPECT_EQ(std::u16string(v->lpvarValue->bstrVal), expect[i].text);
        }
        typeinfo_release_var_desc(shade_type, v);
    }

    ComObject *b = nullptr;
    ASSERT_EQ(CreateTypeLib2(SYS_WIN32, file("second.tlb").c_str(), &b), COM_S_OK);
    ComGuid gb = typelibtest_guid(u"{6A1F3C52-8D0B-4E7A-9C15-2B7D40E9A342}");
    com_call<HResult>(b, CTL_SETGUID, &gb);
    com_call<HResult>(b, CTL_SETNAME, u"Second");
    ComObject *user = create(b, u"Painter", TKIND_DISPATCH);
    HREFTYPE href = ref_to(user, shade_type);
    ELEMDESC param = {};
    param.tdesc.vt = VT_USERDEFINED;
    param.tdesc.hreftype = href;
    param.paramdesc.wParamFlags = PARAMFLAG_FIN;
    FUNCDESC d = {};
    d.memid = 1;
    d.lprgelemdescParam = &param;
    d.funckind = FUNC_DISPATCH;
    d.invkind = INVOKE_FUNC;
    d.callconv = CC_STDCALL;
    d.cParams = 1;
    d.elemdescFunc.tdesc.vt = VT_VOID;
    ASSERT_EQ(com_call<HResult>(user, CTI_ADDFUNCDESC, 0u, &d), COM_S_OK);
    const char16_t *fnames[] = {u"Paint", u"shade"};
    ASSERT_EQ(com_call<HResult>(user, CTI_SETFUNCANDPARAMNAMES, 0u, const_cast<char16_t **>(fnames), 2u), COM_S_OK);
    ASSERT_EQ(com_call<HResult>(user, CTI_LAYOUT), COM_S_OK);
    com_release(user);
    ASSERT_EQ(com_call<HResult>(b, CTL_SAVEALLCHANGES), COM_S_OK);
    com_release(b);
    com_release(shade_type);
    com_release(first);

    ComObject *second = nullptr, *painter = nullptr, *resolved = nullptr, *owner = nullptr;
    ASSERT_EQ(LoadTypeLib(file("second.tlb").c_str(), &second), COM_S_OK);
    ASSERT_EQ(typelib_type_info(second, 0, &painter), COM_S_OK);
    FUNCDESC *f = nullptr;
    ASSERT_EQ(typeinfo_func_desc(painter, 0, &f), COM_S_OK);
    ASSERT_EQ(f->lprgelemdescParam[0].tdesc.vt, VT_USERDEFINED);
    ASSERT_EQ(typeinfo_ref_type_info(painter, f->lprgelemdescParam[0].tdesc.hreftype, &resolved), COM_S_OK);
    typeinfo_release_func_desc(painter, f);
    BSTR name = nullptr;
    typeinfo_documentation(resolved, MEMBERID_NIL, &name, nullptr, nullptr, nullptr);
    EXPECT_EQ(typelibtest_take(name), u"Shades");
    ASSERT_EQ(typeinfo_containing_lib(resolved, &owner, nullptr), COM_S_OK);
    TLIBATTR *la = nullptr;
    ASSERT_EQ(com_call<HResult>(owner, TLS_GETLIBATTR, &la), COM_S_OK);
    EXPECT_TRUE(com_guid_equal(la->guid, ga)) << "the other library";
    EXPECT_EQ(la->wMinorVerNum, 2);
    com_call<void>(owner, TLS_RELEASETLIBATTR, la);
    for (ComObject *o : {owner, resolved, painter}) com_release(o);
    EXPECT_EQ(com_release(second), 0u);
}

}  // namespace
