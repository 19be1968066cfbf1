// Export definitions of the members an OLEServer, an ActiveXControl or a NetType offers to the
// outside world: per object three lists (methods, events, properties) of definitions holding a
// member's name, signature, help, property name, dispatch flags and DISPID; their lookups and
// storage, the signature in its editing form (an n-by-4 matrix), the checks before a
// definition is stored with their warning box, the list values of ExportedFns, ExportedVars
// and ExportedEvents (and of MethodList, PropList and EventList of a serving object), and the
// definitions of events imported from a hosted control's type library (as MemberCalls,
// membercall.h).
//
// Records are workspace frame blocks (kind 5, subtype 0x1F, type word 0x51F5), counted: word 3
// the link (the next record of a chain, counted), word 4 the value-slot count, the slots from
// word 5, then raw words. Routines that answer a record answer it uncounted unless they say
// "new". Everything runs on the interpreter thread and may raise WS FULL; a new definition is
// linked into its list only once it is complete.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "com/membercall.h"
#include "memory/ws.h"

const Word EXPORT_RECORD_TYPE = 0x51F5;
const int EXPORT_RECORD_SUBTYPE = 0x1F;

// Member kinds, and the held slots of the object that keep their lists (the staged items of
// ExportedFns, ExportedVars and ExportedEvents).
enum ExportKind { EXPORT_METHODS = 0, EXPORT_EVENTS = 1, EXPORT_PROPERTIES = 2 };
const int EXPORT_SLOT_FNS = 47, EXPORT_SLOT_VARS = 48, EXPORT_SLOT_EVENTS = 49;

// ExportList: slot 0 the first definition; then the list flag (0 made one by one, 1 from a list
// of names, 2 from a nonzero number: everything counts as exported).
enum ExportListWord { EL_FIRST = 5, EL_FLAG = 6, EXPORT_LIST_WORDS = 7 };
// ExportDef: name, signature, HelpRef, property name; the member flags; the DISPID.
enum ExportDefWord {
    ED_NEXT = 3, ED_NAME = 5, ED_SIGNATURE = 6, ED_HELP = 7, ED_PROPERTY = 8, ED_FLAGS = 9, ED_DISPID = 10,
    EXPORT_DEF_WORDS = 11,
};
// HelpRef: the help string; the help context id (-1 none).
enum HelpRefWord { HR_STRING = 5, HR_CONTEXT = 6, HELP_REF_WORDS = 7 };

// Member flags: the dispatch flags, and the mark of a definition kept but not exported.
const uint64_t DISPATCH_METHOD = 1, DISPATCH_PROPERTYGET = 2, DISPATCH_PROPERTYPUT = 4,
               DISPATCH_PROPERTYPUTREF = 8;
const uint64_t EXPORT_NOT_EXPORTED = (uint64_t)1 << 62;
const Word EXPORT_NO_DISPID = 0xFFFFFFFF;

// Signature of n rows (row 0 the result): COM form 2n slots (names, then the names of hosted
// control classes or null) and n type words (VARTYPE bits 0-11, VT_VECTOR/VT_ARRAY/VT_PTR,
// bit 63 optional); .NET form 3n slots (names, null, type texts) and no raw words.
const uint64_t SIGNATURE_OPTIONAL = (uint64_t)1 << 63;
const uint64_t SIGNATURE_MODIFIERS = 0xF000;  // VT_VECTOR 0x1000, VT_ARRAY 0x2000, VT_PTR 0x4000
bool signature_is_net(const Word *signature);
Word signature_rows(const Word *signature);
inline Word &signature_name(Word *s, Word row) { return s[5 + row]; }
inline Word &signature_class(Word *s, Word row) { return s[5 + signature_rows(s) + row]; }
inline Word &signature_type(Word *s, Word row) { return s[5 + 2 * signature_rows(s) + row]; }  // COM: raw; .NET: text slot

// What the object-properties dialog hands over for one member.
struct MemberEditRecord {
    uint64_t owner;          // the window message boxes are owned by
    char16_t name[256];
    char16_t help[256];
    int32_t help_context;
    char16_t property[256];  // the property of a get or put function
    int32_t kind;
    int32_t flags;           // dispatch flags
    int32_t found;           // set by export_read
};

// The characters of a simple character array (a name, a property name), empty for anything else.
std::u16string export_text(Word v);

// ---- Lookups and storage (object: GUI object index) ----

// The kind's ExportList of the object, a value ⎕WS left there compiled first; null for none.
Word *export_list_get(Word object, int kind);
// 1 with the definition of the list's chain named exactly so in *out; else 0 and null.
int export_find(Word *list, const char16_t *name, size_t length, Word **out);
// The method definition of the name that is exported, or null.
Word *export_find_exported(Word object, const char16_t *name, size_t length);
// A new definition holding the name (counted; 0 for none), flags 0, no DISPID.
Word *export_def_new(Word name);
// A new HelpRef of the string (counted) and id; null when the string is null or empty and the
// id is -1.
Word *help_ref_new(Word string, int64_t context);
// The kind's definition of the name, made (and its list, flag 0) when missing: a new one first
// in the chain.
Word *export_define(Word object, const char16_t *name, size_t length, int kind);
// 1 when a definition of the name was unlinked and released.
int export_delete(Word object, const char16_t *name, size_t length, int kind);
// The found flag: the record's name, property, help, help context (-1 without help) and flags
// filled from the definition.
int export_read(Word object, const char16_t *name, int kind, MemberEditRecord *record);
// Stores the member as the record and the signature matrix say: 6 when stored, else the answer
// that stopped it (nothing stored then). symbol: the function's entry (a NetType's method).
int export_write(Word object, Word *symbol, MemberEditRecord *record, Word matrix);
// The 16-bit type code of a row (0 the result) of the definition's COM signature; 12
// (VT_VARIANT) without a definition, a signature or the row.
uint16_t export_param_type(const Word *definition, Word position);
// True with the first definition of the chain whose flags share a bit with mask and whose
// property name is the name; *out null when none.
bool export_find_accessor(Word *first, uint64_t mask, const char16_t *name, size_t length, Word **out);
int signature_optional_count(Word *signature);
// The name of the function a client's call runs: for a property get (2) or put (4, 8) the
// method whose definition (flagged 2, or 4) implements the property, else the name itself.
std::u16string export_resolve_call(Word object, const char16_t *name, size_t length, uint32_t invoke);

// ---- Lists and values ----

// The value in the slot (a root) replaced by a new ExportList: a nested vector gives one
// definition per item in order, each with the flags (list flag 1); anything else none (list
// flag 2 when its first item is a nonzero number, else 1).
void export_list_compile(Word *slot, uint64_t flags);
// The APL value of an ExportList: the names of its exported definitions in chain order; none:
// 1 when the list flag has bit 2, else 0. New.
Word *export_list_value(Word *list);
// The value ⎕WG gives of the kind's list: the list's value, or without a list 1 (methods and
// properties of an OLEServer), 0 (of an ActiveXControl) or an empty text (events). New.
Word *export_list_property_value(Word object, int kind);
// ⎕WG of a serving object's ExportedFns, ExportedVars, ExportedEvents, and of its MethodList,
// PropList and EventList while it has a list of that kind: the list's value (new); null for
// anything else, which the class's own rows answer.
Word *export_list_getter(Word object, int cls, int property);
// The held slot of the kind's list.
int export_list_slot(int kind);
// The value (checked when it was staged) compiled into the object's list of the kind.
void export_list_store(Word object, int kind, Word value);
// The staged value of the kind (⎕WS) taken from the staging record and stored.
void export_list_apply(Word object, int kind);
// ExportedFns, ExportedVars, ExportedEvents (318-320), and MethodList, PropList, EventList
// (446, 449, 448) of an OLEServer or ActiveXControl: the kind; -1 for any other property.
int export_list_kind_of(int cls, int property);
// Calls fn for each exported definition, kinds in the order methods, properties, events; the
// definition held meanwhile.
void export_for_each(Word object, void (*fn)(Word object, int kind, Word *definition, void *data), void *data);
// CB_ADDSTRING of the names (up to 255 characters) of the kind's exported definitions.
void export_names_to_combo(Word object, uint64_t combo, int kind);
// CB_ADDSTRING of the functions (kind 0) or variables (kind 2) of the object's space not yet
// exported; nothing for events.
void export_candidates_to_combo(Word object, uint64_t combo, int kind);

// ---- Signatures ----

// A new Signature of the n-by-4 matrix (name, type text, modifier text, optional).
Word *signature_store(Word matrix, bool net);
// A new matrix of a COM or .NET signature (of a member of the kind).
Word *signature_to_matrix(Word *signature, int kind, bool net);
// A new matrix of a member without a definition (function flags as export_fn_flags).
Word *signature_default(int kind, uint32_t fn_flags, bool net);
// The matrix the signature grid shows for the named member.
Word *signature_for_editing(Word object, Word *symbol, int kind, uint32_t fn_flags);
// The class word of the named defined function of the object's space: 0x20 it returns a
// result, 0x4 it takes a right argument; 0 for any other name.
uint32_t export_fn_flags(Word object, const char16_t *name, size_t length);

// ---- Events of hosted controls ----

// A new MemberCall for firing the event, null when it has no definition. The caller sets the
// DISPID and invoke kind and frees it (member_call_free).
MemberCall *member_call_of_event(Word object, const char16_t *name, size_t length);
// A new COM signature of the call's description.
Word *signature_from_member_call(const MemberCall *call);
// Defines or updates the member from a type library's description.
void export_define_from_member_call(Word object, int kind, const MemberCall *call, const char16_t *property);
// The GUI object (a hosted control class) whose type a parameter's type record is; 0 for none.
// Filled by the hosting layer; null until then.
extern Word (*export_control_of_type)(Word type_record);
// 1 when the member is defined, with its syntax in Rslt: (help, result type) then one (name,
// type) pair per parameter, an optional COM parameter's name in brackets.
int member_syntax(Word object, int kind, const char16_t *name, size_t length);

// ---- Checks ----

// The problems of the record and matrix (1 an unnamed optional row, 2 a property function
// without a property name) shown in the warning box: 2; none: 6.
int export_validate(const MemberEditRecord *record, Word matrix);
// The box of the problems: each line with CR LF, caption "COM Export Warning - [name]", OK
// only. Answers 2.
int export_warning(uint64_t owner, int problems, const char16_t *name);
// The check of a value given for an exported list: DOMAIN ERROR for a simple character array, a
// number where numbers are not allowed or one other than 0 and 1; LENGTH ERROR for more than
// one number; the text-list check (RANK, DOMAIN ERROR) for a nested array.
void olesrv_check_export_list(Word value, bool numbers_allowed);
