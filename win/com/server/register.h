// Registration of the workspace's served classes (OLEServer and ActiveXControl) under
// HKEY_CLASSES_ROOT of the class registry (host/system/registry.h): the ProgID and CLSID keys,
// the control keys and the type library's keys, written and removed again, each step reported
// as a line of the Status window with its key path; the type-library file (tlbgen.h) written
// beside the workspace and registered, and deleted by unregistration. Also the OutOfProcessServer
// bind target, which registers the workspace under the bind record's command line.
//
// Registry helpers answer 0 or an errno value of the settings store; their messages name the
// Windows error ("ERROR_FILE_NOT_FOUND" for a missing key). "LocalServer32" and the other
// values are data only: nothing here starts a process.
//
// Routines: olesrv_register_all, olesrv_register_object, olesrv_update_registry,
// olesrv_write_registry, olesrv_unregister_all, olesrv_delete_class, olesrv_register_command,
// olesrv_progid, the helpers olesrv_reg_open, olesrv_reg_enum, olesrv_reg_delete,
// olesrv_reg_create, olesrv_delete_tree, olesrv_typelib_in_use; bind_out_of_process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "com/comobject.h"
#include "memory/ws.h"

struct RegistryKey;
struct BindOptions;

// Served names are cut to this in ProgIDs and descriptions.
const size_t OLESRV_PROGID_NAME_MAX = 31;
// Characters of a registry message's key path before it is cut with "\...".
const size_t OLESRV_REG_PATH_MAX = 256;
// The server command of OLERegister.
const size_t OLESRV_COMMAND_MAX = 780;
// The busy counter: the wait cursor shows while it is above 0.
extern int32_t olesrv_busy;

// Every served object's type information written into the workspace's library, and with
// do_register the registry entries (server command S) and the library registered: 1, or 0
// after reporting why.
int olesrv_register_all(int do_register, const char16_t *command);
// One object into the library (its type-library GUID made the workspace's), with do_register
// its registry entries too: 1, or 0 ("Error Saving <name>").
int olesrv_register_object(ComObject *lib, Word index, int do_register, const char16_t *command);
// The object's registry entries with the server command and bitmap index: 0 or E_FAIL.
HResult olesrv_update_registry(Word index, const char16_t *command, int bitmap);
HResult olesrv_write_registry(const char16_t *served, const ComGuid &clsid, const ComGuid &typelib,
                              const ComGuid &dispinterface, const ComGuid &events, const char16_t *progid,
                              const char16_t *description, const char16_t *command, bool nested, bool control,
                              int bitmap);
// Every served object's entries and the library file removed: 0, or the HRESULT of the first
// class whose removal failed.
HResult olesrv_unregister_all();
// The keys of one class: its ProgID, its CLSID (and the one the ProgID names), the interfaces
// and the library (null GUIDs are not removed). 0 or the failing HRESULT.
HResult olesrv_delete_class(const char16_t *progid, const ComGuid *clsid, const ComGuid *dispinterface,
                            const ComGuid *typelib);
// OLERegister's server command (the program, the argument, the workspace file) registered.
int olesrv_register_command(const char16_t *argument);
// The ProgID and description of the object ("quorva.N", "Quorva N Object"; a control's
// "Quorva.N.NCtrl.1", "Quorva N Control"), N the served name's first 31 characters.
void olesrv_progid(Word index, std::u16string *progid, std::u16string *description);

// Registry helpers over HKEY_CLASSES_ROOT; path is the parent's text for messages.
int olesrv_reg_open(RegistryKey *parent, const std::u16string &path, const char16_t *sub, int access,
                    RegistryKey **out);
int olesrv_reg_enum(RegistryKey *key, const std::u16string &path, size_t index, std::u16string *name);
int olesrv_reg_delete(RegistryKey *parent, const std::u16string &path, const char16_t *sub);
// Creates (opens) the subkey and, with a value, sets its default text; the key kept in *out
// when out is given, else closed.
int olesrv_reg_create(RegistryKey *parent, const std::u16string &path, const char16_t *sub, const char16_t *value,
                      RegistryKey **out = nullptr);
int olesrv_delete_tree(RegistryKey *parent, const std::u16string &path, const char16_t *sub);
// Whether a subkey of HKEY_CLASSES_ROOT\<root> has a "TypeLib" naming the GUID text (a root
// that cannot be opened: yes).
bool olesrv_typelib_in_use(const char16_t *guid_text, const char16_t *root);

// The OutOfProcessServer target of Bind: −1 after its message box.
int bind_out_of_process(BindOptions *options, Word *version_root);
