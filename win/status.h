// Developer status output in its least form: no Status window exists yet, so every line goes to
// standard error (as ⎕SIGNAL's status reporting does) and no text has a width.
#pragma once

#include <cstddef>

// Line classes of status_output.
enum StatusClass { STATUS_INFO = 0, STATUS_ERROR = 1, STATUS_WARNING = 4 };

// Appends a line (UTF-16, NUL-terminated) of the class to the status output.
void status_output(const char16_t *line, int cls);
// A formatted line (wfmt_snprintf's directives, one %ls insert at most) of class error.
void status_error(const char16_t *format, const char16_t *insert = nullptr);
// The pixel width of the first count characters in the Status window's font: 0 without it.
int status_text_width(const char16_t *text, size_t count);
