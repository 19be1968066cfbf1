// Display of values that are not arrays: function values, namespace references and dfns are
// turned into display arrays (a character vector, or a nested vector of the displays of their
// parts) that the layout then shows like any other array.
//
// A function node (kind 9: word 3 its left operand, word 4 its code, word 5 its right operand;
// a train keeps its tines in the same three words under type bit 0x40) shows its non-zero
// fields in that order: three glyphs or fewer as one character vector (+/ and +.×), else a
// nested vector of the fields' displays, made simple when every item is a simple scalar. A
// field above 511 is a value of its own, kept in the display and converted when the layout
// meets it as an item; so a display is built one level at a time, never by recursion.
// Namespace references show their ⎕DF form, "[Null]" or their full dotted name (#.a.b);
// defined functions and named dfns inside arrays show as ∇ and their name.
//
// The top-level value of a display is listed instead when it is a defined function, a dfn or a
// named idiom (listing.h); disp_format_matrix asks disp_is_listing first.
//
// Routines: disp_fn_value, disp_code_text (function nodes); disp_ref_to_text, disp_ref_value,
// disp_space_name (namespace references); disp_dfn_value, disp_fn_record (dfns and function
// records); disp_make_displayable, disp_is_listing.
#pragma once

#include <cstdint>

#include "memory/ws.h"

// Replaces the function node in the slot by its display array.
void disp_fn_value(Word *slot);
// The display array of one node field (counted): a value above 511 itself, a primitive's glyph
// as a character scalar, ⍠, an idiom's phrase, ⎕ and a system function's or operator's name.
// NONCE ERROR for a code without a display.
Word *disp_code_text(Word code);
// Replaces a namespace reference (an NsRef, an NsRecord or an indirect space) by its text.
void disp_ref_to_text(Word *slot);
// A kind-5 record in the slot: a namespace by disp_ref_to_text, a dfn by disp_dfn_value;
// DOMAIN ERROR for any other record.
void disp_ref_value(Word *slot);
// A dfn value: ∇ and its name when it has one, else the text of its listing.
void disp_dfn_value(Word *slot);
// A function record (kind 6), a symbol entry (kind 1) or a defined function shown inside an
// array: ∇ and the name of the function.
void disp_fn_record(Word *slot);
// Makes the value in the slot displayable: an array stays, anything else becomes its display
// array by the rules above. With top set it stops and answers true at a value that is listed
// instead (disp_is_listing). NONCE ERROR for a value with no display.
bool disp_make_displayable(Word *slot, bool top);
// Whether the value is shown by its listing when it is the top-level value of a display: a
// defined function that is not locked, a dfn, a function node naming an idiom.
bool disp_is_listing(Word value);
// The full dotted name of the space behind a value (#, #.a.b, ⎕SE.x) as a new char32 vector.
Word *disp_space_name(Word value);

// Source name and lines of this module's errors.
constexpr char DISPFN_SOURCE[] = "dispfn";
enum DispFnLine {
    DISPFN_LINE_CODE = 1,    // NONCE ERROR: a node field with no display
    DISPFN_LINE_RECORD = 2,  // DOMAIN ERROR: a kind-5 record that is no namespace and no dfn
    DISPFN_LINE_KIND = 3,    // NONCE ERROR: a block kind with no display
    DISPFN_LINE_NAME = 4,    // NONCE ERROR: a function without a name to show
};
