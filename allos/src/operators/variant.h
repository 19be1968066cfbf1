// The variant operator ⍠ (codes 251 ⎕OPT, 252 ⍠ and ⎕VARIANT) and the option services the
// option-taking system functions share (variant_).
//
// f⍠V pushes a VariantFrame holding f⍠V and applies f; f, a system function, walks the frames
// above its own call (variant_for_each_option) and hands each option to a handler of its own,
// looking names up in its OptionTable. Nothing is stored anywhere else: every call walks anew.
//
// Errors are DOMAIN ERROR from source "variant": detail 2 "Invalid use of variant%ls" with an
// insert (below) or none, detail 25 "Invalid use of variant: bad option value". Names compare by
// code point, case-sensitively.
//
// Routines: variant_apply (the 6-word VariantFrame), variant_for_each_option, variant_take_pair,
// variant_find_option, variant_value_code.
#pragma once

#include <cstdint>

#include "memory/ws.h"

constexpr char VARIANT_SOURCE[] = "variant";
const int32_t VARIANT_DETAIL = 2;            // "Invalid use of variant%ls"
const int32_t VARIANT_DETAIL_BAD_VALUE = 25; // "Invalid use of variant: bad option value"
enum VariantLine {
    VL_OPERAND = 101,    // the operand is an array or no option-taking function
    VL_OPTIONS = 102,    // V is a small code
    VL_PRINCIPAL = 103,  // a principal option where none is defined
    VL_SHAPE = 104,      // V is neither a principal option, a pair nor a vector of pairs
    VL_NAME = 105,       // a name or value not in the table
    VL_BAD_VALUE = 106,  // a named value that is not a character scalar or vector
};

// An option table row: three 8-byte fields (the code in the first field's low 32 bits, the
// name's length in characters, the name as 32-bit characters); a row whose name is null ends
// the table. Codes run from 1 in table order (0 is the principal option), but for value tables
// whose codes are given.
struct OptionRow {
    int32_t code;
    int64_t length;
    const char32_t *name;
};
static_assert(sizeof(OptionRow) == 24, "an option row is three words");

// The tables (variant_tables.cpp).
extern const OptionRow JsonOptionTable[], SearchOptionTable[], CsvOptionTable[],
    XmlOptionTable[], NinfoOptionTable[], EdOptionTable[], FcreateOptionTable[],
    TieOptionTable[], FcopyOptionTable[], FchkOptionTable[], NetOptionTable[];
extern const OptionRow EdEditNameValueTable[], FchkTaskValueTable[], XmlWhitespaceValueTable[],
    XmlMarkupValueTable[], XmlUnknownEntityValueTable[], EncodingValueTable[];
// The option-taking functions: the token code of each system function (0 for the rows that are
// no system function: ⎕R and ⎕S, .NET members) with its table and whether it takes a principal
// option.
struct VariantUser {
    const char16_t *name;
    int32_t token;  // the function's code in the handler tables (239 − its code byte)
    const OptionRow *table;
    int32_t principal;
};
extern const VariantUser VariantUserTable[];
extern const int VARIANT_USERS;

// An option handler: the option's code, the slot holding its value (a root), the caller's
// context, and for the principal option (code 0) 0 for a scalar, 1 for a namespace reference.
typedef void (*VariantHandler)(int code, Word *value, void *context, int is_ref);

// The operator's handler (dispatcher rows 251 and 252), f⍠V in PFUNCTION.
void variant_apply(int resume, uint64_t code);
// Calls handler once per option of the VariantFrames from frame (the top of the frame list)
// down, innermost first; namespace-qualified call frames and SpaceFrames are passed over, any
// other frame ends the walk.
void variant_for_each_option(Word frame, const OptionRow *table, int principal,
                             VariantHandler handler, void *context);
// The pair in *slot looked up in table and handed to handler.
void variant_take_pair(Word *slot, const OptionRow *table, VariantHandler handler, void *context);
// The code of the row named by the character scalar or vector in *slot; none is DOMAIN ERROR
// naming it as an invalid option (value 0) or value (1).
int variant_find_option(const OptionRow *table, Word *slot, int value);
// The code of the row named by the simple character array name, or -1 when none is; raises
// nothing.
int variant_row_code(const OptionRow *table, Word *name);
// A named option value: a simple character scalar or vector (else detail 25) looked up as a
// value.
int variant_value_code(const OptionRow *table, Word *slot);
