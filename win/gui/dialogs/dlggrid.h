// A Grid GUI object inside a window that is no GUI object (a resource dialog or a page of one).
//
// A Grid needs a GUI parent. The hidden Form made for it is that parent: an unnamed space holds
// the Form "F", its Grid "F.G" and the Grid's inputs, made as ⎕WC makes them; the Grid's window is then moved into
// the host window (its window parent from then on: its notifications reach the host), and the
// Form's window stays hidden for good. Destroying the Grid through gui_dialog_grid_destroy takes
// the Form with it; a host that goes first takes the Grid's window, and the destroy then finds
// the objects left without it.
//
// Routines: gui_dialog_grid_create, gui_dialog_grid_child, gui_dialog_grid_destroy, gui_dialog_grid_of_window,
// gui_dialog_grid_set (one property set by name, as ⎕WS sets it).
#pragma once

#include <cstdint>

#include "host/window/user.h"
#include "memory/ws.h"

// The Grid made with the property list (a nested vector of (name value …) pairs, uncounted; 0
// for none) as a child window of host at (x, y) sized w by h pixels; its index, 0 when it
// could not be made (an APL error on the way is not signalled: nothing is left behind).
Word gui_dialog_grid_create(QwHwnd host, Word props, int32_t x, int32_t y, int32_t w, int32_t h);
// A child object of the Grid (its cell inputs): name a leaf, cls the class name, props as above,
// style (null: none) its Style; its index, 0 when it could not be made.
Word gui_dialog_grid_child(Word grid, const char16_t *name, const char16_t *cls, Word props,
                           const char16_t *style = nullptr);
// The Grid and its hidden Form destroyed (nothing for an index that is no such Grid).
void gui_dialog_grid_destroy(Word grid);
// The Grid object whose window this is, when it was made by gui_dialog_grid_create; else 0.
Word gui_dialog_grid_of_window(QwHwnd window);
// Sets the property (its name) of the Grid, or of one of its inputs, to value (uncounted); 0 when
// the name is no property of the object's class or setting it raised an APL error, else 1.
int gui_dialog_grid_set(Word object, const char16_t *property, Word value);
