// ⎕DR: the data-representation codes of arrays. The monadic form is here; the dyadic forms
// (reinterpretation and checked conversion) are not built yet and stay NONCE ERROR.
#pragma once

#include <array>
#include <cstdint>

#include "memory/ws.h"

// The ⎕DR code of each element type; the rational type, which APL never sees, has -1.
extern const std::array<int16_t, ET_COUNT> DrCodeTable;
// The code of a non-simple array (nested arrays, references, anything that is no simple array).
const int DR_CODE_NESTED = 326;

// Monadic ⎕DR on the registers: a simple Rarg is demoted in place to its most compact type
// (pk_squeeze), then its code goes to Rslt as an integer scalar; Rarg is left to the caller.
void quad_dr();
