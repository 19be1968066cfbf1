// ImageList objects and the image lists a control's ImageListObj names (imagelists.cpp).
#pragma once

#include <cstdint>

#include "memory/ws.h"

// Gives the control's window the lists its ImageListObj names, by the control's class; called
// when the control is made and when its ImageListObj is set.
void gui_apply_image_lists(Word index);
// The ImageList's creator: its list made and filled from its Bits; answers 1 when the list
// exists. A shape past 32 bits is LIMIT ERROR when fresh, a quiet 0 on a rebuild.
int gui_create_image_list(Word index, int fresh);
// The image count of the ImageList's Bits (a nested vector's items, 1 for a matrix, 0 without),
// the first image's rows and columns replacing *height and *width. LIMIT ERROR (detail 95) for a
// count, a height or a width above 2147483647.
int64_t gui_image_list_shape(Word index, int32_t *width, int32_t *height);
// Appends an image for each item of the ImageList's Bits (one matrix: one image) with its CMap.
void bmp_image_list_add_bits(Word index);
// ImageIndex changed on a ToolButton, TabButton or CoolBand: its own image set again.
void gui_apply_image_indices(Word index);
// The first item of an item object's ImageIndex (stored from 0), -1 when it has none.
int32_t gui_first_image_index(Word index);
