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
// A new character vector of n items of the narrowest type that holds widest, marked squeezed
// (as pk_squeeze leaves a 32-bit vector whose widest item is widest); its items are the
// caller's to write, by json_chars_put: the n characters at s into v from item at.
Word *json_chars_vector(char32_t widest, Word n);
void json_chars_put(Word *v, Word at, const char32_t *s, Word n);
