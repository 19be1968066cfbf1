// Helpers of the property module around the setter: the parser of the Type property.
//
// Routines: gui_parse_type (Type into class and kind: class names, OCXClass and Class objects by
// their reference slot); the getter's result builders (gui_pair_double, gui_pair_float,
// gui_pair_int32, gui_pair_u64, gui_rgb_vector, gui_color_spec_array); gui_class_of_name (class or
// reference slot plus one, for the object layer); gui_modal_disable and gui_modal_disable_all
// (windows disabled around a modal dialog and put back as they were, window property 43; other
// processes' "#32770" dialogs that do not answer message 2217); gui_object_traverse_next and the
// object-list service of I-beam 2030 (ib_gui_object_list); gui_wrap_value and gui_wrap_right_arg (a
// single pair made a list of one, for ⎕WC, ⎕WS and ⎕WG); gui_release_arg_roots.
#pragma once

#include <cstdint>

#include "memory/regs.h"
#include "memory/ws.h"

// The class of a Type value, its kind in *kind. A class name (ignoring case; its first
// blank-delimited word) gives its class and the class's kind; a name of, or reference to, an
// existing OCXClass object gives that object's slot of the object-reference table with kind 59,
// of a Class object the slot with kind 60. A value that is no character array (and no reference)
// is a DOMAIN ERROR; a value matching nothing is DOMAIN ERROR "Invalid object type: " and the
// value with report set, else class 0 and kind 0. LIMIT ERROR when the reference table is full.
int gui_parse_type(Word value, int *kind, bool report);

// Result builders of the property getter: each answers a new array with one count.
// Two doubles, two floats or two 32-bit integers as a two-item vector.
Word gui_pair_double(double first, double second);
Word gui_pair_float(float first, float second);
Word gui_pair_int32(int32_t first, int32_t second);
// Two unsigned 64-bit integers as two doubles; DOMAIN ERROR when either is not exact in a double.
Word gui_pair_u64(uint64_t first, uint64_t second);
// The red, green and blue of a colour (red + 256 × green + 65536 × blue), 0-255 each.
Word gui_rgb_vector(uint32_t colour);
// A ColorSpec (byte 0 the mode, bytes 1-3 red, green, blue): mode 1 the RGB triple, mode 2 the
// empty numeric vector, any other mode (a signed byte) as an integer scalar.
Word gui_color_spec_array(const uint8_t *spec);

// For the object layer: a class name's class plus one, the reference-table slot plus one of an
// OCXClass or Class object the value names or refers to, else 0. DOMAIN ERROR for a value that
// is neither characters nor a reference.
int gui_class_of_name(Word value);

// Around a modal dialog: disables the window, remembering in window property 43 whether it was
// enabled; with restore puts back what was remembered and forgets it.
void gui_modal_disable(uint64_t window, bool restore);
// gui_modal_disable for every Form of the object tree and every top-level "#32770" dialog that
// is not the program's own (message 2217 answered 0).
void gui_modal_disable_all(bool restore);

// After a change of the system colours: every Form window that paints a default foreground or
// background (ColorSpec mode 0) is invalidated, so it repaints in the new colours.
void gui_repaint_default_colours();

// The object after index in a walk of start's subtree, each parent before its children, at most
// depth levels below start (negative: any depth); 0 at the end.
Word gui_object_traverse_next(Word start, Word index, int depth);

// An object's item value (the held slot of Items, Values and Text, where a Font keeps its face)
// replaced by a character vector of length units of text, the old value released. holder is a
// rooted cell holding the object block (registered or not).
void gui_set_items_text(Word *holder, const char16_t *text, size_t length);

// The value in a slot (a register or a local root) replaced by a one-item nested vector holding
// it: a single (property value) pair made a list of one. gui_wrap_right_arg wraps the right
// argument.
void gui_wrap_value(Word *slot);
void gui_wrap_right_arg();

// The end of a system function that held its left and right arguments and a space in local
// roots (linked in that order): each value released, the roots unlinked.
void gui_release_arg_roots(LocalRoot *left, LocalRoot *right, LocalRoot *space);
