// The namespace system functions (handlers on the registers, errors from "space").
#pragma once

#include "ws.h"

// Code bytes of the niladic system functions answered here.
const int NSFN_CODE_NULL = 0x2F, NSFN_CODE_THIS = 0x31;

void quad_ns();      // ⎕NS: make or fill a space, or copy one
void quad_cs();      // ⎕CS: change the current space
void quad_df();      // ⎕DF: set the current space's display form
void quad_export();  // ⎕EXPORT: mark functions for export, or report the marks
// Copies one named object into the current space (mode 1: a copy's member).
void ns_copy_member(Word *entry, int mode);
// The two export bits of a function value (1 for values that carry none).
int ns_export_bits(Word v);
// ⎕NULL and ⎕THIS into Rslt; answers 0 for any other code byte.
int ns_niladic_value(int code);
