// Native libraries: loading a shared library, finding its exports by name or by ordinal, and
// unloading it. The floating-point environment is kept across loading and unloading, since a
// library's start-up and finishing code may change it.
//
// Holds: native_open (dlopen RTLD_NOW|RTLD_LOCAL with the floating-point environment kept),
// native_symbol, native_ordinal (the n-th defined function of the dynamic symbol table),
// native_close.
#pragma once

#include <cstddef>
#include <cstdint>

// Loads the library at path (dlopen RTLD_NOW|RTLD_LOCAL). Answers its handle, or null with the
// loader's text in text (cut to size; empty when there is none).
void *native_open(const char *path, char *text, size_t size);
// The address of the export named name, or null.
void *native_symbol(void *handle, const char *name);
// The address of the ordinal-th function the library defines in its dynamic symbol table
// (counted from 1, in table order), or null when there is none such.
void *native_ordinal(void *handle, uint32_t ordinal);
// Unloads the library.
void native_close(void *handle);
