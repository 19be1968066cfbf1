// The saved time of a function or operator as the object list and the status bar show it.
//
// Routines: objlist_time_text (a saved time as the short or long date, with the time with or
// without seconds: the status bar's "Last saved by" and the object list).
#pragma once

#include <ctime>

// The date of t (long with flags bit 0, else short); with bit 2 a blank and the time, without
// seconds unless bit 3 is set. The characters written (buffer holds length with the NUL).
int objlist_time_text(const struct tm *t, char16_t *buffer, int length, int flags);
