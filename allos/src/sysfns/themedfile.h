// I-beam 10001: the themed file selection of a program that embeds the interpreter. The host's
// module exports Themed_SelectFile (open flag, 0, a 260-unit UTF-16 buffer holding the initial
// name and receiving the chosen path, 260, 0) → result; without a host or that export nothing is
// shown and the initial name comes back.
//
// Routines: ibeam_themed_select_file, themed_set_host_module (which gives the module the host's
// routine is looked up in).
#pragma once

#include <cstdint>

const int THEMED_BUFFER = 260;
typedef int32_t (*ThemedSelectFileFn)(int32_t open, int32_t zero, char16_t *buffer, int32_t size, int32_t zero2);

// The embedding host's module (a handle for dlsym), or null when the interpreter runs on its own.
// The export is looked up again after each change, and on each call until it is found.
void themed_set_host_module(void *module);
// Rslt := (return code) (the buffer's text) for the name in Rarg; a left argument selects a file
// to save (open flag 0). DOMAIN ERROR for a right argument that is not simple characters.
void ibeam_themed_select_file();
