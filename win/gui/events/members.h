// GUI members named through an object's namespace: inside the space of a GUI object (other
// than the Root) an undefined name that is a property of the object's class stands for that
// property (read as ⎕WG reads it, assigned as a single-property ⎕WS), and one that is a method
// of the class is a function calling the method on the object, so that F.Caption, F.Caption←…
// and F.Wait work as the object's members.
//
// A property is bound as an indirect value (subtype 5): word 4 the object's space, word 5 the
// property's name. A method is an external function of kind 3: word 4 the method's name, word
// 5 the object's space; its call flags are the event table's header flags of the method. Both
// find the object again from the space at every use, so re-creating the object keeps them.
//
// Routines: gui_bind_member_name (a property as an indirect value of subtype 5, a method as an
// external function of kind 3), gui_names_possible, gui_method_call (the external-call row of kind
// 3; Wait as ⎕DQ).
#pragma once

#include "memory/ws.h"

const int GUI_MEMBER_PROP_SUBTYPE = 5;  // the indirect value of a GUI property
const int GUI_METHOD_KIND = 3;          // the external kind of a GUI method
const int GUI_PROP_MEMBER_WORDS = 6;

// Binds the undefined symbol of the current space to a member of the space's GUI object, as
// above; answers 1 when bound, 0 when the space is no GUI object's, the name no member or one
// that a localisation has shadowed.
int gui_bind_member_name(Word *symbol);
// Whether the current space is a GUI object's (not the Root's).
bool gui_names_possible();
// The call of a method bound above (ExtCallTable's row of kind 3): Rarg the argument, the
// method's value in Rslt when the context wants one.
void gui_method_call(Word *entry);
// The end of the ⎕DQ of a Wait called as a function, reached after callbacks ran: when that
// call's mark is on top, the call returns (does not come back); else nothing happens.
void gui_method_wait_ended();
