// Enumerating collections: :For … :In over a collection object steps an enumerator over it, one
// item at a time, instead of taking the object as its one item.
//
// An enumerator is a HandleScalar: handle kind 1 holds a .NET enumerator reference, kind 2 the
// IEnumVARIANT of an OLE object (each released with the scalar; a workspace copy holds
// neither). A .NET object can enumerate when the bridge gives an enumerator over it; an OLE
// object when its IDispatch answers _NewEnum (DISPID -4) with one.
//
// Routines: ole_enum_open (slot 57 for .NET, _NewEnum for OLE), ole_enum_next (slot 58 or
// IEnumVARIANT::Next; the item squeezed), ole_enum_expand (the items left: slot 59, or Next
// until the end), ole_get_enumerator, ole_enum_handle_new, ole_enum_next_com,
// ole_enum_release; ole_default_member (bracket indexing of an OLE object through its default
// member). Interpreter thread only.
#pragma once

#include <cstdint>

#include "com/comobject.h"
#include "memory/ws.h"

// The namespace in the slot (a root) replaced by an enumerator over its object: 1; 0, the slot
// unchanged, when the value is no namespace or its object cannot enumerate.
int ole_enum_open(Word *slot);
// The enumerator's next item (squeezed) into the slot: 1; 0 at the end, or for a value that is
// no enumerator. An error the bridge reports is raised. The iteration number and the fourth
// word are not read.
int ole_enum_next(Word *slot, Word enumerator, Word iteration, Word unused);
// The enumerator in the slot replaced by the vector of the items it has left (simplified).
// NONCE ERROR when Larg is set; DOMAIN ERROR for a value that is no enumerator.
void ole_enum_expand(Word *slot);

// The IEnumVARIANT the namespace value's OLE object gives through _NewEnum (as a property, else
// as a method), counted; null when it has no IDispatch or gives none.
ComObject *ole_get_enumerator(Word value);
// A HandleScalar of handle kind 2 holding the enumerator's reference.
Word *ole_enum_handle_new(ComObject *enumerator);
// IEnumVARIANT::Next of one item, converted and squeezed into *slot (a root): 1; 0 at the end.
// An item of no convertible type writes the Status line and raises DOMAIN ERROR.
uint32_t ole_enum_next_com(ComObject *enumerator, Word *slot);
// The resource guards' close routine of handle kind 2: the interface released, the word cleared.
void ole_enum_release(Word n, Word extra, Word *code_word, Word *handle);
// For an OLEClient or OCXControl (the namespace in *slot; the Root when empty): with expand, the
// slot's namespace replaced by all its items when it enumerates, and 0. Else the default member
// (DISPID 0) as an indexed property value replacing the slot's value, and that value; 0 when the
// object has none taking parameters, or for any other object.
Word ole_default_member(Word *slot, int expand);
// Bracket indexing of the namespace value (Larg; set for an indexed assignment) through its
// OLE object's default member, the result in Rslt: true; false when it has none taking
// parameters. An elided index (obj[]) reads all the items of a collection.
bool ole_default_bracket(Word value, bool set);
