// The stencil operator ⌺ (code 91): f⌺s applies f to every window of the argument's leading
// axes and mixes the results. stencil.cpp validates the operands and the argument, recognises
// the operands that have kernels and otherwise runs the general APL model, which defines the
// operator; stencil_kernels.cpp holds the window gather and the box sum, stencil_weighted.cpp
// the weighted sums and their comparisons with a threshold. Boolean rows are read eight
// columns at a time through memory/bits.h's ByteExpandTable (each byte value as eight bytes
// of 0 or 1, highest bit first).
//
// Kernels read Rarg (an R × C matrix) and leave their result in Rslt; they answer 1 when the
// result is there and 0 when they decline, having released whatever they allocated. A kernel
// that hands its case to an APL model (run_dfn_text) does not return. Scratch lives in the
// work register (Wreg) for the length of one call. Errors are raised from source "stencil".
//
// Routines: stencil_apply (row 91), stencil_recognise (operand recognition on a dfn's tokens read
// backwards from its closing brace).
#pragma once

#include <cstdint>
#include <type_traits>

#include "memory/bits.h"
#include "memory/ws.h"

constexpr char STENCIL_SOURCE[] = "stencil";

// Lines of the errors raised from "stencil".
enum StencilLine {
    STL_GATHER_LENGTH = 57,      // LENGTH ERROR: a window larger than the matrix (gather)
    STL_BOX_LIMIT = 137,         // LIMIT ERROR: more than 2147483647 rows or columns (box sum)
    STL_BOX_LENGTH = 138,        // LENGTH ERROR: a window larger than the matrix (box sum)
    STL_WEIGHTS_RANK = 271,      // RANK ERROR: weights of the wrong rank
    STL_WEIGHTS_NONE = 273,      // LENGTH ERROR: rank-3 weights with no filter
    STL_WEIGHTS_SHAPE = 274,     // LENGTH ERROR: weights not h × l
    STL_WEIGHTS_DOMAIN = 275,    // DOMAIN ERROR: weights not numeric
    STL_ARG_DOMAIN = 277,        // DOMAIN ERROR: argument not numeric
    STL_WEIGHTED_LIMIT = 281,    // LIMIT ERROR: more than 2147483647 rows or columns
    STL_WEIGHTED_LENGTH = 282,   // LENGTH ERROR: a window larger than the matrix
    STL_THRESHOLD_RANK = 289,    // RANK ERROR: a threshold that is not a scalar
    STL_LEFT_ARG = 820,          // SYNTAX ERROR: a left argument
    STL_LEFT_OPERAND = 823,      // SYNTAX ERROR: an array left operand
    STL_RIGHT_OPERAND = 824,     // SYNTAX ERROR: right operand missing, a code or a function
    STL_SPEC_KIND = 825,         // DOMAIN ERROR: right operand not an array
    STL_SPEC_RANK = 828,         // RANK ERROR: size operand of rank above 2
    STL_SPEC_ROWS = 829,         // LENGTH ERROR: rank-2 size operand without two rows
    STL_ARG_SCALAR = 830,        // RANK ERROR: a scalar argument
    STL_SPEC_LENGTH = 832,       // LENGTH ERROR: more sizes than axes
    STL_SPEC_BOOL = 841,         // DOMAIN ERROR: a Boolean size operand holding a 0
    STL_SPEC_INT8 = 842,         // DOMAIN ERROR: a bad size or step (int8, int16, int32)
    STL_SPEC_INT16 = 843,
    STL_SPEC_INT32 = 844,
    STL_SPEC_TYPE = 845,         // DOMAIN ERROR: a size operand of another element type
};

// The idiom code of {⍵} (the idiom recogniser's); as the left operand it takes the plain gather.
const Word STENCIL_IDIOM_OMEGA = 262;

// The text of the general model (run_dfn_text keeps it compiled under this address).
extern const char STENCIL_MODEL[];

// Row 91 of op_apply: applies the node in PFUNCTION (LPFUN the operand, RPFUN the window
// sizes and steps) to Rarg. On a fast path returns with the result in Rslt, PFUNCTION and Rarg
// released; otherwise hands the application to an APL model and does not return.
void stencil_apply();

// Operand recognition (stencil.cpp). A weighted form: 1 {+/,w×⍵}, 2 {c R +/,w×⍵} (c a
// variable), 3 {k R +/,w×⍵} (k a constant), 4-6 the same with +/⍪w×⍤2⊢⍵ for several filters.
enum StencilRoute {
    STR_GENERAL = 0, STR_GATHER, STR_BOX_SUM, STR_BOOL_OR, STR_BOOL_AND, STR_BOOL_EQUAL,
    STR_BOOL_NOT_EQUAL, STR_WEIGHTED,
};
struct StencilOperand {
    int route;        // StencilRoute
    int gather;       // STR_GATHER: the form, TokenCode 33 , 50 ⊂ or 83 ⊢
    int form;         // STR_WEIGHTED: 1 to 6
    int weights;      // STR_WEIGHTED: name-list positions of w and of c or k
    int threshold;
    int compare;      // STR_WEIGHTED, forms 2, 3, 5, 6: TokenCode of the comparison (19-24)
};
// The route of the left operand f: reads a dfn's tokens backwards from its closing brace,
// token for token, allocating nothing. STR_GENERAL when the form is not one with a kernel.
StencilOperand stencil_recognise(Word f);

// The value of name-list entry i of the dfn in LPFUN (uncounted).
Word stencil_list_value(int i);

// ---- Kernels (stencil_kernels.cpp) ----

// The windows of the matrix in Rarg: form 33 ravelled (R C h×l), 83 plain (R C h l), 50
// enclosed (R C of h l matrices). LENGTH ERROR when h > R or l > C; a Boolean matrix goes
// through a model on 0 and 2.
int stencil_gather(int form, Word h, Word l);
// The window sums of the matrix in Rarg, as running sums down the columns, then along rows.
int stencil_box_sum(Word h, Word l);
// A bound of the items' magnitudes: 1 for Boolean, max(−min, max) for int8, int16 and int32,
// 1e12 for double (not read).
double stencil_max_magnitude(int type, Word count, const void *data);
// The narrowest of int8, int16, int32 and double that holds sums bounded by bound.
int stencil_sum_type(double bound);

// ---- Weighted sums (stencil_weighted.cpp) ----

// The weighted sums of the windows with the weights w (forms 1 and 4), squeezed.
int stencil_weighted_sum(Word h, Word l, int weights, int form);
// The Boolean comparisons t R s of the threshold with the weighted sums (forms 2, 3, 5, 6).
int stencil_weighted_compare(Word h, Word l, int weights, int threshold, int compare, int form);

// Item [r;c] of a matrix of C columns of the kernels' argument types; Boolean items through
// the byte table (the kernels take C a multiple of 8, so that rows start on whole bytes).
struct StencilBool {};
template <typename S> struct StencilItems {
    const S *d;
    Word C;
    S at(Word r, Word c) const { return d[r * C + c]; }
};
template <> struct StencilItems<StencilBool> {
    const uint8_t *d;
    Word C;
    uint8_t at(Word r, Word c) const {
        Word k = r * C + c;
        return reinterpret_cast<const uint8_t *>(&ByteExpandTable[d[k >> 3]])[k & 7];
    }
};
// The data pointer type of StencilItems<S>.
template <typename S> using StencilData = std::conditional_t<std::is_same_v<S, StencilBool>, uint8_t, S>;
