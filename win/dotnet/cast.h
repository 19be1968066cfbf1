// .NET objects viewed as other .NET types: dyadic ⎕CLASS with a class or interface namespace on
// the left, dyadic ⎕DR with a namespace on either side. The bridge makes the view; its space
// carries the cast-view flag. Errors name the source "cast".
//
// Routine: net_cast, through slot 39; a view keeps the object in its first slot and the view's
// reference (the target type) in its second.
#pragma once

#include <cstdint>

#include "memory/ws.h"

// Larg the target (a type's namespace, or a type code), Rarg the object; the view or the
// converted value into Rslt. An object without .NET side takes the APL cast when the target
// is a class, an instance or an interface.
void net_cast();
// Whether dyadic ⎕CLASS or ⎕DR hands its arguments to net_cast: the right argument stands for a
// .NET object, (⎕CLASS) the left one for a .NET type, or (⎕DR) either argument is a namespace.
bool net_cast_wanted(bool quad_dr);
// The Base property of the .NET object at index: a new secondary view of the object as its base
// class (counted). DOMAIN ERROR when the bridge gives no view.
Word net_base_view(Word index);
