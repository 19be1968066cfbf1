// The currency values of COM (VT_CY): a signed 64-bit count of ten-thousandths, made a decimal
// scalar whose coefficient is the count and whose exponent is −4, so that every digit is kept.
//
// Routine: currency_to_decimal.
#pragma once

#include <cstdint>

#include "memory/ws.h"

// A new decimal scalar of value × 10^−4, also stored into *slot (whose old value the caller
// has released). WS FULL is the only failure.
Word *currency_to_decimal(Word *slot, int64_t value);
