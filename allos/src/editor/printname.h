// Looking a name up for the syntax-coloured printing of objects: a function or operator is
// opened in an editor that the printer reads; any other object is described.
//
// Routines: print_lookup_name (PrintNameInfo: class -1 for an invalid or unknown name, 45
// "NameSpace" for a space, 1 and the description for other objects; a function or operator opened
// in an editor for the printer), print_is_code_object, print_release_name (lets the name go and
// closes that editor).
#pragma once

#include <cstdint>

#include "memory/ws.h"

// The record the printer reads (freed through print_release_name).
struct PrintNameInfo {
    int32_t opened;       // 1 when an editor was opened for the printer
    int32_t window;       // that editor's id
    int32_t gui_class;    // the GUI class number of a space, 1 for any other object; -1 not set
    char16_t *name;       // the name as given (malloc'd)
    char16_t *kind;       // the kind or description (malloc'd), null when not set
};
// The record of the name (char16, n characters): an empty or invalid name, or one that names
// nothing, gives class -1. A function or operator opens an editor (its id and the opened flag
// recorded); a space gets class 45 and "NameSpace"; anything else class 1 and its description
// (at most 99 characters). Null only when memory is short. The record becomes the current one;
// an earlier current record is released first.
PrintNameInfo *print_lookup_name(const char16_t *name, int64_t n);
// 1 for a function or operator value.
int print_is_code_object(const Word *entry);
// The current record: the editor it opened closed, its texts and the record freed.
void print_release_name();
