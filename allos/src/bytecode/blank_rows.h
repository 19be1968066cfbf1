// The row driver of the blank-handling idioms on character arrays: a simple character array
// cut into its rows (the items along the last axis), each row made a vector by a row routine.
// ⎕NL's vector form uses it with the routine that drops trailing blanks.
//
// Routines: idiom_char_rows, idiom_rows_trimmed.
#pragma once

#include "memory/ws.h"

// A row routine: fills the items of the nested result held in *result (rows items, rank of the
// result given) from the rows of Rarg, each row_length characters. It allocates: the result and
// Rarg are read through their slots after every allocation.
typedef void (*IdiomRowFn)(int rank, Word rows, Word row_length, Word *result);

// When Rarg is a simple character array (a scalar counts as a vector of one): Rslt becomes a
// nested array of Rarg's shape less its last axis whose items the row routine fills; with no
// rows its prototype is ''. Otherwise the fallback runs.
void idiom_char_rows(IdiomRowFn rows, void (*fallback)());

// The row routine without trailing blanks: each row up to its last non-blank character, ''
// for a row of blanks or an empty row.
void idiom_rows_trimmed(int rank, Word rows, Word row_length, Word *result);
