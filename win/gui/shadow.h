// Shadow frames: while a callback or a COM call runs for an object inside served COM objects
// (OLEServer objects, ActiveXControl windows whose server runs), the symbol naming each such
// enclosing object holds that object's own namespace, or nothing, until the frame is popped.
//
// ShadowFrame (frame class 4, subtype 3, on the frame list): word 4 the entry count e, then e
// entries of three words: the symbol (counted; 0 for an entry not filled), its saved value,
// its saved name class.
//
// Routines: frame_push_shadow, frame_pop_shadow (also popped by the state-indicator cut-back),
// gui_object_symbol, gui_object_name_shadowed, gui_value_to_object; the live COM server count
// (com_server_count, 0 here).
#pragma once

#include <cstdint>

#include "gui/guiobj.h"

const int SHADOW_FRAME_SUBTYPE = 3;
// The live count of served objects: the clients' references on served interfaces and the
// server locks (com/server/server.h).
extern int32_t com_server_count;

// The symbol naming the object's namespace in its parent (added when asked), ⎕SE's own symbol
// for the session space; null when the object has no naming symbol.
Word *gui_object_symbol(Word *block, int add);
// 0 when the object has no naming symbol, or its symbol (class 0 or 9) holds a namespace whose
// object is this block or none; 1 when another object's, or for any other symbol but ⎕SE's.
int gui_object_name_shadowed(Word *block);
// Pushes the frame for the object and answers com_server_count; pushes nothing and answers 0
// when no server is alive.
int frame_push_shadow(Word index);
// Pops the newest frame (a shadow frame): every symbol gets its value and name class back.
void frame_pop_shadow();
// The object a value names for an object: a reference's object; a name resolved on the
// object's own thread with its shadow frame pushed (0 after an error); with index 0,
// gui_index_of_value.
Word gui_value_to_object(Word index, Word value);
