// Monadic ⍕ without the layout engine: simple Boolean arrays, and simple int8 arrays of more
// than DISP_INT8_FAST_MIN items. Both give exactly what the default display gives in its
// result-array mode (disp_format_matrix(DM_RESULT)): the argument's rank, the last axis
// replaced by the width, numbers right-aligned in columns one blank apart (a vector's numbers
// one blank apart), as char8 characters.
//
// Routines: disp_bool_fast, disp_int8_fast.
#pragma once

#include <cstdint>

const int64_t DISP_INT8_FAST_MIN = 400;

// The simple Boolean array in Rarg formatted into Rslt. LIMIT ERROR when the width overflows.
void disp_bool_fast();
// The simple int8 array of count items in Rarg formatted into Rslt.
void disp_int8_fast(int64_t count);

constexpr char FORMAT_FAST_SOURCE[] = "format_fast";
enum FormatFastLine { FORMAT_FAST_LINE_WIDTH = 1 };
