// Small helpers of the type-library tests: a path as UTF-16, a BSTR taken into a string (and
// freed), a GUID from its registry text, a dispatch function (of VARIANT parameters or of given
// types) written into a type being made.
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
