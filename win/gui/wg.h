// ⎕WG and ⎕WN (wg.cpp, wn.cpp): reading properties and listing an object's children.
//
// Routines: quad_wg and wg_get_properties (the object or a plain namespace, the request walk with
// "Invalid property name: %ls" (detail 86), the Event, TextSize and EventStruct requests with
// arguments, one value or a simplified vector).
#pragma once

#include <cstddef>

#include "memory/ws.h"

// ⎕WG: object (name, reference or namespace) in Larg, one name or a vector of requests in Rarg;
// the value in the result register. With simplify a nested result is simplified as a whole.
void wg_get_properties(bool simplify);
void quad_wg();

// ⎕WN: optional class name in Larg, object name or reference in Rarg; a vector of the names of,
// or references to, the object's children in the result register.
void quad_wn();
// The children of object index that ⎕WN lists: of the class filter (-1 all), whose namespace's
// parent is the space asked about, named unless references are wanted.
size_t wn_count_children(Word index, int filter, bool refs, Word *space);
// Writes them into the vector in the result register; the space is read from its root
// (*space_ref, a reference) at each child, as making a name can move it.
void wn_fill_children(Word index, int filter, bool refs, const Word *space_ref);
