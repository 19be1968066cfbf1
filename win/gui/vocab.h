// The GUI vocabulary: the property names and the property-by-class matrix, the ownership
// matrix, the Style keywords and message-box button sets, the event and method table with the
// per-class event and method lists, and the lookups between names and numbers. The class names
// and kinds are GuiClassNameTable and GuiClassTable (guiobj.h).
//
// The tables are constant data; the matrices and the per-class lists are written compactly (runs
// of property numbers per class, owned class names per parent, event names per class) and
// expanded once, on first use, together with the sorted name indexes. Every name of the
// vocabulary compares by gui_name_cmp: equal code units match, others are folded to lower case
// (a-z only: the fold never depends on the locale) and ordered by the folded units; a string
// that ends first is the smaller. Names are never abbreviated.
//
// Files: vocab.cpp (names, matrices, lookups, the dump of I-beam 2031), styles.cpp (Style and
// Btns), eventtable.cpp (events and methods), proplists.cpp (ChildList, ⎕WG of a plain space,
// APLVersion); PropList, EventList and MethodList of an object are gui_prop_list... (glue.h).
//
// Ownership: routines that answer an array leave it, with one count, in the result register.
//
// Names: the property numbers and matrix flags (GPF_), the event table's rows (GuiEventRow,
// GuiClassListRow), the lists and APLVersion, and the hooks the OLE and .NET layers fill
// (GuiMemberHooks).
#pragma once

#include <cstddef>
#include <cstdint>

#include "memory/ws.h"

const int GUI_PROPERTIES = 450;       // property numbers 0-449
const int GUI_MEMBER_FIRST = 4096;    // member n (from 1) of an OLE or OCX object is 4095 + n
const int GUI_STYLES = 59;
const int GUI_EVENT_ROWS = 312;
const int GUI_CLASS_LIST_MAX = 64;    // numbers of a per-class event or method row, 0-ended
const int GUI_NAME_MAX = 255;         // characters of a property name that count

// Flag bits of GuiPropertyClassMatrix.
const uint8_t GPF_CHANGE = 0x01, GPF_READ = 0x02, GPF_WINDOW_STYLE = 0x04, GPF_CREATE = 0x08,
              GPF_HIDDEN = 0x10;
// Wanted bits of gui_prop_lookup: no member search.
const int32_t GPL_NO_MEMBERS = 0x40000000;

// Property numbers read by number.
enum GuiPropertyNumber {
    GPN_TYPE = 0, GPN_CAPTION = 1, GPN_STYLE = 54, GPN_BTNS = 55, GPN_EVENT = 77,
    GPN_APLVERSION = 290, GPN_METHODLIST = 446, GPN_CHILDLIST = 447, GPN_EVENTLIST = 448,
    GPN_PROPLIST = 449, GPN_TYPELIST = 327,
};

// ---- Names and matrices (vocab.cpp) ----

// By property number; 291 and 330 are empty.
extern const char16_t *const GuiPropertyNameTable[GUI_PROPERTIES];
// The one comparison of class, property, style and event names.
int gui_name_cmp(const char16_t *a, const char16_t *b);
// Builds the sorted indexes and expands the matrices (once; every lookup calls it).
void gui_vocab_init();
// The matrix entry of a property (0-449) and a class (0-90); 0 outside.
uint8_t gui_prop_flags(int property, int cls);
// Whether a parent of a class and kind may own a child of a class and kind.
bool gui_may_own(int parent_cls, int parent_kind, int child_cls, int child_kind);
// The class of a name ignoring case, -1 when none (⎕WC's Type, ⎕WN's filter).
int gui_class_lookup(const char16_t *name);
// The row of the sorted class index whose name equals name ignoring case (exact: to the letter),
// or null.
struct NameRow;
const NameRow *gui_class_row(const char16_t *name, bool exact);
// The class numbers in the order of their names: the class at position i (0 to 90), -1 outside.
int gui_class_in_name_order(int i);

// The property number of a NUL-terminated name for a class: mask >= 0 searches ignoring case for
// the first property of that name whose matrix entry has a bit of the mask's low byte (-1 when
// none; no error); a negative mask scans for the first of that exact name the class has. A name
// the table does not hold is -1 or, with report, DOMAIN ERROR 86 with the name.
int gui_prop_number(const char16_t *name, int cls, int32_t mask, bool report);
// The same for a name value (a simple character array of rank 0 or 1, or a symbol entry; else
// -1), its first 255 characters counting; the member search of an OCX or OLE object comes first
// unless wanted has GPL_NO_MEMBERS.
int gui_prop_lookup(Word index, Word name, int cls, int kind, int32_t wanted, bool raise);
// DOMAIN ERROR unless the property may be asked of the object (index 1 the Root).
void gui_prop_check(Word index, int64_t property, int cls, int kind);
// A new nested vector of n character vectors made of the strings (an empty one: the shared empty
// vector), count 1.
Word *gui_strings_vector(const char16_t *const *names, int n);
// I-beam 2031 selector 5: the 450 property names, the 91 class names, the 450-by-91 matrix.
void gui_vocab_dump();

// What the OLE, ActiveX and .NET layers answer when they come; null hooks answer "not found".
struct GuiMemberHooks {
    // The 1-based position of a member name of the object's OCX or OLE class, 0 when none.
    int (*member_search)(Word index, const char16_t *name, bool had_index);
    // The name of type-information member n into buffer (capacity units, terminated).
    void (*tlib_event_name)(Word index, int member, char16_t *buffer, size_t capacity);
    // The member identifier of an event name in the object's type information, -1 when none.
    int (*tlib_event_number)(Word index, const char16_t *name);
    // Whether the .NET bridge knows the event name for the object.
    bool (*bridge_event_known)(Word index, const char16_t *name);
};
extern GuiMemberHooks gui_member_hooks;

// ---- Style and Btns (styles.cpp) ----

extern const char16_t *const GuiStyleNameTable[GUI_STYLES];
// The style number of a Style value for a class (0 or null: none): the class's default for no
// value or an empty one; DOMAIN ERROR "Invalid Style Type: " and the value when no keyword of
// the class matches.
int gui_parse_style(int cls, Word value);
int gui_default_style(int cls);
// The message-box button code (0-5) of a Btns value; DOMAIN ERROR for any other set.
int gui_parse_msgbox_buttons(Word value);

// ---- Events and methods (eventtable.cpp) ----

struct GuiEventRow {
    const char16_t *name;
    int64_t number;
    uint64_t flags;
};
const uint64_t GEF_RIGHT_ARG = 0x04, GEF_RESULT = 0x20, GEF_INTERNAL = 0x10000;
// 312 rows and an end row (-1); sorted by number once the table is prepared.
extern GuiEventRow GuiEventTable[GUI_EVENT_ROWS + 1];
struct GuiClassListRow {
    int32_t cls;
    int32_t numbers[GUI_CLASS_LIST_MAX];
};
// Sorts the table, fills the copy sorted by name and expands the per-class rows (once).
void qdq_event_table_init();
// The copy sorted by name (GUI_EVENT_ROWS rows).
const GuiEventRow *gui_event_rows_by_name();
// The per-class rows; 91 rows and an end row of class -1.
const GuiClassListRow *gui_class_event_table();
const GuiClassListRow *gui_class_method_table();
// The name of an event number (index 0: no object); a number outside the table is its decimal
// text in a buffer the next call overwrites.
const char16_t *qdq_event_name(Word index, int64_t number);
// The number of an event name (-1 when none): mode's low byte nonzero searches every name
// ignoring case, else the object's class list exactly; a text of digits alone is its number with
// *was_name 0. A .NET event of a .NET object is 1 with *was_name QDQ_NAMED_BY_BRIDGE: the bridge
// knows the event itself, and the number is no event of the table.
const int QDQ_NAMED_BY_BRIDGE = 2;
int64_t qdq_event_number(Word index, const void *text, int elem_type, size_t length, int mode,
                         int *was_name);
// The low 16 bits of a number's flags (0 for an unknown number).
uint32_t qdq_event_flags(int64_t number);
// Whether a number stands in any class's event list.
bool gui_event_known(int64_t number);
// The full listing: 312 (number, name) pairs in number order, in the result register.
void gui_event_table_list();
// Calls fn for each listed name (internal names left out) of a class's event or method row;
// answers the count.
size_t gui_class_list_names(const GuiClassListRow *table, int cls,
                            void (*fn)(const char16_t *name, void *arg), void *arg);

// ---- Lists and the version (proplists.cpp) ----

// Calls fn for each name of the class's PropList (from property number first up); answers the
// count.
size_t gui_prop_list_fill(int cls, int first, void (*fn)(const char16_t *name, void *arg), void *arg);
// ChildList of an object (0: a plain space) in the result register; answers the count.
size_t gui_child_list(Word index);
// Calls fn for each class name of that ChildList, without allocating; answers the count.
size_t gui_child_class_names(Word index, void (*fn)(const char16_t *name, void *arg), void *arg);
// A nested vector of names in the result register: counted first, filled without growing;
// empty with the prototype ''.
typedef size_t (*GuiNameWalk)(const void *source, void (*fn)(const char16_t *, void *), void *arg);
void gui_names_vector(GuiNameWalk walk, const void *source);
// ⎕WG of a space that is no GUI object: space a reference or the name of one, names the
// property names; the values in the result register.
void gui_ws_get_namespace(Word space, Word names);
// APLVersion in the result register.
void gui_aplversion();
