// Listing component files and ties: ⎕FLIB, ⎕FNAMES, ⎕FNUMS, and the name list that the
// workspace-library listing shares (cf_, flib_).
//
// ⎕FLIB opens every plain entry of a directory that is not hidden (a name starting with '.'),
// without following links and without blocking on FIFOs or devices, and keeps those whose first
// bytes are a component-file header. Its rows come in the order the directory gives them; names
// keep '/' as given, with '.' added to a name without extension.
//
// Errors: RANK ERROR and DOMAIN ERROR 42 "Invalid right argument" for the argument, LIMIT ERROR
// 259 "Invalid filename" beyond 259 characters, LIMIT ERROR 284 from the directory scan; entries
// that cannot be read are left out, and only WS FULL stops the listing.
//
// Routines: quad_flib (component files recognised by their first header bytes), fnames_value,
// fnums_value, the name list FlibList (flib_begin, flib_add_name, flib_finish).
#pragma once

#include <cstddef>

#include "memory/regs.h"

// A list of names being collected: a nested vector grown by doubling, held by a local root.
struct FlibList {
    LocalRoot items;
    Word count;
};

// Starts an empty list (links its root: the caller ends it with flib_finish).
void flib_begin(FlibList *list);
// Appends the n characters of name as a character vector.
void flib_add_name(FlibList *list, const char32_t *name, size_t n);
// The list as the result register: a matrix of the names padded with blanks, or a 0 by 0
// character matrix when it is empty; unlinks the list's root.
void flib_finish(FlibList *list);

void quad_flib();
// The niladic ⎕FNAMES and ⎕FNUMS: the tied names as a character matrix (0 by 0 when none) and
// the tie numbers as an integer vector, both in the order of the tie slots, into the result
// register.
void fnames_value();
void fnums_value();
