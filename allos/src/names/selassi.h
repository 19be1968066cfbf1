// Selective and bracket assignment targets (selassi_): the substitution record that stands for
// the target variable while a selection is evaluated on the ravel positions of its value, the
// scan that recognises (expr)←V, the bracket target of A[I]←V, the pick-path hooks of first and
// pick, and the completion of the record before the store (indexed_assign.cpp).
//
// The record (SelAssign, also the IndexTarget that ← receives): kind 4, 7 words. Word 3 the
// target symbol, 4 its value and then the item a pick path reached, 5 the index array (integer
// ravel positions 1…n in the value's shape, then the selected positions or paths), 6 the pick
// path (an int64 vector) or 0; all four counted. Type-word flag SAF_PICK: the indices are one
// pick path and V is stored as one whole item; SAF_BRACKET: made by the bracket of A[I]←V
// (an indexed assignment, where the others are selective).
//
// Errors are raised from source "selassi".
//
// Routines: selassi_bracket (A[I]←V); selassi_scan ((expr)←V; a dotted target with an indexed or
// computed part or ⍺/⍵ first runs in target mode and the dot step hands its name to
// selassi_dotted_target); selassi_apply (primitives applied to the record); the pick-path hooks;
// the services of operators over a record (selassi_note_operator, selassi_item_target,
// selassi_item_paths); selassi_finish; a simple property as target, read first under the frame 0xA7
// (selassi_property_frame_push, selassi_property_frame).
#pragma once

#include <cstdint>

#include "core/parse.h"
#include "memory/ws.h"

const int SA_WORDS = 7;
enum SelAssignWord { SAW_TARGET = 3, SAW_VALUE = 4, SAW_INDEX = 5, SAW_PATH = 6 };
const Word SAF_PICK = 0x10;
const Word SAF_BRACKET = 0x20;

// A new record (count 1) for the target symbol (counted here) holding the symbol's value: a
// system variable's through sysvar_value_for_update, an indirect value resolved; none for an
// undefined name.
Word *selassi_new(Word symbol);
// The [ handler's target mode: when Larg holds a symbol (A[I]←V), Rslt ← a record whose indices
// are the positions the bracket selects from its value; answers false for any other Larg.
bool selassi_bracket();
// At the ")" of a parenthesis followed by ←: 1 when it holds a selection of one variable; the
// record is in Rslt and the cursor left of the variable's token. 0 for a strand of names, a
// target the parenthesis evaluates (an indexed name, a dotted name run to be found; the
// target mode stays) or anything else (the target mode is cleared: the parenthesis is an
// ordinary expression, which ← then refuses).
int selassi_scan();
// Bytes of the dotted name whose end mark (TK_DOTTED_END) is at c, the mark included.
inline int selassi_dotted_bytes(const uint8_t *c) { return 3 + (c[-2] << 8 | c[-1]); }
// The value flag byte 11 holds while a dotted name that must run to be found (b.c[2].z, ⍵.z)
// is the selection's target: the dot step hands its symbol to selassi_dotted_target.
const uint8_t SELASSI_DOTTED_RUN = 2;
// The outcome of a dotted target run in target mode (counted, consumed; is_fn when it is a
// function) in the space it reached: Rslt ← its record, selective mode on and target mode
// off, as after the scan. A property is read first (does not return then). SYNTAX ERROR for
// an outcome that is no one assignable name (a function, or a distribution's symbols over an
// array of spaces).
void selassi_dotted_target(Word outcome, bool is_fn, Word *space);
// Makes sure the record has its index array (int32 positions, int64 beyond 2^31 items); VALUE
// ERROR when the target has no value.
void selassi_index_array(Word *record);
// Item i of a simple integer array of positions (Boolean to int64), as selections of the index
// array leave it; DOMAIN ERROR for another type.
int64_t selassi_position(const Word *ix, Word i);
// A primitive applied to a record in Rarg: ⊃ and pick extend the pick path, every other
// function runs on the index array and its result becomes the record's indices. Rslt ← the
// record.
void selassi_apply(PrimHandler handler, int code);
// The pick-path hooks: append i to the path; pick item i (1-based, 0 allowed only when
// allow_zero) of the record's value; the same for each of n positions.
void selassi_path_append(Word *record_slot, int64_t i);
void selassi_pick(Word *record_slot, int64_t i, int allow_zero);
void selassi_pick_each(Word *record_slot, const int64_t *positions, int64_t n, int allow_zero);
// An operator over the record in Rarg (each): the record made private, with its index array.
void selassi_note_operator();
// A new record (count 1) for item i of the selection of the record in the slot: the item of
// the value at the i-th selected position, the pick path continued by that position.
Word *selassi_item_target(Word *slot, Word i);
// Replaces the record in the slot by its selection as full index paths (what an each over a
// selection stores): a pick's one path as it stands (V's item stored whole), a selection as a
// nested array of paths in its shape, an index of paths unchanged. SYNTAX ERROR for a value
// that is not a record.
void selassi_item_paths(Word *slot);
// Completes the record in Larg before the store: the value dropped, pick paths joined with the
// selected positions, the target's class checked (2, 8, 9 or 15).
void selassi_finish();

// A simple property as the target: it is read first, through its get accessor run by the
// main loop, and the record's target is then a three-item vector (the property member, the
// space its accessors run in, the value read); the store assigns the whole new value through
// the set accessor. The frame the read leaves (operator code SELASSI_PROPERTY_FRAME, counted
// slots the property, the space and the parked pending function, then how the read goes on)
// makes the record when the accessor has returned: for a parenthesis the selection goes on
// with it (SELASSI_READ_SELECTION), for a bracket target the bracket selects from it
// (SELASSI_READ_BRACKET).
const int SELASSI_PROPERTY_FRAME = 0xA7;
enum SelassiRead { SELASSI_READ_SELECTION = 0, SELASSI_READ_BRACKET = 1 };
enum SelassiPropertyTarget { SPT_PROPERTY = 0, SPT_SPACE = 1, SPT_VALUE = 2 };
bool selassi_is_property(Word target);
// Pushes the frame of a property read (the property and the space counted here; the pending
// function moves into it).
void selassi_property_frame_push(Word property, Word space, int how);
// The dispatcher's row of the frame: the get accessor's value in Rslt. Does not return.
void selassi_property_frame(int resume, uint64_t code);

enum SelassiLine {
    SELASSI_LINE_VALUE = 101,   // VALUE ERROR: the target has no value
    SELASSI_LINE_CLASS = 102,   // SYNTAX ERROR: a target of another class
    SELASSI_LINE_ZERO = 103,    // INDEX ERROR: a pick of 0 where not allowed
    SELASSI_LINE_RANGE = 104,   // INDEX ERROR: a pick outside its level
    SELASSI_LINE_RANK = 105,    // RANK ERROR: a pick index of the wrong length for its level
    SELASSI_LINE_PICK = 106,    // DOMAIN ERROR: a pick index that is not simple
    SELASSI_LINE_KIND = 107,    // NONCE ERROR: a numbered or keyed property as target
    SELASSI_LINE_NO_RESULT = 108,  // VALUE ERROR: a property target's get accessor gave nothing
};
