// OCX classes: the OCXClass object that stands for one ActiveX control class (its CLSID, class
// factory and type library), the members that describe OCX and OLE objects (VerbList, HelpFile,
// ToolboxBitmap, PropList, ShowHelp), the Set…Info methods that define members and the Get…Info
// methods that describe them, and a member's description learnt from the control's type
// information on demand. Interpreter thread only.
//
// Routines: OcxClassRecord; ocx_class_create, ocx_class_release, ocx_class_of,
// ocx_class_record_of, ocx_class_factory, ocx_class_set_factory, ocx_class_add_control;
// ocx_verb_list, ocx_help_file, ocx_toolbox_bitmap, ocx_prop_list; ocx_show_help,
// help_show_file; ocx_set_member_info, ocx_parse_member_info, ocx_parse_info_item,
// ocx_define_member, ocx_member_info, ocx_type_info_rows; ocx_learn_member,
// ocx_learn_member_by_memid, typeinfo_inherited_function_count; ocx_drop_library_caches;
// ocx_member_search.
#pragma once

#include <cstddef>
#include <cstdint>

#include "com/comobject.h"
#include "com/membercall.h"
#include "host/com/oleaut.h"
#include "host/com/typelib.h"
#include "memory/ws.h"

// One per OCXClass (C heap, zero-filled): the class factory (counted), the CLSID, a count that
// starts at 1 and that each OCXControl made under the class adds to, and the help file of the
// class's type library (C heap, or null).
struct OcxClassRecord {
    ComObject *factory;
    ComGuid clsid;
    int32_t count;
    char16_t *help_file;
};

// Resolves the class of an OCXClass, keeps its factory and binds its registered type library:
// 0, or 414 and 415 (the class does not resolve), 416 (no class object; the HRESULT is the root's
// LastError). *record: the class record.
int ocx_class_create(Word index, uint64_t *record);
// An OCXClass, or an OCXControl standing for its class: one count of the class record given
// back; at none the class's event sinks, help text, factory and record are freed.
void ocx_class_release(Word index);
// The OCXClass an OCXControl was made under; an OCXClass or OLEClient answers itself; 0 else.
Word ocx_class_of(Word index);
// The class record of an OCXClass or of an OCXControl's class; null for others.
OcxClassRecord *ocx_class_record_of(Word index);
// The factory of an OCXClass's record (uncounted); ocx_class_set_factory puts one (counted) into
// a record made for the object when it has none, as a test does.
ComObject *ocx_class_factory(Word index);
void ocx_class_set_factory(Word index, ComObject *factory);
// A new control of the class: the record's count raised; answers the record (null: none).
OcxClassRecord *ocx_class_add_control(Word cls);

// VerbList, HelpFile, ToolboxBitmap and PropList of an OCX object (counted values).
Word ocx_verb_list(Word index);
Word ocx_help_file(Word index);
Word ocx_toolbox_bitmap(Word index);
Word ocx_prop_list(Word index);

// ShowHelp with its argument (the method's parameter): 1, or APL errors of source "ocxclass".
int ocx_show_help(Word index, Word argument);
// The help file shown: a message when it does not exist (0); HTML Help for a ".CHM" file, else
// the WinHelp request. Answers what the help layer answered.
intptr_t help_show_file(const char16_t *file, uint32_t context);

// Set…Info: defines the member from the member-information array in the scratch register
// (reg_ctx.scratch, consumed). 1 on success, 0 when the dispatcher is to signal its error.
int ocx_set_member_info(Word index, const char16_t *name, int32_t invoke_kind, int32_t function_index, int32_t dispid,
                        int32_t help_context, const char16_t *second_name, int export_kind);
// The array's items into the call: 0, or the error number (4 RANK, 5 LENGTH, 11 DOMAIN).
int ocx_parse_member_info(Word index, Word array, MemberCall *call);
int ocx_parse_info_item(Word index, Word item, ParamNode **node, bool *optional);
// An OCX object's member defined in its interface (kind 1 method, 2, 4, 8, 0x8000000E property):
// 1, or 0 when the array does not parse.
int ocx_define_member(Word index, const char16_t *name, uint32_t kind, int32_t function_index, Word array);
// Get…Info of one name (mode 0 methods, 1 properties, 2 events): the description in the result
// register. 1.
int ocx_member_info(Word index, const char16_t *name, size_t length, int mode);

// A member of an OCX object learnt from its dispatch's type information: 1 when added.
int ocx_learn_member(Word index, const char16_t *name);
// The member of the memid added to the object's generated types: S_OK, or E_FAIL (also without
// ITypeInfo2).
HResult ocx_learn_member_by_memid(Word index, ComObject *typeinfo, MEMBERID id);
// The function counts of every interface the type inherits, recursively.
uint32_t typeinfo_inherited_function_count(ComObject *typeinfo);

// At a life-cycle event: when the list of loaded libraries has become empty since the last
// call, every OCXClass, OCXControl and OLEClient releases the library and interface its block
// keeps (words 14 and 15).
void ocx_drop_library_caches();

// The member search of the GUI's property lookup for OCX objects: an OCXControl being made
// (index 0) or not yet bound looks in its class's interface.
int ocx_member_search(Word index, const char16_t *name, bool had_index);
