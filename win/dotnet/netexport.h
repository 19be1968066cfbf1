// APL classes as .NET types: the .NET signatures of functions and fields declared through the
// events SetMethodInfo (556), GetMethodInfo (552), SetFieldInfo (803) and GetFieldInfo (804),
// and the check of the type names they give. Errors name the source "complus".
//
// Routines: net_set_method_info, net_get_method_info, net_set_field_info (declaring a field
// record), net_get_field_info; the signature kept beside the function as a hidden value
// (net_method_info_of); net_check_type_name with net_report_missing_type (event log, or a Yes/No
// question when interactive). The export (I-beam 2100 net_active_workspace, the file export
// net_export_assembly): classes given NetType objects, types with their base class and interfaces,
// constructors, methods, fields and events. net_empty_name_list; net_load_assembly_file and the
// assembly browser's net_load_assembly_dialog.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/window/user.h"
#include "memory/ws.h"

// The flags of a method's information.
enum NetMethodFlag : int32_t {
    NMF_PUBLIC = 0x1, NMF_CONSTRUCTOR = 0x2, NMF_METHOD = 0x4, NMF_PROPSET = 0x8, NMF_PROPGET = 0x10,
    NMF_VIRTUAL = 0x20, NMF_STATIC = 0x40, NMF_PROTECTED = 0x80, NMF_WEBMETHOD = 0x100,
    NMF_CLASS_CONSTRUCTOR = 0x200,
};
// The flags of a field SetFieldInfo declares (MemberFlags where the two meet).
enum NetFieldFlag : int32_t {
    NFF_PUBLIC = 0x1, NFF_VIRTUAL = 0x20, NFF_STATIC = 0x40, NFF_PROTECTED = 0x80, NFF_FINAL = 0x400,
};
// The parameter modifier bits.
enum NetParamMask : int32_t { NPM_IN = 1, NPM_OUT = 2, NPM_MODIFY = 4, NPM_OPTIONAL = 8 };

// The signature of one function: an empty return type is none; one type, name and mask per
// parameter; the property name of a PropGet or PropSet (empty for none).
struct NetMethodInfo {
    int32_t flags = NMF_METHOD;
    std::u16string result;
    std::vector<std::u16string> types, names;
    std::vector<int32_t> masks;
    std::u16string property;
};

// The signature recorded for the function name of the space; false (info left as a fresh
// record, Method alone) when none is.
bool net_method_info_of(Word space, const char16_t *name, NetMethodInfo *info);

// The signature kept for the function name of the space from now on (the one before replaced).
void net_method_info_store(Word space, const char16_t *name, const NetMethodInfo &info);

// The event handlers, on the message of the event being run for the GUI object index.
int net_set_method_info(Word index);
int net_get_method_info(Word index);
int net_set_field_info(Word index);
[[noreturn]] int net_get_field_info(Word index);

// Whether the space (found by its name in its parent) is exported: not an interface, a .NET
// type space, a private class or an instance; a NetType object's space, or a class without a
// GUI object and without a base class.
bool net_exportable_class(Word value);
// I-beam 2100: the pending classes built into the active workspace's assembly, kept in memory
// (the previous one released); Rslt 1 when it was built, else 0.
void net_active_workspace();
// The exported type of a class bound to a NetType object: the object's second slot, else found
// once through the bridge (slot 81) — inside the enclosing class's exported type by the class's
// name, or by its dotted path from the root — and kept there; 0 when none.
uint64_t net_nested_type(Word cls);
// The bound-file builder's ".NET Assembly" export into the output file of the options; 1 when
// written.
struct BindOptions;
int net_export_assembly(BindOptions *options);
// The NetType object that makes the APL object of a new instance (object, a .NET reference) of
// an exported type whose constructor names index: the object of that index when its class is
// exported under the instance's type name, else the one whose class is (an interpreter that
// loaded the exporting workspace numbers its objects anew), else index.
Word net_export_object(Word index, uint64_t object);

// The metadata viewer's "Browse .NET Assembly": the file chosen in the open-file dialog loaded
// through slot 37 (net_load_assembly_file); nothing when none was chosen.
void net_load_assembly_dialog(QwHwnd owner);
// Loads an assembly file into the running thread's domain: 1 when loaded, else 0 after "The
// assembly could not be loaded. The error reported was: ..." in the Status window.
int net_load_assembly_file(const std::u16string &path);

// A new empty list of names (an empty nested vector of texts), for the member-definition
// dialog's lists.
Word *net_empty_name_list();

// DOMAIN ERROR (line 2652) after the report when the non-empty type name neither names a
// class the export makes a type of (seen from space, a class or NetType space, and the spaces
// around it) nor resolves through ⎕USING.
void net_check_type_name(const std::u16string &name, Word space);
// Whether a type name is empty, names such a class or resolves through ⎕USING (no report).
bool net_type_resolves(const std::u16string &name, Word space);
// The full name of the type the export makes of the class a type name denotes, seen from
// space and the spaces around it; empty when it names no class that is exported.
std::u16string net_exported_type_name(Word space, const std::u16string &name);
// The report of a type name that does not resolve, with the ⎕USING entries: to the event log
// when not interactive (or no message box may show), answering 1; else a Yes/No question,
// Yes 1 and No 0.
int net_report_missing_type(const std::u16string &name, bool interactive);
// The report's text.
std::u16string net_missing_type_text(const std::u16string &name);
