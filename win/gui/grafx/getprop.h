// ⎕WG of the values the graphics code keeps: a drawn object's stored arrays with their defaults
// when never given, and the picture of a window (the picture and its mode).
//
// Routines: grafx_keeps_property (whether the table has a row for a property),
// grafx_get_property.
#pragma once

#include "memory/ws.h"

bool grafx_keeps_property(int property);
// The value (counted) of a property of object index: a drawn object's array as stored, or its
// default; for a window or StatusField's Bitmap or Picture the pair (picture, mode), the empty
// text standing for no picture. DOMAIN ERROR (source "grafx") for a property without a row.
Word grafx_get_property(Word index, int property);
