// One APL value kept on an IStream in the array transfer format: the state that served
// controls save and load through their persistence interfaces. Each operation runs under a
// local error trap: an APL error inside (a short write or read, a value the format cannot
// carry, WS FULL, a damaged stream the reader refuses) answers -1 with the state indicator
// cut back to where it was, so that the COM client sees a failure and the session goes on.
// Interpreter thread only.
//
// Routines: stream_save_value, stream_save_space, stream_load_value, stream_value_bytes, stream_value_size; the stream callbacks
// (istream_write, istream_read, istream_error) with the streams they serve by handle.
#pragma once

#include <cstdint>

#include "com/comobject.h"
#include "memory/ws.h"

// The value in *value written to the stream (ISequentialStream::Write): 0, or -1 on an APL error.
int stream_save_value(Word *value, ComObject *stream);
// A served object's namespace written as a plain one (its variables, functions and plain
// spaces; the object's link to its GUI object is left out): 0, or -1 on an APL error, among
// them a GUI object inside, which the format cannot carry.
int stream_save_space(Word space, ComObject *stream);
// One value read from the stream into *slot: 0, or -1 on an APL error (the slot keeps its value).
int stream_load_value(Word *slot, ComObject *stream);
// What stream_save_value writes for the value, in bytes (the full count).
uint64_t stream_value_bytes(Word *value);
// The bytes the namespace a served object holds takes on a stream, in *size (the full 64-bit
// count): S_OK; E_FAIL when the object holds none.
HResult stream_value_size(Word index, uint64_t *size);
