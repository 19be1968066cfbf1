// Reports for the developer: the one route by which diagnostics leave the interpreter.
//
// A report passes the StatusFlags mask (read once, 7 when unset) and then goes, in this order,
// to the Status window when it exists (statuswin.h), to the remote IDE as StatusOutput while
// the link is up (not with STATUS_NO_REMOTE), to the embedding host's output callback and,
// with STATUS_ECHO in a console program, to standard error ("\r\n" written as "\n").
// Reporting never raises an APL error. The texts are NUL-terminated 16-bit text.
//
// Routines: status_output, status_append, status_output_indented; the formatted status_info,
// status_error, status_warning and status_error_echo (status_vreport, 2048 characters); the
// StatusFlags mask read once (status_passes); the host callback status_set_host_output;
// status_class_colour over StatusSchemeColours (the "Status" group of the colour scheme, zero until
// the schemes exist); status_toggle_show_on_error (the check marks of "[AutoStatus]" through
// sync_checked_state).
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/draw/gdi.h"
#include "memory/wfmt.h"

// Report flags: the class bits (0x08 shares the warning colour), never to the remote IDE, and
// echoed on standard error in a console program.
const uint32_t STATUS_INFO = 0x01, STATUS_ERROR = 0x02, STATUS_WARNING = 0x04,
               STATUS_NO_REMOTE = 0x10, STATUS_ECHO = 0x20;

// Characters of a formatted report's buffer: a longer report is cut at 2047 and ended.
const size_t STATUS_FORMAT_MAX = 2048;
// Characters of the module path handed to the host callback.
const size_t STATUS_MODULE_MAX = 255;

// The text plus CR LF, handed to status_append when the flags meet the mask.
void status_output(const char16_t *text, uint32_t flags);
// The text and a line end on the session's error output of a console program alone (what a
// report with STATUS_ECHO writes there): for a line whose Status-window form differs.
void status_echo_line(const char16_t *text);
// The text unchanged (no line end), to every route; two appends make one line.
void status_append(const char16_t *text, uint32_t flags);
// count tabs, each appended on its own, then status_output (text, flags). A call from a
// thread other than the interpreter's does nothing.
void status_output_indented(int count, const char16_t *text, uint32_t flags);

// Formats with wfmt_vsnprintf into STATUS_FORMAT_MAX characters and reports through
// status_output with the flags.
void status_vreport(uint32_t flags, const char16_t *format, const WfmtArg *inserts, size_t count);
template <class... A> void status_info(const char16_t *format, const A &...inserts) {
    const WfmtArg list[sizeof...(A) + 1] = {WfmtArg(inserts)...};
    status_vreport(STATUS_INFO, format, list, sizeof...(A));
}
template <class... A> void status_error(const char16_t *format, const A &...inserts) {
    const WfmtArg list[sizeof...(A) + 1] = {WfmtArg(inserts)...};
    status_vreport(STATUS_ERROR, format, list, sizeof...(A));
}
template <class... A> void status_warning(const char16_t *format, const A &...inserts) {
    const WfmtArg list[sizeof...(A) + 1] = {WfmtArg(inserts)...};
    status_vreport(STATUS_WARNING, format, list, sizeof...(A));
}
template <class... A> void status_error_echo(const char16_t *format, const A &...inserts) {
    const WfmtArg list[sizeof...(A) + 1] = {WfmtArg(inserts)...};
    status_vreport(STATUS_ERROR | STATUS_ECHO, format, list, sizeof...(A));
}

// Whether reports of these flags pass the StatusFlags mask (read on the first call and kept).
bool status_passes(uint32_t flags);
// Forgets the mask, so that the next report reads the setting again (for tests).
void status_mask_reset();

// The embedding host's output callback: (module path, text, flags); its answer is ignored.
// Stored by the embedding export; answers the one it replaces.
typedef void (*StatusHostOutputFn)(const char16_t *module, const char16_t *text, uint32_t flags);
StatusHostOutputFn status_set_host_output(StatusHostOutputFn fn);

// The colour scheme's "Status" group: the foregrounds of "Information Messages", "Error
// Messages" and "Warning Messages" and the pane's "Background" (zero until the colour schemes
// fill them).
enum StatusSchemeEntry { STATUS_SCHEME_INFO, STATUS_SCHEME_ERROR, STATUS_SCHEME_WARNING, STATUS_SCHEME_BACKGROUND };
extern QwColor StatusSchemeColours[4];
// The text colour of a report's class: 0x01 information, else 0x02 error, else 0x0C warning,
// else the window-text system colour.
QwColor status_class_colour(uint32_t flags);

// Flips ShowStatusOnError, sets the check marks of command 16447 ("[AutoStatus]") to the new
// state and, outside a quiet runtime, stores it as "ShowStatusOnError".
void status_toggle_show_on_error();

// The pixel width of the first count characters in the Status window's pane font, measured on
// the window (statuswin.cpp): 0 without the window.
int status_text_width(const char16_t *text, size_t count);
