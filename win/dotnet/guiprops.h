// GUI members named through an object's namespace, once a name is bound to one (members.h):
// a property read as ⎕WG reads it and assigned as a single-property ⎕WS, an event handler read
// and assigned as that event's binding of the Event property, a method called on the object.
//
// A property is an indirect value of subtype 5: word 4 the object's space (counted), word 6 the
// property number (so that a read costs no look-up by name). An event handler is an indirect
// value of subtype 6: word 4 the space, word 5 what the owning layer keeps (the value last
// assigned to a .NET event), word 6 the event number (words 6 of subtypes 4 to 8 are no references). A
// method is an external function of kind 3: word 3 its symbol, word 4 the method's name, word 5
// the space; its call flags are the event table's header flags of the method. All of them find
// the object again from the space at every use, so re-creating the object keeps them.
//
// Errors name the source "guiprops.c": VALUE ERROR when the object has gone (259 reading, 441
// assigning a property, 412 reading, 284 assigning an event handler, 580 calling a method);
// DOMAIN ERROR 339 for an event action that is no array.
//
// Routines: the makers (make_gui_property, make_event_handler, make_gui_method); the owners of
// subtypes 5 and 6 (gui_property_read, gui_property_write, event_handler_read,
// event_handler_assign: a .NET object's events go to net_event_read and net_event_assign);
// gui_method_call (the external-call row of kind 3; Wait as ⎕DQ); gui_names_possible.
#pragma once

#include <cstdint>
#include <string>

#include "memory/ws.h"

const int GUI_MEMBER_PROP_SUBTYPE = 5;  // the indirect value of a GUI property
const int GUI_EVENT_SUBTYPE = 6;        // the indirect value of an event handler
const int GUI_METHOD_KIND = 3;          // the external kind of a GUI method
const int GUI_MEMBER_WORDS = 7;         // a property's or event handler's indirect value

inline constexpr char GUIPROPS_SOURCE[] = "guiprops.c";
enum GuiPropsLine {
    GPR_READ_GONE = 259, GPR_EVENT_NO_OBJECT = 284, GPR_EVENT_LENGTH = 328, GPR_EVENT_REFUSED = 333,
    GPR_EVENT_NOT_ARRAY = 339, GPR_EVENT_READ_NO_OBJECT = 412, GPR_WRITE_GONE = 441,
    GPR_METHOD_NO_OBJECT = 580,
};

// The values standing for members, count 1; space is taken with a count of its own.
Word make_gui_property(Word space, int property);
Word make_event_handler(Word space, int64_t event);
// symbol is the entry the method is bound to (counted by the value).
Word make_gui_method(Word symbol, Word space, const std::u16string &name, uint64_t flags);
// The event number of an event handler's value.
int64_t event_handler_number(const Word *p);

// The GUI object whose own space the value names (the Root never), or 0.
Word gui_member_object(Word space);
// The method of the object's class that the name spells exactly (with events: or an event of
// its class, raised by the call), or -1.
int64_t gui_method_number(Word index, const std::u16string &name, bool events);
// The number of the event the name spells exactly for the object (a .NET object's events: 1 when
// the bridge knows the name), or -1.
int64_t gui_event_number(Word index, const std::u16string &name);

// The owners of subtypes 5 and 6 (FsupOwnerTable).
void gui_property_read(Word *p, int index);
void gui_property_write(Word *p, int index);
void event_handler_read(Word *p, int index);
void event_handler_assign(Word *p, int index);

// Whether the current space is a GUI object's (not the Root's).
bool gui_names_possible();
// The call of a method bound above (ExtCallTable's row of kind 3): Rarg the argument, the
// method's value in Rslt when the context wants one.
void gui_method_call(Word *entry);
// The end of the ⎕DQ of a Wait called as a function, reached after callbacks ran: when that
// call's mark is on top, the call returns (does not come back); else nothing happens.
void gui_method_wait_ended();
