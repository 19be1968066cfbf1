// Names of object spaces bound to the object's members. In the space of a GUI object, an OLE
// client, a hosted control or a .NET object, a name of no class that the interpreter meets is
// looked up among the object's members; found, it gets a value standing for the member: an
// external value (name class 8: properties, constants, enumerations, event handlers) or an
// external method (a function value of external kind 2, 3 or 4, name class 3). Later uses go
// through the indirect-value owners and the external-call table.
//
// The order of the rules: a .NET object's (or type space's) own members; then, in the space of
// a GUI object whose ⎕WX is nonzero (an OLE client, a hosted control and a .NET object always),
// its properties (the Event property read as AllEvents; one the property/class matrix hides
// binds nothing and stops the search), methods (with the interpreter's flag also its events,
// raised by the call) and events (with the flag named "on" and the event's name); lastly a .NET
// type through ⎕USING. A name localised by a function (flag bit 29) is left to the last rule.
//
// Routines: sym_bind_external; ns_object_number, ns_wx_value; drop_external_bindings (every
// member binding of the current space erased: class properties, class events and fields stay);
// bind_net_this_method (a base type's method named in a class being fixed);
// net_weak_link (I-beam 2455); member_method_kind, member_value_subtype and the kind texts and
// descriptions of memberdesc.cpp (member_kind_text, member_description_text).
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/window/user.h"
#include "memory/ws.h"

// The values of COM members: external values of these subtypes (word 4 the space, word 5 the
// member handle, word 6 a constant's row) and external functions of kind 2 (word 3 the symbol,
// word 5 the space, word 6 the handle; bits 4-19 the member's usage bits).
const int COM_SUBTYPE_PROPERTY = 4, COM_SUBTYPE_INDEXED_PROPERTY = 18, COM_SUBTYPE_CONSTANT = 7,
          COM_SUBTYPE_ENUMERATION = 8;
const int COM_METHOD_KIND = 2, COM_METHOD_WORDS = 7;
// The makers (count 1); handle is a member handle whose count moves into the value.
// The reference a member value holds on its space: the space's own NsRef, as every holder but
// that reference does (a value holding the record would keep an unnamed space from its release).
Word member_space_ref(Word space);
Word make_com_property(Word space, Word handle, bool with_arguments);
Word make_com_constant(Word space, Word handle, int64_t row);
Word make_com_enumeration(Word space, Word handle);
Word make_com_method(Word symbol, Word space, Word handle);

// What the hosting layers answer about an object's members when they come; until then nothing
// is learnt and no DISPID known. learn: whether the member's description was added to the
// object's type information (an object with LateBind 1 whose GetIDsOfNames knows the name);
// member_dispid: 1 with the name's DISPID (GetIDsOfNames, the name checked against the type
// information's when it has some), else 0.
struct MemberLearnHooks {
    int (*learn)(Word index, const char16_t *name);
    int (*member_dispid)(Word index, const char16_t *name, int32_t *dispid);
};
extern MemberLearnHooks member_learn_hooks;

// Flags of sym_bind_external.
const int SBE_EVENT_NAMES = 1;  // the interpreter met the name: "on" events, events as methods
const int SBE_NO_TYPES = 2;     // an assignment's target: never a .NET type

// Binds the entry in *slot (object: a GUI object number whose space must have a nonzero ⎕WX, or
// 0 for the object of the current space) as above. 0 when nothing was bound, else nonzero (1 for
// an entry that already was a member); *slot is the entry bound.
int sym_bind_external(Word object, Word **slot, int flags);

// The GUI object number of a value standing for a space: 1 (the Root) for null and for an
// indirect value other than a data-bound variable, 0 for a space bound to no object; a data-bound
// variable's record holding a namespace is followed to it.
Word ns_object_number(Word value);
// The ⎕WX of a space (the current cells for the current space); 0 when it has none.
int ns_wx_value(Word *space);

// The external kind of a member method value (2 COM, 3 GUI, 4 .NET), else 0.
int member_method_kind(Word value);
// The subtype of an external value, else -1.
int member_value_subtype(Word value);

// While a class deriving from a .NET type is fixed: the name, when the base type (the current
// space's " NetTypeHandle") has a method of that name, becomes a .NET method whose member is
// looked up at its first call. Answers 3 when bound, else 0.
int bind_net_this_method(Word *entry);

// Erases the member bindings of the current space.
void drop_external_bindings();

// I-beam 2455: Larg a namespace bound to a .NET object, Rarg two character vectors, handed with
// the weak-reference numbers of the current space and instance to slot 15.
void net_weak_link();

// ---- Texts (memberdesc.cpp) ----

// The kind text of an entry bound to a member ("Internal Property", "External Method", the
// class and description of a GUI object's namespace...), the empty text for other values.
// The text stays valid until the next call.
const char16_t *member_kind_text(Word *entry);
// The text type ":" name "|" interface, each part and its separator only when present, cut to
// size units with a terminating NUL; answers the length.
struct MemberDescription;
// Adds to d's request the forms a member value stands for (property forms, event, constant,
// enumeration, method) and, for a member of an OLE client or hosted control, has the type
// information fill d. 0 for a value that is no such member.
int member_kind_flags(Word *entry, MemberDescription *d);
// member_description_write of the entry's type, name and interface name.
size_t member_description_text(Word *entry, char16_t *buffer, size_t size);
// The signature of a member of the current space's COM object (kind 0 method, 1 property, 2
// event; names compared ignoring case) in the result register: 1, or 0 when not found.
int com_member_signature(const char16_t *name, size_t length, int kind);
// For the Object Properties sheet: a constant, an enumeration or a property of an enumeration's
// type has a page of the enumeration; a COM method and an event handler a description page.
bool member_has_type_page(Word *entry);
bool member_has_description_page(Word *entry);
// The pages' lists (report list views): an enumeration's constants (name, value, help), and the
// parameters (name, type) and result of the first form present of a method, property or event.
void com_member_show_enum(Word *entry, QwHwnd list);
void com_member_show_description(Word *entry, QwHwnd list);
size_t member_description_write(const char16_t *type, const char16_t *name, const char16_t *iface,
                                char16_t *buffer, size_t size);
