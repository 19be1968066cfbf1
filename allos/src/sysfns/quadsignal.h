// ⎕SIGNAL and the reading and checking of signalled ⎕DMX specifications (source "quadsignal",
// the value checks source "dmx").
//
// Routines: quad_signal, dmx_signal_number, dmx_from_spec and the value checks of a signalled ⎕DMX
// specification.
#pragma once

#include <cstdint>

#include "memory/ws.h"

// An error number read from an array, or the flag that the array was empty.
struct SignalNumber {
    int32_t number;
    bool empty;
};

// The handler of ⎕SIGNAL: R in Rarg, the optional message in Larg. Raises the error from the
// caller of the function that called it, or returns having done nothing (empty R) or having
// cleared the last error (0).
void quad_signal();
// The first item of an array of rank 0 or 1 as an error number (RANK ERROR row 9 above rank 1;
// DOMAIN ERROR for an item that is no 16-bit integer).
SignalNumber dmx_signal_number(Word *array);
// Validates the ⎕DMX specification (a vector of (name value) pairs) in slot, builds the signalled
// namespace and puts it in the slot; an empty EN leaves the slot and answers the empty flag.
SignalNumber dmx_from_spec(Word *slot);
// The value checks of a specification; each answers the element type or raises.
int dmx_check_text(Word *array);
int dmx_check_number(Word *array);
int dmx_check_os_error(Word *array);

enum SignalLine {
    SIGNAL_LINE_MESSAGE_WIDE = 28, SIGNAL_LINE_MESSAGE_RANK = 29, SIGNAL_LINE_MESSAGE = 32,
    SIGNAL_LINE_SPEC_LEFT = 43, SIGNAL_LINE_SPEC_OUTER_RANK = 45, SIGNAL_LINE_SPEC_RANK = 69,
    SIGNAL_LINE_SPEC_LENGTH = 70, SIGNAL_LINE_SPEC_EN = 73, SIGNAL_LINE_RANK = 99,
    SIGNAL_LINE_NUMBER = 100, SIGNAL_LINE_RANGE = 132, SIGNAL_LINE_ZERO_LEFT = 135,
    SIGNAL_LINE_RAISE = 174, SIGNAL_LINE_BAD_PROPERTY = 830, SIGNAL_LINE_NAME = 833,
    SIGNAL_LINE_DUPLICATE = 838,
};
enum DmxCheckLine {
    DMX_CHECK_TEXT_DOMAIN = 772, DMX_CHECK_TEXT_RANK = 774, DMX_CHECK_NUMBER_DOMAIN = 776,
    DMX_CHECK_NUMBER_RANK = 778, DMX_CHECK_OS_DOMAIN = 780, DMX_CHECK_OS_RANK = 782,
    DMX_CHECK_OS_LENGTH = 786,
};
