// Read-only lookups of COM classes and interfaces under HKEY_CLASSES_ROOT of the settings
// store: the registered controls and servers, the CLSID of a ProgID or class description, the
// IID of an interface name, registered type libraries, a control's toolbox bitmap and the
// in-process start option. Every lookup fails softly: keys that do not open are skipped,
// values that cannot be read (or do not fit 256 characters) give the failure result.
//
// Routines: the rows of registered controls and servers (reg_control_rows, reg_server_rows, and as
// the Root's lists olesrv_list_controls, olesrv_list_servers), reg_clsid_by_progid,
// reg_clsid_by_description, reg_iid_by_name, reg_typelib_of, reg_toolbox_bitmap,
// reg_no_ole_initialize; reg_type_info_of (null) and reg_is_automation_iid (IID_IDispatch only)
// until type libraries load.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/com/com.h"
#include "memory/ws.h"

// A row of the class lists: (description, CLSID) for a control, (ProgID, CLSID) for a server.
struct RegClassRow {
    std::u16string name, clsid;
};
// The classes under CLSID with a "Control" subkey and a readable description, in key order.
void reg_control_rows(std::vector<RegClassRow> *rows);
// The ProgIDs whose "CLSID" subkey names a class key that exists and is not a control.
void reg_server_rows(std::vector<RegClassRow> *rows);

// The lists of the Root's OLEControls and OLEServers: the rows as pairs of character vectors
// in a nested vector in the scratch root (room for a multiple of ten rows); the number of
// rows. ole_list_finish cuts the list to its rows.
Word olesrv_list_controls();
Word olesrv_list_servers();

// The CLSID of a ProgID's "CLSID" subkey; failing that, reg_clsid_by_description's answer.
HResult reg_clsid_by_progid(const char16_t *text, ComGuid *out);
// The CLSID of the first class whose description equals text ignoring case: CLSIDFromString's
// answer on its key name; COM_E_INVALIDARG when none is equal.
HResult reg_clsid_by_description(const char16_t *text, ComGuid *out);
// The IID of the first interface whose name (default value) equals name ignoring case: 1, or 0.
int reg_iid_by_name(const char16_t *name, ComGuid *out);
// The type library registered for a class, else for an interface, with its version ("Version"
// subkey, else the TypeLib key's value "Version", else 1.0): 1, or 0 when there is none.
int reg_typelib_of(const ComGuid &guid, ComGuid *lib, int32_t *major, int32_t *minor);
// A control's ToolboxBitmap32 "file,index": the file into file (size units with its NUL) and
// the index; 1 when both parts were found.
int reg_toolbox_bitmap(const ComGuid &clsid, char16_t *file, size_t size, int32_t *index);
// The DWORD "NoOleInitialize" of the class's InprocServer32 key into *value (size bytes of
// room): 0 when it was read, else an errno value.
int reg_no_ole_initialize(const ComGuid &clsid, size_t size, uint32_t *value);
// The type information (counted) of a class or interface through its registered type library
// (the dual interface's dispatch view); null when none is registered or it cannot be loaded.
ComObject *reg_type_info_of(const ComGuid &guid);
// Whether calls through the interface can be made by IDispatch: 1 for IID_IDispatch, a
// dispinterface or a dual interface; else 0.
int reg_is_automation_iid(const ComGuid &iid);
