// The device capabilities of the Root (the screen) and of a Printer (its DC): DevCaps.
//
// Routines: gui_device_caps, grafx_devcaps.
#pragma once

#include "host/draw/dc.h"
#include "memory/ws.h"

// The DevCaps value (counted) of a DC: (height width) in pixels, (height width) in millimetres,
// the number of colours (the palette's size on a palette device, else NUMCOLORS), and the
// scaling percentage (100; for the screen the display's when ScaledPixel scaling is on).
Word gui_device_caps(QwHdc dc, bool is_screen);
// DevCaps of object index: the screen's for the Root, its DC's for a Printer (0 for a Printer
// without one, or any other object).
Word grafx_devcaps(Word index);
