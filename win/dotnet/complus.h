// Using .NET objects from APL: names bound to members (data members as indirect values of
// subtypes 9, 10 and 19, methods as external functions of kind 4), reading, assigning and
// calling them with the variant options OverloadTypes and CastToTypes, ⎕NEW of .NET types,
// raising .NET events, :Disposable, and I-beams 2016 and 2017. Errors name the source "complus".
//
// Routines: the NetCallRecord, net_raise_status (error 90 with the exception's text),
// net_raise_released (a space whose object went), net_clear_flags; type spaces' hidden handle
// (ns_net_type_handle; net_space_object: the object a space stands for, read before that look-up
// moves it); member values (make_net_data_member: subtypes 9, 10, 19; make_net_method: external
// kind 4); undefined names bound as members of the current object or type space
// (net_bind_member_name; a type space is bound to a .NET object or mirrors a type, flag bit 4);
// net_member_read and net_member_assign (the indirect-value owner of subtypes 9 and 10; a member
// held by a HandleScalar of its own used with the owning instance current,
// callback_enter_instance), net_member_eval, net_member_bind_ref (a forgotten member reference
// looked up again by its name), net_method_call with ⎕WX bit 1's argument rule and the variant
// options (net_option_types), a method named without argument run through its overload of no
// parameters (net_method_niladic), net_new_type_instance (⎕NEW; the type's constructor set kept as
// its space's " CTORS").
//
// Calls are handed to the bridge's own thread when the library asks for one (method calls, ⎕NEW of
// a type, properties, fields and indexer calls with their access flags, events through slot 28).
// Events bound by name with "on" in front (net_bind_event_name: an indirect value of subtype 6
// whose assignment hands slot 14 the callback that gui_callback_name names, or detaches it; reading
// gives what was assigned); indexers (net_bracket from bracket indexing: net_indexer_call per
// combination of the indices, net_default_property through slot 80, element references of subtype
// 19 stored through by the assignment); APL classes derived from .NET classes (net_derive_class
// keeps the base's constructor set as " CTORS" in a HandleScalar, net_new_class_instance binds the
// instance to a NetType object, handing the construction to the bridge's thread under a base frame
// when the library runs calls there; net_adopt_base_object), net_base_constructor (BaseConstructor,
// event 801: slot 33 on an exported type's instance), a NetControl's Size and Posn never looked up
// in .NET, a method's display (net_member_signatures, slot 34), net_raise_event, :Disposable
// (net_check_disposable, net_dispose_list).
#pragma once

#include <cstdint>

#include "memory/regs.h"
#include "memory/ws.h"

// The error source of the .NET object layer.
inline constexpr char COMPLUS_SOURCE[] = "complus";

// The record of a constructor or method call handed to the bridge (slots 33 and 35): eighteen
// words, the call's value slot a local root at words 8 to 12.
struct NetCallRecord {
    uint64_t size;        // 144
    uint64_t object;      // the target's NetRef, null for constructors and static calls
    uint64_t type;        // a type NetRef, or null
    uint64_t member;      // the member's or the constructor set's NetRef
    const uint64_t *overload_types;  // null-terminated, or null
    uint64_t zero5;
    const uint64_t *cast_types;
    uint64_t zero7;
    LocalRoot value;      // the argument on entry, the result on return
    uint64_t zero13[5];
};
static_assert(sizeof(NetCallRecord) == 144);

const int NET_SUBTYPE_PROPERTY = 9, NET_SUBTYPE_FIELD = 10, NET_SUBTYPE_INDEXED = 19;
// An event of a .NET object named with "on" in front (onChanged): an indirect value of this
// subtype, word 4 the object's space, word 5 the value last assigned (what reading gives),
// word 6 the event's number (1: a .NET event). Assigning a function, or a name as characters,
// attaches it to the event as its callback (slot 14); a single other item detaches it.
const int NET_SUBTYPE_EVENT = 6;
// Reading and assigning such an event (the owner of subtype 6 hands a .NET object's events
// here): reading gives the value last assigned; assigning attaches or detaches the callback,
// Larg the event's symbol, Rarg the value.
void net_event_read(Word *p, int index);
void net_event_assign(Word *p, int index);
const int NET_MEMBER_WORDS = 7;      // a data member's indirect value
const int NET_METHOD_WORDS = 7;      // a method's external function value
const int NET_METHOD_KIND = 4;       // its external kind
const int NET_MAX_TYPES = 255;       // types in one option list

// The member kinds slot 8 answers.
enum NetMemberKind { NMK_NONE = 0, NMK_FIELD = 1, NMK_PROPERTY = 2, NMK_METHOD = 3, NMK_NESTED_TYPE = 10 };

// Raises a bridge status as that APL error (nothing for 0); error 90 carries the current
// exception's text as its message.
void net_raise_status(int status, const char *source, int line);
// Error 90 for a space whose .NET object went (net_space_released): its exception, with the
// message NET_RELEASED_TEXT, is the current one.
extern const char16_t NET_RELEASED_TEXT[];
[[noreturn]] void net_raise_released();
// Clears the floating-point exception flags and the decimal status bits 0x1A a call may leave.
void net_clear_flags();

// The hidden name under which a type space keeps its type's handle.
inline constexpr char16_t NET_TYPE_HANDLE_NAME[] = u" NetTypeHandle";
// The hidden type handle of a type space (the space of a .NET type), 0 for any other value.
uint64_t ns_net_type_handle(Word value);
// The reference of the .NET object a space stands for; 0 for a type space (its members are
// static) and for any other value. The type handle's look-up may move the space: the value is
// not to be used afterwards.
uint64_t net_space_object(Word space);
// The flags of a space a name of one of the interpreter's GUI classes was bound to through
// "Quorva.GUI" (bits 4 and 6).
const Word NSF_GUI_CLASS_TYPE = 0x50;
// Records ref as the type handle of the space (the space holds the reference itself).
void ns_set_net_type_handle(Word space, uint64_t ref);

// A new space bound to the reference (which it owns from now on), counted for the caller.
Word net_object_space(uint64_t ref);

// ---- Member values ----

// A data member's value (subtype 9, 10 or 19): owner is the owning space (counted here), or 0
// with object a reference held by a HandleScalar of its own; member the member's reference
// (owned by the value from now on).
Word make_net_data_member(int subtype, Word owner, uint64_t object, uint64_t member);
// A method's value: an external function of kind 4 owned by the space. The lookup's flags
// (from bit 16 of its kind) tell which overloads take no parameters: NET_LOOKUP_NILADIC some,
// NET_LOOKUP_NILADIC_ONLY all; the value keeps them in the type word bits NET_METHOD_NILADIC
// and NET_METHOD_NILADIC_ONLY (net_method_niladic).
Word make_net_method(Word owner, uint64_t member, int lookup_flags = 0);
bool is_net_method_value(Word value);
const int NET_LOOKUP_NILADIC = 8, NET_LOOKUP_NILADIC_ONLY = 16;
const Word NET_METHOD_NILADIC = (Word)1 << 24, NET_METHOD_NILADIC_ONLY = (Word)1 << 25;
// A method value just named, with what lies to its right (parse_right_of_name: 0 nothing, 1 a
// function or operator waiting for it, 2 a value): a method with an overload of no parameters
// is called without arguments when nothing lies to its right, one whose overloads all take none
// before a function too (Guid.NewGuid,'x'). Called, the result (none for a method of no
// result) goes to Rslt and the answer is true; false leaves the method a function, applied to
// the value (⍬ for no arguments) or shown by its overloads' signatures.
bool net_method_niladic(Word value, int right);
// Whether a value stands for a .NET member: a method, or a data member (subtypes 9, 10, 19).
bool is_net_member_value(Word value);
// The member reference a member value holds (0 when none is bound yet).
uint64_t net_member_ref(const Word *p);
// A member value's reference looked up again (a value whose reference was forgotten): by the
// name the current space gives the value, in the space's .NET type (its type handle, else
// ns_current_net_type), through slot 8; kept by the value when the lookup answers a member of
// its sort. 0 when there is none.
uint64_t net_member_bind_ref(int thread, Word value);

// Whether an undefined name may be bound here: the current space stands for a .NET object or
// type, or ⎕USING is set.
bool net_names_possible();
// Binds the undefined name of the symbol entry in the current space when that space stands for
// a .NET object (an instance member) or a .NET type (a static member or a nested type); 1 when
// it did.
int net_bind_member_name(Word *symbol);

// The indirect-value owner's routines of subtypes 9 and 10 (installed in FsupOwnerTable). A
// member whose object is held by a HandleScalar of its own (no space stands for it) is read,
// assigned and indexed with the owning instance current (callback_enter_instance), the space
// as it was afterwards.
void net_member_read(Word *p, int index);
void net_member_assign(Word *p, int index);
// Indexed and selective assignment's store of a property that takes its new value whole: Larg
// the target's symbol, Rarg the whole new value, assigned as ← assigns the name (the symbol
// released). False, nothing done, when the name holds no .NET property.
bool net_member_assign_whole();
// The member value in the slot (a property, subtype 9) replaced by the property's value read
// from the current space's object; any other value leaves the slot empty.
void net_member_eval(Word *slot);
// Before APL runs for a .NET caller: the type spaces the current space lies in are left, and
// the class or instance reached becomes current as its members see it.
void callback_enter_instance();

// Indexers. The lookup flag of a property usable only through an index.
const int NET_LOOKUP_INDEXED = 4;
// The default property of a space bound to a .NET object (slot 80) as a new member value of
// subtype 19, counted; 0 when it has none.
Word net_default_property(Word space);
// Reads the indexer of the member value in *member_slot (subtype 19) once per combination of
// the count indices fetch answers: the results in the indices' shape, counted.
Word net_indexer_call(Word *member_slot, int count, Word (*fetch)(int k));
// Bracket indexing of a .NET indexer (Larg a subtype-19 member value, or an object with a
// default property; as an assignment's target, an element reference the ← stores through):
// the result in Rslt; false when Larg is none of these.
bool net_bracket();

// The display of a .NET method value in the slot: a character matrix of its signatures, one
// row each (slot 34); false, the slot unchanged, when the bridge gives none.
bool net_member_signatures(Word *slot);

// Applies a method value to Rarg (and the variant options pending for the call); the result in
// Rslt.
void net_method_call(Word *entry);

// The variant options of the pending call as type lists (null-terminated), checked against
// the argument's item count.
struct NetTypeLists {
    uint64_t overload[NET_MAX_TYPES + 1];
    uint64_t cast[NET_MAX_TYPES + 1];
    int overload_count, cast_count;
};
void net_option_types(NetTypeLists *lists, Word argument);

// ⎕NEW of a .NET type: Rarg the constructor arguments, the new object's space into Rslt. The
// type's space (counted, handed over) keeps the type's constructor set as its hidden " CTORS".
void net_new_type_instance(Word space, uint64_t type);

// Classes derived from a .NET class. The class keeps the constructor set of its .NET base as
// its hidden " CTORS"; false when the type has none.
bool net_derive_class(Word cls, Word base);
// The class's .NET constructor set (0 when it derives from no .NET class, or when the set was
// forgotten); setting it gives the class the reference.
uint64_t net_class_constructors(Word cls);
void net_set_class_constructors(Word cls, uint64_t set);
// Whether the class derives from a .NET class (its set may have been forgotten since).
bool net_class_derived(Word cls);
// The base constructor of an instance of such a class (the current space): the constructor
// set called with Rarg (consumed) makes the .NET object the instance stands for, held by a
// NetType object bound to the instance. An instance already bound is left as it is. With
// resumable (the caller stands under a constructor's base frame) a bridge that runs such calls
// on its own thread is handed the call while the APL thread waits; the wait ends at the base
// frame (sync_offload_op, oo_base_offload_done) and this does not come back.
void net_new_class_instance(int thread, Word cls, bool resumable = false);
// The .NET object (its reference, owned from now on) made for the current instance becomes the
// object the instance stands for (DOMAIN ERROR, released, when it cannot be bound).
void net_adopt_base_object(uint64_t ref);

// The method BaseConstructor (event 801) of the NetType object index, an instance of an
// exported type: the base class's constructor of the instance's exported type run on its .NET
// object with the message's parameters as arguments, one each (slot 33); 1 when done.
int net_base_constructor(Word index);

// ⎕NQ of a .NET event: Rarg (object, name, arguments…) on the object.
void net_raise_event(uint64_t object);

// :Disposable: the value must be a namespace or a nested array (DOMAIN ERROR, detail 113,
// line 4652); at the end the .NET objects it names are disposed of.
void net_check_disposable(Word value);
void net_dispose_list(const Word *slot);  // the slot of a root holding the value

// I-beam 2016 and 2017.
void net_set_binding();
void net_type_object();
