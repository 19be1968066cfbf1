// The workspace's copy of COM type information: reference-counted records in the heap for
// libraries, enumerations, dispatch and event interfaces, coclasses, member tables, type
// records, links and member handles, the list that holds the libraries (RootTable slot 41), and
// the questions asked of them (member lookup, descriptions, event numbering, generated members).
//
// Every record is a frame block as frame_new makes it: size, count, type word (0x5005 | subtype
// << 4), link word (the next record of the list that owns it, newest first), n, n value slots,
// then raw words. A list holds one reference to each of its records through the link words.
//
//   subtype  record                       slots               raw words
//   0x2C     TypeLibRecord                6                   TypeLibRaw
//   0x30     EnumNode                     2                   EnumRaw
//   0x31     InterfaceNode (event)        6                   InterfaceRaw
//   0x32     CoClassNode                  3                   CoClassRaw
//   0x33     MemberTable                  3 per member        one MemberInfo per member
//   0x34     TypeRecord                   1 per entry         one TypeEntry per entry, two a word
//   0x35     LinkNode                     1                   none
//   0x36     MemberHandle                 7                   8 indices
//   0x37     InterfaceNode (dispatch)     6                   InterfaceRaw
//
// Who holds what: the list holds the libraries; a library its nodes through its lists; an
// interface its tables; a table its type records and name vectors; a type record the nodes its
// types name (of any library); a library LinkNodes to the libraries it refers to; a coclass
// LinkNodes to its interfaces. An OLEClient or hosted control's GUI block holds its library
// (word 14) and interface (word 15). Types that name their own interface make cycles, which only
// tlib_unload breaks.
//
// Routines by file: tlibrec.cpp the records (constructors, finders, caches, unloading);
// tlibread.cpp reading type information into them; tlibload.cpp the registry of installed
// libraries, loading and unloading them on request, ListTypeLibs and DeleteTypeLib; tliblookup.cpp member lookup, lists,
// descriptions and events; tlibgen.cpp the generated-types library, generated members and member
// definitions. Interpreter thread only; no routine takes a lock.
//
// Ownership: routines that take a "holder" take a slot (a LocalRoot's value or a record's slot)
// that keeps the record alive across allocations, since compaction moves blocks. Results said to
// be borrowed are held by their list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "com/comobject.h"
#include "host/com/oleaut.h"
#include "host/com/typelib.h"
#include "memory/regs.h"

// ---- Records ----

enum TlibSubtype {
    TLIB_LIBRARY = 0x2C, TLIB_ENUM = 0x30, TLIB_EVENT_INTERFACE = 0x31, TLIB_COCLASS = 0x32, TLIB_TABLE = 0x33,
    TLIB_TYPES = 0x34, TLIB_LINK = 0x35, TLIB_HANDLE = 0x36, TLIB_INTERFACE = 0x37,
};
const int RT_LIBRARY_LIST = 41;  // RootTable slot: LibraryList, newest first

// TypeLibRecord: slots, then raw words.
enum TlibLibrarySlot { TL_NAME, TL_INTERFACES, TL_ENUMS, TL_COCLASSES, TL_EVENTS, TL_LINKS, TL_SLOTS };
struct TypeLibRaw {
    ComGuid libid;
    int32_t live;  // always 1
    int32_t major, minor;
    int32_t locale;
    ComObject *typelib;  // null until first needed, then held until released
    int32_t flags;       // the reading flags the library was read with
    int32_t spare;
};
// EnumNode: name; constants (n by 3 nested matrix of rows (name, help string, value)).
enum TlibEnumSlot { EN_NAME, EN_CONSTANTS, EN_SLOTS };
struct EnumRaw {
    ComGuid guid;
    ComObject *typeinfo;
    int32_t value_type;  // the VARTYPE of the last constant read
    int32_t spare;
};
// InterfaceNode: name and the five member tables (null when the interface has none of a kind).
enum TlibInterfaceSlot { IF_NAME, IF_PROPERTIES, IF_PUTS, IF_GETS, IF_PUTREFS, IF_METHODS, IF_SLOTS };
const int32_t IFF_MEMBERS_READ = 1;  // InterfaceRaw flags bit 0: the members have been read
struct InterfaceRaw {
    ComGuid iid;
    ComObject *typeinfo;
    int32_t flags;
    int32_t spare;
};
// CoClassNode: name; LinkNodes to the interfaces it implements; LinkNodes to its event sets.
enum TlibCoClassSlot { CC_NAME, CC_INTERFACES, CC_EVENTS, CC_SLOTS };
struct CoClassRaw {
    ComGuid clsid;
    ComObject *typeinfo;
};
// MemberTable: three slots per member (parameters TypeRecord or null, result TypeRecord of one
// entry, names: the member's name and each parameter's, each followed by NUL), then one info
// word per member.
enum TlibMemberSlot { MS_PARAMS, MS_RESULT, MS_NAMES, MS_SLOTS };
const uint8_t MF_GENERATED = 1, MF_CUSTOM_INVKIND = 2;  // MemberInfo flags
struct MemberInfo {
    int32_t dispid;
    uint8_t optional;
    uint8_t flags;
    int16_t function_index;
};
// TypeRecord: one slot per entry (the node the entry's type names, or null), then the entries.
struct TypeEntry {
    int16_t code;    // TypeCode
    uint16_t flags;  // PARAMFLAG bits; TE_VARARG marks an entry added for a variable argument list
};
const uint16_t TE_VARARG = 0x8000;
// MemberHandle: the slots of a MemberLookup kept in the heap (method, property, get, put,
// putref, the constant's or enumeration's node, event), then the indices of method, property,
// get, put, putref, constant, enumeration and event.
const int MH_SLOTS = 7, MH_INDICES = 8;
static_assert(sizeof(TypeLibRaw) == 48 && sizeof(EnumRaw) == 32 && sizeof(InterfaceRaw) == 32);
static_assert(sizeof(CoClassRaw) == 24 && sizeof(MemberInfo) == 8 && sizeof(TypeEntry) == 4);

// TypeCodes beyond the VARTYPEs (named by the VARTYPE name table).
enum : int16_t {
    TC_COLOR = 0x100, TC_HANDLE = 0x101, TC_COORD = 0x102, TC_PICTURE = 0x103, TC_FONT = 0x104,
    TC_UNSUPPORTED = 0x105, TC_STRUCTURE = 0x107, TC_COCLASS = 0x108,
};
// The user-defined types that resolve to a program code by the GUID of the alias or interface.
struct KnownAlias {
    const char16_t *name;
    int16_t code;
    const char16_t *guid;  // null: never matches
};
const int KNOWN_ALIASES = 6;
extern const KnownAlias KnownAliasTable[KNOWN_ALIASES];

// The generated-types library's fixed LIBID (version 1.0): the program's own.
extern const ComGuid LIBID_GENERATED_TYPES;

// ---- Access ----

inline Word *tlib_rec(Word r) { return ws_ptr(r); }
inline int tlib_subtype(Word r) { return (int)((ws_ptr(r)[2] >> 4) & 0xFF); }
inline Word tlib_slot_count(Word r) { return ws_ptr(r)[4]; }
inline Word &tlib_slot(Word r, Word i) { return ws_ptr(r)[5 + i]; }
inline Word &tlib_next(Word r) { return ws_ptr(r)[3]; }
template <class T> inline T *tlib_raw(Word r) {
    Word *p = ws_ptr(r);
    return reinterpret_cast<T *>(p + 5 + p[4]);
}
inline TypeLibRaw *tlib_lib_raw(Word r) { return tlib_raw<TypeLibRaw>(r); }
inline EnumRaw *tlib_enum_raw(Word r) { return tlib_raw<EnumRaw>(r); }
inline InterfaceRaw *tlib_if_raw(Word r) { return tlib_raw<InterfaceRaw>(r); }
inline CoClassRaw *tlib_cc_raw(Word r) { return tlib_raw<CoClassRaw>(r); }
inline bool tlib_is(Word r, int subtype) {
    return ws_is_block(r) && ws_kind(ws_ptr(r)) == 5 && tlib_subtype(r) == subtype && ((ws_ptr(r)[2] >> 12) & 15) == 5;
}
inline bool tlib_is_interface(Word r) { return tlib_is(r, TLIB_INTERFACE) || tlib_is(r, TLIB_EVENT_INTERFACE); }
// The GUID of an enumeration, interface or coclass node (all keep it first among their raw words).
inline ComGuid *tlib_node_guid(Word r) { return tlib_raw<ComGuid>(r); }

// Members of a table.
inline Word tlib_members(Word table) { return ws_is_block(table) ? tlib_slot_count(table) / MS_SLOTS : 0; }
inline Word &tlib_member_slot(Word table, Word i, int which) { return tlib_slot(table, i * MS_SLOTS + which); }
inline MemberInfo *tlib_member_info(Word table, Word i) { return tlib_raw<MemberInfo>(table) + i; }
// Entries of a type record.
inline Word tlib_entries(Word types) { return ws_is_block(types) ? tlib_slot_count(types) : 0; }
inline TypeEntry *tlib_entry(Word types, Word e) { return tlib_raw<TypeEntry>(types) + e; }
// A handle's indices.
inline int64_t *tlib_handle_indices(Word handle) { return tlib_raw<int64_t>(handle); }

// ---- Records (tlibrec.cpp) ----

// is_typelib_object (core/standins.h): whether a block is one of these records, by its type word.
Word tlib_library_list();
// A TypeLibRecord with empty slots and zero raw words, count 1, not linked.
Word tlib_new_library();
// A new node with the GUID, linked at the head of the library's list (the list's reference its
// only one). Borrowed.
Word tlib_new_enum(Word *library, const ComGuid &guid);
Word tlib_new_interface(Word *library, const ComGuid &iid);
Word tlib_new_event_interface(Word *library, const ComGuid &iid);
Word tlib_new_coclass(Word *library, const ComGuid &clsid);
// A MemberTable for m members (null for 0), a TypeRecord of n entries; count 1 each.
Word tlib_new_member_table(Word m);
Word tlib_new_type_record(Word n);
// A LinkNode (count 1) to the record (one reference added) put at the head of the list slot.
void tlib_add_link(Word *list, Word record);
// A character vector of a wide string (the shared empty vector for none) into a record's slot,
// the old value released.
void tlib_set_name(Word *slot, const char16_t *name);
// Replaces a record's slot by value (which it takes; the slot's old value released).
void tlib_replace_slot(Word record, Word i, Word value);
// A new names vector: each of the names (null ones empty) followed by NUL.
Word tlib_names_vector(const char16_t *const *names, size_t count);
// Links a library at the head of LibraryList (the list takes the reference it is given).
void tlib_link_library(Word library);
Word tlib_find_by_name(const char16_t *name);
// The loaded library of the LIBID (and, with versions, of that major and minor version), or 0.
Word tlib_find_by_libid(const ComGuid &libid, int32_t major = -1, int32_t minor = -1);
Word tlib_find_interface(Word library, const ComGuid &iid, int load, int32_t flags);
Word tlib_find_node(Word first, const char16_t *name);
Word tlib_find_enum(Word library, const char16_t *name);
// The first node of a list whose GUID is the given one, or 0.
Word tlib_find_guid(Word first, const ComGuid &guid);
Word tlib_enum_for_type(Word library, const TYPEATTR *attr, ComObject *typeinfo);
Word tlib_owner(Word node);
// The library's ITypeLib, loaded from its LIBID, versions and locale when not yet cached.
ComObject *tlib_library_typelib(Word library);
ComObject *tlib_node_typeinfo(Word node);
void tlib_unload(Word library);
// Every library unloaded (their interfaces released): the workspace is about to be discarded.
void tlib_unload_all();
// Releases the cached ITypeLib and every node's ITypeInfo of a library.
void tlib_release_interfaces(Word library);
// The first name of a names vector (or the name slot of a node) as UTF-16, cut at cap - 1.
size_t tlib_name16(Word names, char16_t *out, size_t cap);

// ---- Reading type information (tlibread.cpp) ----

enum : int32_t { TLR_QUIET = 1, TLR_NAMES_ONLY = 2, TLR_MEMBERS = 4 };
// The status field's hook and the busy cursor (tests replace them).
struct TlibReadHooks {
    void (*status)(const char16_t *text);
    void (*busy)(int delta);
    // Asked before each type of a reading loop: the interrupt flag set by a test after n types.
    void (*before_type)();
};
extern TlibReadHooks tlib_read_hooks;
void tlib_status(Word library, const char16_t *text, int32_t flags);
Word tlib_read_library(ComObject *typelib, const TLIBATTR *attr, int32_t flags);
void tlib_read_enum(Word *library, ComObject *typeinfo);
void tlib_read_coclass(Word *library, ComObject *typeinfo, int32_t flags);
Word tlib_read_interface(Word *library, Word *coclass, ComObject *typeinfo, int32_t impl_flags, int32_t flags);
void tlib_read_property(ComObject *typeinfo, Word *library, Word *table, Word i, const char16_t *name,
                        const VARDESC *var, int32_t flags);
void tlib_read_method(ComObject *typeinfo, Word *library, Word *table, int32_t function_index, Word i,
                      BSTR *names, uint32_t name_count, FUNCDESC *func, int32_t declared, int32_t flags);
int32_t tlib_custom_invkind(ComObject *typeinfo, uint32_t index, FUNCDESC *func);
int16_t tlib_type_code(ComObject *typeinfo, Word *library, Word *types, Word e, const TYPEDESC *desc,
                       int32_t flags);
Word tlib_referenced_library(Word *library, ComObject *typeinfo);
Word tlib_library_for(Word *library, ComObject *typelib, int32_t flags);
Word tlib_ensure_stdole();
char16_t *tlib_registry_name(const ComGuid &libid, int32_t major, int32_t minor, char16_t *buffer);
Word tlib_object_library(Word index, ComObject *dispatch);
Word tlib_read_event_typeinfo(ComObject *typeinfo);
void tlib_ensure_event_interface(Word index, const ComGuid &iid);

// ---- Member lookup and description (tliblookup.cpp) ----

enum TlibLookupSlot {
    LK_METHOD, LK_PROPERTY, LK_GET, LK_PUT, LK_PUTREF, LK_CONSTANT, LK_SPARE, LK_ENUM, LK_EVENT, LK_SLOTS
};
struct MemberLookup {
    LocalRoot slot[LK_SLOTS];
    int64_t index[LK_SLOTS];
};
// Forms answered by the lookups.
enum : int {
    LF_PROPERTY = 1, LF_GET = 2, LF_PUT = 4, LF_PUTREF = 8,  // tlib_lookup_property
    LF_METHOD = 1,                                            // tlib_lookup_method (then 2, 4, 8)
    LF_DEFAULT_METHOD = 0x10,                                 // tlib_lookup_default
};
// Request flags of a MemberDescription; the low byte chooses the forms of tlib_describe_handle.
enum : uint32_t {
    MD_HELP = 1u << 29, MD_NAME = 1u << 28, MD_INTERFACE = 1u << 31, MD_TYPE = 1u << 30,
    MD_METHOD = 1, MD_PROPERTY = 2, MD_PUT = 4, MD_GET = 8, MD_PUTREF = 0x10, MD_CONSTANT = 0x20,
    MD_ENUM = 0x40, MD_EVENT = 0x80,
};
// Filled on request; the strings are malloc'd and the caller's (tlib_description_free).
struct MemberDescription {
    uint32_t request;
    char16_t *name;
    char16_t *help;
    char16_t *type_name;
    char16_t *interface_name;
    char16_t *help_file;
    uint32_t help_context;
    int16_t type_code;
};
void tlib_description_free(MemberDescription *d);

void tlib_lookup_init(MemberLookup *lk);
void tlib_lookup_release(MemberLookup *lk);
int tlib_lookup_property(Word iface, const char16_t *name, MemberLookup *lk, int strict, int ignore_case,
                         int *near_miss);
int tlib_lookup_method(Word iface, const char16_t *name, MemberLookup *lk, int strict, int ignore_case,
                       int *near_miss);
int tlib_lookup_default(Word iface, MemberLookup *lk);
int tlib_arg_count(Word table, Word index);
int tlib_lookup_arg_count(const MemberLookup *lk);
Word tlib_handle_pack(const MemberLookup *lk);
void tlib_handle_unpack(Word handle, MemberLookup *lk);
int tlib_find_enumeration(Word library, const char16_t *name, MemberLookup *lk);
int tlib_find_enumeration_deep(Word library, const char16_t *name, MemberLookup *lk);
int tlib_find_constant(Word library, const char16_t *name, MemberLookup *lk);
int tlib_find_constant_deep(Word library, const char16_t *name, MemberLookup *lk);
int tlib_enum_value(Word value, Word enum_node, Word *slot, int32_t *vartype);
int tlib_enum_rows(Word library, const char16_t *name, size_t length);
int tlib_type_list(Word library);
int tlib_method_names(Word iface);
int tlib_event_names(Word iface, Word index, int class_flag);
typedef void (*TlibMemberFn)(Word table, Word index, void *data);
int tlib_for_each_property_member(Word iface, TlibMemberFn fn, void *data);
// PropList: the first names of the properties, gets, puts and putrefs into the scratch register.
int tlib_prop_names(Word iface);
int tlib_signature(Word iface, Word table, Word index, int layout);
const char16_t *tlib_type_name(Word types, Word e);
const char16_t *tlib_node_typeinfo_doc(Word iface, MEMBERID id, uint32_t *context, const char16_t **file);
const char16_t *tlib_node_doc(Word library, Word node, uint32_t *context, const char16_t **file);
int tlib_describe_member(ComObject *typeinfo, Word iface, const MemberLookup *lk, int slot, MemberDescription *d);
int tlib_describe_enum(Word iface, const MemberLookup *lk, MemberDescription *d);
int tlib_describe_handle(Word iface, Word handle, MemberDescription *d);
int tlib_describe_by_name(Word library, const char16_t *name, MemberDescription *d);
uint32_t tlib_usage_bits(Word handle);
int tlib_event_by_name(Word library, Word index, const char16_t *name, int32_t *number, Word *iface,
                       int ignore_case);
int tlib_event_by_dispid(Word library, Word index, const ComGuid &iid, DISPID id, int32_t *number);
int16_t tlib_describe_event(Word library, int32_t number, MemberDescription *d);
// A COM object's GUI block (OCXClass, OCXControl, OLEClient), its library (word 14) and interface
// (word 15); null or 0 when it has none.
Word *tlib_object_block(Word index);
Word tlib_object_library_of(Word index);
Word tlib_object_interface_of(Word index);
// The interface an object's names are members of: its own, else (an ActiveX control whose
// dispatch gives no type information) its class's; 0 when neither is known.
Word tlib_object_names_interface(Word index);
// The hooks of the GUI and the conversions answered from the records: gui_member_hooks'
// member_search, tlib_event_name and tlib_event_number (an object that holds no library yet
// answers through its event connections, ocxevents.h), vt_library_lookup, and vconv_hooks'
// enum_vartype and enum_member (a ParamNode's type record an EnumNode).
int tlib_member_search(Word index, const char16_t *name, bool had_index);
void tlib_object_event_name(Word index, int member, char16_t *buffer, size_t capacity);
int tlib_object_event_number(Word index, const char16_t *name);
int32_t tlib_vt_library_lookup(Word object, const char16_t *word, int32_t so_far, void **record);
struct ParamNode;
int32_t tlib_enum_vartype(const ParamNode *node);
int tlib_enum_member(const ParamNode *node, Word *slot);

// APL values of the lists: a nested vector of n items all 0 (one prototype slot when empty);
// item k of the vector a root holds set to item (the old one released); a character vector of a
// wide string, squeezed to its narrowest type (tlib_compact_text); the root's value moved into a
// register (the register's old value released, the root unlinked).
Word tlib_nested(Word n);
void tlib_put(LocalRoot *root, Word k, Word item);
Word tlib_text(const char16_t *s);
Word tlib_compact_text(const char16_t *s);
void tlib_to_register(Word *reg, LocalRoot *root);

// ---- Loading and unloading libraries (tlibload.cpp) ----

struct RegistryKey;
// Opens HKEY_CLASSES_ROOT\TypeLib into *holder (null when it does not open): 0 or an errno value.
int tlib_reg_open(RegistryKey **holder);
// Called per locale key (decimal names only) of each version of each LIBID: the keys, the LIBID
// and version texts and the locale; 0 ends the walk.
typedef int (*TlibRegFn)(RegistryKey *typelib, RegistryKey *libid_key, RegistryKey *version_key,
                         const char16_t *libid, const char16_t *version, int32_t locale, void *data);
// Walks the registry under the open key of *holder; every key it opens is closed, then the
// holder's, which is cleared.
void tlib_reg_enumerate(TlibRegFn fn, void *data, RegistryKey **holder);
// The description of a version key (its default value), empty when unreadable.
std::u16string tlib_reg_description(RegistryKey *version_key);
// tlib_reg_find_libid's user data: the LIBID of the count-th walk entry (counting from 1) whose
// description is exactly the text (and, when given, whose version and locale are these).
struct TlibFindLibid {
    std::u16string description;
    std::u16string version;  // empty: any
    int32_t locale = -1;     // -1: any
    int32_t count = 1;
    ComGuid libid{};
    bool found = false;
};
int tlib_reg_find_libid(RegistryKey *typelib, RegistryKey *libid_key, RegistryKey *version_key, const char16_t *libid,
                        const char16_t *version, int32_t locale, void *data);
// A decimal number of a registry text (a version's part, a locale); fallback without digits.
int32_t tlib_reg_number(const char16_t *s, int32_t fallback = 0);
// The braced LIBID text.
std::u16string tlib_libid_text(const ComGuid &libid);
// The locale-0 file and the help folder of a registered version (empty when missing).
std::u16string tlib_reg_file(const ComGuid &libid, const char16_t *version);
std::u16string tlib_reg_helpdir(const ComGuid &libid, const char16_t *version);
// LoadRegTypeLib of the LIBID text, version text ("major.minor", decimal) and locale text.
HResult tlib_load_registered(const char16_t *libid, const char16_t *version, const char16_t *locale, ComObject **out);
// start + description + " " + "Type Library" (unless the description ends so) + "?".
std::u16string tlib_question(const char16_t *start, const char16_t *description);
// 1 when the library is loaded after the question, 0 otherwise.
int tlib_load_prompt(uint64_t owner, const char16_t *description, const char16_t *libid, const char16_t *version,
                     const char16_t *locale);
// 1 when the library was unloaded after the question (and, in use, a second one), 0 otherwise.
int tlib_unload_prompt(uint64_t owner, const char16_t *description, const ComGuid &libid, const char16_t *version);
int tlib_unload_confirm(const ComGuid &libid);
// ListTypeLibs: (name, LIBID text) per loaded library into the result register.
void tlib_list_libraries();
// DeleteTypeLib of a name or "{LIBID}": 1 unloaded, 0 in use, -1 not loaded.
int tlib_delete_library(const char16_t *text);
// Life-cycle events: 6 and 9 release every cached pointer of the list's libraries, 7 forgets
// them (cleared without a release).
void tlib_release_interfaces();
void tlib_forget_interfaces();

// ---- Generated types and member definitions (tlibgen.cpp) ----

// A parameter (or the result) of a definition.
struct ParamDefinition {
    const char16_t *name;  // or null
    int16_t code;
    Word node;             // the record its type names, or 0
};
struct MemberDefinition {
    int32_t dispid;
    const char16_t *name;
    const ParamDefinition *result;  // null: no result
    uint8_t optional;
    int32_t function_index;         // -1 leaves the stored one
    const ParamDefinition *params;
    uint32_t param_count;
};
enum : uint32_t {
    MK_METHOD = 1, MK_GET = 2, MK_PUT = 4, MK_PUTREF = 8, MK_PROPERTY = 0x8000000E,
};
Word tlib_generated_library();
Word tlib_add_iid_interface(Word *library, const ComGuid &iid);
// A new "Automatically Generated Types" interface in the library (borrowed).
Word tlib_new_generated_interface(Word *library);
void tlib_add_generated_property(Word index, Word *library, Word *iface, Word name, DISPID id);
// The interface of a COM object's block that definitions go into (borrowed): its word 15, else a
// new generated interface (in its library, else in the generated-types library); 0 for an
// object without such a block.
Word tlib_object_member_interface(Word index);
void tlib_add_event_member(Word index, ComObject *typeinfo, uint32_t function_index, FUNCDESC *func);
void tlib_add_funcdesc(Word *iface, ComObject *typeinfo, uint32_t function_index, FUNCDESC *func, int32_t flags);
Word tlib_grow_table(Word *table);
void tlib_define_member(Word *iface, const MemberDefinition *def, uint32_t kind);
Word tlib_append_member(Word *table, const MemberDefinition *def);
void tlib_fill_member(Word *table, Word i, const MemberDefinition *def);
// The reading flags of a GUI object: 0 while its LateBind is 0, else 2.
int32_t tlib_object_flags(Word index);
// The usage-bits refresh offered to every heap block after a definition (the name binding's;
// does nothing until names are bound to members).
extern void (*com_method_refresh_usage)(Word *block, Word table, Word index);
