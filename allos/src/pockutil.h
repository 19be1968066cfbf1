// Array helpers (pk_): scalars of the integer and floating types, with the shared and cached
// scalars. Each routine answers a counted reference that the caller owns.
#pragma once

#include <cstdint>

#include "ws.h"

// A new scalar of the narrowest type that holds v (ET_BOOL for 0 and 1, else ET_INT8, ET_INT16
// or ET_INT32), marked TF_SQUEEZED. The small-integer cache is made of these.
Word *pk_new_int_scalar(int32_t v);

// v as a scalar: the cached one when the small-integer cache holds v, else the shared Boolean
// scalar for 0 and 1, else a new one as pk_new_int_scalar makes.
Word *pk_int_scalar(int32_t v);

// pk_int_scalar when v fits 32 bits, else a new ET_INT64 scalar marked TF_SQUEEZED.
Word *pk_int64_scalar(int64_t v);

// A new ET_DOUBLE scalar holding x (not marked squeezed).
Word *pk_float_scalar(double x);
