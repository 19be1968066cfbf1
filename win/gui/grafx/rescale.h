// What the drawn children of a parent do when it changes size. One without AutoConf keeps its
// place and size on the screen: its Points, Size and Radius (and the LWidth items given in its
// own units, the negative ones) are re-expressed in its Coord for the parent's new extent, so
// Prop and User values change and pixel values stay. One with AutoConf follows the parent:
// pixel values (ScaledPixel, RealPixel) are multiplied by the ratio of the new extent to the
// old along each axis (an axis whose old extent is 0 left alone); Prop and User follow by
// themselves. Either way the pixel cache goes, and an object that had a region is measured
// again (an AutoConf one has its old area repainted first). Nothing here raises an error.
//
// Routines: grafx_keep_pixels, grafx_rescale_line_widths, grafx_parent_resized,
// grafx_autoconf_resized.
#pragma once

#include "host/window/user.h"
#include "memory/ws.h"

// The object's coordinates re-expressed from a parent client area old_rect to new_rect so that
// its pixels stay.
void grafx_keep_pixels(Word index, const QwRect &old_rect, const QwRect &new_rect);
// The negative (own-unit) items of LWidth re-expressed likewise, horizontally; the others kept.
void grafx_rescale_line_widths(Word index, const QwRect &old_rect, const QwRect &new_rect);
// The parent's resize for an object without AutoConf.
void grafx_parent_resized(Word index, const QwRect &old_rect, const QwRect &new_rect);
// The parent's resize for an object with AutoConf.
void grafx_autoconf_resized(Word index, const QwRect &old_rect, const QwRect &new_rect);
