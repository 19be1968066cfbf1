// The edit-type dialog of an edit window (CH): a new name for the edited object and its kind
// (function, class or namespace, character matrix, character vector, nested vector).
#pragma once

#include <cstdint>
#include <vector>

#include "host/window/user.h"

enum EditTypeItem : int32_t {
    EDITTYPE_NAME_LABEL = 20, EDITTYPE_NAME = 3, EDITTYPE_KIND_LABEL = 21, EDITTYPE_FUNCTION = 4,
    EDITTYPE_SPACE = 5, EDITTYPE_MATRIX = 6, EDITTYPE_VECTOR = 7, EDITTYPE_NESTED = 8,
};

// What the dialog is given and gives back: the name (edited in place, capacity characters at
// most, NUL-terminated) and the kind flag.
struct EditTypeRequest {
    char16_t *buffer;
    int capacity;
    int32_t kind;
};

// The dialog procedure (WM_INITDIALOG's lParam is the EditTypeRequest): OK answers the chosen
// kind flag (the current one when no button is chosen, or when "Class or &Namespace" is chosen
// for a class or interface) and leaves the typed name in the buffer; Cancel and closing 0.
int64_t edit_type_dialog_proc(QwHwnd h, uint32_t msg, uint64_t wp, int64_t lp);
// The dialog's in-memory template.
const std::vector<uint16_t> &edit_type_dialog_template();
// Runs the dialog modally over the window owner (a handle); the answer as above.
int32_t edit_type_dialog_run(int32_t owner, char16_t *buffer, int capacity, int32_t kind);
// Makes the dialog the editor's CH dialog.
void edit_type_dialog_install();
