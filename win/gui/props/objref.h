// Object-valued properties: the value APL gave (a namespace reference or a name) kept with the
// object index it denotes, looked up again when that index no longer names a live object; and
// the full dotted names of object spaces.
//
// GuiObjectRef (record block, subtype 0x2E, 7 words): 5 the value (an NsRef or a character
// name, counted), 6 the object index found for it (0 when unknown).
//
// Routines: gui_object_ref_set, gui_object_ref_set_in_space, gui_object_ref_get,
// gui_object_ref_resolve; names (gui_name_text_valid, gui_name_is_valid, gui_name_make_absolute)
// and the full names of object spaces (gui_object_space_name, gui_object_space_name_wide,
// gui_space_name_value); gui_value_display_name (functions, name entries and characters by name,
// system error 700 for anything else).
#pragma once

#include <cstddef>

#include "gui/guiobj.h"

const Word GUI_OBJECT_REF_TYPE = 0x52E5;
const int GOR_VALUE = 5, GOR_INDEX = 6, GOR_WORDS = 7;

bool gui_is_object_ref(Word value);
// Whether a name is a complete dotted name ("#", "##" and ⎕-names among its parts).
bool gui_name_text_valid(const char32_t *s, size_t n);
// A value of one item that is "#", or characters forming a complete dotted name.
bool gui_name_is_valid(Word value);
// Names beginning "#." or "⎕SE" (any case) stay; others get the current space's full name and
// "." in front. The slot's old value is released.
void gui_name_make_absolute(Word *slot);

// The value in the slot becomes a GuiObjectRef kept for the owner; answers 1, or 0 for an empty
// name (the slot then holds nothing). A namespace reference keeps the index of its object (1
// when it leads to no space); a name must be a simple character scalar or vector forming a
// valid name, made absolute. With lenient set a non-character value is left as it is (1).
// DOMAIN and RANK ERROR otherwise, source "pock_opt". A space inside the owner's own
// namespace is kept as the space's own reference.
int gui_object_ref_set(Word owner, Word *slot, int lenient);
// The same with the owner's namespace current.
int gui_object_ref_set_in_space(int lenient, Word owner, Word *slot);
// The value shown for a kept reference (counted): the reference given, a name relative to the
// current space, the empty text for none.
Word gui_object_ref_get(Word ref);
// The object a kept reference denotes: the cached index while it names a live object, else
// found again (and cached); 0 when none.
Word gui_object_ref_resolve(Word ref);

// The full dotted name of the object's namespace (counted; the empty text when it has none).
Word gui_object_space_name(Word index);
// The same as a new NUL-terminated string; the caller frees it with delete[].
char16_t *gui_object_space_name_wide(Word index);
// A space's full name; relative: without the current space's prefix; a name "#" alone becomes
// the replacement character.
Word gui_space_name_value(Word space, int relative, char16_t replacement);

// The name a value is shown by (a new 16-bit vector whose last character is a zero): a function
// (member-call records stripped) by the name it is defined under, a name entry by its full name,
// characters by the current space's full name, "." and the characters. The object of the
// member call's space or this level (flag set for the latter) goes to *index when found there;
// when *index is not 0 that object's space becomes current and the name is made relative to it.
// System error 700 for any other value.
Word gui_value_display_name(Word value, Word *index, int *flag);
