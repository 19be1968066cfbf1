// GUI object blocks and the GUI object table in the least form that the upgrade of saved GUI
// objects (guiupgrade.h) needs while no GUI framework exists: the class table (kind, pointer
// slots and record length of each of the 91 classes), making object blocks and class sub-blocks
// of the current layout, and finding, walking and clearing the table's entries. Nothing here
// creates a window; the framework will take these routines over when it lands.
//
// GuiObjectTable (RootTable slot 2): a nested vector of 6 items; item 5 (word 8) is the object
// vector, whose slot i holds the object block of index i or 0. Index 0 never names an object.
//
// Object block (type 0x5085: kind 5, class 5, subtype 8), words: 3 next sibling, 4 the number w
// of pointer slots, then w slots from word 5 (5 previous sibling, 6 bound namespace, 7 parent,
// 8 class sub-block, 9 first child, 10 event bindings, then the class's own), then the packed
// record in the block's last n - w - 5 words: byte 0 kind, 1 class, 2-5 flags, 7-10 own index.
// Every link word holds a counted reference.
//
// Class sub-block (type 0x50E5: subtype 14): six pointer slots (the first holds the object's
// property-value vector), then a raw area: 8 words for classes with coordinate ranges (the four
// doubles at bytes 88-119), 12 more for Form, MDIClient, ToolBar, StatusBar, TabBar and SubForm.
#pragma once

#include <cstdint>

#include "memory/ws.h"

const int RT_GUI_OBJECTS = 2;             // RootTable slot: the GuiObjectTable
const int GUI_TABLE_ITEMS = 6;
const int GUI_TABLE_OBJECTS = 4;          // item (from 0) of the table: the object vector
const int GUI_VECTOR_START = 10;          // slots of a new object vector
const int GUI_CLASSES = 91;               // class numbers 0-90

const Word GUI_OBJECT_TYPE = 0x5085, GUI_CLASS_BLOCK_TYPE = 0x50E5;

// Words of an object block.
const int GOB_NEXT = 3, GOB_SLOTS = 4, GOB_PREV = 5, GOB_SPACE = 6, GOB_PARENT = 7,
          GOB_CLASS_BLOCK = 8, GOB_FIRST_CHILD = 9, GOB_BINDINGS = 10;
// Bytes of a record.
const int GREC_KIND = 0, GREC_CLASS = 1, GREC_FLAGS = 2, GREC_INDEX = 7;
// Words of a class sub-block: its slots, the first raw word (the coordinate ranges).
const int GCB_SLOTS = 6, GCB_PROPERTIES = 5, GCB_RAW = 11;
const int GCB_RANGES_BYTE = 88;           // four doubles: XRange, YRange
const int GUI_PROPERTY_ITEMS = 9, GUI_PROPERTY_FIRST_ITEMS = 6, GUI_CLASS_VALUE_ITEMS = 19;

// One class: the record kind its objects get, its pointer-slot count, the record's byte length
// when it differs from its kind's (window classes with longer tails; 0 otherwise), and the words
// of its class sub-block's raw area.
struct GuiClassRow {
    uint8_t kind;
    uint8_t slots;
    uint8_t record_bytes;
    uint8_t raw_words;
};
extern const GuiClassRow GuiClassTable[GUI_CLASSES];

// The length in words of the current record layout of a kind and class (its byte length rounded
// up to whole words): 13 for windows, 9 by default, 28 for kind 59.
int gui_class_group(int kind, int cls);
// Whether objects of a class keep coordinate ranges in their class sub-block.
bool gui_class_has_ranges(int cls);

// A new record block (kind 5, class 5) of words words: count 1, the type word's subtype, the slot
// count in word 4, the rest zero. May compact.
Word *gui_block_new(Word words, Word type, Word slots);
// A new object block of the current layout for a kind and class (0-90): count 1, every slot and
// record byte 0 but the record's kind and class. May compact.
Word *gui_object_block_new(int kind, int cls);
// A new class sub-block for a class: count 1, six empty slots, the class's raw area zeroed.
Word *gui_class_block_new(int cls);
// For the OLE, ActiveX, OCX and .NET objects: when the property-value vector (under the class
// sub-block) has no class-value vector in its sixth item, makes a 19-item one there and moves
// the block's class words into it. slot holds the block (it may move: allocation).
void gui_block_move_slots(Word *slot);

// A used block that is an object block whose slot count and record fit its length.
bool gui_is_object_block(const Word *p);
inline uint8_t *gui_record_of(Word *block) {
    return reinterpret_cast<uint8_t *>(block + 5 + block[GOB_SLOTS]);
}
inline Word gui_record_bytes(const Word *block) {
    return 8 * (ws_block_words(block) - 5 - block[GOB_SLOTS]);
}

// The table's object vector, or null when there is no table.
Word *gui_object_vector();
// The object block of a live index, or null (index 0, beyond the vector, free, no table).
Word *gui_object_block(Word index);
// A new table in RootTable slot 2 (the old one released): six empty items, the fifth an
// object vector of 10 empty slots.
void gui_object_table_new();
// Calls fn(index, arg) for every live index from 1 to the vector's length read at the start;
// answers the first index whose call answers non-zero, else 0.
typedef int (*GuiObjectFn)(Word index, void *arg);
Word gui_find_object(GuiObjectFn fn, void *arg);
// Releases the slot of an index (index 0 and indices beyond the vector do nothing).
void gui_object_clear_slot(Word index);

// The pixel extent of an object (width, height): with no windows, an empty one.
void gui_object_extent(Word index, int32_t *width, int32_t *height);

// The ambient colour an ActiveX container gives an object: a colour record {tag 1, red, green,
// blue} in a static buffer that the next call overwrites, the background (foreground 0) or the
// foreground. No OLE site exists here to answer the ambient query, so the answer is the one for
// a query that fails: white for the background, black for the foreground.
uint8_t *gui_default_colour(const uint8_t *record, int foreground);
