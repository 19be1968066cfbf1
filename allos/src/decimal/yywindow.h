// Two-digit years made four-digit through the YY_WINDOW setting (parsed at start-up into
// yy_window), for the date parsers of edit fields and screen pictures.
//
// Routines: yy_window_year (the current year from the local time), yy_window_year_in (window and
// year given), over the YyWindow record that start-up fills.
#pragma once

#include <cstdint>

#include "startup.h"

// The four-digit year of the two-digit year y (0 … 99), or 0 when y lies outside the window;
// without a window, y + 2000 up to the two-digit-year limit and y + 1900 beyond. The current
// year (for a window given relative to it) is the local time's.
int yy_window_year(int y);
// The same under the window w in the year year_now.
int yy_window_year_in(const YyWindow *w, int32_t year_now, int y);
