// The shell's open: a web address or a document handed to the desktop's viewer (xdg-open,
// started without a shell). Only http and https addresses and existing regular files without
// execute permission (as a path or a file:// address) are opened, and mail addresses as
// mailto:local@domain (see shell_mail_address); anything else is refused with
// the status line "Cannot open %ls". Without a display, with QUORVA_NOPOPUPS set, or when the
// viewer cannot be started, "No viewer to open %ls" is reported instead.
//
// Holds: the shell's open (shell_open, shell_open_checked: http and https addresses,
// mailto:local@domain (shell_mail_address) and existing regular files without execute permission
// only, "Cannot open %ls" otherwise; shell_viewer_spawn: xdg-open without a shell, "No viewer to
// open %ls" without a display or with QUORVA_NOPOPUPS); files dropped on windows
// (qw_drag_query_file, qw_drag_query_point, qw_drag_finish, qw_drop_count) and the driver's
// qwt_drop_files posting WM_DROPFILES.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/window/user.h"

// Opens target (NUL-terminated): 1 when it was handed on, else 0 after reporting.
typedef int (*ShellOpenFn)(const char16_t *target);
// The routine shell_open calls (shell_open_checked unless replaced, as I-beam 911 does).
extern ShellOpenFn shell_open_fn;
int shell_open(const char16_t *target);
// The checks above, then the viewer through shell_viewer_fn.
int shell_open_checked(const char16_t *target);
// A mail address the shell opens: local@domain, both parts non-empty, letters, digits and
// ".-_+%" only (NUL-terminated).
bool shell_mail_address(const char16_t *address);

// Starts the viewer on the UTF-8 target: 1 when started. Tests replace it to record requests.
typedef int (*ShellViewerFn)(const char *target);
extern ShellViewerFn shell_viewer_fn;
int shell_viewer_spawn(const char *target);

// ---- Files dropped on a window ----
//
// A window takes dropped files once qw_drag_accept_files (user.h) marks it. A drop
// posts WM_DROPFILES to it with a drop handle in wParam; the handle holds the names and the
// point in the window's client coordinates until qw_drag_finish frees it. Drops come only from
// the test driver (qwt_drop_files) or the presenter: nothing outside the process drops here.
typedef uint64_t QwHdrop;  // 0: none
// index 0xFFFFFFFF: the number of names. Else the length of name index (without its NUL) when
// buffer is null, or the characters copied into buffer (at most size - 1, then a NUL). 0 for
// an unknown handle or index.
uint32_t qw_drag_query_file(QwHdrop drop, uint32_t index, char16_t *buffer, uint32_t size);
// The drop point; false for an unknown handle.
bool qw_drag_query_point(QwHdrop drop, QwPoint *point);
void qw_drag_finish(QwHdrop drop);
// The drops not yet finished (counted by qwt_live); shell_drop_reset forgets them all.
size_t qw_drop_count();
void shell_drop_reset();
// The test driver's drop: the names at a client point of h, or of the nearest ancestor that
// accepts files (the point carried into its client area). False when none accepts.
bool qwt_drop_files(QwHwnd h, int32_t x, int32_t y, const std::vector<std::u16string> &names);
