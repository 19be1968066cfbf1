// Type libraries as a layer of our own over the published file format (the "MSFT" layout that
// IDL compilers write): ITypeLib, ITypeInfo and ITypeInfo2 read from a mapped file, ICreateTypeLib2
// and ICreateTypeInfo that write one (tlbwrite.cpp), and the registry-backed loading.
//
// The descriptions handed out (TYPEATTR, FUNCDESC, VARDESC, TLIBATTR) are in their published
// 64-bit layouts, made when asked for and freed by the matching Release call. A file is checked
// whole (header, segment directory, every offset and length, name and string tables) before any
// description of it is handed out. Everything answers HRESULTs; memory is the C heap's. Objects
// are this system's COM objects (com/comobject.h), called through their vtables.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "com/comobject.h"
#include "host/com/oleaut.h"

typedef int32_t MEMBERID;
typedef uint32_t HREFTYPE;
typedef uint32_t LCID;

const HResult TYPE_E_INVDATAREAD = (HResult)0x80028018, TYPE_E_UNSUPFORMAT = (HResult)0x80028019,
              TYPE_E_LIBNOTREGISTERED = (HResult)0x8002801D, TYPE_E_INVALIDSTATE = (HResult)0x80028029,
              TYPE_E_WRONGTYPEKIND = (HResult)0x8002802A, TYPE_E_ELEMENTNOTFOUND = (HResult)0x8002802B,
              TYPE_E_NAMECONFLICT = (HResult)0x8002802D, TYPE_E_DUPLICATEID = (HResult)0x800288C6,
              TYPE_E_IOERROR = (HResult)0x80028CA2, TYPE_E_CANTLOADLIBRARY = (HResult)0x80029C4A;
const MEMBERID MEMBERID_NIL = -1, DISPID_UNKNOWN = -1;

enum TYPEKIND : int32_t {
    TKIND_ENUM, TKIND_RECORD, TKIND_MODULE, TKIND_INTERFACE, TKIND_DISPATCH, TKIND_COCLASS, TKIND_ALIAS,
    TKIND_UNION, TKIND_MAX
};
enum SYSKIND : int32_t { SYS_WIN16, SYS_WIN32, SYS_MAC, SYS_WIN64 };
enum FUNCKIND : int32_t { FUNC_VIRTUAL, FUNC_PUREVIRTUAL, FUNC_NONVIRTUAL, FUNC_STATIC, FUNC_DISPATCH };
enum INVOKEKIND : int32_t {
    INVOKE_FUNC = 1, INVOKE_PROPERTYGET = 2, INVOKE_PROPERTYPUT = 4, INVOKE_PROPERTYPUTREF = 8
};
enum CALLCONV : int32_t { CC_FASTCALL, CC_CDECL, CC_PASCAL, CC_MACPASCAL, CC_STDCALL };
enum VARKIND : int32_t { VAR_PERINSTANCE, VAR_STATIC, VAR_CONST, VAR_DISPATCH };
enum : uint16_t {
    PARAMFLAG_NONE = 0, PARAMFLAG_FIN = 1, PARAMFLAG_FOUT = 2, PARAMFLAG_FLCID = 4, PARAMFLAG_FRETVAL = 8,
    PARAMFLAG_FOPT = 0x10, PARAMFLAG_FHASDEFAULT = 0x20, PARAMFLAG_FHASCUSTDATA = 0x40,
};
enum : uint16_t {
    TYPEFLAG_FAPPOBJECT = 0x1, TYPEFLAG_FCANCREATE = 0x2, TYPEFLAG_FLICENSED = 0x4,
    TYPEFLAG_FPREDECLID = 0x8, TYPEFLAG_FHIDDEN = 0x10, TYPEFLAG_FCONTROL = 0x20, TYPEFLAG_FDUAL = 0x40,
    TYPEFLAG_FNONEXTENSIBLE = 0x80, TYPEFLAG_FOLEAUTOMATION = 0x100, TYPEFLAG_FRESTRICTED = 0x200,
    TYPEFLAG_FAGGREGATABLE = 0x400, TYPEFLAG_FREPLACEABLE = 0x800, TYPEFLAG_FDISPATCHABLE = 0x1000,
};
enum : uint16_t { FUNCFLAG_FRESTRICTED = 0x1, FUNCFLAG_FSOURCE = 0x2, FUNCFLAG_FBINDABLE = 0x4, FUNCFLAG_FHIDDEN = 0x40 };
enum : int32_t {
    IMPLTYPEFLAG_FDEFAULT = 0x1, IMPLTYPEFLAG_FSOURCE = 0x2, IMPLTYPEFLAG_FRESTRICTED = 0x4,
    IMPLTYPEFLAG_FDEFAULTVTABLE = 0x8,
};
enum : uint16_t { LIBFLAG_FRESTRICTED = 0x1, LIBFLAG_FCONTROL = 0x2, LIBFLAG_FHIDDEN = 0x4 };

// ---- The descriptions, in their published 64-bit layouts ----

struct ARRAYDESC;
struct TYPEDESC {
    union {
        TYPEDESC *lptdesc;    // VT_PTR, VT_SAFEARRAY
        ARRAYDESC *lpadesc;   // VT_CARRAY
        HREFTYPE hreftype;    // VT_USERDEFINED
    };
    VARTYPE vt;
};
struct ARRAYDESC {
    TYPEDESC tdescElem;
    uint16_t cDims;
    SAFEARRAYBOUND rgbounds[1];
};
struct PARAMDESCEX {
    uint32_t cBytes;
    VARIANT varDefaultValue;
};
struct PARAMDESC {
    PARAMDESCEX *pparamdescex;
    uint16_t wParamFlags;
};
struct IDLDESC {
    uintptr_t dwReserved;
    uint16_t wIDLFlags;
};
struct ELEMDESC {
    TYPEDESC tdesc;
    union {
        IDLDESC idldesc;
        PARAMDESC paramdesc;
    };
};
struct TYPEATTR {
    ComGuid guid;
    LCID lcid;
    uint32_t dwReserved;
    MEMBERID memidConstructor, memidDestructor;
    char16_t *lpstrSchema;
    uint32_t cbSizeInstance;
    TYPEKIND typekind;
    uint16_t cFuncs, cVars, cImplTypes, cbSizeVft, cbAlignment, wTypeFlags, wMajorVerNum, wMinorVerNum;
    TYPEDESC tdescAlias;
    IDLDESC idldescType;
};
struct FUNCDESC {
    MEMBERID memid;
    HResult *lprgscode;
    ELEMDESC *lprgelemdescParam;
    FUNCKIND funckind;
    INVOKEKIND invkind;
    CALLCONV callconv;
    int16_t cParams, cParamsOpt, oVft, cScodes;
    ELEMDESC elemdescFunc;
    uint16_t wFuncFlags;
};
struct VARDESC {
    MEMBERID memid;
    char16_t *lpstrSchema;
    union {
        uint32_t oInst;
        VARIANT *lpvarValue;
    };
    ELEMDESC elemdescVar;
    uint16_t wVarFlags;
    VARKIND varkind;
};
struct TLIBATTR {
    ComGuid guid;
    LCID lcid;
    SYSKIND syskind;
    uint16_t wMajorVerNum, wMinorVerNum, wLibFlags;
};
static_assert(sizeof(TYPEDESC) == 16 && sizeof(ELEMDESC) == 32 && sizeof(TYPEATTR) == 96);
static_assert(sizeof(FUNCDESC) == 88 && offsetof(FUNCDESC, elemdescFunc) == 48 && sizeof(VARDESC) == 64);
static_assert(sizeof(TLIBATTR) == 32 && offsetof(ARRAYDESC, rgbounds) == 20);

// ---- The interfaces: slot numbers of the methods ----

extern const ComGuid IID_ITypeLib, IID_ITypeInfo, IID_ITypeInfo2, IID_ICreateTypeLib, IID_ICreateTypeLib2,
    IID_ICreateTypeInfo, IID_ICreateTypeInfo2;

enum TypeLibSlot {
    TLS_GETTYPEINFOCOUNT = 3, TLS_GETTYPEINFO, TLS_GETTYPEINFOTYPE, TLS_GETTYPEINFOOFGUID, TLS_GETLIBATTR,
    TLS_GETTYPECOMP, TLS_GETDOCUMENTATION, TLS_ISNAME, TLS_FINDNAME, TLS_RELEASETLIBATTR, TYPELIB_SLOTS
};
enum TypeInfoSlot {
    TIS_GETTYPEATTR = 3, TIS_GETTYPECOMP, TIS_GETFUNCDESC, TIS_GETVARDESC, TIS_GETNAMES, TIS_GETREFTYPEOFIMPLTYPE,
    TIS_GETIMPLTYPEFLAGS, TIS_GETIDSOFNAMES, TIS_INVOKE, TIS_GETDOCUMENTATION, TIS_GETDLLENTRY, TIS_GETREFTYPEINFO,
    TIS_ADDRESSOFMEMBER, TIS_CREATEINSTANCE, TIS_GETMOPS, TIS_GETCONTAININGTYPELIB, TIS_RELEASETYPEATTR,
    TIS_RELEASEFUNCDESC, TIS_RELEASEVARDESC,
    // ITypeInfo2
    TIS_GETTYPEKIND, TIS_GETTYPEFLAGS, TIS_GETFUNCINDEXOFMEMID, TIS_GETVARINDEXOFMEMID, TIS_GETCUSTDATA,
    TIS_GETFUNCCUSTDATA, TIS_GETPARAMCUSTDATA, TIS_GETVARCUSTDATA, TIS_GETIMPLTYPECUSTDATA, TIS_GETDOCUMENTATION2,
    TIS_GETALLCUSTDATA, TIS_GETALLFUNCCUSTDATA, TIS_GETALLPARAMCUSTDATA, TIS_GETALLVARCUSTDATA,
    TIS_GETALLIMPLTYPECUSTDATA, TYPEINFO2_SLOTS
};
enum CreateTypeLibSlot {
    CTL_CREATETYPEINFO = 3, CTL_SETNAME, CTL_SETVERSION, CTL_SETGUID, CTL_SETDOCSTRING, CTL_SETHELPFILENAME,
    CTL_SETHELPCONTEXT, CTL_SETLCID, CTL_SETLIBFLAGS, CTL_SAVEALLCHANGES,
    // ICreateTypeLib2
    CTL_DELETETYPEINFO, CTL_SETCUSTDATA, CTL_SETHELPSTRINGCONTEXT, CTL_SETHELPSTRINGDLL, CREATETYPELIB2_SLOTS
};
enum CreateTypeInfoSlot {
    CTI_SETGUID = 3, CTI_SETTYPEFLAGS, CTI_SETDOCSTRING, CTI_SETHELPCONTEXT, CTI_SETVERSION, CTI_ADDREFTYPEINFO,
    CTI_ADDFUNCDESC, CTI_ADDIMPLTYPE, CTI_SETIMPLTYPEFLAGS, CTI_SETALIGNMENT, CTI_SETSCHEMA, CTI_ADDVARDESC,
    CTI_SETFUNCANDPARAMNAMES, CTI_SETVARNAME, CTI_SETTYPEDESCALIAS, CTI_DEFINEFUNCASDLLENTRY, CTI_SETFUNCDOCSTRING,
    CTI_SETVARDOCSTRING, CTI_SETFUNCHELPCONTEXT, CTI_SETVARHELPCONTEXT, CTI_SETMOPS, CTI_SETTYPEIDLDESC,
    CTI_LAYOUT, CREATETYPEINFO_SLOTS
};

// ---- Loading and registering ----

// The library of a file (a path in UTF-16): TYPE_E_CANTLOADLIBRARY when it cannot be opened,
// TYPE_E_INVDATAREAD or TYPE_E_UNSUPFORMAT when it is damaged or of another format.
HResult LoadTypeLib(const char16_t *file, ComObject **out);
// HKEY_CLASSES_ROOT\TypeLib\{LIBID}\major.minor\lcid\win64 (then win32), the lcid's key else 0,
// the exact version else the highest minor of the major; the OLE Automation library 2.0 is the
// shipped stdole2.tlb when the store names none. TYPE_E_LIBNOTREGISTERED when none is found.
HResult LoadRegTypeLib(const ComGuid &libid, uint16_t major, uint16_t minor, LCID lcid, ComObject **out);
// Writes the library's keys (its description, lcid\win64 or win32 path, FLAGS, HELPDIR) and an
// Interface\{IID} key (TypeLib, Version) for each dispinterface and dual interface.
HResult RegisterTypeLib(ComObject *library, const char16_t *file, const char16_t *help_directory);
// A new library to be written to the file (SYS_WIN32 and SYS_WIN64 kinds accepted).
HResult CreateTypeLib2(SYSKIND syskind, const char16_t *file, ComObject **out);
// Names to DISPIDs through the type information, ignoring case: the first name a member, the
// others its parameters; DISP_E_UNKNOWNNAME with DISPID_UNKNOWN for a name not found.
HResult DispGetIDsOfNames(ComObject *typeinfo, char16_t **names, uint32_t count, DISPID *ids);

// The shipped OLE Automation library (beside the program unless set otherwise).
extern std::u16string typelib_stdole_path;
extern const ComGuid LIBID_STDOLE;

// ---- Reading through the vtables ----

inline HResult typelib_type_info(ComObject *lib, uint32_t index, ComObject **out) {
    return com_call<HResult>(lib, TLS_GETTYPEINFO, index, out);
}
inline HResult typelib_type_info_of_guid(ComObject *lib, const ComGuid &guid, ComObject **out) {
    return com_call<HResult>(lib, TLS_GETTYPEINFOOFGUID, &guid, out);
}
inline HResult typeinfo_type_attr(ComObject *ti, TYPEATTR **out) { return com_call<HResult>(ti, TIS_GETTYPEATTR, out); }
inline void typeinfo_release_type_attr(ComObject *ti, TYPEATTR *a) { com_call<void>(ti, TIS_RELEASETYPEATTR, a); }
inline HResult typeinfo_func_desc(ComObject *ti, uint32_t index, FUNCDESC **out) {
    return com_call<HResult>(ti, TIS_GETFUNCDESC, index, out);
}
inline void typeinfo_release_func_desc(ComObject *ti, FUNCDESC *f) { com_call<void>(ti, TIS_RELEASEFUNCDESC, f); }
inline HResult typeinfo_var_desc(ComObject *ti, uint32_t index, VARDESC **out) {
    return com_call<HResult>(ti, TIS_GETVARDESC, index, out);
}
inline void typeinfo_release_var_desc(ComObject *ti, VARDESC *v) { com_call<void>(ti, TIS_RELEASEVARDESC, v); }
inline HResult typeinfo_names(ComObject *ti, MEMBERID memid, BSTR *names, uint32_t max, uint32_t *count) {
    return com_call<HResult>(ti, TIS_GETNAMES, memid, names, max, count);
}
inline HResult typeinfo_documentation(ComObject *ti, MEMBERID memid, BSTR *name, BSTR *doc, uint32_t *context,
                                      BSTR *help_file) {
    return com_call<HResult>(ti, TIS_GETDOCUMENTATION, memid, name, doc, context, help_file);
}
inline HResult typeinfo_ref_type_info(ComObject *ti, HREFTYPE href, ComObject **out) {
    return com_call<HResult>(ti, TIS_GETREFTYPEINFO, href, out);
}
inline HResult typeinfo_ref_of_impl_type(ComObject *ti, uint32_t index, HREFTYPE *out) {
    return com_call<HResult>(ti, TIS_GETREFTYPEOFIMPLTYPE, index, out);
}
inline HResult typeinfo_impl_type_flags(ComObject *ti, uint32_t index, int32_t *out) {
    return com_call<HResult>(ti, TIS_GETIMPLTYPEFLAGS, index, out);
}
inline HResult typeinfo_containing_lib(ComObject *ti, ComObject **lib, uint32_t *index) {
    return com_call<HResult>(ti, TIS_GETCONTAININGTYPELIB, lib, index);
}
