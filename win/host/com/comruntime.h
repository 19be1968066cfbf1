// The in-process COM runtime: class objects found through HKEY_CLASSES_ROOT of the settings
// store and loaded from shared libraries that export DllGetClassObject, class objects this
// process registers, the running-object table, bind contexts and the start-up calls that have
// nothing to do here. Nothing crosses the process: no class is started out of process and
// the tables live in this process only. Interfaces are `ComObject *` (com/comobject.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/com/com.h"

const HResult REGDB_E_CLASSNOTREG = (HResult)0x80040154;
const HResult CO_E_SERVER_EXEC_FAILURE = (HResult)0x80080005;
const HResult CO_E_DLLNOTFOUND = (HResult)0x800401F8;
const HResult CO_E_ERRORINDLL = (HResult)0x800401F9;
const HResult CO_E_OBJNOTREG = (HResult)0x800401FB;
const HResult MK_E_UNAVAILABLE = (HResult)0x800401E3;
const HResult MK_E_SYNTAX = (HResult)0x800401E4;

// Where a class may run (CLSCTX), how a registered class object is handed out (REGCLS), how
// the running-object table holds its objects (ACTIVEOBJECT).
const uint32_t CLSCTX_INPROC_SERVER = 1, CLSCTX_INPROC_HANDLER = 2, CLSCTX_LOCAL_SERVER = 4;
const uint32_t REGCLS_SINGLEUSE = 0, REGCLS_MULTIPLEUSE = 1, REGCLS_MULTI_SEPARATE = 2;
const uint32_t ACTIVEOBJECT_STRONG = 0, ACTIVEOBJECT_WEAK = 1;

extern const ComGuid IID_IClassFactory, IID_IBindCtx;

// The entry a server library exports: the class object of clsid, asked for iid.
typedef HResult (*ComDllGetClassObject)(const ComGuid *clsid, const ComGuid *iid, void **out);

// The class object of clsid asked for iid: first one this process registered, then the
// InprocServer32 library of HKEY_CLASSES_ROOT\CLSID\{clsid}, loaded once and kept for the life
// of the process. The library is loaded only from an absolute path to a regular file.
// REGDB_E_CLASSNOTREG for a class not registered (or whose library path is not such a path),
// CO_E_SERVER_EXEC_FAILURE for one with only LocalServer32, CO_E_DLLNOTFOUND when the library
// does not load, CO_E_ERRORINDLL when it lacks the export; *out null on failure.
HResult CoGetClassObject(const ComGuid *clsid, uint32_t clsctx, void *server_info,
                         const ComGuid *iid, ComObject **out);
// Enters a class object for clsid (one reference taken) and gives its cookie; a
// REGCLS_SINGLEUSE entry is handed out once, then no longer found.
HResult CoRegisterClassObject(const ComGuid *clsid, ComObject *object, uint32_t clsctx,
                              uint32_t flags, uint32_t *cookie);
// Removes the entry and releases its reference; CO_E_OBJNOTREG for an unknown cookie.
HResult CoRevokeClassObject(uint32_t cookie);

// The running-object table. GetActiveObject gives the object entered for clsid (AddRef'd) or
// MK_E_UNAVAILABLE; the table holds one reference per strong entry and none for a weak one.
HResult GetActiveObject(const ComGuid *clsid, void *reserved, ComObject **out);
HResult RegisterActiveObject(ComObject *object, const ComGuid *clsid, uint32_t flags,
                             uint32_t *cookie);
// CO_E_OBJNOTREG for an unknown cookie.
HResult RevokeActiveObject(uint32_t cookie, void *reserved);

// A new bind context (count 1): an object that only counts references.
HResult CreateBindCtx(uint32_t reserved, ComObject **out);
// No moniker can be parsed or bound here: MK_E_SYNTAX, nothing eaten, *out null.
HResult MkParseDisplayName(ComObject *bind_context, const char16_t *name, uint32_t *eaten,
                           ComObject **out);
HResult BindMoniker(ComObject *moniker, uint32_t reserved, const ComGuid *iid, ComObject **out);

// Start-up calls with nothing to do in one process: S_OK.
HResult OleInitialize(void *reserved);
HResult CoInitializeSecurity(void *descriptor, int32_t services, void *auth_services,
                             void *reserved1, uint32_t authn_level, uint32_t imp_level,
                             void *auth_list, uint32_t capabilities, void *reserved3);
HResult OleRun(ComObject *object);
HResult OleSetContainedObject(ComObject *object, int32_t contained);

// The user type name of a class: USERCLASSTYPE_FULL the class key's default value, the other
// forms its AuxUserType\<form> subkey's default value when there is one, else the full name.
// REGDB_E_CLASSNOTREG without a class key, REGDB_E_READREGDB when no name can be read.
const HResult REGDB_E_READREGDB = (HResult)0x80040150;
const uint32_t USERCLASSTYPE_FULL = 1, USERCLASSTYPE_SHORT = 2, USERCLASSTYPE_APPNAME = 3;
HResult OleRegGetUserType(const ComGuid *clsid, uint32_t form, std::u16string *out);

// A verb of a class: its number, name, menu flags and attributes.
struct ComOleVerb {
    int32_t verb;
    std::u16string name;
    uint32_t flags, attribs;
};
const HResult OLEOBJ_E_NOVERBS = (HResult)0x80040180;
// The class's verbs, from the subkeys of CLSID\{clsid}\Verb (the key name the number, the
// value "name,flags,attribs"), in number order; OLEOBJ_E_NOVERBS when there are none.
HResult OleRegEnumVerbs(const ComGuid *clsid, std::vector<ComOleVerb> *verbs);

// Forgets every registered class object and running object, releasing their references
// (the libraries stay loaded); for the end of a session and for tests.
void com_runtime_reset();
