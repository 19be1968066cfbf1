// Small helpers of the type-library tests: a path as UTF-16, a BSTR taken into a string (and
// freed), a GUID from its registry text, a dispatch function (of VARIANT parameters or of given
// types) written into a type being made, and a library described in words (tlbwrite_describe).
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/com/guid.h"
#include "host/com/oleaut.h"
#include "host/com/typelib.h"

inline std::u16string typelibtest_wide(const std::string &s) { return std::u16string(s.begin(), s.end()); }
inline std::u16string typelibtest_take(BSTR b) {
    std::u16string s = b ? std::u16string(b, SysStringLen(b)) : u"";
    SysFreeString(b);
    return s;
}
inline ComGuid typelibtest_guid(const char16_t *text) {
    ComGuid g{};
    CLSIDFromString(text, &g);
    return g;
}

// A dispatch function (or property get or put) of parameters of the given types, named by names
// (the function, then its parameters; a put names only the property), returning result; a
// VT_USERDEFINED parameter is of the type href refers to.
inline void typelibtest_add_typed_func(ComObject *cti, uint32_t index, MEMBERID memid,
                                       std::vector<const char16_t *> names, std::vector<VARTYPE> types,
                                       VARTYPE result, INVOKEKIND kind = INVOKE_FUNC, HREFTYPE href = 0) {
    std::vector<ELEMDESC> params(types.size());
    for (size_t i = 0; i < types.size(); i++) {
        memset(&params[i], 0, sizeof params[i]);
        params[i].tdesc.vt = types[i];
        if (types[i] == VT_USERDEFINED) params[i].tdesc.hreftype = href;
        params[i].paramdesc.wParamFlags = PARAMFLAG_FIN;
    }
    FUNCDESC d = {};
    d.memid = memid;
    d.lprgelemdescParam = params.data();
    d.funckind = FUNC_DISPATCH;
    d.invkind = kind;
    d.callconv = CC_STDCALL;
    d.cParams = (int16_t)params.size();
    d.elemdescFunc.tdesc.vt = result;
    ASSERT_EQ(com_call<HResult>(cti, CTI_ADDFUNCDESC, index, &d), COM_S_OK);
    uint32_t named = kind == INVOKE_PROPERTYPUT ? 1 : (uint32_t)names.size();
    ASSERT_EQ(com_call<HResult>(cti, CTI_SETFUNCANDPARAMNAMES, index, const_cast<char16_t **>(names.data()), named),
              COM_S_OK);
}
// Constants of an enumeration: value i named names[i], member id 100 + i; the values are the
// caller's (cleared by it).
inline void typelibtest_add_constants(ComObject *cti, VARIANT *values, const char16_t *const *names, uint32_t n) {
    for (uint32_t i = 0; i < n; i++) {
        VARDESC v = {};
        v.memid = (MEMBERID)(100 + i);
        v.elemdescVar.tdesc.vt = values[i].vt;
        v.lpvarValue = &values[i];
        v.varkind = VAR_CONST;
        ASSERT_EQ(com_call<HResult>(cti, CTI_ADDVARDESC, i, &v), COM_S_OK);
        ASSERT_EQ(com_call<HResult>(cti, CTI_SETVARNAME, i, const_cast<char16_t *>(names[i])), COM_S_OK);
    }
}
// The same with VARIANT parameters, one for each name after the first.
inline void typelibtest_add_func(ComObject *cti, uint32_t index, MEMBERID memid, std::vector<const char16_t *> names,
                                 VARTYPE result, INVOKEKIND kind = INVOKE_FUNC) {
    typelibtest_add_typed_func(cti, index, memid, names, std::vector<VARTYPE>(names.size() - 1, VT_VARIANT), result,
                               kind);
}

inline std::string tlbwrite_text(const std::u16string &s) { return std::string(s.begin(), s.end()); }
inline std::string tlbwrite_guid_text(const ComGuid &g) {
    char16_t t[GUID_TEXT_UNITS];
    StringFromGUID2(g, t, GUID_TEXT_UNITS);
    return tlbwrite_text(t);
}

// A type's description in words, everything a reader of the library relies on: kinds, names,
// GUIDs, flags, versions, documentation and contexts, every member with its id, kinds, types,
// flags and names, implemented types by name and library. Vtable offsets and sizes, which differ
// with the system kind, are left out.
inline std::string tlbwrite_type_text(const TYPEDESC &t, ComObject *ti) {
    std::string s = std::to_string(t.vt);
    if ((t.vt == VT_PNTR || t.vt == VT_SAFEARRAY) && t.lptdesc) s += "(" + tlbwrite_type_text(*t.lptdesc, ti) + ")";
    if (t.vt == VT_USERDEFINED) {
        ComObject *target = nullptr;
        if (typeinfo_ref_type_info(ti, t.hreftype, &target) == COM_S_OK) {
            BSTR name = nullptr;
            typeinfo_documentation(target, MEMBERID_NIL, &name, nullptr, nullptr, nullptr);
            s += "<" + tlbwrite_text(typelibtest_take(name)) + ">";
            com_release(target);
        }
    }
    return s;
}
inline std::string tlbwrite_describe(ComObject *lib) {
    std::string out;
    BSTR name = nullptr, doc = nullptr;
    uint32_t context = 0;
    com_call<HResult>(lib, TLS_GETDOCUMENTATION, -1, &name, &doc, &context, (BSTR *)nullptr);
    TLIBATTR *la = nullptr;
    com_call<HResult>(lib, TLS_GETLIBATTR, &la);
    out += "library " + tlbwrite_text(typelibtest_take(name)) + " " + tlbwrite_guid_text(la->guid) + " " +
           std::to_string(la->wMajorVerNum) + "." + std::to_string(la->wMinorVerNum) + " \"" +
           tlbwrite_text(typelibtest_take(doc)) + "\" " + std::to_string(context) + "\n";
    com_call<void>(lib, TLS_RELEASETLIBATTR, la);
    uint32_t count = com_call<uint32_t>(lib, TLS_GETTYPEINFOCOUNT);
    for (uint32_t i = 0; i < count; i++) {
        ComObject *ti = nullptr;
        typelib_type_info(lib, i, &ti);
        TYPEATTR *a = nullptr;
        typeinfo_type_attr(ti, &a);
        typeinfo_documentation(ti, MEMBERID_NIL, &name, &doc, &context, nullptr);
        out += "type " + tlbwrite_text(typelibtest_take(name)) + " kind " + std::to_string(a->typekind) + " " +
               tlbwrite_guid_text(a->guid) + " flags " + std::to_string(a->wTypeFlags) + " " +
               std::to_string(a->wMajorVerNum) + "." + std::to_string(a->wMinorVerNum) + " \"" +
               tlbwrite_text(typelibtest_take(doc)) + "\" " + std::to_string(context) + "\n";
        for (uint32_t k = 0; k < a->cFuncs; k++) {
            FUNCDESC *f = nullptr;
            typeinfo_func_desc(ti, k, &f);
            BSTR names[20] = {};
            uint32_t n = 0;
            typeinfo_names(ti, f->memid, names, 20, &n);
            std::string line = "  func " + std::to_string(f->memid) + " " + std::to_string(f->invkind) + " " +
                               std::to_string(f->funckind) + " " + std::to_string(f->callconv) + " " +
                               std::to_string(f->cParamsOpt) + " flags " + std::to_string(f->wFuncFlags) + " returns " +
                               tlbwrite_type_text(f->elemdescFunc.tdesc, ti) + " names";
            for (uint32_t q = 0; q < n; q++) line += " " + tlbwrite_text(typelibtest_take(names[q]));
            for (int p = 0; p < f->cParams; p++)
                line += " [" + tlbwrite_type_text(f->lprgelemdescParam[p].tdesc, ti) + " " +
                        std::to_string(f->lprgelemdescParam[p].paramdesc.wParamFlags) + "]";
            typeinfo_documentation(ti, f->memid, nullptr, &doc, &context, nullptr);
            out += line + " \"" + tlbwrite_text(typelibtest_take(doc)) + "\" " + std::to_string(context) + "\n";
            typeinfo_release_func_desc(ti, f);
        }
        for (uint32_t k = 0; k < a->cVars; k++) {
            VARDESC *v = nullptr;
            typeinfo_var_desc(ti, k, &v);
            BSTR vname = nullptr;
            uint32_t n = 0;
            typeinfo_names(ti, v->memid, &vname, 1, &n);
            out += "  var " + std::to_string(v->memid) + " " + tlbwrite_text(typelibtest_take(vname)) + " " +
                   std::to_string(v->varkind) + " " + tlbwrite_type_text(v->elemdescVar.tdesc, ti) + "\n";
            typeinfo_release_var_desc(ti, v);
        }
        for (uint32_t k = 0; k < a->cImplTypes; k++) {
            HREFTYPE href = 0;
            int32_t flags = 0;
            typeinfo_ref_of_impl_type(ti, k, &href);
            typeinfo_impl_type_flags(ti, k, &flags);
            ComObject *target = nullptr, *owner = nullptr;
            std::string what = "?";
            if (typeinfo_ref_type_info(ti, href, &target) == COM_S_OK) {
                typeinfo_documentation(target, MEMBERID_NIL, &name, nullptr, nullptr, nullptr);
                typeinfo_containing_lib(target, &owner, nullptr);
                TLIBATTR *ol = nullptr;
                com_call<HResult>(owner, TLS_GETLIBATTR, &ol);
                what = tlbwrite_text(typelibtest_take(name)) + " of " + tlbwrite_guid_text(ol->guid);
                com_call<void>(owner, TLS_RELEASETLIBATTR, ol);
                com_release(owner);
                com_release(target);
            }
            out += "  implements " + what + " flags " + std::to_string(flags) + "\n";
        }
        typeinfo_release_type_attr(ti, a);
        com_release(ti);
    }
    return out;
}
