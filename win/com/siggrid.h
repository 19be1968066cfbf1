// The signature grid of the Object Properties pages that export a function as a method or event
// of a COM server, ActiveX control or .NET class (or show a property's signature): one row for the
// result and one a parameter, with the columns "Param Name", "Type", "Modifier" and "Optional".
// It is a Grid GUI object inside the page (gui/dialogs/dlggrid.h) with an Edit, two Combos, a
// check-box Button and a Label as its cell inputs (cell types 1 to 5), loaded from the member's
// definition; its context menu ("OlePopup") inserts, deletes, moves and undoes rows and makes
// every parameter optional or required, and optional parameters always come last.
//
// Routines: signature_grid_create, signature_grid_load, signature_grid_proc (the subclass of the
// grid's window), signature_grid_destroy, signature_grid_of_window; SignatureGridInfo.
#pragma once

#include <cstdint>

#include "host/window/user.h"
#include "memory/ws.h"

// Kept as window property 32 of the grid's window (property 31: the procedure before the
// subclass): the member kind, the inputs' windows, the exported object's index, the combo whose
// list is open (0 none).
struct SignatureGridInfo {
    int32_t kind;  // 0 method, 1 event, 2 property
    QwHwnd label, edit, type_combo, modifier_combo, check;
    Word object;
    QwHwnd open_combo;
};
const int32_t SIGGRID_WPROP_PROC = 31, SIGGRID_WPROP_INFO = 32;
// The context menu's commands.
enum SignatureGridCommand : uint32_t {
    SIGGRID_INSERT = 400, SIGGRID_DELETE = 401, SIGGRID_ALL_OPTIONAL = 402, SIGGRID_ALL_REQUIRED = 403,
    SIGGRID_UNDO = 404, SIGGRID_MOVE_DOWN = 405, SIGGRID_MOVE_UP = 406, SIGGRID_DELETE_ALL = 407,
};
// The grid for the member (its symbol) of the object, a child window of parent; its window, 0
// when it could not be made.
QwHwnd signature_grid_create(Word object, QwHwnd parent, Word *member, int kind);
// Values from the member's definition (or its default signature), CellTypes by the kind.
void signature_grid_load(Word object, Word *member, int kind, Word grid);
int64_t signature_grid_proc(QwHwnd w, uint32_t msg, uint64_t wp, int64_t lp);
// The grid and its objects destroyed.
void signature_grid_destroy(QwHwnd w);
// The Grid object of a signature grid's window (0 for any other window).
Word signature_grid_of_window(QwHwnd w);
