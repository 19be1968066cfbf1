// The type library of a workspace's served classes, generated from the workspace: per served
// object a dispinterface of its exported functions and variables (XDisp), one of its events
// (XEvents) and a coclass joining them, each member checked and reported in the Status window
// ("Exported function Add (DISPID: 0)." or "Can't export ..." with the refusal's text). The
// library is written with the type-information writer (host/com/typelib.h) to a ".tlb" beside
// the workspace; register.h registers it and the classes.
//
// Routines: olesrv_typelib_guid (RootTable slot 40, made once and saved with the workspace),
// olesrv_typelib_file, olesrv_create_typelib, olesrv_describe_object, olesrv_add_dispinterface,
// olesrv_add_coclass, olesrv_add_function, olesrv_add_variable, olesrv_report_export.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "com/comobject.h"
#include "memory/ws.h"

// RootTable slot of the workspace's type-library GUID (its braced text).
const int RT_TYPELIB_GUID = 40;
// Refusal codes of a member (0 exported).
enum ExportRefusal {
    EXPORT_OK = 0, EXPORT_DYADIC = 1, EXPORT_EXTERNAL_FN = 2, EXPORT_DERIVED = 3, EXPORT_DFN = 4,
    EXPORT_EXTERNAL_VAR = 5, EXPORT_SHARED_VAR = 6, EXPORT_MISSING = 7, EXPORT_UNKNOWN = 8, EXPORT_TOO_LONG = 9,
    EXPORT_CALL_FAILED = 10,
};
// Members' names longer than this are refused; the file name's characters.
const size_t EXPORT_NAME_MAX = 128, TYPELIB_FILE_MAX = 259;
// The DISPID of the first event without one of its own.
const int32_t EXPORT_EVENT_DISPID_BASE = 0x1000000;

// The workspace's type-library GUID, made (UuidCreate) and kept in the workspace on first use.
ComGuid olesrv_typelib_guid();
// The same as a new braced text vector (TypeLibID's value). New.
Word *olesrv_typelib_guid_value();
// The full path of ⎕WSID: a relative name taken from the current folder, "." and ".." resolved.
std::u16string olesrv_workspace_file();
// The library's file: the full path of ⎕WSID with its extension (a "." after the last
// separator) replaced by ".tlb", else ".tlb" appended; at most size - 1 characters and a 0.
// Answers the length.
size_t olesrv_typelib_file(char16_t *buffer, size_t size);
// A new library to be written to the file (its name, doc string, GUID and version set), or null
// after reporting nothing more than "Saving type information in ...".
ComObject *olesrv_create_typelib(const char16_t *file);
// The object's dispinterface, event interface and coclass described into the library (nested
// OLEServers first, registered without registry entries); 0 or E_FAIL. An APL error inside
// (WS FULL) ends the object with E_FAIL, the current space restored.
HResult olesrv_describe_object(ComObject *lib, Word index, const ComGuid &clsid, const ComGuid &dispinterface,
                               const ComGuid &events, const char16_t *name, const char16_t *help_file,
                               const char16_t *command);
// A dispatch interface named name + suffix implementing IDispatch (counted), or null.
ComObject *olesrv_add_dispinterface(ComObject *lib, const char16_t *name, const ComGuid &guid,
                                    const char16_t *suffix);
// The coclass of the two interfaces: 0 or a failing HRESULT.
HResult olesrv_add_coclass(ComObject *lib, ComObject *disp, ComObject *events, const ComGuid &clsid,
                           const char16_t *name, bool control);
// One member: the refusal code. definition: an ExportDef or null; fn_value: the function (0 for
// an event); valence: the function's class word (bit 2 a right argument, bit 5 a result).
int olesrv_add_function(ComObject *ti, uint32_t index, int32_t dispid, Word *definition, const char16_t *name,
                        Word fn_value, uint32_t valence, int count);
int olesrv_add_variable(ComObject *ti, uint32_t index, int32_t dispid, const char16_t *name, Word value);
// The Status-window line of one member (kind "function", "variable" or "event").
void olesrv_report_export(const char16_t *name, const char16_t *kind, int code, int32_t dispid);
