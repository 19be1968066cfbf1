// Looking a name up for the syntax-coloured printing of objects: a function or operator is
// opened in an editor that the printer reads; any other object is described.
//
// Routines: print_lookup_name (PrintNameInfo: class -1 for an invalid or unknown name, 45
// "NameSpace" for a space, 1 and the description for other objects; a function or operator opened
// in an editor for the printer), print_is_code_object, print_release_name (lets the name go and
// closes that editor); jwm_print_open and jwm_print_close (the PrintObject of a listed name: an
// editor opened on what the editor can show, the kind described otherwise).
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

// An object printed by name: whether an editor window was requested for it and its id (0 when
// none could be opened), its kind code (-1 unknown; the name class otherwise), the name, the
// namespace part printing stores (null until then) and the description of an object the editor
// cannot show. Texts malloc'd.
struct PrintObject {
    int32_t window_requested;
    int32_t window_id;
    int32_t kind_code;
    char16_t *name;
    char16_t *ns_part;
    char16_t *kind_text;
};
// The object of the name (n characters): a plain, dotted or ⎕SE-rooted name, looked up with
// each space of its path current (the current space comes back). Functions, operators and
// variables open an editor window; anything else keeps its kind and description. Null only
// when memory is short, and for a text that is no APL name.
PrintObject *jwm_print_open(const char16_t *name, int64_t n);
// Closes the editor opened for the object and frees it (null: nothing).
void jwm_print_close(PrintObject *object);
