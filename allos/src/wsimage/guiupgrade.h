// Bringing GUI objects saved in earlier layouts to the current one: an object's block made again
// at the current size with every reference moved to it, the old record's fields carried to their
// current places, values the current code would misread repaired, and the root object's class
// sub-block and the table's entries put right after a load.
//
// The routines work on the GuiObjectTable of the current heap (guiobj.h) on the interpreter
// thread. They raise no APL error of their own; an allocation that finds no room raises WS FULL,
// leaving the object in its old block when that happens before the table slot is replaced.
// Nothing reads past a block: a field whose old or new bytes lie outside its record is not
// carried, and a link that does not hold an object block is not followed.
//
// Routines: gui_object_rebuild (the block made again, every link moved), gui_record_upgrade (fields
// carried by the rows of GuiCarryTable), gui_record_fix_colours, gui_record_repair,
// gui_object_upgrade, gui_metafile_rebuild, gui_bindings_upgrade, gui_root_upgrade,
// gui_drop_class_bound. They work over the GUI's object blocks and table in their least form, here
// until the GUI framework holds them.
#pragma once

#include <cstdint>

#include "memory/ws.h"

// Makes the object of an index again at the current size: slots, class sub-block slots, sibling
// link and record bytes carried; children, siblings, parent, bound namespace (or the value its
// symbol names) and the table slot moved to the new block; with frames set, also the value
// frames (subtype 0, one slot) that held the old block. An index without an object block, or
// whose record names a class outside 0-90, is left alone.
void gui_object_rebuild(Word index, int frames);
// Rebuilds the object of an index whose record is shorter than its kind and class's current
// length, carrying the old record's fields to their current places (then the colour tags).
void gui_record_upgrade(Word index);
// Colour tags of an earlier layout: 0xFF becomes 1 (an RGB colour) at the places of the kind;
// for an ActiveX container (kind 74), in its ambient colour records (gui_default_colour).
void gui_record_fix_colours(uint8_t *record, Word bytes);
// A metafile object (kind 32) made again, its parent's extent stored as its width and height.
// Answers 1.
int gui_metafile_rebuild(Word index);
// Callbacks of action 101 kept as derived functions become (expression, space name) pairs.
// Answers 1.
int gui_bindings_upgrade(Word index);
// On adoption: short metafile records and Grid blocks without 50 slots are made again; then
// the event bindings. Answers gui_bindings_upgrade's result.
int gui_object_upgrade(Word index);
// On adoption: values the current code would misread (window colour tags above 2, out-of-range
// edit settings, font weights above 1000).
void gui_record_repair(Word *block);
// After a load: the root object gets a new class sub-block of 31 words, its coordinate ranges
// and no non-character value in its word 11.
void gui_root_upgrade();
// After a load, for each live index through gui_find_object: an entry that is not an object
// block and is bound to a class loses its table slot. Answers 0.
int gui_drop_class_bound(Word index, void *arg);
