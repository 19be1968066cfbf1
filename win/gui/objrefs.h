// The object-reference table: the slots by which instances of OCXClass and Class objects name
// their class object (slot numbers from 1, kept in the instance's record), the member names of
// ActiveX and OLE objects by number, and the pending member-property chain that ⎕WC and ⎕WS
// keep for an object.
//
// The table is item 3 of the object table: a nested vector of counted object blocks (0: an
// empty slot), made with 15 slots on first use, grown by 10, never beyond 255.
//
// Routines: gui_object_ref_add, gui_object_ref_index; the cycle collector's gui_keep_used_classes
// and gui_object_refs_drop_unreached; gui_type_object_ref (the class object a Type
// names); gui_ocx_class_of, gui_ocx_class_or_self, gui_ocx_member_name; the pending member-property
// chain (gui_store_member_property, item 18 of the staged values; gui_attach_member_properties
// hands it to the object's first class word); references given as values normalised through
// gui_value_to_object (gui_ref_normalise, gui_refs_normalise); gui_imagelist_ref (the ImageList a
// held value names).
#pragma once

#include <cstdint>

#include "memory/ws.h"

const int GUI_REFS_FIRST = 15, GUI_REFS_GROW = 10, GUI_REFS_MAX = 255;
const int GK_CLASS_OBJECT = 34, GK_OCXCLASS = 58, GK_CLASS_INSTANCE = 60, GK_OLECLIENT = 62;

// The slot holding the object (a new reference in the first empty slot when none does); 0
// when the object does not exist or all 255 slots are in use.
int gui_object_ref_add(Word index);
// Empties a slot within the table (1 to its count), releasing the object it held; answers 1
// when it held one, 0 for an empty slot or one out of range.
int gui_object_ref_release(int slot);
// The object held by a slot; system error 124 for a slot out of range or empty.
Word gui_object_ref_index(int slot);
// The slot of the OCXClass (kind 58) or Class (kind 34) object a name or reference names, with
// *kind the kind of its instances (59 or 60); 0 with *kind 0 for anything else. An object not yet
// in the table is added (0 when the table is full).
int gui_type_object_ref(Word value, int *kind);
// Kinds 58 and 62: the object itself; others the object of the class slot in its record, 0
// when there is none.
Word gui_ocx_class_of(Word index);
// The cycle collector's step before its sweep: the slots of objects still unreached are emptied
// (the count they held dropped without a release).
void gui_object_refs_drop_unreached(bool (*marked)(const Word *));
// Kinds 59 and 60: the object held by the class slot; others the object itself.
Word gui_ocx_class_or_self(Word index);
// The member name buffer (255 characters) that gui_ocx_member_name fills.
extern char16_t gui_member_name[256];
// Clears the buffer, then for kinds 58, 59 and 62 names member number member into it from the
// object's type information. Answers 1.
int gui_ocx_member_name(Word index, int member);

// Keeps a member property of the batch (property number 4096 and up) in the pending chain,
// item 18 of the staged value vector: a record (next, name, value, member number) per member,
// member = property - 4096; a second setting of one member replaces its name and value.
void gui_store_member_property(int property, Word name, Word value);
// Hands the pending chain to the object: its first class word (object block word 11) releases
// what it held and takes the chain with one more reference; an OCXControl or OLEClient then has
// the members applied through gui_member_properties_apply; with no chain pending the word is
// only released. Only the kinds that keep members there (58, 59, 62) are touched: the first
// class word of other classes holds their own values (a Printer's name). Answers 1.
int gui_attach_member_properties(Word index);
// The ActiveX property service that applies an object's member chain; null: none yet.
extern void (*gui_member_properties_apply)(Word index);
const int GUI_MEMBER_WORD = 11;
// Words of a chain record.
const int GMR_NEXT = 0, GMR_NAME = 1, GMR_VALUE = 2, GMR_MEMBER = 3, GMR_WORDS = 4;

// ---- References given as values ----

// Normalises the value in *slot (counted) to an object reference: a reference to a GUI object
// (or its namespace) becomes the object's own namespace; a character vector is a name resolved
// in the space of object index (the current space while index is 0), DOMAIN ERROR when it names
// no object, RANK ERROR for rank 2 or more, and the empty name leaves 0. Other values are a
// DOMAIN ERROR, or left as they are when leave_others is set.
void gui_ref_normalise(Word index, Word *slot, bool leave_others);
// As gui_ref_normalise for each item of a nested vector (references and character vectors
// normalised, other items left); a value that is not a nested vector is normalised whole,
// other values left. The vector is copied before it changes.
void gui_refs_normalise(Word index, Word *slot);
// The ImageList object that item i of a held value names for object index: the value itself
// when it is one reference or name (item 0 only), else item i of a nested vector of them; 0
// when that is not an ImageList or i is past the end.
Word gui_imagelist_ref(Word index, Word value, Word i);
