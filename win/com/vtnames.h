// How the COM code names types and interfaces to the APL programmer: the VARTYPE name table
// with its lookups, parser and lists, interface display names, GUID texts, and small helpers
// of the list getters.
//
// Routines: VarTypeNameTable (55 rows), vt_name, vt_report_unconvertible (the Status window's error
// line), vt_from_name, vt_parse_type (type-library words through the vt_library_lookup hook, empty
// until type libraries are read), vt_name_list, vt_map_own_types, interface_display_name
// (HKEY_CLASSES_ROOT\interface\{IID} in the settings store), guid_to_text, wstr_total_length,
// ole_list_finish (the list getters' result in the scratch root), ole_no_op.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/com/com.h"
#include "host/com/oleaut.h"
#include "memory/ws.h"

// A row of `VarTypeNameTable`: a VARTYPE, its name and the lists it is offered in.
struct VarTypeNameRow {
    uint32_t vartype;
    const char16_t *name;
    uint64_t list_flags;
};
// List flags: 1 the types offered in type lists, 2 the array row, 4 the pointer row.
enum : uint64_t { VTL_TYPE = 1, VTL_ARRAY = 2, VTL_POINTER = 4 };
constexpr int VT_NAME_ROWS = 55;
extern const VarTypeNameRow VarTypeNameTable[VT_NAME_ROWS];

// The name of a VARTYPE with its flags ("VT_PTR to VT_ARRAY of VT_UNKNOWN"), in a static buffer
// valid until the next call; "VT_UNSUPPORTED" for a base type no row has.
const char16_t *vt_name(uint32_t vt);
// The name of the table's first row of exactly this code, or null.
const char16_t *vt_exact_name(uint32_t vt);
// Writes the message followed by the type's name as an error line of the Status window.
void vt_report_unconvertible(const char16_t *message, uint32_t vt);
// The VARTYPE of a name in any case ("to" and "of" read as 0), or −1.
int32_t vt_from_name(const char16_t *name);

// The hook through which vt_parse_type looks a word up in an object's type library: given the
// type so far, the VARTYPE the word contributes (0 for a dispatch interface, VT_USERDEFINED for
// an enumeration or record) with its record through *record, or −1. Empty until type libraries
// are read.
typedef int32_t (*VtLibraryLookup)(Word object, const char16_t *word, int32_t so_far, void **record);
extern VtLibraryLookup vt_library_lookup;
// The blank-separated words of a description ORed into one VARTYPE, or −1 when a word is no
// type name; the referenced type record (or null) through *record when record is not null.
int32_t vt_parse_type(Word object, const char16_t *description, void **record);

// A new nested vector (count 1) of the names of the rows whose list flags share a bit with mask,
// in table order; with mask bit VTL_ARRAY the first item is the empty character vector.
Word *vt_name_list(uint64_t mask);

// The declared type of parameter param in a caller's description.
typedef uint32_t (*VtDeclaredType)(const void *description, int32_t param);
// The program's own byte and 8-bit string types to the platform's, and back where the
// parameter's declared type asks for them; flag bits kept.
void vt_map_own_types(uint16_t *vt, VtDeclaredType declared, const void *description, int32_t param);

// The default value of HKEY_CLASSES_ROOT\interface\{IID} when present, else the IID's registry
// text; a static buffer valid until the next call.
const char16_t *interface_display_name(const ComGuid &iid);
// A new ET_CHAR8 vector (count 1) of the GUID's 38-character registry text.
Word *guid_to_text(const ComGuid &guid);
// The total length of count NUL-terminated wide strings (null ones count 0).
size_t wstr_total_length(int count, ...);
// Finishes a list getter's result: the nested vector in the scratch root, allocated for ten
// items and holding n, is cut back to n items; with none, to an empty vector whose prototype is
// a pair of empty character vectors.
void ole_list_finish(Word n);
// A callback that does nothing.
void ole_no_op(void *, void *);
