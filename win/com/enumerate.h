// Enumerating collections: :For … :In over a collection object steps an enumerator over it, one
// item at a time, instead of taking the object as its one item.
//
// An enumerator is a HandleScalar: handle kind 1 holds a .NET enumerator reference (released
// with the scalar). A .NET object can enumerate when the bridge gives an enumerator over it.
// OLE objects (the IEnumVARIANT of an object's IDispatch) do not enumerate yet: no OLE client
// object has an IDispatch here, so every other namespace answers "cannot enumerate".
//
// Routines: ole_enum_open (an enumerator over a .NET object through slot 57), ole_enum_next (slot
// 58, the item squeezed; the bridge's error raised), ole_enum_expand (the items left, slot 59).
#pragma once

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
