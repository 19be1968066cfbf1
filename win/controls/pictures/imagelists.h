// The image lists a control's ImageListObj names handed to its window (imagelists.cpp).
#pragma once

#include "memory/ws.h"

// Gives the control's window the lists its ImageListObj names, by the control's class; called
// when the control is made and when its ImageListObj is set.
void gui_apply_image_lists(Word index);
