// External workspaces: the active workspace written to a file of its own (`.qwx`) for one of
// eight fixed address slots, so that it can later be mapped at that address as a heap of its
// own, shared by every process that maps it.
#pragma once

#include <cstdint>

#include "memory/ws.h"

// Slots 1-8: slot n's heap lies at n × 2^40 + 4096, its header page just below.
const int XWS_SLOTS = 8;
const Word XWS_SLOT_BYTES = (Word)1 << 40;
const Word XWS_HEADER_BYTES = 4096;
// The longest file name, before and after ".qwx" is appended.
const int XWS_NAME_MAX = 260;
// Name classes whose root values carry one count more in the file: variables, functions,
// operators and namespaces.
const Word XWS_DEFAULT_CLASSES = 0x21C;

// The slot item of a request: n × 2^40 for slot n. LENGTH ERROR 473 for anything but one
// number, DOMAIN ERROR 473 outside 1 to 8.
Word xws_slot_address(Word item);
// The file-name item into out (XWS_NAME_MAX + 1 characters, NUL-terminated), ".qwx" appended
// when its last component has no dot. RANK ERROR 470 for anything but a character vector
// (DOMAIN ERROR 470 for one that holds a NUL), LENGTH ERROR 53 when too long.
void xws_file_name(Word item, char32_t *out);
// I-beam 8667 on the registers: [names] 8667⌶ slot file. Rslt := 0.
void xws_create();
