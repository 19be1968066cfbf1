// The assembly search list of ⎕USING: the comma-separated assembly list a .NET bridge loads for
// the current space, the handle it answers cached in the space's hidden variable
// " NetUsingHandle" (the leading blank keeps it apart from every APL name), the namespace parts
// for the type resolver, and the one-character UTF-8 codec in the 31-bit form of six-byte
// sequences. Without a bridge library using_list and the handle answer null, and nothing is
// cached.
//
// Routines: using_assembly_text, using_namespaces_text, using_name_lengths, using_list (through the
// .NET bridge), the cached handle " NetUsingHandle" (using_handle, using_forget_current); also the
// one-character UTF-8 codec utf8_decode_char and utf8_encode_char.
#pragma once

#include <cstddef>
#include <cstdint>

#include "memory/ws.h"

// The assembly list of a ⎕USING value: "mscorlib.dll", then "," and the text after the first
// comma of each item that has one. Writes at most capacity units with a NUL (null buf only
// measures); answers the length.
size_t using_assembly_text(Word value, char16_t *buf, size_t capacity);
// The namespace parts (before the first comma) of the current ⎕USING joined by ","; the first
// empty part is an empty field, later ones are skipped; writing stops at the first field that
// does not fit. A null buffer measures. Answers the length.
size_t using_namespaces_text(char16_t *buf, size_t capacity);
// The longest namespace part of a ⎕USING value, and the shortest in *shortest (−1: no items).
int using_name_lengths(Word value, int *shortest);
// The bridge's handle for the current space's assembly list, or null.
void *using_list();
// The current space's cached handle, made with using_list and kept on first use; null without one.
void *using_handle();
// Drops the current space's cached handle (a new ⎕USING was set).
void using_forget_current();
// Drops the cached handle of every space in the current heap: each symbol table found by a walk
// of the used blocks loses the value of its hidden handle variable (the bridge went away, or the
// heap was loaded from an image, whose handles belong to the process that saved it).
void using_forget_handles();

// One code point from bytes (the number of bytes used, or −1 for an invalid or overlong form),
// and one code point into buf (the bytes written, or −1 above 0x7FFFFFFF).
int utf8_decode_char(uint32_t *out, const uint8_t *bytes);
int utf8_encode_char(uint32_t code_point, uint8_t *buf);
