// Name classes: ⎕NC ⎕EX ⎕SIZE, the subclass of a name (ten times its decimal class, 2.1 as 21)
// that ⎕NL shares, the special names ⍺ ⍵ ∇ # . and their doubled forms, and the erasure of a
// name. Errors are raised from source "qsym".
//
// Routines: quad_nc, quad_ex, quad_size over one loop of names; value_subclass, name_subclass,
// ns_subclass; special_name_index, special_name_length, SpecialNameTokens; name_expunge.
#pragma once

#include <array>
#include <cstdint>

#include "memory/ws.h"

// Caller flags of name_subclass and value_subclass.
const int NSC_PUBLIC = 1;     // only public names count (the base levels of ⎕NL)
const int NSC_INTEGER = 2;    // the integer form of ⎕NC and ⎕NL's matrix form
const int NSC_ANY_LEVEL = 4;  // skip the visibility rules

// The subclass of a value held under name class cls10 / 10 (the class times ten); space_flags
// are the flags of the space that owns the name. Never changes the value. NONCE ERROR (from
// idiom_entry) for an idiom code of 317 or more.
int value_subclass(Word value, int cls10, int flags, Word space_flags);
// The subclass of a symbol entry under the caller flags.
int name_subclass(Word *entry, int flags);
// The same for the entry a name leads to (target, its alias followed) with the marks of the
// name itself (entry): a class's name that leads to an included function is public or not
// by its own mark.
int name_subclass_as(Word *target, Word *entry, int flags);
// A function bound to a space (a node of operator code 69), a closure and a plain wrapper
// stand for the function or dfn they hold (their left operand), a node with neither operand
// for its operator, followed as far as they go; any other value for itself.
Word fn_value_described(Word value);
// The subclass of a space: 94 a class, 95 flag bit 16, 92 bit 17, else 91.
int ns_subclass(Word value);

// The special names: index 1-10 of ⍺ ⍵ ∇ # . ⍺⍺ ⍵⍵ ∇∇ ## .. for a text that is exactly one of
// them, else 0. SpecialNameTokens gives the dfn symbol (dfn_symbol_class) of an index, -1 none.
int special_name_index(const void *text, Word count, int type);
extern const std::array<int8_t, 11> SpecialNameTokens;
// 2 for a doubled special name at the start of the text, 1 for a single one, else 0.
int special_name_length(const void *text, int type, Word count);

// Erases a name: class 0, value released, editor key cleared; an entry nothing else holds
// leaves its table at once.
void name_expunge(Word *entry);
// A name that stops naming its space (erased, or a local going out of scope) deletes the
// space's GUI objects when it is the space's own name; a reference that held the space does not.
void name_drop_gui_objects(Word *entry);
// Set while the GUI framework releases an object and expunges its name: the expunge first
// takes the object off the name's space, so that freeing the space does not come back to it.
extern int name_expunge_keeps_gui;

// The monadic handlers (their dyadic slots are SYNTAX ERROR).
void quad_nc();
void quad_ex();
void quad_size();

enum QsymLine {
    QSYM_LINE_KIND = 101,   // DOMAIN: not characters, or nested items not simple characters
    QSYM_LINE_RANK = 102,   // RANK: rank above 2
    QSYM_LINE_ITEM_RANK = 103,  // RANK: a nested item of rank above 1
};

// ⎕NL, both valences (namelist.cpp).
void quad_nl();
enum QnlLine {
    QSYM_LINE_NL_RANK = 201,     // RANK: R or L of rank above 1
    QSYM_LINE_NL_LETTERS = 202,  // DOMAIN: L not simple characters
    QSYM_LINE_NL_CLASSES = 203,  // DOMAIN: R not simple numbers
    QSYM_LINE_NL_LIMIT = 204,    // LIMIT: the matrix would not fit
};

// ⎕SHADOW (shadow.cpp).
void quad_shadow();
