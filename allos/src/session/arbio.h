// Raw byte input and output for APL code: ⎕ARBOUT writes bytes to a port, ⎕ARBIN reads bytes
// from one (up to a count or a terminating byte, after writing an optional prompt).
//
// A port is a native-file tie number (its descriptor is used) or an open descriptor above 2
// that belongs to no tie: 0, 1 and 2 are refused, as are the descriptors of component and
// native ties given as numbers. The port is read as a whole int32, so no value wraps round to
// another descriptor.
//
// ⎕ARBOUT checks every item of its right argument (depth first, each simple array a scalar or
// vector of integers in ¯128..255) before it writes the first byte, then writes all bytes in
// one call. Errors are raised from source "iotask".
//
// Routines: quad_arbout, quad_arbin, arb_validate_port (a native tie number or a descriptor above 2
// that no tie holds), arbout_core (the two-pass byte writer: every item checked before the one
// write). Reads go up to a count or a terminator with the prompt written first, the ⎕RTL limit
// waited through the message pump.
#pragma once

#include <cstdint>

#include "memory/ws.h"

// The system functions (handlers on the registers).
void quad_arbout();
void quad_arbin();

// The descriptor of a port, DOMAIN ERROR when it is refused.
int arb_validate_port(int64_t port);
// Writes the bytes of value (depth first) to the port value port, or to standard output when
// port is 0 (no port).
void arbout_core(Word value, Word port);
