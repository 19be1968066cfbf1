// Focus changes of GUI objects as events: Change (36) for an input object whose text changed,
// with the validation of formatted fields (BadValue 180 instead of Change for a text its
// FieldType cannot read; a good text re-formatted and made the Value).
//
// Routines: gui_fire_change (installed as the framework's qdq_change_fire_hook),
// gui_validate_field, gui_change_fire_pending.
#pragma once

#include <cstdint>

#include "memory/ws.h"

const int EV_CHANGE_EVENT = 36;
const int GUI_EDIT_STYLE_MULTI = 5;

// Change for an input object (Edit, Combo, RichEdit, Spinner, ButtonEdit, ComboEx) whose
// changed mark is set, with flags the other object; validated first when asked. The changed
// mark is cleared when no callback decides. Refuses re-entry; registers 1-4 are as they were.
// Answers 1 when Change was raised.
int gui_fire_change(Word i, Word other, int validate);
// A single-line Edit with a FieldType: its text parsed, re-formatted when good and made its
// Value (answers 1); a text that does not parse raises BadValue and answers 0. Other objects
// are good.
int gui_validate_field(Word i, Word other);
// The framework's pending Change of a holder fired (validated) when another object's event
// comes first.
void gui_change_fire_pending(Word holder);
