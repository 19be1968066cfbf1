// The edit-type dialog of an edit window (CH): a new name for the edited object and its kind
// (function, class or namespace, character matrix, character vector, nested vector).
//
// Routines: edit_type_dialog_proc, edit_type_dialog_template, edit_type_dialog_run, installed at
// start-up by edit_type_dialog_install. The dialog is built on qwin's dialog boxes, captioned
// "Quorva Marlix-64": "New name for object:" (edit 3, disabled while "&Function" is chosen or a
// function is edited) and the five kinds as radio buttons 101 + the kind's bit number; OK answers
// the kind of the checked button, 0 when none is (a class or interface kept under "Class or
// &Namespace"); Cancel 0.
#pragma once

#include <cstdint>
#include <vector>

#include "host/window/user.h"

// The kind buttons are 101 + the bit number of the kind they choose.
enum EditTypeItem : int32_t {
    EDITTYPE_NAME_LABEL = 20, EDITTYPE_NAME = 3, EDITTYPE_KIND_LABEL = 21, EDITTYPE_KIND_BASE = 101,
    EDITTYPE_FUNCTION = 101, EDITTYPE_MATRIX = 102, EDITTYPE_NESTED = 105, EDITTYPE_VECTOR = 108,
    EDITTYPE_SPACE = 109, EDITTYPE_KIND_LAST = 109,
};

// What the dialog is given and gives back: the name (edited in place, capacity characters at
// most, NUL-terminated) and the kind flag.
struct EditTypeRequest {
    char16_t *buffer;
    int capacity;
    int32_t kind;
};

// The dialog procedure (WM_INITDIALOG's lParam is the EditTypeRequest): the caption is the
// edition's title and the button of the current kind is checked (a class's or an interface's
// is "Class or &Namespace"). OK answers the kind of the first checked button (0 when none is
// checked; the current kind when "Class or &Namespace" stays chosen for a class or interface)
// and leaves the typed name in the buffer; Cancel and closing 0. The name field is disabled
// while "&Function" is chosen, and always when the edited object is a function.
// The dialog's in-memory template.
const std::vector<uint16_t> &edit_type_dialog_template();
// Runs the dialog modally over the window owner (a handle); the answer as above.
int32_t edit_type_dialog_run(int32_t owner, char16_t *buffer, int capacity, int32_t kind);
// Makes the dialog the editor's CH dialog.
void edit_type_dialog_install();
