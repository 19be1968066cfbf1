// Helpers of the property module around the setter: the parser of the Type property.
#pragma once

#include "memory/ws.h"

// The class of a Type value, its kind in *kind. A class name (ignoring case; its first
// blank-delimited word) gives its class and the class's kind; a name of, or reference to, an
// existing OCXClass object gives that object's slot of the object-reference table with kind 59,
// of a Class object the slot with kind 60. A value that is no character array (and no reference)
// is a DOMAIN ERROR; a value matching nothing is DOMAIN ERROR "Invalid object type: " and the
// value with report set, else class 0 and kind 0. LIMIT ERROR when the reference table is full.
int gui_parse_type(Word value, int *kind, bool report);
