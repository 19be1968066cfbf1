// The display's dots per inch and the scaling of the IDE's own pixel sizes.
//
// Routines: dpi_init (the process's DPI awareness, the screen's percentage); dpi_scaling_on,
// dpi_scale, dpi_scale_always.
//
// The state: the scaling mode (0 none, 1 the configured percentage, another nonzero value the
// screen's), the screen's percentage (dots per inch × 100 / 96) and the configured percentage,
// which is I-beam 2034's word (ib_scaling_percent[0]): kept when already configured, else the
// screen's.
#pragma once

#include <cstdint>

extern int32_t dpi_scaling_mode, dpi_scaling_percent;
// The system's call that makes the process DPI-aware, looked up by dpi_init: this system has
// none (null), so nothing is called unless a test installs one.
extern int (*dpi_set_process_aware)();

// Reads AutoDPI and the screen's dots per inch; a screen other than 96 turns the mode to 1.
void dpi_init();
// True when the current GUI object exists and its effective Coord is ScaledPixel, or when the
// program runs with -EDITONLY or -PREVIEW.
bool dpi_scaling_on();
// n scaled when dpi_scaling_on, else n.
int32_t dpi_scale(int32_t n);
// n scaled by the mode without asking dpi_scaling_on.
int32_t dpi_scale_always(int32_t n);
