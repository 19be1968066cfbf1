// Input turnaround: a short byte sequence written to a chosen descriptor each time the
// interpreter is about to read input, so that a program driving it through a pipe, a file or an
// auxiliary-processor channel knows when its output is complete and input is wanted.
//
// I-beam 8835 sets, clears and reports the setting; the life-cycle handler sends the bytes on
// events 11 (the ready loop is about to read a line) and 12 (a routine is about to wait for
// input). Descriptors up to 512 are C descriptors, marked written before the write; above 512
// they are auxiliary-processor channels, written through the channel layer.
//
// Holds TurnaroundSetting, ibeam_turnaround (I-beam 8835), turnaround_send and
// turnaround_lifecycle_handler (events 11 and 12).
#pragma once

#include <cstdint>

const int TURNAROUND_MAX_BYTES = 16;

// Process-wide: the on flag, the descriptor, the byte count (1 to 16) and the bytes.
struct TurnaroundSetting {
    int32_t on;
    uint16_t descriptor;
    uint8_t count;
    uint8_t bytes[TURNAROUND_MAX_BYTES];
};
extern TurnaroundSetting turnaround_setting;

// I-beam 8835 on Rarg: Rslt becomes the setting before the change (the int16 scalar ¯1 when
// off, else the int16 vector of the descriptor and the bytes). A scalar must be ¯1 (DOMAIN
// ERROR) and turns the setting off; a vector of 2 to 17 items (LENGTH ERROR) is a descriptor
// (not negative: DOMAIN ERROR) and bytes 0-255 (DOMAIN ERROR) and turns it on; an argument of
// higher rank changes nothing. A refused argument leaves the setting as it was.
void ibeam_turnaround();

// Writes the turnaround bytes when the setting is on; a failed write is not an APL error (the
// driving program has gone, and the next read will tell).
void turnaround_send();

// The life-cycle handler: events 11 and 12 send the turnaround, others are ignored.
void turnaround_lifecycle_handler(int event);
