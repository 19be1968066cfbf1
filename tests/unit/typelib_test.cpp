// The type-library reader over files widl compiled from the project's IDL: the library's
// attributes and types in file order, a dispinterface's functions, parameters and types with
// their references, names and constants, coclasses, custom data, member look-ups, the dual
// interface's two views and the automation names; no workspace is needed.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <ftw.h>
#include <sys/mman.h>
#include <unistd.h>
#include <string>
#include <vector>

#include "host/com/guid.h"
#include "host/system/registry.h"
#include "host/com/typelib.h"
#include "testpaths.h"
#include "typelibtest.h"

namespace {

// A library loaded for a test, released with it; the shipped OLE Automation library of the tree.
struct TypeLibFile {
    ComObject *lib = nullptr;
    explicit TypeLibFile(const char *path) {
        typelib_stdole_path = typelibtest_wide(STDOLE2_TLB);
        EXPECT_EQ(LoadTypeLib(typelibtest_wide(path).c_str(), &lib), COM_S_OK) << path;
    }
    ~TypeLibFile() {
        if (lib) {
            EXPECT_EQ(com_release(lib), 0u) << "every type info given back";
        }
    }
    ComObject *type(const char16_t *guid) {
        ComObject *ti = nullptr;
        EXPECT_EQ(typelib_type_info_of_guid(lib, typelibtest_guid(guid), &ti), COM_S_OK);
        return ti;
    }
};

// The type information's name.
std::u16string typelib_name(ComObject *ti) {
    BSTR name = nullptr;
    typeinfo_documentation(ti, MEMBERID_NIL, &name, nullptr, nullptr, nullptr);
    return typelibtest_take(name);
}

// A function's description as the tests compare it.
struct TypelibFunc {
    MEMBERID memid;
    INVOKEKIND invkind;
    int params, optional;
    std::vector<uint16_t> flags;
    std::vector<VARTYPE> types;  // the result's, then each parameter's
};
TypelibFunc typelib_func(ComObject *ti, uint32_t index) {
    FUNCDESC *f = nullptr;
    EXPECT_EQ(typeinfo_func_desc(ti, index, &f), COM_S_OK);
    TypelibFunc out{f->memid, f->invkind, f->cParams, f->cParamsOpt, {}, {f->elemdescFunc.tdesc.vt}};
    for (int i = 0; i < f->cParams; i++) {
        out.flags.push_back(f->lprgelemdescParam[i].paramdesc.wParamFlags);
        out.types.push_back(f->lprgelemdescParam[i].tdesc.vt);
    }
    typeinfo_release_func_desc(ti, f);
    return out;
}

const char16_t *const DTEST = u"{6A1F3C52-8D0B-4E7A-9C15-2B7D40E9A325}";

TEST(TypeLibRead, TestCalcLibraryInFileOrder) {
    TypeLibFile calc(COMTEST_TLB);
    ASSERT_NE(calc.lib, nullptr);
    TLIBATTR *a = nullptr;
    ASSERT_EQ(com_call<HResult>(calc.lib, TLS_GETLIBATTR, &a), COM_S_OK);
    EXPECT_TRUE(com_guid_equal(a->guid, typelibtest_guid(u"{6A1F3C52-8D0B-4E7A-9C15-2B7D40E9A310}")));
    EXPECT_EQ(a->wMajorVerNum, 1);
    EXPECT_EQ(a->wMinorVerNum, 0);
    EXPECT_EQ(a->lcid, 0x409u) << "widl's default for a library without lcid()";
    EXPECT_EQ(a->syskind, SYS_WIN64);
    com_call<void>(calc.lib, TLS_RELEASETLIBATTR, a);
    BSTR name = nullptr, doc = nullptr;
    ASSERT_EQ(com_call<HResult>(calc.lib, TLS_GETDOCUMENTATION, -1, &name, &doc, (uint32_t *)nullptr, (BSTR *)nullptr), COM_S_OK);
    EXPECT_EQ(typelibtest_take(name), u"QuorvaTestCalc");
    EXPECT_EQ(typelibtest_take(doc), u"Quorva test calculator");

    struct Row {
        const char16_t *name;
        TYPEKIND kind;
    };
    const std::vector<Row> expected = {
        {u"IDispatch", TKIND_INTERFACE}, {u"IUnknown", TKIND_INTERFACE}, {u"_GUID", TKIND_RECORD},
        {u"tagDISPPARAMS", TKIND_RECORD}, {u"tagEXCEPINFO", TKIND_RECORD}, {u"ITestItems", TKIND_DISPATCH},
        {u"CalcMode", TKIND_ENUM}, {u"ITestPlain", TKIND_INTERFACE}, {u"ITestCalc", TKIND_DISPATCH},
        {u"_ITestCalcEvents", TKIND_DISPATCH}, {u"ITestDial", TKIND_DISPATCH}, {u"_ITestDialEvents", TKIND_DISPATCH},
        {u"TestDial", TKIND_COCLASS},
        {u"TestCalc", TKIND_COCLASS},
    };
    ASSERT_EQ(com_call<uint32_t>(calc.lib, TLS_GETTYPEINFOCOUNT), expected.size());
    for (uint32_t i = 0; i < expected.size(); i++) {
        TYPEKIND kind = TKIND_MAX;
        ASSERT_EQ(com_call<HResult>(calc.lib, TLS_GETTYPEINFOTYPE, i, &kind), COM_S_OK);
        EXPECT_EQ(kind, expected[i].kind) << i;
        ComObject *ti = nullptr;
        ASSERT_EQ(typelib_type_info(calc.lib, i, &ti), COM_S_OK);
        EXPECT_EQ(typelib_name(ti), expected[i].name);
        com_release(ti);
    }
    TYPEKIND kind;
    EXPECT_EQ(com_call<HResult>(calc.lib, TLS_GETTYPEINFOTYPE, (uint32_t)expected.size(), &kind), TYPE_E_ELEMENTNOTFOUND);
    ComObject *none = reinterpret_cast<ComObject *>(&kind);
    EXPECT_EQ(typelib_type_info_of_guid(calc.lib, typelibtest_guid(u"{6A1F3C52-8D0B-4E7A-9C15-2B7D40E9A3FF}"), &none),
              (HResult)0x8002802B);
    EXPECT_EQ(none, nullptr);
}

TEST(TypeLibRead, DispinterfaceFunctions) {
    TypeLibFile test(TLBTEST_TLB);
    ComObject *ti = test.type(DTEST);
    ASSERT_NE(ti, nullptr);
    TYPEATTR *a = nullptr;
    ASSERT_EQ(typeinfo_type_attr(ti, &a), COM_S_OK);
    EXPECT_EQ(a->typekind, TKIND_DISPATCH);
    EXPECT_TRUE(com_guid_equal(a->guid, typelibtest_guid(DTEST)));
    EXPECT_EQ(a->cFuncs, 10);
    EXPECT_EQ(a->cVars, 2);
    EXPECT_EQ(a->cImplTypes, 1);
    typeinfo_release_type_attr(ti, a);

    const uint16_t IN = PARAMFLAG_FIN, OUT = PARAMFLAG_FOUT, OPT = PARAMFLAG_FOPT, LCIDF = PARAMFLAG_FLCID,
                   RETVAL = PARAMFLAG_FRETVAL;
    struct Row {
        const char *what;
        TypelibFunc f;
    };
    const Row rows[] = {
        {"Add", {1, INVOKE_FUNC, 2, 1, {IN, IN | OPT}, {VT_R8, VT_R8, VT_VARIANT}}},
        {"Many (vararg)", {2, INVOKE_FUNC, 2, -1, {IN, IN}, {VT_VARIANT, VT_I4, VT_SAFEARRAY}}},
        {"Size get", {3, INVOKE_PROPERTYGET, 0, 0, {}, {VT_I4}}},
        {"Size put", {3, INVOKE_PROPERTYPUT, 1, 0, {IN}, {VT_VOID, VT_I4}}},
        {"Target putref", {4, INVOKE_PROPERTYPUTREF, 1, 0, {IN}, {VT_VOID, VT_DISPATCH}}},
        {"Fill", {5, INVOKE_FUNC, 3, 0, {IN | OUT, OUT, IN | LCIDF}, {VT_VOID, VT_PNTR, VT_PNTR, VT_I4}}},
        {"Secret", {6, INVOKE_FUNC, 0, 0, {}, {VT_VOID}}},
        {"Lookup", {7, INVOKE_FUNC, 2, 0, {IN, IN}, {VT_VARIANT, VT_USERDEFINED, VT_USERDEFINED}}},
        {"Thing", {8, INVOKE_FUNC, 1, 0, {IN}, {VT_PNTR, VT_PNTR}}},
        {"Result", {9, INVOKE_FUNC, 1, 0, {OUT | RETVAL}, {VT_VOID, VT_PNTR}}},
    };
    for (uint32_t i = 0; i < std::size(rows); i++) {
        TypelibFunc f = typelib_func(ti, i);
        const TypelibFunc &e = rows[i].f;
        EXPECT_EQ(f.memid, e.memid) << rows[i].what;
        EXPECT_EQ(f.invkind, e.invkind) << rows[i].what;
        EXPECT_EQ(f.params, e.params) << rows[i].what;
        EXPECT_EQ(f.optional, e.optional) << rows[i].what;
        EXPECT_EQ(f.flags, e.flags) << rows[i].what;
        EXPECT_EQ(f.types, e.types) << rows[i].what;
    }
    FUNCDESC *fd = nullptr;
    EXPECT_EQ(typeinfo_func_desc(ti, 10, &fd), TYPE_E_ELEMENTNOTFOUND);
    // Inner types: SAFEARRAY(VARIANT), long *, BSTR *, IDispatch *, the restricted flag, the kind.
    ASSERT_EQ(typeinfo_func_desc(ti, 1, &fd), COM_S_OK);
    EXPECT_EQ(fd->funckind, FUNC_DISPATCH);
    EXPECT_EQ(fd->lprgelemdescParam[1].tdesc.lptdesc->vt, VT_VARIANT);
    typeinfo_release_func_desc(ti, fd);
    ASSERT_EQ(typeinfo_func_desc(ti, 5, &fd), COM_S_OK);
    EXPECT_EQ(fd->lprgelemdescParam[0].tdesc.lptdesc->vt, VT_I4);
    EXPECT_EQ(fd->lprgelemdescParam[1].tdesc.lptdesc->vt, VT_BSTR);
    typeinfo_release_func_desc(ti, fd);
    ASSERT_EQ(typeinfo_func_desc(ti, 6, &fd), COM_S_OK);
    EXPECT_EQ(fd->wFuncFlags & FUNCFLAG_FRESTRICTED, FUNCFLAG_FRESTRICTED);
    typeinfo_release_func_desc(ti, fd);
    ASSERT_EQ(typeinfo_func_desc(ti, 0, &fd), COM_S_OK);
    EXPECT_EQ(fd->wFuncFlags & FUNCFLAG_FRESTRICTED, 0);
    typeinfo_release_func_desc(ti, fd);
    com_release(ti);
}

TEST(TypeLibRead, ReferencedTypesResolve) {
    TypeLibFile test(TLBTEST_TLB);
    ComObject *ti = test.type(DTEST);
    ASSERT_NE(ti, nullptr);
    // The target of each referenced type: its kind, its name and (for the alias) its GUID.
    struct Ref {
        const char *what;
        uint32_t func;
        int param;  // -1 the result
        bool pointer;
        TYPEKIND kind;
        const char16_t *name;
    };
    const Ref refs[] = {
        {"an enumeration", 7, 0, false, TKIND_ENUM, u"TestColour"},
        {"an alias", 7, 1, false, TKIND_ALIAS, u"TestAlias"},
        {"an interface", 8, -1, true, TKIND_INTERFACE, u"ITestThing"},
        {"a coclass", 8, 0, true, TKIND_COCLASS, u"ThingClass"},
    };
    for (const Ref &r : refs) {
        FUNCDESC *fd = nullptr;
        ASSERT_EQ(typeinfo_func_desc(ti, r.func, &fd), COM_S_OK);
        TYPEDESC *t = r.param < 0 ? &fd->elemdescFunc.tdesc : &fd->lprgelemdescParam[r.param].tdesc;
        if (r.pointer) t = t->lptdesc;
        ASSERT_EQ(t->vt, VT_USERDEFINED) << r.what;
        ComObject *target = nullptr;
        ASSERT_EQ(typeinfo_ref_type_info(ti, t->hreftype, &target), COM_S_OK) << r.what;
        typeinfo_release_func_desc(ti, fd);
        TYPEATTR *a = nullptr;
        ASSERT_EQ(typeinfo_type_attr(target, &a), COM_S_OK);
        EXPECT_EQ(a->typekind, r.kind) << r.what;
        EXPECT_EQ(typelib_name(target), r.name) << r.what;
        if (r.kind == TKIND_ALIAS) {
            EXPECT_TRUE(com_guid_equal(a->guid, typelibtest_guid(u"{6A1F3C52-8D0B-4E7A-9C15-2B7D40E9A321}")));
            EXPECT_EQ(a->tdescAlias.vt, VT_I4);
        }
        typeinfo_release_type_attr(target, a);
        com_release(target);
    }
    ComObject *bad = nullptr;
    EXPECT_EQ(typeinfo_ref_type_info(ti, 12345, &bad), TYPE_E_ELEMENTNOTFOUND);
    EXPECT_EQ(bad, nullptr);
    // The dispinterface implements IDispatch of the OLE Automation library.
    HREFTYPE href = 0;
    ASSERT_EQ(typeinfo_ref_of_impl_type(ti, 0, &href), COM_S_OK);
    ComObject *dispatch = nullptr;
    ASSERT_EQ(typeinfo_ref_type_info(ti, href, &dispatch), COM_S_OK);
    ComObject *stdole = nullptr;
    ASSERT_EQ(typeinfo_containing_lib(dispatch, &stdole, nullptr), COM_S_OK);
    TLIBATTR *la = nullptr;
    ASSERT_EQ(com_call<HResult>(stdole, TLS_GETLIBATTR, &la), COM_S_OK);
    EXPECT_TRUE(com_guid_equal(la->guid, LIBID_STDOLE));
    com_call<void>(stdole, TLS_RELEASETLIBATTR, la);
    com_release(stdole);
    com_release(dispatch);
    EXPECT_EQ(typeinfo_ref_of_impl_type(ti, 1, &href), TYPE_E_ELEMENTNOTFOUND);
    com_release(ti);
}

TEST(TypeLibRead, NamesVariablesAndConstants) {
    TypeLibFile test(TLBTEST_TLB);
    ComObject *ti = test.type(DTEST);
    ASSERT_NE(ti, nullptr);
    BSTR names[8] = {};
    uint32_t n = 0;
    ASSERT_EQ(typeinfo_names(ti, 5, names, 8, &n), COM_S_OK);
    std::vector<std::u16string> got;
    for (uint32_t i = 0; i < n; i++) got.push_back(typelibtest_take(names[i]));
    // One name table serves the library whatever the case: "count" reads as the property Count.
    EXPECT_EQ(got, (std::vector<std::u16string>{u"Fill", u"Count", u"text", u"locale"}));
    ASSERT_EQ(typeinfo_names(ti, 5, names, 2, &n), COM_S_OK);
    EXPECT_EQ(n, 2u) << "no more than asked for";
    typelibtest_take(names[0]);
    typelibtest_take(names[1]);
    EXPECT_EQ(typeinfo_names(ti, 99, names, 8, &n), TYPE_E_ELEMENTNOTFOUND);
    BSTR doc = nullptr;
    uint32_t context = 0;
    ASSERT_EQ(typeinfo_documentation(ti, 1, nullptr, &doc, &context, nullptr), COM_S_OK);
    EXPECT_EQ(typelibtest_take(doc), u"Adds");
    EXPECT_EQ(context, 41u);
    ASSERT_EQ(typeinfo_documentation(ti, MEMBERID_NIL, nullptr, &doc, &context, nullptr), COM_S_OK);
    EXPECT_EQ(typelibtest_take(doc), u"The test dispinterface");
    EXPECT_EQ(context, 40u);
    VARDESC *vd = nullptr;
    ASSERT_EQ(typeinfo_var_desc(ti, 1, &vd), COM_S_OK);
    EXPECT_EQ(vd->memid, 21);
    EXPECT_EQ(vd->varkind, VAR_DISPATCH);
    EXPECT_EQ(vd->elemdescVar.tdesc.vt, VT_BSTR);
    typeinfo_release_var_desc(ti, vd);
    com_release(ti);

    // The enumeration's constants: VAR_CONST values, inline and in the custom values.
    ComObject *colours = test.type(u"{6A1F3C52-8D0B-4E7A-9C15-2B7D40E9A322}");
    ASSERT_NE(colours, nullptr);
    const std::pair<const char16_t *, int32_t> constants[] = {{u"Red", 1}, {u"Green", 2}, {u"Blue", -4}};
    for (uint32_t i = 0; i < 3; i++) {
        ASSERT_EQ(typeinfo_var_desc(colours, i, &vd), COM_S_OK);
        EXPECT_EQ(vd->varkind, VAR_CONST);
        EXPECT_EQ(vd->lpvarValue->vt, VT_I4);
        EXPECT_EQ(vd->lpvarValue->lVal, constants[i].second) << i;
        BSTR name = nullptr;
        ASSERT_EQ(typeinfo_names(colours, vd->memid, &name, 1, &n), COM_S_OK);
        EXPECT_EQ(typelibtest_take(name), constants[i].first);
        typeinfo_release_var_desc(colours, vd);
    }
    EXPECT_EQ(typeinfo_var_desc(colours, 3, &vd), TYPE_E_ELEMENTNOTFOUND);
    com_release(colours);
}

TEST(TypeLibRead, CoclassesAndCustomData) {
    TypeLibFile test(TLBTEST_TLB);
    ComObject *control = test.type(u"{6A1F3C52-8D0B-4E7A-9C15-2B7D40E9A328}");
    ASSERT_NE(control, nullptr);
    TYPEATTR *a = nullptr;
    ASSERT_EQ(typeinfo_type_attr(control, &a), COM_S_OK);
    EXPECT_EQ(a->typekind, TKIND_COCLASS);
    EXPECT_EQ(a->cImplTypes, 3);
    EXPECT_EQ(a->wTypeFlags & (TYPEFLAG_FCANCREATE | TYPEFLAG_FCONTROL), TYPEFLAG_FCANCREATE | TYPEFLAG_FCONTROL);
    typeinfo_release_type_attr(control, a);
    const std::pair<const char16_t *, int32_t> impls[] = {
        {u"DTest", IMPLTYPEFLAG_FDEFAULT},
        {u"DTestEvents", IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE},
        {u"ITestThing", 0},
    };
    for (uint32_t i = 0; i < 3; i++) {
        HREFTYPE href = 0;
        int32_t flags = -1;
        ASSERT_EQ(typeinfo_ref_of_impl_type(control, i, &href), COM_S_OK);
        ASSERT_EQ(typeinfo_impl_type_flags(control, i, &flags), COM_S_OK);
        EXPECT_EQ(flags, impls[i].second) << i;
        ComObject *t = nullptr;
        ASSERT_EQ(typeinfo_ref_type_info(control, href, &t), COM_S_OK);
        EXPECT_EQ(typelib_name(t), impls[i].first);
        com_release(t);
    }
    int32_t flags;
    EXPECT_EQ(typeinfo_impl_type_flags(control, 3, &flags), TYPE_E_ELEMENTNOTFOUND);
    com_release(control);

    // ITypeInfo2 by QueryInterface: custom data, function and variable indices by member id.
    ComObject *ti = test.type(DTEST), *ti2 = nullptr;
    ASSERT_NE(ti, nullptr);
    ASSERT_EQ(com_query(ti, &IID_ITypeInfo2, &ti2), COM_S_OK);
    const ComGuid custom = typelibtest_guid(u"{2941FF83-88D8-4F73-B6A9-BDF8712D000D}");
    VARIANT v;
    ASSERT_EQ(com_call<HResult>(ti2, TIS_GETFUNCCUSTDATA, 7u, &custom, &v), COM_S_OK);
    ASSERT_EQ(v.vt, VT_BSTR);
    EXPECT_EQ(std::u16string(v.bstrVal), u"Item");
    VariantClear(&v);
    ASSERT_EQ(com_call<HResult>(ti2, TIS_GETFUNCCUSTDATA, 0u, &custom, &v), COM_S_OK);
    EXPECT_EQ(v.vt, VT_EMPTY) << "a function without it";
    const ComGuid other = typelibtest_guid(u"{6A1F3C52-8D0B-4E7A-9C15-2B7D40E9A3FF}");
    ASSERT_EQ(com_call<HResult>(ti2, TIS_GETFUNCCUSTDATA, 7u, &other, &v), COM_S_OK);
    EXPECT_EQ(v.vt, VT_EMPTY) << "an absent GUID";
    uint32_t index = 99;
    ASSERT_EQ(com_call<HResult>(ti2, TIS_GETFUNCINDEXOFMEMID, (MEMBERID)3, INVOKE_PROPERTYPUT, &index), COM_S_OK);
    EXPECT_EQ(index, 3u);
    ASSERT_EQ(com_call<HResult>(ti2, TIS_GETFUNCINDEXOFMEMID, (MEMBERID)3, INVOKE_PROPERTYGET, &index), COM_S_OK);
    EXPECT_EQ(index, 2u);
    EXPECT_EQ(com_call<HResult>(ti2, TIS_GETFUNCINDEXOFMEMID, (MEMBERID)77, INVOKE_FUNC, &index), TYPE_E_ELEMENTNOTFOUND);
    EXPECT_EQ(com_call<HResult>(ti2, TIS_GETFUNCINDEXOFMEMID, (MEMBERID)1, INVOKE_PROPERTYGET, &index), TYPE_E_ELEMENTNOTFOUND);
    ASSERT_EQ(com_call<HResult>(ti2, TIS_GETVARINDEXOFMEMID, (MEMBERID)21, &index), COM_S_OK);
    EXPECT_EQ(index, 1u);
    EXPECT_EQ(com_call<HResult>(ti2, TIS_GETVARINDEXOFMEMID, (MEMBERID)1, &index), TYPE_E_ELEMENTNOTFOUND);
    com_release(ti2);
    com_release(ti);
}

TEST(TypeLibRead, DualInterfaceViewsAndAutomationNames) {
    TypeLibFile calc(COMTEST_TLB);
    ComObject *ti = calc.type(u"{6A1F3C52-8D0B-4E7A-9C15-2B7D40E9A312}");
    ASSERT_NE(ti, nullptr);
    TYPEATTR *a = nullptr;
    ASSERT_EQ(typeinfo_type_attr(ti, &a), COM_S_OK);
    EXPECT_EQ(a->typekind, TKIND_DISPATCH);
    EXPECT_EQ(a->wTypeFlags & TYPEFLAG_FDUAL, TYPEFLAG_FDUAL);
    EXPECT_EQ(a->cFuncs, 21);  // ITestCalc's members, property forms each one
    typeinfo_release_type_attr(ti, a);
    FUNCDESC *fd = nullptr;
    ASSERT_EQ(typeinfo_func_desc(ti, 0, &fd), COM_S_OK);
    EXPECT_EQ(fd->funckind, FUNC_DISPATCH);
    typeinfo_release_func_desc(ti, fd);
    // The interface side, through the reference of implemented type -1.
    HREFTYPE href = 0;
    ASSERT_EQ(typeinfo_ref_of_impl_type(ti, 0xFFFFFFFF, &href), COM_S_OK);
    ComObject *itf = nullptr;
    ASSERT_EQ(typeinfo_ref_type_info(ti, href, &itf), COM_S_OK);
    ASSERT_EQ(typeinfo_type_attr(itf, &a), COM_S_OK);
    EXPECT_EQ(a->typekind, TKIND_INTERFACE);
    EXPECT_GT(a->cbSizeVft, 7 * 8);
    typeinfo_release_type_attr(itf, a);
    ASSERT_EQ(typeinfo_func_desc(itf, 0, &fd), COM_S_OK);
    EXPECT_EQ(fd->funckind, FUNC_PUREVIRTUAL);
    EXPECT_EQ(fd->elemdescFunc.tdesc.vt, VT_HRESULT);
    typeinfo_release_func_desc(itf, fd);
    EXPECT_EQ(typeinfo_ref_of_impl_type(itf, 0xFFFFFFFF, &href), TYPE_E_ELEMENTNOTFOUND);
    com_release(itf);

    // Automation names: any case; parameters after the member; an unknown name.
    const char16_t *names1[] = {u"join", u"B", u"SEPARATOR"};
    DISPID ids[3] = {};
    EXPECT_EQ(DispGetIDsOfNames(ti, const_cast<char16_t **>(names1), 3, ids), COM_S_OK);
    EXPECT_EQ(ids[0], 2);
    EXPECT_EQ(ids[1], 1);
    EXPECT_EQ(ids[2], 2);
    const char16_t *names2[] = {u"Subtract"};
    EXPECT_EQ(DispGetIDsOfNames(ti, const_cast<char16_t **>(names2), 1, ids), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(ids[0], DISPID_UNKNOWN);
    const char16_t *names3[] = {u"ADD", u"nothing"};
    EXPECT_EQ(DispGetIDsOfNames(ti, const_cast<char16_t **>(names3), 2, ids), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(ids[0], 1);
    EXPECT_EQ(ids[1], DISPID_UNKNOWN);
    com_release(ti);
}

TEST(TypeLibRead, FilesThatCannotBeRead) {
    ComObject *lib = reinterpret_cast<ComObject *>(&lib);
    EXPECT_EQ(LoadTypeLib(u"/nonexistent/x.tlb", &lib), TYPE_E_CANTLOADLIBRARY);
    EXPECT_EQ(lib, nullptr);
    EXPECT_EQ(LoadTypeLib(u"/tmp", &lib), TYPE_E_CANTLOADLIBRARY) << "a folder";
    EXPECT_EQ(LoadTypeLib(u"", &lib), TYPE_E_CANTLOADLIBRARY);
}

}  // namespace

namespace {

std::vector<uint8_t> typelib_bytes(const char *path) {
    std::vector<uint8_t> out;
    FILE *f = fopen(path, "rb");
    if (!f) return out;
    int c;
    while ((c = fgetc(f)) != EOF) out.push_back((uint8_t)c);
    fclose(f);
    return out;
}

// The answer of LoadTypeLib for the first n bytes, written to a file in memory (a memfd read
// through its /proc path, so that thousands of versions cost no disk).
HResult typelib_load_written(int fd, const std::vector<uint8_t> &bytes, size_t n) {
    if (ftruncate(fd, 0) != 0 || (n && pwrite(fd, bytes.data(), n, 0) != (ssize_t)n)) return COM_E_FAIL;
    std::string path = "/proc/self/fd/" + std::to_string(fd);
    ComObject *lib = nullptr;
    HResult hr = LoadTypeLib(typelibtest_wide(path.c_str()).c_str(), &lib);
    if (lib) com_release(lib);
    return hr;
}

bool typelib_refused(HResult hr) { return hr == TYPE_E_INVDATAREAD || hr == TYPE_E_UNSUPFORMAT; }

// Every truncation of the libraries, and each header offset, type offset and segment offset and
// length set out of range in turn, is refused; the sanitizer run shows nothing read outside.
TEST(TypeLibRead, DamagedFilesAreRefused) {
    int path = memfd_create("damaged.tlb", MFD_CLOEXEC);
    ASSERT_GE(path, 0);
    for (const char *source : {COMTEST_TLB, TLBTEST_TLB}) {
        std::vector<uint8_t> bytes = typelib_bytes(source);
        ASSERT_GT(bytes.size(), 200u);
        EXPECT_EQ(typelib_load_written(path, bytes, bytes.size()), COM_S_OK) << "the whole file";
        for (size_t n = 0; n < bytes.size(); n++)
            ASSERT_TRUE(typelib_refused(typelib_load_written(path, bytes, n))) << source << " cut to " << n;
        int32_t words[21];
        memcpy(words, bytes.data(), sizeof words);
        int32_t types = words[8];
        size_t dir_at = 84 + ((words[5] & 0x100) ? 4 : 0) + 4 * (size_t)types;
        std::vector<size_t> offsets = {2 * 4, 9 * 4, 14 * 4, 15 * 4, 16 * 4, 19 * 4, 8 * 4};  // header offsets, the count
        for (int32_t t = 0; t < types; t++) offsets.push_back(dir_at - 4 * (size_t)(types - t));
        for (int s = 0; s < 15; s++) {
            offsets.push_back(dir_at + 16 * (size_t)s);
            offsets.push_back(dir_at + 16 * (size_t)s + 4);
        }
        for (size_t at : offsets)
            for (int32_t bad : {(int32_t)bytes.size(), 0x7FFFFFF0, -8}) {
                std::vector<uint8_t> damaged = bytes;
                int32_t was;
                memcpy(&was, damaged.data() + at, 4);
                if (bad == -8 && (was == -1 || at == 19 * 4)) continue;  // -1 stands for none in some of them
                // Past the end: by more than the length a segment has (an empty one at the very end is fine).
                int32_t value = bad == (int32_t)bytes.size() ? bad + 1 + (was > 0 ? was : 0) : bad;
                memcpy(damaged.data() + at, &value, 4);
                EXPECT_TRUE(typelib_refused(typelib_load_written(path, damaged, damaged.size())))
                    << source << " word at " << at << " set to " << value;
            }
    }
    close(path);
}

}  // namespace

namespace {

// Loading through the registry and registering, in a store of the test's own.
struct TypeLibRegistry : ::testing::Test {
    std::string root, saved;
    bool had = false;
    void SetUp() override {
        typelib_stdole_path = typelibtest_wide(STDOLE2_TLB);
        if (const char *v = getenv("XDG_CONFIG_HOME")) had = true, saved = v;
        char tmpl[] = "/tmp/quorva-tlbreg-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root = tmpl;
        setenv("XDG_CONFIG_HOME", tmpl, 1);
    }
    void TearDown() override {
        nftw(root.c_str(), [](const char *path, const struct stat *, int, struct FTW *) { return remove(path); }, 16,
             FTW_DEPTH | FTW_PHYS);
        if (had) setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
        else unsetenv("XDG_CONFIG_HOME");
    }
    static void put(const std::u16string &path, const std::u16string &value, const char16_t *name = u"") {
        RegistryKey *key = nullptr;
        ASSERT_EQ(registry_create(registry_root(u"HKEY_CLASSES_ROOT"), path.c_str(), &key), 0);
        ASSERT_EQ(registry_set(key, name, REGISTRY_STRING, value.c_str(), (value.size() + 1) * sizeof(char16_t)), 0);
        registry_close(key);
    }
    static std::u16string get(const std::u16string &path, const char16_t *name = u"") {
        std::u16string out;
        return registry_read_text(registry_root(u"HKEY_CLASSES_ROOT"), path.c_str(), name, 4096, &out) == 0 ? out : u"(none)";
    }
    // The LIBID of the library LoadRegTypeLib gives, or the failure.
    static std::u16string loads(const ComGuid &libid, uint16_t major, uint16_t minor, LCID lcid) {
        ComObject *lib = nullptr;
        HResult hr = LoadRegTypeLib(libid, major, minor, lcid, &lib);
        if (hr != COM_S_OK) return hr == TYPE_E_LIBNOTREGISTERED ? u"not registered" : u"failed";
        BSTR name = nullptr;
        com_call<HResult>(lib, TLS_GETDOCUMENTATION, -1, &name, (BSTR *)nullptr, (uint32_t *)nullptr, (BSTR *)nullptr);
        com_release(lib);
        return typelibtest_take(name);
    }
};

const char16_t *const TLBTEST_LIBID = u"{6A1F3C52-8D0B-4E7A-9C15-2B7D40E9A320}";

TEST_F(TypeLibRegistry, LoadRegTypeLibFollowsTheKeys) {
    std::u16string base = std::u16string(u"TypeLib\\") + TLBTEST_LIBID;
    ComGuid libid = typelibtest_guid(TLBTEST_LIBID);
    EXPECT_EQ(loads(libid, 2, 5, 0), u"not registered");
    put(base + u"\\2.5\\409\\win32", typelibtest_wide(COMTEST_TLB));
    put(base + u"\\2.5\\409\\win64", typelibtest_wide(TLBTEST_TLB));
    put(base + u"\\2.5\\0\\win32", typelibtest_wide(COMTEST_TLB));
    struct Case {
        const char *what;
        uint16_t major, minor;
        LCID lcid;
        const char16_t *expected;
    };
    const Case cases[] = {
        {"win64 before win32", 2, 5, 0x409, u"QuorvaTlbTest"},
        {"another lcid: the lcid 0 key", 2, 5, 0x407, u"QuorvaTestCalc"},
        {"another minor of the major", 2, 3, 0x409, u"QuorvaTlbTest"},
        {"another major", 3, 5, 0x409, u"not registered"},
    };
    for (const Case &c : cases) EXPECT_EQ(loads(libid, c.major, c.minor, c.lcid), c.expected) << c.what;
    put(base + u"\\2.a\\0\\win64", typelibtest_wide(TLBTEST_TLB));
    put(base + u"\\2.6\\0\\win64", typelibtest_wide(COMTEST_TLB));
    EXPECT_EQ(loads(libid, 2, 0, 0), u"QuorvaTlbTest") << "the highest minor, read in hexadecimal";
    put(base + u"\\2.5\\409\\win64", u"/nonexistent/lost.tlb");
    EXPECT_EQ(loads(libid, 2, 5, 0x409), u"failed") << "the file the store names";

    // The OLE Automation library loads without any key; another version of it does not.
    EXPECT_EQ(loads(LIBID_STDOLE, 2, 0, 0), u"stdole");
    EXPECT_EQ(loads(LIBID_STDOLE, 1, 0, 0), u"not registered");
}

TEST_F(TypeLibRegistry, RegisterTypeLibWritesTheKeys) {
    TypeLibFile test(TLBTEST_TLB);
    ASSERT_NE(test.lib, nullptr);
    ASSERT_EQ(RegisterTypeLib(test.lib, typelibtest_wide(TLBTEST_TLB).c_str(), u"/help/here"), COM_S_OK);
    std::u16string base = std::u16string(u"TypeLib\\") + TLBTEST_LIBID + u"\\2.5";
    EXPECT_EQ(get(base), u"Quorva type-library reader test");
    EXPECT_EQ(get(base + u"\\409\\win64"), typelibtest_wide(TLBTEST_TLB));
    EXPECT_EQ(get(base + u"\\FLAGS"), u"0");
    EXPECT_EQ(get(base + u"\\HELPDIR"), u"/help/here");
    for (const char16_t *itf : {u"{6A1F3C52-8D0B-4E7A-9C15-2B7D40E9A325}", u"{6A1F3C52-8D0B-4E7A-9C15-2B7D40E9A327}"}) {
        std::u16string key = std::u16string(u"Interface\\") + itf;
        EXPECT_NE(get(key), u"(none)");
        EXPECT_EQ(get(key + u"\\TypeLib"), TLBTEST_LIBID);
        EXPECT_EQ(get(key + u"\\TypeLib", u"Version"), u"2.5");
    }
    EXPECT_EQ(get(u"Interface\\{6A1F3C52-8D0B-4E7A-9C15-2B7D40E9A325}"), u"DTest");
    EXPECT_EQ(get(u"Interface\\{6A1F3C52-8D0B-4E7A-9C15-2B7D40E9A324}"), u"(none)") << "an interface without IDispatch";
    EXPECT_EQ(loads(typelibtest_guid(TLBTEST_LIBID), 2, 5, 0x409), u"QuorvaTlbTest");
}

}  // namespace

namespace {

// Everything a reader can ask of a library, asked: a damaged library that loads must answer it
// all without reading outside its file.
void typelib_walk(ComObject *lib) {
    uint32_t count = com_call<uint32_t>(lib, TLS_GETTYPEINFOCOUNT);
    BSTR name = nullptr, doc = nullptr, help = nullptr;
    com_call<HResult>(lib, TLS_GETDOCUMENTATION, -1, &name, &doc, (uint32_t *)nullptr, &help);
    typelibtest_take(name), typelibtest_take(doc), typelibtest_take(help);
    for (uint32_t i = 0; i < count; i++) {
        ComObject *ti = nullptr;
        if (typelib_type_info(lib, i, &ti) != COM_S_OK) continue;
        TYPEATTR *a = nullptr;
        if (typeinfo_type_attr(ti, &a) == COM_S_OK) {
            for (uint32_t k = 0; k < a->cFuncs; k++) {
                FUNCDESC *f = nullptr;
                if (typeinfo_func_desc(ti, k, &f) != COM_S_OK) continue;
                BSTR names[32] = {};
                uint32_t n = 0;
                typeinfo_names(ti, f->memid, names, 32, &n);
                for (uint32_t q = 0; q < n; q++) typelibtest_take(names[q]);
                typeinfo_documentation(ti, f->memid, &name, &doc, nullptr, nullptr);
                typelibtest_take(name), typelibtest_take(doc);
                for (int p = -1; p < f->cParams; p++) {
                    TYPEDESC *t = p < 0 ? &f->elemdescFunc.tdesc : &f->lprgelemdescParam[p].tdesc;
                    while (t && (t->vt == VT_PNTR || t->vt == VT_SAFEARRAY)) t = t->lptdesc;
                    ComObject *r = nullptr;
                    if (t && t->vt == VT_USERDEFINED && typeinfo_ref_type_info(ti, t->hreftype, &r) == COM_S_OK) com_release(r);
                }
                VARIANT v;
                ComObject *ti2 = nullptr;
                if (com_query(ti, &IID_ITypeInfo2, &ti2) == COM_S_OK) {
                    const ComGuid g = IID_IDispatch;
                    if (com_call<HResult>(ti2, TIS_GETFUNCCUSTDATA, k, &g, &v) == COM_S_OK) VariantClear(&v);
                    com_release(ti2);
                }
                typeinfo_release_func_desc(ti, f);
            }
            for (uint32_t k = 0; k < a->cVars; k++) {
                VARDESC *v = nullptr;
                if (typeinfo_var_desc(ti, k, &v) == COM_S_OK) typeinfo_release_var_desc(ti, v);
            }
            for (uint32_t k = 0; k < a->cImplTypes; k++) {
                HREFTYPE href = 0;
                int32_t flags;
                typeinfo_impl_type_flags(ti, k, &flags);
                ComObject *r = nullptr;
                if (typeinfo_ref_of_impl_type(ti, k, &href) == COM_S_OK && typeinfo_ref_type_info(ti, href, &r) == COM_S_OK)
                    com_release(r);
            }
            typeinfo_release_type_attr(ti, a);
        }
        com_release(ti);
    }
}

// Random bytes changed (one to four a try; QUORVA_TLB_SWEEP tries, 300 by default, from the seed
// QUORVA_TLB_SEED or a fixed one): each damaged library is refused, or loads and answers every
// question.
TEST(TypeLibRead, RandomDamageIsRefusedOrReadWithin) {
    const char *env = getenv("QUORVA_TLB_SWEEP"), *seed_env = getenv("QUORVA_TLB_SEED");
    long tries = env ? atol(env) : 300;
    uint64_t seed = seed_env ? strtoull(seed_env, nullptr, 0) | 1 : 0x9E3779B97F4A7C15ull;
    auto next = [&seed] {
        seed ^= seed << 13, seed ^= seed >> 7, seed ^= seed << 17;
        return seed;
    };
    int fd = memfd_create("random.tlb", MFD_CLOEXEC);
    ASSERT_GE(fd, 0);
    std::string path = "/proc/self/fd/" + std::to_string(fd);
    typelib_stdole_path = typelibtest_wide(STDOLE2_TLB);
    int loaded = 0;
    for (const char *source : {COMTEST_TLB, TLBTEST_TLB}) {
        std::vector<uint8_t> bytes = typelib_bytes(source);
        ASSERT_FALSE(bytes.empty());
        for (long t = 0; t < tries; t++) {
            std::vector<uint8_t> d = bytes;
            for (int k = 1 + (int)(next() % 4); k > 0; k--) d[next() % d.size()] = (uint8_t)next();
            ASSERT_EQ(ftruncate(fd, 0), 0);
            ASSERT_EQ(pwrite(fd, d.data(), d.size(), 0), (ssize_t)d.size());
            ComObject *lib = nullptr;
            HResult hr = LoadTypeLib(typelibtest_wide(path.c_str()).c_str(), &lib);
            if (hr != COM_S_OK) {
                EXPECT_TRUE(typelib_refused(hr)) << std::hex << hr;
                continue;
            }
            loaded++;
            typelib_walk(lib);
            com_release(lib);
        }
    }
    close(fd);
    EXPECT_GT(loaded, 0) << "some changes leave a library that reads";
}

}  // namespace
