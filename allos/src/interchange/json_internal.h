// What the JSON reader, writer and their APL bindings share among themselves (see json.h).
#pragma once

#include <cstdint>

#include "memory/ws.h"

// " at offset n (⎕IO=k)" into out (80 characters), or the empty text when count is 0.
void json_offset_suffix(char16_t *out, uint64_t count);
// Item i of the simple character array p as a code point.
char32_t json_char_at(const Word *p, Word i);
// A 32-bit character vector of the ASCII text.
Word *json_make_string(const char *text);
