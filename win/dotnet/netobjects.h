// .NET objects in the GUI object table: a .NET object is a space bound to a NetClient, NetType
// or NetControl object whose record holds its references. The record accessors, creating and
// destroying the objects, finding the object of a reference, the display text of .NET spaces,
// their member lists and the sweep of dead NetType objects.
//
// Record slots (64-bit words of the packed record, each null or an owned NetRef): the object
// itself, a second reference (a view's, or the exported type of a NetType class), the data the
// bridge attaches; a NetType record keeps the class's type reference in a fourth word.
//
// Routines: the record accessors (gui_net_ref …, ns_net_ref, ns_net_object_ref, ns_net_object),
// gui_bridge_thread, the creators and destroyers of rows 83 and 84 (gui_create_net_client: the
// ClassName qualified through ⎕USING, slot 4), net_create_object (the service create_net_object),
// the mark of a space that has stood for a .NET object and net_space_released, net_bind_space,
// net_find_object, net_display_text (the display of .NET spaces), the member lists
// (net_member_list, slot 77, each name once; net_member_names for ⎕NL ¯2.6, ¯3.6, ¯8.6; a type
// space lists its type's members), ⎕CLASS of a .NET object (net_quad_class, slot 82),
// net_sweep_dead_types.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "memory/ws.h"

// Where the slots start: right after the head for NetClient and NetType, after the hosted
// class and control words of the window tail for NetControl.
const int GREC_NET_SLOTS = 11, GREC_NET_CONTROL_SLOTS = 82;
const int GREC_NET_TYPE_WORD = 3;  // the fourth word of a NetType record

// ---- Record accessors (nothing for objects of other classes) ----

bool gui_net_slots(Word index, uint8_t **first, uint8_t **second, uint8_t **third);
uint64_t gui_net_ref(Word index);
uint64_t gui_net_ref2(Word index);
uint64_t gui_net_data(Word index);
uint64_t gui_net_refs(Word index, uint64_t *second);
uint64_t gui_net_type_word(Word index);
void gui_set_net_ref(Word index, uint64_t ref);
void gui_set_net_ref2(Word index, uint64_t ref);
void gui_set_net_refs(Word index, uint64_t first, uint64_t second);
int gui_set_net_data(Word index, uint64_t ref);
void gui_set_net_type_word(Word index, uint64_t ref);
void gui_clear_net_refs(Word index);
// NetClient, NetType or NetControl (index 0: false); NetType alone.
bool gui_is_net(Word index);
bool gui_kind_is_nettype(Word index);
// Whether a value is a space bound to such an object.
bool ns_is_net_object(Word value);
// NsRecord flag: the space has stood for a .NET object of a NetClient or NetControl (set when
// the object's reference is stored; kept by saved images and by copies of the space). Once
// the space holds no reference any more (the object was released with the workspace that
// made it, by )CLEAR, )LOAD, or a copy that kept the space and not the object), using it is
// the .NET error of a released object.
const Word NSF_NET_OBJECT = (Word)1 << 13;
// Whether the space has stood for a .NET object that it no longer has.
bool net_space_released(Word *space);
// The first slot of the object bound to a space record (null for other objects), and the same
// when that object is a NetClient only.
uint64_t ns_space_net_ref(Word *space);
uint64_t ns_netclient_ref(Word *space);
// The .NET reference that stands for a space: of its object the second slot for a class, else
// the first; of a space without an object its " NetTypeHandle".
uint64_t ns_net_object(Word *space);

// The APL thread for a call on the object: 0 once a NetControl was made and the object or a
// space around it is bound to one; else the running thread.
int gui_bridge_thread(Word index);
// NetControl objects created in this process (raised by their creation, never lowered;
// netcontrol.cpp).
extern int64_t net_control_count;

// ---- Creation and destruction ----

// The staged items of ClassName, ConstructorArgs and BaseClass (the class setter's), and the
// longest class name a creator passes on.
const int NET_P_CLASS_NAME = 42, NET_P_CONSTRUCTOR_ARGS = 62, NET_P_BASE_CLASS = 63, NET_P_INTERFACES = 65;
const int NET_CLASS_NAME_MAX = 255;
// A property value of the object (uncounted, 0 when none): staged by the batch that builds it,
// else the one it keeps.
Word net_object_property(Word index, int item);

// Whether the interpreter has completed its start-up: before, destroying releases nothing.
extern bool net_startup_complete;
int gui_create_net_client(Word index, int fresh);
void gui_destroy_net_client(Word index);
int gui_create_net_type(Word index, int check);
void gui_destroy_net_type(Word index);
const int NET_LINE_BASE_CLASS = 2514;  // DOMAIN ERROR ("complus"): BaseClass not resolved
// A NetClient object for a reference (data: a view's reference, the space then marked as a
// secondary view) under the first enclosing space not bound to a NetClient; its index (0 when
// nothing was made) and its space in *out (counted).
Word net_create_object(uint64_t ref, uint64_t data, Word *out);
// A new NetType object under the Root bound to the existing space (the object holds it) with
// ref in its first slot (the object's once it is made); its index, 0 when nothing was made.
Word net_new_type_object(Word space, uint64_t ref);
// Binds an existing space to a new NetClient object holding ref (tests and the glue); ref 0
// destroys the space's object without releasing its references.
void net_bind_space(Word space, uint64_t ref);

// ---- Services on the records ----

// ⎕CLASS of a space bound to a .NET object: the class list slot 82 gives, in Rslt; false for
// any other value (the class layer answers).
const int BRIDGE_CLASS_LIST = 82;  // object, type, value slot: a status
bool net_quad_class(Word value);

// The object whose first slot is the same .NET object as ref, in index order (NetType objects
// only while QUORVA_12021 is 0; secondary views never); its space in *out (counted). 0: none.
Word net_find_object(uint64_t ref, Word *out);
// Replaces a .NET space's value in a slot by its display text; false for other spaces.
bool net_display_text(Word *slot);
// The unique member names slot 77 gives (which: 2 properties, 3 methods, 8 events); an empty
// vector without object and type. Counted.
// The which of all three kinds at once (the autocomplete's selection: properties, methods
// and events).
const int NET_ALL_MEMBERS = -1, NET_MEMBERS_SELECTION = 268;
Word net_member_list(int thread, uint64_t object, uint64_t type, int which, int nettype, uint64_t word);
// PropList (2), MethodList (3) or EventList (8) of a .NET object, left in Rslt.
void net_object_member_list(Word index, int which);
// The names of such a list (⎕NL with ¯2.6, ¯3.6, ¯8.6 in the space of a .NET object).
void net_member_names(Word index, int which, std::vector<std::u16string> *out);
// The non-empty texts of a list of names (the list's count taken over and released).
void net_list_names(Word names, std::vector<std::u16string> *out);
// The same for the .NET type of the current space.
Word net_type_member_list(int which);
// Destroys the NetType objects whose instance slot 43 reports gone; their count. Slot 40 of
// thread 0's table is called first when it exists.
const int BRIDGE_SWEEP = 40, BRIDGE_ALIVE = 43;
int net_sweep_dead_types();

// ---- Objects .NET holds ----
//
// The APL object of an instance made from .NET is held by that instance, outside the
// workspace: the process keeps a list of such objects with the reference each was given, and
// the cycle collector keeps each one, and what it reaches, while its first slot still holds
// that reference (net_keep_held). It goes when .NET has let the instance go (slot 43 answers 0:
// the library's reference to the instance is a weak one), when the domain's references are
// released, or with the workspace. A workspace image holds nothing of the list.
void net_set_held(Word index);
// The collector's mark: each held object still marked is kept with what it reaches (keep is
// the collector's walk from a block). Nothing is called or allocated.
void net_keep_held(bool (*marked)(const Word *), void (*keep)(Word *));
// Destroys the held objects whose instance .NET has let go; their count. Run before each
// cycle collection.
int net_sweep_released();
// Empties the list (the references it names are released or forgotten).
void net_forget_held();

// The assembly search list of an object's space (built and kept there on first use); 0 for no
// object or no ⎕USING.
uint64_t net_using_table(Word index);
// The exported type (second slot) of the NetType object whose space the name denotes, the name
// looked up in the object's space and then in each space around it; 0 when none.
uint64_t net_find_type_member(Word index, const char16_t *name);
// The .NET type of the current context: the active workspace's assembly when one is held, else
// the type word of the first space bound to a NetType object, or the " NetTypeHandle" of the
// first hosted assembly's space (flag 0x80), from the current space outward; 0 when none.
uint64_t net_context_type();
// The autocomplete's .NET names for the typed text (what follows its last "#."): the names the
// bridge lists below the text's qualifier in the current ⎕USING's assemblies, a list counted for
// the caller; 0 without ⎕USING or a bridge.
Word net_autocomplete_names(const std::u16string &typed);
