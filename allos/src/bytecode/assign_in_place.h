// The in-place modified assignment name,←Y: appending to a variable's own array, so that
// appending in a loop costs the new items and an occasional copy rather than a copy of the
// whole array each time.
//
// Routines: idiom_append_assign (and idiom_catenate_assign for the modified assignment, which also
// tries it); idiom_append_in_place, which grows the variable's own block or moves it next to spare
// room; FitsIntoTable; idiom_drop_in_place (name↓⍨←Y from the end); the handlers idh_append and
// idh_drop_assign.
#pragma once

#include "memory/ws.h"

// Appends the items of Rarg, converted to type, after the g items of the array held in word
// `word` of the block in *holder (a register or local root: the symbol, or a wrapper) and adds
// cells to its first axis; the array has that type and rank, h is the number of new items.
// The block grows into the free block behind it when nothing else holds it; otherwise a copy
// with spare room behind it replaces the array in the holder. WS FULL leaves the holder as it
// was. The caller has made sure that Rarg's items fit the type without conversion loss.
void idiom_append_in_place(Word *holder, int word, int type, int rank, Word g, Word cells,
                           Word h);

// name,←Y with the symbol of name in Larg and Y in Rarg: answers 1 when it appended in place
// (Larg released, Rslt holding Y when a result is wanted, else Y released), 0 when the ordinary
// modified assignment must run (nothing changed).
int idiom_catenate_assign();

// name,←Y (table 0) or name⍪←Y (table 1) in place, on the same terms as idiom_catenate_assign.
int idiom_append_assign(int table);
// name↓⍨←Y in place for a negative count Y (a drop from the end): answers 1 when it cut the
// variable's array (Larg released, Rslt holding Y when a result is wanted, else Y released), 0
// when the ordinary modified assignment must run (nothing changed).
int idiom_drop_in_place();
