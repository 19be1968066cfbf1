// The property getter behind ⎕WG (wg.cpp), the property-access layer and ⎕WS's old values:
// gui_get_property builds the value of one readable property of one object, with the type,
// shape, units, keyword and index origin of the property, from the object's record, its held
// values or its live window. The branches sit in a table by property number, filled by the
// family files (getter.cpp: identity, lists, texts; getterstate.cpp: geometry, window state,
// colours, fonts and the rest).
//
// A branch that finds nothing answers "none", which ⎕WG shows as the empty text.
//
// Routines: gui_get_property (member numbers, window-style properties through style_value,
// GuiGetterTable by property number, "none" as the empty text, the request-argument slot
// gui_request_args emptied after each request), gui_add_index_origin. getter.cpp's branches: Type,
// the four lists, Handle, APLVersion, Data, KeepOnClose, a Timer's Interval; the Event property's
// rows; texts read live or held, stored texts; Value, FieldType and Decimals of edit fields;
// PageActive and MDIActive with their object forms; the Clipboard's Array; object-valued
// properties; a drawn object's stored arrays (graphic_stored_slot); the Clipboard's Text, RTFText
// and Formats through clipobj.h (Bitmap and Picture DOMAIN ERROR); the Root's OLEControls and
// OLEServers through the COM registry lists.
#pragma once

#include <cstdint>

#include "memory/ws.h"

// Result bits of gui_get_property.
const int GUI_GET_WITH_ARGS = 0x01;    // built from a request with arguments: stands for itself
const int GUI_GET_DERIVED = 0x02;      // image arrays derived for this request: drop them after

// The value of a property of the object at index (its class's number, or 4096 and above for a
// member of an OCX or OLE object, whose name is member), left with one count in the
// property-value register (setter.h). kind is the object's record kind. The request-argument
// slot is emptied afterwards, also on error. Answers the result bits.
int gui_get_property(Word index, int property, const char16_t *member, int kind);

// The request arguments of the request being answered (a nested vector), 0 when none. ⎕WG
// points the slot at a value it holds for one request and clears it after.
extern Word *gui_request_args;

// Replaces the integer array in the property-value register by a copy of the same shape with
// origin added to each item; RANK ERROR above rank 2.
void gui_add_index_origin(int origin);

// One branch: answers the value (one count) or 0 for none; may set result bits in *bits.
struct GetterCall {
    Word index;
    int property;
    int cls, kind;
    uint8_t *record;
    int bits;
};
typedef Word (*GetterBranch)(GetterCall &call);
extern GetterBranch GuiGetterTable[450];
// The Grid's line properties and its OverflowChar and AlignChar (gridprops.cpp).
void grid_getter_rows(GetterBranch *table);
// The family files' rows of the table.
void getter_state_rows(GetterBranch *table);
// OnTop, a frame's Thumb/Range/PageSize pairs, SelDate, HotKey, Rules and a Grid's Values
// (after the state rows, whose bar rows it keeps for other classes).
void getter_control_rows(GetterBranch *table);
